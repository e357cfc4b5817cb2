// Falls on the movement map's floor: the landing's measure from the old
// speed and height, the soft and hard flags, the landing dip, the damage of
// each band in single player and multiplayer, and a rise that is no landing.

#include <gtest/gtest.h>

#include <cmath>

#include "game/physics/Clip.h"
#include "game/tests/support/MoveGame.h"

namespace {

using namespace kuMoveGame;

const char* const fallDefs = R"(
entityDef damage_softfall { "damage" "10" "knockback" "0" }
entityDef damage_hardfall { "damage" "25" "knockback" "0" }
entityDef damage_fatalfall { "damage" "95" "knockback" "0" }
)";

// Multiplayer only as the landing asks: the thresholds.
class kuFallCommon : public kuTestCommon {
public:
	bool multiplayer = false;
	bool IsMultiplayer() override { return multiplayer; }
};
kuFallCommon mp;

const testing::Environment* const environment = testing::AddGlobalTestEnvironment(new kuGameTestEnvironment(&mp, [] {
	CopyMoveGameFiles();
	WriteFile("def/falls.def", fallDefs);
}));

class PlayerFallTest : public GameTest {
protected:
	kuPlayer* P() { return Player(); }
	void SetUp() override {
		GameTest::SetUp();
		g_useDynamicProtection.SetBool(false);
	}
	void TearDown() override {
		mp.multiplayer = false;
		g_useDynamicProtection.SetBool(true);
		GameTest::TearDown();
	}
};

TEST_F(PlayerFallTest, FallsHurtByLandingSpeedModeAndWater) {
	ASSERT_TRUE(P()->physicsObj.HasGroundContacts()) << "the fixture settles on the floor";
	struct case_t {
		const char* what;
		bool mp;
		float delta;  // the landing's measure: speed squared / 10000
		bool soft;
		bool hard;
		int landChange;
		int health;
	};
	const case_t cases[] = {
	    {"too soft to note", false, 6.5f, false, false, 0, 100},
	    {"a soft landing", false, 7.5f, true, false, -8, 100},
	    {"soft damage", false, 35.0f, false, true, -16, 90},
	    {"hard damage", false, 50.0f, false, true, -24, 75},
	    {"fatal", false, 70.0f, false, true, -32, 5},
	    {"multiplayer: 50 is soft damage", true, 50.0f, false, true, -16, 90},
	};
	for (const case_t& c : cases) {
		mp.multiplayer = c.mp;
		P()->health = 100;
		P()->inventory.armor = 0;
		P()->landChange = 0;
		P()->SetScriptBool(kuPlayer::AI_DEAD, false);
		const kuVec3 origin = P()->physicsObj.GetOrigin();
		// landing where it stands: the impact speed is the old speed
		EXPECT_EQ(Error([&] { P()->CrashLand(origin, kuVec3(0, 0, -100.0f * std::sqrt(c.delta))); }), "<no error>");
		EXPECT_EQ(P()->GetScriptBool(kuPlayer::AI_SOFTLANDING), c.soft) << c.what;
		EXPECT_EQ(P()->GetScriptBool(kuPlayer::AI_HARDLANDING), c.hard) << c.what;
		EXPECT_EQ(P()->landChange, c.landChange) << c.what;
		EXPECT_EQ(P()->health, c.health) << c.what;
		EXPECT_EQ(P()->landTime, c.landChange != 0 ? gameLocal.time : P()->landTime) << c.what;
	}
	mp.multiplayer = false;
	P()->health = 100;
	P()->CrashLand(P()->physicsObj.GetOrigin(), kuVec3(0, 0, 100.0f));
	EXPECT_FALSE(P()->GetScriptBool(kuPlayer::AI_HARDLANDING)) << "rising";
}

// A landing that kills on a dry floor (delta 70), into water that reaches the feet, the waist or over the head: the
// water takes half of it, three quarters of it or all of it.
TEST_F(PlayerFallTest, WaterSoftensALandingAndOverTheHeadTakesItAll) {
	const kuBounds bounds = P()->physicsObj.GetBounds();
	const float waist = (bounds[1][2] - bounds[0][2]) * 0.5f;
	struct case_t {
		const char* what;
		float top;  // the water's surface above the origin
		int level;
		bool soft;
		bool hard;
		int landChange;
		int health;
	};
	const case_t cases[] = {
	    {"to the feet: soft damage", bounds[0][2] + 4.0f, 1, false, true, -16, 90},
	    {"to the waist: a soft landing", waist + 4.0f, 2, true, false, -8, 100},
	    {"over the head: no landing", bounds[1][2] + 8.0f, 3, false, false, 0, 100},
	};
	for (const case_t& c : cases) {
		SCOPED_TRACE(c.what);
		const kuVec3 origin = P()->physicsObj.GetOrigin();
		kuClipModel water(kuTraceModel(kuBounds(kuVec3(-64, -64, -16), kuVec3(64, 64, c.top))));
		water.SetContents(CONTENTS_WATER);
		water.Link(gameLocal.clip, gameLocal.world, 0, origin, mat3_identity);
		Run(1);
		ASSERT_EQ(P()->physicsObj.GetWaterLevel(), c.level);
		ASSERT_TRUE(P()->physicsObj.HasGroundContacts()) << "it stands on the floor under the water";
		P()->health = 100;
		P()->inventory.armor = 0;
		P()->landChange = 0;
		EXPECT_EQ(Error([&] { P()->CrashLand(P()->physicsObj.GetOrigin(), kuVec3(0, 0, -100.0f * std::sqrt(70.0f))); }),
		          "<no error>");
		EXPECT_EQ(P()->GetScriptBool(kuPlayer::AI_SOFTLANDING), c.soft);
		EXPECT_EQ(P()->GetScriptBool(kuPlayer::AI_HARDLANDING), c.hard);
		EXPECT_EQ(P()->landChange, c.landChange);
		EXPECT_EQ(P()->health, c.health);
		water.Unlink();
		Run(1);
	}
}

}  // namespace
