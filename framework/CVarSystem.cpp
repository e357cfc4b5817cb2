// Console variables: declarations, registration and the value rules.

#include "framework/CVarSystem.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "framework/Common.h"
#include "framework/File.h"
#include "kulib/Heap.h"
#include "kulib/Lib.h"

// The all-ones pointer value marks that the variable system registers declarations at once.
#define CVAR_REGISTER_NOW ((kuCVar*)(~(uintptr_t)0))

// Holds named settings in text, integer and float form under type and range rules. Declarations
// built before registration link themselves into staticVars through next; RegisterStaticVars
// passes that list to Register, and later declarations register straight from Init. Register
// creates or updates one kuInternalCVar per name, ignoring case, and points the declaration at it.
// Console and code changes go through kuInternalCVar::Set, which stores the text, lets UpdateValue
// normalise it and adds the variable's flags to modifiedFlags. The null here is constant
// initialisation, so it is in place before constructors in other source files run.
kuCVar* kuCVar::staticVars = nullptr;

kuCVar::kuCVar(const char* name, const char* value, int flags, const char* description,
	argCompletion_t valueCompletion) {
	if (!valueCompletion && (flags & CVAR_BOOL)) {
		valueCompletion = kuCmdSystem::ArgCompletion_Boolean;
	}
	// The range 1 to -1 is deliberately empty: UpdateValue clamps only when valueMin < valueMax,
	// so a variable declared without limits is never clamped.
	Init(name, value, flags, description, 1, -1, nullptr, valueCompletion);
}

