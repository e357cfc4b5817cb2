// Power-ups, video and PDA downloads, objective notices with their completions
// and the removers, in a running box game on its own clock: what each gives the
// player, which completion an objective arms, how long a notice stays, and
// their save records read back by the game and by the independent reader.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "framework/decls/DeclPDA.h"
#include "game/SaveGame.h"
#include "game/items/Item.h"
#include "game/physics/tests/SaveReaderTool.h"
#include "game/tests/support/BoxGame.h"
#include "game/tests/support/SaveFiles.h"
#include "renderer/materials/Material.h"

// A player whose gives, objective calls and removals are logged.
class kuObjectivePlayer : public kuPlayer {
public:
	CLASS_PROTOTYPE(kuObjectivePlayer);
	// Static, so the tests reach it without a player and it outlives the one that wrote it; the
	// fixture therefore empties it before each test.
	static inline std::vector<std::string> log;
	bool GivePowerUp(int powerup, int time, unsigned int giveFlags) override {
		log.push_back("powerup " + std::to_string(powerup) + " " + std::to_string(time) + " " +
		              std::to_string(giveFlags));
		return false;  // what the player answers does not change the item's answer
	}
	void GiveVideo(const kuDeclVideo* video, const kuDict* itemInfo) override {
		log.push_back(std::string("video ") + video->GetName() + " " + itemInfo->GetString("inv_name"));
	}
	// The declaration is null when the item names no PDA, so that case is logged as "null" instead
	// of being dereferenced.
	void GivePDA(const kuDeclPDA* pda, const char* securityItem) override {
		log.push_back(std::string("pda ") + (pda != nullptr ? pda->GetName() : "null") + " " + securityItem);
	}
	void GiveObjective(const char* title, const char* text, const kuMaterial* screenshot) override {
		log.push_back(std::string("objective ") + title + " / " + text + " / " +
		              (screenshot != nullptr ? screenshot->GetName() : "-"));
	}
	void CompleteObjective(const char* title) override { log.push_back(std::string("complete ") + title); }
	// The game time goes into the line so that a test can tell when the notice came down, not just
	// that it did.
	void HideObjective() override { log.push_back("hide@" + std::to_string(gameLocal.time)); }
	using kuPlayer::RemoveInventoryItem;
	// Overriding one overload hides the base class's others of that name, which is why the using
	// declaration stands before it.
	void RemoveInventoryItem(const char* name) override { log.push_back(std::string("remove ") + name); }
};
// Registers the class by name, so that the "spawnclass" of player_objective can create it.
CLASS_DECLARATION(kuPlayer, kuObjectivePlayer)
END_CLASS

namespace {

using namespace kuBoxGame;

// Binds each class under test to a classname the tests can spawn. The video and PDA declarations
// are empty because the tests look at nothing but their names.
const char* const objectiveDefs = R"(
entityDef player_objective { "spawnclass" "kuObjectivePlayer" }
entityDef item_powerup { "spawnclass" "kuItemPowerup" "size" "16" }
entityDef item_video { "spawnclass" "kuVideoCDItem" "size" "16" }
entityDef item_pda { "spawnclass" "kuPDAItem" "size" "16" }
entityDef moveable_item_pda { "spawnclass" "kuMoveablePDAItem" }
entityDef target_objective { "spawnclass" "kuObjective" }
entityDef target_objective_complete { "spawnclass" "kuObjectiveComplete" }
entityDef target_remove { "spawnclass" "kuItemRemover" }
video video_lab { }
pda pda_lab { }
)";

class ObjectiveEnvironment : public testing::Environment {
public:
	void SetUp() override { WriteFile("def/objectives.def", objectiveDefs); }
};

// Runs before the box game's environment, which starts the declarations.
const testing::Environment* const objectiveEnvironment = testing::AddGlobalTestEnvironment(new ObjectiveEnvironment);
// Environments are set up in the order they are registered, and these variables are initialized
// from top to bottom, so this one must stay below the one that writes the definitions.
const testing::Environment* const environment = testing::AddGlobalTestEnvironment(new Environment);

