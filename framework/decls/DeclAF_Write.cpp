// Articulated figures back to text (the form the parser reads back to the same
// figure), and the editing operations of the figure editor.

#include <cstdio>

#include "framework/decls/DeclAF.h"
#include "framework/files/File.h"

bool kuAFVector::Write(kuFile* f) const {
	if (negate) {
		f->WriteFloatString("-");
	}
	switch (type) {
		case VEC_COORDS:
			f->WriteFloatString("( %f, %f, %f )", coords.x, coords.y, coords.z);
			break;
		case VEC_JOINT:
			f->WriteFloatString("joint( \"%s\" )", joint1.c_str());
			break;
		case VEC_BONECENTER:
			f->WriteFloatString("bonecenter( \"%s\", \"%s\" )", joint1.c_str(), joint2.c_str());
			break;
		case VEC_BONEDIR:
			f->WriteFloatString("bonedir( \"%s\", \"%s\" )", joint1.c_str(), joint2.c_str());
			break;
		default:
			break;
	}
	return true;
}

const char* kuAFVector::ToString(kuStr& str, const int precision) {
	switch (type) {
		case VEC_COORDS: {
			char format[128];
			snprintf(format, sizeof(format), "( %%.%df, %%.%df, %%.%df )", precision, precision, precision);
			char text[256];
			snprintf(text, sizeof(text), format, coords.x, coords.y, coords.z);
			str = text;
			break;
		}
		case VEC_JOINT:
			str.Format("joint( \"%s\" )", joint1.c_str());
			break;
		case VEC_BONECENTER:
			str.Format("bonecenter( \"%s\", \"%s\" )", joint1.c_str(), joint2.c_str());
			break;
		case VEC_BONEDIR:
			str.Format("bonedir( \"%s\", \"%s\" )", joint1.c_str(), joint2.c_str());
			break;
		default:
			break;
	}
	if (negate) {
		str = kuStr("-") + str;
	}
	return str.c_str();
}

// A joint form counts whatever it resolved to, so an unresolved figure writes it too.
static bool IsSet(const kuAFVector& v) {
	const kuVec3& c = v.type == kuAFVector::VEC_COORDS ? v.Coords() : v.ToVec3();
	return v.type != kuAFVector::VEC_COORDS || c.x != 0.0f || c.y != 0.0f || c.z != 0.0f;
}

bool kuDeclAF::WriteBody(kuFile* f, const kuDeclAF_Body& body) const {
	kuStr str;
	f->WriteFloatString("\nbody \"%s\" {\n", body.name.c_str());
	f->WriteFloatString("\tjoint \"%s\"\n", body.jointName.c_str());
	f->WriteFloatString("\tmod %s\n", JointModToString(body.jointMod));
	static const char* const shapes[] = {nullptr, "box", "octahedron", "dodecahedron", "cylinder", "cone", "bone"};
	if (body.modelType >= 1 && body.modelType <= 6) {
		f->WriteFloatString("\tmodel %s( ", shapes[body.modelType]);
		body.v1.Write(f);
		f->WriteFloatString(", ");
		body.v2.Write(f);
		if (body.modelType == 4 || body.modelType == 5) {
			f->WriteFloatString(", %d )\n", body.numSides);
		} else if (body.modelType == 6) {
			f->WriteFloatString(", %f )\n", body.width);
		} else {
			f->WriteFloatString(" )\n");
		}
	}
	f->WriteFloatString("\torigin ");
	body.origin.Write(f);
	f->WriteFloatString("\n");
	if (body.angles.pitch != 0.0f || body.angles.yaw != 0.0f || body.angles.roll != 0.0f) {
		f->WriteFloatString("\tangles ( %f, %f, %f )\n", body.angles.pitch, body.angles.yaw, body.angles.roll);
	}
	f->WriteFloatString("\tdensity %f\n", body.density);
	const kuMat3 identity(1, 0, 0, 0, 1, 0, 0, 0, 1);
	bool isIdentity = true;
	for (int i = 0; i < 9; i++) {
		isIdentity = isIdentity && body.inertiaScale.ToFloatPtr()[i] == identity.ToFloatPtr()[i];
	}
	if (!isIdentity) {
		const float* m = body.inertiaScale.ToFloatPtr();
		f->WriteFloatString("\tinertiaScale (%f %f %f %f %f %f %f %f %f)\n", m[0], m[1], m[2], m[3], m[4], m[5], m[6],
		                    m[7], m[8]);
	}
	if (body.linearFriction != -1) {
		f->WriteFloatString("\tfriction %f, %f, %f\n", body.linearFriction, body.angularFriction, body.contactFriction);
	}
	f->WriteFloatString("\tcontents %s\n", ContentsToString(body.contents, str));
	f->WriteFloatString("\tclipMask %s\n", ContentsToString(body.clipMask, str));
	f->WriteFloatString("\tselfCollision %d\n", body.selfCollision ? 1 : 0);
	if (IsSet(body.frictionDirection)) {
		f->WriteFloatString("\tfrictionDirection ");
		body.frictionDirection.Write(f);
		f->WriteFloatString("\n");
	}
	if (IsSet(body.contactMotorDirection)) {
		f->WriteFloatString("\tcontactMotorDirection ");
		body.contactMotorDirection.Write(f);
		f->WriteFloatString("\n");
	}
	f->WriteFloatString("\tcontainedJoints \"%s\"\n", body.containedJoints.c_str());
	f->WriteFloatString("}\n");
	return true;
}

