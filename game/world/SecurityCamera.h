#ifndef GAME_WORLD_SECURITYCAMERA_H
#define GAME_WORLD_SECURITYCAMERA_H

// A camera on the wall: it sweeps back and forth about its yaw, looks for players inside its view cone, fires its
// targets when one stays in view, can light its cone with a spotlight, serves monitors as a render view, and falls
// as a rigid body once destroyed.

#include "game/Entity.h"
#include "game/physics/Physics_RigidBody.h"
#include "kulib/geometry/TraceModel.h"

// The sweep cycle's events, which the camera posts to itself.
extern const kuEventDef EV_SecurityCam_ReverseSweep;   // "<reverseSweep>"
extern const kuEventDef EV_SecurityCam_ContinueSweep;  // "<continueSweep>"
extern const kuEventDef EV_SecurityCam_Pause;          // "<pause>"
extern const kuEventDef EV_SecurityCam_Alert;          // "<alert>"
extern const kuEventDef EV_SecurityCam_AddLight;       // "<addLight>"

class kuSecurityCamera : public kuEntity {
public:
	CLASS_PROTOTYPE(kuSecurityCamera);

	enum { SCANNING = 0, LOSINGINTEREST = 1, SIGHTED = 2, ALARMED = 3 };
	static constexpr int ALERT_PARM = 7;     // the alert mode as a float, for the material
	static constexpr int SOUND_CHANNEL = 3;  // the sweep, sight and alarm sounds
	static constexpr const char* DEFAULT_SWEEP_SPEED = "5";

	~kuSecurityCamera() override;

	void Spawn();
	void Save(kuSaveGame* savefile) const;
	void Restore(kuRestoreGame* savefile);

	renderView_s* GetRenderView() override;
	void Think() override;
	void Present() override;
	bool Pain(kuEntity* inflictor, kuEntity* attacker, int damage, const kuVec3& dir, int location) override;
	void Killed(kuEntity* inflictor, kuEntity* attacker, int damage, const kuVec3& dir, int location) override;

	// The view direction: row modelAxis of the physics axis, negated with flipAxis.
	kuVec3 GetAxis() const;
	// Seconds per sweep; a value that leaves no time for a sweep is the default.
	float SweepSpeed() const;
	bool CanSeePlayer();

	int GetAlertMode() const { return alertMode; }
	bool IsSweeping() const { return sweeping; }
	bool NegativeSweep() const { return negativeSweep; }
	float GetSweepAngle() const { return sweepAngle; }
	float GetStartYaw() const { return startYaw; }
	float GetSweepStart() const { return sweepStart; }
	float GetSweepEnd() const { return sweepEnd; }
	float GetStopSweepTime() const { return stopSweepTime; }
	int GetModelAxis() const { return modelAxis; }
	float GetScanFovCos() const { return scanFovCos; }
	const kuPhysics_RigidBody& GetFallingBody() const { return physicsObj; }

private:
	float startYaw = 0.0f;
	float sweepAngle = 0.0f;
	int modelAxis = 0;
	bool flipAxis = false;
	float scanDist = 0.0f;
	float scanFov = 0.0f;
	float sweepStart = 0.0f;
	float sweepEnd = 0.0f;
	bool negativeSweep = false;
	bool sweeping = false;
	int alertMode = SCANNING;
	float stopSweepTime = 0.0f;
	float scanFovCos = 0.0f;
	kuVec3 viewOffset = kuVec3(0.0f, 0.0f, 0.0f);
	int pvsArea = -1;
	kuPhysics_RigidBody physicsObj;
	kuTraceModel traceModel;

	void StartSweep();
	void SetAlertMode(int mode);
	void DrawFov();
	// The two vectors normal to the view direction that the cone's edge is built on.
	void ConeVectors(const kuVec3& dir, kuVec3& right, kuVec3& up) const;

	void Event_ReverseSweep();
	void Event_ContinueSweep();
	void Event_Pause();
	void Event_Alert();
	void Event_AddLight();
};

#endif
