/*
 * Reads a map's text into entities that own brushes and patches, applies options stored in the
 * first entity, and writes the model back as text. kuMapFile::Parse loads one lexer and calls
 * kuMapEntity::Parse until it returns null; that method passes each braced block to a brush or
 * patch parser along with the origin read so far. Objects under construction sit in owning
 * holders, so an early return frees them. Writing walks the same tree into a memory buffer and
 * adds back to patches the origin that parsing subtracted. The checksums are XORs over the same
 * tree.
 */
#include "kulib/MapFile.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "kulib/FileSystem.h"
#include "kulib/Lexer.h"
#include "kulib/Lib.h"
#include "kulib/math/Math.h"

namespace {

const int MAP_LEXER_FLAGS = LEXER_NOSTRINGCONCAT | LEXER_NOSTRINGESCAPES | LEXER_ALLOWPATHNAMES;

// Owns a half-built object until it is handed over, so an error that unwinds the read frees it.
template <class T>
struct memDeleter_t {
	// The objects come from Mem_New, so they must go back through Mem_Delete and not through the
	// plain delete of unique_ptr's default deleter.
	void operator()(T* p) const { Mem_Delete(p); }
};
template <class T>
using owned_t = std::unique_ptr<T, memDeleter_t<T>>;

// Appends p to an owning list; when the list cannot grow, p is deleted again.
template <class T, class L>
T* AppendOwned(L& list, T* p) {
	owned_t<T> held(p);
	list.Append(p);
	return held.release();
}

// Objects built while reading, released together unless taken.
template <class T>
class ownedList_t {
public:
	// Whoever takes the pointers must clear this list, as MakeBrush does, or the destructor would
	// delete objects that have a new owner.
	kuList<T*, TAG_KULIB_MAPFILE> list;
	~ownedList_t() {
		for (int i = 0; i < list.Num(); i++) {
			Mem_Delete(list[i]);
		}
	}
};

// The type test keeps a quoted "}" or "(" in a key or value from being taken for structure.
inline bool IsPunctuation(const kuToken& token, const char* text) {
	return token.type == TOKEN_PUNCTUATION && token == text;
}

// Doubles from text narrowed without overflowing the float range.
inline float NarrowToFloat(double d) {
	// Converting a double outside the float range is undefined, so it is clamped first: 1e300
	// becomes FLT_MAX.
	if (d > FLT_MAX) {
		return FLT_MAX;
	}
	if (d < -FLT_MAX) {
		return -FLT_MAX;
	}
	return static_cast<float>(d);  // also passes not-a-number through
}

// The entity origin as the reader takes it: three doubles that start at 0.
kuVec3 ParseOrigin(const char* text) {
	// sscanf stops at the first thing that is not a number and leaves the rest at 0: "1 2" gives 1
	// 2 0, and "1 x 3" gives 1 0 0.
	double x = 0.0, y = 0.0, z = 0.0;
	sscanf(text, "%lf %lf %lf", &x, &y, &z);
	return kuVec3(NarrowToFloat(x), NarrowToFloat(y), NarrowToFloat(z));
}

// Maps below the current version name materials without their folder: "base/wall" becomes
// "textures/base/wall". The writer stores the name as held here under the current version, so the
// prefix is not added again on the next read.
void SetMaterial(kuStr& material, const kuToken& token, float version) {
	if (version < CURRENT_MAP_VERSION) {
		material = "textures/";
		material += token;
	} else {
		material = token;
	}
}

// Plane through three points; collinear points keep the previous d.
void PlaneFromPoints(kuPlane& plane, const kuVec3& p0, const kuVec3& p1, const kuVec3& p2) {
	plane.FromPoints(p0, p1, p2, true);
}

// Uses the exact bit pattern, so 0.0 and -0.0 count as different values.
unsigned int FloatCRC(float f) {
	uint32_t bits;
	std::memcpy(&bits, &f, sizeof(bits));
	return bits;
}

// Each character is shifted by its index modulo 4 and XORed in: "ab" gives 0x61 ^ 0xC4 = 0xA5,
// while "ba" gives 0xA0. The cast to signed char gives bytes from 0x80 up the same value whether
// plain char is signed or not.
unsigned int StringCRC(const char* str) {
	unsigned int crc = 0;
	for (int i = 0; str[i] != '\0'; i++) {
		const int32_t c = static_cast<signed char>(str[i]);
		crc ^= static_cast<uint32_t>(c) << (i & 3);
	}
	return crc;
}

// The reader takes quoted text literally and a quote always ends it: quotes and
// line breaks inside written texts are replaced so the file stays readable.
const char* QuoteSafe(const char* text, kuStr& scratch, int& replaced) {
	// Unchanged text is returned as the caller's own pointer, changed text as a pointer into
	// scratch. The result is therefore valid only while both live, and two texts in use together
	// need two scratch strings. A text counts once, however many characters are replaced.
	if (strpbrk(text, "\"\r\n") == nullptr) {
		return text;
	}
	scratch = text;
	scratch.ReplaceChar('"', '\'');
	scratch.ReplaceChar('\r', ' ');
	scratch.ReplaceChar('\n', ' ');
	replaced++;
	return scratch.c_str();
}

// Texts whose quotes were replaced in the write under way.
int writeReplacements = 0;
// Numbers of the write under way that were not finite.
int writeNonFinite = 0;

// The reader takes no "inf" or "nan", which a number out of range or an origin of
// "nan" leaves in the model: they are written as 0.
double Writable(float f) {
	if (std::isfinite(f)) {
		return f;
	}
	writeNonFinite++;
	return 0.0;
}

// Numbers separated by single spaces, each as "%f" writes it; from 2^32 up with one
// decimal, since the lexer reads a whole number into 32 bits and would wrap it.
void WriteNumbers(kuFile* fp, const float* values, int count) {
	for (int i = 0; i < count; i++) {
		// The comparison uses the magnitude, so large negative numbers take the one-decimal form
		// too.
		const double d = Writable(values[i]);
		fp->WriteFloatString(std::fabs(d) >= 4294967296.0 ? "%s%1.1f" : "%s%f", i > 0 ? " " : "", d);
	}
}

// The format supplies indentation and quotes and must take exactly two strings. Key and value have
// separate scratch strings because both pointers are in use in the same call.
void WriteKeyValues(kuFile* fp, const kuDict& dict, const char* format) {
	kuStr key, value;
	for (int i = 0; i < dict.GetNumKeyVals(); i++) {
		const kuKeyValue* kv = dict.GetKeyVal(i);
		fp->WriteFloatString(format, QuoteSafe(kv->GetKey().c_str(), key, writeReplacements),
		                     QuoteSafe(kv->GetValue().c_str(), value, writeReplacements));
	}
}

// The whole map text is gathered here so that one write of known length shows a failure.
class memoryTextFile_t : public kuFile {
public:
	~memoryTextFile_t() override { Mem_Free16(data); }
	const char* GetName() const override { return "map text"; }
	int Write(const void* buffer, int len) override {
		if (len <= 0) {
			return 0;
		}
		// Summed in 64 bits, since length + len could overflow an int. Capacity starts at 65536
		// and doubles until the text fits: 60000 bytes held plus 10000 new ones need 70000 and get
		// 131072.
		if (static_cast<int64_t>(length) + len > allocated) {
			int64_t grow = allocated > 0 ? allocated : 65536;
			while (grow < static_cast<int64_t>(length) + len) {
				grow *= 2;
			}
			// Doubling from 65536 reaches 2^30 as the largest capacity allowed; the next step,
			// 2^31, exceeds an int and fails.
			if (grow > 0x7fffffff) {
				// The flag stays set. A later, smaller write may still succeed and leave a text
				// with a gap, so kuMapFile::Write tests this flag and not the length alone.
				failed = true;
				return 0;
			}
			char* bigger = static_cast<char*>(Mem_Alloc16(static_cast<uint64_t>(grow), TAG_KULIB_MAPFILE));
			if (bigger == nullptr) {
				failed = true;
				return 0;
			}
			if (data != nullptr) {
				std::memcpy(bigger, data, static_cast<size_t>(length));
			}
			Mem_Free16(data);
			data = bigger;
			allocated = static_cast<int>(grow);
		}
		std::memcpy(data + length, buffer, static_cast<size_t>(len));
		length += len;
		return len;
	}
	int Length() const override { return length; }

