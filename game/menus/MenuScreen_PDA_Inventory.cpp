/*
 * Builds the list of weapon icons when the screen is shown and turns carousel moves into text and
 * a weapon choice. ShowScreen walks the weapon slots, hands the icons to the carousel and records
 * in imageSlots which slot each icon came from. Scrolling or pressing an icon moves the carousel's
 * target, and Update then writes the name and description of that target. EquipWeapon maps the
 * target back through imageSlots to a slot, requests that weapon and closes the PDA. Initialize
 * has to run first, since it creates the carousel's buttons and sets the handler through which the
 * player is found.
 */
#include "game/menus/MenuScreen_PDA_Inventory.h"

#include <memory>

#include "framework/decls/DeclEntityDef.h"
#include "framework/decls/DeclManager.h"
#include "game/Game_local.h"
#include "game/menus/MenuHandler_PDA.h"
#include "game/menus/MenuWidget_Button.h"
#include "game/menus/MenuWidget_CommandBar.h"
#include "game/player/Player.h"
#include "kulib/LangDict.h"
#include "swf/SWF.h"
#include "swf/SWFScriptObject.h"
#include "swf/SWFSpriteInstance.h"

kuMenuScreen_PDA_Inventory::~kuMenuScreen_PDA_Inventory() {
	// the members go before the widget base that would release them
	Cleanup();
}

// Null when there is no local player; the callers here test for that before they touch the
// inventory.
kuPlayer* kuMenuScreen_PDA_Inventory::Player() const {
	return kuMenuHandler_PDA::LocalPlayerOf(menuData);
}

void kuMenuScreen_PDA_Inventory::Initialize(kuMenuHandler* data) {
	kuMenuScreen::Initialize(data);
	AddEventAction(WIDGET_EVENT_TAB_NEXT)
	    .Set(new kuWidgetActionHandler(this, WIDGET_ACTION_EVENT_TAB_NEXT, WIDGET_EVENT_TAB_NEXT));
	AddEventAction(WIDGET_EVENT_TAB_PREV)
	    .Set(new kuWidgetActionHandler(this, WIDGET_ACTION_EVENT_TAB_PREV, WIDGET_EVENT_TAB_PREV));

	if (data != nullptr) {
		SetScreenGui(data->GetGUI());
	}
	SetSpritePath("menuItems");
	// Without a handler there may be no movie to bind to, so the sprite is bound only when one was
	// set.
	if (menuGUI != nullptr) {
		BindSprite(menuGUI->GetRootObject());
	}

	weaponInfo.SetSpritePath(GetSpritePath(), "info", "details");
	weaponInfo.Initialize(data);
	// The info box and the carousel are members of this screen, so the widget tree must not free
	// them as it does its heap children.
	weaponInfo.SetNoAutoFree(true);

	weaponCarousel.SetSpritePath(GetSpritePath(), "info", "options");
	weaponCarousel.SetNumVisibleOptions(NUM_CAROUSEL_ITEMS);
	weaponCarousel.SetNoAutoFree(true);
	// Counting the children the carousel already has keeps a second call from adding more than
	// nine. The count is also the button's number: the first gets 0, the last 8, and a press sends
	// that number with WIDGET_ACTION_SELECT_ITEM.
	while (weaponCarousel.NumChildren() < NUM_CAROUSEL_ITEMS) {
		// held here until its list owns it, so that a button half built when memory runs out is freed
		std::unique_ptr<kuMenuWidget_Button> button(new kuMenuWidget_Button());
		button->Initialize(data);
		button->AddEventAction(WIDGET_EVENT_PRESS).Set(WIDGET_ACTION_SELECT_ITEM, weaponCarousel.NumChildren());
		weaponCarousel.AddChild(button.get());
		button.release();
	}
	weaponCarousel.Initialize(data);

	AddChild(&weaponCarousel);
	AddChild(&weaponInfo);

	static const struct {
		widgetEvent_t event;
		actionHandler_t kind;
	} bindings[] = {
	    {WIDGET_EVENT_SCROLL_LEFT, WIDGET_ACTION_EVENT_SCROLL_LEFT_START_REPEATER},
	    {WIDGET_EVENT_SCROLL_LEFT_LSTICK, WIDGET_ACTION_EVENT_SCROLL_LEFT_START_REPEATER},
	    {WIDGET_EVENT_SCROLL_RIGHT, WIDGET_ACTION_EVENT_SCROLL_RIGHT_START_REPEATER},
	    {WIDGET_EVENT_SCROLL_RIGHT_LSTICK, WIDGET_ACTION_EVENT_SCROLL_RIGHT_START_REPEATER},
	    {WIDGET_EVENT_SCROLL_LEFT_RELEASE, WIDGET_ACTION_EVENT_STOP_REPEATER},
	    {WIDGET_EVENT_SCROLL_RIGHT_RELEASE, WIDGET_ACTION_EVENT_STOP_REPEATER},
	    {WIDGET_EVENT_SCROLL_LEFT_LSTICK_RELEASE, WIDGET_ACTION_EVENT_STOP_REPEATER},
	    {WIDGET_EVENT_SCROLL_RIGHT_LSTICK_RELEASE, WIDGET_ACTION_EVENT_STOP_REPEATER},
	};
	// Left and right, from keys or left stick, start a repeater on press and stop it on release; a
	// start without its matching release entry would leave the scroll running.
	for (const auto& b : bindings) {
		AddEventAction(b.event).Set(new kuWidgetActionHandler(this, b.kind, b.event));
	}
	menuData = data;
}

