/*
 * Turns the text of an articulated figure declaration into settings, bodies and constraints, and
 * later resolves its vectors against a model's joints. Parse walks the top-level keywords and
 * hands each block to a method that reads from the same lexer and appends to the bodies or
 * constraints list, which owns what it holds. Defaults are copied from the figure when a block
 * starts, so a settings block affects only the blocks after it. Vectors may name joints instead of
 * numbers, so Finish has to run with a joint lookup before the resolved values mean anything. A
 * reparse needs FreeData first, as Parse adds to the lists without emptying them.
 */
#include "framework/decls/DeclAF.h"

#include <cstring>
#include <initializer_list>

#include "framework/Common.h"
#include "kulib/geometry/JointTransform.h"
#include "kulib/geometry/TraceModel.h"

namespace {

// Each value is one separate bit, so sets combine with OR: solid and corpse together are 0x1 |
// 0x400 = 0x401. ContentsToString tests them one at a time, which relies on no two sharing a bit.
const int CONTENTS_SOLID = 0x1;
const int CONTENTS_PLAYERCLIP = 0x8;
const int CONTENTS_MONSTERCLIP = 0x10;
// Has no word in the text form: ContentsFromString can't produce it and ContentsToString leaves it
// out. ParseBody adds it to each body's clip mask instead.
const int CONTENTS_MOVEABLECLIP = 0x20;
const int CONTENTS_BODY = 0x100;
const int CONTENTS_CORPSE = 0x400;

}  // namespace

/*
===============================================================================
    kuAFVector
===============================================================================
*/

bool kuAFVector::Parse(kuLexer& src) {
	kuToken token;
	if (!src.ReadToken(&token)) {
		return false;
	}
	// The sign is only remembered. It is applied at the end of Finish, so it works for the joint
	// forms too, whose value isn't known yet.
	if (token == "-") {
		negate = true;
		if (!src.ReadToken(&token)) {
			return false;
		}
	} else {
		negate = false;
	}
	if (token == "(") {
		type = VEC_COORDS;
		coords.x = src.ParseFloat();
		src.ExpectTokenString(",");
		coords.y = src.ParseFloat();
		src.ExpectTokenString(",");
		coords.z = src.ParseFloat();
		src.ExpectTokenString(")");
		// Makes the plain numbers readable before Finish has run, though still without the sign.
		vec = coords;
	} else if (token == "joint") {
		type = VEC_JOINT;
		src.ExpectTokenString("(");
		src.ReadToken(&token);
		joint1 = token;
		src.ExpectTokenString(")");
	} else if (token == "bonecenter" || token == "bonedir") {
		// Both forms take two joint names and differ only in how Finish combines the positions, so
		// they share the parsing.
		type = token == "bonecenter" ? VEC_BONECENTER : VEC_BONEDIR;
		src.ExpectTokenString("(");
		src.ReadToken(&token);
		joint1 = token;
		src.ExpectTokenString(",");
		src.ReadToken(&token);
		joint2 = token;
		src.ExpectTokenString(")");
	} else {
		src.Error("unknown token %s in vector", token.c_str());
		return false;
	}
	return true;
}

// Computes vec for the given frame from what Parse stored. It is const yet writes vec, so that a
// const declaration can be resolved; vec has to stay mutable for this. The inputs (type, coords,
// joint names, negate) are left alone, which is what makes calls for another frame or model
// possible. A joint that can't be found gives a warning and a zero position, and the result is
// still true.
bool kuAFVector::Finish(const char* fileName, const getJointTransform_t GetJointTransform, const kuJointMat* frame,
                        void* model) const {
	kuMat3 axis;
	kuVec3 start(0.0f, 0.0f, 0.0f);
	kuVec3 end(0.0f, 0.0f, 0.0f);
	const char* what = type == VEC_BONECENTER ? "bonecenter" : "bonedir";
	switch (type) {
		case VEC_COORDS:
			// from the coordinates as written, so a negated vector keeps its sign over repeated calls
			vec = coords;
			break;
		case VEC_JOINT:
			// The lookup writes the joint's position straight into vec. The axis is needed for the
			// call but not used afterwards.
			if (!GetJointTransform(model, frame, joint1.c_str(), vec, axis)) {
				common->Warning("invalid joint %s in joint() in '%s'", joint1.c_str(), fileName);
				vec = kuVec3(0.0f, 0.0f, 0.0f);
			}
			break;
		case VEC_BONECENTER:
		case VEC_BONEDIR:
			// The two joints are looked up separately, so one bad name zeroes only its own end.
			// With start missing and end at (0, 0, 10), bonecenter still gives (0, 0, 5).
			if (!GetJointTransform(model, frame, joint1.c_str(), start, axis)) {
				common->Warning("invalid joint %s in %s() in '%s'", joint1.c_str(), what, fileName);
				start = kuVec3(0.0f, 0.0f, 0.0f);
			}
			if (!GetJointTransform(model, frame, joint2.c_str(), end, axis)) {
				common->Warning("invalid joint %s in %s() in '%s'", joint2.c_str(), what, fileName);
				end = kuVec3(0.0f, 0.0f, 0.0f);
			}
			// For start (0, 0, 2) and end (0, 0, 10) the center is (0, 0, 6) and the direction (0,
			// 0, 8). The direction keeps the bone's length; it isn't normalized.
			vec = type == VEC_BONECENTER ? (start + end) * 0.5f : end - start;
			break;
		default:
			vec = kuVec3(0.0f, 0.0f, 0.0f);
			break;
	}
	// Runs after the switch so that it covers all forms. It is correct on repeated calls only
	// because each case assigns vec afresh; negating a leftover value would flip the sign every
	// second time.
	if (negate) {
		vec = -vec;
	}
	return true;
}

