// The figure entities over the generated ragdoll (tools/make_af_data.py): spawning a generic figure at its
// spawn pose, the spawn errors, the bounce sound's volume and throttle, gibbing and its throttle, dropped
// figures, the combat model, a head's forwarding to its body, a figure hanging by its bind constraints, the bind
// pose a spawn bind to a joint takes, and the save record read back.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "game/SaveGame.h"
#include "game/SysCvar.h"
#include "game/anim/AFEntity.h"
#include "game/anim/tests/ModelDefFixture.h"
#include "game/items/Item.h"
#include "game/physics/Clip.h"
#include "game/tests/GameTestSupport.h"
#include "game/tests/support/GameSaves.h"
#include "game/tests/support/SaveFiles.h"
#include "kulib/math/Angles.h"
#include "tests/support/HangGuard.h"

namespace {

class FigureEnvironment : public AnimEnvironment {
public:
	void SetUp() override {
		std::string base = fileSystem->RelativePathToOSPath("x", "fs_basepath").c_str();
		base.resize(base.size() - 1);
		ASSERT_EQ(system(("/usr/bin/python3 tools/make_af_data.py '" + base + "'").c_str()), 0);
		kuProbe::WriteFile("def/af_entity_test.def",
		                   "entityDef damage_test_gib { \"damage\" \"100\" }\n"
		                   "entityDef damage_test_nonsolid { \"gibNonSolid\" \"1\" }\n"
		                   "entityDef test_gib_piece {\n"
		                   "\t\"spawnclass\" \"kuAFEntity_Generic\" \"model\" \"anim_ragdoll\"\n"
		                   "\t\"articulatedFigure\" \"anim_ragdoll\" \"nodrop\" \"1\"\n"
		                   "}\n"
		                   "entityDef test_plain_piece { \"spawnclass\" \"kuAnimatedEntity\" \"origin\" \"7 7 7\" }\n"
		                   "entityDef test_prop_shot { \"spawnclass\" \"kuTestShot\" }\n"
		                   "entityDef test_prop_dud { \"spawnclass\" \"kuTestTarget\" }\n");
		kuProbe::WriteFile("af/af_test_no_origin.af",
		                   "articulatedFigure af_test_no_origin {\n"
		                   "\tbody \"torso\" { joint \"spine\" model box( ( -1, -1, -1 ), ( 1, 1, 1 ) ) }\n"
		                   "}\n");
		AnimEnvironment::SetUp();
	}
};

const testing::Environment* const environment = testing::AddGlobalTestEnvironment(new FigureEnvironment);

// Sounds started are recorded instead of played; only sounds its spawn arguments name start.
#define KU_SOUND_RECORDER                                                                                  \
	std::vector<std::string> sounds;                                                                       \
	bool StartSound(const char* soundName, int channel, int flags, bool broadcast, int* length) override { \
		if (spawnArgs.FindKey(soundName) == nullptr) {                                                     \
			return false;                                                                                  \
		}                                                                                                  \
		sounds.push_back(std::string(soundName) + " " + std::to_string(channel));                          \
		return true;                                                                                       \
	}

class kuTestRagdoll : public kuAFEntity_Generic {
public:
	CLASS_PROTOTYPE(kuTestRagdoll);
	void Spawn() {}
	KU_SOUND_RECORDER
};

class kuTestHeaded : public kuAFEntity_WithAttachedHead {
public:
	CLASS_PROTOTYPE(kuTestHeaded);
	void Spawn() {}
	KU_SOUND_RECORDER
};

// What reaches a body from its attachment.
class kuTestBody : public kuEntity {
public:
	CLASS_PROTOTYPE(kuTestBody);
	std::vector<std::string> calls;
	void Spawn() {}
	void Damage(kuEntity*, kuEntity*, const kuVec3&, const char* def, const float, const int location) override {
		calls.push_back(std::string("damage ") + def + " " + std::to_string(location));
	}
	void ApplyImpulse(kuEntity*, int id, const kuVec3&, const kuVec3&) override {
		calls.push_back("impulse " + std::to_string(id));
	}
	void AddForce(kuEntity*, int id, const kuVec3&, const kuVec3&) override {
		calls.push_back("force " + std::to_string(id));
	}
	void GetImpactInfo(kuEntity*, int id, const kuVec3&, impactInfo_s* info) override {
		calls.push_back("impact " + std::to_string(id));
	}
	void AddDamageEffect(const trace_s& collision, const kuVec3&, const char* def) override {
		calls.push_back(std::string("effect ") + def + " " + std::to_string(collision.contact.clipModelId));
	}
};

// A figure entity that only loads its figure, as vehicles and machines do.
class kuTestBareFigure : public kuAFEntity_Base {
public:
	CLASS_PROTOTYPE(kuTestBareFigure);
	void Spawn() { LoadAF(); }
};

CLASS_DECLARATION(kuAFEntity_Generic, kuTestRagdoll)
END_CLASS
CLASS_DECLARATION(kuAFEntity_Base, kuTestBareFigure)
END_CLASS
CLASS_DECLARATION(kuAFEntity_WithAttachedHead, kuTestHeaded)
END_CLASS
CLASS_DECLARATION(kuEntity, kuTestBody)
END_CLASS

class AFEntityTest : public ModelDefTest {
protected:
	void SetUp() override {
		ModelDefTest::SetUp();
		g_bloodEffects.SetBool(true);
		gameLocal.nextGibTime = 0;
	}
	void TearDown() override {
		g_bloodEffects.SetBool(true);
		ModelDefTest::TearDown();
	}
	// Both the clock and its time group, which event delivery selects again.
	static void SetTime(int t) {
		gameLocal.time = t;
		gameLocal.slowTimeGroup.time = t;
	}
	static kuDict FigureArgs(const char* name) {
		kuDict args;
		args.Set("name", name);
		args.Set("model", "anim_ragdoll");
		args.Set("articulatedFigure", "anim_ragdoll");
		return args;
	}
	template <class T>
	T* Spawn(const kuDict& args) {
		return static_cast<T*>(gameLocal.SpawnEntityType(T::Type, &args));
	}
	kuTestRagdoll* Doll(const char* name = "doll",
	                    std::initializer_list<std::pair<const char*, const char*>> extra = {}) {
		kuDict args = FigureArgs(name);
		for (const auto& [k, v] : extra) {
			args.Set(k, v);
		}
		return Spawn<kuTestRagdoll>(args);
	}
	static trace_s Hit(const kuVec3& normal) {
		trace_s tr = {};
		tr.fraction = 0.5f;
		tr.contact.normal = normal;
		tr.contact.entityNum = ENTITYNUM_WORLD;
		return tr;
	}
};

// The live entities spawned from a definition, by entity number.
std::vector<kuEntity*> FromDef(const char* defName) {
	std::vector<kuEntity*> found;
	for (kuEntity* ent : gameLocal.entities) {
		if (ent != nullptr && ent->entityDefNumber >= 0 && strcmp(ent->GetEntityDefName(), defName) == 0) {
			found.push_back(ent);
		}
	}
	return found;
}

// Those of now that were not in before.
std::vector<kuEntity*> Added(const std::vector<kuEntity*>& before, const std::vector<kuEntity*>& now) {
	std::vector<kuEntity*> added;
	for (kuEntity* ent : now) {
		if (std::find(before.begin(), before.end(), ent) == before.end()) {
			added.push_back(ent);
		}
	}
	return added;
}

float TotalMass(kuPhysics_AF* physics) {
	float m = 0.0f;
	for (int i = 0; i < physics->GetNumBodies(); i++) {
		m += physics->GetBody(i)->GetMass();
	}
	return m;
}

// ---- spawning

// The generic figure falls at once, or rests with "nodrop" until activated; its bodies stand at the spawn pose,
// rotated about the model origin first and moved by the spawn origin second.
TEST_F(AFEntityTest, AGenericFigureSpawnsAtItsPoseFallingOrAtRest) {
	kuAFEntity_Base* plain = Doll("plain");
	const kuVec3 pelvis = plain->GetAFPhysics()->GetOrigin(0);
	kuTestRagdoll* doll = Doll("turned", {{"origin", "100 20 30"}, {"angle", "90"}});
	EXPECT_TRUE(doll->IsActiveAF());
	EXPECT_EQ(doll->GetPhysics(), doll->GetAFPhysics());
	EXPECT_FALSE(doll->GetAFPhysics()->IsAtRest());
	EXPECT_TRUE(doll->flags.takeDamage);
	ASSERT_NE(doll->GetCombatModel(), nullptr);
	const kuVec3 want = pelvis * kuAngles(0, 90, 0).ToMat3() + kuVec3(100, 20, 30);
	const kuVec3 got = doll->GetAFPhysics()->GetOrigin(0);
	for (int i = 0; i < 3; i++) {
		EXPECT_NEAR(got[i], want[i], 1e-3f) << got.ToString(3) << " vs " << want.ToString(3);
	}

	kuTestRagdoll* still = Doll("still", {{"nodrop", "1"}, {"init_velocity", "0 0 50"}});
	EXPECT_TRUE(still->GetAFPhysics()->IsAtRest());
	still->ProcessEvent(&EV_Activate, static_cast<kuEntity*>(nullptr));
	EXPECT_FALSE(still->GetAFPhysics()->IsAtRest());
	EXPECT_NEAR(still->GetAFPhysics()->GetLinearVelocity(0).z, 50.0f, 1e-3f);
}

// An activated figure's delayed starting velocities come through the entity's own events, which a script
// calls alike.
TEST_F(AFEntityTest, DelayedStartingVelocitiesArriveThroughTheEntitysEvents) {
	SetTime(10000);
	kuTestRagdoll* doll = Doll("delayed", {{"nodrop", "1"},
	                                       {"init_velocity", "0 0 50"},
	                                       {"init_velocityDelay", "0.1"},
	                                       {"init_avelocity", "1 2 3"},
	                                       {"init_avelocityDelay", "0.2"}});
	doll->ProcessEvent(&EV_Activate, static_cast<kuEntity*>(nullptr));
	kuPhysics_AF* physics = doll->GetAFPhysics();
	EXPECT_EQ(physics->GetLinearVelocity(0), vec3_origin);
	SetTime(10100);
	kuEvent::ServiceEvents();
	EXPECT_EQ(physics->GetLinearVelocity(0), kuVec3(0, 0, 50));
	EXPECT_EQ(physics->GetAngularVelocity(0), vec3_origin);
	SetTime(10200);
	kuEvent::ServiceEvents();
	EXPECT_EQ(physics->GetAngularVelocity(0), kuVec3(1, 2, 3));

	const kuEventDef* set = kuEventDef::FindEvent("setLinearVelocity");
	ASSERT_NE(set, nullptr);
	EXPECT_EQ(set, &EV_SetLinearVelocity);
	doll->ProcessEvent(set, kuVec3(7, 0, 0));
	EXPECT_EQ(physics->GetLinearVelocity(0), kuVec3(7, 0, 0));
}

// A figure placed in the air falls from its first step: one that took that step without its weight found
// itself still and rested where it was spawned.
TEST_F(AFEntityTest, FiguresSpawnedInTheAirFallFromTheirFirstStep) {
	struct Case {
		const char* what;
		std::function<kuEntity*()> spawn;
	} cases[] = {
	    {"a generic figure",
	     [&] {
		     return Doll("generic", {{"origin", "0 0 60"}});
	     }},
	    {"a generic figure activated",
	     [&] {
		     kuTestRagdoll* doll = Doll("activated", {{"origin", "0 0 60"}, {"nodrop", "1"}});
		     doll->ProcessEvent(&EV_Activate, static_cast<kuEntity*>(nullptr));
		     return doll;
	     }},
	    {"a headed figure",
	     [&] {
		     kuDict args = FigureArgs("headed");
		     args.Set("def_head", "anim_ragdoll");
		     args.Set("head_joint", "head");
		     args.Set("origin", "0 0 60");
		     return Spawn<kuTestHeaded>(args);
	     }},
	    {"a figure that only loads it",
	     [&] {
		     kuDict args = FigureArgs("bare");
		     args.Set("origin", "0 0 60");
		     return Spawn<kuTestBareFigure>(args);
	     }},
	    {"a dropped chain",
	     [&] {
		     kuDict args;
		     args.Set("name", "chain");
		     args.Set("origin", "0 0 100");
		     args.Set("drop", "1");
		     return gameLocal.SpawnEntityType(kuChain::Type, &args);
	     }},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		kuEntity* ent = c.spawn();
		kuPhysics* physics = ent->GetPhysics();
		ASSERT_TRUE(physics->IsType(kuPhysics_AF::Type));
		const float top = physics->GetOrigin(0).z;
		SetTime(gameLocal.time + 16);
		ent->Think();
		EXPECT_FALSE(physics->IsAtRest());
		EXPECT_LT(physics->GetLinearVelocity(0).z, -5.0f);
		EXPECT_LT(physics->GetOrigin(0).z, top);
		delete ent;
	}
}

// A figure kept running stays on the physics list at rest; another one leaves it.
TEST_F(AFEntityTest, AKeptFigureRunsItsPhysicsAtRest) {
	for (bool keep : {false, true}) {
		kuTestRagdoll* doll = Doll(keep ? "kept" : "resting", {{"nodrop", "1"}});
		if (keep) {
			doll->KeepRunningPhysics();
		}
		doll->BecomeInactive(TF_PHYSICS);
		SetTime(gameLocal.time + 16);
		doll->Think();
		EXPECT_EQ((doll->thinkFlags & TF_PHYSICS) != 0, keep);
	}
}

// Only a positive "mass" replaces the declaration's masses, as the whole figure's mass.
TEST_F(AFEntityTest, OnlyAPositiveMassBecomesTheFiguresTotal) {
	kuTestRagdoll* plain = Doll("declared");
	SetTime(gameLocal.time + 16);
	plain->Think();
	const float declared = TotalMass(plain->GetAFPhysics());
	ASSERT_GT(declared, 0.0f);
	const struct {
		const char* mass;
		float want;
	} cases[] = {{"0", declared}, {"-5", declared}, {"50", 50.0f}};
	for (const auto& c : cases) {
		kuTestRagdoll* doll = Doll(va("m%s", c.mass), {{"mass", c.mass}});
		// the figure takes a new mass on its next step
		SetTime(gameLocal.time + 16);
		doll->Think();
		EXPECT_NEAR(TotalMass(doll->GetAFPhysics()), c.want, c.want * 1e-4f) << c.mass;
	}
}

TEST_F(AFEntityTest, SpawnErrorsNameTheEntity) {
	kuDict none;
	none.Set("name", "bare");
	none.Set("model", "anim_ragdoll");
	kuDict missing = FigureArgs("lost");
	missing.Set("articulatedFigure", "af_test_no_origin");
	kuDict badJoint = FigureArgs("neckless");
	badJoint.Set("def_head", "anim_ragdoll");
	badJoint.Set("head_joint", "neck");
	EXPECT_EQ(Error([&] { Spawn<kuAFEntity_Generic>(none); }), "Couldn't load af file on entity 'bare'");
	// the headed figure without a figure has no bodies for its physics: the same error
	EXPECT_EQ(Error([&] { Spawn<kuAFEntity_WithAttachedHead>(none); }), "Couldn't load af file on entity 'bare'");
	EXPECT_EQ(Error([&] { Spawn<kuAFEntity_Generic>(missing); }),
	          "kuAFEntity_Base::LoadAF: Couldn't load af file 'af_test_no_origin' on entity 'lost'");
	EXPECT_EQ(Error([&] { Spawn<kuAFEntity_WithAttachedHead>(badJoint); }),
	          "Joint 'neck' not found for 'head_joint' on 'neckless'");
}

// ---- bounce sounds

// Faster than 80 into the surface it plays, the volume growing as the root of (v - 80) / 120 up to 1 at 200;
// then nothing for 500 ms, and a throttled bounce does not move the window.
TEST_F(AFEntityTest, BouncesPlayWithTheirVolumeOncePerWindow) {
	const struct {
		float speed;
		bool plays;
		float volume;
	} cases[] = {{80.0f, false, 0},
	             {80.5f, true, std::sqrt(0.5f / 120.0f)},
	             {140.0f, true, std::sqrt(0.5f)},
	             {200.0f, true, 1.0f},
	             {900.0f, true, 1.0f}};
	int n = 0;
	for (const auto& c : cases) {
		kuTestRagdoll* doll = Doll(va("b%d", n++), {{"snd_bounce", "bounce_sound"}});
		doll->refSound.volume = -1.0f;
		SetTime(1000);
		EXPECT_FALSE(doll->Collide(Hit(kuVec3(0, 0, 1)), kuVec3(0, 0, -c.speed)));
		EXPECT_EQ(doll->sounds.size(), c.plays ? 1u : 0u) << c.speed;
		if (c.plays) {
			EXPECT_EQ(doll->sounds[0], "snd_bounce 0");
			EXPECT_NEAR(doll->refSound.volume, c.volume, 1e-5f) << c.speed;
			EXPECT_EQ(doll->GetNextBounceSoundTime(), 1500);
		}
	}
	kuTestRagdoll* doll = Doll("twice", {{"snd_bounce", "bounce_sound"}});
	SetTime(2000);
	doll->Collide(Hit(kuVec3(0, 0, 1)), kuVec3(0, 0, -300));
	SetTime(2400);
	doll->Collide(Hit(kuVec3(0, 0, 1)), kuVec3(0, 0, -300));
	EXPECT_EQ(doll->sounds.size(), 1u);
	EXPECT_EQ(doll->GetNextBounceSoundTime(), 2500);
	SetTime(2501);
	doll->Collide(Hit(kuVec3(0, 0, 1)), kuVec3(0, 0, -300));
	EXPECT_EQ(doll->sounds.size(), 2u);

	// a figure that is not active plays nothing
	kuDict args = FigureArgs("idle");
	args.Set("snd_bounce", "bounce_sound");
	kuAFEntity_Base* inactive = Spawn<kuAFEntity_Base>(args);
	EXPECT_FALSE(inactive->Collide(Hit(kuVec3(0, 0, 1)), kuVec3(0, 0, -300)));
	EXPECT_EQ(inactive->GetNextBounceSoundTime(), 0);
}

// ---- gibbing

// Below -20 health a figure with "gib" gibs: its sound plays once, and it is removed 4 s later.
TEST_F(AFEntityTest, DamageBelowMinusTwentyGibsOnlyWithGibSet) {
	const struct {
		int health;
		bool gib;
		bool gibbed;
	} cases[] = {{-20, true, false}, {-21, true, true}, {-500, false, false}};
	int n = 0;
	SetTime(5000);
	for (const auto& c : cases) {
		kuTestRagdoll* doll = Doll(va("g%d", n++), {{"gib", c.gib ? "1" : "0"}, {"snd_gibbed", "gib_sound"}});
		// the definition's 100 brings the health to the case's
		doll->health = c.health + 100;
		doll->Damage(nullptr, nullptr, kuVec3(1, 0, 0), "damage_test_gib", 1.0f, -1);
		EXPECT_EQ(doll->health, c.health);
		EXPECT_EQ(doll->IsGibbed(), c.gibbed) << c.health;
		EXPECT_EQ(doll->sounds, c.gibbed ? std::vector<std::string>{"snd_gibbed 0"} : std::vector<std::string>{});
		EXPECT_EQ(doll->noGrab, c.gibbed);
		if (c.gibbed) {
			EXPECT_EQ(doll->GetCombatModel()->IsLinked(), false);
			EXPECT_EQ(doll->GetAFPhysics()->GetContents(), CONTENTS_CORPSE);
			EXPECT_FLOAT_EQ(doll->GetRenderEntity()->materialParms[7], 5.0f);
		}
	}
	SetTime(gameLocal.time + 201);
	kuTestRagdoll* doll = Doll("removed", {{"gib", "1"}});
	const int spawnId = gameLocal.GetSpawnId(doll);
	doll->ProcessEvent(&EV_Gib, "damage_test_gib");
	EXPECT_TRUE(doll->IsGibbed());
	kuEvent::ServiceEvents();
	EXPECT_NE(gameLocal.EntityForSpawnId(spawnId), nullptr);
	SetTime(gameLocal.time + 4000);
	kuEvent::ServiceEvents();
	EXPECT_EQ(gameLocal.EntityForSpawnId(spawnId), nullptr);
}

// One figure gibs per 200 ms: another one within that time stays whole (but is still removed); with blood
// effects off a figure gibs without pieces or sound, and a second gib does nothing.
TEST_F(AFEntityTest, GibbingIsThrottledAndNeedsBloodEffectsForItsPieces) {
	SetTime(8000);
	kuTestRagdoll* first = Doll("first", {{"snd_gibbed", "s"}, {"def_dropgibAF", "test_gib_piece"}});
	kuTestRagdoll* second = Doll("second", {{"snd_gibbed", "s"}});
	first->Gib(kuVec3(0, 0, 1), "damage_test_gib");
	SetTime(8150);
	second->Gib(kuVec3(0, 0, 1), "damage_test_gib");
	EXPECT_TRUE(first->IsGibbed());
	EXPECT_FALSE(second->IsGibbed());
	EXPECT_EQ(first->sounds.size(), 1u);
	EXPECT_TRUE(second->sounds.empty());
	EXPECT_EQ(gameLocal.nextGibTime, 8200);
	EXPECT_EQ(FromDef("test_gib_piece").size(), 1u);
	EXPECT_EQ(Error([&] { Doll("unknown")->Gib(kuVec3(0, 0, 1), "damage_none_such"); }),
	          "Unknown damageDef 'damage_none_such'");

	g_bloodEffects.SetBool(false);
	SetTime(20000);
	kuTestRagdoll* quiet = Doll("quiet", {{"snd_gibbed", "s"}, {"def_dropgibAF", "test_gib_piece"}});
	quiet->Gib(kuVec3(0, 0, 1), "damage_test_gib");
	quiet->Gib(kuVec3(0, 0, 1), "damage_test_gib");
	EXPECT_TRUE(quiet->IsGibbed());
	EXPECT_TRUE(quiet->sounds.empty());
	EXPECT_EQ(FromDef("test_gib_piece").size(), 1u);
}

// Pieces fly apart: the first with minus the direction added, the second with it; a non-solid gib puts them to
// rest. A non-figure drop is spawned but not listed, and an empty drop skin leaves the dropper's skin.
TEST_F(AFEntityTest, DroppedFiguresArePosedListedAndThrown) {
	kuTestRagdoll* dropper = Doll("dropper", {{"origin", "40 0 0"},
	                                          {"def_dropgibAF", "test_gib_piece"},
	                                          {"def_dropgibAF2", "test_plain_piece"},
	                                          {"def_dropgibAF3", "test_gib_piece"},
	                                          {"skin_dropgib", ""}});
	const kuDeclSkin* skin = dropper->GetRenderEntity()->customSkin;
	kuList<kuEntity*> list;
	kuAFEntity_Base::DropAFs(dropper, "gib", &list);
	ASSERT_EQ(list.Num(), 2);
	EXPECT_EQ(dropper->GetRenderEntity()->customSkin, skin);
	for (kuEntity* piece : list) {
		EXPECT_TRUE(piece->IsType(kuAFEntity_Base::Type));
		EXPECT_NEAR(piece->GetPhysics()->GetOrigin().x, dropper->GetPhysics()->GetOrigin().x, 1e-3f);
	}
	ASSERT_EQ(FromDef("test_plain_piece").size(), 1u);
	EXPECT_NEAR(FromDef("test_plain_piece")[0]->GetPhysics()->GetOrigin().x, 7.0f, 1e-3f);

	SetTime(30000);
	kuTestRagdoll* gibber = Doll(
	    "gibber", {{"origin", "0 300 0"}, {"def_dropgibAF", "test_gib_piece"}, {"def_dropgibAF2", "test_gib_piece"}});
	const std::vector<kuEntity*> before = FromDef("test_gib_piece");
	gibber->SpawnGibs(kuVec3(0, 0, 1), "damage_test_gib");
	const std::vector<kuEntity*> pieces = Added(before, FromDef("test_gib_piece"));
	ASSERT_EQ(pieces.size(), 2u);
	kuEntity* a = pieces[0];
	kuEntity* b = pieces[1];
	// both pieces start at the figure's own centre's side: the vertical part is the direction's sign x 75
	EXPECT_LT(a->GetPhysics()->GetLinearVelocity().z, -50.0f + 75.0f);
	EXPECT_GT(b->GetPhysics()->GetLinearVelocity().z, a->GetPhysics()->GetLinearVelocity().z + 100.0f);
	EXPECT_TRUE(a->noGrab);
	EXPECT_TRUE(a->GetRenderEntity()->noShadowCasting);

	kuTestRagdoll* soft = Doll("soft", {{"origin", "0 -300 0"}, {"def_dropgibAF", "test_gib_piece"}});
	const std::vector<kuEntity*> kept = FromDef("test_gib_piece");
	soft->SpawnGibs(kuVec3(0, 0, 1), "damage_test_nonsolid");
	const std::vector<kuEntity*> resting = Added(kept, FromDef("test_gib_piece"));
	ASSERT_EQ(resting.size(), 1u);
	EXPECT_TRUE(resting[0]->GetPhysics()->IsAtRest());
	EXPECT_EQ(resting[0]->GetPhysics()->GetContents(), 0);
}

// ---- combat model and heads

TEST_F(AFEntityTest, CombatContentsAreSavedOnceAndAHiddenFigureStaysUnlinked) {
	kuTestRagdoll* doll = Doll();
	kuClipModel* combat = doll->GetCombatModel();
	ASSERT_NE(combat, nullptr);
	combat->SetContents(CONTENTS_BODY);
	doll->SetCombatContents(false);
	doll->SetCombatContents(false);
	EXPECT_EQ(combat->GetContents(), 0);
	doll->SetCombatContents(true);
	EXPECT_EQ(combat->GetContents(), CONTENTS_BODY);
	doll->SetCombatContents(true);
	EXPECT_EQ(combat->GetContents(), CONTENTS_BODY);

	doll->LinkCombat();
	EXPECT_TRUE(combat->IsLinked());
	doll->Hide();
	doll->UnlinkCombat();
	doll->Think();
	doll->LinkCombat();
	EXPECT_FALSE(combat->IsLinked());
	// a figure without a combat model ignores the switch
	kuAFEntity_Base* bare = Spawn<kuAFEntity_Base>(FigureArgs("bare"));
	bare->SetCombatContents(false);
	EXPECT_EQ(bare->GetCombatModel(), nullptr);
}

// A hit on a head at joint 5 reaches the body as clip-model number -6, and its damage at location 5; detached,
// damage goes nowhere.
TEST_F(AFEntityTest, AnAttachmentForwardsToItsBodyAtItsJoint) {
	kuDict none;
	none.Set("name", "body");
	kuTestBody* body = Spawn<kuTestBody>(none);
	body->spawnArgs.Set("bleed", "1");
	kuAFAttachment* head = static_cast<kuAFAttachment*>(gameLocal.SpawnEntityType(kuAFAttachment::Type, nullptr));
	head->SetBody(body, "anim_ragdoll", 5);
	EXPECT_TRUE(head->flags.takeDamage);
	EXPECT_STREQ(head->spawnArgs.GetString("bleed"), "1");
	impactInfo_s info;
	trace_s tr = Hit(kuVec3(0, 0, 1));
	tr.contact.clipModelId = 3;
	head->Damage(nullptr, nullptr, kuVec3(1, 0, 0), "damage_test_gib", 1.0f, 2);
	head->ApplyImpulse(nullptr, 0, kuVec3(0, 0, 0), kuVec3(1, 0, 0));
	head->AddForce(nullptr, 0, kuVec3(0, 0, 0), kuVec3(1, 0, 0));
	head->GetImpactInfo(nullptr, 0, kuVec3(0, 0, 0), &info);
	head->AddDamageEffect(tr, kuVec3(0, 0, -1), "damage_test_gib");
	EXPECT_EQ(body->calls, (std::vector<std::string>{"damage damage_test_gib 5", "impulse -6", "force -6", "impact -6",
	                                                 "effect damage_test_gib -6"}));
	head->SetCombatModel();
	EXPECT_EQ(head->GetCombatModel()->GetOwner(), body);
	head->ClearBody();
	EXPECT_EQ(head->GetBody(), nullptr);
	EXPECT_TRUE(head->IsHidden());
	body->calls.clear();
	head->Damage(nullptr, nullptr, kuVec3(1, 0, 0), "damage_test_gib", 1.0f, 2);
	EXPECT_TRUE(body->calls.empty());
}

// ---- binding

// A figure bound to a joint of its master hangs there by the constraints its "bindConstraint " keys name, and
// goes where the master goes; unbound, they are gone and it falls. Bound to the world it hangs where it is,
// which keeps no master, and binding again holds it by one set of constraints.
TEST_F(AFEntityTest, ABoundFigureHangsFromItsMastersJointUntilUnbound) {
	kuDict hookArgs;
	hookArgs.Set("name", "hook");
	hookArgs.Set("model", "anim_ragdoll");
	hookArgs.Set("origin", "0 0 0");
	kuAnimatedEntity* hook = Spawn<kuAnimatedEntity>(hookArgs);
	kuTestRagdoll* doll = Doll("hanging", {{"origin", "20 0 -60"}, {"bindConstraint hold", "ballAndSocket head head"}});
	kuPhysics_AF* phys = doll->GetAFPhysics();
	ASSERT_EQ(doll->GetPhysics(), phys);
	const int own = phys->GetNumConstraints();
	const kuAFBody* head = phys->GetBody("head");
	ASSERT_NE(head, nullptr);
	auto run = [&](kuEntity* teamMaster, int ticks) {
		for (int i = 0; i < ticks; i++) {
			gameLocal.previousTime = gameLocal.time;
			SetTime(gameLocal.time + 16);
			teamMaster->BecomeActive(TF_PHYSICS);
			teamMaster->RunPhysics();
		}
	};
	// where the constraint holds the figure, in the world
	auto anchor = [&] {
		const auto* hold = static_cast<const kuAFConstraint_BallAndSocketJoint*>(phys->GetConstraint("hold"));
		kuVec3 origin;
		kuMat3 axis;
		doll->GetMasterPosition(origin, axis);
		return origin + hold->GetAnchor() * axis;
	};

	doll->BindToJoint(hook, "head", true);
	ASSERT_EQ(doll->GetBindMaster(), hook);
	ASSERT_EQ(phys->GetNumConstraints(), own + 1);
	ASSERT_NE(phys->GetConstraint("hold"), nullptr);
	EXPECT_EQ(phys->GetConstraint("hold")->GetBody1(), head);
	const kuVec3 held = anchor();
	const float reach = (head->GetWorldOrigin() - held).Length();
	const float top = head->GetWorldOrigin().z;
	run(hook, 60);
	EXPECT_NEAR((head->GetWorldOrigin() - held).Length(), reach, 1.0f) << "it hangs on the anchor";
	EXPECT_GT(head->GetWorldOrigin().z, top - reach - 1.0f) << "and does not fall";

	// the master moves and the anchor with it
	hook->SetOrigin(kuVec3(16, 0, 0));
	run(hook, 60);
	const kuVec3 moved = anchor();
	EXPECT_TRUE(moved.Compare(held + kuVec3(16, 0, 0), 0.01f)) << moved.ToString(3);
	EXPECT_NEAR((head->GetWorldOrigin() - moved).Length(), reach, 1.0f);

	// bound again: the old constraints go first, so the new ones do not clash with them
	doll->BindToJoint(hook, "head", true);
	EXPECT_EQ(phys->GetNumConstraints(), own + 1);

	doll->Unbind();
	EXPECT_EQ(phys->GetNumConstraints(), own);
	EXPECT_EQ(phys->GetConstraint("hold"), nullptr);
	EXPECT_FALSE(doll->GetAF()->IsBound());
	const float hanging = head->GetWorldOrigin().z;
	run(doll, 30);
	EXPECT_LT(head->GetWorldOrigin().z, hanging - 50.0f) << "let go, it falls";

	// the world: no master, the constraints all the same, and binding twice leaves one set
	const kuVec3 here = head->GetWorldOrigin();
	doll->Bind(gameLocal.world, true);
	doll->Bind(gameLocal.world, true);
	EXPECT_EQ(doll->GetBindMaster(), nullptr);
	ASSERT_EQ(phys->GetNumConstraints(), own + 1);
	const kuVec3 pinned = anchor();
	const float slack = (here - pinned).Length();
	run(doll, 60);
	EXPECT_NEAR((head->GetWorldOrigin() - pinned).Length(), slack, 1.0f) << "it hangs where it was bound";
	doll->Unbind();
	EXPECT_EQ(phys->GetNumConstraints(), own) << "unbound from the world";
	delete doll;
	delete hook;
}

// Bound at spawn to a joint, an entity takes its place relative to the joint as it stands in the master's bind
// pose, frame 0 of its "bindanim" (or of its "anim" when there is no "bindanim"), rather than as the master
// stands; once the master animates the entity is carried from there. A pose the master lacks is an error.
TEST_F(AFEntityTest, ASpawnBindToAJointTakesTheMastersBindPose) {
	struct case_t {
		std::vector<std::pair<const char*, const char*>> hookKeys;
		bool posed;
		const char* error;
	};
	const case_t cases[] = {
	    {{}, false, nullptr},
	    {{{"bindanim", "walk"}}, true, nullptr},
	    {{{"anim", "walk"}}, true, nullptr},
	    {{{"bindanim", "walk"}, {"anim", "nosuch"}}, true, nullptr},
	    {{{"bindanim", ""}, {"anim", "walk"}}, false, nullptr},  // an empty "bindanim" still stands
	    {{{"bindanim", "nosuch"}}, false, "Anim 'nosuch' not found for bind on 'rider'"},
	};
	const kuVec3 spot(30, 10, 40);
	for (const case_t& c : cases) {
		SCOPED_TRACE(c.hookKeys.empty() ? "no pose" : std::string(c.hookKeys[0].first) + " " + c.hookKeys[0].second);
		kuDict hookArgs;
		hookArgs.Set("name", "hook");
		hookArgs.Set("model", "anim_ragdoll");
		hookArgs.Set("origin", "5 -5 0");
		hookArgs.Set("angle", "30");
		for (const auto& [k, v] : c.hookKeys) {
			hookArgs.Set(k, v);
		}
		kuAnimatedEntity* hook = Spawn<kuAnimatedEntity>(hookArgs);
		kuAnimator* animator = hook->GetAnimator();
		const int walk = animator->GetAnim("walk");
		const jointHandle_t hand = animator->GetJointHandle("Hand_L");
		ASSERT_GE(hand, 0);
		// the hand as the master stands, and in the bind pose
		kuVec3 standOrigin, poseOrigin;
		kuMat3 standAxis, poseAxis;
		ASSERT_TRUE(animator->GetJointTransform(hand, gameLocal.time, standOrigin, standAxis));
		ASSERT_TRUE(hook->GetJointTransformForAnim(hand, walk, 0, poseOrigin, poseAxis));
		ASSERT_GT((poseOrigin - standOrigin).Length(), 1.0f) << "the bind pose moves the hand";

		kuDict riderArgs;
		riderArgs.Set("name", "rider");
		riderArgs.Set("origin", spot.ToString(2));
		riderArgs.Set("bind", "hook");
		riderArgs.Set("bindToJoint", "Hand_L");
		kuTestBody* rider = Spawn<kuTestBody>(riderArgs);
		const std::string error = ErrorOf([] { kuEvent::ServiceEvents(); });
		if (c.error != nullptr) {
			EXPECT_EQ(error, c.error);
			delete rider;
			delete hook;
			continue;
		}
		ASSERT_EQ(error, "");
		ASSERT_EQ(rider->GetBindMaster(), hook);
		ASSERT_EQ(rider->GetBindJoint(), hand);

		// the rider's place in the joint's frame at the bind
		const kuMat3& renderAxis = hook->GetRenderEntity()->axis;
		const kuVec3& renderOrigin = hook->GetRenderEntity()->origin;
		const kuVec3 boundOrigin = c.posed ? poseOrigin : standOrigin;
		const kuMat3 boundAxis = (c.posed ? poseAxis : standAxis) * renderAxis;
		const kuVec3 local = (spot - (renderOrigin + boundOrigin * renderAxis)) * boundAxis.Transpose();

		// the master walks; 100 ms in, its hand has left both poses
		animator->PlayAnim(ANIMCHANNEL_ALL, walk, gameLocal.time - 84, 0);
		hook->BecomeActive(TF_PHYSICS);
		gameLocal.previousTime = gameLocal.time;
		SetTime(gameLocal.time + 16);
		hook->RunPhysics();
		kuVec3 nowOrigin;
		kuMat3 nowAxis;
		ASSERT_TRUE(animator->GetJointTransform(hand, gameLocal.time, nowOrigin, nowAxis));
		const kuVec3 want = renderOrigin + nowOrigin * renderAxis + local * (nowAxis * renderAxis);
		const kuVec3 got = rider->GetPhysics()->GetOrigin();
		EXPECT_TRUE(got.Compare(want, 0.01f)) << got.ToString(3) << " vs " << want.ToString(3);
		delete rider;
		delete hook;
	}
}

// The headed figure hangs its head on the joint; hiding hides both and unlinks both combat models, showing
// links both, gibbing hides the head, and the head goes with the body.
TEST_F(AFEntityTest, AHeadFollowsItsFiguresVisibilityAndGibbing) {
	kuDict args = FigureArgs("headed");
	args.Set("def_head", "anim_ragdoll");
	args.Set("head_joint", "head");
	args.Set("gib", "1");
	kuTestHeaded* doll = Spawn<kuTestHeaded>(args);
	kuAFAttachment* head = doll->GetHead();
	ASSERT_NE(head, nullptr);
	EXPECT_STREQ(head->GetName(), "headed_head");
	EXPECT_EQ(head->GetBody(), doll);
	EXPECT_EQ(head->GetBindMaster(), doll);
	ASSERT_NE(head->GetCombatModel(), nullptr);
	doll->Show();
	EXPECT_TRUE(doll->GetCombatModel()->IsLinked());
	EXPECT_TRUE(head->GetCombatModel()->IsLinked());
	doll->Hide();
	EXPECT_TRUE(head->IsHidden());
	EXPECT_FALSE(doll->GetCombatModel()->IsLinked());
	EXPECT_FALSE(head->GetCombatModel()->IsLinked());
	doll->Show();
	EXPECT_FALSE(head->IsHidden());
	EXPECT_TRUE(head->GetCombatModel()->IsLinked());

	SetTime(50000);
	doll->ProcessEvent(&EV_Gib, "damage_test_gib");
	EXPECT_TRUE(doll->IsGibbed());
	EXPECT_TRUE(head->IsHidden());
	const int headId = gameLocal.GetSpawnId(head);
	delete doll;
	kuEvent::ServiceEvents();
	EXPECT_EQ(gameLocal.EntityForSpawnId(headId), nullptr);

	// without a head it is a generic figure
	kuTestHeaded* plain = Spawn<kuTestHeaded>(FigureArgs("headless"));
	EXPECT_EQ(plain->GetHead(), nullptr);
	EXPECT_TRUE(plain->IsActiveAF());
}

// ---- save and restore

// Each class's record after its super class's, to the last byte of the independent reader.
TEST_F(AFEntityTest, TheIndependentReaderReadsEachFigureRecord) {
	kuDict savedArgs = FigureArgs("saved");
	savedArgs.Set("origin", "0 0 40");
	kuAFEntity_Generic* doll = Spawn<kuAFEntity_Generic>(savedArgs);
	doll->KeepRunningPhysics();
	kuDict args = FigureArgs("crowned");
	args.Set("def_head", "anim_ragdoll");
	args.Set("head_joint", "head");
	kuAFEntity_WithAttachedHead* headed = Spawn<kuAFEntity_WithAttachedHead>(args);
	for (kuAFEntity_Base* ent : {static_cast<kuAFEntity_Base*>(doll), static_cast<kuAFEntity_Base*>(headed)}) {
		std::string out;
		ASSERT_NO_FATAL_FAILURE(ReadAFRecord(ent, ent->GetAF(), "af_entity", out));
		EXPECT_NE(out.find("gibbable gibbed 0 combat 1 thrown 0\n"), std::string::npos) << out;
		if (ent == doll) {
			EXPECT_NE(out.find("figure entity 0 combat 1 spawn 0 0 40 1 0 0 0 1 0 0 0 1 bounce 0\n"), std::string::npos)
			    << out;
			EXPECT_NE(out.find("generic keepActive 1\n"), std::string::npos) << out;
		} else {
			EXPECT_NE(out.find(va("head %d\n", gameLocal.GetSpawnId(headed->GetHead()))), std::string::npos) << out;
		}
		EXPECT_EQ(out.substr(out.size() - 4), "end\n") << out;
	}
}

}  // namespace

