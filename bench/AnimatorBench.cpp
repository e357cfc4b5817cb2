// The animator: building a 60-joint frame of two channels for 100 entities, over the SIMD processor's conversion
// and transform of the same joints alone.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/support/RatioReporter.h"
#include "framework/decls/DeclManager.h"
#include "framework/files/FileSystem.h"
#include "game/Class.h"
#include "game/Event.h"
#include "game/anim/Anim_Blend.h"
#include "game/anim/tests/AnimTestSupport.h"
#include "kulib/math/Simd.h"
#include "renderer/models/ModelManager.h"
#include "tests/support/TestCommon.h"

namespace {

// The mesh, both animations and the baseline's arrays take their size from this. The torso channel
// in WriteFiles begins at the literal joint j30, so the count has to stay above 30. With 60 joints
// in a chain, that channel covers j30 to j59, half the skeleton.
const int kJoints = 60;
const int kEntities = 100;

void Write(const std::string& path, const std::string& text) {
	fileSystem->WriteFile(path.c_str(), text.data(), static_cast<int>(text.size()), "fs_basepath");
}

// A chain of 60 joints with one triangle, a walk that turns every joint and a torso animation.
void WriteFiles() {
	std::string mesh =
	    "MD5Version 10\ncommandline \"\"\nnumJoints " + std::to_string(kJoints) + "\nnumMeshes 1\njoints {\n";
	std::vector<TestJoint> joints;
	for (int i = 0; i < kJoints; i++) {
		mesh += "\t\"j" + std::to_string(i) + "\"\t" + std::to_string(i - 1) + " ( 0 0 " + std::to_string(4 * i) +
		        " ) ( 0 0 0 )\n";
		// The animation places each joint relative to its parent, while the mesh text above gives
		// positions in model space. Joint 3 is therefore at z = 12 in the mesh but only 4 from
		// joint 2 here. The root's parent is -1, which marks it as having none.
		joints.push_back({"j" + std::to_string(i), i - 1, i == 0 ? ANIM_TX | ANIM_QZ : ANIM_QX | ANIM_QY,
		                  kuVec3(0, 0, i == 0 ? 0.0f : 4.0f), kuVec3(0, 0, 0)});
	}
	mesh +=
	    "}\nmesh {\n\tshader \"bench\"\n\tnumverts 3\n\tvert 0 ( 0 0 ) 0 1\n\tvert 1 ( 1 0 ) 1 1\n"
	    "\tvert 2 ( 0 1 ) 2 1\n\tnumtris 1\n\ttri 0 0 1 2\n\tnumweights 3\n\tweight 0 0 1 ( 0 0 0 )\n"
	    "\tweight 1 1 1 ( 4 0 0 )\n\tweight 2 2 1 ( 0 4 0 )\n}\n";
	Write("models/bench/chain.md5mesh", mesh);
	Write("models/bench/walk.md5anim", AnimText(joints, 30, 24));
	Write("models/bench/wave.md5anim", AnimText(joints, 12, 24));
	// The order of the anim lines matters: KuBuildFrames picks walk as number 1 and wave as number
	// 2.
	Write("benchmodels/chain.def",
	      "model bench_chain {\n\tmesh models/bench/chain.md5mesh\n"
	      "\tchannel torso ( *j30 )\n\tanim walk models/bench/walk.md5anim\n"
	      "\tanim wave models/bench/wave.md5anim\n}\n");
}

std::vector<kuAnimator*>& Animators() {
	// Kept between calls because the library may run a benchmark function several times while it
	// settles on an iteration count. KuBuildFrames fills the list only when it is empty, and main
	// deletes the animators.
	static std::vector<kuAnimator*> animators;
	return animators;
}

// Each entity walks on channel 0 below full weight (still fading in) and waves on the torso.
void KuBuildFrames(benchmark::State& state) {
	std::vector<kuAnimator*>& animators = Animators();
	if (animators.empty()) {
		for (int i = 0; i < kEntities; i++) {
			kuAnimator* animator = new kuAnimator;
			if (animator->SetModel("bench_chain") == nullptr) {
				state.SkipWithError("no model");
				delete animator;
				return;
			}
			// Negative start times spread the entities over the cycles: at time 100, entity 5 is
			// 105 into its walk and 115 into its wave. The fade of 1000000 lasts about 62500 steps
			// of 16, which keeps the walk's weight partial.
			animator->CycleAnim(ANIMCHANNEL_ALL, 1, -i, 1000000);
			animator->CycleAnim(ANIMCHANNEL_TORSO, 2, -3 * i, 0);
			animators.push_back(animator);
		}
	}
	int time = 100;
	for (auto _ : state) {
		for (kuAnimator* animator : animators) {
			animator->CreateFrame(time, false);
		}
		// Time moves on so that each iteration asks for a new pose instead of repeating the last
		// one.
		time += 16;
	}
}

void StdBuildFrames(benchmark::State& state) {
	std::vector<kuJointQuat> quats(kJoints);
	std::vector<int> parents(kJoints);
	for (int i = 0; i < kJoints; i++) {
		quats[i].q = kuQuat(0.01f * i, 0, 0, 1);
		quats[i].t = kuVec3(0, 0, 4);
		parents[i] = i - 1;
	}
	alignas(16) kuJointMat mats[kJoints];
	for (auto _ : state) {
		for (int e = 0; e < kEntities; e++) {
			// The transform works in place, so the matrices must be made parent-relative again on
			// every pass, or the poses would compound. It starts at joint 1 because the root has
			// no parent matrix to multiply by.
			SIMDProcessor->ConvertJointQuatsToJointMats(mats, quats.data(), kJoints);
			SIMDProcessor->TransformJoints(mats, parents.data(), 1, kJoints - 1);
			benchmark::DoNotOptimize(mats[kJoints - 1].mat[3]);
		}
	}
}

BENCHMARK(KuBuildFrames);
BENCHMARK(StdBuildFrames);

}  // namespace

int main(int argc, char** argv) {
	kuTestStartServices();
	kuEvent::Init();
	kuClass::Init();
	// The files need the file system from the services, and must exist before the benchmodels
	// folder is registered for declarations.
	WriteFiles();
	declManager->Init();
	renderModelManager->Init();
	declManager->RegisterDeclType("model", DECL_MODELDEF, kuDeclAllocator<kuDeclModelDef>);
	declManager->RegisterDeclFolder("benchmodels", ".def", DECL_MODELDEF);
	const int result = kuBenchRatioMain(argc, argv,
	                                    "time / baseline (100 two-channel frames of 60 joints over converting and "
	                                    "transforming the joints alone):",
	                                    16, {{"BuildFrames", kuBenchAim::AtMost(30.0)}});
	// The animators use the model declaration set by SetModel, so they go before the managers that
	// own declarations and models shut down.
	for (kuAnimator* animator : Animators()) {
		delete animator;
	}
	declManager->Shutdown();
	renderModelManager->Shutdown();
	animationLib.Shutdown();
	kuClass::Shutdown();
	kuEvent::Shutdown();
	kuTestStopServices();
	return result;
}
