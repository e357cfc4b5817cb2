// Map loading through the game object: the prints and states of a load, the
// entities held back by skill and mode, the world and its keys, the errors of
// bad maps (each recoverable), map reuse, restarts and the shut-down order,
// player spawning and the spawn-point choice, and media precaching as the
// managers see it.

#include <gtest/gtest.h>
#include <utime.h>

#include <algorithm>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "framework/CommonLocal.h"
#include "framework/console/CVarSystem.h"
#include "framework/console/CmdSystem.h"
#include "framework/decls/DeclManager.h"
#include "framework/files/FileSystem.h"
#include "framework/files/File_Manifest.h"
#include "game/Entity.h"
#include "game/Game_local.h"
#include "game/SysCvar.h"
#include "game/WorldSpawn.h"
#include "game/anim/Anim.h"
#include "game/anim/tests/AnimTestSupport.h"
#include "game/physics/Clip.h"
#include "game/player/Player.h"
#include "game/script/Script_Thread.h"
#include "game/tests/GameTestSupport.h"
#include "game/tests/support/RecordingManagers.h"
#include "kulib/Heap.h"
#include "kulib/Lexer.h"
#include "kulib/MapFile.h"
#include "kulib/Token.h"
#include "tests/support/TestCommon.h"

namespace {

// Stands in for the engine's common object, so a test can act as single player, server or client
// by setting two flags. One shared instance serves the whole run, so what a test sets here stays
// set until something sets it back.
class RoleCommon : public kuTestCommon {
public:
	bool multiplayer = false;
	bool server = false;
	int pacifiers = 0;
	bool IsMultiplayer() override { return multiplayer; }
	bool IsServer() override { return server; }
	// Being a client is worked out from the other two flags. With multiplayer true and server
	// false the game runs as a client; with multiplayer false it never does, whatever the server
	// flag holds.
	bool IsClient() override { return multiplayer && !server; }
	void UpdateLevelLoadPacifier() override { pacifiers++; }
	// The engine's error path shuts the map down on the main thread before the error unwinds.
	bool shutDownMapOnError = false;
	// The message is formatted into a local buffer before the map is shut down, because the
	// arguments may point at strings that belong to the map or its entities. Text beyond 1023
	// characters is cut off.
	[[noreturn]] void Error(const char* fmt, ...) override {
		char text[1024];
		va_list args;
		va_start(args, fmt);
		vsnprintf(text, sizeof(text), fmt, args);
		va_end(args);
		if (shutDownMapOnError) {
			gameLocal.MapShutdown();
		}
		// Passing the finished text through "%s" keeps a percent sign in it, for example from an
		// entity name, from being read as a format.
		kuTestCommon::Error("%s", text);
	}
};
// The environment points both common pointers at this object. The fixture resets only the two role
// flags around each test, so a test that sets shutDownMapOnError has to clear it itself.
RoleCommon roles;

// Writes under fs_basepath and checks that the whole text went out. The assertion ends only this
// helper: after a failed write the caller carries on, with the test already marked as failed.
void WriteFile(const std::string& path, const std::string& text) {
	ASSERT_EQ(fileSystem->WriteFile(path.c_str(), text.data(), static_cast<int>(text.size()), "fs_basepath"),
	          static_cast<int>(text.size()));
}

// The definitions the test maps use. The medkit and the weapon are plain targets because only
// their class names matter to the tests, and not_a_player exists to give a player spawn the wrong
// class. The last two have a spawnfunc and no spawnclass, and only the first of their functions is
// in the main script.
const char* const testDefs = R"(
entityDef worldspawn { "spawnclass" "kuWorldspawn" }
entityDef info_player_start { "spawnclass" "kuPlayerStart" }
entityDef info_player_deathmatch { "spawnclass" "kuPlayerStart" }
entityDef target_null { "spawnclass" "kuTarget" }
entityDef item_medkit { "spawnclass" "kuTarget" }
entityDef weapon_qvz { "spawnclass" "kuTarget" }
entityDef player_vorkmarine { "spawnclass" "kuPlayer" }
entityDef player_vorkmarine_mp { "spawnclass" "kuPlayer" }
entityDef player_vorkmarine_ctf { "spawnclass" "kuPlayer" }
entityDef not_a_player { "spawnclass" "kuTarget" }
entityDef scripted { "spawnfunc" "spawn_by_script" }
entityDef unscripted { "spawnfunc" "no_such_function" }
)";

// Sets up what is shared by all tests of the run: the common object, the main script and the
// declarations. The game object itself is set up and shut down for each test by the fixture.
class GameEnvironment : public testing::Environment {
public:
	void SetUp() override {
		kuLib::common = &roles;
		::common = &roles;
		// The script and the definitions are written before the declaration manager starts, so
		// they are on disk when it looks for them. GAME_FPS is declared without a value here,
		// because a map load is expected to fill it in.
		WriteFile("script/vork_main.script", "float GAME_FPS;\nvoid vork_main() {\n}\nvoid spawn_by_script() {\n}\n");
		WriteFile("def/maptest.def", testDefs);
		declManager->Init();
		declManager->Init2();
		cvarSystem->SetCVarBool("g_xp_bind_run_once", true);
	}
	void TearDown() override {
		// The declarations are shut down while the role object is still installed, so anything
		// they report goes there; only then do the pointers return to the plain test object.
		declManager->Shutdown();
		kuLib::common = &testCommon;
		::common = &testCommon;
	}
};
// Registered while globals are initialised, which is before the tests run. GoogleTest takes
// ownership of the environment and deletes it, so there is no delete here.
const testing::Environment* const environment = testing::AddGlobalTestEnvironment(new GameEnvironment);

// One map entity: its pairs as "key" "value" text.
std::string Ent(const std::string& pairs) {
	return "{\n" + pairs + "\n}\n";
}
// The world has to be the first entity of a map: the game spawns the first one as the world and
// gives up if it is of another class.
const std::string world = Ent("\"classname\" \"worldspawn\"");
// The origin is the base for the spawn checks further down. A player put here stands 5 units
// higher, so they expect 10 20 35.
const std::string start = Ent("\"classname\" \"info_player_start\" \"name\" \"start\" \"origin\" \"10 20 30\"");

class GameMapTest : public testing::Test {
protected:
	// As a member this is built before SetUp and destroyed after TearDown, so the recording
	// managers are in place for both the Init and the Shutdown of the game object.
	kuRecording::Managers managers;

	void SetUp() override {
		roles.multiplayer = false;
		roles.server = false;
		// Console variables outlive a test, so the skill is put back to 1 here whatever the last
		// test left in it.
		g_skill.SetInteger(1);
		gameLocal.Init();
		// Clearing comes after Init, so the prints and warnings a test compares are those of its
		// own calls.
		roles.Clear();
	}
	void TearDown() override {
		gameLocal.Shutdown();
		roles.multiplayer = false;
		roles.server = false;
	}
	// Writes maps/<name>.map and answers the name the engine passes.
	static std::string Map(const std::string& name, const std::string& entities) {
		WriteFile("maps/" + name + ".map", "Version 2\n" + entities);
		return "maps/" + name + ".map";
	}
	// The default mode serves the single player tests. The multiplayer tests pass their own: 0 for
	// deathmatch and 4 for the flag mode with team lists.
	static void Load(const std::string& mapName, int gameMode = -2, int seed = 0) {
		gameLocal.InitFromNewMap(mapName.c_str(), nullptr, nullptr, gameMode, seed);
	}
	// Walks the list of spawned entities from its head, so comparing the result checks the spawn
	// order as well as the names.
	static std::vector<std::string> Names() {
		std::vector<std::string> names;
		for (kuEntity* ent = gameLocal.spawnedEntities.Next(); ent != nullptr; ent = ent->spawnNode.Next()) {
			names.push_back(ent->GetName());
		}
		return names;
	}
	static bool Has(const char* name) { return gameLocal.FindEntity(name) != nullptr; }
};

// ---- loading ----------------------------------------------------------------------

