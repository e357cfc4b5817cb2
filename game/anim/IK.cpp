// The inverse-kinematics base with its two geometric helpers, the walking solver that plants feet on the floor
// and moves the waist with them, and the reaching solver that stops hands at walls.

#include "game/anim/IK.h"

#include <cstdlib>

#include "game/Entity.h"
#include "game/GameEdit.h"
#include "game/Game_local.h"
#include "game/SaveGame.h"
#include "game/SysCvar.h"
#include "game/anim/JointMat.h"
#include "game/movers/Mover.h"
#include "game/physics/Clip.h"
#include "kulib/Lib.h"
#include "kulib/geometry/JointTransform.h"
#include "kulib/geometry/TraceModel.h"
#include "kulib/geometry/Winding.h"
#include "renderer/world/RenderWorld.h"

// Bends limbs so that feet meet the floor and hands stop at walls, by overriding joints of the
// animated skeleton. Init measures a reference pose: bone lengths, bend directions and the
// rotation between joints and bones. Evaluate reads the animated joints, traces for a target,
// solves the knee or elbow with SolveTwoBones and writes joint overrides in model space;
// ClearJointMods takes them off again. Evaluate does not test initialized itself, so callers need
// to ask IsInitialized first. The counter here is raised by the foot and waist traces of the
// walking solver.
int ik_numTraces = 0;

namespace {

// Contents a foot or a hand stops at: solid (1), and for feet also the clip brushes meant for IK (64).
const int MASK_IK_FLOOR = 1 | 64;
const int MASK_IK_REACH = 1;
const jointHandle_t INVALID_JOINT = -1;

void SetIdentity(kuJointMat& j) {
	for (int k = 0; k < 12; k++) {
		// Indices 0, 5 and 10 are the diagonal of the 3x4 matrix.
		j.mat[k] = (k % 5 == 0) ? 1.0f : 0.0f;
	}
}

const char* EntityOrigin(kuEntity* ent) {
	return ent->GetPhysics()->GetOrigin().ToString(0);
}

// The orientation the owner's model is drawn with; the physics axis for an entity that draws nothing.
const kuMat3& ModelAxis(kuEntity* ent) {
	const renderEntity_s* re = ent->GetRenderEntity();
	return re != nullptr ? re->axis : ent->GetPhysics()->GetAxis();
}

// The reference pose of the owner's modified animation, in a buffer of one matrix per joint.
kuJointMat* ReferenceFrame(kuAnimator* animator, int modifiedAnim, const kuVec3& modelOffset, int& numJoints) {
	const kuRenderModel* model = animator->ModelHandle();
	numJoints = animator->NumJoints();
	// The buffer holds one matrix more than there are joints. The caller owns it and releases it
	// with Mem_Free16.
	kuJointMat* frame = static_cast<kuJointMat*>(Mem_Alloc16((numJoints + 1) * sizeof(kuJointMat), TAG_KULIB));
	if (frame == nullptr) {
		gameLocal.Error("kuIK::Init: out of memory for the reference pose of %d joints", numJoints);
	}
	for (int i = 0; i <= numJoints; i++) {
		// ANIM_CreateAnimFrame can return without writing, for instance when it is handed a null
		// animation, and these identity matrices are then what the caller measures.
		SetIdentity(frame[i]);
	}
	const kuAnim* anim = animator->GetAnim(modifiedAnim);
	gameEdit->ANIM_CreateAnimFrame(model, anim != nullptr ? anim->MD5Anim(0) : nullptr, numJoints, frame, 1,
	                               animator->ModelDef()->GetVisualOffset() + modelOffset, animator->RemoveOrigin());
	return frame;
}

// A joint number a save record holds: -1 or a joint of the skeleton.
void ReadJoints(kuRestoreGame* savefile, jointHandle_t* joints, int num) {
	for (int i = 0; i < num; i++) {
		savefile->ReadJoint(joints[i]);
	}
}

}  // namespace

// ---- kuIK ------------------------------------------------------------------------------------------------------

kuIK::kuIK()
    : initialized(false), ik_activate(false), self(nullptr), animator(nullptr), modifiedAnim(0), modelOffset(0, 0, 0) {}

kuIK::~kuIK() {}

bool kuIK::IsInitialized() const {
	// Turning ik_enable off makes the solver report itself as not ready while its measured setup
	// is kept.
	return initialized && ik_enable.GetBool();
}

// Looks up what both solvers need and returns false when a piece is missing, with a warning unless
// newSelf is null. It does not set initialized; the derived Init does that after measuring its
// limbs. self and animator may already be set when it fails.
bool kuIK::Init(kuEntity* newSelf, const char* anim, const kuVec3& offset) {
	if (newSelf == nullptr) {
		return false;
	}
	self = newSelf;
	animator = self->GetAnimator();
	if (animator == nullptr || animator->ModelDef() == nullptr) {
		gameLocal.Warning("kuIK::Init: IK for entity '%s' at (%s) has no model set.", self->GetName(),
		                  EntityOrigin(self));
		return false;
	}
	if (animator->ModelDef()->ModelHandle() == nullptr) {
		gameLocal.Warning("kuIK::Init: IK for entity '%s' at (%s) uses default model.", self->GetName(),
		                  EntityOrigin(self));
		return false;
	}
	if (animator->ModelHandle() == nullptr) {
		gameLocal.Warning("kuIK::Init: IK for entity '%s' at (%s) has no model set.", self->GetName(),
		                  EntityOrigin(self));
		return false;
	}
	modifiedAnim = animator->GetAnim(anim);
	if (modifiedAnim == 0) {
		gameLocal.Warning("kuIK::Init: IK for entity '%s' at (%s) has no modified animation.", self->GetName(),
		                  EntityOrigin(self));
		return false;
	}
	modelOffset = offset;
	return true;
}

