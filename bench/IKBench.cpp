// Walking IK: one evaluation of a four-legged creature on a floor (its frame build, five traces and the joint
// modifications), over the animator's frame build of the same skeleton alone.

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/support/RatioReporter.h"
#include "framework/decls/DeclManager.h"
#include "framework/files/FileSystem.h"
#include "game/Class.h"
#include "game/Entity.h"
#include "game/Event.h"
#include "game/GameEdit.h"
#include "game/Game_local.h"
#include "game/anim/IK.h"
#include "game/anim/tests/AnimTestSupport.h"
#include "game/physics/Clip.h"
#include "kulib/geometry/TraceModel.h"
#include "renderer/models/ModelManager.h"
#include "renderer/world/RenderWorld.h"
#include "tests/support/TestCommon.h"

// Physics that stands on the ground.
class kuBenchGround : public kuPhysics_Static {
public:
	// The answer is constant, so it depends neither on the floor's clip model nor on a contact
	// search.
	bool HasGroundContacts() const override { return true; }
};

// The creature holds its animator, render entity and physics by value and hands out their
// addresses through the overrides, so those pointers are valid only while the creature lives.
class kuIKBenchCreature : public kuEntity {
public:
	CLASS_PROTOTYPE(kuIKBenchCreature);
	kuAnimator animator;
	renderEntity_s render;
	kuBenchGround ground;
	kuIKBenchCreature() {
		// The memset zeroes the axis too, so the identity has to be set after it.
		memset(&render, 0, sizeof(render));
		render.axis = mat3_identity;
		SetPhysics(&ground);
		animator.SetEntity(this);
	}
	// The ground member is destroyed before the base entity's destructor runs. Detaching it here
	// keeps the base from holding a pointer to a dead object.
	~kuIKBenchCreature() override { SetPhysics(nullptr); }
	void Spawn() {}
	kuAnimator* GetAnimator() override { return &animator; }
	renderEntity_s* GetRenderEntity() override { return &render; }
};

CLASS_DECLARATION(kuEntity, kuIKBenchCreature)
END_CLASS

