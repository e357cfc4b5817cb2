// The test model: spawned by "testModel" in front of the player, it applies
// the g_testModelAnimate mode whenever it changes, restarts a played
// animation when it ends, copies chosen joints to its head and turns at
// g_testModelRotate revolutions a minute.

#include "game/anim/Anim_Testmodel.h"

#include "framework/Common.h"
#include "framework/console/CmdSystem.h"
#include "game/Game_local.h"
#include "game/SysCvar.h"
#include "game/ai/Actor.h"
#include "renderer/models/Model.h"

namespace {

// Runs an animated entity whose animation is picked by console commands and played by Think. Apart
// from BlendAnim, the commands do not start playback: they update the chosen animation or frame
// and put -1 in appliedMode, and the next Think sees the mismatch with g_testModelAnimate and
// calls ApplyMode. Spawn has to run first, since it sets up the turntable physics, the optional
// head and the list of copied joints that Think uses. An animation number of 0 means that none is
// chosen, for body and head alike.
const int FOOTSTEP_CHANNEL = 3;
const int TIME_OFFSET_PARM = 4;

int BlendTime() {
	// The cvar counts frames at 24 a second, so 6 frames blend over 250 milliseconds.
	return g_testModelBlend.GetInteger() * 1000 / 24;
}

}  // namespace

CLASS_DECLARATION(kuAnimatedEntity, kuTestModel)
EVENT(EV_FootstepLeft, kuTestModel::Event_Footstep)
EVENT(EV_FootstepRight, kuTestModel::Event_Footstep)
END_CLASS

kuTestModel::kuTestModel() : copiedJoints(16) {}

kuTestModel::~kuTestModel() {
	StopSound(0, false);
	if (renderEntity.hModel != nullptr) {
		gameLocal.Printf("Removing testmodel %s\n", renderEntity.hModel->Name());
	} else {
		gameLocal.Printf("Removing testmodel\n");
	}
	// The global pointer may name another test model by now, so it is cleared only while it still
	// points here.
	if (gameLocal.testModel == this) {
		gameLocal.testModel = nullptr;
	}
	if (kuAnimatedEntity* h = head.GetEntity()) {
		h->StopSound(0, false);
		// The head is an entity of its own and goes through a posted event, not by a delete inside
		// this destructor.
		h->PostEventMS(&EV_Remove, 0);
	}
}

void kuTestModel::Save(kuSaveGame*) const {}

void kuTestModel::Restore(kuRestoreGame*) {
	// The load still walks its objects after this: freed with the next events, before anything thinks.
	PostEventMS(&EV_Remove, 0);
}

