// The console variable system: registered variables, their value rules and
// refusals, and the variable commands.

#include "framework/console/CVarSystem.h"

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "framework/Common.h"
#include "framework/console/CmdSystem.h"
#include "framework/files/File.h"
#include "kulib/Dict.h"
#include "kulib/Heap.h"
#include "kulib/Lib.h"
#include "kulib/Str.h"
#include "kulib/containers/HashIndex.h"
#include "kulib/containers/List.h"

// Holds the console variables by name and keeps their text and numbers in step. Register copies a
// declared kuCVar into a kuInternalCVar and links the two; setting an unknown name creates one
// without a declaration. Setters, set commands and dictionaries change values through
// kuInternalCVar::Set, which refuses or accepts, stores the text, lets UpdateValue normalise it
// and raises the modified flags. The variables live in a list, and a hash of their names holds
// list indices, so the two must change together.
extern kuCVar net_allowCheats;

/*
===============================================================================
    Numbers
===============================================================================
*/

namespace {

// Every number a text can hold maps onto a float and an int by clamping:
// NaN reads 0, anything beyond the type's range reads its nearest end.
float ClampedFloat(double d) {
	// Tested first because a NaN fails both comparisons below and would reach the cast.
	if (std::isnan(d)) {
		return 0.0f;
	}
	if (d > FLT_MAX) {
		return FLT_MAX;
	}
	if (d < -FLT_MAX) {
		return -FLT_MAX;
	}
	return (float)d;
}

int ClampedInt(double d) {
	if (std::isnan(d)) {
		return 0;
	}
	// The ends are caught before the cast, since converting a double outside the int range is
	// undefined. 3e9 gives 2147483647.
	if (d >= (double)INT_MAX) {
		return INT_MAX;
	}
	if (d <= (double)INT_MIN) {
		return INT_MIN;
	}
	return (int)d;
}

// atoi, with a number too long for an int clamped instead of undefined.
int TextToInt(const char* s) {
	// strtoll saturates by itself, so even a text of thirty digits arrives as a valid long long
	// and is then cut to INT_MAX. Text with no leading number gives 0.
	const long long v = strtoll(s, nullptr, 10);
	return v > INT_MAX ? INT_MAX : v < INT_MIN ? INT_MIN : (int)v;
}

float TextToFloat(const char* s) {
	return ClampedFloat(strtod(s, nullptr));
}

// The float text form: "%f" without trailing zeros and point.
void FloatText(char* out, int size, float f) {
	// 0.5 prints as 0.500000 and ends as 0.5; 100 prints as 100.000000 and ends as 100, because
	// stripping zeros stops at the point and leaves the zeros before it. The largest float needs
	// 47 characters with a sign, so the callers' 64 bytes hold it.
	snprintf(out, size, "%f", f);
	int len = (int)strlen(out);
	while (len > 0 && out[len - 1] == '0') {
		out[--len] = '\0';
	}
	while (len > 0 && out[len - 1] == '.') {
		out[--len] = '\0';
	}
}

void ReplaceText(char*& dest, const char* text) {
	// The copy is taken before the old text is freed, so text may be the very string dest points
	// to.
	char* copy = Mem_CopyString(text ? text : "");
	if (copy == nullptr) {
		// a variable never holds a null text
		Mem_OutOfMemory("kuCVar text", strlen(text ? text : "") + 1);
	}
	Mem_Free16(dest);
	dest = copy;
}

// Set commands override read-only and init-only variables only while the engine starts.
bool StartupIsOver() {
	return kuLib::common && kuLib::common->IsInitialized();
}

}  // namespace

/*
===============================================================================
    The registered variable
===============================================================================
*/

class kuInternalCVar : public kuCVar {
public:
	kuInternalCVar(const char* newName, const char* newValue, int newFlags);
	explicit kuInternalCVar(const kuCVar* cvar);
	~kuInternalCVar() override;

	void Update(const kuCVar* cvar);
	void UpdateValue();
	void UpdateCheat();
	// False when refused.
	bool Set(const char* newValue, bool force, bool fromServer);
	void Reset();

