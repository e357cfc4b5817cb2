// The GUI manager and user interfaces: finding and sharing GUIs, the language folder and the
// fallback desktop, the level-load cycle with the map's token cache, reloading, listing,
// precache lines, the state API, events and the save record.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "framework/files/DemoFile.h"
#include "framework/files/File.h"
#include "kulib/CmdArgs.h"
#include "renderer/materials/Material.h"
#include "sys/Sys.h"
#include "ui/tests/GuiTestSupport.h"

namespace {

// Runs the GUI manager against files in a temporary tree, from looking up a path to saving a
// loaded GUI's state. Most tests load through Find, which goes through the manager's public
// interface, and then check the concrete manager's list, a GUI's own fields or the captured prints
// and warnings. Shutdown is used in mid-test to empty the manager, so that the next lookup has to
// load again. Pointers from Find belong to the manager and are dead once it frees them. The save
// record tests derive from this fixture and add helpers that turn a GUI into bytes and back.
class UserInterfaceTest : public GuiTest {
protected:
	kuUserInterfaceManagerLocal& Manager() { return uiManagerLocal; }
	// Loads the GUI when it is not held yet, so even a path without a file gives a GUI here. The
	// cast holds because the manager makes this concrete type.
	kuUserInterfaceLocal* Find(const char* path, bool unique = false, bool shared = false) {
		return static_cast<kuUserInterfaceLocal*>(uiManager->FindGui(path, true, unique, shared));
	}
	// Searches everything printed since testCommon was last cleared, so a test clears it first
	// when older output could match.
	bool Printed(const std::string& text) const { return testCommon.prints.find(text) != std::string::npos; }
	// Sets a file's modification time.
	void Stamp(const std::string& rel, time_t when) {
		// Tests set the time by hand because two writes in quick succession can carry the same
		// one.
		const std::string path = root + "/B/base/" + rel;
		struct utimbuf times = {when, when};
		ASSERT_EQ(utime(path.c_str(), &times), 0);
	}
};

TEST_F(UserInterfaceTest, DrawingContextFollowsTheVariableAndTogglesEveryCall) {
	// At 2 the two contexts take turns, while 0 and 1 each pin one of them.
	cvarSystem->SetCVarInteger("g_useNewGuiCode", 2);
	std::vector<int> seen;
	for (int i = 0; i < 6; i++) {
		uiManager->SetDrawingDC();
		seen.push_back(Manager().DrawingDC());
	}
	// alternating, whichever it starts with: the counter runs on across calls
	for (int i = 1; i < 6; i++) {
		EXPECT_NE(seen[i], seen[i - 1]);
	}
	cvarSystem->SetCVarInteger("g_useNewGuiCode", 0);
	uiManager->SetDrawingDC();
	EXPECT_EQ(Manager().DrawingDC(), 0);
	cvarSystem->SetCVarInteger("g_useNewGuiCode", 1);
	uiManager->SetDrawingDC();
	EXPECT_EQ(Manager().DrawingDC(), 1);
}

// Lookup ignores case and turns backslashes round, and the GUI's name becomes that of the file
// found. When no file is found, the name stays as it was asked for, capitals included.
TEST_F(UserInterfaceTest, LanguageFolderFirstThenThePlainFileThenTheFallback) {
	struct case_t {
		const char* path;
		const char* source;
		const char* comment;
	} cases[] = {
	    {"guis/Main.gui", "guis/english/main.gui", "english menu"},
	    {"GUIS\\HUD.gui", "guis/hud.gui", ""},
	    {"guis/Missing.gui", "guis/Missing.gui", ""},
	};
	for (const case_t& c : cases) {
		SCOPED_TRACE(c.path);
		testCommon.Clear();
		kuUserInterfaceLocal* gui = Find(c.path);
		ASSERT_NE(gui, nullptr);
		EXPECT_STREQ(gui->Name(), c.source);
		EXPECT_STREQ(gui->Comment(), c.comment);
		EXPECT_STREQ(gui->GetStateString("text", ""), "Test Text!");
	}
	// The GUI from the loop's last round. Its warning is still there to check further down, since
	// nothing has cleared the log since.
	kuUserInterfaceLocal* missing = Find("guis/Missing.gui");
	kuWindow* desktop = missing->GetDesktop();
	ASSERT_NE(desktop, nullptr);
	EXPECT_STREQ(desktop->text.c_str(), "Invalid GUI: guis/Missing.gui");
	EXPECT_STREQ(desktop->GetName(), "Desktop");
	EXPECT_EQ(desktop->rect.value, kuRectangle(0, 0, 640, 480));
	EXPECT_EQ(desktop->backColor.value, kuVec4(0, 0, 0, 1));
	EXPECT_TRUE(desktop->flags & WINFLAG_DESKTOP);
	EXPECT_TRUE(Warned("Couldn't load gui: 'guis/Missing.gui'"));
	// An empty path is the one case here that gives null although loading is allowed; a missing
	// file still gets a fallback desktop.
	EXPECT_EQ(uiManager->FindGui("", true), nullptr);
	EXPECT_TRUE(uiManager->CheckGui("guis/hud.gui"));
	EXPECT_FALSE(uiManager->CheckGui("guis/Missing.gui"));
}

TEST_F(UserInterfaceTest, SharedCopiesAndUniqueOnes) {
	// hud.gui takes no input; main.gui has an onAction window
	kuUserInterfaceLocal* hud = Find("guis/hud.gui");
	ASSERT_NE(hud, nullptr);
	EXPECT_FALSE(hud->IsInteractive());
	// A GUI that takes no input can be shown in several places at once, so the second lookup
	// returns the same object and only raises its count.
	EXPECT_EQ(Find("guis/hud.gui"), hud);
	EXPECT_EQ(hud->GetRefs(), 2);
	kuUserInterfaceLocal* own = Find("guis/hud.gui", true);
	EXPECT_NE(own, hud);
	EXPECT_TRUE(own->IsUniqued());
	EXPECT_FALSE(hud->IsUniqued());

	Put("guis/english/menu.gui", Fixture("guis/main.gui"));
	kuUserInterfaceLocal* menu = Find("guis/english/menu.gui");
	ASSERT_NE(menu, nullptr);
	EXPECT_TRUE(menu->IsInteractive());
	// An interactive GUI is not shared by default, so that two users do not press each other's
	// buttons. Forcing it to be shared, below, returns the first copy and not the newest.
	kuUserInterfaceLocal* second = Find("guis/english/menu.gui");
	EXPECT_NE(second, menu);
	EXPECT_EQ(Find("guis/english/menu.gui", false, true), menu);
	// a new copy made with force-shared is not unique even when asked for one
	kuUserInterfaceLocal* fresh = Find("guis/english/other.gui", true, true);
	EXPECT_FALSE(fresh->IsUniqued());
	// With loading turned off, a GUI that is not held gives null instead of a fallback.
	EXPECT_EQ(uiManager->FindGui("guis/never.gui", false), nullptr);

	const int before = Manager().NumGuis();
	uiManager->DeAlloc(own);
	EXPECT_EQ(Manager().NumGuis(), before - 1);
	// Alloc does not enter the GUI in the manager's list, so the test owns it and deletes it
	// itself.
	kuUserInterface* loose = uiManager->Alloc();
	uiManager->DeAlloc(loose);  // not held: nothing happens
	EXPECT_EQ(Manager().NumGuis(), before - 1);
	delete loose;
}

// Beginning a load sets the counts to 0, and each lookup during the load raises one again. Ending
// it frees those still at 0, except a GUI that a material shows. Here hud goes, onWall stays
// through its material and kept through its lookup. After EndLevelLoad the hud pointer must not be
// used.
TEST_F(UserInterfaceTest, LevelLoadFreesWhatNobodyTookUnlessAMaterialShowsIt) {
	kuUserInterfaceLocal* hud = Find("guis/hud.gui");
	kuUserInterfaceLocal* onWall = Find("guis/main.gui");
	kuUserInterfaceLocal* kept = Find("guis/other.gui");
	const kuMaterial* material = declManager->FindMaterial("textures/screen");
	ASSERT_NE(material, nullptr);
	material->SetGui(onWall);
	uiManager->BeginLevelLoad();
	EXPECT_EQ(hud->GetRefs(), 0);
	EXPECT_EQ(Find("guis/other.gui"), kept);
	uiManager->EndLevelLoad("");
	// The material is not this test's own, so it must not go on pointing at a GUI that will be
	// freed.
	material->SetGui(nullptr);
	ASSERT_EQ(Manager().NumGuis(), 2);
	// The survivors keep the order in which they were loaded.
	EXPECT_EQ(Manager().Gui(0), onWall);
	EXPECT_EQ(Manager().Gui(1), kept);
}

// A level load while building resources writes the map's tokens; the next load reads them from
// that file alone, and a damaged file falls back to the text.
TEST_F(UserInterfaceTest, TheMapsTokenCacheIsWrittenAndReadBack) {
	// The cache is written only under this setting, at EndLevelLoad, from the tokens gathered
	// since Preload. It is turned off again before the cache is read back.
	cvarSystem->SetCVarBool("fs_buildresources", true);
	uiManager->BeginLevelLoad();
	uiManager->Preload("maps/level1");
	ASSERT_NE(Find("guis/hud.gui"), nullptr);
	Put("guis/english/menu.gui", Fixture("guis/main.gui"));
	// Asked for by its plain path but found in the language folder. The cache lists it under the
	// resolved name, as the check on the JSON shows.
	ASSERT_NE(Find("guis/menu.gui"), nullptr);
	uiManager->EndLevelLoad("maps/level1");
	const std::string cache = Contents("generated/guis/maps/level1.bgui");
	ASSERT_NE(cache, "<missing>");
	cvarSystem->SetCVarBool("fs_buildresources", false);
	int status = 0;
	const std::string json = ReadCacheWithPython("generated/guis/maps/level1.bgui", status);
	EXPECT_EQ(status, 0);
	EXPECT_NE(json.find("{\"file\": \"guis/hud.gui\", \"tokens\": [[\"windowDef\", 4,"), std::string::npos);
	EXPECT_NE(json.find("{\"file\": \"guis/english/menu.gui\""), std::string::npos);

	// without the text files the GUIs still load, from the cache
	uiManager->Shutdown();
	// With the text gone, the comment and the button checked below can only come from the cached
	// tokens.
	ASSERT_EQ(system(("rm -rf '" + root + "/B/base/guis'").c_str()), 0);
	uiManager->BeginLevelLoad();
	uiManager->Preload("maps/level1");
	EXPECT_TRUE(Manager().MapParser().IsPreloaded());
	kuUserInterfaceLocal* menu = Find("guis/english/menu.gui");
	ASSERT_NE(menu, nullptr);
	EXPECT_STREQ(menu->Comment(), "main menu");
	EXPECT_NE(Child(menu->GetDesktop(), "button"), nullptr);
	uiManager->EndLevelLoad("maps/level1");

	// a damaged cache: the GUIs parse from their text
	uiManager->Shutdown();
	Put("guis/hud.gui", Fixture("guis/hud.gui"));
	// Half of a good cache: its start is valid, so the damage shows only when the data runs out.
	PutWritten("generated/guis/maps/level1.bgui", cache.substr(0, cache.size() / 2));
	testCommon.Clear();
	uiManager->Preload("maps/level1");
	EXPECT_TRUE(Warned("is damaged"));
	// Not loaded means that lookups go to the text, which is why hud.gui was put back first.
	EXPECT_FALSE(Manager().MapParser().IsLoaded());
	kuUserInterfaceLocal* hud = Find("guis/hud.gui");
	ASSERT_NE(hud, nullptr);
	EXPECT_NE(hud->GetDesktop()->FindChildByName("health"), nullptr);
}

// The map name comes from the server; it must not lead the cache out of its folder.
TEST_F(UserInterfaceTest, MapNamesThatLeaveTheCacheFolderAreNeitherReadNorWritten) {
	Put("secret.bgui", "x");
	cvarSystem->SetCVarBool("fs_buildresources", true);
	// A loaded GUI gives EndLevelLoad something to write, so a file left unwritten is due to the
	// name.
	ASSERT_NE(Find("guis/hud.gui"), nullptr);
	// The names climb out by a relative path, start at a root with either slash, name a drive, or
	// hide the climb behind a folder.
	for (const char* name : {"../../secret", "/tmp/x", "\\x", "c:x", "a/../../b"}) {
		SCOPED_TRACE(name);
		testCommon.Clear();
		uiManager->Preload(name);
		EXPECT_TRUE(Warned("cannot name a GUI token cache"));
		EXPECT_FALSE(Manager().MapParser().IsLoaded());
		Find("guis/hud.gui");
		uiManager->EndLevelLoad(name);
		EXPECT_TRUE(Warned("cannot name a GUI token cache"));
	}
	EXPECT_EQ(Contents("secret.bgui"), "x");
	// An absolute name must not be joined to the base folder either, which would leave a tmp
	// folder there.
	EXPECT_EQ(system(("test ! -e '" + root + "/B/tmp'").c_str()), 0);
}

TEST_F(UserInterfaceTest, ReloadTakesChangedFilesOrEverything) {
	Put("guis/r.gui", "windowDef Desktop { comment \"one\" }");
	kuUserInterfaceLocal* gui = Find("guis/r.gui");
	ASSERT_STREQ(gui->Comment(), "one");
	testCommon.Clear();
	uiManager->Reload(false);
	// The file's time has not changed since loading, so a plain reload passes it over.
	EXPECT_FALSE(Printed("reloading"));
	// a newer file is read again, not its tokens of the first load
	Put("guis/r.gui", "windowDef Desktop { comment \"two\" }");
	// Well into the future, so the file counts as newer even if both versions were written within
	// the same second.
	Stamp("guis/r.gui", time(nullptr) + 100);
	uiManager->Reload(false);
	EXPECT_TRUE(Printed("reloading guis/r.gui.\n"));
	// The old pointer shows the new text: a reload refills the GUI in place, and those who hold it
	// need not look it up again.
	EXPECT_STREQ(gui->Comment(), "two");
	testCommon.Clear();
	// Forced, so the GUI is read again although its time is now the same as at the last reload.
	uiManager->Reload(true);
	EXPECT_TRUE(Printed("reloading guis/r.gui.\n"));
}

TEST_F(UserInterfaceTest, ListingWithoutGuis) {
	testCommon.Clear();
	uiManager->ListGuis();
	// Compares the entire output, so a change of column, blank or line break in the listing fails
	// here.
	EXPECT_EQ(testCommon.prints,
	          "\n   size   refs   name\n===========\n  0 total Guis ( 0 copies, 0 unique ), 0.00 total Mbytes");
	Find("guis/hud.gui");
	testCommon.Clear();
	uiManager->ListGuis();
	EXPECT_TRUE(Printed(" (copy) guis/hud.gui ( 0 transitions )\n"));
	EXPECT_TRUE(Printed("1 total Guis ( 1 copies, 0 unique )"));
}

// Precache lines replay as commands: a name with blanks stays one argument.
TEST_F(UserInterfaceTest, PrecacheLinesReplay) {
	// Names chosen to upset a tokenizer: a blank, a hyphen, a leading digit and a double slash,
	// which could be taken for the start of a comment.
	const char* names[] = {"guis/hud.gui", "guis/with space.gui", "guis/a-b.gui", "guis/1.gui", "guis/x//y.gui"};
	for (const char* name : names) {
		// Each file carries its own name as its comment, so the replay can tell that the right
		// file was read and not only that the right name was kept.
		Put(name, std::string("windowDef Desktop { comment \"") + name + "\" }");
		Find(name);
	}
	kuFile_Memory file("precache.cfg");
	uiManager->WritePrecacheCommands(&file);
	const std::string text(file.GetDataPtr(), file.Length());
	EXPECT_NE(text.find("touchGui guis/hud.gui\r\n"), std::string::npos);
	EXPECT_NE(text.find("touchGui \"guis/with space.gui\""), std::string::npos);
	// Empties the manager, so the five GUIs counted below can come only from the replayed lines.
	uiManager->Shutdown();
	size_t start = 0;
	int lines = 0;
	while (start < text.size()) {
		size_t end = text.find('\n', start);
		// Lines end in CR LF, so the piece cut here still ends in a carriage return; the count of
		// two arguments shows that it does not become one. If the last line has no line feed, the
		// oversized length is cut at the end of the text.
		const std::string line = text.substr(start, end - start);
		start = end == std::string::npos ? text.size() : end + 1;
		kuCmdArgs args(line.c_str(), false);
		ASSERT_STREQ(args.Argv(0), "touchGui");
		ASSERT_EQ(args.Argc(), 2);
		uiManager->Touch(args.Argv(1));
		lines++;
	}
	ASSERT_EQ(lines, 5);
	ASSERT_EQ(Manager().NumGuis(), 5);
	for (int i = 0; i < 5; i++) {
		EXPECT_STREQ(Manager().Gui(i)->Name(), names[i]);
		EXPECT_STREQ(Manager().Gui(i)->Comment(), names[i]);
	}
}

TEST_F(UserInterfaceTest, WritePrecacheWritesItsFileOrSaysHow) {
	EXPECT_EQ(Run("writePrecache"), "USAGE: writePrecache <execFile>\n");
	Find("guis/hud.gui");
	// The name is given without an extension, and the file appears as level1.cfg in the save tree.
	Run("writePrecache level1");
	std::string written;
	// If the file is not there, the text stays empty and the search below fails.
	if (FILE* f = fopen((root + "/S/base/level1.cfg").c_str(), "rb")) {
		char buf[256];
		for (size_t n; (n = fread(buf, 1, sizeof(buf), f)) > 0;) {
			written.append(buf, n);
		}
		fclose(f);
	}
	EXPECT_NE(written.find("touchGui guis/hud.gui\r\n"), std::string::npos);
}

TEST_F(UserInterfaceTest, StateTextsConvertLikeTheLibrary) {
	kuUserInterfaceLocal* gui = Find("guis/hud.gui");
	gui->SetStateInt("i", -12);
	gui->SetStateBool("b", true);
	gui->SetStateFloat("f", 1.5f);
	// Reading this as an integer skips the blanks, takes -7 and stops at the first letter.
	gui->SetStateString("s", "  -7xyz");
	EXPECT_STREQ(gui->GetStateString("i", ""), "-12");
	EXPECT_STREQ(gui->GetStateString("b", ""), "1");
	EXPECT_STREQ(gui->GetStateString("f", ""), "1.500000");
	EXPECT_EQ(gui->GetStateInt("s", "0"), -7);
	// The default is text as well and goes through the same conversion when the key is missing.
	EXPECT_EQ(gui->GetStateInt("none", "33"), 33);
	EXPECT_FALSE(gui->GetStateBool("none", "0"));
	EXPECT_FLOAT_EQ(gui->GetStateFloat("f", "0"), 1.5f);
	gui->DeleteStateVar("i");
	EXPECT_STREQ(gui->GetStateString("i", "gone"), "gone");

	Put("guis/english/menu.gui", Fixture("guis/main.gui"));
	kuUserInterfaceLocal* menu = Find("guis/english/menu.gui");
	ASSERT_TRUE(menu->IsInteractive());
	menu->SetStateInt("noninteractive", 1);
	// Setting the key is not enough: the GUI takes it up in StateChanged.
	menu->StateChanged(10);
	EXPECT_FALSE(menu->IsInteractive());
	menu->SetStateInt("noninteractive", 0);
	menu->StateChanged(20);
	EXPECT_TRUE(menu->IsInteractive());
}

TEST_F(UserInterfaceTest, EventsMoveTheCursorAndABindWindowTakesTheNextPress) {
	kuUserInterfaceLocal* gui = Find("guis/hud.gui");
	gui->SetCursor(5, 5);
	// The deltas are added to the cursor: 5 - 10 is held at 0, and 5 + 700 gives 705.
	sysEvent_t move = {SEV_MOUSE, -10, 700, 0, nullptr, 0};
	gui->HandleEvent(&move, 1);
	EXPECT_EQ(gui->CursorX(), 0);
	EXPECT_EQ(gui->CursorY(), 705);  // no upper bound here

	kuWindow* waiting = gui->GetDesktop();
	gui->SetBindHandler(waiting);
	// The release of the key that opened the binding must not be taken as the new key, so the
	// handler goes on waiting until a press comes.
	sysEvent_t release = {SEV_KEY, 30, 0, 0, nullptr, 0};
	gui->HandleEvent(&release, 2);
	EXPECT_EQ(gui->GetBindHandler(), waiting);
	sysEvent_t press = {SEV_KEY, 30, 1, 0, nullptr, 0};
	gui->HandleEvent(&press, 3);
	EXPECT_EQ(gui->GetBindHandler(), nullptr);

	// a reload deletes the window the handler points into
	gui->SetBindHandler(gui->GetDesktop());
	gui->InitFromFile("guis/hud.gui", true);
	EXPECT_EQ(gui->GetBindHandler(), nullptr);
	// Would go to a deleted window if the reload had left the handler set.
	gui->HandleEvent(&press, 4);
}

// A demo's GUI comes back under its name, in the manager's demo list.
TEST_F(UserInterfaceTest, DemoRecordsBringTheGuiBack) {
	kuUserInterfaceLocal* gui = Find("guis/hud.gui");
	gui->SetStateString("health", "12");
	gui->SetCursor(3, 4);
	kuDemoFile out;
	ASSERT_TRUE(out.OpenForWriting("gui.demo"));
	gui->WriteToDemoFile(&out);
	out.Close();

	kuDemoFile in;
	ASSERT_TRUE(in.OpenForReading("gui.demo"));
	// Alloc leaves it out of the manager's lists; reading the demo record is what enters it in the
	// demo list.
	kuUserInterfaceLocal* played = static_cast<kuUserInterfaceLocal*>(uiManager->Alloc());
	played->ReadFromDemoFile(&in);
	in.Close();
	EXPECT_STREQ(played->Name(), "guis/hud.gui");
	EXPECT_STREQ(played->GetStateString("health", ""), "12");
	EXPECT_EQ(played->CursorX(), 3);
	EXPECT_EQ(played->CursorY(), 4);
	ASSERT_NE(played->GetDesktop(), nullptr);
	EXPECT_TRUE(played->GetDesktop()->flags & WINFLAG_DESKTOP);
	EXPECT_EQ(uiManager->FindDemoGui("GUIS/HUD.GUI"), played);
	EXPECT_EQ(Manager().NumDemoGuis(), 1);
}

// Adds the way to bytes and back, so that the tests can compare, cut and patch a save record as a
// string.
class SaveRecordTest : public UserInterfaceTest {
protected:
	std::string Record(kuUserInterfaceLocal* gui) {
		kuFile_Memory f("save");
		EXPECT_TRUE(gui->WriteToSaveGame(&f));
		return std::string(f.GetDataPtr(), f.Length());
	}
	// Returns the reader's own verdict, since for damaged bytes a failure is the expected result.
	bool Read(kuUserInterfaceLocal* gui, const std::string& bytes) {
		kuFile_Memory f("save", bytes.data(), (int)bytes.size());
		return gui->ReadFromSaveGame(&f);
	}
};

TEST_F(SaveRecordTest, RoundTripRestoresStateCursorAndCommands) {
	kuUserInterfaceLocal* gui = Find("guis/hud.gui");
	gui->SetStateString("health", "75");
	gui->SetCursor(12.5f, 40);
	gui->Activate(true, 99);
	gui->GetPendingCmd() = "play x";
	const std::string bytes = Record(gui);
	// A separate copy is needed: a shared lookup would return gui itself, which already holds the
	// values.
	kuUserInterfaceLocal* other = Find("guis/hud.gui", true);
	ASSERT_TRUE(Read(other, bytes));
	EXPECT_STREQ(other->GetStateString("health", ""), "75");
	EXPECT_STREQ(other->GetStateString("name", ""), "guis/hud.gui");
	EXPECT_EQ(other->CursorX(), 12.5f);
	EXPECT_EQ(other->CursorY(), 40);
	EXPECT_EQ(other->GetTime(), 99);
	EXPECT_STREQ(other->GetPendingCmd().c_str(), "play x");
	// Recording again catches whatever the single checks above leave out.
	EXPECT_EQ(Record(other), bytes);
}

// Every length is bounded by the bytes left: a damaged record fails, never asks for more.
TEST_F(SaveRecordTest, DamagedRecordsFailCleanly) {
	kuUserInterfaceLocal* gui = Find("guis/hud.gui");
	const std::string bytes = Record(gui);
	std::vector<std::string> damaged;
	// Cuts at each length from 0 to one byte short, so the record ends once inside or between all
	// of its fields.
	for (size_t cut = 0; cut < bytes.size(); cut++) {
		damaged.push_back(bytes.substr(0, cut));
	}
	std::string huge = bytes;
	// The record starts with a four-byte key count and then the first key's length, low byte
	// first. These bytes make that length 0x7fffffff, or 2147483647.
	huge[4] = (char)0xff, huge[5] = (char)0xff, huge[6] = (char)0xff, huge[7] = 0x7f;  // first key length
	damaged.push_back(huge);
	std::string negative = bytes;
	// The top byte of the same length, so the sign bit is set and the length reads as negative.
	negative[7] = (char)0x80;
	damaged.push_back(negative);
	std::string count = bytes;
	count[3] = 0x7f;  // key count
	damaged.push_back(count);
	for (size_t i = 0; i < damaged.size(); i++) {
		SCOPED_TRACE(i);
		// A fresh copy for each record, since a failed read may leave its target half filled; it
		// is freed at once so that the copies do not pile up.
		kuUserInterfaceLocal* other = Find("guis/hud.gui", true);
		EXPECT_FALSE(Read(other, damaged[i]));
		uiManager->DeAlloc(other);
	}
}

// Save files are streams that may not know their length: a good record still reads.
TEST_F(SaveRecordTest, ReadsFromAStreamThatCannotTellWhatIsLeft) {
	// Overrides Read alone, so the reader gets no true length or position from it and has to go by
	// how many bytes arrive.
	class kuStream : public kuFile {
	public:
		std::string bytes;
		size_t at = 0;
		int Read(void* buffer, int len) override {
			// A request past the end gives what is left, down to 0 bytes, as a real stream does.
			const size_t n = std::min((size_t)len, bytes.size() - at);
			memcpy(buffer, bytes.data() + at, n);
			at += n;
			return (int)n;
		}
	};
	kuUserInterfaceLocal* gui = Find("guis/hud.gui");
	gui->SetStateString("key", "value");
	kuStream stream;
	stream.bytes = Record(gui);
	kuUserInterfaceLocal* other = Find("guis/hud.gui", true);
	ASSERT_TRUE(other->ReadFromSaveGame(&stream));
	EXPECT_STREQ(other->GetStateString("key", ""), "value");
	// a length beyond the stream's end fails without asking for it
	stream.bytes = stream.bytes.substr(0, 8) + "\x7f";
	stream.bytes[4] = stream.bytes[5] = stream.bytes[6] = (char)0xff;
	stream.bytes[7] = 0x00;
	// The earlier read moved the position past the new, shorter end; without the rewind the
	// subtraction in Read would wrap round.
	stream.at = 0;
	EXPECT_FALSE(other->ReadFromSaveGame(&stream));
}

TEST_F(SaveRecordTest, ReaderSurvivesEveryFailedAllocation) {
	kuUserInterfaceLocal* gui = Find("guis/hud.gui");
	// Long texts make the strings allocate, which gives the sweep more places to fail.
	gui->SetStateString("a key long enough to leave the inline buffer", "and a value that does the same");
	const std::string bytes = Record(gui);
	kuUserInterfaceLocal* other = Find("guis/hud.gui", true);
	kuTestSweepAllocationFailures([&]() {
		// False tells the sweep that the read gave up. The same GUI is used for the next try, so a
		// failed read must leave it fit to be read into again.
		if (!Read(other, bytes)) {
			return false;
		}
		// A read that reports success has to be complete: a value lost to a failed allocation
		// would change the bytes.
		return Record(other) == bytes;
	});
}

}  // namespace
