// Security cameras: the sweep cycle of self-posted events, the view cone test against the players, the alarm,
// the spotlight over the cone, the camera's own render view and the fall once destroyed.

#include "game/world/SecurityCamera.h"

#include <cmath>

#include "cm/CollisionModel.h"
#include "game/Game_local.h"
#include "game/SaveGame.h"
#include "game/SysCvar.h"
#include "game/ai/Actor.h"
#include "game/world/Fx.h"
#include "game/world/Light.h"
#include "renderer/materials/Material.h"
#include "renderer/world/RenderWorld.h"

// A sweep turns the yaw in Think while a posted event waits to end it; pausing, reversing and
// sweeping again then post one another in a loop. A player in sight breaks the loop: the pending
// event is cancelled, and either the alarm follows or, if sight is lost first, the sweep resumes
// where it stopped. The same view direction and scan angle serve the sight test, the debug cone,
// the spotlight and the remote view. Once killed, the camera swaps its physics for a rigid body of
// its own and falls.
const kuEventDef EV_SecurityCam_ReverseSweep("<reverseSweep>", nullptr);
const kuEventDef EV_SecurityCam_ContinueSweep("<continueSweep>", nullptr);
const kuEventDef EV_SecurityCam_Pause("<pause>", nullptr);
const kuEventDef EV_SecurityCam_Alert("<alert>", nullptr);
const kuEventDef EV_SecurityCam_AddLight("<addLight>", nullptr);

CLASS_DECLARATION(kuEntity, kuSecurityCamera)
EVENT(EV_SecurityCam_ReverseSweep, kuSecurityCamera::Event_ReverseSweep)
EVENT(EV_SecurityCam_ContinueSweep, kuSecurityCamera::Event_ContinueSweep)
EVENT(EV_SecurityCam_Pause, kuSecurityCamera::Event_Pause)
EVENT(EV_SecurityCam_Alert, kuSecurityCamera::Event_Alert)
EVENT(EV_SecurityCam_AddLight, kuSecurityCamera::Event_AddLight)
END_CLASS

namespace {

const int SND_CHANNEL_ANY = 0;
const int CLIPMASK_CAMERA = CONTENTS_SOLID | CONTENTS_MOVEABLECLIP | CONTENTS_BODY | CONTENTS_CORPSE;

// Seconds as whole milliseconds, truncated; what an int cannot hold is clamped.
int Milliseconds(double seconds) {
	const double ms = seconds * 1000.0;
	// Only NaN differs from itself.
	if (!(ms == ms)) {
		return 0;
	}
	// The limits are tested before the cast, because casting a double outside the int range is
	// undefined.
	return ms >= 2147483647.0 ? 2147483647 : ms <= -2147483648.0 ? -2147483647 - 1 : static_cast<int>(ms);
}

}  // namespace

kuSecurityCamera::~kuSecurityCamera() {
	// the entity's physics may point into this object, which goes first
	if (GetPhysics() == &physicsObj) {
		SetPhysics(nullptr);
	}
}

