// The grabber: picking up, holding, shaking, throwing and dropping, its beams and the owner's warp.

#include "game/weapons/Grabber.h"

#include <cstdint>
#include <cstring>

#include "framework/Common.h"
#include "framework/decls/DeclManager.h"
#include "game/Game_local.h"
#include "game/SaveGame.h"
#include "game/SysCvar.h"
#include "game/ai/Actor.h"
#include "game/anim/AFEntity.h"
#include "game/items/Item.h"
#include "game/items/Moveable.h"
#include "game/physics/Physics_AF.h"
#include "game/player/Player.h"
#include "game/weapons/Projectile.h"
#include "game/weapons/Weapon.h"
#include "game/world/Misc.h"

// Runs the hold as a small state machine driven by Update, whose return value tells the caller the
// current state. With nothing held, a box trace along the view picks a candidate and StartDrag
// takes it; while attack stays pressed, the drag force is evaluated toward a goal that moves with
// the view. StopDrag ends a hold and decides between throw and drop, and the endTime and
// lastFiredTime it writes steer the next Update. StartDrag changes gravity, time group and, for
// projectiles, contents and clip mask, so a hold has to end through StopDrag, which undoes them.
CLASS_DECLARATION(kuEntity, kuGrabber)
END_CLASS

namespace {

const int SND_CHANNEL_GRABBER = 6;
const int CLIPMASK_CAUGHT = 0x101;       // solid and body
const int CLIPMASK_THROWN_ITEM = 0x111;  // solid, monster clip and body
const float HARD_STOP_SPEED = 64.0f;     // toward the owner
const float MAX_ANGULAR_SPEED = 12.0f;
const int ITEM_TOUCH_DELAY_MS = 250;

bool Multiplayer() {
	return common->IsMultiplayer();
}

// The held projectile points along the view.
void AimProjectile(kuEntity* ent, const kuMat3& viewAxis) {
	// Only the forward vector is converted, so a roll of the view does not carry over. A level
	// view gives the projectile a pitch of 90.
	kuAngles ang = viewAxis[0].ToAngles();
	ang.pitch += 90.0f;
	ent->GetPhysics()->SetAxis(ang.ToMat3());
}

}  // namespace

kuGrabber::kuGrabber() = default;

kuGrabber::~kuGrabber() {
	// The hold ends first, while the beams and the owner can still be reached: StopDrag hides the
	// beams, plays the owner's sound and frees the warp in his view.
	StopDrag(true);
	if (kuBeam* b = beam.GetEntity()) {
		delete b;
	}
	if (kuBeam* b = beamEnd.GetEntity()) {
		delete b;
	}
	beam.SetEntity(nullptr);
	beamEnd.SetEntity(nullptr);
	owner.SetEntity(nullptr);
}

void kuGrabber::Initialize() {
	if (!Multiplayer()) {
		const kuVec3& at = GetPhysics()->GetOrigin();
		const kuStr origin = va("%.2f %.2f %.2f", at.x, at.y, at.z);
		// The end is spawned before the beam because the beam's "target" key needs its name.
		// Entities that already exist are kept, so a second call makes no duplicates; in
		// multiplayer both stay null and the beam code does nothing.
		if (beamEnd.GetEntity() == nullptr) {
			kuDict args;
			args.Set("origin", origin.c_str());
			args.SetBool("start_off", true);
			beamEnd.SetEntity(static_cast<kuBeam*>(gameLocal.SpawnEntityType(kuBeam::Type, &args)));
		}
		if (beam.GetEntity() == nullptr && beamEnd.GetEntity() != nullptr) {
			kuDict args;
			args.Set("target", beamEnd.GetEntity()->GetName());
			args.Set("origin", origin.c_str());
			args.SetBool("start_off", true);
			args.Set("width", "6");
			args.Set("skin", "textures/smf/flareSizeable");
			args.Set("_color", "0.0235 0.843 0.969 0.2");
			kuBeam* b = static_cast<kuBeam*>(gameLocal.SpawnEntityType(kuBeam::Type, &args));
			if (b != nullptr) {
				b->SetShaderParm(6, 1.0f);
			}
			beam.SetEntity(b);
		}
	}
	FindSounds();
	endTime = 0;
	trace_dist = DEFAULT_REACH;
}

