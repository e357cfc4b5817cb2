// Target entities on a running probe game, the clock stepped by hand: each
// target's action on probe entities, the player and the game; key splitting,
// shader-parameter toggles, fades, lights, sound classes, the fire button,
// object calls with their errors, checkpoints, tips in turn, the field of view
// over time, items, e-mails and level triggers; and the mended index checks.

#include <string>
#include <vector>

#include "framework/console/CmdSystem.h"
#include "framework/decls/DeclPDA.h"
#include "game/movers/Mover.h"
#include "game/movers/Target.h"
#include "game/movers/Trigger.h"
#include "game/script/Script_Thread.h"
#include "game/script/tests/ScriptSupport.h"
#include "game/tests/support/ProbeGame.h"
#include "game/world/Light.h"
#include "tests/support/QuietSoundWorld.h"

namespace {

using kuProbe::N;
using kuScriptTest::RunTo;

// The definition files are written before the base SetUp() runs, so they exist when it starts the
// game. The give test looks up "item_probe", "not_an_item" and "pda_t" from them by name.
class TargetEnvironment : public kuProbe::Environment {
public:
	void SetUp() override {
		kuProbe::WriteFile(
		    "def/targettest.def",
		    "entityDef item_probe { \"spawnclass\" \"kuItem\" \"inv_name\" \"probe\" \"health\" \"25\" }\n"
		    "entityDef not_an_item { \"spawnclass\" \"kuProbeEntity\" }\n");
		kuProbe::WriteFile("newpdas/targettest.pda",
		                   "pda pda_t { name \"T\" }\nemail mail_t { subject \"s\" text { \"t\" } }\n");
		kuProbe::Environment::SetUp();
	}
};
// Registered during static initialisation, before the tests run; googletest takes ownership of the
// object.
const testing::Environment* const environment = testing::AddGlobalTestEnvironment(new TargetEnvironment);

// A function-local static is built on first use, so the order of static initialisation doesn't
// matter. The probes and the tests share this one list, and the fixture's SetUp() empties it.
std::vector<std::string>& Log() {
	static std::vector<std::string> log;
	return log;
}

// The name and the single string argument have to agree with the scriptEvent line in the test
// script, which calls this event on $log.
const kuEventDef EV_TargetTestLog("targetTestLog", "s");

}  // namespace

// A target of targets: logs activations and script calls with the game time, and can be hidden.
class kuTargetProbe : public kuEntity {
public:
	CLASS_PROTOTYPE(kuTargetProbe);
	// An entry reads like "door by player1 @1000", so one string checks the receiver, the
	// activator and the moment.
	void Event_Activate(kuEntity* activator) {
		Log().push_back(std::string(GetName()) + " by " + N(activator) + " @" + std::to_string(gameLocal.time));
	}
	// The receiver is the "log" probe whichever object's script is running, so the entry names the
	// calling thread's own entity instead: "go on obj @1000" shows that the method ran for obj.
	void Event_Log(const char* text) {
		Log().push_back(std::string(text) + " on " + N(kuThread::CurrentThread()->GetSelf()) + " @" +
		                std::to_string(gameLocal.time));
	}
};
CLASS_DECLARATION(kuEntity, kuTargetProbe)
EVENT(EV_Activate, kuTargetProbe::Event_Activate)
EVENT(EV_TargetTestLog, kuTargetProbe::Event_Log)
END_CLASS

namespace {

// A GUI that logs its state changes.
class StateGui : public kuRecording::Gui {
public:
	std::vector<std::string> calls;
	// A state entry holds an equals sign and a "changed@" entry doesn't; the key-value test tells
	// the two kinds apart by that.
	void SetStateString(const char* key, const char* value) override {
		calls.push_back(std::string(key) + "=" + value);
	}
	void StateChanged(int time, bool) override { calls.push_back("changed@" + std::to_string(time)); }
};

// A sound world that logs the class fades.
class FadeWorld : public kuQuietSoundWorld {
public:
	std::vector<std::string> fades;
	// The game time is part of the entry because a restore comes later than the activation that
	// asked for it. The %g format prints 0.5 and 6 without trailing zeros, as the expected strings
	// have them.
	void FadeSoundClasses(const int soundClass, const float to, const float over) override {
		char text[96];
		snprintf(text, sizeof(text), "class %d to %g over %g @%d", soundClass, to, over, gameLocal.time);
		fades.push_back(text);
	}
};

// A command system that keeps the appended text.
class AppendedCommands : public kuCmdSystem {
public:
	std::string appended;
	void Init() override {}
	void Shutdown() override {}
	void AddCommand(const char*, cmdFunction_t, int, const char*, argCompletion_t) override {}
	void RemoveCommand(const char*) override {}
	void RemoveFlaggedCommands(int) override {}
	void CommandCompletion(void (*)(const char*)) override {}
	void ArgCompletion(const char*, void (*)(const char*)) override {}
	void ExecuteCommandText(const char*) override {}
	void AppendCommandText(const char* text) override { appended += text; }
	void BufferCommandText(cmdExecution_t, const char*) override {}
	void ExecuteCommandBuffer() override {}
	void ExecuteCommandTextApart(const char*) override {}
	void ArgCompletion_FolderExtension(const kuCmdArgs&, void (*)(const char*), const char*, int, ...) override {}
	void ArgCompletion_DeclName(const kuCmdArgs&, void (*)(const char*), int) override {}
	void BufferCommandArgs(cmdExecution_t, const kuCmdArgs&) override {}
	void SetupReloadEngine(const kuCmdArgs&) override {}
	bool PostReloadEngine() override { return false; }
};

// Method go() reports through the entity bound to $log, and two() takes a parameter so that a call
// without arguments can be refused. The go() of otherobj has an empty body: if it ran in place of
// probeobj's, nothing would be logged.
const char* const script =
    "scriptEvent void targetTestLog(string s);\n"
    "object probeobj {\n  void go();\n  void two(float a);\n};\n"
    "void probeobj::go() { $log.targetTestLog(\"go\"); }\n"
    "void probeobj::two(float a) { }\n"
    "object otherobj {\n  void go();\n};\n"
    "void otherobj::go() { }\n";

using Keys = std::vector<std::pair<const char*, const char*>>;

class TargetTest : public kuProbe::GameTest {
protected:
	kuTargetProbe* log = nullptr;

