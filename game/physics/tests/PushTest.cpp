// The pusher in a box room: crates, stand-in actors, players and projectiles
// in the way of a sliding block, a lift and a turntable; what blocks, what is
// crushed, what rides along, and the undo of a push run.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "game/Entity.h"
#include "game/Game_local.h"
#include "game/ai/Actor.h"
#include "game/items/Moveable.h"
#include "game/physics/Clip.h"
#include "game/physics/Physics_Actor.h"
#include "game/physics/Physics_RigidBody.h"
#include "game/physics/Push.h"
#include "game/physics/tests/RigidBodyRoom.h"
#include "game/player/Player.h"
#include "game/tests/GameTestSupport.h"
#include "game/weapons/Projectile.h"
#include "kulib/geometry/TraceModel.h"
#include "renderer/materials/Material.h"
#include "tests/support/TestCommon.h"

namespace {

// A local static is built at first use, so it is ready whenever an entity writes to it. Crates and
// projectiles share this one log, and SetUp empties it so that a test can count its own entries.
std::vector<std::string>& Calls() {
	static std::vector<std::string> calls;
	return calls;
}

const float GRAVITY = 1066.0f;

}  // namespace

// A crate of the moveable kind with a rigid body; damage is written down, and may remove another entity.
class kuPushCrate : public kuMoveable {
public:
	CLASS_PROTOTYPE(kuPushCrate);
	kuPhysics_RigidBody body;
	// Points at the owner of another entity, not at the entity, so that Damage can destroy it and
	// leave the owner null for the test to see. The owner has to outlive this crate's last Damage
	// call.
	std::unique_ptr<kuEntity>* removesOnDamage = nullptr;
	~kuPushCrate() override { SetPhysics(nullptr); }
	void ApplyImpulse(kuEntity*, int id, const kuVec3& point, const kuVec3& impulse) override {
		// Handed straight to the body, so that an impulse from the pusher shows up unchanged as
		// velocity in FlagsByTable.
		GetPhysics()->ApplyImpulse(id, point, impulse);
	}
	void Damage(kuEntity* inflictor, kuEntity*, const kuVec3&, const char* damageDefName, const float,
	            const int location) override {
		// Written before the removal below, so the entry is there whatever that sets off. The
		// tests compare the whole string, for example "damage crate damage_crush by block loc -1".
		Calls().push_back(std::string("damage ") + name.c_str() + " " + damageDefName + " by " +
		                  (inflictor != nullptr ? inflictor->name.c_str() : "-") + " loc " + std::to_string(location));
		if (removesOnDamage != nullptr) {
			// Destroys the other entity while the pusher may still be working through its list,
			// which is the situation RemovalDuringThePushLeavesNoStaleEntity sets up.
			removesOnDamage->reset();
		}
	}
};
CLASS_DECLARATION(kuMoveable, kuPushCrate)
END_CLASS

// The same box, but not a moveable.
class kuPushBox : public kuEntity {
public:
	CLASS_PROTOTYPE(kuPushBox);
	kuPhysics_RigidBody body;
	~kuPushBox() override { SetPhysics(nullptr); }
};
CLASS_DECLARATION(kuEntity, kuPushBox)
END_CLASS

class kuPushProjectile : public kuProjectile {
public:
	CLASS_PROTOTYPE(kuPushProjectile);
	kuPhysics_RigidBody body;
	~kuPushProjectile() override { SetPhysics(nullptr); }
	// Reached through the event table below, not through a virtual call. It just writes the entry,
	// so the projectile still exists after the push.
	void Event_Explode() { Calls().push_back(std::string("explode ") + name.c_str()); }
};
CLASS_DECLARATION(kuProjectile, kuPushProjectile)
EVENT(EV_Explode, kuPushProjectile::Event_Explode)
END_CLASS