// Finds the middle joint of a two-bone chain, bent towards dir, where len0 is the bone at
// startPos. By the law of cosines x is the distance of the joint along the line between the ends,
// and y its distance off that line. Lengths 20 and 15 with the ends 25 apart give x = (625 + 400 -
// 225) / 50 = 16 and y = 12.
bool kuIK::SolveTwoBones(const kuVec3& startPos, const kuVec3& endPos, const kuVec3& dir, float len0, float len1,
                         kuVec3& jointPos) {
	const kuVec3 vec0 = endPos - startPos;
	const float lengthSqr = vec0 * vec0;
	const float lengthInv = kuMath::InvSqrt(lengthSqr);
	const float length = lengthInv * lengthSqr;

	// The ends are too far apart for the stretched chain, or too close for bones of unequal
	// length. Both Evaluate methods ignore the false result and use the midpoint, so such a limb
	// is drawn straight.
	if (length > len0 + len1 || length < kuMath::Fabs(len0 - len1)) {
		jointPos = startPos + 0.5f * vec0;
		return false;
	}

	const kuVec3 along = vec0 * lengthInv;
	// Takes out the part of dir that runs along the chain, because a bend can only go sideways.
	// dir must not be parallel to the chain, or nothing is left to normalize.
	kuVec3 bend = dir - (along * dir) * along;
	bend.Normalize();

	const float x = (length * length + len0 * len0 - len1 * len1) * (0.5f * lengthInv);
	const float ySqr = len0 * len0 - x * x;
	// Rounding can push the square slightly below zero when the chain is almost straight.
	const float y = ySqr < 0.0f ? 0.0f : kuMath::Sqrt(ySqr);

	jointPos = startPos + x * along + y * bend;
	return true;
}

// Builds axes for a bone and returns its length: the first runs along the bone, the second is dir
// made perpendicular to it, the third is their cross product. Init stores joint rotations relative
// to these axes and Evaluate applies them to axes built here, so a change of order or sign has to
// reach both.
float kuIK::GetBoneAxis(const kuVec3& startPos, const kuVec3& endPos, const kuVec3& dir, kuMat3& axis) {
	axis[0] = endPos - startPos;
	const float length = axis[0].Normalize();
	axis[1] = dir - (axis[0] * dir) * axis[0];
	axis[1].Normalize();
	axis[2].Cross(axis[1], axis[0]);
	return length;
}

void kuIK::Save(kuSaveGame* savefile) const {
	savefile->WriteBool(initialized);
	savefile->WriteBool(ik_activate);
	savefile->WriteObject(self);
	// the full name: a variant's short name would pick one of the variants at random on the restore
	const kuAnim* anim = animator != nullptr ? animator->GetAnim(modifiedAnim) : nullptr;
	savefile->WriteString(anim != nullptr ? anim->FullName() : "");
	savefile->WriteVec3(modelOffset);
}

void kuIK::Restore(kuRestoreGame* savefile) {
	savefile->ReadBool(initialized);
	savefile->ReadBool(ik_activate);
	kuClass* obj = nullptr;
	savefile->ReadObject(obj);
	// An object that is no entity counts as missing. animator then stays null, which makes
	// Evaluate and ClearJointMods return early.
	self = obj != nullptr && obj->IsType(kuEntity::Type) ? static_cast<kuEntity*>(obj) : nullptr;
	kuStr anim;
	savefile->ReadString(anim);
	savefile->ReadVec3(modelOffset);

	animator = nullptr;
	modifiedAnim = 0;
	if (self == nullptr) {
		return;
	}
	animator = self->GetAnimator();
	if (animator == nullptr || animator->ModelDef() == nullptr) {
		gameLocal.Warning("kuIK::Restore: IK for entity '%s' at (%s) has no model set.", self->GetName(),
		                  EntityOrigin(self));
		return;
	}
	// The animation number is looked up again from the saved name. A name the model does not have
	// gives 0 and a warning, while self and animator stay set.
	modifiedAnim = animator->GetAnim(anim.c_str());
	if (modifiedAnim == 0) {
		gameLocal.Warning("kuIK::Restore: IK for entity '%s' at (%s) has no modified animation.", self->GetName(),
		                  EntityOrigin(self));
	}
}

// ---- kuIK_Walk -------------------------------------------------------------------------------------------------

kuIK_Walk::kuIK_Walk() {
	footModel = nullptr;
	numLegs = 0;
	enabledLegs = 0;
	for (int i = 0; i < MAX_LEGS; i++) {
		footJoints[i] = ankleJoints[i] = kneeJoints[i] = hipJoints[i] = dirJoints[i] = INVALID_JOINT;
		hipForward[i].Zero();
		kneeForward[i].Zero();
		upperLegLength[i] = 0.0f;
		lowerLegLength[i] = 0.0f;
		upperLegToHipJoint[i].Identity();
		lowerLegToKneeJoint[i].Identity();
		oldAnkleHeights[i] = 0.0f;
	}
	waistJoint = INVALID_JOINT;

	// These settings hold until Init replaces them with the entity's spawn arguments.
	smoothing = 0.75f;
	waistSmoothing = 0.5f;
	footShift = 0.0f;
	waistShift = 0.0f;
	minWaistFloorDist = 0.0f;
	minWaistAnkleDist = 0.0f;
	footUpTrace = 32.0f;
	footDownTrace = 32.0f;
	tiltWaist = false;
	usePivot = false;

	// No leg has the index -1, so the first Evaluate that uses the pivot has to choose one.
	pivotFoot = -1;
	pivotYaw = 0.0f;
	pivotPos.Zero();

	// Without heights from an earlier Evaluate there is nothing to smooth against.
	oldHeightsValid = false;
	oldWaistHeight = 0.0f;
	waistOffset.Zero();
}

kuIK_Walk::~kuIK_Walk() {
	// The foot model belongs to this object; deleting a null pointer is allowed.
	delete footModel;
}

