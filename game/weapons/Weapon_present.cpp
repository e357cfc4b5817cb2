// What the player sees of its weapon each frame: the view model placed before
// the eye with its hide transition and kick, the script's frame, the render
// entities of both models, and everything that follows their joints: muzzle
// flash lights, the GUI light, the nozzle glow, smoke, particle and light
// records and the weapon's GUI. Also the muzzle the laser sight starts from.

#include <cmath>

#include "framework/Common.h"
#include "framework/decls/DeclEntityDef.h"
#include "game/Game_local.h"
#include "game/SysCvar.h"
#include "game/anim/Anim_Blend.h"
#include "game/physics/Clip.h"
#include "game/player/Player.h"
#include "game/weapons/Weapon.h"
#include "game/world/SmokeParticles.h"
#include "ui/UserInterface.h"

// PresentWeapon drives a frame in a fixed order: it places the weapon, runs the script, advances
// the animation, and then puts smoke, lights and emitters on the joints. GetGlobalJointTransform
// is the shared step that turns a joint into a world position, using the placement stored earlier
// in the same frame. Lights are tracked by handles where -1 means not added. MuzzleFlashLight
// starts a flash and sets its end time, and PresentWeapon moves the lights each frame until that
// time has passed.
extern kuCVar g_weaponShadows;
extern kuCVar g_useWeaponDepthHack;

namespace {

const int SND_CHANNEL_BODY3 = 3;
const jointHandle_t NO_JOINT = -1;

// The flashlight's place before the eye: forward, left, up in the view axis, and its angles.
const kuVec3 FLASHLIGHT_OFFSET(8.0f, -20.0f, -10.0f);
const float FLASHLIGHT_PITCH = 88.0f;
const float FLASHLIGHT_YAW = 10.0f;

// A light into the render world, or its new place there.
void AddOrUpdateLight(int& handle, const renderLight_s& light) {
	// With no render world the handle is left as it is, so a light still at -1 is added by the
	// first call that finds one.
	if (gameLocal.gameRenderWorld == nullptr) {
		return;
	}
	if (handle == -1) {
		handle = gameLocal.gameRenderWorld->AddLightDef(&light);
	} else {
		gameLocal.gameRenderWorld->UpdateLightDef(handle, &light);
	}
}

// Exchanges two axes of a matrix whose rows are forward, left and up. Swapping 0 and 2 makes the
// old up row the new forward.
void SwapRows(kuMat3& m, int a, int b) {
	const kuVec3 t = m[a];
	m[a] = m[b];
	m[b] = t;
}

}  // namespace

void kuWeapon::SetPushVelocity(const kuVec3& velocity) {
	pushVelocity = velocity;
}

// Gives a joint's world placement by rotating its model-space offset into the model's axis and
// adding the model's origin. With the weapon at (100, 0, 50), an identity axis and a joint at (10,
// 0, 2), the result is (110, 0, 52). The outputs are written even on failure: they then hold the
// view weapon's placement, also when the world model was asked for, and the return value is false.
bool kuWeapon::GetGlobalJointTransform(bool viewModel, jointHandle_t joint, kuVec3& offset, kuMat3& axis) {
	if (viewModel) {
		if (joint != NO_JOINT && animator->GetJointTransform(joint, gameLocal.time, offset, axis)) {
			offset = viewWeaponOrigin + offset * viewWeaponAxis;
			axis = axis * viewWeaponAxis;
			return true;
		}
	} else {
		kuEntity* worldModel = GetWorldModel();
		if (joint != NO_JOINT && worldModel != nullptr &&
		    worldModel->GetAnimator()->GetJointTransform(joint, gameLocal.time, offset, axis)) {
			const kuVec3 origin = worldModel->GetPhysics()->GetOrigin();
			const kuMat3 modelAxis = worldModel->GetPhysics()->GetAxis();
			offset = origin + offset * modelAxis;
			axis = axis * modelAxis;
			return true;
		}
	}
	offset = viewWeaponOrigin;
	axis = viewWeaponAxis;
	return false;
}

