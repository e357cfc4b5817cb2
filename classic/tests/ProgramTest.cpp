// The engine's own program on a virtual display, switched to the first classic
// game with a data file of ours: the classic screen shows letterboxed to 4:3,
// and keys replayed from the engine's journal move through the classic menus.
// Screenshots are read back from the save folder; sound goes to OpenAL Soft's
// null output.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "classic/tests/support/WadWriter.h"
#include "framework/console/KeyInput.h"
#include "sys/Sys.h"
#include "sys/tests/VirtualDisplay.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestPaths.h"

namespace {

// "journal.dat" as a recording would have written it: each frame's events, then the empty event ending it.
class Journal {
public:
	void Frames(int count) {
		for (int i = 0; i < count; i++) {
			Record(SEV_NONE, 0, 0, "");
		}
	}
	// A line typed into the terminal, run as a command in this frame.
	void Line(const std::string& text) {
		Record(SEV_CONSOLE, 0, 0, text + '\0');
		Frames(1);
	}
	// One press and release, a frame each, then frames for the classic game to draw the result.
	void Tap(int key) {
		Record(SEV_KEY, key, 1, "");
		Frames(1);
		Record(SEV_KEY, key, 0, "");
		Frames(3);
	}
	const std::string& Bytes() const { return bytes; }

private:
	void Record(int type, int value, int value2, const std::string& data) {
		char record[32] = {};
		const int32_t fields[4] = {type, value, value2, (int32_t)data.size()};
		memcpy(record, fields, sizeof(fields));
		bytes.append(record, sizeof(record));
		bytes += data;
	}
	std::string bytes;
};

struct rgb_t {
	int r, g, b;
};

// A 24-bit screenshot: blue, green, red, rows bottom first.
class Shot {
public:
	explicit Shot(const std::string& tga) : data(tga) {}
	bool Valid(int w, int h) const {
		return data.size() == 18u + (size_t)w * h * 3 && (uint8_t)data[16] == 24 && Width() == w && Height() == h;
	}
	int Width() const { return (uint8_t)data[12] | (uint8_t)data[13] << 8; }
	int Height() const { return (uint8_t)data[14] | (uint8_t)data[15] << 8; }
	// x from the left, y from the top.
	rgb_t At(int x, int y) const {
		const uint8_t* p = reinterpret_cast<const uint8_t*>(data.data()) + 18 + ((Height() - 1 - y) * Width() + x) * 3;
		return {p[2], p[1], p[0]};
	}

private:
	std::string data;
};

// A 16:9 window: the 4:3 screen is drawn between bars of a twelfth of the width, 2 x 2.16 pixels a design pixel.
const int WIDTH = 768;
const int HEIGHT = 432;
const int BAR = WIDTH / 12;

// The screenshot pixel showing the centre of design pixel (x, y) of the 320 x 200 grid.
int ShotX(int x) {
	return BAR + 2 * x;
}
int ShotY(int y) {
	return (int)((y + 0.5) * HEIGHT / 200.0);
}

// The title page's colour index at a design pixel, as the data writer paints it, and its palette colour
// (i, 255 - i, i / 2).
int TitleIndex(int x, int y) {
	return (x * 7 + y * 3) & 0xff;
}

bool Near(const rgb_t& p, int r, int g, int b, int tolerance) {
	return abs(p.r - r) <= tolerance && abs(p.g - g) <= tolerance && abs(p.b - b) <= tolerance;
}

// The menus' skull, drawn 32 design pixels left of a page's entries and 5 above, 16 rows an entry; ours is
// 16 x 16 of colour 0, pure green.
struct skullAt_t {
	int x, y;
};
skullAt_t MainEntry(int entry) {
	return {97 - 32, 64 - 5 + 16 * entry};
}
skullAt_t OptionsEntry(int entry) {
	return {60 - 32, 37 - 5 + 16 * entry};
}

// The share of the skull box's inner pixels that show the skull's green (the title page alone has a few).
double SkullShare(const Shot& shot, skullAt_t at) {
	int green = 0, all = 0;
	for (int y = at.y + 2; y < at.y + 14; y++) {
		for (int x = at.x + 2; x < at.x + 14; x++) {
			green += Near(shot.At(ShotX(x), ShotY(y)), 0, 255, 0, 12);
			all++;
		}
	}
	return (double)green / all;
}

kuVirtualDisplay display;

class ProgramTest : public testing::Test {
protected:
	static void SetUpTestSuite() { display.Start(); }
	static void TearDownTestSuite() { display.Stop(); }

	void SetUp() override {
		dir = kuMakeTempFolder("vork3-classic-");
		ASSERT_FALSE(dir.empty());
		for (const char* sub : {"/data", "/data/vork3", "/data/vork3/base", "/data/vork3/base/wads"}) {
			mkdir((dir + sub).c_str(), 0700);
		}
	}
	void TearDown() override {
		const std::string cmd = "rm -rf '" + dir + "'";
		(void)system(cmd.c_str());
	}

