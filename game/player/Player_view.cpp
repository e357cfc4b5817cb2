// The player's first-person view: eye position, bob and its step and landing
// dips, the field of view with zoom, the third-person camera, the render view,
// the place of the view weapon, and the influence state of scripted events.

#include <cmath>

#include "framework/Common.h"
#include "framework/decls/DeclManager.h"
#include "game/Game_local.h"
#include "game/SysCvar.h"
#include "game/physics/Clip.h"
#include "game/player/Player.h"
#include "game/weapons/Projectile.h"
#include "game/weapons/Weapon.h"
#include "game/world/Camera.h"
#include "kulib/geometry/TraceModel.h"
#include "renderer/materials/Material.h"

namespace {

// v * m with v a row vector, and v in the frame of m.
kuVec3 FromFrame(const kuVec3& v, const kuMat3& m) {
	return v.x * m[0] + v.y * m[1] + v.z * m[2];
}
// Undoes FromFrame as long as the rows of m are perpendicular unit vectors.
kuVec3 ToFrame(const kuVec3& v, const kuMat3& m) {
	return kuVec3(v * m[0], v * m[1], v * m[2]);
}

float Clamp(float v, float lo, float hi) {
	return v < lo ? lo : (v > hi ? hi : v);
}

// The view of a camera entity: a camera's own view parameters, else its render view when it keeps one, else
// where it stands.
void CameraViewParms(kuEntity* camera, renderView_s* view) {
	if (camera->IsType(kuCamera::Type)) {
		static_cast<kuCamera*>(camera)->GetViewParms(view);
		return;
	}
	if (const renderView_s* own = camera->GetRenderView()) {
		view->viewOrigin = own->viewOrigin;
		view->viewAxis = own->viewAxis;
		view->fovX = own->fovX;
		view->fovY = own->fovY;
		return;
	}
	view->viewOrigin = camera->GetPhysics()->GetOrigin();
	view->viewAxis = camera->GetPhysics()->GetAxis();
	gameLocal.CalcFov(g_fov.GetFloat(), view->fovX, view->fovY);
}

}  // namespace

kuVec3 kuPlayer::GetEyePosition() const {
	// On a client, other players are drawn at the smoothed origin that GetPhysicsToVisualTransform
	// keeps, so their eyes are measured from there as well.
	const bool otherClient = common->IsClient() && entityNumber != gameLocal.GetLocalClientNum();
	const kuVec3& org = otherClient ? smoothedOrigin : GetPhysics()->GetOrigin();
	// The gravity normal points down, so the negated height raises the eye against gravity.
	return org + GetPhysics()->GetGravityNormal() * -EyeHeight();
}

// A dead player gets a fixed tilt, without bob or kick, and keeps just the yaw.
void kuPlayer::GetViewPos(kuVec3& origin, kuMat3& axis) const {
	if (health <= 0) {
		axis = kuAngles(-15.0f, viewAngles.yaw, 40.0f).ToMat3();
		origin = GetEyePosition();
		return;
	}
	const kuAngles kick = playerView.AngleOffset();
	const kuAngles angles(viewAngles.pitch + viewBobAngles.pitch + kick.pitch,
	                      viewAngles.yaw + viewBobAngles.yaw + kick.yaw,
	                      viewAngles.roll + viewBobAngles.roll + kick.roll);
	axis = angles.ToMat3() * physicsObj.GetGravityAxis();
	origin = GetEyePosition() + viewBob;
	// the view pivots about the head's nodal point, below and behind the eye
	origin += physicsObj.GetGravityNormal() * g_viewNodalZ.GetFloat();
	// For a level view the vertical shift here cancels the one along gravity above, leaving just
	// the forward part. Once the view tilts, the two no longer cancel and the eye swings around
	// the pivot.
	origin += axis[0] * g_viewNodalX.GetFloat() + axis[2] * g_viewNodalZ.GetFloat();
}

