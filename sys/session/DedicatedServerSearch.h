#ifndef SYS_SESSION_DEDICATEDSERVERSEARCH_H
#define SYS_SESSION_DEDICATEDSERVERSEARCH_H

// The servers that answered a server-list query, kept by address. Answers
// are outside input: the player count is bounded by the slots of a lobby and
// by what the answer still holds. Main thread.

#include "kulib/Str.h"
#include "kulib/containers/List.h"
#include "sys/ServerInfo.h"
#include "sys/session/SessionPort.h"

class kuBitMsg;
class kuCallback;

class kuDedicatedServerSearch {
public:
	static const int MAX_PLAYERS = 8;

	kuDedicatedServerSearch();
	~kuDedicatedServerSearch();
	kuDedicatedServerSearch(const kuDedicatedServerSearch&) = delete;
	kuDedicatedServerSearch& operator=(const kuDedicatedServerSearch&) = delete;

	void StartSearch(const kuCallback& callback);
	void Clear();
	// One answer; false when it was refused and changed nothing.
	bool HandleQueryAck(const lobbyAddress_t& address, kuBitMsg& msg);

	bool GetAddrAtIndex(netadr_t& addr, int index) const;
	const serverInfo_t* DescribeServerAtIndex(int index) const;
	const kuList<kuStr>* GetServerPlayersAtIndex(int index) const;
	int NumServers() const { return servers.Num(); }

private:
	struct server_t {
		lobbyAddress_t address;
		serverInfo_t serverInfo;
		kuList<kuStr> connectedPlayers;
	};
	// The fields after the accept bit, read whole before anything is kept.
	static bool ReadServer(kuBitMsg& msg, serverInfo_t& info, kuList<kuStr>& players);

	kuList<server_t*> servers;
	kuCallback* callback = nullptr;
};

#endif
