#ifndef SWF_SWFSCRIPTVAR_H
#define SWF_SWFSCRIPTVAR_H

// The values UI movie scripts and game code exchange, and argument lists.
// A value is a kind code and one payload word; it owns exactly one reference
// on the string, function or object it holds: copying shares the payload and
// bumps one count, and the last holder frees it. Counts are plain ints: a
// value and what it shares are used by one thread at a time.

#include <atomic>
#include <cstdint>
#include <new>

#include "kulib/Heap.h"
#include "kulib/Str.h"

class kuCVar;
class kuSWFScriptObject;
class kuSWFScriptVar;
class kuSWFParmList;
class kuSWFSpriteInstance;
class kuSWFTextInstance;

extern kuCVar swf_debugShowAddress;
// Script diagnostics: 1 traces and errors, 2 warnings, 3 every action, 4 also the stack.
extern kuCVar swf_debug;

// Shared text of string values, from Mem_Alloc16 under the movie tag; made with
// one reference, freed by the release that takes the count to 0.
class kuSWFScriptString : public kuStr {
public:
	explicit kuSWFScriptString(const char* text) : kuStr(text != nullptr ? text : ""), refCount(1) { Count(); }
	// The two texts one after the other, copied once.
	kuSWFScriptString(const kuStr& first, const kuStr& second) : refCount(1) {
		EnsureAlloced(first.Length() + second.Length() + 1, false);
		Append(first);
		Append(second);
		Count();
	}
	~kuSWFScriptString() { liveBytes.fetch_sub(counted, std::memory_order_relaxed); }
	kuSWFScriptString(const kuSWFScriptString&) = delete;
	kuSWFScriptString& operator=(const kuSWFScriptString&) = delete;
	// Bytes of text every string record holds, what scripts keep from one run to the next included.
	static int64_t LiveBytes() { return liveBytes.load(std::memory_order_relaxed); }

	// A null text gives an empty one.
	static kuSWFScriptString* Alloc(const char* text) { return New(text); }
	static kuSWFScriptString* Alloc(const kuStr& first, const kuStr& second) { return New(first, second); }
	void AddRef() { refCount++; }
	void Release() {
		if (--refCount == 0) {
			Destroy();
		}
	}
	int GetRefCount() const { return refCount; }

private:
	// Out of line: copies of values count in place, and only the last release frees.
	void Destroy();
	template <typename... texts_t>
	static kuSWFScriptString* New(const texts_t&... texts) {
		void* block = Mem_Alloc16(sizeof(kuSWFScriptString), TAG_SWF);
		if (block == nullptr) {
			Mem_OutOfMemory("kuSWFScriptString::Alloc", sizeof(kuSWFScriptString));
		}
		return new (block) kuSWFScriptString(texts...);
	}
	// the length counted as made, given back as it goes whatever was done to the text meanwhile
	void Count() {
		counted = Length();
		liveBytes.fetch_add(counted, std::memory_order_relaxed);
	}

	static inline std::atomic<int64_t> liveBytes{0};
	int refCount;
	int counted = 0;
};

// Something scripts and game code call. Values hold functions through AddRef
// and Release; what those do is the derived class's.
class kuSWFScriptFunction {
public:
	virtual ~kuSWFScriptFunction() {}
	virtual kuSWFScriptVar Call(kuSWFScriptObject* thisObject, const kuSWFParmList& parms) = 0;
	virtual void AddRef() = 0;
	virtual void Release() = 0;
	virtual kuSWFScriptObject* GetPrototype() { return nullptr; }
	virtual void SetPrototype(kuSWFScriptObject* prototype) {}
};

// Native callbacks game code hands a movie. The count starts at 0: the first
// value that holds the function takes the first reference, and the release
// that takes the count to 0 or below deletes it. Allocated under the movie tag.
class kuSWFScriptFunction_RefCounted : public kuSWFScriptFunction {
public:
	void AddRef() override { refCount++; }
	void Release() override {
		if (--refCount <= 0) {
			delete this;
		}
	}
	int GetRefCount() const { return refCount; }

	static void* operator new(size_t size) {
		void* block = Mem_Alloc16(size, TAG_SWF);
		if (block == nullptr) {
			Mem_OutOfMemory("kuSWFScriptFunction_RefCounted", size);
		}
		return block;
	}
	static void operator delete(void* p) { Mem_Free16(p); }

private:
	int refCount = 0;
};

// A native function that is a member of its owner T and lives exactly as long
// as it: counting does nothing. Bind stores the owner before installation.
template <class T>
class kuSWFScriptFunction_Nested : public kuSWFScriptFunction {
public:
	void Bind(T* owner) { pThis = owner; }
	void AddRef() override {}
	void Release() override {}

protected:
	T* pThis = nullptr;
};

