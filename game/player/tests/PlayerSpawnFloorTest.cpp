// Where a spawn and a teleport put the player on the movement map's floor:
// a spawn 5 over its spot, a teleport 0.25 over its point or, in single
// player, straight onto a floor close under it; and where the player comes to
// rest once it has fallen the rest of the way.

#include <gtest/gtest.h>

#include <cmath>

#include "game/tests/support/MoveGame.h"

namespace {

using namespace kuMoveGame;

class kuFloorCommon : public kuTestCommon {
public:
	bool multiplayer = false;
	bool IsMultiplayer() override { return multiplayer; }
};
kuFloorCommon roles;

const testing::Environment* const environment =
    testing::AddGlobalTestEnvironment(new kuGameTestEnvironment(&roles, [] { CopyMoveGameFiles(); }));

class PlayerSpawnFloorTest : public GameTest {
protected:
	float restZ = 0.0f;  // the height the player comes to rest at on the floor
	void SetUp() override {
		GameTest::SetUp();
		Run(Ticks(1.0f));
		ASSERT_LT(Phys().GetLinearVelocity().Length(), 1.0f) << "at rest";
		restZ = Phys().GetOrigin().z;
	}
	void TearDown() override {
		roles.multiplayer = false;
		GameTest::TearDown();
	}
	// Runs a second and expects the player at rest on the floor under (x, y).
	void ExpectSettlesAt(float x, float y, const char* what) {
		Run(Ticks(1.0f));
		const kuVec3 origin = Phys().GetOrigin();
		EXPECT_FLOAT_EQ(origin.x, x) << what;
		EXPECT_FLOAT_EQ(origin.y, y) << what;
		EXPECT_NEAR(origin.z, restZ, 0.01f) << what;
		EXPECT_TRUE(Phys().HasGroundContacts()) << what;
		EXPECT_LT(Phys().GetLinearVelocity().Length(), 1.0f) << what;
	}
};

TEST_F(PlayerSpawnFloorTest, ASpawnStartsFiveOverItsSpotAndFallsToTheFloor) {
	ASSERT_TRUE(Phys().HasGroundContacts()) << "the fixture's spawn has come to rest";
	EXPECT_NEAR(restZ, 0.0f, kuMoveMap::REST) << "on the floor top";
	const kuEntity* spot = gameLocal.FindEntity("info_player_start_1");
	ASSERT_NE(spot, nullptr);
	// from elsewhere, moving, to see the spawn of a restart put it back
	Place(kuVec3(64, 32, 0));
	Phys().SetLinearVelocity(kuVec3(0, 0, 200));
	ASSERT_EQ(Error([&] { Player()->Restart(); }), "<no error>");
	// placed 5 over its spot and stopped; the spawn's own think has it fall for one tick from there
	const kuVec3 placed = spot->GetPhysics()->GetOrigin() + kuVec3(0, 0, 5);
	const kuVec3 origin = Phys().GetOrigin();
	const kuVec3 velocity = Phys().GetLinearVelocity();
	EXPECT_EQ(kuVec3(origin.x, origin.y, 0), kuVec3(placed.x, placed.y, 0));
	EXPECT_TRUE(origin.z < placed.z && origin.z > placed.z - 1.0f) << origin.z;
	EXPECT_EQ(kuVec3(velocity.x, velocity.y, 0), vec3_origin);
	EXPECT_TRUE(velocity.z < 0.0f && velocity.z > -50.0f) << velocity.z;
	// a fall of a few units takes a few ticks
	Run(10);
	EXPECT_NEAR(Phys().GetOrigin().z, restZ, 0.01f);
	ExpectSettlesAt(spot->GetPhysics()->GetOrigin().x, spot->GetPhysics()->GetOrigin().y, "spawned");
}

TEST_F(PlayerSpawnFloorTest, ATeleportLiftsItsPointAndASinglePlayerLandsOnAFloorCloseUnderIt) {
	struct case_t {
		const char* what;
		bool multiplayer;
		bool falling;  // in the air when it leaves, so it knows of no floor under it
		float height;  // of the point it is sent to, over the floor top
		float after;   // its height right after, unless it has landed
		bool landed;   // right after, at rest height
	};
	const case_t cases[] = {
	    {"standing: 0.25 over the point", false, false, 0.0f, 0.25f, false},
	    {"falling, 10 over the floor: onto it", false, true, 10.0f, 0.0f, true},
	    {"falling, 15.5 over the floor: within reach", false, true, 15.5f, 0.0f, true},
	    {"falling, 20 over the floor: out of reach", false, true, 20.0f, 20.25f, false},
	    {"multiplayer, falling, 10 over the floor: lifted only", true, true, 10.0f, 10.25f, false},
	    {"multiplayer, standing: 0.25 over the point", true, false, 0.0f, 0.25f, false},
	};
	for (const case_t& c : cases) {
		roles.multiplayer = c.multiplayer;
		Place(kuVec3(0, 0, 0));
		if (c.falling) {
			Phys().SetOrigin(kuVec3(0, 0, 200));
			Run(1);
			ASSERT_FALSE(Phys().HasGroundContacts()) << c.what;
		} else {
			ASSERT_TRUE(Phys().HasGroundContacts()) << c.what;
		}
		ASSERT_EQ(Error([&] { Player()->Teleport(kuVec3(64, 32, c.height), kuAngles(0, 90, 0), nullptr); }),
		          "<no error>")
		    << c.what;
		const kuVec3 origin = Phys().GetOrigin();
		EXPECT_FLOAT_EQ(origin.x, 64.0f) << c.what;
		EXPECT_FLOAT_EQ(origin.y, 32.0f) << c.what;
		if (c.landed) {
			EXPECT_NEAR(origin.z, restZ, 0.01f) << c.what;
		} else {
			EXPECT_FLOAT_EQ(origin.z, c.after) << c.what;
		}
		EXPECT_EQ(Phys().GetLinearVelocity(), vec3_origin) << c.what;
		EXPECT_FLOAT_EQ(Player()->viewAngles.yaw, 90.0f) << c.what;
		ExpectSettlesAt(64.0f, 32.0f, c.what);
	}
}

}  // namespace
