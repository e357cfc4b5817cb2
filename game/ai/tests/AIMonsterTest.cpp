// Monsters of the generated definitions (tools/make_monster_data.py) on the test actor's body: spawn keys to
// fields against a table, the script links and the missing-field error, the navigation set's messages, think
// with ai_think and g_monsters, "listMonsters"; arrival tolerances, move commands without navigation and the
// fail-safe; turning, sliding and flight speed against the reference in tools/monster_motion_model.py; the
// bob, the tilt and the save record.

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "aas/tests/AASWorld.h"
#include "framework/console/CmdSystem.h"
#include "game/GameEdit.h"
#include "game/ai/AAS_local.h"
#include "game/ai/AI.h"
#include "game/items/Moveable.h"
#include "game/physics/tests/SaveReaderTool.h"
#include "game/tests/support/ActorFixture.h"
#include "game/tests/support/MonsterData.h"
#include "game/tests/support/WholeSave.h"

// The generated monsters join the actor's files before the game starts.
const char* ActorTestDefs() {
	kuWriteMonsterData();
	// The inherited definition changes just the script object, so a failing spawn of
	// monster_test_broken can be put down to monster_broken and not to some other key.
	// SpawnMessagesNameTheMonster spawns it and expects the error about its missing field.
	return "entityDef monster_test_broken {\n\t\"inherit\" \"monster_test\"\n\t\"scriptobject\" "
	       "\"monster_broken\"\n}\n";
}

// The monster script, and an object that lacks one of the monster variables.
const char* ActorTestScript() {
	// Static because the caller gets a bare pointer into this string, which has to outlive the
	// call. A second call assigns the string anew, so a pointer kept from the first must not be
	// used after it.
	static std::string text;
	text = kuMonsterTestScript();
	// Of the linked variables this object declares AI_TALK alone. The spawn is expected to stop
	// with an error that names AI_DAMAGE, so adding that variable here would change the message
	// the test compares.
	text += "object monster_broken {\n\tboolean AI_TALK;\n\tvoid init();\n};\nvoid monster_broken::init() {\n}\n";
	return text.c_str();
}

// A monster with its state in reach.
class kuTestMonster : public kuAI {
public:
	// The class adds no state and overrides nothing: the using lines merely make inherited members
	// public, so what the tests drive is kuAI's own code. It still needs its own type, because
	// Monster spawns by kuTestMonster::Type and casts the result to this class.
	CLASS_PROTOTYPE(kuTestMonster);
	using kuActor::deltaViewAngles;
	using kuActor::legsAnim;
	using kuActor::torsoAnim;
	using kuAI::aas;
	using kuAI::afPushMoveables;
	using kuAI::allowMove;
	using kuAI::animTurnAmount;
	using kuAI::animTurnAngles;
	using kuAI::animTurnYaw;
	using kuAI::blockedAttackTime;
	using kuAI::blockedMoveTime;
	using kuAI::blockedRadius;
	using kuAI::currentYaw;
	using kuAI::disableGravity;
	using kuAI::enemy;
	using kuAI::eyeFocusRate;
	using kuAI::flyBobSideFreq;
	using kuAI::flyBobStrength;
	using kuAI::flyBobUpFreq;
	using kuAI::flyOffset;
	using kuAI::flyPitch;
	using kuAI::flyPitchMax;
	using kuAI::flyPitchScale;
	using kuAI::flyRoll;
	using kuAI::flyRollMax;
	using kuAI::flyRollScale;
	using kuAI::flySeekScale;
	using kuAI::flySpeed;
	using kuAI::focusAlignTime;
	using kuAI::funcEmitters;
	using kuAI::idealYaw;
	using kuAI::ignoreObstacles;
	using kuAI::kickForce;
	using kuAI::lastAttackTime;
	using kuAI::lastVisibleEnemyEyeOffset;
	using kuAI::lastVisibleEnemyPos;
	using kuAI::lookJointAngles;
	using kuAI::lookJoints;
	using kuAI::meleeRange;
	using kuAI::move;
	using kuAI::physicsObj;
	using kuAI::talkState;
	using kuAI::turnRate;
	using kuAI::turnVel;
	// Reads one of the booleans the monster shares with its script object, such as AI_MOVE_DONE,
	// from the monster's side of the link. The values to pass are the ones made public just below.
	bool Link(scriptLink_t which) const { return GetLink(which); }
	using kuAI::AI_BLOCKED;
	using kuAI::AI_DEST_UNREACHABLE;
	using kuAI::AI_FORWARD;
	using kuAI::AI_MOVE_DONE;
	using kuAI::AI_OBSTACLE_IN_PATH;
	using kuAI::AI_ONGROUND;
};

CLASS_DECLARATION(kuAI, kuTestMonster)
END_CLASS

