// Player physics state: setters and queries, knock-back, impulses, pushes
// (downward parts, the abnormal-velocity limit, other clients' players), the
// client pusher lock, placement and binding, the snapshot read by an
// independent bit reader, client interpolation and its divergence snap, and
// the save record walked by an independent reader.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>

#include "framework/console/CVarSystem.h"
#include "game/SaveGame.h"
#include "game/items/Moveable.h"
#include "game/physics/Physics_RigidBody.h"
#include "game/physics/tests/MoveMap.h"
#include "game/physics/tests/SaveReaderTool.h"
#include "game/physics/tests/SnapshotTool.h"
#include "game/player/Player.h"
#include "game/tests/support/SaveFiles.h"
#include "kulib/BitMsg.h"
#include "tests/support/TestCommon.h"

CLASS_DECLARATION(kuEntity, kuMovePlayerProbe)
END_CLASS
CLASS_DECLARATION(kuActor, kuMoveMonsterProbe)
END_CLASS

// A moveable crate the player pushes aside.
class kuMovePushCrate : public kuMoveable {
public:
	CLASS_PROTOTYPE(kuMovePushCrate);
	kuPhysics_RigidBody body;
	// The body is a member, so it is destroyed before the base class destructor runs; letting go
	// of it here keeps the base from reaching a physics object that is already gone.
	~kuMovePushCrate() override { SetPhysics(nullptr); }
};
CLASS_DECLARATION(kuMoveable, kuMovePushCrate)
END_CLASS

