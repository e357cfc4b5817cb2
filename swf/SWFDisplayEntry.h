#ifndef SWF_SWFDISPLAYENTRY_H
#define SWF_SWFDISPLAYENTRY_H

#include <cstdint>

// One entry of a sprite's display list, kept sorted by depth (kuSort_SpriteDepth).
struct swfDisplayEntry_t {
	uint16_t depth;
};

#endif
