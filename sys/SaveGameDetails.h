#ifndef SYS_SAVEGAMEDETAILS_H
#define SYS_SAVEGAMEDETAILS_H

#include <cstdint>

#include "kulib/Dict.h"
#include "kulib/Str.h"

// At most this many characters name the folder of a saved game.
const int MAX_SAVEGAME_FOLDER = 64;

// The details of one saved game; lists of them sort newest first (kuSort_SavesByDate).
class kuSaveGameDetails {
public:
	void Clear() {
		descriptors.Clear();
		damaged = false;
		date = 0;
		slotName.Empty();
	}

	int64_t date = 0;                               // seconds since 1970-01-01 00:00 UTC of the last write
	kuDict descriptors;                             // "saveVersion", "mapName", "language", "checksum", ...
	kuStrStatic<MAX_SAVEGAME_FOLDER + 1> slotName;  // the save's folder name
	bool damaged = false;                           // unreadable details, a wrong checksum, a failed load
};

#endif
