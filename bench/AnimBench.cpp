// Skeletal animations: loading a 60-joint, 100-frame animation from its cache over parsing its text, and
// decoding one channel's frame pair over copying the base frame the decode starts from.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/support/BenchMain.h"
#include "framework/files/File.h"
#include "game/anim/Anim.h"
#include "game/anim/tests/AnimTestSupport.h"
#include "kulib/math/Simd.h"
#include "tests/support/TestCommon.h"

namespace {

const int kJoints = 60;
const int kFrames = 100;

// A chain whose joints turn on one, two or three axes, the root walking.
const std::string& Text() {
	static std::string text;
	if (text.empty()) {
		kuTestStartServices();
		std::vector<TestJoint> joints;
		const int bits[] = {ANIM_QX, ANIM_QX | ANIM_QY, ANIM_QX | ANIM_QY | ANIM_QZ, 0};
		for (int i = 0; i < kJoints; i++) {
			joints.push_back({"joint" + std::to_string(i), i - 1, i == 0 ? ANIM_TX | ANIM_TY | ANIM_QZ : bits[i % 4],
			                  kuVec3(0, 0, 4.0f * i), kuVec3(0, 0, 0)});
		}
		text = AnimText(joints, kFrames, 24);
	}
	return text;
}

const kuMD5Anim& Loaded() {
	static kuMD5Anim* anim = nullptr;
	if (anim == nullptr) {
		anim = new kuMD5Anim;
		anim->LoadText(Text().c_str(), static_cast<int>(Text().size()), "bench/walk.md5anim");
	}
	return *anim;
}

void StdLoad(benchmark::State& state) {
	const std::string& text = Text();
	for (auto _ : state) {
		kuMD5Anim anim;
		if (!anim.LoadText(text.c_str(), static_cast<int>(text.size()), "bench/walk.md5anim")) {
			state.SkipWithError("the text did not load");
		}
		benchmark::DoNotOptimize(anim.NumFrames());
	}
}

void KuLoad(benchmark::State& state) {
	kuFile_Memory cache("cache");
	Loaded().WriteBinary(&cache, 7);
	for (auto _ : state) {
		kuFile_Memory file("cache", static_cast<const char*>(cache.GetDataPtr()), cache.Length());
		kuMD5Anim anim;
		if (!anim.LoadBinary(&file, 7)) {
			state.SkipWithError("the cache did not load");
		}
		benchmark::DoNotOptimize(anim.NumFrames());
	}
}

// Half the skeleton, as a torso channel lists it.
std::vector<int> Channel() {
	std::vector<int> index;
	for (int j = kJoints / 2; j < kJoints; j++) {
		index.push_back(j);
	}
	return index;
}

void StdFramePair(benchmark::State& state) {
	const kuMD5Anim& anim = Loaded();
	std::vector<kuJointQuat> base(kJoints), joints(kJoints);
	for (int j = 0; j < kJoints; j++) {
		base[j] = anim.BaseFrame(j);
	}
	for (auto _ : state) {
		SIMDProcessor->Memcpy(joints.data(), base.data(), kJoints * static_cast<int>(sizeof(kuJointQuat)));
		benchmark::DoNotOptimize(joints.data());
	}
}

void KuFramePair(benchmark::State& state) {
	const kuMD5Anim& anim = Loaded();
	const std::vector<int> index = Channel();
	std::vector<kuJointQuat> joints(kJoints);
	int time = 0;
	for (auto _ : state) {
		frameBlend_t blend;
		anim.ConvertTimeToFrame(time, 0, blend);
		anim.GetInterpolatedFrame(blend, joints.data(), index.data(), static_cast<int>(index.size()));
		benchmark::DoNotOptimize(joints.data());
		time += 17;
	}
}

BENCHMARK(KuLoad);
BENCHMARK(StdLoad);
BENCHMARK(KuFramePair);
BENCHMARK(StdFramePair);

// The cache is there to spare the parse; the decode touches 30 joints' stored values and blends them.
const kuBenchAims aims("time / baseline (the cache over the text parse; a channel's frame pair over the base copy)",
                       {{"Load", kuBenchAim::AtMost(0.5)}, {"FramePair", kuBenchAim::AtMost(60.0)}});

}  // namespace
