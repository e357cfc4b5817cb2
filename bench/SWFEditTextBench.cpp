// Drawing a long wrapped edit text (a dialog paragraph over many lines, every
// glyph a quad) against measuring the same text with GetTextLength, its cache
// cleared each time. The 2D calls go to a recording interface that keeps
// nothing. After the table it prints the drawing's time over the measure's.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/support/RatioReporter.h"
#include "framework/decls/DeclManager.h"
#include "framework/files/FileSystem.h"
#include "renderer/Font.h"
#include "renderer/images/Image.h"
#include "swf/SWF.h"
#include "swf/SWFText.h"
#include "swf/tests/SWFRecordingGui.h"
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
	fileSystem->WriteFile("newfonts/benchedit/48.dat", out.data(), static_cast<int>(out.size()), "fs_basepath");
}

std::string Paragraph() {
	std::string text;
	for (int i = 0; i < 12; i++) {
		text += "The reactor core is unstable: reach the control room before the shutdown ends. ";
	}
	return text;
}

struct benchField_t {
	kuSWF swf{"bench_edittext"};
	kuSWFEditText def;
	kuSWFTextInstance field;

	benchField_t() {
		swf.AddDictionaryEntry(1, SWF_DICT_FONT)->font->engineFont = R_RegisterFont("benchedit");
		def.fontID = 1;
		def.fontHeight = 480;
		def.flags = SWF_ET_MULTILINE | SWF_ET_WORDWRAP;
		def.bounds.br = kuVec2(400.0f, 4000.0f);
		field.Init(&def, &swf);
		field.SetText(Paragraph().c_str());
	}
};

void KuWrappedField(benchmark::State& state) {
	benchField_t b;
	kuSWFRecordingGui gui;
	gui.record = false;
	for (auto _ : state) {
		b.swf.RenderEditText(&gui, &b.field, swfRenderState_t());
	}
}
BENCHMARK(KuWrappedField);

void StdWrappedField(benchmark::State& state) {
	benchField_t b;
	for (auto _ : state) {
		b.field.lengthCalculated = false;
		benchmark::DoNotOptimize(b.field.GetTextLength());
	}
}
BENCHMARK(StdWrappedField);

}  // namespace

int main(int argc, char** argv) {
	kuTestStartServices();
	WriteFont();
	declManager->Init();
	const int result = kuBenchRatioMain(argc, argv, "drawing the wrapped field / measuring its text:", 16);
	R_ResetFonts();
	declManager->Shutdown();
	globalImages->Shutdown();
	kuTestStopServices();
	return result;
}
