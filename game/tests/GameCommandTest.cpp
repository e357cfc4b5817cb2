// The console's player cheats, entity and world commands, script and test
// save, on probe entities: usage texts, messages, cheat checks and the calls
// each command makes.

#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>

#include "framework/console/CmdSystem.h"
#include "game/Event.h"
#include "game/ai/AI.h"
#include "game/anim/AFEntity.h"
#include "game/anim/tests/AnimTestSupport.h"
#include "game/items/Moveable.h"
#include "game/tests/GameTestSupport.h"
#include "game/tests/support/ProbeFigures.h"
#include "game/tests/support/ProbeGame.h"
#include "game/world/Fx.h"
#include "game/world/Light.h"
#include "kulib/MapFile.h"
#include "renderer/materials/Material.h"
#include "renderer/models/Model_local.h"
#include "renderer/world/tests/ShadowTestMeshes.h"

namespace {

using kuProbe::Box;
using kuProbe::Calls;
using kuProbe::V;

// Angles go through the vector formatter in the order pitch, yaw, roll, so they are compared as
// text and a failed expectation shows readable numbers: kuAngles(10, 20, 0) reads "10 20 0".
std::string A(const kuAngles& a) {
	return V(kuVec3(a.pitch, a.yaw, a.roll));
}

// An entity that draws a model, for the GUI tour.
class kuProbeScreen : public kuEntity {
public:
	CLASS_PROTOTYPE(kuProbeScreen);
	// GetRenderEntity hands out the address of this member, so what a test writes here after the
	// spawn (model, origin, axis) is what a command sees when it asks the entity for its render
	// entity.
	renderEntity_s renderEntity = {};
	void Spawn() {}
	renderEntity_s* GetRenderEntity() override { return &renderEntity; }
};

// Registering the class under kuEntity gives it the Type that SpawnEntityType needs to create it.
CLASS_DECLARATION(kuEntity, kuProbeScreen)
END_CLASS

const testing::Environment* const environment = testing::AddGlobalTestEnvironment(new kuProbe::Environment);

class GameCommandTest : public kuProbe::GameTest {
protected:
	// The base fixture has to come first, because Player() is used straight after it. Yaw 90 looks
	// along +y, so a distance ahead of the player shows up in y alone: 80 ahead of (10, 20, 30) is
	// (10, 100, 30). The expected origins of the spawn and effect tests rest on these numbers.
	void SetUp() override {
		kuProbe::GameTest::SetUp();
		Player()->GetPhysics()->SetOrigin(kuVec3(10, 20, 30));
		Player()->viewAngles = kuAngles(0, 90, 0);
	}
	// Clears the captured text first, so the result holds just what this line printed. The command
	// runs before the call returns, but events it posts wait for a later event service. The call
	// records are left alone: a test that checks Calls() or collision.calls clears them itself.
	// Commands that end in an engine error go through Error instead.
	std::string Run(const std::string& line) {
		testCommon.prints.clear();
		cmdSystem->ExecuteCommandText(line.c_str());
		return testCommon.prints;
	}
};

// The engine core in a multiplayer role for the length of a test.
class MultiplayerCommon : public kuTestCommon {
public:
	// Both answers are true, which is the role of a multiplayer server. An instance has its own
	// print buffer, so what a command prints while it is installed is read from that instance and
	// not from testCommon; the tests therefore call cmdSystem directly here instead of Run.
	bool IsMultiplayer() override { return true; }
	bool IsServer() override { return true; }
};

TEST_F(GameCommandTest, WrongCallsPrintTheirUsageOrMessageAndNothingElse) {
	// The crate gives the rows a name that can be found, so "damage crate" fails on its argument
	// count and "setActorState crate idle" on the entity's class, while the rows with "nobody" get
	// as far as the lookup and fail there.
	Spawn<kuProbeEntity>("crate", Box(kuVec3(100, 0, 0), 8));
	struct {
		const char* command;
		const char* printed;
	} cases[] = {
	    {"spawn", "usage: spawn classname [key/value pairs]\n"},
	    {"spawn probe_crate size", "usage: spawn classname [key/value pairs]\n"},
	    {"remove", "usage: remove <name of entity to remove>\n"},
	    {"remove crate crate", "usage: remove <name of entity to remove>\n"},
	    {"remove nobody", "entity not found\n"},
	    {"damage crate", "usage: damage <name of entity to damage> <damage>\n"},
	    {"damage crate 1 2", "usage: damage <name of entity to damage> <damage>\n"},
	    {"damage nobody 5", "entity not found\n"},
	    {"trigger", "usage: trigger <name of entity to trigger>\n"},
	    {"trigger nobody", "entity not found\n"},
	    {"setActorState crate", "usage: setActorState <entity name> <state>\n"},
	    {"setActorState nobody idle", "entity not found\n"},
	    {"setActorState crate idle", "entity not an actor\n"},
	    {"listSpawnArgs", "entity not found\n"},
	    {"teleport", "usage: teleport <name of entity to teleport to>\n"},
	    {"teleport crate crate", "usage: teleport <name of entity to teleport to>\n"},
	    {"teleport nobody", "entity not found\n"},
	    {"setviewpos 1 2", "usage: setviewpos <x> <y> <z> <yaw>\n"},
	    {"setviewpos 1 2 3 4 5", "usage: setviewpos <x> <y> <z> <yaw>\n"},
	    {"testDamage", "usage: testDamage <damageDefName> [angle]\n"},
	    {"testDamage a 1 2", "usage: testDamage <damageDefName> [angle]\n"},
	    {"aimAt", "usage: aimAt <name of entity to aim at>\n"},
	    {"aimAt crate crate", "usage: aimAt <name of entity to aim at>\n"},
	    {"aimAt nobody", "entity not found\n"},
	};
	for (const auto& c : cases) {
		// Cleared for each row, so a call that slips through is reported against the command that
		// made it.
		Calls().clear();
		EXPECT_EQ(Run(c.command), c.printed) << c.command;
		EXPECT_TRUE(Calls().empty()) << c.command;
	}
	// A teleport or setviewpos that acted despite its message would show here, since moving the
	// player need not leave a call record.
	EXPECT_EQ(V(Player()->GetPhysics()->GetOrigin()), V(kuVec3(10, 20, 30)));
}

TEST_F(GameCommandTest, CollisionModelListingsReachTheManager) {
	struct {
		const char* command;
		const char* call;  // null: none
		const char* printed;
	} cases[] = {
	    {"listCollisionModels", "ListModels", ""},
	    {"collisionModelInfo all", "ModelInfo -1", ""},
	    {"collisionModelInfo ALL", "ModelInfo -1", ""},
	    {"collisionModelInfo 3", "ModelInfo 3", ""},
	    {"collisionModelInfo crate", "ModelInfo 0", ""},  // not a number: model 0
	    {"collisionModelInfo", nullptr,
	     "usage: collisionModelInfo <modelNum>\nuse 'all' instead of the model number for accumulated info\n"},
	};
	for (const auto& c : cases) {
		// The collision manager records into its own list, apart from Calls(), so this one is
		// cleared instead.
		collision.calls.clear();
		EXPECT_EQ(Run(c.command), c.printed) << c.command;
		// A null call turns into an empty list, so the usage row also demands that the manager was
		// not reached at all.
		EXPECT_EQ(collision.calls, c.call != nullptr ? std::vector<std::string>{c.call} : std::vector<std::string>{})
		    << c.command;
	}
	// a dead player may not ask
	Player()->health = 0;
	collision.calls.clear();
	EXPECT_EQ(Run("listCollisionModels"), "You must be alive to use this command.\n");
	EXPECT_TRUE(collision.calls.empty());
	Player()->health = 100;
}

TEST_F(GameCommandTest, CheatsAreRefusedInMultiplayerAndToTheDead) {
	Spawn<kuProbeEntity>("crate", Box(kuVec3(100, 0, 0), 8));
	// Zero health is enough to count as dead for the commands; no death is played. The same rows
	// would go through with the health put back to 100.
	Player()->health = 0;
	struct {
		const char* command;
		const char* printed;
	} dead[] = {
	    {"god", "You must be alive to use this command.\n"},
	    {"trigger crate", "You must be alive to use this command.\n"},
	    {"testFx fx/probe", "You must be alive to use this command.\n"},
	    {"damage crate 3", ""},  // needs no live player
	};
	for (const auto& c : dead) {
		EXPECT_EQ(Run(c.command), c.printed) << c.command;
	}
	EXPECT_FALSE(Player()->godmode);
	// The one record is the damage to the crate. A trigger that got through would have added its
	// signal, activation and GUI records, and so raised the count.
	ASSERT_EQ(Calls().size(), 1u);
	Player()->health = 100;

	// The engine core is reached through two pointers, ::common and kuLib::common, and both must
	// point at the same object or parts of the code would still see single player. The object is a
	// local, so both must be put back before the test ends. Keep assertions that return early out
	// of the stretch between the swap and the restore, as they would leave the pointers at a dead
	// object.
	MultiplayerCommon mp;
	kuCommon* previous = ::common;
	::common = &mp;
	kuLib::common = &mp;
	cmdSystem->ExecuteCommandText("god");
	cmdSystem->ExecuteCommandText("spawn probe_crate");
	const std::string printed = mp.prints;
	::common = previous;
	kuLib::common = previous;
	EXPECT_FALSE(Player()->godmode);
	// A null start searches from the first entity, so no crate was spawned anywhere in the map.
	EXPECT_EQ(gameLocal.FindEntityUsingDef(nullptr, "probe_crate"), nullptr);
	EXPECT_EQ(printed.find("godmode"), std::string::npos) << printed;
}

// The rows depend on their order: each command appears twice in a row, on and then off, starting
// from a player with all three switches off. The final checks confirm that the flags themselves,
// and not just the messages, are back where they began.
TEST_F(GameCommandTest, TogglesPrintTheNewState) {
	struct {
		const char* command;
		const char* printed;
	} cases[] = {
	    {"god", "godmode ON\n"},        {"god", "godmode OFF\n"},  {"notarget", "notarget ON\n"},
	    {"notarget", "notarget OFF\n"}, {"noclip", "noclip ON\n"}, {"noclip", "noclip OFF\n"},
	};
	for (const auto& c : cases) {
		EXPECT_EQ(Run(c.command), c.printed) << c.command;
	}
	EXPECT_FALSE(Player()->godmode);
	EXPECT_FALSE(Player()->flags.notarget);
	EXPECT_FALSE(Player()->noclip);
}

TEST_F(GameCommandTest, SpawnFacesThePlayerInFrontOfItUnlessPairsSayOtherwise) {
	// Worked from the fixture's player at (10, 20, 30) with yaw 90: y is 20 + 80 = 100, z is 30 +
	// 1 = 31, and the crate's angle is 90 + 180 = 270, which turns it to face the player.
	EXPECT_EQ(Run("spawn probe_crate"), "");
	kuEntity* first = gameLocal.FindEntityUsingDef(nullptr, "probe_crate");
	ASSERT_NE(first, nullptr);
	EXPECT_TRUE(first->IsType(kuProbeEntity::Type));
	EXPECT_STREQ(first->spawnArgs.GetString("angle"), "270.000000");
	EXPECT_STREQ(first->spawnArgs.GetString("origin"), "10 100 31");  // 80 along yaw 90, one up
	EXPECT_STREQ(first->spawnArgs.GetString("size"), "big");          // the definition's defaults
	// The quotes keep the three numbers of the origin in one argument; without them the pairs
	// would shift. Values given on the line are stored as typed, hence "45" below where the
	// computed angle reads "270.000000".
	Run("spawn probe_crate angle 45 origin \"1 2 3\" size small");
	// The search goes on after the first crate, so this finds the second one.
	kuEntity* second = gameLocal.FindEntityUsingDef(first, "probe_crate");
	ASSERT_NE(second, nullptr);
	EXPECT_STREQ(second->spawnArgs.GetString("angle"), "45");
	EXPECT_STREQ(second->spawnArgs.GetString("origin"), "1 2 3");
	EXPECT_STREQ(second->spawnArgs.GetString("size"), "small");
}

TEST_F(GameCommandTest, RemoveDeletesAnEntityAtOnceButTheWorldRefuses) {
	Spawn<kuProbeEntity>("crate", Box(kuVec3(100, 0, 0), 8));
	// The lookup right after the command needs no event service in between, unlike the kill
	// commands, whose removals wait for one.
	EXPECT_EQ(Run("remove crate"), "");
	EXPECT_EQ(gameLocal.FindEntity("crate"), nullptr);
	kuEntity* world = gameLocal.world;
	ASSERT_NE(world, nullptr);
	world->SetName("theWorld");
	const std::string worldName = world->GetName();
	// The refusal is raised as an error and not printed, so Error catches it and returns its text.
	// The two checks after it make sure that the world is still held by the game and still found
	// by its name.
	EXPECT_EQ(Error([&] { cmdSystem->ExecuteCommandText(("remove " + worldName).c_str()); }), "Tried to remove world");
	EXPECT_EQ(gameLocal.world, world);
	EXPECT_EQ(gameLocal.FindEntity(worldName.c_str()), world);
}

TEST_F(GameCommandTest, DamageTriggerAndActorStateCallTheEntity) {
	Spawn<kuProbeEntity>("crate", Box(kuVec3(100, 0, 0), 8));
	Spawn<kuProbeActor>("grunt", Box(kuVec3(200, 0, 0), 8));
	const std::string world = gameLocal.world->GetName();
	Run("damage crate 5");
	// An amount of zero is passed on and reaches the entity as scale 0; it is not treated as a
	// missing argument.
	Run("damage crate 0");
	Run("trigger crate");
	Run("setActorState grunt combat_idle");
	// Two damages and three records from the trigger (Signal, Activate, TriggerGuis) make five.
	// The state change is still a pending event here and becomes the sixth after the service.
	EXPECT_EQ(Calls().size(), 5u);
	kuEvent::ServiceEvents();  // the state arrives at the next event service
	EXPECT_EQ(Calls(), (std::vector<std::string>{
	                       "Damage crate inflictor=" + world + " attacker=" + world +
	                           " dir=0 0 1 def=damage_moverCrush scale=5 loc=-1",
	                       "Damage crate inflictor=" + world + " attacker=" + world +
	                           " dir=0 0 1 def=damage_moverCrush scale=0 loc=-1",
	                       "Signal crate 2",
	                       std::string("Activate crate by=") + Player()->GetName(),
	                       "TriggerGuis crate",
	                       "SetState grunt combat_idle",
	                   }));
}

TEST_F(GameCommandTest, KillCommandsRemoveTheirClassesAtTheNextEventServiceSparingNames) {
	// Spawns by type and sets nothing but the name, which is what the kill commands compare with
	// the names to spare and what the test looks up afterwards.
	auto spawn = [](const kuTypeInfo& type, const char* name) {
		kuDict args;
		args.Set("name", name);
		return gameLocal.SpawnEntityType(type, &args);
	};
	spawn(kuAI::Type, "imp");
	spawn(kuAI::Type, "Boss");
	spawn(kuAI::Type, "Keeper");
	spawn(kuProjectile::Type, "rocket");
	spawn(kuMoveable::Type, "barrel");
	spawn(kuMoveable::Type, "keep");
	spawn(kuProbeRagdoll::Type, "ragdoll");
	// A class apart from the plain ragdoll's, so that killRagdolls is checked on both.
	spawn(kuProbeHeadedRagdoll::Type, "corpse");
	Spawn<kuProbeEntity>("crate", Box(kuVec3(100, 0, 0), 8));
	// The rows share one set of entities and run in order, so a later row lists just what the
	// earlier ones left: the barrel is kept by the first row and gone after the second. The rocket
	// stands in the first row because killMonsters takes projectiles too. "Boss" goes although
	// "boss" was to be spared.
	struct {
		const char* command;
		std::vector<const char*> gone;
		std::vector<const char*> kept;
	} cases[] = {
	    // spared names must match in case
	    {"killMonsters Keeper boss",
	     {"imp", "Boss", "rocket"},
	     {"Keeper", "barrel", "keep", "ragdoll", "corpse", "crate"}},
	    {"killMoveables keep", {"barrel"}, {"Keeper", "keep", "ragdoll", "corpse", "crate"}},
	    {"killRagdolls", {"ragdoll", "corpse"}, {"Keeper", "keep", "crate"}},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.command);
		EXPECT_EQ(Run(c.command), "");
		// The removal is a posted event, so the entity is still found between the command and the
		// service. The first name of the row stands for the others.
		ASSERT_NE(gameLocal.FindEntity(c.gone[0]), nullptr);  // not during the command
		kuEvent::ServiceEvents();
		for (const char* name : c.gone) {
			EXPECT_EQ(gameLocal.FindEntity(name), nullptr) << name;
		}
		for (const char* name : c.kept) {
			EXPECT_NE(gameLocal.FindEntity(name), nullptr) << name;
		}
	}
}

