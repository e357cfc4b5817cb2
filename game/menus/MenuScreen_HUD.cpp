/*
 * Feeds the in-game display: it copies player, weapon and game state into the sprites and texts of
 * a movie. ShowScreen must run first, because it finds the panels by name and stores them; the
 * update methods then work on those members and skip a panel that was not found. Parts inside
 * panels are looked up at each use, except for a few sets kept in panelParts_t, which notice when
 * the movie has replaced them. Cursor requests and objective texts are stored by one call and
 * shown by a later one. The oxygen meter and the radio panel share oxygenShown, which decides
 * where the radio panel sits.
 */
#include "game/menus/MenuScreen_HUD.h"

#include <algorithm>
#include <climits>

#include "framework/Common.h"
#include "framework/console/KeyInput.h"
#include "framework/decls/DeclEntityDef.h"
#include "framework/decls/DeclManager.h"
#include "framework/decls/DeclPDA.h"
#include "game/Game_local.h"
#include "game/SysCvar.h"
#include "game/menus/MenuHandler_HUD.h"
#include "game/player/Player.h"
#include "game/weapons/Weapon.h"
#include "game/world/Misc.h"
#include "kulib/LangDict.h"
#include "kulib/Lib.h"
#include "swf/SWF.h"
#include "swf/SWFScriptObject.h"
#include "swf/SWFSpriteInstance.h"
#include "swf/SWFTextInstance.h"

namespace {

// the player's channel of the health pulse and take sounds
const int HEALTH_SOUND_CHANNEL = 7;
// One slot for each bit of the 32-bit weapon mask; it also sizes the slot list of the multiplayer
// carousel.
const int MAX_WEAPONS = 32;
// below this percent of air the oxygen meter turns bad
const int OXYGEN_GOOD_PERCENT = 35;
// the bars beside an audio log and a radio message
const int AUDIO_LOG_BARS = 13;
// Must not exceed the sixteen node names in BindBars, "node0" to "node15".
const int RADIO_BARS = 16;
// a bar moves its full height in this many ms
const float BAR_STEP_MS = 350.0f;
// where a talk bar goes when its text is empty
const float EMPTY_BAR_X = -75.0f;

// The movie's "toggleNewNotification": true raises the new-PDA marker, false the new-video one.
class kuTriggerNewPDAOrVideo : public kuSWFScriptFunction_RefCounted {
public:
	explicit kuTriggerNewPDAOrVideo(kuMenuScreen_HUD* screen) : screen(screen) {}
	kuSWFScriptVar Call(kuSWFScriptObject*, const kuSWFParmList& parms) override {
		// A call with any other number of parameters is ignored.
		if (screen != nullptr && parms.Num() == 1) {
			screen->ToggleNewNotification(parms[0].ToBool());
		}
		return kuSWFScriptVar();
	}

private:
	// A plain pointer that keeps nothing alive: the screen has to exist for as long as the movie
	// can call this function.
	kuMenuScreen_HUD* screen;
};

// Passes null through, so a lookup can be chained without a test at each step. ChildSprite and
// ChildText do the same.
kuSWFSpriteInstance* SpriteOf(kuSWFScriptObject* object) {
	return object != nullptr ? object->GetSprite() : nullptr;
}

kuSWFSpriteInstance* ChildSprite(kuSWFSpriteInstance* sprite, const char* a, const char* b = nullptr,
                                 const char* c = nullptr) {
	return sprite != nullptr ? sprite->GetScriptObject()->GetNestedSprite(a, b, c) : nullptr;
}

kuSWFTextInstance* ChildText(kuSWFSpriteInstance* sprite, const char* a, const char* b = nullptr,
                             const char* c = nullptr, const char* d = nullptr) {
	return sprite != nullptr ? sprite->GetScriptObject()->GetNestedText(a, b, c, d) : nullptr;
}

// A missing text field is skipped, and a null value clears the field.
void SetStrokedText(kuSWFTextInstance* text, const char* value, float strength, float weight) {
	if (text != nullptr) {
		text->SetText(value != nullptr ? value : "");
		text->SetStrokeInfo(true, strength, weight);
	}
}

// The caller must have tested the sprite for null. PlayFrame jumps to the label, so a call on a
// panel already in view restarts its animation; callers that must not do that test IsVisible
// first.
void RollOn(kuSWFSpriteInstance* sprite) {
	sprite->SetVisible(true);
	sprite->PlayFrame("rollOn");
}

// A crosshair goes back to its idle frame, out of sight.
void ResetCursor(kuSWFSpriteInstance* sprite) {
	if (sprite != nullptr) {
		sprite->StopFrame(1);
		sprite->SetVisible(false);
	}
}

// Without a console variable system this reports no game pad, which selects the mouse and keyboard
// prompts.
bool UsingGamePad() {
	return kuLib::cvarSystem != nullptr && kuLib::cvarSystem->GetCVarInteger("in_useJoystick") != 0;
}

// A frame from a meter's quotient; the console variables it comes from may make it anything.
int TruncatedFrame(float value) {
	const float limit = 1073741824.0f;  // 2^30, well inside an int
	// Converting a float outside int's range is undefined in C++, so large values are cut to 2^30
	// either way, which leaves callers room to add 1. The negated test also catches NaN, since
	// comparisons with it are false; NaN ends up at the negative limit.
	if (!(value > -limit && value < limit)) {
		return value > 0.0f ? 1 << 30 : -(1 << 30);
	}
	return static_cast<int>(value);
}

bool IsMultiplayer() {
	return common != nullptr && common->IsMultiplayer();
}

// The "hudIcon" material of a weapon definition; null without one.
const kuMaterial* HudIcon(const kuDeclEntityDef* def) {
	if (def == nullptr || declManager == nullptr) {
		return nullptr;
	}
	const char* icon = def->dict.GetString("hudIcon");
	return icon[0] != '\0' ? declManager->FindMaterial(icon, false) : nullptr;
}

}  // namespace

void kuMenuScreen_HUD::Initialize(kuMenuHandler* handler) {
	kuMenuScreen::Initialize(handler);
}

void kuMenuScreen_HUD::Update() {
	kuMenuHandler_HUD* hud = dynamic_cast<kuMenuHandler_HUD*>(menuData);
	// The whole update waits for a local player. A HUD handler is asked for its own; with any
	// other handler, or none, the game's local player decides.
	if (hud != nullptr ? hud->LocalPlayer() != nullptr : gameLocal.GetLocalPlayer() != nullptr) {
		kuMenuScreen::Update();
	}
}

// Counts each lookup by name in bindingLookups before doing it, so the cost of binding can be
// measured.
kuSWFScriptVar kuMenuScreen_HUD::Bind(kuSWFScriptObject& under, const char* a, const char* b, const char* c,
                                      const char* d) {
	bindingLookups++;
	return under.GetNestedVar(a, b, c, d);
}