	char* data = nullptr;
	int length = 0;
	int allocated = 0;
	bool failed = false;
};

}  // namespace

//==========================================================================
// brush sides
//==========================================================================

void kuMapBrushSide::GetTextureVectors(kuVec4 v[2]) const {
	// Turns the two rows of the texture matrix into plane equations for s and t: xyz is the
	// direction in which the coordinate grows and w its offset. The axes follow from the plane
	// normal alone, so the same normal gives the same axes on every brush.
	kuVec3 n(plane.a, plane.b, plane.c);
	// Rounding noise is set to zero first. For a normal pointing straight up, x and y of about
	// 1e-7 would otherwise give atan2f an arbitrary angle and turn the texture.
	for (int i = 0; i < 3; i++) {
		if (std::fabs(n[i]) < 1e-6f) {
			n[i] = 0.0f;
		}
	}
	const float rotZ = atan2f(n.y, n.x);
	const float lenSqr = n.x * n.x + n.y * n.y;
	// lenSqr times its inverse square root is the length of the normal's horizontal part, which
	// with n.z gives the tilt.
	const float len = lenSqr * kuMath::InvSqrt(lenSqr);
	const float rotY = -atan2f(n.z, len);

	const float sinZ = sinf(rotZ), cosZ = cosf(rotZ);
	const float sinY = sinf(rotY), cosY = cosf(rotY);
	// texS lies horizontally in the plane and texT is perpendicular to it. For the normal (1, 0,
	// 0) both angles are 0, so texS is (0, 1, 0) and texT is (0, 0, -1).
	const kuVec3 texS(-sinZ, cosZ, 0.0f);
	const kuVec3 texT(-sinY * cosZ, -sinY * sinZ, -cosY);

	for (int k = 0; k < 2; k++) {
		const kuVec3& m = textureMatrix[k];
		v[k].x = m[0] * texS.x + m[1] * texT.x;
		v[k].y = m[0] * texS.y + m[1] * texT.y;
		v[k].z = m[0] * texS.z + m[1] * texT.z;
		// The origin term makes a point p relative to the entity get the coordinate of p + origin,
		// so the texture stays where it was in map space.
		v[k].w = m[2] + v[k].x * origin.x + v[k].y * origin.y + v[k].z * origin.z;
	}
}

//==========================================================================
// brushes
//==========================================================================

kuMapBrush::kuMapBrush() : kuMapPrimitive(PRIMITIVE_BRUSH) {
	// Eight sides fit before the list has to grow, in steps of four; a box needs six.
	sides.SetGranularity(4);
	sides.Resize(8);
}

// The brush owns its sides, which the parsers create with Mem_New and hand over through MakeBrush.
kuMapBrush::~kuMapBrush() {
	for (int i = 0; i < sides.Num(); i++) {
		Mem_Delete(sides[i]);
		sides[i] = nullptr;
	}
	sides.Clear();
}

