/*
 * Loads skeletal animations from md5anim text or from a generated binary cache, samples them by
 * time or frame, and keeps them in a manager keyed by file name. A load tries the cache first; if
 * that is refused, the text is parsed and a new cache is written from the result. Sampling turns a
 * time into two frames and weights, then decodes packed per-joint values over a base pose and
 * blends them. Root movement is stored relative to the base frame, with the travel of one cycle
 * kept apart so that repeats can add it. Joint names live in one pool shared by the animations, so
 * a joint refers to its name by index.
 */
#include "game/anim/Anim.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "framework/Common.h"
#include "framework/console/CVarSystem.h"
#include "framework/files/FileSystem.h"
#include "framework/files/File_Manifest.h"
#include "game/Game_local.h"
#include "kulib/File.h"
#include "kulib/Lexer.h"
#include "kulib/math/Simd.h"
#include "renderer/models/Model.h"
#include "sys/Sys.h"

// Loading, cache writing and the hierarchy check go through this one instance for joint names, so
// a nameIndex has meaning only together with its pool.
kuAnimManager animationLib;

// Governs both directions: when it is off, LoadAnim neither reads a cache nor writes one.
kuCVar binaryLoadAnim("binaryLoadAnim", "1", CVAR_STATIC, "enable binary load/write of kuMD5Anim");

namespace {

// No string concatenation, no escapes, path names allowed; errors end the load.
constexpr int ANIM_LEXER_FLAGS = LEXER_NOSTRINGCONCAT | LEXER_NOSTRINGESCAPES | LEXER_ALLOWPATHNAMES;
constexpr int MD5_VERSION = 10;

// Each pass clears the lowest set bit, so the loop runs once per set bit: 44 (binary 101100) takes
// three passes and gives 3. For animBits this is the number of floats the joint stores per frame.
int NumBits(int bits) {
	int n = 0;
	for (; bits != 0; bits &= bits - 1) {
		n++;
	}
	return n;
}

// Only x, y and z of a unit quaternion are stored; w follows from the unit length, taken as
// non-negative. With x = 0.6 and y = z = 0, w is 0.8. The fabs keeps the square root from giving
// NaN when rounding lifts the sum slightly above 1.
float RebuildW(const kuQuat& q) {
	return std::sqrt(std::fabs(1.0f - (q.x * q.x + q.y * q.y + q.z * q.z)));
}

// Reads a joint's stored values from c on, in the order tx ty tz qx qy qz.
void DecodeJoint(kuJointQuat& joint, const float* c, int bits) {
	// Values are packed: c moves on only for a component whose bit is set, and the others keep
	// what the joint already held, normally the base pose. With ANIM_TX and ANIM_QZ set, c[0] goes
	// to t.x and c[1] to q.z. The tests must therefore stay in this order.
	if (bits & ANIM_TX) {
		joint.t.x = *c++;
	}
	if (bits & ANIM_TY) {
		joint.t.y = *c++;
	}
	if (bits & ANIM_TZ) {
		joint.t.z = *c++;
	}
	if (bits & ANIM_QX) {
		joint.q.x = *c++;
	}
	if (bits & ANIM_QY) {
		joint.q.y = *c++;
	}
	if (bits & ANIM_QZ) {
		joint.q.z = *c++;
	}
	// w has to follow any change of x, y or z; a joint with translation bits alone keeps the w it
	// came with.
	if (bits & (ANIM_QX | ANIM_QY | ANIM_QZ)) {
		joint.q.w = RebuildW(joint.q);
	}
}

const char CACHE_MAGIC[4] = {'B', 'M', 'D', 'e'};

// Reads the cache's mixed byte orders; after the first short read every value is 0 and ok stays false.
class CacheReader {
public:
	explicit CacheReader(kuFile* file) : file(file) {}
	bool ok = true;

	// Bytes not yet read. LoadBinary holds counts from the file against this before it allocates
	// for them.
	int Left() const { return file->Length() - file->Tell(); }
	void Bytes(void* out, int n) {
		// Once ok is false no further read is tried, so a caller may read several values in a row
		// and test ok once at the end. A negative n also counts as a failure and clears nothing.
		if (!ok || n < 0 || file->Read(out, n) != n) {
			ok = false;
			memset(out, 0, n > 0 ? n : 0);
		}
	}
	// Most significant byte first; n may be at most 8, the size of the buffer.
	uint64_t Big(int n) {
		uint8_t b[8];
		Bytes(b, n);
		uint64_t v = 0;
		for (int i = 0; i < n; i++) {
			v = (v << 8) | b[i];
		}
		return v;
	}
	uint32_t Little32() {
		uint8_t b[4];
		Bytes(b, 4);
		// The top byte is widened to unsigned before the shift, because a value of 128 or more
		// shifted by 24 would not fit a signed int.
		return b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<uint32_t>(b[3]) << 24);
	}
	// Going through uint32_t keeps the bit pattern, so a parent of -1, stored as four 0xFF bytes,
	// comes back as -1.
	int BigInt() { return static_cast<int>(static_cast<uint32_t>(Big(4))); }
	float BigFloat() { return std::bit_cast<float>(static_cast<uint32_t>(Big(4))); }
	float LittleFloat() { return std::bit_cast<float>(Little32()); }

private:
	kuFile* file;
};

