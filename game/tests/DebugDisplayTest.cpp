// The debug overlays and the console's debug lines, through the recorded
// debug primitives of the render world.

#include <cmath>

#include "framework/console/CmdSystem.h"
#include "game/Pvs.h"
#include "game/ai/AI.h"
#include "game/movers/Trigger.h"
#include "game/tests/support/ProbeGame.h"
#include "game/world/Misc.h"

namespace {

using kuProbe::C;
using kuProbe::Calls;
using kuProbe::V;

// Registered while the program's static objects are constructed, so it is in place before any test
// runs. GoogleTest takes ownership of the environment, hence no delete here.
const testing::Environment* const environment = testing::AddGlobalTestEnvironment(new kuProbe::Environment);

using kuProbe::Box;

// Builds the exact string the recorder gives for a box, so the tests can compare whole draw lists.
// World-space boxes leave org at zero; overlays that draw local bounds pass the entity's origin.
// The closing 0 is fixed, so a box recorded with another last field has to be spelled out by the
// test.
std::string Bounds(const kuVec4& color, const kuBounds& b, const kuVec3& org = kuVec3(0, 0, 0)) {
	return "bounds " + C(color) + " | " + V(b[0]) + " | " + V(b[1]) + " | " + V(org) + " | 0";
}
// The two last fields are the same for every label expected here, so a change in either one fails
// each comparison that has a label.
std::string Text(const std::string& text, const kuVec3& at, const kuVec4& color) {
	return "text " + text + " | " + V(at) + " | " + C(color) + " | 0.1 | 1 0 0";
}

// Every overlay off, as the tests start and end.
void AllOverlaysOff() {
	// These variables are global and outlive a test's game. An overlay that a new test turns on
	// belongs in this list too, or a test that stops early leaves it on for the next.
	for (kuCVar* cvar : {&g_showEntityInfo, &g_showActiveEntities, &g_showTargets, &g_showTriggers, &ai_showCombatNodes,
	                     &ai_showPaths, &g_showCollisionWorld, &g_showCollisionModels, &g_showCollisionTraces,
	                     &ai_testPredictPath, &pm_thirdPerson}) {
		cvar->SetBool(false);
	}
	g_showPVS.SetInteger(0);
	// -1 rather than 0, because 0 already selects the first navigation set.
	aas_test.SetInteger(-1);
	ai_showObstacleAvoidance.SetInteger(0);
}

class DebugDisplayTest : public kuProbe::GameTest {
protected:
	const kuVec3 at = kuVec3(2000, 0, 0);  // the player, away from the map's own entities at the origin
	// The base set-up has to run first: it makes the player that is moved here.
	void SetUp() override {
		kuProbe::GameTest::SetUp();
		AllOverlaysOff();
		Player()->GetPhysics()->SetOrigin(at);
	}
	void TearDown() override {
		AllOverlaysOff();
		kuProbe::GameTest::TearDown();
	}
	// One pass of the overlays on its own: both recordings are emptied first, and collision.calls
	// can be read after the return. Debug lines go to room.lines, which this leaves alone, so
	// tests that count lines clear it themselves.
	std::vector<std::string> Draw() {
		room.draws.clear();
		collision.calls.clear();
		gameLocal.RunDebugInfo();
		return room.draws;
	}
};

// Three overlays are on and a crate stands at the view position, so only the missing player can
// account for the empty recordings.
TEST_F(DebugDisplayTest, WithoutALocalPlayerNothingIsDrawn) {
	Spawn<kuProbeEntity>("crate", Box(at, 8));
	g_showEntityInfo.SetBool(true);
	g_showTargets.SetBool(true);
	g_showCollisionWorld.SetBool(true);
	delete Player();
	EXPECT_TRUE(Draw().empty());
	EXPECT_TRUE(collision.calls.empty());  // not even the collision debug output
}

// The first two entities are solid as well, so their colours show that body and trigger contents
// win over solid. The view box reaches 512 units from the player: "touch" has its face at 2512,
// exactly on the edge, and is drawn, while "beyond" starts at 2513 and is not. Names need a
// shorter distance: "body" with its face 92 away has one, "trigger" at 292 has only its box.
TEST_F(DebugDisplayTest, EntityInfoColoursByContentsAndNamesWhatIsNear) {
	Spawn<kuProbeEntity>("body", Box(kuVec3(2100, 0, 0), 8), CONTENTS_BODY | CONTENTS_SOLID);
	Spawn<kuProbeEntity>("trigger", Box(kuVec3(2300, 0, 0), 8), CONTENTS_TRIGGER | CONTENTS_SOLID);
	Spawn<kuProbeEntity>("solid", Box(kuVec3(1600, 0, 0), 8), CONTENTS_SOLID);
	Spawn<kuProbeEntity>("flat", kuBounds(kuVec3(2040, -4, 0), kuVec3(2060, 4, 0)), 0);  // no volume: grown by 8
	Spawn<kuProbeEntity>("touch", Box(kuVec3(2520, 0, 0), 8), CONTENTS_SOLID);           // far box face at 2512
	Spawn<kuProbeEntity>("beyond", Box(kuVec3(2521, 0, 0), 8), CONTENTS_SOLID);
	g_showEntityInfo.SetBool(true);
	const kuVec4 white = colorWhite;
	const kuVec3 up(0, 0, 5);
	// The player has no size in these tests, so its box is a point grown by 8 on each side, as for
	// "flat".
	const kuBounds player = kuBounds(at).Expand(8);
	// 2040 to 2060 grown by 8 gives 2032 to 2068, y from -12 to 12 and z from -8 to 8. The label
	// stays at the middle, 2050.
	const kuBounds flat(kuVec3(2032, -12, -8), kuVec3(2068, 12, 8));
	EXPECT_EQ(Draw(), (std::vector<std::string>{
	                      Bounds(colorMdGrey, player),
	                      Text(Player()->GetName(), at, white),
	                      Text("#0", at + up, white),
	                      Bounds(colorCyan, Box(kuVec3(2100, 0, 0), 8)),
	                      Text("body", kuVec3(2100, 0, 0), white),
	                      Text(va("#%d", gameLocal.FindEntity("body")->entityNumber), kuVec3(2100, 0, 5), white),
	                      Bounds(colorOrange, Box(kuVec3(2300, 0, 0), 8)),
	                      Bounds(colorGreen, Box(kuVec3(1600, 0, 0), 8)),
	                      Bounds(colorMdGrey, flat),
	                      Text("flat", kuVec3(2050, 0, 0), white),
	                      Text(va("#%d", gameLocal.FindEntity("flat")->entityNumber), kuVec3(2050, 0, 5), white),
	                      Bounds(colorGreen, Box(kuVec3(2520, 0, 0), 8)),
	                  }));
	// The eye is 68 units above the player's origin, and the collision debug output takes the eye.
	EXPECT_EQ(collision.calls, (std::vector<std::string>{"DebugOutput " + V(at + kuVec3(0, 0, 68))}));
	g_showEntityInfo.SetBool(false);
	EXPECT_TRUE(Draw().empty());
}

TEST_F(DebugDisplayTest, ActiveEntitiesShowTheirLocalBoundsAtTheirOrigin) {
	kuProbeEntity* sleeper = Spawn<kuProbeEntity>("sleeper", Box(kuVec3(5000, 0, 0), 4));
	kuProbeEntity* idle = Spawn<kuProbeEntity>("idle", Box(kuVec3(5100, 0, 0), 4));
	(void)idle;  // not active once it presented itself: not drawn
	// This frame lets both entities present themselves and go inactive. Waking the sleeper before
	// it would not separate the two.
	gameLocal.RunFrame(cmds, ret);
	room.draws.clear();
	sleeper->BecomeActive(TF_THINK);
	// Active but dormant is drawn yellow instead of green. The sleeper is also 3000 units from the
	// player, so the 512-unit limit of the entity info does not apply here.
	sleeper->flags.dormant = true;
	g_showActiveEntities.SetBool(true);
	EXPECT_EQ(Draw(), (std::vector<std::string>{
	                      Bounds(colorGreen, Box(kuVec3(0, 0, 0), 8), at),  // the player: no size, so 16 units
	                      // the player's flashlight, which thinks beside it, at the view it was last placed by
	                      Bounds(colorGreen, Box(kuVec3(0, 0, 0), 8), kuVec3(0, 0, 0)),
	                      Bounds(colorYellow, Box(kuVec3(0, 0, 0), 4), kuVec3(5000, 0, 0)),
	                  }));
}

// The expected list is in drawing order, and each entity's box, labels, arrows and target markers
// share one fade. "mark" is drawn without labels because it is 292 away, and "far" has none
// although its extended bounds come within 2 units.
TEST_F(DebugDisplayTest, TargetsFadeWithDistanceAndReachThroughTheirTargets) {
	kuProbeEntity* nearer = Spawn<kuProbeEntity>("near", Box(kuVec3(2100, 0, 0), 8));
	kuProbeEntity* mark = Spawn<kuProbeEntity>("mark", Box(kuVec3(2300, 0, 0), 8));
	nearer->targets.Append(kuEntityPtr<kuEntity>(mark));
	// Gives the middle label a known definition name.
	SetDef(nearer, "func_probe");
	// far itself, but its target is near: drawn through the extended bounds
	kuProbeEntity* far = Spawn<kuProbeEntity>("far", Box(kuVec3(3000, 0, 0), 8));
	kuProbeEntity* close = Spawn<kuProbeEntity>("close", Box(kuVec3(2010, 0, 0), 8));
	far->targets.Append(kuEntityPtr<kuEntity>(close));
	// A hidden entity gets a light grey box where the others get an orange one.
	far->flags.hidden = true;
	// inside the far box but more than 512 units away along the diagonal
	Spawn<kuProbeEntity>("corner", Box(kuVec3(2500, 500, 0), 8));
	// a target that is gone adds nothing
	kuProbeEntity* gone = Spawn<kuProbeEntity>("gone", Box(kuVec3(9000, 0, 0), 8));
	nearer->targets.Append(kuEntityPtr<kuEntity>(gone));
	delete gone;

	g_showTargets.SetBool(true);
	const std::vector<std::string> draws = Draw();

	// Full colour at the view position, nothing at 512 units. For "near", with its face at 2092,
	// the distance is 92 and the factor 420 / 512, about 0.82.
	auto fade = [](float dist) { return (512.0f - dist) / 512.0f; };
	const kuVec3 up(0, 0, 5);
	const float fNear = fade(92.0f);  // the near box's face
	const float fMark = fade(292.0f);
	// The target's box starts at 2010 - 8 = 2002, two units from the player, and the extended
	// bounds of "far" take that in.
	const float fFar = fade(2.0f);  // its extension reaches to 2002
	const float fClose = fade(2.0f);
	const kuBounds marker(kuVec3(-4, -4, -4), kuVec3(4, 4, 4));
	const std::string nearNum = va("#%d", nearer->entityNumber);
	const std::string closeNum = va("#%d", close->entityNumber);
	EXPECT_EQ(draws, (std::vector<std::string>{
	                     // the player: the view position is inside it
	                     Bounds(colorOrange, kuBounds(at)),
	                     Text(std::string(Player()->GetName()), at - up, colorWhite),
	                     Text(Player()->GetEntityDefName(), at, colorWhite),
	                     Text("#0", at + up, colorWhite),
	                     Bounds(colorOrange * fNear, Box(kuVec3(2100, 0, 0), 8)),
	                     Text("near", kuVec3(2100, 0, -5), colorWhite * fNear),
	                     Text("func_probe", kuVec3(2100, 0, 0), colorWhite * fNear),
	                     Text(nearNum, kuVec3(2100, 0, 5), colorWhite * fNear),
	                     "arrow " + C(colorYellow * fNear) + " | 2100 0 0 | 2300 0 0 | 10 | 0",
	                     Bounds(colorGreen * fNear, marker, kuVec3(2300, 0, 0)),
	                     Bounds(colorOrange * fMark, Box(kuVec3(2300, 0, 0), 8)),
	                     Bounds(colorLtGrey * fFar, Box(kuVec3(3000, 0, 0), 8)),
	                     "arrow " + C(colorYellow * fFar) + " | 3000 0 0 | 2010 0 0 | 10 | 0",
	                     Bounds(colorGreen * fFar, marker, kuVec3(2010, 0, 0)),
	                     Bounds(colorOrange * fClose, Box(kuVec3(2010, 0, 0), 8)),
	                     Text("close", kuVec3(2010, 0, -5), colorWhite * fClose),
	                     Text(close->GetEntityDefName(), kuVec3(2010, 0, 0), colorWhite * fClose),
	                     Text(closeNum, kuVec3(2010, 0, 5), colorWhite * fClose),
	                 }));
}

TEST_F(DebugDisplayTest, DelegatedOverlaysDrawOnlyWhenAsked) {
	kuDict args;
	args.Set("origin", "2100 0 0");
	gameLocal.SpawnEntityType(kuCombatNode::Type, &args);
	gameLocal.SpawnEntityType(kuPathCorner::Type, &args);
	Spawn<kuProbeEntity>("crate", Box(kuVec3(2050, 0, 0), 8));
	kuDict triggerArgs;
	triggerArgs.Set("name", "trigger");
	kuEntity* trigger = gameLocal.SpawnEntityType(kuTrigger::Type, &triggerArgs);
	// The trigger gets a probe's physics so that its box and contents are known. The object is a
	// local, while the trigger lives on until the teardown, so it has to be detached at the end of
	// the test.
	kuProbe::Physics triggerPhysics;
	trigger->SetPhysics(&triggerPhysics);
	triggerPhysics.Place(trigger, Box(kuVec3(2200, 0, 0), 16), CONTENTS_TRIGGER);
	struct {
		kuCVar* cvar;
		std::vector<std::string> draws;
		std::vector<std::string> collision;
	} cases[] = {
	    // a node whose "max" is 0 sees no one: red, its box for one frame
	    {&ai_showCombatNodes, {"bounds " + C(colorRed) + " | -16 -16 0 | 16 16 0 | 2100 0 0 | 1"}, {}},
	    {&ai_showPaths, {Bounds(colorRed, kuBounds(kuVec3(-4, -4, -8), kuVec3(4, 4, 64)), kuVec3(2100, 0, 0))}, {}},
	    {&g_showCollisionWorld, {}, {"DrawModel 0 | 0 0 0 | " + V(at) + " | 128"}},
	    // a trace-model clip model draws as the collision model manager's trace-model slot
	    {&g_showCollisionModels,
	     {},
	     {"DrawModel " + std::to_string(CM_TRACE_MODEL_HANDLE) + " | 2050 0 0 | " + V(at + kuVec3(0, 0, 68)) +
	      " | 128"}},
	    {&g_showTriggers, {Bounds(colorOrange, Box(kuVec3(2200, 0, 0), 16))}, {}},
	};
	// One overlay at a time, switched off again before the comparisons, so whatever is recorded
	// belongs to that variable alone.
	for (const auto& c : cases) {
		SCOPED_TRACE(c.cvar->GetName());
		c.cvar->SetBool(true);
		const std::vector<std::string> draws = Draw();
		c.cvar->SetBool(false);
		EXPECT_EQ(draws, c.draws);
		std::vector<std::string> expected = c.collision;
		// With a local player this call comes in every pass, after the overlay's own collision
		// calls, whichever overlay is on.
		expected.push_back("DebugOutput " + V(at + kuVec3(0, 0, 68)));
		EXPECT_EQ(collision.calls, expected);
	}
	EXPECT_TRUE(Draw().empty());
	trigger->SetPhysics(nullptr);
}

// Two rooms joined by a door, the player in the first.
class DebugPvsTest : public DebugDisplayTest {
protected:
	// The rooms and the door are added before the base set-up starts the game, so it starts with
	// both areas. The player at x 2000 stands in the first room, 100 units from the door.
	void SetUp() override {
		const int a = room.AddRoom(kuVec3(1800, -100, -100), kuVec3(2100, 100, 100));
		const int b = room.AddRoom(kuVec3(2100, -100, -100), kuVec3(2400, 100, 100));
		room.AddDoor(a, b, 0, 2100, kuVec3(0, -50, -50), kuVec3(0, 50, 50));
		DebugDisplayTest::SetUp();
	}
	// The overlay draws with debug lines, so their number stands for how much is visible. The
	// variable goes back to 0 so that one count cannot affect the next.
	size_t Lines(int showPVS) {
		g_showPVS.SetInteger(showPVS);
		room.lines.clear();
		Draw();
		g_showPVS.SetInteger(0);
		return room.lines.size();
	}
	// Draws the same set without the console variable, which shows which kind of visibility each
	// value of g_showPVS selects.
	size_t Direct(pvsType_t type) {
		room.lines.clear();
		gameLocal.pvs.DrawPVS(at, type);
		return room.lines.size();
	}
};

// With the door open both modes see two rooms and draw the same number of lines. Only closing it
// tells them apart: 1 loses lines, 2 keeps the open count.
TEST_F(DebugPvsTest, PVSOverlayFollowsThePortalStatesOrIgnoresThemAtTwo) {
	EXPECT_EQ(Lines(0), 0u);
	const size_t open = Lines(1);
	EXPECT_GT(open, 0u);
	EXPECT_EQ(Lines(2), open);
	room.doors[0].blockingBits = PORTAL_BLOCKS_VIEW;  // the closed door hides the second room
	const size_t closed = Lines(1);
	EXPECT_LT(closed, open);
	EXPECT_EQ(closed, Direct(PVS_PORTAL_STATE));
	EXPECT_EQ(Lines(2), Direct(PVS_IGNORE_PORTAL_STATE));
	EXPECT_EQ(Lines(2), open);
}

TEST_F(DebugDisplayTest, CollisionTracesPrintAndResetTheCounters) {
	// what the set-up traced (the player's spawn thinks once) is printed and forgotten first
	g_showCollisionTraces.SetBool(true);
	Draw();
	testCommon.Clear();
	trace_s trace;
	// Two translations, then two passes: the first has to print t = 2, the second t = 0, which
	// shows that printing resets the counters.
	gameLocal.clip.Translation(trace, kuVec3(0, 0, 0), kuVec3(1, 0, 0), nullptr, mat3_identity, -1, nullptr);
	gameLocal.clip.Translation(trace, kuVec3(0, 0, 0), kuVec3(1, 0, 0), nullptr, mat3_identity, -1, nullptr);
	Draw();
	Draw();
	EXPECT_NE(testCommon.prints.find("t = 2  , r = 0  , m = 0  , render = 0  , contents = 0  , contacts = 0  \n"),
	          std::string::npos)
	    << testCommon.prints;
	EXPECT_NE(testCommon.prints.find("t = 0  , r = 0  , m = 0  , render = 0  , contents = 0  , contacts = 0  \n"),
	          std::string::npos)
	    << testCommon.prints;
}

// Only an index that names a loaded set is tested: -1 is off, 2 names the set made as not loaded,
// and 7 is past the end of the three.
TEST_F(DebugDisplayTest, NavigationTestsTakeTheSetOfTheIndexWhenItIsLoaded) {
	kuProbe::AAS a("a");
	kuProbe::AAS b("b");
	kuProbe::AAS none("none", false);
	SetAAS({&a, &b, &none});
	struct {
		int index;
		std::vector<std::string> calls;
	} cases[] = {
	    {-1, {}}, {0, {"a Test " + V(at)}}, {1, {"b Test " + V(at)}}, {2, {}}, {7, {}},
	};
	ai_showObstacleAvoidance.SetInteger(2);
	ai_testPredictPath.SetBool(true);
	for (const auto& c : cases) {
		aas_test.SetInteger(c.index);
		Calls().clear();
		Draw();
		EXPECT_EQ(Calls(), c.calls) << c.index;
	}
	// The sets are locals of this test, so the list must be empty before they go out of scope and
	// the teardown runs.
	gameLocal.aasList.Clear();
}

// ---- debug lines

class DebugLineTest : public DebugDisplayTest {
protected:
	void SetUp() override {
		DebugDisplayTest::SetUp();
		// the table outlives every game: empty it
		for (int i = 0; i < 130; i++) {
			cmdSystem->ExecuteCommandText("removeline 0");
		}
		testCommon.Clear();
		gameLocal.time = 0;
	}
	// Returns what this one command printed, so an empty string means it was accepted without a
	// message.
	std::string Run(const std::string& line) {
		testCommon.prints.clear();
		cmdSystem->ExecuteCommandText(line.c_str());
		return testCommon.prints;
	}
	struct line_t {
		kuVec4 color;
		kuVec3 start, end;
	};
	// Sets the game clock, on which blinking depends, and draws the lines without running a frame.
	// Each one must come without a depth test.
	std::vector<line_t> Lines(int time) {
		room.lines.clear();
		gameLocal.time = time;
		D_DrawDebugLines();
		std::vector<line_t> out;
		for (const auto& l : room.lines) {
			EXPECT_FALSE(l.depthTest);
			out.push_back({l.color, l.start, l.end});
		}
		return out;
	}
};

const char* const listHeader = "line num: x1     y1     z1     x2     y2     z2     c  b  a\n";

// The last three columns are colour, blinking and arrow. Numbers are padded to seven characters,
// so 1234.56 fills its column and runs into -10.00. The refused addline takes no number, the
// colour 2.9 is cut to 2, and the command's name may be in capitals.
TEST_F(DebugLineTest, AddedLinesAreListedWithTheirNumbersAndFlags) {
	EXPECT_EQ(Run("listLines"), std::string(listHeader) + "no debug lines\n");
	EXPECT_EQ(Run("addline 1 2 3 4 5 6 7"), "");
	EXPECT_EQ(Run("addarrow 1234.56 -10 0.5 0 0 0"), "");
	EXPECT_EQ(Run("addline 1 2 3 4 5"), "usage: addline <x y z> <x y z> <color>\n");
	EXPECT_EQ(Run("ADDARROW 0 0 0 0 0 1 2.9"), "");
	EXPECT_EQ(Run("blinkline 1"), "");
	EXPECT_EQ(Run("listLines"), std::string(listHeader) +
	                                "line   0: 1.00   2.00   3.00   4.00   5.00   6.00   7  0  0\n"
	                                "line   1: 1234.56-10.00 0.50   0.00   0.00   0.00   0  1  1\n"
	                                "line   2: 0.00   0.00   0.00   0.00   0.00   1.00   2  0  1\n");
}

TEST_F(DebugLineTest, RemovingRenumbersAndBlinkingToggles) {
	Run("addline 0 0 0 1 0 0 1");
	Run("addline 0 0 0 2 0 0 2");
	Run("addline 0 0 0 3 0 0 3");
	struct {
		const char* command;
		const char* printed;
	} cases[] = {
	    {"removeline", "usage: removeline <num>\n"},
	    {"blinkline", "usage: blinkline <num>\n"},
	    {"removeline 1", ""},  // the second: the third becomes line 1
	    {"removeline 5", "line not found\n"},
	    {"blinkline 2", "line not found\n"},
	    {"blinkline 1", ""},
	    {"blinkline 1", ""},    // twice: steady again
	    {"removeline -3", ""},  // the first line in use
	};
	for (const auto& c : cases) {
		EXPECT_EQ(Run(c.command), c.printed) << c.command;
	}
	EXPECT_EQ(Run("listLines"),
	          std::string(listHeader) + "line   0: 0.00   0.00   0.00   3.00   0.00   0.00   3  0  0\n");
}

// Numbers follow the order of the table's entries, not of adding: the new line fills the hole left
// at 5 and is listed as 5, not at the end.
TEST_F(DebugLineTest, TheTableRefusesALineWhenFull) {
	for (int i = 0; i < 128; i++) {
		ASSERT_EQ(Run(va("addline %d 0 0 0 0 0 1", i)), "") << i;
	}
	EXPECT_EQ(Run("addline 0 0 0 0 0 0 1"), "no free debug lines\n");
	EXPECT_EQ(Run("removeline 5"), "");
	EXPECT_EQ(Run("addline 99 0 0 0 0 0 4"), "");  // takes the freed entry
	EXPECT_NE(Run("listLines").find("line   5: 99.00"), std::string::npos);
}

// The empty list afterwards shows that the refused command added nothing.
TEST_F(DebugLineTest, CommandsNeedALivePlayer) {
	Player()->health = 0;
	EXPECT_EQ(Run("addline 0 0 0 1 1 1"), "You must be alive to use this command.\n");
	Player()->health = 100;
	EXPECT_EQ(Run("listLines"), std::string(listHeader) + "no debug lines\n");
}

// Bit 0 is red, bit 1 green and bit 2 blue: 9 is 1001 in binary and keeps only 001, 6 is 110 and
// gives green with blue, 5 is 101 and gives red with blue. A blinking line shows in every second
// stretch of 512 milliseconds, starting hidden: absent at 511, there from 512 to 1023, gone again
// at 1024.
TEST_F(DebugLineTest, ColoursComeFromTheLowThreeBitsAndBlinkingFollowsTheClock) {
	Run("addline 0 0 0 1 0 0");      // no colour: black
	Run("addline 0 0 0 2 0 0 9");    // bits above 2 are ignored: red
	Run("addline 0 0 0 3 0 0 6.7");  // truncated: cyan
	Run("addline 0 0 0 4 0 0 5");
	Run("blinkline 3");
	struct {
		int time;
		size_t count;
	} clock[] = {{0, 3}, {511, 3}, {512, 4}, {1023, 4}, {1024, 3}, {1536, 4}};
	for (const auto& c : clock) {
		EXPECT_EQ(Lines(c.time).size(), c.count) << c.time;
	}
	// Taken at 512, when the blinking fourth line is visible too.
	const std::vector<line_t> lines = Lines(512);
	ASSERT_EQ(lines.size(), 4u);
	EXPECT_EQ(C(lines[0].color), C(kuVec4(0, 0, 0, 1)));
	EXPECT_EQ(C(lines[1].color), C(kuVec4(1, 0, 0, 1)));
	EXPECT_EQ(C(lines[2].color), C(kuVec4(0, 1, 1, 1)));
	EXPECT_EQ(C(lines[3].color), C(kuVec4(1, 0, 1, 1)));
	EXPECT_EQ(V(lines[3].end), "4 0 0");
}

// The head is a fifth of the length, at most 3, and reaches 0.4 of its own length to each side: 10
// units give 2 and 0.8, 20 units give 3 and 1.2. It is drawn as two sides from the tip and a base
// between their ends.
TEST_F(DebugLineTest, ArrowHeadsScaleUpToThreeUnitsAndOpenAcrossTheLine) {
	struct {
		const char* command;
		std::vector<std::string> lines;  // start | end after the shaft
	} cases[] = {
	    // 10 long: head 2 long, 0.8 wide on each side
	    {"addarrow 0 0 0 10 0 0 1", {"10 0 0 | 8 0.8 0", "10 0 0 | 8 -0.8 0", "8 0.8 0 | 8 -0.8 0"}},
	    // any length above 15: head 3 long, 1.2 wide
	    {"addarrow 0 0 0 0 100 0 1", {"0 100 0 | -1.2 97 0", "0 100 0 | 1.2 97 0", "-1.2 97 0 | 1.2 97 0"}},
	    // vertical: the head opens along x
	    {"addarrow 5 5 0 5 5 20 1", {"5 5 20 | 6.2 5 17", "5 5 20 | 3.8 5 17", "6.2 5 17 | 3.8 5 17"}},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.command);
		// Takes away the arrow of the case before, so that the four lines counted below are one
		// shaft and one head.
		for (int i = 0; i < 3; i++) {
			Run("removeline 0");
		}
		Run(c.command);
		const std::vector<line_t> lines = Lines(0);
		ASSERT_EQ(lines.size(), 4u);
		for (size_t i = 0; i < 3; i++) {
			const std::string got = V(lines[i + 1].start) + " | " + V(lines[i + 1].end);
			EXPECT_EQ(got, c.lines[i]) << i;
			EXPECT_EQ(C(lines[i + 1].color), C(kuVec4(1, 0, 0, 1)));
		}
	}
}

// Goes through a whole game frame instead of calling the drawing functions directly, so it fails
// if the frame stops calling either of them.
TEST_F(DebugLineTest, TheFrameDrawsTheLinesAndTheOverlays) {
	Run("addline 0 0 0 1 2 3 2");
	g_showActiveEntities.SetBool(true);
	room.lines.clear();
	room.draws.clear();
	gameLocal.RunFrame(cmds, ret);
	ASSERT_EQ(room.lines.size(), 1u);
	EXPECT_EQ(V(room.lines[0].end), "1 2 3");
	EXPECT_FALSE(room.draws.empty());
}

}  // namespace
