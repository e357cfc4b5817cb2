// Trigger volumes on a running probe game, the clock stepped by hand: the
// multiple trigger's lock-outs, delays and random spreads against a reference
// of the game's generator, the spawn corrections, "triggerFirst" and its
// toggle, touch filters, the facing limit, requirements, one-shot removal and
// the flag trigger's conditions; the entity-name, timer, counter, hurt, fade
// and touch triggers; script calls, saves and the debug drawing.

#include <climits>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "game/SaveGame.h"
#include "game/items/Item.h"
#include "game/movers/Target.h"
#include "game/movers/Trigger.h"
#include "game/physics/tests/SaveReaderTool.h"
#include "game/script/Script_Thread.h"
#include "game/script/tests/ScriptSupport.h"
#include "game/tests/support/ProbeGame.h"

namespace {

using kuProbe::Box;
using kuProbe::N;
using kuScriptTest::RunTo;

// Drives trigger entities on a probe game and judges them by what they leave behind: a shared text
// log, recorded damage and item calls, warnings, draw calls and the generator's seed. A test
// spawns a trigger aimed at the probe t1, delivers touch or activation events by hand and steps
// the clock with RunTo, which lets posted events run. The probe writes its name, its activator and
// the game time into the log, and FireTimes turns those lines back into numbers. The game, its
// generator and the log are shared state, so tests clear the log and set the seed just before the
// part they measure.
class TriggerEnvironment : public kuProbe::Environment {
public:
	void SetUp() override {
		// The definitions are written before the base SetUp runs, so that they are on disk by
		// then. The flag trigger test attaches them by name to its two flags with SetDef.
		kuProbe::WriteFile("def/triggertest.def",
		                   "entityDef team_CTF_redflag { \"spawnclass\" \"kuItemTeam\" \"team\" \"0\" }\n"
		                   "entityDef team_CTF_blueflag { \"spawnclass\" \"kuItemTeam\" \"team\" \"1\" }\n");
		kuProbe::Environment::SetUp();
	}
};
// The variable exists so that the registration runs during static initialization, before the tests
// start. GoogleTest takes ownership of the environment and deletes it, so nothing here may.
const testing::Environment* const environment = testing::AddGlobalTestEnvironment(new TriggerEnvironment);

// A function-local static is built on first use, so the probe classes and the tests reach the same
// list whatever the order of static initialization. It outlives each fixture, which is why SetUp
// clears it.
std::vector<std::string>& Log() {
	static std::vector<std::string> log;
	return log;
}

// The name ties this event to the scriptEvent declared in the script text below, and "s" is its
// one string argument. Name, argument and the handler's signature must stay in step.
const kuEventDef EV_TriggerTestLog("triggerTestLog", "s");
// Flag triggers find these two by name through the "eventflag" key. They differ in their number of
// integer arguments, one against two, which is what lets a test see that the trigger fills in as
// many zeros as the event takes.
const kuEventDef EV_FlagTestOne("flagTestOne", "d");
const kuEventDef EV_FlagTestTwo("flagTestTwo", "dd");

}  // namespace

// A team flag that logs the events a flag trigger posts to it.
class kuFlagProbe : public kuItemTeam {
public:
	CLASS_PROTOTYPE(kuFlagProbe);
	void Event_One(int a) {
		Log().push_back(std::string(GetName()) + " one " + std::to_string(a) + " @" + std::to_string(gameLocal.time));
	}
	// With two arguments the line reads "blueflag two 0 0 @" and the time; the flag item test
	// compares it word for word.
	void Event_Two(int a, int b) {
		Log().push_back(std::string(GetName()) + " two " + std::to_string(a) + " " + std::to_string(b) + " @" +
		                std::to_string(gameLocal.time));
	}
};
// Declared under kuItemTeam, the probe passes wherever a team flag is expected and adds the two
// test events to what that class answers.
CLASS_DECLARATION(kuItemTeam, kuFlagProbe)
EVENT(EV_FlagTestOne, kuFlagProbe::Event_One)
EVENT(EV_FlagTestTwo, kuFlagProbe::Event_Two)
END_CLASS

// A target that logs its activations and the script's calls, each with the game time.
class kuFireProbe : public kuEntity {
public:
	CLASS_PROTOTYPE(kuFireProbe);
	// Writes lines such as "t1 by player1 @1016". FireTimes depends on this shape, the name and a
	// space first and the time after the '@', so the two must change together.
	void Event_Activate(kuEntity* activator) {
		Log().push_back(std::string(GetName()) + " by " + N(activator) + " @" + std::to_string(gameLocal.time));
	}
	// Script lines carry no entity name, as in "fired @1016", so FireTimes passes over them and
	// counts activations alone.
	void Event_Log(const char* text) { Log().push_back(std::string(text) + " @" + std::to_string(gameLocal.time)); }
};
CLASS_DECLARATION(kuEntity, kuFireProbe)
EVENT(EV_Activate, kuFireProbe::Event_Activate)
EVENT(EV_TriggerTestLog, kuFireProbe::Event_Log)
END_CLASS

namespace {

// The game's generator written out again: seed = seed * 69069 + 1, r = (seed & 0x7fff) / 32768.
struct Reference {
	// Unsigned, so that the multiplication wraps modulo 2^32 as defined behaviour. Tests cast it
	// to int to compare it with the game's seed.
	unsigned int seed;
	// Gives a value from -1 up to, but not including, 1, and advances the seed once per call. From
	// seed 1 the new seed is 69070, its low 15 bits are 3534, and the result is 2 * (0.10785 -
	// 0.5), about -0.784.
	float CRandom() {
		seed = seed * 69069u + 1u;
		return 2.0f * (static_cast<float>(seed & 0x7fff) / 32768.0f - 0.5f);
	}
	// Seconds become whole milliseconds, cut towards zero, and a negative time counts as 0: 0.0169
	// gives 16 and -0.6 gives 0.
	static int Ms(float seconds) { return std::max(0, static_cast<int>(seconds * 1000.0f)); }
};

// Both functions report through $log, which SetUp binds to the probe named "log". A trigger names
// one of them in its "call" key, and the log line then shows that the function ran and when.
const char* const script =
    "scriptEvent void triggerTestLog(string s);\n"
    "void fired() { $log.triggerTestLog(\"fired\"); }\n"
    "void touched() { $log.triggerTestLog(\"touched\"); }\n";

using Keys = std::vector<std::pair<const char*, const char*>>;

// The contents test of a moving box against a placed one, as boxes.
class BoxContents : public kuProbe::Collision {
public:
	kuBounds modelBox = bounds_zero;  // the tested model's own bounds
	// Answers with the whole mask on overlap and 0 otherwise; both rotations are ignored, so it
	// holds for unrotated boxes. With a modelBox of 16 each way placed at x = 100, spanning 84 to
	// 116, a box from 96 to 104 meets it and one from 296 to 304 does not. Without a trace model
	// there is no box to test and the answer is 0.
	int Contents(const kuVec3& start, const kuTraceModel* trm, const kuMat3&, int contentMask, int,
	             const kuVec3& modelOrigin, const kuMat3&) override {
		if (trm == nullptr) {
			return 0;
		}
		return trm->bounds.Translate(start).IntersectsBounds(modelBox.Translate(modelOrigin)) ? contentMask : 0;
	}
};

// The common ground of the tests: the script compiled, the probes "log" and "t1" spawned and the
// clock at 1000, from which the expected times below are counted.
class TriggerTest : public kuProbe::GameTest {
protected:
	kuFireProbe* log = nullptr;
	kuFireProbe* target = nullptr;
	// A zeroed trace whose address goes along with each touch event. As a member it outlives the
	// calls that receive the pointer.
	trace_s trace = {};

