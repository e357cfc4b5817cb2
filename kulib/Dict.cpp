#include "kulib/Dict.h"

#include <locale.h>

#include <cstdlib>
#include <cstring>

#include "kulib/BitMsg.h"
#include "kulib/CmdArgs.h"
#include "kulib/FileSystem.h"
#include "kulib/Lexer.h"
#include "kulib/Parser.h"
#include "kulib/containers/Sort.h"
#include "kulib/hashing/CRC32.h"
#include "kulib/math/Angles.h"
#include "kulib/math/Matrix.h"
#include "kulib/math/Random.h"
#include "kulib/math/Vector.h"

// Keys before values: static construction runs in this order, destruction in reverse.
kuStrPool kuDict::globalKeys;
kuStrPool kuDict::globalValues;

static void TestDictIniFile_f(const kuCmdArgs& args);

static kuCommandLink testDictIniFileLink("TestDictIniFile", TestDictIniFile_f,
                                         "Tests the writing/reading of various items in a dict to/from an ini file");
// The engine core's dictionary commands; their handlers live here.
static kuCommandLink showDictMemoryLink("showDictMemory", kuDict::ShowMemoryUsage_f,
                                        "shows memory used by dictionaries");
static kuCommandLink listDictKeysLink("listDictKeys", kuDict::ListKeys_f, "lists all keys used by dictionaries");
static kuCommandLink listDictValuesLink("listDictValues", kuDict::ListValues_f,
                                        "lists all values used by dictionaries");

namespace {

const int MAX_RANDOM_PREFIX = 2048;
const int BINARY_STRING_SIZE = 1024;  // a text of the binary form with its terminator
const int MAX_BINARY_WRITE = 1022;

// Numbers in stored texts never follow the user's locale.
locale_t CLocale() {
	static locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
	return cLocale;
}

float TextToFloat(const char* s) {
	return static_cast<float>(strtod_l(s, nullptr, CLocale()));
}

// As atoi: leading white space, a sign and digits; the low 32 bits of what they spell.
int TextToInt(const char* s) {
	return static_cast<int>(strtol(s, nullptr, 10));
}

// As sscanf with count "%f": each element that finds no number stops the reading and keeps its value.
void TextToFloats(const char* s, float* out, int count) {
	for (int i = 0; i < count; i++) {
		char* end = nullptr;
		const double v = strtod_l(s, &end, CLocale());
		if (end == s) {
			return;
		}
		out[i] = static_cast<float>(v);
		s = end;
	}
}

void DeveloperWarning(const char* text) {
	kuLib::DWarning("%s", text);
}

}  // namespace

/*
===============================================================================
    Pairs
===============================================================================
*/

kuDict::kuDict() : args(16), argHash(128, 16) {
	argHash.SetGranularity(16);
}

kuDict::kuDict(const kuDict& other) : args(16), argHash(128, 16) {
	argHash.SetGranularity(16);
	*this = other;
}

kuDict::kuDict(kuDict&& other) noexcept : args(16), argHash(128, 16) {
	argHash.SetGranularity(16);
	args.Swap(other.args);
	argHash.Swap(other.argHash);
}

kuDict& kuDict::operator=(kuDict&& other) noexcept {
	if (this != &other) {
		Clear();
		args.Swap(other.args);
		argHash.Swap(other.argHash);
	}
	return *this;
}

kuDict::~kuDict() {
	Clear();
}

int kuDict::FindIndex(const char* key) const {
	const int hash = kuStr::IHash(key);
	for (int i = argHash.First(hash); i != -1; i = argHash.Next(i)) {
		if (kuStr::Icmp(args[i].key->c_str(), key) == 0) {
			return i;
		}
	}
	return -1;
}

void kuDict::AppendPair(const kuPoolStr* key, const kuPoolStr* value) {
	kuKeyValue kv;
	kv.key = key;
	kv.value = value;
	const int index = args.Append(kv);
	argHash.Add(kuStr::IHash(key->c_str()), index);
}

kuDict& kuDict::operator=(const kuDict& other) {
	if (this == &other) {
		return *this;
	}
	Clear();
	args = other.args;
	// Each pair counts as a user before anything else may fail, so a fatal
	// error that unwinds never releases texts only other holds.
	for (int i = 0; i < args.Num(); i++) {
		args[i].key = globalKeys.CopyString(args[i].key);
		args[i].value = globalValues.CopyString(args[i].value);
	}
	argHash = other.argHash;
	return *this;
}

