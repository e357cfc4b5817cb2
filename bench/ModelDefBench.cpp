// Model definitions: parsing 200 generated definitions over tokenising the same text with the lexer alone, and
// running one frame's commands over calling the same handlers directly.

#include <benchmark/benchmark.h>

#include <string>

#include "bench/support/RatioReporter.h"
#include "framework/decls/DeclManager.h"
#include "framework/files/FileSystem.h"
#include "game/Class.h"
#include "game/Entity.h"
#include "game/Event.h"
#include "game/ai/Actor.h"
#include "game/anim/Anim_Blend.h"
#include "game/anim/tests/AnimTestSupport.h"
#include "kulib/Lexer.h"
#include "renderer/models/ModelManager.h"
#include "tests/support/TestCommon.h"

namespace {

// Compares parsing model definitions with lexing their text, and dispatching an animation frame's
// commands with plain method calls. WriteFiles puts the animation files and one text of 200
// definitions on disk, while DefsText keeps that text in memory for the lexer baseline.
// BenchWalker receives the events and adds them up in steps, and reading that sum after the loop
// keeps the work from being optimised away.
const int kDefs = 200;

class BenchWalker : public kuEntity {
public:
	CLASS_PROTOTYPE(BenchWalker);
	int steps = 0;
	// Kept out of line so that the baseline pays for three real calls; inlined, they could fold
	// into a single addition of 6. The amounts differ, so the three bodies stay distinct.
	__attribute__((noinline)) void Event_Footstep() { steps++; }
	__attribute__((noinline)) void Event_Left() { steps += 2; }
	__attribute__((noinline)) void Event_Right() { steps += 3; }
};

CLASS_DECLARATION(kuEntity, BenchWalker)
EVENT(EV_Footstep, BenchWalker::Event_Footstep)
EVENT(EV_FootstepLeft, BenchWalker::Event_Left)
EVENT(EV_FootstepRight, BenchWalker::Event_Right)
END_CLASS

std::string& DefsText() {
	// Built on first use and shared by reference: WriteFiles fills it and StdParse reads it, so
	// the files must be written before the benchmarks run.
	static std::string text;
	return text;
}

// Every definition: the body, two channels and four animations, one with a block of frame commands.
void WriteFiles() {
	for (const auto& [path, text] : AnimBodyFiles()) {
		fileSystem->WriteFile(path.c_str(), text.data(), static_cast<int>(text.size()), "fs_basepath");
	}
	// The loop appends to the shared text, so a second call would add every definition twice.
	std::string& text = DefsText();
	for (int i = 0; i < kDefs; i++) {
		// The offset varies with i % 7, so bench_8 gets a height of 1; apart from it and the name,
		// the definitions are alike.
		text += "model bench_" + std::to_string(i) + " {\n\tmesh models/anim/body.md5mesh\n\toffset ( 0 0 " +
		        std::to_string(i % 7) +
		        " )\n\tchannel torso ( *hips -*spine )\n\tchannel head ( *spine )\n"
		        "\tanim idle models/anim/idle.md5anim\n\tanim walk1 models/anim/walk.md5anim, "
		        "models/anim/walk_b.md5anim\n\tanim walk2 models/anim/walk_c.md5anim\n"
		        "\tanim attack models/anim/attack.md5anim {\n\t\tai_no_turn\n\t\tframe 2 footstep\n"
		        "\t\tframe 2 leftfoot\n\t\tframe 2 rightfoot\n\t\tframe 5 sound snd_attack\n"
		        "\t\tframe 7 event footstep\n\t\tframe 9 skin none\n\t}\n}\n";
	}
	fileSystem->WriteFile("benchmodels/bench.def", text.data(), static_cast<int>(text.size()), "fs_basepath");
}

void StdParse(benchmark::State& state) {
	const std::string& text = DefsText();
	for (auto _ : state) {
		// A lexer runs through its text once, so each pass needs a new one.
		kuLexer src(text.c_str(), static_cast<int>(text.size()), "bench.def", DECL_LEXER_FLAGS);
		kuToken token;
		int tokens = 0;
		while (src.ReadToken(&token)) {
			tokens++;
		}
		benchmark::DoNotOptimize(tokens);
	}
}

void KuParse(benchmark::State& state) {
	for (auto _ : state) {
		for (int i = 0; i < kDefs; i++) {
			// The false asks for the definition without a parse. Invalidate then drops the result
			// of the previous pass; without this loop, later passes would find the definitions
			// already parsed and time next to nothing.
			const kuDecl* decl = declManager->DeclByIndex(DECL_MODELDEF, i, false);
			const_cast<kuDecl*>(decl)->Invalidate();
		}
		for (int i = 0; i < kDefs; i++) {
			const kuDecl* decl = declManager->DeclByIndex(DECL_MODELDEF, i, true);
			// A definition that fell back to its default would not have done the full parse, and
			// its time would not be comparable.
			if (decl->GetState() != DS_PARSED) {
				state.SkipWithError("a definition defaulted");
				break;
			}
		}
	}
}

// Frame 2 of "attack" holds three events.
void KuFrameCommands(benchmark::State& state) {
	const kuDeclModelDef* def =
	    static_cast<const kuDeclModelDef*>(declManager->FindType(DECL_MODELDEF, "bench_0", false));
	// The inner call turns the name into an animation number, the outer one turns the number into
	// the animation.
	const kuAnim* attack = def != nullptr ? def->GetAnim(def->GetAnim("attack")) : nullptr;
	if (attack == nullptr) {
		state.SkipWithError("no attack animation");
		return;
	}
	BenchWalker walker;
	for (auto _ : state) {
		// Frames count from zero here and from one in the definition text, so the step from 0 to 1
		// lands on the text's frame 2. The commands on frames 5, 7 and 9 stay outside the range.
		attack->CallFrameCommands(&walker, 0, 1);
	}
	benchmark::DoNotOptimize(walker.steps);
}

void StdFrameCommands(benchmark::State& state) {
	BenchWalker walker;
	for (auto _ : state) {
		walker.Event_Footstep();
		walker.Event_Left();
		walker.Event_Right();
	}
	benchmark::DoNotOptimize(walker.steps);
}

BENCHMARK(KuParse);
BENCHMARK(StdParse);
BENCHMARK(KuFrameCommands);
BENCHMARK(StdFrameCommands);

}  // namespace

int main(int argc, char** argv) {
	kuTestStartServices();
	kuEvent::Init();
	kuClass::Init();
	// The files have to exist before the folder is registered below, as that is where the
	// definitions are picked up.
	WriteFiles();
	declManager->Init();
	renderModelManager->Init();
	// The type comes first, because the folder registration names it.
	declManager->RegisterDeclType("model", DECL_MODELDEF, kuDeclAllocator<kuDeclModelDef>);
	declManager->RegisterDeclFolder("benchmodels", ".def", DECL_MODELDEF);
	// The limits are keyed by the benchmark name without its prefix: "Parse" covers KuParse over
	// StdParse and allows a ratio of up to 40.
	const int result =
	    kuBenchRatioMain(argc, argv,
	                     "time / baseline (the parse over the lexer alone; a frame's commands over "
	                     "direct calls of their handlers):",
	                     16, {{"Parse", kuBenchAim::AtMost(40.0)}, {"FrameCommands", kuBenchAim::AtMost(60.0)}});
	declManager->Shutdown();
	renderModelManager->Shutdown();
	animationLib.Shutdown();
	kuClass::Shutdown();
	kuEvent::Shutdown();
	kuTestStopServices();
	return result;
}
