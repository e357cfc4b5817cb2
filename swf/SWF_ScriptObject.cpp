// Script objects: the property table and its chains, prototypes, arrays,
// native bindings, the primitive value and the console print-out.

#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include "kulib/CVar.h"
#include "kulib/Lib.h"
#include "swf/SWF.h"

std::atomic<uint32_t> kuSWFScriptObject::onLoadChanges{0};

kuSWFScriptObject::kuSWFScriptObject() : variables(16) {
	ClearChains();
	data.sprite = nullptr;
}

kuSWFScriptObject::~kuSWFScriptObject() {
	if (prototype != nullptr) {
		prototype->Release();
	}
	variables.Clear();
}

kuSWFScriptObject* kuSWFScriptObject::Alloc() {
	void* block = Mem_Alloc16(sizeof(kuSWFScriptObject), TAG_SWF);
	if (block == nullptr) {
		Mem_OutOfMemory("kuSWFScriptObject::Alloc", sizeof(kuSWFScriptObject));
	}
	return new (block) kuSWFScriptObject();
}

void kuSWFScriptObject::Release() {
	if (--refCount == 0 && !noAutoDelete) {
		this->~kuSWFScriptObject();
		Mem_Free16(this);
	}
}

void kuSWFScriptObject::Clear() {
	variables.Clear();
	variables.SetGranularity(16);
	oddIndexNames = false;
	maxIndex = -1;
	ClearChains();
}

void kuSWFScriptObject::ClearKeepStorage() {
	// the values go now: records past the count would otherwise hold their references
	for (swfNamedVar_t& record : variables) {
		record.value.Free();
		record.native = nullptr;
	}
	variables.SetNum(0);
	oddIndexNames = false;
	maxIndex = -1;
	ClearChains();
}

void kuSWFScriptObject::SetPrototype(kuSWFScriptObject* object) {
	if (object != nullptr) {
		object->AddRef();
		if (object->HasProperty("onLoad", SUM_ONLOAD)) {
			onLoadChanges.fetch_add(1, std::memory_order_relaxed);
		}
	}
	if (prototype != nullptr) {
		prototype->Release();
	}
	prototype = object;
}

void kuSWFScriptObject::MakeArray() {
	objectType = SWF_OBJECT_ARRAY;
	LengthRecord()->value.SetInteger(0);
}

// ---- names

namespace {

// A name that starts with a letter reads as 0 to atoi and is not "0": no index, without reading it.
bool StartsWithLetter(const char* name) {
	return static_cast<unsigned int>((name[0] | 0x20) - 'a') < 26u;
}

}  // namespace

int kuSWFScriptObject::NameIndex(const char* name) {
	if (StartsWithLetter(name)) {
		return -1;
	}
	const int index = atoi(name);
	if (index == 0 && !(name[0] == '0' && name[1] == '\0')) {
		return -1;
	}
	return index;
}

// ---- lookup

const kuSWFScriptObject::swfNamedVar_t* kuSWFScriptObject::Find(const char* name, unsigned int sum) const {
	for (const kuSWFScriptObject* object = this; object != nullptr; object = object->prototype) {
		if (!object->MayHold(sum)) {
			continue;
		}
		const swfNamedVar_t* records = object->variables.Ptr();
		for (int i = object->variablesHash[sum & (NUM_HASH_CHAINS - 1)]; i >= 0; i = records[i].hashNext) {
			if (records[i].nameSum == sum && strcmp(records[i].name.c_str(), name) == 0) {
				return &records[i];
			}
		}
	}
	return nullptr;
}

namespace {

// The index written plainly: its digits, no sign, no leading zero.
const char* IndexName(int index, char (&text)[16]) {
	char* p = text + sizeof(text) - 1;
	*p = '\0';
	unsigned int n = static_cast<unsigned int>(index);
	do {
		*--p = static_cast<char>('0' + n % 10);
		n /= 10;
	} while (n != 0);
	return p;
}

}  // namespace

kuSWFScriptObject::swfNamedVar_t* kuSWFScriptObject::Create(const char* name, int index, unsigned int sum) {
	if (sum == SUM_ONLOAD && kuStr::Cmp(name, "onLoad") == 0) {
		onLoadChanges.fetch_add(1, std::memory_order_relaxed);
	}
	if (index >= 0 && !oddIndexNames) {
		char text[16];
		oddIndexNames = strcmp(IndexName(index, text), name) != 0;
	}
	maxIndex = index > maxIndex ? index : maxIndex;
	// 16 records at first, then doubling: an object that only grows must not copy its records every 16
	if (variables.Num() == variables.NumAllocated() && variables.Num() > variables.GetGranularity()) {
		variables.SetGranularity(variables.Num());
	}
	swfNamedVar_t& record = variables.Alloc();
	record.index = index;
	// a slot kept from an earlier use often held this very name (a pooled clip's children, a call's "this"):
	// its text stays
	if (record.nameSum != sum || strcmp(record.name.c_str(), name) != 0) {
		record.name = name;
	}
	record.value.Free();
	record.native = nullptr;
	record.flags = 0;
	record.nameSum = sum;
	const int chain = static_cast<int>(record.nameSum & (NUM_HASH_CHAINS - 1));
	record.hashNext = variablesHash[chain];
	variablesHash[chain] = variables.Num() - 1;
	NoteSum(sum);
	return &record;
}

