// The movie object: its path, what construction builds (globals with their
// natives and native variables, the shortcut keys, the button icons, the
// first frame run quietly), movies that do not load, activation, control
// inhibition, the platform query, the natives' arguments and results with
// their refusals, invocation by name and sounds through a recording world.

#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "framework/console/CVarSystem.h"
#include "framework/decls/tests/DeclTestFixture.h"
#include "kulib/CVar.h"
#include "kulib/math/Random.h"
#include "sound/SoundWorldLocal.h"
#include "sound/tests/SoundTestSupport.h"
#include "swf/tests/SWFTimelineWriter.h"
#include "tests/support/QuietSoundWorld.h"

// Builds small movies in memory and checks what a kuSWF does with them from construction on. Make
// writes the bytes to the game folder, constructs the movie, which loads the file and runs its
// first frame, and then removes the file. Natives are looked up by name on the global object
// through Call. Effects are watched from outside: script blocks through a kuBlockRecorder,
// messages through testCommon, sounds through a recording world. Console variables outlive a
// movie, so tests that change them put them back by hand. The last fixture uses the real sound
// system in place of the recording world.
kuCVar swftest_plain("swftest_plain", "3", CVAR_INTEGER | CVAR_ARCHIVE, "a setting movies may change");
kuCVar swftest_readonly("swftest_readonly", "3", CVAR_INTEGER | CVAR_READONLY, "read-only");
kuCVar swftest_initonly("swftest_initonly", "3", CVAR_INTEGER | CVAR_INITONLY, "init-only");
// neither archived nor guarded: the console counts it a cheat
kuCVar swftest_cheat("swftest_cheat", "3", CVAR_INTEGER, "cheat");

namespace {

using strings_t = std::vector<std::string>;

// Records the direct plays a movie asks for; everything else does nothing.
class kuRecordingSoundWorld : public kuQuietSoundWorld {
public:
	strings_t plays;  // "name@channel", "-@channel" for a stop
	// What a started play returns. It differs from the 0 of a stop and the -1 of a refused play,
	// so a test can tell that the value came through from the world.
	int result = 7;

	int PlayShaderDirectly(const char* name, int channel) override {
		// A null and an empty name are both taken as a stop and leave the same "-@channel" entry.
		const bool stop = name == nullptr || name[0] == '\0';
		plays.push_back(std::string(stop ? "-" : name) + "@" + std::to_string(channel));
		return stop ? 0 : result;
	}
};

// A script function that writes down each call as one line: "null" or "this" for the object it was
// called on, then the arguments as text. Called without an object for "a" and 2 it adds "null a
// 2". The list belongs to the test and has to be alive at each call.
class kuArgsRecorder : public kuSWFScriptFunction_RefCounted {
public:
	explicit kuArgsRecorder(strings_t* calls) : calls(calls) {}
	kuSWFScriptVar Call(kuSWFScriptObject* thisObject, const kuSWFParmList& parms) override {
		std::string line = thisObject == nullptr ? "null" : "this";
		for (int i = 0; i < parms.Num(); i++) {
			line += " " + std::string(parms[i].ToString().c_str());
		}
		calls->push_back(line);
		return kuSWFScriptVar(1);
	}

private:
	strings_t* calls;
};

class SWFMovieTest : public testing::Test {
protected:
	// Drops what earlier tests printed, so that searches and warning counts see this test alone.
	void SetUp() override { testCommon.Clear(); }

	// A movie made from the bytes under swf/<name>.swf, the file gone again.
	static std::unique_ptr<kuSWF> Make(const char* name, const bytes_t& data, kuSoundWorld* world = nullptr) {
		// Names given here are lower case because the movie looks for its file under a lower-cased
		// path. The file is needed during the constructor alone, and removing it keeps later tests
		// from finding it.
		const std::string path = std::string("swf/") + name + ".swf";
		PutGameFile(path, data);
		auto swf = std::make_unique<kuSWF>(name, world);
		RemoveGameFile(path);
		return swf;
	}
	// The one frame carries the text block "first", which a kuBlockRecorder notes as "_root:first"
	// each time it runs.
	static bytes_t OneFrame() { return TimelineMovie(bytes_t(), {Act("first")}); }