TEST_F(GameMapTest, LoadsAMapWithItsPrintsStatesAndWorld) {
	const std::string map = Map("box", world + start + Ent("\"classname\" \"target_null\" \"name\" \"t1\""));
	Load(map);

	const std::string lines[] = {"----------- Game Map Init ------------\n", "Spawning entities\n",
	                             "...3 entities spawned, 0 inhibited\n\n", "==== Processing events ====\n",
	                             "--------------------------------------\n"};
	// Each search starts where the last match ended. The lines must therefore come in this order,
	// but other prints may stand between them.
	size_t at = 0;
	for (const std::string& line : lines) {
		const size_t found = roles.prints.find(line, at);
		// This has to stop the test: going on with npos would give the next search a meaningless
		// starting place.
		ASSERT_NE(found, std::string::npos) << line << " in\n" << roles.prints;
		at = found + line.size();
	}
	EXPECT_TRUE(roles.errors.empty());
	EXPECT_EQ(gameLocal.GameState(), GAMESTATE_ACTIVE);
	EXPECT_STREQ(gameLocal.GetMapName(), "maps/box.map");
	ASSERT_NE(gameLocal.entities[ENTITYNUM_WORLD], nullptr);
	EXPECT_TRUE(gameLocal.entities[ENTITYNUM_WORLD]->IsType(kuWorldspawn::Type));
	EXPECT_EQ(gameLocal.world, gameLocal.entities[ENTITYNUM_WORLD]);
	// The worldspawn entry has no "name" key, so the game made one up for it, while the other two
	// keep the names from the map.
	EXPECT_EQ(Names(), (std::vector<std::string>{"kuWorldspawn_worldspawn_4094", "start", "t1"}));
	// map entities take numbers from 8; the bound is the next spawn count + 7
	EXPECT_EQ(gameLocal.FindEntity("start")->entityNumber, MAX_CLIENTS);
	EXPECT_EQ(gameLocal.mapSpawnCount, gameLocal.spawnCount + 7);
	// Looks the script variable up by type and name. Script code reads the engine rate from it, so
	// the load must have stored the latched rate in a variable the script left unset.
	kuVarDef* fps = gameLocal.program.GetDef(&type_float, "GAME_FPS", &def_namespace);
	ASSERT_NE(fps, nullptr);
	EXPECT_EQ(*fps->value.floatPtr, com_engineHz_latched);
	// the frame-command thread lives with the map; the entry function ran and went
	ASSERT_NE(gameLocal.frameCommandThread, nullptr);
	EXPECT_STREQ(gameLocal.frameCommandThread->GetThreadName(), "frameCommands");
	EXPECT_GT(roles.pacifiers, 0);
	// collision models come from the map file and its preload list
	const std::vector<std::string>& log = kuRecording::Log();
	// Only the presence of the two calls is checked, not their order or what else the managers
	// were asked during the load.
	EXPECT_NE(std::find(log.begin(), log.end(), "cm LoadMap"), log.end());
	EXPECT_NE(std::find(log.begin(), log.end(), "cm Preload " + map), log.end());
}

TEST_F(GameMapTest, SkillAndModeHoldEntitiesBack) {
	struct case_t {
		const char* keys;
		bool held[4];  // single player at skills 0..3
		bool heldInMultiplayer;
	};
	// The skill keys count from 0: not_easy holds at 0, not_medium at 1, not_hard at 2 and 3,
	// not_nightmare at 3. Medkits are held at skill 3 whatever the case of the class name, even
	// with not_hard set to 0. In multiplayer the skill keys do nothing, as the not_medium row
	// shows at skill 1; there not_multiplayer and weapon classes hold back. The second weapon has
	// no definition, so its name alone decides.
	const case_t cases[] = {
	    {"", {false, false, false, false}, false},
	    {"\"not_easy\" \"1\"", {true, false, false, false}, false},
	    {"\"not_medium\" \"1\"", {false, true, false, false}, false},
	    {"\"not_hard\" \"1\"", {false, false, true, true}, false},
	    {"\"not_nightmare\" \"1\"", {false, false, false, true}, false},
	    {"\"not_hard\" \"0\" \"not_nightmare\" \"1\"", {false, false, false, true}, false},
	    {"\"not_multiplayer\" \"1\"", {false, false, false, false}, true},
	    {"\"not_easy\" \"0\"", {false, false, false, false}, false},
	    {"\"classname\" \"ITEM_MEDKIT\"", {false, false, false, true}, false},
	    {"\"classname\" \"item_medkit\" \"not_hard\" \"0\"", {false, false, false, true}, false},
	    {"\"classname\" \"weapon_qvz\"", {false, false, false, false}, true},
	    {"\"classname\" \"weapon_zevuriro\"", {false, false, false, false}, true},
	};
	for (const case_t& c : cases) {
		SCOPED_TRACE(c.keys);
		kuDict args;
		// The flag keeps neighbouring quoted strings as separate tokens. If they were joined into
		// one, a key and its value could not be told apart.
		kuLexer src(LEXER_NOSTRINGCONCAT);
		src.LoadMemory(c.keys, static_cast<int>(strlen(c.keys)), "case");
		kuToken key;
		kuToken value;
		// Tokens are taken in pairs, so a key without a value at the end is dropped.
		while (src.ReadToken(&key) && src.ReadToken(&value)) {
			args.Set(key.c_str(), value.c_str());
		}
		// A row with text must give at least one pair, while the empty row passes with none, since
		// 0 is greater than -1. Without this a row that failed to parse would meet its "not held"
		// expectations by accident.
		ASSERT_GT(args.GetNumKeyVals(), strlen(c.keys) > 0 ? 0 : -1);
		for (int skill = 0; skill < 4; skill++) {
			g_skill.SetInteger(skill);
			EXPECT_EQ(gameLocal.InhibitEntitySpawn(args), c.held[skill]) << "skill " << skill;
		}
		// a multiplayer map always plays at skill 1
		g_skill.SetInteger(1);
		roles.multiplayer = true;
		EXPECT_EQ(gameLocal.InhibitEntitySpawn(args), c.heldInMultiplayer) << "multiplayer";
		// The role is put back inside the loop because the next row starts with the single player
		// checks again.
		roles.multiplayer = false;
	}
}

TEST_F(GameMapTest, HeldBackEntitiesAreCountedAndSkillIsClamped) {
	const std::string map =
	    Map("skills", world + start + Ent("\"classname\" \"target_null\" \"name\" \"a\" \"not_hard\" \"1\"") +
	                      Ent("\"classname\" \"target_null\" \"name\" \"b\" \"not_easy\" \"1\"") +
	                      Ent("\"classname\" \"item_medkit\" \"name\" \"m\""));
	// Skill 7 is above the range and comes down to 3. At 3 the not_hard target and the medkit are
	// held back, which makes 2, and the world, the start and the not_easy target spawn, which
	// makes 3.
	g_skill.SetInteger(7);
	Load(map);
	EXPECT_EQ(g_skill.GetInteger(), 3);
	EXPECT_NE(roles.prints.find("...3 entities spawned, 2 inhibited\n"), std::string::npos);
	EXPECT_FALSE(Has("a"));
	EXPECT_TRUE(Has("b"));
	EXPECT_FALSE(Has("m"));
	g_skill.SetInteger(1);
}

