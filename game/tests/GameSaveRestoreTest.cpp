// A running box map saved through the compressing stream and restored into a
// freshly started game object: the entity table, spawn identifiers, both
// lists, both clocks, both event queues, the seed and the player info come
// back and the game runs on as it would have; a changed main script, or a
// line run with the console's script command, refuses the save; the frame
// number follows the tick rate; damaged counts are refused through the
// reader's error; a restore that fails once its objects exist frees each of
// them once, also where the engine's error path shuts the map down before the
// load's catch; an out-of-memory anywhere in a restore leaves nothing; and the
// details the load menu shows.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "framework/console/CmdSystem.h"
#include "framework/files/File.h"
#include "framework/files/File_SaveGame.h"
#include "game/Event.h"
#include "game/SaveGame.h"
#include "game/physics/Clip.h"
#include "game/script/Script_Thread.h"
#include "game/tests/GameTestSupport.h"
#include "game/tests/support/BoxGame.h"
#include "game/tests/support/GameSaves.h"
#include "game/tests/support/SaveBytes.h"
#include "kulib/Heap.h"
#include "sys/SaveGameDetails.h"

// An entity whose restore refuses with a game error of its own, raised past the reader, once the table holds the
// load's entities.
class kuRefusingEntity : public kuEntity {
public:
	CLASS_PROTOTYPE(kuRefusingEntity);
	void Restore(kuRestoreGame*) { gameLocal.Error("kuRefusingEntity::Restore: refused"); }
};
CLASS_DECLARATION(kuEntity, kuRefusingEntity)
END_CLASS

namespace {

using namespace kuBoxGame;

const testing::Environment* const environment = testing::AddGlobalTestEnvironment(new Environment);

const char* const mainScript = "float GAME_FPS;\nvoid vork_main() {\n}\n";

using namespace kuSaveBytes;
using namespace kuGameSaves;

class GameSaveRestoreTest : public GameTest {
protected:
	std::string mapName;

	void TearDown() override {
		roles.beforeError = nullptr;
		WriteFile("script/vork_main.script", mainScript);
		GameTest::TearDown();
	}

	void Load(bool player = true, const std::string& name = "box", const std::string& script = "") {
		LoadBox(player, name, script);
		mapName = "maps/" + name + ".map";
	}
	kuBoxEntity* Spawn(const char* name, int timeGroup = 0) {
		kuDict args;
		args.Set("classname", "box_thinker");
		args.Set("name", name);
		kuEntity* ent = nullptr;
		EXPECT_TRUE(gameLocal.SpawnEntityDef(args, &ent));
		ent->timeGroup = timeGroup;
		return static_cast<kuBoxEntity*>(ent);
	}
	// Into a freshly started game object, as a load from the menu does.
	bool Restore(const save_t& save) { return kuGameSaves::RestoreInto(save, mapName.c_str(), &room); }