bool kuIK_Walk::Init(kuEntity* newSelf, const char* anim, const kuVec3& offset) {
	// the outline of the square foot, scaled by half the foot size
	static const kuVec3 footWinding[4] = {kuVec3(1.0f, 1.0f, 0.0f), kuVec3(-1.0f, 1.0f, 0.0f),
	                                      kuVec3(-1.0f, -1.0f, 0.0f), kuVec3(1.0f, -1.0f, 0.0f)};

	if (newSelf == nullptr) {
		return false;
	}
	// a negative count would make the enabled mask's shift undefined
	const int legs = newSelf->spawnArgs.GetInt("ik_numLegs", "0");
	numLegs = legs < 0 ? 0 : (legs > MAX_LEGS ? MAX_LEGS : legs);
	// An entity without legs is no failure: Init returns true but does not set initialized.
	if (numLegs == 0) {
		return true;
	}
	if (!kuIK::Init(newSelf, anim, offset)) {
		return false;
	}

	int numJoints = 0;
	kuJointMat* frame = ReferenceFrame(animator, modifiedAnim, modelOffset, numJoints);
	// The local owner frees the pose on every way out of Init, exceptions included.
	struct FrameOwner {
		kuJointMat* p;
		~FrameOwner() { Mem_Free16(p); }
	} owner{frame};

	const kuDict& args = self->spawnArgs;
	enabledLegs = 0;
	for (int i = 0; i < numLegs; i++) {
		// The keys are numbered from 1, so leg 0 reads "ik_foot1". Foot, ankle, knee and hip
		// joints are required, while the direction joint may be missing.
		const char* name = args.GetString(va("ik_foot%d", i + 1));
		footJoints[i] = animator->GetJointHandle(name);
		if (footJoints[i] == INVALID_JOINT) {
			gameLocal.Error("kuIK_Walk::Init: invalid foot joint '%s'", name);
		}
		name = args.GetString(va("ik_ankle%d", i + 1));
		ankleJoints[i] = animator->GetJointHandle(name);
		if (ankleJoints[i] == INVALID_JOINT) {
			gameLocal.Error("kuIK_Walk::Init: invalid ankle joint '%s'", name);
		}
		name = args.GetString(va("ik_knee%d", i + 1));
		kneeJoints[i] = animator->GetJointHandle(name);
		if (kneeJoints[i] == INVALID_JOINT) {
			gameLocal.Error("kuIK_Walk::Init: invalid knee joint '%s'\n", name);
		}
		name = args.GetString(va("ik_hip%d", i + 1));
		hipJoints[i] = animator->GetJointHandle(name);
		if (hipJoints[i] == INVALID_JOINT) {
			gameLocal.Error("kuIK_Walk::Init: invalid hip joint '%s'\n", name);
		}
		dirJoints[i] = animator->GetJointHandle(args.GetString(va("ik_dir%d", i + 1)));
		enabledLegs |= 1 << i;
	}
	const char* waist = args.GetString("ik_waist");
	waistJoint = animator->GetJointHandle(waist);
	if (waistJoint == INVALID_JOINT) {
		gameLocal.Error("kuIK_Walk::Init: invalid waist joint '%s'\n", waist);
	}

	for (int i = 0; i < numLegs; i++) {
		const kuVec3 ankleOrigin = JointOrigin(frame[ankleJoints[i]]);
		const kuVec3 kneeOrigin = JointOrigin(frame[kneeJoints[i]]);
		const kuMat3 kneeAxis = JointAxis(frame[kneeJoints[i]]);
		const kuVec3 hipOrigin = JointOrigin(frame[hipJoints[i]]);
		const kuMat3 hipAxis = JointAxis(frame[hipJoints[i]]);
		oldAnkleHeights[i] = 0.0f;

		// The knee bends towards the direction joint, or along the model's positive x axis when
		// there is none.
		const kuVec3 dir =
		    dirJoints[i] != INVALID_JOINT ? JointOrigin(frame[dirJoints[i]]) - kneeOrigin : kuVec3(1.0f, 0.0f, 0.0f);
		// The direction is stored relative to the joint, so that multiplying it by the joint's
		// animated axis later turns it along with the leg. In the reference pose that product
		// gives dir again.
		hipForward[i] = dir * hipAxis.Transpose();
		kneeForward[i] = dir * kneeAxis.Transpose();

		kuMat3 axis;
		upperLegLength[i] = GetBoneAxis(hipOrigin, kneeOrigin, dir, axis);
		// This is the fixed rotation between bone and joint. Evaluate multiplies it by a solved
		// bone axis; with the reference bone axis the product would be hipAxis again.
		upperLegToHipJoint[i] = hipAxis * axis.Transpose();
		lowerLegLength[i] = GetBoneAxis(kneeOrigin, ankleOrigin, dir, axis);
		lowerLegToKneeJoint[i] = kneeAxis * axis.Transpose();
	}

	smoothing = args.GetFloat("ik_smoothing", "0.75");
	waistSmoothing = args.GetFloat("ik_waistSmoothing", "0.75");
	footShift = args.GetFloat("ik_footShift", "0");
	waistShift = args.GetFloat("ik_waistShift", "0");
	minWaistFloorDist = args.GetFloat("ik_minWaistFloorDist", "0");
	minWaistAnkleDist = args.GetFloat("ik_minWaistAnkleDist", "0");
	footUpTrace = args.GetFloat("ik_footUpTrace", "32");
	footDownTrace = args.GetFloat("ik_footDownTrace", "32");
	tiltWaist = args.GetInt("ik_tiltWaist", "0") != 0;
	usePivot = args.GetInt("ik_usePivot", "0") != 0;

	const float size = args.GetFloat("ik_footSize", "4") * 0.5f;
	// A foot model from an earlier Init or Restore is released before a new one is made.
	delete footModel;
	footModel = nullptr;
	// ik_footSize is the full side of the square: the default 4 puts the corners at 2 and -2. A
	// size of 0 or less leaves footModel null, and the traces are then given no model.
	if (size > 0.0f) {
		kuVec3 verts[4];
		for (int i = 0; i < 4; i++) {
			verts[i] = footWinding[i] * size;
		}
		kuTraceModel trm;
		trm.SetupPolygon(verts, 4);
		footModel = new kuClipModel(trm);
	}

	initialized = true;
	return true;
}

