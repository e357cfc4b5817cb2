/*
 * Runs the localisation console commands on small maps and GUIs and checks the files and console
 * text they leave. A test puts its inputs under B, issues a command through cmdSystem and reads
 * the results under S: the language file, localised copies, backups and CSV reports. Files under S
 * outlive a command, so within one test a later command sees what an earlier one wrote: the
 * language file grows, and a localised copy is read in place of its source. The fixture builds
 * both folders anew for each test and restarts the file system whenever the paths change.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "framework/console/CVarSystem.h"
#include "framework/console/CmdSystem.h"
#include "framework/files/FileSystem.h"
#include "framework/files/tests/GameFolders.h"
#include "kulib/LangDict.h"
#include "kulib/MapFile.h"
#include "tests/support/TestCommon.h"

namespace {

// Maps, GUIs and the two configuration files under the base path B; outputs, localised maps among them, under the
// save path S.
class LocalizationToolsTest : public kuGameFolderTest {
protected:
	void SetUp() override {
		MakeFolders("kuloc_test");
		// Each line names an entity class and the keys that hold text in it. The "all" line
		// applies to every class, which is how the light's title is found besides its name.
		Put("B/base/map_localize.cfg",
		    "light { name }\n"
		    "info_location { \"place\" location after }\n"
		    "all { title }\n");
		// A value listed here is left alone even though it reads like text; gui_parm6 in MAP holds
		// it.
		Put("B/base/guiparm_exclude.cfg", "\"Keep Me\"\n");
		UseFolders();
		fileSystem->Restart();
		testCommon.Clear();
	}
	void TearDown() override {
		// The paths go back before the restart so that the file system comes up on the original
		// folders, and the test folders are deleted only once it has stopped using them.
		RestorePaths();
		fileSystem->Restart();
		RemoveFolders();
	}
	// The saved language file as a dictionary.
	int SavedKeys(kuLangDict& dict) {
		const std::string text = Contents("S/base/strings/english001.lang");
		if (text == "<missing>") {
			// -1 keeps a language file that was never written apart from one that holds no keys.
			return -1;
		}
		dict.Load(reinterpret_cast<const byte*>(text.data()), (int)text.size(), "english001.lang");
		return dict.GetNumKeyVals();
	}
};

// The order of the entities matters, since tests fetch them by index: worldspawn 0, light 1,
// info_location 2, func_static 3. The last has one text to find, gui_parm1, and six values to
// leave alone, among them a number, a GUI path and the excluded "Keep Me".
const char* const MAP =
    "Version 2\n"
    "{\n\"classname\" \"worldspawn\"\n}\n"
    "{\n\"classname\" \"light\"\n\"name\" \"Big, bright lamp\"\n\"title\" \"The Lamp\"\n}\n"
    "{\n\"classname\" \"info_location\"\n\"place\" \"Hall\"\n\"location\" \"Hall B\"\n\"after\" \"Nope\"\n}\n"
    "{\n\"classname\" \"func_static\"\n\"gui_parm1\" \"Open the door\"\n\"gui_parm2\" \"0.5\"\n"
    "\"gui_parm3\" \"-\"\n\"gui_parm4\" \"\"\n\"gui_parm5\" \"guis/a.gui\"\n\"gui_parm6\" \"Keep Me\"\n"
    "\"gui_parm7\" \"a::b\"\n}\n";

TEST_F(LocalizationToolsTest, MapModesCountSaveOrRewriteAndASecondRunFindsNothing) {
	Put("B/base/maps/game/sub/m.map", MAP);
	// Kept to show that count and DictUpdate leave the map's bytes as they were, and later that
	// the backup is an exact copy.
	const std::string original = Contents("B/base/maps/game/sub/m.map");

	// name, title, place, location and one gui_parm; "after" follows a location with a value
	cmdSystem->ExecuteCommandText("localizeMaps count maps/game/sub/m.map");
	EXPECT_NE(testCommon.prints.find("Localizing Map 'maps/game/sub/m.map'\nCount: 5\n"), std::string::npos);
	EXPECT_NE(testCommon.prints.find("Localize String Count: 5\n"), std::string::npos);
	EXPECT_EQ(Contents("B/base/maps/game/sub/m.map"), original);
	// Counting alone must not create the language file; DictUpdate below is the first to write it.
	EXPECT_EQ(Contents("S/base/strings/english001.lang"), "<missing>");

	cmdSystem->ExecuteCommandText("localizeMaps DictUpdate maps/game/sub/m.map");
	EXPECT_EQ(Contents("B/base/maps/game/sub/m.map"), original);
	{
		kuLangDict dict;
		ASSERT_EQ(SavedKeys(dict), 5);
		std::vector<std::string> values;
		for (int i = 0; i < dict.GetNumKeyVals(); i++) {
			EXPECT_TRUE(kuLangDict::IsStringId(dict.GetKeyVal(i)->key));
			values.push_back(dict.GetKeyVal(i)->value);
		}
		// Values are saved in the order they are met, entity by entity through the map.
		EXPECT_EQ(values,
		          (std::vector<std::string>{"Big, bright lamp", "The Lamp", "Hall", "Hall B", "Open the door"}));
	}

	// all: every map under the map folder, with a backup; the saved file keeps the earlier keys
	testCommon.Clear();
	cmdSystem->ExecuteCommandText("localizeMaps all");
	EXPECT_NE(testCommon.prints.find("Localize String Count: 5\n"), std::string::npos);
	EXPECT_EQ(Contents("S/base/maps/game/sub/m.bak_loc"), original);
	EXPECT_EQ(Contents("B/base/maps/game/sub/m.map"), original) << "the map read is left as it was";
	kuMapFile map;
	ASSERT_TRUE(map.Parse("maps/game/sub/m.map"));
	ASSERT_EQ(map.entities.Num(), 4);
	kuLangDict dict;
	// Five keys from DictUpdate plus five new ones: DictUpdate left the texts in the map, so the
	// "all" run found them again and gave each a second key.
	ASSERT_EQ(SavedKeys(dict), 10);
	// The generated keys aren't known in advance, so the map's values are looked up in the
	// dictionary and the resulting texts compared.
	EXPECT_STREQ(dict.GetString(map.entities[1]->epairs.GetString("name")), "Big, bright lamp");
	EXPECT_STREQ(dict.GetString(map.entities[3]->epairs.GetString("gui_parm1")), "Open the door");
	EXPECT_STREQ(map.entities[2]->epairs.GetString("after"), "Nope");
	for (const char* kept : {"gui_parm2", "gui_parm3", "gui_parm4", "gui_parm5", "gui_parm6", "gui_parm7"}) {
		EXPECT_FALSE(kuLangDict::IsStringId(map.entities[3]->epairs.GetString(kept))) << kept;
	}

	testCommon.Clear();
	// The base folder's map still has its five texts. The count is 0 because the copy under the
	// save path is read first, and its texts are already keys.
	cmdSystem->ExecuteCommandText("localizeMaps all");
	EXPECT_NE(testCommon.prints.find("Localize String Count: 0\n"), std::string::npos);
}

TEST_F(LocalizationToolsTest, BackupsReplaceTheExtensionWhateverItsLength) {
	// All three names must reach the one a.map: the extension, or the lack of one, gives way to
	// .map for the map and .bak_loc for the backup.
	const char* names[] = {"maps/a", "maps/a.mp", "maps/a.mapfile"};
	for (const char* name : names) {
		SCOPED_TRACE(name);
		Put("B/base/maps/a.map", MAP);
		// The last round's output has to go first. A localised a.map left under the save path
		// would be read instead of the fresh one, and the backup would then hold keys and differ
		// from MAP.
		remove((root + "/S/base/maps/a.bak_loc").c_str());
		remove((root + "/S/base/maps/a.map").c_str());
		cmdSystem->ExecuteCommandText(va("localizeMaps all %s", name));
		// the localised map and its backup go under the save path, the map in the base folder stays
		EXPECT_EQ(Contents("S/base/maps/a.bak_loc"), MAP);
		EXPECT_NE(Contents("S/base/maps/a.map"), MAP);
		EXPECT_EQ(Contents("B/base/maps/a.map"), MAP);
	}
}

TEST_F(LocalizationToolsTest, BadArgumentsPrintUsageAndUnreadableMapsCountNothing) {
	const struct {
		const char* command;
		const char* printed;
	} cases[] = {
	    {"localizeMaps", "Usage: localizeMaps <count | dictupdate | all> <map>\n"},
	    {"localizeMaps sometimes", "Invalid Command\nUsage: localizeMaps <count | dictupdate | all>\n"},
	    {"localizeGuis", "Usage: localizeGuis <all | gui>\n"},
	    {"localizeGuis a b", "Usage: localizeGuis <all | gui>\n"},
	    {"localizeMaps count maps/none.map", "Localizing Map 'maps/none.map'\nCount: 0\nLocalize String Count: 0\n"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.command);
		testCommon.Clear();
		cmdSystem->ExecuteCommandText(c.command);
		// The whole output is compared, not searched, so one extra line fails the case. A map that
		// can't be read still prints both counts, as 0.
		EXPECT_EQ(testCommon.prints, c.printed);
	}
}

TEST_F(LocalizationToolsTest, TestReportsQuoteTheirFields) {
	Put("B/base/maps/game/m.map", MAP);
	// Each row holds the text, its key and its map, and ends in CRLF. The quotes are needed
	// because "Big, bright lamp" has a comma that would otherwise split it into two fields.
	cmdSystem->ExecuteCommandText("localizeMapsTest");
	// "after" is left out: the location rule starts at "location" in the report
	EXPECT_EQ(Contents("S/base/map_localize.csv"),
	          "\"Big, bright lamp\",\"name\",\"maps/game/m.map\"\r\n"
	          "\"The Lamp\",\"title\",\"maps/game/m.map\"\r\n"
	          "\"Hall\",\"place\",\"maps/game/m.map\"\r\n"
	          "\"Hall B\",\"location\",\"maps/game/m.map\"\r\n");
	cmdSystem->ExecuteCommandText("localizeGuiParmsTest");
	EXPECT_EQ(Contents("S/base/gui_parm_localize.csv"), "\"Open the door\",\"gui_parm1\",\"maps/game/m.map\"\r\n");
	const std::string no = Contents("S/base/gui_parm_nolocalize.csv");
	EXPECT_NE(no.find("\"0.5\",\"gui_parm2\""), std::string::npos);
	EXPECT_NE(no.find("\"Keep Me\",\"gui_parm6\""), std::string::npos);
	// One line for each of gui_parm2 to gui_parm7; with gui_parm1 in the other report, all seven
	// parameters are accounted for.
	EXPECT_EQ(std::count(no.begin(), no.end(), '\n'), 6);

	// an entity with no location value still stops at it in the report
	Put("B/base/maps/game/m.map",
	    "Version 2\n{\n\"classname\" \"info_location\"\n\"place\" \"Hall\"\n\"after\" \"Nope\"\n}\n");
	cmdSystem->ExecuteCommandText("localizeMapsTest");
	EXPECT_EQ(Contents("S/base/map_localize.csv"), "\"Hall\",\"place\",\"maps/game/m.map\"\r\n");
}

TEST_F(LocalizationToolsTest, GuisKeepTheirLayoutAndGetKeysForTheirTexts) {
	Put("B/base/guis/menu.gui",
	    "windowDef Main {\n"
	    "\ttext  \"Start the game\" // first\n"
	    "\tcomment \"a\ttab\"\n"
	    "\tbutton::text \"#str_000001\"\n"
	    "\trect 0, 0, 640, 480\n"
	    "}\n");
	cmdSystem->ExecuteCommandText("localizeGuis guis/menu.gui");
	EXPECT_NE(testCommon.prints.find("Processing guis/menu.gui\n"), std::string::npos);
	EXPECT_EQ(testCommon.screenUpdates, 1) << "a frame shows the GUI being processed";
	kuLangDict dict;
	// Three strings are quoted in the GUI but only two get keys: those after text and
	// button::text, not the one after comment.
	ASSERT_EQ(SavedKeys(dict), 2);
	const std::string k1 = dict.GetKeyVal(0)->key;
	const std::string k2 = dict.GetKeyVal(1)->key;
	EXPECT_STREQ(dict.GetKeyVal(0)->value, "Start the game");
	EXPECT_STREQ(dict.GetKeyVal(1)->value, "#str_000001");  // a key gets a key of its own
	// The keys are spliced in from the dictionary, and everything around them must match: the
	// double space after text, the trailing comment and the unquoted rect line. Two things do
	// change: the raw tab inside the quoted comment comes back as a backslash and a t, and the
	// newline after the last brace is gone.
	EXPECT_EQ(Contents("S/base/guis/menu.gui"),
	          "windowDef Main {\n"
	          "\ttext  \"" +
	              k1 +
	              "\" // first\n"
	              "\tcomment \"a\\ttab\"\n"
	              "\tbutton::text \"" +
	              k2 +
	              "\"\n"
	              "\trect 0, 0, 640, 480\n"
	              "}");
	// missing files are skipped
	testCommon.Clear();
	cmdSystem->ExecuteCommandText("localizeGuis guis/none.gui");
	EXPECT_EQ(testCommon.prints.find("Processing"), std::string::npos);
}

}  // namespace