/*
===============================================================================
    Bodies and constraints
===============================================================================
*/

void kuDeclAF_Body::SetDefault(const kuDeclAF* file) {
	name = "noname";
	modelType = TRMSHAPE_BOX;
	v1.Set(kuVec3(-10.0f, -10.0f, -10.0f));
	v2.Set(kuVec3(10.0f, 10.0f, 10.0f));
	// Read from the text for cylinders and cones only; other shapes keep this value. The width
	// below is likewise set only for bones.
	numSides = 3;
	width = 0.0f;
	origin.Set(kuVec3(0.0f, 0.0f, 0.0f));
	angles = kuAngles(0.0f, 0.0f, 0.0f);
	density = 0.2f;
	// The identity matrix, so the inertia is left unscaled unless the body has an inertiaScale.
	inertiaScale = kuMat3(1, 0, 0, 0, 1, 0, 0, 0, 1);
	linearFriction = file->defaultLinearFriction;
	angularFriction = file->defaultAngularFriction;
	contactFriction = file->defaultContactFriction;
	contents = file->contents;
	clipMask = file->clipMask;
	selfCollision = file->selfCollision;
	frictionDirection.Set(kuVec3(0.0f, 0.0f, 0.0f));
	contactMotorDirection.Set(kuVec3(0.0f, 0.0f, 0.0f));
	jointName = "origin";
	jointMod = DECLAF_JOINTMOD_AXIS;
	containedJoints = "*origin";
}

// Gives a new constraint its starting values. The parser of each kind may then override some of
// them, such as the anchor and shafts, before it reads the block.
void kuDeclAF_Constraint::SetDefault(const kuDeclAF* file) {
	name = "noname";
	type = DECLAF_CONSTRAINT_UNIVERSALJOINT;
	// Takes the first body parsed so far, or the world if there is none yet. Parse may move
	// another body to the front later, but the name stored here doesn't follow that swap. c_str()
	// gives both arms of the conditional the same type.
	body1 = file->bodies.Num() ? file->bodies[0]->name.c_str() : "world";
	body2 = "world";
	friction = file->defaultConstraintFriction;
	anchor.Set(kuVec3(0.0f, 0.0f, 0.0f));
	anchor2.Set(kuVec3(0.0f, 0.0f, 0.0f));
	axis.Set(kuVec3(1.0f, 0.0f, 0.0f));
	shaft[0].Set(kuVec3(0.0f, 0.0f, -1.0f));
	shaft[1].Set(kuVec3(0.0f, 0.0f, 1.0f));
	limit = LIMIT_NONE;
	limitAngles[0] = limitAngles[1] = limitAngles[2] = 0.0f;
	limitAxis.Set(kuVec3(0.0f, 0.0f, -1.0f));
}

/*
===============================================================================
    kuDeclAF
===============================================================================
*/

kuDeclAF::kuDeclAF() {
	bodies.SetGranularity(16);
	constraints.SetGranularity(16);
	// The lists are still empty here, so this call only sets the default values.
	FreeData();
}

kuDeclAF::~kuDeclAF() {
	for (int i = 0; i < bodies.Num(); i++) {
		delete bodies[i];
	}
	for (int i = 0; i < constraints.Num(); i++) {
		delete constraints[i];
	}
}

// Puts the figure's settings back to their defaults and deletes all bodies and constraints.
// Pointers to them taken earlier are invalid afterwards.
void kuDeclAF::FreeData() {
	modified = false;
	defaultLinearFriction = 0.01f;
	defaultAngularFriction = 0.01f;
	defaultContactFriction = 0.8f;
	defaultConstraintFriction = 0.5f;
	totalMass = -1.0f;
	suspendVelocity = kuVec2(20.0f, 30.0f);
	suspendAcceleration = kuVec2(40.0f, 60.0f);
	noMoveTime = 1.0f;
	noMoveTranslation = 10.0f;
	noMoveRotation = 10.0f;
	minMoveTime = -1.0f;
	maxMoveTime = -1.0f;
	selfCollision = true;
	contents = CONTENTS_CORPSE;
	clipMask = CONTENTS_SOLID;
	for (int i = 0; i < bodies.Num(); i++) {
		delete bodies[i];
	}
	// The list holds plain pointers, so it has to be emptied after the deletes, or the destructor
	// would delete the same bodies again.
	bodies.Clear();
	for (int i = 0; i < constraints.Num(); i++) {
		delete constraints[i];
	}
	constraints.Clear();
}