namespace {

kuMapBrush* MakeBrush(ownedList_t<kuMapBrushSide>& sides, const kuDict& epairs) {
	owned_t<kuMapBrush> brush(Mem_New<kuMapBrush, TAG_KULIB>());
	// room first, so the sides change hands without an allocation that could fail half-way
	brush->sides.Resize(sides.list.Num());
	for (int i = 0; i < sides.list.Num(); i++) {
		brush->sides.Append(sides.list[i]);
	}
	sides.list.Clear();  // the brush owns them now
	// Copied after the source list is cleared: should the copy unwind, the brush is the sides'
	// single owner and they are deleted once.
	brush->epairs = epairs;
	return brush.release();
}

// Reads up to three further tokens on the line; they carry nothing.
void SkipLineTokens(kuLexer& src) {
	kuToken token;
	// kuMapBrush::Write puts "0 0 0" here. A line with fewer tokens ends the loop early, and a
	// fourth token is left for the caller.
	for (int i = 0; i < 3; i++) {
		if (!src.ReadTokenOnLine(&token)) {
			break;
		}
	}
}

// Subtracts the entity's origin from each point before building the plane: with the origin 96 0 0,
// the point 100 0 0 is used as 4 0 0. On failure the plane is untouched and the caller reports the
// error.
bool ReadThreePoints(kuLexer& src, const kuVec3& origin, kuPlane& plane) {
	float p[3][3];
	for (int k = 0; k < 3; k++) {
		if (!src.Parse1DMatrix(3, p[k])) {
			return false;
		}
	}
	const kuVec3 p0 = kuVec3(p[0][0], p[0][1], p[0][2]) - origin;
	const kuVec3 p1 = kuVec3(p[1][0], p[1][1], p[1][2]) - origin;
	const kuVec3 p2 = kuVec3(p[2][0], p[2][1], p[2][2]) - origin;
	PlaneFromPoints(plane, p0, p1, p2);
	return true;
}

}  // namespace

// Starts after kuMapEntity::Parse has read the primitive's opening brace and its "brush" word, and
// consumes both closing braces. Sides and pairs are kept in locals until the text has been read in
// full, so each return of null frees what was gathered.
kuMapBrush* kuMapBrush::Parse(kuLexer& src, const kuVec3& origin, bool newFormat, float version) {
	kuToken token;
	ownedList_t<kuMapBrushSide> sides;
	kuDict epairs;

	if (!src.ExpectTokenString("{")) {
		return nullptr;
	}
	while (true) {
		if (!src.ReadToken(&token)) {
			src.Error("kuMapBrush::Parse: unexpected EOF");
			return nullptr;
		}
		if (IsPunctuation(token, "}")) {
			break;
		}
		// key/value pairs may come before any side
		while (!IsPunctuation(token, "(")) {
			// Once a pair has been read, another pair or a side must follow; a closing brace at
			// this point is an error.
			if (token.type != TOKEN_STRING) {
				src.Error("kuMapBrush::Parse: unexpected %s, expected ( or epair key string", token.c_str());
				return nullptr;
			}
			// Copied because the next read reuses token for the value.
			const kuStr key = token;
			if (!src.ReadTokenOnLine(&token) || token.type != TOKEN_STRING) {
				src.Error("kuMapBrush::Parse: expected epair value string not found");
				return nullptr;
			}
			epairs.Set(key.c_str(), token.c_str());
			if (!src.ReadToken(&token)) {
				src.Error("kuMapBrush::Parse: unexpected EOF");
				return nullptr;
			}
		}
		// Both plane readers go through Parse1DMatrix, which expects the opening parenthesis
		// itself.
		src.UnreadToken(&token);

		// The side joins the owning list before it is filled, so the error returns below free it
		// as well.
		kuMapBrushSide* side = AppendOwned(sides.list, Mem_New<kuMapBrushSide, TAG_KULIB>());

		bool planeRead;
		// Four numbers are the plane itself and are stored without moving them; three points are
		// moved by the origin.
		if (newFormat) {
			float planeValues[4];
			planeRead = src.Parse1DMatrix(4, planeValues);
			if (planeRead) {
				side->plane = kuPlane(planeValues[0], planeValues[1], planeValues[2], planeValues[3]);
			}
		} else {
			planeRead = ReadThreePoints(src, origin, side->plane);
		}
		if (!planeRead) {
			src.Error("kuMapBrush::Parse: unable to read brush side plane definition");
			return nullptr;
		}

		float matrix[2][3];
		if (!src.Parse2DMatrix(2, 3, &matrix[0][0])) {
			src.Error("kuMapBrush::Parse: unable to read brush side texture matrix");
			return nullptr;
		}
		side->textureMatrix[0] = kuVec3(matrix[0][0], matrix[0][1], matrix[0][2]);
		side->textureMatrix[1] = kuVec3(matrix[1][0], matrix[1][1], matrix[1][2]);
		// Kept for GetTextureVectors, which needs the origin to compute the texture offset.
		side->origin = origin;

		if (!src.ReadTokenOnLine(&token)) {
			src.Error("kuMapBrush::Parse: unable to read brush side material");
			return nullptr;
		}
		SetMaterial(side->material, token, version);
		SkipLineTokens(src);
	}

	// The loop consumed the brace of the inner block; this one closes the primitive.
	if (!src.ExpectTokenString("}")) {
		return nullptr;
	}
	return MakeBrush(sides, epairs);
}

