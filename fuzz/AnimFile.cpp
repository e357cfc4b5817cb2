// Arbitrary bytes as a skeletal animation text and as its compiled cache. A
// load either refuses (an error for the text, false for the cache) or gives an
// animation whose every frame decodes; such an animation written to the cache
// and read back writes the same bytes again.

#include <string>

#include "framework/console/CVarSystem.h"
#include "framework/files/File.h"
#include "fuzz/support/Fuzz.h"
#include "game/anim/Anim.h"

namespace {

std::string Written(const kuMD5Anim& anim) {
	kuFile_Memory out("again.bMD5anim");
	anim.WriteBinary(&out, 7);
	return std::string(out.GetDataPtr(), out.Length());
}

void CheckAnim(const kuMD5Anim& anim) {
	KuFuzzCheck(anim.NumJoints() > 0 && anim.NumJoints() <= MD5_MAX_JOINTS && anim.NumFrames() > 0);
	kuJointQuat joints[MD5_MAX_JOINTS];
	int all[MD5_MAX_JOINTS];
	for (int i = 0; i < anim.NumJoints(); i++) {
		all[i] = i;
	}
	for (int f = 0; f < anim.NumFrames() && f < 64; f++) {
		anim.GetSingleFrame(f, joints, all, anim.NumJoints());
	}
	for (int time : {-1, 0, 17, 1000, 2147483647}) {
		frameBlend_t blend;
		anim.ConvertTimeToFrame(time, 0, blend);
		anim.GetInterpolatedFrame(blend, joints, all, anim.NumJoints());
		kuVec3 origin;
		kuQuat rotation;
		kuBounds bounds;
		anim.GetOrigin(origin, time, 2);
		anim.GetOriginRotation(rotation, time, 2);
		anim.GetBounds(bounds, time, 0);
	}
	const std::string bytes = Written(anim);
	kuFile_Memory in("again.bMD5anim", bytes.data(), static_cast<int>(bytes.size()));
	kuMD5Anim again;
	KuFuzzCheck(again.LoadBinary(&in, 7));
	KuFuzzCheck(Written(again) == bytes);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	KuFuzzReset();
	if (size > (1 << 16)) {
		return 0;
	}
	// stamps are not the point here
	cvarSystem->SetCVarInteger("com_productionMode", 1);
	{
		kuFile_Memory f("fuzz.bMD5anim", reinterpret_cast<const char*>(data), static_cast<int>(size));
		kuMD5Anim anim;
		if (anim.LoadBinary(&f, 0)) {
			CheckAnim(anim);
		}
	}
	{
		const std::string text(reinterpret_cast<const char*>(data), size);
		kuMD5Anim anim;
		bool loaded = false;
		try {
			loaded = anim.LoadText(text.c_str(), static_cast<int>(text.size()), "fuzz.md5anim");
		} catch (const kuException&) {
			loaded = false;
		}
		if (loaded) {
			CheckAnim(anim);
		}
	}
	animationLib.Shutdown();
	return 0;
}
