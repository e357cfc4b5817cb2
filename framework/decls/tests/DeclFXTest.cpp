/*
 * Checks effect declarations: how each braced action becomes an event, how a later action borrows
 * from an earlier one, and what is printed. Looking an effect up parses it, and the parse also
 * looks up materials and entities it names, so those exist afterwards.
 */
#include "framework/decls/DeclFX.h"
#include "framework/decls/tests/DeclTestFixture.h"

namespace {

class DeclFXTest : public DeclTest {
protected:
	const kuDeclFX* FX(const char* name) { return static_cast<const kuDeclFX*>(declManager->FindType(DECL_FX, name)); }
};

TEST_F(DeclFXTest, Actions) {
	Put("fx/a.fx",
	    "fx boom {\n"
	    "\tbindto \"hand\"\n"
	    "\tstray\n"
	    "\t{ name \"flash\" light lights/round, 1, 0.5, 0.25, 200 delay 1 random 1, 3 }\n"
	    "\t{ name \"flash\" delay 2 }\n"
	    "\t{ uselight \"flash\" delay 0.5 }\n"
	    "\t{ uselight \"nosuch\" }\n"
	    "\t{ name \"m\" model m1 }\n"
	    "\t{ name \"m\" model m2 }\n"
	    "\t{ useModel \"m\" axis 0, 0, 2 }\n"
	    "\t{ delay 1 duration 2 }\n"
	    "\t{ shake 1, 2, 3, 1, 5 ignoreMaster sound snd/boom launch proj }\n"
	    "\t{ random 1, 3 delay 4 bogus }\n"
	    "}\n"
	    "fx cut { { light lights/x, 1, 1, 1 } }\n");
	Start();
	const kuDeclFX* fx = FX("boom");
	ASSERT_EQ(fx->events.Num(), 10);
	EXPECT_EQ(fx->joint, "hand");
	const kuFXSingleAction& first = fx->events[0];
	EXPECT_EQ(first.type, FX_LIGHT);
	EXPECT_EQ(first.data, "lights/round");
	EXPECT_FLOAT_EQ(first.lightColor.y, 0.5f);
	EXPECT_FLOAT_EQ(first.lightRadius, 200.0f);
	EXPECT_FLOAT_EQ(first.random1, 1.0f);
	EXPECT_FLOAT_EQ(first.random2, 3.0f);
	EXPECT_FLOAT_EQ(first.delay, 0.0f);  // "random" clears an earlier delay
	// the last earlier action of that name wins, its light copied
	EXPECT_EQ(fx->events[2].sibling, 1);
	// The second "flash" has no light of its own, so the copied radius is 0 and not the 200 of the
	// first.
	EXPECT_FLOAT_EQ(fx->events[2].lightRadius, 0.0f);
	EXPECT_EQ(fx->events[3].sibling, -1);
	EXPECT_EQ(fx->events[6].sibling, 5);
	EXPECT_EQ(fx->events[6].type, FX_MODEL);
	EXPECT_TRUE(fx->events[6].explicitAxis);
	// The axis 0, 0, 2 is normalised, so its z becomes 1.
	EXPECT_FLOAT_EQ(fx->events[6].axis[0].z, 1.0f);
	// An action with timing but no kind keeps the type -1.
	EXPECT_EQ(fx->events[7].type, -1);
	const kuFXSingleAction& shake = fx->events[8];
	EXPECT_EQ(shake.type, FX_LAUNCH);  // the last kind read decides
	EXPECT_TRUE(shake.shakeFalloff);
	EXPECT_FLOAT_EQ(shake.shakeImpulse, 5.0f);
	EXPECT_TRUE(shake.shakeIgnoreMaster);
	// Here delay follows random and therefore survives; the unknown word after it only warns.
	EXPECT_FLOAT_EQ(fx->events[9].delay, 4.0f);
	EXPECT_TRUE(Warned("FX File: bad token"));
	EXPECT_EQ(fx->GetState(), DS_PARSED);
	// precached
	EXPECT_NE(declManager->FindType(DECL_ENTITYDEF, "proj", false), nullptr);
	EXPECT_NE(declManager->FindType(DECL_MATERIAL, "lights/round", false), nullptr);

	testCommon.Clear();
	// The light in "cut" lacks the fifth value, the radius. Its error shows up only now because
	// Start does not parse.
	FX("cut");
	EXPECT_TRUE(Warned("FX decl 'cut' had a parse error"));

	const std::string printed = Run("printFX boom");
	EXPECT_NE(
	    printed.find("Parsed.\nCurrently referenced this level.\n10 events\nFX_LIGHT lights/round\nFX_LIGHT flash\n"),
	    std::string::npos)
	    << printed;
}

TEST_F(DeclFXTest, DefaultAndReparse) {
	Put("fx/a.fx", "fx bound { bindto \"hand\" { model m } }\n");
	Start();
	const kuDeclFX* missing = FX("missing");
	EXPECT_EQ(missing->GetState(), DS_DEFAULTED);
	ASSERT_EQ(missing->events.Num(), 1);
	EXPECT_EQ(missing->events[0].type, FX_MODEL);
	EXPECT_EQ(missing->events[0].data, "_default");
	EXPECT_FLOAT_EQ(missing->events[0].duration, 5.0f);
	testCommon.prints.clear();
	missing->Print();
	EXPECT_EQ(testCommon.prints, "1 events\nFX_MODEL _default\n");
	testCommon.prints.clear();
	missing->List();
	EXPECT_EQ(testCommon.prints, "missing, 1 stages\n");

	kuDecl* bound = const_cast<kuDeclFX*>(FX("bound"));
	// The new text takes effect once Invalidate and EnsureNotPurged have parsed it again.
	bound->SetText("fx bound { { model n } }");
	bound->Invalidate();
	bound->EnsureNotPurged();
	// The new text has no bindto, and the joint of the first parse is kept.
	EXPECT_EQ(FX("bound")->joint, "hand");
	EXPECT_EQ(FX("bound")->events.Num(), 1);
}

}  // namespace
