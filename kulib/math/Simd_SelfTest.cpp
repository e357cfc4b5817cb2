// The "testSIMD" command: checks every operation of the processor under test
// against the generic processor on random data and prints one line per run.
// No clock is read here, so every timing shows 0 clocks.

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>

#include "kulib/CmdArgs.h"
#include "kulib/Common.h"
#include "kulib/Heap.h"
#include "kulib/Lib.h"
#include "kulib/Str.h"
#include "kulib/geometry/DrawVert.h"
#include "kulib/geometry/JointTransform.h"
#include "kulib/math/Angles.h"
#include "kulib/math/Matrix.h"
#include "kulib/math/Quat.h"
#include "kulib/math/Random.h"
#include "kulib/math/Simd.h"

namespace {

// 999 is 4 * 249 + 3, so a processor that works in groups of four also has to get a remainder of
// three right.
constexpr int COUNT = 999;
constexpr int NUMTESTS = 2048;
// A fixed seed gives the processor tests the same data on each run, so a mismatch can be
// reproduced.
constexpr int RANDOM_SEED = 1013904223;
// 4995 bytes is 16 * 312 + 3, which leaves a tail after any 16-byte steps.
constexpr int MEM_COUNT = COUNT * 5;
// One more than COUNT, because joint 0 is the root and is not transformed: joints 1 to 999 are.
constexpr int JOINT_COUNT = 1000;
const char* const SEPARATOR = "====================================\n";

// Both pointers are set by Test_f for the length of one run and are null again when it returns.
// The tests below use them without a check, so they may only be called from there.
kuSIMDProcessor* p_simd = nullptr;
kuSIMDProcessor* p_generic = nullptr;
int baseClocks = 0;

// ---- thread priority

// The current thread's nice value while the command runs. Lowering it needs the nice limit's
// permission on Linux; where that is missing the thread keeps its priority.
class kuTestPriority {
public:
	void Raise() {
		tid = static_cast<id_t>(syscall(SYS_gettid));
		// -1 is also a valid nice value, so only errno tells it from a failure, and errno has to
		// be cleared before the call.
		errno = 0;
		saved = getpriority(PRIO_PROCESS, tid);
		valid = !(saved == -1 && errno != 0);
		if (!valid) {
			return;
		}
		int highest = -20;
		rlimit limit;
		// The limit counts upwards while nice counts downwards: a limit of 30 allows nice down to
		// 20 - 30 = -10, and a limit of 0 gives 20, which is never below the saved value. An
		// unlimited setting skips the sum and keeps -20.
		if (getrlimit(RLIMIT_NICE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
			const int allowed = 20 - static_cast<int>(limit.rlim_cur);  // the ceiling the limit grants
			if (allowed > highest) {
				highest = allowed;
			}
		}
		// Changes the priority only when that is an improvement; a thread already at or beyond the
		// allowed value is left alone.
		if (highest < saved) {
			setpriority(PRIO_PROCESS, tid, highest);
		}
	}
	// Has to be called on every way out of the command, since no destructor does it. Clearing
	// valid makes a second call, or a call after a failed Raise, do nothing.
	void Restore() {
		if (valid) {
			setpriority(PRIO_PROCESS, tid, saved);
		}
		valid = false;
	}

private:
	id_t tid = 0;
	int saved = 0;
	bool valid = false;
};

// ---- helpers

// A scratch array from the engine heap, freed at the end of the test.
template <class T>
class kuScratch {
public:
	// No constructor of T runs, so T has to be usable from cleared bytes. The allocation can fail,
	// and Ok must be checked before the first element is touched.
	explicit kuScratch(int count) : data(static_cast<T*>(Mem_ClearedAlloc(sizeof(T) * count, TAG_TEMP))) {}
	~kuScratch() { Mem_Free16(data); }
	// Copying is forbidden because two objects holding the same pointer would both free it.
	kuScratch(const kuScratch&) = delete;
	kuScratch& operator=(const kuScratch&) = delete;
	T& operator[](int i) { return data[i]; }
	T* Ptr() { return data; }
	bool Ok() const { return data != nullptr; }

private:
	T* data;
};

// Stretches a draw around zero: 0 becomes -1, 0.5 becomes 0 and 0.75 becomes 0.5.
float SignedDraw(kuRandom& rnd) {
	return 2.0f * (rnd.RandomFloat() - 0.5f);
}

// "^1" turns the X red.
const char* Result(bool ok) {
	return ok ? "ok" : "^1X";
}

// Every test passes a clock count of 1, and this 1 cancels it in PrintClocks. It has to run before
// the first line is printed.
void GetBaseClocks() {
	baseClocks = 1;
}

void PrintClocks(const char* label, int count, int clocks, int otherClocks = 0) {
	// one print for the padded label: with refresh on every print each call redraws the console
	const int pad = 48 - kuStr::LengthWithoutColors(label);
	// The padding is worked out from the visible length, so the colour code of a failed result
	// does not shift the columns. A label of 48 or more visible characters gets no padding.
	kuLib::Printf("%s%*s", label, pad > 0 ? pad : 0, "");
	clocks -= baseClocks;
	// The clocks test also guards the division below: a count of 1 less a baseClocks of 1 is 0, so
	// the line is printed without a ratio.
	if (otherClocks && clocks) {
		otherClocks -= baseClocks;
		const float ratio = static_cast<float>(otherClocks) / static_cast<float>(clocks);
		kuLib::Printf("c = %4d, clcks = %5d, %.1fX\n", count, clocks, ratio);
	} else {
		kuLib::Printf("c = %4d, clcks = %5d\n", count, clocks);
	}
}

void RandomJointQuat(kuRandom& rnd, kuJointQuat& j, float translation) {
	// C++ does not fix the order in which these three draws are made. Nothing depends on it,
	// because both processors are given the same finished joints.
	const kuAngles a(SignedDraw(rnd) * 180.0f, SignedDraw(rnd) * 180.0f, SignedDraw(rnd) * 180.0f);
	j.q = a.ToQuat();
	j.t.Set(SignedDraw(rnd) * translation, SignedDraw(rnd) * translation, SignedDraw(rnd) * translation);
	j.w = 0.0f;
}

void RandomJointMat(kuRandom& rnd, kuJointMat& j, float translation) {
	const kuAngles a(SignedDraw(rnd) * 180.0f, SignedDraw(rnd) * 180.0f, SignedDraw(rnd) * 180.0f);
	// Starting from angles makes the 3x3 part a pure rotation, which both the conversion to a quat
	// and the transposed inverse in UntransformJoints rely on.
	const kuMat3 m = a.ToMat3();
	for (int r = 0; r < 3; r++) {
		for (int c = 0; c < 3; c++) {
			// Same swapped indexing as in ConvertJointQuatsToJointMats, so the matrices follow the
			// joint layout.
			j.mat[r * 4 + c] = m[c][r];
		}
	}
	for (int r = 0; r < 3; r++) {
		j.mat[r * 4 + 3] = SignedDraw(rnd) * translation;
	}
}

// The tolerance is absolute and applies to each entry, so it weighs the same on a translation of
// 10 as on a rotation entry below 1.
bool MatsMatch(const kuJointMat& a, const kuJointMat& b, float epsilon) {
	for (int k = 0; k < 12; k++) {
		if (std::fabs(a.mat[k] - b.mat[k]) > epsilon) {
			return false;
		}
	}
	return true;
}

// ---- the tests

void TestMath() {
	kuRandom srnd(0);
	float testvar = 1.0f;
	kuLib::Printf("%s", SEPARATOR);

	// Feeds each result into a value that is printed at the end, so the calls cannot be dropped as
	// unused. The scale tames large results: from testvar 1, a square root of 10 with scale 0.01
	// gives (1 + 10) * 10 * 0.01 = 1.1.
	auto fold = [&testvar](float r, float scale) { testvar = (testvar + r) * r * scale; };

	struct unaryTest_t {
		const char* label;
		float (*func)(float);
		// The kind keeps each function inside its domain: square roots get no negative input, arc
		// sine and cosine stay within -1 to 1, and logarithms start at 1.
		int argument;  // 0 signed draw, 1 draw * 100 + 10, 2 draw, 3 |signed draw| + 1
		float scale;
	};
	const unaryTest_t unary[] = {
	    {"            fabs( tst )", [](float x) { return std::fabs(x); }, 0, 1.0f},
	    {"    kuMath::Fabs( tst )", kuMath::Fabs, 0, 1.0f},
	    {"            sqrt( tst )", [](float x) { return std::sqrt(x); }, 1, 0.01f},
	    {"    kuMath::Sqrt( tst )", kuMath::Sqrt, 2, 1.0f},
	    {"  kuMath::Sqrt16( tst )", kuMath::Sqrt16, 2, 1.0f},
	    {"     kuMath::Sin( tst )", kuMath::Sin, 0, 1.0f},
	    {"   kuMath::Sin16( tst )", kuMath::Sin16, 0, 1.0f},
	    {"     kuMath::Cos( tst )", kuMath::Cos, 0, 1.0f},
	    {"   kuMath::Cos16( tst )", kuMath::Cos16, 0, 1.0f},
	};
	// A second table because the SinCos loops print between the two. They return two values
	// through references and do not fit the func signature.
	const unaryTest_t unary2[] = {
	    {"     kuMath::Tan( tst )", kuMath::Tan, 0, 1.0f},
	    {"   kuMath::Tan16( tst )", kuMath::Tan16, 0, 1.0f},
	    {"    kuMath::ASin( tst )", kuMath::ASin, 0, kuMath::ONEOVER_PI},
	    {"  kuMath::ASin16( tst )", kuMath::ASin16, 0, kuMath::ONEOVER_PI},
	    {"    kuMath::ACos( tst )", kuMath::ACos, 0, kuMath::ONEOVER_PI},
	    {"  kuMath::ACos16( tst )", kuMath::ACos16, 0, kuMath::ONEOVER_PI},
	    {"    kuMath::ATan( tst )", kuMath::ATan, 0, 1.0f},
	    {"  kuMath::ATan16( tst )", [](float x) { return kuMath::ATan16(x); }, 0, 1.0f},
	    {"    kuMath::Pow( tst )", [](float x) { return kuMath::Pow(2.7f, x); }, 0, 0.1f},
	    {"  kuMath::Pow16( tst )", [](float x) { return kuMath::Pow16(2.7f, x); }, 0, 0.1f},
	    {"    kuMath::Exp( tst )", kuMath::Exp, 0, 0.1f},
	    {"  kuMath::Exp16( tst )", kuMath::Exp16, 0, 0.1f},
	    {"    kuMath::Log( tst )", kuMath::Log, 3, 1.0f},
	    {"  kuMath::Log16( tst )", kuMath::Log16, 3, 1.0f},
	};
	// All the cases return float, which the lambda needs because its return type is deduced.
	auto argument = [&srnd](int kind) {
		switch (kind) {
			case 1:
				return srnd.RandomFloat() * 100.0f + 10.0f;
			case 2:
				return srnd.RandomFloat();
			case 3:
				return std::fabs(SignedDraw(srnd)) + 1.0f;
			default:
				return SignedDraw(srnd);
		}
	};
	auto runUnary = [&](const unaryTest_t& t) {
		for (int i = 0; i < NUMTESTS; i++) {
			fold(t.func(argument(t.argument)), t.scale);
		}
		PrintClocks(t.label, 1, 1);
	};

	for (const unaryTest_t& t : unary) {
		runUnary(t);
	}
	for (int i = 0; i < NUMTESTS; i++) {
		float s, c;
		kuMath::SinCos(SignedDraw(srnd), s, c);
		// Sine and cosine are folded separately so that both outputs count as used.
		fold(s, 1.0f);
		fold(c, 1.0f);
	}
	PrintClocks("  kuMath::SinCos( tst )", 1, 1);
	for (int i = 0; i < NUMTESTS; i++) {
		float s, c;
		kuMath::SinCos16(SignedDraw(srnd), s, c);
		fold(s, 1.0f);
		fold(c, 1.0f);
	}
	PrintClocks("kuMath::SinCos16( tst )", 1, 1);
	for (const unaryTest_t& t : unary2) {
		runUnary(t);
	}
	kuLib::Printf("testvar = %f\n", testvar);

	const kuAngles angles1(30.0f, 45.0f, 0.0f);
	const kuAngles angles2(45.0f, 30.0f, 40.0f);
	const kuQuat q1 = angles1.ToQuat();
	const kuQuat q2 = angles2.ToQuat();
	const kuCQuat cq = q1.ToCQuat();
	// Being volatile, sink must really be read and written on each pass, which keeps the
	// conversions in the loops below from being optimised away.
	volatile float sink = 0.0f;
	for (int i = 0; i < NUMTESTS; i++) {
		sink = sink + q1.ToMat3()[0].x;
	}
	PrintClocks("       kuQuat::ToMat3()", 1, 1);
	kuQuat q3;
	for (int i = 0; i < NUMTESTS; i++) {
		q3.Slerp(q1, q2, 0.3f);
		sink = sink + q3.w;
	}
	PrintClocks("        kuQuat::Slerp()", 1, 1);
	for (int i = 0; i < NUMTESTS; i++) {
		sink = sink + cq.ToQuat().w;
	}
	PrintClocks("      kuCQuat::ToQuat()", 1, 1);
	for (int i = 0; i < NUMTESTS; i++) {
		sink = sink + angles1.ToQuat().w;
	}
	PrintClocks("     kuAngles::ToQuat()", 1, 1);
	for (int i = 0; i < NUMTESTS; i++) {
		sink = sink + angles1.ToMat3()[0].x;
	}
	PrintClocks("     kuAngles::ToMat3()", 1, 1);
}

// Runs each MinMax overload on both processors over the same data. The answers are compared with
// == because a minimum or maximum is one of the input values, so no rounding can separate two
// correct results.
void TestMinMax() {
	kuRandom srnd(RANDOM_SEED);
	kuScratch<float> fsrc(COUNT);
	kuScratch<kuVec2> v2src(COUNT);
	kuScratch<kuVec3> v3src(COUNT);
	kuScratch<kuDrawVert> verts(COUNT);
	kuScratch<uint16_t> indexes(COUNT);
	// One failed allocation skips this test only; Test_f goes on with the next one.
	if (!fsrc.Ok() || !v2src.Ok() || !v3src.Ok() || !verts.Ok() || !indexes.Ok()) {
		kuLib::Warning("testSIMD: out of memory");
		return;
	}
	for (int i = 0; i < COUNT; i++) {
		fsrc[i] = SignedDraw(srnd) * 10.0f;
		for (int k = 0; k < 2; k++) {
			v2src[i][k] = SignedDraw(srnd) * 10.0f;
		}
		for (int k = 0; k < 3; k++) {
			v3src[i][k] = SignedDraw(srnd) * 10.0f;
		}
		for (int k = 0; k < 3; k++) {
			verts[i].xyz[k] = SignedDraw(srnd) * 10.0f;
		}
		// The indexes are simply 0 to 998 in order, which fits uint16_t, so the indexed overload
		// covers the same vertices as the plain one.
		indexes[i] = static_cast<uint16_t>(i);
	}

	kuLib::Printf("%s", SEPARATOR);

	float fmin = 0, fmax = 0, fmin2 = 0, fmax2 = 0;
	for (int i = 0; i < NUMTESTS; i++) {
		p_generic->MinMax(fmin, fmax, fsrc.Ptr(), COUNT);
	}
	PrintClocks("generic->MinMax( float[] )", COUNT, 1);
	for (int i = 0; i < NUMTESTS; i++) {
		p_simd->MinMax(fmin2, fmax2, fsrc.Ptr(), COUNT);
	}
	PrintClocks(va("   simd->MinMax( float[] ) %s", Result(fmin == fmin2 && fmax == fmax2)), COUNT, 1, 1);

	kuVec2 v2min, v2max, v2min2, v2max2;
	for (int i = 0; i < NUMTESTS; i++) {
		p_generic->MinMax(v2min, v2max, v2src.Ptr(), COUNT);
	}
	PrintClocks("generic->MinMax( kuVec2[] )", COUNT, 1);
	for (int i = 0; i < NUMTESTS; i++) {
		p_simd->MinMax(v2min2, v2max2, v2src.Ptr(), COUNT);
	}
	PrintClocks(va("   simd->MinMax( kuVec2[] ) %s", Result(v2min == v2min2 && v2max == v2max2)), COUNT, 1, 1);

	kuVec3 vmin, vmax, vmin2, vmax2;
	for (int i = 0; i < NUMTESTS; i++) {
		p_generic->MinMax(vmin, vmax, v3src.Ptr(), COUNT);
	}
	PrintClocks("generic->MinMax( kuVec3[] )", COUNT, 1);
	for (int i = 0; i < NUMTESTS; i++) {
		p_simd->MinMax(vmin2, vmax2, v3src.Ptr(), COUNT);
	}
	PrintClocks(va("   simd->MinMax( kuVec3[] ) %s", Result(vmin == vmin2 && vmax == vmax2)), COUNT, 1, 1);

	// The kuVec3 results can be reused here because MinMax resets both bounds before it reads any
	// input.
	for (int i = 0; i < NUMTESTS; i++) {
		p_generic->MinMax(vmin, vmax, verts.Ptr(), COUNT);
	}
	PrintClocks("generic->MinMax( kuDrawVert[] )", COUNT, 1);
	for (int i = 0; i < NUMTESTS; i++) {
		p_simd->MinMax(vmin2, vmax2, verts.Ptr(), COUNT);
	}
	PrintClocks(va("   simd->MinMax( kuDrawVert[] ) %s", Result(vmin == vmin2 && vmax == vmax2)), COUNT, 1, 1);

	for (int i = 0; i < NUMTESTS; i++) {
		p_generic->MinMax(vmin, vmax, verts.Ptr(), indexes.Ptr(), COUNT);
	}
	PrintClocks("generic->MinMax( kuDrawVert[], indexes[] )", COUNT, 1);
	for (int i = 0; i < NUMTESTS; i++) {
		p_simd->MinMax(vmin2, vmax2, verts.Ptr(), indexes.Ptr(), COUNT);
	}
	PrintClocks(va("   simd->MinMax( kuDrawVert[], indexes[] ) %s", Result(vmin == vmin2 && vmax == vmax2)), COUNT, 1,
	            1);
}

void TestMemcpy() {
	kuRandom srnd(RANDOM_SEED);
	kuScratch<byte> test0(MEM_COUNT);
	kuScratch<byte> test1(MEM_COUNT);
	if (!test0.Ok() || !test1.Ok()) {
		kuLib::Warning("testSIMD: out of memory");
		return;
	}
	for (int i = 0; i < MEM_COUNT; i++) {
		test0[i] = static_cast<byte>(srnd.RandomInt() % 255);
	}
	kuLib::Printf("%s", SEPARATOR);
	for (int i = 0; i < NUMTESTS; i++) {
		p_generic->Memcpy(test1.Ptr(), test0.Ptr(), MEM_COUNT);
	}
	PrintClocks("generic->Memcpy()", MEM_COUNT, 1);

	// New source bytes are needed because test1 still holds the generic copy of the old ones;
	// without them, a tested Memcpy that did nothing would pass.
	for (int i = 0; i < MEM_COUNT; i++) {
		test0[i] = static_cast<byte>(srnd.RandomInt() % 255);
	}
	for (int i = 0; i < NUMTESTS; i++) {
		p_simd->Memcpy(test1.Ptr(), test0.Ptr(), MEM_COUNT);
	}
	PrintClocks(va("   simd->Memcpy() %s", Result(memcmp(test0.Ptr(), test1.Ptr(), MEM_COUNT) == 0)), MEM_COUNT, 1, 1);
}

bool AllBytes(kuScratch<byte>& data, int count, byte value) {
	for (int i = 0; i < count; i++) {
		if (data[i] != value) {
			return false;
		}
	}
	return true;
}

void TestMemset() {
	kuScratch<byte> test0(MEM_COUNT);
	if (!test0.Ok()) {
		kuLib::Warning("testSIMD: out of memory");
		return;
	}
	kuLib::Printf("%s", SEPARATOR);
	for (int i = 0; i < NUMTESTS; i++) {
		p_generic->Memset(test0.Ptr(), 129, MEM_COUNT);
	}
	PrintClocks("generic->Memset()", MEM_COUNT, 1);
	for (int i = 0; i < NUMTESTS; i++) {
		// A different value from the generic fill, so bytes left at 129 show up as a failure.
		p_simd->Memset(test0.Ptr(), 170, MEM_COUNT);
	}
	PrintClocks(va("   simd->Memset() %s", Result(AllBytes(test0, MEM_COUNT, 170))), MEM_COUNT, 1, 1);

	for (int i = 0; i < NUMTESTS; i++) {
		p_generic->Memset(test0.Ptr(), 0, MEM_COUNT);
	}
	PrintClocks("generic->Memset( 0 )", MEM_COUNT, 1);
	test0[0] = 1;  // the tested fill must clear it again
	for (int i = 0; i < NUMTESTS; i++) {
		p_simd->Memset(test0.Ptr(), 0, MEM_COUNT);
	}
	PrintClocks(va("   simd->Memset( 0 ) %s", Result(AllBytes(test0, MEM_COUNT, 0))), MEM_COUNT, 1, 1);
}

using blendFunc_t = void (kuSIMDProcessor::*)(kuJointQuat*, const kuJointQuat*, const float, const int*, const int);

// Shared by both blend operations. The member pointer still dispatches virtually, so one func
// reaches the override of each processor. simdLabel is used as a format and must hold exactly one
// %s for the result.
void TestBlend(blendFunc_t func, const char* genericLabel, const char* simdLabel) {
	kuRandom srnd(RANDOM_SEED);
	kuScratch<kuJointQuat> base(COUNT), blend(COUNT), joints1(COUNT), joints2(COUNT);
	kuScratch<int> index(COUNT);
	if (!base.Ok() || !blend.Ok() || !joints1.Ok() || !joints2.Ok() || !index.Ok()) {
		kuLib::Warning("testSIMD: out of memory");
		return;
	}
	for (int i = 0; i < COUNT; i++) {
		RandomJointQuat(srnd, base[i], 10.0f);
		RandomJointQuat(srnd, blend[i], 10.0f);
		index[i] = i;
	}
	const float lerp = 0.3f;
	for (int i = 0; i < NUMTESTS; i++) {
		// Blending works in place, so each pass must start from the base pose. Otherwise the
		// joints would creep towards blend: at 0.3, two passes would leave only 0.7 * 0.7 = 0.49
		// of the distance instead of 0.7.
		memcpy(joints1.Ptr(), base.Ptr(), sizeof(kuJointQuat) * COUNT);
		(p_generic->*func)(joints1.Ptr(), blend.Ptr(), lerp, index.Ptr(), COUNT);
	}
	PrintClocks(genericLabel, COUNT, 1);
	for (int i = 0; i < NUMTESTS; i++) {
		memcpy(joints2.Ptr(), base.Ptr(), sizeof(kuJointQuat) * COUNT);
		(p_simd->*func)(joints2.Ptr(), blend.Ptr(), lerp, index.Ptr(), COUNT);
	}
	bool ok = true;
	// Stops at the first joint that differs. Rotations get a wider tolerance than translations,
	// 1e-2 against 1e-3.
	for (int i = 0; i < COUNT && ok; i++) {
		ok = joints1[i].t.Compare(joints2[i].t, 1e-3f) && joints1[i].q.Compare(joints2[i].q, 1e-2f);
	}
	PrintClocks(va(simdLabel, Result(ok)), COUNT, 1, 1);
}

void TestConvertJointQuatsToJointMats() {
	kuRandom srnd(RANDOM_SEED);
	kuScratch<kuJointQuat> quats(COUNT);
	kuScratch<kuJointMat> mats1(COUNT), mats2(COUNT);
	if (!quats.Ok() || !mats1.Ok() || !mats2.Ok()) {
		kuLib::Warning("testSIMD: out of memory");
		return;
	}
	for (int i = 0; i < COUNT; i++) {
		RandomJointQuat(srnd, quats[i], 10.0f);
	}
	// The source is only read here, so unlike TestBlend the passes need no fresh copy.
	for (int i = 0; i < NUMTESTS; i++) {
		p_generic->ConvertJointQuatsToJointMats(mats1.Ptr(), quats.Ptr(), COUNT);
	}
	PrintClocks("generic->ConvertJointQuatsToJointMats()", COUNT, 1);
	for (int i = 0; i < NUMTESTS; i++) {
		p_simd->ConvertJointQuatsToJointMats(mats2.Ptr(), quats.Ptr(), COUNT);
	}
	bool ok = true;
	for (int i = 0; i < COUNT && ok; i++) {
		ok = MatsMatch(mats1[i], mats2[i], 1e-4f);
	}
	PrintClocks(va("   simd->ConvertJointQuatsToJointMats() %s", Result(ok)), COUNT, 1, 1);
}

void TestConvertJointMatsToJointQuats() {
	kuRandom srnd(RANDOM_SEED);
	kuScratch<kuJointMat> mats(COUNT);
	kuScratch<kuJointQuat> quats1(COUNT), quats2(COUNT);
	if (!mats.Ok() || !quats1.Ok() || !quats2.Ok()) {
		kuLib::Warning("testSIMD: out of memory");
		return;
	}
	for (int i = 0; i < COUNT; i++) {
		// The matrices are built directly from angles instead of through
		// ConvertJointQuatsToJointMats, so an error in that conversion cannot affect this test.
		RandomJointMat(srnd, mats[i], 10.0f);
	}
	for (int i = 0; i < NUMTESTS; i++) {
		p_generic->ConvertJointMatsToJointQuats(quats1.Ptr(), mats.Ptr(), COUNT);
	}
	PrintClocks("generic->ConvertJointMatsToJointQuats()", COUNT, 1);
	for (int i = 0; i < NUMTESTS; i++) {
		p_simd->ConvertJointMatsToJointQuats(quats2.Ptr(), mats.Ptr(), COUNT);
	}
	bool ok = true;
	for (int i = 0; i < COUNT && ok; i++) {
		ok = quats1[i].q.Compare(quats2[i].q, 1e-4f) && quats1[i].t.Compare(quats2[i].t, 1e-4f);
	}
	PrintClocks(va("   simd->ConvertJointMatsToJointQuats() %s", Result(ok)), COUNT, 1, 1);
}

using transformFunc_t = void (kuSIMDProcessor::*)(kuJointMat*, const int*, const int, const int);

// Shared by TransformJoints and UntransformJoints, each run on random matrices of its own rather
// than on the output of the other. Labels work as in TestBlend.
void TestTransform(transformFunc_t func, const char* genericLabel, const char* simdLabel) {
	kuRandom srnd(RANDOM_SEED);
	kuScratch<kuJointMat> base(JOINT_COUNT), joints1(JOINT_COUNT), joints2(JOINT_COUNT);
	kuScratch<int> parents(JOINT_COUNT);
	if (!base.Ok() || !joints1.Ok() || !joints2.Ok() || !parents.Ok()) {
		kuLib::Warning("testSIMD: out of memory");
		return;
	}
	for (int i = 0; i < JOINT_COUNT; i++) {
		RandomJointMat(srnd, base[i], 2.0f);
		// The joints form a single chain, so each one depends on the joint just before it. A
		// processor that handled several at once without respecting that order would give wrong
		// matrices.
		parents[i] = i > 0 ? i - 1 : 0;
	}
	for (int i = 0; i < NUMTESTS; i++) {
		// Both operations overwrite their input, so a second pass without this copy would
		// transform matrices that were already transformed.
		memcpy(joints1.Ptr(), base.Ptr(), sizeof(kuJointMat) * JOINT_COUNT);
		(p_generic->*func)(joints1.Ptr(), parents.Ptr(), 1, JOINT_COUNT - 1);
	}
	PrintClocks(genericLabel, JOINT_COUNT - 1, 1);
	for (int i = 0; i < NUMTESTS; i++) {
		memcpy(joints2.Ptr(), base.Ptr(), sizeof(kuJointMat) * JOINT_COUNT);
		(p_simd->*func)(joints2.Ptr(), parents.Ptr(), 1, JOINT_COUNT - 1);
	}
	bool ok = true;
	// Joint 0 is only a parent and lies outside the range, so the comparison starts at 1.
	for (int i = 1; i < JOINT_COUNT && ok; i++) {
		ok = MatsMatch(joints1[i], joints2[i], 1e-3f);
	}
	PrintClocks(va(simdLabel, Result(ok)), JOINT_COUNT - 1, 1, 1);
}

}  // namespace

void kuSIMD::Test_f(const kuCmdArgs& args) {
	kuTestPriority priority;
	// Must be matched by Restore before each return below.
	priority.Raise();

	// a processor never chosen (the force-generic setting since start-up) is tested as the generic one
	p_generic = generic ? generic : SIMDProcessor;
	// With no processor chosen both pointers are the same object, and the run compares the generic
	// code with itself.
	p_simd = processor ? processor : p_generic;

	const char* argument = args.Argv(1);
	if (argument[0] != '\0') {
		kuLib::Printf("invalid argument, use: MMX, 3DNow, SSE, SSE2, SSE3, AltiVec\n");
		// This early way out has to undo the same things as the normal one: the pointers and the
		// priority. Refresh on print has not been switched on yet.
		p_simd = nullptr;
		p_generic = nullptr;
		priority.Restore();
		return;
	}

	// Refreshing on each print lets the result lines appear while the tests are still running.
	// common may be null, in which case the setting is skipped.
	if (kuLib::common) {
		kuLib::common->SetRefreshOnPrint(true);
	}
	kuLib::Printf("using %s for SIMD processing\n", p_simd->GetName());

	// Has to come before the tests, since PrintClocks subtracts the value set here.
	GetBaseClocks();

	TestMath();
	TestMinMax();
	TestMemcpy();
	TestMemset();

	kuLib::Printf("%s", SEPARATOR);

	TestBlend(&kuSIMDProcessor::BlendJoints, "generic->BlendJoints()", "   simd->BlendJoints() %s");
	TestBlend(&kuSIMDProcessor::BlendJointsFast, "generic->BlendJointsFast()", "   simd->BlendJointsFast() %s");
	TestConvertJointQuatsToJointMats();
	TestConvertJointMatsToJointQuats();
	// UntransformJoints takes the same parameters, so one helper and one pointer type serve both
	// directions.
	TestTransform(&kuSIMDProcessor::TransformJoints, "generic->TransformJoints()", "   simd->TransformJoints() %s");
	TestTransform(&kuSIMDProcessor::UntransformJoints, "generic->UntransformJoints()",
	              "   simd->UntransformJoints() %s");

	kuLib::Printf("%s", SEPARATOR);

	if (kuLib::common) {
		kuLib::common->SetRefreshOnPrint(false);
	}
	// the tested processor is only ever one of the library's own here, never a separate allocation
	p_simd = nullptr;
	p_generic = nullptr;
	priority.Restore();
}