namespace {

// A falling figure saved and restored goes on from the same pose with its combat model and its own fields.
TEST_F(AFEntityTest, ARestoredFigureGoesOnFromItsSavedState) {
	kuTestRagdoll* doll = Doll("faller", {{"origin", "0 0 60"}, {"snd_bounce", "s"}});
	doll->KeepRunningPhysics();
	for (int tick = 0; tick < 4; tick++) {
		SetTime(gameLocal.time + 16);
		doll->Think();
	}
	doll->Collide(Hit(kuVec3(0, 0, 1)), kuVec3(0, 0, -300));
	std::vector<kuVec3> poses;
	for (int i = 0; i < doll->GetAFPhysics()->GetNumBodies(); i++) {
		poses.push_back(doll->GetAFPhysics()->GetOrigin(i));
	}
	SaveFiles files;
	files.Write([&](kuSaveGame& save) {
		save.AddObject(doll);
		save.WriteObjectList();
	});
	const int bounce = doll->GetNextBounceSoundTime();
	delete doll;

	kuRestoreGame restore = files.Reader();
	restore.CreateObjects();
	restore.RestoreObjects();
	kuTestRagdoll* back = nullptr;
	for (int i = 0; i < restore.NumObjects(); i++) {
		if (restore.ObjectAt(i) != nullptr && restore.ObjectAt(i)->IsType(kuTestRagdoll::Type)) {
			back = static_cast<kuTestRagdoll*>(restore.ObjectAt(i));
		}
	}
	ASSERT_NE(back, nullptr);
	EXPECT_EQ(back->GetNextBounceSoundTime(), bounce);
	ASSERT_NE(back->GetCombatModel(), nullptr);
	EXPECT_TRUE(back->IsActiveAF());
	EXPECT_EQ(back->GetPhysics(), back->GetAFPhysics());
	ASSERT_EQ(back->GetAFPhysics()->GetNumBodies(), static_cast<int>(poses.size()));
	for (size_t i = 0; i < poses.size(); i++) {
		EXPECT_EQ(back->GetAFPhysics()->GetOrigin(static_cast<int>(i)), poses[i]) << i;
	}
	delete back;
}

}  // namespace