	// The script mentioning $log is compiled first, then the probe is spawned and bound to that
	// name. The clock ends at 1000, the start time behind the "@1000" entries and the fade times
	// in the tests.
	void SetUp() override {
		kuProbe::GameTest::SetUp();
		gameLocal.frameCommandThread = nullptr;
		Log().clear();
		ASSERT_TRUE(gameLocal.program.CompileText("maps/targets.script", script, true)) << testCommon.prints;
		log = SpawnProbe("log");
		gameLocal.program.SetEntity("log", log);
		RunTo(1000);
	}
	// The keys are set after the name, so a "name" among them would replace the argument. The cast
	// holds because the spawned type is the probe's own.
	static kuTargetProbe* SpawnProbe(const char* name, const Keys& keys = {}) {
		kuDict args;
		args.Set("name", name);
		for (const auto& kv : keys) {
			args.Set(kv.first, kv.second);
		}
		return static_cast<kuTargetProbe*>(gameLocal.SpawnEntityType(kuTargetProbe::Type, &args));
	}
	// A target of the class aimed at the named entities.
	template <class T>
	static T* SpawnTarget(const Keys& keys, std::initializer_list<const char*> aims = {}, const char* name = "tgt") {
		kuDict args;
		args.Set("name", name);
		int n = 0;
		for (const char* aim : aims) {
			// The first aim gets the plain key and later ones a number: {"a", "b"} becomes
			// "target" = a and "target1" = b. The va() text is a shared buffer, so it is used at
			// once.
			args.Set(n == 0 ? "target" : va("target%d", n), aim);
			n++;
		}
		for (const auto& kv : keys) {
			args.Set(kv.first, kv.second);
		}
		T* ent = static_cast<T*>(gameLocal.SpawnEntityType(T::Type, &args));
		// The names are resolved here, so the aimed entities must have been spawned before this
		// call.
		ent->FindTargets();
		return ent;
	}
	// Without a second argument the activator is null, which most of these targets have to cope
	// with.
	static void Activate(kuEntity* ent, kuEntity* activator = nullptr) { ent->ProcessEvent(&EV_Activate, activator); }
	// GetRenderEntity() isn't const, hence the cast; the parameter is merely read.
	static float Parm(const kuEntity* ent, int i) {
		return const_cast<kuEntity*>(ent)->GetRenderEntity()->materialParms[i];
	}
};

// ---- acting on other entities -----------------------------------------------------

TEST_F(TargetTest, RemoveAndShowActOnTheLivingTargetsThenRemoveThemselves) {
	// These pointers give null once their entity is gone, where a raw pointer would dangle. The
	// checks after the removal depend on that.
	const kuEntityPtr<kuEntity> a(SpawnProbe("a"));
	const kuEntityPtr<kuEntity> b(SpawnProbe("b"));
	const kuEntityPtr<kuEntity> remove(SpawnTarget<kuTarget_Remove>({}, {"a", "b"}));
	delete b.GetEntity();  // a target gone before the activation is skipped
	Activate(remove.GetEntity());
	// The removals take effect when the clock moves on, not inside Activate().
	RunTo(1016);
	EXPECT_EQ(a.GetEntity(), nullptr);
	EXPECT_EQ(remove.GetEntity(), nullptr);

	kuEntity* c = SpawnProbe("c");
	kuEntity* d = SpawnProbe("d");
	c->Hide();
	d->Hide();
	const kuEntityPtr<kuEntity> show(SpawnTarget<kuTarget_Show>({}, {"c", "d"}, "show"));
	Activate(show.GetEntity());
	EXPECT_FALSE(c->IsHidden());
	EXPECT_FALSE(d->IsHidden());
	// the removal is posted: a second activation in the same tick still reaches it
	c->Hide();
	Activate(show.GetEntity());
	EXPECT_FALSE(c->IsHidden());
	RunTo(1032);
	EXPECT_EQ(show.GetEntity(), nullptr);
}

TEST_F(TargetTest, DamageHitsEachTargetWithItsDefinition) {
	Spawn<kuProbeEntity>("crate", kuProbe::Box(kuVec3(0, 0, 100), 8));
	Spawn<kuProbeEntity>("barrel", kuProbe::Box(kuVec3(0, 0, 200), 8));
	// Without "def_damage" the definition falls back to damage_generic, as the first two expected
	// calls show.
	kuEntity* plain = SpawnTarget<kuTarget_Damage>({}, {"crate", "barrel"});
	kuEntity* named = SpawnTarget<kuTarget_Damage>({{"def_damage", "damage_tiny"}}, {"crate"}, "named");
	// Cleared after the spawning, so that the list holds nothing but the calls made by the two
	// activations.
	kuProbe::Calls().clear();
	Activate(plain);
	Activate(named);
	EXPECT_EQ(kuProbe::Calls(),
	          (std::vector<std::string>{
	              "Damage crate inflictor=tgt attacker=tgt dir=0 0 0 def=damage_generic scale=1 loc=-1",
	              "Damage barrel inflictor=tgt attacker=tgt dir=0 0 0 def=damage_generic scale=1 loc=-1",
	              "Damage crate inflictor=named attacker=named dir=0 0 0 def=damage_tiny scale=1 loc=-1"}));
}

TEST_F(TargetTest, SetKeyValSplitsAtTheFirstSemicolonAndTellsTheGuis) {
	kuTargetProbe* screen = SpawnProbe("screen");
	StateGui gui;
	// The GUI sits in slot 1 with slot 0 left as it was, so a target that told just the first GUI
	// would fail.
	screen->GetRenderEntity()->guis[1] = &gui;
	const struct {
		// The value is cut at its first semicolon, so "path;a;b" gives key "path" with value
		// "a;b". An empty value is accepted, as in "empty;", but an empty key, as in ";starts",
		// sets nothing.
		const char* value;
		const char* key;       // null: nothing set
		const char* expected;  // the key's value afterwards
	} cases[] = {
	    {"speed;40", "speed", "40"},        {"empty;", "empty", ""},     {";starts", nullptr, nullptr},
	    {"no separator", nullptr, nullptr}, {"path;a;b", "path", "a;b"}, {"GUI_Text;hello", "GUI_Text", "hello"},
	};
	// the prefix is matched ignoring case
	std::vector<std::string> names;
	for (size_t i = 0; i < std::size(cases); i++) {
		// This yields keyval, KEYVAL1, keyval_2, KEYVAL3, keyval_4 and KEYVAL5: both cases of the
		// prefix, and a different key for each row.
		names.push_back(i == 0 ? "keyval" : (i % 2 != 0 ? "KEYVAL" : "keyval_") + std::to_string(i));
	}
	Keys keys;
	// A second loop, because the keys hold plain pointers into the names. Taken while the names
	// were still being added, they could dangle when the vector grew.
	for (size_t i = 0; i < std::size(cases); i++) {
		keys.push_back({names[i].c_str(), cases[i].value});
	}
	const int before = screen->spawnArgs.GetNumKeyVals();
	Activate(SpawnTarget<kuTarget_SetKeyVal>(keys, {"screen"}));
	for (const auto& c : cases) {
		if (c.key != nullptr) {
			// GetString() gives an empty string for an absent key as well, so the "empty" row
			// needs this separate proof that the key exists.
			EXPECT_TRUE(screen->spawnArgs.FindKey(c.key) != nullptr) << c.key;
			EXPECT_STREQ(screen->spawnArgs.GetString(c.key), c.expected) << c.key;
		}
	}
	// Four rows have a key (speed, empty, path and GUI_Text); the other two must add nothing.
	EXPECT_EQ(screen->spawnArgs.GetNumKeyVals(), before + 4);
	// only the "gui_" key reaches the GUI, which the others leave alone (the present after them tells it again)
	ASSERT_GE(gui.calls.size(), 2u);
	EXPECT_EQ(std::vector<std::string>(gui.calls.begin(), gui.calls.begin() + 2),
	          (std::vector<std::string>{"GUI_Text=hello", "changed@1000"}));
	for (size_t i = 2; i < gui.calls.size(); i++) {
		EXPECT_EQ(gui.calls[i].find('='), std::string::npos) << gui.calls[i];
	}
	// The GUI is a local of this test, so the entity must let go of it before it goes out of
	// scope.
	screen->GetRenderEntity()->guis[1] = nullptr;
}

TEST_F(TargetTest, ShaderParmsToggleOnlyTheValuesZeroAndOne) {
	kuTargetProbe* lamp = SpawnProbe("lamp");
	kuEntity* target =
	    SpawnTarget<kuTarget_SetShaderParm>({{"shaderParm3", "1"}, {"shaderParm5", "0.5"}, {"toggle", "1"}}, {"lamp"});
	std::vector<float> third, fifth;
	// Each activation applies the stored value and then stores its opposite: 1 is applied and 0
	// stored, then 0 and 1, then 1 and 0. The value 0.5 is neither, so it stays. The key ends as
	// the text "0.000000".
	for (int i = 0; i < 3; i++) {
		Activate(target);
		third.push_back(Parm(lamp, 3));
		fifth.push_back(Parm(lamp, 5));
	}
	EXPECT_EQ(third, (std::vector<float>{1, 0, 1}));
	EXPECT_EQ(fifth, (std::vector<float>{0.5f, 0.5f, 0.5f}));
	EXPECT_STREQ(target->spawnArgs.GetString("shaderParm3"), "0.000000");
	// a colour only with its key
	Activate(SpawnTarget<kuTarget_SetShaderParm>({{"_color", "0.25 0.5 0.75"}}, {"lamp"}, "colour"));
	EXPECT_EQ((std::vector<float>{Parm(lamp, 0), Parm(lamp, 1), Parm(lamp, 2)}),
	          (std::vector<float>{0.25f, 0.5f, 0.75f}));
}

TEST_F(TargetTest, ShaderTimesAreMinusTheGameTimeAndGlobalIndexesAreChecked) {
	kuTargetProbe* panel = SpawnProbe("panel");
	RunTo(2500);
	Activate(SpawnTarget<kuTarget_SetShaderTime>({}, {"panel"}));
	// The time is stored in seconds: 2500 ms gives -2.5 in parameter 4.
	EXPECT_FLOAT_EQ(Parm(panel, 4), -2.5f);
	const struct {
		const char* parm;
		// Index 11 is the last one accepted and 12 the first refused; "99999999999" is more than a
		// 32-bit int can hold. Without the key the index is 0.
		int index;  // -1: none set
	} cases[] = {{nullptr, 0}, {"11", 11}, {"12", -1}, {"-1", -1}, {"99999999999", -1}};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.parm != nullptr ? c.parm : "default");
		// Filled with a value that no row writes, so a write to a wrong index shows up as well as
		// a missing one.
		for (float& p : gameLocal.globalShaderParms) {
			p = 7.0f;
		}
		testCommon.warnings.clear();
		Keys keys;
		if (c.parm != nullptr) {
			keys.push_back({"globalParm", c.parm});
		}
		kuEntity* global = SpawnTarget<kuTarget_SetGlobalShaderTime>(keys, {}, "global");
		Activate(global);
		// Deleted in each round, since the next row spawns its target under the same name.
		delete global;
		for (int i = 0; i < NUM_GAME_SHADER_PARMS; i++) {
			EXPECT_FLOAT_EQ(gameLocal.globalShaderParms[i], i == c.index ? -2.5f : 7.0f) << i;
		}
		EXPECT_EQ(testCommon.warnings.size(), c.index < 0 ? 1u : 0u);
	}
}

