#ifndef SYS_SERVERINFO_H
#define SYS_SERVERINFO_H

#include <cstdint>

#include "kulib/Str.h"

// One server reported by a server search; the browser sorts servers that
// cannot be joined (in game) first, then by gameMode (kuSort_PlayerGamesList).
struct serverInfo_t {
	kuStr serverName;
	int8_t gameMode = -1;  // game mode of the server's lobby, -1 for none
	int8_t mapIndex = -1;  // map index, -1 for none
	bool inGame = false;   // loading, in game or busy: cannot be joined
	int numPlayers = 0;
	int maxPlayers = 0;
};

#endif