void kuPlayer::CalculateFirstPersonView() {
	const int modelView = pm_modelView.GetInteger();
	// Mode 1 uses the model's camera joint throughout, mode 2 just after death.
	if (modelView == 1 || (modelView == 2 && health <= 0)) {
		kuAnimator* anim = GetAnimator();
		kuVec3 jointOrigin;
		kuMat3 jointAxis;
		const jointHandle_t joint = anim != nullptr ? anim->GetJointHandle("camera") : -1;
		if (joint >= 0 && anim->GetJointTransform(joint, gameLocal.time, jointOrigin, jointAxis)) {
			kuAngles ang = viewBobAngles + playerView.AngleOffset();
			// The joint's axis is relative to the body, so the body's yaw is added to bring it
			// into the world.
			ang.yaw += viewAxis[0].ToYaw();
			const kuMat3 bodyAxis = viewAxis * physicsObj.GetGravityAxis();
			firstPersonViewOrigin = physicsObj.GetOrigin() + viewBob + FromFrame(jointOrigin + modelOffset, bodyAxis);
			firstPersonViewAxis = jointAxis * ang.ToMat3() * physicsObj.GetGravityAxis();
			return;
		}
		// a model without a camera joint looks from the eye along the view
		firstPersonViewOrigin = GetEyePosition();
		firstPersonViewAxis = viewAngles.ToMat3() * physicsObj.GetGravityAxis();
		return;
	}
	GetViewPos(firstPersonViewOrigin, firstPersonViewAxis);
}