TEST_F(GameMapTest, TheWorldAppliesItsKeysAndRefusesRemoval) {
	struct case_t {
		const char* keys;
		float gravity;
		float stamina;  // pm_stamina starts at 24
	};
	// The row after the one with gravity 800 expects 1066 again, so a world without the key must
	// not keep the gravity of the map before it. A no_stamina of 0 counts the same as no key.
	const case_t cases[] = {
	    {"", 1066.0f, 24.0f},
	    {"\"gravity\" \"800\"", 800.0f, 24.0f},
	    {"\"no_stamina\" \"0\"", 1066.0f, 24.0f},
	    {"\"no_stamina\" \"1\"", 1066.0f, 0.0f},
	};
	int n = 0;
	for (const case_t& c : cases) {
		SCOPED_TRACE(c.keys);
		// The world writes to this variable when no_stamina is set, and the value would outlast
		// the map, so each row starts from 24 again.
		pm_stamina.SetFloat(24.0f);
		// a map of the same name would be reused: the file's time only counts in whole seconds
		Load(Map("world" + std::to_string(n++), Ent(std::string("\"classname\" \"worldspawn\" ") + c.keys)));
		EXPECT_EQ(g_gravity.GetFloat(), c.gravity);
		EXPECT_EQ(pm_stamina.GetFloat(), c.stamina);
		kuEntity* w = gameLocal.world;
		ASSERT_NE(w, nullptr);
		// Both the direct and the deferred way of removing an entity must be refused for the
		// world. The pointer is compared afterwards because other code relies on the world being
		// there for as long as the map is.
		EXPECT_EQ(Error([&] { w->ProcessEvent(&EV_Remove); }), "Tried to remove world");
		EXPECT_EQ(Error([&] { w->ProcessEvent(&EV_SafeRemove); }), "Tried to remove world");
		EXPECT_EQ(gameLocal.world, w);
	}
	pm_stamina.SetFloat(24.0f);
	g_gravity.SetFloat(1066.0f);
}

TEST_F(GameMapTest, TheWorldStartsTheMapScriptAndItsCallFunctions) {
	// The script has the same base name as the map, which is how the load finds it.
	WriteFile("maps/scripted.script", "void main() {\n}\nvoid first() {\n}\nvoid second() {\n}\n");
	const std::string map =
	    Map("scripted", Ent("\"classname\" \"worldspawn\" \"call2\" \"second\" \"call\" \"first\""));
	// The two load steps are called directly instead of through a full load, which would go on to
	// process events. Stopping here leaves the new threads waiting, so they can be listed by name.
	gameLocal.gameState = GAMESTATE_STARTUP;  // as a map load puts it
	ASSERT_EQ(Error([&] {
		          gameLocal.LoadMap(map.c_str(), 0);
		          gameLocal.SpawnMapEntities();
	          }),
	          "<no error>");
	std::vector<std::string> threads;
	for (int i = 0; i < kuThread::GetThreads().Num(); i++) {
		threads.push_back(kuThread::GetThreads()[i]->GetThreadName());
	}
	// the map's main, then the "call" keys in dictionary order
	EXPECT_EQ(threads, (std::vector<std::string>{"main", "second", "first"}));
	// delayed: they run (and go) on the next event service, at time 0 one millisecond on
	gameLocal.time = gameLocal.slowTimeGroup.time = gameLocal.time + 1;
	kuEvent::ServiceEvents();
	kuEvent::ServiceEvents();
	EXPECT_EQ(kuThread::GetThreads().Num(), 0);
}

// A definition without a class spawns through its script function, run on the next thread service.
TEST_F(GameMapTest, SpawnFunctionsRunAsScriptThreads) {
	kuDict args;
	args.Set("classname", "scripted");
	// A deliberately wrong, non-null pointer that is never followed. If the call left it alone,
	// the next check would fail; a null start value would prove nothing.
	kuEntity* ent = reinterpret_cast<kuEntity*>(&args);
	EXPECT_TRUE(gameLocal.SpawnEntityDef(args, &ent));
	EXPECT_EQ(ent, nullptr);
	ASSERT_EQ(kuThread::GetThreads().Num(), 1);
	EXPECT_STREQ(kuThread::GetThreads()[0]->GetThreadName(), "spawn_by_script");
	gameLocal.time = gameLocal.slowTimeGroup.time = gameLocal.time + 1;  // a delayed start at time 0
	kuEvent::ServiceEvents();
	kuEvent::ServiceEvents();
	EXPECT_EQ(kuThread::GetThreads().Num(), 0);

	// Set replaces the old class name, so the same dictionary now asks for the definition whose
	// function is not in the script. The added name is the one the warning has to quote.
	args.Set("classname", "unscripted");
	args.Set("name", "u");
	EXPECT_FALSE(gameLocal.SpawnEntityDef(args));
	EXPECT_EQ(roles.warnings,
	          (std::vector<std::string>{
	              "Could not spawn 'unscripted'.  Script function 'no_such_function' not found on 'u'."}));
}

// Each bad map fails with its message; the next map then loads.
TEST_F(GameMapTest, BadMapsFailRecoverablyAndTheNextMapLoads) {
	// Loaded after every bad map, to show that nothing left over from the failure gets in the way
	// of a good one.
	const std::string good = Map("good", world + start);
	struct case_t {
		const char* what;
		std::string map;
		std::string error;
	};
	// Building the table already writes the map files, except the missing one. In the malformed
	// map the version line is 1, the entity opens on 2, its pair is on 3, the brush opens on 4,
	// brushDef3 is on 5, its brace on 6, and the plane that ends after two numbers is on 7.
	const case_t cases[] = {
	    {"missing file", "maps/missing.map", "Couldn't load maps/missing.map"},
	    {"no entities", Map("empty", ""), "...no entities"},
	    {"world of another class", Map("notworld", Ent("\"classname\" \"target_null\"")),
	     "Problem spawning world entity"},
	    {"world of no class", Map("noclass", Ent("\"classname\" \"no_such_def\"")), "Problem spawning world entity"},
	    {"missing call function", Map("nocall", Ent("\"classname\" \"worldspawn\" \"call\" \"nowhere\"")),
	     "Function 'nowhere' not found in script for 'call' key on worldspawn"},
	    {"malformed text", Map("malformed", "{\n\"classname\" \"worldspawn\"\n{\n brushDef3\n {\n ( 1 2"),
	     "malformed.map, line 7: couldn't read expected floating point number"},
	};
	for (const case_t& c : cases) {
		SCOPED_TRACE(c.what);
		const std::string error = Error([&] { Load(c.map); });
		// the lexer names the file by its full path
		EXPECT_EQ(error.substr(error.size() - std::min(error.size(), c.error.size())), c.error);
		// These two fail while the file is read, so there is no map to keep. The other maps parse
		// and fail later, and nothing is claimed about their map file.
		if (std::string(c.what) == "missing file" || std::string(c.what) == "malformed text") {
			EXPECT_EQ(gameLocal.mapFile, nullptr);
		}
		// as the engine's error path does
		gameLocal.MapShutdown();
		EXPECT_EQ(gameLocal.GameState(), GAMESTATE_NOMAP);
		EXPECT_EQ(gameLocal.entities[ENTITYNUM_WORLD], nullptr);
		Load(good);
		EXPECT_EQ(gameLocal.GameState(), GAMESTATE_ACTIVE);
		EXPECT_TRUE(Has("start"));
		// Leaves no map running, so the next bad load starts from the same state as the first one
		// did.
		gameLocal.MapShutdown();
	}
}

TEST_F(GameMapTest, TheSameMapIsReusedUntilItsFileChanges) {
	const std::string brush =
	    "{\n\"classname\" \"worldspawn\"\n{\n brushDef3\n {\n"
	    "  ( 1 0 0 -8 ) ( ( 1 0 0 ) ( 0 1 0 ) ) \"_white\" 0 0 0\n"
	    "  ( -1 0 0 -8 ) ( ( 1 0 0 ) ( 0 1 0 ) ) \"_white\" 0 0 0\n }\n}\n}\n";
	const std::string a = Map("reuse", brush + start);
	const std::string b = Map("other", brush + start);
	Load(a);
	// Kept to compare addresses: after the second load the same object must still be in place. It
	// is last used to get the file time, before the load that may replace it.
	const kuMapFile* parsed = gameLocal.mapFile;
	// a newly parsed map drops its brushes after loading
	EXPECT_FALSE(parsed->hasPrimitiveData);
	Load(a);
	EXPECT_EQ(gameLocal.mapFile, parsed);

	// a changed file is parsed again and, being the same map, keeps its brushes
	const kuStr path = fileSystem->RelativePathToOSPath("maps/reuse.map", "fs_basepath");
	// File times count in whole seconds here, so the time is set 10 seconds ahead instead of the
	// file being rewritten, which could fall within the same second.
	struct utimbuf times = {parsed->fileTime + 10, parsed->fileTime + 10};
	ASSERT_EQ(utime(path.c_str(), &times), 0);
	Load(a);
	EXPECT_TRUE(gameLocal.mapFile->hasPrimitiveData);
	EXPECT_EQ(gameLocal.mapFile->entities[0]->primitives.Num(), 1);

	// Another name means a newly parsed map, so its brushes go again, although the two files have
	// the same contents.
	Load(b);
	EXPECT_FALSE(gameLocal.mapFile->hasPrimitiveData);
	EXPECT_STREQ(gameLocal.GetMapName(), "maps/other.map");
}