// Takes the place of the base class's roll-on: the transition is ignored, no sound is played, and
// the work is finding all panels in the current movie.
void kuMenuScreen_HUD::ShowScreen(mainMenuTransition_t) {
	// The handler's movie wins over one set through SetScreenGui, which stays in use only when
	// there is no handler.
	if (menuData != nullptr) {
		menuGUI = menuData->GetGUI();
	}
	if (menuGUI == nullptr) {
		return;
	}
	kuSWFScriptObject& root = menuGUI->GetRootObject();
	// The kept sets hold references to parts of the panels found last time. They are let go before
	// the panel members below are pointed at new sprites.
	audioLogBars.Drop();
	radioBars.Drop();
	securityTexts.Drop();
	mpTexts.Drop();
	oxygenParts.Drop();
	oxygenTexts.Drop();
	// These five are kept as script objects rather than sprites; the code that uses them asks for
	// the sprite or for nested parts when needed.
	playerInfo = Bind(root, "_bottomLeft", "playerInfo", "info").GetObject();
	stamina = Bind(root, "_bottomLeft", "stamina").GetObject();
	weaponInfo = Bind(root, "_bottomRight", "weaponState").GetObject();
	tipInfo = Bind(root, "_left", "tip").GetObject();
	mpWeapons = Bind(root, "_bottom", "mpWeapons").GetObject();
	if (playerInfo != nullptr) {
		healthBorder = Bind(*playerInfo, "healthBorder", "damage").ToSprite();
		healthPulse = Bind(*playerInfo, "healthBorder", "pulse").ToSprite();
		armorFrame = Bind(*playerInfo, "armorFrame").ToSprite();
	}
	security = Bind(root, "_center", "security").ToSprite();
	newPDADownload = Bind(root, "_center", "pdaDownload").ToSprite();
	newVideoDownload = Bind(root, "_center", "videoDownload").ToSprite();
	newPDA = Bind(root, "_bottomLeft", "newPDA").ToSprite();
	newVideo = Bind(root, "_bottomLeft", "newVideo").ToSprite();
	audioLog = Bind(root, "_bottomLeft", "audioLog").ToSprite();
	communication = Bind(root, "_bottomLeft", "communication").ToSprite();
	oxygen = Bind(root, "_bottomLeft", "oxygen").ToSprite();
	objective = Bind(root, "_right", "objective").ToSprite();
	objectiveComplete = Bind(root, "_right", "objectiveComplete").ToSprite();
	ammoInfo = Bind(root, "_bottomRight", "ammoInfo").ToSprite();
	weaponImg = Bind(root, "_bottomRight", "weaponIcon").ToSprite();
	newWeapon = Bind(root, "_center", "newWeapon").ToSprite();
	pickupInfo = Bind(root, "_bottomLeft", "pickupInfo").ToSprite();
	crosshairTalk = Bind(root, "_center", "crosshairTalk").ToSprite();
	crosshairCombat = Bind(root, "_center", "crosshairCombat").ToSprite();
	crosshairGrabber = Bind(root, "_center", "crosshairGrabber").ToSprite();
	bsInfo = Bind(root, "_bottomRight", "bsInfo").ToSprite();
	zevuRiro = Bind(root, "_bottomRight", "zevuriro").ToSprite();
	newItem = Bind(root, "_left", "newItem").ToSprite();
	respawnMessage = Bind(root, "_center", "respawnMessage").ToSprite();
	flashlight = Bind(root, "_bottomLeft", "flashlight").ToSprite();
	mpChat = Bind(root, "_left", "mpChat").ToSprite();
	mpConnection = Bind(root, "_center", "connectionMsg").ToSprite();
	mpInfo = Bind(root, "_top", "mp_info").ToSprite();
	mpHitInfo = Bind(root, "_bottom", "hitInfo").ToSprite();
	locationName = Bind(root, "_bottomLeft", "location", "txtVal").ToText();
	newPDAName = Bind(root, "_center", "pdaDownload", "info", "txtName").ToText();
	newPDAHeading = Bind(root, "_center", "pdaDownload", "info", "txtHeading").ToText();
	newVideoHeading = Bind(root, "_center", "videoDownload", "info", "txtHeading").ToText();
	// the security notice's and the strip's texts, held
	SecurityText();
	// The index does not matter here: binding fetches both strip texts, and the result is not
	// used.
	StripText(0);

	// A roll-on asked for earlier is carried out now that the sprite has been looked up. The flag
	// is cleared first, so the request is used up even if the movie lacks the sprite.
	if (zevuRiroPending) {
		zevuRiroPending = false;
		if (zevuRiro != nullptr && !zevuRiro->IsVisible()) {
			RollOn(zevuRiro);
		}
	}
	if (kuSWFScriptObject* globals = menuGUI->GetGlobal()) {
		// Lets the movie's scripts call back into ToggleNewNotification. Showing the screen again
		// replaces the function under the same name.
		globals->Set("toggleNewNotification", new kuTriggerNewPDAOrVideo(this));
	}
}

// Empty on purpose of behaviour: it overrides the base's roll-off, so hiding this screen changes
// nothing in the movie.
void kuMenuScreen_HUD::HideScreen(mainMenuTransition_t) {}

void kuMenuScreen_HUD::ToggleNewNotification(bool pda) {
	kuSWFSpriteInstance* marker = pda ? newPDA : newVideo;
	// A marker already in view is left alone, so repeated notices do not restart its animation.
	if (marker != nullptr && !marker->IsVisible()) {
		RollOn(marker);
	}
}

// ---- tips

void kuMenuScreen_HUD::ShowTip(const char* title, const char* tip) {
	kuSWFSpriteInstance* panel = SpriteOf(tipInfo);
	if (panel == nullptr) {
		return;
	}
	RollOn(panel);
	SetStrokedText(ChildText(panel, "info", "txtTitle"), title, 0.75f, 1.5f);
	// The count picks the backing's frame, so a three-line tip stops it on frame 3. It starts at 1
	// and is held to at least 1, because frames count from 1 and the text field may be missing or
	// empty.
	int lines = 1;
	if (kuSWFTextInstance* text = ChildText(panel, "info", "txtTip")) {
		SetStrokedText(text, tip, 0.75f, 1.5f);
		text->tooltip = true;
		// Has to follow SetText, since it measures the text now in the field.
		lines = text->CalcNumLines();
		if (lines < 1) {
			lines = 1;
		}
	}
	if (kuSWFSpriteInstance* backing = ChildSprite(panel, "info", "backing")) {
		backing->StopFrame(lines);
	}
}

void kuMenuScreen_HUD::HideTip() {
	if (kuSWFSpriteInstance* panel = SpriteOf(tipInfo)) {
		// Made visible first so that the roll-off has something to play on, even if the panel was
		// hidden.
		panel->SetVisible(true);
		panel->PlayFrame("rollOff");
	}
}

// ---- vitals