// ---- the animated prop

namespace {

// The shots a prop launches: when, from where and which way.
struct kuShotLog {
	int time;
	kuVec3 start;
	kuVec3 dir;
};
std::vector<kuShotLog> shotLog;

class kuTestShot : public kuProjectile {
public:
	CLASS_PROTOTYPE(kuTestShot);
	void Spawn() {}
	void Launch(const kuVec3& start, const kuVec3& dir, const kuVec3&, const float, const float, const float) override {
		shotLog.push_back({gameLocal.time, start, dir});
	}
};

class kuTestProp : public kuAnimated {
public:
	CLASS_PROTOTYPE(kuTestProp);
	void Spawn() {}
	KU_SOUND_RECORDER
};

// Who activated it, in order.
class kuTestTarget : public kuEntity {
public:
	CLASS_PROTOTYPE(kuTestTarget);
	std::vector<std::string> activations;
	void Spawn() {}
	void Event_Activate(kuEntity* activator) {
		activations.push_back(activator != nullptr ? activator->GetName() : "-");
	}
};

}  // namespace

CLASS_DECLARATION(kuProjectile, kuTestShot)
END_CLASS
CLASS_DECLARATION(kuAnimated, kuTestProp)
END_CLASS
CLASS_DECLARATION(kuEntity, kuTestTarget)
EVENT(EV_Activate, kuTestTarget::Event_Activate)
END_CLASS

