/*
 * Checks how tables, skins and entity definitions are parsed, answer queries and fall back to a
 * default when their text is broken. A test writes declaration text with Put(), brings the manager
 * up with Start(), then looks declarations up by name and compares their state, their answers and
 * the warnings collected in testCommon. The files are written before Start(), and pointers from a
 * lookup are used only while that manager runs.
 */
#include "framework/decls/DeclEntityDef.h"
#include "framework/decls/DeclSkin.h"
#include "framework/decls/DeclTable.h"
#include "framework/decls/tests/DeclTestFixture.h"
#include "renderer/materials/Material.h"
#include "ui/UserInterface.h"

namespace {

// ---- tables

class DeclTableTest : public DeclTest {
protected:
	// Rewrites the one file and restarts the manager, so a test can run through many bodies under
	// the same name. The table of the previous call must not be used after this. Clearing
	// testCommon first keeps an earlier body's warnings from satisfying a later check.
	const kuDeclTable* Table(const char* body) {
		Put("materials/t.mtr", std::string("table t ") + body + "\n");
		testCommon.Clear();
		if (started) {
			declManager->Shutdown();
		}
		Start();
		return static_cast<const kuDeclTable*>(declManager->FindType(DECL_TABLE, "t"));
	}
};

// The index is a fraction of the table. Without clamp it wraps, and the last value blends into the
// first: { 0, 1 } at 0.75 is position 1.5, halfway from 1 back to 0, so 0.5; -0.25 wraps to the
// same place. With clamp the range ends on the last value: { 1, 2, 3 } at 0.25 is position 0.5, so
// 1.5. With snap the fraction is dropped: 0.99 of three values is position 2.97, so the third. An
// empty table parses and yields 1.
TEST_F(DeclTableTest, Lookups) {
	const struct {
		const char* body;
		float index;
		float expected;
	} cases[] = {
	    {"{ { 0, 1 } }", 0.0f, 0.0f},
	    {"{ { 0, 1 } }", 0.25f, 0.5f},
	    {"{ { 0, 1 } }", 0.5f, 1.0f},
	    {"{ { 0, 1 } }", 0.75f, 0.5f},
	    {"{ { 0, 1 } }", 1.0f, 0.0f},
	    {"{ { 0, 1 } }", -0.25f, 0.5f},
	    {"{ { 0, 1 } }", 3.25f, 0.5f},
	    {"{ clamp { 0, 1 } }", 0.5f, 0.5f},
	    {"{ clamp { 0, 1 } }", 1.0f, 1.0f},
	    {"{ clamp { 0, 1 } }", 7.0f, 1.0f},
	    {"{ clamp { 0, 1 } }", -3.0f, 0.0f},
	    {"{ snap { 1, 2, 3 } }", 0.5f, 2.0f},
	    {"{ snap { 1, 2, 3 } }", 0.99f, 3.0f},
	    {"{ { 1, 2, 3 } snap }", 0.5f, 2.0f},
	    {"{ clamp { 1, 2 } { 3 } }", 1.0f, 3.0f},
	    {"{ clamp { 1, 2 } { 3 } }", 0.25f, 1.5f},
	    // one value: that value everywhere
	    {"{ { 7 } }", 0.0f, 7.0f},
	    {"{ { 7 } }", 0.6f, 7.0f},
	    {"{ { -2.5 } }", -4.0f, -2.5f},
	    {"{ }", 0.5f, 1.0f},
	};
	for (const auto& c : cases) {
		const kuDeclTable* table = Table(c.body);
		EXPECT_EQ(table->GetState(), DS_PARSED) << c.body;
		EXPECT_FLOAT_EQ(table->TableLookup(c.index), c.expected) << c.body << " at " << c.index;
	}
}

TEST_F(DeclTableTest, SyntaxErrorsWarnAndDefault) {
	const struct {
		const char* body;
		const char* warning;
	} cases[] = {
	    {"{ { 1, 2, } }", "expected float value, found '}'"},
	    {"{ { 1 2 } }", "expected comma or brace"},
	    {"{ wrap { 1 } }", "unknown token 'wrap'"},
	    {"{ { 1,", "couldn't read expected floating point number"},
	};
	for (const auto& c : cases) {
		const kuDeclTable* table = Table(c.body);
		EXPECT_EQ(table->GetState(), DS_DEFAULTED) << c.body;
		EXPECT_TRUE(Warned(c.warning)) << c.body;
		// The match stops before the number, so the line reported is left open.
		EXPECT_TRUE(Warned("file materials/t.mtr, line ")) << c.body;
		// the default "{ { 0 } }" yields its one value
		EXPECT_FLOAT_EQ(table->TableLookup(0.3f), 0.0f);
		EXPECT_TRUE(testCommon.fatalErrors.empty());
	}
}

// ---- skins

class DeclSkinTest : public DeclTest {
protected:
	void SetUp() override {
		DeclTest::SetUp();
		Put("materials/m.mtr",
		    "a { { map a } }\nb { { map b } }\nc { { map c } }\nhidden { }\n"
		    "monitor { guisurf guis/x.gui }\n");
		// the GUI surface loads its GUI, whose windows register the default font: one without glyphs
		std::string font = "kuf*";
		// Each value goes in as two bytes, high byte first: -10 becomes 255, 246. Zero bytes
		// survive because Put() writes by the string's size.
		for (int v : {48, 40, -10, 0}) {
			font += (char)((v >> 8) & 255);
			font += (char)(v & 255);
		}
		Put("newfonts/Arial_Narrow/48.dat", font);
		// The unclosed skin stands last, since nothing after it could be told apart from its body.
		Put("skins/s.skin",
		    "skin all_to_a { model models/one \"*\" a b c }\n"
		    "skin b_to_c { model models/one model models/two b c }\n"
		    "skin broken { b");
		Start();
	}
	void TearDown() override {
		uiManager->Shutdown();  // the GUI surface's GUI
		DeclTest::TearDown();
	}
	// The tests compare pointers, so they rely on one name giving the same material at each call.
	const kuMaterial* M(const char* name) { return declManager->FindMaterial(name); }
};

TEST_F(DeclSkinTest, Remapping) {
	const kuDeclSkin* all = declManager->FindSkin("all_to_a");
	ASSERT_NE(all, nullptr);
	EXPECT_EQ(all->GetState(), DS_PARSED);
	EXPECT_EQ(all->RemapShaderBySkin(M("b")), M("a"));  // the wildcard hides the pair after it
	EXPECT_EQ(all->RemapShaderBySkin(M("c")), M("a"));
	// This material has no stages but draws through its GUI surface, so unlike "hidden" it is
	// replaced.
	EXPECT_EQ(all->RemapShaderBySkin(M("monitor")), M("a"));
	EXPECT_EQ(all->RemapShaderBySkin(M("hidden")), M("hidden"));  // not drawn: kept
	EXPECT_EQ(all->RemapShaderBySkin(nullptr), nullptr);

	const kuDeclSkin* bc = declManager->FindSkin("b_to_c");
	EXPECT_EQ(bc->RemapShaderBySkin(M("b")), M("c"));
	// Without a wildcard, a material that no pair names comes back unchanged.
	EXPECT_EQ(bc->RemapShaderBySkin(M("a")), M("a"));
	EXPECT_EQ(bc->GetNumModelAssociations(), 2);
	EXPECT_STREQ(bc->GetAssociatedModel(1), "models/two");
	// Indexes run from 0, so 2 is one past the end; out of range on either side gives an empty
	// string, not null.
	EXPECT_STREQ(bc->GetAssociatedModel(2), "");
	EXPECT_STREQ(bc->GetAssociatedModel(-1), "");
}

TEST_F(DeclSkinTest, CutPairDefaultsToDefaultMaterial) {
	const kuDeclSkin* broken = declManager->FindSkin("broken");
	EXPECT_EQ(broken->GetState(), DS_DEFAULTED);
	EXPECT_TRUE(Warned("file skins/s.skin, line 3: Unexpected end of file"));
	// The text never names "a": the default skin maps it all the same, and nothing of the broken
	// text is kept.
	EXPECT_EQ(broken->RemapShaderBySkin(M("a")), M("_default"));
	EXPECT_EQ(broken->GetNumModelAssociations(), 0);
}

TEST_F(DeclSkinTest, SkinsWithoutFiles) {
	// named after a material: generated, "_default" becomes that material
	const kuDeclSkin* generated = declManager->FindSkin("c");
	EXPECT_EQ(generated->GetState(), DS_PARSED);
	EXPECT_EQ(generated->RemapShaderBySkin(M("_default")), M("c"));
	EXPECT_EQ(generated->RemapShaderBySkin(M("a")), M("a"));
	EXPECT_EQ(generated->GetTextLength(), 0);  // made again at the next parse

	// Neither a skin nor a material has this name, so the result is the default skin rather than
	// null.
	const kuDeclSkin* none = declManager->FindSkin("nothing_at_all");
	EXPECT_EQ(none->GetState(), DS_DEFAULTED);
	EXPECT_EQ(none->RemapShaderBySkin(M("a")), M("_default"));
}

// ---- entity definitions

class DeclEntityDefTest : public DeclTest {
protected:
	const kuDeclEntityDef* Def(const char* name) {
		return static_cast<const kuDeclEntityDef*>(declManager->FindType(DECL_ENTITYDEF, name));
	}
	// Joins the pairs in the dictionary's own order, so comparisons with the result check order as
	// well as content.
	static std::string Pairs(const kuDeclEntityDef* def) {
		std::string out;
		for (int i = 0; i < def->dict.GetNumKeyVals(); i++) {
			out += def->dict.GetKeyVal(i)->GetKey().c_str();
			out += "=";
			out += def->dict.GetKeyVal(i)->GetValue().c_str();
			out += ";";
		}
		return out;
	}
};

TEST_F(DeclEntityDefTest, PairsAndInheritance) {
	Put("def/a.def",
	    "entityDef repeat { \"a\" \"1\" \"b\" \"2\" \"a\" \"3\" }\n"
	    "entityDef renamed { \"classname\" \"other\" \"n\" 12 }\n"
	    "entityDef one { \"k\" \"one\" \"only1\" \"x\" }\n"
	    "entityDef two { \"k\" \"two\" \"only2\" \"y\" }\n"
	    "entityDef child { \"inherit\" \"one\" \"inherit2\" \"two\" \"own\" \"z\" }\n"
	    "entityDef own_wins { \"inherit\" \"one\" \"k\" \"mine\" }\n"
	    "entityDef orphan { \"inherit\" \"missing\" \"v\" \"1\" }\n"
	    "entityDef loop_a { \"inherit\" \"loop_b\" \"a\" \"1\" }\n"
	    "entityDef loop_b { \"inherit\" \"loop_a\" \"b\" \"2\" }\n"
	    "mapDef map_one { \"inherit\" \"one\" }\n");
	Start();
	// A repeated key takes the later value but keeps its first place, and classname is added at
	// the end.
	EXPECT_EQ(Pairs(Def("repeat")), "a=3;b=2;classname=repeat;");
	EXPECT_TRUE(Warned("file def/a.def, line 1: 'a' already defined"));
	// The definition's own name replaces a classname given in the text, and a value, unlike a key,
	// may be unquoted.
	EXPECT_EQ(Pairs(Def("renamed")), "classname=renamed;n=12;");

	const kuDeclEntityDef* child = Def("child");
	// Both parents have "k"; the first one inherited wins, as a parent only fills in keys that are
	// still absent.
	EXPECT_STREQ(child->dict.GetString("k"), "one");
	EXPECT_STREQ(child->dict.GetString("only1"), "x");
	EXPECT_STREQ(child->dict.GetString("only2"), "y");
	EXPECT_STREQ(child->dict.GetString("own"), "z");
	// The inherit keys themselves are removed once they have been followed.
	EXPECT_EQ(child->dict.MatchPrefix("inherit"), nullptr);
	EXPECT_STREQ(Def("own_wins")->dict.GetString("k"), "mine");

	// Cleared here so that the warning below must come from looking up "orphan": a definition is
	// parsed when first asked for, not in Start().
	testCommon.Clear();
	const kuDeclEntityDef* orphan = Def("orphan");
	EXPECT_EQ(Pairs(orphan), "v=1;classname=orphan;");
	EXPECT_TRUE(Warned("Unknown entityDef 'missing' inherited by 'orphan'"));

	// Parents that name each other must not recurse forever; each side still ends up with the
	// other's key.
	const kuDeclEntityDef* loopA = Def("loop_a");
	EXPECT_STREQ(loopA->dict.GetString("b"), "2");
	EXPECT_STREQ(Def("loop_b")->dict.GetString("a"), "1");

	// The parent "one" is an entityDef, so a mapDef inherits across declaration types.
	const kuDeclEntityDef* mapOne = static_cast<const kuDeclEntityDef*>(declManager->FindType(DECL_MAPDEF, "map_one"));
	EXPECT_STREQ(mapOne->dict.GetString("k"), "one");
}

TEST_F(DeclEntityDefTest, BrokenTextDefaults) {
	Put("def/a.def",
	    "entityDef bare { key \"v\" }\n"
	    "entityDef cut { \"key\"");
	Start();
	const kuDeclEntityDef* bare = Def("bare");
	EXPECT_EQ(bare->GetState(), DS_DEFAULTED);
	EXPECT_EQ(Pairs(bare), "DEFAULTED=1;classname=bare;");
	EXPECT_TRUE(Warned("file def/a.def, line 1: Expected quoted string, but found 'key'"));
	EXPECT_TRUE(testCommon.fatalErrors.empty());

	testCommon.Clear();
	EXPECT_EQ(Run("printEntityDef bare").find("DEFAULTED = 1"), std::string::npos);
	const_cast<kuDeclEntityDef*>(bare)->Print();
	// Print() adds to the output the command left, which was just found to lack this pair, so the
	// match can only come from Print().
	EXPECT_NE(testCommon.prints.find("DEFAULTED = 1\nclassname = bare\n"), std::string::npos);
}

}  // namespace