void kuSecurityCamera::Spawn() {
	sweepAngle = spawnArgs.GetFloat("sweepAngle", "90");
	// The sign only chooses the first direction, then the size alone is kept: -90 begins with a
	// rising yaw, 90 with a falling one.
	negativeSweep = sweepAngle < 0.0f;
	sweepAngle = std::fabs(sweepAngle);
	health = spawnArgs.GetInt("health", "100");
	scanFov = spawnArgs.GetFloat("scanFov", "90");
	scanDist = spawnArgs.GetFloat("scanDist", "200");
	flipAxis = spawnArgs.GetInt("flipAxis") != 0;
	modelAxis = spawnArgs.GetInt("modelAxis");
	// The value indexes the rows of the orientation matrix in GetAxis, so it must stay within 0 to
	// 2.
	if (modelAxis < 0 || modelAxis > 2) {
		modelAxis = 0;
	}
	viewOffset = spawnArgs.GetVector("viewOffset", "0 0 0");
	if (Milliseconds(spawnArgs.GetFloat("sweepSpeed", DEFAULT_SWEEP_SPEED)) <= 0) {
		// a sweep must take time: its fraction divides by its length
		gameLocal.Warning("kuSecurityCamera '%s': \"sweepSpeed\" %s leaves no time for a sweep, using %s", GetName(),
		                  spawnArgs.GetString("sweepSpeed"), DEFAULT_SWEEP_SPEED);
		spawnArgs.Set("sweepSpeed", DEFAULT_SWEEP_SPEED);
	}

	if (spawnArgs.GetInt("spotLight") != 0) {
		// Posted rather than called, so the light is spawned from the event queue and not in the
		// middle of this method.
		PostEventMS(&EV_SecurityCam_AddLight, 0);
	}
	// Dividing by 360 rather than 180 takes half the angle in radians: a scan of 90 degrees gives
	// the cosine of 45, about 0.707.
	scanFovCos = kuMath::Cos(scanFov * kuMath::PI / 360.0f);

	// Must come before the first sweep, whose yaw is counted from here.
	startYaw = GetPhysics()->GetAxis().ToAngles().yaw;
	StartSweep();

	SetAlertMode(SCANNING);
	BecomeActive(TF_THINK);
	if (health != 0) {
		flags.takeDamage = true;
	}
	// Looked up once, for the place where the camera is mounted; CanSeePlayer relies on it.
	pvsArea = gameLocal.pvs.GetPVSArea(GetPhysics()->GetOrigin());

	if (spawnArgs.GetString("cameraTarget")[0] == '\0') {
		// monitors show what the camera itself sees
		spawnArgs.Set("cameraTarget", spawnArgs.GetString("name"));
	}
	kuStr clipModelName = spawnArgs.GetString("clipmodel");
	if (clipModelName.Length() == 0) {
		clipModelName = spawnArgs.GetString("model");
	}
	// The shape is loaded now but used only in Killed, where the falling body is built from it.
	if (collisionModelManager == nullptr || !collisionModelManager->TrmFromModel(clipModelName.c_str(), traceModel)) {
		gameLocal.Error("kuSecurityCamera '%s': cannot load collision model %s", GetName(), clipModelName.c_str());
		return;
	}
	GetPhysics()->SetContents(CONTENTS_SOLID);
	GetPhysics()->SetClipMask(CLIPMASK_CAMERA);
	UpdateChangeableSpawnArgs(nullptr);
}

void kuSecurityCamera::Save(kuSaveGame* savefile) const {
	savefile->WriteFloat(startYaw);
	savefile->WriteFloat(sweepAngle);
	savefile->WriteInt(modelAxis);
	savefile->WriteBool(flipAxis);
	savefile->WriteFloat(scanDist);
	savefile->WriteFloat(scanFov);
	savefile->WriteFloat(sweepStart);
	savefile->WriteFloat(sweepEnd);
	savefile->WriteBool(negativeSweep);
	savefile->WriteBool(sweeping);
	savefile->WriteInt(alertMode);
	savefile->WriteFloat(stopSweepTime);
	savefile->WriteFloat(scanFovCos);
	savefile->WriteVec3(viewOffset);
	savefile->WriteInt(pvsArea);
	savefile->WriteStaticObject(physicsObj);
	savefile->WriteTraceModel(traceModel);
}

// Reads in the order Save writes; a field added to one must be added at the same place in the
// other.
void kuSecurityCamera::Restore(kuRestoreGame* savefile) {
	savefile->ReadFloat(startYaw);
	savefile->ReadFloat(sweepAngle);
	savefile->ReadInt(modelAxis);
	savefile->ReadBool(flipAxis);
	savefile->ReadFloat(scanDist);
	savefile->ReadFloat(scanFov);
	savefile->ReadFloat(sweepStart);
	savefile->ReadFloat(sweepEnd);
	savefile->ReadBool(negativeSweep);
	savefile->ReadBool(sweeping);
	savefile->ReadInt(alertMode);
	savefile->ReadFloat(stopSweepTime);
	savefile->ReadFloat(scanFovCos);
	savefile->ReadVec3(viewOffset);
	savefile->ReadInt(pvsArea);
	savefile->ReadStaticObject(physicsObj);
	savefile->ReadTraceModel(traceModel);
	// the axis row picks a row of a 3 x 3 matrix
	if (modelAxis < 0 || modelAxis > 2) {
		modelAxis = 0;
	}
	// Only Killed gives this object a clip model, so having one tells that the camera had fallen.
	if (physicsObj.GetClipModel() != nullptr) {
		// destroyed before the save: it lies as its falling body
		RestorePhysics(&physicsObj);
	}
}