using keys_t = std::vector<std::pair<const char*, const char*>>;

class ItemObjectiveTest : public GameTest {
protected:
	std::vector<std::string>& Log() { return kuObjectivePlayer::log; }

	void SetUp() override {
		GameTest::SetUp();
		Log().clear();
	}

	// The box with the logging player in slot 0, standing where it is put.
	void LoadPlayer() {
		// "def_player" in the worldspawn makes the game spawn the logging player instead of its
		// usual one.
		const std::string map = Map("objbox", Ent("\"classname\" \"worldspawn\" \"def_player\" \"player_objective\"") +
		                                          Ent("\"classname\" \"info_player_start\" \"origin\" \"0 0 0\""));
		gameLocal.InitFromNewMap(map.c_str(), &room, nullptr, -2, 0);
		gameLocal.SpawnPlayer(0);
		// The tests compare recorded positions exactly, so the player's own movement physics is
		// taken out of play and ticks leave it where MovePlayer put it. GetPhysics() still answers
		// afterwards, which MovePlayer relies on.
		Player()->physicsObj.DisableClip();
		Player()->SetPhysics(nullptr);
		MovePlayer(kuVec3(0, 0, 0));
	}
	void MovePlayer(const kuVec3& to) { Player()->GetPhysics()->SetOrigin(to); }
	kuEntity* Spawn(const keys_t& keys) {
		kuDict args;
		for (const auto& kv : keys) {
			args.Set(kv.first, kv.second);
		}
		kuEntity* ent = nullptr;
		EXPECT_TRUE(gameLocal.SpawnEntityDef(args, &ent, true, true));
		return ent;
	}
	// IsType also accepts derived classes, so a table of different pickups can be spawned through
	// SpawnAs<kuItem>.
	template <class T>
	T* SpawnAs(const keys_t& keys) {
		kuEntity* ent = Spawn(keys);
		EXPECT_TRUE(ent != nullptr && ent->IsType(T::Type));
		return static_cast<T*>(ent);
	}
	// Takes a point on the game clock, not a duration, and stops at the first tick that reaches
	// it. That can be up to a tick late, so the tests leave a margin around the moments they
	// check.
	void RunUntil(int ms) {
		while (gameLocal.time < ms) {
			Tick();
		}
	}
	static void Activate(kuEntity* ent, kuEntity* activator) { ent->ProcessEvent(&EV_Activate, activator); }
	// Compares the pointer without following it, so it may be asked about an entity that is
	// already deleted. The slot number has to be noted while the entity still exists.
	bool Alive(int num, const kuEntity* ent) const { return gameLocal.entities[num] == ent; }
	static std::string Joined(const std::vector<std::string>& lines) {
		std::string out;
		for (const std::string& line : lines) {
			out += (out.empty() ? "" : "|") + line;
		}
		return out;
	}
	// Empties the log as it reads it, so each check covers what happened since the one before. Two
	// lines "a" and "b" come back as "a|b", and an empty log as "".
	std::string Taken() {
		const std::string out = Joined(Log());
		Log().clear();
		return out;
	}
};

