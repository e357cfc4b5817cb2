#ifndef CLASSIC_TESTS_ONECOLOURPICTURES_H
#define CLASSIC_TESTS_ONECOLOURPICTURES_H

// Shared by the screen tests that draw pictures of our own, each lump one colour, and then read back
// which lump shows where.

#include <cstdint>
#include <string>

#include "classic/Globals.h"
#include "classic/tests/support/WadWriter.h"
#include "classic/v_video.h"

namespace screentest {

inline uint8_t pictureColour;

inline uint8_t PictureColour(int, int) {
	return pictureColour;
}

// Adds a width x height picture, every pixel colour c, with its offsets.
inline void Add(kuWadWriter& wad, const std::string& name, int width, int height, uint8_t c, int left = 0,
                int top = 0) {
	pictureColour = c;
	wad.AddLump(name, kuWadWriter::SolidPicture(width, height, left, top, PictureColour));
}

// What screen 0 shows at design pixel (x, y): the top left of its DESIGNSCALE square.
inline byte DesignPixel(int x, int y) {
	return g->screenPtrs[0][y * DESIGNSCALE * SCREENWIDTH + x * DESIGNSCALE];
}

}  // namespace screentest

#endif
