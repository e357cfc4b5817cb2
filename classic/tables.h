#ifndef CLASSIC_TABLES_H
#define CLASSIC_TABLES_H

// Trigonometry by table lookup, and the gamma rows of the palette. The tables
// are fixed data (written by tools/classic_tables.py) so that every machine
// computes the same game from the same inputs.

#include "classic/ClassicDefs.h"
#include "classic/m_fixed.h"

const int FINEANGLES = 8192;
const int FINEMASK = FINEANGLES - 1;
// A binary angle to a fine angle.
const int ANGLETOFINESHIFT = 19;

const int SLOPERANGE = 2048;
const int SLOPEBITS = 11;
const int DBITS = FRACBITS - SLOPEBITS;

// Five quarter circles, so a cosine reads the same table a quarter later.
extern const fixed16_t finesine[5 * FINEANGLES / 4];
// finesine + FINEANGLES / 4; indexed 0 .. 8191.
extern const fixed16_t* const finecosine;
// Fine angles from -90 to +90 degrees.
extern const fixed16_t finetangent[FINEANGLES / 2];
// Slopes 0 .. 1 in 2048 steps to angles 0 .. 45 degrees.
extern const angle32_t tantoangle[SLOPERANGE + 1];

// Index into tantoangle of the slope num / den: 2048 when den < 512, else capped at 2048.
int SlopeDiv(unsigned num, unsigned den);

const int NUM_GAMMA_ROWS = 5;
extern const byte gammatable[NUM_GAMMA_ROWS][256];

#endif
