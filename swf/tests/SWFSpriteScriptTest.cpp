// The script interface of movie clips: the shared prototype's names, order
// and read-only records, every property read and written by game code and by
// assembled movies (members and numbered properties) on a placed clip and on
// the main timeline, the warnings of a missing entry, the functions with
// their argument errors, depth swaps and duplicates, brightness, materials by
// name, and objects whose clip is gone. A clip prototype built by a static
// initialiser (before the base library starts) comes out whole.

#include <cmath>
#include <functional>
#include <memory>

#include "framework/decls/tests/DeclTestFixture.h"
#include "renderer/images/Image.h"
#include "renderer/materials/Material.h"
#include "swf/tests/SWFActionAssembler.h"
#include "swf/tests/SWFTimelineWriter.h"

namespace {

using strings_t = std::vector<std::string>;
using A = kuActionAssembler;

// What a prototype held when a static initialiser of this program built it.
struct staticBuild_t {
	// Counts and text copied out of the prototype, so that nothing here refers to it once it is
	// destroyed; the test compares these after main has begun.
	int variables = 0;
	strings_t names;
	int natives = 0;
	int readOnly = 0;
};
// Builds a prototype of its own on the stack and walks its variables by index, so the order of
// names is recorded along with the counts.
staticBuild_t BuildBeforeMain() {
	staticBuild_t out;
	kuSWFScriptObject_SpriteInstancePrototype early;
	out.variables = early.NumVariables();
	for (int i = 0; i < early.NumVariables(); i++) {
		const kuSWFScriptObject::swfNamedVar_t& v = early.GetVariableAt(i);
		// A std::string copy is taken because the name belongs to the prototype, which ends with
		// this function.
		out.names.push_back(v.name.c_str());
		// The bool adds 0 or 1, which makes this a count of the records with a native accessor.
		out.natives += v.native != nullptr;
		out.readOnly += (v.flags & kuSWFScriptObject::PF_READONLY) != 0;
	}
	return out;
}
// The initialiser calls a function that builds objects, so it runs during static initialisation.
// C++ sets no order between that and the statics of other translation units, so the prototype's
// constructor may not lean on them.
const staticBuild_t staticBuild = BuildBeforeMain();

// The order matters as well as the names: eight functions come first and thirty natively backed
// properties follow, 38 in all. The test of objects without a clip takes indices 0 to 7 as the
// functions, so a new function belongs within that first run and that count must follow it.
const strings_t prototypeOrder = {"duplicateMovieClip",
                                  "gotoAndPlay",
                                  "gotoAndStop",
                                  "swapDepths",
                                  "nextFrame",
                                  "prevFrame",
                                  "play",
                                  "stop",
                                  "_x",
                                  "_y",
                                  "_xscale",
                                  "_yscale",
                                  "_alpha",
                                  "_brightness",
                                  "_visible",
                                  "_width",
                                  "_height",
                                  "_rotation",
                                  "_name",
                                  "_currentframe",
                                  "_totalframes",
                                  "_target",
                                  "_framesloaded",
                                  "_droptarget",
                                  "_url",
                                  "_highquality",
                                  "_focusrect",
                                  "_soundbuftime",
                                  "_quality",
                                  "_mousex",
                                  "_mousey",
                                  "_stereoDepth",
                                  "_itemindex",
                                  "material",
                                  "materialWidth",
                                  "materialHeight",
                                  "xOffset",
                                  "onEnterFrame"};

// Kind and text together, so that an integer 7 and a string "7" show differently; undefined comes
// out as "undefined [undefined]".
std::string Show(const kuSWFScriptVar& v) {
	return std::string(v.TypeOf()) + " " + v.ToString().c_str();
}

// Same kind, and the same value (floats to a thousandth).
::testing::AssertionResult Same(const kuSWFScriptVar& got, const kuSWFScriptVar& want) {
	// The kinds must agree before any value is looked at: an integer 1 does not match a float 1.0.
	// The property tables rely on this to tell a default of one kind from a computed value of
	// another.
	bool same = got.GetType() == want.GetType();
	if (same && want.GetType() == kuSWFScriptVar::SWF_VAR_FLOAT) {
		same = std::fabs(got.GetFloat() - want.GetFloat()) < 1e-3f;
	} else if (same) {
		// Kinds other than float are compared by their text, which also lets two undefined values
		// count as the same.
		same = kuStr::Cmp(got.ToString().c_str(), want.ToString().c_str()) == 0;
	}
	if (same) {
		return ::testing::AssertionSuccess();
	}
	return ::testing::AssertionFailure() << "got " << got.GetType() << " " << Show(got) << ", want " << want.GetType()
	                                     << " " << Show(want);
}

// Fixture with one small movie, rebuilt for each test. Game code reaches the clips through the raw
// pointers below, script code through Run, and both work on the same instances, so a value written
// one way can be read the other way.
class SWFSpriteScriptTest : public DeclTest {
protected:
	void SetUp() override {
		DeclTest::SetUp();
		// The material's text is put in place ahead of Start, and the images are initialised ahead
		// of Load; the material test later finds this declaration by its name.
		Put("materials/swfscript.mtr", "swfscript/known { { map _white } }\n");
		Start();
		globalImages->Init();
		Load();
	}
	void TearDown() override {
		// The movie is destroyed first, while the declarations and images its clips may point to
		// are still up.
		swf.reset();
		// The mouse position is static and outlives the movie, so a position set by one test would
		// otherwise carry over into the next.
		kuSWF::mouseX = -1;
		kuSWF::mouseY = -1;
		DeclTest::TearDown();
		globalImages->Shutdown();
	}
	// Sprite 10 of three frames (the last labelled "end") placed as "clip" at depth 5, scaled by 2, moved to
	// (20, 30) and at half alpha, and as "other" at depth 7; the main timeline has one frame.
	void Load() {
		// The old movie goes before the new one is built. From here until they are assigned again,
		// root, clip and other point at nothing usable, so a caller must not keep copies of them
		// across a Load.
		swf.reset();
		const bytes_t defs = DefineSprite(10, {bytes_t(), bytes_t(), Label("end")});
		// Multipliers are in 256ths: 128 gives an alpha of 0.5, and 256 leaves a colour channel at
		// 1.
		const placeCxform_t half{.mul = std::vector<int>{256, 256, 256, 128}};
		// Scales are 16.16 fixed point, so 2 << 16 is 2.0. Translations are in twips, twenty to a
		// pixel: 400 gives an x of 20 and 600 a y of 30.
		PutGameFile(
		    "swf/spritescript.swf",
		    TimelineMovie(
		        defs, {Place({.depth = 5,
		                      .character = 10,
		                      .matrix = placeMatrix_t{.scale = std::make_pair(2 << 16, 2 << 16), .tx = 400, .ty = 600},
		                      .cxform = half,
		                      .name = "clip"}) +
		               Place({.depth = 7, .character = 10, .name = "other"})}));
		swf = std::make_unique<kuSWF>("spritescript");
		RemoveGameFile("swf/spritescript.swf");
		// A failed ASSERT returns from Load alone, not from the test that called it.
		ASSERT_TRUE(swf->IsLoaded());
		swf->Activate(true);
		root = swf->GetMainSpriteInstance();
		clip = root->FindChildSprite("clip");
		other = root->FindChildSprite("other");
		ASSERT_NE(clip, nullptr);
		ASSERT_NE(other, nullptr);
		// Whatever loading had to say is dropped, so a test that expects no warnings starts from
		// an empty list.
		testCommon.Clear();
	}
	// Runs the bytes as the main timeline's own code, with the root's script object as the object
	// called on, and returns what the code returned. The root's function is reused, so its
	// previous code is replaced by this call.
	kuSWFScriptVar Run(const actionBytes_t& code) {
		// The function is given a bare pointer and a length. Keeping the block in the fixture
		// makes the bytes outlive the call, where the argument could be a temporary.
		blocks.push_back(code);
		kuSWFScriptFunction_Script* f = root->actionScript;
		f->data = blocks.back().data();
		f->length = static_cast<int>(blocks.back().size());
		return f->Call(root->GetScriptObject(), kuSWFParmList());
	}
	// Pushes a value as the literal of its own kind, so the script writes exactly what game code
	// would. The default case turns the value into text, which is right for strings; an undefined
	// or an object would arrive as a string, so table rows must not write those.
	static void Push(A& a, const kuSWFScriptVar& v) {
		switch (v.GetType()) {
			case kuSWFScriptVar::SWF_VAR_FLOAT:
				a.Float(v.GetFloat());
				break;
			case kuSWFScriptVar::SWF_VAR_INTEGER:
				a.Int(v.GetInteger());
				break;
			case kuSWFScriptVar::SWF_VAR_BOOL:
				a.Bool(v.GetBool());
				break;
			default:
				a.Str(v.ToString().c_str());
				break;
		}
	}
	// Finds the number that the numbered property actions use for a name, by walking the table up
	// to its empty last name. -1 means that the name has no number, and callers must then skip it
	// in that mode.
	static int PropertyNumber(const char* name) {
		for (int i = 0; GetPropertyName(i)[0] != '\0'; i++) {
			if (kuStr::Cmp(GetPropertyName(i), name) == 0) {
				return i;
			}
		}
		return -1;
	}