TEST_F(GameCommandTest, TestFxReplacesTheTestEffect) {
	Run("testFx fx/probe");
	kuEntity* fx = gameLocal.testFx;
	ASSERT_NE(fx, nullptr);
	EXPECT_TRUE(fx->IsType(kuEntityFx::Type));
	EXPECT_STREQ(fx->spawnArgs.GetString("origin"), "10 120 30");  // 100 along the view
	EXPECT_STREQ(fx->spawnArgs.GetString("test"), "1");
	EXPECT_STREQ(fx->spawnArgs.GetString("fx"), "fx/probe");
	// The number is kept and not just the pointer, because the first effect is deleted by the next
	// command. Its slot may be reused at once, so the later check accepts an empty slot or the new
	// effect there, but nothing else.
	const int num = fx->entityNumber;
	Run("testFx fx/other");
	ASSERT_NE(gameLocal.testFx, nullptr);
	EXPECT_STREQ(gameLocal.testFx->spawnArgs.GetString("fx"), "fx/other");
	EXPECT_TRUE(gameLocal.entities[num] == nullptr || gameLocal.entities[num] == gameLocal.testFx);
	// Without a name the command removes the present effect and makes none. The walk over the
	// spawned list then shows that neither of the two earlier effects was left behind without
	// testFx pointing at it.
	Run("testFx");
	EXPECT_EQ(gameLocal.testFx, nullptr);
	for (kuEntity* ent = gameLocal.spawnedEntities.Next(); ent != nullptr; ent = ent->spawnNode.Next()) {
		EXPECT_FALSE(ent->IsType(kuEntityFx::Type));
	}
}

