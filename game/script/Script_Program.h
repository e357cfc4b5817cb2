#ifndef GAME_SCRIPT_SCRIPT_PROGRAM_H
#define GAME_SCRIPT_SCRIPT_PROGRAM_H

// The compiled script program: types, definitions, functions, statements and
// the global memory every script shares. There is one, gameLocal.program.
// Start-up compiles the main script; a map compiles on top of it and Restart
// takes the program back to the start-up state. Names are found through hash
// chains of the program's name tables (newest first), always compared exactly.
// The function and statement tables are fixed arrays: pointers into them stay
// valid until Restart or FreeData clears the entries. Game thread only.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "kulib/Common.h"
#include "kulib/Str.h"
#include "kulib/containers/HashIndex.h"
#include "kulib/containers/List.h"
#include "kulib/math/Vector.h"

class kuEntity;
class kuEventDef;
class kuFile;
class kuRestoreGame;
class kuSaveGame;
class kuScriptObject;
class kuTypeDef;
class kuVarDef;
class kuVarDefName;
struct function_t;
struct defChain_t;

// Ends a compilation at its first error; the text is at most 2048 characters.
class kuCompileError : public kuException {
public:
	explicit kuCompileError(const char* text) : kuException(text) {}
};

// Formats the text and throws it as a kuCompileError.
[[noreturn]] void kuThrowCompileError(const char* fmt, ...) KU_PRINTF(1, 2);

// The basic type of every script value.
enum etype_t {
	etype_void,
	etype_scriptevent,
	etype_namespace,
	etype_string,
	etype_float,
	etype_vector,
	etype_entity,
	etype_field,
	etype_function,
	etype_virtualfunction,
	etype_pointer,
	etype_object,
	etype_jumpoffset,
	etype_argsize,
	etype_boolean,
	etype_num
};

// Where a definition's value is, by its use. A stack offset, field offset or
// other integer shares the word with the pointers; SetPointer-style writes go
// through bytePtr first so that no stale upper half is left.
union varEval_t {
	kuScriptObject** objectPtrPtr;
	char* stringPtr;
	float* floatPtr;
	kuVec3* vectorPtr;
	function_t* functionPtr;
	int* intPtr;
	unsigned char* bytePtr;
	int* entityNumberPtr;
	int virtualFunction;
	int jumpOffset;
	int stackOffset;  // locals, with initStack
	int argSize;
	int ptrOffset;  // byte offset inside an object, for object variables and fields
};

// An immediate value handed to SetValue; the definition's type says which member is meant.
union eval_s {
	const char* stringPtr;
	float _float;
	float vector[3];
	function_t* function;
	int _int;
	int entity;
};

// A script type. The built-in ones are static objects; the program owns every other.
class kuTypeDef {
public:
	kuTypeDef(etype_t etype, kuVarDef* edef, const char* ename, int esize, kuTypeDef* aux);
	kuTypeDef(const kuTypeDef& other);
	kuTypeDef& operator=(const kuTypeDef& other);

	const char* Name() const { return name.c_str(); }
	void SetName(const char* newname) { name = newname; }
	etype_t Type() const { return type; }
	int Size() const { return size; }

	// Object types only: this is base or derives from it.
	bool Inherits(const kuTypeDef* basetype) const;
	bool MatchesType(const kuTypeDef& matchtype) const;
	// Whether this method overrides one whose self parameter is a base class of ours.
	bool MatchesVirtualFunction(const kuTypeDef& matchfunc) const;
	void AddFunctionParm(kuTypeDef* parmtype, const char* name);
	void AddField(kuTypeDef* fieldtype, const char* name);

	kuTypeDef* SuperClass() const;
	kuTypeDef* ReturnType() const;
	void SetReturnType(kuTypeDef* rettype);
	kuTypeDef* FieldType() const;
	void SetFieldType(kuTypeDef* fieldtype);
	kuTypeDef* PointerType() const;
	void SetPointerType(kuTypeDef* pointertype);