void kuGrabber::FindSounds() {
	releaseSound = declManager->FindSound("grabber_release");
	dropSound = declManager->FindSound("grabber_maindrop");
}

bool kuGrabber::grabbableAI(const char* className) {
	// Shorter names are refused because the code skips eight characters without looking at them.
	// "monster_flying_ember" leaves "flying_ember", which matches.
	if (className == nullptr || strlen(className) < 8) {
		return false;
	}
	const char* rest = className + 8;
	// The first two names match as prefixes, so variants with a suffix count as well; the other
	// three must match exactly.
	return kuStr::Cmpn(rest, "flying_ember", 12) == 0 || kuStr::Cmpn(rest, "beast_crawler", 13) == 0 ||
	       kuStr::Cmp(rest, "flying_shade") == 0 || kuStr::Cmp(rest, "beast_wisp") == 0 ||
	       kuStr::Cmp(rest, "beast_mite") == 0;
}

float kuGrabber::DistanceToGoal() const {
	return drag.GetDistanceToGoal();
}

// Update sets the owner before it calls this. Without an owner the object is still marked and
// loses its gravity, but gets no end time, pulling force or warp.
void kuGrabber::StartDrag(kuEntity* grabEnt, int id_) {
	kuPlayer* thePlayer = owner.GetEntity();
	holdingAF = false;
	dragFailTime = gameLocal.slowTimeGroup.time;
	startDragTime = gameLocal.slowTimeGroup.time;
	oldImpulseSequence = thePlayer != nullptr ? thePlayer->usercmd.impulseSequence : 0;

	grabEnt->SetGrabbedState(true);
	dragEnt.SetEntity(grabEnt);
	// UpdateBeams returns early without a dragged entity, so dragEnt is set before it, and the
	// beams are placed before they are shown.
	UpdateBeams();
	if (kuBeam* b = beam.GetEntity()) {
		b->Show();
	}
	if (kuBeam* b = beamEnd.GetEntity()) {
		b->Show();
	}
	grabEnt->timeGroup = 1;

	if (grabEnt->IsType(kuProjectile::Type)) {
		kuProjectile* proj = static_cast<kuProjectile*>(grabEnt);
		proj->CatchProjectile(thePlayer, "_catch");
		if (kuStr::Icmp(proj->GetEntityDefName(), "projectile_abysstime_killer") == 0) {
			// This one projectile gets fixed values to be restored at the throw; the others keep
			// what their physics reports after the catch.
			savedContents = 512;
			savedClipmask = 0xA01;
		} else {
			savedContents = proj->GetPhysics()->GetContents();
			savedClipmask = proj->GetPhysics()->GetClipMask();
		}
		// With contents 0, traces and moves that test against contents pass through the projectile
		// while it is held. StopDrag puts both saved values back when it launches it.
		proj->GetPhysics()->SetContents(0);
		proj->GetPhysics()->SetClipMask(CLIPMASK_CAUGHT);
	} else if (grabEnt->IsType(kuExplodingBarrel::Type)) {
		static_cast<kuExplodingBarrel*>(grabEnt)->StartBurning();
	} else if (grabEnt->IsType(kuAFEntity_Gibbable::Type)) {
		holdingAF = true;
		// A listed small monster may be taken alive, so it is turned into a ragdoll first; the
		// force then pulls body 0 whichever body the trace hit.
		if (grabbableAI(grabEnt->spawnArgs.GetString("classname")) && grabEnt->IsType(kuActor::Type)) {
			static_cast<kuActor*>(grabEnt)->StartRagdoll();
		}
		id_ = 0;
	} else if (grabEnt->IsType(kuMoveableItem::Type)) {
		// the owner picks it up once it is near
		grabEnt->PostEventMS(&EV_Touch, ITEM_TOUCH_DELAY_MS, thePlayer, static_cast<const trace_s*>(nullptr));
	}
	id = id_;

	// The gravity must be read before it is zeroed, since StopDrag restores saveGravity. Left in
	// place, gravity would work against the pull toward the goal.
	saveGravity = grabEnt->GetPhysics()->GetGravity();
	grabEnt->GetPhysics()->SetGravity(vec3_origin);

	if (thePlayer != nullptr) {
		localPlayerPoint = (thePlayer->firstPersonViewAxis[0] * HOLD_DISTANCE) * thePlayer->firstPersonViewAxis;
		// A hold setting of 3 seconds taken at game time 10000 gives an end time of 13000.
		endTime = gameLocal.time + static_cast<int>(g_grabberHoldSeconds.GetFloat() * 1000.0f);
		if (g_debugWeapon.GetBool()) {
			gameLocal.Printf("%d: grabber takes %s\n", gameLocal.time, grabEnt->GetName());
		}
		drag.Init(g_grabberDamping.GetFloat());
		drag.SetPhysics(grabEnt->GetPhysics(), id,
		                thePlayer->firstPersonViewOrigin + localPlayerPoint * thePlayer->firstPersonViewAxis);
		warpId = thePlayer->playerView.AddWarp(grabEnt->GetPhysics()->GetOrigin(), 320.0f, 240.0f, 160.0f, 2000.0f);
	}
}

