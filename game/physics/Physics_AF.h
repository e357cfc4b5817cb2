#ifndef GAME_PHYSICS_PHYSICS_AF_H
#define GAME_PHYSICS_PHYSICS_AF_H

// Articulated figures: rigid bodies joined by constraints, and the physics
// object of the whole figure. Bodies and constraints keep their state in world
// space; a constraint without a second body ties its first body to the world,
// or to the master body while the figure is bound to a master entity.
//
// Game thread only, apart from the bounds queries that return by value.

#include "game/physics/Physics_Base.h"
#include "kulib/Str.h"
#include "kulib/containers/List.h"
#include "kulib/math/MatX.h"
#include "kulib/math/Vector.h"

class kuAFBody;
class kuAFConstraint;
class kuAFTree;
class kuClipModel;
class kuLCP;
class kuPhysics_AF;
class kuRestoreGame;
class kuSaveGame;

// ---- bodies -----------------------------------------------------------------------------------

// The world-space state of one body.
struct AFBodyState_s {
	kuVec3 worldOrigin;      // the body origin, also its centre of mass
	kuMat3 worldAxis;        // rows: the body's x, y and z axes
	kuVec6 spatialVelocity;  // linear, then angular
	kuVec6 externalForce;    // force, then torque about the origin, for the next step
};

// The two halves of a spatial vector as 3-vectors.
inline const kuVec3& LinearPart(const kuVec6& v) {
	return *reinterpret_cast<const kuVec3*>(v.ToFloatPtr());
}
inline const kuVec3& AngularPart(const kuVec6& v) {
	return *reinterpret_cast<const kuVec3*>(v.ToFloatPtr() + 3);
}
inline kuVec3& LinearPart(kuVec6& v) {
	return *reinterpret_cast<kuVec3*>(v.ToFloatPtr());
}
inline kuVec3& AngularPart(kuVec6& v) {
	return *reinterpret_cast<kuVec3*>(v.ToFloatPtr() + 3);
}

class kuAFBody {
	friend class kuPhysics_AF;
	friend class kuAFTree;

public:
	kuAFBody();
	// Takes the clip model; mass properties for the density; the pose is the clip model's.
	kuAFBody(const kuStr& name, kuClipModel* clipModel, float density);
	~kuAFBody();
	kuAFBody(const kuAFBody&) = delete;
	kuAFBody& operator=(const kuAFBody&) = delete;

	// Every default again; the lists keep what they hold.
	void Init();

	const kuStr& GetName() const { return name; }
	void SetName(const char* newName) { name = newName; }
	// Deletes the present clip model when it is another one.
	void SetClipModel(kuClipModel* clipModel);
	kuClipModel* GetClipModel() const { return clipModel; }
	kuAFBody* GetParentBody() const { return parent; }
	const kuList<kuAFBody*>& GetChildren() const { return children; }
	kuAFConstraint* GetPrimaryConstraint() const { return primaryConstraint; }
	const kuList<kuAFConstraint*>& GetConstraints() const { return constraints; }
	kuAFTree* GetTree() const { return tree; }

	// Warns and changes nothing when linear or angular is outside [0, 1] or contact is below 0.
	void SetFriction(float linear, float angular, float contact);
	float GetLinearFriction() const { return linearFriction; }
	float GetAngularFriction() const { return angularFriction; }
	float GetContactFriction() const { return contactFriction; }
	// Warns and changes nothing outside [0, 1].
	void SetBouncyness(float bounce);
	float GetBouncyness() const { return bouncyness; }
	void SetClipMask(int mask) {
		clipMask = mask;
		fl.ownClipMask = true;
	}
	int GetClipMask() const { return clipMask; }
	bool HasOwnClipMask() const { return fl.ownClipMask; }
	void SetSelfCollision(bool enable) { fl.selfCollision = enable; }
	bool GetSelfCollision() const { return fl.selfCollision; }

	// Mass, centre of mass (always made zero) and inertia of the clip model at the density, the tensor
	// multiplied by the scale. A body without volume or with a zero principal moment warns and gets
	// mass 1 or identity tensors.
	void SetDensity(float density, const kuMat3& inertiaScale = mat3_identity);
	float GetMass() const { return mass; }
	float GetInverseMass() const { return invMass; }
	const kuVec3& GetCenterOfMass() const { return centerOfMass; }
	const kuMat3& GetInertiaTensor() const { return inertiaTensor; }
	const kuMat3& GetInverseInertiaTensor() const { return inverseInertiaTensor; }

	// A world direction kept in the body frame, so that it turns with the body.
	void SetFrictionDirection(const kuVec3& dir);
	// False, leaving dir alone, until a direction was set.
	bool GetFrictionDirection(kuVec3& dir) const;
	void SetContactMotorDirection(const kuVec3& dir);
	bool GetContactMotorDirection(kuVec3& dir) const;
	void SetContactMotorVelocity(float vel) { contactMotorVelocity = vel; }
	float GetContactMotorVelocity() const { return contactMotorVelocity; }
	void SetContactMotorForce(float force) { contactMotorForce = force; }
	float GetContactMotorForce() const { return contactMotorForce; }

	// Linear plus angular velocity about the origin, of the current state.
	kuVec3 GetPointVelocity(const kuVec3& point) const;
	// dst (six floats at least) = the block-diagonal inverse spatial inertia times v; only with a sparse
	// spatial inertia, else a warning and dst unchanged.
	void InverseWorldSpatialInertiaMultiply(kuVecX& dst, const float* v) const;
	// (force, (point - origin) x force) onto the current external force.
	void AddForce(const kuVec3& point, const kuVec3& force);

	AFBodyState_s* GetCurrent() { return current; }
	const AFBodyState_s* GetCurrent() const { return current; }
	AFBodyState_s* GetNext() { return next; }
	const AFBodyState_s& GetSaved() const { return saved; }
	const kuVec3& GetWorldOrigin() const { return current->worldOrigin; }
	const kuMat3& GetWorldAxis() const { return current->worldAxis; }
	void SetWorldOrigin(const kuVec3& origin) { current->worldOrigin = origin; }
	void SetWorldAxis(const kuMat3& axis) { current->worldAxis = axis; }
	// The linear (angular) part of the current spatial velocity.
	const kuVec3& GetLinearVelocity() const { return LinearPart(current->spatialVelocity); }
	const kuVec3& GetAngularVelocity() const { return AngularPart(current->spatialVelocity); }
	const kuVec3& GetAtRestOrigin() const { return atRestOrigin; }
	const kuMat3& GetAtRestAxis() const { return atRestAxis; }
	bool HasSparseSpatialInertia() const { return fl.spatialInertiaSparse; }
	void SetSparseSpatialInertia(bool sparse) { fl.spatialInertiaSparse = sparse; }
	kuMatX& GetInverseWorldSpatialInertia() { return inverseWorldSpatialInertia; }
	kuMatX& GetWorldSpatialInertia() { return worldSpatialInertia; }
	// The solver's results of the step: external plus constraint forces, and the auxiliary part alone.
	const kuVecX& GetTotalForce() const { return totalForce; }
	const kuVecX& GetAuxiliaryForce() const { return auxForce; }
	const kuVecX& GetAcceleration() const { return acceleration; }
	// The block inertia after the tree factorisation took the children's parts out.
	const kuMatX& GetBlockInertia() const { return I; }
	int GetNumResponses() const { return numResponses; }
	const float* GetResponses() const { return response; }
	int GetMaxAuxiliaryIndex() const { return maxAuxiliaryIndex; }
	int GetMaxSubTreeAuxiliaryIndex() const { return maxSubTreeAuxiliaryIndex; }