namespace {

bool Contains(const std::vector<std::string>& lines, const std::string& text) {
	return std::any_of(lines.begin(), lines.end(),
	                   [&](const std::string& line) { return line.find(text) != std::string::npos; });
}

std::string Warnings() {
	std::string all;
	for (const std::string& w : testCommon.warnings) {
		all += w + "\n";
	}
	return all;
}

// The prop's script events, by name: their definitions are the class's own.
const kuEventDef& Event(const char* name) {
	const kuEventDef* ev = kuEventDef::FindEvent(name);
	EXPECT_NE(ev, nullptr) << name;
	return *ev;
}

class AnimatedPropTest : public AFEntityTest {
protected:
	void SetUp() override {
		AFEntityTest::SetUp();
		shotLog.clear();
		SetTime(1000);
		target = static_cast<kuTestTarget*>(gameLocal.SpawnEntityType(kuTestTarget::Type, nullptr));
		target->SetName("goal");
	}
	// Spawned through the game's errors.
	kuTestProp* SpawnProp(const char* name, std::initializer_list<std::pair<const char*, const char*>> keys) {
		kuDict args;
		args.Set("name", name);
		args.Set("model", "anim_prop");
		for (const auto& [k, v] : keys) {
			args.Set(k, v);
		}
		return Spawn<kuTestProp>(args);
	}
	kuTestProp* Prop(const char* name, std::initializer_list<std::pair<const char*, const char*>> keys) {
		kuDict args;
		args.Set("name", name);
		args.Set("model", "anim_prop");
		args.Set("target", "goal");
		for (const auto& [k, v] : keys) {
			args.Set(k, v);
		}
		kuTestProp* prop = nullptr;
		const std::string error = Error([&] { prop = Spawn<kuTestProp>(args); });
		if (error != "<no error>") {
			ADD_FAILURE() << error;
			throw kuException(error.c_str());
		}
		prop->FindTargets();
		return prop;
	}
	// The animation playing on every joint, 0 for none.
	static int Playing(kuAnimated* prop) { return prop->GetAnimator()->CurrentAnim(ANIMCHANNEL_ALL)->AnimNum(); }
	static void Activate(kuEntity* ent, kuEntity* by) { ent->ProcessEvent(&EV_Activate, by); }
	// Runs the clock to t, delivering what falls due on the way, step ms at a time.
	static void RunTo(int t, int step = 16) {
		while (gameLocal.time < t) {
			SetTime(std::min(t, gameLocal.time + step));
			kuEvent::ServiceEvents();
		}
	}
	kuTestTarget* target = nullptr;
};

// What a prop shows from spawn: hidden, cycling its start animation, or the first frame of its animation; a
// single animation shown or hidden at spawn blends in at once, a sequence keeps its blend.
TEST_F(AnimatedPropTest, ASpawnedPropIsHiddenCyclesOrShowsItsFirstFrame) {
	const struct {
		const char* what;
		std::initializer_list<std::pair<const char*, const char*>> keys;
		bool hidden;
		const char* playing;  // null: nothing
		int blend;
	} cases[] = {
	    {"hidden", {{"anim", "walk"}, {"hide", "1"}, {"blend_in", "6"}}, true, nullptr, 0},
	    {"hidden sequence",
	     {{"num_anims", "1"}, {"anim1", "walk"}, {"hide", "1"}, {"blend_in", "6"}},
	     true,
	     nullptr,
	     6},
	    {"start anim", {{"anim", "walk"}, {"start_anim", "idle"}, {"blend_in", "6"}}, false, "idle", 6},
	    {"first frame", {{"anim", "walk"}, {"blend_in", "6"}}, false, "walk", 0},
	    {"nothing", {{"blend_in", "6"}}, false, nullptr, 6},
	};
	int n = 0;
	for (const auto& c : cases) {
		SCOPED_TRACE(c.what);
		kuTestProp* prop = Prop(va("shown%d", n++), c.keys);
		EXPECT_EQ(prop->IsHidden(), c.hidden);
		EXPECT_EQ(Playing(prop), c.playing != nullptr ? prop->GetAnimator()->GetAnim(c.playing) : 0);
		EXPECT_EQ(prop->GetBlendFrames(), c.blend);
	}
	// the first frame stands still; the start animation cycles
	kuTestProp* still = Prop("still", {{"anim", "walk"}});
	EXPECT_EQ(still->GetAnimator()->CurrentAnim(ANIMCHANNEL_ALL)->GetFrameNumber(gameLocal.time + 500), 1);
}

// A sequence plays one animation per activation; past its end it hides and starts over.
TEST_F(AnimatedPropTest, ASequencePlaysOneAnimationPerActivationAndRewinds) {
	kuTestProp* prop = Prop("seq", {{"num_anims", "2"}, {"anim1", "idle"}, {"anim2", "walk"}});
	const int idle = prop->GetAnimator()->GetAnim("idle");
	const int walk = prop->GetAnimator()->GetAnim("walk");
	EXPECT_EQ(prop->GetAnimNum(), idle) << "the first of the sequence";
	const struct {
		int index;
		int playing;
		bool hidden;
	} steps[] = {{1, idle, false}, {2, walk, false}, {0, 0, true}, {1, idle, false}};
	for (const auto& s : steps) {
		SCOPED_TRACE(s.index);
		Activate(prop, target);
		EXPECT_EQ(prop->GetCurrentAnimIndex(), s.index);
		EXPECT_EQ(prop->IsHidden(), s.hidden);
		if (!s.hidden) {
			EXPECT_EQ(Playing(prop), s.playing);
		}
		EXPECT_EQ(prop->GetActivator(), target);
	}
}

// One animation runs per activation: another while it runs is ignored, and at its end the targets fire with the
// activator and it can run again; one that cycles for ever never ends.
TEST_F(AnimatedPropTest, ASingleAnimationIgnoresActivationsUntilItEndsAndFiresItsTargets) {
	kuTestProp* prop = Prop("once", {{"anim", "walk"}, {"cycle", "2"}});
	const int walk = prop->GetAnimator()->GetAnim("walk");
	const int length = prop->GetAnimator()->AnimLength(walk);
	ASSERT_GT(length, 0);
	Activate(prop, prop);
	EXPECT_TRUE(prop->IsActivated());
	EXPECT_EQ(Playing(prop), walk);
	const int started = gameLocal.time;
	RunTo(started + length);
	Activate(prop, target);
	EXPECT_EQ(prop->GetActivator(), prop) << "ignored while running";
	RunTo(started + 2 * length - 16);
	EXPECT_TRUE(target->activations.empty());
	RunTo(started + 2 * length);
	EXPECT_EQ(target->activations, std::vector<std::string>{"once"});
	EXPECT_FALSE(prop->IsActivated());
	Activate(prop, target);
	EXPECT_TRUE(prop->IsActivated());

	kuTestProp* forever = Prop("forever", {{"anim", "walk"}, {"cycle", "-1"}});
	target->activations.clear();
	Activate(forever, target);
	RunTo(gameLocal.time + 20 * length);
	EXPECT_TRUE(forever->IsActivated());
	EXPECT_TRUE(target->activations.empty() || target->activations == std::vector<std::string>{"goal"})
	    << "only the first prop's second run may end";
}

// "wait" 0 activates it at the first event service after spawn, by itself; "remove" takes it away after the
// last animation.
TEST_F(AnimatedPropTest, AWaitActivatesItselfAndRemoveTakesItAwayAtTheEnd) {
	kuTestProp* prop = Prop("waiter", {{"anim", "idle"}, {"wait", "0"}, {"remove", "1"}});
	const int spawnId = gameLocal.GetSpawnId(prop);
	EXPECT_FALSE(prop->IsActivated());
	SetTime(gameLocal.time + 16);
	kuEvent::ServiceEvents();
	ASSERT_TRUE(prop->IsActivated());
	EXPECT_EQ(prop->GetActivator(), prop);
	RunTo(gameLocal.time + prop->GetAnimator()->AnimLength(prop->GetAnimNum()) + 32);
	EXPECT_EQ(target->activations, std::vector<std::string>{"waiter"});
	EXPECT_EQ(gameLocal.EntityForSpawnId(spawnId), nullptr);
}

// Shots leave the launch joint toward the target joint, the first at once and each next one the frame delay
// (whole frames of 1/24 s) later.
TEST_F(AnimatedPropTest, LaunchedShotsLeaveTheJointOneFrameDelayApart) {
	const struct {
		int shots;
		float delay;
		std::vector<int> times;
	} cases[] = {{3, 12.0f, {0, 500, 1000}}, {2, 2.7f, {0, 83}}, {1, 5.0f, {0}}};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.delay);
		shotLog.clear();
		kuTestProp* prop = Prop(va("gun%d", c.shots), {{"snd_missile", "shot_sound"}});
		const int start = gameLocal.time;
		prop->ProcessEvent(&Event("launchMissiles"), "test_prop_shot", "boom", "Hand_L", "head", c.shots, c.delay);
		EXPECT_STREQ(prop->spawnArgs.GetString("projectilename"), "test_prop_shot");
		EXPECT_STREQ(prop->spawnArgs.GetString("missilesound"), "boom");
		RunTo(start + 2000, 1);
		ASSERT_EQ(shotLog.size(), c.times.size());
		kuVec3 hand, head;
		kuMat3 axis;
		prop->GetJointWorldTransform(prop->GetAnimator()->GetJointHandle("Hand_L"), gameLocal.time, hand, axis);
		prop->GetJointWorldTransform(prop->GetAnimator()->GetJointHandle("head"), gameLocal.time, head, axis);
		kuVec3 dir = head - hand;
		dir.Normalize();
		for (size_t i = 0; i < c.times.size(); i++) {
			EXPECT_EQ(shotLog[i].time - start, c.times[i]) << i;
			EXPECT_TRUE(shotLog[i].start.Compare(hand, 0.01f)) << shotLog[i].start.ToString(2);
			EXPECT_TRUE(shotLog[i].dir.Compare(dir, 0.001f)) << shotLog[i].dir.ToString(3);
		}
		EXPECT_EQ(std::count(prop->sounds.begin(), prop->sounds.end(), "snd_missile 6"),
		          static_cast<long>(c.times.size()));
	}

	// faults: an unknown projectile warns and launches nothing; an unknown launch joint is an error, an unknown
	// target joint only a warning; a definition that is no projectile is an error
	shotLog.clear();
	kuTestProp* prop = Prop("faulty", {});
	testCommon.Clear();
	prop->ProcessEvent(&Event("launchMissiles"), "no_such_shot", "", "Hand_L", "head", 1, 1.0f);
	EXPECT_TRUE(Contains(testCommon.warnings, "kuAnimated 'faulty' at (0 0 0): unknown projectile 'no_such_shot'"))
	    << Warnings();
	EXPECT_EQ(
	    Error([&] { prop->ProcessEvent(&Event("launchMissiles"), "test_prop_shot", "", "wing", "head", 1, 1.0f); }),
	    "Unknown joint 'wing'");
	EXPECT_TRUE(Contains(testCommon.warnings, "kuAnimated 'faulty' at (0 0 0): unknown launch joint 'wing'"));
	prop->ProcessEvent(&Event("launchMissiles"), "test_prop_shot", "", "Hand_L", "tail", 1, 1.0f);
	EXPECT_TRUE(Contains(testCommon.warnings, "kuAnimated 'faulty' at (0 0 0): unknown target joint 'tail'"));
	ASSERT_EQ(shotLog.size(), 1u);
	EXPECT_NEAR(shotLog[0].dir.Length(), 1.0f, 1e-4f) << "aimed along the launch joint";
	EXPECT_EQ(
	    Error([&] { prop->ProcessEvent(&Event("launchMissiles"), "test_prop_dud", "", "Hand_L", "head", 1, 1.0f); }),
	    "kuAnimated 'faulty' at (0 0 0): in 'launchMissiles' call 'test_prop_dud' is not an kuProjectile");
}