// This is the direction the camera looks in, which need not be the model's forward axis.
kuVec3 kuSecurityCamera::GetAxis() const {
	const kuVec3 dir = GetPhysics()->GetAxis()[modelAxis];
	return flipAxis ? -dir : dir;
}

// The key is tested again on each use, so a value that rounds down to 0 ms gives way to the
// default here as well as in Spawn.
float kuSecurityCamera::SweepSpeed() const {
	const float speed = spawnArgs.GetFloat("sweepSpeed", DEFAULT_SWEEP_SPEED);
	return Milliseconds(speed) > 0 ? speed : std::atof(DEFAULT_SWEEP_SPEED);
}

// The end time and the pause event are set from the same length. At time 10000 a speed of 5
// seconds ends the sweep at 15000 and posts the pause 5000 ms ahead.
void kuSecurityCamera::StartSweep() {
	sweeping = true;
	sweepStart = static_cast<float>(gameLocal.time);
	const int speed = Milliseconds(SweepSpeed());
	sweepEnd = sweepStart + static_cast<float>(speed);
	PostEventMS(&EV_SecurityCam_Pause, speed);
	StartSound("snd_moving", SOUND_CHANNEL, 0, false, nullptr);
}

void kuSecurityCamera::SetAlertMode(int mode) {
	// A mode out of range leaves the old one in place; the material parameter is written either
	// way.
	if (mode >= SCANNING && mode <= ALARMED) {
		alertMode = mode;
	}
	renderEntity.materialParms[ALERT_PARM] = static_cast<float>(alertMode);
	UpdateVisuals();
}

// ---- the sweep cycle

void kuSecurityCamera::Event_Pause() {
	// With this off, Think leaves the yaw where the sweep ended until the wait is over.
	sweeping = false;
	StopSound(SND_CHANNEL_ANY, false);
	StartSound("snd_stop", SOUND_CHANNEL, 0, false, nullptr);
	PostEventSec(&EV_SecurityCam_ReverseSweep, spawnArgs.GetFloat("sweepWait", "0.5"));
}

void kuSecurityCamera::Event_ReverseSweep() {
	negativeSweep = !negativeSweep;
	// Each sweep counts from the yaw actually reached. From 0 with an angle of 90 the camera goes
	// down to about -90, and the next sweep climbs back from there.
	startYaw = GetPhysics()->GetAxis().ToAngles().yaw;
	StartSweep();
}

void kuSecurityCamera::Event_ContinueSweep() {
	const float length = sweepEnd - sweepStart;
	// The share of the sweep done when it was stopped. A sweep from 10000 to 15000 stopped at
	// 12000 gives 0.4. Resumed at 40000, it gets a start of 38000 and an end of 43000, with the
	// pause due in 3000 ms, so the yaw goes on without a jump.
	float p = (stopSweepTime - sweepStart) / length;
	// a restored record may hold a sweep without length or a stop outside it
	if (!(length > 0.0f) || !std::isfinite(p)) {
		p = 0.0f;
	}
	const float now = static_cast<float>(gameLocal.time);
	sweepStart = now - length * p;
	const int d = Milliseconds(SweepSpeed());
	sweepEnd = sweepStart + static_cast<float>(d);
	PostEventMS(&EV_SecurityCam_Pause, Milliseconds(d * (1.0 - p) / 1000.0));
	StartSound("snd_moving", SOUND_CHANNEL, 0, false, nullptr);
	SetAlertMode(SCANNING);
	sweeping = true;
}

void kuSecurityCamera::Event_Alert() {
	SetAlertMode(ALARMED);
	StopSound(SND_CHANNEL_ANY, false);
	StartSound("snd_activate", SOUND_CHANNEL, 0, false, nullptr);
	ActivateTargets(this);
	// Cancelling first leaves a single resume event pending. It is also what ends the alarm, by
	// setting the mode back to scanning.
	CancelEvents(&EV_SecurityCam_ContinueSweep);
	PostEventSec(&EV_SecurityCam_ContinueSweep, spawnArgs.GetFloat("wait", "20"));
}

