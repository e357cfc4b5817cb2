// Binary movers, doors and platforms on a running two-room map: team order and forwarded use, the team's
// sounds and signals, wait, toggle and return, reversal timing, buddies, enable and disable; door travel
// from bounds and keys, the shared trigger volume, locks and activation, the locked sound's rate, "syncLock",
// crushers and reversers, portals and navigation areas; the shipped button and its screen; platform travel,
// trigger volumes and riders; saves byte for byte and damaged records; snapshot states, with the mended faults
// (a state past the four from a server, damaged counts, states and axes in a save).

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "aas/AASFile.h"
#include "framework/Common.h"
#include "game/SaveGame.h"
#include "game/ai/AAS.h"
#include "game/movers/Mover.h"
#include "game/physics/tests/ExpectNear.h"
#include "game/physics/tests/SaveReaderTool.h"
#include "game/script/Script_Thread.h"
#include "game/tests/GameTestSupport.h"
#include "game/tests/support/BoxGame.h"
#include "game/tests/support/GameSaves.h"
#include "game/tests/support/SaveBytes.h"
#include "game/tests/support/SaveFiles.h"
#include "kulib/BitMsg.h"
#include "renderer/materials/Material.h"

namespace {

using namespace kuBoxGame;
using namespace kuSaveBytes;
using namespace kuGameSaves;

// One log shared by the fixture and by the entity classes further down, which have no access to
// the fixture's members. It is a static inside a function, so it is built on first use. It
// outlives each test, so SetUp empties it, and the tests clear it again before each stretch they
// compare.
std::vector<std::string>& Log() {
	static std::vector<std::string> log;
	return log;
}

// The "spawnclass" names must match the classes declared with CLASS_DECLARATION below the fixture,
// such as kuSoundDoor. With these definitions a plain map entity of classname "door" or "plat"
// writes its sounds to the log, and a "crush_probe" writes its damage and activations there.
const char* const doorDefs = R"(
entityDef door { "spawnclass" "kuSoundDoor" }
entityDef plat { "spawnclass" "kuSoundPlat" }
entityDef model_door { "spawnclass" "kuModelDoor" }
entityDef crush_probe { "spawnclass" "kuCrushProbe" }
entityDef aas_types { "type0" "aas48" }
entityDef binary { "spawnclass" "kuMover_Binary" }
entityDef activator { "spawnclass" "kuActivator" }
)";

// The shipped door map's text and what its button and the button's screen are, from the shipped definitions.
std::string ShippedText(const char* path) {
	// Reads the whole file as bytes, so line ends and tabs reach the searches below exactly as
	// they are on disk.
	const std::vector<uint8_t> bytes = kuReadHostFile(path);
	return std::string(bytes.begin(), bytes.end());
}
// Cuts one definition out of the shipped text, from its "entityDef" up to the first closing brace
// that starts a line. The 2 takes in that newline and brace: with the definition at 10 and the
// newline at 50 the length is 42, which ends on the brace at 51. A name that is not there gives an
// empty string, so callers searching the result find nothing.
std::string ShippedDef(const std::string& name) {
	const std::string text = ShippedText("base/def/doors.def");
	const size_t at = text.find("entityDef " + name + " {");
	return at == std::string::npos ? "" : text.substr(at, text.find("\n}", at) + 2 - at) + "\n";
}

class DoorEnvironment : public Environment {
public:
	void SetUp() override {
		// Written before the base set-up runs, so the definitions are already on disk by then. The
		// shipped button and its screen are copied in from the real definitions, so the button
		// test exercises what the game ships.
		WriteFile("def/doortest.def", doorDefs + ShippedDef("func_button") + ShippedDef("button_screen"));
		Environment::SetUp();
	}
};
// Runs during static initialisation, before main, which registers the environment without a main
// of its own here. GoogleTest owns the object from then on, so nothing in this code may delete it.
const testing::Environment* const environment = testing::AddGlobalTestEnvironment(new DoorEnvironment);

// Two rooms whose one portal is touched by any bounds crossing x = 0.
class PortalRoom : public kuRoomWorld {
public:
	// Looks at x alone and counts both ends in: a door at the origin spans -4 to 4 and gets portal
	// 1, while one placed at x = 300 gets 0. Tests that need several doors put the extra ones at
	// 300 to keep them off the portal. Before a door has been added to the world the answer is 0
	// as well.
	int FindPortal(const kuBounds& b) const override {
		return !doors.empty() && b[0].x <= 0.0f && b[1].x >= 0.0f ? 1 : 0;
	}
};

// A GUI that records the "movestate" values it is given.
class MoveStateGui : public kuRecording::Gui {
public:
	std::vector<std::string> states;
	// The key is turned into a std::string because comparing two char pointers would compare
	// addresses. Other keys are dropped, so "states" is the plain sequence of move states in the
	// order they were set, repeats included.
	void SetStateString(const char* key, const char* value) override {
		if (std::string(key) == "movestate") {
			states.push_back(value);
		}
	}
	void StateChanged(int, bool) override {}
};

class BinaryMoverTest : public GameTest {
protected:
	PortalRoom world;
	std::string mapName;

	void SetUp() override {
		GameTest::SetUp();
		// The rooms meet at x = 0, and the doorway added between them is 128 wide and 128 high.
		// The default test door, 64 by 96, stands inside it.
		world.AddRoom(kuVec3(-1024, -1024, -512), kuVec3(0, 1024, 512));
		world.AddRoom(kuVec3(0, -1024, -512), kuVec3(1024, 1024, 512));
		world.AddDoor(0, 1, 0, 0.0f, kuVec3(0, -64, -64), kuVec3(0, 64, 64));
		Log().clear();
	}

	// With navigation text, the map gets it as its navigation file.
	void Load(const std::string& entities, bool player = false, const std::string& nav = "") {
		// The counter is static, so it runs on across the tests of the process and each load gets
		// a map name of its own. Tests that load several maps in a row therefore do not write over
		// an earlier map or its navigation file.
		static int loads = 0;
		const std::string name = "doors" + std::to_string(++loads);
		if (!nav.empty()) {
			// The navigation file has to carry the map's name, with "aas48" as extension, the type
			// listed in the definitions above. It is written before the game starts the map.
			WriteFile("maps/" + name + ".aas48", nav);
		}
		mapName = Map(name, Ent("\"classname\" \"worldspawn\"") +
		                        Ent("\"classname\" \"info_player_start\" \"origin\" \"-500 -500 0\"") + entities);
		// The map is running when this returns, but no tick has passed. Values fixed at spawning,
		// such as a door's positions and duration, can be read at once; the tests tick first
		// before they look at teams or door volumes.
		gameLocal.InitFromNewMap(mapName.c_str(), &world, nullptr, -2, 0);
		if (player) {
			gameLocal.SpawnPlayer(0);
		}
	}
	// A thin door in the doorway at x = 0, its absolute bounds (one unit wider on every side than its
	// model) 8 × 64 × 96 by default.
	static std::string Door(const std::string& name, const std::string& keys, const std::string& origin = "0 0 0",
	                        const std::string& bounds = "\"mins\" \"-3 -31 -47\" \"maxs\" \"3 31 47\"") {
		// The caller's keys come last, after name, origin and bounds. In the default box x runs
		// from -3 - 1 to 3 + 1, which gives the depth of 8; the other two sides grow from 62 to 64
		// and from 94 to 96 in the same way.
		return Ent("\"classname\" \"door\" \"name\" \"" + name + "\" \"origin\" \"" + origin + "\" " + bounds + " " +
		           keys);
	}
	// The cast is unchecked, so this may be used just for names whose spawn class is a kuDoor.
	// Platforms, probes and the plain binary mover are looked up with a cast of their own. An
	// unknown name is expected to give null, which the cast keeps.
	kuDoor* Find(const char* name) { return static_cast<kuDoor*>(gameLocal.FindEntity(name)); }
	static int Now() { return gameLocal.slowTimeGroup.time; }
	// Looks an event up by its script name, for events such as "lock" and "disable". An unknown
	// name is reported but does not end the test here, so the null still goes back to the caller.
	static const kuEventDef* Ev(const char* name) {
		const kuEventDef* ev = kuEventDef::FindEvent(name);
		EXPECT_NE(ev, nullptr) << name;
		return ev;
	}
	// Ticks until the mover is in the state (at most the ticks given); the time it got there, -1 when not.
	int RunUntil(kuMover_Binary* m, moverState_t state, int maxTicks = 600) {
		// Ticks before it looks, so the state a mover is in at the call does not count: the answer
		// is the time of the first later tick that ends in the wanted state. The default of 600
		// ticks is about 10 seconds at 60 ticks a second. A state passed through and left within
		// one tick is missed.
		for (int i = 0; i < maxTicks; i++) {
			Tick();
			if (m->GetMoverState() == state) {
				return Now();
			}
		}
		return -1;
	}
	// Builds the smallest trace the touch events here need. The clip model id tells a mover which
	// of its volumes was touched, and the end position matters to the spectator test alone.
	// Everything else is zero from the initialiser.
	static trace_s TouchOf(int clipId, const kuVec3& end = vec3_origin) {
		trace_s trace = {};
		trace.endPos = end;
		trace.contact.clipModelId = clipId;
		return trace;
	}
	// Restores against the map of the latest Load and the two-room world, so a door in the doorway
	// finds its portal there again. Entity pointers taken before a restore must be looked up
	// afresh afterwards.
	bool Restore(const save_t& save) { return kuGameSaves::RestoreInto(save, mapName.c_str(), &world); }
};

}  // namespace

// Doors and platforms whose sounds go into the log.
class kuSoundDoor : public kuDoor {
public:
	CLASS_PROTOTYPE(kuSoundDoor);
	// Records the request and plays nothing. The entry starts with the entity's own name, which
	// lets a test see which member of a team made the sound. Returning true reports the sound as
	// started.
	bool StartSound(const char* soundName, int, int, bool, int*) override {
		Log().push_back(std::string(name.c_str()) + " " + soundName);
		return true;
	}
};
CLASS_DECLARATION(kuDoor, kuSoundDoor)
END_CLASS

// A door whose states and sounds go into the log with the time, as the reference model prints them.
class kuModelDoor : public kuDoor {
public:
	CLASS_PROTOTYPE(kuModelDoor);
	bool StartSound(const char* soundName, int, int, bool, int*) override {
		// Uses the time instead of the door's name, because the text must equal the reference
		// model's output line for line. A sound from any member is logged, so a slave that played
		// one would show up as an extra line and fail the comparison.
		Log().push_back(std::to_string(gameLocal.slowTimeGroup.time) + " sound " + soundName);
		return true;
	}
	void Signal(signalNum_t signal) override {
		// Each member of a team gets its own signals, so without the master test each change would
		// be logged once per door. The range test relies on the mover signals standing next to
		// each other in the enumeration, from SIGNAL_MOVER_POS1 to SIGNAL_MOVER_2TO1.
		if (signal >= SIGNAL_MOVER_POS1 && signal <= SIGNAL_MOVER_2TO1 && GetMoveMaster() == this) {
			Log().push_back(std::to_string(gameLocal.slowTimeGroup.time) + " state " + std::to_string(GetMoverState()) +
			                " start " + std::to_string(GetStateStartTime()));
		}
		// The entry is made first and the signal then goes on to the door's normal handling, so
		// logging does not change what the door does.
		kuDoor::Signal(signal);
	}
};
CLASS_DECLARATION(kuDoor, kuModelDoor)
END_CLASS