	// Owns the movie; the three pointers after it are borrowed from it and change with Load.
	std::unique_ptr<kuSWF> swf;
	kuSWFSpriteInstance* root = nullptr;
	// A test that removes the entry at depth 5 must stop using this pointer as the placed clip,
	// since the slot can be given out again.
	kuSWFSpriteInstance* clip = nullptr;
	kuSWFSpriteInstance* other = nullptr;
	// Code blocks that script functions point into. They are kept until the fixture ends, and are
	// not cleared by Load.
	std::vector<actionBytes_t> blocks;
};

// Compares the record made during static initialisation with the expected list, then checks that
// the global prototype agrees and that clips really use it.
TEST_F(SWFSpriteScriptTest, APrototypeBuiltBeforeTheLibraryStartsIsWhole) {
	EXPECT_EQ(staticBuild.variables, 38);
	EXPECT_EQ(staticBuild.names, prototypeOrder);
	// 38 variables less the eight functions, which have no native accessor.
	EXPECT_EQ(staticBuild.natives, 30);
	EXPECT_EQ(staticBuild.readOnly, 13);
	// the global one, also built before main
	ASSERT_EQ(spriteInstanceScriptObjectPrototype.NumVariables(), 38);
	for (int i = 0; i < 38; i++) {
		EXPECT_STREQ(spriteInstanceScriptObjectPrototype.GetVariableAt(i).name.c_str(), prototypeOrder[i].c_str());
	}
	// The same address, not an equal copy: clips share one prototype, so a change to it would show
	// in all that point to it.
	EXPECT_EQ(clip->GetScriptObject()->GetPrototype(), &spriteInstanceScriptObjectPrototype);
}

// One row per property: read-only or not, the main timeline's value, the clip's first value, a value written
// and what the clip reads afterwards.
struct spriteProperty_t {
	// The values carry their kind as well as their amount, since Same compares both. The value
	// written may be of another kind than the property, in which case the last field shows the
	// conversion: "-4" written to _y reads back as the float -4.
	const char* name;
	bool readOnly;
	kuSWFScriptVar onRoot;
	kuSWFScriptVar first;
	kuSWFScriptVar write;
	kuSWFScriptVar after;
};

std::vector<spriteProperty_t> PropertyRows() {
	using V = kuSWFScriptVar;
	return {
	    {"_x", false, V(0.0f), V(20.0f), V(12.5f), V(12.5f)},
	    {"_y", false, V(0.0f), V(30.0f), V("-4"), V(-4.0f)},
	    {"_xscale", false, V(1.0f), V(200.0f), V(50), V(50.0f)},
	    {"_yscale", false, V(1.0f), V(200.0f), V(150.0f), V(150.0f)},
	    {"_alpha", false, V(1.0f), V(0.5f), V(50), V(50.0f)},  // a multiplier: 50 stays 50
	    {"_brightness", false, V(1.0f), V(0.0f), V(0.5f), V(0.5f)},
	    {"_visible", false, V(true), V(true), V(0), V(false)},
	    {"_width", false, V(0.0f), V(0.0f), V(99), V(0.0f)},
	    {"_height", false, V(0.0f), V(0.0f), V(99), V(0.0f)},
	    {"_rotation", false, V(0.0f), V(0.0f), V(30), V(30.0f)},
	    {"_name", true, V(""), V("clip"), V("renamed"), V("clip")},
	    {"_currentframe", true, V(1), V(1), V(3), V(1)},
	    {"_totalframes", true, V(1), V(3), V(9), V(3)},
	    {"_target", true, V(""), V(""), V("x"), V("")},
	    {"_framesloaded", true, V(1), V(3), V(9), V(3)},
	    {"_droptarget", true, V(""), V(""), V("x"), V("")},
	    {"_url", true, V(""), V(""), V("x"), V("")},
	    {"_highquality", true, V(2), V(2), V(0), V(2)},
	    {"_focusrect", true, V(true), V(true), V(false), V(true)},
	    {"_soundbuftime", true, V(0), V(0), V(5), V(0)},
	    {"_quality", true, V("BEST"), V("BEST"), V("LOW"), V("BEST")},
	    // the main timeline's is the plain integer; the clip's follows the "_x" and "_y" written above
	    {"_mousex", true, V(400), V(380.0f), V(1), V(387.5f)},
	    {"_mousey", true, V(300), V(270.0f), V(1), V(304.0f)},
	    {"_stereoDepth", false, V(0), V(0), V(2.7f), V(2)},
	    {"_itemindex", false, V(0), V(0), V("7"), V(7)},
	    {"material", false, V(), V(), V(4), V()},
	    {"materialWidth", false, V(0), V(0), V(70000), V(70000 & 0xFFFF)},
	    {"materialHeight", false, V(0), V(0), V(12), V(12)},
	    {"xOffset", false, V(0.0f), V(0.0f), V(3.5f), V(3.5f)},
	    {"onEnterFrame", false, V(), V(), V("any kind"), V("any kind")},
	};
}

// Checks the prototype's records first, then repeats the same table of reads and writes by three
// routes, to show that they end in the same accessors.
TEST_F(SWFSpriteScriptTest, EveryPropertyThroughGameCodeMembersAndNumberedProperties) {
	const std::vector<spriteProperty_t> rows = PropertyRows();
	// Must equal the count of native records in the prototype, so a property added there also
	// needs a row here.
	ASSERT_EQ(rows.size(), 30u);
	for (const spriteProperty_t& row : rows) {
		const kuSWFScriptObject::swfNamedVar_t* record =
		    spriteInstanceScriptObjectPrototype.GetVariable(row.name, false);
		ASSERT_NE(record, nullptr) << row.name;
		EXPECT_NE(record->native, nullptr) << row.name;
		EXPECT_EQ((record->flags & kuSWFScriptObject::PF_READONLY) != 0, row.readOnly) << row.name;
	}
	enum mode_t { GAME_CODE, MEMBERS, PROPERTIES };
	for (mode_t mode : {GAME_CODE, MEMBERS, PROPERTIES}) {
		// A new movie for each route, as the writes of the previous one would spoil the first
		// values. The two lambdas capture by reference and so see the new root and clip.
		Load();
		kuSWF::mouseX = 400;
		kuSWF::mouseY = 300;
		// Targets are called "_root" and "clip" in every mode, and each branch turns the name into
		// what its route needs: an instance pointer, a variable looked up by the script, or a
		// target path.
		auto get = [&](const char* target, const char* name) {
			if (mode == GAME_CODE) {
				kuSWFSpriteInstance* s = kuStr::Cmp(target, "_root") == 0 ? root : clip;
				return s->GetScriptObject()->Get(name);
			}
			if (mode == MEMBERS) {
				return Run(
				    A().Str(target).Op(Action_GetVariable).Str(name).Op(Action_GetMember).Op(Action_Return).Bytes());
			}
			// The numbered action takes the target as a path string instead of an object, and the
			// empty path stands for the main timeline.
			return Run(A().Str(kuStr::Cmp(target, "_root") == 0 ? "" : target)
			               .Int(PropertyNumber(name))
			               .Op(Action_GetProperty)
			               .Op(Action_Return)
			               .Bytes());
		};
		// Mirrors get. The two script routes push target, property and then value, and differ in
		// whether the target is first resolved to an object.
		auto set = [&](const char* target, const char* name, const kuSWFScriptVar& value) {
			if (mode == GAME_CODE) {
				kuSWFSpriteInstance* s = kuStr::Cmp(target, "_root") == 0 ? root : clip;
				s->GetScriptObject()->Set(name, value);
				return;
			}
			A a;
			if (mode == MEMBERS) {
				a.Str(target).Op(Action_GetVariable).Str(name);
				Push(a, value);
				a.Op(Action_SetMember);
			} else {
				a.Str(kuStr::Cmp(target, "_root") == 0 ? "" : target).Int(PropertyNumber(name));
				Push(a, value);
				a.Op(Action_SetProperty);
			}
			// Neither action leaves a result, so what Run returns is dropped.
			Run(a.Bytes());
		};
		const char* modeName = mode == GAME_CODE ? "game code" : (mode == MEMBERS ? "members" : "properties");
		for (const spriteProperty_t& row : rows) {
			// Names without a number cannot be reached by this route.
			if (mode == PROPERTIES && PropertyNumber(row.name) < 0) {
				continue;
			}
			EXPECT_TRUE(Same(get("_root", row.name), row.onRoot)) << modeName << " " << row.name << " on the root";
			EXPECT_TRUE(Same(get("clip", row.name), row.first)) << modeName << " " << row.name;
		}
		// the main timeline has no entry: writes change nothing and say nothing
		for (const spriteProperty_t& row : rows) {
			// _visible is not written here because it is a field of the instance and needs no
			// display entry; a write to the root would take effect.
			if ((mode == PROPERTIES && PropertyNumber(row.name) < 0) || kuStr::Cmp(row.name, "_visible") == 0) {
				continue;
			}
			set("_root", row.name, row.write);
			// These six are written but not compared: they too are kept on the instance, so the
			// root does take the new value. The rest go through the entry or are read-only, and
			// must read as before.
			if (kuStr::Cmp(row.name, "_stereoDepth") != 0 && kuStr::Cmp(row.name, "_itemindex") != 0 &&
			    kuStr::Cmp(row.name, "materialWidth") != 0 && kuStr::Cmp(row.name, "materialHeight") != 0 &&
			    kuStr::Cmp(row.name, "xOffset") != 0 && kuStr::Cmp(row.name, "onEnterFrame") != 0) {
				EXPECT_TRUE(Same(get("_root", row.name), row.onRoot)) << modeName << " " << row.name << " on the root";
			}
		}
		for (const spriteProperty_t& row : rows) {
			if (mode == PROPERTIES && PropertyNumber(row.name) < 0) {
				continue;
			}
			set("clip", row.name, row.write);
			// Read back straight after its own write, before a later row can alter the clip.
			EXPECT_TRUE(Same(get("clip", row.name), row.after)) << modeName << " " << row.name;
		}
		// Had a write missed the prototype's native record, it would have added a variable to the
		// clip's own object, and reading that back would look right.
		EXPECT_EQ(clip->GetScriptObject()->NumVariables(), 0) << modeName << ": no write made an own property";
		// The streamed text is evaluated on failure alone, so warnings[0] is not touched while the
		// list is empty. The same holds for the like checks below.
		EXPECT_TRUE(testCommon.warnings.empty()) << modeName << ": " << testCommon.warnings[0];
		// Rows without a number were skipped on this route, so the fields they set still have
		// their first values.
		if (mode == PROPERTIES) {
			continue;
		}
		// what the writes did to the clip and its entry
		const swfDisplayEntry_t* e = root->FindDisplayEntry(5);
		// The multiplier is stored as written, not taken as a percentage.
		EXPECT_EQ(e->cxf.mul.w, 50.0f) << modeName;
		EXPECT_EQ(e->matrix.tx, 12.5f) << modeName;
		EXPECT_FALSE(clip->isVisible) << modeName;
		EXPECT_EQ(clip->stereoDepth, 2) << modeName;
		EXPECT_EQ(clip->itemIndex, 7) << modeName;
		EXPECT_EQ(clip->xOffset, 3.5f) << modeName;
		EXPECT_STREQ(clip->name.c_str(), "clip") << modeName;
		EXPECT_EQ(Show(clip->onEnterFrame), "string any kind") << modeName;
	}
}

// Cuts the clip off from its entry and goes through the accessors that need one. Each must give
// one warning, in its exact wording, and a default on reading.
TEST_F(SWFSpriteScriptTest, AMissingEntryWarnsAndGivesTheDefault) {
	kuSWF::mouseX = 400;
	kuSWF::mouseY = 300;
	// Entries are looked up in the parent by the clip's depth, so a wrong depth is enough to lose
	// the entry while entry 5 itself stays in the list.
	clip->depth = 1;  // the parent has no entry there
	kuSWFScriptObject* o = clip->GetScriptObject();
	const kuSWFScriptVar v(5.0f);
	// Each row wraps its access in a callable so that reads and writes share one loop. The wording
	// differs between rows ("GetXPos" on reading, "_x" on writing, "parent's" or "parents") and is
	// compared whole. The mouse rows fall back to the plain integer position, so their kind
	// differs from that of a placed clip.
	struct {
		std::function<kuSWFScriptVar()> call;
		kuSWFScriptVar result;
		const char* warning;
	} rows[] = {
	    {[&] { return o->Get("_x"); }, kuSWFScriptVar(0.0f),
	     "GetXPos: Couldn't find our display entry in our parent's display list for depth 1"},
	    {[&] { return o->Get("_y"); }, kuSWFScriptVar(0.0f),
	     "GetYPos: Couldn't find our display entry in our parents display list for depth 1"},
	    {[&] { return o->Get("_xscale"); }, kuSWFScriptVar(1.0f),
	     "_xscale: Couldn't find our display entry in our parents display list"},
	    {[&] { return o->Get("_yscale"); }, kuSWFScriptVar(1.0f),
	     "_yscale: Couldn't find our display entry in our parents display list"},
	    {[&] { return o->Get("_alpha"); }, kuSWFScriptVar(1.0f),
	     "_alpha: Couldn't find our display entry in our parents display list"},
	    {[&] { return o->Get("_brightness"); }, kuSWFScriptVar(1.0f),
	     "_brightness: Couldn't find our display entry in our parents display list"},
	    {[&] { return o->Get("_rotation"); }, kuSWFScriptVar(0.0f),
	     "_rotation: Couldn't find our display entry in our parents display list"},
	    {[&] { return o->Get("_mousex"); }, kuSWFScriptVar(400),
	     "_mousex: Couldn't find our display entry in our parents display list"},
	    {[&] { return o->Get("_mousey"); }, kuSWFScriptVar(300),
	     "_mousey: Couldn't find our display entry in our parents display list"},
	    {[&] {
		     // A write has no result, so the row returns an undefined value to fit the common
		     // signature.
		     o->Set("_x", v);
		     return kuSWFScriptVar();
	     },
	     kuSWFScriptVar(), "_x: Couldn't find our display entry in our parents display list"},
	    {[&] {
		     o->Set("_y", v);
		     return kuSWFScriptVar();
	     },
	     kuSWFScriptVar(), "_y: Couldn't find our display entry in our parents display list"},
	    {[&] {
		     o->Set("_xscale", v);
		     return kuSWFScriptVar();
	     },
	     kuSWFScriptVar(), "_xscale: Couldn't find our display entry in our parents display list"},
	    {[&] {
		     o->Set("_yscale", v);
		     return kuSWFScriptVar();
	     },
	     kuSWFScriptVar(), "_yscale: Couldn't find our display entry in our parents display list"},
	    {[&] {
		     o->Set("_alpha", v);
		     return kuSWFScriptVar();
	     },
	     kuSWFScriptVar(), "_alpha: Couldn't find our display entry in our parents display list"},
	    {[&] {
		     o->Set("_brightness", v);
		     return kuSWFScriptVar();
	     },
	     kuSWFScriptVar(), "_brightness: Couldn't find our display entry in our parents display list"},
	    {[&] {
		     o->Set("_rotation", v);
		     return kuSWFScriptVar();
	     },
	     kuSWFScriptVar(), "_rotation: Couldn't find our display entry in our parents display list"},
	};
	// A copy by value, to be compared with the entry after all the failed writes.
	const swfDisplayEntry_t before = *root->FindDisplayEntry(5);
	for (const auto& row : rows) {
		// Cleared per row, so the comparison below proves one warning and no more.
		testCommon.Clear();
		EXPECT_TRUE(Same(row.call(), row.result)) << row.warning;
		EXPECT_EQ(testCommon.warnings, strings_t{row.warning});
	}
	const swfDisplayEntry_t* after = root->FindDisplayEntry(5);
	// Bit for bit: a write that failed must not have touched the entry by another way.
	EXPECT_EQ(memcmp(&before.matrix, &after->matrix, sizeof(before.matrix)), 0);
	EXPECT_EQ(memcmp(&before.cxf, &after->cxf, sizeof(before.cxf)), 0);
	// Joins the clip to its entry again before the fixture takes the movie down.
	clip->depth = 5;
}

// A brightness b is stored in the colour channels of the entry. From 0 up, the addend is b and the
// multiplier 1 - b; below 0, the addend is 0 and the multiplier 1 + b, so -0.25 gives 0 and 0.75.
// Reading must turn either form back into b.
TEST_F(SWFSpriteScriptTest, BrightnessRoundTripsThroughTheColourTransform) {
	kuSWFScriptObject* o = clip->GetScriptObject();
	swfDisplayEntry_t* e = root->FindDisplayEntry(5);
	struct {
		float b;
		float add;
		float mul;
	} rows[] = {{0.5f, 0.5f, 0.5f}, {-0.25f, 0.0f, 0.75f}, {0.0f, 0.0f, 1.0f}, {1.0f, 1.0f, 0.0f}, {-1.0f, 0.0f, 0.0f}};
	for (const auto& row : rows) {
		o->Set("_brightness", kuSWFScriptVar(row.b));
		// Red, green and blue alone; the fourth component is alpha and is checked apart, still at
		// the 0.5 of the placement.
		for (int c = 0; c < 3; c++) {
			EXPECT_FLOAT_EQ(e->cxf.add[c], row.add) << row.b;
			EXPECT_FLOAT_EQ(e->cxf.mul[c], row.mul) << row.b;
		}
		EXPECT_EQ(e->cxf.mul.w, 0.5f) << "alpha is not touched";
		EXPECT_EQ(e->cxf.add.w, 0.0f);
		EXPECT_FLOAT_EQ(o->Get("_brightness").ToFloat(), row.b);
	}
	// a placement that adds colour reads as its mean addend
	e->cxf.add = kuVec4(0.3f, 0.6f, 0.9f, 0.0f);
	// (0.3 + 0.6 + 0.9) / 3 = 0.6. The multipliers are still 0 from the last row, which with no
	// addend would read as -1, so the addend decides here.
	EXPECT_FLOAT_EQ(o->Get("_brightness").ToFloat(), 0.6f);
}

// Follows the override through three writes: a known name, a value that is no string, and an
// unknown name. The last two both clear the override but treat the stored size differently.
TEST_F(SWFSpriteScriptTest, MaterialsByNameKnownAndUnknown) {
	kuSWFScriptObject* o = clip->GetScriptObject();
	const kuMaterial* known = declManager->FindMaterial("swfscript/known", false);
	ASSERT_NE(known, nullptr);
	o->Set("material", kuSWFScriptVar("swfscript/known"));
	EXPECT_EQ(clip->materialOverride, known);
	EXPECT_EQ(Show(o->Get("material")), "string swfscript/known");
	// Setting a material by name also replaces the stored size with that of its image.
	EXPECT_EQ(clip->materialWidth, known->GetImageWidth());
	EXPECT_EQ(clip->materialHeight, known->GetImageHeight());
	testCommon.Clear();  // what measuring the image had to say

	// Sizes unlike the image's, so that a kept size can be told from one measured again or set to
	// zero.
	o->Set("materialWidth", kuSWFScriptVar(64));
	o->Set("materialHeight", kuSWFScriptVar(32));
	o->Set("material", kuSWFScriptVar(3));
	EXPECT_EQ(clip->materialOverride, nullptr) << "another kind clears the override";
	EXPECT_TRUE(o->Get("material").IsUndefined());
	EXPECT_EQ(clip->materialWidth, 64) << "and keeps the size";
	EXPECT_EQ(clip->materialHeight, 32);

	o->Set("material", kuSWFScriptVar("swfscript/nothing by this name"));
	EXPECT_EQ(clip->materialOverride, nullptr) << "no default is made";
	// Unlike a value of another kind, an unknown name does reset the size.
	EXPECT_EQ(clip->materialWidth, 0);
	EXPECT_EQ(clip->materialHeight, 0);
	// Looked up after the write, to show that the failed write left no material under that name
	// behind.
	EXPECT_EQ(declManager->FindMaterial("swfscript/nothing by this name", false), nullptr);
	EXPECT_TRUE(testCommon.warnings.empty()) << testCommon.warnings[0];
}

// Calls the clip's functions directly and through the interpreter, then those that must refuse
// their arguments or their target.
TEST_F(SWFSpriteScriptTest, FunctionsAndTheirArgumentErrors) {
	kuSWFScriptObject* o = clip->GetScriptObject();
	// Fetches the function through the object, as a script would, and calls it with the same
	// object as its target. EXPECT does not stop on a missing function, so names in the tables
	// must exist.
	auto call = [&](kuSWFScriptObject* on, const char* name, std::vector<kuSWFScriptVar> args) {
		kuSWFParmList parms;
		for (const kuSWFScriptVar& a : args) {
			parms.Append(a);
		}
		const kuSWFScriptVar f = on->Get(name);
		EXPECT_TRUE(f.IsFunction()) << name;
		return f.GetFunction()->Call(on, parms);
	};
	// The rows run on one clip, each from the state the row before left. Stepping frames keeps the
	// play state: nextFrame after stop stays stopped, prevFrame after play stays playing. A
	// missing argument leaves frame 2 and playing as they were. Frame 0 goes to frame 1, "END"
	// finds the label "end" whatever its case, and the extra argument 9 is ignored.
	struct {
		const char* name;
		std::vector<kuSWFScriptVar> args;
		int frame;
		bool playing;
		const char* warning;  // empty: none
	} rows[] = {
	    {"stop", {}, 1, false, ""},
	    {"nextFrame", {}, 2, false, ""},
	    {"play", {}, 2, true, ""},
	    {"prevFrame", {}, 1, true, ""},
	    {"gotoAndStop", {kuSWFScriptVar("end")}, 3, false, ""},
	    {"gotoAndPlay", {kuSWFScriptVar(2)}, 2, true, ""},
	    {"gotoAndStop", {}, 2, true, "gotoAndStop: expected 1 parameter"},
	    {"gotoAndPlay", {}, 2, true, "gotoAndPlay: expected 1 parameter"},
	    {"gotoAndStop", {kuSWFScriptVar(0)}, 1, false, ""},
	    {"gotoAndPlay", {kuSWFScriptVar("END"), kuSWFScriptVar(9)}, 3, true, ""},
	};
	for (const auto& row : rows) {
		testCommon.Clear();
		EXPECT_TRUE(call(o, row.name, row.args).IsUndefined()) << row.name;
		EXPECT_EQ(clip->currentFrame, row.frame) << row.name;
		EXPECT_EQ(clip->isPlaying, row.playing) << row.name;
		// An empty text in the row stands for an empty list, so an unexpected warning fails as
		// well.
		EXPECT_EQ(testCommon.warnings, row.warning[0] ? strings_t{row.warning} : strings_t{}) << row.name;
	}
	// the same through the interpreter's method calls
	Run(A().Int(2).Int(1).Str("clip").Op(Action_GetVariable).Str("gotoAndStop").Op(Action_CallMethod).Bytes());
	// The table left the clip playing at frame 3, so both checks show a change made by the call.
	EXPECT_EQ(clip->currentFrame, 2);
	EXPECT_FALSE(clip->isPlaying);

	// The root is refused whatever its arguments; a placed clip is refused for having too few.
	struct {
		kuSWFScriptObject* on;
		const char* name;
		std::vector<kuSWFScriptVar> args;
		const char* warning;
	} errors[] = {
	    {root->GetScriptObject(), "swapDepths", {kuSWFScriptVar(3)}, "Tried to swap depths on root movie clip"},
	    {o, "swapDepths", {}, "swapDepths: expected 1 parameters"},
	    {root->GetScriptObject(),
	     "duplicateMovieClip",
	     {kuSWFScriptVar("a"), kuSWFScriptVar(1)},
	     "Tried to duplicate root movie clip"},
	    {o, "duplicateMovieClip", {kuSWFScriptVar("a")}, "duplicateMovieClip: expected 2 parameters"},
	};
	for (const auto& e : errors) {
		testCommon.Clear();
		EXPECT_TRUE(call(e.on, e.name, e.args).IsUndefined()) << e.warning;
		EXPECT_EQ(testCommon.warnings, strings_t{e.warning});
	}
	// Still the two placed clips: no refused duplicate left an entry behind.
	EXPECT_EQ(root->displayList.Num(), 2);
}

// Checks after each swap that the list is in depth order, that instance and entry agree on the
// depth, and that the clip still finds its entry.
TEST_F(SWFSpriteScriptTest, SwappedDepthsResortTheList) {
	// Lists depth and name in the list's own order, so a list left unsorted fails the comparison.
	// On the way it checks that the depth stored in the instance matches its entry, since lookups
	// go by the former.
	auto depths = [&] {
		std::vector<std::pair<int, std::string>> out;
		for (const swfDisplayEntry_t& e : root->displayList) {
			out.push_back({e.depth, e.spriteInstance != nullptr ? e.spriteInstance->name.c_str() : "-"});
			if (e.spriteInstance != nullptr) {
				EXPECT_EQ(e.spriteInstance->depth, e.depth);
			}
		}
		return out;
	};
	using list_t = std::vector<std::pair<int, std::string>>;
	// Each row starts from the result of the row before, with clip at 5 and other at 7 at first.
	// In the last one 65541 keeps its low 16 bits, 5, where other then stands, so the two change
	// places and other gets clip's 2.
	struct {
		int to;
		list_t want;
	} rows[] = {
	    {7, {{5, "other"}, {7, "clip"}}},          // exchanged with the entry there
	    {2, {{2, "clip"}, {5, "other"}}},          // to a free depth
	    {2, {{2, "clip"}, {5, "other"}}},          // its own depth
	    {65536 + 5, {{2, "other"}, {5, "clip"}}},  // past 16 bits: the depth it lands on, swapped
	};
	for (const auto& row : rows) {
		// For a method call the stack takes the arguments, then their count, the object and the
		// method's name on top. The clip is found by name, which a change of depth does not
		// affect.
		Run(A().Int(row.to).Int(1).Str("clip").Op(Action_GetVariable).Str("swapDepths").Op(Action_CallMethod).Bytes());
		EXPECT_EQ(depths(), row.want) << row.to;
		EXPECT_EQ(root->FindDisplayEntry(clip->depth)->spriteInstance, clip) << row.to;
		// _x is read by way of the depth, so the 20 of the placement shows that the matrix moved
		// along with the clip.
		EXPECT_EQ(clip->GetScriptObject()->Get("_x").ToFloat(), 20.0f) << "its entry is still found";
	}
	EXPECT_TRUE(testCommon.warnings.empty()) << testCommon.warnings[0];
}

// Gives the source clip state of two sorts before duplicating it: placement and colour, which live
// in the entry and are copied, and frame, play state, own variables and xOffset, which are not.
TEST_F(SWFSpriteScriptTest, DuplicatesTakeTheDepthNamePlacementAndStartAtFrameOne) {
	clip->GetScriptObject()->Set("_rotation", kuSWFScriptVar(30.0f));
	clip->GetScriptObject()->Set("_brightness", kuSWFScriptVar(0.25f));
	clip->StopFrame(2);
	clip->GetScriptObject()->Set("kept", kuSWFScriptVar(1));
	clip->xOffset = 4.0f;
	// Copied by value, since the duplicate is added to the same list and a pointer into it might
	// not stay valid.
	const swfDisplayEntry_t own = *root->FindDisplayEntry(5);

	// Arguments go on the stack last first: depth 5, then the name, then the count of 2.
	const kuSWFScriptVar result = Run(A().Int(5)
	                                      .Str("copy")
	                                      .Int(2)
	                                      .Str("clip")
	                                      .Op(Action_GetVariable)
	                                      .Str("duplicateMovieClip")
	                                      .Op(Action_CallMethod)
	                                      .Op(Action_Return)
	                                      .Bytes());
	ASSERT_TRUE(result.IsObject());
	kuSWFSpriteInstance* copy = result.ToSprite();
	ASSERT_NE(copy, nullptr);
	// Script depths for duplicates are shifted by 16384, so 5 becomes 16389 and does not meet the
	// source clip at depth 5.
	const swfDisplayEntry_t* e = root->FindDisplayEntry(5 + 16384);
	ASSERT_NE(e, nullptr);
	EXPECT_EQ(e->spriteInstance, copy);
	EXPECT_EQ(copy->depth, 5 + 16384);
	EXPECT_EQ(e->characterID, 10);
	EXPECT_EQ(memcmp(&e->matrix, &own.matrix, sizeof(own.matrix)), 0);
	EXPECT_EQ(memcmp(&e->cxf, &own.cxf, sizeof(own.cxf)), 0);
	EXPECT_STREQ(copy->name.c_str(), "copy");
	// The parent must know the copy both as a script variable and as a child sprite; these are two
	// separate lookups.
	EXPECT_EQ(root->GetScriptObject()->GetSprite("copy"), copy);
	EXPECT_EQ(root->FindChildSprite("copy"), copy);
	EXPECT_EQ(copy->currentFrame, 1);
	EXPECT_TRUE(copy->isPlaying) << "the play state is not copied";
	EXPECT_FALSE(copy->GetScriptObject()->HasProperty("kept"));
	EXPECT_EQ(copy->xOffset, 0.0f);
	EXPECT_EQ(root->displayList.Num(), 3);

	// the same depth again: nothing made, nothing said
	testCommon.Clear();
	// From here the function is called directly, so the arguments are appended in reading order:
	// name, then depth.
	kuSWFParmList parms;
	parms.Append("again");
	parms.Append(5);
	const kuSWFScriptVar f = clip->GetScriptObject()->Get("duplicateMovieClip");
	EXPECT_TRUE(f.GetFunction()->Call(clip->GetScriptObject(), parms).IsUndefined());
	EXPECT_EQ(root->displayList.Num(), 3);
	// The name must not be set on the parent when no clip was made for it.
	EXPECT_FALSE(root->GetScriptObject()->HasProperty("again"));
	EXPECT_TRUE(testCommon.warnings.empty()) << testCommon.warnings[0];

	// the depth is kept in 16 bits
	parms.Clear();
	parms.Append("wrapped");
	// 65536 - 16384 + 3 = 49155; with 16384 added it is 65539, whose low 16 bits are 3, a depth
	// still free.
	parms.Append(65536 - 16384 + 3);
	EXPECT_TRUE(f.GetFunction()->Call(clip->GetScriptObject(), parms).IsObject());
	ASSERT_NE(root->FindDisplayEntry(3), nullptr);
	EXPECT_EQ(root->FindDisplayEntry(3)->spriteInstance, root->FindChildSprite("wrapped"));

	// a clip whose entry is gone
	clip->depth = 1;
	testCommon.Clear();
	parms.Clear();
	parms.Append("lost");
	parms.Append(40);
	EXPECT_TRUE(f.GetFunction()->Call(clip->GetScriptObject(), parms).IsUndefined());
	EXPECT_EQ(testCommon.warnings,
	          strings_t{"duplicateMovieClip: Couldn't find our display entry in our parents display list"});
	// Put back so that the clip and its entry agree again when the movie is destroyed.
	clip->depth = 5;
}

// Objects that are no live clip: plain objects, and clips removed while a script and game code hold them.
TEST_F(SWFSpriteScriptTest, ObjectsWithoutALiveClipTakeTheNoInstancePath) {
	// An object with the clip prototype that was never bound to a sprite; the reference from Alloc
	// is released at the end of the test.
	kuSWFScriptObject* plain = kuSWFScriptObject::Alloc();
	plain->SetPrototype(&spriteInstanceScriptObjectPrototype);
	kuSWFScriptObject* held = clip->GetScriptObject();
	// Without this reference the object might not outlast the removal of its clip, and the reads
	// below need it alive.
	held->AddRef();  // game code keeps the clip's object
	Run(A().Str("keep").Str("clip").Op(Action_GetVariable).Op(Action_SetVariable).Bytes());  // and so does a script
	root->RemoveDisplayEntry(5);
	// Removing the entry unbinds the object from its sprite, though the object keeps its sprite
	// type. Code must therefore test the sprite pointer and not the type.
	ASSERT_EQ(held->GetSprite(), nullptr);
	EXPECT_EQ(held->GetObjectType(), kuSWFScriptObject::SWF_OBJECT_SPRITE);

	for (kuSWFScriptObject* o : {plain, held}) {
		const char* what = o == plain ? "plain" : "removed";
		testCommon.Clear();
		for (const spriteProperty_t& row : PropertyRows()) {
			// Reading undefined after a write also shows that the value was not kept on the object
			// itself as an ordinary variable.
			o->Set(row.name, row.write);
			EXPECT_TRUE(o->Get(row.name).IsUndefined()) << what << " " << row.name;
		}
		EXPECT_TRUE(testCommon.warnings.empty()) << what << ": properties are silent";
		strings_t want;
		// The first eight names of the prototype are its functions; the rest are properties,
		// covered by the loop above.
		for (int i = 0; i < 8; i++) {
			const char* name = prototypeOrder[i].c_str();
			kuSWFParmList parms;
			// Two arguments suit all eight calls, including duplicateMovieClip, which needs both,
			// so a warning about the count cannot be expected here.
			parms.Append("n");
			parms.Append(1);
			EXPECT_TRUE(o->Get(name).GetFunction()->Call(o, parms).IsUndefined()) << what << " " << name;
			// Collected in call order and compared as a whole, so a missing, doubled or misplaced
			// warning fails.
			want.push_back(std::string("SWF: tried to call ") + name + " on NULL sprite");
		}
		EXPECT_EQ(testCommon.warnings, want) << what;
	}
	// the script's copy reaches the same unbound object
	testCommon.Clear();
	EXPECT_EQ(
	    Show(Run(A().Str("keep").Op(Action_GetVariable).Str("_x").Op(Action_GetMember).Op(Action_Return).Bytes())),
	    "undefined [undefined]");
	Run(A().Int(0).Str("keep").Op(Action_GetVariable).Str("play").Op(Action_CallMethod).Bytes());
	// One warning for both runs: reading _x was silent and the call to play was not.
	EXPECT_EQ(testCommon.warnings, strings_t{"SWF: tried to call play on NULL sprite"});
	// Pairs with the AddRef above, and the next release with Alloc.
	held->Release();
	plain->Release();
}

// A slot used again keeps its script object, and its function's scope on it, only while nothing else holds
// the object: a held object is let go of whole, and the clip placed next gets an object of its own, which
// its code reads through its scope; an object kept comes back without its old properties.
TEST_F(SWFSpriteScriptTest, AClipInAUsedSlotReadsItsOwnObjectThroughItsScope) {
	// Code that returns the variable y. It names no object, so what it finds depends on the scope
	// of the function that runs it.
	const actionBytes_t readY = A().Str("y").Op(Action_GetVariable).Op(Action_Return).Bytes();
	// The second round starts from the clip placed by the first, which is why the instance is
	// looked up by depth and not taken from the fixture.
	for (bool held : {false, true}) {
		SCOPED_TRACE(held ? "held" : "not held");
		kuSWFSpriteInstance* first = root->FindDisplayEntry(5)->spriteInstance;
		kuSWFScriptObject* old = first->GetScriptObject();
		// A value left on the old object, to be looked for on the next clip in the same slot.
		old->Set("y", kuSWFScriptVar(3));
		if (held) {
			old->AddRef();
		}
		root->RemoveDisplayEntry(5);
		if (held) {
			// The instance and its function's scope must both have let go; a reference left in the
			// scope would show up as a higher count.
			EXPECT_EQ(old->GetRefCount(), 1) << "only the holder's reference is left";
			EXPECT_EQ(old->GetSprite(), nullptr);
		}
		swfDisplayEntry_t* entry = root->AddDisplayEntry(5, 10);
		ASSERT_NE(entry, nullptr);
		kuSWFSpriteInstance* again = entry->spriteInstance;
		// The rest of the test means something only if the same instance is used again, hence the
		// fatal check.
		ASSERT_EQ(again, first) << "the pool gives the slot back";
		EXPECT_STREQ(again->name.c_str(), "") << "placed without a name";
		kuSWFScriptObject* now = again->GetScriptObject();
		// When not held, old is merely compared here and not followed. When held it is still
		// alive, so a new object cannot share its address by chance.
		EXPECT_EQ(now == old, !held);
		EXPECT_EQ(now->GetSprite(), again);
		EXPECT_TRUE(now->Get("y").IsUndefined());
		now->Set("y", kuSWFScriptVar(7));
		// Stored in the fixture first, because the function keeps a pointer to the bytes and not a
		// copy.
		blocks.push_back(readY);
		again->actionScript->data = blocks.back().data();
		again->actionScript->length = static_cast<int>(blocks.back().size());
		// 7 comes from the new object. A scope still on the old one would give 3 in the held
		// round, where that object keeps its y.
		EXPECT_EQ(again->actionScript->Call(now, kuSWFParmList()).ToInteger(), 7);
		// from the root, whose scope is its own: the clip's object is not in it
		EXPECT_TRUE(Run(readY).IsUndefined());
		if (held) {
			// Gives back the reference taken in this round, once nothing reads the old object any
			// more.
			old->Release();
		}
	}
}

}  // namespace