// Footsteps of either foot play "snd_footstep" on channel 3; the sound joint places sounds, or the origin
// without one.
TEST_F(AnimatedPropTest, FootstepsPlayOnChannelThreeFromTheSoundJoint) {
	kuTestProp* prop = Prop("walker", {{"snd_footstep", "step"}, {"sound_bone", "head"}, {"origin", "10 0 0"}});
	for (const kuEventDef* ev : {&EV_Footstep, &EV_FootstepLeft, &EV_FootstepRight}) {
		prop->ProcessEvent(ev);
	}
	EXPECT_EQ(prop->sounds, (std::vector<std::string>{"snd_footstep 3", "snd_footstep 3", "snd_footstep 3"}));
	kuVec3 origin, joint;
	kuMat3 axis;
	ASSERT_TRUE(prop->GetPhysicsToSoundTransform(origin, axis));
	prop->GetAnimator()->GetJointTransform(prop->GetSoundJoint(), gameLocal.time, joint, axis);
	EXPECT_TRUE(origin.Compare(joint, 1e-3f));

	testCommon.Clear();
	kuTestProp* deaf = Prop("deaf", {{"sound_bone", "nosuch"}});
	EXPECT_TRUE(
	    Contains(testCommon.warnings, "kuAnimated 'deaf' at (0 0 0): cannot find joint 'nosuch' for sound playback"))
	    << Warnings();
	EXPECT_FALSE(deaf->GetPhysicsToSoundTransform(origin, axis));
}

