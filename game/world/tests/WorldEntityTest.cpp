// The small world entities maps place: player starts and their three ways of
// teleporting (with the client's event), activators touching triggers, random
// path corners, breakables, explodables, springs and force fields, the area
// and portal markers, and what each brings back from a save.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "framework/files/File.h"
#include "game/SaveGame.h"
#include "game/physics/Clip.h"
#include "game/physics/tests/SaveReaderTool.h"
#include "game/tests/support/BoxGame.h"
#include "game/tests/support/GameSaves.h"
#include "game/tests/support/SaveFiles.h"
#include "game/world/Camera.h"
#include "game/world/Misc.h"
#include "kulib/BitMsg.h"
#include "kulib/Heap.h"

// Runs small map entities through real spawns, events, ticks and saves in a world of two rooms
// joined by one door. The fixture swaps in a collision manager that answers overlap questions,
// copies the rooms into a world that can find portals, and loads a map with one player start.
// Spawn creates entities by type, Find looks them up by name, and Restore rebuilds the game from a
// save, after which earlier entity pointers are dead. Two helper entities write to one shared log,
// which shows who touched or activated what, and in which order. The last test repeats spawns and
// restores while allocations fail.
extern const kuEventDef EV_PostSpawn;
// Declared because two tests send these events by hand: a spring whose end does not exist, and
// force fields that must find their target without a tick.
extern const kuEventDef EV_FindTargets;

namespace {

// The plain environment is enough, with no definition file of its own, because the entities here
// are spawned by type and not by classname. googletest owns and deletes the object.
const testing::Environment* const environment = testing::AddGlobalTestEnvironment(new kuBoxGame::Environment);

// One log for the whole program, created at its first use. It outlives each test, so the fixture's
// SetUp has to clear it.
std::vector<std::string>& Touches() {
	static std::vector<std::string> log;
	return log;
}

}  // namespace

// A trigger box of its "mins"/"maxs" keys that logs each touch.
class kuWorldTestTrigger : public kuEntity {
public:
	CLASS_PROTOTYPE(kuWorldTestTrigger);
	// The same bit that TriggerContents::Contents returns for an overlap; keep the two values
	// equal.
	void Spawn() { GetPhysics()->SetContents(0x1000); }
	// An entry reads "trig<once": the trigger first, then who touched it, or "none" for a null
	// pointer.
	void Event_Touch(kuEntity* other, trace_s*) {
		Touches().push_back(std::string(GetName()) + "<" + (other != nullptr ? other->GetName() : "none"));
	}
};
// Binds EV_Touch to the handler. Without the entry the event would not reach Event_Touch and the
// log would stay empty.
CLASS_DECLARATION(kuEntity, kuWorldTestTrigger)
EVENT(EV_Touch, kuWorldTestTrigger::Event_Touch)
END_CLASS

// Something to be activated: logs who set it off.
class kuWorldTestTarget : public kuEntity {
public:
	CLASS_PROTOTYPE(kuWorldTestTarget);
	// An entry reads "after!player1", with "!" for an activation where a touch has "<", so both
	// kinds can share the log.
	void Event_Activate(kuEntity* activator) {
		Touches().push_back(std::string(GetName()) + "!" + (activator != nullptr ? activator->GetName() : "none"));
	}
};
CLASS_DECLARATION(kuEntity, kuWorldTestTarget)
EVENT(EV_Activate, kuWorldTestTarget::Event_Activate)
END_CLASS

namespace {

// The one-room world with a door whose portal the markers can find by its bounds.
class PortalWorld : public kuRoomWorld {
public:
	// Portal numbers start at 1, because 0 means that no portal was found. The first door whose
	// rectangle meets the bounds wins, so the fixture's single door is portal 1.
	int FindPortal(const kuBounds& b) const override {
		for (size_t i = 0; i < doors.size(); i++) {
			if (doors[i].rect.IntersectsBounds(b)) {
				return static_cast<int>(i) + 1;
			}
		}
		return 0;
	}
};

// Boxes overlapping the last trace model set up are inside a trigger.
class TriggerContents : public kuRecording::CollisionModels {
public:
	int Contents(const kuVec3& start, const kuTraceModel* trm, const kuMat3&, int, int model, const kuVec3& modelOrigin,
	             const kuMat3&) override {
		// Questions without a moving box, or about a model other than the temporary trace model,
		// are answered as empty space.
		if (trm == nullptr || model != TRM_HANDLE) {
			return 0;
		}
		// Both boxes are moved to their origins and compared as they are. Rotations are ignored,
		// so the answer is exact for unrotated boxes, which is what the tests use.
		const kuBounds mover(trm->bounds[0] + start, trm->bounds[1] + start);
		const kuBounds other(trmBounds[0] + modelOrigin, trmBounds[1] + modelOrigin);
		return mover.IntersectsBounds(other) ? 0x1000 : 0;
	}
};

class WorldEntityTest : public kuBoxGame::GameTest {
protected:
	PortalWorld portals;
	TriggerContents contents;
	// The manager that was installed before SetUp, kept so that TearDown can put it back.
	kuCollisionModelManager* recording = nullptr;

