/*
 * Plays a prop's animations on activation and reports their ends through posted events. An
 * activation either steps a numbered sequence or starts the single animation; both reach
 * StartAnimation, which posts the end event that fires the targets and may advance, remove or
 * re-arm the prop. Missile salvos run beside this as an event that posts itself again for each
 * further shot. An animation number of 0 means none throughout, and a joint of -1 means not found.
 */
#include "game/Game_local.h"
#include "game/SaveGame.h"
#include "game/SysCvar.h"
#include "game/ai/Actor.h"
#include "game/anim/AFEntity.h"
#include "game/physics/Clip.h"
#include "game/player/Player.h"
#include "game/script/Script_Thread.h"
#include "game/weapons/Projectile.h"

namespace {

const kuEventDef EV_Animated_Start("<start>");
const kuEventDef EV_StartRagdoll("startRagdoll");
const kuEventDef EV_AnimDone("<AnimDone>", "d");
const kuEventDef EV_LaunchMissiles("launchMissiles", "ssssdf");
// Carries joint handles, not names, so the lookups made for the first shot serve the whole salvo.
const kuEventDef EV_LaunchMissilesUpdate("<launchMissiles>", "dddd");
const kuEventDef EV_SetAnimation("setAnimation", "s");
const kuEventDef EV_GetAnimationLength("getAnimationLength", nullptr, 'f');

const int SHADERPARM_TIMEOFFSET = 4;
// Counted only in the original campaign: the expansions have their own.
const achievement_t ACHIEVEMENT_BASE_GAME_ONLY = 8;

// Frames of 1/24 s, truncated to whole milliseconds.
int FramesToMs(int frames) {
	// Integer division drops the remainder: 5 frames give 208 ms, 24 give 1000.
	return frames * 1000 / 24;
}

}  // namespace

CLASS_DECLARATION(kuAFEntity_Gibbable, kuAnimated)
EVENT(EV_Activate, kuAnimated::Event_Activate)
EVENT(EV_Animated_Start, kuAnimated::Event_Start)
EVENT(EV_StartRagdoll, kuAnimated::Event_StartRagdoll)
EVENT(EV_AnimDone, kuAnimated::Event_AnimDone)
EVENT(EV_Footstep, kuAnimated::Event_Footstep)
EVENT(EV_FootstepLeft, kuAnimated::Event_Footstep)
EVENT(EV_FootstepRight, kuAnimated::Event_Footstep)
EVENT(EV_LaunchMissiles, kuAnimated::Event_LaunchMissiles)
EVENT(EV_LaunchMissilesUpdate, kuAnimated::Event_LaunchMissilesUpdate)
EVENT(EV_SetAnimation, kuAnimated::Event_SetAnimation)
EVENT(EV_GetAnimationLength, kuAnimated::Event_GetAnimationLength)
END_CLASS

kuAnimated::~kuAnimated() {
	delete combatModel;
	// The pointer is a base class member and the base destructors still run after this one, so it
	// must not keep the freed address.
	combatModel = nullptr;
}

kuStr kuAnimated::Where() const {
	return va("kuAnimated '%s' at (%s)", name.c_str(), GetPhysics()->GetOrigin().ToString(0));
}