// May be called with nothing held: the entity steps are then skipped, but the end time is still
// cleared and the cooldown starts anew. dropOnly rules out a throw except for projectiles, which
// are launched whenever there is an owner.
void kuGrabber::StopDrag(bool dropOnly) {
	kuPlayer* thePlayer = owner.GetEntity();
	if (kuBeam* b = beam.GetEntity()) {
		b->Hide();
	}
	if (kuBeam* b = beamEnd.GetEntity()) {
		b->Hide();
	}

	kuEntity* ent = dragEnt.GetEntity();
	if (ent != nullptr) {
		ent->SetGrabbedState(false);
		if (gameLocal.inCinematic) {
			ent->cinematic = true;
		}
		ent->GetPhysics()->SetGravity(saveGravity);
		ent->timeGroup = 0;

		if (holdingAF) {
			kuAFEntity_Gibbable* af = static_cast<kuAFEntity_Gibbable*>(ent);
			// The listed monsters do not survive the release, whether thrown or dropped.
			if (grabbableAI(ent->spawnArgs.GetString("classname"))) {
				ent->Damage(thePlayer, thePlayer, vec3_origin, "damage_suicide", 1.0f, -1);
			}
			// the kill may have removed it
			if (dragEnt.GetEntity() != nullptr) {
				if (!dropOnly) {
					af->SetThrown(true);
				}
				if (kuPhysics_AF* phys = af->GetAFPhysics()) {
					phys->PutToRest();
					phys->Activate();
					// The ramp is laid around the present on the slowed clock: at 10000 ms it runs
					// from 8.5 to 11.0 seconds, so 1.5 of its 2.5 seconds have already passed.
					const float now = gameLocal.slowTimeGroup.time * 0.001f;
					phys->SetTimeScaleRamp(now - 1.5f, now + 1.0f);
				}
			}
		}
		// Fetched again because the damage above may have removed the entity; the old pointer must
		// not be used past this point.
		ent = dragEnt.GetEntity();
	}
	if (ent != nullptr) {
		const bool projectile = ent->IsType(kuProjectile::Type);
		// The distance comes from the drag force, so this must be settled before RemovePhysics
		// below. On a plain release, an object 40 units from the goal is thrown and one 65 units
		// away is dropped.
		const bool thrown = thePlayer != nullptr && (projectile || (!dropOnly && DistanceToGoal() <= THROW_DISTANCE));
		if (g_debugWeapon.GetBool()) {
			gameLocal.Printf("%d: grabber lets go %.1f from its goal: %s\n", gameLocal.time, DistanceToGoal(),
			                 thrown     ? "thrown"
			                 : dropOnly ? "dropped, forced"
			                            : "dropped");
		}
		if (thrown) {
			const kuVec3 forward = thePlayer->firstPersonViewAxis[0];
			// Scaling by the body's mass makes the impulse ask for the same speed from light and
			// heavy objects.
			ent->ApplyImpulse(thePlayer, id, ent->GetPhysics()->GetOrigin(),
			                  forward * THROW_SPEED * ent->GetPhysics()->GetMass(id));
			thePlayer->StartSoundShader(releaseSound, SND_CHANNEL_GRABBER, 0, false, nullptr);
			if (projectile) {
				kuProjectile* proj = static_cast<kuProjectile*>(ent);
				AimProjectile(proj, thePlayer->firstPersonViewAxis);
				proj->GetPhysics()->SetAngularVelocity(vec3_origin);
				proj->GetPhysics()->SetContents(savedContents);
				proj->GetPhysics()->SetClipMask(savedClipmask);
				proj->launchedFromGrabber = true;
			} else if (ent->IsType(kuMoveable::Type)) {
				kuMoveable* obj = static_cast<kuMoveable*>(ent);
				obj->EnableDamage(true, 2.5f);
				obj->SetAttacker(thePlayer);
				if (ent->IsType(kuExplodingBarrel::Type)) {
					static_cast<kuExplodingBarrel*>(ent)->SetStability(false);
				}
			} else if (ent->IsType(kuMoveableItem::Type)) {
				ent->GetPhysics()->SetClipMask(CLIPMASK_THROWN_ITEM);
			}
		} else {
			// The speed gained from the pull is cleared, so that a dropped object falls under its
			// restored gravity and does not fly on.
			ent->GetPhysics()->SetLinearVelocity(vec3_origin, id);
			if (thePlayer != nullptr) {
				thePlayer->StartSoundShader(dropSound, SND_CHANNEL_GRABBER, 0, false, nullptr);
			}
			if (ent->IsType(kuExplodingBarrel::Type)) {
				kuExplodingBarrel* barrel = static_cast<kuExplodingBarrel*>(ent);
				barrel->SetStability(true);
				// A drop puts out the fire that StartDrag lit; the throw branch above leaves it
				// burning.
				barrel->StopBurning();
			}
		}
		drag.RemovePhysics(ent->GetPhysics());
	}
	// a body gone with its entity is not pulled
	drag.RemovePhysics(drag.GetPhysics());

	if (warpId != -1) {
		if (thePlayer != nullptr) {
			thePlayer->playerView.FreeWarp(warpId);
		}
		warpId = -1;
	}
	dragEnt.SetEntity(nullptr);
	endTime = 0;
	// Stamped on each call, this starts the cooldown that Update tests first.
	lastFiredTime = gameLocal.time;
}