void kuTestModel::Spawn() {
	// A defaulted model is given up only when there is no model definition either. The early
	// return skips the physics, the head and TF_THINK, so the entity just waits for its removal.
	if (renderEntity.hModel != nullptr && renderEntity.hModel->IsDefaultModel() && animator->ModelDef() == nullptr) {
		gameLocal.Warning("Unable to create testmodel for '%s' : model defaulted", spawnArgs.GetString("model"));
		PostEventMS(&EV_Remove, 0);
		return;
	}

	appliedMode = g_testModelAnimate.GetInteger();
	animator->RemoveOriginOffset(appliedMode == 1);

	turntablePhysics.SetSelf(this);
	// The turntable copies the placement from the current physics object, so this must come before
	// SetPhysics replaces that object below.
	turntablePhysics.SetOrigin(GetPhysics()->GetOrigin());
	turntablePhysics.SetAxis(GetPhysics()->GetAxis());

	kuVec3 size;
	kuBounds bounds;
	bool haveBox = false;
	if (spawnArgs.GetVector("mins", nullptr, bounds[0])) {
		spawnArgs.GetVector("maxs", nullptr, bounds[1]);
		haveBox = true;
	} else if (spawnArgs.GetVector("size", nullptr, size)) {
		// A size is centred in x and y but stands on the origin in z: "32 32 72" gives (-16, -16,
		// 0) to (16, 16, 72).
		bounds[0].Set(size.x * -0.5f, size.y * -0.5f, 0.0f);
		bounds[1].Set(size.x * 0.5f, size.y * 0.5f, size.z);
		haveBox = true;
	}
	if (haveBox) {
		turntablePhysics.SetClipBox(bounds, 1.0f);
		turntablePhysics.SetContents(0);
	}

	const kuVec3 modelOffset = spawnArgs.GetVector("offsetModel", "0 0 0");

	const kuStr headModel = spawnArgs.GetString("def_head", "");
	if (headModel.Length() > 0) {
		const char* jointName = spawnArgs.GetString("head_joint");
		const jointHandle_t joint = animator->GetJointHandle(jointName);
		if (joint < 0) {
			gameLocal.Warning("Joint '%s' not found for 'head_joint'", jointName);
		} else {
			kuDict args;
			// The head gets the body's sound keys, so that sounds can be started on it by the same
			// names.
			for (const kuKeyValue* kv = spawnArgs.MatchPrefix("snd_"); kv != nullptr;
			     kv = spawnArgs.MatchPrefix("snd_", kv)) {
				args.Set(kv->GetKey().c_str(), kv->GetValue().c_str());
			}
			kuAnimatedEntity* headEnt =
			    static_cast<kuAnimatedEntity*>(gameLocal.SpawnEntityType(kuAnimatedEntity::Type, &args));
			head.SetEntity(headEnt);

			kuVec3 origin;
			kuMat3 axis;
			animator->GetJointTransform(joint, gameLocal.time, origin, axis);
			// The joint position is in model space; it is offset, turned by the body's axis and
			// moved to the body's origin. The head is placed there before it is bound to the
			// joint.
			origin = GetPhysics()->GetOrigin() + (origin + modelOffset) * GetPhysics()->GetAxis();
			headEnt->SetModel(headModel.c_str());
			headEnt->SetOrigin(origin);
			headEnt->SetAxis(GetPhysics()->GetAxis());
			headEnt->BindToJoint(this, jointName, true);
			headAnimator = headEnt->GetAnimator();

			for (const kuKeyValue* kv = spawnArgs.MatchPrefix("copy_joint"); kv != nullptr;
			     kv = spawnArgs.MatchPrefix("copy_joint", kv)) {
				copyJoints_t copy;
				kuStr name = kv->GetKey();
				// The joint name is part of the key, not the value, and must exist in both
				// skeletons. "copy_joint_world neck" copies the joint's world placement and
				// "copy_joint neck" its placement relative to the parent.
				if (name.StripLeadingOnce("copy_joint_world ")) {
					copy.mod = JOINTMOD_WORLD_OVERRIDE;
				} else {
					name.StripLeadingOnce("copy_joint ");
					copy.mod = JOINTMOD_LOCAL_OVERRIDE;
				}
				copy.from = animator->GetJointHandle(name.c_str());
				if (copy.from < 0) {
					gameLocal.Warning("Unknown copy_joint '%s'", name.c_str());
					continue;
				}
				copy.to = headAnimator->GetJointHandle(name.c_str());
				if (copy.to < 0) {
					gameLocal.Warning("Unknown copy_joint '%s' on head", name.c_str());
					continue;
				}
				copiedJoints.Append(copy);
			}
		}
	}

	// This is the negated spawn time in seconds, -5 for a spawn at 5000 milliseconds, so that a
	// shader adding it to the game time starts from zero.
	SetShaderParm(TIME_OFFSET_PARM, gameLocal.time * -0.001f);
	SetPhysics(&turntablePhysics);

	gameLocal.Printf("Added testmodel at origin = '%s',  angles = '%s'\n", GetPhysics()->GetOrigin().ToString(),
	                 GetPhysics()->GetAxis().ToAngles().ToString());
	BecomeActive(TF_THINK);
}

void kuTestModel::Event_Footstep() {
	StartSound("snd_footstep", FOOTSTEP_CHANNEL, 0, false, nullptr);
}