void kuDict::Copy(const kuDict& other) {
	if (this == &other) {
		return;
	}
	const int n = other.args.Num();
	kuList<int> found;
	found.SetNum(n);
	for (int i = 0; i < n; i++) {
		found[i] = args.Num() > 0 ? FindKeyIndex(other.args[i].key->c_str()) : -1;
	}
	for (int i = 0; i < n; i++) {
		const kuKeyValue& kv = other.args[i];
		if (found[i] != -1) {
			const kuPoolStr* oldValue = args[found[i]].value;
			args[found[i]].value = globalValues.CopyString(kv.value);
			globalValues.FreeString(oldValue);
		} else {
			AppendPair(globalKeys.CopyString(kv.key), globalValues.CopyString(kv.value));
		}
	}
}

void kuDict::SetDefaults(const kuDict* other) {
	if (other == nullptr || other == this) {
		return;
	}
	for (int i = 0; i < other->args.Num(); i++) {
		const kuKeyValue& kv = other->args[i];
		if (FindKey(kv.key->c_str()) == nullptr) {
			AppendPair(globalKeys.CopyString(kv.key), globalValues.CopyString(kv.value));
		}
	}
}

void kuDict::TransferKeyValues(kuDict& other) {
	if (this == &other) {
		return;
	}
	if (other.args.Num() > 0 && other.args[0].key->GetPool() != &globalKeys) {
		kuLib::FatalError("kuDict::TransferKeyValues: can't transfer values across a DLL boundary");
	}
	Clear();
	// The pairs change hands: user counts stay as they are. Until other lets go, a failed copy
	// must leave this dictionary empty, or both would release the same texts.
	argHash = other.argHash;
	try {
		args = other.args;
	} catch (...) {
		argHash.Free();
		throw;
	}
	other.args.Clear();
	other.argHash.Free();
}

void kuDict::Clear() {
	for (int i = 0; i < args.Num(); i++) {
		globalKeys.FreeString(args[i].key);
		globalValues.FreeString(args[i].value);
	}
	args.Clear();
	argHash.Free();
}

void kuDict::Print() const {
	for (int i = 0; i < args.Num(); i++) {
		kuLib::Printf("%s = %s\n", args[i].key->c_str(), args[i].value->c_str());
	}
}

size_t kuDict::Allocated() const {
	size_t size = args.Allocated() + argHash.Allocated();
	for (int i = 0; i < args.Num(); i++) {
		size += args[i].Allocated();
	}
	return size;
}

int kuDict::Checksum() const {
	kuList<kuKeyValue> sorted(args);
	sorted.Sort(kuSort_KeyValue());
	uint32_t crc;
	CRC32_InitChecksum(crc);
	for (int i = 0; i < sorted.Num(); i++) {
		CRC32_UpdateChecksum(crc, sorted[i].key->c_str(), sorted[i].key->Length());
		CRC32_UpdateChecksum(crc, sorted[i].value->c_str(), sorted[i].value->Length());
	}
	CRC32_FinishChecksum(crc);
	return static_cast<int>(crc);
}

void kuDict::Set(const char* key, const char* value) {
	if (key == nullptr || key[0] == '\0') {
		return;
	}
	if (kuNever(value == nullptr)) {
		value = "";
	}
	const int i = FindIndex(key);
	if (i != -1) {
		// New entry first: setting a pair to its own text must not release that text.
		const kuPoolStr* oldValue = args[i].value;
		args[i].value = globalValues.AllocString(value);
		globalValues.FreeString(oldValue);
		return;
	}
	AppendPair(globalKeys.AllocString(key), globalValues.AllocString(value));
}

void kuDict::SetFloat(const char* key, float val) {
	Set(key, va("%f", val));
}
void kuDict::SetInt(const char* key, int val) {
	Set(key, va("%i", val));
}
void kuDict::SetBool(const char* key, bool val) {
	Set(key, va("%i", val ? 1 : 0));
}

