// Materials: parsing 10 000 generated materials as a ratio to tokenising the
// same text with the lexer alone, and EvaluateRegisters as a ratio to the same
// arithmetic written out in C++.

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include "bench/support/BenchMain.h"
#include "framework/decls/DeclManager.h"
#include "framework/files/FileSystem.h"
#include "kulib/Lexer.h"
#include "renderer/images/Image.h"
#include "renderer/materials/Material.h"
#include "tests/support/TestCommon.h"

namespace {

const int kMaterials = 10000;

double Seconds(std::chrono::steady_clock::time_point since) {
	return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Builds the text on the first call and returns the stored string afterwards. That first call also
// starts the services and the image manager and writes the file, so it has to come before any use
// of declManager.
const std::string& MaterialText() {
	static std::string text;
	if (!text.empty()) {
		return text;
	}
	kuTestStartServices();
	globalImages->Init();
	text = "table sinTable { { 0, 1, 0, -1 } }\ntable cosTable { { 1, 0, -1, 0 } }\n";
	for (int i = 0; i < kMaterials; i++) {
		const std::string n = std::to_string(i);
		// The remainders make materials share images. For i = 8 this gives bench/m8 with stone,
		// the t8 images, glow8 and a factor of 1.5 before the table lookup.
		text += "bench/m" + n + "\n{\n\tqer_editorimage textures/bench/t" + std::to_string(i % 50) + "\n";
		text += i % 3 == 0 ? "\tmetal\n\ttwoSided\n" : "\tstone\n";
		text += "\tdiffusemap textures/bench/t" + std::to_string(i % 50) + "_d\n";
		text += "\tbumpmap textures/bench/t" + std::to_string(i % 50) + "_local\n";
		text += "\t{\n\t\tblend add\n\t\tmap textures/bench/glow" + std::to_string(i % 20) + "\n";
		text += "\t\trgb " + std::to_string(i % 7) + ".5 * sinTable[time * 0.25 + parm4]\n";
		text += "\t\tscroll time * 0.1, parm0 % 2\n\t\tif parm7 > 0.5\n\t}\n}\n\n";
	}
	fileSystem->WriteFile("benchmtr/all.mtr", text.data(), static_cast<int>(text.size()), "fs_basepath");
	return text;
}

void ParseMaterials(benchmark::State& state) {
	const std::string& text = MaterialText();
	double parse = 0, lex = 0;
	for (auto _ : state) {
		// Each iteration sets the manager up anew and shuts it down after the parse, so no
		// material is still parsed from the round before. Both steps lie outside the timed spans.
		declManager->Init();
		declManager->RegisterDeclFolder("benchmtr", ".mtr", DECL_MATERIAL);
		auto start = std::chrono::steady_clock::now();
		for (int i = 0; i < declManager->GetNumDecls(DECL_MATERIAL); i++) {
			benchmark::DoNotOptimize(declManager->DeclByIndex(DECL_MATERIAL, i, true));
		}
		parse += Seconds(start);
		declManager->Shutdown();

		// The lexer's span includes its construction and loading, and it uses the flags for decl
		// text, set before the first token is read.
		start = std::chrono::steady_clock::now();
		kuLexer src;
		src.LoadMemory(text.c_str(), static_cast<int>(text.size()), "bench", 1);
		src.SetFlags(DECL_LEXER_FLAGS);
		kuToken token;
		int tokens = 0;
		while (src.ReadToken(&token)) {
			tokens++;
		}
		benchmark::DoNotOptimize(tokens);
		lex += Seconds(start);
	}
	state.counters["materials"] = kMaterials;
	// Both sums run over all iterations. The benchmark's own time column also holds Init, Shutdown
	// and the lexing, so this counter is the figure to read.
	state.counters["ratio"] = parse / lex;
}
BENCHMARK(ParseMaterials)->Unit(benchmark::kMillisecond);

// Must stay in step with the expression text in EvaluateRegisters. With parms {4, 2, 1, 1},
// globals[1] = 3 and time 0.004, t is 3.016, out[0] about 0.841, out[1] 1, and the result about
// 4.841.
float Written(const float* parms, const float* globals, float time, float* out) {
	// the arithmetic of the material below, by hand
	const float t = time * parms[0] + globals[1];
	out[0] = t * 0.5f - parms[1] / 3.0f;
	out[1] = (parms[2] > 0.5f && parms[3] < 2.0f) ? 1.0f : 0.0f;
	out[2] = out[0] + out[1] * 4.0f;
	return out[2];
}

void EvaluateRegisters(benchmark::State& state) {
	// Called for its side effects alone: the services must be running before declManager is used.
	MaterialText();
	declManager->Init();
	const std::string text =
	    "bench/e { deform expand (time * parm0 + global1) * 0.5 - parm1 / 3 + "
	    "(parm2 > 0.5 && parm3 < 2) * 4\n}\n";
	// A folder of its own keeps the 10 000 generated materials out of this benchmark.
	fileSystem->WriteFile("benchexpr/e.mtr", text.data(), static_cast<int>(text.size()), "fs_basepath");
	declManager->RegisterDeclFolder("benchexpr", ".mtr", DECL_MATERIAL);
	const kuMaterial* m = declManager->FindMaterial("bench/e", false);
	std::vector<float> regs(m->GetNumRegisters());
	float parms[12] = {1, 2, 1, 1};
	const float globals[8] = {0, 3};
	// Two clock reads enclose 100 000 calls, so the cost of reading the clock hardly counts.
	const int rounds = 100000;
	double material = 0, written = 0;
	for (auto _ : state) {
		auto start = std::chrono::steady_clock::now();
		for (int i = 0; i < rounds; i++) {
			// The value cycles through 0 to 7, and i = 9 gives 1. Changing input keeps the work
			// from being moved out of the loop, and the loop below repeats the same sequence.
			parms[0] = float(i & 7);
			m->EvaluateRegisters(regs.data(), parms, globals, float(i) * 0.001f, nullptr);
			benchmark::DoNotOptimize(regs.data());
		}
		material += Seconds(start);
		start = std::chrono::steady_clock::now();
		float out[3];
		for (int i = 0; i < rounds; i++) {
			parms[0] = float(i & 7);
			benchmark::DoNotOptimize(Written(parms, globals, float(i) * 0.001f, out));
			benchmark::ClobberMemory();
		}
		written += Seconds(start);
	}
	// m comes from declManager, so it is read before Shutdown.
	state.counters["ops"] = m->GetNumOps();
	state.counters["ratio"] = material / written;
	declManager->Shutdown();
}
BENCHMARK(EvaluateRegisters)->Unit(benchmark::kMillisecond);

}  // namespace

const kuBenchAims benchAims("the lexer alone on the same text, and the same arithmetic in C++ (ratio: ours / theirs)",
                            {});
