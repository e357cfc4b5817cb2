// Harvestable bodies over the generated ragdoll on a scripted clock: the
// trigger made around the body, the touch that starts a harvest (weapon names
// in any letter case, one harvest at a time per player), burn and effect, the
// gift and the removal by "give_delay" and "remove_delay", gibbing, the
// effect's axis and the records read back by the independent reader.

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "framework/decls/DeclSkin.h"
#include "game/anim/AFEntity.h"
#include "game/anim/tests/ModelDefFixture.h"
#include "game/items/Item.h"
#include "game/physics/Clip.h"
#include "game/physics/tests/SaveReaderTool.h"
#include "game/player/Player.h"
#include "game/weapons/Weapon.h"

namespace {

class HarvestEnvironment : public AnimEnvironment {
public:
	void SetUp() override {
		std::string base = fileSystem->RelativePathToOSPath("x", "fs_basepath").c_str();
		base.resize(base.size() - 1);
		ASSERT_EQ(system(("/usr/bin/python3 tools/make_af_data.py '" + base + "'").c_str()), 0);
		kuProbe::WriteFile("def/harvest_test.def",
		                   "entityDef harvest_stamina {\n"
		                   "\t\"spawnclass\" \"kuHarvestable\" \"give_item\" \"stamina\" \"give_value\" \"10\"\n"
		                   "\t\"give_delay\" \"1\" \"remove_delay\" \"2\" \"burn\" \"1\" \"triggersize\" \"10\"\n"
		                   "}\n"
		                   "entityDef harvest_not_one { \"spawnclass\" \"kuAnimatedEntity\" }\n"
		                   "entityDef damage_harvest_gib { \"damage\" \"100\" }\n");
		kuProbe::WriteFile("skins/harvest_test.skin",
		                   "skin skins/harvest/pale { }\nskin skins/harvest/pale_head { }\n"
		                   "skin skins/harvest/burnt { }\nskin skins/harvest/burnt_head { }\n");
		AnimEnvironment::SetUp();
	}
};

const testing::Environment* const environment = testing::AddGlobalTestEnvironment(new HarvestEnvironment);

// The sounds it starts and stops, when its spawn arguments name them.
class kuHarvestDoll : public kuAFEntity_Harvest {
public:
	CLASS_PROTOTYPE(kuHarvestDoll);
	std::vector<std::string> sounds;
	bool StartSound(const char* soundName, int channel, int, bool, int*) override {
		sounds.push_back(std::string("start ") + soundName + " " + std::to_string(channel));
		return true;
	}
	void StopSound(int channel, bool broadcast) override {
		sounds.push_back("stop " + std::to_string(channel) + (broadcast ? " broadcast" : ""));
	}
};

// The weapon states it is sent, instead of its script's.
class kuHarvestWeapon : public kuWeapon {
public:
	CLASS_PROTOTYPE(kuHarvestWeapon);
	std::vector<std::string> states;
	void Spawn() {}
	void Event_State(const char* state, int blendFrames) {
		states.push_back(std::string(state) + " " + std::to_string(blendFrames));
	}
};

}  // namespace

CLASS_DECLARATION(kuAFEntity_Harvest, kuHarvestDoll)
END_CLASS
CLASS_DECLARATION(kuWeapon, kuHarvestWeapon)
EVENT(EV_Weapon_State, kuHarvestWeapon::Event_State)
END_CLASS