// A walking prop's frame commands reach it as it thinks: each footstep of the walk, of either foot, plays once
// a cycle on channel 3.
TEST_F(AnimatedPropTest, AWalkingPropsFootstepFramesPlayAsItThinks) {
	kuTestProp* prop = Prop("stepper", {{"anim", "walk"}, {"snd_footstep", "step"}, {"cycle", "2"}});
	const int length = prop->GetAnimator()->AnimLength(prop->GetAnimNum());
	Activate(prop, target);
	const int start = gameLocal.time;
	while (gameLocal.time < start + 2 * length) {
		gameLocal.previousTime = gameLocal.time;
		SetTime(gameLocal.time + 16);
		prop->Think();
	}
	// the walk steps at its frames 2 and 4
	EXPECT_EQ(prop->sounds,
	          (std::vector<std::string>{"snd_footstep 3", "snd_footstep 3", "snd_footstep 3", "snd_footstep 3"}));
}

// Names the animator lacks are the game's error at spawn and in "setAnimation"; a missing one in a sequence
// is a warning that still advances the index.
TEST_F(AnimatedPropTest, UnknownAnimationsAreErrorsOrInASequenceWarnings) {
	EXPECT_EQ(Error([&] {
		          SpawnProp("bad", {{"anim", "dance"}});
	          }),
	          "kuAnimated 'bad' at (0 0 0): cannot find anim 'dance'");
	EXPECT_EQ(Error([&] {
		          SpawnProp("bad2", {{"start_anim", "dance"}});
	          }),
	          "kuAnimated 'bad2' at (0 0 0): cannot find anim 'dance'");
	kuTestProp* prop = Prop("setter", {});
	EXPECT_EQ(prop->GetAnimNum(), 0);
	prop->ProcessEvent(&Event("setAnimation"), "walk");
	EXPECT_EQ(prop->GetAnimNum(), prop->GetAnimator()->GetAnim("walk"));
	EXPECT_EQ(Playing(prop), 0) << "nothing starts";
	EXPECT_EQ(Error([&] { prop->ProcessEvent(&Event("setAnimation"), "dance"); }),
	          "kuAnimated 'setter' at (0 0 0): cannot find anim 'dance'");

	kuTestProp* seq = Prop("seq", {{"num_anims", "2"}, {"anim1", "idle"}, {"anim2", "dance"}});
	Activate(seq, target);
	testCommon.Clear();
	Activate(seq, target);
	EXPECT_EQ(seq->GetCurrentAnimIndex(), 2);
	EXPECT_TRUE(Contains(testCommon.warnings, "missing anim 'dance' on seq")) << Warnings();
}

