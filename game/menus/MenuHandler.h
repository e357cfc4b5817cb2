#ifndef GAME_MENUS_MENUHANDLER_H
#define GAME_MENUS_MENUHANDLER_H

// The menu handler: owns one UI movie, its screens and handler-level widgets,
// the menu sounds and the repeater of held actions, and is the last stop of
// every widget action. Beside it, the scoreboard's player entry.

#include "game/menus/MenuWidget.h"
#include "kulib/Str.h"
#include "kulib/containers/List.h"

class kuMenuHandler_HUD;
class kuMenuScreen;
class kuMenuWidget_CommandBar;
class kuSWF;
class kuSoundWorld;
struct sysEvent_t;

enum menuSounds_t : int {
	MENU_SOUND_MUSIC = 0,
	MENU_SOUND_SCROLL,
	MENU_SOUND_ADVANCE,
	MENU_SOUND_BACK,
	MENU_SOUND_SCREEN_FORWARD,
	MENU_SOUND_SCREEN_BACK,
	MENU_SOUND_FOCUS,
	MENU_SOUND_ROLL_OVER,
	MENU_SOUND_ROLL_OUT,
	NUM_MENU_SOUNDS
};

// Callers store any number as a transition (SetNextScreen takes an int); the
// screens treat every value but simple and advance as back.
enum mainMenuTransition_t : int {
	MENU_TRANSITION_INVALID = -1,
	MENU_TRANSITION_SIMPLE,
	MENU_TRANSITION_ADVANCE,
	MENU_TRANSITION_BACK,
	MENU_TRANSITION_FORCE
};

static constexpr int MAX_SCREEN_AREAS = 32;
static constexpr int DEFAULT_REPEAT_TIME = 150;
static constexpr int WAIT_REPEAT_TIME = 400;

struct actionRepeater_t {
	kuMenuWidget* widget = nullptr;  // not owned
	kuWidgetEvent event;
	kuWidgetAction action;
	int numRepetitions = 0;
	int nextRepeatTime = 0;
	int repeatDelay = DEFAULT_REPEAT_TIME;
	int screenIndex = -1;
	bool isActive = false;
};

class kuMenuHandler {
public:
	kuMenuHandler();
	virtual ~kuMenuHandler();
	kuMenuHandler(const kuMenuHandler&) = delete;
	kuMenuHandler& operator=(const kuMenuHandler&) = delete;

	virtual void Initialize(const char* swfFile, kuSoundWorld* soundWorld);
	virtual void Cleanup();
	virtual void Update();
	virtual void UpdateChildren();
	virtual void UpdateMenuDisplay(int screen);
	virtual bool HandleGuiEvent(const sysEvent_t* event);
	virtual bool IsActive();
	virtual void ActivateMenu(bool show);
	virtual void TriggerMenu() {}
	virtual bool HandleAction(kuWidgetAction& action, const kuWidgetEvent& event, kuMenuWidget* widget,
	                          bool forceHandled = false);
	virtual int ActiveScreen() { return activeScreen; }
	virtual int NextScreen() { return nextScreen; }
	virtual int MenuTransition() { return transition; }
	virtual kuMenuScreen* GetMenuScreen(int index) { return nullptr; }
	virtual void SetNextScreen(int screen, int trans) {
		nextScreen = screen;
		transition = trans;
	}
	virtual void StartWidgetActionRepeater(kuMenuWidget* widget, const kuWidgetAction& action,
	                                       const kuWidgetEvent& event);
	virtual void PumpWidgetActionRepeater();
	virtual void ClearWidgetActionRepeater() { actionRepeater.isActive = false; }
	virtual kuSWF* GetGUI() { return gui; }
	virtual void AddChild(kuMenuWidget* widget);
	virtual kuMenuWidget* GetChildFromIndex(int index);
	virtual int GetPlatform(bool realPlatform = false);
	virtual void PlaySoundA(menuSounds_t sound, int channel = -1);
	virtual void StopSound(int channel = 0);

	// A widget that dies stops a repeater that would act on it.
	void ForgetWidget(const kuMenuWidget* widget);
	// Stores a screen in its slot with a reference, releasing the one it replaces.
	void SetMenuScreen(int index, kuMenuScreen* screen);
	const actionRepeater_t& GetActionRepeater() const { return actionRepeater; }
	void SetSound(menuSounds_t sound, const char* name);
	int NumChildren() const { return children.Num(); }

protected:
	// The repeater's clock; tests drive it by hand.
	virtual int Milliseconds() const;
	// The movie Initialize makes and Cleanup lets go of; fuzz targets keep one for many handlers. The
	// destructor's cleanup lets go of it with this class's own.
	virtual kuSWF* MakeGUI(const char* swfFile, kuSoundWorld* soundWorld);
	virtual void FreeGUI(kuSWF* movie);

	int activeScreen = -1;
	int nextScreen = -1;
	int transition = MENU_TRANSITION_INVALID;
	int platform = 0;
	kuSWF* gui = nullptr;
	actionRepeater_t actionRepeater;
	kuMenuScreen* menuScreens[MAX_SCREEN_AREAS] = {};
	kuList<kuMenuWidget*, TAG_MENU_LIST> children;
	kuStr sounds[NUM_MENU_SOUNDS];
	kuMenuWidget_CommandBar* cmdBar = nullptr;

private:
	bool offeringToChildren = false;
	bool updatingChildren = false;
};

// A lobby user's voice icon: 0 none, 1 to 4 kinds of talking or muted.
typedef int voiceStateDisplay_t;

// One player's entry of the scoreboard, as the multiplayer rules build it.
struct mpScoreboardInfo {
	voiceStateDisplay_t voiceState = 0;
	int score = 0;
	int wins = 0;
	int ping = 0;
	int team = -1;
	int clientNum = 0;
	kuStr name;
	kuStr spectateText;
};

// game/menus/MenuHandler_Scoreboard.h
class kuMenuHandler_Scoreboard;

#endif
