/*
 * Covers the localisation table from its text format up to the global dictionary and the
 * identifiers that refer to it. Most tests build a file as a string, load it from memory and look
 * keys up, while the save tests write below a temporary fs_savepath and read the bytes back. Keys
 * compare without regard to case, and a pair keeps its index when its value is deleted or cleared,
 * which is what lets a kuStrId store an index. Warnings, errors and prints collect in testCommon,
 * so its contents must be cleared between steps that count them. The cvars and the global
 * dictionary outlive a test and have to be put back or cleared.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "framework/console/CVarSystem.h"
#include "framework/console/CmdSystem.h"
#include "kulib/LangDict.h"
#include "sys/Sys.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestCommon.h"

namespace {

const std::string BOM = "\xEF\xBB\xBF";
const std::string HEADER = BOM + "// string table\n//\n\n{\n";

bool Load(kuLangDict& dict, const std::string& text, const char* name = "test.lang") {
	// The size is passed along rather than measured, so zero bytes inside the text reach the
	// parser.
	return dict.Load(reinterpret_cast<const byte*>(text.data()), static_cast<int>(text.size()), name);
}

// A literal with its zero bytes.
template <size_t N>
std::string Bytes(const char (&text)[N]) {
	// N includes the terminating zero the compiler adds, hence the minus one. Building the string
	// from the pointer alone would stop at the first embedded zero.
	return std::string(text, N - 1);
}

// The fatal error a malformed file raises, or "" when it loads.
std::string LoadError(const std::string& text) {
	kuLangDict dict;
	try {
		Load(dict, text, "bad.lang");
	} catch (const kuTestFatalError& e) {
		return e.text;
	}
	return "";
}

class LangDict : public ::testing::Test {
protected:
	void SetUp() override { testCommon.Clear(); }
	// The cvar is global, and resetting it here also works when an ASSERT leaves the masking test
	// early.
	void TearDown() override { cvarSystem->SetCVarBool("lang_maskLocalizedStrings", false); }
};

TEST_F(LangDict, EmptyTableLoadsNothing) {
	kuLangDict dict;
	EXPECT_TRUE(Load(dict, HEADER + "\n}\n"));
	EXPECT_EQ(dict.GetNumKeyVals(), 0);
	EXPECT_EQ(testCommon.prints, "Reading test.lang as UTF-8\n0 strings read\n");
	EXPECT_FALSE(dict.Load(nullptr, 10, "x"));
	EXPECT_FALSE(dict.Load(reinterpret_cast<const byte*>("{}"), 0, "x"));
	// The prints have not grown, so null data and a size of zero are turned away before the
	// reading message.
	EXPECT_EQ(testCommon.prints, "Reading test.lang as UTF-8\n0 strings read\n");
}

TEST_F(LangDict, ValuesWithEscapesAndTrailingText) {
	struct Case {
		const char* line;  // between the quotes of the value and on to the line end
		std::string value;
	};
	const Case cases[] = {
	    {"a\\tb\"", "a\tb"},
	    {"one\\ntwo\"", "one\ntwo"},
	    {"say \\\"hi\\\"\"", "say \"hi\""},
	    {"back\\\\slash\"", "back\\slash"},
	    {"closed\" x", "closed x"},  // text after the closing quote joins the value
	    {"crlf\"\r", "crlf"},
	    {"\"", ""},
	};
	for (const Case& c : cases) {
		kuLangDict dict;
		// The opening quote is added here and each case brings its own closing one, so a case can
		// put text or a carriage return after it.
		ASSERT_TRUE(Load(dict, HEADER + "\t\"#str_1\"\t\"" + c.line + "\n}\n")) << c.line;
		ASSERT_NE(dict.FindString("#STR_1"), nullptr) << c.line;
		EXPECT_EQ(std::string(dict.FindString("#str_1")), c.value) << c.line;
	}
	EXPECT_TRUE(testCommon.warnings.empty());
}

TEST_F(LangDict, UnknownEscapeWarnsAndKeepsTheCharacter) {
	kuLangDict dict;
	ASSERT_TRUE(Load(dict, HEADER + "\t\"#str_1\"\t\"a\"\n\t\"#str_2\"\t\"x\\qy\"\n}\n"));
	EXPECT_STREQ(dict.FindString("#str_2"), "xqy");
	ASSERT_EQ(testCommon.warnings.size(), 1u);
	EXPECT_EQ(testCommon.warnings[0], "Unknown escape sequence 71 at line 5");
}

TEST_F(LangDict, EncodingsAndCount) {
	// plain ASCII without the mark, comments, and a repeated key that counts twice
	kuLangDict dict;
	ASSERT_TRUE(
	    Load(dict, "// c\n{\n\"#str_a\" \"first\"\n\"#str_b\" \"b\"\n\"#STR_A\" \"second\"\n}\n", "ascii.lang"));
	// The count covers the entries read, so the repeated key makes it 3 while the table holds 2
	// pairs.
	EXPECT_EQ(testCommon.prints, "Reading ascii.lang as ASCII\n3 strings read\n");
	EXPECT_EQ(dict.GetNumKeyVals(), 2);
	EXPECT_STREQ(dict.FindString("#str_a"), "second");
	// UTF-8 with the mark keeps multi-byte characters
	kuLangDict utf8;
	ASSERT_TRUE(Load(utf8, HEADER + "\t\"#str_e\"\t\"caf\xC3\xA9 \xE2\x82\xAC\"\n}\n"));
	EXPECT_STREQ(utf8.FindString("#str_e"), "caf\xC3\xA9 \xE2\x82\xAC");
	// everything after the closing brace is ignored
	kuLangDict tail;
	ASSERT_TRUE(Load(tail, "{\n\"#str_a\" \"a\"\n}\n\"#str_b\" \"b\"\n"));
	EXPECT_EQ(tail.GetNumKeyVals(), 1);
}

TEST_F(LangDict, MalformedFilesAreRefused) {
	struct Case {
		std::string text, error;
	};
	// Without the mark, valid UTF-8 beyond ASCII gets its own message, distinct from bytes that
	// are no UTF-8 at all. FF can never occur in UTF-8, and C3 must be followed by a byte from 80
	// to BF, which 28 is not.
	const Case cases[] = {
	    {"{\n\"#str_a\" \"caf\xC3\xA9\"\n}\n",
	     "Language file bad.lang has no byte order marker. Fix this or roll back to a version that has the marker."},
	    {"{\n\"#str_a\" \"\xFF\"\n}\n", "Language file bad.lang is not valid UTF-8 or plain ASCII."},
	    {BOM + "{\n\"#str_a\" \"\xC3\x28\"\n}\n",
	     "Language file bad.lang is marked as UTF-8 but has invalid encoding."},
	    {HEADER + "\t\"#str_a", "bad.lang File ended while reading key at line 4"},
	    {HEADER + "\t\"#str_a\"\t", "bad.lang File ended while reading value at line 4"},
	    {HEADER + "\t\"#str_a\"\t\"", "bad.lang File ended while reading value at line 4"},
	    // the line feed that ended the unclosed value is counted
	    {HEADER + "\t\"#str_a\"\t\"open\n}\n", "bad.lang File ended while reading value at line 5"},
	    // bytes past a zero byte escape the encoding check
	    {Bytes("{\n\"#str_a\" \"a\0\xE9\"\n}\n"),
	     "Language file bad.lang is supposed to be plain ASCII, but has byte values > 127!"},
	    {BOM + Bytes("{\"#str_a\" \"\xC3\xA9\0\xF0\x9F"),
	     "Language file bad.lang is marked as UTF-8 but has invalid encoding."},
	};
	for (const Case& c : cases) {
		// An empty result means the file loaded, which no case expects.
		EXPECT_EQ(LoadError(c.text), c.error);
	}
}

TEST_F(LangDict, RedirectionFollowsOneLevel) {
	kuLangDict dict;
	// A value that is itself an identifier is looked up once more. #str_top reaches its text in
	// two look-ups, while #str_a would need a third for #str_c and gives up there, naming that
	// key.
	dict.AddKeyVal("#str_top", "#str_mid");
	dict.AddKeyVal("#str_mid", "plain");
	dict.AddKeyVal("#str_a", "#str_b");
	dict.AddKeyVal("#str_b", "#str_c");
	dict.AddKeyVal("#str_c", "deep");
	dict.AddKeyVal("#str_none", nullptr);

	EXPECT_STREQ(dict.FindString("#str_top"), "plain");
	EXPECT_STREQ(dict.FindString("#str_mid"), "plain");
	EXPECT_TRUE(testCommon.warnings.empty());

	EXPECT_EQ(dict.FindString("#str_a"), nullptr);
	ASSERT_EQ(testCommon.warnings.size(), 1u);
	EXPECT_EQ(testCommon.warnings[0], "String '#str_c', indirection depth > 2");
	// GetString falls back to the identifier it was given where FindString returns null.
	EXPECT_STREQ(dict.GetString("#str_a"), "#str_a");

	EXPECT_EQ(dict.FindString("#str_missing"), nullptr);
	EXPECT_EQ(dict.FindString("#str_none"), nullptr);
	EXPECT_EQ(dict.FindString(""), nullptr);
	EXPECT_EQ(dict.FindString(nullptr), nullptr);
	EXPECT_EQ(dict.FindStringIndex(nullptr), -1);
	EXPECT_STREQ(dict.GetString("#str_missing"), "#str_missing");

	// The counter goes up by one for each look-up, so a start at 0 ends at 2. A start at 1 leaves
	// room for #str_top alone, and the warning names #str_mid.
	int depth = 0;
	EXPECT_STREQ(dict.FindString_r("#str_top", depth), "plain");
	EXPECT_EQ(depth, 2);
	depth = 1;
	testCommon.Clear();
	EXPECT_EQ(dict.FindString_r("#str_top", depth), nullptr);
	ASSERT_EQ(testCommon.warnings.size(), 1u);
	EXPECT_EQ(testCommon.warnings[0], "String '#str_mid', indirection depth > 2");
	// a chain that points at itself ends after two look-ups, whatever the counter
	dict.AddKeyVal("#str_loop", "#str_loop");
	// A limit that only compared the counter with 2 would go round about two billion times from
	// here.
	depth = -2000000000;
	EXPECT_EQ(dict.FindString_r("#str_loop", depth), nullptr);
	EXPECT_TRUE(kuLangDict::IsStringId("#STR_x"));
	EXPECT_FALSE(kuLangDict::IsStringId("#st"));
	EXPECT_FALSE(kuLangDict::IsStringId(nullptr));
}

TEST_F(LangDict, MaskingReplacesTextsButNotFonts) {
	cvarSystem->SetCVarBool("lang_maskLocalizedStrings", true);
	kuLangDict dict;
	ASSERT_TRUE(Load(dict, HEADER + "\t\"#str_hi\"\t\"Hello\"\n\t\"#str_x#font_big\"\t\"Keep\"\n\t\"#str_e\"\t\"\"\n"
	                                "\t\"#str_u\"\t\"\xC3\xA9\"\n}\n"));
	// Every byte but the last becomes W and the last one X, so the five letters of Hello give
	// WWWWX and an empty text stays empty.
	EXPECT_STREQ(dict.FindString("#str_hi"), "WWWWX");
	EXPECT_STREQ(dict.FindString("#str_x#font_big"), "Keep");
	EXPECT_STREQ(dict.FindString("#str_e"), "");
	EXPECT_STREQ(dict.FindString("#str_u"), "WX");  // one per byte
}

TEST_F(LangDict, SaveThenLoadRestoresEveryValue) {
	const std::string folderPath = kuMakeTempFolder("langdict");
	ASSERT_FALSE(folderPath.empty());
	const char* folder = folderPath.c_str();
	kuCVar* savePath = cvarSystem->Find("fs_savepath");
	ASSERT_NE(savePath, nullptr);
	const std::string oldPath = savePath->GetString();
	savePath->SetString(folder);

	kuLangDict dict;
	dict.AddKeyVal("#str_plain", "plain text");
	dict.AddKeyVal("#str_tabs", "a\tb \"quoted\" back\\slash");
	dict.AddKeyVal("#str_lines", "one\r\ntwo\nthree");
	dict.AddKeyVal("#str_utf8", "caf\xC3\xA9");
	dict.AddKeyVal("#str_gone", "x");
	// The pair stays without a value, and Save leaves such pairs out.
	dict.DeleteString("#str_gone");
	const bool saved = dict.Save("strings/test.lang");
	// Restored before the ASSERT below, which would otherwise return with later tests still saving
	// into the temporary folder.
	savePath->SetString(oldPath.c_str());
	ASSERT_TRUE(saved);

	const std::string path = std::string(folder) + "/base/strings/test.lang";
	FILE* f = fopen(path.c_str(), "rb");
	ASSERT_NE(f, nullptr);
	std::string text;
	char chunk[512];
	for (size_t n; (n = fread(chunk, 1, sizeof(chunk), f)) > 0;) {
		text.append(chunk, n);
	}
	fclose(f);
	// rmdir removes only empty folders, so the file goes first and then the folders from the
	// innermost outwards. This is done before the content checks so that a failing one leaves
	// nothing behind.
	remove(path.c_str());
	rmdir((std::string(folder) + "/base/strings").c_str());
	rmdir((std::string(folder) + "/base").c_str());
	rmdir(folder);

	EXPECT_EQ(text.substr(0, HEADER.size()), HEADER);
	// Tabs, quotes and backslashes inside a value are written as escapes, while the tab between
	// key and value is a real one.
	EXPECT_NE(text.find("\t\"#str_tabs\"\t\"a\\tb \\\"quoted\\\" back\\\\slash\"\n"), std::string::npos);
	EXPECT_EQ(text.find("#str_gone"), std::string::npos);
	EXPECT_EQ(text.substr(text.size() - 4), "\n\n}\n");

	kuLangDict back;
	ASSERT_TRUE(Load(back, text));
	// Five keys were added and one was deleted before the save.
	EXPECT_EQ(back.GetNumKeyVals(), 4);
	EXPECT_STREQ(back.FindString("#str_plain"), "plain text");
	EXPECT_STREQ(back.FindString("#str_tabs"), "a\tb \"quoted\" back\\slash");
	EXPECT_STREQ(back.FindString("#str_lines"), "one\n\ntwo\nthree");  // a carriage return comes back as a line feed
	EXPECT_STREQ(back.FindString("#str_utf8"), "caf\xC3\xA9");
}

TEST_F(LangDict, SaveFailureWarns) {
	kuLangDict dict;
	dict.AddKeyVal("#str_a", "a");
	EXPECT_FALSE(dict.Save("../outside.lang"));
	ASSERT_EQ(testCommon.warnings.size(), 1u);
	EXPECT_EQ(testCommon.warnings[0], "Error saving: ../outside.lang");
}

// Texts that are not UTF-8 were saved as they stood, and the marked file then
// refused to load at all; a full disk was reported as a successful save.
TEST_F(LangDict, SaveReportsWhatItCouldNotWrite) {
	const std::string folderPath = kuMakeTempFolder("langdict");
	ASSERT_FALSE(folderPath.empty());
	const char* folder = folderPath.c_str();
	kuCVar* savePath = cvarSystem->Find("fs_savepath");
	ASSERT_NE(savePath, nullptr);
	const std::string oldPath = savePath->GetString();
	savePath->SetString(folder);
	const std::string base = std::string(folder) + "/base";
	ASSERT_EQ(mkdir(base.c_str(), 0700), 0);

	kuLangDict dict;
	dict.AddKeyVal("#str_good", "caf\xC3\xA9");
	dict.AddKeyVal("#str_latin1", "caf\xE9");
	dict.AddKeyVal("#str_\xFF", "key not UTF-8");
	const bool saved = dict.Save("mixed.lang");
	// Writes to /dev/full fail with a no-space error, so a link to it under the save folder acts
	// as a full disk. Where the device is absent or the link cannot be made, that half of the test
	// is skipped.
	const bool full = access("/dev/full", W_OK) == 0 && symlink("/dev/full", (base + "/full.lang").c_str()) == 0;
	const bool fullSaved = full && dict.Save("full.lang");
	savePath->SetString(oldPath.c_str());

	std::string text;
	if (FILE* f = fopen((base + "/mixed.lang").c_str(), "rb")) {
		char chunk[512];
		for (size_t n; (n = fread(chunk, 1, sizeof(chunk), f)) > 0;) {
			text.append(chunk, n);
		}
		fclose(f);
	}
	// rm removes the link itself and does not follow it to the device.
	EXPECT_EQ(system(("rm -rf '" + std::string(folder) + "'").c_str()), 0);

	// Save returns false even though it wrote a file, because two pairs were left out of it. What
	// it did write must still load, with the one good pair.
	EXPECT_FALSE(saved);
	ASSERT_GE(testCommon.warnings.size(), 2u);
	EXPECT_EQ(testCommon.warnings[0], "Save: '#str_latin1' is not valid UTF-8 and is left out of mixed.lang");
	kuLangDict back;
	ASSERT_TRUE(Load(back, text));
	EXPECT_EQ(back.GetNumKeyVals(), 1);
	EXPECT_STREQ(back.FindString("#str_good"), "caf\xC3\xA9");
	if (full) {
		EXPECT_FALSE(fullSaved);
		EXPECT_EQ(testCommon.warnings.back(), "Error saving: full.lang");
	}
}

TEST_F(LangDict, AddStringNeverReusesAnIdentifier) {
	kuLangDict dict;
	// the identifiers the clock is about to give, the first of them as pair 0
	const int now = Sys_Milliseconds();
	for (int i = 0; i < 300; i++) {
		// The remainder keeps the number at six digits, so the identifier after 999999 is 000000.
		// With 300 in a row taken, AddString has to search past its first choice.
		dict.AddKeyVal(va("#str_%06d", (now + i) % 1000000), "taken");
	}
	const int before = dict.GetNumKeyVals();
	const char* id = dict.AddString("fresh");
	ASSERT_NE(id, nullptr);
	EXPECT_EQ(dict.GetNumKeyVals(), before + 1);
	// The new pair goes at the end, so its index equals the old count.
	EXPECT_EQ(dict.FindStringIndex(id), before);
	EXPECT_STREQ(dict.FindString(id), "fresh");
	EXPECT_TRUE(kuLangDict::IsStringId(id));
	// Five characters of #str_ plus six digits.
	EXPECT_EQ(strlen(id), 11u);
	EXPECT_STREQ(dict.GetKeyVal(before)->key, id);
}

TEST_F(LangDict, EditingValuesKeepsThePairs) {
	kuLangDict dict;
	dict.AddKeyVal("#str_a", "a");
	dict.AddKeyVal("#str_b", "b");
	EXPECT_TRUE(dict.SetString("#STR_A", "changed"));
	EXPECT_STREQ(dict.FindString("#str_a"), "changed");
	EXPECT_FALSE(dict.SetString("#str_missing", "x"));
	EXPECT_EQ(dict.GetNumKeyVals(), 2);

	EXPECT_TRUE(dict.DeleteString("#str_a"));
	EXPECT_FALSE(dict.DeleteString("#str_missing"));
	// This form takes an index; 2 equals the number of pairs and is out of range, as is -1.
	EXPECT_TRUE(dict.DeleteString(1));
	EXPECT_FALSE(dict.DeleteString(2));
	EXPECT_FALSE(dict.DeleteString(-1));
	EXPECT_EQ(dict.GetNumKeyVals(), 2);
	EXPECT_EQ(dict.FindString("#str_a"), nullptr);
	// The deleted pair still answers to its key at index 0, though it has no text.
	EXPECT_EQ(dict.FindStringIndex("#str_a"), 0);

	// Adding the key again fills the emptied pair instead of appending one, so the count below is
	// still 2.
	dict.AddKeyVal("#str_a", "again");
	EXPECT_STREQ(dict.FindString("#str_a"), "again");
	dict.Clear();
	EXPECT_EQ(dict.GetNumKeyVals(), 2);
	// Clear drops the values and keeps the keys in their places.
	EXPECT_EQ(dict.GetKeyVal(0)->value, nullptr);
	EXPECT_STREQ(dict.GetKeyVal(1)->key, "#str_b");
}

// Renaming onto a key another pair holds used to leave two pairs under one
// key, the second unreachable.
TEST_F(LangDict, RenameStringKeyRefusesAnExistingKey) {
	kuLangDict dict;
	dict.AddKeyVal("#str_old", "old value");
	dict.AddKeyVal("#str_other", "other value");
	// The clash is found although the new name differs in case from the key already held.
	EXPECT_FALSE(dict.RenameStringKey("#str_old", "#STR_OTHER"));
	ASSERT_EQ(testCommon.warnings.size(), 1u);
	EXPECT_STREQ(dict.FindString("#str_old"), "old value");
	EXPECT_STREQ(dict.FindString("#str_other"), "other value");

	// An unknown old key fails silently: the warning count at the end is still the one from the
	// refusal above.
	EXPECT_FALSE(dict.RenameStringKey("#str_missing", "#str_new"));
	EXPECT_TRUE(dict.RenameStringKey("#str_old", "#str_new"));
	EXPECT_EQ(dict.FindStringIndex("#str_old"), -1);
	EXPECT_EQ(dict.FindStringIndex("#str_new"), 0);
	EXPECT_STREQ(dict.FindString("#str_new"), "old value");
	// a change of letter case only is the same pair
	EXPECT_TRUE(dict.RenameStringKey("#str_new", "#STR_NEW"));
	EXPECT_STREQ(dict.GetKeyVal(0)->key, "#STR_NEW");
	EXPECT_EQ(dict.FindStringIndex("#str_new"), 0);
	EXPECT_EQ(testCommon.warnings.size(), 1u);
}

// A saved key stands between quotes without escapes: one holding a quote used to
// reload as a different key with a garbled value, so such keys never get in.
TEST_F(LangDict, KeysWithAQuoteAreRefusedSinceSaveCannotKeepThem) {
	kuLangDict dict;
	dict.AddKeyVal("#str_a\"b", "value");
	EXPECT_EQ(dict.GetNumKeyVals(), 0);
	ASSERT_EQ(testCommon.warnings.size(), 1u);
	EXPECT_EQ(testCommon.warnings[0],
	          "AddKeyVal: key '#str_a\"b' holds a double quote, which a language file cannot keep");

	dict.AddKeyVal("#str_a", "value");
	// The refused rename leaves both the old key and its value as they were.
	EXPECT_FALSE(dict.RenameStringKey("#str_a", "#str_\"a\""));
	EXPECT_EQ(testCommon.warnings.size(), 2u);
	EXPECT_STREQ(dict.GetKeyVal(0)->key, "#str_a");
	EXPECT_STREQ(dict.FindString("#str_a"), "value");
}

TEST_F(LangDict, StrIdsKeepTheirIndexAcrossAReload) {
	// The global dictionary keeps its pairs when cleared, so earlier tests may have left keys in
	// it. That is why the index below is compared with a look-up and not with a fixed number.
	kuLocalization::ClearDictionary();
	const std::string file = HEADER + "\t\"#str_ok\"\t\"OK\"\n\t\"#str_cancel\"\t\"Cancel\"\n}\n";
	ASSERT_TRUE(kuLocalization::LoadDictionary(reinterpret_cast<const byte*>(file.data()),
	                                           static_cast<int>(file.size()), "lang.lang"));
	kuStrId ok("#str_ok");
	EXPECT_EQ(ok.GetIndex(), kuLocalization::languageDict.FindStringIndex("#str_ok"));
	EXPECT_STREQ(ok.GetLocalizedString(), "OK");
	EXPECT_STREQ(kuLocalization::languageDict.GetLocalizedString(ok), "OK");
	EXPECT_STREQ(kuLocalization::GetString("#str_cancel"), "Cancel");
	EXPECT_STREQ(kuLocalization::GetString("#str_nope"), "#str_nope");
	EXPECT_EQ(kuLocalization::FindString("#str_nope"), nullptr);

	// a reload that lacks the identifier leaves its key as the text
	kuLocalization::ClearDictionary();
	// The stored index still leads to the pair, whose value is now null, so the key stands in for
	// the text.
	EXPECT_STREQ(ok.GetLocalizedString(), "#str_ok");
	EXPECT_STREQ(ok.GetKey(), "#str_ok");

	testCommon.Clear();
	kuStrId unknown("#str_unknown");
	EXPECT_EQ(unknown.GetIndex(), -1);
	ASSERT_EQ(testCommon.warnings.size(), 1u);
	EXPECT_EQ(testCommon.warnings[0], "Attempted to set unknown string ID '#str_unknown'");
	// An identifier that was not found keeps no copy of its name, so both key and text are empty.
	EXPECT_STREQ(unknown.GetKey(), "");
	EXPECT_STREQ(unknown.GetLocalizedString(), "");
	kuStrId empty("");
	EXPECT_EQ(empty.GetIndex(), -1);
	// An empty identifier also gets index -1 but adds no warning.
	EXPECT_EQ(testCommon.warnings.size(), 1u);
}

TEST_F(LangDict, TestStrIdCommandPrintsTheText) {
	kuLocalization::ClearDictionary();
	kuLocalization::languageDict.AddKeyVal("#str_swf_accept", "Accept");
	testCommon.Clear();
	// The command puts the hash in front itself, because the command parser would split a typed
	// one off as an argument of its own.
	cmdSystem->ExecuteCommandText("testStrId str_swf_accept");
	EXPECT_EQ(testCommon.prints, "str_swf_accept = Accept\n");
	testCommon.Clear();
	cmdSystem->ExecuteCommandText("testStrId");
	EXPECT_EQ(testCommon.prints,
	          "need a str id like 'STR_SWF_ACCEPT' without the hash, it gets parsed as a separate argument\n");
}

}  // namespace