void kuAnimated::Spawn() {
	kuStr jointName = spawnArgs.GetString("sound_bone", "origin");
	soundJoint = animator->GetJointHandle(jointName.c_str());
	// A missing joint only warns: soundJoint stays -1, and GetPhysicsToSoundTransform then
	// declines.
	if (soundJoint == -1) {
		gameLocal.Warning("%s: cannot find joint '%s' for sound playback", Where().c_str(), jointName.c_str());
	}

	// The result is ignored because a ragdoll is optional; StartRagdoll checks for a loaded figure
	// itself.
	LoadAF();

	if (spawnArgs.GetBool("combatModel", "0")) {
		delete combatModel;
		combatModel = new kuClipModel(GetModelDefHandle());
	}
	if (spawnArgs.GetBool("takeDamage", "0")) {
		flags.takeDamage = true;
	}

	current_anim_index = 0;
	num_anims = spawnArgs.GetInt("num_anims", "0");
	blendFrames = spawnArgs.GetInt("blend_in", "0");

	// For a sequence this only validates and poses the first entry; PlayNextAnim looks "anim1" up
	// again when it plays. An empty name is allowed and leaves anim at 0, while a name the model
	// lacks is an error.
	const char* firstKey = num_anims != 0 ? "anim1" : "anim";
	const kuStr animName = spawnArgs.GetString(firstKey, "");
	anim = 0;
	if (animName.Length() > 0) {
		anim = animator->GetAnim(animName.c_str());
		if (anim == 0) {
			gameLocal.Error("%s: cannot find anim '%s'", Where().c_str(), animName.c_str());
		}
	}

	kuStr startAnim;
	// "hide" wins over "start_anim", which wins over posing on frame 1. A single animation loses
	// its blend-in when hidden or already posed on its own first frame; after a "start_anim" cycle
	// the blend is kept, as there is another motion to blend from.
	if (spawnArgs.GetBool("hide", "0")) {
		Hide();
		if (num_anims == 0) {
			blendFrames = 0;
		}
	} else if (spawnArgs.GetString("start_anim", "", startAnim)) {
		const int cycled = animator->GetAnim(startAnim.c_str());
		if (cycled == 0) {
			gameLocal.Error("%s: cannot find anim '%s'", Where().c_str(), startAnim.c_str());
		}
		animator->CycleAnim(ANIMCHANNEL_ALL, cycled, gameLocal.time, 0);
	} else if (anim != 0) {
		animator->SetFrame(ANIMCHANNEL_ALL, anim, 1, gameLocal.time, 0);
		if (num_anims == 0) {
			blendFrames = 0;
		}
	}

	const float wait = spawnArgs.GetFloat("wait", "-1");
	// The default of -1 means no self-activation. A wait of 0 still goes through the event queue,
	// with the prop as its own activator.
	if (wait >= 0.0f) {
		PostEventSec(&EV_Activate, wait, this);
	}
}

bool kuAnimated::LoadAF() {
	kuStr fileName;
	if (!spawnArgs.GetString("ragdoll", "*unknown*", fileName)) {
		return false;
	}
	af.SetAnimator(GetAnimator());
	return af.Load(this, fileName.c_str());
}

bool kuAnimated::GetPhysicsToSoundTransform(kuVec3& origin, kuMat3& axis) {
	if (soundJoint == -1) {
		return false;
	}
	animator->GetJointTransform(soundJoint, gameLocal.time, origin, axis);
	// Only the joint's position is used; its rotation is replaced by the entity's render axis.
	axis = renderEntity.axis;
	return true;
}

// Returns whether the figure is running, so a repeated call succeeds without restarting it.
bool kuAnimated::StartRagdoll() {
	if (!af.IsLoaded()) {
		return false;
	}
	if (af.IsActive()) {
		return true;
	}
	// The entity's own clip model is switched off before the figure takes over, so the two do not
	// occupy the same space.
	GetPhysics()->DisableClip();
	af.StartFromCurrentPose(spawnArgs.GetInt("velocityTime", "0"));
	return true;
}

void kuAnimated::Event_StartRagdoll() {
	StartRagdoll();
}

// ---- playing

void kuAnimated::StartAnimation(int animNum, int index, bool loopForever) {
	if (g_debugCinematic.GetBool()) {
		gameLocal.Printf("%d: '%s' start anim '%s'\n", gameLocal.frameNumber, name.c_str(),
		                 animator->AnimName(animNum));
	}
	const int cycle = loopForever ? -1 : spawnArgs.GetInt("cycle", "1");
	animator->CycleAnim(ANIMCHANNEL_ALL, animNum, gameLocal.time, FramesToMs(blendFrames));
	kuAnimBlend* current = animator->CurrentAnim(ANIMCHANNEL_ALL);
	// The cycle count must be set before the length is read, since the play length depends on it.
	// A negative length means the animation has no end, so no end event is posted and it fires no
	// targets.
	current->SetCycleCount(cycle);
	const int length = current->PlayLength();
	if (length >= 0) {
		PostEventMS(&EV_AnimDone, length, index);
	}
	// Stores minus the current time in seconds, for example -2.5 at 2500 ms.
	SetShaderParm(SHADERPARM_TIMEOFFSET, -static_cast<float>(gameLocal.time) * 0.001f);
	animator->ForceUpdate();
	UpdateAnimation();
	UpdateVisuals();
	Present();
}