TEST_F(GameMapTest, SinglePlayerSeedIsZeroAndMultiplayerKeepsTheEnginesSeed) {
	const std::string map = Map("seed", world + start);
	// The seed of 1234 is passed on purpose, to show that single player ignores it and starts from
	// 0.
	Load(map, -2, 1234);
	EXPECT_EQ(gameLocal.random.GetSeed(), 0);
	roles.multiplayer = true;
	roles.server = false;  // no spawn shuffle steps it
	Load(map, 0, 1234);
	EXPECT_EQ(gameLocal.random.GetSeed(), 1234);
	// the game type is clamped to the modes
	Load(map, 9, 1);
	// Mode 9 is past the end and becomes 4, the highest mode.
	EXPECT_EQ(gameLocal.gameType, 4);
}

TEST_F(GameMapTest, ShutdownRunsInOrderAndKeepsTheParsedMap) {
	const std::string map = Map("down", world + start);
	Load(map);
	// The prints and the manager log are both emptied, because the checks below compare them whole
	// and must see the shutdown alone.
	roles.Clear();
	kuRecording::Log().clear();
	gameLocal.MapShutdown();
	EXPECT_EQ(roles.prints, "--------- Game Map Shutdown ----------\n--------------------------------------\n");
	EXPECT_EQ(kuRecording::Log(), (std::vector<std::string>{"cm FreeMap"}));
	EXPECT_EQ(gameLocal.GameState(), GAMESTATE_NOMAP);
	EXPECT_STREQ(gameLocal.GetMapName(), "");
	// The parsed map outlives the shutdown, which is what lets a later load of the same file skip
	// the parsing.
	EXPECT_NE(gameLocal.mapFile, nullptr);
	EXPECT_EQ(gameLocal.world, nullptr);
	EXPECT_EQ(gameLocal.frameCommandThread, nullptr);
	EXPECT_EQ(gameLocal.editEntities, nullptr);
	EXPECT_FALSE(gameLocal.clip.IsInitialized());
	EXPECT_FALSE(gameLocal.pvs.IsInitialized());
	EXPECT_EQ(kuThread::GetThreads().Num(), 0);
	for (int i = 0; i < MAX_GENTITIES; i++) {
		ASSERT_EQ(gameLocal.entities[i], nullptr) << i;
	}
	// a new map shuts the old one down first
	Load(map);
	roles.Clear();
	Load(map);
	// Position 0 means the shutdown of the running map printed before anything of the new load
	// did.
	EXPECT_EQ(roles.prints.find("--------- Game Map Shutdown ----------\n"), 0u);
}

// ---- restarts ---------------------------------------------------------------------

TEST_F(GameMapTest, ALocalRestartKeepsSpawnCountsAndClientNames) {
	const std::string map = Map("restart", world + start + Ent("\"classname\" \"target_null\" \"name\" \"t1\"") +
	                                           Ent("\"classname\" \"target_null\" \"name\" \"t2\""));
	Load(map);
	gameLocal.SpawnPlayer(0);
	// The ids taken before the restart are compared with those after it. Equal ids mean the map
	// entities came back as the same ones to anything that refers to them by id.
	std::vector<int> ids;
	for (const char* name : {"start", "t1", "t2"}) {
		ids.push_back(gameLocal.GetSpawnId(gameLocal.FindEntity(name)));
	}
	// entities spawned during play move the count on
	kuDict extra;
	extra.Set("classname", "target_null");
	// Moves the spawn count past the map's own entities. If the restart simply went on counting,
	// the ids of the map entities would now come out different.
	gameLocal.SpawnEntityDef(extra);
	const int countBefore = gameLocal.spawnCount;
	kuEntity* player = gameLocal.entities[0];
	// Moved away from the start, so finding the player back there shows that the restart placed it
	// again.
	player->GetPhysics()->SetOrigin(kuVec3(500.0f, 0.0f, 0.0f));

	roles.Clear();
	gameLocal.LocalMapRestart();
	EXPECT_EQ(roles.prints.find("----------- Game Map Restart ------------\n"), 0u);
	EXPECT_EQ(gameLocal.GameState(), GAMESTATE_ACTIVE);
	std::vector<int> after;
	for (const char* name : {"start", "t1", "t2"}) {
		after.push_back(gameLocal.GetSpawnId(gameLocal.FindEntity(name)));
	}
	EXPECT_EQ(after, ids);
	// the player's weapon and flashlight, each with its world model and its grabber's two beams, go with the map
	// and are made again
	EXPECT_EQ(gameLocal.spawnCount, countBefore + 8);
	// the player stays in its slot, under its name, back at the start
	EXPECT_EQ(gameLocal.entities[0], player);
	EXPECT_EQ(gameLocal.FindEntity("player1"), player);
	EXPECT_EQ(player->GetPhysics()->GetOrigin(), kuVec3(10.0f, 20.0f, 35.0f));
}

TEST_F(GameMapTest, TheRestartCommandNeedsARunningServer) {
	const std::string map = Map("restartcmd", world + start + Ent("\"classname\" \"target_null\" \"name\" \"t1\""));
	Load(map);
	roles.Clear();
	cmdSystem->ExecuteCommandText("serverMapRestart");
	EXPECT_EQ(roles.prints, "server is not running - use spawnServer\n");

	// The roles change while the map is running, so the same command now finds a server and
	// restarts that map without a new load.
	roles.multiplayer = true;
	roles.server = true;
	roles.Clear();
	cmdSystem->ExecuteCommandText("serverMapRestart");
	EXPECT_EQ(roles.prints.find("----------- Game Map Restart ------------\n"), 0u);
	EXPECT_TRUE(Has("t1"));
}

// ---- players and spawn points ----------------------------------------------------