// Counterpart of CacheReader: each value must be written with the same width and byte order that
// LoadBinary reads it with.
class CacheWriter {
public:
	explicit CacheWriter(kuFile* file) : file(file) {}
	void Big(uint64_t v, int n) {
		uint8_t b[8];
		for (int i = 0; i < n; i++) {
			// The highest of the n bytes goes first: the value 258 with n = 4 becomes 0, 0, 1, 2.
			b[i] = static_cast<uint8_t>(v >> (8 * (n - 1 - i)));
		}
		file->Write(b, n);
	}
	void Little32(uint32_t v) {
		const uint8_t b[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
		                      static_cast<uint8_t>(v >> 24)};
		file->Write(b, 4);
	}
	void BigInt(int v) { Big(static_cast<uint32_t>(v), 4); }
	void BigFloat(float v) { Big(std::bit_cast<uint32_t>(v), 4); }
	void LittleFloat(float v) { Little32(std::bit_cast<uint32_t>(v)); }

private:
	kuFile* file;
};

// The checks a text load makes of one joint, shared with the cache.
bool JointLayoutValid(const jointAnimInfo_t& info, int joint, int numAnimatedComponents) {
	// A parent must come before its child, so joint 0 can have only a negative parent and every
	// other joint needs a real one. The mask admits the six component bits and nothing else, which
	// also keeps NumBits at 6 or less.
	if (info.parentNum >= joint || (joint != 0 && info.parentNum < 0) || (info.animBits & ~63) != 0) {
		return false;
	}
	if (numAnimatedComponents > 0 && (info.firstComponent < 0 || info.firstComponent >= numAnimatedComponents)) {
		return false;
	}
	// The joint's whole run of values must fit in a frame. With 6 components per frame, a joint
	// with three bits set may start at 3 (3 + 3 = 6) but not at 4. The sum is 64-bit so that a
	// huge firstComponent can't wrap past the test.
	return info.animBits == 0 ||
	       (info.firstComponent >= 0 &&
	        static_cast<int64_t>(info.firstComponent) + NumBits(info.animBits) <= numAnimatedComponents);
}

}  // namespace

// Overwrites only the animated components of the listed joints, so joints must already hold the
// base pose. frame points at the first value of one frame, and firstComponent counts from there.
void DecodeSingleFrame(kuJointQuat* joints, const float* frame, const jointAnimInfo_t* jointInfo, const int* index,
                       int numIndexes) {
	for (int i = 0; i < numIndexes; i++) {
		const int j = index[i];
		const jointAnimInfo_t& info = jointInfo[j];
		if (info.animBits != 0) {
			DecodeJoint(joints[j], frame + info.firstComponent, info.animBits);
		}
	}
}

// Decodes two frames side by side for a later blend. Joints without animated components are left
// out of lerpIndex, and their blendJoints entries are not written; the return value says how many
// entries of lerpIndex are filled. That array needs room for numIndexes entries.
int DecodeInterpolatedFrames(kuJointQuat* joints, kuJointQuat* blendJoints, int* lerpIndex, const float* frame1,
                             const float* frame2, const jointAnimInfo_t* jointInfo, const int* index, int numIndexes) {
	int numLerpJoints = 0;
	for (int i = 0; i < numIndexes; i++) {
		const int j = index[i];
		const jointAnimInfo_t& info = jointInfo[j];
		if (info.animBits == 0) {
			continue;
		}
		// Copied before joints[j] is decoded, so that both poses start from the same base and a
		// component without a bit is equal in both and unchanged by the blend.
		blendJoints[j] = joints[j];
		DecodeJoint(joints[j], frame1 + info.firstComponent, info.animBits);
		DecodeJoint(blendJoints[j], frame2 + info.firstComponent, info.animBits);
		lerpIndex[numLerpJoints++] = j;
	}
	return numLerpJoints;
}

kuMD5Anim::kuMD5Anim()
    : numFrames(0),
      frameRate(24),
      animLength(0),
      numJoints(0),
      numAnimatedComponents(0),
      totaldelta(0.0f, 0.0f, 0.0f),
      ref_count(0) {}

// Leaves the name and the reference count alone: the object keeps its identity while its contents
// are replaced.
void kuMD5Anim::Free() {
	numFrames = 0;
	numJoints = 0;
	frameRate = 24;
	animLength = 0;
	numAnimatedComponents = 0;
	totaldelta.Zero();
	jointInfo.Clear();
	bounds.Clear();
	componentFrames.Clear();
}

size_t kuMD5Anim::Allocated() const {
	size_t size = bounds.Allocated() + jointInfo.Allocated() + componentFrames.Allocated();
	// A string's memory is counted only when it has outgrown the buffer built into kuStr, which
	// sizeof of the object already covers.
	if (!name.IsStatic() && name.GetAlloced() > kuStr::STR_ALLOC_BASE) {
		size += static_cast<size_t>(name.GetAlloced());
	}
	return size;
}

bool kuMD5Anim::Reload() {
	// LoadAnim assigns its argument to name, so it gets a copy rather than a pointer into the
	// string being overwritten.
	const kuStr filename = name;
	Free();
	return LoadAnim(filename.c_str());
}

// Keeps the source's folders below the generated one: models/walk.md5anim becomes
// generated/anim/models/walk.bMD5anim.
kuStr kuMD5Anim::CachePath(const char* filename) {
	kuStr path = "generated/anim/";
	path += filename;
	path.SetFileExtension(".bMD5anim");
	return path;
}

