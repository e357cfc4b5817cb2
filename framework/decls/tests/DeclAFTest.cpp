/*
 * Checks articulated figures from text to resolved vectors and back to text. The tests write a
 * figure file, start the manager and look the figure up, which parses it; Finish then asks
 * TestJoints for joint positions. Later tests cast the const away from the looked-up figure in
 * order to rebuild its text or edit it.
 */
#include "framework/decls/DeclAF.h"
#include "framework/decls/tests/DeclTestFixture.h"

namespace {

// Joints of a made-up skeleton: "hand" at (1, 2, 3), "a" at (4, 0, 0).
bool TestJoints(void* model, const kuJointMat* frame, const char* jointName, kuVec3& origin, kuMat3& axis) {
	// The axis is left as it came in, and any other name returns false, which is how "nosuch"
	// reaches its warning.
	if (kuStr::Icmp(jointName, "hand") == 0) {
		origin = kuVec3(1.0f, 2.0f, 3.0f);
		return true;
	}
	if (kuStr::Icmp(jointName, "a") == 0) {
		origin = kuVec3(4.0f, 0.0f, 0.0f);
		return true;
	}
	return false;
}

class DeclAFTest : public DeclTest {
protected:
	// FindType makes a defaulted figure for an unknown name, so DefaultFigure can dereference the
	// result for "missing".
	const kuDeclAF* AF(const char* name) { return static_cast<const kuDeclAF*>(declManager->FindType(DECL_AF, name)); }
};

TEST_F(DeclAFTest, DefaultFigure) {
	Start();
	const kuDeclAF* af = AF("missing");
	EXPECT_EQ(af->GetState(), DS_DEFAULTED);
	ASSERT_EQ(af->bodies.Num(), 1);
	EXPECT_EQ(af->bodies[0]->name, "body");
	EXPECT_EQ(af->bodies[0]->jointName, "origin");
	EXPECT_EQ(af->contents, 0x400);
	EXPECT_EQ(af->clipMask, 0x1);
	EXPECT_EQ(af->bodies[0]->clipMask, 0x21);
	EXPECT_EQ(af->bodies[0]->modelType, 1);
	EXPECT_FLOAT_EQ(af->bodies[0]->v1.ToVec3().x, -10.0f);
}

TEST_F(DeclAFTest, BodiesConstraintsAndResolution) {
	// The order in this text matters: "early" stands before every body, "first" before the
	// settings and "second" after them, so the checks can tell what each item picked up at its
	// place.
	Put("af/a.af",
	    "articulatedFigure fig {\n"
	    "\tuniversalJoint \"early\" { body2 \"x\" }\n"
	    "\tbody \"first\" { joint \"a\" model box( ( -1, -2, -3 ), ( 1, 2, 3 ) ) origin - joint( \"hand\" ) }\n"
	    "\tsettings { model \"m\" friction 0.1, 0.2, 0.3 contents none, solid clipMask solid, corpse }\n"
	    "\tbody \"second\" { joint \"b\" model cylinder( ( 0, 0, 0 ), bonedir( \"a\", \"nosuch\" ), 6 )\n"
	    "\t\torigin - ( 1, 2, 3 ) contents solid, weird, body }\n"
	    "\tbody \"root\" { joint \"origin\" model bone( bonecenter( \"hand\", \"a\" ), ( 0, 0, 1 ), 2.5 ) }\n"
	    "\thinge \"h\" { body1 \"first\" body2 \"root\" limit 10, 20, 30 axis ( 0, 0, 1 ) }\n"
	    "\tspring \"s\" { anchor1 joint( \"a\" ) stretch 2 }\n"
	    "}\n");
	Start();
	const kuDeclAF* af = AF("fig");
	EXPECT_EQ(af->model, "m");
	ASSERT_EQ(af->bodies.Num(), 3);
	// the body on the origin joint comes first, the former first takes its place
	EXPECT_EQ(af->bodies[0]->name, "root");
	EXPECT_EQ(af->bodies[2]->name, "first");
	const kuDeclAF_Body* first = af->bodies[2];
	// Parsed order is first, second, root; exchanging entries 0 and 2 leaves the second in the
	// middle.
	const kuDeclAF_Body* second = af->bodies[1];
	EXPECT_FLOAT_EQ(first->linearFriction, 0.01f);  // before the settings
	EXPECT_FLOAT_EQ(second->linearFriction, 0.1f);
	// In "none, solid" the "none" adds no bit and does not end the scan.
	EXPECT_EQ(af->contents, 0x1);
	EXPECT_EQ(second->contents, 0x1);  // the scan stops at the unknown name
	EXPECT_EQ(second->numSides, 6);
	EXPECT_FLOAT_EQ(af->bodies[0]->width, 2.5f);
	// No body had been read when "early" was parsed, so body1 fell back to the world.
	EXPECT_EQ(af->constraints[0]->body1, "world");
	const kuDeclAF_Constraint* hinge = af->constraints[1];
	EXPECT_EQ(hinge->limit, kuDeclAF_Constraint::LIMIT_CONE);
	EXPECT_FLOAT_EQ(hinge->limitAngles[2], 30.0f);
	EXPECT_FLOAT_EQ(af->constraints[2]->stretch, 2.0f);
	EXPECT_FLOAT_EQ(af->constraints[2]->damping, 0.0f);

	// Drops the warnings of the parse so that the count below holds those of Finish alone.
	testCommon.Clear();
	for (int pass = 0; pass < 3; pass++) {
		af->Finish(TestJoints, nullptr, nullptr);
		// a negated coordinate vector keeps its sign however often the figure is resolved
		EXPECT_FLOAT_EQ(second->origin.ToVec3().x, -1.0f);
		EXPECT_FLOAT_EQ(first->origin.ToVec3().z, -3.0f);
		// The vector runs from "a" at x 4 to the missing joint, which counts as x 0: 0 - 4 = -4.
		EXPECT_FLOAT_EQ(second->v2.ToVec3().x, -4.0f);
		// Midpoint of "hand" at x 1 and "a" at x 4: (1 + 4) / 2 = 2.5.
		EXPECT_FLOAT_EQ(af->bodies[0]->v1.ToVec3().x, 2.5f);
		EXPECT_FLOAT_EQ(af->constraints[2]->anchor.ToVec3().x, 4.0f);
	}
	// One missing joint warned once in each of the three passes, so a failed resolution is tried
	// again every time.
	EXPECT_EQ(testCommon.warnings.size(), 3u);
	EXPECT_TRUE(Warned("invalid joint nosuch in bonedir() in 'fig'"));
}

TEST_F(DeclAFTest, Errors) {
	const struct {
		const char* text;
		const char* warning;
	} cases[] = {
	    {"{ body \"World\" { joint \"a\" } }", "a body may not be named \"origin\" or \"world\""},
	    {"{ body \"b\" { joint \"a\" model custom( ) } }", "custom models not yet implemented"},
	    {"{ body \"b\" { model box( ( 1, 1, 1 ), ( 2, 2, 2 ) ) } }", "no joint set for body"},
	    {"{ wobble }", "unknown keyword wobble"},
	    {"{ body \"b\" { joint \"a\" } body \"b\" { joint \"c\" } }", "two bodies with the same name \"b\""},
	    {"{ settings { weight 3 } }", "unknown token weight in settings"},
	};
	for (const auto& c : cases) {
		Put("af/a.af", std::string("articulatedFigure fig ") + c.text + "\n");
		testCommon.Clear();
		Start();
		AF("fig");
		EXPECT_TRUE(Warned(c.warning)) << c.text;
		EXPECT_TRUE(testCommon.fatalErrors.empty());
		// The cases reuse one file name, so the manager is shut down before the next case rewrites
		// the file and starts again.
		declManager->Shutdown();
		started = false;
	}
	// The duplicate check is case sensitive, so "b" and "B" are two bodies, although DeleteBody in
	// the Editing test finds "b" by "B".
	Put("af/a.af", "articulatedFigure fig { body \"b\" { joint \"a\" } body \"B\" { joint \"c\" } }\n");
	testCommon.Clear();
	Start();
	AF("fig");
	EXPECT_FALSE(Warned("two bodies"));
}

TEST_F(DeclAFTest, ContentsNames) {
	kuStr s;
	EXPECT_STREQ(kuDeclAF::ContentsToString(0x1 | 0x400 | 0x10, s), "solid, corpse, monsterclip");
	// A bit without a name is skipped, and a text that ends up empty reads "none".
	EXPECT_STREQ(kuDeclAF::ContentsToString(0x20, s), "none");
	EXPECT_EQ(kuDeclAF::ContentsFromString("none, solid"), 0x1);
	EXPECT_EQ(kuDeclAF::ContentsFromString("playerclip, body"), 0x108);
	EXPECT_EQ(kuDeclAF::JointModFromString("BOTH"), DECLAF_JOINTMOD_BOTH);
	EXPECT_STREQ(kuDeclAF::JointModToString(DECLAF_JOINTMOD_ORIGIN), "position");
}

}  // namespace

