/*
 * Runs the main menu and the pause menu, with inGame deciding which screens are built. Two pairs
 * of values drive it: Update first brings state in line with nextState, which may choose a new
 * nextScreen, and then swaps activeScreen for nextScreen and adjusts the frames and logo behind
 * it. HandleAction turns menu bar commands into console commands, session calls or a new screen.
 * HandleGuiEvent drops input while the menu is busy and, while a binding is awaited, takes the
 * next key for it. Closing the menu resets both pairs, so that the next opening starts afresh.
 */
#include "game/menus/MenuHandler_Shell.h"

#include <cstring>
#include <iterator>

#include "framework/Common.h"
#include "framework/CommonDialog.h"
#include "framework/console/CVarSystem.h"
#include "framework/console/CmdSystem.h"
#include "framework/console/KeyInput.h"
#include "framework/decls/DeclManager.h"
#include "game/Game.h"
#include "game/Game_local.h"
#include "game/menus/MenuScreens_Shell.h"
#include "game/menus/MenuWidget_CommandBar.h"
#include "game/menus/MenuWidget_DynamicList.h"
#include "game/menus/MenuWidget_Help.h"
#include "game/menus/MenuWidget_List.h"
#include "game/player/Player.h"
#include "kulib/BitMsg.h"
#include "kulib/Lib.h"
#include "renderer/RenderSystem.h"
#include "renderer/materials/Material.h"
#include "sound/SoundShader.h"
#include "swf/SWF.h"
#include "swf/SWFScriptObject.h"
#include "swf/SWFSpriteInstance.h"
#include "sys/Session.h"
#include "sys/Sys.h"

// The campaigns start on and end with the generated box map and its variants.
const shellCampaignMaps_t shellCampaignMaps[3] = {
    {"game/box", "game/box_final"},
    {"game/box_mord", "game/box_mord_final"},
    {"game/box_keld", "game/box_keld_final"},
};

namespace {

// The movie's "closeMenu": the pause menu's own close button.
class kuPauseGUIClose : public kuSWFScriptFunction_RefCounted {
public:
	// Closes through the game interface, so this object needs no pointer to the handler.
	kuSWFScriptVar Call(kuSWFScriptObject* thisObject, const kuSWFParmList& parms) override {
		if (game != nullptr) {
			game->Shell_Show(false);
		}
		return kuSWFScriptVar();
	}
};

// Removes the prefix once and only from the front, matching case: "game/box_final" without "game/"
// is "box_final". Text that does not start with the prefix comes back unchanged.
kuStr StripPrefix(const kuStr& text, const char* prefix) {
	const size_t length = strlen(prefix);
	return strncmp(text.c_str(), prefix, length) == 0 ? kuStr(text.c_str() + length) : text;
}

bool InSet(int n, const int* set, size_t count) {
	for (size_t i = 0; i < count; i++) {
		if (set[i] == n) {
			return true;
		}
	}
	return false;
}

// Going to one of these screens rolls the small frame on.
const int smallFrameOn[] = {SHELL_SCREEN_DEV,       SHELL_SCREEN_CAMPAIGN, SHELL_SCREEN_SETTINGS,
                            SHELL_SCREEN_CONTROLS,  SHELL_SCREEN_GAMEPAD,  SHELL_SCREEN_DIFFICULTY,
                            SHELL_SCREEN_RESOLUTION};
// These screens keep the frame if it is already up. The last four do not bring it up themselves:
// going from the settings to the system options keeps it, while going to the system options
// without it leaves it off. Each screen of smallFrameOn must be here too, or moving between two of
// them would roll the frame off.
const int smallFrameKeep[] = {
    SHELL_SCREEN_DEV,          SHELL_SCREEN_CAMPAIGN,       SHELL_SCREEN_SETTINGS,     SHELL_SCREEN_CONTROLS,
    SHELL_SCREEN_GAMEPAD,      SHELL_SCREEN_DIFFICULTY,     SHELL_SCREEN_RESOLUTION,   SHELL_SCREEN_NEW_GAME,
    SHELL_SCREEN_GAME_OPTIONS, SHELL_SCREEN_SYSTEM_OPTIONS, SHELL_SCREEN_STEREOSCOPICS};
// One set both raises and keeps the multiplayer frame. It shares no screen with the two sets
// above, so no screen asks for both frames.
const int mpFrame[] = {SHELL_SCREEN_LOAD,         SHELL_SCREEN_SAVE,           SHELL_SCREEN_GAME_LOBBY,
                       SHELL_SCREEN_PARTY_LOBBY,  SHELL_SCREEN_BINDINGS,       SHELL_SCREEN_CONTROLLER_LAYOUT,
                       SHELL_SCREEN_LEADERBOARDS, SHELL_SCREEN_MATCH_SETTINGS, SHELL_SCREEN_MODE_SELECT,
                       SHELL_SCREEN_GAME_BROWSER, SHELL_SCREEN_CREDITS};

// The quit dialog's answers: 1 quits, -1 goes back to the start screen, 0 cancels.
class kuSWFScriptFunction_QuitDialog : public kuSWFScriptFunction_RefCounted {
public:
	kuSWFScriptFunction_QuitDialog(gameDialogMessages_t msg, int accept) : msg(msg), accept(accept) {}
	kuSWFScriptVar Call(kuSWFScriptObject* thisObject, const kuSWFParmList& parms) override {
		kuCommonDialog* dialog = common != nullptr ? common->Dialog() : nullptr;
		if (dialog != nullptr) {
			// The dialog is cleared for each answer; for cancel that is all that happens.
			dialog->ClearDialog(msg);
		}
		if (accept == 1) {
			common->Quit();
		} else if (accept == -1 && session != nullptr) {
			session->MoveToPressStart();
		}
		return kuSWFScriptVar();
	}

private:
	gameDialogMessages_t msg;
	int accept;
};

// The answer to "that key already runs another command": accepting moves the key to the new command.
class kuSWFScriptFunction_RebindKey : public kuSWFScriptFunction_RefCounted {
public:
	kuSWFScriptFunction_RebindKey(kuMenuScreen_Shell_Bindings* menu, gameDialogMessages_t msg, bool accept,
	                              kuMenuHandler_Shell* menuHandler, int key, const char* bind)
	    : menu(menu), msg(msg), accept(accept), menuHandler(menuHandler), key(key), bind(bind != nullptr ? bind : "") {}
	kuSWFScriptVar Call(kuSWFScriptObject* thisObject, const kuSWFParmList& parms) override {
		kuCommonDialog* dialog = common != nullptr ? common->Dialog() : nullptr;
		if (dialog != nullptr) {
			dialog->ClearDialog(msg);
		}
		// the handler and its screen may be gone by the time the dialog answers
		if (menuHandler == nullptr || menuHandler->GetMenuScreen(SHELL_SCREEN_BINDINGS) != menu || menu == nullptr) {
			return kuSWFScriptVar();
		}
		// Both answers end the wait for a key; only accepting writes the binding and marks the
		// bindings as changed.
		menuHandler->ClearWaitForBinding();
		menu->ToggleWait(false);
		if (accept) {
			kuKeyInput::SetBinding(key, bind.c_str());
			menu->SetBindingChanged(true);
			menu->UpdateBindingDisplay();
			menu->Update();
		}
		return kuSWFScriptVar();
	}

private:
	// Not owned; compared with the handler's current bindings screen before it is used.
	kuMenuScreen_Shell_Bindings* menu;
	gameDialogMessages_t msg;
	bool accept;
	kuMenuHandler_Shell* menuHandler;
	int key;
	kuStr bind;  // a copy: the screen's command text may change while the dialog is up
};

// The code is what HandleAction switches on, the label becomes a heading of the bar, and the
// description goes to the button.
struct barEntry_t {
	int code;
	const char* label;
	const char* description;
};

// Each code equals its own index, because SetupPCOptions looks entries up by code. An entry added
// or moved has to keep that.
const barEntry_t barEntries[] = {
    {0, "START DEMO", "Launch the demo"},
    {1, "START PRESS DEMO", "Launch the press Demo"},
    {2, "DEV", "View a list of maps available for play"},
    {3, "#str_swf_campaign", "#str_swf_campaign_desc"},
    {4, "#str_swf_multiplayer", "#str_02215"},
    {5, "#str_swf_settings", "#str_02206"},
    {6, "#str_swf_credits", "#str_02219"},
    {7, "#str_swf_quit", "#str_01976"},
};

}  // namespace