// Works in world space and in a fixed order: find the feet, trace the floor under them, shift and
// smooth the ankles, place the waist, solve the legs, write the overrides. Heights are measured
// along normal, which points against gravity, so the code does not assume that up is the z axis.
void kuIK_Walk::Evaluate() {
	// The smoothing below covers a share of the way per call, so further calls in the same game
	// frame would speed it up.
	if (self == nullptr || animator == nullptr || !gameLocal.newFrame || enabledLegs == 0) {
		return;
	}
	const int time = gameLocal.time;
	const kuVec3 normal = -self->GetPhysics()->GetGravityNormal();
	const kuVec3 modelOrigin = self->GetPhysics()->GetOrigin();
	const kuMat3& modelAxis = ModelAxis(self);
	const float modelHeight = modelOrigin * normal;
	// Joint transforms come in model space. A point goes to the world as origin + point *
	// modelAxis, and multiplying by the transposed axis leads back.
	const kuVec3 origin = modelOrigin + modelOffset * modelAxis;

	animator->CreateFrame(time, false);

	kuVec3 jointOrigins[MAX_LEGS];
	kuMat3 ankleAxes[MAX_LEGS];
	for (kuMat3& a : ankleAxes) {
		a = mat3_identity;
	}
	kuVec3 jointOrigin(0.0f, 0.0f, 0.0f);
	kuMat3 axis = mat3_identity;
	int lowestFoot = 0;
	float lowestHeight = 0.0f;
	for (int i = 0; i < numLegs; i++) {
		animator->GetJointTransform(footJoints[i], time, jointOrigin, axis);
		jointOrigins[i] = origin + jointOrigin * modelAxis;
		const float height = jointOrigins[i] * normal;
		if (i == 0 || height < lowestHeight) {
			lowestFoot = i;
			lowestHeight = height;
		}
	}

	// Holds the lowest foot at the spot where it came down, so that it does not slide while the
	// body turns. A new spot is taken when another foot becomes the lowest or the model has turned
	// more than 30 degrees since.
	if (usePivot) {
		const float newPivotYaw = modelAxis[0].ToYaw();
		float delta = newPivotYaw - pivotYaw;
		// Wraps the turn into the range above -180 and up to 180. From yaw 10 to yaw 350 the raw
		// 340 becomes -20, and the way back, a raw -340, becomes 20.
		delta -= 360.0f * floorf(delta / 360.0f);
		if (delta > 180.0f) {
			delta -= 360.0f;
		}
		if (lowestFoot != pivotFoot || kuMath::Fabs(delta) > 30.0f) {
			pivotFoot = lowestFoot;
			pivotYaw = newPivotYaw;
			animator->GetJointTransform(footJoints[pivotFoot], time, jointOrigin, axis);
			pivotPos = origin + jointOrigin * modelAxis;
		}
		jointOrigins[pivotFoot] = pivotPos;
	}

	float floorHeights[MAX_LEGS];
	trace_s results;
	for (int i = 0; i < numLegs; i++) {
		// For a disabled leg this 0 is a filler; the shift below does not read it.
		floorHeights[i] = 0.0f;
		if ((enabledLegs & (1 << i)) == 0) {
			continue;
		}
		// With the default reaches of 32, a foot at height 10 is traced from 42 down to -22. When
		// nothing is hit, the lower end counts as the floor.
		const kuVec3 start = jointOrigins[i] + normal * footUpTrace;
		const kuVec3 end = jointOrigins[i] - normal * footDownTrace;
		gameLocal.clip.Translation(results, start, end, footModel, mat3_identity, MASK_IK_FLOOR, self);
		ik_numTraces++;
		floorHeights[i] = results.endPos * normal;
		if (ik_debug.GetBool() && footModel != nullptr && gameLocal.gameRenderWorld != nullptr) {
			const kuTraceModel* trm = kuClipModel::GetCachedTraceModel(footModel->GetTraceModelHandle());
			if (trm != nullptr) {
				kuWinding w;
				for (int j = 0; j < trm->numVerts; j++) {
					w.AddPoint(trm->verts[j]);
				}
				gameLocal.gameRenderWorld->DebugWinding(colorRed, w, results.endPos, results.endAxis);
			}
		}
	}

	const kuPhysics* phys = self->GetPhysics();
	const bool onGround = phys->HasGroundContacts();
	bool onPlat = false;
	for (int i = 0; i < phys->GetNumContacts(); i++) {
		const int num = phys->GetContact(i).entityNum;
		// The contact's entity number is checked before it is used as an index, and the slot may
		// be empty.
		if (num >= 0 && num < MAX_GENTITIES && gameLocal.entities[num] != nullptr &&
		    gameLocal.entities[num]->IsType(kuPlat::Type)) {
			// A lift carries the feet along. Smoothing from the last world height would make them
			// trail behind it, so the ankle smoothing is skipped.
			onPlat = true;
			break;
		}
	}

	float smallestShift = 1e30f;
	float largestAnkleHeight = -1e30f;
	for (int i = 0; i < numLegs; i++) {
		// Before footShift is added, the shift is the height of the floor under this foot above
		// the model's origin: 8 on a step 8 units high, -8 in a dip. In the air and for a disabled
		// leg it is 0.
		float shift = onGround && (enabledLegs & (1 << i)) != 0 ? floorHeights[i] - modelHeight + footShift : 0.0f;
		// The lowest shift is collected before smoothing. The waist follows it, so that the leg
		// which has to reach furthest down can get there.
		if (shift < smallestShift) {
			smallestShift = shift;
		}
		animator->GetJointTransform(ankleJoints[i], time, jointOrigin, ankleAxes[i]);
		jointOrigins[i] = origin + jointOrigin * modelAxis;
		const float height = jointOrigins[i] * normal;
		if (oldHeightsValid && !onPlat) {
			// Leaves the share smoothing of the distance for later calls. An ankle at 2 with a
			// shift of 8 aims for 10; from an old height of 4 and with 0.75 the shift becomes 8 -
			// 0.75 * 6 = 3.5, which puts it at 5.5.
			shift -= smoothing * (height + shift - oldAnkleHeights[i]);
		}
		const float newHeight = height + shift;
		if (newHeight > largestAnkleHeight) {
			largestAnkleHeight = newHeight;
		}
		oldAnkleHeights[i] = newHeight;
		jointOrigins[i] += shift * normal;
	}

	kuMat3 waistAxis = mat3_identity;
	animator->GetJointTransform(waistJoint, time, jointOrigin, waistAxis);
	const kuVec3 waistOrigin = origin + jointOrigin * modelAxis;
	waistOffset = (smallestShift + waistShift) * normal;

	// A waist that is not lowered needs no check against the floor. The trace ends
	// minWaistFloorDist below the lowered waist, so without a hit height equals that distance and
	// nothing is corrected. A floor 15 below with a limit of 20 raises the waist by 5.
	if (minWaistFloorDist > 0.0f && waistOffset * normal < 0.0f) {
		const kuVec3 start = waistOrigin;
		const kuVec3 end = waistOrigin + waistOffset - normal * minWaistFloorDist;
		gameLocal.clip.Translation(results, start, end, footModel, modelAxis, MASK_IK_FLOOR, self);
		ik_numTraces++;
		const float height = (waistOrigin + waistOffset - results.endPos) * normal;
		if (height < minWaistFloorDist) {
			waistOffset += (minWaistFloorDist - height) * normal;
		}
	}

	if (minWaistAnkleDist > 0.0f) {
		const float height = (waistOrigin + waistOffset) * normal;
		// The highest ankle counts, because its leg has the least room to fold.
		if (height - largestAnkleHeight < minWaistAnkleDist) {
			waistOffset += (minWaistAnkleDist - (height - largestAnkleHeight)) * normal;
		}
	}

	if (oldHeightsValid) {
		// Uses the same smoothing as the ankles, here on the world height of the waist.
		waistOffset -= waistSmoothing * ((waistOrigin + waistOffset) * normal - oldWaistHeight) * normal;
		oldWaistHeight = (waistOrigin + waistOffset) * normal;
	} else {
		oldWaistHeight = (waistOrigin + waistOffset) * normal;
		oldHeightsValid = true;
		// The first call after a reset just records heights. It returns before overrides are
		// written, so smoothing starts in the next call from real values.
		return;
	}

	kuMat3 hipAxis[MAX_LEGS];
	kuMat3 kneeAxis[MAX_LEGS];
	const kuMat3 modelAxisT = modelAxis.Transpose();
	// Disabled legs are solved too, because the waist shift moves their hips while their ankles
	// are placed independently of it.
	for (int i = 0; i < numLegs; i++) {
		animator->GetJointTransform(hipJoints[i], time, jointOrigin, axis);
		const kuVec3 hipOrigin = origin + waistOffset + jointOrigin * modelAxis;
		const kuVec3 hipDir = hipForward[i] * axis * modelAxis;

		animator->GetJointTransform(kneeJoints[i], time, jointOrigin, axis);
		// Turns the stored direction from joint space into model space and then into the world, so
		// the knee keeps bending the way the animation points it.
		const kuVec3 kneeDir = kneeForward[i] * axis * modelAxis;

		kuVec3 kneeOrigin;
		SolveTwoBones(hipOrigin, jointOrigins[i], kneeDir, upperLegLength[i], lowerLegLength[i], kneeOrigin);

		if (ik_debug.GetBool() && gameLocal.gameRenderWorld != nullptr) {
			gameLocal.gameRenderWorld->DebugLine(colorCyan, hipOrigin, kneeOrigin);
			gameLocal.gameRenderWorld->DebugLine(colorRed, kneeOrigin, jointOrigins[i]);
			gameLocal.gameRenderWorld->DebugLine(colorYellow, kneeOrigin, kneeOrigin + hipDir);
			gameLocal.gameRenderWorld->DebugLine(colorGreen, kneeOrigin, kneeOrigin + kneeDir);
		}

		GetBoneAxis(hipOrigin, kneeOrigin, hipDir, axis);
		// Overrides are given in model space, so the solved bone axis is brought back from the
		// world before the stored rotation between bone and joint is applied.
		hipAxis[i] = upperLegToHipJoint[i] * (axis * modelAxisT);
		GetBoneAxis(kneeOrigin, jointOrigins[i], kneeDir, axis);
		kneeAxis[i] = lowerLegToKneeJoint[i] * (axis * modelAxisT);
	}

	// The overrides are set after the loop has read its joints, so those reads cannot pick up what
	// this call writes. The waist keeps its animated axis and changes in position alone.
	animator->SetJointAxis(waistJoint, JOINTMOD_WORLD_OVERRIDE, waistAxis);
	animator->SetJointPos(waistJoint, JOINTMOD_WORLD_OVERRIDE, (waistOrigin + waistOffset - origin) * modelAxisT);
	for (int i = 0; i < numLegs; i++) {
		animator->SetJointAxis(hipJoints[i], JOINTMOD_WORLD_OVERRIDE, hipAxis[i]);
		animator->SetJointAxis(kneeJoints[i], JOINTMOD_WORLD_OVERRIDE, kneeAxis[i]);
		// The animated axis is pinned, since the ankle would otherwise turn with the lower leg.
		animator->SetJointAxis(ankleJoints[i], JOINTMOD_WORLD_OVERRIDE, ankleAxes[i]);
	}
	ik_activate = true;
}