// Reads the form that has neither a keyword nor an inner block, so a single closing brace ends it
// and there are no key/value pairs. Empty braces give a brush without sides. At the end of the
// text the brace check fails, then the plane read fails, and null is returned.
kuMapBrush* kuMapBrush::ParseKorm(kuLexer& src, const kuVec3& origin) {
	kuToken token;
	ownedList_t<kuMapBrushSide> sides;

	while (!src.CheckTokenString("}")) {
		kuMapBrushSide* side = AppendOwned(sides.list, Mem_New<kuMapBrushSide, TAG_KULIB>());

		if (!ReadThreePoints(src, origin, side->plane)) {
			src.Error("kuMapBrush::ParseKorm: unable to read brush side plane definition");
			return nullptr;
		}
		if (!src.ReadTokenOnLine(&token)) {
			src.Error("kuMapBrush::ParseKorm: unable to read brush side material");
			return nullptr;
		}
		// The prefix is added whatever the map's version, unlike in SetMaterial.
		side->material = "textures/";
		side->material += token;

		// shift, rotation and scale of the older form carry nothing now
		src.ParseInt();
		src.ParseInt();
		src.ParseInt();
		src.ParseFloat();
		src.ParseFloat();
		// 0.03125 is 1/32: both coordinates grow by 1 every 32 units, without shift or rotation.
		side->textureMatrix[0] = kuVec3(0.03125f, 0.0f, 0.0f);
		side->textureMatrix[1] = kuVec3(0.0f, 0.03125f, 0.0f);
		side->origin = origin;
		SkipLineTokens(src);
	}
	return MakeBrush(sides, kuDict());
}

// origin is not used: the plane goes out as stored, and Parse takes the four numbers of brushDef3
// unmoved. The result is true even if fp rejected a write, so failure must be looked for in fp.
bool kuMapBrush::Write(kuFile* fp, int primitiveNum, const kuVec3& origin) const {
	fp->WriteFloatString("// primitive %d\n{\n brushDef3\n {\n", primitiveNum);
	WriteKeyValues(fp, epairs, "  \"%s\" \"%s\"\n");
	kuStr material;
	for (int i = 0; i < sides.Num(); i++) {
		const kuMapBrushSide* side = sides[i];
		// "  ( a b c d ) ( ( m00 m01 m02 ) ( m10 m11 m12 ) ) "material" 0 0 0"
		fp->WriteFloatString("  ( ");
		WriteNumbers(fp, side->plane.ToFloatPtr(), 4);
		fp->WriteFloatString(" ) ( ( ");
		WriteNumbers(fp, side->textureMatrix[0].ToFloatPtr(), 3);
		fp->WriteFloatString(" ) ( ");
		WriteNumbers(fp, side->textureMatrix[1].ToFloatPtr(), 3);
		fp->WriteFloatString(" ) ) \"%s\" 0 0 0\n", QuoteSafe(side->material.c_str(), material, writeReplacements));
	}
	fp->WriteFloatString(" }\n}\n");
	return true;
}

// XOR makes the order of sides irrelevant, and two equal sides cancel out. Texture matrices,
// origins and key/value pairs do not take part, so changing them leaves the value as it was.
unsigned int kuMapBrush::GetGeometryCRC() const {
	unsigned int crc = 0;
	for (int i = 0; i < sides.Num(); i++) {
		const kuMapBrushSide* side = sides[i];
		crc ^= FloatCRC(side->plane.a) ^ FloatCRC(side->plane.b) ^ FloatCRC(side->plane.c) ^ FloatCRC(side->plane.d);
		crc ^= StringCRC(side->material.c_str());
	}
	return crc;
}

//==========================================================================
// patches
//==========================================================================

kuMapPatch::kuMapPatch(int maxPatchWidth, int maxPatchHeight)
    : kuMapPrimitive(PRIMITIVE_PATCH), kuSurface_Patch(maxPatchWidth, maxPatchHeight) {}