TEST_F(GameCommandTest, ListingsFilterAndMark) {
	kuProbeEntity* lamp = Spawn<kuProbeEntity>("lightA", Box(kuVec3(100, 0, 0), 8));
	// The definition name fills the EntityDef column and appears as the classname in the spawn
	// args at the end of the test.
	SetDef(lamp, "probe_lamp");
	Spawn<kuProbeEntity>("crate", Box(kuVec3(100, 0, 0), 8));
	gameLocal.RunFrame(cmds, ret);  // every entity presents itself once after its spawn
	const std::string header =
	    " Num  EntityDef            Class                Name\n"
	    "--------------------------------------------------------------------\n";
	char row[256];
	// The expected row uses the listing's column widths: the number right-aligned in four places,
	// the definition and class padded to 20, then the name.
	snprintf(row, sizeof(row), "%4i: %-20s %-20s %s\n", lamp->entityNumber, "probe_lamp", "kuProbeEntity", "lightA");
	const std::string listed = Run("listEntities light *");  // joined to light*
	// rfind from position 0 tests for a prefix: the listing must start with the header, this row
	// and the count of one. What follows the count is left open.
	EXPECT_EQ(listed.rfind(header + row + "...1 entities\n...", 0), 0u) << listed;
	EXPECT_NE(Run("listEntities *rat*").find("crate\n...1 entities"), std::string::npos);
	EXPECT_NE(Run("listEntities").find(std::string("   0: player_vorkmarine")), std::string::npos);

	lamp->BecomeActive(TF_THINK);
	// Dormancy and activity are separate: the lamp is listed as active because it thinks, and its
	// dormancy shows as a "-" in place of the blank after the colon.
	lamp->flags.dormant = true;
	const std::string active = Run("listActiveEntities");
	snprintf(row, sizeof(row), "%4i:-%-20s %-20s %s\n", lamp->entityNumber, "probe_lamp", "kuProbeEntity", "lightA");
	EXPECT_NE(active.find(row), std::string::npos) << active;
	EXPECT_NE(active.find("   0: player_vorkmarine"), std::string::npos) << active;
	// the player's flashlight thinks beside it
	EXPECT_NE(active.find("kuWeapon             player1_weapon_flashlight\n"), std::string::npos) << active;
	// The three are the player, its flashlight and the lamp. The crate does not think, so it is
	// not counted.
	EXPECT_NE(active.find("...3 active entities\n"), std::string::npos) << active;

	EXPECT_EQ(Run("listSpawnArgs lightA"), "\"name\"  ^7\"lightA\"\n\"classname\"  ^7\"probe_lamp\"\n");
}

