// The player's tick: commands, controls and impulses, view angles, speed and
// stamina, legs and body, the move through the player physics, the clip model,
// the script's conditions and the navigation location.

#include <cmath>

#include "aas/AASFile.h"
#include "framework/Common.h"
#include "framework/console/UsercmdGen.h"
#include "game/GameEdit.h"
#include "game/Game_local.h"
#include "game/SysCvar.h"
#include "game/ai/AAS.h"
#include "game/ai/AI.h"
#include "game/anim/AFEntity.h"
#include "game/anim/Anim_Blend.h"
#include "game/physics/Clip.h"
#include "game/player/Player.h"
#include "game/weapons/Weapon.h"
#include "game/world/Misc.h"
#include "kulib/geometry/TraceModel.h"
#include "renderer/materials/Material.h"

namespace {

// A command angle: 65536 units a turn.
float ShortToAngle(int16_t a) {
	// The signed 16-bit range covers -180 up to just under 180 degrees: 16384 gives 90 and -32768
	// gives -180.
	return static_cast<float>(a) * (360.0f / 65536.0f);
}

// Into (-180, 180]; anything not finite becomes 0 so that a client's command cannot poison the view.
float Normalize180(float a) {
	if (!std::isfinite(a)) {
		return 0.0f;
	}
	// fmod keeps the sign and leaves a value between -360 and 360, so a single turn added or taken
	// off is enough: 270 becomes -90, -190 becomes 170, and -180 becomes 180.
	a = std::fmod(a, 360.0f);
	if (a > 180.0f) {
		a -= 360.0f;
	} else if (a <= -180.0f) {
		a += 360.0f;
	}
	return a;
}

// A NaN fails both comparisons and comes back unchanged, so callers that need a finite value must
// check it themselves.
float Clamp(float v, float lo, float hi) {
	return v < lo ? lo : (v > hi ? hi : v);
}

// The yaw of a horizontal direction, in (-180, 180].
float YawOf(float x, float y) {
	if (x == 0.0f && y == 0.0f) {
		return 0.0f;
	}
	return Normalize180(std::atan2(y, x) * kuMath::M_RAD2DEG);
}

}  // namespace

float kuPlayer::interpolate_t::GetCurrentValue(int t) const {
	if (t <= startTime) {
		return startValue;
	}
	if (IsDone(t)) {
		return endValue;
	}
	// The subtraction is done in 64 bits so that times far apart cannot overflow an int. A change
	// from 90 to 40 over 200 ms has f = 0.25 after 50 ms, which gives 77.5.
	const float f = static_cast<float>(static_cast<long long>(t) - startTime) / static_cast<float>(duration);
	return startValue + (endValue - startValue) * f;
}

// The old values must be saved before the overwrite: Think and EvaluateControls find presses,
// releases and new impulses by comparing the two commands. What is saved is the command as Think
// left it, with its masked buttons and zeroed moves.
void kuPlayer::HandleUserCmds(const usercmd_t& cmd) {
	oldCmd = usercmd;
	oldButtons = usercmd.buttons;
	lastImpulseSequence = usercmd.impulseSequence;
	usercmd = cmd;
}

void kuPlayer::LogAccel(const kuVec3& dir) {
	// The counter itself is not wrapped; the mask picks the slot, which needs NUM_LOGGED_ACCELS to
	// be a power of two. GunAcceleratingOffset walks the same ring from the newest entry
	// backwards.
	loggedAccel_t& acc = loggedAccel[currentLoggedAccel & (NUM_LOGGED_ACCELS - 1)];
	currentLoggedAccel++;
	acc.time = gameLocal.time;
	acc.dir = dir;
}