TEST_F(TargetTest, FadeEntityLerpsTheTargetsToItsOwnColourAndEndsExactly) {
	kuTargetProbe* a = SpawnProbe("a", {{"_color", "1 1 1"}});
	kuTargetProbe* b = SpawnProbe("b", {{"_color", "0 1 0"}});
	kuTarget_FadeEntity* fade = SpawnTarget<kuTarget_FadeEntity>({{"_color", "0 0 0"}, {"fadetime", "1"}}, {"a", "b"});
	Activate(fade);
	EXPECT_TRUE(fade->cinematic);
	// One second after the activation at 1000.
	EXPECT_EQ(fade->fadeEnd, 2000);
	RunTo(1500);
	// The clock is at the middle of the fade, so white to black gives 0.5. The red of b was 0 at
	// the start, and reaching 0.5 shows that it doesn't fade from its own colour.
	fade->Think();
	// both take the colour that began at the first target's
	EXPECT_FLOAT_EQ(Parm(a, 0), 0.5f);
	EXPECT_FLOAT_EQ(Parm(b, 0), 0.5f);
	EXPECT_TRUE((fade->thinkFlags & TF_THINK) != 0);
	RunTo(2000);
	fade->Think();
	EXPECT_FLOAT_EQ(Parm(a, 0), 0.0f);
	// Green is the channel that b began with at 1, so it is the one that proves the end colour was
	// reached.
	EXPECT_FLOAT_EQ(Parm(b, 1), 0.0f);
	EXPECT_FALSE((fade->thinkFlags & TF_THINK) != 0);
	// "fadetime" 0: the final colour on the first think
	kuTarget_FadeEntity* at = SpawnTarget<kuTarget_FadeEntity>({{"_color", "0.2 0.2 0.2"}}, {"a"}, "at");
	Activate(at);
	at->Think();
	EXPECT_FLOAT_EQ(Parm(a, 0), 0.2f);
	// nothing to fade: it stays asleep
	kuTarget_FadeEntity* none = SpawnTarget<kuTarget_FadeEntity>({}, {}, "none");
	Activate(none);
	EXPECT_FALSE((none->thinkFlags & TF_THINK) != 0);
}

