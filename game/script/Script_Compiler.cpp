#include "game/script/Script_Compiler.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "game/Game_local.h"
#include "game/script/Script_Program.h"
#include "kulib/Lexer.h"
#include "kulib/Token.h"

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
      currentLineNumber(0),
      currentFileNumber(0),
      scope(&def_namespace) {
	memset(&immediate, 0, sizeof(immediate));
	memset(punctuationValid, 0, sizeof(punctuationValid));
	for (const char* const* p = punctuation; *p != nullptr; p++) {
		const int id = parser.GetPunctuationId(*p);
		if (id >= 0 && id < 256) {
			punctuationValid[id] = true;
		}
	}
}

void kuCompiler::Error(const char* fmt, ...) const {
	char text[1024];
	va_list args;
	va_start(args, fmt);
	vsnprintf(text, sizeof(text), fmt, args);
	va_end(args);
	throw kuCompileError(text);
}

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
	currentLineNumber = token.line;
	immediateType = nullptr;
	memset(&immediate, 0, sizeof(immediate));

	if (!parser.ReadToken(&token)) {
		SetEndOfFile();
		return;
	}
	switch (token.type) {
		case TOKEN_STRING:
			immediateType = &type_string;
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

void kuCompiler::ExpectToken(const char* string) {
	if (token != string) {
		Error("expected '%s', found '%s'", string, token.c_str());
	}
	NextToken();
}

bool kuCompiler::CheckToken(const char* string) {
	if (token != string) {
		return false;
	}
	NextToken();
	return true;
}

void kuCompiler::ParseName(kuStr& name) {
	if (token.type != TOKEN_NAME) {
		Error("'%s' is not a name", token.c_str());
	}
	name = token;
	NextToken();
}

kuTypeDef* kuCompiler::CheckType() {
	if (token.type != TOKEN_NAME) {
		return nullptr;
	}
	static kuTypeDef* const builtins[] = {&type_float, &type_vector, &type_entity,  &type_string,
	                                      &type_void,  &type_object, &type_boolean, &type_namespace};
	static const char* const names[] = {"float", "vector", "entity",  "string",
	                                    "void",  "object", "boolean", "namespace"};
	for (size_t i = 0; i < sizeof(names) / sizeof(names[0]); i++) {
		if (token == names[i]) {
			return builtins[i];
		}
	}
	kuTypeDef* type = gameLocal.program.FindType(token.c_str());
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
	if (type == &type_namespace && scope->Type() != etype_namespace) {
		Error("A namespace may only be defined globally, or within another namespace");
	}
	NextToken();
	return type;
}

void kuCompiler::ParseDefs() {
	kuProgram& program = gameLocal.program;
	if (CheckToken(";")) {
		return;
	}
	kuTypeDef* type = ParseType();
	kuStr name;
	ParseName(name);

	if (type == &type_namespace) {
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
		scope = def;
		ExpectToken("(");
		ParseFunctionDef(type, funcName.c_str());
		scope = oldScope;
	} else if (type == &type_object) {
		ParseObjectDef(name.c_str());
	} else if (token != "(") {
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
		if (++namespaceDepth > MAX_NESTING_DEPTH) {
			Error("Namespaces nested deeper than %d", MAX_NESTING_DEPTH);
		}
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
	kuTypeDef* objtype = program.AllocType(etype_object, nullptr, objname,
	                                       parentType == &type_object ? 0 : parentType->Size(), parentType);
	objtype->def = program.AllocDef(objtype, objname, scope, true);
	kuVarDef* oldScope = scope;
	scope = objtype->def;
	for (int i = 0; i < parentType->NumFunctions(); i++) {
		objtype->AddFunction(parentType->GetFunction(i));
	}

	ExpectToken("{");
	while (!eof && token != "}") {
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
	if (scope->Type() != etype_namespace) {
		newtype.AddFunctionParm(scope->TypeDef(), "self");
	}
	if (token != ")") {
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
	if (token != "{") {
		ExpectToken(";");
		return;
	}
	const int bodyDepth = braceDepth;  // the "{" is counted
	NextToken();

	const int numParms = type->NumParameters();
	func->parmSize.SetNum(numParms);
	func->parmTotal = 0;
	for (int i = 0; i < numParms; i++) {
		kuTypeDef* parmType = type->GetParmType(i);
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

	kuVarDef* oldScope = scope;
	scope = def;
	ParseBody(name, bodyDepth);
	NextToken();  // the closing brace
	// bodies emit nothing before their RETURN, so a body that fails leaves the function without one
	func->firstStatement = program.NumStatements();

	statement_t* statement = program.AllocStatement();
	statement->op = OP_RETURN;
	statement->a = nullptr;
	statement->b = nullptr;
	statement->c = nullptr;
	statement->linenumber = static_cast<unsigned short>(currentLineNumber);
	statement->file = static_cast<unsigned short>(currentFileNumber);
	func->numStatements = program.NumStatements() - func->firstStatement;
	scope = oldScope;
}

// Bodies are read token by token, braces counted, until their closing brace.
void kuCompiler::ParseBody(const char* funcName, int depth) {
	kuProgram& program = gameLocal.program;
	while (!(token.type == TOKEN_PUNCTUATION && token == "}" && braceDepth < depth)) {
		if (eof) {
			Error("Unexpected end of file inside function '%s'.  Missing closing braces.", funcName);
		}
		if (immediateType == &type_entity) {
			const kuStr varName = va("$%s", token.c_str());
			if (program.GetDef(&type_entity, varName.c_str(), &def_namespace) == nullptr) {
				program.AllocDef(&type_entity, varName.c_str(), &def_namespace, false);
			}
		}
		NextToken();
	}
}

void kuCompiler::ParseVariableDef(kuTypeDef* type, const char* name) {
	kuProgram& program = gameLocal.program;
	if (program.GetDef(type, name, scope) != nullptr) {
		Error("%s redeclared", name);
	}
	kuVarDef* def = program.AllocDef(type, name, scope, false);
	if (!CheckToken("=")) {
		if (scope->Type() == etype_namespace && type == &type_string) {
			def->SetString("", false);
		}
		return;
	}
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
		eval_s none;
		none.entity = 0;
		def->SetValue(none, false);
	} else {
		def->SetValue(immediate, false);
	}
	NextToken();
}

void kuCompiler::CompileFile(const char* text, const char* filename, bool consoleCompile) {
	kuProgram& program = gameLocal.program;
	console = consoleCompile;
	scope = &def_namespace;
	callthread = false;
	eof = false;
	braceDepth = 0;
	loopDepth = 0;
	namespaceDepth = 0;
	currentLineNumber = 0;
	immediateType = nullptr;
	currentFileNumber = program.GetFilenum(filename);

	// lexer errors are reported as compile errors here, never as fatal errors of the engine
	parser.SetFlags(LEXER_ALLOWMULTICHARLITERALS | LEXER_NOFATALERRORS);
	parser.LoadMemory(text, static_cast<int>(strlen(text)), filename);
	try {
		token.line = 1;
		NextToken();
		while (!eof) {
			scope = &def_namespace;
			callthread = false;
			ParseDefs();
		}
	} catch (const kuCompileError& err) {
		parser.FreeSource();
		scope = &def_namespace;
		if (console) {
			kuThrowCompileError("Error: %s\n", err.GetError());
		}
		kuThrowCompileError("Error: file %s, line %d: %s\n", program.GetFilename(currentFileNumber), currentLineNumber,
		                    err.GetError());
	}
	parser.FreeSource();
	scope = &def_namespace;
}