	void TearDown() override {
		// The base goes first, so the game is torn down while the manager it was running with is
		// still installed.
		GameTest::TearDown();
		collisionModelManager = recording;
	}
	void SetUp() override {
		// The old manager is saved and the new one installed before the base set-up, so the set-up
		// already works with contents.
		recording = collisionModelManager;
		collisionModelManager = &contents;
		GameTest::SetUp();
		Touches().clear();
		// a second room beyond x = 512, joined by a door at x = 512
		room.AddRoom(kuVec3(512, -512, -512), kuVec3(1024, 512, 512));
		room.AddDoor(0, 1, 0, 512.0f, kuVec3(0, -64, -64), kuVec3(0, 64, 64));
		// The base fixture builds its rooms in room, but the game needs the FindPortal of
		// PortalWorld, so the parts are copied over. This is a copy: later changes to room do not
		// reach portals.
		portals.rooms = room.rooms;
		portals.doors = room.doors;
		portals.portalSky = room.portalSky;
		portals.areaPortals = room.areaPortals;
		LoadPortals();
	}
	// Separate from SetUp so that the out-of-memory test can load the map again after taking the
	// door away. The start's name and its place at (10, 20, 30) matter to the spring and force
	// field tests, which use it as an end and as a target.
	void LoadPortals() {
		const std::string map = kuBoxGame::Map(
		    "world",
		    kuBoxGame::Ent("\"classname\" \"worldspawn\"") +
		        kuBoxGame::Ent("\"classname\" \"info_player_start\" \"name\" \"start\" \"origin\" \"10 20 30\""));
		gameLocal.InitFromNewMap(map.c_str(), &portals, nullptr, -2, 0);
		gameLocal.SpawnPlayer(0);
	}
	// The cast is not checked: the entity is created from T::Type itself. Keys are passed straight
	// to the spawn, with no definition behind them.
	template <class T>
	T* Spawn(std::initializer_list<std::pair<const char*, const char*>> keys) {
		kuDict args;
		for (const auto& kv : keys) {
			args.Set(kv.first, kv.second);
		}
		return static_cast<T*>(gameLocal.SpawnEntityType(T::Type, &args));
	}
	// Shuts the game down and starts it empty before reading the two streams, so nothing of the
	// old state can pass for restored state. The portals object is handed in again and outlives
	// the restore. Callers must fetch their entities anew.
	bool Restore(const kuGameSaves::save_t& save) {
		gameLocal.Shutdown();
		gameLocal.Init();
		kuFile_Memory state("state", reinterpret_cast<const char*>(save.state.data()),
		                    static_cast<int>(save.state.size()));
		kuFile_Memory strings("strings", reinterpret_cast<const char*>(save.strings.data()),
		                      static_cast<int>(save.strings.size()));
		return gameLocal.InitFromSaveGame("maps/world.map", &portals, nullptr, &state, &strings, SAVEGAME_VERSION);
	}
	// Gives null both for a missing name and for an entity of another class, so a test can also
	// use it to see that something was removed.
	template <class T>
	T* Find(const std::string& name) {
		kuEntity* ent = gameLocal.FindEntity(name.c_str());
		return ent != nullptr && ent->IsType(T::Type) ? static_cast<T*>(ent) : nullptr;
	}
	// Returns the error text, or a marker when nothing was thrown, so a missing error shows up as
	// a readable mismatch instead of a pass.
	static std::string ErrorOf(const std::function<void()>& f) {
		try {
			f();
		} catch (const kuException& e) {
			return e.GetError();
		}
		return "<no error>";
	}
	// Ticks until ms of game time have passed.
	void TickFor(int ms) {
		// Stops at the first tick at or past the end, so it can run over by part of a tick. Checks
		// around a deadline therefore leave a margin, such as 1950 and then 100 ms around 2000.
		const int end = gameLocal.time + ms;
		while (gameLocal.time < end) {
			Tick();
		}
	}
	bool Thinking(const kuEntity* ent) const { return (ent->thinkFlags & TF_THINK) != 0; }
};

void ExpectVec(const kuVec3& got, const kuVec3& want, const std::string& what) {
	EXPECT_NEAR(got.x, want.x, 0.01f) << what;
	EXPECT_NEAR(got.y, want.y, 0.01f) << what;
	EXPECT_NEAR(got.z, want.z, 0.01f) << what;
}

// ---- player starts ----------------------------------------------------------------------------------------

TEST_F(WorldEntityTest, ADirectTeleportMovesTheLocalPlayerAndPushesItOnlyInMultiplayer) {
	// Angle 90 faces along +y, so a push shows up as (0, 300, 0). The player's z becomes 8 + 0.25
	// = 8.25.
	kuPlayerStart* dest = Spawn<kuPlayerStart>({{"name", "dest"}, {"origin", "100 -50 8"}, {"angle", "90"}});
	kuEntity* monster = Spawn<kuWorldTestTarget>({{"name", "monster"}});
	const struct {
		const char* what;
		bool multiplayer;
		kuEntity* activator;
		kuVec3 velocity;
	} cases[] = {
	    {"a monster in single player sends the local player", false, monster, kuVec3(0, 0, 0)},
	    {"no activator", false, nullptr, kuVec3(0, 0, 0)},
	    {"the player itself in multiplayer", true, Player(), kuVec3(0, 300, 0)},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.what);
		kuBoxGame::roles.multiplayer = c.multiplayer;
		Player()->GetPhysics()->SetOrigin(kuVec3(0, 0, 0));
		// A velocity other than zero beforehand, so the zero expected in single player proves that
		// the teleport cleared it.
		Player()->GetPhysics()->SetLinearVelocity(kuVec3(5, 5, 5));
		dest->ProcessEvent(&EV_Activate, c.activator);
		ExpectVec(Player()->GetPhysics()->GetOrigin(), kuVec3(100, -50, 8.25f), "placed at the start, lifted 0.25");
		EXPECT_NEAR(Player()->viewAngles.yaw, 90.0f, 0.01f);
		ExpectVec(Player()->GetPhysics()->GetLinearVelocity(), c.velocity, "velocity");
	}
	// The roles are shared by the tests, so multiplayer must not stay on for the next one.
	kuBoxGame::roles.multiplayer = false;
}