// The range test comes before the shift, so a bad slot never reaches 1 << slot. Slot 3, for
// example, tests bit 8 of weaponMask and then reads the key "def_weapon3".
const char* kuMenuScreen_PDA_Inventory::GetWeaponName(int slot) const {
	const kuPlayer* player = Player();
	if (player == nullptr || slot < 0 || slot >= kuInventory::MAX_WEAPONS ||
	    (player->inventory.weaponMask & (1 << slot)) == 0) {
		return nullptr;
	}
	return player->spawnArgs.GetString(va("def_weapon%d", slot));
}

bool kuMenuScreen_PDA_Inventory::IsVisibleWeapon(int slot) const {
	const kuPlayer* player = Player();
	if (player == nullptr || slot < 0 || slot >= kuInventory::MAX_WEAPONS ||
	    (player->inventory.weaponMask & (1 << slot)) == 0) {
		return false;
	}
	return player->spawnArgs.GetInt(va("weapon%d_visible", slot)) != 0;
}

namespace {

// The definition of a visible weapon, null for a slot not shown.
const kuDeclEntityDef* ShownWeapon(const kuMenuScreen_PDA_Inventory& screen, int slot) {
	// A held slot can still be left out: its name may be empty, it may be marked not visible, or
	// no definition of that name may be found. ShowScreen and Update both filter through here, so
	// they number the weapons alike.
	const char* name = screen.GetWeaponName(slot);
	if (name == nullptr || name[0] == '\0' || !screen.IsVisibleWeapon(slot)) {
		return nullptr;
	}
	return gameLocal.FindEntityDef(name, false);
}

}  // namespace

void kuMenuScreen_PDA_Inventory::ShowScreen(mainMenuTransition_t transition) {
	if (Player() != nullptr) {
		kuList<const kuMaterial*> images;
		imageSlots.Clear();
		// images and imageSlots grow together, one entry each per shown weapon. If slots 0, 2 and
		// 5 are shown, imageSlots becomes {0, 2, 5} and image 1 stands for slot 2. A weapon
		// without an icon still adds a null image, as skipping it would shift the later images
		// against their slots.
		for (int slot = 0; slot < kuInventory::MAX_WEAPONS; slot++) {
			if (const kuDeclEntityDef* def = ShownWeapon(*this, slot)) {
				const char* icon = def->dict.GetString("hudIcon");
				images.Append(icon[0] != '\0' ? declManager->FindMaterial(icon, false) : nullptr);
				imageSlots.Append(slot);
			}
		}
		weaponCarousel.SetListImages(images);
		weaponCarousel.MoveToIndex(0, true);
	}
	kuMenuScreen::ShowScreen(transition);
}

void kuMenuScreen_PDA_Inventory::HideScreen(mainMenuTransition_t transition) {
	kuMenuScreen::HideScreen(transition);
}

void kuMenuScreen_PDA_Inventory::Update() {
	kuMenuHandler* handler = GetMenuData();
	if (Player() != nullptr) {
		int shown = 0;
		for (int slot = 0; slot < kuInventory::MAX_WEAPONS; slot++) {
			const kuDeclEntityDef* def = ShownWeapon(*this, slot);
			if (def == nullptr) {
				continue;
			}
			// Counts shown weapons up to the carousel's target. With slots 0, 2 and 5 shown and
			// target 1, slot 0 is passed as number 0 and slot 2 matches as number 1. The target is
			// used rather than the view index, so the text changes as soon as a move starts. If
			// nothing matches, the earlier text stays.
			if (shown++ == weaponCarousel.GetMoveToIndex()) {
				weaponInfo.SetHeading(kuLocalization::GetString(def->dict.GetString("display_name")));
				weaponInfo.SetBody(kuLocalization::GetString(def->dict.GetString("inv_desc")));
				break;
			}
		}
		if (GetSprite() != nullptr) {
			if (kuSWFSpriteInstance* dpad = GetSprite()->GetScriptObject()->GetNestedSprite("info", "dpad")) {
				dpad->SetVisible(false);
			}
		}
		if (kuMenuWidget_CommandBar* bar = kuMenuHandler_PDA::ResetCommandBar(handler)) {
			kuMenuWidget_CommandBar::commandBarButton_t& equip = bar->GetButton(kuMenuWidget_CommandBar::BUTTON_JOY3);
			equip.label = "#str_SWF_EQUIP";
			equip.action.Set(WIDGET_ACTION_SECONDARY);
		}
	}
	kuMenuScreen::Update();
}

