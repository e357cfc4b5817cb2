/*
 * Turns script text into a token stream in which includes, conditional blocks, macros and
 * evaluated expressions have already been dealt with. Raw tokens come from ReadSourceToken, which
 * takes tokens pushed back on tokenStack first and then reads the lexer on top of sourceStack;
 * ReadTokenNoJoin obeys directives and puts macro expansions on tokenStack so that they are read
 * again, and ReadToken joins neighbouring strings. A source must be loaded before tokens are read
 * and freed before another is loaded. Open conditional blocks are kept on indentStack, and
 * skipCount tells how many of them are skipping text. Defines sit in a hash table owned by the
 * parser, normally filled at first with copies of a list that parsers share. Expressions are
 * gathered into a token list and reduced to one value by kuExpression.
 */
#include "kulib/Parser.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>

#include "kulib/CmdArgs.h"
#include "kulib/Heap.h"
#include "kulib/TokenReader.h"

// Size of the argument array in kuParmLists. ReadDefineParms refuses a define with more parameters
// than this, and also a macro use with more arguments.
#define MAX_DEFINEPARMS 128

// Linked through next and shared by the parsers of the program, with no lock around it. A parser
// copies the list when its table is created, so later additions or removals do not reach a table
// that already exists.
define_t* kuParser::globaldefines = nullptr;

namespace {

// Owns a new lexer until a source stack takes it, so an error that unwinds deletes it.
using lexerOwner_t = std::unique_ptr<kuLexer, void (*)(kuLexer*)>;

// Callers hand the lexer on with release() at the moment StartSource or PushScript takes it over;
// until then an early return deletes it.
lexerOwner_t NewLexer() {
	return lexerOwner_t(Mem_New<kuLexer, TAG_KULIB_PARSER>(), Mem_Delete<kuLexer>);
}

// The link is cleared because a copied token would otherwise still point into the list its
// original belongs to.
kuToken* CopyToken(const kuToken* token) {
	kuToken* t = Mem_New<kuToken, TAG_KULIB_PARSER>(*token);
	t->next = nullptr;
	return t;
}

void FreeToken(kuToken* token) {
	Mem_Delete(token);
}

void FreeTokens(kuToken* list) {
	while (list) {
		// The link has to be read before the token holding it is freed.
		kuToken* next = list->next;
		FreeToken(list);
		list = next;
	}
}

}  // namespace

// Frees its tokens unless released, so an error that unwinds leaves nothing behind.
struct kuTokenList {
	kuToken* first = nullptr;
	kuToken* last = nullptr;
	int count = 0;
	~kuTokenList() { FreeTokens(first); }
	// The list owns the token from here on, so a caller that fails afterwards can simply return.
	void Append(kuToken* t) {
		t->next = nullptr;
		if (last) {
			last->next = t;
		} else {
			first = t;
		}
		last = t;
		count++;
	}
	// Gives up ownership without freeing. The caller must have taken first and last before, as
	// ExpandDefine does.
	void Release() {
		first = last = nullptr;
		count = 0;
	}
};

namespace {

// The argument lists of one macro use, as many as the define has parameters: a define without any, the
// most common use, clears and walks none.
struct kuParmLists {
	kuToken* parms[MAX_DEFINEPARMS];
	const int count;
	// The count is clamped to 0 to 128 so that neither loop leaves the array. Slots from count
	// upward are not set, so code may index parms only below the define's own parameter count.
	explicit kuParmLists(int numparms)
	    : count(numparms < 0 ? 0 : (numparms > MAX_DEFINEPARMS ? MAX_DEFINEPARMS : numparms)) {
		for (int i = 0; i < count; i++) {
			parms[i] = nullptr;
		}
	}
	~kuParmLists() {
		for (int i = 0; i < count; i++) {
			FreeTokens(parms[i]);
		}
	}
	kuParmLists(const kuParmLists&) = delete;
	kuParmLists& operator=(const kuParmLists&) = delete;
};

// Counts how many expansions are running inside one another. Doing it in a destructor keeps the
// count right on every early return and when an error unwinds.
struct kuNestingGuard {
	int& count;
	explicit kuNestingGuard(int& c) : count(c) { count++; }
	~kuNestingGuard() { count--; }
};

// The type is tested as well as the text, so a quoted string holding a parenthesis is not taken
// for one.
bool IsPunctuation(const kuToken& t, const char* text) {
	return t.type == TOKEN_PUNCTUATION && t == text;
}

// Same rule as the token's own value: beyond the signed range reads as its largest value.
unsigned int TruncatedMagnitude(double value) {
	// Written as a negated comparison so that NaN, for which every comparison is false, also gives
	// 0.
	if (!(value >= 0.0)) {
		return 0;
	}
	// Converting a double outside the range of the target type is undefined, so large values are
	// cut here: 3000000000.0 gives 2147483647.
	if (value >= 2147483647.0) {
		return 2147483647u;
	}
	return (unsigned int)value;
}

void TestPreprocessorMacros_f(const kuCmdArgs& args) {
	// Prints the compiler's own value beside the one made at run time, so the two formats can be
	// compared.
	kuLib::Printf("%s : %s\n", __DATE__, kuParser::PreProcessorDate());
	kuLib::Printf("%s : %s\n", __TIME__, kuParser::PreProcessorTime());
}

kuCommandLink TestPreprocessorMacros("TestPreprocessorMacros", TestPreprocessorMacros_f, "check analyze warning");

}  // namespace

/*
===============================================================================
    Construction and sources
===============================================================================
*/

void kuParser::Init(int flags_) {
	// Overwrites the pointers without freeing what they held, so it belongs in construction only.
	// The define table stays null until EnsureDefineTable is first needed.
	loaded = 0;
	osPath = false;
	punctuations = nullptr;
	flags = flags_;
	sourceStack = nullptr;
	tokenStack = nullptr;
	defineList = nullptr;
	defineHash = nullptr;
	indentStack = nullptr;
	skipCount = 0;
	marker = nullptr;
	expansionNesting = 0;
	expandedTokens = 0;
	expandedText = 0;
	loadedBytes = 0;
}

kuParser::kuParser() {
	Init(0);
}

kuParser::kuParser(int flags_) {
	Init(flags_);
}

// The loading forms delegate, so an error that unwinds out of the load still runs the destructor.
kuParser::kuParser(const char* filename, int flags_, bool OSPath) : kuParser(flags_) {
	// The result is dropped. After a failed load the object is still unloaded, with loaded at 0,
	// and another load may be tried.
	LoadFile(filename, OSPath);
}

kuParser::kuParser(const char* ptr, int length, const char* name, int flags_) : kuParser(flags_) {
	LoadMemory(ptr, length, name);
}

// Passing false frees the define table along with the sources, pushed back tokens and open blocks.
kuParser::~kuParser() {
	FreeSource(false);
}

// Creates the table once and leaves an existing one alone. Defines added before a load, or kept by
// FreeSource(true), are therefore still there for the next source, and the shared defines are not
// copied in a second time.
void kuParser::EnsureDefineTable() {
	if (!defineHash) {
		defineHash = (define_t**)Mem_ClearedAlloc(DEFINEHASHSIZE * sizeof(define_t*), TAG_KULIB_PARSER);
		if (!defineHash) {
			Mem_OutOfMemory("kuParser define table", DEFINEHASHSIZE * sizeof(define_t*));
		}
		AddGlobalDefinesToSource();
	}
}

void kuParser::StartSource(kuLexer* script, const char* name) {
	script->next = nullptr;
	sourceStack = script;  // the stack owns it before anything may fail
	script->SetFlags(flags);
	script->SetPunctuations(punctuations);
	// Kept apart from the lexer so that CurrentFileName still has an answer once the source has
	// been freed.
	fileName = name;
	tokenStack = nullptr;
	indentStack = nullptr;
	skipCount = 0;
	marker = nullptr;
	expansionNesting = 0;
	expandedTokens = 0;
	expandedText = 0;
	// The expansion budgets grow with this number. PushScript adds the length of each included
	// file to it.
	loadedBytes = script->Length();
	loaded = 1;
	// Has to come after the resets and the taking of ownership, since creating the table allocates
	// and copies defines.
	EnsureDefineTable();
}

bool kuParser::LoadFile(const char* filename, bool OSPath) {
	// A second load would drop the present source stack without freeing it, so it is treated as a
	// fatal error. FreeSource resets loaded.
	if (loaded) {
		kuLib::FatalError("kuParser::loadFile: another source already loaded");
	}
	lexerOwner_t script = NewLexer();
	if (!script->LoadFile(filename, OSPath)) {
		// Nothing in the parser has changed yet, so a failed load leaves it as it was, and the
		// owner deletes the lexer.
		return false;
	}
	// Remembered because Directive_include opens further files with the same kind of path.
	osPath = OSPath;
	StartSource(script.release(), filename);
	return true;
}

bool kuParser::LoadMemory(const char* ptr, int length, const char* name) {
	if (loaded) {
		kuLib::FatalError("kuParser::loadMemory: another source already loaded");
	}
	lexerOwner_t script = NewLexer();
	if (!script->LoadMemory(ptr, length, name, 1)) {
		return false;
	}
	StartSource(script.release(), name);
	return true;
}

// With keepDefines true the macros survive and apply to the next source loaded; otherwise the
// table goes too and is built anew, shared defines included, when next needed.
void kuParser::FreeSource(bool keepDefines) {
	while (sourceStack) {
		kuLexer* script = sourceStack;
		sourceStack = sourceStack->next;
		Mem_Delete(script);
	}
	FreeTokens(tokenStack);
	tokenStack = nullptr;
	while (indentStack) {
		indent_t* indent = indentStack;
		indentStack = indentStack->next;
		Mem_Free16(indent);
	}
	skipCount = 0;
	if (!keepDefines && defineHash) {
		for (int i = 0; i < DEFINEHASHSIZE; i++) {
			while (defineHash[i]) {
				define_t* define = defineHash[i];
				// The bucket must move on before FreeDefine, because hashNext lies inside the
				// block being freed.
				defineHash[i] = define->hashNext;
				FreeDefine(define);
			}
		}
		Mem_Free16(defineHash);
		defineHash = nullptr;
		defineList = nullptr;
	}
	marker = nullptr;
	loaded = 0;
}

// Reaches the sources already stacked as well. Lexers opened later get the stored flags from
// StartSource or Directive_include.
void kuParser::SetFlags(int flags_) {
	flags = flags_;
	for (kuLexer* s = sourceStack; s; s = s->next) {
		s->SetFlags(flags_);
	}
}

void kuParser::SetIncludePath(const char* path) {
	includePath = path;
	// Include paths always end in a separator.
	if (includePath.Length() && includePath[includePath.Length() - 1] != '\\' &&
	    includePath[includePath.Length() - 1] != '/') {
		// Directive_include joins the path and the file name with nothing between them, so "base"
		// is stored as "base\" and "a.h" becomes "base\a.h". An empty path stays empty.
		includePath.Append('\\');
	}
}

const char* kuParser::GetPunctuationFromId(int id) {
	// Without a table of its own the parser asks a temporary lexer, which answers from whatever
	// table a new lexer has.
	if (!punctuations) {
		kuLexer lex;
		return lex.GetPunctuationFromId(id);
	}
	// The table has no stored length; an entry whose p is null ends it.
	for (int i = 0; punctuations[i].p; i++) {
		if (punctuations[i].n == id) {
			return punctuations[i].p;
		}
	}
	return "unknown punctuation";
}

int kuParser::GetPunctuationId(const char* p) {
	if (!punctuations) {
		kuLexer lex;
		return lex.GetPunctuationId(p);
	}
	for (int i = 0; punctuations[i].p; i++) {
		if (strcmp(punctuations[i].p, p) == 0) {
			return punctuations[i].n;
		}
	}
	// Zero stands for a text that is not in the table.
	return 0;
}

