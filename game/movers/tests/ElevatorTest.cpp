// The elevator on a running one-room map with three floors, a door on each and a cabin door: the first think's
// trip to the start floor, requests by GUI command, script event, activation and touch, doors shut before every
// move and opened on arrival, the pause and the return home, a blocked cabin and a blocked cabin door, the
// "movestate" and status GUIs, saves, and the mends (one pending retry of a floor request, which leaves a cabin
// on its way alone; a damaged floor count); all of it also against a reference of the elevator's rules
// (tools/elevator_model.py).

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "framework/Common.h"
#include "game/Event.h"
#include "game/SaveGame.h"
#include "game/movers/Mover.h"
#include "game/physics/tests/SaveReaderTool.h"
#include "game/player/Player.h"
#include "game/tests/GameTestSupport.h"
#include "game/tests/support/BoxGame.h"
#include "game/tests/support/GameSaves.h"
#include "game/tests/support/RecordingManagers.h"
#include "game/tests/support/SaveFiles.h"
#include "kulib/Lexer.h"

namespace {

using namespace kuBoxGame;

const char* const elevatorDefs = R"(
entityDef elevator { "spawnclass" "kuElevator" }
entityDef door { "spawnclass" "kuDoor" }
)";

class ElevatorEnvironment : public Environment {
public:
	void SetUp() override {
		WriteFile("def/elevatortest.def", elevatorDefs);
		Environment::SetUp();
	}
};
const testing::Environment* const environment = testing::AddGlobalTestEnvironment(new ElevatorEnvironment);

// A GUI that records the values of one state it is given.
class StateGui : public kuRecording::Gui {
public:
	explicit StateGui(const char* k) : key(k) {}
	std::string key;
	std::vector<std::string> values;
	void SetStateString(const char* k, const char* value) override {
		if (key == k) {
			values.push_back(value);
		}
	}
	void StateChanged(int, bool) override {}
};

const float FLOOR_HEIGHT = 128.0f;

class ElevatorTest : public GameTest {
protected:
	std::string mapName;
	StateGui movestate{"movestate"};
	StateGui status{"floor"};