kuSWFScriptObject::swfNamedVar_t* kuSWFScriptObject::GetVariable(const char* name, unsigned int sum, bool create) {
	swfNamedVar_t* records = variables.Ptr();
	const int head = MayHold(sum) ? variablesHash[sum & (NUM_HASH_CHAINS - 1)] : -1;
	for (int i = head; i >= 0; i = records[i].hashNext) {
		// names that agree in their sums are nearly always the same name: compared whole at once
		if (records[i].nameSum == sum && strcmp(records[i].name.c_str(), name) == 0) {
			return &records[i];
		}
	}
	if (prototype != nullptr) {
		// a record of the prototype's, own or inherited: written through only when it is a native
		swfNamedVar_t* inherited = const_cast<swfNamedVar_t*>(prototype->Find(name, sum));
		// writes to an inherited native go to the native
		if (inherited != nullptr && (!create || inherited->native != nullptr)) {
			return inherited;
		}
	}
	if (!create) {
		return nullptr;
	}
	return Create(name, NameIndex(name), sum);
}

kuSWFScriptObject::swfNamedVar_t* kuSWFScriptObject::FindIndex(int index) const {
	if (index > maxIndex) {
		return nullptr;
	}
	swfNamedVar_t* records = const_cast<swfNamedVar_t*>(variables.Ptr());
	if (index < 0 || oddIndexNames) {
		for (int i = 0; i < variables.Num(); i++) {
			if (records[i].index == index) {
				return &records[i];
			}
		}
		return nullptr;
	}
	// names are unique: the record named by the digits is the only one of the index, where a walk of every
	// record made an array built element by element cost its length squared; an array's elements mostly lie
	// in order after its "length", where they are found without a walk
	if (index < variables.Num() - 1 && records[index + 1].index == index) {
		return &records[index + 1];
	}
	if (index < variables.Num() && records[index].index == index) {
		return &records[index];
	}
	char text[16];
	const char* name = IndexName(index, text);
	const unsigned int sum = NameSum(name);
	for (int i = variablesHash[sum & (NUM_HASH_CHAINS - 1)]; i >= 0; i = records[i].hashNext) {
		if (records[i].nameSum == sum && strcmp(records[i].name.c_str(), name) == 0) {
			return &records[i];
		}
	}
	return nullptr;
}

kuSWFScriptObject::swfNamedVar_t* kuSWFScriptObject::GetVariable(int index, bool create) {
	swfNamedVar_t* record = FindIndex(index);
	if (record != nullptr || !create) {
		return record;
	}
	char text[16];
	const char* name = IndexName(index, text);
	return Create(name, index, NameSum(name));
}

kuSWFScriptVar kuSWFScriptObject::Read(const swfNamedVar_t* record) const {
	if (record == nullptr) {
		return kuSWFScriptVar();
	}
	if (record->native != nullptr) {
		return record->native->Get(const_cast<kuSWFScriptObject*>(this));
	}
	return record->value;
}

bool kuSWFScriptObject::HasProperty(const char* name) const {
	return Find(name) != nullptr;
}

bool kuSWFScriptObject::HasOwnProperty(const char* name, unsigned int sum) const {
	const swfNamedVar_t* records = variables.Ptr();
	for (int i = variablesHash[sum & (NUM_HASH_CHAINS - 1)]; i >= 0; i = records[i].hashNext) {
		if (records[i].nameSum == sum && strcmp(records[i].name.c_str(), name) == 0) {
			return true;
		}
	}
	return false;
}

bool kuSWFScriptObject::HasValidProperty(const char* name) const {
	const swfNamedVar_t* record = Find(name);
	if (record == nullptr) {
		return false;
	}
	kuSWFScriptVar spare;
	const kuSWFScriptVar& v = Peek(record, spare);
	return !v.IsNull() && !v.IsUndefined();
}

kuSWFScriptVar kuSWFScriptObject::Get(const char* name) const {
	return Read(Find(name));
}

kuSWFScriptVar kuSWFScriptObject::Get(int index) const {
	return Read(FindIndex(index));
}