// The order matters: the command is filtered first, the controls then turn it into view angles and
// speed, Move spends both, and the views are taken from the place the move ended at. With
// g_stopTime set, the triggers, scripts and animation are skipped but the views are still
// computed.
void kuPlayer::Think() {
	thinks++;
	playedTimeMs += gameLocal.time - gameLocal.previousTime;
	aimAssist.Update();

	UpdateSkinSetup();

	// A masked button stays suppressed until it is let go. While it is held its bit survives in
	// the mask and is taken out of the command; on release the bit drops out, so the next press
	// gets through.
	buttonMask &= usercmd.buttons;
	usercmd.buttons &= ~buttonMask;

	walkIK.ClearJointMods();

	// This happens once, after startup, because SetViewAngles works out its offset from the angles
	// of the current command.
	if (!spawnAnglesSet && gameLocal.GameState() != GAMESTATE_STARTUP) {
		spawnAnglesSet = true;
		SetViewAngles(spawnAngles);
		// Without this, a sequence number that moved on before the first real tick would be taken
		// for a new impulse in EvaluateControls.
		lastImpulseSequence = usercmd.impulseSequence;
	}

	if (mountedObject != nullptr) {
		usercmd.forwardMove = 0;
		usercmd.rightMove = 0;
		usercmd.buttons &= ~(BUTTON_JUMP | BUTTON_CROUCH);
	}
	// Pain set since the last tick is still flagged here, since the flag is cleared further down.
	// The next test reads objectiveSystemOpen again, so the toggle already counts for this tick's
	// movement.
	if (objectiveSystemOpen && GetScriptBool(AI_PAIN)) {
		TogglePDA();
	}
	// The moves are zeroed before the logging below, so a key held when control is taken away logs
	// one change to zero, and AdjustSpeed then sees a player standing still.
	if (objectiveSystemOpen || gameLocal.inCinematic || influenceLevel != 0) {
		usercmd.forwardMove = 0;
		usercmd.rightMove = 0;
		usercmd.buttons &= ~(BUTTON_JUMP | BUTTON_CROUCH);
	}

	// The change is logged, not the value: going from 0 to 127 logs 127 once, holding the key logs
	// nothing, and letting go logs -127.
	if (usercmd.forwardMove != oldCmd.forwardMove) {
		LogAccel(kuVec3(static_cast<float>(usercmd.forwardMove - oldCmd.forwardMove), 0.0f, 0.0f));
	}
	if (usercmd.rightMove != oldCmd.rightMove) {
		LogAccel(kuVec3(0.0f, static_cast<float>(usercmd.rightMove - oldCmd.rightMove), 0.0f));
	}

	// The exclusive or is nonzero just on the tick the button changes, so holding zoom does not
	// restart the 200 ms transition.
	if (((usercmd.buttons ^ oldCmd.buttons) & BUTTON_ZOOM) != 0) {
		kuWeapon* w = weapon.GetEntity();
		if ((usercmd.buttons & BUTTON_ZOOM) != 0 && w != nullptr) {
			// CalcFov(false) returns the running transition if there is one, so zooming in again
			// halfway through a zoom-out continues from the current field of view instead of
			// jumping.
			zoomFov.Init(gameLocal.time, 200, CalcFov(false), static_cast<float>(w->GetZoomFov()));
		} else {
			// Releasing the button comes here, and so does pressing it without a weapon; a
			// finished transition reports its end value, so zooming out starts from the zoomed
			// field of view.
			zoomFov.Init(gameLocal.time, 200, zoomFov.GetCurrentValue(gameLocal.time), DefaultFov());
		}
	}

	if (kuWeapon* w = weapon.GetEntity()) {
		w->SetPushVelocity(physicsObj.GetPushedLinearVelocity());
	}

	// This sets the speed and view angles that AdjustBodyAngles and Move read, so it has to come
	// before both.
	EvaluateControls();
	if (common->IsMultiplayer() && entityNumber == gameLocal.GetLocalClientNum()) {
		UpdateScoreboardKey();
	}

	if (!IsActiveAF()) {
		AdjustBodyAngles();
		CopyJointsFromBodyToHead();
	}

	Move();
	if (common->IsMultiplayer() && common->IsServer() && entityNumber != gameLocal.GetLocalClientNum()) {
		RunPhysics_RemoteClientCorrection();
	}

	if (!g_stopTime.GetBool()) {
		if (!noclip && !spectating && health > 0 && !IsHidden()) {
			TouchTriggers();
		}
		if (!common->IsMultiplayer()) {
			SetCurrentHeartRate();
		}
		if (!common->IsMultiplayer() && g_useDynamicProtection.GetBool() && damageScale < 1.0f &&
		    gameLocal.time - lastDamageTime > 500) {
			// After half a second without damage the scale climbs by 0.05 a tick up to 1, so from
			// 0.5 it takes about ten ticks.
			damageScale = std::min(damageScale + 0.05f, 1.0f);
		}
		UpdateFocus();
		if (kuUserInterface* gui = ActiveGui()) {
			RouteGuiMouse(gui);
		}
		UpdateLocation();
		UpdateScript();
		if (!spectating && !IsActiveAF() && !gameLocal.inCinematic) {
			UpdateConditions();
			UpdateAnimState();
			CheckBlink();
		}
		// Cleared after the script and animation updates, so that both run while the pain is still
		// flagged.
		SetScriptBool(AI_PAIN, false);
	}

	// Both views need the origin after Move, and CalculateRenderView copies the first-person
	// result, so this one goes first.
	CalculateFirstPersonView();
	CalculateRenderView();

	inventory.UpdateArmor();

	if (spectating) {
		UpdateSpectating();
	} else if (health > 0) {
		UpdateWeapon();
		UpdateLaserSight();
	}
	// The flashlight has an entity of its own, updated below, so its slot is not kept as the
	// chosen weapon. The test against 0 stops two negative values from counting as a match.
	if (idealWeapon.Get() == weapon_flashlight && weapon_flashlight >= 0) {
		NextWeapon();
	}
	if (kuWeapon* light = flashlight.GetEntity(); light != nullptr && light->GetOwner() != nullptr) {
		if (!common->IsMultiplayer() || health >= 0) {
			UpdateFlashlight();
		}
	}

	// the respawn prompt, once, at the moment a delayed respawn becomes allowed
	if (common->IsMultiplayer() && minRespawnTime != maxRespawnTime && minRespawnTime > gameLocal.previousTime &&
	    minRespawnTime <= gameLocal.time) {
		ShowRespawnHudMessage();
	}

	UpdateAir();
	UpdatePowerupHud();
	UpdateHud();
	UpdatePowerUps();
	UpdateDeathSkin(false);

	UpdateShadowViews();

	// a player restored from a save has no render model yet (the record does not hold it): nothing to show
	if (!g_stopTime.GetBool() && renderEntity.hModel != nullptr) {
		UpdateAnimation();
		Present();
	}
	if (!g_stopTime.GetBool()) {
		// wounds bleed from where the posed joints are now, and finished ones go
		UpdateDamageEffects();
		// a player whose model is not in the world has nothing to hit: a combat model without a shape is not linked
		if (GetModelDefHandle() != -1) {
			LinkCombat();
		}
		playerView.CalculateShake();
	}
	if (common->IsMultiplayer()) {
		UpdatePlayerIcons();
		DrawPlayerIcons();
	}

	if ((thinkFlags & TF_THINK) == 0) {
		gameLocal.Printf("player %d not thinking?\n", entityNumber);
	}
	if (g_showEnemies.GetBool()) {
		int count = 0;
		for (kuActor* ent = enemyList.Next(); ent != nullptr; ent = ent->enemyNode.Next()) {
			gameLocal.Printf("enemy (%d)'%s'\n", ent->entityNumber, ent->name.c_str());
			if (gameLocal.gameRenderWorld != nullptr) {
				gameLocal.gameRenderWorld->DebugBounds(colorRed, ent->GetPhysics()->GetBounds().Expand(2.0f),
				                                       ent->GetPhysics()->GetOrigin());
			}
			count++;
		}
		gameLocal.Printf("%d: enemies\n", count);
	}

	// a player without a weapon still drags and edits: the weapon update runs both otherwise
	if (weapon.GetEntity() == nullptr || spectating || health <= 0) {
		if (g_dragEntity.GetBool()) {
			dragEntity.Update(this);
		} else if ((usercmd.buttons & BUTTON_ATTACK) != 0 && g_editEntityMode.GetInteger() != 0 &&
		           gameLocal.editEntities != nullptr) {
			kuVec3 viewPos;
			kuMat3 viewAxis;
			GetViewPos(viewPos, viewAxis);
			gameLocal.editEntities->SelectEntity(viewPos, viewAxis[0], this);
		}
	}

	inventory.RechargeAmmo(this);

	if (healthRecharge && rechargeSpeed > 0) {
		// Whole periods are paid out, one health point each. With a rechargeSpeed of 100 and 250
		// ms gone by, 2 points are given.
		const int periods = (gameLocal.time - lastHealthRechargeTime) / rechargeSpeed;
		if (periods > 0) {
			Give("health", va("%d", periods), 3);
			// The time moves on by the periods used, not to the present, so the remainder (50 ms
			// in that case) counts towards the next point.
			lastHealthRechargeTime += periods * rechargeSpeed;
		}
	}

	if (gameLocal.playerPVS.i >= 0) {
		gameLocal.portalSkyActive = gameLocal.pvs.CheckAreasForPortalSky(gameLocal.playerPVS, physicsObj.GetOrigin());
	}
}