class kuSoundPlat : public kuPlat {
public:
	CLASS_PROTOTYPE(kuSoundPlat);
	bool StartSound(const char* soundName, int, int, bool, int*) override {
		Log().push_back(std::string(name.c_str()) + " " + soundName);
		return true;
	}
};
CLASS_DECLARATION(kuPlat, kuSoundPlat)
END_CLASS

// What a crushed entity is dealt, and the activations it gets.
class kuCrushProbe : public kuEntity {
public:
	CLASS_PROTOTYPE(kuCrushProbe);
	// Replaces the normal damage, so the probe is never hurt and can be hit again. std::to_string
	// prints a float with six decimals, which is why the expected entries read "4.000000".
	void Damage(kuEntity* inflictor, kuEntity*, const kuVec3&, const char* damageDefName, const float damageScale,
	            const int) override {
		Log().push_back(std::string("damage ") + inflictor->GetName() + " " + damageDefName + " " +
		                std::to_string(damageScale));
	}
	// The activator may be null and is then written as "none", so a lost activator shows up in the
	// log instead of crashing the test.
	void Event_Activate(kuEntity* activator) {
		Log().push_back(std::string(name.c_str()) + " activated by " +
		                (activator != nullptr ? activator->GetName() : "none"));
	}
};
// The event table is what brings EV_Activate to the logging method; without the entry an
// activation would not reach it.
CLASS_DECLARATION(kuEntity, kuCrushProbe)
EVENT(EV_Activate, kuCrushProbe::Event_Activate)
END_CLASS

// ---- teams ------------------------------------------------------------------------------------

TEST_F(BinaryMoverTest, ATeamMovesFromItsMasterWithTheMastersSoundsAndReturnsAfterItsWait) {
	// "no_touch" leaves the test in charge of when the team moves. One second of travel and two of
	// waiting give the 1000 and 2000 ms that the bounds below are built from.
	const std::string keys = "\"team\" \"pair\" \"no_touch\" \"1\" \"time\" \"1\" \"wait\" \"2\" \"movedir\" \"90\"";
	Load(Door("a", keys) + Door("b", keys, "0 64 0") + Door("c", keys, "0 -64 0"));
	Tick();
	kuDoor* a = Find("a");
	kuDoor* b = Find("b");
	kuDoor* c = Find("c");
	// later members stand nearer the master
	EXPECT_EQ(a->GetMoveMaster(), a);
	EXPECT_EQ(b->GetMoveMaster(), a);
	EXPECT_EQ(c->GetMoveMaster(), a);
	// With b joined the chain is a, b; c then goes in straight after the master and makes it a, c,
	// b. Code that walks the chain must not expect map order.
	EXPECT_EQ(a->GetActivateChain(), c);
	EXPECT_EQ(c->GetActivateChain(), b);
	EXPECT_EQ(b->GetActivateChain(), nullptr);
	EXPECT_EQ(b->GetTeamMaster(), a) << "the mover team is one physics team";

	Log().clear();
	const int used = Now();
	b->ProcessEvent(&EV_Activate, b);  // forwarded to the master
	for (kuDoor* d : {a, b, c}) {
		EXPECT_EQ(d->GetMoverState(), MOVER_1TO2) << d->GetName();
		// The state starts one millisecond after the time of the tick in which the door was used.
		// With 1000 ms of travel it therefore ends at used + 1001.
		EXPECT_EQ(d->GetStateStartTime(), used + 1) << d->GetName();
	}
	EXPECT_EQ(Log(), std::vector<std::string>{"a snd_open"});

	Log().clear();
	const int opened = RunUntil(a, MOVER_POS2);
	ASSERT_GE(opened, used + 1001);
	// An arrival is noticed on a tick, so it may come up to one tick late. A tick at 60 a second
	// lasts 16.67 ms, rounded up to 17; the other time limits in these tests allow the same
	// margin.
	EXPECT_LE(opened, used + 1001 + 17);
	for (kuDoor* d : {a, b, c}) {
		EXPECT_EQ(d->GetMoverState(), MOVER_POS2) << d->GetName();
		ExpectVec(d->GetPhysics()->GetOrigin(), d->GetPos2(), 1e-3f, d->GetName());
	}
	// Three doors arrive but one sound is logged, the master's. The same holds for the opening
	// above and the closing below.
	EXPECT_EQ(Log(), std::vector<std::string>{"a snd_opened"});

	Log().clear();
	const int closing = RunUntil(a, MOVER_2TO1);
	// The wait counts from the arrival, not from the use: 2000 ms after "opened".
	EXPECT_GE(closing, opened + 2000);
	EXPECT_LE(closing, opened + 2000 + 17);
	EXPECT_EQ(b->GetMoverState(), MOVER_2TO1);
	EXPECT_EQ(Log(), std::vector<std::string>{"a snd_close"});
	ASSERT_NE(RunUntil(a, MOVER_POS1), -1);
	ExpectVec(b->GetPhysics()->GetOrigin(), b->GetPos1(), 1e-3f, "b back");
}

TEST_F(BinaryMoverTest, AReversalTakesAsLongBackAsTheWayAlreadyGoneAndOneAtTheStartArrivesAtOnce) {
	Load(Door("d", "\"no_touch\" \"1\" \"time\" \"1\" \"movedir\" \"90\""));
	Tick();
	kuDoor* d = Find("d");
	d->ProcessEvent(&EV_Activate, d);
	const int start = d->GetStateStartTime();
	Tick(18);  // about 300 ms on
	// Read from the mover's physics, the clock its motion runs on, because the state's start time
	// is set by that clock and the sums below have to agree to the millisecond.
	const int turn = d->GetMoverPhysics().GetTime();
	const int gone = turn - start;
	ASSERT_GT(gone, 250);
	const float y = d->GetPhysics()->GetOrigin().y;
	d->ProcessEvent(&EV_Activate, d);
	EXPECT_EQ(d->GetMoverState(), MOVER_2TO1);
	// The start is moved into the past so that just the way already gone is left to travel. With
	// 300 of 1000 ms gone, the return starts 700 ms before the turn and ends 300 ms after it. It
	// also keeps the door in place at the turn, as 700 ms into the return is the same point as 300
	// ms into the opening.
	EXPECT_EQ(d->GetStateStartTime(), turn - (1000 - gone));
	EXPECT_NEAR(d->GetPhysics()->GetOrigin().y, y, 1e-3f) << "no jump where it turns";
	const int back = RunUntil(d, MOVER_POS1);
	EXPECT_GE(back, turn + gone);
	EXPECT_LE(back, turn + gone + 17);

	// turned back in the same tick it started: the whole way is still to go, so it is home at once
	d->ProcessEvent(&EV_Activate, d);
	ASSERT_EQ(d->GetMoverState(), MOVER_1TO2);
	d->Close();
	// No tick runs between the use and Close, so the door has to reach MOVER_POS1 inside the call
	// itself. Code that calls Close cannot count on finding the door in MOVER_2TO1 afterwards.
	EXPECT_EQ(d->GetMoverState(), MOVER_POS1);
}

TEST_F(BinaryMoverTest, WaitAndToggleDecideTheReturnFromTheSecondPosition) {
	Load(Door("stay", "\"no_touch\" \"1\" \"time\" \"0.5\" \"wait\" \"-1\"") +
	     Door("toggle", "\"no_touch\" \"1\" \"time\" \"0.5\" \"toggle\" \"1\" \"wait\" \"1\"", "300 0 0"));
	Tick();
	for (const char* name : {"stay", "toggle"}) {
		kuDoor* d = Find(name);
		d->ProcessEvent(&EV_Activate, d);
		ASSERT_NE(RunUntil(d, MOVER_POS2), -1) << name;
	}
	// 200 ticks are more than three seconds, well past the "toggle" door's wait of 1, so a timed
	// return would have shown by now.
	Tick(200);
	EXPECT_EQ(Find("stay")->GetMoverState(), MOVER_POS2) << "no timed return";
	EXPECT_EQ(Find("toggle")->GetMoverState(), MOVER_POS2) << "no timed return";

	Find("stay")->ProcessEvent(&EV_Activate, Find("stay"));
	Find("toggle")->ProcessEvent(&EV_Activate, Find("toggle"));
	Tick();
	EXPECT_EQ(Find("stay")->GetMoverState(), MOVER_POS2) << "wait -1: a use at the end does nothing";
	// Both doors stayed at the second position, yet the next use tells them apart: "toggle" goes
	// back in spite of its positive wait, while a negative wait without "toggle" ignores the use.
	EXPECT_EQ(Find("toggle")->GetMoverState(), MOVER_2TO1) << "toggle: a use sends it back at once";
}