void kuPlayer::BobCycle(const kuVec3& pushVelocity) {
	const kuVec3 gravityDir = physicsObj.GetGravityNormal();
	const kuVec3 vel = physicsObj.GetLinearVelocity() - pushVelocity;
	// Removes the part along gravity: a velocity of (100, 0, -300) with gravity pointing down
	// leaves (100, 0, 0), so falling adds nothing to xyspeed.
	const kuVec3 flat = vel - gravityDir * (vel * gravityDir);
	xyspeed = flat.Length();

	// Other players on a client need xyspeed but no view bob, so the return comes after the speed
	// is set.
	if (common->IsClient() && entityNumber != gameLocal.GetLocalClientNum()) {
		viewBobAngles.Zero();
		viewBob.Zero();
		return;
	}

	const bool crouching = physicsObj.IsCrouching();
	// Stopping, leaving the ground or slowing to a crawl resets the cycle, so the next walk starts
	// at the beginning of a step.
	if (!physicsObj.HasGroundContacts() || influenceLevel == 2 || (common->IsMultiplayer() && spectating) ||
	    (usercmd.forwardMove == 0 && usercmd.rightMove == 0) || xyspeed <= 5.0f) {
		bobCycle = 0;
		bobFoot = 0;
		bobfracsin = 0.0f;
	} else {
		const float bobmove = crouching ? pm_crouchbob.GetFloat()
		                                : pm_walkbob.GetFloat() * (1.0f - bobFrac) + pm_runbob.GetFloat() * bobFrac;
		const int old = bobCycle;
		// The cycle has 256 units, 128 for each foot. With 16 ms at a rate of 0.3, a cycle of 126
		// goes to 130, which is the second foot at phase 2.
		const int next = static_cast<int>(static_cast<float>(gameLocal.time - gameLocal.previousTime) * bobmove + old);
		bobCycle = next & 255;
		bobFoot = (next & 255) >> 7;
		// Half a sine wave per step: zero where the feet change and highest in the middle, so the
		// change of foot makes no jump.
		bobfracsin = std::fabs(std::sin(static_cast<float>(next & 127) / 127.0f * kuMath::PI));
	}

	viewBobAngles.Zero();
	const kuMat3 viewaxis = viewAngles.ToMat3() * physicsObj.GetGravityAxis();
	viewBobAngles.pitch += (vel * viewaxis[0]) * pm_runpitch.GetFloat();
	viewBobAngles.roll -= (vel * viewaxis[1]) * pm_runroll.GetFloat();

	// the bob shows at low speeds too
	const float speed = xyspeed > 200.0f ? xyspeed : 200.0f;
	float delta = bobfracsin * pm_bobpitch.GetFloat() * speed;
	if (crouching) {
		delta *= 3.0f;
	}
	viewBobAngles.pitch += delta;
	delta = bobfracsin * pm_bobroll.GetFloat() * speed;
	if (crouching) {
		delta *= 3.0f;
	}
	// The roll swings to the other side with each foot, while the pitch dips the same way for
	// both.
	if ((bobFoot & 1) != 0) {
		delta = -delta;
	}
	viewBobAngles.roll += delta;

	viewBob.Zero();
	const int now = gameLocal.time;
	if (physicsObj.HasSteppedUp()) {
		const int d = now - stepUpTime;
		if (d < 200) {
			// What is left of the previous step is carried into the new one: a step of 16 followed
			// 100 ms later by one of 8 gives 16 * 0.5 + 8 = 16. The sum is capped at two full
			// steps.
			stepUpDelta = stepUpDelta * static_cast<float>(200 - d) / 200.0f + physicsObj.GetStepUp();
		} else {
			stepUpDelta = physicsObj.GetStepUp();
		}
		if (stepUpDelta > 2.0f * pm_stepsize.GetFloat()) {
			stepUpDelta = 2.0f * pm_stepsize.GetFloat();
		}
		stepUpTime = now;
	}
	const int sinceStep = now - stepUpTime;
	if (sinceStep < 200) {
		// The physics lifts the player at once; the view starts lower by the step's height and
		// catches up over 200 ms.
		viewBob += gravityDir * (stepUpDelta * static_cast<float>(200 - sinceStep) / 200.0f);
	}

	const float bobUp = bobfracsin * xyspeed * pm_bobup.GetFloat();
	viewBob.z += bobUp < 6.0f ? bobUp : 6.0f;

	const int sinceLand = now - landTime;
	float f = 0.0f;
	// The landing offset grows for 150 ms and fades over the next 300. With a landChange of -8 the
	// view is 4 lower at 75 ms, 8 lower at 150 ms and 4 lower again at 300 ms.
	if (sinceLand < 150) {
		f = static_cast<float>(sinceLand) / 150.0f * static_cast<float>(landChange);
	} else if (sinceLand < 450) {
		f = (1.0f - static_cast<float>(sinceLand - 150) / 300.0f) * static_cast<float>(landChange);
	}
	viewBob -= gravityDir * f;
}

float kuPlayer::DefaultFov() const {
	float fov = g_fov.GetFloat();
	if (common->IsMultiplayer()) {
		fov = Clamp(fov, 80.0f, 120.0f);
	}
	return fov;
}

// The cases go by priority: the effect, the influence, a running transition, the held zoom, then
// the setting. Think passes false when a zoom begins, because the button is already down and the
// weapon's zoom would otherwise be both start and end.
float kuPlayer::CalcFov(bool honorZoom) {
	if (fxFov) {
		// Swings between the default and 20 degrees more, about once every 628 ms.
		return static_cast<float>(DefaultFov() + 10.0 + std::cos((gameLocal.time + 2000) * 0.01) * 10.0);
	}
	if (influenceFov != 0.0f) {
		return influenceFov;
	}
	float fov = 0.0f;
	kuWeapon* w = weapon.GetEntity();
	if (!zoomFov.IsDone(gameLocal.time)) {
		fov = zoomFov.GetCurrentValue(gameLocal.time);
	} else if (honorZoom && (usercmd.buttons & BUTTON_ZOOM) != 0 && w != nullptr) {
		fov = static_cast<float>(w->GetZoomFov());
	} else {
		fov = g_fov.GetFloat();
		if (common->IsMultiplayer()) {
			return Clamp(fov, 80.0f, 120.0f);
		}
	}
	// a value outside the range, or none at all, must not reach the renderer
	if (!(fov >= 1.0f)) {
		// The negated test also catches a NaN, for which a plain "less than 1" would be false.
		fov = 1.0f;
	}
	return fov > 179.0f ? 179.0f : fov;
}