void kuPlayer::UpdateShadowViews() {
	// only a single player's own view leaves its body's shadow out, unless asked to show it
	const int hideId = !common->IsMultiplayer() && !g_showPlayerShadow.GetBool() ? entityNumber + 1 : 0;
	// the first-person muzzle flash lights the view, not the body holding the gun
	const int flashLight = entityNumber + 100;
	// CalculateRenderView uses the same entityNumber + 1 as the viewId of the player's
	// first-person view, so the two must change together. Adding 1 keeps entity 0 apart from the 0
	// used for other views.
	renderEntity.hideShadowInViewId = hideId;
	renderEntity.hideShadowFromLightNumber = flashLight;
	if (kuEntity* headEnt = GetHeadEntity()) {
		renderEntity_s* headRender = headEnt->GetRenderEntity();
		// The head is a separate entity, so it needs the body's ids or its shadow would be treated
		// differently. A null influenceSkin takes the custom skin off again.
		headRender->customSkin = influenceSkin;
		headRender->hideShadowInViewId = hideId;
		headRender->hideShadowFromLightNumber = flashLight;
	}
}

// Death is handled first, then the impulse, the use button, the speed and the view angles. The
// impulse and use checks compare against what HandleUserCmds saved.
void kuPlayer::EvaluateControls() {
	if (health <= 0 && !g_testDeath.GetBool()) {
		if (common->IsMultiplayer()) {
			// The attack button respawns the player once minRespawnTime has passed; after
			// maxRespawnTime it happens without any button.
			if ((gameLocal.time > minRespawnTime && (usercmd.buttons & BUTTON_ATTACK) != 0) ||
			    gameLocal.time > maxRespawnTime) {
				forceRespawn = true;
			}
		} else if (gameLocal.time > minRespawnTime) {
			gameLocal.sessionCommand = "died";
		}
	}
	// The sequence number marks a new impulse, not the impulse value, so the same impulse sent
	// twice in a row is performed twice.
	if (usercmd.impulseSequence != lastImpulseSequence) {
		PerformImpulse(usercmd.impulse);
	}
	lastImpulseSequence = usercmd.impulseSequence;
	// the use button's press, once however long it is held, gets into the vehicle ahead or out of the one ridden
	if ((usercmd.buttons & BUTTON_USE) != 0 && (oldButtons & BUTTON_USE) == 0 && !spectating && health > 0) {
		UseVehicle();
	}
	AdjustSpeed();
	UpdateViewAngles();
}

void kuPlayer::UpdateScoreboardKey() {
	// the key sets no button of the command: the engine is asked whether it is held
	const bool held = common->ButtonState(UB_SHOWSCORES);
	// Acting on changes alone leaves the board as it is between key events, so one opened by
	// impulse 19 is not closed again on the next tick.
	if (held == forceScoreBoard) {
		return;
	}
	// The key state is stored during the review too, so a key released there is not mistaken for a
	// change later.
	forceScoreBoard = held;
	// the review keeps its board open whatever the key does
	if (gameLocal.mpGame.GetGameState() != kuMultiplayerGame::GAMEREVIEW) {
		gameLocal.mpGame.SetScoreboardActive(held);
	}
}