TEST_F(BinaryMoverTest, BuddiesLightUpOnArrivalOnlyWhenTheStatusAsksAndDisableStopsTheWholeTeam) {
	// Both doors name the same two lamps. The door that should leave them alone therefore runs
	// first; after the other one had lit them, a lamp still at 0 would prove nothing.
	const std::string keys = "\"no_touch\" \"1\" \"time\" \"0.2\" \"wait\" \"0.2\" \"buddy\" \"l1\" \"buddy2\" \"l2\" ";
	Load(Door("lit", keys + "\"updateStatus\" \"2\"") + Door("unlit", keys + "\"updateStatus\" \"1\"", "300 0 0") +
	     Ent("\"classname\" \"target_null\" \"name\" \"l1\"") + Ent("\"classname\" \"target_null\" \"name\" \"l2\""));
	Tick();
	kuEntity* l1 = gameLocal.FindEntity("l1");
	kuEntity* l2 = gameLocal.FindEntity("l2");
	kuDoor* unlit = Find("unlit");
	unlit->ProcessEvent(&EV_Activate, unlit);
	ASSERT_NE(RunUntil(unlit, MOVER_POS2), -1);
	// Parameter 7 of the lamp's render entity is the on and off value the door writes: 1 while the
	// door is at its second position and 0 once it is home.
	EXPECT_EQ(l1->GetRenderEntity()->materialParms[7], 0.0f) << "updateStatus 1 leaves them alone";

	kuDoor* lit = Find("lit");
	lit->ProcessEvent(&EV_Activate, lit);
	ASSERT_NE(RunUntil(lit, MOVER_POS2), -1);
	EXPECT_EQ(l1->GetRenderEntity()->materialParms[7], 1.0f);
	EXPECT_EQ(l2->GetRenderEntity()->materialParms[7], 1.0f);
	ASSERT_NE(RunUntil(lit, MOVER_POS1), -1);
	EXPECT_EQ(l1->GetRenderEntity()->materialParms[7], 0.0f);
	EXPECT_EQ(l2->GetRenderEntity()->materialParms[7], 0.0f);

	// "disable" and "enable" on any member act on the whole team
	gameLocal.MapShutdown();
	const std::string team = "\"team\" \"t\" \"no_touch\" \"1\" \"time\" \"0.2\"";
	Load(Door("m", team) + Door("n", team, "0 64 0"));
	Tick();
	// The event goes to the slave n and the result is read on the master m, and the other way
	// round for the use, so a flag kept on a single member would be caught.
	Find("n")->ProcessEvent(Ev("disable"));
	EXPECT_FALSE(Find("m")->IsEnabled());
	Find("n")->ProcessEvent(&EV_Activate, Find("n"));
	EXPECT_EQ(Find("m")->GetMoverState(), MOVER_POS1);
	Find("n")->Open();
	// Open called from code passes the enabled check that a use has to meet. Code that must
	// respect "disable" has to go through the activation event.
	EXPECT_EQ(Find("m")->GetMoverState(), MOVER_1TO2) << "disabled blocks use only";
	ASSERT_NE(RunUntil(Find("m"), MOVER_POS2), -1);
	Find("n")->ProcessEvent(Ev("enable"));
	EXPECT_TRUE(Find("m")->IsEnabled());
	EXPECT_TRUE(Find("n")->IsEnabled());
}

TEST_F(BinaryMoverTest, MovestateFollowsTheTeamOnEveryMembersGuiTargets) {
	const std::string keys = "\"team\" \"g\" \"no_touch\" \"1\" \"time\" \"0.2\" \"wait\" \"0.3\" ";
	Load(Door("a", keys + "\"guiTarget\" \"screen_a\"") + Door("b", keys + "\"guiTarget\" \"screen_b\"", "0 64 0") +
	     Ent("\"classname\" \"target_null\" \"name\" \"screen_a\"") +
	     Ent("\"classname\" \"target_null\" \"name\" \"screen_b\""));
	MoveStateGui guiA;
	MoveStateGui guiB;
	// One GUI sits in slot 0 and the other in slot 1, so the test fails if just the first slot of
	// a target is served.
	gameLocal.FindEntity("screen_a")->GetRenderEntity()->guis[0] = &guiA;
	gameLocal.FindEntity("screen_b")->GetRenderEntity()->guis[1] = &guiB;
	Tick();
	kuDoor* a = Find("a");
	a->ProcessEvent(&EV_Activate, a);
	ASSERT_NE(RunUntil(a, MOVER_POS2), -1);
	// This use is what puts the "4" into the lists: it announces the return at once, and the door
	// then leaves after its wait.
	a->ProcessEvent(&EV_Activate, a);  // a use at the second position sends it back after its wait
	ASSERT_NE(RunUntil(a, MOVER_POS1), -1);
	// each member sets the states of itself and the members after it: the later ones hear every arrival twice
	EXPECT_EQ(guiA.states, (std::vector<std::string>{"3", "2", "4", "1"}));
	// The chain is a, b. When a arrives it sets the state on a and b, and when b arrives it sets
	// it on b again, so "2" and "1" come twice here. The moves "3" and "4" are set once, by the
	// use of the master.
	EXPECT_EQ(guiB.states, (std::vector<std::string>{"3", "2", "2", "4", "1", "1"}));
	// The GUIs are locals and die when the test body ends, before the fixture is torn down. The
	// render entities must let go of them first or they would hold dangling pointers.
	gameLocal.FindEntity("screen_a")->GetRenderEntity()->guis[0] = nullptr;
	gameLocal.FindEntity("screen_b")->GetRenderEntity()->guis[1] = nullptr;
}

TEST_F(BinaryMoverTest, TheShippedButtonShowsItsMoveStateOnTheScreenItNamesAsItsGuiTarget) {
	// the shipped map's button and every entity its "guiTarget" keys name, as the map writes them
	const std::string map = ShippedText("base/maps/game/doortest.map");
	std::vector<std::string> blocks;
	// Finds blocks by a brace alone on its line. The search goes on just one character later,
	// because the newline that ends one block can also be the one that starts the next. Each piece
	// runs from its opening brace to the newline after its closing one, so pieces can be joined
	// into a new map as they are.
	for (size_t at = map.find("\n{\n"); at != std::string::npos; at = map.find("\n{\n", at + 1)) {
		blocks.push_back(map.substr(at + 1, map.find("\n}\n", at) + 2 - at));
	}
	// Gives the first value of a key in a block, or an empty string when the key is missing. The
	// newline in the pattern ties the match to the start of a line, so a value that happens to
	// equal the key is not taken for it.
	auto value = [](const std::string& block, const std::string& key) {
		const size_t at = block.find("\n\"" + key + "\" \"");
		if (at == std::string::npos) {
			return std::string();
		}
		// Skips the newline, the key, its two quotes, the space and the opening quote of the
		// value. For "name" that is 4 + 5 = 9 characters, which lands on the value's first letter.
		const size_t from = at + key.size() + 5;
		return block.substr(from, block.find('"', from) - from);
	};
	std::string button;
	for (const std::string& b : blocks) {
		if (value(b, "classname") == "func_button") {
			button = b;
		}
	}
	ASSERT_FALSE(button.empty()) << map;
	const std::string screenName = value(button, "guiTarget");
	ASSERT_FALSE(screenName.empty()) << "the shipped button names no GUI target\n" << button;
	std::string screen;
	for (const std::string& b : blocks) {
		if (value(b, "name") == screenName) {
			screen = b;
		}
	}
	ASSERT_FALSE(screen.empty()) << "no entity " << screenName << " in the map";
	EXPECT_NE(ShippedDef(value(screen, "classname")).find("\"gui\""), std::string::npos) << "a screen with a GUI";
	// Matches the text as the definition file spells it, with one tab between key and value.
	// Changing that spacing fails this check even though the game would read the same definition.
	EXPECT_NE(ShippedDef(value(screen, "classname")).find("\"solid\"\t\"1\""), std::string::npos)
	    << "solid, so that a player's view finds it";

	// pressed, the button sinks, holds for its wait and comes back by itself: its screen follows
	Load(button + screen);
	kuEntity* screenEnt = gameLocal.FindEntity(screenName.c_str());
	ASSERT_NE(screenEnt, nullptr);
	MoveStateGui gui;
	kuUserInterface* const shipped = screenEnt->GetRenderEntity()->guis[0];
	// The screen's own GUI is swapped for the recording one and put back at the end, since the
	// recorder is a local and must not be left in the entity.
	screenEnt->GetRenderEntity()->guis[0] = &gui;
	Tick();
	kuDoor* b = Find(value(button, "name").c_str());
	ASSERT_NE(b, nullptr);
	b->ProcessEvent(&EV_Activate, b);
	ASSERT_NE(RunUntil(b, MOVER_POS2), -1);
	ASSERT_NE(RunUntil(b, MOVER_POS1), -1);
	// There is no "4" here, unlike in the team test above: the button goes back by its own wait,
	// without a second use to announce the return.
	EXPECT_EQ(gui.states, (std::vector<std::string>{"3", "2", "1"}));
	screenEnt->GetRenderEntity()->guis[0] = shipped;
}

TEST_F(BinaryMoverTest, ArrivalsActivateTheTargetsAndTheOpenedClosedAndBlockedKeys) {
	Load(Door("d",
	          "\"no_touch\" \"1\" \"time\" \"0.2\" \"wait\" \"0.2\" \"target\" \"t\" \"triggerOpened\" \"o\" "
	          "\"triggerClosed\" \"c\" \"triggerBlocked\" \"b\"") +
	     Ent("\"classname\" \"crush_probe\" \"name\" \"t\"") + Ent("\"classname\" \"crush_probe\" \"name\" \"o\"") +
	     Ent("\"classname\" \"crush_probe\" \"name\" \"c\"") + Ent("\"classname\" \"crush_probe\" \"name\" \"b\"") +
	     Ent("\"classname\" \"crush_probe\" \"name\" \"user\""));
	Tick();
	kuDoor* d = Find("d");
	Log().clear();
	// A separate entity is the activator, so the log can show that the door remembers who used it
	// and passes that entity on, even for events that come later, such as the closing.
	d->ProcessEvent(&EV_Activate, gameLocal.FindEntity("user"));
	ASSERT_NE(RunUntil(d, MOVER_POS2), -1);
	Tick();
	// the door's own use fires its targets, and so does its arrival
	EXPECT_EQ(Log(), (std::vector<std::string>{"t activated by user", "d snd_open", "d snd_opened",
	                                           "t activated by user", "o activated by user"}));
	Log().clear();
	ASSERT_NE(RunUntil(d, MOVER_POS1), -1);
	Tick();
	// The way home fires "triggerClosed" and leaves the plain target alone; "t" is activated by
	// the use and by the opening arrival.
	EXPECT_EQ(Log(), (std::vector<std::string>{"d snd_close", "c activated by user"}));
	Log().clear();
	d->SetBlocked(true);
	Tick();
	EXPECT_TRUE(d->IsBlocked());
	// The block has no user of its own, so the activator remembered from the earlier use is passed
	// on here too.
	EXPECT_EQ(Log(), std::vector<std::string>{"b activated by user"});
}