void kuMenuScreen_HUD::UpdateHealthArmor(kuPlayer* player) {
	if (player == nullptr || playerInfo == nullptr) {
		return;
	}
	if (kuSWFSpriteInstance* panel = playerInfo->GetSprite()) {
		panel->SetYPos(IsMultiplayer() ? 20.0f : 0.0f);
	}
	const int health = player->health;
	if (kuSWFTextInstance* text = playerInfo->GetNestedText("health", "txtVal")) {
		SetStrokedText(text, va("%d", health), 0.75f, 1.5f);
		// 61 and above is white, 31 to 60 is pale red, and 30 or less is full red.
		if (health > 60) {
			text->color = {255, 255, 255, 255};
		} else if (health > 30) {
			text->color = {255, 156, 156, 255};
		} else {
			text->color = {255, 0, 0, 255};
		}
	}
	const int armor = player->inventory.armor;
	if (kuSWFTextInstance* text = playerInfo->GetNestedText("armor", "txtVal")) {
		SetStrokedText(text, va("%d", armor), 0.75f, 1.5f);
		if (armorFrame != nullptr) {
			// Frame 1 goes with some armor and frame 2 with none. It is set only when the armor
			// text exists.
			armorFrame->StopFrame(armor != 0 ? 1 : 2);
		}
	}
	// Health 100 gives 101 - 100 = frame 1, and health 40 gives frame 61. The test for a hugely
	// negative health keeps the subtraction from overflowing an int.
	if (healthBorder != nullptr) {
		// full health shows frame 1; a very low health stops on the last frame
		healthBorder->StopFrame(health < -INT_MAX / 2 ? INT_MAX / 2 : 101 - health);
	}
	if (healthPulse == nullptr) {
		return;
	}
	// Both flags are one-shot: the player raises them, and clearing them here makes the sound and
	// the pulse happen once. When the pulse sprite is missing the method has already returned, so
	// the flags stay raised. If both are set, the second roll-on restarts the first.
	if (player->healthPulse) {
		player->StartSound("snd_healthpulse", HEALTH_SOUND_CHANNEL, 0, false, nullptr);
		player->healthPulse = false;
		RollOn(healthPulse);
	}
	if (player->healthTake) {
		player->StartSound("snd_healthtake", HEALTH_SOUND_CHANNEL, 0, false, nullptr);
		player->healthTake = false;
		RollOn(healthPulse);
	}
}

void kuMenuScreen_HUD::UpdateStamina(kuPlayer* player) {
	kuSWFSpriteInstance* meter = SpriteOf(stamina);
	if (player == nullptr || meter == nullptr) {
		return;
	}
	const float full = pm_stamina.GetFloat();
	// A zero maximum hides the meter and also keeps the division below from running.
	if (!IsMultiplayer() && full != 0.0f) {
		meter->SetVisible(true);
		// Stamina 50 of 100 gives 50 + 1 = frame 51, and an empty meter stops on frame 1.
		meter->StopFrame(TruncatedFrame(100.0f * player->stamina / full) + 1);
	} else {
		meter->SetVisible(false);
	}
}

void kuMenuScreen_HUD::UpdateOxygen(bool show, int percent) {
	if (oxygen == nullptr) {
		return;
	}
	// Hiding sends the meter to frame 1 without clearing its visible flag. oxygenShown is also
	// read by UpdateCommunication, which moves the radio panel when it changes.
	if (!show) {
		oxygenShown = false;
		oxygen->StopFrame(1);
		return;
	}
	if (!oxygen->IsVisible()) {
		oxygenShown = true;
		RollOn(oxygen);
	}
	// The order of these paths fixes the numbers passed to Sprite and Text below: 0 is "info", 1
	// "goodFrame" and 2 "badFrame".
	static const partPath_t parts[] = {
	    {"info", nullptr, nullptr}, {"goodFrame", nullptr, nullptr}, {"badFrame", nullptr, nullptr}};
	static const partPath_t texts[] = {{"info", "txtHeading", nullptr}, {"info", "txtVal", nullptr}};
	BindParts(oxygenParts, oxygen, parts, 3, partLookups);
	if (kuSWFSpriteInstance* info = oxygenParts.Sprite(0)) {
		// 0 percent is frame 1 and 100 percent is frame 101.
		info->StopFrame(percent + 1);
	}
	kuSWFSpriteInstance* goodFrame = oxygenParts.Sprite(1);
	kuSWFSpriteInstance* badFrame = oxygenParts.Sprite(2);
	if (goodFrame != nullptr && badFrame != nullptr) {
		// Exactly one of the pair is visible: 35 percent still shows the good frame, 34 the bad
		// one.
		goodFrame->SetVisible(percent >= OXYGEN_GOOD_PERCENT);
		badFrame->SetVisible(percent < OXYGEN_GOOD_PERCENT);
	}
	// after "info" has gone to its frame: back at a lower percent it has made its texts again
	BindParts(oxygenTexts, oxygen, texts, 2, partLookups);
	SetStrokedText(oxygenTexts.Text(0), "#str_00100922", 0.9f, 2.0f);
	SetStrokedText(oxygenTexts.Text(1), va("%d", percent), 0.9f, 2.0f);
}

void kuMenuScreen_HUD::UpdateFlashlight(kuPlayer* player) {
	if (player == nullptr || flashlight == nullptr) {
		return;
	}
	const int drainTime = flashlight_batteryDrainTimeMS.GetInteger();
	// a battery that never drains (-1), or no drain time at all, is always full
	if (player->flashlightBattery == drainTime || drainTime <= 0) {
		flashlight->StopFrame(1);
		return;
	}
	flashlight->StopFrame(2);
	flashlight->SetVisible(true);
	if (kuSWFSpriteInstance* info = ChildSprite(flashlight, "info")) {
		// The division is done in float because an integer one would give 0 for any partial
		// charge. A battery of 1500 with a drain time of 6000 gives 0.25 * 100 = frame 25.
		info->StopFrame(
		    TruncatedFrame(static_cast<float>(player->flashlightBattery) / static_cast<float>(drainTime) * 100.0f));
	}
}

// ---- weapons

