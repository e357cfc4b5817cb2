#ifndef SWF_SWFDISPLAYENTRY_H
#define SWF_SWFDISPLAYENTRY_H

#include <cstdint>

#include "swf/SWFBitStream.h"

class kuSWFSpriteInstance;
class kuSWFTextInstance;

// One entry of a sprite instance's display list, kept sorted by depth
// (kuSort_SpriteDepth). It holds the placement of what it shows.
struct swfDisplayEntry_t {
	uint16_t characterID = 0;
	uint16_t depth = 0;
	uint16_t clipDepth = 0;  // 0: not a mask; else masks the entries above it up to this depth
	uint16_t blendMode = 0;  // 0: inherit
	swfMatrix_t matrix;
	swfColorXform_t cxf;
	float ratio = 0.0f;                             // morph ratio 0..1
	kuSWFSpriteInstance* spriteInstance = nullptr;  // owned: for a sprite character
	kuSWFTextInstance* textInstance = nullptr;      // owned: for an edit text
};

// The body of a PlaceObject2 or PlaceObject3, read once: its fields as the stream holds them, each valid when
// its flag says it is there. A timeline keeps one with each placement command, so that each instance and each
// goto back places from the fields instead of reading the body again.
struct swfPlacement_t {
	uint8_t flags = 0;
	uint8_t flags2 = 0;  // PlaceObject3's second flags; 0 for PlaceObject2
	uint16_t depth = 0;
	uint16_t characterID = 0;
	uint16_t clipDepth = 0;
	uint8_t blendMode = 0;  // not read past a filter list
	float ratio = 0.0f;
	const char* name = "";  // into the body: it lives as long as the body
	swfMatrix_t matrix;
	swfColorXform_t cxf;
};

#endif