// Names the innermost source, so inside an include it is the included file. With nothing loaded it
// gives the name of the last source that was started.
const char* kuParser::CurrentFileName() const {
	return sourceStack ? sourceStack->FileName() : fileName.c_str();
}

// Judged by the current source alone: tokens waiting on tokenStack and sources further down the
// stack do not enter into it.
bool kuParser::EndOfFile() {
	return !sourceStack || sourceStack->EndOfFile();
}

// Adds the position by going through the current lexer; without a source the message is dropped.
// Text beyond the 1024 byte buffer is cut. With LEXER_NOFATALERRORS the call comes back, which is
// why callers still return a failure after it.
void kuParser::Error(const char* str, ...) const {
	char text[1024];
	va_list ap;
	va_start(ap, str);
	kuStr::vsnPrintf(text, sizeof(text), str, ap);
	va_end(ap);
	if (sourceStack) {
		// The finished text goes through "%s" so that percent signs in it, perhaps from the
		// script, are not read as formats.
		sourceStack->Error("%s", text);
	}
}

void kuParser::Warning(const char* str, ...) const {
	char text[1024];
	va_list ap;
	va_start(ap, str);
	kuStr::vsnPrintf(text, sizeof(text), str, ap);
	va_end(ap);
	if (sourceStack) {
		sourceStack->Warning("%s", text);
	}
}

/*
===============================================================================
    Raw tokens, lines and sources
===============================================================================
*/

// A source is done when its lexer can read no further: at its end, or at a zero byte before it.
bool kuParser::SourceFinished(const kuLexer* script) {
	return script->EndOfFile() || !*script->readPos;
}

// Lowest level of reading: no directives, macros or skipping. Pushed back tokens come first, then
// the top lexer; when an included source can give no more it is deleted and reading goes on in the
// source below. False means that the outermost source gave no token.
bool kuParser::ReadSourceToken(kuToken* token) {
	if (!sourceStack) {
		kuLib::FatalError("kuParser::ReadSourceToken: not loaded");
	}
	// Set once an included source has been left. It is added to the next token's line count, so a
	// directive on the last line of an included file ends there and does not run on into the text
	// after the #include.
	int changedScript = 0;
	while (!tokenStack) {
		if (sourceStack->ReadToken(token)) {
			token->linesCrossed += changedScript;
			token->expansionDepth = 0;
			// Remembers where the first token since the last reset begins. GetStringFromMarker
			// uses it as the start of its range.
			if (!marker) {
				marker = token->whiteSpaceEnd;
			}
			return true;
		}
		// A read can also fail before the end of the text. An included source is abandoned in that
		// case too, so its blocks are closed either way; the outermost source keeps its blocks
		// unless it is really finished.
		const bool finished = SourceFinished(sourceStack);
		if (finished || sourceStack->next) {
			// Blocks cannot outlive the source they were opened in.
			while (indentStack && indentStack->source == sourceStack) {
				Warning("missing #endif");
				int type, skip, taken;
				// PopIndent removes only blocks of the current source, so this loop must run
				// before the source leaves the stack.
				PopIndent(&type, &skip, &taken);
			}
			changedScript = 1;
		}
		// The outermost source stays on the stack, so that messages and flag queries still have a
		// lexer to go to.
		if (!sourceStack->next) {
			return false;
		}
		kuLexer* script = sourceStack;
		sourceStack = sourceStack->next;
		Mem_Delete(script);
		marker = nullptr;  // it pointed into the source just freed
	}
	// copied before it leaves the stack: a copy that runs out of memory leaves it there to be freed
	kuToken* t = tokenStack;
	*token = *t;
	tokenStack = t->next;
	// The assignment copied the link as well, and the caller's token must not point at the rest of
	// the stack.
	token->next = nullptr;
	FreeToken(t);
	return true;
}

// Stores a copy, so the caller keeps its token. The order is last in, first out: to have A read
// before B, push B first.
void kuParser::UnreadSourceToken(const kuToken* token) {
	kuToken* t = CopyToken(token);
	t->next = tokenStack;
	tokenStack = t;
}

// Reads one token of the current logical line without expanding macros. False means the line is
// over, and a token of the next line has been pushed back for the next reader.
bool kuParser::ReadLine(kuToken* token) {
	int crossline = 0;
	do {
		if (!ReadSourceToken(token)) {
			return false;
		}
		if (token->linesCrossed > crossline) {
			UnreadSourceToken(token);
			return false;
		}
		// After a backslash the next token may be one line further on. For "A \" followed by "B"
		// on the next line, the second pass allows a line count of 1 and returns B.
		crossline = 1;
	} while (*token == "\\");
	return true;
}

// Works on raw tokens, so nothing in the line is expanded or obeyed. Continued lines are skipped
// as well, because ReadLine follows the backslash.
void kuParser::SkipDirectiveLine() {
	kuToken token;
	while (ReadLine(&token)) {
	}
}

// Takes ownership of the lexer in every case. A file whose name is already on the stack, compared
// without regard to case, is deleted with a warning, so a file that includes itself is not entered
// again.
void kuParser::PushScript(kuLexer* script) {
	for (kuLexer* s = sourceStack; s; s = s->next) {
		if (kuStr::Icmp(s->FileName(), script->FileName()) == 0) {
			Warning("'%s' recursively included", script->FileName());
			Mem_Delete(script);
			return;
		}
	}
	script->next = sourceStack;
	sourceStack = script;
	loadedBytes += script->Length();
}

// Opens a conditional block. skip says that its present branch is not read; taken says that a
// branch of the chain has already been chosen, which later #elif and #else consult.
int kuParser::PushIndent(int type, int skip, int taken) {
	indent_t* indent = (indent_t*)Mem_Alloc16(sizeof(indent_t), TAG_KULIB_PARSER);
	if (!indent) {
		Mem_OutOfMemory("kuParser::PushIndent", sizeof(indent_t));
	}
	indent->type = type;
	// Ties the block to the source that opened it, so an included file cannot close a block of the
	// file that includes it.
	indent->source = sourceStack;
	// Reduced to 0 or 1, since the value is added to skipCount here and the same value is
	// subtracted in PopIndent.
	indent->skip = (skip != 0);
	indent->taken = (taken != 0);
	skipCount += indent->skip;
	indent->next = indentStack;
	indentStack = indent;
	return indent->skip;
}

void kuParser::PopIndent(int* type, int* skip, int* taken) {
	*type = 0;
	*skip = 0;
	*taken = 0;
	indent_t* indent = indentStack;
	// With no block open in this source the three outputs stay 0. Callers recognise a misplaced
	// directive by the zero type.
	if (!indent || indent->source != sourceStack) {
		return;
	}
	*type = indent->type;
	*skip = indent->skip;
	*taken = indent->taken;
	indentStack = indentStack->next;
	// After this, skipCount describes the enclosing blocks alone. Directive_elif and
	// Directive_else depend on that.
	skipCount -= indent->skip;
	Mem_Free16(indent);
}

/*
===============================================================================
    Defines
===============================================================================
*/

static int DefineHashKey(const char* name) {
	// Each character is weighted by its position, from 119 up, so "AB" and "BA" differ. "AB" gives
	// 65*119 + 66*120 = 15655; folding in 15655 >> 10 = 15 gives 15656, which is then masked. The
	// cast to signed char makes the key the same where plain char is unsigned.
	uint32_t h = 0;
	for (int i = 0; name[i]; i++) {
		h += (uint32_t)(int32_t)(signed char)name[i] * (uint32_t)(119 + i);  // wraps as 32-bit signed would
	}
	const int32_t s = (int32_t)h;
	// Masking with the size less one covers the whole table only if the size is a power of two.
	return (s ^ (s >> 10) ^ (s >> 20)) & (DEFINEHASHSIZE - 1);
}

// Struct and name share one block, so a single Mem_Free16 releases both. The block is cleared, so
// parameters, body, links, flags and counts start at zero and callers set just what differs.
define_t* kuParser::NewDefine(const char* name) {
	const size_t len = strlen(name) + 1;
	define_t* define = (define_t*)Mem_ClearedAlloc(sizeof(define_t) + len, TAG_KULIB_PARSER);
	if (!define) {
		Mem_OutOfMemory("kuParser::NewDefine", sizeof(define_t) + len);
	}
	define->name = (char*)define + sizeof(define_t);
	memcpy(define->name, name, len);
	return define;
}

// Frees the define and both token lists but touches no links; the caller must have taken it out of
// its table or list first.
void kuParser::FreeDefine(define_t* define) {
	if (!define) {
		return;
	}
	FreeTokens(define->parameters);
	FreeTokens(define->body);
	Mem_Free16(define);
}

// Inserts at the head of the bucket, so of two defines with one name the one added last is found
// first.
void kuParser::AddDefineToHash(define_t* define, define_t** table) {
	const int hash = DefineHashKey(define->name);
	define->hashNext = table[hash];
	table[hash] = define;
}

define_t* kuParser::FindHashedDefine(define_t** table, const char* name) {
	// A parser without a table simply has no defines.
	if (!table) {
		return nullptr;
	}
	for (define_t* d = table[DefineHashKey(name)]; d; d = d->hashNext) {
		if (strcmp(d->name, name) == 0) {
			return d;
		}
	}
	return nullptr;
}

// Walks the next links, as used by the shared list; entries in a hash table are chained by
// hashNext instead.
define_t* kuParser::FindDefine(define_t* defines, const char* name) {
	for (define_t* d = defines; d; d = d->next) {
		if (strcmp(d->name, name) == 0) {
			return d;
		}
	}
	return nullptr;
}

// The position found is also the index into the argument lists of a use. With parameters (a, b),
// "b" gives 1, and -1 means that the name is no parameter.
int kuParser::FindDefineParm(define_t* define, const char* name) {
	int i = 0;
	for (kuToken* p = define->parameters; p; p = p->next, i++) {
		if (*p == name) {
			return i;
		}
	}
	return -1;
}

// Copies the token lists too, so that original and copy can be freed independently. Both links of
// the copy stay null, and it belongs to no list until the caller adds it.
define_t* kuParser::CopyDefine(define_t* define) {
	define_t* copy = NewDefine(define->name);
	copy->flags = define->flags;
	copy->builtin = define->builtin;
	copy->numparms = define->numparms;
	// tail points at the link to be filled next, which keeps the token order and leaves an empty
	// list null without a special case.
	kuToken** tail = &copy->body;
	for (kuToken* t = define->body; t; t = t->next) {
		*tail = CopyToken(t);
		tail = &(*tail)->next;
	}
	tail = &copy->parameters;
	for (kuToken* t = define->parameters; t; t = t->next) {
		*tail = CopyToken(t);
		tail = &(*tail)->next;
	}
	return copy;
}

// Takes the head of the first bucket in use, which is a definite choice only when the table holds
// one define, as in DefineFromString.
define_t* kuParser::CopyFirstDefine() {
	if (!defineHash) {
		return nullptr;
	}
	for (int i = 0; i < DEFINEHASHSIZE; i++) {
		if (defineHash[i]) {
			return CopyDefine(defineHash[i]);
		}
	}
	return nullptr;
}

// Copies go in rather than the shared nodes, because a parser frees everything in its table while
// the shared list lives on.
void kuParser::AddGlobalDefinesToSource() {
	for (define_t* define = globaldefines; define; define = define->next) {
		AddDefineToHash(CopyDefine(define), defineHash);
	}
}

