#ifndef CLASSIC_MUS2MIDI_H
#define CLASSIC_MUS2MIDI_H

// Converts a MUS score into a Standard MIDI File (format 0, one track) whose
// ticks are MUS ticks (140 a second), for the MIDI renderer.

#include <cstdint>

#include "classic/ClassicDefs.h"

// The converter needs at least this much output room: header, track header and opening events.
const int MUS2MIDI_OPENING_BYTES = 33;

// Converts musLength bytes of MUS lump into out (outCapacity bytes). Returns 1 and stores the image's byte
// count in *midiLength; returns 0 without storing a size when the lump is not a MUS score (signature, more
// than 15 primary channels, a header or score outside the lump) or the image does not fit in outCapacity.
// Event types 5 and 7 (and controllers above 15) form no MIDI message: they are dropped and their delay
// carried to the next event. An event cut off by the score's end ends the track there.
int Mus2Midi(const byte* mus, int musLength, byte* out, int outCapacity, int32_t* midiLength);

// A MIDI variable-length number: writes at most 4 bytes (values above 0x0FFFFFFF are written as that) into
// out when room allows and returns the count it needs.
int WriteVarLen(uint32_t value, byte* out, int room);
// Reads a MUS delay (7 bits a byte, most significant first, continued while bit 7 is set) from *pos up to
// end; false when the number runs past end. Saturates at 0x0FFFFFFF.
bool ReadVarLen(const byte** pos, const byte* end, uint32_t* value);

#endif
