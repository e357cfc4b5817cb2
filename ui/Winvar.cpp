// Window variables: binding to the state dictionary, text forms, save records.

#include "ui/Winvar.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "framework/decls/DeclManager.h"
#include "kulib/File.h"
#include "renderer/materials/Material.h"
#include "ui/UserInterfaceLocal.h"
#include "ui/Window.h"

namespace {

// "%f,%f,..." when the text holds a comma, else "%f %f ..."; what is not read stays.
void ScanFloats(const char* text, float* out, int n) {
	// One comma anywhere selects the comma form for the whole text. %f skips blanks before a
	// number, so "10, 20, 30, 40" reads four numbers, but "10, 20 30 40" stops after 20 and leaves
	// out[2] and out[3] as they were.
	const bool comma = strchr(text, ',') != nullptr;
	if (n == 2) {
		sscanf(text, comma ? "%f,%f" : "%f %f", &out[0], &out[1]);
	} else {
		sscanf(text, comma ? "%f,%f,%f,%f" : "%f %f %f %f", &out[0], &out[1], &out[2], &out[3]);
	}
}

bool ReadBytes(kuFile* f, void* to, int n) {
	return f->Read(to, n) == n;
}

void WriteSaveText(kuFile* f, const kuStr& s) {
	const int len = s.Length();
	f->Write(&len, sizeof(len));
	f->Write(s.c_str(), len);
}

// Read in pieces: a save stream may not know how much is left, so a length beyond its bytes
// fails at the first short read.
bool ReadSaveText(kuFile* f, kuStr& out) {
	int len = 0;
	if (!ReadBytes(f, &len, sizeof(len)) || len > kuFile::MAX_STRING_LENGTH) {
		return false;
	}
	out.Empty();
	char buffer[1024];
	while (len > 0) {
		const int n = len < (int)sizeof(buffer) ? len : (int)sizeof(buffer);
		if (!ReadBytes(f, buffer, n)) {
			return false;
		}
		for (int i = 0; i < n; i++) {
			out.Append(buffer[i]);
		}
		len -= n;
	}
	return true;
}

}  // namespace

// ----- binding -----

void kuWinVar::Init(const char* text, kuWindow* win) {
	// The text must be longer than the five-character prefix, so a bare "gui::" is stored as plain
	// text, while "gui::health" gives the name "health".
	const int n = (int)strlen(text);
	if (n > VAR_GUIPREFIX_LEN && strncmp(text, "gui:", 4) == 0) {
		// Without a window or a GUI the name is kept but the variable stays unbound, and the
		// subclass Init then leaves the value as it was.
		stateDict = win != nullptr && win->GetGui() != nullptr ? &win->GetGui()->State() : nullptr;
		name = text + VAR_GUIPREFIX_LEN;
		if (win != nullptr && stateDict != nullptr) {
			win->AddUpdateVar(this);
		}
		return;
	}
	// Unbound first: Set is virtual and runs the subclass parser, which would otherwise write the
	// literal into the dictionary of an earlier binding.
	stateDict = nullptr;
	Set(text);
}

const char* kuWinVar::GetName() const {
	// The indirection is resolved on each call, so changing the dictionary entry moves the
	// variable to another key. With the name "*bindcmd" and bindcmd holding "_use", the result is
	// "_use".
	if (stateDict != nullptr && name.Length() > 0 && name[0] == '*') {
		return stateDict->GetString(name.c_str() + 1);
	}
	return name.c_str();
}

bool kuWinVar::DictValue(const char** value) const {
	*value = nullptr;
	if (stateDict == nullptr || name.Length() == 0) {
		return false;
	}
	const char* key = name.c_str();
	if (key[0] == '*') {
		const kuKeyValue* indirect = stateDict->FindKey(key + 1);
		if (indirect == nullptr) {
			return false;
		}
		key = indirect->GetValue().c_str();
	}
	if (key[0] == '\0') {
		return false;
	}
	// Update in the subclasses depends on the two outcomes: false keeps the old value, while true
	// with null resets it to zero or empty text, so removing a key from the dictionary clears the
	// variable.
	const kuKeyValue* kv = stateDict->FindKey(key);
	*value = kv != nullptr ? kv->GetValue().c_str() : nullptr;
	return true;
}