// ---- thinking and sight

void kuSecurityCamera::Think() {
	if ((thinkFlags & TF_THINK) != 0) {
		if (g_showEntityInfo.GetBool()) {
			DrawFov();
		}
		if (health <= 0) {
			// a destroyed camera looks no more; its body still falls
			BecomeInactive(TF_THINK);
		}
	}
	RunPhysics();
	// Tested anew because the health check above may just have cleared the flag.
	if ((thinkFlags & TF_THINK) != 0) {
		if (CanSeePlayer()) {
			// A sighting counts only while scanning. A player seen again while the camera is
			// losing interest has to wait for the sweep to resume.
			if (alertMode == SCANNING) {
				SetAlertMode(SIGHTED);
				stopSweepTime = static_cast<float>(gameLocal.time);
				// Pause is pending during a sweep and the reversal during a wait; left in the
				// queue, it would set the camera moving again in the middle of a sighting.
				CancelEvents(sweeping ? &EV_SecurityCam_Pause : &EV_SecurityCam_ReverseSweep);
				sweeping = false;
				StopSound(SND_CHANNEL_ANY, false);
				StartSound("snd_sight", SOUND_CHANNEL, 0, false, nullptr);
				PostEventSec(&EV_SecurityCam_Alert, spawnArgs.GetFloat("sightTime", "5"));
			}
		} else {
			if (alertMode == SIGHTED) {
				SetAlertMode(LOSINGINTEREST);
				// Sight was lost before the alarm, so the alarm is called off and the sweep
				// resumes after a shorter wait.
				CancelEvents(&EV_SecurityCam_Alert);
				PostEventSec(&EV_SecurityCam_ContinueSweep, spawnArgs.GetFloat("sightResume", "1.5"));
			}
			const float length = sweepEnd - sweepStart;
			if (sweeping && length > 0.0f) {
				// With 2000 of 5000 ms gone and an angle of 90, f is 36 degrees, added to or taken
				// from the starting yaw.
				const float f = (static_cast<float>(gameLocal.time) - sweepStart) / length * sweepAngle;
				kuAngles angles = GetPhysics()->GetAxis().ToAngles();
				angles.yaw = negativeSweep ? startYaw + f : startYaw - f;
				SetAngles(angles);
			}
		}
	}
	Present();
}

// The cheap tests of area, distance and angle come before the trace. The visibility handle has to
// be freed on both ways out.
bool kuSecurityCamera::CanSeePlayer() {
	const pvsHandle_t handle = gameLocal.pvs.SetupCurrentPVS(pvsArea, PVS_PORTAL_STATE);
	const kuVec3 origin = GetPhysics()->GetOrigin();
	const kuVec3 view = GetAxis();
	for (int i = 0; i < gameLocal.clientCount && i < MAX_CLIENTS; i++) {
		kuEntity* ent = gameLocal.entities[i];
		if (ent == nullptr || ent->flags.notarget) {
			continue;
		}
		if (!gameLocal.pvs.InCurrentPVS(handle, ent->GetPVSAreas(), ent->GetNumPVSAreas())) {
			continue;
		}
		kuVec3 dir = ent->GetPhysics()->GetOrigin() - origin;
		const float dist = dir.Length();
		if (dist > scanDist) {
			continue;
		}
		// A player exactly at the camera's origin keeps a zero direction, whose product of 0 fails
		// the cone test for scan angles below 180.
		if (dist > 0.0f) {
			dir /= dist;
		}
		// A smaller cosine means a wider angle, so this drops players outside the cone. It
		// measures to the player's origin, while the trace below goes to the eyes.
		if (dir * view < scanFovCos) {
			continue;
		}
		kuVec3 eye = ent->GetPhysics()->GetOrigin();
		if (ent->IsType(kuActor::Type)) {
			eye += static_cast<kuActor*>(ent)->EyeOffset();
		}
		trace_s tr;
		gameLocal.clip.Translation(tr, origin, eye, nullptr, mat3_identity, CONTENTS_OPAQUE, this);
		// Sight is clear if nothing opaque was hit or if the thing hit is the player itself.
		if (tr.fraction >= 1.0f || gameLocal.GetTraceEntity(tr) == ent) {
			gameLocal.pvs.FreeCurrentPVS(handle);
			return true;
		}
	}
	gameLocal.pvs.FreeCurrentPVS(handle);
	return false;
}