namespace {

class HarvestTest : public ModelDefTest {
protected:
	void SetUp() override {
		ModelDefTest::SetUp();
		SetTime(10000);
		Player()->stamina = 50.0f;
		Player()->isHarvesting = false;
		// the player's own weapon runs a script it does not have here
		ownWeapon = Player()->weapon.GetEntity();
		weapon = static_cast<kuHarvestWeapon*>(gameLocal.SpawnEntityType(kuHarvestWeapon::Type, nullptr));
		Player()->weapon.SetEntity(weapon);
		kuProbe::Calls().clear();
	}
	void TearDown() override {
		Player()->weapon.SetEntity(ownWeapon);
		delete weapon;
		g_bloodEffects.SetBool(true);
		ModelDefTest::TearDown();
	}
	kuWeapon* ownWeapon = nullptr;
	int dolls = 0;
	kuHarvestWeapon* weapon = nullptr;
	static void SetTime(int t) {
		gameLocal.time = t;
		gameLocal.slowTimeGroup.time = t;
	}
	static kuDict DollArgs(const char* name) {
		kuDict args;
		args.Set("name", name);
		args.Set("model", "anim_ragdoll");
		args.Set("articulatedFigure", "anim_ragdoll");
		args.Set("nodrop", "1");
		return args;
	}
	kuAFEntity_Generic* Doll(const char* name = nullptr) {
		kuDict args = DollArgs(name != nullptr ? name : va("doll_%d", ++dolls));
		return static_cast<kuAFEntity_Generic*>(gameLocal.SpawnEntityType(kuAFEntity_Generic::Type, &args));
	}
	// A harvestable with the keys on the body, its trigger made.
	kuHarvestable* Harvest(kuEntity* body, std::initializer_list<std::pair<const char*, const char*>> keys) {
		kuDict args;
		args.Set("give_item", "stamina");
		args.Set("give_value", "10");
		for (const auto& [k, v] : keys) {
			args.Set(k, v);
		}
		kuHarvestable* h = static_cast<kuHarvestable*>(gameLocal.SpawnEntityType(kuHarvestable::Type, &args));
		h->Init(body);
		kuEvent::ServiceEvents();
		return h;
	}
	void Touch(kuEntity* harvestable, kuEntity* toucher) {
		trace_s tr = {};
		harvestable->ProcessEvent(&EV_Touch, toucher, &tr);
	}
	void Wield(const char* weaponDef) {
		Player()->currentWeapon = weaponDef != nullptr ? 0 : -1;
		Player()->spawnArgs.Set("def_weapon0", weaponDef != nullptr ? weaponDef : "");
	}
	int Gifts() {
		return static_cast<int>(std::count(kuProbe::Calls().begin(), kuProbe::Calls().end(), "Give stamina 10 3"));
	}
};

TEST_F(HarvestTest, GiftAndRemovalFollowTheDelaysOnTheClock) {
	const struct {
		const char* giveDelay;
		const char* removeDelay;  // null: absent
		int giftAt;               // ms after the start; -1 never
		int removedAt;
	} cases[] = {
	    {"3", nullptr, -1, 16},  // removed on the first think with time passed, nothing given
	    {"3", "3", 3008, 3008},  // gift and removal in the same think (thinks 16 ms apart)
	    {"1", "2", 1008, 2016}, {"0", "0", 16, 16}, {"2", "0.5", -1, 512},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(std::string(c.giveDelay) + " " + (c.removeDelay ? c.removeDelay : "-"));
		kuProbe::Calls().clear();
		SetTime(10000);
		kuAFEntity_Generic* body = Doll();
		kuHarvestable* h = c.removeDelay != nullptr
		                       ? Harvest(body, {{"give_delay", c.giveDelay}, {"remove_delay", c.removeDelay}})
		                       : Harvest(body, {{"give_delay", c.giveDelay}});
		const int bodyId = gameLocal.GetSpawnId(body);
		const int harvestId = gameLocal.GetSpawnId(h);
		Touch(h, Player());
		ASSERT_EQ(h->GetStartTime(), 10000);
		EXPECT_TRUE(Player()->isHarvesting);
		int gift = -1;
		int removed = -1;
		for (int t = 0; t <= 4000 && removed < 0; t += 16) {
			SetTime(10000 + t);
			if (gameLocal.EntityForSpawnId(harvestId) != nullptr) {
				h->Think();
			}
			if (gift < 0 && Gifts() > 0) {
				gift = t;
				EXPECT_FALSE(Player()->isHarvesting);
			}
			kuEvent::ServiceEvents();
			if (gameLocal.EntityForSpawnId(bodyId) == nullptr) {
				removed = t;
				EXPECT_EQ(gameLocal.EntityForSpawnId(harvestId), nullptr);
			}
		}
		EXPECT_EQ(gift, c.giftAt);
		EXPECT_EQ(removed, c.removedAt);
		EXPECT_EQ(Gifts(), c.giftAt >= 0 ? 1 : 0);
		// however it ended, the player may harvest again
		EXPECT_FALSE(Player()->isHarvesting);
	}
}

TEST_F(HarvestTest, APlayerHarvestsOneBodyAtATimeAndAgainOnceTheFirstIsRemoved) {
	kuHarvestable* first = Harvest(Doll("first"), {{"give_delay", "3"}});
	kuHarvestable* second = Harvest(Doll("second"), {{"give_delay", "3"}});
	Touch(first, Player());
	EXPECT_EQ(first->GetStartTime(), 10000);
	Touch(second, Player());
	EXPECT_EQ(second->GetStartTime(), 0);
	// a harvest started is not started again
	SetTime(10008);
	Touch(first, Player());
	EXPECT_EQ(first->GetStartTime(), 10000);

	first->Think();
	kuEvent::ServiceEvents();
	EXPECT_FALSE(Player()->isHarvesting);
	SetTime(11000);
	Touch(second, Player());
	EXPECT_EQ(second->GetStartTime(), 11000);
	EXPECT_TRUE(Player()->isHarvesting);

	// a player who cannot take the item may come back later
	kuHarvestable* third = Harvest(Doll("third"), {});
	Player()->isHarvesting = false;
	Player()->stamina = 100.0f;
	Touch(third, Player());
	EXPECT_EQ(third->GetStartTime(), 0);
	Player()->stamina = 10.0f;
	Touch(third, Player());
	EXPECT_EQ(third->GetStartTime(), 11000);
	// only a player harvests
	kuHarvestable* fourth = Harvest(Doll("fourth"), {});
	Touch(fourth, Doll("other"));
	Touch(fourth, nullptr);
	EXPECT_EQ(fourth->GetStartTime(), 0);
}

TEST_F(HarvestTest, RequiredWeaponsAreFoundInAnyLetterCase) {
	const struct {
		const char* required;
		const char* wielded;  // null: no current weapon
		bool starts;
	} cases[] = {
	    {"weapon_pistol weapon_shotgun", "WEAPON_SHOTGUN", true},
	    {"weapon_pistol weapon_shotgun", "Weapon_Pistol", true},
	    {"weapon_pistol weapon_shotgun", "weapon_rifle", false},
	    {"weapon_pistol weapon_shotgun", nullptr, false},
	    {"", nullptr, true},
	    {"", "weapon_rifle", true},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(std::string(c.required) + " / " + (c.wielded ? c.wielded : "-"));
		Player()->isHarvesting = false;
		kuHarvestable* h = Harvest(Doll(), {{"required_weapons", c.required}});
		Wield(c.wielded);
		Touch(h, Player());
		EXPECT_EQ(h->GetStartTime() != 0, c.starts);
		EXPECT_EQ(Player()->isHarvesting, c.starts);
	}
}

TEST_F(HarvestTest, TheTriggerSurroundsTheBodyAndAStartedHarvestBurnsAndTakesTheBodyOutOfCollision) {
	kuDict args = DollArgs("burner");
	args.Set("def_harvest_type", "harvest_stamina");
	args.Set("skin_harvest", "skins/harvest/pale");
	args.Set("skin_harvest_burn", "skins/harvest/burnt");
	args.Set("harvest_sound", "snd_harvest");
	kuHarvestDoll* body = static_cast<kuHarvestDoll*>(gameLocal.SpawnEntityType(kuHarvestDoll::Type, &args));
	EXPECT_EQ(body->GetHarvestable(), nullptr);
	kuEvent::ServiceEvents();  // the harvestable
	kuHarvestable* h = body->GetHarvestable();
	ASSERT_NE(h, nullptr);
	EXPECT_EQ(h->GetParent(), body);
	EXPECT_EQ(h->GetBindMaster(), body);
	EXPECT_TRUE(h->GetPhysics()->GetOrigin().Compare(body->GetPhysics()->GetOrigin(0), 0.01f));
	EXPECT_EQ(body->GetRenderEntity()->customSkin, declManager->FindSkin("skins/harvest/pale"));
	EXPECT_EQ(body->sounds, (std::vector<std::string>{"start snd_harvest 0"}));
	kuEvent::ServiceEvents();  // its trigger
	kuClipModel* trigger = h->GetTrigger();
	ASSERT_NE(trigger, nullptr);
	EXPECT_EQ(trigger->GetContents(), CONTENTS_TRIGGER);
	EXPECT_TRUE(trigger->IsLinked());
	EXPECT_EQ(trigger->GetEntity(), h);
	kuBounds expected = body->GetPhysics()->GetAbsBounds(-1);
	expected.ExpandSelf(10.0f);
	EXPECT_TRUE(trigger->GetAbsBounds().Compare(expected, 1.5f))
	    << trigger->GetAbsBounds()[0].ToString() << " " << trigger->GetAbsBounds()[1].ToString() << " / "
	    << expected[0].ToString() << " " << expected[1].ToString();

	body->sounds.clear();
	Touch(h, Player());
	ASSERT_EQ(h->GetStartTime(), 10000);
	EXPECT_EQ(body->sounds, (std::vector<std::string>{"stop 0"}));
	EXPECT_EQ(weapon->states, (std::vector<std::string>{"Charge 8"}));
	EXPECT_EQ(body->GetRenderEntity()->customSkin, declManager->FindSkin("skins/harvest/burnt"));
	EXPECT_TRUE(body->GetRenderEntity()->noShadowCasting);
	EXPECT_FLOAT_EQ(body->GetRenderEntity()->materialParms[7], 10.0f);
	EXPECT_EQ(body->GetPhysics()->GetContents(), 0);
	EXPECT_FALSE(body->GetPhysics()->GetClipModel()->IsLinked());
	EXPECT_EQ(trigger->GetContents(), 0);

	// removing the body removes its harvestable
	const int harvestId = gameLocal.GetSpawnId(h);
	delete body;
	kuEvent::ServiceEvents();
	EXPECT_EQ(gameLocal.EntityForSpawnId(harvestId), nullptr);
	EXPECT_FALSE(Player()->isHarvesting);
}

TEST_F(HarvestTest, AGibbedBodyStopsItsSoundAndCanNoLongerBeHarvested) {
	kuDict args = DollArgs("gibbed");
	args.Set("def_harvest_type", "harvest_stamina");
	args.Set("harvest_sound", "snd_harvest");
	args.Set("gib", "1");
	g_bloodEffects.SetBool(false);
	gameLocal.nextGibTime = 0;
	kuHarvestDoll* body = static_cast<kuHarvestDoll*>(gameLocal.SpawnEntityType(kuHarvestDoll::Type, &args));
	kuEvent::ServiceEvents();
	kuEvent::ServiceEvents();
	kuHarvestable* h = body->GetHarvestable();
	ASSERT_NE(h, nullptr);
	body->sounds.clear();
	SetTime(50000);
	body->ProcessEvent(&EV_Gib, "damage_harvest_gib");
	EXPECT_TRUE(body->IsGibbed());
	EXPECT_EQ(body->sounds.front(), "stop 0");
	Touch(h, Player());
	EXPECT_EQ(h->GetStartTime(), 0);
	EXPECT_FALSE(Player()->isHarvesting);
}

TEST_F(HarvestTest, ADefinitionThatIsNoHarvestableSpawnsNone) {
	for (const char* def : {"harvest_nosuch", "harvest_not_one", ""}) {
		kuDict args = DollArgs(va("plain_%s", def));
		args.Set("def_harvest_type", def);
		kuAFEntity_Harvest* body =
		    static_cast<kuAFEntity_Harvest*>(gameLocal.SpawnEntityType(kuAFEntity_Harvest::Type, &args));
		kuEvent::ServiceEvents();
		EXPECT_EQ(body->GetHarvestable(), nullptr) << def;
	}
}

// Rows (left, up, d) at right angles with d towards what the orientation names.
TEST_F(HarvestTest, TheEffectAxisIsAnOrthogonalFrameAroundItsDirection) {
	kuAFEntity_Generic* body = Doll();
	const kuVec3 from = body->GetPhysics()->GetOrigin();
	const struct {
		const char* orient;
		kuVec3 playerAt;  // relative to the body
		bool oriented;
		kuVec3 d;  // expected third row; zero: -gravity
	} cases[] = {
	    {"up", kuVec3(50, 0, 0), true, kuVec3(0, 0, 1)},
	    {"UP", kuVec3(50, 0, 0), true, kuVec3(0, 0, 1)},
	    // tilted steeply with an x part: the branch whose left row must stay perpendicular
	    {"weapon", kuVec3(30, 20, 90), true, kuVec3(30, 20, 90)},
	    {"weapon", kuVec3(60, -40, 10), true, kuVec3(60, -40, 10)},
	    {"none", kuVec3(50, 0, 0), false, vec3_origin},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.orient);
		Player()->isHarvesting = false;
		Player()->GetPhysics()->SetOrigin(from + c.playerAt);
		kuHarvestable* h = Harvest(body, {{"fx_orient", c.orient}});
		Touch(h, Player());
		kuMat3 axis;
		ASSERT_EQ(h->GetFxOrientationAxis(axis), c.oriented);
		if (!c.oriented) {
			continue;
		}
		const kuVec3 d = c.d / c.d.Length();
		EXPECT_TRUE(axis[2].Compare(d, 0.001f)) << axis[2].ToString(4);
		EXPECT_NEAR(axis[0] * axis[2], 0.0f, 0.001f);
		EXPECT_NEAR(axis[1] * axis[2], 0.0f, 0.001f);
		EXPECT_NEAR(axis[0] * axis[1], 0.0f, 0.001f);
		EXPECT_NEAR(axis[0].Length(), 1.0f, 0.001f);
		EXPECT_NEAR(axis[1].Length(), 1.0f, 0.001f);
		delete h;
	}
	// toward the eyes, with the rows as the cross products give them
	Player()->GetPhysics()->SetOrigin(from + kuVec3(40, 30, 0));
	Player()->isHarvesting = false;
	kuHarvestable* h = Harvest(body, {{"fx_orient", "player"}});
	kuMat3 axis;
	EXPECT_FALSE(h->GetFxOrientationAxis(axis));  // no harvesting player yet
	Touch(h, Player());
	ASSERT_TRUE(h->GetFxOrientationAxis(axis));
	kuVec3 d = Player()->GetEyePosition() - from;
	d.Normalize();
	const kuVec3 left = d.Cross(kuVec3(0, 1, 0));
	EXPECT_TRUE(axis[2].Compare(d, 0.001f));
	EXPECT_TRUE(axis[0].Compare(left, 0.001f));
	EXPECT_TRUE(axis[1].Compare(left.Cross(d), 0.001f));
	// without the weapon entity the weapon's orientation has none
	Player()->weapon.SetEntity(nullptr);
	kuHarvestable* armed = Harvest(body, {{"fx_orient", "weapon"}});
	Player()->isHarvesting = false;
	Touch(armed, Player());
	EXPECT_FALSE(armed->GetFxOrientationAxis(axis));
	Player()->weapon.SetEntity(weapon);
}

