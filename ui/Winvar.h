#ifndef UI_WINVAR_H
#define UI_WINVAR_H

// Typed window properties. A variable may be bound to a key of its GUI's state dictionary
// ("gui::key"); the dictionary then holds the value and the variable is a cache of it.

#include "kulib/Dict.h"
#include "kulib/Str.h"
#include "kulib/containers/List.h"
#include "kulib/math/Vector.h"
#include "ui/Rectangle.h"

class kuWindow;
class kuMaterial;

// The text with ASCII capitals lowered.
inline kuStr kuGuiLower(const char* text) {
	kuStr out;
	for (const char* p = text; *p; p++) {
		out.Append((*p >= 'A' && *p <= 'Z') ? (char)(*p + 32) : *p);
	}
	return out;
}

// Heap bytes a string holds beyond its inline buffer.
inline int kuGuiStrHeap(const kuStr& s) {
	return !s.IsStatic() && s.GetAlloced() > kuStr::STR_ALLOC_BASE ? s.GetAlloced() : 0;
}

class kuFile;

class kuWinVar {
public:
	static const int VAR_GUIPREFIX_LEN = 5;  // "gui::"

	kuWinVar() {}
	virtual ~kuWinVar() {}
	kuWinVar(const kuWinVar&) = delete;
	kuWinVar& operator=(const kuWinVar&) = delete;

	// Binds to a state key when the text is "gui::key", else stores the text as the value.
	virtual void Init(const char* text, kuWindow* win);
	// Parses the text into the value and writes the value's text under the bound key.
	virtual void Set(const char* text) = 0;
	// Refreshes a bound variable from its key.
	virtual void Update() = 0;
	// The value's text; numbers and vectors come from rotating static buffers.
	virtual const char* c_str() const = 0;
	virtual int Size() const { return (int)sizeof(kuWinVar) + name.Length(); }
	// Raw little-endian records; the binding comes from the GUI description, not the record.
	virtual void WriteToSaveGame(kuFile* f) const = 0;
	// False, with the value unspecified, when the record is short or damaged.
	virtual bool ReadFromSaveGame(kuFile* f) = 0;
	// The value as one float, for expressions.
	virtual float x() const { return 0.0f; }

	// Binds to the dictionary under the key; neither reads it nor joins an update list.
	void SetGuiInfo(kuDict* dict, const char* key) {
		stateDict = dict;
		SetName(key);
	}
	void SetName(const char* n) { name = n != nullptr ? n : ""; }
	// The dictionary key: the name, or for "*key" the dictionary's value of key ("" when absent).
	const char* GetName() const;
	const char* RawName() const { return name.c_str(); }
	bool IsBound() const { return stateDict != nullptr; }
	kuDict* GetDict() const { return stateDict; }
	void SetEval(bool b) { evaluate = b; }
	bool GetEval() const { return evaluate; }

protected:
	// The value under the resolved key: false when there is nothing to read (unbound, no name, an
	// absent indirection or an empty key); otherwise true, with null for a key not in the dictionary.
	bool DictValue(const char** value) const;
	// The value to read on Init: the key's text, or the default when the key resolves to nothing.
	const char* InitValue(const char* def) const;
	// The value's text under the bound key; an unbound variable's text is not made (for a number or a vector,
	// a formatting each, which every window's colours and rectangle paid when a GUI was made).
	void WriteValue() {
		if (stateDict != nullptr) {
			WriteDict(c_str());
		}
	}
	void WriteDict(const char* value) {
		if (stateDict != nullptr) {
			const char* key = GetName();
			if (key[0] != '\0') {
				stateDict->Set(key, value);
			}
		}
	}
	void WriteEval(kuFile* f) const;
	bool ReadEval(kuFile* f);

	kuDict* stateDict = nullptr;
	kuStr name;
	bool evaluate = true;
};

class kuWinBool : public kuWinVar {
public:
	void Init(const char* text, kuWindow* win) override;
	void Set(const char* text) override;
	void Update() override;
	const char* c_str() const override { return value ? "1" : "0"; }
	void WriteToSaveGame(kuFile* f) const override;
	bool ReadFromSaveGame(kuFile* f) override;
	float x() const override { return value ? 1.0f : 0.0f; }
	kuWinBool& operator=(bool b) {
		value = b;
		WriteValue();
		return *this;
	}
	operator bool() const { return value; }

	bool value = false;
};

class kuWinInt : public kuWinVar {
public:
	void Init(const char* text, kuWindow* win) override;
	void Set(const char* text) override;
	void Update() override;
	const char* c_str() const override;
	void WriteToSaveGame(kuFile* f) const override;
	bool ReadFromSaveGame(kuFile* f) override;
	// Ints take no part in the one-float form.
	float x() const override { return 0.0f; }
	kuWinInt& operator=(int i) {
		value = i;
		WriteValue();
		return *this;
	}
	operator int() const { return value; }