// ---- drawing and views

void kuSecurityCamera::Present() {
	if ((thinkFlags & TF_VISUALS) == 0) {
		return;
	}
	// Cleared here, so the model is sent again only after something asks for a visual update.
	BecomeInactive(TF_VISUALS);
	if (cameraTarget != nullptr) {
		renderEntity.remoteView = cameraTarget->GetRenderView();
	}
	if (renderEntity.hModel == nullptr || IsHidden() || gameLocal.gameRenderWorld == nullptr) {
		return;
	}
	// A handle of -1 means the renderer does not have this model yet; later calls update the same
	// entry.
	if (modelDefHandle == -1) {
		modelDefHandle = gameLocal.gameRenderWorld->AddEntityDef(&renderEntity);
	} else {
		gameLocal.gameRenderWorld->UpdateEntityDef(modelDefHandle, &renderEntity);
	}
}

renderView_s* kuSecurityCamera::GetRenderView() {
	renderView_s* rv = kuEntity::GetRenderView();
	rv->fovX = scanFov;
	rv->fovY = scanFov;
	kuAngles angles = GetAxis().ToAngles();
	// Dropping the roll keeps the picture level whichever model axis is the view axis.
	angles.roll = 0.0f;
	rv->viewAxis = angles.ToMat3();
	// The offset is added in world axes and does not turn with the camera.
	rv->viewOrigin = GetPhysics()->GetOrigin() + viewOffset;
	return rv;
}

// Expects a unit direction and builds two unit vectors square to it. A vertical direction has no
// sideways part to derive one from, so the x axis stands in. For (1, 0, 0) the results are (0, 1,
// 0) and (0, 0, -1).
void kuSecurityCamera::ConeVectors(const kuVec3& dir, kuVec3& right, kuVec3& up) const {
	if (dir.x == 0.0f && dir.y == 0.0f) {
		right = kuVec3(1.0f, 0.0f, 0.0f);
	} else {
		right = kuVec3(-dir.y, dir.x, 0.0f);
		right.Normalize();
	}
	up = right.Cross(dir);
}

void kuSecurityCamera::DrawFov() {
	if (gameLocal.gameRenderWorld == nullptr) {
		return;
	}
	const kuVec4 red(1.0f, 0.0f, 0.0f, 1.0f);
	const kuVec4 blue(0.0f, 0.0f, 1.0f, 1.0f);
	const kuVec3 origin = GetPhysics()->GetOrigin();
	const kuVec3 dir = GetAxis();
	kuVec3 right, up;
	ConeVectors(dir, right, up);
	// The cone's radius at distance 1, which is 1 for a scan of 90 degrees.
	const float r = kuMath::Tan(scanFov * kuMath::PI / 360.0f);
	const float half = r * 0.5f;
	const kuVec3 centre = origin + dir * scanDist;
	auto edge = [&](float a, float radius) {
		kuVec3 v = dir + right * (kuMath::Sin(a) * radius) + up * (kuMath::Cos(a) * radius);
		// Normalizing puts the rim points at scanDist from the camera, on a sphere rather than on
		// a flat disc.
		v.Normalize();
		return origin + v * scanDist;
	};
	kuVec3 lastEdge = edge(0.0f, r);
	kuVec3 lastHalf = edge(0.0f, half);
	for (int i = 1; i < 12; i++) {
		const float a = 2.0f * kuMath::PI * static_cast<float>(i) / 12.0f;
		const kuVec3 e = edge(a, r);
		const kuVec3 h = edge(a, half);
		gameLocal.gameRenderWorld->DebugLine(red, lastEdge, e);
		gameLocal.gameRenderWorld->DebugLine(red, origin, e);
		gameLocal.gameRenderWorld->DebugLine(blue, e, h);
		gameLocal.gameRenderWorld->DebugLine(blue, lastHalf, h);
		gameLocal.gameRenderWorld->DebugLine(blue, h, centre);
		lastEdge = e;
		lastHalf = h;
	}
}

