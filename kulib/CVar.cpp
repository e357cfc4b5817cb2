// Console variable declarations and their registration.

#include "kulib/CVar.h"

#include <cstdint>

// The all-ones pointer value marks that declarations register at once.
#define CVAR_REGISTER_NOW ((kuCVar*)(~(uintptr_t)0))

// Constant initialization sets this before any constructor of a static object runs, so
// declarations in other source files can link themselves in whatever order they are built.
kuCVar* kuCVar::staticVars = nullptr;

kuCVar::kuCVar(const char* name, const char* value, int flags, const char* description,
               argCompletion_t valueCompletion) {
	if (!valueCompletion && (flags & CVAR_BOOL)) {
		valueCompletion = kuCmdSystem::ArgCompletion_Boolean;
	}
	// Minimum above maximum stands for a declaration without a range.
	Init(name, value, flags, description, 1, -1, nullptr, valueCompletion);
}

kuCVar::kuCVar(const char* name, const char* value, int flags, const char* description, float valueMin, float valueMax,
               argCompletion_t valueCompletion) {
	if (!valueCompletion && (flags & CVAR_BOOL)) {
		valueCompletion = kuCmdSystem::ArgCompletion_Boolean;
	}
	Init(name, value, flags, description, valueMin, valueMax, nullptr, valueCompletion);
}

kuCVar::kuCVar(const char* name, const char* value, int flags, const char* description, const char** valueStrings,
               argCompletion_t valueCompletion) {
	if (!valueCompletion && (flags & CVAR_BOOL)) {
		valueCompletion = kuCmdSystem::ArgCompletion_Boolean;
	}
	Init(name, value, flags, description, 1, -1, valueStrings, valueCompletion);
}

void kuCVar::Init(const char* name_, const char* value_, int flags_, const char* description_, float valueMin_,
                  float valueMax_, const char** valueStrings_, argCompletion_t valueCompletion_) {
	// Only the pointers are kept, so the texts passed in must outlive the variable, as string
	// literals do.
	name = name_;
	value = value_ ? value_ : "";
	flags = flags_ | CVAR_STATIC;
	description = description_ ? description_ : "";
	valueMin = valueMin_;
	valueMax = valueMax_;
	valueStrings = valueStrings_;
	valueCompletion = valueCompletion_;
	integerValue = 0;
	floatValue = 0.0f;
	// Lets the getters work before registration: they read this object's own default text and zero
	// numbers.
	internalVar = this;
	// A declaration made after the system stopped (or before it was installed) waits in the list.
	if (staticVars != CVAR_REGISTER_NOW || !kuLib::cvarSystem) {
		// The marker is not a real object and must not become a next pointer, or the walk in
		// RegisterStaticVars would follow it; the list starts afresh with null.
		next = staticVars != CVAR_REGISTER_NOW ? staticVars : nullptr;
		staticVars = this;
	} else {
		kuLib::cvarSystem->Register(this);
	}
}

void kuCVar::RegisterStaticVars() {
	if (staticVars == CVAR_REGISTER_NOW) {
		return;
	}
	if (!kuLib::cvarSystem) {
		kuLib::Warning("kuCVar::RegisterStaticVars: no variable system installed");
		// The list is left as it is, so the call can be repeated once a system is installed.
		return;
	}
	// Declarations are linked in at the front, so the latest one registers first.
	for (kuCVar* cvar = staticVars; cvar; cvar = cvar->next) {
		kuLib::cvarSystem->Register(cvar);
	}
	// Replaces the list head, so a second call returns at once and later declarations register in
	// Init.
	staticVars = CVAR_REGISTER_NOW;
}
