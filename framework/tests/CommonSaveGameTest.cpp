// Saving and loading a game through the session and its save folders: the
// round trip, the refusals of a save, save names made folder names, and saves
// that must not load.

#include <gtest/gtest.h>

#include "framework/console/CmdSystem.h"
#include "framework/tests/EngineCoreFixture.h"
#include "kulib/hashing/MD5.h"
#include "sys/SaveGameManager.h"
#include "sys/SaveGameThread.h"

namespace {

// Gives each test a map to save and load, and a running dialog queue, which is where the outcome
// of a save or load can be read besides the console.
class SaveGameTest : public kuEngineCoreTest {
protected:
	void SetUp() override {
		kuEngineCoreTest::SetUp();
		WriteMap("game/testbox");
		commonLocal.commonDialog.Init();
	}
	void TearDown() override {
		// The dialogs are shut down before the engine core they were started on, the reverse of
		// SetUp.
		commonLocal.commonDialog.Shutdown();
		kuEngineCoreTest::TearDown();
	}

	// The dialog of that message is queued (a save or load report).
	static bool Queued(gameDialogMessages_t msg) { return commonLocal.commonDialog.HasDialogMsg(msg, nullptr); }

	// Lists the saves on disk afresh and returns the entry of that folder, or null if it is not
	// listed. The pointer leads into the manager's own list, so it must not be used after the next
	// listing.
	kuSaveGameDetails* Enumerated(const char* folder) {
		session->EnumerateSaveGamesSync();
		for (kuSaveGameDetails& save : session->GetSaveGameManager()->GetEnumeratedSavegames()) {
			if (save.slotName.Cmp(folder) == 0) {
				return &save;
			}
		}
		return nullptr;
	}

	// A save written by hand: the header fields, a compressed state and the details.
	static void WriteSave(const char* folder, const char* gameName, const char* mapName, const kuDict& details,
	                      bool truncateHeader = false) {
		// The order of the writes is the file format: game name, map name, whether the console was
		// used, server info, then the compressed state. The header reader expects the same order.
		kuFile_Memory state("gamedata.save");
		state.WriteString(gameName);
		state.WriteString(mapName);
		state.WriteBool(false);
		kuDict info;
		info.Set("si_map", mapName);
		info.WriteToFileHandle(&state);
		{
			kuFile_SaveGamePipelined pipe;
			pipe.OpenForWriting(&state);
			pipe.Write(kuRecordingGame::STATE, (int)strlen(kuRecordingGame::STATE));
			// The pipe is finished and gone before the length is taken below, so the compressed
			// state is complete in the file by then.
			pipe.Finish();
		}
		// Twelve bytes are fewer than the 19 letters of the game name alone, so the header breaks
		// off inside its first string. The checksum is made from the cut data and still matches,
		// which leaves the refusal to the header reader.
		const int length = truncateHeader ? 12 : state.Length();
		const std::string base = std::string("savegame/GAME-") + folder + "/";
		WriteChecked((base + "gamedata.save").c_str(), state.GetDataPtr(), length);
		kuFile_Memory strings("gamedata.strings");
		strings.WriteString("strings of the game");
		WriteChecked((base + "gamedata.strings").c_str(), strings.GetDataPtr(), strings.Length());
		// The checksum is taken over the details without the checksum pair and then added to a
		// copy. Whoever verifies it has to remove that pair before adding up.
		kuDict signedDetails = details;
		signedDetails.Set("checksum", va("%i", details.Checksum()));
		kuFile_Memory detailsFile("game.details");
		signedDetails.WriteToIniFile(&detailsFile);
		// The details carry their checksum as a pair of their own, so unlike the two binary files
		// they are written without one in front.
		fileSystem->WriteFile((base + "game.details").c_str(), detailsFile.GetDataPtr(), detailsFile.Length());
		// A load looks the name up in the listed saves, so the new save has to be listed before a
		// test can ask for it.
		session->EnumerateSaveGamesSync();
	}
	// A binary save file as the storage writes it: a big-endian checksum, then the data.
	static void WriteChecked(const char* path, const char* data, int length) {
		const uint32_t sum = MD5_BlockChecksum(data, (uint64_t)length);
		// Takes the sum apart by shifts, so the order in the file does not depend on the machine:
		// 0x01020304 is stored as 01 02 03 04.
		std::string bytes = {(char)(sum >> 24), (char)(sum >> 16), (char)(sum >> 8), (char)sum};
		// Appends by length, because the data is binary and may hold zero bytes that would end a C
		// string early.
		bytes.append(data, length);
		fileSystem->WriteFile(path, bytes.data(), (int)bytes.size());
	}

