// Navigation settings: the block a navigation file carries, written and read
// back, its keys and errors, stand-alone settings files, entity definitions.

#include <gtest/gtest.h>

#include "aas/AASFile.h"
#include "framework/decls/tests/DeclTestFixture.h"
#include "kulib/Lexer.h"

namespace {

// Checks navigation settings through each way they are filled: parsed from a text block, read from
// a settings file, taken from an entity definition's dictionary. The helpers clear the shared
// testCommon record before they run the code, so warnings and errors read after a call belong to
// that call. Results are compared exactly, floats included. The last test turns to a question
// asked of finished settings: whether a named entity can use them.
class AASSettingsTest : public DeclTest {
protected:
	// LEXER_NOFATALERRORS makes a syntax error come back as a false result instead of an
	// exception. Both the parser's return value and the lexer's error state must be good for the
	// text to count as accepted.
	bool Parse(kuAASSettings& s, const char* text) {
		kuLexer src(text, static_cast<int>(strlen(text)), "settings", LEXER_NOFATALERRORS | LEXER_NOSTRINGESCAPES);
		testCommon.Clear();
		return s.FromParser(src) && !src.HadError();
	}
	// Leaves out invGravityDir, so a test that cares about it compares it separately. The box loop
	// runs to a's count, which is why the counts are compared first.
	static void ExpectEqual(const kuAASSettings& a, const kuAASSettings& b) {
		EXPECT_EQ(a.numBoundingBoxes, b.numBoundingBoxes);
		for (int i = 0; i < a.numBoundingBoxes; i++) {
			EXPECT_EQ(a.boundingBoxes[i], b.boundingBoxes[i]);
		}
		EXPECT_EQ(a.usePatches, b.usePatches);
		EXPECT_EQ(a.writeBrushMap, b.writeBrushMap);
		EXPECT_EQ(a.playerFlood, b.playerFlood);
		EXPECT_EQ(a.allowSwimReachabilities, b.allowSwimReachabilities);
		EXPECT_EQ(a.allowFlyReachabilities, b.allowFlyReachabilities);
		EXPECT_EQ(a.fileExtension, b.fileExtension);
		EXPECT_EQ(a.gravity, b.gravity);
		EXPECT_EQ(a.gravityDir, b.gravityDir);
		EXPECT_EQ(a.gravityValue, b.gravityValue);
		EXPECT_EQ(a.maxStepHeight, b.maxStepHeight);
		EXPECT_EQ(a.maxBarrierHeight, b.maxBarrierHeight);
		EXPECT_EQ(a.maxWaterJumpHeight, b.maxWaterJumpHeight);
		EXPECT_EQ(a.maxFallHeight, b.maxFallHeight);
		EXPECT_EQ(a.minFloorCos, b.minFloorCos);
		EXPECT_EQ(a.tt_barrierJump, b.tt_barrierJump);
		EXPECT_EQ(a.tt_startCrouching, b.tt_startCrouching);
		EXPECT_EQ(a.tt_waterJump, b.tt_waterJump);
		EXPECT_EQ(a.tt_startWalkOffLedge, b.tt_startWalkOffLedge);
	}
	// Requires run to throw kuException, then returns the last error recorded, or an empty string
	// when none was.
	std::string ErrorOf(const std::function<void()>& run) {
		testCommon.Clear();
		EXPECT_THROW(run(), kuException);
		return testCommon.errors.empty() ? "" : testCommon.errors.back();
	}
};

TEST_F(AASSettingsTest, WrittenAndReadBackAreEqual) {
	kuAASSettings s;
	s.numBoundingBoxes = 2;
	// Box 0 keeps what the constructor gave it. The fractions 96.5 and 18.25 are exact in binary.
	s.boundingBoxes[1] = kuBounds(kuVec3(-32, -32, 0), kuVec3(32, 32, 96.5f));
	s.allowFlyReachabilities = true;
	s.playerFlood = true;
	s.fileExtension = "aas96";
	s.gravity = kuVec3(0, 0, -800);
	s.maxStepHeight = 18.25f;
	s.tt_waterJump = 321;
	kuFile* fp = fileSystem->OpenFileWrite("settings.txt");
	ASSERT_NE(fp, nullptr);
	// The leading word is written here because WriteToFile supplies the block alone, while
	// FromFile refuses a file that does not start with it.
	fp->WriteFloatString("settings\n");
	s.WriteToFile(fp);
	fileSystem->CloseFile(fp);

	kuAASSettings r;
	testCommon.Clear();
	EXPECT_TRUE(r.FromFile("settings.txt"));
	EXPECT_EQ(testCommon.prints, "loading settings.txt\n");
	EXPECT_TRUE(testCommon.warnings.empty());
	// Only the gravity vector was set above, and reading derives the rest: (0 0 -800) has length
	// 800 and direction (0 0 -1). The expected side is given the same values by hand.
	s.gravityDir = kuVec3(0, 0, -1);
	s.gravityValue = 800;
	ExpectEqual(r, s);
	EXPECT_EQ(r.invGravityDir, kuVec3(0, 0, 1));
}

TEST_F(AASSettingsTest, KeysOfABlock) {
	kuAASSettings s;
	// The unknown key has no value after it, so parsing must resume at the very next token.
	EXPECT_TRUE(Parse(s, "{ gravity = (0 0 -800) unknownKey maxFallHeight = 99 }"));
	EXPECT_EQ(s.gravityDir, kuVec3(0, 0, -1));
	EXPECT_EQ(s.invGravityDir, kuVec3(0, 0, 1));
	EXPECT_EQ(s.gravityValue, 800.0f);
	EXPECT_EQ(s.maxFallHeight, 99.0f);  // read after the unknown key
	ASSERT_EQ(testCommon.warnings.size(), 1u);
	EXPECT_NE(testCommon.warnings[0].find("invalid token 'unknownKey'"), std::string::npos);
	EXPECT_EQ(s.numBoundingBoxes, 1);  // the default box stays

	kuAASSettings x;
	// A fileExtension without an equals sign does not fail the block, unlike the number key
	// refused below. When the key is repeated, the later value wins.
	EXPECT_TRUE(Parse(x, "{ fileExtension aas64 maxStepHeight = 2 fileExtension = \"aas96\" }"));
	EXPECT_EQ(x.fileExtension, "aas96");
	EXPECT_EQ(x.maxStepHeight, 2.0f);

	kuAASSettings e;
	// An empty list is accepted with a warning, and it replaces the default box, leaving a count
	// of 0.
	EXPECT_TRUE(Parse(e, "{ bboxes { } }"));
	EXPECT_EQ(e.numBoundingBoxes, 0);
	ASSERT_EQ(testCommon.warnings.size(), 1u);
	EXPECT_NE(testCommon.warnings[0].find("no valid bounding box"), std::string::npos);

	// In order: no opening brace, no equals sign, no dash between the corners, five boxes in one
	// list, and text that ends inside the list.
	const char* refused[] = {
	    "maxStepHeight 3 }",
	    "{ maxStepHeight 3 }",
	    "{ bboxes { (0 0 0) (1 1 1) } }",
	    "{ bboxes { (0 0 0)-(1 1 1) (0 0 0)-(1 1 1) (0 0 0)-(1 1 1) (0 0 0)-(1 1 1) (0 0 0)-(1 1 1) } }",
	    "{ bboxes { (0 0 0)-(1 1 1)",
	    // numbers past a float's range, which would be written as "inf" and not read back
	    "{ gravity = (0 0 -1e66) }",
	    "{ maxStepHeight = 1e39 }",
	    "{ bboxes { (0 0 0)-(1 1 1e40) } }",
	};
	for (const char* text : refused) {
		kuAASSettings r;
		EXPECT_FALSE(Parse(r, text)) << text;
		// Even after a refusal the count must stay within the limit, since code that loops up to
		// it indexes boundingBoxes.
		EXPECT_LE(r.numBoundingBoxes, MAX_AAS_BOUNDING_BOXES);
	}
}

TEST_F(AASSettingsTest, FileAndDefinitionErrors) {
	kuAASSettings s;
	// The text begins with WARNING, yet a file that cannot be loaded ends in an exception.
	EXPECT_EQ(ErrorOf([&] { s.FromFile("none.txt"); }), "WARNING: couldn't load none.txt\n");
	PutWritten("notsettings.txt", "something { }");
	EXPECT_EQ(ErrorOf([&] { s.FromFile("notsettings.txt"); }), "notsettings.txt is not a settings file");
	// the lexer of a settings file reports its own errors as engine errors
	PutWritten("bad.txt", "settings { maxStepHeight 3 }");
	EXPECT_NE(ErrorOf([&] { s.FromFile("bad.txt"); }).find("bad.txt"), std::string::npos);

	kuDict dict;
	const char* keys[] = {"mins",
	                      "maxs",
	                      "usePatches",
	                      "writeBrushMap",
	                      "playerFlood",
	                      "allowSwimReachabilities",
	                      "allowFlyReachabilities",
	                      "fileExtension",
	                      "gravity",
	                      "maxStepHeight",
	                      "maxBarrierHeight",
	                      "maxWaterJumpHeight",
	                      "maxFallHeight",
	                      "minFloorCos",
	                      "tt_barrierJump",
	                      "tt_startCrouching",
	                      "tt_waterJump",
	                      "tt_startWalkOffLedge"};
	// Each pass holds the keys before the current one, so FromDict must name exactly the next: an
	// empty dictionary reports mins, and with mins set it reports maxs. The array therefore has to
	// follow the order in which FromDict looks keys up.
	for (const char* key : keys) {
		EXPECT_EQ(ErrorOf([&] { s.FromDict("aas_test", &dict); }),
		          std::string("Missing '") + key + "' in entityDef 'aas_test'");
		dict.Set(key, "2");
	}
	// The vector keys get real values in place of the filler. The others keep "2", which reads as
	// the text "2", the number 2 or true, depending on the field.
	dict.Set("mins", "-8 -8 0");
	dict.Set("maxs", "8 8 64");
	dict.Set("gravity", "0 0 -400");
	EXPECT_TRUE(s.FromDict("aas_test", &dict));
	EXPECT_EQ(s.boundingBoxes[0], kuBounds(kuVec3(-8, -8, 0), kuVec3(8, 8, 64)));
	EXPECT_EQ(s.gravityValue, 400.0f);
	EXPECT_EQ(s.fileExtension, "2");
	EXPECT_EQ(s.tt_startWalkOffLedge, 2);
	EXPECT_TRUE(s.usePatches);
}

TEST_F(AASSettingsTest, ValidEntity) {
	Put("def/monsters.def",
	    "entityDef monster_small { \"use_aas\" \"AAS48\" \"mins\" \"-8 -8 0\" \"maxs\" \"8 8 64\" }\n"
	    "entityDef monster_sized { \"use_aas\" \"aas48\" \"size\" \"32 32 72\" }\n"
	    "entityDef monster_large { \"use_aas\" \"aas48\" \"size\" \"64 64 72\" }\n"
	    "entityDef monster_other { \"use_aas\" \"aas96\" }\n"
	    "entityDef monster_none { }\n");
	Start();
	kuAASSettings s;
	// The entity says AAS48 and still matches, so the extension is compared without regard to
	// case.
	EXPECT_TRUE(s.ValidEntity("monster_small"));
	EXPECT_TRUE(s.ValidEntity("monster_sized"));
	EXPECT_FALSE(s.ValidEntity("monster_other"));
	EXPECT_FALSE(s.ValidEntity("monster_none"));
	EXPECT_FALSE(s.ValidEntity("monster_missing"));
	// This name is not among the definitions above; it is accepted only once playerFlood is on.
	EXPECT_FALSE(s.ValidEntity("info_player_start"));
	s.playerFlood = true;
	EXPECT_TRUE(s.ValidEntity("info_player_start"));
	// A matching extension with a size that does not fit is an error, not a plain false: 64 64 72
	// is as tall as monster_sized but twice as wide.
	EXPECT_EQ(ErrorOf([&] { s.ValidEntity("monster_large"); }), "monster_large cannot use aas48\n");
}

}  // namespace