void kuParser::PrintDefine(define_t* define) {
	kuLib::Printf("define->name = %s\n", define->name);
	kuLib::Printf("define->flags = %d\n", define->flags);
	kuLib::Printf("define->builtin = %d\n", define->builtin);
	kuLib::Printf("define->numparms = %d\n", define->numparms);
}

define_t* kuParser::DefineFromString(const char* string) {
	// Errors in the text are reported as warnings and give null.
	kuParser src(LEXER_NOFATALERRORS);
	// An empty table of its own: the result is the one define the text makes, never a global one.
	src.defineHash = (define_t**)Mem_ClearedAlloc(DEFINEHASHSIZE * sizeof(define_t*), TAG_KULIB_PARSER);
	if (!src.defineHash) {
		Mem_OutOfMemory("kuParser::DefineFromString", DEFINEHASHSIZE * sizeof(define_t*));
	}
	// The text is what would follow "#define", for example "ADD(a,b) a+b". Directive_define is
	// called on it directly, so the word itself must not be there.
	if (!src.LoadMemory(string, (int)strlen(string), "*defineString")) {
		return nullptr;
	}
	define_t* def = nullptr;
	if (src.Directive_define()) {
		// The result must be a copy: the original belongs to src and is freed with it. The caller
		// owns the copy.
		def = src.CopyFirstDefine();
	}
	src.FreeSource();
	return def;
}

bool kuParser::AddDefine(const char* string) {
	define_t* define = DefineFromString(string);
	if (!define) {
		return false;
	}
	// May be called before any source is loaded; the table made here is kept by the load that
	// follows.
	EnsureDefineTable();
	AddDefineToHash(define, defineHash);
	return true;
}

bool kuParser::AddGlobalDefine(const char* string) {
	define_t* define = DefineFromString(string);
	if (!define) {
		return false;
	}
	// Takes effect for tables created from now on. The list owns the define until it is removed.
	define->next = globaldefines;
	globaldefines = define;
	return true;
}

bool kuParser::RemoveGlobalDefine(const char* name) {
	// Walking the address of each link lets the first node be removed like any other. Only the
	// first match goes, and copies already in parsers are not affected.
	for (define_t** prev = &globaldefines; *prev; prev = &(*prev)->next) {
		if (strcmp((*prev)->name, name) == 0) {
			define_t* d = *prev;
			*prev = d->next;
			FreeDefine(d);
			return true;
		}
	}
	return false;
}

void kuParser::RemoveAllGlobalDefines() {
	while (globaldefines) {
		define_t* d = globaldefines;
		globaldefines = d->next;
		FreeDefine(d);
	}
}

// Loading a source does not do this; a caller that wants these names has to ask for it.
void kuParser::AddBuiltinDefines() {
	static const struct {
		const char* string;
		int id;
	} builtin[] = {
	    {"__LINE__", BUILTIN_LINE}, {"__FILE__", BUILTIN_FILE}, {"__DATE__", BUILTIN_DATE},
	    {"__TIME__", BUILTIN_TIME}, {"__STDC__", BUILTIN_STDC},
	};
	EnsureDefineTable();
	for (const auto& b : builtin) {
		define_t* define = NewDefine(b.string);
		// The flag makes #define fail and #undef warn for these names, so a script cannot replace
		// them.
		define->flags = DEFINE_FIXED;
		// Expansion goes by this id, not by a body, which stays empty here.
		define->builtin = b.id;
		AddDefineToHash(define, defineHash);
	}
}

// The local time in the classic form "Www Mmm dd hh:mm:ss yyyy\n".
static void CurrentTimeText(char* out, size_t size) {
	const time_t t = time(nullptr);
	struct tm local;
	// Leaves an empty string if the local time cannot be had. The callers notice that by the
	// length.
	out[0] = '\0';
	if (localtime_r(&t, &local)) {
		const size_t n = strftime(out, size, "%a %b %e %H:%M:%S %Y\n", &local);
		// strftime returns 0 when the text does not fit, so the terminator then lands at the start
		// and the result is empty rather than undefined.
		out[n < size ? n : size - 1] = '\0';
	}
}

const char* kuParser::PreProcessorDate() {
	// Each thread has its own buffer. The pointer stays valid, but the next call on the same
	// thread writes the buffer again.
	thread_local char date[32];
	char curtime[64];
	CurrentTimeText(curtime, sizeof(curtime));
	if (strlen(curtime) < 24) {
		return "*** BAD CURTIME ***";
	}
	// Works on fixed columns: six characters from column 4 are month and day, five from column 19
	// are the space and the year. The quotes become part of the text, as in the compiler's
	// __DATE__.
	snprintf(date, sizeof(date), "\"%.6s%.5s\"", curtime + 4, curtime + 19);
	return date;
}

const char* kuParser::PreProcessorTime() {
	thread_local char clock[16];
	char curtime[64];
	CurrentTimeText(curtime, sizeof(curtime));
	if (strlen(curtime) < 24) {
		return "*** BAD CURTIME ***";
	}
	// The clock takes the eight characters from column 11, again with quotes around them.
	snprintf(clock, sizeof(clock), "\"%.8s\"", curtime + 11);
	return clock;
}

/*
===============================================================================
    Macro expansion
===============================================================================
*/

bool kuParser::ExpandBuiltinDefine(kuToken* deftoken, define_t* define, kuToken** firsttoken, kuToken** lasttoken) {
	// Starts from a copy of the use, so line and white space carry over, and then replaces text,
	// type and subtype.
	kuToken* token = CopyToken(deftoken);
	token->line = deftoken->line;
	token->linesCrossed = deftoken->linesCrossed;
	token->flags = 0;
	switch (define->builtin) {
		case BUILTIN_LINE:
			*token = va("%d", deftoken->line);
			token->type = TOKEN_NUMBER;
			// The values-valid flag promises that both numeric fields are filled, so they are set
			// together with it.
			token->subtype = NUMBER_DECIMAL | NUMBER_INTEGER | NUMBER_VALUESVALID;
			token->intValue = deftoken->line;
			token->floatValue = deftoken->line;
			break;
		case BUILTIN_FILE:
			*token = sourceStack->FileName();
			token->type = TOKEN_NAME;
			token->subtype = token->Length();
			break;
		case BUILTIN_DATE:
			*token = PreProcessorDate();
			token->type = TOKEN_STRING;
			token->subtype = token->Length();
			break;
		case BUILTIN_TIME:
			*token = PreProcessorTime();
			token->type = TOKEN_STRING;
			token->subtype = token->Length();
			break;
		case BUILTIN_STDC:
			// Falls through to the default on purpose: the use is dropped and yields no tokens,
			// but the call succeeds and parsing goes on.
			Warning("__STDC__ not supported\n");
			[[fallthrough]];
		default:
			FreeToken(token);
			*firsttoken = nullptr;
			*lasttoken = nullptr;
			return true;
	}
	token->expansionDepth = deftoken->expansionDepth + 1;
	*firsttoken = token;
	*lasttoken = token;
	return true;
}

// Reads "( ... )" after a macro name into one token list per parameter. Commas separate arguments
// only at the outermost level: F(a,(b,c)) gives the lists "a" and "( b , c )". The lists belong to
// the caller's kuParmLists, so every failing return can leave them half filled.
bool kuParser::ReadDefineParms(define_t* define, kuToken** parms, int maxparms) {
	kuToken token;
	if (!ReadSourceToken(&token)) {
		Error("define '%s' missing parameters", define->name);
		return false;
	}
	if (define->numparms > maxparms) {
		Error("define with more than %d parameters", maxparms);
		return false;
	}
	if (!IsPunctuation(token, "(")) {
		UnreadSourceToken(&token);
		Error("define '%s' missing parameters", define->name);
		return false;
	}
	// The opening parenthesis has just been read. Reading ends when the count returns to 0.
	int depth = 1;
	bool done = false;
	for (int numparms = 0; !done; numparms++) {
		if (numparms >= maxparms) {
			Error("define '%s' with too many parameters", define->name);
			return false;
		}
		// an argument past the define's parameters is read and dropped: only the define's own lists are kept
		kuToken** tail = numparms < define->numparms ? &parms[numparms] : nullptr;
		while (tail != nullptr && *tail) {
			tail = &(*tail)->next;
		}
		// True while the present argument has no tokens yet, so an empty one as in F(,b) is warned
		// about and its list stays null.
		bool lastcomma = true;
		while (!done) {
			if (!ReadSourceToken(&token)) {
				Error("define '%s' incomplete", define->name);
				return false;
			}
			if (depth == 1 && IsPunctuation(token, ",")) {
				if (lastcomma) {
					Warning("too many comma's");
				}
				if (numparms >= define->numparms) {
					Warning("too many define parameters");
				}
				break;
			}
			lastcomma = false;
			if (IsPunctuation(token, "(")) {
				depth++;
			} else if (IsPunctuation(token, ")")) {
				if (--depth <= 0) {
					// Arguments fill the lists in order, so testing the last one is enough: F(a)
					// for two parameters leaves the second list null.
					if (define->numparms > 0 && !parms[define->numparms - 1]) {
						Warning("too few define parameters");
					}
					done = true;
					break;
				}
			} else if (token.type == TOKEN_NAME && !(token.flags & TOKENFLAG_RECURSIVE_DEFINE)) {
				// Macros in arguments are expanded before they are substituted. Their tokens go
				// onto tokenStack and are read by this same loop, so parentheses and commas in
				// them count like written ones.
				define_t* newdefine = FindHashedDefine(defineHash, token.c_str());
				if (newdefine) {
					if (!ExpandDefineIntoSource(&token, newdefine)) {
						return false;
					}
					continue;
				}
			}
			if (numparms < define->numparms) {
				kuToken* t = CopyToken(&token);
				// White space pointers lead into the text of a source, which may be deleted before
				// this token is used.
				t->ClearTokenWhiteSpace();
				*tail = t;
				tail = &t->next;
				// Charged after the token is in its list, so a refusal leaves it owned and it is
				// freed with the rest.
				if (!ChargeExpansion(define, t)) {
					return false;
				}
			}
		}
	}
	return true;
}

// Puts the texts together with nothing between them, so the tokens a, + and b become the string
// "a+b". A null list gives an empty string.
bool kuParser::StringizeTokens(kuToken* tokens, kuToken* token) {
	token->type = TOKEN_STRING;
	token->whiteSpaceStart = nullptr;
	token->whiteSpaceEnd = nullptr;
	token->Empty();
	for (kuToken* t = tokens; t; t = t->next) {
		kuTokenReader::Reserve(*token, t->Length());
		token->Append(t->c_str());
	}
	token->subtype = token->Length();
	return true;
}

// Joins the text of t2 onto t1 for "##"; both tokens stay owned by the caller. A name takes a name
// or a whole number, a string takes a string, and numbers join unless one is hexadecimal or binary
// or both are floats: 1 and 2 make 12, while 1.5 and 2.5 are refused. On false t1 is unchanged.
bool kuParser::MergeTokens(kuToken* t1, kuToken* t2) {
	if (t1->type == TOKEN_NAME &&
	    (t2->type == TOKEN_NAME || (t2->type == TOKEN_NUMBER && !(t2->subtype & NUMBER_FLOAT)))) {
		t1->Append(t2->c_str());
		return true;
	}
	if (t1->type == TOKEN_STRING && t2->type == TOKEN_STRING) {
		t1->Append(t2->c_str());
		return true;
	}
	if (t1->type == TOKEN_NUMBER && t2->type == TOKEN_NUMBER && !(t1->subtype & (NUMBER_HEX | NUMBER_BINARY)) &&
	    !(t2->subtype & (NUMBER_HEX | NUMBER_BINARY)) &&
	    (!(t1->subtype & NUMBER_FLOAT) || !(t2->subtype & NUMBER_FLOAT))) {
		t1->Append(t2->c_str());
		// The text changed: its values must come from the new text.
		t1->subtype &= ~NUMBER_VALUESVALID;
		t1->intValue = 0;
		t1->floatValue = 0.0;
		return true;
	}
	return false;
}

