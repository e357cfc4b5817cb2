// The GUI token stream and the map's binary token cache.

#include "ui/TokenParser.h"

#include <cstdarg>
#include <cstring>
#include <memory>
#include <vector>

#include "framework/Common.h"
#include "framework/files/FileSystem.h"
#include "kulib/File.h"
#include "kulib/Parser.h"
#include "kulib/TokenReader.h"

// Turns preprocessed GUI text into a table of shared tokens, plays it back to the GUI parsers, and
// exchanges it with a binary file. LoadFromParser stores a list of table indexes per file;
// StartParsing picks a list, ReadToken walks it, and the Expect and Parse methods build on that.
// LoadFromMemory reads the layout WriteToFile produces, so the two must change together. The
// object has a single read position, so only one file can be in progress at a time.
kuTokenParser::kuTokenParser() {
	tokens.SetGranularity(16);
	tokenLists.SetGranularity(16);
}

kuTokenParser::~kuTokenParser() {
	Clear();
}

void kuTokenParser::Clear() {
	tokens.Clear();
	tokenHash.Clear();
	// Must go back to zero together with the index: with an old count, the catch-up loop in
	// FindOrAddToken would pass over new entries and leave them unfindable.
	hashedTokens = 0;
	tokenLists.Clear();
	preloaded = false;
	overflowed = false;
	position = 0;
	currentList = -1;
}

// Tokens are equal when text, type and the low 16 bits of the subtype agree, so a quoted 1 and the
// number 1 get separate entries although they share a hash key.
int kuTokenParser::FindOrAddToken(const kuToken& token) {
	const uint8_t type = (uint8_t)token.type;
	const uint16_t subtype = (uint16_t)token.subtype;
	// entries that came in otherwise, from a cache file, join the index first
	for (; hashedTokens < tokens.Num(); hashedTokens++) {
		tokenHash.Add(kuStr::Hash(tokens[hashedTokens].text.c_str()), hashedTokens);
	}
	const int key = kuStr::Hash(token.c_str());
	// the first equal entry, as the table's order has it (a cache file may hold two)
	int found = -1;
	for (int i = tokenHash.First(key); i != -1; i = tokenHash.Next(i)) {
		const binaryToken_t& b = tokens[i];
		if ((found < 0 || i < found) && b.type == type && b.subtype == subtype && b.text.Cmp(token.c_str()) == 0) {
			found = i;
		}
	}
	if (found >= 0) {
		return found;
	}
	binaryToken_t b;
	b.text = token.c_str();
	b.type = type;
	b.subtype = subtype;
	if (tokens.Num() >= MAX_TOKENS) {
		// The token is still added and works in memory; the flag only stops WriteToFile. Token
		// number 32769 gets index 32768, one more than a signed 16-bit number holds.
		overflowed = true;
	}
	const int index = tokens.Append(b);
	tokenHash.Add(key, index);
	// The new entry is already in the index, so the catch-up loop must not add it again.
	hashedTokens = index + 1;
	return index;
}

// Does not look for an earlier list of the same name. StartParsing takes the first match, so a
// reload needs RemoveList beforehand, or the old list would still be read.
void kuTokenParser::LoadFromParser(kuParser& parser, const char* fileName) {
	guiTokenList_t list;
	list.fileName = fileName;
	list.indexes.SetGranularity(16);
	kuToken token;
	while (parser.ReadToken(&token)) {
		list.indexes.Append(FindOrAddToken(token));
	}
	tokenLists.Append(list);
	position = 0;
}

void kuTokenParser::RemoveList(const char* fileName) {
	// Going from the end, a removal does not shift entries still to be visited. The tokens
	// themselves stay in the table, since other lists may point to them.
	for (int i = tokenLists.Num() - 1; i >= 0; i--) {
		if (tokenLists[i].fileName.Icmp(fileName) == 0) {
			tokenLists.RemoveIndex(i);
		}
	}
	// Removal can shift the remaining lists, so an old selection could name the wrong one;
	// StartParsing has to select again.
	currentList = -1;
	position = 0;
}