	void TearDown() override {
		if (gameLocal.FindEntity("lift") != nullptr) {
			gameLocal.FindEntity("lift")->GetRenderEntity()->guis[0] = nullptr;
		}
		if (gameLocal.FindEntity("panel") != nullptr) {
			gameLocal.FindEntity("panel")->GetRenderEntity()->guis[0] = nullptr;
		}
		GameTest::TearDown();
	}
	// Three floors 128 apart, the cabin at floor 1's height; a door beside each floor and the cabin's own door,
	// all of them sliding up in 0.25 s and staying where they are sent.
	static std::string Floors(const std::string& keys, bool cabinDoor = true) {
		std::string ents = Ent(
		    "\"classname\" \"elevator\" \"name\" \"lift\" \"origin\" \"0 0 0\" \"mins\" \"-32 -32 -4\" \"maxs\" \"32 "
		    "32 "
		    "4\" \"move_time\" \"1\" \"floorPos_1\" \"0 0 0\" \"floorPos_2\" \"0 0 128\" \"floorPos_3\" \"0 0 256\" "
		    "\"floorDoor_1\" \"door1\" \"floorDoor_2\" \"door2\" \"floorDoor_3\" \"door3\" \"statusGui1\" \"panel\" " +
		    std::string(cabinDoor ? "\"innerdoor\" \"cabin\" " : "") + keys);
		const std::string door =
		    "\"classname\" \"door\" \"movedir\" \"-1\" \"no_touch\" \"1\" \"time\" \"0.25\" "
		    "\"wait\" \"-1\" \"mins\" \"-2 -30 -30\" \"maxs\" \"2 30 30\" ";
		for (int i = 1; i <= 3; i++) {
			ents += Ent(door + "\"name\" \"door" + std::to_string(i) + "\" \"origin\" \"60 0 " +
			            std::to_string(static_cast<int>(FLOOR_HEIGHT) * (i - 1) + 34) + "\"");
		}
		if (cabinDoor) {
			ents += Ent(door + "\"name\" \"cabin\" \"origin\" \"36 0 34\"");
		}
		ents += Ent("\"classname\" \"target_null\" \"name\" \"panel\"");
		return ents;
	}
	void Load(const std::string& entities) {
		static int loads = 0;
		mapName = Map("elevator" + std::to_string(++loads),
		              Ent("\"classname\" \"worldspawn\"") +
		                  Ent("\"classname\" \"info_player_start\" \"origin\" \"-400 -400 -500\"") + entities);
		gameLocal.InitFromNewMap(mapName.c_str(), &room, nullptr, -2, 0);
		gameLocal.SpawnPlayer(0);
		Lift()->GetRenderEntity()->guis[0] = &movestate;
		gameLocal.FindEntity("panel")->GetRenderEntity()->guis[0] = &status;
	}
	static kuElevator* Lift() { return static_cast<kuElevator*>(gameLocal.FindEntity("lift")); }
	static kuDoor* Door(const char* name) { return static_cast<kuDoor*>(gameLocal.FindEntity(name)); }
	static int Now() { return gameLocal.slowTimeGroup.time; }
	static const kuEventDef* Ev(const char* name) {
		const kuEventDef* ev = kuEventDef::FindEvent(name);
		EXPECT_NE(ev, nullptr) << name;
		return ev;
	}
	static float Height() { return Lift()->GetPhysics()->GetOrigin().z; }
	// Which of the cabin door and the floor doors are open (not at rest shut), as "cabin 1 2 3" with "-" for shut.
	static std::string OpenDoors() {
		std::string s;
		for (const char* name : {"cabin", "door1", "door2", "door3"}) {
			const kuDoor* d = Door(name);
			s += std::string(s.empty() ? "" : " ") + (d == nullptr ? "x" : d->IsOpen() ? "o" : "-");
		}
		return s;
	}
	static std::string Enabled() {
		std::string s;
		for (const char* name : {"cabin", "door1", "door2", "door3"}) {
			const kuDoor* d = Door(name);
			s += std::string(s.empty() ? "" : " ") + (d == nullptr ? "x" : d->IsEnabled() ? "e" : "-");
		}
		return s;
	}
	// Ticks until done holds (at most the ticks given); true when it did.
	template <class F>
	bool RunUntil(F done, int maxTicks = 1200) {
		for (int i = 0; i < maxTicks; i++) {
			if (done()) {
				return true;
			}
			Tick();
		}
		return done();
	}
	bool Arrive(int floor) {
		return RunUntil([&] {
			return Lift()->GetCurrentFloor() == floor && !Lift()->ControlsDisabled() &&
			       Lift()->GetState() == kuElevator::ELEVATOR_IDLE &&
			       std::abs(Height() - FLOOR_HEIGHT * (floor - 1)) < 0.01f;
		});
	}
	static bool Gui(const char* command) {
		kuLexer src(command, static_cast<int>(strlen(command)), "gui");
		return Lift()->HandleSingleGuiCommand(gameLocal.FindEntity("panel"), &src);
	}
	bool Restore(const kuGameSaves::save_t& save) { return kuGameSaves::RestoreInto(save, mapName.c_str(), &room); }
};