// Counted as each token is made, so one wide expansion cannot build a huge list before the check.
int64_t kuParser::ExpandedTokenBudget(int64_t bytes) {
	// Small sources get the fixed minimum, larger ones an allowance in proportion to their size.
	// The 64-bit type leaves room for the product.
	return std::max<int64_t>(MIN_EXPANDED_TOKENS, bytes * EXPANDED_TOKENS_PER_BYTE);
}

int64_t kuParser::ExpandedTextBudget(int64_t bytes) {
	return std::max<int64_t>(MIN_EXPANDED_TEXT, bytes * EXPANDED_TEXT_PER_BYTE);
}

// Counts over the whole life of the loaded source, not for each macro; only StartSource sets the
// counters back. The caller must already have stored the token in a list that frees it, since
// false ends the expansion.
bool kuParser::ChargeExpansion(const define_t* define, const kuToken* token) {
	expandedTokens++;
	// The extra one makes even an empty token cost something.
	expandedText += token->Length() + 1;
	if (expandedTokens > ExpandedTokenBudget(loadedBytes)) {
		Error("define '%s' expands to too many tokens", define->name);
		return false;
	}
	if (expandedText > ExpandedTextBudget(loadedBytes)) {
		Error("define '%s' expands to too much text", define->name);
		return false;
	}
	return true;
}

// Builds the token list for one macro use in two passes: the first copies the body with arguments
// and "#" put in, the second joins around "##". On success the list belongs to the caller, and it
// may be empty, with both pointers null. On failure the pointers stay null and the local owners
// free everything.
bool kuParser::ExpandDefine(kuToken* deftoken, define_t* define, kuToken** firsttoken, kuToken** lasttoken) {
	*firsttoken = nullptr;
	*lasttoken = nullptr;
	// Defines that expand into each other would otherwise never end.
	if (deftoken->expansionDepth >= MAX_EXPANSION_DEPTH || expansionNesting >= MAX_EXPANSION_DEPTH) {
		// Two counts are needed. expansionDepth travels with tokens: with A defined as B and B as
		// A, each rereading yields a token one level deeper until the limit is met.
		// expansionNesting counts calls running inside one another, which happens when arguments
		// hold further macros, and so bounds the use of the stack.
		Error("define '%s' expands recursively", define->name);
		return false;
	}
	if (define->builtin) {
		return ExpandBuiltinDefine(deftoken, define, firsttoken, lasttoken);
	}
	kuNestingGuard nesting(expansionNesting);
	// Declared before the argument reading so that the lists are freed however this method ends.
	kuParmLists parms(define->numparms);
	if (define->numparms) {
		if (!ReadDefineParms(define, parms.parms, MAX_DEFINEPARMS)) {
			return false;
		}
	}
	// Every token made by this use is one level deeper than the name it replaces.
	const int depth = deftoken->expansionDepth + 1;
	kuTokenList list;
	for (kuToken* dt = define->body; dt; dt = dt->next) {
		int parmnum = -1;
		if (dt->type == TOKEN_NAME) {
			parmnum = FindDefineParm(define, dt->c_str());
		}
		if (parmnum >= 0) {
			for (kuToken* pt = parms.parms[parmnum]; pt; pt = pt->next) {
				// Copied rather than moved, because a parameter may appear several times in the
				// body.
				kuToken* t = CopyToken(pt);
				t->expansionDepth = depth;
				list.Append(t);
				if (!ChargeExpansion(define, t)) {
					return false;
				}
			}
			continue;
		}
		if (*dt == "#") {
			// "#" acts on the parameter right after it. With S(x) defined as #x, S(a+b) gives the
			// string "a+b"; macros in the argument were already expanded when it was read.
			parmnum = dt->next ? FindDefineParm(define, dt->next->c_str()) : -1;
			if (parmnum >= 0) {
				// Steps over the parameter name, which the string now stands for.
				dt = dt->next;
				kuToken str;
				StringizeTokens(parms.parms[parmnum], &str);
				kuToken* t = CopyToken(&str);
				t->line = deftoken->line;
				t->expansionDepth = depth;
				list.Append(t);
				if (!ChargeExpansion(define, t)) {
					return false;
				}
			} else {
				// The "#" is dropped and the token after it is handled on its own in the next
				// round.
				Warning("stringizing operator without define parameter");
			}
			continue;
		}
		kuToken* t = CopyToken(dt);
		// Body tokens take the line of the use, so messages point there and not at the #define.
		// Argument tokens keep their own lines.
		t->line = deftoken->line;
		t->expansionDepth = depth;
		list.Append(t);
		if (!ChargeExpansion(define, t)) {
			return false;
		}
	}
	// Joining waits until arguments are in place, so it works on their tokens and not on parameter
	// names.
	for (kuToken* t = list.first; t;) {
		if (t->next && *t->next == "##" && t->next->next) {
			kuToken* merge = t->next;
			kuToken* t2 = merge->next;
			if (!MergeTokens(t, t2)) {
				Error("can't merge '%s' with '%s'", t->c_str(), t2->c_str());
				return false;
			}
			t->next = t2->next;
			// lasttoken is where the caller links the rest of tokenStack, so it must not be left
			// pointing at the freed token.
			if (list.last == t2) {
				list.last = t;
			}
			FreeToken(merge);
			FreeToken(t2);
			list.count -= 2;
			// Stays on the same token, so a ## b ## c first becomes ab ## c and then abc.
			continue;
		}
		t = t->next;
	}
	*firsttoken = list.first;
	*lasttoken = list.last;
	list.Release();
	return true;
}

// Puts the expansion in front of the waiting tokens. It is then read like source text, which is
// how macros inside a macro's result get expanded.
bool kuParser::ExpandDefineIntoSource(kuToken* deftoken, define_t* define) {
	kuToken *firsttoken, *lasttoken;
	if (!ExpandDefine(deftoken, define, &firsttoken, &lasttoken)) {
		return false;
	}
	if (firsttoken && lasttoken) {
		// The first token inherits the line breaks before the macro name, so readers that work by
		// line still see where a line began.
		firsttoken->linesCrossed += deftoken->linesCrossed;
		lasttoken->next = tokenStack;
		tokenStack = firsttoken;
	}
	return true;
}

/*
===============================================================================
    The preprocessed token stream
===============================================================================
*/

bool kuParser::ReadTokenNoJoin(kuToken* token) {
	while (1) {
		if (!ReadSourceToken(token)) {
			return false;
		}
		// Tested before skipping, because #else, #elif and #endif have to be seen inside skipped
		// text.
		if (token->type == TOKEN_PUNCTUATION && *token == "#") {
			if (!ReadDirective()) {
				return false;
			}
			continue;
		}
		if (skipCount > 0) {
			// Skipped text is still read as tokens; they are just thrown away.
			continue;
		}
		if (token->type == TOKEN_PUNCTUATION && *token == "$" &&
		    !(sourceStack->GetFlags() & LEXER_NODOLLARDIRECTIVES)) {
			// On false the "$" itself is returned as an ordinary token. If the word after it was
			// no known directive, it has been pushed back.
			if (ReadDollarDirective()) {
				continue;
			}
			return true;
		}
		// A name marked in its own define is passed through, so x defined as x + 1 expands once
		// and stops.
		if (token->type == TOKEN_NAME && !(token->flags & TOKENFLAG_RECURSIVE_DEFINE)) {
			define_t* define = FindHashedDefine(defineHash, token->c_str());
			if (define) {
				if (!ExpandDefineIntoSource(token, define)) {
					return false;
				}
				continue;
			}
		}
		return true;
	}
}

bool kuParser::ReadToken(kuToken* token) {
	if (!ReadTokenNoJoin(token)) {
		return false;
	}
	// Joined in a loop rather than by reading recursively, so long runs of strings cannot
	// exhaust the stack.
	if (token->type == TOKEN_STRING && !(sourceStack->GetFlags() & LEXER_NOSTRINGCONCAT)) {
		kuToken next;
		// Reaching the end here is no failure: the string gathered so far is still returned, and
		// the next call reports the end. "a" "b" "c" arrives as one token abc.
		while (ReadTokenNoJoin(&next)) {
			if (next.type != TOKEN_STRING) {
				// The first token that is not a string has been preprocessed already and waits on
				// tokenStack for the next call.
				UnreadSourceToken(&next);
				break;
			}
			kuTokenReader::Reserve(*token, next.Length());
			token->Append(next.c_str());
			token->subtype = token->Length();
		}
	}
	return true;
}

void kuParser::UnreadToken(const kuToken* token) {
	UnreadSourceToken(token);
}

// Called after the magnitude of a negative result has been pushed; the stack then gives the sign
// first and the number second.
void kuParser::UnreadSignToken() {
	kuToken token;
	token.line = sourceStack->CurrentLine();
	token.whiteSpaceStart = nullptr;
	token.whiteSpaceEnd = nullptr;
	token.linesCrossed = 0;
	token.flags = 0;
	token = "-";
	token.type = TOKEN_PUNCTUATION;
	token.subtype = P_SUB;
	UnreadSourceToken(&token);
}

/*
===============================================================================
    Directives
===============================================================================
*/

// The name after "#" or "$" must stand on the same line.
bool kuParser::ReadDirectiveName(kuToken* token, const char* noName, const char* atEndOfLine) {
	if (!ReadSourceToken(token)) {
		Error("%s", noName);
		return false;
	}
	if (token->linesCrossed > 0) {
		// The token belongs to the next line, so it is put back for the reader that goes on after
		// the error.
		UnreadSourceToken(token);
		Error("%s", atEndOfLine);
		return false;
	}
	return true;
}

bool kuParser::ReadDirective() {
	kuToken token;
	if (!ReadDirectiveName(&token, "found '#' without name", "found '#' at end of line")) {
		return false;
	}
	if (token.type == TOKEN_NAME) {
		// The six conditional directives come first because they must be obeyed inside skipped
		// text, where they keep the nesting of blocks right.
		if (token == "if") {
			return Directive_if();
		} else if (token == "ifdef") {
			return Directive_ifdef();
		} else if (token == "ifndef") {
			return Directive_ifndef();
		} else if (token == "elif") {
			return Directive_elif();
		} else if (token == "else") {
			return Directive_else();
		} else if (token == "endif") {
			return Directive_endif();
		} else if (skipCount > 0) {
			// In skipped text every other named directive, known or not, is dropped to the end of
			// its line, so a skipped #include opens no file and a skipped #define changes nothing.
			SkipDirectiveLine();
			return true;
		} else if (token == "include") {
			return Directive_include();
		} else if (token == "define") {
			return Directive_define();
		} else if (token == "undef") {
			return Directive_undef();
		} else if (token == "line") {
			return Directive_line();
		} else if (token == "error") {
			return Directive_error();
		} else if (token == "warning") {
			return Directive_warning();
		} else if (token == "pragma") {
			return Directive_pragma();
		} else if (token == "eval") {
			return Directive_eval();
		} else if (token == "evalfloat") {
			return Directive_evalfloat();
		}
	}
	Error("unknown precompiler directive '%s'", token.c_str());
	return false;
}

bool kuParser::ReadDollarDirective() {
	kuToken token;
	if (!ReadDirectiveName(&token, "found '$' without name", "found '$' at end of line")) {
		return false;
	}
	if (token.type == TOKEN_NAME) {
		if (token == "evalint") {
			return DollarDirective_evalint();
		} else if (token == "evalfloat") {
			return DollarDirective_evalfloat();
		}
	}
	// Not a directive of this parser: the word goes back so that the caller sees "$" and then the
	// word.
	UnreadSourceToken(&token);
	return false;
}

