// The glass pane shattering without a running game, in a closed room: the
// shards within the radius fall with an impulse and a spin, groups cut off
// from the outline fall without impulse, fallen shards lose their decals and
// links and are removed once their time is up.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "game/items/BrittleFracture.h"
#include "game/physics/Physics_StaticMulti.h"
#include "game/physics/tests/RigidBodyRoom.h"
#include "game/tests/GameTestSupport.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestCommon.h"

namespace {

using namespace kuRigidRoom;

const float PANE_Z = 100.0f;

const testing::Environment* const environment =
    testing::AddGlobalTestEnvironment(new kuGameTestEnvironment(&testCommon, CopyEngineMaterials));

class GlassShatterTest : public RoomTest {
protected:
	std::unique_ptr<kuRigidProbe> owner;
	std::unique_ptr<kuPhysics_StaticMulti> physics;
	std::unique_ptr<kuGlassFracture> glass;
	kuGlassFracture::shatterParms_s parms = {
	    40.0f, 10.0f, 0.1f, 40.0f, 20.0f, 0.1f, 0.4f, 0.01f, kuVec3(0, 0, -GRAVITY), nullptr};

	void SetUp() override {
		RoomTest::SetUp();
		owner = Spawned();
		physics = std::make_unique<kuPhysics_StaticMulti>();
		physics->SetSelf(owner.get());
		glass = std::make_unique<kuGlassFracture>(*physics);
		glass->SetMaxShardArea(1e9f);
		parms.owner = owner.get();
	}
	void TearDown() override {
		glass.reset();
		physics.reset();
		owner.reset();
		RoomTest::TearDown();
	}

