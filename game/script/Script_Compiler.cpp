/*
 * Turns script text into the statement list and definitions held in gameLocal.program, in one pass
 * with no syntax tree. CompileFile resets the state and feeds the lexer. NextToken keeps one
 * current token, and the recursive parsing methods consume it and emit statements as they go.
 * Names resolve through the shared scope and basetype, while callthread, loopDepth and the depth
 * counters carry context between nested calls. Jumps are emitted first and patched once their
 * target is known. Any error is thrown as kuCompileError and unwinds to CompileFile, so state is
 * restored there and not along the way.
 */
#include "game/script/Script_Compiler.h"

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "game/Game_local.h"
#include "game/script/Script_Interpreter.h"
#include "game/script/Script_Program.h"
#include "game/script/Script_Thread.h"
#include "kulib/FileSystem.h"
#include "kulib/Lexer.h"
#include "kulib/Token.h"

namespace {

// These two names also work as markers: EmitOpcode compares a definition's name with them to
// decide whether its users are counted. The angle brackets keep them from matching anything a
// script can spell as a name.
const char* const RESULT_STRING = "<RESULT>";
const char* const IMMEDIATE_STRING = "<IMMEDIATE>";

// The 32-bit word a constant holds, for constants of the types whose value lives in memory.
bool ConstantWord(const kuVarDef* def, int& word) {
	// Tells ParseWhileStatement whether a condition is known while compiling. For a vector the
	// word is just the first component, so '0 1 0' gives 0; the caller then emits the ordinary
	// run-time test, which costs a statement but loses nothing.
	if (def == nullptr || def->initialized != kuVarDef::initializedConstant) {
		return false;
	}
	switch (def->Type()) {
		case etype_float:
		case etype_vector:
		case etype_string:
		case etype_entity:
		case etype_boolean:
			memcpy(&word, def->value.bytePtr, sizeof(word));
			return true;
		default:
			return false;
	}
}

// A function whose enclosing scope passes this test is a member function and has a "self"
// parameter. Null is accepted because the scope above a function is handed in unchecked.
bool IsObjectScope(const kuVarDef* def) {
	return def != nullptr && def->TypeDef() != nullptr && def->TypeDef()->Inherits(&type_object);
}

}  // namespace

// CompileFile reads this script ahead of each text when the file system finds it, so its
// declarations are met again on each compilation; ParseEventDef has to accept such repeats.
const char* const kuCompiler::DEFINITIONS_SCRIPT = "script/vork_defs.script";

// clang-format off
const opcode_s kuCompiler::opcodes[NUM_OPCODES + 1] = {
	{"<RETURN>", "RETURN", -1, false, &def_void, &def_void, &def_void},
	{"++", "UINC_F", 1, true, &def_float, &def_void, &def_void},
	{"++", "UINCP_F", 1, true, &def_object, &def_field, &def_float},
	{"--", "UDEC_F", 1, true, &def_float, &def_void, &def_void},
	{"--", "UDECP_F", 1, true, &def_object, &def_field, &def_float},
	{"~", "COMP_F", -1, false, &def_float, &def_void, &def_float},
	{"*", "MUL_F", 3, false, &def_float, &def_float, &def_float},
	{"*", "MUL_V", 3, false, &def_vector, &def_vector, &def_float},
	{"*", "MUL_FV", 3, false, &def_float, &def_vector, &def_vector},
	{"*", "MUL_VF", 3, false, &def_vector, &def_float, &def_vector},
	{"/", "DIV", 3, false, &def_float, &def_float, &def_float},
	{"%", "MOD_F", 3, false, &def_float, &def_float, &def_float},
	{"+", "ADD_F", 4, false, &def_float, &def_float, &def_float},
	{"+", "ADD_V", 4, false, &def_vector, &def_vector, &def_vector},
	{"+", "ADD_S", 4, false, &def_string, &def_string, &def_string},
	{"+", "ADD_FS", 4, false, &def_float, &def_string, &def_string},
	{"+", "ADD_SF", 4, false, &def_string, &def_float, &def_string},
	{"+", "ADD_VS", 4, false, &def_vector, &def_string, &def_string},
	{"+", "ADD_SV", 4, false, &def_string, &def_vector, &def_string},
	{"-", "SUB_F", 4, false, &def_float, &def_float, &def_float},
	{"-", "SUB_V", 4, false, &def_vector, &def_vector, &def_vector},
	{"==", "EQ_F", 5, false, &def_float, &def_float, &def_float},
	{"==", "EQ_V", 5, false, &def_vector, &def_vector, &def_float},
	{"==", "EQ_S", 5, false, &def_string, &def_string, &def_float},
	{"==", "EQ_E", 5, false, &def_entity, &def_entity, &def_float},
	{"==", "EQ_EO", 5, false, &def_entity, &def_object, &def_float},
	{"==", "EQ_OE", 5, false, &def_object, &def_entity, &def_float},
	{"==", "EQ_OO", 5, false, &def_object, &def_object, &def_float},
	{"!=", "NE_F", 5, false, &def_float, &def_float, &def_float},
	{"!=", "NE_V", 5, false, &def_vector, &def_vector, &def_float},
	{"!=", "NE_S", 5, false, &def_string, &def_string, &def_float},
	{"!=", "NE_E", 5, false, &def_entity, &def_entity, &def_float},
	{"!=", "NE_EO", 5, false, &def_entity, &def_object, &def_float},
	{"!=", "NE_OE", 5, false, &def_object, &def_entity, &def_float},
	{"!=", "NE_OO", 5, false, &def_object, &def_object, &def_float},
	{"<=", "LE", 5, false, &def_float, &def_float, &def_float},
	{">=", "GE", 5, false, &def_float, &def_float, &def_float},
	{"<", "LT", 5, false, &def_float, &def_float, &def_float},
	{">", "GT", 5, false, &def_float, &def_float, &def_float},
	{".", "INDIRECT_F", 1, false, &def_object, &def_field, &def_float},
	{".", "INDIRECT_V", 1, false, &def_object, &def_field, &def_vector},
	{".", "INDIRECT_S", 1, false, &def_object, &def_field, &def_string},
	{".", "INDIRECT_E", 1, false, &def_object, &def_field, &def_entity},
	{".", "INDIRECT_BOOL", 1, false, &def_object, &def_field, &def_boolean},
	{".", "INDIRECT_OBJ", 1, false, &def_object, &def_field, &def_object},
	{".", "ADDRESS", 1, false, &def_entity, &def_field, &def_pointer},
	{".", "EVENTCALL", 2, false, &def_entity, &def_function, &def_void},
	{".", "OBJECTCALL", 2, false, &def_object, &def_function, &def_void},
	{".", "SYSCALL", 2, false, &def_void, &def_function, &def_void},
	{"=", "STORE_F", 6, true, &def_float, &def_float, &def_float},
	{"=", "STORE_V", 6, true, &def_vector, &def_vector, &def_vector},
	{"=", "STORE_S", 6, true, &def_string, &def_string, &def_string},
	{"=", "STORE_ENT", 6, true, &def_entity, &def_entity, &def_entity},
	{"=", "STORE_BOOL", 6, true, &def_boolean, &def_boolean, &def_boolean},
	{"=", "STORE_OBJENT", 6, true, &def_object, &def_entity, &def_object},
	{"=", "STORE_OBJ", 6, true, &def_object, &def_object, &def_object},
	{"=", "STORE_OBJENT", 6, true, &def_entity, &def_object, &def_object},
	{"=", "STORE_FTOS", 6, true, &def_string, &def_float, &def_string},
	{"=", "STORE_BTOS", 6, true, &def_string, &def_boolean, &def_string},
	{"=", "STORE_VTOS", 6, true, &def_string, &def_vector, &def_string},
	{"=", "STORE_FTOBOOL", 6, true, &def_boolean, &def_float, &def_boolean},
	{"=", "STORE_BOOLTOF", 6, true, &def_float, &def_boolean, &def_float},
	{"=", "STOREP_F", 6, true, &def_pointer, &def_float, &def_float},
	{"=", "STOREP_V", 6, true, &def_pointer, &def_vector, &def_vector},
	{"=", "STOREP_S", 6, true, &def_pointer, &def_string, &def_string},
	{"=", "STOREP_ENT", 6, true, &def_pointer, &def_entity, &def_entity},
	{"=", "STOREP_FLD", 6, true, &def_pointer, &def_field, &def_field},
	{"=", "STOREP_BOOL", 6, true, &def_pointer, &def_boolean, &def_boolean},
	{"=", "STOREP_OBJ", 6, true, &def_pointer, &def_object, &def_object},
	{"=", "STOREP_OBJENT", 6, true, &def_pointer, &def_object, &def_object},
	{"<=>", "STOREP_FTOS", 6, true, &def_pointer, &def_float, &def_string},
	{"<=>", "STOREP_BTOS", 6, true, &def_pointer, &def_boolean, &def_string},
	{"<=>", "STOREP_VTOS", 6, true, &def_pointer, &def_vector, &def_string},
	{"<=>", "STOREP_FTOBOOL", 6, true, &def_pointer, &def_float, &def_boolean},
	{"<=>", "STOREP_BOOLTOF", 6, true, &def_pointer, &def_boolean, &def_float},
	{"*=", "UMUL_F", 6, true, &def_float, &def_float, &def_void},
	{"*=", "UMUL_V", 6, true, &def_vector, &def_float, &def_void},
	{"/=", "UDIV_F", 6, true, &def_float, &def_float, &def_void},
	{"/=", "UDIV_V", 6, true, &def_vector, &def_float, &def_void},
	{"%=", "UMOD_F", 6, true, &def_float, &def_float, &def_void},
	{"+=", "UADD_F", 6, true, &def_float, &def_float, &def_void},
	{"+=", "UADD_V", 6, true, &def_vector, &def_vector, &def_void},
	{"-=", "USUB_F", 6, true, &def_float, &def_float, &def_void},
	{"-=", "USUB_V", 6, true, &def_vector, &def_vector, &def_void},
	{"&=", "UAND_F", 6, true, &def_float, &def_float, &def_void},
	{"|=", "UOR_F", 6, true, &def_float, &def_float, &def_void},
	{"!", "NOT_BOOL", -1, false, &def_boolean, &def_void, &def_float},
	{"!", "NOT_F", -1, false, &def_float, &def_void, &def_float},
	{"!", "NOT_V", -1, false, &def_vector, &def_void, &def_float},
	{"!", "NOT_S", -1, false, &def_string, &def_void, &def_float},
	{"!", "NOT_ENT", -1, false, &def_entity, &def_void, &def_float},
	{"<NEG_F>", "NEG_F", -1, false, &def_float, &def_void, &def_float},
	{"<NEG_V>", "NEG_V", -1, false, &def_vector, &def_void, &def_vector},
	{"int", "INT_F", -1, false, &def_float, &def_void, &def_float},
	{"<IF>", "IF", -1, false, &def_float, &def_jumpoffset, &def_void},
	{"<IFNOT>", "IFNOT", -1, false, &def_float, &def_jumpoffset, &def_void},
	{"<CALL>", "CALL", -1, false, &def_function, &def_argsize, &def_void},
	{"<THREAD>", "THREAD", -1, false, &def_function, &def_argsize, &def_void},
	{"<THREAD>", "OBJTHREAD", -1, false, &def_function, &def_argsize, &def_void},
	{"<PUSH>", "PUSH_F", -1, false, &def_float, &def_float, &def_void},
	{"<PUSH>", "PUSH_V", -1, false, &def_vector, &def_vector, &def_void},
	{"<PUSH>", "PUSH_S", -1, false, &def_string, &def_string, &def_void},
	{"<PUSH>", "PUSH_ENT", -1, false, &def_entity, &def_entity, &def_void},
	{"<PUSH>", "PUSH_OBJ", -1, false, &def_object, &def_object, &def_void},
	{"<PUSH>", "PUSH_OBJENT", -1, false, &def_entity, &def_object, &def_void},
	{"<PUSH>", "PUSH_FTOS", -1, false, &def_string, &def_float, &def_void},
	{"<PUSH>", "PUSH_BTOF", -1, false, &def_float, &def_boolean, &def_void},
	{"<PUSH>", "PUSH_FTOB", -1, false, &def_boolean, &def_float, &def_void},
	{"<PUSH>", "PUSH_VTOS", -1, false, &def_string, &def_vector, &def_void},
	{"<PUSH>", "PUSH_BTOS", -1, false, &def_string, &def_boolean, &def_void},
	{"<GOTO>", "GOTO", -1, false, &def_jumpoffset, &def_void, &def_void},
	{"&&", "AND", 7, false, &def_float, &def_float, &def_float},
	{"&&", "AND_BOOLF", 7, false, &def_boolean, &def_float, &def_float},
	{"&&", "AND_FBOOL", 7, false, &def_float, &def_boolean, &def_float},
	{"&&", "AND_BOOLBOOL", 7, false, &def_boolean, &def_boolean, &def_float},
	{"||", "OR", 7, false, &def_float, &def_float, &def_float},
	{"||", "OR_BOOLF", 7, false, &def_boolean, &def_float, &def_float},
	{"||", "OR_FBOOL", 7, false, &def_float, &def_boolean, &def_float},
	{"||", "OR_BOOLBOOL", 7, false, &def_boolean, &def_boolean, &def_float},
	{"&", "BITAND", 3, false, &def_float, &def_float, &def_float},
	{"|", "BITOR", 3, false, &def_float, &def_float, &def_float},
	{"<BREAK>", "BREAK", -1, false, &def_float, &def_void, &def_void},
	{"<CONTINUE>", "CONTINUE", -1, false, &def_float, &def_void, &def_void},
	{nullptr, nullptr, 0, false, nullptr, nullptr, nullptr},
};
// clang-format on