TEST_F(BinaryMoverTest, TeamStatesTimesAndSoundsEqualTheReferenceModel) {
	struct case_t {
		const char* what;
		const char* keys;
		int ticks;
		// Each pair holds a tick number and what is done right after that tick. Several pairs may
		// share a tick and are then carried out in list order: "turned back at once" uses the door
		// and closes it after tick 1 with no time passing between the two.
		std::vector<std::pair<int, std::string>> actions;  // after the tick, from 1
	};
	const std::vector<case_t> cases = {
	    {"open, wait, close", "\"time\" \"0.5\" \"wait\" \"1\"", 150, {{2, "use"}}},
	    {"reversed while opening and again while closing",
	     "\"time\" \"1\" \"wait\" \"2\"",
	     200,
	     {{1, "use"}, {20, "use"}, {30, "use"}}},
	    {"toggle", "\"time\" \"0.3\" \"toggle\" \"1\"", 150, {{1, "use"}, {60, "use"}, {100, "use"}}},
	    {"a use at the end restarts the wait",
	     "\"time\" \"0.3\" \"wait\" \"1\"",
	     200,
	     {{1, "use"}, {40, "use"}, {70, "use"}}},
	    {"wait -1 stays", "\"time\" \"0.3\" \"wait\" \"-1\"", 120, {{1, "use"}, {60, "use"}, {90, "close"}}},
	    {"sent to either end",
	     "\"time\" \"0.4\" \"wait\" \"0.5\"",
	     150,
	     {{1, "open"}, {5, "close"}, {12, "open"}, {13, "open"}, {60, "close"}}},
	    {"turned back at once", "\"time\" \"0.4\" \"wait\" \"0.5\"", 60, {{1, "use"}, {1, "close"}, {3, "use"}}},
	    {"at 50 Hz", "\"time\" \"0.37\" \"wait\" \"0.25\"", 120, {{3, "use"}, {15, "use"}}},
	};
	for (const case_t& c : cases) {
		// 6000 runs the game at 60 ticks a second and 5000 at 50, which makes a tick 20 ms. It has
		// to be set before Load, because a door's duration is fitted to ticks while it spawns.
		com_engineHz_denominator = std::string(c.what) == "at 50 Hz" ? 5000 : 6000;
		const std::string team = std::string("\"team\" \"t\" \"no_touch\" \"1\" \"movedir\" \"90\" ") + c.keys;
		Load(Ent("\"classname\" \"model_door\" \"name\" \"a\" \"origin\" \"0 0 0\" \"mins\" \"-3 -31 -47\" "
		         "\"maxs\" \"3 31 47\" " +
		         team) +
		     Ent("\"classname\" \"model_door\" \"name\" \"b\" \"origin\" \"0 64 0\" \"mins\" \"-3 -31 -47\" "
		         "\"maxs\" \"3 31 47\" " +
		         team));
		Tick();
		kuDoor* a = Find("a");
		kuDoor* b = Find("b");
		// The model is given the duration and wait that the door ended up with, not the map keys.
		// It therefore checks states, times and sounds, while the fitting of durations to ticks
		// has its own test below.
		std::string input =
		    va("mover %d %s %d\n", a->GetDuration(), va("%g", a->GetWait()), a->spawnArgs.GetBool("toggle") ? 1 : 0);
		std::string ticks = "ticks " + std::to_string(Now());
		Log().clear();
		for (int i = 1; i <= c.ticks; i++) {
			Tick();
			// The real time of each tick is handed over too, so the model need not copy how the
			// game rounds a tick to whole milliseconds.
			ticks += " " + std::to_string(Now());
			for (const auto& [after, action] : c.actions) {
				if (after != i) {
					continue;
				}
				input += "after " + std::to_string(i) + " " + action + "\n";
				if (action == "use") {
					// Actions go to the slave on purpose, so every case also checks that use,
					// opening and closing reach the master.
					b->ProcessEvent(&EV_Activate, b);  // forwarded to the master
				} else if (action == "open") {
					b->Open();
				} else {
					b->Close();
				}
			}
			EXPECT_EQ(a->GetMoverState(), b->GetMoverState()) << c.what << " at " << Now();
		}
		input += ticks + "\n";
		// The input reaches the tool as a here-document. The quotes around END stop the shell from
		// expanding anything in it. The closing END must stand alone on its line, which is why the
		// input has to end in a newline.
		const std::string model =
		    kuPythonTool::Shell(kuPythonTool::Python() + " tools/binary_mover_model.py <<'END'\n" + input + "END\n");
		std::string got;
		for (const std::string& line : Log()) {
			got += line + "\n";
		}
		EXPECT_EQ(got, model) << c.what << "\n" << input;
		gameLocal.MapShutdown();
	}
}

// ---- doors ------------------------------------------------------------------------------------

TEST_F(BinaryMoverTest, DoorTravelAndDurationFollowBoundsDirectionLipAndSpeed) {
	struct case_t {
		const char* keys;
		kuVec3 travel;
		int duration;
	};
	// The travel is the door's size along the direction less a lip of 8 unless one is given, and
	// the time is rounded up to whole ticks. Upwards that is 96 - 8 = 88 units, 220 ms at 400 a
	// second or 13.2 ticks, so 14 ticks, cut to 233 ms. A "time" key replaces the speed, and a
	// duration never falls below 1 here.
	const case_t cases[] = {
	    {"\"movedir\" \"90\"", {0, 56, 0}, 150},  // 56 units at 400 a second: 140 ms, snapped to ticks
	    {"\"movedir\" \"-1\"", {0, 0, 88}, 233},  // 220 ms
	    {"\"movedir\" \"-2\" \"lip\" \"16\"", {0, 0, -80}, 200},
	    {"\"movedir\" \"0\" \"speed\" \"0\"", {0, 0, 0}, 1},  // 8 deep less the lip: no way at all
	    {"\"angle\" \"180\" \"speed\" \"10\" \"lip\" \"0\"", {-8, 0, 0}, 800},
	    {"\"movedir\" \"90\" \"time\" \"2\"", {0, 56, 0}, 2000},
	    {"\"movedir\" \"90\" \"time\" \"0\"", {0, 56, 0}, 1},
	    {"\"movedir\" \"90\" \"speed\" \"0\"", {0, 56, 0}, 566},  // a speed of none is 100: 560 ms
	};
	for (const case_t& c : cases) {
		Load(Door("d", std::string("\"no_touch\" \"1\" ") + c.keys));
		kuDoor* d = Find("d");
		// The difference of the two positions is compared, so the result does not depend on where
		// the door stands.
		ExpectVec(d->GetPos2() - d->GetPos1(), c.travel, 1e-3f, c.keys);
		EXPECT_EQ(d->GetDuration(), c.duration) << c.keys;
		gameLocal.MapShutdown();
	}
}

TEST_F(BinaryMoverTest, ATeamSharesOneTriggerWidenedAlongItsThinnestAxis) {
	const std::string keys = "\"team\" \"double\" \"movedir\" \"90\"";
	Load(Door("left", keys, "0 -32 0") + Door("right", keys, "0 32 0"));
	Tick();
	kuDoor* left = Find("left");
	kuDoor* right = Find("right");
	ASSERT_NE(left->GetTrigger(), nullptr);
	EXPECT_EQ(right->GetTrigger(), nullptr) << "one volume for the team";
	EXPECT_EQ(left->GetTrigger()->GetId(), kuDoor::TRIGGER_ID);
	// Together the two doors measure 8 × 128 × 96, so x is the thinnest side and the volume is
	// widened along it.
	EXPECT_EQ(left->GetNormalAxisIndex(), 0);
	// both doors' bounds, 120 more on each side along x, from the master's origin
	const kuBounds& b = left->GetTrigger()->GetBounds();
	ExpectVec(b[0], kuVec3(-124, -32, -48), 1e-3f, "trigger min");
	// The doors reach from y = -64 to 64 in the world. Seen from the master at y = -32 that
	// becomes -32 to 96, so the box is lopsided although the pair is not. Along x it is 4 + 120 =
	// 124 each way.
	ExpectVec(b[1], kuVec3(124, 96, 48), 1e-3f, "trigger max");
	ExpectVec(left->GetTrigger()->GetOrigin(), kuVec3(0, -32, 0), 1e-3f, "at the master");

	// a touch of it by anyone opens the team; a touch of anything else does nothing
	kuEntity* world0 = gameLocal.world;
	trace_s other = TouchOf(0);
	// The world entity does the touching, because this volume asks for no particular kind of
	// entity; the id in the trace is what decides.
	left->ProcessEvent(&EV_Touch, world0, &other);
	EXPECT_EQ(left->GetMoverState(), MOVER_POS1);
	trace_s touch = TouchOf(kuDoor::TRIGGER_ID);
	left->ProcessEvent(&EV_Touch, world0, &touch);
	EXPECT_EQ(left->GetMoverState(), MOVER_1TO2);
	EXPECT_EQ(right->GetMoverState(), MOVER_1TO2);

	// "toggle" on one door of a team: no volume, and every door toggles
	gameLocal.MapShutdown();
	Load(Door("a", "\"team\" \"tg\"") + Door("b", "\"team\" \"tg\" \"toggle\" \"1\"", "0 64 0"));
	Tick();
	EXPECT_EQ(Find("a")->GetTrigger(), nullptr);
	EXPECT_TRUE(Find("a")->spawnArgs.GetBool("toggle"));
	EXPECT_TRUE(Find("b")->spawnArgs.GetBool("toggle"));
}

// Every contents query meets a trigger: shapes are not modelled here, bounds decide what is touched.
class TriggerContents : public kuRecording::CollisionModels {
public:
	int Contents(const kuVec3&, const kuTraceModel*, const kuMat3&, int, int, const kuVec3&, const kuMat3&) override {
		return CONTENTS_TRIGGER;
	}
};

// The volumes are clip models of the mover's own, beside its physics: what moves into one touches it as a
// trigger, through the clip world.
TEST_F(BinaryMoverTest, WhatMovesIntoTheVolumeOfADoorOrAPlatformTouchesIt) {
	TriggerContents contents;
	kuCollisionModelManager* const saved = collisionModelManager;
	// The collision manager is a global, so the real one is kept and must be back in place before
	// "contents" goes out of scope at the end of the test.
	collisionModelManager = &contents;
	// an activator inside the door's volume, clear of its body; another far from it
	Load(Door("d", "", "300 0 0") + Ent("\"classname\" \"activator\" \"name\" \"near\" \"origin\" \"380 0 0\"") +
	     Ent("\"classname\" \"activator\" \"name\" \"far\" \"origin\" \"700 0 0\""));
	// The door's volume reaches 124 to each side of x = 300, that is from 176 to 424, and its body
	// just from 296 to 304. The activator at 380 is inside the first and clear of the second, and
	// the one at 700 is outside both.
	Tick(3);
	kuDoor* d = Find("d");
	ASSERT_NE(d->GetTrigger(), nullptr);
	EXPECT_NE(d->GetMoverState(), MOVER_POS1) << "the activator opened the door";
	EXPECT_FALSE(gameLocal.FindEntity("near")->IsActive()) << "it touched once and stopped";
	EXPECT_TRUE(gameLocal.FindEntity("far")->IsActive()) << "nothing to touch";
	gameLocal.MapShutdown();

	// a locked door's small volume plays its sound for a player
	Load(Door("locked", "\"locked\" \"1\" \"snd_locked\" \"bzz\"", "300 0 0"), true);
	Tick();
	ASSERT_NE(Find("locked")->GetSoundTrigger(), nullptr);
	Log().clear();
	// The sound volume reaches 64 from the door along x, so 330 lies inside it. The point is
	// inside the wide volume too, but a locked door ignores that one, which the unchanged state
	// below confirms.
	Player()->GetPhysics()->SetOrigin(kuVec3(330, 0, -40));
	EXPECT_TRUE(Player()->TouchTriggers());
	EXPECT_EQ(Log(), std::vector<std::string>{"locked snd_locked"});
	EXPECT_EQ(Find("locked")->GetMoverState(), MOVER_POS1);
	gameLocal.MapShutdown();

	// a player standing on a platform's volume raises it
	Load(Ent("\"classname\" \"plat\" \"name\" \"p\" \"origin\" \"-300 0 100\" \"mins\" \"-64 -64 -8\" \"maxs\" "
	         "\"64 64 8\" \"height\" \"64\""),
	     true);
	Tick();
	kuPlat* p = static_cast<kuPlat*>(gameLocal.FindEntity("p"));
	ASSERT_NE(p->GetTrigger(), nullptr);
	// The platform starts 64 below its map height of 100, at 36, and its top is 8 higher, at 44:
	// the player's feet stand right on it. The volume reaches from 28 to 52 and so takes them in.
	Player()->GetPhysics()->SetOrigin(kuVec3(-300, 0, 44));
	const bool touched = Player()->TouchTriggers();
	collisionModelManager = saved;
	EXPECT_TRUE(touched);
	EXPECT_EQ(p->GetMoverState(), MOVER_1TO2);
}