	// The record of a body: its settings, mass properties, current state and rest pose.
	void Save(kuSaveGame* savefile) const;
	void Restore(kuRestoreGame* savefile);

private:
	kuStr name;
	kuAFBody* parent;
	kuList<kuAFBody*> children;
	kuClipModel* clipModel;  // owned
	kuAFConstraint* primaryConstraint;
	kuList<kuAFConstraint*> constraints;
	kuAFTree* tree;
	float linearFriction;  // -1: the figure's defaults
	float angularFriction;
	float contactFriction;
	float bouncyness;
	int clipMask;
	kuVec3 frictionDirection;  // body frame
	kuVec3 contactMotorDirection;
	float contactMotorVelocity;
	float contactMotorForce;
	float mass;
	float invMass;
	kuVec3 centerOfMass;
	kuMat3 inertiaTensor;
	kuMat3 inverseInertiaTensor;
	AFBodyState_s state[2];
	AFBodyState_s* current;
	AFBodyState_s* next;
	AFBodyState_s saved;
	kuVec3 atRestOrigin;
	kuMat3 atRestAxis;
	kuMatX inverseWorldSpatialInertia;
	kuMatX worldSpatialInertia;
	kuMatX I;  // the tree factorisation's inverted block
	kuMatX invI;
	kuMatX J;  // transpose of the primary constraint's first jacobian
	kuVecX s;  // tree solve scratch
	kuVecX totalForce;
	kuVecX auxForce;
	kuVecX acceleration;
	float* response;  // eight floats a row, in memory of the figure's step
	int* responseIndex;
	int numResponses;
	int maxAuxiliaryIndex;
	int maxSubTreeAuxiliaryIndex;

	struct bodyFlags_s {
		bool selfCollision : 1;
		bool spatialInertiaSparse : 1;
		bool useFrictionDir : 1;
		bool useContactMotorDir : 1;
		bool isZero : 1;
		bool ownClipMask : 1;
	} fl;
};

// ---- constraints ------------------------------------------------------------------------------

// The constraint kinds as saved; 7 and 8 are given by no kind.
enum constraintType_t {
	CONSTRAINT_INVALID = 0,
	CONSTRAINT_FIXED = 1,
	CONSTRAINT_BALLANDSOCKETJOINT = 2,
	CONSTRAINT_UNIVERSALJOINT = 3,
	CONSTRAINT_HINGE = 4,
	CONSTRAINT_HINGESTEERING = 5,
	CONSTRAINT_SLIDER = 6,
	CONSTRAINT_PLANE = 9,
	CONSTRAINT_SPRING = 10,
	CONSTRAINT_CONTACT = 11,
	CONSTRAINT_FRICTION = 12,
	CONSTRAINT_CONELIMIT = 13,
	CONSTRAINT_PYRAMIDLIMIT = 14,
	CONSTRAINT_SUSPENSION = 15,
	CONSTRAINT_NUM_TYPES
};

// Every joint corrects its error by this part per step and clamps each right-hand side to the bound.
const float AF_ERROR_REDUCTION = 0.5f;
const float AF_MAX_ERROR_CORRECTION = 256.0f;
// At most this many rows a constraint.
const int AF_MAX_CONSTRAINT_ROWS = 6;

// The base of every constraint between the bodies of a figure: up to six rows over the two bodies'
// spatial velocities with their right-hand sides, bounds and softness, and the multipliers of the last
// solve. Owned by its figure, or by the joint that made it (limits, friction, steering).
class kuAFConstraint {
	friend class kuPhysics_AF;
	friend class kuAFTree;

public:
	kuAFConstraint();
	virtual ~kuAFConstraint();
	kuAFConstraint(const kuAFConstraint&) = delete;
	kuAFConstraint& operator=(const kuAFConstraint&) = delete;

	// A different body marks the figure changed, so that it rebuilds its trees.
	virtual void SetBody1(kuAFBody* body);
	virtual void SetBody2(kuAFBody* body);
	virtual void DebugDraw() {}
	// The spatial force (world space) the last multipliers exert on the body; zero for a body not joined.
	virtual void GetForce(kuAFBody* body, kuVec6& force);
	// Move what a constraint without a second body keeps in world space.
	virtual void Translate(const kuVec3& translation) {}
	virtual void Rotate(const kuRotation& rotation) {}
	virtual void GetCenter(kuVec3& center) { center.Zero(); }
	// The type number; a restore whose number is not this constraint's type is refused.
	virtual void Save(kuSaveGame* savefile) const;
	virtual void Restore(kuRestoreGame* savefile);

	constraintType_t GetType() const { return type; }
	const kuStr& GetName() const { return name; }
	void SetName(const char* newName) { name = newName; }
	kuAFBody* GetBody1() const { return body1; }
	kuAFBody* GetBody2() const { return body2; }
	void SetPhysics(kuPhysics_AF* p) { physics = p; }
	kuPhysics_AF* GetPhysics() const { return physics; }
	const kuVecX& GetMultiplier() const { return lm; }
	int GetNumRows() const { return J1.GetNumRows(); }
	const kuMatX& GetJacobian1() const { return J1; }
	const kuMatX& GetJacobian2() const { return J2; }
	const kuVecX& GetRhs1() const { return c1; }
	const kuVecX& GetRhs2() const { return c2; }
	const kuVecX& GetLowerBounds() const { return lo; }
	const kuVecX& GetUpperBounds() const { return hi; }
	const kuVecX& GetRowEpsilon() const { return e; }
	kuAFConstraint* GetBoxSource() const { return boxConstraint; }
	const int* GetBoxSourceRows() const { return boxIndex; }
	int GetFirstRow() const { return firstIndex; }
	bool IsPrimaryAllowed() const { return fl.allowPrimary; }
	bool IsPerFrame() const { return fl.frameConstraint; }
	bool HasNoBodyCollision() const { return fl.noCollision; }
	bool IsPrimary() const { return fl.isPrimary; }