bool kuMD5Anim::LoadAnim(const char* filename) {
	const kuStr cachePath = CachePath(filename);
	int64_t sourceTimeStamp = -1;
	if (filename[0] != '\0') {
		// With no buffer passed, this call is only after the time stamp, which ties a cache file
		// to the text it was made from.
		fileSystem->ReadFile(filename, nullptr, &sourceTimeStamp);
	}
	if (binaryLoadAnim.GetBool()) {
		kuFile* file = fileSystem->OpenFileReadMemory(cachePath.c_str());
		const bool loaded = LoadBinary(file, sourceTimeStamp);
		fileSystem->CloseFile(file);
		if (loaded) {
			// The name is set only once the cache has been accepted; the text path below sets it
			// itself.
			name = filename;
			if (cvarSystem->GetCVarBool("fs_buildresources")) {
				fileSystem->AddAnimPreload(filename);
			}
			return true;
		}
	}

	kuLexer parser(ANIM_LEXER_FLAGS);
	if (!parser.LoadFile(filename)) {
		return false;
	}
	name = filename;
	// A cache refused halfway may have left counts and lists behind, and Parse expects to start
	// from an empty animation.
	Free();
	if (!Parse(parser)) {
		return false;
	}

	if (binaryLoadAnim.GetBool()) {
		kuLib::Printf("Writing %s\n", cachePath.c_str());
		// generated files go under the save path; the file system refuses names that leave the folder
		kuFile* file = fileSystem->OpenFileWrite(cachePath.c_str(), "fs_savepath");
		WriteBinary(file, sourceTimeStamp);
		fileSystem->CloseFile(file);
	}
	return true;
}

bool kuMD5Anim::LoadBinary(kuFile* file, int64_t sourceTimeStamp) {
	if (file == nullptr) {
		return false;
	}
	CacheReader in(file);
	char magic[4];
	in.Bytes(magic, 4);
	if (!in.ok || memcmp(magic, CACHE_MAGIC, 4) != 0) {
		return false;
	}
	const int64_t stamp = static_cast<int64_t>(in.Big(8));
	// Outside production mode the stamp must equal the source's exactly, so an edited text file
	// makes its cache stale. In production mode the stamp is read but not compared.
	if (!in.ok || (!fileSystem->InProductionMode() && stamp != sourceTimeStamp)) {
		return false;
	}

	// any failure below leaves the animation for a text load, which empties it first
	Free();
	numFrames = in.BigInt();
	frameRate = in.BigInt();
	animLength = in.BigInt();
	numJoints = in.BigInt();
	numAnimatedComponents = in.BigInt();
	// A joint has at most six components, hence the limit of numJoints * 6. The joint limit also
	// matters later: GetInterpolatedFrame uses stack arrays of MD5_MAX_JOINTS entries.
	if (!in.ok || numFrames <= 0 || frameRate <= 0 || numJoints <= 0 || numJoints > MD5_MAX_JOINTS ||
	    numAnimatedComponents < 0 || numAnimatedComponents > numJoints * 6) {
		return false;
	}

	// every list is checked against the bytes left before it is sized
	const int numBounds = in.BigInt();
	// One bounds entry takes 24 bytes: two corners of three 4-byte floats.
	if (!in.ok || numBounds != numFrames || static_cast<int64_t>(numBounds) * 24 > in.Left()) {
		return false;
	}
	bounds.SetGranularity(1);
	bounds.SetNum(numBounds);
	for (int i = 0; i < numBounds; i++) {
		for (int j = 0; j < 2; j++) {
			for (int k = 0; k < 3; k++) {
				bounds[i][j][k] = in.BigFloat();
			}
		}
	}

	const int numInfo = in.BigInt();
	if (!in.ok || numInfo != numJoints) {
		return false;
	}
	jointInfo.SetGranularity(1);
	jointInfo.SetNum(numInfo);
	for (int i = 0; i < numInfo; i++) {
		const int length = static_cast<int>(in.Little32());
		// A length with the top bit set turns negative in the cast and is refused here, before the
		// string is sized by it.
		if (!in.ok || length < 0 || length > in.Left()) {
			return false;
		}
		std::string jointName(static_cast<size_t>(length), '\0');
		in.Bytes(jointName.data(), length);
		jointAnimInfo_t& info = jointInfo[i];
		// The cache holds names rather than indices, because an index depends on the order in
		// which names entered the pool during this run. An empty name maps to -1 and WriteBinary
		// turns -1 back into an empty name.
		info.nameIndex = length > 0 ? animationLib.JointIndex(jointName.c_str()) : -1;
		info.parentNum = in.BigInt();
		info.animBits = in.BigInt();
		info.firstComponent = in.BigInt();
		if (!in.ok || !JointLayoutValid(info, i, numAnimatedComponents)) {
			return false;
		}
	}

	const int numBase = in.BigInt();
	if (!in.ok || numBase != numJoints) {
		return false;
	}
	baseFrame.SetGranularity(1);
	baseFrame.SetNum(numBase);
	for (int i = 0; i < numBase; i++) {
		kuJointQuat& joint = baseFrame[i];
		joint.q.x = in.BigFloat();
		joint.q.y = in.BigFloat();
		joint.q.z = in.BigFloat();
		joint.q.w = in.BigFloat();
		joint.t.x = in.LittleFloat();
		joint.t.y = in.LittleFloat();
		joint.t.z = in.LittleFloat();
		joint.w = 0.0f;
	}

	const int numValues = in.BigInt();
	// The stored count leaves out the closing extra value: 10 frames of 6 components give a count
	// of 60, followed by 61 floats. The multiplication is 64-bit so that large counts can't wrap
	// into a match.
	if (!in.ok || static_cast<int64_t>(numValues) != static_cast<int64_t>(numFrames) * numAnimatedComponents ||
	    (static_cast<int64_t>(numValues) + 1) * 4 > in.Left()) {
		return false;
	}
	componentFrames.SetGranularity(1);
	componentFrames.SetNum(numValues + 1);
	for (int i = 0; i <= numValues; i++) {
		componentFrames[i] = in.LittleFloat();
	}
	// Root values and totaldelta were already made relative when the text was parsed, so that step
	// must not be repeated for cached data.
	totaldelta.x = in.LittleFloat();
	totaldelta.y = in.LittleFloat();
	totaldelta.z = in.LittleFloat();
	return in.ok;
}