int kuGrabber::Update(kuPlayer* player, bool hide) {
	// times from a save may be anywhere in range: the sums are taken wide
	if (static_cast<int64_t>(lastFiredTime) + COOLDOWN_MS > gameLocal.time) {
		// After a release at 10000 the grabber answers again at 11000. Since this comes before the
		// hide test, hiding during the cooldown does not prolong it.
		return RELEASED;
	}
	if (hide) {
		StopDrag(true);
		// Overwrites the time StopDrag has just stamped, so the order matters. At 10000 it becomes
		// 9250, and 9250 + 1000 ends the cooldown at 10250.
		lastFiredTime = gameLocal.time - (COOLDOWN_MS - FORCED_COOLDOWN_MS);
		return RELEASED;
	}
	if (player == nullptr || player->health <= 0) {
		StopDrag(true);
		return RELEASED;
	}

	// StopDrag zeroes endTime, so these checks run just during a hold. They come before the pull,
	// so an object that was removed, hidden or has fizzled is let go and not moved again.
	if (gameLocal.time < endTime) {
		kuEntity* held = dragEnt.GetEntity();
		if (held != nullptr && ((held->IsType(kuProjectile::Type) &&
		                         static_cast<kuProjectile*>(held)->GetProjectileState() >= kuProjectile::FIZZLED) ||
		                        held->IsHidden())) {
			StopDrag(true);
			return RELEASED;
		}
		bool end = held == nullptr;
		// Comparing the sequence with the one stored by StartDrag keeps an impulse from before the
		// grab from ending the hold at once.
		if (!Multiplayer() && player->usercmd.impulseSequence != oldImpulseSequence && player->usercmd.impulse == 13) {
			end = true;
		}
		if (end) {
			StopDrag(true);
			return RELEASED;
		}
	}

	// StartDrag, StopDrag and UpdateBeams read the owner from here, so it is set before any of
	// them is needed for a new hold.
	owner.SetEntity(player);

	if (dragEnt.GetEntity() == nullptr) {
		const kuVec3 start = player->firstPersonViewOrigin;
		const kuVec3 end = start + player->firstPersonViewAxis[0] * trace_dist;
		trace_s trace = {};
		// A box six units wide is swept instead of a thin line, so the aim need not be exact. The
		// player is passed along so that the trace ignores him.
		const kuBounds bounds(kuVec3(-3.0f, -3.0f, -3.0f), kuVec3(3.0f, 3.0f, 3.0f));
		gameLocal.clip.TraceBounds(trace, start, end, bounds, TRACE_CONTENTS, player);
		// The range test leaves out the world itself and keeps the index below within the entity
		// slots.
		if (trace.fraction < 1.0f && trace.contact.entityNum >= 0 && trace.contact.entityNum < ENTITYNUM_WORLD) {
			kuEntity* newEnt = gameLocal.entities[trace.contact.entityNum];
			if (newEnt != nullptr) {
				if (Multiplayer() && newEnt->IsGrabbed()) {
					return IDLE;
				}
				// The class alone is not enough: noGrab, size and speed can each refuse. The speed
				// is compared squared, 1500 * 1500 = 2250000, which spares a square root.
				const bool kind = newEnt->IsType(kuMoveable::Type) || newEnt->IsType(kuMoveableItem::Type) ||
				                  newEnt->IsType(kuProjectile::Type) || newEnt->IsType(kuAFEntity_Gibbable::Type);
				bool grabbable = kind && !newEnt->noGrab &&
				                 newEnt->GetPhysics()->GetBounds().GetRadius() < MAX_RADIUS &&
				                 newEnt->GetPhysics()->GetLinearVelocity().LengthSqr() < MAX_SPEED * MAX_SPEED;
				if (grabbable && newEnt->IsType(kuAFEntity_Gibbable::Type)) {
					kuAFEntity_Gibbable* af = static_cast<kuAFEntity_Gibbable*>(newEnt);
					// Monsters on the list need just IsActive, as StartDrag makes the ragdoll for
					// them; other figures must already pass IsActiveAF.
					if (grabbableAI(newEnt->spawnArgs.GetString("classname"))) {
						grabbable = af->IsActive();
					} else {
						grabbable = af->IsActiveAF();
					}
				}
				if (grabbable) {
					if ((player->usercmd.buttons & BUTTON_ATTACK) == 0) {
						return TARGETING;
					}
					// There is no return here: the new object goes through the holding steps below
					// in this same frame.
					StartDrag(newEnt, trace.contact.clipModelId);
				}
			}
		}
	}

	if (Multiplayer() && gameLocal.slowTimeGroup.time < startDragTime) {
		return IDLE;
	}
	kuEntity* held = dragEnt.GetEntity();
	if (held == nullptr) {
		return IDLE;
	}

	if ((player->usercmd.buttons & BUTTON_ATTACK) == 0) {
		StopDrag(false);
		return RELEASED;
	}
	// a restore binds the force before the held entity has its own physics back
	if (drag.GetPhysics() != held->GetPhysics()) {
		// The object's own origin serves as a neutral goal until the real one is set further down.
		drag.SetPhysics(held->GetPhysics(), id, held->GetPhysics()->GetOrigin());
	}

	if (gameLocal.time <= endTime) {
		if (!holdingAF) {
			const kuVec3& org = player->GetPhysics()->GetOrigin();
			// The box reaches 8 units around the feet, from 9 below the origin to 8 above it. An
			// object touching it is dropped, which keeps the owner from riding on what he carries;
			// ragdolls are exempt.
			kuBounds feet(org - kuVec3(0.0f, 0.0f, 1.0f), org);
			feet.ExpandSelf(8.0f);
			if (feet.IntersectsBounds(held->GetPhysics()->GetAbsBounds())) {
				StopDrag(true);
				return RELEASED;
			}
		}
		if (g_grabberEnableShake.GetBool() && !Multiplayer()) {
			ApplyShake();
		}
		const kuMat3& axis = player->firstPersonViewAxis;
		// Worked out anew each frame from the current view, so the object follows as the owner
		// turns and walks. The goal must be set before Evaluate, which pulls toward it.
		const kuVec3 goal = player->firstPersonViewOrigin + localPlayerPoint * axis;
		drag.SetGoalPosition(goal);
		drag.Evaluate(gameLocal.time);

		if (g_grabberHardStop.GetBool()) {
			kuPhysics* phys = held->GetPhysics();
			const kuVec3 forward = axis[0];
			// Positive when the body moves against the view direction: a velocity of (-100, 0, 0)
			// with forward (1, 0, 0) gives 100, above the limit of 64. All bodies are stopped, but
			// only once the centre has come nearer than the goal, so the approach itself is not
			// braked.
			const float toOwner = phys->GetLinearVelocity(id) * -forward;
			const kuBounds& abs = phys->GetAbsBounds();
			const kuVec3 centre = (abs[0] + abs[1]) * 0.5f;
			// behind the plane through the goal that faces along the view
			if (toOwner > HARD_STOP_SPEED && (centre - goal) * forward < -0.1f) {
				for (int i = 0; i < phys->GetNumClipModels(); i++) {
					phys->SetLinearVelocity(vec3_origin, i);
				}
			}
			const kuVec3 angular = phys->GetAngularVelocity(id);
			const float spin = angular.Length();
			if (spin > MAX_ANGULAR_SPEED) {
				// Keeps the axis of the spin and shortens its length: a spin of 24 is halved to
				// 12. The test above also rules out a division by zero.
				phys->SetAngularVelocity(angular * (MAX_ANGULAR_SPEED / spin), id);
			}
		}
		if (held->IsType(kuProjectile::Type)) {
			AimProjectile(held, axis);
		}
		UpdateBeams();

		if (DistanceToGoal() <= THROW_DISTANCE) {
			// Each frame within reach renews the grace period. If the last one was at 10000 on the
			// slowed clock, the object is still held at 10500 and dropped at 10501.
			dragFailTime = gameLocal.slowTimeGroup.time;
			return HOLDING;
		}
		if (static_cast<int64_t>(gameLocal.slowTimeGroup.time) - dragFailTime <= OUT_OF_REACH_MS) {
			return HOLDING;
		}
	}

	// Reached when the hold time has run out or the object stayed out of reach too long. Both are
	// forced drops, yet a projectile is still launched.
	StopDrag(true);
	return RELEASED;
}

