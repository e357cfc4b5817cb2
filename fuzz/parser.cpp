// Preprocesses arbitrary text with arbitrary flags, then runs the token
// interface over what is left. The buffer has no terminating zero.

#include "kulib/Parser.h"

#include <vector>

#include "fuzz/support/Fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	const KuFuzzInput input;
	if (size < 2) {
		return 0;
	}
	const int flags = (data[0] | (data[1] << 8)) & 0x3fff;
	std::vector<char> text(data + 2, data + size);
	const char* ptr = text.empty() ? "" : text.data();
	try {
		kuParser parser(flags | LEXER_NOFATALERRORS);
		parser.LoadMemory(ptr, (int)text.size(), "fuzz");
		parser.AddBuiltinDefines();
		kuToken token;
		kuStr out;
		float m[4];
		int step = data[0];
		int cleanReads = 0;
		while (!parser.EndOfFile()) {
			switch (step++ % 8) {
				case 0:
					parser.ParseInt();
					break;
				case 1:
					parser.ParseFloat();
					break;
				case 2:
					parser.ParseBracedSection(out, step % 3 - 1);
					break;
				case 3:
					parser.Parse2DMatrix(2, 2, m);
					break;
				case 4:
					parser.ParseRestOfLine(out);
					break;
				case 5:
					parser.CheckTokenType(TOKEN_NUMBER, NUMBER_INTEGER, &token);
					break;
				case 6:
					// A clean read preprocesses the marked text again, up to the whole text with all its
					// expansions: one per input is enough, more only repeat bounded work.
					parser.GetStringFromMarker(out, (step & 1) != 0 && cleanReads++ < 1);
					parser.SetMarker();
					break;
				case 7:
					parser.SkipBracedSection();
					break;
			}
			if (!parser.ReadToken(&token)) {
				break;
			}
		}
		while (parser.ReadToken(&token)) {
		}
	} catch (kuException&) {
	} catch (const kuTestFatalError& fatal) {
		KuFuzzAcceptFatal(fatal, {});  // bad input is never fatal here
	}
	// The default mode, where the first error ends the read.
	try {
		kuParser parser(ptr, (int)text.size(), "fuzz", flags & ~(LEXER_NOERRORS | LEXER_NOFATALERRORS));
		kuToken token;
		while (parser.ReadToken(&token)) {
		}
	} catch (kuException&) {
	} catch (const kuTestFatalError& fatal) {
		KuFuzzAcceptFatal(fatal, {});  // bad input is never fatal here
	}
	return 0;
}
