#ifndef GAME_MENUS_TESTS_PDATESTFIXTURE_H
#define GAME_MENUS_TESTS_PDATESTFIXTURE_H

// The PDA tests' fixture: the shipped "pda" movie over the game files of
// tools/make_pda_movie.py, a player whose sound starts and stops are
// recorded, and a handler that takes that player as the local one.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/console/KeyInput.h"
#include "framework/decls/DeclEntityDef.h"
#include "framework/decls/DeclPDA.h"
#include "framework/decls/tests/DeclTestFixture.h"
#include "game/Game_local.h"
#include "game/menus/MenuHandler_PDA.h"
#include "game/menus/MenuScreen_PDA_Inventory.h"
#include "game/menus/MenuScreen_PDA_UserEmails.h"
#include "game/menus/tests/MenuTestSupport.h"
#include "game/player/Player.h"
#include "game/tests/support/NetLobby.h"
#include "kulib/CVar.h"
#include "renderer/Font.h"
#include "renderer/images/Image.h"
#include "sound/SoundShader.h"
#include "swf/SWF.h"
#include "swf/SWFScriptObject.h"
#include "swf/SWFSpriteInstance.h"
#include "swf/SWFTextInstance.h"
#include "swf/tests/SWFTestHelpers.h"
#include "sys/Sys.h"

extern kuCVar swf_timescale;
extern kuCVar g_useOldPDAStrings;

