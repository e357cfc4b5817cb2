#ifndef CLASSIC_TESTS_SUPPORT_PNG_H
#define CLASSIC_TESTS_SUPPORT_PNG_H

// Writes 8-bit RGBA images as PNG files (one zlib stream, no filtering).

#include <cstdint>
#include <string>
#include <vector>

// The PNG bytes of a width x height image of 4 bytes a pixel, row after row.
std::vector<uint8_t> kuEncodePng(const uint8_t* rgba, int width, int height);
// False when the file cannot be written.
bool kuWritePng(const std::string& path, const uint8_t* rgba, int width, int height);

#endif