	int NumParameters() const { return parmTypes.Num(); }
	kuTypeDef* GetParmType(int parmNumber) const { return parmTypes[parmNumber]; }
	const char* GetParmName(int parmNumber) const { return parmNames[parmNumber].c_str(); }

	int NumFunctions() const { return functions.Num(); }
	const function_t* GetFunction(int funcNumber) const { return functions[funcNumber]; }
	int GetFunctionNumber(const function_t* func) const;
	// Replaces the method it overrides in place (keeping its virtual index), else appends.
	void AddFunction(const function_t* func);

	// Heap bytes held: the name, the lists and the parameter names.
	size_t Allocated() const;

	kuVarDef* def;  // the definition that names the type

private:
	etype_t type;
	kuStr name;
	int size;
	kuTypeDef* auxType;  // base, return, field target or pointer target type
	kuList<kuTypeDef*> parmTypes;
	kuList<kuStr> parmNames;
	kuList<const function_t*> functions;
};

// Where a definition stands on one of the program's keyed chains (its name in its scope, a constant's
// value): each chain lists its definitions newest first, as the name chains do.
struct defChainLink_t {
	defChain_t* chain = nullptr;
	kuVarDef* prev = nullptr;
	kuVarDef* next = nullptr;
};

// One definition: a variable, a constant, a function, an object type, a namespace or a field.
class kuVarDef {
	friend class kuVarDefName;
	friend class kuDefChains;

public:
	enum initialized_t { uninitialized, initializedVariable, initializedConstant, stackVariable };

	explicit kuVarDef(kuTypeDef* typeptr = nullptr);
	~kuVarDef();
	kuVarDef(const kuVarDef&) = delete;
	kuVarDef& operator=(const kuVarDef&) = delete;

	const char* Name() const;
	// The name with its scopes joined by "::", in a rotating temporary buffer.
	const char* GlobalName() const;

	void SetTypeDef(kuTypeDef* _type) { typeDef = _type; }
	kuTypeDef* TypeDef() const { return typeDef; }
	etype_t Type() const { return (typeDef != nullptr) ? typeDef->Type() : etype_void; }

	// 1 when otherScope is our own scope, 2 one scope further up, ...; 0 when never reached.
	int DepthOfScope(const kuVarDef* otherScope) const;

	void SetFunction(function_t* func);
	void SetObject(kuScriptObject* object);
	void SetValue(const eval_s& value, bool constant);
	void SetString(const char* string, bool constant);

	kuVarDef* Next() const { return next; }
	// One operand as listing text, without a line end.
	void PrintInfo(kuFile* file, int instructionPointer) const;

	int num;
	varEval_t value;
	const kuVarDef* scope;
	int numUsers;
	initialized_t initialized;

private:
	kuTypeDef* typeDef;
	kuVarDefName* name;
	kuVarDef* next;
	kuVarDef* prev;  // on the name's chain, so that a definition leaves it at once

public:
	defChainLink_t scopeLink;  // the chain of its name in its scope
	defChainLink_t valueLink;  // a pooled constant's chain of its type and value
};

// One entry of the program's name table: every definition of that name, newest first.
class kuVarDefName {
public:
	explicit kuVarDefName(const char* n) : name(n), defs(nullptr) {}

	const char* Name() const { return name.c_str(); }
	kuVarDef* GetDefs() const { return defs; }
	void AddDef(kuVarDef* def);
	// Unlinks def wherever it stands; its entry and link are cleared either way.
	void RemoveDef(kuVarDef* def);

private:
	kuStr name;
	kuVarDef* defs;
};

// A compiled function.
struct function_t {
	function_t();

	const char* Name() const { return name.c_str(); }
	void SetName(const char* n) { name = n; }
	void Clear();
	// Heap bytes: the name and the reserved parameter sizes.
	size_t Allocated() const;

