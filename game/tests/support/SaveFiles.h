/*
 * Write fills two memory files through a kuSaveGame and reopens their bytes as input files, which
 * Reader hands to a kuRestoreGame; SetState and SetStrings put other bytes in place of either
 * input.
 */
#ifndef GAME_TESTS_SUPPORT_SAVEFILES_H
#define GAME_TESTS_SUPPORT_SAVEFILES_H

#include <functional>
#include <memory>
#include <vector>

#include "framework/files/File.h"
#include "game/SaveGame.h"

// A save written by fill, read back by read: both files in memory.
class SaveFiles {
public:
	kuFile_Memory state{"state"};
	kuFile_Memory strings{"strings"};
	std::unique_ptr<kuFile_Memory> stateIn;
	std::unique_ptr<kuFile_Memory> stringsIn;

	void Write(const std::function<void(kuSaveGame&)>& fill) {
		kuSaveGame save(&state, &strings, SAVEGAME_VERSION);
		fill(save);
		// Close comes before Reopen, which takes the data pointers and lengths as they are at that
		// moment.
		save.Close();
		Reopen();
	}
	void Reopen() {
		stateIn =
		    std::make_unique<kuFile_Memory>("stateIn", static_cast<const char*>(state.GetDataPtr()), state.Length());
		stringsIn = std::make_unique<kuFile_Memory>("stringsIn", static_cast<const char*>(strings.GetDataPtr()),
		                                            strings.Length());
	}
	void SetState(const std::vector<unsigned char>& bytes) {
		// The member copy keeps the bytes alive for the file, whatever the caller does with its
		// vector.
		stateBytes = bytes;
		stateIn = std::make_unique<kuFile_Memory>("stateIn", reinterpret_cast<const char*>(stateBytes.data()),
		                                          static_cast<int>(stateBytes.size()));
	}
	void SetStrings(const std::vector<unsigned char>& bytes) {
		stringBytes = bytes;
		stringsIn = std::make_unique<kuFile_Memory>("stringsIn", reinterpret_cast<const char*>(stringBytes.data()),
		                                            static_cast<int>(stringBytes.size()));
	}
	// Passes bare pointers, so call Write or a setter for both inputs first, and do not replace
	// them while the reader is in use.
	kuRestoreGame Reader() { return kuRestoreGame(stateIn.get(), stringsIn.get(), SAVEGAME_VERSION); }

private:
	std::vector<unsigned char> stateBytes;
	std::vector<unsigned char> stringBytes;
};

#endif