const char* const kuCompiler::punctuation[] = {
    "+=", "-=", "*=", "/=", "%=", "&=", "|=", "++", "--", "&&", "||", "<=", ">=", "==", "!=", "::", ";", ",",    "~",
    "!",  "*",  "/",  "%",  "(",  ")",  "-",  "+",  "=",  "[",  "]",  ".",  "<",  ">",  "&",  "|",  ":", nullptr};

kuCompiler::kuCompiler()
    : immediateType(nullptr),
      eof(true),
      console(false),
      callthread(false),
      braceDepth(0),
      loopDepth(0),
      namespaceDepth(0),
      statementDepth(0),
      expressionDepth(0),
      currentLineNumber(0),
      currentFileNumber(0),
      scope(&def_namespace),
      basetype(nullptr) {
	memset(&immediate, 0, sizeof(immediate));
	memset(punctuationValid, 0, sizeof(punctuationValid));
	// The lexer may know more punctuation than the language accepts, so the accepted ids are
	// marked here and NextToken refuses the rest. "{", "}" and "$" are not in the list because
	// NextToken deals with them before it looks at this table. Adding an operator to the opcode
	// table needs its spelling in the list too.
	for (const char* const* p = punctuation; *p != nullptr; p++) {
		const int id = parser.GetPunctuationId(*p);
		if (id >= 0 && id < 256) {
			punctuationValid[id] = true;
		}
	}
}

// The parser recurses on the C++ stack, so script nesting has to be bounded. Depth
// MAX_NESTING_DEPTH is still accepted and one more throws. When the constructor throws, C++ does
// not run this object's destructor, so the counter stays raised; CompileFile sets the counters to
// zero before the next text.
kuCompiler::NestingGuard::NestingGuard(kuCompiler& c, int& d, const char* what) : compiler(c), depth(d) {
	if (++depth > MAX_NESTING_DEPTH) {
		compiler.Error("%s nested deeper than %d", what, MAX_NESTING_DEPTH);
	}
}

// Does not return: the callers depend on that, using a pointer right after the check that would
// have failed. The message is cut to 1023 characters and carries no position, because CompileFile
// adds file and line when it catches the exception.
void kuCompiler::Error(const char* fmt, ...) const {
	char text[1024];
	va_list args;
	va_start(args, fmt);
	vsnprintf(text, sizeof(text), fmt, args);
	va_end(args);
	throw kuCompileError(text);
}

void kuCompiler::Warning(const char* fmt, ...) const {
	char text[1024];
	va_list args;
	va_start(args, fmt);
	vsnprintf(text, sizeof(text), fmt, args);
	va_end(args);
	// The finished text goes through "%s" so that a percent sign quoted from a script is not taken
	// as a format.
	parser.Warning("%s", text);
}

// Lexes the inside of a quoted vector literal a second time. The lexer hands over a minus sign as
// a token of its own, so '1 -2 3' arrives as 1, -, 2, 3 and is stored as (1, -2, 3). A sign must
// be followed directly by a number. The result goes into immediate.vector, which the caller then
// marks with type_vector.
void kuCompiler::ParseVector(const kuToken& literal) {
	kuLexer lex(literal.c_str(), literal.Length(), "vector", LEXER_NOERRORS);
	for (int i = 0; i < 3; i++) {
		kuToken part;
		if (!lex.ReadToken(&part)) {
			Error("Couldn't read vector. '%s' is not in the form of 'x y z'", literal.c_str());
		}
		float sign = 1.0f;
		if (part.type == TOKEN_PUNCTUATION && part == "-") {
			if (!lex.CheckTokenType(TOKEN_NUMBER, 0, &part)) {
				kuToken found;
				lex.ReadToken(&found);
				Error("expected a number following '-' but found '%s' in vector '%s'", found.c_str(), literal.c_str());
			}
			sign = -1.0f;
		} else if (part.type != TOKEN_NUMBER) {
			Error("vector '%s' is not in the form of 'x y z'.  expected float value, found '%s'", literal.c_str(),
			      part.c_str());
		}
		immediate.vector[i] = sign * part.FloatValue();
	}
}

void kuCompiler::NextToken() {
	kuProgram& program = gameLocal.program;
	// Line and file are taken from the token being left, before the next one is read. Statements
	// and errors that follow are therefore placed at the last token consumed, even when the
	// look-ahead token already stands on a later line or in another file.
	currentLineNumber = token.line;
	immediateType = nullptr;
	// Cleared for each token so that no part of an earlier constant remains in the union when a
	// smaller value is written into it.
	memset(&immediate, 0, sizeof(immediate));
	currentFileNumber = program.GetFilenum(parser.CurrentFileName());

	if (!parser.ReadToken(&token)) {
		// a directive or a token the parser could not read stops it before the end of its text
		if (!parser.EndOfFile()) {
			Error("Couldn't read the script past this line");
		}
		SetEndOfFile();
		return;
	}

	// A change of file while a brace is open means an include boundary fell inside a block.
	// braceDepth does not yet count the token just read, since it is updated further down. A
	// closing brace is let through. The kind of the current scope chooses the message, which is
	// why the parsing methods set scope before they consume the opening brace.
	if (braceDepth > 0 && token != "}" && program.GetFilenum(parser.CurrentFileName()) != currentFileNumber) {
		if (scope->Type() == etype_function) {
			Error("Unexpected end of file inside function '%s'.  Missing closing braces.", scope->Name());
		}
		if (scope->Type() == etype_object) {
			Error("Unexpected end of file inside object '%s'.  Missing closing braces.", scope->Name());
		}
		if (scope->Type() == etype_namespace && scope != &def_namespace) {
			Error("Unexpected end of file inside namespace '%s'.  Missing closing braces.", scope->Name());
		}
		Error("Unexpected end of file inside braced section");
	}

	switch (token.type) {
		case TOKEN_STRING:
			immediateType = &type_string;
			// Points into the current token and is good only until the next read, so a string
			// constant has to be stored before NextToken runs again.
			immediate.stringPtr = token.c_str();
			return;
		case TOKEN_LITERAL:
			ParseVector(token);
			immediateType = &type_vector;
			return;
		case TOKEN_NUMBER:
			immediateType = &type_float;
			immediate._float = token.FloatValue();
			return;
		case TOKEN_NAME:
			return;
		case TOKEN_PUNCTUATION:
			// "$" and the token after it become one entity constant. The current token then holds
			// the bare name without "$"; ParseValue puts the sign back when it looks the entity
			// up.
			if (token == "$") {
				if (!parser.ReadToken(&token)) {
					SetEndOfFile();
					return;
				}
				immediateType = &type_entity;
				immediate.stringPtr = token.c_str();
				return;
			}
			if (token == "{") {
				braceDepth++;
				return;
			}
			if (token == "}") {
				braceDepth--;
				return;
			}
			// For punctuation the subtype is the lexer's id. The range test comes first because
			// the id is used as an index into punctuationValid.
			if (token.subtype < 0 || token.subtype >= 256 || !punctuationValid[token.subtype]) {
				Error("Unknown punctuation '%s'", token.c_str());
			}
			return;
		default:
			Error("Unknown token '%s'", token.c_str());
	}
}

// Past the end the current token is empty, so no stale text satisfies an expected token.
void kuCompiler::SetEndOfFile() {
	eof = true;
	token = "";
	token.type = 0;
	token.subtype = 0;
}

// Punctuation and keywords match only as themselves: a constant (")" as a string, "$;" as an entity) never does.
bool kuCompiler::TokenIs(const char* string) const {
	return immediateType == nullptr && token == string;
}

void kuCompiler::ExpectToken(const char* string) {
	if (!TokenIs(string)) {
		Error("expected '%s', found '%s'", string, token.c_str());
	}
	NextToken();
}

// Consumes the token when it matches and leaves everything untouched when it does not, so a failed
// check can be followed by the next alternative. After a match the current token is already the
// one behind it.
bool kuCompiler::CheckToken(const char* string) {
	if (!TokenIs(string)) {
		return false;
	}
	NextToken();
	return true;
}

void kuCompiler::ParseName(kuStr& name) {
	if (token.type != TOKEN_NAME) {
		Error("'%s' is not a name", token.c_str());
	}
	// Copied out before NextToken overwrites the token. Keywords and type names have the same
	// token type as other names, so they pass this test as well.
	name = token;
	NextToken();
}

// Only peeks: the token stays current, which lets ParseStatement ask whether a declaration begins
// here and otherwise parse the same token as an expression. Returns null when the token names no
// type.
kuTypeDef* kuCompiler::CheckType() {
	if (token.type != TOKEN_NAME) {
		return nullptr;
	}
	static kuTypeDef* const builtins[] = {&type_float,  &type_vector,  &type_entity,    &type_string,     &type_void,
	                                      &type_object, &type_boolean, &type_namespace, &type_scriptevent};
	// Parallel to builtins: the index found here selects the type there, so both arrays need the
	// same order and length.
	static const char* const names[] = {"float",  "vector",  "entity",    "string",     "void",
	                                    "object", "boolean", "namespace", "scriptEvent"};
	for (size_t i = 0; i < sizeof(names) / sizeof(names[0]); i++) {
		if (token == names[i]) {
			return builtins[i];
		}
	}
	kuTypeDef* type = gameLocal.program.FindType(token.c_str());
	// Types of other kinds can be found by name too, since ParseEventDef allocates a function type
	// named after its event. The inheritance test keeps such a name from starting a declaration,
	// so that a call to the event is still parsed as an expression.
	if (type != nullptr && type->Inherits(&type_object)) {
		return type;
	}
	return nullptr;
}