const char* kuWinVar::InitValue(const char* def) const {
	const char* v = nullptr;
	// The result can be ignored: v is null both when there is nothing to read and when the key is
	// missing.
	DictValue(&v);
	return v != nullptr ? v : def;
}

void kuWinVar::WriteEval(kuFile* f) const {
	f->Write(&evaluate, sizeof(evaluate));
}

bool kuWinVar::ReadEval(kuFile* f) {
	uint8_t b = 0;
	if (!ReadBytes(f, &b, 1)) {
		return false;
	}
	evaluate = b != 0;
	return true;
}

// ----- bool, int, float -----

void kuWinBool::Init(const char* text, kuWindow* win) {
	// For literal text the base has already called Set, so only a bound variable is left to read.
	// A missing key gives atoi(""), which is 0, hence false.
	kuWinVar::Init(text, win);
	if (stateDict != nullptr) {
		value = atoi(InitValue("")) != 0;
	}
}
void kuWinBool::Set(const char* text) {
	value = atoi(text) != 0;
	WriteValue();
}
void kuWinBool::Update() {
	const char* v;
	if (DictValue(&v)) {
		value = v != nullptr && atoi(v) != 0;
	}
}
void kuWinBool::WriteToSaveGame(kuFile* f) const {
	WriteEval(f);
	f->Write(&value, sizeof(value));
}
bool kuWinBool::ReadFromSaveGame(kuFile* f) {
	// Read into a byte and compared, since a bool must not hold a byte other than 0 or 1.
	uint8_t b = 0;
	if (!ReadEval(f) || !ReadBytes(f, &b, 1)) {
		return false;
	}
	value = b != 0;
	return true;
}

void kuWinInt::Init(const char* text, kuWindow* win) {
	kuWinVar::Init(text, win);
	if (stateDict != nullptr) {
		value = atoi(InitValue(""));
	}
}
void kuWinInt::Set(const char* text) {
	value = atoi(text);
	WriteValue();
}
void kuWinInt::Update() {
	const char* v;
	if (DictValue(&v)) {
		value = v != nullptr ? atoi(v) : 0;
	}
}
const char* kuWinInt::c_str() const {
	return va("%i", value);
}
void kuWinInt::WriteToSaveGame(kuFile* f) const {
	WriteEval(f);
	f->Write(&value, sizeof(value));
}
bool kuWinInt::ReadFromSaveGame(kuFile* f) {
	// The && keeps the record order: the evaluate byte is consumed before the value. The
	// dictionary is not written, so a bound variable's next Update that finds a key replaces the
	// restored value.
	return ReadEval(f) && ReadBytes(f, &value, sizeof(value));
}

void kuWinFloat::Init(const char* text, kuWindow* win) {
	kuWinVar::Init(text, win);
	if (stateDict != nullptr) {
		value = (float)atof(InitValue(""));
	}
}
void kuWinFloat::Set(const char* text) {
	value = (float)atof(text);
	WriteValue();
}
void kuWinFloat::Update() {
	const char* v;
	if (DictValue(&v)) {
		value = v != nullptr ? (float)atof(v) : 0.0f;
	}
}
const char* kuWinFloat::c_str() const {
	return va("%f", value);
}
void kuWinFloat::WriteToSaveGame(kuFile* f) const {
	WriteEval(f);
	f->Write(&value, sizeof(value));
}
bool kuWinFloat::ReadFromSaveGame(kuFile* f) {
	return ReadEval(f) && ReadBytes(f, &value, sizeof(value));
}

// ----- texts -----

void kuWinStr::Init(const char* _text, kuWindow* win) {
	kuWinVar::Init(_text, win);
	if (stateDict != nullptr) {
		text = InitValue("");
	}
}
void kuWinStr::Set(const char* _text) {
	text = _text;
	WriteDict(text.c_str());
}
void kuWinStr::Update() {
	const char* v;
	if (DictValue(&v)) {
		text = v != nullptr ? v : "";
	}
}
void kuWinStr::WriteToSaveGame(kuFile* f) const {
	WriteEval(f);
	WriteSaveText(f, text);
}
bool kuWinStr::ReadFromSaveGame(kuFile* f) {
	return ReadEval(f) && ReadSaveText(f, text);
}

