// The timeline commands that change a display list.

#include "swf/SWF.h"

namespace {

// Turns timeline placement commands into changes to a sprite's display list. The read functions
// decode a command body into a swfPlacement_t without touching the list; Place then has
// PlaceCharacter find or create the entry and writes the flagged fields onto it. PlaceCommand
// keeps the decoded placement with its command, so later runs skip the reading. Creating an entry
// or naming a child can run scripts that change the list, so an entry pointer must not be kept
// across those steps.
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

// The fields after the depth (and PlaceObject3's class name), in the body's order.
void ReadPlaceFields(kuSWFBitStream& bitstream, swfPlacement_t& placement) {
	const uint8_t flags = placement.flags;
	if ((flags & PLACE_CHARACTER) != 0) {
		placement.characterID = bitstream.ReadU16();
	}
	if ((flags & PLACE_MATRIX) != 0) {
		bitstream.ReadMatrix(placement.matrix);
	}
	if ((flags & PLACE_CXFORM) != 0) {
		bitstream.ReadColorXFormRGBA(placement.cxf);
	}
	if ((flags & PLACE_RATIO) != 0) {
		// Maps the 16-bit value onto 0 to 1, the weight RenderMorphShape blends with: 0 gives the
		// start shape, 65535 the end shape and 32768 about 0.5.
		placement.ratio = bitstream.ReadU16() * (1.0f / 65535.0f);
	}
	if ((flags & PLACE_NAME) != 0) {
		placement.name = bitstream.ReadString();
	}
	if ((flags & PLACE_CLIPDEPTH) != 0) {
		placement.clipDepth = bitstream.ReadU16();
	}
}

}  // namespace

void kuSWFSpriteInstance::ReadPlaceObject2(kuSWFBitStream& bitstream, swfPlacement_t& placement) {
	placement.flags = bitstream.ReadU8();
	placement.depth = bitstream.ReadU16();
	ReadPlaceFields(bitstream, placement);
}

void kuSWFSpriteInstance::ReadPlaceObject3(kuSWFBitStream& bitstream, swfPlacement_t& placement) {
	placement.flags = bitstream.ReadU8();
	placement.flags2 = bitstream.ReadU8();
	placement.depth = bitstream.ReadU16();
	// The string is read just to move the stream past it. Left unread, its bytes would be taken
	// for the character and matrix that follow.
	if ((placement.flags2 & PLACE3_CLASSNAME) != 0 ||
	    ((placement.flags2 & PLACE3_IMAGE) != 0 && (placement.flags & PLACE_CHARACTER) != 0)) {
		bitstream.ReadString();
	}
	ReadPlaceFields(bitstream, placement);
	// a filter list ends the body as far as it is read
	if ((placement.flags2 & PLACE3_FILTERS) == 0 && (placement.flags2 & PLACE3_BLENDMODE) != 0) {
		placement.blendMode = bitstream.ReadU8();
	}
}

// Two flags choose the case: character alone creates an entry, character with move swaps the
// character of an existing one, move alone returns the existing one, and neither is refused. Flags
// of 6 (character and matrix) therefore need a free depth, and 5 (move and matrix) an occupied
// one. Null tells Place to apply nothing.
swfDisplayEntry_t* kuSWFSpriteInstance::PlaceCharacter(const swfPlacement_t& placement, int& index,
                                                       const char* tagName) {
	const int entryDepth = placement.depth;
	// the depth's place, found once for the whole command
	index = FindEntryPlace(entryDepth);
	// The place found can lie past the last entry or hold another depth, so both are checked
	// before the depth counts as taken.
	const bool taken = index < displayList.Num() && displayList.Ptr()[index].depth == entryDepth;
	if ((placement.flags & PLACE_CHARACTER) != 0) {
		const int characterID = placement.characterID;
		if ((placement.flags & PLACE_MOVE) != 0) {
			if (!taken) {
				kuLib::Warning("%s: trying to modify entry %d, which doesn't exist", tagName, entryDepth);
				return nullptr;
			}
			swfDisplayEntry_t* entry = displayList.Ptr() + index;
			if (entry->spriteInstance != nullptr || entry->textInstance != nullptr) {
				kuLib::Warning("%s: Trying to change the character of a sprite after it's been created", tagName);
				return nullptr;
			}
			// looked up quietly: an unknown character is simply drawn as nothing
			kuSWF* movie = GetMovie();
			if (characterID < movie->dictionary.Num()) {
				const swfDictType_t type = movie->dictionary[characterID].type;
				if (type == SWF_DICT_SPRITE || type == SWF_DICT_EDITTEXT) {
					kuLib::Warning("%s: Trying to change the character of a shape to a sprite", tagName);
					return nullptr;
				}
			}
			// Just the id changes here; matrix, colour and the rest keep their values until Place
			// overwrites the flagged ones.
			entry->characterID = static_cast<uint16_t>(characterID);
			return entry;
		}
		if (taken) {
			kuLib::Warning("%s: trying to create a new entry at %d, but an item already exists there", tagName,
			               entryDepth);
			return nullptr;
		}
		// null also when the placement was refused (warned) or its scripts removed it
		return AddDisplayEntryAt(index, entryDepth, characterID);
	}
	if ((placement.flags & PLACE_MOVE) == 0) {
		kuLib::Warning("%s: Trying to create a new object without a character", tagName);
		return nullptr;
	}
	if (!taken) {
		kuLib::Warning("%s: trying to modify entry %d, which doesn't exist", tagName, entryDepth);
		return nullptr;
	}
	return displayList.Ptr() + index;
}