// Reads the material, the info numbers, the control points and then optional pairs, in that order.
// The patch is held by an owner from its creation to the final release, so the error returns free
// it.
kuMapPatch* kuMapPatch::Parse(kuLexer& src, const kuVec3& origin, bool patchDef3, float version) {
	kuToken token;
	const char* infoError = patchDef3 ? "kuMapPatch::Parse: unable to Parse patchDef3 info"
	                                  : "kuMapPatch::Parse: unable to parse patchDef2 info";

	if (!src.ExpectTokenString("{")) {
		return nullptr;
	}
	if (!src.ReadToken(&token)) {
		src.Error("kuMapPatch::Parse: unexpected EOF");
		return nullptr;
	}
	// Kept aside because the patch can be created only after its size is known, and token is
	// reused by then.
	const kuToken materialToken = token;

	float info[7];
	// Of these numbers only the width and height are used, plus the two subdivision counts for
	// patchDef3. The others must be present but are ignored.
	if (!src.Parse1DMatrix(patchDef3 ? 7 : 5, info)) {
		src.Error("%s", infoError);
		return nullptr;
	}
	// the size comes from the text: anything below 1, huge or not a number is this map's fault
	const float maxSize = static_cast<float>(MAX_MAP_PATCH_SIZE);
	// Written as a negated range so that not-a-number fails as well. A fraction is cut afterwards:
	// 3.7 passes and becomes 3, while 0.9 is refused.
	if (!(info[0] >= 1.0f && info[0] < maxSize + 1.0f && info[1] >= 1.0f && info[1] < maxSize + 1.0f)) {
		src.Error("%s", infoError);
		return nullptr;
	}
	// 2147483520 is the largest float below 2^31, so whatever passes can be cast to int. Negative
	// counts pass too.
	if (patchDef3 && !(std::fabs(info[2]) < 2147483520.0f && std::fabs(info[3]) < 2147483520.0f)) {
		src.Error("%s", infoError);
		return nullptr;
	}
	const int width = static_cast<int>(info[0]);
	const int height = static_cast<int>(info[1]);

	owned_t<kuMapPatch> patch(Mem_New<kuMapPatch, TAG_KULIB>(width, height));
	patch->SetSize(width, height);
	SetMaterial(patch->material, materialToken, version);
	// explicitSubdivisions also makes Write choose patchDef3, so the counts survive a round trip.
	if (patchDef3) {
		patch->horizontalSubdivisions = static_cast<int>(info[2]);
		patch->verticalSubdivisions = static_cast<int>(info[3]);
		patch->explicitSubdivisions = true;
	}

	if (!src.ExpectTokenString("(")) {
		src.Error("kuMapPatch::Parse: bad patch vertex data");
		return nullptr;
	}
	// The text lists the points column by column while verts is stored row by row. With width 3
	// and height 2, the second group fills the indices 1 and 4.
	for (int i = 0; i < width; i++) {
		if (!src.ExpectTokenString("(")) {
			src.Error("kuMapPatch::Parse: bad vertex row data");
			return nullptr;
		}
		for (int j = 0; j < height; j++) {
			float v[5];
			if (!src.Parse1DMatrix(5, v)) {
				src.Error("kuMapPatch::Parse: bad vertex column data");
				return nullptr;
			}
			kuDrawVert& vert = patch->verts[j * width + i];
			// Points become relative to the entity's origin; Write adds it back. Texture
			// coordinates are stored as half floats and so lose precision.
			vert.xyz = kuVec3(v[0] - origin.x, v[1] - origin.y, v[2] - origin.z);
			vert.st[0] = FloatToHalf(v[3]);
			vert.st[1] = FloatToHalf(v[4]);
		}
		if (!src.ExpectTokenString(")")) {
			src.Error("kuMapPatch::Parse: unable to parse patch control points");
			return nullptr;
		}
	}
	if (!src.ExpectTokenString(")")) {
		src.Error("kuMapPatch::Parse: unable to parse patch control points, no closure");
		return nullptr;
	}

	// The first closing brace ends the inner block and the second the primitive. Quoted strings
	// before them are read as pairs, and other tokens are skipped. If the text ends here the patch
	// is still returned, and kuMapEntity::Parse then meets the end itself.
	while (src.ReadToken(&token)) {
		if (IsPunctuation(token, "}")) {
			src.ExpectTokenString("}");
			break;
		}
		if (token.type == TOKEN_STRING) {
			const kuStr key = token;
			if (src.ExpectTokenType(TOKEN_STRING, 0, &token)) {
				patch->epairs.Set(key.c_str(), token.c_str());
			}
		}
	}
	return patch.release();
}

bool kuMapPatch::Write(kuFile* fp, int primitiveNum, const kuVec3& origin) const {
	kuStr scratch;
	// The pointer may refer to scratch, so scratch must live until the header line below is
	// written.
	const char* mat = QuoteSafe(material.c_str(), scratch, writeReplacements);
	if (explicitSubdivisions) {
		fp->WriteFloatString("// primitive %d\n{\n patchDef3\n {\n", primitiveNum);
		// The literal zeros fill the info list up to the count Parse demands: four numbers plus
		// three for patchDef3, and two plus three for patchDef2.
		fp->WriteFloatString("  \"%s\"\n  ( %d %d %d %d 0 0 0 )\n", mat, width, height, horizontalSubdivisions,
		                     verticalSubdivisions);
	} else {
		fp->WriteFloatString("// primitive %d\n{\n patchDef2\n {\n", primitiveNum);
		fp->WriteFloatString("  \"%s\"\n  ( %d %d 0 0 0 )\n", mat, width, height);
	}
	fp->WriteFloatString("  (\n");
	for (int i = 0; i < width; i++) {
		fp->WriteFloatString("   ( ");
		// Same order as in Parse: the outer loop runs over the width, the inner one over the
		// height.
		for (int j = 0; j < height; j++) {
			const kuDrawVert& v = verts[j * width + i];
			const float point[5] = {v.xyz.x + origin.x, v.xyz.y + origin.y, v.xyz.z + origin.z, HalfToFloat(v.st[0]),
			                        HalfToFloat(v.st[1])};
			fp->WriteFloatString(" ( ");
			WriteNumbers(fp, point, 5);
			fp->WriteFloatString(" )");
		}
		fp->WriteFloatString(" )\n");
	}
	fp->WriteFloatString("  )\n }\n}\n");
	return true;
}

// Covers the subdivision counts, positions and material; texture coordinates and pairs are left
// out.
unsigned int kuMapPatch::GetGeometryCRC() const {
	unsigned int crc =
	    static_cast<unsigned int>(horizontalSubdivisions) ^ static_cast<unsigned int>(verticalSubdivisions);
	for (int i = 0; i < width * height; i++) {
		const kuVec3& p = verts[i].xyz;
		crc ^= FloatCRC(p.x) ^ FloatCRC(p.y) ^ FloatCRC(p.z);
	}
	crc ^= StringCRC(material.c_str());
	return crc;
}

//==========================================================================
// entities
//==========================================================================