namespace {

void Write(const std::string& path, const std::string& text) {
	fileSystem->WriteFile(path.c_str(), text.data(), static_cast<int>(text.size()), "fs_basepath");
}

// The origin, a waist, and four legs of hip, knee, ankle and foot, every joint turning in the walk.
void WriteFiles() {
	// The joint count is 2 + 4 * 4 = 18 and has to follow the leg loop. The mesh text gives
	// positions in model space while the joint list gives offsets from the parent, and both must
	// describe one pose: the hip stands at 40 - 4 = 36, the knee at 36 - 16 = 20.
	std::string mesh = "MD5Version 10\ncommandline \"\"\nnumJoints 18\nnumMeshes 1\njoints {\n";
	std::vector<TestJoint> joints = {{"origin", -1, ANIM_TX, kuVec3(0, 0, 0), kuVec3(0, 0, 0)},
	                                 {"waist", 0, ANIM_QX | ANIM_QY, kuVec3(0, 0, 40), kuVec3(0, 0, 0)}};
	mesh += "\t\"origin\"\t-1 ( 0 0 0 ) ( 0 0 0 )\n\t\"waist\"\t0 ( 0 0 40 ) ( 0 0 0 )\n";
	const float corners[4][2] = {{16, 8}, {16, -8}, {-16, 8}, {-16, -8}};
	for (int leg = 0; leg < 4; leg++) {
		const float x = corners[leg][0], y = corners[leg][1];
		// Index of this leg's hip, which the knee names as its parent: leg 0 takes joints 2 to 5,
		// leg 3 takes 14 to 17.
		const int first = 2 + leg * 4;
		const std::string n = std::to_string(leg + 1);
		char line[256];
		snprintf(line, sizeof(line),
		         "\t\"hip%s\"\t1 ( %g %g 36 ) ( 0 0 0 )\n\t\"knee%s\"\t%d ( %g %g 20 ) ( 0 0 0 )\n"
		         "\t\"ankle%s\"\t%d ( %g %g 4 ) ( 0 0 0 )\n\t\"foot%s\"\t%d ( %g %g 0 ) ( 0 0 0 )\n",
		         n.c_str(), x, y, n.c_str(), first, x + 2, y, n.c_str(), first + 1, x, y, n.c_str(), first + 2, x + 4,
		         y);
		mesh += line;
		joints.push_back({"hip" + n, 1, ANIM_QY, kuVec3(x, y, -4), kuVec3(0, 0, 0)});
		joints.push_back({"knee" + n, first, ANIM_QY, kuVec3(2, 0, -16), kuVec3(0, 0, 0)});
		joints.push_back({"ankle" + n, first + 1, ANIM_QY, kuVec3(-2, 0, -16), kuVec3(0, 0, 0)});
		joints.push_back({"foot" + n, first + 2, 0, kuVec3(4, 0, -4), kuVec3(0, 0, 0)});
	}
	mesh +=
	    "}\nmesh {\n\tshader \"bench\"\n\tnumverts 3\n\tvert 0 ( 0 0 ) 0 1\n\tvert 1 ( 1 0 ) 1 1\n"
	    "\tvert 2 ( 0 1 ) 2 1\n\tnumtris 1\n\ttri 0 0 1 2\n\tnumweights 3\n\tweight 0 0 1 ( 0 0 0 )\n"
	    "\tweight 1 1 1 ( 4 0 0 )\n\tweight 2 2 1 ( 0 4 0 )\n}\n";
	Write("models/benchik/quad.md5mesh", mesh);
	Write("models/benchik/walk.md5anim", AnimText(joints, 30, 24));
	// Both animation names point at one file, so the pose handed to the IK's Init comes from the
	// walk itself.
	Write("benchik/quad.def",
	      "model bench_quad {\n\tmesh models/benchik/quad.md5mesh\n\tanim ik_pose models/benchik/walk.md5anim\n"
	      "\tanim walk models/benchik/walk.md5anim\n}\n");
}

// Shared by both benchmarks, built in Ready and deleted in main while the services still run.
kuIKBenchCreature* creature = nullptr;
kuIK_Walk* walk = nullptr;

// Whichever benchmark runs first does the building, ahead of its timed loop. After a false return
// the error is already reported, and the caller must leave without entering its loop.
bool Ready(benchmark::State& state) {
	if (walk == nullptr) {
		creature = new kuIKBenchCreature;
		if (creature->animator.SetModel("bench_quad") == nullptr) {
			state.SkipWithError("no model");
			return false;
		}
		creature->animator.CycleAnim(ANIMCHANNEL_ALL, creature->animator.GetAnim("walk"), 0, 0);
		creature->spawnArgs.Set("ik_numLegs", "4");
		creature->spawnArgs.Set("ik_waist", "waist");
		creature->spawnArgs.Set("ik_minWaistFloorDist", "8");
		// Legs count from 1 here to match the joint names, so ik_hip1 is set to hip1.
		for (int leg = 1; leg <= 4; leg++) {
			for (const char* part : {"hip", "knee", "ankle", "foot"}) {
				creature->spawnArgs.Set(va("ik_%s%d", part, leg), va("%s%d", part, leg));
			}
		}
		walk = new kuIK_Walk;
		if (!walk->Init(creature, "ik_pose", vec3_origin) || !walk->IsInitialized()) {
			state.SkipWithError("no IK");
			return false;
		}
	}
	return true;
}

void KuWalkIK(benchmark::State& state) {
	if (!Ready(state)) {
		return;
	}
	gameLocal.newFrame = true;
	for (auto _ : state) {
		gameLocal.time += 16;
		// Clears the modifications of the previous pass, so that each evaluation starts from the
		// plain walk.
		walk->ClearJointMods();
		walk->Evaluate();
		benchmark::DoNotOptimize(walk->WaistOffset().z);
	}
}

void StdWalkIK(benchmark::State& state) {
	if (!Ready(state)) {
		return;
	}
	// KuWalkIK leaves its last modifications on the shared animator. One clearing is enough, as
	// nothing in this loop sets new ones.
	walk->ClearJointMods();
	for (auto _ : state) {
		// The same step as in KuWalkIK, so both move through the walk at the same pace.
		gameLocal.time += 16;
		creature->animator.CreateFrame(gameLocal.time, true);
		int num = 0;
		kuJointMat* joints = nullptr;
		creature->animator.GetJoints(&num, &joints);
		benchmark::DoNotOptimize(joints[num - 1].mat[3]);
	}
}

// The Ku and Std prefixes pair the two for the ratio, and the shared rest of the name, WalkIK, is
// the key of the aim in main.
BENCHMARK(KuWalkIK);
BENCHMARK(StdWalkIK);

}  // namespace

int main(int argc, char** argv) {
	kuTestStartServices();
	kuEvent::Init();
	kuClass::Init();
	// The files must be on disk before the declaration folder is registered and the model is
	// looked up.
	WriteFiles();
	declManager->Init();
	renderModelManager->Init();
	declManager->RegisterDeclType("model", DECL_MODELDEF, kuDeclAllocator<kuDeclModelDef>);
	declManager->RegisterDeclFolder("benchik", ".def", DECL_MODELDEF);
	gameLocal.clip.Init();
	gameEdit = &gameEditLocal;
	kuEntity floorOwner;
	{
		// The box's top face lies at z = 0, the height of the feet in the mesh, and reaches 256
		// units each way, well past the feet at x = 20 and -12.
		kuClipModel floor(kuTraceModel(kuBounds(kuVec3(-256, -256, -16), kuVec3(256, 256, 0))));
		floor.SetContents(1);
		floor.Link(gameLocal.clip, &floorOwner, 0, vec3_origin, mat3_identity);
		const int result = kuBenchRatioMain(argc, argv,
		                                    "time / baseline (a four-leg walking IK evaluation over the animator's "
		                                    "frame build of the same skeleton):",
		                                    16, {{"WalkIK", kuBenchAim::AtMost(20.0)}});
		// The IK goes before the creature it was initialised with, and the floor is unlinked
		// before the clip world it is linked into shuts down.
		delete walk;
		delete creature;
		floor.Unlink();
		gameLocal.clip.Shutdown();
		gameEdit = nullptr;
		declManager->Shutdown();
		renderModelManager->Shutdown();
		animationLib.Shutdown();
		kuClass::Shutdown();
		kuEvent::Shutdown();
		kuTestStopServices();
		return result;
	}
}