const kuKeyValue* kuDict::FindKey(const char* key) const {
	if (key == nullptr || key[0] == '\0') {
		DeveloperWarning("kuDict::FindKey: empty key");
		return nullptr;
	}
	const int i = FindIndex(key);
	return i == -1 ? nullptr : &args[i];
}

int kuDict::FindKeyIndex(const char* key) const {
	if (key == nullptr || key[0] == '\0') {
		DeveloperWarning("kuDict::FindKeyIndex: empty key");
		return -1;
	}
	return FindIndex(key);
}

void kuDict::Delete(const char* key) {
	if (key == nullptr || key[0] == '\0') {
		return;
	}
	const int hash = kuStr::IHash(key);
	for (int i = argHash.First(hash); i != -1; i = argHash.Next(i)) {
		if (kuStr::Icmp(args[i].key->c_str(), key) == 0) {
			globalKeys.FreeString(args[i].key);
			globalValues.FreeString(args[i].value);
			args.RemoveIndex(i);
			argHash.RemoveIndex(hash, i);
			return;
		}
	}
}

const kuKeyValue* kuDict::MatchPrefix(const char* prefix, const kuKeyValue* lastMatch) const {
	if (prefix == nullptr) {
		return nullptr;
	}
	int start = 0;
	if (lastMatch != nullptr) {
		start = -1;
		for (int i = 0; i < args.Num(); i++) {
			if (args[i] == *lastMatch) {
				start = i + 1;
				break;
			}
		}
		if (start == -1) {
			return nullptr;  // not one of ours: nothing follows it
		}
	}
	const int len = static_cast<int>(strlen(prefix));
	for (int i = start; i < args.Num(); i++) {
		if (kuStr::Icmpn(args[i].key->c_str(), prefix, len) == 0) {
			return &args[i];
		}
	}
	return nullptr;
}

const char* kuDict::RandomPrefix(const char* prefix, kuRandom& random) const {
	if (prefix == nullptr) {
		return "";
	}
	const char* list[MAX_RANDOM_PREFIX];
	int count = 0;
	const int len = static_cast<int>(strlen(prefix));
	for (int i = 0; i < args.Num() && count < MAX_RANDOM_PREFIX; i++) {
		if (kuStr::Icmpn(args[i].key->c_str(), prefix, len) == 0) {
			list[count++] = args[i].value->c_str();
		}
	}
	if (count == 0) {
		return "";
	}
	return list[random.RandomInt(count)];
}

int KeyCompare(const kuKeyValue* a, const kuKeyValue* b) {
	return kuStr::Cmp(a->GetKey().c_str(), b->GetKey().c_str());
}

/*
===============================================================================
    Typed getters
===============================================================================
*/

bool kuDict::GetString(const char* key, const char* defaultString, const char** out) const {
	const kuKeyValue* kv = FindKey(key);
	if (kv != nullptr) {
		*out = kv->GetValue().c_str();
		return true;
	}
	*out = defaultString;
	return false;
}

bool kuDict::GetString(const char* key, const char* defaultString, kuStr& out) const {
	const char* s;
	const bool found = GetString(key, defaultString, &s);
	out = s;
	return found;
}

const char* kuDict::GetString(const char* key, const char* defaultString) const {
	const char* s;
	GetString(key, defaultString, &s);
	return s;
}

bool kuDict::GetFloat(const char* key, const char* defaultString, float& out) const {
	const char* s;
	const bool found = GetString(key, defaultString != nullptr ? defaultString : "0", &s);
	out = TextToFloat(s);
	return found;
}

bool kuDict::GetInt(const char* key, const char* defaultString, int& out) const {
	const char* s;
	const bool found = GetString(key, defaultString != nullptr ? defaultString : "0", &s);
	out = TextToInt(s);
	return found;
}

bool kuDict::GetBool(const char* key, const char* defaultString, bool& out) const {
	const char* s;
	const bool found = GetString(key, defaultString != nullptr ? defaultString : "0", &s);
	out = TextToInt(s) != 0;
	return found;
}

bool kuDict::GetFloat(const char* key, float defaultFloat, float& out) const {
	const kuKeyValue* kv = FindKey(key);
	out = kv != nullptr ? TextToFloat(kv->GetValue().c_str()) : defaultFloat;
	return kv != nullptr;
}

