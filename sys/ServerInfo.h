#ifndef SYS_SERVERINFO_H
#define SYS_SERVERINFO_H

#include <cstdint>

#include "kulib/Str.h"

// One server reported by a server search; the browser sorts by joinable,
// then gameMode (kuSort_PlayerGamesList).
struct serverInfo_t {
	kuStr serverName;
	int8_t gameMode = -1;  // game mode index, -1 for none
	int8_t mapIndex = -1;  // map index, -1 for none
	bool joinable = false;
};

#endif
