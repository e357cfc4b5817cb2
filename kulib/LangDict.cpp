/*
 * Keeps pairs of identifier and text in a list, with a hash index over the keys and a block
 * allocator that owns the texts. Load scans a file in memory and passes each pair to AddKeyVal,
 * which replaces the value of a known key or appends a new pair; Save writes the pairs that have a
 * value, escaped in the form Load reads. Look-ups go through FindStringIndex, and FindString adds
 * one redirection on top. A pair keeps its place in the list for good, which is what lets kuStrId
 * be a bare index into languageDict.
 */
#include "kulib/LangDict.h"

#include <cstring>

#include "kulib/CVar.h"
#include "kulib/CmdArgs.h"
#include "kulib/CmdSystem.h"
#include "kulib/FileSystem.h"
#include "sys/Sys.h"

const char* kuLangDict::KEY_PREFIX = "#str_";

kuLangDict kuLocalization::languageDict;

kuCVar lang_maskLocalizedStrings(
    "lang_maskLocalizedStrings", "0", CVAR_BOOL,
    "Masks all localized strings to help debugging.  When set will replace strings with an equal length of W's "
    "and ending in an X.  Note: The masking occurs at string table load time.",
    kuCmdSystem::ArgCompletion_Boolean);

namespace {

// Counts look-ups, not redirections: one for the key itself and one for a text that is again an
// identifier.
const int MAX_REDIRECTION_DEPTH = 2;

// Bytes that follow a lead byte of 0xC0 or above.
int TrailingBytes(uint8_t lead) {
	// Tested from the longest form down, so the first match is the right one: 0xF0 gives 3, 0xE2
	// gives 2 and 0xC3 gives 1.
	if (lead >= 0xFC) {
		return 5;
	}
	if (lead >= 0xF8) {
		return 4;
	}
	if (lead >= 0xF0) {
		return 3;
	}
	if (lead >= 0xE0) {
		return 2;
	}
	return 1;
}

// Reads one character of a language file at i, never past the buffer: one
// byte in plain ASCII (which allows none above 127), one code point in UTF-8.
uint32_t ReadFileChar(const byte* buffer, const int bufferLen, int& i, bool utf8, const char* name) {
	if (!utf8) {
		const uint8_t c = buffer[i++];
		if (c > 127) {
			kuLib::FatalError("Language file %s is supposed to be plain ASCII, but has byte values > 127!", name);
		}
		return c;
	}
	// the encoding check stops at a zero byte, so bytes past one are unchecked
	if (buffer[i] >= 0xC0 && static_cast<int64_t>(i) + TrailingBytes(buffer[i]) >= bufferLen) {
		// In a 12-byte buffer a lead byte of 0xE2 at index 10 needs bytes 11 and 12; 10 + 2
		// reaches 12, so it is refused before UTF8Char can read past the end.
		kuLib::FatalError("Language file %s is marked as UTF-8 but has invalid encoding.", name);
	}
	return kuStr::UTF8Char(reinterpret_cast<const uint8_t*>(buffer), i);
}

// Keys are saved between quotes without escapes, so a key holding a quote would
// come back as another key with a garbled value.
bool KeyFitsFile(const char* key, const char* caller) {
	if (strchr(key, '"') == nullptr) {
		return true;
	}
	kuLib::Warning("%s: key '%s' holds a double quote, which a language file cannot keep", caller, key);
	return false;
}

bool IsUTF8Text(const char* text) {
	utf8Encoding_t encoding;
	return kuStr::IsValidUTF8(text, static_cast<int>(strlen(text)), encoding);
}

}  // namespace

// ---- kuLangDict -------------------------------------------------------------

kuLangDict::kuLangDict() : keyVals(16), hash(4096, 4096) {}

kuLangDict::~kuLangDict() {
	for (int i = 0; i < keyVals.Num(); i++) {
		blockAlloc.Free(keyVals[i].value);
		keyVals[i].value = nullptr;
	}
	hash.Free();
	keyVals.Clear();
	// the block allocator goes last, with every key text in it
}