	kuStr name;
	const kuEventDef* eventdef;  // the event this function stands for, or null for a script body
	kuVarDef* def;
	const kuTypeDef* type;
	int firstStatement;  // 0: no body yet
	int numStatements;
	int parmTotal;
	int locals;  // the whole frame, parameters included
	int filenum;
	kuList<int> parmSize;
};

// Chains of definitions by a key of two pointers and a number, found through a hash index: the program
// keeps one by name and scope and one by a constant's type and value, beside its name chains, so that
// look-ups that the name chains answer by walking every scope's definitions of a name go straight to
// the right ones. A definition leaves its chains when it is deleted; chains left empty stay until Purge.
class kuDefChains {
public:
	kuDefChains();
	~kuDefChains();
	kuDefChains(const kuDefChains&) = delete;
	kuDefChains& operator=(const kuDefChains&) = delete;

	// The newest definition on the chain of that key, or null; walk on with link's next.
	kuVarDef* First(const void* a, const void* b, uint32_t value) const;
	// The same for the chain of a name's definitions by a and the name's key, found by the name's text.
	kuVarDef* FirstNamed(const void* a, uint32_t value, const char* name, size_t length) const;
	// The chain of that key, made when missing with name as its text (this may allocate; nothing is
	// linked then). The text must live as long as the chain.
	defChain_t* Get(const void* a, const void* b, uint32_t value, const char* name);
	// Puts def first on the chain through its link (link is &kuVarDef::scopeLink or valueLink).
	static void Link(defChain_t* chain, kuVarDef* def, defChainLink_t kuVarDef::*link);
	static void Unlink(kuVarDef* def, defChainLink_t kuVarDef::*link);
	// Drops the empty chains; allocates nothing.
	void Purge();
	void Clear();

private:
	static constexpr int INITIAL_HASH_SIZE = 1024;
	kuList<defChain_t*> chains;
	std::unique_ptr<kuHashIndex> hash;  // replaced whole when it grows

	static int Key(const void* a, uint32_t value);
};

// One compiled statement.
struct statement_t {
	unsigned short op;
	kuVarDef* a;
	kuVarDef* b;
	kuVarDef* c;
	unsigned short linenumber;
	unsigned short file;
};

// The built-in types and their definitions, one per basic type.
extern kuTypeDef type_void;
extern kuTypeDef type_scriptevent;
extern kuTypeDef type_namespace;
extern kuTypeDef type_string;
extern kuTypeDef type_float;
extern kuTypeDef type_vector;
extern kuTypeDef type_entity;
extern kuTypeDef type_field;
extern kuTypeDef type_function;
extern kuTypeDef type_virtualfunction;
extern kuTypeDef type_pointer;
extern kuTypeDef type_object;
extern kuTypeDef type_jumpoffset;
extern kuTypeDef type_argsize;
extern kuTypeDef type_boolean;

extern kuVarDef def_void;
extern kuVarDef def_scriptevent;
extern kuVarDef def_namespace;
extern kuVarDef def_string;
extern kuVarDef def_float;
extern kuVarDef def_vector;
extern kuVarDef def_entity;
extern kuVarDef def_field;
extern kuVarDef def_function;
extern kuVarDef def_virtualfunction;
extern kuVarDef def_pointer;
extern kuVarDef def_object;
extern kuVarDef def_jumpoffset;
extern kuVarDef def_argsize;
extern kuVarDef def_boolean;

// The script-side variables of one entity: a block of its object type's size.
class kuScriptObject {
public:
	kuScriptObject();
	~kuScriptObject();
	kuScriptObject(const kuScriptObject&) = delete;
	kuScriptObject& operator=(const kuScriptObject&) = delete;

	void Save(kuSaveGame* savefile) const;
	// A bad type or size ends the load through the reader's error.
	void Restore(kuRestoreGame* savefile);