bool kuTokenParser::StartParsing(const char* fileName) {
	currentList = -1;
	position = 0;
	for (int i = 0; i < tokenLists.Num(); i++) {
		if (tokenLists[i].fileName.Icmp(fileName) == 0) {
			currentList = i;
			break;
		}
	}
	return currentList >= 0;
}

bool kuTokenParser::ReadToken(kuToken* token) {
	if (currentList < 0 || currentList >= tokenLists.Num()) {
		return false;
	}
	const kuList<int>& indexes = tokenLists[currentList].indexes;
	if (position < 0 || position >= indexes.Num()) {
		return false;
	}
	const binaryToken_t& b = tokens[indexes[position]];
	position++;
	*token = b.text;
	token->type = (int8_t)b.type;
	// The cast restores the sign of the stored 16 bits: 0xFFFF comes back as -1.
	token->subtype = (int16_t)b.subtype;
	token->line = 0;
	token->linesCrossed = 0;
	token->flags = 0;
	token->intValue = 0;
	token->floatValue = 0.0;
	return true;
}

// The argument is ignored; only the position moves. A read that failed at the end of the list did
// not advance, so unreading after it would bring back the previous token.
void kuTokenParser::UnreadToken(const kuToken*) {
	// Parsers read one token ahead and give it back, after the last token too.
	if (position <= 0) {
		common->Warning("kuTokenParser::unreadToken, unread token twice\n");
		return;
	}
	position--;
}

bool kuTokenParser::ExpectAnyToken(kuToken* token) {
	return kuTokenReader::ExpectAnyToken(*this, token);
}

bool kuTokenParser::ExpectTokenString(const char* text) {
	return kuTokenReader::ExpectTokenString(*this, text);
}

// The token is consumed and left in the output even when the check fails, which ParseInt and
// ParseFloat rely on. For a number, every bit of subtype must be present, so 0 accepts any number.
// A punctuation mismatch returns false without a message.
bool kuTokenParser::ExpectTokenType(int type, int subtype, kuToken* token) {
	if (!ReadToken(token)) {
		Error("couldn't read expected token");
		return false;
	}
	if (token->type != type) {
		Error("expected a %s but found '%s'", kuTokenReader::TypeWord(type), token->c_str());
		return false;
	}
	if (token->type == TOKEN_NUMBER) {
		if ((token->subtype & subtype) != subtype) {
			const kuStr words = kuTokenReader::NumberKindWords(subtype);
			Error("expected %s but found '%s'", words.c_str(), token->c_str());
			return false;
		}
		return true;
	}
	if (token->type == TOKEN_PUNCTUATION) {
		if (subtype < 0) {
			Error("BUG: wrong punctuation subtype");
			return false;
		}
		return token->subtype == subtype;
	}
	return true;
}

int kuTokenParser::ParseInt() {
	kuToken token;
	if (!ReadToken(&token)) {
		Error("couldn't read expected integer");
		return 0;
	}
	if (token.type == TOKEN_PUNCTUATION && token == "-") {
		// The minus sign is a token of its own. A number of the wrong kind after it warns but is
		// still converted. If the list ends after the sign, token still holds the punctuation and
		// the result is 0.
		if (!ExpectTokenType(TOKEN_NUMBER, NUMBER_INTEGER, &token) && token.type != TOKEN_NUMBER) {
			return 0;
		}
		// Negating as unsigned wraps instead of overflowing, so the bit pattern 0x80000000 is
		// handled too; 5 becomes 4294967291, which is -5 as an int.
		return (int)(0u - (unsigned int)token.IntValue());
	}
	if (token.type != TOKEN_NUMBER || token.subtype == NUMBER_FLOAT) {
		Error("expected integer value, found '%s'", token.c_str());
		if (token.type != TOKEN_NUMBER) {
			return 0;
		}
	}
	return token.IntValue();
}

bool kuTokenParser::ParseBool() {
	return kuTokenReader::ParseBool(*this);
}

