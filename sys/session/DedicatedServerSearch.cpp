/*
 * Keeps one heap-allocated record per server address, built from answers read out of bit messages.
 * StartSearch empties the list and stores a clone of the caller's callback; HandleQueryAck then
 * adds, updates or removes the record for the answering address and calls the callback. Fields are
 * parsed into locals first, so a truncated answer leaves the list as it was. The getters go by
 * list position, which shifts when an earlier server is removed.
 */
#include "sys/session/DedicatedServerSearch.h"

#include "kulib/BitMsg.h"
#include "sys/Callback.h"

kuDedicatedServerSearch::kuDedicatedServerSearch() {
	servers.SetGranularity(16);
}

kuDedicatedServerSearch::~kuDedicatedServerSearch() {
	Clear();
}

void kuDedicatedServerSearch::StartSearch(const kuCallback& cb) {
	Clear();
	callback = cb.Clone();
}

void kuDedicatedServerSearch::Clear() {
	kuCallback::Delete(callback);
	callback = nullptr;
	for (server_t* server : servers) {
		delete server;
	}
	servers.Clear();
}

bool kuDedicatedServerSearch::ReadServer(kuBitMsg& msg, serverInfo_t& info, kuList<kuStr>& players) {
	msg.ReadString(info.serverName);
	info.gameMode = (int8_t)msg.ReadChar();
	info.mapIndex = (int8_t)msg.ReadChar();
	info.inGame = msg.ReadBool();
	info.numPlayers = msg.ReadLong();
	info.maxPlayers = msg.ReadLong();
	// a lobby holds at most eight users, and each name needs at least its terminator
	if (msg.IsReadOverflowed() || info.numPlayers < 0 || info.numPlayers > MAX_PLAYERS ||
	    info.numPlayers * 8 > msg.GetRemainingReadBits()) {
		// Three players claimed with 20 bits left end here, since three terminators alone take 24.
		return false;
	}
	players.Clear();
	for (int i = 0; i < info.numPlayers; i++) {
		kuStr name;
		msg.ReadString(name);
		players.Append(name);
	}
	return !msg.IsReadOverflowed();
}

bool kuDedicatedServerSearch::HandleQueryAck(const lobbyAddress_t& address, kuBitMsg& msg) {
	int found = -1;
	for (int i = 0; i < servers.Num(); i++) {
		if (servers[i]->address.Compare(address)) {
			found = i;
			break;
		}
	}
	// A cleared bit withdraws the server: its record goes if it was listed.
	const bool accepted = msg.ReadBool();
	if (msg.IsReadOverflowed()) {
		return false;
	}
	if (accepted) {
		serverInfo_t info;
		kuList<kuStr> players;
		if (!ReadServer(msg, info, players)) {
			return false;
		}
		if (found >= 0) {
			servers[found]->serverInfo = info;
			servers[found]->connectedPlayers = players;
		} else {
			server_t* server = new server_t;
			server->address = address;
			// A new server that sends no name is listed under its address.
			if (info.serverName.Length() == 0) {
				info.serverName = address.ToString();
			}
			server->serverInfo = info;
			server->connectedPlayers = players;
			servers.Append(server);
		}
	} else if (found >= 0) {
		delete servers[found];
		servers.RemoveIndex(found);
	}
	// Called after the list has changed, so the callback can read the new state through the
	// getters.
	if (callback != nullptr) {
		callback->Call();
	}
	return true;
}

bool kuDedicatedServerSearch::GetAddrAtIndex(netadr_t& addr, int index) const {
	if (index < 0 || index >= servers.Num()) {
		return false;
	}
	addr = servers[index]->address.netAddr;
	return true;
}

// The pointer leads into the record itself: a later answer from the same address overwrites what
// it shows, and removal or Clear ends its life.
const serverInfo_t* kuDedicatedServerSearch::DescribeServerAtIndex(int index) const {
	return index >= 0 && index < servers.Num() ? &servers[index]->serverInfo : nullptr;
}

const kuList<kuStr>* kuDedicatedServerSearch::GetServerPlayersAtIndex(int index) const {
	return index >= 0 && index < servers.Num() ? &servers[index]->connectedPlayers : nullptr;
}