TEST_F(GameCommandTest, ViewCommandsMoveAndReportThePlayer) {
	// All three angles are non-zero, to show that centerview clears the pitch and keeps yaw 90 and
	// roll 5. The roll matters again below, where it tilts the eye's offset.
	Player()->viewAngles = kuAngles(30, 90, 5);
	Run("centerview");
	EXPECT_EQ(A(Player()->viewAngles), A(kuAngles(0, 90, 5)));

	// the spawn's own think made the view where it stood: 68 over the spawn 5 above the start, 3 ahead along x
	EXPECT_EQ(Run("where"), "(3 0 73) 0.0\n");
	// without a view the view position gives it: the eye at 98, moved to the head's nodal point 3 ahead
	// and 6 up along the rolled view, 6 down along gravity
	Player()->hasRenderView = false;
	// Worked out: the eye height is 30 + 68 = 98 and the 3 ahead runs along y, 20 + 3 = 23. The 6
	// up is tilted by the roll of 5 degrees: x gains 6 * sin 5 = 0.52, and z becomes 98 + 6 * cos
	// 5 - 6 = 97.98.
	EXPECT_EQ(Run("where"), "(10.52 23 97.98) 90.0\n");
	EXPECT_EQ(Run("getviewpos"), "(10.52 23 97.98) 90.0\n");

	// The position given is that of the eye, not of the feet, so the origin ends up below it. With
	// no yaw on the line the view turns to yaw 0 instead of keeping 90.
	Run("setviewpos 0 0 100");
	// 100 - (68 - 0.25), and the teleport's own lift of 0.25
	EXPECT_EQ(V(Player()->GetPhysics()->GetOrigin()), V(kuVec3(0, 0, 32.5f)));
	EXPECT_EQ(A(Player()->viewAngles), A(kuAngles(0, 0, 0)));
	Run("setviewpos 1 2 3 45");
	EXPECT_EQ(A(Player()->viewAngles), A(kuAngles(0, 45, 0)));
	EXPECT_FALSE(Player()->IsTeleporting());

	kuProbeEntity* pad = Spawn<kuProbeEntity>("pad", Box(kuVec3(300, 40, 0), 8));
	// Unlike setviewpos, this uses the target's own origin for the feet: (300, 40, 0) plus the
	// lift of 0.25. The view takes the pad's angles, so the 45 set above is gone, and the player
	// remembers the pad as its teleport entity.
	Run("teleport pad");
	EXPECT_EQ(V(Player()->GetPhysics()->GetOrigin()), V(kuVec3(300, 40, 0.25f)));
	EXPECT_EQ(A(Player()->viewAngles), A(kuAngles(0, 0, 0)));
	EXPECT_EQ(Player()->teleportEntity.GetEntity(), pad);
}

TEST_F(GameCommandTest, AimAtTurnsTheViewOntoTheCentreAndSaysWhatTheShotMeets) {
	// With the render view off, GetViewPos gives the eye from the player's present position. The
	// targets are placed relative to that eye, so the expected angles and distances follow
	// directly from the offsets.
	Player()->hasRenderView = false;
	kuVec3 eye;
	kuMat3 axis;
	Player()->GetViewPos(eye, axis);
	// The groups are: 1 target, 2 health, 3 position, 4 distance, 5 rounds in the clip, 6 further
	// rounds, 7 what the shot meets, 8 game time. The seventh runs up to the next comma, so it
	// takes in either a fixed phrase or one that names the obstacle.
	const std::string report =
	    "aimAt (\\w+): health (\\d+) at \\(([-\\d. ]+)\\), ([\\d.]+) away, clip (\\d+) and (-?\\d+) more, ([^,]+), "
	    "game "
	    "time (\\d+)\n";
	// The views follow from the offsets: (0, 100, 100) lies along +y, so yaw 90, and rises as much
	// as it goes out, so pitch -45; (-200, -200, 0) is level, with yaw -135.
	struct {
		const char* target;
		kuVec3 centre;
		kuAngles view;  // pitch up is negative
		const char* line;
	} cases[] = {
	    {"ahead", eye + kuVec3(200, 0, 0), kuAngles(0, 0, 0), "in the line of fire"},
	    {"above", eye + kuVec3(0, 100, 100), kuAngles(-45, 90, 0), "in the line of fire"},
	    {"behind", eye + kuVec3(-200, -200, 0), kuAngles(0, -135, 0), "behind shield"},
	};
	for (const auto& c : cases) {
		Spawn<kuProbeEntity>(c.target, Box(c.centre, 8))->health = 40;
	}
	// The shield sits halfway to the target called "behind", on the same line, and off the lines
	// to the other two. The report has to name it instead of calling the line clear.
	Spawn<kuProbeEntity>("shield", Box(eye + kuVec3(-100, -100, 0), 8));
	for (const auto& c : cases) {
		SCOPED_TRACE(c.target);
		// The text is kept in a named string because the match results point into it; matching a
		// temporary would leave them dangling.
		const std::string printed = Run(std::string("aimAt ") + c.target);
		std::smatch m;
		ASSERT_TRUE(std::regex_match(printed, m, std::regex(report))) << printed;
		EXPECT_EQ(m[1], c.target);
		EXPECT_EQ(m[2], "40");
		// the probe player's fists take no rounds: none in a clip, and the inventory's -1 for a weapon that needs none
		EXPECT_EQ(m[5], "0");
		EXPECT_EQ(m[6], "-1");
		EXPECT_EQ(m[7], c.line);
		EXPECT_EQ(atoi(m[8].str().c_str()), gameLocal.time);
		// the eye moves a little as the view turns about the head's nodal point
		EXPECT_NEAR(Player()->viewAngles.pitch, c.view.pitch, 2.0f);
		// The difference is normalized before it is compared, since the same direction can be
		// written in two ways: 225 and -135 differ by 360, which becomes 0.
		EXPECT_NEAR(kuAngles(0, Player()->viewAngles.yaw - c.view.yaw, 0).Normalize180().yaw, 0.0f, 2.0f);
		EXPECT_EQ(Player()->viewAngles.roll, 0.0f);
		// The straight distances are 200, about 141.4 and about 282.8. The margin covers the eye's
		// shift during the turn, as the distance is measured here from where the eye was before
		// it.
		EXPECT_NEAR(atof(m[4].str().c_str()), (c.centre - eye).Length(), 8.0f);
	}
}

TEST_F(GameCommandTest, DamageAndDeathTestsOnThePlayer) {
	const std::string name = Player()->GetName();
	// A maximum unlike the usual 100 shows that testDamage fills the health up to the player's own
	// maximum.
	Player()->inventory.maxHealth = 150;
	Player()->damageTaken = 1000;
	Run("testDamage damage_probe");
	Run("testDamage damage_probe 0");
	EXPECT_EQ(Player()->health, 150);  // alive and full again
	Run("testDeath");
	EXPECT_TRUE(g_testDeath.GetBool());
	Player()->health = 100;  // the first test killed it
	Run("testDeath gibs");
	// The command sets this variable, and it belongs to the process and not to the map, so it is
	// turned off here to keep it from later tests.
	g_testDeath.SetBool(false);
	// The direction comes from the angle: none given is the zero vector, 0 is along +x, and
	// testDeath hits from 45 degrees, whose sine and cosine are both 0.707107. Both death tests
	// deal the same damage; the word "gibs" adds the last record.
	EXPECT_EQ(Calls(),
	          (std::vector<std::string>{
	              "Damage " + name + " inflictor=- attacker=- dir=0 0 0 def=damage_probe scale=1 loc=-1",
	              "Damage " + name + " inflictor=- attacker=- dir=1 0 0 def=damage_probe scale=1 loc=-1",
	              "Damage " + name +
	                  " inflictor=- attacker=- dir=0.707107 0.707107 0 def=damage_triggerhurt_1000 scale=1 loc=-1",
	              "Damage " + name +
	                  " inflictor=- attacker=- dir=0.707107 0.707107 0 def=damage_triggerhurt_1000 scale=1 loc=-1",
	              "SpawnGibs " + name + " dir=0.707107 0.707107 0 def=damage_triggerhurt_1000",
	          }));
}