bool kuMenuScreen_PDA_Inventory::HandleAction(kuWidgetAction& action, const kuWidgetEvent& event, kuMenuWidget* widget,
                                              bool forceHandled) {
	kuMenuHandler* handler = GetMenuData();
	if (handler == nullptr) {
		return true;
	}
	if (handler->ActiveScreen() != kuMenuHandler_PDA::PDA_AREA_INVENTORY) {
		return false;
	}
	const kuSWFParmList& parms = action.GetParms();
	// A missing parameter reads as 0, which scrolls back in the scroll case and does nothing in
	// the select case.
	const int p = parms.Num() > 0 ? parms[0].ToInteger() : 0;
	const bool moving = weaponCarousel.GetViewIndex() != weaponCarousel.GetMoveToIndex();
	switch (action.GetType()) {
		case WIDGET_ACTION_SCROLL_HORIZONTAL:
			if (weaponCarousel.GetTotalNumberOfOptions() < 2) {
				break;
			}
			// A move still under way is first finished at its target, so that the end tests below
			// read the index the new step starts from.
			if (moving) {
				weaponCarousel.MoveToIndex(weaponCarousel.GetMoveToIndex(), true);
			}
			// Here the argument counts button positions, not images: 1 asks for the next image,
			// and 9 / 2 + 1 = 5 for the previous one. The tests stop at the last and the first
			// image, so the list doesn't wrap.
			if (p == 1) {
				if (weaponCarousel.GetViewIndex() != weaponCarousel.GetTotalNumberOfOptions() - 1) {
					weaponCarousel.MoveToIndex(1);
					Update();
				}
			} else if (weaponCarousel.GetViewIndex() != 0) {
				weaponCarousel.MoveToIndex(NUM_CAROUSEL_ITEMS / 2 + 1);
				Update();
			}
			break;
		case WIDGET_ACTION_START_REPEATER: {
			// The first parameter is the type of the action to repeat, the second the value handed
			// to it, for instance the scroll direction.
			kuWidgetAction repeat;
			repeat.Set(static_cast<widgetAction_t>(p), parms.Num() > 1 ? parms[1] : kuSWFScriptVar());
			handler->StartWidgetActionRepeater(widget, repeat, event);
			break;
		}
		case WIDGET_ACTION_STOP_REPEATER:
			handler->ClearWidgetActionRepeater();
			break;
		case WIDGET_ACTION_SECONDARY:
			if (!moving) {
				EquipWeapon();
			}
			break;
		case WIDGET_ACTION_GO_BACK:
			kuMenuHandler_PDA::CloseFromScreen(handler);
			break;
		case WIDGET_ACTION_SELECT_ITEM:
			if (moving) {
				weaponCarousel.MoveToIndex(weaponCarousel.GetMoveToIndex(), true);
			}
			// p is the number its button got in Initialize. Button 0 shows the image already
			// selected, so pressing it moves nothing.
			if (p != 0) {
				weaponCarousel.MoveToIndex(p);
				Update();
			}
			break;
		default:
			return kuMenuWidget::HandleAction(action, event, widget, forceHandled);
	}
	return true;
}

void kuMenuScreen_PDA_Inventory::EquipWeapon() {
	if (weaponCarousel.GetViewIndex() != weaponCarousel.GetMoveToIndex()) {
		return;
	}
	kuPlayer* player = Player();
	if (player == nullptr) {
		return;
	}
	// The slot the image was made from: counting visible weapons again, as those without a definition have no
	// image, would equip the weapon before the one shown.
	const int image = weaponCarousel.GetMoveToIndex();
	// With no weapon shown the index fails this test: the requested weapon stays as it was, and
	// the PDA closes all the same.
	if (image >= 0 && image < imageSlots.Num()) {
		player->requestedWeapon = player->SlotForWeapon(GetWeaponName(imageSlots[image]));
	}
	player->TogglePDA();
}