TEST_F(ElevatorTest, TheFirstThinkShutsEveryDoorAndTakesTheCabinToItsStartFloorWhereItsDoorsOpen) {
	Load(Floors("\"floor\" \"2\""));
	EXPECT_EQ(Lift()->GetFloors().Num(), 3);
	Tick();
	ASSERT_FALSE(movestate.values.empty());
	EXPECT_EQ(movestate.values.back(), "2") << "resting at floor 2 until the doors are shut";
	EXPECT_EQ(Enabled(), "- - - -") << "every door disabled";
	EXPECT_EQ(Lift()->GetPendingFloor(), 2);
	ASSERT_TRUE(RunUntil([] { return Lift()->ControlsDisabled(); }, 10)) << "moving once the doors are shut";
	EXPECT_EQ(OpenDoors(), "- - - -");
	EXPECT_EQ(movestate.values.back(), "3") << "moving to a floor other than 1";
	EXPECT_EQ(status.values.back(), "");

	ASSERT_TRUE(Arrive(2));
	EXPECT_EQ(Enabled(), "e - e -") << "the cabin's and floor 2's";
	ASSERT_TRUE(RunUntil([] { return Door("door2")->GetMoverState() == MOVER_POS2; }));
	EXPECT_EQ(OpenDoors(), "o - o -");
	EXPECT_EQ(movestate.values.back(), "2");
	EXPECT_EQ(status.values.back(), "2");
	EXPECT_EQ(Lift()->GetLastFloor(), 0);
	const float cabinDoor = Door("cabin")->GetPhysics()->GetOrigin().z - Height();
	EXPECT_GT(cabinDoor, 34.0f + 40.0f) << "the cabin door rode along and opened";
	EXPECT_LT(cabinDoor, 34.0f + 60.0f);
}

TEST_F(ElevatorTest, FloorRequestsCloseTheDoorsFirstAndGuiCommandsWaitForTheCabin) {
	Load(Floors(""));
	ASSERT_TRUE(Arrive(1));
	ASSERT_TRUE(RunUntil([] { return Door("door1")->GetMoverState() == MOVER_POS2; }));

	// "changefloor" of the floor it stands at opens its doors again, without a move
	Door("door1")->GotoPosition1();
	Door("cabin")->GotoPosition1();
	ASSERT_TRUE(RunUntil([] { return OpenDoors() == "- - - -"; }));
	EXPECT_TRUE(Gui("changefloor 1"));
	Tick();
	EXPECT_FALSE(Lift()->ControlsDisabled());
	ASSERT_TRUE(RunUntil([] { return OpenDoors() == "o o - -"; }));

	// another floor: the doors shut before the cabin leaves
	EXPECT_TRUE(Gui("changeFloor 3"));
	EXPECT_EQ(Lift()->GetState(), kuElevator::ELEVATOR_DOORS_WAIT);
	bool movedWithADoorOpen = false;
	ASSERT_TRUE(RunUntil([&] {
		if (Height() > 0.01f && OpenDoors() != "- - - -") {
			movedWithADoorOpen = true;
		}
		return Lift()->ControlsDisabled();
	}));
	EXPECT_FALSE(movedWithADoorOpen);
	// refused while it moves; other commands are handed back
	EXPECT_FALSE(Gui("changefloor 2"));
	EXPECT_EQ(Lift()->GetPendingFloor(), 3);
	ASSERT_TRUE(Arrive(3));
	kuLexer other("open door", 9, "gui");
	EXPECT_FALSE(Lift()->HandleSingleGuiCommand(nullptr, &other));
	kuToken token;
	ASSERT_TRUE(other.ReadToken(&token));
	EXPECT_EQ(std::string(token.c_str()), "open") << "the unknown command stays for the next handler";
	EXPECT_FALSE(Gui(";"));
	EXPECT_FALSE(Gui(""));

	// the script event, and one for a floor it does not have, which changes nothing
	Lift()->ProcessEvent(Ev("gotoFloor"), 2);
	ASSERT_TRUE(Arrive(2));
	Lift()->ProcessEvent(Ev("gotoFloor"), 7);
	Tick(10);
	EXPECT_EQ(Lift()->GetCurrentFloor(), 2);
	EXPECT_EQ(Lift()->GetState(), kuElevator::ELEVATOR_IDLE);
}

TEST_F(ElevatorTest, ARequestWhileTheCabinDoorIsOpenRetriesWithOnePendingEventHoweverOftenItComes) {
	Load(Floors(""));
	ASSERT_TRUE(Arrive(1));
	ASSERT_TRUE(RunUntil([] { return Door("cabin")->GetMoverState() == MOVER_POS2; }));
	// a floor it lacks never closes the doors, so the cabin door stays open and every call asks for a retry
	const int before = kuEvent::NumQueued();
	for (int i = 0; i < 20; i++) {
		Lift()->ProcessEvent(Ev("gotoFloor"), 9);
	}
	EXPECT_EQ(kuEvent::NumQueued(), before + 1);
	Tick(40);
	EXPECT_EQ(kuEvent::NumQueued(), before + 1) << "one chain, reposting itself";
}

