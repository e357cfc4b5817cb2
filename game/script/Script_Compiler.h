#ifndef GAME_SCRIPT_SCRIPT_COMPILER_H
#define GAME_SCRIPT_SCRIPT_COMPILER_H

// The script compiler and the opcode table that it, the interpreter and the
// program's listing share. One pass of recursive descent over the
// preprocessing parser: declarations (namespaces, objects, functions, script
// events, variables) and function bodies, whose expressions climb the
// priorities of the opcode table. Constants are pooled, one per type and
// value, and operations on two constants fold into a constant as the
// interpreter would compute them. Every compilation first includes the
// definitions script.

#include "game/script/Script_Program.h"
#include "kulib/Parser.h"
#include "kulib/Token.h"

// One opcode. The compiler matches source operators by name, priority and
// operand types, first in table order; the number of an opcode is its index.
struct opcode_s {
	const char* name;    // operator text, or a bracketed text no token matches
	const char* opname;  // the listing's name
	int priority;        // -1 for opcodes that are not two-operand or postfix operators
	bool rightAssociative;
	kuVarDef* type_a;
	kuVarDef* type_b;
	kuVarDef* type_c;
};

enum {
	OP_RETURN,
	OP_UINC_F,
	OP_UINCP_F,
	OP_UDEC_F,
	OP_UDECP_F,
	OP_COMP_F,
	OP_MUL_F,
	OP_MUL_V,
	OP_MUL_FV,
	OP_MUL_VF,
	OP_DIV,
	OP_MOD_F,
	OP_ADD_F,
	OP_ADD_V,
	OP_ADD_S,
	OP_ADD_FS,
	OP_ADD_SF,
	OP_ADD_VS,
	OP_ADD_SV,
	OP_SUB_F,
	OP_SUB_V,
	OP_EQ_F,
	OP_EQ_V,
	OP_EQ_S,
	OP_EQ_E,
	OP_EQ_EO,
	OP_EQ_OE,
	OP_EQ_OO,
	OP_NE_F,
	OP_NE_V,
	OP_NE_S,
	OP_NE_E,
	OP_NE_EO,
	OP_NE_OE,
	OP_NE_OO,
	OP_LE,
	OP_GE,
	OP_LT,
	OP_GT,
	OP_INDIRECT_F,
	OP_INDIRECT_V,
	OP_INDIRECT_S,
	OP_INDIRECT_E,
	OP_INDIRECT_BOOL,
	OP_INDIRECT_OBJ,
	OP_ADDRESS,
	OP_EVENTCALL,
	OP_OBJECTCALL,
	OP_SYSCALL,
	OP_STORE_F,
	OP_STORE_V,
	OP_STORE_S,
	OP_STORE_ENT,
	OP_STORE_BOOL,
	OP_STORE_OBJENT,
	OP_STORE_OBJ,
	OP_STORE_ENTOBJ,
	OP_STORE_FTOS,
	OP_STORE_BTOS,
	OP_STORE_VTOS,
	OP_STORE_FTOBOOL,
	OP_STORE_BOOLTOF,
	OP_STOREP_F,
	OP_STOREP_V,
	OP_STOREP_S,
	OP_STOREP_ENT,
	OP_STOREP_FLD,
	OP_STOREP_BOOL,
	OP_STOREP_OBJ,
	OP_STOREP_OBJENT,
	OP_STOREP_FTOS,
	OP_STOREP_BTOS,
	OP_STOREP_VTOS,
	OP_STOREP_FTOBOOL,
	OP_STOREP_BOOLTOF,
	OP_UMUL_F,
	OP_UMUL_V,
	OP_UDIV_F,
	OP_UDIV_V,
	OP_UMOD_F,
	OP_UADD_F,
	OP_UADD_V,
	OP_USUB_F,
	OP_USUB_V,
	OP_UAND_F,
	OP_UOR_F,
	OP_NOT_BOOL,
	OP_NOT_F,
	OP_NOT_V,
	OP_NOT_S,
	OP_NOT_ENT,
	OP_NEG_F,
	OP_NEG_V,
	OP_INT_F,
	OP_IF,
	OP_IFNOT,
	OP_CALL,
	OP_THREAD,
	OP_OBJTHREAD,
	OP_PUSH_F,
	OP_PUSH_V,
	OP_PUSH_S,
	OP_PUSH_ENT,
	OP_PUSH_OBJ,
	OP_PUSH_OBJENT,
	OP_PUSH_FTOS,
	OP_PUSH_BTOF,
	OP_PUSH_FTOB,
	OP_PUSH_VTOS,
	OP_PUSH_BTOS,
	OP_GOTO,
	OP_AND,
	OP_AND_BOOLF,
	OP_AND_FBOOL,
	OP_AND_BOOLBOOL,
	OP_OR,
	OP_OR_BOOLF,
	OP_OR_FBOOL,
	OP_OR_BOOLBOOL,
	OP_BITAND,
	OP_BITOR,
	OP_BREAK,
	OP_CONTINUE,
	OP_NUM
};