void kuPlayer::PerformImpulse(int impulse) {
	// A substring match, so a path or extension around the map's name makes no difference. It
	// blocks picking a weapon by slot and stepping to the next or previous one; reloading, the
	// flashlight, the PDA and impulse 27 do not test it.
	const bool restricted = strstr(gameLocal.GetMapName(), "vori_ruvo1") != nullptr;
	// For these two ranges the impulse number is itself the weapon slot.
	if ((impulse >= 0 && impulse <= 12) || (impulse >= 28 && impulse <= 31)) {
		if (!restricted) {
			SelectWeapon(impulse, false);
		}
		return;
	}
	switch (impulse) {
		case 13:
			Reload();
			break;
		case 14:
			if (!restricted) {
				NextWeapon();
			}
			break;
		case 15:
			if (!restricted) {
				PrevWeapon();
			}
			break;
		case 16:
			if (kuWeapon* light = flashlight.GetEntity()) {
				// Switching off has no conditions. Switching on needs a player who is not
				// spectating, an enabled and unhidden weapon, and a world without the no_Weapons
				// key.
				if (light->lightOn) {
					light->FlashlightOff();
				} else if (!spectating && weaponEnabled && !hiddenWeapon && gameLocal.world != nullptr &&
				           !gameLocal.world->spawnArgs.GetBool("no_Weapons")) {
					FlashlightOn();
				}
			}
			break;
		case 19:
			if (common->IsMultiplayer()) {
				if (entityNumber == gameLocal.GetLocalClientNum()) {
					gameLocal.mpGame.SetScoreboardActive(true);
				}
			} else if (!common->KeyState(56)) {  // not while the left Alt key is held
				if (objectiveSystemOpen) {
					TogglePDA();
				} else if (weapon_pda >= 0) {
					SelectWeapon(weapon_pda, true);
				}
			}
			break;
		case 22:
			if (common->IsClient() || entityNumber == gameLocal.GetLocalClientNum()) {
				// This records a wish and does not change spectating itself.
				wantSpectate = !spectating;
			}
			break;
		case 27:
			SelectWeapon(18, false);
			break;
		default:
			break;
	}
}

// Setting viewAngles alone would not last, because UpdateViewAngles rebuilds it from the command
// and the delta on the next tick.
void kuPlayer::SetViewAngles(const kuAngles& angles) {
	UpdateDeltaViewAngles(angles);
	viewAngles = angles;
}

// The view is the command's angle plus a stored delta. For a wanted yaw of 90 while the command
// says 30, the delta becomes 60; when the command then moves to 35, the view moves to 95.
void kuPlayer::UpdateDeltaViewAngles(const kuAngles& angles) {
	kuAngles delta;
	for (int i = 0; i < 3; i++) {
		delta[i] = angles[i] - ShortToAngle(usercmd.angles[i]);
	}
	SetDeltaViewAngles(delta);
}

void kuPlayer::UpdateViewAngles() {
	// While the view is taken over, the delta is refitted each tick so that the view stays put.
	// Mouse movement made in the meantime is absorbed, and the view does not jump when control
	// returns.
	if (!noclip && (gameLocal.inCinematic || privateCameraView != nullptr || gameLocal.GetCamera() != nullptr ||
	                influenceLevel == 2 || objectiveSystemOpen)) {
		UpdateDeltaViewAngles(viewAngles);
		return;
	}
	if (health <= 0) {
		// The yaw is left as it was. The first-person roll of 40 and pitch of -15 are the values
		// GetViewPos uses for a dead player, so they should stay equal.
		if (pm_thirdPersonDeath.GetBool()) {
			viewAngles.roll = 0.0f;
			viewAngles.pitch = 30.0f;
		} else {
			viewAngles.roll = 40.0f;
			viewAngles.pitch = -15.0f;
		}
		return;
	}
	const kuAngles& delta = GetDeltaViewAngles();
	for (int i = 0; i < 3; i++) {
		cmdAngles[i] = ShortToAngle(usercmd.angles[i]);
		// The sum can leave the range and is brought back: 170 plus 30 is 200, which becomes -160.
		// The yaw limits below rely on this range.
		const float target = Normalize180(cmdAngles[i] + delta[i]);
		if (influenceLevel == 3) {
			// At this level the view follows by at most one degree a tick, the short way round:
			// from 170 towards -170 the difference is 20, not -340, so the view goes to 171. The
			// rest of the turn is dropped when the delta is refitted below.
			viewAngles[i] += Clamp(Normalize180(target - viewAngles[i]), -1.0f, 1.0f);
		} else {
			viewAngles[i] = target;
		}
	}
	if (!centerView.IsDone(gameLocal.time)) {
		// The centering replaces just the pitch, and the refitted delta below keeps the result
		// once it is done.
		viewAngles.pitch = centerView.GetCurrentValue(gameLocal.time);
	}

	if (noclip) {
		viewAngles.pitch = Clamp(viewAngles.pitch, -89.0f, 89.0f);
	} else if (mountedObject != nullptr && mountedObject->IsType(kuFuncMountedObject::Type)) {
		int yawMin = 0;
		int yawMax = 0;
		int pitchLimit = 0;
		static_cast<kuFuncMountedObject*>(mountedObject)->GetAngleRestrictions(yawMin, yawMax, pitchLimit);
		// A minimum not below the maximum means the arc crosses 180. With limits 150 and -150, a
		// yaw of -100 is held at -150 and a yaw of 100 at 150, while 170 and -170 are both
		// allowed.
		if (yawMin < yawMax) {
			viewAngles.yaw = Clamp(viewAngles.yaw, static_cast<float>(yawMin), static_cast<float>(yawMax));
		} else if (viewAngles.yaw < 0.0f) {
			viewAngles.yaw = Clamp(viewAngles.yaw, -180.0f, static_cast<float>(yawMax));
		} else {
			viewAngles.yaw = Clamp(viewAngles.yaw, static_cast<float>(yawMin), 180.0f);
		}
		viewAngles.pitch = Clamp(viewAngles.pitch, static_cast<float>(-pitchLimit), static_cast<float>(pitchLimit));
	} else {
		viewAngles.pitch = Clamp(viewAngles.pitch, pm_minviewpitch.GetFloat(), pm_maxviewpitch.GetFloat());
	}

	// Refitting after the limits throws away movement beyond them. Otherwise a player who pushed
	// 40 degrees past the pitch limit would have to move 40 degrees back before the view stirred.
	UpdateDeltaViewAngles(viewAngles);
	// The axis gets the yaw alone, so the body stays upright while the player looks up or down.
	SetAxis(kuAngles(0.0f, viewAngles.yaw, 0.0f).ToMat3());
	// One entry per frame number, read back by GunTurningOffset; the mask needs a power-of-two
	// size.
	loggedViewAngles[gameLocal.frameNumber & (NUM_LOGGED_VIEW_ANGLES - 1)] = viewAngles;
}

