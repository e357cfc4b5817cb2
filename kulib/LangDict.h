#ifndef KULIB_LANGDICT_H
#define KULIB_LANGDICT_H

// Localised texts. A language file maps string identifiers ("#str_..." keys,
// letter case ignored) to the texts of one language. kuLangDict holds such a
// mapping, reads and writes the file form and resolves identifiers whose text
// is another identifier (two look-ups at most). kuLocalization reaches the one
// active dictionary of the game; kuStrId is an index into it.
// Pairs are never removed: deleting or clearing drops only the value, so
// indices stay valid across a reload. Not thread-safe.

#include <cstdint>

#include "kulib/Str.h"
#include "kulib/containers/DynamicBlockAlloc.h"
#include "kulib/containers/HashIndex.h"
#include "kulib/containers/List.h"

class kuStrId;

// One pair; both texts live in the dictionary's block allocator.
class kuLangKeyValue {
public:
	char* key = nullptr;
	char* value = nullptr;  // null after the value was deleted or cleared
};

class kuLangDict {
public:
	static const char* KEY_PREFIX;  // "#str_"
	static const int KEY_PREFIX_LEN = sizeof("#str_") - 1;

	kuLangDict();
	~kuLangDict();

	// Adds the pairs of a language file held in memory (it need not be zero-terminated).
	// False only for a null buffer or a length below 1; a malformed file is a fatal error.
	bool Load(const byte* buffer, const int bufferLen, const char* name);
	// Writes the language file under the folder of "fs_savepath"; a warning and false on failure.
	// A pair whose key or value is not valid UTF-8 is left out with a warning (and false), since
	// the file is marked as UTF-8 and would not load.
	bool Save(const char* fileName);
	// Drops every value; keys and pairs stay.
	void Clear();

	// -1 when missing or null.
	int FindStringIndex(const char* str) const;
	// The localised text, following one redirection; null when missing.
	const char* FindString(const char* str) const;
	// The same with the caller's depth counter, one more per look-up.
	const char* FindString_r(const char* str, int& depth) const;
	// FindString, or str itself when that gives null.
	const char* GetString(const char* str) const;

	// Stores val under a new generated identifier; returns the identifier as stored.
	const char* AddString(const char* val);
	// Sets the value of an existing key, or adds the pair (val may be null only for a new key).
	// A key holding a double quote cannot be saved: it is refused with a warning.
	void AddKeyVal(const char* key, const char* val);
	// False when the key is missing.
	bool SetString(const char* key, const char* val);
	// Drops the value; the pair stays. False when missing or out of range.
	bool DeleteString(const char* key);
	bool DeleteString(const int idx);
	// False when the old key is missing, the new key already names another pair or holds a
	// double quote.
	bool RenameStringKey(const char* oldKey, const char* newKey);

	int GetNumKeyVals() const { return keyVals.Num(); }
	// No range check.
	const kuLangKeyValue* GetKeyVal(int i) const { return &keyVals[i]; }

	// The first five characters are "#str_", letter case ignored.
	static bool IsStringId(const char* str);

	const char* GetLocalizedString(const kuStrId& strId) const;

private:
	kuDynamicBlockAlloc<char, 100 * 1024, 16, TAG_BLOCKALLOC> blockAlloc;
	kuList<kuLangKeyValue, TAG_KULIB_LIST> keyVals;
	kuHashIndex hash;

	char* CopyText(const char* text);
	const char* Lookup(const char* str) const;

	kuLangDict(const kuLangDict&) = delete;
	kuLangDict& operator=(const kuLangDict&) = delete;
};

// Static access to the active dictionary.
class kuLocalization {
public:
	// The localised text, or inString itself.
	static const char* GetString(const char* inString);
	// Null when missing.
	static const char* FindString(const char* inString);
	static void ClearDictionary();
	static bool LoadDictionary(const byte* data, int dataLen, const char* fileName);
	// UTF8_PURE_ASCII or UTF8_ENCODED_BOM; any other encoding is a fatal error naming the file.
	static utf8Encoding_t VerifyUTF8(const uint8_t* buffer, const int bufferLen, const char* name);

	static kuLangDict languageDict;
};

// A handle of a string identifier: its index in kuLocalization::languageDict.
class kuStrId {
public:
	kuStrId() : index(-1) {}
	explicit kuStrId(const char* key) : index(-1) { Set(key); }

	// The handle of a dictionary index, as values that store the index hold it.
	static kuStrId FromIndex(int index) {
		kuStrId id;
		id.index = index;
		return id;
	}
	// Binds to the key's index; -1 (with a warning for an unknown key) when not found.
	void Set(const char* key);
	// "" when unbound.
	const char* GetKey() const;
	// The value, or the key when it has none; "" when unbound. No redirection.
	const char* GetLocalizedString() const;
	int GetIndex() const { return index; }

private:
	int index;

	friend class kuLangDict;
	const char* LocalizedIn(const kuLangDict& dict) const;
};

#endif