	int value = 0;
};

class kuWinFloat : public kuWinVar {
public:
	void Init(const char* text, kuWindow* win) override;
	void Set(const char* text) override;
	void Update() override;
	const char* c_str() const override;
	void WriteToSaveGame(kuFile* f) const override;
	bool ReadFromSaveGame(kuFile* f) override;
	float x() const override { return value; }
	kuWinFloat& operator=(float f) {
		value = f;
		WriteValue();
		return *this;
	}
	operator float() const { return value; }

	float value = 0.0f;
};

class kuWinStr : public kuWinVar {
public:
	void Init(const char* text, kuWindow* win) override;
	void Set(const char* text) override;
	void Update() override;
	const char* c_str() const override { return text.c_str(); }
	int Size() const override { return kuWinVar::Size() + kuGuiStrHeap(text); }
	void WriteToSaveGame(kuFile* f) const override;
	bool ReadFromSaveGame(kuFile* f) override;
	float x() const override { return text.Length() > 0 ? 1.0f : 0.0f; }
	kuWinStr& operator=(const char* s) {
		text = s;
		WriteDict(text.c_str());
		return *this;
	}
	int Length() const { return text.Length(); }

	kuStr text;
};

// The background material name. The inherited text is filled only by Init; the own text is the
// value, and every change of it points the window's material at the name.
class kuWinBackground : public kuWinStr {
public:
	void Init(const char* text, kuWindow* win) override;
	void Set(const char* text) override;
	void Update() override;
	const char* c_str() const override { return ownText.c_str(); }
	int Size() const override { return kuWinVar::Size() + kuGuiStrHeap(ownText); }
	void WriteToSaveGame(kuFile* f) const override;
	bool ReadFromSaveGame(kuFile* f) override;
	kuWinBackground& operator=(const char* s) {
		Set(s);
		return *this;
	}
	int Length() const { return ownText.Length(); }
	// The owning window's material pointer, or null; not owned.
	void SetMaterialSlot(const kuMaterial** slot) { materialSlot = slot; }
	bool HasMaterialSlot() const { return materialSlot != nullptr; }

	kuStr ownText;

private:
	void RefreshMaterial();
	const kuMaterial** materialSlot = nullptr;
};

// Vectors and rectangles accept "a,b,..." or "a b ..."; missing numbers keep their components.
// They write and read blank-separated numbers.
class kuWinVec2 : public kuWinVar {
public:
	void Init(const char* text, kuWindow* win) override;
	void Set(const char* text) override;
	void Update() override;
	const char* c_str() const override { return value.ToString(2); }
	void WriteToSaveGame(kuFile* f) const override;
	bool ReadFromSaveGame(kuFile* f) override;
	float x() const override { return value.x; }
	kuWinVec2& operator=(const kuVec2& v) {
		value = v;
		WriteValue();
		return *this;
	}

	kuVec2 value = kuVec2(0, 0);
};

class kuWinVec4 : public kuWinVar {
public:
	void Init(const char* text, kuWindow* win) override;
	void Set(const char* text) override;
	void Update() override;
	const char* c_str() const override { return value.ToString(2); }
	void WriteToSaveGame(kuFile* f) const override;
	bool ReadFromSaveGame(kuFile* f) override;
	float x() const override { return value.x; }
	kuWinVec4& operator=(const kuVec4& v) {
		value = v;
		WriteValue();
		return *this;
	}

	kuVec4 value = kuVec4(0, 0, 0, 0);
};

class kuWinRectangle : public kuWinVar {
public:
	void Init(const char* text, kuWindow* win) override;
	void Set(const char* text) override;
	void Update() override;
	const char* c_str() const override { return value.ToVec4().ToString(2); }
	void WriteToSaveGame(kuFile* f) const override;
	bool ReadFromSaveGame(kuFile* f) override;
	float x() const override { return value.x; }
	kuWinRectangle& operator=(const kuRectangle& r) {
		value = r;
		WriteValue();
		return *this;
	}

	kuRectangle value;
};

// Variables driven together; the members are not owned.
class kuMultiWinVar : public kuList<kuWinVar*> {
public:
	void Set(const char* text) {
		for (kuWinVar* v : *this) {
			v->Set(text);
		}
	}
	void Update() {
		for (kuWinVar* v : *this) {
			v->Update();
		}
	}
	// Binds each member to the key named by its current text.
	void SetGuiInfo(kuDict* dict) {
		for (kuWinVar* v : *this) {
			v->SetGuiInfo(dict, kuStr(v->c_str()).c_str());
		}
	}
};

#endif