	void SetUp() override {
		kuProbe::GameTest::SetUp();
		gameLocal.frameCommandThread = nullptr;
		Log().clear();
		// A failed compile stops the set-up here, with the compiler's messages shown, as the
		// "call" keys would find no function to run.
		ASSERT_TRUE(gameLocal.program.CompileText("maps/triggers.script", script, true)) << testCommon.prints;
		log = SpawnProbe("log");
		target = SpawnProbe("t1");
		// Needs both the compiled program and the spawned probe, so it comes after them; the
		// script's $log then leads to this entity.
		gameLocal.program.SetEntity("log", log);
		RunTo(1000);
	}
	static kuFireProbe* SpawnProbe(const char* name) {
		kuDict args;
		args.Set("name", name);
		// Placed 500 units up, well clear of the trigger volumes around x = 100. Activation goes
		// by target name, so the distance does not matter to it.
		args.Set("origin", "0 0 500");
		return static_cast<kuFireProbe*>(gameLocal.SpawnEntityType(kuFireProbe::Type, &args));
	}
	// A trigger of the class at x = 100 targeting t1, with the keys.
	template <class T>
	T* SpawnTrigger(const Keys& keys, const char* name = "trig") {
		kuDict args;
		args.Set("name", name);
		args.Set("origin", "100 0 0");
		args.Set("mins", "-16 -16 -16");
		args.Set("maxs", "16 16 16");
		args.Set("target", "t1");
		// The caller's keys are set after the defaults, so one with the same name, such as another
		// "target", replaces the default.
		for (const auto& kv : keys) {
			args.Set(kv.first, kv.second);
		}
		T* ent = static_cast<T*>(gameLocal.SpawnEntityType(T::Type, &args));
		// the entity base collects the targets after the spawn
		ent->FindTargets();
		return ent;
	}
	// The event is delivered at once and without any collision test, so the test alone decides who
	// touches and when. A trigger whose contents were cleared would still receive it, which is why
	// the disabling test looks at the contents instead.
	void Touch(kuEntity* trigger, kuEntity* other) { trigger->ProcessEvent(&EV_Touch, other, &trace); }
	// The times at which t1 fired.
	static std::vector<int> FireTimes() {
		std::vector<int> times;
		for (const std::string& line : Log()) {
			// rfind from position 0 is a test for the prefix "t1 ", so script lines and other
			// probes' lines drop out. From "t1 by player1 @1016" the number after the '@' gives
			// 1016.
			if (line.rfind("t1 ", 0) == 0) {
				times.push_back(std::stoi(line.substr(line.find('@') + 1)));
			}
		}
		return times;
	}
};

// ---- the multiple trigger ---------------------------------------------------------

TEST_F(TriggerTest, TouchesEveryTickFireAtTheReferencesTimes) {
	// touched by the player every 16 ms for 6 s; the reference models lock-out, action and rest
	const struct {
		const char* name;
		Keys keys;
		// The reference does no correcting itself, so the corrected values stand here beside the
		// raw keys. A spread as large as its base is replaced by the base less one second: wait
		// 0.3 with random 0.4 gives 0.3 - 1 = -0.7.
		float wait, random, delay, randomDelay;  // after the spawn's corrections
	} cases[] = {
	    {"defaults", {}, 0.5f, 0.0f, 0.0f, 0.0f},
	    {"wait and random", {{"wait", "1"}, {"random", "0.5"}}, 1.0f, 0.5f, 0.0f, 0.0f},
	    {"random corrected below one second", {{"wait", "0.3"}, {"random", "0.4"}}, 0.3f, 0.3f - 1.0f, 0.0f, 0.0f},
	    {"delay and random delay", {{"delay", "2"}, {"random_delay", "1"}}, 0.5f, 0.0f, 2.0f, 1.0f},
	    {"random delay corrected",
	     {{"delay", "0.5"}, {"random_delay", "0.7"}, {"wait", "0"}},
	     0.0f,
	     0.0f,
	     0.5f,
	     0.5f - 1.0f},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.name);
		Log().clear();
		// Each case takes the clock back to 1000, so that ticks and expected times line up the
		// same way for all of them.
		RunTo(1000);
		kuTrigger_Multi* trigger = SpawnTrigger<kuTrigger_Multi>(c.keys);
		EXPECT_FLOAT_EQ(trigger->random, c.random);
		EXPECT_FLOAT_EQ(trigger->random_delay, c.randomDelay);
		// Both generators start from the same seed, set after the spawn so that draws made while
		// spawning cannot shift the comparison.
		gameLocal.random.SetSeed(1234);
		Reference ref{1234u};

		std::vector<int> expected;
		// A list, because the lock-out can be shorter than the delay. With delay 2 and random
		// delay 1 it lies between about one and three seconds, so a second touch may be accepted
		// while the first action still waits.
		std::vector<int> pendingActions;
		// The earliest time at which the next touch is accepted; 0 leaves the trigger free from
		// the start.
		int next = 0;
		for (int t = 1000; t <= 7000; t += 16) {
			RunTo(t);
			Touch(trigger, Player());
			// the reference: actions due by now ran in the service before the touch
			for (size_t i = 0; i < pendingActions.size();) {
				if (pendingActions[i] <= t) {
					// actions run in the service, before this touch, at their own time
					const int at = pendingActions[i];
					expected.push_back(at);
					// Once the action runs, its rest replaces the lock-out set by the touch. The
					// draw is made even when random is 0, so the seed moves on with each action,
					// as the seed check at the end expects.
					next = at + Reference::Ms(c.wait + c.random * ref.CRandom());
					// Erasing moves the next entry to index i, so i stays put here and advances
					// only in the other branch.
					pendingActions.erase(pendingActions.begin() + static_cast<long>(i));
				} else {
					i++;
				}
			}
			// A touch exactly at the free time is accepted; only an earlier one is turned away.
			if (t < next) {
				continue;
			}
			if (c.delay > 0.0f) {
				// A delayed touch draws once for the lock-out and its action draws again for the
				// rest, so the order of these steps decides which random number goes where. The
				// added 1 keeps the trigger locked for the rest of the current millisecond even
				// when the spread brings the lock-out to 0.
				next = t + 1 + Reference::Ms(c.delay + c.randomDelay * ref.CRandom());
				// The spread belongs to the lock-out alone: the action comes after the plain
				// delay, 2000 ms after the touch for a delay of 2.
				pendingActions.push_back(t + static_cast<int>(c.delay * 1000.0f));
			} else {
				expected.push_back(t);
				next = t + Reference::Ms(c.wait + c.random * ref.CRandom());
			}
		}
		// the service runs an action at the first tick at or after its time; both sides log the tick time
		std::vector<int> fired = FireTimes();
		std::vector<int> expectedAtTicks;
		for (int at : expected) {
			// Rounds a due time up to the 16 ms grid that begins at 1000. An action due at 1500
			// gives (500 + 15) / 16 = 32 steps, so it is logged at 1512; one due at 3000 is on the
			// grid and stays.
			expectedAtTicks.push_back(1000 + (at - 1000 + 15) / 16 * 16);
		}
		EXPECT_EQ(fired, expectedAtTicks);
		// Guards against two short or empty lists agreeing by accident.
		EXPECT_GE(fired.size(), 3u);
		// Equal seeds mean that both sides drew equally often, which a spread of 0 would hide from
		// the firing times.
		EXPECT_EQ(gameLocal.random.GetSeed(), static_cast<int>(ref.seed));
		delete trigger;
	}
}

