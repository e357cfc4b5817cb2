/*
 * Builds the physics bodies and constraints of an articulated figure from its declaration and
 * carries poses both ways between them and the owner's skeleton. Load needs an animator; it
 * resolves the declaration in a reference pose and stores in jointMods how each body sits relative
 * to its joint. Through those links SetupPose and ChangePose place bodies from an animation, and
 * once Start has handed the owner to the figure's physics, UpdateAnimation writes the simulated
 * bodies back into the joints. Body 0 is the base, from which the frame of the whole model is
 * derived. Restore rebuilds the figure through Load before it reads the saved physics over it.
 */
#include "game/anim/AF.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <type_traits>

#include "framework/decls/DeclAF.h"
#include "framework/decls/DeclManager.h"
#include "game/Entity.h"
#include "game/GameEdit.h"
#include "game/Game_local.h"
#include "game/SaveGame.h"
#include "game/SysCvar.h"
#include "game/physics/Clip.h"
#include "kulib/Heap.h"
#include "kulib/Lexer.h"
#include "kulib/geometry/JointTransform.h"
#include "kulib/geometry/TraceModel.h"
#include "kulib/math/Angles.h"
#include "kulib/math/Rotation.h"
#include "renderer/models/Model.h"
#include "renderer/world/RenderWorld.h"

namespace {

// Spawn argument keys are this prefix plus the constraint's name: "bindConstraint neck" declares
// the constraint "neck".
const char* const BIND_PREFIX = "bindConstraint ";
const char* const BODY_PREFIX = "body ";
// The same size as the touchList array of EntitiesTouchingAF. A clip model is recorded at most
// once there, so the results fit whenever the candidates do.
const int MAX_TOUCHED = 4096;

// The joint matrix holds three rows of four floats with the axes in its columns, while kuMat3
// keeps them in its rows, so this transposes: mat[1], row 0 and column 1, becomes m[1][0]. The
// code below relies on it when it turns a vector by writing vector * axis.
kuMat3 JointMatAxis(const kuJointMat& j) {
	kuMat3 m;
	for (int row = 0; row < 3; row++) {
		for (int c = 0; c < 3; c++) {
			m[c][row] = j.mat[row * 4 + c];
		}
	}
	return m;
}

// The translation is the fourth column, the last float of each row of four.
kuVec3 JointMatOrigin(const kuJointMat& j) {
	return kuVec3(j.mat[3], j.mat[7], j.mat[11]);
}

// The constraint type a declared kind makes.
constraintType_t TypeOfKind(declAFConstraintType_t kind) {
	// A kind outside the list gives CONSTRAINT_INVALID, for which LoadConstraint makes nothing.
	switch (kind) {
		case DECLAF_CONSTRAINT_FIXED:
			return CONSTRAINT_FIXED;
		case DECLAF_CONSTRAINT_BALLANDSOCKETJOINT:
			return CONSTRAINT_BALLANDSOCKETJOINT;
		case DECLAF_CONSTRAINT_UNIVERSALJOINT:
			return CONSTRAINT_UNIVERSALJOINT;
		case DECLAF_CONSTRAINT_HINGE:
			return CONSTRAINT_HINGE;
		case DECLAF_CONSTRAINT_SLIDER:
			return CONSTRAINT_SLIDER;
		case DECLAF_CONSTRAINT_SPRING:
			return CONSTRAINT_SPRING;
		default:
			return CONSTRAINT_INVALID;
	}
}

// The cast relies on both enums numbering their first three values alike; any other number falls
// back to changing the axis.
AFJointModType_t JointModOf(declAFJointMod_t mod) {
	const int n = static_cast<int>(mod);
	return n >= 0 && n <= 2 ? static_cast<AFJointModType_t>(n) : AF_JOINTMOD_AXIS;
}

// The pyramid's base: the limit axis as angles with the roll replaced.
kuMat3 PyramidBasis(const kuVec3& limitAxis, float roll) {
	// A direction fixes just pitch and yaw. The roll turns the pyramid's two base directions about
	// the limit axis, and the callers pass rows 0 and 1 of the result as those directions.
	kuAngles angles = limitAxis.ToAngles();
	angles.roll = roll;
	return angles.ToMat3();
}

// Sets the body where its joint stands in the entity's animation at the given time.
void PlaceOnJoint(kuAFBody* body, const afBodyJoint_t& link, kuAnimator* entAnimator, int time,
                  const renderEntity_s& renderEntity) {
	// Works outwards from the link's offset in joint space, through the joint's place in the
	// model, to the world. With no rotations, a joint at (0, 0, 40), a link offset of (0, 0, -5)
	// and an entity at (100, 0, 0) put the body at (100, 0, 35).
	kuVec3 origin;
	kuMat3 axis;
	entAnimator->GetJointTransform(link.jointHandle, time, origin, axis);
	body->SetWorldAxis(link.jointBodyAxis * axis * renderEntity.axis);
	body->SetWorldOrigin(renderEntity.origin + (origin + link.jointBodyOrigin * axis) * renderEntity.axis);
}

}  // namespace

// The callback Load gives to the declaration's Finish. The untyped model pointer must be the
// animator, and frame must hold a matrix for each of its joints. An unknown joint returns false
// and leaves origin and axis untouched.
bool GetJointTransform(void* model, const kuJointMat* frame, const char* jointName, kuVec3& origin, kuMat3& axis) {
	const kuAnimator* animator = static_cast<const kuAnimator*>(model);
	const jointHandle_t joint = animator->GetJointHandle(jointName);
	if (joint < 0 || joint >= animator->NumJoints()) {
		return false;
	}
	origin = JointMatOrigin(frame[joint]);
	axis = JointMatAxis(frame[joint]);
	return true;
}

// The two times start at -1, which no real game time equals, so the first pose and the first rest
// are both taken as new.
kuAF::kuAF()
    : self(nullptr),
      animator(nullptr),
      modifiedAnim(0),
      baseOrigin(vec3_origin),
      baseAxis(mat3_identity),
      poseTime(-1),
      restStartTime(-1),
      isLoaded(false),
      isActive(false),
      isBound(false) {
	jointMods.SetGranularity(16);
	jointBody.SetGranularity(16);
}

kuAF::~kuAF() {}

// Text for the warnings; empty while there is no owner, so it can be called at any point of a
// load.
const char* kuAF::OwnerOrigin() const {
	return self != nullptr ? self->GetPhysics()->GetOrigin().ToString(0) : "";
}

