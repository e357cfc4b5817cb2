// Arbitrary text as a view-notes file, read entry by entry as the notes
// command steps through it until the reader stops.

#include "game/ViewNotes.h"

#include <vector>

#include "fuzz/support/Fuzz.h"
#include "kulib/Lexer.h"
#include "kulib/math/Matrix.h"
#include "kulib/math/Vector.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	KuFuzzReset();
	if (size > (1 << 16)) {
		return 0;
	}
	std::vector<char> text(data, data + size);
	kuLexer src(VIEWNOTES_LEXER_FLAGS);
	src.LoadMemory(text.empty() ? "" : text.data(), static_cast<int>(text.size()), "viewnotes");
	kuVec3 origin;
	kuMat3 axis;
	// every entry takes at least one token of its own: the walk ends within the text
	int entries = 0;
	while (ReadViewNote(src, origin, axis)) {
		entries++;
		KuFuzzCheck(entries <= static_cast<int>(size));
	}
	src.FreeSource();
	KuFuzzCheck(!src.HasSource());
	return 0;
}
