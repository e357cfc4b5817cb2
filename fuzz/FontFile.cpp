// Arbitrary bytes as a font file: a file that is refused leaves a font that
// stands in for the default one; a file that loads is measured at every code
// point it names and at a few it does not, and each glyph's sheet
// coordinates stay finite.

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "framework/decls/DeclManager.h"
#include "framework/files/FileSystem.h"
#include "fuzz/support/Fuzz.h"
#include "renderer/Font.h"
#include "renderer/images/Image.h"

namespace {

void Check(bool ok) {
	if (!ok) {
		abort();
	}
}

// A one-glyph default font, so a refused file has something to stand in for it.
void WriteDefaultFont() {
	const uint8_t font[] = {'k', 'u', 'f', 42, 0, 48, 0, 40, 0xFF, 0xF6, 0, 1, 10,
	                        20,  20,  1,   12, 0, 3,  0, 4,  0,    '*',  0, 0, 0};
	Check(fileSystem->WriteFile("newfonts/Arial_Narrow/48.dat", font, sizeof(font), "fs_basepath") ==
	      (int)sizeof(font));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	KuFuzzReset();
	if (size > (1 << 20)) {
		return 0;
	}
	static bool started = false;
	if (!started) {
		WriteDefaultFont();
		declManager->Init();
		atexit([] {
			declManager->Shutdown();
			globalImages->Shutdown();
		});
		started = true;
	}
	Check(fileSystem->WriteFile("newfonts/fuzz/48.dat", data, (int)size, "fs_basepath") == (int)size);
	kuFont* font = R_RegisterFont("fuzz");
	const kuFont* data_ = font->GetAlias() != nullptr ? font->GetAlias() : font;
	// the code points as the file lists them, wherever the file holds enough bytes
	std::vector<uint32_t> probes = {0, 'A', '*', 127, 128, 0xFFFFFFFFu};
	if (size >= 12) {
		const int n = (data[10] << 8) | data[11];
		for (int i = 0; i < n && 12 + n * 10 + i * 4 + 4 <= (int)size && i < 4096; i++) {
			uint32_t c;
			memcpy(&c, data + 12 + n * 10 + i * 4, 4);
			probes.push_back(c);
		}
	}
	for (uint32_t c : probes) {
		if (font->GetAlias() == nullptr) {
			const int index = font->GetGlyphIndex(c);
			Check(index >= -1 && index < 32768);
		}
		scaledGlyphInfo_t info;
		data_->GetScaledGlyph(0.5f, c, info);
		Check(std::isfinite(info.s1) && std::isfinite(info.t1) && std::isfinite(info.s2) && std::isfinite(info.t2));
		Check(font->GetGlyphWidth(1, c) == data_->GetGlyphWidth(1, c));
	}
	Check(std::isfinite(font->GetLineHeight(0.25f)) && std::isfinite(font->GetMaxCharWidth(1)));
	R_ResetFonts();
	return 0;
}