TEST_F(ItemObjectiveTest, PowerUpsGiveTheirTypeForTheirTimeButNeverToASpectator) {
	LoadPlayer();
	// The "time" key is in seconds and the player is given milliseconds: "45" with type 2 and the
	// state flag logs "powerup 2 45000 2". Without keys the item falls back to type 0 for 30
	// seconds.
	struct row_t {
		keys_t keys;
		bool spectating;
		unsigned int flags;
		bool given;
		const char* log;
	} rows[] = {
	    {{{"time", "45"}, {"type", "2"}}, false, GIVE_UPDATE_STATE, true, "powerup 2 45000 2"},
	    {{}, false, GIVE_FEEDBACK, true, "powerup 0 30000 1"},
	    // the player's own answer is not the item's
	    {{{"time", "0"}, {"type", "7"}}, false, GIVE_FEEDBACK | GIVE_UPDATE_STATE, true, "powerup 7 0 3"},
	    {{{"time", "45"}, {"type", "2"}}, true, GIVE_UPDATE_STATE, false, ""},
	};
	for (const row_t& row : rows) {
		keys_t keys = row.keys;
		keys.push_back({"classname", "item_powerup"});
		kuItemPowerup* item = SpawnAs<kuItemPowerup>(keys);
		ASSERT_NE(item, nullptr);
		Player()->spectating = row.spectating;
		EXPECT_EQ(item->GiveToPlayer(Player(), row.flags), row.given) << row.log;
		EXPECT_EQ(Taken(), row.log);
		// A null player is refused whatever the flags. A line logged by this call would turn up in
		// the next row's Taken().
		EXPECT_FALSE(item->GiveToPlayer(nullptr, row.flags));
	}
	// The last row left the player spectating, and the touch below would be refused for that.
	Player()->spectating = false;
	// a touch picks it up through the item's two passes
	kuItemPowerup* touched = SpawnAs<kuItemPowerup>({{"classname", "item_powerup"}, {"type", "3"}, {"time", "5"}});
	touched->ProcessEvent(&EV_Touch, Player(), static_cast<const trace_s*>(nullptr));
	// The feedback pass (flag 1) comes before the one that changes the player's state (flag 2),
	// both with 5 seconds as 5000 ms.
	EXPECT_EQ(Taken(), "powerup 3 5000 1|powerup 3 5000 2");
	EXPECT_TRUE(touched->IsHidden());
}

TEST_F(ItemObjectiveTest, VideoAndPDAItemsGiveTheirDeclarationsAndRefuseUnknownOnes) {
	LoadPlayer();
	// A null warning means that none may appear. An unknown video is refused silently and an
	// unknown PDA with a warning, while a missing or empty "pda_name" is no error: the item is
	// given with a null declaration and its "inv_name".
	struct row_t {
		keys_t keys;
		unsigned int flags;
		bool given;
		const char* log;
		const char* warning;
	} rows[] = {
	    {{{"classname", "item_video"}, {"video", "video_lab"}, {"inv_name", "Lab Tape"}},
	     GIVE_UPDATE_STATE,
	     true,
	     "video video_lab Lab Tape",
	     nullptr},
	    // feedback only asks whether it can be given
	    {{{"classname", "item_video"}, {"video", "video_lab"}}, GIVE_FEEDBACK, true, "", nullptr},
	    {{{"classname", "item_video"}, {"video", "video_none"}}, GIVE_UPDATE_STATE, false, "", nullptr},
	    {{{"classname", "item_video"}}, GIVE_UPDATE_STATE, false, "", nullptr},
	    {{{"classname", "item_pda"}, {"pda_name", "pda_lab"}, {"inv_name", "Lab PDA"}},
	     GIVE_UPDATE_STATE,
	     true,
	     "pda pda_lab Lab PDA",
	     nullptr},
	    {{{"classname", "item_pda"}, {"inv_name", "Own PDA"}}, GIVE_UPDATE_STATE, true, "pda null Own PDA", nullptr},
	    {{{"classname", "item_pda"}, {"pda_name", ""}, {"inv_name", "Empty"}},
	     GIVE_UPDATE_STATE,
	     true,
	     "pda null Empty",
	     nullptr},
	    {{{"classname", "item_pda"}, {"pda_name", "pda_lab"}}, GIVE_FEEDBACK, true, "", nullptr},
	    {{{"classname", "item_pda"}, {"name", "desk_pda"}, {"pda_name", "pda_gone"}},
	     GIVE_UPDATE_STATE,
	     false,
	     "",
	     "PDA Item 'desk_pda' references unknown PDA pda_gone"},
	    {{{"classname", "moveable_item_pda"}, {"pda_name", "pda_lab"}, {"inv_name", "Dropped PDA"}},
	     GIVE_UPDATE_STATE,
	     true,
	     "pda pda_lab Dropped PDA",
	     nullptr},
	    {{{"classname", "moveable_item_pda"}, {"name", "floor_pda"}, {"pda_name", "pda_gone"}},
	     GIVE_UPDATE_STATE,
	     false,
	     "",
	     "PDA Item 'floor_pda' references unknown PDA pda_gone"},
	};
	for (const row_t& row : rows) {
		kuItem* item = SpawnAs<kuItem>(row.keys);
		ASSERT_NE(item, nullptr);
		// Cleared after the spawn, so the warnings compared below come from the give alone.
		roles.Clear();
		EXPECT_EQ(item->GiveToPlayer(Player(), row.flags), row.given) << row.log;
		EXPECT_EQ(Taken(), row.log);
		EXPECT_EQ(roles.warnings,
		          row.warning != nullptr ? std::vector<std::string>{row.warning} : std::vector<std::string>{});
		EXPECT_FALSE(item->GiveToPlayer(nullptr, row.flags));
	}
}

