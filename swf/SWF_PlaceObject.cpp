// The timeline commands that change a display list.

#include "swf/SWF.h"

namespace {

const int PLACE_MOVE = 1;
const int PLACE_CHARACTER = 2;
const int PLACE_MATRIX = 4;
const int PLACE_CXFORM = 8;
const int PLACE_RATIO = 16;
const int PLACE_NAME = 32;
const int PLACE_CLIPDEPTH = 64;

const int PLACE3_FILTERS = 1;
const int PLACE3_BLENDMODE = 2;
const int PLACE3_CLASSNAME = 8;
const int PLACE3_IMAGE = 16;

}  // namespace

swfDisplayEntry_t* kuSWFSpriteInstance::PlaceCharacter(kuSWFBitStream& bitstream, uint8_t flags, int entryDepth,
                                                       const char* tagName) {
	kuSWF* movie = GetMovie();
	if ((flags & PLACE_CHARACTER) != 0) {
		const int characterID = bitstream.ReadU16();
		if ((flags & PLACE_MOVE) != 0) {
			swfDisplayEntry_t* entry = FindDisplayEntry(entryDepth);
			if (entry == nullptr) {
				kuLib::Warning("%s: trying to modify entry %d, which doesn't exist", tagName, entryDepth);
				return nullptr;
			}
			if (entry->spriteInstance != nullptr || entry->textInstance != nullptr) {
				kuLib::Warning("%s: Trying to change the character of a sprite after it's been created", tagName);
				return nullptr;
			}
			// looked up quietly: an unknown character is simply drawn as nothing
			if (characterID < movie->dictionary.Num()) {
				const swfDictType_t type = movie->dictionary[characterID].type;
				if (type == SWF_DICT_SPRITE || type == SWF_DICT_EDITTEXT) {
					kuLib::Warning("%s: Trying to change the character of a shape to a sprite", tagName);
					return nullptr;
				}
			}
			entry->characterID = static_cast<uint16_t>(characterID);
			return entry;
		}
		if (FindDisplayEntry(entryDepth) != nullptr) {
			kuLib::Warning("%s: trying to create a new entry at %d, but an item already exists there", tagName,
			               entryDepth);
			return nullptr;
		}
		// null also when the placement was refused (warned) or its scripts removed it
		return AddDisplayEntry(entryDepth, characterID);
	}
	if ((flags & PLACE_MOVE) == 0) {
		kuLib::Warning("%s: Trying to create a new object without a character", tagName);
		return nullptr;
	}
	swfDisplayEntry_t* entry = FindDisplayEntry(entryDepth);
	if (entry == nullptr) {
		kuLib::Warning("%s: trying to modify entry %d, which doesn't exist", tagName, entryDepth);
	}
	return entry;
}

void kuSWFSpriteInstance::PlaceFields(kuSWFBitStream& bitstream, uint8_t flags, swfDisplayEntry_t* entry) {
	if ((flags & PLACE_MATRIX) != 0) {
		bitstream.ReadMatrix(entry->matrix);
	}
	if ((flags & PLACE_CXFORM) != 0) {
		bitstream.ReadColorXFormRGBA(entry->cxf);
	}
	if ((flags & PLACE_RATIO) != 0) {
		entry->ratio = bitstream.ReadU16() * (1.0f / 65535.0f);
	}
	if ((flags & PLACE_NAME) != 0) {
		const char* childName = bitstream.ReadString();
		if (entry->spriteInstance != nullptr) {
			entry->spriteInstance->name = childName;
			SetChildProperty(childName, entry->spriteInstance->GetScriptObject());
		} else if (entry->textInstance != nullptr) {
			SetChildProperty(childName, entry->textInstance->GetScriptObject());
		}
	}
	if ((flags & PLACE_CLIPDEPTH) != 0) {
		entry->clipDepth = bitstream.ReadU16();
	}
}

void kuSWFSpriteInstance::PlaceObject2(kuSWFBitStream& bitstream) {
	kuSWFSpriteBusy hold(this);
	const uint8_t flags = bitstream.ReadU8();
	const int entryDepth = bitstream.ReadU16();
	// the entry as the character's scripts left it, found again by the placement once they ran
	swfDisplayEntry_t* entry = PlaceCharacter(bitstream, flags, entryDepth, "PlaceObject2");
	if (entry == nullptr || releasePending) {
		return;
	}
	PlaceFields(bitstream, flags, entry);
}

void kuSWFSpriteInstance::PlaceObject3(kuSWFBitStream& bitstream) {
	kuSWFSpriteBusy hold(this);
	const uint8_t flags = bitstream.ReadU8();
	const uint8_t flags2 = bitstream.ReadU8();
	const int entryDepth = bitstream.ReadU16();
	if ((flags2 & PLACE3_CLASSNAME) != 0 || ((flags2 & PLACE3_IMAGE) != 0 && (flags & PLACE_CHARACTER) != 0)) {
		bitstream.ReadString();
	}
	swfDisplayEntry_t* entry = PlaceCharacter(bitstream, flags, entryDepth, "PlaceObject3");
	if (entry == nullptr || releasePending) {
		return;
	}
	PlaceFields(bitstream, flags, entry);
	if ((flags2 & PLACE3_FILTERS) != 0) {
		kuLib::Warning("PlaceObject3: has filters");
		return;
	}
	if ((flags2 & PLACE3_BLENDMODE) != 0) {
		// the name's write may have run a native
		entry = FindDisplayEntry(entryDepth);
		if (entry != nullptr) {
			entry->blendMode = bitstream.ReadU8();
		}
	}
}

void kuSWFSpriteInstance::RemoveObject2(kuSWFBitStream& bitstream) {
	RemoveDisplayEntry(bitstream.ReadU16());
}