// Starts from the eye and replaces that with a joint where the weapon has one. On false the
// outputs still hold the eye's placement. Weapons are told apart by icon path or definition name,
// so renaming either drops the weapon's correction.
bool kuWeapon::GetMuzzlePositionWithHacks(kuVec3& origin, kuMat3& axis) {
	origin = playerViewOrigin;
	axis = playerViewAxis;
	if (icon == "guis/assets/hud/icons/grenade_new.tga" || icon == "guis/assets/hud/icons/chainsaw_new.tga" ||
	    icon == "guis/assets/hud/icons/rune_cube.tga") {
		return false;
	}
	// The barrel joint is preferred and the GUI light joint stands in for it. If the lookup itself
	// fails, the view weapon's placement is used and the method still goes on to return true.
	if (barrelJointView != NO_JOINT) {
		GetGlobalJointTransform(true, barrelJointView, origin, axis);
	} else if (guiLightJointView != NO_JOINT) {
		GetGlobalJointTransform(true, guiLightJointView, origin, axis);
	} else {
		return false;
	}
	if (icon == "guis/assets/hud/icons/pistol_new.tga") {
		// Just the axis is taken from the second joint; its position goes into a throwaway so the
		// origin stays at the muzzle.
		kuVec3 jointOrigin;
		GetGlobalJointTransform(true, animator->GetJointHandle("Bod"), jointOrigin, axis);
	}
	if (icon == "guis/assets/hud/icons/rocketlauncher_new.tga") {
		SwapRows(axis, 0, 2);
	}
	if (icon == "guis/assets/hud/icons/shotgun_new.tga") {
		kuVec3 jointOrigin;
		GetGlobalJointTransform(true, animator->GetJointHandle("trigger"), jointOrigin, axis);
		// Forward is kept aside because its row is overwritten first. The new forward is the old
		// up reversed and the new up is the old forward: rows (1,0,0) and (0,0,1) become (0,0,-1)
		// and (1,0,0).
		const kuVec3 row0 = axis[0];
		axis[0] = -axis[2];
		axis[2] = row0;
	}
	const char* defName = weaponDef != nullptr ? weaponDef->GetName() : "";
	if (kuStr::Icmp(defName, "weapon_shotgun_double") == 0 || kuStr::Icmp(defName, "weapon_shotgun_double_mp") == 0) {
		SwapRows(axis, 0, 2);
	}
	if (kuStr::Icmp(defName, "weapon_grabber") == 0) {
		// The forward row is normalised first so the start moves exactly 4 units, whatever scale
		// the joint's axis carries.
		kuVec3 forward = axis[0];
		forward.Normalize();
		origin += forward * 4.0f;
	}
	return true;
}

// The kick fades in a straight line with the time left: with a maximum of 200 and 50 remaining, a
// quarter of the angles and offset applies. Time beyond the maximum is cut to it, so the kick does
// not exceed full strength, and a maximum of zero or less returns before the division.
void kuWeapon::MuzzleRise(kuVec3& origin, kuMat3& axis) {
	int time = kick_endtime - gameLocal.time;
	if (time <= 0 || muzzle_kick_maxtime <= 0) {
		return;
	}
	if (time > muzzle_kick_maxtime) {
		time = muzzle_kick_maxtime;
	}
	const float amount = static_cast<float>(time) / static_cast<float>(muzzle_kick_maxtime);
	const kuAngles ang = muzzle_kick_angles * amount;
	const kuVec3 offset = muzzle_kick_offset * amount;
	// The offset uses the axis as it was before the kick turns it, so these two lines cannot
	// change places.
	origin = origin - axis * offset;
	axis = ang.ToMat3() * axis;
}