	// The error-corrected right-hand side of a joint row: -(invTimeStep * 0.5) * error, held to +-256.
	static float ErrorCorrection(float error, float invTimeStep);

protected:
	constraintType_t type;
	kuStr name;
	kuAFBody* body1;
	kuAFBody* body2;
	kuPhysics_AF* physics;
	kuMatX J1;  // rows x 6 on body1
	kuMatX J2;  // rows x 6 on body2, zeros without one
	kuVecX c1;  // right-hand sides
	kuVecX c2;  // second right-hand sides, added by the solver
	kuVecX lo;  // six entries each, whatever the row count
	kuVecX hi;
	kuVecX e;
	kuAFConstraint* boxConstraint;
	int boxIndex[AF_MAX_CONSTRAINT_ROWS];
	kuMatX invI;  // solver scratch
	kuMatX J;
	kuVecX s;
	kuVecX lm;  // multipliers of the last solve
	int firstIndex;

	struct constraintFlags_s {
		bool allowPrimary : 1;
		bool frameConstraint : 1;
		bool noCollision : 1;
		bool isPrimary : 1;
		bool isZero : 1;
	} fl;

	virtual void Evaluate(float invTimeStep) {}
	virtual void ApplyFriction(float invTimeStep) {}
	// Rows of jacobians, right-hand sides, scratch and multipliers, every element zero.
	void InitSize(int size);
	// What a missing second body stands for: body2, else the figure's master body, else none (the world).
	kuAFBody* GetMaster() const;
	// False when there is no friction or it went out as an impulse; true when the joint's friction part
	// should take it.
	bool UseFrictionPart(float jointFriction);
	// The one row of a cone or pyramid limit whose shaft s lies outside it: the boundary direction v nearest the
	// shaft pushed back into the limit about axis, acting the arm's length out from the world anchor.
	bool AddLimitRow(kuPhysics_AF* phys, float invTimeStep, const kuVec3& anchor, const kuVec3& axis, const kuVec3& v,
	                 const kuVec3& s);
};

// A spring from a point of body1 to a point of body2 or of the world (the master's frame while bound),
// pulling when longer than its rest length and pushing when shorter, damped along its length; one row
// keeps the length within its limits while they are passed. Never a primary constraint.
class kuAFConstraint_Spring : public kuAFConstraint {
public:
	kuAFConstraint_Spring(const kuStr& name, kuAFBody* body1, kuAFBody* body2);

	// World points: the first in body1's frame, the second in body2's, or kept as a world point.
	void SetAnchor(const kuVec3& worldAnchor1, const kuVec3& worldAnchor2);
	void SetSpring(const float stretch, const float compress, const float damping, const float restLength);
	// 0 for no limit.
	void SetLimit(const float minLength, const float maxLength);
	// The line, the rest length as two circles, and the limits' circles.
	void DebugDraw() override;
	void Translate(const kuVec3& translation) override;
	void Rotate(const kuRotation& rotation) override;
	void GetCenter(kuVec3& center) override;
	void Save(kuSaveGame* savefile) const override;
	void Restore(kuRestoreGame* savefile) override;

	const kuVec3& GetAnchor1() const { return anchor1; }
	const kuVec3& GetAnchor2() const { return anchor2; }

protected:
	// Adds the spring force to the bodies and sizes the rows: one while a limit is passed, else none.
	void Evaluate(float invTimeStep) override;

private:
	kuVec3 anchor1;  // body1's frame
	kuVec3 anchor2;  // body2's frame, else a world point
	float kstretch;
	float kcompress;
	float damping;
	float restLength;
	float minLength;
	float maxLength;

	// The first point and the other end in world space.
	void WorldPoints(kuVec3& p1, kuVec3& p2) const;
};

// A limit keeping a direction of body1 (its shaft) inside a cone about an axis held by body2 or the
// world (the master's frame while bound). Owned by its joint, whose step calls Add; the limit is a
// frame constraint of the steps in which the shaft is outside.
class kuAFConstraint_ConeLimit : public kuAFConstraint {
public:
	kuAFConstraint_ConeLimit();

	// The anchor and axis in body2's frame (or the world's), the full opening angle in degrees, the shaft
	// in body1's frame; axis and shaft are made unit.
	void Setup(kuAFBody* b1, kuAFBody* b2, const kuVec3& coneAnchor, const kuVec3& coneAxis, const float coneAngle,
	           const kuVec3& body1Axis);
	void SetAnchor(const kuVec3& coneAnchor) { anchor = coneAnchor; }
	void SetBody1Axis(const kuVec3& body1Axis) { shaft = body1Axis; }
	void SetEpsilon(const float e) { epsilon = e; }
	// One row into the figure's frame constraints while the shaft is outside (on the boundary counts);
	// false, with zero multipliers, while inside or with af_skipLimits.
	bool Add(kuPhysics_AF* phys, float invTimeStep);
	void DebugDraw() override;
	void Translate(const kuVec3& translation) override;
	void Rotate(const kuRotation& rotation) override;
	void Save(kuSaveGame* savefile) const override;
	void Restore(kuRestoreGame* savefile) override;

	const kuVec3& GetAnchor() const { return anchor; }
	const kuVec3& GetAxis() const { return axis; }

private:
	kuVec3 anchor;
	kuVec3 axis;
	kuVec3 shaft;
	float cosAngle;      // of half the opening
	float sinHalfAngle;  // of a quarter of it
	float cosHalfAngle;
	float epsilon;

	// The anchor and axis in world space, through the master.
	void WorldFrame(kuVec3& worldAnchor, kuVec3& worldAxis) const;
};

// A limit keeping the shaft inside a pyramid with two opening angles: the first in the plane of the base
// direction and the pyramid axis, the second in the plane of their cross product and the axis.
class kuAFConstraint_PyramidLimit : public kuAFConstraint {
public:
	kuAFConstraint_PyramidLimit();

	// The basis rows: the base direction made perpendicular to the unit axis, base x axis, the axis.
	void Setup(kuAFBody* b1, kuAFBody* b2, const kuVec3& pyramidAnchor, const kuVec3& pyramidAxis,
	           const kuVec3& baseAxis, const float pyramidAngle1, const float pyramidAngle2, const kuVec3& body1Axis);
	void SetAnchor(const kuVec3& pyramidAnchor) { anchor = pyramidAnchor; }
	void SetBody1Axis(const kuVec3& body1Axis) { shaft = body1Axis; }
	void SetEpsilon(const float e) { epsilon = e; }
	bool Add(kuPhysics_AF* phys, float invTimeStep);
	void DebugDraw() override;
	void Translate(const kuVec3& translation) override;
	void Rotate(const kuRotation& rotation) override;
	void Save(kuSaveGame* savefile) const override;
	void Restore(kuRestoreGame* savefile) override;

	const kuVec3& GetAnchor() const { return anchor; }
	const kuMat3& GetBasis() const { return basis; }

private:
	kuVec3 anchor;
	kuMat3 basis;
	kuVec3 shaft;  // as given
	float cosAngle[2];
	float sinHalfAngle[2];
	float cosHalfAngle[2];
	float epsilon;