// A quoted name is tried in the folder of the including file, then as written, then under
// includePath. A name in angle brackets is looked for under includePath alone. The file found
// becomes the top source, and reading returns to the including one when it ends.
bool kuParser::Directive_include() {
	kuToken token;
	if (!ReadSourceToken(&token)) {
		Error("#include without file name");
		return false;
	}
	if (token.linesCrossed > 0) {
		UnreadSourceToken(&token);
		Error("#include without file name");
		return false;
	}
	int depth = 0;
	// The outermost source counts too, so the limit is on open sources altogether.
	for (kuLexer* s = sourceStack; s; s = s->next) {
		depth++;
	}
	if (depth >= MAX_INCLUDE_DEPTH) {
		Error("#include nested more than %d deep", MAX_INCLUDE_DEPTH);
		return false;
	}
	lexerOwner_t script(nullptr, Mem_Delete<kuLexer>);
	kuStr path;
	if (token.type == TOKEN_STRING) {
		script = NewLexer();
		// Uses the name of the source being read, so includes inside an included file are relative
		// to that file.
		kuStr folder = sourceStack->FileName();
		folder.StripFilename();
		if (folder.Length()) {
			path = folder;
			path += "/";
			path += token;
		} else {
			path = token;
		}
		bool found = script->LoadFile(path.c_str(), osPath);
		if (!found) {
			path = token;
			found = script->LoadFile(path.c_str(), osPath);
		}
		if (!found && includePath.Length()) {
			path = includePath;
			path += token;
			found = script->LoadFile(path.c_str(), osPath);
		}
		if (!found) {
			// Names the last path tried, which is the one under includePath when that is set.
			Error("file '%s' not found", path.c_str());
			return false;
		}
	} else if (IsPunctuation(token, "<")) {
		kuStr name;
		bool closed = false;
		// Rebuilds the name from its tokens, so sys, /, a, . and h give "sys/a.h"; white space
		// between them is lost.
		while (ReadSourceToken(&token)) {
			if (token.linesCrossed > 0) {
				UnreadSourceToken(&token);
				break;
			}
			if (IsPunctuation(token, ">")) {
				closed = true;
				break;
			}
			kuTokenReader::Reserve(name, token.Length());
			name += token;
		}
		if (!closed) {
			Warning("#include missing trailing >");
		}
		if (!name.Length()) {
			Error("#include without file name between < >");
			return false;
		}
		// With this flag such an include is read over and counts as success, without looking for
		// the file.
		if (flags & LEXER_NOBASEINCLUDES) {
			return true;
		}
		path = includePath;
		path += name;
		script = NewLexer();
		if (!script->LoadFile(path.c_str(), osPath)) {
			Error("file '%s' not found", path.c_str());
			return false;
		}
	} else {
		Error("#include without file name");
		return false;
	}
	// A new lexer knows nothing of the parser's settings, so flags and punctuation are set before
	// its first token is read.
	script->SetFlags(flags);
	script->SetPunctuations(punctuations);
	// PushScript owns the lexer from here, even when it refuses it as recursive.
	PushScript(script.release());
	return true;
}

bool kuParser::Directive_undef() {
	kuToken token;
	if (!ReadLine(&token)) {
		Error("undef without name");
		return false;
	}
	if (token.type != TOKEN_NAME) {
		UnreadSourceToken(&token);
		Error("expected name but found '%s'", token.c_str());
		return false;
	}
	if (!defineHash) {
		return true;
	}
	const int hash = DefineHashKey(token.c_str());
	// Follows the address of each link, so the head of the bucket needs no special case.
	for (define_t** prev = &defineHash[hash]; *prev; prev = &(*prev)->hashNext) {
		define_t* define = *prev;
		if (token == define->name) {
			if (define->flags & DEFINE_FIXED) {
				// Refused with a warning, but still a success, so parsing goes on with the define
				// in place.
				Warning("can't undef '%s'", token.c_str());
			} else {
				*prev = define->hashNext;
				FreeDefine(define);
			}
			// The loop has to stop here, because the define it stands on may just have been freed.
			break;
		}
	}
	return true;
}

// Reads the rest of the line as name, optional parameters and body. The tokens are raw, so macros
// named in the body are looked up at each use and not now.
bool kuParser::Directive_define() {
	kuToken token;
	if (!ReadLine(&token)) {
		Error("#define without name");
		return false;
	}
	if (token.type != TOKEN_NAME) {
		UnreadSourceToken(&token);
		Error("expected name after #define, found '%s'", token.c_str());
		return false;
	}
	define_t* define = FindHashedDefine(defineHash, token.c_str());
	if (define) {
		if (define->flags & DEFINE_FIXED) {
			Error("can't redefine '%s'", token.c_str());
			return false;
		}
		Warning("redefinition of '%s'", token.c_str());
		// Directive_undef reads the name from the stream itself, so it is put back; the local
		// token keeps it for the new define.
		UnreadSourceToken(&token);
		if (!Directive_undef()) {
			return false;
		}
	}
	define = NewDefine(token.c_str());
	// The define enters the table before it is complete, so the table owns it and frees it
	// whatever error follows. The table must therefore exist already.
	AddDefineToHash(define, defineHash);

	if (!ReadLine(&token)) {
		// A name alone is a complete define with an empty body: #ifdef finds it, and its uses
		// vanish.
		return true;
	}
	// A parameter list only when "(" touches the name.
	if (IsPunctuation(token, "(") && token.whiteSpaceStart == token.whiteSpaceEnd) {
		if (!ReadLine(&token)) {
			Error("expected define parameter");
			return false;
		}
		if (!IsPunctuation(token, ")")) {
			// The first parameter is put back so that the loop can read each one in the same way.
			UnreadSourceToken(&token);
			kuToken** tail = &define->parameters;
			while (1) {
				if (!ReadLine(&token)) {
					Error("expected define parameter");
					return false;
				}
				if (token.type != TOKEN_NAME) {
					Error("invalid define parameter");
					return false;
				}
				// FindDefineParm returns the first match, so a second parameter of the same name
				// could not be reached.
				if (FindDefineParm(define, token.c_str()) >= 0) {
					Error("two the same define parameters");
					return false;
				}
				kuToken* t = CopyToken(&token);
				t->ClearTokenWhiteSpace();
				*tail = t;
				tail = &t->next;
				define->numparms++;
				if (!ReadLine(&token)) {
					Error("define parameters not terminated");
					return false;
				}
				if (IsPunctuation(token, ")")) {
					break;
				}
				if (!IsPunctuation(token, ",")) {
					Error("define not terminated");
					return false;
				}
			}
		}
		if (!ReadLine(&token)) {
			// Parameters but no body: uses still read their arguments and yield nothing.
			return true;
		}
	}
	kuToken** tail = &define->body;
	kuToken* last = nullptr;
	do {
		kuToken* t = CopyToken(&token);
		t->ClearTokenWhiteSpace();
		if (t->type == TOKEN_NAME && *t == define->name) {
			// The mark is kept on the copies made for each use, and it stops ReadTokenNoJoin from
			// looking the name up again.
			t->flags |= TOKENFLAG_RECURSIVE_DEFINE;
			Warning("recursive define (removed recursion)");
		}
		*tail = t;
		tail = &t->next;
		last = t;
	} while (ReadLine(&token));
	// The loop above ran at least once, so body and last are both set. "##" needs a neighbour on
	// either side and cannot stand at an end.
	if (*define->body == "##" || *last == "##") {
		Error("define with misplaced ##");
		return false;
	}
	return true;
}

// Shared by #ifdef and #ifndef, told apart by type.
bool kuParser::Directive_if_def(int type) {
	kuToken token;
	if (!ReadLine(&token)) {
		Error("#ifdef without name");
		return false;
	}
	if (token.type != TOKEN_NAME) {
		UnreadSourceToken(&token);
		Error("expected name after #ifdef, found '%s'", token.c_str());
		return false;
	}
	const bool defined = FindHashedDefine(defineHash, token.c_str()) != nullptr;
	// True when the branch is to be read: #ifdef with the name defined, or #ifndef without it,
	// where false == false gives true.
	const bool read = (type == INDENT_IFDEF) == defined;
	const bool outerSkip = skipCount > 0;
	// Inside skipped text the block is opened as skipped whatever the test says, because its
	// #endif must still find a partner.
	PushIndent(type, outerSkip || !read, !outerSkip && read);
	return true;
}

bool kuParser::Directive_if() {
	// Inside skipped text the condition is not evaluated at all.
	if (skipCount > 0) {
		SkipDirectiveLine();
		// The block is still recorded, so that the #endif inside the skipped text closes this one
		// and not an outer block.
		PushIndent(INDENT_IF, 1, 0);
		return true;
	}
	int value;
	if (!Evaluate(&value, nullptr, true)) {
		return false;
	}
	// The two values are opposites: the branch is either read, and so taken, or skipped with the
	// chain still open.
	PushIndent(INDENT_IF, value == 0, value != 0);
	return true;
}

bool kuParser::Directive_elif() {
	int type, skip, taken;
	// The previous branch is closed first, so that skipCount below speaks of the enclosing blocks
	// and not of that branch.
	PopIndent(&type, &skip, &taken);
	if (!type || type == INDENT_ELSE) {
		Error("misplaced #elif");
		return false;
	}
	// A chain reads at most one branch: after a taken one, later conditions are not evaluated.
	if (skipCount > 0 || taken) {
		SkipDirectiveLine();
		// Passes taken on, so the rest of the chain stays closed. For #if 0, #elif 1, #elif 1 the
		// second branch is read with taken 1, and the third is skipped although its condition is
		// true.
		PushIndent(INDENT_ELIF, 1, taken);
		return true;
	}
	int value;
	if (!Evaluate(&value, nullptr, true)) {
		return false;
	}
	PushIndent(INDENT_ELIF, value == 0, value != 0);
	return true;
}

bool kuParser::Directive_else() {
	int type, skip, taken;
	PopIndent(&type, &skip, &taken);
	if (!type) {
		Error("misplaced #else");
		return false;
	}
	if (type == INDENT_ELSE) {
		Error("#else after #else");
		return false;
	}
	// Read only if nothing around it is skipped and no earlier branch was taken. The type stored
	// here makes a later #elif or #else an error.
	PushIndent(INDENT_ELSE, skipCount > 0 || taken, 1);
	return true;
}

bool kuParser::Directive_endif() {
	int type, skip, taken;
	PopIndent(&type, &skip, &taken);
	// Covers both no open block and a block opened in another source.
	if (!type) {
		Error("misplaced #endif");
		return false;
	}
	return true;
}

bool kuParser::Directive_line() {
	Error("#line directive not supported");
	// Reached when the error call returns; the line is dropped and parsing goes on after it.
	SkipDirectiveLine();
	return true;
}

bool kuParser::Directive_error() {
	kuToken token;
	if (!ReadLine(&token) || token.type != TOKEN_STRING) {
		Error("#error without string");
		return false;
	}
	Error("#error: %s", token.c_str());
	// When the error does not unwind, the directive counts as handled and reading continues with
	// the next line.
	return true;
}

bool kuParser::Directive_warning() {
	kuToken token;
	if (!ReadLine(&token) || token.type != TOKEN_STRING) {
		Warning("#warning without string");
		return false;
	}
	Warning("#warning: %s", token.c_str());
	return true;
}

bool kuParser::Directive_pragma() {
	Warning("#pragma directive not supported");
	SkipDirectiveLine();
	return true;
}