// Besides the speed this sets bobFrac, 0 for walking and 1 for running, which BobCycle later uses
// to mix the walking and running bob.
void kuPlayer::AdjustSpeed() {
	float speed = 0.0f;
	const float elapsed = static_cast<float>(gameLocal.time - gameLocal.previousTime) * 0.001f;
	const bool moving = usercmd.forwardMove != 0 || usercmd.rightMove != 0;
	if (spectating) {
		speed = pm_spectatespeed.GetFloat();
		bobFrac = 0.0f;
	} else if (noclip) {
		speed = pm_noclipspeed.GetFloat();
		bobFrac = 0.0f;
	} else if (!physicsObj.OnLadder() && (usercmd.buttons & BUTTON_RUN) != 0 && moving &&
	           (usercmd.buttons & BUTTON_CROUCH) == 0) {
		if (!common->IsMultiplayer() && !physicsObj.IsCrouching() && !PowerUpActive(3)) {
			// Stamina is counted in seconds of running. In multiplayer, while crouched, or with
			// powerup 3 active it does not drain.
			stamina -= elapsed;
			if (stamina < 0.0f) {
				stamina = 0.0f;
			}
		}
		const float threshold = pm_staminathreshold.GetFloat();
		// A pm_stamina of 0 means running is unlimited. Otherwise the run fades to a walk below
		// the threshold: with threshold 4 and stamina 1, bobFrac is 0.25, and a walk of 100 and a
		// run of 200 give a speed of 125.
		if (pm_stamina.GetFloat() == 0.0f || stamina > threshold) {
			bobFrac = 1.0f;
		} else if (threshold <= 0.0001f) {
			// A threshold close to zero is caught here, before the division below.
			bobFrac = 0.0f;
		} else {
			bobFrac = stamina / threshold;
		}
		speed = pm_walkspeed.GetFloat() * (1.0f - bobFrac) + pm_runspeed.GetFloat() * bobFrac;
	} else {
		float rate = pm_staminarate.GetFloat();
		// Resting restores stamina a quarter faster. On a ladder, jump and crouch count as
		// exertion, so holding either loses the bonus.
		if (!moving && (!physicsObj.OnLadder() || (usercmd.buttons & (BUTTON_JUMP | BUTTON_CROUCH)) == 0)) {
			rate *= 1.25f;
		}
		stamina += rate * elapsed;
		if (stamina > pm_stamina.GetFloat()) {
			stamina = pm_stamina.GetFloat();
		}
		speed = pm_walkspeed.GetFloat();
		bobFrac = 0.0f;
	}
	// the modifier also tops up a match's mega-health pool
	speed *= PowerUpModifier(0);
	if (influenceLevel == 3) {
		speed *= 0.33f;
	}
	// The crouch speed goes in as configured; the powerup and influence factors apply to the first
	// value alone.
	physicsObj.SetSpeed(speed, pm_crouchspeed.GetFloat());
}

