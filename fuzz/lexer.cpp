// Lexes arbitrary bytes with arbitrary flags, then runs the structured
// readers over the same text. The buffer has no terminating zero, so any read
// past its end shows up under the address sanitizer.

#include "kulib/Lexer.h"

#include <cstring>
#include <vector>

#include "fuzz/support/Fuzz.h"

namespace {

void ReadAll(kuLexer& lex) {
	kuToken token;
	while (lex.ReadToken(&token)) {
		token.IntValue();
		token.DoubleValue();
	}
}

void Structured(kuLexer& lex, uint8_t which) {
	kuStr out;
	kuToken token;
	float m[8];
	bool error;
	while (!lex.EndOfFile()) {
		const int before = lex.GetLastWhiteSpaceEnd();
		switch (which++ % 12) {
			case 0:
				lex.ParseInt();
				break;
			case 1:
				lex.ParseFloat(&error);
				break;
			case 2:
				lex.ParseBool();
				break;
			case 3:
				lex.Parse2DMatrix(2, 2, m);
				break;
			case 4:
				lex.ParseBracedSection(out);
				break;
			case 5:
				lex.ParseBracedSectionExact(out, (int)(which % 3) - 1);
				break;
			case 6:
				lex.ParseRestOfLine(out);
				break;
			case 7:
				lex.ParseCompleteLine(out);
				break;
			case 8:
				lex.SkipBracedSection(which & 1);
				break;
			case 9:
				lex.ReadRestOfLine(out);
				break;
			case 10:
				lex.CheckTokenType(TOKEN_NUMBER, NUMBER_INTEGER, &token);
				break;
			case 11:
				lex.GetLastWhiteSpace(out);
				break;
		}
		// Every reader that cannot consume anything leaves the position; make progress anyway.
		if (!lex.ReadToken(&token) && lex.GetLastWhiteSpaceEnd() == before) {
			break;
		}
	}
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	KuFuzzReset();
	if (size < 2) {
		return 0;
	}
	// Two bytes of flags; the parser-only bits make no difference here.
	const int flags = (data[0] | (data[1] << 8)) & 0x3fff;
	std::vector<char> text(data + 2, data + size);
	const char* ptr = text.empty() ? "" : text.data();
	try {
		kuLexer lex(flags);
		lex.LoadMemory(ptr, (int)text.size(), "fuzz");
		ReadAll(lex);
		lex.Reset();
		Structured(lex, data[0]);
	} catch (kuException&) {
	} catch (const kuTestFatalError& fatal) {
		KuFuzzAcceptFatal(fatal, {});  // bad input is never fatal here
	}
	// The same text in the default mode, where the first error ends the read.
	try {
		kuLexer lex(ptr, (int)text.size(), "fuzz", flags & ~(LEXER_NOERRORS | LEXER_NOFATALERRORS));
		ReadAll(lex);
	} catch (kuException&) {
	} catch (const kuTestFatalError& fatal) {
		KuFuzzAcceptFatal(fatal, {});  // bad input is never fatal here
	}
	return 0;
}