namespace pdatest {

// An emitter that only knows which channels play; the test silences one as a sound would end.
class ChannelEmitter : public kuSoundEmitter {
public:
	bool on[32] = {};
	void Free(bool) override {}
	void UpdateEmitter(const kuVec3&, int, const soundShaderParms_t*) override {}
	int StartSound(const kuSoundShader*, const int channel, float, int, bool) override {
		on[channel] = true;
		return 0;
	}
	void ModifySound(const int, const soundShaderParms_t*) override {}
	void StopSound(const int channel) override { on[channel] = false; }
	void FadeSound(const int, float, float) override {}
	bool CurrentlyPlaying(const int channel) const override { return on[channel]; }
	float CurrentAmplitude() override { return 0.0f; }
	int Index() const override { return 1; }
	void Reset() override {}
};

// A player whose sound starts and stops are recorded as "play <shader> <channel>" and "stop <channel>".
class PdaPlayer : public kuPlayer {
public:
	std::vector<std::string> sounds;
	ChannelEmitter emitter;
	bool StartSoundShader(const kuSoundShader* shader, int channel, int, bool, int*) override {
		sounds.push_back(std::string("play ") + (shader != nullptr ? shader->GetName() : "none") + " " +
		                 std::to_string(channel));
		emitter.on[channel] = true;
		return true;
	}
	void StopSound(int channel, bool) override {
		sounds.push_back("stop " + std::to_string(channel));
		emitter.on[channel] = false;
	}
	std::vector<std::string> TakeSounds() {
		std::vector<std::string> out;
		out.swap(sounds);
		return out;
	}
};

class TestPda : public kuMenuHandler_PDA {
public:
	kuPlayer* local = nullptr;
	kuPlayer* LocalPlayer() const override { return local; }
};

// The game files of tools/make_pda_movie.py's fixtures: PDAs, weapons and the player, sounds, icons.
const char* const fixtureFiles[] = {
    "newpdas/pda_test.pda",       "def/pda_test.def",           "sound/pda_test.sndshd",
    "sound/pda/tone.wav",         "sound/pda/video_tone.wav",   "materials/pda_test.mtr",
    "textures/pda/fists.tga",     "textures/pda/fists_pda.tga", "textures/pda/pistol.tga",
    "textures/pda/shotgun.tga",   "textures/pda/preview_a.tga", "textures/pda/preview_b.tga",
    "textures/pda/preview_c.tga", "textures/pda/preview_d.tga", "textures/pda/preview_e.tga",
    "textures/pda/preview_f.tga", "textures/pda/preview_g.tga", "video/pda/vid_a.roq",
    "video/pda/vid_b.roq",        "video/pda/vid_c.roq",        "video/pda/vid_d.roq",
    "video/pda/vid_e.roq",        "video/pda/vid_f.roq",        "video/pda/vid_g.roq"};

// A session whose one local user has a name with a colour escape.
class NamedUser : public kuNet::LocalUser {
public:
	const char* GetGamerTag() const override { return "^1Marine"; }
};
class NamedSignIn : public kuSignInManagerBase {
public:
	NamedUser user;
	int GetNumLocalUsers() const override { return 1; }
	kuLocalUser* GetLocalUserByIndex(int index) override { return index == 0 ? &user : nullptr; }
	void RegisterLocalUser(int) override {}
};
class PdaSession : public kuNet::Session {
public:
	NamedSignIn named;
	kuSignInManagerBase& GetSignInManager() override { return named; }
};

const char* const menuSoundNames[] = {"gui/list_scroll",   "gui/btn_PDA_advance", "gui/btn_PDA_back",
                                      "gui/pda_next_tab",  "gui/pda_prev_tab",    "gui/btn_set_focus",
                                      "gui/btn_roll_over", "gui/btn_roll_out"};

class PdaTest : public DeclTest {
protected:
	void SetUp() override {
		DeclTest::SetUp();
		for (const char* name : fixtureFiles) {
			const bytes_t bytes = ReadHostFile(std::string("game/menus/tests/data/pda/") + name);
			ASSERT_FALSE(bytes.empty()) << name << " is written by tools/make_pda_movie.py";
			Put(name, std::string(bytes.begin(), bytes.end()));
		}
		oldPdaStrings = g_useOldPDAStrings.GetBool();
		g_useOldPDAStrings.SetBool(true);
		Start();
		globalImages->Init();
		Put("newfonts/Arial_Narrow/48.dat", FixedAdvanceFont());
		const bytes_t movie = ReadHostFile("base/swf/pda.swf");
		ASSERT_FALSE(movie.empty()) << "base/swf/pda.swf is made by the build";
		PutGameFile("swf/pda.swf", movie);

		// the movie's timeline runs on the wall clock: held still, it moves only where a test steps it
		timescale = swf_timescale.GetFloat();
		swf_timescale.SetFloat(0.0f);
		joystick = cvarSystem->GetCVarInteger("in_useJoystick");
		newFrame = gameLocal.newFrame;
		gameLocal.newFrame = true;
		player.entityNumber = 0;
		gameLocal.entities[0] = &player;
		gameLocal.spawnIds[0] = 1;
		player.name = "player1";
		player.refSound.referenceSound = &player.emitter;
		delete player.pdaMenu;
		player.pdaMenu = &pda;
		// the fixture player's slots; a slot is held when its definition is among its "weapon" list
		const kuDeclEntityDef* def = gameLocal.FindEntityDef("player_pdatest", false);
		ASSERT_NE(def, nullptr);
		player.spawnArgs = def->dict;
		const std::string held = std::string(",") + player.spawnArgs.GetString("weapon") + ",";
		for (int i = 0; i < kuInventory::MAX_WEAPONS; i++) {
			const std::string name = player.spawnArgs.GetString(va("def_weapon%d", i));
			if (!name.empty() && held.find("," + name + ",") != std::string::npos) {
				player.inventory.weaponMask |= 1 << i;
			}
		}
		for (const char* name : {"pda_own", "pda_one", "pda_many"}) {
			player.inventory.pdas.Append(Pda(name));
		}
		oldSession = session;
		session = &localSession;
		pda.local = &player;
		pda.Initialize("pda", &sounds);
	}
	void TearDown() override {
		player.pdaMenu = nullptr;
		player.refSound.referenceSound = nullptr;
		pda.Cleanup();
		session = oldSession;
		gameLocal.entities[0] = nullptr;
		gameLocal.spawnIds[0] = -1;
		gameLocal.newFrame = newFrame;
		cvarSystem->SetCVarInteger("in_useJoystick", joystick);
		swf_timescale.SetFloat(timescale);
		g_useOldPDAStrings.SetBool(oldPdaStrings);
		R_ResetFonts();
		globalImages->Shutdown();
		DeclTest::TearDown();
	}

