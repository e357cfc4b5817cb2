#ifndef GAME_MOVERS_TARGET_H
#define GAME_MOVERS_TARGET_H

// Target entities: each carries out one action when activated ("activate"),
// on the entities its own "target" keys name, on the player or on the game.
// Keys are read at activation, so a key rewritten later takes effect at the
// next one. The living targets are the target list's entries whose entity
// still exists, in list order.

#include "game/Entity.h"
#include "kulib/CVar.h"

extern kuCVar g_checkpoints;

// The influence target's own events.
extern const kuEventDef EV_RestoreInfluence;
extern const kuEventDef EV_GatherEntities;
extern const kuEventDef EV_Flash;
extern const kuEventDef EV_ClearFlash;

class kuTarget : public kuEntity {
public:
	CLASS_PROTOTYPE(kuTarget);

protected:
	// The living targets, in list order.
	kuList<kuEntity*> LivingTargets() const;
};

// Removes its targets and itself.
class kuTarget_Remove : public kuTarget {
public:
	CLASS_PROTOTYPE(kuTarget_Remove);
	void Event_Activate(kuEntity* activator);
};

// Shows its targets, then removes itself.
class kuTarget_Show : public kuTarget {
public:
	CLASS_PROTOTYPE(kuTarget_Show);
	void Event_Activate(kuEntity* activator);
};

// Damages its targets with "def_damage".
class kuTarget_Damage : public kuTarget {
public:
	CLASS_PROTOTYPE(kuTarget_Damage);
	void Event_Activate(kuEntity* activator);
};

// Sets the game's session command to "command".
class kuTarget_SessionCommand : public kuTarget {
public:
	CLASS_PROTOTYPE(kuTarget_SessionCommand);
	void Event_Activate(kuEntity* activator);
};

// The end of a level: the next map, or the end of the game with its achievements and unlocked skill.
class kuTarget_EndLevel : public kuTarget {
public:
	CLASS_PROTOTYPE(kuTarget_EndLevel);
	void Event_Activate(kuEntity* activator);
};

// Waits for a fresh attack press of the local player, then activates its targets.
class kuTarget_WaitForButton : public kuTarget {
public:
	CLASS_PROTOTYPE(kuTarget_WaitForButton);
	void Think() override;
	void Event_Activate(kuEntity* activator);
};

// A global shader parameter = minus the game time in seconds.
class kuTarget_SetGlobalShaderTime : public kuTarget {
public:
	CLASS_PROTOTYPE(kuTarget_SetGlobalShaderTime);
	void Event_Activate(kuEntity* activator);
};

// Colour and "shaderParm%d" keys onto its targets, optionally toggling 0 and 1.
class kuTarget_SetShaderParm : public kuTarget {
public:
	CLASS_PROTOTYPE(kuTarget_SetShaderParm);
	void Event_Activate(kuEntity* activator);
};

// The time-offset parameter of its targets = minus the game time in seconds.
class kuTarget_SetShaderTime : public kuTarget {
public:
	CLASS_PROTOTYPE(kuTarget_SetShaderTime);
	void Event_Activate(kuEntity* activator);
};

// Fades its targets' colour to its own over "fadetime".
class kuTarget_FadeEntity : public kuTarget {
public:
	CLASS_PROTOTYPE(kuTarget_FadeEntity);
	void Save(kuSaveGame* savefile) const;
	void Restore(kuRestoreGame* savefile);
	void Think() override;
	void Event_Activate(kuEntity* activator);

	kuVec4 fadeFrom = kuVec4(0.0f, 0.0f, 0.0f, 0.0f);
	int fadeStart = 0;
	int fadeEnd = 0;
};

class kuTarget_LightFadeIn : public kuTarget {
public:
	CLASS_PROTOTYPE(kuTarget_LightFadeIn);
	void Event_Activate(kuEntity* activator);
};

class kuTarget_LightFadeOut : public kuTarget {
public:
	CLASS_PROTOTYPE(kuTarget_LightFadeOut);
	void Event_Activate(kuEntity* activator);
};

// Spawns the entity definitions of its "item" keys and gives them to the local player.
class kuTarget_Give : public kuTarget {
public:
	CLASS_PROTOTYPE(kuTarget_Give);
	void Spawn();
	void Event_Activate(kuEntity* activator);
};

// Gives the "email" declaration, or a tip when the player holds no PDA.
class kuTarget_GiveEmail : public kuTarget {
public:
	CLASS_PROTOTYPE(kuTarget_GiveEmail);
	void Event_Activate(kuEntity* activator);
};

// Sets the model of its targets to "newmodel", loaded at spawn.
class kuTarget_SetModel : public kuTarget {
public:
	CLASS_PROTOTYPE(kuTarget_SetModel);
	void Spawn();
	void Event_Activate(kuEntity* activator);
};

// Puts the level under an influence for a while: lights, speakers, GUIs and static models change, world sounds
// fade, the screen flashes and the player's view changes; then everything it changed is put back.
class kuTarget_SetInfluence : public kuTarget {
public:
	CLASS_PROTOTYPE(kuTarget_SetInfluence);

	struct savedGui_t {
		kuUserInterface* gui[MAX_RENDERENTITY_GUI];
	};

	kuTarget_SetInfluence();

	void Spawn();
	void Save(kuSaveGame* savefile) const;
	// Counts past the bytes left fail through the reader; entity numbers outside the table are dropped.
	void Restore(kuRestoreGame* savefile);