kuMapEntity* kuMapEntity::Parse(kuLexer& src, bool worldSpawn, float version) {
	kuToken token;
	// The end of the text is the normal way to stop and returns null without a message. Errors
	// return null as well, so the caller cannot tell the two apart by the result.
	if (!src.ReadToken(&token)) {
		return nullptr;
	}
	if (!IsPunctuation(token, "{")) {
		src.Error("kuMapEntity::Parse: { not found, found %s", token.c_str());
		return nullptr;
	}

	owned_t<kuMapEntity> entity(Mem_New<kuMapEntity, TAG_KULIB>());
	// worldSpawn merely reserves room, as the first entity tends to hold the most primitives.
	// Whether the origin is ignored depends on worldEnt, which comes from the classname key.
	if (worldSpawn) {
		entity->primitives.SetGranularity(256);
		entity->primitives.Resize(1024);
	}

	// Applies to the primitives that follow the origin key; those read before it are not moved
	// afterwards.
	kuVec3 origin(0.0f, 0.0f, 0.0f);
	bool worldEnt = false;
	while (true) {
		if (!src.ReadToken(&token)) {
			src.Error("kuMapEntity::Parse: EOF without closing brace");
			return nullptr;
		}
		if (IsPunctuation(token, "}")) {
			break;
		}

		if (IsPunctuation(token, "{")) {
			if (!src.ReadToken(&token)) {
				src.Error("kuMapEntity::Parse: unexpected EOF");
				return nullptr;
			}
			if (worldEnt) {
				origin = kuVec3(0.0f, 0.0f, 0.0f);
			}
			kuMapPrimitive* primitive;
			// Only the first five letters pick the parser. brushDef2 and brushDef3 carry planes as
			// four numbers, and other words starting with "brush" carry three points.
			if (token.Icmpn("brush", 5) == 0) {
				const bool planes = token.Icmp("brushDef2") == 0 || token.Icmp("brushDef3") == 0;
				primitive = kuMapBrush::Parse(src, origin, planes, version);
			} else if (token.Icmpn("patch", 5) == 0) {
				primitive = kuMapPatch::Parse(src, origin, token.Icmp("patchDef3") == 0, version);
			} else {
				// Without a keyword this token already belongs to the first side, so it goes back
				// for ParseKorm.
				src.UnreadToken(&token);
				primitive = kuMapBrush::ParseKorm(src, origin);
			}
			// One failed primitive drops the whole entity, with everything read for it so far.
			if (primitive == nullptr) {
				return nullptr;
			}
			AppendOwned(entity->primitives, primitive);
			continue;
		}

		kuStr key = token;
		kuStr value;
		// The value is optional: a key alone on its line gets an empty value.
		if (src.ReadTokenOnLine(&token)) {
			value = token;
		}
		// Stripped before the comparisons below, so that "origin " with a trailing space still
		// sets the origin.
		key.StripTrailingWhitespace();
		value.StripTrailingWhitespace();
		entity->epairs.Set(key.c_str(), value.c_str());

		if (key.Icmp("origin") == 0) {
			origin = ParseOrigin(value.c_str());
		} else if (key.Icmp("classname") == 0 && value.Icmp("worldspawn") == 0) {
			worldEnt = true;  // its primitives are never moved by an origin
		}
	}
	return entity.release();
}

namespace {

// The origin the reader will subtract from this entity's patches when it reads the text
// back: none for the world entity, whose keys all come before its primitives.
kuVec3 WriteOrigin(const kuMapEntity& entity) {
	if (kuStr::Icmp(entity.epairs.GetString("classname"), "worldspawn") == 0) {
		return kuVec3(0.0f, 0.0f, 0.0f);
	}
	// Goes through the same ParseOrigin as the reader, so the amount added on writing equals the
	// amount subtracted on reading.
	return ParseOrigin(entity.epairs.GetString("origin", "0 0 0"));
}

}  // namespace

bool kuMapEntity::Write(kuFile* fp, int entityNum) const {
	fp->WriteFloatString("// entity %d\n{\n", entityNum);
	// Keys must precede the primitives, because Parse applies classname and origin only to blocks
	// that come after them.
	WriteKeyValues(fp, epairs, "\"%s\" \"%s\"\n");

	const kuVec3 origin = WriteOrigin(*this);
	for (int i = 0; i < primitives.Num(); i++) {
		const kuMapPrimitive* primitive = primitives[i];
		// Write and GetGeometryCRC are reached by a cast on this tag, so the tag must match the
		// object's real class. Unknown types are passed over.
		switch (primitive->type) {
			case PRIMITIVE_BRUSH:
				static_cast<const kuMapBrush*>(primitive)->Write(fp, i, origin);
				break;
			case PRIMITIVE_PATCH:
				static_cast<const kuMapPatch*>(primitive)->Write(fp, i, origin);
				break;
			default:
				break;
		}
	}
	fp->WriteFloatString("}\n");
	return true;
}

// Combines the primitives alone; the entity's own keys are not part of the value.
unsigned int kuMapEntity::GetGeometryCRC() const {
	unsigned int crc = 0;
	for (int i = 0; i < primitives.Num(); i++) {
		const kuMapPrimitive* primitive = primitives[i];
		switch (primitive->type) {
			case PRIMITIVE_BRUSH:
				crc ^= static_cast<const kuMapBrush*>(primitive)->GetGeometryCRC();
				break;
			case PRIMITIVE_PATCH:
				crc ^= static_cast<const kuMapPatch*>(primitive)->GetGeometryCRC();
				break;
			default:
				break;
		}
	}
	return crc;
}

// Frees the geometry but keeps the key/value pairs, so the entity can still be found and queried.
void kuMapEntity::RemovePrimitiveData() {
	for (int i = 0; i < primitives.Num(); i++) {
		Mem_Delete(primitives[i]);
		primitives[i] = nullptr;
	}
	primitives.Clear();
}

//==========================================================================
// map files
//==========================================================================

kuMapFile::kuMapFile() {
	entities.SetGranularity(256);
	entities.Resize(1024);
}