// Starts body and head together for one pass. With a body of 1000 milliseconds and a head of 1500
// the body loops, and Think restarts both after 1500, because playLength holds the longer of the
// two.
void kuTestModel::PlayOnce(int blendTime) {
	animator->PlayAnim(ANIMCHANNEL_ALL, animNum, gameLocal.time, blendTime);
	if (headAnimNum != 0) {
		headAnimator->PlayAnim(ANIMCHANNEL_ALL, headAnimNum, gameLocal.time, blendTime);
		// a longer head keeps the body moving until the head is done
		if (headAnimator->AnimLength(headAnimNum) > animator->AnimLength(animNum)) {
			animator->CurrentAnim(ANIMCHANNEL_ALL)->SetCycleCount(-1);
		}
	}
}

// Modes 1 and 2 loop the animation, 3 and 5 hold the frame in frameNum, and 4 plays it once
// without a restart. Modes 1 and 5 also take out the movement of the origin, so the model stays in
// place. Other values play it once, and for mode 0 Think repeats it; an animation of a single
// frame is cycled instead.
void kuTestModel::ApplyMode(int mode) {
	const int blend = BlendTime();
	const int now = gameLocal.time;
	switch (mode) {
		case 1:
		case 2:
			animator->CycleAnim(ANIMCHANNEL_ALL, animNum, now, blend);
			animator->RemoveOriginOffset(mode == 1);
			if (headAnimNum != 0) {
				headAnimator->CycleAnim(ANIMCHANNEL_ALL, headAnimNum, now, blend);
			}
			break;
		case 3:
		case 5:
			animator->SetFrame(ANIMCHANNEL_ALL, animNum, frameNum, now, blend);
			animator->RemoveOriginOffset(mode == 5);
			if (headAnimNum != 0) {
				headAnimator->SetFrame(ANIMCHANNEL_ALL, headAnimNum, frameNum, now, blend);
			}
			break;
		case 4:
			animator->PlayAnim(ANIMCHANNEL_ALL, animNum, now, blend);
			animator->RemoveOriginOffset(false);
			if (headAnimNum != 0) {
				headAnimator->PlayAnim(ANIMCHANNEL_ALL, headAnimNum, now, blend);
			}
			break;
		default:
			if (animator->NumFrames(animNum) <= 1) {
				animator->CycleAnim(ANIMCHANNEL_ALL, animNum, now, blend);
				if (headAnimNum != 0) {
					headAnimator->CycleAnim(ANIMCHANNEL_ALL, headAnimNum, now, blend);
				}
			} else {
				PlayOnce(blend);
			}
			animator->RemoveOriginOffset(false);
			break;
	}
}

