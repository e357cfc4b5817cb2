#ifndef GAME_MENUS_MENUSCREEN_PDA_INVENTORY_H
#define GAME_MENUS_MENUSCREEN_PDA_INVENTORY_H

// The PDA's inventory screen: the carried weapons as a carousel of their
// icons, the name and description of the one in the middle, and equipping it,
// which closes the PDA.

#include "game/menus/MenuScreen.h"
#include "game/menus/MenuWidget_Carousel.h"
#include "game/menus/MenuWidget_InfoBox.h"
#include "kulib/containers/List.h"

class kuPlayer;

class kuMenuScreen_PDA_Inventory : public kuMenuScreen {
public:
	static constexpr int NUM_CAROUSEL_ITEMS = 9;

	~kuMenuScreen_PDA_Inventory() override;

	void Initialize(kuMenuHandler* data) override;
	void Update() override;
	bool HandleAction(kuWidgetAction& action, const kuWidgetEvent& event, kuMenuWidget* widget,
	                  bool forceHandled = false) override;
	void ShowScreen(mainMenuTransition_t transition) override;
	void HideScreen(mainMenuTransition_t transition) override;

	// Equips the weapon of the carousel's target image and closes the PDA; nothing while a move is under way.
	void EquipWeapon();
	// The "def_weapon%d" of a held slot ("" without the key); null for a slot not held or without a player.
	const char* GetWeaponName(int slot) const;
	// A held slot whose "weapon%d_visible" reads non-zero.
	bool IsVisibleWeapon(int slot) const;

	const kuMenuWidget_Carousel& Carousel() const { return weaponCarousel; }
	const kuMenuWidget_InfoBox& InfoBox() const { return weaponInfo; }
	// The weapon slot each carousel image shows, in image order.
	const kuList<int>& ImageSlots() const { return imageSlots; }

private:
	kuPlayer* Player() const;

	kuMenuWidget_Carousel weaponCarousel;
	kuMenuWidget_InfoBox weaponInfo;
	kuList<int> imageSlots;
};

#endif