bool kuDict::GetInt(const char* key, int defaultInt, int& out) const {
	const kuKeyValue* kv = FindKey(key);
	out = kv != nullptr ? TextToInt(kv->GetValue().c_str()) : defaultInt;
	return kv != nullptr;
}

bool kuDict::GetBool(const char* key, bool defaultBool, bool& out) const {
	const kuKeyValue* kv = FindKey(key);
	out = kv != nullptr ? TextToInt(kv->GetValue().c_str()) != 0 : defaultBool;
	return kv != nullptr;
}

namespace {

// The found flag of key; v, preset by the caller, takes the numbers of the value or of the default text.
bool GetFloats(const kuDict& dict, const char* key, const char* defaultString, const char* zero, float* v, int count) {
	const char* s;
	const bool found = dict.GetString(key, defaultString != nullptr ? defaultString : zero, &s);
	TextToFloats(s, v, count);
	return found;
}

}  // namespace

bool kuDict::GetVector(const char* key, const char* defaultString, kuVec3& out) const {
	float v[3] = {0.0f, 0.0f, 0.0f};
	const bool found = GetFloats(*this, key, defaultString, "0 0 0", v, 3);
	out = kuVec3(v[0], v[1], v[2]);
	return found;
}

bool kuDict::GetVec2(const char* key, const char* defaultString, kuVec2& out) const {
	float v[2] = {0.0f, 0.0f};
	const bool found = GetFloats(*this, key, defaultString, "0 0", v, 2);
	out = kuVec2(v[0], v[1]);
	return found;
}

bool kuDict::GetVec4(const char* key, const char* defaultString, kuVec4& out) const {
	float v[4] = {0.0f, 0.0f, 0.0f, 0.0f};
	const bool found = GetFloats(*this, key, defaultString, "0 0 0 0", v, 4);
	out = kuVec4(v[0], v[1], v[2], v[3]);
	return found;
}

bool kuDict::GetAngles(const char* key, const char* defaultString, kuAngles& out) const {
	float v[3] = {0.0f, 0.0f, 0.0f};
	const bool found = GetFloats(*this, key, defaultString, "0 0 0", v, 3);
	out = kuAngles(v[0], v[1], v[2]);
	return found;
}

bool kuDict::GetMatrix(const char* key, const char* defaultString, kuMat3& out) const {
	float v[9] = {1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f};
	const bool found = GetFloats(*this, key, defaultString, "1 0 0 0 1 0 0 0 1", v, 9);
	out = kuMat3(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8]);
	return found;
}

float kuDict::GetFloat(const char* key, const char* defaultString) const {
	float f;
	GetFloat(key, defaultString, f);
	return f;
}

int kuDict::GetInt(const char* key, const char* defaultString) const {
	int i;
	GetInt(key, defaultString, i);
	return i;
}

bool kuDict::GetBool(const char* key, const char* defaultString) const {
	bool b;
	GetBool(key, defaultString, b);
	return b;
}

kuVec3 kuDict::GetVector(const char* key, const char* defaultString) const {
	kuVec3 v;
	GetVector(key, defaultString, v);
	return v;
}

kuVec2 kuDict::GetVec2(const char* key, const char* defaultString) const {
	kuVec2 v;
	GetVec2(key, defaultString, v);
	return v;
}

kuVec4 kuDict::GetVec4(const char* key, const char* defaultString) const {
	kuVec4 v;
	GetVec4(key, defaultString, v);
	return v;
}

kuAngles kuDict::GetAngles(const char* key, const char* defaultString) const {
	kuAngles a;
	GetAngles(key, defaultString, a);
	return a;
}

kuMat3 kuDict::GetMatrix(const char* key, const char* defaultString) const {
	kuMat3 m;
	GetMatrix(key, defaultString, m);
	return m;
}

/*
===============================================================================
    Braced text
===============================================================================
*/