// legsYaw is the twist of the legs relative to the view. Each case picks an ideal twist, the legs
// ease towards it, and the result goes to the hip joint.
void kuPlayer::AdjustBodyAngles() {
	if (health < 0) {
		return;
	}
	bool blend = true;
	const float forward = usercmd.forwardMove;
	const float right = usercmd.rightMove;
	if (!physicsObj.HasGroundContacts()) {
		idealLegsYaw = 0.0f;
		legsForward = true;
	} else if (forward < 0.0f) {
		// Walking backwards is treated as walking forwards with the legs reversed, so the twist
		// stays small: back and right at equal strength gives 45, where forward and right gives
		// -45.
		idealLegsYaw = YawOf(-forward, right);
		legsForward = false;
	} else if (forward > 0.0f) {
		idealLegsYaw = YawOf(forward, -right);
		legsForward = true;
	} else if (right != 0.0f && physicsObj.IsCrouching()) {
		// Using the sideways amount for both components makes a crouched sidestep a 45 degree
		// twist, with the side depending on whether the legs last went forward or back.
		idealLegsYaw = legsForward ? YawOf(std::fabs(right), -right) : YawOf(std::fabs(right), right);
	} else if (right != 0.0f) {
		idealLegsYaw = 0.0f;
		legsForward = true;
	} else {
		legsForward = true;
		const float diff = std::fabs(idealLegsYaw - legsYaw);
		// Taking the view's turn off the twist leaves the feet planted: a view turned 10 degrees
		// one way moves the ideal 10 degrees the other way.
		idealLegsYaw = idealLegsYaw - Normalize180(viewAngles.yaw - oldViewYaw);
		// The difference was measured before that shift. Legs that had already settled follow
		// exactly, since easing would make the feet slide.
		if (diff < 0.1f) {
			legsYaw = idealLegsYaw;
			blend = false;
		}
	}
	if (!physicsObj.IsCrouching()) {
		legsForward = true;
	}
	// Stored after its use above, so the next tick sees just the turn made since this one.
	oldViewYaw = viewAngles.yaw;

	SetScriptBool(AI_TURN_LEFT, false);
	SetScriptBool(AI_TURN_RIGHT, false);
	// Past 45 degrees the legs step round: the ideal goes back to 0, a turn flag is raised, and
	// easing is forced. Legs at -46 go to -41.4 this tick. A diagonal of exactly 45 does not
	// trigger it.
	if (idealLegsYaw < -45.0f) {
		idealLegsYaw = 0.0f;
		SetScriptBool(AI_TURN_RIGHT, true);
		blend = true;
	} else if (idealLegsYaw > 45.0f) {
		idealLegsYaw = 0.0f;
		SetScriptBool(AI_TURN_LEFT, true);
		blend = true;
	}
	if (blend) {
		legsYaw = legsYaw * 0.9f + idealLegsYaw * 0.1f;
	}

	kuAnimator* anim = GetAnimator();
	if (anim == nullptr || anim->ModelHandle() == nullptr) {
		return;
	}
	anim->SetJointAxis(hipJoint, JOINTMOD_WORLD, kuAngles(0.0f, legsYaw, 0.0f).ToMat3());
	// The pitch is spread over three synced animations, down, ahead and up, whose weights add up
	// to 1 between -90 and 90. Looking 45 degrees down gives 0.5, 0.5 and 0.
	const float f = viewAngles.pitch / 90.0f;
	const float down = f > 0.0f ? f : 0.0f;
	const float ahead = f > 0.0f ? 1.0f - f : 1.0f + f;
	const float up = f > 0.0f ? 0.0f : -f;
	for (const int channel : {ANIMCHANNEL_TORSO, ANIMCHANNEL_LEGS}) {
		kuAnimBlend* blendAnim = anim->CurrentAnim(channel);
		if (blendAnim != nullptr) {
			blendAnim->SetSyncedAnimWeight(0, down);
			blendAnim->SetSyncedAnimWeight(1, ahead);
			blendAnim->SetSyncedAnimWeight(2, up);
		}
	}
}

// The movement type, contents and clip mask for the player's state, and the command as the physics' input.
void kuPlayer::PrepareMovePhysics() {
	physicsObj.SetMaxStepHeight(pm_stepsize.GetFloat());
	physicsObj.SetMaxJumpHeight(pm_jumpheight.GetFloat());
	// The first matching state wins: noclip applies even to a dead player, and death comes before
	// a cinematic or a mount.
	if (noclip) {
		physicsObj.SetContents(0);
		physicsObj.SetMovementType(PM_NOCLIP);
	} else if (spectating) {
		physicsObj.SetContents(0);
		physicsObj.SetMovementType(PM_SPECTATOR);
	} else if (health <= 0) {
		physicsObj.SetContents(CONTENTS_CORPSE_AND_MONSTERCLIP);
		physicsObj.SetMovementType(PM_DEAD);
	} else if (gameLocal.inCinematic || gameLocal.GetCamera() != nullptr || privateCameraView != nullptr ||
	           influenceLevel == 2) {
		physicsObj.SetContents(CONTENTS_BODY);
		physicsObj.SetMovementType(PM_FREEZE);
	} else if (mountedObject != nullptr) {
		// A mounted player is frozen as in a cinematic, but has no contents, where the cinematic
		// keeps the body solid.
		physicsObj.SetContents(0);
		physicsObj.SetMovementType(PM_FREEZE);
	} else {
		physicsObj.SetContents(CONTENTS_BODY);
		physicsObj.SetMovementType(PM_NORMAL);
	}
	physicsObj.SetClipMask(spectating || health <= 0 ? MASK_DEAD_MOVE : MASK_PLAYER_MOVE);
	physicsObj.SetDebugLevel(g_debugMove.GetBool());
	kuVec3 viewOrigin;
	kuMat3 viewAxis;
	// The bob in this view is still last tick's, because BobCycle runs after the physics.
	GetViewPos(viewOrigin, viewAxis);
	physicsObj.SetPlayerInput(usercmd, viewAxis[0]);
	BecomeActive(TF_PHYSICS);
}

// The eye height eases towards standing, crouching, dead or seated in a vehicle; a spectator's jumps there.
void kuPlayer::UpdateEyeOffset() {
	float newEyeOffset = pm_normalviewheight.GetFloat();
	if (spectating) {
		newEyeOffset = 0.0f;
	} else if (health <= 0) {
		newEyeOffset = pm_deadviewheight.GetFloat();
	} else if (physicsObj.IsCrouching()) {
		newEyeOffset = pm_crouchviewheight.GetFloat();
	} else if (GetBindMaster() != nullptr && GetBindMaster()->IsType(kuAFEntity_Vehicle::Type)) {
		// a driver sees from the vehicle's eyes, where it was seated
		newEyeOffset = 0.0f;
	}
	if (EyeHeight() != newEyeOffset) {
		if (spectating) {
			SetEyeHeight(newEyeOffset);
		} else {
			const float rate = pm_crouchrate.GetFloat();
			// Each tick keeps the share pm_crouchrate of the old height. With a rate of 0.9, going
			// from 70 to 30 gives 66, then 62.4, so a rate nearer 1 is slower.
			SetEyeHeight(EyeHeight() * rate + newEyeOffset * (1.0f - rate));
		}
	}
}