// Adding and removing bind constraints both take the name from here, so a constraint is found
// again under the name it was made with.
kuStr kuAF::BindName(const char* key) {
	kuStr n = key;
	n.StripLeading(BIND_PREFIX);
	n.StripTrailing(BIND_PREFIX);
	return n;
}

// Finds where the model must stand for body 0 to keep the place it had in the reference pose. With
// no rotation, a base at (0, 0, 40) and body 0 now at (100, 0, 50) give a model origin of (100, 0,
// 10). A figure without bodies gets the identity frame.
void kuAF::GetRenderFrame(kuVec3& origin, kuMat3& axis) const {
	if (physicsObj.GetNumBodies() == 0) {
		origin = vec3_origin;
		axis = mat3_identity;
		return;
	}
	const kuVec3& o = physicsObj.GetOrigin(0);
	const kuMat3& a = physicsObj.GetAxis(0);
	axis = baseAxis.Transpose() * a;
	origin = o - baseOrigin * axis;
}

// ---- loading

bool kuAF::Load(kuEntity* ent, const char* fileName) {
	// Set before the checks, because OwnerOrigin reads it for their warnings.
	self = ent;
	physicsObj.SetSelf(ent);
	if (animator == nullptr) {
		gameLocal.Warning("Couldn't load af '%s' for entity '%s' at (%s): NULL animator\n", fileName, ent->GetName(),
		                  OwnerOrigin());
		return false;
	}
	name = fileName;
	name.StripFileExtension();
	const kuDeclAF* file = static_cast<const kuDeclAF*>(declManager->FindType(DECL_AF, name.c_str(), true));
	if (file == nullptr) {
		gameLocal.Warning("Couldn't load af '%s' for entity '%s' at (%s)\n", name.c_str(), ent->GetName(),
		                  OwnerOrigin());
		return false;
	}
	// The base has to be the first declared body: SetBase numbers it 0, and GetRenderFrame reads
	// body 0 for the frame of the whole figure.
	if (file->bodies.Num() == 0 || strcmp(file->bodies[0]->jointName.c_str(), "origin") != 0) {
		gameLocal.Warning(
		    "kuAF::Load: articulated figure '%s' for entity '%s' at (%s) has no body which modifies the origin joint.",
		    name.c_str(), ent->GetName(), OwnerOrigin());
		return false;
	}
	const kuDeclModelDef* modelDef = animator->ModelDef();
	if (modelDef == nullptr || modelDef->GetState() == DS_DEFAULTED) {
		gameLocal.Warning(
		    "kuAF::Load: articulated figure '%s' for entity '%s' at (%s) has no or defaulted modelDef '%s'",
		    name.c_str(), ent->GetName(), OwnerOrigin(), modelDef != nullptr ? modelDef->GetName() : "");
		return false;
	}
	kuRenderModel* model = animator->ModelHandle();
	if (model == nullptr || model->IsDefaultModel()) {
		gameLocal.Warning("kuAF::Load: articulated figure '%s' for entity '%s' at (%s) has no or defaulted model '%s'",
		                  name.c_str(), ent->GetName(), OwnerOrigin(), model != nullptr ? model->Name() : "");
		return false;
	}
	// Used twice: it poses the reference skeleton below, and UpdateAnimation passes its number to
	// FinishAFPose. Zero means the model has no such animation.
	modifiedAnim = animator->GetAnim("af_pose");
	if (modifiedAnim == 0) {
		gameLocal.Warning("kuAF::Load: articulated figure '%s' for entity '%s' at (%s) has no modified animation '%s'",
		                  name.c_str(), ent->GetName(), OwnerOrigin(), "af_pose");
		return false;
	}

	// the reference pose the declaration's joint-relative vectors are resolved in
	const int numJoints = animator->NumJoints();
	// Widened to 64 bits before the multiplication, and at least one matrix, so that a model
	// without joints does not ask for zero bytes.
	const uint64_t frameSize = static_cast<uint64_t>(numJoints > 0 ? numJoints : 1) * sizeof(kuJointMat);
	// freed also when a body's unknown joint raises the game error part way
	std::unique_ptr<kuJointMat, void (*)(kuJointMat*)> frame(static_cast<kuJointMat*>(Mem_Alloc16(frameSize, TAG_AF)),
	                                                         [](kuJointMat* p) { Mem_Free16(p); });
	if (frame == nullptr) {
		Mem_OutOfMemory("articulated figure reference pose", frameSize);
	}
	const kuJointMat* joints = frame.get();
	kuGameEdit* edit = gameEdit != nullptr ? gameEdit : &gameEditLocal;
	edit->ANIM_CreateAnimFrame(model, animator->GetAnim(modifiedAnim)->MD5Anim(0), numJoints, frame.get(), 1,
	                           modelDef->GetVisualOffset(), animator->RemoveOrigin());
	// Has to run before the bodies and constraints are loaded, since they read the declaration's
	// vectors as already resolved positions. The animator goes along as the pointer
	// GetJointTransform casts back.
	file->Finish(GetJointTransform, joints, animator);

	physicsObj.SetGravity(gameLocal.GetGravity());
	physicsObj.SetClipMask(file->clipMask, -1);
	physicsObj.SetDefaultFriction(file->defaultLinearFriction, file->defaultAngularFriction,
	                              file->defaultContactFriction);
	physicsObj.SetSuspendSpeed(file->suspendVelocity, file->suspendAcceleration);
	physicsObj.SetSuspendTolerance(file->noMoveTime, file->noMoveTranslation, file->noMoveRotation);
	physicsObj.SetSuspendTime(file->minMoveTime, file->maxMoveTime);
	physicsObj.SetSelfCollision(file->selfCollision);

	// AddBody appends to jointMods, so a second Load would double the links without this.
	// jointBody maps a joint to the number of the body that contains it, with -1 for none.
	jointMods.SetNum(0);
	jointBody.SetNum(numJoints);
	for (int i = 0; i < numJoints; i++) {
		jointBody[i] = -1;
	}

	// what the declaration no longer names goes; deleting moves the next one into the freed number
	for (int i = 0; i < physicsObj.GetNumBodies();) {
		const char* bodyName = physicsObj.GetBody(i)->GetName().c_str();
		bool declared = false;
		for (const kuDeclAF_Body* fb : file->bodies) {
			declared = declared || fb->name.Icmp(bodyName) == 0;
		}
		if (declared) {
			i++;
		} else {
			physicsObj.DeleteBody(i);
		}
	}
	// Name and kind must both match for a constraint to stay: LoadConstraint reuses the object and
	// casts it to the class of the declared kind.
	for (int i = 0; i < physicsObj.GetNumConstraints();) {
		const kuAFConstraint* constraint = physicsObj.GetConstraint(i);
		bool declared = false;
		for (const kuDeclAF_Constraint* fc : file->constraints) {
			declared = declared || (fc->name.Icmp(constraint->GetName().c_str()) == 0 &&
			                        TypeOfKind(fc->type) == constraint->GetType());
		}
		if (declared) {
			i++;
		} else {
			physicsObj.DeleteConstraint(i);
		}
	}

	// Bodies come first, as LoadConstraint looks up both ends of a constraint by body name.
	for (const kuDeclAF_Body* fb : file->bodies) {
		LoadBody(fb, joints);
	}
	for (const kuDeclAF_Constraint* fc : file->constraints) {
		LoadConstraint(fc);
	}
	// The joints pointer refers to this memory and must not be used from here on.
	frame.reset();

	physicsObj.UpdateClipModels();

	// A joint without a body is reported but does not fail the load.
	for (int i = 0; i < jointBody.Num(); i++) {
		if (jointBody[i] == -1) {
			gameLocal.Warning(
			    "kuAF::Load: articulated figure '%s' for entity '%s' at (%s) joint '%s' is not contained by a body",
			    name.c_str(), self->GetName(), OwnerOrigin(), animator->GetJointName(i));
		}
	}

	// LoadBody gives the bodies their mass by density, so the declared total can be applied only
	// once all of them are in place.
	physicsObj.SetMass(file->totalMass, -1);
	physicsObj.SetChanged();
	// A loaded figure stays out of collision until Start enables its clip models.
	physicsObj.DisableClip();
	isLoaded = true;
	return true;
}