// Every tick of a few seconds against the Python model (tools/trigger_model.py), which applies the spawn's
// corrections itself.
TEST_F(TriggerTest, FiringTimesAgreeWithTheIndependentModel) {
	const struct {
		const char* kind;
		const char* wait;
		const char* random;
		const char* delay;
		// Null for timers, whose line to the model has one field fewer.
		const char* randomDelay;  // multiple triggers only
		int seed;
		// Steps of 17 beside those of 16 move the ticks off the usual grid, so agreement cannot
		// rest on one step size.
		int step;  // ms between ticks
	} cases[] = {
	    {"multi", "0.5", "0", "0", "0", 1, 16},           {"multi", "1", "0.75", "0", "0", 99, 16},
	    {"multi", "0.3", "0.4", "0", "0", 7, 16},         {"multi", "0.5", "0", "2", "1", 12345, 16},
	    {"multi", "0.25", "0.1", "0.5", "0.7", 4242, 17}, {"multi", "0", "0", "0.05", "0.04", 31337, 16},
	    {"multi", "-1", "0", "0.3", "0", 5, 16},          {"timer", "1", "1", "0.25", nullptr, 77, 16},
	    {"timer", "0.2", "0.1", "0", nullptr, 2024, 17},  {"timer", "0", "0", "0", nullptr, 3, 16},
	    {"timer", "-1", "0", "1", nullptr, 3, 16},
	};
	for (const auto& c : cases) {
		// Builds the model's first input line, such as "multi 0.5 0 2 1" or "timer 1 1 0.25". The
		// raw keys go in, uncorrected.
		const std::string keys = std::string(c.kind) + " " + c.wait + " " + c.random + " " + c.delay +
		                         (c.randomDelay != nullptr ? std::string(" ") + c.randomDelay : std::string());
		SCOPED_TRACE(keys);
		Log().clear();
		RunTo(1000);
		kuEntity* spawned;
		if (std::string(c.kind) == "multi") {
			spawned = SpawnTrigger<kuTrigger_Multi>(
			    {{"wait", c.wait}, {"random", c.random}, {"delay", c.delay}, {"random_delay", c.randomDelay}});
		} else {
			spawned = SpawnTrigger<kuTrigger_Timer>(
			    {{"wait", c.wait}, {"random", c.random}, {"delay", c.delay}, {"start_on", "1"}});
		}
		// a one-shot removes itself
		const kuEntityPtr<kuEntity> trigger(spawned);
		// Asked once, before the clock moves: later the entity may have removed itself and the raw
		// pointer would no longer be valid.
		const bool multi = spawned->IsType(kuTrigger_Multi::Type);
		gameLocal.random.SetSeed(c.seed);
		std::string ticks = "ticks";
		std::string got;
		for (int t = 1000; t <= 5000; t += c.step) {
			// The model gets the same tick times as the game, since an action runs at the first
			// tick at or after its due time and the tick list therefore shapes the result.
			ticks += " " + std::to_string(t);
			RunTo(t);
			if (multi && trigger.GetEntity() != nullptr) {
				Touch(trigger.GetEntity(), Player());
			}
		}
		for (int t : FireTimes()) {
			got += std::to_string(t) + " fire\n";
		}
		got += "seed " + std::to_string(gameLocal.random.GetSeed()) + "\n";
		// The model reads three lines from its standard input: the keys, the seed and the ticks.
		// Quoting END keeps the shell from expanding anything in them. The script's path is
		// relative, so the tests must run from the directory that holds tools.
		const std::string model =
		    kuPythonTool::Shell(kuPythonTool::Python() + " tools/trigger_model.py <<'END'\n" + keys + "\nseed " +
		                        std::to_string(c.seed) + "\n" + ticks + "\nEND\n");
		// Compares the firing lines and the final seed as one text, so a wrong time, a missing
		// firing or a surplus draw shows up alike.
		EXPECT_EQ(got, model);
		EXPECT_GE(FireTimes().size(), 1u);
		// For a trigger that has removed itself this is a null pointer, and deleting null does
		// nothing.
		delete trigger.GetEntity();
	}
}

TEST_F(TriggerTest, SpawnCorrectionsWarnAndANegativeRestCountsAsNone) {
	SpawnTrigger<kuTrigger_Multi>({{"wait", "1"}, {"random", "2"}});
	SpawnTrigger<kuTrigger_Multi>({{"delay", "1"}, {"random_delay", "1"}}, "late");
	// Checked before the third spawn, whose random equals its wait and would add a warning of its
	// own. The second entry shows that equality is enough for a correction.
	EXPECT_EQ(testCommon.warnings,
	          (std::vector<std::string>{"kuTrigger_Multi 'trig' at (100 0 0) has random >= wait",
	                                    "kuTrigger_Multi 'late' at (100 0 0) has random_delay >= delay"}));
	// wait 0.2 with random -0.8 would rest down to -600 ms: it rests 0, so the trigger is free at once
	kuTrigger_Multi* trigger = SpawnTrigger<kuTrigger_Multi>({{"wait", "0.2"}, {"random", "0.2"}}, "short");
	// The rest is 0.2 - 0.8 times the draw, which falls below zero for draws above 0.25. Over 64
	// seeds some draws do, so a lowest value of exactly 0 shows both that the limit was reached
	// and that it held.
	int lowest = INT_MAX;
	for (int seed = 0; seed < 64; seed++) {
		gameLocal.random.SetSeed(seed);
		trigger->nextTriggerTime = 0;
		trigger->TriggerAction(Player());
		lowest = std::min(lowest, trigger->nextTriggerTime - gameLocal.time);
	}
	EXPECT_EQ(lowest, 0);
}

