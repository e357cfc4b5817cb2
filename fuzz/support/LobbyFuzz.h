#ifndef FUZZ_SUPPORT_LOBBYFUZZ_H
#define FUZZ_SUPPORT_LOBBYFUZZ_H

// What the lobby screens' targets share: a shell on the script's clock (kept
// from one input to the next by the lobby targets), the shipped shell movie
// with the declarations, images and a dialog queue started once a process, and
// the script's pieces for a press and a dialog's answer.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <typeinfo>

#include "framework/CommonDialog.h"
#include "framework/decls/DeclManager.h"
#include "framework/files/FileSystem.h"
#include "fuzz/support/ByteReader.h"
#include "fuzz/support/Fuzz.h"
#include "fuzz/support/FuzzFont.h"
#include "fuzz/support/KeptGui.h"
#include "fuzz/support/SameOutcome.h"
#include "game/menus/MenuHandler_Shell.h"
#include "game/menus/MenuScreen_Shell_Lobby.h"
#include "game/menus/MenuScreens_Shell.h"
#include "game/menus/MenuWidget_DynamicList.h"
#include "game/menus/MenuWidget_List.h"
#include "game/menus/tests/PartySession.h"
#include "renderer/Font.h"
#include "renderer/images/Image.h"
#include "swf/SWF.h"
#include "swf/SWFSpriteInstance.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/TestPaths.h"

// For the seeds' replay twice in one process (KU_FUZZ_SAME_OUTCOME) under the sanitizer, made first of all in an
// input and gone last: an input seen before frees as many blocks as it makes, whatever input ran before it, where
// a fuzzer runs every input that does not again and searches the whole process's memory for leaks. Off while
// fuzzing, where the fuzzer counts them itself.
class KuFuzzLobbyBlocks {
public:
	KuFuzzLobbyBlocks(const uint8_t* data, size_t size) : data(data), size(size) {
		if (On()) {
			kuAllocationCounter::Start();
		}
	}
	~KuFuzzLobbyBlocks() {
		if (!On()) {
			return;
		}
		const int made = kuAllocationCounter::Stop();
		const int freed = kuAllocationCounter::Frees();
		static std::set<std::string> seen;
		if (!seen.insert(std::string(reinterpret_cast<const char*>(data), size)).second && made != freed) {
			fprintf(stderr, "fuzz: an input seen before made %d blocks and freed %d\n", made, freed);
			abort();
		}
	}
	KuFuzzLobbyBlocks(const KuFuzzLobbyBlocks&) = delete;
	KuFuzzLobbyBlocks& operator=(const KuFuzzLobbyBlocks&) = delete;

private:
	const uint8_t* data;
	size_t size;
	static bool On() {
		static const bool on = getenv("KU_FUZZ_SAME_OUTCOME") != nullptr && kuAllocationCounter::Available();
		return on;
	}
};

class KuFuzzLobbyShell : public KuFuzzKeptShellGui<kuMenuHandler_Shell> {
public:
	int now = 0;
	int Milliseconds() const override { return now; }
	void SetPlatformTo(int p) { platform = p; }
	// The front end started out of a game on the platform, going to the state.
	void Open(int onPlatform, int state) {
		SetInGame(false);
		Initialize("shell", nullptr);
		KuFuzzCheck(GetGUI()->IsLoaded());
		Show(onPlatform, state);
	}

protected:
	int SystemMilliseconds() const override { return now; }
	// The made shell shown on the platform, going to the state.
	void Show(int onPlatform, int state) {
		ActivateMenu(true);
		GetGUI()->inhibitControl = true;
		SetPlatformTo(onPlatform);
		SetState(state);
		Update();
	}
};