static void WriteBodies(kuFile* f, const kuDeclAF_Constraint& c) {
	f->WriteFloatString("\tbody1 \"%s\"\n", c.body1.c_str());
	f->WriteFloatString("\tbody2 \"%s\"\n", c.body2.c_str());
}

static void WriteVectorLine(kuFile* f, const char* keyword, const kuAFVector& v) {
	f->WriteFloatString("%s", keyword);
	v.Write(f);
	f->WriteFloatString("\n");
}

bool kuDeclAF::WriteFixed(kuFile* f, const kuDeclAF_Constraint& c) const {
	f->WriteFloatString("\nfixed \"%s\" {\n", c.name.c_str());
	WriteBodies(f, c);
	f->WriteFloatString("}\n");
	return true;
}

bool kuDeclAF::WriteBallAndSocketJoint(kuFile* f, const kuDeclAF_Constraint& c) const {
	f->WriteFloatString("\nballAndSocketJoint \"%s\" {\n", c.name.c_str());
	WriteBodies(f, c);
	WriteVectorLine(f, "\tanchor ", c.anchor);
	f->WriteFloatString("\tfriction %f\n", c.friction);
	if (c.limit == kuDeclAF_Constraint::LIMIT_CONE) {
		f->WriteFloatString("\tconeLimit ");
		c.limitAxis.Write(f);
		f->WriteFloatString(", %f, ", c.limitAngles[0]);
		c.shaft[0].Write(f);
		f->WriteFloatString("\n");
	} else if (c.limit == kuDeclAF_Constraint::LIMIT_PYRAMID) {
		f->WriteFloatString("\tpyramidLimit ");
		c.limitAxis.Write(f);
		f->WriteFloatString(", %f, %f, %f, ", c.limitAngles[0], c.limitAngles[1], c.limitAngles[2]);
		c.shaft[0].Write(f);
		f->WriteFloatString("\n");
	}
	f->WriteFloatString("}\n");
	return true;
}

bool kuDeclAF::WriteUniversalJoint(kuFile* f, const kuDeclAF_Constraint& c) const {
	f->WriteFloatString("\nuniversalJoint \"%s\" {\n", c.name.c_str());
	WriteBodies(f, c);
	WriteVectorLine(f, "\tanchor ", c.anchor);
	f->WriteFloatString("\tshafts ");
	c.shaft[0].Write(f);
	f->WriteFloatString(", ");
	c.shaft[1].Write(f);
	f->WriteFloatString("\n");
	f->WriteFloatString("\tfriction %f\n", c.friction);
	if (c.limit == kuDeclAF_Constraint::LIMIT_CONE) {
		f->WriteFloatString("\tconeLimit ");
		c.limitAxis.Write(f);
		f->WriteFloatString(", %f\n", c.limitAngles[0]);
	} else if (c.limit == kuDeclAF_Constraint::LIMIT_PYRAMID) {
		f->WriteFloatString("\tpyramidLimit ");
		c.limitAxis.Write(f);
		f->WriteFloatString(", %f, %f, %f\n", c.limitAngles[0], c.limitAngles[1], c.limitAngles[2]);
	}
	f->WriteFloatString("}\n");
	return true;
}

