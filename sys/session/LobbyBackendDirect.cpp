/*
 * Implements a lobby backend that reaches a host by network address alone: hosting, finding and
 * joining finish within the call and just set the state. The address member links the steps:
 * joining fills it from localhost or the connect info, GetConnectInfo rebuilds it on a host, and
 * the owner queries read it as it stands.
 */
#include "sys/session/LobbyBackendDirect.h"

#include <cstring>

#include "kulib/BitMsg.h"
#include "kulib/Lib.h"
#include "sys/session/SessionSettings.h"
#include "sys/session/UDP.h"

extern kuCVar net_ip;

void lobbyConnectInfo_t::WriteToMsg(kuBitMsg& msg) const {
	msg.WriteNetadr(netAddr);
}

void lobbyConnectInfo_t::ReadFromMsg(kuBitMsg& msg) {
	msg.ReadNetadr(&netAddr);
}

kuLobbyBackendDirect::kuLobbyBackendDirect(const kuLobbyToSessionCB* sessionCB_, int boundPort_)
    : sessionCB(sessionCB_), boundPort(boundPort_), address() {}

bool kuLobbyBackendDirect::CanJoinLocalHost() const {
	return sessionCB != nullptr && sessionCB->CanJoinLocalHost();
}

// With boundPort 27016 and net_port 27015 this gives 27016; a boundPort of 0 or below falls back
// to net_port.
int kuLobbyBackendDirect::AnnouncedPort() const {
	// an instance that had to take another port is reached there, not on net_port
	return boundPort > 0 ? boundPort : net_port.GetInteger();
}

void kuLobbyBackendDirect::StartHosting(const kuMatchParameters&, float, lobbyBackendType_t) {
	if (net_verbose.GetBool()) {
		kuLib::Printf("kuLobbyBackendDirect::StartHosting\n");
	}
	state = STATE_READY;
	isHost = true;
	isLocal = true;
}

void kuLobbyBackendDirect::StartFinding(const kuMatchParameters& p, int, float) {
	isHost = false;
	isLocal = (p.matchFlags & MATCH_NETWORKED) == 0;
	state = CanJoinLocalHost() ? STATE_READY : STATE_FAILED;
}

// The one blank entry works because JoinFromConnectInfo ignores its address while
// CanJoinLocalHost() holds.
void kuLobbyBackendDirect::GetSearchResults(kuList<lobbyConnectInfo_t>& searchResults) {
	searchResults.Clear();
	searchResults.Append(lobbyConnectInfo_t());
}

void kuLobbyBackendDirect::JoinFromConnectInfo(const lobbyConnectInfo_t& connectInfo) {
	if (CanJoinLocalHost()) {
		address = netadr_t();
		Sys_StringToNetAdr("localhost", &address, true);
		// The port needed here is the host's, so net_port is used; boundPort is this instance's
		// own.
		address.port = (uint16_t)net_port.GetInteger();
		if (net_verbose.GetBool()) {
			kuLib::Printf("NET: kuLobbyBackendDirect::JoinFromConnectInfo(): canJoinLocalHost\n");
		}
	} else {
		address = connectInfo.netAddr;
		if (net_verbose.GetBool()) {
			kuLib::Printf("NET: kuLobbyBackendDirect::JoinFromConnectInfo(): %s\n", Sys_NetAdrToString(address));
		}
	}
	state = STATE_READY;
	isHost = false;
	isLocal = false;
}

// A host rereads net_ip on each call; otherwise the address last joined is returned.
lobbyConnectInfo_t kuLobbyBackendDirect::GetConnectInfo() {
	if (IsHost()) {
		const char* ip = net_ip.GetString();
		if (ip[0] == '\0' || kuStr::Icmp(ip, "localhost") == 0) {
			ip = "0.0.0.0";
		}
		address = netadr_t();
		Sys_StringToNetAdr(ip, &address, false);
		address.port = (uint16_t)AnnouncedPort();
	}
	lobbyConnectInfo_t info;
	info.netAddr = address;
	return info;
}

// On a host, compares against what GetConnectInfo last stored, so that call has to come first.
bool kuLobbyBackendDirect::IsOwnerOfConnectInfo(const lobbyConnectInfo_t& connectInfo) const {
	return Sys_CompareNetAdrBase(address, connectInfo.netAddr);
}

void kuLobbyBackendDirect::GetOwnerAddress(lobbyAddress_t& outAddr) {
	outAddr.netAddr = address;
	state = STATE_READY;
}
