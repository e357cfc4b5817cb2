#ifndef GAME_MENUS_MENUWIDGET_BUTTON_H
#define GAME_MENUS_MENUWIDGET_BUTTON_H

// Buttons, the leaves of the menus: a label, values or an image written into
// their sprite, pointer callbacks turned into widget events, and up, down and
// over animations. The control, server, lobby and scoreboard rows show their
// own data the same way.

#include "game/menus/MenuHandler.h"
#include "game/menus/MenuWidget.h"
#include "kulib/LangDict.h"
#include "kulib/Str.h"
#include "kulib/containers/List.h"

class kuMaterial;
class kuSWFScriptObject;
class kuSWFSpriteInstance;

class kuMenuWidget_Button : public kuMenuWidget {
public:
	enum animState_t { ANIM_STATE_UP = 0, ANIM_STATE_DOWN, ANIM_STATE_OVER, ANIM_STATE_MAX };

	struct widgetTransition_t {
		const char* animationName = nullptr;
		int numPrefixes = 0;
		const char* prefixes[2] = {};
	};

	// Label bodies: row the new state, column the old one.
	static const char* const ANIM_STATE_TRANSITIONS[ANIM_STATE_MAX][ANIM_STATE_MAX];

	void Update() override;
	bool ExecuteEvent(const kuWidgetEvent& event) override;

	void SetValues(const kuList<kuStr>& list);
	const kuStr& GetValue(int index) const { return values[index]; }
	int NumValues() const { return values.Num(); }
	void SetLabel(const char* text) { label = text; }
	const kuStr& GetLabel() const { return label; }
	void SetDescription(const char* text) { description = text; }
	const kuStr& GetDescription() const { return description; }
	void SetImage(const kuMaterial* material) { image = material; }
	const kuMaterial* GetImage() const { return image; }
	void SetTooltipLabels(bool b) { tooltipLabels = b; }
	animState_t GetAnimState() const { return animState; }

	void AnimateToState(animState_t state, bool force = false);
	void SetupTransitionInfo(widgetTransition_t& transition, widgetState_t widgetState, animState_t sourceState,
	                         animState_t destState) const;

protected:
	// Writes text into the text at name/child under object; stroke and the tooltip flags as asked.
	void WriteText(kuSWFScriptObject* object, const char* name, const char* child, const char* text, bool tooltipFlags,
	               float strokeStrength, float strokeWeight, bool stroke = true) const;
	// The callbacks every button sets on its sprite's object and its hit box.
	void WireCallbacks(kuSWFScriptObject* object);
	// The "chaticon" of lobby and scoreboard rows: the voice frame and a press raising command 30.
	void UpdateChatIcon(kuSWFScriptObject* object, int voiceState);

	kuList<kuStr, TAG_MENU_LIST> values;
	kuStr label;
	kuStr description;
	animState_t animState = ANIM_STATE_UP;
	const kuMaterial* image = nullptr;
	bool tooltipLabels = false;
};

enum menuOption_t : int {
	MENU_OPTION_NONE = 0,
	MENU_OPTION_SLIDER_BAR,
	MENU_OPTION_SLIDER_TEXT,
	MENU_OPTION_TOGGLE,
	MENU_OPTION_BUTTON,
	MENU_OPTION_TEXT,
	MAX_MENU_OPTION_TYPES
};

// A settings row: a data-source value in the sprite of its type, with arrows that adjust it.
class kuMenuWidget_ControlButton : public kuMenuWidget_Button {
public:
	static const char* const CONTROL_SPRITE_NAMES[MAX_MENU_OPTION_TYPES];

	void Update() override;
	void SetupEvents(int repeatDelay, int listIndex);
	void SetOptionType(menuOption_t type) { optionType = type; }
	menuOption_t GetOptionType() const { return optionType; }
	void SetDisableAction(bool b) { disableAction = b; }

protected:
	menuOption_t optionType = MENU_OPTION_NONE;
	bool disableAction = false;
};

class kuMenuWidget_ServerButton : public kuMenuWidget_Button {
public:
	void Update() override;
	void SetButtonInfo(const kuStr& name, const kuStrId& mapName, const kuStr& modeName, int index = -1,
	                   int players = 0, int maxPlayers = 0, bool joinable = false, bool validMap = false);
	const kuStr& GetServerName() const { return serverName; }
	int GetIndex() const { return index; }
	bool CanJoin() const { return joinable && validMap; }

protected:
	kuStr serverName;
	int index = -1;
	int players = 0;
	int maxPlayers = 0;
	bool joinable = false;
	bool validMap = false;
	kuStrId mapName;
	kuStr modeName;
};

class kuMenuWidget_LobbyButton : public kuMenuWidget_Button {
public:
	void Update() override;
	void SetButtonInfo(const kuStr& name, voiceStateDisplay_t voiceState);
	const kuStr& GetName() const { return name; }

protected:
	kuStr name;
	voiceStateDisplay_t voiceState = 0;
};

class kuMenuWidget_ScoreboardButton : public kuMenuWidget_Button {
public:
	void Update() override;
	void SetButtonInfo(int index, const kuList<kuStr>& values, voiceStateDisplay_t voiceState);
	int GetIndex() const { return index; }

protected:
	voiceStateDisplay_t voiceState = 0;
	int index = -1;
};

#endif
