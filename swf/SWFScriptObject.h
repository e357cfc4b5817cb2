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
#include <cstring>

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

// The whole hash sum of a script property name: its bytes, unsigned, each times its position + 119. Four
// bytes a step, each tested for the end where a length first would cost a call per name; constexpr, so that
// the sum of a literal name is worked out when compiling.
constexpr unsigned int kuSWFNameSum(const char* name) {
	// unsigned bytes: a UTF-8 name must not give a negative chain
	unsigned int sum = 0;
	for (unsigned int weight = 119;; name += 4, weight += 4) {
		const unsigned int b0 = static_cast<unsigned char>(name[0]);
		if (b0 == 0) {
			return sum;
		}
		const unsigned int b1 = static_cast<unsigned char>(name[1]);
		if (b1 == 0) {
			return sum + b0 * weight;
		}
		const unsigned int b2 = static_cast<unsigned char>(name[2]);
		if (b2 == 0) {
			return sum + b0 * weight + b1 * (weight + 1);
		}
		const unsigned int b3 = static_cast<unsigned char>(name[3]);
		sum += b0 * weight + b1 * (weight + 1) + b2 * (weight + 2);
		if (b3 == 0) {
			return sum;
		}
		sum += b3 * (weight + 3);
	}
}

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
	swfNamedVar_t* GetVariable(const char* name, bool create) { return GetVariable(name, NameSum(name), create); }
	// The same with the name's NameSum worked out by the caller.
	swfNamedVar_t* GetVariable(const char* name, unsigned int sum, bool create);
	// Own records only.
	swfNamedVar_t* GetVariable(int index, bool create);
	bool HasProperty(const char* name) const;
	// Own records only; sum is NameSum(name).
	bool HasOwnProperty(const char* name, unsigned int sum) const;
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
	// These read the stored value in place, without a copy's reference.
	kuSWFScriptObject* GetObject(const char* name) const {
		kuSWFScriptVar spare;
		return Peek(Find(name), spare).GetObject();
	}
	kuSWFScriptObject* GetObject(int index) const {
		kuSWFScriptVar spare;
		return Peek(FindIndex(index), spare).GetObject();
	}
	kuSWFSpriteInstance* GetSprite(const char* name) const {
		kuSWFScriptVar spare;
		return Peek(Find(name), spare).ToSprite();
	}
	kuSWFSpriteInstance* GetSprite(int index) const {
		kuSWFScriptVar spare;
		return Peek(FindIndex(index), spare).ToSprite();
	}
	kuSWFTextInstance* GetText(const char* name) const {
		kuSWFScriptVar spare;
		return Peek(Find(name), spare).ToText();
	}
	kuSWFTextInstance* GetText(int index) const {
		kuSWFScriptVar spare;
		return Peek(FindIndex(index), spare).ToText();
	}
	// Up to six names; each but the last must name an object.
	kuSWFScriptVar GetNestedVar(const char* arg1, const char* arg2 = nullptr, const char* arg3 = nullptr,
	                            const char* arg4 = nullptr, const char* arg5 = nullptr,
	                            const char* arg6 = nullptr) const;
	// The same, typed, read in place without a copy of the value.
	kuSWFScriptObject* GetNestedObj(const char* arg1, const char* arg2 = nullptr, const char* arg3 = nullptr,
	                                const char* arg4 = nullptr, const char* arg5 = nullptr,
	                                const char* arg6 = nullptr) const;
	kuSWFSpriteInstance* GetNestedSprite(const char* arg1, const char* arg2 = nullptr, const char* arg3 = nullptr,
	                                     const char* arg4 = nullptr, const char* arg5 = nullptr,
	                                     const char* arg6 = nullptr) const;
	kuSWFTextInstance* GetNestedText(const char* arg1, const char* arg2 = nullptr, const char* arg3 = nullptr,
	                                 const char* arg4 = nullptr, const char* arg5 = nullptr,
	                                 const char* arg6 = nullptr) const;

	// Writes through a native binding, else to the stored value unless it is
	// read-only. On an array, numeric names and indexes raise "length", and a
	// write to "length" removes the elements at and above it.
	void Set(const char* name, const kuSWFScriptVar& value) { Set(name, NameSum(name), value); }
	// The same with the name's NameSum worked out by the caller.
	void Set(const char* name, unsigned int sum, const kuSWFScriptVar& value);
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
	// That sum, whole; four bytes a step, and worked out when compiling for a literal name.
	static constexpr unsigned int NameSum(const char* name) { return kuSWFNameSum(name); }
	// The sums of the names the runtime itself writes on every call and array write.
	static constexpr unsigned int SUM_THIS = kuSWFNameSum("this");
	static constexpr unsigned int SUM_ARGUMENTS = kuSWFNameSum("arguments");
	static constexpr unsigned int SUM_SUPER = kuSWFNameSum("super");
	static constexpr unsigned int SUM_LENGTH = kuSWFNameSum("length");
	static constexpr unsigned int SUM_ONLOAD = kuSWFNameSum("onLoad");
	// The name as an index: atoi, and -1 for a name that is not exactly "0" but reads as 0.
	static int NameIndex(const char* name);

