#ifndef GAME_WEAPONS_GRABBER_H
#define GAME_WEAPONS_GRABBER_H

// The carry-and-throw tool of a weapon: while its owner holds attack it pulls a small object, a caught
// projectile, an item or a ragdoll to a point before the view, holds it for a while, shakes it near the end
// and throws it when released close enough, else drops it. The weapon embeds one and runs it each frame.

#include "game/Entity.h"
#include "game/physics/Force.h"
#include "game/world/Misc.h"

class kuSoundShader;

class kuPlayer;

class kuGrabber : public kuEntity {
public:
	CLASS_PROTOTYPE(kuGrabber);

	// What Update answers, for the weapon script and the crosshair.
	enum { IDLE = 0, TARGETING = 1, HOLDING = 2, RELEASED = 3 };

	static constexpr float HOLD_DISTANCE = 72.0f;   // the goal before the view
	static constexpr float THROW_DISTANCE = 64.0f;  // near enough the goal to throw
	static constexpr int COOLDOWN_MS = 1000;        // after a release
	static constexpr int FORCED_COOLDOWN_MS = 250;  // after a drop forced through hiding
	static constexpr int OUT_OF_REACH_MS = 500;     // out of reach this long drops
	static constexpr float DEFAULT_REACH = 384.0f;  // of the pick-up trace
	static constexpr int TRACE_CONTENTS = 0xA21;    // solid, moveable clip, projectile, render model
	static constexpr float MAX_RADIUS = 96.0f;      // of the object's bounds
	static constexpr float MAX_SPEED = 1500.0f;     // of the object
	static constexpr float THROW_SPEED = 1000.0f;   // impulse per unit of mass

	kuGrabber();
	~kuGrabber() override;

	void Save(kuSaveGame* savefile) const;
	void Restore(kuRestoreGame* savefile);

	// Makes the beams (single player) and clears the hold.
	void Initialize();
	void SetDragDistance(float distance) { trace_dist = distance; }
	float GetDragDistance() const { return trace_dist; }
	// One frame of the owner's grabber; hide forces a drop. Returns IDLE, TARGETING, HOLDING or RELEASED.
	int Update(kuPlayer* player, bool hide);

	void StartDrag(kuEntity* grabEnt, int id);
	void StopDrag(bool dropOnly);
	void ApplyShake();
	void UpdateBeams();
	// The small monsters that may be held alive, by their entity class name past its first eight characters.
	static bool grabbableAI(const char* className);

	kuEntity* GetDragged() const { return dragEnt.GetEntity(); }
	const kuForce_Grab& GetDragForce() const { return drag; }
	const kuVec3& GetLocalPlayerPoint() const { return localPlayerPoint; }
	int GetHoldEndTime() const { return endTime; }
	int GetLastFiredTime() const { return lastFiredTime; }
	bool IsHoldingAF() const { return holdingAF; }
	kuBeam* GetBeam() const { return beam.GetEntity(); }
	kuBeam* GetBeamEnd() const { return beamEnd.GetEntity(); }
	int GetWarpId() const { return warpId; }

private:
	kuEntityPtr<kuEntity> dragEnt;
	kuForce_Grab drag;
	kuVec3 saveGravity = kuVec3(0.0f, 0.0f, 0.0f);
	int id = 0;                                          // the held body, 0 for figures
	kuVec3 localPlayerPoint = kuVec3(0.0f, 0.0f, 0.0f);  // the goal in the owner's view axis
	kuEntityPtr<kuPlayer> owner;
	bool holdingAF = false;
	bool shakeForceFlip = false;
	int endTime = 0;            // game time the hold runs out
	int lastFiredTime = -1000;  // game time of the last drop or throw
	int dragFailTime = 0;       // slowed clock: last time the object was within reach of the goal
	int startDragTime = 0;      // slowed clock: when the drag began
	float trace_dist = DEFAULT_REACH;
	int savedContents = 0;  // a caught projectile's, before it was caught
	int savedClipmask = 0;
	// by spawn identifier: a map's shut-down may remove them before the weapon
	kuEntityPtr<kuBeam> beam;
	kuEntityPtr<kuBeam> beamEnd;
	int warpId = -1;

	int oldImpulseSequence = 0;  // the owner's when the drag began; not saved
	// found while the map loads: the game thread may not load declarations
	const kuSoundShader* releaseSound = nullptr;
	const kuSoundShader* dropSound = nullptr;
	void FindSounds();

	// The held object's distance from the goal right now.
	float DistanceToGoal() const;
};

#endif