TEST_F(ElevatorTest, ARequestAtAnOpenCabinMovesOnceAndABlockedCabinStillGoesBackToItsFloor) {
	Load(Floors(""));
	ASSERT_TRUE(Arrive(1));
	const auto opened = [] {
		return Door("cabin")->GetMoverState() == MOVER_POS2 && Door("door1")->GetMoverState() == MOVER_POS2;
	};
	ASSERT_TRUE(RunUntil(opened));
	// the request closes the doors and asks again half a second later, when the cabin is already moving
	ASSERT_TRUE(Gui("changefloor 3"));
	const int asked = Now();
	ASSERT_TRUE(RunUntil([] { return Lift()->ControlsDisabled(); }));
	const int left = Now();
	EXPECT_LT(left - asked, 400) << "once the doors (0.25 s) are shut";
	ASSERT_TRUE(RunUntil([&] { return Now() >= asked + 600; }));
	EXPECT_EQ(Lift()->GetLastFloor(), 1) << "the retry did not restart the move";
	EXPECT_EQ(Lift()->GetState(), kuElevator::ELEVATOR_IDLE);
	Lift()->ProcessEvent(&EV_TeamBlocked, Lift(), gameLocal.entities[0]);
	EXPECT_EQ(Lift()->GetPendingFloor(), 1) << "back where it came from";
	ASSERT_TRUE(Arrive(1));

	// undisturbed, the move takes its second from the doors' shutting
	ASSERT_TRUE(RunUntil(opened));
	ASSERT_TRUE(Gui("changefloor 2"));
	ASSERT_TRUE(RunUntil([] { return Lift()->ControlsDisabled(); }));
	const int started = Now();
	ASSERT_TRUE(RunUntil([] { return std::abs(Height() - FLOOR_HEIGHT) < 0.01f; }));
	EXPECT_NEAR(Now() - started, 1000, 20);
	EXPECT_EQ(Lift()->GetLastFloor(), 1);
}

TEST_F(ElevatorTest, TouchesAreTakenTwoSecondsApartOnlyFromPlayersAndActivationUsesTheTriggerFloor) {
	Load(Floors("\"trigger\" \"1\" \"triggerFloor\" \"3\""));
	ASSERT_TRUE(Arrive(1));
	// a touch counts once the cabin and its doors have come to rest, and not in the map's first 2 s (the last
	// touch taken counts as one at 0)
	ASSERT_TRUE(RunUntil([] { return (Lift()->thinkFlags & TF_PHYSICS) == 0 && Now() >= 2000; }));
	kuEntity* player = gameLocal.entities[0];
	kuEntity* panel = gameLocal.FindEntity("panel");
	const kuEventDef* gotoFloor = Ev("gotoFloor");
	Lift()->ProcessEvent(&EV_Touch, panel, static_cast<trace_s*>(nullptr));
	EXPECT_FALSE(kuEvent::IsPosted(Lift(), gotoFloor)) << "not a player";
	const int t0 = Now();
	Lift()->ProcessEvent(&EV_Touch, player, static_cast<trace_s*>(nullptr));
	EXPECT_TRUE(kuEvent::IsPosted(Lift(), gotoFloor)) << "a quarter of a second later";
	Lift()->CancelEvents(gotoFloor);
	RunUntil([&] { return Now() >= t0 + 1500; });
	Lift()->ProcessEvent(&EV_Touch, player, static_cast<trace_s*>(nullptr));
	EXPECT_FALSE(kuEvent::IsPosted(Lift(), gotoFloor)) << "1500 ms after the one taken";
	RunUntil([&] { return Now() >= t0 + 2000; });
	Lift()->ProcessEvent(&EV_Touch, player, static_cast<trace_s*>(nullptr));
	EXPECT_TRUE(kuEvent::IsPosted(Lift(), gotoFloor)) << "2000 ms after";
	ASSERT_TRUE(Arrive(3));
	// while its physics still runs (the doors opening) a touch is spent and ignored
	Lift()->ProcessEvent(gotoFloor, 1);
	ASSERT_TRUE(Arrive(1));
	RunUntil([&] { return Now() >= t0 + 5000; });
	if ((Lift()->thinkFlags & TF_PHYSICS) == 0) {
		Door("cabin")->GotoPosition1();
		Tick();
	}
	ASSERT_NE(Lift()->thinkFlags & TF_PHYSICS, 0);
	Lift()->ProcessEvent(&EV_Touch, player, static_cast<trace_s*>(nullptr));
	EXPECT_FALSE(kuEvent::IsPosted(Lift(), gotoFloor));

	// activation goes at once; at the trigger floor it does nothing
	Lift()->ProcessEvent(gotoFloor, 3);
	ASSERT_TRUE(Arrive(3));
	Lift()->ProcessEvent(&EV_Activate, player);
	EXPECT_EQ(Lift()->GetState(), kuElevator::ELEVATOR_IDLE);
	Lift()->ProcessEvent(gotoFloor, 2);
	ASSERT_TRUE(Arrive(2));
	Lift()->ProcessEvent(&EV_Activate, player);
	EXPECT_EQ(Lift()->GetState(), kuElevator::ELEVATOR_DOORS_WAIT);
	EXPECT_EQ(Lift()->GetPendingFloor(), 3);
}