// The index counts entries already started. With num_anims 3, three calls play anim1 to anim3 and
// the fourth hides the prop; unless "remove" is set it also resets the index, so the fifth shows
// it and plays anim1 again.
void kuAnimated::PlayNextAnim() {
	if (current_anim_index >= num_anims) {
		Hide();
		if (spawnArgs.GetBool("remove")) {
			PostEventMS(&EV_Remove, 0);
		} else {
			current_anim_index = 0;
		}
		return;
	}
	Show();
	current_anim_index++;
	kuStr animName;
	// A gap in the numbering blends out whatever plays and posts no end event, so the sequence
	// rests here until the next activation.
	if (!spawnArgs.GetString(va("anim%d", current_anim_index), "", animName)) {
		anim = 0;
		animator->Clear(ANIMCHANNEL_ALL, gameLocal.time, FramesToMs(blendFrames));
		return;
	}
	anim = animator->GetAnim(animName.c_str());
	if (anim == 0) {
		gameLocal.Warning("missing anim '%s' on %s", animName.c_str(), name.c_str());
		return;
	}
	StartAnimation(anim, current_anim_index, current_anim_index == num_anims && spawnArgs.GetBool("loop_last_anim"));
}

void kuAnimated::Event_Activate(kuEntity* activatedBy) {
	// A sequence steps on every activation and ignores the activated flag. Setting the activator
	// after the call is early enough, because the end event is posted, not run at once.
	if (num_anims != 0) {
		PlayNextAnim();
		activator.SetEntity(activatedBy);
		return;
	}
	// A single animation ignores further activations until Event_AnimDone clears the flag.
	if (activated) {
		return;
	}
	achievement = spawnArgs.GetInt("achievement", "-1");
	kuPlayer* player = gameLocal.GetLocalPlayer();
	if (achievement != -1 && player != nullptr &&
	    (achievement != ACHIEVEMENT_BASE_GAME_ONLY || player->GetExpansionType() == 0)) {
		player->achievementManager.EventCompletesAchievement(achievement);
	}
	activated = true;
	activator.SetEntity(activatedBy);
	ProcessEvent(&EV_Animated_Start);
}

void kuAnimated::Event_Start() {
	Show();
	if (num_anims != 0) {
		PlayNextAnim();
		return;
	}
	if (anim != 0) {
		// Index 1 with num_anims 0 passes the "last one" test in Event_AnimDone, so "remove" works
		// for a single animation too.
		StartAnimation(anim, 1, false);
		return;
	}
	// With nothing to play, the model is still refreshed and its time offset restarted.
	SetShaderParm(SHADERPARM_TIMEOFFSET, -static_cast<float>(gameLocal.time) * 0.001f);
	animator->ForceUpdate();
	UpdateAnimation();
	UpdateVisuals();
	Present();
}

void kuAnimated::Event_AnimDone(int animIndex) {
	if (g_debugCinematic.GetBool()) {
		gameLocal.Printf("%d: '%s' end anim '%s'\n", gameLocal.frameNumber, name.c_str(), animator->AnimName(anim));
	}
	// In a sequence of 3 only index 3 may remove the prop; ends 1 and 2 fall through to the other
	// branches.
	if (animIndex >= num_anims && spawnArgs.GetBool("remove")) {
		Hide();
		PostEventMS(&EV_Remove, 0);
	} else if (spawnArgs.GetBool("auto_advance")) {
		PlayNextAnim();
	} else {
		activated = false;
	}
	// Targets fire at every end, whichever branch ran. Removal was only posted, so the entity
	// still exists here.
	ActivateTargets(activator.GetEntity());
}

void kuAnimated::Event_Footstep() {
	StartSound("snd_footstep", 3, 0, false, nullptr);
}

void kuAnimated::Event_SetAnimation(const char* animName) {
	// Only selects the animation, without playing it. A later start of a single-animation prop
	// uses it; PlayNextAnim overwrites it.
	anim = animator->GetAnim(animName);
	if (anim == 0) {
		gameLocal.Error("%s: cannot find anim '%s'", Where().c_str(), animName);
	}
}

void kuAnimated::Event_GetAnimationLength() {
	// Converts milliseconds to seconds, 1500 to 1.5; the script gets 0 when no animation is set.
	kuThread::ReturnFloat(anim != 0 ? animator->AnimLength(anim) * 0.001f : 0.0f);
}

// ---- launching