kuVec3 kuPlayer::GunAcceleratingOffset() {
	kuVec3 ofs = vec3_origin;
	kuWeapon* w = weapon.GetEntity();
	if (w == nullptr) {
		return ofs;
	}
	float weaponOffsetTime = 0.0f;
	float weaponOffsetScale = 0.0f;
	w->GetWeaponTimeOffsets(&weaponOffsetTime, &weaponOffsetScale);
	// Entries further back than the ring's size have been overwritten, so the walk stops before
	// reaching them.
	const int stop = currentLoggedAccel > NUM_LOGGED_ACCELS ? currentLoggedAccel - NUM_LOGGED_ACCELS : 0;
	for (int i = currentLoggedAccel - 1; i > stop; i--) {
		const loggedAccel_t& acc = loggedAccel[i & (NUM_LOGGED_ACCELS - 1)];
		const float age = static_cast<float>(gameLocal.time - acc.time);
		// Entries are in order of time, so the first one too old ends the walk. With an offset
		// time of 0 this also leaves before the division.
		if (!(age < weaponOffsetTime)) {
			break;
		}
		// The factor goes from 0 to minus the scale at half the offset time and back to 0, so the
		// weapon lags behind a change of movement and then recovers.
		const float f = (std::cos(age / weaponOffsetTime * kuMath::TWO_PI) - 1.0f) * 0.5f * weaponOffsetScale;
		ofs += acc.dir * f;
	}
	return ofs;
}

kuAngles kuPlayer::GunTurningOffset() {
	kuAngles a = ang_zero;
	kuWeapon* w = weapon.GetEntity();
	// In the first frames the history is not yet filled, so no offset is given.
	if (w == nullptr || gameLocal.frameNumber < NUM_LOGGED_VIEW_ANGLES) {
		return a;
	}
	int averages = 0;
	float scale = 0.0f;
	float max = 0.0f;
	w->GetWeaponAngleOffsets(&averages, &scale, &max);
	const kuAngles current = loggedViewAngles[gameLocal.frameNumber & (NUM_LOGGED_VIEW_ANGLES - 1)];
	// more averages than the history holds would read entries twice
	if (averages > NUM_LOGGED_VIEW_ANGLES) {
		averages = NUM_LOGGED_VIEW_ANGLES;
	}
	if (averages >= 2) {
		const float n = static_cast<float>(averages);
		for (int k = 1; k < averages; k++) {
			const kuAngles& prev = loggedViewAngles[(gameLocal.frameNumber - k) & (NUM_LOGGED_VIEW_ANGLES - 1)];
			// Taken the short way round: 179 before and -179 now differ by 358, which becomes -2.
			float yaw = prev.yaw - current.yaw;
			yaw = std::fmod(yaw, 360.0f);
			if (yaw > 180.0f) {
				yaw -= 360.0f;
			} else if (yaw < -180.0f) {
				yaw += 360.0f;
			}
			// The current frame counts as one of the n with a difference of zero: for 3 averages,
			// earlier yaws 2 and 4 ahead give (2 + 4) / 3 = 2.
			a.pitch += (prev.pitch - current.pitch) / n;
			a.yaw += yaw / n;
			a.roll += (prev.roll - current.roll) / n;
		}
	}
	a *= scale;
	for (int i = 0; i < 3; i++) {
		// Limited after scaling, so max applies to the final angle.
		a[i] = Clamp(a[i], -max, max);
	}
	return a;
}