	void WorldFrame(kuVec3& worldAnchor, kuMat3& worldBasis) const;
};

// ---- joints

class kuAFConstraint_BallAndSocketJointFriction;
class kuAFConstraint_UniversalJointFriction;

// Welds body1 to body2 (the master, the world) in the relative pose they had when it was made.
class kuAFConstraint_Fixed : public kuAFConstraint {
public:
	kuAFConstraint_Fixed(const kuStr& name, kuAFBody* body1, kuAFBody* body2);
	// Another body takes the pose of now as the one to keep.
	void SetBody1(kuAFBody* body) override;
	void SetBody2(kuAFBody* body) override;
	void DebugDraw() override;
	void Translate(const kuVec3& translation) override;
	void Rotate(const kuRotation& rotation) override;
	void GetCenter(kuVec3& center) override;
	void Save(kuSaveGame* savefile) const override;
	void Restore(kuRestoreGame* savefile) override;

	const kuVec3& GetOffset() const { return offset; }
	const kuMat3& GetRelativeAxis() const { return relAxis; }

protected:
	void Evaluate(float invTimeStep) override;

private:
	kuVec3 offset;   // body1's origin in body2's frame, else in the world
	kuMat3 relAxis;  // body1's axis relative to body2's, else the world's

	void InitOffset();
};

// Keeps an anchor of body1 on the same anchor of body2 (the master, the world); may carry a cone or a
// pyramid limit and joint friction.
class kuAFConstraint_BallAndSocketJoint : public kuAFConstraint {
public:
	kuAFConstraint_BallAndSocketJoint(const kuStr& name, kuAFBody* body1, kuAFBody* body2);
	~kuAFConstraint_BallAndSocketJoint() override;

	// A world point, kept in each body's frame (a world point without body2).
	void SetAnchor(const kuVec3& worldPosition);
	kuVec3 GetAnchor() const;
	// Directions in world space; one limit at a time, reused by later calls.
	void SetConeLimit(const kuVec3& coneAxis, const float coneAngle, const kuVec3& body1Axis);
	void SetPyramidLimit(const kuVec3& pyramidAxis, const kuVec3& baseAxis, const float angle1, const float angle2,
	                     const kuVec3& body1Axis);
	void SetNoLimit();
	void SetLimitEpsilon(const float e);
	void SetFriction(const float f) { friction = f; }
	// af_forceFriction when above 0, else the joint's friction times the figure's joint friction scale.
	float GetFriction() const;
	const kuAFConstraint_ConeLimit* GetConeLimit() const { return coneLimit; }
	const kuAFConstraint_PyramidLimit* GetPyramidLimit() const { return pyramidLimit; }
	const kuAFConstraint_BallAndSocketJointFriction* GetFrictionPart() const { return fc; }
	const kuVec3& GetAnchor1() const { return anchor1; }
	const kuVec3& GetAnchor2() const { return anchor2; }

	void DebugDraw() override;
	void Translate(const kuVec3& translation) override;
	void Rotate(const kuRotation& rotation) override;
	void GetCenter(kuVec3& center) override;
	// The limits' records follow the joint's, unmarked: a joint restores only with the limits it had.
	void Save(kuSaveGame* savefile) const override;
	void Restore(kuRestoreGame* savefile) override;

protected:
	void Evaluate(float invTimeStep) override;
	// Rows of the friction part for this step, or an impulse on the angular velocities.
	void ApplyFriction(float invTimeStep) override;

private:
	kuVec3 anchor1;
	kuVec3 anchor2;
	float friction;
	kuAFConstraint_ConeLimit* coneLimit;
	kuAFConstraint_PyramidLimit* pyramidLimit;
	kuAFConstraint_BallAndSocketJointFriction* fc;
};

// Keeps the anchors together and couples the twist of the two bodies about their shafts, as a cardan
// joint does; may carry a limit and joint friction.
class kuAFConstraint_UniversalJoint : public kuAFConstraint {
public:
	kuAFConstraint_UniversalJoint(const kuStr& name, kuAFBody* body1, kuAFBody* body2);
	~kuAFConstraint_UniversalJoint() override;

	void SetAnchor(const kuVec3& worldPosition);
	kuVec3 GetAnchor() const;
	// World directions of the two shafts; the cardan axis is across both, or across the first when they
	// are parallel.
	void SetShafts(const kuVec3& cardanShaft1, const kuVec3& cardanShaft2);
	void SetConeLimit(const kuVec3& coneAxis, const float coneAngle);
	void SetPyramidLimit(const kuVec3& pyramidAxis, const kuVec3& baseAxis, const float angle1, const float angle2);
	void SetNoLimit();
	void SetLimitEpsilon(const float e);
	void SetFriction(const float f) { friction = f; }
	float GetFriction() const;
	const kuAFConstraint_ConeLimit* GetConeLimit() const { return coneLimit; }
	const kuAFConstraint_PyramidLimit* GetPyramidLimit() const { return pyramidLimit; }
	const kuAFConstraint_UniversalJointFriction* GetFrictionPart() const { return fc; }
	const kuVec3& GetAnchor1() const { return anchor1; }
	const kuVec3& GetAnchor2() const { return anchor2; }
	const kuVec3& GetShaft1() const { return shaft1; }
	const kuVec3& GetShaft2() const { return shaft2; }
	const kuVec3& GetAxis1() const { return axis1; }
	const kuVec3& GetAxis2() const { return axis2; }

	void DebugDraw() override;
	void Translate(const kuVec3& translation) override;
	void Rotate(const kuRotation& rotation) override;
	void GetCenter(kuVec3& center) override;
	void Save(kuSaveGame* savefile) const override;
	void Restore(kuRestoreGame* savefile) override;

protected:
	void Evaluate(float invTimeStep) override;
	void ApplyFriction(float invTimeStep) override;

private:
	kuVec3 anchor1;
	kuVec3 anchor2;
	kuVec3 shaft1;
	kuVec3 shaft2;
	kuVec3 axis1;
	kuVec3 axis2;
	float friction;
	kuAFConstraint_ConeLimit* coneLimit;
	kuAFConstraint_PyramidLimit* pyramidLimit;
	kuAFConstraint_UniversalJointFriction* fc;

	// The second body's anchor, shaft and cardan axis in world space, through the master.
	void WorldSecond(kuVec3& a2, kuVec3& s2, kuVec3& d2, kuVec3& origin2) const;
};

// The friction rows of a ball-and-socket joint for one step: its three relative turns, bounded by the
// friction times the joint's force of the last solve.
class kuAFConstraint_BallAndSocketJointFriction : public kuAFConstraint {
public:
	kuAFConstraint_BallAndSocketJointFriction();
	void Setup(kuAFConstraint_BallAndSocketJoint* bsj);
	// False, adding nothing, while the bound is 0.
	bool Add(kuPhysics_AF* phys, float invTimeStep);

private:
	kuAFConstraint_BallAndSocketJoint* joint;
};