	void Think() override;

	const kuList<int>& GetLightList() const { return lightList; }
	const kuList<int>& GetSoundList() const { return soundList; }
	const kuList<int>& GetGuiList() const { return guiList; }
	const kuList<int>& GetStaticList() const { return staticList; }
	bool AwaitingRestore() const { return awaitingRestore; }

private:
	kuList<int> lightList;
	kuList<int> guiList;
	kuList<int> soundList;
	kuList<int> staticList;
	float flashIn;
	float flashOut;
	float delay;
	kuStr flashInSound;
	kuStr flashOutSound;
	kuEntity* switchToView;
	int fovStartTime;
	int fovDuration;
	float fovStart;
	float fovEnd;
	bool worldSoundsFaded;
	bool awaitingRestore;
	kuList<savedGui_t> savedGuis;

	void Event_Activate(kuEntity* activator);
	void Event_RestoreInfluence();
	void Event_GatherEntities();
	void Event_Flash(float flash, int out);
	void Event_ClearFlash(float flash);
};

// Writes its "keyval" pairs (key;value) into its targets' spawn arguments and GUIs.
class kuTarget_SetKeyVal : public kuTarget {
public:
	CLASS_PROTOTYPE(kuTarget_SetKeyVal);
	void Event_Activate(kuEntity* activator);
};

// Changes the local player's field of view to "fov" over "time".
class kuTarget_SetFov : public kuTarget {
public:
	CLASS_PROTOTYPE(kuTarget_SetFov);
	void Save(kuSaveGame* savefile) const;
	void Restore(kuRestoreGame* savefile);
	void Think() override;
	void Event_Activate(kuEntity* activator);

	int fovStartTime = 0;
	int fovDuration = 0;
	float fovStart = 0.0f;
	float fovEnd = 0.0f;
};

// Becomes the local player's primary objective.
class kuTarget_SetPrimaryObjective : public kuTarget {
public:
	CLASS_PROTOTYPE(kuTarget_SetPrimaryObjective);
	void Event_Activate(kuEntity* activator);
};

// Toggles the lock of its door targets between unlocked and "locked".
class kuTarget_LockDoor : public kuTarget {
public:
	CLASS_PROTOTYPE(kuTarget_LockDoor);
	void Event_Activate(kuEntity* activator);
};

// Runs the "call" method of each target's script object on a thread of its own.
class kuTarget_CallObjectFunction : public kuTarget {
public:
	CLASS_PROTOTYPE(kuTarget_CallObjectFunction);
	void Event_Activate(kuEntity* activator);
};

// Disables or enables the players' weapons.
class kuTarget_EnableLevelWeapons : public kuTarget {
public:
	CLASS_PROTOTYPE(kuTarget_EnableLevelWeapons);
	void Event_Activate(kuEntity* activator);
};

// Shows a tip until the player walks away from where it stood.
class kuTarget_Tip : public kuTarget {
public:
	CLASS_PROTOTYPE(kuTarget_Tip);
	void Spawn() {}
	void Save(kuSaveGame* savefile) const;
	void Restore(kuRestoreGame* savefile);
	void Event_Activate(kuEntity* activator);
	void Event_GetPlayerPos();
	void Event_TipOff();

	kuVec3 playerPos = kuVec3(0.0f, 0.0f, 0.0f);
};

class kuTarget_GiveSecurity : public kuTarget {
public:
	CLASS_PROTOTYPE(kuTarget_GiveSecurity);
	void Event_Activate(kuEntity* activator);
};

// Takes every client player's weapons but the essential ones and puts the fists in their hands.
class kuTarget_RemoveWeapons : public kuTarget {
public:
	CLASS_PROTOTYPE(kuTarget_RemoveWeapons);
	void Event_Activate(kuEntity* activator);
};

// Records a level trigger in every client player's inventory.
class kuTarget_LevelTrigger : public kuTarget {
public:
	CLASS_PROTOTYPE(kuTarget_LevelTrigger);
	void Event_Activate(kuEntity* activator);
};

// An automatic save while checkpoints are on.
class kuTarget_Checkpoint : public kuTarget {
public:
	CLASS_PROTOTYPE(kuTarget_Checkpoint);
	void Event_Activate(kuEntity* activator);
};

class kuTarget_EnableStamina : public kuTarget {
public:
	CLASS_PROTOTYPE(kuTarget_EnableStamina);
	void Event_Activate(kuEntity* activator);
};

// Fades a sound class, and sound class 0 back after "fadeDuration".
class kuTarget_FadeSoundClass : public kuTarget {
public:
	CLASS_PROTOTYPE(kuTarget_FadeSoundClass);
	void Event_Activate(kuEntity* activator);
	void Event_RestoreVolume();
};

// Rumbles the local player's game pad: "high_magnitude" and "low_magnitude" for "high_duration" and
// "low_duration" ms.
class kuTarget_RumbleJoystick : public kuTarget {
public:
	CLASS_PROTOTYPE(kuTarget_RumbleJoystick);
	void Event_Activate(kuEntity* activator);
};

// Counts one occurrence of "achievement" for the local player.
class kuTarget_Achievement : public kuTarget {
public:
	CLASS_PROTOTYPE(kuTarget_Achievement);
	void Event_Activate(kuEntity* activator);
};

#endif
