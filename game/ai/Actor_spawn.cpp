// How an actor comes alive from its spawn arguments: its fields, its figure, the entities bound to its joints,
// the separate head with the body joints it copies, blinking and the sound joint, and its script object.

#include <cmath>

#include "framework/Common.h"
#include "framework/decls/DeclManager.h"
#include "game/Game_local.h"
#include "game/ai/Actor.h"

// Builds an actor in an order its later steps rely on. Spawn puts the skeleton in the "ik_pose"
// frame, binds the attached entities and the head to its joints, then clears that pose. SetupHead
// searches damageGroups, so SetupDamageGroups runs before it, and the copied joints, the blink and
// the head animation need the head it leaves in `head`. FinishSetup makes the script object and
// the body; Restart shares it and repeats only the head and these last steps.
void kuActor::Spawn() {
	animPrefix = "";
	state = nullptr;
	nextState = nullptr;

	rank = spawnArgs.GetInt("rank", "0");
	team = spawnArgs.GetInt("team", "0");
	modelOffset = spawnArgs.GetVector("offsetModel", "0 0 0");
	useCombatBBox = spawnArgs.GetBool("use_combat_bbox", "0");
	viewAxis = GetPhysics()->GetAxis(0);

	SetFOV(spawnArgs.GetFloat("fov", "90"));
	painDebounceTime = 0;
	// Times are given in seconds and kept in milliseconds, so a pain_delay of 0.5 becomes 500.
	painDelay = kuMath::SecondsToMs(spawnArgs.GetFloat("pain_delay"));
	painThreshold = spawnArgs.GetInt("pain_threshold");

	LoadAF();

	walkIK.Init(this, "ik_pose", modelOffset);
	animator->ClearAllAnims(gameLocal.time, 0);
	// Attach and SetupHead read joint positions from this pose, so it stays until both have run.
	animator->SetFrame(ANIMCHANNEL_ALL, animator->GetAnim("ik_pose"), 0, 0, 0);

	for (const kuKeyValue* kv = spawnArgs.MatchPrefix("def_attach"); kv != nullptr;
	     kv = spawnArgs.MatchPrefix("def_attach", kv)) {
		kuDict args;
		args.Set("classname", kv->GetValue().c_str());
		// no touch triggers and no drop to the floor: they live on a joint
		args.Set("no_touch", "1");
		args.Set("dropToFloor", "0");
		kuEntity* ent = nullptr;
		gameLocal.SpawnEntityDef(args, &ent);
		// The result of the spawn call is not looked at: a pointer still null is the sign of
		// failure, and Attach dereferences it at once.
		if (ent == nullptr) {
			gameLocal.Error("Couldn't spawn '%s' to attach to entity '%s'", kv->GetValue().c_str(), name.c_str());
		}
		Attach(ent);
	}

	SetupDamageGroups();
	SetupHead();

	animator->ClearAllAnims(gameLocal.time, 0);

	kuAFAttachment* headEnt = head.GetEntity();
	// Without a separate head this stays the body's animator, so "blink" and "def_head" are then
	// looked up on the body.
	kuAnimator* headAnimator = animator;
	if (headEnt != nullptr) {
		headAnimator = headEnt->GetAnimator();
		// The key names the body's joint and the value the head's: "copy_joint_world neck" with
		// value "base" drives the head's base from the body's neck as a world override.
		for (const kuKeyValue* kv = spawnArgs.MatchPrefix("copy_joint"); kv != nullptr;
		     kv = spawnArgs.MatchPrefix("copy_joint", kv)) {
			if (kv->GetValue().Length() == 0) {
				continue;
			}
			kuStr jointName = kv->GetKey();
			jointModTransform_t mod = JOINTMOD_LOCAL_OVERRIDE;
			// The trailing space keeps the two prefixes apart, so "copy_joint_world neck" can
			// never be cut as a plain "copy_joint " key.
			if (jointName.StripLeadingOnce("copy_joint_world ")) {
				mod = JOINTMOD_WORLD_OVERRIDE;
			} else {
				jointName.StripLeadingOnce("copy_joint ");
			}
			const jointHandle_t from = animator->GetJointHandle(jointName.c_str());
			if (from == -1) {
				gameLocal.Warning("Unknown copy_joint '%s' on entity %s", jointName.c_str(), name.c_str());
				continue;
			}
			const jointHandle_t to = headAnimator->GetJointHandle(kv->GetValue().c_str());
			if (to == -1) {
				gameLocal.Warning("Unknown copy_joint '%s' on head of entity %s", kv->GetValue().c_str(), name.c_str());
				continue;
			}
			AddCopyJoint(mod, from, to);
		}
	}

	blinkAnim = headAnimator->GetAnim("blink");
	blinkTime = 0;
	blinkMin = kuMath::SecondsToMs(spawnArgs.GetFloat("blink_min", "0.5"));
	blinkMax = kuMath::SecondsToMs(spawnArgs.GetFloat("blink_max", "8"));

	kuStr jointName;
	if (spawnArgs.GetString("sound_bone", "", jointName)) {
		soundJoint = animator->GetJointHandle(jointName.c_str());
		if (soundJoint == -1) {
			gameLocal.Warning("kuAnimated '%s' at (%s): cannot find joint '%s' for sound playback", name.c_str(),
			                  GetPhysics()->GetOrigin().ToString(0), jointName.c_str());
		}
	}

	finalBoss = spawnArgs.GetBool("finalBoss");

	FinishSetup();

	// after the body's set-up, which clears the animators it measures the eye with: cycled before, the head's
	// own animation would never play
	if (const int anim = headAnimator->GetAnim("def_head")) {
		// A head with an animator of its own plays on all channels; on the shared body animator
		// only the head channel is taken.
		if (headEnt != nullptr) {
			headAnimator->CycleAnim(ANIMCHANNEL_ALL, anim, gameLocal.time, 0);
		} else {
			headAnimator->CycleAnim(ANIMCHANNEL_HEAD, anim, gameLocal.time, 0);
		}
	}
}

