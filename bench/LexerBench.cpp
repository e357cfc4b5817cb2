// Lexer throughput on a large generated declaration-like text: bytes and
// tokens per second.

#include <benchmark/benchmark.h>

#include <string>

#include "kulib/Lexer.h"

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

void LexDeclarations(benchmark::State& state) {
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
BENCHMARK(LexDeclarations)->Unit(benchmark::kMillisecond);

}  // namespace