void kuPlayer::Move() {
	// Taken before RunPhysics changes them: CrashLand needs the speed from before the impact, and
	// BobCycle the push that applied to this move.
	const kuVec3 oldOrigin = physicsObj.GetOrigin();
	const kuVec3 oldVelocity = physicsObj.GetLinearVelocity();
	const kuVec3 pushVelocity = physicsObj.GetPushedLinearVelocity();

	PrepareMovePhysics();
	RunPhysics();

	SetAASLocation();

	UpdateEyeOffset();

	if (!noclip && !gameLocal.inCinematic && influenceLevel != 2) {
		SetScriptBool(AI_CROUCH, physicsObj.IsCrouching());
		SetScriptBool(AI_ONGROUND, physicsObj.HasGroundContacts());
		SetScriptBool(AI_ONLADDER, physicsObj.OnLadder());
		SetScriptBool(AI_JUMP, physicsObj.HasJumped());
		// standing on a monster slides the player off it
		kuEntity* ground = physicsObj.GetGroundEntity();
		if (ground != nullptr && ground->IsType(kuAI::Type)) {
			kuVec3 vel = physicsObj.GetLinearVelocity();
			// The limit is on the squared speed, so a player slower than about 0.3 counts as still
			// and is pushed outwards from the middle of the monster's bounds at walking speed. One
			// already moving gains a tenth each tick instead.
			if (vel.x * vel.x + vel.y * vel.y < 0.1f) {
				kuVec3 dir = physicsObj.GetOrigin() - ground->GetPhysics()->GetAbsBounds().GetCenter();
				dir.z = 0.0f;
				dir.Normalize();
				vel.x = dir.x * pm_walkspeed.GetFloat();
				vel.y = dir.y * pm_walkspeed.GetFloat();
			} else {
				vel *= 1.1f;
			}
			physicsObj.SetLinearVelocity(vel);
		}
	} else {
		SetScriptBool(AI_CROUCH, false);
		// At influence level 2 the player counts as standing on the ground; in noclip or a
		// cinematic without it, as off the ground.
		SetScriptBool(AI_ONGROUND, influenceLevel == 2);
		SetScriptBool(AI_ONLADDER, false);
		SetScriptBool(AI_JUMP, false);
	}

	// the script variables may be unbound: read what the physics says
	const bool jumped = !noclip && !gameLocal.inCinematic && influenceLevel != 2 && physicsObj.HasJumped();
	const bool onLadder = !noclip && !gameLocal.inCinematic && influenceLevel != 2 && physicsObj.OnLadder();
	if (jumped) {
		// A jump changes no move value in the command, so its upward kick to the view weapon is
		// logged here by hand.
		LogAccel(kuVec3(0.0f, 0.0f, 200.0f));
	}
	if (onLadder) {
		// One step sound for each 32-unit band entered: climbing from a height of 63 to 65 goes
		// from band 1 to band 2.
		const int oldBand = static_cast<int>(oldOrigin.z / 32.0f);
		const int newBand = static_cast<int>(physicsObj.GetOrigin().z / 32.0f);
		if (oldBand != newBand) {
			StartSound("snd_stepladder", 0, 0, false, nullptr);
		}
	}

	// This needs the velocity and ground contacts the physics just produced, and it sets the
	// xyspeed that UpdateConditions reads later in the tick.
	BobCycle(pushVelocity);
	CrashLand(oldOrigin, oldVelocity);
}

void kuPlayer::SetClipModel() {
	kuBounds bounds;
	// A spectator's box is centred on the origin, while a player's stands on it: a width of 32
	// spans -16 to 16 sideways, and the height runs up from 0.
	if (spectating) {
		const float h = pm_spectatebbox.GetFloat() * 0.5f;
		bounds[0].Set(-h, -h, -h);
		bounds[1].Set(h, h, h);
	} else {
		const float w = pm_bboxwidth.GetFloat();
		bounds[0].Set(-w * 0.5f, -w * 0.5f, 0.0f);
		bounds[1].Set(w * 0.5f, w * 0.5f, pm_normalheight.GetFloat());
	}
	kuTraceModel trm;
	if (pm_usecylinder.GetBool()) {
		trm.SetupCylinder(bounds, 8);
	} else {
		trm.SetupBox(bounds);
	}
	kuClipModel* model = new kuClipModel(trm);
	model->SetPosition(physicsObj.PlayerGetOrigin(), mat3_identity);
	physicsObj.SetClipModel(model, 1.0f);
}

void kuPlayer::UpdateConditions() {
	// The push of whatever carries the player is taken off, so riding along does not look like
	// walking.
	const kuVec3 velocity = physicsObj.GetLinearVelocity() - physicsObj.GetPushedLinearVelocity();
	const float forwardspeed = velocity * viewAxis[0];
	const float sidespeed = velocity * viewAxis[1];
	const bool onGround = GetScriptBool(AI_ONGROUND);
	bool fwd = false;
	bool back = false;
	bool left = false;
	bool right = false;
	if (influenceLevel == 0) {
		// For half a second after damage the real velocity decides, since a knock can move the
		// player against the keys. After that the keys decide, provided the player is really
		// moving.
		if (gameLocal.time - lastDamageTime < 500) {
			fwd = onGround && forwardspeed > 20.01f;
			back = onGround && forwardspeed < -20.01f;
			// The second axis points left, so a positive side speed means left, while a positive
			// rightMove means right.
			left = onGround && sidespeed > 20.01f;
			right = onGround && sidespeed < -20.01f;
		} else if (xyspeed > 5.0f) {
			fwd = onGround && usercmd.forwardMove > 0;
			back = onGround && usercmd.forwardMove < 0;
			left = onGround && usercmd.rightMove < 0;
			right = onGround && usercmd.rightMove > 0;
		}
	}
	SetScriptBool(AI_FORWARD, fwd);
	SetScriptBool(AI_BACKWARD, back);
	SetScriptBool(AI_STRAFE_LEFT, left);
	SetScriptBool(AI_STRAFE_RIGHT, right);
	// The run flag needs stamina above the threshold, the point below which AdjustSpeed starts
	// slowing the run.
	SetScriptBool(AI_RUN, (usercmd.buttons & BUTTON_RUN) != 0 &&
	                          (pm_stamina.GetFloat() == 0.0f || stamina > pm_staminathreshold.GetFloat()));
	SetScriptBool(AI_DEAD, health <= 0);
}

