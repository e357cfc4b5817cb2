/*
 * Runs the global file system over a throwaway base path B and save path S, and checks which copy
 * of a file is found, where writes land and which names are refused. Tests put files on disk
 * directly, call the file system or its console commands, and then compare the disk and the
 * messages that testCommon recorded. The search folders are set up on a restart, so a test that
 * needs a game folder calls Restart with its name first. That call also clears the recorded
 * messages, which lets tests compare printed text whole.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "framework/console/CVarSystem.h"
#include "framework/console/CmdSystem.h"
#include "framework/files/FileSystem.h"
#include "framework/files/tests/GameFolders.h"
#include "kulib/Heap.h"
#include "tests/support/TestCommon.h"

namespace {

// A base path B and a save path S, each with "base" and a game folder "mod", and the
// file system restarted over them; the harness's own paths come back afterwards.
class FileSystemTest : public kuGameFolderTest {
protected:
	void SetUp() override {
		MakeFolders("kufs_test");
		Restart("");
	}
	void TearDown() override {
		// The order matters: the old paths come back first, the file system restarts over them,
		// and the folders are deleted once it no longer searches them.
		RestorePaths();
		cvarSystem->SetCVarString("fs_game", "");
		fileSystem->Restart();
		RemoveFolders();
	}
	void Restart(const char* game) {
		UseFolders();
		cvarSystem->SetCVarString("fs_game", game);
		fileSystem->Restart();
		// Cleared last, so that what the restart itself printed doesn't count in a test.
		testCommon.Clear();
	}
	// The whole file through the search, or "<missing>".
	std::string Read(const char* rel) {
		// Goes through the search paths, unlike Contents, which names one file on disk. An empty
		// file gives "", not "<missing>".
		void* buffer = nullptr;
		const int len = fileSystem->ReadFile(rel, &buffer, nullptr);
		if (len < 0) {
			return "<missing>";
		}
		std::string out((const char*)buffer, len);
		// ReadFile puts a zero after the contents, so text can be used as a C string; the zero
		// isn't part of the length.
		EXPECT_EQ(((const char*)buffer)[len], '\0');
		fileSystem->FreeFile(buffer);
		return out;
	}
	// Takes over the list: the names are copied out and the list is freed, so the caller must not
	// use it again.
	std::vector<std::string> List(kuFileList* list) {
		std::vector<std::string> out;
		for (int i = 0; i < list->GetNumFiles(); i++) {
			out.push_back(list->GetFile(i));
		}
		fileSystem->FreeFileList(list);
		return out;
	}
};

TEST_F(FileSystemTest, PathListsTheSearchPathsInTheOrderAdded) {
	// Folders are added base first, then mod, with B ahead of S in each. Since later ones win, the
	// last line printed has the highest priority.
	Restart("mod");
	cmdSystem->ExecuteCommandText("path");
	const std::string B = root + "/B", S = root + "/S";
	EXPECT_EQ(testCommon.prints,
	          "Current search path:\n" + B + "/base\n" + S + "/base\n" + B + "/mod\n" + S + "/mod\n");

	// "BASE" as the game folder adds nothing beyond "base".
	Restart("BASE");
	cmdSystem->ExecuteCommandText("path");
	EXPECT_EQ(testCommon.prints, "Current search path:\n" + B + "/base\n" + S + "/base\n");
}

TEST_F(FileSystemTest, LaterSearchPathsWinAndWritesGoToTheSavePath) {
	Put("B/base/a.txt", "base-of-B");
	Put("S/base/a.txt", "base-of-S");
	Put("B/base/b.txt", "only-B");
	Put("B/mod/b.txt", "mod-of-B");
	// Both copies exist, and S/base was added after B/base.
	EXPECT_EQ(Read("a.txt"), "base-of-S");
	EXPECT_EQ(Read("b.txt"), "only-B");
	Restart("mod");
	// The same name now gives another file, because B/mod ranks above both base folders.
	EXPECT_EQ(Read("b.txt"), "mod-of-B");
	EXPECT_EQ(Read("/a.txt"), "base-of-S");  // one leading slash is dropped
	EXPECT_EQ(Read("\\a.txt"), "base-of-S");

	kuFile* f = fileSystem->OpenFileWrite("saves/new.txt");
	ASSERT_NE(f, nullptr);
	f->Printf("x");
	EXPECT_STREQ(f->GetName(), "saves/new.txt");
	// With a game folder set, the write goes to S/mod and not S/base. The folder "saves" didn't
	// exist and is made on the way.
	EXPECT_EQ(std::string(f->GetFullPath()), root + "/S/mod/saves/new.txt");
	fileSystem->CloseFile(f);
	EXPECT_NE(testCommon.prints.find("writing to: " + root + "/S/mod/saves/new.txt\n"), std::string::npos);
	EXPECT_EQ(Read("saves/new.txt"), "x");
	EXPECT_EQ(fileSystem->WriteFile("w.bin", "abc", 3), 3);
	EXPECT_EQ(Contents("S/mod/w.bin"), "abc");
	// The last argument names the cvar that holds the target path, so the file lands under B,
	// still in the game folder.
	EXPECT_EQ(fileSystem->WriteFile("w.bin", "abc", 3, "fs_basepath"), 3);
	EXPECT_EQ(Contents("B/mod/w.bin"), "abc");
}

// A write the disk cannot take whole leaves no cut-off file to be read as whole later (a generated picture
// read back by the image loader, say). The save folder's file leads to a device that is always full.
TEST_F(FileSystemTest, AWriteCutShortByAFullDiskLeavesNoFile) {
	// /dev/full accepts an open, but writes to it fail with "no space left", which gives a full
	// disk without filling one.
	if (access("/dev/full", W_OK) != 0) {
		GTEST_SKIP() << "no /dev/full";
	}
	Put("S/base/generated/other.tga", "");  // makes the folder
	// The link stands where the file system will write, so its ordinary open leads to the device.
	ASSERT_EQ(symlink("/dev/full", (root + "/S/base/generated/atlas.tga").c_str()), 0);
	const std::string picture(100000, 'x');
	EXPECT_NE(fileSystem->WriteFile("generated/atlas.tga", picture.data(), static_cast<int>(picture.size())),
	          static_cast<int>(picture.size()));
	struct stat st;
	// lstat looks at the link itself and not at the device behind it, so this checks that the name
	// in the save folder is gone.
	EXPECT_NE(lstat((root + "/S/base/generated/atlas.tga").c_str(), &st), 0) << "the cut-off file is removed";
	ASSERT_EQ(testCommon.warnings.size(), 1u);
	EXPECT_EQ(testCommon.warnings[0],
	          "generated/atlas.tga: writing failed after 0 of 100000 bytes; the file is removed");
	EXPECT_EQ(Read("generated/atlas.tga"), "<missing>");
}

TEST_F(FileSystemTest, LooseFilesAreFoundWithoutRegardToCase) {
	Put("B/base/Maps/Game/Level1.MAP", "level");
	EXPECT_EQ(Read("maps/game/level1.map"), "level");
	EXPECT_EQ(Read("MAPS\\GAME\\LEVEL1.map"), "level");
	EXPECT_EQ(Read("maps/game/level2.map"), "<missing>");
	kuFile* f = fileSystem->OpenFileRead("maps/game/level1.map");
	ASSERT_NE(f, nullptr);
	// GetName keeps the name as it was asked for, while GetFullPath has the spelling found on the
	// disk.
	EXPECT_STREQ(f->GetName(), "maps/game/level1.map");
	EXPECT_EQ(std::string(f->GetFullPath()), root + "/B/base/Maps/Game/Level1.MAP");
	fileSystem->CloseFile(f);
}

TEST_F(FileSystemTest, UnsafeNamesAreNeverOpened) {
	// The file really exists one folder above the search folder, so a null result means the name
	// was refused, not that nothing was there.
	Put("B/secret.txt", "outside");
	Put("B/base/in.txt", "inside");
	// "a/../../secret.txt" goes down one folder and up two, so a check of the start of the name
	// alone wouldn't catch it.
	for (const char* name : {"../secret.txt", "a/../../secret.txt", "a::b", ""}) {
		EXPECT_EQ(fileSystem->OpenFileRead(name), nullptr) << name;
	}
	// Writers refuse names that climb out, hold "::" or are absolute.
	for (const char* name : {"../escape.txt", "a/../../escape.txt", "c::x", "/tmp/abs.txt", "\\abs.txt", "C:x.txt"}) {
		testCommon.Clear();
		EXPECT_EQ(fileSystem->OpenFileWrite(name), nullptr) << name;
		EXPECT_EQ(fileSystem->OpenFileAppend(name), nullptr) << name;
		EXPECT_EQ(fileSystem->WriteFile(name, "x", 1), -1) << name;
		// The bad name is the target here. Had it been accepted, in.txt would have moved, which
		// the check after the loop would show.
		EXPECT_FALSE(fileSystem->RenameFile("in.txt", name, "fs_basepath")) << name;
		EXPECT_EQ(testCommon.prints.find("writing to"), std::string::npos) << name;
	}
	EXPECT_EQ(Contents("escape.txt"), "<missing>");
	EXPECT_EQ(Contents("B/base/in.txt"), "inside");
}

TEST_F(FileSystemTest, ReadFileReportsLengthsStampsAndMissingFiles) {
	Put("B/base/abc.txt", "abc");
	int64_t stamp = 0;
	// With no buffer to fill, ReadFile reports just the length and the time stamp, and there is
	// nothing to free.
	EXPECT_EQ(fileSystem->ReadFile("abc.txt", nullptr, &stamp), 3);
	EXPECT_GT(stamp, 0);
	EXPECT_EQ(fileSystem->ReadFile("abc.txt", nullptr, nullptr), 3);
	EXPECT_EQ(fileSystem->ReadFile("none.txt", nullptr, &stamp), -1);
	// The earlier stamp is overwritten with -1 and doesn't linger from the last file.
	EXPECT_EQ(stamp, -1);
	EXPECT_EQ(fileSystem->GetFileLength("abc.txt"), 3);
	EXPECT_EQ(fileSystem->GetFileLength("none.txt"), -1);
	EXPECT_TRUE(fileSystem->FindFile("abc.txt"));
	EXPECT_FALSE(fileSystem->FindFile("none.txt"));

	kuFile* mem = fileSystem->OpenFileReadMemory("abc.txt");
	ASSERT_NE(dynamic_cast<kuFile_Memory*>(mem), nullptr);
	char buf[4] = {};
	// Asks for four bytes and gets the three there are; the zero-filled fourth byte ends the
	// string for the comparison below.
	EXPECT_EQ(mem->Read(buf, 4), 3);
	EXPECT_STREQ(buf, "abc");
	fileSystem->CloseFile(mem);

	testCommon.Clear();
	// An empty name is fatal here, whereas OpenFileRead just returns null for it.
	EXPECT_THROW(fileSystem->ReadFile("", nullptr, nullptr), kuTestFatalError);
	EXPECT_THROW(fileSystem->FreeFile(nullptr), kuTestFatalError);
	EXPECT_THROW(fileSystem->OpenFileByMode("x", (fsMode_t)3), kuTestFatalError);
	// The messages are compared in the order of the three calls above.
	EXPECT_EQ(testCommon.fatalErrors, (std::vector<std::string>{"kuFileSystemLocal::ReadFile with empty name\n",
	                                                            "kuFileSystemLocal::FreeFile( NULL )",
	                                                            "kuFileSystemLocal::OpenFileByMode: bad mode"}));
}

TEST_F(FileSystemTest, AppendRenameAndRemove) {
	Put("B/base/log.txt", std::string(100, 'a'));
	kuFile* f = fileSystem->OpenFileAppend("log.txt", false, "fs_basepath");
	ASSERT_NE(f, nullptr);
	EXPECT_EQ(f->Write("0123456789", 10), 10);
	fileSystem->CloseFile(f);
	// The old 100 bytes stay in place and the new ten follow them.
	EXPECT_EQ(Contents("B/base/log.txt"), std::string(100, 'a') + "0123456789");

	Put("S/base/old.txt", "old");
	Put("S/base/new.txt", "replaced");
	// The target already exists and is replaced by the renamed file.
	EXPECT_TRUE(fileSystem->RenameFile("old.txt", "new.txt"));
	EXPECT_EQ(Contents("S/base/new.txt"), "old");
	EXPECT_EQ(Contents("S/base/old.txt"), "<missing>");
	testCommon.Clear();
	EXPECT_FALSE(fileSystem->RenameFile("gone.txt", "x.txt"));
	ASSERT_EQ(testCommon.warnings.size(), 1u);
	// Finding the text at position 0 means the warning starts with it; what follows isn't
	// compared. The new path is named before the old one.
	EXPECT_EQ(
	    testCommon.warnings[0].find("RenameFile( " + root + "/S/base/x.txt, " + root + "/S/base/gone.txt ) error"), 0u);

	Put("B/base/both.txt", "b");
	Put("S/base/both.txt", "s");
	// With no path named, the copies under both B and S go. Had one been left, the read below
	// would have found it.
	fileSystem->RemoveFile("both.txt");
	EXPECT_EQ(Read("both.txt"), "<missing>");
}

TEST_F(FileSystemTest, CopyFilesCopiesEveryFileFoundToTheSavePath) {
	Put("B/base/sub/Touched.txt", "t");
	Put("B/base/snd/a.wav", "w");
	Put("B/base/snd/a.xma", "x");
	// While this is on, a read from the base path also copies the file to the save path.
	cvarSystem->SetCVarString("fs_copyfiles", "1");
	EXPECT_EQ(Read("sub/touched.txt"), "t");
	EXPECT_EQ(Read("snd/a.wav"), "w");
	// Turned off before the last read, so that read adds no copy and no second warning.
	cvarSystem->SetCVarString("fs_copyfiles", "0");
	EXPECT_EQ(Read("snd/a.wav"), "w");
	// The copy keeps the file name as the disk has it; a sound brings its console companions.
	EXPECT_EQ(Contents("S/base/sub/Touched.txt"), "t");
	EXPECT_EQ(Contents("S/base/snd/a.wav"), "w");
	EXPECT_EQ(Contents("S/base/snd/a.xma"), "x");
	EXPECT_NE(
	    testCommon.prints.find("copy " + root + "/B/base/sub/Touched.txt to " + root + "/S/base/sub/Touched.txt\n"),
	    std::string::npos);
	// Reading a.wav also tries to copy its .xma and .msf companions. Just the .xma was put there,
	// so one warning is expected.
	ASSERT_EQ(testCommon.warnings.size(), 1u);  // no ".msf" beside it
	EXPECT_EQ(testCommon.warnings[0], "Could not open " + root + "/B/base/snd/a.msf for read");
}

TEST_F(FileSystemTest, OSPathsAreBuiltWithSlashes) {
	// The base path and the relative name handed to BuildOSPath, and the path expected back; the
	// game folder is "base" throughout.
	struct Case {
		const char* base;
		const char* relative;
		const char* path;
	};
	const Case cases[] = {
	    {"/data/", "maps/a.map", "/data/base/maps/a.map"},
	    {"/data\\", "maps\\sub\\a.map", "/data/base/maps/sub/a.map"},
	    {"/data", "/", "/data/base//"},  // one slash is joined like any name
	    {"/data", "/abs/x", "/abs/x"},   // absolute names stay
	    {"/data", "C:", "C:"},
	    {"/data", "MTP:thing", "MTP:thing"},
	};
	for (const Case& c : cases) {
		EXPECT_STREQ(fileSystem->BuildOSPath(c.base, "base", c.relative).c_str(), c.path) << c.relative;
	}
	// With no folder given and fs_game empty, "base" is used.
	EXPECT_STREQ(fileSystem->BuildOSPath("/data", "x/y").c_str(), "/data/base/x/y");

	EXPECT_STREQ(fileSystem->OSPathToRelativePath("/data/base/maps/x.map"), "maps/x.map");
	// The path is cut after the "base" folder, however deep that lies.
	EXPECT_STREQ(fileSystem->OSPathToRelativePath("/data/v3er/base/maps/x.map"), "maps/x.map");
	EXPECT_STREQ(fileSystem->OSPathToRelativePath("relative/name"), "relative/name");
	testCommon.Clear();
	// No known folder is in this path, so it comes back unchanged, with a warning.
	EXPECT_STREQ(fileSystem->OSPathToRelativePath("/x.map"), "/x.map");
	EXPECT_EQ(testCommon.warnings, std::vector<std::string>{"OSPathToRelativePath failed on /x.map"});

	// Works like strcmp: false means the names are equal. Case and the kind of slash don't count.
	EXPECT_FALSE(fileSystem->FilenameCompare("Maps/A.map", "maps\\a.MAP"));
	EXPECT_TRUE(fileSystem->FilenameCompare("maps/a.map", "maps/a.maps"));

	// Folders are made one by one, never for a path that climbs out.
	fileSystem->CreateOSPath((root + "/S/base/one/two/file.txt").c_str());
	EXPECT_EQ(fileSystem->IsFolder("one/two", "fs_savepath"), 1);
	// The last part of the path is taken as a file name, so no folder is made for it. IsFolder
	// gives 1 for a folder and -1 where nothing is found.
	EXPECT_EQ(fileSystem->IsFolder("one/two/file.txt", "fs_savepath"), -1);
	EXPECT_EQ(Contents("S/base/one/two/file.txt"), "<missing>");
	fileSystem->CreateOSPath((root + "/S/one/../three/file.txt").c_str());
	struct stat st;
	// Had ".." been followed, the folder would have appeared at S/three.
	EXPECT_NE(stat((root + "/S/three").c_str(), &st), 0);
}

TEST_F(FileSystemTest, DirListsEveryNameOnceAndMatchesExtensionsWithoutCase) {
	Restart("mod");
	Put("B/base/list/a.txt", "");
	Put("S/base/list/a.txt", "");
	Put("B/mod/list/B.TXT", "");
	Put("B/base/list/c.dat", "");
	Put("B/base/list/sub/deep.txt", "");
	Put("B/base/list/.hidden/h.txt", "");

	// The a.txt found in two folders is listed once. B.TXT comes first because capital letters
	// sort before small ones.
	cmdSystem->ExecuteCommandText("dir list .txt");
	EXPECT_EQ(testCommon.prints, "Listing of list/*.txt\n---------------\nB.TXT\na.txt\n2 files\n");

	// Puts names in a fixed order, so the checks don't depend on the order of the folders. The
	// list is freed inside List.
	auto sorted = [&](kuFileList* l) {
		std::vector<std::string> v = List(l);
		std::sort(v.begin(), v.end());
		return v;
	};
	EXPECT_EQ(sorted(fileSystem->ListFiles("list", ".txt|.dat")),
	          (std::vector<std::string>{"B.TXT", "a.txt", "c.dat"}));
	EXPECT_EQ(sorted(fileSystem->ListFiles("list", ".dat|")),
	          (std::vector<std::string>{"B.TXT", "a.txt", "c.dat"}));  // an empty extension lists every file
	// "/" as the extension asks for folders instead of files, and here the one starting with a dot
	// is included.
	EXPECT_EQ(sorted(fileSystem->ListFiles("list", "/")), (std::vector<std::string>{".hidden", "sub"}));
	// The "mod" argument limits the search to that game folder, so a.txt from base is absent, and
	// the names now carry their folder.
	EXPECT_EQ(sorted(fileSystem->ListFiles("list", ".txt", false, true, "mod")),
	          std::vector<std::string>{"list/B.TXT"});

	// Sub-folders come first, depth first; folders starting with '.' are skipped.
	std::vector<std::string> tree = List(fileSystem->ListFilesTree("list", ".txt"));
	// Three files are left: deep.txt, a.txt and B.TXT. h.txt lies in a dot folder and isn't
	// reached.
	ASSERT_EQ(tree.size(), 3u);
	EXPECT_EQ(tree[0], "list/sub/deep.txt");

	testCommon.Clear();
	cmdSystem->ExecuteCommandText("dir list txt");
	EXPECT_EQ(testCommon.warnings, std::vector<std::string>{"extension should have a leading dot"});
	// The missing dot brings a warning, but the listing still goes ahead with the text as given.
	EXPECT_NE(testCommon.prints.find("Listing of list/*txt\n"), std::string::npos);
	testCommon.Clear();
	cmdSystem->ExecuteCommandText("dir");
	cmdSystem->ExecuteCommandText("dirtree a b c");
	EXPECT_EQ(testCommon.prints, "usage: dir <directory> [extension]\nusage: dirtree <directory> [extension]\n");
}

TEST_F(FileSystemTest, TouchCommandsOpenTheFilesTheyName) {
	Put("B/base/one.txt", "1");
	Put("B/base/list.txt", "\"one.txt\" \"missing.txt\"\n\"one.txt\"");
	cmdSystem->ExecuteCommandText("touchFileList list.txt");
	// Each name is printed as it comes up in the list, whether or not the file exists, and repeats
	// are printed again.
	EXPECT_EQ(testCommon.prints, "one.txt\nmissing.txt\none.txt\n");
	testCommon.Clear();
	cmdSystem->ExecuteCommandText("touchFile");
	cmdSystem->ExecuteCommandText("touchFileList");
	EXPECT_EQ(testCommon.prints, "Usage: touchFile <file>\nUsage: touchFileList <filename>\n");
}

TEST_F(FileSystemTest, EndianTestCommandsWriteReadAndRemoveTheirFile) {
	cmdSystem->ExecuteCommandText("testEndianNessWrite");
	const std::string bytes = Contents("S/base/temp.bin");
	ASSERT_EQ(bytes.size(), 4u + 4 + 4 + 4 + 8 + 12 + 2 + 10);
	// The length is given because the byte strings can hold zeros, at which a plain literal would
	// end.
	EXPECT_EQ(bytes.substr(0, 8), std::string("\x12\x34\x56\x78\x12\x34\x56\x78", 8));
	// At offset 16, after four 4-byte values, lies a string: its length 4, lowest byte first, then
	// the text with no closing zero.
	EXPECT_EQ(bytes.substr(16, 8), std::string("\x04\x00\x00\x00test", 8));
	cmdSystem->ExecuteCommandText("testEndianNessRead");
	EXPECT_EQ(testCommon.prints.find("Couldn't"), std::string::npos);
	cmdSystem->ExecuteCommandText("testEndianNessReset");
	EXPECT_EQ(Contents("S/base/temp.bin"), "<missing>");
	testCommon.Clear();
	cmdSystem->ExecuteCommandText("testEndianNessRead");
	EXPECT_EQ(testCommon.prints, "Couldn't find the temp.bin testfile.\n");
}

TEST_F(FileSystemTest, AMissingOrEmptyDefaultConfigEndsTheStart) {
	for (const char* contents : {"<none>", ""}) {
		remove((root + "/B/base/default.cfg").c_str());
		if (strcmp(contents, "<none>") != 0) {
			Put("B/base/default.cfg", contents);
		}
		testCommon.Clear();
		EXPECT_THROW(fileSystem->Restart(), kuTestFatalError) << contents;
		EXPECT_EQ(testCommon.fatalErrors, std::vector<std::string>{"Couldn't load default.cfg"});
	}
	// One comment line is enough to make the config non-empty, and the start succeeds again. The
	// restart leaves a working file system after the two that failed.
	Put("B/base/default.cfg", "// back\n");
	fileSystem->Restart();
}

TEST_F(FileSystemTest, CallsBeforeStartUpAreFatal) {
	fileSystem->Shutdown();
	EXPECT_FALSE(fileSystem->IsInitialized());
	testCommon.Clear();
	EXPECT_THROW(fileSystem->OpenFileRead("a.txt"), kuTestFatalError);
	EXPECT_THROW(fileSystem->OpenFileWrite("a.txt"), kuTestFatalError);
	EXPECT_THROW(fileSystem->ReadFile("a.txt", nullptr, nullptr), kuTestFatalError);
	EXPECT_THROW(fileSystem->ListFiles("a", ".txt"), kuTestFatalError);
	// Each of the four calls stops at the same check and reports once, before it looks at its
	// name.
	EXPECT_EQ(testCommon.fatalErrors, std::vector<std::string>(4, "Filesystem call made without initialization\n"));
	// Starts the file system again, since other tests share the same global object.
	fileSystem->Restart();
}

}  // namespace