kuTypeDef* kuCompiler::ParseType() {
	kuTypeDef* type = CheckType();
	if (type == nullptr) {
		Error("\"%s\" is not a type", token.c_str());
	}
	// ParseStatement reaches this method for local declarations as well, so "namespace" or
	// "scriptEvent" inside a function body is possible input and is refused here by looking at the
	// scope.
	if (type == &type_namespace && scope->Type() != etype_namespace) {
		Error("A namespace may only be defined globally, or within another namespace");
	}
	if (type == &type_scriptevent && scope != &def_namespace) {
		Error("scriptEvents can only defined in the global namespace");
	}
	NextToken();
	return type;
}

// Parses one declaration at global, namespace or function level. After the type and the name the
// next token decides: "::" starts the body of an object's method, "(" a function, anything else a
// list of variables such as "float a, b;". The bare word "object" always starts an object
// definition; a variable of an object type is declared with that object's own name.
void kuCompiler::ParseDefs() {
	kuProgram& program = gameLocal.program;
	if (CheckToken(";")) {
		return;
	}
	kuTypeDef* type = ParseType();
	kuStr name;
	if (type == &type_scriptevent) {
		kuTypeDef* returnType = ParseType();
		ParseName(name);
		ParseEventDef(returnType, name.c_str());
		return;
	}
	ParseName(name);

	if (type == &type_namespace) {
		// An existing namespace is reopened, so two blocks of the same name add to one scope.
		kuVarDef* def = program.GetDef(type, name.c_str(), scope);
		if (def == nullptr) {
			def = program.AllocDef(type, name.c_str(), scope, true);
		}
		ParseNamespace(def);
	} else if (CheckToken("::")) {
		kuVarDef* def = program.GetDef(nullptr, name.c_str(), scope);
		if (def == nullptr) {
			Error("Unknown object name '%s'", name.c_str());
		}
		kuStr funcName;
		ParseName(funcName);
		kuVarDef* oldScope = scope;
		// For "void foo::bar() {...}" the scope becomes foo while the function is parsed, so
		// ParseFunctionDef finds the prototype from foo's body and ParseFunction adds "self". It
		// is put back afterwards; if an error is thrown in between, CompileFile resets the scope
		// instead.
		scope = def;
		ExpectToken("(");
		ParseFunctionDef(type, funcName.c_str());
		scope = oldScope;
	} else if (type == &type_object) {
		ParseObjectDef(name.c_str());
	} else if (!TokenIs("(")) {
		ParseVariableDef(type, name.c_str());
		while (CheckToken(",")) {
			ParseName(name);
			ParseVariableDef(type, name.c_str());
		}
		ExpectToken(";");
	} else {
		NextToken();
		ParseFunctionDef(type, name.c_str());
	}
}

void kuCompiler::ParseNamespace(kuVarDef* newScope) {
	kuVarDef* oldScope = scope;
	if (newScope != &def_namespace) {
		// Nested namespaces recurse through ParseDefs, so they are limited like expressions and
		// statements. The counter is handled by hand here, and CompileFile clears it after a
		// failed compilation.
		if (++namespaceDepth > MAX_NESTING_DEPTH) {
			Error("Namespaces nested deeper than %d", MAX_NESTING_DEPTH);
		}
		scope = newScope;  // an include ending inside the braces names the namespace
		ExpectToken("{");
	}
	while (!eof) {
		scope = newScope;
		callthread = false;
		if (newScope != &def_namespace && CheckToken("}")) {
			break;
		}
		ParseDefs();
	}
	if (newScope != &def_namespace) {
		namespaceDepth--;
	}
	scope = oldScope;
}

// Defines an object type: its fields, its method prototypes and its place in the inheritance tree.
// The type and its definition are created before the body is parsed, so the body can already use
// the object's own type.
void kuCompiler::ParseObjectDef(const char* objname) {
	kuProgram& program = gameLocal.program;
	if (scope->Type() != etype_namespace) {
		Error("Objects cannot be defined within functions or other objects");
	}
	if (program.FindType(objname) != nullptr) {
		Error("'%s' : redefinition; different basic types", objname);
	}
	kuTypeDef* parentType = &type_object;
	if (CheckToken(":")) {
		parentType = ParseType();
		if (!parentType->Inherits(&type_object)) {
			Error("Objects may only inherit from objects.");
		}
	}
	// The new type starts at the parent's size, so its own fields come on top of the inherited
	// ones. type_object counts as 0 here because its size is that of an object reference, as used
	// for parameters, and not of any fields.
	kuTypeDef* objtype = program.AllocType(etype_object, nullptr, objname,
	                                       parentType == &type_object ? 0 : parentType->Size(), parentType);
	objtype->def = program.AllocDef(objtype, objname, scope, true);
	kuVarDef* oldScope = scope;
	scope = objtype->def;
	// The inherited methods are entered first and in the parent's order. Object calls are compiled
	// to a function number looked up in the type that declares the method, so changing this order
	// would change which method such a number selects in a derived object.
	for (int i = 0; i < parentType->NumFunctions(); i++) {
		objtype->AddFunction(parentType->GetFunction(i));
	}

	ExpectToken("{");
	while (!eof && !TokenIs("}")) {
		if (CheckToken(";")) {
			continue;
		}
		kuTypeDef* fieldType = ParseType();
		kuStr name;
		ParseName(name);
		if (CheckToken("(")) {
			ParseFunctionDef(fieldType, name.c_str());
			continue;
		}
		// A field gets a wrapper type around the type it holds, such as "float field", and GetType
		// shares equal wrappers. FieldType gives the held type back when the member is read or
		// stored. Each field is declared by itself and ends with ";", so neither a comma list nor
		// an initializer is accepted here.
		kuTypeDef newtype(etype_field, &def_field, va("%s field", fieldType->Name()), type_field.Size(), fieldType);
		kuTypeDef* type = program.GetType(newtype, true);
		program.AllocDef(type, name.c_str(), scope, true);
		objtype->AddField(type, name.c_str());
		ExpectToken(";");
	}
	scope = oldScope;
	ExpectToken("}");
	ExpectToken(";");
}

kuTypeDef* kuCompiler::ParseFunction(kuTypeDef* returnType, const char* name) {
	kuTypeDef newtype(etype_function, nullptr, name, type_function.Size(), returnType);
	// Outside a namespace the scope is an object, and "self" becomes the first parameter. A method
	// declared as bar(float x) thus has two parameters, which is why object calls start checking
	// arguments at index 1. ParseFunctionDef has already refused function scopes, which would
	// otherwise get a "self" too.
	if (scope->Type() != etype_namespace) {
		newtype.AddFunctionParm(scope->TypeDef(), "self");
	}
	if (!TokenIs(")")) {
		do {
			kuTypeDef* type = ParseType();
			kuStr parmName;
			ParseName(parmName);
			newtype.AddFunctionParm(type, parmName.c_str());
		} while (CheckToken(","));
	}
	ExpectToken(")");
	return gameLocal.program.GetType(newtype, true);
}

// Handles a prototype as well as a body; the caller has consumed the "(". A prototype creates the
// definition and an empty function, and a later body fills in that same function, so calls
// compiled in between stay valid. A firstStatement of 0 counts as having no body yet, and a second
// body is reported as a redeclaration.
void kuCompiler::ParseFunctionDef(kuTypeDef* returnType, const char* name) {
	kuProgram& program = gameLocal.program;
	if (scope->Type() != etype_namespace && !scope->TypeDef()->Inherits(&type_object)) {
		Error("Functions may not be defined within other functions");
	}
	kuTypeDef* type = ParseFunction(returnType, name);
	kuVarDef* def = program.GetDef(type, name, scope);
	function_t* func = nullptr;
	if (def != nullptr) {
		func = def->value.functionPtr;
		if (func != nullptr && func->firstStatement != 0) {
			Error("%s redeclared", def->GlobalName());
		}
	} else {
		def = program.AllocDef(type, name, scope, true);
		type->def = def;
		func = &program.AllocFunction(def);
		if (scope->Type() != etype_namespace) {
			scope->TypeDef()->AddFunction(func);
		}
	}
	if (func == nullptr) {
		Error("'%s' is not a function", name);
	}
	if (!TokenIs("{")) {
		ExpectToken(";");
		return;
	}
	// the body's scope already, so that an include ending inside it names the function
	kuVarDef* oldScope = scope;
	scope = def;
	NextToken();

	const int numParms = type->NumParameters();
	func->parmSize.SetNum(numParms);
	func->parmTotal = 0;
	for (int i = 0; i < numParms; i++) {
		kuTypeDef* parmType = type->GetParmType(i);
		// An object is passed as a reference, so it takes type_object's size however many fields
		// its own type has.
		const int size = parmType->Inherits(&type_object) ? type_object.Size() : parmType->Size();
		func->parmSize[i] = size;
		func->parmTotal += size;
	}
	for (int i = 0; i < numParms; i++) {
		if (program.GetDef(type->GetParmType(i), type->GetParmName(i), def) != nullptr) {
			Error("'%s' defined more than once in function parameters", type->GetParmName(i));
		}
		program.AllocDef(type->GetParmType(i), type->GetParmName(i), def, false);
	}

	// Taken before the call to the ancestor's init is emitted, so that call belongs to the
	// function's own statements.
	func->firstStatement = program.NumStatements();

	// an object's init and destroy chain to the nearest ancestor's
	kuTypeDef* objectType = IsObjectScope(oldScope) ? oldScope->TypeDef() : nullptr;
	if (objectType != nullptr && kuStr::Icmp(name, "init") == 0) {
		// Stops at the first ancestor that has an init, because that one chains further up by
		// itself. With A, B from A and C from B, where only A and C define init, C::init begins by
		// pushing self and calling A::init.
		for (kuTypeDef* parent = objectType->SuperClass(); parent != nullptr && parent != &type_object;
		     parent = parent->SuperClass()) {
			const function_t* init = program.FindFunction(va("%s::init", parent->Name()));
			if (init != nullptr) {
				kuVarDef* self = program.GetDef(nullptr, "self", def);
				EmitPush(self, self->TypeDef());
				// A direct call to the ancestor's function. An object call goes by function number
				// in the object's type and could select the derived version again.
				EmitOpcode(OP_CALL, init->def, nullptr);
				break;
			}
		}
	}

	while (!TokenIs("}")) {
		if (eof) {
			Error("Unexpected end of file inside function '%s'.  Missing closing braces.", name);
		}
		ParseStatement();
	}
	NextToken();  // the closing brace

	if (objectType != nullptr && kuStr::Icmp(name, "destroy") == 0) {
		for (kuTypeDef* parent = objectType->SuperClass(); parent != nullptr && parent != &type_object;
		     parent = parent->SuperClass()) {
			const function_t* destroy = program.FindFunction(va("%s::destroy", parent->Name()));
			if (destroy != nullptr) {
				// every return goes through the ancestor's destroy first
				for (int i = func->firstStatement; i < program.NumStatements(); i++) {
					statement_t& st = program.GetStatement(i);
					if (st.op == OP_RETURN) {
						st.op = OP_GOTO;
						// Offsets count from the jump statement itself. If the body ends before
						// statement 15 and a return stands at 12, it becomes a jump of 3 and lands
						// on 15, the push of self just below. This has to run before that push is
						// emitted, while NumStatements still names the first statement of the
						// chain call.
						st.a = JumpConstant(program.NumStatements() - i);
					}
				}
				kuVarDef* self = program.GetDef(nullptr, "self", def);
				EmitPush(self, self->TypeDef());
				EmitOpcode(OP_CALL, destroy->def, nullptr);
				break;
			}
		}
	}

	// Emitted even after an explicit return. An "if" or a loop at the end of the body jumps to the
	// statement after itself, and this return is what such a jump lands on.
	EmitOpcode(OP_RETURN, nullptr, nullptr);
	func->numStatements = program.NumStatements() - func->firstStatement;
	scope = oldScope;
}