// The prop becomes a ragdoll once, only with a figure.
TEST_F(AnimatedPropTest, StartingTheRagdollNeedsAFigureAndHappensOnce) {
	kuTestProp* plain = Prop("plain", {});
	EXPECT_FALSE(plain->GetAF()->IsLoaded());
	EXPECT_FALSE(plain->StartRagdoll());
	kuTestProp* prop = Prop("doll", {{"ragdoll", "anim_ragdoll"}, {"origin", "0 0 40"}});
	ASSERT_TRUE(prop->GetAF()->IsLoaded());
	EXPECT_FALSE(prop->IsActiveAF());
	prop->ProcessEvent(&Event("startRagdoll"));
	EXPECT_TRUE(prop->IsActiveAF());
	EXPECT_EQ(prop->GetPhysics(), prop->GetAFPhysics());
	EXPECT_TRUE(prop->StartRagdoll());
	const float top = prop->GetAFPhysics()->GetOrigin(0).z;
	for (int tick = 0; tick < 20; tick++) {
		SetTime(gameLocal.time + 16);
		prop->Think();
	}
	EXPECT_LT(prop->GetAFPhysics()->GetOrigin(0).z, top) << "it falls";
}

// The prop's record after the gibbable's, to the reader's last byte; the achievement is not saved.
TEST_F(AnimatedPropTest, TheReaderReadsThePropsRecord) {
	kuDict args;
	for (const auto& [k, v] : {std::pair<const char*, const char*>{"name", "saved"},
	                           {"model", "anim_prop"},
	                           {"num_anims", "2"},
	                           {"anim1", "idle"},
	                           {"anim2", "walk"},
	                           {"blend_in", "6"},
	                           {"sound_bone", "head"},
	                           {"achievement", "3"}}) {
		args.Set(k, v);
	}
	kuAnimated* prop = Spawn<kuAnimated>(args);
	Activate(prop, target);
	std::string out;
	ASSERT_NO_FATAL_FAILURE(ReadAFRecord(prop, prop->GetAF(), "animated", out));
	EXPECT_NE(out.find(va("animated index 1 anims 2 anim %d blend 6 soundJoint %d activator %d activated 0\n",
	                      prop->GetAnimator()->GetAnim("idle"), prop->GetSoundJoint(), gameLocal.GetSpawnId(target))),
	          std::string::npos)
	    << out;
	EXPECT_EQ(out.substr(out.size() - 4), "end\n") << out;
}

}  // namespace