void kuTestModel::Think() {
	if ((thinkFlags & TF_THINK) != 0) {
		const int mode = g_testModelAnimate.GetInteger();
		// The commands set appliedMode to -1, which no regular mode equals, so a new choice is
		// applied even when the cvar has not changed.
		if (animNum != 0 && gameLocal.testModel == this && appliedMode != mode) {
			StopSound(0, false);
			if (kuAnimatedEntity* h = head.GetEntity()) {
				h->StopSound(0, false);
			}
			ApplyMode(mode);
			appliedMode = mode;
		}

		if (appliedMode == 0 && gameLocal.time >= playStartTime + playLength) {
			playStartTime = gameLocal.time;
			StopSound(0, false);
			PlayOnce(BlendTime());
		}

		if (headAnimator != nullptr) {
			kuAnimatedEntity* h = head.GetEntity();
			for (const copyJoints_t& copy : copiedJoints) {
				kuVec3 pos;
				kuMat3 axis;
				if (copy.mod == JOINTMOD_WORLD_OVERRIDE) {
					if (h == nullptr) {
						continue;
					}
					GetJointWorldTransform(copy.from, gameLocal.time, pos, axis);
					// The head's joints are set in the head's own space: its origin is subtracted
					// and the transposed axis, which is the inverse of a rotation, undoes its
					// turn.
					pos -= h->GetPhysics()->GetOrigin();
					const kuMat3 toHead = h->GetPhysics()->GetAxis().Transpose();
					headAnimator->SetJointPos(copy.to, copy.mod, pos * toHead);
					headAnimator->SetJointAxis(copy.to, copy.mod, axis * toHead);
				} else {
					animator->GetJointLocalTransform(copy.from, gameLocal.time, pos, axis);
					headAnimator->SetJointPos(copy.to, copy.mod, pos);
					headAnimator->SetJointAxis(copy.to, copy.mod, axis);
				}
			}
		}

		RunPhysics();

		kuAngles ang;
		turntablePhysics.GetAngles(ang);
		// The extrapolation is restarted from the angles RunPhysics just produced, so a changed
		// cvar alters the speed without a jump. Revolutions a minute become degrees a second: 10
		// gives a yaw speed of 60.
		turntablePhysics.SetAngularExtrapolation(EXTRAPOLATE_LINEAR | EXTRAPOLATE_NO_STOP, gameLocal.time, 0, ang,
		                                         kuAngles(0, g_testModelRotate.GetFloat() * 360.0f / 60.0f, 0),
		                                         ang_zero);

		kuClipModel* clip = turntablePhysics.GetClipModel();
		if (clip != nullptr && animator->ModelDef() != nullptr) {
			kuVec3 pos;
			kuMat3 axis;
			animator->GetJointTransform(animator->GetJointHandle("origin"), gameLocal.time, pos, axis);
			// The clip model follows the animated "origin" joint. The visual offset is taken out
			// first, then the position is turned and moved into the world.
			pos = (pos - animator->ModelDef()->GetVisualOffset()) * GetPhysics()->GetAxis() + GetPhysics()->GetOrigin();
			clip->Link(gameLocal.clip, this, 0, pos, clip->GetAxis());
		}
	}

	UpdateAnimation();
	Present();

	if (gameLocal.testModel == this && g_showTestModelFrame.GetInteger() != 0 && animNum != 0) {
		const kuAnimBlend* blend = animator->CurrentAnim(ANIMCHANNEL_ALL);
		gameLocal.Printf("^5 Anim: ^7%s  ^5Frame: ^7%d/%d  Time: %.3f\n", animator->AnimFullName(animNum),
		                 blend->GetFrameNumber(gameLocal.time), blend->NumFrames(),
		                 (gameLocal.time - blend->GetStartTime()) * 0.001f);
		if (headAnimNum != 0) {
			const kuAnimBlend* hb = headAnimator->CurrentAnim(ANIMCHANNEL_ALL);
			gameLocal.Printf("^5 Head: ^7%s  ^5Frame: ^7%d/%d  Time: %.3f\n\n", headAnimator->AnimFullName(headAnimNum),
			                 hb->GetFrameNumber(gameLocal.time), hb->NumFrames(),
			                 (gameLocal.time - hb->GetStartTime()) * 0.001f);
		} else {
			gameLocal.Printf("\n\n");
		}
	}
}

// Callers must store the body's length in playLength first, because it is only raised here when
// the head's animation is longer.
void kuTestModel::ChooseHeadAnim(const char* name) {
	headAnimator->ClearAllAnims(gameLocal.time, 0);
	headAnimNum = headAnimator->GetAnim(name);
	if (headAnimNum == 0) {
		headAnimNum = headAnimator->GetAnim("idle");
	}
	if (headAnimNum != 0 && headAnimator->AnimLength(headAnimNum) > playLength) {
		playLength = headAnimator->AnimLength(headAnimNum);
	}
}

void kuTestModel::PrintAnim(const char* what, kuAnimator* anim, int num) const {
	const int length = anim->AnimLength(num);
	// The body is printed under animName, so callers set that before printing. A length of 2045
	// milliseconds appears as 2.045.
	gameLocal.Printf("%s '%s', %d.%03d seconds, %d frames\n", what,
	                 anim == animator ? animName.c_str() : anim->AnimFullName(num), length / 1000, length % 1000,
	                 anim->NumFrames(num));
}

