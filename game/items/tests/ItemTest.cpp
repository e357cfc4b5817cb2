// Pickups in a running box game: spawn keys, spin, bob and the shell pulse
// against the Python model, the pickup timelines on the game clock with their
// removals and respawns, refused gives that keep the item, moveable items with
// their clamps, bounce volume and trigger box, drops, save records, snapshots
// and the item events.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "framework/decls/DeclParticle.h"
#include "framework/decls/DeclSkin.h"
#include "game/SaveGame.h"
#include "game/SysCvar.h"
#include "game/items/Item.h"
#include "game/physics/tests/PythonTool.h"
#include "game/physics/tests/SaveReaderTool.h"
#include "game/tests/GameTestSupport.h"
#include "game/tests/support/BoxGame.h"
#include "game/tests/support/GameSaves.h"
#include "game/tests/support/SaveBytes.h"
#include "game/tests/support/SaveFiles.h"
#include "game/world/Fx.h"
#include "kulib/BitMsg.h"
#include "kulib/geometry/TraceModel.h"
#include "kulib/math/Angles.h"
#include "sound/SoundShader.h"
#include "tests/support/QuietSoundWorld.h"

// A player whose gives are recorded and refused for the flags in refuse.
class kuPickyPlayer : public kuPlayer {
public:
	// The prototype macro here and the CLASS_DECLARATION after the class register it under its
	// name, so the "spawnclass" key of player_picky can create it.
	CLASS_PROTOTYPE(kuPickyPlayer);
	// Static because the game creates the player from its definition: a test can set the refusal
	// before or after the player exists. It outlives a test, so the fixture's SetUp clears it
	// together with gives.
	static inline unsigned int refuse = 0;
	static inline std::vector<std::string> gives;
	// Each offer is logged whether or not it is refused, as "health=25/1" for statname, value and
	// flags. The base class is not called, so health does not change here. With refuse at 0 every
	// give is accepted; otherwise one shared bit between the flags and refuse is enough to turn it
	// down.
	bool Give(const char* statname, const char* value, unsigned int giveFlags) override {
		gives.push_back(std::string(statname) + "=" + value + "/" + std::to_string(giveFlags));
		return (giveFlags & refuse) == 0;
	}
};
CLASS_DECLARATION(kuPlayer, kuPickyPlayer)
END_CLASS

// A moveable item whose bounce sounds are heard.
class kuLoudMoveableItem : public kuMoveableItem {
public:
	CLASS_PROTOTYPE(kuLoudMoveableItem);
	std::vector<float> volumes;
	// The volume is not among the arguments, so a start is logged as -1 and NoteVolume fills in
	// the real value later. Returning true reports the sound as started; other sounds and channels
	// are turned down and leave no entry.
	bool StartSound(const char* soundName, int channel, int, bool, int*) override {
		if (std::string(soundName) == "snd_bounce" && channel == 0) {
			volumes.push_back(-1.0f);
			return true;
		}
		return false;
	}
	// Call this once Collide has returned, when refSound holds the volume of the bounce. Just the
	// newest entry is replaced, and only while it is still the -1 mark, so a second call, or a
	// call after a silent collision, changes nothing.
	void NoteVolume() {
		if (!volumes.empty() && volumes.back() < 0.0f) {
			volumes.back() = refSound.volume;
		}
	}
};
CLASS_DECLARATION(kuMoveableItem, kuLoudMoveableItem)
END_CLASS

// An animated entity with one joint of a fixed world pose when joints are on.
class kuTestDropper : public kuAnimatedEntity {
public:
	CLASS_PROTOTYPE(kuTestDropper);
	static inline bool hasJoint = false;
	// The joint handle and the time are ignored, so with hasJoint on even an entity that names no
	// joint gets this pose. With it off, offset and axis are left as the caller passed them.
	bool GetJointWorldTransform(jointHandle_t, int, kuVec3& offset, kuMat3& axis) override {
		if (!hasJoint) {
			return false;
		}
		offset = kuVec3(100, 200, 300);
		axis = kuAngles(0, 90, 0).ToMat3();
		return true;
	}
};
CLASS_DECLARATION(kuAnimatedEntity, kuTestDropper)
END_CLASS

namespace {

using namespace kuBoxGame;

// item_plain carries no inv_ keys and no sounds, so a test adds just what it examines. item_medkit
// gives 25 health and has both sounds. fx_respawn exists to be named by the fxRespawn key, and
// player_picky is chosen through the world's def_player key.
const char* const itemDefs = R"(
entityDef item_medkit { "spawnclass" "kuItem" "size" "16" "inv_health" "25" "inv_name" "Medkit" "snd_acquire" "pickup" "snd_respawn" "back" }
entityDef item_plain { "spawnclass" "kuItem" "size" "16" }
entityDef moveable_item_medkit { "spawnclass" "kuMoveableItem" "model" "models/cube.ase" "inv_health" "25" }
entityDef moveable_item_loud { "spawnclass" "kuLoudMoveableItem" "model" "models/cube.ase" }
entityDef player_picky { "spawnclass" "kuPickyPlayer" }
entityDef test_dropper { "spawnclass" "kuTestDropper" }
entityDef fx_respawn { "spawnclass" "kuEntityFx" }
)";

class ItemEnvironment : public testing::Environment {
public:
	void SetUp() override { WriteFile("def/items.def", itemDefs); }
};

// Runs before the box game's environment, which starts the declarations.
const testing::Environment* const itemEnvironment = testing::AddGlobalTestEnvironment(new ItemEnvironment);
// GoogleTest sets up global environments in the order they were registered, and initializers in
// one source file run from top to bottom. Swapping these two definitions would start the
// declarations before def/items.def is written. GoogleTest owns and deletes both objects.
const testing::Environment* const environment = testing::AddGlobalTestEnvironment(new Environment);

// Cubes of "models/cube.ase" (16 wide) and "models/cube32.ase"; nothing else has a shape.
class CubeCollision : public kuRecording::CollisionModels {
public:
	// The 16 unit cube has a volume of 16 * 16 * 16 = 4096, the base of the masses expected
	// further down. Returning false for other names is what drives the missing model error.
	bool TrmFromModel(const char* name, kuTraceModel& trm) override {
		if (std::string(name) == "models/cube.ase") {
			trm.SetupBox(16.0f);
			return true;
		}
		if (std::string(name) == "models/cube32.ase") {
			trm.SetupBox(32.0f);
			return true;
		}
		return false;
	}
};

class ItemTest : public GameTest {
protected:
	CubeCollision cubes;
	// The manager that was installed before the test, kept so that TearDown can put it back.
	kuCollisionModelManager* saved = nullptr;

	// The statics and the console variable survive from one test to the next, so they are reset
	// here; a test that fails halfway then cannot pass its settings on.
	void SetUp() override {
		GameTest::SetUp();
		saved = collisionModelManager;
		collisionModelManager = &cubes;
		kuPickyPlayer::refuse = 0;
		kuPickyPlayer::gives.clear();
		kuTestDropper::hasJoint = false;
		g_dropItemRotation.SetString("");
	}
	// The base class tears down while the cubes are still installed, so anything that asks for a
	// collision model during that time still finds one. The global pointer has to be restored
	// afterwards, because cubes is a member and dies with the fixture.
	void TearDown() override {
		GameTest::TearDown();
		collisionModelManager = saved;
	}

	// The box with the picky player in slot 0.
	void LoadPicky() {
		// The world's def_player key makes the player spawn as kuPickyPlayer instead of the box
		// game's usual one. The map has to be loaded before SpawnPlayer can fill slot 0.
		const std::string map = Map("picky", Ent("\"classname\" \"worldspawn\" \"def_player\" \"player_picky\"") +
		                                         Ent("\"classname\" \"info_player_start\" \"origin\" \"0 0 0\"") +
		                                         Ent("\"classname\" \"target_null\" \"name\" \"t1\""));
		gameLocal.InitFromNewMap(map.c_str(), &room, nullptr, -2, 0);
		gameLocal.SpawnPlayer(0);
	}

	kuEntity* Spawn(const std::vector<std::pair<const char*, const char*>>& keys) {
		// Keys are set in the order given, so a key listed twice ends with its last value.
		kuDict args;
		for (const auto& kv : keys) {
			args.Set(kv.first, kv.second);
		}
		kuEntity* ent = nullptr;
		gameLocal.SpawnEntityDef(args, &ent, true, true);
		return ent;
	}
	kuItem* Item(const std::vector<std::pair<const char*, const char*>>& keys) {
		kuEntity* ent = Spawn(keys);
		// These checks record a failure but do not stop, since the function returns a value. The
		// null test in front of IsType avoids a dereference, and the caller can still receive
		// null.
		EXPECT_NE(ent, nullptr);
		EXPECT_TRUE(ent == nullptr || ent->IsType(kuItem::Type));
		return static_cast<kuItem*>(ent);
	}
	// Ticks until the game time reaches ms.
	void RunUntil(int ms) {
		// The loop ends at the first tick at or past ms, so the time may overshoot a little. That
		// is why the timeline tests look 20 ms before and 20 ms after a deadline, such as 4980 and
		// 5020 for an event at 5000. A time already reached runs no tick.
		while (gameLocal.time < ms) {
			Tick();
		}
	}
	// ent may already have been deleted, so its address is compared and not followed. For the same
	// reason callers store the entity number before the item can go away.
	bool Alive(int entityNumber, const kuEntity* ent) const { return gameLocal.entities[entityNumber] == ent; }
	int CountFx() const {
		int n = 0;
		// Walks the intrusive list of spawned entities, where each entity's spawnNode leads to the
		// next and null ends the list.
		for (kuEntity* ent = gameLocal.spawnedEntities.Next(); ent != nullptr; ent = ent->spawnNode.Next()) {
			n += ent->IsType(kuEntityFx::Type) ? 1 : 0;
		}
		return n;
	}
	static void Touch(kuEntity* item, kuEntity* toucher) {
		// Sends the event straight to the item, past the clip world, so the item's contents play
		// no part in whether the touch arrives. The cast gives the null trace the pointer type
		// that the event argument needs.
		item->ProcessEvent(&EV_Touch, toucher, static_cast<const trace_s*>(nullptr));
	}
};