TEST_F(WorldEntityTest, AStagedTeleportTakesThreeDeliveriesAndEndsWithTheInfluenceGone) {
	kuPlayerStart* dest = Spawn<kuPlayerStart>({{"name", "dest"}, {"origin", "200 0 0"}, {"visualFx", "1"}});
	Player()->noclip = true;  // stays where it is put
	Player()->GetPhysics()->SetOrigin(kuVec3(0, 0, 0));
	// The first stage runs inside this call: the stage number and the influence level change at
	// once, while the player stays put.
	dest->ProcessEvent(&EV_Activate, Player());
	EXPECT_EQ(dest->teleportStage, 1);
	EXPECT_EQ(Player()->GetInfluenceLevel(), 3);
	ExpectVec(Player()->GetPhysics()->GetOrigin(), kuVec3(0, 0, 0), "not yet");
	Tick();  // the first stage posted the second with no delay
	EXPECT_EQ(dest->teleportStage, 2);
	ExpectVec(Player()->GetPhysics()->GetOrigin(), kuVec3(0, 0, 0), "not yet");
	TickFor(260);  // a quarter of a second later
	EXPECT_EQ(dest->teleportStage, 0);
	EXPECT_EQ(Player()->GetInfluenceLevel(), 0);
	ExpectVec(Player()->GetPhysics()->GetOrigin(), kuVec3(200, 0, 0.25f), "moved");

	// a stage for something that is no player warns and changes nothing
	kuBoxGame::roles.Clear();
	// Set by hand as if a teleport were under way, so a stage that ran by mistake would show up as
	// a different number.
	dest->teleportStage = 1;
	// The event is looked up by its name, and the start passes itself as the entity, which is
	// certainly no player.
	dest->ProcessEvent(kuEventDef::FindEvent("<TeleportStage>"), dest);
	EXPECT_EQ(dest->teleportStage, 1);
	ASSERT_EQ(kuBoxGame::roles.warnings.size(), 1u);
	EXPECT_EQ(kuBoxGame::roles.warnings[0], "kuPlayerStart::Event_TeleportStage: entity is not an kuPlayer\n");
}

TEST_F(WorldEntityTest, AStagedTeleportInProgressResumesAfterALoad) {
	Spawn<kuPlayerStart>({{"name", "dest"}, {"origin", "200 0 0"}, {"visualFx", "1"}, {"teleportDelay", "0.5"}});
	Player()->noclip = true;
	Find<kuPlayerStart>("dest")->ProcessEvent(&EV_Activate, Player());
	// Two ticks are far short of the half second delay, so the save catches the teleport in stage
	// 1 with its next stage still in the event queue.
	Tick(2);
	const kuGameSaves::save_t save = kuGameSaves::Save();
	ASSERT_TRUE(Restore(save));
	// The pointer has to come from the restored game; the start spawned above went with the
	// shutdown inside Restore.
	kuPlayerStart* dest = Find<kuPlayerStart>("dest");
	ASSERT_NE(dest, nullptr);
	EXPECT_EQ(dest->teleportStage, 1);
	Player()->noclip = true;
	// 500 ms of delay plus 250 ms make 750, part of which passed before the save, so 800 is
	// enough.
	TickFor(800);  // the rest of the half second and the quarter after it
	EXPECT_EQ(dest->teleportStage, 0);
	ExpectVec(Player()->GetPhysics()->GetOrigin(), kuVec3(200, 0, 0.25f), "moved after the load");
}

TEST_F(WorldEntityTest, ACameraTeleportShowsTheCameraThenLeavesItAtTheStartWithItsPush) {
	kuEntity* cam = Spawn<kuCameraView>({{"name", "cam"}, {"origin", "0 300 40"}});
	kuPlayerStart* dest = Spawn<kuPlayerStart>(
	    {{"name", "dest"}, {"origin", "200 0 0"}, {"visualView", "cam"}, {"visualEffect", "0.5"}, {"push", "50"}});
	Player()->noclip = true;
	dest->ProcessEvent(&EV_Activate, Player());
	// The player itself is carried to the camera, lifted by the same 0.25 as at a start: 40
	// becomes 40.25.
	ExpectVec(Player()->GetPhysics()->GetOrigin(), kuVec3(0, 300, 40.25f), "at the camera");
	EXPECT_EQ(Player()->privateCameraView, cam);
	TickFor(450);
	EXPECT_EQ(Player()->privateCameraView, cam) << "for half a second";
	// 450 and 100 ms bracket the half second: the view is still set before it and gone after it.
	TickFor(100);
	EXPECT_EQ(Player()->privateCameraView, nullptr);
	// pushed along the start's facing since: a little way past it
	const kuVec3 at = Player()->GetPhysics()->GetOrigin();
	// A push of 50 units a second, for less than a tenth of a second since the move, carries the
	// player under 5 units, so 200 to 210 leaves room for tick rounding.
	EXPECT_GT(at.x, 200.0f);
	EXPECT_LT(at.x, 210.0f);
	EXPECT_NEAR(at.y, 0.0f, 0.01f);
	EXPECT_NEAR(at.z, 0.25f, 0.01f);

	// no such camera: the direct teleport
	kuPlayerStart* lost = Spawn<kuPlayerStart>(
	    {{"name", "lost"}, {"origin", "-100 0 0"}, {"visualView", "nowhere"}, {"visualEffect", "0.5"}});
	lost->ProcessEvent(&EV_Activate, Player());
	ExpectVec(Player()->GetPhysics()->GetOrigin(), kuVec3(-100, 0, 0.25f), "direct");
	EXPECT_EQ(Player()->privateCameraView, nullptr);
}