// Actor physics with the moves the player and monster physics give: the clip model is the pose.
class StandInActorPhysics : public kuPhysics_Actor {
public:
	void SetOrigin(const kuVec3& newOrigin, int = -1) override { Place(newOrigin, clipModel->GetAxis()); }
	void SetAxis(const kuMat3& newAxis, int = -1) override { Place(clipModel->GetOrigin(), newAxis); }
	void Translate(const kuVec3& translation, int = -1) override {
		Place(clipModel->GetOrigin() + translation, clipModel->GetAxis());
	}
	void Rotate(const kuRotation& rotation, int = -1) override {
		// Turns the position about the rotation's own origin and the axis by the same angle, so an
		// actor off the centre of a turntable is both carried round and turned.
		Place(rotation * clipModel->GetOrigin(), clipModel->GetAxis() * rotation.ToMat3());
	}
	// Holds a single pose: a second call replaces the first, and RestoreState goes back to the
	// latest one.
	void SaveState() override {
		savedOrigin = clipModel->GetOrigin();
		savedAxis = clipModel->GetAxis();
	}
	void RestoreState() override { Place(savedOrigin, savedAxis); }

private:
	kuVec3 savedOrigin;
	kuMat3 savedAxis;
	// The moves above all end here. Linking puts the model at its new pose and enters it in the
	// clip world in one call, so no separate origin can fall behind. It uses clipModel without a
	// check, so SetClipModel has to come before any move, as in Standing.
	void Place(const kuVec3& origin, const kuMat3& axis) { clipModel->Link(gameLocal.clip, self, 0, origin, axis); }
};

class kuPushActor : public kuActor {
public:
	CLASS_PROTOTYPE(kuPushActor);
	StandInActorPhysics actorPhysics;
	~kuPushActor() override { SetPhysics(nullptr); }
};
CLASS_DECLARATION(kuActor, kuPushActor)
END_CLASS

class kuPushPlayer : public kuPlayer {
public:
	CLASS_PROTOTYPE(kuPushPlayer);
	StandInActorPhysics actorPhysics;
	~kuPushPlayer() override { SetPhysics(nullptr); }
};
CLASS_DECLARATION(kuPlayer, kuPushPlayer)
END_CLASS

// Static physics that can say what stands on it.
class GroundedStatic : public kuPhysics_Static {
public:
	// The entity number that is said to stand on this block, whatever the real contacts are; -1
	// stands for none. It lets a test try the ground rule without stacking anything.
	int groundEntity = -1;
	int clipMask = 0;  // static physics has none; a mover's is what it clips against
	bool IsGroundEntity(int entityNum) const override { return entityNum == groundEntity; }
	void SetClipMask(int mask, int = -1) override { clipMask = mask; }
	int GetClipMask(int = -1) const override { return clipMask; }
};

class kuPushBlock : public kuEntity {
public:
	CLASS_PROTOTYPE(kuPushBlock);
	GroundedStatic block;
	~kuPushBlock() override { SetPhysics(nullptr); }
};
CLASS_DECLARATION(kuEntity, kuPushBlock)
END_CLASS