// The extension of filename is dropped: the name is tried with "reg" first, unless ignoreRegion is
// set, and then with "map". When neither loads, the result is false and entities from an earlier
// read stay, though hasPrimitiveData is already false.
bool kuMapFile::Parse(const char* filename, bool ignoreRegion, bool osPath) {
	kuLexer src(MAP_LEXER_FLAGS);
	kuToken token;

	name = filename;
	name.StripFileExtension();
	hasPrimitiveData = false;
	loadedPath.Empty();  // a failed read leaves nothing that matches the new name

	kuStr fullName;
	if (!ignoreRegion) {
		fullName = name;
		fullName.SetFileExtension("reg");
		src.LoadFile(fullName.c_str(), osPath);
	}
	if (!src.HasSource()) {
		fullName = name;
		fullName.SetFileExtension("map");
		src.LoadFile(fullName.c_str(), osPath);
	}
	if (!src.HasSource()) {
		return false;
	}
	loadedPath = src.FileName();

	// A text without a Version word counts as old, which affects how material names are read.
	version = OLD_MAP_VERSION;
	fileTime = src.FileTime();
	// The previous entities are deleted only now, once a new source is known to be loaded.
	for (int i = 0; i < entities.Num(); i++) {
		Mem_Delete(entities[i]);
		entities[i] = nullptr;
	}
	entities.SetNum(0);

	if (src.CheckTokenString("Version")) {
		if (src.ReadTokenOnLine(&token) && token.type == TOKEN_NUMBER) {
			version = NarrowToFloat(token.DoubleValue());
		} else {
			// The word Version without a number after it on the line counts as version 0.
			version = 0.0f;
		}
	}

	while (true) {
		kuMapEntity* mapEnt = kuMapEntity::Parse(src, entities.Num() == 0, version);
		// Null means the end of the text or an error within an entity; either way the entities
		// read before it are kept and Parse returns true.
		if (mapEnt == nullptr) {
			break;
		}
		AppendOwned(entities, mapEnt);
	}

	// the checksum describes the file as stored, before the world's options change the model
	SetGeometryCRC();
	if (entities.Num() > 0) {
		ApplyWorldOptions();
	}
	hasPrimitiveData = true;
	return true;
}

// Needs at least one entity, since the options are keys of the first. Removal runs first, so the
// later steps see the final list and its indices.
void kuMapFile::ApplyWorldOptions() {
	kuMapEntity* world = entities[0];

	// Collect first: a class name may name the world itself, whose keys would vanish mid-scan.
	kuList<kuStr, TAG_KULIB_MAPFILE> removeClasses;
	// Matches by prefix, so a map can name several classes with keys such as "removeEntities1" and
	// "removeEntities2".
	for (const kuKeyValue* kv = world->epairs.MatchPrefix("removeEntities"); kv != nullptr;
	     kv = world->epairs.MatchPrefix("removeEntities", kv)) {
		removeClasses.Append(kv->GetValue());
	}
	for (int i = 0; i < removeClasses.Num(); i++) {
		RemoveEntities(removeClasses[i].c_str());
	}
	if (entities.Num() == 0 || entities[0] != world) {
		return;  // the world entity itself was removed: no options are left to apply
	}

	// Replaces the material of each brush side and patch, the world's included. geometryCRC was
	// computed before this and still reflects the stored names.
	const kuKeyValue* material = world->epairs.FindKey("overrideMaterial");
	if (material != nullptr) {
		const kuStr value = material->GetValue();
		for (int i = 0; i < entities.Num(); i++) {
			kuMapEntity* ent = entities[i];
			for (int j = 0; j < ent->primitives.Num(); j++) {
				kuMapPrimitive* primitive = ent->primitives[j];
				if (primitive->type == PRIMITIVE_BRUSH) {
					kuMapBrush* brush = static_cast<kuMapBrush*>(primitive);
					for (int k = 0; k < brush->sides.Num(); k++) {
						brush->sides[k]->material = value;
					}
				} else if (primitive->type == PRIMITIVE_PATCH) {
					static_cast<kuMapPatch*>(primitive)->material = value;
				}
			}
		}
	}

	// Entities without a name get their class name plus their index after removals: a "light" at
	// index 5 becomes "light5". The world at index 0 is skipped.
	if (atoi(world->epairs.GetString("forceEntityNames")) != 0 && entities.Num() > 1) {
		for (int i = 1; i < entities.Num(); i++) {
			kuMapEntity* ent = entities[i];
			if (ent->epairs.FindKey("name") == nullptr) {
				kuStr forced;
				forced.Format("%s%d", ent->epairs.GetString("classname", "forcedName"), i);
				ent->epairs.Set("name", forced.c_str());
			}
		}
	}

	// Moves the primitives of each func_group into the world; the group entity stays in the list
	// with its keys and no primitives.
	if (atoi(world->epairs.GetString("moveFuncGroups")) != 0 && entities.Num() > 1) {
		for (int i = 1; i < entities.Num(); i++) {
			kuMapEntity* ent = entities[i];
			if (kuStr::Icmp(ent->epairs.GetString("classname"), "func_group") == 0) {
				// room first: a primitive must never sit in both lists
				world->primitives.Resize(world->primitives.Num() + ent->primitives.Num());
				for (int j = 0; j < ent->primitives.Num(); j++) {
					world->primitives.Append(ent->primitives[j]);
				}
				ent->primitives.Clear();  // the world owns them now
			}
		}
	}
}