void kuPlayer::CalculateViewWeaponPos(kuVec3& origin, kuMat3& axis) {
	const kuVec3 accel = GunAcceleratingOffset();
	origin = firstPersonViewOrigin + firstPersonViewAxis[0] * (g_gun_x.GetFloat() + accel.x) +
	         firstPersonViewAxis[1] * (g_gun_y.GetFloat() + accel.y) +
	         firstPersonViewAxis[2] * (g_gun_z.GetFloat() + accel.z);

	float scale = xyspeed;
	// Bit 128 marks the second foot, as bobFoot does, so yaw and roll swing over with each step.
	if ((bobCycle & 128) != 0) {
		scale = -scale;
	}
	kuAngles angles(bobfracsin * xyspeed * 0.005f, bobfracsin * scale * 0.01f, bobfracsin * scale * 0.005f);
	if (!common->IsMultiplayer()) {
		angles += GunTurningOffset();
	} else {
		angles += GunTurningOffset() * g_mpWeaponAngleScale.GetFloat();
	}

	const kuVec3 gravity = physicsObj.GetGravityNormal();
	const int d = gameLocal.time - landTime;
	// The view origin already holds the full landing offset from BobCycle; a further quarter of it
	// makes the weapon dip more than the view, on the same timing.
	if (d < 150) {
		origin -= gravity * (static_cast<float>(landChange) * 0.25f * static_cast<float>(d) / 150.0f);
	} else if (d < 450) {
		origin -= gravity * (static_cast<float>(landChange) * 0.25f * static_cast<float>(450 - d) / 300.0f);
	}

	// A slow sway of about 0.4 degrees when standing still, growing with speed and repeating about
	// every 6.3 seconds.
	const float idle = (xyspeed + 40.0f) * std::sin(static_cast<float>(gameLocal.time) * 0.001f) * 0.01f;
	angles.pitch += idle;
	angles.yaw += idle;
	angles.roll += idle;

	// The scale is part of the axis, so with a g_gunScale other than 1 its rows are not unit
	// vectors.
	axis = angles.ToMat3() * g_gunScale.GetFloat() * firstPersonViewAxis;
}

void kuPlayer::OffsetThirdPersonView(float angle, float range, float height, bool clip) {
	kuAngles angles = viewAngles;
	kuVec3 origin;
	kuMat3 axis;
	GetViewPos(origin, axis);
	// A camera turned around the player ignores the view's pitch and so stays level.
	if (angle != 0.0f) {
		angles.pitch = 0.0f;
	}
	if (angles.pitch > 45.0f) {
		angles.pitch = 45.0f;
	}
	const kuVec3 focusDir = angles.ToForward();
	kuVec3 view = origin;
	view.z += 8.0f + height;

	// The camera is placed using half the pitch, so it rises and sinks less than the player's view
	// does; the final pitch is worked out afterwards from the focus point.
	angles.pitch *= 0.5f;
	renderView.viewAxis = angles.ToMat3() * physicsObj.GetGravityAxis();

	const float rad = angle * kuMath::M_DEG2RAD;
	// An angle of 0 puts the camera straight behind at the full range, and 90 puts it beside the
	// player along the second axis.
	view -= range * std::cos(rad) * renderView.viewAxis[0];
	view += range * std::sin(rad) * renderView.viewAxis[1];

	if (clip) {
		const kuBounds box(kuVec3(-4.0f, -4.0f, -4.0f), kuVec3(4.0f, 4.0f, 4.0f));
		kuClipModel camera{kuTraceModel(box)};
		trace_s trace;
		gameLocal.clip.Translation(trace, origin, view, &camera, mat3_identity, CONTENTS_SOLID, this);
		if (trace.fraction != 1.0f) {
			view = trace.endPos;
			// The nearer the obstacle, the more the camera is raised: a fraction of 0.25 lifts it
			// by 24 units.
			view.z += (1.0f - trace.fraction) * 32.0f;
			// a low ceiling could leave the camera outside the world
			gameLocal.clip.Translation(trace, origin, view, &camera, mat3_identity, CONTENTS_SOLID, this);
			view = trace.endPos;
		}
	}

	kuVec3 focusPoint = origin + focusDir * 512.0f;
	focusPoint.z += height;
	float forwardScale = kuVec3(focusPoint.x - view.x, focusPoint.y - view.y, 0.0f).Length();
	if (forwardScale < 1.0f) {
		forwardScale = 1.0f;
	}
	// The camera looks at a point 512 units along the player's view, so what he faces stays near
	// the middle even from a raised camera.
	angles.pitch = -std::atan2(focusPoint.z - view.z, forwardScale) * kuMath::M_RAD2DEG;
	angles.yaw -= angle;

	renderView.viewOrigin = view;
	renderView.viewAxis = angles.ToMat3() * physicsObj.GetGravityAxis();
	renderView.viewId = 0;
}