void kuMenuScreen_HUD::UpdateWeaponInfo(kuPlayer* player) {
	if (player == nullptr || ammoInfo == nullptr) {
		return;
	}
	kuWeapon* weapon = player->weapon.GetEntity();
	if (weapon == nullptr) {
		return;
	}
	const int inClip = weapon->AmmoInClip();
	const int ammoAmount = weapon->AmmoAvailable();

	// Handled before the ammo tests below, so this display is kept up to date even for a weapon
	// whose ammo panel is hidden.
	if (bsInfo != nullptr) {
		// Stays -1 when the player has no such weapon slot, which hides the sprite just as zero
		// uses does. One use shows frame 2, three uses frame 4.
		int uses = -1;
		if (player->weapon_vitalstone_passive >= 0) {
			int required = 0;
			const int ammoType = player->inventory.AmmoIndexForWeaponClass("weapon_vitalstone_passive", &required);
			uses = player->inventory.HasAmmo(ammoType, required);
		}
		if (uses < 1) {
			bsInfo->SetVisible(false);
		} else {
			bsInfo->SetVisible(true);
			bsInfo->StopFrame(uses + 1);
		}
	}

	// An ammo amount of -1 means there is no count to show; the two weapons named here hide the
	// panel whatever their ammo.
	if (ammoAmount == -1 || player->currentWeapon == player->weapon_vitalstone_passive ||
	    player->currentWeapon == player->weapon_zevuriro) {
		ammoInfo->SetVisible(false);
		return;
	}
	const bool hasClip = weapon->ClipSize() != 0;
	kuStr totalText;
	kuStr clipText;
	// Until the weapon is ready both strings stay empty, so the number fields are blanked rather
	// than left with old values.
	if (weapon->IsReady()) {
		totalText = va("%i", ammoAmount);
		clipText = hasClip ? va("%i", inClip) : "--";
	}
	// An empty clip counts as low too, which is why the code below tests for zero first.
	const bool lowAmmo = hasClip && inClip <= weapon->LowAmmo();

	ammoInfo->SetVisible(true);
	// Frame 1 is the layout with a clip, frame 2 the one with a single total. It is set before the
	// parts are looked up, because the frame decides which instances exist.
	ammoInfo->StopFrame(hasClip ? 1 : 2);
	ammoInfo->SetYPos(IsMultiplayer() ? 20.0f : 0.0f);
	kuSWFTextInstance* totalOnlyText = ChildText(ammoInfo, "info", "txtVal");
	kuSWFTextInstance* clipCountText = ChildText(ammoInfo, "info", "clip", "clipCount", "txtVal");
	kuSWFTextInstance* ammoCountText = ChildText(ammoInfo, "info", "ammoCount", "txtVal");
	// the texts of the other kind of weapon may keep the last one's numbers: a weapon shows one total
	if (!hasClip) {
		SetStrokedText(clipCountText, "", 0.75f, 1.5f);
		SetStrokedText(ammoCountText, "", 0.75f, 1.5f);
		SetStrokedText(totalOnlyText, totalText.c_str(), 0.75f, 1.5f);
		return;
	}
	SetStrokedText(totalOnlyText, "", 0.75f, 1.5f);
	kuSWFSpriteInstance* clip = ChildSprite(ammoInfo, "info", "clip");
	kuSWFSpriteInstance* lowAmmoSprite = ChildSprite(ammoInfo, "info", "lowAmmo");
	kuSWFSpriteInstance* clipEmpty = ChildSprite(ammoInfo, "info", "clipEmpty");
	kuSWFSpriteInstance* noAmmo = ChildSprite(ammoInfo, "info", "noAmmo");
	kuSWFSpriteInstance* ammoCount = ChildSprite(ammoInfo, "info", "ammoCount");

	// With a low-ammo limit of 5, a clip of 0 gives frame 3 and the empty sign, 5 gives frame 2
	// and the low sign, and 6 gives frame 1 with neither. All three sprites must exist, or the
	// clip's number is not written either.
	if (clip != nullptr && lowAmmoSprite != nullptr && clipEmpty != nullptr) {
		if (inClip == 0) {
			clipEmpty->SetVisible(true);
			lowAmmoSprite->SetVisible(false);
			clip->StopFrame(3);
		} else if (lowAmmo) {
			lowAmmoSprite->SetVisible(true);
			clipEmpty->SetVisible(false);
			clip->StopFrame(2);
		} else {
			lowAmmoSprite->SetVisible(false);
			clipEmpty->SetVisible(false);
			clip->StopFrame(1);
		}
		SetStrokedText(clipCountText, clipText.c_str(), 0.75f, 1.5f);
	}
	if (ammoCountText == nullptr) {
		return;
	}
	// Looks at the ammo outside this clip test: the "noAmmo" sign and frame 2 appear when the
	// available amount is zero.
	if (noAmmo != nullptr && ammoCount != nullptr) {
		noAmmo->SetVisible(ammoAmount == 0);
		ammoCount->StopFrame(ammoAmount != 0 ? 1 : 2);
	}
	SetStrokedText(ammoCountText, totalText.c_str(), 0.75f, 1.5f);
}

// Shows which weapons are held and which is selected. Single player uses a row of pills and an
// icon of the new selection; multiplayer hides the pills and uses a five-place carousel. The
// changed flag gates both animations, so calls without a change do not restart them.
void kuMenuScreen_HUD::UpdateWeaponStates(kuPlayer* player, bool changed) {
	kuSWFSpriteInstance* states = SpriteOf(weaponInfo);
	if (states == nullptr || player == nullptr) {
		return;
	}
	// Unsigned, so that the mask can be tested up to bit 31 with 1u << i.
	const unsigned int held = static_cast<unsigned int>(player->inventory.weaponMask);
	const int ideal = player->idealWeapon;

	if (!IsMultiplayer()) {
		const kuMaterial* icon = nullptr;
		for (int i = 0; i < MAX_WEAPONS; i++) {
			// Frame 1 is a weapon not held, 2 one held and 3 the selected one. A held slot with no
			// weapon definition lacks the first step and is one frame lower.
			int frame = 1;
			if ((held & (1u << i)) != 0) {
				if (player->spawnArgs.GetString(va("def_weapon%d", i))[0] != '\0') {
					frame++;
				}
				if (i == ideal) {
					frame++;
					icon = HudIcon(gameLocal.FindEntityDef(player->spawnArgs.GetString(va("def_weapon%d", i)), false));
				}
			}
			if (kuSWFSpriteInstance* pill = ChildSprite(states, va("pill%d", i))) {
				pill->StopFrame(frame);
			}
		}
		states->SetVisible(held != 0);
		// Needs an icon as well as a change, so selecting a weapon without a "hudIcon" leaves the
		// old picture untouched.
		if (weaponImg != nullptr && icon != nullptr && changed) {
			weaponImg->SetVisible(true);
			weaponImg->PlayFrame(2);
			for (const char* half : {"topImg", "botImg"}) {
				if (kuSWFSpriteInstance* img = ChildSprite(weaponImg, half)) {
					img->SetMaterial(icon, -1, -1);
				}
			}
		}
		return;
	}

	// Slot 0 is kept out of the carousel: when it is selected nothing is updated, and the loop
	// that collects weapons starts at 1.
	kuSWFSpriteInstance* carousel = SpriteOf(mpWeapons);
	if (carousel == nullptr || ideal == 0) {
		return;
	}
	states->SetVisible(false);
	if (!changed) {
		return;
	}
	RollOn(carousel);

	// Held slots are packed in rising order, with current as the selected one's position. Holding
	// 1, 3 and 5 with 3 selected gives slots {1, 3, 5}, n = 3 and current = 1.
	int slots[MAX_WEAPONS];
	int n = 0;
	int current = -1;
	for (int i = 1; i < MAX_WEAPONS; i++) {
		if ((held & (1u << i)) != 0) {
			if (i == ideal) {
				current = n;
			}
			slots[n++] = i;
		}
	}
	// How many places to fill on either side of the selected weapon. With two weapons the other
	// one appears on the side where it lies: current 0 gives right 1 and left 0, current 1 the
	// reverse. A single weapon has no neighbours.
	int right = 0;
	int left = 0;
	if (n == 2) {
		right = 1 - current;
		left = current;
	} else if (n == 3) {
		right = 1;
		left = 1;
	} else if (n >= 4) {
		right = 2;
		left = 2;
	}

	enum { HAS_AMMO, NO_AMMO, SELECTED };
	for (int p = -2; p <= 2; p++) {
		// The middle is "weapon0", the right side "weapon1" and "weapon2", and the left side
		// "weapon3" and "weapon4": p = -1 gives 2 + 1 = 3.
		const char* place = va("weapon%i", p >= 0 ? p : 2 - p);
		kuSWFSpriteInstance* topValid = carousel->GetScriptObject()->GetNestedSprite("list", place, "topValid");
		kuSWFSpriteInstance* botValid = carousel->GetScriptObject()->GetNestedSprite("list", place, "botValid");
		kuSWFSpriteInstance* topInvalid = carousel->GetScriptObject()->GetNestedSprite("list", place, "topInvalid");
		kuSWFSpriteInstance* botInvalid = carousel->GetScriptObject()->GetNestedSprite("list", place, "botInvalid");
		// One missing part hides the whole carousel and ends the update, so the code below can use
		// the four pointers untested.
		if (topValid == nullptr || botValid == nullptr || topInvalid == nullptr || botInvalid == nullptr) {
			carousel->SetVisible(false);
			return;
		}
		kuSWFSpriteInstance* const parts[] = {topValid, botValid, topInvalid, botInvalid};
		// All four are hidden before the place is judged, so a place left unused shows nothing
		// from the last update.
		for (kuSWFSpriteInstance* part : parts) {
			part->SetVisible(false);
		}
		// Positions wrap around the list: with five weapons and current 0, p = -1 becomes -1 + 5 =
		// 4, the last one.
		int index = current + p;
		if (index < 0) {
			index += n;
		} else if (index >= n) {
			index -= n;
		}
		// The range test stands directly before slots is read, so an index that one wrap did not
		// bring into 0 to n - 1 is skipped.
		if (n == 0 || (p > 0 && p > right) || (p < 0 && -p > left) || index < 0 || index >= n) {
			continue;
		}
		const char* weaponName = player->spawnArgs.GetString(va("def_weapon%d", slots[index]));
		const kuMaterial* material = nullptr;
		int state = HAS_AMMO;
		if (weaponName[0] != '\0') {
			const kuDeclEntityDef* def = gameLocal.FindEntityDef(weaponName, false);
			material = HudIcon(def);
			// Lack of ammo is tested first and so wins over being selected. Only the middle place
			// can be selected.
			if (player->inventory.HasAmmo(weaponName, true, player) == 0) {
				state = NO_AMMO;
			} else if (p == 0 && def != nullptr) {
				state = SELECTED;
			}
		}
		for (kuSWFSpriteInstance* part : parts) {
			part->SetMaterial(material, -1, -1);
		}
		// The top half is shown only in the middle place. A neighbour shows its bottom half alone,
		// from the invalid pair when it has no ammo.
		if (state == NO_AMMO) {
			botInvalid->SetVisible(true);
			topInvalid->SetVisible(p == 0);
		} else if (state == SELECTED) {
			topValid->SetVisible(true);
			botValid->SetVisible(true);
		} else {
			botValid->SetVisible(true);
		}
	}
}