// Builds the shape in the body's own space, moves the body's origin to the shape's centre of mass,
// then updates the body of that name or makes a new one. Last come the link to its joint and the
// joints it contains. It runs again on a reload, so values are set on kept bodies too.
bool kuAF::LoadBody(const kuDeclAF_Body* fb, const kuJointMat* joints) {
	kuVec3 origin = fb->origin.ToVec3();
	kuMat3 axis = fb->angles.ToMat3();
	const kuVec3 p = fb->v1.ToVec3();
	const kuVec3 q = fb->v2.ToVec3();

	kuTraceModel trm;
	switch (fb->modelType) {
		case 1:
			trm.SetupBox(kuBounds(p, q));
			break;
		case 2:
			trm.SetupOctahedron(kuBounds(p, q));
			break;
		case 3:
			trm.SetupDodecahedron(kuBounds(p, q));
			break;
		case 4:
			trm.SetupCylinder(kuBounds(p, q), fb->numSides);
			break;
		case 5: {
			// the apex at the body's origin
			kuBounds cone(p, q);
			// Keeps the height but moves the top to z 0: corners at z -10 and 10 give a cone from
			// -20 to 0.
			cone[0].z = p.z - q.z;
			cone[1].z = 0.0f;
			trm.SetupCone(cone, fb->numSides);
			break;
		}
		case 6: {
			// The bone's direction replaces the declared angles: axis[2] runs from v1 to v2 and
			// the other two are built perpendicular to it. A direction of (1, 0, 0) gives axis[0]
			// (0, 1, 0) and axis[1] (0, 0, 1). For a vertical bone across is 0 and would be
			// divided by, so x is taken instead.
			kuVec3 dir = q - p;
			const float length = dir.Normalize();
			axis[2] = dir;
			const float across = dir.x * dir.x + dir.y * dir.y;
			axis[0] = across == 0.0f ? kuVec3(1, 0, 0) : kuVec3(-dir.y, dir.x, 0.0f) * (1.0f / sqrtf(across));
			axis[1] = axis[2].Cross(axis[0]);
			trm.InitBone();
			trm.SetupBone(length, fb->width);
			break;
		}
		default:
			break;
	}

	float mass;
	kuVec3 centerOfMass;
	kuMat3 inertiaTensor;
	// Only the centre of mass is used here; the mass itself comes from SetDensity. The shape moves
	// back by the centre and the origin forward by the same amount, so the geometry stays put in
	// the world. The cone from -20 to 0 has its centre at z -15: its points rise by 15 and,
	// unrotated, a body origin at z 40 drops to 25.
	trm.GetMassProperties(1.0f, mass, centerOfMass, inertiaTensor);
	trm.Translate(-centerOfMass);
	origin += centerOfMass * axis;

	kuAFBody* body = physicsObj.GetBody(fb->name.c_str());
	if (body != nullptr) {
		kuClipModel* clip = body->GetClipModel();
		const kuTraceModel* old = clip != nullptr && clip->IsTraceModel()
		                              ? kuClipModel::GetCachedTraceModel(clip->GetTraceModelHandle())
		                              : nullptr;
		// A clip model is replaced only when the shape differs; a kept one still gets the declared
		// contents below.
		if (old == nullptr || !old->Compare(trm)) {
			std::unique_ptr<kuClipModel> fresh(new kuClipModel(trm));
			fresh->SetContents(fb->contents);
			fresh->Link(gameLocal.clip, self, 0, origin, axis);
			clip = fresh.release();
			body->SetClipModel(clip);
		}
		clip->SetContents(fb->contents);
		body->SetDensity(fb->density, fb->inertiaScale);
		body->SetWorldOrigin(origin);
		body->SetWorldAxis(axis);
	} else {
		// held until the figure owns them, so that an error on the way frees them
		std::unique_ptr<kuClipModel> clip(new kuClipModel(trm));
		clip->SetContents(fb->contents);
		clip->Link(gameLocal.clip, self, 0, origin, axis);
		std::unique_ptr<kuAFBody> fresh(new kuAFBody(fb->name, nullptr, fb->density));
		fresh->SetClipModel(clip.release());
		fresh->SetDensity(fb->density);
		fresh->SetWorldOrigin(origin);
		fresh->SetWorldAxis(axis);
		if (!fb->inertiaScale.Compare(mat3_identity)) {
			fresh->SetDensity(fb->density, fb->inertiaScale);
		}
		physicsObj.AddBody(fresh.get());
		body = fresh.release();
	}
	// A linear friction of -1 means the declaration sets none, and all three values are then left
	// alone.
	if (fb->linearFriction != -1.0f) {
		body->SetFriction(fb->linearFriction, fb->angularFriction, fb->contactFriction);
	}
	body->SetClipMask(fb->clipMask);
	body->SetSelfCollision(fb->selfCollision);
	// The body on "origin" becomes the base; the others are linked straight to the joint they
	// name.
	if (strcmp(fb->jointName.c_str(), "origin") == 0) {
		SetBase(body, joints);
	} else {
		AddBody(body, joints, fb->jointName.c_str(), JointModOf(fb->jointMod));
	}
	if (fb->frictionDirection.ToVec3() != vec3_origin) {
		body->SetFrictionDirection(fb->frictionDirection.ToVec3());
	}
	if (fb->contactMotorDirection.ToVec3() != vec3_origin) {
		body->SetContactMotorDirection(fb->contactMotorDirection.ToVec3());
	}

	kuList<jointHandle_t> contained;
	animator->GetJointList(fb->containedJoints.c_str(), contained);
	// Read after SetBase, because ForceBodyId can change the body's number.
	const int id = physicsObj.GetBodyId(body);
	for (const jointHandle_t joint : contained) {
		if (joint < 0 || joint >= jointBody.Num()) {
			continue;
		}
		// If two bodies claim a joint, the later one in the declaration wins and the warning names
		// the earlier.
		if (jointBody[joint] != -1) {
			gameLocal.Warning("%s: joint '%s' is already contained by body '%s'", name.c_str(),
			                  animator->GetJointName(joint), physicsObj.GetBody(jointBody[joint])->GetName().c_str());
		}
		jointBody[joint] = id;
	}
	return true;
}

