#ifndef GAME_WORLD_FX_H
#define GAME_WORLD_FX_H

// Effect entities: an effect declaration played in the world, each action
// waiting its delay, lasting its duration, fading, restarting and firing the
// others, with its own light and model in the render world. Maps place them
// by their "fx" key; game code starts one-shot effects with StartFx. The
// teleporter is an effect whose delayed action moves whoever triggered it.

#include "game/Entity.h"
#include "renderer/world/RenderWorld.h"

class kuDeclFX;
struct kuFXSingleAction;

// One entity's state of one action of its effect.
struct kuFXLocalAction {
	renderLight_s renderLight;
	int lightDefHandle;  // -1 without one
	renderEntity_s renderEntity;
	int modelDefHandle;  // -1 without one
	float delay;         // seconds, of this run
	int start;           // ms; -1 finished or not started
	bool soundStarted;
	bool shakeStarted;
	bool decalDropped;
	bool launched;
};

class kuEntityFx : public kuEntity {
public:
	CLASS_PROTOTYPE(kuEntityFx);

	kuEntityFx();
	~kuEntityFx() override;

	void Spawn();
	void Save(kuSaveGame* savefile) const;
	void Restore(kuRestoreGame* savefile);

	void Think() override;
	void ClientPredictionThink() override;
	void ClientThink(const int curTime, const float fraction, const bool predict) override;
	void WriteToSnapshot(kuBitMsg& msg) const override;
	void ReadFromSnapshot(const kuBitMsg& msg) override;

	// Prepares the named effect's actions; only while not started, and on a client only with a name.
	void Setup(const char* fx);
	void Start(int time);
	void Stop();
	// The longest delay plus duration of the actions, in ms.
	int Duration() const;
	bool Done() const;
	const char* EffectName() const;
	const char* Joint() const;
	void Run(int time);

	const kuDeclFX* GetEffect() const { return fxEffect; }
	int GetStarted() const { return started; }
	int GetNextTriggerTime() const { return nextTriggerTime; }
	const kuFXLocalAction& GetAction(int i) const { return actions[i]; }
	int NumActions() const { return actions.Num(); }

	// Spawns an effect entity that starts at once, on the joint the effect names, else at the origin and axis
	// given or the entity's; bound to the entity when asked (never to the world). Null when effects are
	// skipped, the name is empty or there is no entity to place it by.
	static kuEntityFx* StartFx(const char* fx, const kuVec3* useOrigin, const kuMat3* useAxis, kuEntity* ent,
	                           bool bind);

protected:
	void Event_Trigger(kuEntity* activator);
	void Event_ClearFx();

	void CleanUp();
	void CleanUpSingleAction(const kuFXSingleAction& fxaction, kuFXLocalAction& laction);
	void ApplyFade(const kuFXSingleAction& fxaction, kuFXLocalAction& laction, int time, int actualStart);

	int started;
	int nextTriggerTime;
	const kuDeclFX* fxEffect;
	kuList<kuFXLocalAction> actions;
	kuStr systemName;

private:
	float DrawDelay(const kuFXSingleAction& fxaction);
	void RunLight(const kuFXSingleAction& fxaction, kuFXLocalAction& laction, int time);
	void RunModel(const kuFXSingleAction& fxaction, kuFXLocalAction& laction, int time);
	void RunShake(const kuFXSingleAction& fxaction, kuFXLocalAction& laction);
	void RunLaunch(const kuFXSingleAction& fxaction, kuFXLocalAction& laction);
	void RunShockwave(const kuFXSingleAction& fxaction, kuFXLocalAction& laction);
};

// Teleports the entity that triggered it when its delayed action fires.
class kuTeleporter : public kuEntityFx {
public:
	CLASS_PROTOTYPE(kuTeleporter);

private:
	void Event_DoAction(kuEntity* activator);
};

#endif