TEST_F(TargetTest, LightFadesReachLightsAndNameTheOthers) {
	kuDict lightArgs;
	lightArgs.Set("name", "lamp");
	lightArgs.Set("light", "100");
	kuLight* light = static_cast<kuLight*>(gameLocal.SpawnEntityType(kuLight::Type, &lightArgs));
	SpawnProbe("crate");
	testCommon.prints.clear();
	// The crate comes first in the list, so the light is reached only if a wrong target is
	// reported and then passed over.
	Activate(SpawnTarget<kuTarget_LightFadeOut>({{"fadetime", "2"}}, {"crate", "lamp"}));
	EXPECT_NE(testCommon.prints.find("'tgt' targets non-light 'crate'"), std::string::npos);
	EXPECT_TRUE(light->IsFading());
	kuVec4 color;
	// The fade out lasts from 1000 to 3000, so 2000 is its middle, with half the light left.
	RunTo(2000);
	light->Think();
	light->GetColor(color);
	EXPECT_FLOAT_EQ(color.x, 0.5f);
	RunTo(3000);
	light->Think();
	light->GetColor(color);
	EXPECT_FLOAT_EQ(color.x, 0.0f);
	// The fade in starts from the dark light at 3000 and is complete one second later.
	Activate(SpawnTarget<kuTarget_LightFadeIn>({{"fadetime", "1"}}, {"lamp"}, "in"));
	RunTo(4000);
	light->Think();
	light->GetColor(color);
	EXPECT_FLOAT_EQ(color.x, 1.0f);
}