TEST_F(ItemObjectiveTest, TheScreenshotLiesInAFolderNamedAfterTheMap) {
	// The map loses its extension to become the folder, and the shot's extension is replaced by
	// .tga or added when there is none. A subfolder in the shot's name is kept: "maps/a.map" with
	// "sub/pic" gives "maps/a/sub/pic.tga".
	const struct {
		const char* map;
		const char* shot;
		const char* name;
	} rows[] = {
	    {"maps/game/box.map", "shot.jpg", "maps/game/box/shot.tga"},
	    {"maps/a.map", "sub/pic", "maps/a/sub/pic.tga"},
	    {"maps/a", "x.tga", "maps/a/x.tga"},
	};
	for (const auto& row : rows) {
		EXPECT_STREQ(kuObjective::ScreenshotName(row.map, row.shot).c_str(), row.name);
	}
	LoadPlayer();
	kuObjective* objective = SpawnAs<kuObjective>({{"classname", "target_objective"}, {"screenshot", "lab.jpg"}});
	ASSERT_NE(objective->GetScreenshot(), nullptr);
	// materials are named without the picture's extension
	EXPECT_STREQ(objective->GetScreenshot()->GetName(), "maps/objbox/lab");
	EXPECT_TRUE(objective->IsHidden());
}

TEST_F(ItemObjectiveTest, AnObjectiveArmsTheFirstCompletionOfItsTitleAndItsNoticeStaysUntilThePlayerWalksAway) {
	LoadPlayer();
	// Spawned first, so it has the lower slot. It asks to be enabled to show that spawning resets
	// the key to "0", and the titles differ in case to show that matching ignores it.
	kuObjectiveComplete* first = SpawnAs<kuObjectiveComplete>(
	    {{"classname", "target_objective_complete"}, {"objectivetitle", "Find The Key"}, {"objEnabled", "1"}});
	kuObjectiveComplete* second =
	    SpawnAs<kuObjectiveComplete>({{"classname", "target_objective_complete"}, {"objectivetitle", "find the key"}});
	kuObjective* plain = SpawnAs<kuObjective>({{"classname", "target_objective"}, {"objectivetitle", "FIND the key"}});
	// Here "inv_objective" is "0" and the notice still shows: what counts is that the key is
	// present, not its value.
	kuObjective* objective = SpawnAs<kuObjective>({{"classname", "target_objective"},
	                                               {"objectivetitle", "FIND the key"},
	                                               {"objectivetext", "In the lab"},
	                                               {"screenshot", "lab"},
	                                               {"inv_objective", "0"}});
	const int num = objective->entityNumber;
	EXPECT_STREQ(first->spawnArgs.GetString("objEnabled"), "0") << "a completion waits unarmed";
	EXPECT_TRUE(first->IsHidden());

	// without "inv_objective" nothing shows and nothing is armed
	Activate(plain, nullptr);
	EXPECT_EQ(Taken(), "");
	EXPECT_STREQ(first->spawnArgs.GetString("objEnabled"), "0");

	Tick();
	// The later waits are measured from this moment, when the notice comes up.
	const int shown = gameLocal.time;
	Activate(objective, nullptr);
	EXPECT_EQ(Taken(), "objective FIND the key / In the lab / maps/objbox/lab");
	EXPECT_STREQ(first->spawnArgs.GetString("objEnabled"), "1");
	EXPECT_STREQ(second->spawnArgs.GetString("objEnabled"), "0") << "only the first in slot order";

	// a repeat while the notice shows neither shows it again nor starts a second chain of looks
	Activate(objective, Player());
	EXPECT_EQ(Taken(), "");

	// the place is taken two seconds after the notice came up
	RunUntil(shown + 1900);
	// The player moves just before the two seconds are over, so a place recorded at activation
	// would be (0, 0, 0) and fail the check below.
	MovePlayer(kuVec3(500, 0, 0));
	RunUntil(shown + 2100);
	EXPECT_EQ(objective->GetObjectivePlayerPos(), kuVec3(500, 0, 0));
	// standing within 64 units keeps it up for as long as the player stays
	MovePlayer(kuVec3(500, 64, 0));
	RunUntil(shown + 20000);
	EXPECT_EQ(Taken(), "");
	EXPECT_TRUE(Alive(num, objective));

	// One unit further is beyond the limit, so the next look takes the notice down.
	MovePlayer(kuVec3(500, 65, 0));
	const int moved = gameLocal.time;
	RunUntil(moved + 150);
	// A second chain of looks, had the repeated activation started one, could log another hide
	// here.
	ASSERT_EQ(Log().size(), 1u);
	// Skips the five characters of "hide@", so "hide@20100" gives 20100.
	const int hidAt = std::stoi(Log()[0].substr(5));
	EXPECT_GT(hidAt, moved);
	EXPECT_LE(hidAt, moved + kuObjective::NOTICE_POLL);
	Log().clear();
	EXPECT_FALSE(Alive(num, objective)) << "the objective goes once its notice is down";
	// Another second shows that no look is left waiting after the objective has gone.
	RunUntil(moved + 1000);
	EXPECT_EQ(Taken(), "");
}

