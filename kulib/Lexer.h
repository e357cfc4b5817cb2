#ifndef KULIB_LEXER_H
#define KULIB_LEXER_H

// kuLexer turns one text, a whole file or a caller's buffer, into tokens.
// It reads at most one token ahead and can give back exactly one. Errors go
// to the engine's error path as "file %s, line %d: %s" and end the read,
// unless LEXER_NOFATALERRORS makes them warnings or LEXER_NOERRORS silences
// them. One thread at a time per lexer.

#include <cstdint>

#include "kulib/Token.h"

typedef enum {
	LEXER_NOERRORS = 1 << 0,  // Error reports nothing
	LEXER_NOWARNINGS = 1 << 1,
	LEXER_NOFATALERRORS = 1 << 2,          // errors go to the warning channel
	LEXER_NOSTRINGCONCAT = 1 << 3,         // neighbouring strings stay apart
	LEXER_NOSTRINGESCAPES = 1 << 4,        // a backslash in a string is an ordinary character
	LEXER_NODOLLARDIRECTIVES = 1 << 5,     // parser only: no "$" directives
	LEXER_NOBASEINCLUDES = 1 << 6,         // parser only: "#include <...>" is ignored
	LEXER_ALLOWPATHNAMES = 1 << 7,         // names may hold / \ : and .
	LEXER_ALLOWNUMBERNAMES = 1 << 8,       // 123abc is a name
	LEXER_ALLOWIPADDRESSES = 1 << 9,       // 1.2.3.4 and 1.2.3.4:port
	LEXER_ALLOWFLOATEXCEPTIONS = 1 << 10,  // 1.#INF and the other special forms without error
	LEXER_ALLOWMULTICHARLITERALS = 1 << 11,
	LEXER_ALLOWBACKSLASHCONCAT = 1 << 12,  // with NOSTRINGCONCAT: "a" \ "b" is joined
	LEXER_ONLYSTRINGS = 1 << 13            // everything unquoted is a name
} lexerFlags_t;

// Punctuation numbers of the default table; other tables may number their own texts freely.
typedef enum {
	P_RSHIFT_ASSIGN = 1,
	P_LSHIFT_ASSIGN = 2,
	P_PARMS = 3,
	P_PRECOMPMERGE = 4,
	P_LOGIC_AND = 5,
	P_LOGIC_OR = 6,
	P_LOGIC_GEQ = 7,
	P_LOGIC_LEQ = 8,
	P_LOGIC_EQ = 9,
	P_LOGIC_UNEQ = 10,
	P_MUL_ASSIGN = 11,
	P_DIV_ASSIGN = 12,
	P_MOD_ASSIGN = 13,
	P_ADD_ASSIGN = 14,
	P_SUB_ASSIGN = 15,
	P_INC = 16,
	P_DEC = 17,
	P_BIN_AND_ASSIGN = 18,
	P_BIN_OR_ASSIGN = 19,
	P_BIN_XOR_ASSIGN = 20,
	P_RSHIFT = 21,
	P_LSHIFT = 22,
	P_POINTERREF = 23,
	P_CPP1 = 24,
	P_CPP2 = 25,
	P_MUL = 26,
	P_DIV = 27,
	P_MOD = 28,
	P_ADD = 29,
	P_SUB = 30,
	P_ASSIGN = 31,
	P_BIN_AND = 32,
	P_BIN_OR = 33,
	P_BIN_XOR = 34,
	P_BIN_NOT = 35,
	P_LOGIC_NOT = 36,
	P_LOGIC_GREATER = 37,
	P_LOGIC_LESS = 38,
	P_REF = 39,
	P_COMMA = 40,
	P_SEMICOLON = 41,
	P_COLON = 42,
	P_QUESTIONMARK = 43,
	P_PARENTHESESOPEN = 44,
	P_PARENTHESESCLOSE = 45,
	P_BRACEOPEN = 46,
	P_BRACECLOSE = 47,
	P_SQBRACKETOPEN = 48,
	P_SQBRACKETCLOSE = 49,
	P_BACKSLASH = 50,
	P_PRECOMP = 51,
	P_DOLLAR = 52
} punctuationId_t;

// One entry of a punctuation table; a table ends with a null text.
typedef struct punctuation_s {
	const char* p;  // the punctuation text
	int n;          // its number
} punctuation_t;

class kuLexer {
	friend class kuParser;

public:
	kuLexer();
	explicit kuLexer(int flags);
	kuLexer(const char* filename, int flags = 0, bool OSPath = false);
	kuLexer(const char* ptr, int length, const char* name, int flags = 0);
	~kuLexer();
	kuLexer(const kuLexer&) = delete;
	kuLexer& operator=(const kuLexer&) = delete;

