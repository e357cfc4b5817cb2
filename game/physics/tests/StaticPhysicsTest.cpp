// Static physics: free and bound poses by table, following the master in
// Evaluate, interpolation states, the 384-bit snapshot read back word by word
// and hostile snapshots, the gravity read once, and the save record.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "framework/files/FileSystem.h"
#include "game/Entity.h"
#include "game/Game_local.h"
#include "game/SaveGame.h"
#include "game/SysCvar.h"
#include "game/physics/Clip.h"
#include "game/physics/Physics.h"
#include "game/physics/tests/ExpectNear.h"
#include "game/physics/tests/SnapshotTool.h"
#include "game/tests/GameTestSupport.h"
#include "game/tests/support/SaveFiles.h"
#include "kulib/BitMsg.h"
#include "kulib/math/Angles.h"
#include "tests/support/TestCommon.h"

// An entity that only holds its default physics; nothing registered with the game.
class kuStaticProbe : public kuEntity {
public:
	CLASS_PROTOTYPE(kuStaticProbe);
	void Spawn() {}
};

CLASS_DECLARATION(kuEntity, kuStaticProbe)
END_CLASS

namespace {

const testing::Environment* const environment =
    testing::AddGlobalTestEnvironment(new kuGameTestEnvironment(&testCommon, CopyEngineMaterials));

const float NaN = std::numeric_limits<float>::quiet_NaN();
const float Inf = std::numeric_limits<float>::infinity();

// World point of a local point in a master frame: O + v.x * M[0] + v.y * M[1] + v.z * M[2].
kuVec3 InFrame(const kuVec3& o, const kuMat3& m, const kuVec3& v) {
	return o + m[0] * v.x + m[1] * v.y + m[2] * v.z;
}

struct PoseCase {
	const char* name;
	bool bound;
	bool orientated;
	kuAngles masterAngles;
	kuVec3 masterOrigin;
	kuAngles angles;
	kuVec3 origin;
};

class StaticPhysicsPoses : public testing::TestWithParam<PoseCase> {};

// An entity placed at a pose, then bound (or not), then the master moves and turns: the pose follows
// the master's frame as the binding says.
TEST_P(StaticPhysicsPoses, FollowsTheMasterAsBound) {
	const PoseCase& c = GetParam();
	kuStaticProbe master;
	kuStaticProbe ent;
	master.SetOrigin(c.masterOrigin);
	master.SetAxis(c.masterAngles.ToMat3());
	ent.SetOrigin(c.origin);
	ent.SetAxis(c.angles.ToMat3());
	auto* phys = static_cast<kuPhysics_Static*>(ent.GetPhysics());
	if (c.bound) {
		ent.Bind(&master, c.orientated);
		phys->SetMaster(&master, c.orientated);
	}
	const kuMat3 m0 = c.masterAngles.ToMat3();
	if (c.bound) {
		// the local pose is the world pose taken into the master's frame
		const kuVec3 d = c.origin - c.masterOrigin;
		ExpectVec(phys->GetCurrentState().localOrigin, kuVec3(d * m0[0], d * m0[1], d * m0[2]));
		ExpectMat(phys->GetCurrentState().localAxis,
		          c.orientated ? c.angles.ToMat3() * m0.Transpose() : c.angles.ToMat3());
	}
	// the first follow may round the orientated axis; after it a master at rest moves nothing
	phys->Evaluate(16, 16);
	EXPECT_FALSE(phys->Evaluate(16, 16)) << "the master has not moved";
	ExpectVec(phys->GetOrigin(), c.origin);
	ExpectMat(phys->GetAxis(), c.angles.ToMat3());

	const kuVec3 movedOrigin = c.masterOrigin + kuVec3(10, -20, 5);
	const kuAngles movedAngles(c.masterAngles.pitch, c.masterAngles.yaw + 90.0f, c.masterAngles.roll);
	master.SetOrigin(movedOrigin);
	master.SetAxis(movedAngles.ToMat3());
	EXPECT_EQ(phys->Evaluate(16, 32), c.bound);
	if (!c.bound) {
		ExpectVec(phys->GetOrigin(), c.origin);
		ExpectMat(phys->GetAxis(), c.angles.ToMat3());
		return;
	}
	const kuMat3 m1 = movedAngles.ToMat3();
	ExpectVec(phys->GetOrigin(), InFrame(movedOrigin, m1, phys->GetCurrentState().localOrigin));
	ExpectMat(phys->GetAxis(), c.orientated ? phys->GetCurrentState().localAxis * m1 : c.angles.ToMat3());

	// unbinding leaves it where it is; it follows no more
	const kuVec3 at = phys->GetOrigin();
	phys->SetMaster(nullptr, false);
	master.SetOrigin(movedOrigin + kuVec3(100, 0, 0));
	EXPECT_FALSE(phys->Evaluate(16, 48));
	ExpectVec(phys->GetOrigin(), at);
}

INSTANTIATE_TEST_SUITE_P(Table, StaticPhysicsPoses,
                         testing::Values(PoseCase{"free", false, false, kuAngles(0, 30, 0), kuVec3(5, 6, 7),
                                                  kuAngles(0, 0, 0), kuVec3(1, 2, 3)},
                                         PoseCase{"bound", true, false, kuAngles(0, 30, 0), kuVec3(5, 6, 7),
                                                  kuAngles(10, 20, 0), kuVec3(1, 2, 3)},
                                         PoseCase{"bound_orientated", true, true, kuAngles(0, 30, 0), kuVec3(5, 6, 7),
                                                  kuAngles(10, 20, 0), kuVec3(1, 2, 3)},
                                         PoseCase{"bound_orientated_tilted_master", true, true, kuAngles(45, -60, 15),
                                                  kuVec3(-50, 0, 12), kuAngles(0, 90, 30), kuVec3(8, -4, 2)}),
                         [](const testing::TestParamInfo<PoseCase>& info) { return std::string(info.param.name); });

TEST(StaticPhysics, NewObjectAndOneWithoutAClipModel) {
	kuPhysics_Static phys;
	EXPECT_FALSE(phys.IsBoundToMaster());
	EXPECT_FALSE(phys.IsOrientated());
	EXPECT_EQ(phys.GetNumClipModels(), 0);
	EXPECT_EQ(phys.GetContents(), 0);
	EXPECT_EQ(phys.GetClipModel(), gameLocal.clip.DefaultClipModel());
	EXPECT_EQ(phys.GetBounds()[0], bounds_zero[0]);
	EXPECT_EQ(phys.GetBounds()[1], bounds_zero[1]);
	phys.SetOrigin(kuVec3(4, 5, 6));
	EXPECT_EQ(phys.GetAbsBounds()[0], kuVec3(4, 5, 6));
	EXPECT_EQ(phys.GetAbsBounds()[1], kuVec3(4, 5, 6));
	EXPECT_FALSE(phys.Evaluate(16, 16));
	EXPECT_TRUE(phys.IsAtRest());
	EXPECT_EQ(phys.GetNextSnapshotState().axis, kuQuat(0, 0, 0, 1));
	EXPECT_EQ(phys.GetGravityNormal(), kuVec3(0, 0, -1));
}

// Binding again keeps the first binding's frame and orientation flag.
TEST(StaticPhysics, BindingTwiceKeepsTheFirstFrame) {
	kuStaticProbe master;
	kuStaticProbe ent;
	ent.SetOrigin(kuVec3(10, 0, 0));
	auto* phys = static_cast<kuPhysics_Static*>(ent.GetPhysics());
	ent.Bind(&master, true);
	phys->SetMaster(&master, true);
	master.SetOrigin(kuVec3(0, 50, 0));
	phys->SetMaster(&master, false);
	EXPECT_TRUE(phys->IsOrientated());
	ExpectVec(phys->GetCurrentState().localOrigin, kuVec3(10, 0, 0));
	EXPECT_TRUE(phys->Evaluate(16, 16));
	ExpectVec(phys->GetOrigin(), kuVec3(10, 50, 0));
}

// Placing resets both interpolation states; Translate and Rotate leave them.
TEST(StaticPhysics, PlacingResetsTheInterpolationStates) {
	kuPhysics_Static phys;
	phys.SetOrigin(kuVec3(1, 2, 3));
	EXPECT_EQ(phys.GetNextSnapshotState().origin, kuVec3(1, 2, 3));
	EXPECT_EQ(phys.GetPreviousSnapshotState().origin, kuVec3(1, 2, 3));
	phys.Translate(kuVec3(1, 0, 0));
	EXPECT_EQ(phys.GetOrigin(), kuVec3(2, 2, 3));
	EXPECT_EQ(phys.GetCurrentState().localOrigin, kuVec3(2, 2, 3));
	EXPECT_EQ(phys.GetNextSnapshotState().origin, kuVec3(1, 2, 3));
	const kuRotation quarter(kuVec3(1, 0, 0), kuVec3(0, 0, 1), 90.0f);
	phys.Rotate(quarter);
	ExpectVec(phys.GetOrigin(), quarter * kuVec3(2, 2, 3));
	EXPECT_NE(phys.GetOrigin(), kuVec3(2, 2, 3));
	ExpectMat(phys.GetCurrentState().localAxis, phys.GetAxis());
	EXPECT_EQ(phys.GetNextSnapshotState().origin, kuVec3(1, 2, 3));
	const kuMat3 turned = kuAngles(0, 45, 0).ToMat3();
	phys.SetAxis(turned);
	ExpectMat(phys.GetNextSnapshotState().axis.ToMat3(), turned);
	ExpectMat(phys.GetPreviousSnapshotState().axis.ToMat3(), turned);
}

// The twelve 32-bit words of a static snapshot, read from the bytes as little-endian words.
std::vector<float> SnapshotWords(const kuPhysics_Static& phys, int* bits) {
	byte buffer[256] = {};
	kuBitMsg msg;
	msg.InitWrite(buffer, sizeof(buffer));
	phys.WriteToSnapshot(msg);
	*bits = msg.GetSize() * 8;
	std::vector<float> words;
	for (int i = 0; i + 4 <= msg.GetSize(); i += 4) {
		const uint32_t w = static_cast<uint32_t>(buffer[i]) | static_cast<uint32_t>(buffer[i + 1]) << 8 |
		                   static_cast<uint32_t>(buffer[i + 2]) << 16 | static_cast<uint32_t>(buffer[i + 3]) << 24;
		float f;
		memcpy(&f, &w, sizeof(f));
		words.push_back(f);
	}
	return words;
}

void FeedSnapshot(kuPhysics_Static& phys, const std::vector<float>& words) {
	std::vector<byte> bytes(words.size() * 4);
	for (size_t i = 0; i < words.size(); i++) {
		uint32_t w;
		memcpy(&w, &words[i], sizeof(w));
		for (int b = 0; b < 4; b++) {
			bytes[i * 4 + b] = static_cast<byte>(w >> (8 * b));
		}
	}
	kuBitMsg msg;
	msg.InitRead(bytes.data(), static_cast<int>(bytes.size()));
	phys.ReadFromSnapshot(msg);
}

TEST(StaticPhysics, SnapshotIsTwelveRawFloats) {
	kuPhysics_Static phys;
	// yaw 200 gives a quaternion with a negative w, sent negated
	const kuMat3 axis = kuAngles(0, 200, 0).ToMat3();
	phys.SetOrigin(kuVec3(1.5f, -2.25f, 300.0f));
	phys.SetAxis(axis);
	int bits = 0;
	const std::vector<float> words = SnapshotWords(phys, &bits);
	ASSERT_EQ(bits, 384);
	ASSERT_EQ(words.size(), 12u);
	EXPECT_EQ(words[0], 1.5f);
	EXPECT_EQ(words[1], -2.25f);
	EXPECT_EQ(words[2], 300.0f);
	const kuCQuat cq = axis.ToCQuat();
	EXPECT_EQ(words[3], cq.x);
	EXPECT_EQ(words[4], cq.y);
	EXPECT_EQ(words[5], cq.z);
	for (int i = 6; i < 12; i++) {
		EXPECT_EQ(words[i], 0.0f) << "word " << i << ": the local pose is the world pose";
	}

	kuPhysics_Static client;
	FeedSnapshot(client, words);
	EXPECT_EQ(client.GetNextSnapshotState().origin, kuVec3(1.5f, -2.25f, 300.0f));
	EXPECT_GE(client.GetNextSnapshotState().axis.w, 0.0f);
	ExpectMat(client.GetNextSnapshotState().axis.ToMat3(), axis);
	EXPECT_EQ(client.GetPreviousSnapshotState().origin, vec3_origin);
	EXPECT_EQ(client.GetOrigin(), vec3_origin) << "reading does not move the pose in use";
}

struct HostileCase {
	const char* name;
	std::vector<float> words;
	kuVec3 origin;  // expected, from a previous state at (1, 2, 3)
	bool keepsAxis;
};

// Non-finite values keep the previous state, quaternions come back unit length, and positions stay
// within the world and its margin: no NaN reaches the bounds a link compares.
TEST(StaticPhysics, HostileSnapshotsKeepAFiniteUnitPose) {
	const float big = 1e30f;
	const std::vector<HostileCase> cases = {
	    {"nan origin", {NaN, 5, NaN, 0, 0, 0, 0, 0, 0, 0, 0, 0}, kuVec3(1, 5, 3), false},
	    {"infinite quaternion", {7, 8, 9, Inf, 0, 0, 0, 0, 0, 0, 0, 0}, kuVec3(7, 8, 9), true},
	    {"nan quaternion", {7, 8, 9, 0, NaN, 0, 0, 0, 0, 0, 0, 0}, kuVec3(7, 8, 9), true},
	    {"long quaternion", {7, 8, 9, 3, 4, 0, 0, 0, 0, 0, 0, 0}, kuVec3(7, 8, 9), false},
	    {"huge quaternion", {7, 8, 9, big, big, big, 0, 0, 0, -big, 0, 0}, kuVec3(7, 8, 9), false},
	    // without a map the clip world is the point at the origin: the margin is all there is
	    {"far origin", {big, -big, 0, 0, 0, 0, big, 0, 0, 0, 0, 0}, kuVec3(1024, -1024, 0), false},
	};
	for (const HostileCase& c : cases) {
		SCOPED_TRACE(c.name);
		kuPhysics_Static phys;
		const kuMat3 previousAxis = kuAngles(0, 40, 0).ToMat3();
		phys.SetOrigin(kuVec3(1, 2, 3));
		phys.SetAxis(previousAxis);
		FeedSnapshot(phys, c.words);
		const staticInterpolatePState_t& got = phys.GetNextSnapshotState();
		for (const kuVec3* v : {&got.origin, &got.localOrigin}) {
			for (int i = 0; i < 3; i++) {
				EXPECT_TRUE(std::isfinite((*v)[i]));
			}
		}
		EXPECT_EQ(got.origin, c.origin);
		for (const kuQuat* q : {&got.axis, &got.localAxis}) {
			EXPECT_NEAR(q->Length(), 1.0f, 1e-5f);
		}
		if (c.keepsAxis) {
			ExpectMat(got.axis.ToMat3(), previousAxis);
		}
		phys.Interpolate(0.5f);
	}
}

TEST(StaticPhysics, InterpolatesOnlyAfterTheFirstSnapshot) {
	kuStaticProbe ent;
	auto* phys = static_cast<kuPhysics_Static*>(ent.GetPhysics());
	phys->SetOrigin(kuVec3(5, 5, 5));
	FeedSnapshot(*phys, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
	const kuCQuat quarter = kuAngles(0, 90, 0).ToMat3().ToCQuat();
	FeedSnapshot(*phys, {100, 0, 0, quarter.x, quarter.y, quarter.z, 0, 0, 0, 0, 0, 0});
	EXPECT_TRUE(phys->Interpolate(0.5f));
	EXPECT_EQ(phys->GetOrigin(), kuVec3(5, 5, 5)) << "no snapshot counted for the owner yet";
	ent.snapshotReadCount = 2;
	const struct {
		float fraction;
		float x;
		float yaw;
	} rows[] = {{-1.0f, -100, 0}, {0.0f, 0, 0}, {0.5f, 50, 45}, {1.0f, 100, 90}, {2.0f, 200, 90}};
	// positions extrapolate past the ends, the orientation stops at them
	for (const auto& r : rows) {
		SCOPED_TRACE(r.fraction);
		EXPECT_TRUE(phys->Interpolate(r.fraction));
		EXPECT_NEAR(phys->GetOrigin().x, r.x, 1e-3f);
		ExpectMat(phys->GetAxis(), kuAngles(0, r.yaw, 0).ToMat3(), 1e-3f);
	}
}

TEST(StaticPhysics, GravityIsReadOnce) {
	kuPhysics_Static phys;
	const kuVec3 first = phys.GetGravity();
	const float was = g_gravity.GetFloat();
	g_gravity.SetFloat(was + 100.0f);
	EXPECT_EQ(phys.GetGravity(), first);
	kuPhysics_Static other;
	EXPECT_EQ(other.GetGravity(), first);
	g_gravity.SetFloat(was);
	EXPECT_EQ(first, kuVec3(0, 0, -was));
}

// The save record: owner, the four pose values, the clip model and the two binding flags, read back
// into a fresh object with its interpolation states at the restored pose.
TEST(StaticPhysics, SaveRecordRoundTrips) {
	kuPhysics_Static phys;
	phys.SetOrigin(kuVec3(3, 4, 5));
	phys.SetAxis(kuAngles(10, 20, 30).ToMat3());
	SaveFiles files;
	files.Write([&](kuSaveGame& save) {
		save.WriteObjectList();
		phys.Save(&save);
	});
	kuPhysics_Static back;
	kuRestoreGame restore = files.Reader();
	restore.CreateObjects();
	back.Restore(&restore);
	EXPECT_EQ(back.GetOrigin(), phys.GetOrigin());
	EXPECT_EQ(back.GetAxis(), phys.GetAxis());
	EXPECT_EQ(back.GetCurrentState().localOrigin, phys.GetCurrentState().localOrigin);
	EXPECT_EQ(back.GetNumClipModels(), 0);
	EXPECT_FALSE(back.IsBoundToMaster());
	EXPECT_EQ(back.GetNextSnapshotState().origin, kuVec3(3, 4, 5));
}

}  // namespace

namespace {

// A record cut anywhere stops the restore with the reader's error.
TEST(StaticPhysics, CutSaveRecordIsAnError) {
	kuPhysics_Static phys;
	phys.SetOrigin(kuVec3(3, 4, 5));
	SaveFiles files;
	files.Write([&](kuSaveGame& save) { phys.Save(&save); });
	const auto* data = reinterpret_cast<const unsigned char*>(files.state.GetDataPtr());
	const std::vector<unsigned char> whole(data, data + files.state.Length());
	for (size_t cut : {size_t{0}, size_t{4}, whole.size() / 2, whole.size() - 1}) {
		SCOPED_TRACE(cut);
		files.SetState(std::vector<unsigned char>(whole.begin(), whole.begin() + cut));
		kuPhysics_Static back;
		kuRestoreGame restore = files.Reader();
		EXPECT_NE(Error([&] { back.Restore(&restore); }), "<no error>");
	}
}

}  // namespace

namespace {

// A bound box is re-linked wherever it follows its master; the same clip model given again is only
// re-linked, and one replaced without the free flag stays the caller's.
TEST(StaticPhysics, ClipModelRelinksAsItMoves) {
	gameLocal.clip.Init();
	{
		kuStaticProbe master;
		kuStaticProbe ent;
		auto* phys = static_cast<kuPhysics_Static*>(ent.GetPhysics());
		auto* box = new kuClipModel(kuTraceModel(kuBounds(kuVec3(-4, -4, -4), kuVec3(4, 4, 4))), true);
		phys->SetClipModel(box, 1.0f);
		EXPECT_EQ(phys->GetNumClipModels(), 1);
		const auto centre = [&] { return (phys->GetAbsBounds()[0] + phys->GetAbsBounds()[1]) * 0.5f; };
		ExpectVec(centre(), kuVec3(0, 0, 0));
		ent.SetOrigin(kuVec3(20, 0, 0));
		ExpectVec(centre(), kuVec3(20, 0, 0));
		ent.Bind(&master, false);
		phys->SetMaster(&master, false);
		master.SetOrigin(kuVec3(0, 30, 0));
		EXPECT_TRUE(phys->Evaluate(16, 16));
		ExpectVec(centre(), kuVec3(20, 30, 0));
		EXPECT_EQ(box->GetOrigin(), kuVec3(20, 30, 0));

		phys->SetClipModel(box, 1.0f);
		EXPECT_EQ(phys->GetClipModel(), box);
		phys->SetClipModel(nullptr, 1.0f, 0, false);
		EXPECT_EQ(phys->GetNumClipModels(), 0);
		box->Unlink();
		delete box;  // still ours: under ASan a double delete would show
	}
	gameLocal.clip.Shutdown();
}

}  // namespace

namespace {

using kuSnapshotTool::Bits;

struct StaticWireCase {
	const char* name;
	kuVec3 origin;
	kuAngles angles;
	bool bound;    // bound orientated to a turned master, so the local pose differs from the world's
	bool inWorld;  // within the clip world's margin, where the game's reader keeps the values as sent
};

// The 384 bits read by a reader of its own: every word is the value written, to the bit (signs of
// zero and denormals too), the local pose comes back as the single-precision sums, and the implied
// w is never negative, so a quaternion sent negated still gives the same turn.
TEST(StaticPhysics, AnIndependentReaderDecodesTheSnapshotToTheBit) {
	const float big = std::numeric_limits<float>::max();
	const float tiny = std::numeric_limits<float>::denorm_min();
	const StaticWireCase cases[] = {
	    {"free, w negative", kuVec3(1.5f, -2.25f, 300), kuAngles(0, 200, 0), false, true},
	    {"bound, rounded sums", kuVec3(0.1f, -1e-3f, 1000), kuAngles(10, 20, 30), true, true},
	    {"half turn, w near zero", kuVec3(-0.0f, tiny, -tiny), kuAngles(0, 180, 0), false, true},
	    {"float limits", kuVec3(big, -big, -0.0f), kuAngles(-90, 0, 0), false, false},
	};
	for (const StaticWireCase& c : cases) {
		SCOPED_TRACE(c.name);
		kuStaticProbe master;
		kuStaticProbe ent;
		master.SetOrigin(kuVec3(5, 6, 7));
		master.SetAxis(kuAngles(0, 30, 0).ToMat3());
		ent.SetOrigin(c.origin);
		ent.SetAxis(c.angles.ToMat3());
		auto* phys = static_cast<kuPhysics_Static*>(ent.GetPhysics());
		if (c.bound) {
			ent.Bind(&master, true);
			phys->SetMaster(&master, true);
		}
		byte buffer[64] = {};
		kuBitMsg msg;
		msg.InitWrite(buffer, sizeof(buffer));
		phys->WriteToSnapshot(msg);
		const std::string json = kuSnapshotTool::Decode("static", buffer, msg.GetSize());
		EXPECT_TRUE(kuSnapshotTool::Flag(json, "complete")) << json;
		EXPECT_EQ(kuSnapshotTool::Int(json, "bits_read"), 384);
		EXPECT_EQ(kuSnapshotTool::Int(json, "bits_left"), 0);

		const staticPState_s& s = phys->GetCurrentState();
		const kuCQuat cq = s.axis.ToCQuat();
		const kuCQuat lq = s.localAxis.ToCQuat();
		std::vector<int64_t> words, localOrigin, localQuat;
		for (int i = 0; i < 3; i++) {
			words.push_back(Bits(s.origin[i]));
		}
		for (int i = 0; i < 3; i++) {
			words.push_back(Bits(cq[i]));
		}
		for (int i = 0; i < 3; i++) {
			words.push_back(Bits(s.localOrigin[i] - s.origin[i]));
			localOrigin.push_back(Bits(s.origin[i] + (s.localOrigin[i] - s.origin[i])));
		}
		for (int i = 0; i < 3; i++) {
			words.push_back(Bits(lq[i] - cq[i]));
			localQuat.push_back(Bits(cq[i] + (lq[i] - cq[i])));
		}
		EXPECT_EQ(kuSnapshotTool::Ints(json, "words"), words) << json;
		if (!c.bound) {
			for (int i = 0; i < 3; i++) {
				EXPECT_EQ(words[i], Bits(c.origin[i])) << "component " << i;
			}
		}
		EXPECT_EQ(kuSnapshotTool::Ints(json, "local_origin_bits"), localOrigin);
		EXPECT_EQ(kuSnapshotTool::Ints(json, "local_cquat_bits"), localQuat);
		EXPECT_EQ(kuSnapshotTool::Int(json, "axis_w_bits"), Bits(cq.ToQuat().w));
		const kuCQuat sum(cq.x + (lq.x - cq.x), cq.y + (lq.y - cq.y), cq.z + (lq.z - cq.z));
		EXPECT_EQ(kuSnapshotTool::Int(json, "local_axis_w_bits"), Bits(sum.ToQuat().w));

		// the reader's quaternion turns as the axis written
		float q[4];
		const std::vector<int64_t> qBits = kuSnapshotTool::Ints(json, "cquat_bits");
		ASSERT_EQ(qBits.size(), 3u);
		for (int i = 0; i < 3; i++) {
			const uint32_t u = static_cast<uint32_t>(qBits[i]);
			memcpy(&q[i], &u, sizeof(float));
		}
		const uint32_t w = static_cast<uint32_t>(kuSnapshotTool::Int(json, "axis_w_bits"));
		memcpy(&q[3], &w, sizeof(float));
		EXPECT_GE(q[3], 0.0f);
		ExpectMat(kuQuat(q[0], q[1], q[2], q[3]).ToMat3(), c.angles.ToMat3(), 1e-5f);

		if (c.inWorld) {
			// the game's own reader of the same bytes holds what the independent one decoded
			kuPhysics_Static client;
			kuBitMsg in;
			in.InitRead(buffer, msg.GetSize());
			client.ReadFromSnapshot(in);
			const staticInterpolatePState_t& got = client.GetNextSnapshotState();
			for (int i = 0; i < 3; i++) {
				EXPECT_EQ(Bits(got.origin[i]), words[i]) << "component " << i;
				EXPECT_EQ(Bits(got.localOrigin[i]), localOrigin[i]) << "component " << i;
			}
			EXPECT_NEAR(got.axis.x, q[0], 1e-6f);
			EXPECT_NEAR(got.axis.w, q[3], 1e-6f);
		}
		// a cut message is no snapshot to the reader either
		EXPECT_FALSE(kuSnapshotTool::Flag(kuSnapshotTool::Decode("static", buffer, msg.GetSize() - 1), "complete"));
	}

	// quaternions no host of ours sends still decode by the formula: w from the absolute value, an
	// infinite part giving an infinite w
	const float inf = std::numeric_limits<float>::infinity();
	const kuCQuat odd[] = {kuCQuat(3, 4, 0), kuCQuat(0.6f, 0.8f, 0), kuCQuat(inf, 0, 0), kuCQuat(-1e20f, 0, 1e20f)};
	for (const kuCQuat& q : odd) {
		SCOPED_TRACE(q.x);
		byte buffer[64] = {};
		kuBitMsg msg;
		msg.InitWrite(buffer, sizeof(buffer));
		const float words[12] = {0, 0, 0, q.x, q.y, q.z, 0, 0, 0, 0, 0, 0};
		for (float f : words) {
			msg.WriteBits(static_cast<int>(Bits(f)), 32);
		}
		const std::string json = kuSnapshotTool::Decode("static", buffer, msg.GetSize());
		EXPECT_EQ(kuSnapshotTool::Int(json, "axis_w_bits"), Bits(q.ToQuat().w)) << json;
		EXPECT_EQ(kuSnapshotTool::Int(json, "local_axis_w_bits"), Bits(q.ToQuat().w)) << json;
	}
}

}  // namespace
