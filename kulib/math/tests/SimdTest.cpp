/*
 * Checks the generic SIMD processor, its start-up and shutdown, and the console command that tests
 * it. The array routines are run on seeded random data and compared with plain scalar loops,
 * single quaternion and vector calls, or double-precision matrix products. Edge cases such as zero
 * or negative counts, null arrays and bytes just past the end are tested as well. The processor
 * pointers and the captured console text are shared by the whole program, so tests that change the
 * processor put it back before they end.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "kulib/CmdArgs.h"
#include "kulib/Heap.h"
#include "kulib/Str.h"
#include "kulib/geometry/DrawVert.h"
#include "kulib/geometry/JointTransform.h"
#include "kulib/math/Angles.h"
#include "kulib/math/Matrix.h"
#include "kulib/math/Quat.h"
#include "kulib/math/Random.h"
#include "kulib/math/Simd.h"
#include "sys/Sys.h"
#include "tests/support/TestCommon.h"

namespace {

// Empties the captured output before every test, so that text checks see just what the test itself
// printed. The processor is not reset here; a test that replaces it has to restore it.
class SimdTest : public testing::Test {
protected:
	void SetUp() override { testCommon.Clear(); }
};

// Maps a RandomFloat between 0 and 1 to the range -1 to 1.
float Signed(kuRandom& r) {
	return 2.0f * (r.RandomFloat() - 0.5f);
}

kuJointQuat RandomJoint(kuRandom& r) {
	kuJointQuat j;
	// the draws in the order GCC evaluated them as arguments, whose order is each compiler's own
	float a[3];
	// Counts down so that a[2] receives the first draw. Another order would change the joints that
	// a seed produces.
	for (int i = 2; i >= 0; i--) {
		a[i] = Signed(r) * 180;
	}
	j.q = kuAngles(a[0], a[1], a[2]).ToQuat();
	for (int i = 2; i >= 0; i--) {
		a[i] = Signed(r) * 10;
	}
	j.t.Set(a[0], a[1], a[2]);
	j.w = 0.0f;
	return j;
}

// Builds a random joint matrix of three rows with four floats each: the rotation in columns 0 to 2
// and the translation in column 3.
kuJointMat RandomJointMat(kuRandom& r) {
	const kuMat3 m = kuAngles(Signed(r) * 180, Signed(r) * 180, Signed(r) * 180).ToMat3();
	kuJointMat j;
	for (int row = 0; row < 3; row++) {
		for (int c = 0; c < 3; c++) {
			// The indexes are swapped because the joint matrix holds the rotation transposed
			// relative to kuMat3.
			j.mat[row * 4 + c] = m[c][row];
		}
		j.mat[row * 4 + 3] = Signed(r) * 2;
	}
	return j;
}

TEST_F(SimdTest, ProcessorIsTheGenericOne) {
	ASSERT_NE(SIMDProcessor, nullptr);
	EXPECT_STREQ(SIMDProcessor->GetName(), "generic code");
	EXPECT_EQ(SIMDProcessor, kuSIMD::generic);
}

// An empty input must give an inverted range, with min at 1e30 and max at -1e30, so that bounds
// widened from it later take on the first ordinary point. Null arrays show that nothing is read
// when the count is zero or negative.
TEST_F(SimdTest, MinMaxOfNothingIsTheEmptyRange) {
	float fmin, fmax;
	kuVec2 min2, max2;
	kuVec3 min3, max3;
	const int counts[] = {0, -3};
	for (int count : counts) {
		SIMDProcessor->MinMax(fmin, fmax, nullptr, count);
		EXPECT_EQ(fmin, 1e30f);
		EXPECT_EQ(fmax, -1e30f);
		SIMDProcessor->MinMax(min2, max2, nullptr, count);
		EXPECT_EQ(min2, kuVec2(1e30f, 1e30f));
		EXPECT_EQ(max2, kuVec2(-1e30f, -1e30f));
		// A bare nullptr would fit both the kuVec3 and the kuDrawVert overload, so the cast picks
		// one.
		SIMDProcessor->MinMax(min3, max3, static_cast<const kuVec3*>(nullptr), count);
		EXPECT_EQ(min3, kuVec3(1e30f, 1e30f, 1e30f));
		EXPECT_EQ(max3, kuVec3(-1e30f, -1e30f, -1e30f));
		SIMDProcessor->MinMax(min3, max3, static_cast<const kuDrawVert*>(nullptr), count);
		EXPECT_EQ(max3, kuVec3(-1e30f, -1e30f, -1e30f));
		SIMDProcessor->MinMax(min3, max3, static_cast<const kuDrawVert*>(nullptr), nullptr, count);
		EXPECT_EQ(min3, kuVec3(1e30f, 1e30f, 1e30f));
	}
}

TEST_F(SimdTest, MinMaxMatchesAPlainScanForOddCounts) {
	kuRandom rnd(1);
	const int counts[] = {1, 2, 3, 7, 999};
	// None of these counts is a multiple of four, so a loop that handles four elements at a time
	// would have a remainder to deal with.
	for (int count : counts) {
		std::vector<float> f(count);
		std::vector<kuVec2> v2(count);
		std::vector<kuVec3> v3(count);
		std::vector<kuDrawVert> dv(count);
		for (int i = 0; i < count; i++) {
			f[i] = Signed(rnd) * 10;
			v2[i].Set(Signed(rnd) * 10, Signed(rnd) * 10);
			v3[i].Set(Signed(rnd) * 10, Signed(rnd) * 10, Signed(rnd) * 10);
			// The vertices share the positions of v3, so one scan gives the expected bounds for
			// both.
			dv[i].xyz = v3[i];
		}
		float fmin, fmax;
		SIMDProcessor->MinMax(fmin, fmax, f.data(), count);
		// A minimum is one of the inputs, not a computed value, so it must match exactly.
		EXPECT_EQ(fmin, *std::min_element(f.begin(), f.end()));
		EXPECT_EQ(fmax, *std::max_element(f.begin(), f.end()));
		kuVec2 min2, max2;
		SIMDProcessor->MinMax(min2, max2, v2.data(), count);
		kuVec3 min3, max3, mind, maxd;
		SIMDProcessor->MinMax(min3, max3, v3.data(), count);
		SIMDProcessor->MinMax(mind, maxd, dv.data(), count);
		for (int k = 0; k < 3; k++) {
			float lo = 1e30f, hi = -1e30f;
			for (const kuVec3& v : v3) {
				lo = std::min(lo, v[k]);
				hi = std::max(hi, v[k]);
			}
			EXPECT_EQ(min3[k], lo);
			EXPECT_EQ(max3[k], hi);
			EXPECT_EQ(mind[k], lo);
			EXPECT_EQ(maxd[k], hi);
			// kuVec2 has no third component to index.
			if (k < 2) {
				float lo2 = 1e30f, hi2 = -1e30f;
				for (const kuVec2& v : v2) {
					lo2 = std::min(lo2, v[k]);
					hi2 = std::max(hi2, v[k]);
				}
				EXPECT_EQ(min2[k], lo2);
				EXPECT_EQ(max2[k], hi2);
			}
		}
	}
}

TEST_F(SimdTest, IndexedMinMaxReadsOnlyTheNamedVertices) {
	kuDrawVert verts[6] = {};
	for (int i = 0; i < 6; i++) {
		verts[i].xyz.Set(float(i), float(-i), float(i * i));
	}
	verts[0].xyz.Set(-100, 100, -100);  // not named: must not widen the bounds
	verts[5].xyz.Set(100, -100, 100);
	// Vertex 3 is named twice and 0, 4 and 5 not at all. The count passed below is that of the
	// indexes, not of the vertices.
	const uint16_t indexes[] = {3, 1, 3, 2};
	kuVec3 min, max;
	SIMDProcessor->MinMax(min, max, verts, indexes, 4);
	// Vertices 1, 2 and 3 are (1, -1, 1), (2, -2, 4) and (3, -3, 9), and the bounds are taken
	// separately for each component.
	EXPECT_EQ(min, kuVec3(1, -3, 1));
	EXPECT_EQ(max, kuVec3(3, -1, 9));
}

TEST_F(SimdTest, MemcpyAndMemsetHonourCountsAndTheLowByte) {
	unsigned char src[37], dst[37];
	for (int i = 0; i < 37; i++) {
		// The values run from 1 to 253 without wrapping, so they all differ and a misplaced byte
		// shows up. None of them equals the 0xEE used as the guard value.
		src[i] = static_cast<unsigned char>(i * 7 + 1);
	}
	memset(dst, 0xEE, sizeof(dst));
	// 33 is one more than a multiple of 32, so a block copy has a single byte left over, and
	// dst[33] shows whether it went too far.
	SIMDProcessor->Memcpy(dst, src, 33);
	EXPECT_EQ(memcmp(dst, src, 33), 0);
	EXPECT_EQ(dst[33], 0xEE);
	SIMDProcessor->Memcpy(dst, src, 0);
	SIMDProcessor->Memcpy(dst, src, -5);  // nothing copied, nothing read
	// As with the standard memset, the low byte of the value counts: 0x1AB fills with 0xAB.
	SIMDProcessor->Memset(dst, 0x1AB, 5);
	for (int i = 0; i < 5; i++) {
		EXPECT_EQ(dst[i], 0xAB);
	}
	// The first byte after the fill must still hold what the copy put there.
	EXPECT_EQ(dst[5], src[5]);
	SIMDProcessor->Memset(dst, 0, -1);
	EXPECT_EQ(dst[0], 0xAB);
}

TEST_F(SimdTest, BlendJointsTouchesOnlyTheListedJoints) {
	kuRandom rnd(2);
	kuJointQuat joints[5], blend[5], before[5];
	for (int i = 0; i < 5; i++) {
		joints[i] = RandomJoint(rnd);
		joints[i].w = 5.0f;  // shows whether w is written
		blend[i] = RandomJoint(rnd);
		before[i] = joints[i];
	}
	// The indexes are out of order and leave gaps, so neither a run over the first two joints nor
	// one over all five would pass.
	const int index[] = {3, 1};
	const float lerp = 0.3f;
	kuJointQuat fast[5];
	// Both routines blend in place, so the fast one needs its own copy taken before the first
	// call.
	memcpy(fast, joints, sizeof(joints));
	SIMDProcessor->BlendJoints(joints, blend, lerp, index, 2);
	SIMDProcessor->BlendJointsFast(fast, blend, lerp, index, 2);
	for (int i = 0; i < 5; i++) {
		const bool listed = (i == 1 || i == 3);
		if (!listed) {
			EXPECT_EQ(memcmp(&joints[i], &before[i], sizeof(kuJointQuat)), 0) << i;
			EXPECT_EQ(memcmp(&fast[i], &before[i], sizeof(kuJointQuat)), 0) << i;
			continue;
		}
		kuQuat q;
		// The expected value starts from the saved joint, because joints[i] has already been
		// overwritten.
		q.Slerp(before[i].q, blend[i].q, lerp);
		kuVec3 t;
		t.Lerp(before[i].t, blend[i].t, lerp);
		EXPECT_EQ(joints[i].q, q) << i;
		EXPECT_EQ(joints[i].t, t) << i;
		EXPECT_EQ(joints[i].w, 0.0f) << i;
		kuQuat ql;
		ql.Lerp(before[i].q, blend[i].q, lerp);
		EXPECT_EQ(fast[i].q, ql) << i;
		EXPECT_EQ(fast[i].t, t) << i;
		EXPECT_EQ(fast[i].w, 0.0f) << i;
		// The two blends follow different formulas, so they agree roughly. Either sign is
		// accepted, since q and -q are the same rotation.
		EXPECT_TRUE(fast[i].q.Compare(joints[i].q, 1e-2f) || fast[i].q.Compare(-joints[i].q, 1e-2f));
	}
	SIMDProcessor->BlendJoints(joints, blend, lerp, index, 0);  // nothing listed
}

TEST_F(SimdTest, JointQuatsAndMatsConvertBothWays) {
	kuRandom rnd(3);
	const int count = 101;
	std::vector<kuJointQuat> quats(count), back(count);
	std::vector<kuJointMat> mats(count);
	for (int i = 0; i < count; i++) {
		quats[i] = RandomJoint(rnd);
		// A non-zero start value shows whether the conversion back writes w.
		back[i].w = 7.0f;
	}
	SIMDProcessor->ConvertJointQuatsToJointMats(mats.data(), quats.data(), count);
	SIMDProcessor->ConvertJointMatsToJointQuats(back.data(), mats.data(), count);
	for (int i = 0; i < count; i++) {
		const kuMat3 r = quats[i].q.ToMat3();
		for (int row = 0; row < 3; row++) {
			for (int c = 0; c < 3; c++) {
				ASSERT_EQ(mats[i].mat[row * 4 + c], r[c][row]);  // stored transposed
			}
			ASSERT_EQ(mats[i].mat[row * 4 + 3], quats[i].t[row]);
		}
		const kuQuat& q = quats[i].q;
		// A matrix does not keep the sign of the quaternion it came from, so the way back may
		// return -q.
		EXPECT_TRUE(back[i].q.Compare(q, 1e-5f) || back[i].q.Compare(-q, 1e-5f)) << i;
		EXPECT_TRUE(back[i].t.Compare(quats[i].t, 1e-6f)) << i;
		EXPECT_EQ(back[i].w, 0.0f);
	}
}

// The joint as a 4 x 4 affine matrix in double.
void ToAffine(const kuJointMat& j, double out[4][4]) {
	for (int r = 0; r < 3; r++) {
		for (int c = 0; c < 4; c++) {
			out[r][c] = j.mat[r * 4 + c];
		}
	}
	// The joint stores three rows; the fourth row of an affine matrix is fixed and is added here
	// to allow full 4 x 4 products.
	out[3][0] = out[3][1] = out[3][2] = 0.0;
	out[3][3] = 1.0;
}

TEST_F(SimdTest, TransformJointsComposesWithTheParentsAndUntransformUndoesIt) {
	kuRandom rnd(4);
	const int count = 40;
	std::vector<kuJointMat> local(count), model(count);
	std::vector<int> parents(count);
	for (int i = 0; i < count; i++) {
		local[i] = RandomJointMat(rnd);
		// Each parent has a lower index than its child, so one pass in rising order finds the
		// parent already in model space. The entry of the root is not used, as the ranges below
		// start at 1.
		parents[i] = (i == 0) ? 0 : static_cast<int>(rnd.RandomInt(i));  // a tree, parents first
	}
	model = local;
	// The last index is inclusive, hence count - 1. The work is done in place on a copy, and local
	// stays as the input for the reference.
	SIMDProcessor->TransformJoints(model.data(), parents.data(), 1, count - 1);
	EXPECT_EQ(memcmp(&model[0], &local[0], sizeof(kuJointMat)), 0);  // the root is not touched
	// reference: model[i] = model[parent] * local[i]
	std::vector<std::vector<double>> ref(count, std::vector<double>(16));
	for (int i = 0; i < count; i++) {
		double l[4][4];
		ToAffine(local[i], l);
		if (i == 0) {
			for (int k = 0; k < 16; k++) {
				ref[0][k] = l[k / 4][k % 4];
			}
			continue;
		}
		// Already filled in, because the parent index is below i.
		const std::vector<double>& p = ref[parents[i]];
		for (int r = 0; r < 4; r++) {
			for (int c = 0; c < 4; c++) {
				double s = 0;
				for (int k = 0; k < 4; k++) {
					s += p[r * 4 + k] * l[k][c];
				}
				ref[i][r * 4 + c] = s;
			}
		}
		// The 12 stored floats are compared; the fourth row exists in the reference alone.
		for (int k = 0; k < 12; k++) {
			ASSERT_NEAR(model[i].mat[k], ref[i][k], 1e-3) << i << " " << k;
		}
	}
	// Starts from the transformed joints, so rounding from both passes adds up within the
	// tolerance.
	SIMDProcessor->UntransformJoints(model.data(), parents.data(), 1, count - 1);
	for (int i = 0; i < count; i++) {
		for (int k = 0; k < 12; k++) {
			ASSERT_NEAR(model[i].mat[k], local[i].mat[k], 1e-3) << i << " " << k;
		}
	}
}

TEST_F(SimdTest, TransformWithAnEmptyRangeDoesNothing) {
	kuRandom rnd(5);
	kuJointMat joints[3] = {RandomJointMat(rnd), RandomJointMat(rnd), RandomJointMat(rnd)};
	kuJointMat before[3];
	memcpy(before, joints, sizeof(joints));
	const int parents[3] = {0, 0, 1};
	// A first index of 2 and a last index of 1 make the inclusive range empty. Running it once by
	// mistake would alter joint 2.
	SIMDProcessor->TransformJoints(joints, parents, 2, 1);
	SIMDProcessor->UntransformJoints(joints, parents, 2, 1);
	EXPECT_EQ(memcmp(joints, before, sizeof(joints)), 0);
}

// Memory is cleared through the processor, so SIMDProcessor has to point at something usable even
// after Shutdown has set kuSIMD::generic to null.
TEST_F(SimdTest, ShutdownLeavesAUsableProcessorAndInitRestoresTheGenericOne) {
	kuSIMD::Shutdown();
	ASSERT_NE(SIMDProcessor, nullptr);
	EXPECT_EQ(kuSIMD::generic, nullptr);
	unsigned char block[16];
	SIMDProcessor->Memset(block, 3, 16);  // heap clears between shutdown and start-up still work
	EXPECT_EQ(block[15], 3);
	unsigned char* cleared = static_cast<unsigned char*>(Mem_ClearedAlloc(33, TAG_TEMP));
	ASSERT_NE(cleared, nullptr);
	// Checks the first and the last byte of the block; 33 bytes again leave one over after a block
	// of 32.
	EXPECT_EQ(cleared[0] | cleared[32], 0);
	Mem_Free16(cleared);
	kuSIMD::Init();
	EXPECT_EQ(SIMDProcessor, kuSIMD::generic);
	// Init sets up the generic processor, while kuSIMD::processor stays null until InitProcessor
	// makes a choice.
	EXPECT_EQ(kuSIMD::processor, nullptr);
	EXPECT_EQ(SIMDProcessor->cpuFeatures, CPUID_GENERIC);
}

TEST_F(SimdTest, InitProcessorKeepsTheGenericProcessorAndReportsFlushModes) {
	ASSERT_NE(kuLib::sys, nullptr);
	const int cpuid = kuLib::sys->GetProcessorId();
	kuSIMD::InitProcessor("vork", true);
	EXPECT_EQ(SIMDProcessor, kuSIMD::generic);
	EXPECT_EQ(testCommon.prints.find("using"), std::string::npos);  // the choice never changes here
	testCommon.Clear();
	kuSIMD::InitProcessor("vork", false);
	// With false as the second argument the choice still ends at the generic processor, which now
	// carries the feature bits of the real CPU.
	EXPECT_EQ(kuSIMD::processor, kuSIMD::generic);
	EXPECT_EQ(SIMDProcessor->cpuFeatures, cpuid);
	EXPECT_EQ(testCommon.prints.find("using"), std::string::npos);
	// Compares two conditions, so the test holds on any CPU: the message must appear exactly when
	// the feature bit is set.
	EXPECT_EQ(testCommon.prints.find("enabled Flush-To-Zero mode\n") != std::string::npos, (cpuid & CPUID_FTZ) != 0);
	EXPECT_EQ(testCommon.prints.find("enabled Denormals-Are-Zero mode\n") != std::string::npos,
	          (cpuid & CPUID_DAZ) != 0);
	// the other tests expect IEEE denormals, and no processor chosen yet
	kuLib::sys->FPU_SetFTZ(false);
	kuLib::sys->FPU_SetDAZ(false);
	// InitProcessor left kuSIMD::processor set, and a later test asserts that it is null.
	kuSIMD::Shutdown();
	kuSIMD::Init();
}

// Reads the nice value of the calling thread. Linux keeps it per thread, and the thread id is
// obtained through the raw system call.
int CurrentNice() {
	errno = 0;
	return getpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)));
}

TEST_F(SimdTest, TestCommandWithAnArgumentOnlyComplains) {
	const int nice = CurrentNice();
	kuSIMD::Test_f(kuCmdArgs("testSIMD SSE2", false));
	EXPECT_EQ(testCommon.prints, "invalid argument, use: MMX, 3DNow, SSE, SSE2, SSE3, AltiVec\n");
	// The command must leave the thread's priority as it found it, on this early exit as well as
	// after a full run below.
	EXPECT_EQ(CurrentNice(), nice);
}

TEST_F(SimdTest, TestCommandWithNoChosenProcessorFallsBackToGenericAndReportsOkInColumns) {
	// no processor has been chosen: the generic one stands in
	ASSERT_EQ(kuSIMD::processor, nullptr);
	const int nice = CurrentNice();
	kuSIMD::Test_f(kuCmdArgs("testSIMD", false));
	EXPECT_EQ(CurrentNice(), nice);
	EXPECT_FALSE(testCommon.refreshOnPrint);

	// The first line names the processor. The rest are separators, one or more testvar lines and
	// result lines; anything not recognised counts as a result and has to pass the column checks.
	std::istringstream lines(testCommon.prints);
	std::string line;
	ASSERT_TRUE(std::getline(lines, line));
	EXPECT_EQ(line, "using generic code for SIMD processing");
	int results = 0, simdLines = 0, separators = 0;
	bool sawTestvar = false;
	while (std::getline(lines, line)) {
		if (line == "====================================") {
			separators++;
			continue;
		}
		if (line.rfind("testvar = ", 0) == 0) {
			sawTestvar = true;
			continue;
		}
		results++;
		// label padded to 48 visible characters, then the count and a clock count of 0
		ASSERT_GE(line.size(), 48u) << line;
		// Column 48 is the first one after the padded label. The length was asserted above,
		// because compare throws when its start lies past the end of the string.
		EXPECT_EQ(line.compare(48, 4, "c = "), 0) << line;
		EXPECT_EQ(line.substr(line.size() - 15), ", clcks =     0") << line;
		EXPECT_EQ(line.find("^1X"), std::string::npos) << line;
		if (line.find("simd->") != std::string::npos) {
			simdLines++;
			// Searches backwards from column 47 for the last character that is not a space, which
			// cuts off the padding and leaves the label.
			const std::string label = line.substr(0, line.find_last_not_of(' ', 47) + 1);
			EXPECT_EQ(label.substr(label.size() - 3), " ok") << line;
		}
	}
	EXPECT_TRUE(sawTestvar);
	EXPECT_EQ(separators, 6);  // math, min-max, copy, fill, then around the joint tests
	EXPECT_EQ(simdLines, 5 + 1 + 2 + 6);
	// Makes 58 result lines: the 14 simd-> lines counted twice, plus 30 others.
	EXPECT_EQ(results, 30 + 2 * simdLines);
	EXPECT_NE(testCommon.prints.find("generic->MinMax( kuDrawVert[], indexes[] )"), std::string::npos);
	EXPECT_NE(testCommon.prints.find("        kuQuat::Slerp()"), std::string::npos);
}

}  // namespace
