// Declarations: registering a folder of 10 000 generated declarations (read,
// split, compress), and parsing all of them on first use. Each beside the least its
// text asks in the same run (Ku/Std pairs): reading the same files and tokenising them
// with the lexer alone, and tokenising the same text already in memory.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/support/BenchMain.h"
#include "framework/decls/DeclManager.h"
#include "framework/files/FileSystem.h"
#include "kulib/Lexer.h"
#include "tests/support/TestCommon.h"

namespace {

// Times declManager taking in generated entity definitions, beside the lexer run over the same
// text. Each benchmark calls WriteFiles first, as it starts the services and leaves the files that
// the rest read. The two Ku benchmarks bracket each iteration with Init and Shutdown and register
// the folder anew; the two Std ones go through LexTokens and leave declManager alone. File reads
// fall inside the timed part when registering and outside it when parsing.
const int kDecls = 10000;
const int kFiles = 20;

std::string DeclName(int i) {
	return "bench/monster_" + std::to_string(i);
}

// Entity definitions in kFiles files, each inheriting from the one before it in its file.
void WriteFiles() {
	// The library may call a benchmark function several times while it settles the iteration
	// count, so the flag keeps services and files to one set-up per process.
	static bool started = false;
	if (started) {
		return;
	}
	started = true;
	kuTestStartServices();
	for (int f = 0; f < kFiles; f++) {
		std::string text;
		// File f takes every twentieth number: file 3 holds 3, 23, 43 and so on, 500 in all, so
		// the parent i - kFiles stands earlier in the same file.
		for (int i = f; i < kDecls; i += kFiles) {
			text += "// generated definition " + std::to_string(i) + "\n";
			text += "entityDef " + DeclName(i) + " {\n";
			// The first definition in each file has no parent; for i below 20 the subtraction
			// would give a negative number.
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

void KuRegisterDecls(benchmark::State& state) {
	WriteFiles();
	for (auto _ : state) {
		declManager->Init();
		declManager->RegisterDeclFolder("benchdefs", ".def", DECL_ENTITYDEF);
		state.PauseTiming();
		// The count must match exactly, so a run that registered too few or too many reports an
		// error instead of a time.
		if (declManager->GetNumDecls(DECL_ENTITYDEF) != kDecls) {
			state.SkipWithError("wrong declaration count");
		}
		declManager->Shutdown();
		state.ResumeTiming();
	}
	state.counters["decls"] = kDecls;
}

void KuParseOnFirstUse(benchmark::State& state) {
	WriteFiles();
	for (auto _ : state) {
		// Only the DeclByIndex loop is timed; registering again in each iteration is what makes
		// the loop's accesses first uses.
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

int LexTokens(const char* text, int length) {
	kuLexer lex(text, length, "bench", LEXER_ALLOWPATHNAMES);
	kuToken token;
	int tokens = 0;
	while (lex.ReadToken(&token)) {
		tokens++;
	}
	return tokens;
}

void StdRegisterDecls(benchmark::State& state) {
	WriteFiles();
	for (auto _ : state) {
		int tokens = 0;
		for (int f = 0; f < kFiles; f++) {
			void* buffer = nullptr;
			const std::string path = "benchdefs/set" + std::to_string(f) + ".def";
			const int length = fileSystem->ReadFile(path.c_str(), &buffer);
			if (buffer == nullptr) {
				state.SkipWithError("the definitions did not read");
				return;
			}
			tokens += LexTokens(static_cast<const char*>(buffer), length);
			fileSystem->FreeFile(buffer);
		}
		benchmark::DoNotOptimize(tokens);
	}
	state.counters["decls"] = kDecls;
}

void StdParseOnFirstUse(benchmark::State& state) {
	WriteFiles();
	std::vector<std::string> texts;
	for (int f = 0; f < kFiles; f++) {
		void* buffer = nullptr;
		const std::string path = "benchdefs/set" + std::to_string(f) + ".def";
		const int length = fileSystem->ReadFile(path.c_str(), &buffer);
		if (buffer == nullptr) {
			state.SkipWithError("the definitions did not read");
			return;
		}
		// The text is copied with its length, so the file system's buffer can be freed before
		// timing starts.
		texts.emplace_back(static_cast<const char*>(buffer), length);
		fileSystem->FreeFile(buffer);
	}
	for (auto _ : state) {
		int tokens = 0;
		for (const std::string& text : texts) {
			tokens += LexTokens(text.c_str(), (int)text.size());
		}
		benchmark::DoNotOptimize(tokens);
	}
	state.counters["decls"] = kDecls;
}

const kuBenchAims benchAims("the lexer alone over the same files (registering) and the same text (parsing)", {});

}  // namespace

BENCHMARK(KuRegisterDecls)->Unit(benchmark::kMillisecond);
BENCHMARK(StdRegisterDecls)->Unit(benchmark::kMillisecond);
BENCHMARK(KuParseOnFirstUse)->Unit(benchmark::kMillisecond);
BENCHMARK(StdParseOnFirstUse)->Unit(benchmark::kMillisecond);