// The demo maps of the menu bar: generated like the campaigns' maps.
const char* const shellDemoMap = "game/box_demo";
const char* const shellPressDemoMap = "game/box_keld_demo";

kuMenuHandler_Shell::kuMenuHandler_Shell() {}

kuMenuHandler_Shell::~kuMenuHandler_Shell() {
	// The handler owns the intro movie and deletes it here and in Cleanup; the pointer is nulled
	// each time so that it is not deleted twice.
	delete introGui;
	introGui = nullptr;
	navOptions.Clear();
	// the base handler's own cleanup runs in its destructor
	kuMenuHandler::Cleanup();
	// Both widgets were handed over with AddChild, so the pointers are dropped here and nothing is
	// deleted through them.
	menuBar = nullptr;
	pacifier = nullptr;
}

// The slot is filled before the screen initializes, so the handler already holds the screen while
// it builds.
void kuMenuHandler_Shell::CreateScreen(int slot, kuMenuScreen* screen) {
	SetMenuScreen(slot, screen);
	screen->Initialize(this);
}

// A null name is allowed and gives the slot an empty sound; InGameMusic relies on that for maps
// without music.
void kuMenuHandler_Shell::ResolveSound(menuSounds_t slot, const char* name) {
	const kuSoundShader* shader = name != nullptr ? declManager->FindSound(name) : nullptr;
	SetSound(slot, shader != nullptr ? shader->GetName() : "");
}

// Music is named only for a campaign's final map. "maps/game/box_final.map" loses its extension,
// then "maps/", then "game/", and "box_final" matches the first campaign; "maps/game/box.map" ends
// as "box" and gives null. "maps/" has to go first, since "game/" is only stripped from the front.
const char* kuMenuHandler_Shell::InGameMusic(const char* mapFileName) {
	kuStr map = mapFileName != nullptr ? mapFileName : "";
	map.StripFileExtension();
	map = StripPrefix(map, "maps/");
	map = StripPrefix(map, "game/");
	for (const shellCampaignMaps_t& campaign : shellCampaignMaps) {
		if (map.Icmp(StripPrefix(campaign.finalMap, "game/").c_str()) == 0) {
			return "abyss_music_credits";
		}
	}
	return nullptr;
}