// Plays the new-weapon notice, in single player only. A slot without a definition is skipped
// silently, while a definition without a "hudIcon" also prints a warning.
void kuMenuScreen_HUD::GiveWeapon(kuPlayer* player, int slot) {
	if (player == nullptr || IsMultiplayer()) {
		return;
	}
	const char* weaponName = player->spawnArgs.GetString(va("def_weapon%d", slot));
	if (weaponName[0] == '\0') {
		return;
	}
	const kuDeclEntityDef* def = gameLocal.FindEntityDef(weaponName, false);
	if (def == nullptr) {
		return;
	}
	const char* icon = def->dict.GetString("hudIcon");
	if (icon[0] == '\0') {
		kuLib::Warning("kuMenuScreen_HUD: Missing hudIcon for weapon %s", weaponName);
		return;
	}
	const kuMaterial* material = declManager->FindMaterial(icon, false);
	if (newWeapon == nullptr) {
		return;
	}
	newWeapon->SetVisible(true);
	newWeapon->PlayFrame(2);
	kuSWFSpriteInstance* top = ChildSprite(newWeapon, "topImg");
	kuSWFSpriteInstance* bottom = ChildSprite(newWeapon, "botImg");
	// The picture is split in two halves, which are changed together or not at all.
	if (top != nullptr && bottom != nullptr) {
		top->SetMaterial(material, -1, -1);
		bottom->SetMaterial(material, -1, -1);
	}
}

// ---- pickups, new items and the rune cube

void kuMenuScreen_HUD::UpdatePickupInfo(int row, const kuStr& text) {
	// Row 2 goes to "item2". A missing panel or row ends up as a null text, which SetStrokedText
	// ignores.
	SetStrokedText(ChildText(pickupInfo, va("item%d", row), "txtVal"), text.c_str(), 0.6f, 2.0f);
}

bool kuMenuScreen_HUD::IsPickupListReady() {
	// Frame 1 is the panel at rest. ShowPickups plays it away from there, so the rows count as
	// free again once the movie is back on frame 1.
	return pickupInfo != nullptr && pickupInfo->currentFrame == 1;
}

void kuMenuScreen_HUD::ShowPickups() {
	if (pickupInfo != nullptr) {
		RollOn(pickupInfo);
	}
}

void kuMenuScreen_HUD::ShowNewItem(const char* name, const char* icon) {
	if (newItem == nullptr) {
		return;
	}
	RollOn(newItem);
	const kuMaterial* material =
	    icon != nullptr && declManager != nullptr ? declManager->FindMaterial(icon, false) : nullptr;
	kuSWFSpriteInstance* top = ChildSprite(newItem, "info", "topImg");
	kuSWFSpriteInstance* bottom = ChildSprite(newItem, "info", "botImg");
	// Without a usable material the images keep what they had; the title and name are still
	// written.
	if (material != nullptr && top != nullptr && bottom != nullptr) {
		top->SetMaterial(material, -1, -1);
		bottom->SetMaterial(material, -1, -1);
	}
	SetStrokedText(ChildText(newItem, "info", "txtTitle"), "#str_02027", 0.75f, 1.5f);
	SetStrokedText(ChildText(newItem, "info", "txtItem"), name, 0.75f, 1.5f);
}

void kuMenuScreen_HUD::UpdateZevuRiro(bool ready) {
	if (zevuRiro == nullptr) {
		return;
	}
	// Ready rolls on only from hidden, so it can be repeated freely. Not ready plays "rollOff" at
	// each call.
	if (!ready) {
		zevuRiro->PlayFrame("rollOff");
	} else if (!zevuRiro->IsVisible()) {
		RollOn(zevuRiro);
	}
}

// ---- crosshair and hit target

void kuMenuScreen_HUD::SetCursorState(kuPlayer*, cursorState_t state, int value) {
	// Only records what is wanted; UpdateCursorState later turns it into sprites. Each kind has
	// its own value, so several can be wanted at once and the priority is settled there.
	switch (state) {
		case CURSOR_IN_COMBAT:
			combatCursor = value;
			break;
		case CURSOR_TALK:
			talkCursor = value;
			break;
		case CURSOR_GRABBER:
			grabberCursor = value;
			break;
		case CURSOR_ITEM:
			itemCursor = value;
			break;
		case CURSOR_NONE:
			// the talk cursor outlives the player's per-frame requests while it is wanted
			if (shownCursor == CURSOR_TALK && talkCursor == 1) {
				break;
			}
			combatCursor = talkCursor = grabberCursor = itemCursor = 0;
			break;
		default:
			break;
	}
}

// Stores the texts without showing them. They reach the movie when UpdateCursorState switches to
// the talk crosshair, so set them before that call; a change made while that crosshair stays up is
// not written.
void kuMenuScreen_HUD::SetCursorText(const kuStr& action, const kuStr& focus) {
	cursorAction = action;
	cursorFocus = focus;
}