void kuGrabber::ApplyShake() {
	kuEntity* ent = dragEnt.GetEntity();
	if (ent == nullptr) {
		return;
	}
	const float hold = g_grabberHoldSeconds.GetFloat() * 1000.0f;
	const float left = static_cast<float>(static_cast<int64_t>(endTime) - gameLocal.time);
	// With a hold of 3000 ms and 300 left, progress is 0.9; shaking covers about the last 600. A
	// hold setting of zero counts as finished, which avoids dividing by it.
	const float progress = hold > 0.0f ? 1.0f - left / hold : 1.0f;
	if (progress < 0.8f) {
		return;
	}
	shakeForceFlip = !shakeForceFlip;
	const float k = holdingAF ? 120.0f : 450.0f;
	// The force grows as the end nears: a body of mass 10 at progress 0.9 gets 450 * 10 * 0.9 =
	// 4050, or 1080 for a ragdoll.
	const float amount = k * ent->GetPhysics()->GetMass(id) * progress;
	kuVec3 point = ent->GetPhysics()->GetOrigin();
	// Pushing one unit off the origin adds some turn to the jolt, whose direction flips between up
	// and down from call to call.
	point.y += 1.0f;
	ent->ApplyImpulse(owner.GetEntity(), id, point, kuVec3(0.0f, 0.0f, shakeForceFlip ? amount : -amount));
}

