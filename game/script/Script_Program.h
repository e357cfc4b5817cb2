#ifndef GAME_SCRIPT_SCRIPT_PROGRAM_H
#define GAME_SCRIPT_SCRIPT_PROGRAM_H

// The compiled script program. For now the compiler knows the outline of a
// script file: global variables ("float NAME;", "float NAME = 1;") and
// functions ("void NAME( ... ) { ... }"), whose bodies it checks only for
// balanced braces. Threads run a function's body as empty until the
// interpreter lands. Definitions made after FinishCompilation (a map's
// script) go again at Restart. One thread at a time.

#include "kulib/Str.h"
#include "kulib/containers/List.h"

class kuEntity;
class kuRestoreGame;
class kuSaveGame;

// A script type by name.
class kuTypeDef {
public:
	explicit kuTypeDef(const char* name) : name(name) {}
	const char* Name() const { return name; }

private:
	const char* name;
};

extern const kuTypeDef type_void;
extern const kuTypeDef type_float;
extern const kuTypeDef type_string;
extern const kuTypeDef type_vector;
extern const kuTypeDef type_entity;
extern const kuTypeDef type_boolean;
extern const kuTypeDef type_object;

// A global definition of the program.
class kuVarDef {
public:
	kuVarDef(const kuTypeDef* type, const char* name) : type(type), name(name), floatValue(0.0f), constant(false) {}

	const kuTypeDef* Type() const { return type; }
	const char* Name() const { return name.c_str(); }
	float GetFloat() const { return floatValue; }
	// Stores a float; toConstant makes the definition read-only for scripts.
	void SetValue(float value, bool toConstant);

private:
	const kuTypeDef* type;
	kuStr name;
	float floatValue;
	bool constant;
};

// The global scope the game looks its definitions up in.
extern const kuVarDef def_namespace;

// A compiled function.
struct function_t {
	kuStr name;
	kuStr sourceFile;
	int firstLine;

	const char* Name() const { return name.c_str(); }
};

class kuProgram {
public:
	kuProgram();
	~kuProgram();
	kuProgram(const kuProgram&) = delete;
	kuProgram& operator=(const kuProgram&) = delete;

	// Frees everything and compiles the main script; a missing or bad file is an error.
	void Startup(const char* defaultScript);
	// Back to the state after start-up: later definitions go and every script thread is deleted.
	void Restart();
	void FreeData();
	// A missing or bad file is an error.
	void CompileFile(const char* filename);
	// With console, a compile error is printed and answers false instead of being raised.
	bool CompileText(const char* source, const char* text, bool console);
	// Marks the end of start-up compilation.
	void FinishCompilation();

	// The program's checksum and its globals' values. Restore answers false, reading no further, when the
	// saved checksum is not the one of the program compiled now.
	void Save(kuSaveGame* savefile) const;
	bool Restore(kuRestoreGame* savefile);
	// Over every function and global's name and type, in definition order.
	int CalculateChecksum() const;

	const function_t* FindFunction(const char* name) const;
	kuVarDef* GetDef(const kuTypeDef* type, const char* name, const kuVarDef* scope) const;
	// Sets the global entity variable "$" + name to the entity; the entity it names, or null once it is gone.
	void SetEntity(const char* name, kuEntity* ent);
	kuEntity* GetEntity(const char* name) const;
	int NumFunctions() const { return functions.Num(); }
	const function_t* GetFunction(int index) const { return functions[index]; }

private:
	kuList<function_t*> functions;
	kuList<kuVarDef*> varDefs;
	struct entityVar_t {
		kuStr name;  // with its "$"
		int spawnId;
	};
	kuList<entityVar_t> entityVars;
	int numStartupFunctions;
	int numStartupVarDefs;

	void Truncate(int numFunctions, int numVarDefs);
};

#endif