// The order and byte order of the fields must match LoadBinary step for step: counts, bounds and
// rotations are big-endian, while name lengths, translations, component values and totaldelta are
// little-endian. A change to one method needs the same change in the other.
void kuMD5Anim::WriteBinary(kuFile* file, int64_t sourceTimeStamp) const {
	if (file == nullptr) {
		return;
	}
	CacheWriter out(file);
	file->Write(CACHE_MAGIC, 4);
	out.Big(static_cast<uint64_t>(sourceTimeStamp), 8);
	out.BigInt(numFrames);
	out.BigInt(frameRate);
	out.BigInt(animLength);
	out.BigInt(numJoints);
	out.BigInt(numAnimatedComponents);

	out.BigInt(bounds.Num());
	for (int i = 0; i < bounds.Num(); i++) {
		for (int j = 0; j < 2; j++) {
			for (int k = 0; k < 3; k++) {
				out.BigFloat(bounds[i][j][k]);
			}
		}
	}

	out.BigInt(jointInfo.Num());
	for (int i = 0; i < jointInfo.Num(); i++) {
		const jointAnimInfo_t& info = jointInfo[i];
		// an index of -1 names no joint: written as the empty name
		const char* jointName = info.nameIndex >= 0 ? animationLib.JointName(info.nameIndex) : "";
		const int length = static_cast<int>(strlen(jointName));
		out.Little32(static_cast<uint32_t>(length));
		file->Write(jointName, length);
		out.BigInt(info.parentNum);
		out.BigInt(info.animBits);
		out.BigInt(info.firstComponent);
	}

	out.BigInt(baseFrame.Num());
	for (int i = 0; i < baseFrame.Num(); i++) {
		const kuJointQuat& joint = baseFrame[i];
		out.BigFloat(joint.q.x);
		out.BigFloat(joint.q.y);
		out.BigFloat(joint.q.z);
		out.BigFloat(joint.q.w);
		out.LittleFloat(joint.t.x);
		out.LittleFloat(joint.t.y);
		out.LittleFloat(joint.t.z);
	}

	// One less than the list holds, since the closing extra value is written but not counted.
	out.BigInt(componentFrames.Num() - 1);
	for (int i = 0; i < componentFrames.Num(); i++) {
		out.LittleFloat(componentFrames[i]);
	}
	out.LittleFloat(totaldelta.x);
	out.LittleFloat(totaldelta.y);
	out.LittleFloat(totaldelta.z);
}

// Parses text already in memory, without reading or writing a cache; filename serves as the
// animation's name and as the parser's label for the text.
bool kuMD5Anim::LoadText(const char* text, int length, const char* filename) {
	kuLexer parser(ANIM_LEXER_FLAGS);
	parser.LoadMemory(text, length, filename);
	name = filename;
	Free();
	return Parse(parser);
}

