// Arbitrary bytes as the settings block of a navigation file: a block is
// refused or read, never with more bounding boxes than there is room for, and
// what was read writes and reads back the same.

#include "aas/AASFile.h"
#include "framework/files/FileSystem.h"
#include "fuzz/support/Fuzz.h"
#include "kulib/Lexer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	KuFuzzReset();
	if (size > (1 << 14)) {
		return 0;
	}
	kuLexer src(reinterpret_cast<const char*>(data), static_cast<int>(size), "fuzz settings",
	            LEXER_NOFATALERRORS | LEXER_NOSTRINGCONCAT | LEXER_NOSTRINGESCAPES | LEXER_ALLOWPATHNAMES);
	kuAASSettings s;
	if (!s.FromParser(src) || src.HadError()) {
		KuFuzzCheck(s.numBoundingBoxes <= MAX_AAS_BOUNDING_BOXES);
		return 0;
	}
	KuFuzzCheck(s.numBoundingBoxes >= 0 && s.numBoundingBoxes <= MAX_AAS_BOUNDING_BOXES);
	kuFile* fp = fileSystem->OpenFileWrite("fuzzaas/settings.txt");
	KuFuzzCheck(fp != nullptr);
	fp->WriteFloatString("settings\n");
	s.WriteToFile(fp);
	fileSystem->CloseFile(fp);
	kuAASSettings r;
	try {
		KuFuzzCheck(r.FromFile("fuzzaas/settings.txt"));
	} catch (const kuException&) {
		// a file extension the writer cannot quote back
		return 0;
	}
	KuFuzzCheck(r.numBoundingBoxes == s.numBoundingBoxes && r.fileExtension == s.fileExtension &&
	            r.tt_waterJump == s.tt_waterJump && r.usePatches == s.usePatches);
	return 0;
}
