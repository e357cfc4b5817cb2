// The save-game manager, its processors and the "Savegame" thread's file
// operations against a temporary save path: the files on disk, the error bits
// of each failure, refused folder names, failed save steps, the queue and its
// handles, cancelling, and the texts.

#include <signal.h>
#include <sys/resource.h>
#include <utime.h>

#include <algorithm>
#include <functional>
#include <set>

#include "framework/CommonDialog.h"
#include "framework/console/CmdSystem.h"
#include "kulib/hashing/MD5.h"
#include "sys/SaveGameThread.h"
#include "sys/tests/SaveGameFixture.h"

namespace {

using Files = std::vector<std::unique_ptr<kuFile_SaveGame>>;

// The length is passed explicitly because binary content may hold zero bytes, at which a plain C
// string would end.
std::string Bytes(const kuFile_Memory& f) {
	return std::string(f.GetDataPtr(), f.Length());
}

// Shifts put the most significant byte first whatever the host's own byte order: 0x01020304
// becomes the bytes 01 02 03 04. The count of 4 keeps zero bytes in the result.
std::string BigEndian(uint32_t v) {
	const char b[4] = {(char)(v >> 24), (char)(v >> 16), (char)(v >> 8), (char)v};
	return std::string(b, 4);
}

// The bytes the worker stores for a binary file while checksums are on.
std::string Checksummed(const std::string& data) {
	// The sum covers the data alone and stands in front of it, so data byte i is at file offset i
	// + 4. The tests that damage a file by offset rely on this: offsets 0 to 3 hit the checksum,
	// later ones the data.
	return BigEndian(MD5_BlockChecksum(data.data(), data.size())) + data;
}

// Builds the text of a details file. The dictionary is taken by value, so the added pair does not
// reach the caller's copy, and the sum is worked out before "checksum" is set, so it covers the
// other pairs only. Without the flag the dictionary is written as given, which lets a test supply
// a wrong checksum or none.
std::string DetailsText(kuDict details, bool withChecksum = true) {
	if (withChecksum) {
		details.Set("checksum", va("%i", details.Checksum()));
	}
	kuFile_Memory f("game.details");
	details.WriteToIniFile(&f);
	return Bytes(f);
}

// Returns what the command wrote to standard output. Its exit status is dropped, so callers judge
// by the text alone, and a pipe that cannot be opened gives an empty string. Lines longer than the
// buffer arrive in pieces and are joined again.
std::string RunTool(const std::string& command) {
	std::string out;
	FILE* p = popen(command.c_str(), "r");
	char line[1024];
	while (p != nullptr && fgets(line, sizeof(line), p) != nullptr) {
		out += line;
	}
	if (p != nullptr) {
		pclose(p);
	}
	return out;
}

class SaveGameManagerTest : public kuSaveGameTest {
protected:
	// A processor of the command with the files, which the test keeps.
	void AddFiles(kuTestProcessor& p, Files& files) {
		// The command gets bare pointers while the vector keeps ownership, so the vector must
		// outlive the run and can be read or reused after it.
		for (auto& f : files) {
			p.GetParms().files.Append(f.get());
		}
	}
	// Saves the files into the folder and returns the error code.
	int SaveFiles(const char* folder, Files& files, int extraMode = 0) {
		// A local processor is enough because Run returns only once the manager has completed it,
		// or after the long time limit has failed the test.
		kuTestProcessor p;
		p.Prepare(SAVEGAME_MODE_SAVE | extraMode, folder);
		AddFiles(p, files);
		return Run(p);
	}
	int LoadFiles(const char* folder, Files& files) {
		kuTestProcessor p;
		p.Prepare(SAVEGAME_MODE_LOAD, folder);
		AddFiles(p, files);
		return Run(p);
	}
	// A save of one binary file of that content, made by the worker.
	void MakeSave(const char* folder, const std::string& content) {
		// ASSERT_EQ needs a function returning void, and a failure leaves only this helper: the
		// calling test carries on after it.
		Files files;
		files.emplace_back(kuMakeSaveFile("data.bin", SAVEGAMEFILE_BINARY, content));
		ASSERT_EQ(SaveFiles(folder, files), SAVEGAME_E_NONE);
	}
};

// ---- files on disk -----------------------------------------------------------------------------

TEST_F(SaveGameManagerTest, SaveWritesEachFileThroughATemporaryNameAndLoadReadsItBack) {
	// 31 is odd, so each aligned run of 256 bytes holds every byte value once, zero included. Code
	// that treated the data as text would cut it short.
	const std::string state = kuPatternBytes(5000, 1);
	Files files;
	files.emplace_back(kuMakeSaveFile("game.state", SAVEGAMEFILE_BINARY, state));
	files.emplace_back(kuMakeSaveFile("notes.txt", SAVEGAMEFILE_TEXT, "hello"));
	ASSERT_EQ(SaveFiles("GAME-slot1", files), SAVEGAME_E_NONE);
	ASSERT_EQ(log.entries.size(), 1u);
	// PumpOnce raises the flag behind inPump just around its Pump call, so this shows that the
	// callback ran neither inside ExecuteProcessor nor on the worker.
	EXPECT_TRUE(log.entries[0].inPump && log.entries[0].mainThread);

	// The binary file is 5004 bytes on disk, four of checksum and 5000 of data, while the text
	// file is stored as it is.
	EXPECT_EQ(SavedContents("savegame/GAME-slot1/game.state"), Checksummed(state));
	EXPECT_EQ(SavedContents("savegame/GAME-slot1/notes.txt"), "hello");
	EXPECT_EQ(TempFiles(), "");
	EXPECT_FALSE(files[0]->error || files[1]->error);

	Files back;
	back.emplace_back(new kuFile_SaveGame("game.state", SAVEGAMEFILE_BINARY));
	back.emplace_back(new kuFile_SaveGame("notes.txt", SAVEGAMEFILE_TEXT));
	ASSERT_EQ(LoadFiles("GAME-slot1", back), SAVEGAME_E_NONE);
	EXPECT_EQ(Bytes(*back[0]), state);
	EXPECT_EQ(Bytes(*back[1]), "hello");
	EXPECT_EQ(back[0]->Tell(), 0) << "ready to be read from the start";

	// without checksums a binary file is its data alone, and loads so
	cvarSystem->SetCVarBool("saveGame_checksum", false);
	// The same file objects are saved a second time, so the first save must have left their
	// contents whole. The load below runs under the same setting as this save: with checksums on,
	// the first four data bytes would be taken for a sum.
	ASSERT_EQ(SaveFiles("GAME-slot2", files), SAVEGAME_E_NONE);
	EXPECT_EQ(SavedContents("savegame/GAME-slot2/game.state"), state);
	// The objects in back still hold what slot1 gave them. A load must replace that content:
	// appending would leave 10000 bytes instead of 5000.
	ASSERT_EQ(LoadFiles("GAME-slot2", back), SAVEGAME_E_NONE);
	EXPECT_EQ(Bytes(*back[0]), state);
}

TEST_F(SaveGameManagerTest, AnIndependentReaderChecksTheBinaryFileByteForByte) {
	// The shell returns a nonzero status when the interpreter is absent or cannot import hashlib,
	// and the test is then skipped rather than failed.
	if (system("/usr/bin/python3 -c 'import hashlib' > /dev/null 2>&1") != 0) {
		GTEST_SKIP() << "python3 is not installed";
	}
	const std::string state = kuPatternBytes(70000, 2);
	Files files;
	files.emplace_back(kuMakeSaveFile("game.state", SAVEGAMEFILE_BINARY, state));
	files.emplace_back(kuMakeSaveFile("game.details", SAVEGAMEFILE_TEXT, "mapName = \"x\"\n"));
	ASSERT_EQ(SaveFiles("GAME-py", files), SAVEGAME_E_NONE);
	const std::string folder = root + "/" + Saved("savegame/GAME-py/");
	// Eight digits with leading zeros, the form in which the script prints the sum.
	const std::string sum = va("%08x", MD5_BlockChecksum(state.data(), state.size()));
	// The script's path is relative, so the test must run from the folder that holds tools. The
	// size it reports, 70000, is that of the data without the four checksum bytes.
	EXPECT_EQ(RunTool("/usr/bin/python3 tools/read_save_file.py '" + folder + "game.state'"), "ok 70000 " + sum + "\n");
	EXPECT_EQ(RunTool("/usr/bin/python3 tools/read_save_file.py --plain '" + folder + "game.details'"), "ok 14\n");

	// one flipped byte is caught by the reader and by the engine alike
	std::string damaged = SavedContents("savegame/GAME-py/game.state");
	// Offset 100 is data byte 96, after the four checksum bytes. One flipped bit leaves the length
	// alone, so only the sum can show the damage.
	damaged[100] ^= 0x20;
	PutSaved("savegame/GAME-py/game.state", damaged);
	EXPECT_EQ(RunTool("/usr/bin/python3 tools/read_save_file.py '" + folder + "game.state'"), "bad checksum\n");
	Files back;
	back.emplace_back(new kuFile_SaveGame("game.state", SAVEGAMEFILE_BINARY));
	EXPECT_EQ(LoadFiles("GAME-py", back), SAVEGAME_E_CORRUPTED);
}

TEST_F(SaveGameManagerTest, ADamagedBinaryFileIsReportedAsCorruption) {
	const std::string state = kuPatternBytes(300, 3);
	const std::string good = Checksummed(state);
	// Each row builds its file when it is called. The lambdas hold good by reference, which works
	// because they run before this test returns.
	struct row_t {
		const char* what;
		std::function<std::string()> content;  // the file on disk; "<none>" leaves it out
	};
	const row_t rows[] = {
	    {"a data byte changed",
	     [&] {
		     std::string s = good;
		     // Data byte 6, after the four checksum bytes; the stored sum stays as it was.
		     s[10] ^= 1;
		     return s;
	     }},
	    {"the checksum changed",
	     [&] {
		     std::string s = good;
		     // The top byte of the stored sum, with the data untouched.
		     s[0] ^= 1;
		     return s;
	     }},
	    {"cut short", [&] { return good.substr(0, good.size() - 1); }},
	    {"three bytes: no checksum to read", [&] { return good.substr(0, 3); }},
	    {"empty", [] { return std::string(); }},
	    {"missing", [] { return std::string("<none>"); }},
	};
	for (const row_t& row : rows) {
		SCOPED_TRACE(row.what);
		// A second file keeps the folder in existence. Without it the row with no data.bin could
		// report a missing folder instead of a damaged save.
		PutSaved("savegame/GAME-d/other.bin", "x");
		const std::string content = row.content();
		if (content == "<none>") {
			// Rows share the folder, so the file written by the row before is still there and has
			// to be removed. An empty file is a case of its own, which is why a marker string
			// stands for no file.
			unlink((root + "/" + Saved("savegame/GAME-d/data.bin")).c_str());
		} else {
			PutSaved("savegame/GAME-d/data.bin", content);
		}
		Files back;
		back.emplace_back(new kuFile_SaveGame("data.bin", SAVEGAMEFILE_BINARY));
		EXPECT_EQ(LoadFiles("GAME-d", back), SAVEGAME_E_CORRUPTED);
		EXPECT_TRUE(back[0]->error);
	}
}

// ---- the failure rows of each command ----------------------------------------------------------

TEST_F(SaveGameManagerTest, EachCommandReportsItsFailureRow) {
	struct row_t {
		const char* what;
		int mode;
		const char* directory;
		int expected;
	};
	const row_t rows[] = {
	    {"load from a missing folder", SAVEGAME_MODE_LOAD, "GAME-none", SAVEGAME_E_FOLDER_NOT_FOUND},
	    {"delete a missing folder", SAVEGAME_MODE_DELETE_FOLDER, "GAME-none", SAVEGAME_E_FOLDER_NOT_FOUND},
	    {"list the files of a missing folder", SAVEGAME_MODE_ENUMERATE_FILES, "GAME-none", SAVEGAME_E_FOLDER_NOT_FOUND},
	    {"delete files of a missing folder", SAVEGAME_MODE_DELETE_FILES, "GAME-none", SAVEGAME_E_FOLDER_NOT_FOUND},
	    {"list saves without a save folder", SAVEGAME_MODE_ENUMERATE, "", SAVEGAME_E_FOLDER_NOT_FOUND},
	    {"delete all without a save folder", SAVEGAME_MODE_DELETE_ALL_FOLDERS, "", SAVEGAME_E_FOLDER_NOT_FOUND},
	    {"no command bit", 0, "", SAVEGAME_E_NONE},
	};
	for (const row_t& row : rows) {
		SCOPED_TRACE(row.what);
		kuTestProcessor p;
		p.Prepare(row.mode, row.directory);
		EXPECT_EQ(Run(p), row.expected);
		// One call means that the command went to the worker once and that its error came back
		// from there. Process returns false here, and that does not make the manager call it
		// again.
		EXPECT_EQ(p.processCalls, 1);
	}
}

TEST_F(SaveGameManagerTest, TheOwnerAndItsStorageAreChecked) {
	struct row_t {
		const char* what;
		// The change comes after Prepare has stored the owner's id in the parms and before the
		// command runs, so the id no longer fits the user who is found then. The lambdas read user
		// through this, and so see the user made for the current row.
		std::function<void()> change;  // between Prepare and Execute
		int expected;
		int processCalls;
	};
	const row_t rows[] = {
	    {"the same user", [] {}, SAVEGAME_E_NONE, 1},
	    {"the user was renamed", [this] { user->gamerTag = "Someone Else"; }, SAVEGAME_E_INVALID_USER, 1},
	    {"the user signed out", [this] { testSession->signIn.users.clear(); }, SAVEGAME_E_INVALID_USER, 1},
	    // the manager's own check completes it without the worker
	    {"no storage", [this] { user->storageAvailable = false; }, SAVEGAME_E_UNABLE_TO_SELECT_STORAGE_DEVICE, 0},
	};
	for (const row_t& row : rows) {
		SCOPED_TRACE(row.what);
		// The row before may have renamed the user, removed it or taken away its storage. Clearing
		// the list destroys the object that user pointed to, so the pointer has to be set again at
		// once.
		testSession->signIn.users.clear();
		user = testSession->signIn.Add(0, "Player One");
		Files files;
		files.emplace_back(kuMakeSaveFile("data.bin", SAVEGAMEFILE_BINARY, "new"));
		kuTestProcessor p;
		p.Prepare(SAVEGAME_MODE_SAVE, "GAME-owner");
		EXPECT_EQ(p.GetParms().userId, SaveGameUserId("Player One"));
		AddFiles(p, files);
		row.change();
		EXPECT_EQ(Run(p), row.expected);
		EXPECT_EQ(p.processCalls, row.processCalls);
		// The file may exist only in the row that succeeds. In the others a refused save must not
		// have written it.
		EXPECT_EQ(Exists("savegame/GAME-owner/data.bin"), row.expected == SAVEGAME_E_NONE);
		// Otherwise a file saved by one row would still be there for the existence check of the
		// next.
		RemoveSaved("savegame");
	}
}

TEST_F(SaveGameManagerTest, SwitchedOffSavesCompleteCancelledWithoutTheDisk) {
	cvarSystem->SetCVarBool("saveGame_enable", false);
	Files files;
	files.emplace_back(kuMakeSaveFile("data.bin", SAVEGAMEFILE_BINARY, "x"));
	EXPECT_EQ(SaveFiles("GAME-off", files), SAVEGAME_E_CANCELLED);
	EXPECT_FALSE(Exists("savegame"));
	EXPECT_FALSE(manager().GetSaveGameThread().IsRunning()) << "the worker is not even started";
	// The search compares whole strings, so the warning has to match to the letter, not merely
	// contain this text.
	EXPECT_NE(std::find(testCommon.warnings.begin(), testCommon.warnings.end(),
	                    "Savegames are disabled (saveGame_enable = 0). Skipping physical save to media."),
	          testCommon.warnings.end());
}

TEST_F(SaveGameManagerTest, TheSimulatedErrorReplacesWhateverHappened) {
	cvarSystem->SetCVarInteger("savegame_error", SAVEGAME_E_CORRUPTED);
	Files files;
	files.emplace_back(kuMakeSaveFile("data.bin", SAVEGAMEFILE_BINARY, "x"));
	EXPECT_EQ(SaveFiles("GAME-sim", files), SAVEGAME_E_CORRUPTED);
	EXPECT_TRUE(Exists("savegame/GAME-sim/data.bin")) << "the save itself went through";
	kuTestProcessor p;
	// The folder does not exist, so without the setting this load would end with
	// SAVEGAME_E_FOLDER_NOT_FOUND. The simulated error takes the place of a real error as well as
	// of success.
	p.Prepare(SAVEGAME_MODE_LOAD, "GAME-none");
	EXPECT_EQ(Run(p), SAVEGAME_E_CORRUPTED);
}

// ---- names that would leave the save folder ----------------------------------------------------

TEST_F(SaveGameManagerTest, EveryCommandRefusesAFolderThatIsNotAPlainName) {
	// Three files that a path taken literally could reach: one outside the save folder, one in a
	// neighbouring save and one loose in the save folder. They are compared at the end, after
	// every refused command has run.
	PutSaved("outside/keep.txt", "keep");
	PutSaved("savegame/GAME-keep/data.bin", "keep");
	PutSaved("savegame/keep.txt", "keep");
	const int modes[] = {SAVEGAME_MODE_SAVE,
	                     SAVEGAME_MODE_SAVE | SAVEGAME_MODE_DELETE_FILES,
	                     SAVEGAME_MODE_LOAD,
	                     SAVEGAME_MODE_DELETE_FOLDER,
	                     SAVEGAME_MODE_ENUMERATE_FILES,
	                     SAVEGAME_MODE_DELETE_FILES};
	// Each of the seven names is tried with each of the six modes. They step upwards, go through
	// an existing save and out again, name a nested folder, use a backslash, name the save folder
	// itself, or start at the root.
	for (const char* folder : {"..", "../outside", "GAME-keep/..", "a/b", "..\\outside", ".", "/tmp"}) {
		for (int mode : modes) {
			SCOPED_TRACE(std::string(folder) + " mode " + std::to_string(mode));
			Files files;
			// The name is that of the files outside the saves, so a command that did go through
			// would overwrite or delete one of them: "../outside" would lead to outside/keep.txt
			// and "GAME-keep/.." to savegame/keep.txt.
			files.emplace_back(kuMakeSaveFile("keep.txt", SAVEGAMEFILE_TEXT, "new"));
			kuTestProcessor p;
			p.Prepare(mode, folder);
			AddFiles(p, files);
			EXPECT_EQ(Run(p), SAVEGAME_E_INVALID_FILENAME);
		}
	}
	// a deletion of no folder would be a deletion of all of them
	kuTestProcessor p;
	p.Prepare(SAVEGAME_MODE_DELETE_FOLDER, "");
	EXPECT_EQ(Run(p), SAVEGAME_E_INVALID_FILENAME);
	// file names are names, not paths
	for (const char* name : {"../keep.txt", "../../outside/keep.txt", "a/b", ".."}) {
		for (int mode : {SAVEGAME_MODE_SAVE, SAVEGAME_MODE_LOAD, SAVEGAME_MODE_DELETE_FILES}) {
			SCOPED_TRACE(std::string(name) + " mode " + std::to_string(mode));
			// Here the folder is a valid one and the file name does the stepping. Seen from
			// GAME-keep, "../keep.txt" is savegame/keep.txt and "../../outside/keep.txt" is
			// outside/keep.txt.
			Files files;
			files.emplace_back(kuMakeSaveFile(name, SAVEGAMEFILE_TEXT, "new"));
			kuTestProcessor q;
			q.Prepare(mode, "GAME-keep");
			AddFiles(q, files);
			EXPECT_EQ(Run(q), SAVEGAME_E_INVALID_FILENAME);
		}
	}
	EXPECT_EQ(SavedContents("outside/keep.txt"), "keep");
	EXPECT_EQ(SavedContents("savegame/GAME-keep/data.bin"), "keep");
	EXPECT_EQ(SavedContents("savegame/keep.txt"), "keep");
	// The folder ".." together with the file keep.txt would have written here, one level above the
	// save folder.
	EXPECT_FALSE(Exists("keep.txt"));
}

// ---- a failed step keeps the previous save -----------------------------------------------------

// While one lives, no file of this process may grow past limit bytes.
class ScopedFileSizeLimit {
public:
	explicit ScopedFileSizeLimit(rlim_t limit) {
		getrlimit(RLIMIT_FSIZE, &old);
		// A write past the limit raises SIGXFSZ, which by default ends the process. Ignored, it
		// lets the write fail with an error that the worker can report, so this must come before
		// the limit is lowered.
		previous = signal(SIGXFSZ, SIG_IGN);
		rlimit now = old;
		// Only the soft limit is lowered. An unprivileged process can raise that again as far as
		// the hard limit, which the destructor needs. The limit counts for the whole process and
		// so for the worker thread too.
		now.rlim_cur = limit;
		setrlimit(RLIMIT_FSIZE, &now);
	}
	~ScopedFileSizeLimit() {
		// The reverse order of the constructor: the signal gets its old handling back only when
		// the low limit is gone.
		setrlimit(RLIMIT_FSIZE, &old);
		signal(SIGXFSZ, previous);
	}

private:
	rlimit old;
	void (*previous)(int);
};

// What a save leaves beside the save folders it replaces: nothing, once it has ended.
std::string LeftBeside(const std::string& root) {
	// Given no action, find prints whatever matches one of the three names, files and folders
	// alike. An empty string therefore means that none of them is left anywhere below root.
	std::string out;
	FILE* p = popen(("find '" + root + "' -name '*.temp' -o -name '*.new' -o -name '*.old'").c_str(), "r");
	char line[1024];
	while (p != nullptr && fgets(line, sizeof(line), p) != nullptr) {
		out += line;
	}
	if (p != nullptr) {
		pclose(p);
	}
	return out;
}

TEST_F(SaveGameManagerTest, AFailedStepOfASaveKeepsThePreviousSaveWholeAndLeavesNothingBeside) {
	// A row makes the save fail by a real size limit, by the numbered step the worker is told to
	// fail at, or by what prepare puts in the way.
	struct row_t {
		const char* what;
		const char* folder;
		std::function<void()> prepare;
		rlim_t sizeLimit;  // 0: none
		int failAtStep;    // 0: none
		int dataSize;
		int expected;
	};
	// two files: their steps are before and inside each, then the folder's: 5 durable, 6 whole, 7 the previous
	// one aside, 8 the new one in place
	const row_t rows[] = {
	    {"the data write fails", "GAME-slot", [] {}, 2048, 0, 20000, SAVEGAME_E_INSUFFICIENT_ROOM},
	    {"the disk refuses buffered bytes as the file closes", "GAME-slot", [] {}, 12, 0, 100,
	     SAVEGAME_E_INSUFFICIENT_ROOM},
	    // a file where the save's folder goes: the new save cannot be put in place
	    {"the save cannot be put in place", "GAME-new", [this] { PutSaved("savegame/GAME-new", "not a folder"); }, 0, 0,
	     100, SAVEGAME_E_UNKNOWN},
	    {"the first write of the first file", "GAME-slot", [] {}, 0, 1, 100, SAVEGAME_E_INSUFFICIENT_ROOM},
	    {"the second half of the first file", "GAME-slot", [] {}, 0, 2, 100, SAVEGAME_E_INSUFFICIENT_ROOM},
	    {"the first write of the second file", "GAME-slot", [] {}, 0, 3, 100, SAVEGAME_E_INSUFFICIENT_ROOM},
	    {"the second half of the second file", "GAME-slot", [] {}, 0, 4, 100, SAVEGAME_E_INSUFFICIENT_ROOM},
	    {"making the new folder durable", "GAME-slot", [] {}, 0, 5, 100, SAVEGAME_E_INSUFFICIENT_ROOM},
	    {"marking the new folder whole", "GAME-slot", [] {}, 0, 6, 100, SAVEGAME_E_UNKNOWN},
	    {"moving the previous save aside", "GAME-slot", [] {}, 0, 7, 100, SAVEGAME_E_UNKNOWN},
	    {"putting the new save in place", "GAME-slot", [] {}, 0, 8, 100, SAVEGAME_E_UNKNOWN},
	};
	for (const row_t& row : rows) {
		SCOPED_TRACE(row.what);
		RemoveSaved("savegame");
		// The earlier save goes through the same worker, so it is made while the failing step is
		// still 0 and no limit is in force. It contains data.bin only.
		MakeSave("GAME-slot", "the previous save");
		// Read back from the disk, so the later comparison covers the stored bytes, checksum
		// included.
		const std::string previous = SavedContents("savegame/GAME-slot/data.bin");
		row.prepare();
		Files files;
		// One file has a name the previous save lacks and the other shares its data.bin. The first
		// would show a partial addition to the old folder, the second an overwrite. Stored sizes
		// are four bytes above dataSize: 104 against a limit of 12, and 20004 against 2048.
		files.emplace_back(kuMakeSaveFile("first.bin", SAVEGAMEFILE_BINARY, kuPatternBytes(row.dataSize, 4)));
		files.emplace_back(kuMakeSaveFile("data.bin", SAVEGAMEFILE_BINARY, kuPatternBytes(row.dataSize, 5)));
		kuTestProcessor p;
		p.Prepare(SAVEGAME_MODE_SAVE, row.folder);
		AddFiles(p, files);
		p.AddCompletedCallback(log.For(p));
		cvarSystem->SetCVarInteger("savegame_testFailAtStep", row.failAtStep);
		int handle = 0;
		{
			// The limit has to cover the pumping, since the worker writes meanwhile, and it ends
			// with this block, before the checks. PumpUntilDone returns after completion, so the
			// worker's writes fall within it. A null pointer stands for no limit.
			std::unique_ptr<ScopedFileSizeLimit> limit;
			if (row.sizeLimit != 0) {
				limit = std::make_unique<ScopedFileSizeLimit>(row.sizeLimit);
			}
			handle = manager().ExecuteProcessor(&p);
			PumpUntilDone(handle);
		}
		cvarSystem->SetCVarInteger("savegame_testFailAtStep", 0);
		EXPECT_EQ(p.GetParms().errorCode, row.expected);
		// Step 5 reports the same error as a failed write but concerns the folder, so no file is
		// marked. Step 3, for example, gives true, while step 5, and step 6 with its
		// SAVEGAME_E_UNKNOWN, give false.
		const bool fileFailed = row.expected == SAVEGAME_E_INSUFFICIENT_ROOM && row.failAtStep != 5;
		EXPECT_EQ(files[0]->error || files[1]->error, fileFailed) << "a file is marked when its own write failed";
		// the previous save as it was, and no file of the new one beside it or in it
		EXPECT_EQ(SavedContents("savegame/GAME-slot/data.bin"), previous);
		EXPECT_FALSE(Exists("savegame/GAME-slot/first.bin"));
		EXPECT_EQ(LeftBeside(root), "");
		if (std::string(row.folder) == "GAME-new") {
			EXPECT_EQ(SavedContents("savegame/GAME-new"), "not a folder");
		}
	}
}

TEST_F(SaveGameManagerTest, ASaveWhosePreviousFolderCannotBeRemovedIsInPlaceAndTheNextListingRemovesIt) {
	MakeSave("GAME-slot", "the previous save");
	Files files;
	files.emplace_back(kuMakeSaveFile("data.bin", SAVEGAMEFILE_BINARY, "the new save"));
	// one file: steps 1 and 2 are its own, then 3 durable, 4 whole, 5 aside, 6 in place, 7 the removal
	cvarSystem->SetCVarInteger("savegame_testFailAtStep", 7);
	// By step 7 the new save is already in place and only the old folder remains to be removed.
	// Failing there does not make the save a failure; it leaves the ".old" folder behind.
	EXPECT_EQ(SaveFiles("GAME-slot", files), SAVEGAME_E_NONE);
	cvarSystem->SetCVarInteger("savegame_testFailAtStep", 0);
	EXPECT_EQ(SavedContents("savegame/GAME-slot/data.bin"), Checksummed("the new save"));
	EXPECT_TRUE(Exists("savegame/GAME-slot.old"));

	kuTestProcessor p;
	// The failing step is off again, so this listing can finish the removal. It must take away the
	// ".old" folder without touching the save that replaced it.
	p.Prepare(SAVEGAME_MODE_ENUMERATE | SAVEGAME_MODE_READ_DETAILS, "");
	ASSERT_EQ(Run(p), SAVEGAME_E_NONE);
	EXPECT_EQ(LeftBeside(root), "");
	EXPECT_EQ(SavedContents("savegame/GAME-slot/data.bin"), Checksummed("the new save"));
}

// What a save cut short at each of its moments leaves: listing and loading settle it, so that the last whole save
// is the one listed and loaded, and nothing is left beside it.
TEST_F(SaveGameManagerTest, ListingAndLoadingSettleWhatAnInterruptedSaveLeft) {
	kuDict details;
	details.Set("mapName", "box");
	details.Set("saveVersion", "1400");
	// Each folder gets valid details with their checksum, so a save that is listed damaged could
	// not owe it to this file.
	const std::string detailsText = DetailsText(details);
	struct row_t {
		const char* what;
		std::vector<std::pair<const char*, const char*>> folders;  // folder beside "GAME-s", and its data
		const char* expected;                                      // the data then listed and loaded
		bool warned;                                               // one warning for an unfinished save removed
	};
	// The suffix tells how far the save got. A ".temp" folder is unfinished and is dropped with a
	// warning. A ".new" folder is whole and wins over both the plain and the ".old" one. An ".old"
	// folder gives way to anything whole, but becomes the save again when it is all there is.
	const row_t rows[] = {
	    {"no save before, the first one unfinished", {{"GAME-s.temp", "new"}}, nullptr, true},
	    {"the new save unfinished", {{"GAME-s", "old"}, {"GAME-s.temp", "new"}}, "old", true},
	    {"the new save whole", {{"GAME-s", "old"}, {"GAME-s.new", "new"}}, "new", false},
	    {"the previous save moved aside", {{"GAME-s.old", "old"}, {"GAME-s.new", "new"}}, "new", false},
	    {"the new save in place", {{"GAME-s", "new"}, {"GAME-s.old", "old"}}, "new", false},
	    {"only the previous save, moved aside", {{"GAME-s.old", "old"}}, "old", false},
	};
	// The folders are built afresh for each way, so that loading has to settle them by itself and
	// does not profit from a listing that ran before.
	for (bool byLoad : {false, true}) {
		for (const row_t& row : rows) {
			SCOPED_TRACE(std::string(row.what) + (byLoad ? ", loaded" : ", listed"));
			RemoveSaved("savegame");
			for (const auto& folder : row.folders) {
				PutSaved(std::string("savegame/") + folder.first + "/game.details", detailsText);
				PutSaved(std::string("savegame/") + folder.first + "/data.bin", Checksummed(folder.second));
			}
			testCommon.Clear();
			if (byLoad) {
				Files back;
				back.emplace_back(new kuFile_SaveGame("data.bin", SAVEGAMEFILE_BINARY));
				const int error = LoadFiles("GAME-s", back);
				// Null means that no whole save was ever made. Once the unfinished folder is
				// removed there is nothing left under the name, which a load reports as a missing
				// folder.
				EXPECT_EQ(error, row.expected != nullptr ? SAVEGAME_E_NONE : SAVEGAME_E_FOLDER_NOT_FOUND);
				EXPECT_EQ(Bytes(*back[0]), row.expected != nullptr ? row.expected : "");
			} else {
				kuTestProcessor p;
				p.Prepare(SAVEGAME_MODE_ENUMERATE | SAVEGAME_MODE_READ_DETAILS, "");
				ASSERT_EQ(Run(p), SAVEGAME_E_NONE);
				ASSERT_EQ(p.GetParms().detailList.Num(), row.expected != nullptr ? 1 : 0);
				if (row.expected != nullptr) {
					// The save is listed under its plain name even when it was found in a folder
					// with a suffix.
					EXPECT_STREQ(p.GetParms().detailList[0].slotName.c_str(), "GAME-s");
					EXPECT_FALSE(p.GetParms().detailList[0].damaged);
					EXPECT_EQ(SavedContents("savegame/GAME-s/data.bin"), Checksummed(row.expected));
				}
			}
			manager().Pump();
			EXPECT_EQ(LeftBeside(root), "");
			// Only warnings with this phrase count. The comparison yields 0 or 1, so the sum is
			// the number of warnings that contain it.
			int warnings = 0;
			for (const std::string& w : testCommon.warnings) {
				warnings += w.find("unfinished save") != std::string::npos;
			}
			EXPECT_EQ(warnings, row.warned ? 1 : 0);
		}
	}
}

// ---- listings and deletions --------------------------------------------------------------------

TEST_F(SaveGameManagerTest, EnumerateListsAtMostSixteenSavesWithTheirDetailsAndDates) {
	// Twenty saves exist and sixteen come back. Which ones is left open: the checks ask only that
	// each was made here, and the set of names shows that none is listed twice.
	std::set<std::string> made;
	for (int i = 0; i < 20; i++) {
		const std::string folder = va("GAME-save%02d", i);
		kuDict details;
		details.Set("mapName", va("map%d", i));
		details.Set("saveVersion", "1400");
		// Save 3 is written without its checksum, which is what makes it damaged.
		PutSaved("savegame/" + folder + "/game.details", DetailsText(details, i != 3));
		// The listed date is the details file's modification time. It has to be set after the file
		// is written, because writing sets it to the present.
		const utimbuf times = {1000 + i, 1000 + i};
		utime((root + "/" + Saved("savegame/" + folder + "/game.details")).c_str(), &times);
		made.insert(folder);
	}
	kuTestProcessor p;
	p.Prepare(SAVEGAME_MODE_ENUMERATE | SAVEGAME_MODE_READ_DETAILS, "");
	ASSERT_EQ(Run(p), SAVEGAME_E_NONE);
	const kuSaveLoadParms& parms = p.GetParms();
	ASSERT_EQ(parms.detailList.Num(), 16);
	std::set<std::string> slots;
	for (const kuSaveGameDetails& d : parms.detailList) {
		SCOPED_TRACE(d.slotName.c_str());
		EXPECT_EQ(made.count(d.slotName.c_str()), 1u);
		slots.insert(d.slotName.c_str());
		// The number at the end of the name leads back to what was stored: "GAME-save07" gives 7,
		// and so the date 1007 and the map "map7".
		const int i = atoi(d.slotName.c_str() + strlen("GAME-save"));
		EXPECT_EQ(d.date, 1000 + i);
		EXPECT_EQ(d.damaged, i == 3);
		// a damaged entry reaches the callbacks with nothing in it
		EXPECT_STREQ(d.descriptors.GetString("mapName", ""), i == 3 ? "" : va("map%d", i));
	}
	EXPECT_EQ(slots.size(), 16u);

	// The same listing without SAVEGAME_MODE_READ_DETAILS. Nothing is read from the files, so no
	// entry has pairs, and an entry is not called damaged.
	kuTestProcessor plain;
	plain.Prepare(SAVEGAME_MODE_ENUMERATE, "");
	ASSERT_EQ(Run(plain), SAVEGAME_E_NONE);
	ASSERT_EQ(plain.GetParms().detailList.Num(), 16);
	EXPECT_EQ(plain.GetParms().detailList[0].descriptors.GetNumKeyVals(), 0) << "details are read only when asked";
	EXPECT_FALSE(plain.GetParms().detailList[0].damaged);
}

// The listing checks what a load checks: a save that would not load is never listed good.
TEST_F(SaveGameManagerTest, ASaveIsListedDamagedWhenOneOfItsFilesWouldNotLoad) {
	kuDict details;
	details.Set("mapName", "box");
	const std::string good = Checksummed(kuPatternBytes(300, 6));
	struct row_t {
		const char* what;
		std::string data;
		bool damaged;
	};
	std::string flipped = good;
	// Data byte 46, after the four checksum bytes. The length stays the same.
	flipped[50] ^= 4;
	const row_t rows[] = {
	    {"whole", good, false},
	    {"a data byte changed", flipped, true},
	    {"cut short", good.substr(0, good.size() - 1), true},
	    {"three bytes: no checksum to read", good.substr(0, 3), true},
	};
	for (const row_t& row : rows) {
		SCOPED_TRACE(row.what);
		RemoveSaved("savegame");
		PutSaved("savegame/GAME-a/game.details", DetailsText(details));
		// This file and the details are good in every row. Only the state file changes, so the
		// verdict on the save hangs on that one file.
		PutSaved(std::string("savegame/GAME-a/") + SAVEGAME_STRINGS_FILENAME, good);
		PutSaved(std::string("savegame/GAME-a/") + SAVEGAME_STATE_FILENAME, row.data);
		kuTestProcessor p;
		p.Prepare(SAVEGAME_MODE_ENUMERATE | SAVEGAME_MODE_READ_DETAILS, "");
		ASSERT_EQ(Run(p), SAVEGAME_E_NONE);
		ASSERT_EQ(p.GetParms().detailList.Num(), 1);
		EXPECT_EQ(p.GetParms().detailList[0].damaged, row.damaged);

		// Loads the files that were just listed, so that the two checks are held to the same
		// verdict for the same bytes.
		Files back;
		back.emplace_back(new kuFile_SaveGame(SAVEGAME_STRINGS_FILENAME, SAVEGAMEFILE_BINARY));
		back.emplace_back(new kuFile_SaveGame(SAVEGAME_STATE_FILENAME, SAVEGAMEFILE_BINARY));
		EXPECT_EQ(LoadFiles("GAME-a", back), row.damaged ? SAVEGAME_E_CORRUPTED : SAVEGAME_E_NONE) << "as listed";
	}
}

TEST_F(SaveGameManagerTest, EnumerateFilesAndDeleteFilesMatchTheirPatterns) {
	// Mixed case shows that matching ignores it. "s.d" has three characters, fewer than the ending
	// "longer.d", so a comparison from the end must not run past the front of the name.
	const char* names[] = {"save1.dat", "SAVE2.DAT", "other.dat", "save3.txt", "s.d"};
	const auto makeFolder = [&] {
		for (const char* name : names) {
			PutSaved(std::string("savegame/GAME-f/") + name, name);
		}
	};
	makeFolder();
	struct listRow_t {
		const char* pattern;
		const char* postPattern;
		std::set<std::string> expected;
	};
	// An empty pattern sets no condition, and two patterns must both fit: the front of the name
	// and its end. "SAVE" with ".dat" finds save1.dat and SAVE2.DAT but neither other.dat nor
	// save3.txt.
	const listRow_t listRows[] = {
	    {"", "", {"save1.dat", "SAVE2.DAT", "other.dat", "save3.txt", "s.d"}},
	    {"save", "", {"save1.dat", "SAVE2.DAT", "save3.txt"}},
	    {"", ".dat", {"save1.dat", "SAVE2.DAT", "other.dat"}},
	    {"SAVE", ".dat", {"save1.dat", "SAVE2.DAT"}},
	    {"", "longer.d", {}},
	};
	for (const listRow_t& row : listRows) {
		SCOPED_TRACE(std::string(row.pattern) + "*" + row.postPattern);
		// The row looks at entry 0, which must be its own.
		log.entries.clear();
		kuTestProcessor p;
		p.Prepare(SAVEGAME_MODE_ENUMERATE_FILES, "GAME-f");
		p.GetParms().pattern = row.pattern;
		p.GetParms().postPattern = row.postPattern;
		ASSERT_EQ(Run(p), SAVEGAME_E_NONE);
		ASSERT_EQ(log.entries.size(), 1u);
		// The names come from the log because the callback ran while the list was still filled.
		// Sets are compared, since the order of a folder's entries is not fixed.
		EXPECT_EQ(std::set<std::string>(log.entries[0].files.begin(), log.entries[0].files.end()), row.expected);
		EXPECT_EQ(p.GetParms().files.Num(), 0) << "the listed files are the command's own and went with it";
	}

	struct deleteRow_t {
		const char* pattern;
		const char* postPattern;
		const char* named;  // a file listed in files, or null
		std::set<std::string> removed;
	};
	// Deleting is stricter than listing: one pattern alone removes nothing, and only both together
	// select files. A file named in the list goes without any pattern.
	const deleteRow_t deleteRows[] = {
	    {"", "", "save1.dat", {"save1.dat"}},
	    {"save", ".dat", nullptr, {"save1.dat", "SAVE2.DAT"}},
	    {"save", "", nullptr, {}},
	    {"", ".dat", nullptr, {}},
	};
	for (const deleteRow_t& row : deleteRows) {
		SCOPED_TRACE(std::string(row.pattern) + "*" + row.postPattern);
		// The row before may have deleted some of the files, so they are put back first.
		makeFolder();
		// Declared before the processor, which holds pointers to these files, so they are
		// destroyed after it.
		Files files;
		kuTestProcessor p;
		p.Prepare(SAVEGAME_MODE_DELETE_FILES, "GAME-f");
		p.GetParms().pattern = row.pattern;
		p.GetParms().postPattern = row.postPattern;
		if (row.named != nullptr) {
			files.emplace_back(new kuFile_SaveGame(row.named));
			AddFiles(p, files);
		}
		ASSERT_EQ(Run(p), SAVEGAME_E_NONE);
		for (const char* name : names) {
			// Goes through all five names, and so shows both that the chosen files went and that
			// the others stayed.
			EXPECT_EQ(Exists(std::string("savegame/GAME-f/") + name), row.removed.count(name) == 0) << name;
		}
	}
}

TEST_F(SaveGameManagerTest, DeleteRemovesOneSaveAndDeleteAllEveryOne) {
	PutSaved("savegame/GAME-a/data.bin", "a");
	PutSaved("savegame/GAME-a/game.details", "a");
	// A folder inside the save makes sure that the deletion goes down into subfolders.
	PutSaved("savegame/GAME-a/inner/more.bin", "a");
	PutSaved("savegame/GAME-b/data.bin", "b");
	PutSaved("savegame/profile.bin", "p");
	kuTestProcessor p;
	p.Prepare(SAVEGAME_MODE_DELETE_FOLDER, "GAME-a");
	ASSERT_EQ(Run(p), SAVEGAME_E_NONE);
	EXPECT_FALSE(Exists("savegame/GAME-a"));
	EXPECT_TRUE(Exists("savegame/GAME-b/data.bin"));
	EXPECT_TRUE(Exists("savegame/profile.bin"));

	kuTestProcessor all;
	// Despite the mode's name, a loose file such as profile.bin goes as well as the save folders.
	all.Prepare(SAVEGAME_MODE_DELETE_ALL_FOLDERS, "");
	ASSERT_EQ(Run(all), SAVEGAME_E_NONE);
	EXPECT_FALSE(Exists("savegame/GAME-b"));
	EXPECT_FALSE(Exists("savegame/profile.bin"));
}

// A save is the files it writes: what the folder held besides, a file of an earlier save or anything else, goes
// with or without SAVEGAME_MODE_DELETE_FILES (a stray file was once carried into every later save).
TEST_F(SaveGameManagerTest, ASaveHoldsOnlyTheFilesItWrites) {
	for (int mode : {0, (int)SAVEGAME_MODE_DELETE_FILES}) {
		SCOPED_TRACE(mode);
		RemoveSaved("savegame");
		PutSaved("savegame/GAME-e/old.bin", "old");
		// The name is the same but the old content is longer, so a tail of it would show if the
		// file were merely written over.
		PutSaved("savegame/GAME-e/new.bin", "older");
		Files files;
		files.emplace_back(kuMakeSaveFile("new.bin", SAVEGAMEFILE_TEXT, "new"));
		ASSERT_EQ(SaveFiles("GAME-e", files, mode), SAVEGAME_E_NONE);
		EXPECT_FALSE(Exists("savegame/GAME-e/old.bin"));
		EXPECT_EQ(SavedContents("savegame/GAME-e/new.bin"), "new");
		EXPECT_EQ(LeftBeside(root), "");
	}
}

// A save's listing and load read its own files alone: a file of someone else's beside them is not checked, and a
// ".temp" file an interrupted writer of before left (cut short, so it would not pass) is removed with one
// warning, by whichever comes first; the next save leaves the stray file out.
TEST_F(SaveGameManagerTest, AStrayFileInASaveIsNotCheckedAndAnUnfinishedOneIsRemovedOnce) {
	kuDict details;
	details.Set("mapName", "box");
	const std::string strings = Checksummed(kuPatternBytes(200, 7));
	const std::string state = Checksummed(kuPatternBytes(300, 8));
	const std::string unfinished = std::string("savegame/GAME-a/") + SAVEGAME_STATE_FILENAME + ".temp";
	for (bool listedFirst : {true, false}) {
		SCOPED_TRACE(listedFirst ? "listed, then loaded" : "loaded");
		RemoveSaved("savegame");
		PutSaved("savegame/GAME-a/game.details", DetailsText(details));
		PutSaved(std::string("savegame/GAME-a/") + SAVEGAME_STRINGS_FILENAME, strings);
		PutSaved(std::string("savegame/GAME-a/") + SAVEGAME_STATE_FILENAME, state);
		// The first 100 of the 304 stored bytes.
		PutSaved(unfinished, state.substr(0, 100));
		PutSaved("savegame/GAME-a/notes.txt", "not a save's");
		testCommon.Clear();
		if (listedFirst) {
			kuTestProcessor p;
			p.Prepare(SAVEGAME_MODE_ENUMERATE | SAVEGAME_MODE_READ_DETAILS, "");
			ASSERT_EQ(Run(p), SAVEGAME_E_NONE);
			ASSERT_EQ(p.GetParms().detailList.Num(), 1);
			EXPECT_FALSE(p.GetParms().detailList[0].damaged);
		}
		Files back;
		back.emplace_back(new kuFile_SaveGame(SAVEGAME_STRINGS_FILENAME, SAVEGAMEFILE_BINARY));
		back.emplace_back(new kuFile_SaveGame(SAVEGAME_STATE_FILENAME, SAVEGAMEFILE_BINARY));
		ASSERT_EQ(LoadFiles("GAME-a", back), SAVEGAME_E_NONE);
		// The load strips the checksum, so it is put back to compare with the stored form.
		EXPECT_EQ(Checksummed(Bytes(*back[1])), state);
		manager().Pump();
		EXPECT_FALSE(Exists(unfinished));
		EXPECT_EQ(SavedContents("savegame/GAME-a/notes.txt"), "not a save's");
		// One warning in either round: when the listing has removed the file, the load finds
		// nothing more to remove.
		ASSERT_EQ(testCommon.warnings.size(), 1u);
		EXPECT_EQ(testCommon.warnings[0], "Removed the unfinished file " + unfinished + ".");

		Files files;
		files.emplace_back(kuMakeSaveFile(SAVEGAME_STRINGS_FILENAME, SAVEGAMEFILE_BINARY, "s"));
		files.emplace_back(kuMakeSaveFile(SAVEGAME_STATE_FILENAME, SAVEGAMEFILE_BINARY, "t"));
		files.emplace_back(kuMakeSaveFile(SAVEGAME_DETAILS_FILENAME, SAVEGAMEFILE_TEXT, DetailsText(details)));
		ASSERT_EQ(SaveFiles("GAME-a", files), SAVEGAME_E_NONE);
		EXPECT_FALSE(Exists("savegame/GAME-a/notes.txt"));
		EXPECT_EQ(SavedContents(std::string("savegame/GAME-a/") + SAVEGAME_STATE_FILENAME), Checksummed("t"));
	}
}

TEST_F(SaveGameManagerTest, SaveGameCheckFindsSavesAndTheAutosave) {
	struct row_t {
		std::vector<std::string> folders;
		bool exists;
		bool autosave;
	};
	// The first row has no save folder at all. The autosave is found here under a folder name in
	// lower case.
	const row_t rows[] = {
	    {{}, false, false},
	    {{"GAME-one"}, true, false},
	    {{"GAME-one", "game-autosave"}, true, true},
	};
	for (const row_t& row : rows) {
		RemoveSaved("savegame");
		for (const std::string& folder : row.folders) {
			PutSaved("savegame/" + folder + "/data.bin", "x");
		}
		// Both start as true, so a false result can only come from the call having written it.
		bool exists = true;
		bool autosave = true;
		Sys_SaveGameCheck(exists, autosave);
		EXPECT_EQ(exists, row.exists);
		EXPECT_EQ(autosave, row.autosave);
	}
}

// ---- the queue ---------------------------------------------------------------------------------

TEST_F(SaveGameManagerTest, HandlesCountUpAndCallbacksRunOnlyInPumpOneCommandAtATime) {
	kuTestProcessor p[4];
	int handles[4];
	for (int i = 0; i < 4; i++) {
		p[i].Prepare(SAVEGAME_MODE_ENUMERATE, "");
		p[i].AddCompletedCallback(log.For(p[i]));
		handles[i] = manager().ExecuteProcessor(&p[i]);
		// Handle 0 has no predecessor and is compared with itself, because the first number is not
		// fixed; the rest must follow by one.
		EXPECT_EQ(handles[i], i == 0 ? handles[0] : handles[i - 1] + 1);
		EXPECT_TRUE(p[i].IsWorking());
	}
	// Zero is what a refused processor gets, so a valid handle has to be greater.
	EXPECT_GT(handles[0], 0);
	EXPECT_EQ(manager().NumQueuedProcessors(), 4);
	PumpOnce();
	EXPECT_EQ(p[0].processCalls, 1) << "started and processed in the same Pump";
	EXPECT_EQ(p[1].processCalls, 0);
	// Waits for the worker without pumping, so a callback run on its thread would show up in the
	// log now.
	manager().GetSaveGameThread().WaitForThread();
	EXPECT_TRUE(log.entries.empty()) << "the worker finishing runs no callback";
	// Commands complete in the order of their handles, so waiting for the last one covers the
	// others.
	PumpUntilDone(handles[3]);
	ASSERT_EQ(log.entries.size(), 4u);
	for (int i = 0; i < 4; i++) {
		EXPECT_EQ(log.entries[i].handle, handles[i]);
		EXPECT_TRUE(log.entries[i].inPump && log.entries[i].mainThread);
		EXPECT_FALSE(p[i].IsWorking());
	}
	EXPECT_FALSE(manager().IsWorking());
}

TEST_F(SaveGameManagerTest, ExecutingARunningOrWaitingProcessorAgainKeepsItsHandle) {
	kuTestProcessor first;
	kuTestProcessor second;
	first.Prepare(SAVEGAME_MODE_ENUMERATE, "");
	second.Prepare(SAVEGAME_MODE_ENUMERATE, "");
	first.AddCompletedCallback(log.For(first));
	second.AddCompletedCallback(log.For(second));
	const int h1 = manager().ExecuteProcessor(&first);
	const int h2 = manager().ExecuteProcessor(&second);
	// Nothing has been pumped yet, so both processors are still in the queue. After the next Pump
	// the first one has left it and is running, which is the other case.
	EXPECT_EQ(manager().ExecuteProcessor(&second), h2) << "waiting";
	PumpOnce();
	EXPECT_EQ(manager().ExecuteProcessor(&first), h1) << "running";
	// Only second still waits. Neither repeated call added an entry.
	EXPECT_EQ(manager().NumQueuedProcessors(), 1);
	PumpUntilDone(h2);
	EXPECT_EQ(log.entries.size(), 2u) << "each callback ran once";
	const auto warned = [](const char* text) {
		return std::any_of(testCommon.warnings.begin(), testCommon.warnings.end(),
		                   [&](const std::string& w) { return w.find(text) != std::string::npos; });
	};
	EXPECT_TRUE(warned("[kuSaveGameManager::ExecuteProcessor]:1 Someone is trying to execute this processor twice"));
	EXPECT_TRUE(warned("[kuSaveGameManager::ExecuteProcessor]:2 Someone is trying to execute this processor twice"));
	// and a working processor refuses a new command
	kuTestProcessor held;
	held.Prepare(SAVEGAME_MODE_ENUMERATE, "");
	const int h3 = manager().ExecuteProcessor(&held);
	// A processor counts as working from ExecuteProcessor on, even before a Pump has started it.
	EXPECT_FALSE(held.Init());
	EXPECT_TRUE(warned("[kuTestProcessor] Someone is trying to execute this processor twice, this is really bad!"));
	// The manager keeps the processor's address until it has completed, so it must be finished
	// before held leaves scope.
	PumpUntilDone(h3);
}

TEST_F(SaveGameManagerTest, AProcessorBeyondTheQueueIsRefusedInsteadOfWaitingForEver) {
	kuTestProcessor p[5];
	for (int i = 0; i < 4; i++) {
		p[i].Prepare(SAVEGAME_MODE_ENUMERATE, "");
		p[i].AddCompletedCallback(log.For(p[i]));
		EXPECT_NE(manager().ExecuteProcessor(&p[i]), 0);
	}
	p[4].Prepare(SAVEGAME_MODE_ENUMERATE, "");
	p[4].AddCompletedCallback(log.For(p[4]));
	// Four entries fill the queue, so the fifth gets handle 0. No Pump would ever complete it, and
	// waiting for it would not end.
	EXPECT_EQ(manager().ExecuteProcessorAndWait(&p[4]), 0) << "returns at once";
	EXPECT_EQ(p[4].GetParms().errorCode, SAVEGAME_E_UNKNOWN);
	EXPECT_FALSE(p[4].IsWorking());
	EXPECT_EQ(p[4].NumCompletedCallbacks(), 0);
	EXPECT_TRUE(p[4].Init()) << "free for the next request";
	// p[3] is already queued, so this keeps its handle and only waits. The three before it
	// complete on the way, which accounts for the four log entries.
	const int last = manager().ExecuteProcessorAndWait(&p[3]);
	EXPECT_EQ(manager().GetLastExecutedProcessorHandle(), last);
	EXPECT_EQ(log.entries.size(), 4u) << "the refused one reports through its caller, not its callbacks";
}

TEST_F(SaveGameManagerTest, ExecuteProcessorAndWaitReturnsAfterTheCallbacks) {
	Files files;
	files.emplace_back(kuMakeSaveFile("data.bin", SAVEGAMEFILE_BINARY, "x"));
	kuTestProcessor p;
	p.Prepare(SAVEGAME_MODE_SAVE, "GAME-wait");
	AddFiles(p, files);
	p.AddCompletedCallback(log.For(p));
	// No PumpOnce is needed, since the call pumps by itself. The callback and the file are both
	// there when it returns.
	const int handle = manager().ExecuteProcessorAndWait(&p);
	ASSERT_EQ(log.entries.size(), 1u);
	EXPECT_EQ(log.entries[0].handle, handle);
	EXPECT_TRUE(Exists("savegame/GAME-wait/data.bin"));
}

TEST_F(SaveGameManagerTest, PumpNeverWaitsForTheWorker) {
	cvarSystem->SetCVarInteger("savegame_winInduceDelay", 300);
	kuTestProcessor p;
	p.Prepare(SAVEGAME_MODE_ENUMERATE, "");
	const int handle = manager().ExecuteProcessor(&p);
	// The first Pump starts the command, and the second meets a worker still in its 300 ms delay.
	// Had either waited, the work would be done by the check below.
	PumpOnce();
	PumpOnce();
	EXPECT_FALSE(manager().GetSaveGameThread().IsWorkDone()) << "the worker is still asleep; Pump came back";
	EXPECT_TRUE(manager().IsWorking());
	PumpUntilDone(handle);
}

TEST_F(SaveGameManagerTest, CancellingStopsACommandBetweenFiles) {
	// the worker waits before its first file, so the cancel lands between files
	cvarSystem->SetCVarInteger("savegame_winInduceDelay", 200);
	Files files;
	for (const char* name : {"a.bin", "b.bin", "c.bin"}) {
		files.emplace_back(kuMakeSaveFile(name, SAVEGAMEFILE_BINARY, "x"));
	}
	kuTestProcessor running;
	running.Prepare(SAVEGAME_MODE_SAVE, "GAME-cancel");
	AddFiles(running, files);
	running.AddCompletedCallback(log.For(running));
	kuTestProcessor waiting;
	waiting.Prepare(SAVEGAME_MODE_ENUMERATE, "");
	waiting.AddCompletedCallback(log.For(waiting));
	const int h1 = manager().ExecuteProcessor(&running);
	const int h2 = manager().ExecuteProcessor(&waiting);
	PumpOnce();
	ASSERT_EQ(running.processCalls, 1);
	// The first handle belongs to the running command, the second to one still in the queue.
	// Cancelling drops neither: both complete through Pump, with their callbacks and the cancelled
	// error.
	manager().CancelWithHandle(h1);
	manager().CancelWithHandle(h2);
	PumpUntilDone(h2);
	EXPECT_EQ(running.GetParms().errorCode, SAVEGAME_E_CANCELLED);
	EXPECT_EQ(waiting.GetParms().errorCode, SAVEGAME_E_CANCELLED);
	EXPECT_EQ(waiting.processCalls, 0) << "a cancelled waiting command never reaches the worker";
	EXPECT_FALSE(Exists("savegame/GAME-cancel/a.bin"));
	EXPECT_EQ(TempFiles(), "");
	EXPECT_EQ(log.entries.size(), 2u);
}

// The engine ends the worker at its shut-down; a command after that still runs.
TEST_F(SaveGameManagerTest, AnEndedWorkerHasStoppedAndALaterCommandStartsItAgain) {
	PutSaved("savegame/GAME-one/game.details", "");
	// The second round begins with a worker that the first has ended, so the command has to start
	// it anew.
	for (int round = 0; round < 2; round++) {
		kuTestProcessor p;
		p.Prepare(SAVEGAME_MODE_ENUMERATE, "");
		manager().ExecuteProcessorAndWait(&p);
		EXPECT_EQ(p.GetParms().errorCode, SAVEGAME_E_NONE) << "round " << round;
		EXPECT_TRUE(manager().GetSaveGameThread().IsRunning()) << "round " << round;
		manager().EndWorker();
		EXPECT_FALSE(manager().GetSaveGameThread().IsRunning()) << "round " << round;
		EXPECT_EQ(manager().GetSaveGameThread().GetThreadHandle(), 0u) << "round " << round;
	}
	manager().EndWorker();  // an ended worker ends quietly again
	EXPECT_FALSE(manager().GetSaveGameThread().IsRunning());
}

TEST_F(SaveGameManagerTest, CancelWithHandleIgnoresNoHandleAndFinishedHandles) {
	PutSaved("savegame/GAME-one/game.details", "");
	kuTestProcessor p;
	p.Prepare(SAVEGAME_MODE_ENUMERATE, "");
	const int done = manager().ExecuteProcessorAndWait(&p);
	kuTestProcessor q;
	q.Prepare(SAVEGAME_MODE_ENUMERATE, "");
	const int handle = manager().ExecuteProcessor(&q);
	// q is queued but not started, so a handle that was matched too loosely would mark it as
	// cancelled.
	for (int h : {0, -1, done}) {
		manager().CancelWithHandle(h);
	}
	EXPECT_FALSE(q.GetParms().cancelled);
	EXPECT_FALSE(p.GetParms().cancelled);
	PumpUntilDone(handle);
	EXPECT_EQ(q.GetParms().errorCode, SAVEGAME_E_NONE);
}

TEST_F(SaveGameManagerTest, CancelToTerminateWaitsForTheWorkerToStop) {
	cvarSystem->SetCVarInteger("savegame_winInduceDelay", 200);
	Files files;
	files.emplace_back(kuMakeSaveFile("data.bin", SAVEGAMEFILE_BINARY, "x"));
	kuTestProcessor p;
	p.Prepare(SAVEGAME_MODE_SAVE, "GAME-quit");
	AddFiles(p, files);
	const int handle = manager().ExecuteProcessor(&p);
	PumpOnce();
	// Called while the worker is in its delay. On return the work has ended and the error is set
	// without any Pump, and not even the save's folder was made.
	manager().CancelToTerminate();
	EXPECT_TRUE(manager().GetSaveGameThread().IsWorkDone());
	EXPECT_TRUE(p.GetParms().cancelled);
	EXPECT_EQ(p.GetParms().errorCode, SAVEGAME_E_CANCELLED);
	EXPECT_FALSE(Exists("savegame/GAME-quit"));
	// The manager has still to complete the command through Pump, and must do so before the local
	// processor is gone.
	PumpUntilDone(handle);
}

TEST_F(SaveGameManagerTest, ATimedOutProcessorCompletesAndTheWaitingOnesCompleteCancelled) {
	kuTestProcessor stuck;
	stuck.handOver = false;  // nothing will ever raise its signal
	stuck.Prepare(SAVEGAME_MODE_ENUMERATE, "");
	stuck.AddCompletedCallback(log.For(stuck));
	kuTestProcessor waiting[2];
	const int h0 = manager().ExecuteProcessor(&stuck);
	int last = 0;
	for (kuTestProcessor& w : waiting) {
		w.Prepare(SAVEGAME_MODE_ENUMERATE, "");
		w.AddCompletedCallback(log.For(w));
		last = manager().ExecuteProcessor(&w);
	}
	// Without a timeout the command stays current however often it is pumped, and the two behind
	// it wait.
	PumpOnce();
	PumpOnce();
	EXPECT_TRUE(manager().IsWorking());
	stuck.timeout = true;
	// This one Pump completes the stuck command and drops both waiting ones, which gives three log
	// entries.
	PumpOnce();
	EXPECT_FALSE(manager().IsWorking());
	// The handle moves on to the last dropped one. Loops such as PumpUntilDone compare with it and
	// would otherwise never end.
	EXPECT_EQ(manager().GetLastExecutedProcessorHandle(), last) << "nobody waits for a dropped handle";
	ASSERT_EQ(log.entries.size(), 3u);
	EXPECT_EQ(log.entries[0].handle, h0);
	EXPECT_EQ(log.entries[0].errorCode, SAVEGAME_E_NONE) << "unchanged";
	// Log entry 0 belongs to the stuck command, so entry i belongs to waiting[i - 1].
	for (int i = 1; i < 3; i++) {
		EXPECT_EQ(log.entries[i].errorCode, SAVEGAME_E_CANCELLED);
		EXPECT_EQ(waiting[i - 1].processCalls, 0);
		EXPECT_FALSE(waiting[i - 1].IsWorking());
	}
}

TEST_F(SaveGameManagerTest, TheRetryButtonOfATimedOutSaveExecutesItAgain) {
	kuCommonDialog dialogs;
	dialogs.Init();
	// The dialog that the timeout raises goes to this local object, so the pointer is cleared
	// again below before the object ends.
	testCommon.dialog = &dialogs;
	kuTestProcessor p;
	p.handOver = false;
	p.Prepare(SAVEGAME_MODE_ENUMERATE, "");
	const int first = manager().ExecuteProcessor(&p);
	PumpOnce();
	p.timeout = true;
	PumpOnce();
	EXPECT_EQ(manager().GetLastExecutedProcessorHandle(), first);
	ASSERT_EQ(dialogs.NumQueued(), 1);
	const kuDialogInfo& info = dialogs.Queued(0);
	EXPECT_EQ(info.msg, GDM_ERROR_SAVING_SAVEGAME);
	EXPECT_EQ(info.type, DIALOG_DYNAMIC);
	EXPECT_TRUE(info.pause);
	ASSERT_NE(info.acceptCallBack, nullptr);

	// The second attempt is allowed to reach the worker and no longer times out, so it can
	// complete.
	p.timeout = false;
	p.handOver = true;
	info.acceptCallBack->Call(nullptr, kuSWFParmList());
	EXPECT_TRUE(p.IsWorking()) << "executed again";
	// Handles count up by one, so the retry has the one after first. The processor then counts two
	// Process calls, one for each attempt.
	PumpUntilDone(first + 1);
	EXPECT_EQ(p.processCalls, 2);

	// the space dialog goes on without saving
	manager().ShowRetySaveDialog("GAME-x", 1048576);
	EXPECT_TRUE(dialogs.HasDialogMsg(GDM_INSUFFICENT_STORAGE_SPACE, nullptr));
	testCommon.dialog = nullptr;
	dialogs.Shutdown();
}

TEST_F(SaveGameManagerTest, CompletionReleasesOnlyTheAutoDeleteFiles) {
	PutSaved("savegame/GAME-auto/kept.bin", "k");
	PutSaved("savegame/GAME-auto/gone.bin", "g");
	// Lives on the stack, so completion must not delete it. The other file has no owner but the
	// command, which its auto-delete flag tells to release it.
	kuFile_SaveGame kept("kept.bin", SAVEGAMEFILE_TEXT);
	kuTestProcessor p;
	p.Prepare(SAVEGAME_MODE_LOAD, "GAME-auto");
	p.GetParms().files.Append(&kept);
	p.GetParms().files.Append(new kuFile_SaveGame("gone.bin", SAVEGAMEFILE_TEXT | SAVEGAMEFILE_AUTO_DELETE));
	ASSERT_EQ(Run(p), SAVEGAME_E_NONE);
	ASSERT_EQ(log.entries.size(), 1u);
	EXPECT_EQ(log.entries[0].files, (std::vector<std::string>{"kept.bin", "gone.bin"})) << "callbacks see both";
	// The callbacks have run with both files in the list; only afterwards is the flagged one
	// deleted and its entry taken out.
	ASSERT_EQ(p.GetParms().files.Num(), 1);
	EXPECT_EQ(p.GetParms().files[0], &kept);
	EXPECT_EQ(Bytes(kept), "k");
}

TEST_F(SaveGameManagerTest, ASixthCallbackIsNotKept) {
	int calls = 0;
	static int* counter;
	// The callback's lambda captures nothing and reaches calls through this static pointer. It is
	// assigned in its own statement because a static initialiser would run only once, while calls
	// is a new variable each time the test runs.
	counter = &calls;
	kuTestProcessor p;
	p.Prepare(SAVEGAME_MODE_ENUMERATE, "");
	const kuCallbackStatic count([] { (*counter)++; });
	for (int i = 0; i < 6; i++) {
		// Adding the same callback again takes a new place each time. Five are kept, and each of
		// those is called.
		p.AddCompletedCallback(count);
	}
	EXPECT_EQ(p.NumCompletedCallbacks(), 5);
	manager().ExecuteProcessorAndWait(&p);
	EXPECT_EQ(calls, 5);
}

// ---- texts and small helpers -------------------------------------------------------------------

TEST_F(SaveGameManagerTest, ErrorNamesSizeTextsAndTheErrorTable) {
	// One name per set bit, lowest first: 0x5 is bits 0 and 2, and 0x2001 is bits 0 and 13. Bits
	// above 13 have no name, so 0x4000 gives nothing, while in 0x8001 bit 15 still adds its
	// separator. A negative code gives an empty text.
	const struct {
		int code;
		const char* text;
	} names[] = {
	    {0, ""},
	    {-1, ""},
	    {0x1, "SAVEGAME_E_CANCELLED"},
	    {0x5, "SAVEGAME_E_CANCELLED, SAVEGAME_E_CORRUPTED"},
	    {0x40, "SAVEGAME_E_PLATFORM_ERROR"},
	    {0x2001, "SAVEGAME_E_CANCELLED, SAVEGAME_E_INCOMPATIBLE_NEWER_VERSION"},
	    {0x4000, ""},
	    {0x8001, "SAVEGAME_E_CANCELLED, "},
	};
	for (const auto& row : names) {
		EXPECT_STREQ(GetSaveGameErrorString(row.code).c_str(), row.text) << row.code;
	}
	// Up to 1048576 bytes the texts fit whole KB plus one: 512 gives 0 + 1 and 1048576 gives 1024
	// + 1. Beyond that they are in MB with a tenth added, so 1048577 becomes 1.1 and ten MB become
	// 10.1.
	const struct {
		int64_t bytes;
		const char* text;
	} sizes[] = {{0, "1 KB"},
	             {1, "1 KB"},
	             {512, "1 KB"},
	             {1024, "2 KB"},
	             {1048576, "1025 KB"},
	             {1048577, "1.1 MB"},
	             {10 * 1048576, "10.1 MB"}};
	for (const auto& row : sizes) {
		EXPECT_STREQ(kuSaveGameManagerLocal::RetrySaveSizeText(row.bytes).c_str(), row.text) << row.bytes;
	}
	testCommon.Clear();
	cmdSystem->ExecuteCommandText("savegamePrintErrors");
	// Position 0 means that the output starts with the heading and the first bit.
	EXPECT_EQ(testCommon.prints.find("Bit  Description\n---  -----------\n000  SAVEGAME_E_CANCELLED\n"), 0u);
	EXPECT_NE(testCommon.prints.find("006  SAVEGAME_E_PLATFORM_ERROR\n"), std::string::npos);
	EXPECT_NE(testCommon.prints.find("013  SAVEGAME_E_INCOMPATIBLE_NEWER_VERSION\n"), std::string::npos);
	// The table ends with bit 13, the last that has a name.
	EXPECT_EQ(testCommon.prints.find("014"), std::string::npos);
}

TEST_F(SaveGameManagerTest, UserIdsAndFolderPrefixes) {
	EXPECT_EQ(SaveGameUserId(""), 0);
	EXPECT_EQ(SaveGameUserId("A"), 119 * 65);
	// The character at position i is multiplied by i + 119 and the products are added up: 11543 +
	// 11760 = 23303 here.
	EXPECT_EQ(SaveGameUserId("ab"), 119 * 97 + 120 * 98);
	EXPECT_EQ(SaveGameUserId("\xff"), -119) << "characters count as signed bytes";
	// Long enough to overflow: the full sum is 122 * 804740000, about 98 thousand million, far
	// beyond what 32 bits hold.
	const std::string longTag(40000, 'z');
	EXPECT_EQ(
	    SaveGameUserId(longTag.c_str()),
	    (int)[&] {
		    // Unsigned arithmetic wraps by definition, whereas overflow of a signed sum would be
		    // undefined. The conversion to int comes at the end.
		    uint32_t sum = 0;
		    for (int i = 0; i < 40000; i++) {
			    sum += (uint32_t)(i + 119) * 'z';
		    }
		    return sum;
	    }())
	    << "wraps at 32 bits";

	using M = kuSaveGameManagerLocal;
	EXPECT_STREQ(AddSaveFolderPrefix("slot", M::PACKAGE_GAME).c_str(), "GAME-slot");
	EXPECT_STREQ(AddSaveFolderPrefix("", M::PACKAGE_PROFILE).c_str(), "");
	// Removing takes off the prefix as often as it is repeated. A name without it, or the raw
	// package, is left as it is.
	EXPECT_STREQ(RemoveSaveFolderPrefix("GAME-GAME-slot", M::PACKAGE_GAME).c_str(), "slot");
	EXPECT_STREQ(RemoveSaveFolderPrefix("slot", M::PACKAGE_GAME).c_str(), "slot");
	EXPECT_STREQ(RemoveSaveFolderPrefix("GAME-slot", M::PACKAGE_RAW).c_str(), "GAME-slot");

	// the second user by device, and no user at all
	testSession->signIn.Add(3, "Second");
	kuSaveLoadParms parms;
	// The number is an input device, not an index: there are two users, and the second one has
	// device 3.
	parms.SetDefaults(3);
	EXPECT_EQ(parms.inputDevice, 3);
	EXPECT_EQ(parms.userId, SaveGameUserId("Second"));
	// With -1 the first user is taken, whose device is 0. Once no user is left, the device stays
	// -1.
	parms.SetDefaults(-1);
	EXPECT_EQ(parms.inputDevice, 0);
	testSession->signIn.users.clear();
	parms.SetDefaults(-1);
	EXPECT_EQ(parms.inputDevice, -1);
}

// ---- the readers alone -------------------------------------------------------------------------

TEST_F(SaveGameManagerTest, TheDetailsReaderChecksTheChecksum) {
	kuDict base;
	base.Set("mapName", "game/box");
	base.Set("saveVersion", "1400");
	// ignore_checksum is itself a pair and stays in the result, hence three pairs in its rows. The
	// checksum pair is taken out after reading and is not counted.
	kuDict withIgnore = base;
	withIgnore.Set("ignore_checksum", "1");
	kuDict ignoreOff = base;
	ignoreOff.Set("ignore_checksum", "0");
	ignoreOff.Set("checksum", "12");
	kuDict zero = base;
	zero.Set("checksum", "0");
	std::string many;
	// Well-formed text, but with 1025 pairs it is refused as a whole, and none of them is kept.
	for (int i = 0; i < 1025; i++) {
		many += va("key%d = \"v\"\n", i);
	}
	const struct {
		const char* what;
		std::string text;
		bool damaged;
		int pairs;
	} rows[] = {
	    {"right checksum", DetailsText(base), false, 2},
	    {"wrong checksum", DetailsText(base, false) + "checksum = \"5\"\n", true, 2},
	    {"no checksum", DetailsText(base, false), true, 2},
	    {"a zero checksum", DetailsText(zero, false), true, 2},
	    {"checksum not tested", DetailsText(withIgnore, false), false, 3},
	    {"ignore switched off", DetailsText(ignoreOff, false), true, 3},
	    {"not INI text", "[[[ = =", true, 0},
	    {"too many pairs", many, true, 0},
	};
	for (const auto& row : rows) {
		SCOPED_TRACE(row.what);
		kuFile_Memory file("game.details", row.text.data(), (int)row.text.size());
		kuSaveGameDetails details;
		// Starts as the opposite of what is expected, so the reader has to set it in every row.
		details.damaged = !row.damaged;
		// The reader returns true for damaged text too. The verdict is in details.damaged, not in
		// the return value.
		EXPECT_TRUE(SavegameReadDetailsFromFile(&file, details));
		EXPECT_EQ(details.damaged, row.damaged);
		EXPECT_EQ(details.descriptors.GetNumKeyVals(), row.pairs);
	}
}

TEST_F(SaveGameManagerTest, ReadersLeakNothingWhenMemoryRunsOut) {
	const std::string data = kuPatternBytes(40000, 6);
	// Built before the sweep, so that its runs cover the reader and the objects made inside the
	// lambda, not this preparation.
	const std::string stored = Checksummed(data);
	EXPECT_GT(kuTestSweepAllocationFailures([&] {
		          kuFile_Memory in("data.bin", stored.data(), (int)stored.size());
		          kuFile_SaveGame file("data.bin", SAVEGAMEFILE_BINARY);
		          return SaveGameReadFileData(&in, &file, true) && Bytes(file) == data;
	          }),
	          1);
	kuDict details;
	details.Set("mapName", "game/box");
	details.Set("playTime", "100");
	const std::string text = DetailsText(details);
	EXPECT_GT(kuTestSweepAllocationFailures([&] {
		          kuFile_Memory in("game.details", text.data(), (int)text.size());
		          kuSaveGameDetails read;
		          SavegameReadDetailsFromFile(&in, read);
		          // Two pairs, as the checksum has been taken out again.
		          return !read.damaged && read.descriptors.GetNumKeyVals() == 2;
	          }),
	          3);
}

// ---- the test commands --------------------------------------------------------------------------

TEST_F(SaveGameManagerTest, TheTestCommandsRunTheirCommandsAndSayHowTheyEnded) {
	PutSaved("savegame/GAME-one/data.bin", "1");
	PutSaved("savegame/GAME-one/game.details", "d");
	PutSaved("savegame/GAME-two/data.bin", "2");
	// The rows run in order and build on each other. The files are listed while the save exists,
	// the first delete removes it, and the same command then finds no folder. The last deletion
	// takes GAME-two. Commands are given the name without its prefix.
	const struct {
		const char* command;
		std::vector<std::string> printed;
	} rows[] = {
	    {"testSaveGameCheck", {"Savegame check: exists = 1, autosaveExists = 0\n"}},
	    {"testSavegameEnumerateFiles one", {"Testing folder: one\n\n", "^3\t0: ", "^3\t1: "}},
	    {"testSavegameDelete", {"Usage: testSavegameDelete <folder (without 'GAMES-')>\n"}},
	    {"testSavegameDelete one", {"Completed process.\n", "Error = 0x00000000, \n"}},
	    {"testSavegameDelete one", {"Error = 0x00000080, SAVEGAME_E_FOLDER_NOT_FOUND\n"}},
	    {"testSavegameDeleteAll", {"Completed process.\n", "Error = 0x00000000, \n"}},
	    {"savegameSetErrorBit 40", {"savegameSetErrorBit: the bit is 0 to 30\n"}},
	};
	for (const auto& row : rows) {
		SCOPED_TRACE(row.command);
		testCommon.Clear();
		cmdSystem->ExecuteCommandText(row.command);
		for (const std::string& text : row.printed) {
			// Each text may stand anywhere in the output. The listing rows check the numbers 0 and
			// 1 but no names, since the order of the two files is not fixed.
			EXPECT_NE(testCommon.prints.find(text), std::string::npos) << text << " in " << testCommon.prints;
		}
	}
	EXPECT_FALSE(Exists("savegame/GAME-one"));
	EXPECT_FALSE(Exists("savegame/GAME-two"));

	// The bits add up instead of replacing each other: bit 2 is 4 and bit 0 is 1, which makes 5.
	// Without a number the command leaves the value alone.
	cmdSystem->ExecuteCommandText("savegameSetErrorBit 2");
	cmdSystem->ExecuteCommandText("savegameSetErrorBit 0");
	EXPECT_EQ(cvarSystem->GetCVarInteger("savegame_error"), 5);
	cmdSystem->ExecuteCommandText("savegameSetErrorBit");
	EXPECT_EQ(cvarSystem->GetCVarInteger("savegame_error"), 5);
	// Back to 0, or the commands that follow would end with the simulated error.
	cvarSystem->SetCVarInteger("savegame_error", 0);

	// a busy manager is not bypassed
	kuTestProcessor held;
	// Never handed to the worker, this command keeps the manager busy for as long as the test
	// needs.
	held.handOver = false;
	held.Prepare(SAVEGAME_MODE_ENUMERATE, "");
	held.timeout = false;
	const int handle = manager().ExecuteProcessor(&held);
	PumpOnce();
	testCommon.Clear();
	cmdSystem->ExecuteCommandText("testSavegameDeleteAll");
	EXPECT_NE(testCommon.prints.find("The save-game manager is busy"), std::string::npos);
	// The timeout is the only way for this command to end, and it has to end before held leaves
	// scope.
	held.timeout = true;
	PumpUntilDone(handle);
}

}  // namespace