// Checks a script's declaration of an engine event against the event's own return type and
// argument format, and makes it callable as a function without statements. Integer and float codes
// both map to float, since the script language has one number type.
void kuCompiler::ParseEventDef(kuTypeDef* returnType, const char* name) {
	kuProgram& program = gameLocal.program;
	const kuEventDef* ev = kuEventDef::FindEvent(name);
	if (ev == nullptr) {
		Error("Unknown event '%s'", name);
	}
	kuTypeDef* expectedType = nullptr;
	switch (ev->GetReturnType()) {
		case 0:
			expectedType = &type_void;
			break;
		case 'e':
		case 'E':
			expectedType = &type_entity;
			break;
		case 'd':
		case 'f':
			expectedType = &type_float;
			break;
		case 's':
			expectedType = &type_string;
			break;
		case 'v':
			expectedType = &type_vector;
			break;
		default:
			Error("Invalid return type '%c' in definition of '%s' event.", ev->GetReturnType(), name);
	}
	if (returnType != expectedType) {
		Error("Return type doesn't match internal return type '%s'", expectedType->Name());
	}

	kuTypeDef newtype(etype_function, nullptr, name, type_function.Size(), returnType);
	ExpectToken("(");
	const char* format = (ev->GetArgFormat() != nullptr) ? ev->GetArgFormat() : "";
	const int num = static_cast<int>(strlen(format));
	for (int i = 0; i < num; i++) {
		kuTypeDef* argType = nullptr;
		switch (format[i]) {
			case 'E':
			case 'e':
				argType = &type_entity;
				break;
			case 'd':
			case 'f':
				argType = &type_float;
				break;
			case 's':
				argType = &type_string;
				break;
			case 'v':
				argType = &type_vector;
				break;
			default:
				Error("Invalid parameter '%c' in definition of '%s' event.", format[i], name);
		}
		kuTypeDef* parmType = ParseType();
		kuStr parmName;
		ParseName(parmName);
		if (parmType != argType) {
			Error("The type of parm %d ('%s') does not match the internal type '%s' in definition of '%s' event.",
			      i + 1, parmName.c_str(), argType->Name(), name);
		}
		// The parameter's name was read for its syntax and is not kept; an event has no script
		// body that could use it.
		newtype.AddFunctionParm(argType, "");
		if (i < num - 1) {
			if (CheckToken(")")) {
				Error("Too few parameters for event definition.  Internal definition has %d parameters.", num);
			}
			ExpectToken(",");
		}
	}
	// After the last expected parameter nothing but ")" may follow, so an extra one is caught
	// here. An event without arguments comes straight to this test.
	if (!CheckToken(")")) {
		Error("Too many parameters for event definition.  Internal definition has %d parameters.", num);
	}
	ExpectToken(";");

	kuTypeDef* type = program.FindType(name);
	if (type == nullptr) {
		type = program.AllocType(newtype);
		kuVarDef* def = program.AllocDef(type, name, &def_namespace, true);
		type->def = def;
		function_t& func = program.AllocFunction(def);
		func.eventdef = ev;
		func.parmSize.SetNum(num);
		func.parmTotal = 0;
		for (int i = 0; i < num; i++) {
			func.parmSize[i] = type->GetParmType(i)->Size();
			func.parmTotal += func.parmSize[i];
		}
		func.locals = func.parmTotal;
	} else {
		// Declaring the same event again is normal, because the definitions script is read for
		// each compiled text. The repeat passes if the name still stands for a function bound to
		// this very event with a matching signature; any other use of the name is an error.
		const bool same = type->Type() == etype_function && type->def != nullptr &&
		                  type->def->Type() == etype_function && type->def->value.functionPtr != nullptr &&
		                  type->def->value.functionPtr->eventdef == ev && newtype.MatchesType(*type);
		if (!same) {
			Error("Type mismatch on redefinition of '%s'", name);
		}
	}
}

// A local initializer may be any expression and becomes a store statement that runs each time
// control passes it. A variable outside a function accepts just a literal, which is written into
// the definition while compiling. "string s = 5;" therefore converts inside a function and is an
// error outside.
void kuCompiler::ParseVariableDef(kuTypeDef* type, const char* name) {
	kuProgram& program = gameLocal.program;
	if (program.GetDef(type, name, scope) != nullptr) {
		Error("%s redeclared", name);
	}
	kuVarDef* def = program.AllocDef(type, name, scope, false);

	if (scope->Type() == etype_function) {
		if (!CheckToken("=")) {
			return;
		}
		kuVarDef* value = GetExpression(7);
		const etype_t var = type->Type();
		const etype_t val = value->Type();
		int op = -1;
		if (var == etype_float && val == etype_float) {
			op = OP_STORE_F;
		} else if (var == etype_vector && val == etype_vector) {
			op = OP_STORE_V;
		} else if (var == etype_string && val == etype_string) {
			op = OP_STORE_S;
		} else if (var == etype_entity && (val == etype_entity || value->TypeDef()->Inherits(&type_object))) {
			op = OP_STORE_ENT;
		} else if (type->Inherits(&type_object) && val == etype_entity) {
			op = OP_STORE_OBJENT;
		} else if (type->Inherits(&type_object) && value->TypeDef()->Inherits(type)) {
			op = OP_STORE_OBJ;
		} else if (var == etype_boolean && val == etype_boolean) {
			op = OP_STORE_BOOL;
		} else if (var == etype_boolean && val == etype_float) {
			op = OP_STORE_FTOBOOL;
		} else if (var == etype_string && val == etype_float) {
			op = OP_STORE_FTOS;
		} else if (var == etype_string && val == etype_boolean) {
			op = OP_STORE_BTOS;
		} else if (var == etype_string && val == etype_vector) {
			op = OP_STORE_VTOS;
		} else if (var == etype_float && val == etype_boolean) {
			op = OP_STORE_BOOLTOF;
		} else {
			Error("bad initialization for '%s'", name);
		}
		// Stores take the value as first operand and the destination as second, the reverse of the
		// source text.
		EmitOpcode(op, value, def);
		return;
	}

	if (!CheckToken("=")) {
		if (type == &type_string) {
			def->SetString("", false);
		}
		return;
	}
	// The lexer splits "-5" into two tokens. A sign is accepted before a number for a float
	// variable and before nothing else.
	if (CheckToken("-")) {
		if (immediateType == &type_float) {
			if (type != &type_float) {
				Error("wrong immediate type for '%s'", name);
			}
			immediate._float = -immediate._float;
			def->SetValue(immediate, false);
			NextToken();
			return;
		}
		Error("wrong immediate type for '-' on variable '%s'", name);
	}
	if (immediateType != type) {
		Error("wrong immediate type for '%s'", name);
	}
	if (type == &type_string) {
		def->SetString(token.c_str(), false);
	} else if (type == &type_entity) {
		// The name after "$" is not kept for the variable, which starts with entity value 0.
		eval_s none;
		none.entity = 0;
		def->SetValue(none, false);
	} else {
		def->SetValue(immediate, false);
	}
	NextToken();
}

// ---- constants ---------------------------------------------------------------------------------

namespace {

uint32_t Bytes32(const void* p, size_t n) {
	// The key is narrowed to 32 bits, so two different values can share one. FindImmediate
	// compares the values themselves after following a key's chain.
	return static_cast<uint32_t>(kuScriptKey(p, n));
}

// The key of a constant's value in the program's constant chains, by what FindImmediate compares:
// equal values give equal keys. False for a type that it does not pool.
bool ImmediateKey(const kuTypeDef* type, const eval_s* eval, const char* string, uint32_t& key) {
	// Each type is hashed over exactly the bytes that identify its value, so unused bytes of the
	// union cannot make equal constants look different. A type added to FindImmediate's comparison
	// needs a case here and in ConstantKey, or its constants will not be found by key.
	switch (type->Type()) {
		case etype_string:
			key = Bytes32(string, strlen(string));
			return true;
		case etype_float:
			key = Bytes32(&eval->_float, sizeof(float));
			return true;
		case etype_vector:
			key = Bytes32(eval->vector, sizeof(eval->vector));
			return true;
		case etype_entity:
		case etype_field:
		case etype_virtualfunction:
		case etype_jumpoffset:
		case etype_argsize:
			key = Bytes32(&eval->_int, sizeof(eval->_int));
			return true;
		default:
			return false;
	}
}

// The key of a listed constant's own value.
uint32_t ConstantKey(const kuVarDef* def) {
	// Reads the value back from the definition and hashes it as ImmediateKey hashes a new one.
	// Both must agree: a constant filed under another key would not be found again, and a
	// duplicate would be made for each use.
	eval_s eval;
	memset(&eval, 0, sizeof(eval));
	switch (def->Type()) {
		case etype_string:
			return Bytes32(def->value.stringPtr, strlen(def->value.stringPtr));
		case etype_float:
			eval._float = *def->value.floatPtr;
			break;
		case etype_vector:
			memcpy(eval.vector, def->value.vectorPtr, sizeof(eval.vector));
			break;
		case etype_entity:
		case etype_field:
			eval._int = *def->value.intPtr;
			break;
		case etype_virtualfunction:
			eval._int = def->value.virtualFunction;
			break;
		case etype_jumpoffset:
			eval._int = def->value.jumpOffset;
			break;
		default:
			eval._int = def->value.argSize;
			break;
	}
	uint32_t key = 0;
	ImmediateKey(def->TypeDef(), &eval, "", key);
	return key;
}

}  // namespace

kuVarDef* kuCompiler::FindImmediate(const kuTypeDef* type, const eval_s* eval, const char* string) const {
	// the constants of this type and value's key, in the order of the "<IMMEDIATE>" name chain; a type
	// that no constant may have is looked for along that chain, which says it is weird
	uint32_t key = 0;
	const bool keyed = ImmediateKey(type, eval, string, key);
	for (kuVarDef* def = keyed ? gameLocal.program.FirstConstant(type, key)
	                           : gameLocal.program.GetDefList(IMMEDIATE_STRING);
	     def != nullptr; def = keyed ? def->valueLink.next : def->Next()) {
		// The type pointer has to be the same, not just the kind of value, since constants of
		// different types may share the chain being walked.
		if (def->TypeDef() != type) {
			continue;
		}
		switch (type->Type()) {
			case etype_string:
				if (kuStr::Cmp(def->value.stringPtr, string) == 0) {
					return def;
				}
				break;
			// by bits: -0 and 0 fold and run differently, so they are two constants
			case etype_float:
				if (memcmp(def->value.floatPtr, &eval->_float, sizeof(float)) == 0) {
					return def;
				}
				break;
			case etype_vector:
				if (memcmp(def->value.vectorPtr, eval->vector, sizeof(eval->vector)) == 0) {
					return def;
				}
				break;
			case etype_entity:
			case etype_field:
				if (*def->value.intPtr == eval->_int) {
					return def;
				}
				break;
			case etype_virtualfunction:
				if (def->value.virtualFunction == eval->_int) {
					return def;
				}
				break;
			case etype_jumpoffset:
				if (def->value.jumpOffset == eval->_int) {
					return def;
				}
				break;
			case etype_argsize:
				if (def->value.argSize == eval->_int) {
					return def;
				}
				break;
			default:
				Error("weird immediate type");
		}
	}
	return nullptr;
}