void kuIK_Walk::ClearJointMods() {
	// Evaluate sets ik_activate once it has written overrides, so a call before that, or a second
	// one in a row, has nothing to undo.
	if (self == nullptr || animator == nullptr || !ik_activate) {
		return;
	}
	animator->SetJointAxis(waistJoint, JOINTMOD_NONE, mat3_identity);
	animator->SetJointPos(waistJoint, JOINTMOD_NONE, vec3_origin);
	for (int i = 0; i < numLegs; i++) {
		animator->SetJointAxis(hipJoints[i], JOINTMOD_NONE, mat3_identity);
		animator->SetJointAxis(kneeJoints[i], JOINTMOD_NONE, mat3_identity);
		animator->SetJointAxis(ankleJoints[i], JOINTMOD_NONE, mat3_identity);
	}
	ik_activate = false;
}

void kuIK_Walk::EnableAll() {
	// Two legs give (1 << 2) - 1 = 3. The stored heights may be out of date after a pause, so the
	// next Evaluate records new ones first.
	enabledLegs = (1 << numLegs) - 1;
	oldHeightsValid = false;
}

void kuIK_Walk::DisableAll() {
	// With an empty mask Evaluate returns at once. Overrides already set stay until ClearJointMods
	// is called.
	enabledLegs = 0;
	oldHeightsValid = false;
}