	// Everything a restore must give back, as text so that a difference reads.
	static std::string Dump() {
		std::string d;
		auto line = [&d](const std::string& s) { d += s + "\n"; };
		for (int i = 0; i < MAX_GENTITIES; i++) {
			const kuEntity* e = gameLocal.entities[i];
			if (e != nullptr || gameLocal.spawnIds[i] != -1) {
				line("slot " + std::to_string(i) + " " + (e ? e->GetClassname() : "-") + " " + (e ? e->GetName() : "") +
				     " id " + std::to_string(gameLocal.spawnIds[i]) + " num " +
				     std::to_string(e ? e->entityNumber : -1) + " group " + std::to_string(e ? e->timeGroup : -1));
			}
		}
		std::string list = "spawned";
		for (kuEntity* e = gameLocal.spawnedEntities.Next(); e != nullptr; e = e->spawnNode.Next()) {
			list += " " + std::string(e->GetName());
		}
		line(list);
		list = "active";
		for (kuEntity* e = gameLocal.activeEntities.Next(); e != nullptr; e = e->activeNode.Next()) {
			list += " " + std::string(e->GetName());
		}
		line(list);
		const kuGameLocal& g = gameLocal;
		line("fast " + std::to_string(g.fastTimeGroup.time) + " " + std::to_string(g.fastTimeGroup.previousTime) + " " +
		     std::to_string(g.fastTimeGroup.realClientTime));
		line("slow " + std::to_string(g.slowTimeGroup.time) + " " + std::to_string(g.slowTimeGroup.previousTime) + " " +
		     std::to_string(g.slowTimeGroup.realClientTime));
		line("now " + std::to_string(g.time) + " " + std::to_string(g.previousTime) + " frame " +
		     std::to_string(g.frameNumber));
		line("slowmo " + std::to_string(g.slowmoState) + " " + std::to_string(g.slowmoScale));
		line("events " + std::to_string(kuEvent::NumQueued()) + " fast " + std::to_string(kuEvent::NumFastQueued()));
		line("seed " + std::to_string(g.random.GetSeed()) + " first free " + std::to_string(g.firstFreeIndex[0]) +
		     " count " + std::to_string(g.entityCount) + " spawn count " + std::to_string(g.spawnCount));
		line("clients " + std::to_string(g.clientCount) + " info " + g.persistentPlayerInfo[0].GetString("carried"));
		line("world " + std::to_string(g.world == g.entities[ENTITYNUM_WORLD] && g.world != nullptr));
		line("skill " + std::to_string(g_skill.GetInteger()) + " type " + std::to_string(g.gameType));
		const kuEntity* t1 = g.FindEntity("t1");
		if (t1 != nullptr) {
			const kuVec3& o = t1->GetPhysics()->GetOrigin();
			line("t1 at " + std::to_string(o.x) + " " + std::to_string(o.y) + " " + std::to_string(o.z));
		}
		return d;
	}
};

// ---- the round trip -----------------------------------------------------------------------

TEST_F(GameSaveRestoreTest, TheBoxMapComesBackWholeAndRunsOnTheSame) {
	g_slowmoStepRate.SetFloat(0.5f);
	Load();
	Spawn("slow");
	Spawn("fast", 1);
	kuBoxEntity* doomed = Spawn("doomed");
	Spawn("late");
	gameLocal.SpawnPlayer(1);
	delete doomed;  // a gap in the table and a spawn count that moved on
	g_enableSlowmo.SetBool(true);
	Tick(3);
	gameLocal.FindEntity("slow")->PostEventMS(&EV_Remove, 20);
	gameLocal.FindEntity("fast")->PostEventMS(&EV_Remove, 60);
	gameLocal.persistentPlayerInfo[0].Set("carried", "shells");
	const std::string before = Dump();
	ASSERT_NE(gameLocal.slowTimeGroup.time, gameLocal.fastTimeGroup.time);
	const save_t save = Save();
	EXPECT_NE(roles.prints.find("Save time: "), std::string::npos);

	Thinks().clear();
	Tick(8);
	const std::string after = Dump();
	const std::vector<std::string> thinks = Thinks();
	ASSERT_EQ(gameLocal.FindEntity("slow"), nullptr);  // both events fell due in those ticks
	ASSERT_EQ(gameLocal.FindEntity("fast"), nullptr);

	roles.Clear();
	ASSERT_TRUE(Restore(save));
	EXPECT_NE(roles.prints.find("------- Game Map Init SaveGame -------\n"), std::string::npos);
	EXPECT_EQ(gameLocal.GameState(), GAMESTATE_ACTIVE);
	// every restored entity presents itself once more, so the sleepers wait behind the others on the active list
	std::string restored = Dump();
	// the players' weapons, their world models and their grabbers' beams sleep too; each player's flashlight
	// thinks
	const std::string sleepers =
	    " start t1 t2 player1_weapon player1_weapon_worldmodel kuBeam__13 kuBeam__14"
	    " player1_weapon_flashlight_worldmodel kuBeam__17 kuBeam__18 player2_weapon player2_weapon_worldmodel"
	    " kuBeam__25 kuBeam__26 player2_weapon_flashlight_worldmodel kuBeam__29 kuBeam__30"
	    " kuWorldspawn_worldspawn_4094\n";
	const size_t at = restored.find('\n', restored.find("\nactive ") + 1) + 1 - sleepers.size();
	ASSERT_EQ(restored.compare(at, sleepers.size(), sleepers), 0) << restored;
	restored.erase(at, sleepers.size() - 1);
	EXPECT_EQ(restored, before);
	Thinks().clear();
	Tick(8);
	// the players' flashlights, whose definition this game lacks, wait on the live game's active list for an
	// update nothing presents; the restore presented every entity once, which took them off it
	auto withoutFlashlights = [](std::string dump) {
		for (const char* name : {" player1_weapon_flashlight", " player2_weapon_flashlight"}) {
			const size_t active = dump.find("\nactive ");
			const size_t end = dump.find('\n', active + 1);
			const size_t at = dump.find(std::string(name) + " ", active);
			const size_t last = dump.find(std::string(name) + "\n", active);
			const size_t found = at != std::string::npos && at < end ? at : last;
			if (found != std::string::npos && found < end) {
				dump.erase(found, strlen(name));
			}
		}
		return dump;
	};
	EXPECT_EQ(withoutFlashlights(Dump()), withoutFlashlights(after));
	EXPECT_EQ(Thinks(), thinks);
}

// An entity's clip model comes back with it, from its spawn arguments, linked where the save left the entity.
TEST_F(GameSaveRestoreTest, APlayerComesBackWithTheLimitsAndTogglesItWasSavedWith) {
	Load();
	Player()->inventory.maxArmor = 125;
	kuPlayer::WeaponToggle_t toggle;
	toggle.lastUsed = 0;
	kuStr::Copynz(toggle.name, "weapontoggle1", kuPlayer::WeaponToggle_t::NAME_LEN);
	toggle.toggleList.Append(2);
	toggle.toggleList.Append(1);
	Player()->weaponToggles.Set(toggle.name, toggle);
	// the definition changed after the save does not count: the record holds them
	Player()->spawnArgs.Set("maxarmor", "150");
	const save_t save = Save();
	ASSERT_TRUE(Restore(save));
	EXPECT_EQ(Player()->inventory.maxHealth, 100);
	EXPECT_EQ(Player()->inventory.maxArmor, 125);
	EXPECT_EQ(Player()->weaponToggles.Num(), 1);
	// pickups keep working on the loaded game
	Player()->health = 10;
	EXPECT_TRUE(Player()->Give("health", "25", 3));
	EXPECT_EQ(Player()->health, 35);
}

TEST_F(GameSaveRestoreTest, AnEntitysClipModelComesBackLinkedWhereItStood) {
	Load();
	kuDict args;
	args.Set("classname", "box_thinker");
	args.Set("name", "crate");
	args.Set("origin", "40 0 0");
	args.Set("size", "16 16 8");
	kuEntity* crate = nullptr;
	ASSERT_TRUE(gameLocal.SpawnEntityDef(args, &crate));
	crate->GetPhysics()->SetOrigin(kuVec3(50, 10, 0));
	const kuBounds absBounds = crate->GetPhysics()->GetAbsBounds();
	const save_t save = Save();
	ASSERT_TRUE(Restore(save));
	crate = gameLocal.FindEntity("crate");
	ASSERT_NE(crate, nullptr);
	const kuClipModel* clipModel = crate->GetPhysics()->GetClipModel();
	EXPECT_TRUE(clipModel->IsTraceModel());
	EXPECT_TRUE(clipModel->IsLinked());
	EXPECT_EQ(crate->GetPhysics()->GetAbsBounds(), absBounds);
	kuClipModel* touching[4];
	EXPECT_EQ(gameLocal.clip.ClipModelsTouchingBounds(kuBounds(kuVec3(50, 10, 4)), -1, touching, 4), 1);
}

TEST_F(GameSaveRestoreTest, TheMapScriptComesBackFromTheSave) {
	Load(true, "scripted", "float DOORS = 3;\nvoid opener() {\n}\n");
	ASSERT_NE(gameLocal.program.FindFunction("opener"), nullptr);
	kuVarDef* doors = gameLocal.program.GetDef(&type_float, "DOORS", &def_namespace);
	*doors->value.floatPtr = 7.0f;
	const save_t save = Save();
	ASSERT_TRUE(Restore(save));
	EXPECT_NE(gameLocal.program.FindFunction("opener"), nullptr);
	doors = gameLocal.program.GetDef(&type_float, "DOORS", &def_namespace);
	ASSERT_NE(doors, nullptr);
	EXPECT_FLOAT_EQ(*doors->value.floatPtr, 7.0f);
}

TEST_F(GameSaveRestoreTest, AChangedMainScriptRefusesTheSaveAndLeavesNoObject) {
	Load();
	Spawn("slow");
	const save_t save = Save();
	// the entry function's body ends a line later: its statement, and so the checksum, differ
	WriteFile("script/vork_main.script", "float GAME_FPS;\nvoid vork_main() {\n\n}\n");
	const int objectsBefore = kuClass::NumObjects();
	EXPECT_FALSE(Restore(save));
	EXPECT_EQ(gameLocal.GameState(), GAMESTATE_STARTUP);
	EXPECT_STREQ(gameLocal.GetMapName(), mapName.c_str());  // the saved map is loaded
	EXPECT_TRUE(gameLocal.spawnedEntities.IsListEmpty());
	for (int i = 0; i < MAX_GENTITIES; i++) {
		ASSERT_EQ(gameLocal.entities[i], nullptr) << i;
	}
	EXPECT_EQ(kuThread::GetThreads().Num(), 0);
	EXPECT_LT(kuClass::NumObjects(), objectsBefore);
}

// A line run with the console's "script" command is in the saved program but in no file: the load, which compiles
// the program from its files, has no such function, and the check leaves them out, so the save restores with what
// the line did to the game (once it was refused as another program's).
TEST_F(GameSaveRestoreTest, ASaveAfterAConsoleScriptRestoresWithWhatTheScriptDid) {
	Load(true, "scripted", "float DOORS = 3;\nvoid opener() {\n}\n");
	cmdSystem->ExecuteCommandText("script DOORS = 5");
	ASSERT_FLOAT_EQ(*gameLocal.program.GetDef(&type_float, "DOORS", &def_namespace)->value.floatPtr, 5.0f);
	Spawn("slow");
	const save_t save = Save();
	bool restored = false;
	EXPECT_EQ(Error([&] { restored = Restore(save); }), "<no error>");
	EXPECT_TRUE(restored);
	EXPECT_EQ(gameLocal.GameState(), GAMESTATE_ACTIVE);
	EXPECT_NE(gameLocal.FindEntity("slow"), nullptr);
	EXPECT_FLOAT_EQ(*gameLocal.program.GetDef(&type_float, "DOORS", &def_namespace)->value.floatPtr, 5.0f);
	for (int i = 0; i < gameLocal.program.NumFunctions(); i++) {
		EXPECT_NE(std::string(gameLocal.program.GetFunction(i)->Name()).rfind("ConsoleFunction_", 0), 0u);
	}
}

TEST_F(GameSaveRestoreTest, TheFrameNumberFollowsTheTickRateOfTheLoad) {
	struct case_t {
		int fastTime;
		int64_t loadDenominator;
		int frame;
	};
	const case_t cases[] = {
	    {1000, 6000, 60},
	    {16, 6000, 1},
	    {1000, 12000, 120},
	    {0, 6000, 0},
	};
	for (const case_t& c : cases) {
		com_engineHz_denominator = 6000;
		Load();
		Tick(2);
		gameLocal.fastTimeGroup.time = c.fastTime;
		const save_t save = Save();
		com_engineHz_denominator = c.loadDenominator;
		ASSERT_TRUE(Restore(save));
		EXPECT_EQ(gameLocal.frameNumber, c.frame) << c.fastTime << " at " << c.loadDenominator;
	}
}

// ---- damaged saves -------------------------------------------------------------------------

TEST_F(GameSaveRestoreTest, CountsBeyondTheTablesAreRefusedAndLeaveNothing) {
	Load(false);
	Spawn("a");
	Spawn("b");
	Tick();  // the map's entities present themselves and leave the active list
	const int numSpawned = gameLocal.spawnedEntities.Num();
	const bytes_t none = Inflate(Save().state);
	gameLocal.clientCount = 1;
	const save_t oneSave = Save();
	const bytes_t one = Inflate(oneSave.state);
	// the first byte that differs is the low byte of the client count
	size_t at = 0;
	while (at < none.size() && at < one.size() && none[at] == one[at]) {
		at++;
	}
	ASSERT_GE(at, 3u);
	const size_t clientsAt = at - 3;
	ASSERT_EQ(BE32(none, clientsAt), 0);
	// with no client: the table's slots and spawn identifiers, first free, count and world follow
	const size_t spawnedAt = clientsAt + 4 + MAX_GENTITIES * 8 + 12;
	ASSERT_EQ(BE32(none, spawnedAt), numSpawned);
	const size_t activeAt = spawnedAt + 4 + 4 * numSpawned;
	ASSERT_EQ(BE32(none, activeAt), 2);

	// slots 8 and 9 hold the map's start and first target
	const size_t slot8At = clientsAt + 4 + 8 * 8;
	const size_t slot9At = slot8At + 8;
	ASSERT_NE(BE32(none, slot8At), 0);

	struct case_t {
		size_t at;
		int value;
		const char* error;
	};
	const case_t cases[] = {
	    {slot8At, 0, "kuGameLocal::InitFromSaveGame: entity 'kuPlayerStart' is in no slot"},
	    {slot9At, BE32(none, slot8At), "kuGameLocal::InitFromSaveGame: entity in slots 8 and 9"},
	    {clientsAt, 9, "kuGameLocal::InitFromSaveGame: bad client count 9"},
	    {clientsAt, -1, "kuGameLocal::InitFromSaveGame: bad client count -1"},
	    {spawnedAt, MAX_GENTITIES + 1, "kuGameLocal::InitFromSaveGame: bad spawned entity count 4097"},
	    {activeAt, MAX_GENTITIES + 1, "kuGameLocal::InitFromSaveGame: bad active entity count 4097"},
	    {activeAt, -5, "kuGameLocal::InitFromSaveGame: bad active entity count -5"},
	};
	for (const case_t& c : cases) {
		bytes_t raw = none;
		PutBE32(raw, c.at, c.value);
		const save_t damaged = {Deflate(raw), oneSave.strings};
		EXPECT_EQ(Error([&] { Restore(damaged); }), c.error);
		for (int i = 0; i < MAX_GENTITIES; i++) {
			ASSERT_EQ(gameLocal.entities[i], nullptr) << c.error;
		}
		EXPECT_TRUE(gameLocal.spawnedEntities.IsListEmpty());
		EXPECT_TRUE(gameLocal.activeEntities.IsListEmpty());
		EXPECT_EQ(gameLocal.world, nullptr);
		EXPECT_EQ(kuThread::GetThreads().Num(), 0);
	}
	// and a whole save still loads afterwards
	bytes_t whole = none;
	EXPECT_TRUE(Restore({Deflate(whole), oneSave.strings}));
}

TEST_F(GameSaveRestoreTest, ASaveCutShortIsAnErrorNeverACrash) {
	Load();
	Spawn("a");
	const save_t save = Save();
	const bytes_t raw = Inflate(save.state);
	for (size_t keep : {size_t(0), size_t(10), raw.size() / 3, raw.size() / 2, raw.size() - 1}) {
		const bytes_t cut(raw.begin(), raw.begin() + static_cast<long>(keep));
		const std::string error = Error([&] { Restore({Deflate(cut), save.strings}); });
		EXPECT_NE(error, "<no error>") << keep;
		for (int i = 0; i < MAX_GENTITIES; i++) {
			ASSERT_EQ(gameLocal.entities[i], nullptr) << keep;
		}
	}
}

// The engine's error path shuts the map down before the error reaches the load's own catch. A restore that fails
// once its objects exist, in the reader's checks of the frame commands' thread or in a game error of a class's own,
// leaves the map to that shut-down with no object deleted twice and nothing pointing at one (the shut-down deleted
// the thread the reader had freed, or the entities of the table the catch then freed again); the game then loads a
// whole save.
TEST_F(GameSaveRestoreTest, AFailedRestoreThatTheErrorPathShutsDownFreesEachObjectOnce) {
	Load(false);
	Spawn("a");
	// the frame commands' thread is the one thread: the last object, whose record ends the file
	ASSERT_EQ(kuThread::GetThreads().Num(), 1);
	ASSERT_EQ(kuThread::GetThreads()[0], gameLocal.frameCommandThread);
	const save_t save = Save();
	const bytes_t raw = Inflate(save.state);
	const size_t end = raw.size();
	const int threadIndex = BE32(raw, 0);  // the object count
	// from the end: the waiting call's self and function, then its flag, two times, name and arguments, the
	// interpreter's four flags and its thread
	const size_t delayedAt = end - 8;
	const size_t interpreterThreadAt = end - 33;
	ASSERT_EQ(BE32(raw, delayedAt), -1);
	ASSERT_EQ(BE32(raw, interpreterThreadAt), threadIndex);
	auto with = [&raw](size_t at, int value) {
		bytes_t damaged = raw;
		PutBE32(damaged, at, value);
		return damaged;
	};
	// the targets' class read as one no object can be made of
	bytes_t abstractStrings = save.strings;
	const std::string target = "kuTarget";
	auto found = std::search(abstractStrings.begin(), abstractStrings.end(), target.begin(), target.end());
	ASSERT_NE(found, abstractStrings.end());
	std::copy_n("kuCamera", target.size(), found);
	kuDict args;
	args.Set("name", "refusing");
	ASSERT_NE(gameLocal.SpawnEntityType(kuRefusingEntity::Type, &args), nullptr);
	const save_t refusing = Save();

	struct case_t {
		const char* what;
		bytes_t state;
		bytes_t strings;
		const char* error;
	};
	const case_t cases[] = {
	    {"a waiting call of a function the program lacks", with(delayedAt, 99999), save.strings,
	     "kuThread::Restore: waiting call of function 99999 outside the program"},
	    {"an object index past the list", with(interpreterThreadAt, threadIndex + 1), save.strings,
	     "kuRestoreGame::ReadObject: invalid object index"},
	    {"an entity for the thread", with(interpreterThreadAt, 1), save.strings,
	     "kuInterpreter::Restore: the thread is a 'kuPlayerStart'"},
	    {"a record cut short", bytes_t(raw.begin(), raw.end() - 6), save.strings,
	     "kuRestoreGame: the state file ends early"},
	    {"an abstract class", raw, abstractStrings, "Cannot instanciate abstract class kuCamera."},
	    {"a class's own game error", Inflate(refusing.state), refusing.strings, "kuRefusingEntity::Restore: refused"},
	};
	gameLocal.MapShutdown();
	const int baseObjects = kuClass::NumObjects();
	roles.beforeError = [] { gameLocal.MapShutdown(); };
	for (const case_t& c : cases) {
		EXPECT_EQ(Error([&] { Restore({Deflate(c.state), c.strings}); }), c.error) << c.what;
		EXPECT_EQ(gameLocal.GameState(), GAMESTATE_NOMAP) << c.what;
		EXPECT_EQ(gameLocal.frameCommandThread, nullptr) << c.what;
		EXPECT_EQ(gameLocal.world, nullptr) << c.what;
		EXPECT_TRUE(gameLocal.spawnedEntities.IsListEmpty()) << c.what;
		for (int i = 0; i < MAX_GENTITIES; i++) {
			ASSERT_EQ(gameLocal.entities[i], nullptr) << c.what;
		}
		EXPECT_EQ(kuThread::GetThreads().Num(), 0) << c.what;
		EXPECT_EQ(kuClass::NumObjects(), baseObjects) << c.what;
	}
	roles.beforeError = nullptr;
	EXPECT_TRUE(Restore(save));
	EXPECT_NE(gameLocal.FindEntity("a"), nullptr);
}

TEST_F(GameSaveRestoreTest, AnOutOfMemoryAnywhereInARestoreLeavesNothing) {
	Load();
	Spawn("a");
	Spawn("b", 1);
	const save_t save = Save();
	ASSERT_TRUE(Restore(save));
	gameLocal.MapShutdown();
	// the error left to the load's catch, and the map shut down by the engine's error path first
	for (bool errorPathShutsDown : {false, true}) {
		SCOPED_TRACE(errorPathShutsDown ? "shut down by the error path" : "left to the catch");
		roles.beforeError = errorPathShutsDown ? std::function<void()>([] { gameLocal.MapShutdown(); }) : nullptr;
		ExpectOutOfMemoryRestoresLeaveNothing(save, [&](kuFile* state, kuFile* strings) {
			return gameLocal.InitFromSaveGame(mapName.c_str(), &room, nullptr, state, strings, SAVEGAME_VERSION);
		});
	}
}

// ---- an independent reader ---------------------------------------------------------------

std::string RunCommand(const std::string& command) {
	std::string out;
	FILE* p = popen(command.c_str(), "r");
	EXPECT_NE(p, nullptr);
	char chunk[4096];
	for (size_t n; (n = fread(chunk, 1, sizeof(chunk), p)) > 0;) {
		out.append(chunk, n);
	}
	EXPECT_EQ(pclose(p), 0) << out;
	return out;
}

void WriteHost(const std::string& path, const bytes_t& bytes) {
	FILE* f = fopen(path.c_str(), "wb");
	ASSERT_NE(f, nullptr);
	fwrite(bytes.data(), 1, bytes.size(), f);
	fclose(f);
}

TEST_F(GameSaveRestoreTest, TheToolsReaderWalksTheSectionToTheSoundBlock) {
	g_slowmoStepRate.SetFloat(0.5f);
	Load(true, "scripted", "float DOORS = 3;\nvoid opener() {\n}\n");
	gameLocal.SpawnPlayer(1);
	g_enableSlowmo.SetBool(true);
	Tick(3);
	gameLocal.FindEntity("t1")->PostEventMS(&EV_Remove, 100);
	const save_t save = Save();
	const std::string dir = cvarSystem->GetCVarString("fs_savepath");  // this process's own folder
	WriteHost(dir + "/game.state", save.state);
	WriteHost(dir + "/game.strings", save.strings);
	const std::string out =
	    RunCommand("/usr/bin/python3 tools/read_game_section.py '" + dir + "/game.state' '" + dir +
	               "/game.strings' --startup-globals " + std::to_string(gameLocal.program.StartupGlobalsSize()));
	const kuGameLocal& g = gameLocal;
	auto has = [&out](const std::string& line) { return out.find(line + "\n") != std::string::npos; };
	EXPECT_TRUE(has("seed: " + std::to_string(g.random.GetSeed()))) << out;
	EXPECT_TRUE(has("fastTimeGroup: (" + std::to_string(g.fastTimeGroup.time) + ", " +
	                std::to_string(g.fastTimeGroup.previousTime) + ", " +
	                std::to_string(g.fastTimeGroup.realClientTime) + ")"));
	EXPECT_TRUE(has("slowTimeGroup: (" + std::to_string(g.slowTimeGroup.time) + ", " +
	                std::to_string(g.slowTimeGroup.previousTime) + ", " +
	                std::to_string(g.slowTimeGroup.realClientTime) + ")"));
	EXPECT_TRUE(has("slowmoState: 2"));
	EXPECT_TRUE(has("frameNumber: 3"));
	EXPECT_TRUE(has("entityCount: " + std::to_string(g.entityCount)));
	EXPECT_NE(out.find("(0, 'kuPlayer', "), std::string::npos);
	EXPECT_NE(out.find("(1, 'kuPlayer', "), std::string::npos);
	EXPECT_NE(out.find("(4094, 'kuWorldspawn', "), std::string::npos);
	EXPECT_NE(out.find("program: {'files': ['maps/scripted.script'], "), std::string::npos) << out;
	EXPECT_NE(out.find("'<immediateremove>', 'kuTarget'"), std::string::npos);
	EXPECT_NE(out.find("soundWorldBlockAt: "), std::string::npos);
	remove((dir + "/game.state").c_str());
	remove((dir + "/game.strings").c_str());
}

// ---- details -------------------------------------------------------------------------------

TEST_F(GameSaveRestoreTest, TheDetailsShowMapLocationDifficultyAndPlayTime) {
	struct case_t {
		const char* map;
		bool player;
		const char* shown;
		int playTime;
	};
	const case_t cases[] = {
	    {"box", true, "box", 2},
	    {"named", true, "Named Box", 2},
	    {"unnamed", false, "unnamed", 0},
	};
	for (const case_t& c : cases) {
		g_skill.SetInteger(2);
		Load(c.player, c.map);
		if (c.player) {
			Player()->spawnArgs.Set("player_expansion", "v3er");
			Tick(130);  // the player adds up real time: 2166 ms
		}
		kuSaveGameDetails details;
		details.descriptors.Set("stale", "1");
		gameLocal.GetSaveGameDetails(details);
		std::vector<std::string> keys;
		for (int i = 0; i < details.descriptors.GetNumKeyVals(); i++) {
			keys.push_back(details.descriptors.GetKeyVal(i)->GetKey().c_str());
		}
		EXPECT_EQ(keys, (std::vector<std::string>{"expansion", "mapName", "mapLocation", "saveVersion", "difficulty",
		                                          "playTime"}));
		EXPECT_STREQ(details.descriptors.GetString("mapName"), c.shown);
		EXPECT_STREQ(details.descriptors.GetString("mapLocation"), kuLocalization::GetString("#str_02911"));
		EXPECT_STREQ(details.descriptors.GetString("saveVersion"), "1400");
		EXPECT_EQ(details.descriptors.GetInt("difficulty"), 2);
		EXPECT_EQ(details.descriptors.GetInt("playTime"), c.playTime) << c.map;
		EXPECT_EQ(details.descriptors.GetInt("expansion"), c.player ? 1 : 0);
		EXPECT_GT(details.date, 0);
	}
}

}  // namespace
