#ifndef UI_TOKENPARSER_H
#define UI_TOKENPARSER_H

// kuTokenParser: GUI text after preprocessing, kept as one table of distinct tokens and one list
// of token indexes per GUI file. Every GUI parser reads from it; the GUI manager keeps one per map
// and stores it in the map's token cache file. Reads work on the list StartParsing selected.
// One thread at a time (the thread that loads GUIs).

#include <cstdint>

#include "kulib/Lib.h"
#include "kulib/Str.h"
#include "kulib/Token.h"
#include "kulib/containers/HashIndex.h"
#include "kulib/containers/List.h"

class kuParser;

struct binaryToken_t {
	kuStr text;
	uint8_t type = 0;
	uint16_t subtype = 0;  // the low 16 bits of the token's subtype
};

struct guiTokenList_t {
	kuList<int> indexes;  // into the token table; at most MAX_TOKENS distinct tokens
	kuStr fileName;
};

class kuTokenParser {
public:
	// Indexes are stored as 16-bit signed numbers in the cache file.
	static const int MAX_TOKENS = 32768;

	kuTokenParser();
	~kuTokenParser();
	kuTokenParser(const kuTokenParser&) = delete;
	kuTokenParser& operator=(const kuTokenParser&) = delete;

	// Appends one list named fileName with every token the parser yields.
	void LoadFromParser(kuParser& parser, const char* fileName);
	// Replaces everything with the cache file's content; a missing or damaged file leaves it empty.
	void LoadFromFile(const char* path);
	// As LoadFromFile, from the file's bytes; false (and empty) for a damaged cache.
	bool LoadFromMemory(const uint8_t* data, int length);
	// Writes the cache under fs_basepath; nothing when the content came from a cache file or
	// when the table grew past what 16-bit indexes address.
	void WriteToFile(const char* path);
	// Empties both tables.
	void Clear();
	// Forgets the lists of that file (any case), so that its next load reads the text again.
	void RemoveList(const char* fileName);

	// Selects the list of that file (any case); position back to the start.
	bool StartParsing(const char* fileName);
	// No list selected.
	void DoneParsing() { currentList = -1; }

	bool ReadToken(kuToken* token);
	// Steps back one token. At the start of the list it warns and does nothing.
	void UnreadToken(const kuToken* token);
	bool ExpectAnyToken(kuToken* token);
	bool ExpectTokenString(const char* text);
	bool ExpectTokenType(int type, int subtype, kuToken* token);
	int ParseInt();
	bool ParseBool();
	float ParseFloat(bool* errorFlag = nullptr);

	// Engine warnings without file or line; neither stops parsing.
	void Error(const char* fmt, ...) KU_PRINTF(2, 3);
	void Warning(const char* fmt, ...) KU_PRINTF(2, 3);

	int NumTokens() const { return tokens.Num(); }
	int NumLists() const { return tokenLists.Num(); }
	bool IsLoaded() const { return tokens.Num() > 0; }
	bool IsPreloaded() const { return preloaded; }
	int Position() const { return position; }
	int CurrentList() const { return currentList; }
	const binaryToken_t& Token(int index) const { return tokens[index]; }
	const guiTokenList_t& TokenList(int index) const { return tokenLists[index]; }

private:
	int FindOrAddToken(const kuToken& token);

	kuList<binaryToken_t> tokens;
	// the first hashedTokens entries of tokens by their text: a search through the whole table for every
	// token made a load of n distinct tokens take n * n / 2 comparisons
	kuHashIndex tokenHash;
	int hashedTokens = 0;
	kuList<guiTokenList_t> tokenLists;
	int position = 0;
	int currentList = -1;
	bool preloaded = false;
	bool overflowed = false;  // more distinct tokens than a cache file can address
};

#endif