// Stores the body's pose as seen from the joint in the reference pose, the form PlaceOnJoint
// expects. A body 5 units along y from a joint yawed by 90 degrees is stored at (5, 0, 0), since y
// is then the joint's own forward axis.
void kuAF::AddBody(kuAFBody* body, const kuJointMat* joints, const char* jointName, AFJointModType_t mod) {
	const jointHandle_t handle = animator->GetJointHandle(jointName);
	if (handle < 0 || handle >= animator->NumJoints()) {
		// The error leaves the function, so the handle is a valid index into joints below.
		gameLocal.Error("kuAF for entity '%s' at (%s) modifies unknown joint '%s'", self->GetName(), OwnerOrigin(),
		                jointName);
	}
	const kuVec3 origin = JointMatOrigin(joints[handle]);
	const kuMat3 axis = JointMatAxis(joints[handle]);
	afBodyJoint_t link;
	link.bodyId = physicsObj.GetBodyId(body);
	link.jointHandle = handle;
	link.jointMod = mod;
	link.jointBodyOrigin = (body->GetWorldOrigin() - origin) * axis.Transpose();
	link.jointBodyAxis = body->GetWorldAxis() * axis.Transpose();
	jointMods.Append(link);
}

// The number is forced to 0 before AddBody records it in the link. The base's reference pose is
// kept for GetRenderFrame, which places the whole model, and the joint link goes to the first
// child of "origin" rather than to that joint.
void kuAF::SetBase(kuAFBody* body, const kuJointMat* joints) {
	physicsObj.ForceBodyId(body, 0);
	baseOrigin = body->GetWorldOrigin();
	baseAxis = body->GetWorldAxis();
	AddBody(body, joints, animator->GetJointName(animator->GetFirstChild("origin")), AF_JOINTMOD_AXIS);
}

