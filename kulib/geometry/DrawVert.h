#ifndef KULIB_GEOMETRY_DRAWVERT_H
#define KULIB_GEOMETRY_DRAWVERT_H

// Render and shadow vertex formats. The layouts are the vertex-buffer formats
// handed to the hardware, so field order and sizes are fixed. Plain values;
// every operation is a pure function safe on any thread for distinct outputs.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "kulib/Lib.h"
#include "kulib/math/Vector.h"

class kuJointMat;

// Packs a unit component in [-1, 1] into a byte; values beyond clamp.
inline byte UnitFloatToByte(float v) {
	const float f = (v + 1.0f) * 127.5f + 0.5f;
	if (!(f > 0.0f)) {  // also catches not-a-number
		return 0;
	}
	if (f >= 255.0f) {
		return 255;
	}
	return static_cast<byte>(static_cast<int>(f));
}

// Never exactly 0: the nearest bytes decode to +-1/255.
inline float ByteToUnitFloat(byte b) {
	return static_cast<float>(b) * 0.007843138f - 1.0f;
}

// Exponent 31 decodes like exponent 0: the format has no infinities.
inline float HalfToFloat(uint16_t h) {
	const int e = (h >> 10) & 0x1f;
	const int m = h & 0x3ff;
	const float sign = (h & 0x8000) ? -1.0f : 1.0f;
	if (e == 0 || e == 31) {
		return sign * static_cast<float>(m) * (1.0f / 16777216.0f);
	}
	return sign * static_cast<float>(std::ldexp(1.0 + m / 1024.0, e - 15));
}

// Truncates the mantissa; tiny values become positive zero, huge ones the largest finite half.
inline uint16_t FloatToHalf(float f) {
	uint32_t bits;
	std::memcpy(&bits, &f, sizeof(bits));
	const int h = static_cast<int>((bits >> 23) & 0xff) - 112;
	if (h <= 0) {
		return 0;
	}
	const uint16_t sign = static_cast<uint16_t>((bits >> 16) & 0x8000);
	if (h > 30) {
		return static_cast<uint16_t>(sign | 0x7bff);
	}
	return static_cast<uint16_t>(sign | (h << 10) | ((bits >> 13) & 0x3ff));
}

// The render vertex, 32 bytes. On skinned meshes color holds the four joint
// indices and color2 their weights (byte / 255).
class kuDrawVert {
public:
	kuVec3 xyz;
	uint16_t st[2];   // half floats
	byte normal[4];   // bytes 0-2 packed unit components; byte 3 is not part of the normal
	byte tangent[4];  // bytes 0-2 packed; bit 7 of byte 3 is the bitangent sign
	byte color[4];
	byte color2[4];

	// Interpolates every field from a (f = 0) to b (f = 1); the fourth normal byte keeps its value.
	void LerpAll(const kuDrawVert& a, const kuDrawVert& b, const float f);

	// Skins by the four weighted joints named in color/color2; a null joint array gives a copy.
	// Joint indices are trusted to name existing joints.
	static kuDrawVert GetSkinnedDrawVert(const kuDrawVert& vert, const kuJointMat* joints);
	static kuVec3 GetSkinnedDrawVertPosition(const kuDrawVert& vert, const kuJointMat* joints);

	// Position and texture coordinates 0, normal +z, tangent +x, both colours 0.
	void Clear() {
		xyz.Set(0.0f, 0.0f, 0.0f);
		st[0] = st[1] = 0;
		SetNormal(0.0f, 0.0f, 1.0f);
		normal[3] = 0;
		SetTangent(1.0f, 0.0f, 0.0f);
		tangent[3] = 0;
		memset(color, 0, sizeof(color));
		memset(color2, 0, sizeof(color2));
	}

	void SetNormal(float x, float y, float z) {
		normal[0] = UnitFloatToByte(x);
		normal[1] = UnitFloatToByte(y);
		normal[2] = UnitFloatToByte(z);
	}
	void SetNormal(const kuVec3& n) { SetNormal(n.x, n.y, n.z); }
	kuVec3 GetNormal() const {
		return kuVec3(ByteToUnitFloat(normal[0]), ByteToUnitFloat(normal[1]), ByteToUnitFloat(normal[2]));
	}

	void SetTangent(float x, float y, float z) {
		tangent[0] = UnitFloatToByte(x);
		tangent[1] = UnitFloatToByte(y);
		tangent[2] = UnitFloatToByte(z);
	}
	void SetTangent(const kuVec3& t) { SetTangent(t.x, t.y, t.z); }
	kuVec3 GetTangent() const {
		return kuVec3(ByteToUnitFloat(tangent[0]), ByteToUnitFloat(tangent[1]), ByteToUnitFloat(tangent[2]));
	}

	void SetTexCoord(float s, float t) {
		st[0] = FloatToHalf(s);
		st[1] = FloatToHalf(t);
	}
	void SetTexCoord(const kuVec2& texCoord) { SetTexCoord(texCoord.x, texCoord.y); }
	kuVec2 GetTexCoord() const { return kuVec2(HalfToFloat(st[0]), HalfToFloat(st[1])); }
	float GetTexCoordS() const { return HalfToFloat(st[0]); }
	float GetTexCoordT() const { return HalfToFloat(st[1]); }
};

static_assert(sizeof(kuDrawVert) == 32, "kuDrawVert is a hardware vertex format");
static_assert(offsetof(kuDrawVert, xyz) == 0 && offsetof(kuDrawVert, st) == 12 && offsetof(kuDrawVert, normal) == 16 &&
                  offsetof(kuDrawVert, tangent) == 20 && offsetof(kuDrawVert, color) == 24 &&
                  offsetof(kuDrawVert, color2) == 28,
              "kuDrawVert fields sit where the vertex layout expects them");

// Shadow-volume vertex: w 1 is the vertex itself, w 0 the end projected to infinity.
class kuShadowVert {
public:
	kuVec4 xyzw;

	// Writes 2 * numVerts entries (caller-allocated) and returns their count.
	static int CreateShadowCache(kuShadowVert* vertexCache, const kuDrawVert* verts, const int numVerts);
};

static_assert(sizeof(kuShadowVert) == 16 && offsetof(kuShadowVert, xyzw) == 0,
              "kuShadowVert is a hardware vertex format");

// Shadow vertex that carries the joint words so the hardware skins it like the draw vertex.
class kuShadowVertSkinned {
public:
	kuVec4 xyzw;
	byte color[4];
	byte color2[4];
	byte pad[8];  // never written

	static int CreateShadowCache(kuShadowVertSkinned* vertexCache, const kuDrawVert* verts, const int numVerts);
};

static_assert(sizeof(kuShadowVertSkinned) == 32, "kuShadowVertSkinned is a hardware vertex format");
static_assert(offsetof(kuShadowVertSkinned, xyzw) == 0 && offsetof(kuShadowVertSkinned, color) == 16 &&
                  offsetof(kuShadowVertSkinned, color2) == 20 && offsetof(kuShadowVertSkinned, pad) == 24,
              "kuShadowVertSkinned fields sit where the vertex layout expects them");

#endif