float kuTokenParser::ParseFloat(bool* errorFlag) {
	kuToken token;
	if (errorFlag) {
		*errorFlag = false;
	}
	if (!ReadToken(&token)) {
		if (errorFlag) {
			*errorFlag = true;
			Warning("couldn't read expected floating point number");
		} else {
			Error("couldn't read expected floating point number");
		}
		return 0;
	}
	if (token.type == TOKEN_PUNCTUATION && token == "-") {
		// Subtype 0 lets integers through as well as floats, so "- 3" gives -3.0.
		if (!ExpectTokenType(TOKEN_NUMBER, 0, &token) && token.type != TOKEN_NUMBER) {
			return -0.0f;
		}
		return -token.FloatValue();
	}
	if (token.type != TOKEN_NUMBER) {
		if (errorFlag) {
			*errorFlag = true;
			Warning("expected float value, found '%s'", token.c_str());
		} else {
			Error("expected float value, found '%s'", token.c_str());
		}
		return 0;
	}
	return token.FloatValue();
}

void kuTokenParser::Error(const char* fmt, ...) {
	char text[1024];
	va_list args;
	va_start(args, fmt);
	kuStr::vsnPrintf(text, sizeof(text), fmt, args);
	va_end(args);
	// The finished text goes through "%s" because it may quote GUI tokens, and a percent sign in
	// one would otherwise be read as a format.
	common->Warning("%s", text);
}

void kuTokenParser::Warning(const char* fmt, ...) {
	char text[1024];
	va_list args;
	va_start(args, fmt);
	kuStr::vsnPrintf(text, sizeof(text), fmt, args);
	va_end(args);
	common->Warning("%s", text);
}

// ----- the cache file -----

namespace {

// Every count and length is checked against the bytes left, so a damaged file is refused whole.
class kuCacheReader {
public:
	// The bytes are borrowed and must outlive the reader. A failed String may already have moved
	// past its length field, so callers stop at the first failure.
	kuCacheReader(const uint8_t* data, int length) : p(data), end(data + length) {}
	bool Big32(int& v) {
		if (end - p < 4) {
			return false;
		}
		// Widening to unsigned first matters for a top byte of 0x80 or more, which would overflow
		// a signed int when shifted by 24.
		v = (int)(((uint32_t)p[0] << 24) | ((uint32_t)p[1] << 16) | ((uint32_t)p[2] << 8) | p[3]);
		p += 4;
		return true;
	}
	bool Big16(uint16_t& v) {
		if (end - p < 2) {
			return false;
		}
		v = (uint16_t)((p[0] << 8) | p[1]);
		p += 2;
		return true;
	}
	bool Byte(uint8_t& v) {
		if (end - p < 1) {
			return false;
		}
		v = *p++;
		return true;
	}
	bool String(kuStr& s) {
		if (end - p < 4) {
			return false;
		}
		// String lengths are stored lowest byte first, unlike the counts: 5 is 05 00 00 00 here
		// and 00 00 00 05 in Big32. A set top bit makes len negative, which the next test refuses.
		const int len = (int)((uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24));
		p += 4;
		if (len < 0 || len > end - p) {
			return false;
		}
		s.Empty();
		s.EnsureAlloced(len + 1);
		for (int i = 0; i < len; i++) {
			s.Append((char)p[i]);
		}
		p += len;
		return true;
	}
	// count items of at least itemSize bytes each must fit in what is left.
	bool Count(int& count, int itemSize) { return Big32(count) && count >= 0 && (int64_t)count * itemSize <= end - p; }

private:
	const uint8_t* p;
	const uint8_t* end;
};

void PutBig32(std::vector<uint8_t>& out, int v) {
	out.push_back((uint8_t)((uint32_t)v >> 24));
	out.push_back((uint8_t)((uint32_t)v >> 16));
	out.push_back((uint8_t)((uint32_t)v >> 8));
	out.push_back((uint8_t)v);
}

void PutString(std::vector<uint8_t>& out, const kuStr& s) {
	const uint32_t len = (uint32_t)s.Length();
	for (int i = 0; i < 4; i++) {
		out.push_back((uint8_t)(len >> (8 * i)));
	}
	out.insert(out.end(), s.c_str(), s.c_str() + len);
}

}  // namespace