void kuIK_Walk::EnableLeg(int num) {
	// A number outside the configured legs is ignored. Unlike EnableAll this keeps the stored
	// heights, so the leg eases in from its last ankle height.
	if (num >= 0 && num < numLegs) {
		enabledLegs |= 1 << num;
	}
}

void kuIK_Walk::DisableLeg(int num) {
	if (num >= 0 && num < numLegs) {
		enabledLegs &= ~(1 << num);
	}
}

void kuIK_Walk::Save(kuSaveGame* savefile) const {
	kuIK::Save(savefile);
	savefile->WriteClipModel(footModel);
	savefile->WriteInt(numLegs);
	savefile->WriteInt(enabledLegs);
	for (const jointHandle_t* joints : {footJoints, ankleJoints, kneeJoints, hipJoints, dirJoints}) {
		// The full arrays are written whatever numLegs is, which lets Restore read them with the
		// same fixed loops.
		for (int i = 0; i < MAX_LEGS; i++) {
			savefile->WriteInt(joints[i]);
		}
	}
	savefile->WriteInt(waistJoint);
	for (int i = 0; i < MAX_LEGS; i++) {
		savefile->WriteVec3(hipForward[i]);
	}
	for (int i = 0; i < MAX_LEGS; i++) {
		savefile->WriteVec3(kneeForward[i]);
	}
	for (int i = 0; i < MAX_LEGS; i++) {
		savefile->WriteFloat(upperLegLength[i]);
	}
	for (int i = 0; i < MAX_LEGS; i++) {
		savefile->WriteFloat(lowerLegLength[i]);
	}
	for (int i = 0; i < MAX_LEGS; i++) {
		savefile->WriteMat3(upperLegToHipJoint[i]);
	}
	for (int i = 0; i < MAX_LEGS; i++) {
		savefile->WriteMat3(lowerLegToKneeJoint[i]);
	}
	savefile->WriteFloat(smoothing);
	savefile->WriteFloat(waistSmoothing);
	savefile->WriteFloat(footShift);
	savefile->WriteFloat(waistShift);
	savefile->WriteFloat(minWaistFloorDist);
	savefile->WriteFloat(minWaistAnkleDist);
	savefile->WriteFloat(footUpTrace);
	savefile->WriteFloat(footDownTrace);
	savefile->WriteBool(tiltWaist);
	savefile->WriteBool(usePivot);
	savefile->WriteInt(pivotFoot);
	savefile->WriteFloat(pivotYaw);
	savefile->WriteVec3(pivotPos);
	savefile->WriteBool(oldHeightsValid);
	savefile->WriteFloat(oldWaistHeight);
	for (int i = 0; i < MAX_LEGS; i++) {
		savefile->WriteFloat(oldAnkleHeights[i]);
	}
	savefile->WriteVec3(waistOffset);
}

void kuIK_Walk::Restore(kuRestoreGame* savefile) {
	kuIK::Restore(savefile);
	delete footModel;
	footModel = nullptr;
	savefile->ReadClipModel(footModel);
	savefile->ReadInt(numLegs);
	// numLegs limits the loops over arrays of MAX_LEGS entries, so a count out of range stops the
	// load here.
	if (numLegs < 0 || numLegs > MAX_LEGS) {
		savefile->Error("kuIK_Walk::Restore: %d legs", numLegs);
	}
	savefile->ReadInt(enabledLegs);
	for (jointHandle_t* joints : {footJoints, ankleJoints, kneeJoints, hipJoints, dirJoints}) {
		ReadJoints(savefile, joints, MAX_LEGS);
	}
	savefile->ReadJoint(waistJoint);
	for (int i = 0; i < MAX_LEGS; i++) {
		savefile->ReadVec3(hipForward[i]);
	}
	for (int i = 0; i < MAX_LEGS; i++) {
		savefile->ReadVec3(kneeForward[i]);
	}
	for (int i = 0; i < MAX_LEGS; i++) {
		savefile->ReadFloat(upperLegLength[i]);
	}
	for (int i = 0; i < MAX_LEGS; i++) {
		savefile->ReadFloat(lowerLegLength[i]);
	}
	for (int i = 0; i < MAX_LEGS; i++) {
		savefile->ReadMat3(upperLegToHipJoint[i]);
	}
	for (int i = 0; i < MAX_LEGS; i++) {
		savefile->ReadMat3(lowerLegToKneeJoint[i]);
	}
	savefile->ReadFloat(smoothing);
	savefile->ReadFloat(waistSmoothing);
	savefile->ReadFloat(footShift);
	savefile->ReadFloat(waistShift);
	savefile->ReadFloat(minWaistFloorDist);
	savefile->ReadFloat(minWaistAnkleDist);
	savefile->ReadFloat(footUpTrace);
	savefile->ReadFloat(footDownTrace);
	savefile->ReadBool(tiltWaist);
	savefile->ReadBool(usePivot);
	savefile->ReadInt(pivotFoot);
	// Evaluate uses pivotFoot as an index. -1 is accepted because Evaluate then picks a foot
	// before it uses the number.
	if (pivotFoot < -1 || pivotFoot >= numLegs) {
		savefile->Error("kuIK_Walk::Restore: pivot foot %d of %d legs", pivotFoot, numLegs);
	}
	savefile->ReadFloat(pivotYaw);
	savefile->ReadVec3(pivotPos);
	savefile->ReadBool(oldHeightsValid);
	savefile->ReadFloat(oldWaistHeight);
	for (int i = 0; i < MAX_LEGS; i++) {
		savefile->ReadFloat(oldAnkleHeights[i]);
	}
	savefile->ReadVec3(waistOffset);
}