	// The version and the language are what a load compares before it accepts a save. Tests start
	// from these and spoil one of them; the checksum is left to the writer.
	static kuDict GoodDetails() {
		kuDict d;
		d.Set("saveVersion", "1400");
		d.Set("language", cvarSystem->GetCVarString("sys_lang"));
		return d;
	}
};

TEST_F(SaveGameTest, DetailsWithEmptyTextsAreWrittenAndReadBack) {
	kuDict details = GoodDetails();
	details.Set("mapName", "");
	// Set after the other pairs, because the sum covers them; a pair changed later would make the
	// details read as damaged.
	details.Set("checksum", va("%i", details.Checksum()));
	kuFile_Memory file("game.details");
	details.WriteToIniFile(&file);
	kuFile_Memory back("game.details", static_cast<const char*>(file.GetDataPtr()), file.Length());
	kuSaveGameDetails read;
	ASSERT_TRUE(SavegameReadDetailsFromFile(&back, read));
	EXPECT_FALSE(read.damaged);
	// The default differs from the stored value, so a key lost in the file would show as "missing"
	// rather than pass for an empty text.
	EXPECT_STREQ(read.descriptors.GetString("mapName", "missing"), "");
}

TEST_F(SaveGameTest, SaveThenLoadRestoresTheGameFromTheSaveFolder) {
	LoadMap("game/testbox");
	// Set for the save and cleared again before the load, so that finding it true afterwards
	// proves it came out of the save's header.
	commonLocal.consoleUsed = true;
	cmdSystem->ExecuteCommandText("saveGame");
	EXPECT_NE(Printed().find("Saved: quick\n"), std::string::npos);
	// the save indicator came up, and the finished save takes it down once it has been seen long enough
	ASSERT_EQ(commonLocal.commonDialog.NumQueued(), 1);
	EXPECT_EQ(commonLocal.commonDialog.Queued(0).msg, GDM_SAVING);
	EXPECT_TRUE(commonLocal.commonDialog.Queued(0).waitClear);
	for (const char* file : {"gamedata.save", "gamedata.strings", "game.details"}) {
		// With no buffer given, ReadFile only reports the length, and a negative one means that
		// there is no such file. The data must be under its final name and the .temp name must be
		// gone.
		EXPECT_GT(fileSystem->ReadFile(va("savegame/GAME-quick/%s", file), nullptr), 0) << file;
		EXPECT_LT(fileSystem->ReadFile(va("savegame/GAME-quick/%s.temp", file), nullptr), 0) << "moved into place";
	}
	const kuSaveGameDetails* details = Enumerated("quick");
	ASSERT_NE(details, nullptr);
	EXPECT_FALSE(details->damaged) << "its checksum matches";
	EXPECT_STREQ(details->descriptors.GetString("saveVersion"), "1400");
	EXPECT_STREQ(details->descriptors.GetString("language"), cvarSystem->GetCVarString("sys_lang"));
	kuFile* text = fileSystem->OpenFileRead("savegame/GAME-quick/game.details");
	ASSERT_NE(text, nullptr);
	kuDict stored;
	EXPECT_TRUE(stored.ReadFromIniFile(text)) << "the details are INI text";
	fileSystem->CloseFile(text);
	kuDict withoutChecksum = stored;
	withoutChecksum.Delete("checksum");
	// Repeats the reader's check by hand: the stored number must equal the sum over the pairs that
	// are left once the checksum itself is taken out.
	EXPECT_EQ(stored.GetInt("checksum"), withoutChecksum.Checksum());
	EXPECT_EQ(commonLocal.pendingSavePipe, nullptr);
	EXPECT_TRUE(commonLocal.syncNextGameFrame);

	const int ticks = recordingGame.ticks;
	recordingGame.calls.clear();
	commonLocal.consoleUsed = false;
	cmdSystem->ExecuteCommandText("loadGame");
	// The load command reads the header and moves the session to loading; the map and the game
	// state follow in ExecuteMapChange, which the test calls itself.
	ASSERT_EQ(session->GetState(), SESSION_LOADING);
	EXPECT_EQ(commonLocal.loadingSaveFile, &commonLocal.saveFile);
	EXPECT_TRUE(commonLocal.consoleUsed) << "restored from the save";
	EXPECT_STREQ(session->GetActingGameStateLobbyBase()->GetMatchParms().mapName.c_str(), "game/testbox");
	commonLocal.ExecuteMapChange();
	const std::vector<std::string> calls = {"MapShutdown", "InitFromSaveGame maps/game/testbox.map",
	                                        "Shell_CreateMenu(true)"};
	EXPECT_EQ(recordingGame.calls, calls);
	EXPECT_STREQ(recordingGame.restoredState.c_str(), kuRecordingGame::STATE);
	EXPECT_STREQ(recordingGame.restoredStrings.c_str(), "strings of the game");
	EXPECT_EQ(recordingGame.restoredVersion, 1400);
	EXPECT_EQ(recordingGame.ticks, ticks) << "a loaded game runs no first ticks";
	// Each map change prints one line and each save another. The last save line standing before
	// the last map change line means that no save was made once the loaded map was up.
	EXPECT_EQ(Printed().rfind("----- Saving Game -----") < Printed().rfind("Execute Map Change"), true)
	    << "and is not saved again";
	EXPECT_TRUE(commonLocal.mapLoaded);
}

// A save the game refuses (made under other scripts) leaves the player the saved map from its start, not the
// title with no map; the autosave the player had is not replaced.
TEST_F(SaveGameTest, GameThatRefusesItsSaveStartsTheSavedMapAnew) {
	LoadMap("game/testbox");
	ASSERT_TRUE(commonLocal.SaveGame("refused"));
	// Refuses from here on, after the save was made, so the save itself is sound and gets as far
	// as the game.
	recordingGame.acceptSave = false;
	ASSERT_TRUE(commonLocal.LoadGame("refused"));
	const int ticks = recordingGame.ticks;
	recordingGame.calls.clear();
	commonLocal.ExecuteMapChange();
	// The restore is tried first and the new map is started after it, with a single shutdown
	// before both.
	const std::vector<std::string> calls = {"MapShutdown", "InitFromSaveGame maps/game/testbox.map",
	                                        "InitFromNewMap maps/game/testbox.map -2", "Shell_CreateMenu(true)"};
	EXPECT_EQ(recordingGame.calls, calls);
	EXPECT_GT(recordingGame.ticks, ticks) << "the new map's first ticks run";
	// A new map normally brings a save with it. The last save line must be the one from before the
	// map change, or the player's autosave would have been replaced.
	EXPECT_GT(Printed().rfind("Execute Map Change"), Printed().rfind("----- Saving Game -----"));
	EXPECT_EQ(session->GetState(), SESSION_INGAME);
	EXPECT_TRUE(commonLocal.mapLoaded);
}

// A load asked for while the saves are still being listed (as at start-up) looks the name up in that listing.
TEST_F(SaveGameTest, ALoadWaitsForTheListingUnderWay) {
	LoadMap("game/testbox");
	ASSERT_TRUE(commonLocal.SaveGame("waited"));
	// Starts the listing without waiting for it. The load must let it finish before the look-up,
	// or it would search a list that does not hold the save yet.
	session->EnumerateSaveGamesAsync();
	ASSERT_TRUE(session->IsEnumerating());
	EXPECT_TRUE(commonLocal.LoadGame("waited"));
	EXPECT_EQ(Printed().find("Could not find save"), std::string::npos);
	commonLocal.ExecuteMapChange();
	EXPECT_TRUE(commonLocal.mapLoaded);
}

TEST_F(SaveGameTest, SavesAreRefusedWhenTheyCannotBeMade) {
	LoadMap("game/testbox");
	// Switching off the autosaves stops the save named AutoSave and leaves "quick" alone;
	// switching off all saves stops "quick" as well. An empty health means that the player's
	// record has no health entry, which counts as not being alive just as 0 does.
	const struct {
		const char* name;
		const char* allSaves;
		const char* autoSaves;
		const char* health;
		bool saved;
		const char* print;
	} cases[] = {
	    {"quick", "0", "0", "100", true, "Saved: quick"},
	    {"quick", "1", "0", "100", false, nullptr},
	    {"AutoSave", "0", "1", "100", false, nullptr},
	    {"quick", "0", "1", "100", true, "Saved: quick"},
	    {"quick", "0", "0", "0", false, "You must be alive to save the game"},
	    {"quick", "0", "0", "", false, "You must be alive to save the game"},
	};
	for (const auto& c : cases) {
		cvarSystem->SetCVarString("com_disableAllSaves", c.allSaves);
		cvarSystem->SetCVarString("com_disableAutoSaves", c.autoSaves);
		// The record outlives a case, so without the clearing the row with no health would find
		// the value of an earlier row.
		recordingGame.persistent.Clear();
		if (c.health[0] != '\0') {
			recordingGame.persistent.Set("health", c.health);
		}
		Printed();
		out.clear();
		cmdSystem->ExecuteCommandText(va("saveGame %s", c.name));
		const std::string printed = Printed();
		EXPECT_EQ(printed.find("Saved:") != std::string::npos, c.saved) << c.name << " " << c.allSaves << c.autoSaves;
		if (c.print != nullptr) {
			EXPECT_NE(printed.find(c.print), std::string::npos) << printed;
		}
	}
	// Puts the variables and the health back, so that the refusals below have no other cause than
	// the one each sets up.
	cvarSystem->SetCVarString("com_disableAllSaves", "0");
	cvarSystem->SetCVarString("com_disableAutoSaves", "0");
	recordingGame.persistent.Set("health", "100");

	// A load under way is recognised by this pointer being set. It goes back to null afterwards,
	// or the next save would be refused for the same reason.
	commonLocal.loadingSaveFile = &commonLocal.saveFile;
	EXPECT_FALSE(commonLocal.SaveGame("quick")) << "while a save loads";
	commonLocal.loadingSaveFile = nullptr;

	// a name that leaves no folder name is refused by the storage, and the save says so
	out.clear();
	Printed();
	// The part from the last dot on is taken off as an extension, which leaves an empty name; that
	// is why the message shows empty brackets.
	EXPECT_FALSE(commonLocal.SaveGame(".sav"));
	EXPECT_NE(Printed().find("Invalid savegame filename []!"), std::string::npos);
	// The refusal comes after the save has begun, so the pipe it opened must have been released as
	// well.
	EXPECT_EQ(commonLocal.pendingSavePipe, nullptr);
}

TEST_F(SaveGameTest, NoSaveOrLoadDuringNetPlay) {
	WriteMap("game/mp/arena");
	LoadMap("game/mp/arena", true, 0);
	ASSERT_TRUE(commonLocal.IsMultiplayer());
	EXPECT_FALSE(commonLocal.SaveGame("quick"));
	EXPECT_FALSE(commonLocal.LoadGame("quick"));
	const std::string printed = Printed();
	EXPECT_NE(printed.find("Can't save during net play.\n"), std::string::npos);
	EXPECT_NE(printed.find("Can't load during net play.\n"), std::string::npos);
	cvarSystem->SetCVarString("developer", "0");
}

TEST(SaveNameTest, NamesBecomeBoundedFolderNames) {
	// Colour codes go, the part from the last dot on goes, and each character that is not plain
	// then becomes one underscore: "dot.in.name" loses ".name" and its other dot turns into "_".
	// The work is done by byte, so a two-byte letter gives two underscores. The literal with \x01
	// is split in two because the letters b and e after it would otherwise be read as more hex
	// digits.
	const struct {
		const char* name;
		const char* folder;
	} cases[] = {
	    {"quick", "quick"},
	    {"my save.sav", "my_save"},
	    {"a/b:c d", "a_b_c_d"},
	    {"^1red^7 one", "red_one"},
	    {"dot.in.name", "dot_in"},
	    {"tab\there\x01"
	     "bell\x7f",
	     "tab_here_bell_"},
	    {"semi;colon\"quote'", "semi_colon_quote_"},
	    {"\xc3\xa9t\xc3\xa9", "__t__"},
	    {"", ""},
	};
	for (const auto& c : cases) {
		kuStr name = c.name;
		kuCommonLocal::ScrubSaveGameFileName(name);
		EXPECT_STREQ(name.c_str(), c.folder) << c.name;
	}
	// A hundred letters are more than a folder name may have. The name is cut to the limit
	// exactly, and the result must pass the storage's own check.
	kuStr longName(std::string(100, 'x').c_str());
	kuCommonLocal::ScrubSaveGameFileName(longName);
	EXPECT_EQ(longName.Length(), MAX_SAVEGAME_FOLDER);
	EXPECT_TRUE(kuSaveGameManagerLocal::IsValidFolderName(longName.c_str()));
	// The storage checks names on its own and does not repair them. Besides characters that the
	// scrubbing would have replaced, it must refuse the empty name and "..", which would lead out
	// of the folder.
	for (const char* bad : {"", "a/b", "..", "a.b", "a b", "a\nb"}) {
		EXPECT_FALSE(kuSaveGameManagerLocal::IsValidFolderName(bad)) << bad;
	}
}

TEST_F(SaveGameTest, SavesThatMustNotLoad) {
	kuDict noVersion = GoodDetails();
	noVersion.Delete("saveVersion");
	kuDict newer = GoodDetails();
	// One above the version this build writes, the smallest step that makes a save too new.
	newer.Set("saveVersion", "1401");
	kuDict french = GoodDetails();
	french.Set("language", "french");
	// print also selects how the refusal shows: a text is looked for on the console, an empty text
	// stands for the dialog about a newer save, and null for the dialog about the language. The
	// "injected" map name holds a quote and a semicolon, which could end one console command and
	// begin another if the name were ever pasted into one.
	const struct {
		const char* folder;
		const char* gameName;
		const char* mapName;
		kuDict details;
		bool truncated;
		const char* print;
	} cases[] = {
	    {"noversion", "VORK 3: QVZ Edition", "game/testbox", noVersion, false, "Attempted to load an invalid savegame"},
	    // refused from the list before anything is read
	    {"newer", "VORK 3: QVZ Edition", "game/testbox", newer, false, ""},
	    {"othergame", "Another Game", "game/testbox", GoodDetails(), false, "Attempted to load an invalid savegame"},
	    {"nomap", "VORK 3: QVZ Edition", "", GoodDetails(), false, "Attempted to load an invalid savegame"},
	    {"injected", "VORK 3: QVZ Edition", "x\";quit;\"", GoodDetails(), false,
	     "Attempted to load an invalid savegame"},
	    {"short", "VORK 3: QVZ Edition", "game/testbox", GoodDetails(), true, "Attempted to load an invalid savegame"},
	    {"language", "VORK 3: QVZ Edition", "game/testbox", french, false, nullptr},
	};
	for (const auto& c : cases) {
		WriteSave(c.folder, c.gameName, c.mapName, c.details, c.truncated);
		out.clear();
		Printed();
		out.clear();
		EXPECT_FALSE(commonLocal.LoadGame(c.folder)) << c.folder;
		if (c.print != nullptr && c.print[0] == '\0') {
			EXPECT_TRUE(Queued(GDM_INCOMPATIBLE_NEWER_SAVE)) << c.folder;
		} else if (c.print != nullptr) {
			EXPECT_NE(Printed().find(c.print), std::string::npos) << c.folder << ":\n" << out;
		} else {
			// the wrong language is a pausing dialog with one button
			ASSERT_TRUE(Queued(GDM_SAVEGAME_WRONG_LANGUAGE)) << c.folder;
			const kuDialogInfo& shown = commonLocal.commonDialog.Queued(0);
			EXPECT_EQ(shown.type, DIALOG_DYNAMIC);
			EXPECT_TRUE(shown.pause);
			EXPECT_STRNE(shown.overrideText.c_str(), "") << "the localised text of the mismatch";
		}
		// A refused load must leave nothing behind: a pointer still set here would make later
		// saves fail, and a session left loading would go on to a map change.
		EXPECT_EQ(commonLocal.loadingSaveFile, nullptr) << c.folder;
		EXPECT_NE(session->GetState(), SESSION_LOADING) << c.folder;
	}

	// the same save, sound, does load
	WriteSave("sound", "VORK 3: QVZ Edition", "game/testbox", GoodDetails());
	// Built by the same helper from unspoiled values, so the refusals above are due to what each
	// row changed and not to how the files are made.
	EXPECT_TRUE(commonLocal.LoadGame("sound"));
	EXPECT_EQ(session->GetState(), SESSION_LOADING);
}

TEST_F(SaveGameTest, MissingAndCorruptSavesReportAndClearAForcedWipe) {
	commonLocal.wipeByTrigger = true;
	// Far enough in the future that the wipe cannot run out during the test; if the end time is
	// zero afterwards, the failed load cleared it.
	commonLocal.wipeEndMs = Sys_Milliseconds() + 100000;
	EXPECT_FALSE(commonLocal.LoadGame("nothere"));
	EXPECT_NE(Printed().find("Could not find save 'nothere'\n"), std::string::npos);
	EXPECT_FALSE(commonLocal.wipeByTrigger);
	EXPECT_EQ(commonLocal.wipeEndMs, 0) << "a failed load does not leave the screen covered";

	// details that are garbage: listed as damaged, and a load of them is refused as corrupt
	WriteSave("garbled", "VORK 3: QVZ Edition", "game/testbox", GoodDetails());
	// Overwrites the details alone. The state and the strings keep their matching checksums, so
	// the damage has to be noticed from the details.
	fileSystem->WriteFile("savegame/GAME-garbled/game.details", "\x05\x00\x00\x00\xff\xff", 6);
	kuSaveGameDetails* garbled = Enumerated("garbled");
	ASSERT_NE(garbled, nullptr);
	EXPECT_TRUE(garbled->damaged);

	// a state file gone after listing: the load reports the save corrupt and does not start
	WriteSave("vanished", "VORK 3: QVZ Edition", "game/testbox", GoodDetails());
	// The save was listed as sound a moment ago and the list is not refreshed, so the load gets
	// past the look-up and finds the file missing when it reads.
	fileSystem->RemoveFile("savegame/GAME-vanished/gamedata.save");
	EXPECT_FALSE(commonLocal.LoadGame("vanished"));
	EXPECT_EQ(commonLocal.loadingSaveFile, nullptr);
	EXPECT_TRUE(Queued(GDM_CORRUPT_CONTINUE));
	kuSaveGameDetails* vanished = nullptr;
	// Walks the list as it stands. Enumerated() would list the folders anew, and the mark to be
	// checked is the one the failed load left.
	for (kuSaveGameDetails& save : session->GetSaveGameManager()->GetEnumeratedSavegames()) {
		vanished = save.slotName.Cmp("vanished") == 0 ? &save : vanished;
	}
	ASSERT_NE(vanished, nullptr);
	EXPECT_TRUE(vanished->damaged) << "the listed save is marked";
}

TEST_F(SaveGameTest, CorruptedLoadMarksTheListedSaveDamaged) {
	WriteSave("damaged", "VORK 3: QVZ Edition", "game/testbox", GoodDetails());
	kuSaveLoadParms parms;
	// The directory has the GAME- prefix and other letter case than the slot name "damaged".
	// Finding the listed save has to allow for both, or the mark would be lost.
	parms.directory = "GAME-DAMAGED";
	parms.errorCode = SAVEGAME_E_CORRUPTED;
	// The files on disk are sound, so the mark can come only from the error code handed in here.
	commonLocal.OnLoadCompleted(parms);
	const std::vector<kuSaveGameDetails>& saves = session->GetSaveGameManager()->GetEnumeratedSavegames();
	bool damaged = false;
	for (const kuSaveGameDetails& save : saves) {
		damaged = damaged || (save.slotName.Cmp("damaged") == 0 && save.damaged);
	}
	EXPECT_TRUE(damaged);
	EXPECT_TRUE(Queued(GDM_CORRUPT_CONTINUE));
	EXPECT_FALSE(Queued(GDM_ERROR_LOADING_SAVEGAME)) << "a known error is reported by its own dialog";
}

// Each error flag of a finished save or load gets its continue dialog; unknown flags the save's or the load's
// own error; and the report hides the save indicator.
TEST_F(SaveGameTest, CompletionErrorsAreReportedByTheirDialogs) {
	// save tells which of the two completion calls gets the error. 1 << 20 stands for a flag that
	// has no dialog of its own: it ends in the general saving error or the general loading error,
	// depending on that call.
	const struct {
		int error;
		bool save;
		gameDialogMessages_t msg;
	} cases[] = {
	    {SAVEGAME_E_CORRUPTED, true, GDM_CORRUPT_CONTINUE},
	    {SAVEGAME_E_DLC_NOT_FOUND, false, GDM_DLC_ERROR_MISSING_GENERIC},
	    {SAVEGAME_E_DISC_SWAP, true, GDM_DISC_SWAP},
	    {SAVEGAME_E_INCOMPATIBLE_NEWER_VERSION, false, GDM_INCOMPATIBLE_NEWER_SAVE},
	    {1 << 20, true, GDM_ERROR_SAVING_SAVEGAME},
	    {1 << 20, false, GDM_ERROR_LOADING_SAVEGAME},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.msg);
		// Dialogs left by the case before would satisfy the check, so the queue is emptied. The
		// save indicator is then raised to give the report something to hide.
		commonLocal.commonDialog.ClearDialogs(true);
		commonLocal.commonDialog.ShowSaveIndicator(true);
		Printed();
		out.clear();
		kuSaveLoadParms parms;
		parms.directory = "slot";
		parms.errorCode = c.error;
		if (c.save) {
			commonLocal.OnSaveCompleted(parms);
		} else {
			commonLocal.OnLoadCompleted(parms);
		}
		ASSERT_TRUE(Queued(c.msg));
		for (int i = 0; i < commonLocal.commonDialog.NumQueued(); i++) {
			const kuDialogInfo& shown = commonLocal.commonDialog.Queued(i);
			if (shown.msg == c.msg) {
				EXPECT_EQ(shown.type, DIALOG_CONTINUE);
				EXPECT_FALSE(shown.pause);
			} else {
				EXPECT_EQ(shown.msg, GDM_SAVING) << "nothing else is reported";
				// Hidden means either waiting to be cleared or cleared already; the indicator may
				// still be in the queue at this point.
				EXPECT_TRUE(shown.waitClear || shown.clear) << "the report hides the save indicator";
			}
		}
		// a save that was not made also says so on the console, with why
		const std::string printed = Printed();
		// Both checks compare with c.save, so a failed load must print neither the sentence nor a
		// warning.
		EXPECT_EQ(printed.find("The game was not saved") != std::string::npos, c.save) << printed;
		EXPECT_EQ(printed.find("WARNING") != std::string::npos, c.save) << printed;
		if (c.save) {
			EXPECT_NE(printed.find(GetSaveGameErrorString(c.error).c_str()), std::string::npos) << printed;
		}
	}
}

