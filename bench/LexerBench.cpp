// Lexer and parser throughput on large generated declaration-like texts:
// bytes and tokens per second. The lexer's time is given over a memcpy of the
// same bytes (the floor of any pass over them); the parser also runs on a text
// with defines and conditionals, over the lexer on the very same text.

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "bench/support/BenchMain.h"
#include "kulib/Lexer.h"
#include "kulib/Parser.h"

namespace {

// A few thousand material-like declarations with names, numbers, strings and comments.
const std::string& DeclText() {
	static std::string text;
	if (text.empty()) {
		for (int i = 0; i < 20000; i++) {
			text += "// material " + std::to_string(i) + "\n";
			text += "textures/base/wall_" + std::to_string(i) + " {\n";
			text += "\tqer_editorimage \"textures/base/wall_" + std::to_string(i) + "_ed.tga\"\n";
			text += "\t{\n\t\tblend add\n\t\tmap \"textures/base/wall.tga\"\n";
			text += "\t\trgb 0.75 * sin( time * " + std::to_string(i % 17) + ".5 )\n";
			text += "\t\ttranslate 0x1F, -12 /* scroll */\n\t}\n}\n";
		}
	}
	return text;
}

void KuLexDeclarations(benchmark::State& state) {
	const std::string& text = DeclText();
	int64_t tokens = 0;
	for (auto _ : state) {
		kuLexer lex(text.c_str(), (int)text.size() + 1, "bench", LEXER_ALLOWPATHNAMES);
		kuToken token;
		while (lex.ReadToken(&token)) {
			tokens++;
		}
		benchmark::DoNotOptimize(token);
	}
	state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)text.size());
	state.counters["tokens"] = benchmark::Counter((double)tokens, benchmark::Counter::kIsRate);
}
BENCHMARK(KuLexDeclarations)->Unit(benchmark::kMillisecond);

// The floor: the same bytes copied once.
void StdLexDeclarations(benchmark::State& state) {
	const std::string& text = DeclText();
	std::vector<char> copy(text.size());
	for (auto _ : state) {
		memcpy(copy.data(), text.data(), text.size());
		benchmark::DoNotOptimize(copy.data());
		benchmark::ClobberMemory();
	}
	state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)text.size());
}
BENCHMARK(StdLexDeclarations)->Unit(benchmark::kMillisecond);

// The declarations again, with macros and conditional blocks around them.
const std::string& PreprocessedText() {
	static std::string text;
	if (text.empty()) {
		text = "#define SCALE 0.75\n#define STAGE(img, op) { blend op map img }\n#define ENABLED 1\n";
		for (int i = 0; i < 20000; i++) {
			text += "textures/base/wall_" + std::to_string(i) + " {\n";
			text += "#if ENABLED && " + std::to_string(i % 3) + " != 1\n";
			text += "\tSTAGE(\"textures/base/wall.tga\", add)\n";
			text += "#else\n\tSTAGE(\"textures/base/dark.tga\", filter)\n#endif\n";
			text += "\trgb SCALE * sin( time * " + std::to_string(i % 17) + ".5 )\n}\n";
		}
	}
	return text;
}

template <class Reader>
void ReadAllTokens(benchmark::State& state, int flags) {
	const std::string& text = PreprocessedText();
	int64_t tokens = 0;
	for (auto _ : state) {
		Reader reader(text.c_str(), (int)text.size(), "bench", flags | LEXER_NOFATALERRORS);
		kuToken token;
		while (reader.ReadToken(&token)) {
			tokens++;
		}
		benchmark::DoNotOptimize(token);
		// an error ends the reading early: the row measured only part of the text
		if (!reader.EndOfFile()) {
			state.SkipWithError("reading stopped before the end of the text");
			return;
		}
	}
	state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)text.size());
	state.counters["tokens"] = benchmark::Counter((double)tokens, benchmark::Counter::kIsRate);
}

void StdParsePreprocessorText(benchmark::State& state) {
	ReadAllTokens<kuLexer>(state, LEXER_ALLOWPATHNAMES);
}
BENCHMARK(StdParsePreprocessorText)->Unit(benchmark::kMillisecond);

void KuParsePreprocessorText(benchmark::State& state) {
	ReadAllTokens<kuParser>(state, LEXER_ALLOWPATHNAMES);
}
BENCHMARK(KuParsePreprocessorText)->Unit(benchmark::kMillisecond);

const kuBenchAims aims("memcpy of the same bytes (LexDeclarations), the lexer alone (ParsePreprocessorText)", {});

}  // namespace