using kuPythonTool::Shell;

std::string Hex(const byte* data, int size) {
	std::string out;
	for (int i = 0; i < size; i++) {
		// Two digits per byte keep the leading zero, so the bytes 0x0a 0xff become "0aff" and the
		// script can split the text again without separators.
		out += va("%02x", data[i]);
	}
	return out;
}

// ---- spawn keys

TEST_F(ItemTest, SpawnKeysSetVisibilityContentsPickupAndSpin) {
	LoadBox();
	struct Case {
		std::vector<std::pair<const char*, const char*>> keys;
		bool hidden;
		int contents;
		bool pickup;
		bool spinning;
	};
	// The rows with a "0" value show that the value of a key counts and not its presence. The last
	// two rows show that triggerFirst and no_touch each switch touch pickup off on their own: a
	// "0" in one does not undo the "1" in the other.
	const Case cases[] = {
	    {{}, false, 0x1000, true, false},
	    {{{"start_off", "1"}}, true, 0, true, false},
	    {{{"start_off", "0"}}, false, 0x1000, true, false},
	    {{{"spin", "1"}}, false, 0x1000, true, true},
	    {{{"spin", "0"}}, false, 0x1000, true, false},
	    {{{"triggerFirst", "1"}}, false, 0x1000, false, false},
	    {{{"no_touch", "1"}}, false, 0x1000, false, false},
	    {{{"triggerFirst", "1"}, {"no_touch", "0"}}, false, 0x1000, false, false},
	    {{{"triggerFirst", "0"}, {"no_touch", "1"}}, false, 0x1000, false, false},
	};
	for (const Case& c : cases) {
		std::vector<std::pair<const char*, const char*>> keys = {{"classname", "item_plain"}, {"origin", "10 20 30"}};
		keys.insert(keys.end(), c.keys.begin(), c.keys.end());
		kuItem* item = Item(keys);
		ASSERT_NE(item, nullptr);
		SCOPED_TRACE(c.keys.empty() ? std::string("none") : std::string(c.keys[0].first));
		EXPECT_EQ(item->IsHidden(), c.hidden);
		EXPECT_EQ(item->GetPhysics()->GetContents(), c.contents);
		EXPECT_EQ(item->PickupEnabled(), c.pickup);
		EXPECT_EQ(item->IsSpinning(), c.spinning);
		// Thinking goes with spinning: an item that stands still is not given TF_THINK at spawn.
		EXPECT_EQ((item->thinkFlags & TF_THINK) != 0, c.spinning);
		EXPECT_EQ(item->GetRestOrigin(), kuVec3(10, 20, 30));
		EXPECT_EQ(item->GetShellHandle(), -1);
		EXPECT_TRUE(item->flags.networkSync);
	}
}

TEST_F(ItemTest, TriggerSizeMakesABoxAndAMissingOwnerIsAnError) {
	LoadBox();
	// triggersize is a half width: 12 gives a box from -12 to 12, 24 units wide, in place of the
	// one from the definition's "size" of 16.
	kuItem* item = Item({{"classname", "item_plain"}, {"triggersize", "12"}});
	ASSERT_NE(item->GetPhysics()->GetClipModel(), nullptr);
	EXPECT_EQ(item->GetPhysics()->GetBounds(), kuBounds(kuVec3(-12, -12, -12), kuVec3(12, 12, 12)));
	EXPECT_EQ(item->GetPhysics()->GetContents(), 0x1000);

	EXPECT_EQ(Error([&] {
		          Spawn({{"classname", "item_plain"}, {"owner", "nobody"}});
	          }),
	          "Item couldn't find owner 'nobody'");
}

TEST_F(ItemTest, EveryItemButTheFlagSpinsInMultiplayer) {
	LoadBox();
	// The roles change after the map has loaded but before the items spawn. Neither definition has
	// a "spin" key, so the spin comes from multiplayer alone.
	roles.multiplayer = true;
	roles.server = true;
	EXPECT_TRUE(Item({{"classname", "item_plain"}})->IsSpinning());
	EXPECT_TRUE(Item({{"classname", "moveable_item_medkit"}})->IsSpinning());
}

// ---- spin, bob and shell against the model

struct ModelTable {
	std::vector<std::string> lines;
};

ModelTable RunModel() {
	ModelTable t;
	// The path is relative, so the tests must run from the directory that holds tools/. The read
	// end of the pipe delivers the model's lines as they are printed.
	FILE* p = popen("/usr/bin/python3 tools/item_motion_model.py", "r");
	EXPECT_NE(p, nullptr);
	if (p == nullptr) {
		return t;
	}
	char line[256];
	// Lines keep their newline, and one longer than 255 characters would arrive in pieces. The
	// callers parse with sscanf and skip what does not match.
	while (fgets(line, sizeof(line), p) != nullptr) {
		t.lines.emplace_back(line);
	}
	// A script that stops with an error after printing some lines would otherwise look like a
	// short but valid table. pclose also waits for the script to end.
	EXPECT_EQ(pclose(p), 0);
	return t;
}

TEST_F(ItemTest, SpinAndBobFollowTheModel) {
	LoadBox();
	int cases = 0;
	for (const std::string& line : RunModel().lines) {
		int entity = 0;
		int t = 0;
		float yaw = 0.0f;
		float z = 0.0f;
		// The table mixes several kinds of line. A line that is not a complete "spin" line
		// converts fewer than four values and is skipped.
		if (sscanf(line.c_str(), "spin %d %d %f %f", &entity, &t, &yaw, &z) != 4) {
			continue;
		}
		SCOPED_TRACE(line);
		// the bob's period follows the entity number: the item takes the model's slot
		kuItem* item = Item(
		    {{"classname", "item_plain"}, {"spin", "1"}, {"origin", "0 0 100"}, {"spawn_entnum", va("%d", entity)}});
		ASSERT_EQ(item->entityNumber, entity);
		// The clock is set by hand and Think is called directly, so each line of the model is
		// checked at its exact time without running the ticks before it.
		gameLocal.time = t;
		item->Think();
		const kuMat3 expected = kuAngles(0, yaw, 0).ToMat3();
		const kuMat3& axis = item->GetPhysics()->GetAxis();
		for (int r = 0; r < 3; r++) {
			for (int c = 0; c < 3; c++) {
				EXPECT_NEAR(axis[r][c], expected[r][c], 1e-4f);
			}
		}
		// The item rests at a height of 100, so the difference is the bob alone.
		EXPECT_NEAR(item->GetPhysics()->GetOrigin().z - 100.0f, z, 2e-3f);
		EXPECT_EQ(item->GetPhysics()->GetOrigin().x, 0.0f);
		// Frees the entity slot, so that a later line with the same entity number can ask for it
		// through spawn_entnum.
		delete item;
		cases++;
	}
	// Without a lower bound the test would pass on an empty table or a changed line format, since
	// the loop body would not run.
	EXPECT_GT(cases, 40);
}

TEST_F(ItemTest, NeighbouringItemsBobOutOfStep) {
	LoadBox();
	kuItem* a = Item({{"classname", "item_plain"}, {"spin", "1"}, {"spawn_entnum", "100"}});
	kuItem* b = Item({{"classname", "item_plain"}, {"spin", "1"}, {"spawn_entnum", "101"}});
	// Height above rest is 4 + 4 * cos((time + 2000) * (0.005 + number * 0.00001)). At 30000,
	// entity 100 has an angle of 32000 * 0.006 = 192 radians and stands about 0.26 high; entity
	// 101 has 192.32 radians and stands about 0.90 high. The late time lets the tiny difference in
	// rate grow into a visible one.
	gameLocal.time = 30000;
	a->Think();
	b->Think();
	EXPECT_GT(std::fabs(a->GetPhysics()->GetOrigin().z - b->GetPhysics()->GetOrigin().z), 0.1f);
	// the model's entity 0 and 1 at time 0 start at the same height only by phase: check the formula
	const float za = 4.0f + 4.0f * std::cos(32000.0f * (0.005f + 100 * 0.00001f));
	EXPECT_NEAR(a->GetPhysics()->GetOrigin().z, za, 2e-3f);
}