// Picks one crosshair from the recorded requests: talk comes first, then grabber, item and combat.
// shownCursor remembers the last choice, so that an animation starts on a change and not at each
// call.
void kuMenuScreen_HUD::UpdateCursorState() {
	if (talkCursor != 0) {
		if (shownCursor == CURSOR_TALK) {
			return;
		}
		ResetCursor(crosshairCombat);
		ResetCursor(crosshairGrabber);
		if (crosshairTalk != nullptr) {
			crosshairTalk->SetVisible(true);
			crosshairTalk->PlayFrame(2);
			FillTalkTexts();
		}
		shownCursor = CURSOR_TALK;
		return;
	}
	if (combatCursor != 0 && grabberCursor == 0) {
		// An item alters just the remembered state; no sprite is touched, so whatever crosshair
		// was in view stays there.
		if (itemCursor != 0) {
			shownCursor = CURSOR_ITEM;
			return;
		}
		// Coming from the talk crosshair the combat one rolls on; from any other state it goes
		// straight to frame 2.
		if (shownCursor == CURSOR_TALK) {
			ResetCursor(crosshairTalk);
			if (crosshairCombat != nullptr) {
				crosshairCombat->SetVisible(true);
				crosshairCombat->PlayFrame("rollOn");
			}
		} else if (shownCursor != CURSOR_IN_COMBAT) {
			ResetCursor(crosshairGrabber);
			if (crosshairCombat != nullptr) {
				crosshairCombat->SetVisible(true);
				crosshairCombat->StopFrame(2);
			}
		}
		shownCursor = CURSOR_IN_COMBAT;
		return;
	}
	if (grabberCursor != 0) {
		// The other two are reset at each call, but "loop" starts only when the grabber was not
		// already shown.
		ResetCursor(crosshairTalk);
		ResetCursor(crosshairCombat);
		if (shownCursor != CURSOR_GRABBER && crosshairGrabber != nullptr) {
			crosshairGrabber->SetVisible(true);
			crosshairGrabber->PlayFrame("loop");
		}
		shownCursor = CURSOR_GRABBER;
		return;
	}
	if (itemCursor != 0) {
		shownCursor = CURSOR_ITEM;
		return;
	}
	shownCursor = CURSOR_NONE;
	ResetCursor(crosshairCombat);
	ResetCursor(crosshairTalk);
	ResetCursor(crosshairGrabber);
}

void kuMenuScreen_HUD::FillTalkTexts() {
	// The backing bars are placed by the length of the texts, so each is moved after its text has
	// been set.
	kuSWFSpriteInstance* topBar = ChildSprite(crosshairTalk, "backing", "topBar");
	kuSWFSpriteInstance* botBar = ChildSprite(crosshairTalk, "backing", "botBar");
	const bool gamePad = UsingGamePad();

	if (kuSWFTextInstance* action = ChildText(crosshairTalk, "info", "txtAction")) {
		if (!gamePad) {
			action->tooltip = true;
			const keyBindings_t keys = kuKeyInput::KeyBindingsFromBinding("_use", true, false);
			kuStr text = kuLocalization::GetString(cursorAction.c_str());
			// A mouse binding is preferred to a keyboard one. An action that reads "Talk" with the
			// key E becomes "Talk [E]"; with neither bound, no brackets are added.
			if (keys.mouse.Length() > 0) {
				text += " [";
				text += keys.mouse;
				text += "]";
			} else if (keys.keyboard.Length() > 0) {
				text += " [";
				text += keys.keyboard;
				text += "]";
			}
			action->SetText(text.c_str());
		} else {
			// the movie shows the game pad's button itself
			action->tooltip = false;
			action->SetText(cursorAction.c_str());
		}
		action->SetStrokeInfo(true, 0.75f, 1.5f);
		if (topBar != nullptr) {
			// Goes by the stored action, not by the field: with an empty action the bar moves to
			// EMPTY_BAR_X even if a key name was added.
			topBar->SetXPos(cursorAction.Length() == 0 ? EMPTY_BAR_X : action->GetTextLength());
		}
	}
	if (kuSWFTextInstance* focus = ChildText(crosshairTalk, "info", "txtFocus")) {
		SetStrokedText(focus, cursorFocus.c_str(), 0.75f, 1.5f);
		if (botBar != nullptr) {
			botBar->SetXPos(cursorFocus.Length() == 0 ? EMPTY_BAR_X : focus->GetTextLength());
		}
	}
	// Used with a game pad only; otherwise the prompt is blanked, since the key is already part of
	// the action text.
	if (kuSWFTextInstance* prompt = ChildText(crosshairTalk, "talkPrompt", "txtPrompt")) {
		prompt->tooltip = gamePad;
		prompt->SetText(gamePad ? "_use" : "");
	}
}

void kuMenuScreen_HUD::CombatCursorFlash() {
	// Both the request and the shown state must be combat, so a hit does not flash under another
	// crosshair.
	if (combatCursor != 0 && shownCursor == CURSOR_IN_COMBAT && crosshairCombat != nullptr) {
		crosshairCombat->PlayFrame("hit");
	}
}

// The name travels through the movie's global "hitTargetName" rather than through a text field.
// The color picks the frame only in team games and when above zero; in all other cases frame 1 is
// used.
void kuMenuScreen_HUD::TriggerHitTarget(bool show, const kuStr& name, int color) {
	if (mpHitInfo == nullptr) {
		return;
	}
	if (!show) {
		mpHitInfo->PlayFrame("rollOff");
		return;
	}
	RollOn(mpHitInfo);
	kuSWF* movie = GetSWFObject();
	if (movie != nullptr && movie->GetGlobal() != nullptr) {
		movie->GetGlobal()->Set("hitTargetName", kuSWFScriptVar(name));
	}
	if (kuSWFSpriteInstance* frame = ChildSprite(mpHitInfo, "bgColor")) {
		frame->StopFrame(color > 0 && gameLocal.mpGame.IsGametypeTeamBased() ? color : 1);
	}
}

// ---- downloads and markers

void kuMenuScreen_HUD::DownloadVideo() {
	if (newVideoDownload == nullptr) {
		return;
	}
	RollOn(newVideoDownload);
	// Looked up again after the roll-on, because jumping to the label can make the movie create
	// its text anew.
	newVideoHeading = ChildText(newVideoDownload, "info", "txtHeading");
	SetStrokedText(newVideoHeading, "#str_02033", 0.9f, 2.0f);
}

void kuMenuScreen_HUD::UpdatedSecurity() {
	// Without the text the notice is not rolled on at all, so an empty one never appears.
	if (security == nullptr || SecurityText() == nullptr) {
		return;
	}
	RollOn(security);
	// back to "rollOn" from later in the notice, it has made its text again
	SetStrokedText(SecurityText(), "#str_02032", 0.9f, 2.0f);
}

void kuMenuScreen_HUD::DownloadPDA(const kuDeclPDA* pda, bool securityUpdate) {
	if (newPDADownload != nullptr) {
		RollOn(newPDADownload);
		// The stored texts may belong to an earlier run of the animation, so both are fetched
		// afresh once it has been restarted.
		newPDAName = ChildText(newPDADownload, "info", "txtName");
		newPDAHeading = ChildText(newPDADownload, "info", "txtHeading");
	}
	// the movie writes both texts from its globals
	kuSWF* movie = GetSWFObject();
	kuSWFScriptObject* globals = movie != nullptr ? movie->GetGlobal() : nullptr;
	// Without a PDA the name is left as it was, while the heading and the security notice below
	// still go ahead.
	if (newPDAName != nullptr && globals != nullptr && pda != nullptr) {
		kuStr name = pda->GetPdaName();
		// Color codes are taken out of a copy; the declaration's own name is not changed.
		name.RemoveColors();
		globals->Set("pdaNameDownload", kuSWFScriptVar(name));
		newPDAName->SetStrokeInfo(true, 0.9f, 2.0f);
	}
	if (newPDAHeading != nullptr && globals != nullptr) {
		globals->Set("pdaDownloadHeading", kuSWFScriptVar("#str_02031"));
		newPDAHeading->SetStrokeInfo(true, 0.9f, 2.0f);
	}
	if (securityUpdate) {
		UpdatedSecurity();
	}
}