// Runs the arming through its states with wait 0, so that no rest hides the effect. With
// "triggerFirst" the trigger starts armed-off and the first activation is used up in freeing it;
// with "toggleTriggerFirst" it starts free, and each firing by touch puts it back into that state.
TEST_F(TriggerTest, TriggerFirstArmsOnTheFirstActivationAndItsToggleRearmsOnTouch) {
	kuTrigger_Multi* trigger = SpawnTrigger<kuTrigger_Multi>({{"triggerFirst", "1"}, {"wait", "0"}});
	Touch(trigger, Player());
	trigger->ProcessEvent(&EV_Activate, Player());
	EXPECT_TRUE(Log().empty());  // the touch is ignored and the first activation only arms
	RunTo(1016);
	trigger->ProcessEvent(&EV_Activate, Player());
	EXPECT_EQ(FireTimes(), std::vector<int>{1016});

	kuTrigger_Multi* toggle = SpawnTrigger<kuTrigger_Multi>({{"toggleTriggerFirst", "1"}, {"wait", "0"}}, "toggle");
	Log().clear();
	RunTo(1032);
	Touch(toggle, Player());  // fires and re-arms
	RunTo(1048);
	Touch(toggle, Player());                       // ignored while armed
	toggle->ProcessEvent(&EV_Activate, Player());  // swallowed
	RunTo(1064);
	toggle->ProcessEvent(&EV_Activate, Player());
	EXPECT_EQ(FireTimes(), (std::vector<int>{1032, 1064}));
}

TEST_F(TriggerTest, TouchFiltersChooseWhoMayTouch) {
	kuProbeEntity* monster = Spawn<kuProbeEntity>("monster", Box(kuVec3(100, 0, 0), 8));
	const struct {
		const char* key;  // null: the defaults
		// Whether a touch by the player and one by the monster fires the trigger under this key.
		bool player, other;
	} cases[] = {
	    {nullptr, true, false}, {"anyTouch", true, true}, {"noTouch", false, false}, {"noClient", false, true}};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.key != nullptr ? c.key : "default");
		Keys keys = {{"wait", "0"}};
		if (c.key != nullptr) {
			keys.push_back({c.key, "1"});
		}
		kuTrigger_Multi* trigger = SpawnTrigger<kuTrigger_Multi>(keys);
		Log().clear();
		RunTo(gameLocal.time + 16);
		Touch(trigger, Player());
		RunTo(gameLocal.time + 16);
		Touch(trigger, monster);
		std::vector<std::string> expected;
		if (c.player) {
			// The clock has moved one tick since the player's touch, so its line carries the time
			// 16 ms earlier.
			expected.push_back("t1 by player1 @" + std::to_string(gameLocal.time - 16));
		}
		if (c.other) {
			expected.push_back("t1 by monster @" + std::to_string(gameLocal.time));
		}
		EXPECT_EQ(Log(), expected);
		// activation works whatever the filter
		RunTo(gameLocal.time + 16);
		trigger->ProcessEvent(&EV_Activate, monster);
		// One firing more than the touches gave: the monster's activation got through even under
		// "noTouch".
		EXPECT_EQ(FireTimes().size(), expected.size() + 1);
		delete trigger;
	}
	// a spectating player touches nothing
	kuTrigger_Multi* trigger = SpawnTrigger<kuTrigger_Multi>({});
	Player()->spectating = true;
	Log().clear();
	Touch(trigger, Player());
	EXPECT_TRUE(Log().empty());
}

// The trigger has no angle of its own and is faced at yaw 0. A view 29 degrees off passes the
// default limit and one 45 off does not, unless the limit is raised to 50; a view straight away
// from it fails even at 179.
TEST_F(TriggerTest, FacingLimitsThePlayersViewToTheAngle) {
	const struct {
		float yaw;
		const char* limit;  // null: the default 30
		bool fires;
	} cases[] = {{0, nullptr, true}, {29, nullptr, true}, {45, nullptr, false}, {45, "50", true}, {180, "179", false}};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.yaw);
		Keys keys = {{"facing", "1"}, {"wait", "0"}};
		if (c.limit != nullptr) {
			keys.push_back({"angleLimit", c.limit});
		}
		kuTrigger_Multi* trigger = SpawnTrigger<kuTrigger_Multi>(keys);
		// Set directly on the player before the touch, since the facing is judged from the view at
		// that moment.
		Player()->viewAngles = kuAngles(0, c.yaw, 0);
		Log().clear();
		RunTo(gameLocal.time + 16);
		Touch(trigger, Player());
		EXPECT_EQ(FireTimes().size(), c.fires ? 1u : 0u);
		// a non-player activator is never held to the facing
		EXPECT_TRUE(trigger->CheckFacing(log));
		delete trigger;
	}
}

TEST_F(TriggerTest, RequiredItemsAreHeldAndRemovedOnUse) {
	kuTrigger_Multi* trigger =
	    SpawnTrigger<kuTrigger_Multi>({{"requires", "keycard"}, {"removeItem", "1"}, {"wait", "0"}});
	Touch(trigger, Player());
	EXPECT_TRUE(Log().empty());
	kuDict card;
	card.Set("inv_name", "keycard");
	Player()->items.push_back(card);
	// Cleared just before the successful touch, so that the list holds nothing but the removal
	// that this touch causes.
	kuProbe::Calls().clear();
	RunTo(1016);
	Touch(trigger, Player());
	EXPECT_EQ(FireTimes(), std::vector<int>{1016});
	EXPECT_EQ(kuProbe::Calls(), std::vector<std::string>{"RemoveItem keycard"});
}

TEST_F(TriggerTest, AOneShotIgnoresTheSameFrameAndIsRemoved) {
	// Held through an entity pointer, which turns null once the trigger has removed itself; a raw
	// pointer could not show that.
	const kuEntityPtr<kuTrigger_Multi> trigger(SpawnTrigger<kuTrigger_Multi>({{"wait", "-1"}, {"call", "fired"}}));
	Touch(trigger.GetEntity(), Player());
	Touch(trigger.GetEntity(), Player());
	trigger.GetEntity()->ProcessEvent(&EV_Activate, Player());
	EXPECT_EQ(FireTimes(), std::vector<int>{1000});
	// The removal and the script thread both wait for the next service, so the trigger still
	// exists for the three calls above and is gone after this step.
	RunTo(1016);
	EXPECT_EQ(trigger.GetEntity(), nullptr);
	// the script function ran once, on its own thread after 0 ms
	EXPECT_EQ(Log(), (std::vector<std::string>{"t1 by player1 @1000", "fired @1016"}));
}

// With "triggerWithSelf" the target sees the trigger itself as the activator, "by trig" rather
// than "by player1". A "call" that names no known function costs a warning at spawn and no more.
TEST_F(TriggerTest, TriggerWithSelfAndTheCallFunction) {
	kuTrigger_Multi* trigger = SpawnTrigger<kuTrigger_Multi>({{"triggerWithSelf", "1"}, {"call", "fired"}});
	EXPECT_STREQ(trigger->GetScriptFunction()->Name(), "fired");
	Touch(trigger, Player());
	RunTo(1016);
	EXPECT_EQ(Log(), (std::vector<std::string>{"t1 by trig @1000", "fired @1016"}));
	SpawnTrigger<kuTrigger_Multi>({{"call", "nowhere"}}, "lost");
	EXPECT_EQ(testCommon.warnings,
	          std::vector<std::string>{"trigger 'lost' at (100 0 0) calls unknown function 'nowhere'"});
}

