// Skeletal animation texts: the loader's checks, frame pairs, decoded poses, root motion and bounds.

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <string>
#include <vector>

#include "game/anim/Anim.h"
#include "game/anim/tests/AnimTestSupport.h"
#include "tests/support/TestCommon.h"

namespace {

// Returns nothing because ASSERT_TRUE needs a void function. After a failed load the calling test
// still continues with the animation as it is.
void Load(kuMD5Anim& anim, const std::string& text, const char* name = "models/walker.md5anim") {
	ASSERT_TRUE(anim.LoadText(text.c_str(), static_cast<int>(text.size()), name));
}

// The error text a load raises, "<no error>" when it loads.
std::string LoadError(const std::string& text) {
	kuMD5Anim anim;
	try {
		// The name given here begins every message, and the test of broken texts checks for it.
		anim.LoadText(text.c_str(), static_cast<int>(text.size()), "bad.md5anim");
	} catch (const kuException& e) {
		return e.GetError();
	}
	return "<no error>";
}

// Changes the first match only. A pattern that is not found fails the test, since the unchanged
// text would load and blame the loader for a mistake in the case.
std::string Replace(std::string s, const std::string& from, const std::string& to) {
	const size_t at = s.find(from);
	EXPECT_NE(at, std::string::npos) << from;
	if (at != std::string::npos) {
		s.replace(at, from.size(), to);
	}
	return s;
}

TEST(MD5AnimTest, TimeToFramePairFollowsTheFrameCountRateAndCycleLimit) {
	struct Case {
		// cycles is the limit passed in, with 0 for none; cycleCount is the number of completed
		// cycles expected back.
		int frames, rate, time, cycles;
		int cycleCount, frame1, frame2;
		float backlerp;
	};
	// Time times rate gives thousandths of a frame. 510 ms at 24 is 12240, so 12 whole frames and
	// 0.24 of the next; 10 frames make cycles of 9 steps, which leaves cycle 1, frame 3 and a
	// backlerp of 0.24. Once the limit is reached the last frame is held with one cycle fewer than
	// the limit: at 500 ms a limit of 1 gives frame 9 and count 0. A single frame has no steps and
	// stays at 0.
	const Case cases[] = {
	    {10, 24, 500, 0, 1, 3, 4, 0.0f},
	    {10, 24, 510, 0, 1, 3, 4, 0.24f},
	    {10, 24, 500, 1, 0, 9, 9, 0.0f},
	    {10, 24, 500, 2, 1, 3, 4, 0.0f},
	    {10, 24, 0, 0, 0, 0, 1, 0.0f},
	    {10, 24, -40, 3, 0, 0, 1, 0.0f},
	    {1, 24, 700, 0, 0, 0, 0, 0.0f},
	    {2, 30, 50, 0, 1, 0, 1, 0.5f},
	    // past a day: the product of time and rate no longer fits 32 bits
	    {10, 24, 100000000, 0, 266666, 6, 7, 0.0f},
	    {4, 60, INT_MAX, 0, 42949672, 2, 3, 0.82f},
	    {4, 60, INT_MAX, 5, 4, 3, 3, 0.0f},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(testing::Message() << c.frames << " frames at " << c.rate << ", time " << c.time << ", limit "
		                                << c.cycles);
		kuMD5Anim anim;
		Load(anim, AnimText(Walker(), c.frames, c.rate));
		frameBlend_t blend;
		anim.ConvertTimeToFrame(c.time, c.cycles, blend);
		EXPECT_EQ(blend.cycleCount, c.cycleCount);
		EXPECT_EQ(blend.frame1, c.frame1);
		EXPECT_EQ(blend.frame2, c.frame2);
		EXPECT_NEAR(blend.backlerp, c.backlerp, 1e-5f);
		// The two weights must add up to 1, or a blended pose would be scaled.
		EXPECT_FLOAT_EQ(blend.frontlerp + blend.backlerp, 1.0f);
	}
}

TEST(MD5AnimTest, LengthAndFrameNumbers) {
	struct Case {
		int frames, rate, length;
	};
	// The length spans the steps between frames, one fewer than the frames. Ten at 24 give 9 *
	// 1000 / 24 = 375, and three at 7 give 285.7, which becomes 286 and is not cut off.
	for (const Case& c : {Case{10, 24, 375}, Case{1, 24, 0}, Case{2, 1, 1000}, Case{4, 60, 50}, Case{3, 7, 286}}) {
		kuMD5Anim anim;
		Load(anim, AnimText(Walker(), c.frames, c.rate));
		EXPECT_EQ(anim.Length(), c.length) << c.frames << " at " << c.rate;
	}
	kuMD5Anim anim;
	Load(anim, AnimText(Walker(), 10, 24));
	// Frame numbers here count from 1 and are held inside the animation: 5 means index 4, 99 the
	// last index 9, and 0 or less the first.
	for (const auto& [number, frame] :
	     std::vector<std::pair<int, int>>{{-3, 0}, {0, 0}, {1, 0}, {5, 4}, {10, 9}, {99, 9}}) {
		frameBlend_t blend;
		anim.GetFrameBlend(number, blend);
		EXPECT_EQ(blend.frame1, frame) << number;
		EXPECT_EQ(blend.frame2, frame) << number;
		EXPECT_EQ(blend.cycleCount, 0);
		EXPECT_EQ(blend.frontlerp, 1.0f);
	}
}

TEST(MD5AnimTest, RootMotionIsRelativeToTheBaseFrameAndAddsUpOverCycles) {
	kuMD5Anim anim;
	Load(anim, AnimText(Walker(), 10, 24));
	EXPECT_TRUE(anim.BaseFrame(0).t.Compare(kuVec3(0, 0, 0)));
	// Ten frames that each advance x by 1 make nine steps, so a cycle moves the root by 9.
	EXPECT_TRUE(anim.TotalMovementDelta().Compare(kuVec3(9, 0, 0)));
	struct Case {
		int time, cycles;
		float x;
	};
	// frame i stores 5 + i, so x is i past the base; a cycle adds 9
	for (const Case& c : {Case{0, 0, 0.0f}, Case{-100, 0, 0.0f}, Case{125, 0, 3.0f}, Case{500, 0, 12.0f},
	                      Case{510, 0, 12.24f}, Case{500, 1, 9.0f}, Case{1250, 0, 30.0f}}) {
		kuVec3 origin;
		anim.GetOrigin(origin, c.time, c.cycles);
		EXPECT_NEAR(origin.x, c.x, 1e-4f) << c.time;
		EXPECT_EQ(origin.y, 0.0f);
		EXPECT_EQ(origin.z, 0.0f);

		// bounds follow the frame pair and are relative to the root, without completed cycles
		frameBlend_t blend;
		anim.ConvertTimeToFrame(c.time, c.cycles, blend);
		kuBounds b;
		anim.GetBounds(b, c.time, c.cycles);
		// The root's x inside the current cycle only; the distance of finished cycles must not
		// shift the bounds.
		const float rootX = blend.frame1 * blend.frontlerp + blend.frame2 * blend.backlerp;
		// The walker's bounds grow with the frame number, so the later frame of the pair decides
		// both corners, even at a weight of 0. At 510 ms the pair is 3 and 4, and the lower x is
		// -1 - 4 - 3.24 = -8.24.
		const int low = std::max(blend.frame1, blend.frame2), high = low;
		EXPECT_NEAR(b[0].x, -1.0f - low - rootX, 1e-4f) << c.time;
		EXPECT_NEAR(b[1].z, 6.0f + high, 1e-4f) << c.time;
	}

	// the root turns about z only: completed cycles leave the rotation alone
	kuQuat q0, q1;
	anim.GetOriginRotation(q0, 125, 0);
	// Exactly one length of 375 ms later, so both times fall on frame 3.
	anim.GetOriginRotation(q1, 125 + 375, 0);
	EXPECT_NEAR(q0.z, 0.03f, 1e-5f);
	EXPECT_NEAR(q0.w, std::sqrt(1.0f - 0.03f * 0.03f), 1e-5f);
	EXPECT_NEAR(q1.z, q0.z, 1e-5f);
	EXPECT_EQ(q0.x, 0.0f);

	kuMD5Anim still;
	std::vector<TestJoint> joints = Walker();
	// With no rotation bits the root's turn comes from the base frame alone. Its w follows from
	// unit length: 0.6 squared plus 0.8 squared is 1.
	joints[0].bits = ANIM_TX;
	joints[0].q = kuVec3(0, 0.6f, 0);
	Load(still, AnimText(joints, 5, 24));
	still.GetOriginRotation(q0, 100, 0);
	EXPECT_TRUE(q0.Compare(kuQuat(0, 0.6f, 0, 0.8f), 1e-6f));
}

TEST(MD5AnimTest, DecodedPosesTouchOnlyListedAnimatedJoints) {
	kuMD5Anim anim;
	Load(anim, AnimText(Walker(), 10, 24));
	const int all[] = {0, 1, 2};
	kuJointQuat joints[3];

	// frame 0 is the base frame even though frame 0 stores the root's old x
	anim.GetSingleFrame(0, joints, all, 3);
	for (int j = 0; j < 3; j++) {
		EXPECT_TRUE(joints[j].t.Compare(anim.BaseFrame(j).t)) << j;
		EXPECT_TRUE(joints[j].q.Compare(anim.BaseFrame(j).q)) << j;
	}

	anim.GetSingleFrame(4, joints, all, 3);
	// The stored x of frame 4 is 9, less the 5 of frame 0. The hip's x rotation starts at 0.1 and
	// gains 0.01 a frame, hence 0.14.
	EXPECT_FLOAT_EQ(joints[0].t.x, 4.0f);
	EXPECT_NEAR(joints[1].q.x, 0.14f, 1e-6f);
	EXPECT_NEAR(joints[1].q.w, std::sqrt(1.0f - 0.14f * 0.14f), 1e-6f);
	EXPECT_TRUE(joints[1].t.Compare(kuVec3(0, 0, 10)));
	EXPECT_TRUE(joints[2].q.Compare(anim.BaseFrame(2).q));

	// an unlisted joint keeps the base pose
	const int hipOnly[] = {1};
	anim.GetSingleFrame(4, joints, hipOnly, 1);
	// The buffer still held 4 from the call before, so this also shows that unlisted joints are
	// written with the base pose and not left alone.
	EXPECT_FLOAT_EQ(joints[0].t.x, 0.0f);
	EXPECT_NEAR(joints[1].q.x, 0.14f, 1e-6f);

	// halfway between frames 3 and 4 of the second cycle
	frameBlend_t blend;
	// 375 + 125 + 21 = 521 ms, which is 12.504 frames at 24 a second: one cycle of 9, frame 3 and
	// a backlerp of 0.504.
	anim.ConvertTimeToFrame(375 + 3 * 1000 / 24 + 21, 0, blend);
	ASSERT_EQ(blend.frame1, 3);
	ASSERT_EQ(blend.cycleCount, 1);
	anim.GetInterpolatedFrame(blend, joints, all, 3);
	// The blended pose includes finished cycles, so the root is expected at 3.504 + 9.
	EXPECT_NEAR(joints[0].t.x, 3.0f + blend.backlerp + 9.0f, 1e-4f);
	EXPECT_NEAR(joints[1].q.x, 0.13f + 0.01f * blend.backlerp, 1e-4f);
	// "head" has no animated bits, so blending must leave it exactly at the base pose even though
	// it is listed.
	EXPECT_TRUE(joints[2].q.Compare(anim.BaseFrame(2).q));
	EXPECT_TRUE(joints[2].t.Compare(anim.BaseFrame(2).t));
}

TEST(MD5AnimTest, BrokenTextsAreRefusedWithTheirLineAndMessage) {
	const std::string good = AnimText(Walker(), 3, 24);
	struct Case {
		std::string text;
		std::string message;
	};
	// Each text differs from the good one in a single place, so the message can only come from
	// that change. Three joints hold at most 18 components, which makes 19 the first refused
	// count. "hip" uses one value at index 2, and moving it to 3 would leave the frame's three
	// values.
	const Case cases[] = {
	    {Replace(good, "MD5Version 10", "MD5Version 9"), "line 1: Invalid version 9.  Should be version 10\n"},
	    {Replace(good, "numFrames 3", "numFrames 0"), "line 4: Invalid number of frames: 0"},
	    {Replace(good, "numJoints 3", "numJoints 0"), "line 5: Invalid number of joints: 0"},
	    {Replace(good, "numJoints 3", "numJoints 257"), "line 5: Invalid number of joints: 257"},
	    {Replace(good, "frameRate 24", "frameRate -1"), "line 6: Invalid frame rate: -1"},
	    {Replace(good, "frameRate 24", "frameRate 0"), "line 6: Invalid frame rate: 0"},
	    {Replace(good, "numAnimatedComponents 3", "numAnimatedComponents 19"),
	     "line 7: Invalid number of animated components: 19"},
	    {Replace(good, "\"hip\"\t0", "\"hip\"\t1"), "line 11: Invalid parent num: 1"},
	    {Replace(good, "\"hip\"\t0", "\"hip\"\t-1"), "line 11: Animations may have only one root joint"},
	    {Replace(good, "\"head\"\t1 0", "\"head\"\t1 64"), "line 12: Invalid anim bits: 64"},
	    {Replace(good, "\"hip\"\t0 8 2", "\"hip\"\t0 8 3"), "line 11: Invalid first component: 3"},
	    // the joint's two values would run past the three of a frame
	    {Replace(good, "\"origin\"\t-1 33 0", "\"origin\"\t-1 33 2"), "line 10: Invalid first component: 2"},
	    {Replace(good, "frame 1 {", "frame 2 {"), "Expected frame number 1"},
	    {Replace(good, "bounds {", "bounds ["), "line 15: expected '{' but found '['"},
	};
	for (const Case& c : cases) {
		const std::string error = LoadError(c.text);
		// Searching backwards from position 0 finds the prefix only at the very start of the
		// message.
		EXPECT_EQ(error.rfind("file bad.md5anim, line ", 0), 0u) << error;
		EXPECT_NE(error.find(c.message), std::string::npos) << error << "\nwanted: " << c.message;
	}
	// Without the changes the text loads, so the errors above are not caused by the text itself.
	EXPECT_EQ(LoadError(good), "<no error>");
}

TEST(MD5AnimTest, JointNamesArePooledWithCase) {
	kuMD5Anim a, b;
	std::vector<TestJoint> joints = Walker();
	Load(a, AnimText(joints, 2, 24));
	// Only the capital letter differs, which must be enough for a separate pool entry, while
	// "origin" keeps one index across both animations.
	joints[2].name = "Head";
	Load(b, AnimText(joints, 2, 24));
	EXPECT_EQ(a.JointInfo(0).nameIndex, b.JointInfo(0).nameIndex);
	EXPECT_NE(a.JointInfo(2).nameIndex, b.JointInfo(2).nameIndex);
	EXPECT_STREQ(animationLib.JointName(b.JointInfo(2).nameIndex), "Head");
	EXPECT_EQ(animationLib.JointIndex("hip"), a.JointInfo(1).nameIndex);
}

}  // namespace