// An entity's spawn arguments give its default physics a clip model, linked where it stands: a box from "mins" and
// "maxs" or from "size" (standing on its origin), a cylinder or a cone inside those bounds, none for "noclipmodel"
// or without any of them; bounds turned inside out are a game error naming the entity.
TEST_F(GameMapTest, SpawnArgumentsGiveTheEntityItsClipModel) {
	// A size is centred in x and y and stands on the origin in z: "16 8 32" gives -8 to 8, -4 to 4
	// and 0 to 32. The "ghost" row has a size as well, to show that noclipmodel wins over it.
	const struct {
		const char* name;
		const char* keys;
		bool clipModel;
		kuBounds bounds;
	} cases[] = {
	    {"between", "\"mins\" \"-4 -5 -6\" \"maxs\" \"4 5 6\"", true, kuBounds(kuVec3(-4, -5, -6), kuVec3(4, 5, 6))},
	    {"sized", "\"size\" \"16 8 32\"", true, kuBounds(kuVec3(-8, -4, 0), kuVec3(8, 4, 32))},
	    {"pillar", "\"size\" \"16 16 32\" \"cylinder\" \"8\"", true, kuBounds(kuVec3(-8, -8, 0), kuVec3(8, 8, 32))},
	    {"spike", "\"size\" \"16 16 32\" \"cone\" \"1\"", true, kuBounds(kuVec3(-8, -8, 0), kuVec3(8, 8, 32))},
	    {"ghost", "\"size\" \"16 16 32\" \"noclipmodel\" \"1\"", false, bounds_zero},
	    {"point", "", false, bounds_zero},
	};
	std::string entities = world + start;
	for (const auto& c : cases) {
		// Each entity stands at 100 0 0 instead of the world origin, so the placed bounds checked
		// below differ from the local ones.
		entities += Ent(std::string("\"classname\" \"target_null\" \"origin\" \"100 0 0\" \"name\" \"") + c.name +
		                "\" " + c.keys);
	}
	Load(Map("clipped", entities));
	for (const auto& c : cases) {
		SCOPED_TRACE(c.name);
		kuEntity* ent = gameLocal.FindEntity(c.name);
		ASSERT_NE(ent, nullptr);
		EXPECT_EQ(ent->GetPhysics()->GetBounds(), c.bounds);
		if (!c.clipModel) {
			EXPECT_EQ(ent->GetPhysics()->GetContents(), 0) << "nothing to collide with";
			continue;
		}
		const kuClipModel* clipModel = ent->GetPhysics()->GetClipModel();
		EXPECT_TRUE(clipModel->IsTraceModel());
		EXPECT_TRUE(clipModel->IsLinked());
		EXPECT_EQ(clipModel->GetEntity(), ent);
		// The absolute bounds are the local ones moved to the origin and grown by the box epsilon
		// on each side. For "between" that is 96 to 104 in x, plus the epsilon at both ends.
		const kuBounds placed = c.bounds.Translate(kuVec3(100, 0, 0));
		EXPECT_EQ(ent->GetPhysics()->GetAbsBounds(),
		          kuBounds(placed[0] - vec3_boxEpsilon, placed[1] + vec3_boxEpsilon));
	}
	// the shapes inside the bounds
	const kuTraceModel* pillar = kuClipModel::GetCachedTraceModel(
	    gameLocal.FindEntity("pillar")->GetPhysics()->GetClipModel()->GetTraceModelHandle());
	ASSERT_NE(pillar, nullptr);
	EXPECT_EQ(pillar->type, TRMSHAPE_CYLINDER);
	// Eight sides give eight corners at the bottom and eight at the top.
	EXPECT_EQ(pillar->numVerts, 16);
	const kuTraceModel* spike = kuClipModel::GetCachedTraceModel(
	    gameLocal.FindEntity("spike")->GetPhysics()->GetClipModel()->GetTraceModelHandle());
	ASSERT_NE(spike, nullptr);
	EXPECT_EQ(spike->type, TRMSHAPE_CONE);
	// One side was asked for and three are used: three corners in the base and the tip.
	EXPECT_EQ(spike->numVerts, 4) << "three sides at least";
	gameLocal.MapShutdown();

	// The load has to fail in z alone, where the mins of 8 lie above the maxs of 4, while x and y
	// are in order. The message must name the entity so that a mapper can find it.
	const std::string error = Error([&] {
		Load(Map("inside_out", world + start +
		                           Ent("\"classname\" \"target_null\" \"name\" \"bad\" \"mins\" \"0 0 8\" \"maxs\" "
		                               "\"4 4 4\"")));
	});
	EXPECT_NE(error.find("Invalid bounds '0.00 0.00 8.00'-'4.00 4.00 4.00' on entity 'bad'"), std::string::npos)
	    << error;
	// The error left the map half loaded, as shutDownMapOnError is off here, so the test shuts it
	// down before the next load.
	gameLocal.MapShutdown();
	const std::string negative = Error([&] {
		Load(Map("negative",
		         world + start + Ent("\"classname\" \"target_null\" \"name\" \"flat\" \"size\" \"4 -1 4\"")));
	});
	EXPECT_NE(negative.find("Invalid size '4.00 -1.00 4.00' on entity 'flat'"), std::string::npos) << negative;
	gameLocal.MapShutdown();
}

TEST_F(GameMapTest, SinglePlayerSpawnsAtTheFirstStart) {
	// The target comes before the starts, so it must be passed over, and the second start shows
	// that the first one in map order is taken.
	const std::string map =
	    Map("sp", world + Ent("\"classname\" \"target_null\" \"name\" \"t1\"") + start +
	                  Ent("\"classname\" \"info_player_start\" \"name\" \"second\" \"origin\" \"1 1 1\""));
	Load(map);
	roles.Clear();
	gameLocal.SpawnPlayer(0);
	// the local player's HUD and PDA ask for their movies, which this test's files do not hold
	EXPECT_EQ(roles.prints,
	          "SpawnPlayer: 0\nSWF File not found swf/hud.swf\nSWF File not found swf/pda.swf\n#str_07177\n")
	    << "the rules' join line, printed as every chat line";
	kuEntity* player = gameLocal.entities[0];
	ASSERT_NE(player, nullptr);
	EXPECT_TRUE(player->IsType(kuPlayer::Type));
	EXPECT_STREQ(player->GetName(), "player1");
	EXPECT_STREQ(player->GetEntityDefName(), "player_vorkmarine");
	EXPECT_EQ(player->GetPhysics()->GetOrigin(), kuVec3(10.0f, 20.0f, 35.0f));
	EXPECT_EQ(gameLocal.clientCount, 1);
}

// What the engine asks for before it saves a game: the player's health (a save needs it above 0) and play time,
// and a player spawned on the next map takes them back; a net game or a demo carries nothing.
TEST_F(GameMapTest, HealthAndPlayTimeTravelInThePersistentInfo) {
	Load(Map("carry", world + start));
	kuDict carried;
	carried.Set("health", "37");
	carried.Set("playedTime", "12");
	// The info has to be stored before the spawn, because the player picks up its health and play
	// time while it spawns.
	gameLocal.SetPersistentPlayerInfo(0, carried);
	gameLocal.SpawnPlayer(0);
	kuPlayer* player = static_cast<kuPlayer*>(gameLocal.entities[0]);
	ASSERT_NE(player, nullptr);
	EXPECT_EQ(player->health, 37);
	EXPECT_EQ(player->GetPlayedTime(), 12);

	// The health is changed on the live player and then read through the game, so the info must be
	// brought up to date when it is asked for. The default "missing" tells a stored 0 from a key
	// that is not there.
	player->health = 0;
	const kuDict& info = gameLocal.GetPersistentPlayerInfo(0);
	EXPECT_STREQ(info.GetString("health", "missing"), "0");
	EXPECT_STREQ(info.GetString("playedTime", "missing"), "12");
	EXPECT_STREQ(info.GetString("ach_0", "missing"), "0") << "the achievement counts follow";

	struct Case {
		const char* what;
		bool multiplayer;
		int demoMode;
		int health;
	};
	const Case cases[] = {{"nothing carried", false, 0, 100}, {"net game", true, 0, 100}, {"demo", false, 1, 100}};
	for (const Case& c : cases) {
		// Loading again shuts the old map down, so each row starts without the player of the row
		// before.
		Load(Map("carry", world + start));
		kuDict dict;
		// The first row passes an empty dictionary and gets the defaults of 100 and 0. The other
		// two pass 37 and 12 and must still end up with the defaults, because their mode ignores
		// them.
		if (c.multiplayer || c.demoMode != 0) {
			dict = carried;
		}
		gameLocal.SetPersistentPlayerInfo(0, dict);
		cvarSystem->SetCVarInteger("g_demoMode", c.demoMode);
		// The roles and the demo mode are on only around the spawn, so the next load runs as plain
		// single player again.
		roles.multiplayer = c.multiplayer;
		roles.server = c.multiplayer;
		gameLocal.SpawnPlayer(0);
		roles.multiplayer = roles.server = false;
		cvarSystem->SetCVarInteger("g_demoMode", 0);
		ASSERT_NE(gameLocal.entities[0], nullptr) << c.what;
		EXPECT_EQ(gameLocal.entities[0]->health, c.health) << c.what;
		EXPECT_EQ(static_cast<kuPlayer*>(gameLocal.entities[0])->GetPlayedTime(), 0) << c.what;
	}
}