namespace {

const testing::Environment* const environment =
    testing::AddGlobalTestEnvironment(new kuGameTestEnvironment(&testCommon, CopyEngineMaterials));

using kuRigidRoom::ExpectVec;

template <class T>
std::unique_ptr<T> Registered(const char* name) {
	auto ent = std::make_unique<T>();
	ent->name = name;
	gameLocal.RegisterEntity(ent.get(), -1, kuDict());
	return ent;
}

template <class T>
std::unique_ptr<T> Crate(const char* name, const kuVec3& origin, float half = 16.0f) {
	auto ent = Registered<T>(name);
	ent->SetPhysics(&ent->body);
	ent->body.SetClipModel(
	    new kuClipModel(kuTraceModel(kuBounds(kuVec3(-half, -half, -half), kuVec3(half, half, half)))), 1.0f);
	ent->body.SetOrigin(origin);
	ent->body.SetGravity(kuVec3(0, 0, -GRAVITY));
	ent->body.SetContents(CONTENTS_SOLID);
	ent->body.SetClipMask(CONTENTS_SOLID);
	return ent;
}

template <class T>
std::unique_ptr<T> Standing(const char* name, const kuVec3& origin) {
	auto ent = Registered<T>(name);
	ent->SetPhysics(&ent->actorPhysics);
	ent->actorPhysics.SetClipModel(new kuClipModel(kuTraceModel(kuBounds(kuVec3(-8, -8, 0), kuVec3(8, 8, 32)))), 1.0f);
	ent->actorPhysics.SetOrigin(origin);
	ent->actorPhysics.SetGravity(kuVec3(0, 0, -GRAVITY));
	ent->actorPhysics.SetContents(CONTENTS_SOLID);
	ent->actorPhysics.SetClipMask(CONTENTS_SOLID);
	return ent;
}

std::unique_ptr<kuPushBlock> Block(const char* name, const kuVec3& origin, const kuBounds& bounds) {
	auto ent = Registered<kuPushBlock>(name);
	ent->SetPhysics(&ent->block);
	ent->block.SetClipModel(new kuClipModel(kuTraceModel(bounds)), 1.0f);
	ent->block.SetOrigin(origin);
	ent->block.SetContents(CONTENTS_SOLID);
	// Kept by GroundedStatic, as plain static physics holds no clip mask. It is what the pusher
	// itself runs into when it is moved with PUSHFL_CLIP.
	ent->block.SetClipMask(CONTENTS_SOLID);
	return ent;
}

// A 32 unit cube, the sliding block.
const kuBounds CUBE(kuVec3(-16, -16, -16), kuVec3(16, 16, 16));
// A flat platform 128 wide and 16 high.
const kuBounds PLATFORM(kuVec3(-64, -64, -8), kuVec3(64, 64, 8));

// A resting body finds its contacts along the way it would fall.
void Settle(kuPhysics_RigidBody& body) {
	body.SetLinearVelocity(kuVec3(0, 0, -1));
	body.EvaluateContacts();
	// The small fall served to find the contacts, which stay recorded. Left in place, the speed
	// would no longer be that of a resting body when the push begins.
	body.SetLinearVelocity(vec3_origin);
}

kuMat3 Yaw(float degrees) {
	return kuAngles(0, degrees, 0).ToMat3();
}

class PushTest : public kuRigidRoom::RoomTest {
protected:
	void SetUp() override {
		RoomTest::SetUp();
		// The log and the pusher both outlive a test, so entries and position records of the one
		// before have to go.
		Calls().clear();
		gameLocal.push.InitSavingPushedEntityPositions();
	}