bool kuDict::Parse(kuParser& parser) {
	kuToken token;
	kuToken token2;
	bool errors = false;

	if (!parser.ExpectTokenString("{")) {
		return false;
	}
	if (!parser.ReadToken(&token)) {
		parser.Error("Unexpected end of file");
		return false;
	}
	while (!(token.type == TOKEN_PUNCTUATION && token == "}")) {
		if (token.type != TOKEN_STRING) {
			parser.Error("Expected quoted string, but found '%s'", token.c_str());
		}
		if (!parser.ReadToken(&token2)) {
			parser.Error("Unexpected end of file");
			return false;
		}
		if (FindKey(token.c_str()) != nullptr) {
			parser.Warning("'%s' already defined", token.c_str());
			errors = true;
		}
		Set(token.c_str(), token2.c_str());
		if (!parser.ReadToken(&token)) {
			parser.Error("Unexpected end of file");
			return false;
		}
	}
	return !errors;
}

/*
===============================================================================
    Binary form
===============================================================================
*/

void kuDict::WriteToFileHandle(kuFile* f) const {
	const int count = LittleLong(args.Num());
	f->Write(&count, sizeof(count));
	for (int i = 0; i < args.Num(); i++) {
		for (const kuPoolStr* s : {args[i].key, args[i].value}) {
			if (s->Length() > MAX_BINARY_WRITE) {
				kuLib::Error("kuDict::WriteToFileHandle: bad string");
			}
			f->Write(s->c_str(), s->Length() + 1);
		}
	}
}

namespace {

// One text of the binary form; an error (the dictionary cleared) when the file is short or the text too long.
void ReadBinaryString(kuFile* f, char* buffer, kuDict& dict) {
	for (int i = 0; i < BINARY_STRING_SIZE; i++) {
		if (f->Read(&buffer[i], 1) != 1) {
			dict.Clear();
			kuLib::Error("kuDict::ReadFromFileHandle: unexpected end of file");
		}
		if (buffer[i] == '\0') {
			return;
		}
	}
	dict.Clear();
	kuLib::Error("kuDict::ReadFromFileHandle: bad string");
}

}  // namespace

void kuDict::ReadFromFileHandle(kuFile* f) {
	Clear();
	int count = 0;
	if (f->Read(&count, sizeof(count)) != sizeof(count)) {
		kuLib::Error("kuDict::ReadFromFileHandle: unexpected end of file");
	}
	count = LittleLong(count);
	// Every pair needs two terminators, so a count the file cannot hold ends at the first missing byte.
	char key[BINARY_STRING_SIZE];
	char value[BINARY_STRING_SIZE];
	for (int i = 0; i < count; i++) {
		ReadBinaryString(f, key, *this);
		ReadBinaryString(f, value, *this);
		Set(key, value);
	}
}

/*
===============================================================================
    INI form
===============================================================================
*/

namespace {

const punctuation_t iniPunctuations[] = {
    {"[", P_SQBRACKETOPEN}, {"]", P_SQBRACKETCLOSE}, {"=", P_ASSIGN}, {nullptr, 0}};

bool IsIniNameStart(const char* s) {
	const char c = s[0];
	if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_') {
		return true;
	}
	if (c == '/' && (s[1] == '/' || s[1] == '*')) {
		return false;  // a comment
	}
	if (c == '.' && s[1] >= '0' && s[1] <= '9') {
		return false;  // a number
	}
	return c == '/' || c == '\\' || c == '.';
}

// True when the INI reader takes text[0..len) back as one name token.
bool IsIniName(const char* text, int len) {
	if (len <= 0 || !IsIniNameStart(text)) {
		return false;
	}
	for (int i = 1; i < len; i++) {
		const char c = text[i];
		const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
		                c == '/' || c == '\\' || c == ':' || c == '.';
		if (!ok) {
			return false;
		}
	}
	return true;
}

void WriteText(kuFile* f, const char* text) {
	f->Write(text, static_cast<int>(strlen(text)));
}

}  // namespace