	// A native's result for the arguments.
	static kuSWFScriptVar Call(kuSWF& swf, const char* native, const kuSWFParmList& parms) {
		const kuSWFScriptVar f = swf.GetGlobal()->Get(native);
		// EXPECT rather than ASSERT, since gtest's ASSERT cannot be used in a function that
		// returns a value. A missing native is reported and the caller goes on with an undefined
		// result.
		EXPECT_TRUE(f.IsFunction()) << native;
		return f.IsFunction() ? f.GetFunction()->Call(nullptr, parms) : kuSWFScriptVar();
	}
	// The type goes in front so that values with the same text stay apart: 3 shows as "number 3",
	// "3" as "string 3".
	static std::string Show(const kuSWFScriptVar& v) { return std::string(v.TypeOf()) + " " + v.ToString().c_str(); }
};

TEST_F(SWFMovieTest, PathsAreBuiltFromTheName) {
	// The folder is added unless the name already starts with it, backslashes become slashes, the
	// last extension gives way to .swf, and all is lower-cased. So "swf/HUD\\Ammo.SWF" keeps its
	// prefix, while "a.b.c" loses just ".c" and ends as swf/a.b.swf.
	const struct {
		const char* name;
		const char* path;
	} cases[] = {
	    {"MainMenu", "swf/mainmenu.swf"},
	    {"swf/HUD\\Ammo.SWF", "swf/hud/ammo.swf"},
	    {"SWF/menu", "swf/swf/menu.swf"},  // the prefix test is case-sensitive and comes first
	    {"loading/default", "swf/loading/default.swf"},
	    {"a.b.c", "swf/a.b.swf"},
	};
	for (const auto& c : cases) {
		kuSWF swf(c.name);
		EXPECT_STREQ(swf.GetFileName(), c.path) << c.name;
		EXPECT_FALSE(swf.IsLoaded());
		EXPECT_EQ(swf.timestamp, -1);
	}
}

TEST_F(SWFMovieTest, NamesThatLeaveTheGameFolderAreNotLoaded) {
	// a real movie where the name would lead
	PutGameFile("escape.swf", OneFrame());
	PutGameFile("swf/inner.swf", OneFrame());
	// The names cover a parent step at the front and in the middle, both kinds of leading slash
	// and a drive letter. The shape of the name decides, not where it ends: swf/../inner would
	// come out inside the game folder and is refused as well.
	for (const char* name : {"../escape", "swf/../inner", "/abs", "\\abs", "c:/x", "a/../../b"}) {
		SCOPED_TRACE(name);
		testCommon.Clear();
		kuSWF swf(name);
		EXPECT_FALSE(swf.IsLoaded());
		EXPECT_EQ(swf.timestamp, -1);
		EXPECT_EQ(CountWarnings("the movie name leaves the game folder and is not loaded"), 1);
		EXPECT_EQ(testCommon.prints.find("SWF File not found"), std::string::npos) << "nothing was looked up";
		EXPECT_EQ(swf.GetRootObject().GetSprite(), swf.GetMainSpriteInstance()) << "the movie still stands";
	}
	RemoveGameFile("escape.swf");
	RemoveGameFile("swf/inner.swf");
}

TEST_F(SWFMovieTest, ConstructionBuildsTheGlobalsInOrder) {
	// Has to exist before Make, because the constructor is what runs the first frame.
	kuBlockRecorder recorder;
	// A level other than 0, so that a quiet run which left the level at 0 would be noticed below.
	swf_debug.SetInteger(2);
	// The position is static and shared between movies. Here -1 stands for an unknown coordinate;
	// each axis is treated on its own, so x is centred while y keeps its 17.
	kuSWF::mouseX = -1;
	kuSWF::mouseY = 17;
	auto swf = Make("globals", OneFrame());
	EXPECT_TRUE(swf->IsLoaded());
	EXPECT_NE(swf->timestamp, -1);
	EXPECT_EQ(swf_debug.GetInteger(), 2) << "the quiet first frame gave the level back";
	swf_debug.SetInteger(0);
	EXPECT_EQ(recorder.blocks, strings_t{"_root:first"});
	// Back at frame 0 the movie counts as not started, which is why a later Activate runs the
	// first frame again.
	EXPECT_EQ(swf->GetMainSpriteInstance()->currentFrame, 0) << "the first frame ran and was undone";
	EXPECT_EQ(kuSWF::mouseX, 50) << "half the 100-pixel stage";
	EXPECT_EQ(kuSWF::mouseY, 17) << "a known position stays";

	// The whole list is compared in order, so a global that is added or moved during construction
	// has to be entered here at the same place.
	kuSWFScriptObject* g = swf->GetGlobal();
	strings_t names;
	for (int i = 0; i < g->NumVariables(); i++) {
		names.push_back(g->GetVariableAt(i).name.c_str());
	}
	EXPECT_EQ(names, (strings_t{"_global",
	                            "Object",
	                            "shortcutKeys",
	                            "deactivate",
	                            "inhibitControl",
	                            "useInhibit",
	                            "precacheSound",
	                            "playSound",
	                            "stopSounds",
	                            "getPlatform",
	                            "getTruePlatform",
	                            "getLocalString",
	                            "swapPADBButtons",
	                            "_root",
	                            "strReplace",
	                            "getCVarInteger",
	                            "setCVarInteger",
	                            "acos",
	                            "cos",
	                            "sin",
	                            "round",
	                            "pow",
	                            "sqrt",
	                            "abs",
	                            "rand",
	                            "floor",
	                            "ceil",
	                            "toUpper",
	                            "platform",
	                            "blackbars",
	                            "cropToHeight",
	                            "cropToFit",
	                            "crop"}));
	EXPECT_EQ(g->GetObject("_global"), g);
	EXPECT_EQ(g->GetObject("_root"), &swf->GetRootObject());
	EXPECT_EQ(g->GetObject("shortcutKeys"), swf->GetShortcutKeys());
	// The function behind Object is a member of the movie, hence the comparison by address.
	EXPECT_EQ(g->Get("Object").GetFunction(), &swf->scriptFunction_Object);
	EXPECT_NE(swf->scriptFunction_Object.GetPrototype(), nullptr);
	EXPECT_TRUE(Call(*swf, "Object", kuSWFParmList()).IsUndefined());

	const kuList<swfTooltipIcon_t, TAG_SWF>& icons = swf->GetTooltipIcons();
	// Stops the test on a shorter list, since the checks below index up to entry 10.
	ASSERT_EQ(icons.Num(), 11);
	EXPECT_STREQ(icons[0].key, "<JOY1>");
	EXPECT_STREQ(icons[4].psImage, "guis/assets/hud/controller/padb/r2");
	EXPECT_EQ(icons[4].width, 64);
	EXPECT_EQ(icons[6].height, 32);
	EXPECT_STREQ(icons[10].xbImage, "guis/assets/hud/controller/mouse3");
	EXPECT_STREQ(icons[10].psImage, "");
}

// No file is written for this name. The globals are built all the same, so natives can be called,
// but the inhibition they ask for has no effect on a movie that is not loaded.
TEST_F(SWFMovieTest, AMovieThatDoesNotLoadStaysInert) {
	kuRecordingSoundWorld world;
	kuSWF swf("nothing_here", &world);
	EXPECT_FALSE(swf.IsLoaded());
	EXPECT_EQ(swf.frameRate, 0);
	EXPECT_EQ(swf.timestamp, -1);
	swf.Activate(true);
	kuSWFParmList yes;
	yes.Append(true);
	Call(swf, "inhibitControl", yes);
	EXPECT_FALSE(swf.InhibitControl());
	EXPECT_EQ(swf.GetRootObject().GetSprite("anything"), nullptr);
	// Starts as true, so the check below passes only if Invoke itself writes false.
	bool exists = true;
	swf.Invoke("anything", kuSWFParmList(), exists);
	EXPECT_FALSE(exists);
}

TEST_F(SWFMovieTest, ActivationInhibitionAndThePlatform) {
	kuBlockRecorder recorder;
	auto swf = Make("active", OneFrame());
	// Construction has already run the frame once; without this the counts below would be one too
	// high.
	recorder.blocks.clear();
	swf->Activate(true);
	EXPECT_EQ(recorder.blocks, strings_t{"_root:first"});
	swf->Activate(true);
	EXPECT_EQ(recorder.blocks.size(), 1u) << "an active movie does not restart";
	Call(*swf, "deactivate", kuSWFParmList());
	EXPECT_FALSE(swf->IsActive());
	swf->Activate(true);
	EXPECT_EQ(recorder.blocks.size(), 2u) << "deactivated and activated again, it does";

	kuSWFParmList yes;
	yes.Append(true);
	kuSWFParmList no;
	no.Append(false);
	// InhibitControl answers true only while the movie is active, inhibitControl was given true
	// and useInhibit is not off. The steps below take these away one at a time.
	EXPECT_FALSE(swf->InhibitControl());
	Call(*swf, "inhibitControl", yes);
	EXPECT_TRUE(swf->InhibitControl());
	Call(*swf, "useInhibit", no);
	EXPECT_FALSE(swf->InhibitControl());
	// Switched on again first, so that the next false comes from the movie being inactive and not
	// from this setting.
	Call(*swf, "useInhibit", yes);
	swf->Activate(false);
	EXPECT_FALSE(swf->InhibitControl()) << "inactive";
	swf->Activate(true);
	EXPECT_FALSE(swf->InhibitControl()) << "activation clears the inhibition";

	EXPECT_EQ(swf->GetPlatform(), 2);
	// Makes the next query answer 0 instead of 2. Reading the native variable is that query and
	// uses the flag up, so the direct call after it gets 2.
	swf->forceNonPCPlatform = true;
	EXPECT_EQ(Show(swf->GetGlobal()->Get("platform")), "number 0") << "the native variable asks getPlatform";
	EXPECT_EQ(swf->GetPlatform(), 2) << "the flag is one-shot";
	swf->GetGlobal()->Set("platform", kuSWFScriptVar(5));
	EXPECT_EQ(Show(swf->GetGlobal()->Get("platform")), "number 2") << "writing does nothing";
	// The joystick setting changes what getPlatform reports but not getTruePlatform, which stays
	// at 2.
	cvarSystem->SetCVarInteger("in_useJoystick", 1);
	EXPECT_EQ(Show(Call(*swf, "getPlatform", kuSWFParmList())), "number 0");
	EXPECT_EQ(Show(Call(*swf, "getTruePlatform", kuSWFParmList())), "number 2");
	cvarSystem->SetCVarInteger("in_useJoystick", 0);
	EXPECT_FALSE(swf->UseCircleForAccept());

	// These native variables write through to fields of the movie. cropToHeight, cropToFit and
	// crop are three names for one field, so setting cropToFit makes cropToHeight read true, and
	// clearing the field shows under crop.
	swf->GetGlobal()->Set("blackbars", kuSWFScriptVar(1));
	EXPECT_TRUE(swf->blackbars);
	swf->GetGlobal()->Set("cropToFit", kuSWFScriptVar(true));
	EXPECT_TRUE(swf->crop);
	EXPECT_EQ(Show(swf->GetGlobal()->Get("cropToHeight")), "boolean true");
	swf->crop = false;
	EXPECT_EQ(Show(swf->GetGlobal()->Get("crop")), "boolean false");
}

TEST_F(SWFMovieTest, NativesAnswerTheirArguments) {
	auto swf = Make("natives", OneFrame());
	// Keeps the type of each value, which matters to the natives: floor takes true as 1 but
	// refuses the string "2.5".
	auto args = [](std::initializer_list<kuSWFScriptVar> values) {
		kuSWFParmList parms;
		for (const kuSWFScriptVar& v : values) {
			parms.Append(v);
		}
		return parms;
	};
	// The round cases follow from adding a half and cutting toward zero: 2.5 becomes 3.0 and gives
	// 3, -1.7 becomes -1.2 and gives -1, not -2. Out-of-range input is clamped: acos of -2 answers
	// as for -1, and sqrt of -4 gives 0. Refusals differ by native: floor, ceil and toUpper warn,
	// others return undefined silently, and strReplace with too few arguments returns an empty
	// string.
	const struct {
		const char* native;
		kuSWFParmList parms;
		const char* result;   // TypeOf, then the text
		const char* warning;  // null: none
	} cases[] = {
	    {"round", args({2.5f}), "number 3", nullptr},
	    {"round", args({-2.5f}), "number -2", nullptr},
	    {"round", args({-1.7f}), "number -1", nullptr},
	    {"round", args({}), "undefined [undefined]", nullptr},
	    {"round", args({1.0f, 2.0f}), "undefined [undefined]", nullptr},
	    {"abs", args({-3.5f}), "number 3.5", nullptr},
	    {"acos", args({-2.0f}), "number 3.14159", nullptr},
	    {"acos", args({2}), "number 0", nullptr},
	    {"cos", args({0}), "number 1", nullptr},
	    {"sin", args({}), "undefined [undefined]", nullptr},
	    {"pow", args({2, 10}), "number 1024", nullptr},
	    {"pow", args({2}), "undefined [undefined]", nullptr},
	    {"sqrt", args({-4.0f}), "number 0", nullptr},
	    {"sqrt", args({16}), "number 4", nullptr},
	    {"floor", args({-0.5f}), "number -1", nullptr},
	    {"floor", args({true}), "number 1", nullptr},
	    {"floor", args({"2.5"}), "undefined [undefined]", "Invalid parameters specified for floor"},
	    {"ceil", args({1.25f}), "number 2", nullptr},
	    {"ceil", args({}), "undefined [undefined]", "Invalid parameters specified for ceil"},
	    {"toUpper", args({"mixed Case 9"}), "string MIXED CASE 9", nullptr},
	    {"toUpper", args({7}), "undefined [undefined]", "Invalid parameters specified for toUpper"},
	    {"strReplace", args({"a-b-c", "-", "+="}), "string a+=b+=c", nullptr},
	    {"strReplace", args({"a-b-c", "-"}), "string ", nullptr},
	    {"getLocalString", args({"plain"}), "string plain", nullptr},
	    {"getLocalString", args({}), "undefined [undefined]", nullptr},
	    {"swapPADBButtons", args({}), "boolean false", nullptr},
	    {"getCVarInteger", args({"swftest_plain"}), "number 3", nullptr},
	    {"getCVarInteger", args({"swftest_none"}), "number 0", nullptr},
	    {"precacheSound", args({"no/such/sound"}), "string no/such/sound", nullptr},
	};
	// The full list of warnings is compared, so a case with a null warning also fails on an
	// unexpected one.
	for (const auto& c : cases) {
		SCOPED_TRACE(c.native);
		testCommon.Clear();
		EXPECT_EQ(Show(Call(*swf, c.native, c.parms)), c.result);
		EXPECT_EQ(testCommon.warnings, c.warning != nullptr ? strings_t{c.warning} : strings_t{});
	}

	// rand draws from the movie's seed as kuRandom2 does
	swf->random = 12345;
	// Both generators start from the same seed and must stay in step: each draw writes the new
	// seed back to the movie. The expected value is low + fraction * (high - low), compared
	// exactly, so for 5 and 10 a fraction of 0.5 gives 7.5.
	kuRandom2 generator(12345);
	for (int i = 0; i < 20; i++) {
		const float expected = 5.0f + generator.RandomFloat() * 5.0f;
		const float r = Call(*swf, "rand", args({5, 10})).ToFloat();
		EXPECT_EQ(r, expected);
		EXPECT_GE(r, 5.0f);
		EXPECT_LT(r, 10.0f);
	}
	EXPECT_EQ(swf->random, generator.GetSeed());
	// Without arguments the range is 0 to 1, with the upper end excluded.
	const float unit = Call(*swf, "rand", args({})).ToFloat();
	EXPECT_GE(unit, 0.0f);
	EXPECT_LT(unit, 1.0f);
}

TEST_F(SWFMovieTest, MoviesSetOnlyTheVariablesTheConsoleLetsAnyoneSet) {
	auto swf = Make("cvars", OneFrame());
	// Each variable starts at 3 and the movie tries to write 9, so an after of 3 means the write
	// was refused.
	const struct {
		const char* name;
		int after;
		bool refused;
	} cases[] = {
	    {"swftest_plain", 9, false},
	    {"swftest_readonly", 3, true},
	    {"swftest_initonly", 3, true},
	    {"swftest_cheat", 3, true},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.name);
		testCommon.Clear();
		kuSWFParmList parms;
		parms.Append(c.name);
		parms.Append(9);
		// The native returns undefined whether it wrote or refused, so the outcome shows only in
		// the value and the warning.
		EXPECT_TRUE(Call(*swf, "setCVarInteger", parms).IsUndefined());
		EXPECT_EQ(cvarSystem->GetCVarInteger(c.name), c.after);
		EXPECT_EQ(CountWarnings("setCVarInteger refused for"), c.refused ? 1 : 0);
	}
	// The variable is shared by the whole program, and the getCVarInteger case in another test
	// expects 3.
	swftest_plain.SetInteger(3);
}