void kuSecurityCamera::Event_AddLight() {
	const kuVec3 origin = GetPhysics()->GetOrigin();
	const kuVec3 dir = GetAxis();
	kuVec3 right, up;
	ConeVectors(dir, right, up);
	const kuVec3 target = origin + dir * scanDist;
	const float r = kuMath::Tan(scanFov * kuMath::PI / 360.0f);
	kuVec3 upEdge = dir + up * r;
	upEdge.Normalize();
	kuVec3 rightEdge = dir + right * r;
	rightEdge.Normalize();
	// the cone's edges as offsets from its far centre
	const kuVec3 lightUp = origin + upEdge * scanDist - target;
	// For 90 degrees and a distance of 200 the edge point lies 141.4 ahead and 141.4 aside, so the
	// offset is 58.6 back and 141.4 aside.
	const kuVec3 lightRight = origin + rightEdge * scanDist - target;

	// A projected light reads its three vectors from its own origin, in the frame its "angle" turns it to:
	// the far centre goes in as its offset from the camera, and all three are turned back by that angle, so
	// that the light's frustum is the camera's cone.
	const float yaw = GetPhysics()->GetAxis()[0].ToYaw();
	const kuMat3 lightAxis = kuAngles(0.0f, yaw, 0.0f).ToMat3();
	auto inLightFrame = [&lightAxis](const kuVec3& v) {
		// The product with each axis row gives the vector's coordinates in the light's frame.
		return kuVec3(v * lightAxis[0], v * lightAxis[1], v * lightAxis[2]);
	};
	kuDict args;
	args.Set("origin", (origin + spawnArgs.GetVector("lightOffset", "0 0 0")).ToString(2));
	args.Set("light_target", inLightFrame(target - origin).ToString(2));
	args.Set("light_right", inLightFrame(lightRight).ToString(2));
	args.Set("light_up", inLightFrame(lightUp).ToString(2));
	args.Set("angle", va("%f", yaw));
	kuEntity* light = gameLocal.SpawnEntityType(kuLight::Type, &args);
	if (light == nullptr) {
		return;
	}
	// Bound to the camera, the light follows its sweep.
	light->Bind(this, true);
	light->UpdateVisuals();
}

// ---- damage

bool kuSecurityCamera::Pain(kuEntity*, kuEntity*, int, const kuVec3&, int) {
	const char* fx = spawnArgs.GetString("fx_damage");
	if (fx[0] != '\0') {
		kuEntityFx::StartFx(fx, nullptr, nullptr, this, true);
	}
	return true;
}

void kuSecurityCamera::Killed(kuEntity*, kuEntity*, int, const kuVec3&, int) {
	sweeping = false;
	StopSound(SND_CHANNEL_ANY, false);
	const char* fx = spawnArgs.GetString("fx_destroyed");
	if (fx[0] != '\0') {
		kuEntityFx::StartFx(fx, nullptr, nullptr, this, true);
	}
	// A second kill stops the sound and plays the effect again but must not rebuild the body.
	if (GetPhysics() == &physicsObj) {
		// already fallen
		return;
	}
	physicsObj.SetSelf(this);
	physicsObj.SetClipModel(new kuClipModel(traceModel), 0.02f, 0);
	// Position and orientation are copied from the old physics, so this has to happen before
	// SetPhysics replaces it.
	physicsObj.SetOrigin(GetPhysics()->GetOrigin());
	physicsObj.SetAxis(GetPhysics()->GetAxis());
	physicsObj.SetBouncyness(0.2f);
	physicsObj.SetFriction(0.6f, 0.6f, 0.2f);
	physicsObj.SetGravity(gameLocal.GetGravity());
	physicsObj.SetContents(CONTENTS_SOLID);
	physicsObj.SetClipMask(CLIPMASK_CAMERA);
	// From here on the entity points into its own member, which is why the destructor detaches it.
	SetPhysics(&physicsObj);
	physicsObj.DropToFloor();
}