void kuDict::WriteToIniFile(kuFile* f) const {
	kuList<kuKeyValue> sorted(args);
	sorted.Sort(kuSort_KeyValue());

	// Keys the reader could not take back are reported, never written half or lost in silence.
	kuList<bool> writable;
	writable.SetNum(sorted.Num());
	for (int i = 0; i < sorted.Num(); i++) {
		const kuStr& key = sorted[i].GetKey();
		const int slash = key.Last('/');
		const char* quoted = kuStr::CStyleQuote(sorted[i].GetValue().c_str());
		const bool valueFits = kuStr::Cmp(kuStr::CStyleUnQuote(quoted), sorted[i].GetValue().c_str()) == 0;
		writable[i] = IsIniName(key.c_str() + slash + 1, key.Length() - slash - 1) &&
		              (slash < 0 || IsIniName(key.c_str(), slash)) && valueFits;
		if (!writable[i]) {
			kuLib::Warning("kuDict::WriteToIniFile: can't write key '%s'", key.c_str());
		}
	}

	kuList<kuStr> sections;
	kuList<int> numbers;
	numbers.SetNum(sorted.Num());
	kuStr lastSection;
	bool anySection = false;
	const char* prefix = "";
	for (int i = 0; i < sorted.Num(); i++) {
		numbers[i] = 0;
		if (!writable[i]) {
			continue;
		}
		const kuStr& key = sorted[i].GetKey();
		const int slash = key.Last('/');
		if (slash < 0) {
			WriteText(f, key.c_str());
			WriteText(f, "=");
			WriteText(f, kuStr::CStyleQuote(sorted[i].GetValue().c_str()));
			WriteText(f, "\n");
			prefix = "\n";
			continue;
		}
		const kuStr section = key.Left(slash);
		if (!anySection || section.Cmp(lastSection.c_str()) != 0) {
			lastSection = section;
			sections.Append(section);
			anySection = true;
		}
		numbers[i] = sections.Num();
	}

	int lastNumber = 0;
	for (int i = 0; i < sorted.Num(); i++) {
		if (numbers[i] == 0) {
			continue;
		}
		if (numbers[i] != lastNumber) {
			lastNumber = numbers[i];
			WriteText(f, prefix);
			WriteText(f, "[");
			WriteText(f, sections[lastNumber - 1].c_str());
			WriteText(f, "]\n");
		}
		const kuStr& key = sorted[i].GetKey();
		WriteText(f, key.c_str() + sections[lastNumber - 1].Length() + 1);
		WriteText(f, "=");
		WriteText(f, kuStr::CStyleQuote(sorted[i].GetValue().c_str()));
		WriteText(f, "\n");
	}
}

bool kuDict::ReadFromIniFile(kuFile* f) {
	const int length = f->Length();
	if (length < 0) {
		return false;
	}
	// One byte more than the file: the text keeps its last byte whether or not a line feed ends it.
	char* buffer = static_cast<char*>(Mem_Alloc16(static_cast<uint64_t>(length) + 1, TAG_TEMP));
	if (buffer == nullptr) {
		return false;
	}
	// given back however the read ends, a fatal error that unwinds included
	struct owned_t {
		char* buffer;
		~owned_t() { Mem_Free16(buffer); }
	} owned{buffer};
	if (length > 0 && f->Read(buffer, length) != length) {
		return false;
	}
	buffer[length] = '\0';

	kuLexer src(LEXER_NOFATALERRORS | LEXER_ALLOWPATHNAMES);
	kuStr name(f->GetName());
	name += " dictionary INI reader";
	if (!src.LoadMemory(buffer, length, name.c_str(), 1)) {
		return false;
	}
	Clear();
	src.SetPunctuations(iniPunctuations);

	kuStr prefix;
	kuStr value;
	kuToken token;
	bool result = true;
	for (;;) {
		if (src.EndOfFile()) {
			break;
		}
		bool sectionOk = true;
		if (src.PeekTokenString("[")) {
			sectionOk = src.ExpectTokenString("[") && src.ReadToken(&token);
			if (sectionOk) {
				prefix = token;
				prefix += "/";
				sectionOk = src.ExpectTokenString("]");
			}
		}
		if (!src.PeekTokenType(TOKEN_NAME, 0, &token)) {
			result = sectionOk;
			break;
		}
		const bool lineOk = src.ExpectTokenType(TOKEN_NAME, 0, &token) && src.ExpectTokenString("=");
		if (!lineOk) {
			result = false;  // the broken line stores nothing
			break;
		}
		// The lexer has already resolved the quotes and escapes of the value; unquoting again
		// would strip a value's own leading and trailing characters.
		src.ParseRestOfLine(value);
		kuStr key(prefix);
		key += token;
		if (FindKey(key.c_str()) != nullptr) {
			src.Warning("'%s' already defined", key.c_str());
		}
		Set(key.c_str(), value.c_str());
	}
	src.FreeSource();
	return result;
}