bool kuTokenParser::LoadFromMemory(const uint8_t* data, int length) {
	Clear();
	kuCacheReader r(data, length);
	int listCount = 0;
	// A list takes at least 8 bytes, 4 for the name length and 4 for the index count. Checking
	// that before SetNum keeps a damaged count from causing a huge allocation.
	bool ok = r.Count(listCount, 8);
	if (ok) {
		tokenLists.SetNum(listCount);
	}
	for (int i = 0; ok && i < listCount; i++) {
		guiTokenList_t& list = tokenLists[i];
		int indexCount = 0;
		ok = r.String(list.fileName) && r.Count(indexCount, 2);
		if (!ok) {
			break;
		}
		list.indexes.SetNum(indexCount);
		for (int j = 0; j < indexCount; j++) {
			uint16_t index = 0;
			// The result can be ignored, since Count has already made sure of 2 bytes for each
			// index.
			r.Big16(index);
			list.indexes[j] = (int16_t)index;
		}
	}
	int tokenCount = 0;
	// A token takes at least 7 bytes: 4 of text length, 1 of type and 2 of subtype.
	ok = ok && r.Count(tokenCount, 7) && tokenCount <= MAX_TOKENS;
	if (ok) {
		tokens.SetNum(tokenCount);
	}
	for (int i = 0; ok && i < tokenCount; i++) {
		ok = r.String(tokens[i].text) && r.Byte(tokens[i].type) && r.Big16(tokens[i].subtype);
	}
	// Indexes can only be checked now, because the token table follows the lists in the file.
	// Stored values from 0x8000 up became negative above and are refused here; ReadToken depends
	// on this, as it does not check the index.
	for (int i = 0; ok && i < tokenLists.Num(); i++) {
		for (int index : tokenLists[i].indexes) {
			if (index < 0 || index >= tokenCount) {
				ok = false;
				break;
			}
		}
	}
	if (!ok) {
		Clear();
		return false;
	}
	// A cache without tokens does not count as preloaded, so WriteToFile may still replace it.
	preloaded = tokens.Num() > 0;
	return true;
}

void kuTokenParser::LoadFromFile(const char* path) {
	Clear();
	std::unique_ptr<kuFile> f(fileSystem->OpenFileReadMemory(path));
	// A file that cannot be opened is no error and gives no warning; the tables simply stay empty.
	if (f == nullptr) {
		return;
	}
	const int length = f->Length();
	if (length < 0) {
		return;
	}
	std::vector<uint8_t> data((size_t)length);
	if (length > 0 && f->Read(data.data(), length) != length) {
		common->Warning("GUI token cache %s is damaged; its GUIs load from text", path);
		return;
	}
	f.reset();
	if (!LoadFromMemory(data.data(), length)) {
		common->Warning("GUI token cache %s is damaged; its GUIs load from text", path);
	}
}

void kuTokenParser::WriteToFile(const char* path) {
	// The preloaded flag lasts until Clear, so lists added by LoadFromParser after a cache was
	// loaded are not written either.
	if (preloaded || overflowed) {
		return;
	}
	std::vector<uint8_t> out;
	PutBig32(out, tokenLists.Num());
	for (const guiTokenList_t& list : tokenLists) {
		PutString(out, list.fileName);
		PutBig32(out, list.indexes.Num());
		for (int index : list.indexes) {
			// Two bytes, high one first, as Big16 reads them. They are enough because the
			// overflowed test above has ruled out indexes past 32767.
			out.push_back((uint8_t)((uint32_t)index >> 8));
			out.push_back((uint8_t)index);
		}
	}
	PutBig32(out, tokens.Num());
	for (const binaryToken_t& b : tokens) {
		PutString(out, b.text);
		out.push_back(b.type);
		out.push_back((uint8_t)(b.subtype >> 8));
		out.push_back((uint8_t)b.subtype);
	}
	std::unique_ptr<kuFile> f(fileSystem->OpenFileWrite(path, "fs_savepath"));
	if (f == nullptr) {
		return;
	}
	f->Write(out.data(), (int)out.size());
}