TEST_F(WorldEntityTest, AClientsTeleportEventIsConsumedWhateverItsNumberHolds) {
	kuPlayerStart* dest = Spawn<kuPlayerStart>({{"name", "dest"}, {"origin", "300 0 0"}});
	kuEntity* other = Spawn<kuWorldTestTarget>({{"name", "other"}});
	const struct {
		const char* what;
		int number;
		bool moves;
	} cases[] = {
	    {"an empty slot", 77, false},
	    {"no player", other->entityNumber, false},
	    {"the player", Player()->entityNumber, true},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.what);
		Player()->GetPhysics()->SetOrigin(kuVec3(0, 0, 0));
		byte buffer[16];
		kuBitMsg msg;
		msg.InitWrite(buffer, sizeof(buffer));
		// Written with the width of an entity number. The table then covers a number with no
		// entity, one with the wrong kind of entity and one with a player.
		msg.WriteBits(c.number, GENTITYNUM_BITS);
		kuBitMsg in;
		in.InitRead(buffer, msg.GetSize());
		// True means the event was consumed, which must hold even when nobody is moved; whether
		// the player moved is checked separately.
		EXPECT_TRUE(dest->ClientReceiveEvent(kuPlayerStart::EVENT_TELEPORTPLAYER, gameLocal.time, in));
		ExpectVec(Player()->GetPhysics()->GetOrigin(), c.moves ? kuVec3(300, 0, 0.25f) : kuVec3(0, 0, 0), "");
	}
	// a message that ends before its number names nobody
	byte none[4] = {};
	kuBitMsg empty;
	// A length of 0 makes the very first read run past the end of the message.
	empty.InitRead(none, 0);
	Player()->GetPhysics()->SetOrigin(kuVec3(0, 0, 0));
	EXPECT_TRUE(dest->ClientReceiveEvent(kuPlayerStart::EVENT_TELEPORTPLAYER, gameLocal.time, empty));
	ExpectVec(Player()->GetPhysics()->GetOrigin(), kuVec3(0, 0, 0), "a short message");
	// EVENT_MAXEVENTS is not an event of the start's own, so this is the one call that must report
	// false.
	EXPECT_FALSE(dest->ClientReceiveEvent(kuPlayerStart::EVENT_MAXEVENTS, gameLocal.time, empty));
}

// ---- activators and path corners ---------------------------------------------------------------------------

TEST_F(WorldEntityTest, AnActivatorTouchesWhatItOverlapsOnceOrUntilActivatedAgain) {
	// The trigger covers x from 284 to 316, so the activators at 308 and 292 both stand inside it.
	Spawn<kuWorldTestTrigger>({{"name", "trig"}, {"origin", "300 0 0"}, {"mins", "-16 -16 -16"}, {"maxs", "16 16 16"}});
	kuActivator* once = Spawn<kuActivator>({{"name", "once"}, {"origin", "308 0 0"}});
	// Three ticks but a single entry: without "stay_on" the activator touches once and then stops
	// thinking.
	Tick(3);
	EXPECT_EQ(Touches(), std::vector<std::string>({"trig<once"}));
	EXPECT_FALSE(Thinking(once));

	Touches().clear();
	kuActivator* held =
	    Spawn<kuActivator>({{"name", "held"}, {"origin", "292 0 0"}, {"start_off", "1"}, {"stay_on", "1"}});
	Tick(2);
	EXPECT_TRUE(Touches().empty()) << "off at spawn";
	held->ProcessEvent(&EV_Activate, static_cast<kuEntity*>(nullptr));
	Tick(3);
	// One touch for each of the three ticks, because "stay_on" keeps it thinking until the next
	// activation turns it off.
	EXPECT_EQ(Touches(), std::vector<std::string>({"trig<held", "trig<held", "trig<held"}));
	held->ProcessEvent(&EV_Activate, static_cast<kuEntity*>(nullptr));
	Touches().clear();
	Tick(2);
	EXPECT_TRUE(Touches().empty()) << "off again";

	// one that stays on keeps thinking after a load
	held->ProcessEvent(&EV_Activate, static_cast<kuEntity*>(nullptr));
	// The save is made while the argument is evaluated, so it is complete before Restore shuts the
	// game down. Afterwards the held activator touches again on both ticks, while the one that
	// fired once stays quiet.
	ASSERT_TRUE(Restore(kuGameSaves::Save()));
	Touches().clear();
	Tick(2);
	EXPECT_EQ(Touches(), std::vector<std::string>({"trig<held", "trig<held"}));
}

TEST_F(WorldEntityTest, ARandomPathIsAlwaysACornerTheSourceTargetsAndNeverTheIgnoredOne) {
	Spawn<kuPathCorner>({{"name", "a"}});
	Spawn<kuPathCorner>({{"name", "b"}});
	Spawn<kuWorldTestTarget>({{"name", "plain"}});
	kuEntity* both =
	    Spawn<kuWorldTestTarget>({{"name", "both"}, {"target", "a"}, {"target1", "plain"}, {"target2", "b"}});
	kuEntity* onlyA = Spawn<kuWorldTestTarget>({{"name", "onlyA"}, {"target", "a"}, {"target1", "plain"}});
	kuEntity* none = Spawn<kuWorldTestTarget>({{"name", "none"}, {"target", "plain"}});
	Tick();  // targets resolve after spawn
	kuPathCorner* a = Find<kuPathCorner>("a");
	kuPathCorner* b = Find<kuPathCorner>("b");
	const struct {
		const char* what;
		kuEntity* source;
		kuEntity* ignore;
		// The corners that may come up; an empty list means that RandomPath must return null.
		std::vector<kuPathCorner*> allowed;
	} cases[] = {
	    {"two corners and a plain target", both, nullptr, {a, b}},
	    {"one ignored", both, a, {b}},
	    {"the only one ignored", onlyA, a, {}},
	    {"no corner", none, nullptr, {}},
	    {"no source", nullptr, nullptr, {}},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.what);
		std::vector<bool> seen(c.allowed.size(), false);
		// With two corners and even odds, 64 draws miss one of them with a chance of 2 in 2 to the
		// power 64, so the check that both appear does not fail by bad luck.
		for (int i = 0; i < 64; i++) {
			kuPathCorner* got = kuPathCorner::RandomPath(c.source, c.ignore);
			if (c.allowed.empty()) {
				EXPECT_EQ(got, nullptr);
				continue;
			}
			const auto at = std::find(c.allowed.begin(), c.allowed.end(), got);
			ASSERT_NE(at, c.allowed.end());
			seen[at - c.allowed.begin()] = true;
		}
		for (bool s : seen) {
			EXPECT_TRUE(s) << "every corner comes up";
		}
	}
	// the draw is the game's generator's: index RandomInt(count)
	kuRandom copy = gameLocal.random;
	// The copy was taken before the call, so both draw from the same generator state. The draw is
	// among 2, not 3: the plain target is left out before counting, which makes corner a index 0
	// and b index 1.
	EXPECT_EQ(kuPathCorner::RandomPath(both, nullptr), copy.RandomInt(2) == 0 ? a : b);
}