TEST_F(TargetTest, SoundClassFadesAndTheirRestore) {
	FadeWorld world;
	gameLocal.gameSoundWorld = &world;
	// No "fadeTime" here, and so no entry for it in the expected list.
	Activate(SpawnTarget<kuTarget_FadeSoundClass>({{"fadeDB", "0"}, {"fadeClass", "2"}}, {}, "untimed"));
	Activate(SpawnTarget<kuTarget_FadeSoundClass>(
	    {{"fadeTime", "0.5"}, {"fadeDB", "6"}, {"fadeDuration", "2"}, {"fadeClass", "2"}}));
	Activate(SpawnTarget<kuTarget_FadeSoundClass>({{"fadeTime", "1"}, {"fadeDB", "3"}, {"fadeIn", "1"}}, {}, "in"));
	RunTo(3000);
	// Without "fadeIn" the level is negated, 6 becoming -6; with it 3 stays 3. The "fadeDuration"
	// of 2 seconds puts the third entry at 1000 + 2000 = 3000.
	EXPECT_EQ(world.fades, (std::vector<std::string>{"class 2 to -6 over 0.5 @1000", "class 0 to 3 over 1 @1000",
	                                                 "class 0 to 6 over 0.5 @3000"}));
	// The sound world is a local, so the game must drop its pointer before the test ends.
	gameLocal.gameSoundWorld = nullptr;
}

TEST_F(TargetTest, WaitForButtonFiresOnAFreshPressAndSwallowsIt) {
	SpawnProbe("door");
	kuTarget_WaitForButton* wait = SpawnTarget<kuTarget_WaitForButton>({}, {"door"});
	Activate(wait);
	EXPECT_TRUE(wait->cinematic);
	// held since before: not fresh
	Player()->oldCmd.buttons = BUTTON_ATTACK;
	Player()->usercmd.buttons = BUTTON_ATTACK;
	wait->Think();
	EXPECT_TRUE(Log().empty());
	Player()->oldCmd.buttons = 0;
	wait->Think();
	// The wait was activated with a null activator, yet the door sees the player who pressed the
	// button.
	EXPECT_EQ(Log(), std::vector<std::string>{"door by player1 @1000"});
	// The bit is taken out of the command, so that the same press isn't also used as an attack.
	EXPECT_EQ(Player()->usercmd.buttons & BUTTON_ATTACK, 0);
	EXPECT_FALSE((wait->thinkFlags & TF_THINK) != 0);
	// activation toggles the wait off again
	Activate(wait);
	Activate(wait);
	EXPECT_FALSE((wait->thinkFlags & TF_THINK) != 0);
}

TEST_F(TargetTest, CallObjectFunctionRunsTheMethodAndRefusesBadOnes) {
	kuTargetProbe* obj = SpawnProbe("obj");
	ASSERT_TRUE(obj->scriptObject.SetType("probeobj"));
	SpawnProbe("plain");  // no script object: skipped
	// The plain entity is listed first, which shows that skipping it doesn't end the loop.
	Activate(SpawnTarget<kuTarget_CallObjectFunction>({{"call", "go"}}, {"plain", "obj"}));
	EXPECT_EQ(Log(), std::vector<std::string>{"go on obj @1000"});
	const struct {
		const char* call;
		const char* type;
		std::string error;
	} cases[] = {
	    {"missing", "probeobj", "Function 'missing' not found on entity 'obj' for function call from 'bad'"},
	    {"two", "probeobj",
	     "Function 'two' on entity 'obj' has the wrong number of parameters for function call from 'bad'"},
	};
	for (const auto& c : cases) {
		kuEntity* bad = SpawnTarget<kuTarget_CallObjectFunction>({{"call", c.call}}, {"obj"}, "bad");
		// The activation raises a script error, whose text is caught and compared. The target is
		// deleted afterwards so that the name "bad" is free for the next row.
		EXPECT_EQ(kuScriptTest::Error([&] { Activate(bad); }), c.error);
		delete bad;
	}
}

TEST_F(TargetTest, LockDoorTogglesItsDoorsBetweenOpenAndTheLockValue) {
	kuDict args;
	args.Set("name", "door");
	args.Set("origin", "0 0 300");
	args.Set("mins", "-8 -8 -8");
	args.Set("maxs", "8 8 8");
	kuDoor* door = static_cast<kuDoor*>(gameLocal.SpawnEntityType(kuDoor::Type, &args));
	SpawnProbe("crate");  // not a door: left alone
	// The "locked" value is what the door is set to while locked: from 0 the three activations
	// give 2, 0 and 2. The crate stands before the door in the list and must not keep it from
	// being reached.
	kuEntity* lock = SpawnTarget<kuTarget_LockDoor>({{"locked", "2"}}, {"crate", "door"});
	ASSERT_EQ(door->IsLocked(), 0);
	std::vector<int> states;
	for (int i = 0; i < 3; i++) {
		Activate(lock);
		states.push_back(door->IsLocked());
	}
	EXPECT_EQ(states, (std::vector<int>{2, 0, 2}));
}