// The friction rows of a universal joint for one step: the two turns across body1's shaft.
class kuAFConstraint_UniversalJointFriction : public kuAFConstraint {
public:
	kuAFConstraint_UniversalJointFriction();
	void Setup(kuAFConstraint_UniversalJoint* uj);
	bool Add(kuPhysics_AF* phys, float invTimeStep);

private:
	kuAFConstraint_UniversalJoint* joint;
};

class kuAFConstraint_HingeFriction;
class kuAFConstraint_HingeSteering;

// Lets body1 turn relative to body2 (the master, the world) about one axis through an anchor; may carry an
// angle limit (a cone limit), joint friction and a steering motor.
class kuAFConstraint_Hinge : public kuAFConstraint {
public:
	kuAFConstraint_Hinge(const kuStr& name, kuAFBody* body1, kuAFBody* body2);
	~kuAFConstraint_Hinge() override;

	void SetAnchor(const kuVec3& worldPosition);
	kuVec3 GetAnchor() const;
	void SetAxis(const kuVec3& worldAxis);
	kuVec3 GetAxis() const;
	// Degrees turned since construction, signed by the hinge axis; only with a body2.
	float GetAngle() const;
	void SetLimit(const kuVec3& limitAxis, const float angle, const kuVec3& body1Axis);
	void SetNoLimit();
	void SetLimitEpsilon(const float e);
	void SetFriction(const float f) { friction = f; }
	float GetFriction() const;
	// Replaces the limit with a steering motor toward the angle.
	void SetSteerAngle(const float degrees);
	// Degrees a step may close at most; ignored without steering.
	void SetSteerSpeed(const float speed);
	const kuAFConstraint_ConeLimit* GetConeLimit() const { return coneLimit; }
	const kuAFConstraint_HingeSteering* GetSteering() const { return steering; }
	const kuAFConstraint_HingeFriction* GetFrictionPart() const { return fc; }
	const kuVec3& GetAnchor1() const { return anchor1; }
	const kuVec3& GetAnchor2() const { return anchor2; }
	const kuVec3& GetAxis1() const { return axis1; }
	const kuVec3& GetAxis2() const { return axis2; }

	void DebugDraw() override;
	void Translate(const kuVec3& translation) override;
	void Rotate(const kuRotation& rotation) override;
	void GetCenter(kuVec3& center) override;
	// Each part follows behind a flag; a restore makes the parts the save has and the hinge lacks.
	void Save(kuSaveGame* savefile) const override;
	void Restore(kuRestoreGame* savefile) override;

protected:
	void Evaluate(float invTimeStep) override;
	void ApplyFriction(float invTimeStep) override;

private:
	kuVec3 anchor1;
	kuVec3 anchor2;
	kuVec3 axis1;
	kuVec3 axis2;
	kuMat3 initialAxis;  // the relative pose of angle 0
	float friction;
	kuAFConstraint_ConeLimit* coneLimit;
	kuAFConstraint_HingeSteering* steering;
	kuAFConstraint_HingeFriction* fc;
};

// The friction row of a hinge for one step, about the hinge axis.
class kuAFConstraint_HingeFriction : public kuAFConstraint {
public:
	kuAFConstraint_HingeFriction();
	void Setup(kuAFConstraint_Hinge* h);
	bool Add(kuPhysics_AF* phys, float invTimeStep);

private:
	kuAFConstraint_Hinge* hinge;
};

// The steering row of a hinge for one step: the turn rate that closes the gap to the steer angle.
class kuAFConstraint_HingeSteering : public kuAFConstraint {
public:
	kuAFConstraint_HingeSteering();
	void Setup(kuAFConstraint_Hinge* h);
	void SetSteerAngle(const float degrees) { steerAngle = degrees; }
	void SetSteerSpeed(const float speed) { steerSpeed = speed; }
	void SetEpsilon(const float e) { epsilon = e; }
	float GetSteerAngle() const { return steerAngle; }
	float GetSteerSpeed() const { return steerSpeed; }
	float GetEpsilon() const { return epsilon; }
	bool Add(kuPhysics_AF* phys, float invTimeStep);
	// The angle, speed and epsilon alone, without a type number.
	void Save(kuSaveGame* savefile) const override;
	void Restore(kuRestoreGame* savefile) override;

private:
	kuAFConstraint_Hinge* hinge;
	float steerAngle;
	float steerSpeed;
	float epsilon;
};

// Keeps body1's orientation relative to body2 (the master, the world) and lets its origin move only
// along one axis.
class kuAFConstraint_Slider : public kuAFConstraint {
public:
	kuAFConstraint_Slider(const kuStr& name, kuAFBody* body1, kuAFBody* body2);
	// A world direction, made unit.
	void SetAxis(const kuVec3& worldAxis);
	void DebugDraw() override;
	void Translate(const kuVec3& translation) override;
	void Rotate(const kuRotation& rotation) override;
	// Body1's origin, where the name is drawn.
	void GetCenter(kuVec3& center) override;
	void Save(kuSaveGame* savefile) const override;
	void Restore(kuRestoreGame* savefile) override;

	const kuVec3& GetAxis2() const { return axis2; }
	const kuVec3& GetOffset() const { return offset; }
	const kuMat3& GetRelativeAxis() const { return relAxis; }

protected:
	void Evaluate(float invTimeStep) override;

private:
	kuVec3 axis2;
	kuVec3 offset;
	kuMat3 relAxis;
};

// Keeps an anchor of body1 on a plane of body2 (the master, the world).
class kuAFConstraint_Plane : public kuAFConstraint {
public:
	kuAFConstraint_Plane(const kuStr& name, kuAFBody* body1, kuAFBody* body2);
	// A world normal (kept as given) and a world point of the plane.
	void SetPlane(const kuVec3& normal, const kuVec3& anchor);
	void DebugDraw() override;
	void Translate(const kuVec3& translation) override;
	void Rotate(const kuRotation& rotation) override;
	void Save(kuSaveGame* savefile) const override;
	void Restore(kuRestoreGame* savefile) override;

	const kuVec3& GetAnchor1() const { return anchor1; }
	const kuVec3& GetAnchor2() const { return anchor2; }
	const kuVec3& GetPlaneNormal() const { return planeNormal; }

protected:
	// The row's right-hand side corrects the point's distance from the plane, target minus current as the
	// other joints do.
	void Evaluate(float invTimeStep) override;

private:
	kuVec3 anchor1;
	kuVec3 anchor2;
	kuVec3 planeNormal;
};