void kuMenuScreen_HUD::ClearNewPDAInfo() {
	// Sends the markers and notices back to their first frame; the visible flags are not touched.
	for (kuSWFSpriteInstance* sprite : {newVideo, newPDA, security, newPDADownload, newVideoDownload}) {
		if (sprite != nullptr) {
			sprite->StopFrame(1);
		}
	}
}

// ---- parts kept between calls

void kuMenuScreen_HUD::panelParts_t::Drop() {
	// The reference taken in Start keeps the root's script object usable after the movie has gone.
	// Its missing sprite is then the sign of that, so it must be read before root is released
	// below.
	const bool movieLives = root != nullptr && root->GetSprite() != nullptr;
	for (int i = 0; i < MAX_PARTS; i++) {
		// a text's storage has gone with its movie
		if (parts[i] != nullptr && (movieLives || !isText[i])) {
			parts[i]->Release();
		}
		parts[i] = nullptr;
		isText[i] = false;
	}
	if (root != nullptr) {
		root->Release();
		root = nullptr;
	}
	// With no panel and frame -1 the set is empty, and Current answers false until Start has run
	// again.
	panel = nullptr;
	frame = -1;
}

// Tells whether the kept parts can be used without a new lookup: the movie must live, the panel
// must be the same one on the same frame, and each held part must still be attached. The frame
// counts because moving to another one can replace the children.
bool kuMenuScreen_HUD::panelParts_t::Current(const kuSWFSpriteInstance* of) const {
	if (root == nullptr || root->GetSprite() == nullptr || of != panel || of->currentFrame != frame) {
		return false;
	}
	for (int i = 0; i < MAX_PARTS; i++) {
		const kuSWFScriptObject* part = parts[i];
		// A part that was not found does not make the set stale, so it is not searched for again
		// until the panel changes frame or the set is dropped.
		if (part == nullptr) {
			continue;
		}
		// an instance freed while its own code runs is detached at once and recycled later
		const bool gone = isText[i] ? part->GetText() == nullptr
		                            : part->GetSprite() == nullptr || part->GetSprite()->IsReleasePending();
		if (gone) {
			return false;
		}
	}
	return true;
}

kuSWFSpriteInstance* kuMenuScreen_HUD::panelParts_t::Sprite(int i) const {
	// Gives null for an index out of range, an empty slot or a part of the other kind, so callers
	// need just one test.
	return i >= 0 && i < MAX_PARTS && parts[i] != nullptr && !isText[i] ? parts[i]->GetSprite() : nullptr;
}

kuSWFTextInstance* kuMenuScreen_HUD::panelParts_t::Text(int i) const {
	return i >= 0 && i < MAX_PARTS && parts[i] != nullptr && isText[i] ? parts[i]->GetText() : nullptr;
}

// Call it only on a dropped set: it overwrites root, and the reference added here is given back by
// Drop. It fails for a null panel or one without a movie, leaving the set empty.
bool kuMenuScreen_HUD::panelParts_t::Start(kuSWFSpriteInstance* of) {
	kuSWF* movie = of != nullptr ? of->GetMovie() : nullptr;
	if (movie == nullptr) {
		return false;
	}
	root = &movie->GetRootObject();
	root->AddRef();
	panel = of;
	frame = of->currentFrame;
	return true;
}

void kuMenuScreen_HUD::panelParts_t::Hold(int i, kuSWFScriptObject* object) {
	if (object == nullptr || i < 0 || i >= MAX_PARTS) {
		return;
	}
	// The kind is noted now because Drop and Current treat texts and sprites differently. An
	// object that is neither a text nor a live sprite is not held, and its slot stays null.
	const bool text = object->GetText() != nullptr;
	if (text || (object->GetSprite() != nullptr && !object->GetSprite()->IsReleasePending())) {
		// held, so that a part the runtime frees is seen as gone rather than as whatever takes its slot
		object->AddRef();
		parts[i] = object;
		isText[i] = text;
	}
}

// Makes the held set match the panel, at no cost when it is still current. After it, part i
// belongs to paths[i]. A null panel empties the set, so later reads give null rather than parts of
// an old panel.
void kuMenuScreen_HUD::BindParts(panelParts_t& held, kuSWFSpriteInstance* panel, const partPath_t* paths, int count,
                                 int& lookups) {
	if (panel != nullptr && held.Current(panel)) {
		return;
	}
	held.Drop();
	if (!held.Start(panel)) {
		return;
	}
	kuSWFScriptObject& under = *panel->GetScriptObject();
	for (int i = 0; i < count && i < panelParts_t::MAX_PARTS; i++) {
		// Counts real lookups only; a call that finds the set current leaves the counter alone.
		lookups++;
		held.Hold(i, under.GetNestedVar(paths[i].a, paths[i].b, paths[i].c).GetObject());
	}
}

// Binds on demand, so it may be called before and after a frame change and gives the text that
// exists at that moment. The result may be null.
kuSWFTextInstance* kuMenuScreen_HUD::SecurityText() {
	static const partPath_t text[] = {{"info", "txtVal", nullptr}};
	BindParts(securityTexts, security, text, 1, bindingLookups);
	return securityTexts.Text(0);
}

// 0 is "txtInfo" and 1 is "txtTime"; both are bound together on the first request.
kuSWFTextInstance* kuMenuScreen_HUD::StripText(int i) {
	static const partPath_t texts[] = {{"txtInfo", nullptr, nullptr}, {"txtTime", nullptr, nullptr}};
	BindParts(mpTexts, mpInfo, texts, 2, bindingLookups);
	return mpTexts.Text(i);
}

// ---- audio-log and radio bars

int kuMenuScreen_HUD::GameTime() const {
	// The HUD handler's clock is used when there is one, otherwise the game's own time.
	const kuMenuHandler_HUD* handler = dynamic_cast<const kuMenuHandler_HUD*>(menuData);
	return handler != nullptr ? handler->GameTime() : gameLocal.time;
}

void kuMenuScreen_HUD::BindBars(panelParts_t& bars, kuSWFSpriteInstance* panel, bool underInfo, int count) {
	// Literals, because a path stores just the pointers and the names must stay valid while it is
	// used.
	static const char* const NODES[panelParts_t::MAX_PARTS] = {
	    "node0", "node1", "node2",  "node3",  "node4",  "node5",  "node6",  "node7",
	    "node8", "node9", "node10", "node11", "node12", "node13", "node14", "node15"};
	// Skips building the paths in the usual case where nothing has changed; BindParts would make
	// the same test later.
	if (bars.Current(panel)) {
		return;
	}
	partPath_t paths[panelParts_t::MAX_PARTS];
	count = std::min(count, static_cast<int>(panelParts_t::MAX_PARTS));
	for (int i = 0; i < count; i++) {
		// The radio panel keeps its bars under "info", the audio log directly under itself.
		paths[i] = underInfo ? partPath_t{"info", "bar", NODES[i]} : partPath_t{"bar", NODES[i], nullptr};
	}
	BindParts(bars, panel, paths, count, bindingLookups);
}

