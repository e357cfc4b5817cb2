// What source files register by themselves exists in the engine even when no
// other code names a symbol of theirs: this test names none and links the
// engine as the program does.

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "framework/console/CVarSystem.h"
#include "framework/console/CmdSystem.h"
#include "tests/support/TestCommon.h"

namespace {

std::set<std::string> commandNames;

TEST(LinkedRegistrationsTest, EveryFoldersVariablesAndCommandsAreRegistered) {
	for (const char* name : {"lang_maskLocalizedStrings", "lcp_showFailures", "jobs_numThreads", "jobs_prioritize",
	                         "fs_basepath", "si_version", "com_engineHz", "net_allowCheats", "com_product_lang_ext"}) {
		EXPECT_NE(cvarSystem->Find(name), nullptr) << name;
	}
	cmdSystem->CommandCompletion([](const char* s) { commandNames.insert(s); });
	for (const char* name : {"testStrId", "TestPreprocessorMacros", "TestDictIniFile", "showDictMemory", "testSIMD",
	                         "showStringMemory", "error", "testFormattingSizes", "listCvars", "listCmds",
	                         "localizeMaps", "localizeGuis", "localizeMapsTest", "localizeGuiParmsTest"}) {
		EXPECT_EQ(commandNames.count(name), 1u) << name;
	}
}

}  // namespace
