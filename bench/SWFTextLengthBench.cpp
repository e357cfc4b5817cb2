// Widths of edit texts as menus and hit testing ask for them: an unbound text
// served from its cached width against the same text measured afresh each
// time (its cache cleared, as a text assignment does), over a short label and
// a long dialog line. After the table it prints each cached time over the
// fresh one.

#include <benchmark/benchmark.h>

#include <vector>

#include "bench/support/RatioReporter.h"
#include "framework/decls/DeclManager.h"
#include "framework/files/FileSystem.h"
#include "renderer/Font.h"
#include "renderer/images/Image.h"
#include "swf/SWF.h"
#include "swf/SWFText.h"
#include "tests/support/TestCommon.h"

namespace {

// Printable ASCII, every glyph 10 pixels wide at scale 1.
void WriteFont() {
	std::vector<uint8_t> out = {'k', 'u', 'f', 42, 0, 48, 0, 40, 0xFF, 0xF6, 0, 95};
	for (int i = 0; i < 95; i++) {
		const uint8_t glyph[10] = {8, 8, 8, 0, 10, 0, 0, 0, 0, 0};
		out.insert(out.end(), glyph, glyph + 10);
	}
	for (uint32_t c = 32; c < 127; c++) {
		const uint8_t* p = reinterpret_cast<const uint8_t*>(&c);
		out.insert(out.end(), p, p + 4);
	}
	fileSystem->WriteFile("newfonts/benchtext/48.dat", out.data(), static_cast<int>(out.size()), "fs_basepath");
}

const char* TextOf(int64_t which) {
	return which == 0 ? "Options" : "The reactor core is unstable: reach the control room before the shutdown ends.";
}

struct benchField_t {
	kuSWF swf{"bench_textlength"};
	kuSWFEditText def;
	kuSWFTextInstance field;

	explicit benchField_t(int64_t which) {
		swf.AddDictionaryEntry(1, SWF_DICT_FONT)->font->engineFont = R_RegisterFont("benchtext");
		def.fontID = 1;
		def.fontHeight = 480;
		def.flags = SWF_ET_AUTOSIZE;
		field.Init(&def, &swf);
		field.SetText(TextOf(which));
	}
};

void KuTextLength(benchmark::State& state) {
	benchField_t b(state.range(0));
	for (auto _ : state) {
		benchmark::DoNotOptimize(b.field.GetTextLength());
	}
}
BENCHMARK(KuTextLength)->Arg(0)->Arg(1);

void StdTextLength(benchmark::State& state) {
	benchField_t b(state.range(0));
	for (auto _ : state) {
		b.field.lengthCalculated = false;
		benchmark::DoNotOptimize(b.field.GetTextLength());
	}
}
BENCHMARK(StdTextLength)->Arg(0)->Arg(1);

}  // namespace

int main(int argc, char** argv) {
	kuTestStartServices();
	WriteFont();
	declManager->Init();
	const int result = kuBenchRatioMain(argc, argv, "cached width time / fresh measure time:", 20);
	R_ResetFonts();
	declManager->Shutdown();
	globalImages->Shutdown();
	kuTestStopServices();
	return result;
}
