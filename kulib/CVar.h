#ifndef KULIB_CVAR_H
#define KULIB_CVAR_H

// Console variables, as the base library and every layer above it see them.
// Each source file declares the variables it reads as static kuCVar objects;
// the variable system owns one registered variable per name that holds the
// live value, and every declaration of that name reads and writes through it.
// The engine implements kuCVarSystem and installs it in kuLib::cvarSystem at
// start-up, before kuCVar::RegisterStaticVars. Main thread only.

#include "kulib/CmdSystem.h"
#include "kulib/Lib.h"

class kuFile;
class kuDict;

typedef enum {
	CVAR_ALL = -1,          // listing filter only
	CVAR_BOOL = 1 << 0,     // value text always "0" or "1"
	CVAR_INTEGER = 1 << 1,  // decimal integer, clamped to the range
	CVAR_FLOAT = 1 << 2,    // clamped to the range
	CVAR_SYSTEM = 1 << 3,
	CVAR_RENDERER = 1 << 4,
	CVAR_SOUND = 1 << 5,
	CVAR_GUI = 1 << 6,
	CVAR_GAME = 1 << 7,
	CVAR_TOOL = 1 << 8,
	CVAR_SERVERINFO = 1 << 10,
	CVAR_NETSYNCED = 1 << 11,
	CVAR_STATIC = 1 << 12,  // declared in code
	CVAR_CHEAT = 1 << 13,
	CVAR_NOTCHEAT = 1 << 14,
	CVAR_INITONLY = 1 << 15,  // settable only with force
	CVAR_READONLY = 1 << 16,  // not settable without force
	CVAR_ARCHIVE = 1 << 17,   // written to the configuration file
	CVAR_MODIFIED = 1 << 18,  // changed since the bit was last cleared
	CVAR_NEW = 1 << 19
} cvarFlags_t;

class kuInternalCVar;

class kuCVar {
public:
	// A declaration without a range has minimum 1 and maximum -1. A bool without a completion
	// function completes with kuCmdSystem::ArgCompletion_Boolean.
	kuCVar(const char* name, const char* value, int flags, const char* description,
	       argCompletion_t valueCompletion = nullptr);
	kuCVar(const char* name, const char* value, int flags, const char* description, float valueMin, float valueMax,
	       argCompletion_t valueCompletion = nullptr);
	kuCVar(const char* name, const char* value, int flags, const char* description, const char** valueStrings,
	       argCompletion_t valueCompletion = nullptr);
	virtual ~kuCVar() {}

	// Until registered, reads see the default text and zero numbers, and sets do nothing.
	const char* GetName() const { return internalVar->name; }
	int GetFlags() const { return internalVar->flags; }
	const char* GetDescription() const { return internalVar->description; }
	float GetMinValue() const { return internalVar->valueMin; }
	float GetMaxValue() const { return internalVar->valueMax; }
	const char** GetValueStrings() const { return valueStrings; }
	argCompletion_t GetValueCompletion() const { return valueCompletion; }

	bool IsModified() const { return (internalVar->flags & CVAR_MODIFIED) != 0; }
	void SetModified() { internalVar->flags |= CVAR_MODIFIED; }
	void ClearModified() { internalVar->flags &= ~CVAR_MODIFIED; }

	const char* GetString() const { return internalVar->value; }
	bool GetBool() const { return internalVar->integerValue != 0; }
	int GetInteger() const { return internalVar->integerValue; }
	float GetFloat() const { return internalVar->floatValue; }

	void SetString(const char* value) { internalVar->InternalSetString(value); }
	void SetBool(const bool value) { internalVar->InternalSetBool(value); }
	void SetInteger(const int value) { internalVar->InternalSetInteger(value); }
	void SetFloat(const float value) { internalVar->InternalSetFloat(value); }

	void SetInternalVar(kuCVar* cvar) { internalVar = cvar; }

	// Registers every declaration linked so far with kuLib::cvarSystem; later declarations
	// register at once.
	static void RegisterStaticVars();

protected:
	kuCVar() {}

