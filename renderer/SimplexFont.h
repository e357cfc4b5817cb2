#ifndef RENDERER_SIMPLEXFONT_H
#define RENDERER_SIMPLEXFONT_H

// The stroke font debug texts are drawn with: no image or font file needed.
// One entry per printable character 32..126: point count, advance width, then
// (x, y) points in font units (y up from the baseline); (-1, -1) lifts the pen.
// Unused ints are 0.

const int SIMPLEX_FIRST_CHAR = 32;
const int SIMPLEX_CHARS = 95;
const int SIMPLEX_ENTRY_INTS = 112;
const int SIMPLEX_LINE_HEIGHT = 36;  // font units between lines of text

extern const int simplex[SIMPLEX_CHARS][SIMPLEX_ENTRY_INTS];

#endif
