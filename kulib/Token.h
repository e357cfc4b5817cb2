#ifndef KULIB_TOKEN_H
#define KULIB_TOKEN_H

// kuToken: one token of a text, its classification, where it stood in the
// source and, for numbers, the values computed once from its text.

#include "kulib/Str.h"

// Token types.
#define TOKEN_STRING 1   // double-quoted, quotes removed, escapes resolved
#define TOKEN_LITERAL 2  // single-quoted, quotes removed, escapes resolved
#define TOKEN_NUMBER 3
#define TOKEN_NAME 4
#define TOKEN_PUNCTUATION 5

// Number subtype bits.
#define NUMBER_INTEGER 0x00001
#define NUMBER_DECIMAL 0x00002
#define NUMBER_HEX 0x00004
#define NUMBER_OCTAL 0x00008
#define NUMBER_BINARY 0x00010
#define NUMBER_LONG 0x00020
#define NUMBER_UNSIGNED 0x00040
#define NUMBER_FLOAT 0x00080
#define NUMBER_SINGLE 0x00100
#define NUMBER_DOUBLE 0x00200
#define NUMBER_EXTENDED 0x00400
#define NUMBER_INFINITE 0x00800
#define NUMBER_INDEFINITE 0x01000
#define NUMBER_NAN 0x02000
#define NUMBER_IPADDRESS 0x04000
#define NUMBER_IPPORT 0x08000
#define NUMBER_VALUESVALID 0x10000

// A name that must never be expanded as a macro.
#define TOKENFLAG_RECURSIVE_DEFINE 1

class kuToken : public kuStr {
	friend class kuParser;
	friend class kuLexer;

public:
	int type = 0;
	// String and name: the length; literal: the first character; number: the NUMBER_* bits;
	// punctuation: its number in the table.
	int subtype = 0;
	int line = 0;
	int linesCrossed = 0;  // line breaks between the previous token and this one
	int flags = 0;

	kuToken() {}
	kuToken(const kuToken& token) = default;
	kuToken& operator=(const kuToken& token) = default;
	kuToken& operator=(const char* text) {
		kuStr::operator=(text);
		return *this;
	}
	kuToken& operator=(const kuStr& text) {
		kuStr::operator=(text);
		return *this;
	}

	// 0 for tokens that are not numbers. The text is converted once, on the first request.
	double DoubleValue();
	float FloatValue() { return (float)DoubleValue(); }
	int IntValue();

	// Makes intValue and floatValue from the text and the subtype bits.
	void NumberValue();
	// For tokens kept away from their source.
	void ClearTokenWhiteSpace() {
		whiteSpaceStart = nullptr;
		whiteSpaceEnd = nullptr;
		linesCrossed = 0;
	}
	unsigned int intValue = 0;
	double floatValue = 0.0;
	const char* whiteSpaceStart = nullptr;  // into the source buffer, valid while it is loaded
	const char* whiteSpaceEnd = nullptr;
	kuToken* next = nullptr;  // list link, not owned

private:
	// Appends without terminating; the lexer terminates once the token is complete.
	void AppendDirty(const char a) {
		if (len + 2 > GetAlloced()) {
			// Doubling: a long string or name is copied a bounded number of times while read.
			EnsureAlloced(len < 0x3fffff00 ? 2 * len + 2 : len + 2, true);
		}
		data[len++] = a;
	}
	void Terminate() { data[len] = '\0'; }

	int expansionDepth = 0;  // macro expansions that produced this token; bounds indirect recursion
};

inline double kuToken::DoubleValue() {
	if (type != TOKEN_NUMBER) {
		return 0.0;
	}
	if (!(subtype & NUMBER_VALUESVALID)) {
		NumberValue();
	}
	return floatValue;
}

inline int kuToken::IntValue() {
	if (type != TOKEN_NUMBER) {
		return 0;
	}
	if (!(subtype & NUMBER_VALUESVALID)) {
		NumberValue();
	}
	return (int)intValue;
}

#endif