// The copy belongs to the dictionary and goes back through blockAlloc.Free. Null never reaches the
// caller, since Mem_OutOfMemory does not return.
char* kuLangDict::CopyText(const char* text) {
	const int length = static_cast<int>(strlen(text));
	char* copy = blockAlloc.Alloc(length + 1);
	if (copy == nullptr) {
		// a pair dropped here would vanish from the file without a word
		Mem_OutOfMemory("kuLangDict", static_cast<uint64_t>(length) + 1);
	}
	kuStr::Copynz(copy, text, length + 1);
	return copy;
}

bool kuLangDict::IsStringId(const char* str) {
	return str != nullptr && kuStr::Icmpn(str, KEY_PREFIX, KEY_PREFIX_LEN) == 0;
}

int kuLangDict::FindStringIndex(const char* str) const {
	if (str == nullptr) {
		return -1;
	}
	// The hash picks the chain and Icmp decides, since different keys can share a chain. IHash has
	// to treat letter case as Icmp does, or a key written in another case would be sought in the
	// wrong chain.
	const int key = kuStr::IHash(str);
	for (int i = hash.First(key); i >= 0; i = hash.Next(i)) {
		if (kuStr::Icmp(str, keyVals[i].key) == 0) {
			return i;
		}
	}
	return -1;
}

// One look-up: the stored value, or null for an empty, missing or value-less key.
const char* kuLangDict::Lookup(const char* str) const {
	if (str == nullptr || str[0] == '\0') {
		return nullptr;
	}
	const int i = FindStringIndex(str);
	return i >= 0 ? keyVals[i].value : nullptr;
}

// With #str_a holding "#str_b" and #str_b holding "Yes", #str_a gives "Yes". If #str_b held yet
// another identifier, the result would be a warning and null. Null also comes back when the second
// identifier is unknown.
const char* kuLangDict::FindString(const char* str) const {
	const char* value = Lookup(str);
	if (value == nullptr || !IsStringId(value)) {
		return value;
	}
	value = Lookup(value);
	if (value != nullptr && IsStringId(value)) {
		kuLib::Warning("String '%s', indirection depth > %d", value, MAX_REDIRECTION_DEPTH);
		return nullptr;
	}
	return value;
}

const char* kuLangDict::FindString_r(const char* str, int& depth) const {
	// a negative counter would let a chain of identifiers run on for ages
	if (depth < 0) {
		depth = 0;
	}
	// The count is the caller's and carries over between calls: starting from 0 allows two
	// look-ups, starting from 1 allows one. The call that hits the limit leaves it above
	// MAX_REDIRECTION_DEPTH.
	for (;;) {
		depth++;
		if (depth > MAX_REDIRECTION_DEPTH) {
			kuLib::Warning("String '%s', indirection depth > %d", str, MAX_REDIRECTION_DEPTH);
			return nullptr;
		}
		const char* value = Lookup(str);
		if (value == nullptr || !IsStringId(value)) {
			return value;
		}
		str = value;
	}
}

// The result is either the dictionary's own text, good until that value is replaced or dropped, or
// the caller's pointer. Null therefore comes back as null.
const char* kuLangDict::GetString(const char* str) const {
	const char* value = FindString(str);
	return value != nullptr ? value : str;
}

const char* kuLangDict::AddString(const char* val) {
	// the clock only spreads the identifiers; the loop makes them unique
	int64_t counter = Sys_Milliseconds();
	// The remainder keeps the number within six digits, and a million counters in a row try each
	// number once, so leaving the loop means that none is free.
	for (int tries = 0; tries < 1000000; tries++, counter++) {
		const char* id = va("#str_%06d", static_cast<int>(counter % 1000000));
		if (FindStringIndex(id) < 0) {
			const kuStr key(id);
			AddKeyVal(key.c_str(), val);
			// Returns the dictionary's copy of the key, because the local string ends with this
			// call.
			return keyVals[FindStringIndex(key.c_str())].key;
		}
	}
	kuLib::Error("AddString: every generated string identifier is in use");
}