// Returns a complete definition in the grammar that Parse reads: one settings block and one box
// body on the origin joint. It has to be kept in step with the keywords, since an unknown one
// makes parsing fail. The numbers for friction, suspendSpeed and the move limits match those in
// FreeData.
const char* kuDeclAF::DefaultDefinition() const {
	return "{\n"
	       "\tsettings {\n"
	       "\t\tmodel \"\"\n"
	       "\t\tskin \"\"\n"
	       "\t\tfriction 0.01, 0.01, 0.8, 0.5\n"
	       "\t\tsuspendSpeed 20, 30, 40, 60\n"
	       "\t\tnoMoveTime 1\n"
	       "\t\tnoMoveTranslation 10\n"
	       "\t\tnoMoveRotation 10\n"
	       "\t\tminMoveTime -1\n"
	       "\t\tmaxMoveTime -1\n"
	       "\t\ttotalMass -1\n"
	       "\t\tcontents corpse\n"
	       "\t\tclipMask solid, corpse\n"
	       "\t\tselfCollision 1\n"
	       "\t}\n"
	       "\tbody \"body\" {\n"
	       "\t\tjoint \"origin\"\n"
	       "\t\tmod orientation\n"
	       "\t\tmodel box( ( -10, -10, -10 ), ( 10, 10, 10 ) )\n"
	       "\t\torigin ( 0, 0, 0 )\n"
	       "\t\tdensity 0.2\n"
	       "\t\tfriction 0.01, 0.01, 0.8\n"
	       "\t\tcontents corpse\n"
	       "\t\tclipMask solid, corpse\n"
	       "\t\tselfCollision 1\n"
	       "\t\tcontainedJoints \"*origin\"\n"
	       "\t}\n"
	       "}\n";
}

// Turns a comma-separated word list into contents bits, ignoring case: "solid, corpse" gives
// 0x401. An empty string gives 0.
int kuDeclAF::ContentsFromString(const char* str) {
	int c = 0;
	kuLexer src(str, (int)strlen(str), "kuDeclAF::ContentsFromString");
	kuToken token;
	while (src.ReadToken(&token)) {
		if (token.Icmp("none") == 0) {
			// Clears what came before it but doesn't end the list, so "solid, none, body" gives
			// 0x100.
			c = 0;
		} else if (token.Icmp("solid") == 0) {
			c |= CONTENTS_SOLID;
		} else if (token.Icmp("body") == 0) {
			c |= CONTENTS_BODY;
		} else if (token.Icmp("corpse") == 0) {
			c |= CONTENTS_CORPSE;
		} else if (token.Icmp("playerclip") == 0) {
			c |= CONTENTS_PLAYERCLIP;
		} else if (token.Icmp("monsterclip") == 0) {
			c |= CONTENTS_MONSTERCLIP;
		} else if (token == ",") {
			continue;
		} else {
			// An unknown word ends the scan without an error and keeps the bits found so far:
			// "solid, foo, body" gives 0x1.
			return c;
		}
	}
	return c;
}

// Writes the names of the set bits into str in table order, so 0x401 becomes "solid, corpse". Bits
// without a table row are dropped, and if nothing is left the result is "none". The returned
// pointer is into str, so it lasts only as long as str is alive and unchanged.
const char* kuDeclAF::ContentsToString(const int contents, kuStr& str) {
	str = "";
	const struct {
		int bit;
		const char* name;
	} names[] = {{CONTENTS_SOLID, "solid"},
	             {CONTENTS_BODY, "body"},
	             {CONTENTS_CORPSE, "corpse"},
	             {CONTENTS_PLAYERCLIP, "playerclip"},
	             {CONTENTS_MONSTERCLIP, "monsterclip"}};
	for (const auto& n : names) {
		if (contents & n.bit) {
			if (str.Length()) {
				str += ", ";
			}
			str += n.name;
		}
	}
	if (str.Length() == 0) {
		str = "none";
	}
	return str.c_str();
}

declAFJointMod_t kuDeclAF::JointModFromString(const char* str) {
	if (kuStr::Icmp(str, "orientation") == 0) {
		return DECLAF_JOINTMOD_AXIS;
	}
	if (kuStr::Icmp(str, "position") == 0) {
		return DECLAF_JOINTMOD_ORIGIN;
	}
	if (kuStr::Icmp(str, "both") == 0) {
		return DECLAF_JOINTMOD_BOTH;
	}
	// An unknown word falls back to the same mode that SetDefault gives a body, without an error.
	return DECLAF_JOINTMOD_AXIS;
}

const char* kuDeclAF::JointModToString(declAFJointMod_t jointMod) {
	switch (jointMod) {
		case DECLAF_JOINTMOD_ORIGIN:
			return "position";
		case DECLAF_JOINTMOD_BOTH:
			return "both";
		default:
			return "orientation";
	}
}