TEST_F(BinaryMoverTest, ThinnestAxisPicksTheLowerOnTies) {
	struct case_t {
		const char* bounds;
		int axis;
	};
	// A tie goes to the axis that comes first: at 16 × 16 × 96 x wins over y, and at 64 × 16 × 16
	// y wins over z. The outer bounds add the same to each side, so they do not change the choice.
	const case_t cases[] = {
	    {"\"mins\" \"-4 -32 -48\" \"maxs\" \"4 32 48\"", 0}, {"\"mins\" \"-32 -4 -48\" \"maxs\" \"32 4 48\"", 1},
	    {"\"mins\" \"-32 -32 -4\" \"maxs\" \"32 32 4\"", 2}, {"\"mins\" \"-8 -8 -48\" \"maxs\" \"8 8 48\"", 0},
	    {"\"mins\" \"-32 -8 -8\" \"maxs\" \"32 8 8\"", 1},
	};
	for (const case_t& c : cases) {
		Load(Door("d", "", "300 0 0", c.bounds));
		Tick();
		ASSERT_NE(Find("d")->GetTrigger(), nullptr) << c.bounds;
		EXPECT_EQ(Find("d")->GetNormalAxisIndex(), c.axis) << c.bounds;
		gameLocal.MapShutdown();
	}
}

// "locked" holds a number, not just yes or no. An activation clears 1 and 2 alike, but after 2 it
// stops there and a further use is needed to open the door.
TEST_F(BinaryMoverTest, LocksHoldTheDoorAndActivationUnlocksItOpeningUnlessTheLockWasTwo) {
	Load(Door("one", "\"locked\" \"1\" \"snd_locked\" \"bzz\" \"buddy\" \"lamp\"") +
	     Door("two", "\"locked\" \"2\" \"no_touch\" \"1\"", "300 0 0") +
	     Ent("\"classname\" \"target_null\" \"name\" \"lamp\""));
	Tick();
	kuDoor* one = Find("one");
	kuDoor* two = Find("two");
	EXPECT_EQ(one->IsLocked(), 1);
	ASSERT_NE(one->GetSoundTrigger(), nullptr);
	EXPECT_EQ(one->GetSoundTrigger()->GetId(), kuDoor::SOUND_TRIGGER_ID);
	EXPECT_TRUE(one->IsAASAreaClosed());
	one->ProcessEvent(Ev("isLocked"));
	// The event answers a script, so its result is read from the script program's return value, as
	// a float.
	EXPECT_EQ(*gameLocal.program.ReturnDef()->value.floatPtr, 1.0f);

	// the big volume does nothing while locked
	trace_s touch = TouchOf(kuDoor::TRIGGER_ID);
	one->ProcessEvent(&EV_Touch, gameLocal.world, &touch);
	EXPECT_EQ(one->GetMoverState(), MOVER_POS1);

	Log().clear();
	two->ProcessEvent(&EV_Activate, two);
	EXPECT_EQ(two->IsLocked(), 0);
	EXPECT_EQ(two->GetMoverState(), MOVER_POS1) << "lock 2: unlocked, not opened";
	one->ProcessEvent(&EV_Activate, one);
	EXPECT_EQ(one->IsLocked(), 0);
	EXPECT_EQ(one->GetMoverState(), MOVER_1TO2) << "lock 1: unlocked and opened";
	EXPECT_FALSE(one->IsAASAreaClosed());
	EXPECT_EQ(gameLocal.FindEntity("lamp")->GetRenderEntity()->materialParms[7], 1.0f);
	// The order matters: the unlocking sound comes before the opening one, and the door that had
	// lock 2 has no opening sound at all.
	EXPECT_EQ(Log(), (std::vector<std::string>{"two snd_unlocked", "one snd_unlocked", "one snd_open"}));

	// "lock" closes an open door and locks it
	ASSERT_NE(RunUntil(one, MOVER_POS2), -1);
	// Sent on the very tick the door reached its second position, so the closing that follows
	// comes from the lock and not from a timed return.
	one->ProcessEvent(Ev("lock"), 1);
	EXPECT_EQ(one->IsLocked(), 1);
	EXPECT_EQ(one->GetMoverState(), MOVER_2TO1);
}

TEST_F(BinaryMoverTest, ALockedDoorPlaysItsLockedSoundAtMostOnceInTenSecondsAndOnlyForPlayers) {
	Load(Door("d", "\"locked\" \"1\" \"snd_locked\" \"bzz\""), true);
	Tick();
	kuDoor* d = Find("d");
	trace_s touch = TouchOf(kuDoor::SOUND_TRIGGER_ID);
	Log().clear();
	d->ProcessEvent(&EV_Touch, gameLocal.world, &touch);
	EXPECT_TRUE(Log().empty()) << "not a player";
	const int first = Now();
	std::vector<int> played;
	// The player touches the volume on each tick for 25 seconds. A sound that may repeat once more
	// than 10 seconds have passed fits in three times, at about 0, 10 and 20 seconds.
	for (int i = 0; i < 60 * 25; i++) {
		const size_t before = Log().size();
		d->ProcessEvent(&EV_Touch, Player(), &touch);
		if (Log().size() != before) {
			played.push_back(Now() - first);
		}
		Tick();
	}
	ASSERT_EQ(played.size(), 3u);
	EXPECT_EQ(played[0], 0);
	// The gap must be longer than 10000 ms, not equal to it, and the next tick after that plays
	// the sound.
	EXPECT_GT(played[1], 10000);
	EXPECT_LE(played[1], 10000 + 17);
	EXPECT_GT(played[2] - played[1], 10000);
	EXPECT_EQ(Log()[0], "d snd_locked");
}

TEST_F(BinaryMoverTest, ASyncLockedDoorWaitsForTheOtherToBeShut) {
	Load(Door("main", "\"no_touch\" \"1\" \"time\" \"0.2\" \"wait\" \"0.5\"") +
	     Door("sync", "\"syncLock\" \"main\" \"time\" \"0.2\"", "300 0 0"));
	Tick();
	kuDoor* main = Find("main");
	kuDoor* sync = Find("sync");
	main->ProcessEvent(&EV_Activate, main);
	trace_s touch = TouchOf(kuDoor::TRIGGER_ID);
	// The second door has no "no_touch" key and so opens by its volume. The same touch is sent
	// three times, and only the state of the other door differs between them.
	sync->ProcessEvent(&EV_Touch, gameLocal.world, &touch);
	EXPECT_EQ(sync->GetMoverState(), MOVER_POS1) << "the other is opening";
	ASSERT_NE(RunUntil(main, MOVER_POS2), -1);
	sync->ProcessEvent(&EV_Touch, gameLocal.world, &touch);
	EXPECT_EQ(sync->GetMoverState(), MOVER_POS1) << "the other is open";
	ASSERT_NE(RunUntil(main, MOVER_POS1), -1);
	sync->ProcessEvent(&EV_Touch, gameLocal.world, &touch);
	EXPECT_EQ(sync->GetMoverState(), MOVER_1TO2);
}

TEST_F(BinaryMoverTest, ABlockedDoorReversesOrAsACrusherKeepsOnAndHurtsOnlyWithDamage) {
	struct case_t {
		const char* keys;
		moverState_t after;
		std::vector<std::string> log;
	};
	// "wait" 0 makes the door start back as soon as it has opened, so each case is blocked on its
	// way home. Without "crusher" it turns to opening again; with it the door goes on closing and
	// makes no new sound. Damage is dealt when the key gives some, with or without "crusher".
	const std::vector<case_t> cases = {
	    {"", MOVER_1TO2, {"d snd_open"}},
	    {"\"damage\" \"4\"", MOVER_1TO2, {"d snd_open", "damage d damage_moverCrush 4.000000"}},
	    {"\"crusher\" \"1\" \"damage\" \"5\"", MOVER_2TO1, {"damage d damage_moverCrush 5.000000"}},
	    {"\"crusher\" \"1\"", MOVER_2TO1, {}},
	};
	for (const case_t& c : cases) {
		Load(Door("d", std::string("\"no_touch\" \"1\" \"time\" \"0.5\" \"wait\" \"0\" ") + c.keys) +
		     Ent("\"classname\" \"crush_probe\" \"name\" \"probe\""));
		Tick();
		kuDoor* d = Find("d");
		kuEntity* probe = gameLocal.FindEntity("probe");
		d->ProcessEvent(&EV_Activate, d);
		ASSERT_NE(RunUntil(d, MOVER_2TO1), -1) << c.keys;
		// Part of the way has to be behind the door before it is blocked. Turned at the very start
		// of its return, it would be back at once, and the state would be MOVER_POS2 instead of
		// MOVER_1TO2.
		Tick(5);
		Log().clear();
		// Both block events are sent together; the expected logs list the sound of the turn before
		// the damage.
		d->ProcessEvent(&EV_TeamBlocked, d, probe);
		d->ProcessEvent(&EV_PartBlocked, probe);
		EXPECT_TRUE(d->IsBlocked()) << c.keys;
		EXPECT_EQ(d->GetMoverState(), c.after) << c.keys;
		EXPECT_EQ(Log(), c.log) << c.keys;
		gameLocal.MapShutdown();
	}
}

