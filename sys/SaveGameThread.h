#ifndef SYS_SAVEGAMETHREAD_H
#define SYS_SAVEGAMETHREAD_H

/*
===============================================================================
    The "Savegame" thread

    Runs one storage command at a time against "savegame" under the save path:
    save, load, delete a folder, delete everything, list the saves, list and
    delete files. A save is replaced as a whole: its files are written into a
    new folder beside it (name + ".temp"), made durable, marked whole by a
    rename (name + ".new"), and only then swapped in, the previous save moved
    aside (name + ".old") until the new one is in place; it holds only the
    files it writes. A kill at any moment leaves either save whole; listing
    and loading finish or remove what an interrupted save left, also a file
    of an older writer's (".temp") inside a save. A file of the profile, which has no folder of its
    own, goes through its name plus ".temp" the same way. While a command runs
    the worker touches only its kuSaveLoadParms and the memory files listed
    there; what it has to say is kept and printed on the main thread by
    FlushMessages.
===============================================================================
*/

#include <string>
#include <vector>

#include "kulib/Thread.h"

class kuFile;
class kuLocalUser;
class kuSaveGameDetails;
class kuSaveLoadParms;

// Every save folder holds its details under this name.
const char* const SAVEGAME_DETAILS_FILENAME = "game.details";
// A game's save holds, beside its details, the engine core's string table and state under these names. Any other
// file in its folder is none of the save's: the listing does not check it and the next save leaves it out.
const char* const SAVEGAME_STRINGS_FILENAME = "gamedata.strings";
const char* const SAVEGAME_STATE_FILENAME = "gamedata.save";

struct saveGameThreadArgs_t {
	kuSaveLoadParms* saveLoadParms = nullptr;
	// savegame_winInduceDelay as the command was queued: the console may change it while the worker runs
	int induceDelay = 0;
	// Test hooks, as the command was queued: the save's writer stops for good (to be killed) at this step,
	// or its operation after this step fails as a full disk would; 0 for none.
	int stopAtStep = 0;
	int failAtStep = 0;
	int stopProfileAtStep = 0;  // the same for the writer of the profile's file
};

class kuSaveGameThread : public kuSysThread {
public:
	~kuSaveGameThread() override;

	// Each returns 0 on success, -1 or -3 on failure, with errorCode set.
	int Save();
	int Load();
	int Delete();
	int DeleteAll();
	int Enumerate();
	int EnumerateFiles();
	int DeleteFiles();

	// Main thread: prints and warns what the worker had to say since the last call.
	void FlushMessages();

	saveGameThreadArgs_t data;

protected:
	// One command: the one data.saveLoadParms points to.
	int Run() override;

private:
	kuSysMutex messageMutex;
	std::vector<std::pair<bool, std::string>> messages;  // (warning, text); under messageMutex

	void Print(const char* fmt, ...) KU_PRINTF(2, 3);
	void Warning(const char* fmt, ...) KU_PRINTF(2, 3);
	void AddMessage(bool warning, const char* fmt, va_list args);
	// The command's folder, "savegame" with the directory appended; false (0x20 set) for a directory
	// that is not a plain folder name.
	bool CommandFolder(kuStr& folder);
	// folder/name of one of the command's files; false (0x20 set) for a name that is not plain.
	bool FilePath(const kuStr& folder, class kuFile_SaveGame* file, kuStr& path);
	// Writes one file to path, whole and durable; false with errorCode set (the file may be left).
	bool WriteSaveFile(const kuStr& path, class kuFile_SaveGame* file);
	// Writes one file as folder/name through folder/name.temp; false with errorCode set.
	bool SaveFile(const kuStr& folder, class kuFile_SaveGame* file);
	// Replaces the save in folder as a whole; false with errorCode set, the previous save kept.
	bool SaveFolder(const kuStr& folder);
	bool LoadFile(const kuStr& folder, class kuFile_SaveGame* file);
	// The next step of a game save's writer: stops there for good when a test asks; false when the
	// operation after it is to fail.
	bool Step(const char* what, const char* name);
	// The folder under the save path made durable; false (and a warning) when it could not be.
	bool SyncSaved(const kuStr& relativePath);
	// Renames a folder and makes the rename durable.
	bool MoveFolder(const kuStr& from, const kuStr& to);
	void RemoveFolder(const kuStr& folder);
	// What an interrupted save left beside folder: a whole new save is put in place, an unfinished one
	// removed with a warning, a previous one moved aside removed once the save is in place.
	void RecoverSave(const kuStr& folder);
	// RecoverSave of every save under "savegame" that an interrupted save left something beside.
	void RecoverAllSaves();
	// Each of the game's own files the save in folder holds reads whole and passes its checksum.
	bool IsWholeSave(const kuStr& folder);
	// Removes, with a warning each, the ".temp" files an interrupted writer of before left inside a save.
	void RemoveUnfinishedFiles(const kuStr& folder);
	int DispatchCommand();

	int step = 0;  // of the save being written
};

// Hands the command to the worker and returns at once (main thread). With saveGame_enable off the
// command completes at once with SAVEGAME_E_CANCELLED and nothing reaches the disk.
void Sys_ExecuteSavegameCommandAsync(kuSaveLoadParms* parms);

// The owner a command is bound to: the local user of its input device whose gamer-tag hash is still
// its userId; null otherwise. Main thread.
kuLocalUser* GetLocalUserFromSaveParms(const saveGameThreadArgs_t& data);

// The rest of in as a save file's contents: with checksummed a 4-byte big-endian checksum first
// (none in a file of 3 bytes or less, which then fails the check). False for a short read, a wrong
// checksum or contents bigger than the memory file's fixed size.
bool SaveGameReadFileData(kuFile* in, class kuFile_SaveGame* file, bool checksummed);

// Reads an INI "game.details" into details; always true, a bad file or checksum sets damaged.
bool SavegameReadDetailsFromFile(kuFile* file, kuSaveGameDetails& details);

// A save folder's name that an interrupted save left (a dot and a suffix behind the save's own name), or
// no such name: the save's own folder name in out, and which of the three it is.
enum saveFolderState_t { SAVE_FOLDER_OWN, SAVE_FOLDER_WRITING, SAVE_FOLDER_WHOLE, SAVE_FOLDER_PREVIOUS };
saveFolderState_t SaveFolderState(const char* name, kuStr& own);

// Whether any save folder exists, and whether the autosave folder does. Calling thread.
void Sys_SaveGameCheck(bool& exists, bool& autosaveExists);

// A plain file or folder name: no separators, no "..", no ':' and no control characters; at most
// maxLength characters.
bool IsPlainSaveName(const char* name, int maxLength);

#endif