// Returns the pooled constant for a value, creating it on first use. Finding an existing one adds
// a user; OptimizeOpcode takes one away per operand it folds and frees the constant when none
// remain, so each successful call here must be matched by one real use.
kuVarDef* kuCompiler::GetImmediate(kuTypeDef* type, const eval_s* eval, const char* string) {
	kuVarDef* def = FindImmediate(type, eval, string);
	if (def != nullptr) {
		def->numUsers++;
		return def;
	}
	kuProgram& program = gameLocal.program;
	def = program.AllocDef(type, IMMEDIATE_STRING, &def_namespace, true);
	if (type->Type() == etype_string) {
		def->SetString(string, true);
	} else {
		def->SetValue(*eval, true);
	}
	// keyed by the value it holds, which a long text holds cut short
	program.AddConstant(def, ConstantKey(def));
	return def;
}

kuVarDef* kuCompiler::ParseImmediate() {
	// The value has to be taken before NextToken, which clears immediate and overwrites the token
	// text. The same order lets GetTerm negate immediate in place and then call this method.
	kuVarDef* def = GetImmediate(immediateType, &immediate, token.c_str());
	NextToken();
	return def;
}

// Makes the operand of a jump. The offset is relative to the jump statement's own index: a jump at
// 25 back to 20 holds -5, and one at 10 forward to 15 holds 5.
kuVarDef* kuCompiler::JumpConstant(int offset) {
	eval_s eval;
	memset(&eval, 0, sizeof(eval));
	eval._int = offset;
	return GetImmediate(&type_jumpoffset, &eval, "");
}

// ---- emission ----------------------------------------------------------------------------------

kuVarDef* kuCompiler::OptimizeOpcode(const opcode_s* op, kuVarDef* var_a, kuVarDef* var_b) {
	// Folds an operator on two constants into a new constant and emits no statement; null tells
	// EmitOpcode to emit the operation instead. The result is a constant as well, so folding
	// repeats outward: in "2 + 3 * 4" the product becomes 12, and the sum then becomes 14.
	kuProgram& program = gameLocal.program;
	if (var_a == nullptr || var_a->initialized != kuVarDef::initializedConstant || var_b == nullptr ||
	    var_b->initialized != kuVarDef::initializedConstant) {
		return nullptr;
	}
	// An entry's position in the table is its opcode number, so the table and the OP_ constants
	// have to keep the same order.
	const int opnum = static_cast<int>(op - opcodes);
	auto F = [](const kuVarDef* d) { return *d->value.floatPtr; };
	auto V = [](const kuVarDef* d) { return *d->value.vectorPtr; };

	kuTypeDef* resultType = &type_float;
	eval_s c;
	memset(&c, 0, sizeof(c));
	auto SetVec = [&c](const kuVec3& v) {
		c.vector[0] = v.x;
		c.vector[1] = v.y;
		c.vector[2] = v.z;
	};
	switch (opnum) {
		case OP_MUL_F:
		case OP_UMUL_F:
			c._float = F(var_a) * F(var_b);
			break;
		case OP_MUL_V:
			c._float = V(var_a) * V(var_b);
			break;
		case OP_MUL_FV:
			SetVec(V(var_b) * F(var_a));
			resultType = &type_vector;
			break;
		case OP_MUL_VF:
			SetVec(V(var_a) * F(var_b));
			resultType = &type_vector;
			break;
		case OP_DIV:
			if (F(var_b) == 0.0f) {
				Error("Divide by zero");
			}
			c._float = F(var_a) / F(var_b);
			break;
		case OP_UDIV_F:
			// In the compound forms the first operand is the right-hand side of the source and the
			// second is the left, because GetExpression emits assignments that way round. The
			// divisor is therefore var_a here, and the subtraction and modulo forms are swapped
			// likewise.
			if (F(var_a) == 0.0f) {
				Error("Divide by zero");
			}
			c._float = F(var_b) / F(var_a);
			break;
		case OP_MOD_F:
		case OP_UMOD_F: {
			const float left = (opnum == OP_MOD_F) ? F(var_a) : F(var_b);
			const float right = (opnum == OP_MOD_F) ? F(var_b) : F(var_a);
			// The modulo works on integer parts through the interpreter class's helpers. The zero
			// test has to follow that conversion: a divisor of 0.5 is not zero itself but has
			// integer part 0 and is refused.
			const int divisor = kuInterpreter::IntegerPart(right);
			if (divisor == 0) {
				Error("Divide by zero");
			}
			c._float = static_cast<float>(kuInterpreter::Remainder(kuInterpreter::IntegerPart(left), divisor));
			break;
		}
		case OP_ADD_F:
		case OP_UADD_F:
			c._float = F(var_a) + F(var_b);
			break;
		case OP_SUB_F:
			c._float = F(var_a) - F(var_b);
			break;
		case OP_USUB_F:
			c._float = F(var_b) - F(var_a);
			break;
		case OP_ADD_V:
			SetVec(V(var_a) + V(var_b));
			resultType = &type_vector;
			break;
		case OP_SUB_V:
			SetVec(V(var_a) - V(var_b));
			resultType = &type_vector;
			break;
		case OP_EQ_F:
			// Comparisons give a float of 1 or 0 and not a boolean, in line with the result type
			// these operators have in the table.
			c._float = (F(var_a) == F(var_b)) ? 1.0f : 0.0f;
			break;
		case OP_NE_F:
			c._float = (F(var_a) != F(var_b)) ? 1.0f : 0.0f;
			break;
		case OP_LE:
			c._float = (F(var_a) <= F(var_b)) ? 1.0f : 0.0f;
			break;
		case OP_GE:
			c._float = (F(var_a) >= F(var_b)) ? 1.0f : 0.0f;
			break;
		case OP_LT:
			c._float = (F(var_a) < F(var_b)) ? 1.0f : 0.0f;
			break;
		case OP_GT:
			c._float = (F(var_a) > F(var_b)) ? 1.0f : 0.0f;
			break;
		case OP_EQ_V:
			c._float = (V(var_a) == V(var_b)) ? 1.0f : 0.0f;
			break;
		case OP_NE_V:
			c._float = (V(var_a) != V(var_b)) ? 1.0f : 0.0f;
			break;
		case OP_EQ_E:
			c._float = (*var_a->value.intPtr == *var_b->value.intPtr) ? 1.0f : 0.0f;
			break;
		case OP_NE_E:
			c._float = (*var_a->value.intPtr != *var_b->value.intPtr) ? 1.0f : 0.0f;
			break;
		case OP_AND:
			c._float = (F(var_a) != 0.0f && F(var_b) != 0.0f) ? 1.0f : 0.0f;
			break;
		case OP_OR:
			c._float = (F(var_a) != 0.0f || F(var_b) != 0.0f) ? 1.0f : 0.0f;
			break;
		case OP_BITAND:
		case OP_UAND_F:
			c._float = static_cast<float>(kuInterpreter::IntegerPart(F(var_a)) & kuInterpreter::IntegerPart(F(var_b)));
			break;
		case OP_BITOR:
		case OP_UOR_F:
			c._float = static_cast<float>(kuInterpreter::IntegerPart(F(var_a)) | kuInterpreter::IntegerPart(F(var_b)));
			break;
		default:
			// Operators without a case, among them string concatenation and the plain stores, are
			// left to run time. Nothing has been released yet at this point, so the caller can go
			// on using both operands.
			return nullptr;
	}

	// a constant that no statement uses any more goes
	if (--var_a->numUsers <= 0) {
		program.FreeDef(var_a, var_a->scope);
		// Equal constants share one definition, so in "2 * 2" both operands are the same pointer.
		// If the first decrement frees it, the second must not touch it.
		if (var_b == var_a) {
			var_b = nullptr;
		}
	}
	if (var_b != nullptr && --var_b->numUsers <= 0) {
		program.FreeDef(var_b, var_b->scope);
	}
	// The result was computed into c beforehand, so it no longer depends on the operands that may
	// just have been freed.
	return GetImmediate(resultType, &c, "");
}

// Appends one statement and returns the definition that holds its value. Folding is tried only
// when there is a second operand, so unary operators on constants still produce a statement. Other
// opcodes get a temporary for the result, unless their result type is void, in which case null
// comes back.
kuVarDef* kuCompiler::EmitOpcode(const opcode_s* op, kuVarDef* var_a, kuVarDef* var_b) {
	kuProgram& program = gameLocal.program;
	if (var_b != nullptr) {
		if (kuVarDef* folded = OptimizeOpcode(op, var_a, var_b)) {
			return folded;
		}
	}
	// a constant a statement reads counts that use too, so that folding never frees one in use
	if (var_a != nullptr &&
	    (strcmp(var_a->Name(), RESULT_STRING) == 0 || strcmp(var_a->Name(), IMMEDIATE_STRING) == 0)) {
		var_a->numUsers++;
	}
	if (var_b != nullptr &&
	    (strcmp(var_b->Name(), RESULT_STRING) == 0 || strcmp(var_b->Name(), IMMEDIATE_STRING) == 0)) {
		var_b->numUsers++;
	}

	statement_t* statement = program.AllocStatement();
	statement->linenumber = static_cast<unsigned short>(currentLineNumber);
	statement->file = static_cast<unsigned short>(currentFileNumber);
	kuVarDef* var_c = nullptr;
	if (op->type_c != &def_void && !op->rightAssociative) {
		var_c = program.FindFreeResultDef(op->type_c->TypeDef(), RESULT_STRING, scope, var_a, var_b);
		var_c->numUsers = 1;
	}
	statement->op = static_cast<unsigned short>(op - opcodes);
	statement->a = var_a;
	statement->b = var_b;
	statement->c = var_c;
	// An assignment yields its first operand, the stored value. In "a = b = c" the inner store
	// returns c, and the outer one stores that same c into a.
	return op->rightAssociative ? var_a : var_c;
}

// Chooses the push by parameter type (type_a) and argument type (type_b), converting on the way: a
// float argument for a string parameter selects PUSH_FTOS. The push entries have to stay together
// in the table, as the scan stops at the first other name. Without an entry, an equal or derived
// type is pushed as an entity; otherwise false is returned and the caller reports the mismatch.
bool kuCompiler::EmitPush(kuVarDef* expression, const kuTypeDef* funcArg) {
	const opcode_s* op;
	for (op = &opcodes[OP_PUSH_F]; op->name != nullptr && strcmp(op->name, "<PUSH>") == 0; op++) {
		if (op->type_a->Type() == funcArg->Type() && op->type_b->Type() == expression->Type()) {
			break;
		}
	}
	if (op->name == nullptr || strcmp(op->name, "<PUSH>") != 0) {
		if (expression->TypeDef() != funcArg && !expression->TypeDef()->Inherits(funcArg)) {
			return false;
		}
		op = &opcodes[OP_PUSH_ENT];
	}
	EmitOpcode(op, expression, nullptr);
	return true;
}

// ---- calls -------------------------------------------------------------------------------------