// Makes or updates one constraint. The second body may be null, the form AddBindConstraints also
// uses for ties to something outside the figure; the first may not.
bool kuAF::LoadConstraint(const kuDeclAF_Constraint* fc) {
	kuAFBody* body1 = physicsObj.GetBody(fc->body1.c_str());
	kuAFBody* body2 = physicsObj.GetBody(fc->body2.c_str());
	kuAFConstraint* existing = physicsObj.GetConstraint(fc->name.c_str());
	if (body1 == nullptr) {
		// every constraint acts on its first body: one the file does not have leaves the constraint out
		gameLocal.Warning(
		    "kuAF::Load: articulated figure '%s' for entity '%s' at (%s) constraint '%s' has no body '%s'",
		    name.c_str(), self->GetName(), OwnerOrigin(), fc->name.c_str(), fc->body1.c_str());
		if (existing != nullptr) {
			physicsObj.DeleteConstraint(fc->name.c_str());
		}
		return false;
	}
	if (existing != nullptr && existing->GetType() != TypeOfKind(fc->type)) {
		// a name declared again as another kind: the later declaration wins, as one of the same kind would
		physicsObj.DeleteConstraint(fc->name.c_str());
		existing = nullptr;
	}
	// The argument is a null pointer that serves only to name the class T. An existing constraint
	// gets its two bodies set anew, and the cast is valid because its kind was compared just
	// above. A new one is released only after the figure has taken it.
	auto make = [&](auto* fresh) {
		using T = std::remove_pointer_t<decltype(fresh)>;
		if (existing != nullptr) {
			existing->SetBody1(body1);
			existing->SetBody2(body2);
			return static_cast<T*>(existing);
		}
		std::unique_ptr<T> c(new T(fc->name, body1, body2));
		physicsObj.AddConstraint(c.get());
		return c.release();
	};
	switch (fc->type) {
		case DECLAF_CONSTRAINT_FIXED:
			make(static_cast<kuAFConstraint_Fixed*>(nullptr));
			break;
		case DECLAF_CONSTRAINT_BALLANDSOCKETJOINT: {
			kuAFConstraint_BallAndSocketJoint* c = make(static_cast<kuAFConstraint_BallAndSocketJoint*>(nullptr));
			c->SetAnchor(fc->anchor.ToVec3());
			c->SetFriction(fc->friction);
			if (fc->limit == kuDeclAF_Constraint::LIMIT_CONE) {
				c->SetConeLimit(fc->limitAxis.ToVec3(), fc->limitAngles[0], fc->shaft[0].ToVec3());
			} else if (fc->limit == kuDeclAF_Constraint::LIMIT_PYRAMID) {
				// The first two limitAngles are the pyramid's openings and the third is the roll
				// of its base; a cone uses just the first.
				const kuMat3 m = PyramidBasis(fc->limitAxis.ToVec3(), fc->limitAngles[2]);
				c->SetPyramidLimit(m[0], m[1], fc->limitAngles[0], fc->limitAngles[1], fc->shaft[0].ToVec3());
			} else {
				// A constraint reused from an earlier load may still carry a limit, so having none
				// must be set too.
				c->SetNoLimit();
			}
			break;
		}
		case DECLAF_CONSTRAINT_UNIVERSALJOINT: {
			kuAFConstraint_UniversalJoint* c = make(static_cast<kuAFConstraint_UniversalJoint*>(nullptr));
			c->SetAnchor(fc->anchor.ToVec3());
			c->SetShafts(fc->shaft[0].ToVec3(), fc->shaft[1].ToVec3());
			c->SetFriction(fc->friction);
			if (fc->limit == kuDeclAF_Constraint::LIMIT_CONE) {
				c->SetConeLimit(fc->limitAxis.ToVec3(), fc->limitAngles[0]);
			} else if (fc->limit == kuDeclAF_Constraint::LIMIT_PYRAMID) {
				const kuMat3 m = PyramidBasis(fc->limitAxis.ToVec3(), fc->limitAngles[2]);
				c->SetPyramidLimit(m[0], m[1], fc->limitAngles[0], fc->limitAngles[1]);
			} else {
				c->SetNoLimit();
			}
			break;
		}
		case DECLAF_CONSTRAINT_HINGE: {
			kuAFConstraint_Hinge* c = make(static_cast<kuAFConstraint_Hinge*>(nullptr));
			c->SetAnchor(fc->anchor.ToVec3());
			c->SetAxis(fc->axis.ToVec3());
			c->SetFriction(fc->friction);
			if (fc->limit == kuDeclAF_Constraint::LIMIT_CONE) {
				// a direction across the hinge axis; the signs keep it perpendicular however the axis leans
				const kuVec3 a = fc->axis.ToVec3();
				kuVec3 left;
				// For an axis of unit length either formula gives a unit vector, and the test
				// keeps l away from zero: above 0.7 the first l exceeds 0.49, otherwise the second
				// is at least 0.51. An axis of (0, 0, 1) gives left (1, 0, 0), and (1, 0, 0) gives
				// (0, 1, 0).
				if (fabsf(a.z) > 0.7f) {
					const float l = a.y * a.y + a.z * a.z;
					const float s = 1.0f / sqrtf(l);
					left = kuVec3(l * s, -a.x * a.y * s, -a.x * a.z * s);
				} else {
					const float l = a.x * a.x + a.y * a.y;
					const float s = 1.0f / sqrtf(l);
					left = kuVec3(-a.y * s, a.x * s, 0.0f);
				}
				// Turning left about the hinge axis gives both directions: the first angle places
				// the middle of the limit, the third the shaft held against it, and the second is
				// the opening passed to SetLimit.
				const kuVec3 limitAxis = kuRotation(vec3_origin, a, fc->limitAngles[0]) * left;
				const kuVec3 shaft = kuRotation(vec3_origin, a, fc->limitAngles[2]) * left;
				c->SetLimit(limitAxis, fc->limitAngles[1], shaft);
			} else {
				c->SetNoLimit();
			}
			break;
		}
		case DECLAF_CONSTRAINT_SLIDER: {
			kuAFConstraint_Slider* c = make(static_cast<kuAFConstraint_Slider*>(nullptr));
			c->SetAxis(fc->axis.ToVec3());
			break;
		}
		case DECLAF_CONSTRAINT_SPRING: {
			kuAFConstraint_Spring* c = make(static_cast<kuAFConstraint_Spring*>(nullptr));
			c->SetAnchor(fc->anchor.ToVec3(), fc->anchor2.ToVec3());
			c->SetSpring(fc->stretch, fc->compress, fc->damping, fc->restLength);
			c->SetLimit(fc->minLength, fc->maxLength);
			break;
		}
		default:
			break;
	}
	return true;
}

// ---- running

void kuAF::Start() {
	// Pose the bodies before calling this.
	if (!IsLoaded()) {
		return;
	}
	// The animations and joint changes of the owner are cleared so that the figure alone decides
	// the pose.
	animator->ClearAllAnims(gameLocal.time, 0);
	animator->ClearAllJoints();
	// From here the owner's physics is the figure's, so PoseSource refuses and SetupPose can no
	// longer overwrite the simulated bodies.
	self->SetPhysics(&physicsObj);
	physicsObj.EnableClip();
	physicsObj.Activate();
	isActive = true;
}

void kuAF::StartFromCurrentPose(int inheritVelocityTime) {
	if (!IsLoaded()) {
		return;
	}
	// from rest, so that waking the figure gives its first step its weight: a figure that never rested would
	// start without gravity, find itself still and rest where it stood
	physicsObj.PutToRest();
	// With a positive time in milliseconds the bodies are placed where the animation had them that
	// long ago and then moved to the present, which gives them the velocity of the movement.
	// Otherwise they take just the present pose.
	if (inheritVelocityTime <= 0) {
		SetupPose(self, gameLocal.time);
	} else {
		SetupPose(self, gameLocal.time - inheritVelocityTime);
		ChangePose(self, gameLocal.time);
	}
	physicsObj.UpdateClipModels();
	// Bodies overlapping the world are pushed out while the figure is not yet running.
	TestSolid();
	Start();
	// Has to follow Start, as it does nothing while the figure is inactive; the owner is then
	// presented in the figure's pose at once.
	UpdateAnimation();
	self->UpdateVisuals();
	self->Present();
}

// The owner keeps the figure's physics object; giving it another is up to the caller.
void kuAF::Stop() {
	physicsObj.UnlinkClip();
	isActive = false;
}

void kuAF::Rest() {
	physicsObj.PutToRest();
}

// Tells whether bodies may be placed from the entity's animation. It refuses once the figure
// drives its owner, and for a time already posed. The latter also keeps ChangePose from dividing
// by a zero interval. The two outputs may be used only when it returns true.
bool kuAF::PoseSource(kuEntity* ent, int time, kuAnimator*& entAnimator, const renderEntity_s*& renderEntity) const {
	if (!IsLoaded() || ent == nullptr) {
		return false;
	}
	entAnimator = ent->GetAnimator();
	renderEntity = ent->GetRenderEntity();
	if (entAnimator == nullptr || renderEntity == nullptr) {
		return false;
	}
	return self->GetPhysics() != &physicsObj && time != poseTime;
}