void kuLangDict::AddKeyVal(const char* key, const char* val) {
	kuAssert(key != nullptr);
	if (key == nullptr) {
		return;
	}
	if (!KeyFitsFile(key, "AddKeyVal")) {
		return;
	}
	const int i = FindStringIndex(key);
	if (i >= 0) {
		blockAlloc.Free(keyVals[i].value);
		keyVals[i].value = val != nullptr ? CopyText(val) : nullptr;
		return;
	}
	kuLangKeyValue kv;
	kv.key = CopyText(key);
	if (kv.key == nullptr) {
		return;
	}
	kv.value = val != nullptr ? CopyText(val) : nullptr;
	// The list position is what the hash stores and what a kuStrId holds, so the pair has to be
	// appended before it can be hashed.
	const int index = keyVals.Append(kv);
	hash.Add(kuStr::IHash(kv.key), index);
}

// Unlike AddKeyVal it never creates a pair. A null val leaves the key in place without a value.
bool kuLangDict::SetString(const char* key, const char* val) {
	const int i = FindStringIndex(key);
	if (i < 0) {
		return false;
	}
	blockAlloc.Free(keyVals[i].value);
	keyVals[i].value = val != nullptr ? CopyText(val) : nullptr;
	return true;
}

bool kuLangDict::DeleteString(const char* key) {
	// A key that is not found arrives as -1 and is turned away by the range check of the other
	// overload.
	return DeleteString(FindStringIndex(key));
}

bool kuLangDict::DeleteString(const int idx) {
	if (idx < 0 || idx >= keyVals.Num()) {
		return false;
	}
	blockAlloc.Free(keyVals[idx].value);
	keyVals[idx].value = nullptr;
	return true;
}

// The pair stays at its index, so a kuStrId bound under the old key goes on reaching the same text
// under the new one.
bool kuLangDict::RenameStringKey(const char* oldKey, const char* newKey) {
	const int i = FindStringIndex(oldKey);
	if (i < 0 || newKey == nullptr) {
		return false;
	}
	if (!KeyFitsFile(newKey, "RenameStringKey")) {
		return false;
	}
	// two pairs under one key would leave one of them unreachable
	const int existing = FindStringIndex(newKey);
	// Finding the pair itself is allowed, so a key can be renamed to another letter case of its
	// own name.
	if (existing >= 0 && existing != i) {
		kuLib::Warning("RenameStringKey: '%s' already exists, '%s' keeps its key", newKey, oldKey);
		return false;
	}
	// Copied before the old key is freed, so newKey may point at the stored key text.
	char* copy = CopyText(newKey);
	if (copy == nullptr) {
		return false;
	}
	// Has to be computed before the old text is freed; hash.Remove needs it to find the chain that
	// holds the entry.
	const int oldHash = kuStr::IHash(keyVals[i].key);
	const int newHash = kuStr::IHash(copy);
	blockAlloc.Free(keyVals[i].key);
	keyVals[i].key = copy;
	if (oldHash != newHash) {
		hash.Remove(oldHash, i);
		hash.Add(newHash, i);
	}
	return true;
}

// The keys stay in the list and the hash, so a later Load finds them through AddKeyVal and puts
// the new texts at the old indices. Until then a kuStrId shows its key.
void kuLangDict::Clear() {
	for (int i = 0; i < keyVals.Num(); i++) {
		blockAlloc.Free(keyVals[i].value);
		keyVals[i].value = nullptr;
	}
}

const char* kuLangDict::GetLocalizedString(const kuStrId& strId) const {
	return strId.LocalizedIn(*this);
}