// ---- breakables and explodables ----------------------------------------------------------------------------

TEST_F(WorldEntityTest, ADamagableBreaksAsOftenAsItsCountAllowsThroughItsStates) {
	const struct {
		const char* what;
		const char* count;
		const char* numstates;
		const char* cycle;
		const char* forcestate;
		std::vector<float> states;  // after each break
		std::vector<int> health;
		std::vector<bool> takesDamage;
	} cases[] = {
	    {"three breaks cycling two states", "3", "2", "1", "0", {1, 2, 0, 1}, {5, 5, 5, 5}, {true, true, false, false}},
	    {"a forced state", "2", "1", "0", "3", {3, 3, 3}, {5, 5, 5}, {true, false, false}},
	    {"unlimited", "0", "2", "1", "0", {1, 2, 0, 1}, {5, 5, 5, 5}, {true, true, true, true}},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.what);
		Touches().clear();
		// The count is part of the name, giving fired_3, fired_2 and fired_0, so each breakable
		// has a target of its own although those of earlier rows are still in the map.
		Spawn<kuWorldTestTarget>({{"name", std::string("fired_").append(c.count).c_str()}});
		kuDamagable* d = Spawn<kuDamagable>({{"count", c.count},
		                                     {"numstates", c.numstates},
		                                     {"cycle", c.cycle},
		                                     {"forcestate", c.forcestate},
		                                     {"target", std::string("fired_").append(c.count).c_str()}});
		// Targets are resolved after the spawn, so a tick has to pass before the first break can
		// fire them.
		Tick();
		for (size_t i = 0; i < c.states.size(); i++) {
			SCOPED_TRACE(i);
			d->ProcessEvent(&EV_Activate, Player());
			EXPECT_FLOAT_EQ(d->renderEntity.materialParms[7], c.states[i]);
			EXPECT_EQ(d->health, c.health[i]);
			EXPECT_EQ(d->flags.takeDamage, c.takesDamage[i]);
			// activated again within the wait: nothing
			const float state = d->renderEntity.materialParms[7];
			d->ProcessEvent(&EV_Activate, Player());
			EXPECT_FLOAT_EQ(d->renderEntity.materialParms[7], state);
			TickFor(110);  // past the tenth of a second
		}
		// In a row of four states the breakable is activated eight times but logs four entries,
		// because the activations within the wait fire nothing.
		EXPECT_EQ(Touches().size(), c.states.size()) << "targets fired at each break";
	}
}

TEST_F(WorldEntityTest, ADamagableHitWhileWaitingKeepsItsHealthAndOneHiddenComesBack) {
	kuDamagable* d = Spawn<kuDamagable>({{"health", "10"}, {"count", "0"}, {"wait", "1"}});
	d->health = 0;
	d->Killed(Player(), Player(), 4, vec3_origin, 0);  // breaks
	const int next = d->nextTriggerTime;
	EXPECT_EQ(next, gameLocal.time + 1000);
	// Killed adds the damage back during the wait: -4 + 4 = 0. The next trigger time must not move
	// either, or steady hits would keep putting it off.
	d->health = -4;
	d->Killed(Player(), Player(), 4, vec3_origin, 0);  // within the wait: the hit is undone
	EXPECT_EQ(d->health, 0);
	EXPECT_EQ(d->nextTriggerTime, next);

	kuDamagable* h =
	    Spawn<kuDamagable>({{"hideWhenBroken", "1"}, {"wait", "0.5"}, {"mins", "-8 -8 -8"}, {"maxs", "8 8 8"}});
	EXPECT_EQ(h->GetPhysics()->GetContents(), 1) << "solid";
	h->ProcessEvent(&EV_Activate, static_cast<kuEntity*>(nullptr));
	EXPECT_TRUE(h->IsHidden());
	EXPECT_EQ(h->GetPhysics()->GetContents(), 0);
	// 540 ms lie a little beyond the half second wait, which gives the posted return a tick to run
	// in.
	TickFor(540);
	EXPECT_FALSE(h->IsHidden()) << "back after the wait";
	EXPECT_EQ(h->GetPhysics()->GetContents(), 1);
	// Breakable again with the health it gets when no "health" key is given.
	EXPECT_EQ(h->health, 5);

	EXPECT_EQ(ErrorOf([&] {
		          Spawn<kuDamagable>({{"name", "bad"}, {"origin", "1 2 3"}, {"broken", "models/none.ase"}});
	          }),
	          "kuDamagable 'bad' at (1 2 3): cannot load broken model 'models/none.ase'");
}

TEST_F(WorldEntityTest, AnExplodableShowsItselfFiresItsTargetsAndGoesTwoSecondsLater) {
	Spawn<kuWorldTestTarget>({{"name", "after"}});
	kuExplodable* e = Spawn<kuExplodable>({{"name", "boom"}, {"target", "after"}});
	EXPECT_TRUE(e->IsHidden());
	// Lets the target be resolved, so that the activation has something to fire.
	Tick();
	e->ProcessEvent(&EV_Activate, Player());
	EXPECT_FALSE(e->IsHidden());
	for (int i = 0; i < 4; i++) {
		EXPECT_FLOAT_EQ(e->renderEntity.materialParms[i], 1.0f);
	}
	EXPECT_EQ(Touches(), std::vector<std::string>({"after!player1"}));
	TickFor(1950);
	// Looked up by name, since the pointer e may not be used once the entity has gone. The checks
	// fall at about 1950 and 2050 ms, on both sides of the two seconds.
	EXPECT_NE(Find<kuExplodable>("boom"), nullptr);
	TickFor(100);
	EXPECT_EQ(Find<kuExplodable>("boom"), nullptr);
}

