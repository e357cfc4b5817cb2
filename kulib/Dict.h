#ifndef KULIB_DICT_H
#define KULIB_DICT_H

// kuDict: ordered key/value text pairs. Keys are unique without regard to
// case (only "A"-"Z" fold) and keep the spelling that first set them; values
// are kept and compared exactly. Every key lives in kuDict::globalKeys and
// every value in kuDict::globalValues, so copies share text and cost pointers
// and user counts. The pair list and hash index allocate on the first Set
// (tag TAG_KULIB_LIST, growth 16). A dictionary belongs to one thread at a
// time; the shared pools lock themselves, so dictionaries on different
// threads may be used at once.

#include <cstddef>

#include "kulib/StrPool.h"
#include "kulib/containers/HashIndex.h"
#include "kulib/containers/List.h"

class kuVec2;
class kuVec3;
class kuVec4;
class kuAngles;
class kuMat3;
class kuRandom;
class kuParser;
class kuFile;
class kuSerializer;
class kuCmdArgs;

// One pair: entries of the two global pools.
class kuKeyValue {
	friend class kuDict;

public:
	kuKeyValue() : key(nullptr), value(nullptr) {}

	const kuStr& GetKey() const { return *key; }
	const kuStr& GetValue() const { return *value; }
	// Bytes of the pair record, its two entries and their texts.
	size_t Allocated() const { return sizeof(*this) + 2 * sizeof(kuPoolStr) + key->Allocated() + value->Allocated(); }
	bool operator==(const kuKeyValue& kv) const { return key == kv.key && value == kv.value; }

private:
	const kuPoolStr* key;
	const kuPoolStr* value;
};

class kuDict {
public:
	kuDict();
	kuDict(const kuDict& other);
	// Takes other's pairs and index as they stand, leaving other empty: sorting or shifting records that hold
	// dictionaries copied every pair and its index at each step.
	kuDict(kuDict&& other) noexcept;
	~kuDict();

	// An exact copy: the same pairs in the same order.
	kuDict& operator=(const kuDict& other);
	// This dictionary's pairs go; other's are taken whole, and other is left empty.
	kuDict& operator=(kuDict&& other) noexcept;
	// Merges: other's keys are set here (new ones appended in other's order).
	void Copy(const kuDict& other);
	// Appends other's pairs whose keys are missing here.
	void SetDefaults(const kuDict* other);
	// Moves other's pairs here and leaves other empty.
	void TransferKeyValues(kuDict& other);
	// Releases every pair and frees the storage.
	void Clear();
	// Every pair as "key = value".
	void Print() const;
	size_t Allocated() const;
	size_t Size() const { return sizeof(*this) + Allocated(); }
	// CRC-32 over the pairs in case-free key order: independent of insertion order.
	int Checksum() const;

	// A null or empty key is ignored; value must not be null.
	void Set(const char* key, const char* value);
	void SetFloat(const char* key, float val);
	void SetInt(const char* key, int val);
	void SetBool(const char* key, bool val);

	// Value forms: the converted value, or of the default when the key is missing.
	const char* GetString(const char* key, const char* defaultString = "") const;
	float GetFloat(const char* key, const char* defaultString = "0") const;
	int GetInt(const char* key, const char* defaultString = "0") const;
	bool GetBool(const char* key, const char* defaultString = "0") const;
	kuVec3 GetVector(const char* key, const char* defaultString = nullptr) const;
	kuVec2 GetVec2(const char* key, const char* defaultString = nullptr) const;
	kuVec4 GetVec4(const char* key, const char* defaultString = nullptr) const;
	kuAngles GetAngles(const char* key, const char* defaultString = nullptr) const;
	kuMat3 GetMatrix(const char* key, const char* defaultString = nullptr) const;

	// Found-flag forms: true when the key is present; out gets the value's (or
	// the default's) conversion either way. Vector texts are read like sscanf
	// "%f %f ...": elements without a number keep 0 (the identity for matrices).
	bool GetString(const char* key, const char* defaultString, const char** out) const;
	bool GetString(const char* key, const char* defaultString, kuStr& out) const;
	bool GetFloat(const char* key, const char* defaultString, float& out) const;
	bool GetInt(const char* key, const char* defaultString, int& out) const;
	bool GetBool(const char* key, const char* defaultString, bool& out) const;
	bool GetFloat(const char* key, float defaultFloat, float& out) const;
	bool GetInt(const char* key, int defaultInt, int& out) const;
	bool GetBool(const char* key, bool defaultBool, bool& out) const;
	bool GetVector(const char* key, const char* defaultString, kuVec3& out) const;
	bool GetVec2(const char* key, const char* defaultString, kuVec2& out) const;
	bool GetVec4(const char* key, const char* defaultString, kuVec4& out) const;
	bool GetAngles(const char* key, const char* defaultString, kuAngles& out) const;
	bool GetMatrix(const char* key, const char* defaultString, kuMat3& out) const;

	int GetNumKeyVals() const { return args.Num(); }
	// index must be valid.
	const kuKeyValue* GetKeyVal(int index) const { return &args[index]; }
	// Case-free look-up; null (and a developer warning for an empty key) when absent.
	const kuKeyValue* FindKey(const char* key) const;
	int FindKeyIndex(const char* key) const;
	// Removes the pair of key, if any; its followers move down.
	void Delete(const char* key);
	// The next pair after lastMatch (null: from the start) whose key begins with prefix.
	const kuKeyValue* MatchPrefix(const char* prefix, const kuKeyValue* lastMatch = nullptr) const;
	// The value of a random pair whose key begins with prefix, or "" (random untouched).
	const char* RandomPrefix(const char* prefix, kuRandom& random) const;

	// A braced list of "key" value pairs; false when a key came twice or the text ended early.
	bool Parse(kuParser& parser);

	// Binary form: a little-endian count, then key and value texts with their terminators.
	void WriteToFileHandle(kuFile* f) const;
	// Clears, then reads the binary form; a short or corrupt file is an error.
	void ReadFromFileHandle(kuFile* f);
	// INI form: plain keys first, then "[section]" groups of the keys' folder parts.
	void WriteToIniFile(kuFile* f) const;
	// False when the file cannot be read or a line breaks the grammar.
	bool ReadFromIniFile(kuFile* f);
	// A packed count and the key and value strings, in the serializer's direction.
	void Serialize(kuSerializer& ser);

	// Library start and stop of the shared pools.
	static void Init();
	static void Shutdown();

	static void ShowMemoryUsage_f(const kuCmdArgs& args);
	static void ListKeys_f(const kuCmdArgs& args);
	static void ListValues_f(const kuCmdArgs& args);

	static kuStrPool globalKeys;
	static kuStrPool globalValues;

private:
	int FindIndex(const char* key) const;
	void AppendPair(const kuPoolStr* key, const kuPoolStr* value);

	kuList<kuKeyValue> args;
	kuHashIndex argHash;
};

// Orders pairs by Cmp of their keys.
int KeyCompare(const kuKeyValue* a, const kuKeyValue* b);

#endif
