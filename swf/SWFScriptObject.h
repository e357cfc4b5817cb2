#ifndef SWF_SWFSCRIPTOBJECT_H
#define SWF_SWFSCRIPTOBJECT_H

// Script objects: the reference-counted bags of named properties behind a
// movie's global and root objects, its sprite and text instances, and the
// objects and arrays its scripts make. Names are byte-exact and case-
// sensitive and are found through 16 hash chains; a name missing on the
// object is looked for along its prototype chain. A property may be bound to
// a native variable, which then answers every read and write of it.
// Not thread-safe; counts are plain ints.

#include <atomic>
#include <cstdint>

#include "kulib/Str.h"
#include "kulib/containers/List.h"
#include "swf/SWFScriptVar.h"

// Native code behind one property name. The object given is the one read or
// written, which may inherit the binding from its prototype. No virtual
// destructor: natives are members of their owners.
class kuSWFScriptNativeVariable {
public:
	virtual bool IsReadOnly() { return false; }
	virtual void Set(kuSWFScriptObject* object, const kuSWFScriptVar& value) = 0;
	virtual kuSWFScriptVar Get(kuSWFScriptObject* object) = 0;
};

// A native variable that is a member of its owner T; Bind stores the owner.
template <class T>
class kuSWFScriptNativeVariable_Nested : public kuSWFScriptNativeVariable {
public:
	void Bind(T* owner) { pThis = owner; }

protected:
	T* pThis = nullptr;
};

class kuSWFScriptObject {
public:
	enum swfObjectType_t { SWF_OBJECT_OBJECT = 0, SWF_OBJECT_ARRAY = 1, SWF_OBJECT_SPRITE = 2, SWF_OBJECT_TEXT = 3 };
	static constexpr int NUM_HASH_CHAINS = 16;
	static constexpr int PF_READONLY = 2;

	struct swfNamedVar_t {
		int index = -1;            // the name as a decimal number, -1 for names that are not one
		int hashNext = -1;         // next record of the same chain
		unsigned int nameSum = 0;  // the name's whole hash sum: most records of a chain are told apart by it
		kuStr name;
		kuSWFScriptVar value;
		kuSWFScriptNativeVariable* native = nullptr;
		int flags = 0;
	};

	kuSWFScriptObject();
	virtual ~kuSWFScriptObject();
	kuSWFScriptObject(const kuSWFScriptObject&) = delete;
	kuSWFScriptObject& operator=(const kuSWFScriptObject&) = delete;

	// A new object from the movie heap with one reference, the caller's; out of memory is Mem_OutOfMemory.
	static kuSWFScriptObject* Alloc();
	void AddRef() { refCount++; }
	// The release that takes the count to 0 deletes the object, unless noAutoDelete is set.
	void Release();
	int GetRefCount() const { return refCount; }
	// Set by owners that embed the object; they end its life with their own.
	void SetNoAutoDelete(bool b) { noAutoDelete = b; }

	// Drops every property; prototype, type and binding stay.
	void Clear();
	// The same, keeping the storage for the next properties (pooled owners).
	void ClearKeepStorage();
	// Room for at least n records (pooled owners keep some for the next use).
	void ReserveRecords(int n) {
		if (variables.NumAllocated() < n) {
			variables.Resize(n);
		}
	}
	// Takes a reference on the prototype; meant for an object that has none yet.
	void SetPrototype(kuSWFScriptObject* object);
	kuSWFScriptObject* GetPrototype() { return prototype; }
	// Type 1, with an own "length" of 0.
	void MakeArray();
	bool IsArray() const { return objectType == SWF_OBJECT_ARRAY; }
	int GetObjectType() const { return objectType; }
	// Binds the object to its instance and takes the type with it.
	void SetSprite(kuSWFSpriteInstance* sprite) {
		objectType = SWF_OBJECT_SPRITE;
		data.sprite = sprite;
	}
	void SetText(kuSWFTextInstance* text) {
		objectType = SWF_OBJECT_TEXT;
		data.text = text;
	}
	// The bound instance when the object has that type, else null.
	kuSWFSpriteInstance* GetSprite() const { return objectType == SWF_OBJECT_SPRITE ? data.sprite : nullptr; }
	kuSWFTextInstance* GetText() const { return objectType == SWF_OBJECT_TEXT ? data.text : nullptr; }

	// The property record of a name, own or inherited; with create a new own
	// one when none is found, except that an inherited native is returned even
	// then. A record pointer holds only until the next record is created here.
	swfNamedVar_t* GetVariable(const char* name, bool create);
	// Own records only.
	swfNamedVar_t* GetVariable(int index, bool create);
	bool HasProperty(const char* name) const;
	// Changes each time an "onLoad" may have come within reach of some object: a record of that name made,
	// records put back, a prototype with one set. An object found without one has none while this stays the
	// same; a sprite asks every frame until its first onLoad runs.
	static uint32_t OnLoadChanges() { return onLoadChanges.load(std::memory_order_relaxed); }
	// Found, and neither null nor undefined.
	bool HasValidProperty(const char* name) const;