const kuSWFScriptVar& kuSWFScriptObject::PeekNested(const char* const (&names)[6], kuSWFScriptVar (&spare)[2]) const {
	const kuSWFScriptObject* object = this;
	for (int i = 0; i < 6 && names[i] != nullptr; i++) {
		const swfNamedVar_t* record = object->Find(names[i]);
		if (record == nullptr) {
			break;
		}
		// a native's value goes to a spare of its own, which holds its object through the next step
		kuSWFScriptVar& own = spare[i & 1];
		const kuSWFScriptVar& v = object->Peek(record, own);
		if (i == 5 || names[i + 1] == nullptr) {
			return v;
		}
		if (!v.IsObject()) {
			break;
		}
		// read in place: the object stays held by the property, or by the spare
		object = v.GetObject();
	}
	// the value of the step before, if any, goes with the spare: nothing reads it again
	spare[0].Free();
	return spare[0];
}

kuSWFScriptVar kuSWFScriptObject::GetNestedVar(const char* arg1, const char* arg2, const char* arg3, const char* arg4,
                                               const char* arg5, const char* arg6) const {
	const char* const names[6] = {arg1, arg2, arg3, arg4, arg5, arg6};
	kuSWFScriptVar spare[2];
	return PeekNested(names, spare);
}

kuSWFScriptObject* kuSWFScriptObject::GetNestedObj(const char* arg1, const char* arg2, const char* arg3,
                                                   const char* arg4, const char* arg5, const char* arg6) const {
	const char* const names[6] = {arg1, arg2, arg3, arg4, arg5, arg6};
	kuSWFScriptVar spare[2];
	return PeekNested(names, spare).GetObject();
}

kuSWFSpriteInstance* kuSWFScriptObject::GetNestedSprite(const char* arg1, const char* arg2, const char* arg3,
                                                        const char* arg4, const char* arg5, const char* arg6) const {
	const char* const names[6] = {arg1, arg2, arg3, arg4, arg5, arg6};
	kuSWFScriptVar spare[2];
	return PeekNested(names, spare).ToSprite();
}

kuSWFTextInstance* kuSWFScriptObject::GetNestedText(const char* arg1, const char* arg2, const char* arg3,
                                                    const char* arg4, const char* arg5, const char* arg6) const {
	const char* const names[6] = {arg1, arg2, arg3, arg4, arg5, arg6};
	kuSWFScriptVar spare[2];
	return PeekNested(names, spare).ToText();
}

// ---- writing

void kuSWFScriptObject::Assign(swfNamedVar_t* record, const kuSWFScriptVar& value) {
	if (record->native != nullptr) {
		record->native->Set(this, value);
	} else if ((record->flags & PF_READONLY) == 0) {
		record->value = value;
	}
}

kuSWFScriptObject::swfNamedVar_t* kuSWFScriptObject::LengthRecord() {
	swfNamedVar_t* records = variables.Ptr();
	const auto isLength = [](const swfNamedVar_t& r) {
		return r.nameSum == SUM_LENGTH && strcmp(r.name.c_str(), "length") == 0;
	};
	if (lengthRecord >= 0 && lengthRecord < variables.Num() && isLength(records[lengthRecord])) {
		return &records[lengthRecord];
	}
	for (int i = variablesHash[SUM_LENGTH & (NUM_HASH_CHAINS - 1)]; i >= 0; i = records[i].hashNext) {
		if (isLength(records[i])) {
			lengthRecord = i;
			return &records[i];
		}
	}
	// an inherited native, or a new record, at the head of its chain for the next time
	return GetVariable("length", SUM_LENGTH, true);
}

void kuSWFScriptObject::RaiseLength(int index) {
	swfNamedVar_t* length = LengthRecord();
	if (index >= length->value.ToInteger()) {
		length->value.SetInteger(index + 1);
	}
}

void kuSWFScriptObject::TruncateArray(int n) {
	for (int i = 0; i < variables.Num();) {
		if (variables[i].index < n) {
			i++;
			continue;
		}
		// the last record takes the place and is examined next
		const int last = variables.Num() - 1;
		if (i != last) {
			variables[i] = variables[last];
		}
		// what the vacated slot holds goes now, not when the slot is reused
		variables[last].value.Free();
		variables[last].name.Clear();
		variables[last].native = nullptr;
		variables.SetNum(last);
	}
	RebuildChains();
}

void kuSWFScriptObject::RebuildChains() {
	ClearChains();
	oddIndexNames = false;
	maxIndex = -1;
	for (int i = 0; i < variables.Num(); i++) {
		maxIndex = variables[i].index > maxIndex ? variables[i].index : maxIndex;
		if (variables[i].index >= 0 && !oddIndexNames) {
			char text[16];
			oddIndexNames = strcmp(IndexName(variables[i].index, text), variables[i].name.c_str()) != 0;
		}
		variables[i].nameSum = NameSum(variables[i].name.c_str());
		const int chain = static_cast<int>(variables[i].nameSum & (NUM_HASH_CHAINS - 1));
		variables[i].hashNext = variablesHash[chain];
		variablesHash[chain] = i;
		NoteSum(variables[i].nameSum);
	}
}