namespace {

// The walk-reachable area around the floor position in the set's first box widened up to 32; 0 for none.
int WalkArea(const kuAAS* aas, const kuVec3& pos) {
	const kuAASSettings* settings = aas != nullptr ? aas->GetSettings() : nullptr;
	if (settings == nullptr) {
		return 0;
	}
	const kuVec3 size = settings->boundingBoxes[0][1];
	// For a box maximum of (16, 16, 70) this searches from (-16, -16, -70) to (16, 16, 32), so
	// mostly below the position.
	const kuBounds bounds(-size, kuVec3(size.x, size.y, 32.0f));
	return aas->PointReachableAreaNum(pos, bounds, AREA_REACHABLE_WALK);
}

}  // namespace

// Sizes the list to one entry per navigation set; SetAASLocation and GetAASLocation rely on the
// matching index. A missing set keeps area 0.
void kuPlayer::InitAASLocation() {
	const int num = gameLocal.NumAAS();
	aasLocation.SetNum(num);
	if (num == 0) {
		return;
	}
	kuVec3 pos;
	GetFloorPos(64.0f, pos);
	for (int i = 0; i < num; i++) {
		aasLocation[i].areaNum = 0;
		aasLocation[i].pos = pos;
		if (const kuAAS* aas = gameLocal.GetAAS(i)) {
			aasLocation[i].areaNum = WalkArea(aas, pos);
		}
	}
}

void kuPlayer::SetAASLocation() {
	// the floor is only looked for on behalf of the navigation sets
	if (aasLocation.Num() == 0) {
		return;
	}
	kuVec3 pos;
	// With no floor within 64 units, as in a high jump, the last known places are kept.
	if (!GetFloorPos(64.0f, pos)) {
		return;
	}
	for (int i = 0; i < aasLocation.Num() && i < gameLocal.NumAAS(); i++) {
		const int areaNum = WalkArea(gameLocal.GetAAS(i), pos);
		// Likewise a set that finds no area here keeps its previous area and position together, so
		// the two still belong to each other.
		if (areaNum != 0) {
			aasLocation[i].areaNum = areaNum;
			aasLocation[i].pos = pos;
		}
	}
}

void kuPlayer::GetAASLocation(kuAAS* aas, kuVec3& pos, int& areaNum) const {
	if (aas != nullptr) {
		for (int i = 0; i < aasLocation.Num() && i < gameLocal.NumAAS(); i++) {
			if (gameLocal.GetAAS(i) == aas) {
				areaNum = aasLocation[i].areaNum;
				pos = aasLocation[i].pos;
				return;
			}
		}
	}
	// A null or unknown set gets area 0 and the player's real origin, so both outputs are filled
	// on each path.
	areaNum = 0;
	pos = physicsObj.GetOrigin();
}

bool kuPlayer::Collide(const trace_s& collision, const kuVec3& velocity) {
	// On a client, a player who is not spectating sends no touch signals or events from here.
	if (common->IsClient() && !spectating) {
		return false;
	}
	const int num = collision.contact.entityNum;
	kuEntity* other = num >= 0 && num < MAX_GENTITIES ? gameLocal.entities[num] : nullptr;
	if (other != nullptr) {
		other->Signal(SIGNAL_TOUCHED);
		if (spectating) {
			// The event is looked up by name and may not exist, hence the null test before use.
			const kuEventDef* spectatorTouch = kuEventDef::FindEvent("spectatorTouch");
			if (spectatorTouch != nullptr && other->RespondsTo(*spectatorTouch)) {
				other->ProcessEvent(spectatorTouch, this, &collision);
			}
		} else if (other->RespondsTo(EV_Touch)) {
			other->ProcessEvent(&EV_Touch, this, &collision);
		}
	}
	return false;
}

void kuPlayer::GetAIAimTargets(const kuVec3& lastSightPos, kuVec3& headPos, kuVec3& chestPos) {
	// Moves the joints from where the player is to where he was last seen: a chest 50 above his
	// origin ends up 50 above lastSightPos. An output whose joint cannot be read is left
	// untouched.
	const kuVec3 offset = lastSightPos - physicsObj.GetOrigin();
	kuMat3 axis;
	kuVec3 origin;
	if (GetJointWorldTransform(chestJoint, gameLocal.time, origin, axis)) {
		chestPos = origin + offset;
	}
	if (GetJointWorldTransform(headJoint, gameLocal.time, origin, axis)) {
		headPos = origin + offset;
	}
}

int kuPlayer::GetPhysicsTimeStep() const {
	const int step = usercmd.clientGameMs - oldCmd.clientGameMs;
	// Steps of 1 to 20 ms between two commands follow the client's own clock. A repeated command
	// (0) or a long gap (250) falls back to the length of the game frame.
	if (step >= 1 && step <= 20) {
		return step;
	}
	return gameLocal.time - gameLocal.previousTime;
}

void kuPlayer::UpdateLocation() {
	// the HUD's location line comes with the HUD's own code
}