	static const kuDeclPDA* Pda(const char* name) {
		return static_cast<const kuDeclPDA*>(declManager->FindType(DECL_PDA, name, false));
	}
	static const kuDeclAudio* Audio(const char* name) {
		return static_cast<const kuDeclAudio*>(declManager->FindType(DECL_AUDIO, name, false));
	}
	// The movie's own timeline, frames at a time.
	void Step(int frames) {
		kuSWFSpriteInstance* root = pda.GetGUI()->GetMainSpriteInstance();
		for (int i = 0; i < frames; i++) {
			root->Run();
			root->RunActions();
		}
	}
	// Steps until the movie has handed over to the menus; false when it never does.
	bool StepUntilTriggered() {
		for (int i = 0; i < 30; i++) {
			if (pda.NextScreen() != -1) {
				return true;
			}
			Step(1);
		}
		return pda.NextScreen() != -1;
	}
	// The player opens the PDA and the movie's opening plays; the first update shows the user-data screen.
	void Open() {
		player.TogglePDA();
		ASSERT_TRUE(player.objectiveSystemOpen);
		ASSERT_TRUE(StepUntilTriggered()) << "the movie never called activateMenus";
		pda.Update();
		ASSERT_EQ(pda.ActiveScreen(), 0);
	}
	// A widget action of the type with one parameter, as a widget raising it on an event would hand it up.
	bool Act(widgetAction_t type, int parm, kuMenuWidget* widget = nullptr, widgetEvent_t event = WIDGET_EVENT_PRESS,
	         int arg = 0) {
		kuWidgetAction action;
		action.Set(type, parm);
		return pda.HandleAction(action, kuWidgetEvent(event, arg, nullptr, kuSWFParmList()), widget);
	}
	void ShowScreen(int screen) {
		Act(WIDGET_ACTION_SELECT_TAB, screen);
		pda.Update();
		ASSERT_EQ(pda.ActiveScreen(), screen);
	}
	kuSWFSpriteInstance* Sprite(const char* a, const char* b = nullptr, const char* c = nullptr) {
		return pda.GetGUI()->GetRootObject().GetNestedSprite(a, b, c);
	}
	static bool Visible(const kuSWFSpriteInstance* s) { return s != nullptr && s->IsVisible(); }
	std::string Text(const char* a, const char* b, const char* c, const char* d, const char* e, const char* f) {
		kuSWFTextInstance* t = pda.GetGUI()->GetRootObject().GetNestedText(a, b, c, d, e, f);
		return t != nullptr ? t->GetText().c_str() : "<none>";
	}
	kuMenuWidget_NavBar* NavBar() {
		return dynamic_cast<kuMenuWidget_NavBar*>(pda.GetChildFromIndex(kuMenuHandler_PDA::PDA_CHILD_NAV_BAR));
	}
	kuMenuWidget_DynamicList* List() {
		return dynamic_cast<kuMenuWidget_DynamicList*>(pda.GetChildFromIndex(kuMenuHandler_PDA::PDA_CHILD_LIST));
	}
	kuMenuWidget_CommandBar* Bar() {
		return dynamic_cast<kuMenuWidget_CommandBar*>(pda.GetChildFromIndex(kuMenuHandler_PDA::PDA_CHILD_COMMAND_BAR));
	}
	kuMenuScreen_PDA_Inventory* Inventory() {
		return dynamic_cast<kuMenuScreen_PDA_Inventory*>(pda.GetMenuScreen(kuMenuHandler_PDA::PDA_AREA_INVENTORY));
	}
	std::vector<std::string> TakeMovieSounds() {
		std::vector<std::string> out;
		out.swap(sounds.played);
		return out;
	}

	float timescale = 1.0f;
	int joystick = 0;
	bool newFrame = false;
	bool oldPdaStrings = false;
	PdaSession localSession;
	kuSession* oldSession = nullptr;
	menutest::RecordingSoundWorld sounds;
	TestPda pda;
	PdaPlayer player;
};

using Strings = std::vector<std::string>;

}  // namespace pdatest

#endif