namespace {

using namespace kuMoveMap;

// The engine core as a network client when the test says so.
class ClientCommon : public kuTestCommon {
public:
	// Tests flip this directly. TearDown sets it back, as the one instance below is shared by the
	// tests in this file.
	bool client = false;
	bool IsClient() override { return client; }
};
ClientCommon clientCommon;

// Registered while statics are initialised, before the tests run, and owned by gtest from then on.
// The constant serves to make the call happen; it gets the address of clientCommon, which is
// defined above it.
const testing::Environment* const environment =
    testing::AddGlobalTestEnvironment(new kuGameTestEnvironment(&clientCommon, CopyMoveFiles));

class PlayerState : public MoveMapTest {
protected:
	void TearDown() override {
		// Done here and not at the end of a test, because a failed ASSERT leaves the test body
		// early and would hand client mode on to the next test.
		clientCommon.client = false;
		MoveMapTest::TearDown();
	}
	// Saved by the pusher, moved by move, then told of the push over ms.
	static void Push(kuPhysics_Player& p, const kuVec3& move, int ms, bool abnormal = false) {
		// The saved state is the start of the push: the velocity comes from the distance between
		// it and the current place, divided by the time. Saving after the Translate would make
		// that distance zero. Example: 8 units in 16 ms give 8 / 0.016 = 500 a second.
		p.SaveState();
		p.Translate(move);
		if (abnormal) {
			p.SetPushedWithAbnormalVelocityHack(ms);
		} else {
			p.SetPushed(ms);
		}
	}
};

TEST_F(PlayerState, SettersAndQueries) {
	auto ent = Player(kuVec3(0, 0, 0));
	kuPhysics_Player& p = ent->phys;
	p.SetMaxStepHeight(18.0f);
	EXPECT_EQ(p.GetMaxStepHeight(), 18.0f);
	p.SetMovementType(PM_DEAD);
	EXPECT_EQ(p.GetCurrentState().movementType, PM_DEAD);
	EXPECT_FALSE(p.IsAtRest());
	EXPECT_EQ(p.GetRestStartTime(), -1);
	EXPECT_EQ(p.GetTime(), gameLocal.time);
	EXPECT_EQ(p.PlayerGetOrigin(), p.GetCurrentState().origin);

	impactInfo_s info;
	p.SetLinearVelocity(kuVec3(3, 4, 5));
	p.GetImpactInfo(0, vec3_origin, &info);
	// An inverse mass of 0.01 is a mass of 100, the same factor by which ImpulsesByTable turns an
	// impulse of 100 into a speed of 1.
	EXPECT_EQ(info.invMass, 0.01f);
	EXPECT_EQ(info.velocity, kuVec3(3, 4, 5));
	EXPECT_EQ(info.position, vec3_origin);

	// dead on the ground: slowed by 20 a tick, no control
	p.SetLinearVelocity(kuVec3(50, 0, 0));
	// The full forward move and the jump button are pressed so that they can be seen to do
	// nothing: the speed falls from 50 to 30 and no jump is noted.
	Step(p, 127, 0, BUTTON_JUMP, kuVec3(1, 0, 0));
	EXPECT_NEAR(p.GetLinearVelocity().x, 30.0f, 1e-3f);
	EXPECT_FALSE(p.HasJumped());
	EXPECT_EQ(p.GetBounds()[1].z, 20.0f) << "the dead height";
}

TEST_F(PlayerState, DebugMessagesNameTheMoveWhenSwitchedOn) {
	const struct {
		kuVec3 place;
		kuVec3 velocity;
		const char* message;
	} rows[] = {
	    {kuVec3(150, STEEP_Y, 62), vec3_origin, ":steep\n"},     // just above the steep ramp
	    {kuVec3(0, 0, 0.3f), kuVec3(0, 0, 300), ":kickoff\n"},   // leaving the floor
	    {kuVec3(176, STEEP_Y, 40), vec3_origin, ":allsolid\n"},  // inside the ramp
	};
	for (const auto& row : rows) {
		SCOPED_TRACE(row.message);
		auto ent = Player(kuVec3(0, 64, 0));
		kuPhysics_Player& p = ent->phys;
		// The silent pass goes first over the same place and velocity, so the message in the
		// second pass can be put down to the switch alone.
		for (const bool debug : {false, true}) {
			p.SetDebugLevel(debug);
			// Set again in both passes, since the steps of the silent pass may have moved the
			// player out of the situation the row describes.
			p.SetOrigin(row.place);
			p.SetLinearVelocity(row.velocity);
			// Without this, text printed by an earlier row or pass could be taken for this one's.
			clientCommon.prints.clear();
			bool seen = false;
			// The situation may take a few steps to arise. With debugging on, the loop ends at the
			// first hit; with it off, all ten steps have to stay silent.
			for (int i = 0; i < 10 && !seen; i++) {
				Step(p, 0, 0, 0, kuVec3(1, 0, 0));
				// The text sought is the value of c_pmove directly followed by the message, so the
				// search is made right after the step, with the number as that step left it.
				seen = clientCommon.prints.find(va("%i%s", c_pmove, row.message)) != std::string::npos;
			}
			EXPECT_EQ(seen, debug) << clientCommon.prints;
		}
	}
}

TEST_F(PlayerState, KnockBackOnlyWithoutARunningTimer) {
	auto ent = Player(kuVec3(0, 0, 0));
	kuPhysics_Player& p = ent->phys;
	p.SetKnockBack(300);
	EXPECT_EQ(p.GetCurrentState().movementFlags & PMF_TIME_KNOCKBACK, PMF_TIME_KNOCKBACK);
	EXPECT_EQ(p.GetCurrentState().movementTime, 300);
	// With 300 still on the timer the second call changes nothing, so repeated hits can't stretch
	// a knock-back: the time stays 300 and doesn't become 900.
	p.SetKnockBack(900);
	EXPECT_EQ(p.GetCurrentState().movementTime, 300) << "a running timer is kept";

	// during knock-back there is no ground friction
	p.SetLinearVelocity(kuVec3(200, 0, 0));
	// Uses the knock-back started above, so it has to stay after it. Ground friction would bring
	// the 200 down within this step.
	Step(p, 0, 0, 0, kuVec3(1, 0, 0));
	EXPECT_GE(p.GetLinearVelocity().x, 200.0f);
}

TEST_F(PlayerState, ImpulsesByTable) {
	const struct {
		pmtype_t type;
		kuVec3 impulse;
		kuVec3 change;
	} rows[] = {
	    {PM_NORMAL, kuVec3(100, 0, 300), kuVec3(1, 0, 3)},
	    {PM_SPECTATOR, kuVec3(0, -200, 0), kuVec3(0, -2, 0)},
	    {PM_NOCLIP, kuVec3(100, 0, 300), kuVec3(0, 0, 0)},
	};
	for (const auto& row : rows) {
		auto ent = Player(kuVec3(0, 0, 0));
		kuPhysics_Player& p = ent->phys;
		p.SetMovementType(row.type);
		// A start other than zero shows that the impulse is added to the speed and doesn't replace
		// it: in the first row z goes from 10 to 10 + 300 * 0.01 = 13. A spectator takes impulses
		// like a walking player, a noclip player takes none.
		p.SetLinearVelocity(kuVec3(10, 10, 10));
		p.ApplyImpulse(0, vec3_origin, row.impulse);
		EXPECT_TRUE(p.GetLinearVelocity().Compare(kuVec3(10, 10, 10) + row.change, 1e-4f)) << row.type;
	}
}

// The pushed velocity is the move divided by the time. In the second row -4 / 0.016 would be -250
// downward, which is dropped while the 500 sideways stays. For the abnormal kind the limit itself
// is already too much: 599 is taken whole, and 600 is dropped to zero instead of being cut down to
// the limit.
TEST_F(PlayerState, PushesByTable) {
	const struct {
		const char* name;
		kuVec3 move;
		int ms;
		bool abnormal;
		kuVec3 pushed;
	} rows[] = {
	    {"sideways", kuVec3(8, 0, 0), 16, false, kuVec3(500, 0, 0)},
	    {"downward part dropped", kuVec3(8, 0, -4), 16, false, kuVec3(500, 0, 0)},
	    {"upward part kept", kuVec3(0, 0, 4), 16, false, kuVec3(0, 0, 250)},
	    {"599 a second taken", kuVec3(599, 0, 0), 1000, true, kuVec3(599, 0, 0)},
	    {"600 a second dropped", kuVec3(600, 0, 0), 1000, true, kuVec3(0, 0, 0)},
	    {"no time: nothing", kuVec3(8, 0, 0), 0, false, kuVec3(0, 0, 0)},
	};
	for (const auto& row : rows) {
		SCOPED_TRACE(row.name);
		auto ent = Player(kuVec3(0, 0, 100));
		kuPhysics_Player& p = ent->phys;
		Push(p, row.move, row.ms, row.abnormal);
		EXPECT_TRUE(p.GetPushedLinearVelocity().Compare(row.pushed, 0.05f)) << p.GetPushedLinearVelocity().ToString();
		for (int i = 0; i < 3; i++) {
			// Checked by itself for the row of no time, where a division would give an infinity or
			// a NaN: a tolerance test written as "greater than" lets a NaN through.
			EXPECT_TRUE(std::isfinite(p.GetPushedLinearVelocity()[i]));
		}
		p.ClearPushedVelocity();
		EXPECT_EQ(p.GetPushedLinearVelocity(), vec3_origin);
	}

	// the move runs in the pusher's frame: ground friction acts on the speed against the pusher, and the
	// pushed velocity is added back and used up
	auto rider = Player(kuVec3(0, 0, 0));
	kuPhysics_Player& r = rider->phys;
	Push(r, kuVec3(8, 0, 0), 16);
	Step(r, 0, 0, 0, kuVec3(1, 0, 0));
	const float dt = static_cast<float>(gameLocal.time - gameLocal.previousTime) * 0.001f;
	// Against the pusher the standing rider moves at -500. Friction takes the share 6 * dt off
	// that, and adding the 500 back leaves 500 * 6 * dt. With a tick of 16 ms that is 48.
	EXPECT_NEAR(r.GetLinearVelocity().x, 500.0f * 6.0f * dt, 0.1f);
	EXPECT_EQ(r.GetPushedLinearVelocity(), vec3_origin) << "used up by the move";
}

TEST_F(PlayerState, PushingACrateSlowsByItsMassAndAboveNineHundredSeventyStops) {
	// the slow-down factor 1 - clamp(mass - 20, 0, 1000) / 950 is kept as tuned: 0 at 970 and negative
	// above, which turns the move against itself, and the slide move ends that as no move across gravity
	const struct {
		float mass;
		float speed;
	} rows[] = {{20.0f, 140.0f}, {495.0f, 70.0f}, {970.0f, 0.0f}, {1020.0f, 0.0f}, {5000.0f, 0.0f}};
	for (const auto& row : rows) {
		SCOPED_TRACE(row.mass);
		auto ent = Player(kuVec3(0, -200, 0));
		kuPhysics_Player& p = ent->phys;
		auto crate = std::make_unique<kuMovePushCrate>();
		gameLocal.RegisterEntity(crate.get(), -1, kuDict());
		crate->SetPhysics(&crate->body);
		crate->body.SetClipModel(new kuClipModel(kuTraceModel(kuBounds(kuVec3(-16, -16, -16), kuVec3(16, 16, 16)))),
		                         1.0f);
		crate->body.SetContents(CONTENTS_SOLID);
		crate->body.SetClipMask(CONTENTS_SOLID | CONTENTS_BODY);  // it collides with bodies, so they push it
		crate->body.SetGravity(kuVec3(0, 0, -GRAVITY));
		// Set after the clip model and its density, so that the mass of the row is the one in
		// force during the step.
		crate->body.SetMass(row.mass);
		// one unit ahead of the player's box, above the floor
		crate->body.SetOrigin(p.PlayerGetOrigin() + kuVec3(16 + 1 + 16, 0, 16.5f));
		const float crateX = crate->body.GetOrigin().x;
		p.SetLinearVelocity(kuVec3(140, 0, 0));
		Step(p, 127, 0, 0, kuVec3(1, 0, 0));
		EXPECT_GT(crate->body.GetOrigin().x, crateX) << "pushed aside";
		EXPECT_NEAR(p.GetLinearVelocity().x, row.speed, 0.05f);
		EXPECT_NEAR(p.GetLinearVelocity().y, 0.0f, 1e-3f);
	}
}

TEST_F(PlayerState, OnAClientOnlyTheLocalPlayerIsPushed) {
	auto local = Player(kuVec3(0, 0, 100));
	auto other = Player(kuVec3(0, 100, 100));
	clientCommon.client = true;
	const int otherNumber = other->entityNumber;
	// Asserted before any number is exchanged, so leaving the test here can't leave an entity with
	// a borrowed number.
	ASSERT_NE(otherNumber, gameLocal.GetLocalClientNum());
	const int localNumber = local->entityNumber;
	// Being local is decided by comparing entity numbers, so the test lends this player the local
	// client's number for the pushes. The old number goes back right after them, because the
	// entity was registered under it.
	local->entityNumber = gameLocal.GetLocalClientNum();  // this client's own player
	Push(local->phys, kuVec3(8, 0, 0), 16);
	Push(other->phys, kuVec3(8, 0, 0), 16);
	// The abnormal kind has a check of its own to pass, so the other player is pushed both ways;
	// both have to leave its pushed velocity at zero.
	Push(other->phys, kuVec3(8, 0, 0), 16, true);
	local->entityNumber = localNumber;
	EXPECT_TRUE(local->phys.GetPushedLinearVelocity().Compare(kuVec3(500, 0, 0), 0.05f));
	EXPECT_EQ(other->phys.GetPushedLinearVelocity(), vec3_origin);
}

TEST_F(PlayerState, ClientPusherLockBySituation) {
	auto ent = Player(kuVec3(0, 0, 0));
	kuPhysics_Player& p = ent->phys;
	// Starts as true so that the first call is seen to write the flag even when nothing has
	// changed.
	bool unlocked = true;
	// no contacts at all: the lock as it was, nothing just unlocked
	p.ClearContacts();
	EXPECT_FALSE(p.ClientPusherLocked(unlocked));
	EXPECT_FALSE(unlocked);

	// standing on a mover (any physics but the static kinds) locks
	auto mover = Monster(kuVec3(0, 300, 0));
	mover->phys.UseFlyMove(true);
	p.SetOrigin(mover->phys.GetOrigin() + kuVec3(0, 0, 68.2f));
	// The lock is judged by the contacts the player holds, and moving him doesn't gather new ones.
	// The assertion below keeps the test from passing on an empty contact list.
	p.EvaluateContacts();
	ASSERT_GT(p.GetNumContacts(), 0);
	EXPECT_TRUE(p.ClientPusherLocked(unlocked));
	EXPECT_FALSE(unlocked);

	// the spinning disks carry without locking
	mover->name = "cylinder_disk2";
	// Just the name differs from the call before; the contacts are the same. The exception hangs
	// on the name of the entity underfoot.
	EXPECT_FALSE(p.ClientPusherLocked(unlocked));
	mover->name = "platform";
	// Takes the lock again, which the next part needs: the flag reports the change from locked to
	// free, so there has to be a lock to let go.
	EXPECT_TRUE(p.ClientPusherLocked(unlocked));

	// onto the static floor: unlocked, and just so once
	p.SetOrigin(kuVec3(0, 0, 0.3f));
	p.EvaluateContacts();
	ASSERT_GT(p.GetNumContacts(), 0);
	EXPECT_FALSE(p.ClientPusherLocked(unlocked));
	EXPECT_TRUE(unlocked);
	// The same contacts asked about a second time: the flag marks the one call in which the lock
	// was released, not the state of being free.
	EXPECT_FALSE(p.ClientPusherLocked(unlocked));
	EXPECT_FALSE(unlocked);
}

// SetOrigin and Translate write the new place into the snapshot states too, so interpolation can't
// pull a player who was just placed back to where he stood. Rotate changes the current state and
// leaves the snapshot states as they were.
TEST_F(PlayerState, PlacementResetsTheSnapshotStatesAndRotationDoesNot) {
	auto ent = Player(kuVec3(0, 0, 0));
	kuPhysics_Player& p = ent->phys;
	p.SetOrigin(kuVec3(40, 0, 10));
	EXPECT_EQ(p.GetPreviousSnapshotState().origin, kuVec3(40, 0, 10));
	EXPECT_EQ(p.GetNextSnapshotState().origin, kuVec3(40, 0, 10));
	EXPECT_EQ(p.GetClipModel()->GetOrigin(), kuVec3(40, 0, 10));
	p.Translate(kuVec3(0, 5, 0));
	EXPECT_EQ(p.GetNextSnapshotState().origin, kuVec3(40, 5, 10));
	EXPECT_EQ(p.GetCurrentState().localOrigin, kuVec3(40, 5, 10));
	p.Rotate(kuRotation(vec3_origin, kuVec3(0, 0, 1), 90.0f));
	EXPECT_TRUE(p.PlayerGetOrigin().Compare(kuRotation(vec3_origin, kuVec3(0, 0, 1), 90.0f) * kuVec3(40, 5, 10), 1e-3f))
	    << p.PlayerGetOrigin().ToString();
	// The expected point above comes from the same rotation operator, so these two checks stand
	// apart from it: the distance to the origin stays at about 41.5, and the point has really
	// moved.
	EXPECT_NEAR(p.PlayerGetOrigin().Length(), kuVec3(40, 5, 10).Length(), 1e-3f);
	EXPECT_NE(p.PlayerGetOrigin(), kuVec3(40, 5, 10));
	EXPECT_EQ(p.GetNextSnapshotState().origin, kuVec3(40, 5, 10)) << "a rotation leaves them";
}

TEST_F(PlayerState, BoundItFollowsTheMasterAndAStepOfNoTimeKeepsTheVelocity) {
	auto lift = Monster(kuVec3(0, 300, 0));
	auto ent = Player(kuVec3(0, 300, 80));
	kuPhysics_Player& p = ent->phys;
	p.SetLinearVelocity(kuVec3(1, 2, 3));
	// A bound player is carried by the master's render origin, not by its physics. It has to be
	// right before Bind, which fixes the offset between the two; afterwards the test lifts the
	// render origin alone.
	lift->renderEntity.origin = lift->phys.GetOrigin();
	ent->Bind(lift.get(), false);
	const kuVec3 start = p.PlayerGetOrigin();
	lift->renderEntity.origin += kuVec3(0, 0, 16);
	EXPECT_TRUE(p.Evaluate(16, gameLocal.time + 16));
	EXPECT_TRUE(p.PlayerGetOrigin().Compare(start + kuVec3(0, 0, 16), 1e-3f));
	// The speed is worked out from the distance carried: 16 units in 16 ms are 1000 a second, in
	// place of the velocity set at the start.
	EXPECT_NEAR(p.GetLinearVelocity().z, 1000.0f, 0.1f);
	const kuVec3 carried = p.GetLinearVelocity();
	EXPECT_TRUE(p.Evaluate(0, gameLocal.time));
	EXPECT_EQ(p.GetLinearVelocity(), carried) << "never a division by zero";
	ent->Unbind();
}

TEST_F(PlayerState, SnapshotIs240BitsAndReadsBackThroughAnIndependentReader) {
	auto ent = Player(kuVec3(10, 20, 0));
	kuPhysics_Player& p = ent->phys;
	p.SetLinearVelocity(kuVec3(321.5f, -7.25f, 0.0f));
	unsigned char buffer[64];
	kuBitMsg msg;
	msg.InitWrite(buffer, sizeof(buffer));
	p.WriteToSnapshot(msg);
	// Three floats of 32 bits for the origin, three velocities of 16 bits and three floats for the
	// local origin: 96 + 48 + 96 = 240. A change of this layout has to reach the hand-written
	// messages in the tests below as well.
	EXPECT_EQ(static_cast<int>(sizeof(buffer)) * 8 - msg.GetRemainingWriteBits(), 240);

	const std::string json = kuSnapshotTool::Decode("player", buffer, msg.GetSize());
	const std::vector<int64_t> origin = kuSnapshotTool::Ints(json, "origin_bits");
	ASSERT_EQ(origin.size(), 3u);
	for (int i = 0; i < 3; i++) {
		// Compared as bit patterns, since the origin travels in full floats and must arrive
		// without any rounding.
		EXPECT_EQ(origin[i], kuSnapshotTool::Bits(p.PlayerGetOrigin()[i]));
	}
	EXPECT_EQ(kuSnapshotTool::Int(json, "bits_read"), 240);

	auto client = Player(kuVec3(0, 0, 0));
	kuBitMsg in;
	in.InitRead(buffer, msg.GetSize());
	client->phys.ReadFromSnapshot(in);
	const playerPState_s& next = client->phys.GetNextSnapshotState();
	EXPECT_EQ(next.origin, p.PlayerGetOrigin());
	EXPECT_TRUE(next.localOrigin.Compare(p.GetCurrentState().localOrigin, 1e-4f));
	const std::vector<int64_t> velocity = kuSnapshotTool::Ints(json, "velocity_bits");
	ASSERT_EQ(velocity.size(), 3u);
	for (int i = 0; i < 2; i++) {
		EXPECT_EQ(velocity[i], kuSnapshotTool::Bits(next.velocity[i])) << "the reader and the game agree";
		// The velocity is rounded to 16 bits, so the tolerance goes with its size: about 0.32 for
		// 321.5. For z, which is 0, it would be 0 too, and the loop leaves z out.
		EXPECT_NEAR(next.velocity[i], p.GetLinearVelocity()[i], std::fabs(p.GetLinearVelocity()[i]) / 1000.0f);
	}
	EXPECT_EQ(client->phys.GetClipModel()->GetOrigin(), next.origin) << "linked at the newest snapshot";
}

TEST_F(PlayerState, SnapshotValuesThatAreNotFiniteOrFarAwayAreNotTaken) {
	auto ent = Player(kuVec3(100, 50, 0));
	kuPhysics_Player& p = ent->phys;
	// A copy, not a reference: reading the snapshot below changes the state it comes from.
	const playerPState_s before = p.GetNextSnapshotState();
	const float nan = std::numeric_limits<float>::quiet_NaN();
	unsigned char buffer[64];
	kuBitMsg msg;
	msg.InitWrite(buffer, sizeof(buffer));
	// Written by hand in the order ReadFromSnapshot expects: origin, velocity, local origin. A
	// component that isn't finite keeps its earlier value, one by one, so a bad x doesn't cost a
	// good y. The -1e30 is finite and is held near the world bounds instead.
	msg.WriteFloat(nan);
	msg.WriteFloat(-1e30f);
	msg.WriteFloat(std::numeric_limits<float>::infinity());
	for (int i = 0; i < 3; i++) {
		msg.WriteBits(0, 16);
	}
	msg.WriteFloat(0.0f);
	msg.WriteFloat(nan);
	msg.WriteFloat(0.0f);
	kuBitMsg in;
	in.InitRead(buffer, msg.GetSize());
	p.ReadFromSnapshot(in);
	const playerPState_s& next = p.GetNextSnapshotState();
	const kuBounds& world = gameLocal.clip.GetWorldBounds();
	EXPECT_EQ(next.origin.x, before.origin.x);
	EXPECT_GE(next.origin.y, world[0].y - 1024.0f);
	EXPECT_EQ(next.origin.z, before.origin.z);
	EXPECT_EQ(next.localOrigin.y, before.localOrigin.y);
	for (int i = 0; i < 3; i++) {
		EXPECT_TRUE(std::isfinite(next.localOrigin[i]));
		EXPECT_TRUE(std::isfinite(p.GetClipModel()->GetOrigin()[i]));
	}
}

TEST_F(PlayerState, InterpolationAndTheDivergenceSnap) {
	const struct {
		float apart;
		bool snaps;
	} rows[] = {{70.0f, false}, {80.0f, true}};  // 4900 and 6400 against 5000
	for (const auto& row : rows) {
		SCOPED_TRACE(row.apart);
		auto ent = Player(kuVec3(0, 0, 0));
		kuPhysics_Player& p = ent->phys;
		const kuVec3 a(0, 0, 10), b(row.apart, 0, 10);
		// Two snapshots are needed to interpolate: reading b makes a the previous state and b the
		// next one.
		for (const kuVec3& at : {a, b}) {
			unsigned char buffer[64];
			kuBitMsg msg;
			msg.InitWrite(buffer, sizeof(buffer));
			for (int i = 0; i < 3; i++) {
				msg.WriteFloat(at[i]);
			}
			for (int i = 0; i < 3; i++) {
				msg.WriteFloat(at.x, PLAYER_VELOCITY_EXPONENT_BITS, PLAYER_VELOCITY_MANTISSA_BITS);
			}
			for (int i = 0; i < 3; i++) {
				msg.WriteFloat(0.0f);
			}
			kuBitMsg in;
			in.InitRead(buffer, msg.GetSize());
			p.ReadFromSnapshot(in);
		}
		// At a quarter of the way the 70 unit row stands at x = 17.5. The 80 unit row is too far
		// apart to glide and goes straight to b.
		EXPECT_TRUE(p.Interpolate(0.25f));
		if (row.snaps) {
			EXPECT_EQ(p.PlayerGetOrigin(), b);
			// The snap moves the previous state as well, so a later call has no gap left to
			// interpolate over.
			EXPECT_EQ(p.GetPreviousSnapshotState().origin, b);
		} else {
			EXPECT_TRUE(p.PlayerGetOrigin().Compare(a + (b - a) * 0.25f, 1e-4f));
		}
		EXPECT_EQ(p.GetClipModel()->GetOrigin(), b) << "the clip model sits at the newest";
	}
}

TEST_F(PlayerState, SaveRecordRoundTripsAndAnIndependentReaderWalksIt) {
	auto ent = Player(kuVec3(64, STAIRS_Y, 0));
	kuPhysics_Player& p = ent->phys;
	for (int i = 0; i < 10; i++) {
		Step(p, 127, 0, BUTTON_CROUCH, kuVec3(1, 0, 0));
	}
	// Set after the steps, so none of them can run the 123 ms down before the state is saved.
	p.SetKnockBack(123);
	auto monster = Monster(kuVec3(0, 0, 0));
	kuPhysics_Monster& m = monster->phys;
	m.SetDelta(kuVec3(3, 0, 0));
	m.SetMaxStepHeight(20.0f);
	m.UseFlyMove(true);

	SaveFiles files;
	files.Write([&](kuSaveGame& save) {
		// The object list comes first, then the two physics objects. The restore below has to
		// follow the same order: CreateObjects, then the player, then the monster.
		save.WriteObjectList();
		save.WriteStaticObject(p);
		save.WriteStaticObject(m);
	});
	const std::string out = kuPythonTool::ReadSave(files, "--actors", "actors");
	const playerPState_s& c = p.GetCurrentState();
	EXPECT_NE(out.find(va("player %.6g %.6g %.6g", c.origin.x, c.origin.y, c.origin.z)), std::string::npos) << out;
	EXPECT_NE(out.find("speeds 140 80 16 48 0"), std::string::npos) << out;
	EXPECT_NE(out.find("command 127 0 64"), std::string::npos) << out;
	EXPECT_NE(out.find("textures/move/floor"), std::string::npos) << out;
	// The 20 is the step height and the 3 0 0 the delta given to the monster above, so both are
	// seen to reach the file and not just the restored object.
	EXPECT_NE(out.find("walk 20 0.7 3 0 0 0 1 0 0 0 0"), std::string::npos) << out;
	EXPECT_NE(out.find("end"), std::string::npos) << out;

	kuPhysics_Player back;
	kuPhysics_Monster backMonster;
	kuRestoreGame restore = files.Reader();
	restore.CreateObjects();
	ASSERT_EQ(Error([&] {
		          restore.ReadStaticObject(back);
		          restore.ReadStaticObject(backMonster);
	          }),
	          "<no error>");
	const playerPState_s& r = back.GetCurrentState();
	EXPECT_EQ(r.origin, c.origin);
	EXPECT_EQ(r.velocity, c.velocity);
	EXPECT_EQ(r.movementFlags, c.movementFlags);
	EXPECT_EQ(r.movementTime, c.movementTime);
	EXPECT_TRUE(back.IsCrouching());
	EXPECT_EQ(back.GetMaxStepHeight(), 16.0f);
	EXPECT_EQ(back.GetPreviousSnapshotState().origin, vec3_origin) << "snapshot states are not saved";
	EXPECT_EQ(backMonster.GetMaxStepHeight(), 20.0f);
	EXPECT_EQ(backMonster.GetCurrentState().origin, m.GetCurrentState().origin);
}

TEST_F(PlayerState, RestoresUnderFailingAllocationsLeaveNothing) {
	auto ent = Player(kuVec3(0, 0, 0));
	auto monster = Monster(kuVec3(64, 0, 0));
	SaveFiles files;
	files.Write([&](kuSaveGame& save) {
		save.WriteObjectList();
		save.WriteStaticObject(ent->phys);
		save.WriteStaticObject(monster->phys);
	});
	const int runs = kuTestSweepAllocationFailures([&] {
		// Begins each run with freshly opened files, as a run that failed halfway has already read
		// part of them.
		files.Reopen();
		std::unique_ptr<kuPhysics_Player> player;
		std::unique_ptr<kuPhysics_Monster> walker;
		try {
			player = std::make_unique<kuPhysics_Player>();
			walker = std::make_unique<kuPhysics_Monster>();
		} catch (const kuAllocError&) {
			throw kuException("out of memory");
		}
		kuRestoreGame restore = files.Reader();
		restore.CreateObjects();
		restore.ReadStaticObject(*player);
		restore.ReadStaticObject(*walker);
		// A run counts as good when both clip models are there and the origin matches, so a
		// restore that swallowed a failure and came back half filled is noticed.
		return player->GetClipModel() != nullptr && walker->GetClipModel() != nullptr &&
		       player->PlayerGetOrigin() == ent->phys.PlayerGetOrigin();
	});
	// More than one run means that at least one allocation really was made to fail before a run
	// came through.
	EXPECT_GT(runs, 1);
}

}  // namespace
