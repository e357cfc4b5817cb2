#ifndef GAME_MENUS_TESTS_HUDTESTFIXTURE_H
#define GAME_MENUS_TESTS_HUDTESTFIXTURE_H

// The heads-up display's tests on the shipped "hud" movie: a game clock and a
// local player of the test's own, weapon definitions and their icons, and the
// movie's timeline held still so that only the HUD's own frame choices show.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/decls/tests/DeclTestFixture.h"
#include "game/Game_local.h"
#include "game/SysCvar.h"
#include "game/menus/MenuHandler_HUD.h"
#include "game/menus/tests/MenuTestSupport.h"
#include "game/player/Player.h"
#include "game/weapons/Weapon.h"
#include "renderer/Font.h"
#include "renderer/images/Image.h"
#include "swf/SWF.h"
#include "swf/SWFScriptObject.h"
#include "swf/SWFSpriteInstance.h"
#include "swf/SWFTextInstance.h"
#include "swf/tests/SWFTestHelpers.h"

extern kuCVar swf_timescale;

namespace {

class RoleCommon : public kuTestCommon {
public:
	bool multiplayer = false;
	bool IsMultiplayer() override { return multiplayer; }
};

// A player whose sound starts are recorded as "<key> <channel>".
class SoundPlayer : public kuPlayer {
public:
	std::vector<std::string> starts;
	bool StartSound(const char* key, int channel, int, bool broadcast, int*) override {
		starts.push_back(std::string(key) + " " + std::to_string(channel) + (broadcast ? " broadcast" : ""));
		return true;
	}
};

class TestHud : public kuMenuHandler_HUD {
public:
	int now = 0;
	kuPlayer* local = nullptr;
	int GameTime() const override { return now; }
	kuPlayer* LocalPlayer() const override { return local; }
};

const char* const hudDefs = R"(
entityDef ammo_types { "ammo_none" "0" "ammo_bullets" "1" "ammo_shells" "2" "ammo_vitalstone" "3" }
entityDef weapon_pistol { "hudIcon" "textures/hud/pistol" "ammoType" "ammo_bullets" "ammoRequired" "1" }
entityDef weapon_shotgun { "hudIcon" "textures/hud/shotgun" "ammoType" "ammo_shells" "ammoRequired" "1" }
entityDef weapon_fists { "hudIcon" "textures/hud/fists" "ammoType" "ammo_none" }
entityDef weapon_noicon { "ammoType" "ammo_bullets" "ammoRequired" "1" }
entityDef weapon_vitalstone_passive { "ammoType" "ammo_vitalstone" "ammoRequired" "2" }
)";

class HudTest : public DeclTest {
protected:
	void SetUp() override {
		DeclTest::SetUp();
		Put("def/hud.def", hudDefs);
		Put("materials/hud.mtr",
		    "textures/hud/pistol { }\ntextures/hud/shotgun { }\ntextures/hud/fists { }\ntextures/hud/item { }\n");
		PutFiles();
		Start();
		globalImages->Init();
		Put("newfonts/Arial_Narrow/48.dat", FixedAdvanceFont());
		const bytes_t movie = ReadHostFile("base/swf/hud.swf");
		ASSERT_FALSE(movie.empty()) << "base/swf/hud.swf is made by the build";
		PutGameFile("swf/hud.swf", movie);

		// the movie's timeline runs on the wall clock: held still, only the HUD's own frame choices show
		timescale = swf_timescale.GetFloat();
		swf_timescale.SetFloat(0.0f);
		previousCommon = ::common;
		previousLibCommon = kuLib::common;
		::common = &roles;
		kuLib::common = &roles;
		Register(&player, 0);
		Register(&weapon, 1);
		player.weapon.SetEntity(&weapon);
		// the test's own handler in place of the one the player made
		delete player.hudManager;
		player.hudManager = &hud;
		player.spawnArgs.Set("def_weapon0", "weapon_fists");
		player.spawnArgs.Set("def_weapon1", "weapon_pistol");
		player.spawnArgs.Set("def_weapon2", "weapon_shotgun");
		player.spawnArgs.Set("def_weapon3", "weapon_noicon");
		player.spawnArgs.Set("def_weapon4", "weapon_vitalstone_passive");
		player.spawnArgs.Set("def_weapon6", "weapon_missing");
		hud.local = &player;
		Show();
	}
	void TearDown() override {
		player.hudManager = nullptr;
		hud.Cleanup();
		for (int num : {0, 1}) {
			gameLocal.entities[num] = nullptr;
			gameLocal.spawnIds[num] = -1;
		}
		::common = previousCommon;
		kuLib::common = previousLibCommon;
		pm_stamina.SetFloat(24.0f);
		swf_timescale.SetFloat(timescale);
		flashlight_batteryDrainTimeMS.SetInteger(30000);
		R_ResetFonts();
		globalImages->Shutdown();
		DeclTest::TearDown();
	}
	// More game files of a test, before the declarations start.
	virtual void PutFiles() {}
	static void Register(kuEntity* ent, int num) {
		ent->entityNumber = num;
		gameLocal.entities[num] = ent;
		gameLocal.spawnIds[num] = 1;
	}
	// A fresh movie, activated and shown by the first update.
	void Show() {
		hud.Initialize("hud", &sounds);
		hud.ActivateMenu(true);
		hud.Update();
		screen = hud.GetHud();
		ASSERT_NE(screen, nullptr);
	}
	kuSWFSpriteInstance* Sprite(const char* a, const char* b = nullptr, const char* c = nullptr,
	                            const char* d = nullptr, const char* e = nullptr) {
		return hud.GetGUI()->GetRootObject().GetNestedSprite(a, b, c, d, e);
	}
	kuSWFTextInstance* Text(const char* a, const char* b = nullptr, const char* c = nullptr, const char* d = nullptr,
	                        const char* e = nullptr, const char* f = nullptr) {
		return hud.GetGUI()->GetRootObject().GetNestedText(a, b, c, d, e, f);
	}
	std::string TextOf(kuSWFTextInstance* t) { return t != nullptr ? t->GetText().c_str() : "<none>"; }
	static int Frame(const kuSWFSpriteInstance* s) { return s != nullptr ? s->currentFrame : -1; }
	static bool Visible(const kuSWFSpriteInstance* s) { return s != nullptr && s->IsVisible(); }
	const kuMaterial* Material(const char* name) { return declManager->FindMaterial(name, false); }

	RoleCommon roles;
	float timescale = 1.0f;
	kuCommon* previousCommon = nullptr;
	kuCommon* previousLibCommon = nullptr;
	menutest::RecordingSoundWorld sounds;
	TestHud hud;
	SoundPlayer player;
	kuWeapon weapon;
	kuMenuScreen_HUD* screen = nullptr;

	// The shots the player's inventory holds for the weapon: -1 unlimited (a weapon of no ammunition type).
	void SetAvailable(int shots) {
		weapon.owner = &player;
		weapon.ammoType = shots < 0 ? 0 : 1;
		weapon.ammoRequired = 1;
		player.inventory.ammo[1] = shots < 0 ? 0 : shots;
	}
};

}  // namespace

#endif