void kuWeapon::UpdateFlashPosition() {
	GetGlobalJointTransform(true, flashJointView, muzzleFlash.origin, muzzleFlash.axis);
	if (isFlashlight && owner != nullptr) {
		// The light picks up the owner's view bob, with the bob's roll feeding the first angle and
		// its pitch the third, plus the slow sway that PresentWeapon computes before this runs.
		muzzleFlash.origin += owner->viewBob;
		const kuAngles& bob = owner->viewBobAngles;
		const kuAngles sway(3.0f * bob.roll + 0.25f * flashlightSwayA, 3.0f * bob.yaw,
		                    3.0f * bob.pitch + 2.0f * flashlightSwayB);
		muzzleFlash.axis = sway.ToMat3() * muzzleFlash.axis;
	}
	// kept out of walls: a light inside one would light the room behind it
	trace_s tr;
	const kuVec3 forward = playerViewAxis[0];
	// The trace runs from 16 units behind the light to 8 in front, and the light is set 8 behind
	// where it ends. In the open that returns it to its own place; with a wall 3 units ahead the
	// trace ends at 3 and the light moves back 5.
	gameLocal.clip.Translation(tr, muzzleFlash.origin - forward * 16.0f, muzzleFlash.origin + forward * 8.0f, nullptr,
	                           mat3_identity, 0x801, owner);
	muzzleFlash.origin = tr.endPos - forward * 8.0f;
	muzzleFlash.noShadowCasting = !g_weaponShadows.GetBool();
	GetGlobalJointTransform(false, flashJointWorld, worldMuzzleFlash.origin, worldMuzzleFlash.axis);
}

void kuWeapon::MuzzleFlashLight() {
	// A light that is switched on passes regardless of the muzzle flash setting and radius; those
	// two decide just for the brief flash of a shot.
	if (!lightOn && (!g_muzzleFlash.GetBool() || muzzleFlash.pointRadius.x == 0.0f)) {
		return;
	}
	if (flashJointView == NO_JOINT) {
		return;
	}
	UpdateFlashPosition();
	// The start time is stored as negative seconds, so adding the current time gives zero at the
	// start of the flash: 2500 ms is stored as -2.5.
	const float timeParm = -static_cast<float>(gameLocal.time) / 1000.0f;
	muzzleFlash.materialParms[4] = timeParm;
	worldMuzzleFlash.materialParms[4] = timeParm;
	muzzleFlash.materialParms[5] = renderEntity.materialParms[5];
	worldMuzzleFlash.materialParms[5] = renderEntity.materialParms[5];
	muzzleFlashEnd = gameLocal.time + flashTime;
	AddOrUpdateLight(muzzleFlashHandle, muzzleFlash);
	AddOrUpdateLight(worldMuzzleFlashHandle, worldMuzzleFlash);
}

void kuWeapon::RemoveMuzzleFlashlight() {
	FreeLight(muzzleFlashHandle);
	FreeLight(worldMuzzleFlashHandle);
}

void kuWeapon::UpdateNozzleFx() {
	if (!nozzleFx) {
		return;
	}
	// Brightness climbs back after a shot while its complement falls. With a fade of 1000 and an
	// attack 249 ms ago, t is 250, s is 0.25 and l is 0.75. Once t reaches the fade time they rest
	// at 1 and 0.
	const int t = gameLocal.time - lastAttack + 1;
	float s = 1.0f;
	float l = 0.0f;
	if (t < nozzleFxFade) {
		s = static_cast<float>(t) / static_cast<float>(nozzleFxFade);
		l = 1.0f - s;
	}
	renderEntity.materialParms[5] = s;
	renderEntity.materialParms[6] = l;
	// The model's parameters are already set at this point, so a weapon without this joint still
	// gets the fade on its surface and just lacks the light.
	if (ventLightJointView == NO_JOINT) {
		return;
	}
	// The fixed settings are filled in once, when the light is first added. Later frames change
	// place and colour alone.
	if (nozzleGlowHandle == -1) {
		memset(&nozzleGlow, 0, sizeof(nozzleGlow));
		if (owner != nullptr) {
			nozzleGlow.onlyInViewId = owner->entityNumber + 1;
		}
		nozzleGlow.isPointLight = true;
		nozzleGlow.noShadowCasting = true;
		nozzleGlow.material = nozzleGlowShader;
		nozzleGlow.pointRadius = kuVec3(nozzleGlowRadius, nozzleGlowRadius, nozzleGlowRadius);
		nozzleGlow.materialParms[3] = 1.0f;
		nozzleGlow.materialParms[4] = -static_cast<float>(gameLocal.time) / 1000.0f;
		GetGlobalJointTransform(true, ventLightJointView, nozzleGlow.origin, nozzleGlow.axis);
		AddOrUpdateLight(nozzleGlowHandle, nozzleGlow);
	}
	GetGlobalJointTransform(true, ventLightJointView, nozzleGlow.origin, nozzleGlow.axis);
	nozzleGlow.materialParms[0] = nozzleGlowColor.x * s;
	nozzleGlow.materialParms[1] = nozzleGlowColor.y * s;
	nozzleGlow.materialParms[2] = nozzleGlowColor.z * s;
	AddOrUpdateLight(nozzleGlowHandle, nozzleGlow);
}