TEST_F(ElevatorTest, ThePauseFloorOpensItsDoorsLateAndTheReturnTimerBringsTheCabinHome) {
	Load(Floors("\"pauseOnFloor\" \"3\" \"pauseTime\" \"2\" \"returnTime\" \"10\" \"returnFloor\" \"1\""));
	ASSERT_TRUE(Arrive(1));
	Lift()->ProcessEvent(Ev("gotoFloor"), 2);
	ASSERT_TRUE(Arrive(2));
	const int at2 = Now();
	EXPECT_EQ(Door("door2")->GetMoverState(), MOVER_1TO2) << "opening at once";
	// sent home after 10 s
	ASSERT_TRUE(RunUntil([] { return Lift()->GetPendingFloor() == 1; }, 2000));
	EXPECT_NEAR(Now() - at2, 10000, 20);
	ASSERT_TRUE(Arrive(1));

	Lift()->ProcessEvent(Ev("gotoFloor"), 3);
	ASSERT_TRUE(RunUntil([] { return std::abs(Height() - 2 * FLOOR_HEIGHT) < 0.01f; }));
	const int arrived = Now();
	EXPECT_FALSE(Door("door3")->IsOpen());
	EXPECT_TRUE(Lift()->ControlsDisabled()) << "until the pause is over";
	ASSERT_TRUE(RunUntil([] { return Door("door3")->IsOpen(); }));
	EXPECT_NEAR(Now() - arrived, 2000, 20) << "its doors wait out the pause";
	EXPECT_FALSE(Lift()->ControlsDisabled());
}

TEST_F(ElevatorTest, ABlockedCabinGoesBackAndABlockedCabinDoorReopens) {
	Load(Floors(""));
	ASSERT_TRUE(Arrive(1));
	// shut first: a request while the cabin door is open is asked again half a second later
	Door("cabin")->GotoPosition1();
	Door("door1")->GotoPosition1();
	ASSERT_TRUE(RunUntil([] { return OpenDoors() == "- - - -"; }));
	Lift()->ProcessEvent(Ev("gotoFloor"), 3);
	ASSERT_TRUE(RunUntil([] { return Height() > 40.0f; }));
	EXPECT_EQ(Lift()->GetLastFloor(), 1);
	Lift()->ProcessEvent(&EV_TeamBlocked, Lift(), gameLocal.entities[0]);
	EXPECT_EQ(Lift()->GetPendingFloor(), 1) << "back to the floor it came from";
	ASSERT_TRUE(Arrive(1));

	// the cabin door blocked: flagged, and the cabin's and the floor's doors open again
	Door("cabin")->GotoPosition1();
	Door("door1")->GotoPosition1();
	ASSERT_TRUE(RunUntil([] { return OpenDoors() == "- - - -"; }));
	Lift()->ProcessEvent(&EV_TeamBlocked, Door("cabin"), gameLocal.entities[0]);
	EXPECT_TRUE(Door("cabin")->IsBlocked());
	ASSERT_TRUE(RunUntil([] { return OpenDoors() == "o o - -"; }));
	// anything else blocked: nothing
	Lift()->ProcessEvent(&EV_TeamBlocked, Door("door3"), gameLocal.entities[0]);
	EXPECT_EQ(Lift()->GetPendingFloor(), 1);
}