TEST_F(GameMapTest, PlayerSpawnErrors) {
	struct case_t {
		const char* what;
		std::string entities;
		std::string error;
	};
	const case_t cases[] = {
	    {"no start point", world, "No info_player_start on map.\n"},
	    {"unknown player definition", Ent("\"classname\" \"worldspawn\" \"def_player\" \"nobody\"") + start,
	     "Failed to spawn player as 'nobody'"},
	    {"not a player", Ent("\"classname\" \"worldspawn\" \"def_player\" \"not_a_player\"") + start,
	     "'not_a_player' spawned the player as a 'kuTarget'.  Player spawnclass must be a subclass of kuPlayer."},
	};
	int n = 0;
	// Every case runs twice. Without the shutdown the error leaves the map active and the next
	// load has to clear it away; with it the map is already gone by the time the error reaches the
	// test.
	for (const bool shutDown : {false, true}) {
		// with the engine's error path the half-spawned player goes with the map, and only once
		roles.shutDownMapOnError = shutDown;
		for (const case_t& c : cases) {
			SCOPED_TRACE(std::string(c.what) + (shutDown ? ", map shut down by the error" : ""));
			Load(Map("players" + std::to_string(n++), c.entities));
			EXPECT_EQ(Error([] { gameLocal.SpawnPlayer(0); }), c.error);
			EXPECT_EQ(gameLocal.GameState(), shutDown ? GAMESTATE_NOMAP : GAMESTATE_ACTIVE);
		}
	}
	// The fixture does not reset this flag, and left on it would shut the map down on errors in
	// later tests.
	roles.shutDownMapOnError = false;
}

class SpawnPointTest : public GameMapTest {
protected:
	void SetUp() override {
		// The base sets both roles to false, so it has to run first. The game object is thus
		// initialised as single player, and the maps are then loaded as a multiplayer server.
		GameMapTest::SetUp();
		roles.multiplayer = true;
		roles.server = true;
	}
	// Deathmatch spots as (origin, team or null, initial or null).
	static std::string Spots(const std::vector<std::vector<const char*>>& spots) {
		// Every map also gets the world and a plain start, so a fallback has somewhere to go. The
		// spots are named dm1, dm2 and so on by position, and each entry must have all three
		// parts.
		std::string text = world + start;
		for (size_t i = 0; i < spots.size(); i++) {
			std::string pairs = "\"classname\" \"info_player_deathmatch\" \"name\" \"dm" + std::to_string(i + 1) +
			                    "\" \"origin\" \"" + spots[i][0] + "\"";
			if (spots[i][1] != nullptr) {
				pairs += std::string(" \"team\" \"") + spots[i][1] + "\"";
			}
			if (spots[i][2] != nullptr) {
				pairs += std::string(" \"initial\" \"") + spots[i][2] + "\"";
			}
			text += Ent(pairs);
		}
		return text;
	}
	static std::vector<std::string> SpotNames(const kuStaticList<kuEntity*, MAX_GENTITIES>& list) {
		std::vector<std::string> names;
		for (kuEntity* ent : list) {
			names.push_back(ent->GetName());
		}
		return names;
	}
	// The shuffle the game does, over names.
	static std::vector<std::string> Shuffled(std::vector<std::string> names, kuRandom& random) {
		// Each place in turn is swapped with one drawn from the whole list, one draw per name. The
		// number and order of the draws must match the game's, or the names and the seed left in
		// the generator would no longer agree with it.
		const int n = static_cast<int>(names.size());
		for (int i = 0; i < n; i++) {
			std::swap(names[i], names[random.RandomInt(n)]);
		}
		return names;
	}
	// A player placed by hand in a slot.
	static kuPlayer* Player(int slot, const kuVec3& origin, bool spectating = false) {
		// Goes round the normal player spawn, so no spawn point is used up. The slot is fixed by
		// spawn_entnum, and with useInitialSpawns off the next choice goes by distance instead of
		// the initial list.
		kuDict args;
		args.SetInt("spawn_entnum", slot);
		args.Set("name", va("hand%d", slot));
		kuPlayer* player = static_cast<kuPlayer*>(gameLocal.SpawnEntityType(kuPlayer::Type, &args, false, true));
		player->GetPhysics()->SetOrigin(origin);
		player->spectating = spectating;
		player->useInitialSpawns = false;
		return player;
	}
};

TEST_F(SpawnPointTest, InitialSpotsAreShuffledUnderTheEnginesSeed) {
	Load(Map("dm", Spots({{"0 0 0", nullptr, "1"},
	                      {"100 0 0", nullptr, nullptr},
	                      {"200 0 0", nullptr, "1"},
	                      {"300 0 0", nullptr, "1"}})),
	     0, 777);
	EXPECT_NE(roles.prints.find("4 spawns (3 initials)\n"), std::string::npos);
	kuRandom random(777);
	// The spot dm2 is not marked, so three of the four are shuffled. Repeating the draws from the
	// same seed gives the order the game must have arrived at.
	const std::vector<std::string> expected = Shuffled({"dm1", "dm3", "dm4"}, random);
	EXPECT_EQ(SpotNames(gameLocal.initialSpots), expected);
	// Equal seeds mean the game drew exactly as many numbers as the shuffle needs and nothing else
	// in the load used the generator.
	EXPECT_EQ(gameLocal.random.GetSeed(), random.GetSeed());

	// a spectator takes none; the first players take them in that order
	kuPlayer spectator;
	spectator.spectating = true;
	gameLocal.SelectInitialSpawnPoint(&spectator);
	EXPECT_EQ(gameLocal.currentInitialSpot, 0);
	for (int slot = 0; slot < 3; slot++) {
		gameLocal.SpawnPlayer(slot);
		EXPECT_EQ(gameLocal.entities[slot]->GetPhysics()->GetOrigin(),
		          gameLocal.FindEntity(expected[slot].c_str())->GetPhysics()->GetOrigin() + kuVec3(0, 0, 5))
		    << slot << ": 5 over its spot";
	}
	// All three initial spots are used up, one per player, and the spectator took none.
	EXPECT_EQ(gameLocal.currentInitialSpot, 3);
}

TEST_F(SpawnPointTest, UnmarkedSpotsAllBecomeInitial) {
	Load(Map("dm", Spots({{"0 0 0", nullptr, nullptr}, {"100 0 0", nullptr, nullptr}})), 0, 5);
	EXPECT_EQ(roles.warnings, (std::vector<std::string>{"no info_player_deathmatch entities marked initial in map"}));
	// With no spot marked, both go into the shuffle, which again follows the seed given to the
	// load.
	kuRandom random(5);
	EXPECT_EQ(SpotNames(gameLocal.initialSpots), Shuffled({"dm1", "dm2"}, random));
}

TEST_F(SpawnPointTest, RespawnsTakeTheFartherHalf) {
	Load(Map("dm", Spots({{"0 0 0", nullptr, nullptr}, {"100 0 0", nullptr, nullptr}, {"900 0 0", nullptr, nullptr}})),
	     0, 3);
	kuPlayer* me = Player(0, vec3_origin);
	// The other player at 50 is 50 from dm1 and dm2 and 850 from dm3. The farther half of three
	// spots is one spot, so dm3 is the only choice.
	Player(1, kuVec3(50.0f, 0.0f, 0.0f));
	Player(2, kuVec3(0.0f, 0.0f, 0.0f), true);  // spectators do not count
	// The spot is picked at random within the half, so one call could be right by luck; repeated
	// calls would show a nearer spot slipping in.
	for (int i = 0; i < 20; i++) {
		EXPECT_STREQ(gameLocal.SelectInitialSpawnPoint(me)->GetName(), "dm3");
	}
}

