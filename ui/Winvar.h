#ifndef UI_WINVAR_H
#define UI_WINVAR_H

// Typed window properties. A variable may be bound to a key of its GUI's state dictionary
// ("gui::key"); the dictionary then holds the value and the variable is a cache of it.

#include "kulib/Dict.h"
#include "kulib/Str.h"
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

class kuWinVar {
public:
	static const int VAR_GUIPREFIX_LEN = 5;  // "gui::"

	kuWinVar() {}
	virtual ~kuWinVar() {}
	kuWinVar(const kuWinVar&) = delete;
	kuWinVar& operator=(const kuWinVar&) = delete;

	// Binds to a state key when the text is "gui::key", else stores the text as the value.
	virtual void Init(const char* text, kuWindow* win);
	virtual void Set(const char* text) = 0;
	// Refreshes a bound variable from its key.
	virtual void Update() = 0;
	virtual const char* c_str() const = 0;
	virtual int Size() const { return (int)sizeof(*this) + kuGuiStrHeap(name); }
	virtual float x() const { return 0.0f; }

	void SetGuiInfo(kuDict* dict, const char* key) {
		stateDict = dict;
		SetName(key);
	}
	void SetName(const char* n) { name = n; }
	// The name, or for a bound "*key" the dictionary's value of key.
	const char* GetName() const;
	const char* RawName() const { return name.c_str(); }
	bool IsBound() const { return stateDict != nullptr; }
	kuDict* GetDict() const { return stateDict; }
	void SetEval(bool b) { evaluate = b; }
	bool GetEval() const { return evaluate; }

protected:
	// The text of the bound key, null when unbound or the key is absent.
	const char* DictValue() const;
	void WriteDict(const char* value) {
		if (stateDict != nullptr) {
			stateDict->Set(GetName(), value);
		}
	}

	kuDict* stateDict = nullptr;
	kuStr name;
	bool evaluate = true;
};

class kuWinBool : public kuWinVar {
public:
	void Init(const char* text, kuWindow* win) override;
	void Set(const char* text) override;
	void Update() override;
	const char* c_str() const override { return data ? "1" : "0"; }
	float x() const override { return data ? 1.0f : 0.0f; }
	kuWinBool& operator=(bool b) {
		data = b;
		WriteDict(c_str());
		return *this;
	}
	operator bool() const { return data; }

	bool data = false;
};

class kuWinInt : public kuWinVar {
public:
	void Init(const char* text, kuWindow* win) override;
	void Set(const char* text) override;
	void Update() override;
	const char* c_str() const override;
	float x() const override { return (float)data; }
	kuWinInt& operator=(int i) {
		data = i;
		WriteDict(c_str());
		return *this;
	}
	operator int() const { return data; }

	int data = 0;
};

class kuWinFloat : public kuWinVar {
public:
	void Init(const char* text, kuWindow* win) override;
	void Set(const char* text) override;
	void Update() override;
	const char* c_str() const override;
	float x() const override { return data; }
	kuWinFloat& operator=(float f) {
		data = f;
		WriteDict(c_str());
		return *this;
	}
	operator float() const { return data; }

	float data = 0.0f;
};

class kuWinStr : public kuWinVar {
public:
	void Init(const char* text, kuWindow* win) override;
	void Set(const char* text) override;
	void Update() override;
	const char* c_str() const override { return data.c_str(); }
	int Size() const override { return kuWinVar::Size() + kuGuiStrHeap(data); }
	float x() const override { return 0.0f; }
	kuWinStr& operator=(const char* s) {
		data = s;
		WriteDict(data.c_str());
		return *this;
	}
	int Length() const { return data.Length(); }

	kuStr data;
};

// The background material name; every change points the window's material at it.
class kuWinBackground : public kuWinStr {
public:
	void Set(const char* text) override;
	void Update() override;
	kuWinBackground& operator=(const char* s) {
		Set(s);
		WriteDict(data.c_str());
		return *this;
	}
	void SetMaterialSlot(const kuMaterial** slot) { materialSlot = slot; }

private:
	void RefreshMaterial();
	const kuMaterial** materialSlot = nullptr;
};

// Vectors and rectangles read and write blank-separated numbers.
class kuWinVec2 : public kuWinVar {
public:
	void Init(const char* text, kuWindow* win) override;
	void Set(const char* text) override;
	void Update() override;
	const char* c_str() const override { return data.ToString(2); }
	float x() const override { return data.x; }
	kuWinVec2& operator=(const kuVec2& v) {
		data = v;
		WriteDict(c_str());
		return *this;
	}

	kuVec2 data = kuVec2(0, 0);
};

class kuWinVec4 : public kuWinVar {
public:
	void Init(const char* text, kuWindow* win) override;
	void Set(const char* text) override;
	void Update() override;
	const char* c_str() const override { return data.ToString(2); }
	float x() const override { return data.x; }
	kuWinVec4& operator=(const kuVec4& v) {
		data = v;
		WriteDict(c_str());
		return *this;
	}

	kuVec4 data = kuVec4(0, 0, 0, 0);
};

class kuWinRectangle : public kuWinVar {
public:
	void Init(const char* text, kuWindow* win) override;
	void Set(const char* text) override;
	void Update() override;
	const char* c_str() const override { return data.ToString(); }
	float x() const override { return data.x; }
	kuWinRectangle& operator=(const kuRectangle& r) {
		data = r;
		WriteDict(c_str());
		return *this;
	}

	kuRectangle data;
};

#endif