// Pushes the magnitude and, for a negative value, a minus sign to be read first.
static void MakeEvalNumber(kuToken& token, const char* text, int subtype, int line) {
	// Sets everything except intValue and floatValue. A caller that passes NUMBER_VALUESVALID has
	// to fill those two itself.
	token = text;
	token.type = TOKEN_NUMBER;
	token.subtype = subtype;
	token.line = line;
	token.linesCrossed = 0;
	token.flags = 0;
	token.whiteSpaceStart = nullptr;
	token.whiteSpaceEnd = nullptr;
}

// Replaces the rest of the line by its value, pushed back as one or two tokens for the next read.
bool kuParser::Directive_eval() {
	int value;
	if (!Evaluate(&value, nullptr, true)) {
		return false;
	}
	// Negated as unsigned, so the smallest integer works too: -5 gives 5 and -2147483648 gives
	// 2147483648, which a signed int could not hold.
	const unsigned int magnitude = value < 0 ? 0u - (unsigned int)value : (unsigned int)value;
	kuToken token;
	MakeEvalNumber(token, va("%u", magnitude), NUMBER_INTEGER | NUMBER_LONG | NUMBER_DECIMAL,
	               sourceStack->CurrentLine());
	// Number first and sign second, because the token pushed last is read first.
	UnreadSourceToken(&token);
	if (value < 0) {
		UnreadSignToken();
	}
	return true;
}

bool kuParser::Directive_evalfloat() {
	double value;
	if (!Evaluate(nullptr, &value, false)) {
		return false;
	}
	kuToken token;
	// The result is text with two decimals, so -2.5 becomes "-" and "2.50". Digits beyond those
	// are lost to later readers.
	MakeEvalNumber(token, va("%1.2f", (double)fabsf((float)value)), NUMBER_FLOAT | NUMBER_LONG | NUMBER_DECIMAL,
	               sourceStack->CurrentLine());
	UnreadSourceToken(&token);
	if (value < 0) {
		UnreadSignToken();
	}
	return true;
}

// Like #eval, but for an expression in parentheses that can stand in the middle of a line. The
// numeric fields are filled here, so the text need not be converted again.
bool kuParser::DollarDirective_evalint() {
	int value;
	if (!DollarEvaluate(&value, nullptr, true)) {
		return false;
	}
	const unsigned int magnitude = value < 0 ? 0u - (unsigned int)value : (unsigned int)value;
	kuToken token;
	MakeEvalNumber(token, va("%u", magnitude), NUMBER_INTEGER | NUMBER_LONG | NUMBER_DECIMAL | NUMBER_VALUESVALID,
	               sourceStack->CurrentLine());
	token.intValue = magnitude;
	token.floatValue = magnitude;
	UnreadSourceToken(&token);
	if (value < 0) {
		UnreadSignToken();
	}
	return true;
}

bool kuParser::DollarDirective_evalfloat() {
	double value;
	if (!DollarEvaluate(nullptr, &value, false)) {
		return false;
	}
	const double magnitude = fabs(value);
	kuToken token;
	MakeEvalNumber(token, va("%1.2f", magnitude), NUMBER_FLOAT | NUMBER_LONG | NUMBER_DECIMAL | NUMBER_VALUESVALID,
	               sourceStack->CurrentLine());
	// Keeps the full value beside the rounded text: for a result of 0.333 the text is "0.33" while
	// floatValue is still 0.333.
	token.floatValue = magnitude;
	token.intValue = TruncatedMagnitude(magnitude);
	UnreadSourceToken(&token);
	if (value < 0) {
		UnreadSignToken();
	}
	return true;
}

/*
===============================================================================
    Expression evaluation
===============================================================================
*/

#define MAX_VALUES 64
// Both limits are array sizes in kuExpression. Slots are not used again within an expression, so
// they bound the total number of items collected.
#define MAX_OPERATORS 64

namespace {

// Both forms are carried side by side, and the mode of the expression decides which one is the
// result. The links form a list over fixed array slots.
struct value_t {
	int intvalue;
	double floatvalue;
	int parentheses;
	value_t* prev;
	value_t* next;
};

// parentheses is the depth at which the operator stood; a deeper one is applied before a shallower
// neighbour whatever their priorities.
struct operator_t {
	int op;
	int priority;
	int parentheses;
	operator_t* prev;
	operator_t* next;
};

// Wrapping arithmetic: the evaluator's integers never trap.
inline int WrapMul(int a, int b) {
	// Signed overflow is undefined, so the work is done in unsigned, where it wraps.
	return (int)((unsigned int)a * (unsigned int)b);
}
inline int WrapAdd(int a, int b) {
	// 2147483647 + 1 gives -2147483648.
	return (int)((unsigned int)a + (unsigned int)b);
}
inline int WrapSub(int a, int b) {
	return (int)((unsigned int)a - (unsigned int)b);
}
inline int SafeDiv(int a, int b) {
	// Callers report a zero divisor where it matters; 0 here just keeps the integer side defined
	// in float mode.
	if (b == 0) {
		return 0;
	}
	if (b == -1) {
		return WrapSub(0, a);  // the smallest integer divided by -1 stays itself
	}
	return a / b;
}
inline int SafeMod(int a, int b) {
	// The remainder by -1 is 0 for every integer, and taking it directly would overflow for the
	// smallest one.
	if (b == 0 || b == -1) {
		return 0;
	}
	return a % b;
}

}  // namespace

// A higher number binds tighter. In 1 + 2 * 3 the product has 15 and the sum 14, so the product
// comes first and the result is 7. "?" and ":" share the lowest value, so everything around them
// is computed before. An operator not listed gives 0.
int kuParser::PC_OperatorPriority(int op) {
	switch (op) {
		case P_MUL:
			return 15;
		case P_DIV:
			return 15;
		case P_MOD:
			return 15;
		case P_ADD:
			return 14;
		case P_SUB:
			return 14;
		case P_LOGIC_AND:
			return 7;
		case P_LOGIC_OR:
			return 6;
		case P_LOGIC_GEQ:
			return 12;
		case P_LOGIC_LEQ:
			return 12;
		case P_LOGIC_EQ:
			return 11;
		case P_LOGIC_UNEQ:
			return 11;
		case P_LOGIC_NOT:
			return 16;
		case P_LOGIC_GREATER:
			return 12;
		case P_LOGIC_LESS:
			return 12;
		case P_RSHIFT:
			return 13;
		case P_LSHIFT:
			return 13;
		case P_BIN_AND:
			return 10;
		case P_BIN_OR:
			return 8;
		case P_BIN_XOR:
			return 9;
		case P_BIN_NOT:
			return 16;
		case P_COLON:
			return 5;
		case P_QUESTIONMARK:
			return 5;
	}
	return 0;
}

// One expression of #if, #elif, #eval and the $ directives, evaluated in three steps: Collect
// turns the tokens into a list of values and a list of operators, each tagged with its
// parenthesis depth; Reduce picks the operator to apply next (innermost parentheses first, then
// the highest priority, the leftmost of equals) until none is left; Apply computes one operator
// on its values. Every error is reported through the parser and ends the evaluation.
class kuParser::kuExpression {
public:
	// Made for a single expression; Collect, Reduce and Result are called once each, in that
	// order.
	kuExpression(kuParser& parser_, bool integer_) : parser(parser_), integer(integer_) {}

	bool Collect(kuToken* tokens);
	bool Reduce();
	void Result(int* intvalue, double* floatvalue) const;

private:
	bool CollectName(kuToken*& t);
	bool CollectNumber(kuToken* t);
	bool CollectPunctuation(const kuToken* t);
	bool AddValue(int i, double f);
	bool AddOperator(int op);
	bool Apply(const operator_t* o, value_t* v1, const value_t* v2);
	void RemoveValue(value_t* v);
	void RemoveOperator(operator_t* o);

	kuParser& parser;
	// In float mode the remainder, shift and bit operators are refused while collecting, and
	// division tests the float divisor.
	const bool integer;
	value_t valueHeap[MAX_VALUES];
	operator_t operatorHeap[MAX_OPERATORS];
	int numValues = 0;
	int numOperators = 0;
	value_t* firstValue = nullptr;
	value_t* lastValue = nullptr;
	operator_t* firstOperator = nullptr;
	operator_t* lastOperator = nullptr;
	int parentheses = 0;
	// Tells a minus sign from a subtraction, and catches two values or two binary operators in a
	// row.
	bool lastWasValue = false;
	bool negativeValue = false;  // a minus sign waits for its number
	// Set when "?" is applied and cleared by its ":". In between, the condition is held in the two
	// fields below.
	bool gotQuestionMarkValue = false;
	int questionMarkIntValue = 0;
	double questionMarkFloatValue = 0.0;
};

// Appends to the list in source order; the nodes come from the array, so nothing has to be freed.
bool kuParser::kuExpression::AddValue(int i, double f) {
	if (numValues >= MAX_VALUES) {
		parser.Error("out of value space\n");
		return false;
	}
	value_t* v = &valueHeap[numValues++];
	v->intvalue = i;
	v->floatvalue = f;
	v->parentheses = parentheses;
	v->next = nullptr;
	v->prev = lastValue;
	if (lastValue) {
		lastValue->next = v;
	} else {
		firstValue = v;
	}
	lastValue = v;
	return true;
}

bool kuParser::kuExpression::AddOperator(int op) {
	if (numOperators >= MAX_OPERATORS) {
		parser.Error("out of operator space\n");
		return false;
	}
	operator_t* o = &operatorHeap[numOperators++];
	o->op = op;
	o->priority = PC_OperatorPriority(op);
	// Records the depth at this moment, which is why CollectPunctuation counts parentheses before
	// anything is added.
	o->parentheses = parentheses;
	o->next = nullptr;
	o->prev = lastOperator;
	if (lastOperator) {
		lastOperator->next = o;
	} else {
		firstOperator = o;
	}
	lastOperator = o;
	return true;
}

// "defined name" or "defined ( name )"; t is left on the last token used.
bool kuParser::kuExpression::CollectName(kuToken*& t) {
	if (lastWasValue || negativeValue) {
		parser.Error("syntax error in #if/#elif");
		return false;
	}
	if (*t != "defined") {
		parser.Error("undefined name '%s' in #if/#elif", t->c_str());
		return false;
	}
	t = t->next;
	bool brace = false;
	if (t && *t == "(") {
		brace = true;
		t = t->next;
	}
	if (!t || t->type != TOKEN_NAME) {
		parser.Error("defined() without name in #if/#elif");
		return false;
	}
	// Looks in the parser's own table, and the result is the value 1 or 0 in both number forms.
	const int defined = FindHashedDefine(parser.defineHash, t->c_str()) ? 1 : 0;
	if (!AddValue(defined, defined)) {
		return false;
	}
	if (brace) {
		// Moves on to the closing parenthesis, which is consumed here and must not reach the depth
		// count.
		t = t->next;
		if (!t || *t != ")") {
			parser.Error("defined missing ) in #if/#elif");
			return false;
		}
	}
	lastWasValue = true;
	return true;
}

bool kuParser::kuExpression::CollectNumber(kuToken* t) {
	if (lastWasValue) {
		parser.Error("syntax error in #if/#elif");
		return false;
	}
	int i = t->IntValue();
	double f = (double)t->FloatValue();
	// Uses up a waiting minus, so -3 enters as the single value -3 and not as an operator with a
	// value.
	if (negativeValue) {
		i = WrapSub(0, i);
		f = -f;
	}
	if (!AddValue(i, f)) {
		return false;
	}
	lastWasValue = true;
	negativeValue = false;
	return true;
}