bool kuLangDict::Load(const byte* buffer, const int bufferLen, const char* name) {
	if (buffer == nullptr || bufferLen < 1) {
		return false;
	}
	if (name == nullptr) {
		name = "";
	}
	kuLib::Printf("Reading %s", name);
	const utf8Encoding_t encoding = kuLocalization::VerifyUTF8(buffer, bufferLen, name);
	// VerifyUTF8 returns only for plain ASCII or marked UTF-8, so false here means ASCII.
	const bool utf8 = encoding == UTF8_ENCODED_BOM;
	kuLib::Printf(utf8 ? " as UTF-8\n" : " as ASCII\n");

	int numStrings = 0;
	int line = 0;
	kuStr key;
	kuStr value;
	for (int i = 0; i < bufferLen;) {
		// Between pairs only a slash, a closing brace, a line feed and a quote matter. Everything
		// else is passed over, which takes care of the byte order mark, the opening brace and
		// indentation.
		const byte c = buffer[i++];
		// A single slash is enough to skip the rest of the line.
		if (c == '/') {
			while (i < bufferLen && buffer[i] != '\n') {
				i++;
			}
			if (i >= bufferLen) {
				break;
			}
			i++;
			line++;
			continue;
		}
		if (c == '}') {
			break;
		}
		if (c == '\n') {
			line++;
			continue;
		}
		if (c != '"') {
			continue;
		}

		// the key, as it stands
		key.Empty();
		while (i < bufferLen && buffer[i] != '"') {
			key.Append(static_cast<char>(buffer[i++]));
		}
		if (i >= bufferLen) {
			kuLib::FatalError("%s File ended while reading key at line %d", name, line);
		}
		i++;
		while (i < bufferLen && buffer[i] != '"') {
			i++;
		}
		// True when no opening quote was found, and also when it is the last byte and leaves no
		// room for a value.
		if (i + 1 >= bufferLen) {
			kuLib::FatalError("%s File ended while reading value at line %d", name, line);
		}
		i++;

		// the value runs to the end of the line; text after its closing quote belongs to it
		value.Empty();
		bool closed = false;
		while (i < bufferLen) {
			uint32_t ch = ReadFileChar(buffer, bufferLen, i, utf8, name);
			if (ch == '\n') {
				line++;
				break;
			}
			// Dropped so that files with CR LF line ends give the same texts as files with LF.
			if (ch == '\r') {
				continue;
			}
			// A quote does not end the value but is only left out of it: the rest of a line
			// reading Yes" again gives the text: Yes again.
			if (ch == '"') {
				closed = true;
				continue;
			}
			if (ch == '\\') {
				if (i >= bufferLen) {
					break;
				}
				// A backslash followed by n becomes a line feed. An escaped quote is kept in the
				// text and does not count as the closing one; after an unknown escape the
				// character stays and the backslash is lost.
				ch = ReadFileChar(buffer, bufferLen, i, utf8, name);
				switch (ch) {
					case 'n':
						ch = '\n';
						break;
					case 't':
						ch = '\t';
						break;
					case '"':
					case '\\':
						break;
					default:
						kuLib::Warning("Unknown escape sequence %x at line %d", ch, line);
						break;
				}
			}
			value.AppendUTF8Char(ch);
		}
		if (!closed) {
			kuLib::FatalError("%s File ended while reading value at line %d", name, line);
		}

		// "Hello" becomes "WWWWX", the same length as before. Keys holding "#font_" keep their
		// real value.
		if (lang_maskLocalizedStrings.GetBool() && value.Length() > 0 && strstr(key.c_str(), "#font_") == nullptr) {
			const int length = value.Length();
			value.Empty();
			for (int k = 0; k < length - 1; k++) {
				value.Append('W');
			}
			value.Append('X');
		}

		// A key that occurs twice keeps its last value, though numStrings counts both.
		AddKeyVal(key.c_str(), value.c_str());
		numStrings++;
	}

	kuLib::Printf("%i strings read\n", numStrings);
	keyVals.Resize(keyVals.Num());
	return true;
}

bool kuLangDict::Save(const char* fileName) {
	kuFile* f = kuLib::fileSystem != nullptr ? kuLib::fileSystem->OpenFileWrite(fileName) : nullptr;
	if (f == nullptr) {
		kuLib::Warning("Error saving: %s", fileName);
		return false;
	}
	// The mark is written even when the texts are plain ASCII, because VerifyUTF8 makes a file
	// with other characters and no mark a fatal error.
	kuStr text("\xEF\xBB\xBF// string table\n//\n\n{\n");
	int leftOut = 0;
	for (int i = 0; i < keyVals.Num(); i++) {
		const kuLangKeyValue& kv = keyVals[i];
		if (kv.value == nullptr) {
			continue;
		}
		// the file is marked as UTF-8: one bad text would make the whole file unreadable
		if (!IsUTF8Text(kv.key) || !IsUTF8Text(kv.value)) {
			kuLib::Warning("Save: '%s' is not valid UTF-8 and is left out of %s", kv.key, fileName);
			leftOut++;
			continue;
		}
		text.Append("\t\"");
		text.Append(kv.key);
		text.Append("\"\t\"");
		// A raw line feed would end the value in Load, and a bare quote or backslash would be
		// taken as syntax, so these are written as escapes: a"b is stored as a\"b.
		for (const char* s = kv.value; *s != '\0'; s++) {
			switch (*s) {
				case '\t':
					text.Append("\\t");
					break;
				case '\n':
				case '\r':
					text.Append("\\n");
					break;
				case '"':
					text.Append("\\\"");
					break;
				case '\\':
					text.Append("\\\\");
					break;
				default:
					text.Append(*s);
					break;
			}
		}
		text.Append("\"\n");
	}
	text.Append("\n}\n");

	// one unbuffered write, so a full disk shows in the count written
	f->ForceFlush();
	const int written = f->Write(text.c_str(), text.Length());
	delete f;
	if (written != text.Length()) {
		kuLib::Warning("Error saving: %s", fileName);
		return false;
	}
	// False at this point still means a written file, one that lacks the pairs refused above.
	return leftOut == 0;
}