void kuWeapon::UpdateGUI() {
	kuUserInterface* gui = renderEntity.guis[0];
	if (gui == nullptr || status == WP_HOLSTERED || owner == nullptr || owner->weaponGone) {
		return;
	}
	const kuPlayer* local = gameLocal.GetLocalPlayer();
	// The GUI is filled for the owner and for a local player who is spectating that owner; for
	// others the work is skipped.
	const bool shown =
	    owner == local || (local != nullptr && local->spectating && local->spectator == owner->entityNumber);
	if (!shown) {
		return;
	}
	const int shots = owner->inventory.HasAmmo(ammoType, ammoRequired);
	gui->SetStateString("player_totalammo", va("%i", shots));
	// This branch also protects the division below from a clip size of zero.
	if (clipSize == 0) {
		gui->SetStateString("player_ammo", "--");
		gui->SetStateString("player_clips", "--");
	} else {
		// A negative shot count leaves the clip figure blank. Whole clips come from integer
		// division: 47 shots with a clip of 12 show 3.
		gui->SetStateString("player_ammo", shots < 0 ? "" : va("%i", ammoClip));
		gui->SetStateString("player_clips", va("%i", shots / clipSize));
	}
	gui->SetStateString("player_allammo", va("%i/%i", ammoClip, shots));
	gui->SetStateBool("player_ammo_empty", shots == 0);
	gui->SetStateBool("player_clip_empty", ammoClip == 0);
	gui->SetStateBool("player_clip_low", ammoClip <= lowAmmo);
	gui->SetStateString("player_ammo_count", va("%i", owner->inventory.HasAmmo(ammoType, 1)));
	gui->SetStateString("grabber_state", va("%i", grabberState));
}