	void Free();
	// False, with a warning and no object left, for an unknown or non-object type.
	bool SetType(const char* typeName);
	void ClearObject();
	bool HasObject() const { return type != &type_object; }
	kuTypeDef* GetTypeDef() const { return type; }
	const char* GetTypeName() const { return type->Name(); }
	const function_t* GetConstructor() const { return GetFunction("init"); }
	const function_t* GetDestructor() const { return GetFunction("destroy"); }
	// The most derived method of that name, or null.
	const function_t* GetFunction(const char* name) const;
	// The variable of that name and basic type inside the block, or null.
	unsigned char* GetVariable(const char* name, etype_t etype) const;

	// The block, null without an object; its size is the type's.
	unsigned char* data;

private:
	kuTypeDef* type;
};

// The key of a name or a value's bytes in the program's and the compiler's hash indexes.
int kuScriptKey(const void* bytes, size_t length);

class kuProgram {
public:
	static constexpr int MAX_FUNCS = 3584;
	static constexpr int MAX_STATEMENTS = 131072;
	static constexpr int MAX_GLOBALS = 296608;
	// The source name of the console's compilations: no file holds their text, so a save lists no such
	// name to compile again.
	static constexpr const char* CONSOLE_SOURCE = "console";

	kuProgram();
	~kuProgram();
	kuProgram(const kuProgram&) = delete;
	kuProgram& operator=(const kuProgram&) = delete;

	// ---- compilation ----
	// Deletes every thread, empties the program and compiles the main script (none when empty).
	void Startup(const char* defaultScript);
	void BeginCompilation();
	// Records the start-up state that Restart returns to.
	void FinishCompilation();
	// An unreadable file or a compile error is a game error.
	void CompileFile(const char* filename);
	// With console a compile error is printed and answers false; without it it is a game error.
	bool CompileText(const char* source, const char* text, bool console);
	const function_t* CompileFunction(const char* functionName, const char* text);
	void Restart();
	void FreeData();

	// ---- reports ----
	void CompileStats();
	// Writes "script/disasm.txt" under the save path.
	void Disassemble() const;
	void DisassembleStatement(kuFile* file, int instructionPointer) const;

	// ---- save games ----
	int CalculateChecksum() const;
	// The same, the console's statements counted too when consoleToo.
	int Checksum(bool consoleToo) const;
	void Save(kuSaveGame* savefile) const;
	// False when the program compiled now is not the one saved, as for a save made while a console line still
	// ran, whose function comes back from no file; a damaged record ends the load through the reader's error.
	bool Restore(kuRestoreGame* savefile);

	// ---- services of the compiler ----
	kuTypeDef* AllocType(kuTypeDef& type);
	kuTypeDef* AllocType(etype_t etype, kuVarDef* edef, const char* ename, int esize, kuTypeDef* aux);
	kuTypeDef* GetType(kuTypeDef& type, bool allocate);
	kuTypeDef* FindType(const char* name) const;
	kuVarDef* AllocVarDef(kuTypeDef* type, const char* name, const kuVarDef* scope);
	kuVarDef* AllocDef(kuTypeDef* type, const char* name, const kuVarDef* scope, bool constant);
	kuVarDef* GetDef(const kuTypeDef* type, const char* name, const kuVarDef* scope) const;
	// The newest definition of that name, or null.
	kuVarDef* GetDefList(const char* name) const;
	void AddDefToNameList(kuVarDef* def, const char* name);
	void FreeDef(kuVarDef* d, const kuVarDef* scope);
	kuVarDef* FindFreeResultDef(kuTypeDef* type, const char* name, kuVarDef* scope, const kuVarDef* a,
	                            const kuVarDef* b);
	function_t& AllocFunction(kuVarDef* def);
	statement_t* AllocStatement();
	int GetFilenum(const char* name);

	// Found again at once while no definition or function has been made or deleted since, outside
	// compilations (ChangedDefinitions).
	const function_t* FindFunction(const char* name) const;
	const function_t* FindFunction(const char* name, const kuTypeDef* type) const;
	// Forgets the look-ups remembered: definitions or functions changed.
	void ChangedDefinitions() { definitionsGeneration++; }