// ---- kuIK_Reach ------------------------------------------------------------------------------------------------

kuIK_Reach::kuIK_Reach() {
	numArms = 0;
	enabledArms = 0;
	for (int i = 0; i < MAX_ARMS; i++) {
		handJoints[i] = elbowJoints[i] = shoulderJoints[i] = dirJoints[i] = INVALID_JOINT;
		shoulderForward[i].Zero();
		elbowForward[i].Zero();
		upperArmLength[i] = 0.0f;
		lowerArmLength[i] = 0.0f;
		upperArmToShoulderJoint[i].Identity();
		lowerArmToElbowJoint[i].Identity();
	}
}

kuIK_Reach::~kuIK_Reach() {}

// Measures the arms as kuIK_Walk::Init measures the legs, with shoulder, elbow and hand in place
// of hip, knee and ankle. A missing direction joint is accepted, a missing hand, elbow or shoulder
// joint is an error. Without arms it returns true and does not set initialized.
bool kuIK_Reach::Init(kuEntity* newSelf, const char* anim, const kuVec3& offset) {
	if (newSelf == nullptr) {
		return false;
	}
	const int arms = newSelf->spawnArgs.GetInt("ik_numArms", "0");
	numArms = arms < 0 ? 0 : (arms > MAX_ARMS ? MAX_ARMS : arms);
	if (numArms == 0) {
		return true;
	}
	if (!kuIK::Init(newSelf, anim, offset)) {
		return false;
	}

	int numJoints = 0;
	kuJointMat* frame = ReferenceFrame(animator, modifiedAnim, modelOffset, numJoints);
	struct FrameOwner {
		kuJointMat* p;
		~FrameOwner() { Mem_Free16(p); }
	} owner{frame};

	const kuDict& args = self->spawnArgs;
	enabledArms = 0;
	for (int i = 0; i < numArms; i++) {
		const char* name = args.GetString(va("ik_hand%d", i + 1));
		handJoints[i] = animator->GetJointHandle(name);
		if (handJoints[i] == INVALID_JOINT) {
			gameLocal.Error("kuIK_Reach::Init: invalid hand joint '%s'", name);
		}
		name = args.GetString(va("ik_elbow%d", i + 1));
		elbowJoints[i] = animator->GetJointHandle(name);
		if (elbowJoints[i] == INVALID_JOINT) {
			gameLocal.Error("kuIK_Reach::Init: invalid elbow joint '%s'\n", name);
		}
		name = args.GetString(va("ik_shoulder%d", i + 1));
		shoulderJoints[i] = animator->GetJointHandle(name);
		if (shoulderJoints[i] == INVALID_JOINT) {
			gameLocal.Error("kuIK_Reach::Init: invalid shoulder joint '%s'\n", name);
		}
		dirJoints[i] = animator->GetJointHandle(args.GetString(va("ik_elbowDir%d", i + 1)));
		enabledArms |= 1 << i;
	}

	for (int i = 0; i < numArms; i++) {
		const kuVec3 handOrigin = JointOrigin(frame[handJoints[i]]);
		const kuVec3 elbowOrigin = JointOrigin(frame[elbowJoints[i]]);
		const kuMat3 elbowAxis = JointAxis(frame[elbowJoints[i]]);
		const kuVec3 shoulderOrigin = JointOrigin(frame[shoulderJoints[i]]);
		const kuMat3 shoulderAxis = JointAxis(frame[shoulderJoints[i]]);

		// Without a direction joint elbows bend backwards, along the negative x axis, where knees
		// default to the positive one.
		const kuVec3 dir =
		    dirJoints[i] != INVALID_JOINT ? JointOrigin(frame[dirJoints[i]]) - elbowOrigin : kuVec3(-1.0f, 0.0f, 0.0f);
		// Stored relative to the joint, as for the legs, so that the animated axis can turn it
		// later.
		shoulderForward[i] = dir * shoulderAxis.Transpose();
		elbowForward[i] = dir * elbowAxis.Transpose();

		kuMat3 axis;
		upperArmLength[i] = GetBoneAxis(shoulderOrigin, elbowOrigin, dir, axis);
		upperArmToShoulderJoint[i] = shoulderAxis * axis.Transpose();
		lowerArmLength[i] = GetBoneAxis(elbowOrigin, handOrigin, dir, axis);
		lowerArmToElbowJoint[i] = elbowAxis * axis.Transpose();
	}

	initialized = true;
	return true;
}

