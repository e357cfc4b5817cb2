// View notes recorded and stepped through, and the commands that write map
// edits back into the map file: the bytes written against hand-written files
// in game/tests/data, the names they refuse and the map a failed write keeps.

#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "framework/console/CmdSystem.h"
#include "game/GameEdit.h"
#include "game/ViewNotes.h"
#include "game/anim/AFEntity.h"
#include "game/items/Moveable.h"
#include "game/tests/support/ProbeFigures.h"
#include "game/tests/support/ProbeGame.h"
#include "game/world/Light.h"
#include "kulib/MapFile.h"

namespace {

// The interface as the engine hands it out.
kuGameEdit* Edit() {
	return &gameEditLocal;
}

using kuProbe::V;

// Physics that reports whether it rests.
class RestPhysics : public kuPhysics_Static {
public:
	bool atRest = true;
	bool IsAtRest() const override { return atRest; }
};

class EditDefs : public testing::Environment {
public:
	void SetUp() override {
		// the crates rest where they are put: only a test's own rolling physics holds a save back
		kuProbe::WriteFile("def/mapedits.def",
		                   "entityDef moveable_probe { \"spawnclass\" \"kuMoveable\" \"nodrop\" \"1\" }\n"
		                   "entityDef ragdoll_probe { \"spawnclass\" \"kuProbeRagdoll\" }\n");
	}
};

// before the probe environment starts the declarations
const testing::Environment* const defs = testing::AddGlobalTestEnvironment(new EditDefs);
const testing::Environment* const environment = testing::AddGlobalTestEnvironment(new kuProbe::Environment);

std::string BasePath(const std::string& relative) {
	return std::string(cvarSystem->GetCVarString("fs_basepath")) + "/base/" + relative;
}

std::string ReadText(const std::string& path) {
	std::ifstream in(path, std::ios::binary);
	std::stringstream text;
	text << in.rdbuf();
	return text.str();
}

std::string Expected(const char* name) {
	const std::string text = ReadText(std::string("game/tests/data/") + name);
	EXPECT_FALSE(text.empty()) << name;
	return text;
}

const char* const editsMap =
    "Version 2\n"
    "{\n\"classname\" \"worldspawn\"\n}\n"
    "{\n\"classname\" \"info_player_start\"\n\"name\" \"start\"\n\"origin\" \"0 0 0\"\n}\n"
    "{\n\"classname\" \"light\"\n\"name\" \"lampA\"\n\"origin\" \"1 2 3\"\n\"editor_color\" \"1 0 0\"\n\"light\" "
    "\"100\"\n}\n"
    "{\n\"classname\" \"moveable_probe\"\n\"name\" \"crate1\"\n\"origin\" \"10 0 0\"\n}\n"
    "{\n\"classname\" \"probe_crate\"\n\"name\" \"smoke\"\n\"model\" \"fx/smoke.prt\"\n\"origin\" \"0 0 0\"\n}\n"
    "{\n\"classname\" \"probe_crate\"\n\"name\" \"plain\"\n\"model\" \".prt\"\n\"origin\" \"0 0 0\"\n}\n";

class MapEditSaveTest : public kuProbe::GameTest {
protected:
	void SetUp() override {
		kuProbe::GameTest::SetUp();
		gameLocal.MapShutdown();
		kuProbe::WriteFile("maps/edits.map", editsMap);
		remove(BasePath("maps/mymap.map").c_str());
		gameLocal.InitFromNewMap("maps/edits.map", &room, nullptr, -2, 0);
		gameLocal.SpawnPlayer(0);
		testCommon.Clear();
	}
	std::string Run(const std::string& line) {
		testCommon.Clear();
		cmdSystem->ExecuteCommandText(line.c_str());
		return testCommon.prints;
	}
	std::string Warnings() const {
		std::string all;
		for (const std::string& w : testCommon.warnings) {
			all += w + "|";
		}
		return all;
	}
	std::string Written(const char* name = "maps/edits.map") { return ReadText(BasePath(name)); }
	kuEntity* SpawnDef(const char* classname, const char* name, const char* origin) {
		kuDict args;
		args.Set("classname", classname);
		args.Set("name", name);
		args.Set("origin", origin);
		kuEntity* ent = nullptr;
		EXPECT_TRUE(gameLocal.SpawnEntityDef(args, &ent));
		return ent;
	}
};

// ---- view notes ---------------------------------------------------------------------------------

TEST_F(MapEditSaveTest, RecordedNotesAppendEntriesAsWritten) {
	remove(BasePath("notes/probe.txt").c_str());
	remove(BasePath("notes/one.txt").c_str());
	EXPECT_EQ(Run("recordViewNotes notes/probe.map \"only one\""), "");  // one comment text: nothing
	struct stat st;
	EXPECT_NE(stat(BasePath("notes/probe.txt").c_str(), &st), 0);

	Player()->viewAngles = kuAngles(0, 0, 0);
	EXPECT_EQ(Run("recordViewNotes notes/probe.map \"first look\" \"the door sticks\""), "");  // .map becomes .txt
	Player()->GetPhysics()->SetOrigin(kuVec3(10.5f, -3, 0.25f));
	EXPECT_EQ(Run("recordViewNotes notes/probe broken light"), "");
	EXPECT_EQ(Written("notes/probe.txt"), Expected("viewnotes_expected.txt"));

	// an existing file is never truncated
	kuProbe::WriteFile("notes/one.txt", "kept\r\n");
	Run("recordViewNotes notes/one a b");
	EXPECT_EQ(Written("notes/one.txt").substr(0, 6), "kept\r\n");
	EXPECT_GT(Written("notes/one.txt").size(), 6u);

	// names that would leave the game's folders are refused with a warning
	for (const char* name : {"../escape", "/tmp/escape", "c:escape", "notes\\\\escape", "notes/../../escape"}) {
		testCommon.Clear();
		cmdSystem->ExecuteCommandText(va("recordViewNotes \"%s\" a b", name));
		EXPECT_NE(Warnings().find("refusing to write view notes"), std::string::npos) << name;
	}
	EXPECT_NE(stat(BasePath("../escape.txt").c_str(), &st), 0);
}

TEST_F(MapEditSaveTest, ShowingNotesStepsThroughTheEntriesAndStartsAgain) {
	EXPECT_EQ(Run("showViewNotes"), "No view notes for maps/edits.map\n");
	kuProbe::WriteFile("viewnotes/maps/edits/comments.txt",
	                   "\"view\"\t( 1 2 3 )\t( 1 0 0 0 1 0 0 0 1 )\r\n\"comments\"\t\"a: b\"\r\n\r\n"
	                   "\"view\"\t( 4 5 6 )\t( 0 1 0 -1 0 0 0 0 1 )\r\n\"comments\"\t\"c: d\"\r\n\r\n");
	kuProbe::WriteFile("viewnotes/maps/edits/other.txt",
	                   "\"view\"\t( 7 7 7 )\t( 1 0 0 0 1 0 0 0 1 )\r\n\"comments\"\t\"e: f\"\r\n\r\n");
	Player()->GetPhysics()->SetOrigin(kuVec3(100, 100, 100));

	Run("showViewNotes");
	EXPECT_EQ(V(Player()->GetEyePosition()), "1 2 3");
	Run("showViewNotes other");  // the loaded file goes on: the argument waits for the next start
	EXPECT_EQ(V(Player()->GetEyePosition()), "4 5 6");
	EXPECT_NEAR(Player()->viewAngles.yaw, 90.0f, 0.001f);
	testCommon.Clear();
	Run("showViewNotes");  // the end: the player stays, the reader warns
	EXPECT_EQ(V(Player()->GetEyePosition()), "4 5 6");
	EXPECT_FALSE(testCommon.warnings.empty());
	Run("showViewNotes");
	EXPECT_EQ(V(Player()->GetEyePosition()), "1 2 3");
	Run("showViewNotes");
	Run("showViewNotes");
	Run("showViewNotes other");  // started again: now the argument names the file
	EXPECT_EQ(V(Player()->GetEyePosition()), "7 7 7");
	Run("showViewNotes");
	EXPECT_EQ(Run("closeViewNotes"), "");
}

TEST_F(MapEditSaveTest, AShownNoteHasTheEyeWhereItWasRecorded) {
	remove(BasePath("viewnotes/maps/edits/comments.txt").c_str());
	Player()->GetPhysics()->SetOrigin(kuVec3(32, -16, 8));
	Player()->viewAngles = kuAngles(0, 45, 0);
	// a note holds the view position, the eye moved to the head's nodal point 3 ahead along the view
	kuVec3 viewOrigin;
	kuMat3 viewAxis;
	Player()->GetViewPos(viewOrigin, viewAxis);
	Run("recordViewNotes viewnotes/maps/edits/comments here \"the eye\"");
	Player()->GetPhysics()->SetOrigin(kuVec3(500, 500, 500));
	Player()->viewAngles = kuAngles(0, 0, 0);
	Run("showViewNotes");
	// the file keeps two decimals
	EXPECT_NEAR((Player()->GetEyePosition() - viewOrigin).Length(), 0.0f, 0.01f);
	EXPECT_EQ(V(Player()->GetPhysics()->GetOrigin()), "34.12 -13.88 8");
	EXPECT_NEAR(Player()->viewAngles.yaw, 45.0f, 0.01f);
	Run("showViewNotes");  // the end of the file starts the cycle again
}

TEST_F(MapEditSaveTest, TheNotesReaderStopsAtMalformedEntries) {
	struct {
		const char* text;
		int entries;
	} cases[] = {
	    {"\"view\" ( 1 2 3 ) ( 1 0 0 0 1 0 0 0 1 ) \"comments\" \"x\"", 1},
	    {"\"view\" ( 1 2 3 ) ( 1 0 0 0 1 0 0 0 1 ) \"comments\"", 0},  // the comment is missing
	    {"\"view\" ( 1 2 ) ( 1 0 0 0 1 0 0 0 1 ) \"comments\" \"x\"", 0},
	    {"\"sight\" ( 1 2 3 ) ( 1 0 0 0 1 0 0 0 1 ) \"comments\" \"x\"", 0},
	    {"\"view\" ( 1 2 3 ) ( 1 0 0 0 1 0 0 0 1 ) \"comments\" x \"view\" ( 1", 1},
	    {"", 0},
	};
	for (const auto& c : cases) {
		kuLexer src(VIEWNOTES_LEXER_FLAGS);
		ASSERT_TRUE(src.LoadMemory(c.text, static_cast<int>(strlen(c.text)), "notes"));
		kuVec3 origin;
		kuMat3 axis;
		int entries = 0;
		while (entries < 4 && ReadViewNote(src, origin, axis)) {
			entries++;
		}
		EXPECT_EQ(entries, c.entries) << c.text;
	}
}

TEST_F(MapEditSaveTest, ReadingNotesOutOfMemoryLeaksNothing) {
	const std::string text = Expected("viewnotes_expected.txt");
	const int runs = kuTestSweepAllocationFailures([&] {
		kuLexer src(VIEWNOTES_LEXER_FLAGS);
		if (!src.LoadMemory(text.c_str(), static_cast<int>(text.size()), "notes")) {
			return false;
		}
		kuVec3 origin;
		kuMat3 axis;
		int entries = 0;
		while (ReadViewNote(src, origin, axis)) {
			entries++;
		}
		if (entries != 2) {
			return false;  // an entry cut short by the failed allocation
		}
		EXPECT_EQ(V(origin), "13.5 -3 68.25");
		return true;
	});
	EXPECT_GT(runs, 1);
}

// ---- saving map edits -----------------------------------------------------------------------

TEST_F(MapEditSaveTest, SaveLightsUpdatesMapLightsAndAddsAndRenamesNewOnes) {
	kuEntity* lampA = gameLocal.FindEntity("lampA");
	ASSERT_NE(lampA, nullptr);
	lampA->spawnArgs.Set("_color", "0 1 0");  // added to the map entity
	lampA->spawnArgs.Delete("light");         // stays in the map entity
	kuEntity* fresh = SpawnDef("light", "spawned_light_0", "5 5 5");
	fresh->spawnArgs.Set("parse_probe", "1");
	fresh->spawnArgs.Set("editor_probe", "1");
	SpawnDef("light", "light_0", "6 6 6");  // takes the first fresh name

	EXPECT_EQ(Run("saveLights").find("writing maps/edits.map...\n"), 0u);
	EXPECT_EQ(Written(), Expected("savelights_expected.map"));
	EXPECT_STREQ(fresh->GetName(), "light_1");
	EXPECT_EQ(gameLocal.FindEntity("light_1"), fresh);  // found under its new name
	EXPECT_EQ(gameLocal.FindEntity("spawned_light_0"), nullptr);

	// a second save finds the renamed lights' map entities: nothing is added twice
	kuMapFile* map = gameLocal.GetLevelMap();
	const int entities = map->entities.Num();
	Run("saveLights");
	EXPECT_EQ(map->entities.Num(), entities);
	EXPECT_EQ(Written(), Expected("savelights_expected.map"));

	// the written map reads back
	kuMapFile reread;
	ASSERT_TRUE(reread.Parse("maps/edits.map"));
	ASSERT_NE(reread.FindEntity("light_1"), nullptr);
	EXPECT_STREQ(reread.FindEntity("light_1")->epairs.GetString("origin"), "5 5 5");

	// with an argument the map goes to maps/<argument>.map
	EXPECT_EQ(Run("saveLights mymap").find("writing maps/mymap.map...\n"), 0u);
	EXPECT_EQ(Written("maps/mymap.map"), Expected("savelights_expected.map"));
}

TEST_F(MapEditSaveTest, SaveMoveablesWaitsUntilEveryMoveableRests) {
	kuEntity* crate = gameLocal.FindEntity("crate1");
	ASSERT_NE(crate, nullptr);
	RestPhysics rolling;
	rolling.SetOrigin(kuVec3(12.5f, -0.25f, 1.0f / 3.0f));
	rolling.SetAxis(kuMat3(0, 1, 0, -1, 0, 0, 0, 0, 1));
	rolling.atRest = false;
	crate->SetPhysics(&rolling);
	kuEntity* extra = SpawnDef("moveable_probe", "extra", "-4 0 2");
	kuEntity* bound = SpawnDef("moveable_probe", "carried", "0 0 0");
	bound->Bind(extra, true);

	EXPECT_EQ(Run("saveMoveables").find("writing"), std::string::npos);
	EXPECT_NE(Warnings().find("map not saved because the moveable entity crate1 is not at rest"), std::string::npos);
	EXPECT_EQ(Written(), editsMap);
	EXPECT_STREQ(extra->GetName(), "extra");  // nothing changed

	rolling.atRest = true;
	EXPECT_EQ(Run("saveMoveables").find("writing maps/edits.map...\n"), 0u);
	EXPECT_EQ(Written(), Expected("savemoveables_expected.map"));
	EXPECT_STREQ(extra->GetName(), "moveable_probe_0");
	EXPECT_STREQ(bound->GetName(), "carried");  // bound moveables are left out
	crate->SetPhysics(nullptr);
}

TEST_F(MapEditSaveTest, SaveRagdollsSavesPosesAndWarnsOfRestlessFigures) {
	kuAFEntity_Generic* doll = static_cast<kuAFEntity_Generic*>(SpawnDef("ragdoll_probe", "doll", "0 0 0"));
	doll->SetActiveAF(true);
	kuAFBody* pelvis =
	    new kuAFBody("pelvis", new kuClipModel(kuTraceModel(kuBounds(kuVec3(-1, -1, -1), kuVec3(1, 1, 1)))), 1.0f);
	pelvis->SetWorldOrigin(kuVec3(1.5f, 0, -2));
	doll->GetAFPhysics()->AddBody(pelvis);
	doll->spawnArgs.Set("bindConstraint bind1", "ballAndSocket pelvis hips");
	doll->spawnArgs.Set("bind", "worldspawn");
	RestPhysics shaking;
	shaking.atRest = false;
	doll->SetPhysics(&shaking);
	kuEntity* held = SpawnDef("ragdoll_probe", "held", "0 0 0");
	held->Bind(doll, true);

	EXPECT_EQ(Run("saveRagdolls").find("writing maps/edits.map...\n"), 0u);
	EXPECT_NE(Warnings().find("the articulated figure for entity doll is not at rest"), std::string::npos);
	EXPECT_EQ(Written(), Expected("saveragdolls_expected.map"));
	EXPECT_STREQ(held->GetName(), "held");
	doll->SetPhysics(nullptr);
}

TEST_F(MapEditSaveTest, SaveParticlesMergesIntoNamedMapEntitiesOnly) {
	struct {
		const char* name;
		kuVec3 origin;
	} moved[] = {
	    {"smoke", kuVec3(1.255f, 2, 3)},  // the map's particle system
	    {"plain", kuVec3(9, 9, 9)},       // ".prt" at the start: left alone
	};
	for (const auto& m : moved) {
		kuEntity* ent = gameLocal.FindEntity(m.name);
		ASSERT_NE(ent, nullptr) << m.name;
		ent->GetPhysics()->SetOrigin(m.origin);
	}
	kuEntity* spark = SpawnDef("probe_crate", "spark", "1 1 1");
	spark->spawnArgs.Set("model", "fx/spark.prt");  // no map entity: none is added
	kuEntity* upper = SpawnDef("probe_crate", "upper", "1 1 1");
	upper->spawnArgs.Set("model", "fx/spark.PRT");  // compared with case

	EXPECT_EQ(Run("saveParticles").find("writing maps/edits.map...\n"), 0u);
	EXPECT_EQ(Written(), Expected("saveparticles_expected.map"));
	EXPECT_STREQ(spark->GetName(), "spark");
}

TEST_F(MapEditSaveTest, SaveSelectedWritesTheDragToolsSelection) {
	EXPECT_EQ(Run("saveSelected"), "no entity selected, set g_dragShowSelection 1 to show the current selection\n");
	kuEntity* crate = gameLocal.FindEntity("crate1");
	crate->GetPhysics()->SetOrigin(kuVec3(0.123456789f, 0, 64));
	Player()->dragEntity.SetSelected(crate);
	EXPECT_EQ(Run("saveSelected").find("writing maps/edits.map...\n"), 0u);
	// a selected light changes no keys; without a map entity it gets one with its class and name
	kuEntity* lamp = SpawnDef("light", "spawned_light_7", "0 0 0");
	Player()->dragEntity.SetSelected(lamp);
	EXPECT_EQ(Run("saveSelected").find("writing maps/edits.map...\n"), 0u);
	EXPECT_EQ(Written(), Expected("saveselected_expected.map"));
	EXPECT_STREQ(lamp->GetName(), "light_0");
}

TEST_F(MapEditSaveTest, UnsafeNamesAndFailedWritesLeaveTheMapAsItWas) {
	kuEntity* fresh = SpawnDef("light", "spawned_light_0", "5 5 5");
	const char* refused[] = {"../../escape", "/tmp/escape", "c:/escape", "sub\\\\escape", "a/../../b"};
	for (const char* name : refused) {
		for (const char* command : {"saveLights", "saveMoveables", "saveRagdolls", "saveParticles"}) {
			testCommon.Clear();
			cmdSystem->ExecuteCommandText(va("%s \"%s\"", command, name));
			EXPECT_NE(Warnings().find("refusing to write map"), std::string::npos) << command << " " << name;
			EXPECT_EQ(testCommon.prints.find("writing"), std::string::npos) << command << " " << name;
		}
		testCommon.Clear();
		Edit()->MapSave(name);
		EXPECT_NE(Warnings().find("refusing to write map"), std::string::npos) << name;
	}
	EXPECT_STREQ(fresh->GetName(), "spawned_light_0");  // nothing was changed
	EXPECT_EQ(Written(), editsMap);

	// the temporary beside the map cannot be made: the old map stays whole
	ASSERT_EQ(mkdir(BasePath("maps/edits.map.tmp").c_str(), 0700), 0);
	Run("saveLights");
	EXPECT_NE(Warnings().find("Couldn't open maps/edits.map"), std::string::npos);
	EXPECT_EQ(Written(), editsMap);
	rmdir(BasePath("maps/edits.map.tmp").c_str());

	// MapSave writes the map under its own name or the path given
	testCommon.Clear();
	Edit()->MapSave(nullptr);
	EXPECT_EQ(testCommon.prints.find("writing maps/edits.map...\n"), 0u);
	Edit()->MapSave("maps/copy");
	EXPECT_EQ(Written("maps/copy.map"), Written());
	remove(BasePath("maps/copy.map").c_str());
}

}  // namespace