class kuSWFScriptVar {
public:
	enum swfScriptVarType_t {
		SWF_VAR_STRINGID = 0,  // index of a localised string of the active language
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
	// A new shared string; a null pointer gives an empty text.
	kuSWFScriptVar(const char* s) : type(SWF_VAR_STRING) { value.string = kuSWFScriptString::Alloc(s); }
	kuSWFScriptVar(const kuStr& s) : type(SWF_VAR_STRING) { value.string = kuSWFScriptString::Alloc(s.c_str()); }
	// As SetObject and SetFunction: a null pointer gives null.
	kuSWFScriptVar(kuSWFScriptObject* o) : type(SWF_VAR_UNDEF) {
		value.string = nullptr;
		SetObject(o);
	}
	kuSWFScriptVar(kuSWFScriptFunction* f) : type(SWF_VAR_UNDEF) {
		value.string = nullptr;
		SetFunction(f);
	}
	~kuSWFScriptVar() { ReleasePayload(); }

	// One reference taken on the new payload, one let go of the old.
	kuSWFScriptVar& operator=(const kuSWFScriptVar& other) {
		if (this != &other) {
			// the new reference and a copy first: this value may be the last holder of other
			const int newType = other.type;
			const decltype(value) newValue = other.value;
			other.AddRefPayload();
			ReleasePayload();
			type = newType;
			value = newValue;
		}
		return *this;
	}

	// Releases the payload; the value becomes undefined.
	void Free() {
		ReleasePayload();
		type = SWF_VAR_UNDEF;
		value.string = nullptr;
	}

	void SetString(const char* s) { Replace(SWF_VAR_STRING).string = kuSWFScriptString::Alloc(s); }
	void SetString(const kuStr& s) { SetString(s.c_str()); }
	// Shares the record: one more reference on it.
	void SetString(kuSWFScriptString* s) {
		s->AddRef();
		Replace(SWF_VAR_STRING).string = s;
	}
	void SetFloat(float f) { Replace(SWF_VAR_FLOAT).f = f; }
	void SetInteger(int i) { Replace(SWF_VAR_INTEGER).i = i; }
	void SetBool(bool b) { Replace(SWF_VAR_BOOL).b = b; }
	void SetStrId(int index) { Replace(SWF_VAR_STRINGID).i = index; }
	void SetNull() { Replace(SWF_VAR_NULL).string = nullptr; }
	void SetUndefined() { Free(); }
	// One new reference on a non-null object or function; null gives a null value.
	void SetObject(kuSWFScriptObject* o);
	void SetFunction(kuSWFScriptFunction* f);

	int GetType() const { return type; }
	bool IsString() const { return type == SWF_VAR_STRING || type == SWF_VAR_STRINGID; }
	bool IsNumeric() const { return type == SWF_VAR_FLOAT || type == SWF_VAR_INTEGER; }
	bool IsFunction() const { return type == SWF_VAR_FUNCTION; }
	bool IsObject() const { return type == SWF_VAR_OBJECT; }
	bool IsNull() const { return type == SWF_VAR_NULL; }
	bool IsUndefined() const { return type == SWF_VAR_UNDEF; }
	// The shared record of a string value (no reference added), else null.
	kuSWFScriptString* GetStringRecord() const { return type == SWF_VAR_STRING ? value.string : nullptr; }
	// The payload of that kind; 0, false or null for other kinds.
	float GetFloat() const { return type == SWF_VAR_FLOAT ? value.f : 0.0f; }
	int GetInteger() const { return type == SWF_VAR_INTEGER || type == SWF_VAR_STRINGID ? value.i : 0; }
	bool GetBool() const { return type == SWF_VAR_BOOL ? value.b : false; }
	// No reference added.
	kuSWFScriptFunction* GetFunction() const { return type == SWF_VAR_FUNCTION ? value.function : nullptr; }
	kuSWFScriptObject* GetObject() const { return type == SWF_VAR_OBJECT ? value.object : nullptr; }

	// ---- conversions (none changes the value)
	kuStr ToString() const;
	float ToFloat() const;
	int ToInteger() const;
	bool ToBool() const;
	// A float truncated toward zero; NaN gives 0 and values past the int range the range's ends.
	static int FloatToInteger(float f);

	bool StrictEquals(const kuSWFScriptVar& other) const;
	// Not symmetric: the kind of this value decides the conversion.
	bool AbstractEquals(const kuSWFScriptVar& other) const;