// Far spots clamp their squared distance to INT_MAX and still sort first (a truncated float used to wrap).
TEST_F(SpawnPointTest, FarSpotsSortFirstBeyondTheIntRange) {
	Load(Map("dm",
	         Spots({{"10 0 0", nullptr, nullptr}, {"100000 0 0", nullptr, nullptr}, {"0 200000 0", nullptr, nullptr}})),
	     0, 3);
	// Squared, the distances are 100 for dm1 and 10,000,000,000 and 40,000,000,000 for the others,
	// both far above the INT_MAX of 2,147,483,647. The two far spots therefore tie, and either may
	// be chosen.
	kuPlayer* me = Player(0, vec3_origin);
	Player(1, vec3_origin);
	for (int i = 0; i < 20; i++) {
		EXPECT_STRNE(gameLocal.SelectInitialSpawnPoint(me)->GetName(), "dm1");
	}
	for (int i = 0; i < gameLocal.spawnSpots.Num(); i++) {
		const spawnSpot_t& spot = gameLocal.spawnSpots[i];
		EXPECT_EQ(spot.dist, kuStr::Icmp(spot.ent->GetName(), "dm1") == 0 ? 100 : INT_MAX);
	}

	struct order_t {
		int a, b, result;
	};
	// The larger distance sorts first, so it gives -1 when it is the first argument. The spots
	// here have no entity, so the result has to come from the distances alone.
	const order_t orders[] = {{INT_MAX, 0, -1}, {0, INT_MAX, 1}, {INT_MAX, INT_MAX, 0}, {5, 7, 1}, {7, 5, -1}};
	for (const order_t& o : orders) {
		spawnSpot_t a = {nullptr, o.a, -1};
		spawnSpot_t b = {nullptr, o.b, -1};
		EXPECT_EQ(kuGameLocal::sortSpawnPoints(&a, &b), o.result) << o.a << " " << o.b;
	}
}

TEST_F(SpawnPointTest, AloneOrSpectatingTakesARandomSpot) {
	Load(Map("dm", Spots({{"0 0 0", nullptr, nullptr}, {"100 0 0", nullptr, nullptr}})), 0, 11);
	kuPlayer* me = Player(0, vec3_origin);
	// A second generator with the same seed predicts each choice. This holds only as long as the
	// game makes one draw among the two spots per call, so an extra draw would break every later
	// step.
	kuRandom random(gameLocal.random.GetSeed());
	const char* names[] = {"dm1", "dm2"};
	for (int i = 0; i < 5; i++) {
		EXPECT_STREQ(gameLocal.SelectInitialSpawnPoint(me)->GetName(), names[random.RandomInt(2)]);
	}
	me->spectating = true;
	// Set on a spectator to show that spectating wins: the choice stays random and the count of
	// used initial spots does not move.
	me->useInitialSpawns = true;
	const int before = gameLocal.currentInitialSpot;
	EXPECT_STREQ(gameLocal.SelectInitialSpawnPoint(me)->GetName(), names[random.RandomInt(2)]);
	EXPECT_EQ(gameLocal.currentInitialSpot, before);
}

TEST_F(SpawnPointTest, FlagModeKeepsTeamListsAndAvoidsInitialSpots) {
	// Team 0 is red and team 1 is blue. Red gets dm1 and dm3 and blue gets dm2 and dm4, each with
	// one initial spot. The last spot has no team: it brings the warning and joins no team list,
	// yet is still counted in the total of 5.
	Load(Map("ctf", Spots({{"0 0 0", "0", "1"},
	                       {"100 0 0", "1", "1"},
	                       {"900 0 0", "0", nullptr},
	                       {"1000 0 0", "1", nullptr},
	                       {"5 5 5", nullptr, nullptr}})),
	     4, 9);
	EXPECT_EQ(roles.warnings,
	          (std::vector<std::string>{"info_player_deathmatch : invalid or no team attached to spawn point\n"}));
	EXPECT_NE(roles.prints.find("red team : 2 spawns (1 initials)\n"), std::string::npos);
	EXPECT_NE(roles.prints.find("blue team : 2 spawns (1 initials)\n"), std::string::npos);
	EXPECT_NE(roles.prints.find("5 spawns (2 initials)\n"), std::string::npos);

	kuPlayer* blue = Player(1, kuVec3(1000.0f, 0.0f, 0.0f));
	blue->team = 1;
	// Blue still has its first spawn to come, so it gets dm2, the one initial spot of its team,
	// although it stands at dm4. Taking it clears the flag, and later spawns go by distance.
	blue->useInitialSpawns = true;
	EXPECT_STREQ(gameLocal.SelectInitialSpawnPoint(blue)->GetName(), "dm2");
	EXPECT_FALSE(blue->useInitialSpawns);
	// The nearest opponent is blue at 1000, so dm3 at 900 counts as 100 away. Half of red's two
	// spots is one, which leaves dm3 as the only choice.
	kuPlayer* red = Player(0, kuVec3(900.0f, 0.0f, 0.0f));
	// dm1 is initial (distance 0) and so sorts last, even though dm3 is where red stands
	for (int i = 0; i < 10; i++) {
		EXPECT_STREQ(gameLocal.SelectInitialSpawnPoint(red)->GetName(), "dm3");
	}
}

TEST_F(SpawnPointTest, FlagModeWithATeamWithoutSpotsUsesTheStart) {
	Load(Map("ctf", Spots({{"0 0 0", "0", "1"}, {"100 0 0", "0", nullptr}})), 4, 1);
	EXPECT_EQ(roles.warnings, (std::vector<std::string>{"blue team : no info_player_deathmatch in map"}));
	// Red has two spots of its own, but a single team without any is enough to send every player
	// to the plain start.
	kuPlayer* red = Player(0, vec3_origin);
	EXPECT_STREQ(gameLocal.SelectInitialSpawnPoint(red)->GetName(), "start");
}

TEST_F(SpawnPointTest, NoDeathmatchSpotsFallBackToTheStart) {
	Load(Map("nodm", world + start), 0, 1);
	EXPECT_EQ(roles.warnings, (std::vector<std::string>{"no info_player_deathmatch in map"}));
	// Slot 2 shows how the number is used: the name counts from 1 and gives player3, and the
	// client count becomes 3 although slots 0 and 1 are empty.
	gameLocal.SpawnPlayer(2);
	ASSERT_NE(gameLocal.entities[2], nullptr);
	EXPECT_STREQ(gameLocal.entities[2]->GetEntityDefName(), "player_vorkmarine_mp");
	EXPECT_STREQ(gameLocal.entities[2]->GetName(), "player3");
	EXPECT_EQ(gameLocal.entities[2]->GetPhysics()->GetOrigin(), kuVec3(10.0f, 20.0f, 35.0f));
	EXPECT_EQ(gameLocal.clientCount, 3);
}

// ---- media precaching -------------------------------------------------------------