// Fills the animation section by section in the fixed order of the format. A false return can
// leave it partly filled. The counts come first because they size every later list.
bool kuMD5Anim::Parse(kuLexer& parser) {
	kuToken token;
	// every frame takes a "frame" keyword and every value at least two characters, so no count larger than
	// the text can be real: such a count is refused before any list is sized by it
	const int64_t textLength = parser.Length();

	if (!parser.ExpectTokenString("MD5Version")) {
		return false;
	}
	const int version = parser.ParseInt();
	if (version != MD5_VERSION) {
		parser.Error("Invalid version %d.  Should be version %d\n", version, MD5_VERSION);
		return false;
	}
	// The command line is read to get past it and then dropped.
	if (!parser.ExpectTokenString("commandline") || !parser.ReadToken(&token)) {
		return false;
	}

	if (!parser.ExpectTokenString("numFrames")) {
		return false;
	}
	numFrames = parser.ParseInt();
	if (numFrames <= 0 || numFrames > textLength) {
		parser.Error("Invalid number of frames: %d", numFrames);
		return false;
	}
	if (!parser.ExpectTokenString("numJoints")) {
		return false;
	}
	numJoints = parser.ParseInt();
	if (numJoints <= 0 || numJoints > MD5_MAX_JOINTS) {
		parser.Error("Invalid number of joints: %d", numJoints);
		return false;
	}
	if (!parser.ExpectTokenString("frameRate")) {
		return false;
	}
	frameRate = parser.ParseInt();
	// every length and time conversion divides by the rate
	if (frameRate <= 0) {
		parser.Error("Invalid frame rate: %d", frameRate);
		return false;
	}
	if (!parser.ExpectTokenString("numAnimatedComponents")) {
		return false;
	}
	numAnimatedComponents = parser.ParseInt();
	// Bounding the product of frames and components by the text length also keeps the plain int
	// products further down from overflowing.
	if (numAnimatedComponents < 0 || numAnimatedComponents > numJoints * 6 ||
	    static_cast<int64_t>(numFrames) * numAnimatedComponents > textLength) {
		parser.Error("Invalid number of animated components: %d", numAnimatedComponents);
		return false;
	}

	if (!parser.ExpectTokenString("hierarchy") || !parser.ExpectTokenString("{")) {
		return false;
	}
	jointInfo.SetGranularity(1);
	jointInfo.SetNum(numJoints);
	for (int i = 0; i < numJoints; i++) {
		if (!parser.ReadToken(&token)) {
			parser.Error("Unexpected end of file");
			return false;
		}
		jointAnimInfo_t& info = jointInfo[i];
		info.nameIndex = animationLib.JointIndex(token.c_str());
		info.parentNum = parser.ParseInt();
		// Together with the next test this puts parents before children and makes joint 0 the one
		// root.
		if (info.parentNum >= i) {
			parser.Error("Invalid parent num: %d", info.parentNum);
			return false;
		}
		if (i != 0 && info.parentNum < 0) {
			parser.Error("Animations may have only one root joint");
			return false;
		}
		info.animBits = parser.ParseInt();
		if (info.animBits & ~63) {
			parser.Error("Invalid anim bits: %d", info.animBits);
			return false;
		}
		info.firstComponent = parser.ParseInt();
		// a joint's stored values must all lie inside the frame
		const bool outside =
		    numAnimatedComponents > 0 && (info.firstComponent < 0 || info.firstComponent >= numAnimatedComponents);
		const bool overrun = info.animBits != 0 && (info.firstComponent < 0 ||
		                                            static_cast<int64_t>(info.firstComponent) + NumBits(info.animBits) >
		                                                numAnimatedComponents);
		if (outside || overrun) {
			parser.Error("Invalid first component: %d", info.firstComponent);
			return false;
		}
	}
	if (!parser.ExpectTokenString("}")) {
		return false;
	}

	if (!parser.ExpectTokenString("bounds") || !parser.ExpectTokenString("{")) {
		return false;
	}
	bounds.SetGranularity(1);
	bounds.SetNum(numFrames);
	for (int i = 0; i < numFrames; i++) {
		if (!parser.Parse1DMatrix(3, bounds[i][0].ToFloatPtr()) ||
		    !parser.Parse1DMatrix(3, bounds[i][1].ToFloatPtr())) {
			return false;
		}
	}
	if (!parser.ExpectTokenString("}")) {
		return false;
	}

	if (!parser.ExpectTokenString("baseframe") || !parser.ExpectTokenString("{")) {
		return false;
	}
	baseFrame.SetGranularity(1);
	baseFrame.SetNum(numJoints);
	for (int i = 0; i < numJoints; i++) {
		kuJointQuat& joint = baseFrame[i];
		float q[3];
		// Each line gives translation first and then x, y and z of the rotation; w is rebuilt as
		// it is for animated frames.
		if (!parser.Parse1DMatrix(3, joint.t.ToFloatPtr()) || !parser.Parse1DMatrix(3, q)) {
			return false;
		}
		joint.q = kuQuat(q[0], q[1], q[2], 0.0f);
		joint.q.w = RebuildW(joint.q);
		joint.w = 0.0f;
	}
	if (!parser.ExpectTokenString("}")) {
		return false;
	}

	componentFrames.SetGranularity(1);
	// The extra element at the end keeps the list non-empty even when no component is animated.
	componentFrames.SetNum(numAnimatedComponents * numFrames + 1);
	for (int i = 0; i < numFrames; i++) {
		if (!parser.ExpectTokenString("frame")) {
			return false;
		}
		const int num = parser.ParseInt();
		// Frames must appear as 0, 1, 2 and so on, so that each row is filled exactly once.
		if (num != i) {
			parser.Error("Expected frame number %d", i);
			return false;
		}
		if (!parser.ExpectTokenString("{")) {
			return false;
		}
		// Frame i owns the numAnimatedComponents values from numAnimatedComponents * i on: with 6
		// components, frame 2 covers elements 12 to 17.
		float* c = &componentFrames[numAnimatedComponents * i];
		for (int j = 0; j < numAnimatedComponents; j++) {
			c[j] = parser.ParseFloat();
		}
		if (!parser.ExpectTokenString("}")) {
			return false;
		}
	}
	componentFrames[numAnimatedComponents * numFrames] = 0.0f;

	// root translations become relative to the base frame's; the last frame's give the movement of a cycle
	totaldelta.Zero();
	if (numAnimatedComponents > 0) {
		const jointAnimInfo_t& root = jointInfo[0];
		// c walks over the root's packed translation values and moves on only for an animated
		// axis. If the base x is 10 and three frames hold 10, 14 and 18, they become 0, 4 and 8,
		// and totaldelta.x is 8.
		int c = root.firstComponent;
		for (int axis = 0; axis < 3; axis++) {
			if ((root.animBits & (ANIM_TX << axis)) == 0) {
				continue;
			}
			const float base = baseFrame[0].t[axis];
			for (int i = 0; i < numFrames; i++) {
				componentFrames[numAnimatedComponents * i + c] -= base;
			}
			totaldelta[axis] = componentFrames[numAnimatedComponents * (numFrames - 1) + c];
			c++;
		}
	}
	// Must come after the loop above, which still needs the original base translation.
	baseFrame[0].t.Zero();

	// Time from the first frame to the last in milliseconds, rounded up: 11 frames at 24 per
	// second give (10000 + 23) / 24 = 417. There is one interval fewer than there are frames.
	const int64_t length = (static_cast<int64_t>(numFrames - 1) * 1000 + frameRate - 1) / frameRate;
	animLength = static_cast<int>(std::min<int64_t>(length, INT_MAX));
	return true;
}