bool kuDeclAF::WriteHinge(kuFile* f, const kuDeclAF_Constraint& c) const {
	f->WriteFloatString("\nhinge \"%s\" {\n", c.name.c_str());
	WriteBodies(f, c);
	WriteVectorLine(f, "\tanchor ", c.anchor);
	WriteVectorLine(f, "\taxis ", c.axis);
	f->WriteFloatString("\tfriction %f\n", c.friction);
	if (c.limit == kuDeclAF_Constraint::LIMIT_CONE) {
		f->WriteFloatString("\tlimit ");
		f->WriteFloatString("%f, %f, %f", c.limitAngles[0], c.limitAngles[1], c.limitAngles[2]);
		f->WriteFloatString("\n");
	}
	f->WriteFloatString("}\n");
	return true;
}

bool kuDeclAF::WriteSlider(kuFile* f, const kuDeclAF_Constraint& c) const {
	f->WriteFloatString("\nslider \"%s\" {\n", c.name.c_str());
	WriteBodies(f, c);
	WriteVectorLine(f, "\taxis ", c.axis);
	f->WriteFloatString("\tfriction %f\n", c.friction);
	f->WriteFloatString("}\n");
	return true;
}

bool kuDeclAF::WriteSpring(kuFile* f, const kuDeclAF_Constraint& c) const {
	f->WriteFloatString("\nspring \"%s\" {\n", c.name.c_str());
	WriteBodies(f, c);
	WriteVectorLine(f, "\tanchor1 ", c.anchor);
	WriteVectorLine(f, "\tanchor2 ", c.anchor2);
	f->WriteFloatString("\tfriction %f\n", c.friction);
	f->WriteFloatString("\tstretch %f\n", c.stretch);
	f->WriteFloatString("\tcompress %f\n", c.compress);
	f->WriteFloatString("\tdamping %f\n", c.damping);
	f->WriteFloatString("\trestLength %f\n", c.restLength);
	f->WriteFloatString("\tminLength %f\n", c.minLength);
	f->WriteFloatString("\tmaxLength %f\n", c.maxLength);
	f->WriteFloatString("}\n");
	return true;
}

bool kuDeclAF::WriteConstraint(kuFile* f, const kuDeclAF_Constraint& c) const {
	switch (c.type) {
		case DECLAF_CONSTRAINT_FIXED:
			return WriteFixed(f, c);
		case DECLAF_CONSTRAINT_BALLANDSOCKETJOINT:
			return WriteBallAndSocketJoint(f, c);
		case DECLAF_CONSTRAINT_UNIVERSALJOINT:
			return WriteUniversalJoint(f, c);
		case DECLAF_CONSTRAINT_HINGE:
			return WriteHinge(f, c);
		case DECLAF_CONSTRAINT_SLIDER:
			return WriteSlider(f, c);
		case DECLAF_CONSTRAINT_SPRING:
			return WriteSpring(f, c);
		default:
			return false;
	}
}

