#ifndef KULIB_TOKENREADER_H
#define KULIB_TOKENREADER_H

// The expect, check, skip and parse operations that the lexer and the parser share. Reader is
// kuLexer or kuParser: it gives ReadToken, Error, Warning and the members these call back. Where
// the two differ, the caller passes the difference in:
// - giveBack(token): returns the token just read to the stream (the lexer rewinds, the parser
//   pushes it back);
// - punctuationText(id): the text of a punctuation number in the table the reader uses.
// Internal to the text readers; callers use the members of kuLexer and kuParser.

#include <cstdint>

#include "kulib/Str.h"
#include "kulib/Token.h"

namespace kuTokenReader {

// Makes room for extra more characters, at least doubling the buffer, so that a text built
// piece by piece (long lines, braced sections, joined strings) is copied a bounded number of times.
inline void Reserve(kuStr& s, int extra) {
	if (s.IsStatic() || extra < 0) {
		return;
	}
	const int64_t need = (int64_t)s.Length() + extra + 1;
	if (need <= s.GetAlloced()) {
		return;
	}
	int64_t grown = (int64_t)s.GetAlloced() * 2;
	if (grown < need) {
		grown = need;
	}
	const int64_t limit = 0x7fffffff - 1024;  // what a string can hold
	s.EnsureAlloced((int)(grown < limit ? grown : (need < limit ? need : limit)));
}

template <class Reader>
bool ExpectTokenString(Reader& r, const char* string) {
	kuToken token;
	if (!r.ReadToken(&token)) {
		r.Error("couldn't find expected '%s'", string);
		return false;
	}
	if (token != string) {
		r.Error("expected '%s' but found '%s'", string, token.c_str());
		return false;
	}
	return true;
}

inline const char* TypeWord(int type) {
	switch (type) {
		case TOKEN_STRING:
			return "string";
		case TOKEN_LITERAL:
			return "literal";
		case TOKEN_NUMBER:
			return "number";
		case TOKEN_NAME:
			return "name";
		case TOKEN_PUNCTUATION:
			return "punctuation";
		default:
			return "unknown type";
	}
}

// "decimal integer" for NUMBER_DECIMAL | NUMBER_INTEGER: one base word, then the kind words.
inline kuStr NumberKindWords(int subtype) {
	kuStr str;
	if (subtype & NUMBER_DECIMAL) {
		str = "decimal ";
	}
	if (subtype & NUMBER_HEX) {
		str = "hex ";
	}
	if (subtype & NUMBER_OCTAL) {
		str = "octal ";
	}
	if (subtype & NUMBER_BINARY) {
		str = "binary ";
	}
	if (subtype & NUMBER_UNSIGNED) {
		str += "unsigned ";
	}
	if (subtype & NUMBER_LONG) {
		str += "long ";
	}
	if (subtype & NUMBER_FLOAT) {
		str += "float ";
	}
	if (subtype & NUMBER_INTEGER) {
		str += "integer ";
	}
	str.StripTrailing(' ');
	return str;
}

template <class Reader, class PunctuationText>
bool ExpectTokenType(Reader& r, int type, int subtype, kuToken* token, PunctuationText punctuationText) {
	if (!r.ReadToken(token)) {
		r.Error("couldn't read expected token");
		return false;
	}
	if (token->type != type) {
		r.Error("expected a %s but found '%s'", TypeWord(type), token->c_str());
		return false;
	}
	if (token->type == TOKEN_NUMBER) {
		if ((token->subtype & subtype) != subtype) {
			const kuStr str = NumberKindWords(subtype);
			r.Error("expected %s but found '%s'", str.c_str(), token->c_str());
			return false;
		}
	} else if (token->type == TOKEN_PUNCTUATION) {
		if (subtype < 0) {
			r.Error("BUG: wrong punctuation subtype");
			return false;
		}
		if (token->subtype != subtype) {
			r.Error("expected '%s' but found '%s'", punctuationText(subtype), token->c_str());
			return false;
		}
	}
	return true;
}

template <class Reader>
bool ExpectAnyToken(Reader& r, kuToken* token) {
	if (!r.ReadToken(token)) {
		r.Error("couldn't read expected token");
		return false;
	}
	return true;
}

inline bool IsOfType(const kuToken& tok, int type, int subtype) {
	return tok.type == type && (tok.subtype & subtype) == subtype;
}

template <class Reader, class GiveBack>
bool CheckTokenString(Reader& r, const char* string, GiveBack giveBack) {
	kuToken tok;
	if (!r.ReadToken(&tok)) {
		return false;
	}
	if (tok == string) {
		return true;
	}
	giveBack(tok);
	return false;
}

template <class Reader, class GiveBack>
bool CheckTokenType(Reader& r, int type, int subtype, kuToken* token, GiveBack giveBack) {
	kuToken tok;
	if (!r.ReadToken(&tok)) {
		return false;
	}
	if (IsOfType(tok, type, subtype)) {
		*token = tok;
		return true;
	}
	giveBack(tok);
	return false;
}

template <class Reader, class GiveBack>
bool PeekTokenString(Reader& r, const char* string, GiveBack giveBack) {
	kuToken tok;
	if (!r.ReadToken(&tok)) {
		return false;
	}
	giveBack(tok);
	return tok == string;
}

template <class Reader, class GiveBack>
bool PeekTokenType(Reader& r, int type, int subtype, kuToken* token, GiveBack giveBack) {
	kuToken tok;
	if (!r.ReadToken(&tok)) {
		return false;
	}
	giveBack(tok);
	if (IsOfType(tok, type, subtype)) {
		*token = tok;
		return true;
	}
	return false;
}

template <class Reader>
bool SkipUntilString(Reader& r, const char* string) {
	kuToken token;
	while (r.ReadToken(&token)) {
		if (token == string) {
			return true;
		}
	}
	return false;
}

template <class Reader, class GiveBack>
bool SkipRestOfLine(Reader& r, GiveBack giveBack) {
	kuToken token;
	while (r.ReadToken(&token)) {
		if (token.linesCrossed) {
			giveBack(token);
			return true;
		}
	}
	return false;
}

// Braces inside strings do not count.
template <class Reader>
bool SkipBracedSection(Reader& r, bool parseFirstBrace) {
	kuToken token;
	int depth = parseFirstBrace ? 0 : 1;
	do {
		if (!r.ReadToken(&token)) {
			return false;
		}
		if (token.type == TOKEN_PUNCTUATION) {
			if (token == "{") {
				depth++;
			} else if (token == "}") {
				depth--;
			}
		}
	} while (depth);
	return true;
}

template <class Reader>
int ParseInt(Reader& r) {
	kuToken token;
	if (!r.ReadToken(&token)) {
		r.Error("couldn't read expected integer");
		return 0;
	}
	if (token.type == TOKEN_PUNCTUATION && token == "-") {
		r.ExpectTokenType(TOKEN_NUMBER, NUMBER_INTEGER, &token);
		// Negated in unsigned arithmetic: the smallest integer stays itself.
		return (int)(0u - (unsigned int)token.IntValue());
	}
	if (token.type != TOKEN_NUMBER) {
		r.Error("expected integer value, found '%s'", token.c_str());
		return 0;
	}
	return token.IntValue();
}

template <class Reader>
bool ParseBool(Reader& r) {
	kuToken token;
	if (!r.ExpectTokenType(TOKEN_NUMBER, 0, &token)) {
		r.Error("couldn't read expected boolean");
		return false;
	}
	return token.IntValue() != 0;
}

// With errorFlag the problems are warnings and set the flag; the sign's number is always expected
// through Error.
template <class Reader>
float ParseFloat(Reader& r, bool* errorFlag) {
	kuToken token;
	if (errorFlag) {
		*errorFlag = false;
	}
	if (!r.ReadToken(&token)) {
		if (errorFlag) {
			r.Warning("couldn't read expected floating point number");
			*errorFlag = true;
		} else {
			r.Error("couldn't read expected floating point number");
		}
		return 0;
	}
	if (token.type == TOKEN_PUNCTUATION && token == "-") {
		r.ExpectTokenType(TOKEN_NUMBER, 0, &token);
		return -token.FloatValue();
	}
	if (token.type != TOKEN_NUMBER) {
		if (errorFlag) {
			r.Warning("expected float value, found '%s'", token.c_str());
			*errorFlag = true;
		} else {
			r.Error("expected float value, found '%s'", token.c_str());
		}
		return 0;
	}
	return token.FloatValue();
}

// A failed number stores 0 and reading goes on; only a missing parenthesis fails.
template <class Reader>
bool Parse1DMatrix(Reader& r, int x, float* m) {
	if (!r.ExpectTokenString("(")) {
		return false;
	}
	for (int i = 0; i < x; i++) {
		m[i] = r.ParseFloat();
	}
	return r.ExpectTokenString(")");
}

template <class Reader>
bool Parse2DMatrix(Reader& r, int y, int x, float* m) {
	if (!r.ExpectTokenString("(")) {
		return false;
	}
	for (int i = 0; i < y; i++) {
		if (!r.Parse1DMatrix(x, m + i * x)) {
			return false;
		}
	}
	return r.ExpectTokenString(")");
}

template <class Reader>
bool Parse3DMatrix(Reader& r, int z, int y, int x, float* m) {
	if (!r.ExpectTokenString("(")) {
		return false;
	}
	for (int i = 0; i < z; i++) {
		if (!r.Parse2DMatrix(y, x, m + i * x * y)) {
			return false;
		}
	}
	return r.ExpectTokenString(")");
}

// The texts of the line's tokens joined by single blanks; the next line's first token goes back.
template <class Reader, class GiveBack>
const char* ParseRestOfLine(Reader& r, kuStr& out, GiveBack giveBack) {
	kuToken token;
	out.Empty();
	while (r.ReadToken(&token)) {
		if (token.linesCrossed) {
			giveBack(token);
			break;
		}
		Reserve(out, token.Length() + 1);
		if (out.Length()) {
			out += " ";
		}
		out += token;
	}
	return out.c_str();
}

}  // namespace kuTokenReader

#endif
