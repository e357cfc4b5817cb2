// Multi-part static physics: parts grown, trimmed and removed, operations on
// one part and on all, the bounds of the whole, the unsupported traces, the
// snapshot of 8 + 384 bits per part read back bit by bit, snapshots of
// another part count and hostile values, the snapshot states every clip model
// leaves after each kind of change, and the save record with its refused
// counts and an allocation-failure sweep.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "game/Entity.h"
#include "game/Game_local.h"
#include "game/SaveGame.h"
#include "game/physics/Clip.h"
#include "game/physics/Physics_StaticMulti.h"
#include "game/physics/tests/ConvertedStates.h"
#include "game/physics/tests/ExpectNear.h"
#include "game/tests/GameTestSupport.h"
#include "game/tests/support/SaveFiles.h"
#include "kulib/BitMsg.h"
#include "kulib/geometry/TraceModel.h"
#include "kulib/math/Angles.h"
#include "renderer/materials/Material.h"
#include "tests/support/TestCommon.h"

class kuMultiProbe : public kuEntity {
public:
	CLASS_PROTOTYPE(kuMultiProbe);
	void Spawn() {}
};

CLASS_DECLARATION(kuEntity, kuMultiProbe)
END_CLASS

namespace {

const testing::Environment* const environment =
    testing::AddGlobalTestEnvironment(new kuGameTestEnvironment(&testCommon));

const float NaN = std::numeric_limits<float>::quiet_NaN();

kuClipModel* Box(float half) {
	return new kuClipModel(kuTraceModel(kuBounds(kuVec3(-half, -half, -half), kuVec3(half, half, half))));
}

// Reads bits lowest first from the bytes, as the message writes them, without the message's own reader.
class BitReader {
public:
	explicit BitReader(const std::vector<uint8_t>& bytes) : data(bytes) {}
	uint32_t Read(int bits) {
		uint32_t v = 0;
		for (int i = 0; i < bits; i++, pos++) {
			if ((data.at(pos >> 3) >> (pos & 7)) & 1) {
				v |= 1u << i;
			}
		}
		return v;
	}
	float ReadFloat() {
		const uint32_t w = Read(32);
		float f;
		memcpy(&f, &w, sizeof(f));
		return f;
	}
	size_t BitsRead() const { return pos; }

private:
	const std::vector<uint8_t>& data;
	size_t pos = 0;
};

std::vector<uint8_t> Snapshot(const kuPhysics_StaticMulti& phys, int* bits) {
	std::vector<uint8_t> buffer(8192);
	kuBitMsg msg;
	msg.InitWrite(buffer.data(), static_cast<int>(buffer.size()));
	phys.WriteToSnapshot(msg);
	*bits = msg.GetMaxSize() * 8 - msg.GetRemainingWriteBits();
	buffer.resize(static_cast<size_t>(msg.GetSize()));
	return buffer;
}

void Feed(kuPhysics_StaticMulti& phys, const std::vector<uint8_t>& bytes) {
	kuBitMsg msg;
	msg.InitRead(bytes.data(), static_cast<int>(bytes.size()));
	phys.ReadFromSnapshot(msg);
}

// A snapshot of count parts from raw words, twelve each.
std::vector<uint8_t> Words(int count, const std::vector<float>& words) {
	std::vector<uint8_t> bytes;
	bytes.push_back(static_cast<uint8_t>(count));
	for (float f : words) {
		uint32_t w;
		memcpy(&w, &f, sizeof(w));
		for (int b = 0; b < 4; b++) {
			bytes.push_back(static_cast<uint8_t>(w >> (8 * b)));
		}
	}
	return bytes;
}

class StaticMultiTest : public testing::Test {
protected:
	void SetUp() override {
		gameLocal.clip.Init();
		testCommon.Clear();
	}
	void TearDown() override { gameLocal.clip.Shutdown(); }
};

TEST_F(StaticMultiTest, ANewObjectHasOneEmptyPart) {
	kuPhysics_StaticMulti phys;
	EXPECT_EQ(phys.GetNumClipModels(), 1);
	EXPECT_EQ(phys.GetClipModel(0), gameLocal.clip.DefaultClipModel());
	EXPECT_EQ(phys.GetClipModel(7), gameLocal.clip.DefaultClipModel());
	EXPECT_EQ(phys.GetOrigin(0), vec3_origin);
	EXPECT_EQ(phys.GetAxis(3), mat3_identity);
	EXPECT_EQ(phys.GetContents(-1), 0);
	// no clip model: the union is still the cleared, inverted bounds
	const kuBounds& b = phys.GetBounds(-1);
	EXPECT_EQ(b[0], kuVec3(1e30f, 1e30f, 1e30f));
	EXPECT_EQ(b[1], kuVec3(-1e30f, -1e30f, -1e30f));
	EXPECT_EQ(phys.GetBounds(0)[0], bounds_zero[0]);
	EXPECT_FALSE(phys.Evaluate(16, 16));
	EXPECT_TRUE(phys.IsAtRest());
	EXPECT_FALSE(phys.IsPushable());
	EXPECT_EQ(phys.GetGravityNormal(), kuVec3(0, 0, -1));
	impactInfo_s info;
	memset(&info, 0xff, sizeof(info));
	phys.GetImpactInfo(0, vec3_origin, &info);
	EXPECT_EQ(info.invMass, 0.0f);
}

TEST_F(StaticMultiTest, PartsGrowTrimAndMoveDown) {
	kuMultiProbe owner;
	kuPhysics_StaticMulti phys;
	phys.SetSelf(&owner);  // clip models link only for an owner
	kuClipModel* five = Box(1);
	phys.SetClipModel(five, 1.0f, 5);
	ASSERT_EQ(phys.GetNumClipModels(), 6);
	EXPECT_EQ(phys.GetNumParts(), 6);
	EXPECT_EQ(phys.GetNumSnapshotStates(), 6) << "the snapshot states follow the count";
	for (int i = 1; i < 5; i++) {
		EXPECT_EQ(phys.GetClipModel(i), gameLocal.clip.DefaultClipModel()) << i;
		EXPECT_EQ(phys.GetOrigin(i), vec3_origin) << i;
	}
	EXPECT_EQ(phys.GetClipModel(5), five);
	EXPECT_TRUE(five->IsLinked());
	EXPECT_EQ(five->GetId(), 5);
	// emptying the last part trims back to part 0
	phys.SetClipModel(nullptr, 1.0f, 5);
	EXPECT_EQ(phys.GetNumClipModels(), 1);
	EXPECT_EQ(phys.GetNumSnapshotStates(), 1);

	// five parts, each placed apart; dropping part 2 moves 3 and 4 down
	kuClipModel* models[5];
	for (int i = 0; i < 5; i++) {
		models[i] = Box(1.0f + i);
		phys.SetClipModel(models[i], 1.0f, i);
		phys.SetOrigin(kuVec3(10.0f * i, 0, 0), i);
	}
	ASSERT_EQ(phys.GetNumClipModels(), 5);
	phys.RemoveIndex(2);
	ASSERT_EQ(phys.GetNumClipModels(), 4);
	EXPECT_EQ(phys.GetClipModel(2), models[3]);
	EXPECT_EQ(phys.GetClipModel(3), models[4]);
	EXPECT_EQ(phys.GetOrigin(2), kuVec3(30, 0, 0));
	EXPECT_EQ(phys.GetOrigin(3), kuVec3(40, 0, 0));
	phys.RemoveIndex(9);  // out of range: nothing
	EXPECT_EQ(phys.GetNumClipModels(), 4);
	// kept by the caller when not freed
	phys.RemoveIndex(3, false);
	EXPECT_EQ(phys.GetNumClipModels(), 3);
	models[4]->Unlink();
	delete models[4];

	// replaced without the free flag the old model stays the caller's
	kuClipModel* spare = Box(2);
	phys.SetClipModel(spare, 1.0f, 0, false);
	EXPECT_EQ(phys.GetClipModel(0), spare);
	models[0]->Unlink();
	delete models[0];
}

// A pane's fracture reserves each new part before it hands over the part's clip model, which a failed allocation
// would then lose: below the reserved count, setting clip models and poses allocates nothing, by three calls a part
// or by one.
TEST_F(StaticMultiTest, ReservedPartsTakeClipModelsAndPosesWithoutAllocating) {
	const int parts = 40;
	for (const bool oneCall : {false, true}) {
		SCOPED_TRACE(oneCall ? "placed in one call" : "set in three calls");
		kuPhysics_StaticMulti phys;
		phys.ReserveParts(parts);
		EXPECT_EQ(phys.GetNumClipModels(), 1) << "reserving adds no part";
		std::vector<kuClipModel*> models;
		for (int i = 0; i < parts; i++) {
			models.push_back(Box(1.0f + i));
		}
		const int runs = kuTestSweepAllocationFailures([&] {
			for (int i = 0; i < parts; i++) {
				if (oneCall) {
					phys.PlaceClipModel(models[i], i, kuVec3(10.0f * i, 0, 0), mat3_identity);
				} else {
					phys.SetClipModel(models[i], 1.0f, i, false);
					phys.SetOrigin(kuVec3(10.0f * i, 0, 0), i);
					phys.SetAxis(mat3_identity, i);
				}
			}
			return phys.GetNumClipModels() == parts;
		});
		EXPECT_EQ(runs, 1);
		EXPECT_EQ(phys.GetNumSnapshotStates(), parts);
		EXPECT_EQ(phys.GetClipModel(parts - 1), models[parts - 1]);
		EXPECT_EQ(phys.GetOrigin(parts - 1), kuVec3(10.0f * (parts - 1), 0, 0));
	}
}

TEST_F(StaticMultiTest, AllPartsMoveAsOneBody) {
	kuMultiProbe owner;
	kuPhysics_StaticMulti phys;
	phys.SetSelf(&owner);  // clip models link only for an owner
	for (int i = 0; i < 3; i++) {
		phys.SetClipModel(Box(2), 1.0f, i);
	}
	phys.SetOrigin(kuVec3(0, 0, 0), 0);
	phys.SetOrigin(kuVec3(10, 0, 0), 1);
	phys.SetOrigin(kuVec3(0, 20, 5), 2);

	phys.SetOrigin(kuVec3(100, 100, 100), -1);
	ExpectVec(phys.GetOrigin(0), kuVec3(100, 100, 100));
	ExpectVec(phys.GetOrigin(1), kuVec3(110, 100, 100));
	ExpectVec(phys.GetOrigin(2), kuVec3(100, 120, 105));
	ExpectVec(phys.GetPartState(1).localOrigin, kuVec3(110, 100, 100));

	// a quarter turn about z turns the others about the first part's origin
	const kuMat3 quarter = kuAngles(0, 90, 0).ToMat3();
	phys.SetAxis(quarter, -1);
	ExpectMat(phys.GetAxis(0), quarter);
	ExpectMat(phys.GetAxis(2), quarter);
	ExpectVec(phys.GetOrigin(0), kuVec3(100, 100, 100));
	ExpectVec(phys.GetOrigin(1), kuVec3(100, 110, 100));
	ExpectVec(phys.GetOrigin(2), kuVec3(80, 100, 105));
	// the clip models went with them
	ExpectVec(phys.GetClipModel(1)->GetOrigin(), kuVec3(100, 110, 100));

	phys.Translate(kuVec3(0, 0, -5), 2);
	ExpectVec(phys.GetOrigin(2), kuVec3(80, 100, 100));
	ExpectVec(phys.GetOrigin(1), kuVec3(100, 110, 100));
	phys.Translate(kuVec3(1, 1, 1), 7);  // no such part: nothing
	ExpectVec(phys.GetOrigin(1), kuVec3(100, 110, 100));

	// the union of the absolute bounds, relative to the first present model's origin, unrotated
	kuBounds want;
	want.Clear();
	for (int i = 0; i < 3; i++) {
		want.AddBounds(phys.GetClipModel(i)->GetAbsBounds());
	}
	const kuBounds& abs = phys.GetAbsBounds(-1);
	ExpectVec(abs[0], want[0]);
	ExpectVec(abs[1], want[1]);
	EXPECT_LT(want[0].x, 78.0f + 0.01f) << "the turned third part reaches to x 78";
	const kuBounds& b = phys.GetBounds(-1);
	ExpectVec(b[0], want[0] - kuVec3(100, 100, 100));
	ExpectVec(b[1], want[1] - kuVec3(100, 100, 100));
	EXPECT_EQ(phys.GetAbsBounds(9)[0], bounds_zero[0]);
}

TEST_F(StaticMultiTest, ContentsPerPartAndForAll) {
	kuMultiProbe owner;
	kuPhysics_StaticMulti phys;
	phys.SetSelf(&owner);  // clip models link only for an owner
	phys.SetClipModel(Box(1), 1.0f, 0);
	phys.SetClipModel(Box(1), 1.0f, 2);
	phys.SetContents(CONTENTS_SOLID, -1);
	EXPECT_EQ(phys.GetContents(0), CONTENTS_SOLID);
	EXPECT_EQ(phys.GetContents(1), 0) << "a part without a clip model";
	phys.SetContents(CONTENTS_BODY, 2);
	EXPECT_EQ(phys.GetContents(-1), CONTENTS_SOLID | CONTENTS_BODY);
	phys.SetContents(CONTENTS_WATER, 5);
	EXPECT_EQ(phys.GetContents(5), 0);
	EXPECT_EQ(phys.GetContents(-1), CONTENTS_SOLID | CONTENTS_BODY);
	phys.DisableClip();
	EXPECT_FALSE(phys.GetClipModel(2)->IsEnabled());
	phys.EnableClip();
	EXPECT_TRUE(phys.GetClipModel(2)->IsEnabled());
	phys.UnlinkClip();
	EXPECT_FALSE(phys.GetClipModel(0)->IsLinked());
	phys.LinkClip();
	EXPECT_TRUE(phys.GetClipModel(0)->IsLinked());
}

TEST_F(StaticMultiTest, TracesAreNotSupported) {
	kuPhysics_StaticMulti phys;
	trace_s trace;
	memset(&trace, 0x5a, sizeof(trace));
	phys.ClipTranslation(trace, kuVec3(0, 0, -10), nullptr);
	EXPECT_EQ(trace.fraction, 0.0f);
	EXPECT_EQ(trace.endPos, vec3_origin);
	memset(&trace, 0x5a, sizeof(trace));
	phys.ClipRotation(trace, kuRotation(vec3_origin, kuVec3(0, 0, 1), 10.0f), nullptr);
	EXPECT_EQ(trace.fraction, 0.0f);
	ASSERT_EQ(testCommon.warnings.size(), 2u);
	EXPECT_EQ(testCommon.warnings[0], "kuPhysics_StaticMulti::ClipTranslation called");
	EXPECT_EQ(testCommon.warnings[1], "kuPhysics_StaticMulti::ClipRotation called");
}

TEST_F(StaticMultiTest, BoundPartsFollowTheMaster) {
	kuMultiProbe master;
	kuMultiProbe owner;
	master.SetOrigin(kuVec3(100, 0, 0));
	kuPhysics_StaticMulti phys;
	phys.SetSelf(&owner);
	phys.SetClipModel(Box(1), 1.0f, 0);
	phys.SetClipModel(Box(1), 1.0f, 1);
	phys.SetOrigin(kuVec3(110, 0, 0), 0);
	phys.SetOrigin(kuVec3(100, 10, 0), 1);
	owner.Bind(&master, true);
	phys.SetMaster(&master, true);
	EXPECT_TRUE(phys.IsBoundToMaster());
	ExpectVec(phys.GetPartState(0).localOrigin, kuVec3(10, 0, 0));
	EXPECT_TRUE(phys.Evaluate(16, 16)) << "bound: true though nothing moved";
	master.SetOrigin(kuVec3(0, 0, 50));
	master.SetAxis(kuAngles(0, 90, 0).ToMat3());
	EXPECT_TRUE(phys.Evaluate(16, 32));
	ExpectVec(phys.GetOrigin(0), kuVec3(0, 10, 50));
	ExpectVec(phys.GetOrigin(1), kuVec3(-10, 0, 50));
	ExpectMat(phys.GetAxis(1), kuAngles(0, 90, 0).ToMat3());
	ExpectVec(phys.GetClipModel(1)->GetOrigin(), kuVec3(-10, 0, 50));
	// placing a part while bound places it in the master's frame
	phys.SetOrigin(kuVec3(0, 0, 5), 1);
	ExpectVec(phys.GetOrigin(1), kuVec3(0, 0, 55));
	phys.SetMaster(nullptr);
	EXPECT_FALSE(phys.Evaluate(16, 48));
	owner.Unbind();
	phys.SetSelf(nullptr);
}

TEST_F(StaticMultiTest, SnapshotIsACountAndTwelveRawFloatsAPart) {
	kuPhysics_StaticMulti phys;
	for (int i = 0; i < 3; i++) {
		phys.SetClipModel(Box(1), 1.0f, i);
		phys.SetOrigin(kuVec3(1.5f * i, -2.0f, 300.0f + i), i);
		phys.SetAxis(kuAngles(0, 200.0f + 30.0f * i, 0).ToMat3(), i);
	}
	int bits = 0;
	const std::vector<uint8_t> bytes = Snapshot(phys, &bits);
	EXPECT_EQ(bits, 8 + 3 * 384);
	BitReader reader(bytes);
	ASSERT_EQ(reader.Read(8), 3u);
	for (int i = 0; i < 3; i++) {
		SCOPED_TRACE(i);
		const kuCQuat cq = phys.GetAxis(i).ToCQuat();
		EXPECT_EQ(reader.ReadFloat(), 1.5f * i);
		EXPECT_EQ(reader.ReadFloat(), -2.0f);
		EXPECT_EQ(reader.ReadFloat(), 300.0f + i);
		EXPECT_EQ(reader.ReadFloat(), cq.x);
		EXPECT_EQ(reader.ReadFloat(), cq.y);
		EXPECT_EQ(reader.ReadFloat(), cq.z);
		for (int k = 0; k < 6; k++) {
			EXPECT_EQ(reader.ReadFloat(), 0.0f) << "unbound: the local pose is the world pose";
		}
	}
	EXPECT_EQ(reader.BitsRead(), static_cast<size_t>(bits));

	// a client reads it into the latest states and moves only when interpolating
	kuPhysics_StaticMulti client;
	for (int i = 0; i < 3; i++) {
		client.SetClipModel(Box(1), 1.0f, i);
	}
	Feed(client, bytes);
	EXPECT_EQ(client.GetOrigin(2), vec3_origin);
	EXPECT_TRUE(client.Interpolate(0.5f));
	ExpectVec(client.GetOrigin(2), kuVec3(1.5f, -1.0f, 151.0f));
	Feed(client, bytes);
	client.Interpolate(0.5f);
	ExpectVec(client.GetOrigin(2), kuVec3(3.0f, -2.0f, 302.0f));
	ExpectMat(client.GetAxis(1), kuAngles(0, 230, 0).ToMat3());
}

TEST_F(StaticMultiTest, ASnapshotOfAnotherCountIsAdoptedWithoutReadingPastTheParts) {
	kuPhysics_StaticMulti client;
	for (int i = 0; i < 4; i++) {
		client.SetClipModel(Box(1), 1.0f, i);
	}
	// fewer parts than clip models: the states come as they are, and nothing indexes past them
	std::vector<float> one = {7, 8, 9, 0, 0, 0, 0, 0, 0, 0, 0, 0};
	Feed(client, Words(1, one));
	EXPECT_TRUE(client.Interpolate(0.25f));
	EXPECT_EQ(client.GetNumParts(), 1);
	ExpectVec(client.GetOrigin(0), kuVec3(7, 8, 9));
	EXPECT_EQ(client.GetOrigin(3), client.GetOrigin(0)) << "a part without a state answers with the first";
	client.Translate(kuVec3(1, 0, 0), -1);
	client.SetOrigin(kuVec3(1, 1, 1), 3);
	client.SetAxis(mat3_identity, -1);
	client.LinkClip();
	client.Interpolate(0.5f);
	int bits = 0;
	Snapshot(client, &bits);
	EXPECT_EQ(bits, 8 + 384);

	// more parts than before
	std::vector<float> three;
	for (int i = 0; i < 3; i++) {
		three.insert(three.end(), {10.0f * i, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
	}
	Feed(client, Words(3, three));
	client.Interpolate(0.5f);
	EXPECT_EQ(client.GetNumParts(), 3);
	ExpectVec(client.GetOrigin(2), kuVec3(20, 0, 0));
	// a message too short even for its count holds no parts
	const byte none = 0;
	kuBitMsg empty;
	empty.InitRead(&none, 0);
	client.ReadFromSnapshot(empty);
	client.Interpolate(0.5f);
	EXPECT_EQ(client.GetNumParts(), 0);
	EXPECT_EQ(client.GetOrigin(0), vec3_origin);
	// a short message reads zeros past its end, never beyond the buffer
	Feed(client, Words(200, {1, 2, 3}));
	client.Interpolate(0.5f);
	EXPECT_EQ(client.GetNumParts(), 200);
	for (int i = 0; i < 200; i++) {
		EXPECT_TRUE(std::isfinite(client.GetOrigin(i).x));
	}
}

TEST_F(StaticMultiTest, HostileSnapshotValuesKeepAFinitePose) {
	kuPhysics_StaticMulti client;
	client.SetClipModel(Box(1), 1.0f, 0);
	Feed(client, Words(1, {1, 2, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
	Feed(client, Words(1, {NaN, 5, std::numeric_limits<float>::infinity(), NaN, 0.5f, 0.5f, 0, 0, 0, 3, 3, 3}));
	client.Interpolate(1.0f);
	const staticPState_s& s = client.GetPartState(0);
	EXPECT_EQ(s.origin.x, 1.0f) << "a value that is not a number keeps the old one";
	EXPECT_EQ(s.origin.y, 5.0f);
	EXPECT_EQ(s.origin.z, 3.0f);
	for (int r = 0; r < 3; r++) {
		EXPECT_NEAR(s.axis[r].Length(), 1.0f, 1e-4f);
		EXPECT_NEAR(s.localAxis[r].Length(), 1.0f, 1e-4f) << "a compressed quaternion past unit length is renormalised";
	}
}

SaveFiles Saved(const kuPhysics_StaticMulti& phys) {
	SaveFiles files;
	files.Write([&](kuSaveGame& save) {
		save.WriteObjectList();
		phys.Save(&save);
	});
	return files;
}

// A pane's shard takes its clip model and pose in one call: whatever part it places, with or without a master,
// the parts, their poses and clip models are what SetClipModel, SetOrigin and SetAxis leave; the snapshot states
// of the other parts too, and the placed part's are its new pose's conversion.
TEST_F(StaticMultiTest, APlacedClipModelLeavesWhatItsThreeCallsLeave) {
	const struct {
		const char* name;
		int id;      // -1: the next new part
		int master;  // 0 none, 1 bound, 2 bound and orientated
	} cases[] = {
	    {"the next new part", -1, 0},
	    {"a new part past empty ones", 6, 0},
	    {"a part's clip model replaced", 1, 0},
	    {"part 0 replaced", 0, 0},
	    {"the next new part of a bound object", -1, 1},
	    {"a part replaced on a bound object", 2, 1},
	    {"the next new part of a bound, orientated object", -1, 2},
	    {"a part replaced on a bound, orientated object", 1, 2},
	};
	const kuVec3 origin(12, -7, 3.5f);
	const kuMat3 axis = kuAngles(15, 70, -20).ToMat3();
	for (const auto& c : cases) {
		SCOPED_TRACE(c.name);
		kuMultiProbe master;
		master.SetOrigin(kuVec3(100, -40, 8));
		master.SetAxis(kuAngles(0, 30, 10).ToMat3());
		kuMultiProbe owner;
		if (c.master != 0) {
			owner.Bind(&master, c.master == 2);
		}
		{
			kuPhysics_StaticMulti calls;
			kuPhysics_StaticMulti placed;
			for (kuPhysics_StaticMulti* phys : {&calls, &placed}) {
				phys->SetSelf(&owner);
				if (c.master != 0) {
					phys->SetMaster(&master, c.master == 2);
				}
				for (int i = 0; i < 4; i++) {
					phys->SetClipModel(Box(1.0f + i), 1.0f, i);
					phys->SetOrigin(kuVec3(10.0f * i, -3.0f * i, 1), i);
					phys->SetAxis(kuAngles(5.0f * i, 20.0f * i, 0).ToMat3(), i);
				}
			}
			const int id = c.id >= 0 ? c.id : calls.GetNumClipModels();
			calls.SetClipModel(Box(3), 1.0f, id);
			calls.SetOrigin(origin, id);
			calls.SetAxis(axis, id);
			placed.PlaceClipModel(Box(3), id, origin, axis);

			ASSERT_EQ(placed.GetNumParts(), calls.GetNumParts());
			ASSERT_EQ(placed.GetNumClipModels(), calls.GetNumClipModels());
			for (int i = 0; i < calls.GetNumParts(); i++) {
				SCOPED_TRACE("part " + std::to_string(i));
				EXPECT_EQ(memcmp(&placed.GetPartState(i), &calls.GetPartState(i), sizeof(staticPState_s)), 0);
				const kuClipModel* a = calls.GetClipModel(i);
				const kuClipModel* b = placed.GetClipModel(i);
				EXPECT_EQ(a == gameLocal.clip.DefaultClipModel(), b == gameLocal.clip.DefaultClipModel());
				EXPECT_EQ(b->GetOrigin(), a->GetOrigin());
				EXPECT_TRUE(b->GetAxis() == a->GetAxis());
				EXPECT_EQ(b->GetAbsBounds(), a->GetAbsBounds());
				EXPECT_EQ(b->GetBounds(), a->GetBounds());
				EXPECT_EQ(b->GetId(), a->GetId());
				EXPECT_EQ(b->GetEntity(), a->GetEntity());
				EXPECT_EQ(b->NumLinks(), a->NumLinks());
				if (i != id) {
					EXPECT_EQ(
					    memcmp(&placed.GetNextState(i), &calls.GetNextState(i), sizeof(staticInterpolatePState_t)), 0);
					EXPECT_EQ(memcmp(&placed.GetPreviousState(i), &calls.GetPreviousState(i),
					                 sizeof(staticInterpolatePState_t)),
					          0);
				}
			}
			EXPECT_TRUE(placed.GetClipModel(id)->IsLinked());
			EXPECT_TRUE(StatesAreConverted(placed));
			for (kuPhysics_StaticMulti* phys : {&calls, &placed}) {
				phys->SetMaster(nullptr);
				phys->SetSelf(nullptr);
			}
		}
		owner.Unbind();
	}
}

// Only the parts that changed since the last clip model are converted again: each kind of change, followed by a
// new part or by a clip model replaced, leaves every part's snapshot states as converting all of them would.
TEST_F(StaticMultiTest, EveryChangedPartIsConvertedAgainAtTheNextClipModel) {
	struct world_s {
		kuMultiProbe master;
		kuMultiProbe owner;
	};
	struct change_s {
		const char* name;
		void (*change)(kuPhysics_StaticMulti& phys, world_s& w);
	};
	const change_s changes[] = {
	    {"one part placed", [](kuPhysics_StaticMulti& p, world_s&) { p.SetOrigin(kuVec3(3, 4, 5), 1); }},
	    {"one part turned", [](kuPhysics_StaticMulti& p, world_s&) { p.SetAxis(kuAngles(10, 35, -5).ToMat3(), 2); }},
	    {"one part moved", [](kuPhysics_StaticMulti& p, world_s&) { p.Translate(kuVec3(0, 0, 7), 3); }},
	    {"one part rotated",
	     [](kuPhysics_StaticMulti& p, world_s&) { p.Rotate(kuRotation(vec3_origin, kuVec3(0, 0, 1), 40), 1); }},
	    {"all parts placed", [](kuPhysics_StaticMulti& p, world_s&) { p.SetOrigin(kuVec3(-8, 2, 1), -1); }},
	    {"all parts turned", [](kuPhysics_StaticMulti& p, world_s&) { p.SetAxis(kuAngles(10, 35, -5).ToMat3(), -1); }},
	    {"bound",
	     [](kuPhysics_StaticMulti& p, world_s& w) {
		     w.owner.Bind(&w.master, true);
		     p.SetMaster(&w.master, true);
	     }},
	    {"bound and following",
	     [](kuPhysics_StaticMulti& p, world_s& w) {
		     w.owner.Bind(&w.master, true);
		     p.SetMaster(&w.master, true);
		     p.SetClipModel(p.GetClipModel(0), 1.0f, 0);
		     w.master.SetOrigin(kuVec3(0, 0, 50));
		     w.master.SetAxis(kuAngles(10, 35, -5).ToMat3());
		     p.Evaluate(16, 16);
	     }},
	    {"a snapshot read",
	     [](kuPhysics_StaticMulti& p, world_s&) {
		     Feed(p, Words(2, {1, 2, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 5, 6, 0.5f, 0, 0, 0, 0, 0, 0, 0, 0}));
	     }},
	    {"interpolated", [](kuPhysics_StaticMulti& p, world_s&) { p.Interpolate(0.5f); }},
	    {"a snapshot read and interpolated",
	     [](kuPhysics_StaticMulti& p, world_s&) {
		     std::vector<float> words;
		     for (int i = 0; i < 4; i++) {
			     words.insert(words.end(), {9.0f * i, 1, 2, 0, 0.25f, 0, 0, 0, 0, 0, 0, 0});
		     }
		     Feed(p, Words(4, words));
		     p.Interpolate(0.5f);
	     }},
	    {"a part removed", [](kuPhysics_StaticMulti& p, world_s&) { p.RemoveIndex(1); }},
	    {"restored",
	     [](kuPhysics_StaticMulti& p, world_s&) {
		     kuPhysics_StaticMulti other;
		     for (int i = 0; i < 3; i++) {
			     other.SetClipModel(Box(2), 1.0f, i);
			     other.SetOrigin(kuVec3(0, 20.0f * i, 0), i);
		     }
		     SaveFiles files = Saved(other);
		     kuRestoreGame restore = files.Reader();
		     restore.CreateObjects();
		     ASSERT_EQ(Error([&] { p.Restore(&restore); }), "<no error>");
	     }},
	};
	for (const change_s& c : changes) {
		for (const bool grow : {true, false}) {
			SCOPED_TRACE(std::string(c.name) + (grow ? ", then a new part" : ", then a clip model replaced"));
			world_s w;
			w.master.SetOrigin(kuVec3(100, 0, 0));
			{
				kuPhysics_StaticMulti phys;
				phys.SetSelf(&w.owner);
				for (int i = 0; i < 4; i++) {
					phys.SetClipModel(Box(1.0f + i), 1.0f, i);
					phys.SetOrigin(kuVec3(10.0f * i, -3.0f * i, 1), i);
					phys.SetAxis(kuAngles(5.0f * i, 20.0f * i, 0).ToMat3(), i);
				}
				phys.SetClipModel(Box(1), 1.0f, 4);
				EXPECT_TRUE(StatesAreConverted(phys));
				c.change(phys, w);
				phys.SetClipModel(Box(1), 1.0f, grow ? phys.GetNumClipModels() : 0);
				EXPECT_TRUE(StatesAreConverted(phys));
				phys.SetMaster(nullptr);
				phys.SetSelf(nullptr);
			}
			w.owner.Unbind();
		}
	}
}

TEST_F(StaticMultiTest, SaveRecordRoundTripsAndRefusesWhatItCannotHold) {
	kuPhysics_StaticMulti phys;
	for (int i = 0; i < 3; i += 2) {
		phys.SetClipModel(Box(1.0f + i), 1.0f, i);
		phys.SetOrigin(kuVec3(5.0f * i, 1, 2), i);
		phys.SetAxis(kuAngles(0, 10.0f * i, 0).ToMat3(), i);
	}
	SaveFiles files = Saved(phys);
	{
		kuPhysics_StaticMulti back;
		kuRestoreGame restore = files.Reader();
		restore.CreateObjects();
		ASSERT_EQ(Error([&] { back.Restore(&restore); }), "<no error>");
		ASSERT_EQ(back.GetNumClipModels(), 3);
		EXPECT_EQ(back.GetOrigin(2), kuVec3(10, 1, 2));
		EXPECT_EQ(back.GetAxis(2), phys.GetAxis(2));
		EXPECT_EQ(back.GetClipModel(1), gameLocal.clip.DefaultClipModel());
		EXPECT_EQ(back.GetClipModel(2)->GetBounds(), phys.GetClipModel(2)->GetBounds());
		EXPECT_FALSE(back.IsBoundToMaster());
	}

	// the part count follows the empty object list and the owner; a count the save cannot hold is refused
	const size_t countAt = 8;
	const auto* data = reinterpret_cast<const unsigned char*>(files.state.GetDataPtr());
	const std::vector<unsigned char> whole(data, data + files.state.Length());
	std::vector<unsigned char> bytes = whole;
	ASSERT_EQ(bytes.at(countAt + 3), 3u) << "four bytes, the highest first";
	bytes[countAt] = 0x40;
	files.SetState(bytes);
	{
		kuPhysics_StaticMulti back;
		kuRestoreGame restore = files.Reader();
		restore.CreateObjects();
		EXPECT_NE(Error([&] { back.Restore(&restore); }), "<no error>");
	}
	// a pose that is not a number
	bytes = whole;
	// a quiet NaN as the first origin component
	bytes[countAt + 4] = 0x7f;
	bytes[countAt + 5] = 0xc0;
	files.SetState(bytes);
	{
		kuPhysics_StaticMulti back;
		kuRestoreGame restore = files.Reader();
		restore.CreateObjects();
		EXPECT_NE(Error([&] { back.Restore(&restore); }), "<no error>");
	}
}

TEST_F(StaticMultiTest, RestoreSurvivesEveryAllocationFailure) {
	kuPhysics_StaticMulti phys;
	for (int i = 0; i < 4; i++) {
		phys.SetClipModel(Box(1.0f + i), 1.0f, i);
	}
	SaveFiles files = Saved(phys);
	const int runs = kuTestSweepAllocationFailures([&] {
		files.Reopen();
		std::unique_ptr<kuPhysics_StaticMulti> back;
		try {
			back = std::make_unique<kuPhysics_StaticMulti>();
		} catch (const kuAllocError&) {
			// the test's own object could not be made
			throw kuException("out of memory");
		}
		kuRestoreGame restore = files.Reader();
		restore.CreateObjects();
		back->Restore(&restore);
		return back->GetNumClipModels() == 4 && back->GetClipModel(3) != gameLocal.clip.DefaultClipModel();
	});
	EXPECT_GT(runs, 2);
}

}  // namespace