// Resolves each vector of each body and constraint for one joint frame. A vector field added to
// either type needs a line here, or its joint forms are never looked up.
void kuDeclAF::Finish(const getJointTransform_t GetJointTransform, const kuJointMat* frame, void* model) const {
	// Passed along only so that a warning about a bad joint can name the declaration.
	const char* name = GetName();
	for (int i = 0; i < bodies.Num(); i++) {
		const kuDeclAF_Body* body = bodies[i];
		body->v1.Finish(name, GetJointTransform, frame, model);
		body->v2.Finish(name, GetJointTransform, frame, model);
		body->origin.Finish(name, GetJointTransform, frame, model);
		body->frictionDirection.Finish(name, GetJointTransform, frame, model);
		body->contactMotorDirection.Finish(name, GetJointTransform, frame, model);
	}
	for (int i = 0; i < constraints.Num(); i++) {
		const kuDeclAF_Constraint* constraint = constraints[i];
		constraint->anchor.Finish(name, GetJointTransform, frame, model);
		constraint->anchor2.Finish(name, GetJointTransform, frame, model);
		constraint->shaft[0].Finish(name, GetJointTransform, frame, model);
		constraint->shaft[1].Finish(name, GetJointTransform, frame, model);
		constraint->axis.Finish(name, GetJointTransform, frame, model);
		constraint->limitAxis.Finish(name, GetJointTransform, frame, model);
	}
}

// Reads words for as long as a comma follows and leaves the next keyword in the lexer. The list
// has no closing mark, so the missing comma is the only sign of its end. For solid, corpse the
// string becomes "solid,corpse" and c becomes 0x401, replacing the old value instead of adding to
// it.
bool kuDeclAF::ParseContents(kuLexer& src, int& c) const {
	kuToken token;
	kuStr str;
	while (src.ReadToken(&token)) {
		str += token;
		if (!src.CheckTokenString(",")) {
			break;
		}
		str += ",";
	}
	c = ContentsFromString(str.c_str());
	return true;
}

// Reads one body block, after the body keyword. Keywords may come in any order, and a repeated one
// overwrites the earlier value.
bool kuDeclAF::ParseBody(kuLexer& src) {
	bool hasJoint = false;
	kuToken token;
	kuAFVector angles;
	kuDeclAF_Body* body = new kuDeclAF_Body;
	// Appended before anything is read, so the list owns the body even when parsing fails below,
	// and FreeData or the destructor deletes it.
	bodies.Append(body);
	body->SetDefault(this);

	if (!src.ExpectTokenType(TOKEN_STRING, 0, &token) || !src.ExpectTokenString("{")) {
		return false;
	}
	body->name = token;
	// Constraints use "world" as the name for having no second body, so a real body may not take
	// it. The comparison ignores case.
	if (body->name.Icmp("origin") == 0 || body->name.Icmp("world") == 0) {
		src.Error("a body may not be named \"origin\" or \"world\"");
		return false;
	}

	while (src.ReadToken(&token)) {
		if (token.Icmp("joint") == 0) {
			if (!src.ExpectTokenType(TOKEN_STRING, 0, &token)) {
				return false;
			}
			body->jointName = token;
			hasJoint = true;
		} else if (token.Icmp("mod") == 0) {
			if (!src.ExpectAnyToken(&token)) {
				return false;
			}
			body->jointMod = JointModFromString(token.c_str());
		} else if (token.Icmp("model") == 0) {
			if (!src.ExpectTokenType(TOKEN_NAME, 0, &token)) {
				return false;
			}
			// Never reaches the body: each branch below either picks a real shape or returns.
			int shape = TRMSHAPE_INVALID;
			if (token.Icmp("box") == 0) {
				shape = TRMSHAPE_BOX;
			} else if (token.Icmp("octahedron") == 0) {
				shape = TRMSHAPE_OCTAHEDRON;
			} else if (token.Icmp("dodecahedron") == 0) {
				shape = TRMSHAPE_DODECAHEDRON;
			} else if (token.Icmp("cylinder") == 0) {
				shape = TRMSHAPE_CYLINDER;
			} else if (token.Icmp("cone") == 0) {
				shape = TRMSHAPE_CONE;
			} else if (token.Icmp("bone") == 0) {
				shape = TRMSHAPE_BONE;
			} else if (token.Icmp("custom") == 0) {
				src.Error("custom models not yet implemented");
				return false;
			} else {
				src.Error("unknown model type %s", token.c_str());
				return false;
			}
			body->modelType = shape;
			// All shapes start with two vectors, and some take one more number. In cylinder( ( 0,
			// 0, -5 ), ( 0, 0, 5 ), 8 ) the 8 becomes numSides; for a bone the third value becomes
			// width.
			if (!src.ExpectTokenString("(") || !body->v1.Parse(src) || !src.ExpectTokenString(",") ||
			    !body->v2.Parse(src)) {
				return false;
			}
			if (shape == TRMSHAPE_CYLINDER || shape == TRMSHAPE_CONE) {
				if (!src.ExpectTokenString(",")) {
					return false;
				}
				body->numSides = src.ParseInt();
			} else if (shape == TRMSHAPE_BONE) {
				if (!src.ExpectTokenString(",")) {
					return false;
				}
				body->width = src.ParseFloat();
			}
			if (!src.ExpectTokenString(")")) {
				return false;
			}
		} else if (token.Icmp("origin") == 0) {
			if (!body->origin.Parse(src)) {
				return false;
			}
		} else if (token.Icmp("angles") == 0) {
			if (!angles.Parse(src)) {
				return false;
			}
			// Takes the numbers as written, since this local vector never goes through Finish.
			// Angles are therefore meant to be given as coordinates, not as joints.
			body->angles = kuAngles(angles.coords.x, angles.coords.y, angles.coords.z);
		} else if (token.Icmp("density") == 0) {
			body->density = src.ParseFloat();
		} else if (token.Icmp("inertiaScale") == 0) {
			src.Parse1DMatrix(9, body->inertiaScale.ToFloatPtr());
		} else if (token.Icmp("friction") == 0) {
			body->linearFriction = src.ParseFloat();
			src.ExpectTokenString(",");
			body->angularFriction = src.ParseFloat();
			src.ExpectTokenString(",");
			body->contactFriction = src.ParseFloat();
		} else if (token.Icmp("contents") == 0) {
			ParseContents(src, body->contents);
		} else if (token.Icmp("clipMask") == 0) {
			ParseContents(src, body->clipMask);
			// Corpse is accepted in the text but taken out of the mask: "solid, corpse" is 0x401
			// and becomes 0x1.
			body->clipMask &= ~CONTENTS_CORPSE;
		} else if (token.Icmp("selfCollision") == 0) {
			body->selfCollision = src.ParseBool();
		} else if (token.Icmp("containedjoints") == 0) {
			if (!src.ExpectTokenType(TOKEN_STRING, 0, &token)) {
				return false;
			}
			body->containedJoints = token;
		} else if (token.Icmp("frictionDirection") == 0) {
			if (!body->frictionDirection.Parse(src)) {
				return false;
			}
		} else if (token.Icmp("contactMotorDirection") == 0) {
			if (!body->contactMotorDirection.Parse(src)) {
				return false;
			}
		} else if (token == "}") {
			break;
		} else {
			src.Error("unknown token %s in body", token.c_str());
			return false;
		}
	}
	// SetDefault fills in a joint name, but the text has to give one itself. The flag tells a
	// written joint from the default.
	if (!hasJoint) {
		src.Error("no joint set for body");
		return false;
	}
	// Done after the loop so that neither an inherited nor a written clipMask can leave it out. A
	// mask of 0x1 ends up as 0x21.
	body->clipMask |= CONTENTS_MOVEABLECLIP;
	return true;
}