	// These setters force, so read-only and init-only do not stop them, but they do not count as
	// the server: Set's multiplayer refusals still apply.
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
	// The server's route gets past the multiplayer refusals as well; SetCVarsFromDict uses it.
	virtual void InternalServerSetString(const char* newValue) { Set(newValue, true, true); }

private:
	// value is a second pointer to the same text, so it has to move whenever valueString is
	// replaced, or it would point at freed memory.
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
	// An undeclared variable must not carry CVAR_STATIC: Update tells a first declaration from a
	// repeated one by it, and Restart_f deletes variables without it.
	flags = (newFlags & ~CVAR_STATIC) | CVAR_MODIFIED;
	UpdateValue();
	UpdateCheat();
	internalVar = this;
}

// Copies the declaration's texts, so this object owns its strings and can replace or free them
// without touching the declaration.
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

void kuInternalCVar::CopyValueStrings(const char** strings) {
	// The old block is freed first, so strings must not be this variable's own list.
	Mem_Free16(ownedValueStrings);
	ownedValueStrings = nullptr;
	valueStrings = nullptr;
	if (!strings) {
		return;
	}
	// The first pass measures, the second fills. With {"low", "high"} and 8-byte pointers the
	// array takes 3 * 8 = 24 bytes, its null end included, and the texts 4 + 5 = 9, so the block
	// is 33 bytes.
	int count = 0;
	size_t textBytes = 0;
	for (; strings[count]; count++) {
		textBytes += strlen(strings[count]) + 1;
	}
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

// Merges a further declaration of the same name. The value set so far is not replaced by the
// declared one: a plain text variable set to 7 before its declaration with 3 keeps 7, and a later
// reset gives 3. The repeated-declaration warnings need both sides static, so setting first and
// declaring later stays silent.
void kuInternalCVar::Update(const kuCVar* cvar) {
	if (cvar->flags & CVAR_STATIC) {
		if (flags & CVAR_STATIC) {
			if (kuStr::Icmp(resetString, cvar->value) != 0) {
				kuLib::common->Warning("CVar '%s' declared multiple times with different initial value", nameString);
			}
			if ((flags & 0x7) != (cvar->flags & 0x7)) {
				kuLib::common->Warning("CVar '%s' declared multiple times with different type", nameString);
			}
			if (valueMin != cvar->valueMin || valueMax != cvar->valueMax) {
				kuLib::common->Warning("CVar '%s' declared multiple times with different minimum/maximum", nameString);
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
	flags |= cvar->flags;
	UpdateCheat();
	// After a static declaration the reset text already matches, so the warning below can only
	// come from a non-static one with another value.
	if (!resetString[0]) {
		ReplaceText(resetString, cvar->value);
	} else if (cvar->value[0] && strcmp(resetString, cvar->value) != 0) {
		kuLib::common->Warning("cvar \"%s\" given initial values: \"%s\" and \"%s\"\n", nameString, resetString,
		                       cvar->value);
	}
}

// Derives integerValue and floatValue from the text, and rewrites the text where it does not fit
// its type. The first match decides: bool, integer, float, value list, then free text. It has to
// run after a new text is stored, or the numbers would still belong to the old one.
void kuInternalCVar::UpdateValue() {
	bool clamped = false;
	char text[64];
	if (flags & CVAR_BOOL) {
		// Any non-zero integer counts as true: 5 becomes 1 in number and text. A word such as yes
		// has no leading digits, so it reads 0 and its text becomes 0.
		integerValue = TextToInt(value) != 0;
		floatValue = (float)integerValue;
		if (kuStr::Icmp(value, "0") != 0 && kuStr::Icmp(value, "1") != 0) {
			SetValueString(integerValue ? "1" : "0");
		}
	} else if (flags & CVAR_INTEGER) {
		integerValue = TextToInt(value);
		// A range counts only when the minimum is below the maximum; equal ends mean no limits.
		// With 0 to 10, the text 12.7 reads 12, is clamped and becomes 10; 3.9 reads 3 and,
		// because of its point, is rewritten as 3.
		if (valueMin < valueMax) {
			if ((float)integerValue < valueMin) {
				integerValue = ClampedInt(valueMin);
				clamped = true;
			} else if ((float)integerValue > valueMax) {
				integerValue = ClampedInt(valueMax);
				clamped = true;
			}
		}
		if (clamped || !kuStr::IsNumeric(value) || strchr(value, '.')) {
			snprintf(text, sizeof(text), "%d", integerValue);
			SetValueString(text);
		}
		floatValue = (float)integerValue;
	} else if (flags & CVAR_FLOAT) {
		floatValue = TextToFloat(value);
		if (valueMin < valueMax) {
			if (floatValue < valueMin) {
				floatValue = valueMin;
				clamped = true;
			} else if (floatValue > valueMax) {
				floatValue = valueMax;
				clamped = true;
			}
		}
		// A numeric text inside the range stays as typed, so 0.50 is not shortened to 0.5.
		if (clamped || !kuStr::IsNumeric(value)) {
			FloatText(text, sizeof(text), floatValue);
			SetValueString(text);
		}
		integerValue = ClampedInt(floatValue);
	} else if (valueStrings && valueStrings[0]) {
		// A text outside the list falls back to entry 0, and the text takes the list's spelling.
		// With {"low", "high"}, HIGH gives 1 and "high", while mid gives 0 and "low".
		integerValue = 0;
		for (int i = 0; valueStrings[i]; i++) {
			if (kuStr::Icmp(value, valueStrings[i]) == 0) {
				integerValue = i;
				break;
			}
		}
		SetValueString(valueStrings[integerValue]);
		floatValue = (float)integerValue;
	} else if (strlen(value) < 32) {
		floatValue = TextToFloat(value);
		integerValue = ClampedInt(floatValue);
	} else {
		// A text of 32 characters or more is not parsed: it is kept as it is and reads as 0.
		floatValue = 0.0f;
		integerValue = 0;
	}
}

// Cheat status is derived, whatever the caller passed: a variable with none of these flags is a
// cheat. It has to run again after flags change. A variable created by the set command with flags
// 0 starts as a cheat, and loses that when SetInternal later adds CVAR_ARCHIVE.
void kuInternalCVar::UpdateCheat() {
	if (flags & (CVAR_SERVERINFO | CVAR_NETSYNCED | CVAR_NOTCHEAT | CVAR_INITONLY | CVAR_READONLY | CVAR_ARCHIVE)) {
		flags &= ~CVAR_CHEAT;
	} else {
		flags |= CVAR_CHEAT;
	}
}

// True also comes back when the value was already there, so it does not mean that something
// changed. The refusals come before any write, so a refused call leaves the variable untouched.
bool kuInternalCVar::Set(const char* newValue, bool force, bool fromServer) {
	// force does not get past these two checks, only fromServer does. The synced test comes first,
	// so allowing cheats does not let a client change a synced variable.
	if (!fromServer && kuLib::common->IsMultiplayer()) {
		if ((flags & CVAR_NETSYNCED) && kuLib::common->IsClient()) {
			kuLib::common->Printf("%s is a synced over the network and cannot be changed on a multiplayer client.\n",
			                      nameString);
			return false;
		}
		if ((flags & CVAR_CHEAT) && !net_allowCheats.GetBool()) {
			kuLib::common->Printf("%s cannot be changed in multiplayer.\n", nameString);
			return false;
		}
	}
	// Null asks for the reset text; ResetFlaggedVariables relies on this.
	if (!newValue) {
		newValue = resetString;
	}
	if (!force) {
		if (flags & CVAR_READONLY) {
			kuLib::common->Printf("%s is read only.\n", nameString);
			return false;
		}
		if (flags & CVAR_INITONLY) {
			kuLib::common->Printf("%s is write protected and can only be set from the cmdline (or autoexec.cfg).\n",
			                      nameString);
			return false;
		}
	}
	// The comparison ignores case, so a change of case alone keeps the old text and raises no
	// flags. It sees the new text before it is normalised: setting 12 on an integer held at its
	// maximum of 10 goes on, ends at 10 again and still counts as modified.
	if (kuStr::Icmp(valueString, newValue) == 0) {
		return true;
	}
	SetValueString(newValue);
	UpdateValue();
	SetModified();
	// The variable's own flags go into the system's mask, so a change to an archived variable
	// raises CVAR_ARCHIVE there, the bit kuPlayerProfile::ExecText clears after running
	// configuration text.
	cvarSystem->SetModifiedFlags(flags);
	return true;
}

// Writes the reset text directly, without Set's checks and without raising modified flags.
// Restart_f leaves out the protected variables itself before it calls this.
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
	// These setters force the value and create a variable that does not exist yet. The getters
	// below give an empty text, false or 0 for an unknown name and create nothing.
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
	// Bits gather here until someone clears them, so a reader that clears a bit also hides the
	// change from others that test it.
	void SetModifiedFlags(int flags) override { modifiedFlags |= flags; }
	int GetModifiedFlags() const override { return modifiedFlags; }
	void ClearModifiedFlags(int flags) override { modifiedFlags &= ~flags; }
	void ResetFlaggedVariables(int flags) override;
	void RemoveFlaggedAutoCompletion(int flags) override;
	void WriteFlaggedVariables(int flags, const char* setCmd, kuFile* f) const override;
	void MoveCVarsToDict(int flags, kuDict& dict, bool onlyChanged) const override;
	void SetCVarsFromDict(const kuDict& dict, int allowedFlags) override;

private:
	kuInternalCVar* FindInternal(const char* name) const;
	// Creates the variable when the name is new; force false applies the refusals.
	void SetInternal(const char* name, const char* value, int flags, bool force = true);
	void ListByFlags(const kuCmdArgs& args, int flags);

	static void Toggle_f(const kuCmdArgs& args);
	static void Set_f(const kuCmdArgs& args);
	static void Reset_f(const kuCmdArgs& args);
	static void List_f(const kuCmdArgs& args);
	static void Restart_f(const kuCmdArgs& args);
	static void CvarAdd_f(const kuCmdArgs& args);

	// The list owns the variables, and the hash stores indices into it, not pointers: adding to or
	// removing from one needs the same step in the other.
	kuList<kuInternalCVar*> cvars{16};
	kuHashIndex cvarHash{1024, 1024};
	int modifiedFlags = 0;
	bool initialized = false;
};

namespace {
kuCVarSystemLocal localCVarSystem;
}

kuCVarSystem* cvarSystem = &localCVarSystem;

void kuCVarSystemLocal::Init() {
	modifiedFlags = 0;
	cmdSystem->AddCommand("toggle", Toggle_f, CMD_SYSTEM, "toggles a cvar");
	// The five set names share Set_f, which passes no flags, so they act alike.
	cmdSystem->AddCommand("set", Set_f, CMD_SYSTEM, "sets a cvar");
	cmdSystem->AddCommand("seta", Set_f, CMD_SYSTEM, "sets a cvar");
	cmdSystem->AddCommand("sets", Set_f, CMD_SYSTEM, "sets a cvar");
	cmdSystem->AddCommand("sett", Set_f, CMD_SYSTEM, "sets a cvar");
	cmdSystem->AddCommand("setu", Set_f, CMD_SYSTEM, "sets a cvar");
	cmdSystem->AddCommand("reset", Reset_f, CMD_SYSTEM, "resets a cvar");
	cmdSystem->AddCommand("listCvars", List_f, CMD_SYSTEM, "lists cvars");
	cmdSystem->AddCommand("cvar_restart", Restart_f, CMD_SYSTEM, "restart the cvar system");
	cmdSystem->AddCommand("cvarAdd", CvarAdd_f, CMD_SYSTEM, "adds a value to a numeric cvar");
	initialized = true;
}

void kuCVarSystemLocal::Shutdown() {
	for (kuInternalCVar* cvar : cvars) {
		Mem_Delete(cvar);
	}
	cvars.Clear();
	cvarHash.Free();
	initialized = false;
}

kuInternalCVar* kuCVarSystemLocal::FindInternal(const char* name) const {
	if (!name) {
		return nullptr;
	}
	// Different names can share a hash, so the chain is walked until the full name matches. The
	// match ignores case: R_VIDMODE finds r_vidMode.
	const int hash = kuStr::IHash(name);
	for (int i = cvarHash.First(hash); i != -1; i = cvarHash.Next(i)) {
		if (kuStr::Icmp(cvars[i]->nameString, name) == 0) {
			return cvars[i];
		}
	}
	return nullptr;
}

void kuCVarSystemLocal::Register(kuCVar* cvar) {
	// Until the table's variable is known the declaration stands as its own internal one; the last
	// line replaces that link. Two declarations of one name end up on the same kuInternalCVar.
	cvar->SetInternalVar(cvar);
	kuInternalCVar* internal = FindInternal(cvar->name);
	if (internal) {
		internal->Update(cvar);
	} else {
		internal = Mem_New<kuInternalCVar>(cvar);
		const int index = cvars.Append(internal);
		cvarHash.Add(kuStr::IHash(internal->nameString), index);
	}
	cvar->SetInternalVar(internal);
}

void kuCVarSystemLocal::SetInternal(const char* name, const char* value, int flags, bool force) {
	kuInternalCVar* internal = FindInternal(name);
	if (internal) {
		// A refused value leaves the flags as they are too.
		if (!internal->Set(value, force, false)) {
			return;
		}
		internal->flags |= flags & ~CVAR_STATIC;
		internal->UpdateCheat();
	} else {
		// A new name meets no refusal, with or without force, and the given text becomes both its
		// value and its reset text.
		internal = Mem_New<kuInternalCVar>(name, value, flags);
		const int index = cvars.Append(internal);
		cvarHash.Add(kuStr::IHash(internal->nameString), index);
	}
}

bool kuCVarSystemLocal::Command(const kuCmdArgs& args) {
	// False tells the caller that the first word names no variable; a refused change still returns
	// true, since the name was found. Everything after the name is taken as one value and set
	// without force.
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
	for (kuInternalCVar* cvar : cvars) {
		callback(cvar->nameString);
	}
}

void kuCVarSystemLocal::ArgCompletion(const char* cmdString, void (*callback)(const char* s)) {
	kuCmdArgs args;
	args.TokenizeString(cmdString, false);
	for (kuInternalCVar* cvar : cvars) {
		if (cvar->valueCompletion && kuStr::Icmp(args.Argv(0), cvar->nameString) == 0) {
			cvar->valueCompletion(args, callback);
			return;
		}
	}
}

void kuCVarSystemLocal::ResetFlaggedVariables(int flags) {
	for (kuInternalCVar* cvar : cvars) {
		if (cvar->flags & flags) {
			// Null, force and fromServer together put the reset text in past all of Set's
			// refusals, and the variables whose text differs raise their modified flags.
			cvar->Set(nullptr, true, true);
		}
	}
}

void kuCVarSystemLocal::RemoveFlaggedAutoCompletion(int flags) {
	for (kuInternalCVar* cvar : cvars) {
		if (cvar->flags & flags) {
			cvar->valueCompletion = nullptr;
		}
	}
}

namespace {

// A name that reads back as the one word it is: no blank, control character, quote,
// line separator or variable reference.
bool IsPlainName(const char* name) {
	if (!name[0]) {
		return false;
	}
	for (const char* c = name; *c; c++) {
		const unsigned char u = (unsigned char)*c;
		// The unsigned copy matters: where char is signed, the byte 0xE9 would be -23 and count as
		// a control character, while here it is 233 and passes.
		if (u <= ' ' || u == 0x7f || u == '"' || u == '\'' || u == ';' || u == '$') {
			return false;
		}
	}
	return true;
}

}  // namespace

void kuCVarSystemLocal::WriteFlaggedVariables(int flags, const char* setCmd, kuFile* f) const {
	kuStr safe;
	for (const kuInternalCVar* cvar : cvars) {
		if (!(cvar->flags & flags)) {
			continue;
		}
		if (!IsPlainName(cvar->nameString)) {
			kuLib::common->Warning("WriteFlaggedVariables: cvar \"%s\" not written, its name is not one word",
			                       cvar->nameString);
			continue;
		}
		// Inside the quotes only a quote or a line break could end the value, or the line, early.
		safe = cvar->valueString;
		// One character replaces one, so the length holds. A value of say "hi" is written as say
		// 'hi' and reads back with the single quotes.
		for (int i = 0; i < safe.Length(); i++) {
			if (safe[i] == '"') {
				safe[i] = '\'';
			} else if (safe[i] == '\n' || safe[i] == '\r') {
				safe[i] = ' ';
			}
		}
		f->Printf("%s %s \"%s\"\n", setCmd, cvar->nameString, safe.c_str());
	}
}

void kuCVarSystemLocal::MoveCVarsToDict(int flags, kuDict& dict, bool onlyChanged) const {
	// The dictionary is emptied first, so it ends up with just this selection. A variable needs
	// only one of the bits in flags to be considered.
	dict.Clear();
	for (const kuInternalCVar* cvar : cvars) {
		if (!(cvar->flags & flags)) {
			continue;
		}
		if (onlyChanged && kuStr::Icmp(cvar->valueString, cvar->InternalGetResetString()) == 0) {
			continue;
		}
		dict.Set(cvar->nameString, cvar->valueString);
	}
}

void kuCVarSystemLocal::SetCVarsFromDict(const kuDict& dict, int allowedFlags) {
	for (int i = 0; i < dict.GetNumKeyVals(); i++) {
		const kuKeyValue* kv = dict.GetKeyVal(i);
		kuInternalCVar* cvar = FindInternal(kv->GetKey().c_str());
		// Unknown names are passed over, not created, so a stored dictionary cannot bring back
		// variables that no longer exist.
		if (!cvar) {
			continue;
		}
		// A server or a stored profile may only change what it owns, never a protected variable. The value a
		// variable already has asks for no change, so there is nothing to refuse.
		if (!(cvar->flags & allowedFlags) || (cvar->flags & (CVAR_READONLY | CVAR_INITONLY))) {
			if (kv->GetValue().Cmp(cvar->valueString) == 0) {
				continue;
			}
			kuLib::common->Warning("SetCVarsFromDict: cvar \"%s\" may not be set from a dictionary", cvar->nameString);
			continue;
		}
		// Goes in as the server's value, so Set's checks for synced and cheat variables do not
		// apply here.
		cvar->InternalServerSetString(kv->GetValue().c_str());
	}
}

/*
===============================================================================
    Variable commands
===============================================================================
*/

void kuCVarSystemLocal::Toggle_f(const kuCmdArgs& args) {
	const int argc = args.Argc();
	if (argc < 2) {
		kuLib::common->Printf(
		    "usage:\n"
		    "   toggle <variable>  - toggles between 0 and 1\n"
		    "   toggle <variable> <value> - toggles between 0 and <value>\n"
		    "   toggle <variable> [string 1] [string 2]...[string n] - cycles through all strings\n");
		return;
	}
	kuInternalCVar* cvar = localCVarSystem.FindInternal(args.Argv(1));
	if (!cvar) {
		kuLib::common->Warning("Toggle_f: cvar \"%s\" not found", args.Argv(1));
		return;
	}
	// Two or more strings make a cycle. For toggle v a b c, argc is 5: b stands at 3 and leads to
	// c at 4, and c leads back to a at 2. A value not in the list also starts at 2.
	if (argc > 3) {
		int next = 2;
		for (int i = 2; i < argc; i++) {
			if (kuStr::Icmp(cvar->GetString(), args.Argv(i)) == 0) {
				next = i + 1 < argc ? i + 1 : 2;
				break;
			}
		}
		// a copy: printing may not clobber it, but setting replaces the text the variable held
		kuStr text = args.Argv(next);
		kuLib::common->Printf("set %s = %s\n", args.Argv(1), text.c_str());
		cvar->Set(text.c_str(), false, false);
	} else {
		// With at most one value given, anything non-zero goes to 0, and 0 goes to that value or
		// to 1. toggle v 0.5 thus switches between 0.5 and 0.
		float current = cvar->GetFloat();
		float newValue;
		if (current != 0.0f) {
			newValue = 0.0f;
		} else if (argc == 3) {
			newValue = TextToFloat(args.Argv(2));
		} else {
			newValue = 1.0f;
		}
		kuLib::common->Printf("set %s = %f\n", args.Argv(1), newValue);
		char text[64];
		FloatText(text, sizeof(text), newValue);
		cvar->Set(text, false, false);
	}
}

void kuCVarSystemLocal::Set_f(const kuCmdArgs& args) {
	// The words from the third on form one value, so set v a b c stores "a b c" without needing
	// quotes.
	const kuStr value = args.Args(2, -1);
	localCVarSystem.SetInternal(args.Argv(1), value.c_str(), 0, !StartupIsOver());
}

void kuCVarSystemLocal::Reset_f(const kuCmdArgs& args) {
	if (args.Argc() != 2) {
		kuLib::common->Printf("usage: reset <variable>\n");
		return;
	}
	kuInternalCVar* cvar = localCVarSystem.FindInternal(args.Argv(1));
	if (cvar) {
		cvar->Reset();
	}
}

void kuCVarSystemLocal::CvarAdd_f(const kuCmdArgs& args) {
	if (args.Argc() != 3) {
		kuLib::common->Printf("usage: cvarAdd <variable> <value>\n");
		return;
	}
	kuInternalCVar* cvar = localCVarSystem.FindInternal(args.Argv(1));
	if (!cvar) {
		return;
	}
	// Added in double, so two large floats do not overflow before ClampedFloat brings the sum back
	// into range. 0.5 plus 0.25 is set as the text 0.75.
	const float newValue = ClampedFloat((double)cvar->GetFloat() + strtod(args.Argv(2), nullptr));
	char text[64];
	FloatText(text, sizeof(text), newValue);
	if (cvar->Set(text, !StartupIsOver(), false)) {
		kuLib::common->Printf("%s = %f\n", cvar->nameString, newValue);
	}
}

void kuCVarSystemLocal::Restart_f(const kuCmdArgs& args) {
	kuCVarSystemLocal& self = localCVarSystem;
	for (int i = 0; i < self.cvars.Num(); i++) {
		kuInternalCVar* cvar = self.cvars[i];
		// Three outcomes: protected variables stay as they are, declared ones return to their
		// reset text, and those created only by setting them are deleted.
		if (cvar->flags & (CVAR_INITONLY | CVAR_READONLY)) {
			continue;
		}
		if (cvar->flags & CVAR_STATIC) {
			cvar->Reset();
			continue;
		}
		// The hash needs the name, so both removals come before the delete. The list closes the
		// gap, so i steps back to look at the variable that moved into this place.
		self.cvarHash.RemoveIndex(kuStr::IHash(cvar->nameString), i);
		self.cvars.RemoveIndex(i);
		Mem_Delete(cvar);
		i--;
	}
}

void kuCVarSystemLocal::List_f(const kuCmdArgs& args) {
	localCVarSystem.ListByFlags(args, CVAR_ALL);
}

namespace {

enum listMode_t { SHOW_VALUE, SHOW_DESCRIPTION, SHOW_TYPE, SHOW_FLAGS };

bool IsBreakChar(char c) {
	return (signed char)c <= ' ' || c == ',' || c == '/' || c == '\\';
}

// Wraps text into lines of at most width characters, each further line starting with indent.
void CreateColumn(const char* text, int width, const char* indent, kuStr& out) {
	out.Empty();
	int lineStart = 0;
	// With width 5, "red green" reaches i = 5, goes back to the blank at 3, puts out "red" and the
	// indent, and starts the next line at 4. A line feed breaks at its own place. width must be at
	// least 1, or cutting a long word would make no progress.
	for (int i = 0; text[i]; i++) {
		if (i - lineStart < width && text[i] != '\n') {
			continue;
		}
		int breakPos = i;
		while (breakPos > lineStart && !IsBreakChar(text[breakPos])) {
			breakPos--;
		}
		if (!IsBreakChar(text[breakPos])) {
			// one word longer than the column: cut it, so the text still comes out once
			for (int j = lineStart; j < i; j++) {
				out.Append(text[j]);
			}
			out.Append(indent);
			lineStart = i;
			// Undoes the loop's step, so the character that begins the new line is itself looked
			// at next.
			i--;
			continue;
		}
		for (int j = lineStart; j < breakPos; j++) {
			out.Append(text[j]);
		}
		out.Append(indent);
		lineStart = breakPos + 1;
		// Resumes right after the break, so the letters walked back over are counted again as part
		// of the new line.
		i = breakPos;
	}
	out.Append(text + lineStart);
}

}  // namespace

void kuCVarSystemLocal::ListByFlags(const kuCmdArgs& args, int flags) {
	listMode_t mode = SHOW_VALUE;
	int argNum = 1;
	// The option is expected as two words, the sign and then its name, so the pattern begins at
	// word 3. An unknown option leaves argNum at 1.
	if (kuStr::Icmp(args.Argv(1), "-") == 0 || kuStr::Icmp(args.Argv(1), "/") == 0) {
		const char* option = args.Argv(2);
		if (kuStr::Icmp(option, "help") == 0 || kuStr::Icmp(option, "?") == 0) {
			mode = SHOW_DESCRIPTION;
			argNum = 3;
		} else if (kuStr::Icmp(option, "type") == 0 || kuStr::Icmp(option, "range") == 0) {
			mode = SHOW_TYPE;
			argNum = 3;
		} else if (kuStr::Icmp(option, "flags") == 0) {
			mode = SHOW_FLAGS;
			argNum = 3;
		}
	}
	bool onlyNew = false;
	// "new" is looked for at any position and moves the pattern's start behind it, so it combines
	// with an option: the words - type new r_* list the types of new variables that match r_*.
	for (int i = 1; i < args.Argc(); i++) {
		if (kuStr::Icmp(args.Argv(i), "new") == 0) {
			onlyNew = true;
			argNum = i + 1;
		}
	}
	kuStr match;
	if (argNum < args.Argc()) {
		match = args.Args(argNum, -1);
		// Args joins the words with blanks; taking them out makes one pattern again of a text that
		// was split into several words.
		match.Replace(" ", "");
	}

	kuStr line;
	kuStr column;
	char minText[64];
	char maxText[64];
	int count = 0;
	for (const kuInternalCVar* cvar : cvars) {
		if (!(cvar->flags & flags) || (onlyNew && !(cvar->flags & CVAR_NEW))) {
			continue;
		}
		if (match.Length() && !kuStr::Filter(match.c_str(), cvar->nameString, false)) {
			continue;
		}
		count++;
		const char* name = cvar->nameString;
		switch (mode) {
			case SHOW_VALUE:
				kuLib::common->Printf("%-32s ^7\"%s\"\n", name, cvar->valueString);
				break;
			case SHOW_DESCRIPTION:
				CreateColumn(cvar->description, 44, "\n                                 ", column);
				kuLib::common->Printf("%-32s ^7%s\n", name, column.c_str());
				break;
			case SHOW_TYPE:
				// Bool, integer and float are tested in the same order as in UpdateValue, so the
				// type shown is the one that governs the value.
				if (cvar->flags & CVAR_BOOL) {
					kuLib::common->Printf("%-32s ^5bool\n", name);
				} else if (cvar->flags & CVAR_INTEGER) {
					if (cvar->valueMax > cvar->valueMin) {
						kuLib::common->Printf("%-32s ^2int ^7[%d, %d]\n", name, ClampedInt(cvar->valueMin),
						                      ClampedInt(cvar->valueMax));
					} else {
						kuLib::common->Printf("%-32s ^2int\n", name);
					}
				} else if (cvar->flags & CVAR_FLOAT) {
					if (cvar->valueMax > cvar->valueMin) {
						// Two buffers, because both texts are used in the same call.
						FloatText(minText, sizeof(minText), cvar->valueMin);
						FloatText(maxText, sizeof(maxText), cvar->valueMax);
						kuLib::common->Printf("%-32s ^1float ^7[%s, %s]\n", name, minText, maxText);
					} else {
						kuLib::common->Printf("%-32s ^1float\n", name);
					}
				} else if (cvar->valueStrings) {
					kuLib::common->Printf("%-32s ^7string ^7[", name);
					for (int j = 0; cvar->valueStrings[j]; j++) {
						// The first string goes without the comma, so the list reads low, high.
						kuLib::common->Printf(j ? "^7, %s" : "^7%s", cvar->valueStrings[j]);
					}
					kuLib::common->Printf("^7]\n");
				} else {
					kuLib::common->Printf("%-32s ^7string\n", name);
				}
				break;
			case SHOW_FLAGS: {
				kuLib::common->Printf("%-32s ", name);
				const int f = cvar->flags;
				line = (f & CVAR_BOOL) ? "^5B " : (f & CVAR_INTEGER) ? "^2I " : (f & CVAR_FLOAT) ? "^1F " : "^7S ";
				// Only one group is shown, the first that is set. The texts are equally long,
				// blank one included, so the columns after them line up.
				line += (f & CVAR_SYSTEM)     ? "^7SYS  "
				        : (f & CVAR_RENDERER) ? "^7RNDR "
				        : (f & CVAR_SOUND)    ? "^7SND  "
				        : (f & CVAR_GUI)      ? "^7GUI  "
				        : (f & CVAR_GAME)     ? "^7GAME "
				        : (f & CVAR_TOOL)     ? "^7TOOL "
				                              : "^7     ";
				line += (f & CVAR_SERVERINFO) ? "SI " : "   ";
				line += (f & CVAR_STATIC) ? "ST " : "   ";
				line += (f & CVAR_CHEAT) ? "CH " : "   ";
				line += (f & CVAR_INITONLY) ? "IN " : "   ";
				line += (f & CVAR_READONLY) ? "RO " : "   ";
				line += (f & CVAR_ARCHIVE) ? "AR " : "   ";
				line += (f & CVAR_MODIFIED) ? "MO " : "   ";
				line += "\n";
				kuLib::common->Printf("%s", line.c_str());
				break;
			}
		}
	}
	kuLib::common->Printf("\n%i cvars listed\n\n", count);
	kuLib::common->Printf(
	    "listCvar [search string]          = list cvar values\n"
	    "listCvar -help [search string]    = list cvar descriptions\n"
	    "listCvar -type [search string]    = list cvar types\n"
	    "listCvar -flags [search string]   = list cvar flags\n"
	    "listCvar -new [search string]     = list cvars new in this engine version\n");
}