	// A copy of the value, or the native's; undefined when missing. Get by index
	// reads own properties only.
	kuSWFScriptVar Get(const char* name) const;
	kuSWFScriptVar Get(int index) const;
	// For a caller that asks many objects for one name, its NameSum worked out once: whether the name is
	// found, own or inherited, and then its value.
	bool HasProperty(const char* name, unsigned int sum) const { return Find(name, sum) != nullptr; }
	bool Get(const char* name, unsigned int sum, kuSWFScriptVar& value) const {
		const swfNamedVar_t* record = Find(name, sum);
		if (record == nullptr) {
			return false;
		}
		value = Read(record);
		return true;
	}
	kuSWFScriptObject* GetObject(const char* name) const { return Get(name).GetObject(); }
	kuSWFScriptObject* GetObject(int index) const { return Get(index).GetObject(); }
	kuSWFSpriteInstance* GetSprite(const char* name) const { return Get(name).ToSprite(); }
	kuSWFSpriteInstance* GetSprite(int index) const { return Get(index).ToSprite(); }
	kuSWFTextInstance* GetText(const char* name) const { return Get(name).ToText(); }
	kuSWFTextInstance* GetText(int index) const { return Get(index).ToText(); }
	// Up to six names; each but the last must name an object.
	kuSWFScriptVar GetNestedVar(const char* arg1, const char* arg2 = nullptr, const char* arg3 = nullptr,
	                            const char* arg4 = nullptr, const char* arg5 = nullptr,
	                            const char* arg6 = nullptr) const;
	kuSWFScriptObject* GetNestedObj(const char* arg1, const char* arg2 = nullptr, const char* arg3 = nullptr,
	                                const char* arg4 = nullptr, const char* arg5 = nullptr,
	                                const char* arg6 = nullptr) const {
		return GetNestedVar(arg1, arg2, arg3, arg4, arg5, arg6).GetObject();
	}
	kuSWFSpriteInstance* GetNestedSprite(const char* arg1, const char* arg2 = nullptr, const char* arg3 = nullptr,
	                                     const char* arg4 = nullptr, const char* arg5 = nullptr,
	                                     const char* arg6 = nullptr) const {
		return GetNestedVar(arg1, arg2, arg3, arg4, arg5, arg6).ToSprite();
	}
	kuSWFTextInstance* GetNestedText(const char* arg1, const char* arg2 = nullptr, const char* arg3 = nullptr,
	                                 const char* arg4 = nullptr, const char* arg5 = nullptr,
	                                 const char* arg6 = nullptr) const {
		return GetNestedVar(arg1, arg2, arg3, arg4, arg5, arg6).ToText();
	}

	// Writes through a native binding, else to the stored value unless it is
	// read-only. On an array, numeric names and indexes raise "length", and a
	// write to "length" removes the elements at and above it.
	void Set(const char* name, const kuSWFScriptVar& value);
	void Set(int index, const kuSWFScriptVar& value);
	// Set, for a caller that keeps the own record an earlier write of the name went to (-1: none known): taken
	// without a search while it still holds the name. Gives the own record written now, or -1 (a native took it).
	int SetKnown(int record, const char* name, const kuSWFScriptVar& value);
	// Binds the name (own record) to the native; read-only exactly when the native is.
	void SetNative(const char* name, kuSWFScriptNativeVariable* native);

	// The primitive value: "toString" or "valueOf" called when they are
	// functions, in the order asked; else a bracketed description.
	kuSWFScriptVar DefaultValue(bool stringFirst);
	void PrintToConsole() const;

	int NumVariables() const { return variables.Num(); }
	const swfNamedVar_t& GetVariableAt(int i) const { return variables[i]; }
	// Every property record, in order; the copy holds the values' references. SetRecords puts such a copy
	// back in place of the records the object holds now (a movie rewound to its start).
	const kuList<swfNamedVar_t, TAG_SWF>& GetRecords() const { return variables; }
	void SetRecords(const kuList<swfNamedVar_t, TAG_SWF>& records);

	// The chain of a name: its bytes, unsigned, each times its position + 119, summed, & 15.
	static int HashName(const char* name) { return static_cast<int>(NameSum(name) & (NUM_HASH_CHAINS - 1)); }
	// That sum, whole.
	static unsigned int NameSum(const char* name);
	// The name as an index: atoi, and -1 for a name that is not exactly "0" but reads as 0.
	static int NameIndex(const char* name);

private:
	static std::atomic<uint32_t> onLoadChanges;

	int refCount = 1;
	bool noAutoDelete = false;
	kuList<swfNamedVar_t, TAG_SWF> variables;
	int variablesHash[NUM_HASH_CHAINS];
	// Set once a record's name reads as an index without being that index written plainly ("07", "5a"): until
	// then the record of an index is the one named by its digits, found through the chains.
	bool oddIndexNames = false;
	kuSWFScriptObject* prototype = nullptr;
	int objectType = SWF_OBJECT_OBJECT;
	union {
		kuSWFSpriteInstance* sprite;
		kuSWFTextInstance* text;
	} data;

	// The own or inherited record of a name, or null; sum is NameSum(name).
	const swfNamedVar_t* Find(const char* name) const { return Find(name, NameSum(name)); }
	const swfNamedVar_t* Find(const char* name, unsigned int sum) const;
	// The stored value, or the native's for a bound record.
	kuSWFScriptVar Read(const swfNamedVar_t* record) const;
	swfNamedVar_t* Create(const char* name, int index, unsigned int sum);
	// The first own record of the index, or null.
	swfNamedVar_t* FindIndex(int index) const;
	void RebuildChains();
	// "length" to n on an array: drops the elements at and above n.
	void TruncateArray(int n);
	// Sets "length" to index + 1 when index is at or past it.
	void RaiseLength(int index);
	void Assign(swfNamedVar_t* record, const kuSWFScriptVar& value);
};

#endif