TEST(SaveHeaderTest, HeaderReaderSurvivesEveryFailedAllocation) {
	kuFile_Memory saved("gamedata.save");
	saved.WriteString("VORK 3: QVZ Edition");
	saved.WriteString("game/testbox");
	saved.WriteBool(true);
	kuDict info;
	info.Set("si_map", "game/testbox");
	info.Set("si_gameType", "singleplayer");
	info.WriteToFileHandle(&saved);
	const std::string bytes(saved.GetDataPtr(), saved.Length());
	// Each run gets a fresh file and header, so nothing is carried over from a run that failed.
	// The body returns true only when the map name, the console flag and the server info have all
	// come back.
	const int runs = kuTestSweepAllocationFailures([&] {
		kuFile_Memory f("gamedata.save", bytes.data(), (int)bytes.size());
		saveGameHeader_t header;
		if (!Com_ReadSaveGameHeader(f, header)) {
			return false;
		}
		return header.mapName.Cmp("game/testbox") == 0 && header.consoleUsed &&
		       kuStr::Cmp(header.serverInfo.GetString("si_gameType"), "singleplayer") == 0;
	});
	// A single run would mean that no allocation had been made to fail, and the sweep would have
	// shown nothing.
	EXPECT_GT(runs, 1);

	// every cut of the header is refused, none read past the end
	for (size_t cut = 0; cut < bytes.size(); cut++) {
		kuFile_Memory f("gamedata.save", bytes.data(), (int)cut);
		saveGameHeader_t header;
		EXPECT_FALSE(Com_ReadSaveGameHeader(f, header)) << cut;
	}
}

