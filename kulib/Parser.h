#ifndef KULIB_PARSER_H
#define KULIB_PARSER_H

// kuParser: the preprocessing parser. Reads tokens from a stack of lexer
// sources (an included file on top of the one including it), runs the "#" and
// "$" directives, drops the text of false conditional blocks, joins adjacent
// strings and expands macros, and offers the lexer's family of Expect, Check,
// Parse and Skip operations over the result. Errors go through the current
// source's lexer, so its flags decide whether they end the read. One thread at
// a time per parser; the global define list is changed only while no parser
// loads.

#include "kulib/Lexer.h"

struct kuTokenList;

// A macro. The name's characters follow the record in the same block.
typedef struct define_s {
	char* name;
	int flags;    // DEFINE_FIXED
	int builtin;  // BUILTIN_*, 0 for an ordinary define
	int numparms;
	kuToken* parameters;        // parameter names, linked through next
	kuToken* body;              // the replacement tokens, linked through next
	struct define_s* next;      // global define list
	struct define_s* hashNext;  // bucket of a define table
} define_t;

// A define that can be neither undefined nor redefined.
#define DEFINE_FIXED 0x0001

#define BUILTIN_LINE 1
#define BUILTIN_FILE 2
#define BUILTIN_DATE 3
#define BUILTIN_TIME 4
#define BUILTIN_STDC 5

#define DEFINEHASHSIZE 2048

// One open conditional block.
typedef struct indent_s {
	int type;               // INDENT_*
	int skip;               // its text is skipped
	int taken;              // some branch of its #if chain was read
	kuLexer* source;        // the source it was opened in
	struct indent_s* next;  // the enclosing block
} indent_t;

#define INDENT_IF 0x0001
#define INDENT_ELSE 0x0002
#define INDENT_ELIF 0x0004
#define INDENT_IFDEF 0x0008
#define INDENT_IFNDEF 0x0010

class kuParser {
public:
	kuParser();
	explicit kuParser(int flags);
	kuParser(const char* filename, int flags = 0, bool OSPath = false);
	kuParser(const char* ptr, int length, const char* name, int flags = 0);
	~kuParser();
	kuParser(const kuParser&) = delete;
	kuParser& operator=(const kuParser&) = delete;

	// False when the source cannot be loaded. Loading while loaded is a fatal error.
	bool LoadFile(const char* filename, bool OSPath = false);
	bool LoadMemory(const char* ptr, int length, const char* name);
	// keepDefines keeps the define table for the next load.
	void FreeSource(bool keepDefines = false);

	// The next preprocessed token; false at the end of all sources or after a failed directive.
	bool ReadToken(kuToken* token);
	// Any number of tokens may be given back; the last one given is read first.
	void UnreadToken(const kuToken* token);

	// ---- the token interface (messages as the lexer's)
	bool ExpectTokenString(const char* string);
	bool ExpectTokenType(int type, int subtype, kuToken* token);
	bool ExpectAnyToken(kuToken* token);
	bool CheckTokenString(const char* string);
	bool CheckTokenType(int type, int subtype, kuToken* token);
	bool PeekTokenString(const char* string);
	bool PeekTokenType(int type, int subtype, kuToken* token);
	bool SkipUntilString(const char* string);
	bool SkipRestOfLine();
	bool SkipBracedSection(bool parseFirstBrace = true);
	// On failure the caller's token is left unchanged.
	bool ReadTokenOnLine(kuToken* token);
	int ParseInt();
	bool ParseBool();
	float ParseFloat();
	bool Parse1DMatrix(int x, float* m);
	bool Parse2DMatrix(int y, int x, float* m);
	bool Parse3DMatrix(int z, int y, int x, float* m);
	// Preprocessed tokens between the open and close characters; tabs >= 0 indents the lines.
	const char* ParseBracedSection(kuStr& out, int tabs = -1, bool parseFirstBrace = true, char intro = '{',
	                               char outro = '}');
	// Raw text of the current source, no preprocessing.
	const char* ParseBracedSectionExact(kuStr& out, int tabs = -1);
	const char* ParseRestOfLine(kuStr& out);
	int GetLastWhiteSpace(kuStr& whiteSpace) const;

	// The next token read from a source starts the marked text.
	void SetMarker() { marker = nullptr; }
	// The text from the marker to the read position; clean keeps only the token texts.
	void GetStringFromMarker(kuStr& out, bool clean = false);

	// ---- defines
	bool AddDefine(const char* string);
	void AddBuiltinDefines();
	static bool AddGlobalDefine(const char* string);
	static bool RemoveGlobalDefine(const char* name);
	static void RemoveAllGlobalDefines();
	// A define made from the text after "#define"; null when it does not read as one.
	static define_t* DefineFromString(const char* string);
	static void FreeDefine(define_t* define);

	// ---- settings
	void SetFlags(int flags);
	int GetFlags() const { return flags; }
	// For the sources loaded or included afterwards; null is the default table.
	void SetPunctuations(const punctuation_t* p) { punctuations = p; }
	const char* GetPunctuationFromId(int id);
	int GetPunctuationId(const char* p);
	void SetIncludePath(const char* path);
	static void SetBaseFolder(const char* path) { kuLexer::SetBaseFolder(path); }
	bool EndOfFile();
	// The name of the source being read now: the innermost include.
	const char* CurrentFileName() const;