	// Moves the pusher from where it is by the translation and to the axis, as a mover would.
	float Push(kuEntity* pusher, int flags, const kuVec3& translation, kuVec3& newOrigin,
	           const kuMat3& axis = mat3_identity) {
		const kuVec3 oldOrigin = pusher->GetPhysics()->GetOrigin();
		const kuMat3 oldAxis = pusher->GetPhysics()->GetAxis();
		newOrigin = oldOrigin + translation;
		kuMat3 newAxis = axis;
		return gameLocal.push.ClipPush(results, pusher, flags, oldOrigin, oldAxis, newOrigin, newAxis);
	}
	// Filled anew by each Push. A fraction of 1 means that the whole move was made, 0 that it was
	// blocked, with the blocker's entity number in contact.
	trace_s results;
};

TEST_F(PushTest, NothingMovesForANullMove) {
	auto block = Block("block", kuVec3(0, 0, 100), CUBE);
	auto crate = Crate<kuPushCrate>("crate", kuVec3(40, 0, 100));
	kuVec3 newOrigin(1, 2, 3);
	kuMat3 newAxis = mat3_identity;
	// The assignment among the arguments yields newOrigin itself, so ClipPush gets the variable,
	// now equal to the old origin, and not a temporary. Start and goal are the same, so the crate
	// nearby stays and no record is made.
	const float mass = gameLocal.push.ClipPush(results, block.get(), 0, kuVec3(0, 0, 100), mat3_identity,
	                                           newOrigin = kuVec3(0, 0, 100), newAxis);
	EXPECT_EQ(mass, 0.0f);
	EXPECT_EQ(results.fraction, 1.0f);
	ExpectVec(newOrigin, kuVec3(0, 0, 100));
	EXPECT_TRUE(newAxis == mat3_identity);
	EXPECT_EQ(gameLocal.push.GetNumPushedEntities(), 0);
	ExpectVec(crate->body.GetOrigin(), kuVec3(40, 0, 100));
}

TEST_F(PushTest, CrateIsPushedByThePartOfTheMoveAfterContact) {
	auto block = Block("block", kuVec3(50, 0, 100), CUBE);          // x 34..66
	auto crate = Crate<kuPushCrate>("crate", kuVec3(100, 0, 100));  // x 84..116
	kuVec3 newOrigin;
	const float mass = Push(block.get(), 0, kuVec3(30, 0, 0), newOrigin);
	EXPECT_EQ(results.fraction, 1.0f);
	ExpectVec(newOrigin, kuVec3(80, 0, 100));
	// The gap from 66 to 84 uses up 18 of the 30 units, and the remaining 12 take the crate from
	// 100 to 112. The tolerance leaves room for the small distance that traces keep from a
	// surface.
	ExpectVec(crate->body.GetOrigin(), kuVec3(112, 0, 100), 0.3f);
	EXPECT_FLOAT_EQ(mass, crate->body.GetMass());
	ASSERT_EQ(gameLocal.push.GetNumPushedEntities(), 1);
	EXPECT_EQ(gameLocal.push.GetPushedEntity(0), crate.get());
}

TEST_F(PushTest, WedgedCrateBlocksAndTheMoverGoesBack) {
	auto block = Block("block", kuVec3(200, 0, 100), CUBE);         // x 184..216
	auto crate = Crate<kuPushCrate>("crate", kuVec3(239, 0, 100));  // x 223..255, the wall at 256
	kuVec3 newOrigin;
	// The gap is 7, so the crate would have to give way by 9 but has a single unit left before the
	// wall. The block doesn't stop at the point of contact: the whole move is undone, with
	// fraction 0 and both back where they were.
	Push(block.get(), 0, kuVec3(16, 0, 0), newOrigin);
	EXPECT_EQ(results.fraction, 0.0f);
	EXPECT_EQ(results.contact.entityNum, crate->entityNumber);
	ExpectVec(newOrigin, kuVec3(200, 0, 100));
	ExpectVec(crate->body.GetOrigin(), kuVec3(239, 0, 100));
	EXPECT_TRUE(Calls().empty());
}

TEST_F(PushTest, CrushingDamagesTheBlockerAndGoesOn) {
	auto block = Block("block", kuVec3(200, 0, 100), CUBE);
	auto crate = Crate<kuPushCrate>("crate", kuVec3(239, 0, 100));
	kuVec3 newOrigin;
	// The same layout as the wedged crate, but with the flag the blocker takes damage once and no
	// longer counts. The block makes its full move and ends at 216, its side at 232, well into the
	// crate.
	Push(block.get(), PUSHFL_CRUSH, kuVec3(16, 0, 0), newOrigin);
	EXPECT_EQ(results.fraction, 1.0f);
	ExpectVec(newOrigin, kuVec3(216, 0, 100));
	ASSERT_EQ(Calls().size(), 1u);
	EXPECT_EQ(Calls()[0], "damage crate damage_crush by block loc -1");
}

TEST_F(PushTest, ProjectileInTheWayExplodesInsteadOfBlocking) {
	auto block = Block("door", kuVec3(200, 0, 100), CUBE);
	auto rocket = Crate<kuPushProjectile>("rocket", kuVec3(247, 0, 100), 8.0f);  // x 239..255
	kuVec3 newOrigin;
	// The rocket stands 23 units ahead, so a move of 30 needs 7 from it and the wall leaves 1. No
	// crush flag is given, yet the door completes its move: a projectile in the way is told to
	// explode.
	Push(block.get(), 0, kuVec3(30, 0, 0), newOrigin);
	EXPECT_EQ(results.fraction, 1.0f);
	ExpectVec(newOrigin, kuVec3(230, 0, 100));
	ASSERT_EQ(Calls().size(), 1u);
	EXPECT_EQ(Calls()[0], "explode rocket");
}

TEST_F(PushTest, LiftCarriesItsRiderDownButNotWhatFloatsAbove) {
	auto lift = Block("lift", kuVec3(0, 0, 50), PLATFORM);            // top at 58
	auto rider = Crate<kuPushCrate>("rider", kuVec3(-30, 0, 74.1f));  // resting on the top; a touch reads as inside
	auto above = Crate<kuPushCrate>("above", kuVec3(30, 0, 78));      // 4 above the top
	// Riding is decided by contacts, so they have to be found before the lift moves. The crate
	// called above has none and is left hanging when the platform sinks.
	Settle(rider->body);
	ASSERT_TRUE(rider->body.IsGroundClipModel(lift->entityNumber, 0));
	kuVec3 newOrigin;
	Push(lift.get(), 0, kuVec3(0, 0, -20), newOrigin);
	EXPECT_EQ(results.fraction, 1.0f);
	// The rider goes down by the full 20, from 74.1 to 54.1, although the platform moves away from
	// it and can't have pushed it.
	ExpectVec(rider->body.GetOrigin(), kuVec3(-30, 0, 54.1f), 0.3f);
	ExpectVec(above->body.GetOrigin(), kuVec3(30, 0, 78));
	ASSERT_EQ(gameLocal.push.GetNumPushedEntities(), 1);
	EXPECT_EQ(gameLocal.push.GetPushedEntity(0), rider.get());
}

TEST_F(PushTest, LiftGoingUpLiftsBothRiderAndWhatItReaches) {
	auto lift = Block("lift", kuVec3(0, 0, 50), PLATFORM);
	auto rider = Crate<kuPushCrate>("rider", kuVec3(-30, 0, 74.1f));
	auto above = Crate<kuPushCrate>("above", kuVec3(30, 0, 78));
	Settle(rider->body);
	kuVec3 newOrigin;
	Push(lift.get(), 0, kuVec3(0, 0, 20), newOrigin);
	EXPECT_EQ(results.fraction, 1.0f);
	ExpectVec(rider->body.GetOrigin(), kuVec3(-30, 0, 94.1f), 0.3f);
	// The top rises from 58 to 78, past the underside of this crate at 62, so it is lifted by the
	// part after contact, about 16. It ends level with the rider, which made the whole 20.
	ExpectVec(above->body.GetOrigin(), kuVec3(30, 0, 94.1f), 0.3f);
}

TEST_F(PushTest, RiderPressedAgainstTheCeilingBlocksTheLift) {
	auto lift = Block("lift", kuVec3(0, 0, 450), PLATFORM);          // top at 458, ceiling at 512
	auto rider = Crate<kuPushCrate>("rider", kuVec3(0, 0, 474.1f));  // top at 490.1
	Settle(rider->body);
	kuVec3 newOrigin;
	// The rider's top at 490.1 would have to reach 520.1, beyond the ceiling at 512. As with the
	// wedged crate, the 21.9 units still free are not used and the lift stays where it was.
	Push(lift.get(), 0, kuVec3(0, 0, 30), newOrigin);
	EXPECT_EQ(results.fraction, 0.0f);
	EXPECT_EQ(results.contact.entityNum, rider->entityNumber);
	ExpectVec(newOrigin, kuVec3(0, 0, 450));
}

// Each flag against a crate that is, or is not, a moveable and does, or does not, stand on the pusher.
TEST_F(PushTest, FlagsByTable) {
	const struct {
		int flags;
		bool moveable;
		bool onPusher;
		bool pushed;
		kuVec3 velocity;
	} cases[] = {
	    {0, true, false, true, kuVec3(0, 0, 0)},
	    {PUSHFL_APPLYIMPULSE, true, false, true, kuVec3(10, 0, 10)},
	    {PUSHFL_ONLYMOVEABLE, true, false, true, kuVec3(0, 0, 0)},
	    {PUSHFL_ONLYMOVEABLE, false, false, false, kuVec3(0, 0, 0)},
	    {0, false, false, true, kuVec3(0, 0, 0)},
	    {PUSHFL_NOGROUNDENTITIES, true, true, false, kuVec3(0, 0, 0)},
	    {PUSHFL_NOGROUNDENTITIES, true, false, true, kuVec3(0, 0, 0)},
	    {0x17, true, false, true, kuVec3(10, 0, 10)},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(testing::Message() << "flags " << c.flags << " moveable " << c.moveable << " on " << c.onPusher);
		// A new run for each row, as the records of the row before belong to entities that are
		// already gone.
		gameLocal.push.InitSavingPushedEntityPositions();
		auto block = Block("block", kuVec3(50, 0, 100), CUBE);
		std::unique_ptr<kuEntity> crate;
		kuPhysics_RigidBody* body;
		if (c.moveable) {
			auto made = Crate<kuPushCrate>("crate", kuVec3(100, 0, 100));
			body = &made->body;
			// Moving the unique pointer hands over the ownership and not the object, so body still
			// points into the same crate.
			crate = std::move(made);
		} else {
			auto made = Crate<kuPushBox>("crate", kuVec3(100, 0, 100));
			body = &made->body;
			crate = std::move(made);
		}
		if (c.onPusher) {
			// The crate really stands beside the block. Claiming it as a rider keeps the geometry
			// the same in all rows, so a different outcome comes from the flag.
			block->block.groundEntity = crate->entityNumber;
		}
		kuVec3 newOrigin;
		const float mass = Push(block.get(), c.flags, kuVec3(30, 0, 0), newOrigin);
		EXPECT_EQ(results.fraction, 1.0f);
		if (c.pushed) {
			ExpectVec(body->GetOrigin(), kuVec3(112, 0, 100), 0.3f);
			EXPECT_FLOAT_EQ(mass, body->GetMass());
			ExpectVec(body->GetLinearVelocity(), c.velocity, 1e-3f);
		} else {
			ExpectVec(body->GetOrigin(), kuVec3(100, 0, 100));
			EXPECT_EQ(mass, 0.0f);
		}
	}
}

TEST_F(PushTest, ClipFlagStopsThePusherAtTheWall) {
	auto block = Block("block", kuVec3(200, 0, 100), CUBE);  // x up to 216, the wall at 256
	kuVec3 newOrigin;
	Push(block.get(), PUSHFL_CLIP, kuVec3(60, 0, 0), newOrigin);
	EXPECT_LT(results.fraction, 1.0f);
	// The side at 216 has 40 units to the wall, so the block gets two thirds of its 60 and its
	// centre stops at 240. Here a partial move is the answer, unlike a blocked push, which gives
	// fraction 0.
	EXPECT_NEAR(results.endPos.x, 240.0f, 0.3f);
	// at the wall already: nothing moves at all
	block->block.SetOrigin(kuVec3(239.8f, 0, 100));
	Push(block.get(), PUSHFL_CLIP, kuVec3(10, 0, 0), newOrigin);
	EXPECT_EQ(results.fraction, 0.0f);
}

TEST_F(PushTest, NoclipPlayerIsNeverPushed) {
	// The walking pass proves that the layout does push: the box begins 26 units ahead, so a move
	// of 30 takes it 4 further, to 104. The noclip player stays, and the block goes through him
	// without being stopped.
	for (const bool noclip : {false, true}) {
		SCOPED_TRACE(noclip ? "noclip" : "walking");
		gameLocal.push.InitSavingPushedEntityPositions();
		auto block = Block("block", kuVec3(50, 0, 100), CUBE);
		auto player = Standing<kuPushPlayer>("player", kuVec3(100, 0, 84));  // x 92..108
		player->noclip = noclip;
		kuVec3 newOrigin;
		Push(block.get(), 0, kuVec3(30, 0, 0), newOrigin);
		EXPECT_EQ(results.fraction, 1.0f);
		ExpectVec(player->GetPhysics()->GetOrigin(), noclip ? kuVec3(100, 0, 84) : kuVec3(104, 0, 84), 0.3f);
	}
}

TEST_F(PushTest, TurntableTurnsItsRiderAndItsView) {
	auto table = Block("table", kuVec3(0, 0, 50), PLATFORM);  // top at 58
	auto actor = Standing<kuPushActor>("actor", kuVec3(32, 0, 58.1f));
	// Without contacts the actor wouldn't count as standing on the table; the assertion makes sure
	// of that before the turn.
	actor->actorPhysics.EvaluateContacts();
	ASSERT_TRUE(actor->actorPhysics.IsGroundClipModel(table->entityNumber, 0));
	actor->SetDeltaViewAngles(kuAngles(0, 10, 0));
	kuVec3 newOrigin;
	const float mass = Push(table.get(), 0, vec3_origin, newOrigin, Yaw(90));
	EXPECT_EQ(results.fraction, 1.0f);
	EXPECT_GT(mass, 0.0f);
	// A quarter turn about the table's centre takes (32, 0) to (0, 32). The box itself comes back
	// to the identity axis, as actors stay upright and aligned, and the turn goes into the view
	// instead: 10 + 90 = 100.
	ExpectVec(actor->actorPhysics.GetOrigin(), kuVec3(0, 32, 58.1f), 0.05f);
	EXPECT_TRUE(actor->actorPhysics.GetAxis() == mat3_identity);
	EXPECT_NEAR(actor->GetDeltaViewAngles().yaw, 100.0f, 1e-3f);

	// the undo puts back both the pose and the view
	gameLocal.push.RestorePushedEntityPositions();
	ExpectVec(actor->actorPhysics.GetOrigin(), kuVec3(32, 0, 58.1f));
	EXPECT_NEAR(actor->GetDeltaViewAngles().yaw, 10.0f, 1e-6f);
}

TEST_F(PushTest, ActorBoxTurnsBackUprightOrFailsAfterFourTries) {
	auto actor = Standing<kuPushActor>("actor", kuVec3(0, 0, 100));
	// upright already: nothing to do
	EXPECT_TRUE(gameLocal.push.RotateEntityToAxial(actor.get(), kuVec3(0, 0, 100)));
	// free to turn back about its own origin
	actor->actorPhysics.SetAxis(Yaw(30));
	EXPECT_TRUE(gameLocal.push.RotateEntityToAxial(actor.get(), kuVec3(0, 0, 100)));
	EXPECT_TRUE(actor->actorPhysics.GetAxis() == mat3_identity);
	ExpectVec(actor->actorPhysics.GetOrigin(), kuVec3(0, 0, 100), 1e-3f);

	// four posts on the diagonals clear the turned box but not the upright one's corners
	std::vector<std::unique_ptr<kuPushBlock>> posts;
	for (const float sx : {-1.0f, 1.0f}) {
		for (const float sy : {-1.0f, 1.0f}) {
			// The posts begin 7 units from the centre on both axes. The upright box has its
			// corners at 8 and 8 and cuts into them. Turned by 45 degrees, its corners point along
			// the axes at about 11.3, where there is no post, and its sides pass clear of the
			// posts' inner corners.
			posts.push_back(Block("post", kuVec3(13.5f * sx, 13.5f * sy, 116),
			                      kuBounds(kuVec3(-6.5f, -6.5f, -20), kuVec3(6.5f, 6.5f, 20))));
		}
	}
	actor->actorPhysics.SetAxis(Yaw(45));
	EXPECT_FALSE(gameLocal.push.RotateEntityToAxial(actor.get(), kuVec3(0, 0, 100)));
	// A failed try leaves the actor in its turned pose, where it fitted, and not halfway into a
	// post.
	EXPECT_FALSE(actor->actorPhysics.GetAxis() == mat3_identity);
}

TEST_F(PushTest, SavedPositionIsTheFirstOfTheRun) {
	auto block = Block("block", kuVec3(50, 0, 100), CUBE);
	auto crate = Crate<kuPushCrate>("crate", kuVec3(100, 0, 100));
	kuVec3 newOrigin;
	Push(block.get(), 0, kuVec3(30, 0, 0), newOrigin);
	// ClipPush moves what is in the way but not the block, so its new place is set by hand. Its
	// side is then at 96, touching the crate, and the whole next move of 10 is passed on: 112 to
	// 122.
	block->block.SetOrigin(newOrigin);
	Push(block.get(), 0, kuVec3(10, 0, 0), newOrigin);
	ExpectVec(crate->body.GetOrigin(), kuVec3(122, 0, 100), 0.3f);
	EXPECT_EQ(gameLocal.push.GetNumPushedEntities(), 1);
	gameLocal.push.RestorePushedEntityPositions();
	// Both pushes belong to one run and the record keeps the place from before the first, so the
	// undo goes back to 100 and not to 112.
	ExpectVec(crate->body.GetOrigin(), kuVec3(100, 0, 100));
}

// Records are per entity, and a slot taken over by a new entity is a new entity: past the limit an error.
TEST_F(PushTest, MoreRecordsThanTheLimitIsAnError) {
	for (int i = 0; i < kuPush::MAX_PUSHED_ENTITIES; i++) {
		auto ent = Registered<kuPushBox>("passing");
		gameLocal.push.SaveEntityPosition(ent.get());
		// Saving the same entity again adds no record; otherwise the limit would be reached
		// halfway through the loop.
		gameLocal.push.SaveEntityPosition(ent.get());
	}
	EXPECT_EQ(gameLocal.push.GetNumPushedEntities(), kuPush::MAX_PUSHED_ENTITIES);
	auto last = Registered<kuPushBox>("last");
	EXPECT_NE(Error([&] { gameLocal.push.SaveEntityPosition(last.get()); }).find("more than MAX_GENTITIES pushed"),
	          std::string::npos);
	// The refused call leaves the records as they were: the count still stands at the limit.
	EXPECT_EQ(gameLocal.push.GetNumPushedEntities(), kuPush::MAX_PUSHED_ENTITIES);
	gameLocal.push.RestorePushedEntityPositions();  // every record's entity is gone
}

// A crushed crate whose damage removes another listed crate: the pusher must not touch the removed one.
TEST_F(PushTest, RemovalDuringThePushLeavesNoStaleEntity) {
	// Reaches from -64 to 64 in y, so one block meets both crates, which lie from -46 to -14 and
	// from 14 to 46.
	const kuBounds wide(kuVec3(-16, -64, -16), kuVec3(16, 64, 16));
	auto block = Block("block", kuVec3(200, 0, 100), wide);
	std::unique_ptr<kuEntity> first = Crate<kuPushCrate>("first", kuVec3(239, -30, 100));   // wedged
	std::unique_ptr<kuEntity> second = Crate<kuPushCrate>("second", kuVec3(239, 30, 100));  // wedged
	// Each crate removes the other, so the test doesn't depend on which the pusher reaches first:
	// one is damaged, the other is gone before its turn, and one damage entry and one survivor
	// remain.
	static_cast<kuPushCrate*>(first.get())->removesOnDamage = &second;
	static_cast<kuPushCrate*>(second.get())->removesOnDamage = &first;
	kuVec3 newOrigin;
	Push(block.get(), PUSHFL_CRUSH, kuVec3(16, 0, 0), newOrigin);
	EXPECT_EQ(results.fraction, 1.0f);
	ASSERT_EQ(Calls().size(), 1u);
	EXPECT_EQ((first != nullptr) + (second != nullptr), 1);

	// a pushed crate removed later in the run: the undo and the records skip it
	gameLocal.push.InitSavingPushedEntityPositions();
	Calls().clear();
	// removesOnDamage needs the address of a pointer to kuEntity that owns the crate; the outer
	// pointer holds that owner on the heap.
	auto loose = std::make_unique<std::unique_ptr<kuEntity>>(Crate<kuPushCrate>("loose", kuVec3(100, 0, 100)));
	auto wedged = Crate<kuPushCrate>("wedged", kuVec3(239, 0, 100));
	wedged->removesOnDamage = loose.get();
	auto slab = Block("slab", kuVec3(50, 0, 100), wide);
	gameLocal.push.SaveEntityPosition(loose->get());
	ASSERT_EQ(gameLocal.push.GetPushedEntity(0), loose->get());
	// Called directly, without a push, so that the removal falls between saving the position and
	// the undo. The record then answers with null instead of a dead entity, and the undo has to
	// pass over it.
	wedged->Damage(slab.get(), slab.get(), vec3_origin, "damage_crush", 1.0f, -1);
	EXPECT_EQ(*loose, nullptr);
	EXPECT_EQ(gameLocal.push.GetPushedEntity(0), nullptr);
	gameLocal.push.RestorePushedEntityPositions();
}

}  // namespace
