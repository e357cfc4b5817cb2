#ifndef RENDERER_IMAGEPROGRAM_H
#define RENDERER_IMAGEPROGRAM_H

// Image programs: picture names that build the picture from files at load
// time, such as heightmap(textures/a_h, 4) or addnormals(a_local, b_local).
//   term: function "(" arguments ")" | file name
//   heightmap(term, number)   addnormals(term, term)   smoothnormals(term)
//   add(term, term)           scale(term, number, number, number, number)
//   invertAlpha(term)  invertColor(term)  makeIntensity(term)  makeAlpha(term)
// A program has one canonical text (names and numbers blank-separated, "(",
// "," and ")" attached), which names its image; "_black" and "_white" stand
// for "textures\black" and "guis\assets\white". A program whose canonical text
// would not fit in IMAGE_PROGRAM_MAX_TEXT characters is refused with a warning.
// The parse state is one static buffer: one thread at a time (the loading thread).

#include <cstdint>

#include "renderer/images/ImageTypes.h"

class kuLexer;

const int IMAGE_PROGRAM_MAX_TEXT = 255;

// Reads one program from the lexer without loading anything and returns its
// canonical text, valid until the next program is parsed; empty when refused.
const char* R_ParsePastImageProgram(kuLexer& src);

// Runs a program's text. Every output may be null: without a picture only the
// newest source timestamp is gathered (0 when asked, raised by each file found).
// A failed program (a source missing) leaves the picture null and returns false.
// usage becomes TD_BUMP when the program makes a normal map, pixels asked or not.
bool R_LoadImageProgram(const char* name, uint8_t** pic, int* width, int* height, int64_t* timestamp,
                        textureUsage_t* usage = nullptr);

#endif