TEST_F(WorldEntityTest, WaitsNoMillisecondCountHoldsSaturateInsteadOfOverflowing) {
	const struct {
		const char* wait;
		int next;  // from now, for a breakable
	} cases[] = {{"1e30", 2147483647}, {"-1e30", -2147483647 - 1}, {"nan", 0}};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.wait);
		kuDamagable* d = Spawn<kuDamagable>({{"count", "0"}, {"wait", c.wait}, {"hideWhenBroken", "1"}});
		d->ProcessEvent(&EV_Activate, static_cast<kuEntity*>(nullptr));
		// A 0 in the table means the current time: a wait that is not a number adds nothing.
		const long long expected = c.next == 0 ? gameLocal.time : c.next;
		EXPECT_EQ(d->nextTriggerTime, expected);
		kuForceField* f = Spawn<kuForceField>({{"uniform", "0 0 1"}, {"wait", c.wait}});
		f->ProcessEvent(&EV_Activate, static_cast<kuEntity*>(nullptr));
		EXPECT_TRUE(Thinking(f));
		// Runs a tick with these waits in force, so whatever they posted or compared is exercised
		// too.
		Tick();
	}
}

// ---- springs and force fields ------------------------------------------------------------------------------

TEST_F(WorldEntityTest, ASpringLinksAfterSpawnAndARestoredOneLinksAgain) {
	kuSpring* s = Spawn<kuSpring>({{"name", "spr"}, {"ent2", "start"}, {"point1", "1 2 3"}, {"constant", "50.0f"}});
	// It must not think before its ends are linked, which happens on the first tick after the
	// spawn.
	EXPECT_FALSE(Thinking(s));
	Tick();
	EXPECT_TRUE(Thinking(s));
	EXPECT_EQ(s->ent1, gameLocal.entities[ENTITYNUM_WORLD]) << "no name: the world";
	EXPECT_EQ(s->ent2, gameLocal.FindEntity("start"));
	EXPECT_EQ(s->spring.GetPhysics2(), s->ent2->GetPhysics());

	ASSERT_TRUE(Restore(kuGameSaves::Save()));
	kuSpring* again = Find<kuSpring>("spr");
	ASSERT_NE(again, nullptr);
	// The restored spring is linked by a tick as well; its end and its physics pointers are
	// checked after that.
	Tick();
	EXPECT_TRUE(Thinking(again));
	EXPECT_EQ(again->ent2, gameLocal.FindEntity("start"));
	EXPECT_EQ(again->spring.GetPhysics1(), gameLocal.entities[ENTITYNUM_WORLD]->GetPhysics());
	EXPECT_EQ(again->spring.GetPhysics2(), again->ent2->GetPhysics());
	ExpectVec(again->p1, kuVec3(1, 2, 3), "its points read again");

	// an end removed: the spring lets go of it and goes on thinking
	kuEntity* held = Spawn<kuWorldTestTarget>({{"name", "held"}, {"origin", "0 0 100"}});
	kuSpring* loose = Spawn<kuSpring>({{"name", "loose"}, {"ent1", "held"}});
	Tick();
	EXPECT_EQ(loose->spring.GetPhysics1(), held->GetPhysics());
	delete held;
	// Checked without a tick in between: the link must be gone as soon as the entity is, or the
	// spring would hold a dead physics pointer.
	EXPECT_EQ(loose->spring.GetPhysics1(), nullptr);
	Tick(2);

	kuSpring* lost = Spawn<kuSpring>({{"name", "lost"}, {"origin", "4 5 6"}, {"ent1", "nobody"}});
	// Sending the event by hand makes the error come up inside ErrorOf, where it is caught, and
	// not in the middle of a tick.
	EXPECT_EQ(ErrorOf([&] { lost->ProcessEvent(&EV_PostSpawn); }),
	          "kuSpring 'lost' at (4 5 6): cannot find first entity 'nobody'");
}

TEST_F(WorldEntityTest, AForceFieldPicksItsShapeAndPulsesForItsWait) {
	const struct {
		const char* what;
		std::vector<std::pair<const char*, const char*>> keys;
		forceFieldType_t type;
		float magnitude;
	} cases[] = {
	    {"uniform before explosion", {{"uniform", "0 0 40"}, {"explosion", "10"}}, FORCEFIELD_UNIFORM, 40.0f},
	    {"explosion", {{"explosion", "10"}}, FORCEFIELD_EXPLOSION, 10.0f},
	    {"implosion", {{"implosion", "7"}}, FORCEFIELD_IMPLOSION, 7.0f},
	    {"toward its target", {{"explosion", "10"}, {"target", "start"}}, FORCEFIELD_UNIFORM, 20.0f},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.what);
		// Built by hand because the rows hold vectors, while the Spawn helper takes an initializer
		// list.
		kuDict args;
		args.Set("origin", "10 20 10");
		args.Set("mins", "-8 -8 -8");
		args.Set("maxs", "8 8 8");
		for (const auto& kv : c.keys) {
			args.Set(kv.first, kv.second);
		}
		kuForceField* f = static_cast<kuForceField*>(gameLocal.SpawnEntityType(kuForceField::Type, &args));
		f->ProcessEvent(&EV_FindTargets);  // as a map load posts it
		EXPECT_EQ(f->forceField.GetFieldType(), c.type);
		EXPECT_FLOAT_EQ(f->forceField.GetMagnitude(), c.magnitude);
		EXPECT_NE(f->forceField.GetClipModel(), nullptr) << "the field holds the volume";
		// The volume's clip model now belongs to the field, and the entity is left with the shared
		// default one.
		EXPECT_EQ(f->GetPhysics()->GetClipModel(), gameLocal.clip.DefaultClipModel()) << "the entity none";
	}
	kuForceField* pulse = Spawn<kuForceField>({{"uniform", "0 0 1"}, {"wait", "2"}});
	EXPECT_FALSE(Thinking(pulse));
	pulse->ProcessEvent(&EV_Activate, static_cast<kuEntity*>(nullptr));
	EXPECT_TRUE(Thinking(pulse));
	TickFor(1950);
	EXPECT_TRUE(Thinking(pulse));
	TickFor(100);
	EXPECT_FALSE(Thinking(pulse)) << "off again after two seconds";
	EXPECT_TRUE(Thinking(Spawn<kuForceField>({{"uniform", "0 0 1"}, {"start_on", "1"}})));
}

