// The game object: start-up and shut-down in order, restarts, the command
// table's registration and refusals, the entity table over test classes, the
// name hash, spawning by dictionary, the client queries and the printing.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/console/CVarSystem.h"
#include "framework/console/CmdSystem.h"
#include "framework/decls/DeclManager.h"
#include "framework/files/FileSystem.h"
#include "game/Class.h"
#include "game/Entity.h"
#include "game/Game_local.h"
#include "game/SysCvar.h"
#include "game/menus/MenuHandler_Shell.h"
#include "game/player/Player.h"
#include "game/tests/support/NetLobby.h"
#include "kulib/Str.h"
#include "tests/support/TestCommon.h"

namespace {

// The engine core with the roles a test gives it.
class RoleCommon : public kuTestCommon {
public:
	// Clear() belongs to the base class and leaves this flag alone, so it survives each Run(). The
	// fixture sets it back to false before and after a test.
	bool multiplayer = false;
	bool IsMultiplayer() override { return multiplayer; }
};
// One instance serves all tests here. It records prints, warnings and errors in separate members,
// so a test has to call Clear() before an action whose output it compares exactly.
RoleCommon roles;

// Adds nothing to kuEntity except a type of its own, so tests can spawn it by type or through a
// definition's "spawnclass" key without pulling in real game behaviour.
class TestEntity : public kuEntity {
public:
	CLASS_PROTOTYPE(TestEntity);
};
CLASS_DECLARATION(kuEntity, TestEntity)
END_CLASS

class NotAnEntity : public kuClass {
public:
	CLASS_PROTOTYPE(NotAnEntity);
};
// The base is kuClass rather than kuEntity: the class is known to the type system, yet it must be
// turned away when asked for as an entity.
CLASS_DECLARATION(kuClass, NotAnEntity)
END_CLASS

class GameEnvironment : public testing::Environment {
public:
	// Runs once, ahead of the first test. The order matters: the recording core is installed
	// first, then the script is written, since each gameLocal.Init() in the fixture compiles it,
	// and the declarations come up before any game does.
	void SetUp() override {
		// The library and the engine code each hold a pointer to the core. Both have to move
		// together, or part of the output would miss the recorder.
		kuLib::common = &roles;
		::common = &roles;
		// the game compiles its main script at start-up
		const char script[] = "float GAME_FPS;\n";
		// The size minus one leaves the literal's closing zero byte out of the script.
		fileSystem->WriteFile("script/vork_main.script", script, sizeof(script) - 1, "fs_basepath");
		declManager->Init();
		declManager->Init2();
		// the control rebinding runs once per profile; not in tests
		cvarSystem->SetCVarBool("g_xp_bind_run_once", true);
	}
	void TearDown() override {
		// The declaration manager goes down while the recording core is still installed; the
		// shared test core takes over only afterwards.
		declManager->Shutdown();
		kuLib::common = &testCommon;
		::common = &testCommon;
	}
};
// The variable exists so that the call runs during static initialisation, before the tests start.
// Google Test takes ownership of the environment and deletes it.
const testing::Environment* const environment = testing::AddGlobalTestEnvironment(new GameEnvironment);

// An entity definition made in memory.
void MakeEntityDef(const char* name, const char* body) {
	// The fixture removes no declarations, so one made here outlasts its test. Give each test
	// names of its own, as the "gt_" ones are.
	kuDecl* decl = declManager->CreateNewDecl(DECL_ENTITYDEF, name, "def/gametest.def");
	// For the name gt_nothing and the body "health" "1" the text becomes: entityDef gt_nothing, an
	// opening brace, the key line, and a closing brace on its own line.
	const std::string text = std::string("entityDef ") + name + " {\n" + body + "\n}";
	decl->SetText(text.c_str());
	decl->Invalidate();  // parsed again from the new text when found
}

class GameLocalTest : public testing::Test {
protected:
	// Each test gets a freshly started game with an empty table, single player, and a recorder
	// emptied of the start-up prints.
	void SetUp() override {
		roles.multiplayer = false;
		gameLocal.Init();
		// as a fresh map leaves the table: clients below 8
		gameLocal.firstFreeIndex[0] = MAX_CLIENTS;
		// The count has to agree with the search start set above it. With both at 8, the first
		// ordinary spawn gets entity number 8, which many expectations below depend on.
		gameLocal.entityCount = MAX_CLIENTS;
		roles.Clear();
	}
	// Entities go first, while the game that tracks them is still running. Shutdown follows
	// unconditionally, so a test that shuts the game down itself starts it again before it ends.
	void TearDown() override {
		roles.multiplayer = false;
		DeleteEntities();
		gameLocal.Shutdown();
	}
	// Walks the entire table, as deleting a null slot does nothing. It may run twice in a test
	// because an entity's destruction empties its slot; otherwise the second sweep would delete
	// the same pointer again.
	static void DeleteEntities() {
		for (int i = 0; i < MAX_GENTITIES; i++) {
			delete gameLocal.entities[i];
		}
	}
	// The cast is valid because TestEntity is the very type requested. Null arguments give an
	// entity without any spawn keys from the test.
	static TestEntity* Spawn(const kuDict* args = nullptr) {
		return static_cast<TestEntity*>(gameLocal.SpawnEntityType(TestEntity::Type, args));
	}
	static TestEntity* SpawnNamed(const char* name) {
		kuDict args;
		args.Set("name", name);
		return Spawn(&args);
	}
	// Clears the recorder before executing, so the result holds this one command's prints.
	// Warnings and errors are not part of it, and a command that raises leaves by exception
	// without returning any text.
	std::string Run(const char* line) {
		roles.Clear();
		cmdSystem->ExecuteCommandText(line);
		return roles.prints;
	}
};

// ---- start-up and shut-down -------------------------------------------------------

TEST_F(GameLocalTest, StartsAndStopsInOrderAndRestartsCleared) {
	// The fixture has already started the game, so it is stopped here to check the stopped state
	// first and then capture a complete start-up.
	gameLocal.Shutdown();
	EXPECT_EQ(gameLocal.GameState(), GAMESTATE_UNINITIALIZED);
	EXPECT_EQ(Run("listClasses"), "Unknown command 'listClasses'\n");

	roles.Clear();
	gameLocal.Init();
	// This is a reference to the live recorder, not a copy. The search through it has to finish
	// before the next Run(), which empties it.
	const std::string& out = roles.prints;
	const std::string lines[] = {"--------- Initializing Game ----------\n",
	                             "gamename: baseVORK-1\n",
	                             std::string("gamedate: ") + gameDate + "\n",
	                             "Initializing event system\n",
	                             "Initializing class hierarchy\n",
	                             "...0 aas types\n",
	                             "game initialized.\n",
	                             "--------------------------------------\n"};
	// Each search begins where the previous line was found, so the lines must appear in this order
	// while other prints may stand between them.
	size_t at = 0;
	for (const std::string& line : lines) {
		const size_t found = out.find(line, at);
		ASSERT_NE(found, std::string::npos) << line << " in\n" << out;
		at = found;
	}
	EXPECT_EQ(gameLocal.GameState(), GAMESTATE_NOMAP);
	EXPECT_FALSE(gameLocal.IsInGame());
	EXPECT_EQ(declManager->GetDeclTypeFromName("model"), DECL_MODELDEF);
	EXPECT_EQ(declManager->GetDeclTypeFromName("export"), DECL_MODELEXPORT);
	// the commands are back after the restart
	EXPECT_NE(Run("listClasses"), "Unknown command 'listClasses'\n");

	// a second start begins from a cleared object
	Spawn();
	// Together with the spawn above, this leaves traces in the object that the next Init() has to
	// wipe.
	gameLocal.serverInfo.Set("x", "1");
	DeleteEntities();
	gameLocal.Shutdown();
	roles.Clear();
	gameLocal.Init();
	// Zero and not 8, because the fixture's adjustment of the table is not repeated after this
	// direct Init().
	EXPECT_EQ(gameLocal.entityCount, 0);
	EXPECT_EQ(gameLocal.serverInfo.GetNumKeyVals(), 0);
	// Counting starts at 1, so the first entity's spawn id has a nonzero upper part.
	EXPECT_EQ(gameLocal.spawnCount, 1);
	// Index 1 is the search start for entities that skip replication; index 0 serves the others.
	EXPECT_EQ(gameLocal.firstFreeIndex[1], ENTITYNUM_FIRST_NON_REPLICATED);

	roles.Clear();
	gameLocal.Shutdown();
	EXPECT_EQ(roles.prints.find("------------ Game Shutdown -----------\n"), 0u);
	// The closing rule is 38 dashes and a newline, 39 characters in all. Together with the check
	// at position 0 this shows that nothing is printed before or after the two rules.
	EXPECT_EQ(roles.prints.substr(roles.prints.size() - 39), "--------------------------------------\n");
	gameLocal.Init();
}

TEST_F(GameLocalTest, ExportRecordNamesTheGame) {
	const gameExport_t* exp = GetGameAPI(nullptr);
	EXPECT_EQ(exp->version, 8);
	// The cast compares the address as the interface type, the form in which the engine core
	// receives the one global game object.
	EXPECT_EQ(exp->game, static_cast<kuGame*>(&gameLocal));
	EXPECT_NE(exp->gameEdit, nullptr);
}

// ---- the command table ---------------------------------------------------------------

TEST_F(GameLocalTest, TableRowsAreListedWithTheirTexts) {
	const std::string listed = Run("listGameCmds");
	// A sample of rows, each matched as a whole line, so both the name and its help text are
	// pinned exactly.
	const char* rows[][2] = {
	    {"game_memory", "displays game class info"},
	    {"listClasses", "lists game classes"},
	    {"where", "prints the current view position"},
	    {"getviewpos", "prints the current view position"},
	    {"saveParticles", "saves all lights to the .map file"},
	    {"showViewNotes", "show any view notes for the current map, successive calls will cycle to the next note"},
	    {"clientVoiceChatTeam", "team voice chats: clientVoiceChat <sound shader>"},
	    {"setActorState", "Manually sets an actors script state"},
	    {"aimAt", "turns the view onto an entity's centre and says what the line of fire meets"},
	    {"listModelDefs", "lists model defs"},
	    {"printModelDefs", "prints a model def"},
	};
	for (const auto& row : rows) {
		// Names are padded to 21 columns: "where" gets 16 spaces, then the separating one, then
		// its text. A change to the listing's layout breaks every row here.
		EXPECT_NE(listed.find(va("  %-21s %s\n", row[0], row[1])), std::string::npos) << row[0];
	}
	// 80 rows, the aim after them and the two model-definition commands
	EXPECT_NE(listed.find("83 commands\n"), std::string::npos) << listed;
}

TEST_F(GameLocalTest, CheatRowsAreRefusedInMultiplayerWithoutAllowCheats) {
	roles.multiplayer = true;
	struct Case {
		const char* line;
		// True when the command has to print the refusal and nothing else.
		bool refused;
	};
	const Case cases[] = {
	    {"god", true},        {"spawn x", true},     {"gameError", true},    {"listThreads", true},
	    {"say hello", false}, {"centerview", false}, {"listClasses", false}, {"addChatLine %s", false},
	};
	for (const Case& c : cases) {
		const std::string out = Run(c.line);
		// Takes the bare command name from the line, as the refusal names just that: "spawn x" is
		// refused as 'spawn'.
		const std::string name = kuCmdArgs(c.line, false).Argv(0);
		// Compares in both directions. A permitted command may print whatever it likes, a usage
		// text for instance, as long as it is not the refusal.
		EXPECT_EQ(out == "Command '" + name + "' not valid in multiplayer mode.\n", c.refused) << c.line << ": " << out;
	}
	// Still multiplayer: the variable alone lifts the refusal. It is put back afterwards because
	// console variables are not reset by the fixture.
	cvarSystem->SetCVarBool("net_allowCheats", true);
	EXPECT_EQ(Run("god"), "");
	cvarSystem->SetCVarBool("net_allowCheats", false);
}

TEST_F(GameLocalTest, AfterShutdownOnlyReloadScript2Runs) {
	gameLocal.Shutdown();
	for (const char* name : {"god", "say", "listEntities", "serverMapRestart", "listModelDefs"}) {
		EXPECT_EQ(Run(name), std::string(va("Unknown command '%s'\n", name)));
	}
	// An empty result means that the console still knows the name, since an unknown one would have
	// printed a message.
	EXPECT_EQ(Run("reloadScript2"), "");
	gameLocal.Init();
}

TEST_F(GameLocalTest, CheatCheckAndForwardingHandlers) {
	// no local player and developer off: a live player is required
	EXPECT_EQ(Run("collisionModelInfo"), "You must be alive to use this command.\n");
	// With developer on, the demand for a live player falls away and the commands get as far as
	// their own checks: a missing argument, then a missing navigation file.
	cvarSystem->SetCVarBool("developer", true);
	EXPECT_EQ(Run("collisionModelInfo"),
	          "usage: collisionModelInfo <modelNum>\nuse 'all' instead of the model number for accumulated info\n");
	EXPECT_EQ(Run("aasStats"), "No aas #0 loaded\n");
	cvarSystem->SetCVarBool("developer", false);
	// The error is recorded and then thrown, so Run() returns nothing and the message has to be
	// read from the recorder's error list.
	EXPECT_THROW(Run("gameError"), kuException);
	EXPECT_EQ(roles.errors, (std::vector<std::string>{"game error"}));
}

// Complete() receives just the string, with no place to pass a container, so the offers are
// gathered here. Clear it before each completion request.
std::vector<std::string> completions;
void Complete(const char* s) {
	completions.push_back(s);
}

TEST_F(GameLocalTest, EntityNameCompletionOffersEveryEntityInSlotOrder) {
	// Spawned against the alphabet on purpose: beta takes slot 8 and alpha slot 9, so a sorted
	// list would fail the check.
	SpawnNamed("beta");
	SpawnNamed("alpha");
	completions.clear();
	cmdSystem->ArgCompletion("remove ", Complete);
	// An offer is the complete command line, with the command in front of the entity's name.
	EXPECT_EQ(completions, (std::vector<std::string>{"remove beta", "remove alpha"}));
	completions.clear();
	// The same two entities exist, yet this command's completion does not offer entity names.
	cmdSystem->ArgCompletion("give ", Complete);
	EXPECT_TRUE(completions.empty());
}

// ---- the entity table -------------------------------------------------------------

TEST_F(GameLocalTest, NumbersAndSpawnIdsOnAFreshMapAndAfterRemovals) {
	std::vector<TestEntity*> ents;
	for (int i = 0; i < 40; i++) {
		ents.push_back(Spawn());
	}
	EXPECT_EQ(ents[0]->entityNumber, 8);
	EXPECT_EQ(ents[39]->entityNumber, 47);
	// A spawn id keeps the entity number in the low GENTITYNUM_BITS bits and the running spawn
	// count above them. This is the first spawn, hence count 1 with number 8.
	EXPECT_EQ(gameLocal.GetSpawnId(ents[0]), (1 << GENTITYNUM_BITS) | 8);
	EXPECT_EQ(gameLocal.entityCount, 48);  // grows by one per registration at or past it
	EXPECT_EQ(gameLocal.spawnedEntities.Num(), 40);

	// Index 12 is entity 8 + 12 = 20, registered with spawn count 13. The id is taken before the
	// deletion so that a stale one can be looked up later.
	const int oldId = gameLocal.GetSpawnId(ents[12]);  // entity 20
	delete ents[12];
	EXPECT_EQ(gameLocal.EntityForSpawnId(oldId), nullptr);
	TestEntity* again = Spawn();
	// The deletion moved the search start back to 20, so the gap is filled before the end of the
	// table is used.
	EXPECT_EQ(again->entityNumber, 20);
	// The forty spawns used counts 1 to 40, so the reused slot gets 41. The stale id still carries
	// 13, and this mismatch is what keeps it from resolving to the new entity.
	EXPECT_EQ(gameLocal.spawnIds[20], 41);
	EXPECT_EQ(gameLocal.EntityForSpawnId(oldId), nullptr);
	EXPECT_EQ(gameLocal.EntityForSpawnId(gameLocal.GetSpawnId(again)), again);
	// Slots 21 to 47 are still taken, so the search runs past them to 48.
	EXPECT_EQ(Spawn()->entityNumber, 48);

	// a client slot never lowers the search start
	kuDict args;
	args.Set("spawn_entnum", "5");
	// The last argument marks the call as the game's own, which is what makes "spawn_entnum"
	// count.
	TestEntity* client = static_cast<TestEntity*>(gameLocal.SpawnEntityType(TestEntity::Type, &args, false, true));
	EXPECT_EQ(client->entityNumber, 5);
	const int firstFree = gameLocal.firstFreeIndex[0];
	delete client;
	// Had the deletion lowered the start to 5, the next ordinary spawn would land in a slot kept
	// for clients.
	EXPECT_EQ(gameLocal.firstFreeIndex[0], firstFree);
}

TEST_F(GameLocalTest, MultiplayerSplitsReplicatedAndSkippedEntities) {
	roles.multiplayer = true;
	kuDict skip;
	skip.Set("net_skip_replication", "1");
	TestEntity* skipped = Spawn(&skip);
	EXPECT_EQ(skipped->entityNumber, ENTITYNUM_FIRST_NON_REPLICATED);
	EXPECT_TRUE(skipped->flags.skipReplication);
	// The skipped entity used nothing of the replicated range, which still begins at 8.
	EXPECT_EQ(Spawn()->entityNumber, 8);

	// the replicated range ends below 3838
	gameLocal.firstFreeIndex[0] = ENTITYNUM_FIRST_NON_REPLICATED - 1;
	// Moving the start to the last replicated slot stands in for filling the range. This spawn
	// takes that slot and the next one raises, although the non-replicated range still has room:
	// the ranges do not lend slots to each other.
	EXPECT_EQ(Spawn()->entityNumber, ENTITYNUM_FIRST_NON_REPLICATED - 1);
	EXPECT_THROW(Spawn(), kuException);
	EXPECT_EQ(roles.errors.back(), "no free entities[0]");
}

TEST_F(GameLocalTest, FullTableAndSpawnCountOverflowRaise) {
	// Fills each ordinary slot from 8 up. The numbers from ENTITYNUM_MAX_NORMAL on are reserved
	// and not handed out by the search.
	for (int i = 8; i < ENTITYNUM_MAX_NORMAL; i++) {
		ASSERT_NE(Spawn(), nullptr);
	}
	EXPECT_THROW(Spawn(), kuException);
	EXPECT_EQ(roles.errors.back(), "no free entities[0]");
	// Slots have to be free again, or the next part would raise for a full table instead of the
	// spawn count.
	DeleteEntities();

	// The limit itself is still a valid count: one spawn succeeds with it and the following one
	// raises.
	gameLocal.spawnCount = MAX_SPAWN_COUNT;
	TestEntity* last = Spawn();
	EXPECT_EQ(gameLocal.spawnIds[last->entityNumber], MAX_SPAWN_COUNT);
	EXPECT_THROW(Spawn(), kuException);
	EXPECT_EQ(roles.errors.back(), "kuGameLocal::RegisterEntity: spawn count overflow");
}

TEST_F(GameLocalTest, NonEntityClassesAreRefused) {
	EXPECT_THROW(gameLocal.SpawnEntityType(NotAnEntity::Type), kuException);
	EXPECT_EQ(roles.errors.back(), "Attempted to spawn non-entity class 'NotAnEntity'");
}

TEST_F(GameLocalTest, NameHashByExactBytes) {
	TestEntity* door = SpawnNamed("door_1");
	EXPECT_EQ(gameLocal.FindEntity("door_1"), door);
	EXPECT_THROW(SpawnNamed("door_1"), kuException);
	EXPECT_EQ(roles.errors.back(), "Multiple entities named 'door_1'");

	// the hash takes bytes as they are: another case usually lands on another chain
	ASSERT_NE(kuStr::Hash("Door_1") & 1023, kuStr::Hash("door_1") & 1023);
	// Masking with 1023 leaves 1024 chains. The check above makes sure that the two spellings
	// really use different ones, so this spawn must not be taken for a duplicate.
	TestEntity* other = SpawnNamed("Door_1");
	EXPECT_EQ(gameLocal.FindEntity("Door_1"), other);
	EXPECT_EQ(gameLocal.FindEntity("door_1"), door);

	// renaming moves the entity; removing one leaves the other
	door->SetName("gate");
	// The old name has to leave its chain on a rename, otherwise it would go on finding the
	// entity.
	EXPECT_EQ(gameLocal.FindEntity("door_1"), nullptr);
	EXPECT_EQ(gameLocal.FindEntity("gate"), door);
	delete door;
	EXPECT_EQ(gameLocal.FindEntity("gate"), nullptr);
	EXPECT_EQ(gameLocal.FindEntity("Door_1"), other);
}

TEST_F(GameLocalTest, SpawnEntityDefChoosesClassOrFunctionAndWarns) {
	// Has both keys: the class must win, since trying the function would end in a warning that it
	// was not found.
	MakeEntityDef("gt_class", "\"spawnclass\" \"TestEntity\"\n\"spawnfunc\" \"never_called\"\n\"health\" \"5\"");
	MakeEntityDef("gt_noclass", "\"spawnclass\" \"NoSuchClass\"");
	MakeEntityDef("gt_func", "\"spawnfunc\" \"no_function\"");
	MakeEntityDef("gt_nothing", "\"health\" \"1\"");
	MakeEntityDef("weapon_pistol", "\"spawnclass\" \"TestEntity\"");
	MakeEntityDef("Weapon_pistol", "\"spawnclass\" \"TestEntity\"");

	struct Case {
		const char* classname;
		const char* name;
		bool spawned;
		// The complete text of the one warning expected, or null when the spawn succeeds.
		const char* warning;
	};
	const Case cases[] = {
	    {"gt_class", "a", true, nullptr},
	    {"gt_missing", "b", false, "Unknown classname 'gt_missing' on 'b'."},
	    {"gt_missing", nullptr, false, "Unknown classname 'gt_missing'."},
	    {"gt_noclass", "c", false, "Could not spawn 'gt_noclass'.  Class 'NoSuchClass' not found on 'c'."},
	    {"gt_func", "d", false, "Could not spawn 'gt_func'.  Script function 'no_function' not found on 'd'."},
	    {"gt_nothing", "e", false, "gt_nothing doesn't include a spawnfunc or spawnclass on 'e'."},
	};
	for (const Case& c : cases) {
		roles.Clear();
		kuDict args;
		args.Set("classname", c.classname);
		// Without a name the warning has to end after the classname, with no "on" part.
		if (c.name != nullptr) {
			args.Set("name", c.name);
		}
		// A deliberately bad pointer, not null, so the check below proves that a refused spawn
		// writes null to the output. It is not dereferenced in that case.
		kuEntity* ent = reinterpret_cast<kuEntity*>(1);
		EXPECT_EQ(gameLocal.SpawnEntityDef(args, &ent), c.spawned)
		    << c.classname << (roles.warnings.empty() ? "" : roles.warnings[0]);
		if (c.spawned) {
			ASSERT_NE(ent, nullptr);
			EXPECT_TRUE(ent->IsType(TestEntity::Type));
			EXPECT_STREQ(ent->spawnArgs.GetString("health"), "5");  // definition keys are defaults
			EXPECT_TRUE(roles.warnings.empty());
		} else {
			EXPECT_EQ(ent, nullptr);
			EXPECT_EQ(roles.warnings, (std::vector<std::string>{c.warning}));
		}
	}

	// fast entities think on the real-time clock unless told otherwise; names compare with case
	struct Slowmo {
		const char* classname;
		const char* given;
		// Null means that the key must be absent, which is different from being "0".
		const char* expected;
	};
	// An explicit "1" is kept, a missing key is filled in with "0", and the capitalised name is
	// not recognised as a fast entity, so nothing is added.
	const Slowmo slowmo[] = {
	    {"weapon_pistol", "1", "1"}, {"weapon_pistol", nullptr, "0"}, {"Weapon_pistol", nullptr, nullptr}};
	for (const Slowmo& s : slowmo) {
		kuDict args;
		args.Set("classname", s.classname);
		if (s.given != nullptr) {
			args.Set("slowmo", s.given);
		}
		kuEntity* ent = nullptr;
		ASSERT_TRUE(gameLocal.SpawnEntityDef(args, &ent));
		const kuKeyValue* kv = ent->spawnArgs.FindKey("slowmo");
		if (s.expected == nullptr) {
			EXPECT_EQ(kv, nullptr);
		} else {
			ASSERT_NE(kv, nullptr);
			EXPECT_STREQ(kv->GetValue().c_str(), s.expected);
		}
	}
}

TEST_F(GameLocalTest, ForcedNumbersOnlyFromTheGamesOwnCallers) {
	MakeEntityDef("gt_forced", "\"spawnclass\" \"TestEntity\"");
	struct Case {
		const char* entnum;
		// Whether the call comes from the game itself; otherwise the arguments are treated like
		// those of a map.
		bool gameCaller;
		int expectedNumber;  // -1: raises
	};
	// From a map the number is dropped whatever its value, and the entity goes to 8. From the
	// game, 4094 (the world) and client slot 3 are honoured, while 4095 (the slot meaning "none")
	// and values outside the table raise.
	const Case cases[] = {
	    {"4094", false, 8}, {"0", false, 8},    {"99999", false, 8}, {"-7", false, 8}, {"4094", true, 4094},
	    {"3", true, 3},     {"4095", true, -1}, {"99999", true, -1}, {"-1", true, -1},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(std::string(c.entnum) + (c.gameCaller ? " game" : " map"));
		roles.Clear();
		const int firstFree = gameLocal.firstFreeIndex[0];
		kuDict args;
		args.Set("classname", "gt_forced");
		args.Set("spawn_entnum", c.entnum);
		kuEntity* ent = nullptr;
		if (c.expectedNumber < 0) {
			EXPECT_THROW(gameLocal.SpawnEntityDef(args, &ent, true, true), kuException);
			EXPECT_EQ(gameLocal.entities[ENTITYNUM_NONE], nullptr);
			continue;
		}
		ASSERT_TRUE(gameLocal.SpawnEntityDef(args, &ent, true, c.gameCaller));
		EXPECT_EQ(ent->entityNumber, c.expectedNumber);
		EXPECT_EQ(gameLocal.entities[c.expectedNumber], ent);
		if (c.gameCaller) {
			// A forced spawn leaves the search start alone, so the slots below it are not skipped
			// by later spawns.
			EXPECT_EQ(gameLocal.firstFreeIndex[0], firstFree);
			EXPECT_TRUE(roles.warnings.empty());
		} else {
			EXPECT_EQ(roles.warnings.size(), 1u);
			// The key is also taken out of the entity's own arguments, so nothing that reads them
			// later can find the number.
			EXPECT_EQ(ent->spawnArgs.FindKey("spawn_entnum"), nullptr);
		}
		// Frees the slot, so that the next map case can expect number 8 again.
		delete ent;
	}
	// a taken slot is never overwritten
	kuDict args;
	args.Set("classname", "gt_forced");
	args.Set("spawn_entnum", "4094");
	kuEntity* world = nullptr;
	ASSERT_TRUE(gameLocal.SpawnEntityDef(args, &world, true, true));
	// The output pointer may be null. The second request for the world's slot has to raise and
	// leave the first entity in place.
	EXPECT_THROW(gameLocal.SpawnEntityDef(args, nullptr, true, true), kuException);
	EXPECT_EQ(gameLocal.entities[ENTITYNUM_WORLD], world);
}

// ---- queries ------------------------------------------------------------------------

TEST_F(GameLocalTest, ClientQueries) {
	EXPECT_EQ(gameLocal.GetNextClientNum(3), 0);  // no clients
	// Sets the count without spawning anyone, so the slots 0 to 3 are valid but empty.
	gameLocal.clientCount = 4;
	EXPECT_EQ(gameLocal.GetNextClientNum(1), 1);  // none holds a player: the last slot tried
	kuDict args;
	args.Set("spawn_entnum", "2");
	kuEntity* player = gameLocal.SpawnEntityType(kuPlayer::Type, &args, false, true);
	// The search goes upward from the given client and wraps at the count: from 3 it tries 0, 1
	// and then finds 2. Starting from 2 it comes round to 2 itself.
	EXPECT_EQ(gameLocal.GetNextClientNum(3), 2);
	EXPECT_EQ(gameLocal.GetNextClientNum(2), 2);
	// Numbers outside 0 to 3 fall back to slot 0, which is empty here, so the answer is null.
	EXPECT_EQ(gameLocal.GetClientByNum(-1), gameLocal.entities[0]);
	EXPECT_EQ(gameLocal.GetClientByNum(4), gameLocal.entities[0]);
	EXPECT_EQ(gameLocal.GetClientByNum(2), player);
	EXPECT_EQ(gameLocal.GetLocalClientNum(), 0);
	EXPECT_EQ(gameLocal.GetLocalPlayer(), nullptr);  // slot 0 is empty
	EXPECT_FALSE(gameLocal.IsPDAOpen());
	EXPECT_FALSE(gameLocal.InhibitControls());

	// the same answers through the engine core's interface
	kuGame& api = gameLocal;
	EXPECT_FALSE(api.IsPlayerChatting());
	api.SetInterpolation(0.5f, 300, 40, 80);
	EXPECT_EQ(api.GetSSStartTime(), 40);
	EXPECT_EQ(api.GetSSEndTime(), 80);
	// Selecting a time group overwrites the game's current time, so it is kept here and put back
	// after the checks.
	const int time = gameLocal.time;
	gameLocal.slowTimeGroup.time = 1000;
	gameLocal.fastTimeGroup.time = 2000;
	EXPECT_EQ(api.GetTimeGroupTime(0), 1000);
	// Group 0 is the slowed clock and a nonzero group means the real-time one. Selecting 5 is
	// therefore stored as 1.
	EXPECT_EQ(api.GetTimeGroupTime(5), 2000);
	api.SelectTimeGroup(5);
	EXPECT_EQ(gameLocal.time, 2000);
	EXPECT_EQ(gameLocal.selectedTimeGroup, 1);
	api.SelectTimeGroup(0);
	EXPECT_EQ(gameLocal.time, 1000);
	gameLocal.time = time;

	gameLocal.gameType = 4;
	EXPECT_STREQ(gameLocal.GetMPPlayerDefName(), "player_vorkmarine_ctf");
	gameLocal.gameType = 0;
	EXPECT_STREQ(gameLocal.GetMPPlayerDefName(), "player_vorkmarine_mp");
}

TEST_F(GameLocalTest, LastManStandingServerInfoGetsAFragLimit) {
	struct Case {
		int gameType;
		const char* fraglimit;  // null: missing
		const char* expected;
		bool warns;
	};
	// In game type 3 a limit that is missing, zero or negative becomes 1 with a warning. A
	// positive one stays, and other game types keep their 0.
	const Case cases[] = {
	    {3, "0", "1", true}, {3, nullptr, "1", true}, {3, "-2", "1", true}, {3, "7", "7", false}, {0, "0", "0", false}};
	for (const Case& c : cases) {
		roles.Clear();
		gameLocal.gameType = c.gameType;
		kuDict info;
		if (c.fraglimit != nullptr) {
			info.Set("si_fraglimit", c.fraglimit);
		}
		info.Set("si_name", "x");
		gameLocal.SetServerInfo(info);
		// The default of "0" would make a missing key show up as a mismatch in the cases that
		// expect 1.
		EXPECT_STREQ(gameLocal.GetServerInfo().GetString("si_fraglimit", "0"), c.expected);
		EXPECT_STREQ(gameLocal.GetServerInfo().GetString("si_name"), "x");
		EXPECT_EQ(roles.warnings.size(), c.warns ? 1u : 0u);
		if (c.warns) {
			EXPECT_EQ(roles.warnings[0], "Last Man Standing - setting fraglimit 1");
		}
	}
	gameLocal.gameType = 0;
}

TEST_F(GameLocalTest, PrintsAreCutAt1024Characters) {
	const std::string longText(3000, 'x');
	gameLocal.Printf("%s", longText.c_str());
	// The 1024 characters include the closing zero, so 1023 of the 3000 remain.
	EXPECT_EQ(roles.prints, std::string(1023, 'x'));
	roles.Clear();
	gameLocal.Warning("%s", longText.c_str());
	ASSERT_EQ(roles.warnings.size(), 1u);
	EXPECT_EQ(roles.warnings[0], std::string(1023, 'x'));
	roles.Clear();
	// text is never used as a format
	gameLocal.Printf("%s", "100%d\n");
	EXPECT_EQ(roles.prints, "100%d\n");
}

// ---- the shell -------------------------------------------------------------------------

// A session whose state the test picks.
class StateSession : public kuNet::Session {
public:
	// A plain int, so that a test can also set a value outside the enumeration, such as 42.
	int state = SESSION_PRESS_START;
	sessionState_t GetState() const override { return static_cast<sessionState_t>(state); }
};

TEST_F(GameLocalTest, ShellOperationsReachTheOneShellHandler) {
	StateSession net;
	// The session is a global pointer and the replacement lives on this test's stack, so the old
	// one must be back before the test returns.
	kuSession* const oldSession = session;
	session = &net;
	kuMenuHandler_Shell* shell = gameLocal.GetShell();
	ASSERT_NE(shell, nullptr);  // made by the game's start-up
	EXPECT_FALSE(shell->GetInGame());

	// Indexed by the session state's number: state 0 leads to the press-start screen, state 4 to
	// the party lobby. Reordering the session's states calls for the same change here.
	const int shellStateOf[] = {SHELL_STATE_PRESS_START, SHELL_STATE_IDLE,        SHELL_STATE_SEARCHING,
	                            SHELL_STATE_CONNECTING,  SHELL_STATE_PARTY_LOBBY, SHELL_STATE_GAME_LOBBY,
	                            SHELL_STATE_LOADING,     SHELL_STATE_IN_GAME,     SHELL_STATE_BUSY};
	for (int state = 0; state < 9; state++) {
		SCOPED_TRACE(state);
		net.state = state;
		gameLocal.Shell_SyncWithSession();
		EXPECT_EQ(shell->GetNextState(), shellStateOf[state]);
	}
	net.state = 42;  // a state the shell has no match for leaves its next state
	gameLocal.Shell_SyncWithSession();
	// Still the value from the loop's last pass, state 8, which shows that the unknown state
	// changed nothing.
	EXPECT_EQ(shell->GetNextState(), SHELL_STATE_BUSY);

	// the engine core reaches the shell through the game's interface
	kuGame& api = gameLocal;
	api.Shell_UpdateClientCountdown(12500);
	EXPECT_EQ(shell->GetTimeRemaining(), 12500);

	// Gives the shell a pending screen first, so that closing has something to cancel.
	shell->SetNextScreen(SHELL_SCREEN_ROOT, MENU_TRANSITION_SIMPLE);
	gameLocal.Shell_ClosePause();
	EXPECT_EQ(shell->NextScreen(), SHELL_SCREEN_INVALID);
	// a finished campaign keeps its shell open on the credits
	shell->SetNextScreen(SHELL_SCREEN_CREDITS, MENU_TRANSITION_SIMPLE);
	api.Shell_SetGameComplete();
	EXPECT_TRUE(shell->GetGameComplete());
	gameLocal.Shell_ClosePause();
	EXPECT_EQ(shell->NextScreen(), SHELL_SCREEN_CREDITS);

	// a reset starts over with a fresh handler
	api.Shell_ResetMenu();
	// The reset replaced the handler, so the earlier pointer must not be used any more and has to
	// be fetched again.
	shell = gameLocal.GetShell();
	ASSERT_NE(shell, nullptr);
	EXPECT_FALSE(shell->GetGameComplete());
	EXPECT_EQ(shell->GetNextState(), SHELL_STATE_NONE);
	EXPECT_TRUE(shell->GetLogoShowing());

	// with the handler gone every operation does nothing
	gameLocal.Shell_Cleanup();
	EXPECT_EQ(gameLocal.GetShell(), nullptr);
	gameLocal.Shell_Show(true);
	EXPECT_FALSE(gameLocal.Shell_IsActive());
	sysEvent_t event = {};
	event.type = SEV_KEY;
	// False tells the caller that the event was not consumed, so a missing shell does not swallow
	// keys.
	EXPECT_FALSE(gameLocal.Shell_HandleGuiEvent(&event));
	gameLocal.Shell_SyncWithSession();
	gameLocal.Shell_Render();
	gameLocal.Shell_ClosePause();
	gameLocal.Shell_ClearRepeater();
	gameLocal.Shell_UpdateSavedGames();
	api.Shell_SetCanContinue(true);
	api.Shell_UpdateLeaderboard(nullptr);
	api.Shell_UpdateClientCountdown(1);
	api.Shell_SetGameComplete();
	EXPECT_FALSE(gameLocal.InhibitControls());
	session = oldSession;
}

TEST_F(GameLocalTest, ThePauseShellStaysOverADeadSinglePlayerHero) {
	kuDict args;
	// Slot 0 is the local client's, which makes this entity the local player.
	args.Set("spawn_entnum", "0");
	kuEntity* player = gameLocal.SpawnEntityType(kuPlayer::Type, &args, false, true);
	ASSERT_EQ(gameLocal.GetLocalPlayer(), player);
	kuMenuHandler_Shell* shell = gameLocal.GetShell();
	struct deathCase_t {
		int health;
		bool multiplayer;
		bool closes;
	} cases[] = {{100, false, true}, {0, false, false}, {-20, false, false}, {0, true, true}};
	// Closing is refused only when both hold: health is zero or below, and the game is single
	// player. With health 0 the shell stays in single player and closes in multiplayer.
	for (const deathCase_t& c : cases) {
		SCOPED_TRACE(c.health);
		player->health = c.health;
		roles.multiplayer = c.multiplayer;
		// Set on each pass, because a case that closes leaves the next screen invalid and the
		// following case would start from that.
		shell->SetNextScreen(SHELL_SCREEN_ROOT, MENU_TRANSITION_SIMPLE);
		gameLocal.Shell_ClosePause();
		EXPECT_EQ(shell->NextScreen(), c.closes ? SHELL_SCREEN_INVALID : SHELL_SCREEN_ROOT);
		EXPECT_EQ(gameLocal.LocalPlayerIsDeadInSinglePlayer(), !c.closes);
	}
	roles.multiplayer = false;
}

}  // namespace