TEST_F(ItemTest, ShellPulseFollowsTheModel) {
	LoadBox();
	kuItem* item = nullptr;
	renderEntity_s re = {};
	renderView_s view = {};
	// With a zero origin and the identity axis the viewer looks along +x, which is what makes the
	// two origins used further down lie in front and behind.
	view.viewAxis = mat3_identity;
	int steps = 0;
	for (const std::string& line : RunModel().lines) {
		char name[64];
		if (sscanf(line.c_str(), "shell %63s", name) == 1) {
			// A "shell" line opens a new sequence. The pulse state is carried from one view to the
			// next inside the item, so each sequence needs a fresh item. Deleting the initial null
			// is harmless.
			delete item;
			item = Item({{"classname", "item_plain"}});
			re = {};
			// Starting at -1 lets a step that leaves the parameter alone be told from one that
			// writes 0.
			re.materialParms[4] = -1.0f;
			continue;
		}
		int t = 0;
		int inCone = 0;
		int changed = 0;
		float parm = 0.0f;
		if (sscanf(line.c_str(), "view %d %d %d %f", &t, &inCone, &changed, &parm) != 4) {
			continue;
		}
		SCOPED_TRACE(std::string(name) + ": " + line);
		ASSERT_NE(item, nullptr);
		// Straight ahead of the viewer or directly behind, far from the edge of the view cone, so
		// the exact cone angle does not matter here.
		re.origin = inCone != 0 ? kuVec3(100, 0, 0) : kuVec3(-100, 0, 0);
		// The pulse runs on the time of the view. The game clock is left alone during the whole
		// sequence.
		view.times[0] = t;
		// The return value says whether the render entity was changed, so a pulse at rest must
		// answer false.
		EXPECT_EQ(item->UpdateRenderEntity(&re, &view), changed != 0);
		EXPECT_NEAR(re.materialParms[4], parm, 1e-4f);
		steps++;
	}
	delete item;
	EXPECT_GT(steps, 20);
}

TEST_F(ItemTest, ShellCallbackNeedsAViewAndAnItem) {
	LoadBox();
	kuItem* item = Item({{"classname", "item_plain"}});
	renderEntity_s re = {};
	renderView_s view = {};
	view.viewAxis = mat3_identity;
	// The callback is static and finds its item through this number, which is why a wrong number
	// is tested below.
	re.entityNumber = item->entityNumber;
	EXPECT_FALSE(kuItem::ModelCallback(&re, nullptr));
	EXPECT_TRUE(kuItem::ModelCallback(&re, &view));
	// Slot 4000 holds no entity, which is an error. That differs from a slot with an entity of
	// another class, which just answers false.
	re.entityNumber = 4000;
	EXPECT_EQ(Error([&] { kuItem::ModelCallback(&re, &view); }),
	          "kuItem::ModelCallback: callback with NULL game entity");
	// a slot holding something else pulses nothing
	re.entityNumber = 0;
	EXPECT_FALSE(kuItem::ModelCallback(&re, &view));
}

TEST_F(ItemTest, ShellIsDrawnOnlyWhilePulsingAndVisible) {
	LoadBox();
	kuItem* item = Item({{"classname", "item_plain"}});
	item->Present();
	EXPECT_EQ(item->GetShellHandle(), -1);
	// The shell's render entity is made in Present and not when the pulse is switched on, hence
	// the Present call before the handle is checked.
	item->SetShellPulse(true);
	item->Present();
	EXPECT_NE(item->GetShellHandle(), -1);
	item->Hide();
	item->Present();
	// a pickup frees it
	kuItem* other = Item({{"classname", "item_medkit"}});
	other->SetShellPulse(true);
	other->Present();
	ASSERT_NE(other->GetShellHandle(), -1);
	// A player at full health has no use for the medkit and the pickup would be refused, so the
	// tests that need one to succeed lower the health first.
	Player()->health = 10;
	EXPECT_TRUE(other->Pickup(Player()));
	EXPECT_EQ(other->GetShellHandle(), -1);
}

// ---- attributes

TEST_F(ItemTest, AttributesAreTheInvKeysWithoutThePrefix) {
	LoadBox();
	kuItem* item = Item({{"classname", "item_plain"},
	                     {"inv_health", "25"},
	                     {"INV_armor", "3"},
	                     {"inventory", "x"},
	                     {"inv_", "empty"},
	                     {"inv_ammo_shells", "8"}});
	// The dictionary starts with one unrelated key and one that collides. "health" is overwritten
	// from 1 to 25 and "keep" stays. "INV_armor" fails on case, "inventory" lacks the underscore,
	// and "inv_" has no name left after the prefix, so three keys remain in all.
	kuDict attr;
	attr.Set("keep", "1");
	attr.Set("health", "1");
	item->GetAttributes(attr);
	EXPECT_STREQ(attr.GetString("keep"), "1");
	EXPECT_STREQ(attr.GetString("health"), "25");
	EXPECT_STREQ(attr.GetString("ammo_shells"), "8");
	EXPECT_EQ(attr.FindKey("armor"), nullptr);
	EXPECT_EQ(attr.FindKey("entory"), nullptr);
	EXPECT_EQ(attr.GetNumKeyVals(), 3);
}

// ---- pickup timelines

TEST_F(ItemTest, SinglePlayerPickupGivesHidesAndRemovesAfterFiveSeconds) {
	LoadBox();
	kuPlayer* player = Player();
	player->health = 50;
	kuItem* item = Item({{"classname", "item_medkit"}});
	// Taken while the item is certainly alive, for the Alive checks after its removal.
	const int n = item->entityNumber;
	Tick();
	const int picked = gameLocal.time;
	Touch(item, player);
	EXPECT_EQ(player->health, 75);
	EXPECT_TRUE(item->IsHidden());
	EXPECT_EQ(item->GetPhysics()->GetContents(), 0);
	EXPECT_EQ(item->thinkFlags & TF_THINK, 0);
	// Removal is due 5000 ms after the pickup, so the item is still there, although hidden, at
	// 4980 and gone at 5020.
	RunUntil(picked + 4980);
	EXPECT_TRUE(Alive(n, item));
	RunUntil(picked + 5020);
	EXPECT_FALSE(Alive(n, item));
}

TEST_F(ItemTest, KeptKindsStayHiddenWithTheirEntity) {
	LoadBox();
	const char* kinds[] = {"inv_objective", "inv_carry", "no_respawn"};
	std::vector<std::pair<int, kuItem*>> items;
	for (const char* kind : kinds) {
		// Each pickup raises the health, so it is set back to give every kind the same starting
		// point.
		Player()->health = 10;
		kuItem* item = Item({{"classname", "item_medkit"}, {kind, "1"}});
		EXPECT_TRUE(item->Pickup(Player())) << kind;
		items.push_back({item->entityNumber, item});
	}
	// Thirty seconds lie beyond both the five second removal and the twenty second multiplayer
	// respawn, so either of them would have shown by now.
	RunUntil(gameLocal.time + 30000);
	for (const auto& it : items) {
		EXPECT_TRUE(Alive(it.first, it.second));
		EXPECT_TRUE(it.second->IsHidden());
	}
	// the carried one went to the inventory, not through the attributes
	ASSERT_EQ(Player()->inventory.items.Num(), 1);
	EXPECT_STREQ(Player()->inventory.items[0]->GetString("inv_carry"), "1");
}

TEST_F(ItemTest, RespawnTimeWithEffectBringsTheItemBackAtItsRestOrigin) {
	LoadBox();
	Player()->health = 10;
	kuItem* item =
	    Item({{"classname", "item_medkit"}, {"respawn", "7.5"}, {"fxRespawn", "fx_respawn"}, {"origin", "0 0 40"}});
	Tick();
	const int picked = gameLocal.time;
	ASSERT_TRUE(item->Pickup(Player()));
	// Moves the hidden item away from "0 0 40", so that the origin check after the respawn proves
	// it was put back and did not just stay there.
	item->SetOrigin(kuVec3(0, 0, 0));
	// With a respawn time of 7.5 s the effect comes half a second early, at 7000 ms, and the item
	// itself at 7500 ms. Both moments are bracketed by 20 ms.
	RunUntil(picked + 6980);
	EXPECT_EQ(CountFx(), 0);
	RunUntil(picked + 7020);
	EXPECT_EQ(CountFx(), 1);
	EXPECT_TRUE(item->IsHidden());
	RunUntil(picked + 7480);
	EXPECT_TRUE(item->IsHidden());
	RunUntil(picked + 7520);
	EXPECT_FALSE(item->IsHidden());
	EXPECT_EQ(item->GetPhysics()->GetContents(), 0x1000);
	EXPECT_EQ(item->GetPhysics()->GetOrigin(), kuVec3(0, 0, 40));
	// The respawn switches thinking on again, although this item does not spin.
	EXPECT_NE(item->thinkFlags & TF_THINK, 0);
}

TEST_F(ItemTest, MultiplayerItemsComeBackAfterTwentySecondsUnlessDropped) {
	LoadBox();
	roles.multiplayer = true;
	roles.server = true;
	Player()->health = 10;
	kuItem* kept = Item({{"classname", "item_medkit"}});
	// The "dropped" key takes the item out of the respawn cycle: it is removed after five seconds
	// like a single player item, while the other returns after twenty.
	kuItem* dropped = Item({{"classname", "item_medkit"}, {"dropped", "1"}});
	const int droppedNum = dropped->entityNumber;
	Tick();
	const int picked = gameLocal.time;
	ASSERT_TRUE(kept->Pickup(Player()));
	Player()->health = 10;
	ASSERT_TRUE(dropped->Pickup(Player()));
	RunUntil(picked + 5020);
	EXPECT_FALSE(Alive(droppedNum, dropped));
	RunUntil(picked + 19980);
	EXPECT_TRUE(kept->IsHidden());
	RunUntil(picked + 20020);
	EXPECT_FALSE(kept->IsHidden());
}

TEST_F(ItemTest, TriggerFirstItemsWaitForAnActivation) {
	LoadBox();
	Player()->health = 10;
	kuItem* item = Item({{"classname", "item_medkit"}, {"triggerFirst", "1"}});
	// Pickup is still disabled, so the touch is ignored and the item stays visible.
	Touch(item, Player());
	EXPECT_FALSE(item->IsHidden());
	// anyone's first activation only enables it
	item->ProcessEvent(&EV_Activate, gameLocal.world);
	EXPECT_FALSE(item->IsHidden());
	EXPECT_TRUE(item->PickupEnabled());
	Touch(item, Player());
	EXPECT_TRUE(item->IsHidden());
	EXPECT_EQ(Player()->health, 35);
}