// A vehicle's wheel on its body: the wheel is cast down the suspension's travel each step, and on ground
// it becomes a contact row held to the spring's force, a rolling-friction row bounded by that force and,
// with the motor on, a drive row. The wheel's clip model stays its owner's. Nothing of it is saved but its
// kind: the vehicle builds its suspensions again on restore.
class kuAFConstraint_Suspension : public kuAFConstraint {
public:
	kuAFConstraint_Suspension();
	// The attachment point and axis in world space, kept in the body's current frame; the axis's third
	// row points up the travel.
	void Setup(const char* name, kuAFBody* body, const kuVec3& origin, const kuMat3& axis, kuClipModel* clipModel);
	void SetSuspension(float up, float down, float k, float d, float f);
	void SetSteerAngle(float degrees) { steerAngle = degrees; }
	void EnableMotor(bool enable) { motorEnabled = enable; }
	void SetMotorForce(float force) { motorForce = force; }
	void SetMotorVelocity(float vel) { motorVelocity = vel; }
	kuClipModel* GetWheelModel() const { return wheelModel; }
	const trace_s& GetTrace() const { return trace; }
	// Where the last cast left the wheel, in world space with the body's current pose; the attachment point
	// before the first step.
	kuVec3 GetWheelOrigin() const;
	void GetCenter(kuVec3& center) override;
	void DebugDraw() override;

	const kuVec3& GetLocalOrigin() const { return localOrigin; }
	const kuMat3& GetLocalAxis() const { return localAxis; }
	float GetSteerAngle() const { return steerAngle; }
	float GetFriction() const { return friction; }
	bool IsMotorEnabled() const { return motorEnabled; }
	float GetMotorForce() const { return motorForce; }
	float GetMotorVelocity() const { return motorVelocity; }

protected:
	void Evaluate(float invTimeStep) override;

private:
	kuVec3 localOrigin;
	kuMat3 localAxis;
	float suspensionUp;
	float suspensionDown;
	float suspensionKCompress;
	float suspensionDamping;
	float steerAngle;
	float friction;
	bool motorEnabled;
	float motorForce;
	float motorVelocity;
	kuClipModel* wheelModel;
	kuVec3 wheelOffset;
	trace_s trace;
};

// Named kinds without behaviour of their own: no rows, nothing drawn, the base record.
class kuAFConstraint_Line : public kuAFConstraint {
public:
	kuAFConstraint_Line(const kuStr& name, kuAFBody* body1, kuAFBody* body2) {}
};

class kuAFConstraint_CylindricalJoint : public kuAFConstraint {
public:
	kuAFConstraint_CylindricalJoint(const kuStr& name, kuAFBody* body1, kuAFBody* body2) {}
};

class kuAFConstraint_ContactFriction;

// A contact of a body with the world or another body of the figure, made for one step.
class kuAFConstraint_Contact : public kuAFConstraint {
public:
	kuAFConstraint_Contact();
	~kuAFConstraint_Contact() override;
	// One row pushing body1 out along the contact's normal and body2 (or the world) the other way, with
	// body1's bounce when it comes in faster than 2 units a second.
	void Setup(kuAFBody* b1, kuAFBody* b2, const contactInfo_t& c);
	const contactInfo_t& GetContact() const { return contact; }
	void GetCenter(kuVec3& center) override { center = contact.point; }
	void DebugDraw() override;
	// Friction rows boxed by this contact's normal force, or under af_useImpulseFriction an impulse on
	// body1 alone.
	void ApplyFriction(float invTimeStep) override;
	kuAFConstraint_ContactFriction* GetFrictionConstraint() const { return fc; }

private:
	contactInfo_t contact;
	kuAFConstraint_ContactFriction* fc;  // owned, made on first use
};

// The friction of one contact: two rows in the contact plane (one along body1's fixed friction direction)
// bounded by the normal force, and the contact motor's row.
class kuAFConstraint_ContactFriction : public kuAFConstraint {
public:
	kuAFConstraint_ContactFriction();
	void Setup(kuAFConstraint_Contact* c);
	bool Add(kuPhysics_AF* phys, float invTimeStep);

private:
	kuAFConstraint_Contact* cc;
};

// One solver tree of the figure: its bodies from the root, each after its parent and the children of
// a body side by side. The forces of the primary constraints, which join each body to its parent, come
// from a block factorisation of the tree in time linear in its bodies; the working matrices live on the
// bodies and the primary constraints.
class kuAFTree {
public:
	// Root first (the first body without a parent), then breadth of each body's children, depth after;
	// a game error when no body lacks a parent.
	void SortBodies();
	// Each body's highest auxiliary row of its sub-tree.
	void SetMaxSubTreeAuxiliaryIndex();
	// Leaves towards the root: the children's parts out of each block inertia, and the inverses.
	void Factor() const;
	// Both passes over the factorisation, from the right-hand sides in the solve vectors.
	void Solve(int auxiliaryIndex = 0) const;
	// Every body's total force: external and auxiliary, plus the primary constraint forces.
	void CalculateForces(float timeStep) const;
	// One response entry on the bodies for a unit force along the row of an auxiliary constraint.
	void Response(const kuAFConstraint* constraint, int row, int auxiliaryIndex) const;
	// An arrow from each parent to each child.
	void DebugDraw(const kuVec4& color) const;

	kuList<kuAFBody*> sortedBodies;

private:
	void SortBodies_r(kuList<kuAFBody*>& sortedList, kuAFBody* body);
	// The primary constraint's solve vector from its rows J times v, added to what it holds when add is set.
	static void PrimaryResponse(kuAFConstraint* primary, const kuMatX& J, const float* v, bool add);
};

// ---- the figure -------------------------------------------------------------------------------

// The state of the figure as a whole.
struct AFPState_s {
	int atRest;          // game time it came to rest, -1 while it moves
	float noMoveTime;    // seconds without noticeable movement
	float activateTime;  // seconds since it was last woken
	float lastTimeStep;
	kuVec6 pushVelocity;  // imposed by pushers since the last step
};

// A friction dip between two times: from 1 down to the dent at the midpoint and back.
struct AFFrictionDent_s {
	float dent;
	float start;
	float end;
	float scale;  // of the step; 0 for none
};

// Compressed floats of the figure's snapshot: 1 sign, 5 exponent and 10 mantissa bits.
const int AF_VELOCITY_EXPONENT_BITS = 5;
const int AF_VELOCITY_MANTISSA_BITS = 10;

class kuPhysics_AF : public kuPhysics_Base {
public:
	CLASS_PROTOTYPE(kuPhysics_AF);

	kuPhysics_AF();
	// Deletes the trees, bodies, constraints, contact pool, solver and master body.
	~kuPhysics_AF() override;
	kuPhysics_AF(const kuPhysics_AF&) = delete;
	kuPhysics_AF& operator=(const kuPhysics_AF&) = delete;

