#ifndef GAME_MENUS_MENUHANDLER_SHELL_H
#define GAME_MENUS_MENUHANDLER_SHELL_H

// The shell: the front end the program opens on and the pause menu of a
// running game. It fills the screen slots, follows the session's state to
// the screen it calls for, rolls the frames and logo as screens change, and
// counts a hosted game lobby down to its one match start.

#include "game/menus/MenuHandler.h"

class kuMaterial;
class kuSoundShader;
class kuLeaderboardCallback;
class kuMenuWidget_LobbyList;
class kuMenuWidget_MenuBar;

enum shellScreen_t {
	SHELL_SCREEN_INVALID = -1,
	SHELL_SCREEN_START = 0,
	SHELL_SCREEN_ROOT = 1,
	SHELL_SCREEN_DEV = 2,
	SHELL_SCREEN_CAMPAIGN = 3,
	SHELL_SCREEN_LOAD = 4,
	SHELL_SCREEN_SAVE = 5,
	SHELL_SCREEN_NEW_GAME = 6,
	SHELL_SCREEN_GAME_OPTIONS = 7,
	SHELL_SCREEN_SYSTEM_OPTIONS = 8,
	SHELL_SCREEN_GAME_LOBBY = 10,
	SHELL_SCREEN_STEREOSCOPICS = 11,
	SHELL_SCREEN_PARTY_LOBBY = 12,
	SHELL_SCREEN_SETTINGS = 13,
	SHELL_SCREEN_BINDINGS = 16,
	SHELL_SCREEN_CONTROLS = 17,
	SHELL_SCREEN_CONTROLLER_LAYOUT = 18,
	SHELL_SCREEN_GAMEPAD = 19,
	SHELL_SCREEN_LEADERBOARDS = 21,
	SHELL_SCREEN_DIFFICULTY = 23,
	SHELL_SCREEN_RESOLUTION = 24,
	SHELL_SCREEN_MATCH_SETTINGS = 25,
	SHELL_SCREEN_MODE_SELECT = 26,
	SHELL_SCREEN_GAME_BROWSER = 27,
	SHELL_SCREEN_CREDITS = 28,
	SHELL_NUM_AREAS = 29
};

enum shellState_t {
	SHELL_STATE_NONE = -1,
	SHELL_STATE_PRESS_START = 0,
	SHELL_STATE_IDLE,
	SHELL_STATE_PARTY_LOBBY,
	SHELL_STATE_GAME_LOBBY,
	SHELL_STATE_IN_GAME,
	SHELL_STATE_CONNECTING,
	SHELL_STATE_SEARCHING,
	SHELL_STATE_LOADING,
	SHELL_STATE_BUSY,
	SHELL_STATE_MATCH_STARTED
};

// The maps the shell starts campaigns on and plays the credits music after.
struct shellCampaignMaps_t {
	const char* firstMap;
	const char* finalMap;
};
extern const shellCampaignMaps_t shellCampaignMaps[3];
extern const char* const shellDemoMap;
extern const char* const shellPressDemoMap;

class kuMenuHandler_Shell : public kuMenuHandler {
public:
	kuMenuHandler_Shell();
	~kuMenuHandler_Shell() override;

	void Initialize(const char* swfFile, kuSoundWorld* soundWorld) override;
	void Cleanup() override;
	void Update() override;
	bool HandleGuiEvent(const sysEvent_t* event) override;
	void ActivateMenu(bool show) override;
	bool HandleAction(kuWidgetAction& action, const kuWidgetEvent& event, kuMenuWidget* widget,
	                  bool forceHandled = false) override;
	kuMenuScreen* GetMenuScreen(int index) override;

	void UpdateBGState();
	void ShowSmallFrame(bool show);
	void ShowMPFrame(bool show);
	void ShowLogo(bool show);
	void ShowPacifier(const kuStr& message);
	void HidePacifier();
	void UpdateLobby(kuMenuWidget_LobbyList* lobbyList);
	void UpdateSavedGames();
	void UpdateLeaderboard(const kuLeaderboardCallback* callback);
	void SetCanContinue(bool valid);
	void StartGame(int type);
	void SetupPCOptions();
	void HandleExitGameBtn();

	// What the pause, load and save screens ask of the running game: the local player is dead (it
	// exists with health 0 or less), a game runs, a multiplayer match runs. Tests stand in for the game.
	virtual bool LocalPlayerDead() const { return GameLocalPlayerDead(); }
	virtual bool GameRunning() const { return GameIsRunning(); }
	virtual bool Multiplayer() const;
	static bool GameLocalPlayerDead();
	static bool GameIsRunning();