TEST_F(SWFMovieTest, ShortcutKeysClearRestoresTheTable) {
	auto swf = Make("keys", OneFrame());
	kuSWFScriptObject* keys = swf->GetShortcutKeys();
	// The clear function at index 0 and 27 keys at 1 to 27. Stopping here on another count
	// protects the fixed indices below.
	ASSERT_EQ(keys->NumVariables(), 28);
	EXPECT_STREQ(keys->GetVariableAt(0).name.c_str(), "clear");
	EXPECT_STREQ(keys->GetVariableAt(1).name.c_str(), "JOY1");
	EXPECT_STREQ(keys->GetVariableAt(27).name.c_str(), "DOWNARROW");
	EXPECT_EQ(Show(keys->Get("TAB")), "string TAB") << "the key is named TAB";
	EXPECT_FALSE(keys->HasProperty("K_TAB"));
	EXPECT_EQ(Show(keys->Get("MWHEELUP")), "string MWHEEL_UP");
	std::vector<std::pair<std::string, std::string>> built;
	for (int i = 0; i < keys->NumVariables(); i++) {
		built.emplace_back(keys->GetVariableAt(i).name.c_str(), Show(keys->GetVariableAt(i).value));
	}
	// Kept to compare addresses after the clear: an equal text in a new record would not be
	// enough.
	const kuSWFScriptString* const tab = keys->Get("TAB").GetStringRecord();

	// One key of the table is changed and one foreign key is added, so the clear has to restore a
	// value as well as remove an entry.
	keys->Set("JOY1", kuSWFScriptVar("JUMP"));
	keys->Set("F1", kuSWFScriptVar("HELP"));
	// Taken into a local first, because the call rewrites the object that holds the function.
	const kuSWFScriptVar clear = keys->Get("clear");
	ASSERT_TRUE(clear.IsFunction());
	clear.GetFunction()->Call(keys, kuSWFParmList());
	EXPECT_EQ(Show(keys->Get("JOY1")), "string ENTER");
	EXPECT_FALSE(keys->HasProperty("F1"));
	EXPECT_EQ(keys->NumVariables(), 28);
	std::vector<std::pair<std::string, std::string>> cleared;
	for (int i = 0; i < keys->NumVariables(); i++) {
		cleared.emplace_back(keys->GetVariableAt(i).name.c_str(), Show(keys->GetVariableAt(i).value));
	}
	EXPECT_EQ(cleared, built) << "each key with its own name, in the table's order";
	EXPECT_EQ(keys->Get("TAB").GetStringRecord(), tab) << "the texts are made once and shared";
}