TEST_F(ItemObjectiveTest, ACompletionActsOnlyOnceArmedAndTakesItsNoticeDownTheSameWay) {
	LoadPlayer();
	kuObjectiveComplete* done = SpawnAs<kuObjectiveComplete>({{"classname", "target_objective_complete"},
	                                                          {"objectivetitle", "Key"},
	                                                          {"remove", "lab key"},
	                                                          {"inv_objective", "1"}});
	kuObjective* objective =
	    SpawnAs<kuObjective>({{"classname", "target_objective"}, {"objectivetitle", "key"}, {"inv_objective", "1"}});
	const int num = done->entityNumber;

	// before its objective: nothing is removed and nothing completed
	Activate(done, Player());
	EXPECT_EQ(Taken(), "");

	// Arms the completion, since the titles match but for case. The notice line this logs is not
	// what is tested here and is dropped.
	Activate(objective, nullptr);
	Log().clear();
	Tick();
	const int at = gameLocal.time;
	Activate(done, nullptr);
	// The item is taken before the objective is completed, and the title is logged as the
	// completion spells it.
	EXPECT_EQ(Taken(), "remove lab key|complete Key");
	RunUntil(at + 2100);
	// Both notices have recorded their place by now, two seconds after the later of them. A move
	// of 100 units straight up is past the 64, so height counts in the distance.
	MovePlayer(kuVec3(0, 0, 100));
	RunUntil(at + 2300);
	ASSERT_EQ(Log().size(), 2u) << Joined(Log());  // the objective's notice and the completion's
	EXPECT_FALSE(Alive(num, done));

	// without "inv_objective" an armed completion only takes the item and stays
	kuObjectiveComplete* quiet = SpawnAs<kuObjectiveComplete>(
	    {{"classname", "target_objective_complete"}, {"objectivetitle", "Quiet"}, {"remove", "coin"}});
	// Armed by hand because no objective has this title, and after the spawn because spawning
	// would reset the key to "0".
	quiet->spawnArgs.Set("objEnabled", "1");
	Log().clear();
	Activate(quiet, nullptr);
	MovePlayer(kuVec3(0, 0, 0));
	// Longer than the two seconds after which a notice would record its place, so a notice wrongly
	// started would have had time to hide again.
	RunUntil(gameLocal.time + 3000);
	EXPECT_EQ(Taken(), "remove coin");
	EXPECT_TRUE(Alive(quiet->entityNumber, quiet));
}