// Turns a time in milliseconds into two neighbouring frames, their weights and the number of
// finished cycles. A cycle is numFrames - 1 steps long. With 25 frames at 24 per second, time 1510
// gives f = 36240 and w = 36, so one cycle is done, frame1 is 12, frame2 is 13 and backlerp is
// 0.24.
void kuMD5Anim::ConvertTimeToFrame(int time, int cyclecount, frameBlend_t& frame) const {
	// A single frame has no step to divide by; this return keeps numFrames - 1 from being zero
	// below.
	if (numFrames <= 1) {
		frame = {0, 0, 0, 1.0f, 0.0f};
		return;
	}
	if (time <= 0) {
		frame = {0, 0, 1, 1.0f, 0.0f};
		return;
	}
	// 64 bits: a 32-bit product turns negative after a day of animation time
	const int64_t f = static_cast<int64_t>(time) * frameRate;
	const int64_t w = f / 1000;
	const int64_t cycles = w / (numFrames - 1);
	// A cyclecount of zero or less repeats without end.
	if (cyclecount <= 0 || cycles < cyclecount) {
		frame.frame1 = static_cast<int>(w % (numFrames - 1));
		frame.frame2 = frame.frame1 + 1;
		if (frame.frame2 == numFrames) {
			frame.frame2 = 0;
		}
		frame.backlerp = static_cast<float>(f % 1000) * 0.001f;
		frame.frontlerp = 1.0f - frame.backlerp;
		frame.cycleCount = static_cast<int>(std::min<int64_t>(cycles, INT_MAX));
	} else {
		// Playback is over, so the last frame is held. The count is one short because the last
		// frame already contains the movement of the final cycle; the full count would add it
		// twice.
		frame.cycleCount = cyclecount - 1;
		frame.frame1 = numFrames - 1;
		frame.frame2 = numFrames - 1;
		frame.frontlerp = 1.0f;
		frame.backlerp = 0.0f;
	}
}

void kuMD5Anim::GetFrameBlend(int framenum, frameBlend_t& frame) const {
	// Frame numbers count from 1 here: 1 gives frame 0, and numbers outside the range go to the
	// nearest end. The lower clamp runs last, so an animation without frames yields 0 rather than
	// -1.
	int f = framenum - 1;
	if (f >= numFrames) {
		f = numFrames - 1;
	}
	if (f < 0) {
		f = 0;
	}
	frame = {0, f, f, 1.0f, 0.0f};
}

// Blends the root translation of the two frames; an axis without a bit keeps the base value.
// Movement from finished cycles is not included, so callers that want it add it themselves.
kuVec3 kuMD5Anim::RootOffset(const frameBlend_t& frame) const {
	kuVec3 offset = baseFrame.Num() > 0 ? baseFrame[0].t : kuVec3(0.0f, 0.0f, 0.0f);
	if (jointInfo.Num() == 0 || (jointInfo[0].animBits & (ANIM_TX | ANIM_TY | ANIM_TZ)) == 0) {
		return offset;
	}
	const jointAnimInfo_t& root = jointInfo[0];
	const float* c1 = &componentFrames[frame.frame1 * numAnimatedComponents + root.firstComponent];
	const float* c2 = &componentFrames[frame.frame2 * numAnimatedComponents + root.firstComponent];
	for (int axis = 0; axis < 3; axis++) {
		// Both pointers advance together and only for animated axes, because the values are
		// packed.
		if (root.animBits & (ANIM_TX << axis)) {
			offset[axis] = *c1++ * frame.frontlerp + *c2++ * frame.backlerp;
		}
	}
	return offset;
}

void kuMD5Anim::GetOrigin(kuVec3& offset, int time, int cyclecount) const {
	offset = baseFrame.Num() > 0 ? baseFrame[0].t : kuVec3(0.0f, 0.0f, 0.0f);
	if (jointInfo.Num() == 0 || (jointInfo[0].animBits & (ANIM_TX | ANIM_TY | ANIM_TZ)) == 0) {
		return;
	}
	frameBlend_t frame;
	ConvertTimeToFrame(time, cyclecount, frame);
	offset = RootOffset(frame);
	// Each finished cycle moves the root on by totaldelta: with a delta of 64 along x and two
	// cycles done, 128 is added.
	if (frame.cycleCount != 0) {
		offset += totaldelta * static_cast<float>(frame.cycleCount);
	}
}