TEST_F(SWFMovieTest, InvokeCallsTheRootsFunctions) {
	auto swf = Make("invoke", OneFrame());
	strings_t calls;
	swf->GetRootObject().Set("onThing", kuSWFScriptVar(new kuArgsRecorder(&calls)));
	swf->GetRootObject().Set("notAFunction", kuSWFScriptVar(3));
	kuSWFParmList parms;
	parms.Append("a");
	parms.Append(2);
	swf->Invoke("onThing", parms);
	bool exists = false;
	// The flag changes from false to true here and back to false on the next call, so both answers
	// are seen being written.
	swf->Invoke("onThing", kuSWFParmList(), exists);
	EXPECT_TRUE(exists);
	swf->Invoke("notAFunction", parms, exists);
	EXPECT_FALSE(exists);
	swf->Invoke("missing", parms, exists);
	EXPECT_FALSE(exists);
	EXPECT_EQ(calls, (strings_t{"null a 2", "null"}));

	// An empty cache is filled by the first call; later calls with it use the stored function and
	// skip the lookup by name.
	kuSWFScriptVar cache;
	swf->Invoke("onThing", parms, cache);
	EXPECT_TRUE(cache.IsFunction());
	// With the root's entry gone, a fresh lookup would find nothing. The fourth recorded call
	// therefore proves that the cache was used, and that a filled cache does not notice changes to
	// the root.
	swf->GetRootObject().Set("onThing", kuSWFScriptVar());
	swf->Invoke("onThing", parms, cache);  // the cached function still answers
	EXPECT_EQ(calls.size(), 4u);

	testCommon.Clear();
	cvarSystem->SetCVarInteger("swf_debugInvoke", 1);
	// The trace is printed even though the root has no such function.
	swf->Invoke("missing", parms);
	cvarSystem->SetCVarInteger("swf_debugInvoke", 0);
	EXPECT_NE(testCommon.prints.find("SWF: Invoke missing with 2 parms (swf/invoke.swf)\n"), std::string::npos);
}

