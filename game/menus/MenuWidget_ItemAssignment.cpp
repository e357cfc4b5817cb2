/*
 * Keeps an icon for each of four slots and the index of the selected one, and draws both into the
 * movie. SetIcon and FindFreeSpot change only this state, so nothing shows until Update runs.
 */
#include "game/menus/MenuWidget_ItemAssignment.h"

#include "kulib/Str.h"
#include "swf/SWF.h"
#include "swf/SWFScriptObject.h"
#include "swf/SWFSpriteInstance.h"

void kuMenuWidget_ItemAssignment::SetIcon(int index, const kuMaterial* material) {
	if (index < 0 || index >= NUM_SLOTS) {
		return;
	}
	// Only the pointer is kept: the material must outlive its use here.
	images[index] = material;
}

int kuMenuWidget_ItemAssignment::FindFreeSpot() {
	for (int i = 0; i < NUM_SLOTS; i++) {
		if (images[i] == nullptr) {
			slotIndex = i;
			return i;
		}
	}
	return NUM_SLOTS - 1;
}

void kuMenuWidget_ItemAssignment::Update() {
	kuSWF* const movie = GetSWFObject();
	if (movie == nullptr || !BindSprite(movie->GetRootObject())) {
		return;
	}
	kuSWFScriptObject* const object = boundSprite->GetScriptObject();
	if (object == nullptr) {
		return;
	}
	if (kuSWFSpriteInstance* dpad = object->GetNestedSprite("dpad")) {
		// Slot 0 stops the pad at frame 2 and slot 3 at frame 5.
		dpad->StopFrame(slotIndex + 2);
	}
	for (int i = 0; i < NUM_SLOTS; i++) {
		const char* const slot = va("item%d", i);
		kuSWFSpriteInstance* const item = object->GetNestedSprite(slot);
		if (item == nullptr) {
			continue;
		}
		item->StopFrame(i == slotIndex ? 2 : 1);
		for (const char* part : {"img", "imgTop"}) {
			kuSWFSpriteInstance* const image = object->GetNestedSprite(slot, part);
			if (image == nullptr) {
				continue;
			}
			// Both image layers follow the same icon; an empty slot hides them, so no earlier
			// material stays in view.
			if (images[i] != nullptr) {
				image->SetVisible(true);
				image->SetMaterial(images[i], -1, -1);
			} else {
				image->SetVisible(false);
			}
		}
	}
}