bool kuParser::kuExpression::CollectPunctuation(const kuToken* t) {
	// A sign must be followed directly by a number, so -(3) is refused.
	if (negativeValue) {
		parser.Error("misplaced minus sign in #if/#elif");
		return false;
	}
	// Parentheses only change the depth given to later items; they are not stored, and
	// lastWasValue is left alone.
	if (t->subtype == P_PARENTHESESOPEN) {
		parentheses++;
		return true;
	}
	if (t->subtype == P_PARENTHESESCLOSE) {
		if (--parentheses < 0) {
			parser.Error("too many ) in #if/#elsif");
			return false;
		}
		return true;
	}
	// These operators have no float form, and Apply changes just the integer side for them.
	if (!integer) {
		switch (t->subtype) {
			case P_BIN_NOT:
			case P_MOD:
			case P_RSHIFT:
			case P_LSHIFT:
			case P_BIN_AND:
			case P_BIN_OR:
			case P_BIN_XOR:
				parser.Error("illigal operator '%s' on floating point operands\n", t->c_str());
				return false;
		}
	}
	switch (t->subtype) {
		case P_LOGIC_NOT:
		case P_BIN_NOT:
			if (lastWasValue) {
				parser.Error("! or ~ after value in #if/#elif");
				return false;
			}
			break;
		case P_INC:
		case P_DEC:
			parser.Error("++ or -- used in #if/#elif");
			return false;
		case P_SUB:
			// In 3 - -2 the first minus follows a value and is a subtraction, while the second
			// does not and becomes the sign of 2, giving 5.
			if (!lastWasValue) {
				negativeValue = true;  // the sign of the number that follows
				return true;
			}
			[[fallthrough]];
		case P_MUL:
		case P_DIV:
		case P_MOD:
		case P_ADD:
		case P_LOGIC_AND:
		case P_LOGIC_OR:
		case P_LOGIC_GEQ:
		case P_LOGIC_LEQ:
		case P_LOGIC_EQ:
		case P_LOGIC_UNEQ:
		case P_LOGIC_GREATER:
		case P_LOGIC_LESS:
		case P_RSHIFT:
		case P_LSHIFT:
		case P_BIN_AND:
		case P_BIN_OR:
		case P_BIN_XOR:
		case P_COLON:
		case P_QUESTIONMARK:
			if (!lastWasValue) {
				parser.Error("operator '%s' after operator in #if/#elif", t->c_str());
				return false;
			}
			break;
		default:
			parser.Error("invalid operator '%s' in #if/#elif", t->c_str());
			return false;
	}
	if (!AddOperator(t->subtype)) {
		return false;
	}
	// Also set after "!" and "~", so a value or a minus sign may follow them.
	lastWasValue = false;
	return true;
}

bool kuParser::kuExpression::Collect(kuToken* tokens) {
	for (kuToken* t = tokens; t; t = t->next) {
		bool ok;
		switch (t->type) {
			case TOKEN_NAME:
				ok = CollectName(t);
				break;
			case TOKEN_NUMBER:
				ok = CollectNumber(t);
				break;
			case TOKEN_PUNCTUATION:
				ok = CollectPunctuation(t);
				break;
			default:
				parser.Error("unknown '%s' in #if/#elif", t->c_str());
				ok = false;
				break;
		}
		// CollectName may leave t null when it fails, so this return must come before the loop
		// steps to t->next.
		if (!ok) {
			return false;
		}
	}
	// Catches an expression without any value as well, since the flag starts out false.
	if (!lastWasValue) {
		parser.Error("trailing operator in #if/#elif");
		return false;
	}
	if (parentheses) {
		parser.Error("too many ( in #if/#elif");
		return false;
	}
	return true;
}

// One operator on its value (unary) or its two values; the result goes to v1.
bool kuParser::kuExpression::Apply(const operator_t* o, value_t* v1, const value_t* v2) {
	switch (o->op) {
		case P_LOGIC_NOT:
			// Each operator with both forms computes both, so the mode matters mainly in division
			// and in "? :".
			v1->intvalue = !v1->intvalue;
			v1->floatvalue = !v1->floatvalue;
			break;
		case P_BIN_NOT:
			v1->intvalue = ~v1->intvalue;
			break;
		case P_MUL:
			v1->intvalue = WrapMul(v1->intvalue, v2->intvalue);
			v1->floatvalue *= v2->floatvalue;
			break;
		case P_DIV:
			// Each mode tests its own divisor: 1 / 0.5 divides by the float 0.5.
			if (integer ? v2->intvalue == 0 : v2->floatvalue == 0.0) {
				parser.Error("divide by zero in #if/#elif\n");
				return false;
			}
			v1->intvalue = SafeDiv(v1->intvalue, v2->intvalue);
			// In integer mode the float divisor may be zero without the test above noticing, so
			// the float quotient is guarded on its own.
			v1->floatvalue = v2->floatvalue != 0.0 ? v1->floatvalue / v2->floatvalue : 0.0;
			break;
		case P_MOD:
			if (v2->intvalue == 0) {
				parser.Error("divide by zero in #if/#elif\n");
				return false;
			}
			v1->intvalue = SafeMod(v1->intvalue, v2->intvalue);
			break;
		case P_ADD:
			v1->intvalue = WrapAdd(v1->intvalue, v2->intvalue);
			v1->floatvalue += v2->floatvalue;
			break;
		case P_SUB:
			v1->intvalue = WrapSub(v1->intvalue, v2->intvalue);
			v1->floatvalue -= v2->floatvalue;
			break;
		case P_LOGIC_AND:
			v1->intvalue = v1->intvalue && v2->intvalue;
			v1->floatvalue = v1->floatvalue && v2->floatvalue;
			break;
		case P_LOGIC_OR:
			v1->intvalue = v1->intvalue || v2->intvalue;
			v1->floatvalue = v1->floatvalue || v2->floatvalue;
			break;
		case P_LOGIC_GEQ:
			v1->intvalue = v1->intvalue >= v2->intvalue;
			v1->floatvalue = v1->floatvalue >= v2->floatvalue;
			break;
		case P_LOGIC_LEQ:
			v1->intvalue = v1->intvalue <= v2->intvalue;
			v1->floatvalue = v1->floatvalue <= v2->floatvalue;
			break;
		case P_LOGIC_EQ:
			v1->intvalue = v1->intvalue == v2->intvalue;
			v1->floatvalue = v1->floatvalue == v2->floatvalue;
			break;
		case P_LOGIC_UNEQ:
			v1->intvalue = v1->intvalue != v2->intvalue;
			v1->floatvalue = v1->floatvalue != v2->floatvalue;
			break;
		case P_LOGIC_GREATER:
			v1->intvalue = v1->intvalue > v2->intvalue;
			v1->floatvalue = v1->floatvalue > v2->floatvalue;
			break;
		case P_LOGIC_LESS:
			v1->intvalue = v1->intvalue < v2->intvalue;
			v1->floatvalue = v1->floatvalue < v2->floatvalue;
			break;
		case P_RSHIFT:
			// A shift by 32 or more is undefined, so only the low five bits count: a shift by 33
			// acts as a shift by 1.
			v1->intvalue = v1->intvalue >> (v2->intvalue & 31);
			break;
		case P_LSHIFT:
			// Shifted as unsigned so that a negative left operand and bits moved into the sign are
			// no problem.
			v1->intvalue = (int)((unsigned int)v1->intvalue << (v2->intvalue & 31));
			break;
		case P_BIN_AND:
			v1->intvalue &= v2->intvalue;
			break;
		case P_BIN_OR:
			v1->intvalue |= v2->intvalue;
			break;
		case P_BIN_XOR:
			v1->intvalue ^= v2->intvalue;
			break;
		case P_COLON:
			// For 1 ? 2 : 3 the "?" has stored 1 and removed it, so v1 is 2 and v2 is 3; 2 stays
			// and 3 is removed. With condition 0, v1 takes the 3.
			if (!gotQuestionMarkValue) {
				parser.Error(": without ? in #if/#elif");
				return false;
			}
			if (integer) {
				if (!questionMarkIntValue) {
					v1->intvalue = v2->intvalue;
				}
			} else if (questionMarkFloatValue == 0.0) {
				v1->floatvalue = v2->floatvalue;
			}
			gotQuestionMarkValue = false;
			break;
		case P_QUESTIONMARK:
			// One condition is held at a time, so a second "?" applied before the first has met
			// its ":" is refused.
			if (gotQuestionMarkValue) {
				parser.Error("? after ? in #if/#elif");
				return false;
			}
			questionMarkIntValue = v1->intvalue;
			questionMarkFloatValue = v1->floatvalue;
			gotQuestionMarkValue = true;
			break;
	}
	return true;
}

// Only unlinks the node; its slot stays in the array until the expression ends.
void kuParser::kuExpression::RemoveValue(value_t* v) {
	if (v->prev) {
		v->prev->next = v->next;
	} else {
		firstValue = v->next;
	}
	if (v->next) {
		v->next->prev = v->prev;
	} else {
		lastValue = v->prev;
	}
}

void kuParser::kuExpression::RemoveOperator(operator_t* o) {
	if (o->prev) {
		o->prev->next = o->next;
	} else {
		firstOperator = o->next;
	}
	if (o->next) {
		o->next->prev = o->prev;
	} else {
		lastOperator = o->prev;
	}
}

// Each pass applies one operator and removes it, so the loop ends. For 1 + 2 * 3 the scan passes
// "+" and moves v to 2, applies "*" to 2 and 3, and the next pass adds 1 and 6.
bool kuParser::kuExpression::Reduce() {
	while (firstOperator) {
		// the first operator that binds at least as tightly as the next one, and its first value
		value_t* v = firstValue;
		operator_t* o;
		for (o = firstOperator; o->next; o = o->next) {
			if (o->parentheses > o->next->parentheses) {
				break;
			}
			if (o->parentheses == o->next->parentheses && o->priority >= o->next->priority) {
				break;
			}
			// A binary operator has a value to its left that the scan must step over; a unary one
			// has not. In !(1 + 2) v stays on 1, so "+" gets 1 and 2, and then "!" turns 3 into 0.
			if (o->op != P_LOGIC_NOT && o->op != P_BIN_NOT) {
				v = v->next;
			}
			if (!v) {
				parser.Error("mising values in #if/#elif");
				return false;
			}
		}
		value_t* v1 = v;
		value_t* v2 = v ? v->next : nullptr;
		const bool unary = (o->op == P_LOGIC_NOT || o->op == P_BIN_NOT);
		// Checked before Apply, which reads v2 without testing it for every binary operator.
		if (!v1 || (!unary && !v2)) {
			parser.Error("mising values in #if/#elif");
			return false;
		}
		if (!Apply(o, v1, v2)) {
			return false;
		}
		if (!unary) {
			// After "?" the condition leaves; after every other binary operator the right value.
			RemoveValue(o->op == P_QUESTIONMARK ? v1 : v2);
		}
		// Removed last, because its code is still needed to decide which value goes.
		RemoveOperator(o);
	}
	return true;
}

// After a successful Reduce the value left at the head is the result. Callers pass null for the
// form they do not want.
void kuParser::kuExpression::Result(int* intvalue, double* floatvalue) const {
	if (firstValue) {
		if (intvalue) {
			*intvalue = firstValue->intvalue;
		}
		if (floatvalue) {
			*floatvalue = firstValue->floatvalue;
		}
	}
}

// The outputs are zeroed first, so they are 0 after a failure. The tokens remain the caller's and
// are only read.
bool kuParser::EvaluateTokens(kuToken* tokens, int* intvalue, double* floatvalue, int integer) {
	if (intvalue) {
		*intvalue = 0;
	}
	if (floatvalue) {
		*floatvalue = 0;
	}
	kuExpression expression(*this, integer != 0);
	if (!expression.Collect(tokens) || !expression.Reduce()) {
		return false;
	}
	expression.Result(intvalue, floatvalue);
	return true;
}