void kuSWFScriptObject::SetRecords(const kuList<swfNamedVar_t, TAG_SWF>& records) {
	// the records let go of may hold the last reference to this object
	AddRef();
	{
		// the records held now go once the copy stands in their place, handed over rather than copied
		kuList<swfNamedVar_t, TAG_SWF> old;
		if (&records != &variables) {
			old = std::move(variables);
			variables = records;
		}
		RebuildChains();
		onLoadChanges.fetch_add(1, std::memory_order_relaxed);
	}
	Release();
}

void kuSWFScriptObject::Set(const char* name, unsigned int sum, const kuSWFScriptVar& value) {
	if (objectType == SWF_OBJECT_ARRAY) {
		if (sum == SUM_LENGTH && kuStr::Cmp(name, "length") == 0) {
			TruncateArray(value.ToInteger());
		} else if (!StartsWithLetter(name)) {
			const int index = atoi(name);
			if (index > 0 || (name[0] == '0' && name[1] == '\0')) {
				RaiseLength(index);
			}
		}
	}
	Assign(GetVariable(name, sum, true), value);
}

int kuSWFScriptObject::SetKnown(int record, const char* name, const kuSWFScriptVar& value) {
	if (objectType == SWF_OBJECT_ARRAY) {
		Set(name, value);
		return -1;
	}
	swfNamedVar_t* records = variables.Ptr();
	// own names are unique: the record that holds the name is the one the search would find
	swfNamedVar_t* found = record >= 0 && record < variables.Num() && strcmp(records[record].name.c_str(), name) == 0
	                           ? &records[record]
	                           : GetVariable(name, true);
	records = variables.Ptr();
	const bool own = found >= records && found < records + variables.Num();
	const int written = own ? static_cast<int>(found - records) : -1;
	Assign(found, value);
	return written;
}

void kuSWFScriptObject::Set(int index, const kuSWFScriptVar& value) {
	if (index < 0) {
		kuLib::PrintfIf(swf_debug.GetInteger() != 0, "SWF: Trying to set a negative array index.\n");
		return;
	}
	if (objectType == SWF_OBJECT_ARRAY) {
		RaiseLength(index);
	}
	Assign(GetVariable(index, true), value);
}

void kuSWFScriptObject::SetNative(const char* name, kuSWFScriptNativeVariable* native) {
	swfNamedVar_t* record = GetVariable(name, true);
	record->native = native;
	record->flags = native != nullptr && native->IsReadOnly() ? PF_READONLY : 0;
}

// ---- primitive value and print-out

kuSWFScriptVar kuSWFScriptObject::DefaultValue(bool stringFirst) {
	const char* const order[2] = {stringFirst ? "toString" : "valueOf", stringFirst ? "valueOf" : "toString"};
	for (const char* name : order) {
		const kuSWFScriptVar method = Get(name);
		if (!method.IsFunction()) {
			continue;
		}
		kuSWFScriptVar result = method.GetFunction()->Call(this, kuSWFParmList());
		if (!result.IsFunction() && !result.IsObject()) {
			return result;
		}
	}
	const bool address = swf_debugShowAddress.GetBool();
	switch (objectType) {
		case SWF_OBJECT_SPRITE:
			if (data.sprite == nullptr) {
				return "[NULL]";
			}
			if (data.sprite->parent == nullptr) {
				return "[_root]";
			}
			return va("[%s]", data.sprite->name.c_str());
		case SWF_OBJECT_TEXT:
			return address ? va("[edittext:%p]", static_cast<void*>(this)) : "[edittext]";
		case SWF_OBJECT_ARRAY:
			return address ? va("[array:%p]", static_cast<void*>(this)) : "[array]";
		case SWF_OBJECT_OBJECT:
			return address ? va("[object:%p]", static_cast<void*>(this)) : "[object]";
		default:
			return "[unknown]";
	}
}

void kuSWFScriptObject::PrintToConsole() const {
	if (variables.Num() == 0) {
		kuLib::Printf("No subelements\n");
		return;
	}
	kuLib::Printf("%d subelements:\n", variables.Num());
	int width = 0;
	for (const swfNamedVar_t& record : variables) {
		width = record.name.Length() > width ? record.name.Length() : width;
	}
	// the conversions below may use va too: keep the format apart
	const kuStr format = va("%%-%ds %%-10s %%-s\n", width + 2);
	kuLib::Printf(format.c_str(), "Name", "Type", "Value");
	kuLib::Printf("%s\n", "------------------------------------------------------------");
	for (const swfNamedVar_t& record : variables) {
		const kuStr text = record.value.ToString();
		kuLib::Printf(format.c_str(), record.name.c_str(), record.value.TypeOf(), text.c_str());
	}
}