TEST_F(ItemTest, NoTouchItemsArePickedUpByActivation) {
	LoadBox();
	Player()->health = 10;
	kuItem* item = Item({{"classname", "item_medkit"}, {"no_touch", "1"}});
	Touch(item, Player());
	EXPECT_FALSE(item->IsHidden());
	// The activator has to be a player: the world does nothing, and neither does a null activator.
	// Unlike with triggerFirst, an activation by the player picks the item up directly.
	item->ProcessEvent(&EV_Activate, gameLocal.world);
	EXPECT_FALSE(item->IsHidden());
	item->ProcessEvent(&EV_Activate, static_cast<kuEntity*>(nullptr));
	EXPECT_FALSE(item->IsHidden());
	item->ProcessEvent(&EV_Activate, Player());
	EXPECT_TRUE(item->IsHidden());
	EXPECT_EQ(Player()->health, 35);
}

TEST_F(ItemTest, StartOffItemsComeOnThroughTheRespawnEvent) {
	LoadBox();
	kuItem* item = Item({{"classname", "item_medkit"}, {"start_off", "1"}, {"origin", "5 5 5"}});
	Player()->health = 10;
	Touch(item, Player());
	// hidden with no contents, a touch from the clip world cannot reach it; an explicit one still picks up
	EXPECT_EQ(item->GetPhysics()->GetContents(), 0);
	item->Show();
	item->Hide();
	// The event alone is enough to bring the item on: it shows it, restores its contents and
	// places it at its rest origin, with no pickup needed first.
	item->ProcessEvent(&EV_RespawnItem);
	EXPECT_FALSE(item->IsHidden());
	EXPECT_EQ(item->GetPhysics()->GetContents(), 0x1000);
	EXPECT_EQ(item->GetPhysics()->GetOrigin(), kuVec3(5, 5, 5));
}

TEST_F(ItemTest, ScriptRespawnCancelsThePendingOne) {
	LoadBox();
	Player()->health = 10;
	kuItem* item = Item({{"classname", "item_medkit"}, {"respawn", "10"}});
	Tick();
	const int picked = gameLocal.time;
	ASSERT_TRUE(item->Pickup(Player()));
	RunUntil(picked + 1000);
	// One second into the ten second wait, the event brings the item back early and must also drop
	// the respawn still queued from the first pickup.
	item->ProcessEvent(&EV_RespawnItem);
	EXPECT_FALSE(item->IsHidden());
	Player()->health = 10;
	ASSERT_TRUE(item->Pickup(Player()));
	// the first pickup's respawn at 10 s was cancelled: the second one's is at 11 s
	RunUntil(picked + 10500);
	EXPECT_TRUE(item->IsHidden());
	RunUntil(picked + 11020);
	EXPECT_FALSE(item->IsHidden());
}

TEST_F(ItemTest, OwnerPicksTheItemUpAtTheNextEventService) {
	LoadBox();
	Player()->health = 10;
	kuItem* item = Item({{"classname", "item_medkit"}, {"owner", "player1"}});
	// The spawn only queues the pickup by the owner. The item is therefore visible until the tick
	// services the events, and code that spawns such an item cannot count on the give having
	// happened when the spawn returns.
	EXPECT_FALSE(item->IsHidden());
	Tick();
	EXPECT_TRUE(item->IsHidden());
	EXPECT_EQ(Player()->health, 35);
}

TEST_F(ItemTest, GivingAnItemByNameSpawnsItAndItsOwnerPicksItUp) {
	LoadBox();
	Player()->health = 40;
	Player()->GiveItem("item_medkit");
	Tick();
	EXPECT_EQ(Player()->health, 65);
	// Counts the items in the whole game, to show that GiveItem made exactly one and that it
	// reached the player through the "owner" key and the ordinary pickup.
	int hidden = 0;
	for (kuEntity* ent = gameLocal.spawnedEntities.Next(); ent != nullptr; ent = ent->spawnNode.Next()) {
		if (ent->IsType(kuItem::Type)) {
			EXPECT_TRUE(ent->IsHidden());
			EXPECT_STREQ(ent->spawnArgs.GetString("owner"), "player1");
			hidden++;
		}
	}
	EXPECT_EQ(hidden, 1);
	// full health: nothing to give, the item stays
	Player()->health = 100;
	Player()->GiveItem("item_medkit");
	Tick();
	EXPECT_EQ(Player()->health, 100);
}

TEST_F(ItemTest, PickupActivatesTheTargets) {
	LoadBox();
	Player()->health = 10;
	// With triggerFirst the target answers its first activation by enabling its pickup, so
	// PickupEnabled shows that the activation arrived.
	kuItem* target = Item({{"classname", "item_medkit"}, {"name", "prize"}, {"triggerFirst", "1"}});
	kuItem* item = Item({{"classname", "item_medkit"}, {"target", "prize"}});
	Tick();
	ASSERT_TRUE(item->Pickup(Player()));
	// the target's first activation enabled it
	EXPECT_TRUE(target->PickupEnabled());
}

TEST_F(ItemTest, RefusedFirstPassLeavesTheItemAsItWas) {
	LoadPicky();
	// Pickup offers the attributes in two passes, first with GIVE_FEEDBACK and then with
	// GIVE_UPDATE_STATE. Refusing the first flag stops it before anything has changed.
	kuPickyPlayer::refuse = GIVE_FEEDBACK;
	kuItem* item = Item({{"classname", "item_medkit"}});
	EXPECT_FALSE(item->Pickup(Player()));
	EXPECT_FALSE(item->IsHidden());
	EXPECT_EQ(item->GetPhysics()->GetContents(), 0x1000);
	// Both attributes were offered although the first was refused, so one refusal does not cut the
	// pass short. The missing entries of a second pass show that it was not started.
	EXPECT_EQ(kuPickyPlayer::gives, (std::vector<std::string>{"health=25/1", "name=Medkit/1"}));
}

TEST_F(ItemTest, RefusedSecondPassShowsTheItemAgainForALaterPickup) {
	LoadPicky();
	// The first pass now succeeds and the second fails, so whatever Pickup did in between has to
	// be taken back.
	kuPickyPlayer::refuse = GIVE_UPDATE_STATE;
	kuItem* item = Item({{"classname", "item_medkit"}});
	kuMoveableItem* moveable = static_cast<kuMoveableItem*>(Item({{"classname", "moveable_item_medkit"}}));
	const int n = item->entityNumber;
	EXPECT_FALSE(item->Pickup(Player()));
	EXPECT_FALSE(moveable->Pickup(Player()));
	for (kuItem* it : {item, static_cast<kuItem*>(moveable)}) {
		EXPECT_FALSE(it->IsHidden());
		EXPECT_EQ(it->GetPhysics()->GetContents(), 0x1000);
	}
	// A moveable item keeps a separate trigger box besides its body, and that has to get its
	// contents back as well or the item could no longer be touched.
	EXPECT_EQ(moveable->GetPickupTrigger()->GetContents(), 0x1000);
	// Runs past the five second removal. A removal still queued from the refused pickup would
	// delete an item that the player did not get.
	RunUntil(gameLocal.time + 6000);
	EXPECT_TRUE(Alive(n, item));
	kuPickyPlayer::refuse = 0;
	EXPECT_TRUE(item->Pickup(Player()));
	EXPECT_TRUE(item->IsHidden());
}

// Each sound started on an emitter of the world, as "<shader>@<channel>".
class SoundLog : public kuQuietSoundWorld {
public:
	std::vector<std::string> played;
	kuSoundEmitter* AllocSoundEmitter() override {
		// Emitters hold a reference to played, and the sound world owns them. Since emitters is
		// declared after played, it is destroyed first and no reference outlives the log.
		emitters.push_back(std::make_unique<Emitter>(played));
		return emitters.back().get();
	}

private:
	class Emitter : public kuSoundEmitter {
	public:
		explicit Emitter(std::vector<std::string>& log) : log(log) {}
		// Does nothing, because the emitter belongs to the list in SoundLog. Deleting it here
		// would free it twice.
		void Free(bool) override {}
		void UpdateEmitter(const kuVec3&, int, const soundShaderParms_t*) override {}
		int StartSound(const kuSoundShader* shader, const int channel, float, int, bool) override {
			log.push_back(std::string(shader->GetName()) + "@" + std::to_string(channel));
			return 0;
		}
		void ModifySound(const int, const soundShaderParms_t*) override {}
		void StopSound(const int) override {}
		void FadeSound(const int, float, float) override {}
		bool CurrentlyPlaying(const int) const override { return false; }
		float CurrentAmplitude() override { return 0.0f; }
		int Index() const override { return 0; }
		void Reset() override {}

	private:
		std::vector<std::string>& log;
	};
	std::vector<std::unique_ptr<Emitter>> emitters;
};