void kuWeapon::PresentWeapon(bool showViewModel) {
	if (owner == nullptr) {
		return;
	}
	// The eye is stored first because the flash trace, the smoke fallback and the muzzle lookup
	// read these copies.
	playerViewOrigin = owner->firstPersonViewOrigin;
	playerViewAxis = owner->firstPersonViewAxis;

	if (isFlashlight) {
		viewWeaponOrigin = playerViewOrigin;
		viewWeaponAxis = playerViewAxis;
		// The frame number is unsigned so its low bits wrap evenly. The first sway goes from 1 at
		// frame 0 to -1 at 127 and back to 1 at 254; the second gains one extra step every 32
		// frames, so the two drift apart and the motion does not repeat at once.
		const unsigned int f = static_cast<unsigned int>(gameLocal.frameNumber);
		flashlightSwayA = std::cos(static_cast<float>(f & 255) / 127.0f * kuMath::PI);
		flashlightSwayB = std::cos(static_cast<float>(((f >> 5) + f) & 255) / 127.0f * kuMath::PI);
		viewWeaponOrigin += playerViewAxis[0] * FLASHLIGHT_OFFSET.x + playerViewAxis[1] * FLASHLIGHT_OFFSET.y +
		                    playerViewAxis[2] * FLASHLIGHT_OFFSET.z;
		const kuAngles ang(FLASHLIGHT_PITCH + 0.5f * flashlightSwayA, FLASHLIGHT_YAW + 0.125f * flashlightSwayB, 0.0f);
		viewWeaponAxis = ang.ToMat3() * playerViewAxis;
	} else {
		owner->CalculateViewWeaponPos(viewWeaponOrigin, viewWeaponAxis);
		const int elapsed = gameLocal.time - hideStartTime;
		// Lowering starts slowly and raising ends slowly. Halfway through a move from 0 to -40, e
		// is 0.25 and the offset -10; halfway back, e is 0.75 and the offset is -10 again. A
		// hideTime of zero goes straight to the end value once the start time is reached, without
		// dividing.
		if (elapsed < hideTime) {
			const float t = static_cast<float>(elapsed) / static_cast<float>(hideTime);
			const float e = hideEnd <= hideStart ? t * t : 1.0f - (1.0f - t) * (1.0f - t);
			hideOffset = hideStart + (hideEnd - hideStart) * e;
		} else {
			hideOffset = hideEnd;
			// Hiding waits for the lowering to finish, so the model does not vanish while still in
			// view.
			if (hide && disabled) {
				Hide();
			}
		}
		viewWeaponOrigin += viewWeaponAxis[2] * hideOffset;
		MuzzleRise(viewWeaponOrigin, viewWeaponAxis);
	}

	GetPhysics()->SetOrigin(viewWeaponOrigin);
	GetPhysics()->SetAxis(viewWeaponAxis);
	UpdateVisuals();

	// The script runs after the weapon is placed and before the GUI and animation, so what it
	// changes this frame shows in the same frame.
	UpdateScript();
	if (renderEntity.guis[0] != nullptr && status != WP_HOLSTERED) {
		UpdateGUI();
	}
	UpdateAnimation();

	// One is added because 0 means no view, as the shadow setting below shows; otherwise client 0
	// would have no id of its own.
	renderEntity.onlyInViewId = owner->entityNumber + 1;
	renderEntity.weaponDepthRange = g_useWeaponDepthHack.GetBool();
	if (showViewModel) {
		Present();
	} else {
		FreeModelDef();
	}

	if (kuEntity* worldModel = GetWorldModel()) {
		renderEntity_s* re = worldModel->GetRenderEntity();
		if (re != nullptr) {
			// In single player first person the owner's world model would cast a shadow into its
			// own view and from its own flash, so both are turned off unless the player shadow is
			// asked for.
			if (!common->IsMultiplayer() && !pm_thirdPerson.GetBool() && !g_showPlayerShadow.GetBool()) {
				re->hideShadowInViewId = owner->entityNumber + 1;
				re->hideShadowFromLightNumber = LIGHTID_VIEW_MUZZLE_FLASH + owner->entityNumber;
			} else {
				re->hideShadowInViewId = 0;
			}
		}
	}

	UpdateNozzleFx();

	if (showViewModel) {
		if (!disabled && weaponSmoke != nullptr && weaponSmokeStartTime != 0) {
			// Tries the smoke joint, then the barrel. Each failed try writes the view weapon's
			// placement into the outputs, so the eye has to be assigned after both.
			if (!GetGlobalJointTransform(true, smokeJointView, muzzleOrigin, muzzleAxis) &&
			    !GetGlobalJointTransform(true, barrelJointView, muzzleOrigin, muzzleAxis)) {
				muzzleOrigin = playerViewOrigin;
				muzzleAxis = playerViewAxis;
			}
			if (gameLocal.smokeParticles == nullptr ||
			    !gameLocal.smokeParticles->EmitSmoke(weaponSmoke, weaponSmokeStartTime, gameLocal.random.RandomFloat(),
			                                         muzzleOrigin, muzzleAxis, timeGroup)) {
				// A start time of 0 means no smoke. When the emitter reports it is done,
				// continuous smoke starts over from now and other smoke stops.
				weaponSmokeStartTime = continuousSmoke ? gameLocal.time : 0;
			}
		}
		if (strikeSmoke != nullptr && strikeSmokeStartTime != 0) {
			if (gameLocal.smokeParticles == nullptr ||
			    !gameLocal.smokeParticles->EmitSmoke(strikeSmoke, strikeSmokeStartTime, gameLocal.random.RandomFloat(),
			                                         strikePos, strikeAxis, timeGroup)) {
				strikeSmokeStartTime = 0;
			}
		}
		if (!IsHidden()) {
			for (int i = 0; i < weaponParticles.Num(); i++) {
				weaponParticle_t* part = weaponParticles.GetIndex(i);
				if (!part->active) {
					continue;
				}
				if (part->smoke) {
					// A record without a joint smokes from the eye, which is why the eye is set
					// before the lookup.
					kuVec3 origin = playerViewOrigin;
					kuMat3 axis = playerViewAxis;
					if (part->joint != NO_JOINT) {
						GetGlobalJointTransform(true, part->joint, origin, axis);
					}
					if (gameLocal.smokeParticles == nullptr ||
					    !gameLocal.smokeParticles->EmitSmoke(part->particle, part->startTime,
					                                         gameLocal.random.RandomFloat(), origin, axis, timeGroup)) {
						part->active = false;
						part->startTime = 0;
					}
				} else if (part->emitter != nullptr) {
					// The joint's placement is written straight into the emitter's render entity,
					// and the render world is told just when that entity already has a definition
					// there.
					renderEntity_s* re = part->emitter->GetRenderEntity();
					GetGlobalJointTransform(true, part->joint, re->origin, re->axis);
					const int handle = part->emitter->GetModelDefHandle();
					if (handle != -1 && gameLocal.gameRenderWorld != nullptr) {
						gameLocal.gameRenderWorld->UpdateEntityDef(handle, re);
					}
				}
			}
			for (int i = 0; i < weaponLights.Num(); i++) {
				weaponLight_t* light = weaponLights.GetIndex(i);
				if (!light->active) {
					continue;
				}
				GetGlobalJointTransform(true, light->joint, light->light.origin, light->light.axis);
				AddOrUpdateLight(light->lightHandle, light->light);
			}
		}
	}

	// At -1 the grabber is not updated, and since the result is stored here, an update that
	// returns -1 also stops the following ones.
	if (grabberState != -1) {
		grabberState = grabber.Update(owner, hide);
	}

	// A flash begun at 1000 with a flashTime of 120 goes on the first frame at or after 1120. A
	// switched-on light has no such end, but hiding the weapon removes it too.
	if ((!lightOn && gameLocal.time >= muzzleFlashEnd) || IsHidden()) {
		RemoveMuzzleFlashlight();
	}
	// Tested after the removal above, so the lights are moved just while one is still held.
	if (muzzleFlashHandle != -1) {
		UpdateFlashPosition();
		AddOrUpdateLight(muzzleFlashHandle, muzzleFlash);
		AddOrUpdateLight(worldMuzzleFlashHandle, worldMuzzleFlash);
		// a player the monsters do not see wakes none with its light either
		if (lightOn && !common->IsMultiplayer() && !owner->flags.notarget) {
			AlertMonsters();
		}
	}

	if (guiLight.pointRadius.x != 0.0f && guiLightJointView != NO_JOINT) {
		GetGlobalJointTransform(true, guiLightJointView, guiLight.origin, guiLight.axis);
		AddOrUpdateLight(guiLightHandle, guiLight);
	}

	if (status != WP_READY && sndHum != nullptr) {
		StopSound(SND_CHANNEL_BODY3, false);
	}
	UpdateSound();

	// Shake settings go to the local player alone, read from the definition each frame; a cleared
	// weapon has none and sends nothing.
	if (weaponDef != nullptr && owner->entityNumber == gameLocal.GetLocalClientNum()) {
		const kuDict& dict = weaponDef->dict;
		owner->SetControllerShake(
		    dict.GetFloat("controllerConstantShakeHighMag"), dict.GetInt("controllerConstantShakeHighTime"),
		    dict.GetFloat("controllerConstantShakeLowMag"), dict.GetInt("controllerConstantShakeLowTime"));
	}
}