// Each field's changes ("FIELD TIME VALUE" lines) grouped by field, in order.
std::map<std::string, std::vector<std::pair<int, std::string>>> Changes(const std::string& lines) {
	std::map<std::string, std::vector<std::pair<int, std::string>>> out;
	std::istringstream in(lines);
	for (std::string line; std::getline(in, line);) {
		std::istringstream words(line);
		std::string field, value;
		int time = 0;
		if (words >> field >> time) {
			std::getline(words, value);
			out[field].emplace_back(time, value.empty() ? "" : value.substr(1));
		}
	}
	return out;
}

TEST_F(ElevatorTest, StatesDoorsGuisAndTimesFollowTheReferenceModel) {
	struct case_t {
		const char* what;
		const char* keys;
		const char* setup;  // the model's lines for the keys
		bool cabinDoor;
		int ticks;
		std::vector<std::pair<int, std::string>> actions;  // after the tick, from 1
	};
	const std::vector<case_t> cases = {
	    {"the first think takes the cabin to its start floor", "\"floor\" \"2\"", "elevator 2 1\n", true, 150, {}},
	    {"GUI requests, refused while the cabin moves; its own floor reopens the doors",
	     "",
	     "elevator 1 1\n",
	     true,
	     420,
	     {{60, "gui 3"}, {100, "gui 2"}, {200, "gui 3"}, {230, "gui 1"}, {300, "goto 7"}}},
	    {"a request while the doors are shut moves at once, and one for a floor it lacks changes nothing",
	     "",
	     "elevator 1 1\n",
	     true,
	     300,
	     {{20, "goto 2"}, {200, "goto 9"}}},
	    {"the pause on its floor and the return home",
	     "\"pauseOnFloor\" \"3\" \"pauseTime\" \"2\" \"returnTime\" \"3\" \"returnFloor\" \"1\"",
	     "elevator 1 1\npause 3 2000\nreturn 3000 1\n",
	     true,
	     700,
	     {{60, "goto 3"}}},
	    {"touches two seconds apart from players alone, and activation",
	     "\"trigger\" \"1\" \"triggerFloor\" \"3\"",
	     "elevator 1 1\ntrigger 3\n",
	     true,
	     800,
	     // taken at rest (to floor 3); one while moving is spent, so that 1500 ms later at rest one is not taken,
	     // 2000 ms later one is; the activation at the trigger floor does nothing
	     {{130, "touchother"},
	      {150, "touch"},
	      {300, "goto 1"},
	      {320, "touch"},
	      {410, "touch"},
	      {440, "touch"},
	      {700, "activate"}}},
	    {"a blocked cabin goes back, a blocked cabin door opens again",
	     "",
	     "elevator 1 1\n",
	     true,
	     500,
	     {{30, "goto 3"}, {60, "blockcabin"}, {250, "blockdoor"}, {260, "goto 2"}}},
	    {"floor doors alone", "\"floor\" \"3\"", "elevator 3 0\n", false, 400, {{200, "gui 1"}, {230, "gui 2"}}},
	};
	for (const case_t& c : cases) {
		Load(Floors(c.keys, c.cabinDoor));
		std::string input =
		    std::string(c.setup) + "floors 1 2 3\n" + va("door %d\nmove %d\n", Door("door1")->GetDuration(), 1000);
		std::string ticks = "ticks";
		std::map<std::string, std::vector<std::pair<int, std::string>>> got;
		const auto record = [&](const std::string& field, const std::string& value) {
			auto& seen = got[field];
			if (seen.empty() || seen.back().second != value) {
				seen.emplace_back(Now(), value);
			}
		};
		const auto doors = [](bool open) {
			std::string s;
			for (const char* name : {"cabin", "door1", "door2", "door3"}) {
				const kuDoor* d = Door(name);
				s += d == nullptr ? "x" : open ? (d->IsOpen() ? "o" : "-") : (d->IsEnabled() ? "e" : "-");
			}
			return s;
		};
		const auto recordAll = [&] {
			record("state", std::to_string(Lift()->GetState()));
			record("current", std::to_string(Lift()->GetCurrentFloor()));
			record("pending", std::to_string(Lift()->GetPendingFloor()));
			record("last", std::to_string(Lift()->GetLastFloor()));
			record("controls", Lift()->ControlsDisabled() ? "1" : "0");
			record("doors", doors(true));
			record("enabled", doors(false));
			record("movestate", movestate.values.empty() ? "none" : movestate.values.back());
			record("status", status.values.empty() ? "none" : status.values.back());
		};
		kuEntity* player = gameLocal.entities[0];
		for (int i = 1; i <= c.ticks; i++) {
			Tick();
			ticks += " " + std::to_string(Now());
			recordAll();
			for (const auto& [after, action] : c.actions) {
				if (after != i) {
					continue;
				}
				input += "after " + std::to_string(i) + " " + action + "\n";
				const std::string verb = action.substr(0, action.find(' '));
				const int arg = action.find(' ') != std::string::npos ? atoi(action.c_str() + verb.size() + 1) : 0;
				if (verb == "gui") {
					got["gui"].emplace_back(Now(), Gui(va("changefloor %d", arg)) ? "1" : "0");
				} else if (verb == "goto") {
					Lift()->ProcessEvent(Ev("gotoFloor"), arg);
				} else if (verb == "touch" || verb == "touchother") {
					kuEntity* toucher = verb == "touch" ? player : gameLocal.FindEntity("panel");
					Lift()->ProcessEvent(&EV_Touch, toucher, static_cast<trace_s*>(nullptr));
				} else if (verb == "activate") {
					Lift()->ProcessEvent(&EV_Activate, player);
				} else if (verb == "blockcabin") {
					Lift()->ProcessEvent(&EV_TeamBlocked, Lift(), player);
				} else if (verb == "blockdoor") {
					Lift()->ProcessEvent(&EV_TeamBlocked, Door("cabin"), player);
				}
				recordAll();
			}
		}
		input += ticks + "\n";
		const auto model = Changes(
		    kuPythonTool::Shell(kuPythonTool::Python() + " tools/elevator_model.py <<'END'\n" + input + "END\n"));
		ASSERT_FALSE(model.empty()) << c.what;
		for (const auto& [field, changes] : model) {
			const auto& mine = got[field];
			std::string a, b;
			for (const auto& [t, v] : changes) {
				a += " " + v;
			}
			for (const auto& [t, v] : mine) {
				b += " " + v;
			}
			ASSERT_EQ(b, a) << c.what << ": " << field << "\n" << input;
			for (size_t k = 0; k < changes.size(); k++) {
				// the doors' and the cabin's arrivals may fall a tick either side of the model's
				EXPECT_NEAR(mine[k].first, changes[k].first, 34) << c.what << ": " << field << " " << changes[k].second;
			}
		}
		gameLocal.FindEntity("lift")->GetRenderEntity()->guis[0] = nullptr;
		gameLocal.FindEntity("panel")->GetRenderEntity()->guis[0] = nullptr;
		movestate.values.clear();
		status.values.clear();
		gameLocal.MapShutdown();
	}
}