	// Pooled constants: the compiler's "<IMMEDIATE>" definitions by type and a key of their value (the
	// compiler's), newest first; a constant is found only once AddConstant has listed it.
	kuVarDef* FirstConstant(const kuTypeDef* type, uint32_t valueKey) const {
		return constantChains.First(type, nullptr, valueKey);
	}
	void AddConstant(kuVarDef* def, uint32_t valueKey);

	// ---- services of the interpreter, the threads and the game ----
	int NumStatements() const { return numStatements; }
	statement_t& GetStatement(int index) { return statements[index]; }
	const statement_t& GetStatement(int index) const { return statements[index]; }
	int NumFunctions() const { return numFunctions; }
	function_t* GetFunction(int index) { return &functions[index]; }
	const function_t* GetFunction(int index) const { return &functions[index]; }
	int GetFunctionIndex(const function_t* func) const;
	int NumDefinitions() const { return varDefs.Num(); }
	kuVarDef* GetDefinition(int index) const { return varDefs[index]; }
	int NumTypes() const { return types.Num(); }
	kuTypeDef* GetTypeByIndex(int index) const { return types[index]; }
	int NumFilenames() const { return fileList.Num(); }
	const char* GetFilename(int num) const;
	const char* GetFilenameForStatement(int index) const { return GetFilename(statements[index].file); }
	int GetLineNumberForStatement(int index) const { return statements[index].linenumber; }
	int GlobalsUsed() const { return numVariables; }
	int StartupGlobalsSize() const { return numStartupVariables; }
	unsigned char* GlobalMemory() { return variables; }
	kuVarDef* SysDef() const { return sysDef; }
	kuVarDef* ReturnDef() const { return returnDef; }
	kuVarDef* ReturnStringDef() const { return returnStringDef; }
	void ReturnEntity(kuEntity* ent);
	// The global "$name" entity variable, when there is one, names ent (none when null).
	void SetEntity(const char* name, kuEntity* ent);

	// Test hook: how many name searches GetFilenum has made.
	int FilenumSearches() const { return filenumSearches; }

private:
	kuList<kuStr> fileList;
	kuStr filename;
	int filenum;
	int filenumSearches;

	int numVariables;
	unsigned char variables[MAX_GLOBALS];
	int numStartupVariables;
	unsigned char variableDefaults[MAX_GLOBALS];

	function_t functions[MAX_FUNCS];
	int numFunctions;
	statement_t statements[MAX_STATEMENTS];
	int numStatements;

	kuList<kuTypeDef*> types;
	std::unique_ptr<kuHashIndex> typesHash;  // replaced whole when it grows
	kuList<kuVarDefName*> varDefNames;
	std::unique_ptr<kuHashIndex> varDefNameHash;
	kuList<kuVarDef*> varDefs;
	kuDefChains scopeChains;     // by scope and name
	kuDefChains constantChains;  // pooled constants by type and value

	kuVarDef* sysDef;

	int topFunctions;
	int topStatements;
	int topTypes;
	int topVarDefs;
	int topFiles;

	kuVarDef* returnDef;
	kuVarDef* returnStringDef;

	// The names FindFunction found since the definitions last changed, by their key.
	static constexpr int FUNCTION_CACHE_SIZE = 4096;
	struct functionCacheSlot_t {
		uint32_t generation = 0;  // 0: empty
		int length = 0;
		const function_t* func = nullptr;
		char name[48] = {};
	};
	mutable functionCacheSlot_t functionCache[FUNCTION_CACHE_SIZE];
	uint32_t definitionsGeneration = 1;

	const function_t* SearchFunction(const char* name) const;
	void ReserveGlobals(kuVarDef* def, int size);
	kuVarDefName* FindDefName(const char* name) const;
	kuVarDefName* FindDefName(const char* name, size_t length) const;
	// GetDef's search of the name's first length characters, without the type check.
	kuVarDef* LookupDef(const char* name, size_t length, const kuVarDef* scope) const;

	void CheckDefinedFunctions() const;
	int FindFilename(const char* name) const;
};

#endif