TEST_F(ItemTest, PickupAndRespawnPlayTheirSoundsOnTheItemChannel) {
	LoadBox();
	SoundLog sounds;
	// sounds is a local, so the global pointer to it has to be cleared before the test returns.
	gameLocal.gameSoundWorld = &sounds;
	Tick();
	Player()->health = 10;
	kuItem* item = Item({{"classname", "item_medkit"}});
	ASSERT_TRUE(item->Pickup(Player()));
	item->ProcessEvent(&EV_RespawnItem);
	// This item has no sound keys, so its pickup adds nothing to the log: the two entries come
	// from the medkit's pickup and its respawn.
	kuItem* silent = Item({{"classname", "item_plain"}, {"inv_health", "5"}});
	Player()->health = 10;
	ASSERT_TRUE(silent->Pickup(Player()));
	EXPECT_EQ(sounds.played, (std::vector<std::string>{"pickup@7", "back@7"}));
	// a tick predicted again plays nothing
	gameLocal.newFrame = false;
	Player()->health = 10;
	// The respawn above made the medkit available again, so the pickup succeeds and the silence is
	// due to newFrame alone.
	ASSERT_TRUE(item->Pickup(Player()));
	EXPECT_EQ(sounds.played.size(), 2u);
	gameLocal.newFrame = true;
	// The items go while the sound world they have emitters in is still installed.
	delete item;
	delete silent;
	gameLocal.gameSoundWorld = nullptr;
}

// ---- moveable items

TEST_F(ItemTest, MoveableItemKeysAreClamped) {
	LoadBox();
	struct Case {
		const char* density;
		const char* friction;
		const char* bouncyness;
		float mass;
		float contact;
		float bounce;
	};
	// the cube is 16 units wide
	const Case cases[] = {
	    {"5000", "-1", "2", 4096.0f * 1000.0f, 0.0f, 1.0f},
	    {"0", "0.3", "0.25", 4096.0f * 0.001f, 0.3f, 0.25f},
	    {"nan", "nan", "nan", 4096.0f * 0.001f, 0.0f, 0.0f},
	    {nullptr, nullptr, nullptr, 4096.0f * 0.5f, 0.05f, 0.6f},
	};
	for (const Case& c : cases) {
		std::vector<std::pair<const char*, const char*>> keys = {{"classname", "moveable_item_medkit"}};
		// A null density stands for the whole row: none of the three keys is set.
		if (c.density != nullptr) {
			keys.push_back({"density", c.density});
			keys.push_back({"friction", c.friction});
			keys.push_back({"bouncyness", c.bouncyness});
		}
		SCOPED_TRACE(c.density != nullptr ? c.density : "defaults");
		kuMoveableItem* item = static_cast<kuMoveableItem*>(Item(keys));
		const kuPhysics_RigidBody& body = item->GetRigidBody();
		EXPECT_EQ(item->GetPhysics(), &body);
		// The masses range from about 4 to about 4 million, so the tolerance is relative to the
		// expected mass.
		EXPECT_NEAR(body.GetMass(), c.mass, c.mass * 1e-4f);
		float linear, angular, contact;
		body.GetFriction(linear, angular, contact);
		// Linear and angular friction stay at 0.6 in every row: the "friction" key reaches the
		// contact friction alone.
		EXPECT_FLOAT_EQ(linear, 0.6f);
		EXPECT_FLOAT_EQ(angular, 0.6f);
		EXPECT_FLOAT_EQ(contact, c.contact);
		EXPECT_FLOAT_EQ(body.GetBouncyness(), c.bounce);
		// The body has contents of its own, different from the 0x1000 of the pickup trigger. A
		// touch is meant for the trigger, while the body collides.
		EXPECT_EQ(body.GetContents(), 0x800);
		EXPECT_EQ(body.GetClipMask(), 0x21);
	}
}

TEST_F(ItemTest, MoveableItemShapeShrinkAndMissingModel) {
	LoadBox();
	// The "clipmodel" key wins over the "model" of the definition. Shrinking takes 0.25 off both
	// sides, so the cube is 31.5 wide and at a density of 0.5 weighs about 15628. Unshrunk it
	// would weigh 16384, and the 16 unit cube 2048, so a tolerance of 1 tells them apart.
	kuMoveableItem* shrunk = static_cast<kuMoveableItem*>(
	    Item({{"classname", "moveable_item_medkit"}, {"clipmodel", "models/cube32.ase"}, {"clipshrink", "1"}}));
	// the shape's planes move in by a quarter unit on every side
	EXPECT_NEAR(shrunk->GetRigidBody().GetMass(), 31.5f * 31.5f * 31.5f * 0.5f, 1.0f);
	// The failing shape ends the spawn with an error that names the entity and the model.
	EXPECT_EQ(Error([&] {
		          Spawn({{"classname", "moveable_item_medkit"}, {"name", "lost"}, {"model", "models/none.ase"}});
	          }),
	          "kuMoveableItem 'lost': cannot load collision model models/none.ase");
}

TEST_F(ItemTest, TriggerBoxFollowsTheBodyWithoutTurning) {
	LoadBox();
	kuMoveableItem* item = static_cast<kuMoveableItem*>(
	    Item({{"classname", "moveable_item_medkit"}, {"triggersize", "20"}, {"origin", "1 2 3"}, {"nodrop", "1"}}));
	const kuClipModel* trigger = item->GetPickupTrigger();
	ASSERT_NE(trigger, nullptr);
	EXPECT_EQ(trigger->GetContents(), 0x1000);
	EXPECT_EQ(trigger->GetOrigin(), kuVec3(1, 2, 3));
	EXPECT_EQ(trigger->GetBounds(), kuBounds(kuVec3(-20, -20, -20), kuVec3(20, 20, 20)));
	EXPECT_EQ(trigger->GetEntity(), item);
	// Moving the physics directly leaves the trigger where it was. It is brought along when the
	// item thinks.
	item->GetPhysics()->SetOrigin(kuVec3(50, 60, 70));
	item->GetPhysics()->SetAxis(kuAngles(30, 40, 50).ToMat3());
	// nodrop put the body to rest, so physics has to be made active again for Think to carry the
	// trigger along.
	item->BecomeActive(TF_PHYSICS);
	item->Think();
	EXPECT_EQ(trigger->GetOrigin(), item->GetPhysics()->GetOrigin());
	// The trigger takes over the body's origin but not its rotation, so the pickup box stays
	// aligned with the world while the item tumbles.
	EXPECT_EQ(trigger->GetAxis(), mat3_identity);
}

TEST_F(ItemTest, BounceVolumeRisesWithSpeedAndWaitsHalfASecond) {
	LoadBox();
	struct Case {
		float speed;   // along the contact normal, into it
		float volume;  // -2: no sound
	};
	// The sound starts strictly above a speed of 80, with a volume of 0.091 * sqrt(speed - 80). A
	// speed of 120 gives 0.091 * sqrt(40), about 0.58, and 200 gives about 0.997. Anything above
	// 200 is full volume. The last row moves away from the surface and is silent.
	const Case cases[] = {
	    {-79.0f, -2.0f},
	    {-80.0f, -2.0f},
	    {-81.0f, 0.091f},
	    {-120.0f, 0.091f * std::sqrt(40.0f)},
	    {-200.0f, 0.091f * std::sqrt(120.0f)},
	    {-201.0f, 1.0f},
	    {-5000.0f, 1.0f},
	    {50.0f, -2.0f},
	};
	trace_s trace = {};
	trace.contact.normal = kuVec3(0, 0, 1);
	Tick();
	for (const Case& c : cases) {
		SCOPED_TRACE(c.speed);
		// A new item for each row, since the pause between two bounces is kept per item and would
		// silence the following rows.
		kuLoudMoveableItem* item = static_cast<kuLoudMoveableItem*>(Item({{"classname", "moveable_item_loud"}}));
		// The sideways parts 3 and 4 are perpendicular to the normal and must not add to the
		// speed. False is the answer for loud and silent collisions alike.
		EXPECT_FALSE(item->Collide(trace, kuVec3(3, 4, c.speed)));
		item->NoteVolume();
		if (c.volume < -1.0f) {
			EXPECT_TRUE(item->volumes.empty());
		} else {
			ASSERT_EQ(item->volumes.size(), 1u);
			EXPECT_NEAR(item->volumes[0], c.volume, 1e-4f);
		}
	}
	kuLoudMoveableItem* item = static_cast<kuLoudMoveableItem*>(Item({{"classname", "moveable_item_loud"}}));
	Tick();
	item->Collide(trace, kuVec3(0, 0, -300));
	const int first = gameLocal.time;
	RunUntil(first + 300);
	// Only 300 ms or so after the first bounce, so it is swallowed, however hard the impact.
	item->Collide(trace, kuVec3(0, 0, -300));
	EXPECT_EQ(item->volumes.size(), 1u);
	// The pause lasts 500 ms, so a millisecond more is enough to let the next bounce be heard.
	RunUntil(first + 501);
	item->Collide(trace, kuVec3(0, 0, -300));
	EXPECT_EQ(item->volumes.size(), 2u);
}

TEST_F(ItemTest, MoveablePickupClearsTheTriggerAndARespawnUsesTheBody) {
	LoadBox();
	roles.multiplayer = true;
	roles.server = true;
	Player()->health = 10;
	kuMoveableItem* item = static_cast<kuMoveableItem*>(Item({{"classname", "moveable_item_medkit"}}));
	ASSERT_TRUE(item->Pickup(Player()));
	// Both shapes must lose their contents, or the hidden item could still be touched through one
	// of them.
	EXPECT_EQ(item->GetPickupTrigger()->GetContents(), 0);
	EXPECT_EQ(item->GetRigidBody().GetContents(), 0);
	item->ProcessEvent(&EV_RespawnItem);
	// After a respawn the body itself carries the 0x1000 that the trigger had and the trigger
	// stays empty. This differs from a refused pickup, which gives the trigger its contents back.
	EXPECT_EQ(item->GetRigidBody().GetContents(), 0x1000);
	EXPECT_EQ(item->GetPickupTrigger()->GetContents(), 0);
}