TEST_F(ItemObjectiveTest, ARemoverTakesItsItemOnlyFromAPlayer) {
	LoadPlayer();
	kuItemRemover* remover = SpawnAs<kuItemRemover>({{"classname", "target_remove"}, {"remove", "blue card"}});
	Activate(remover, nullptr);
	// The world is an entity but not a player, so this covers a wrong activator as well as the
	// missing one above.
	Activate(remover, gameLocal.world);
	EXPECT_EQ(Taken(), "");
	Activate(remover, Player());
	EXPECT_EQ(Taken(), "remove blue card");
	EXPECT_FALSE(remover->IsType(kuItem::Type));
}

TEST_F(ItemObjectiveTest, WithoutALocalPlayerObjectivesAndCompletionsDoNothing) {
	LoadBox(false);
	kuObjectiveComplete* done = SpawnAs<kuObjectiveComplete>(
	    {{"classname", "target_objective_complete"}, {"objectivetitle", "Key"}, {"inv_objective", "1"}});
	kuObjective* objective =
	    SpawnAs<kuObjective>({{"classname", "target_objective"}, {"objectivetitle", "Key"}, {"inv_objective", "1"}});
	Activate(objective, nullptr);
	EXPECT_STREQ(done->spawnArgs.GetString("objEnabled"), "0");
	// Armed by hand, so that the missing player is what stops the completion and not its unarmed
	// state.
	done->spawnArgs.Set("objEnabled", "1");
	Activate(done, nullptr);
	// The notice's two events are sent directly, so that their handlers run without a player too.
	objective->ProcessEvent(&EV_GetPlayerPos);
	objective->ProcessEvent(&EV_HideObjective, static_cast<kuEntity*>(nullptr));
	Tick(10);
	EXPECT_TRUE(Alive(objective->entityNumber, objective));
	EXPECT_TRUE(Alive(done->entityNumber, done));
}