TEST_F(TriggerTest, DisablingStopsTouchesButNotActivation) {
	kuTrigger_Multi* trigger = SpawnTrigger<kuTrigger_Multi>({{"wait", "0"}});
	EXPECT_EQ(trigger->GetPhysics()->GetContents(), CONTENTS_TRIGGER);
	// Disabling shows in the contents, which drop to 0 so that the world no longer finds the
	// volume. Activation does not go through the contents and still fires.
	trigger->ProcessEvent(kuEventDef::FindEvent("disable"));
	EXPECT_EQ(trigger->GetPhysics()->GetContents(), 0);
	trigger->ProcessEvent(&EV_Activate, Player());
	EXPECT_EQ(FireTimes(), std::vector<int>{1000});
	trigger->ProcessEvent(kuEventDef::FindEvent("enable"));
	EXPECT_EQ(trigger->GetPhysics()->GetContents(), CONTENTS_TRIGGER);
	EXPECT_EQ(SpawnTrigger<kuTrigger_Multi>({{"flashlight_trigger", "1"}}, "lamp")->GetPhysics()->GetContents(),
	          CONTENTS_FLASHLIGHT_TRIGGER);
}

// ---- the flag trigger -------------------------------------------------------------

TEST_F(TriggerTest, FlagTriggerNotifiesOnlyUnderItsConditions) {
	// The game type is global, so it is kept here and put back at the end for the tests that
	// follow.
	const int gameType = gameLocal.gameType;
	gameLocal.gameType = kuMultiplayerGame::GAME_CTF;
	kuDict flagArgs;
	kuItemTeam* flags[2];
	for (int i = 0; i < 2; i++) {
		flagArgs.Set("name", i == 0 ? "redflag" : "blueflag");
		flagArgs.SetInt("team", i);
		flags[i] = static_cast<kuItemTeam*>(gameLocal.SpawnEntityType(kuItemTeam::Type, &flagArgs));
		// Gives each flag its definition from triggertest.def; the assertion below confirms that
		// the game then finds team 0's flag.
		SetDef(flags[i], i == 0 ? "team_CTF_redflag" : "team_CTF_blueflag");
	}
	ASSERT_EQ(gameLocal.mpGame.GetTeamFlag(0), flags[0]);
	struct Case {
		const char* name;
		// The own flag is team 0's, flags[0], and the wanted one team 1's, flags[1]. The first row
		// is the one that fires, and each later row changes a single field of it, so a failure
		// points at one condition.
		bool ownCarried, ownDropped, wantedCarried, wantedDropped, carrying;
		int playerTeam;
		bool fires;
	};
	const Case cases[] = {
	    {"captures", false, false, true, false, true, 0, true},
	    {"own flag away", true, false, true, false, true, 0, false},
	    {"own flag dropped", false, true, true, false, true, 0, false},
	    {"enemy flag dropped", false, false, true, true, true, 0, false},
	    {"not carrying", false, false, true, false, false, 0, false},
	    {"other team", false, false, true, false, true, 1, false},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		kuTrigger_Flag* trigger =
		    SpawnTrigger<kuTrigger_Flag>({{"team", "0"}, {"player", "1"}, {"wait", "0"}, {"anyTouch", "1"}});
		// The states are written straight into the flags and the player, without any play that
		// would lead to them. All of them are set again for each row, so nothing carries over.
		flags[0]->carried = c.ownCarried;
		flags[0]->dropped = c.ownDropped;
		flags[1]->carried = c.wantedCarried;
		flags[1]->dropped = c.wantedDropped;
		Player()->carryingFlag = c.carrying;
		Player()->team = c.playerTeam;
		Log().clear();
		RunTo(gameLocal.time + 16);
		Touch(trigger, Player());
		EXPECT_EQ(FireTimes().size(), c.fires ? 1u : 0u);
		delete trigger;
	}
	gameLocal.gameType = gameType;
}

TEST_F(TriggerTest, FlagItemTriggerTakesItsTeamsFlagOnly) {
	kuDict flagArgs;
	flagArgs.Set("name", "blueflag");
	flagArgs.Set("team", "1");
	kuItemTeam* flag = static_cast<kuItemTeam*>(gameLocal.SpawnEntityType(kuFlagProbe::Type, &flagArgs));
	// The touching flag is team 1's: a trigger for team 1 takes it, one for team 0 does not, and
	// -1 takes a flag of any team.
	const struct {
		const char* team;
		bool fires;
	} cases[] = {{"1", true}, {"0", false}, {"-1", true}};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.team);
		kuTrigger_Flag* trigger = SpawnTrigger<kuTrigger_Flag>({{"team", c.team}, {"wait", "0"}, {"anyTouch", "1"}});
		Log().clear();
		RunTo(gameLocal.time + 16);
		Touch(trigger, flag);
		Touch(trigger, Player());  // not a flag item
		EXPECT_EQ(FireTimes().size(), c.fires ? 1u : 0u);
		delete trigger;
	}
	// the flag gets the event with as many zeros as it takes, posted: it runs after the targets fired at once
	for (const char* event : {"flagTestOne", "flagTestTwo"}) {
		kuTrigger_Flag* notifier =
		    SpawnTrigger<kuTrigger_Flag>({{"team", "1"}, {"eventflag", event}, {"anyTouch", "1"}}, "notifier");
		Log().clear();
		RunTo(gameLocal.time + 16);
		Touch(notifier, flag);
		// Taken before the clock moves on: the target fires within the touch, at this time, while
		// the flag's event is logged one tick later.
		const std::string now = std::to_string(gameLocal.time);
		RunTo(gameLocal.time + 16);
		const std::string next = std::to_string(gameLocal.time);
		EXPECT_EQ(Log(), (std::vector<std::string>{"t1 by blueflag @" + now, std::string(event) == "flagTestOne"
		                                                                         ? "blueflag one 0 @" + next
		                                                                         : "blueflag two 0 0 @" + next}));
		delete notifier;
	}
	// a restore brings the team, carrier flag and event back from the spawn keys, its record being empty
	kuTrigger_Flag* restored =
	    SpawnTrigger<kuTrigger_Flag>({{"team", "1"}, {"player", "1"}, {"eventflag", "flagTestTwo"}}, "restored");
	// The three fields are spoiled first, so that right values afterwards can only have come from
	// the restore.
	restored->team = -1;
	restored->playerFlag = false;
	restored->eventDef = nullptr;
	SaveFiles empty;
	empty.Write([](kuSaveGame&) {});
	kuRestoreGame restore(empty.stateIn.get(), empty.stringsIn.get(), SAVEGAME_VERSION);
	// The qualified call runs this class's own restore and not the most derived override, with a
	// record that holds nothing to read.
	restored->kuTrigger_Flag::Restore(&restore);
	EXPECT_EQ(restored->team, 1);
	EXPECT_TRUE(restored->playerFlag);
	EXPECT_EQ(restored->eventDef, &EV_FlagTestTwo);
	SpawnTrigger<kuTrigger_Flag>({{"eventflag", "noSuchEvent"}}, "badflag");
	EXPECT_EQ(testCommon.warnings.back(), "trigger 'badflag' at (100 0 0) event unknown 'noSuchEvent'");
}

