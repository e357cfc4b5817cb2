#ifndef SYS_SAVEGAMEMANAGER_H
#define SYS_SAVEGAMEMANAGER_H

// The save-game manager's storage: one folder per save under "savegame/" in
// the save path, holding the save's memory files and "game.details". Files
// are written under ".temp" names and then moved over the old ones, so a save
// that fails half way leaves the previous one whole. Least form: runs on the
// calling thread.

#include "sys/Session.h"

class kuSaveGameManagerLocal : public kuSaveGameManager {
public:
	std::vector<kuSaveGameDetails>& GetEnumeratedSavegames() override { return enumerated; }
	void Enumerate() override;

	// Fill parms.errorCode; nothing is written or read for a folder name that is empty, longer than
	// MAX_SAVEGAME_FOLDER or not a plain name.
	void Save(kuSaveLoadParms& parms, const saveFileEntryList_t& files);
	// Reads the details into parms.description and each file's content into it (emptied first).
	void Load(kuSaveLoadParms& parms, saveFileEntryList_t& files);

	// A name of letters, digits and "_" only, 1 to MAX_SAVEGAME_FOLDER characters.
	static bool IsValidFolderName(const char* folder);
	// "game.details": a count, then key and value strings in the file family's binary form.
	static bool WriteDetails(kuFile* f, const kuDict& details);
	// False for a short or garbled file; at most 1024 pairs.
	static bool ReadDetails(kuFile* f, kuDict& details);

	// Whole files under the save path through their ".temp" names; false when one could not be written.
	static bool WriteFileReplacing(const char* relativePath, const void* data, int length);

private:
	std::vector<kuSaveGameDetails> enumerated;
};

#endif