TEST_F(ItemObjectiveTest, SaveRecordsRestoreTheFieldsAndTheIndependentReaderWalksThem) {
	LoadPlayer();
	kuItemPowerup* powerup =
	    SpawnAs<kuItemPowerup>({{"classname", "item_powerup"}, {"time", "45"}, {"type", "2"}, {"origin", "1 2 3"}});
	kuObjective* objective = SpawnAs<kuObjective>(
	    {{"classname", "target_objective"}, {"screenshot", "lab"}, {"inv_objective", "1"}, {"objectivetitle", "t"}});
	kuObjectiveComplete* done = SpawnAs<kuObjectiveComplete>(
	    {{"classname", "target_objective_complete"}, {"objectivetitle", "t"}, {"inv_objective", "1"}});
	// A place away from the origin, so that a restored copy cannot match it with a zero vector.
	MovePlayer(kuVec3(7, 8, 9));
	Activate(objective, nullptr);
	Activate(done, nullptr);
	RunUntil(gameLocal.time + 2100);
	ASSERT_EQ(objective->GetObjectivePlayerPos(), kuVec3(7, 8, 9));
	ASSERT_EQ(done->GetObjectivePlayerPos(), kuVec3(7, 8, 9));

	SaveFiles files;
	files.Write([&](kuSaveGame& save) {
		powerup->Save(&save);
		objective->Save(&save);
		done->Save(&save);
	});
	// These copies are never spawned, so the values checked below can have come from the records
	// alone.
	kuItemPowerup powerupCopy;
	kuObjective objectiveCopy;
	kuObjectiveComplete doneCopy;
	kuRestoreGame restore = files.Reader();
	// Records are read back in the order they were written; a swapped pair would read the other's
	// data.
	powerupCopy.Restore(&restore);
	objectiveCopy.Restore(&restore);
	doneCopy.Restore(&restore);
	// The time is kept and saved in seconds, as the key gives it; it becomes milliseconds when
	// given to the player.
	EXPECT_EQ(powerupCopy.GetPowerupTime(), 45);
	EXPECT_EQ(powerupCopy.GetPowerupType(), 2);
	EXPECT_EQ(objectiveCopy.GetObjectivePlayerPos(), kuVec3(7, 8, 9));
	EXPECT_EQ(objectiveCopy.GetScreenshot(), objective->GetScreenshot());
	EXPECT_EQ(doneCopy.GetObjectivePlayerPos(), kuVec3(7, 8, 9));

	SaveFiles walked;
	walked.Write([&](kuSaveGame& save) {
		save.WriteObjectList();
		// The qualified call writes the kuItem part ahead of the class's own fields, and the
		// reader walks the records in this same order. The completion goes in without such a part.
		powerup->kuItem::Save(&save);
		powerup->Save(&save);
		objective->kuItem::Save(&save);
		objective->Save(&save);
		done->Save(&save);
	});
	EXPECT_EQ(kuPythonTool::ReadSave(walked, "--objectives", "objective_save"),
	          "powerup 45 2\nobjective 7 8 9 maps/objbox/lab\ncomplete 7 8 9\nend\n");
}

TEST_F(ItemObjectiveTest, AnOutOfMemoryAnywhereInTheirSpawnsLeavesNothing) {
	LoadPlayer();
	// The classname comes first in each row because the failure messages below name the row by
	// keys[0].
	const keys_t rows[] = {
	    {{"classname", "item_powerup"}, {"time", "45"}},
	    {{"classname", "item_video"}, {"video", "video_lab"}},
	    {{"classname", "item_pda"}, {"pda_name", "pda_lab"}},
	    {{"classname", "moveable_item_pda"}},
	    {{"classname", "target_objective"}, {"screenshot", "lab"}, {"inv_objective", "1"}},
	    {{"classname", "target_objective_complete"}, {"objectivetitle", "t"}},
	    {{"classname", "target_remove"}, {"remove", "key"}},
	};
	for (const keys_t& keys : rows) {
		// One spawn outside the sweep loads what is loaded once and kept, so the counts taken next
		// do not mistake it for a leak.
		delete Spawn(keys);
		const int baseObjects = kuClass::NumObjects();
		const int baseSpawned = gameLocal.spawnedEntities.Num();
		// Counts a run as done when the entity spawned and its activation returned. The dictionary
		// is built inside, so its allocations are swept as well.
		const int runs = kuTestSweepAllocationFailures([&] {
			kuDict args;
			for (const auto& kv : keys) {
				args.Set(kv.first, kv.second);
			}
			kuEntity* ent = nullptr;
			if (!gameLocal.SpawnEntityDef(args, &ent) || ent == nullptr) {
				return false;
			}
			// gone again however the activation ends
			const std::unique_ptr<kuEntity> owned(ent);
			ent->ProcessEvent(&EV_Activate, Player());
			return true;
		});
		// More than one run means that at least one allocation was made to fail on the way.
		EXPECT_GT(runs, 1) << keys[0].second;
		EXPECT_EQ(kuClass::NumObjects(), baseObjects) << keys[0].second;
		EXPECT_EQ(gameLocal.spawnedEntities.Num(), baseSpawned) << keys[0].second;
		// The activations logged lines of their own, which the next row does not need.
		Log().clear();
	}
}

}  // namespace