// The lobby shell kept from one input to the next, where making it made all of its two dozen screens and their
// widgets and let go of them again. An input finds it as Initialize left it: each screen the input could have
// changed (one it showed or that was next, one the movie asked to update, the ones the target reaches by hand and
// the root screen, whose help the menu bar's buttons tell) is made again, and so are the frame's widgets; the
// movie is rewound to its state after Initialize and the handler's own members set back. A shell whose movie does
// not come back as it was, or that played an intro, goes, and the next input makes one afresh.
class KuFuzzKeptLobbyShell : public KuFuzzLobbyShell {
public:
	// The kept shell shown as Open shows a new one; `reached` names the screens the target's script reaches
	// without the shell, made again at every input's end.
	static KuFuzzKeptLobbyShell& Open(int onPlatform, int state, std::initializer_list<int> reached) {
		KuFuzzKeptLobbyShell*& shell = Kept();
		if (shell == nullptr) {
			shell = new KuFuzzKeptLobbyShell;
			shell->SetInGame(false);
			shell->Initialize("shell", nullptr);
			KuFuzzCheck(shell->GetGUI()->IsLoaded());
			shell->GetGUI()->KeepStart();
			shell->movieStart = KuFuzzGuiState::Of(*shell->GetGUI());
			shell->made = shell->Members();
			// shown once and set back before the first input: the movie's pools grow over the first showings of a
			// shell made again, and each input then frees as many blocks as it makes from its second run on
			shell->ActivateMenu(true);
			shell->touched = ~0u;
			KuFuzzCheck(shell->Rewind());
		}
		for (int slot : inputScreens) {
			if (shell->menuScreens[slot] == nullptr && shell->gone[slot] != nullptr) {
				shell->Make(slot);
			}
		}
		shell->touched = 0;
		for (int slot : reached) {
			shell->Touch(slot);
		}
		shell->Touch(SHELL_SCREEN_ROOT);
		for (int slot : inputScreens) {
			shell->Touch(slot);
		}
		shell->Show(onPlatform, state);
		return *shell;
	}
	// An input's end, after its outcome.
	static void End() {
		KuFuzzKeptLobbyShell*& shell = Kept();
		if (shell != nullptr && !shell->Rewind()) {
			delete shell;
			shell = nullptr;
		}
	}
	// At the process's end, before the kept movies go.
	static void Free() {
		delete Kept();
		Kept() = nullptr;
	}

	void Update() override {
		KuFuzzLobbyShell::Update();
		Touch(activeScreen);
		Touch(nextScreen);
	}
	void UpdateMenuDisplay(int screen) override {
		Touch(screen);
		KuFuzzLobbyShell::UpdateMenuDisplay(screen);
	}
	void SetNextScreen(int screen, int trans) override {
		Touch(screen);
		KuFuzzLobbyShell::SetNextScreen(screen, trans);
	}

private:
	// What the handler holds beside its screens, widgets and movie, as Initialize leaves it.
	struct members_t {
		int activeScreen, nextScreen, transition, platform, now;
		int state, nextState, gameLobbyTimeLeft, nextCountdownSendTime, newGameType;
		bool smallFrameShowing, mpFrameShowing, logoShowing, waitForBinding, inGame, introPlaying, gameComplete;
		const char* bindingCommand;
		const kuSoundShader* typeSound;
		const kuMaterial *introLoopMaterial, *colonyflybyMaterial, *planetspinMaterial;
	};
	// a member added to the shell is set back here too
	static_assert(sizeof(kuMenuHandler_Shell) == 1216, "a new member of the shell: set it back in Rewind");

	std::string movieStart;
	members_t made{};
	// the screens to make again, a bit a slot, and the maker of what each was
	uint32_t touched = 0;
	kuMenuScreen* (*gone[SHELL_NUM_AREAS])() = {};

