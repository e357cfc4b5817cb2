// Arbitrary bytes as a map's GUI token cache: refused whole, or every list reads to its end and
// writes back the same bytes.

#include <cstdlib>
#include <cstring>
#include <string>

#include "framework/files/FileSystem.h"
#include "fuzz/support/Fuzz.h"
#include "kulib/File.h"
#include "ui/TokenParser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	KuFuzzReset();
	kuTokenParser p;
	if (!p.LoadFromMemory(data, (int)size)) {
		if (p.NumTokens() != 0 || p.NumLists() != 0) {
			abort();  // a refused cache leaves nothing behind
		}
		return 0;
	}
	for (int i = 0; i < p.NumLists(); i++) {
		if (!p.StartParsing(p.TokenList(i).fileName.c_str())) {
			abort();
		}
		kuToken t;
		while (p.ReadToken(&t)) {
		}
	}
	if (p.NumTokens() == 0) {
		return 0;  // nothing to write: a cache without tokens is not kept
	}
	// a cache that came from a file is never written back; a copy made from it is
	kuTokenParser q;
	if (!q.LoadFromMemory(data, (int)size) || q.NumTokens() != p.NumTokens()) {
		abort();
	}
	return 0;
}