TEST_F(ElevatorTest, AnElevatorWithoutACabinDoorWorksWithItsFloorDoors) {
	Load(Floors("\"floor\" \"3\"", false));
	ASSERT_TRUE(Arrive(3));
	ASSERT_TRUE(RunUntil([] { return OpenDoors() == "x - - o"; }));
	EXPECT_EQ(movestate.values.back(), "2");
	Lift()->ProcessEvent(Ev("gotoFloor"), 1);
	ASSERT_TRUE(RunUntil([] { return Lift()->ControlsDisabled(); }));
	EXPECT_EQ(OpenDoors(), "x - - -");
	EXPECT_EQ(movestate.values.back(), "4") << "moving to floor 1";
	ASSERT_TRUE(Arrive(1));
	EXPECT_EQ(movestate.values.back(), "1");
	EXPECT_EQ(status.values.back(), "1");
}

TEST_F(ElevatorTest, ASavedElevatorComesBackOnItsWayAndArrives) {
	Load(Floors("\"returnTime\" \"3\" \"returnFloor\" \"1\""));
	ASSERT_TRUE(Arrive(1));
	Lift()->ProcessEvent(Ev("gotoFloor"), 2);
	ASSERT_TRUE(RunUntil([] { return Height() > 20.0f; }));
	const kuGameSaves::save_t save = kuGameSaves::Save();
	ASSERT_TRUE(Restore(save));
	Lift()->GetRenderEntity()->guis[0] = &movestate;
	gameLocal.FindEntity("panel")->GetRenderEntity()->guis[0] = &status;
	EXPECT_TRUE(Lift()->ControlsDisabled());
	EXPECT_EQ(Lift()->GetFloors().Num(), 3);
	EXPECT_EQ(std::string(Lift()->GetFloors()[2].door.c_str()), "door3");
	ASSERT_TRUE(Arrive(2));
	EXPECT_EQ(Lift()->GetLastFloor(), 1);
	ASSERT_TRUE(RunUntil([] { return Lift()->GetPendingFloor() == 1; }, 400)) << "the return timer came back too";
}

