#ifndef FRAMEWORK_DECLAF_H
#define FRAMEWORK_DECLAF_H

// An articulated figure: figure-wide settings, rigid bodies that follow joints
// of a skeleton, and constraints between bodies or a body and the world.
// Positions may be given relative to joints; Finish resolves them against a
// posed skeleton and keeps the symbolic form.

#include "framework/decls/DeclManager.h"
#include "kulib/File.h"
#include "kulib/Lexer.h"
#include "kulib/Str.h"
#include "kulib/containers/List.h"
#include "kulib/math/Angles.h"
#include "kulib/math/Matrix.h"
#include "kulib/math/Vector.h"

class kuJointMat;

typedef enum {
	DECLAF_CONSTRAINT_INVALID,
	DECLAF_CONSTRAINT_FIXED,
	DECLAF_CONSTRAINT_BALLANDSOCKETJOINT,
	DECLAF_CONSTRAINT_UNIVERSALJOINT,
	DECLAF_CONSTRAINT_HINGE,
	DECLAF_CONSTRAINT_SLIDER,
	DECLAF_CONSTRAINT_SPRING
} declAFConstraintType_t;

typedef enum { DECLAF_JOINTMOD_AXIS, DECLAF_JOINTMOD_ORIGIN, DECLAF_JOINTMOD_BOTH } declAFJointMod_t;

// True when the joint exists; writes its origin and axis in model space.
typedef bool (*getJointTransform_t)(void* model, const kuJointMat* frame, const char* jointName, kuVec3& origin,
                                    kuMat3& axis);

class kuAFVector {
public:
	enum { VEC_COORDS = 0, VEC_JOINT, VEC_BONECENTER, VEC_BONEDIR };

	int type = VEC_COORDS;
	kuStr joint1;
	kuStr joint2;

	bool Parse(kuLexer& src);
	// Always true; unknown joints warn and count as the origin.
	bool Finish(const char* fileName, const getJointTransform_t GetJointTransform, const kuJointMat* frame,
	            void* model) const;

	// Coordinates, as written and as resolved.
	void Set(const kuVec3& v) {
		type = VEC_COORDS;
		coords = v;
		vec = v;
	}
	// The text form; a coordinate vector is written as given, before any resolving.
	bool Write(kuFile* f) const;
	const char* ToString(kuStr& str, const int precision = 8);
	const kuVec3& Coords() const { return coords; }
	kuVec3& ToVec3() { return vec; }
	const kuVec3& ToVec3() const { return vec; }
	bool IsNegated() const { return negate; }

private:
	// the coordinates as written; what Finish resolved goes to vec, so repeated calls agree
	kuVec3 coords = kuVec3(0.0f, 0.0f, 0.0f);
	mutable kuVec3 vec = kuVec3(0.0f, 0.0f, 0.0f);
	bool negate = false;

	friend class kuDeclAF;
	friend class kuDeclAF_Body;
	friend class kuDeclAF_Constraint;
};

class kuDeclAF;

class kuDeclAF_Body {
public:
	kuStr name;
	kuStr jointName;
	declAFJointMod_t jointMod;
	int modelType;
	kuAFVector v1, v2;
	int numSides;
	float width;
	float density;
	kuAFVector origin;
	kuAngles angles;
	int contents;
	int clipMask;
	bool selfCollision;
	kuMat3 inertiaScale;
	float linearFriction;
	float angularFriction;
	float contactFriction;
	kuStr containedJoints;
	kuAFVector frictionDirection;
	kuAFVector contactMotorDirection;

	void SetDefault(const kuDeclAF* file);
};

class kuDeclAF_Constraint {
public:
	kuStr name;
	kuStr body1;
	kuStr body2;
	declAFConstraintType_t type;
	float friction;
	// spring parameters: zero until their keywords give them values
	float stretch = 0.0f;
	float compress = 0.0f;
	float damping = 0.0f;
	float restLength = 0.0f;
	float minLength = 0.0f;
	float maxLength = 0.0f;
	kuAFVector anchor;
	kuAFVector anchor2;
	kuAFVector shaft[2];
	kuAFVector axis;
	enum { LIMIT_NONE = -1, LIMIT_CONE, LIMIT_PYRAMID } limit;
	kuAFVector limitAxis;
	float limitAngles[3];

	void SetDefault(const kuDeclAF* file);
};

class kuDeclAF : public kuDecl {
public:
	kuDeclAF();
	~kuDeclAF() override;

	size_t Size() const override { return sizeof(kuDeclAF); }
	const char* DefaultDefinition() const override;
	bool Parse(const char* text, const int textLength, bool allowBinary) override;
	void FreeData() override;

	virtual void Finish(const getJointTransform_t GetJointTransform, const kuJointMat* frame, void* model) const;

	// Regenerates the declaration's text from the figure; false for a constraint of no kind.
	bool RebuildTextSource();
	// The regenerated text into the source file.
	bool Save();
	void NewBody(const char* name);
	void RenameBody(const char* oldName, const char* newName);
	void DeleteBody(const char* name);
	void NewConstraint(const char* name);
	void RenameConstraint(const char* oldName, const char* newName);
	void DeleteConstraint(const char* name);

	static int ContentsFromString(const char* str);
	static const char* ContentsToString(const int contents, kuStr& str);
	static declAFJointMod_t JointModFromString(const char* str);
	static const char* JointModToString(declAFJointMod_t jointMod);

	kuStr model;
	kuStr skin;
	float defaultLinearFriction;
	float defaultAngularFriction;
	float defaultContactFriction;
	float defaultConstraintFriction;
	float totalMass;
	kuVec2 suspendVelocity;
	kuVec2 suspendAcceleration;
	float noMoveTime;
	float noMoveTranslation;
	float noMoveRotation;
	float minMoveTime;
	float maxMoveTime;
	int contents;
	int clipMask;
	bool selfCollision;
	kuList<kuDeclAF_Body*> bodies;
	kuList<kuDeclAF_Constraint*> constraints;
	bool modified = false;  // changed in memory by an editor since it was parsed

private:
	bool ParseContents(kuLexer& src, int& c) const;
	bool ParseBody(kuLexer& src);
	bool ParseFixed(kuLexer& src);
	bool ParseBallAndSocketJoint(kuLexer& src);
	bool ParseUniversalJoint(kuLexer& src);
	bool ParseHinge(kuLexer& src);
	bool ParseSlider(kuLexer& src);
	bool ParseSpring(kuLexer& src);
	bool ParseSettings(kuLexer& src);
	// Appended with its name read and its kind's starting values; null when the head is bad.
	kuDeclAF_Constraint* NewConstraint(kuLexer& src, declAFConstraintType_t type);
	bool WriteBody(kuFile* f, const kuDeclAF_Body& body) const;
	bool WriteFixed(kuFile* f, const kuDeclAF_Constraint& c) const;
	bool WriteBallAndSocketJoint(kuFile* f, const kuDeclAF_Constraint& c) const;
	bool WriteUniversalJoint(kuFile* f, const kuDeclAF_Constraint& c) const;
	bool WriteHinge(kuFile* f, const kuDeclAF_Constraint& c) const;
	bool WriteSlider(kuFile* f, const kuDeclAF_Constraint& c) const;
	bool WriteSpring(kuFile* f, const kuDeclAF_Constraint& c) const;
	bool WriteConstraint(kuFile* f, const kuDeclAF_Constraint& c) const;
	bool WriteSettings(kuFile* f) const;
};

#endif