void kuPlayer::CalculateRenderView() {
	// Starts from a fresh view each tick, so nothing from an earlier camera or mode is carried
	// over.
	renderView = renderView_s();
	hasRenderView = true;
	for (int i = 0; i < 12 && i < NUM_GAME_SHADER_PARMS; i++) {
		renderView.globalParms[i] = gameLocal.globalShaderParms[i];
	}
	renderView.overrideMaterial = gameLocal.GetGlobalMaterial();
	renderView.times[0] = gameLocal.slowTimeGroup.time;
	renderView.times[1] = gameLocal.fastTimeGroup.time;
	renderView.viewId = 0;

	// A private camera takes precedence over the game's camera, and noclip ignores both.
	kuEntity* camera = privateCameraView != nullptr ? privateCameraView : gameLocal.GetCamera();
	if (!noclip && camera != nullptr) {
		CameraViewParms(camera, &renderView);
	} else {
		// With time stopped, the view computed by CalculateFirstPersonView is used even in third
		// person; just the viewId then differs.
		if (g_stopTime.GetBool()) {
			renderView.viewOrigin = firstPersonViewOrigin;
			renderView.viewAxis = firstPersonViewAxis;
			if (!pm_thirdPerson.GetBool()) {
				renderView.viewId = entityNumber + 1;
			}
		} else if (pm_thirdPerson.GetBool()) {
			OffsetThirdPersonView(pm_thirdPersonAngle.GetFloat(), pm_thirdPersonRange.GetFloat(),
			                      pm_thirdPersonHeight.GetFloat(), pm_thirdPersonClip.GetBool());
		} else if (pm_thirdPersonDeath.GetBool()) {
			// The camera draws back over the last three seconds before minRespawnTime: 3000 ms
			// before it the range is 20, at the time itself 140, where it stays.
			const float range = gameLocal.time < minRespawnTime
			                        ? static_cast<float>(gameLocal.time + 3000 - minRespawnTime) * 0.04f + 20.0f
			                        : 140.0f;
			OffsetThirdPersonView(0.0f, range, 0.0f, false);
		} else {
			renderView.viewOrigin = firstPersonViewOrigin;
			renderView.viewAxis = firstPersonViewAxis;
			renderView.viewId = entityNumber + 1;
		}
		gameLocal.CalcFov(CalcFov(true), renderView.fovX, renderView.fovY);
	}

	if (renderView.fovY == 0.0f) {
		common->Error("renderView->fov_y == 0");
	}

	if (g_showviewpos.GetBool()) {
		gameLocal.Printf("%s : %s\n", renderView.viewOrigin.ToString(2), renderView.viewAxis.ToAngles().ToString(2));
	}
}