void kuMenuHandler_Shell::Initialize(const char* swfFile, kuSoundWorld* soundWorld) {
	kuMenuHandler::Initialize(swfFile, soundWorld);
	menuBar = nullptr;
	pacifier = nullptr;
	for (int i = 0; i < SHELL_NUM_AREAS; i++) {
		SetMenuScreen(i, nullptr);
	}

	// read once now so that their compiled caches are there when an intro plays
	for (const char* intro : {"vorkIntro", "mordIntro", "keldIntro"}) {
		FreeGUI(MakeGUI(intro, nullptr));
	}

	// The root slot holds the pause screen in a game and the root screen otherwise, so code that
	// asks for kuMenuScreen_Shell_Root must cope with getting none. Slots not filled in the chosen
	// branch stay null from the loop above.
	if (inGame) {
		CreateScreen(SHELL_SCREEN_ROOT, new kuMenuScreen_Shell_Pause);
		CreateScreen(SHELL_SCREEN_SETTINGS, new kuMenuScreen_Shell_Settings);
		CreateScreen(SHELL_SCREEN_LOAD, new kuMenuScreen_Shell_Load);
		CreateScreen(SHELL_SCREEN_SYSTEM_OPTIONS, new kuMenuScreen_Shell_SystemOptions);
		CreateScreen(SHELL_SCREEN_GAME_OPTIONS, new kuMenuScreen_Shell_GameOptions);
		CreateScreen(SHELL_SCREEN_SAVE, new kuMenuScreen_Shell_Save);
		CreateScreen(SHELL_SCREEN_STEREOSCOPICS, new kuMenuScreen_Shell_Stereoscopics);
		CreateScreen(SHELL_SCREEN_CONTROLS, new kuMenuScreen_Shell_Controls);
		CreateScreen(SHELL_SCREEN_BINDINGS, new kuMenuScreen_Shell_Bindings);
		CreateScreen(SHELL_SCREEN_RESOLUTION, new kuMenuScreen_Shell_Resolution);
		CreateScreen(SHELL_SCREEN_CONTROLLER_LAYOUT, new kuMenuScreen_Shell_ControllerLayout);
		CreateScreen(SHELL_SCREEN_GAMEPAD, new kuMenuScreen_Shell_Gamepad);
		CreateScreen(SHELL_SCREEN_CREDITS, new kuMenuScreen_Shell_Credits);
	} else {
		CreateScreen(SHELL_SCREEN_START, new kuMenuScreen_Shell_PressStart);
		CreateScreen(SHELL_SCREEN_ROOT, new kuMenuScreen_Shell_Root);
		CreateScreen(SHELL_SCREEN_CAMPAIGN, new kuMenuScreen_Shell_Singleplayer);
		CreateScreen(SHELL_SCREEN_SETTINGS, new kuMenuScreen_Shell_Settings);
		CreateScreen(SHELL_SCREEN_LOAD, new kuMenuScreen_Shell_Load);
		CreateScreen(SHELL_SCREEN_NEW_GAME, new kuMenuScreen_Shell_NewGame);
		CreateScreen(SHELL_SCREEN_SYSTEM_OPTIONS, new kuMenuScreen_Shell_SystemOptions);
		CreateScreen(SHELL_SCREEN_GAME_OPTIONS, new kuMenuScreen_Shell_GameOptions);
		CreateScreen(SHELL_SCREEN_PARTY_LOBBY, new kuMenuScreen_Shell_PartyLobby);
		CreateScreen(SHELL_SCREEN_GAME_LOBBY, new kuMenuScreen_Shell_GameLobby);
		CreateScreen(SHELL_SCREEN_STEREOSCOPICS, new kuMenuScreen_Shell_Stereoscopics);
		CreateScreen(SHELL_SCREEN_DIFFICULTY, new kuMenuScreen_Shell_Difficulty);
		CreateScreen(SHELL_SCREEN_CONTROLS, new kuMenuScreen_Shell_Controls);
		CreateScreen(SHELL_SCREEN_BINDINGS, new kuMenuScreen_Shell_Bindings);
		CreateScreen(SHELL_SCREEN_RESOLUTION, new kuMenuScreen_Shell_Resolution);
		CreateScreen(SHELL_SCREEN_CONTROLLER_LAYOUT, new kuMenuScreen_Shell_ControllerLayout);
		CreateScreen(SHELL_SCREEN_DEV, new kuMenuScreen_Shell_Dev);
		CreateScreen(SHELL_SCREEN_LEADERBOARDS, new kuMenuScreen_Shell_Leaderboards);
		CreateScreen(SHELL_SCREEN_GAMEPAD, new kuMenuScreen_Shell_Gamepad);
		CreateScreen(SHELL_SCREEN_MATCH_SETTINGS, new kuMenuScreen_Shell_MatchSettings);
		CreateScreen(SHELL_SCREEN_MODE_SELECT, new kuMenuScreen_Shell_ModeSelect);
		CreateScreen(SHELL_SCREEN_GAME_BROWSER, new kuMenuScreen_Shell_GameBrowser);
		CreateScreen(SHELL_SCREEN_CREDITS, new kuMenuScreen_Shell_Credits);

		// Looked up for the main menu only; ActivateMenu tests the planet's material for null
		// before using it.
		introLoopMaterial = declManager->FindMaterial("gui/intro/introloop");
		colonyflybyMaterial = declManager->FindMaterial("gui/intro/colonyflyby");
		typeSound = declManager->FindSound("gui/teletype/print_text");
		declManager->FindSound("gui/vorkintro");
		planetspinMaterial = declManager->FindMaterial("gui/shell/planet_spin");
	}

	// Has to follow the screens, because the bar's buttons register the root screen's help widget
	// as their observer.
	CreateFrameWidgets();

	// In a game the music slot stays empty unless the map is a campaign's last one.
	ResolveSound(MENU_SOUND_MUSIC, inGame ? InGameMusic(CurrentMapFileName()) : "gui/menu_music");
	ResolveSound(MENU_SOUND_SCROLL, "gui/list_scroll");
	ResolveSound(MENU_SOUND_ADVANCE, "gui/btn_PDA_advance");
	ResolveSound(MENU_SOUND_BACK, "gui/btn_PDA_back");
	ResolveSound(MENU_SOUND_SCREEN_FORWARD, "gui/menu_build_on");
	ResolveSound(MENU_SOUND_SCREEN_BACK, "gui/pda_next_tab");
	ResolveSound(MENU_SOUND_FOCUS, "gui/btn_set_focus");
	ResolveSound(MENU_SOUND_ROLL_OVER, "gui/btn_roll_over");
	ResolveSound(MENU_SOUND_ROLL_OUT, "gui/btn_roll_out");

	if (gui != nullptr) {
		gui->GetGlobal()->Set("closeMenu", new kuPauseGUIClose);
	}
}

void kuMenuHandler_Shell::CreateFrameWidgets() {
	menuBar = new kuMenuWidget_MenuBar;
	menuBar->SetSpritePath("pcBar");
	menuBar->Initialize(this);
	menuBar->SetNumVisibleOptions(6);
	menuBar->SetAllowWrapping(true);
	menuBar->SetButtonSpacing(45.0f);
	kuMenuScreen_Shell_Root* root = ScreenAs<kuMenuScreen_Shell_Root>(SHELL_SCREEN_ROOT);
	// Six buttons match the longest list in SetupPCOptions. A seventh entry would get a heading
	// there but no button to carry its action.
	while (menuBar->NumChildren() < 6) {
		kuMenuWidget_MenuButton* button = new kuMenuWidget_MenuButton;
		button->Initialize(this);
		if (root != nullptr && root->GetHelpWidget() != nullptr) {
			button->RegisterEventObserver(root->GetHelpWidget());
		}
		menuBar->AddChild(button);
	}
	AddChild(menuBar);

	kuMenuWidget_CommandBar* bar = new kuMenuWidget_CommandBar;
	bar->SetAlignment(0);
	bar->SetSpritePath("prompts");
	bar->Initialize(this);
	cmdBar = bar;
	AddChild(bar);

	// More than decoration: while this widget's sprite is visible, Update stops repeated actions
	// and HandleGuiEvent swallows the input.
	pacifier = new kuMenuWidget;
	pacifier->SetSpritePath("pacifier");
	AddChild(pacifier);
}