	// A grid of n x n squares of 10 units, each its own shard, centred on x = y = 0, linked.
	void Grid(int n) {
		const float half = 5.0f * static_cast<float>(n);
		kuVec3 first;
		for (int y = 0; y < n; y++) {
			for (int x = 0; x < n; x++) {
				const float x0 = static_cast<float>(x * 10) - half, y0 = static_cast<float>(y * 10) - half;
				const kuVec5 verts[4] = {
				    {x0, y0, 0, 0, 0}, {x0 + 10, y0, 0, 1, 0}, {x0 + 10, y0 + 10, 0, 1, 1}, {x0, y0 + 10, 0, 0, 1}};
				const int indexes[6] = {0, 1, 2, 0, 2, 3};
				glass->CreateFractures({verts, 4, indexes, 6}, 1, kuVec3(0, 0, PANE_Z), mat3_identity);
				if (glass->NumShards() == 1) {
					first = physics->GetOrigin(0);
				}
			}
		}
		// each cut places part 0 at the pane's origin; one pane per square puts the first square back
		physics->SetOrigin(first, 0);
		glass->FindNeighbours();
	}
	// The shard whose centre is at (x, y) of the pane.
	shard_s* At(float x, float y) {
		for (int i = 0; i < glass->NumShards(); i++) {
			shard_s* s = glass->GetShard(i);
			const kuVec3 o = s->clipModel->GetOrigin();
			if (o.x == x && o.y == y) {
				return s;
			}
		}
		ADD_FAILURE() << "no shard at " << x << " " << y;
		return glass->GetShard(0);
	}
	int Dropped() const {
		int n = 0;
		for (int i = 0; i < glass->NumShards(); i++) {
			n += glass->GetShard(i)->dropTime != -1 ? 1 : 0;
		}
		return n;
	}
};

TEST_F(GlassShatterTest, SpinGrowsFromTheMinimumRadiusAndIsFullBeyondTheMaximum) {
	struct {
		float dist, maxR, minR, f;
	} cases[] = {
	    {10, 40, 10, 0.0f},
	    {40, 40, 10, 1.0f},
	    {50, 40, 10, 1.0f},
	    {25, 40, 10, std::sqrt(0.5f)},
	    {0, 40, 10, std::sqrt(1.0f / 3.0f)},
	    {5, 10, 10, 1.0f},  // equal radii: no range to scale over
	    {10, 10, 10, 1.0f},
	};
	for (const auto& c : cases) {
		EXPECT_NEAR(kuGlassFracture::SpinFactor(c.dist, c.maxR, c.minR), c.f, 1e-6f)
		    << c.dist << " " << c.maxR << " " << c.minR;
	}
}

TEST_F(GlassShatterTest, ShatterDropsTheShardsWithinTheRadiusAndKeepsTheRingOnTheOutline) {
	Grid(12);
	ASSERT_EQ(glass->NumShards(), 144);
	const kuVec3 point(5, 5, PANE_Z);
	const int dropped = glass->Shatter(point, kuVec3(0, 0, -200), 3000, parms);
	int expected = 0;
	for (int i = 0; i < glass->NumShards(); i++) {
		const shard_s* s = glass->GetShard(i);
		const float distSqr = (s->clipModel->GetOrigin() - point).LengthSqr();
		// exactly 40 units away, as (45, 5) is, drops too
		EXPECT_EQ(s->dropTime != -1, distSqr <= 1600.0f) << "shard " << i;
		expected += distSqr <= 1600.0f ? 1 : 0;
	}
	EXPECT_EQ(At(45, 5)->dropTime, 3000);
	EXPECT_EQ(dropped, expected) << "the ring still reaches the outline";

	// a shard exactly at the minimum radius gets no spin; the impulse pushes along its direction
	const shard_s* s = At(15, 5);
	EXPECT_NEAR(s->physicsObj->GetAngularVelocity().Length(), 0.0f, 1e-5f);
	ExpectVec(s->physicsObj->GetLinearVelocity(), kuVec3(0, 0, -200 * 0.1f / 20.0f));
	const shard_s* outer = At(35, 5);
	EXPECT_GT(outer->physicsObj->GetAngularVelocity().Length(), 0.0f);
	EXPECT_NEAR(outer->physicsObj->GetAngularVelocity() * kuVec3(0, 0, 1), 0.0f, 1e-5f)
	    << "spun about an axis across both the impulse and the way to the shard";
}

TEST_F(GlassShatterTest, AFallenShardLetsGoOfItsPartDecalsAndLinks) {
	Grid(4);
	ASSERT_TRUE(glass->ProjectDecal(kuVec3(0, 0, PANE_Z), kuVec3(0, 0, -1), 100.0f, 0.0f));
	shard_s* s = At(-5, -5);
	ASSERT_EQ(s->decals.Num(), 1);
	const std::vector<shard_s*> links(s->neighbours.begin(), s->neighbours.end());
	ASSERT_FALSE(links.empty());
	const int id = s->clipModel->GetId();
	const bool border = s->onBorder;
	ASSERT_EQ(Error([&] { glass->DropShard(s, kuVec3(0, 0, PANE_Z), kuVec3(0, 0, -1), 10.0f, 700, parms); }),
	          "<no error>");
	EXPECT_EQ(s->dropTime, 700);
	EXPECT_EQ(s->decals.Num(), 0);
	EXPECT_EQ(s->neighbours.Num(), 0);
	for (shard_s* n : links) {
		EXPECT_EQ(n->neighbours.FindIndex(s), -1);
	}
	EXPECT_EQ(s->onBorder, border);
	EXPECT_EQ(s->clipModel->GetId(), id) << "traces still name the shard";
	EXPECT_NE(physics->GetClipModel(id), s->clipModel) << "the part let go of the clip model";
	EXPECT_EQ(s->physicsObj->GetClipModel(), s->clipModel);
	EXPECT_EQ(s->physicsObj->GetContents(), kuGlassFracture::FALLING_CONTENTS);
	EXPECT_EQ(s->physicsObj->GetClipMask(), kuGlassFracture::FALLING_CLIPMASK);
	EXPECT_FLOAT_EQ(s->physicsObj->GetMass(), 20.0f);

	// it falls under gravity while the others stay
	const float z = s->clipModel->GetOrigin().z;
	EXPECT_FALSE(glass->EvaluateFalling(16, 716));
	EXPECT_LT(s->clipModel->GetOrigin().z, z);
	EXPECT_EQ(At(5, 5)->clipModel->GetOrigin().z, PANE_Z);
}

TEST_F(GlassShatterTest, AGroupCutOffFromTheOutlineFallsWithoutImpulse) {
	Grid(5);
	parms.maxShatterRadius = 1.0f;  // only the shard under the point
	parms.minShatterRadius = 0.0f;
	shard_s* middle = At(0, 0);
	ASSERT_FALSE(middle->onBorder);
	const kuVec3 around[4] = {{10, 0, PANE_Z}, {-10, 0, PANE_Z}, {0, 10, PANE_Z}, {0, -10, PANE_Z}};
	for (int i = 0; i < 3; i++) {
		EXPECT_EQ(glass->Shatter(around[i], kuVec3(0, 0, -500), 1000 + i, parms), 1);
		EXPECT_EQ(middle->dropTime, -1);
	}
	EXPECT_EQ(glass->Shatter(around[3], kuVec3(0, 0, -500), 2000, parms), 2) << "the last hole frees the middle";
	EXPECT_EQ(middle->dropTime, 2000);
	ExpectVec(middle->physicsObj->GetLinearVelocity(), kuVec3(0, 0, 0));
	EXPECT_GT(middle->physicsObj->GetAngularVelocity().Length(), 0.0f) << "beyond the radius: full spin";
	EXPECT_EQ(Dropped(), 5);
}

TEST_F(GlassShatterTest, FallenShardsAreRemovedOnceTheirTimeIsUp) {
	Grid(3);
	glass->DropShard(At(0, 0), kuVec3(0, 0, PANE_Z), kuVec3(0, 0, -1), 0.0f, 10000, parms);
	EXPECT_TRUE(glass->RemoveFallenShards(15000)) << "still there 5000 ms after its drop";
	EXPECT_EQ(glass->NumShards(), 9);
	EXPECT_FALSE(glass->RemoveFallenShards(15001));
	ASSERT_EQ(glass->NumShards(), 8);
	for (int i = 0; i < glass->NumShards(); i++) {
		EXPECT_EQ(glass->GetShard(i)->clipModel->GetId(), i);
	}
	// the whole pane falls and goes
	glass->Shatter(kuVec3(0, 0, PANE_Z), kuVec3(0, 0, -1), 20000, parms);
	EXPECT_EQ(Dropped(), 8);
	EXPECT_FALSE(glass->ShardBounds().IsCleared());
	EXPECT_FALSE(glass->RemoveFallenShards(25001));
	EXPECT_EQ(glass->NumShards(), 0);
	EXPECT_TRUE(glass->ShardBounds().IsCleared());
}

// Shards come from blocks of the pane, and a removed shard's slot is handed out again: a shard made after others
// went, fallen or attached with decals and links, starts as bare as the first ones did.
TEST_F(GlassShatterTest, AShardMadeAfterOthersWentStartsBare) {
	Grid(3);
	ASSERT_TRUE(glass->ProjectDecal(kuVec3(0, 0, PANE_Z), kuVec3(0, 0, -1), 100.0f, 0.0f));
	glass->DropShard(At(0, 0), kuVec3(0, 0, PANE_Z), kuVec3(0, 0, -1), 0.0f, 1000, parms);
	EXPECT_FALSE(glass->RemoveFallenShards(7000));
	shard_s* corner = At(-10, -10);
	ASSERT_EQ(corner->decals.Num(), 1);
	ASSERT_FALSE(corner->neighbours.Num() == 0);
	glass->RemoveShard(corner->clipModel->GetId());
	corner = At(10, 10);
	ASSERT_EQ(corner->decals.Num(), 1);
	corner->edgeShared[0] = true;
	glass->RemoveShard(corner->clipModel->GetId());
	ASSERT_EQ(glass->NumShards(), 6);

	const kuVec5 verts[4] = {{30, 0, 0, 0, 0}, {40, 0, 0, 1, 0}, {40, 10, 0, 1, 1}, {30, 10, 0, 0, 1}};
	const int indexes[6] = {0, 1, 2, 0, 2, 3};
	for (int pane = 0; pane < 4; pane++) {
		ASSERT_EQ(glass->CreateFractures({verts, 4, indexes, 6}, 1, kuVec3(0, 0, PANE_Z), mat3_identity), 1);
		const shard_s* made = glass->GetShard(glass->NumShards() - 1);
		EXPECT_EQ(made->decals.Num(), 0) << pane;
		EXPECT_EQ(made->neighbours.Num(), 0) << pane;
		EXPECT_EQ(made->physicsObj, nullptr) << pane;
		EXPECT_EQ(made->dropTime, -1) << pane;
		EXPECT_EQ(made->islandId, 0) << pane;
		ASSERT_EQ(made->edgeShared.Num(), 4) << pane;
		for (bool shared : made->edgeShared) {
			EXPECT_FALSE(shared) << pane;
		}
	}
	glass->FindNeighbours();
	EXPECT_TRUE(glass->ProjectDecal(kuVec3(35, 5, PANE_Z), kuVec3(0, 0, -1), 4.0f, 0.0f));
	EXPECT_EQ(glass->GetShard(glass->NumShards() - 1)->decals.Num(), 1);
}

// Panes cut, linked and shattered against the model of tools/glass_shatter_model.py: the links and the outline,
// which shards each shatter drops within the radius and which fall as groups cut off from the outline, when,
// and how fast each falls and spins.
TEST_F(GlassShatterTest, LinksDropsAndSpinsEqualTheModel) {
	const std::string dir = kuMakeTempFolder("glass-shatter-");
	ASSERT_FALSE(dir.empty());
	const std::string table = dir + "/shatter.txt";
	ASSERT_EQ(system(("/usr/bin/python3 tools/glass_shatter_model.py '" + table + "'").c_str()), 0);
	std::ifstream in(table);
	ASSERT_TRUE(in.good());
	const auto bits = [&in]() {
		std::string h;
		in >> h;
		const uint32_t b = static_cast<uint32_t>(std::stoul(h, nullptr, 16));
		float v;
		memcpy(&v, &b, sizeof(v));
		return v;
	};
	const auto vec = [&bits]() {
		const float x = bits(), y = bits(), z = bits();
		return kuVec3(x, y, z);
	};
	const auto near = [](const kuVec3& a, const kuVec3& b) { return (a - b).Length() <= 1e-4f * (1.0f + b.Length()); };

	std::string word;
	int cases = 0;
	while (in >> word) {
		ASSERT_EQ(word, "case");
		std::string name, key;
		int entityNum = 0, numVerts = 0, numIndexes = 0, numShards = 0, numShatters = 0;
		in >> name >> entityNum >> key >> word >> numVerts;
		SCOPED_TRACE(name);
		std::vector<kuVec5> verts;
		for (int i = 0; i < numVerts; i++) {
			const kuVec3 p = vec();
			const float st = bits();
			verts.emplace_back(p.x, p.y, p.z, st, bits());
		}
		in >> word >> numIndexes;
		std::vector<int> indexes(numIndexes);
		for (int& index : indexes) {
			in >> index;
		}
		kuDict args;
		args.Set("maxShardArea", key.c_str());
		glassSpawn_s spawn;
		spawn.Read(args);
		physics = std::make_unique<kuPhysics_StaticMulti>();
		physics->SetSelf(owner.get());
		glass = std::make_unique<kuGlassFracture>(*physics);
		glass->SetMaxShardArea(spawn.maxShardArea);
		glass->CreateFractures({verts.data(), numVerts, indexes.data(), numIndexes}, entityNum, kuVec3(0, 0, PANE_Z),
		                       mat3_identity);
		glass->FindNeighbours();
		const auto index = [this](const shard_s* s) {
			for (int i = 0; i < glass->NumShards(); i++) {
				if (glass->GetShard(i) == s) {
					return i;
				}
			}
			return -1;
		};
		const auto expectLinks = [&](int i, const char* when) {
			int count = 0;
			in >> count;
			const shard_s* s = glass->GetShard(i);
			ASSERT_EQ(s->neighbours.Num(), count) << "shard " << i << " " << when;
			for (int k = 0; k < count; k++) {
				int n = 0;
				in >> n;
				EXPECT_EQ(index(s->neighbours[k]), n) << "shard " << i << " link " << k << " " << when;
			}
		};

		in >> word >> numShards;
		ASSERT_EQ(glass->NumShards(), numShards);
		for (int i = 0; i < numShards; i++) {
			int border = 0;
			in >> border;
			EXPECT_EQ(glass->GetShard(i)->onBorder, border != 0) << "shard " << i;
			expectLinks(i, "when cut");
		}
		in >> word >> numShatters;
		for (int k = 0; k < numShatters; k++) {
			in >> word;
			const kuVec3 point = vec(), impulse = vec();
			int time = 0;
			in >> time;
			glass->Shatter(point, impulse, time, parms);
		}
		in >> word >> numShards;
		for (int i = 0; i < numShards; i++) {
			const shard_s* s = glass->GetShard(i);
			int dropTime = 0;
			in >> dropTime;
			EXPECT_EQ(s->dropTime, dropTime) << "shard " << i;
			expectLinks(i, "after the shatters");
			if (dropTime != -1) {
				in >> word;
				// a rigid body reads back a spin it was given divided by six: its inverse inertia is a sixth of
				// the inverse of its inertia (the pane lies unturned)
				const kuVec3 linear = vec(), angular = vec() / 6.0f;
				EXPECT_TRUE(near(s->physicsObj->GetLinearVelocity(), linear))
				    << "shard " << i << " " << s->physicsObj->GetLinearVelocity().ToString() << " "
				    << linear.ToString();
				EXPECT_TRUE(near(s->physicsObj->GetAngularVelocity(), angular))
				    << "shard " << i << " " << s->physicsObj->GetAngularVelocity().ToString() << " "
				    << angular.ToString();
			}
		}
		cases++;
	}
	EXPECT_GE(cases, 5);
	EXPECT_EQ(system(("rm -rf '" + dir + "'").c_str()), 0);
}

}  // namespace