kuVarDef* kuCompiler::EmitFunctionParms(int op, kuVarDef* func, int startarg, int startsize, kuVarDef* object) {
	kuProgram& program = gameLocal.program;
	if (func->Type() != etype_function) {
		Error("'%s' is not a function", func->Name());
	}
	const kuTypeDef* type = func->TypeDef();
	const int numParms = type->NumParameters();
	int arg = startarg;
	int size = startsize;
	NestingGuard guard(*this, expressionDepth, "Expressions");  // calls in arguments recurse here
	if (!CheckToken(")")) {
		do {
			if (arg >= numParms) {
				Error("too many parameters");
			}
			kuVarDef* e = GetExpression(7);
			const kuTypeDef* parmType = type->GetParmType(arg);
			if (!EmitPush(e, parmType)) {
				Error("type mismatch on parm %i of call to '%s'", arg + 1, func->Name());
			}
			// Counted by the parameter's type and not the argument's, because the push has
			// converted the value: a float given for a string parameter occupies a string's space.
			size += parmType->Inherits(&type_object) ? type_object.Size() : parmType->Size();
			arg++;
		} while (CheckToken(","));
		ExpectToken(")");
	}
	if (arg < numParms) {
		Error("too few parameters for function '%s'", func->Name());
	}

	eval_s eval;
	memset(&eval, 0, sizeof(eval));
	if (op == OP_OBJECTCALL || op == OP_OBJTHREAD) {
		const kuTypeDef* objectType = (func->scope != nullptr) ? func->scope->TypeDef() : nullptr;
		const int funcnum = (objectType != nullptr) ? objectType->GetFunctionNumber(func->value.functionPtr) : -1;
		// Gives -1 for a function that does not belong to an object, such as a global one called
		// with object notation, and that ends in the error below.
		if (funcnum < 0) {
			Error("Function '%s' not found in scope '%s'", func->Name(),
			      (func->scope != nullptr) ? func->scope->Name() : "");
		}
		eval._int = funcnum;
		EmitOpcode(op, object, GetImmediate(&type_virtualfunction, &eval, ""));
		// from the type: a method called before its body is read has no parameter total yet, and the
		// call would pop too little when no object answers it
		eval._int = 0;
		for (int i = 0; i < numParms; i++) {
			const kuTypeDef* parmType = type->GetParmType(i);
			eval._int += parmType->Inherits(&type_object) ? type_object.Size() : parmType->Size();
		}
		// An object call needs three operands: the object, the function number and the argument
		// size. EmitOpcode fills the first two, so the third is written into the statement it has
		// just appended.
		program.GetStatement(program.NumStatements() - 1).c = GetImmediate(&type_argsize, &eval, "");
	} else if (op == OP_CALL) {
		EmitOpcode(op, func, nullptr);
	} else {
		eval._int = size;
		EmitOpcode(op, func, GetImmediate(&type_argsize, &eval, ""));
	}

	kuTypeDef* returnType = type->ReturnType();
	kuVarDef* returnDef;
	int storeOp;
	// Strings come back through a definition of their own. The other types share one, which is
	// given the called function's return type here before it is read.
	if (returnType->Type() == etype_string) {
		returnDef = program.ReturnStringDef();
		storeOp = OP_STORE_S;
	} else {
		returnDef = program.ReturnDef();
		returnDef->SetTypeDef(returnType);
		switch (returnType->Type()) {
			case etype_void:
			case etype_float:
				storeOp = OP_STORE_F;
				break;
			case etype_vector:
				storeOp = OP_STORE_V;
				break;
			case etype_entity:
				storeOp = OP_STORE_ENT;
				break;
			case etype_object:
				storeOp = OP_STORE_OBJ;
				break;
			case etype_boolean:
				storeOp = OP_STORE_BOOL;
				break;
			default:
				Error("Invalid return type for function '%s'", func->Name());
		}
	}
	if (returnType->Type() == etype_void) {
		return returnDef;
	}
	const statement_t& last = program.GetStatement(program.NumStatements() - 1);
	// The return definition is shared by all calls, so the value is copied to a temporary at once.
	// In "f() + f()" the second call would otherwise overwrite the first result before the
	// addition reads it. A void call has nothing to copy and returned above.
	kuVarDef* result = program.FindFreeResultDef(returnType, RESULT_STRING, scope, last.a, last.b);
	// EmitOpcode counts the store below as a user, because the temporary bears the result name,
	// and so brings this to 1.
	result->numUsers = 0;
	EmitOpcode(storeOp, returnDef, result);
	return result;
}

// Handles a call written without an object, its "(" already consumed. A script function is called
// directly or started as a thread. An engine event needs a receiver, so it is accepted only inside
// a member function and is sent to that function's self.
kuVarDef* kuCompiler::ParseFunctionCall(kuVarDef* funcDef) {
	if (funcDef->Type() != etype_function) {
		Error("'%s' is not a function", funcDef->Name());
	}
	if (funcDef->initialized == kuVarDef::uninitialized || funcDef->value.functionPtr == nullptr) {
		Error("Function '%s' has not been defined yet", funcDef->GlobalName());
	}
	const function_t* func = funcDef->value.functionPtr;
	if (func->eventdef == nullptr) {
		if (callthread) {
			// Clearing the flag tells GetTerm that the "thread" keyword found its call. It is
			// cleared before the arguments are parsed, so calls among them are ordinary calls.
			callthread = false;
			return EmitFunctionParms(OP_THREAD, funcDef, 0, 0, nullptr);
		}
		return EmitFunctionParms(OP_CALL, funcDef, 0, 0, nullptr);
	}
	if (callthread) {
		Error("Built-in functions cannot be called as threads");
	}
	if (scope->Type() != etype_function || !IsObjectScope(scope->scope)) {
		Error("Built-in functions cannot be called without an object");
	}
	kuVarDef* self = gameLocal.program.GetDef(nullptr, "self", scope);
	if (self == nullptr) {
		Error("No 'self' within scope");
	}
	return ParseEventCall(self, funcDef);
}

kuVarDef* kuCompiler::ParseEventCall(kuVarDef* object, kuVarDef* funcDef) {
	if (callthread) {
		Error("Cannot call built-in functions as a thread");
	}
	if (funcDef->Type() != etype_function) {
		Error("'%s' is not a function", funcDef->Name());
	}
	if (funcDef->value.functionPtr == nullptr || funcDef->value.functionPtr->eventdef == nullptr) {
		Error("\"%s\" cannot be called with object notation", funcDef->Name());
	}
	// An event call works on an entity. Naming type_entity as the wanted type makes EmitPush pick
	// PUSH_OBJENT for an object.
	if (object->Type() == etype_object) {
		EmitPush(object, &type_entity);
	} else {
		EmitPush(object, object->TypeDef());
	}
	return EmitFunctionParms(OP_EVENTCALL, funcDef, 0, type_object.Size(), nullptr);
}

kuVarDef* kuCompiler::ParseObjectCall(kuVarDef* object, kuVarDef* func) {
	// Self goes on the stack before the arguments, matching its place as the first parameter; the
	// argument check therefore starts at 1.
	EmitPush(object, object->TypeDef());
	if (callthread) {
		callthread = false;
		return EmitFunctionParms(OP_OBJTHREAD, func, 1, type_object.Size(), object);
	}
	return EmitFunctionParms(OP_OBJECTCALL, func, 1, 0, object);
}

kuVarDef* kuCompiler::ParseSysObjectCall(kuVarDef* funcDef) {
	if (callthread) {
		Error("Cannot call built-in functions as a thread");
	}
	if (funcDef->Type() != etype_function) {
		Error("'%s' is not a function", funcDef->Name());
	}
	const function_t* func = funcDef->value.functionPtr;
	if (func == nullptr || func->eventdef == nullptr) {
		Error("\"%s\" cannot be called with object notation", funcDef->Name());
	}
	// A "sys" call has no object to push: it is limited to events that kuThread answers.
	if (!kuThread::Type.RespondsTo(*func->eventdef)) {
		Error("\"%s\" is not callable as a 'sys' function", funcDef->Name());
	}
	return EmitFunctionParms(OP_SYSCALL, funcDef, 0, 0, nullptr);
}

// ---- expressions -------------------------------------------------------------------------------

kuVarDef* kuCompiler::LookupDef(const char* name, const kuVarDef* baseobj) {
	kuProgram& program = gameLocal.program;
	if (baseobj != nullptr) {
		for (const kuVarDef* tdef = baseobj; tdef != nullptr && tdef != &def_object;) {
			if (kuVarDef* def = program.GetDef(nullptr, name, tdef)) {
				return def;
			}
			const kuTypeDef* super = tdef->TypeDef()->SuperClass();
			tdef = (super != nullptr) ? super->def : nullptr;
		}
		return nullptr;
	}
	if (kuVarDef* def = program.GetDef(nullptr, name, scope)) {
		return def;
	}
	if (scope->Type() != etype_function || !IsObjectScope(scope->scope)) {
		return nullptr;
	}

	// inside a member function: the object's own members
	kuVarDef* self = program.GetDef(nullptr, "self", scope);
	kuVarDef* def = (self != nullptr) ? LookupDef(name, self->TypeDef()->def) : nullptr;
	if (def == nullptr) {
		Error("Unknown value \"%s\"", name);
	}
	const etype_t type_b = def->Type();
	// The current token is already the one after the name. This has to come before the member is
	// read: a read would give a temporary, and the increment would then change that copy and not
	// the field.
	if (type_b == etype_field && (TokenIs("++") || TokenIs("--"))) {
		const bool increment = TokenIs("++");
		NextToken();
		if (def->TypeDef()->FieldType()->Type() != etype_float) {
			Error(increment ? "Invalid type for ++" : "Invalid type for --");
		}
		return EmitOpcode(increment ? OP_UINCP_F : OP_UDECP_F, self, def);
	}
	etype_t type_c = etype_void;
	if (type_b == etype_function) {
		type_c = def->TypeDef()->ReturnType()->Type();
	} else if (type_b == etype_field) {
		type_c = def->TypeDef()->FieldType()->Type();
	}
	const opcode_s* op = &opcodes[OP_INDIRECT_F];
	for (; op->name != nullptr && strcmp(op->name, ".") == 0; op++) {
		// Fields are matched by the type they hold, so a vector field selects INDIRECT_V. Calls,
		// at priority 2, are matched without regard to their return type.
		if (op->type_a->Type() == etype_object && op->type_b->Type() == type_b &&
		    (op->priority == 2 || type_c == etype_void || op->type_c->Type() == type_c)) {
			break;
		}
	}
	if (op->name == nullptr || strcmp(op->name, ".") != 0) {
		Error("no valid opcode to access type '%s'", def->TypeDef()->Name());
	}
	if (op - opcodes == OP_OBJECTCALL) {
		ExpectToken("(");
		EmitPush(self, self->TypeDef());
		if (callthread) {
			callthread = false;
			return EmitFunctionParms(OP_OBJTHREAD, def, 1, type_object.Size(), self);
		}
		return EmitFunctionParms(OP_OBJECTCALL, def, 1, 0, self);
	}
	if (op - opcodes < OP_INDIRECT_F || op - opcodes > OP_INDIRECT_OBJ) {
		Error("no valid opcode to access type '%s'", def->TypeDef()->Name());
	}
	kuVarDef* result = EmitOpcode(op, self, def);
	// The table knows only the general kind of value. Setting the field's exact type lets a
	// following "." look up members of the right object.
	result->SetTypeDef(def->TypeDef()->FieldType());
	return result;
}