	// The counts the save holds must be the figure's and each constraint's type its own: a figure
	// whose declaration changed since the save is refused through the reader's error.
	void Save(kuSaveGame* savefile) const;
	void Restore(kuRestoreGame* savefile);

	// ---- bodies and constraints
	// Takes ownership; the body's number. Game error for a body without clip model, added twice or
	// under a name already used.
	int AddBody(kuAFBody* body);
	// Takes ownership and marks the figure changed, after the checks of its bodies and name.
	void AddConstraint(kuAFConstraint* constraint);
	// For this step only: no check, no change mark.
	void AddFrameConstraint(kuAFConstraint* constraint);
	// Swaps the body with the one at the number.
	void ForceBodyId(kuAFBody* body, int newId);
	// Game error when the body is not the figure's.
	int GetBodyId(kuAFBody* body) const;
	int GetBodyId(const char* bodyName) const;
	int GetConstraintId(kuAFConstraint* constraint) const;
	int GetConstraintId(const char* constraintName) const;
	int GetNumBodies() const { return bodies.Num(); }
	int GetNumConstraints() const { return constraints.Num(); }
	// By name without case, null when none; by number a game error out of range.
	kuAFBody* GetBody(const char* bodyName) const;
	kuAFBody* GetBody(const int id) const;
	kuAFBody* GetMasterBody() const { return masterBody; }
	kuAFConstraint* GetConstraint(const char* constraintName) const;
	kuAFConstraint* GetConstraint(const int id) const;
	// Every constraint that uses the body goes with it; later bodies move down one number.
	void DeleteBody(const char* bodyName);
	void DeleteBody(const int id);
	void DeleteConstraint(const char* constraintName);
	void DeleteConstraint(const int id);
	// The current contact constraints of the body, in the contact list's order, at most max.
	int GetBodyContactConstraints(const int id, kuAFConstraint_Contact* contacts[], int maxContacts) const;
	const kuList<kuAFConstraint*>& GetPrimaryConstraints() const { return primaryConstraints; }
	const kuList<kuAFConstraint*>& GetAuxiliaryConstraints() const { return auxiliaryConstraints; }
	const kuList<kuAFConstraint*>& GetFrameConstraints() const { return frameConstraints; }
	// Takes the frame constraints of the step out of the auxiliary list and empties the frame list.
	void RemoveFrameConstraints();

	// ---- solver trees and the solve of a step
	// Splits the bodies into trees over the primary constraints; every other constraint is auxiliary.
	// A game error for a body without a positive finite mass.
	void BuildTrees();
	// True when both bodies lead up to the same root.
	bool IsClosedLoop(const kuAFBody* body1, const kuAFBody* body2) const;
	const kuList<kuAFTree*>& GetTrees() const { return trees; }
	// The spatial inertias of the bodies' current poses, and no auxiliary force.
	void EvaluateBodies();
	// Every constraint's rows for the current states, the contacts in use as frame constraints and the
	// primary transforms of the trees.
	void EvaluateConstraints(float timeStep);
	void AddFrameConstraints();
	void PrimaryFactor();
	void PrimaryForces(float timeStep);
	// The next states from the total forces: velocities held to their limits, poses moved, axes made
	// orthonormal again, then the bodies' friction taken off the velocities.
	void Evolve(float timeStep);
	void SwapStates();
	// Both states of every body.
	void ClearExternalForce();
	// Each body's weight onto its current external force.
	void AddGravity();
	// Onto every body's current velocity, unless exactly zero.
	void AddPushVelocity(const kuVec6& pushVelocity);
	// All auxiliary rows as one bounded LCP, their forces added to the bodies and the trees solved again.
	// Storage that only grows: nothing is allocated once it has its size. False when the LCP failed,
	// leaving the forces of the primary solve.
	bool AuxiliaryForces(float timeStep);

	// ---- settings
	// Ignored unless each lies in [0, 1].
	void SetDefaultFriction(float linear, float angular, float contact);
	float GetDefaultLinearFriction() const { return linearFriction; }
	float GetDefaultAngularFriction() const { return angularFriction; }
	float GetDefaultContactFriction() const { return contactFriction; }
	void SetBouncyness(float bounce) { bouncyness = bounce; }
	float GetBouncyness() const { return bouncyness; }
	void SetSuspendSpeed(const kuVec2& velocity, const kuVec2& acceleration);
	void SetSuspendTolerance(const float noMoveTime, const float translationTolerance, const float rotationTolerance);
	void SetSuspendTime(const float minTime, const float maxTime);
	void SetTimeScale(const float ts) { timeScale = ts; }
	float GetTimeScale() const { return timeScale; }
	// Between the two times in seconds the time step grows from nothing to its whole length.
	void SetTimeScaleRamp(const float start, const float end) {
		timeScaleRampStart = start;
		timeScaleRampEnd = end;
	}
	void SetImpulseThreshold(const float threshold) { impulseThreshold = threshold; }
	float GetImpulseThreshold() const { return impulseThreshold; }
	void SetSelfCollision(const bool enable) { selfCollision = enable; }
	bool GetSelfCollision() const { return selfCollision; }
	void SetComeToRest(bool enable) { comeToRest = enable; }
	void SetLinearTime(bool enable) { linearTime = enable; }
	void DisableImpact() { noImpact = true; }
	void EnableImpact() { noImpact = false; }
	bool IsImpactDisabled() const { return noImpact; }
	void LockWorldConstraints(const bool lock) { worldConstraintsLocked = lock; }
	void SetForcePushable(const bool force) { forcePushable = force; }
	void SetJointFrictionScale(const float scale) { jointFrictionScale = scale; }
	void SetContactFrictionScale(const float scale) { contactFrictionScale = scale; }
	// The dip of joint (contact) friction between two times in ms, to the dent at the midpoint.
	void SetJointFrictionDent(const float dent, const float start, const float end);
	void SetContactFrictionDent(const float dent, const float start, const float end);
	// The dent of the step when above 0, else the figure's scale, else the variable's, else 1.
	float GetJointFrictionScale() const;
	float GetContactFrictionScale() const;
	void SetChanged() { changed = true; }
	bool IsChanged() const { return changed; }
	void ClearChanged() { changed = false; }
	float GetForcedTotalMass() const { return forcedTotalMass; }
	const AFPState_s& GetCurrentState() const { return current; }
	const AFPState_s& GetSavedState() const { return saved; }
	// Every body's clip model linked again at its body's pose, keeping its number.
	void UpdateClipModels();
	// The friction pass of a step ending at endTime (ms): dent scales, then every constraint's friction.
	void ApplyFriction(float timeStep, float endTimeMSec);

	// The bounds of a body, or of the whole figure in body 0's frame (a zero box without bodies);
	// by value, so that any thread may ask.
	kuBounds ComputeBounds(int id) const;
	kuBounds ComputeAbsBounds(int id) const;