// ---- the game's flow ------------------------------------------------------------

TEST_F(TargetTest, SessionCommandsAndLevelEnds) {
	// Demo mode outranks both "nextMap" and "endOfGame", and "devmap" changes just the command
	// word. In the last row the map's name makes the target go on to the next map although
	// "endOfGame" is set.
	const struct {
		const char* name;
		Keys keys;
		int demoMode;
		const char* map;
		std::string command;
	} cases[] = {
	    {"next map", {{"nextMap", "game/two"}}, 0, "maps/game/one.map", "map game/two"},
	    {"developer map", {{"nextMap", "game/two"}, {"devmap", "1"}}, 0, "maps/game/one.map", "devmap game/two"},
	    {"demo mode", {{"nextMap", "game/two"}, {"endOfGame", "1"}}, 1, "maps/game/one.map", "disconnect"},
	    {"no next map", {}, 0, "maps/game/one.map", ""},
	    {"a named map's end of game goes on",
	     {{"nextMap", "game/three"}, {"endOfGame", "1"}},
	     0,
	     "maps/game/dive_dera2.map",
	     "map game/three"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.name);
		// The command, the map name and the cvars are set again for each row, so that no result is
		// carried over from the row before.
		gameLocal.sessionCommand.Clear();
		gameLocal.mapFileName = c.map;
		cvarSystem->SetCVarInteger("g_demoMode", c.demoMode);
		g_nightmare.SetBool(false);
		testCommon.prints.clear();
		kuEntity* exit = SpawnTarget<kuTarget_EndLevel>(c.keys, {}, "exit");
		Activate(exit);
		delete exit;
		cvarSystem->SetCVarInteger("g_demoMode", 0);
		EXPECT_EQ(gameLocal.sessionCommand.c_str(), c.command);
		EXPECT_FALSE(g_nightmare.GetBool());
		// With no map to go to, no command is issued and a message mentioning the missing key is
		// printed.
		if (c.command.empty()) {
			EXPECT_NE(testCommon.prints.find("nextMap"), std::string::npos);
		}
	}
	gameLocal.sessionCommand.Clear();
	Activate(SpawnTarget<kuTarget_SessionCommand>({{"command", "endOfDemo"}}, {}, "cmd"));
	EXPECT_STREQ(gameLocal.sessionCommand.c_str(), "endOfDemo");
}

TEST_F(TargetTest, ACheckpointAppendsExactlyTheAutosaveAndNothingWhenOff) {
	AppendedCommands commands;
	kuCmdSystem* saved = cmdSystem;
	// The global is swapped for a local object and put back before the test returns. An ASSERT
	// between the two would leave early with a dangling pointer, so a plain EXPECT is used there.
	cmdSystem = &commands;
	kuEntity* checkpoint = SpawnTarget<kuTarget_Checkpoint>({});
	Activate(checkpoint);
	EXPECT_EQ(commands.appended, "savegame autosave\n");
	// Each switch is set back right after its activation, so that it can't affect the other case
	// or later tests.
	g_checkpoints.SetBool(false);
	Activate(checkpoint);
	g_checkpoints.SetBool(true);
	cvarSystem->SetCVarInteger("g_demoMode", 1);
	Activate(checkpoint);
	cvarSystem->SetCVarInteger("g_demoMode", 0);
	cmdSystem = saved;
	// The text is the same as after the first activation, so neither of the two later ones added a
	// command.
	EXPECT_EQ(commands.appended, "savegame autosave\n");
}

TEST_F(TargetTest, AchievementNumbersOutsideTheTableOnlyWarn) {
	// One number below the table and the first one above it, then one far too large for an int.
	// The "nan" fails any ordered comparison, so a range check has to be written to refuse it.
	for (const char* number : {"-1", "66", "1e30", "nan"}) {
		testCommon.warnings.clear();
		kuEntity* ach = SpawnTarget<kuTarget_Achievement>({{"achievement", number}}, {}, "ach");
		Activate(ach);
		delete ach;
		EXPECT_EQ(testCommon.warnings.size(), 1u) << number;
	}
	testCommon.warnings.clear();
	// The fraction is cut off, giving 65, the last number accepted. Rounding would give 66 and a
	// warning.
	Activate(SpawnTarget<kuTarget_Achievement>({{"achievement", "65.7"}}, {}, "ach"));
	EXPECT_TRUE(testCommon.warnings.empty());
}

// ---- the player -----------------------------------------------------------------