// A name while collecting an expression: "defined" and the name it tests are kept, every other
// name must be a define and is expanded in place, so its tokens are collected next.
bool kuParser::CollectName(kuToken* token, kuTokenList& list, bool* defined, bool dollar) {
	// This is the name being tested. Expanding it would test its replacement instead. In "defined
	// ( X )" the parenthesis does not clear the flag, so X is still recognised.
	if (*defined) {
		*defined = false;
		list.Append(CopyToken(token));
		return true;
	}
	if (*token == "defined") {
		*defined = true;
		list.Append(CopyToken(token));
		return true;
	}
	define_t* define = nullptr;
	if (!(token->flags & TOKENFLAG_RECURSIVE_DEFINE)) {
		define = FindHashedDefine(defineHash, token->c_str());
	}
	if (!define) {
		// In a "$" expression an unknown name is only worth a warning, though the evaluation fails
		// in either case.
		if (dollar) {
			Warning("can't Evaluate '%s', not defined", token->c_str());
		} else {
			Error("can't Evaluate '%s', not defined", token->c_str());
		}
		return false;
	}
	// Nothing is added to the list here; the expansion waits on tokenStack and the caller's loop
	// reads it next.
	return ExpandDefineIntoSource(token, define);
}

// Evaluates the rest of the current line, continued lines included. Strings and other token types
// are refused, since kuExpression takes names, numbers and punctuation.
bool kuParser::Evaluate(int* intvalue, double* floatvalue, int integer) {
	if (intvalue) {
		*intvalue = 0;
	}
	if (floatvalue) {
		*floatvalue = 0;
	}
	kuToken token;
	if (!ReadLine(&token)) {
		Error("no value after #if/#elif");
		return false;
	}
	kuTokenList list;
	bool defined = false;
	do {
		if (token.type == TOKEN_NAME) {
			if (!CollectName(&token, list, &defined, false)) {
				return false;
			}
		} else if (token.type == TOKEN_NUMBER || token.type == TOKEN_PUNCTUATION) {
			list.Append(CopyToken(&token));
		} else {
			Error("can't Evaluate '%s'", token.c_str());
			return false;
		}
	} while (ReadLine(&token));
	return EvaluateTokens(list.first, intvalue, floatvalue, integer);
}

// The expression is bounded by its parentheses and not by the line, so it may run over several
// lines.
bool kuParser::DollarEvaluate(int* intvalue, double* floatvalue, int integer) {
	if (intvalue) {
		*intvalue = 0;
	}
	if (floatvalue) {
		*floatvalue = 0;
	}
	kuToken token;
	if (!ReadSourceToken(&token) || !IsPunctuation(token, "(")) {
		Error("no leading ( after $evalint/$evalfloat");
		return false;
	}
	if (!ReadSourceToken(&token)) {
		Error("nothing to Evaluate");
		return false;
	}
	kuTokenList list;
	bool defined = false;
	// Counts the opening parenthesis already read. In $evalint(2*(3+4)) the depth goes to 2 and
	// back to 1 inside, and the last ")" brings it to 0; the list is then 2*(3+4), giving 14.
	int depth = 1;
	do {
		if (token.type == TOKEN_NAME) {
			if (!CollectName(&token, list, &defined, true)) {
				return false;
			}
		} else if (token.type == TOKEN_NUMBER || token.type == TOKEN_PUNCTUATION) {
			if (token[0] == '(') {
				depth++;
			} else if (token[0] == ')') {
				depth--;
			}
			// Leaves before the token is stored, so the outer closing parenthesis does not become
			// part of the expression.
			if (depth <= 0) {
				break;
			}
			list.Append(CopyToken(&token));
		} else {
			Error("can't Evaluate '%s'", token.c_str());
			return false;
		}
	} while (ReadSourceToken(&token));
	return EvaluateTokens(list.first, intvalue, floatvalue, integer);
}

/*
===============================================================================
    The token interface
===============================================================================
*/

bool kuParser::ExpectTokenString(const char* string) {
	// This and the methods below lend the parser to helpers shared through kuTokenReader.
	return kuTokenReader::ExpectTokenString(*this, string);
}

bool kuParser::ExpectTokenType(int type, int subtype, kuToken* token) {
	// The callback looks punctuation up in the current lexer, so a source must be loaded when it
	// runs.
	return kuTokenReader::ExpectTokenType(*this, type, subtype, token,
	                                      [this](int id) { return sourceStack->GetPunctuationFromId(id); });
}

bool kuParser::ExpectAnyToken(kuToken* token) {
	return kuTokenReader::ExpectAnyToken(*this, token);
}

bool kuParser::CheckTokenString(const char* string) {
	// The helper gets the push-back as a callback, so a token it hands back goes onto tokenStack
	// and is read next.
	return kuTokenReader::CheckTokenString(*this, string, [this](const kuToken& t) { UnreadSourceToken(&t); });
}

bool kuParser::CheckTokenType(int type, int subtype, kuToken* token) {
	return kuTokenReader::CheckTokenType(*this, type, subtype, token,
	                                     [this](const kuToken& t) { UnreadSourceToken(&t); });
}

bool kuParser::PeekTokenString(const char* string) {
	return kuTokenReader::PeekTokenString(*this, string, [this](const kuToken& t) { UnreadSourceToken(&t); });
}

bool kuParser::PeekTokenType(int type, int subtype, kuToken* token) {
	return kuTokenReader::PeekTokenType(*this, type, subtype, token,
	                                    [this](const kuToken& t) { UnreadSourceToken(&t); });
}

bool kuParser::SkipUntilString(const char* string) {
	return kuTokenReader::SkipUntilString(*this, string);
}

bool kuParser::SkipRestOfLine() {
	return kuTokenReader::SkipRestOfLine(*this, [this](const kuToken& t) { UnreadSourceToken(&t); });
}

bool kuParser::SkipBracedSection(bool parseFirstBrace) {
	return kuTokenReader::SkipBracedSection(*this, parseFirstBrace);
}

bool kuParser::ReadTokenOnLine(kuToken* token) {
	kuToken tok;
	if (!ReadToken(&tok)) {
		return false;
	}
	if (!tok.linesCrossed) {
		*token = tok;
		return true;
	}
	// The caller's token is left untouched, and the token of the later line stays available to the
	// next read.
	UnreadSourceToken(&tok);
	return false;
}

int kuParser::ParseInt() {
	return kuTokenReader::ParseInt(*this);
}

bool kuParser::ParseBool() {
	return kuTokenReader::ParseBool(*this);
}

float kuParser::ParseFloat() {
	return kuTokenReader::ParseFloat(*this, nullptr);
}

bool kuParser::Parse1DMatrix(int x, float* m) {
	return kuTokenReader::Parse1DMatrix(*this, x, m);
}

bool kuParser::Parse2DMatrix(int y, int x, float* m) {
	return kuTokenReader::Parse2DMatrix(*this, y, x, m);
}

bool kuParser::Parse3DMatrix(int z, int y, int x, float* m) {
	return kuTokenReader::Parse3DMatrix(*this, z, y, x, m);
}

// Rebuilds a section as text from preprocessed tokens, so macros in it are expanded and the
// original spacing is replaced by one space after each token. tabs is the starting indentation; a
// negative value turns indentation off.
const char* kuParser::ParseBracedSection(kuStr& out, int tabs, bool parseFirstBrace, char intro, char outro) {
	kuToken token;
	const char open[2] = {intro, '\0'};
	out.Empty();
	if (parseFirstBrace) {
		if (!ExpectTokenString(open)) {
			return out.c_str();
		}
		out = open;
	}
	// Starts at 1 in both cases: without parseFirstBrace the caller must have read the opening
	// character already.
	int depth = 1;
	const bool doTabs = tabs >= 0;
	do {
		if (!ReadToken(&token)) {
			Error("missing closing brace");
			// Whatever was gathered before the source ended is still returned.
			return out.c_str();
		}
		// Upper bound for one token: two characters per line break, the tabs, the text, and three
		// more for a pair of quotes and the space.
		kuTokenReader::Reserve(out, 2 * token.linesCrossed + (doTabs && tabs > 0 ? tabs : 0) + token.Length() + 3);
		for (int i = 0; i < token.linesCrossed; i++) {
			out += "\r\n";
		}
		if (doTabs && token.linesCrossed) {
			int i = tabs;
			// A closing character that begins a line is set one tab further out, level with the
			// line that opened the section.
			if (token[0] == outro && i > 0) {
				i--;
			}
			while (i-- > 0) {
				out += "\t";
			}
		}
		if (token.type == TOKEN_STRING) {
			// Token text comes without its quotes, so they are put back. Strings and literals also
			// bypass the depth count, so a brace inside quotes does not end the section.
			out += '"';
			out += token;
			out += '"';
		} else if (token.type == TOKEN_LITERAL) {
			out += '\'';
			out += token;
			out += '\'';
		} else {
			if (token[0] == intro) {
				depth++;
				if (doTabs) {
					tabs++;
				}
			} else if (token[0] == outro) {
				depth--;
				if (doTabs) {
					tabs--;
				}
			}
			out += token;
		}
		out += " ";
	} while (depth);
	return out.c_str();
}

const char* kuParser::ParseBracedSectionExact(kuStr& out, int tabs) {
	if (!sourceStack) {
		out.Empty();
		return out.c_str();
	}
	// Goes straight to the current lexer, so this parser's defines, directives and pushed back
	// tokens play no part.
	return sourceStack->ParseBracedSectionExact(out, tabs);
}

const char* kuParser::ParseRestOfLine(kuStr& out) {
	return kuTokenReader::ParseRestOfLine(*this, out, [this](const kuToken& t) { UnreadSourceToken(&t); });
}

int kuParser::GetLastWhiteSpace(kuStr& whiteSpace) const {
	if (sourceStack) {
		return sourceStack->GetLastWhiteSpace(whiteSpace);
	}
	whiteSpace.Empty();
	return 0;
}

// Gives the text between the marker and the present reading position, either as it stands in the
// source or, with clean set, as tokens read again.
void kuParser::GetStringFromMarker(kuStr& out, bool clean) {
	if (!sourceStack) {
		return;
	}
	const char* start = sourceStack->buffer;
	const char* end = sourceStack->readPos;
	// Only pointers into the current source's text make a range; others are stale or foreign.
	if (marker && marker >= start && marker <= end) {
		start = marker;
	} else {
		// Without a usable marker the range starts at the beginning of the source, and the marker
		// is moved there for later calls.
		marker = start;
	}
	if (tokenStack && tokenStack->whiteSpaceStart && tokenStack->whiteSpaceStart >= sourceStack->buffer &&
	    tokenStack->whiteSpaceStart <= end) {
		// A token that was pushed back has not been consumed, so the range stops before its white
		// space. It is held at start or later, which keeps the length from going negative.
		end = tokenStack->whiteSpaceStart < start ? start : tokenStack->whiteSpaceStart;
	}
	const int length = (int)(end - start);
	if (!clean) {
		out.Empty();
		kuTokenReader::Reserve(out, length);
		for (const char* p = start; p < end; p++) {
			out += *p;
		}
		return;
	}
	// A second parser reads the range with the same flags and with its own table of defines. The
	// token texts are appended with nothing between them, so comments and spacing disappear.
	kuParser temp(flags);
	if (!temp.LoadMemory(start, length, "temp")) {
		return;
	}
	kuToken token;
	while (temp.ReadToken(&token)) {
		kuTokenReader::Reserve(out, token.Length());
		out += token;
	}
}
