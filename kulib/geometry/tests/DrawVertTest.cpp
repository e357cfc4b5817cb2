/*
 * Pins down the packed vertex records, their byte and half-float encodings, and the operations
 * built on them: interpolation, joint skinning, shadow vertex duplication and the conversion of a
 * joint matrix to a quaternion. The expected numbers come from hand-worked tables or from a second
 * computation written out in the tests. Vertices start from MakeVert and joints from Identity, and
 * each test then changes the bytes or elements it is about. In skinning tests the color bytes name
 * joints and the color2 bytes weigh them. No state passes between tests, so they can run in any
 * order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>

#include "kulib/geometry/DrawVert.h"
#include "kulib/geometry/JointTransform.h"

namespace {

// The memset comes first so that bytes the setters may not touch, such as normal[3], have a known
// value; tests that memcmp a whole vertex rely on it. The sign byte is written last, so it is 255
// whatever SetTangent does with it.
kuDrawVert MakeVert(float x, float y, float z) {
	kuDrawVert v;
	std::memset(&v, 0, sizeof(v));
	v.xyz = kuVec3(x, y, z);
	v.SetNormal(0.0f, 0.0f, 1.0f);
	v.SetTangent(1.0f, 0.0f, 0.0f);
	v.tangent[3] = 255;
	return v;
}

// Three rows of four floats, with the translation in the fourth column: elements 3, 7 and 11 are
// x, y and z.
kuJointMat Identity() {
	kuJointMat m;
	const float id[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
	std::memcpy(m.mat, id, sizeof(id));
	return m;
}

TEST(DrawVert, RecordLayoutsMatchTheHardwareFormats) {
	EXPECT_EQ(offsetof(kuDrawVert, xyz), 0u);
	// Two 16-bit halves fill bytes 12 to 15, and each later attribute takes four bytes. Reordering
	// fields or widening one shifts everything behind it.
	EXPECT_EQ(offsetof(kuDrawVert, st), 12u);
	EXPECT_EQ(offsetof(kuDrawVert, normal), 16u);
	EXPECT_EQ(offsetof(kuDrawVert, tangent), 20u);
	EXPECT_EQ(offsetof(kuDrawVert, color), 24u);
	EXPECT_EQ(offsetof(kuDrawVert, color2), 28u);
	EXPECT_EQ(offsetof(kuShadowVertSkinned, color), 16u);
	EXPECT_EQ(offsetof(kuShadowVertSkinned, color2), 20u);
	EXPECT_EQ(sizeof(kuJointQuat), 32u);
	EXPECT_EQ(offsetof(kuJointQuat, t), 16u);
}

TEST(DrawVert, UnitFloatBytesFollowTheTable) {
	struct Case {
		float in;
		byte out;
	};
	// The values fit (x + 1) * 127.5 rounded to nearest and clamped: 0.5 gives 191.25 and so 191,
	// -0.5 gives 63.75 and so 64, and 0 gives 127.5 and so 128. NaN has to land on 0 instead of an
	// arbitrary byte.
	const Case cases[] = {
	    {-1.0f, 0},    {0.0f, 128}, {1.0f, 255},  {-2.0f, 0},  {2.0f, 255},
	    {0.5f, 191},   {-0.5f, 64}, {1e30f, 255}, {-1e30f, 0}, {std::numeric_limits<float>::quiet_NaN(), 0},
	    {-0.9999f, 0}, {-0.992f, 1}};
	for (const Case& c : cases) {
		EXPECT_EQ(UnitFloatToByte(c.in), c.out) << c.in;
	}
	EXPECT_FLOAT_EQ(ByteToUnitFloat(0), -1.0f);
	EXPECT_NEAR(ByteToUnitFloat(255), 1.0f, 1e-6f);
	// the nearest bytes to 0 never decode to exactly 0
	EXPECT_NE(ByteToUnitFloat(127), 0.0f);
	EXPECT_NE(ByteToUnitFloat(128), 0.0f);
}

TEST(DrawVert, FloatToHalfTruncatesAndSaturates) {
	struct Case {
		float in;
		uint16_t out;
	};
	// Out-of-range input, infinity included, sticks at 0x7bff or 0xfbff, so no half infinity is
	// ever expected here. Anything smaller than 2^-14 becomes 0x0000 and loses its sign as well,
	// as the -1e-6 and -0.0 rows show.
	const Case cases[] = {
	    {1.0f, 0x3c00},       {-2.0f, 0xc000},
	    {0.5f, 0x3800},       {65504.0f, 0x7bff},
	    {1e6f, 0x7bff},       {-1e6f, 0xfbff},
	    {65536.0f, 0x7bff},   {1e-6f, 0x0000},
	    {-1e-6f, 0x0000},     {0.0f, 0x0000},
	    {-0.0f, 0x0000},      {6.1035156e-5f, 0x0400},  // 2^-14, smallest normal half
	    {6.1e-5f, 0x0000},    {1.0009766f, 0x3c01},
	    {1.0014648f, 0x3c01},  // 1 + 1.5/1024 truncates
	    {1.0019531f, 0x3c02}, {std::numeric_limits<float>::infinity(), 0x7bff},
	};
	for (const Case& c : cases) {
		EXPECT_EQ(FloatToHalf(c.in), c.out) << c.in;
	}
}

TEST(DrawVert, HalfToFloatHasNoInfinitiesOrSubnormalGaps) {
	struct Case {
		uint16_t in;
		float out;
	};
	// Decoding accepts subnormals although encoding never makes them: 0x03ff is 1023 * 2^-24.
	// Exponent 31 is read like exponent 0, so 0x7c00 gives 0 and 0x7c01 gives 2^-24, the same as
	// 0x0001.
	const Case cases[] = {{0x3c00, 1.0f},           {0xc000, -2.0f},         {0x0001, 5.9604645e-8f},
	                      {0x8001, -5.9604645e-8f}, {0x7c00, 0.0f},          {0x7c01, 5.9604645e-8f},
	                      {0x7bff, 65504.0f},       {0x0400, 6.1035156e-5f}, {0x03ff, 6.0975552e-5f}};
	for (const Case& c : cases) {
		EXPECT_EQ(HalfToFloat(c.in), c.out) << std::hex << c.in;
	}
}

TEST(DrawVert, EveryNormalHalfSurvivesARoundTrip) {
	for (uint32_t h = 0; h < 0x10000; h++) {
		// Bits 10 to 14 hold the exponent. Skipping its two extreme values leaves 30 exponents,
		// 1024 mantissas and 2 signs, which is 61440 values.
		const int e = (h >> 10) & 0x1f;
		if (e == 0 || e == 31) {
			continue;  // no subnormal halves or infinities on the way back
		}
		ASSERT_EQ(FloatToHalf(HalfToFloat(static_cast<uint16_t>(h))), h) << std::hex << h;
	}
}

TEST(DrawVert, LerpAllAtTheEndsKeepsTheEndVertex) {
	kuDrawVert a = MakeVert(1, 2, 3);
	kuDrawVert b = MakeVert(5, 6, 7);
	a.SetTexCoord(0.25f, 0.75f);
	b.SetTexCoord(1.0f, 2.0f);
	// The two ends differ in all their color bytes, so a result that takes a byte from the wrong
	// end shows up.
	for (int i = 0; i < 4; i++) {
		a.color[i] = static_cast<byte>(10 * i);
		a.color2[i] = static_cast<byte>(200 + i);
		b.color[i] = 255;
		b.color2[i] = 0;
	}
	kuDrawVert out = MakeVert(0, 0, 0);
	// A marker that neither source vertex holds, since MakeVert leaves this byte at 0 in both.
	out.normal[3] = 77;
	out.LerpAll(a, b, 0.0f);
	EXPECT_EQ(out.xyz.x, 1.0f);
	EXPECT_EQ(out.xyz.y, 2.0f);
	EXPECT_EQ(out.xyz.z, 3.0f);
	EXPECT_EQ(out.st[0], a.st[0]);
	EXPECT_EQ(out.st[1], a.st[1]);
	EXPECT_EQ(std::memcmp(out.color, a.color, 4), 0);
	EXPECT_EQ(std::memcmp(out.color2, a.color2, 4), 0);
	// Three bytes only, because the fourth is the marker; the tangent is compared with its sign
	// byte.
	EXPECT_EQ(std::memcmp(out.normal, a.normal, 3), 0);
	EXPECT_EQ(std::memcmp(out.tangent, a.tangent, 4), 0);
	EXPECT_EQ(out.normal[3], 77);  // not part of the normal: left alone
}

TEST(DrawVert, LerpAllInterpolatesFieldsAndRecomputesTheBitangentSign) {
	kuDrawVert a = MakeVert(0, 0, 0);
	kuDrawVert b = MakeVert(10, -4, 2);
	a.SetTexCoord(0.0f, 1.0f);
	b.SetTexCoord(2.0f, 3.0f);
	a.color[0] = 0;
	b.color[0] = 255;
	a.color2[1] = 200;
	b.color2[1] = 100;
	kuDrawVert out = a;
	out.LerpAll(a, b, 0.5f);
	EXPECT_FLOAT_EQ(out.xyz.x, 5.0f);
	EXPECT_FLOAT_EQ(out.xyz.y, -2.0f);
	EXPECT_FLOAT_EQ(out.GetTexCoord().x, 1.0f);
	EXPECT_FLOAT_EQ(out.GetTexCoord().y, 2.0f);
	// 0 to 255 at one half is 127.5, which drops to 127. The 200 to 100 case below is exactly 150
	// and does not depend on rounding.
	EXPECT_EQ(out.color[0], 127);  // truncated, not rounded
	EXPECT_EQ(out.color2[1], 150);

	// both ends with a set sign keep it; both clear keep it clear
	out.LerpAll(a, b, 0.3f);
	EXPECT_EQ(out.tangent[3], 255);
	a.tangent[3] = b.tangent[3] = 0;
	out.LerpAll(a, b, 0.3f);
	EXPECT_EQ(out.tangent[3], 0);

	// normals are interpolated and renormalised before packing
	a.SetNormal(1, 0, 0);
	b.SetNormal(0, 1, 0);
	a.SetTangent(0, 0, 1);
	b.SetTangent(0, 0, 1);
	// The plain average (0.5, 0.5, 0) has length 0.707, so without renormalising x would come back
	// as about 0.5. The tolerance of 0.01 leaves room for one byte step, 2/255 or about 0.008.
	out.LerpAll(a, b, 0.5f);
	const kuVec3 n = out.GetNormal();
	EXPECT_NEAR(n.x, 0.70710677f, 0.01f);
	EXPECT_NEAR(n.y, 0.70710677f, 0.01f);
	EXPECT_NEAR(n.z, 0.0f, 0.01f);
}

TEST(DrawVert, SkinningWithoutJointsCopiesTheVertex) {
	kuDrawVert v = MakeVert(1, 2, 3);
	v.normal[3] = 9;
	// A null joint array means an unskinned vertex, and even the otherwise unused normal[3] has to
	// come through.
	const kuDrawVert out = kuDrawVert::GetSkinnedDrawVert(v, nullptr);
	EXPECT_EQ(std::memcmp(&out, &v, sizeof(v)), 0);
	const kuVec3 p = kuDrawVert::GetSkinnedDrawVertPosition(v, nullptr);
	EXPECT_EQ(p.x, 1.0f);
	EXPECT_EQ(p.z, 3.0f);
}

TEST(DrawVert, SkinningOneFullIdentityJointReproducesTheVertex) {
	kuJointMat joints[2] = {Identity(), Identity()};
	kuDrawVert v = MakeVert(1.5f, -2.0f, 8.0f);
	v.SetTexCoord(0.5f, 0.25f);
	// Slots 1 to 3 keep joint 0 with weight 0 and add nothing.
	v.color[0] = 1;  // joint 1
	v.color2[0] = 255;
	v.tangent[3] = 0;
	const kuDrawVert out = kuDrawVert::GetSkinnedDrawVert(v, joints);
	// Exact equality: weight 255 has to act as exactly 1, or z = 8 would already drift.
	EXPECT_EQ(out.xyz.x, v.xyz.x);
	EXPECT_EQ(out.xyz.y, v.xyz.y);
	EXPECT_EQ(out.xyz.z, v.xyz.z);
	EXPECT_EQ(std::memcmp(out.normal, v.normal, 3), 0);
	EXPECT_EQ(std::memcmp(out.tangent, v.tangent, 4), 0);
	EXPECT_EQ(std::memcmp(out.color, v.color, 4), 0);
	EXPECT_EQ(std::memcmp(out.color2, v.color2, 4), 0);
	EXPECT_EQ(std::memcmp(out.st, v.st, 4), 0);
}

TEST(DrawVert, SkinningBlendsTheWeightedJoints) {
	kuJointMat joints[3] = {Identity(), Identity(), Identity()};
	joints[0].mat[3] = 10.0f;  // translate x
	joints[2].mat[7] = 20.0f;  // translate y
	// joint 1 turns 90 degrees about z: x -> y
	const float rotZ[12] = {0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0};
	std::memcpy(joints[1].mat, rotZ, sizeof(rotZ));

	kuDrawVert v = MakeVert(1, 0, 0);
	v.color[0] = 0;
	v.color[1] = 2;
	v.color2[0] = 128;
	v.color2[1] = 127;
	const kuVec3 p = kuDrawVert::GetSkinnedDrawVertPosition(v, joints);
	// 0.003921569 is 1/255. With w0 = 0.50196 and w1 = 0.49804 the point ends near (6.0196,
	// 9.9608, 0).
	const float w0 = 128 * 0.003921569f, w1 = 127 * 0.003921569f;
	EXPECT_NEAR(p.x, (w0 + w1) * 1.0f + w0 * 10.0f, 1e-4f);
	EXPECT_NEAR(p.y, w1 * 20.0f, 1e-4f);
	// The position-only function must agree bit for bit with the full one, so both have to do the
	// same arithmetic.
	EXPECT_EQ(kuDrawVert::GetSkinnedDrawVert(v, joints).xyz.x, p.x);

	// the rotated joint turns the normal; a joint scaled by one half shortens it before packing
	v.SetNormal(1, 0, 0);
	v.color[0] = 1;
	v.color2[0] = 255;
	v.color2[1] = 0;
	kuDrawVert out = kuDrawVert::GetSkinnedDrawVert(v, joints);
	EXPECT_NEAR(out.GetNormal().y, 1.0f, 0.01f);
	EXPECT_NEAR(out.GetNormal().x, 0.0f, 0.01f);
	joints[1] = Identity();
	// Halving the three diagonal elements turns the normal (1, 0, 0) into (0.5, 0, 0). It is
	// packed at that length, as byte 191; renormalising would give 255.
	joints[1].mat[0] = joints[1].mat[5] = joints[1].mat[10] = 0.5f;
	out = kuDrawVert::GetSkinnedDrawVert(v, joints);
	EXPECT_EQ(out.normal[0], UnitFloatToByte(0.5f));
}

TEST(DrawVert, SkinningMatchesTheSumOfSeparatelyTransformedPoints) {
	// four general affine joints (rotation, shear, scale and translation mixed)
	const float mats[4][12] = {{0.8f, -0.6f, 0.0f, 1.0f, 0.6f, 0.8f, 0.0f, -2.0f, 0.0f, 0.0f, 1.0f, 0.5f},
	                           {1.0f, 0.2f, 0.0f, 0.0f, 0.0f, 1.0f, 0.3f, 4.0f, 0.1f, 0.0f, 0.9f, -1.0f},
	                           {0.0f, 0.0f, 1.0f, 3.0f, 0.0f, 1.0f, 0.0f, 0.0f, -1.0f, 0.0f, 0.0f, 2.0f},
	                           {0.5f, 0.0f, 0.0f, -4.0f, 0.0f, 0.5f, 0.0f, 1.0f, 0.0f, 0.0f, 0.5f, 7.0f}};
	kuJointMat joints[6];
	for (int k = 0; k < 6; k++) {
		joints[k] = Identity();
	}
	// Out of order and with gaps, so using a weight slot's number as the joint index picks the
	// wrong matrix. Positions 2 and 4 stay identity and are not named.
	const int slots[4] = {5, 0, 3, 1};  // joint array positions named by the vertex
	for (int k = 0; k < 4; k++) {
		std::memcpy(joints[slots[k]].mat, mats[k], sizeof(mats[k]));
	}
	struct Case {
		byte weights[4];
	};
	// Each set sums to 255, so the weights sum to 1 and the translations are applied in full. The
	// third set has a zero in the middle, which must not end the blend early.
	const Case cases[] = {{{255, 0, 0, 0}}, {{64, 64, 64, 63}}, {{10, 200, 0, 45}}, {{0, 0, 0, 255}}};
	for (const Case& c : cases) {
		kuDrawVert v = MakeVert(1.25f, -3.5f, 2.0f);
		v.SetNormal(0.6f, 0.0f, 0.8f);
		v.SetTangent(0.0f, 1.0f, 0.0f);
		v.tangent[3] = 0;
		for (int k = 0; k < 4; k++) {
			v.color[k] = static_cast<byte>(slots[k]);
			v.color2[k] = c.weights[k];
		}
		// reference: transform by each joint alone, then weigh the results
		const kuVec3 n = v.GetNormal(), t = v.GetTangent();
		const float nInv = 1.0f / std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
		const float tInv = 1.0f / std::sqrt(t.x * t.x + t.y * t.y + t.z * t.z);
		double pos[3] = {0, 0, 0}, nrm[3] = {0, 0, 0}, tan[3] = {0, 0, 0};
		for (int k = 0; k < 4; k++) {
			const double w = c.weights[k] / 255.0;
			const float* m = mats[k];
			for (int r = 0; r < 3; r++) {
				pos[r] += w * (m[4 * r] * v.xyz.x + m[4 * r + 1] * v.xyz.y + m[4 * r + 2] * v.xyz.z + m[4 * r + 3]);
				// Directions leave out m[4 * r + 3]; only the position takes the translation.
				nrm[r] += w * (m[4 * r] * n.x + m[4 * r + 1] * n.y + m[4 * r + 2] * n.z) * nInv;
				tan[r] += w * (m[4 * r] * t.x + m[4 * r + 1] * t.y + m[4 * r + 2] * t.z) * tInv;
			}
		}
		const kuDrawVert out = kuDrawVert::GetSkinnedDrawVert(v, joints);
		const kuVec3 p = kuDrawVert::GetSkinnedDrawVertPosition(v, joints);
		const float got[3] = {out.xyz.x, out.xyz.y, out.xyz.z};
		for (int r = 0; r < 3; r++) {
			EXPECT_NEAR(got[r], pos[r], 1e-4) << int(c.weights[0]) << " axis " << r;
			// One byte of slack, as a value close to a rounding boundary may fall on either side.
			EXPECT_NEAR(out.normal[r], UnitFloatToByte(float(nrm[r])), 1) << int(c.weights[0]) << " axis " << r;
			EXPECT_NEAR(out.tangent[r], UnitFloatToByte(float(tan[r])), 1) << int(c.weights[0]) << " axis " << r;
		}
		EXPECT_EQ(p.x, out.xyz.x);
		EXPECT_EQ(p.y, out.xyz.y);
		EXPECT_EQ(p.z, out.xyz.z);
		EXPECT_EQ(out.tangent[3], 0);
		EXPECT_EQ(std::memcmp(out.color, v.color, 4), 0);
		EXPECT_EQ(std::memcmp(out.color2, v.color2, 4), 0);
	}
}

TEST(DrawVert, ShadowCachesDoubleEveryVertex) {
	kuDrawVert verts[3] = {MakeVert(1, 2, 3), MakeVert(4, 5, 6), MakeVert(7, 8, 9)};
	verts[1].color[2] = 42;
	verts[1].color2[3] = 99;

	// Three vertices fill six entries; the seventh is a guard that has to keep its 0xcd fill.
	kuShadowVert cache[7];
	std::memset(cache, 0xcd, sizeof(cache));
	EXPECT_EQ(kuShadowVert::CreateShadowCache(cache, verts, 3), 6);
	// Vertex i goes to entries 2i and 2i + 1 with the same position. The first has w = 1, an
	// ordinary point; the second has w = 0, which a projection treats as a direction out to
	// infinity.
	for (int i = 0; i < 3; i++) {
		EXPECT_EQ(cache[2 * i].xyzw.x, verts[i].xyz.x);
		EXPECT_EQ(cache[2 * i].xyzw.z, verts[i].xyz.z);
		EXPECT_EQ(cache[2 * i].xyzw.w, 1.0f);
		EXPECT_EQ(cache[2 * i + 1].xyzw.y, verts[i].xyz.y);
		EXPECT_EQ(cache[2 * i + 1].xyzw.w, 0.0f);
	}
	const byte* guard = reinterpret_cast<const byte*>(&cache[6]);
	EXPECT_EQ(guard[0], 0xcd);

	kuShadowVertSkinned skinned[6];
	EXPECT_EQ(kuShadowVertSkinned::CreateShadowCache(skinned, verts, 3), 6);
	// Entries 2 and 3 both come from verts[1], so joint indices and weights must be copied to the
	// w = 0 twin as well.
	EXPECT_EQ(skinned[2].color[2], 42);
	EXPECT_EQ(skinned[3].color2[3], 99);
	EXPECT_EQ(skinned[3].xyzw.w, 0.0f);

	std::memset(cache, 0xcd, sizeof(cache));
	EXPECT_EQ(kuShadowVert::CreateShadowCache(cache, verts, 0), 0);
	EXPECT_EQ(reinterpret_cast<const byte*>(cache)[0], 0xcd);
}

// The rotation matrix of a unit quaternion for column vectors, written independently.
void QuatToMatrix(float x, float y, float z, float w, float r[3][3]) {
	r[0][0] = 1 - 2 * (y * y + z * z);
	// A quarter turn about z, (0, 0, 0.7071, 0.7071), gives -1 here and 1 in r[1][0], so the x
	// axis goes to y.
	r[0][1] = 2 * (x * y - w * z);
	r[0][2] = 2 * (x * z + w * y);
	r[1][0] = 2 * (x * y + w * z);
	r[1][1] = 1 - 2 * (x * x + z * z);
	r[1][2] = 2 * (y * z - w * x);
	r[2][0] = 2 * (x * z - w * y);
	r[2][1] = 2 * (y * z + w * x);
	r[2][2] = 1 - 2 * (x * x + y * y);
}

TEST(JointTransform, SpecialRotationsTakeTheirBranches) {
	kuJointMat m = Identity();
	m.mat[3] = 4.0f;
	m.mat[7] = 5.0f;
	m.mat[11] = 6.0f;
	kuJointQuat q = m.ToJointQuat();
	EXPECT_EQ(q.q.x, 0.0f);
	EXPECT_EQ(q.q.y, 0.0f);
	EXPECT_EQ(q.q.z, 0.0f);
	EXPECT_EQ(q.q.w, 1.0f);
	EXPECT_EQ(q.t.x, 4.0f);
	EXPECT_EQ(q.t.y, 5.0f);
	EXPECT_EQ(q.t.z, 6.0f);
	EXPECT_EQ(q.w, 0.0f);

	// half turns have trace -1: each picks its own axis
	const float halfTurns[3][3] = {{1, -1, -1}, {-1, 1, -1}, {-1, -1, 1}};
	for (int axis = 0; axis < 3; axis++) {
		m = Identity();
		m.mat[0] = halfTurns[axis][0];
		m.mat[5] = halfTurns[axis][1];
		m.mat[10] = halfTurns[axis][2];
		q = m.ToJointQuat();
		const float c[4] = {q.q.x, q.q.y, q.q.z, q.q.w};
		for (int k = 0; k < 4; k++) {
			EXPECT_FLOAT_EQ(c[k], k == axis ? 1.0f : 0.0f) << axis << " " << k;
		}
	}
}

TEST(JointTransform, MatrixAndQuaternionRotateAlike) {
	// rotations spread over every branch: small and large angles about mixed axes
	const float axes[][4] = {{1, 0, 0, 0.3f},     {0, 1, 0, 2.0f},   {0, 0, 1, 3.1f},    {1, 1, 1, 1.0f},
	                         {1, -2, 0.5f, 2.9f}, {-3, 1, 2, 3.14f}, {0.2f, 1, -1, 2.5f}};
	for (const auto& a : axes) {
		const float len = std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]);
		// Dividing by the axis length here makes the quaternion unit length without normalising
		// the axis first.
		const float s = std::sin(a[3] * 0.5f) / len;
		const float qx = a[0] * s, qy = a[1] * s, qz = a[2] * s, qw = std::cos(a[3] * 0.5f);
		float r[3][3];
		QuatToMatrix(qx, qy, qz, qw, r);

		// joints store the rotation transposed: p maps to p * R
		kuJointMat m;
		for (int row = 0; row < 3; row++) {
			for (int col = 0; col < 3; col++) {
				m.mat[row * 4 + col] = r[col][row];
			}
			m.mat[row * 4 + 3] = 0.0f;
		}
		const kuJointQuat jq = m.ToJointQuat();
		// A quaternion and its negative are the same rotation, so the result is flipped to the
		// reference's side before components are compared.
		const float sign = (jq.q.w * qw + jq.q.x * qx + jq.q.y * qy + jq.q.z * qz) < 0.0f ? -1.0f : 1.0f;
		EXPECT_NEAR(jq.q.x * sign, qx, 1e-5f);
		EXPECT_NEAR(jq.q.y * sign, qy, 1e-5f);
		EXPECT_NEAR(jq.q.z * sign, qz, 1e-5f);
		EXPECT_NEAR(jq.q.w * sign, qw, 1e-5f);

		float back[3][3];
		QuatToMatrix(jq.q.x, jq.q.y, jq.q.z, jq.q.w, back);
		const float p[3] = {0.3f, -1.7f, 2.2f};
		for (int row = 0; row < 3; row++) {
			const float viaMat = m.mat[row * 4] * p[0] + m.mat[row * 4 + 1] * p[1] + m.mat[row * 4 + 2] * p[2];
			// Row vector times matrix: component row sums over the first index of back, which
			// matches the transposed storage in m.
			const float viaQuat = p[0] * back[0][row] + p[1] * back[1][row] + p[2] * back[2][row];
			EXPECT_NEAR(viaMat, viaQuat, 1e-5f);
		}
	}
}

}  // namespace
