#ifndef SYS_SAVEGAMETHREAD_H
#define SYS_SAVEGAMETHREAD_H

/*
===============================================================================
    The "Savegame" thread

    Runs one storage command at a time against "savegame" under the save path:
    save, load, delete a folder, delete everything, list the saves, list and
    delete files. A file is written under its name plus ".temp", checked on
    disk and only then moved over the old one, so a failed or cancelled save
    never loses the previous file. While a command runs the worker touches only
    its kuSaveLoadParms and the memory files listed there; what it has to say
    is kept and printed on the main thread by FlushMessages.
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

struct saveGameThreadArgs_t {
	kuSaveLoadParms* saveLoadParms = nullptr;
	// savegame_winInduceDelay as the command was queued: the console may change it while the worker runs
	int induceDelay = 0;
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
	// Writes one file as folder/name through folder/name.temp; false with errorCode set.
	bool SaveFile(const kuStr& folder, class kuFile_SaveGame* file);
	bool LoadFile(const kuStr& folder, class kuFile_SaveGame* file);
	int DispatchCommand();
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

// Whether any save folder exists, and whether the autosave folder does. Calling thread.
void Sys_SaveGameCheck(bool& exists, bool& autosaveExists);

// A plain file or folder name: no separators, no "..", no ':' and no control characters; at most
// maxLength characters.
bool IsPlainSaveName(const char* name, int maxLength);

#endif