	void Error(const char* str, ...) const KU_PRINTF(2, 3);
	void Warning(const char* str, ...) const KU_PRINTF(2, 3);

	// ---- raw source access, used by the directives
	bool ReadSourceToken(kuToken* token);
	void UnreadSourceToken(const kuToken* token);
	bool ReadLine(kuToken* token);
	void PushScript(kuLexer* script);

	// The forms of the date and time macros, quotes included.
	static const char* PreProcessorDate();
	static const char* PreProcessorTime();

	// Expansions nested deeper than this (directly or through the tokens they produce) fail.
	static constexpr int MAX_EXPANSION_DEPTH = 256;
	// Tokens that macro expansion (argument copies included) may produce for one loaded text:
	// a multiple of the bytes loaded (includes too), so ordinary texts of any size pass, with a
	// floor for small ones; with the text budget below it bounds the work one text can make
	// expansion take, so a doubling chain stops after a few multiples of its own size.
	static constexpr int MIN_EXPANDED_TOKENS = 1 << 16;
	static constexpr int EXPANDED_TOKENS_PER_BYTE = 16;
	// Characters, terminators included, of those tokens: few tokens with long texts are bounded too.
	static constexpr int MIN_EXPANDED_TEXT = 4 << 20;
	static constexpr int EXPANDED_TEXT_PER_BYTE = 128;
	// The budgets for a text of the given bytes loaded.
	static int64_t ExpandedTokenBudget(int64_t loadedBytes);
	static int64_t ExpandedTextBudget(int64_t loadedBytes);
	// Sources on the stack at once.
	static constexpr int MAX_INCLUDE_DEPTH = 64;

private:
	void Init(int flags);
	int PushIndent(int type, int skip, int taken);
	void PopIndent(int* type, int* skip, int* taken);
	static void AddDefineToHash(define_t* define, define_t** table);
	static define_t* FindHashedDefine(define_t** table, const char* name);
	static define_t* FindDefine(define_t* defines, const char* name);
	static int FindDefineParm(define_t* define, const char* name);
	static define_t* CopyDefine(define_t* define);
	static define_t* NewDefine(const char* name);
	define_t* CopyFirstDefine();
	void AddGlobalDefinesToSource();
	void PrintDefine(define_t* define);
	bool ExpandBuiltinDefine(kuToken* deftoken, define_t* define, kuToken** firsttoken, kuToken** lasttoken);
	bool ExpandDefine(kuToken* deftoken, define_t* define, kuToken** firsttoken, kuToken** lasttoken);
	bool ExpandDefineIntoSource(kuToken* deftoken, define_t* define);
	bool ReadDefineParms(define_t* define, kuToken** parms, int maxparms);
	bool ChargeExpansion(const define_t* define, const kuToken* token);
	bool DefineBody(define_t* define, kuToken* token);
	bool StringizeTokens(kuToken* tokens, kuToken* token);
	bool MergeTokens(kuToken* t1, kuToken* t2);
	void ClearTokenList(kuToken* list);
	bool ReadTokenNoJoin(kuToken* token);
	void UnreadSignToken();
	void SkipDirectiveLine();

	bool ReadDirectiveName(kuToken* token, const char* noName, const char* atEndOfLine);
	bool ReadDirective();
	bool ReadDollarDirective();
	bool Directive_include();
	bool Directive_undef();
	bool Directive_if_def(int type);
	bool Directive_ifdef() { return Directive_if_def(INDENT_IFDEF); }
	bool Directive_ifndef() { return Directive_if_def(INDENT_IFNDEF); }
	bool Directive_else();
	bool Directive_endif();
	bool Directive_define();
	bool Directive_elif();
	bool Directive_if();
	bool Directive_line();
	bool Directive_error();
	bool Directive_warning();
	bool Directive_pragma();
	bool Directive_eval();
	bool Directive_evalfloat();
	bool DollarDirective_evalint();
	bool DollarDirective_evalfloat();

	class kuExpression;  // the evaluator's collect, reduce and apply steps
	static int PC_OperatorPriority(int op);
	bool EvaluateTokens(kuToken* tokens, int* intvalue, double* floatvalue, int integer);
	bool Evaluate(int* intvalue, double* floatvalue, int integer);
	bool DollarEvaluate(int* intvalue, double* floatvalue, int integer);
	bool CollectName(kuToken* token, kuTokenList& list, bool* defined, bool dollar);
	void EnsureDefineTable();
	void StartSource(kuLexer* script, const char* name);
	static bool SourceFinished(const kuLexer* script);

	int loaded;
	kuStr fileName;
	kuStr includePath;
	bool osPath;
	const punctuation_t* punctuations;
	int flags;
	kuLexer* sourceStack;
	kuToken* tokenStack;
	define_t* defineList;  // kept null; the defines live in the table
	define_t** defineHash;
	indent_t* indentStack;
	int skipCount;
	const char* marker;
	int expansionNesting;    // ExpandDefine calls open at once
	int64_t expandedTokens;  // tokens made by expansion since the load
	int64_t expandedText;    // their characters, terminators included
	int64_t loadedBytes;     // of the loaded text and its includes, which set the budgets

	static define_t* globaldefines;
};

#endif