void kuAF::SetupPose(kuEntity* ent, int time) {
	kuAnimator* entAnimator;
	const renderEntity_s* renderEntity;
	if (!PoseSource(ent, time, entAnimator, renderEntity)) {
		return;
	}
	poseTime = time;
	for (const afBodyJoint_t& link : jointMods) {
		kuAFBody* body = physicsObj.GetBody(link.bodyId);
		PlaceOnJoint(body, link, entAnimator, time, *renderEntity);
	}
	// An inactive figure's clip models are left where they are; StartFromCurrentPose updates them
	// after its last pose.
	if (isActive) {
		physicsObj.UpdateClipModels();
	}
}

void kuAF::ChangePose(kuEntity* ent, int time) {
	kuAnimator* entAnimator;
	const renderEntity_s* renderEntity;
	if (!PoseSource(ent, time, entAnimator, renderEntity)) {
		return;
	}
	// Milliseconds become seconds, so velocities are in units per second: 5 units moved in 100 ms
	// gives a factor of 10 and a speed of 50.
	const float invDelta = 1.0f / (static_cast<float>(time - poseTime) * 0.001f);
	poseTime = time;
	for (const afBodyJoint_t& link : jointMods) {
		kuAFBody* body = physicsObj.GetBody(link.bodyId);
		const kuVec3 oldOrigin = body->GetWorldOrigin();
		PlaceOnJoint(body, link, entAnimator, time, *renderEntity);
		// The old origin had to be read before PlaceOnJoint overwrote it. Only the linear part is
		// set; turning between the poses adds no angular velocity.
		LinearPart(body->GetCurrent()->spatialVelocity) = (body->GetWorldOrigin() - oldOrigin) * invDelta;
	}
	physicsObj.UpdateClipModels();
}

bool kuAF::UpdateAnimation() {
	if (!IsLoaded() || !isActive || self->GetRenderEntity() == nullptr) {
		return false;
	}
	// A resting figure is written once per rest: the first call after it settles stores the start
	// time of that rest, and later calls see the same time and return false.
	if (physicsObj.IsAtRest()) {
		if (physicsObj.GetRestStartTime() == restStartTime) {
			return false;
		}
		restStartTime = physicsObj.GetRestStartTime();
	}
	kuVec3 renderOrigin;
	kuMat3 renderAxis;
	GetRenderFrame(renderOrigin, renderAxis);
	const kuMat3 toModel = renderAxis.Transpose();
	animator->InitAFPose();
	for (const afBodyJoint_t& link : jointMods) {
		// Joint 0 gets no change of its own; the render frame already carries the place of the
		// whole figure.
		if (link.jointHandle == 0) {
			continue;
		}
		const kuAFBody* body = physicsObj.GetBody(link.bodyId);
		// In model space the body's axis is jointBodyAxis * joint axis, so multiplying by the
		// transpose, the inverse of a rotation, leaves the joint's axis.
		const kuMat3 axis = link.jointBodyAxis.Transpose() * (body->GetWorldAxis() * toModel);
		const kuVec3 origin = (body->GetWorldOrigin() - link.jointBodyOrigin * axis - renderOrigin) * toModel;
		animator->SetAFPoseJointMod(link.jointHandle, link.jointMod, axis, origin);
	}
	animator->FinishAFPose(modifiedAnim, GetBounds().Expand(5.0f), gameLocal.time);
	animator->SetAFPoseBlendWeight(1.0f);
	return true;
}

// The bounds are in model space, around the clip models of all linked bodies. Without bodies they
// stay cleared, holding no point.
kuBounds kuAF::GetBounds() const {
	kuBounds bounds;
	bounds.Clear();
	if (physicsObj.GetNumBodies() == 0) {
		return bounds;
	}
	kuVec3 renderOrigin;
	kuMat3 renderAxis;
	GetRenderFrame(renderOrigin, renderAxis);
	const kuMat3 toModel = renderAxis.Transpose();
	for (const afBodyJoint_t& link : jointMods) {
		const kuAFBody* body = physicsObj.GetBody(link.bodyId);
		kuBounds b;
		b.FromTransformedBounds(body->GetClipModel()->GetBounds(), (body->GetWorldOrigin() - renderOrigin) * toModel,
		                        body->GetWorldAxis() * toModel);
		bounds.AddBounds(b);
	}
	return bounds;
}

// ---- bind constraints

void kuAF::AddBindConstraints() {
	// A key such as "bindConstraint neck" has a value of type, body and, except for "fixed", a
	// joint: "ballAndSocket chest Spine". An entry with an unknown body or type is reported and
	// skipped, and the rest are still made.
	if (!IsLoaded()) {
		return;
	}
	kuVec3 renderOrigin;
	kuMat3 renderAxis;
	GetRenderFrame(renderOrigin, renderAxis);
	const kuDict& args = self->spawnArgs;
	for (const kuKeyValue* kv = args.MatchPrefix(BIND_PREFIX, nullptr); kv != nullptr;
	     kv = args.MatchPrefix(BIND_PREFIX, kv)) {
		const kuStr constraintName = BindName(kv->GetKey().c_str());
		kuLexer lexer(LEXER_NOERRORS | LEXER_NOWARNINGS);
		lexer.LoadMemory(kv->GetValue().c_str(), kv->GetValue().Length(), kv->GetKey().c_str(), 1);
		kuToken type, bodyName, jointName;
		lexer.ReadToken(&type);
		lexer.ReadToken(&bodyName);
		kuAFBody* body = physicsObj.GetBody(bodyName.c_str());
		if (body == nullptr) {
			gameLocal.Warning("kuAF::AddBindConstraints: body '%s' not found on entity '%s'", bodyName.c_str(),
			                  self->GetName());
			continue;
		}
		// a joint the skeleton lacks anchors the constraint at the body's centre
		auto anchorAtJoint = [&](kuVec3& anchor) {
			lexer.ReadToken(&jointName);
			// Set before the joint is looked up, so that the early return below leaves a usable
			// anchor.
			anchor = body->GetWorldOrigin();
			const jointHandle_t joint = animator->GetJointHandle(jointName.c_str());
			if (joint < 0 || joint >= animator->NumJoints()) {
				gameLocal.Warning("kuAF::AddBindConstraints: joint '%s' not found", jointName.c_str());
				return;
			}
			kuVec3 origin;
			kuMat3 axis;
			animator->GetJointTransform(joint, gameLocal.time, origin, axis);
			// The joint's position is in model space; the figure's render frame takes it to the
			// world.
			anchor = renderOrigin + origin * renderAxis;
		};
		// each held until the figure owns it
		if (type.Icmp("fixed") == 0) {
			std::unique_ptr<kuAFConstraint_Fixed> c(new kuAFConstraint_Fixed(constraintName, body, nullptr));
			// The null second body ties the figure's body to something outside the figure, which
			// SetConstraintPosition requires.
			physicsObj.AddConstraint(c.get());
			c.release();
		} else if (type.Icmp("ballAndSocket") == 0) {
			std::unique_ptr<kuAFConstraint_BallAndSocketJoint> hold(
			    new kuAFConstraint_BallAndSocketJoint(constraintName, body, nullptr));
			physicsObj.AddConstraint(hold.get());
			kuAFConstraint_BallAndSocketJoint* c = hold.release();
			kuVec3 anchor;
			anchorAtJoint(anchor);
			c->SetAnchor(anchor);
		} else if (type.Icmp("universal") == 0) {
			std::unique_ptr<kuAFConstraint_UniversalJoint> hold(
			    new kuAFConstraint_UniversalJoint(constraintName, body, nullptr));
			physicsObj.AddConstraint(hold.get());
			kuAFConstraint_UniversalJoint* c = hold.release();
			kuVec3 anchor;
			anchorAtJoint(anchor);
			c->SetAnchor(anchor);
			c->SetShafts(kuVec3(0, 0, 1), kuVec3(0, 0, -1));
		} else {
			gameLocal.Warning("kuAF::AddBindConstraints: unknown constraint type '%s' on entity '%s'", type.c_str(),
			                  self->GetName());
		}
	}
	// Saved with the figure, so that Restore knows to make these constraints again.
	isBound = true;
}

