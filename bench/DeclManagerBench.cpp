// Declarations: registering a folder of 10 000 generated declarations (read,
// split, compress), and parsing all of them on first use.

#include <benchmark/benchmark.h>

#include <string>

#include "framework/decls/DeclManager.h"
#include "framework/files/FileSystem.h"
#include "tests/support/TestCommon.h"

namespace {

const int kDecls = 10000;
const int kFiles = 20;

std::string DeclName(int i) {
	return "bench/monster_" + std::to_string(i);
}

// Entity definitions in kFiles files, each inheriting from the one before it in its file.
void WriteFiles() {
	static bool started = false;
	if (started) {
		return;
	}
	started = true;
	kuTestStartServices();
	for (int f = 0; f < kFiles; f++) {
		std::string text;
		for (int i = f; i < kDecls; i += kFiles) {
			text += "// generated definition " + std::to_string(i) + "\n";
			text += "entityDef " + DeclName(i) + " {\n";
			if (i >= kFiles) {
				text += "\t\"inherit\"\t\"" + DeclName(i - kFiles) + "\"\n";
			}
			text += "\t\"model\"\t\"models/monsters/m" + std::to_string(i % 37) + ".md5mesh\"\n";
			text += "\t\"health\"\t\"" + std::to_string(100 + i % 400) + "\"\n";
			text += "\t\"speed\"\t\"" + std::to_string(i % 13) + ".5\"\n";
			text += "\t\"snd_sight\"\t\"monster_sight_" + std::to_string(i % 11) + "\"\n";
			text += "}\n\n";
		}
		const std::string path = "benchdefs/set" + std::to_string(f) + ".def";
		fileSystem->WriteFile(path.c_str(), text.data(), (int)text.size(), "fs_basepath");
	}
}

void RegisterDecls(benchmark::State& state) {
	WriteFiles();
	for (auto _ : state) {
		declManager->Init();
		declManager->RegisterDeclFolder("benchdefs", ".def", DECL_ENTITYDEF);
		state.PauseTiming();
		if (declManager->GetNumDecls(DECL_ENTITYDEF) != kDecls) {
			state.SkipWithError("wrong declaration count");
		}
		declManager->Shutdown();
		state.ResumeTiming();
	}
	state.counters["decls"] = kDecls;
}

void ParseOnFirstUse(benchmark::State& state) {
	WriteFiles();
	for (auto _ : state) {
		state.PauseTiming();
		declManager->Init();
		declManager->RegisterDeclFolder("benchdefs", ".def", DECL_ENTITYDEF);
		state.ResumeTiming();
		for (int i = 0; i < kDecls; i++) {
			benchmark::DoNotOptimize(declManager->DeclByIndex(DECL_ENTITYDEF, i, true));
		}
		state.PauseTiming();
		declManager->Shutdown();
		state.ResumeTiming();
	}
	state.counters["decls"] = kDecls;
}

}  // namespace

BENCHMARK(RegisterDecls)->Unit(benchmark::kMillisecond);
BENCHMARK(ParseOnFirstUse)->Unit(benchmark::kMillisecond);