// ---- the special triggers ---------------------------------------------------------

TEST_F(TriggerTest, EntityNameTriggerMatchesExactlyOrInPart) {
	kuFireProbe* near = SpawnProbe("crate");
	kuFireProbe* longer = SpawnProbe("crate_big");
	kuFireProbe* upper = SpawnProbe("THE_CRATE_2");
	const struct {
		const char* partial;
		// Exact matching takes "crate" alone. In part, the name may stand anywhere and in either
		// case, so "THE_CRATE_2" matches too.
		std::vector<std::string> fired;
	} cases[] = {{"0", {"crate"}}, {"1", {"crate", "crate_big", "THE_CRATE_2"}}};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.partial);
		kuTrigger_EntityName* trigger = SpawnTrigger<kuTrigger_EntityName>(
		    {{"entityname", "crate"}, {"testPartialName", c.partial}, {"wait", "0"}});
		Log().clear();
		std::vector<std::string> fired;
		for (kuEntity* ent :
		     {static_cast<kuEntity*>(near), static_cast<kuEntity*>(longer), static_cast<kuEntity*>(upper)}) {
			RunTo(gameLocal.time + 16);
			const size_t before = Log().size();
			Touch(trigger, ent);
			if (Log().size() > before) {
				fired.push_back(ent->GetName());
			}
		}
		EXPECT_EQ(fired, c.fired);
		delete trigger;
	}
	// A missing "entityname" is an error that ends the spawn, not a warning; the helper hands back
	// its text.
	const std::string error = kuScriptTest::Error([&] { SpawnTrigger<kuTrigger_EntityName>({}, "nameless"); });
	EXPECT_EQ(error, "kuTrigger_EntityName 'nameless' at (100 0 0) doesn't have 'entityname' key specified");
}

TEST_F(TriggerTest, TimerPeriodsFollowTheReferenceAndNameSwitches) {
	kuTrigger_Timer* timer = SpawnTrigger<kuTrigger_Timer>({{"wait", "1"}, {"random", "1"}, {"onName", "switch"}});
	// A timer's spread is brought to just under its wait, 1 - 0.001, and not lowered by a whole
	// second as for the multiple trigger.
	EXPECT_FLOAT_EQ(timer->random, 0.999f);
	EXPECT_EQ(testCommon.warnings, std::vector<std::string>{"kuTrigger_Timer 'trig' at (100 0 0) has random >= wait"});
	// off, and only "switch" may switch it on; anyone may switch it off
	timer->ProcessEvent(&EV_Activate, log);
	timer->ProcessEvent(&EV_Activate, static_cast<kuEntity*>(nullptr));
	EXPECT_FALSE(timer->on);
	// Upper case on purpose: the name is compared with "switch" without regard to case.
	kuFireProbe* sw = SpawnProbe("SWITCH");
	// Seeded just before switching on, as the timer draws once for each period from here.
	gameLocal.random.SetSeed(77);
	Reference ref{77u};
	timer->ProcessEvent(&EV_Activate, sw);
	EXPECT_TRUE(timer->on);
	std::vector<int> expected;
	int at = 1000;  // delay 0
	for (int i = 0; i < 6; i++) {
		expected.push_back(at);
		// A period is at least 1 ms. With this wait and spread it lies between 1 ms and just under
		// two seconds.
		at += std::max(1, static_cast<int>((1.0f + 0.999f * ref.CRandom()) * 1000.0f));
	}
	// One step per millisecond, so that each firing is logged at its due time and needs no
	// rounding up to a tick.
	for (int t = 1000; t <= expected.back(); t++) {
		RunTo(t);
	}
	EXPECT_EQ(FireTimes(), expected);
	EXPECT_EQ(Log().front(), "t1 by trig @1000");
	// With no "offName" set, an activator that could not switch the timer on can still switch it
	// off.
	timer->ProcessEvent(&EV_Activate, log);
	EXPECT_FALSE(timer->on);
	// Five seconds are longer than the longest possible period, so a timer still running would
	// have fired again.
	RunTo(expected.back() + 5000);
	EXPECT_EQ(FireTimes().size(), expected.size());
}

TEST_F(TriggerTest, ATimerWithoutWaitRepostsNoSoonerThanTheNextTick) {
	// "wait" 0 corrects "random" to -0.001: periods of 0 or -1 ms, which must not run again in one pass
	kuTrigger_Timer* timer = SpawnTrigger<kuTrigger_Timer>({{"wait", "0"}, {"start_on", "1"}});
	EXPECT_FLOAT_EQ(timer->random, -0.001f);
	// Sixteen milliseconds a step, with one firing expected in each: a period of 0 or less puts
	// the next firing off to the following service.
	for (int t = 1000; t <= 1160; t += 16) {
		RunTo(t);
	}
	std::vector<int> expected;
	for (int t = 1000; t <= 1160; t += 16) {
		expected.push_back(t);
	}
	EXPECT_EQ(FireTimes(), expected);
}

TEST_F(TriggerTest, CounterFiresOnTheGoalThenRemovesItselfOrRepeats) {
	const kuEntityPtr<kuTrigger_Count> once(SpawnTrigger<kuTrigger_Count>({{"count", "3"}, {"call", "fired"}}));
	for (int i = 0; i < 3; i++) {
		once.GetEntity()->ProcessEvent(&EV_Activate, Player());
	}
	RunTo(1016);
	// the action is posted: it runs in the next service, and its thread, due at once, in the same pass
	EXPECT_EQ(Log(), (std::vector<std::string>{"t1 by player1 @1016", "fired @1016"}));
	EXPECT_EQ(once.GetEntity(), nullptr);

	kuTrigger_Count* repeat = SpawnTrigger<kuTrigger_Count>({{"count", "3"}, {"repeat", "1"}, {"delay", "0.5"}});
	Log().clear();
	// Seven activations, at 1032, 1048 and so on up to 1128. The third comes at 1064 and the sixth
	// at 1112, each completing a round of three; the seventh starts a round that stays open.
	for (int i = 1; i <= 7; i++) {
		RunTo(1016 + 16 * i);
		repeat->ProcessEvent(&EV_Activate, Player());
	}
	// Steps by single milliseconds so that the actions, 500 ms after their activations, are logged
	// at exactly 1564 and 1612.
	for (int t = 1200; t <= 2000; t++) {
		RunTo(t);
	}
	EXPECT_EQ(FireTimes(), (std::vector<int>{1064 + 500, 1112 + 500}));
}