kuVarDef* kuCompiler::ParseValue() {
	kuProgram& program = gameLocal.program;
	if (immediateType == &type_entity) {
		// All mentions of "$name" share one definition in the global namespace, created at the
		// first of them. It is not marked constant, so expressions using it are not folded.
		const kuStr name = va("$%s", token.c_str());
		kuVarDef* def = program.GetDef(&type_entity, name.c_str(), &def_namespace);
		if (def == nullptr) {
			def = program.AllocDef(&type_entity, name.c_str(), &def_namespace, false);
		}
		NextToken();
		return def;
	}
	if (immediateType != nullptr) {
		return ParseImmediate();
	}
	kuStr name;
	ParseName(name);
	kuVarDef* def = LookupDef(name.c_str(), basetype);
	if (def == nullptr) {
		if (basetype != nullptr) {
			Error("%s is not a member of %s", name.c_str(), basetype->TypeDef()->Name());
		}
		Error("Unknown value \"%s\"", name.c_str());
	}
	// Walks a path such as a::b::c one step at a time until something other than a namespace is
	// reached. A namespace name alone is not a value, so "::" is required after it.
	while (def->Type() == etype_namespace) {
		ExpectToken("::");
		ParseName(name);
		kuVarDef* namespaceDef = def;
		def = program.GetDef(nullptr, name.c_str(), namespaceDef);
		if (def == nullptr) {
			Error("Unknown value \"%s::%s\"", namespaceDef->GlobalName(), name.c_str());
		}
	}
	return def;
}

// Parses prefix operators, "int", "thread", parentheses and plain values. The tests on
// immediateType keep a constant from being taken for an operator of the same spelling.
kuVarDef* kuCompiler::GetTerm() {
	NestingGuard guard(*this, expressionDepth, "Expressions");
	kuProgram& program = gameLocal.program;
	if (immediateType == nullptr && CheckToken("~")) {
		kuVarDef* e = GetExpression(5);
		if (e->Type() != etype_float) {
			Error("type mismatch for ~");
		}
		return EmitOpcode(OP_COMP_F, e, nullptr);
	}
	if (immediateType == nullptr && CheckToken("!")) {
		kuVarDef* e = GetExpression(5);
		switch (e->Type()) {
			case etype_string:
				return EmitOpcode(OP_NOT_S, e, nullptr);
			case etype_float:
				return EmitOpcode(OP_NOT_F, e, nullptr);
			case etype_vector:
				return EmitOpcode(OP_NOT_V, e, nullptr);
			case etype_entity:
			case etype_object:
				return EmitOpcode(OP_NOT_ENT, e, nullptr);
			case etype_boolean:
				return EmitOpcode(OP_NOT_BOOL, e, nullptr);
			case etype_function:
				Error("Invalid type for !");
			default:
				Error("type mismatch for !");
		}
	}
	if (immediateType == nullptr && CheckToken("-")) {
		// a negative constant is pooled as one constant
		if (immediateType == &type_float) {
			immediate._float = -immediate._float;
			return ParseImmediate();
		}
		if (immediateType == &type_vector) {
			for (float& component : immediate.vector) {
				component = -component;
			}
			return ParseImmediate();
		}
		kuVarDef* e = GetExpression(5);
		if (e->Type() == etype_float) {
			return EmitOpcode(OP_NEG_F, e, nullptr);
		}
		if (e->Type() == etype_vector) {
			return EmitOpcode(OP_NEG_V, e, nullptr);
		}
		Error("type mismatch for -");
	}
	if (immediateType == nullptr && CheckToken("int")) {
		ExpectToken("(");
		kuVarDef* e = GetExpression(2);
		if (e->Type() != etype_float) {
			Error("type mismatch for int()");
		}
		ExpectToken(")");
		return EmitOpcode(OP_INT_F, e, nullptr);
	}
	if (immediateType == nullptr && CheckToken("thread")) {
		// The flag is a message to the call parsers. The first call found clears it, so if it is
		// still set afterwards there was no call, as in "thread x".
		callthread = true;
		GetExpression(2);
		if (callthread) {
			Error("Invalid thread call");
		}
		// the value is the new thread's number
		kuVarDef* returnDef = program.ReturnDef();
		returnDef->SetTypeDef(&type_float);
		return returnDef;
	}
	if (immediateType == nullptr && CheckToken("(")) {
		kuVarDef* e = GetExpression(7);
		ExpectToken(")");
		return e;
	}
	return ParseValue();
}

// Precedence climbing over the table's priority column: 0 is a term, 1 member access and ++ or --,
// 2 calls, 3 products and bit operators, 4 sums, 5 comparisons, 6 assignments, 7 logic. Each level
// takes its left operand from the level below and then loops, so equal operators group to the
// left: "10 - 4 - 3" gives 6 and then 3.
kuVarDef* kuCompiler::GetExpression(int priority) {
	kuProgram& program = gameLocal.program;
	if (priority == 0) {
		return GetTerm();
	}
	kuVarDef* e = GetExpression(priority - 1);
	if (TokenIs(";")) {
		return e;
	}
	while (true) {
		if (priority == 2 && immediateType == nullptr && CheckToken("(")) {
			return ParseFunctionCall(e);
		}
		if (immediateType != nullptr) {
			return e;
		}
		// Finds the first entry with this spelling at this level. It stands for the operator until
		// the operand types are known; the exact overload is picked further down.
		const opcode_s* op = opcodes;
		for (; op->name != nullptr; op++) {
			if (op->priority == priority && token == op->name) {
				break;
			}
		}
		if (op->name == nullptr) {
			return e;
		}
		NextToken();

		if (op->type_b == &def_void) {
			// postfix: applied to the left operand itself
			EmitOpcode(op, e, nullptr);
			return e;
		}

		const kuVarDef* oldtype = basetype;
		const bool member = strcmp(op->name, ".") == 0;
		if (member && e->TypeDef()->Inherits(&type_object)) {
			// Makes LookupDef search the object's members for the name after ".". For other
			// operators, and for a left side that is not an object, the name is resolved in the
			// ordinary scope; that is how events called on an entity are found. The old value is
			// put back after the right operand.
			basetype = e->TypeDef()->def;
		} else {
			basetype = nullptr;
		}
		kuVarDef* e2;
		if (op->rightAssociative) {
			// an assignment to a member read just now stores through its address
			if (program.NumStatements() > 0) {
				statement_t& last = program.GetStatement(program.NumStatements() - 1);
				// For "foo.x = 5" the left side has already been emitted as a read of foo.x into a
				// temporary. That statement is turned into ADDRESS, the temporary becomes a
				// pointer, and 5 is stored through it. This must happen before the right side is
				// parsed, while the read is still the last statement.
				if (last.op >= OP_INDIRECT_F && last.op <= OP_INDIRECT_OBJ && last.c == e) {
					last.op = OP_ADDRESS;
					type_pointer.SetPointerType(e->TypeDef());
					// each address keeps the type it points to, so that a chain of member stores of
					// different types converts each store by its own target
					kuTypeDef pointer(etype_pointer, &def_pointer, type_pointer.Name(), type_pointer.Size(),
					                  e->TypeDef());
					e->SetTypeDef(program.GetType(pointer, true));
				}
			}
			NestingGuard guard(*this, expressionDepth, "Expressions");  // a chain of assignments recurses here
			// Parsing the right side at the same level makes assignments group to the right, so "a
			// = b = c" stores into b first.
			e2 = GetExpression(priority);
		} else {
			e2 = GetExpression(priority - 1);
		}
		basetype = oldtype;

		const etype_t type_a = e->Type();
		const etype_t type_b = e2->Type();
		etype_t type_c = etype_void;
		if (member) {
			if (type_b == etype_function) {
				type_c = e2->TypeDef()->ReturnType()->Type();
			} else {
				type_c = e2->TypeDef()->FieldType()->Type();
			}
		}

		const opcode_s* oldop = op;
		// Overloads with one spelling stand next to each other in the table, and the scan ends at
		// the first different name. Pointer stores that convert are spelled "<=>" so that "="
		// cannot select them; they are chosen by hand below.
		for (; op->name != nullptr && strcmp(op->name, oldop->name) == 0; op++) {
			if (op->type_a->Type() == type_a && op->type_b->Type() == type_b &&
			    (op->priority == 2 || type_c == etype_void || op->type_c->Type() == type_c)) {
				break;
			}
		}
		if (op->name == nullptr || strcmp(op->name, oldop->name) != 0) {
			Error("type mismatch for '%s'", oldop->name);
		}

		const int opnum = static_cast<int>(op - opcodes);
		kuVarDef* left = e;
		int emitted = -1;
		switch (opnum) {
			case OP_SYSCALL:
				ExpectToken("(");
				e = ParseSysObjectCall(e2);
				break;
			case OP_OBJECTCALL:
			case OP_EVENTCALL:
				ExpectToken("(");
				if (e2->Type() == etype_function && e2->value.functionPtr != nullptr &&
				    e2->value.functionPtr->eventdef != nullptr) {
					e = ParseEventCall(e, e2);
				} else {
					e = ParseObjectCall(e, e2);
				}
				break;
			default: {
				if (callthread) {
					Error("Expecting function call after 'thread'");
				}
				// The table matched "pointer" and the value's type without knowing what the
				// pointer leads to. If the field holds another type, the converting store is
				// taken: a float assigned to a string field changes from STOREP_F to STOREP_FTOS.
				// Pairs without such a store are an error.
				if (type_a == etype_pointer && left->TypeDef()->PointerType()->Type() != type_b) {
					const etype_t target = left->TypeDef()->PointerType()->Type();
					int converted = -1;
					switch (opnum) {
						case OP_STOREP_F:
							converted = (target == etype_boolean)  ? OP_STOREP_FTOBOOL
							            : (target == etype_string) ? OP_STOREP_FTOS
							                                       : -1;
							break;
						case OP_STOREP_BOOL:
							converted = (target == etype_float)    ? OP_STOREP_BOOLTOF
							            : (target == etype_string) ? OP_STOREP_BTOS
							                                       : -1;
							break;
						case OP_STOREP_V:
							converted = (target == etype_string) ? OP_STOREP_VTOS : -1;
							break;
						case OP_STOREP_ENT:
							converted = (target == etype_object) ? OP_STOREP_OBJENT : -1;
							break;
						default:
							break;
					}
					if (converted < 0) {
						Error("type mismatch for '%s'", op->name);
					}
					emitted = converted;
					// The value is the first operand and the destination the second, as for the
					// other assignments; OptimizeOpcode and EmitOpcode's return value rely on this
					// order.
					e = EmitOpcode(converted, e2, left);
				} else if (op->rightAssociative) {
					emitted = opnum;
					e = EmitOpcode(op, e2, left);
				} else {
					emitted = opnum;
					// Both operands have been emitted by now, also for "&&" and "||". There is no
					// jump around the right side, so a call in it runs whatever the left side
					// gives.
					e = EmitOpcode(op, left, e2);
				}
				if (emitted == OP_STOREP_OBJENT) {
					// Hands the field's own object type to the statement as third operand, which
					// EmitOpcode leaves empty for assignments.
					program.GetStatement(program.NumStatements() - 1).c = left->TypeDef()->PointerType()->def;
				}
				if (member && e2->Type() == etype_field) {
					e->SetTypeDef(e2->TypeDef()->FieldType());
				}
				break;
			}
		}
	}
}

// ---- statements --------------------------------------------------------------------------------

