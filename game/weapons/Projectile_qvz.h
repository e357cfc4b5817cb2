#ifndef GAME_WEAPONS_PROJECTILE_QVZ_H
#define GAME_WEAPONS_PROJECTILE_QVZ_H

// The QVZ weapon's projectile: it spins with a second model while it flies,
// draws beams to the actors that were near its launch and damages them in
// turn, and hits each of them with its explosion.

#include "game/weapons/Projectile.h"

extern const kuEventDef EV_RemoveBeams;  // "<removeBeams>"

struct beamTarget_t {
	kuEntityPtr<kuEntity> target;
	renderEntity_s renderEntity;
	int modelDefHandle;
};

class kuQVZProjectile : public kuProjectile {
public:
	CLASS_PROTOTYPE(kuQVZProjectile);

	// The named boss and its definition, whose beams end at its chest.
	static constexpr const char* BOSS_NAME = "monster_boss_v3er_zadavedu_1";
	static constexpr const char* BOSS_DEF = "monster_boss_v3er_zadavedu";
	static constexpr const char* BOSS_JOINT = "Chest1";
	// How often the beams may damage, in ms.
	static constexpr int DAMAGE_PERIOD = 333;

	kuQVZProjectile();
	~kuQVZProjectile() override;

	void Spawn();
	void Save(kuSaveGame* savefile) const;
	void Restore(kuRestoreGame* savefile);

	void Launch(const kuVec3& start, const kuVec3& dir, const kuVec3& pushVelocity, const float timeSinceFire = 0.0f,
	            const float launchPower = 1.0f, const float dmgPower = 1.0f) override;
	void Think() override;
	void Explode(const trace_s& collision, kuEntity* ignore) override;

	// Frees every beam and turns the local player's vision overlay off.
	void FreeBeams();

	int NumBeams() const { return beamTargets.Num(); }
	const beamTarget_t& Beam(int i) const { return beamTargets[i]; }
	const renderEntity_s& GetSecondModel() const { return secondModel; }
	int GetSecondModelHandle() const { return secondModelDefHandle; }
	int GetNextDamageTime() const { return nextDamageTime; }

private:
	kuList<beamTarget_t> beamTargets;
	renderEntity_s secondModel;
	int secondModelDefHandle = -1;
	int nextDamageTime = 0;
	kuStr damageFreqDef;

	// The second model from "model_two", at the origin and axis given; false without one.
	bool SetupSecondModel(const kuVec3& origin, const kuMat3& axis);
	void AddBeamTarget(kuEntity* ent, float width, const kuDeclSkin* skin);
	// The boss's chest at the current time, on its own clock in single player.
	static bool BossChest(kuEntity* boss, kuVec3& out);

	void Event_RemoveBeams();
};

#endif