// Gives each bar a random height and a random target to move to, so that they start out of step.
// StepBars carries the movement on from there.
void kuMenuScreen_HUD::SetupBars(panelParts_t& bars, kuSWFSpriteInstance* panel, bool underInfo, int count) {
	BindBars(bars, panel, underInfo, count);
	for (int i = 0; i < count; i++) {
		kuSWFSpriteInstance* node = bars.Sprite(i);
		if (node == nullptr) {
			continue;
		}
		const float height = static_cast<float>(gameLocal.random.RandomInt(100));
		node->SetScale(100.0f, height);
		node->SetMoveToScale(-1.0f, gameLocal.random.RandomFloat());
	}
}

void kuMenuScreen_HUD::StepBars(panelParts_t& bars, kuSWFSpriteInstance* panel, bool underInfo, int count,
                                int& lastTime) {
	const int now = GameTime();
	// Zero marks a clock not yet started: the first step then has length 0 and the bars do not
	// jump.
	if (lastTime == 0) {
		lastTime = now;
	}
	// The step is a percentage of full height: 35 ms gives 35 / 350 * 100 = 10.
	const float step = static_cast<float>(now - lastTime) / BAR_STEP_MS * 100.0f;
	BindBars(bars, panel, underInfo, count);
	for (int i = 0; i < count; i++) {
		kuSWFSpriteInstance* node = bars.Sprite(i);
		// A false result means the bar has no move left to make, so it gets a new random target; a
		// draw of 40 becomes 0.4.
		if (node != nullptr && !node->UpdateMoveToScale(step)) {
			node->SetMoveToScale(-1.0f, static_cast<float>(gameLocal.random.RandomInt(100)) / 100.0f);
		}
	}
	lastTime = now;
}

void kuMenuScreen_HUD::UpdateAudioLog(bool playing) {
	if (audioLog == nullptr) {
		return;
	}
	// Three cases: stopped, just starting, and running. The bars are set up after the panel has
	// changed frame, because the frame is part of what makes a kept set current.
	if (!playing) {
		audioLog->StopFrame(1);
	} else if (!audioLog->IsVisible()) {
		audioLog->SetVisible(true);
		audioLog->StopFrame("2");
		SetupBars(audioLogBars, audioLog, false, AUDIO_LOG_BARS);
	} else {
		StepBars(audioLogBars, audioLog, false, AUDIO_LOG_BARS, audioLogTime);
	}
}

void kuMenuScreen_HUD::UpdateCommunication(bool show, kuPlayer* player) {
	if (player == nullptr || communication == nullptr) {
		return;
	}
	if (!show) {
		communication->StopFrame(1);
	} else if (!communication->IsVisible()) {
		communication->SetVisible(true);
		// With the oxygen meter up, the panel opens directly at its "oxygen" label instead of
		// rolling there.
		communication->StopFrame(oxygenShown ? "oxygen" : "2");
		SetupBars(radioBars, communication, true, RADIO_BARS);
	} else {
		// Rolls only when the meter has come or gone since the last call.
		if (oxygenShown != oxygenShownBefore) {
			communication->PlayFrame(oxygenShown ? "rollUp" : "rollDown");
		}
		StepBars(radioBars, communication, true, RADIO_BARS, radioTime);
	}
	// Stored last, after the comparison above, and also while the panel is hidden, so that it does
	// not open with a roll left over from an old change.
	oxygenShownBefore = oxygenShown;
}

// ---- objectives

void kuMenuScreen_HUD::SetupObjective(const kuStr& title, const kuStr& text, const kuMaterial* screenshot) {
	// Kept until ShowObjective reads them, so this has to be called first. The screenshot is
	// stored as a bare pointer.
	objectiveTitle = title;
	objectiveText = text;
	objectiveScreenshot = screenshot;
}

void kuMenuScreen_HUD::SetupObjectiveComplete(const kuStr& title) {
	completedObjectiveTitle = title;
}

void kuMenuScreen_HUD::ShowObjective(bool complete) {
	kuSWFSpriteInstance* panel = complete ? objectiveComplete : objective;
	if (panel == nullptr) {
		return;
	}
	RollOn(panel);
	if (kuSWFTextInstance* heading = ChildText(panel, "info", "txtComplete")) {
		heading->SetStrokeInfo(true, 0.9f, 2.0f);
		if (kuSWFSpriteInstance* arrows = ChildSprite(panel, "info", "right_arrows")) {
			// The arrows follow the end of the heading: a length of 120 puts them at 150 on the
			// completed panel and at 175 on the other.
			arrows->SetXPos(heading->GetTextLength() + (complete ? 30.0f : 55.0f));
		}
	}
	SetStrokedText(ChildText(panel, "info", "txtTitle"),
	               complete ? completedObjectiveTitle.c_str() : objectiveTitle.c_str(), 0.9f, 2.0f);
	// The completed panel has just a heading and a title; description and picture belong to a new
	// objective.
	if (complete) {
		return;
	}
	if (kuSWFTextInstance* desc = ChildText(panel, "info", "txtDesc")) {
		desc->SetText(objectiveText.c_str());
	}
	if (kuSWFSpriteInstance* img = ChildSprite(panel, "info", "img")) {
		img->SetMaterial(objectiveScreenshot, -1, -1);
	}
}

void kuMenuScreen_HUD::HideObjective(bool complete) {
	// Rolls off the same panel that ShowObjective picks for this flag.
	if (kuSWFSpriteInstance* panel = complete ? objectiveComplete : objective) {
		panel->PlayFrame("rollOff");
	}
}

// ---- location and respawn

void kuMenuScreen_HUD::UpdateLocation(kuPlayer* player) {
	if (locationName == nullptr || player == nullptr) {
		return;
	}
	// A spectator following someone else sees that player's location. The range test comes before
	// the array is read, and the type test before the cast; if either fails, the spectator's own
	// position is used.
	if (player->spectating && player->spectator != player->entityNumber && player->spectator >= 0 &&
	    player->spectator < MAX_CLIENTS) {
		kuEntity* followed = gameLocal.entities[player->spectator];
		if (followed != nullptr && followed->IsType(kuPlayer::Type)) {
			player = static_cast<kuPlayer*>(followed);
		}
	}
	const kuLocationEntity* location = gameLocal.LocationForPoint(player->GetEyePosition());
	// Outside any named area a general localized string is shown, so the field does not keep the
	// last name.
	SetStrokedText(locationName,
	               location != nullptr ? location->GetLocation() : kuLocalization::GetString("#str_02911"), 0.6f, 2.0f);
}

void kuMenuScreen_HUD::ShowRespawnMessage(bool show) {
	if (respawnMessage == nullptr) {
		return;
	}
	if (!show) {
		// Tested so that hiding a message that is not in view does not play its roll-off.
		if (respawnMessage->IsVisible()) {
			respawnMessage->PlayFrame("rollOff");
		}
		return;
	}
	RollOn(respawnMessage);
	if (kuSWFTextInstance* message = ChildText(respawnMessage, "info", "txtMessage")) {
		message->tooltip = true;
		SetStrokedText(message, "#str_respawn_message", 0.75f, 1.75f);
	}
}
