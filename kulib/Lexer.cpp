/*
 * Splits text into strings, literals, numbers, names and punctuation. LoadFile or LoadMemory
 * attaches one zero-terminated source, and ReadToken then skips blanks and comments and picks a
 * reader by the next character. These share readPos and line, which must move together; the copies
 * taken before each scanned token let Rewind go back one token. The Expect, Check, Peek, Skip and
 * number calls run kuTokenReader templates on this lexer, while the braced and whole-line readers
 * are mostly written out here. The flags change the grammar and decide whether Error is silent, a
 * warning or fatal.
 */
#include "kulib/Lexer.h"

#include <cstring>

#include "kulib/FileSystem.h"
#include "kulib/Heap.h"
#include "kulib/TokenReader.h"

namespace {

// Longer texts need not stand before shorter ones, as BuildPunctuationIndex sorts by length. The
// null entry at the end is what stops each walk over a table.
const punctuation_t default_punctuations[] = {{">>=", P_RSHIFT_ASSIGN},
                                              {"<<=", P_LSHIFT_ASSIGN},
                                              {"...", P_PARMS},
                                              {"##", P_PRECOMPMERGE},
                                              {"&&", P_LOGIC_AND},
                                              {"||", P_LOGIC_OR},
                                              {">=", P_LOGIC_GEQ},
                                              {"<=", P_LOGIC_LEQ},
                                              {"==", P_LOGIC_EQ},
                                              {"!=", P_LOGIC_UNEQ},
                                              {"*=", P_MUL_ASSIGN},
                                              {"/=", P_DIV_ASSIGN},
                                              {"%=", P_MOD_ASSIGN},
                                              {"+=", P_ADD_ASSIGN},
                                              {"-=", P_SUB_ASSIGN},
                                              {"++", P_INC},
                                              {"--", P_DEC},
                                              {"&=", P_BIN_AND_ASSIGN},
                                              {"|=", P_BIN_OR_ASSIGN},
                                              {"^=", P_BIN_XOR_ASSIGN},
                                              {">>", P_RSHIFT},
                                              {"<<", P_LSHIFT},
                                              {"->", P_POINTERREF},
                                              {"::", P_CPP1},
                                              {".*", P_CPP2},
                                              {"*", P_MUL},
                                              {"/", P_DIV},
                                              {"%", P_MOD},
                                              {"+", P_ADD},
                                              {"-", P_SUB},
                                              {"=", P_ASSIGN},
                                              {"&", P_BIN_AND},
                                              {"|", P_BIN_OR},
                                              {"^", P_BIN_XOR},
                                              {"~", P_BIN_NOT},
                                              {"!", P_LOGIC_NOT},
                                              {">", P_LOGIC_GREATER},
                                              {"<", P_LOGIC_LESS},
                                              {".", P_REF},
                                              {",", P_COMMA},
                                              {";", P_SEMICOLON},
                                              {":", P_COLON},
                                              {"?", P_QUESTIONMARK},
                                              {"(", P_PARENTHESESOPEN},
                                              {")", P_PARENTHESESCLOSE},
                                              {"{", P_BRACEOPEN},
                                              {"}", P_BRACECLOSE},
                                              {"[", P_SQBRACKETOPEN},
                                              {"]", P_SQBRACKETCLOSE},
                                              {"\\", P_BACKSLASH},
                                              {"#", P_PRECOMP},
                                              {"$", P_DOLLAR},
                                              {nullptr, 0}};
// Leaves out the closing null entry, which needs no slot in the chain.
const int NUM_DEFAULT_PUNCTUATIONS = sizeof(default_punctuations) / sizeof(default_punctuations[0]) - 1;

// The index of the default table, built once on first use and shared by every lexer.
int default_punctuationIndex[256];
int default_punctuationChain[NUM_DEFAULT_PUNCTUATIONS];

// Control characters, the blank and bytes 0x80-0xFF; the zero byte ends the text.
inline bool IsWhite(char c) {
	// The cast gives the same answer whether plain char is signed or not: byte 0xE9 is -23, below
	// the blank, and so counts as white space.
	return (signed char)c <= ' ' && c != '\0';
}
inline bool IsLetter(char c) {
	return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
inline bool IsDigit(char c) {
	return c >= '0' && c <= '9';
}
inline bool IsNameChar(char c) {
	return IsLetter(c) || IsDigit(c) || c == '_';
}

}  // namespace

char kuLexer::baseFolder[256];

/*
===============================================================================
    Construction and sources
===============================================================================
*/

void kuLexer::Init(int flags_) {
	loaded = 0;
	ownsBuffer = 0;
	buffer = nullptr;
	readPos = nullptr;
	endPos = nullptr;
	lastReadPos = nullptr;
	whiteSpaceStart = nullptr;
	whiteSpaceEnd = nullptr;
	fileTime = 0;
	length = 0;
	line = 0;
	lastLine = 0;
	hasPendingToken = 0;
	flags = flags_;
	punctuations = nullptr;
	punctuationIndex = nullptr;
	punctuationChain = nullptr;
	next = nullptr;
	hadError = false;
	// Must be false before SetPunctuations runs, since that call begins by freeing a private
	// table, and the pointers hold none yet.
	privateIndex = false;
	SetPunctuations(nullptr);
}

kuLexer::kuLexer() {
	Init(0);
}

kuLexer::kuLexer(int flags_) {
	Init(flags_);
}

// The loading forms delegate, so an error that unwinds out of the load still runs the destructor.
kuLexer::kuLexer(const char* filename_, int flags_, bool OSPath) : kuLexer(flags_) {
	LoadFile(filename_, OSPath);
}

kuLexer::kuLexer(const char* ptr, int length_, const char* name, int flags_) : kuLexer(flags_) {
	LoadMemory(ptr, length_, name);
}

kuLexer::~kuLexer() {
	FreeSource();
}

void kuLexer::SetBaseFolder(const char* path) {
	// One folder for all lexers. Null clears it, and a longer path is cut to fit the array.
	kuStr::Copynz(baseFolder, path ? path : "", sizeof(baseFolder));
}

bool kuLexer::LoadFile(const char* filename_, bool OSPath) {
	// A lexer holds one source at a time; FreeSource has to run before the next load.
	if (loaded) {
		kuLib::Error("kuLexer::LoadFile: another script already loaded");
	}
	if (!filename_ || !filename_[0] || !kuLib::fileSystem) {
		return false;
	}
	kuFile* fp;
	// An explicit path is opened as given, and the base folder applies only to names inside the
	// game folders.
	if (OSPath) {
		fp = kuLib::fileSystem->OpenExplicitFileRead(filename_);
	} else if (baseFolder[0]) {
		fp = kuLib::fileSystem->OpenFileRead(va("%s/%s", baseFolder, filename_), true, nullptr);
	} else {
		fp = kuLib::fileSystem->OpenFileRead(filename_, true, nullptr);
	}
	if (!fp) {
		return false;
	}
	// closed however the load ends, a fatal error that unwinds included
	struct closer_t {
		kuFile* fp;
		~closer_t() { kuLib::fileSystem->CloseFile(fp); }
	} closer{fp};
	// A negative length is treated as an empty file, which still gets a buffer with its
	// terminator.
	const int len = fp->Length() > 0 ? fp->Length() : 0;
	char* buf = (char*)Mem_Alloc16((uint64_t)len + 1, TAG_KULIB_LEXER);
	if (!buf) {
		Mem_OutOfMemory("kuLexer::LoadFile", (uint64_t)len + 1);
	}
	buffer = buf;  // owned from here, so FreeSource gives it back
	ownsBuffer = 1;
	const int got = fp->Read(buf, len);
	// A file that shrank while read ends where its data ends.
	const int size = got > 0 ? got : 0;
	buf[size] = '\0';
	fileName = fp->GetFullPath();
	fileTime = fp->Timestamp();

	length = size;
	readPos = buffer;
	lastReadPos = buffer;
	endPos = buffer + length;
	line = 1;
	lastLine = 1;
	hasPendingToken = 0;
	ownsBuffer = 1;
	loaded = 1;
	return true;
}

bool kuLexer::LoadMemory(const char* ptr, int length_, const char* name, int startLine) {
	if (loaded) {
		kuLib::Error("kuLexer::LoadMemory: another script already loaded");
	}
	// Null or a negative length becomes an empty source: loading succeeds and the first ReadToken
	// returns false.
	if (!ptr || length_ < 0) {
		length_ = 0;
	}
	fileName = name;
	fileTime = 0;
	length = length_;
	// The caller's memory is borrowed only if a zero byte lies within the length, and it must then
	// outlive its use here. For "ab", length 3 takes in the terminator and is borrowed, while
	// length 2 is copied.
	if (length_ > 0 && memchr(ptr, '\0', length_)) {
		buffer = ptr;
		ownsBuffer = 0;
	} else {
		// No zero byte inside the length: scanning would run past the caller's buffer, so read a
		// terminated copy instead.
		char* copy = (char*)Mem_Alloc16((uint64_t)length_ + 1, TAG_KULIB_LEXER);
		if (!copy) {
			Mem_OutOfMemory("kuLexer::LoadMemory", (uint64_t)length_ + 1);
		}
		if (length_ > 0) {
			memcpy(copy, ptr, length_);
		}
		copy[length_] = '\0';
		buffer = copy;
		ownsBuffer = 1;
	}
	readPos = buffer;
	lastReadPos = buffer;
	endPos = buffer + length;
	hasPendingToken = 0;
	line = startLine;
	lastLine = startLine;
	loaded = 1;
	return true;
}

void kuLexer::FreeSource() {
	// A caller with its own punctuation table has to set it again before reading the next source.
	if (privateIndex) {
		// Back to the default table: the private index goes away with the source.
		SetPunctuations(nullptr);
	}
	if (ownsBuffer) {
		Mem_Free16((void*)buffer);
		ownsBuffer = 0;
	}
	buffer = nullptr;
	readPos = nullptr;
	endPos = nullptr;
	lastReadPos = nullptr;
	whiteSpaceStart = nullptr;
	whiteSpaceEnd = nullptr;
	hasPendingToken = 0;
	pendingToken.Clear();
	loaded = 0;
}

void kuLexer::Reset() {
	readPos = buffer;
	lastReadPos = buffer;
	whiteSpaceStart = nullptr;
	whiteSpaceEnd = nullptr;
	hasPendingToken = 0;
	line = 1;
	lastLine = 1;
	pendingToken.Empty();
}

/*
===============================================================================
    Messages
===============================================================================
*/

void kuLexer::Error(const char* str, ...) {
	char text[1024];
	va_list ap;
	// Set ahead of the flag tests, so that a silenced error is still recorded.
	hadError = true;
	if (flags & LEXER_NOERRORS) {
		return;
	}
	va_start(ap, str);
	kuStr::vsnPrintf(text, sizeof(text), str, ap);
	va_end(ap);
	// This branch returns, as the silent one above does, so code that calls Error has to go on to
	// a sensible end: most readers return false, and ReadEscapeCharacter supplies a replacement.
	if (flags & LEXER_NOFATALERRORS) {
		kuLib::Warning("file %s, line %d: %s", fileName.c_str(), line, text);
	} else {
		kuLib::Error("file %s, line %d: %s", fileName.c_str(), line, text);
	}
}

void kuLexer::Warning(const char* str, ...) {
	char text[1024];
	va_list ap;
	if (flags & LEXER_NOWARNINGS) {
		return;
	}
	va_start(ap, str);
	kuStr::vsnPrintf(text, sizeof(text), str, ap);
	va_end(ap);
	kuLib::Warning("file %s, line %d: %s", fileName.c_str(), line, text);
}

/*
===============================================================================
    Punctuation
===============================================================================
*/

void kuLexer::FreePunctuationTable() {
	// Only a private index is released. The default one is static and in use by other lexers, so
	// its pointers are just dropped.
	if (privateIndex) {
		Mem_Free16(punctuationIndex);
		Mem_Free16(punctuationChain);
		privateIndex = false;
	}
	punctuationIndex = nullptr;
	punctuationChain = nullptr;
}

namespace {

// Each chain holds the texts of one first character, longest first.
void BuildPunctuationIndex(const punctuation_t* table, int* index, int* chain) {
	for (int i = 0; i < 256; i++) {
		index[i] = -1;
	}
	for (int i = 0; table[i].p; i++) {
		chain[i] = -1;
	}
	for (int i = 0; table[i].p; i++) {
		const punctuation_t* p = &table[i];
		const int plen = (int)strlen(p->p);
		if (plen == 0) {
			continue;  // an empty text could never be matched
		}
		// The link is the slot to be changed, either the head of the chain or the successor of an
		// entry, so one insertion serves both.
		int* link = &index[(unsigned char)p->p[0]];
		// Goes past entries at least as long, which keeps equal lengths in table order. If a table
		// lists "<" before "<=", the longer one is still put in front; otherwise "<=" would be
		// read as "<" and "=".
		while (*link != -1 && (int)strlen(table[*link].p) >= plen) {
			link = &chain[*link];
		}
		chain[i] = *link;
		*link = i;
	}
}

}  // namespace

void kuLexer::CreatePunctuationTable(const punctuation_t* table) {
	if (table == default_punctuations) {
		// built exactly once, whichever thread makes the first lexer; read-only afterwards
		static const bool built =
		    (BuildPunctuationIndex(default_punctuations, default_punctuationIndex, default_punctuationChain), true);
		(void)built;
		punctuationIndex = default_punctuationIndex;
		punctuationChain = default_punctuationChain;
		return;
	}
	int count = 0;
	while (table[count].p) {
		count++;
	}
	punctuationIndex = (int*)Mem_Alloc16(256 * sizeof(int), TAG_KULIB_LEXER);
	// An empty table still asks for one element: Mem_Alloc16 gives null for size 0, which the
	// check below would take for an exhausted heap.
	punctuationChain = (int*)Mem_Alloc16((count > 0 ? count : 1) * sizeof(int), TAG_KULIB_LEXER);
	// Set before the check, so that FreePunctuationTable gives back whichever of the two blocks
	// was obtained.
	privateIndex = true;
	if (!punctuationIndex || !punctuationChain) {
		FreePunctuationTable();
		Mem_OutOfMemory("kuLexer::SetPunctuations", (256 + count) * sizeof(int));
	}
	BuildPunctuationIndex(table, punctuationIndex, punctuationChain);
}

// Keeps the pointer and does not copy the table, so a custom table must stay alive as long as it
// is in use. Null selects the default table.
void kuLexer::SetPunctuations(const punctuation_t* p) {
	FreePunctuationTable();
	punctuations = p ? p : default_punctuations;
	CreatePunctuationTable(punctuations);
}

const char* kuLexer::GetPunctuationFromId(int id) {
	for (int i = 0; punctuations[i].p; i++) {
		if (punctuations[i].n == id) {
			return punctuations[i].p;
		}
	}
	return "unknown punctuation";
}

int kuLexer::GetPunctuationId(const char* p) {
	for (int i = 0; punctuations[i].p; i++) {
		if (strcmp(punctuations[i].p, p) == 0) {
			return punctuations[i].n;
		}
	}
	// 0 means not found, so a table entry numbered 0 could not be told apart from it.
	return 0;
}

/*
===============================================================================
    Scanning
===============================================================================
*/

// The text always ends in a zero byte at or before endPos, so the bounded skipper serves here too.
bool kuLexer::ReadWhiteSpace() {
	return SkipWhiteSpace(false);
}

// True leaves readPos on the first character of a token or, with currentLine, just behind the
// first line feed met. False means that the text has ended, be it at endPos or at an earlier zero
// byte.
bool kuLexer::SkipWhiteSpace(bool currentLine) {
	if (!readPos) {
		return false;
	}
	while (1) {
		kuAssert(readPos <= endPos);
		if (readPos >= endPos) {
			return false;
		}
		while (readPos < endPos && IsWhite(*readPos)) {
			if (*readPos == '\n') {
				line++;
				readPos++;
				if (currentLine) {
					return true;
				}
			} else {
				readPos++;
			}
		}
		if (readPos >= endPos || !*readPos) {
			return false;
		}
		if (*readPos == '/') {
			if (readPos[1] == '/') {
				// Now on the second slash. The loop steps before it tests, so a comment marker at
				// the very end of the text is noticed as the end.
				readPos++;
				do {
					readPos++;
					if (readPos >= endPos || !*readPos) {
						return false;
					}
				} while (*readPos != '\n');
				// The line feed that closes the comment is used up here and has to be counted
				// here.
				line++;
				readPos++;
				if (currentLine) {
					return true;
				}
				if (readPos >= endPos || !*readPos) {
					return false;
				}
				continue;
			}
			if (readPos[1] == '*') {
				readPos++;
				while (1) {
					readPos++;
					// A comment that is never closed counts as the end of the text.
					if (readPos >= endPos || !*readPos) {
						return false;
					}
					if (*readPos == '\n') {
						line++;
					} else if (*readPos == '/') {
						if (readPos[-1] == '*') {
							break;
						}
						if (readPos[1] == '*') {
							Warning("nested comment");
						}
					}
				}
				readPos++;
				if (readPos >= endPos || !*readPos) {
					return false;
				}
				// Starts over, because more blanks or another comment may follow.
				continue;
			}
		}
		break;
	}
	return true;
}

// Entered with readPos on the backslash. Each case leaves it on the last character of the escape,
// and the shared step at the end moves past that one, so a new case has to keep to the same rule.
bool kuLexer::ReadEscapeCharacter(char* ch) {
	unsigned int val;
	// Numeric escapes above 255 give 255.
	auto clamped = [this](unsigned int value) {
		if (value > 0xFF) {
			Warning("too large value in escape character");
			value = 0xFF;
		}
		return (char)value;
	};
	readPos++;  // the backslash
	switch (*readPos) {
		case '\\':
			*ch = '\\';
			break;
		case 'n':
			*ch = '\n';
			break;
		case 'r':
			*ch = '\r';
			break;
		case 't':
			*ch = '\t';
			break;
		case 'v':
			*ch = '\v';
			break;
		case 'b':
			*ch = '\b';
			break;
		case 'f':
			*ch = '\f';
			break;
		case 'a':
			*ch = '\a';
			break;
		case '\'':
			*ch = '\'';
			break;
		case '\"':
			*ch = '\"';
			break;
		case '\?':
			*ch = '\?';
			break;
		case 'x': {
			// Only hexadecimal digits belong to the value; the letter after them starts the text again.
			readPos++;
			// Each digit shifts the value by four bits: \x41 gives 4 * 16 + 1 = 65, the letter A.
			// \x1FF gives 511, which is clamped to 255.
			val = 0;
			while (1) {
				const char c = *readPos;
				unsigned int d;
				if (c >= '0' && c <= '9') {
					d = c - '0';
				} else if (c >= 'A' && c <= 'F') {
					d = c - 'A' + 10;
				} else if (c >= 'a' && c <= 'f') {
					d = c - 'a' + 10;
				} else {
					break;
				}
				val = val > 0xFFFF ? val : (val << 4) + d;  // saturates; any value above 255 is too large
				readPos++;
			}
			// The loop stopped one character beyond the last digit, so this goes back for the
			// shared step below.
			readPos--;
			*ch = clamped(val);
			break;
		}
		default: {
			if (!IsDigit(*readPos)) {
				Error("unknown escape char");
				// Non-fatal: a zero character, and the unknown one is read again as text.
				*ch = '\0';
				// Back on the backslash, so the shared step lands on the unknown character again.
				// If that is the terminating zero, ReadString still sees it and does not run past
				// the end.
				readPos--;
				break;
			}
			// The digits are decimal, not octal as in C: \065 gives 65, the letter A.
			val = 0;
			while (IsDigit(*readPos)) {
				val = val > 0xFFFF ? val : val * 10 + (*readPos - '0');
				readPos++;
			}
			readPos--;
			*ch = clamped(val);
			break;
		}
	}
	readPos++;
	return true;
}

// Entered on the opening quote. The text is built with AppendDirty, so each way out calls
// Terminate before returning.
bool kuLexer::ReadString(kuToken* token, int quote) {
	token->type = quote == '\"' ? TOKEN_STRING : TOKEN_LITERAL;
	readPos++;  // the opening quote
	while (1) {
		// Tested before the quote, so that an escaped quote does not end the string. With
		// LEXER_NOSTRINGESCAPES a backslash is an ordinary character.
		if (*readPos == '\\' && !(flags & LEXER_NOSTRINGESCAPES)) {
			char ch;
			if (!ReadEscapeCharacter(&ch)) {
				token->Terminate();
				return false;
			}
			token->AppendDirty(ch);
		} else if (*readPos == quote) {
			readPos++;
			// Strings that follow one another are joined by default: "ab" "cd" is one token, abcd.
			// LEXER_NOSTRINGCONCAT turns this off, except that LEXER_ALLOWBACKSLASHCONCAT still
			// joins double-quoted strings with a backslash between them.
			if ((flags & LEXER_NOSTRINGCONCAT) && !((flags & LEXER_ALLOWBACKSLASHCONCAT) && quote == '\"')) {
				break;
			}
			// Looking for a string to join may cross lines. If there is none, position and line
			// are put back, so the next ReadToken meets the same white space and counts its
			// linesCrossed correctly.
			const char* tmpScript = readPos;
			const int tmpLine = line;
			if (!ReadWhiteSpace()) {
				readPos = tmpScript;
				line = tmpLine;
				break;
			}
			if (flags & LEXER_NOSTRINGCONCAT) {
				if (*readPos != '\\') {
					readPos = tmpScript;
					line = tmpLine;
					break;
				}
				readPos++;
				if (!ReadWhiteSpace() || *readPos != quote) {
					Error("expecting string after '' terminated line");
					token->Terminate();
					return false;
				}
			}
			// Only the same kind of quote continues the token; a literal after a string starts a
			// token of its own.
			if (*readPos != quote) {
				readPos = tmpScript;
				line = tmpLine;
				break;
			}
			readPos++;  // the opening quote of the joined string
		} else {
			if (*readPos == '\0') {
				token->Terminate();
				Error("missing trailing quote");
				return false;
			}
			if (*readPos == '\n') {
				token->Terminate();
				Error("newline inside string");
				return false;
			}
			token->AppendDirty(*readPos++);
		}
	}
	token->Terminate();
	if (token->type == TOKEN_LITERAL) {
		// Only a warning: the literal is still returned with its full text.
		if (!(flags & LEXER_ALLOWMULTICHARLITERALS) && token->Length() != 1) {
			Warning("literal is not one character long");
		}
		// A literal carries the code of its first character, so 'A' gives 65, and bytes from 0x80
		// up come out negative. A string carries its length.
		token->subtype = (signed char)(*token)[0];
	} else {
		token->subtype = token->Length();
	}
	return true;
}

bool kuLexer::IsNameContinuation(char c) const {
	// With LEXER_ALLOWPATHNAMES a text such as C:/maps/a.map stays one name. The minus belongs to
	// names only in LEXER_ONLYSTRINGS mode.
	return IsNameChar(c) || ((flags & LEXER_ONLYSTRINGS) && c == '-') ||
	       ((flags & LEXER_ALLOWPATHNAMES) && (c == '/' || c == '\\' || c == ':' || c == '.'));
}

bool kuLexer::ReadName(kuToken* token) {
	token->type = TOKEN_NAME;
	do {
		// The first character is taken untested, since ReadToken has already chosen this reader.
		// In LEXER_ONLYSTRINGS mode it can be anything but a quote, and taking it keeps the scan
		// from standing still.
		token->AppendDirty(*readPos++);
	} while (IsNameContinuation(*readPos));
	token->Terminate();
	token->subtype = token->Length();
	return true;
}

bool kuLexer::CheckString(const char* str) const {
	// Compares a prefix without moving readPos. The zero byte at the end of the text differs from
	// any character of str, so the loop stops there.
	for (int i = 0; str[i]; i++) {
		if (str[i] != readPos[i]) {
			return false;
		}
	}
	return true;
}

// Collects the digits as text and records the form in subtype; intValue and floatValue are only
// set to 0 here.
bool kuLexer::ReadNumber(kuToken* token) {
	token->type = TOKEN_NUMBER;
	token->subtype = 0;
	token->intValue = 0;
	token->floatValue = 0;

	const char c = *readPos;
	const char c2 = readPos[1];

	// A leading zero selects hexadecimal, binary or octal, but 0.5 has to go to the decimal
	// branch.
	if (c == '0' && c2 != '.') {
		if (c2 == 'x' || c2 == 'X') {
			token->AppendDirty(*readPos++);
			token->AppendDirty(*readPos++);
			while (IsDigit(*readPos) || (*readPos >= 'a' && *readPos <= 'f') || (*readPos >= 'A' && *readPos <= 'F')) {
				token->AppendDirty(*readPos++);
			}
			token->subtype = NUMBER_HEX | NUMBER_INTEGER;
		} else if (c2 == 'b' || c2 == 'B') {
			token->AppendDirty(*readPos++);
			token->AppendDirty(*readPos++);
			while (*readPos == '0' || *readPos == '1') {
				token->AppendDirty(*readPos++);
			}
			token->subtype = NUMBER_BINARY | NUMBER_INTEGER;
		} else {
			// A lone 0 also comes through here and is marked octal.
			token->AppendDirty(*readPos++);
			while (*readPos >= '0' && *readPos <= '7') {
				token->AppendDirty(*readPos++);
			}
			token->subtype = NUMBER_OCTAL | NUMBER_INTEGER;
		}
	} else {
		int dot = 0;
		while (IsDigit(*readPos) || *readPos == '.') {
			if (*readPos == '.') {
				dot++;
			}
			token->AppendDirty(*readPos++);
		}
		if (*readPos == 'e' && dot == 0) {
			dot++;  // 1e5 is a float
		}
		if (dot == 1) {
			token->subtype = NUMBER_DECIMAL | NUMBER_FLOAT;
			if (*readPos == 'e') {
				token->AppendDirty(*readPos++);
				if (*readPos == '-' || *readPos == '+') {
					token->AppendDirty(*readPos++);
				}
				while (IsDigit(*readPos)) {
					token->AppendDirty(*readPos++);
				}
			} else if (*readPos == '#') {
				// The number of letters after the hash sign, as in 1.#INF; QNAN and SNAN have
				// four. Digits behind them, as in 1.#INF00, are taken in as well.
				int count = 3;
				if (CheckString("#INF")) {
					token->subtype |= NUMBER_INFINITE;
				} else if (CheckString("#IND")) {
					token->subtype |= NUMBER_INDEFINITE;
				} else if (CheckString("#NAN")) {
					token->subtype |= NUMBER_NAN;
				} else if (CheckString("#QNAN") || CheckString("#SNAN")) {
					token->subtype |= NUMBER_NAN;
					count = 4;
				}
				token->AppendDirty(*readPos++);
				// A line feed is never taken into the number, so lines stay counted.
				for (int i = 0; i < count && *readPos && !IsWhite(*readPos); i++) {
					token->AppendDirty(*readPos++);
				}
				while (IsDigit(*readPos)) {
					token->AppendDirty(*readPos++);
				}
				if (!(flags & LEXER_ALLOWFLOATEXCEPTIONS)) {
					token->Terminate();
					// When this error is not fatal, the number is still accepted with the subtype
					// found above.
					Error("parsed %s", token->c_str());
				}
			}
		} else if (dot > 1) {
			if (!(flags & LEXER_ALLOWIPADDRESSES)) {
				token->Terminate();
				Error("more than one dot in number");
				return false;
			}
			if (dot != 3) {
				token->Terminate();
				Error("ip address should have three dots");
				return false;
			}
			token->subtype = NUMBER_IPADDRESS;
		} else {
			token->subtype = NUMBER_DECIMAL | NUMBER_INTEGER;
		}
	}

	if (token->subtype & NUMBER_FLOAT) {
		if (*readPos && !IsWhite(*readPos)) {
			// A suffix sets a bit in subtype and is not added to the text: 1.5f gives the text 1.5
			// with NUMBER_SINGLE.
			if (*readPos == 'f' || *readPos == 'F') {
				token->subtype |= NUMBER_SINGLE;
				readPos++;
			} else if (*readPos == 'l' || *readPos == 'L') {
				token->subtype |= NUMBER_EXTENDED;
				readPos++;
			} else {
				token->subtype |= NUMBER_DOUBLE;
			}
		} else {
			token->subtype |= NUMBER_DOUBLE;
		}
	} else if (token->subtype & NUMBER_INTEGER) {
		if (*readPos && !IsWhite(*readPos)) {
			// Takes up to two letters in either order, so 10ul and 10lu both give the text 10 with
			// the long and unsigned bits.
			for (int i = 0; i < 2; i++) {
				if (*readPos == 'l' || *readPos == 'L') {
					token->subtype |= NUMBER_LONG;
				} else if (*readPos == 'u' || *readPos == 'U') {
					token->subtype |= NUMBER_UNSIGNED;
				} else {
					break;
				}
				readPos++;
			}
		}
	} else if (token->subtype & NUMBER_IPADDRESS) {
		if (*readPos == ':') {
			token->AppendDirty(*readPos++);
			while (IsDigit(*readPos)) {
				token->AppendDirty(*readPos++);
			}
			token->subtype |= NUMBER_IPPORT;
		}
	}
	token->Terminate();
	return true;
}

bool kuLexer::ReadPunctuation(kuToken* token) {
	// The chain runs from long to short, so the first match is the longest: ">>=" is tried before
	// ">>" and ">". Entries with other first characters are not visited.
	for (int n = punctuationIndex[(unsigned char)*readPos]; n >= 0; n = punctuationChain[n]) {
		const punctuation_t* punc = &punctuations[n];
		const char* p = punc->p;
		int i;
		for (i = 0; p[i]; i++) {
			if (readPos[i] != p[i]) {
				break;
			}
		}
		if (!p[i]) {
			token->Append(p);
			readPos += i;
			token->type = TOKEN_PUNCTUATION;
			token->subtype = punc->n;
			return true;
		}
	}
	return false;
}

bool kuLexer::ReadToken(kuToken* token) {
	if (!loaded) {
		kuLib::Error("kuLexer::ReadToken: no file loaded");
	}
	if (!readPos) {
		return false;
	}
	// A token given back is returned without touching lastReadPos, so a Rewind after it goes to
	// the start of the token scanned last.
	if (hasPendingToken) {
		*token = pendingToken;
		hasPendingToken = 0;
		return true;
	}
	// Saved before white space is skipped, so that after a Rewind the same blanks are read and the
	// same lines counted again.
	lastReadPos = readPos;
	lastLine = line;
	// Cleared before the end of the text is tested, so a false result from there leaves the caller
	// an empty token, not the previous one.
	token->Empty();
	token->type = 0;
	token->subtype = 0;
	whiteSpaceStart = readPos;
	token->whiteSpaceStart = readPos;
	if (!ReadWhiteSpace()) {
		return false;
	}
	whiteSpaceEnd = readPos;
	token->whiteSpaceEnd = readPos;
	token->line = line;
	// 0 means that the token stands on the line where the previous one ended; ReadTokenOnLine
	// relies on this.
	token->linesCrossed = line - lastLine;
	token->flags = 0;

	const char c = *readPos;
	// In this mode numbers and punctuation do not exist; whatever is not quoted is read as a name.
	if (flags & LEXER_ONLYSTRINGS) {
		if (c == '\"' || c == '\'') {
			return ReadString(token, c);
		}
		return ReadName(token);
	}
	// A dot starts a number only if a digit follows, so .5 is a number and a lone dot goes on to
	// the tests below.
	if (IsDigit(c) || (c == '.' && IsDigit(readPos[1]))) {
		if (!ReadNumber(token)) {
			return false;
		}
		// Turns 9mm into one name: ReadNumber takes the 9, and the letters are added to the same
		// token.
		if ((flags & LEXER_ALLOWNUMBERNAMES) && (IsLetter(*readPos) || *readPos == '_')) {
			// The digits continue as a name.
			while (IsNameContinuation(*readPos)) {
				token->AppendDirty(*readPos++);
			}
			token->Terminate();
			token->type = TOKEN_NAME;
			token->subtype = token->Length();
		}
		return true;
	}
	if (c == '\"' || c == '\'') {
		return ReadString(token, c);
	}
	if (IsLetter(c) || c == '_') {
		return ReadName(token);
	}
	// Has to come before punctuation, which would also accept these characters. A slash seen here
	// cannot open a comment, as comments were skipped above.
	if ((flags & LEXER_ALLOWPATHNAMES) && (c == '/' || c == '\\' || c == '.')) {
		return ReadName(token);
	}
	if (!ReadPunctuation(token)) {
		// The character is not used up, so after a non-fatal error the next call stops at the same
		// place.
		Error("unknown punctuation %c", c);
		return false;
	}
	return true;
}

void kuLexer::UnreadToken(const kuToken* token) {
	// There is room for a single token, and a second one would overwrite the first, so this is
	// fatal whatever the flags say.
	if (hasPendingToken) {
		kuLib::FatalError("kuLexer::unreadToken, unread token twice\n");
	}
	pendingToken = *token;
	hasPendingToken = 1;
}

void kuLexer::Rewind() {
	// Steps back over one scanned token and the white space before it. A second call in a row
	// changes nothing, since only one position is kept.
	readPos = lastReadPos;
	line = lastLine;
}

/*
===============================================================================
    Expectations
===============================================================================
*/

bool kuLexer::ExpectTokenString(const char* string) {
	return kuTokenReader::ExpectTokenString(*this, string);
}

bool kuLexer::ExpectTokenType(int type, int subtype, kuToken* token) {
	// The template reports errors but does not know the punctuation table, so it is given the
	// look-up of this lexer.
	return kuTokenReader::ExpectTokenType(*this, type, subtype, token,
	                                      [this](int id) { return GetPunctuationFromId(id); });
}

bool kuLexer::ExpectAnyToken(kuToken* token) {
	return kuTokenReader::ExpectAnyToken(*this, token);
}

bool kuLexer::CheckTokenString(const char* string) {
	// The callback is how the template gives back a token that does not match. It ignores the
	// token, because Rewind works by position and the text is scanned again.
	return kuTokenReader::CheckTokenString(*this, string, [this](const kuToken&) { Rewind(); });
}

bool kuLexer::CheckTokenType(int type, int subtype, kuToken* token) {
	return kuTokenReader::CheckTokenType(*this, type, subtype, token, [this](const kuToken&) { Rewind(); });
}

bool kuLexer::PeekTokenString(const char* string) {
	return kuTokenReader::PeekTokenString(*this, string, [this](const kuToken&) { Rewind(); });
}

bool kuLexer::PeekTokenType(int type, int subtype, kuToken* token) {
	return kuTokenReader::PeekTokenType(*this, type, subtype, token, [this](const kuToken&) { Rewind(); });
}

bool kuLexer::SkipUntilString(const char* string) {
	return kuTokenReader::SkipUntilString(*this, string);
}

bool kuLexer::SkipRestOfLine() {
	return kuTokenReader::SkipRestOfLine(*this, [this](const kuToken&) { Rewind(); });
}

bool kuLexer::SkipBracedSection(bool parseFirstBrace) {
	return kuTokenReader::SkipBracedSection(*this, parseFirstBrace);
}

bool kuLexer::ReadTokenOnLine(kuToken* token) {
	kuToken tok;
	// Reads into a local token, so the caller's token is left untouched at the end of the text. A
	// token found on a later line empties it.
	if (!ReadToken(&tok)) {
		Rewind();
		return false;
	}
	if (!tok.linesCrossed) {
		*token = tok;
		return true;
	}
	// Leaves the token for the next ReadToken, which reports the same line crossing again.
	Rewind();
	token->Empty();
	return false;
}

const char* kuLexer::ReadRestOfLine(kuStr& out) {
	if (readPos) {
		// Stops on the line feed without using it up, so the next scan counts the line. The
		// characters are copied as they stand, comments included, and are added to what out
		// already holds.
		while (*readPos && *readPos != '\n') {
			kuTokenReader::Reserve(out, 1);
			out.Append(IsWhite(*readPos) ? ' ' : *readPos);
			readPos++;
		}
	}
	out.StripTrailing(' ');
	out.StripLeading(' ');
	return out.c_str();
}

int kuLexer::ParseInt() {
	return kuTokenReader::ParseInt(*this);
}

bool kuLexer::ParseBool() {
	return kuTokenReader::ParseBool(*this);
}

float kuLexer::ParseFloat(bool* errorFlag) {
	return kuTokenReader::ParseFloat(*this, errorFlag);
}

bool kuLexer::Parse1DMatrix(int x, float* m) {
	return kuTokenReader::Parse1DMatrix(*this, x, m);
}

bool kuLexer::Parse2DMatrix(int y, int x, float* m) {
	return kuTokenReader::Parse2DMatrix(*this, y, x, m);
}

bool kuLexer::Parse3DMatrix(int z, int y, int x, float* m) {
	return kuTokenReader::Parse3DMatrix(*this, z, y, x, m);
}

const char* kuLexer::ParseBracedSection(kuStr& out) {
	kuToken token;
	out.Empty();
	if (!ExpectTokenString("{")) {
		return out.c_str();
	}
	// Every token, the opening brace too, is followed by one blank: "{ a } ".
	out = "{ ";
	int depth = 1;
	do {
		if (!ReadToken(&token)) {
			Error("missing closing brace");
			return out.c_str();
		}
		// Two characters for each line break, the token itself, two quotes and the closing blank
		// make up the sum.
		kuTokenReader::Reserve(out, 2 * token.linesCrossed + token.Length() + 3);
		for (int i = 0; i < token.linesCrossed; i++) {
			out += "\r\n";
		}
		// The type is tested first, so a brace inside a quoted string does not change the depth.
		if (token.type == TOKEN_PUNCTUATION) {
			if (token[0] == '{') {
				depth++;
			} else if (token[0] == '}') {
				depth--;
			}
		}
		if (token.type == TOKEN_STRING) {
			// Token text comes without its quotes, so they are put back to keep the result
			// readable as a string.
			out += '\"';
			out += token;
			out += '\"';
		} else {
			out += token;
		}
		out += " ";
	} while (depth);
	return out.c_str();
}

const char* kuLexer::ParseBracedSectionExact(kuStr& out, int tabs) {
	out.Empty();
	if (!ExpectTokenString("{")) {
		return out.c_str();
	}
	out = "{";
	int depth = 1;
	bool skipWhite = false;
	// Decided once: a nested brace must not switch a verbatim copy to re-indenting.
	const bool doTabs = tabs >= 0;
	// Copies characters, not tokens, so comments and spacing inside the section are kept. The loop
	// also ends at the end of the text and then returns what was copied.
	while (depth && *readPos) {
		const char c = *(readPos++);
		kuTokenReader::Reserve(out, (skipWhite && tabs > 0 ? tabs : 0) + 2);
		switch (c) {
			case '\t':
			case ' ':
				// Drops the indentation of the source after a line feed; the new one is written
				// below. It is never set in a verbatim copy.
				if (skipWhite) {
					continue;
				}
				break;
			case '\n':
				line++;
				if (doTabs) {
					skipWhite = true;
					out += c;
					continue;
				}
				break;
			case '{':
				depth++;
				tabs++;
				break;
			case '}':
				depth--;
				tabs--;
				break;
		}
		if (skipWhite) {
			// An opening brace has already raised tabs, so its own line takes one less; a closing
			// brace has already lowered it. With tabs at 1, a plain line gets one tab, a nested
			// "{" also one, and the final "}" none.
			for (int i = (c == '{') ? tabs - 1 : tabs; i > 0; i--) {
				out += '\t';
			}
			skipWhite = false;
		}
		out += c;
	}
	return out.c_str();
}

const char* kuLexer::ParseRestOfLine(kuStr& out) {
	return kuTokenReader::ParseRestOfLine(*this, out, [this](const kuToken&) { Rewind(); });
}

const char* kuLexer::ParseCompleteLine(kuStr& out) {
	out.Empty();
	if (!readPos) {
		return out.c_str();
	}
	const char* start = readPos;
	while (*readPos) {
		// The line feed is part of the result and is counted here, unlike in ReadRestOfLine.
		if (*readPos == '\n') {
			line++;
			readPos++;
			break;
		}
		readPos++;
	}
	// The length is known after the first pass, so the copy needs a single reservation.
	kuTokenReader::Reserve(out, (int)(readPos - start));
	for (const char* p = start; p < readPos; p++) {
		out += *p;
	}
	return out.c_str();
}

int kuLexer::GetLastWhiteSpace(kuStr& whiteSpace) const {
	whiteSpace.Empty();
	if (!whiteSpaceStart || !whiteSpaceEnd) {
		return 0;
	}
	// The range runs from the end of the previous token to the start of the last one, so it
	// includes comments. Both pointers lie in the source buffer and are cleared by FreeSource.
	kuTokenReader::Reserve(whiteSpace, (int)(whiteSpaceEnd - whiteSpaceStart));
	for (const char* p = whiteSpaceStart; p < whiteSpaceEnd; p++) {
		whiteSpace.Append(*p);
	}
	return whiteSpace.Length();
}

int kuLexer::GetLastWhiteSpaceStart() const {
	// An offset from the start of the buffer; 0 is also the answer before the first token is read.
	return whiteSpaceStart ? (int)(whiteSpaceStart - buffer) : 0;
}

int kuLexer::GetLastWhiteSpaceEnd() const {
	return whiteSpaceEnd ? (int)(whiteSpaceEnd - buffer) : 0;
}