TEST_F(GameMapTest, EachKeyReachesItsManagerWithItsName) {
	struct case_t {
		const char* key;
		const char* value;
		std::vector<std::string> calls;
	};
	// The log shows a declaration type as its number, so the expected texts are built from the
	// enum values and stay right if the order of the enum changes.
	const std::string snd = std::to_string(DECL_SOUND);
	const std::string mtr = std::to_string(DECL_MATERIAL);
	const std::string fx = std::to_string(DECL_FX);
	const std::string prt = std::to_string(DECL_PARTICLE);
	const std::string ent = std::to_string(DECL_ENTITYDEF);
	// The order of the rows matters for teleport: "abc" reads as 0 and asks for the same effect as
	// the row before, which is parsed by then, so no model is asked for. A smoke name is cut at
	// its first dash, "smoke-red-1" to "smoke", but a leading dash stays. Only def_damage also
	// asks for the "_catch" variant. The gui rows with no calls are keys that hold no gui file.
	const case_t cases[] = {
	    {"model",
	     "models/box.lwo",
	     {"print Precaching model models/box.lwo\n", "look " + std::to_string(DECL_MODELDEF) + " models/box.lwo",
	      "model FindModel models/box.lwo", "cm LoadModel models/box.lwo"}},
	    {"model_detail", "", {}},
	    {"s_shader", "hum", {"find " + snd + " hum"}},
	    {"snd_pain", "ouch", {"find " + snd + " ouch"}},
	    {"gui",
	     "guis/a.gui",
	     {"print Precaching gui guis/a.gui\n", "gui Alloc", "gui InitFromFile guis/a.gui rebuild cache",
	      "gui DeAlloc"}},
	    {"gui2",
	     "guis/b.gui",
	     {"print Precaching gui guis/b.gui\n", "gui Alloc", "gui InitFromFile guis/b.gui rebuild cache",
	      "gui DeAlloc"}},
	    {"gui_parm1", "text", {}},
	    {"GUI_NONINTERACTIVE", "1", {}},
	    {"gui_inventory", "x", {}},
	    // the entities a mover shows its state on
	    {"guiTarget", "screen", {}},
	    {"GUITARGET2", "screen_two", {}},
	    {"texture", "lights/round", {"find " + mtr + " lights/round"}},
	    {"mtr_glow", "glow", {"find " + mtr + " glow"}},
	    {"inv_icon", "icons/key", {"find " + mtr + " icons/key"}},
	    // an effect without a file defaults, and parsing the default asks the model manager for its model
	    {"teleport", "2", {"find " + fx + " fx/teleporter2.fx", "model FindModel _default"}},
	    {"teleport", "0", {"find " + fx + " fx/teleporter.fx", "model FindModel _default"}},
	    {"teleport", "abc", {"find " + fx + " fx/teleporter.fx"}},  // already parsed
	    {"fx_spark",
	     "fx/spark",
	     {"print Precaching fx fx/spark\n", "find " + fx + " fx/spark", "model FindModel _default"}},
	    {"smoke_trail", "smoke-red-1", {"find " + prt + " smoke"}},
	    {"smoke_puff", "puff", {"find " + prt + " puff"}},
	    {"smoke_dash", "-lead", {"find " + prt + " -lead"}},
	    {"skin",
	     "skins/red",
	     {"print Precaching skin skins/red\n", "find " + std::to_string(DECL_SKIN) + " skins/red"}},
	    {"def_drop", "item_key", {"look " + ent + " item_key"}},
	    {"def_damage", "damage_bite", {"look " + ent + " damage_bite", "look " + ent + " damage_bite_catch"}},
	    {"monster_damage", "damage_claw", {"look " + ent + " damage_claw"}},
	    {"item", "item_ammo", {"look " + ent + " item_ammo"}},
	    // the debris an exploding projectile throws, which no key names
	    {"debris_count", "4", {"look " + ent + " projectile_debris", "look " + ent + " projectile_shrapnel"}},
	    {"debris_count", "0", {}},
	    {"pda_name", "pda_one", {"look " + std::to_string(DECL_PDA) + " pda_one"}},
	    {"video1", "vid", {"look " + std::to_string(DECL_VIDEO) + " vid"}},
	    {"audio", "log", {"look " + std::to_string(DECL_AUDIO) + " log"}},
	    {"email", "mail", {"look " + std::to_string(DECL_EMAIL) + " mail"}},
	};
	for (const case_t& c : cases) {
		SCOPED_TRACE(std::string(c.key) + " " + c.value);
		kuDict args;
		args.Set(c.key, c.value);
		// Emptied for each row, so the whole log can be compared and an extra call fails just as a
		// missing one does.
		kuRecording::Log().clear();
		gameLocal.CacheDictionaryMedia(&args);
		EXPECT_EQ(kuRecording::Log(), c.calls);
	}

	// a model that names a model definition loads neither a render model nor a collision model
	kuDecl* modelDef = declManager->CreateNewDecl(DECL_MODELDEF, "monster", "def/models.def");
	// The declaration gets its text by hand, so nothing has to be read from the file it names.
	modelDef->SetText("model monster { }");
	kuDict args;
	args.Set("model", "monster");
	kuRecording::Log().clear();
	gameLocal.CacheDictionaryMedia(&args);
	EXPECT_EQ(kuRecording::Log(), (std::vector<std::string>{"print Precaching model monster\n",
	                                                        "look " + std::to_string(DECL_MODELDEF) + " monster"}));
	// A null dictionary must be accepted, and returning from the call is all that is checked.
	gameLocal.CacheDictionaryMedia(nullptr);
}

TEST_F(GameMapTest, EveryMapLoadLooksUpThePrecacheList) {
	Load(Map("precache", world + start));
	const std::vector<std::string>& log = kuRecording::Log();
	// The map holds nothing but the world and a start, so these lookups come from the load itself
	// and not from any key of an entity.
	const std::string ent = std::to_string(DECL_ENTITYDEF);
	for (const std::string& call : {"look " + ent + " damage_telefrag", "look " + ent + " envirosuit_light",
	                                "look " + std::to_string(DECL_EMAIL) + " highScore",
	                                "find " + std::to_string(DECL_MATERIAL) + " itemHighlightShell"}) {
		EXPECT_NE(std::find(log.begin(), log.end(), call), log.end()) << call;
	}
}

TEST_F(GameMapTest, PreloadAsksForTheManifestsAnimations) {
	WriteFile("models/monster/walk.md5anim", AnimText(Walker(), 4, 24));
	WriteFile("models/monster/run.md5anim", AnimText(Walker(), 2, 24));
	kuPreloadManifest manifest;
	manifest.AddAnim("models/monster/walk.md5anim");
	// A model stands between the two animations, so a count of two shows that entries of another
	// kind are passed over.
	manifest.AddModel("models/monster.md5mesh");
	manifest.AddAnim("models/monster/run.md5anim");
	gameLocal.Preload(manifest);
	ASSERT_EQ(animationLib.NumAnims(), 2);
	ASSERT_NE(animationLib.GetAnim("models/monster/walk.md5anim"), nullptr);
	EXPECT_EQ(animationLib.GetAnim("models/monster/walk.md5anim")->NumFrames(), 4);
	ASSERT_NE(animationLib.GetAnim("models/monster/run.md5anim"), nullptr);
	// a map load frees those no model uses
	Load(Map("anims", world + start));
	// The map's entities use neither animation, so the load lets both go, even though they were
	// preloaded just before.
	EXPECT_EQ(animationLib.NumAnims(), 0);
}

}  // namespace

namespace {

// Each allocation of a map load failing in turn: the load fails with the engine's error (or the
// heap's fatal error), the map shuts down to an empty table, and nothing stays behind.
TEST_F(GameMapTest, AnOutOfMemoryAnywhereInALoadLeavesNothing) {
	const std::string map =
	    Map("oom", world + start + Ent("\"classname\" \"target_null\" \"name\" \"t1\" \"target\" \"start\""));
	// declarations are parsed once and kept, whatever happens to the load that first asks for them
	Load(map);
	gameLocal.MapShutdown();
	// Taken after a full load and shutdown, so objects that stay for good are part of the base and
	// only those left by a failed load show up as a difference.
	const int baseObjects = kuClass::NumObjects();
	int failures = 0;
	// Makes allocation n of the load fail, one further each round. If a load needed 500
	// allocations, rounds 1 to 500 would each hit a failure, and round 501 would run through and
	// end the loop. The upper limit only stops a test that would never end.
	for (int n = 1; n < 100000; n++) {
		// parsed again each time, as a new map is
		delete gameLocal.mapFile;
		// The pointer is cleared along with the delete, so the next load parses the file again and
		// its allocations are among those that can fail.
		gameLocal.mapFile = nullptr;
		Mem_TestFailAllocation(n);
		bool loaded = false;
		std::string error;
		// Running out of memory can end in the engine's error or the heap's fatal error. Both are
		// caught here, so the clean-up below runs either way.
		try {
			Load(map);
			loaded = true;
		} catch (const kuException& e) {
			error = e.GetError();
		} catch (const kuTestFatalError& e) {
			error = e.text;
		}
		// Read before the next line switches the failing off. The shutdown must come after both,
		// since it is to run with a working heap.
		const bool failed = Mem_TestAllocationFailed();
		Mem_TestFailAllocation(0);
		gameLocal.MapShutdown();
		ASSERT_EQ(gameLocal.GameState(), GAMESTATE_NOMAP) << n;
		for (int i = 0; i < MAX_GENTITIES; i++) {
			ASSERT_EQ(gameLocal.entities[i], nullptr) << n;
		}
		ASSERT_EQ(kuClass::NumObjects(), baseObjects) << n;
		// No allocation failed this time, so the load had fewer than n of them and must have
		// succeeded. In rounds with a failure only the clean-up is checked.
		if (!failed) {
			EXPECT_TRUE(loaded) << error;
			break;
		}
		failures++;
	}
	// If the failing never took effect, the loop would end in its first round having tested
	// nothing; this catches that.
	EXPECT_GT(failures, 0);
	// and the heap being whole again, the map loads
	Load(map);
	EXPECT_TRUE(Has("t1"));
}

}  // namespace