TEST_F(TriggerTest, HurtTriggerDamagesOncePerDelayAndToggles) {
	kuProbeEntity* victim = Spawn<kuProbeEntity>("victim", Box(kuVec3(100, 0, 0), 8));
	kuTrigger_Hurt* hurt = SpawnTrigger<kuTrigger_Hurt>({{"delay", "1"}, {"kick_from_center", "1"}});
	// The direction is zero although "kick_from_center" is set, as victim and trigger share the
	// origin 100 0 0. The world stands as both inflictor and attacker.
	const std::string hit = std::string("Damage victim inflictor=") + gameLocal.world->GetName() +
	                        " attacker=" + gameLocal.world->GetName() +
	                        " dir=0 0 0 def=damage_painTrigger scale=1 loc=-1";
	kuProbe::Calls().clear();
	// Touched every 100 ms, but hurt once per second: at 1000 and 2000. Without the switch-off at
	// 2500 the touch at 3000 would hurt a third time.
	for (int t = 1000; t < 3100; t += 100) {
		RunTo(t);
		if (t == 2500) {
			hurt->ProcessEvent(&EV_Activate, Player());  // off
		}
		Touch(hurt, victim);
	}
	EXPECT_EQ(kuProbe::Calls(), (std::vector<std::string>{hit, hit}));
	EXPECT_EQ(FireTimes(), (std::vector<int>{1000, 2000}));
	hurt->ProcessEvent(&EV_Activate, Player());  // on again
	RunTo(3200);
	Touch(hurt, victim);
	EXPECT_EQ(FireTimes().size(), 3u);
	kuTrigger_Hurt* playersOnly = SpawnTrigger<kuTrigger_Hurt>({{"playerOnly", "1"}}, "players");
	kuProbe::Calls().clear();
	Touch(playersOnly, victim);
	EXPECT_TRUE(kuProbe::Calls().empty());
}

TEST_F(TriggerTest, FadeTriggerFiresWhenTheFadeEnds) {
	// A fade of 0.25 s started at 1000 ends at 1250, so 1249 is the last time at which nothing may
	// have fired. The activator is kept through the fade and passed on.
	kuTrigger_Fade* fade = SpawnTrigger<kuTrigger_Fade>({{"fadeTime", "0.25"}, {"fadeColor", "1 0 0 1"}});
	fade->ProcessEvent(&EV_Activate, log);
	RunTo(1249);
	EXPECT_TRUE(FireTimes().empty());
	RunTo(1250);
	EXPECT_EQ(Log(), std::vector<std::string>{"t1 by log @1250"});
}

TEST_F(TriggerTest, TouchTriggerCallsItsFunctionForEachEntityInsideWhileActive) {
	Spawn<kuProbeEntity>("inside", Box(kuVec3(100, 0, 0), 4));
	Spawn<kuProbeEntity>("outside", Box(kuVec3(300, 0, 0), 4));
	BoxContents boxes;
	boxes.modelBox = Box(vec3_origin, 16);
	// Set before the trigger is spawned and looks for anything inside itself. It points at a local
	// object, so the fixture's own manager must be put back before the test returns.
	collisionModelManager = &boxes;
	kuTrigger_Touch* touch = SpawnTrigger<kuTrigger_Touch>({{"call", "touched"}});
	ASSERT_NE(touch->clipModel, nullptr);
	// The trigger keeps the clip model for itself and leaves none in its physics, so it finds
	// others by its own search when it thinks.
	EXPECT_EQ(touch->GetPhysics()->GetNumClipModels(), 0);
	touch->Think();  // not active: nothing
	EXPECT_TRUE(Log().empty());
	touch->ProcessEvent(&EV_Activate, Player());
	touch->Think();
	RunTo(1016);
	// The target fires within Think, at 1000, while the script function waits for its thread to be
	// served at 1016.
	EXPECT_EQ(Log(), (std::vector<std::string>{"t1 by inside @1000", "touched @1016"}));
	touch->ProcessEvent(&EV_Activate, Player());  // toggled off
	Log().clear();
	touch->Think();
	RunTo(1032);
	EXPECT_TRUE(Log().empty());
	// without a function nothing happens even while active
	kuTrigger_Touch* silent = SpawnTrigger<kuTrigger_Touch>({{"start_on", "1"}}, "silent");
	silent->Think();
	RunTo(1048);
	EXPECT_TRUE(Log().empty());
	collisionModelManager = &collision;
}

// ---- conversions, saves and drawing -----------------------------------------------