// The frame widgets' pointers are nulled after the base cleanup, so that the null tests throughout
// this handler see them as gone.
void kuMenuHandler_Shell::Cleanup() {
	kuMenuHandler::Cleanup();
	menuBar = nullptr;
	pacifier = nullptr;
	cmdBar = nullptr;
	delete introGui;
	introGui = nullptr;
}

// Indices outside the table give null, which lets Update ask for the active screen without
// checking first whether there is one.
kuMenuScreen* kuMenuHandler_Shell::GetMenuScreen(int index) {
	if (index < 0 || index >= SHELL_NUM_AREAS) {
		return nullptr;
	}
	return menuScreens[index];
}

int kuMenuHandler_Shell::SystemMilliseconds() const {
	return Sys_Milliseconds();
}

bool kuMenuHandler_Shell::DialogActive() const {
	kuCommonDialog* dialog = common != nullptr ? common->Dialog() : nullptr;
	return dialog != nullptr && dialog->IsDialogActive();
}

void kuMenuHandler_Shell::Update() {
	if (gui == nullptr || !gui->IsActive()) {
		return;
	}

	// A held button must not go on repeating its action behind the busy sign or a dialog.
	if (actionRepeater.isActive &&
	    ((pacifier != nullptr && pacifier->GetSprite() != nullptr && pacifier->GetSprite()->IsVisible()) ||
	     DialogActive())) {
		ClearWidgetActionRepeater();
	}

	// A case takes the new state over by setting state. One that does not is entered again on the
	// next frame, because the two values still differ.
	if (nextState != state) {
		// A change of state ends a running intro; its sound is stopped before the menu music
		// starts, so the two do not overlap.
		if (introGui != nullptr && introGui->IsActive()) {
			gui->StopSound(0);
			introPlaying = false;
			introGui->Activate(false);
			PlaySoundA(MENU_SOUND_MUSIC);
		}
		switch (nextState) {
			case SHELL_STATE_PRESS_START:
				HidePacifier();
				nextScreen = SHELL_SCREEN_START;
				transition = MENU_TRANSITION_SIMPLE;
				state = nextState;
				if (menuBar != nullptr && gui != nullptr) {
					// The bar gives up its sprite on the start screen; the idle state binds it
					// again and refills it.
					menuBar->ClearSprite();
				}
				break;
			case SHELL_STATE_IDLE:
				HidePacifier();
				// Only these four give way to the root screen. Any other one stays, so a search
				// that ends while the game browser is open returns to the browser.
				if (nextScreen == SHELL_SCREEN_INVALID || nextScreen == SHELL_SCREEN_START ||
				    nextScreen == SHELL_SCREEN_GAME_LOBBY || nextScreen == SHELL_SCREEN_PARTY_LOBBY) {
					nextScreen = SHELL_SCREEN_ROOT;
				}
				if (menuBar != nullptr && gui != nullptr) {
					menuBar->BindSprite(gui->GetRootObject());
					SetupPCOptions();
				}
				transition = MENU_TRANSITION_SIMPLE;
				state = nextState;
				break;
			case SHELL_STATE_PARTY_LOBBY:
				HidePacifier();
				state = nextState;
				nextScreen = SHELL_SCREEN_PARTY_LOBBY;
				transition = MENU_TRANSITION_SIMPLE;
				break;
			case SHELL_STATE_GAME_LOBBY:
				HidePacifier();
				// Once PumpGameLobby has started the match, state stays at
				// SHELL_STATE_MATCH_STARTED although nextState still asks for the lobby. Without
				// this test the countdown would go back to 30000 and the match could be started a
				// second time.
				if (state != SHELL_STATE_MATCH_STARTED) {
					gameLobbyTimeLeft = 30000;
					nextScreen = SHELL_SCREEN_GAME_LOBBY;
					transition = MENU_TRANSITION_SIMPLE;
					state = nextState;
				}
				break;
			case SHELL_STATE_IN_GAME:
				HidePacifier();
				transition = MENU_TRANSITION_SIMPLE;
				state = nextState;
				// After a finished game the menu opens on the credits instead of the pause screen.
				nextScreen = gameComplete ? SHELL_SCREEN_CREDITS : SHELL_SCREEN_ROOT;
				break;
			case SHELL_STATE_CONNECTING:
				// Connecting and searching leave nextScreen alone, so the current screen stays up
				// under the sign until another state hides it.
				ShowPacifier("#str_dlg_connecting");
				state = nextState;
				break;
			case SHELL_STATE_SEARCHING:
				ShowPacifier("#str_online_mpstatus_searching");
				state = nextState;
				break;
			default:
				// loading and busy are looked at again every frame
				break;
		}
	}

	if (activeScreen != nextScreen) {
		// The repeating action belongs to the screen being left and must not carry on in the new
		// one.
		ClearWidgetActionRepeater();
		UpdateBGState();
		kuMenuScreen* active = GetMenuScreen(activeScreen);
		if (active != nullptr) {
			active->HideScreen(static_cast<mainMenuTransition_t>(transition));
		}
		if (nextScreen == SHELL_SCREEN_INVALID) {
			if (cmdBar != nullptr) {
				cmdBar->ClearAllButtons();
				cmdBar->Update();
			}
			// Either sprite may be missing from the movie, so each is tested by itself.
			for (const char* name : {"pause_bg", "_fullscreen"}) {
				kuSWFSpriteInstance* sprite = gui->GetRootObject().GetNestedSprite(name);
				if (sprite != nullptr) {
					sprite->PlayFrame("rollOff");
				}
			}
		} else {
			kuMenuScreen* next = GetMenuScreen(nextScreen);
			if (next != nullptr) {
				next->UpdateCmds();
				next->ShowScreen(static_cast<mainMenuTransition_t>(transition));
			}
		}
		transition = MENU_TRANSITION_INVALID;
		activeScreen = nextScreen;
	}

	if (cmdBar != nullptr && cmdBar->GetSprite() != nullptr) {
		// Set on each frame, so the prompts vanish under a dialog and return without any call from
		// the code that closes it.
		cmdBar->GetSprite()->SetVisible(!DialogActive());
	}

	kuMenuHandler::Update();

	// If the base update has asked for another screen, the one about to go is not refreshed any
	// more.
	if (activeScreen == nextScreen) {
		if (activeScreen == SHELL_SCREEN_LEADERBOARDS) {
			kuMenuScreen_Shell_Leaderboards* screen = ScreenAs<kuMenuScreen_Shell_Leaderboards>(activeScreen);
			if (screen != nullptr) {
				screen->PumpLBCache();
				screen->RefreshLeaderboard();
			}
		} else if (activeScreen == SHELL_SCREEN_PARTY_LOBBY) {
			kuMenuScreen_Shell_PartyLobby* screen = ScreenAs<kuMenuScreen_Shell_PartyLobby>(activeScreen);
			if (screen != nullptr) {
				screen->UpdateLobby();
			}
		} else if (activeScreen == SHELL_SCREEN_GAME_LOBBY) {
			PumpGameLobby();
		}
	}

	if (introGui != nullptr && introGui->IsActive()) {
		introGui->Render(renderSystem, SystemMilliseconds(), false);
	}
}

