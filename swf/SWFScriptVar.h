#ifndef SWF_SWFSCRIPTVAR_H
#define SWF_SWFSCRIPTVAR_H

// The value that UI movie scripts and game code exchange. This holds the
// plain kinds, shared strings and functions; a value owns one reference on the
// string or function it holds, copying shares it and the last holder frees it.
// Counts are not atomic.

#include <new>

#include "kulib/Heap.h"
#include "kulib/Str.h"

// Shared text of string values: allocated with Mem_Alloc16 under tag 38.
class kuSWFScriptString : public kuStr {
public:
	explicit kuSWFScriptString(const char* text) : kuStr(text != nullptr ? text : ""), refCount(1) {}

	static kuSWFScriptString* Alloc(const char* text) {
		void* block = Mem_Alloc16(sizeof(kuSWFScriptString), static_cast<memTag_t>(38));
		return new (block) kuSWFScriptString(text);
	}
	void AddRef() { refCount++; }
	void Release() {
		if (--refCount == 0) {
			this->~kuSWFScriptString();
			Mem_Free16(this);
		}
	}
	int GetRefCount() const { return refCount; }

private:
	int refCount;
};

class kuSWFScriptVar;
class kuSWFScriptObject;
class kuSWFParmList;

// A script-callable function; native ones are reference counted.
class kuSWFScriptFunction {
public:
	virtual ~kuSWFScriptFunction() {}
	virtual kuSWFScriptVar Call(kuSWFScriptObject* thisObject, const kuSWFParmList& parms) = 0;
	virtual void AddRef() = 0;
	virtual void Release() = 0;
};

class kuSWFScriptVar {
public:
	enum swfScriptVarType_t {
		SWF_VAR_STRINGID = 0,
		SWF_VAR_STRING = 1,
		SWF_VAR_FLOAT = 2,
		SWF_VAR_NULL = 3,
		SWF_VAR_UNDEF = 4,
		SWF_VAR_BOOL = 5,
		SWF_VAR_INTEGER = 6,
		SWF_VAR_FUNCTION = 7,
		SWF_VAR_OBJECT = 8
	};

	kuSWFScriptVar() : type(SWF_VAR_UNDEF) { value.string = nullptr; }
	kuSWFScriptVar(const kuSWFScriptVar& other) : type(other.type), value(other.value) { AddRefPayload(); }
	kuSWFScriptVar(float f) : type(SWF_VAR_FLOAT) { value.f = f; }
	kuSWFScriptVar(int i) : type(SWF_VAR_INTEGER) { value.i = i; }
	kuSWFScriptVar(bool b) : type(SWF_VAR_BOOL) { value.b = b; }
	// A null pointer gives an empty text.
	kuSWFScriptVar(const char* s) : type(SWF_VAR_STRING) { value.string = kuSWFScriptString::Alloc(s); }
	kuSWFScriptVar(const kuStr& s) : type(SWF_VAR_STRING) { value.string = kuSWFScriptString::Alloc(s.c_str()); }
	~kuSWFScriptVar() { Free(); }

	kuSWFScriptVar& operator=(const kuSWFScriptVar& other) {
		if (this != &other) {
			// take the new reference first: other may be the last holder of what we release
			kuSWFScriptVar keep(other);
			Free();
			type = keep.type;
			value = keep.value;
			AddRefPayload();
		}
		return *this;
	}

	// Releases the payload; the value becomes undefined.
	void Free() {
		if (type == SWF_VAR_STRING && value.string != nullptr) {
			value.string->Release();
		} else if (type == SWF_VAR_FUNCTION && value.function != nullptr) {
			value.function->Release();
		}
		type = SWF_VAR_UNDEF;
		value.string = nullptr;
	}

	void SetString(const char* s) {
		Free();
		type = SWF_VAR_STRING;
		value.string = kuSWFScriptString::Alloc(s);
	}
	void SetFloat(float f) {
		Free();
		type = SWF_VAR_FLOAT;
		value.f = f;
	}
	void SetInteger(int i) {
		Free();
		type = SWF_VAR_INTEGER;
		value.i = i;
	}
	void SetBool(bool b) {
		Free();
		type = SWF_VAR_BOOL;
		value.b = b;
	}
	void SetStrId(int index) {
		Free();
		type = SWF_VAR_STRINGID;
		value.i = index;
	}
	void SetNull() {
		Free();
		type = SWF_VAR_NULL;
	}
	void SetUndefined() { Free(); }
	// Takes a new reference; a null function gives a null value.
	void SetFunction(kuSWFScriptFunction* f) {
		if (f != nullptr) {
			f->AddRef();
		}
		Free();
		if (f == nullptr) {
			type = SWF_VAR_NULL;
			return;
		}
		type = SWF_VAR_FUNCTION;
		value.function = f;
	}

	int GetType() const { return type; }
	bool IsUndefined() const { return type == SWF_VAR_UNDEF; }
	// The shared record of a string value (no reference added), else null.
	kuSWFScriptString* GetStringRecord() const { return type == SWF_VAR_STRING ? value.string : nullptr; }
	float GetFloat() const { return type == SWF_VAR_FLOAT ? value.f : 0.0f; }
	int GetInteger() const { return type == SWF_VAR_INTEGER || type == SWF_VAR_STRINGID ? value.i : 0; }
	bool GetBool() const { return type == SWF_VAR_BOOL ? value.b : false; }
	// No reference added; null for other kinds.
	kuSWFScriptFunction* GetFunction() const { return type == SWF_VAR_FUNCTION ? value.function : nullptr; }
	bool IsFunction() const { return type == SWF_VAR_FUNCTION; }
	bool IsNull() const { return type == SWF_VAR_NULL; }

private:
	int type;
	union {
		float f;
		int i;
		bool b;
		kuSWFScriptString* string;
		kuSWFScriptFunction* function;
	} value;

	void AddRefPayload() {
		if (type == SWF_VAR_STRING && value.string != nullptr) {
			value.string->AddRef();
		} else if (type == SWF_VAR_FUNCTION && value.function != nullptr) {
			value.function->AddRef();
		}
	}
};

// The arguments of a script call.
class kuSWFParmList {
public:
	static const int MAX_PARMS = 16;
	// False when the list is full.
	bool Append(const kuSWFScriptVar& v) {
		if (num >= MAX_PARMS) {
			return false;
		}
		parms[num++] = v;
		return true;
	}
	int Num() const { return num; }
	// No range check beyond Num.
	const kuSWFScriptVar& operator[](int i) const { return parms[i]; }

private:
	kuSWFScriptVar parms[MAX_PARMS];
	int num = 0;
};

// Native functions with an intrusive count, starting at 0: whoever stores one takes the first reference,
// and the last Release deletes it.
class kuSWFScriptFunction_RefCounted : public kuSWFScriptFunction {
public:
	void AddRef() override { refCount++; }
	void Release() override {
		if (--refCount <= 0) {
			delete this;
		}
	}
	int GetRefCount() const { return refCount; }

private:
	int refCount = 0;
};

#endif
