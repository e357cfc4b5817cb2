// Arbitrary bytes as a recorded camera path. The reader either stops with the
// lexer's error or gives a path of at least one frame, a rate of at least one
// frame a second and no more cuts than frames, each inside the path.

#include "fuzz/support/Fuzz.h"
#include "game/world/Camera.h"
#include "kulib/Lexer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	KuFuzzReset();
	if (size > (1 << 16)) {
		return 0;
	}
	kuLexer parser(reinterpret_cast<const char*>(data), static_cast<int>(size), "fuzz.md5camera",
	               LEXER_NOSTRINGCONCAT | LEXER_NOSTRINGESCAPES | LEXER_ALLOWPATHNAMES);
	int rate = 0;
	kuList<int> cuts;
	kuList<cameraFrame_t> frames;
	try {
		kuCameraAnim::ParseCameraFile(parser, rate, cuts, frames);
	} catch (const kuException&) {
		return 0;
	}
	KuFuzzCheck(frames.Num() >= 1 && rate >= 1 && cuts.Num() <= frames.Num());
	for (int i = 0; i < cuts.Num(); i++) {
		KuFuzzCheck(cuts[i] >= 1 && cuts[i] < frames.Num());
	}
	return 0;
}