void kuMD5Anim::GetOriginRotation(kuQuat& rotation, int time, int cyclecount) const {
	if (baseFrame.Num() == 0) {
		rotation = kuQuat(0.0f, 0.0f, 0.0f, 1.0f);
		return;
	}
	rotation = baseFrame[0].q;
	const int bits = jointInfo.Num() > 0 ? jointInfo[0].animBits : 0;
	if ((bits & (ANIM_QX | ANIM_QY | ANIM_QZ)) == 0) {
		return;
	}
	frameBlend_t frame;
	ConvertTimeToFrame(time, cyclecount, frame);
	// The root's rotation values follow its translation values, so those are stepped over first:
	// with ANIM_TX, ANIM_TY and ANIM_QZ set, skip is 2.
	const int skip = NumBits(bits & (ANIM_TX | ANIM_TY | ANIM_TZ));
	const float* c1 = &componentFrames[frame.frame1 * numAnimatedComponents + jointInfo[0].firstComponent + skip];
	const float* c2 = &componentFrames[frame.frame2 * numAnimatedComponents + jointInfo[0].firstComponent + skip];
	kuQuat q1 = baseFrame[0].q;
	kuQuat q2 = baseFrame[0].q;
	if (bits & ANIM_QX) {
		q1.x = *c1++;
		q2.x = *c2++;
	}
	if (bits & ANIM_QY) {
		q1.y = *c1++;
		q2.y = *c2++;
	}
	if (bits & ANIM_QZ) {
		q1.z = *c1++;
		q2.z = *c2++;
	}
	// Each w is rebuilt before the slerp, which needs two complete quaternions; backlerp is the
	// share of the second.
	q1.w = RebuildW(q1);
	q2.w = RebuildW(q2);
	rotation.Slerp(q1, q2, frame.backlerp);
}

// Joins the boxes of both frames instead of interpolating them, then shifts the result by the
// negated root offset. Movement from finished cycles plays no part.
void kuMD5Anim::GetBounds(kuBounds& bnds, int time, int cyclecount) const {
	if (bounds.Num() == 0) {
		bnds = kuBounds(kuVec3(0.0f, 0.0f, 0.0f));
		return;
	}
	frameBlend_t frame;
	ConvertTimeToFrame(time, cyclecount, frame);
	bnds = bounds[frame.frame1];
	bnds.AddBounds(bounds[frame.frame2]);
	bnds.TranslateSelf(-RootOffset(frame));
}

// Builds a blended pose. The whole base pose is copied, so joints needs room for every joint of
// the animation, while only those in index are animated on top of it.
void kuMD5Anim::GetInterpolatedFrame(const frameBlend_t& frame, kuJointQuat* joints, const int* index,
                                     int numIndexes) const {
	SIMDProcessor->Memcpy(joints, baseFrame.Ptr(), baseFrame.Num() * static_cast<int>(sizeof(kuJointQuat)));
	if (numAnimatedComponents == 0) {
		return;
	}
	alignas(16) kuJointQuat blendJoints[MD5_MAX_JOINTS];
	alignas(16) int lerpIndex[MD5_MAX_JOINTS];
	const float* frame1 = &componentFrames[frame.frame1 * numAnimatedComponents];
	const float* frame2 = &componentFrames[frame.frame2 * numAnimatedComponents];
	const int numLerpJoints =
	    DecodeInterpolatedFrames(joints, blendJoints, lerpIndex, frame1, frame2, jointInfo.Ptr(), index, numIndexes);
	// Moves the listed joints from the first frame's pose towards the second's by backlerp.
	SIMDProcessor->BlendJoints(joints, blendJoints, frame.backlerp, lerpIndex, numLerpJoints);
	if (frame.cycleCount != 0) {
		// Applied after the blend and to joint 0 directly, whether or not index lists it.
		joints[0].t += totaldelta * static_cast<float>(frame.cycleCount);
	}
}

// framenum counts from 0 here, unlike in GetFrameBlend. Frame 0, a number out of range and an
// animation without components all give the plain base pose.
void kuMD5Anim::GetSingleFrame(int framenum, kuJointQuat* joints, const int* index, int numIndexes) const {
	SIMDProcessor->Memcpy(joints, baseFrame.Ptr(), baseFrame.Num() * static_cast<int>(sizeof(kuJointQuat)));
	if (framenum == 0 || numAnimatedComponents == 0 || framenum < 0 || framenum >= numFrames) {
		return;
	}
	DecodeSingleFrame(joints, &componentFrames[framenum * numAnimatedComponents], jointInfo.Ptr(), index, numIndexes);
}

void kuMD5Anim::CheckModelHierarchy(const kuRenderModel* model) const {
	if (jointInfo.Num() != model->NumJoints()) {
		// In production mode a differing joint count ends the check silently, and no names or
		// parents are compared.
		if (fileSystem->InProductionMode()) {
			return;
		}
		gameLocal.Warning("Model '%s' has different # of joints than anim '%s'", model->Name(), name.c_str());
	}
	const kuMD5Joint* modelJoints = model->GetJoints();
	// the warning covers joints the model lacks: only joints both have are compared
	const int num = std::min(jointInfo.Num(), model->NumJoints());
	for (int i = 0; i < num; i++) {
		const jointAnimInfo_t& info = jointInfo[i];
		// an empty name from the cache is no pool entry
		const char* jointName = info.nameIndex >= 0 ? animationLib.JointName(info.nameIndex) : "";
		if (modelJoints[i].name.Cmp(jointName) != 0) {
			gameLocal.Error("Model '%s''s joint names don't match anim '%s''s", model->Name(), name.c_str());
		}
		const int parent =
		    modelJoints[i].parent != nullptr ? static_cast<int>(modelJoints[i].parent - modelJoints) : -1;
		if (parent != info.parentNum) {
			gameLocal.Error("Model '%s' has different joint hierarchy than anim '%s'", model->Name(), name.c_str());
		}
	}
}

