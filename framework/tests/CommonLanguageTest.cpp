// The language dictionary the engine builds from the ".lang" files of sys_lang,
// and "reloadLanguage".

#include <gtest/gtest.h>

#include <string>

#include "framework/CommonLocal.h"
#include "framework/console/CVarSystem.h"
#include "framework/console/CmdSystem.h"
#include "framework/files/FileSystem.h"
#include "framework/files/tests/GameFolders.h"
#include "kulib/LangDict.h"
#include "tests/support/TestCommon.h"

namespace {

class CommonLanguageTest : public kuGameFolderTest {
protected:
	void SetUp() override {
		MakeFolders("kulang_test");
		Put("B/base/strings/english.lang", "{\n\"#str_hello\" \"Hello\"\n}\n");
		Put("B/base/strings/english_extra.lang", "{\n\"#str_extra\" \"Extra\"\n\"#str_hello\" \"Hello again\"\n}\n");
		Put("B/base/strings/french.lang", "{\n\"#str_hello\" \"Bonjour\"\n}\n");
		UseFolders();
		fileSystem->Restart();
		saved = cvarSystem->GetCVarString("sys_lang");
	}
	void TearDown() override {
		cvarSystem->Find("sys_lang")->SetString(saved.c_str());
		kuLocalization::ClearDictionary();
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
	SetLanguage("german");
	commonLocal.InitLanguageDict();
	EXPECT_STREQ(cvarSystem->GetCVarString("sys_lang"), "english");
	EXPECT_EQ(Text("#str_hello"), "Hello again");
}

TEST_F(CommonLanguageTest, AnEmptyFileEndsTheLoading) {
	Put("B/base/strings/english_a.lang", "");
	fileSystem->Restart();
	SetLanguage("english");
	commonLocal.InitLanguageDict();
	EXPECT_EQ(Text("#str_hello"), "Hello") << "english.lang comes first";
	EXPECT_EQ(Text("#str_extra"), "<none>") << "english_extra.lang follows the empty file";
}

TEST(FilterLangListTest, KeepsTheNamesOfOneLanguageInOrder) {
	kuList<kuStr> list;
	const char* names[] = {
	    "strings/english.lang", "strings/French.lang", "strings/ENGLISH_b.lang", "strings/en.lang", "str", "strings/",
	    "strings/englis.lang"};
	for (const char* n : names) {
		list.Append(n);
	}
	kuCommonLocal::FilterLangList(&list, "english");
	ASSERT_EQ(list.Num(), 2);
	EXPECT_STREQ(list[0].c_str(), "strings/english.lang");
	EXPECT_STREQ(list[1].c_str(), "strings/ENGLISH_b.lang") << "compared without case";
}

}  // namespace