	// Loads a whole file through the file system (OSPath: that exact path); false when it cannot
	// be opened. Loading while loaded is an engine error.
	bool LoadFile(const char* filename, bool OSPath = false);
	// Reads the caller's buffer in place; it must stay valid while the lexer reads. Scanning stops
	// at the first zero byte or at length, whichever comes first.
	bool LoadMemory(const char* ptr, int length, const char* name, int startLine = 1);
	void FreeSource();
	void Reset();

	// False at the end of the text or on a reported error.
	bool ReadToken(kuToken* token);
	// Only the token just read may be given back, and only once before the next read.
	void UnreadToken(const kuToken* token);

	// ---- expectations (errors as Error reports them; the results are seen in non-fatal modes)
	bool ExpectTokenString(const char* string);
	bool ExpectTokenType(int type, int subtype, kuToken* token);
	bool ExpectAnyToken(kuToken* token);
	// Consumes the token only when it matches.
	bool CheckTokenString(const char* string);
	bool CheckTokenType(int type, int subtype, kuToken* token);
	// Never consumes.
	bool PeekTokenString(const char* string);
	bool PeekTokenType(int type, int subtype, kuToken* token);
	// Consumes up to and including the token equal to string.
	bool SkipUntilString(const char* string);
	// Leaves the first token of the next line to be read.
	bool SkipRestOfLine();
	// parseFirstBrace: the opening brace is still to be read.
	bool SkipBracedSection(bool parseFirstBrace = true);
	// Stops at endPos too; currentLine stops after the first line feed.
	bool SkipWhiteSpace(bool currentLine);
	bool ReadTokenOnLine(kuToken* token);
	// Appends the raw rest of the line, white space as single blanks, trimmed.
	const char* ReadRestOfLine(kuStr& out);

	int ParseInt();
	bool ParseBool();
	// With errorFlag, problems are warnings and set the flag.
	float ParseFloat(bool* errorFlag = nullptr);
	bool Parse1DMatrix(int x, float* m);
	bool Parse2DMatrix(int y, int x, float* m);
	bool Parse3DMatrix(int z, int y, int x, float* m);
	const char* ParseBracedSection(kuStr& out);
	// Raw copy of a braced block; tabs >= 0 re-indents its lines, tabs < 0 copies them unchanged.
	const char* ParseBracedSectionExact(kuStr& out, int tabs = -1);
	const char* ParseRestOfLine(kuStr& out);
	const char* ParseCompleteLine(kuStr& out);

	// The white space and comments before the last token read.
	int GetLastWhiteSpace(kuStr& whiteSpace) const;
	int GetLastWhiteSpaceStart() const;
	int GetLastWhiteSpaceEnd() const;

	// ---- punctuation
	// Null installs the default table. The table must outlive its use by the lexer.
	void SetPunctuations(const punctuation_t* p);
	// "unknown punctuation" when no entry has the number.
	const char* GetPunctuationFromId(int id);
	// 0 when no entry has the text.
	int GetPunctuationId(const char* p);

	void SetFlags(int flags) { this->flags = flags; }
	int GetFlags() const { return flags; }
	const char* FileName() const { return fileName.c_str(); }
	// Bytes of the loaded text.
	int Length() const { return length; }
	int64_t FileTime() const { return fileTime; }
	int CurrentLine() const { return line; }
	// Bytes from the start of the loaded text to the read position.
	int GetFileOffset() const { return (int)(readPos - buffer); }
	bool HasSource() const { return loaded != 0; }
	int NumLinesCrossed() const { return line - lastLine; }
	bool EndOfFile() const { return readPos >= endPos; }
	bool HadError() const { return hadError; }

	void Error(const char* str, ...) KU_PRINTF(2, 3);
	void Warning(const char* str, ...) KU_PRINTF(2, 3);

	// Class-wide: the folder LoadFile puts before relative names. Set while no lexer loads files.
	static void SetBaseFolder(const char* path);

private:
	void Init(int flags);
	void CreatePunctuationTable(const punctuation_t* punctuations);
	void FreePunctuationTable();
	void Rewind();
	bool ReadWhiteSpace();
	bool ReadEscapeCharacter(char* ch);
	bool ReadString(kuToken* token, int quote);
	bool ReadName(kuToken* token);
	bool IsNameContinuation(char c) const;
	bool ReadNumber(kuToken* token);
	bool ReadPunctuation(kuToken* token);
	bool CheckString(const char* str) const;

	int loaded;
	kuStr fileName;
	int ownsBuffer;
	const char* buffer;
	const char* readPos;
	const char* endPos;
	const char* lastReadPos;
	const char* whiteSpaceStart;
	const char* whiteSpaceEnd;
	int64_t fileTime;
	int length;
	int line;
	int lastLine;
	int hasPendingToken;
	int flags;
	const punctuation_t* punctuations;
	int* punctuationIndex;
	int* punctuationChain;
	kuToken pendingToken;
	kuLexer* next;
	bool hadError;
	bool privateIndex;  // the index was allocated for another table

	static char baseFolder[256];
};

#endif