void kuGrabber::UpdateBeams() {
	kuBeam* b = beam.GetEntity();
	kuBeam* e = beamEnd.GetEntity();
	kuEntity* ent = dragEnt.GetEntity();
	kuPlayer* thePlayer = owner.GetEntity();
	if (b == nullptr || e == nullptr || ent == nullptr || thePlayer == nullptr) {
		return;
	}
	const kuBounds& abs = ent->GetPhysics()->GetAbsBounds();
	e->SetOrigin((abs[0] + abs[1]) * 0.5f);

	// The owner's origin is the fallback start, used when there is no weapon, no animator or no
	// "particle_upper" joint.
	kuVec3 start = thePlayer->GetPhysics()->GetOrigin();
	kuWeapon* weapon = thePlayer->weapon.GetEntity();
	if (weapon != nullptr && weapon->GetAnimator() != nullptr) {
		const jointHandle_t joint = weapon->GetAnimator()->GetJointHandle("particle_upper");
		if (joint != -1) {
			kuMat3 axis;
			weapon->GetGlobalJointTransform(true, joint, start, axis);
		}
	}
	b->renderEntity.origin = start;
	// Reads the position given to the end entity above, so that must be moved first.
	b->SetBeamTarget(e->GetPhysics()->GetOrigin());
	b->UpdateVisuals();
	b->Present();
}