TEST_F(ItemTest, DropItemMakesADroppedFallingItem) {
	LoadBox();
	// The last two arguments are the activation delay and the lifetime in milliseconds. With no
	// delay the item can be picked up at once, so triggerFirst is not set.
	kuEntity* ent = kuMoveableItem::DropItem("moveable_item_medkit", kuVec3(10, 20, 30), kuAngles(0, 90, 0).ToMat3(),
	                                         kuVec3(1, 2, 3), 0, 0);
	ASSERT_NE(ent, nullptr);
	kuMoveableItem* item = static_cast<kuMoveableItem*>(ent);
	EXPECT_STREQ(item->spawnArgs.GetString("dropped"), "1");
	EXPECT_STREQ(item->spawnArgs.GetString("nodrop"), "1");
	EXPECT_EQ(item->spawnArgs.FindKey("triggerFirst"), nullptr);
	EXPECT_TRUE(item->PickupEnabled());
	EXPECT_EQ(item->GetPhysics()->GetOrigin(), kuVec3(10, 20, 30));
	EXPECT_EQ(item->GetPhysics()->GetLinearVelocity(), kuVec3(1, 2, 3));
	// the velocity woke the body that nodrop had put to rest
	EXPECT_FALSE(item->GetRigidBody().IsAtRest());

	// An unknown class gives null and no error, so callers have to check the result.
	EXPECT_EQ(kuMoveableItem::DropItem("no_such_class", vec3_origin, mat3_identity, vec3_origin, 0, 0), nullptr);
}

TEST_F(ItemTest, DroppedItemsWaitForTheirActivationAndGoAway) {
	// no player: nothing here needs one, and five minutes of its fall through these floorless cubes took 40 s
	// under the sanitizers, its every tick searching the clip tree
	LoadBox(false);
	Tick();
	const int start = gameLocal.time;
	// A delay of 500 ms spawns the item with triggerFirst and activates it when the time is up.
	// The lifetime of 0 stands for the default of five minutes, not for an immediate removal.
	kuEntity* late = kuMoveableItem::DropItem("moveable_item_medkit", vec3_origin, mat3_identity, vec3_origin, 500, 0);
	kuEntity* shortLived =
	    kuMoveableItem::DropItem("moveable_item_medkit", vec3_origin, mat3_identity, vec3_origin, 0, 1000);
	kuEntity* defaultLife =
	    kuMoveableItem::DropItem("moveable_item_medkit", vec3_origin, mat3_identity, vec3_origin, 0, 0);
	// The numbers are stored now because the entities are deleted during the run.
	const int lateNum = late->entityNumber;
	const int shortNum = shortLived->entityNumber;
	const int defaultNum = defaultLife->entityNumber;
	kuItem* lateItem = static_cast<kuItem*>(late);
	EXPECT_FALSE(lateItem->PickupEnabled());
	EXPECT_STREQ(late->spawnArgs.GetString("triggerFirst"), "1");
	RunUntil(start + 480);
	EXPECT_FALSE(lateItem->PickupEnabled());
	RunUntil(start + 520);
	EXPECT_TRUE(lateItem->PickupEnabled());
	EXPECT_TRUE(Alive(lateNum, late));
	RunUntil(start + 1020);
	EXPECT_FALSE(Alive(shortNum, shortLived));
	RunUntil(start + 299980);
	EXPECT_TRUE(Alive(defaultNum, defaultLife));
	RunUntil(start + 300020);
	EXPECT_FALSE(Alive(defaultNum, defaultLife));
	EXPECT_FALSE(Alive(lateNum, late));
}

std::vector<kuEntity*> Drops(kuTestDropper* dropper, const char* type) {
	kuList<kuEntity*> list;
	// The type is the middle part of the key names: "death" selects the def_dropDeathItem keys.
	// The items are collected in the order they were dropped.
	kuMoveableItem::DropItems(dropper, type, &list);
	std::vector<kuEntity*> out;
	for (int i = 0; i < list.Num(); i++) {
		out.push_back(list[i]);
	}
	return out;
}

TEST_F(ItemTest, DropItemsWalksTheKindsKeysWithJointsOffsetsAndRotations) {
	LoadBox();
	// Two of the death keys yield an item. Those ending in Joint and Rotation match the prefix but
	// are settings, not items, and are skipped even though they name a valid class. The third item
	// has an unknown class, and the gib key belongs to another kind. The mixed case shows that key
	// names are compared without regard to case.
	kuTestDropper* dropper = static_cast<kuTestDropper*>(Spawn({{"classname", "test_dropper"},
	                                                            {"name", "monster"},
	                                                            {"origin", "1 2 3"},
	                                                            {"def_dropDeathItem", "moveable_item_medkit"},
	                                                            {"dropDeathItemJoint", "hand"},
	                                                            {"dropDeathItemOffset", "0 0 10"},
	                                                            {"def_DROPdeathItem2", "moveable_item_medkit"},
	                                                            {"dropDEATHItem2Rotation", "0 90 0"},
	                                                            {"def_dropDeathItemJoint", "moveable_item_medkit"},
	                                                            {"def_dropDeathItemRotation", "moveable_item_medkit"},
	                                                            {"def_dropDeathItem3", "no_such_class"},
	                                                            {"def_dropGibItem", "moveable_item_medkit"}}));
	ASSERT_NE(dropper, nullptr);
	// Empties the recorded warnings, so that the joint warning counted below comes from this one
	// drop.
	roles.Clear();
	std::vector<kuEntity*> drops = Drops(dropper, "death");
	ASSERT_EQ(drops.size(), 2u);
	// no joint: the dropper's own pose, with the warning; the offset is in world space
	EXPECT_EQ(drops[0]->GetPhysics()->GetOrigin(), kuVec3(1, 2, 13));
	// The second item has no offset and no joint of its own, so it appears at the dropper's
	// origin.
	EXPECT_EQ(drops[1]->GetPhysics()->GetOrigin(), kuVec3(1, 2, 3));
	const kuMat3 turned = kuAngles(0, 90, 0).ToMat3();
	for (int r = 0; r < 3; r++) {
		EXPECT_NEAR((drops[1]->GetPhysics()->GetAxis()[r] - turned[r]).Length(), 0.0f, 1e-5f);
	}
	int jointWarnings = 0;
	for (const std::string& w : roles.warnings) {
		jointWarnings += w == "dropDeathItemJoint refers to invalid joint 'hand' on entity 'monster'\n" ? 1 : 0;
	}
	EXPECT_EQ(jointWarnings, 1);
	EXPECT_TRUE(drops[0]->spawnArgs.GetBool("dropped"));

	// with the joint: its pose, the offset added unrotated
	kuTestDropper::hasJoint = true;
	drops = Drops(dropper, "Death");
	ASSERT_EQ(drops.size(), 2u);
	EXPECT_EQ(drops[0]->GetPhysics()->GetOrigin(), kuVec3(100, 200, 310));
	// The second item names no joint, but the dropper's override answers for whatever handle it is
	// asked about. Its own yaw of 90 degrees is therefore combined with the joint's 90, which
	// makes 180.
	const kuMat3 both = kuAngles(0, 90, 0).ToMat3() * kuAngles(0, 90, 0).ToMat3();
	for (int r = 0; r < 3; r++) {
		EXPECT_NEAR((drops[1]->GetPhysics()->GetAxis()[r] - both[r]).Length(), 0.0f, 1e-5f);
	}

	// the console variable replaces every key's rotation; missing numbers stay 0
	kuTestDropper::hasJoint = false;
	// "0 180" fills pitch and yaw and leaves roll at 0. Both items turn by 180 degrees: the first,
	// which has no rotation key, and the second, whose 90 is replaced and not added to.
	g_dropItemRotation.SetString("0 180");
	drops = Drops(dropper, "death");
	ASSERT_EQ(drops.size(), 2u);
	const kuMat3 half = kuAngles(0, 180, 0).ToMat3();
	for (kuEntity* d : drops) {
		for (int r = 0; r < 3; r++) {
			EXPECT_NEAR((d->GetPhysics()->GetAxis()[r] - half[r]).Length(), 0.0f, 1e-5f);
		}
	}
	g_dropItemRotation.SetString("");

	EXPECT_EQ(Drops(dropper, "gib").size(), 1u);
	EXPECT_EQ(Drops(dropper, "none").size(), 0u);
}

TEST_F(ItemTest, DropItemsTakesTheKindsSkin) {
	LoadBox();
	kuTestDropper* dropper = static_cast<kuTestDropper*>(
	    Spawn({{"classname", "test_dropper"}, {"skin_dropdeath", "skins/dropped"}, {"skin_dropgib", ""}}));
	// An empty skin key leaves the skin alone. The null list shows that a caller without interest
	// in the dropped items may leave it out.
	kuMoveableItem::DropItems(dropper, "gib", nullptr);
	EXPECT_EQ(dropper->renderEntity.customSkin, nullptr);
	kuMoveableItem::DropItems(dropper, "death", nullptr);
	ASSERT_NE(dropper->renderEntity.customSkin, nullptr);
	EXPECT_STREQ(dropper->renderEntity.customSkin->GetName(), "skins/dropped");
}

TEST_F(ItemTest, GibRemovesTheItemAtOnce) {
	LoadBox();
	kuEntity* item = Spawn({{"classname", "moveable_item_medkit"}});
	const int n = item->entityNumber;
	item->ProcessEvent(&EV_Gib, "damage_gib");
	// The event only queues the removal, so the pointer stays valid until the next tick has
	// serviced the events.
	EXPECT_TRUE(Alive(n, item));
	Tick();
	EXPECT_FALSE(Alive(n, item));
}

