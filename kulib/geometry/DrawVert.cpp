/*
 * Interpolates and skins packed vertices and doubles them into shadow vertices. Interpolation
 * unpacks both inputs, blends in floats and packs again, choosing the bitangent sign from the
 * frame as it was actually stored. Both skinning methods blend four joint matrices into one 3x4
 * matrix, and both return the vertex data unskinned when joints is null. The shadow builders write
 * two entries per vertex that differ only in w.
 */
#include "kulib/geometry/DrawVert.h"

#include "kulib/geometry/JointTransform.h"
#include "kulib/math/Math.h"

namespace {

inline kuVec3 Normalized(const kuVec3& v) {
	const float inv = kuMath::InvSqrt(v.x * v.x + v.y * v.y + v.z * v.z);
	return kuVec3(v.x * inv, v.y * inv, v.z * inv);
}

inline kuVec3 Cross(const kuVec3& a, const kuVec3& b) {
	return kuVec3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

inline kuVec3 Lerp(const kuVec3& a, const kuVec3& b, const float f) {
	return kuVec3(a.x + f * (b.x - a.x), a.y + f * (b.y - a.y), a.z + f * (b.z - a.z));
}

// Packs a component and gives back the value the byte stands for, exactly +-1 where it clamped.
inline byte PackUnit(const float v, float& decoded) {
	// Maps -1..1 to a byte, rounding to the nearest: -1 gives 0, 0 gives 128 and 1 gives 255.
	const float f = (v + 1.0f) * 127.5f + 0.5f;
	// Written as a negated comparison so that NaN also ends up here instead of reaching the
	// integer cast.
	if (!(f >= 0.0f)) {
		decoded = -1.0f;
		return 0;
	}
	if (f >= 256.0f) {
		decoded = 1.0f;
		return 255;
	}
	const byte b = static_cast<byte>(static_cast<int>(f));
	decoded = ByteToUnitFloat(b);
	return b;
}

inline byte LerpByte(const byte a, const byte b, const float f) {
	const float v = static_cast<float>(a) + f * static_cast<float>(static_cast<int>(b) - static_cast<int>(a));
	if (!(v > 0.0f)) {
		return 0;
	}
	if (v >= 255.0f) {
		return 255;
	}
	// The cast drops the fraction: halfway between 10 and 13 is 11.5 and gives 11.
	return static_cast<byte>(static_cast<int>(v));
}

// The weighted sum of the four joints a skinned vertex names.
void BlendJoints(const kuDrawVert& v, const kuJointMat* joints, float m[12]) {
	for (int k = 0; k < 4; k++) {
		// color2 holds the weights and color the joint indices. The factor is about 1/255, so
		// weights that add up to 255 blend to full strength. A joint with weight 0 is still read,
		// so all four indices must be valid.
		const float w = static_cast<float>(v.color2[k]) * 0.003921569f;
		const float* j = joints[v.color[k]].mat;
		for (int e = 0; e < 12; e++) {
			m[e] = (k == 0) ? w * j[e] : m[e] + w * j[e];
		}
	}
}

// m holds three rows of four, with the translation in elements 3, 7 and 11; RotateVector leaves
// those out because directions do not move.
inline kuVec3 TransformPoint(const float m[12], const kuVec3& p) {
	return kuVec3(m[0] * p.x + m[1] * p.y + m[2] * p.z + m[3], m[4] * p.x + m[5] * p.y + m[6] * p.z + m[7],
	              m[8] * p.x + m[9] * p.y + m[10] * p.z + m[11]);
}

inline kuVec3 RotateVector(const float m[12], const kuVec3& v) {
	return kuVec3(m[0] * v.x + m[1] * v.y + m[2] * v.z, m[4] * v.x + m[5] * v.y + m[6] * v.z,
	              m[8] * v.x + m[9] * v.y + m[10] * v.z);
}

}  // namespace

void kuDrawVert::LerpAll(const kuDrawVert& a, const kuDrawVert& b, const float f) {
	xyz = Lerp(a.xyz, b.xyz, f);

	// Half floats are widened first, as their bit patterns cannot be blended linearly.
	const float as = HalfToFloat(a.st[0]), at = HalfToFloat(a.st[1]);
	const float bs = HalfToFloat(b.st[0]), bt = HalfToFloat(b.st[1]);
	st[0] = FloatToHalf(as + f * (bs - as));
	st[1] = FloatToHalf(at + f * (bt - at));

	const kuVec3 na = Normalized(a.GetNormal()), ta = Normalized(a.GetTangent());
	const kuVec3 nb = Normalized(b.GetNormal()), tb = Normalized(b.GetTangent());
	kuVec3 ba = Cross(na, ta);
	kuVec3 bb = Cross(nb, tb);
	// A clear top bit in tangent[3] means a mirrored frame, so the bitangent is flipped against
	// the cross product.
	if (!(a.tangent[3] & 0x80)) {
		ba = kuVec3(-ba.x, -ba.y, -ba.z);
	}
	if (!(b.tangent[3] & 0x80)) {
		bb = kuVec3(-bb.x, -bb.y, -bb.z);
	}

	// Blending shortens unit vectors: halfway between two perpendicular ones the length is only
	// 0.707, so each result is normalised again.
	const kuVec3 n = Normalized(Lerp(na, nb, f));
	const kuVec3 t = Normalized(Lerp(ta, tb, f));
	const kuVec3 bitangent = Normalized(Lerp(ba, bb, f));

	kuVec3 storedN, storedT;
	normal[0] = PackUnit(n.x, storedN.x);
	normal[1] = PackUnit(n.y, storedN.y);
	normal[2] = PackUnit(n.z, storedN.z);
	tangent[0] = PackUnit(t.x, storedT.x);
	tangent[1] = PackUnit(t.y, storedT.y);
	tangent[2] = PackUnit(t.z, storedT.z);

	// the sign tells which way the packed frame must turn to give the interpolated bitangent
	const kuVec3 c = Cross(Normalized(storedN), Normalized(storedT));
	tangent[3] = (c.x * bitangent.x + c.y * bitangent.y + c.z * bitangent.z) >= 0.0f ? 255 : 0;

	for (int i = 0; i < 4; i++) {
		color[i] = LerpByte(a.color[i], b.color[i], f);
		color2[i] = LerpByte(a.color2[i], b.color2[i], f);
	}
}

kuDrawVert kuDrawVert::GetSkinnedDrawVert(const kuDrawVert& vert, const kuJointMat* joints) {
	if (joints == nullptr) {
		return vert;
	}
	float m[12];
	BlendJoints(vert, joints, m);

	kuDrawVert out = vert;  // st, colours and the sign and spare bytes carry over
	out.xyz = TransformPoint(m, vert.xyz);
	// a scaled joint scales the normal before packing: no normalisation after the rotation
	out.SetNormal(RotateVector(m, Normalized(vert.GetNormal())));
	out.SetTangent(RotateVector(m, Normalized(vert.GetTangent())));
	return out;
}

kuVec3 kuDrawVert::GetSkinnedDrawVertPosition(const kuDrawVert& vert, const kuJointMat* joints) {
	if (joints == nullptr) {
		return vert.xyz;
	}
	float m[12];
	BlendJoints(vert, joints, m);
	// Uses the same blend and transform as GetSkinnedDrawVert, so the position matches its xyz
	// without the cost of the normal and tangent.
	return TransformPoint(m, vert.xyz);
}

// vertexCache needs room for numVerts * 2 entries. Vertex i fills entry 2 * i with w = 1 and the
// next with w = 0, so a shader can tell the pair apart; a count of zero or less writes nothing and
// returns 0.
int kuShadowVert::CreateShadowCache(kuShadowVert* vertexCache, const kuDrawVert* verts, const int numVerts) {
	for (int i = 0; i < numVerts; i++) {
		const kuVec3& p = verts[i].xyz;
		vertexCache[i * 2 + 0].xyzw = kuVec4(p.x, p.y, p.z, 1.0f);
		vertexCache[i * 2 + 1].xyzw = kuVec4(p.x, p.y, p.z, 0.0f);
	}
	return numVerts > 0 ? numVerts * 2 : 0;
}

int kuShadowVertSkinned::CreateShadowCache(kuShadowVertSkinned* vertexCache, const kuDrawVert* verts,
                                           const int numVerts) {
	for (int i = 0; i < numVerts; i++) {
		const kuDrawVert& v = verts[i];
		for (int k = 0; k < 2; k++) {
			kuShadowVertSkinned& out = vertexCache[i * 2 + k];
			out.xyzw = kuVec4(v.xyz.x, v.xyz.y, v.xyz.z, k == 0 ? 1.0f : 0.0f);
			for (int c = 0; c < 4; c++) {
				// Both copies carry the joint indices and weights, so each can be skinned on its
				// own and the pair stays together.
				out.color[c] = v.color[c];
				out.color2[c] = v.color2[c];
			}
		}
	}
	return numVerts > 0 ? numVerts * 2 : 0;
}
