// The language dictionary the engine builds from the ".lang" files of sys_lang,
// and "reloadLanguage".

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/CommonLocal.h"
#include "framework/console/CVarSystem.h"
#include "framework/console/CmdSystem.h"
#include "framework/files/FileSystem.h"
#include "framework/files/tests/GameFolders.h"
#include "kulib/LangDict.h"
#include "sys/Sys.h"
#include "tests/support/TestCommon.h"

namespace {

// Builds string files in a temporary game folder, lets the engine load them and looks single keys
// up in the resulting dictionary. The order matters throughout: the files are written, the file
// system is restarted on the folders, sys_lang is set, and only then is the dictionary or the
// default language asked for. The later tests replace the loose files with a hand-made resource
// container, because the default language is taken from the shipped files only there.
class CommonLanguageTest : public kuGameFolderTest {
protected:
	void SetUp() override {
		MakeFolders("kulang_test");
		Put("B/base/strings/english.lang", "{\n\"#str_hello\" \"Hello\"\n}\n");
		// Defines "#str_hello" a second time, so the text found tells which file was loaded last.
		Put("B/base/strings/english_extra.lang", "{\n\"#str_extra\" \"Extra\"\n\"#str_hello\" \"Hello again\"\n}\n");
		Put("B/base/strings/french.lang", "{\n\"#str_hello\" \"Bonjour\"\n}\n");
		UseFolders();
		fileSystem->Restart();
		// Kept as a std::string copy, so changing the cvar during the test cannot change it.
		saved = cvarSystem->GetCVarString("sys_lang");
	}
	void TearDown() override {
		cvarSystem->Find("sys_lang")->SetString(saved.c_str());
		kuLocalization::ClearDictionary();
		// The paths go back and the file system restarts before the folders are removed, so it no
		// longer works on them when they vanish.
		RestorePaths();
		fileSystem->Restart();
		RemoveFolders();
	}
	void SetLanguage(const char* lang) { cvarSystem->Find("sys_lang")->SetString(lang); }
	static std::string Text(const char* key) {
		const char* s = kuLocalization::FindString(key);
		return s != nullptr ? s : "<none>";
	}
	std::string saved;
};

TEST_F(CommonLanguageTest, LoadsEveryFileOfTheLanguageInSortedOrder) {
	SetLanguage("english");
	commonLocal.InitLanguageDict();
	EXPECT_EQ(Text("#str_extra"), "Extra") << "english_extra.lang belongs to english";
	EXPECT_EQ(Text("#str_hello"), "Hello again") << "the later file of the sorted list wins";
}

TEST_F(CommonLanguageTest, ReloadLanguageReplacesTheDictionary) {
	SetLanguage("english");
	commonLocal.InitLanguageDict();
	ASSERT_EQ(Text("#str_extra"), "Extra");

	SetLanguage("french");
	cmdSystem->ExecuteCommandText("reloadLanguage");
	EXPECT_EQ(Text("#str_hello"), "Bonjour");
	EXPECT_EQ(Text("#str_extra"), "<none>") << "nothing of the old language stays";
}

TEST_F(CommonLanguageTest, AMissingLanguageFallsBackToEnglish) {
	// The fixture has no file for this language. The fallback also rewrites the cvar, not just the
	// dictionary.
	SetLanguage("german");
	commonLocal.InitLanguageDict();
	EXPECT_STREQ(cvarSystem->GetCVarString("sys_lang"), "english");
	EXPECT_EQ(Text("#str_hello"), "Hello again");
}

TEST_F(CommonLanguageTest, AnEmptyFileEndsTheLoading) {
	// Sorts between the other two: '.' comes before '_' in ASCII, and "_a" before "_extra".
	Put("B/base/strings/english_a.lang", "");
	fileSystem->Restart();
	SetLanguage("english");
	commonLocal.InitLanguageDict();
	EXPECT_EQ(Text("#str_hello"), "Hello") << "english.lang comes first";
	EXPECT_EQ(Text("#str_extra"), "<none>") << "english_extra.lang follows the empty file";
}

std::string Big(int v) {
	const unsigned u = (unsigned)v;
	// Highest byte first: 12 becomes the bytes 0, 0, 0, 12.
	return std::string{(char)(u >> 24), (char)(u >> 16), (char)(u >> 8), (char)u};
}

// A resource container holding an empty file of each name.
std::string Container(const std::vector<std::string>& names) {
	// The table starts with the number of entries.
	std::string table = Big((int)names.size());
	for (const std::string& name : names) {
		const unsigned n = (unsigned)name.size();
		// The length of a name is written lowest byte first, unlike the other numbers here. The
		// entry then closes with position 12 and size 0, which makes the file empty.
		table += std::string{(char)n, (char)(n >> 8), (char)(n >> 16), (char)(n >> 24)} + name + Big(12) + Big(0);
	}
	// The header is three numbers of four bytes, so the table starts at byte 12, the value of the
	// second field.
	return Big((int)0xD000000D) + Big(12) + Big((int)table.size()) + table;
}

// With resource containers the default language comes from the ".lang" files they hold: one language is taken as
// it is, several by a fixed preference with English first; a language the user chose stays.
TEST_F(CommonLanguageTest, TheDefaultLanguageComesFromTheShippedLanguageFiles) {
	const struct {
		std::vector<std::string> files;
		const char* userChoice;
		const char* chosen;
	} cases[] = {
	    {{"strings/french.lang", "strings/italian.lang"}, "english", "french"},
	    {{"strings/italian.lang", "strings/spanish.lang"}, "english", "italian"},
	    {{"strings/german.lang"}, "english", "german"},
	    {{"strings/japanese.lang", "strings/german.lang"}, "english", "japanese"},
	    {{"strings/spanish.lang", "strings/german.lang", "strings/italian.lang"}, "english", "german"},
	    {{"strings/french.lang", "strings/italian.lang"}, "german", "german"},
	};
	// the loose ones of the fixture are a developer's
	SetLanguage("french");
	EXPECT_STREQ(Sys_DefaultLanguage(), "english");
	EXPECT_STREQ(cvarSystem->GetCVarString("sys_lang"), "french") << "loose files leave the choice alone";
	// "english" as the user's choice lets the container decide; the last row chose "german", which
	// stays although the container holds only French and Italian.
	for (const auto& c : cases) {
		SCOPED_TRACE(c.chosen);
		// Each row starts from empty folders, as the container of the row before and the fixture's
		// loose files would otherwise be found too.
		RemoveFolders();
		MakeFolders("kulang_test");
		Put("B/base/pack.resources", Container(c.files));
		UseFolders();
		fileSystem->Restart();
		// The remaining checks mean nothing unless the container was accepted.
		ASSERT_TRUE(fileSystem->UsingResourceFiles());
		SetLanguage(c.userChoice);
		EXPECT_STREQ(Sys_DefaultLanguage(), c.chosen);
		// The chosen language is both returned and stored in the cvar.
		EXPECT_STREQ(cvarSystem->GetCVarString("sys_lang"), c.chosen);
	}
}

TEST(FilterLangListTest, KeepsTheNamesOfOneLanguageInOrder) {
	kuList<kuStr> list;
	const char* names[] = {
	    "strings/english.lang", "strings/French.lang", "strings/ENGLISH_b.lang", "strings/en.lang", "str", "strings/",
	    "strings/englis.lang"};
	for (const char* n : names) {
		list.Append(n);
	}
	// The list is filtered in place. Among the names are some shorter than the wanted prefix, such
	// as "str", and one that falls a single letter short of it.
	kuCommonLocal::FilterLangList(&list, "english");
	ASSERT_EQ(list.Num(), 2);
	EXPECT_STREQ(list[0].c_str(), "strings/english.lang");
	EXPECT_STREQ(list[1].c_str(), "strings/ENGLISH_b.lang") << "compared without case";
}

}  // namespace