TEST_F(TargetTest, TipsWaitTheirTurnAndGoWhenThePlayerWalksAway) {
	kuEntity* first = SpawnTarget<kuTarget_Tip>({{"text_title", "a"}, {"text_tip", "first"}}, {}, "first");
	kuEntity* second = SpawnTarget<kuTarget_Tip>({{"text_title", "b"}, {"text_tip", "second"}}, {}, "second");
	Activate(first);
	EXPECT_TRUE(Player()->tipUp);
	// Asked at 1000 while the first tip is up, so its turn comes at 1000 + 5100 = 6100.
	Activate(second);  // waits 5.1 s
	RunTo(3000);       // the first took the player's place at 3000
	// The distance counts from the position taken at 3000, the origin. At exactly 96 units the tip
	// stays and at 97 it goes, so the limit must be exceeded.
	Player()->GetPhysics()->SetOrigin(kuVec3(96, 0, 0));
	RunTo(3100);
	EXPECT_TRUE(Player()->tipUp) << "96 units is not away";
	Player()->GetPhysics()->SetOrigin(kuVec3(97, 0, 0));
	RunTo(3200);
	EXPECT_FALSE(Player()->tipUp);
	// the second comes up at its turn, 5.1 s after it asked
	RunTo(6099);
	EXPECT_FALSE(Player()->tipUp);
	RunTo(6100);
	EXPECT_TRUE(Player()->tipUp);
	EXPECT_EQ(static_cast<kuTarget_Tip*>(first)->playerPos, kuVec3(0, 0, 0));
}

TEST_F(TargetTest, FieldOfViewChangesOverTimeAndHandsBack) {
	kuTarget_SetFov* fov = SpawnTarget<kuTarget_SetFov>({{"fov", "30"}, {"time", "2"}});
	Activate(fov);
	// With no other influence on the view, the change starts from the player's default field of
	// view.
	const float start = fov->fovStart;
	EXPECT_FLOAT_EQ(start, Player()->DefaultFov());
	std::vector<float> seen;
	for (int t : {1000, 1500, 2999}) {
		RunTo(t);
		fov->Think();
		seen.push_back(Player()->influenceFov);
	}
	EXPECT_FLOAT_EQ(seen[0], start);
	// The change is linear: at 1500, 500 of the 2000 ms have passed, a quarter of the way to 30.
	// At 2999 it is 1999/2000, just short of the end.
	EXPECT_FLOAT_EQ(seen[1], start + (30 - start) * 0.25f);
	EXPECT_FLOAT_EQ(seen[2], start + (30 - start) * 1999.0f / 2000.0f);
	RunTo(3000);
	fov->Think();
	// At the end the override goes to 0 rather than staying at 30, which leaves the field of view
	// to the player again.
	EXPECT_EQ(Player()->influenceFov, 0.0f);
	EXPECT_FALSE((fov->thinkFlags & TF_THINK) != 0);
	// "time" 0 ends at its first think
	kuTarget_SetFov* at = SpawnTarget<kuTarget_SetFov>({{"fov", "50"}}, {}, "at");
	Activate(at);
	at->Think();
	EXPECT_EQ(Player()->influenceFov, 0.0f);
	EXPECT_FALSE((at->thinkFlags & TF_THINK) != 0);
}

TEST_F(TargetTest, ItemsEmailsSecurityAndLevelTriggersAreGiven) {
	kuProbe::Calls().clear();
	// The second key names no definition and the third one whose class isn't an item; both must be
	// passed over without harm to the first.
	Activate(SpawnTarget<kuTarget_Give>({{"item", "item_probe"}, {"item2", "no_such_def"}, {"item3", "not_an_item"}}));
	// only the item's definition was given, with the give target's flags
	ASSERT_FALSE(kuProbe::Calls().empty());
	for (const std::string& call : kuProbe::Calls()) {
		EXPECT_EQ(call.substr(call.size() - 2), " 3") << call;
	}
	EXPECT_NE(gameLocal.FindEntity("givenitem_0"), nullptr);
	// "development" gives only to developers
	kuProbe::Calls().clear();
	// The item is the same valid one as before, so an empty call list can be put down to the
	// "development" key alone.
	cvarSystem->SetCVarInteger("developer", 0);
	Activate(SpawnTarget<kuTarget_Give>({{"item", "item_probe"}, {"development", "1"}}, {}, "dev"));
	EXPECT_TRUE(kuProbe::Calls().empty());

	// an e-mail needs a PDA; without one a tip says so
	Activate(SpawnTarget<kuTarget_GiveEmail>({{"email", "nobody"}, {"text_infoTitle", "t"}, {"text_PDANeeded", "n"}},
	                                         {}, "mail"));
	EXPECT_TRUE(Player()->tipUp);
	EXPECT_EQ(Player()->inventory.emails.Num(), 0);

	// with a PDA the e-mail comes, once, and the security text goes to the PDA
	Player()->HideTip();
	const kuDeclPDA* pda = static_cast<const kuDeclPDA*>(declManager->FindType(DECL_PDA, "pda_t", false));
	ASSERT_NE(pda, nullptr);
	// The PDA goes straight into the inventory, as the e-mail and security targets look for it
	// there.
	Player()->inventory.pdas.Append(pda);
	kuEntity* mail = SpawnTarget<kuTarget_GiveEmail>({{"email", "mail_t"}}, {}, "mail_t");
	Activate(mail);
	// The second activation must not add the same e-mail again, hence the count of one.
	Activate(mail);
	ASSERT_EQ(Player()->inventory.emails.Num(), 1);
	EXPECT_STREQ(reinterpret_cast<const kuDecl*>(Player()->inventory.emails[0])->GetName(), "mail_t");
	EXPECT_FALSE(Player()->tipUp);
	Activate(SpawnTarget<kuTarget_GiveSecurity>({{"text_security", "red level"}}, {}, "security"));
	EXPECT_STREQ(pda->GetSecurity(), "red level");

	Activate(SpawnTarget<kuTarget_LevelTrigger>({{"levelName", "game/two"}, {"triggerName", "door2"}}, {}, "lt"));
	// No "triggerName" here, so nothing is recorded and the count stays at one.
	Activate(SpawnTarget<kuTarget_LevelTrigger>({{"levelName", "game/two"}}, {}, "half"));
	ASSERT_EQ(Player()->inventory.levelTriggers.Num(), 1);
	EXPECT_STREQ(Player()->inventory.levelTriggers[0].triggerName.c_str(), "door2");

	// The enabled value comes from the player's own spawn arguments, here 17; without "enable" the
	// cvar becomes 0.
	Player()->spawnArgs.Set("pm_stamina", "17");
	Activate(SpawnTarget<kuTarget_EnableStamina>({{"enable", "1"}}, {}, "stamina"));
	EXPECT_FLOAT_EQ(pm_stamina.GetFloat(), 17.0f);
	Activate(SpawnTarget<kuTarget_EnableStamina>({}, {}, "tired"));
	EXPECT_FLOAT_EQ(pm_stamina.GetFloat(), 0.0f);

	kuEntity* objective = SpawnTarget<kuTarget_SetPrimaryObjective>({}, {}, "goal");
	Activate(objective);
	EXPECT_EQ(Player()->primaryObjective.GetEntity(), objective);
}