bool kuPlayer::GetPhysicsToVisualTransform(kuVec3& origin, kuMat3& axis) {
	if (af.IsActive()) {
		af.GetPhysicsToVisualTransform(origin, axis);
		return true;
	}
	if (common->IsClient() && smoothedFrame <= gameLocal.frameNumber && entityNumber != gameLocal.GetLocalClientNum()) {
		// Smoothing again with the flag still set would move the origin a second time, so further
		// calls reuse the stored value.
		if (!smoothedOriginUpdated) {
			const kuMat3 renderAxis = viewAxis * GetPhysics()->GetAxis();
			kuVec3 renderOrigin = GetPhysics()->GetOrigin() + FromFrame(modelOffset, renderAxis);
			const float dx = renderOrigin.x - smoothedOrigin.x;
			const float dy = renderOrigin.y - smoothedOrigin.y;
			// Within 100 units the drawn origin eases: with a clientSmoothing of 0.8, a gap of 10
			// closes by 2. Larger jumps, such as a teleport, are taken at once, and height is not
			// smoothed.
			if (dx * dx + dy * dy < 10000.0f) {
				renderOrigin.x -= dx * gameLocal.clientSmoothing;
				renderOrigin.y -= dy * gameLocal.clientSmoothing;
			}
			smoothedOrigin = renderOrigin;
			smoothedOriginUpdated = true;
			smoothedFrame = gameLocal.frameNumber;
		}
		axis = kuAngles(0.0f, viewAngles.yaw, 0.0f).ToMat3();
		// The caller expects an offset from the physics origin in the frame of the axis, not a
		// world position.
		origin = ToFrame(smoothedOrigin - GetPhysics()->GetOrigin(), axis);
		return true;
	}
	axis = viewAxis;
	origin = modelOffset;
	return true;
}

bool kuPlayer::GetPhysicsToSoundTransform(kuVec3& origin, kuMat3& axis) {
	kuEntity* camera = privateCameraView != nullptr ? privateCameraView : gameLocal.GetCamera();
	// While a camera is in use, its position and axis are returned in place of the player's own
	// sound transform.
	if (camera != nullptr) {
		renderView_s view = {};
		CameraViewParms(camera, &view);
		origin = view.viewOrigin;
		axis = view.viewAxis;
		return true;
	}
	return kuActor::GetPhysicsToSoundTransform(origin, axis);
}

void kuPlayer::SetInfluenceLevel(int level) {
	if (level == influenceLevel) {
		return;
	}
	if (level != 0) {
		for (kuEntity* ent = gameLocal.spawnedEntities.Next(); ent != nullptr; ent = ent->spawnNode.Next()) {
			if (ent->IsType(kuProjectile::Type)) {
				// Removal is posted as an event instead of done on the spot, so the list being
				// walked here stays intact.
				ent->PostEventMS(&EV_Remove, 0);
			}
		}
		// the weapon's cinematic state comes with the weapon's script states
	} else {
		// Returning to level 0 drops any leftover velocity, so the player does not slide off when
		// control comes back.
		physicsObj.SetLinearVelocity(vec3_origin);
	}
	influenceLevel = level;
}

void kuPlayer::SetInfluenceView(const char* mtr, const char* skinname, float radius, kuEntity* ent) {
	// Everything is cleared first, so null or empty names switch the earlier material and skin
	// off.
	influenceMaterial = nullptr;
	influenceEntity = nullptr;
	influenceSkin = nullptr;
	if (mtr != nullptr && *mtr != '\0') {
		influenceMaterial = declManager->FindMaterial(mtr);
	}
	if (skinname != nullptr && *skinname != '\0') {
		influenceSkin = declManager->FindSkin(skinname);
		if (kuEntity* headEnt = GetHeadEntity()) {
			// the skin's animation starts now
			headEnt->GetRenderEntity()->materialParms[4] = -static_cast<float>(gameLocal.time) * 0.001f;
		}
		UpdateVisuals();
	}
	influenceRadius = radius;
	// The entity is kept just for a positive radius; otherwise influenceEntity stays null.
	if (radius > 0.0f) {
		influenceEntity = ent;
	}
}

// The duration is in seconds. The posted event ends the effect through Event_StopFxFov, after
// which CalcFov goes back to its other cases.
void kuPlayer::StartFxFov(float duration) {
	fxFov = true;
	PostEventSec(&EV_Player_StopFxFov, duration);
}

void kuPlayer::Event_StopFxFov() {
	fxFov = false;
}
