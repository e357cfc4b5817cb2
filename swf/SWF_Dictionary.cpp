/*
 * Keeps the movie's characters in a list indexed by character number, where a slot of type
 * SWF_DICT_NULL is free. Adding grows the list to reach the number, builds the payload that fits
 * the type and hands back the slot; finding checks range and type before it does so. An entry owns
 * its payload objects and frees them when it is destroyed or overwritten by a move, while its
 * material is only pointed to.
 */
#include <algorithm>

#include "kulib/Heap.h"
#include "swf/SWF.h"
#include "swf/SWFShapes.h"
#include "swf/SWFText.h"

namespace {

template <class T>
void DeletePayload(T*& payload) {
	if (payload != nullptr) {
		Mem_Delete(payload);
		payload = nullptr;
	}
}

}  // namespace

void kuSWFDictionaryEntry::FreePayload() {
	DeletePayload(shape);
	DeletePayload(sprite);
	DeletePayload(font);
	DeletePayload(text);
	DeletePayload(edittext);
}

kuSWFDictionaryEntry::~kuSWFDictionaryEntry() {
	FreePayload();
}

kuSWFDictionaryEntry& kuSWFDictionaryEntry::operator=(kuSWFDictionaryEntry&& other) noexcept {
	if (this == &other) {
		return *this;
	}
	// The old payload goes first, since the pointers to it are overwritten below; the test above
	// keeps a self-move from freeing what it is about to take.
	FreePayload();
	type = other.type;
	material = other.material;
	shape = other.shape;
	sprite = other.sprite;
	font = other.font;
	text = other.text;
	edittext = other.edittext;
	imageSize = other.imageSize;
	imageAtlasOffset = other.imageAtlasOffset;
	channelScale = other.channelScale;
	// The source forgets the payload, or its destructor would free what this entry now owns.
	other.type = SWF_DICT_NULL;
	other.material = nullptr;
	other.shape = nullptr;
	other.sprite = nullptr;
	other.font = nullptr;
	other.text = nullptr;
	other.edittext = nullptr;
	return *this;
}

kuSWFDictionaryEntry* kuSWF::AddDictionaryEntry(int characterID, swfDictType_t type) {
	if (characterID < 0 || characterID > 0xFFFF) {
		kuLib::Warning("%s: Could not find character %d", filename.c_str(), characterID);
		return nullptr;
	}
	// A list of 100 allocated entries grows to 200 for character 100. Growing moves the entries,
	// so pointers returned earlier do not outlive a later add.
	if (characterID >= dictionary.Num()) {
		if (dictionary.NumAllocated() < characterID + 1) {
			// At least doubled: identifiers mostly rise one at a time, and growing to each one exactly moved
			// every entry again at each new character (65,535 characters, about two billion moves).
			dictionary.Resize(std::max(characterID + 1, std::min(2 * dictionary.NumAllocated(), 0x10000)));
		}
		dictionary.SetNum(characterID + 1);
	}
	kuSWFDictionaryEntry& entry = dictionary[characterID];
	if (entry.type != SWF_DICT_NULL) {
		kuLib::Warning("%s: Duplicate character %d", filename.c_str(), characterID);
		return nullptr;
	}
	switch (type) {
		case SWF_DICT_SHAPE:
		case SWF_DICT_MORPH:
			entry.shape = Mem_New<kuSWFShape, TAG_SWF>();
			break;
		case SWF_DICT_SPRITE:
			entry.sprite = Mem_New<kuSWFSprite, TAG_SWF>(this);
			break;
		case SWF_DICT_FONT:
			entry.font = Mem_New<kuSWFFont, TAG_SWF>();
			break;
		case SWF_DICT_TEXT:
			entry.text = Mem_New<kuSWFText, TAG_SWF>();
			break;
		case SWF_DICT_EDITTEXT:
			entry.edittext = Mem_New<kuSWFEditText, TAG_SWF>();
			break;
		// Types without a case above, such as images, carry no payload object.
		default:
			break;
	}
	entry.type = type;
	return &entry;
}

kuSWFDictionaryEntry* kuSWF::FindDictionaryEntry(int characterID, swfDictType_t type) {
	if (characterID < 0 || characterID >= dictionary.Num()) {
		kuLib::Warning("%s: Could not find character %d", filename.c_str(), characterID);
		return nullptr;
	}
	if (dictionary[characterID].type != type) {
		kuLib::Warning("%s: Character %d is the wrong type", filename.c_str(), characterID);
		return nullptr;
	}
	return &dictionary[characterID];
}

kuSWFDictionaryEntry* kuSWF::MissingDictionaryEntry(int characterID) {
	kuLib::Warning("%s: Could not find character %d", filename.c_str(), characterID);
	return nullptr;
}