// Called while the game lobby is the active screen. The host alone starts the match and sends the
// countdown; everyone refreshes the list of players.
void kuMenuHandler_Shell::PumpGameLobby() {
	kuLobbyBase* acting = session != nullptr ? session->GetActingGameStateLobbyBase() : nullptr;
	if (acting != nullptr && acting->IsHost()) {
		// Setting the state along with StartMatch makes this happen once, although the time left
		// stays at or below zero on later frames.
		if (gameLobbyTimeLeft <= 0 && state != SHELL_STATE_MATCH_STARTED) {
			session->StartMatch();
			state = SHELL_STATE_MATCH_STARTED;
		}
		kuLobbyBase* platform = session->GetActivePlatformLobbyBase();
		// Bit 8 of the match flags stops the sending only, not the start above. Flags of 0x82 do
		// not have it (0x82 & 8 is 0), so with them the countdown is sent.
		const bool noCountdown = platform != nullptr && (platform->GetMatchParms().matchFlags & 8) != 0;
		const int now = SystemMilliseconds();
		if (!noCountdown && now >= nextCountdownSendTime) {
			// Limits the messages to about two a second: after one at 10000 the next goes out at
			// 10500 at the earliest.
			nextCountdownSendTime = now + 500;
			byte buffer[128];
			kuBitMsg msg;
			msg.InitWrite(buffer, sizeof(buffer));
			msg.WriteLong(gameLobbyTimeLeft);
			acting->SendReliable(GAME_RELIABLE_MESSAGE_LOBBY_COUNTDOWN, msg, false, 255);
		}
	}
	kuMenuScreen_Shell_GameLobby* screen = ScreenAs<kuMenuScreen_Shell_GameLobby>(SHELL_SCREEN_GAME_LOBBY);
	if (screen != nullptr) {
		screen->UpdateLobby();
	}
}

// Works from nextScreen, the screen about to come up. Each frame is touched only when its flag has
// to change, so moving between two screens of the same set plays no animation.
void kuMenuHandler_Shell::UpdateBGState() {
	const int n = nextScreen;
	if (smallFrameShowing && !InSet(n, smallFrameKeep, std::size(smallFrameKeep))) {
		ShowSmallFrame(false);
	} else if (!smallFrameShowing && InSet(n, smallFrameOn, std::size(smallFrameOn))) {
		ShowSmallFrame(true);
	}
	const bool mp = InSet(n, mpFrame, std::size(mpFrame));
	if (mpFrameShowing && !mp) {
		ShowMPFrame(false);
	} else if (!mpFrameShowing && mp) {
		ShowMPFrame(true);
	}
	// Evaluated after the calls above, since they may just have changed both flags. The logo shows
	// when neither frame is up and the start screen is not next.
	ShowLogo(!(smallFrameShowing || mpFrameShowing || n == SHELL_SCREEN_START));
}

void kuMenuHandler_Shell::ShowSmallFrame(bool show) {
	kuSWFSpriteInstance* frame = gui != nullptr ? gui->GetRootObject().GetNestedSprite("smallFrame") : nullptr;
	// Without the sprite the flag keeps its old value, so the next screen change tries again.
	if (frame == nullptr) {
		return;
	}
	frame->stereoDepth = 2;
	if (show && !smallFrameShowing) {
		frame->PlayFrame("rollOn");
	} else if (!show && smallFrameShowing) {
		frame->PlayFrame("rollOff");
	}
	// Changed last, because the tests above compare the request with the old value.
	smallFrameShowing = show;
}

// Follows the same rules as ShowSmallFrame, with its own sprite and flag.
void kuMenuHandler_Shell::ShowMPFrame(bool show) {
	kuSWFSpriteInstance* frame = gui != nullptr ? gui->GetRootObject().GetNestedSprite("smallFrameMP") : nullptr;
	if (frame == nullptr) {
		return;
	}
	frame->stereoDepth = 2;
	if (show && !mpFrameShowing) {
		frame->PlayFrame("rollOn");
	} else if (!show && mpFrameShowing) {
		frame->PlayFrame("rollOff");
	}
	mpFrameShowing = show;
}

// The logo and the background move in opposite directions: one rolls on while the other rolls off.
// Unlike the frames, the flag changes even when a sprite is missing.
void kuMenuHandler_Shell::ShowLogo(bool show) {
	if (gui == nullptr || show == logoShowing) {
		return;
	}
	kuSWFSpriteInstance* logo = gui->GetRootObject().GetNestedSprite("logoInfo");
	kuSWFSpriteInstance* background = gui->GetRootObject().GetNestedSprite("background");
	if (logo != nullptr && background != nullptr) {
		background->stereoDepth = 2;
		logo->PlayFrame(show ? "rollOn" : "rollOff");
		background->PlayFrame(show ? "rollOff" : "rollOn");
	}
	logoShowing = show;
}

void kuMenuHandler_Shell::ShowPacifier(const kuStr& message) {
	if (pacifier == nullptr || gui == nullptr) {
		return;
	}
	// The text goes into the movie's globals before the sign is shown, so that it is there when
	// the sign comes up.
	gui->GetGlobal()->Set("paciferMessage", kuSWFScriptVar(message.c_str()));
	pacifier->Show();
}

void kuMenuHandler_Shell::HidePacifier() {
	if (pacifier != nullptr) {
		pacifier->Hide();
	}
}