// Finds a name in the pool or adds it, so equal names get the same index in every animation. The
// hash only narrows the search, and the string comparison decides. An index stays valid until
// Shutdown empties the pool.
int kuAnimManager::JointIndex(const char* jointName) {
	const int key = kuStr::Hash(jointName);
	for (int i = jointnamesHash.First(key); i != -1; i = jointnamesHash.Next(i)) {
		if (jointnames[i].Cmp(jointName) == 0) {
			return i;
		}
	}
	const int index = jointnames.Append(jointName);
	jointnamesHash.Add(key, index);
	return index;
}

// Animation pointers and joint indices handed out earlier are invalid after this. Entries of
// failed loads are null, and deleting null does nothing.
void kuAnimManager::Shutdown() {
	for (int i = 0; i < animations.Num(); i++) {
		delete *animations.GetIndex(i);
	}
	animations.Clear();
	jointnames.Clear();
	jointnamesHash.Free();
	generation++;
}

// Returns the animation for a name, loading it on first use. The manager owns the result, so
// callers must not delete it.
kuMD5Anim* kuAnimManager::GetAnim(const char* name) {
	if (name == nullptr) {
		return nullptr;
	}
	kuMD5Anim** found = nullptr;
	// A stored null marks an earlier failure and is returned as it is, without another attempt to
	// load.
	if (animations.Get(name, &found)) {
		return *found;
	}
	const char* dot = strrchr(name, '.');
	// The text after the last dot must be exactly md5anim. Other names are turned away without
	// being recorded.
	if (dot == nullptr || strcmp(dot + 1, "md5anim") != 0) {
		return nullptr;
	}
	kuMD5Anim* anim = new kuMD5Anim();
	bool loaded = false;
	try {
		loaded = anim->LoadAnim(name);
	} catch (...) {
		// a broken file is recorded as failed, so that later requests do not raise the error again
		delete anim;
		animations.Set(name, nullptr);
		throw;
	}
	if (!loaded) {
		gameLocal.Warning("Couldn't load anim: '%s'", name);
		delete anim;
		anim = nullptr;
	}
	animations.Set(name, anim);
	return anim;
}

void kuAnimManager::Preload(const kuPreloadManifest& manifest) {
	const int numEntries = manifest.NumResources();
	if (numEntries < 0) {
		return;
	}
	common->Printf("Preloading anims...\n");
	const int start = Sys_Milliseconds();
	int count = 0;
	for (int i = 0; i < numEntries; i++) {
		const preloadEntry_s& entry = manifest.GetPreloadEntry(i);
		if (entry.resType == PRELOAD_ANIM) {
			// The result is ignored: the call is made to fill the table, and the count below
			// covers failed loads too.
			GetAnim(entry.resourceName.c_str());
			count++;
		}
	}
	const int end = Sys_Milliseconds();
	common->Printf("%05d anims preloaded ( or were already loaded ) in %5.1f seconds\n", count, (end - start) * 0.001);
	common->Printf("----------------------------------------\n");
}

void kuAnimManager::ReloadAnims() {
	for (int i = 0; i < animations.Num(); i++) {
		if (kuMD5Anim* anim = *animations.GetIndex(i)) {
			// Reloads in place, so pointers to the animation held elsewhere keep pointing at the
			// same object.
			anim->Reload();
		}
	}
}

void kuAnimManager::ListAnims() const {
	size_t total = 0;
	int num = 0;
	for (int i = 0; i < animations.Num(); i++) {
		const kuMD5Anim* anim = *animations.GetIndex(i);
		if (anim == nullptr) {
			continue;
		}
		const size_t size = sizeof(*anim) + anim->Allocated();
		total += size;
		num++;
		gameLocal.Printf("%8zu bytes : %2d refs : %s\n", size, anim->NumRefs(), anim->Name());
	}
	gameLocal.Printf("\n%zu memory used in %d anims\n", total, num);

	// The joint name pool is reported separately because it belongs to no single animation.
	size_t namesSize = sizeof(jointnames) + sizeof(jointnamesHash) + jointnamesHash.Allocated();
	for (int i = 0; i < jointnames.Num(); i++) {
		namesSize += sizeof(kuStr);
		if (!jointnames[i].IsStatic() && jointnames[i].GetAlloced() > kuStr::STR_ALLOC_BASE) {
			namesSize += static_cast<size_t>(jointnames[i].GetAlloced());
		}
	}
	gameLocal.Printf("%zu memory used in %d joint names\n", namesSize, jointnames.Num());
}

// Collects first and removes afterwards, so that the table does not change while it is walked by
// index. Entries of failed loads stay and keep blocking new attempts.
void kuAnimManager::FlushUnusedAnims() {
	kuList<kuMD5Anim*> unused;
	for (int i = 0; i < animations.Num(); i++) {
		kuMD5Anim* anim = *animations.GetIndex(i);
		if (anim != nullptr && anim->NumRefs() <= 0) {
			unused.Append(anim);
		}
	}
	for (int i = 0; i < unused.Num(); i++) {
		// Must come before the delete, because the key is read from the animation's own name.
		animations.Remove(unused[i]->Name());
		delete unused[i];
	}
}