	const char* name = nullptr;
	const char* value = nullptr;  // default text; on the internal variable the live text
	const char* description = nullptr;
	int flags = 0;
	float valueMin = 1.0f;
	float valueMax = -1.0f;
	const char** valueStrings = nullptr;  // null-ended allowed texts, or null
	argCompletion_t valueCompletion = nullptr;
	int integerValue = 0;
	float floatValue = 0.0f;
	kuCVar* internalVar = this;
	kuCVar* next = nullptr;

private:
	void Init(const char* name, const char* value, int flags, const char* description, float valueMin, float valueMax,
	          const char** valueStrings, argCompletion_t valueCompletion);

	virtual void InternalSetString(const char* newValue) {}
	virtual void InternalSetBool(const bool newValue) {}
	virtual void InternalSetInteger(const int newValue) {}
	virtual void InternalSetFloat(const float newValue) {}
	virtual const char* InternalGetResetString() const { return value; }

	static kuCVar* staticVars;

	friend class kuInternalCVar;
	friend class kuCVarSystemLocal;
};

class kuCVarSystem {
public:
	virtual ~kuCVarSystem() {}

	virtual void Init() = 0;
	// Deletes every registered variable; declarations may not be read afterwards.
	virtual void Shutdown() = 0;
	virtual bool IsInitialized() const = 0;

	// Merges with an already registered variable of the name, else registers a new one.
	virtual void Register(kuCVar* cvar) = 0;
	// Names compared ignoring case; null when not registered.
	virtual kuCVar* Find(const char* name) = 0;

	// Create the variable when it does not exist; flags are added to it.
	virtual void SetCVarString(const char* name, const char* value, int flags = 0) = 0;
	virtual void SetCVarBool(const char* name, const bool value, int flags = 0) = 0;
	virtual void SetCVarInteger(const char* name, const int value, int flags = 0) = 0;
	virtual void SetCVarFloat(const char* name, const float value, int flags = 0) = 0;

	// "", false, 0 and 0 for an unknown name.
	virtual const char* GetCVarString(const char* name) const = 0;
	virtual bool GetCVarBool(const char* name) const = 0;
	virtual int GetCVarInteger(const char* name) const = 0;
	virtual float GetCVarFloat(const char* name) const = 0;

	// A console line whose first token names a variable: shows it or sets it. False otherwise.
	virtual bool Command(const kuCmdArgs& args) = 0;
	virtual void CommandCompletion(void (*callback)(const char* s)) = 0;
	virtual void ArgCompletion(const char* cmdString, void (*callback)(const char* s)) = 0;

	virtual void SetModifiedFlags(int flags) = 0;
	virtual int GetModifiedFlags() const = 0;
	virtual void ClearModifiedFlags(int flags) = 0;

	// Sets every variable carrying any of the flags back to its default.
	virtual void ResetFlaggedVariables(int flags) = 0;
	virtual void RemoveFlaggedAutoCompletion(int flags) = 0;
	// One line "<setCmd> <name> \"<value>\"" per variable carrying any of the flags.
	// So that reading the file back runs nothing but these lines, a double quote in a value is
	// written as a single one and a line break as a blank, and a
	// variable whose name is not one plain word is left out with a warning.
	virtual void WriteFlaggedVariables(int flags, const char* setCmd, kuFile* f) const = 0;

	// Empties the dictionary, then puts name = value of every variable carrying any of the
	// flags; with onlyChanged, only those whose text differs from the default ignoring case.
	virtual void MoveCVarsToDict(int flags, kuDict& dict, bool onlyChanged = false) const = 0;
	// Sets, as the server does, every variable the dictionary names. Only variables carrying
	// one of allowedFlags change, never read-only or init-only ones; each refused key warns.
	virtual void SetCVarsFromDict(const kuDict& dict, int allowedFlags = CVAR_NETSYNCED | CVAR_ARCHIVE) = 0;
};

#endif