// ---- area markers ------------------------------------------------------------------------------------------

TEST_F(WorldEntityTest, PortalMarkersSetTheirPortalsAndBringTheStateBackFromASave) {
	// Reads the portal afresh at every call, through the portals object that stays the same across
	// restores.
	auto state = [this] { return portals.GetPortalState(1); };
	// The marker stands 2 units from the door at x = 512, close enough for its bounds to reach the
	// portal, and the spawn alone sets the state.
	kuVacuumSeparatorEntity* vac = Spawn<kuVacuumSeparatorEntity>({{"name", "vac"}, {"origin", "510 0 0"}});
	EXPECT_EQ(vac->portal, 1);
	EXPECT_EQ(state(), 6);
	vac->ProcessEvent(&EV_Activate, static_cast<kuEntity*>(nullptr));
	EXPECT_EQ(state(), 0);
	vac->ProcessEvent(&EV_Activate, static_cast<kuEntity*>(nullptr));
	EXPECT_EQ(state(), 0) << "it never closes";

	kuFuncPortal* door = Spawn<kuFuncPortal>(
	    {{"name", "door"}, {"origin", "512 0 0"}, {"mins", "-4 -64 -64"}, {"maxs", "4 64 64"}, {"start_on", "1"}});
	EXPECT_EQ(state(), 7);
	// This marker toggles, from 7 to 0 and back to 7, unlike the separator above, which opens its
	// portal for good.
	door->ProcessEvent(&EV_Activate, static_cast<kuEntity*>(nullptr));
	EXPECT_EQ(state(), 0);
	door->ProcessEvent(&EV_Activate, static_cast<kuEntity*>(nullptr));
	EXPECT_EQ(state(), 7);
	ASSERT_TRUE(Restore(kuGameSaves::Save()));
	// The portals object outlives both restores, so without this the 7 checked below could simply
	// be left over from before.
	portals.SetPortalState(1, 0);  // the restore sets it again
	ASSERT_TRUE(Restore(kuGameSaves::Save()));
	EXPECT_EQ(state(), 7);

	kuBoxGame::roles.Clear();
	kuVacuumSeparatorEntity* nowhere = Spawn<kuVacuumSeparatorEntity>({{"name", "nowhere"}, {"origin", "0 0 0"}});
	EXPECT_EQ(nowhere->portal, 0);
	ASSERT_EQ(kuBoxGame::roles.warnings.size(), 1u);
	EXPECT_EQ(kuBoxGame::roles.warnings[0], "VacuumSeparator 'nowhere' didn't contact a portal");
	// The marker at the origin is out of the door's reach and holds portal 0, so its activation
	// must leave portal 1 alone.
	nowhere->ProcessEvent(&EV_Activate, static_cast<kuEntity*>(nullptr));
	EXPECT_EQ(state(), 7) << "ignored";
	Spawn<kuLocationSeparatorEntity>({{"name", "loc"}, {"origin", "0 0 0"}});
	EXPECT_EQ(kuBoxGame::roles.warnings.back(), "LocationSeparator 'loc' didn't contact a portal");
	Spawn<kuLocationSeparatorEntity>({{"name", "edge"}, {"origin", "505 0 0"}});
	// From x = 505 the location separator still reaches the door, and it replaces the state 7 that
	// the other markers had left.
	EXPECT_EQ(state(), 2);
}

TEST_F(WorldEntityTest, TheVacuumLocationsAndPortalSkyAnswerForTheirAreas) {
	kuBoxGame::roles.Clear();
	// x = 600 lies beyond the door at 512, in the second room, which is area 1. The next one
	// stands in area 0, so a changed number would show that it had taken over.
	Spawn<kuVacuumEntity>({{"origin", "600 0 0"}});
	EXPECT_EQ(gameLocal.vacuumAreaNum, 1);
	Spawn<kuVacuumEntity>({{"origin", "0 0 0"}});
	EXPECT_EQ(gameLocal.vacuumAreaNum, 1) << "the first one's stays";
	ASSERT_EQ(kuBoxGame::roles.warnings.size(), 1u);
	EXPECT_EQ(kuBoxGame::roles.warnings[0], "kuVacuumEntity::Spawn: multiple kuVacuumEntity in level");

	// Without a "location" key the entity's name serves as the location.
	EXPECT_STREQ(Spawn<kuLocationEntity>({{"name", "galley"}})->GetLocation(), "galley");
	EXPECT_STREQ(Spawn<kuLocationEntity>({{"name", "x"}, {"location", "Reactor"}})->GetLocation(), "Reactor");

	kuEntity* first = Spawn<kuPortalSky>({{"name", "sky1"}});
	kuEntity* second = Spawn<kuPortalSky>({{"name", "sky2"}});
	kuEntity* held = Spawn<kuPortalSky>({{"name", "sky3"}, {"triggered", "1"}});
	// A sky does not take its place while it spawns but through a posted event. Both events run in
	// the next tick in the order posted, so the second sky replaces the first.
	EXPECT_NE(gameLocal.portalSkyEnt, first);
	Tick();
	EXPECT_EQ(gameLocal.portalSkyEnt, second) << "the last posted";
	// The "triggered" sky stayed out of that tick; an activation puts it in place at once.
	held->ProcessEvent(&EV_Activate, static_cast<kuEntity*>(nullptr));
	EXPECT_EQ(gameLocal.portalSkyEnt, held);
	delete held;
	EXPECT_EQ(gameLocal.portalSkyEnt, nullptr) << "a removed sky is left behind";
}

// ---- save records ---------------------------------------------------------------------------------------

