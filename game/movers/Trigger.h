#ifndef GAME_MOVERS_TRIGGER_H
#define GAME_MOVERS_TRIGGER_H

// Trigger volumes: invisible map volumes that activate their targets and run a
// script function when touched or activated. kuTrigger holds the function and
// the enable/disable switch; kuTrigger_Multi is the repeatable trigger with its
// timing, requirement, facing and touch rules; the other kinds are special
// purpose. Times are game milliseconds; every random draw comes from the game's
// one generator, in the order written here.

#include "game/Entity.h"

class kuClipModel;
class kuEventDef;

// Seconds from a key as a delay to post an event after: not negative, and the due time stays in range.
int kuTriggerDelayMs(float seconds);

class kuTrigger : public kuEntity {
public:
	CLASS_PROTOTYPE(kuTrigger);

	void Spawn();
	void Save(kuSaveGame* savefile) const;
	void Restore(kuRestoreGame* savefile);

	virtual void Enable();
	virtual void Disable();

	// A new script thread on the "call" function, started after 0 ms.
	void CallScript() const;
	const function_t* GetScriptFunction() const { return scriptFunction; }

	// Bounds, names, calls and target arrows of the triggers near the local player.
	static void DrawDebugInfo();

protected:
	const function_t* scriptFunction = nullptr;

	// The script function of that name, or null after the warning; the class name starts the restore's.
	const function_t* FindCallFunction(const char* funcname, const char* warnFormat) const;

private:
	void Event_Enable() { Enable(); }
	void Event_Disable() { Disable(); }
};

// The general repeatable trigger.
class kuTrigger_Multi : public kuTrigger {
public:
	CLASS_PROTOTYPE(kuTrigger_Multi);

	void Spawn();
	void Save(kuSaveGame* savefile) const;
	void Restore(kuRestoreGame* savefile);

	// Whether a player activator looks along the trigger's facing within "angleLimit".
	bool CheckFacing(kuEntity* activator) const;
	void TriggerAction(kuEntity* activator);

	float wait = 0.0f;
	float random = 0.0f;
	float delay = 0.0f;
	float random_delay = 0.0f;
	int nextTriggerTime = 0;
	kuStr requiredItem;  // "requires": the inventory item a player activator must hold (the key word is the language's)
	int removeItem = 0;
	bool touchClient = false;
	bool touchOther = false;
	bool triggerFirst = false;
	bool triggerWithSelf = false;

protected:
	// Requirement and facing; false when the activation is to be ignored.
	bool Admits(kuEntity* activator);
	// Locks the trigger out and fires now or after the delay.
	void Fire(kuEntity* activator);

	void Event_Trigger(kuEntity* activator);
	void Event_Touch(kuEntity* other, trace_s* trace);
	void Event_TriggerAction(kuEntity* activator) { TriggerAction(activator); }
};

// The capture-the-flag trigger: notifies a team flag, then fires as a multiple trigger.
class kuTrigger_Flag : public kuTrigger_Multi {
public:
	CLASS_PROTOTYPE(kuTrigger_Flag);

	void Spawn();
	// Its record adds nothing: the team, carrier flag and event come back from the restored spawn keys.
	void Restore(kuRestoreGame* savefile);

	int team = -1;
	bool playerFlag = false;
	const kuEventDef* eventDef = nullptr;

private:
	void Event_FlagTouch(kuEntity* other, trace_s* trace);
};

// Fires only for an entity of a given name.
class kuTrigger_EntityName : public kuTrigger {
public:
	CLASS_PROTOTYPE(kuTrigger_EntityName);

	void Spawn();
	void Save(kuSaveGame* savefile) const;
	void Restore(kuRestoreGame* savefile);
	void TriggerAction(kuEntity* activator);

	float wait = 0.0f;
	float random = 0.0f;
	float delay = 0.0f;
	float random_delay = 0.0f;
	int nextTriggerTime = 0;
	bool triggerFirst = false;
	kuStr entityName;
	bool testPartialName = false;

private:
	bool NameMatches(const kuEntity* ent) const;
	// Past the lock-out and of the name; false when the touch or activation is to be ignored.
	bool Admits(const kuEntity* ent) const;
	void Fire(kuEntity* activator);
	void Event_Trigger(kuEntity* activator);
	void Event_Touch(kuEntity* other, trace_s* trace);
	void Event_TriggerAction(kuEntity* activator) { TriggerAction(activator); }
};

// Activates its targets periodically while on.
class kuTrigger_Timer : public kuTrigger {
public:
	CLASS_PROTOTYPE(kuTrigger_Timer);

	void Spawn();
	void Save(kuSaveGame* savefile) const;
	void Restore(kuRestoreGame* savefile);
	void Enable() override;
	void Disable() override;

	float random = 0.0f;
	float wait = 0.0f;
	bool on = false;
	float delay = 0.0f;
	kuStr onName;
	kuStr offName;

private:
	void PostTimer(int ms);
	void Event_Timer();
	void Event_Use(kuEntity* activator);
};

// Fires after a number of activations.
class kuTrigger_Count : public kuTrigger {
public:
	CLASS_PROTOTYPE(kuTrigger_Count);

	void Spawn();
	void Save(kuSaveGame* savefile) const;
	void Restore(kuRestoreGame* savefile);

	int goal = 0;
	int count = 0;
	float delay = 0.0f;

private:
	void Event_Trigger(kuEntity* activator);
	void Event_TriggerAction(kuEntity* activator);
};

// Damages what touches it, at most once per "delay".
class kuTrigger_Hurt : public kuTrigger {
public:
	CLASS_PROTOTYPE(kuTrigger_Hurt);

	void Spawn();
	void Save(kuSaveGame* savefile) const;
	void Restore(kuRestoreGame* savefile);

	bool on = false;
	float delay = 0.0f;
	int nextTime = 0;

private:
	void Event_Touch(kuEntity* other, trace_s* trace);
	void Event_Toggle(kuEntity* activator) { on = !on; }
};

// Fades the local player's screen, then activates its targets.
class kuTrigger_Fade : public kuTrigger {
public:
	CLASS_PROTOTYPE(kuTrigger_Fade);

private:
	void Event_Trigger(kuEntity* activator);
};

// Runs its script function for every entity inside it, each frame, while active.
class kuTrigger_Touch : public kuTrigger {
public:
	CLASS_PROTOTYPE(kuTrigger_Touch);

	~kuTrigger_Touch() override;

	void Spawn();
	void Save(kuSaveGame* savefile) const;
	void Restore(kuRestoreGame* savefile);
	void Think() override;
	void Enable() override;
	void Disable() override;
	void TouchEntities();

	kuClipModel* clipModel = nullptr;  // owned

private:
	void Event_Trigger(kuEntity* activator);
};

#endif