void kuTestModel::TestAnim(const kuCmdArgs& args) {
	if (args.Argc() < 2) {
		gameLocal.Printf("usage: testanim <animname>\n");
		return;
	}
	const char* name = args.Argv(1);
	const int num = animator->GetAnim(name);
	// An unknown name leaves the animation now playing and its settings unchanged.
	if (num == 0) {
		gameLocal.Printf("Animation '%s' not found.\n", name);
		return;
	}
	animNum = num;
	playStartTime = gameLocal.time;
	playLength = animator->AnimLength(animNum);
	headAnimNum = 0;
	if (headAnimator != nullptr) {
		ChooseHeadAnim(name);
		if (headAnimNum == 0) {
			gameLocal.Printf("Missing 'idle' anim for head.\n");
		}
	}
	animName = name;
	PrintAnim("anim", animator, animNum);
	appliedMode = -1;
}

void kuTestModel::BlendAnim(const kuCmdArgs& args) {
	if (args.Argc() < 4) {
		gameLocal.Printf("usage: testblend <anim1> <anim2> <frames>\n");
		return;
	}
	const int first = animator->GetAnim(args.Argv(1));
	if (first == 0) {
		gameLocal.Printf("Animation '%s' not found.\n", args.Argv(1));
		return;
	}
	const int second = animator->GetAnim(args.Argv(2));
	if (second == 0) {
		gameLocal.Printf("Animation '%s' not found.\n", args.Argv(2));
		return;
	}
	animName = args.Argv(2);
	animator->CycleAnim(ANIMCHANNEL_ALL, first, gameLocal.time, 0);
	// The first animation starts at full weight and the second fades in over it; 12 frames take
	// 500 milliseconds. Text that is no number counts as 0, an immediate switch.
	animator->CycleAnim(ANIMCHANNEL_ALL, second, gameLocal.time, atoi(args.Argv(3)) * 1000 / 24);
	animNum = second;
	headAnimNum = 0;
}

void kuTestModel::StepTo(int num) {
	animNum = num;
	playStartTime = gameLocal.time;
	playLength = animator->AnimLength(animNum);
	animName = animator->AnimFullName(animNum);
	headAnimNum = 0;
	if (headAnimator != nullptr) {
		ChooseHeadAnim(animName.c_str());
	}
	PrintAnim("anim", animator, animNum);
	if (headAnimNum != 0) {
		PrintAnim("head", headAnimator, headAnimNum);
	}
	// Forces ApplyMode in the next Think, which then shows the new animation from frame 1 in the
	// two frame modes.
	appliedMode = -1;
	frameNum = 1;
}

void kuTestModel::NextAnim(const kuCmdArgs&) {
	const int count = animator->NumAnims();
	if (count == 0) {
		return;
	}
	// Stepping past the end wraps to 1, not to 0, which stands for no animation.
	StepTo(animNum + 1 >= count ? 1 : animNum + 1);
}

void kuTestModel::PrevAnim(const kuCmdArgs&) {
	const int count = animator->NumAnims();
	if (count == 0) {
		return;
	}
	StepTo(animNum - 1 < 0 ? count - 1 : animNum - 1);
}

void kuTestModel::NextFrame(const kuCmdArgs&) {
	const int mode = g_testModelAnimate.GetInteger();
	// Stepping needs one of the two modes that display frameNum; in other modes the command does
	// nothing.
	if (animNum == 0 || (mode != 3 && mode != 5)) {
		return;
	}
	frameNum++;
	// Frames are numbered from 1 up to and including NumFrames, so with 20 frames the step after
	// 20 is 1.
	if (frameNum > animator->NumFrames(animNum)) {
		frameNum = 1;
	}
	gameLocal.Printf("^5 Anim: ^7%s\n^5Frame: ^7%d/%d\n\n", animator->AnimFullName(animNum), frameNum,
	                 animator->NumFrames(animNum));
	appliedMode = -1;
}

void kuTestModel::PrevFrame(const kuCmdArgs&) {
	const int mode = g_testModelAnimate.GetInteger();
	if (animNum == 0 || (mode != 3 && mode != 5)) {
		return;
	}
	frameNum--;
	// Going back from frame 1 wraps to the last frame.
	if (frameNum < 1) {
		frameNum = animator->NumFrames(animNum);
	}
	gameLocal.Printf("^5 Anim: ^7%s\n^5Frame: ^7%d/%d\n\n", animator->AnimFullName(animNum), frameNum,
	                 animator->NumFrames(animNum));
	appliedMode = -1;
}