bool kuMapFile::Write(const char* fileName, const char* ext, bool fromBasePath) {
	kuStr qpath = fileName;
	qpath.SetFileExtension(ext);
	kuLib::Printf("writing %s...\n", qpath.c_str());

	// The text goes to a temporary file beside the map, which replaces the map only once it is whole: a
	// failed write leaves the old map as it was.
	kuStr tempPath = qpath;
	tempPath += ".tmp";
	kuFile* fp = nullptr;
	// With fromBasePath the file system places the path under fs_savepath; otherwise the name is
	// taken as an explicit path.
	if (kuLib::fileSystem != nullptr) {
		fp = fromBasePath ? kuLib::fileSystem->OpenFileWrite(tempPath.c_str(), "fs_savepath")
		                  : kuLib::fileSystem->OpenExplicitFileWrite(tempPath.c_str());
	}
	if (fp == nullptr) {
		kuLib::Warning("Couldn't open %s\n", qpath.c_str());
		return false;
	}

	memoryTextFile_t text;
	// These counters are shared by the write helpers instead of passed along, so they are reset
	// for each write, and two maps must not be written at the same time.
	writeReplacements = 0;
	writeNonFinite = 0;
	text.WriteFloatString("Version %f\n", CURRENT_MAP_VERSION);
	for (int i = 0; i < entities.Num(); i++) {
		entities[i]->Write(&text, i);
	}
	if (writeReplacements > 0) {
		kuLib::Warning("kuMapFile::Write: %d texts held quotes or line breaks, written as ' and spaces",
		               writeReplacements);
	}
	if (writeNonFinite > 0) {
		kuLib::Warning("kuMapFile::Write: %d numbers were not finite, written as 0", writeNonFinite);
	}

	// unbuffered, so a full disk shows in the count written
	fp->ForceFlush();
	// A failed text yields -1, which can never equal text.length, so the test below treats it as a
	// failed write.
	const int written = text.failed ? -1 : fp->Write(text.data, text.length);
	fp->Flush();
	// The path is copied before CloseFile, after which fp must not be used. Closing comes before
	// the rename because some platforms refuse to rename an open file.
	const kuStr tempOSPath = fp->GetFullPath();
	kuLib::fileSystem->CloseFile(fp);
	kuStr finalOSPath = tempOSPath;
	// Cutting the suffix from the path really opened keeps both names in one folder: "a.map.tmp"
	// becomes "a.map".
	finalOSPath.StripTrailingOnce(".tmp");
	// The order of the tests matters: rename runs only if the whole text was written and the path
	// is known. On any failure the temporary file is removed.
	if (written != text.length || tempOSPath.Length() == 0 ||
	    std::rename(tempOSPath.c_str(), finalOSPath.c_str()) != 0) {
		if (tempOSPath.Length() > 0) {
			std::remove(tempOSPath.c_str());
		}
		kuLib::Warning("Couldn't write %s\n", qpath.c_str());
		return false;
	}
	return true;
}

// Hands the entity over: the remove methods release it with Mem_Delete, so it must come from
// Mem_New and must not be deleted by the caller.
int kuMapFile::AddEntity(kuMapEntity* mapEntity) {
	return entities.Append(mapEntity);
}

// Returns the first match, ignoring case, or null. The entity stays owned by the map, so the
// pointer ends with its removal or the next successful Parse.
kuMapEntity* kuMapFile::FindEntity(const char* entityName) const {
	for (int i = 0; i < entities.Num(); i++) {
		if (kuStr::Icmp(entities[i]->epairs.GetString("name"), entityName) == 0) {
			return entities[i];
		}
	}
	return nullptr;
}

void kuMapFile::RemoveEntity(kuMapEntity* mapEntity) {
	if (mapEntity == nullptr) {
		return;
	}
	const int index = entities.FindIndex(mapEntity);
	if (index < 0) {
		return;  // not ours: the caller still owns it
	}
	// Later entities move down one place, so indices kept from before no longer fit.
	entities.RemoveIndex(index);
	Mem_Delete(mapEntity);
}

// Ignores case and can remove the first entity too, which is why ApplyWorldOptions checks for it
// afterwards.
void kuMapFile::RemoveEntities(const char* classname) {
	for (int i = 0; i < entities.Num();) {
		kuMapEntity* ent = entities[i];
		if (kuStr::Icmp(ent->epairs.GetString("classname"), classname) == 0) {
			entities.RemoveIndex(i);
			Mem_Delete(ent);
			continue;  // the next entity moved into this slot
		}
		i++;
	}
}

void kuMapFile::RemoveAllEntities() {
	for (int i = 0; i < entities.Num(); i++) {
		Mem_Delete(entities[i]);
		entities[i] = nullptr;
	}
	entities.Clear();
	hasPrimitiveData = false;
}

// The entities and their keys stay, and geometryCRC keeps its value, so it can still be compared
// after the geometry is gone.
void kuMapFile::RemovePrimitiveData() {
	for (int i = 0; i < entities.Num(); i++) {
		entities[i]->RemovePrimitiveData();
	}
	hasPrimitiveData = false;
}

// Starts from 0 and XORs, so the order of entities does not matter and an empty map gives 0.
void kuMapFile::SetGeometryCRC() {
	geometryCRC = 0;
	for (int i = 0; i < entities.Num(); i++) {
		geometryCRC ^= entities[i]->GetGeometryCRC();
	}
}

// Answers true whenever it cannot tell: nothing loaded, no file system, or a file that is missing
// or empty. Parse empties loadedPath before reading, so a failed read also leads here to true.
bool kuMapFile::NeedsReload() {
	if (name.Length() == 0 || loadedPath.Length() == 0 || kuLib::fileSystem == nullptr) {
		return true;
	}
	// ask about the file that was actually read, not the name without its extension
	kuFile* f = kuLib::fileSystem->OpenExplicitFileRead(loadedPath.c_str());
	if (f == nullptr) {
		return true;
	}
	const int length = f->Length();
	const int64_t time = f->Timestamp();
	kuLib::fileSystem->CloseFile(f);
	if (length <= 0) {
		return true;
	}
	// Only a strictly newer time counts; an equal or earlier one means the loaded model is kept.
	return time > fileTime;
}