void kuAF::RemoveBindConstraints() {
	if (!IsLoaded()) {
		return;
	}
	const kuDict& args = self->spawnArgs;
	for (const kuKeyValue* kv = args.MatchPrefix(BIND_PREFIX, nullptr); kv != nullptr;
	     kv = args.MatchPrefix(BIND_PREFIX, kv)) {
		const kuStr constraintName = BindName(kv->GetKey().c_str());
		// An entry that AddBindConstraints skipped has no constraint to delete.
		if (physicsObj.GetConstraint(constraintName.c_str()) != nullptr) {
			physicsObj.DeleteConstraint(constraintName.c_str());
		}
	}
	isBound = false;
}

// ---- poses as spawn arguments

void kuAF::SaveState(kuDict& args) const {
	// Writes one argument per linked body: the key is "body " and its name, the value three
	// numbers of origin and three of angles, the order LoadState reads them in.
	for (const afBodyJoint_t& link : jointMods) {
		const kuAFBody* body = physicsObj.GetBody(link.bodyId);
		kuStr pose = body->GetWorldOrigin().ToString(8);
		pose += " ";
		pose += body->GetWorldAxis().ToAngles().ToString(8);
		args.Set((kuStr(BODY_PREFIX) + body->GetName()).c_str(), pose.c_str());
	}
}

void kuAF::LoadState(const kuDict& args) {
	for (const kuKeyValue* kv = args.MatchPrefix(BODY_PREFIX, nullptr); kv != nullptr;
	     kv = args.MatchPrefix(BODY_PREFIX, kv)) {
		kuStr bodyName = kv->GetKey();
		bodyName.StripLeading(BODY_PREFIX);
		bodyName.StripTrailing(BODY_PREFIX);
		kuAFBody* body = physicsObj.GetBody(bodyName.c_str());
		if (body == nullptr) {
			gameLocal.Warning("Unknown body part %s in articulated figure %s", bodyName.c_str(), name.c_str());
			continue;
		}
		float v[6];
		const int read = sscanf(kv->GetValue().c_str(), "%f %f %f %f %f %f", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5]);
		bool usable = read == 6;
		// The scan also accepts "nan" and "inf", which would spoil the simulation. If fewer than
		// six numbers were read the loop does not run, so no unset value is looked at.
		for (int i = 0; usable && i < 6; i++) {
			usable = std::isfinite(v[i]);
		}
		// a pose with numbers missing would leave the body half placed
		if (!usable) {
			gameLocal.Warning("Incomplete pose '%s' for body part %s in articulated figure %s", kv->GetValue().c_str(),
			                  bodyName.c_str(), name.c_str());
			continue;
		}
		body->SetWorldOrigin(kuVec3(v[0], v[1], v[2]));
		body->SetWorldAxis(kuAngles(v[3], v[4], v[5]).ToMat3());
	}
	physicsObj.UpdateClipModels();
}

// ---- queries of the world

bool kuAF::TestSolid() const {
	// Does nothing unless the cvar af_testSolid is on. It moves the bodies it finds stuck,
	// although the method is const.
	if (!IsLoaded() || !af_testSolid.GetBool()) {
		return false;
	}
	bool solid = false;
	for (int i = 0; i < physicsObj.GetNumBodies(); i++) {
		kuAFBody* body = physicsObj.GetBody(i);
		trace_s trace;
		// Start and end are the same point, so this asks whether the body overlaps something where
		// it stands, leaving out the owner.
		if (!gameLocal.clip.Translation(trace, body->GetWorldOrigin(), body->GetWorldOrigin(), body->GetClipModel(),
		                                body->GetWorldAxis(), body->GetClipMask(), self)) {
			continue;
		}
		// The depth is the contact point's distance from the contact plane, and the body moves out
		// by that and 8 units more. A point at 62 along the normal with the plane at 64 has depth
		// 2 and moves the body 10 units.
		const float depth = fabsf(trace.contact.point * trace.contact.normal - trace.contact.dist);
		body->SetWorldOrigin(body->GetWorldOrigin() + trace.contact.normal * (depth + 8.0f));
		gameLocal.DWarning("%s: body '%s' stuck in %d (normal = %.2f %.2f %.2f, depth = %.2f)", self->GetName(),
		                   body->GetName().c_str(), trace.contact.contents, trace.contact.normal.x,
		                   trace.contact.normal.y, trace.contact.normal.z, depth);
		solid = true;
	}
	return solid;
}