class kuCompiler {
public:
	static constexpr int NUM_OPCODES = OP_NUM;
	// NUM_OPCODES entries and an end marker whose name is null.
	static const opcode_s opcodes[NUM_OPCODES + 1];
	// The punctuation the script language accepts; "{", "}" and "$" are read apart.
	static const char* const punctuation[];

	// Namespaces, statements and parenthesised or unary expressions nest at most this deep, so that
	// a script cannot overflow the compiler's stack.
	static constexpr int MAX_NESTING_DEPTH = 256;

	kuCompiler();
	kuCompiler(const kuCompiler&) = delete;
	kuCompiler& operator=(const kuCompiler&) = delete;

	// The script every compilation includes first, when the game folder has it.
	static const char* const DEFINITIONS_SCRIPT;

	// Compiles text into gameLocal.program under the program's current file. The first error is thrown
	// as kuCompileError "Error: file %s, line %d: %s\n", or "Error: %s\n" for the console.
	void CompileFile(const char* text, const char* filename, bool console);

private:
	bool punctuationValid[256];
	kuParser parser;
	kuToken token;
	kuTypeDef* immediateType;
	eval_s immediate;
	bool eof;
	bool console;
	bool callthread;
	int braceDepth;
	int loopDepth;
	int namespaceDepth;
	int statementDepth;   // statements open at once
	int expressionDepth;  // unary, parenthesised and assigned expressions open at once
	int currentLineNumber;
	int currentFileNumber;
	kuVarDef* scope;
	const kuVarDef* basetype;  // the object whose members the next name is looked up among

	[[noreturn]] void Error(const char* fmt, ...) const KU_PRINTF(2, 3);
	// Through the parser's warning, which names the source and its line.
	void Warning(const char* fmt, ...) const KU_PRINTF(2, 3);
	void NextToken();
	void SetEndOfFile();
	void ExpectToken(const char* string);
	bool CheckToken(const char* string);
	bool TokenIs(const char* string) const;
	void ParseName(kuStr& name);
	kuTypeDef* CheckType();
	kuTypeDef* ParseType();
	void ParseDefs();
	void ParseNamespace(kuVarDef* newScope);
	void ParseObjectDef(const char* objname);
	kuTypeDef* ParseFunction(kuTypeDef* returnType, const char* name);
	void ParseFunctionDef(kuTypeDef* returnType, const char* name);
	void ParseEventDef(kuTypeDef* returnType, const char* name);
	void ParseVariableDef(kuTypeDef* type, const char* name);
	void ParseVector(const kuToken& literal);

	// ---- expressions ----
	kuVarDef* GetExpression(int priority);
	kuVarDef* GetTerm();
	kuVarDef* ParseValue();
	kuVarDef* LookupDef(const char* name, const kuVarDef* baseobj);
	kuVarDef* ParseImmediate();
	kuVarDef* FindImmediate(const kuTypeDef* type, const eval_s* eval, const char* string) const;
	kuVarDef* GetImmediate(kuTypeDef* type, const eval_s* eval, const char* string);
	kuVarDef* JumpConstant(int offset);
	kuVarDef* EmitOpcode(const opcode_s* op, kuVarDef* var_a, kuVarDef* var_b);
	kuVarDef* EmitOpcode(int op, kuVarDef* var_a, kuVarDef* var_b) { return EmitOpcode(&opcodes[op], var_a, var_b); }
	kuVarDef* OptimizeOpcode(const opcode_s* op, kuVarDef* var_a, kuVarDef* var_b);
	bool EmitPush(kuVarDef* expression, const kuTypeDef* funcArg);
	kuVarDef* ParseFunctionCall(kuVarDef* func);
	kuVarDef* ParseObjectCall(kuVarDef* object, kuVarDef* func);
	kuVarDef* ParseEventCall(kuVarDef* object, kuVarDef* func);
	kuVarDef* ParseSysObjectCall(kuVarDef* func);
	kuVarDef* EmitFunctionParms(int op, kuVarDef* func, int startarg, int startsize, kuVarDef* object);

	// ---- statements ----
	void ParseStatement();
	void ParseReturnStatement();
	void ParseIfStatement();
	void ParseWhileStatement();
	void ParseForStatement();
	void ParseDoWhileStatement();
	void PatchLoop(int start, int continuePos);

	// Counts one level of nesting for its lifetime; past MAX_NESTING_DEPTH it is a compile error.
	class NestingGuard {
	public:
		NestingGuard(kuCompiler& compiler, int& depth, const char* what);
		~NestingGuard() { depth--; }
		NestingGuard(const NestingGuard&) = delete;
		NestingGuard& operator=(const NestingGuard&) = delete;

	private:
		kuCompiler& compiler;
		int& depth;
	};
};

#endif