TEST_F(GameCommandTest, ScriptCompilesNumberedConsoleFunctionsAndSurvivesErrors) {
	kuProbeEntity* crate = Spawn<kuProbeEntity>("crate", Box(kuVec3(100, 0, 0), 8));
	// a function that names the crate makes its global "$crate"; each console line sets it
	ASSERT_TRUE(gameLocal.program.CompileText("console",
	                                          "float consoleResult;\nvoid uses_crate() { entity e = $crate; }", true));
	// Functions are indexed from 0, so the count taken before the command is also the index of the
	// function that the command adds.
	const int before = gameLocal.program.NumFunctions();
	Run("script consoleResult = 4 + 1");  // runs at once on a thread of its own
	EXPECT_EQ(*gameLocal.program.GetDef(&type_float, "consoleResult", &def_namespace)->value.floatPtr, 5.0f);
	ASSERT_EQ(gameLocal.program.NumFunctions(), before + 1);
	const std::string first = gameLocal.program.GetFunction(before)->Name();
	ASSERT_EQ(first.rfind("ConsoleFunction_", 0), 0u);
	// The number is read from the name instead of assumed, since lines run earlier may have moved
	// the counter. Later names are derived from it: if this one is 7, the failed line gets 8 and
	// the one after it 9.
	const int n = atoi(first.c_str() + strlen("ConsoleFunction_"));
	const kuVarDef* var = gameLocal.program.GetDef(&type_entity, "$crate", &def_namespace);
	ASSERT_NE(var, nullptr);
	// The global holds the entity's number plus one, so the crate as entity 5 would read as 6.
	EXPECT_EQ(*var->value.entityNumberPtr, crate->entityNumber + 1);

	const std::string printed = Run("script { unbalanced");  // a compile error is printed; the game runs on
	EXPECT_FALSE(printed.empty());
	EXPECT_NE(printed.find("Error: "), std::string::npos) << printed;
	// what the failed line declared stays until the map ends, its body begun
	const function_t* failed = gameLocal.program.FindFunction(va("ConsoleFunction_%d", n + 1));
	ASSERT_NE(failed, nullptr);
	EXPECT_NE(failed->firstStatement, 0);
	// The number goes on past the failed line, so its half-built function does not clash with this
	// one. The frame at the end shows that the game still runs after the error.
	Run("script float two = 2");
	EXPECT_NE(gameLocal.program.FindFunction(va("ConsoleFunction_%d", n + 2)), nullptr);
	gameLocal.RunFrame(cmds, ret);
}