void kuCompiler::PatchLoop(int start, int continuePos) {
	kuProgram& program = gameLocal.program;
	for (int i = start; i < program.NumStatements(); i++) {
		statement_t& st = program.GetStatement(i);
		if (st.op == OP_BREAK) {
			st.op = OP_GOTO;
			st.a = JumpConstant(program.NumStatements() - i);
		} else if (st.op == OP_CONTINUE) {
			st.op = OP_GOTO;
			st.a = JumpConstant(continuePos - i);
		}
	}
}

void kuCompiler::ParseReturnStatement() {
	kuProgram& program = gameLocal.program;
	kuTypeDef* returnType = scope->TypeDef()->ReturnType();
	if (CheckToken(";")) {
		if (returnType->Type() != etype_void) {
			Error("expecting return value");
		}
		EmitOpcode(OP_RETURN, nullptr, nullptr);
		return;
	}
	kuVarDef* e = GetExpression(7);
	ExpectToken(";");
	// Equal kinds are returned directly. Otherwise the value is converted by a store into the
	// return definition, and the return that follows has no operand. The stores serve as
	// conversion table: type_a is the destination, so a float returned from a string function
	// selects STORE_FTOS.
	if (e->Type() == returnType->Type()) {
		EmitOpcode(OP_RETURN, e, nullptr);
		return;
	}
	const opcode_s* op = &opcodes[OP_STORE_F];
	for (; op->name != nullptr && strcmp(op->name, "=") == 0; op++) {
		if (op->type_a->Type() == returnType->Type() && op->type_b->Type() == e->Type()) {
			break;
		}
	}
	if (op->name == nullptr || strcmp(op->name, "=") != 0) {
		Error("type mismatch for return value");
	}
	kuVarDef* returnDef;
	if (returnType->Type() == etype_string) {
		returnDef = program.ReturnStringDef();
	} else {
		returnDef = program.ReturnDef();
		returnDef->SetTypeDef(returnType);
	}
	EmitOpcode(op, e, returnDef);
	EmitOpcode(OP_RETURN, nullptr, nullptr);
}

// Emits a test that skips the body, with its offset patched afterwards. With the test at 10, a
// body at 11 to 13 and the jump over the else part at 14, the test gets 5 and lands on 15. If the
// else part takes 15 and 16, the jump at 14 gets 3 and lands on 17.
void kuCompiler::ParseIfStatement() {
	kuProgram& program = gameLocal.program;
	ExpectToken("(");
	kuVarDef* e = GetExpression(7);
	ExpectToken(")");
	const int patch1 = program.NumStatements();
	EmitOpcode(OP_IFNOT, e, nullptr);
	ParseStatement();
	if (CheckToken("else")) {
		const int patch2 = program.NumStatements();
		EmitOpcode(OP_GOTO, nullptr, nullptr);
		program.GetStatement(patch1).b = JumpConstant(program.NumStatements() - patch1);
		ParseStatement();
		program.GetStatement(patch2).a = JumpConstant(program.NumStatements() - patch2);
	} else {
		program.GetStatement(patch1).b = JumpConstant(program.NumStatements() - patch1);
	}
}

void kuCompiler::ParseWhileStatement() {
	kuProgram& program = gameLocal.program;
	loopDepth++;
	ExpectToken("(");
	// The condition belongs to the loop: the jump back lands here so that it is evaluated again on
	// each pass.
	const int start = program.NumStatements();
	kuVarDef* e = GetExpression(7);
	ExpectToken(")");
	int word = 0;
	// A condition such as while (1) needs no test, so the loop is left by a break or a return. A
	// constant whose word is 0 takes the general path.
	if (ConstantWord(e, word) && word != 0) {
		ParseStatement();
		// The offset is computed before the jump is appended, so NumStatements is the index the
		// jump is about to get.
		EmitOpcode(OP_GOTO, JumpConstant(start - program.NumStatements()), nullptr);
	} else {
		const int patch = program.NumStatements();
		EmitOpcode(OP_IFNOT, e, nullptr);
		ParseStatement();
		EmitOpcode(OP_GOTO, JumpConstant(start - program.NumStatements()), nullptr);
		program.GetStatement(patch).b = JumpConstant(program.NumStatements() - patch);
	}
	PatchLoop(start, start);
	loopDepth--;
}

// The step expressions are emitted before the body, as they appear in the source. Say the
// condition is 11, its tests 12 and 13, the step 14, the jump back to the condition 15, the body
// 16 and 17 and the final jump 18. A false condition goes from 12 to 19 and a true one from 13 to
// 16; 18 returns to 14 for the step.
void kuCompiler::ParseForStatement() {
	kuProgram& program = gameLocal.program;
	loopDepth++;
	const int start = program.NumStatements();
	ExpectToken("(");
	if (!CheckToken(";")) {
		do {
			GetExpression(7);
		} while (CheckToken(","));
		ExpectToken(";");
	}
	const int condition = program.NumStatements();
	// A condition is required: with "for (;;)" this call meets ";" and reports that it is not a
	// name.
	kuVarDef* e = GetExpression(7);
	ExpectToken(";");
	const int patch1 = program.NumStatements();
	EmitOpcode(OP_IFNOT, e, nullptr);
	int continuePos;
	if (!CheckToken(")")) {
		const int patch2 = program.NumStatements();
		EmitOpcode(OP_IF, e, nullptr);
		continuePos = program.NumStatements();
		do {
			GetExpression(7);
		} while (CheckToken(","));
		ExpectToken(")");
		EmitOpcode(OP_GOTO, JumpConstant(condition - program.NumStatements()), nullptr);
		program.GetStatement(patch2).b = JumpConstant(program.NumStatements() - patch2);
	} else {
		// Without a step, both the end of the body and a continue go straight to the condition.
		continuePos = condition;
	}
	ParseStatement();
	EmitOpcode(OP_GOTO, JumpConstant(continuePos - program.NumStatements()), nullptr);
	program.GetStatement(patch1).b = JumpConstant(program.NumStatements() - patch1);
	PatchLoop(start, continuePos);
	loopDepth--;
}

void kuCompiler::ParseDoWhileStatement() {
	kuProgram& program = gameLocal.program;
	loopDepth++;
	const int start = program.NumStatements();
	ParseStatement();
	ExpectToken("while");
	ExpectToken("(");
	kuVarDef* e = GetExpression(7);
	ExpectToken(")");
	ExpectToken(";");
	// The body has run once before this test. A true condition jumps back to the body's first
	// statement, and a false one falls through to whatever follows the loop.
	EmitOpcode(OP_IF, e, JumpConstant(start - program.NumStatements()));
	PatchLoop(start, start);
	loopDepth--;
}

// Tries the keywords one after another, then a declaration, and finally takes the text as an
// expression whose value is dropped. The guard bounds nested blocks, loops and branches, since
// these recurse through this method.
void kuCompiler::ParseStatement() {
	NestingGuard guard(*this, statementDepth, "Statements");
	if (CheckToken(";")) {
		return;
	}
	if (CheckToken("{")) {
		// Braces group statements and open no new scope. A variable declared in a block belongs to
		// the whole function, so the same declaration in two blocks is a redeclaration.
		while (!CheckToken("}")) {
			if (eof) {
				Error("Unexpected end of file inside function '%s'.  Missing closing braces.", scope->Name());
			}
			ParseStatement();
		}
		return;
	}
	if (CheckToken("return")) {
		ParseReturnStatement();
		return;
	}
	if (CheckToken("while")) {
		ParseWhileStatement();
		return;
	}
	if (CheckToken("for")) {
		ParseForStatement();
		return;
	}
	if (CheckToken("do")) {
		ParseDoWhileStatement();
		return;
	}
	if (CheckToken("break")) {
		ExpectToken(";");
		// Checked while parsing, because only a surrounding loop's PatchLoop turns the placeholder
		// emitted below into a jump; without a loop it would stay in the program.
		if (loopDepth == 0) {
			Error("cannot break outside of a loop");
		}
		EmitOpcode(OP_BREAK, nullptr, nullptr);
		return;
	}
	if (CheckToken("continue")) {
		ExpectToken(";");
		if (loopDepth == 0) {
			Error("cannot contine outside of a loop");
		}
		EmitOpcode(OP_CONTINUE, nullptr, nullptr);
		return;
	}
	// CheckType does not consume the type name, so ParseDefs can read the declaration from its
	// beginning.
	if (CheckType() != nullptr) {
		ParseDefs();
		return;
	}
	if (CheckToken("if")) {
		ParseIfStatement();
		return;
	}
	GetExpression(7);
	ExpectToken(";");
}

// ---- compiling a text --------------------------------------------------------------------------

void kuCompiler::CompileFile(const char* text, const char* filename, bool consoleCompile) {
	kuProgram& program = gameLocal.program;
	const auto started = std::chrono::steady_clock::now();
	// the compiler changes definitions in place too: the program's remembered look-ups go, now and
	// however the compilation ends
	struct changed_t {
		kuProgram& program;
		~changed_t() { program.ChangedDefinitions(); }
	} changed{program};
	program.ChangedDefinitions();
	console = consoleCompile;
	scope = &def_namespace;
	basetype = nullptr;
	callthread = false;
	eof = false;
	braceDepth = 0;
	loopDepth = 0;
	namespaceDepth = 0;
	statementDepth = 0;
	expressionDepth = 0;
	currentLineNumber = 0;
	immediateType = nullptr;
	currentFileNumber = program.GetFilenum(filename);

	// lexer errors come back as compile errors here, never as fatal errors of the engine
	parser.SetFlags(LEXER_ALLOWMULTICHARLITERALS | LEXER_NOFATALERRORS);
	parser.LoadMemory(text, static_cast<int>(strlen(text)), filename);
	try {
		// the definitions script is read first, as if the text began with its include
		if (kuLib::fileSystem != nullptr && kuLib::fileSystem->ReadFile(DEFINITIONS_SCRIPT, nullptr) >= 0) {
			kuToken include;
			include = DEFINITIONS_SCRIPT;
			include.type = TOKEN_STRING;
			include.subtype = include.Length();
			include.line = 1;
			// Tokens handed back are read in reverse order, so the path goes first, then
			// "include", then "#", and the lexer meets them as # include "path" ahead of the text.
			parser.UnreadToken(&include);
			include = "include";
			include.type = TOKEN_NAME;
			include.subtype = include.Length();
			parser.UnreadToken(&include);
			include = "#";
			include.type = TOKEN_PUNCTUATION;
			include.subtype = parser.GetPunctuationId("#");
			parser.UnreadToken(&include);
		}
		// NextToken copies this line before it reads anything, so without the reset an error at
		// the first token would carry the line where the previous text ended.
		token.line = 1;
		NextToken();
		while (!eof) {
			scope = &def_namespace;
			callthread = false;
			ParseDefs();
		}
	} catch (const kuCompileError& err) {
		// The lexer's source is released and the scope reset before the error is raised again for
		// the caller. Console text is reported by its message alone; for a file, the name and line
		// are those of the last token consumed.
		parser.FreeSource();
		scope = &def_namespace;
		basetype = nullptr;
		if (console) {
			kuThrowCompileError("Error: %s\n", err.GetError());
		}
		kuThrowCompileError("Error: file %s, line %d: %s\n", program.GetFilename(currentFileNumber), currentLineNumber,
		                    err.GetError());
	}
	parser.FreeSource();
	scope = &def_namespace;
	if (!console) {
		const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
		// The time includes reading the definitions script, which was parsed as part of this text.
		gameLocal.Printf("Compiled '%s': %.1f ms\n", filename, ms);
	}
}