// ---- kuLocalization ---------------------------------------------------------

const char* kuLocalization::GetString(const char* inString) {
	return languageDict.GetString(inString);
}

const char* kuLocalization::FindString(const char* inString) {
	return languageDict.FindString(inString);
}

void kuLocalization::ClearDictionary() {
	languageDict.Clear();
}

bool kuLocalization::LoadDictionary(const byte* data, int dataLen, const char* fileName) {
	return languageDict.Load(data, dataLen, fileName);
}

utf8Encoding_t kuLocalization::VerifyUTF8(const uint8_t* buffer, const int bufferLen, const char* name) {
	utf8Encoding_t encoding;
	kuStr::IsValidUTF8(buffer, bufferLen, encoding);
	switch (encoding) {
		case UTF8_PURE_ASCII:
		case UTF8_ENCODED_BOM:
			return encoding;
		case UTF8_ENCODED_NO_BOM:
			kuLib::FatalError(
			    "Language file %s has no byte order marker. Fix this or roll back to a version that has the marker.",
			    name);
		case UTF8_INVALID:
			kuLib::FatalError("Language file %s is not valid UTF-8 or plain ASCII.", name);
		case UTF8_INVALID_BOM:
			kuLib::FatalError("Language file %s is marked as UTF-8 but has invalid encoding.", name);
		default:
			kuLib::FatalError("Language file %s has unknown utf8Encoding_t.", name);
	}
}

// ---- kuStrId ----------------------------------------------------------------

void kuStrId::Set(const char* key) {
	// Unbinds first, so an empty or unknown key does not leave the handle on its former string.
	// The key must already be in languageDict, as the look-up happens only here.
	index = -1;
	if (key == nullptr || key[0] == '\0') {
		return;
	}
	index = kuLocalization::languageDict.FindStringIndex(key);
	if (index < 0) {
		kuLib::Warning("Attempted to set unknown string ID '%s'", key);
	}
}

const char* kuStrId::GetKey() const {
	const kuLangDict& dict = kuLocalization::languageDict;
	// FromIndex accepts any number, so the index is checked against the dictionary before
	// GetKeyVal, which does no check.
	return index >= 0 && index < dict.GetNumKeyVals() ? dict.GetKeyVal(index)->key : "";
}

const char* kuStrId::LocalizedIn(const kuLangDict& dict) const {
	if (index < 0 || index >= dict.GetNumKeyVals()) {
		return "";
	}
	const kuLangKeyValue* kv = dict.GetKeyVal(index);
	return kv->value != nullptr ? kv->value : kv->key;
}

const char* kuStrId::GetLocalizedString() const {
	return LocalizedIn(kuLocalization::languageDict);
}

// ---- console command ----------------------------------------------------------

static void TestStrId_f(const kuCmdArgs& args) {
	if (args.Argc() != 2) {
		kuLib::Printf("need a str id like 'STR_SWF_ACCEPT' without the hash, it gets parsed as a separate argument\n");
		return;
	}
	// Puts back the hash that was left out on the console: the argument STR_A looks up "#STR_A"
	// and finds "#str_a".
	const kuStrId str(va("#%s", args.Argv(1)));
	kuLib::Printf("%s = %s\n", args.Argv(1), str.GetLocalizedString());
}

static kuCommandLink testStrId_link("testStrId", TestStrId_f, "prints a localized string");