TEST_F(WorldEntityTest, TheIndependentReaderWalksTheRecordsToTheByte) {
	kuPlayerStart* start = Spawn<kuPlayerStart>({{"visualFx", "1"}, {"teleportDelay", "5"}});
	// With a delay of 5 seconds the next stage stays far off, so the record shows stage 1.
	start->ProcessEvent(&EV_Activate, Player());  // one stage along
	kuActivator* act = Spawn<kuActivator>({{"stay_on", "1"}});
	kuDamagable* brk = Spawn<kuDamagable>({{"count", "3"}, {"wait", "2"}});
	brk->ProcessEvent(&EV_Activate, Player());
	kuForceField* field = Spawn<kuForceField>(
	    {{"explosion", "12"}, {"applyImpulse", "1"}, {"playerOnly", "1"}, {"mins", "-8 -8 -8"}, {"maxs", "8 8 8"}});
	kuVacuumSeparatorEntity* vac = Spawn<kuVacuumSeparatorEntity>({{"origin", "510 0 0"}});
	kuFuncPortal* door = Spawn<kuFuncPortal>({{"origin", "512 0 0"}, {"mins", "-4 -4 -4"}, {"maxs", "4 4 4"}});
	// Closing the door after the separator has spawned changes the shared portal from 6 to 7,
	// which is why the separator's record below says 7.
	door->ProcessEvent(&EV_Activate, static_cast<kuEntity*>(nullptr));
	kuFuncAASPortal* nav = Spawn<kuFuncAASPortal>({{"start_on", "1"}});
	kuFuncAASObstacle* obstacle = Spawn<kuFuncAASObstacle>({});
	SaveFiles files;
	files.Write([&](kuSaveGame& save) {
		// The object list goes first and the records follow in the order in which the reader
		// reports them; a record moved here must be moved in the expected text too.
		save.WriteObjectList();
		start->Save(&save);
		act->Save(&save);
		brk->Save(&save);
		field->Save(&save);
		vac->Save(&save);
		door->Save(&save);
		nav->Save(&save);
		obstacle->Save(&save);
	});
	// One break takes the count from 3 to 2. No tick runs in this test, so the next trigger time
	// is still exactly now plus the 2000 ms wait.
	EXPECT_EQ(kuPythonTool::ReadSave(files, "--world", "world_save"),
	          std::string("start stage 1\n"
	                      "activator stay_on 1\n") +
	              va("breakable count 2 next %d\n", gameLocal.time + 2000) +
	              // the field keeps the entity's own clip model; the separator saves the portal as it is now
	              "field explosion impulse 12 0 0 1 0 1 0 clip 256 -8 -8 -8 8 8 8\n"
	              "vacuum separator portal 1 state 7\n"
	              "portal 1 closed 1\n"
	              "navigation portals disabled 1\n"
	              "obstacles disabled 0\n"
	              "end\n");
}

// ---- out of memory ----------------------------------------------------------------------------------------

TEST_F(WorldEntityTest, SpawnsAndARestoreOutOfMemoryLeaveNothingBehind) {
	// one room: the markers find no portal and say so, which is all this needs of them
	portals.doors.clear();
	// One empty list for each room, so looking up an area's portals stays in range now that there
	// are no doors.
	portals.areaPortals.assign(portals.rooms.size(), {});
	// The loaded map still runs on the world whose doors were just removed, so it is closed before
	// the map is loaded again.
	gameLocal.MapShutdown();
	LoadPortals();
	const std::vector<kuGameSaves::spawnKind_t> kinds = {
	    {&kuSpawnableEntity::Type, {}},
	    {&kuPlayerStart::Type, {{"visualFx", "1"}}},
	    {&kuActivator::Type, {{"stay_on", "1"}}},
	    {&kuPathCorner::Type, {}},
	    {&kuDamagable::Type, {{"count", "2"}, {"mins", "-8 -8 -8"}, {"maxs", "8 8 8"}}},
	    {&kuExplodable::Type, {}},
	    {&kuSpring::Type, {{"ent2", "start"}}},
	    {&kuForceField::Type, {{"uniform", "0 0 10"}, {"mins", "-8 -8 -8"}, {"maxs", "8 8 8"}, {"start_on", "1"}}},
	    {&kuVacuumSeparatorEntity::Type, {{"origin", "510 0 0"}}},
	    {&kuLocationSeparatorEntity::Type, {{"origin", "505 0 0"}}},
	    {&kuVacuumEntity::Type, {}},
	    {&kuLocationEntity::Type, {}},
	    {&kuFuncPortal::Type, {{"origin", "512 0 0"}, {"mins", "-4 -4 -4"}, {"maxs", "4 4 4"}, {"start_on", "1"}}},
	    {&kuFuncAASPortal::Type, {{"start_on", "1"}}},
	    {&kuFuncAASObstacle::Type, {}},
	    {&kuPortalSky::Type, {}},
	};
	// The lambda puts vacuumAreaNum back to -1, so that a vacuum entity from one attempt does not
	// make the next count as a second one, which warns. The macro is needed because a fatal
	// failure inside the helper would end the helper but not this test.
	ASSERT_NO_FATAL_FAILURE(
	    kuGameSaves::ExpectOutOfMemorySpawnsLeaveNothing(kinds, [] { gameLocal.vacuumAreaNum = -1; }));
	// and a save holding one of each, restored with every allocation failing in turn
	for (const kuGameSaves::spawnKind_t& kind : kinds) {
		kuDict args = kuGameSaves::SpawnArgs(kind);
		gameLocal.SpawnEntityType(*kind.type, &args);
	}
	// Lets posted work such as target lookup and spring linking run, so the save holds entities in
	// their settled state.
	Tick();
	const kuGameSaves::save_t save = kuGameSaves::Save();
	// The game starts out empty here because the lambda below does nothing but load; unlike
	// Restore it neither shuts down nor initializes.
	gameLocal.Shutdown();
	gameLocal.Init();
	kuGameSaves::ExpectOutOfMemoryRestoresLeaveNothing(save, [this](kuFile* state, kuFile* strings) {
		return gameLocal.InitFromSaveGame("maps/world.map", &portals, nullptr, state, strings, SAVEGAME_VERSION);
	});
}

}  // namespace
