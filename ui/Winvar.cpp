// Window variables: binding to the state dictionary, text forms.

#include "ui/Winvar.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "framework/decls/DeclManager.h"
#include "renderer/materials/Material.h"
#include "ui/UserInterfaceLocal.h"
#include "ui/Window.h"

namespace {

// Reads up to n blank-separated floats; the ones the text lacks keep their values.
void ReadFloats(const char* text, float* out, int n) {
	const char* p = text;
	for (int i = 0; i < n; i++) {
		char* end = nullptr;
		const float v = strtof(p, &end);
		if (end == p) {
			return;
		}
		out[i] = v;
		p = end;
	}
}

}  // namespace

void kuWinVar::Init(const char* text, kuWindow* win) {
	const kuStr t = text;
	if (t.Length() > VAR_GUIPREFIX_LEN && strncmp(t.c_str(), "gui:", 4) == 0) {
		stateDict = win != nullptr && win->GetGui() != nullptr ? &win->GetGui()->State() : nullptr;
		name = t.c_str() + VAR_GUIPREFIX_LEN;
		if (win != nullptr && stateDict != nullptr) {
			win->AddUpdateVar(this);
		}
		return;
	}
	stateDict = nullptr;
	Set(text);
}

const char* kuWinVar::GetName() const {
	if (stateDict != nullptr && name.Length() > 0 && name[0] == '*') {
		return stateDict->GetString(name.c_str() + 1);
	}
	return name.c_str();
}

const char* kuWinVar::DictValue() const {
	if (stateDict == nullptr) {
		return nullptr;
	}
	const char* key = GetName();
	if (key == nullptr || key[0] == '\0') {
		return nullptr;
	}
	const kuKeyValue* kv = stateDict->FindKey(key);
	return kv != nullptr ? kv->GetValue().c_str() : nullptr;
}

void kuWinBool::Init(const char* text, kuWindow* win) {
	kuWinVar::Init(text, win);
	if (stateDict != nullptr) {
		const char* v = DictValue();
		data = atoi(v != nullptr ? v : "0") != 0;
	}
}
void kuWinBool::Set(const char* text) {
	data = atoi(text) != 0;
	WriteDict(c_str());
}
void kuWinBool::Update() {
	if (const char* v = DictValue()) {
		data = atoi(v) != 0;
	}
}

void kuWinInt::Init(const char* text, kuWindow* win) {
	kuWinVar::Init(text, win);
	if (stateDict != nullptr) {
		const char* v = DictValue();
		data = atoi(v != nullptr ? v : "0");
	}
}
void kuWinInt::Set(const char* text) {
	data = atoi(text);
	WriteDict(c_str());
}
void kuWinInt::Update() {
	if (const char* v = DictValue()) {
		data = atoi(v);
	}
}
const char* kuWinInt::c_str() const {
	return va("%i", data);
}

void kuWinFloat::Init(const char* text, kuWindow* win) {
	kuWinVar::Init(text, win);
	if (stateDict != nullptr) {
		const char* v = DictValue();
		data = (float)atof(v != nullptr ? v : "0");
	}
}
void kuWinFloat::Set(const char* text) {
	data = (float)atof(text);
	WriteDict(c_str());
}
void kuWinFloat::Update() {
	if (const char* v = DictValue()) {
		data = (float)atof(v);
	}
}
const char* kuWinFloat::c_str() const {
	return va("%f", data);
}

void kuWinStr::Init(const char* text, kuWindow* win) {
	kuWinVar::Init(text, win);
	if (stateDict != nullptr) {
		const char* v = DictValue();
		data = v != nullptr ? v : "";
	}
}
void kuWinStr::Set(const char* text) {
	data = text;
	WriteDict(data.c_str());
}
void kuWinStr::Update() {
	if (const char* v = DictValue()) {
		data = v;
	}
}

void kuWinBackground::Set(const char* text) {
	data = text;
	WriteDict(data.c_str());
	RefreshMaterial();
}
void kuWinBackground::Update() {
	if (const char* v = DictValue()) {
		if (data.Cmp(v) != 0) {
			data = v;
			RefreshMaterial();
		}
	}
}
void kuWinBackground::RefreshMaterial() {
	if (materialSlot == nullptr) {
		return;
	}
	*materialSlot = data.Length() > 0 && declManager != nullptr ? declManager->FindMaterial(data.c_str()) : nullptr;
}

void kuWinVec2::Init(const char* text, kuWindow* win) {
	kuWinVar::Init(text, win);
	if (stateDict != nullptr) {
		stateDict->GetVec2(GetName(), "0 0", data);
	}
}
void kuWinVec2::Set(const char* text) {
	ReadFloats(text, &data.x, 2);
	WriteDict(c_str());
}
void kuWinVec2::Update() {
	if (const char* v = DictValue()) {
		ReadFloats(v, &data.x, 2);
	}
}

void kuWinVec4::Init(const char* text, kuWindow* win) {
	kuWinVar::Init(text, win);
	if (stateDict != nullptr) {
		stateDict->GetVec4(GetName(), "0 0 0 0", data);
	}
}
void kuWinVec4::Set(const char* text) {
	ReadFloats(text, &data.x, 4);
	WriteDict(c_str());
}
void kuWinVec4::Update() {
	if (const char* v = DictValue()) {
		ReadFloats(v, &data.x, 4);
	}
}

void kuWinRectangle::Init(const char* text, kuWindow* win) {
	kuWinVar::Init(text, win);
	if (stateDict != nullptr) {
		kuVec4 v(0, 0, 0, 0);
		stateDict->GetVec4(GetName(), "0 0 0 0", v);
		data = v;
	}
}
void kuWinRectangle::Set(const char* text) {
	ReadFloats(text, &data.x, 4);
	WriteDict(c_str());
}
void kuWinRectangle::Update() {
	if (const char* v = DictValue()) {
		ReadFloats(v, &data.x, 4);
	}
}
