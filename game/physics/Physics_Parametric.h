#ifndef GAME_PHYSICS_PHYSICS_PARAMETRIC_H
#define GAME_PHYSICS_PHYSICS_PARAMETRIC_H

// The physics of movers: the pose is not simulated but a function of time,
// given by a linear and an angular extrapolation, interpolations with
// acceleration and deceleration that take their place while they last, and
// optionally a spline path. A pusher moves what is in its way and stays put
// when that fails.

#include "cm/CollisionModel.h"
#include "game/physics/Physics_Base.h"
#include "kulib/math/Angles.h"
#include "kulib/math/Curve.h"
#include "kulib/math/Extrapolate.h"
#include "kulib/math/Interpolate.h"
#include "kulib/math/Quat.h"

class kuSaveGame;
class kuRestoreGame;

struct parametricPState_s {
	int time;
	int atRest;  // -1 while moving, else the time it came to rest
	kuVec3 origin;
	kuAngles angles;
	kuMat3 axis;
	kuVec3 localOrigin;  // from the descriptions; relative to the master when bound
	kuAngles localAngles;
	kuExtrapolate<kuVec3> linearExtrapolation;
	kuExtrapolate<kuAngles> angularExtrapolation;
	kuAccelDecelInterpolation<kuVec3> linearInterpolation;  // in place of the extrapolation while it lasts
	kuAccelDecelInterpolation<kuAngles> angularInterpolation;
	kuCurve_Spline<kuVec3>* spline;                      // owned; in place of both linear descriptions
	kuAccelDecelInterpolation<float> splineInterpolate;  // the distance along the spline
	bool useSplineAngles;
};

// One snapshot pose.
struct parametricInterpolatePState_t {
	kuVec3 origin;
	kuQuat axis;
};

void kuPhysics_Parametric_SavePState(kuSaveGame* savefile, const parametricPState_s& state);
// The spline is not read: the owner installs its own again.
void kuPhysics_Parametric_RestorePState(kuRestoreGame* savefile, parametricPState_s& state);

class kuPhysics_Parametric : public kuPhysics_Base {
public:
	CLASS_PROTOTYPE(kuPhysics_Parametric);

	kuPhysics_Parametric();
	~kuPhysics_Parametric() override;
	kuPhysics_Parametric(const kuPhysics_Parametric&) = delete;
	kuPhysics_Parametric& operator=(const kuPhysics_Parametric&) = delete;

	void Save(kuSaveGame* savefile) const;
	void Restore(kuRestoreGame* savefile);

	void SetPusher(int flags) {
		isPusher = true;
		pushFlags = flags;
	}
	bool IsPusher() const { return isPusher; }

	void SetLinearExtrapolation(int type, int time, int duration, const kuVec3& base, const kuVec3& speed,
	                            const kuVec3& baseSpeed);
	void SetAngularExtrapolation(int type, int time, int duration, const kuAngles& base, const kuAngles& speed,
	                             const kuAngles& baseSpeed);
	int GetLinearExtrapolationType() const { return current.linearExtrapolation.GetExtrapolationType(); }
	int GetAngularExtrapolationType() const { return current.angularExtrapolation.GetExtrapolationType(); }

	void SetLinearInterpolation(int time, int accelTime, int decelTime, int duration, const kuVec3& startPos,
	                            const kuVec3& endPos);
	void SetAngularInterpolation(int time, int accelTime, int decelTime, int duration, const kuAngles& startAng,
	                             const kuAngles& endAng);

	// Takes the spline over (none removes the present one).
	void SetSpline(kuCurve_Spline<kuVec3>* spline, int accelTime, int decelTime, bool useSplineAngles);
	kuCurve_Spline<kuVec3>* GetSpline() const { return current.spline; }
	int GetSplineAcceleration() const { return current.splineInterpolate.GetAcceleration(); }
	int GetSplineDeceleration() const { return current.splineInterpolate.GetDeceleration(); }
	bool UsingSplineAngles() const { return current.useSplineAngles; }

	void GetLocalOrigin(kuVec3& curOrigin) const { curOrigin = current.localOrigin; }
	void GetLocalAngles(kuAngles& curAngles) const { curAngles = current.localAngles; }
	void GetAngles(kuAngles& curAngles) const { curAngles = current.angles; }

	// ---- the physics interface
	void SetClipModel(kuClipModel* model, float density, int id = 0, bool freeOld = true) override;
	kuClipModel* GetClipModel(int id = 0) const override { return clipModel; }
	int GetNumClipModels() const override { return clipModel != nullptr ? 1 : 0; }
	void SetMass(float mass, int id = -1) override {}
	float GetMass(int id = -1) const override { return 0.0f; }
	void SetContents(int contents, int id = -1) override;
	int GetContents(int id = -1) const override;
	const kuBounds& GetBounds(int id = -1) const override;
	const kuBounds& GetAbsBounds(int id = -1) const override;

	bool Evaluate(int timeStepMSec, int endTimeMSec) override;
	// Between the two latest snapshots, on a client.
	bool Interpolate(const float fraction) override;
	void UpdateTime(int endTimeMSec) override;
	int GetTime() const override { return current.time; }

	void Activate() override;
	bool IsAtRest() const override { return current.atRest >= 0; }
	int GetRestStartTime() const override { return current.atRest; }
	bool IsPushable() const override { return false; }

	// The spline is shared by the copy, not duplicated.
	void SaveState() override { saved = current; }
	void RestoreState() override;

	void SetOrigin(const kuVec3& newOrigin, int id = -1) override;
	void SetAxis(const kuMat3& newAxis, int id = -1) override;
	void Translate(const kuVec3& translation, int id = -1) override {}
	void Rotate(const kuRotation& rotation, int id = -1) override {}
	const kuVec3& GetOrigin(int id = 0) const override { return current.origin; }
	const kuMat3& GetAxis(int id = 0) const override { return current.axis; }
	void SetLinearVelocity(const kuVec3& newLinearVelocity, int id = 0) override;
	void SetAngularVelocity(const kuVec3& newAngularVelocity, int id = 0) override;
	// Both answer in one vector shared by every mover, overwritten by the next call.
	const kuVec3& GetLinearVelocity(int id = 0) const override;
	const kuVec3& GetAngularVelocity(int id = 0) const override;

	void DisableClip() override;
	void EnableClip() override;
	void UnlinkClip() override;
	void LinkClip() override;

	void SetMaster(kuEntity* master, const bool orientated = true) override;

	const trace_s* GetBlockingInfo() const override { return isBlocked ? &pushResults : nullptr; }
	kuEntity* GetBlockingEntity() const override;
	int GetLinearEndTime() const override;
	int GetAngularEndTime() const override;

	// Seven raw floats: the origin and the orientation as a full quaternion.
	void WriteToSnapshot(kuBitMsg& msg) const override;
	void ReadFromSnapshot(const kuBitMsg& msg) override;

	const parametricPState_s& GetCurrentState() const { return current; }

private:
	parametricPState_s current;
	parametricPState_s saved;
	parametricInterpolatePState_t previous;
	parametricInterpolatePState_t next;
	bool isPusher;
	kuClipModel* clipModel;  // owned
	int pushFlags;
	trace_s pushResults;
	bool isBlocked;
	bool hasMaster;
	bool isOrientated;

	void Link();
	bool TestIfAtRest() const;
	void MasterPosition(kuVec3& masterOrigin, kuMat3& masterAxis) const;
};

#endif