TEST_F(TriggerTest, SaveRecordsReadByteForByteAndRestoreTheirFunctions) {
	kuTrigger_Multi* multi = SpawnTrigger<kuTrigger_Multi>({{"call", "fired"},
	                                                        {"wait", "2"},
	                                                        {"random", "0.5"},
	                                                        {"delay", "1"},
	                                                        {"random_delay", "0.25"},
	                                                        {"requires", "keycard"},
	                                                        {"removeItem", "1"},
	                                                        {"anyTouch", "1"},
	                                                        {"triggerWithSelf", "1"}});
	// Fields that change during play are given values no key would produce, so the record cannot
	// pass by repeating the spawn keys.
	multi->nextTriggerTime = 4321;
	kuTrigger_EntityName* named = SpawnTrigger<kuTrigger_EntityName>(
	    {{"entityname", "crate"}, {"testPartialName", "1"}, {"triggerFirst", "1"}, {"wait", "3"}}, "named");
	kuTrigger_Timer* timer = SpawnTrigger<kuTrigger_Timer>(
	    {{"wait", "2"}, {"random", "0.5"}, {"delay", "0.25"}, {"onName", "on"}, {"offName", "off"}}, "timer");
	kuTrigger_Count* counter = SpawnTrigger<kuTrigger_Count>({{"count", "4"}, {"delay", "1.5"}}, "counter");
	counter->count = 2;
	kuTrigger_Hurt* hurt = SpawnTrigger<kuTrigger_Hurt>({{"delay", "0.75"}, {"call", "touched"}}, "hurt");
	kuTrigger_Touch* touch = SpawnTrigger<kuTrigger_Touch>({}, "touch");
	kuTarget_FadeEntity& fade = *SpawnTrigger<kuTarget_FadeEntity>({}, "fade");
	fade.fadeFrom = kuVec4(0.25f, 0.5f, 0.75f, 1);
	fade.fadeStart = 100;
	fade.fadeEnd = 600;
	kuTarget_SetFov& fov = *SpawnTrigger<kuTarget_SetFov>({}, "fov");
	fov.fovStartTime = 2000;
	fov.fovDuration = 1500;
	fov.fovStart = 90;
	fov.fovEnd = 30;
	kuTarget_Tip& tip = *SpawnTrigger<kuTarget_Tip>({}, "tip");
	tip.playerPos = kuVec3(1, 2, 3);
	SaveFiles files;
	files.Write([&](kuSaveGame& save) {
		save.WriteObjectList();
		// Each trigger writes the base part and then its own, through qualified calls that bypass
		// virtual dispatch. The reading tool expects the records in this sequence, so the list,
		// the branches and the expected text must stay in the same order.
		for (kuTrigger* t : std::initializer_list<kuTrigger*>{multi, named, timer, counter, hurt, touch}) {
			t->kuTrigger::Save(&save);
			if (t == multi) {
				multi->kuTrigger_Multi::Save(&save);
			} else if (t == named) {
				named->kuTrigger_EntityName::Save(&save);
			} else if (t == timer) {
				timer->kuTrigger_Timer::Save(&save);
			} else if (t == counter) {
				counter->kuTrigger_Count::Save(&save);
			} else if (t == hurt) {
				hurt->kuTrigger_Hurt::Save(&save);
			} else {
				touch->kuTrigger_Touch::Save(&save);
			}
		}
		fade.kuTarget_FadeEntity::Save(&save);
		fov.kuTarget_SetFov::Save(&save);
		tip.kuTarget_Tip::Save(&save);
	});
	const std::string out = kuPythonTool::ReadSave(files, "--triggers", "trigger_save");
	// One line for each record. Where a trigger has no "call", a dash stands in place of the
	// function's name.
	EXPECT_EQ(out,
	          "multi fired 2 0.5 1 0.25 4321 keycard 1 1101\n"
	          "entityname - 3 0 0 0 0 1 crate 1\n"
	          "timer - 0.5 2 0 0.25 on off\n"
	          "counter - 4 2 1.5\n"
	          "hurt touched 1 0.75 1000\n"
	          "touch - clip -16 -16 -16 16 16 16\n"
	          "fade 0.25 0.5 0.75 1 100 600\n"
	          "fov 2000 1500 90 30\n"
	          "tip 1 2 3\n"
	          "end\n");

	// back: the function looked up again by name, and one no longer in the program warned about
	SaveFiles records;
	records.Write([&](kuSaveGame& save) {
		multi->kuTrigger::Save(&save);
		multi->kuTrigger_Multi::Save(&save);
		// A bare string in the place of a third base record: the second kuTrigger restore below
		// reads it as the name of its function.
		save.WriteString("vanished");
	});
	kuRestoreGame restore(records.stateIn.get(), records.stringsIn.get(), SAVEGAME_VERSION);
	// Spawned without keys, so that whatever it holds after the restore came from the record.
	kuTrigger_Multi* back = SpawnTrigger<kuTrigger_Multi>({}, "back");
	// Reads must follow the order of the writes, base part first; swapped, each would take the
	// other's data.
	back->kuTrigger::Restore(&restore);
	back->kuTrigger_Multi::Restore(&restore);
	EXPECT_EQ(back->GetScriptFunction(), multi->GetScriptFunction());
	EXPECT_EQ(back->nextTriggerTime, 4321);
	EXPECT_STREQ(back->requiredItem.c_str(), "keycard");
	EXPECT_TRUE(back->touchOther && back->triggerWithSelf && !back->triggerFirst);
	testCommon.warnings.clear();
	// The function pointer from the first restore must not survive: an unknown name leaves it
	// null, with one warning.
	back->kuTrigger::Restore(&restore);
	EXPECT_EQ(back->GetScriptFunction(), nullptr);
	EXPECT_EQ(testCommon.warnings,
	          std::vector<std::string>{"kuTrigger_Multi 'back' at (100 0 0) calls unknown function 'vanished'"});
}

TEST_F(TriggerTest, ADamagedFieldOfViewRecordRestoresWithoutOverflow) {
	SaveFiles files;
	files.Write([&](kuSaveGame& save) {
		// Two records of four floats: start time, duration, first and last angle. The first pair
		// of times is far outside the range of int, where a plain conversion is undefined in C++,
		// so they must end at the nearest limit.
		for (float f : {1e30f, -1e30f, 90.0f, 30.0f, 987654.0f, 33.0f, 90.0f, 30.0f}) {
			save.WriteFloat(f);
		}
	});
	kuRestoreGame restore(files.stateIn.get(), files.stringsIn.get(), SAVEGAME_VERSION);
	kuTarget_SetFov* fov = SpawnTrigger<kuTarget_SetFov>({}, "fov");
	fov->kuTarget_SetFov::Restore(&restore);
	EXPECT_EQ(fov->fovStartTime, INT_MAX);
	EXPECT_EQ(fov->fovDuration, INT_MIN);
	// whole milliseconds come back exactly
	fov->kuTarget_SetFov::Restore(&restore);
	// A float holds whole numbers exactly up to 16777216, so 987654 survives the round trip.
	EXPECT_EQ(fov->fovStartTime, 987654);
	EXPECT_EQ(fov->fovDuration, 33);
}

TEST_F(TriggerTest, AHugeDelayIsSaturatedMilliseconds) {
	// a huge delay locks the trigger out to the end of time instead of wrapping round, and its action waits
	// there
	kuTrigger_Multi* trigger = SpawnTrigger<kuTrigger_Multi>({{"delay", "1e12"}});
	Touch(trigger, Player());
	// The lock-out would be the current time plus far more than an int can hold; it stops at
	// INT_MAX, 2147483647, where a wrapped sum would be negative and leave the trigger free.
	EXPECT_EQ(trigger->nextTriggerTime, INT_MAX);
	RunTo(INT_MAX - 1);
	EXPECT_TRUE(Log().empty());
	RunTo(INT_MAX);
	EXPECT_EQ(FireTimes(), std::vector<int>{INT_MAX});
}

TEST_F(TriggerTest, DebugDrawingShowsBoundsNamesCallsAndTargetArrows) {
	g_showTriggers.SetBool(true);
	// Brought down from z 500 to near the player, so that the target is drawn too and the arrow
	// ends at 50 0 0.
	target->GetPhysics()->SetOrigin(kuVec3(50, 0, 0));
	SpawnTrigger<kuTrigger_Multi>({{"call", "fired"}});
	// far away, and so is its target: not drawn
	kuDict far;
	far.Set("name", "far");
	far.Set("origin", "3000 0 0");
	far.Set("mins", "-16 -16 -16");
	far.Set("maxs", "16 16 16");
	gameLocal.SpawnEntityType(kuTrigger_Multi::Type, &far);
	// Drops whatever was drawn before, so that the list holds one pass of the debug drawing.
	room.draws.clear();
	gameLocal.RunDebugInfo();
	// The switch is global, so it goes off right after the pass and before any check.
	g_showTriggers.SetBool(false);
	const kuVec3 up = Player()->viewAngles.ToMat3()[2] * 5.0f;
	const std::string text = " | 1 1 1 1 | 0.1 | 1 0 0";
	// the clip model's bounds are the key's grown by the clip epsilon
	EXPECT_EQ(room.draws, (std::vector<std::string>{
	                          "bounds 1 0.5 0 1 | 83 -17 -17 | 117 17 17 | 0 0 0 | 0",
	                          "text trig | 100 0 0" + text,
	                          "text *unknown* | " + kuProbe::V(kuVec3(100, 0, 0) + up) + text,
	                          "text call script 'fired' | " + kuProbe::V(kuVec3(100, 0, 0) - up) + text,
	                          "arrow 1 1 0 1 | 100 0 0 | 50 0 0 | 10 | 0",
	                          "bounds 0 1 0 1 | -4 -4 -4 | 4 4 4 | 50 0 0 | 0",
	                          "text t1 | 50 0 0" + text,
	                      }));
}

}  // namespace