TEST_F(BinaryMoverTest, ThePortalIsShutWhileTheDoorIsAndTheNavigationAreasFollowTheLock) {
	Load(Door("d", "\"time\" \"0.2\" \"wait\" \"0.5\" \"no_touch\" \"1\""));
	Tick();
	kuDoor* d = Find("d");
	EXPECT_EQ(d->GetAreaPortal(), 1);
	// In this test 7 is the state of a portal whose door is shut and 0 that of an open one. The
	// portal shuts again on arrival, not when the closing starts, so the room behind stays visible
	// through the gap.
	EXPECT_EQ(world.GetPortalState(1), 7);
	EXPECT_TRUE(d->IsAASAreaClosed()) << "a door that opens only by activation shuts its areas";
	d->ProcessEvent(&EV_Activate, d);
	EXPECT_EQ(world.GetPortalState(1), 0) << "open as soon as it starts";
	EXPECT_FALSE(d->IsAASAreaClosed());
	ASSERT_NE(RunUntil(d, MOVER_POS2), -1);
	EXPECT_EQ(world.GetPortalState(1), 0);
	ASSERT_NE(RunUntil(d, MOVER_2TO1), -1);
	EXPECT_EQ(world.GetPortalState(1), 0) << "still open while closing";
	ASSERT_NE(RunUntil(d, MOVER_POS1), -1);
	EXPECT_EQ(world.GetPortalState(1), 7);
	EXPECT_TRUE(d->IsAASAreaClosed());

	d->Hide();
	EXPECT_EQ(world.GetPortalState(1), 0) << "a hidden door blocks nothing";
	EXPECT_FALSE(d->IsAASAreaClosed());
	d->Show();
	EXPECT_EQ(world.GetPortalState(1), 7);

	// a touch door: areas open while shut and unlocked, shut while locked
	gameLocal.MapShutdown();
	Load(Door("t", ""));
	Tick();
	EXPECT_FALSE(Find("t")->IsAASAreaClosed());
	// For a touch door the areas depend on the lock: whoever walks up opens it, so routes may lead
	// through while it is shut. Locking and unlocking must update the areas even though the door
	// does not move.
	Find("t")->Lock(1);
	EXPECT_TRUE(Find("t")->IsAASAreaClosed());
	Find("t")->Lock(0);
	EXPECT_FALSE(Find("t")->IsAASAreaClosed());
}

TEST_F(BinaryMoverTest, ABinaryMoverThatNoSubclassTimedMovesInAMillisecondAndStaysFinite) {
	Load(Ent(
	    "\"classname\" \"binary\" \"name\" \"plain\" \"origin\" \"300 0 0\" \"mins\" \"-8 -8 -8\" \"maxs\" \"8 8 8\""));
	Tick();
	kuMover_Binary* m = static_cast<kuMover_Binary*>(gameLocal.FindEntity("plain"));
	ASSERT_NE(m, nullptr);
	// No subclass has set a speed or time here, and the duration is still 1 rather than 0, so
	// motion worked out over the duration has no zero to divide by.
	EXPECT_EQ(m->GetDuration(), 1);
	m->ProcessEvent(&EV_Activate, m);
	EXPECT_EQ(m->GetMoverState(), MOVER_1TO2);
	Tick(5);
	const kuVec3& o = m->GetPhysics()->GetOrigin();
	// isfinite is false for infinity and for NaN, so either of them in any coordinate fails the
	// check.
	EXPECT_TRUE(std::isfinite(o.x) && std::isfinite(o.y) && std::isfinite(o.z));
}

TEST_F(BinaryMoverTest, AStartOpenDoorRestsOpenWithItsPositionsSwapped) {
	Load(Door("d", "\"start_open\" \"1\" \"movedir\" \"90\" \"no_touch\" \"1\" \"wait\" \"-1\""));
	Tick(2);
	kuDoor* d = Find("d");
	// The first position is always the resting one. With "start_open" it is the place 56 units
	// along the direction, and the second position is the map origin, so a use moves the door
	// shut.
	ExpectVec(d->GetPos1(), kuVec3(0, 56, 0), 1e-3f, "rests where it would open to");
	ExpectVec(d->GetPos2(), kuVec3(0, 0, 0), 1e-3f, "closes into the doorway");
	ExpectVec(d->GetPhysics()->GetOrigin(), kuVec3(0, 56, 0), 1e-3f, "placed open");
}

TEST_F(BinaryMoverTest, ASpectatorPassesThroughAShutDoorToTheOtherSideOnceASecond) {
	Load(Door("d", ""), true);
	Tick();
	kuDoor* d = Find("d");
	kuPlayer* p = Player();
	// Put far into the past, because the map has just started and a last teleport at time 0 would
	// still lie within the one-second limit.
	p->lastSpectateTeleport = -5000;
	trace_s from = TouchOf(0, kuVec3(-50, 0, 0));
	d->ProcessEvent(Ev("spectatorTouch"), p, &from);
	// the volume spans x -125..125 (its absolute bounds): from the negative side it goes halfway towards the
	// maximum
	EXPECT_NEAR(p->GetPhysics()->GetOrigin().x, 62.5f, 1e-3f);
	EXPECT_EQ(p->lastSpectateTeleport, Now());
	trace_s back = TouchOf(0, kuVec3(50, 0, 0));
	d->ProcessEvent(Ev("spectatorTouch"), p, &back);
	EXPECT_NEAR(p->GetPhysics()->GetOrigin().x, 62.5f, 1e-3f) << "not twice within a second";
	// 60 ticks make exactly one second at 60 a second; one more takes the time past the limit.
	Tick(61);
	d->ProcessEvent(Ev("spectatorTouch"), p, &back);
	EXPECT_NEAR(p->GetPhysics()->GetOrigin().x, -62.5f, 1e-3f);
}

TEST_F(BinaryMoverTest, ARouteThroughADoorwayFailsWhileItsDoorIsShutOrLockedAndIsFoundOnceItOpens) {
	// three rooms in a row with a door area in each wall, at x = 256 and 512
	const std::string nav = kuPythonTool::Shell(kuPythonTool::Python() + " tools/make_door_map.py --nav 3 1");
	// If the tool could not run there would be no navigation text, Load would then write no file,
	// and the route checks would fail for the wrong reason.
	ASSERT_NE(nav.find("areas"), std::string::npos) << nav;
	Load(Door("shut", "\"no_touch\" \"1\" \"movedir\" \"90\" \"time\" \"0.2\" \"wait\" \"0.5\"", "256 0 0") +
	         Door("locked", "\"locked\" \"1\" \"movedir\" \"-1\" \"time\" \"0.2\" \"wait\" \"-1\"", "512 0 0"),
	     false, nav);
	Tick();
	kuAAS* aas = gameLocal.GetAAS("aas48");
	ASSERT_NE(aas, nullptr);
	// One point in each room, between the walls at 256 and 512. Each must lie in a real area,
	// since an area number of 0 or less could not be routed from.
	const kuVec3 in[3] = {kuVec3(100, 0, -90), kuVec3(384, 0, -90), kuVec3(640, 0, -90)};
	int areas[3];
	for (int i = 0; i < 3; i++) {
		areas[i] = aas->PointAreaNum(in[i]);
		ASSERT_GT(areas[i], 0) << i;
	}
	// Asks just whether there is a route between two rooms. The travel time and the first step are
	// results the call has to hand back, and they are dropped.
	const auto routes = [&](int from, int to) {
		int time = 0;
		const kuReachability* reach = nullptr;
		return aas->RouteToGoalArea(areas[from], in[from], areas[to], TRAVEL_WALK | TRAVEL_AIR, time, &reach);
	};
	EXPECT_FALSE(routes(0, 1)) << "a door that opens only by use is shut to routing";
	EXPECT_FALSE(routes(1, 2)) << "a locked door";
	kuDoor* shut = Find("shut");
	shut->ProcessEvent(&EV_Activate, shut);
	EXPECT_TRUE(routes(0, 1)) << "open as it starts to open";
	EXPECT_TRUE(routes(1, 0));
	ASSERT_NE(RunUntil(shut, MOVER_POS1), -1);
	EXPECT_FALSE(routes(0, 1)) << "shut again";

	kuDoor* locked = Find("locked");
	locked->ProcessEvent(&EV_Activate, locked);
	EXPECT_TRUE(routes(1, 2)) << "unlocked and opening";
	EXPECT_FALSE(routes(0, 2)) << "the first door is still shut";
	shut->ProcessEvent(&EV_Activate, shut);
	// The way from the first room to the third goes through both doorways, so it is found when
	// both doors are open at the same time. The second door stays open by its "wait" of -1, and
	// the first is opened again for this check.
	EXPECT_TRUE(routes(0, 2)) << "both open";
	locked->ProcessEvent(Ev("lock"), 1);
	// The "lock" event also closes the open door, and the route is checked once it is really shut.
	ASSERT_NE(RunUntil(locked, MOVER_POS1), -1);
	EXPECT_FALSE(routes(1, 2)) << "locked and shut again";
}

// ---- platforms --------------------------------------------------------------------------------

TEST_F(BinaryMoverTest, PlatformTravelAndTriggerComeFromItsBounds) {
	struct case_t {
		const char* bounds;
		const char* keys;
		float travel;
		kuBounds trigger;  // relative to the platform
	};
	// Travel is "height" when given, otherwise the platform's own height less a lip of 8: 72 - 8 =
	// 64. The volume is drawn in by 33 on each side and raised by 8, so -64 to 64 becomes -31 to
	// 31. A platform 64 wide would come out as 1 to -1; a side turned inside out like that becomes
	// 0 to 1 around the middle.
	const case_t cases[] = {
	    {"\"mins\" \"-32 -32 -8\" \"maxs\" \"32 32 8\"", "", 8, kuBounds(kuVec3(0, 0, -8), kuVec3(1, 1, 16))},
	    {"\"mins\" \"-64 -64 -36\" \"maxs\" \"64 64 36\"", "", 64, kuBounds(kuVec3(-31, -31, -36), kuVec3(31, 31, 44))},
	    {"\"mins\" \"-64 -20 -8\" \"maxs\" \"64 20 8\"", "\"height\" \"100\"", 100,
	     kuBounds(kuVec3(-31, 0, -8), kuVec3(31, 1, 16))},
	    {"\"mins\" \"-64 -64 -8\" \"maxs\" \"64 64 8\"", "\"lip\" \"0\"", 16,
	     kuBounds(kuVec3(-31, -31, -8), kuVec3(31, 31, 16))},
	};
	for (const case_t& c : cases) {
		Load(Ent(std::string("\"classname\" \"plat\" \"name\" \"p\" \"origin\" \"-300 0 100\" ") + c.bounds + " " +
		         c.keys));
		kuPlat* p = static_cast<kuPlat*>(gameLocal.FindEntity("p"));
		ExpectVec(p->GetPos2(), kuVec3(-300, 0, 100), 1e-3f, c.bounds);
		// The map places a platform at its top. The second position is that place and the first
		// lies below it, so an untouched platform waits at the bottom, which is why its body is
		// checked against the first position.
		ExpectVec(p->GetPos1(), kuVec3(-300, 0, 100 - c.travel), 1e-3f, c.bounds);
		ExpectVec(p->GetPhysics()->GetOrigin(), p->GetPos1(), 1e-3f, "starts at the bottom");
		EXPECT_EQ(p->GetAccelTime(), 250);
		ASSERT_NE(p->GetTrigger(), nullptr);
		const kuBounds& b = p->GetTrigger()->GetBounds();
		ExpectVec(b[0], c.trigger[0], 1e-3f, std::string(c.bounds) + " trigger min");
		ExpectVec(b[1], c.trigger[1], 1e-3f, std::string(c.bounds) + " trigger max");
		gameLocal.MapShutdown();
	}
	Load(
	    Ent("\"classname\" \"plat\" \"name\" \"p\" \"origin\" \"-300 0 100\" \"mins\" \"-64 -64 -8\" \"maxs\" "
	        "\"64 64 8\" \"no_touch\" \"1\""));
	EXPECT_EQ(static_cast<kuPlat*>(gameLocal.FindEntity("p"))->GetTrigger(), nullptr);
}