// ---- save records

// The big-endian fields of a record.
struct Reader {
	const unsigned char* p;
	int left;
	int Int() {
		EXPECT_GE(left, 4);
		// The highest byte is widened to unsigned first, so a set top bit is not shifted into the
		// sign of an int. The bytes ff ff fc 18 read as -1000. The size check records a failure
		// but does not stop the read.
		const int v = static_cast<int>((static_cast<unsigned>(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3]);
		p += 4;
		left -= 4;
		return v;
	}
	float Float() {
		// The bits are copied and not converted: 3f 80 00 00 is the integer 1065353216 and the
		// float 1.0. memcpy does this without breaking the aliasing rules.
		const int bits = Int();
		float f;
		memcpy(&f, &bits, sizeof(f));
		return f;
	}
	bool Bool() {
		EXPECT_GE(left, 1);
		// A bool takes a single byte in the record, so the fields after it are not aligned to four
		// bytes.
		const bool b = p[0] != 0;
		p++;
		left--;
		return b;
	}
};

TEST_F(ItemTest, ItemRecordHoldsTheFieldsInOrder) {
	LoadBox();
	try {
		kuItem* item = Item({{"classname", "item_plain"}, {"origin", "1 2 3"}, {"spin", "1"}, {"no_touch", "1"}});
		SaveFiles files;
		files.Write([&](kuSaveGame& save) {
			// Two marks enclose the record. The first finds it behind whatever else the stream
			// holds, and the second shows that the record ends exactly where the last field was
			// read.
			save.WriteInt(0x5ADC0DE5);
			item->Save(&save);
			save.WriteInt(0x5ADC0DE6);
		});
		const unsigned char* data = reinterpret_cast<const unsigned char*>(files.state.GetDataPtr());
		const int length = files.state.Length();
		int at = 0;
		// Steps one byte at a time, because the record may start at any offset. The length test
		// comes first, so the four bytes compared are inside the buffer.
		while (at + 4 <= length &&
		       !(data[at] == 0x5A && data[at + 1] == 0xDC && data[at + 2] == 0x0D && data[at + 3] == 0xE5)) {
			at++;
		}
		// When the mark is not found the loop stops with fewer than four bytes left, and this
		// check fails before the reader is set up.
		ASSERT_LE(at + 4, length);
		Reader r{data + at + 4, length - at - 4};
		EXPECT_EQ(r.Float(), 1.0f);
		EXPECT_EQ(r.Float(), 2.0f);
		EXPECT_EQ(r.Float(), 3.0f);
		EXPECT_TRUE(r.Bool());   // spinning
		EXPECT_FALSE(r.Bool());  // shell pulse
		EXPECT_FALSE(r.Bool());  // pickup enabled
		EXPECT_GE(r.Int(), 0);   // the material's name in the string table
		EXPECT_FALSE(r.Bool());  // in view
		EXPECT_EQ(r.Int(), -1000);
		EXPECT_EQ(r.Int(), -1);
		EXPECT_EQ(r.Int(), -1);
		EXPECT_EQ(r.Int(), 0x5ADC0DE6);

		kuItem copy;
		kuRestoreGame restore = files.Reader();
		int marker = 0;
		// Reads past the first mark, so that Restore begins at the first byte of the item.
		restore.ReadInt(marker);
		copy.Restore(&restore);
		EXPECT_EQ(copy.GetRestOrigin(), kuVec3(1, 2, 3));
		EXPECT_TRUE(copy.IsSpinning());
		EXPECT_FALSE(copy.PickupEnabled());
		EXPECT_EQ(copy.GetShellHandle(), -1);
	} catch (const kuException& e) {
		FAIL() << e.GetError();
	}
}

TEST_F(ItemTest, TheIndependentReaderWalksBothRecordsToTheByte) {
	LoadBox();
	kuItem* item = Item({{"classname", "item_plain"}, {"origin", "1 2 3"}, {"spin", "1"}});
	kuMoveableItem* moveable = static_cast<kuMoveableItem*>(Item({{"classname", "moveable_item_medkit"},
	                                                              {"origin", "4 5 6"},
	                                                              {"nodrop", "1"},
	                                                              {"triggersize", "10"},
	                                                              {"friction", "0.25"},
	                                                              {"smoke_trail", "smoke/trail"}}));
	SaveFiles files;
	files.Write([&](kuSaveGame& save) {
		save.WriteObjectList();
		item->Save(&save);
		// The qualified call writes the base class record by itself. The moveable item's own Save
		// adds just its part, so both are needed, in this order, for the reader to find a complete
		// record.
		moveable->kuItem::Save(&save);
		moveable->Save(&save);
	});
	const std::string out = kuPythonTool::ReadSave(files, "--items", "item_save");
	// The trigger's 4096 is 0x1000, and its box reaches from -10 to 10 by the triggersize of 10.
	// The start time of the smoke is taken from the object because it depends on the game clock.
	EXPECT_EQ(out,
	          "item 1 2 3 1 0 1 itemhighlightshell 0 -1000 -1 -1\n"
	          "moveable 4 5 6 0 0 1 itemhighlightshell 0 -1000 -1 -1\n"
	          "body 0x21 0 4 5 6 0.6 0.6 0.25 0.6 2048 2048\n"
	          "trigger 4096 -10 -10 -10 10 10 10\n"
	          "smoke smoke/trail " +
	              std::to_string(moveable->GetSmokeTrailStart()) + " 0\nend\n");
}

TEST_F(ItemTest, MoveableItemsComeBackFromAWholeSaveWithTheRepeatingSmoke) {
	LoadBox();
	kuMoveableItem* item = static_cast<kuMoveableItem*>(Item({{"classname", "moveable_item_medkit"},
	                                                          {"name", "crate"},
	                                                          {"smoke_trail", "smoke/trail"},
	                                                          {"repeatSmoke", "1"},
	                                                          {"origin", "4 5 6"},
	                                                          {"nodrop", "1"}}));
	ASSERT_TRUE(item->SmokeRepeats());
	ASSERT_NE(item->GetSmokeTrail(), nullptr);
	Tick();
	// The values are copied out because Shutdown destroys the item they come from.
	const int smokeStart = item->GetSmokeTrailStart();
	const kuVec3 origin = item->GetPhysics()->GetOrigin();

	const kuGameSaves::save_t save = kuGameSaves::Save();
	// A full shutdown and a new start make sure that what is found afterwards came from the save
	// and was not left over in memory.
	gameLocal.Shutdown();
	gameLocal.Init();
	// The memory files read from the buffers of save, which therefore has to live until the
	// restore is done.
	kuFile_Memory stateIn("state", reinterpret_cast<const char*>(save.state.data()),
	                      static_cast<int>(save.state.size()));
	kuFile_Memory stringsIn("strings", reinterpret_cast<const char*>(save.strings.data()),
	                        static_cast<int>(save.strings.size()));
	ASSERT_TRUE(gameLocal.InitFromSaveGame("maps/box.map", &room, nullptr, &stateIn, &stringsIn, SAVEGAME_VERSION));

	kuEntity* ent = gameLocal.FindEntity("crate");
	ASSERT_NE(ent, nullptr);
	ASSERT_TRUE(ent->IsType(kuMoveableItem::Type));
	kuMoveableItem* copy = static_cast<kuMoveableItem*>(ent);
	// not in the record: read again from the key, so the trail keeps repeating
	EXPECT_TRUE(copy->SmokeRepeats());
	// The physics pointer has to lead to the body inside the new object, not to a default or to
	// another item's body.
	EXPECT_EQ(copy->GetPhysics(), &copy->GetRigidBody());
	EXPECT_EQ(copy->GetRigidBody().GetOrigin(), origin);
	ASSERT_NE(copy->GetPickupTrigger(), nullptr);
	EXPECT_EQ(copy->GetPickupTrigger()->GetContents(), 0x1000);
	ASSERT_NE(copy->GetSmokeTrail(), nullptr);
	EXPECT_STREQ(copy->GetSmokeTrail()->GetName(), "smoke/trail");
	EXPECT_EQ(copy->GetSmokeTrailStart(), smokeStart);
	EXPECT_TRUE(copy->GetRestOrigin() == kuVec3(4, 5, 6));
	// A few ticks exercise the restored links by running the physics, trigger and smoke once more.
	Tick(3);
}

// ---- out of memory

TEST_F(ItemTest, AnOutOfMemoryAnywhereInASpawnLeavesNothing) {
	LoadBox();
	// the definition and the smoke are parsed once, outside the sweep
	delete Spawn({{"classname", "moveable_item_medkit"}, {"smoke_trail", "smoke/trail"}});
	// Taken after the first spawn and delete, so that what the definitions keep for good is part
	// of the baseline and not counted as a leak.
	const int baseObjects = kuClass::NumObjects();
	const int baseSpawned = gameLocal.spawnedEntities.Num();
	// Runs the body again and again, failing a later allocation each time, until one run gets
	// through and returns true. More than one run means that at least one failure was really
	// tried.
	const int runs = kuTestSweepAllocationFailures([&] {
		kuDict args;
		args.Set("classname", "moveable_item_medkit");
		args.Set("smoke_trail", "smoke/trail");
		args.Set("fxRespawn", "fx_respawn");
		kuEntity* ent = nullptr;
		if (!gameLocal.SpawnEntityDef(args, &ent) || ent == nullptr) {
			return false;
		}
		// A spawn that reports success must be complete: a missing trigger, or physics that do not
		// point at the item's own body, would mean that a failed allocation went unnoticed.
		const bool whole = ent->IsType(kuMoveableItem::Type) &&
		                   static_cast<kuMoveableItem*>(ent)->GetPickupTrigger() != nullptr &&
		                   ent->GetPhysics() == &static_cast<kuMoveableItem*>(ent)->GetRigidBody();
		// Every successful spawn is taken away again, so that the object and entity counts can be
		// compared with the baseline.
		delete ent;
		return whole;
	});
	EXPECT_GT(runs, 1);
	EXPECT_EQ(kuClass::NumObjects(), baseObjects);
	EXPECT_EQ(gameLocal.spawnedEntities.Num(), baseSpawned);
}

TEST_F(ItemTest, AnOutOfMemoryAnywhereInARestoreOfItemsLeavesNothing) {
	LoadBox();
	Item({{"classname", "item_medkit"}, {"name", "kit"}});
	Item({{"classname", "moveable_item_medkit"}, {"name", "crate"}, {"smoke_trail", "smoke/trail"}});
	Tick();
	const kuGameSaves::save_t save = kuGameSaves::Save();
	gameLocal.Shutdown();
	gameLocal.Init();
	// Counted with the game started but no map loaded, which is the state every failed restore has
	// to return to.
	const int baseObjects = kuClass::NumObjects();
	int failures = 0;
	// The nth allocation of the restore fails, with n rising until the restore needs fewer than n.
	// The upper limit merely keeps a broken run from going on forever.
	for (int n = 1; n < 100000; n++) {
		gameLocal.Shutdown();
		gameLocal.Init();
		// New file objects for every attempt, because the last one stopped at some point in the
		// middle of the streams.
		kuFile_Memory stateIn("state", reinterpret_cast<const char*>(save.state.data()),
		                      static_cast<int>(save.state.size()));
		kuFile_Memory stringsIn("strings", reinterpret_cast<const char*>(save.strings.data()),
		                        static_cast<int>(save.strings.size()));
		// Armed only around the restore. Setting up the files and the game must not use up the
		// count.
		Mem_TestFailAllocation(n);
		bool restored = false;
		std::string error;
		try {
			restored =
			    gameLocal.InitFromSaveGame("maps/box.map", &room, nullptr, &stateIn, &stringsIn, SAVEGAME_VERSION);
		} catch (const kuException& e) {
			error = e.GetError();
		} catch (const kuTestFatalError& e) {
			error = e.text;
		}
		// Asked before the next line disarms the failure, and disarmed before the checks, whose
		// own messages allocate memory.
		const bool failed = Mem_TestAllocationFailed();
		Mem_TestFailAllocation(0);
		// No allocation failed, so every one the restore makes has had its turn. This last run has
		// to give a complete game, and then the sweep ends.
		if (!failed) {
			ASSERT_TRUE(restored) << error;
			const kuEntity* crate = gameLocal.FindEntity("crate");
			ASSERT_NE(crate, nullptr);
			ASSERT_TRUE(crate->IsType(kuMoveableItem::Type));
			EXPECT_NE(static_cast<const kuMoveableItem*>(crate)->GetPickupTrigger(), nullptr);
			ASSERT_NE(gameLocal.FindEntity("kit"), nullptr);
			gameLocal.MapShutdown();
			break;
		}
		// The shutdown has to cope with a map that was restored in part. Afterwards each entity
		// slot must be empty and the object count back at the baseline, whichever allocation
		// failed.
		gameLocal.MapShutdown();
		for (int i = 0; i < MAX_GENTITIES; i++) {
			ASSERT_EQ(gameLocal.entities[i], nullptr) << n;
		}
		ASSERT_EQ(kuClass::NumObjects(), baseObjects) << n << " " << error;
		failures++;
	}
	// Guards against a sweep whose first run already got through and so tested no failure at all.
	EXPECT_GT(failures, 0);
}

// ---- network

// The snapshot of the item as the independent reader decodes it.
std::string Decoded(const char* kind, const kuItem* item) {
	byte buffer[64];
	kuBitMsg msg;
	msg.InitWrite(buffer, sizeof(buffer));
	// The bytes go to the script as hex on its command line, and its answer comes back as one line
	// of JSON. Decoding with separate code catches a change in the layout that a matching reader
	// and writer would both accept.
	item->WriteToSnapshot(msg);
	return Shell(std::string("/usr/bin/python3 tools/gamenet.py ") + kind + " " + Hex(buffer, msg.GetSize()));
}

TEST_F(ItemTest, SnapshotCarriesTheHiddenBitAfterTheBody) {
	LoadBox();
	kuItem* item = Item({{"classname", "item_plain"}});
	// The snapshot is a single bit in a single byte, so 7 bits are left over.
	EXPECT_EQ(Decoded("item", item), "{\"bits_left\": 7, \"complete\": true, \"hidden\": 0}\n");
	item->Hide();
	EXPECT_EQ(Decoded("item", item), "{\"bits_left\": 7, \"complete\": true, \"hidden\": 1}\n");

	kuMoveableItem* moveable = static_cast<kuMoveableItem*>(
	    Item({{"classname", "moveable_item_medkit"}, {"origin", "1 2 3"}, {"nodrop", "1"}}));
	moveable->Hide();
	// The body comes first: 240 bits are 30 bytes, and the hidden bit opens a 31st byte, which
	// again leaves 7 bits.
	const std::string json = Decoded("moveableitem", moveable);
	EXPECT_NE(json.find("\"position\": [1.0, 2.0, 3.0]"), std::string::npos) << json;
	EXPECT_NE(json.find("\"hidden\": 1"), std::string::npos) << json;
	// 240 bits of body and one of its own
	EXPECT_NE(json.find("\"bits_left\": 7"), std::string::npos) << json;
	EXPECT_NE(json.find("\"complete\": true"), std::string::npos) << json;
}

TEST_F(ItemTest, UnconfirmedPredictedPickupComesBack) {
	LoadBox();
	kuItem* item = Item({{"classname", "item_medkit"}});
	kuMoveableItem* moveable = static_cast<kuMoveableItem*>(Item({{"classname", "moveable_item_medkit"}}));
	roles.multiplayer = true;
	// Switched after the spawns, so the items are made the ordinary way and only the pickup runs
	// as a client.
	roles.server = false;
	Player()->health = 10;
	gameLocal.time = 5000;
	ASSERT_TRUE(item->Pickup(Player()));
	ASSERT_TRUE(moveable->Pickup(Player()));
	// a client only predicts: nothing was given
	EXPECT_EQ(Player()->health, 10);
	EXPECT_EQ(item->GetPredictedPickupTime(), 5000);
	EXPECT_TRUE(item->IsHidden());

	// Builds by hand the snapshot a host would send. The moveable item reads its body before the
	// hidden bit, so the body has to be written first or the bit would be taken from the wrong
	// place.
	auto read = [&](kuItem* it, int bit) {
		byte buffer[64] = {};
		kuBitMsg out;
		out.InitWrite(buffer, sizeof(buffer));
		if (it == moveable) {
			moveable->GetRigidBody().WriteToSnapshot(out);
		}
		out.WriteBits(bit, 1);
		kuBitMsg in;
		in.InitRead(buffer, out.GetSize());
		it->ReadFromSnapshot(in);
	};
	// the host has not run the command yet
	gameLocal.usercmdClientTime[0] = 4990;
	// The pickup was predicted at 5000 and the host has only reached 4990, so its visible state is
	// older than the pickup and is not taken as a refusal.
	read(item, 0);
	read(moveable, 0);
	EXPECT_TRUE(item->IsHidden());
	EXPECT_TRUE(moveable->IsHidden());
	// it has, and still reports the item visible
	gameLocal.usercmdClientTime[0] = 5000;
	// Reaching exactly 5000 is enough: the host has handled that command and still reports the
	// item visible, so the pickup is undone, with the contents restored too.
	read(item, 0);
	read(moveable, 0);
	EXPECT_FALSE(item->IsHidden());
	EXPECT_EQ(item->GetPhysics()->GetContents(), 0x1000);
	EXPECT_FALSE(moveable->IsHidden());
	EXPECT_EQ(moveable->GetPickupTrigger()->GetContents(), 0x1000);
	// a set bit hides
	read(item, 1);
	EXPECT_TRUE(item->IsHidden());
}

TEST_F(ItemTest, ClientEventsRespawnAndStartTheEffect) {
	LoadBox();
	// start_off has the item hidden from the beginning, so the two events can be told apart by
	// what they change.
	kuItem* item = Item({{"classname", "item_medkit"}, {"fxRespawn", "fx_respawn"}, {"start_off", "1"}});
	roles.multiplayer = true;
	roles.server = false;
	kuBitMsg none;
	// The effect event starts the effect and leaves the item hidden. Showing it is left to the
	// respawn event that follows.
	EXPECT_TRUE(item->ClientReceiveEvent(kuItem::ITEM_NETEVENT_RESPAWNFX, 0, none));
	EXPECT_EQ(CountFx(), 1);
	EXPECT_TRUE(item->IsHidden());
	EXPECT_TRUE(item->ClientReceiveEvent(kuItem::ITEM_NETEVENT_RESPAWN, 0, none));
	EXPECT_FALSE(item->IsHidden());
	EXPECT_EQ(item->GetPhysics()->GetContents(), 0x1000);
	// Unknown event numbers are reported as not handled by returning false.
	EXPECT_FALSE(item->ClientReceiveEvent(2, 0, none));
	EXPECT_FALSE(item->ClientReceiveEvent(5, 0, none));
}

}  // namespace