TEST_F(GameCommandTest, DisasmScriptWritesTheProgramsListing) {
	ASSERT_TRUE(
	    gameLocal.program.CompileText("listed", "float listedValue;\nvoid listed_fn() { listedValue = 3; }", true));
	const std::string path = std::string(cvarSystem->GetCVarString("fs_savepath")) + "/base/script/disasm.txt";
	// A listing left from an earlier run would satisfy the checks, so it is removed first. If the
	// command then writes nothing, the stream yields an empty string and the checks fail.
	remove(path.c_str());
	Run("disasmScript");
	std::ifstream in(path);
	// The extra parentheses round the first iterator keep the compiler from reading this line as
	// the declaration of a function.
	const std::string listing((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
	EXPECT_NE(listing.find("\nfunction listed_fn() "), std::string::npos) << listing;
	// The constant assigned in listed_fn appears as an operand of the store that its body compiles
	// to, so the listing is shown to cover statements as well as function headers.
	EXPECT_NE(listing.find("STORE_F\t\ta: const float 3.000000"), std::string::npos) << listing;
}

TEST_F(GameCommandTest, TestSaveWritesTheStateAndItsStringsBesideIt) {
	const std::string dir = std::string(cvarSystem->GetCVarString("fs_savepath")) + "/base/";
	// Old files go first, so the sizes checked below can come from nowhere but this save. An
	// assertion that stops the test early also skips the cleanup at its end.
	remove((dir + "test.sav").c_str());
	remove((dir + "test.sav.strings").c_str());
	Spawn<kuProbeEntity>("crate", Box(kuVec3(100, 0, 0), 8));
	Run("testSave");
	struct stat state = {};
	struct stat strings = {};
	ASSERT_EQ(stat((dir + "test.sav").c_str(), &state), 0);
	ASSERT_EQ(stat((dir + "test.sav.strings").c_str(), &strings), 0);
	EXPECT_GT(state.st_size, 0);
	EXPECT_GT(strings.st_size, 0);
	// the engine core would compress the state; the reader takes it deflated, without block checksums
	const std::string packed = std::string(cvarSystem->GetCVarString("fs_savepath")) + "/test.sav.deflated";
	// The -15 asks zlib for a raw deflate stream without header or trailer. The two paths are
	// passed as arguments in single quotes, so they may contain spaces.
	const std::string deflate =
	    "/usr/bin/python3 -c \"import sys, zlib; c = zlib.compressobj(9, zlib.DEFLATED, -15); "
	    "open(sys.argv[2], 'wb').write(c.compress(open(sys.argv[1], 'rb').read()) + c.flush())\" '" +
	    dir + "test.sav' '" + packed + "'";
	ASSERT_EQ(system(deflate.c_str()), 0);
	// The script's path is relative, so the test has to run from the directory that holds tools.
	// Its error output is joined to its normal output, which puts any complaint into the failure
	// message. The size of the startup globals is handed over from the running program, so that
	// the reader works with this program's value.
	FILE* p = popen(("/usr/bin/python3 tools/read_game_section.py '" + packed + "' '" + dir +
	                 "test.sav.strings' --no-checksums --startup-globals " +
	                 std::to_string(gameLocal.program.StartupGlobalsSize()) + " 2>&1")
	                    .c_str(),
	                "r");
	ASSERT_NE(p, nullptr);
	std::string out;
	char chunk[4096];
	// The pipe is read to its end before it is closed; closing it earlier could break the reader
	// off in the middle of its output and give a failing status.
	for (size_t got; (got = fread(chunk, 1, sizeof(chunk), p)) > 0;) {
		out.append(chunk, got);
	}
	EXPECT_EQ(pclose(p), 0) << out;
	// The seed can be compared with the live game because no frame runs between the save and this
	// check.
	EXPECT_NE(out.find("seed: " + std::to_string(gameLocal.random.GetSeed()) + "\n"), std::string::npos) << out;
	remove((dir + "test.sav").c_str());
	remove((dir + "test.sav.strings").c_str());
	remove(packed.c_str());
}

class LightCommandTest : public GameCommandTest {
protected:
	// The base fixture has already started its map, so that one is shut down before the new one is
	// loaded. The map holds two lights with known names in a known order, and the player is
	// spawned by hand afterwards. The last step drops the calls recorded during the spawns, so a
	// test starts with an empty list.
	void SetUp() override {
		GameCommandTest::SetUp();
		gameLocal.MapShutdown();
		kuProbe::WriteFile("maps/probelights.map",
		                   "Version 2\n{\n\"classname\" \"worldspawn\"\n}\n{\n\"classname\" \"info_player_start\"\n}\n"
		                   "{\n\"classname\" \"light\"\n\"name\" \"lampA\"\n\"origin\" \"1 2 3\"\n}\n"
		                   "{\n\"classname\" \"light\"\n\"name\" \"lampB\"\n\"light\" \"50\"\n}\n");
		gameLocal.InitFromNewMap("maps/probelights.map", &room, nullptr, -2, 0);
		gameLocal.SpawnPlayer(0);
		Calls().clear();
	}
	// The map file as loaded, apart from the entities spawned from it: a light can be gone from
	// the game and still have its entry here.
	kuMapFile* Map() { return gameLocal.GetLevelMap(); }
};

TEST_F(LightCommandTest, TestLightsFollowTheViewAndTakeFreeNames) {
	// the spawn's think made a view; without one there is nothing to place a light by
	EXPECT_NE(Player()->GetRenderView(), nullptr);
	Player()->hasRenderView = false;
	EXPECT_EQ(Run("testLight"), "");
	gameLocal.RunFrame(cmds, ret);
	// The light commands below read this same view. No frame runs after this point, so the
	// expected values can be worked out from it once the lights exist.
	const renderView_s* rv = Player()->GetRenderView();
	ASSERT_NE(rv, nullptr);
	EXPECT_EQ(Run("testLight lights/probe"), "Created new light\n");
	EXPECT_EQ(Run("testLight lights/probe.dds shadows 0 noise"), "Created new light\n");
	EXPECT_EQ(Run("testPointLight"), "Created new point light\n");
	EXPECT_EQ(Run("testPointLight 120 color \"1 0 0\""), "Created new point light\n");
	// Projected and point lights are numbered separately, each from 0, so two of each give
	// spawned_light_0 and 1 and light_0 and 1. The earlier testLight without a view used up no
	// number.
	const kuEntity* first = gameLocal.FindEntity("spawned_light_0");
	const kuEntity* second = gameLocal.FindEntity("spawned_light_1");
	const kuEntity* point = gameLocal.FindEntity("light_0");
	const kuEntity* red = gameLocal.FindEntity("light_1");
	ASSERT_TRUE(first != nullptr && second != nullptr && point != nullptr && red != nullptr);
	EXPECT_TRUE(first->IsType(kuLight::Type));
	// Half the horizontal field of view in radians, and its tangent: at 90 degrees this is 1, so
	// right and up would be as long as the target vector. The right vector is negated because the
	// view's second axis points left.
	const float t = tanf(rv->fovX * 0.017453292f * 0.5f);
	struct {
		const char* key;
		std::string value;
	} keys[] = {
	    {"rotation", "1 0 0 0 1 0 0 0 1"},
	    {"origin", rv->viewOrigin.ToString()},
	    {"light_target", rv->viewAxis[0].ToString()},
	    {"light_right", (rv->viewAxis[1] * -t).ToString()},
	    {"light_up", (rv->viewAxis[2] * t).ToString()},
	    {"light_start", (rv->viewAxis[0] * 16.0f).ToString()},
	    {"light_end", (rv->viewAxis[0] * 1000.0f).ToString()},
	    {"texture", "lights/probe.tga"},
	    {"classname", "light"},
	};
	for (const auto& k : keys) {
		EXPECT_EQ(first->spawnArgs.GetString(k.key), k.value) << k.key;
	}
	EXPECT_STREQ(second->spawnArgs.GetString("texture"), "lights/probe.dds");
	EXPECT_STREQ(second->spawnArgs.GetString("shadows"), "0");
	EXPECT_FALSE(second->spawnArgs.FindKey("noise") != nullptr);  // a key without a value is dropped
	EXPECT_STREQ(point->spawnArgs.GetString("light"), "300");
	EXPECT_EQ(point->spawnArgs.GetString("origin"), std::string(rv->viewOrigin.ToString()));
	EXPECT_STREQ(red->spawnArgs.GetString("light"), "120");
	EXPECT_STREQ(red->spawnArgs.GetString("color"), "1 0 0");
}

TEST_F(LightCommandTest, PopAndClearRemoveLightsAndTheirMapEntitiesWhenAsked) {
	ASSERT_NE(Map(), nullptr);
	ASSERT_NE(Map()->FindEntity("lampB"), nullptr);
	gameLocal.RunFrame(cmds, ret);                     // lights enter the render world when they first present
	EXPECT_EQ(Run("popLight"), "Removing light 0\n");  // the last made: lampB; the map file keeps it
	EXPECT_EQ(gameLocal.FindEntity("lampB"), nullptr);
	EXPECT_NE(Map()->FindEntity("lampB"), nullptr);
	// The argument asks for the map file's entry to go as well. That is the difference from the
	// first popLight, after which lampB could still be found there.
	EXPECT_EQ(Run("popLight 1"), "Removing light 0\n");
	EXPECT_EQ(gameLocal.FindEntity("lampA"), nullptr);
	EXPECT_EQ(Map()->FindEntity("lampA"), nullptr);
	EXPECT_EQ(Run("popLight"), "No lights to clear.\n");

	gameLocal.RunFrame(cmds, ret);
	// One light of each kind, and a crate that is not a light, show that clearLights goes by class
	// and not by name. The last check shows that it leaves the map file alone too.
	Run("testPointLight");
	Run("testLight");
	Spawn<kuProbeEntity>("crate", Box(kuVec3(100, 0, 0), 8));
	EXPECT_EQ(Run("clearLights"), "Clearing all lights.\n");
	EXPECT_EQ(gameLocal.FindEntity("light_0"), nullptr);
	EXPECT_EQ(gameLocal.FindEntity("spawned_light_0"), nullptr);
	EXPECT_NE(gameLocal.FindEntity("crate"), nullptr);
	EXPECT_NE(Map()->FindEntity("lampB"), nullptr);
}

TEST_F(GameCommandTest, ReloadingScriptsLeavesTheMapOnlyForTheFirstCommand) {
	// The script replaces the main script with one that has an extra function. Finding that
	// function after a reload proves that the text was read and compiled again.
	kuProbe::WriteFile("vork_main.script", "void extra_probe_function() {\n}\n");
	EXPECT_EQ(Error([] { cmdSystem->ExecuteCommandText("reloadScript"); }), "Exiting map to reload scripts");
	EXPECT_EQ(gameLocal.GameState(), GAMESTATE_NOMAP);
	EXPECT_NE(gameLocal.program.FindFunction("extra_probe_function"), nullptr);
	EXPECT_NE(gameLocal.program.FindFunction("vork_main"), nullptr);

	gameLocal.InitFromNewMap("maps/probe.map", &room, nullptr, -2, 0);
	// Error returns "<no error>" when its callable finishes normally. This command reloads without
	// raising an error, while the first one ends in one; in both cases no map is running
	// afterwards.
	EXPECT_EQ(Error([] { cmdSystem->ExecuteCommandText("reloadScript2"); }), "<no error>");
	EXPECT_EQ(gameLocal.GameState(), GAMESTATE_NOMAP);
	EXPECT_NE(gameLocal.program.FindFunction("extra_probe_function"), nullptr);
	// The written script is removed so that later tests do not compile it. The checks above are of
	// the kind that continue on failure, so this line is reached even if one of them fails.
	remove((std::string(cvarSystem->GetCVarString("fs_basepath")) + "/base/vork_main.script").c_str());
}

TEST_F(GameCommandTest, GiveHandsOutWhatItsWordNames) {
	kuProbePlayer* player = Player();
	// Just two kinds of ammunition get a maximum. They appear below as ammo[1] and ammo[3], while
	// ammo[0] has no such key and stays at 0.
	player->spawnArgs.Set("max_ammo_shells", "50");
	player->spawnArgs.Set("max_ammo_cells", "20");
	player->inventory.maxHealth = 150;
	player->inventory.maxArmor = 125;
	// The power-up rows show how the time is chosen: 30000 when none is given, the number given
	// otherwise (7 is passed on as 7), except that berserk keeps 30000 even when 5000 is asked
	// for. In the records of Give the double blank is an empty value, since no second word was
	// typed.
	struct {
		const char* command;
		std::vector<std::string> calls;
		const char* printed;
	} cases[] = {
	    {"give berserk 5000", {"GivePowerUp 0 30000 3"}, ""},
	    {"give invis", {"GivePowerUp 1 30000 3"}, ""},
	    {"give invulnerability 5000", {"GivePowerUp 4 5000 3"}, ""},
	    {"give ABYSSTIME", {"GivePowerUp 5 30000 3"}, ""},
	    {"give envirosuit 7", {"GivePowerUp 6 7 3"}, ""},
	    {"give pda", {"GivePDA own"}, ""},
	    {"give pda nope", {}, "Unknown PDA nope\n"},
	    {"give video nope", {}, "Unknown video nope\n"},
	    {"give video", {}, "Unknown video \n"},
	    {"give stamina 50", {"Give stamina 50 3"}, ""},
	    {"give nonsense", {"Give nonsense  3"}, "unknown item\n"},
	    {"give weapon_shotgun", {"GiveItem weapon_shotgun"}, ""},
	    {"give item_medkit", {"GiveItem item_medkit"}, ""},
	    {"give ammo_cells", {"GiveItem ammo_cells"}, ""},
	    {"give Weapon_lower", {"Give Weapon_lower  3"}, "unknown item\n"},  // the prefixes keep their case
	    {"give weapons", {"CacheWeapons"}, ""},
	};
	for (const auto& c : cases) {
		Calls().clear();
		EXPECT_EQ(Run(c.command), c.printed) << c.command;
		EXPECT_EQ(Calls(), c.calls) << c.command;
	}
	// All bits set, so every weapon is owned; the last row, "give weapons", did this.
	EXPECT_EQ(player->inventory.weaponMask, -1);

	for (const char* all : {"give all", "give ALL"}) {
		// The state is spoiled anew for both spellings, so the second pass cannot succeed on what
		// the first one gave.
		player->health = 5;
		player->inventory.weaponMask = 0;
		player->inventory.armor = 0;
		Calls().clear();
		Run(all);
		EXPECT_EQ(player->health, 150) << all;
		EXPECT_EQ(player->inventory.weaponMask, -1) << all;
		EXPECT_EQ(player->inventory.armor, 125) << all;
		EXPECT_EQ(player->inventory.ammo[1], 50) << all;
		EXPECT_EQ(player->inventory.ammo[3], 20) << all;
		EXPECT_EQ(player->inventory.ammo[0], 0) << all;
		EXPECT_EQ(Calls(), (std::vector<std::string>{"CacheWeapons"})) << all;  // no power-up, PDA or video
	}
	// The three words are tried singly on values that "give all" had filled, so each has to
	// restore its own.
	player->health = 5;
	player->inventory.armor = 0;
	player->inventory.ammo[1] = 0;
	Run("give health");
	Run("give armor");
	Run("give ammo");
	EXPECT_EQ(player->health, 150);
	EXPECT_EQ(player->inventory.armor, 125);
	EXPECT_EQ(player->inventory.ammo[1], 50);
}

TEST_F(GameCommandTest, GivingWeaponsLiftsTheMapsWeaponBan) {
	struct {
		const char* command;
		std::vector<std::string> calls;
	} cases[] = {
	    {"give weapons", {"CacheWeapons", "SelectWeapon weapon_fists"}},
	    {"give weapon_shotgun", {"GiveItem weapon_shotgun", "SelectWeapon weapon_fists"}},
	    {"give all", {"CacheWeapons", "SelectWeapon weapon_fists"}},
	};
	// The weapon to be selected once the ban is lifted is looked up through this key.
	Player()->spawnArgs.Set("def_weapon1", "weapon_fists");
	// the probe's fists have no script to load: the player's own weapon stays empty
	Player()->idealWeapon = -1;
	for (const auto& c : cases) {
		SCOPED_TRACE(c.command);
		// The ban is set again for each row, because the command before it has turned it to "0".
		// The key stays on the world with that value and is not removed.
		gameLocal.world->spawnArgs.Set("no_Weapons", "1");
		Player()->inventory.weaponMask = 0;
		Calls().clear();
		Run(c.command);
		EXPECT_STREQ(gameLocal.world->spawnArgs.GetString("no_Weapons"), "0");
		// The loop must cover that delay. Checking Calls() sooner would miss the selection, which
		// has to come after the giving in the recorded order.
		for (int i = 0; i < 40; i++) {  // the selection comes half a second later
			gameLocal.RunFrame(cmds, ret);
		}
		EXPECT_EQ(Calls(), c.calls);
	}
	EXPECT_EQ(Player()->inventory.weaponMask, -1);
	Calls().clear();
	// The world's key is still "0" from the last row, so this is the case without a ban. The same
	// number of frames is run, to show that no selection turns up late.
	Run("give weapons");  // no ban: no selection
	for (int i = 0; i < 40; i++) {
		gameLocal.RunFrame(cmds, ret);
	}
	EXPECT_EQ(Calls(), (std::vector<std::string>{"CacheWeapons"}));
}

TEST_F(GameCommandTest, ModelEffectAndWeaponTests) {
	struct {
		const char* command;
		const char* printed;
	} cases[] = {
	    {"playerModel", "usage: playerModel <modelname>\n"},
	    {"testBoneFx fx/probe", "usage: testBoneFx <fxName> <boneName>\n"},
	    {"testBoneFx a b c d", "usage: testBoneFx <fxName> <boneName>\n"},
	    {"testBoneFx fx/probe head", "Cannot find bone head\n"},  // no joints without an animator
	    {"testBoneFx fx/probe head ignored", "Cannot find bone head\n"},
	    {"weaponSplat", ""},  // no weapon: nothing
	};
	// a player without its weapon, as a client's may be
	delete Player()->weapon.GetEntity();
	// The handle is cleared after the entity is deleted, which leaves the player with no weapon at
	// all. The deletion further down leaves the handle set, which is the other way to have none.
	Player()->weapon.SetEntity(nullptr);
	for (const auto& c : cases) {
		EXPECT_EQ(Run(c.command), c.printed) << c.command;
	}
	EXPECT_TRUE(Calls().empty());

	// Angles other than the fixture's make sure that the respawn keeps the current view and does
	// not fall back to an earlier one.
	Player()->viewAngles = kuAngles(10, 20, 0);
	Run("playerModel models/probe_marine");
	EXPECT_STREQ(Player()->spawnArgs.GetString("model"), "models/probe_marine");
	EXPECT_EQ(V(Player()->GetPhysics()->GetOrigin()), "10 20 30");  // respawned where it stood
	EXPECT_EQ(A(Player()->viewAngles), "10 20 0");

	kuDict args;
	args.Set("name", "pistol");
	kuWeapon* weapon = static_cast<kuWeapon*>(gameLocal.SpawnEntityType(kuProbeWeapon::Type, &args));
	// in place of the weapon the respawn made
	delete Player()->weapon.GetEntity();
	// The player now holds the probe weapon, which records its calls, so weaponSplat can be
	// observed.
	Player()->weapon.SetEntity(weapon);
	Run("weaponSplat");
	EXPECT_EQ(Calls(), (std::vector<std::string>{"BloodSplat pistol 2"}));
	// The player's handle is not cleared here: it has to notice by itself that its entity is gone.
	// The count of calls then stays at one.
	delete weapon;
	Run("weaponSplat");  // a weapon that is gone is no weapon
	EXPECT_EQ(Calls().size(), 1u);
}

TEST_F(GameCommandTest, AnimationListingsOfNoAnimations) {
	// the player, an actor, has an animator without a model, and so have its weapon, its flashlight and their
	// world models
	EXPECT_EQ(Run("listAnims"),
	          "\n0 memory used in 0 anims\n80 memory used in 0 joint names\n"
	          "0 memory used in 5 entity animators\n");
	// The argument is the name of an entity definition, not of a model; an unknown name gets a
	// message, while a known one without animations gets an empty listing.
	EXPECT_EQ(Run("listAnims probe_missing"), "Entitydef 'probe_missing' not found\n");
	// an entity definition without a model definition has no animations
	EXPECT_EQ(Run("listAnims probe_crate"), "----------------\n0 anims\n");
}

TEST_F(GameCommandTest, AnimationsAreListedAndReloadedAsCheats) {
	kuProbe::WriteFile("models/probe/walk.md5anim", AnimText(Walker(), 5, 24));
	// Asking for the animation loads it into the library, which is why the listing below has one
	// entry. Nothing holds on to it, hence its 0 refs.
	ASSERT_NE(animationLib.GetAnim("models/probe/walk.md5anim"), nullptr);
	// The byte counts are matched as any digits, since they depend on the sizes of the structures.
	// The second run of the command is evaluated only when the match fails, to show the text.
	EXPECT_TRUE(std::regex_match(
	    Run("listAnims"), std::regex(" *[0-9]+ bytes :  0 refs : models/probe/walk\\.md5anim\n\n[0-9]+ memory used "
	                                 "in 1 anims\n[0-9]+ memory used in 3 joint names\n0 memory used in 5 "
	                                 "entity animators\n")))
	    << Run("listAnims");

	// without its cache a reload reads the text and writes the cache again; multiplayer refuses it
	const char* cache = "generated/anim/models/probe/walk.bMD5anim";
	// With the cache file gone, the "Writing" line below can appear only if the reload went back
	// to the text. The refused command in multiplayer must leave the file missing, or the later
	// check would fail.
	fileSystem->RemoveFile(cache);
	MultiplayerCommon mp;
	kuCommon* previous = ::common;
	::common = &mp;
	kuLib::common = &mp;
	cmdSystem->ExecuteCommandText("reloadanims");
	::common = previous;
	kuLib::common = previous;
	EXPECT_EQ(mp.prints, "Command 'reloadanims' not valid in multiplayer mode.\n");
	EXPECT_NE(Run("reloadanims").find(std::string("Writing ") + cache), std::string::npos);
	EXPECT_EQ(animationLib.GetAnim("models/probe/walk.md5anim")->NumFrames(), 5);
	// The library is global. Emptying it keeps this animation from a test that expects to list
	// none.
	animationLib.Shutdown();
}

TEST_F(GameCommandTest, NextGuiToursTheGuiSurfacesOfEveryGuiEntity) {
	// a model of three surfaces, two of them entity GUIs, facing -x
	kuRenderModelStatic model;
	model.InitEmpty("models/probe/screen");
	const char* const materials[] = {"textures/probe/screen", "textures/probe/plain", "textures/probe/screen2"};
	// Three upright squares, 16 on a side, at x = 0, 4 and 8. The middle one has the plain
	// material and must be skipped, so the tour finds surfaces at 0 and 8.
	for (int i = 0; i < 3; i++) {
		const float x = static_cast<float>(i) * 4.0f;
		srfTriangles_t* tri =
		    TestMesh({kuVec3(x, -8, -8), kuVec3(x, 8, -8), kuVec3(x, 8, 8), kuVec3(x, -8, 8)}, {0, 1, 2, 0, 2, 3});
		model.AddSurface(modelSurface_t{i, declManager->FindMaterial(materials[i], false), tri});
	}
	model.FinishSurfaces();
	ASSERT_NE(declManager->FindMaterial("textures/probe/screen2", false), nullptr);
	// The second screen asks for entity GUI 2, yet the tour calls it gui #1: its messages count
	// the GUI surfaces found, from 0, and not the number in the material.
	ASSERT_EQ(declManager->FindMaterial("textures/probe/screen2", false)->GetEntityGui(), 2);

	auto spawn = [](const kuTypeInfo& type, const char* name, const char* guiKey) {
		kuDict args;
		args.Set("name", name);
		if (guiKey != nullptr) {
			args.Set(guiKey, "guis/probe.gui");
		}
		return gameLocal.SpawnEntityType(type, &args);
	};
	kuProbeScreen* screen = static_cast<kuProbeScreen*>(spawn(kuProbeScreen::Type, "screenA", "gui"));
	screen->renderEntity.hModel = &model;
	screen->renderEntity.origin = kuVec3(500, 0, 100);
	screen->renderEntity.axis = mat3_identity;
	spawn(kuProbeScreen::Type, "plainModel", nullptr);  // no GUI keys: passed over
	spawn(kuProbeEntity::Type, "bare", "gui2");         // GUI keys, no surfaces

	// The refused call must not advance the tour, as the first proper call below still starts with
	// surface #0.
	EXPECT_EQ(Run("nextGUI now"), "usage: nextgui\n");
	// Worked out: the screen stands at x = 500, so its GUI surfaces are at 500 and 508; 32 in
	// front, towards -x, gives 468 and 476. The surface centre is at height 100, and 100 - 68 +
	// 0.25 = 32.25 brings the eye level with it.
	struct {
		const char* printed;
		kuVec3 origin;  // where the player lands, when it moves
		bool moves;
	} calls[] = {
	    {"Teleporting to gui entity \"screenA\", gui #0.\n", kuVec3(468, 0, 32.25f),
	     true},  // 32 in front, eye lowered, lifted
	    {"Teleporting to gui entity \"screenA\", gui #1.\n", kuVec3(476, 0, 32.25f), true},
	    {"Entity \"bare\" has gui properties but no gui surfaces.\n"
	     "Entity \"bare\" has gui properties but no gui surfaces!\n",
	     kuVec3(), false},
	    {"No more gui entities. Starting over...\n", kuVec3(), false},
	    {"Teleporting to gui entity \"screenA\", gui #0.\n", kuVec3(468, 0, 32.25f), true},
	};
	// The rows form one sequence, because the tour remembers its place between commands. After the
	// last entity one call just reports the end, and the call after it begins again with the first
	// screen.
	for (const auto& c : calls) {
		// The position and noclip are reset before each call, so a row that moves the player has
		// to set both itself, and a row that does not is caught if it touches the position.
		Player()->GetPhysics()->SetOrigin(kuVec3(1, 1, 1));
		Player()->noclip = false;
		EXPECT_EQ(Run("nextGUI"), c.printed);
		if (c.moves) {
			EXPECT_EQ(V(Player()->GetPhysics()->GetOrigin()), V(c.origin)) << c.printed;
			EXPECT_TRUE(Player()->viewAngles == kuAngles(0, 0, 0)) << A(Player()->viewAngles);  // facing the surface
			EXPECT_TRUE(Player()->noclip);
		} else {
			EXPECT_EQ(V(Player()->GetPhysics()->GetOrigin()), "1 1 1") << c.printed;
		}
	}
	// The model is a local and goes away with this function, while the entity lives on until the
	// map is cleared, so its pointer is dropped first.
	screen->renderEntity.hModel = nullptr;
}

}  // namespace
