// Time texts, languages, paths, folders and listings, the clipboard and the user.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <string>
#include <vector>

#include "framework/console/CVarSystem.h"
#include "kulib/Heap.h"
#include "sys/Sys.h"
#include "sys/posix/PosixLocal.h"
#include "tests/support/TempFolder.h"

// Handed to posix_spawnp further down, so the display server starts with the test process's own
// environment.
extern char** environ;

// The display's message bus library keeps a buffer for the life of the process.
extern "C" const char* __lsan_default_suppressions() {
	return "leak:libdbus-1.so\n";
}

namespace {

// Sets an environment variable for one test and puts it back.
class ScopedEnv {
public:
	// A null value unsets the variable instead of setting it. Whether it existed is kept apart
	// from its text, because a variable set to "" and one that is absent must come back
	// differently. The old text is copied before the change, since setenv may invalidate what
	// getenv returned. The name is kept as a bare pointer, so pass a literal or something else
	// that outlives the guard.
	ScopedEnv(const char* name, const char* value) : name(name) {
		const char* old = getenv(name);
		had = old != nullptr;
		if (had) {
			saved = old;
		}
		if (value != nullptr) {
			setenv(name, value, 1);
		} else {
			unsetenv(name);
		}
	}
	// Guards are destroyed in reverse order of creation, so two of them on one variable unwind
	// correctly: the inner one brings back the outer one's value, and the outer one the value from
	// before the test.
	~ScopedEnv() {
		if (had) {
			setenv(name, saved.c_str(), 1);
		} else {
			unsetenv(name);
		}
	}

private:
	const char* name;
	bool had = false;
	std::string saved;
};

/*
===============================================================================
    Time texts
===============================================================================
*/

TEST(SysTimeText, StampsFollowTheLanguage) {
	// The expected texts are in UTC, and tzset makes the C library take up the changed TZ. As an
	// example, 1394226300 is 75900 seconds past midnight on 7 March 2014, which is 21:05, or
	// 09:05pm in English.
	ScopedEnv tz("TZ", "UTC");
	tzset();
	const struct {
		const char* language;
		int64_t stamp;
		const char* text;
	} cases[] = {
	    {"english", 1394152200, "03/07/2014 12:30am"},  // hour 0 shows as 12
	    {"english", 1394195400, "03/07/2014 12:30pm"}, {"english", 1394197500, "03/07/2014 01:05pm"},
	    {"english", 1394226300, "03/07/2014 09:05pm"}, {"french", 1394226300, "07/03/2014 21:05"},
	    {"german", 1394152200, "07/03/2014 00:30"},
	};
	for (const auto& c : cases) {
		cvarSystem->SetCVarString("sys_lang", c.language);
		EXPECT_STREQ(Sys_TimeStampToStr(c.stamp), c.text) << c.language << " " << c.stamp;
	}
	cvarSystem->SetCVarString("sys_lang", "english");
	tzset();
}

TEST(SysTimeText, DurationsGrowDaysAndWeeks) {
	// A larger unit brings in the smaller ones even when they are zero: 604800 seconds is exactly
	// one week and still shows "0d". The last case adds up as 604800 + 86400 + 3661, giving one
	// week, one day and 1:01:01. Hours have no leading zero, minutes and seconds do.
	const struct {
		int sec;
		const char* text;
	} cases[] = {
	    {0, "0:00:00"},         {61, "0:01:01"},          {86399, "23:59:59"},         {86400, "1d, 0:00:00"},
	    {90061, "1d, 1:01:01"}, {604799, "6d, 23:59:59"}, {604800, "1w, 0d, 0:00:00"}, {694861, "1w, 1d, 1:01:01"},
	};
	for (const auto& c : cases) {
		EXPECT_STREQ(Sys_SecToStr(c.sec), c.text) << c.sec;
	}
}

/*
===============================================================================
    Languages
===============================================================================
*/

TEST(SysLanguage, NamesByIndex) {
	EXPECT_EQ(Sys_NumLangs(), 6);
	const char* names[] = {"english", "french", "italian", "german", "spanish", "japanese"};
	for (int i = 0; i < 6; i++) {
		EXPECT_STREQ(Sys_Lang(i), names[i]);
	}
	// An index outside 0 to 5 gives an empty string rather than null, so the result can be
	// compared as text without a check.
	EXPECT_STREQ(Sys_Lang(6), "");
	EXPECT_STREQ(Sys_Lang(-1), "");
}

TEST(SysLanguage, LocaleNamesOurLanguages) {
	// The language code counts only when it stands alone or is followed by a separator such as
	// "_": "ja" is known, while "fra" is not taken for French although it starts with "fr". A
	// locale without a language of ours gives an empty string, not English; falling back is left
	// to PickLanguage.
	const struct {
		const char* locale;
		const char* language;
	} cases[] = {
	    {"fr_FR.UTF-8", "french"},
	    {"de_DE", "german"},
	    {"ja", "japanese"},
	    {"it_IT@euro", "italian"},
	    {"es_MX.utf8", "spanish"},
	    {"en_GB.UTF-8", "english"},
	    {"C", ""},
	    {"POSIX", ""},
	    {"pl_PL", ""},
	    {"fra", ""},
	    {"", ""},
	};
	for (const auto& c : cases) {
		EXPECT_STREQ(kuPosix::LanguageOfLocale(c.locale), c.language) << c.locale;
	}
}

TEST(SysLanguage, ChoiceAmongTheLanguagesWithFiles) {
	// When the locale names no available language, the first entry of the list wins, so the order
	// of the list matters: {"japanese", "german"} with "C" gives Japanese. Names we have no locale
	// for, such as "polish", can still be chosen that way. Only an empty list yields a language
	// that isn't in it.
	const struct {
		std::vector<std::string> available;
		const char* locale;
		const char* chosen;
	} cases[] = {
	    {{}, "fr_FR.UTF-8", "english"},
	    {{"polish"}, "fr_FR.UTF-8", "polish"},
	    {{"french", "italian"}, "C", "french"},
	    {{"italian", "spanish"}, "", "italian"},
	    {{"english", "french", "german"}, "C", "english"},
	    {{"japanese", "german"}, "C", "japanese"},
	    {{"polish", "russian"}, "C", "polish"},
	    // the user's locale goes first when its files are there
	    {{"english", "french", "german"}, "de_AT.UTF-8", "german"},
	    {{"english", "french"}, "ja_JP.UTF-8", "english"},
	};
	for (const auto& c : cases) {
		EXPECT_EQ(kuPosix::PickLanguage(c.available, c.locale), c.chosen) << c.locale;
	}
}

TEST(SysLanguage, LocaleVariablesInTheirOrder) {
	// LC_ALL has to be unset here, because it outranks the other two and a value from the tester's
	// shell would hide them.
	ScopedEnv all("LC_ALL", nullptr), messages("LC_MESSAGES", "it_IT"), lang("LANG", "de_DE");
	EXPECT_STREQ(kuPosix::UserLocale(), "it_IT");
	{
		ScopedEnv all2("LC_ALL", "fr_FR");
		EXPECT_STREQ(kuPosix::UserLocale(), "fr_FR");
	}
	// An empty variable counts as unset, so the search moves on to LANG. The inner LC_ALL guard
	// has ended by now; otherwise "fr_FR" would still win.
	ScopedEnv messages2("LC_MESSAGES", "");
	EXPECT_STREQ(kuPosix::UserLocale(), "de_DE");
}

/*
===============================================================================
    Paths, folders and listings
===============================================================================
*/

class SysFolders : public ::testing::Test {
protected:
	std::string dir;
	void SetUp() override {
		dir = kuMakeTempFolder("vork3-sys-");
		ASSERT_FALSE(dir.empty());
	}
	void TearDown() override {
		// A recursive delete is needed because tests leave files and subfolders behind. The
		// symbolic link made by the listing test is removed as a link and not followed.
		const std::string cmd = "rm -rf '" + dir + "'";
		(void)system(cmd.c_str());
	}
	void Touch(const std::string& name) { std::ofstream(dir + "/" + name) << "x"; }
	// Returns the names sorted, since a folder is read in no fixed order, and hands back the raw
	// result through count. The sort goes by bytes, which puts capitals first: "B.CFG" comes
	// before "a.cfg". The stale entry shows up in the names if Sys_ListFiles appends without
	// emptying the list.
	std::vector<std::string> List(const std::string& folder, const char* extension, int& count) {
		kuList<kuStr> list;
		list.Append(kuStr("stale"));  // emptied first
		count = Sys_ListFiles(folder.c_str(), extension, list);
		std::vector<std::string> names;
		for (int i = 0; i < list.Num(); i++) {
			names.emplace_back(list[i].c_str());
		}
		std::sort(names.begin(), names.end());
		return names;
	}
};

TEST_F(SysFolders, SavePathFollowsTheDataHome) {
	{
		ScopedEnv data("XDG_DATA_HOME", "/srv/data");
		EXPECT_STREQ(Sys_DefaultSavePath(), "/srv/data/vork3");
	}
	// Holds for both blocks below, where the fallback path is built from HOME. The path must
	// follow the environment at each call: the answers here differ within one process, so a cached
	// first result would fail.
	ScopedEnv home("HOME", "/home/tester");
	{
		ScopedEnv data("XDG_DATA_HOME", nullptr);
		EXPECT_STREQ(Sys_DefaultSavePath(), "/home/tester/.local/share/vork3");
	}
	{
		// a relative data home is ignored, as the convention asks
		ScopedEnv data("XDG_DATA_HOME", "relative/data");
		EXPECT_STREQ(Sys_DefaultSavePath(), "/home/tester/.local/share/vork3");
	}
}

TEST_F(SysFolders, BaseAndExecutablePaths) {
	char cwd[4096];
	ASSERT_NE(getcwd(cwd, sizeof(cwd)), nullptr);
	EXPECT_STREQ(Sys_DefaultBasePath(), cwd);
	const std::string exe = Sys_EXEPath();
	EXPECT_EQ(exe[0], '/');
	// The program's own name is expected in the path, so renaming the test's build target means
	// changing this text too.
	EXPECT_NE(exe.find("sys_ServicesTest"), std::string::npos) << exe;
}

TEST_F(SysFolders, FolderQueriesAndChanges) {
	Touch("file");
	const std::string sub = dir + "/sub";
	// The answer has three values: 1 for a folder, 0 for something else and -1 for nothing there.
	// Using it as a plain condition would take a missing path for a folder.
	EXPECT_EQ(Sys_IsFolder(dir.c_str()), 1);
	EXPECT_EQ(Sys_IsFolder((dir + "/file").c_str()), 0);
	EXPECT_EQ(Sys_IsFolder(sub.c_str()), -1);
	Sys_Mkdir(sub.c_str());
	EXPECT_EQ(Sys_IsFolder(sub.c_str()), 1);
	Sys_Mkdir(sub.c_str());  // an existing folder stays
	EXPECT_EQ(Sys_IsFolder(sub.c_str()), 1);
	Sys_Mkdir((dir + "/no/such").c_str());  // the parent must exist
	EXPECT_EQ(Sys_IsFolder((dir + "/no/such").c_str()), -1);

	// A path where nothing exists yet counts as writable; only the existing file without write
	// permission is refused below.
	EXPECT_TRUE(Sys_IsFileWritable((dir + "/missing").c_str()));
	EXPECT_TRUE(Sys_IsFileWritable((dir + "/file").c_str()));
	chmod((dir + "/file").c_str(), 0444);
	EXPECT_FALSE(Sys_IsFileWritable((dir + "/file").c_str()));

	Touch("sub/inside");
	EXPECT_FALSE(Sys_Rmdir(sub.c_str()));  // not empty
	unlink((sub + "/inside").c_str());
	EXPECT_TRUE(Sys_Rmdir(sub.c_str()));
	EXPECT_FALSE(Sys_Rmdir(sub.c_str()));
}

TEST_F(SysFolders, ListingsByEndingAndKind) {
	Touch("a.cfg");
	Touch("B.CFG");
	Touch("c.cfg.bak");
	Touch("notes");
	Sys_Mkdir((dir + "/maps").c_str());
	Sys_Mkdir((dir + "/x.cfg").c_str());  // a folder never counts as a file
	symlink((dir + "/maps").c_str(), (dir + "/linked").c_str());

	// "/" asks for folders, and then "." and ".." and a link to a folder are included. An empty or
	// null extension takes all files but no folders. The match is on the end of the name, so
	// "c.cfg.bak" is not found by ".cfg".
	const struct {
		const char* extension;
		std::vector<std::string> names;
	} cases[] = {
	    {".cfg", {"B.CFG", "a.cfg"}},  // endings compared without case
	    {"", {"B.CFG", "a.cfg", "c.cfg.bak", "notes"}},
	    {nullptr, {"B.CFG", "a.cfg", "c.cfg.bak", "notes"}},
	    {"/", {".", "..", "linked", "maps", "x.cfg"}},
	    {".none", {}},
	};
	for (const auto& c : cases) {
		int count = -2;
		EXPECT_EQ(List(dir, c.extension, count), c.names) << (c.extension ? c.extension : "null");
		EXPECT_EQ(count, static_cast<int>(c.names.size()));
	}
	int count = 0;
	// A missing folder gives -1, unlike the 0 of a folder without matches, and the list is still
	// emptied of its stale entry.
	EXPECT_TRUE(List(dir + "/missing", "", count).empty());
	EXPECT_EQ(count, -1);
}

TEST_F(SysFolders, FileTimeStampIsTheLastWrite) {
	Touch("stamped");
	const std::string path = dir + "/stamped";
	// The first entry is the access time and the second the modification time. They differ so that
	// reading the wrong one is noticed.
	timespec times[2] = {{1000000000, 0}, {1394226300, 0}};
	ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
	FILE* f = fopen(path.c_str(), "rb");
	ASSERT_NE(f, nullptr);
	EXPECT_EQ(Sys_FileTimeStamp(f), 1394226300);
	fclose(f);
	EXPECT_EQ(Sys_FileTimeStamp(nullptr), 0);
}

// Loose files are a developer's: the default language is English and sys_lang is left as it is. The choice among
// shipped languages is made in the engine's tests, where resource containers can be built.
TEST_F(SysFolders, DefaultLanguageOfLooseFilesIsEnglish) {
	const std::string strings = dir + "/base/strings";
	Sys_Mkdir((dir + "/base").c_str());
	Sys_Mkdir(strings.c_str());
	std::ofstream(strings + "/french.lang") << "x";
	// German is not the expected default, so an answer taken from the variable would show, and so
	// would a default written into it.
	cvarSystem->SetCVarString("sys_lang", "german");
	EXPECT_STREQ(Sys_DefaultLanguage(), "english");
	EXPECT_STREQ(cvarSystem->GetCVarString("sys_lang"), "german");
	cvarSystem->SetCVarString("sys_lang", "english");
}

/*
===============================================================================
    Clipboard and user
===============================================================================
*/

TEST(SysClipboard, PastesStopAtTheFirstBreakAfterText) {
	const struct {
		const char* text;
		const char* pasted;
	} cases[] = {
	    {"one line", "one line"},
	    {"first\nsecond", "first"},
	    {"first\r\nsecond", "first"},
	    {"back\bspace", "back"},
	    {"\nleading", "\nleading"},  // a break at the very start stays
	    {"\n\nx", "\n"},
	    {"", ""},
	};
	for (const auto& c : cases) {
		// The cut is made in place, so the function needs a writable copy. The search for a break
		// starts at the second character: in "\n\nx" the first break is kept and the second one
		// ends the text. The string's own length does not change, which is why the check below
		// compares up to the terminator.
		std::string buffer = c.text;
		kuPosix::CutClipboardText(buffer.data());
		EXPECT_STREQ(buffer.c_str(), c.pasted) << c.text;
	}
}

// A display of our own, so that the clipboard is real.
TEST(SysClipboard, TextRoundTripsThroughADisplay) {
	// Xvfb picks a free display itself and writes its number to the descriptor named by
	// -displayfd, so the test can't clash with a display already in use. The server gets the
	// pipe's write end as descriptor 3; the originals are close-on-exec and don't stay open in it.
	int fds[2];
	ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
	posix_spawn_file_actions_t actions;
	posix_spawn_file_actions_init(&actions);
	posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
	posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
	char arg0[] = "Xvfb", arg1[] = "-displayfd", arg2[] = "3", arg3[] = "-nolisten", arg4[] = "tcp";
	char* argv[] = {arg0, arg1, arg2, arg3, arg4, nullptr};
	pid_t xvfb = -1;
	const int spawned = posix_spawnp(&xvfb, "Xvfb", &actions, nullptr, argv, environ);
	posix_spawn_file_actions_destroy(&actions);
	// The parent must close its write end, or the read below would never see the end of the pipe
	// if the server quits without writing a number.
	close(fds[1]);
	if (spawned != 0) {
		close(fds[0]);
		GTEST_SKIP() << "no Xvfb";
	}
	char number[32] = {};
	ssize_t n = 0, got;
	// Reads byte by byte up to the line break, the end of the pipe, an error or 31 characters,
	// which leaves room for the terminator. For "99\n" n stops at 2, and the terminator then
	// replaces the line break.
	while (n < 31 && (got = read(fds[0], number + n, 1)) == 1 && number[n] != '\n') {
		n++;
	}
	close(fds[0]);
	ASSERT_GT(n, 0);
	number[n] = '\0';
	{
		ScopedEnv display("DISPLAY", (std::string(":") + number).c_str());
		ScopedEnv driver("SDL_VIDEODRIVER", "x11");
		Sys_SetClipboardData("copied\nsecond line");
		// The caller owns the returned text and frees it with Mem_Free16. It comes back already
		// cut at the first break.
		char* pasted = Sys_GetClipboardData();
		ASSERT_NE(pasted, nullptr);
		EXPECT_STREQ(pasted, "copied");
		Mem_Free16(pasted);
		// Comes before the kill below, so the clipboard is shut down while its server still runs.
		kuPosix::StopClipboard();
	}
	kill(xvfb, SIGTERM);
	waitpid(xvfb, nullptr, 0);
}

TEST(SysClipboard, WithoutADisplayThereIsNone) {
	ScopedEnv display("DISPLAY", nullptr), wayland("WAYLAND_DISPLAY", nullptr), driver("SDL_VIDEODRIVER", "x11");
	// Drops whatever an earlier test left connected, so the next call has to look for a display
	// and finds none.
	kuPosix::StopClipboard();
	Sys_SetClipboardData("lost");
	EXPECT_EQ(Sys_GetClipboardData(), nullptr);
	kuPosix::StopClipboard();
}

TEST(SysUser, NameIsTheLogOnName) {
	const std::string name = Sys_GetCurrentUser();
	EXPECT_FALSE(name.empty());
	const char* user = getenv("USER");
	// USER may be missing, for example in a container; then a non-empty name is all that can be
	// asked for.
	if (user != nullptr && user[0] != '\0') {
		EXPECT_EQ(name, user);
	}
}

TEST(SysMemory, LockAndUnlockPages) {
	// Locking works on whole pages, so the buffer is exactly one aligned page and shares it with
	// nothing else. The system may refuse the lock because of the user's limit, hence unlocking is
	// only checked after a successful lock.
	alignas(4096) static char page[4096];
	if (Sys_LockMemory(page, sizeof(page))) {
		EXPECT_TRUE(Sys_UnlockMemory(page, sizeof(page)));
	}
	EXPECT_FALSE(Sys_LockMemory(page, -1));
}

}  // namespace