private:
	static std::atomic<uint32_t> onLoadChanges;

	int refCount = 1;
	bool noAutoDelete = false;
	kuList<swfNamedVar_t, TAG_SWF> variables;
	int variablesHash[NUM_HASH_CHAINS];
	// A bit for each own record's name sum, bits 4 to 11 of it: a name whose bit is clear has no own record, and
	// its chain is not walked. A bit stays until the chains are emptied or rebuilt.
	uint64_t sumBits[4];
	bool MayHold(unsigned int sum) const {
		const unsigned int bit = (sum >> 4) & 255;
		return ((sumBits[bit >> 6] >> (bit & 63)) & 1) != 0;
	}
	void NoteSum(unsigned int sum) {
		const unsigned int bit = (sum >> 4) & 255;
		sumBits[bit >> 6] |= uint64_t{1} << (bit & 63);
	}
	void ClearChains() {
		// every head -1: all bits set
		memset(variablesHash, 0xFF, sizeof(variablesHash));
		memset(sumBits, 0, sizeof(sumBits));
	}
	// Set once a record's name reads as an index without being that index written plainly ("07", "5a"): until
	// then the record of an index is the one named by its digits, found through the chains.
	bool oddIndexNames = false;
	// The highest index of an own record, -1 for none: an index above it has no record, unsearched.
	int maxIndex = -1;
	// Where the own "length" record was last found; checked before it is used, since records move.
	int lengthRecord = -1;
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
	// The same in place: the stored value itself, or the native's made in spare; spare (undefined) for no record.
	const kuSWFScriptVar& Peek(const swfNamedVar_t* record, kuSWFScriptVar& spare) const {
		if (record == nullptr) {
			return spare;
		}
		if (record->native != nullptr) {
			spare = record->native->Get(const_cast<kuSWFScriptObject*>(this));
			return spare;
		}
		return record->value;
	}
	swfNamedVar_t* Create(const char* name, int index, unsigned int sum);
	// The value at the end of a nested path (up to six names, the first null ends it) in place: a stored value,
	// or a native's in one of the spares; an undefined spare when a step is missing or not an object.
	const kuSWFScriptVar& PeekNested(const char* const (&names)[6], kuSWFScriptVar (&spare)[2]) const;
	// The first own record of the index, or null.
	swfNamedVar_t* FindIndex(int index) const;
	void RebuildChains();
	// "length" to n on an array: drops the elements at and above n.
	void TruncateArray(int n);
	// The own "length" record, else as GetVariable("length", true): what an array write raises.
	swfNamedVar_t* LengthRecord();
	// Sets "length" to index + 1 when index is at or past it.
	void RaiseLength(int index);
	void Assign(swfNamedVar_t* record, const kuSWFScriptVar& value);
};

#endif