TEST_F(TargetTest, LevelWeaponsMarkTheWorldAndSelectLater) {
	// the player's events run on the real-time clock
	ASSERT_EQ(Player()->timeGroup, 1);
	// The weapon selection is posted on this clock, so it gets a known start: 1000 plus the delay
	// of 500 ms makes it due at 1500.
	gameLocal.fastTimeGroup.time = 1000;
	kuProbe::Calls().clear();
	Activate(SpawnTarget<kuTarget_EnableLevelWeapons>({{"disable", "1"}, {"weapon", "weapon_pistol"}}));
	EXPECT_STREQ(gameLocal.world->spawnArgs.GetString("no_Weapons"), "1");
	Activate(SpawnTarget<kuTarget_EnableLevelWeapons>({{"weapon", "weapon_pistol"}}, {}, "on"));
	EXPECT_STREQ(gameLocal.world->spawnArgs.GetString("no_Weapons"), "0");
	// Without a "weapon" there is nothing to select, so this target must add no call to the list.
	Activate(SpawnTarget<kuTarget_EnableLevelWeapons>({}, {}, "bare"));
	// One millisecond early: nothing may have been selected yet. At 1500 a single call comes, from
	// the "on" target, since the disabling one selects nothing despite its "weapon" key.
	gameLocal.fastTimeGroup.time = 1499;
	kuEvent::ServiceFastEvents();
	EXPECT_TRUE(kuProbe::Calls().empty());
	gameLocal.fastTimeGroup.time = 1500;
	kuEvent::ServiceFastEvents();
	EXPECT_EQ(kuProbe::Calls(), std::vector<std::string>{"SelectWeapon weapon_pistol"});
}

TEST_F(TargetTest, RemoveWeaponsLeavesTheEssentialOnesAndRumbleShakesThePad) {
	kuPlayer* p = Player();
	p->spawnArgs.Set("def_weapon0", "weapon_fists");
	p->spawnArgs.Set("def_weapon1", "weapon_pistol");
	p->spawnArgs.Set("def_weapon2", "weapon_flashlight");
	// Bit i stands for def_weapon i, so 0x7 holds all three. Clearing the pistol's bit 1 leaves
	// binary 101, which is 0x5.
	p->inventory.weaponMask = 0x7;
	Activate(SpawnTarget<kuTarget_RemoveWeapons>({}));
	EXPECT_EQ(p->inventory.weaponMask, 0x5) << "the fists and the flashlight stay";

	// the pad's two motors for their own times, on the player's clock
	const int now = gameLocal.GetTimeGroupTime(p->timeGroup);
	Activate(SpawnTarget<kuTarget_RumbleJoystick>(
	    {{"high_magnitude", "0.5"}, {"high_duration", "200"}, {"low_magnitude", "0.25"}, {"low_duration", "400"}}, {},
	    "rumble"));
	int low = 0, high = 0;
	p->GetControllerShake(low, high);
	// The magnitude is scaled to 65535 and cut to an integer: 0.5 gives 32767 and 0.25 gives
	// 16383.
	EXPECT_EQ(high, 32767);
	EXPECT_EQ(low, 16383);
	// 300 ms lies past the high motor's 200 and within the low motor's 400. Both clocks are moved,
	// so the result doesn't depend on which of them the player uses.
	gameLocal.fastTimeGroup.time = now + 300;
	gameLocal.slowTimeGroup.time = now + 300;
	p->GetControllerShake(low, high);
	EXPECT_EQ(high, 0);
	EXPECT_EQ(low, 16383);
}

}  // namespace