TEST_F(SWFMovieTest, SoundsGoToTheMoviesWorld) {
	// Declared before the movie so that it is destroyed after it; the movie uses it through a
	// plain pointer.
	kuRecordingSoundWorld world;
	auto swf = Make("sounds", OneFrame(), &world);
	// Refused before the world is asked, which is why the recorded list below starts with the stop
	// on channel 3.
	EXPECT_EQ(swf->PlaySound("beep", 2), -1) << "inactive";
	swf->StopSound(3);  // stops whether active or not
	swf->Activate(true);
	testCommon.Clear();  // the frame's text block is no bytecode the interpreter knows
	EXPECT_EQ(swf->PlaySound("beep", 2), 7);
	kuSWFParmList named;
	// A name alone plays on channel 0. The same list is then extended by a 4, which makes the
	// second call name and channel. stopSounds likewise falls back to channel 0 without an
	// argument.
	named.Append("boop");
	Call(*swf, "playSound", named);
	named.Append(4);
	Call(*swf, "playSound", named);
	Call(*swf, "stopSounds", kuSWFParmList());
	kuSWFParmList channel;
	channel.Append(5);
	Call(*swf, "stopSounds", channel);
	EXPECT_EQ(world.plays, (strings_t{"-@3", "beep@2", "boop@0", "boop@4", "-@0", "-@5"}));
	EXPECT_TRUE(testCommon.warnings.empty());

	// Made without a world. The play, the stop and the native's play each warn once, which gives
	// the count of 3.
	auto silent = Make("silent", OneFrame());
	silent->Activate(true);
	EXPECT_EQ(silent->PlaySound("beep"), -1);
	silent->StopSound(1);
	Call(*silent, "playSound", named);
	EXPECT_EQ(CountWarnings("No playing sound world on soundSystem in swf play sound!"), 3);
}