TEST_F(BinaryMoverTest, APlatformRisesOnlyForALivingPlayerAtTheBottomAndReversesWhenBlocked) {
	Load(Ent("\"classname\" \"plat\" \"name\" \"p\" \"origin\" \"-300 0 100\" \"mins\" \"-64 -64 -8\" \"maxs\" "
	         "\"64 64 8\" \"height\" \"64\" \"damage\" \"0\"") +
	         Ent("\"classname\" \"crush_probe\" \"name\" \"probe\""),
	     true);
	Tick();
	kuPlat* p = static_cast<kuPlat*>(gameLocal.FindEntity("p"));
	kuEntity* probe = gameLocal.FindEntity("probe");
	trace_s touch = TouchOf(kuPlat::TRIGGER_ID);
	p->ProcessEvent(&EV_Touch, probe, &touch);
	EXPECT_EQ(p->GetMoverState(), MOVER_POS1) << "not a player";
	// Health is set to 0 for one touch and put back, so the only difference between this refusal
	// and the later success is whether the player is alive.
	Player()->health = 0;
	p->ProcessEvent(&EV_Touch, Player(), &touch);
	EXPECT_EQ(p->GetMoverState(), MOVER_POS1) << "a dead player";
	Player()->health = 100;
	trace_s body = TouchOf(0);
	p->ProcessEvent(&EV_Touch, Player(), &body);
	EXPECT_EQ(p->GetMoverState(), MOVER_POS1) << "its body is not its volume";
	Log().clear();
	p->ProcessEvent(&EV_Touch, Player(), &touch);
	EXPECT_EQ(p->GetMoverState(), MOVER_1TO2);
	EXPECT_EQ(Log(), std::vector<std::string>{"p snd_open"});

	Tick(10);
	// A touch while the platform is moving must not restart the motion. An unchanged start time
	// shows that more surely than the state, which would be the same either way.
	const int stateStart = p->GetStateStartTime();
	p->ProcessEvent(&EV_Touch, Player(), &touch);
	EXPECT_EQ(p->GetStateStartTime(), stateStart) << "only at the bottom";
	Log().clear();
	p->ProcessEvent(&EV_TeamBlocked, p, probe);
	p->ProcessEvent(&EV_PartBlocked, probe);
	EXPECT_EQ(p->GetMoverState(), MOVER_2TO1) << "reverses";
	EXPECT_EQ(Log(), std::vector<std::string>{"p snd_close"}) << "and hurts nothing with damage 0";
	ASSERT_NE(RunUntil(p, MOVER_POS1), -1);
	// The bottom is 100 less the "height" of 64, which is 36.
	ExpectVec(p->GetPhysics()->GetOrigin(), kuVec3(-300, 0, 36), 1e-3f, "back at the bottom");
}

// ---- saves and snapshots ----------------------------------------------------------------------

TEST_F(BinaryMoverTest, ASaveComesBackByteForByteAndTheTeamMovesOnTheSame) {
	const std::string keys = "\"team\" \"pair\" \"time\" \"1\" \"movedir\" \"90\" \"guiTarget\" \"screen\" ";
	Load(Door("a", keys + "\"locked\" \"0\" \"snd_locked\" \"bzz\"") + Door("b", keys, "0 64 0") +
	     Ent("\"classname\" \"target_null\" \"name\" \"screen\"") +
	     Ent("\"classname\" \"plat\" \"name\" \"p\" \"origin\" \"-300 0 100\" \"mins\" \"-64 -64 -8\" \"maxs\" "
	         "\"64 64 8\""));
	Tick();
	Find("a")->ProcessEvent(&EV_Activate, Find("a"));
	// 20 ticks are a third of a second into a travel of one second, so the save is taken with the
	// team in motion.
	Tick(20);
	// The first round trip makes the running game a restored one. The comparison is then between
	// two saves of restored games, taken with no tick between them.
	ASSERT_TRUE(Restore(Save()));
	const save_t second = Save();
	ASSERT_TRUE(Restore(second));
	// The states are unpacked first, so the records themselves are compared and not the way they
	// were compressed.
	EXPECT_EQ(Inflate(second.state), Inflate(Save().state));

	kuDoor* a = Find("a");
	kuDoor* b = Find("b");
	EXPECT_EQ(b->GetMoveMaster(), a);
	EXPECT_EQ(a->GetActivateChain(), b);
	EXPECT_EQ(a->GetMoverState(), MOVER_1TO2);
	ASSERT_NE(a->GetTrigger(), nullptr);
	EXPECT_EQ(a->GetTrigger()->GetId(), kuDoor::TRIGGER_ID);
	ASSERT_NE(static_cast<kuPlat*>(gameLocal.FindEntity("p"))->GetTrigger(), nullptr);
	ASSERT_NE(RunUntil(b, MOVER_POS2), -1);
	// The second door stands at y = 64 and travels 64 - 8 = 56 units, so it ends at 120. Reaching
	// it shows that the restored motion went on from the middle.
	ExpectVec(b->GetPhysics()->GetOrigin(), kuVec3(0, 120, 0), 1e-3f, "b open");
}

TEST_F(BinaryMoverTest, AnOutOfMemoryAnywhereInARestoreOfDoorsAndPlatformsLeavesNothing) {
	const std::string keys = "\"team\" \"pair\" \"time\" \"1\" \"buddy\" \"screen\" \"guiTarget\" \"screen\" ";
	// away from the portal: the one-room world the restores go into has none
	Load(Door("a", keys + "\"locked\" \"1\" \"snd_locked\" \"bzz\"", "300 0 0") + Door("b", keys, "300 64 0") +
	     Ent("\"classname\" \"target_null\" \"name\" \"screen\"") +
	     Ent("\"classname\" \"plat\" \"name\" \"p\" \"origin\" \"-300 0 100\" \"mins\" \"-64 -64 -8\" \"maxs\" "
	         "\"64 64 8\""));
	Tick();
	Find("a")->ProcessEvent(&EV_Activate, Find("a"));
	// The use has unlocked the door and set the team moving, so the save holds doors in motion
	// with a lock sound volume, buddies and GUI targets, which all need memory on the way back.
	Tick(5);
	const save_t save = Save();
	gameLocal.MapShutdown();
	// into the one-room world: the two-room one's visibility set building is not under test here
	ExpectOutOfMemoryRestoresLeaveNothing(save, [&](kuFile* state, kuFile* strings) {
		return gameLocal.InitFromSaveGame(mapName.c_str(), &room, nullptr, state, strings, SAVEGAME_VERSION);
	});
}

TEST_F(BinaryMoverTest, DamagedCountsStatesAndAxesFailThroughTheReader) {
	// The odd values serve as marks to find places in the raw record: a wait of 7.5, a duration of
	// 700 and a "removeItem" number not likely to turn up by chance.
	Load(Door("d",
	          "\"movedir\" \"90\" \"time\" \"0.7\" \"buddy\" \"nobody\" \"wait\" \"7.5\" \"guiTarget\" \"screen\" "
	          "\"removeItem\" \"324508639\"") +
	     Ent("\"classname\" \"target_null\" \"name\" \"screen\""));
	Tick();
	const int screenId = gameLocal.GetSpawnId(gameLocal.FindEntity("screen"));
	const save_t save = Save();
	const bytes_t raw = Inflate(save.state);
	// the record: pos1, pos2, state, master, chain, five zeros, wait 7.5, damage 0, duration 700, ...
	size_t zeros = std::string::npos;
	// Goes through the record byte by byte, since flags and strings leave numbers at any offset. A
	// hit takes 32 bytes: five zeros, then 7.5 as a float's bits, the damage 0 and the duration
	// 700.
	for (size_t at = 0; at + 32 <= raw.size(); at++) {
		bool match = BE32(raw, at + 20) == 0x40F00000 && BE32(raw, at + 24) == 0 && BE32(raw, at + 28) == 700;
		for (int i = 0; i < 5 && match; i++) {
			match = BE32(raw, at + 4 * i) == 0;
		}
		if (match) {
			zeros = at;
			break;
		}
	}
	ASSERT_NE(zeros, std::string::npos);
	// State, master and chain are three numbers of 4 bytes right before the zeros, so the state
	// lies 12 bytes back. The door is at rest, hence the 0 expected next.
	const size_t state = zeros - 12;
	ASSERT_EQ(BE32(raw, state), 0);
	const size_t duration = zeros + 28;

	struct case_t {
		size_t at;
		int value;
		std::string error;
	};
	// after duration: accel, decel, activator, start time, team (empty: its length), enabled, thread, status
	const size_t buddyCount = duration + 4 * 6 + 1 + 4 + 4;
	ASSERT_EQ(BE32(raw, buddyCount), 1) << "one buddy";
	// the GUI target count ends the binary mover's record, before its one spawn identifier
	size_t guiCount = std::string::npos;
	for (size_t at = buddyCount; at + 8 <= raw.size() && guiCount == std::string::npos; at++) {
		// A count of 1 is too common to search for alone, so the screen's spawn identifier right
		// after it is part of the pattern.
		if (BE32(raw, at) == 1 && BE32(raw, at + 4) == screenId) {
			guiCount = at;
		}
	}
	ASSERT_NE(guiCount, std::string::npos);
	// the door's "removeItem", then the "syncLock" string, then the widened axis
	size_t axis = std::string::npos;
	for (size_t at = guiCount; at + 4 <= raw.size() && axis == std::string::npos; at++) {
		if (BE32(raw, at) == 324508639) {
			// 4 bytes for the number itself and 4 for the length of the empty "syncLock" string
			// lead to the axis.
			axis = at + 8;
		}
	}
	ASSERT_NE(axis, std::string::npos);
	ASSERT_EQ(BE32(raw, axis), 0);
	// Each field is tried on both sides of its range. The large count is positive and so passes a
	// test for negative numbers alone; it has to be refused before room is made for that many
	// entries.
	const std::vector<case_t> cases = {
	    {state, 4, "binary mover state 4 is not one of the four"},
	    {state, -1, "binary mover state -1 is not one of the four"},
	    {buddyCount, -1, "kuRestoreGame: bad buddy count -1"},
	    {buddyCount, 1 << 30, "kuRestoreGame: bad buddy count 1073741824"},
	    {guiCount, -1, "kuRestoreGame: bad GUI target count -1"},
	    {guiCount, 1 << 30, "kuRestoreGame: bad GUI target count 1073741824"},
	    {axis, 3, "door trigger axis 3 is not 0, 1 or 2"},
	    {axis, -1, "door trigger axis -1 is not 0, 1 or 2"},
	};
	for (const case_t& c : cases) {
		// A fresh copy for each case, so that one damage does not hide behind another and the
		// error is the one for this field.
		bytes_t damaged = raw;
		PutBE32(damaged, c.at, c.value);
		EXPECT_EQ(Error([&] { Restore({Deflate(damaged), save.strings}); }), c.error);
		for (int i = 0; i < MAX_GENTITIES; i++) {
			// A failed restore must leave no entity behind, even when others had been built before
			// the bad field was reached.
			ASSERT_EQ(gameLocal.entities[i], nullptr) << c.error;
		}
	}
	// The undamaged save still loads after all the failures, so none of them left something that
	// stands in the way of a later restore.
	EXPECT_TRUE(Restore(save));
}