// Does the common start of each constraint: defaults, name and opening brace. Null means that this
// header was malformed. The constraint is in the list by then, so the caller must not delete it.
kuDeclAF_Constraint* kuDeclAF::NewConstraint(kuLexer& src, declAFConstraintType_t type) {
	kuDeclAF_Constraint* constraint = new kuDeclAF_Constraint;
	constraint->SetDefault(this);
	constraints.Append(constraint);
	kuToken token;
	if (!src.ExpectTokenType(TOKEN_STRING, 0, &token) || !src.ExpectTokenString("{")) {
		return nullptr;
	}
	constraint->name = token;
	constraint->type = type;
	// the joints start unlimited with their own friction; a fixed constraint keeps the figure's
	if (type != DECLAF_CONSTRAINT_FIXED) {
		constraint->limit = kuDeclAF_Constraint::LIMIT_NONE;
		constraint->friction = 0.5f;
	}
	return constraint;
}

// The body names of every kind; false when the token is neither.
static bool ParseBodyName(kuLexer& src, const kuToken& token, kuDeclAF_Constraint* constraint) {
	kuToken name;
	if (token.Icmp("body1") == 0) {
		src.ExpectTokenType(TOKEN_STRING, 0, &name);
		constraint->body1 = name;
		return true;
	}
	if (token.Icmp("body2") == 0) {
		src.ExpectTokenType(TOKEN_STRING, 0, &name);
		constraint->body2 = name;
		return true;
	}
	return false;
}

// "f, f, ..." into the fields in order; false when a comma is missing.
static bool ParseFloatList(kuLexer& src, std::initializer_list<float*> fields) {
	bool first = true;
	for (float* field : fields) {
		if (!first && !src.ExpectTokenString(",")) {
			return false;
		}
		first = false;
		*field = src.ParseFloat();
	}
	return true;
}

