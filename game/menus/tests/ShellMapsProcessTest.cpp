// Every map the front end names, as a new user reaches it: its files are in base/, its campaign level leads
// to the next, and the engine program loads each in turn and shows its lit rooms, warning of nothing but a
// missing audio device.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "game/menus/MenuHandler_Shell.h"
#include "game/menus/MenuScreen_Shell_Dev.h"
#include "sys/tests/VirtualDisplay.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestPaths.h"

namespace {

bool Exists(const std::string& path) {
	struct stat st;
	return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The developer list's rows: map names, with an empty name for each heading.
std::vector<std::string> DevListRows() {
	kuMenuScreen_Shell_Dev screen;
	screen.SetupDevOptions();
	std::vector<std::string> rows;
	for (int i = 0; i < screen.GetDevOptions().Num(); i++) {
		const char* map = screen.GetDevOptions()[i].map;
		rows.push_back(map != nullptr ? map : "");
	}
	return rows;
}

// Every map name the shell's tables and the developer list hold, each once, in the list's order first.
std::vector<std::string> NamedMaps() {
	std::vector<std::string> names;
	auto add = [&names](const std::string& name) {
		if (!name.empty() && std::find(names.begin(), names.end(), name) == names.end()) {
			names.push_back(name);
		}
	};
	for (const std::string& row : DevListRows()) {
		add(row);
	}
	for (const shellCampaignMaps_t& campaign : shellCampaignMaps) {
		add(campaign.firstMap);
		add(campaign.finalMap);
	}
	add(shellDemoMap);
	add(shellPressDemoMap);
	return names;
}

// The texts of every file in base/<folder> whose name starts with the prefix and ends with the extension.
std::string FilesText(const std::string& folder, const std::string& prefix, const std::string& extension) {
	std::string text;
	FILE* pipe = popen(("ls '" + folder + "'").c_str(), "r");
	if (pipe == nullptr) {
		return text;
	}
	char line[512];
	while (fgets(line, sizeof(line), pipe) != nullptr) {
		std::string name(line);
		name.erase(name.find_last_not_of('\n') + 1);
		if (name.compare(0, prefix.size(), prefix) == 0 && name.size() > extension.size() &&
		    name.compare(name.size() - extension.size(), extension.size(), extension) == 0) {
			text += kuReadWholeFile(folder + "/" + name) + "\n";
		}
	}
	pclose(pipe);
	return text;
}

// The value of a key of the map file's entity of that class, or "" when it has none.
std::string EntityKey(const std::string& mapText, const std::string& className, const std::string& key) {
	const size_t at = mapText.find("\"classname\" \"" + className + "\"");
	if (at == std::string::npos) {
		return "";
	}
	const size_t end = mapText.find('}', at);
	const size_t found = mapText.find("\"" + key + "\" \"", at);
	if (found == std::string::npos || found > end) {
		return "";
	}
	const size_t begin = found + key.size() + 4;
	return mapText.substr(begin, mapText.find('"', begin) - begin);
}

TEST(ShellMaps, EveryNamedMapShipsItsWorldNavigationNameAndDescription) {
	const std::vector<std::string> names = NamedMaps();
	ASSERT_GT(names.size(), 40u) << "the developer list and the campaign table are read";
	const std::string defs = FilesText("base/def", "", ".def");
	const std::string texts = FilesText("base/strings", "english", ".lang");
	for (const std::string& name : names) {
		SCOPED_TRACE(name);
		for (const char* extension : {".map", ".proc", ".aas48", ".aas96"}) {
			EXPECT_TRUE(Exists("base/maps/" + name + extension)) << extension;
		}
		const size_t def = defs.find("mapDef " + name + " {");
		ASSERT_NE(def, std::string::npos);
		const std::string body = defs.substr(def, defs.find('}', def) - def);
		for (const char* key : {"\"name\"", "\"desc\""}) {
			const size_t at = body.find(key);
			ASSERT_NE(at, std::string::npos) << key;
			const size_t begin = body.find("\"#", at + 6) + 1;
			const std::string text = body.substr(begin, body.find('"', begin) - begin);
			EXPECT_NE(texts.find("\"" + text + "\"\t\""), std::string::npos) << text << " has no English text";
		}
	}
}

// Within each campaign of the developer list (its rows between headings, the test maps aside), each level's
// exit names the next one and the last ends the game; the shell's own first and final maps do the same.
TEST(ShellMaps, EachCampaignLevelLeadsToTheNextAndTheLastEndsTheGame) {
	std::vector<std::vector<std::string>> campaigns(1);
	for (const std::string& row : DevListRows()) {
		if (row.empty()) {
			campaigns.emplace_back();
		} else if (row.compare(0, 5, "game/") == 0 && row != "game/testbox") {
			campaigns.back().push_back(row);
		}
	}
	campaigns.erase(
	    std::remove_if(campaigns.begin(), campaigns.end(), [](const std::vector<std::string>& c) { return c.empty(); }),
	    campaigns.end());
	ASSERT_EQ(campaigns.size(), 3u);
	for (size_t c = 0; c < campaigns.size(); c++) {
		const std::vector<std::string>& levels = campaigns[c];
		for (size_t i = 0; i < levels.size(); i++) {
			SCOPED_TRACE(levels[i]);
			const std::string map = kuReadWholeFile("base/maps/" + levels[i] + ".map");
			const bool last = i + 1 == levels.size();
			EXPECT_EQ(EntityKey(map, "target_endlevel", "nextMap"), last ? "" : levels[i + 1]);
			EXPECT_EQ(EntityKey(map, "target_endlevel", "endOfGame"), last ? "1" : "");
		}
		const shellCampaignMaps_t& shell = shellCampaignMaps[c];
		SCOPED_TRACE(shell.firstMap);
		const std::string start = kuReadWholeFile(std::string("base/maps/") + shell.firstMap + ".map");
		EXPECT_EQ(EntityKey(start, "target_endlevel", "nextMap"), levels[1]);
		const std::string final = kuReadWholeFile(std::string("base/maps/") + shell.finalMap + ".map");
		EXPECT_EQ(EntityKey(final, "target_endlevel", "endOfGame"), "1");
	}
}

kuVirtualDisplay display;

// the runs the named maps are shared among
const size_t PARTS = 4;

class ShellMapsProcessTest : public testing::TestWithParam<size_t> {
protected:
	static void SetUpTestSuite() { display.Start(); }
	static void TearDownTestSuite() { display.Stop(); }
	void SetUp() override {
		dir = kuMakeTempFolder("vork3-maps-");
		ASSERT_FALSE(dir.empty());
		for (const char* sub : {"/data", "/data/vork3", "/data/vork3/base"}) {
			mkdir((dir + sub).c_str(), 0700);
		}
	}
	void TearDown() override { (void)system(("rm -rf '" + dir + "'").c_str()); }
	std::string SaveBase() const { return dir + "/data/vork3/base"; }
	std::string dir;
};

// The brightest channel that 5 in 100 pixels of a rectangle of a 640 x 480 screenshot (24-bit, rows bottom
// first) reach, from the top left, and the number of colours in the whole picture.
int BrightPart(const std::string& tga, int x0, int y0, int x1, int y1) {
	std::vector<int> values;
	for (int y = y0; y < y1; y++) {
		for (int x = x0; x < x1; x++) {
			const unsigned char* p =
			    reinterpret_cast<const unsigned char*>(tga.data()) + 18 + ((479 - y) * 640 + x) * 3;
			values.push_back(std::max({p[0], p[1], p[2]}));
		}
	}
	std::sort(values.begin(), values.end());
	return values[values.size() * 95 / 100];
}

size_t Colours(const std::string& tga) {
	std::set<uint32_t> seen;
	for (size_t i = 18; i + 2 < tga.size(); i += 3) {
		const unsigned char* p = reinterpret_cast<const unsigned char*>(tga.data()) + i;
		seen.insert(p[0] | p[1] << 8 | p[2] << 16);
	}
	return seen.size();
}

// As a new user would walk through them from the console: one run of the program loads each named map in turn
// (a quarter of them in each of four runs, to keep a run short) and takes a picture from its start. Each loads, the
// run warns of nothing but the missing audio device, and each picture shows a lit, tiled floor ahead.
TEST_P(ShellMapsProcessTest, EachNamedMapLoadsInTurnAndShowsItsLitRoomsFromItsStart) {
	const std::vector<std::string> all = NamedMaps();
	const size_t share = (all.size() + PARTS - 1) / PARTS;
	const size_t first = std::min(all.size(), GetParam() * share);
	const std::vector<std::string> maps(all.begin() + first, all.begin() + std::min(all.size(), first + share));
	ASSERT_FALSE(maps.empty());
	// more commands than a command line holds: a script of the user's own; the rooms shown without the weapon in
	// hand, and each map change without its second of fading frames, which no picture here shows
	std::ofstream script(SaveBase() + "/walk_maps.cfg");
	for (size_t i = 0; i < maps.size(); i++) {
		script << "map " << maps[i] << "\nwait 10\nscreenshot shot" << i << ".tga\n";
	}
	script << "quit\n";
	script.close();
	const kuProgramRun run =
	    kuRunProgram(dir, kuTestEngineExe(),
	                 {"+set",  "r_fullscreen", "0",  "+set", "r_windowWidth", "640", "+set", "r_windowHeight",  "480",
	                  "+set",  "net_port",     "-1", "+set", "ui_showGun",    "0",   "+set", "com_wipeSeconds", "0",
	                  "+exec", "walk_maps.cfg"},
	                 "/dev/null", {"ALSOFT_DRIVERS=no-such-output"});
	EXPECT_EQ(run.status, 0) << run.err;
	EXPECT_EQ(kuWarningLinesOfTheRun(run.out), "");
	for (size_t i = 0; i < maps.size(); i++) {
		SCOPED_TRACE(maps[i]);
		EXPECT_NE(run.out.find(" msec to load " + maps[i] + "\n"), std::string::npos);
		const std::string shot = kuReadWholeFile(SaveBase() + "/shot" + std::to_string(i) + ".tga");
		ASSERT_EQ(shot.size(), 18u + 640 * 480 * 3);
		EXPECT_GT(Colours(shot), 2000u) << "a lit, textured view, not flat fills";
		// ahead, below the save dialog and between the bars of the heads-up display, the floor, or on a campaign
		// level the foot of the door at the end of the first room and the floor before it
		EXPECT_GT(std::max(BrightPart(shot, 240, 400, 400, 420), BrightPart(shot, 240, 450, 400, 470)), 100);
	}
}

INSTANTIATE_TEST_SUITE_P(Shares, ShellMapsProcessTest, testing::Range(size_t(0), PARTS));

}  // namespace