// Restore reads the fields in exactly this order, so a change here needs the same change there.
// The sounds are not written; Restore looks them up again.
void kuGrabber::Save(kuSaveGame* savefile) const {
	savefile->WriteObject(dragEnt.GetEntity());
	savefile->WriteStaticObject(drag);
	savefile->WriteVec3(saveGravity);
	savefile->WriteInt(id);
	savefile->WriteVec3(localPlayerPoint);
	savefile->WriteObject(owner.GetEntity());
	savefile->WriteBool(holdingAF);
	savefile->WriteBool(shakeForceFlip);
	savefile->WriteInt(endTime);
	savefile->WriteInt(lastFiredTime);
	savefile->WriteInt(dragFailTime);
	savefile->WriteInt(startDragTime);
	savefile->WriteFloat(trace_dist);
	savefile->WriteInt(savedContents);
	savefile->WriteInt(savedClipmask);
	savefile->WriteObject(beam.GetEntity());
	savefile->WriteObject(beamEnd.GetEntity());
	savefile->WriteInt(warpId);
}

namespace {

// An entity reference of the save; a wrong class is the save's error.
template <class T>
T* ReadEntityOf(kuRestoreGame* savefile, const char* what) {
	kuClass* obj = nullptr;
	savefile->ReadObject(obj);
	// A null reference passes, since nothing may have been held. The class is checked before the
	// cast below, which checks nothing itself.
	if (obj != nullptr && !obj->IsType(T::Type)) {
		savefile->Error("kuGrabber::Restore: the %s is a '%s', not a '%s'", what, obj->GetClassname(),
		                T::Type.classname);
	}
	return static_cast<T*>(obj);
}

}  // namespace

void kuGrabber::Restore(kuRestoreGame* savefile) {
	// the beams come from the save: spawning new ones in the middle of a restore would leave them orphaned
	FindSounds();
	endTime = 0;
	trace_dist = DEFAULT_REACH;
	dragEnt.SetEntity(ReadEntityOf<kuEntity>(savefile, "held object"));
	savefile->ReadStaticObject(drag);
	savefile->ReadVec3(saveGravity);
	savefile->ReadInt(id);
	savefile->ReadVec3(localPlayerPoint);
	owner.SetEntity(ReadEntityOf<kuPlayer>(savefile, "owner"));
	savefile->ReadBool(holdingAF);
	savefile->ReadBool(shakeForceFlip);
	savefile->ReadInt(endTime);
	savefile->ReadInt(lastFiredTime);
	savefile->ReadInt(dragFailTime);
	savefile->ReadInt(startDragTime);
	savefile->ReadFloat(trace_dist);
	savefile->ReadInt(savedContents);
	savefile->ReadInt(savedClipmask);
	beam.SetEntity(ReadEntityOf<kuBeam>(savefile, "beam"));
	beamEnd.SetEntity(ReadEntityOf<kuBeam>(savefile, "beam end"));
	savefile->ReadInt(warpId);

	if (kuEntity* ent = dragEnt.GetEntity()) {
		// Needs the id read above. With the object's own origin as goal there is no pull until
		// Update sets the real one.
		drag.SetPhysics(ent->GetPhysics(), id, ent->GetPhysics()->GetOrigin());
	}
}