	void SetState(int s) { nextState = s; }
	int GetState() const { return state; }
	int GetNextState() const { return nextState; }
	void SetInGame(bool b) { inGame = b; }
	bool GetInGame() const { return inGame; }
	void SetGameComplete() { gameComplete = true; }
	bool GetGameComplete() const { return gameComplete; }
	void SetTimeRemaining(int time) { gameLobbyTimeLeft = time; }
	int GetTimeRemaining() const { return gameLobbyTimeLeft; }
	void SetNewGameType(int type) { newGameType = type; }
	int GetNewGameType() const { return newGameType; }
	void SetWaitForBinding(const char* command) {
		waitForBinding = true;
		bindingCommand = command;
	}
	bool GetWaitForBinding() const { return waitForBinding; }
	void ClearWaitForBinding() { waitForBinding = false; }
	bool GetSmallFrameShowing() const { return smallFrameShowing; }
	bool GetMPFrameShowing() const { return mpFrameShowing; }
	bool GetLogoShowing() const { return logoShowing; }
	kuMenuWidget_MenuBar* GetMenuBar() const { return menuBar; }
	kuMenuWidget* GetPacifier() const { return pacifier; }
	kuMenuWidget_CommandBar* GetCmdBar() const { return cmdBar; }
	const kuSoundShader* GetTypeSound() const { return typeSound; }
	const kuMaterial* GetPlanetSpinMaterial() const { return planetspinMaterial; }

	// The menu music of the in-game shell: the credits music after a campaign's final map.
	static const char* InGameMusic(const char* mapFileName);

	// The campaigns' intros: the story typed over a loop, then the campaign's first map. Input is
	// swallowed while one plays; an intro whose movie lacks a piece its sequence waits on starts the
	// map at once instead.
	void ShowVorkIntro();
	void ShowMORDIntro();
	void ShowKELDIntro();
	bool GetIntroPlaying() const { return introPlaying; }
	kuSWF* GetIntroGui() const { return introGui; }
	// The clock of the intros' fades.
	int IntroMilliseconds() const { return SystemMilliseconds(); }
	// The clock of the game lobby's countdown.
	int LobbyMilliseconds() const { return SystemMilliseconds(); }

protected:
	// The session clock of the countdown; tests drive it by hand.
	virtual int SystemMilliseconds() const;
	// Whether a message dialog covers the menu.
	virtual bool DialogActive() const;
	// The in-game shell stays open over a dead single-player hero.
	virtual bool MayClosePause() const { return true; }
	// The current map's file name, for the in-game music.
	virtual const char* CurrentMapFileName() const { return ""; }
	// The sound world the intro movies play on.
	virtual kuSoundWorld* IntroSoundWorld() const;
	// The frame's widgets over the screens: the menu bar, whose buttons the root screen's help observes, the
	// command bar and the pacifier. Initialize makes them after the screens; a fuzz target keeping the shell
	// makes them again for each input.
	void CreateFrameWidgets();

	int state = SHELL_STATE_NONE;
	int nextState = SHELL_STATE_NONE;
	bool smallFrameShowing = false;
	bool mpFrameShowing = false;
	bool logoShowing = true;
	bool waitForBinding = false;
	const char* bindingCommand = nullptr;
	kuMenuWidget_MenuBar* menuBar = nullptr;
	kuMenuWidget* pacifier = nullptr;
	int gameLobbyTimeLeft = 0;
	int nextCountdownSendTime = 0;
	int newGameType = 0;
	bool inGame = false;
	bool introPlaying = false;
	bool gameComplete = false;
	kuSWF* introGui = nullptr;
	const kuSoundShader* typeSound = nullptr;
	const kuMaterial* introLoopMaterial = nullptr;
	const kuMaterial* colonyflybyMaterial = nullptr;
	const kuMaterial* planetspinMaterial = nullptr;
	kuList<kuStr, TAG_MENU_LIST> navOptions;

private:
	template <class T>
	T* ScreenAs(int slot) {
		return dynamic_cast<T*>(GetMenuScreen(slot));
	}
	void CreateScreen(int slot, kuMenuScreen* screen);
	void PumpGameLobby();
	// Focuses a menu-bar entry and the root screen's matching entry.
	void FocusBarEntry(int index);
	void ResolveSound(menuSounds_t slot, const char* name);
	// The intros' common start; false when the movie lacks a piece its texts wait on.
	bool BeginIntro(const char* movieName, const kuMaterial* background, int texts);
	void AbandonIntro(const char* mapCommand);
};

#endif