int kuAF::EntitiesTouchingAF(afTouch_s touchList[4096]) const {
	if (!IsLoaded()) {
		return 0;
	}
	kuClipModel* clipModels[MAX_TOUCHED];
	// First gathers what touches the bounds of the whole figure; the loops then test those
	// candidates against single bodies, by bounds and then by exact contents.
	const int numClipModels =
	    gameLocal.clip.ClipModelsTouchingBounds(physicsObj.GetAbsBounds(-1), -1, clipModels, MAX_TOUCHED);
	int numTouching = 0;
	for (const afBodyJoint_t& link : jointMods) {
		kuAFBody* body = physicsObj.GetBody(link.bodyId);
		const kuClipModel* bodyClip = body->GetClipModel();
		for (int j = 0; j < numClipModels; j++) {
			kuClipModel* cm = clipModels[j];
			if (cm == nullptr || cm->GetEntity() == self || !cm->IsTraceModel() ||
			    !cm->GetAbsBounds().IntersectsBounds(bodyClip->GetAbsBounds())) {
				continue;
			}
			if (gameLocal.clip.ContentsModel(body->GetWorldOrigin(), bodyClip, body->GetWorldAxis(), -1, cm->Handle(),
			                                 cm->GetOrigin(), cm->GetAxis()) != 0) {
				touchList[numTouching].touchedEnt = cm->GetEntity();
				touchList[numTouching].touchedClipModel = cm;
				touchList[numTouching].touchedByBody = body;
				numTouching++;
				// Clearing the entry lists a clip model once, for the first body that touches it.
				// An entity with several clip models can still appear several times.
				clipModels[j] = nullptr;
			}
		}
	}
	return numTouching;
}

// Moves the anchor of a constraint that has no second body. Kinds other than the three below are
// refused with a warning.
void kuAF::SetConstraintPosition(const char* constraintName, const kuVec3& pos) {
	kuAFConstraint* constraint = physicsObj.GetConstraint(constraintName);
	if (constraint == nullptr) {
		gameLocal.Warning("can't find a constraint with the name '%s'", constraintName);
		return;
	}
	if (constraint->GetBody2() != nullptr) {
		gameLocal.Warning("constraint '%s' does not bind to another entity", constraintName);
		return;
	}
	switch (constraint->GetType()) {
		case CONSTRAINT_BALLANDSOCKETJOINT: {
			kuAFConstraint_BallAndSocketJoint* c = static_cast<kuAFConstraint_BallAndSocketJoint*>(constraint);
			// Translate takes a distance, not a place: from an anchor at (0, 0, 40) to a position
			// of (0, 0, 50) it moves by (0, 0, 10).
			c->Translate(pos - c->GetAnchor());
			break;
		}
		case CONSTRAINT_UNIVERSALJOINT: {
			kuAFConstraint_UniversalJoint* c = static_cast<kuAFConstraint_UniversalJoint*>(constraint);
			c->Translate(pos - c->GetAnchor());
			break;
		}
		case CONSTRAINT_HINGE: {
			kuAFConstraint_Hinge* c = static_cast<kuAFConstraint_Hinge*>(constraint);
			c->Translate(pos - c->GetAnchor());
			break;
		}
		default:
			gameLocal.Warning("cannot set the constraint position for '%s'", constraintName);
			break;
	}
}

void kuAF::GetImpactInfo(kuEntity* ent, int id, const kuVec3& point, impactInfo_s* info) {
	// Until the figure runs, its bodies may stand in an old pose, so they are first brought to the
	// animation's present one. Once it runs, SetupPose leaves them alone. The impulse and force
	// methods below do the same.
	SetupPose(self, gameLocal.time);
	physicsObj.GetImpactInfo(BodyForClipModelId(id), point, info);
}

void kuAF::ApplyImpulse(kuEntity* ent, int id, const kuVec3& point, const kuVec3& impulse) {
	SetupPose(self, gameLocal.time);
	physicsObj.ApplyImpulse(BodyForClipModelId(id), point, impulse);
}

void kuAF::AddForce(kuEntity* ent, int id, const kuVec3& point, const kuVec3& force) {
	SetupPose(self, gameLocal.time);
	physicsObj.AddForce(BodyForClipModelId(id), point, force);
}

// Zero and above is a body number already. A negative id is a joint with its bits inverted: -1 is
// joint 0 and -6 is joint 5. A joint beyond the map falls back to the base, body 0.
int kuAF::BodyForClipModelId(int id) const {
	if (id >= 0) {
		return id;
	}
	const int joint = ~id;
	return joint < jointBody.Num() ? jointBody[joint] : 0;
}

// Gives the inverse of the base's reference pose in two parts, the same terms GetRenderFrame
// combines with the present pose of body 0.
void kuAF::GetPhysicsToVisualTransform(kuVec3& origin, kuMat3& axis) const {
	origin = -baseOrigin;
	axis = baseAxis.Transpose();
}

// ---- saving

void kuAF::Save(kuSaveGame* savefile) const {
	// Restore must read in this same order. The joint links and the joint map are not written, as
	// Load rebuilds them from the declaration named here.
	savefile->WriteObject(self);
	savefile->WriteString(name.c_str());
	savefile->WriteBool(isBound);
	savefile->WriteVec3(baseOrigin);
	savefile->WriteMat3(baseAxis);
	savefile->WriteInt(poseTime);
	savefile->WriteInt(restStartTime);
	savefile->WriteBool(isLoaded);
	savefile->WriteBool(isActive);
	savefile->WriteStaticObject(physicsObj);
}

void kuAF::Restore(kuRestoreGame* savefile) {
	self = savefile->ReadEntity("kuAF::Restore: the owner");
	savefile->ReadString(name);
	savefile->ReadBool(isBound);
	savefile->ReadVec3(baseOrigin);
	savefile->ReadMat3(baseAxis);
	savefile->ReadInt(poseTime);
	savefile->ReadInt(restStartTime);
	savefile->ReadBool(isLoaded);
	savefile->ReadBool(isActive);

	// The animator is not part of the save; it is taken from the owner again, and Load finds the
	// animation number anew.
	animator = nullptr;
	modifiedAnim = 0;
	if (self != nullptr) {
		SetAnimator(self->GetAnimator());
		Load(self, name.c_str());
		// The bind constraints must exist before the physics is read, so that its saved state
		// meets the same set of constraints it was written from.
		if (isBound) {
			AddBindConstraints();
		}
	}
	// Comes after Load, which sets up the bodies afresh and would otherwise overwrite the restored
	// state. It is read even without an owner, to keep the file position right for what follows.
	savefile->ReadStaticObject(physicsObj);
	if (self != nullptr) {
		// Repeats the steps of Start but leaves out Activate, so the figure keeps the state of
		// motion or rest that was just read.
		if (isActive && animator != nullptr) {
			animator->ClearAllAnims(gameLocal.time, 0);
			animator->ClearAllJoints();
			self->RestorePhysics(&physicsObj);
			physicsObj.EnableClip();
		}
		UpdateAnimation();
	}
}