// "axis, angle" (cone) or "axis, angle, angle, angle" (pyramid), then ", shaft" when asked.
static bool ParseLimit(kuLexer& src, kuDeclAF_Constraint* constraint, bool pyramid, bool withShaft) {
	if (!constraint->limitAxis.Parse(src) || !src.ExpectTokenString(",")) {
		return false;
	}
	float* angles = constraint->limitAngles;
	if (!(pyramid ? ParseFloatList(src, {&angles[0], &angles[1], &angles[2]}) : ParseFloatList(src, {&angles[0]}))) {
		return false;
	}
	if (withShaft && (!src.ExpectTokenString(",") || !constraint->shaft[0].Parse(src))) {
		return false;
	}
	// Set last, so a limit that fails halfway doesn't switch limiting on.
	constraint->limit = pyramid ? kuDeclAF_Constraint::LIMIT_PYRAMID : kuDeclAF_Constraint::LIMIT_CONE;
	return true;
}

namespace {
// Three results are needed because a keyword that isn't known gets an error message from
// ParseConstraintBody, while one whose values didn't parse only ends the parsing.
enum keywordResult_t { KEYWORD_DONE, KEYWORD_FAILED, KEYWORD_UNKNOWN };
}

static keywordResult_t Result(bool parsed) {
	return parsed ? KEYWORD_DONE : KEYWORD_FAILED;
}

// The keywords of one constraint up to its "}": the body names here, the kind's own through
// keyword(token); one the kind lacks is an error naming the kind.
template <class keywordFunc>
static bool ParseConstraintBody(kuLexer& src, kuDeclAF_Constraint* constraint, const char* kind, keywordFunc keyword) {
	kuToken token;
	while (src.ReadToken(&token)) {
		if (token == "}") {
			break;
		}
		if (ParseBodyName(src, token, constraint)) {
			continue;
		}
		const keywordResult_t result = keyword(token);
		if (result == KEYWORD_FAILED) {
			return false;
		}
		if (result == KEYWORD_UNKNOWN) {
			src.Error("unknown token %s in %s", token.c_str(), kind);
			return false;
		}
	}
	return true;
}

bool kuDeclAF::ParseFixed(kuLexer& src) {
	kuDeclAF_Constraint* constraint = NewConstraint(src, DECLAF_CONSTRAINT_FIXED);
	if (constraint == nullptr) {
		return false;
	}
	// This kind has no keywords of its own, so anything but body1, body2 and the closing brace is
	// an error.
	return ParseConstraintBody(src, constraint, "fixed constraint", [](const kuToken&) { return KEYWORD_UNKNOWN; });
}

bool kuDeclAF::ParseBallAndSocketJoint(kuLexer& src) {
	kuDeclAF_Constraint* constraint = NewConstraint(src, DECLAF_CONSTRAINT_BALLANDSOCKETJOINT);
	if (constraint == nullptr) {
		return false;
	}
	constraint->anchor.Set(kuVec3(0.0f, 0.0f, 0.0f));
	// Replaces the default direction (0, 0, -1) with zero. The shaft can be set only as the last
	// part of a limit, so a joint without a limit keeps a zero shaft.
	constraint->shaft[0].Set(kuVec3(0.0f, 0.0f, 0.0f));
	return ParseConstraintBody(src, constraint, "ball and socket joint", [&](const kuToken& t) {
		if (t.Icmp("anchor") == 0) {
			return Result(constraint->anchor.Parse(src));
		} else if (t.Icmp("conelimit") == 0) {
			return Result(ParseLimit(src, constraint, false, true));
		} else if (t.Icmp("pyramidlimit") == 0) {
			return Result(ParseLimit(src, constraint, true, true));
		} else if (t.Icmp("friction") == 0) {
			constraint->friction = src.ParseFloat();
			return KEYWORD_DONE;
		}
		return KEYWORD_UNKNOWN;
	});
}

bool kuDeclAF::ParseUniversalJoint(kuLexer& src) {
	kuDeclAF_Constraint* constraint = NewConstraint(src, DECLAF_CONSTRAINT_UNIVERSALJOINT);
	if (constraint == nullptr) {
		return false;
	}
	constraint->anchor.Set(kuVec3(0.0f, 0.0f, 0.0f));
	// Both shafts are zeroed and come from the shafts keyword as a pair. The limits below are
	// therefore read without a shaft, unlike those of the ball and socket joint.
	constraint->shaft[0].Set(kuVec3(0.0f, 0.0f, 0.0f));
	constraint->shaft[1].Set(kuVec3(0.0f, 0.0f, 0.0f));
	return ParseConstraintBody(src, constraint, "universal joint", [&](const kuToken& t) {
		if (t.Icmp("anchor") == 0) {
			return Result(constraint->anchor.Parse(src));
		} else if (t.Icmp("shafts") == 0) {
			return Result(constraint->shaft[0].Parse(src) && src.ExpectTokenString(",") &&
			              constraint->shaft[1].Parse(src));
		} else if (t.Icmp("conelimit") == 0) {
			return Result(ParseLimit(src, constraint, false, false));
		} else if (t.Icmp("pyramidlimit") == 0) {
			return Result(ParseLimit(src, constraint, true, false));
		} else if (t.Icmp("friction") == 0) {
			constraint->friction = src.ParseFloat();
			return KEYWORD_DONE;
		}
		return KEYWORD_UNKNOWN;
	});
}

