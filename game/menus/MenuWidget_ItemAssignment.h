#ifndef GAME_MENUS_MENUWIDGET_ITEMASSIGNMENT_H
#define GAME_MENUS_MENUWIDGET_ITEMASSIGNMENT_H

// Four item slots around a directional pad, each with an icon, one of them
// marked as selected.

#include "game/menus/MenuWidget.h"

class kuMaterial;

class kuMenuWidget_ItemAssignment : public kuMenuWidget {
public:
	static constexpr int NUM_SLOTS = 4;

	void Update() override;

	// Slot 0 to 3 shows the material (null empties it); other indices are ignored.
	void SetIcon(int index, const kuMaterial* material);
	// Selects and returns the first slot without an icon; 3 when all hold one, the selection then left as it is.
	int FindFreeSpot();

	const kuMaterial* GetIcon(int index) const { return index >= 0 && index < NUM_SLOTS ? images[index] : nullptr; }
	int GetSlotIndex() const { return slotIndex; }

private:
	const kuMaterial* images[NUM_SLOTS] = {};
	int slotIndex = 0;
};

#endif