void kuWinBackground::Init(const char* _text, kuWindow* win) {
	// For literal text the base reaches this class's Set, which fills ownText and refreshes the
	// material; the inherited text is not touched.
	kuWinVar::Init(_text, win);
	if (stateDict != nullptr) {
		text = InitValue("");
		ownText = text;
	}
}
void kuWinBackground::Set(const char* _text) {
	ownText = _text;
	WriteDict(ownText.c_str());
	RefreshMaterial();
}
void kuWinBackground::Update() {
	const char* v;
	if (DictValue(&v)) {
		ownText = v != nullptr ? v : "";
		RefreshMaterial();
	}
}
void kuWinBackground::WriteToSaveGame(kuFile* f) const {
	WriteEval(f);
	WriteSaveText(f, ownText);
}
bool kuWinBackground::ReadFromSaveGame(kuFile* f) {
	if (!ReadEval(f) || !ReadSaveText(f, ownText)) {
		return false;
	}
	// The record holds the name alone, so the material pointer has to be looked up again.
	RefreshMaterial();
	return true;
}
// An empty name or a null declManager clears the slot to null; without a slot nothing is looked
// up.
void kuWinBackground::RefreshMaterial() {
	if (materialSlot == nullptr) {
		return;
	}
	*materialSlot =
	    ownText.Length() > 0 && declManager != nullptr ? declManager->FindMaterial(ownText.c_str()) : nullptr;
}

// ----- vectors -----

void kuWinVec2::Init(const char* text, kuWindow* win) {
	kuWinVar::Init(text, win);
	if (stateDict != nullptr) {
		stateDict->GetVec2(GetName(), "0 0", value);
	}
}
void kuWinVec2::Set(const char* text) {
	// Relies on the components lying one after another from x, as the save records do. Set("5")
	// changes x and keeps y, and a bound variable then writes both.
	ScanFloats(text, &value.x, 2);
	WriteValue();
}
void kuWinVec2::Update() {
	const char* v;
	// DictValue serves only as a gate here; GetVec2 looks the key up again and is given "0 0" as
	// its default.
	if (DictValue(&v)) {
		stateDict->GetVec2(GetName(), "0 0", value);
	}
}
void kuWinVec2::WriteToSaveGame(kuFile* f) const {
	WriteEval(f);
	f->Write(&value.x, 2 * sizeof(float));
}
bool kuWinVec2::ReadFromSaveGame(kuFile* f) {
	return ReadEval(f) && ReadBytes(f, &value.x, 2 * sizeof(float));
}

void kuWinVec4::Init(const char* text, kuWindow* win) {
	kuWinVar::Init(text, win);
	if (stateDict != nullptr) {
		stateDict->GetVec4(GetName(), "0 0 0 0", value);
	}
}
void kuWinVec4::Set(const char* text) {
	ScanFloats(text, &value.x, 4);
	WriteValue();
}
void kuWinVec4::Update() {
	const char* v;
	if (DictValue(&v)) {
		stateDict->GetVec4(GetName(), "0 0 0 0", value);
	}
}
void kuWinVec4::WriteToSaveGame(kuFile* f) const {
	WriteEval(f);
	f->Write(&value.x, 4 * sizeof(float));
}
bool kuWinVec4::ReadFromSaveGame(kuFile* f) {
	return ReadEval(f) && ReadBytes(f, &value.x, 4 * sizeof(float));
}

void kuWinRectangle::Init(const char* text, kuWindow* win) {
	kuWinVar::Init(text, win);
	if (stateDict != nullptr) {
		kuVec4 v(0, 0, 0, 0);
		stateDict->GetVec4(GetName(), "0 0 0 0", v);
		value = v;
	}
}
void kuWinRectangle::Set(const char* text) {
	ScanFloats(text, &value.x, 4);
	WriteValue();
}
void kuWinRectangle::Update() {
	const char* v;
	if (DictValue(&v)) {
		kuVec4 r(0, 0, 0, 0);
		stateDict->GetVec4(GetName(), "0 0 0 0", r);
		value = r;
	}
}
void kuWinRectangle::WriteToSaveGame(kuFile* f) const {
	WriteEval(f);
	f->Write(&value.x, 4 * sizeof(float));
}
bool kuWinRectangle::ReadFromSaveGame(kuFile* f) {
	float v[4];
	// Read into a local array first, so a short record leaves the rectangle as it was, though
	// evaluate may already have changed.
	if (!ReadEval(f) || !ReadBytes(f, v, sizeof(v))) {
		return false;
	}
	value = kuRectangle(v[0], v[1], v[2], v[3]);
	return true;
}
