// The actor's per-tick script update: 200 actors each running its main state and its torso, legs and head
// states through UpdateScript and UpdateAnimState, over running the same four script functions on plain threads
// without the state machinery.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/support/RatioReporter.h"
#include "framework/console/CVarSystem.h"
#include "framework/decls/DeclManager.h"
#include "framework/files/FileSystem.h"
#include "game/Game_local.h"
#include "game/ai/Actor.h"
#include "game/script/Script_Thread.h"
#include "game/tests/support/RecordingManagers.h"
#include "game/tests/support/RoomWorld.h"
#include "tests/support/TestCommon.h"

namespace {

const int NUM_ACTORS = 200;
const char* const MAP = "maps/benchactor.map";

// The name has to match the scriptEvent declared in SCRIPT; the class declaration below ties it to
// Event_WaitFrame.
const kuEventDef EV_BenchWaitFrame("benchWaitFrame");

// Each function counts and waits a frame, for ever.
const char* const SCRIPT =
    "float GAME_FPS;\nvoid vork_main() {\n}\n"
    "scriptEvent void setState(string name);\n"
    "scriptEvent void animState(float channel, string name, float blendFrames);\n"
    "scriptEvent void benchWaitFrame();\n"
    "object bench_actor {\n\tfloat n;\n\tvoid init();\n\tvoid state_idle();\n\tvoid torso_idle();\n"
    "\tvoid legs_idle();\n\tvoid head_idle();\n};\n"
    "void bench_actor::init() {\n\tsetState(\"state_idle\");\n}\n"
    "void bench_actor::state_idle() {\n\twhile (1) {\n\t\tn = n + 1;\n\t\tbenchWaitFrame();\n\t}\n}\n"
    "void bench_actor::torso_idle() {\n\twhile (1) {\n\t\tn = n + 2;\n\t\tbenchWaitFrame();\n\t}\n}\n"
    "void bench_actor::legs_idle() {\n\twhile (1) {\n\t\tn = n + 3;\n\t\tbenchWaitFrame();\n\t}\n}\n"
    "void bench_actor::head_idle() {\n\twhile (1) {\n\t\tn = n + 4;\n\t\tbenchWaitFrame();\n\t}\n}\n";

class kuBenchActor : public kuActor {
public:
	CLASS_PROTOTYPE(kuBenchActor);
	// The order matters: the script object needs its type before it is constructed, and the states
	// named here are functions of that object. The main state gets one update before the torso,
	// legs and head states are set, so the actor is already running when the timing starts.
	void Spawn() {
		scriptObject.SetType("bench_actor");
		ConstructScriptObject();
		SetupBody();
		UpdateScript();
		SetAnimState(ANIMCHANNEL_TORSO, "torso_idle", 0);
		SetAnimState(ANIMCHANNEL_LEGS, "legs_idle", 0);
		SetAnimState(ANIMCHANNEL_HEAD, "head_idle", 0);
	}
	// Ends the calling thread's turn for this frame. The state functions loop for ever, so without
	// this wait they would never hand control back to the benchmark.
	void Event_WaitFrame() { kuThread::CurrentThread()->WaitFrame(); }
};
CLASS_DECLARATION(kuActor, kuBenchActor)
EVENT(EV_BenchWaitFrame, kuBenchActor::Event_WaitFrame)
END_CLASS

void Write(const char* path, const std::string& text) {
	fileSystem->WriteFile(path, text.data(), static_cast<int>(text.size()), "fs_basepath");
}

// Filled by main and shared by both benchmarks. It does not own the actors.
std::vector<kuBenchActor*> actors;

void KuActorScriptTick(benchmark::State& state) {
	for (auto _ : state) {
		// Each round is a new 16 ms frame, because every state function waits a frame between two
		// counts.
		gameLocal.time += 16;
		for (kuBenchActor* actor : actors) {
			actor->UpdateScript();
			actor->UpdateAnimState();
		}
	}
}

// The same four functions of each actor, each on a plain thread run by its owner.
void StdActorScriptTick(benchmark::State& state) {
	std::vector<kuThread*> threads;
	for (kuBenchActor* actor : actors) {
		for (const char* name : {"state_idle", "torso_idle", "legs_idle", "head_idle"}) {
			kuThread* thread = new kuThread();
			// This function runs the threads through Execute and deletes them itself, so they are
			// put under manual control and manual deletion.
			thread->ManualDelete();
			thread->ManualControl();
			// Called on the actor's own script object, so these threads add to the same n as its
			// states do. The lookup by name happens here, outside the timed loop. With 200 actors
			// this makes 800 threads.
			thread->CallFunction(actor, actor->scriptObject.GetFunction(name), true);
			threads.push_back(thread);
		}
	}
	for (auto _ : state) {
		gameLocal.time += 16;
		for (kuThread* thread : threads) {
			thread->Execute();
		}
	}
	// The library may call a benchmark function several times to settle its iteration count, and
	// each call makes its own threads; without this they would pile up.
	for (kuThread* thread : threads) {
		delete thread;
	}
}

BENCHMARK(KuActorScriptTick);
BENCHMARK(StdActorScriptTick);

}  // namespace

int main(int argc, char** argv) {
	kuTestStartServices();
	// Written before the game starts, so that bench_actor exists by the time the actors ask for
	// it.
	Write("script/vork_main.script", SCRIPT);
	Write("def/benchactor.def", "entityDef worldspawn { \"spawnclass\" \"kuWorldspawn\" }\n");
	Write(MAP, "Version 2\n{\n\"classname\" \"worldspawn\"\n}\n");
	declManager->Init();
	declManager->Init2();
	cvarSystem->SetCVarBool("g_xp_bind_run_once", true);
	int result = 0;
	{
		kuRecording::Managers managers;
		kuRoomWorld room;
		room.AddRoom(kuVec3(-8192, -8192, -8192), kuVec3(8192, 8192, 8192));
		gameLocal.Init();
		gameLocal.InitFromNewMap(MAP, &room, nullptr, -2, 0);
		for (int i = 0; i < NUM_ACTORS; i++) {
			kuDict args;
			args.Set("name", va("bench_actor_%d", i));
			// A grid of 16 to a row, 64 units apart: actor 35 has 35 % 16 = 3 and 35 / 16 = 2,
			// which gives "192 128 0".
			args.Set("origin", va("%d %d 0", i % 16 * 64, i / 16 * 64));
			actors.push_back(static_cast<kuBenchActor*>(gameLocal.SpawnEntityType(kuBenchActor::Type, &args)));
		}
		result = kuBenchRatioMain(argc, argv,
		                          "time / baseline (200 actors' script and animation-state update over their four "
		                          "script functions on plain threads):",
		                          18);
		// Only the pointers are dropped, before the map shutdown could leave them dangling.
		actors.clear();
		gameLocal.MapShutdown();
		gameLocal.Shutdown();
	}
	declManager->Shutdown();
	kuTestStopServices();
	return result;
}
