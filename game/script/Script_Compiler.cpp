#include "game/script/Script_Compiler.h"

#include <cctype>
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

namespace {

// Path-name tokens may hold "::", dots and slashes; a declared name is a plain identifier.
bool IsIdentifier(const char* text) {
	if (!(isalpha(static_cast<unsigned char>(text[0])) || text[0] == '_')) {
		return false;
	}
	for (const char* c = text; *c != '\0'; c++) {
		if (!(isalnum(static_cast<unsigned char>(*c)) || *c == '_')) {
			return false;
		}
	}
	return true;
}

kuTypeDef* BasicTypeForName(const char* name) {
	static kuTypeDef* const outlineTypes[] = {&type_void,   &type_float,  &type_string,
	                                          &type_vector, &type_entity, &type_boolean};
	for (kuTypeDef* type : outlineTypes) {
		if (strcmp(type->Name(), name) == 0) {
			return type;
		}
	}
	return nullptr;
}

// The global entity variable a "$name" reference in a body stands for.
void DeclareEntityVariable(kuProgram& program, const char* text) {
	// path-name tokens run on into the member: "$door.open" names "door"
	int len = 0;
	while (isalnum(static_cast<unsigned char>(text[len])) || text[len] == '_') {
		len++;
	}
	const kuStr entityName = kuStr(text).Left(len);
	if (entityName.Length() == 0) {
		return;
	}
	const kuStr varName = va("$%s", entityName.c_str());
	if (program.GetDef(&type_entity, varName.c_str(), &def_namespace) == nullptr) {
		program.AllocDef(&type_entity, varName.c_str(), &def_namespace, false);
	}
}

void SkipBody(kuProgram& program, kuLexer& src, const char* funcName) {
	kuToken token;
	src.ReadToken(&token);  // the opening brace
	int depth = 1;
	while (depth > 0) {
		if (!src.ReadToken(&token)) {
			kuThrowCompileError("Unexpected end of file in function '%s'", funcName);
		}
		if (token.type == TOKEN_PUNCTUATION && token == "{") {
			depth++;
		} else if (token.type == TOKEN_PUNCTUATION && token == "}") {
			depth--;
		} else if (token.type == TOKEN_NAME && token[0] == '$') {
			DeclareEntityVariable(program, token.c_str() + 1);
		} else if (token.type == TOKEN_PUNCTUATION && token == "$") {
			kuToken entityName;
			if (src.ReadToken(&entityName) && entityName.type == TOKEN_NAME) {
				DeclareEntityVariable(program, entityName.c_str());
			} else {
				src.UnreadToken(&entityName);
			}
		}
	}
	if (src.HadError()) {
		kuThrowCompileError("Bad body of function '%s'", funcName);
	}
}

void ParseFunction(kuProgram& program, kuLexer& src, kuTypeDef* returnType, const kuStr& name, const char* filename) {
	if (!src.SkipUntilString(")")) {
		kuThrowCompileError("Unexpected end of file in parameter list");
	}
	kuTypeDef newtype(etype_function, &def_function, "function", type_function.Size(), returnType);
	kuTypeDef* functype = program.GetType(newtype, true);
	kuVarDef* def = program.GetDef(nullptr, name.c_str(), &def_namespace);
	if (def != nullptr && def->TypeDef() != functype) {
		kuThrowCompileError("%s redeclared", name.c_str());
	}
	if (def == nullptr) {
		def = program.AllocDef(functype, name.c_str(), &def_namespace, true);
		program.AllocFunction(def);
	}
	function_t* func = def->value.functionPtr;
	if (src.CheckTokenString(";")) {
		return;  // a prototype: the body comes later
	}
	if (!src.PeekTokenString("{")) {
		kuThrowCompileError("Bad body of function '%s'", name.c_str());
	}
	if (func->firstStatement != 0) {
		kuThrowCompileError("%s redeclared", name.c_str());
	}
	SkipBody(program, src, name.c_str());
	statement_t* statement = program.AllocStatement();
	statement->op = OP_RETURN;
	statement->linenumber = static_cast<unsigned short>(src.CurrentLine());
	statement->file = static_cast<unsigned short>(program.GetFilenum(filename));
	func->firstStatement = program.NumStatements() - 1;
	func->numStatements = 1;
}

void ParseVariable(kuProgram& program, kuLexer& src, kuTypeDef* type, const kuStr& name) {
	if (type == &type_void) {
		kuThrowCompileError("'%s' cannot be a void variable", name.c_str());
	}
	if (program.GetDef(nullptr, name.c_str(), &def_namespace) != nullptr) {
		kuThrowCompileError("%s redeclared", name.c_str());
	}
	kuVarDef* def = program.AllocDef(type, name.c_str(), &def_namespace, false);
	if (src.CheckTokenString("=")) {
		kuToken value;
		if (!src.ReadToken(&value)) {
			kuThrowCompileError("Expected a value");
		}
		if (type == &type_float && value.type == TOKEN_NUMBER) {
			eval_s immediate;
			immediate._float = static_cast<float>(value.DoubleValue());
			def->SetValue(immediate, false);
		} else if (type == &type_string && value.type == TOKEN_STRING) {
			def->SetString(value.c_str(), false);
		} else {
			kuThrowCompileError("Bad initial value of '%s'", name.c_str());
		}
	}
	if (!src.ExpectTokenString(";")) {
		kuThrowCompileError("Expected ';'");
	}
}

}  // namespace

void kuCompiler::CompileFile(const char* text, const char* filename, bool console) {
	kuProgram& program = gameLocal.program;
	kuLexer src(LEXER_NOFATALERRORS | LEXER_ALLOWPATHNAMES);
	src.LoadMemory(text, static_cast<int>(strlen(text)), filename);
	try {
		kuToken token;
		while (src.ReadToken(&token)) {
			kuTypeDef* type = BasicTypeForName(token.c_str());
			if (type == nullptr) {
				kuThrowCompileError("Unknown type '%s'", token.c_str());
			}
			kuToken name;
			if (!src.ReadToken(&name) || name.type != TOKEN_NAME || !IsIdentifier(name.c_str())) {
				kuThrowCompileError("Expected a name");
			}
			if (src.CheckTokenString("(")) {
				ParseFunction(program, src, type, name, filename);
			} else {
				ParseVariable(program, src, type, name);
			}
		}
		if (src.HadError()) {
			kuThrowCompileError("Bad token");
		}
	} catch (const kuCompileError& err) {
		if (console) {
			kuThrowCompileError("Error: %s\n", err.GetError());
		}
		kuThrowCompileError("Error: file %s, line %d: %s\n", program.GetFilename(program.GetFilenum(filename)),
		                    src.CurrentLine(), err.GetError());
	}
}