/*
===============================================================================
    Serializer form
===============================================================================
*/

void kuDict::Serialize(kuSerializer& ser) {
	kuBitMsg& msg = ser.GetMsg();
	if (ser.IsWriting()) {
		uint32_t count = static_cast<uint32_t>(args.Num());
		ser.SerializePacked(count);
		for (int i = 0; i < args.Num(); i++) {
			msg.WriteString(args[i].key->c_str(), -1, true);
			msg.WriteString(args[i].value->c_str(), -1, true);
		}
		return;
	}
	Clear();
	uint32_t count = 0;
	ser.SerializePacked(count);
	kuStr key;
	kuStr value;
	for (uint32_t i = 0; i < count; i++) {
		// A pair is at least two terminators; a count the message cannot hold is refused, not looped on.
		const bool wasOverflowed = msg.IsReadOverflowed();
		if (msg.GetRemainingReadBits() < 16) {
			Clear();
			kuLib::Warning("kuDict::Serialize: message ends after %u of %u pairs", i, count);
			return;
		}
		msg.ReadString(key);
		msg.ReadString(value);
		if (!wasOverflowed && msg.IsReadOverflowed()) {
			Clear();
			kuLib::Warning("kuDict::Serialize: message ends inside pair %u of %u", i, count);
			return;
		}
		if (key.Length() > 0) {
			Set(key.c_str(), value.c_str());
		}
	}
}

/*
===============================================================================
    Library start, stop and commands
===============================================================================
*/

void kuDict::Init() {
	globalKeys.SetCaseSensitive(false);
	globalValues.SetCaseSensitive(true);
}

void kuDict::Shutdown() {
	globalKeys.Clear();
	globalValues.Clear();
}

void kuDict::ShowMemoryUsage_f(const kuCmdArgs& args) {
	if (kuLib::common == nullptr) {
		return;
	}
	kuLib::Printf("%5d KB in %d keys\n", static_cast<int>(globalKeys.Size() >> 10), globalKeys.Num());
	kuLib::Printf("%5d KB in %d values\n", static_cast<int>(globalValues.Size() >> 10), globalValues.Num());
}

void kuDict::ListKeys_f(const kuCmdArgs& args) {
	kuLib::Printf("Not implemented due to sort impl issues.\n");
}

void kuDict::ListValues_f(const kuCmdArgs& args) {
	kuLib::Printf("Not implemented due to sort impl issues.\n");
}

static void TestDictIniFile_f(const kuCmdArgs& args) {
	kuFile* f = kuLib::fileSystem->OpenFileWrite("kuDict_ini_test.ini", "fs_savepath");
	if (f == nullptr) {
		kuLib::Printf("[^1FAILED^0] Couldn't open file for writing.\n");
		return;
	}
	kuDict written;
	written.Set("section1/section3/a", va("%i", -1));
	written.Set("section1/section3/b", va("%i", 0));
	written.Set("section1/section3/c", va("%i", 3));
	written.Set("section2/d", va("%f", 4.0f));
	written.Set("section2/e", va("%f", -5.0f));
	written.Set("section2/f", va("%i", 1));
	written.Set("section1/g", va("%i", 0));
	written.Set("section1/h", "test1");
	written.Set("i", "1234");
	written.Set("j", va("%i", 9));
	written.WriteToIniFile(f);
	kuLib::fileSystem->CloseFile(f);

	f = kuLib::fileSystem->OpenFileRead("kuDict_ini_test.ini", true, nullptr);
	if (f == nullptr) {
		kuLib::Printf("[^1FAILED^0] Couldn't open file for reading.\n");
		return;
	}
	kuDict read;
	read.ReadFromIniFile(f);
	kuLib::fileSystem->CloseFile(f);

	if (written.Checksum() == read.Checksum()) {
		kuLib::Printf("[^2PASSED^0] Dictionaries match.\n");
	} else {
		kuLib::Printf("[^1FAILED^0] Dictionaries do not match.\n");
	}
	for (int i = 0; i < read.GetNumKeyVals(); i++) {
		kuLib::Printf("%s=%s\n", read.GetKeyVal(i)->GetKey().c_str(), read.GetKeyVal(i)->GetValue().c_str());
	}
}