void kuAnimated::Event_LaunchMissiles(const char* projectileName, const char* sound, const char* launchJoint,
                                      const char* targetJoint, int numShots, float frameDelay) {
	if (gameLocal.FindEntityDefDict(projectileName, false) == nullptr) {
		gameLocal.Warning("%s: unknown projectile '%s'", Where().c_str(), projectileName);
		return;
	}
	const jointHandle_t launch = animator->GetJointHandle(launchJoint);
	if (launch == -1) {
		gameLocal.Warning("%s: unknown launch joint '%s'", Where().c_str(), launchJoint);
		gameLocal.Error("Unknown joint '%s'", launchJoint);
	}
	const jointHandle_t target = animator->GetJointHandle(targetJoint);
	// Unlike the launch joint, a missing target only warns: -1 is passed on and the shots follow
	// the launch joint's forward axis.
	if (target == -1) {
		gameLocal.Warning("%s: unknown target joint '%s'", Where().c_str(), targetJoint);
	}
	// The update event carries only integers, so the projectile name travels in the spawn
	// arguments.
	spawnArgs.Set("projectilename", projectileName);
	spawnArgs.Set("missilesound", sound);
	// A new request replaces a salvo still in progress.
	CancelEvents(&EV_LaunchMissilesUpdate);
	// The first shot leaves at once, so the count passed is what remains: 3 shots pass 2, then 1,
	// then 0. A request for 0 still fires one.
	ProcessEvent(&EV_LaunchMissilesUpdate, launch, target, numShots - 1, static_cast<int>(frameDelay));
}

void kuAnimated::Event_LaunchMissilesUpdate(int launchJoint, int targetJoint, int numShots, int frameDelay) {
	const kuStr projectileName = spawnArgs.GetString("projectilename");
	const kuDict* projectileDef = gameLocal.FindEntityDefDict(projectileName.c_str(), false);
	if (projectileDef == nullptr) {
		gameLocal.Warning("%s: 'launchMissiles' called with unknown projectile '%s'", Where().c_str(),
		                  projectileName.c_str());
		return;
	}
	StartSound("snd_missile", 6, 0, false, nullptr);

	kuVec3 launchPos;
	kuMat3 launchAxis;
	animator->GetJointTransform(launchJoint, gameLocal.time, launchPos, launchAxis);
	// Joint positions are relative to the model; the render axis and origin take them into the
	// world. Both joints are read again for each shot, so the aim follows the animation.
	launchPos = renderEntity.origin + launchPos * renderEntity.axis;
	kuVec3 dir;
	kuVec3 targetPos;
	kuMat3 targetAxis;
	if (targetJoint != -1 && animator->GetJointTransform(targetJoint, gameLocal.time, targetPos, targetAxis)) {
		targetPos = renderEntity.origin + targetPos * renderEntity.axis;
		dir = targetPos - launchPos;
	} else {
		// no target joint: along the launch joint's own forward axis
		dir = launchAxis[0] * renderEntity.axis;
	}
	dir.Normalize();

	kuEntity* ent = nullptr;
	gameLocal.SpawnEntityDef(*projectileDef, &ent, false);
	// The type must be checked before the cast below, as the definition may name any kind of
	// entity.
	if (ent == nullptr || !ent->IsType(kuProjectile::Type)) {
		gameLocal.Error("%s: in 'launchMissiles' call '%s' is not an kuProjectile", Where().c_str(),
		                projectileName.c_str());
	}
	kuProjectile* projectile = static_cast<kuProjectile*>(ent);
	projectile->Create(this, launchPos, dir);
	projectile->Launch(launchPos, dir, vec3_origin, 0.0f, 1.0f, 1.0f);

	// The delay is in animation frames: 12 puts 500 ms between shots.
	if (numShots > 0) {
		PostEventMS(&EV_LaunchMissilesUpdate, FramesToMs(frameDelay), launchJoint, targetJoint, numShots - 1,
		            frameDelay);
	}
}

// ---- saving

void kuAnimated::Save(kuSaveGame* savefile) const {
	// Restore must read these in the same order. The activator is written as its spawn id, not as
	// a pointer.
	savefile->WriteInt(current_anim_index);
	savefile->WriteInt(num_anims);
	savefile->WriteInt(anim);
	savefile->WriteInt(blendFrames);
	savefile->WriteJoint(soundJoint);
	savefile->WriteInt(activator.GetSpawnId());
	savefile->WriteBool(activated);
}

void kuAnimated::Restore(kuRestoreGame* savefile) {
	savefile->ReadInt(current_anim_index);
	savefile->ReadInt(num_anims);
	savefile->ReadInt(anim);
	savefile->ReadInt(blendFrames);
	savefile->ReadJoint(soundJoint);
	int id = 0;
	savefile->ReadInt(id);
	activator.SetSpawnId(id);
	savefile->ReadBool(activated);
}