	// ---- the step
	// One tick: contacts, constraints, friction, the solves, integration, collisions and rest. False when
	// at rest or for a step that is not positive.
	bool Evaluate(int timeStepMSec, int endTimeMSec) override;
	// The contacts of every body for the coming step; true when there is one.
	bool EvaluateContacts() override;
	void SetupContactConstraints();
	// Removes what approaches a contact from the next velocities.
	void VerifyContactConstraints();
	// Every body traced along its motion; hits stop it and are kept for the impulses.
	void CheckForCollisions(float timeStep);
	// True when the figure's entity asks to stop.
	bool CollisionImpulse(float timeStep, kuAFBody* body, const trace_s& collision);
	bool ApplyCollisions(float timeStep);
	bool TestIfAtRest(float timeStep);
	void Rest();
	// Under the af_show* switches; every step calls it, also at rest.
	void DebugDraw();
	int GetNumCollisions() const { return collisions.Num(); }

	// ---- the physics interface
	void SetClipModel(kuClipModel* model, float density, int id = 0, bool freeOld = true) override {}
	kuClipModel* GetClipModel(int id = 0) const override;
	int GetNumClipModels() const override { return bodies.Num(); }
	void SetMass(float mass, int id = -1) override;
	float GetMass(int id = -1) const override;
	void SetContents(int contents, int id = -1) override;
	int GetContents(int id = -1) const override;
	// The record is this thread's own, valid until its next bounds query.
	const kuBounds& GetBounds(int id = -1) const override;
	const kuBounds& GetAbsBounds(int id = -1) const override;

	void UpdateTime(int endTimeMSec) override {}
	int GetTime() const override;

	void GetImpactInfo(const int id, const kuVec3& point, impactInfo_s* info) const override;
	void ApplyImpulse(const int id, const kuVec3& point, const kuVec3& impulse) override;
	void AddForce(const int id, const kuVec3& point, const kuVec3& force) override;
	void Activate() override;
	void PutToRest() override;
	bool IsAtRest() const override { return current.atRest >= 0; }
	int GetRestStartTime() const override { return current.atRest; }
	bool IsPushable() const override;

	void SaveState() override;
	void RestoreState() override;

	// The whole figure moves whatever the number; a figure without bodies stays as it is.
	void SetOrigin(const kuVec3& newOrigin, int id = -1) override;
	void SetAxis(const kuMat3& newAxis, int id = -1) override;
	void Translate(const kuVec3& translation, int id = -1) override;
	void Rotate(const kuRotation& rotation, int id = -1) override;
	const kuVec3& GetOrigin(int id = 0) const override;
	const kuMat3& GetAxis(int id = 0) const override;
	void SetLinearVelocity(const kuVec3& newLinearVelocity, int id = 0) override;
	void SetAngularVelocity(const kuVec3& newAngularVelocity, int id = 0) override;
	const kuVec3& GetLinearVelocity(int id = 0) const override;
	const kuVec3& GetAngularVelocity(int id = 0) const override;

	// Without bodies nothing is hit: fraction 1 and no movement.
	void ClipTranslation(trace_s& results, const kuVec3& translation, const kuClipModel* model) const override;
	void ClipRotation(trace_s& results, const kuRotation& rotation, const kuClipModel* model) const override;
	int ClipContents(const kuClipModel* model) const override;
	void DisableClip() override;
	void EnableClip() override;
	void UnlinkClip() override;
	void LinkClip() override;

	void SetMaster(kuEntity* master, const bool orientated = true) override;
	void SetPushed(int deltaTime) override;
	const kuVec3& GetPushedLinearVelocity(const int id = 0) const override;
	const kuVec3& GetPushedAngularVelocity(const int id = 0) const override;

	void WriteToSnapshot(kuBitMsg& msg) const override;
	// A snapshot of another body count leaves the figure as it was and reads no further.
	void ReadFromSnapshot(const kuBitMsg& msg) override;

private:
	// The steps of AuxiliaryForces over its n rows: the storage and each row's constraint; the trees'
	// responses to every row; the LCP's matrix; its right-hand side, bounds and box indices.
	void AuxiliaryRows(int n);
	void AuxiliaryResponses(int n, bool useSymmetry);
	void AuxiliaryMatrix(int n, bool useSymmetry);
	void AuxiliaryRightHandSide(int n, float invStep);

	kuList<kuAFTree*> trees;
	kuList<kuAFBody*> bodies;
	kuList<kuAFConstraint*> constraints;
	kuList<kuAFConstraint*> primaryConstraints;
	kuList<kuAFConstraint*> auxiliaryConstraints;
	kuList<kuAFConstraint*> frameConstraints;
	kuList<kuAFConstraint_Contact*> contactConstraints;  // the pool, owned
	kuList<int> contactBodies;
	kuList<int> contactsInUse;  // numbers of the pool's constraints of this step's contacts
	struct AFCollision_s {
		trace_s trace;
		kuAFBody* body;
	};
	kuList<AFCollision_s> collisions;
	bool changed;

	float linearFriction;
	float angularFriction;
	float contactFriction;
	float bouncyness;
	float totalMass;
	float forcedTotalMass;

	kuVec2 suspendVelocity;
	kuVec2 suspendAcceleration;
	float noMoveTime;
	float noMoveTranslation;
	float noMoveRotation;
	float minMoveTime;
	float maxMoveTime;
	float impulseThreshold;
	float timeScale;
	float timeScaleRampStart;
	float timeScaleRampEnd;

	float jointFrictionScale;
	float contactFrictionScale;
	AFFrictionDent_s jointFrictionDent;
	AFFrictionDent_s contactFrictionDent;

	bool enableCollision;
	bool selfCollision;
	bool comeToRest;
	bool linearTime;
	bool noImpact;
	bool worldConstraintsLocked;
	bool forcePushable;

	AFPState_s current;
	AFPState_s saved;
	kuAFBody* masterBody;  // owned
	kuLCP* lcp;            // owned

	// The auxiliary solve's storage; grows and is kept.
	kuVecX auxResponses;  // eight floats a row for each body
	kuList<int> auxResponseIndex;
	kuList<kuAFConstraint*> auxRowConstraint;  // the constraint of each row
	kuList<int> auxBoxIndex;
	kuMatX auxMatrix;
	kuVecX auxX;
	kuVecX auxB;
	kuVecX auxLo;
	kuVecX auxHi;
	kuVecX auxV;

	void ClearState(AFPState_s& state);
	// Constraints without a second body: what Translate and Rotate of the constraints carry.
	bool IsWorldAttached(const kuAFConstraint* constraint) const { return constraint->GetBody2() == nullptr; }
	void LinkBodyClipModel(kuAFBody* body);
	static float DentScale(const AFFrictionDent_s& dent, float t);
	kuEntity* SetupCollisionForBody(kuAFBody* body) const;
	void DrawBody(kuAFBody* body);
};

#endif
