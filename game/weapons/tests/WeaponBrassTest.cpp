// The brass a shipped weapon ejects from its view model's eject joint: the
// debris it throws, its velocities and their draws, and what stops it.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/SysCvar.h"
#include "game/anim/Anim_Blend.h"
#include "game/player/Player.h"
#include "game/tests/GameTestSupport.h"
#include "game/tests/support/BoxGame.h"
#include "game/tests/support/WeaponGame.h"
#include "game/weapons/Projectile.h"
#include "game/weapons/Weapon.h"
#include "renderer/models/ModelManager.h"

namespace {

using namespace kuBoxGame;

kuRenderModelManager*& realModels = kuWeaponGame::realModels;

const char* const brassDefs = R"(
entityDef weapon_brass { "inherit" "weapon_pistol" "def_ejectBrass" "debris_brass" "ejectBrassDelay" "-1" }
)";

const testing::Environment* const brassEnvironment =
    testing::AddGlobalTestEnvironment(new kuWeaponGame::Environment("def/weapon_brass.def", brassDefs));

class WeaponBrassTest : public GameTest {
protected:
	kuWeapon* weapon = nullptr;

	WeaponBrassTest() {
		renderModelManager = realModels;
		renderModelManager->Init();
	}
	~WeaponBrassTest() override { realModels->Shutdown(); }

	void SetUp() override {
		ASSERT_EQ(Error([&] { GameTest::SetUp(); }), "<no error>");
		ASSERT_EQ(Error([&] { LoadBox(); }), "<no error>");
		Player()->SetModel("anim_body");
		// the player's own weapon entity, made when it spawned
		weapon = Player()->weapon.GetEntity();
		ASSERT_NE(weapon, nullptr);
		Player()->inventory.ammo[1] = 100;
		ASSERT_EQ(Error([&] { weapon->GetWeaponDef("weapon_brass", 6); }), "<no error>");
		weapon->playerViewOrigin = kuVec3(0, 0, 40);
		weapon->playerViewAxis = mat3_identity;
		weapon->viewWeaponOrigin = kuVec3(0, 0, 40);
		weapon->viewWeaponAxis = mat3_identity;
		g_showBrass.SetBool(true);
		roles.Clear();
	}
	void TearDown() override {
		g_showBrass.SetBool(true);
		GameTest::TearDown();
	}
	static std::vector<kuDebris*> Brass() {
		std::vector<kuDebris*> list;
		for (kuEntity* ent = gameLocal.spawnedEntities.Next(); ent != nullptr; ent = ent->spawnNode.Next()) {
			if (ent->IsType(kuDebris::Type)) {
				list.push_back(static_cast<kuDebris*>(ent));
			}
		}
		return list;
	}
};

TEST_F(WeaponBrassTest, TheShellFliesFromTheEjectJointWithTheViewsVelocityAndARandomSpin) {
	ASSERT_NE(weapon->ejectJointView, -1);
	kuVec3 joint;
	kuMat3 jointAxis;
	ASSERT_TRUE(weapon->GetGlobalJointTransform(true, weapon->ejectJointView, joint, jointAxis));
	kuRandom r = gameLocal.random;
	const float z = 2.0f * r.RandomFloat() - 1.0f;
	const float y = 2.0f * r.RandomFloat() - 1.0f;
	const float x = 2.0f * r.RandomFloat() - 1.0f;
	weapon->ProcessEvent(&EV_Weapon_EjectBrass);
	const std::vector<kuDebris*> brass = Brass();
	ASSERT_EQ(brass.size(), 1u);
	kuDebris* shell = brass[0];
	EXPECT_EQ(shell->GetOwner(), Player());
	EXPECT_TRUE(shell->IsLaunched());
	EXPECT_EQ(shell->GetPhysics()->GetOrigin(), joint);
	EXPECT_EQ(shell->GetPhysics()->GetLinearVelocity(), kuVec3(40, 40, 40));
	// the spin set is 10 x the draws; the body reads it back through its world inertia, so its direction is
	// what shows the draws and their order (the shell's box is even in every direction)
	kuVec3 spin = shell->GetPhysics()->GetAngularVelocity();
	kuVec3 drawn(x, y, z);
	spin.Normalize();
	drawn.Normalize();
	EXPECT_NEAR(spin.x, drawn.x, 1e-3f);
	EXPECT_NEAR(spin.y, drawn.y, 1e-3f);
	EXPECT_NEAR(spin.z, drawn.z, 1e-3f);
	// the shipped shell ends on its fuse
	const int t = gameLocal.time;
	while (!Brass().empty() && gameLocal.time < t + 4000) {
		Tick();
	}
	EXPECT_TRUE(Brass().empty());
	EXPECT_GE(gameLocal.time - t, 2000);
}

TEST_F(WeaponBrassTest, NoBrassWithTheSwitchOffOrWithoutABrassDefinition) {
	g_showBrass.SetBool(false);
	weapon->ProcessEvent(&EV_Weapon_EjectBrass);
	EXPECT_TRUE(Brass().empty());
	g_showBrass.SetBool(true);
	weapon->brassDict.Clear();
	weapon->ProcessEvent(&EV_Weapon_EjectBrass);
	EXPECT_TRUE(Brass().empty());
}

}  // namespace