	// The screens that read, as they are made, the lists the engine core holds for the input (the modes, the
	// maps): made at each input's start once the lists are there, and gone at its end.
	static constexpr int inputScreens[] = {SHELL_SCREEN_MODE_SELECT, SHELL_SCREEN_LEADERBOARDS};
	static bool InputScreen(int slot) { return slot == SHELL_SCREEN_MODE_SELECT || slot == SHELL_SCREEN_LEADERBOARDS; }
	static KuFuzzKeptLobbyShell*& Kept() {
		static KuFuzzKeptLobbyShell* shell = nullptr;
		return shell;
	}
	void Touch(int slot) {
		if (slot >= 0 && slot < SHELL_NUM_AREAS) {
			touched |= 1u << slot;
		}
	}
	members_t Members() const {
		return {activeScreen,
		        nextScreen,
		        transition,
		        platform,
		        now,
		        state,
		        nextState,
		        gameLobbyTimeLeft,
		        nextCountdownSendTime,
		        newGameType,
		        smallFrameShowing,
		        mpFrameShowing,
		        logoShowing,
		        waitForBinding,
		        inGame,
		        introPlaying,
		        gameComplete,
		        bindingCommand,
		        typeSound,
		        introLoopMaterial,
		        colonyflybyMaterial,
		        planetspinMaterial};
	}
	void SetMembers(const members_t& m) {
		activeScreen = m.activeScreen;
		nextScreen = m.nextScreen;
		transition = m.transition;
		platform = m.platform;
		now = m.now;
		state = m.state;
		nextState = m.nextState;
		gameLobbyTimeLeft = m.gameLobbyTimeLeft;
		nextCountdownSendTime = m.nextCountdownSendTime;
		newGameType = m.newGameType;
		smallFrameShowing = m.smallFrameShowing;
		mpFrameShowing = m.mpFrameShowing;
		logoShowing = m.logoShowing;
		waitForBinding = m.waitForBinding;
		inGame = m.inGame;
		introPlaying = m.introPlaying;
		gameComplete = m.gameComplete;
		bindingCommand = m.bindingCommand;
		typeSound = m.typeSound;
		introLoopMaterial = m.introLoopMaterial;
		colonyflybyMaterial = m.colonyflybyMaterial;
		planetspinMaterial = m.planetspinMaterial;
		navOptions.Clear();
		actionRepeater = actionRepeater_t();
	}
	template <class T>
	static kuMenuScreen* MakeScreen() {
		return new T;
	}
	// The maker of a screen of the kind; null for a kind Initialize does not make out of a game.
	static kuMenuScreen* (*Maker(const std::type_info& type))() {
		static const struct {
			const std::type_info* type;
			kuMenuScreen* (*make)();
		} kinds[] = {
		    {&typeid(kuMenuScreen_Shell_PressStart), MakeScreen<kuMenuScreen_Shell_PressStart>},
		    {&typeid(kuMenuScreen_Shell_Root), MakeScreen<kuMenuScreen_Shell_Root>},
		    {&typeid(kuMenuScreen_Shell_Singleplayer), MakeScreen<kuMenuScreen_Shell_Singleplayer>},
		    {&typeid(kuMenuScreen_Shell_Settings), MakeScreen<kuMenuScreen_Shell_Settings>},
		    {&typeid(kuMenuScreen_Shell_Load), MakeScreen<kuMenuScreen_Shell_Load>},
		    {&typeid(kuMenuScreen_Shell_NewGame), MakeScreen<kuMenuScreen_Shell_NewGame>},
		    {&typeid(kuMenuScreen_Shell_SystemOptions), MakeScreen<kuMenuScreen_Shell_SystemOptions>},
		    {&typeid(kuMenuScreen_Shell_GameOptions), MakeScreen<kuMenuScreen_Shell_GameOptions>},
		    {&typeid(kuMenuScreen_Shell_PartyLobby), MakeScreen<kuMenuScreen_Shell_PartyLobby>},
		    {&typeid(kuMenuScreen_Shell_GameLobby), MakeScreen<kuMenuScreen_Shell_GameLobby>},
		    {&typeid(kuMenuScreen_Shell_Stereoscopics), MakeScreen<kuMenuScreen_Shell_Stereoscopics>},
		    {&typeid(kuMenuScreen_Shell_Difficulty), MakeScreen<kuMenuScreen_Shell_Difficulty>},
		    {&typeid(kuMenuScreen_Shell_Controls), MakeScreen<kuMenuScreen_Shell_Controls>},
		    {&typeid(kuMenuScreen_Shell_Bindings), MakeScreen<kuMenuScreen_Shell_Bindings>},
		    {&typeid(kuMenuScreen_Shell_Resolution), MakeScreen<kuMenuScreen_Shell_Resolution>},
		    {&typeid(kuMenuScreen_Shell_ControllerLayout), MakeScreen<kuMenuScreen_Shell_ControllerLayout>},
		    {&typeid(kuMenuScreen_Shell_Dev), MakeScreen<kuMenuScreen_Shell_Dev>},
		    {&typeid(kuMenuScreen_Shell_Leaderboards), MakeScreen<kuMenuScreen_Shell_Leaderboards>},
		    {&typeid(kuMenuScreen_Shell_Gamepad), MakeScreen<kuMenuScreen_Shell_Gamepad>},
		    {&typeid(kuMenuScreen_Shell_MatchSettings), MakeScreen<kuMenuScreen_Shell_MatchSettings>},
		    {&typeid(kuMenuScreen_Shell_ModeSelect), MakeScreen<kuMenuScreen_Shell_ModeSelect>},
		    {&typeid(kuMenuScreen_Shell_GameBrowser), MakeScreen<kuMenuScreen_Shell_GameBrowser>},
		    {&typeid(kuMenuScreen_Shell_Credits), MakeScreen<kuMenuScreen_Shell_Credits>},
		};
		for (const auto& kind : kinds) {
			if (*kind.type == type) {
				return kind.make;
			}
		}
		return nullptr;
	}
	// A screen of the kind the slot held made and initialized as Initialize makes it.
	void Make(int slot) {
		kuMenuScreen* const screen = gone[slot]();
		SetMenuScreen(slot, screen);
		screen->Initialize(this);
	}
	// Back to the state after Initialize; false where that cannot be.
	bool Rewind() {
		kuSWF* const movie = GetGUI();
		if (introGui != nullptr || introPlaying || movie == nullptr || movie->GetMainSpriteInstance()->IsBusy()) {
			return false;
		}
		for (int slot = 0; slot < SHELL_NUM_AREAS; slot++) {
			if ((touched & (1u << slot)) != 0 && menuScreens[slot] != nullptr) {
				gone[slot] = Maker(typeid(*menuScreens[slot]));
				if (gone[slot] == nullptr) {
					return false;
				}
			}
		}
		// the frame's widgets and the screens go as Cleanup lets go of them
		kuList<kuMenuWidget*, TAG_MENU_LIST> old = children;
		children.Clear();
		for (int i = 0; i < old.Num(); i++) {
			if (old[i] != nullptr) {
				old[i]->Release();
			}
		}
		menuBar = nullptr;
		pacifier = nullptr;
		cmdBar = nullptr;
		for (int slot = 0; slot < SHELL_NUM_AREAS; slot++) {
			if ((touched & (1u << slot)) != 0 && menuScreens[slot] != nullptr) {
				SetMenuScreen(slot, nullptr);
			}
		}
		movie->Rewind();
		if (KuFuzzGuiState::Of(*movie) != movieStart) {
			return false;
		}
		SetMembers(made);
		for (int slot = 0; slot < SHELL_NUM_AREAS; slot++) {
			if (!InputScreen(slot) && menuScreens[slot] == nullptr && gone[slot] != nullptr) {
				Make(slot);
			}
		}
		CreateFrameWidgets();
		return true;
	}
};