namespace {

// Out of memory anywhere in spawning a figure entity or the prop ends in the heap's error with nothing
// leaked; the last run spawns it whole.
TEST_F(AnimatedPropTest, SpawningSurvivesEachFailedAllocation) {
	const struct {
		const kuTypeInfo* type;
		const char* figureKey;
		const char* model;
	} cases[] = {{&kuAnimated::Type, "ragdoll", "anim_prop"},
	             {&kuAFEntity_Generic::Type, "articulatedFigure", "anim_ragdoll"},
	             {&kuAFEntity_WithAttachedHead::Type, "articulatedFigure", "anim_ragdoll"}};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.type->classname);
		int n = 0;
		// the declarations and models are parsed and loaded once first, by a whole spawn: their own failures
		// are their managers' to sweep
		const auto spawnOne = [&] {
			kuDict args;
			args.Set("name", va("swept%d", n++));
			args.Set("model", c.model);
			args.Set(c.figureKey, "anim_ragdoll");
			args.Set("anim", "walk");
			if (c.type == &kuAFEntity_WithAttachedHead::Type) {
				args.Set("def_head", "anim_ragdoll");
				args.Set("head_joint", "head");
			}
			kuEntity* ent = gameLocal.SpawnEntityType(*c.type, &args);
			const bool whole = ent != nullptr && static_cast<kuAFEntity_Base*>(ent)->GetAF()->IsLoaded();
			delete ent;
			return whole;
		};
		ASSERT_TRUE(spawnOne());
		const int runs = kuTestSweepAllocationFailures(spawnOne);
		EXPECT_GT(runs, 10);
	}
}

}  // namespace

namespace {

// The slots on a name's chain of the entity name hash, in order; a walk longer than the table is a loop.
std::vector<int> NameChain(const char* name) {
	std::vector<int> chain;
	const int hash = kuStr::Hash(name);
	for (int i = gameLocal.entityNameHash.First(hash); i != -1; i = gameLocal.entityNameHash.Next(i)) {
		chain.push_back(i);
		if (chain.size() > MAX_GENTITIES) {
			break;
		}
	}
	return chain;
}

// Out of memory anywhere in restoring the prop on its own, outside the entity table, abandons the load and
// leaves the name hash as it was: an entry left for the prop's slot made the next restore's name chain into
// itself, and deleting that prop never ended.
TEST_F(AnimatedPropTest, AnAbandonedRestoreLeavesNoNameInTheHash) {
	kuTestProp* prop = Prop("swept", {{"num_anims", "2"}, {"anim1", "idle"}, {"anim2", "walk"}});
	Activate(prop, target);
	const int slot = prop->entityNumber;
	SaveFiles files;
	files.Write([&](kuSaveGame& save) {
		save.AddObject(prop);
		save.WriteObjectList();
	});
	delete prop;
	const std::vector<int> before = NameChain("swept");
	const int baseObjects = kuClass::NumObjects();

	kuHangGuard guard("the prop's restore sweep");
	int run = 0;
	const int runs = kuTestSweepAllocationFailures([&] {
		guard.Step(++run);
		EXPECT_EQ(NameChain("swept"), before) << "left by run " << run - 1;
		if (testing::Test::HasFailure()) {
			return true;  // the sweep stops at a failure
		}
		files.Reopen();
		kuRestoreGame restore = files.Reader();
		try {
			restore.CreateObjects();
			restore.RestoreObjects();
		} catch (...) {
			restore.AbandonObjects();
			throw;
		}
		bool whole = restore.NumObjects() == 2 && restore.ObjectAt(1)->IsType(kuTestProp::Type);
		if (whole) {
			const kuTestProp* back = static_cast<const kuTestProp*>(restore.ObjectAt(1));
			whole = back->name == "swept" && back->entityNumber == slot && back->GetCurrentAnimIndex() == 1;
		}
		restore.DeleteObjects();
		return whole;
	});
	EXPECT_GT(runs, 10);
	EXPECT_EQ(NameChain("swept"), before);
	EXPECT_EQ(kuClass::NumObjects(), baseObjects);
	// and the name is the table's to give again
	kuTestProp* again = Prop("swept", {});
	EXPECT_EQ(gameLocal.FindEntity("swept"), again);
	delete again;
	EXPECT_EQ(gameLocal.FindEntity("swept"), nullptr);
	EXPECT_EQ(NameChain("swept"), before);
}

}  // namespace