TEST_F(HarvestTest, TheIndependentReaderWalksTheHarvestRecordsToTheByte) {
	kuDict args = DollArgs("saved");
	args.Set("def_harvest_type", "harvest_stamina");
	kuAFEntity_Harvest* body =
	    static_cast<kuAFEntity_Harvest*>(gameLocal.SpawnEntityType(kuAFEntity_Harvest::Type, &args));
	kuEvent::ServiceEvents();
	kuEvent::ServiceEvents();
	kuHarvestable* h = body->GetHarvestable();
	ASSERT_NE(h, nullptr);
	Touch(h, Player());
	SaveFiles files;
	files.Write([&](kuSaveGame& save) {
		save.WriteObjectList();
		h->Save(&save);
		body->Save(&save);
	});
	const kuBounds& b = h->GetTrigger()->GetBounds();
	EXPECT_EQ(kuPythonTool::ReadSave(files, "--harvest", "harvest_save"),
	          std::string(va("harvestable size 10 give 1000 remove 2000 given 0 player %d start 10000 follow 1 fx 0 "
	                         "orient - parent %d\n",
	                         gameLocal.GetSpawnId(Player()), gameLocal.GetSpawnId(body))) +
	              va("trigger id 255 contents 0x0 bounds %.6g %.6g %.6g %.6g %.6g %.6g linked 1\n", b[0].x, b[0].y,
	                 b[0].z, b[1].x, b[1].y, b[1].z) +
	              va("harvest body %d\nend\n", gameLocal.GetSpawnId(h)));
}

}  // namespace
