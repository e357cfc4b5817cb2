#ifndef GAME_ANIM_ANIM_H
#define GAME_ANIM_ANIM_H

// Skeletal animations: the files, their compiled cache and the library that
// shares them by name. Model definitions are in Anim_Blend.h.

#include <cstdint>

#include "framework/decls/DeclManager.h"
#include "kulib/Str.h"
#include "kulib/containers/HashIndex.h"
#include "kulib/containers/HashTable.h"
#include "kulib/containers/List.h"
#include "kulib/geometry/Bounds.h"
#include "kulib/geometry/JointTransform.h"
#include "kulib/math/Matrix.h"
#include "kulib/math/Vector.h"

class kuFile;
class kuLexer;
class kuPreloadManifest;
class kuRenderModel;

class kuDeclModelDef;

// Animated-component bits of a joint.
enum { ANIM_TX = 1 << 0, ANIM_TY = 1 << 1, ANIM_TZ = 1 << 2, ANIM_QX = 1 << 3, ANIM_QY = 1 << 4, ANIM_QZ = 1 << 5 };

// Decoding keeps its buffers on the stack, so no animation may have more joints than a skinned model.
constexpr int MD5_MAX_JOINTS = 256;

// The two frames of a time and their weights: frontlerp for frame1, backlerp for frame2.
struct frameBlend_t {
	int cycleCount;
	int frame1;
	int frame2;
	float frontlerp;
	float backlerp;
};

struct jointAnimInfo_t {
	int nameIndex;  // into the animation library's joint names; -1 for none
	int parentNum;
	int animBits;
	int firstComponent;
};

// Writes the stored components of one frame into the listed joints.
void DecodeSingleFrame(kuJointQuat* joints, const float* frame, const jointAnimInfo_t* jointInfo, const int* index,
                       int numIndexes);
// Writes the first frame into joints and the second into blendJoints for every listed joint that animates,
// records those joints in lerpIndex and returns their number.
int DecodeInterpolatedFrames(kuJointQuat* joints, kuJointQuat* blendJoints, int* lerpIndex, const float* frame1,
                             const float* frame2, const jointAnimInfo_t* jointInfo, const int* index, int numIndexes);

// One skeletal animation: the base pose, the components that move per frame and the bounds of every frame.
class kuMD5Anim {
public:
	kuMD5Anim();
	explicit kuMD5Anim(const char* name) : kuMD5Anim() { this->name = name; }
	kuMD5Anim(const kuMD5Anim&) = delete;
	kuMD5Anim& operator=(const kuMD5Anim&) = delete;

	// From the file; false when it cannot be opened. A broken file raises a game error.
	bool LoadAnim(const char* filename);
	// Parses an animation text held in memory; errors as LoadAnim.
	bool LoadText(const char* text, int length, const char* filename);
	bool Reload();
	void Free();
	// The compiled cache; false without a file, on a wrong magic, a stale stamp outside production mode, or any
	// count, index or length the animation cannot hold.
	bool LoadBinary(kuFile* file, int64_t sourceTimeStamp);
	void WriteBinary(kuFile* file, int64_t sourceTimeStamp) const;
	// "generated/anim/" and the name with the cache's extension.
	static kuStr CachePath(const char* filename);

	int NumFrames() const { return numFrames; }
	int NumJoints() const { return numJoints; }
	int FrameRate() const { return frameRate; }
	int NumAnimatedComponents() const { return numAnimatedComponents; }
	int Length() const { return animLength; }
	const char* Name() const { return name.c_str(); }
	const kuVec3& TotalMovementDelta() const { return totaldelta; }
	const jointAnimInfo_t& JointInfo(int joint) const { return jointInfo[joint]; }
	const kuJointQuat& BaseFrame(int joint) const { return baseFrame[joint]; }
	const kuBounds& FrameBounds(int frame) const { return bounds[frame]; }
	const kuList<float>& Components() const { return componentFrames; }

	void IncreaseRefs() const { ref_count++; }
	void DecreaseRefs() const { ref_count--; }
	int NumRefs() const { return ref_count; }
	size_t Allocated() const;

	void ConvertTimeToFrame(int time, int cyclecount, frameBlend_t& frame) const;
	void GetFrameBlend(int framenum, frameBlend_t& frame) const;
	void GetOrigin(kuVec3& offset, int time, int cyclecount) const;
	void GetOriginRotation(kuQuat& rotation, int time, int cyclecount) const;
	void GetBounds(kuBounds& bounds, int time, int cyclecount) const;
	void GetInterpolatedFrame(const frameBlend_t& frame, kuJointQuat* joints, const int* index, int numIndexes) const;
	void GetSingleFrame(int framenum, kuJointQuat* joints, const int* index, int numIndexes) const;
	// Warns when the joint counts differ (outside production mode); a joint name or parent that differs from
	// the model's is a game error.
	void CheckModelHierarchy(const kuRenderModel* model) const;

private:
	bool Parse(kuLexer& parser);
	void FinishLoad();
	// The root position of a frame pair without completed cycles.
	kuVec3 RootOffset(const frameBlend_t& frame) const;

	int numFrames;
	int frameRate;
	int animLength;
	int numJoints;
	int numAnimatedComponents;
	kuList<kuBounds> bounds;
	kuList<jointAnimInfo_t> jointInfo;
	kuList<kuJointQuat> baseFrame;
	kuList<float> componentFrames;
	kuStr name;
	kuVec3 totaldelta;
	mutable int ref_count;
};

// The library of skeletal animations: each file loaded once, shared by its exact name, with the pool of joint
// names the animations refer to by index.
class kuAnimManager {
public:
	kuAnimManager() = default;
	~kuAnimManager() { Shutdown(); }
	kuAnimManager(const kuAnimManager&) = delete;
	kuAnimManager& operator=(const kuAnimManager&) = delete;

	// Frees every animation and the joint names, and starts a new generation.
	void Shutdown();
	// Raised by each Shutdown: holders of animations from an earlier generation hold nothing.
	int Generation() const { return generation; }
	// Loaded on the first request; null for a name without the "md5anim" extension and, from then on, for a
	// file that failed to load.
	kuMD5Anim* GetAnim(const char* name);
	// Loads every animation entry of a level's preload manifest.
	void Preload(const kuPreloadManifest& manifest);
	// Frees the animations no model definition holds; failed names stay recorded.
	void FlushUnusedAnims();
	// Entries, failed names included, in table order.
	int NumAnims() const { return animations.Num(); }
	const kuMD5Anim* AnimByIndex(int index) const { return *animations.GetIndex(index); }
	// Prints every loaded animation with its size and references, then the totals.
	void ListAnims() const;
	// Reads every loaded animation again, from its cache while that is current.
	void ReloadAnims();
	// The pool index of a joint name, adding the name when new; names are compared with case.
	int JointIndex(const char* name);
	// Valid indexes only.
	const char* JointName(int index) const { return jointnames[index].c_str(); }
	int NumJointNames() const { return jointnames.Num(); }

private:
	kuHashTable<kuMD5Anim*> animations{256};
	kuList<kuStr> jointnames{16};
	kuHashIndex jointnamesHash{1024, 1024};
	int generation = 0;
};

extern kuAnimManager animationLib;

#endif