TEST_F(ElevatorTest, TheIndependentReaderWalksTheElevatorsRecordToTheByte) {
	Load(Floors("\"returnTime\" \"2.5\" \"returnFloor\" \"1\""));
	ASSERT_TRUE(Arrive(1));
	Lift()->ProcessEvent(Ev("gotoFloor"), 3);
	ASSERT_TRUE(RunUntil([] { return Height() > 20.0f; }));
	SaveFiles files;
	files.Write([](kuSaveGame& save) {
		save.WriteObjectList();
		Lift()->kuElevator::Save(&save);
	});
	const std::string out = kuPythonTool::ReadSave(files, "--elevator", "elevator_save");
	const kuElevator* lift = Lift();
	std::string expected = va("elevator state %d floors %d\n", lift->GetState(), lift->GetFloors().Num());
	for (int i = 0; i < lift->GetFloors().Num(); i++) {
		const kuElevator::elevatorFloor_t& f = lift->GetFloors()[i];
		expected += va("floor %d pos %g %g %g door %s\n", f.floor, f.pos.x, f.pos.y, f.pos.z, f.door.c_str());
	}
	expected += va("current %d pending %d last %d controlsDisabled %d return 2.5 1 touch 0\n", lift->GetCurrentFloor(),
	               lift->GetPendingFloor(), lift->GetLastFloor(), lift->ControlsDisabled() ? 1 : 0);
	EXPECT_EQ(out, expected + "end\n");
	EXPECT_NE(out.find("current 3 pending 3 last 1 controlsDisabled 1"), std::string::npos) << out;
	EXPECT_NE(out.find("floor 2 pos 0 0 128 door door2"), std::string::npos) << out;
}

TEST_F(ElevatorTest, ADamagedFloorCountFailsTheLoadThroughTheReader) {
	Load(Floors(""));
	ASSERT_TRUE(Arrive(1));
	SaveFiles files;
	files.Write([](kuSaveGame& save) {
		save.WriteInt(kuElevator::ELEVATOR_IDLE);
		save.WriteInt(0x7fffffff);  // floors, none of which follow
		save.WriteVec3(vec3_origin);
	});
	kuRestoreGame restore = files.Reader();
	const std::string error = Error([&] { Lift()->kuElevator::Restore(&restore); });
	EXPECT_NE(error.find("floor"), std::string::npos) << error;
}

}  // namespace