bool kuDeclAF::ParseHinge(kuLexer& src) {
	kuDeclAF_Constraint* constraint = NewConstraint(src, DECLAF_CONSTRAINT_HINGE);
	if (constraint == nullptr) {
		return false;
	}
	constraint->anchor.Set(kuVec3(0.0f, 0.0f, 0.0f));
	// Drops the default axis (1, 0, 0), so a hinge without an axis keyword is left with a zero
	// axis.
	constraint->axis.Set(kuVec3(0.0f, 0.0f, 0.0f));
	return ParseConstraintBody(src, constraint, "hinge", [&](const kuToken& t) {
		if (t.Icmp("anchor") == 0) {
			return Result(constraint->anchor.Parse(src));
		} else if (t.Icmp("axis") == 0) {
			return Result(constraint->axis.Parse(src));
		} else if (t.Icmp("limit") == 0) {
			// A hinge limit is three angles with no axis in front, so ParseLimit doesn't fit here.
			// limit 180, 45, 10 fills limitAngles in that order, and limitAxis keeps its default.
			float* angles = constraint->limitAngles;
			if (!ParseFloatList(src, {&angles[0], &angles[1], &angles[2]})) {
				return KEYWORD_FAILED;
			}
			constraint->limit = kuDeclAF_Constraint::LIMIT_CONE;
			return KEYWORD_DONE;
		} else if (t.Icmp("friction") == 0) {
			constraint->friction = src.ParseFloat();
			return KEYWORD_DONE;
		}
		return KEYWORD_UNKNOWN;
	});
}

bool kuDeclAF::ParseSlider(kuLexer& src) {
	kuDeclAF_Constraint* constraint = NewConstraint(src, DECLAF_CONSTRAINT_SLIDER);
	if (constraint == nullptr) {
		return false;
	}
	// Unlike the hinge, a slider keeps the default axis (1, 0, 0) when the text gives none.
	return ParseConstraintBody(src, constraint, "slider", [&](const kuToken& t) {
		if (t.Icmp("axis") == 0) {
			return Result(constraint->axis.Parse(src));
		} else if (t.Icmp("friction") == 0) {
			constraint->friction = src.ParseFloat();
			return KEYWORD_DONE;
		}
		return KEYWORD_UNKNOWN;
	});
}

bool kuDeclAF::ParseSpring(kuLexer& src) {
	kuDeclAF_Constraint* constraint = NewConstraint(src, DECLAF_CONSTRAINT_SPRING);
	if (constraint == nullptr) {
		return false;
	}
	// Pairs each one-number keyword with its field in this constraint, so a new one needs only a
	// row here. The lambda uses the table by reference, which works because it runs before this
	// function returns.
	const struct {
		const char* keyword;
		float* field;
	} numbers[] = {
	    {"friction", &constraint->friction},     {"stretch", &constraint->stretch},
	    {"compress", &constraint->compress},     {"damping", &constraint->damping},
	    {"restLength", &constraint->restLength}, {"minLength", &constraint->minLength},
	    {"maxLength", &constraint->maxLength},
	};
	return ParseConstraintBody(src, constraint, "spring", [&](const kuToken& t) {
		if (t.Icmp("anchor1") == 0) {
			// The first anchor goes into the same field that the joints use for their only one;
			// anchor2 is read by springs alone.
			return Result(constraint->anchor.Parse(src));
		} else if (t.Icmp("anchor2") == 0) {
			return Result(constraint->anchor2.Parse(src));
		}
		for (const auto& number : numbers) {
			if (t.Icmp(number.keyword) == 0) {
				*number.field = src.ParseFloat();
				return KEYWORD_DONE;
			}
		}
		return KEYWORD_UNKNOWN;
	});
}