TEST(SaveDetailsTest, DetailsReaderMarksGarbledFilesAndSurvivesFailedAllocations) {
	kuDict details;
	details.Set("saveVersion", "1400");
	details.Set("mapName", "Test Box");
	// Computed while the details hold just the two pairs above; the argument is evaluated before
	// the checksum pair is added.
	details.Set("checksum", va("%i", details.Checksum()));
	kuFile_Memory written("game.details");
	details.WriteToIniFile(&written);
	const std::string bytes(written.GetDataPtr(), written.Length());
	const int runs = kuTestSweepAllocationFailures([&] {
		kuFile_Memory f("game.details", bytes.data(), (int)bytes.size());
		kuSaveGameDetails read;
		return SavegameReadDetailsFromFile(&f, read) && !read.damaged &&
		       read.descriptors.GetInt("saveVersion") == 1400 &&
		       kuStr::Cmp(read.descriptors.GetString("mapName"), "Test Box") == 0;
	});
	EXPECT_GT(runs, 1);
	// a cut file loses pairs or its checksum: never taken as whole
	for (size_t cut = 0; cut + 1 < bytes.size(); cut++) {
		kuFile_Memory f("game.details", bytes.data(), (int)cut);
		kuSaveGameDetails read;
		// Unlike the header reader, this one returns true for a garbled file and reports the
		// trouble in damaged. A caller has to look at both.
		EXPECT_TRUE(SavegameReadDetailsFromFile(&f, read));
		EXPECT_TRUE(read.damaged) << cut;
	}
}

}  // namespace