// The script object is typed and constructed before SetupBody runs; an actor without a
// "scriptobject" key goes straight to the body.
void kuActor::FinishSetup() {
	const char* scriptObjectName = nullptr;
	if (spawnArgs.GetString("scriptobject", nullptr, &scriptObjectName)) {
		if (!scriptObject.SetType(scriptObjectName)) {
			gameLocal.Error("Script object '%s' not found on entity '%s'.", scriptObjectName, name.c_str());
		}
		ConstructScriptObject();
	}
	SetupBody();
}

void kuActor::Restart() {
	SetupHead();
	FinishSetup();
}

// Leaves `head` untouched on a client or when "def_head" is empty, so callers must cope with no
// head. A named head whose joint is missing is an error.
void kuActor::SetupHead() {
	if (common->IsClient()) {
		return;
	}
	kuStr headModel = spawnArgs.GetString("def_head", "");
	if (headModel.Length() == 0) {
		return;
	}
	const kuStr jointName = spawnArgs.GetString("head_joint");
	const jointHandle_t joint = animator->GetJointHandle(jointName.c_str());
	if (joint == -1) {
		gameLocal.Error("Joint '%s' not found for 'head_joint' on '%s'", jointName.c_str(), name.c_str());
	}

	// hits on the head go to the joint of its damage group, so its scale applies
	jointHandle_t damageJoint = joint;
	// damageGroups is indexed by joint, so the place of the first "head" entry is itself a joint
	// handle; with none, the bind joint serves.
	for (int i = 0; i < damageGroups.Num(); i++) {
		if (damageGroups[i] == "head") {
			damageJoint = static_cast<jointHandle_t>(i);
			break;
		}
	}

	kuDict args;
	for (const kuKeyValue* sndKV = spawnArgs.MatchPrefix("snd_"); sndKV != nullptr;
	     sndKV = spawnArgs.MatchPrefix("snd_", sndKV)) {
		args.Set(sndKV->GetKey().c_str(), sndKV->GetValue().c_str());
	}
	args.Set("slowmo", spawnArgs.GetBool("slowmo", "1") ? "1" : "0");

	kuAFAttachment* headEnt = static_cast<kuAFAttachment*>(gameLocal.SpawnEntityType(kuAFAttachment::Type, &args));
	headEnt->SetName(va("%s_head", name.c_str()));
	headEnt->SetBody(this, headModel.c_str(), damageJoint);
	head.SetEntity(headEnt);

	kuStr xray;
	if (spawnArgs.GetString("skin_head_xray", "", xray)) {
		headEnt->xraySkin = declManager->FindSkin(xray.c_str());
		headEnt->UpdateVisuals();
	}

	AddAttachment(headEnt, animator->GetChannelForJoint(joint));

	kuVec3 origin;
	kuMat3 axis;
	animator->GetJointTransform(joint, gameLocal.time, origin, axis);
	// The joint comes in model space: at (0,0,60) with offset (0,0,4), an unturned actor at
	// (100,0,0) gets its head at (100,0,64).
	origin = renderEntity.origin + (origin + modelOffset) * renderEntity.axis;
	headEnt->SetOrigin(origin);
	headEnt->SetAxis(renderEntity.axis);
	headEnt->BindToJoint(this, joint, true);
}

// False means no ragdoll was named or its load failed; Spawn ignores the result, so such an actor
// still comes alive.
bool kuActor::LoadAF() {
	kuStr fileName;
	if (!spawnArgs.GetString("ragdoll", "*unknown*", fileName) || fileName.Length() == 0) {
		return false;
	}
	af.SetAnimator(GetAnimator());
	return af.Load(this, fileName.c_str());
}

// Joint, angles and origin are read from the attached entity's own spawn arguments, not the
// actor's. The offset turns with the actor's render axis, the angles with the joint's.
void kuActor::Attach(kuEntity* ent) {
	attachInfo_t& attach = attachments.Alloc();
	const kuStr jointName = ent->spawnArgs.GetString("joint");
	const jointHandle_t joint = animator->GetJointHandle(jointName.c_str());
	if (joint == -1) {
		gameLocal.Error("Joint '%s' not found for attaching '%s' on '%s'", jointName.c_str(), ent->GetType()->classname,
		                name.c_str());
	}
	const kuAngles angleOffset = ent->spawnArgs.GetAngles("angles", "0 0 0");
	const kuVec3 originOffset = ent->spawnArgs.GetVector("origin", "0 0 0");
	attach.channel = animator->GetChannelForJoint(joint);
	attach.ent.SetEntity(ent);

	kuVec3 origin;
	kuMat3 axis;
	GetJointWorldTransform(joint, gameLocal.time, origin, axis);
	ent->SetOrigin(origin + originOffset * renderEntity.axis);
	ent->SetAxis(angleOffset.ToMat3() * axis);
	ent->BindToJoint(this, joint, true);
	ent->cinematic = cinematic;
}

// Only entities that carry "remove" go, by an event posted with no delay; the list keeps its
// entries, whose entity may already be gone.
void kuActor::RemoveAttachments() {
	for (int i = 0; i < attachments.Num(); i++) {
		kuEntity* ent = attachments[i].ent.GetEntity();
		if (ent != nullptr && ent->spawnArgs.GetBool("remove")) {
			ent->PostEventMS(&EV_Remove, 0);
		}
	}
}
