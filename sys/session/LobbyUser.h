#ifndef SYS_SESSION_LOBBYUSER_H
#define SYS_SESSION_LOBBYUSER_H

// One user of a lobby with its network identity, and the wire form peers
// exchange: address, identity, peer index, ping, party token, gamer tag,
// skin, team and the two weapon flags.

#include <cstdint>

#include "sys/Session.h"
#include "sys/session/SessionPort.h"

class kuBitMsg;

struct lobbyUser_t {
	static const int MAX_GAMERTAG = 64;  // characters, without the terminator
	static const int MAX_SKIN = 15;      // skins travel in 4 bits
	static const int MAX_TEAM = 3;       // teams in 2

	// The record's fields that travel; the writes clamp skin and team to what their bits hold.
	void WriteToMsg(kuBitMsg& msg) const;
	// Defaults first, then the fields that travel; false when the message ended inside the record.
	bool ReadFromMsg(kuBitMsg& msg);
	// Cut to MAX_GAMERTAG characters.
	void SetGamerTag(const char* name);
	// Level, skin and weapon flags from the local user and its console settings; true when one changed.
	bool UpdateClientMutableData(kuLocalUser* localUser);

	bool isBot = false;
	int32_t peerIndex = -1;
	lobbyUserID_t lobbyUserID;
	char gamertag[MAX_GAMERTAG + 1] = {};
	int32_t pingMs = 9999;
	bool disconnecting = false;
	int32_t level = 1;
	int32_t team = 0;
	uint32_t partyToken = 0;
	int32_t selectedSkin = 0;
	bool weaponAutoSwitch = true;
	bool weaponAutoReload = true;
	bool arbitrated = false;
	lobbyAddress_t address;
	int32_t migrationGameDataIndex = -1;
};

// A user who left; its name stays for the game to show.
struct disconnectedUser_t {
	lobbyUserID_t lobbyUserID;
	char gamertag[lobbyUser_t::MAX_GAMERTAG + 1] = {};
};

#endif