void kuMenuHandler_Shell::ActivateMenu(bool show) {
	if (show) {
		// A second request to open does nothing; otherwise the music and the planet would start
		// over.
		if (gui != nullptr && gui->IsActive()) {
			return;
		}
		kuMenuHandler::ActivateMenu(true);
		if (!inGame && gui != nullptr) {
			PlaySoundA(MENU_SOUND_MUSIC);
			kuSWFSpriteInstance* colony = gui->GetRootObject().GetNestedSprite("colony");
			if (colony != nullptr) {
				colony->stereoDepth = 3;
				kuSWFSpriteInstance* planet = gui->GetRootObject().GetNestedSprite("colony", "planet");
				if (planet != nullptr && planetspinMaterial != nullptr) {
					// Restarts the planet's cinematic at the current time, so each opening of the
					// main menu shows it from the beginning.
					planetspinMaterial->ResetCinematicTime(Sys_Milliseconds());
					planet->SetMaterial(planetspinMaterial, -1, -1);
				}
			}
		}
		SetupPCOptions();
		if (cmdBar != nullptr) {
			cmdBar->ClearAllButtons();
			cmdBar->Update();
		}
		return;
	}
	// Closing a menu that is not open does nothing. With no gui at all the reset below still runs.
	if (gui != nullptr && !gui->IsActive()) {
		return;
	}
	// When closing is refused, the pause menu stays exactly as it is, its state included.
	if (inGame && !MayClosePause()) {
		return;
	}
	kuMenuHandler::ActivateMenu(false);
	ClearWidgetActionRepeater();
	// A fresh movie counts as showing its logo: opening on the root screen then plays nothing, and
	// opening on the start screen rolls the logo off.
	logoShowing = true;
	activeScreen = SHELL_SCREEN_INVALID;
	nextScreen = SHELL_SCREEN_INVALID;
	// With state and nextState equal, Update makes no state change until a new state is asked for.
	state = SHELL_STATE_NONE;
	nextState = SHELL_STATE_NONE;
	smallFrameShowing = false;
	mpFrameShowing = false;
	kuCommonDialog* dialog = common != nullptr ? common->Dialog() : nullptr;
	if (dialog != nullptr) {
		dialog->ClearDialog(GDM_LEAVE_LOBBY_RET_NEW_PARTY);
	}
}

// Gathers the users first and writes the rows afterwards, so that skipped users leave no gap. With
// a valid, an invalid and a valid user and four rows, rows 0 and 1 get names, 2 and 3 are blanked,
// and the list is told it has two entries.
void kuMenuHandler_Shell::UpdateLobby(kuMenuWidget_LobbyList* lobbyList) {
	if (lobbyList == nullptr || session == nullptr) {
		return;
	}
	kuLobbyBase* lobby = session->GetActivePlatformLobbyBase();
	const int numUsers = lobby != nullptr ? lobby->GetNumLobbyUsers() : 0;
	const int rows = session->GetTitleStorageInt("MAX_PLAYERS_ALLOWED", 4);
	static constexpr int MAX_ROWS = 8;
	kuStr names[MAX_ROWS];
	voiceStateDisplay_t voice[MAX_ROWS] = {};
	int gathered = 0;
	// Stops at eight users, the size of the arrays. The loop over the rows reads them only below
	// gathered, so a larger row count from title storage cannot run past their end.
	for (int i = 0; i < numUsers && gathered < MAX_ROWS; i++) {
		const lobbyUserID_t id = lobby->GetLobbyUserIdByOrdinal(i);
		// a user without an identity takes no row
		if (!id.IsValid()) {
			continue;
		}
		names[gathered] = lobby->GetLobbyUserName(id);
		voice[gathered] = session->GetDisplayStateFromVoiceState(session->GetLobbyUserVoiceState(id));
		gathered++;
	}
	for (int i = 0; i < rows; i++) {
		if (i < gathered) {
			lobbyList->SetEntryData(i, names[i], voice[i]);
		} else {
			// Rows past the last user are written too, or the name of someone who left would stay.
			lobbyList->SetEntryData(i, "", 0);
		}
	}
	lobbyList->SetNumEntries(gathered);
}

// Only the load or save screen that is open is refreshed; with any other screen up the call does
// nothing.
void kuMenuHandler_Shell::UpdateSavedGames() {
	if (activeScreen == SHELL_SCREEN_LOAD) {
		kuMenuScreen_Shell_Load* screen = ScreenAs<kuMenuScreen_Shell_Load>(SHELL_SCREEN_LOAD);
		if (screen != nullptr) {
			screen->UpdateSaveEnumerations();
		}
	} else if (activeScreen == SHELL_SCREEN_SAVE) {
		kuMenuScreen_Shell_Save* screen = ScreenAs<kuMenuScreen_Shell_Save>(SHELL_SCREEN_SAVE);
		if (screen != nullptr) {
			screen->UpdateSaveEnumerations();
		}
	}
}

// Has no effect in the pause menu, where the leaderboards slot is empty. The same goes for
// SetCanContinue and the campaign slot.
void kuMenuHandler_Shell::UpdateLeaderboard(const kuLeaderboardCallback* callback) {
	kuMenuScreen_Shell_Leaderboards* screen = ScreenAs<kuMenuScreen_Shell_Leaderboards>(SHELL_SCREEN_LEADERBOARDS);
	if (screen != nullptr) {
		screen->UpdateLeaderboard(callback);
	}
}

void kuMenuHandler_Shell::SetCanContinue(bool valid) {
	kuMenuScreen_Shell_Singleplayer* screen = ScreenAs<kuMenuScreen_Shell_Singleplayer>(SHELL_SCREEN_CAMPAIGN);
	if (screen != nullptr) {
		screen->SetCanContinue(valid);
	}
}

void kuMenuHandler_Shell::StartGame(int type) {
	// The type indexes the campaign table, so anything outside 0 to 2 is ignored. Type 1 gives the
	// command "map game/box_mord 1".
	if (type < 0 || type > 2) {
		return;
	}
	cmdSystem->AppendCommandText(va("map %s %d\n", shellCampaignMaps[type].firstMap, type));
}