kuCVar::kuCVar(const char* name, const char* value, int flags, const char* description, float valueMin,
	float valueMax, argCompletion_t valueCompletion) {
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

// Stores the caller's pointers without copying, so name, value and valueStrings must stay valid
// until Register has copied them. The numeric forms stay zero here because only a kuInternalCVar
// parses its text.
void kuCVar::Init(const char* name_, const char* value_, int flags_, const char* description_, float valueMin_,
	float valueMax_, const char** valueStrings_, argCompletion_t valueCompletion_) {
	name = name_;
	value = value_;
	// CVAR_STATIC marks a declaration made in code; Update relies on it to tell a declaration from
	// a variable that was only set by name.
	flags = flags_ | CVAR_STATIC;
	description = description_ ? description_ : "";
	valueMin = valueMin_;
	valueMax = valueMax_;
	valueStrings = valueStrings_;
	valueCompletion = valueCompletion_;
	integerValue = 0;
	floatValue = 0.0f;
	internalVar = this;
	// New declarations go to the front of the list, so they are later registered in the reverse of
	// their construction order.
	if (staticVars != CVAR_REGISTER_NOW) {
		next = staticVars;
		staticVars = this;
	} else {
		cvarSystem->Register(this);
	}
}

void kuCVar::RegisterStaticVars() {
	if (staticVars != CVAR_REGISTER_NOW) {
		for (kuCVar* cvar = staticVars; cvar; cvar = cvar->next) {
			cvarSystem->Register(cvar);
		}
		// The marker turns a second call into a no-op and makes Init register later declarations
		// directly. It is set only after the loop, since it overwrites the list head.
		staticVars = CVAR_REGISTER_NOW;
	}
}

/*
===============================================================================
	The registered variable
===============================================================================
*/

namespace {

// The float text form: "%f" without trailing zeros and point.
void FloatText(char* out, int size, float f) {
	// Zeros are stripped before the point, and the zero loop stops at the point, so whole numbers
	// keep theirs: 100 gives "100.000000", then "100.", then "100"; 0.5 gives "0.5".
	snprintf(out, size, "%f", f);
	int len = (int)strlen(out);
	while (len > 0 && out[len - 1] == '0') {
		out[--len] = '\0';
	}
	while (len > 0 && out[len - 1] == '.') {
		out[--len] = '\0';
	}
}

// An optional leading minus, digits and at most one point.
bool IsNumeric(const char* s) {
	// Exponents, spaces and a leading plus all fail, which makes UpdateValue rewrite such text in
	// plain form. An empty string passes because no character is tested.
	if (*s == '-') {
		s++;
	}
	bool dot = false;
	for (; *s; s++) {
		if (*s == '.') {
			if (dot) {
				return false;
			}
			dot = true;
		} else if (*s < '0' || *s > '9') {
			return false;
		}
	}
	return true;
}

void ReplaceText(char*& dest, const char* text) {
	// The copy is made before the old block is freed, so text may point into dest itself. Null
	// becomes an empty string, so dest holds a string afterwards.
	char* copy = Mem_CopyString(text ? text : "");
	Mem_Free16(dest);
	dest = copy;
}

}  // namespace

// The registered form of a variable. It owns heap copies of its texts, and the inherited name,
// value, description and valueStrings point into those copies, so it does not depend on the
// lifetime of the declaration's strings.
class kuInternalCVar : public kuCVar {
public:
	kuInternalCVar(const char* newName, const char* newValue, int newFlags);
	explicit kuInternalCVar(const kuCVar* cvar);
	~kuInternalCVar() override;

	void Update(const kuCVar* cvar);
	void UpdateValue();
	void UpdateCheat();
	void Set(const char* newValue, bool force, bool fromServer);
	void Reset();

	void InternalSetString(const char* newValue) override { Set(newValue, true, false); }
	void InternalSetBool(const bool newValue) override { Set(newValue ? "1" : "0", true, false); }
	void InternalSetInteger(const int newValue) override {
		char text[32];
		snprintf(text, sizeof(text), "%d", newValue);
		Set(text, true, false);
	}
	void InternalSetFloat(const float newValue) override {
		char text[64];
		FloatText(text, sizeof(text), newValue);
		Set(text, true, false);
	}
	const char* InternalGetResetString() const override { return resetString; }
	virtual void InternalServerSetString(const char* newValue) { Set(newValue, true, true); }

private:
	// ReplaceText frees the old block, so value has to be pointed at the new one at once; changing
	// valueString alone would leave value dangling.
	void SetValueString(const char* text) {
		ReplaceText(valueString, text);
		value = valueString;
	}
	void CopyValueStrings(const char** strings);

	char* nameString = nullptr;
	char* resetString = nullptr;
	char* valueString = nullptr;
	char* descriptionString = nullptr;
	const char** ownedValueStrings = nullptr;  // one block: pointer array, then the texts

	friend class kuCVarSystemLocal;
};

kuInternalCVar::kuInternalCVar(const char* newName, const char* newValue, int newFlags) {
	nameString = Mem_CopyString(newName);
	name = nameString;
	valueString = Mem_CopyString(newValue ? newValue : "");
	value = valueString;
	resetString = Mem_CopyString(newValue ? newValue : "");
	descriptionString = Mem_CopyString("");
	description = descriptionString;
	// A variable made by name alone has no declaration yet. Clearing CVAR_STATIC lets the first
	// real declaration fill in its details without the "declared multiple times" warnings.
	flags = (newFlags & ~CVAR_STATIC) | CVAR_MODIFIED;
	UpdateValue();
	UpdateCheat();
	internalVar = this;
}

kuInternalCVar::kuInternalCVar(const kuCVar* cvar) {
	nameString = Mem_CopyString(cvar->name);
	name = nameString;
	valueString = Mem_CopyString(cvar->value ? cvar->value : "");
	value = valueString;
	resetString = Mem_CopyString(cvar->value ? cvar->value : "");
	descriptionString = Mem_CopyString(cvar->description ? cvar->description : "");
	description = descriptionString;
	flags = cvar->flags | CVAR_MODIFIED;
	valueMin = cvar->valueMin;
	valueMax = cvar->valueMax;
	CopyValueStrings(cvar->valueStrings);
	valueCompletion = cvar->valueCompletion;
	// Parsing comes after the flags, range and value strings are copied, because UpdateValue
	// chooses its rule from them.
	UpdateValue();
	UpdateCheat();
	internalVar = this;
}

kuInternalCVar::~kuInternalCVar() {
	Mem_Free16(ownedValueStrings);
	Mem_Free16(nameString);
	Mem_Free16(resetString);
	Mem_Free16(valueString);
	Mem_Free16(descriptionString);
}

// Copies a null-terminated list into one block, so a single free releases both pointers and texts.
// The old block goes first, so strings must not be this object's own list. A null list leaves the
// variable without value strings.
void kuInternalCVar::CopyValueStrings(const char** strings) {
	Mem_Free16(ownedValueStrings);
	ownedValueStrings = nullptr;
	valueStrings = nullptr;
	if (!strings) {
		return;
	}
	int count = 0;
	size_t textBytes = 0;
	for (; strings[count]; count++) {
		textBytes += strlen(strings[count]) + 1;
	}
	// One extra pointer holds the terminator. With 8-byte pointers, {"low", "high"} needs 3 * 8 =
	// 24 bytes of array and 4 + 5 = 9 bytes of text, so the texts start at offset 24 of a 33-byte
	// block.
	const size_t arrayBytes = (count + 1) * sizeof(char*);
	char* block = (char*)Mem_Alloc16(arrayBytes + textBytes, TAG_KULIB);
	const char** array = (const char**)block;
	char* text = block + arrayBytes;
	for (int i = 0; i < count; i++) {
		const size_t len = strlen(strings[i]) + 1;
		memcpy(text, strings[i], len);
		array[i] = text;
		text += len;
	}
	array[count] = nullptr;
	ownedValueStrings = array;
	valueStrings = array;
}

// Merges another declaration of the same name into this variable. The current value text is not
// taken from the declaration: a variable set to "5" by name and then declared with "1" keeps "5"
// and gets "1" as its reset text.
void kuInternalCVar::Update(const kuCVar* cvar) {
	if (cvar->flags & CVAR_STATIC) {
		// The comparisons run only if an earlier declaration was already merged; otherwise the
		// stored range and type are placeholders and a mismatch means nothing.
		if (flags & CVAR_STATIC) {
			if (strcasecmp(resetString, cvar->value) != 0) {
				kuLib::common->Warning("CVar '%s' declared multiple times with different initial value", nameString);
			}
			if ((flags & 0x7) != (cvar->flags & 0x7)) {
				kuLib::common->Warning("CVar '%s' declared multiple times with different type", nameString);
			}
			if (valueMin != cvar->valueMin || valueMax != cvar->valueMax) {
				kuLib::common->Warning("CVar '%s' declared multiple times with different minimum/maximum",
					nameString);
			}
		}
		ReplaceText(resetString, cvar->value);
		ReplaceText(descriptionString, cvar->description);
		description = descriptionString;
		valueMin = cvar->valueMin;
		valueMax = cvar->valueMax;
		CopyValueStrings(cvar->valueStrings);
		valueCompletion = cvar->valueCompletion;
		UpdateValue();
		cvarSystem->SetModifiedFlags(cvar->flags);
	}
	// Flags only accumulate here. This also brings in CVAR_STATIC, so the next declaration of this
	// name is checked against this one.
	flags |= cvar->flags;
	UpdateCheat();
	// After a CVAR_STATIC merge resetString already equals the declared value, so the warning
	// below can only fire for a cvar without that flag.
	if (!resetString[0]) {
		ReplaceText(resetString, cvar->value);
	} else if (cvar->value[0] && strcmp(resetString, cvar->value) != 0) {
		kuLib::common->Warning("cvar \"%s\" given initial values: \"%s\" and \"%s\"\n", nameString, resetString,
			cvar->value);
	}
}

// Derives both numbers from the text and rewrites the text when it breaks the rule of its type.
// The order of the tests decides: bool, integer, float, then value strings, so a list has no
// effect on a variable with a numeric type flag.
void kuInternalCVar::UpdateValue() {
	bool clamped = false;
	char text[64];
	if (flags & CVAR_BOOL) {
		integerValue = atoi(value) != 0;
		floatValue = (float)integerValue;
		// Other spellings collapse to "0" or "1": "2" parses as nonzero and becomes "1", while
		// "true" parses as 0 and becomes "0".
		if (strcasecmp(value, "0") != 0 && strcasecmp(value, "1") != 0) {
			SetValueString(integerValue ? "1" : "0");
		}
	} else if (flags & CVAR_INTEGER) {
		integerValue = atoi(value);
		if (valueMin < valueMax) {
			if ((float)integerValue < valueMin) {
				integerValue = (int)valueMin;
				clamped = true;
			} else if ((float)integerValue > valueMax) {
				integerValue = (int)valueMax;
				clamped = true;
			}
		}
		// The text is rewritten only when it disagrees with the number. With a range of 0 to 10,
		// "7.9" becomes 7 and "7", "12" becomes 10 and "10", and "3" is left alone.
		if (clamped || !IsNumeric(value) || strchr(value, '.')) {
			snprintf(text, sizeof(text), "%d", integerValue);
			SetValueString(text);
		}
		floatValue = (float)integerValue;
	} else if (flags & CVAR_FLOAT) {
		floatValue = (float)atof(value);
		if (valueMin < valueMax) {
			if (floatValue < valueMin) {
				floatValue = valueMin;
				clamped = true;
			} else if (floatValue > valueMax) {
				floatValue = valueMax;
				clamped = true;
			}
		}
		// Acceptable text keeps its own spelling, so "0.50" stays as typed, while "1e3" fails
		// IsNumeric and is stored as "1000".
		if (clamped || !IsNumeric(value)) {
			FloatText(text, sizeof(text), floatValue);
			SetValueString(text);
		}
		integerValue = (int)floatValue;
	} else if (valueStrings && valueStrings[0]) {
		// The integer is the index in the list, and text without a match falls back to entry 0.
		// With {"low", "high"}, "HIGH" gives 1 and is stored as "high"; "mid" gives 0 and is
		// stored as "low".
		integerValue = 0;
		for (int i = 0; valueStrings[i]; i++) {
			if (strcasecmp(value, valueStrings[i]) == 0) {
				integerValue = i;
				break;
			}
		}
		SetValueString(valueStrings[integerValue]);
		floatValue = (float)integerValue;
	} else if (strlen(value) < 32) {
		floatValue = (float)atof(value);
		integerValue = (int)floatValue;
	} else {
		floatValue = 0.0f;
		integerValue = 0;
	}
}

// CVAR_CHEAT is derived, not chosen: having none of the listed flags sets it, having one clears
// it. It must therefore run again after each change to flags.
void kuInternalCVar::UpdateCheat() {
	if (flags & (CVAR_SERVERINFO | CVAR_NETSYNCED | CVAR_NOTCHEAT | CVAR_INITONLY | CVAR_READONLY | CVAR_ARCHIVE)) {
		flags &= ~CVAR_CHEAT;
	} else {
		flags |= CVAR_CHEAT;
	}
}

// Null selects the reset text. Without force, read-only and init-only variables print a refusal
// and keep their value; the InternalSet methods pass force and skip those checks.
void kuInternalCVar::Set(const char* newValue, bool force, bool fromServer) {
	(void)fromServer;  // multiplayer refusals belong to the session, which does not exist yet
	if (!newValue) {
		newValue = resetString;
	}
	if (!force) {
		if (flags & CVAR_READONLY) {
			kuLib::common->Printf("%s is read only.\n", nameString);
			return;
		}
		if (flags & CVAR_INITONLY) {
			kuLib::common->Printf("%s is write protected and can only be set from the cmdline (or autoexec.cfg).\n",
				nameString);
			return;
		}
	}
	// The comparison ignores case, so a change of case alone is dropped and marks nothing as
	// modified.
	if (strcasecmp(valueString, newValue) == 0) {
		return;
	}
	SetValueString(newValue);
	// Normalising follows the comparison, so text that clamps back to the old value still counts
	// as a change: at a maximum of 10, setting "20" over "10" ends at "10" but is marked modified.
	UpdateValue();
	SetModified();
	cvarSystem->SetModifiedFlags(flags);
}

void kuInternalCVar::Reset() {
	SetValueString(resetString);
	UpdateValue();
}

/*
===============================================================================
	The variable system
===============================================================================
*/

class kuCVarSystemLocal : public kuCVarSystem {
public:
	void Init() override;
	void Shutdown() override;
	bool IsInitialized() const override { return initialized; }
	void Register(kuCVar* cvar) override;
	kuCVar* Find(const char* name) override { return FindInternal(name); }
	void SetCVarString(const char* name, const char* value, int flags) override { SetInternal(name, value, flags); }
	void SetCVarBool(const char* name, const bool value, int flags) override {
		SetInternal(name, value ? "1" : "0", flags);
	}
	void SetCVarInteger(const char* name, const int value, int flags) override {
		char text[32];
		snprintf(text, sizeof(text), "%d", value);
		SetInternal(name, text, flags);
	}
	void SetCVarFloat(const char* name, const float value, int flags) override {
		char text[64];
		FloatText(text, sizeof(text), value);
		SetInternal(name, text, flags);
	}
	// The getters by name treat an unknown variable as empty, false or zero, so callers cannot
	// tell it from one holding that value; Find can.
	const char* GetCVarString(const char* name) const override {
		const kuInternalCVar* v = FindInternal(name);
		return v ? v->value : "";
	}
	bool GetCVarBool(const char* name) const override {
		const kuInternalCVar* v = FindInternal(name);
		return v ? v->integerValue != 0 : false;
	}
	int GetCVarInteger(const char* name) const override {
		const kuInternalCVar* v = FindInternal(name);
		return v ? v->integerValue : 0;
	}
	float GetCVarFloat(const char* name) const override {
		const kuInternalCVar* v = FindInternal(name);
		return v ? v->floatValue : 0.0f;
	}
	bool Command(const kuCmdArgs& args) override;
	void CommandCompletion(void (*callback)(const char* s)) override;
	void ArgCompletion(const char* cmdString, void (*callback)(const char* s)) override;
	// Bits gather here from changed variables until a caller clears them, so one test shows
	// whether a variable with a given flag, such as CVAR_ARCHIVE, has changed since.
	void SetModifiedFlags(int flags) override { modifiedFlags |= flags; }
	int GetModifiedFlags() const override { return modifiedFlags; }
	void ClearModifiedFlags(int flags) override { modifiedFlags &= ~flags; }
	void ResetFlaggedVariables(int flags) override;
	void RemoveFlaggedAutoCompletion(int flags) override;
	void WriteFlaggedVariables(int flags, const char* setCmd, kuFile* f) const override;

private:
	kuInternalCVar* FindInternal(const char* name) const;
	void SetInternal(const char* name, const char* value, int flags);
	void Append(kuInternalCVar* cvar);

	// Registration order; a plain array until the engine's containers take over.
	kuInternalCVar** cvars = nullptr;
	int numCVars = 0;
	int maxCVars = 0;
	int modifiedFlags = 0;
	bool initialized = false;
};

namespace {
kuCVarSystemLocal localCVarSystem;
}

kuCVarSystem* cvarSystem = &localCVarSystem;

void kuCVarSystemLocal::Init() {
	modifiedFlags = 0;
	initialized = true;
}

void kuCVarSystemLocal::Shutdown() {
	// The registry owns these objects, so pointers obtained from Find end here.
	for (int i = 0; i < numCVars; i++) {
		Mem_Delete(cvars[i]);
	}
	Mem_Free16(cvars);
	cvars = nullptr;
	numCVars = maxCVars = 0;
	initialized = false;
}

kuInternalCVar* kuCVarSystemLocal::FindInternal(const char* name) const {
	for (int i = 0; i < numCVars; i++) {
		if (strcasecmp(cvars[i]->nameString, name) == 0) {
			return cvars[i];
		}
	}
	return nullptr;
}

// Grows by 16 slots when full: the 17th variable moves 16 pointers into an array of 32. Only
// pointers move, so the variables keep their addresses and declarations stay attached.
void kuCVarSystemLocal::Append(kuInternalCVar* cvar) {
	if (numCVars == maxCVars) {
		maxCVars += 16;
		kuInternalCVar** grown = (kuInternalCVar**)Mem_Alloc16(maxCVars * sizeof(*grown), TAG_KULIB);
		if (numCVars) {
			memcpy(grown, cvars, numCVars * sizeof(*grown));
		}
		Mem_Free16(cvars);
		cvars = grown;
	}
	cvars[numCVars++] = cvar;
}

void kuCVarSystemLocal::Register(kuCVar* cvar) {
	cvar->SetInternalVar(cvar);
	kuInternalCVar* internal = FindInternal(cvar->name);
	if (internal) {
		internal->Update(cvar);
	} else {
		internal = Mem_New<kuInternalCVar>(cvar);
		Append(internal);
	}
	// Declarations that share a name all receive the same object, so they share one value.
	cvar->SetInternalVar(internal);
}

// Sets by name with force, so read-only flags do not stop it. An unknown name creates a variable
// that a later declaration can adopt through Update.
void kuCVarSystemLocal::SetInternal(const char* name, const char* value, int flags) {
	kuInternalCVar* internal = FindInternal(name);
	if (internal) {
		internal->InternalSetString(value);
		// CVAR_STATIC is masked out because setting by name is not a declaration.
		internal->flags |= flags & ~CVAR_STATIC;
		internal->UpdateCheat();
	} else {
		Append(Mem_New<kuInternalCVar>(name, value, flags));
	}
}

// False means only that the name is unknown, which lets the command system report it. A refused
// change still returns true, since the name was handled.
bool kuCVarSystemLocal::Command(const kuCmdArgs& args) {
	kuInternalCVar* internal = FindInternal(args.Argv(0));
	if (!internal) {
		return false;
	}
	if (args.Argc() == 1) {
		kuLib::common->Printf("\"%s\" is:\"%s\"^7 default:\"%s\"\n", internal->nameString, internal->valueString,
			internal->resetString);
		if (internal->description[0]) {
			kuLib::common->Printf("^7%s\n", internal->description);
		}
	} else {
		internal->Set(args.Args(), false, false);
	}
	return true;
}

void kuCVarSystemLocal::CommandCompletion(void (*callback)(const char* s)) {
	for (int i = 0; i < numCVars; i++) {
		callback(cvars[i]->nameString);
	}
}

void kuCVarSystemLocal::ArgCompletion(const char* cmdString, void (*callback)(const char* s)) {
	kuCmdArgs args;
	args.TokenizeString(cmdString, false);
	for (int i = 0; i < numCVars; i++) {
		if (cvars[i]->valueCompletion && strcasecmp(args.Argv(0), cvars[i]->nameString) == 0) {
			cvars[i]->valueCompletion(args, callback);
			return;
		}
	}
}

void kuCVarSystemLocal::ResetFlaggedVariables(int flags) {
	for (int i = 0; i < numCVars; i++) {
		if (cvars[i]->flags & flags) {
			// Null picks the reset text, and force makes this work on read-only variables too.
			cvars[i]->Set(nullptr, true, true);
		}
	}
}

void kuCVarSystemLocal::RemoveFlaggedAutoCompletion(int flags) {
	for (int i = 0; i < numCVars; i++) {
		if (cvars[i]->flags & flags) {
			cvars[i]->valueCompletion = nullptr;
		}
	}
}

void kuCVarSystemLocal::WriteFlaggedVariables(int flags, const char* setCmd, kuFile* f) const {
	for (int i = 0; i < numCVars; i++) {
		if (cvars[i]->flags & flags) {
			// Writes one command per line that restores the value when executed, for example: seta
			// name "5".
			f->Printf("%s %s \"%s\"\n", setCmd, cvars[i]->nameString, cvars[i]->valueString);
		}
	}
}