// The real sound world on OpenAL Soft's null output.
class SWFMovieSoundTest : public DeclTest {
protected:
	static void SetUpTestSuite() {
		// Has to be set before Init, because OpenAL Soft reads it when choosing its output.
		setenv("ALSOFT_DRIVERS", "null", 1);
		soundSystem->Init();
	}
	static void TearDownTestSuite() { soundSystem->Shutdown(); }
};

TEST_F(SWFMovieSoundTest, ASoundPlaysOnTheWorldsDirectEmitter) {
	bytes_t samples;
	// 22050 samples at 22050 per second make one second, hence the 1000 ms expected below. The
	// cast through int16_t keeps the sign bits right when the low two bytes are written.
	for (int i = 0; i < 22050; i++) {
		soundtest::PutLE(samples, static_cast<uint32_t>(static_cast<int16_t>(8000.0 * sin(i * 0.1))), 2);
	}
	const bytes_t wave = soundtest::Riff(
	    {soundtest::Chunk("fmt ", soundtest::PcmFormat(1, 1, 22050, 16)), soundtest::Chunk("data", samples)});
	Put("sound/ui/tone.wav", std::string(wave.begin(), wave.end()));
	Put("sound/ui.sndshd", "sound ui_tone { sound/ui/tone.wav }\n");
	Start();
	kuSoundWorldLocal* world = static_cast<kuSoundWorldLocal*>(soundSystem->AllocSoundWorld(nullptr));
	{
		// Lives in its own scope, so the movie is gone before the world it points to is freed.
		kuSWF swf("menu", world);
		swf.Activate(true);
		EXPECT_NEAR(swf.PlaySound("ui_tone", 2), 1000, 5) << "the length in ms of one second of sound";
		EXPECT_TRUE(world->directEmitter->CurrentlyPlaying(2));
		kuSWFParmList name;
		name.Append("ui_tone");
		const kuSWFScriptVar precache = swf.GetGlobal()->Get("precacheSound");
		ASSERT_TRUE(precache.IsFunction());
		EXPECT_STREQ(precache.GetFunction()->Call(nullptr, name).ToString().c_str(), "ui_tone");
		swf.StopSound(2);
		EXPECT_FALSE(world->directEmitter->CurrentlyPlaying(2));
	}
	soundSystem->FreeSoundWorld(world);
}

}  // namespace