namespace {

TEST_F(DeclAFTest, DefaultFigureWrittenBack) {
	Start();
	kuDeclAF* af = const_cast<kuDeclAF*>(AF("fig"));
	ASSERT_TRUE(af->RebuildTextSource());
	std::string text(af->GetTextLength() + 1, '\0');
	af->GetText(&text[0]);
	text.resize(af->GetTextLength());
	EXPECT_EQ(text.rfind("\n\n/*\n\tGenerated by the Articulated Figure Editor.\n", 0), 0u);
	// The numbers are floats with ten decimals and trailing zeros removed: 0.01f prints as
	// 0.0099999998 and 0.8f as 0.8000000119.
	EXPECT_NE(text.find("\narticulatedFigure fig {\n\nsettings {\n\tmodel \"\"\n\tskin \"\"\n"
	                    "\tfriction 0.0099999998, 0.0099999998, 0.8000000119, 0.5\n\tsuspendSpeed 20, 30, 40, 60\n"),
	          std::string::npos)
	    << text;
	EXPECT_NE(text.find("\tclipMask solid\n"), std::string::npos);
	EXPECT_NE(text.find("\nbody \"body\" {\n\tjoint \"origin\"\n\tmod orientation\n"
	                    "\tmodel box( ( -10, -10, -10 ), ( 10, 10, 10 ) )\n\torigin ( 0, 0, 0 )\n"
	                    "\tdensity 0.200000003\n"),
	          std::string::npos)
	    << text;
	// The writer leaves out angles and inertiaScale when the body has none set.
	EXPECT_EQ(text.find("angles"), std::string::npos);
	EXPECT_EQ(text.find("inertiaScale"), std::string::npos);
	EXPECT_EQ(text.substr(text.size() - 2), "\n}");
}

// What the writer gives back, the parser reads back into the same figure.
TEST_F(DeclAFTest, WriteBackReadsBackTheSameFigure) {
	// Covers six constraint kinds, a negated vector, a negated bonedir and three ways to write a
	// limit, since each has its own form in the text.
	Put("af/a.af",
	    "articulatedFigure fig {\n"
	    "\tsettings { model \"m\" skin \"s\" friction 0.5, 0.25, 0.75, 0.125 totalMass 50 contents body }\n"
	    "\tbody \"root\" { joint \"origin\" mod both model cone( ( 0, 0, 0 ), - bonedir( \"a\", \"b\" ), 5 )\n"
	    "\t\torigin - ( 1, 2, 3 ) angles ( 0, 90, 0 ) inertiaScale ( 2 0 0 0 1 0 0 0 1 )\n"
	    "\t\tfrictionDirection joint( \"a\" ) containedJoints \"*hand\" }\n"
	    "\tbody \"arm\" { joint \"a\" model bone( joint( \"a\" ), bonecenter( \"a\", \"b\" ), 1.5 ) }\n"
	    "\tballAndSocketJoint \"b\" { body1 \"root\" body2 \"arm\" anchor ( 1, 0, 0 ) pyramidlimit ( 0, 0, 1 ), 10, "
	    "20, "
	    "30, ( 1, 0, 0 ) }\n"
	    "\tuniversalJoint \"u\" { shafts ( 0, 0, 1 ), ( 0, 1, 0 ) conelimit ( 0, 0, 1 ), 30 }\n"
	    "\thinge \"h\" { limit 1, 2, 3 axis ( 0, 1, 0 ) }\n"
	    "\tslider \"s\" { axis ( 1, 0, 0 ) friction 0.25 }\n"
	    "\tfixed \"f\" { body2 \"arm\" }\n"
	    "\tspring \"sp\" { anchor1 ( 0, 0, 0 ) anchor2 joint( \"q\" ) restLength 4 stretch 2 }\n"
	    "}\n");
	Start();
	kuDeclAF* af = const_cast<kuDeclAF*>(AF("fig"));
	af->Finish(TestJoints, nullptr, nullptr);  // resolving must not change what is written
	ASSERT_TRUE(af->RebuildTextSource());
	std::string first(af->GetTextLength() + 1, '\0');
	af->GetText(&first[0]);
	first.resize(af->GetTextLength());
	EXPECT_NE(first.find("\torigin -( 1, 2, 3 )\n"), std::string::npos) << first;

	// parse the written text, write it again: the same text means the same figure
	af->Invalidate();
	// Invalidate marks the figure as unparsed and this call parses the text just rebuilt, in the
	// same object, so af stays valid.
	af->EnsureNotPurged();
	EXPECT_EQ(af->GetState(), DS_PARSED);
	EXPECT_EQ(af->bodies.Num(), 2);
	EXPECT_EQ(af->constraints.Num(), 6);
	EXPECT_FLOAT_EQ(af->bodies[0]->angles.yaw, 90.0f);
	EXPECT_FLOAT_EQ(af->constraints[0]->limitAngles[2], 30.0f);
	EXPECT_FLOAT_EQ(af->constraints[5]->restLength, 4.0f);
	ASSERT_TRUE(af->RebuildTextSource());
	std::string second(af->GetTextLength() + 1, '\0');
	af->GetText(&second[0]);
	second.resize(af->GetTextLength());
	EXPECT_EQ(second, first);
}

TEST_F(DeclAFTest, Editing) {
	Put("af/a.af",
	    "articulatedFigure fig { body \"a\" { joint \"origin\" } body \"c\" { joint \"x\" }\n"
	    "\thinge \"h1\" { body1 \"a\" body2 \"a\" } hinge \"h2\" { body1 \"c\" } hinge \"h3\" { body2 \"A\" }\n"
	    "\thinge \"h4\" { body1 \"c\" body2 \"world\" } }\n");
	Start();
	kuDeclAF* af = const_cast<kuDeclAF*>(AF("fig"));
	af->RenameBody("a", "b");
	EXPECT_EQ(af->constraints[0]->body1, "b");
	EXPECT_EQ(af->constraints[0]->body2, "a");  // only body1 when both match
	// h3 took the first body "a" as body1 when it was parsed, so the rename reached it too
	EXPECT_EQ(af->constraints[2]->body1, "b");
	// The lookup ignores case and finds "b". Constraints on that body go with it: h1 and h3 have
	// it as body1, h2 and h4 do not.
	af->DeleteBody("B");
	EXPECT_EQ(af->bodies.Num(), 1);
	ASSERT_EQ(af->constraints.Num(), 2);
	EXPECT_EQ(af->constraints[0]->name, "h2");
	EXPECT_EQ(af->constraints[1]->name, "h4");
	af->NewBody("n");
	af->NewConstraint("k");
	// A new constraint starts on the first body of the list, which is "c" once "b" is gone.
	EXPECT_EQ(af->constraints[2]->body1, "c");
	EXPECT_EQ(af->constraints[2]->type, DECLAF_CONSTRAINT_UNIVERSALJOINT);
	af->RenameConstraint("K", "j");
	EXPECT_EQ(af->constraints[2]->name, "j");
	af->DeleteConstraint("h2");
	EXPECT_EQ(af->constraints.Num(), 2);
	// A constraint with the invalid type makes the whole rebuild fail rather than being left out.
	af->constraints[0]->type = DECLAF_CONSTRAINT_INVALID;
	EXPECT_FALSE(af->RebuildTextSource());

	kuAFVector v;
	v.Set(kuVec3(1.0f, 2.5f, -3.0f));
	kuStr s;
	EXPECT_STREQ(v.ToString(s, 2), "( 1.00, 2.50, -3.00 )");
}

}  // namespace