void kuSWFSpriteInstance::Place(const swfPlacement_t& placement, const char* tagName) {
	// Held until Place returns, across the scripts that creating or naming a child can run, since
	// members are still read after them.
	kuSWFSpriteBusy hold(this);
	int index = 0;
	// the entry as the character's scripts left it, found again by the placement once they ran
	swfDisplayEntry_t* entry = PlaceCharacter(placement, index, tagName);
	if (entry == nullptr || releasePending) {
		return;
	}
	const uint8_t flags = placement.flags;
	// Matrix, colour and ratio go in while the pointer from PlaceCharacter is still good. Naming
	// comes after them because its scripts can move or remove the entry.
	if ((flags & PLACE_MATRIX) != 0) {
		entry->matrix = placement.matrix;
	}
	if ((flags & PLACE_CXFORM) != 0) {
		entry->cxf = placement.cxf;
	}
	if ((flags & PLACE_RATIO) != 0) {
		entry->ratio = placement.ratio;
	}
	if ((flags & PLACE_NAME) != 0) {
		const char* childName = placement.name;
		if (entry->spriteInstance != nullptr) {
			kuSWFSpriteInstance* child = entry->spriteInstance;
			child->name = childName;
			child->nameRecord = SetChildProperty(childName, child->GetScriptObject(), -1);
		} else if (entry->textInstance != nullptr) {
			SetChildProperty(childName, entry->textInstance->GetScriptObject(), -1);
		}
		// the name's write may have run a native that changed the list
		entry = EntryAt(index, placement.depth);
	}
	if ((flags & PLACE_CLIPDEPTH) != 0 && entry != nullptr) {
		entry->clipDepth = placement.clipDepth;
	}
	if ((placement.flags2 & PLACE3_FILTERS) != 0) {
		kuLib::Warning("%s: has filters", tagName);
		return;
	}
	if ((placement.flags2 & PLACE3_BLENDMODE) != 0 && entry != nullptr) {
		entry->blendMode = placement.blendMode;
	}
}

void kuSWFSpriteInstance::PlaceObject2(kuSWFBitStream& bitstream) {
	swfPlacement_t placement;
	ReadPlaceObject2(bitstream, placement);
	Place(placement, "PlaceObject2");
}

void kuSWFSpriteInstance::PlaceObject3(kuSWFBitStream& bitstream) {
	swfPlacement_t placement;
	ReadPlaceObject3(bitstream, placement);
	Place(placement, "PlaceObject3");
}

void kuSWFSpriteInstance::PlaceCommand(swfSpriteCommand_t& command) {
	const bool isPlace2 = command.tag == Tag_PlaceObject2;
	// read the first time it runs and kept with the definition: what was read is all a placement uses
	if (!command.placementRead) {
		kuSWFBitStream stream;
		stream.Load(command.stream.Ptr(), command.stream.Length(), false);
		if (isPlace2) {
			ReadPlaceObject2(stream, command.placement);
		} else {
			ReadPlaceObject3(stream, command.placement);
		}
		// Set before Place runs, so a script that plays this same command again finds the
		// placement already read.
		command.placementRead = true;
	}
	Place(command.placement, isPlace2 ? "PlaceObject2" : "PlaceObject3");
}

void kuSWFSpriteInstance::RemoveObject2(kuSWFBitStream& bitstream) {
	RemoveDisplayEntry(bitstream.ReadU16());
}