bool kuDeclAF::WriteSettings(kuFile* f) const {
	kuStr str;
	f->WriteFloatString("\nsettings {\n");
	f->WriteFloatString("\tmodel \"%s\"\n", model.c_str());
	f->WriteFloatString("\tskin \"%s\"\n", skin.c_str());
	f->WriteFloatString("\tfriction %f, %f, %f, %f\n", defaultLinearFriction, defaultAngularFriction,
	                    defaultContactFriction, defaultConstraintFriction);
	f->WriteFloatString("\tsuspendSpeed %f, %f, %f, %f\n", suspendVelocity.x, suspendVelocity.y, suspendAcceleration.x,
	                    suspendAcceleration.y);
	f->WriteFloatString("\tnoMoveTime %f\n", noMoveTime);
	f->WriteFloatString("\tnoMoveTranslation %f\n", noMoveTranslation);
	f->WriteFloatString("\tnoMoveRotation %f\n", noMoveRotation);
	f->WriteFloatString("\tminMoveTime %f\n", minMoveTime);
	f->WriteFloatString("\tmaxMoveTime %f\n", maxMoveTime);
	f->WriteFloatString("\ttotalMass %f\n", totalMass);
	f->WriteFloatString("\tcontents %s\n", ContentsToString(contents, str));
	f->WriteFloatString("\tclipMask %s\n", ContentsToString(clipMask, str));
	f->WriteFloatString("\tselfCollision %d\n", selfCollision ? 1 : 0);
	f->WriteFloatString("}\n");
	return true;
}

bool kuDeclAF::RebuildTextSource() {
	kuFile_Memory f;
	f.WriteFloatString(
	    "\n\n/*\n\tGenerated by the Articulated Figure Editor.\n\tDo not edit directly but launch the game and type "
	    "'editAFs' on the console.\n*/\n");
	f.WriteFloatString("\narticulatedFigure %s {\n", GetName());
	WriteSettings(&f);
	for (int i = 0; i < bodies.Num(); i++) {
		WriteBody(&f, *bodies[i]);
	}
	for (int i = 0; i < constraints.Num(); i++) {
		if (!WriteConstraint(&f, *constraints[i])) {
			return false;
		}
	}
	f.WriteFloatString("\n}");
	SetText(f.GetDataPtr());
	return true;
}

bool kuDeclAF::Save() {
	RebuildTextSource();
	ReplaceSourceFileText();
	return true;
}

void kuDeclAF::NewBody(const char* name) {
	kuDeclAF_Body* body = new kuDeclAF_Body();
	body->SetDefault(this);
	body->name = name;
	bodies.Append(body);
}

void kuDeclAF::RenameBody(const char* oldName, const char* newName) {
	for (int i = 0; i < bodies.Num(); i++) {
		if (bodies[i]->name.Icmp(oldName) == 0) {
			bodies[i]->name = newName;
			break;
		}
	}
	for (int i = 0; i < constraints.Num(); i++) {
		if (constraints[i]->body1.Icmp(oldName) == 0) {
			constraints[i]->body1 = newName;
		} else if (constraints[i]->body2.Icmp(oldName) == 0) {
			constraints[i]->body2 = newName;
		}
	}
}

void kuDeclAF::DeleteBody(const char* name) {
	for (int i = 0; i < bodies.Num(); i++) {
		if (bodies[i]->name.Icmp(name) == 0) {
			delete bodies[i];
			bodies.RemoveIndex(i);
			break;
		}
	}
	for (int i = 0; i < constraints.Num(); i++) {
		if (constraints[i]->body1.Icmp(name) == 0 || constraints[i]->body2.Icmp(name) == 0) {
			delete constraints[i];
			constraints.RemoveIndex(i);
			i--;
		}
	}
}

void kuDeclAF::NewConstraint(const char* name) {
	kuDeclAF_Constraint* constraint = new kuDeclAF_Constraint;
	constraint->SetDefault(this);
	constraint->name = name;
	constraints.Append(constraint);
}

void kuDeclAF::RenameConstraint(const char* oldName, const char* newName) {
	for (int i = 0; i < constraints.Num(); i++) {
		if (constraints[i]->name.Icmp(oldName) == 0) {
			constraints[i]->name = newName;
			return;
		}
	}
}

void kuDeclAF::DeleteConstraint(const char* name) {
	for (int i = 0; i < constraints.Num(); i++) {
		if (constraints[i]->name.Icmp(name) == 0) {
			delete constraints[i];
			constraints.RemoveIndex(i);
			return;
		}
	}
}