TEST_F(BinaryMoverTest, SnapshotsCarryTheStateInThreeBitsAndAClientRefusesAStatePastTheFour) {
	const std::string keys = "\"no_touch\" \"1\" \"time\" \"1\" \"movedir\" \"90\"";
	Load(Door("server", keys) + Door("client", keys, "300 0 0"));
	Tick();
	kuDoor* server = Find("server");
	kuDoor* client = Find("client");
	server->ProcessEvent(&EV_Activate, server);
	Tick(3);

	unsigned char buffer[256];
	kuBitMsg msg;
	msg.InitWrite(buffer, sizeof(buffer));
	server->WriteToSnapshot(msg);
	kuBitMsg empty;
	unsigned char emptyBuffer[256];
	empty.InitWrite(emptyBuffer, sizeof(emptyBuffer));
	// The pose is written alone into a second message to learn its size, so this test need not
	// know how the physics packs it.
	server->GetMoverPhysics().WriteToSnapshot(empty);
	// After the pose come 3 bits of state and 24 of binding, 27 in all. They take 4 bytes and
	// leave 5 bits over, the same 5 that the independent reader reports below.
	EXPECT_EQ(msg.GetSize(), (empty.GetSize() * 8 + kuMover_Binary::STATE_BITS + 24 + 7) / 8) << "pose, state, binding";

	// the independent bit reader sees the same fields
	std::string hex;
	for (int i = 0; i < msg.GetSize(); i++) {
		hex += va("%02x", buffer[i]);
	}
	const std::string json = kuPythonTool::Shell(kuPythonTool::Python() + " tools/gamenet.py binarymover " + hex);
	const auto parseFloat = [](const char* p, char** end) { return strtof(p, end); };
	const auto parseInt = [](const char* p, char** end) { return static_cast<int>(strtol(p, end, 10)); };
	std::vector<float> origin;
	std::vector<int> state, master, left;
	ASSERT_TRUE(kuPythonTool::Numbers<float>(json, "origin", parseFloat, origin)) << json;
	ASSERT_TRUE(kuPythonTool::Numbers<int>(json, "state", parseInt, state)) << json;
	ASSERT_TRUE(kuPythonTool::Numbers<int>(json, "master", parseInt, master)) << json;
	ASSERT_TRUE(kuPythonTool::Numbers<int>(json, "bits_left", parseInt, left)) << json;
	ASSERT_EQ(origin.size(), 3u);
	EXPECT_EQ(kuVec3(origin[0], origin[1], origin[2]), server->GetPhysics()->GetOrigin()) << json;
	EXPECT_EQ(state, std::vector<int>{MOVER_1TO2}) << json;
	EXPECT_EQ(master, std::vector<int>{4095}) << "unbound: " << json;
	EXPECT_EQ(left, std::vector<int>{5}) << "the byte's padding alone";

	Log().clear();
	Tick();
	const int now = Now();
	kuBitMsg in;
	in.InitRead(buffer, msg.GetSize());
	client->ReadFromSnapshot(in);
	EXPECT_EQ(client->GetMoverState(), MOVER_1TO2);
	// The state's start is not sent: the client counts from its own clock at the moment it reads
	// the change.
	EXPECT_EQ(client->GetStateStartTime(), now) << "the client's own time";
	EXPECT_EQ(Log(), (std::vector<std::string>{"client snd_open", "client snd_open"}));

	// Three bits hold 0 to 7 but only 0 to 3 are states, so these values can arrive although no
	// door would send them. The client must keep its state and stay silent.
	for (int bad : {4, 5, 7}) {
		msg.InitWrite(buffer, sizeof(buffer));
		server->GetMoverPhysics().WriteToSnapshot(msg);
		msg.WriteBits(bad, kuMover_Binary::STATE_BITS);
		// The binding is written even after a bad state, so the message has its full length and
		// the state is the one thing wrong with it.
		msg.WriteBits(4095, 24);  // unbound
		in.InitRead(buffer, msg.GetSize());
		Log().clear();
		client->ReadFromSnapshot(in);
		EXPECT_EQ(client->GetMoverState(), MOVER_1TO2) << bad;
		EXPECT_TRUE(Log().empty()) << bad;
	}
	// an unchanged message changes nothing
	msg.InitWrite(buffer, sizeof(buffer));
	server->GetMoverPhysics().WriteToSnapshot(msg);
	// The state is a good one and differs from the client's, so it would be taken if the message
	// counted as changed. That shows the flag is what stops it.
	msg.WriteBits(MOVER_POS2, kuMover_Binary::STATE_BITS);
	msg.WriteBits(4095, 24);
	in.InitRead(buffer, msg.GetSize());
	in.SetHasChanged(false);
	client->ReadFromSnapshot(in);
	EXPECT_EQ(client->GetMoverState(), MOVER_1TO2);
}

TEST_F(BinaryMoverTest, TheIndependentReaderWalksTheDoorAndPlatformRecordsToTheByte) {
	Load(Door("d",
	          "\"movedir\" \"90\" \"time\" \"0.7\" \"wait\" \"2.5\" \"damage\" \"3\" \"buddy\" \"lamp\" "
	          "\"buddy2\" \"screen\" \"updateStatus\" \"2\" \"guiTarget\" \"screen\" \"locked\" \"1\" "
	          "\"snd_locked\" \"bzz\" \"requires\" \"keycard\" \"removeItem\" \"1\" \"syncLock\" \"p\"") +
	     Ent("\"classname\" \"target_null\" \"name\" \"screen\"") +
	     Ent("\"classname\" \"target_null\" \"name\" \"lamp\"") +
	     Ent("\"classname\" \"plat\" \"name\" \"p\" \"origin\" \"-300 0 100\" \"mins\" \"-64 -64 -8\" \"maxs\" "
	         "\"64 64 8\" \"wait\" \"1.5\""));
	Tick();
	kuDoor* d = Find("d");
	kuPlat* p = static_cast<kuPlat*>(gameLocal.FindEntity("p"));
	SaveFiles files;
	files.Write([&](kuSaveGame& save) {
		save.WriteObjectList();
		// Each qualified call writes one class's part of the record, so the binary mover's part
		// comes first and the door's or platform's after it. The reader expects that same order.
		d->kuMover_Binary::Save(&save);
		d->kuDoor::Save(&save);
		p->kuMover_Binary::Save(&save);
		p->kuPlat::Save(&save);
	});
	const std::string out = kuPythonTool::ReadSave(files, "--doors", "doors_save");

	// Builds the lines for the part that doors and platforms share. Values the test can read come
	// from the mover itself; the fixed ones are those of a mover at rest that nobody has used.
	const auto binary = [](kuMover_Binary* m, const char* team, const char* buddies, const std::string& gui,
	                       const char* portal) {
		const parametricPState_s& c = m->GetMoverPhysics().GetCurrentState();
		std::string s =
		    va("binary %g %g %g %g %g %g state %d team %s refs 0 0 sounds 0 0 0 0 0\n", m->GetPos1().x, m->GetPos1().y,
		       m->GetPos1().z, m->GetPos2().x, m->GetPos2().y, m->GetPos2().z, m->GetMoverState(), team);
		s += va("times wait %g damage %g duration %d accel %d decel %d start %d\n", m->GetWait(), m->GetDamage(),
		        m->GetDuration(), m->GetAccelTime(), m->GetDecelTime(), m->GetStateStartTime());
		s += va("flags enabled 1 thread 0 status %d blocked 0 playerOnly 0\n", m->GetUpdateStatus());
		s += std::string("buddies ") + buddies + "\n";
		// The start time and duration are cast to float because %g takes a floating-point
		// argument; an integer passed through the variable arguments would be misread.
		s += va("physics %g %g %g linear 0x%x %g %g\n", c.origin.x, c.origin.y, c.origin.z,
		        c.linearExtrapolation.GetExtrapolationType(), static_cast<float>(c.linearExtrapolation.GetStartTime()),
		        static_cast<float>(c.linearExtrapolation.GetDuration()));
		s += std::string("portal ") + portal + "\n";
		s += "guitargets " + gui + "\n";
		return s;
	};
	const std::string screen = std::to_string(gameLocal.GetSpawnId(gameLocal.FindEntity("screen")));
	// The door stands in the doorway, so it has portal 1 in its shut state 7. The platform at x =
	// -300 crosses no portal and reads "0 -".
	std::string want = binary(d, "-", "lamp screen", screen, "1 7");
	want += "door size 120 crusher 0 noTouch 0 areasClosed 1 buddy lamp sound 0\n";
	want += "local 0 0 0 1 0 0 0 1 0 0 0 1\n";
	want += "requires keycard remove 1 sync p axis 0\n";
	want += "trigger 255 0x1000 -124 -32 -48 124 32 48\n";
	// The sound volume is widened by half of the touch volume's 120: 4 + 60 = 64 along x, against
	// 4 + 120 = 124 above. The other two sides are alike in both.
	want += "soundtrigger 254 0x1000 -64 -32 -48 64 32 48\n";
	want += "companion 0\n";
	want += binary(p, "-", "-", "-", "0 -");
	want += "plat 255 0x1000 -31 -31 -8 31 31 16\n";
	want += "local 0 0 0 1 0 0 0 1 0 0 0 1\n";  // placed in the world's frame until it is bound
	want += "end\n";
	// Comparing the whole text also checks the end: "end" follows the last record directly, so a
	// field too many or too few anywhere shows up here.
	EXPECT_EQ(out, want);
}