	// The instance bound to an object value of type sprite or text, else null.
	kuSWFSpriteInstance* ToSprite() const;
	kuSWFTextInstance* ToText() const;
	// The held object's nested lookups (up to six names, the first null ends the
	// path); undefined or null for values of other kinds.
	kuSWFScriptVar GetNestedVar(const char* arg1, const char* arg2 = nullptr, const char* arg3 = nullptr,
	                            const char* arg4 = nullptr, const char* arg5 = nullptr,
	                            const char* arg6 = nullptr) const;
	kuSWFScriptObject* GetNestedObj(const char* arg1, const char* arg2 = nullptr, const char* arg3 = nullptr,
	                                const char* arg4 = nullptr, const char* arg5 = nullptr,
	                                const char* arg6 = nullptr) const;
	kuSWFSpriteInstance* GetNestedSprite(const char* arg1, const char* arg2 = nullptr, const char* arg3 = nullptr,
	                                     const char* arg4 = nullptr, const char* arg5 = nullptr,
	                                     const char* arg6 = nullptr) const;
	kuSWFTextInstance* GetNestedText(const char* arg1, const char* arg2 = nullptr, const char* arg3 = nullptr,
	                                 const char* arg4 = nullptr, const char* arg5 = nullptr,
	                                 const char* arg6 = nullptr) const;

	// "string", "number", "movieclip", ...
	const char* TypeOf() const;
	void PrintToConsole() const;

private:
	int type;
	union {
		float f;
		int i;
		bool b;
		kuSWFScriptString* string;
		kuSWFScriptFunction* function;
		kuSWFScriptObject* object;
	} value;

	// Only strings, functions and objects are counted: the other kinds pass with a test or two, and a string
	// is counted in place.
	void AddRefPayload() const {
		if (type == SWF_VAR_STRING) {
			value.string->AddRef();
		} else if (type >= SWF_VAR_FUNCTION) {
			AddRefCounted();
		}
	}
	void ReleasePayload() {
		if (type == SWF_VAR_STRING) {
			value.string->Release();
		} else if (type >= SWF_VAR_FUNCTION) {
			ReleaseCounted();
		}
	}
	// Functions and objects.
	void AddRefCounted() const;
	void ReleaseCounted();
	// Releases the payload and takes the new kind; the caller fills the payload.
	decltype(value)& Replace(int newType) {
		ReleasePayload();
		type = newType;
		return value;
	}
};

// The arguments of a script call: a count and sixteen fixed slots, no heap of
// its own. Slot 0 is the first argument. An Append past 16 values is dropped.
class kuSWFParmList {
public:
	static constexpr int MAX_PARMS = 16;

	int Num() const { return num; }
	// An owner may lower the count and append again: each slot is freed before it is filled.
	void SetNum(int n) { num = n < 0 ? 0 : (n > MAX_PARMS ? MAX_PARMS : n); }
	void Clear() { num = 0; }
	// No range check beyond the 16 slots.
	const kuSWFScriptVar& operator[](int i) const { return parms[i]; }
	kuSWFScriptVar& operator[](int i) { return parms[i]; }

	void Append(const kuSWFScriptVar& v) {
		if (kuSWFScriptVar* slot = Next()) {
			*slot = v;
		}
	}
	void Append(kuSWFScriptObject* o) {
		if (kuSWFScriptVar* slot = Next()) {
			slot->SetObject(o);
		}
	}
	void Append(kuSWFScriptFunction* f) {
		if (kuSWFScriptVar* slot = Next()) {
			slot->SetFunction(f);
		}
	}
	void Append(const char* s) {
		if (kuSWFScriptVar* slot = Next()) {
			slot->SetString(s);
		}
	}
	void Append(const kuStr& s) {
		if (kuSWFScriptVar* slot = Next()) {
			slot->SetString(s);
		}
	}
	// The record must not be null; it gains one reference.
	void Append(kuSWFScriptString* s) {
		if (kuSWFScriptVar* slot = Next()) {
			slot->SetString(s);
		}
	}
	void Append(float f) {
		if (kuSWFScriptVar* slot = Next()) {
			slot->SetFloat(f);
		}
	}
	void Append(int i) {
		if (kuSWFScriptVar* slot = Next()) {
			slot->SetInteger(i);
		}
	}
	void Append(bool b) {
		if (kuSWFScriptVar* slot = Next()) {
			slot->SetBool(b);
		}
	}

private:
	int num = 0;
	kuSWFScriptVar parms[MAX_PARMS];

	// The freed slot at the old count, or null when the list is full.
	kuSWFScriptVar* Next() {
		if (num >= MAX_PARMS) {
			return nullptr;
		}
		kuSWFScriptVar* slot = &parms[num++];
		slot->Free();
		return slot;
	}
};

#endif