namespace {

// Shared ground for the tests that follow. Monster makes one from a definition plus changed keys,
// Tick moves the clock, and MotionModel with Rows fetches the reference numbers. Nothing here runs
// a monster on its own: a test calls Tick and then Think, or a single step such as Turn or
// FlyMove.
class MonsterTest : public ActorTest {
protected:
	void SetUp() override {
		ActorTest::SetUp();
		// Gives the clock a frame of 16 ms before the first Tick. Tests that call a motion step
		// without ticking, as the tilt test does with AdjustFlyingAngles, would otherwise depend
		// on whatever frame length the base set-up left.
		gameLocal.previousTime = gameLocal.time - 16;
	}
	// A monster of the definition with the keys changed (a null value removes one), standing at rest in the air
	// unless "gravityDir" says otherwise.
	kuTestMonster* Monster(const char* name, std::initializer_list<std::pair<const char*, const char*>> keys = {},
	                       const char* def = "monster_test") {
		// A copy, so that the keys set and deleted below stay with this one spawn and don't leak
		// into the shared definition that later calls read.
		kuDict args = *gameLocal.FindEntityDefDict(def, false);
		args.Set("classname", def);
		args.Set("name", name);
		// A zero direction means nothing pulls the monster down, so it hangs where it was spawned
		// and needs no floor. It also means that such a monster is not on the ground, which
		// several tests rely on.
		args.Set("gravityDir", "0 0 0");
		args.Set("neverDormant", "1");
		// The caller's keys go in last and so win over the ones set above: the dormancy test
		// passes "neverDormant" as "0" and the walk to a body passes its own "gravityDir".
		for (const auto& [k, v] : keys) {
			if (v == nullptr) {
				// Deleting differs from setting an empty value: the key is gone even if the
				// definition had it, so the spawn falls back to its built-in default. The contents
				// test uses this for its null entries.
				args.Delete(k);
			} else {
				args.Set(k, v);
			}
		}
		return static_cast<kuTestMonster*>(gameLocal.SpawnEntityType(kuTestMonster::Type, &args));
	}
	// One tick of tickMs.
	static void Tick(int tickMs) {
		// The old time has to be kept before the clock moves on, since the difference of the two
		// is the frame length the motion code works with. Swapping these two lines would give a
		// frame of 0 ms.
		gameLocal.previousTime = gameLocal.time;
		gameLocal.time += tickMs;
		// The slow time group gets the same pair of times, so code that reads its clock from there
		// sees the same frame as code that reads gameLocal.
		gameLocal.slowTimeGroup.time = gameLocal.time;
		gameLocal.slowTimeGroup.previousTime = gameLocal.previousTime;
	}
	// One row per line of text, one float per field. Reading a line stops at the first field that
	// is no number, and a line without numbers gives an empty row. Callers therefore assert the
	// number of rows before they index, so that a failed script run shows up as a wrong count and
	// not as a read past the end.
	static std::vector<std::vector<float>> Rows(const std::string& text) {
		std::vector<std::vector<float>> rows;
		std::istringstream in(text);
		std::string line;
		while (std::getline(in, line)) {
			std::istringstream fields(line);
			std::vector<float> row;
			float v;
			while (fields >> v) {
				row.push_back(v);
			}
			rows.push_back(row);
		}
		return rows;
	}
	static std::string MotionModel(const std::string& args) {
		// The path is relative, so the tests have to run from the directory that holds tools.
		// Callers format their numbers with %g, which keeps six significant digits; the tolerances
		// in the comparisons are wider than that rounding.
		return Shell("/usr/bin/python3 tools/monster_motion_model.py " + args);
	}
};

// ---- spawning

TEST_F(MonsterTest, SpawnKeysBecomeFieldsWithTheirDefaults) {
	// Spawned with no keys beyond those Monster sets, so the values below are what a monster has
	// when a key is absent. The table after them then changes one key at a time.
	kuTestMonster* plain = Monster("plain");
	EXPECT_EQ(plain->team, 1);
	EXPECT_FLOAT_EQ(plain->turnRate, 360.0f);
	EXPECT_FLOAT_EQ(plain->kickForce, 4096.0f);
	EXPECT_FLOAT_EQ(plain->blockedRadius, -1.0f);
	EXPECT_EQ(plain->blockedMoveTime, 750);
	EXPECT_EQ(plain->blockedAttackTime, 750);
	EXPECT_FLOAT_EQ(plain->flySpeed, 100.0f);
	EXPECT_FLOAT_EQ(plain->flyBobStrength, 50.0f);
	EXPECT_FLOAT_EQ(plain->flySeekScale, 4.0f);
	EXPECT_FLOAT_EQ(plain->flyRollScale, 90.0f);
	EXPECT_FLOAT_EQ(plain->flyRollMax, 60.0f);
	EXPECT_FLOAT_EQ(plain->flyPitchScale, 45.0f);
	EXPECT_FLOAT_EQ(plain->flyPitchMax, 30.0f);
	EXPECT_FLOAT_EQ(plain->meleeRange, 64.0f);
	EXPECT_FLOAT_EQ(plain->eyeFocusRate, 0.5f);
	EXPECT_EQ(plain->focusAlignTime, 1000);
	EXPECT_TRUE(plain->allowMove);
	EXPECT_FALSE(plain->disableGravity);
	EXPECT_FALSE(plain->ignoreObstacles);
	EXPECT_EQ(plain->talkState, TALK_NEVER);
	EXPECT_TRUE(plain->flags.takeDamage);
	EXPECT_EQ(plain->move.moveCommand, MOVE_NONE);
	EXPECT_EQ(plain->move.moveType, MOVETYPE_ANIM);
	EXPECT_NE(plain->thinkFlags & TF_THINK, 0);
	// The monster's physics is its own member object. The tests lean on this when they read and
	// set m->physicsObj directly in place of asking GetPhysics.
	EXPECT_EQ(plain->GetPhysics(), &plain->physicsObj);

	// Each entry spawns a fresh monster with a single key changed, so one entry can't mask
	// another. The floats are compared exactly, which works because a value such as "7" or "90"
	// has an exact float form and 2.7f is the same literal on both sides.
	struct {
		const char* key;
		const char* value;
		std::function<bool(kuTestMonster*)> holds;
	} cases[] = {
	    {"team", "4", [](kuTestMonster* m) { return m->team == 4; }},
	    {"turn_rate", "90", [](kuTestMonster* m) { return m->turnRate == 90.0f; }},
	    // the horizontal key sets the up axis' frequency, the vertical key the side axis'
	    {"fly_bob_horz", "7", [](kuTestMonster* m) { return m->flyBobUpFreq == 7.0f && m->flyBobSideFreq == 2.0f; }},
	    {"fly_bob_vert", "5", [](kuTestMonster* m) { return m->flyBobSideFreq == 5.0f && m->flyBobUpFreq == 2.7f; }},
	    {"fly_offset", "48", [](kuTestMonster* m) { return m->flyOffset == 48; }},
	    {"kick_force", "10", [](kuTestMonster* m) { return m->kickForce == 10.0f; }},
	    {"blockedRadius", "20", [](kuTestMonster* m) { return m->blockedRadius == 20.0f; }},
	    {"blockedMoveTime", "300", [](kuTestMonster* m) { return m->blockedMoveTime == 300; }},
	    {"animate_z", "1", [](kuTestMonster* m) { return m->disableGravity; }},
	    {"ignore_obstacles", "1", [](kuTestMonster* m) { return m->ignoreObstacles; }},
	    {"noDamage", "1", [](kuTestMonster* m) { return !m->flags.takeDamage; }},
	    {"noDamage", "0", [](kuTestMonster* m) { return m->flags.takeDamage; }},
	    {"focus_align_time", "0.25", [](kuTestMonster* m) { return m->focusAlignTime == 250; }},
	    // seconds past the int range saturate, and NaN reads as none
	    {"focus_align_time", "1e30", [](kuTestMonster* m) { return m->focusAlignTime == INT_MAX; }},
	    {"focus_align_time", "-1e30", [](kuTestMonster* m) { return m->focusAlignTime == INT_MIN; }},
	    {"focus_align_time", "nan", [](kuTestMonster* m) { return m->focusAlignTime == 0; }},
	    {"npc_name", "bob", [](kuTestMonster* m) { return m->talkState == TALK_BUSY; }},
	    {"talks", "1", [](kuTestMonster* m) { return m->talkState == TALK_NEVER; }},
	};
	int n = 0;
	for (const auto& c : cases) {
		kuTestMonster* m = Monster(va("m%d", n++), {{c.key, c.value}});
		EXPECT_TRUE(c.holds(m)) << c.key << " " << c.value;
	}
	// The two talk keys act together. By the table above "npc_name" alone gives TALK_BUSY and
	// "talks" alone leaves TALK_NEVER; both are needed for TALK_OK.
	EXPECT_EQ(Monster("talker", {{"npc_name", "bob"}, {"talks", "1"}})->talkState, TALK_OK);
}

TEST_F(MonsterTest, ContentsAndClipMaskFollowTheBigMonsterKey) {
	// A null entry removes the key and "0" sets it to false, and both have to give the same
	// result. A big monster has no contents of its own and leaves CONTENTS_BODY out of its clip
	// mask, while the combat box adds CONTENTS_SOLID to the contents and leaves the mask alone.
	struct {
		const char* big;
		const char* combatBox;
		int contents;
		int mask;
	} cases[] = {
	    {nullptr, nullptr, CONTENTS_BODY, CONTENTS_SOLID | CONTENTS_MONSTERCLIP | CONTENTS_BODY},
	    {"0", nullptr, CONTENTS_BODY, CONTENTS_SOLID | CONTENTS_MONSTERCLIP | CONTENTS_BODY},
	    {nullptr, "1", CONTENTS_BODY | CONTENTS_SOLID, CONTENTS_SOLID | CONTENTS_MONSTERCLIP | CONTENTS_BODY},
	    {"1", nullptr, 0, CONTENTS_SOLID | CONTENTS_MONSTERCLIP},
	};
	int n = 0;
	for (const auto& c : cases) {
		kuTestMonster* m = Monster(va("c%d", n++), {{"big_monster", c.big}, {"use_combat_bbox", c.combatBox}});
		// The counter has already moved on when it is printed here, so a failure for the monster
		// named c0 is reported with the number 1.
		EXPECT_EQ(m->physicsObj.GetContents(), c.contents) << n;
		EXPECT_EQ(m->physicsObj.GetClipMask(), c.mask) << n;
	}
}

TEST_F(MonsterTest, LookJointsSkipUnknownJointsAndRollOnlyAngles) {
	// Three keys, one survivor. The head has pitch and yaw and is kept, with its roll of 30
	// dropped. The spine has nothing but roll, so no turning is left and it is skipped. The third
	// names a joint the model lacks.
	kuTestMonster* m = Monster(
	    "looker", {{"look_joint head", "10 20 30"}, {"look_joint spine", "0 0 45"}, {"look_joint nowhere", "5 5 0"}});
	ASSERT_EQ(m->lookJoints.Num(), 1);
	EXPECT_EQ(m->lookJoints[0], m->GetAnimator()->GetJointHandle("head"));
	EXPECT_FLOAT_EQ(m->lookJointAngles[0].pitch, 10.0f);
	EXPECT_FLOAT_EQ(m->lookJointAngles[0].yaw, 20.0f);
	EXPECT_FLOAT_EQ(m->lookJointAngles[0].roll, 0.0f);
	// Exactly one warning: the unknown joint is reported, while skipping the spine for having just
	// roll is silent.
	ASSERT_EQ(testCommon.warnings.size(), 1u);
	EXPECT_EQ(testCommon.warnings[0], "Unknown look_joint 'nowhere' on entity looker");
}

TEST_F(MonsterTest, SpawnMessagesNameTheMonster) {
	// Drops what the set-up printed, so that the messages checked below can come from this one
	// spawn alone.
	testCommon.Clear();
	Monster("lost", {{"health", "0"}, {"bone_flytilt", "wing"}});
	// The missing navigation file is looked for in the printed text, and the two other messages in
	// the list of warnings. Turning one kind into the other would break the test even with the
	// same words.
	EXPECT_NE(testCommon.prints.find("WARNING: lost has no AAS file\n"), std::string::npos) << testCommon.prints;
	std::vector<std::string> expected = {"Joint 'wing' not found on 'lost'", "entity 'lost' doesn't have health set"};
	// The whole list is compared, so the order counts as well: the joint is looked up before the
	// health is checked, and no further warning may appear.
	EXPECT_EQ(testCommon.warnings, expected);
	// A monster without health is not refused: its health is raised from 0 to 1 after the warning,
	// so it does not enter the game dead.
	EXPECT_EQ(gameLocal.FindEntity("lost")->health, 1);

	EXPECT_EQ(ErrorOf([&] { Monster("broken", {}, "monster_test_broken"); }),
	          "Missing 'AI_DAMAGE' field in script object 'monster_broken'");
}

TEST_F(MonsterTest, WithoutMonstersTheSpawnRemovesItselfAndAiThinkFreezesThem) {
	g_monsters.SetBool(false);
	// The spawn still returns an entity, whose removal waits in the event queue. An entity pointer
	// is used because it reads as null once the entity is gone, where a plain pointer would be
	// left dangling after ServiceEvents.
	kuEntityPtr<kuEntity> gone(Monster("gone"));
	// Set back before the first assertion, so a failure below can't leave monsters switched off
	// for the tests that run after this one.
	g_monsters.SetBool(true);
	ASSERT_NE(gone.GetEntity(), nullptr);
	kuEvent::ServiceEvents();
	EXPECT_EQ(gone.GetEntity(), nullptr);

	kuTestMonster* m = Monster("frozen");
	// Facing 0 with an ideal of 90 gives the monster something to do, so a yaw still at 0 after
	// ten thinks shows that no turning took place. The same ten ticks with ai_think on again have
	// to move it.
	m->idealYaw = 90.0f;
	ai_think.SetBool(false);
	for (int i = 0; i < 10; i++) {
		Tick(16);
		m->Think();
	}
	EXPECT_FLOAT_EQ(m->currentYaw, 0.0f);
	ai_think.SetBool(true);
	for (int i = 0; i < 10; i++) {
		Tick(16);
		m->Think();
	}
	EXPECT_GT(m->currentYaw, 1.0f);
}

TEST_F(MonsterTest, ADormantMonsterDoesNotThink) {
	// Overrides the "1" that Monster sets on the others, which keeps them thinking wherever they
	// stand.
	kuTestMonster* m = Monster("sleeper", {{"neverDormant", "0"}});
	m->idealYaw = 90.0f;
	// out of the player's connected areas it sleeps once the delay has passed
	for (int t = 0; t <= kuEntity::DELAY_DORMANT_TIME; t += 100) {
		// Counting from 0 up to and including the delay makes one step more than the delay holds,
		// so the clock ends past it whether or not the delay is a multiple of 100. With a delay of
		// 5000, say, 51 steps add up to 5100 ms.
		Tick(100);
		m->Think();
	}
	ASSERT_TRUE(m->flags.dormant);
	const float yaw = m->currentYaw;
	for (int i = 0; i < 10; i++) {
		Tick(16);
		m->Think();
	}
	EXPECT_FLOAT_EQ(m->currentYaw, yaw);
	// Setting the flag is enough to wake the monster: the next Think clears the dormant state and
	// already turns in the same tick, as the two checks below show.
	m->flags.neverDormant = true;
	Tick(16);
	m->Think();
	EXPECT_FALSE(m->flags.dormant);
	EXPECT_GT(m->currentYaw, 0.0f);
}

TEST_F(MonsterTest, ThinkRunsTheMotionOfTheMoveType) {
	// Whether the body turns tells which motion ran. A dead monster does not turn, and
	// NUM_MOVETYPES stands for a value outside the known types, for which Think must do no motion
	// at all.
	struct {
		moveType_t type;
		bool turns;
	} cases[] = {{MOVETYPE_DEAD, false}, {MOVETYPE_ANIM, true},   {MOVETYPE_SLIDE, true},
	             {MOVETYPE_FLY, true},   {MOVETYPE_STATIC, true}, {NUM_MOVETYPES, false}};
	int n = 0;
	for (const auto& c : cases) {
		// Placed 200 units apart, since the monsters of earlier entries are still in the world and
		// would otherwise stand in one another's way.
		kuTestMonster* m = Monster(va("mover%d", n), {{"origin", va("%d 0 0", 200 * n)}});
		n++;
		m->move.moveType = c.type;
		m->idealYaw = 90.0f;
		for (int i = 0; i < 40; i++) {
			Tick(16);
			m->Think();
		}
		// Both sides are booleans: the yaw got within half a degree of 90, or it did not. Forty
		// ticks of 16 ms are 640 ms, well beyond the quarter second that 90 degrees take at the
		// full rate of 360 degrees a second.
		EXPECT_EQ(fabsf(m->currentYaw - 90.0f) < 0.5f, c.turns) << c.type << " yaw " << m->currentYaw;
		EXPECT_FALSE(m->Link(kuTestMonster::AI_ONGROUND)) << c.type;
	}
}

TEST_F(MonsterTest, ListMonstersPrintsItsLines) {
	kuCmdArgs args;
	testCommon.Clear();
	kuAI::List_f(args);
	const std::string header = " Num  EntityDef            Name\n" + std::string(48, '-') + "\n";
	EXPECT_EQ(testCommon.prints, header + "...0 monsters\n");

	kuTestMonster* m = Monster("walker");
	// Makes the last column of the row a 0, which is the value the expected text is built with.
	m->allowMove = false;
	testCommon.Clear();
	kuAI::List_f(args);
	// Built with the same column widths as the list's own output, so a changed width fails the
	// comparison. The state is asked for and not assumed, as a monster may have none at this
	// point.
	const std::string row = va("%4i: %-20s %-20s %s  move: %d\n", m->entityNumber, "monster_test", "walker",
	                           m->GetState() != nullptr ? m->GetState()->Name() : "NULL state", 0);
	EXPECT_EQ(testCommon.prints, header + row + "...1 monsters\n");
}

TEST_F(MonsterTest, TheScriptRunsItsIdleStateAndTheThinkClearsTheTickFlags) {
	kuTestMonster* m = Monster("idle");
	// Three whole thinks give the script time to reach its idle state and run it. AI_FORWARD has
	// to be off afterwards, while AI_MOVE_DONE stays on for a monster without a move.
	for (int i = 0; i < 3; i++) {
		Tick(16);
		m->Think();
	}
	EXPECT_GE(Var(m, "idleRuns"), 1.0f);
	EXPECT_TRUE(m->Link(kuTestMonster::AI_MOVE_DONE));
	EXPECT_FALSE(m->Link(kuTestMonster::AI_FORWARD));
}

TEST_F(MonsterTest, TheConsoleSpawnsListsRemovesAndKillsRealMonsters) {
	// Clears the captured text first and returns a copy, so each result holds the output of that
	// one command and remains valid when the next one runs.
	auto run = [](const char* line) {
		testCommon.prints.clear();
		cmdSystem->ExecuteCommandText(line);
		return testCommon.prints;
	};
	run("spawn monster_test name spawned gravityDir \"0 0 0\"");
	kuEntity* spawned = gameLocal.FindEntity("spawned");
	ASSERT_NE(spawned, nullptr);
	ASSERT_TRUE(spawned->IsType(kuAI::Type));
	EXPECT_TRUE(spawned->scriptObject.HasObject());
	// The spaces round the name matter: the row pads its columns, so this matches the name column
	// itself and not a longer name that contains the word.
	EXPECT_NE(run("listMonsters").find(" spawned "), std::string::npos);
	// This command takes the entity out at once, with no need to service events. The killing
	// command below differs: its victims are still there when it returns and go when the queue
	// runs.
	run("remove spawned");
	EXPECT_EQ(gameLocal.FindEntity("spawned"), nullptr);

	Monster("imp");
	Monster("keeper");
	// The argument names a monster to spare. The count of one in the list afterwards shows that
	// the imp and nobody else is missing.
	run("killMonsters keeper");
	ASSERT_NE(gameLocal.FindEntity("imp"), nullptr) << "not during the command";
	kuEvent::ServiceEvents();
	EXPECT_EQ(gameLocal.FindEntity("imp"), nullptr);
	kuEntity* keeper = gameLocal.FindEntity("keeper");
	ASSERT_NE(keeper, nullptr);
	EXPECT_EQ(run("listMonsters").find("...1 monsters\n") != std::string::npos, true);

	// the entity editor picks monsters in its monster mode
	run("spawn monster_test name picked gravityDir \"0 0 0\"");
	kuEntity* picked = gameLocal.FindEntity("picked");
	ASSERT_NE(picked, nullptr);
	g_editEntityMode.SetInteger(5);
	// Called after each change of the mode and before the question, so that the editor has taken
	// up the new mode when EntityIsSelectable is asked. The mode goes back to 0 at the end so that
	// later tests start without an editor mode.
	gameLocal.editEntities->DisplayEntities();
	EXPECT_TRUE(gameLocal.editEntities->EntityIsSelectable(picked));
	g_editEntityMode.SetInteger(6);
	gameLocal.editEntities->DisplayEntities();
	EXPECT_FALSE(gameLocal.editEntities->EntityIsSelectable(picked));
	g_editEntityMode.SetInteger(0);
}

// ---- move commands

TEST_F(MonsterTest, ArrivalTolerancesDependOnTheCommandAndTheMoveType) {
	kuTestMonster* m = Monster("arrive", {{"origin", "0 0 0"}});
	const kuVec3 org = m->physicsObj.GetOrigin();
	// The offset runs from the monster to the goal. For walking and flying the box reaches 16
	// units to each side, 8 down and 64 up, edges included: 16 arrives and 16.5 does not. Sliding
	// narrows the sides to 4. That also holds for an entity goal, where 5 units is no arrival
	// although it lies well inside the body.
	struct {
		moveType_t type;
		moveCommand_t cmd;
		kuVec3 offset;
		bool reached;
	} cases[] = {
	    {MOVETYPE_ANIM, MOVE_TO_POSITION, kuVec3(16, 16, 64), true},
	    {MOVETYPE_ANIM, MOVE_TO_POSITION, kuVec3(16, -16, -8), true},
	    {MOVETYPE_ANIM, MOVE_TO_POSITION, kuVec3(16.5f, 0, 0), false},
	    {MOVETYPE_ANIM, MOVE_TO_POSITION, kuVec3(0, 0, 65), false},
	    {MOVETYPE_ANIM, MOVE_TO_POSITION, kuVec3(0, 0, -9), false},
	    {MOVETYPE_FLY, MOVE_TO_POSITION, kuVec3(-16, 0, 0), true},
	    {MOVETYPE_SLIDE, MOVE_TO_POSITION, kuVec3(4, 4, 0), true},
	    {MOVETYPE_SLIDE, MOVE_TO_POSITION, kuVec3(5, 0, 0), false},
	    {MOVETYPE_SLIDE, MOVE_TO_ENTITY, kuVec3(5, 0, 0), false},
	};
	for (const auto& c : cases) {
		m->move.moveType = c.type;
		EXPECT_EQ(m->ReachedPos(org + c.offset, c.cmd), c.reached)
		    << c.type << " " << moveCommandString[c.cmd] << " " << c.offset.ToString();
	}
	// an entity goal: the absolute bounds touching an 8-unit box round the point
	m->move.moveType = MOVETYPE_ANIM;
	// A reference into the physics object, good as long as the monster stays put. The table below
	// is computed from it, so each point sits right at 8 units from a face or just beyond.
	const kuBounds& abs = m->physicsObj.GetAbsBounds();
	struct {
		moveCommand_t cmd;
		kuVec3 pos;
		bool reached;
	} touches[] = {
	    {MOVE_TO_ENTITY, kuVec3(abs[1].x + 8, org.y, org.z), true},
	    {MOVE_TO_ENTITY, kuVec3(abs[1].x + 8.5f, org.y, org.z), false},
	    {MOVE_TO_ENEMY, kuVec3(org.x, abs[0].y - 8, org.z), true},
	    {MOVE_TO_ENEMY, kuVec3(org.x, org.y, abs[0].z - 8.5f), false},
	    {MOVE_TO_ENEMY, kuVec3(org.x, org.y, abs[1].z + 8), true},
	    // far above in z is no arrival for an entity, unlike a position
	    {MOVE_TO_ENTITY, kuVec3(org.x, org.y, abs[1].z + 9), false},
	};
	for (const auto& c : touches) {
		EXPECT_EQ(m->ReachedPos(c.pos, c.cmd), c.reached) << moveCommandString[c.cmd] << " " << c.pos.ToString();
	}
}

TEST_F(MonsterTest, CommandsWithoutATargetStopAsNotFound) {
	kuTestMonster* m = Monster("lonely");
	struct {
		const char* name;
		std::function<bool()> call;
	} cases[] = {
	    {"MoveToEntity", [&] { return m->MoveToEntity(nullptr); }},
	    {"MoveToEnemy", [&] { return m->MoveToEnemy(); }},
	    {"FaceEnemy", [&] { return m->FaceEnemy(); }},
	    {"FaceEntity", [&] { return m->FaceEntity(nullptr); }},
	    {"MoveToEnemyHeight", [&] { return m->MoveToEnemyHeight(); }},
	};
	for (const auto& c : cases) {
		// Starts each call with a running command, so that finding MOVE_NONE afterwards proves the
		// call itself stopped the move and did not simply leave an idle monster idle.
		m->move.moveCommand = MOVE_WANDER;
		EXPECT_FALSE(c.call()) << c.name;
		EXPECT_EQ(m->move.moveCommand, MOVE_NONE) << c.name;
		EXPECT_EQ(m->move.moveStatus, MOVE_STATUS_DEST_NOT_FOUND) << c.name;
	}
	// the area searches need a navigation set
	EXPECT_FALSE(m->MoveToCover(Player(), kuVec3(0, 0, 0)));
	EXPECT_EQ(m->move.moveStatus, MOVE_STATUS_DEST_UNREACHABLE);
	EXPECT_TRUE(m->Link(kuTestMonster::AI_DEST_UNREACHABLE));
	EXPECT_FALSE(m->MoveOutOfRange(Player(), 100));
	// The monsters of this fixture have no navigation set, so all three searches give up before
	// they look at the player's place. Just the first one is checked for its status and its script
	// flag.
	EXPECT_FALSE(m->MoveToAttackPosition(Player(), 0));
}

TEST_F(MonsterTest, WithoutNavigationAPositionMoveSteersStraightAtIt) {
	kuTestMonster* m = Monster("steer");
	const kuVec3 org = m->physicsObj.GetOrigin();
	ASSERT_TRUE(m->MoveToPosition(org + kuVec3(500, 0, 0)));
	EXPECT_EQ(m->move.moveCommand, MOVE_TO_POSITION);
	EXPECT_EQ(m->move.moveStatus, MOVE_STATUS_MOVING);
	EXPECT_FALSE(m->Link(kuTestMonster::AI_MOVE_DONE));
	EXPECT_TRUE(m->Link(kuTestMonster::AI_FORWARD));
	kuVec3 seek;
	ASSERT_TRUE(m->GetMovePos(seek));
	// The seek point lies 2048 units out in the chosen direction, far past the goal at 500. It
	// gives a direction to steer in and is not a place to stop at; arrival is decided separately
	// by ReachedPos.
	EXPECT_NEAR(seek.x, org.x + 2048.0f, 0.01f);
	EXPECT_NEAR(seek.y, org.y, 0.01f);

	// already there: done at once
	EXPECT_TRUE(m->MoveToPosition(org + kuVec3(3, 3, 0)));
	EXPECT_EQ(m->move.moveCommand, MOVE_NONE);
	EXPECT_EQ(m->move.moveStatus, MOVE_STATUS_DONE);

	// a goal within 10 units in x and y skips the direct tries: the first try is its old direction
	m->currentYaw = 90.0f;
	ASSERT_TRUE(m->NewWanderDir(org + kuVec3(5, -5, 0)));
	EXPECT_FLOAT_EQ(m->move.wanderYaw, 90.0f);
	// The time until the next choice of direction is drawn at random, from 500 up to but not
	// including 1000 ms, so the test checks the range and not one value.
	EXPECT_GE(m->move.nextWanderTime, gameLocal.time + 500);
	EXPECT_LT(m->move.nextWanderTime, gameLocal.time + 1000);

	// wandering heads 256 units along its facing and steers that way
	m->currentYaw = 0.0f;
	// Nothing here runs Turn, which is what brings the axis in line with the yaw. Both are set by
	// hand so that the facing is east by either of them.
	m->viewAxis = mat3_identity;
	ASSERT_TRUE(m->WanderAround());
	EXPECT_EQ(m->move.moveCommand, MOVE_WANDER);
	EXPECT_NEAR(m->move.moveDest.x, org.x + 256.0f, 0.01f);
	ASSERT_TRUE(m->GetMovePos(seek));
	EXPECT_NEAR(seek.x, org.x + 2048.0f, 0.01f);
	EXPECT_NEAR(seek.y, org.y, 0.01f);
}

TEST_F(MonsterTest, MoveToEntityKeepsItsStartForTheSameEntityAndEndsOnceItIsGone) {
	kuTestMonster* m = Monster("follower");
	kuTestActor* goal = Actor("goal");
	goal->testPhysics.SetOrigin(kuVec3(400, 0, 0));
	ASSERT_TRUE(m->MoveToEntity(goal));
	// The clock moves 16 ms before the second call, so an unchanged start time means that the
	// repeated command was recognised as the same move. A script may thus repeat the command each
	// frame without restarting it.
	const int start = m->move.startTime;
	Tick(16);
	m->MoveToEntity(goal);
	EXPECT_EQ(m->move.startTime, start);
	// The move keeps its goal through an entity pointer that turns null with the entity. The next
	// request for a seek point then ends the move as done and returns false; it does not report an
	// unreachable goal.
	delete goal;
	kuVec3 seek;
	Tick(16);
	EXPECT_FALSE(m->GetMovePos(seek));
	EXPECT_EQ(m->move.moveCommand, MOVE_NONE);
	EXPECT_EQ(m->move.moveStatus, MOVE_STATUS_DONE);
}

TEST_F(MonsterTest, SlideToPositionSetsAVelocityForItsTime) {
	kuTestMonster* m = Monster("slider");
	const kuVec3 org = m->physicsObj.GetOrigin();
	// The velocity is the distance over the time: 100 units in half a second make 200 units a
	// second for a duration of 500 ms. The 50 units of height are dropped because the move type is
	// still the walking one.
	ASSERT_TRUE(m->SlideToPosition(org + kuVec3(100, 0, 50), 0.5f));
	EXPECT_EQ(m->move.moveCommand, MOVE_SLIDE_TO_POSITION);
	EXPECT_EQ(m->move.duration, 500);
	EXPECT_NEAR(m->move.moveDir.x, 200.0f, 0.01f);
	EXPECT_FLOAT_EQ(m->move.moveDir.z, 0.0f) << "walking: no vertical part";
	EXPECT_NEAR(m->move.speed, 200.0f, 0.01f);
	// A time of zero must not be divided by. It gives no duration, no direction and no speed,
	// while the call itself still succeeds.
	ASSERT_TRUE(m->SlideToPosition(org + kuVec3(100, 0, 50), 0.0f));
	EXPECT_EQ(m->move.duration, 0);
	EXPECT_EQ(m->move.moveDir, vec3_origin);
	EXPECT_FLOAT_EQ(m->move.speed, 0.0f);
}

TEST_F(MonsterTest, TheBlockedFailSafeNeverFiresInTheAir) {
	kuTestMonster* m = Monster("stuck", {{"blockedRadius", "10"}});
	kuTestActor* foe = Actor("foe", {{"origin", "300 0 0"}});
	// airborne with an enemy: never
	m->enemy.SetEntity(foe);
	// Puts the last attack far into the past, so that a recent attack can't be what holds the
	// fail-safe back. With a radius set, an enemy present and 60 x 16 = 960 ms gone by against a
	// limit of 750, being off the ground is the condition under test.
	m->lastAttackTime = -100000;
	for (int i = 0; i < 60; i++) {
		Tick(16);
		m->BlockedFailSafe();
	}
	EXPECT_FALSE(m->Link(kuTestMonster::AI_BLOCKED));
}

// Monsters on a navigation set of rooms: room 0 and room 1 side by side, room 2 apart.
class MonsterRouteTest : public MonsterTest {
protected:
	// Owned by the fixture and deleted in TearDown. It stays null when an assertion in SetUp stops
	// before the allocation, and deleting null does nothing.
	kuAASLocal* aas = nullptr;
	void SetUp() override {
		MonsterTest::SetUp();
		kuAASWorld w;
		// Each room is 256 units square and 96 high. The first two share the face at x = 256,
		// which makes them reachable from each other; the third starts 512 units beyond the end of
		// the second, with no way across.
		w.boxes = {{kuBounds(kuVec3(0, 0, 0), kuVec3(256, 256, 96))},
		           {kuBounds(kuVec3(256, 0, 0), kuVec3(512, 256, 96))},
		           {kuBounds(kuVec3(1024, 0, 0), kuVec3(1280, 256, 96))}};
		kuAASFileLocal f;
		w.Build(f);
		f.FinishAreas();
		// The number 5 is the checksum written into the file, and Init below has to be given the
		// same one to accept it.
		ASSERT_TRUE(f.Write("maps/monster.aas48", 5));
		aas = static_cast<kuAASLocal*>(kuAAS::Alloc());
		ASSERT_TRUE(aas->Init("maps/monster.aas48", 5));
		// The names and the sets are parallel lists, so the two appends belong together. This has
		// to happen before a monster is spawned, as a monster looks up its set by name while
		// spawning.
		gameLocal.aasNames.Append("aas48");
		gameLocal.aasList.Append(aas);
	}
	void TearDown() override {
		// The lists are emptied first so that the base clean-up can't reach this set through them,
		// and the set is deleted last because monsters hold a plain pointer to it until that
		// clean-up has removed them.
		gameLocal.aasNames.Clear();
		gameLocal.aasList.Clear();
		MonsterTest::TearDown();
		delete aas;
	}
};

TEST_F(MonsterRouteTest, APositionInTheNextRoomIsRoutedAndOneApartIsUnreachable) {
	kuTestMonster* m = Monster("router", {{"origin", "64 128 0"}});
	ASSERT_EQ(m->aas, aas);
	// The step height is taken over from the settings of the navigation set, so a monster climbs
	// what its routes assume it can climb.
	EXPECT_FLOAT_EQ(m->physicsObj.GetMaxStepHeight(), 14.0f);
	const kuVec3 goal(448, 128, 1);
	ASSERT_TRUE(m->MoveToPosition(goal));
	EXPECT_NE(m->move.toAreaNum, 0);
	EXPECT_EQ(m->move.moveStatus, MOVE_STATUS_MOVING);
	kuVec3 seek;
	Tick(16);
	ASSERT_TRUE(m->GetMovePos(seek));
	EXPECT_GT(seek.x, m->physicsObj.GetOrigin().x) << "toward the next room";
	EXPECT_FALSE(m->Link(kuTestMonster::AI_DEST_UNREACHABLE));
	EXPECT_GT(m->TravelDistance(m->physicsObj.GetOrigin(), goal), 0.0f);

	EXPECT_FALSE(m->MoveToPosition(kuVec3(1152, 128, 1)));
	EXPECT_EQ(m->move.moveStatus, MOVE_STATUS_DEST_UNREACHABLE);
	EXPECT_TRUE(m->Link(kuTestMonster::AI_DEST_UNREACHABLE));
	// A distance of -1 stands for no route, which callers have to tell apart from a real length.
	// The goal is the same point in the separate room that MoveToPosition has just refused.
	EXPECT_FLOAT_EQ(m->TravelDistance(m->physicsObj.GetOrigin(), kuVec3(1152, 128, 1)), -1.0f);
	// one area: the horizontal distance
	EXPECT_FLOAT_EQ(m->TravelDistance(kuVec3(10, 10, 1), kuVec3(40, 50, 30)), 50.0f);
}

// A walk to a body as wide as the walker's own never arrives: the bodies meet 32 units apart, while the arrival
// box round the goal's point reaches only 24 out from the walker's origin. Its enemy is no obstacle, so it presses
// on under way; any other body is, and the walk says so with its status.
TEST_F(MonsterRouteTest, AWalkToABodyStopsAgainstItAndOnlyForOneNotItsEnemyIsTheStatusBlocked) {
	struct {
		bool enemy;
		moveStatus_t status;
		bool obstacleInPath;
	} cases[] = {
	    {true, MOVE_STATUS_MOVING, false},
	    {false, MOVE_STATUS_BLOCKED_BY_MONSTER, true},
	};
	int n = 0;
	for (const auto& c : cases) {
		// Gives each pair its own lane, at y = 64 and y = 192. The bodies are 32 wide, so the
		// first pair, which is still there, stays out of the second one's path within the same
		// 256-unit room.
		const float y = 64.0f + 128.0f * static_cast<float>(n);
		// upright, for the obstacles' height test, with gravity off as there is no floor
		kuTestMonster* m =
		    Monster(va("pursuer%d", n), {{"animate_z", "1"}, {"origin", va("64 %g 0", y)}, {"gravityDir", "0 0 -1"}});
		m->disableGravity = true;
		kuTestActor* goal = Actor(va("goal%d", n), {{"health", "100"}});
		n++;
		// A box 32 units wide round x = 200, while the walker starts at x = 64. The gap of 136
		// units between the centres has to close to about 32.
		goal->Place(kuBounds(kuVec3(184, y - 16, 0), kuVec3(216, y + 16, 68)), CONTENTS_BODY);
		goal->testPhysics.ground = true;
		kuAnimator* anim = m->GetAnimator();
		anim->CycleAnim(ANIMCHANNEL_ALL, anim->GetAnim("walk"), gameLocal.time, 0);
		// At four times its speed the walk covers that gap well within the 300 ticks, so the
		// checks below see the walker pressed against the body and not still on its way.
		anim->CurrentAnim(ANIMCHANNEL_ALL)->SetPlaybackRate(gameLocal.time, 4.0f);
		if (c.enemy) {
			// Must come before MoveToEntity and the walk, since being the enemy is what keeps this
			// body from being treated as an obstacle.
			m->enemy.SetEntity(goal);
		}
		ASSERT_TRUE(m->MoveToEntity(goal)) << c.enemy;
		for (int i = 0; i < 300; i++) {
			Tick(16);
			m->AnimMove();
		}
		// against its side: straight on for the enemy, round to the free point nearest the goal for the other
		const kuVec3 apart = m->physicsObj.GetOrigin() - goal->GetPhysics()->GetOrigin();
		// Measured in the plane, as a difference in height says nothing about the bodies touching.
		// Two half widths of 16 give the lower bound of 32; the 2 units above it allow for the
		// small gap that collision leaves and for a slightly slanting approach.
		const float across = kuVec2(apart.x, apart.y).Length();
		EXPECT_GE(across, 32.0f) << c.enemy;
		EXPECT_LT(across, 34.0f) << c.enemy << " walked up to the body";
		EXPECT_FALSE(m->ReachedPos(goal->GetPhysics()->GetOrigin(), MOVE_TO_ENTITY)) << c.enemy;
		EXPECT_EQ(m->move.moveCommand, MOVE_TO_ENTITY) << c.enemy;
		EXPECT_FALSE(m->Link(kuTestMonster::AI_MOVE_DONE)) << c.enemy;
		EXPECT_EQ(m->move.moveStatus, c.status) << c.enemy << " " << m->move.moveStatus;
		EXPECT_EQ(m->Link(kuTestMonster::AI_OBSTACLE_IN_PATH), c.obstacleInPath) << c.enemy;
		EXPECT_EQ(m->move.obstacle.GetEntity(), c.enemy ? nullptr : goal) << c.enemy;
	}
}

TEST_F(MonsterRouteTest, AMonsterTooBigForItsNavigationSetIsAnError) {
	// The router test spawns at this same origin without trouble, so the taller box of 80 units is
	// what no longer fits the set. The expected text includes the line break at the end of the
	// message.
	EXPECT_EQ(ErrorOf([&] {
		          Monster("giant", {{"origin", "64 128 0"}, {"maxs", "16 16 80"}});
	          }),
	          "giant cannot use use_aas aas48\n");
}

// ---- turning

TEST_F(MonsterTest, TurningFollowsTheReferenceAtTwoRates) {
	// The pairs cover both directions and the seam at 180 degrees: from 170 to -170 the way is 20
	// degrees across the seam and not 340 back, and from -90 to 135 it is 135 degrees downward and
	// not 225 up. The last pair starts almost on its ideal, where a full step would overshoot.
	struct {
		float current, ideal, rate;
		int tickMs, ticks;
	} cases[] = {
	    {0, 179, 360, 16, 90},  {0, -179, 360, 16, 90},  {170, -170, 90, 16, 60},
	    {10, 100, 360, 33, 45}, {-90, 135, 45, 33, 120}, {0, 0.05f, 360, 16, 3},
	};
	for (const auto& c : cases) {
		// The name comes from the whole part of the ideal yaw, which differs in each entry. A new
		// entry with the same whole number would make two monsters of one name.
		kuTestMonster* m = Monster(va("turner%d", static_cast<int>(c.ideal)));
		m->currentYaw = c.current;
		m->idealYaw = c.ideal;
		m->turnRate = c.rate;
		m->turnVel = 0;
		const auto rows = Rows(MotionModel(va("turn %g %g %g %d %d", c.current, c.ideal, c.rate, c.tickMs, c.ticks)));
		ASSERT_EQ(rows.size(), static_cast<size_t>(c.ticks));
		for (int i = 0; i < c.ticks; i++) {
			Tick(c.tickMs);
			m->Turn();
			// Column 0 of the reference is the yaw and column 1 the turning speed, one row per
			// tick. Row i is compared after the step i, so Tick and Turn both have to run first.
			// Assertions stop at the first wrong tick, since later ones build on it.
			ASSERT_NEAR(m->currentYaw, rows[i][0], 0.01f) << c.current << " to " << c.ideal << " tick " << i;
			ASSERT_NEAR(m->turnVel, rows[i][1], 0.05f) << c.current << " to " << c.ideal << " tick " << i;
		}
		// the shortest way, no overshoot: lands exactly on the ideal
		EXPECT_FLOAT_EQ(m->currentYaw, c.ideal);
		EXPECT_TRUE(m->FacingIdeal());
		const kuMat3 expected = kuAngles(0, c.ideal, 0).ToMat3();
		EXPECT_TRUE(m->viewAxis.Compare(expected, 1e-4f));
	}
}

TEST_F(MonsterTest, AStoppedClockTurnsNothingAndLeavesNoNaN) {
	kuTestMonster* m = Monster("paused");
	m->idealYaw = m->currentYaw;
	// A frame of no length, as in a paused game. Dividing an angle by it would give NaN for no
	// difference and infinity for 45 degrees, so the two halves of the test try both.
	gameLocal.previousTime = gameLocal.time;
	m->Turn();
	EXPECT_FALSE(std::isnan(m->turnVel));
	EXPECT_FALSE(std::isnan(m->currentYaw));
	m->idealYaw = 45;
	m->Turn();
	EXPECT_FLOAT_EQ(m->currentYaw, 0.0f);
	EXPECT_FALSE(std::isnan(m->viewAxis[0].x));
}

TEST_F(MonsterTest, NoTurnRateNeverTurnsAndAlwaysFaces) {
	kuTestMonster* m = Monster("statue", {{"turn_rate", "0"}});
	// With a rate of zero the monster counts as facing its goal even 120 degrees away, so a script
	// that waits for the turn to end is not held up for good. The ideal yaw is still recorded.
	EXPECT_TRUE(m->TurnToward(120.0f));
	for (int i = 0; i < 10; i++) {
		Tick(16);
		m->Turn();
	}
	EXPECT_FLOAT_EQ(m->currentYaw, 0.0f);
	EXPECT_FLOAT_EQ(m->idealYaw, 120.0f);
}

TEST_F(MonsterTest, AStanceThatDoesNotTurnFreezesTheYawAndATurnAnimationSetsIt) {
	kuTestMonster* m = Monster("stance");
	m->SetAnimState(ANIMCHANNEL_TORSO, "torso_stand", 0);
	// Setting the state just selects it; this call runs it and starts its animation. It is that
	// animation which forbids turning, so it has to be playing before Turn is called.
	m->UpdateAnimState();
	m->idealYaw = 90.0f;
	for (int i = 0; i < 20; i++) {
		Tick(16);
		m->Turn();
	}
	EXPECT_FLOAT_EQ(m->currentYaw, 0.0f);
	EXPECT_FLOAT_EQ(m->turnVel, 0.0f);

	// the turn animation turns the body by its own rotation from the animation's start, whatever the rate says
	m->SetAnimState(ANIMCHANNEL_TORSO, "torso_turn", 0);
	m->UpdateAnimState();
	m->animTurnAngles = 90.0f;
	m->animTurnAmount = 45.0f;
	m->animTurnYaw = 10.0f;
	// A rate of 1 degree a second could add no more than 0.16 degrees in the 160 ms of this loop,
	// and the ideal lies the other way round at -170. Any change above a degree must therefore
	// come from the animation.
	m->turnRate = 1.0f;
	m->idealYaw = -170.0f;
	bool turned = false;
	for (int i = 0; i < 10; i++) {
		Tick(16);
		m->Turn();
		kuMat3 rotation;
		m->GetAnimator()->GetDeltaRotation(0, gameLocal.time, rotation);
		// The yaw is worked out anew from the rotation since the animation's start plus the yaw at
		// which the turn began, here 10. It isn't added up tick by tick, so no error builds up.
		ASSERT_NEAR(m->currentYaw, kuAngleNormalize180(rotation[0].ToYaw() + 10.0f), 1e-3f) << i;
		// Without this the comparison above could pass with an animation that does not rotate,
		// because both sides would stay at 10.
		turned = turned || fabsf(m->currentYaw - 10.0f) > 1.0f;
	}
	EXPECT_TRUE(turned) << "the animation rotates the body";
	EXPECT_TRUE(m->viewAxis.Compare(kuAngles(0, m->currentYaw, 0).ToMat3(), 1e-4f));
}

TEST_F(MonsterTest, TurnTowardAPointIgnoresPointsTooClose) {
	kuTestMonster* m = Monster("pointer");
	const kuVec3 org = m->physicsObj.GetOrigin();
	// Each call starts from the ideal yaw the last one left, so an ignored point shows as no
	// change. The second point would give -45 if it were used, and the last one -90.
	m->TurnToward(org + kuVec3(0, 10, 0));
	EXPECT_FLOAT_EQ(m->idealYaw, 90.0f);
	m->TurnToward(org + kuVec3(0.05f, -0.05f, 0));
	EXPECT_FLOAT_EQ(m->idealYaw, 90.0f) << "within 0.1 units always";
	m->TurnToward(org + kuVec3(-1, 0, 0));
	EXPECT_FLOAT_EQ(m->idealYaw, 180.0f) << "no enemy: 1 unit is enough";
	m->enemy.SetEntity(Actor("foe"));
	m->TurnToward(org + kuVec3(0, -1.5f, 0));
	EXPECT_FLOAT_EQ(m->idealYaw, 180.0f) << "with an enemy: within 2 units";
}

TEST_F(MonsterTest, FaceEnemyIsDoneAtOnceAndWaits) {
	kuTestMonster* m = Monster("facer");
	kuTestActor* foe = Actor("foe");
	foe->testPhysics.SetOrigin(kuVec3(0, 300, 0));
	// The enemy needs health to count as alive, as it is the one the monster looks for when it
	// thinks.
	foe->health = 100;
	m->enemy.SetEntity(foe);
	Tick(16);
	m->Think();  // the enemy's place is taken
	ASSERT_TRUE(m->FaceEnemy());
	EXPECT_EQ(m->move.moveCommand, MOVE_FACE_ENEMY);
	// The script flag already says done while the status says waiting: the command is complete as
	// soon as the ideal yaw is set, and the body comes round during the thinks that follow.
	EXPECT_EQ(m->move.moveStatus, MOVE_STATUS_WAITING);
	EXPECT_TRUE(m->Link(kuTestMonster::AI_MOVE_DONE));
	EXPECT_NEAR(m->idealYaw, 90.0f, 0.5f);
	for (int i = 0; i < 60; i++) {
		Tick(16);
		m->Think();
	}
	EXPECT_NEAR(m->currentYaw, 90.0f, 0.5f);
}

// ---- motion

TEST_F(MonsterTest, SlidingSeeksTheGoalAsTheReferenceAndKeepsItsVerticalVelocity) {
	kuTestMonster* m = Monster("glider", {{"fly_speed", "150"}});
	m->move.moveType = MOVETYPE_SLIDE;
	const kuVec3 org = m->physicsObj.GetOrigin();
	const kuVec3 goal = org + kuVec3(300, 100, 0);
	// The move type was set before this call because the arrival test at its start uses the
	// tolerance of that type.
	ASSERT_TRUE(m->MoveToPosition(goal));
	m->physicsObj.SetLinearVelocity(kuVec3(10, 0, -40));
	Tick(16);
	// Read back and handed to the model as the starting state, so that both work from the very
	// same velocity and the result shows the effect of a single SlideMove.
	const kuVec3 v0 = m->physicsObj.GetLinearVelocity();
	m->SlideMove();
	const kuVec3 v1 = m->physicsObj.GetLinearVelocity();
	// without navigation the seek point is 2048 along the wander direction (east)
	const kuVec3 seekPos = org + m->move.moveDir * 2048.0f;
	const auto rows = Rows(MotionModel(va("slide %g %g %g %g %g %g %g %g %g 150 16", v0.x, v0.y, v0.z, org.x, org.y,
	                                      org.z, seekPos.x, seekPos.y, seekPos.z)));
	ASSERT_EQ(rows.size(), 1u);
	EXPECT_NEAR(v1.x, rows[0][0], 0.01f);
	EXPECT_NEAR(v1.y, rows[0][1], 0.01f);
	EXPECT_FLOAT_EQ(v1.z, -40.0f) << "gravity's part is the physics'";
}

TEST_F(MonsterTest, FlightSpeedFollowsTheReferenceAndStopsWithoutASpeed) {
	struct {
		kuVec3 v;
		float speed;
		int tickMs, ticks;
	} cases[] = {{kuVec3(50, 0, 0), 200, 16, 120}, {kuVec3(300, 40, -20), 200, 33, 60}, {kuVec3(80, 0, 0), 0, 16, 400}};
	for (const auto& c : cases) {
		kuTestMonster* m = Monster(va("speeder%d", static_cast<int>(c.v.x)), {}, "monster_test_flying");
		m->move.speed = c.speed;
		// AdjustFlySpeed changes the vector it is given, and the same vector goes into the next
		// tick. The monster's own velocity is not involved, so no collision or bob can disturb the
		// comparison.
		kuVec3 v = c.v;
		const auto rows =
		    Rows(MotionModel(va("flyspeed %g %g %g %g %d %d", c.v.x, c.v.y, c.v.z, c.speed, c.tickMs, c.ticks)));
		ASSERT_EQ(rows.size(), static_cast<size_t>(c.ticks));
		for (int i = 0; i < c.ticks; i++) {
			Tick(c.tickMs);
			m->AdjustFlySpeed(v);
			ASSERT_NEAR(v.x, rows[i][0], 0.05f) << i;
			ASSERT_NEAR(v.y, rows[i][1], 0.05f) << i;
			ASSERT_NEAR(v.z, rows[i][2], 0.05f) << i;
			// The limit holds from the first tick: the second entry starts at about 303 units a
			// second and must be at 200 or below straight away. The entry without a speed is left
			// out, since it is slowed over its 400 ticks and not cut off at once.
			if (c.speed > 0) {
				ASSERT_LE(v.Length(), c.speed + 0.01f);
			}
		}
	}
}

TEST_F(MonsterTest, AFlierAtAStandstillStaysThereWithoutNaN) {
	kuTestMonster* m = Monster("standstill", {}, "monster_test_flying");
	for (float speed : {0.0f, 100.0f}) {
		// A zero velocity has no direction, so scaling it to a length would divide by zero. This
		// is tried without a wanted speed and with one; in neither case may the function make up a
		// direction.
		m->move.speed = speed;
		kuVec3 v = vec3_origin;
		Tick(16);
		m->AdjustFlySpeed(v);
		EXPECT_EQ(v, vec3_origin) << speed;
	}
}

TEST_F(MonsterTest, FliersOfOneKindBobOutOfPhase) {
	kuTestMonster* a = Monster("bob_a", {}, "monster_test_flying");
	kuTestMonster* b = Monster("bob_b", {}, "monster_test_flying");
	Tick(16);
	// From here on the name va means this vector and hides the text function used in the other
	// tests, so that function can't be called further down in this one.
	kuVec3 va = vec3_origin, vb = vec3_origin;
	a->AddFlyBob(va);
	b->AddFlyBob(vb);
	EXPECT_GT((va - vb).Length(), 0.01f);
	// the bob follows the entity number's phase: up along the up axis, sideways along the side axis
	const float t = static_cast<float>(gameLocal.time + a->entityNumber * 497) / 1000.0f;
	const kuVec3 bob =
	    (a->viewAxis[2] * kuMath::Sin16(t * a->flyBobUpFreq) + a->viewAxis[1] * kuMath::Sin16(t * a->flyBobSideFreq)) *
	    a->flyBobStrength * 0.016f;
	EXPECT_NEAR(va.x, bob.x, 1e-4f);
	EXPECT_NEAR(va.y, bob.y, 1e-4f);
	EXPECT_NEAR(va.z, bob.z, 1e-4f);
	a->flyBobStrength = 0;
	kuVec3 none = vec3_origin;
	a->AddFlyBob(none);
	EXPECT_EQ(none, vec3_origin);
}

TEST_F(MonsterTest, AFlierHoldsItsHeightAboveTheEnemysEyeUnderAnyCeiling) {
	// In the open the aim is the enemy's 100 units, plus 60 for its eye, plus the flying offset of
	// 32, which makes 192. Under the ceiling the body of 68 units has to fit below 120, so its
	// origin can rise no higher than 52.
	struct {
		bool ceiling;
		float expectedZ;  // where the seek aims
	} cases[] = {{false, 100 + 60 + 32}, {true, 120 - 68}};
	int n = 0;
	for (const auto& c : cases) {
		kuTestMonster* m = Monster(va("hover%d", n), {{"origin", va("%d 0 0", 1000 * n)}}, "monster_test_flying");
		n++;
		const kuVec3 org = m->physicsObj.GetOrigin();
		if (c.ceiling) {
			Actor(va("ceiling%d", n))
			    ->Place(kuBounds(org + kuVec3(-64, -64, 120), org + kuVec3(64, 64, 140)), CONTENTS_SOLID);
		}
		// The remembered place and eye are set directly, so no enemy entity is needed: the height
		// is taken from where the enemy was last seen.
		m->lastVisibleEnemyPos = org + kuVec3(300, 0, 100);
		m->lastVisibleEnemyEyeOffset = kuVec3(0, 0, 60);
		Tick(16);
		kuVec3 vel = vec3_origin;
		m->AdjustFlyHeight(vel, org);
		EXPECT_NEAR(vel.x, 0.0f, 1e-4f);
		EXPECT_NEAR(vel.y, 0.0f, 1e-4f);
		// The climb is the missing height times the frame length: 192 x 0.016 = 3.072 in the open
		// and 52 x 0.016 = 0.832 under the ceiling. The tolerance of 0.03 amounts to a little
		// under 2 units of height.
		EXPECT_NEAR(vel.z, (org.z + c.expectedZ - org.z) * 0.016f, 0.03f) << c.ceiling;
	}
}

TEST_F(MonsterTest, TiltEasesTowardTheVelocityAndAZeroSpeedLimitTiltsNothing) {
	kuTestMonster* m = Monster("tilter", {}, "monster_test_flying");
	m->physicsObj.SetLinearVelocity(kuVec3(0, -200, 0));  // sideways to the right
	m->AdjustFlyingAngles();
	// roll = -(v . side) x 90 / 200 = 90, held to 60, eased by 5 %
	EXPECT_NEAR(m->flyRoll, 3.0f, 1e-4f);
	EXPECT_NEAR(m->flyPitch, 0.0f, 1e-4f);
	m->physicsObj.SetLinearVelocity(kuVec3(1, 0, 0));
	m->AdjustFlyingAngles();
	// 3 x 0.95 = 2.85: the wanted tilt is now zero, and the same easing of 5 % takes the roll back
	// a step.
	EXPECT_NEAR(m->flyRoll, 2.85f, 1e-4f) << "below 5 units a second the tilt relaxes";

	// The second speed is above zero but so small that dividing the tilt by it overflows a float,
	// so a mere comparison with zero would not be enough to keep the angles finite.
	for (const char* speed : {"0", "1e-40"}) {
		kuTestMonster* still = Monster(va("still%s", speed), {{"fly_speed", speed}}, "monster_test_flying");
		still->physicsObj.SetLinearVelocity(kuVec3(0, 100, 100));
		for (int i = 0; i < 5; i++) {
			still->AdjustFlyingAngles();
		}
		EXPECT_FLOAT_EQ(still->flyRoll, 0.0f) << speed;
		EXPECT_FLOAT_EQ(still->flyPitch, 0.0f) << speed;
		EXPECT_FALSE(std::isnan(still->viewAxis[0].x)) << speed;
	}
}

TEST_F(MonsterTest, ADirectMoveSetsTheFliersVelocityOnceAndKeepsIt) {
	kuTestMonster* m = Monster("direct", {}, "monster_test_flying");
	m->move.moveType = MOVETYPE_FLY;
	const kuVec3 org = m->physicsObj.GetOrigin();
	ASSERT_TRUE(m->DirectMoveToPosition(org + kuVec3(0, 1000, 0)));
	// The flying definition's speed of 200 goes straight into the physics, along the line to the
	// goal. FlyMove must then leave it alone, with no steering, bob or height correction, so 10
	// ticks of 16 ms carry the monster 32 units.
	EXPECT_NEAR(m->physicsObj.GetLinearVelocity().y, 200.0f, 0.01f);
	for (int i = 0; i < 10; i++) {
		Tick(16);
		m->FlyMove();
	}
	EXPECT_NEAR(m->physicsObj.GetLinearVelocity().y, 200.0f, 0.01f);
	EXPECT_NEAR(m->physicsObj.GetOrigin().y, org.y + 200.0f * 0.16f, 0.5f);
}

TEST_F(MonsterTest, AWalkMovesByItsAnimationAndWithoutMovementAllowedOnlyTurns) {
	struct {
		bool allowMove;
	} cases[] = {{true}, {false}};
	int n = 0;
	for (const auto& c : cases) {
		kuTestMonster* m = Monster(va("walker%d", n), {{"animate_z", "1"}, {"origin", va("0 %d 0", 500 * n)}});
		n++;
		kuAnimator* anim = m->GetAnimator();
		// The walk animation is started by hand since no script runs in this test. Without it
		// there would be no movement to take the steps from.
		anim->CycleAnim(ANIMCHANNEL_ALL, anim->GetAnim("walk"), gameLocal.time, 0);
		m->allowMove = c.allowMove;
		const kuVec3 org = m->physicsObj.GetOrigin();
		ASSERT_TRUE(m->MoveToPosition(org + kuVec3(0, 300, 0)));
		float walked = 0;
		for (int i = 0; i < 30; i++) {
			Tick(16);
			// Taken before AnimMove, which also turns the monster. GetMoveDelta needs the axis
			// from before and after the turn to repeat the step just made, so it can be called
			// only once the move is over.
			const kuMat3 axis = m->viewAxis;
			const kuVec3 before = m->physicsObj.GetOrigin();
			kuVec3 expected;
			m->AnimMove();
			m->GetMoveDelta(axis, m->viewAxis, expected);
			walked += (m->physicsObj.GetOrigin() - before).Length();
			if (c.allowMove) {
				// the step is the animation's, turned to where the monster faced at the tick's end
				ASSERT_NEAR((m->physicsObj.GetOrigin() - before - expected).Length(), 0.0f, 1e-3f) << i;
			}
		}
		EXPECT_GT(m->currentYaw, 10.0f) << "turns toward the goal";
		if (c.allowMove) {
			EXPECT_GT(walked, 5.0f);
		} else {
			// Compared exactly: with movement forbidden the origin may not creep at all, though
			// the yaw check above still demands a turn.
			EXPECT_EQ(m->physicsObj.GetOrigin(), org);
		}
	}
}

TEST_F(MonsterTest, APositionMoveNearerThanTheStepEndsExactlyOnItsGoal) {
	kuTestMonster* m = Monster("stepper", {{"animate_z", "1"}});
	kuAnimator* anim = m->GetAnimator();
	anim->CycleAnim(ANIMCHANNEL_ALL, anim->GetAnim("walk"), gameLocal.time, 0);
	// a fast walk: its step in a tick is longer than the goal is away below the feet
	anim->CurrentAnim(ANIMCHANNEL_ALL)->SetPlaybackRate(gameLocal.time, 60.0f);
	// The step is the animation's movement between the previous and the current time, so the clock
	// has to advance before the step can be measured.
	Tick(16);
	kuVec3 step;
	m->GetMoveDelta(m->viewAxis, m->viewAxis, step);
	// The rest of the test has meaning just when the step is longer than the distance to the goal;
	// otherwise ending short of it would be correct.
	ASSERT_GT(step.Length(), 4.5f);
	// the arrival box of a sliding monster is 4 units: a goal 4.5 ahead is not reached yet but nearer than the step
	m->move.moveType = MOVETYPE_SLIDE;
	const kuVec3 org = m->physicsObj.GetOrigin();
	const kuVec3 goal = org + kuVec3(4.5f, 0, 0);
	ASSERT_TRUE(m->MoveToPosition(goal));
	// Called directly, so the step is the walk's although the move type says sliding. That type
	// serves here to shrink the arrival box from 16 to 4 units, as otherwise MoveToPosition would
	// be done at once at 4.5.
	m->AnimMove();
	EXPECT_EQ(m->physicsObj.GetOrigin(), goal);
}

TEST_F(MonsterTest, AKickPushesTheMoveablesAheadAndTheOneItMustKickButNothingElse) {
	kuTestMonster* m = Monster("kicker");
	const kuVec3 org = m->physicsObj.GetOrigin();
	auto moveable = [](const char* name, const kuVec3& at) {
		kuDict args;
		args.Set("name", name);
		args.Set("origin", at.ToString());
		return static_cast<kuMoveable*>(gameLocal.SpawnEntityType(kuMoveable::Type, &args));
	};
	kuMoveable* ahead = moveable("ahead", org + kuVec3(40, 6, 0));
	kuMoveable* behind = moveable("behind", org + kuVec3(-60, 0, 0));
	kuMoveable* far = moveable("far", org + kuVec3(500, 0, 0));
	kuTestActor* wall = Actor("wall");
	wall->Place(kuBounds(org + kuVec3(24, -40, 0), org + kuVec3(30, -30, 40)), CONTENTS_SOLID | CONTENTS_BODY);

	// the kicks draw from the game's generator in this order: the one ahead, then the one it must kick
	kuRandom random = gameLocal.random;
	auto expected = [&](kuMoveable* ent) {
		kuVec3 fwd = ent->GetPhysics()->GetOrigin() - org;
		fwd.Normalize();
		const float r = random.RandomFloat() * 2.0f - 1.0f;
		// A push along the line to the object, bent sideways by up to half its length at random
		// and lifted by half. For the one straight ahead, fwd is (1, 0, 0) and the result is (100,
		// 50r, 50), with r from -1 to 1. The one at (40, 6, 0) checks the sideways terms for a
		// slanting line.
		return kuVec3(fwd.x - fwd.y * r * 0.5f, fwd.y + fwd.x * r * 0.5f, fwd.z + 0.5f) * 100.0f;
	};
	const kuVec3 aheadVel = expected(ahead);
	const kuVec3 farVel = expected(far);
	// The far one lies 500 units away, outside the reach of the kick, and is pushed because it is
	// passed as the one to kick. The one behind is nearer, yet gets nothing.
	m->KickObstacles(kuVec3(1, 0, 0), 100.0f, far);
	for (int i = 0; i < 3; i++) {
		EXPECT_NEAR(ahead->GetPhysics()->GetLinearVelocity()[i], aheadVel[i], 0.01f) << i;
		EXPECT_NEAR(far->GetPhysics()->GetLinearVelocity()[i], farVel[i], 0.01f) << i;
	}
	EXPECT_EQ(behind->GetPhysics()->GetLinearVelocity(), vec3_origin);
	EXPECT_EQ(m->physicsObj.GetLinearVelocity(), vec3_origin) << "never itself";
}

TEST_F(MonsterTest, ObstacleAvoidanceIsSkippedWhenObstaclesAreIgnored) {
	kuTestMonster* m = Monster("blind", {{"ignore_obstacles", "1"}});
	// An obstacle left from an earlier tick. The early way out has to clear it too, or the move
	// would go on reporting an obstacle that is being ignored.
	m->move.obstacle.SetEntity(Player());
	kuVec3 newPos;
	m->CheckObstacleAvoidance(kuVec3(100, 200, 0), newPos);
	EXPECT_EQ(newPos, kuVec3(100, 200, 0));
	EXPECT_EQ(m->move.obstacle.GetEntity(), nullptr);
}

TEST_F(MonsterTest, AFlierBlockedByAWallPausesItsRouteForHalfASecond) {
	kuTestMonster* m = Monster("bumper", {}, "monster_test_flying");
	m->move.moveType = MOVETYPE_FLY;
	const kuVec3 org = m->physicsObj.GetOrigin();
	kuTestActor* wall = Actor("wall");
	wall->Place(kuBounds(org + kuVec3(20, -200, -200), org + kuVec3(60, 200, 200)), CONTENTS_SOLID);
	ASSERT_TRUE(m->MoveToPosition(org + kuVec3(400, 0, 0)));
	m->physicsObj.SetLinearVelocity(kuVec3(200, 0, 0));
	bool blocked = false;
	// Stops at the very tick that reports the block. The check below needs this, as the pause
	// counts from the time of that tick and a further Tick would shift gameLocal.time away from
	// it.
	for (int i = 0; i < 30 && !blocked; i++) {
		Tick(16);
		m->FlyMove();
		blocked = m->Link(kuTestMonster::AI_BLOCKED);
	}
	ASSERT_TRUE(blocked);
	EXPECT_EQ(m->move.blockTime, gameLocal.time + 500);
	EXPECT_LE(m->physicsObj.GetBounds()[1].x + m->physicsObj.GetOrigin().x, org.x + 20.5f) << "stopped at the wall";
}

// ---- save and restore

// The monster and the threads, restored from a save; its entity slot taken again.
kuTestMonster* RestoreMonster(SaveFiles& files, int number, int spawnId, std::vector<kuClass*>& back) {
	kuRestoreGame restore = files.Reader();
	// All objects are created before any is read, so a pointer from one to another can be resolved
	// whatever their order. Index 0 holds no object, which is why the loop starts at 1.
	restore.CreateObjects();
	restore.RestoreObjects();
	back.clear();
	for (int i = 1; i < restore.NumObjects(); i++) {
		back.push_back(restore.ObjectAt(i));
	}
	// The first object is the monster because callers put it at the head of the list they save.
	// The caller takes over the restored objects and has to delete the entities among them.
	auto* again = static_cast<kuTestMonster*>(back[0]);
	// Reading back a bare list of objects does not enter the entity into the game's tables. The
	// slot and the spawn number are put back by hand, as entity pointers find their target by
	// both.
	gameLocal.entities[number] = again;
	gameLocal.spawnIds[number] = spawnId;
	return again;
}

std::vector<unsigned char> MonsterRecord(kuTestMonster* m) {
	SaveFiles record;
	// The qualified call writes kuAI's record alone, without an object list, so two records can be
	// compared byte by byte.
	record.Write([&](kuSaveGame& save) { m->kuAI::Save(&save); });
	return Bytes(record.state);
}

TEST_F(MonsterTest, ASavedMonsterComesBackWithItsMoveAndSavesTheSameBytesAgain) {
	kuTestMonster* m = Monster("saved");
	m->MoveToPosition(m->physicsObj.GetOrigin() + kuVec3(400, 0, 0));
	// Values no fresh monster has, set after the command so that it can't overwrite them. A field
	// that was skipped in saving or loading would come back as something else.
	m->currentYaw = 33.0f;
	m->flyRoll = 4.0f;
	m->move.moveType = MOVETYPE_SLIDE;
	const kuVec3 dest = m->move.moveDest;
	SettleForSave({m});
	std::vector<kuClass*> listed = {m};
	// The threads go into the list because the monster refers to its script thread, and a saved
	// pointer must lead to an object of the list. The monster comes first, as RestoreMonster
	// expects.
	for (int i = 0; i < kuThread::GetThreads().Num(); i++) {
		listed.push_back(kuThread::GetThreads()[i]);
	}
	SaveFiles first;
	SaveAll(first, listed);
	// Both numbers are read before the monster is deleted, which gives up its slot.
	const int number = m->entityNumber;
	const int spawnId = gameLocal.spawnIds[number];
	delete m;

	std::vector<kuClass*> back;
	kuTestMonster* again = RestoreMonster(first, number, spawnId, back);
	EXPECT_EQ(again->move.moveType, MOVETYPE_SLIDE);
	EXPECT_EQ(again->move.moveCommand, MOVE_TO_POSITION);
	EXPECT_EQ(again->move.moveDest, dest);
	EXPECT_FLOAT_EQ(again->currentYaw, 33.0f);
	EXPECT_FLOAT_EQ(again->flyRoll, 4.0f);
	EXPECT_EQ(again->GetPhysics(), &again->physicsObj);
	EXPECT_FALSE(again->Link(kuTestMonster::AI_MOVE_DONE)) << "the links point into the restored script object";

	// a reader that took any field for another would write a different record the next time round
	SaveFiles second;
	SaveAll(second, back);
	const std::vector<unsigned char> secondRecord = MonsterRecord(again);
	// Backwards, so that the threads are asked for their type while they still exist and the
	// monster at the front goes last. This has to be done before the next RestoreMonster, which
	// empties the vector and would lose the pointers.
	for (auto it = back.rbegin(); it != back.rend(); ++it) {
		if ((*it)->IsType(kuEntity::Type)) {
			delete *it;
		}
	}
	kuTestMonster* third = RestoreMonster(second, number, spawnId, back);
	EXPECT_TRUE(MonsterRecord(third) == secondRecord);
	for (auto it = back.rbegin(); it != back.rend(); ++it) {
		if ((*it)->IsType(kuEntity::Type)) {
			delete *it;
		}
	}
}

// A plain monster walking to a point, with its threads, as a whole save reads back through the general reader in
// its usual order and walks on to the same point.
TEST_F(MonsterTest, AWholeSaveOfAWalkingMonsterReadsBackThroughTheGeneralReader) {
	kuDict args = *gameLocal.FindEntityDefDict("monster_test", false);
	args.Set("classname", "monster_test");
	args.Set("name", "whole");
	args.Set("gravityDir", "0 0 0");
	args.Set("neverDormant", "1");
	// the plain class: a reader without the test's classes makes each object of the list by its class name
	auto* m = static_cast<kuAI*>(gameLocal.SpawnEntityType(kuAI::Type, &args));
	ASSERT_NE(m, nullptr);
	m->MoveToPosition(m->GetPhysics()->GetOrigin() + kuVec3(400, 0, 0));
	const kuVec3 dest = m->GetMove().moveDest;
	SettleForSave({m});
	std::vector<kuClass*> listed = {m};
	for (int i = 0; i < kuThread::GetThreads().Num(); i++) {
		listed.push_back(kuThread::GetThreads()[i]);
	}
	// the queues hold only the monster's own: the others' receivers are not in this save
	kuEvent::ClearEventList();
	// Gives the queue one event whose receiver is in the save, so the reader has something to
	// bring back. The delay keeps it from being due.
	m->PostEventMS(&EV_Activate, 500, m);
	SaveFiles files;
	ASSERT_EQ(ErrorOf([&] { WriteWholeSave(files, listed, "walking", m); }), "");
	const int number = m->entityNumber;
	const int spawnId = gameLocal.spawnIds[number];
	delete m;

	// Counted after the monster and its own event are gone, so the one extra entry found below
	// must come from the save.
	const int queued = kuEvent::NumQueued();
	kuRestoreGame restore = files.Reader();
	wholeSave_t whole;
	ASSERT_EQ(ErrorOf([&] { ReadWholeSave(restore, whole); }), "");
	EXPECT_STREQ(whole.text.c_str(), "walking");
	EXPECT_STREQ(whole.dict.GetString("name"), "whole");
	EXPECT_EQ(kuEvent::NumQueued(), queued + 1) << "the queued activation came back";
	ASSERT_GT(restore.NumObjects(), 1);
	kuClass* back = restore.ObjectAt(1);
	EXPECT_EQ(whole.first, back);
	ASSERT_TRUE(back->IsType(kuAI::Type));
	auto* again = static_cast<kuAI*>(back);
	gameLocal.entities[number] = again;
	gameLocal.spawnIds[number] = spawnId;
	EXPECT_EQ(again->GetMove().moveCommand, MOVE_TO_POSITION);
	EXPECT_EQ(again->GetMove().moveDest, dest);
	// The restored event still names this monster as its receiver, so it is taken out of the queue
	// before the monster is deleted.
	again->CancelEvents(&EV_Activate);
	delete again;
}

// The monster's own record as the independent reader reads it, field by field.
TEST_F(MonsterTest, TheIndependentReaderReadsTheMonsterRecord) {
	kuTestMonster* m = Monster("record", {{"look_joint head", "10 20 0"}, {"kick_force", "300"}});
	m->move.moveType = MOVETYPE_FLY;
	// 32 units in a quarter of a second give the 128 units a second and the 250 ms that the
	// expected move line holds. The yaw of 45 set next appears there beside the untouched ideal of
	// 0.
	ASSERT_TRUE(m->SlideToPosition(m->physicsObj.GetOrigin() + kuVec3(32, 0, 0), 0.25f));
	m->currentYaw = 45.0f;
	SaveFiles files;
	files.Write([&](kuSaveGame& save) {
		// The object list has to come before the record, since pointers in the record are written
		// as places in that list.
		save.WriteObjectList();
		m->kuAI::Save(&save);
	});
	const std::string out = kuPythonTool::ReadSave(files, "--monster", "monster_record");
	// the pair tools/make_ai_restore_seeds.py makes the restore fuzz target's seeds from
	for (const auto& [path, file] : {std::pair<std::string, kuFile_Memory*>{"monster_state.bin", &files.state},
	                                 {"monster_strings.bin", &files.strings}}) {
		FILE* f = fopen((testing::TempDir() + path).c_str(), "wb");
		ASSERT_NE(f, nullptr);
		// an empty file has no data to point at
		if (file->Length() > 0) {
			fwrite(file->GetDataPtr(), 1, static_cast<size_t>(file->Length()), f);
		}
		fclose(f);
	}
	for (const char* line :
	     {"travel 0x400002",
	      "move FLY SLIDE_TO_POSITION status 1 dest 32 0 0.25 dir 128 0 0 goal 0 area 0 start 1000 "
	      "duration 250 speed 128 range 0",
	      "saved ANIM NONE status 0 dest 0 0 0 dir 1 0 0", "kick 300 ignore 0 blocked -1 750 750",
	      "yaw 0 45 360 0 0 0 0", "physics 0 0 0.25 100 0x111", "fly 100 50 2.7 2 0 4 90 60 0 45 30 0",
	      "allow move 1 hidden 0 gravity 0 push 0 hit 0", "launch offsets 15", "projectile -", "talk NEVER target 0",
	      "look joints 3:10 20 0", "particles \n", "own physics 1", "emitters \n", "harvest 0", "end"}) {
		// Looks for each line anywhere in the output, so the order is not checked. The whole
		// output is printed on a failure, as a field read wrongly tends to spoil all that follow
		// it.
		EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;
	}
}

// A damaged count in the record ends the load through the reader's error instead of a huge allocation or a
// read past the end, and an emitter name longer than its 64 bytes fails the load as damaged.
TEST_F(MonsterTest, DamagedCountsAndLongEmitterNamesFailThroughTheReader) {
	kuTestMonster* m = Monster("damaged", {{"look_joint head", "10 20 0"}});
	funcEmitter_s emitter = {};
	// 63 characters and the closing zero fill the 64 bytes exactly, the longest name that fits. It
	// has to survive the round trip before the test makes it one longer.
	const std::string longName(63, 'e');
	kuStr::Copynz(emitter.name, longName.c_str(), sizeof(emitter.name));
	emitter.joint = 2;
	m->funcEmitters.Set(emitter.name, emitter);
	SaveFiles files;
	files.Write([&](kuSaveGame& save) {
		save.WriteObjectList();
		m->kuAI::Save(&save);
	});
	const std::string out = kuPythonTool::ReadSave(files, "--monster", "monster_counts");
	ASSERT_NE(out.find("emitters " + longName + ":2:0"), std::string::npos) << out;
	std::vector<int> counts;
	for (const char* label : {"launch offsets 15 @", "look count @", "particle count @", "emitter count @"}) {
		const size_t at = out.find(label);
		ASSERT_NE(at, std::string::npos) << label << "\n" << out;
		// The reader prints the byte position of each count after its label, and this picks the
		// number up. The test thus needs no knowledge of the record's layout and goes on working
		// when fields are added in front.
		counts.push_back(atoi(out.c_str() + at + strlen(label)));
	}
	const std::vector<unsigned char> good = Bytes(files.state);
	auto restoreFrom = [&](const std::vector<unsigned char>& state, const std::vector<unsigned char>& strings) {
		// Replaces both streams, which is why the good bytes and strings are copied out
		// beforehand. Each attempt reads into a new monster that was never spawned, so nothing
		// half read carries over to the next.
		files.SetState(state);
		files.SetStrings(strings);
		kuRestoreGame restore = files.Reader();
		auto fresh = std::make_unique<kuTestMonster>();
		return ErrorOf([&] {
			restore.CreateObjects();
			fresh->kuAI::Restore(&restore);
		});
	};
	const std::vector<unsigned char> strings = Bytes(files.strings);
	for (int at : counts) {
		// The largest int, a negative one, and a plausible number that is still far more than the
		// record can hold; a check against negative or extreme values alone would miss the last.
		for (int value : {0x7fffffff, -1, 1000000}) {
			std::vector<unsigned char> bad = good;
			for (int b = 0; b < 4; b++) {
				// Integers in the state are stored high byte first, so 1000000, which is
				// 0x000F4240, becomes 00 0F 42 40.
				bad[at + b] = static_cast<unsigned char>(static_cast<unsigned int>(value) >> (24 - 8 * b));
			}
			EXPECT_NE(restoreFrom(bad, strings).find("count"), std::string::npos) << at << " " << value;
		}
	}
	// The undamaged bytes load without an error, which shows that the failures above were due to
	// the altered counts.
	EXPECT_EQ(restoreFrom(good, strings), "");

	// the name grown by one character in the string file: its length word, then the text
	std::string text(strings.begin(), strings.end());
	const size_t name = text.find(longName);
	ASSERT_NE(name, std::string::npos);
	std::vector<unsigned char> longer = strings;
	// The four bytes before the text hold its length. Going from 63 to 64 changes just the lowest
	// byte, which comes first here, unlike the integers in the state. Length and text grow
	// together, so the string itself is sound and it is the 64-byte field that is too small for
	// it.
	longer[name - 4] = 64;  // the length is little-endian
	longer.insert(longer.begin() + static_cast<long>(name), 'e');
	EXPECT_EQ(restoreFrom(good, longer), "kuAI::Restore: emitter name of 64 characters on ''");
}

TEST_F(MonsterTest, AMoveStateWithAnEnumerationOutOfRangeFailsTheLoad) {
	// The values try both ends: -1 lies below the range, and a status of 8 still loads while 9
	// does not. An empty error text means that the load has to succeed.
	struct {
		int field;  // the int's index in the record
		int value;
		const char* error;
	} cases[] = {
	    {0, 5, "kuAI::Restore: move type 5 out of range"},
	    {0, -1, "kuAI::Restore: move type -1 out of range"},
	    {1, 13, "kuAI::Restore: move command 13 out of range"},
	    {2, 9, "kuAI::Restore: move status 9 out of range"},
	    {2, 8, ""},
	};
	for (const auto& c : cases) {
		kuMoveState state;
		SaveFiles files;
		files.Write([&](kuSaveGame& save) {
			// A marker in front of the record, so that its place in the stream can be found by
			// searching, whatever else the writer puts before it.
			save.WriteInt(0x7A7B7C7D);
			state.Save(&save);
		});
		std::vector<unsigned char> bytes = Bytes(files.state);
		const unsigned char marker[] = {0x7A, 0x7B, 0x7C, 0x7D};
		const auto found = std::search(bytes.begin(), bytes.end(), marker, marker + 4);
		ASSERT_NE(found, bytes.end());
		// Past the four bytes of the marker, then four for each field: the status, field 2, starts
		// 12 bytes after the marker's first byte.
		const size_t at = static_cast<size_t>(found - bytes.begin()) + 4u + 4u * static_cast<size_t>(c.field);
		for (int b = 0; b < 4; b++) {
			// High byte first, as the writer stores it; the cast to unsigned makes -1 come out as
			// four bytes of FF.
			bytes[at + b] = static_cast<unsigned char>(static_cast<unsigned int>(c.value) >> (24 - 8 * b));
		}
		files.SetState(bytes);
		kuRestoreGame restore = files.Reader();
		kuMoveState back;
		int marked = 0;
		// Takes the marker off the stream so that Restore begins at the move type. Without it all
		// fields would be read one place too early.
		restore.ReadInt(marked);
		EXPECT_EQ(ErrorOf([&] { back.Restore(&restore); }), c.error) << c.field << " " << c.value;
	}
}

}  // namespace