	// Where the engine's save path puts the base game's files; the file system searches it too.
	std::string SaveBase() const { return dir + "/data/vork3/base"; }
	void WriteSaved(const std::string& name, const std::string& bytes) {
		std::ofstream(SaveBase() + "/" + name, std::ios::binary) << bytes;
	}

	// The program with its lock, saves and sound inside the test's folder; standard input empty.
	int Run(const std::vector<std::string>& args) {
		const kuProgramRun run =
		    kuRunProgram(dir, kuTestEngineExe(), kuEngineArgs(args), "/dev/null", {"ALSOFT_DRIVERS=null"});
		out = run.out;
		err = run.err;
		return run.status;
	}

	std::string dir;
	std::string out;
	std::string err;
};

TEST_F(ProgramTest, TheClassicScreenShowsLetterboxedAndReplayedKeysReachItsMenus) {
	const std::vector<uint8_t> skull = kuWadWriter::SolidPicture(16, 16, 0, 0, [](int, int) -> uint8_t { return 0; });
	const std::vector<uint8_t> wad =
	    kuWadWriter::StartupData().AddSoundEffects().AddLump("M_SKULL1", skull).AddLump("M_SKULL2", skull).Bytes();
	WriteSaved("wads/VORK.WAD", std::string(wad.begin(), wad.end()));
	Journal journal;
	// start-up, the switch and the title page's wipe
	journal.Frames(60);
	journal.Line("screenshot title.tga");
	journal.Tap(K_DOWNARROW);
	journal.Line("screenshot second.tga");
	journal.Tap(K_ENTER);
	journal.Line("screenshot options.tga");
	journal.Tap(K_ESCAPE);
	journal.Line("screenshot back.tga");
	journal.Line("quit");
	// what a program that did not quit would read next
	journal.Frames(10);
	WriteSaved("journal.dat", journal.Bytes());
	WriteSaved("journaldata.dat", "");

	const int status = Run({"+set", "r_fullscreen", "0", "+set", "r_windowWidth", std::to_string(WIDTH), "+set",
	                        "r_windowHeight", std::to_string(HEIGHT), "+set", "com_journal", "2", "+playClassic", "1"});
	EXPECT_EQ(status, 0) << err << out;
	EXPECT_EQ(out.find("VORK Classic error"), std::string::npos) << out;
	EXPECT_NE(out.find("Setup OpenAL device and context... Done."), std::string::npos) << out;
	const char* const names[] = {"title.tga", "second.tga", "options.tga", "back.tga"};
	std::vector<Shot> shots;
	for (const char* name : names) {
		EXPECT_NE(out.find(std::string("Wrote ") + name), std::string::npos) << name << "\n" << out;
		shots.emplace_back(kuReadWholeFile(SaveBase() + "/" + name));
		ASSERT_TRUE(shots.back().Valid(WIDTH, HEIGHT)) << name;
	}

	// black bars left and right, the title page between them wherever the skull does not cover it
	for (int y = 0; y < HEIGHT; y += 7) {
		for (int x : {0, BAR / 2, BAR - 3, WIDTH - BAR + 2, WIDTH - 1}) {
			const rgb_t p = shots[0].At(x, y);
			EXPECT_TRUE(Near(p, 0, 0, 0, 2)) << x << "," << y << ": " << p.r << " " << p.g << " " << p.b;
		}
	}
	int checked = 0;
	for (int y = 0; y < 200; y += 9) {
		for (int x = 0; x < 320; x += 5) {
			const int index = TitleIndex(x, y);
			// the colours of neighbouring design pixels may blend in; a wrap from 255 to 0 would blend far
			const skullAt_t skull = MainEntry(0);
			const bool underSkull = x >= skull.x && x < skull.x + 16 && y >= skull.y && y < skull.y + 16;
			if (index < 24 || index > 231 || underSkull) {
				continue;
			}
			const rgb_t p = shots[0].At(ShotX(x), ShotY(y));
			EXPECT_TRUE(Near(p, index, 255 - index, index / 2, 8))
			    << "design " << x << "," << y << " colour " << index << ": " << p.r << " " << p.g << " " << p.b;
			checked++;
		}
	}
	EXPECT_GT(checked, 500);

	// the main menu is open at start with its skull on the first entry; DOWN moves it to the options, ENTER
	// opens their page, ESCAPE goes back to the main menu on the entry it left
	const struct {
		skullAt_t at;
		bool shown[4];
	} skulls[] = {
	    {MainEntry(0), {true, false, false, false}},
	    {MainEntry(1), {false, true, false, true}},
	    {OptionsEntry(0), {false, false, true, false}},
	};
	for (const auto& s : skulls) {
		for (int i = 0; i < 4; i++) {
			const double share = SkullShare(shots[i], s.at);
			if (s.shown[i]) {
				EXPECT_GT(share, 0.95) << names[i] << " skull at " << s.at.x << "," << s.at.y;
			} else {
				EXPECT_LT(share, 0.3) << names[i] << " skull at " << s.at.x << "," << s.at.y;
			}
		}
	}
}

}  // namespace