// The hand keeps its animated place unless something solid lies between shoulder and hand; the
// elbow is then solved for the shortened reach. There is no smoothing, so the result depends on
// the current pose and surroundings and not on earlier calls.
void kuIK_Reach::Evaluate() {
	if (self == nullptr || animator == nullptr) {
		return;
	}
	const int time = gameLocal.time;
	const kuVec3 modelOrigin = self->GetPhysics()->GetOrigin();
	const kuMat3& modelAxis = ModelAxis(self);
	const kuMat3 modelAxisT = modelAxis.Transpose();
	const kuVec3 origin = modelOrigin + modelOffset * modelAxis;

	kuMat3 shoulderAxis[MAX_ARMS];
	kuMat3 elbowAxis[MAX_ARMS];
	kuVec3 jointOrigin(0.0f, 0.0f, 0.0f);
	kuMat3 axis = mat3_identity;
	trace_s trace;
	for (int i = 0; i < numArms; i++) {
		animator->GetJointTransform(shoulderJoints[i], time, jointOrigin, axis);
		const kuVec3 shoulderOrigin = origin + jointOrigin * modelAxis;
		const kuVec3 shoulderDir = shoulderForward[i] * axis * modelAxis;

		animator->GetJointTransform(handJoints[i], time, jointOrigin, axis);
		kuVec3 handOrigin = origin + jointOrigin * modelAxis;

		// The trace starts at the shoulder, so a wall across the straight line stops the hand in
		// front of it. When nothing is hit, endPos is the animated hand position.
		gameLocal.clip.Translation(trace, shoulderOrigin, handOrigin, nullptr, mat3_identity, MASK_IK_REACH, self);
		handOrigin = trace.endPos;

		animator->GetJointTransform(elbowJoints[i], time, jointOrigin, axis);
		// The elbow's animated position is not used, just its axis; the position comes from the
		// solver.
		const kuVec3 elbowDir = elbowForward[i] * axis * modelAxis;

		kuVec3 elbowOrigin;
		// With both bones 10 long and the hand stopped 16 from the shoulder, the elbow lies 8
		// along the line and 6 off it.
		SolveTwoBones(shoulderOrigin, handOrigin, elbowDir, upperArmLength[i], lowerArmLength[i], elbowOrigin);

		if (ik_debug.GetBool() && gameLocal.gameRenderWorld != nullptr) {
			gameLocal.gameRenderWorld->DebugLine(colorCyan, shoulderOrigin, elbowOrigin);
			gameLocal.gameRenderWorld->DebugLine(colorRed, elbowOrigin, handOrigin);
			gameLocal.gameRenderWorld->DebugLine(colorYellow, elbowOrigin, elbowOrigin + elbowDir);
			gameLocal.gameRenderWorld->DebugLine(colorGreen, elbowOrigin, elbowOrigin + shoulderDir);
		}

		GetBoneAxis(shoulderOrigin, elbowOrigin, shoulderDir, axis);
		// As for the legs, the bone axis returns to model space before the stored rotation is
		// applied.
		shoulderAxis[i] = upperArmToShoulderJoint[i] * (axis * modelAxisT);
		GetBoneAxis(elbowOrigin, handOrigin, elbowDir, axis);
		elbowAxis[i] = lowerArmToElbowJoint[i] * (axis * modelAxisT);
	}

	// Written after the loop, so that the reads above see none of this call's overrides. The hand
	// gets no override of its own.
	for (int i = 0; i < numArms; i++) {
		animator->SetJointAxis(shoulderJoints[i], JOINTMOD_WORLD_OVERRIDE, shoulderAxis[i]);
		animator->SetJointAxis(elbowJoints[i], JOINTMOD_WORLD_OVERRIDE, elbowAxis[i]);
	}
	ik_activate = true;
}

void kuIK_Reach::ClearJointMods() {
	if (self == nullptr || animator == nullptr || !ik_activate) {
		return;
	}
	for (int i = 0; i < numArms; i++) {
		animator->SetJointAxis(shoulderJoints[i], JOINTMOD_NONE, mat3_identity);
		animator->SetJointAxis(elbowJoints[i], JOINTMOD_NONE, mat3_identity);
		animator->SetJointAxis(handJoints[i], JOINTMOD_NONE, mat3_identity);
	}
	ik_activate = false;
}

void kuIK_Reach::Save(kuSaveGame* savefile) const {
	kuIK::Save(savefile);
	savefile->WriteInt(numArms);
	savefile->WriteInt(enabledArms);
	for (const jointHandle_t* joints : {handJoints, elbowJoints, shoulderJoints, dirJoints}) {
		for (int i = 0; i < MAX_ARMS; i++) {
			savefile->WriteInt(joints[i]);
		}
	}
	for (int i = 0; i < MAX_ARMS; i++) {
		savefile->WriteVec3(shoulderForward[i]);
	}
	for (int i = 0; i < MAX_ARMS; i++) {
		savefile->WriteVec3(elbowForward[i]);
	}
	for (int i = 0; i < MAX_ARMS; i++) {
		savefile->WriteFloat(upperArmLength[i]);
	}
	for (int i = 0; i < MAX_ARMS; i++) {
		savefile->WriteFloat(lowerArmLength[i]);
	}
	for (int i = 0; i < MAX_ARMS; i++) {
		savefile->WriteMat3(upperArmToShoulderJoint[i]);
	}
	for (int i = 0; i < MAX_ARMS; i++) {
		savefile->WriteMat3(lowerArmToElbowJoint[i]);
	}
}

void kuIK_Reach::Restore(kuRestoreGame* savefile) {
	// The base part comes first, as in Save. A field added to one of the two methods must be added
	// at the same place in the other, or the values after it are misread.
	kuIK::Restore(savefile);
	savefile->ReadInt(numArms);
	// The count limits the loops over arrays of MAX_ARMS entries, so a bad one stops the load
	// before it is used.
	if (numArms < 0 || numArms > MAX_ARMS) {
		savefile->Error("kuIK_Reach::Restore: %d arms", numArms);
	}
	savefile->ReadInt(enabledArms);
	for (jointHandle_t* joints : {handJoints, elbowJoints, shoulderJoints, dirJoints}) {
		ReadJoints(savefile, joints, MAX_ARMS);
	}
	for (int i = 0; i < MAX_ARMS; i++) {
		savefile->ReadVec3(shoulderForward[i]);
	}
	for (int i = 0; i < MAX_ARMS; i++) {
		savefile->ReadVec3(elbowForward[i]);
	}
	for (int i = 0; i < MAX_ARMS; i++) {
		savefile->ReadFloat(upperArmLength[i]);
	}
	for (int i = 0; i < MAX_ARMS; i++) {
		savefile->ReadFloat(lowerArmLength[i]);
	}
	for (int i = 0; i < MAX_ARMS; i++) {
		savefile->ReadMat3(upperArmToShoulderJoint[i]);
	}
	for (int i = 0; i < MAX_ARMS; i++) {
		savefile->ReadMat3(lowerArmToElbowJoint[i]);
	}
}
