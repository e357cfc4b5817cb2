#ifndef SYS_SAVEGAMEDETAILS_H
#define SYS_SAVEGAMEDETAILS_H

#include <cstdint>

// The details of one saved game; lists of them sort newest first (kuSort_SavesByDate).
class kuSaveGameDetails {
public:
	int64_t date = 0;  // seconds since 1970-01-01 00:00 UTC of the last write
};

#endif