// Rebuilds the bar whenever the main menu opens or turns idle, so it must give the same result
// when run repeatedly. On another platform value the list stays empty and the bar gets no
// headings.
void kuMenuHandler_Shell::SetupPCOptions() {
	if (inGame) {
		return;
	}
	navOptions.Clear();
	if (GetPlatform(false) == 2 && menuBar != nullptr) {
		const int demoMode = cvarSystem->GetCVarInteger("g_demoMode");
		static const int full[] = {2, 3, 4, 5, 6, 7};
		static const int pressDemo[] = {0, 1, 5, 7};
		static const int demo[] = {0, 5, 7};
		const int* codes = demoMode == 0 ? full : demoMode == 2 ? pressDemo : demo;
		// Each count must match the length of the array chosen above it. Demo mode 0 gives six
		// entries, 2 gives four and any other value gives three.
		const int count = demoMode == 0 ? 6 : demoMode == 2 ? 4 : 3;
		for (int index = 0; index < count; index++) {
			const barEntry_t& entry = barEntries[codes[index]];
			navOptions.Append(entry.label);
			// The heading is already in the list at this point; only the button's action and
			// description are skipped.
			if (index >= menuBar->NumChildren()) {
				continue;
			}
			kuMenuWidget_MenuButton* button = dynamic_cast<kuMenuWidget_MenuButton*>(&menuBar->GetChildByIndex(index));
			if (button == nullptr) {
				continue;
			}
			// Actions from an earlier run are removed first, or one press would carry several
			// commands.
			button->ClearEventActions();
			// HandleAction reads these two values back in this order. In the three-entry list the
			// second button carries code 5 and index 1: the code says what to do, the index which
			// entry to focus.
			button->AddEventAction(WIDGET_EVENT_PRESS).Set(WIDGET_ACTION_COMMAND, entry.code, index);
			button->SetDescription(entry.description);
		}
	}
	if (menuBar != nullptr && gui != nullptr && menuBar->BindSprite(gui->GetRootObject())) {
		menuBar->GetSprite()->SetVisible(true);
		kuList<kuStr> headings;
		for (int i = 0; i < navOptions.Num(); i++) {
			headings.Append(navOptions[i]);
		}
		menuBar->SetListHeadings(headings);
		menuBar->Update();
		kuMenuScreen_Shell_Root* root = ScreenAs<kuMenuScreen_Shell_Root>(SHELL_SCREEN_ROOT);
		if (root != nullptr) {
			// Puts the bar back on the entry that FocusBarEntry last stored in the root screen.
			menuBar->SetViewIndex(root->GetRootIndex());
			menuBar->SetFocusIndex(root->GetRootIndex());
		}
	}
}

// Keeps the bar and the root screen on the same index; the root's copy is what survives a rebuild
// of the bar.
void kuMenuHandler_Shell::FocusBarEntry(int index) {
	if (menuBar != nullptr) {
		menuBar->SetFocusIndex(index);
		menuBar->SetViewIndex(index);
	}
	kuMenuScreen_Shell_Root* root = ScreenAs<kuMenuScreen_Shell_Root>(SHELL_SCREEN_ROOT);
	if (root != nullptr) {
		root->SetRootIndex(index);
	}
}

bool kuMenuHandler_Shell::HandleAction(kuWidgetAction& action, const kuWidgetEvent& event, kuMenuWidget* widget,
                                       bool forceHandled) {
	if (activeScreen == SHELL_SCREEN_INVALID) {
		return true;
	}
	// Read before the screen gets the action by reference, so the choice of sound rests on the
	// type that came in.
	const widgetAction_t actionType = action.GetType();
	kuMenuScreen* screen = GetMenuScreen(activeScreen);
	if (event.type == WIDGET_EVENT_COMMAND && screen != nullptr && !forceHandled) {
		if (screen->HandleAction(action, event, widget, true)) {
			PlaySoundA(actionType == WIDGET_ACTION_GO_BACK ? MENU_SOUND_BACK : MENU_SOUND_ADVANCE);
			return true;
		}
	}
	if (actionType != WIDGET_ACTION_COMMAND) {
		return kuMenuHandler::HandleAction(action, event, widget, forceHandled);
	}
	const kuSWFParmList& parms = action.GetParms();
	// A bar command needs both its code and its index; one with fewer values is swallowed without
	// effect.
	if (parms.Num() < 2) {
		return true;
	}
	const int code = parms[0].ToInteger();
	const int index = parms[1].ToInteger();
	// Quitting comes before the session is cancelled below, so a player who then cancels the
	// dialog is still in the lobby.
	if (code == 7) {
		FocusBarEntry(index);
		HandleExitGameBtn();
		return true;
	}
	// Leaving an online screen through the bar backs out of the session first: two Cancel calls
	// from the game lobby or match settings, one from the other four. Code 4 is left out because
	// it goes on to ask the session for a party lobby.
	if (code != 4 && session != nullptr) {
		if (activeScreen == SHELL_SCREEN_GAME_LOBBY || activeScreen == SHELL_SCREEN_MATCH_SETTINGS) {
			session->Cancel();
			session->Cancel();
		} else if (activeScreen == SHELL_SCREEN_PARTY_LOBBY || activeScreen == SHELL_SCREEN_LEADERBOARDS ||
		           activeScreen == SHELL_SCREEN_MODE_SELECT || activeScreen == SHELL_SCREEN_GAME_BROWSER) {
			session->Cancel();
		}
	}
	// Leaving an option screen this way skips its own way back, so the archived variables are
	// marked as changed here to have them saved.
	if (nextScreen == SHELL_SCREEN_GAME_OPTIONS || nextScreen == SHELL_SCREEN_SYSTEM_OPTIONS ||
	    nextScreen == SHELL_SCREEN_STEREOSCOPICS || nextScreen == SHELL_SCREEN_GAMEPAD ||
	    nextScreen == SHELL_SCREEN_MATCH_SETTINGS) {
		cvarSystem->SetModifiedFlags(CVAR_ARCHIVE);
	}
	FocusBarEntry(index);
	switch (code) {
		case 0:
			cmdSystem->AppendCommandText(va("devmap %s %d\n", shellDemoMap, 1));
			break;
		case 1:
			cmdSystem->AppendCommandText(va("devmap %s %d\n", shellPressDemoMap, 2));
			break;
		case 2:
			SetNextScreen(SHELL_SCREEN_DEV, MENU_TRANSITION_SIMPLE);
			break;
		case 3:
			SetNextScreen(SHELL_SCREEN_CAMPAIGN, MENU_TRANSITION_SIMPLE);
			break;
		case 4: {
			// This local hides the action's parms, and the braces keep it to this case. No screen
			// is chosen here: the party lobby comes up when Update meets SHELL_STATE_PARTY_LOBBY.
			kuMatchParameters parms;
			parms.matchFlags = 0x82;
			if (session != nullptr) {
				session->CreatePartyLobby(parms);
			}
			break;
		}
		case 5:
			SetNextScreen(SHELL_SCREEN_SETTINGS, MENU_TRANSITION_SIMPLE);
			break;
		case 6:
			SetNextScreen(SHELL_SCREEN_CREDITS, MENU_TRANSITION_SIMPLE);
			break;
		default:
			break;
	}
	return true;
}