// The first call writes the shipped shell movie where the engine reads it and starts what the shell needs, with
// modes as the engine core; all of it is shut down at exit. Each input ends with KuFuzzEndLobby.
inline void KuFuzzStartLobby(partytest::ModesCommon& modes, kuCommonDialog& dialog) {
	static partytest::ModesCommon* started = nullptr;
	static kuCommonDialog* startedDialog = nullptr;
	if (started != nullptr) {
		return;
	}
	KuFuzzWriteFont(DEFAULT_FONT);
	std::ifstream in(std::string(kuTestShippedBase()) + "/swf/shell.swf", std::ios::binary);
	const std::string movie((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
	KuFuzzCheck(!movie.empty());
	KuFuzzCheck(fileSystem->WriteFile("swf/shell.swf", movie.data(), static_cast<int>(movie.size()), "fs_basepath") ==
	            static_cast<int>(movie.size()));
	declManager->Init();
	globalImages->Init();
	KuFuzzKeptDialog::Start(dialog);
	modes.Install();
	modes.dialog = &dialog;
	started = &modes;
	startedDialog = &dialog;
	// each input makes the shell's movie again: what it read is kept from one to the next
	kuSWF::KeepDictionaries(true);
	atexit([] {
		KuFuzzKeptLobbyShell::Free();
		KuFuzzKeptShellGui<kuMenuHandler_Shell>::GiveIntros();
		KuFuzzKeptGuis::FreeAll();
		kuSWF::KeepDictionaries(false);
		startedDialog->Shutdown();
		startedDialog->ClearDialogs(true);
		started->Remove();
		R_ResetFonts();
		globalImages->Shutdown();
		declManager->Shutdown();
	});
}

// An input's end: the dialogs' queue emptied and their movies rewound, so that what the input showed or queued
// in them (and the callbacks its presses gave them) goes with it.
inline void KuFuzzEndLobby(kuCommonDialog& dialog) {
	KuFuzzKeptDialog::Rewind(dialog);
}

// What the shell's widgets hold at an input's end, screen by screen and then the frame's: each widget's kind, focus,
// state, whether it is bound to a sprite, its path, the field it shows and the actions of its events, through its
// children. A kept
// shell's screen that an earlier input changed and that this one left alone shows here.
inline std::string KuFuzzShellWidgets(kuMenuHandler& shell) {
	struct Walk {
		std::string out;
		void Widget(kuMenuWidget& w, int level) {
			out += std::string(level, ' ') + typeid(w).name() + " " + std::to_string(w.GetFocusIndex()) + " " +
			       std::to_string(w.GetState()) + " " + std::to_string(w.GetSprite() != nullptr) + " ";
			for (const kuStr& name : w.GetSpritePath()) {
				out += name.c_str();
				out += "/";
			}
			if (const kuMenuDataSource* source = w.GetDataSource()) {
				out += std::string(" '") + source->GetField(w.GetDataSourceFieldIndex()).ToString().c_str() + "' " +
				       std::to_string(source->IsDataChanged());
			}
			for (int e = 0; e < MAX_WIDGET_EVENT; e++) {
				for (const kuWidgetAction& a : w.GetEventActions(widgetEvent_t(e))) {
					out += " " + std::to_string(e) + ":" + std::to_string(a.GetType()) + "/" +
					       std::to_string(a.NumParms());
				}
			}
			out += "\n";
			for (int i = 0; i < w.NumChildren(); i++) {
				Widget(w.GetChildByIndex(i), level + 1);
			}
		}
	} walk;
	for (int i = 0; i < SHELL_NUM_AREAS; i++) {
		if (kuMenuScreen* screen = shell.GetMenuScreen(i)) {
			walk.out += "screen " + std::to_string(i) + "\n";
			walk.Widget(*screen, 1);
		}
	}
	for (int i = 0; i < shell.NumChildren(); i++) {
		walk.Widget(*shell.GetChildFromIndex(i), 0);
	}
	return walk.out;
}

// For the seeds' replays (KuFuzzOutcomesWanted), an input's end: the shell's screen and state, what the movie
// shows, each request the session was sent with the parameters it carried, and the dialogs queued; empty while
// fuzzing.
inline std::string KuFuzzLobbyOutcome(kuMenuHandler_Shell& shell, const partytest::Session& net,
                                      const kuCommonDialog& dialog) {
	if (!KuFuzzOutcomesWanted()) {
		return "";
	}
	std::string out = std::to_string(shell.ActiveScreen()) + " " + std::to_string(shell.GetState()) + "\n" +
	                  KuFuzzGuiShows(shell.GetGUI()) + KuFuzzShellWidgets(shell);
	for (const partytest::call_t& c : net.calls) {
		out += c.name + " " + std::to_string(c.user) + " " + std::to_string(c.parms.gameMode) + " " +
		       std::to_string(c.parms.gameMap) + " " + std::to_string(c.parms.numSlots) + " " +
		       std::to_string(c.parms.matchFlags) + " " + c.parms.mapName.c_str() + "\n";
	}
	for (int i = 0; i < dialog.NumQueued(); i++) {
		const kuDialogInfo& info = dialog.Queued(i);
		out += "dialog " + std::to_string(info.msg) + " " + std::to_string(info.type) + " " +
		       info.overrideText.c_str() + "\n";
	}
	return out;
}

// A press of one of the actions with up to four parameters, all read from the script.
template <int N>
void KuFuzzReadAction(KuFuzzByteReader& in, const widgetAction_t (&actions)[N], kuWidgetAction& action) {
	const widgetAction_t type = actions[in.Byte() % N];
	const int count = in.Byte() % 5;
	int p[4];
	for (int& v : p) {
		v = in.Signed();
	}
	switch (count) {
		case 0:
			action.Set(type);
			break;
		case 1:
			action.Set(type, p[0]);
			break;
		case 2:
			action.Set(type, p[0], p[1]);
			break;
		case 3:
			action.Set(type, p[0], p[1], p[2]);
			break;
		default:
			action.Set(type, p[0], p[1], p[2], p[3]);
			break;
	}
}

// A focus the script sets on the lobby's players or options, then the lobby's frame.
inline void KuFuzzFocusLobby(KuFuzzByteReader& in, kuMenuScreen_Shell_Lobby* lobby) {
	if (in.Byte() % 2 == 0) {
		lobby->GetUserList()->SetFocusIndex(in.Signed());
	} else {
		lobby->GetOptions()->SetFocusIndex(in.Signed());
	}
	lobby->UpdateLobby();
}

#endif