// Reads the figure-wide values straight into the members. Those that bodies and constraints
// inherit count only for blocks further down.
bool kuDeclAF::ParseSettings(kuLexer& src) {
	kuToken token;
	if (!src.ExpectTokenString("{")) {
		return false;
	}
	while (src.ReadToken(&token)) {
		if (token == "}") {
			break;
		}
		if (token.Icmp("mesh") == 0 || token.Icmp("anim") == 0) {
			// The string after mesh or anim is read and dropped, so that it isn't taken for the
			// next keyword.
			if (!src.ExpectTokenType(TOKEN_STRING, 0, &token)) {
				return false;
			}
		} else if (token.Icmp("model") == 0) {
			if (!src.ExpectTokenType(TOKEN_STRING, 0, &token)) {
				return false;
			}
			model = token;
		} else if (token.Icmp("skin") == 0) {
			if (!src.ExpectTokenType(TOKEN_STRING, 0, &token)) {
				return false;
			}
			skin = token;
		} else if (token.Icmp("friction") == 0) {
			// The first three numbers are required and the fourth is optional. friction 0.01,
			// 0.01, 0.8 leaves defaultConstraintFriction as it was.
			if (!ParseFloatList(src, {&defaultLinearFriction, &defaultAngularFriction, &defaultContactFriction})) {
				return false;
			}
			if (src.CheckTokenString(",")) {
				defaultConstraintFriction = src.ParseFloat();
			}
		} else if (token.Icmp("totalMass") == 0) {
			totalMass = src.ParseFloat();
		} else if (token.Icmp("suspendSpeed") == 0) {
			// One keyword fills two pairs: 20, 30, 40, 60 gives a velocity of (20, 30) and an
			// acceleration of (40, 60).
			if (!ParseFloatList(
			        src, {&suspendVelocity.x, &suspendVelocity.y, &suspendAcceleration.x, &suspendAcceleration.y})) {
				return false;
			}
		} else if (token.Icmp("noMoveTime") == 0) {
			noMoveTime = src.ParseFloat();
		} else if (token.Icmp("noMoveTranslation") == 0) {
			noMoveTranslation = src.ParseFloat();
		} else if (token.Icmp("noMoveRotation") == 0) {
			noMoveRotation = src.ParseFloat();
		} else if (token.Icmp("minMoveTime") == 0) {
			minMoveTime = src.ParseFloat();
		} else if (token.Icmp("maxMoveTime") == 0) {
			maxMoveTime = src.ParseFloat();
		} else if (token.Icmp("contents") == 0) {
			ParseContents(src, contents);
		} else if (token.Icmp("clipMask") == 0) {
			ParseContents(src, clipMask);
			clipMask &= ~CONTENTS_CORPSE;
		} else if (token.Icmp("selfCollision") == 0) {
			selfCollision = src.ParseBool();
		} else {
			src.Error("unknown token %s in settings", token.c_str());
			return false;
		}
	}
	return true;
}

// Reads the whole declaration, then checks names across blocks and fixes the body order. False
// means that a block or keyword failed; whatever was read up to then stays in the lists.
bool kuDeclAF::Parse(const char* text, const int textLength, bool allowBinary) {
	kuLexer src;
	src.LoadMemory(text, textLength, GetFileName(), GetLineNum());
	src.SetFlags(DECL_LEXER_FLAGS);
	// Skips whatever stands before the outer brace, so the loop starts at the first block keyword.
	src.SkipUntilString("{");

	kuToken token;
	while (src.ReadToken(&token)) {
		// Has no initial value: each branch below either sets it or leaves the loop or function,
		// and a new branch must do the same.
		bool ok;
		if (token == "}") {
			break;
		} else if (token.Icmp("settings") == 0) {
			ok = ParseSettings(src);
		} else if (token.Icmp("body") == 0) {
			ok = ParseBody(src);
		} else if (token.Icmp("fixed") == 0) {
			ok = ParseFixed(src);
		} else if (token.Icmp("ballAndSocketJoint") == 0) {
			ok = ParseBallAndSocketJoint(src);
		} else if (token.Icmp("universalJoint") == 0) {
			ok = ParseUniversalJoint(src);
		} else if (token.Icmp("hinge") == 0) {
			ok = ParseHinge(src);
		} else if (token.Icmp("slider") == 0) {
			ok = ParseSlider(src);
		} else if (token.Icmp("spring") == 0) {
			ok = ParseSpring(src);
		} else {
			src.Error("unknown keyword %s", token.c_str());
			return false;
		}
		if (!ok) {
			return false;
		}
	}

	for (int i = 0; i < bodies.Num(); i++) {
		// Starting at i + 1 compares each pair once and never a body with itself. Constraints
		// refer to bodies by name, so a shared name would be ambiguous.
		for (int j = i + 1; j < bodies.Num(); j++) {
			if (bodies[i]->name == bodies[j]->name) {
				src.Error("two bodies with the same name \"%s\"", bodies[i]->name.c_str());
			}
		}
	}
	for (int i = 0; i < constraints.Num(); i++) {
		for (int j = i + 1; j < constraints.Num(); j++) {
			if (constraints[i]->name == constraints[j]->name) {
				src.Error("two constraints with the same name \"%s\"", constraints[i]->name.c_str());
			}
		}
		if (constraints[i]->body1 == "") {
			src.Error("no valid body1 specified for constraint '%s'", constraints[i]->name.c_str());
		}
		if (constraints[i]->body2 == "") {
			src.Error("no valid body2 specified for constraint '%s'", constraints[i]->name.c_str());
		}
	}
	// the body on the origin joint comes first
	for (int i = 0; i < bodies.Num(); i++) {
		// Only the first match is moved, by a swap, so the body at the front takes its place: A,
		// B, C with C on the origin joint becomes C, B, A. Constraints hold body names and not
		// indices, so the swap doesn't affect them.
		if (bodies[i]->jointName == "origin") {
			if (i != 0) {
				kuDeclAF_Body* first = bodies[0];
				bodies[0] = bodies[i];
				bodies[i] = first;
			}
			break;
		}
	}
	return true;
}