void kuMenuHandler_Shell::HandleExitGameBtn() {
	kuCommonDialog* dialog = common != nullptr ? common->Dialog() : nullptr;
	if (dialog == nullptr) {
		return;
	}
	// Callbacks and labels are matched by position: accept is 1, cancel 0 and change game -1.
	// Moving one means moving the other.
	kuSWFScriptFunction* callbacks[3] = {new kuSWFScriptFunction_QuitDialog(GDM_QUIT_GAME, 1),
	                                     new kuSWFScriptFunction_QuitDialog(GDM_QUIT_GAME, 0),
	                                     new kuSWFScriptFunction_QuitDialog(GDM_QUIT_GAME, -1)};
	const kuStrId labels[3] = {kuStrId("#STR_SWF_ACCEPT"), kuStrId("#STR_SWF_CANCEL"), kuStrId("#str_swf_change_game")};
	// the queue takes its own references; ours go once it has them
	for (kuSWFScriptFunction* f : callbacks) {
		f->AddRef();
	}
	dialog->AddDynamicDialog(GDM_QUIT_GAME, callbacks, 3, labels, 3, true, "", false, false, false);
	for (kuSWFScriptFunction* f : callbacks) {
		f->Release();
	}
}

bool kuMenuHandler_Shell::HandleGuiEvent(const sysEvent_t* event) {
	// busy or playing an intro: the input goes nowhere; but the server browser's own search, which may never
	// answer, leaves its back and search-again keys working
	if (pacifier != nullptr && pacifier->GetSprite() != nullptr && pacifier->GetSprite()->IsVisible() &&
	    !(activeScreen == SHELL_SCREEN_GAME_BROWSER && nextScreen == SHELL_SCREEN_GAME_BROWSER)) {
		return true;
	}
	if (introGui != nullptr && introGui->IsActive()) {
		return true;
	}
	if (!waitForBinding) {
		return kuMenuHandler::HandleGuiEvent(event);
	}
	// while the already-bound question is up its answer is the dialog's, not another key to bind
	kuCommonDialog* const bindDialog = common != nullptr ? common->Dialog() : nullptr;
	if (bindDialog != nullptr && bindDialog->HasDialogMsg(GDM_BINDING_ALREDY_SET, nullptr)) {
		if (event != nullptr) {
			bindDialog->HandleDialogEvent(event);
		}
		return true;
	}
	// While a key is awaited, other events and key releases are swallowed, so that they do not
	// also operate the menu.
	if (event == nullptr || event->type != SEV_KEY || event->value2 == 0) {
		return true;
	}
	const int key = event->value;
	// Eight consecutive codes from K_JOY_STICK1_UP on are ignored and the wait goes on; this
	// depends on their order in the key enum.
	if (key >= K_JOY_STICK1_UP && key <= K_JOY_STICK1_UP + 7) {
		return true;
	}
	kuMenuScreen_Shell_Bindings* bindings = ScreenAs<kuMenuScreen_Shell_Bindings>(SHELL_SCREEN_BINDINGS);
	// Escape gives up the wait without changing a binding, so it cannot be bound here itself.
	if (key == K_ESCAPE) {
		waitForBinding = false;
		if (bindings != nullptr) {
			bindings->ToggleWait(false);
			bindings->Update();
		}
		return true;
	}
	const char* command = bindingCommand != nullptr ? bindingCommand : "";
	const char* current = kuKeyInput::GetBinding(key);
	// There are three outcomes. A free key gets the command, a key that runs another command
	// raises the question, and a key that already runs this very command is unbound, so pressing
	// it again works as a toggle.
	if (current != nullptr && current[0] != '\0') {
		if (kuStr::Icmp(current, command) != 0) {
			kuCommonDialog* dialog = common != nullptr ? common->Dialog() : nullptr;
			if (bindings != nullptr && dialog != nullptr) {
				kuSWFScriptFunction* accept =
				    new kuSWFScriptFunction_RebindKey(bindings, GDM_BINDING_ALREDY_SET, true, this, key, command);
				kuSWFScriptFunction* cancel =
				    new kuSWFScriptFunction_RebindKey(bindings, GDM_BINDING_ALREDY_SET, false, this, key, command);
				// Holds a reference of our own across AddDialog, as the quit dialog does, and lets
				// it go afterwards.
				accept->AddRef();
				cancel->AddRef();
				dialog->AddDialog(GDM_BINDING_ALREDY_SET, DIALOG_ACCEPT_CANCEL, accept, cancel, false);
				accept->Release();
				cancel->Release();
			}
			// waitForBinding stays set while the question is open, which is what sends further
			// events to the dialog above; the answer's callback ends the wait.
			return true;
		}
		kuKeyInput::SetBinding(key, "");
	} else {
		kuKeyInput::SetBinding(key, command);
	}
	if (bindings != nullptr) {
		bindings->SetBindingChanged(true);
		bindings->UpdateBindingDisplay();
		bindings->ToggleWait(false);
		bindings->Update();
	}
	waitForBinding = false;
	return true;
}

bool kuMenuHandler_Shell::Multiplayer() const {
	return common != nullptr && common->IsMultiplayer();
}

// With no local player yet, the answer is false rather than dead.
bool kuMenuHandler_Shell::GameLocalPlayerDead() {
	const kuPlayer* const player = gameLocal.GetLocalPlayer();
	return player != nullptr && player->health <= 0;
}

bool kuMenuHandler_Shell::GameIsRunning() {
	return game != nullptr && game->IsInGame();
}
