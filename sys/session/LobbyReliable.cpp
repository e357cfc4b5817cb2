// Reliable lobby messages: the receiver's checks and actions for every type,
// the senders, moving party members to another lobby, player-to-player
// forwarding and the game's own reliable messages.

#include "framework/CommonDialog.h"
#include "kulib/BitMsg.h"
#include "kulib/CVar.h"
#include "kulib/Common.h"
#include "sys/session/Lobby.h"
#include "sys/session/SessionSettings.h"

extern kuCVar net_verboseSnapshot;

namespace {

const char* const reliableNames[kuLobby::RELIABLE_GAME_DATA + 1] = {"RELIABLE_HELLO",
                                                                    "RELIABLE_USER_CONNECTED",
                                                                    "RELIABLE_USER_DISCONNECTED",
                                                                    "RELIABLE_START_LOADING",
                                                                    "RELIABLE_LOADING_DONE",
                                                                    "RELIABLE_IN_GAME",
                                                                    "RELIABLE_SNAPSHOT_ACK",
                                                                    "RELIABLE_RESERVED_7",
                                                                    "RELIABLE_CONNECT_AND_MOVE_TO_LOBBY",
                                                                    "RELIABLE_PARTY_CONNECT_OK",
                                                                    "RELIABLE_PARTY_LEAVE_GAME_LOBBY",
                                                                    "RELIABLE_HOST_MATCH_PARMS",
                                                                    "RELIABLE_UPDATE_MATCH_PARMS",
                                                                    "RELIABLE_USER_CONNECT_REQUEST",
                                                                    "RELIABLE_PARTY_USER_CONNECT_DENIED",
                                                                    "RELIABLE_SESSION_USER_DISCONNECT_REQUEST",
                                                                    "RELIABLE_KICK_PLAYER",
                                                                    "RELIABLE_MATCHFINISHED",
                                                                    "RELIABLE_ENDMATCH",
                                                                    "RELIABLE_ENDMATCH_PREMATURE",
                                                                    "RELIABLE_SESSION_USER_MODIFIED",
                                                                    "RELIABLE_UPDATE_SESSION_USER",
                                                                    "RELIABLE_HEADSET_STATE",
                                                                    "RELIABLE_RESERVED_23",
                                                                    "RELIABLE_PING",
                                                                    "RELIABLE_PING_VALUES",
                                                                    "RELIABLE_BANDWIDTH_RESULTS",
                                                                    "RELIABLE_ARBITRATE",
                                                                    "RELIABLE_ARBITRATE_OK",
                                                                    "RELIABLE_POST_STATS",
                                                                    "RELIABLE_MIGRATION_GAME_DATA",
                                                                    "RELIABLE_START_MATCH_GAME_LOBBY_HOST",
                                                                    "RELIABLE_DUMMY",
                                                                    "RELIABLE_PLAYER_TO_PLAYER_BEGIN",
                                                                    "RELIABLE_GAME_DATA"};

const int MOVE_TO_LOBBY_BYTES = 1190;
const int MATCH_PARMS_BYTES = 1192;

}  // namespace

bool kuLobby::CheckLobbyType(const char* name, int peer, lobbyType_t expected, const char* expectedName) {
	if (lobbyType == expected) {
		return true;
	}
	Refuse("NET: %s, peer:%s invalid session type for %s %i.\n", name, peers[peer].address.ToString(), expectedName,
	       (int)lobbyType);
	return false;
}

bool kuLobby::CheckConnected(const char* name, int peer, const char* typeName) {
	if (peers[peer].connectionState == CONNECTION_ESTABLISHED) {
		return true;
	}
	Refuse("NET: %s, peer:%s not connected for %s %i.\n", name, peers[peer].address.ToString(), typeName,
	       (int)lobbyType);
	return false;
}

bool kuLobby::CheckFromHost(const char* name, int peer, const char* typeName) {
	if (peer == peerIndexForHost && !IsHost()) {
		return true;
	}
	Refuse("NET: %s, not from %s host: %s\n", name, typeName, peers[peer].address.ToString());
	return false;
}

bool kuLobby::CheckIsHost(const char* name, int peer) {
	if (IsHost()) {
		return true;
	}
	Refuse("NET: %s, peer:%s sent to a lobby that is not host.\n", name, peers[peer].address.ToString());
	return false;
}

void kuLobby::HandleReliableMsg(int peer, kuBitMsg& msg, const lobbyAddress_t* remoteAddress) {
	if (peer < 0 || peer >= peers.Num()) {
		return;
	}
	const int type = msg.ReadByte();
	if (msg.IsReadOverflowed()) {
		Refuse("NET: Empty reliable msg from %s\n", peers[peer].address.ToString());
		return;
	}
	if (net_verbose.GetBool()) {
		kuLib::Printf(" Received reliable msg: %i \n", type);
	}
	const char* name = reliableNames[type < RELIABLE_GAME_DATA ? type : RELIABLE_GAME_DATA];
	const lobbyType_t acting = GetActingGameStateLobbyType();
	const char* actingName = "actingGameStateLobbyType";
	// the checks of a row, in order: lobby type, an established sender, the host's slot
	auto actingLobby = [&] { return CheckLobbyType(name, peer, acting, actingName); };
	auto connected = [&] { return CheckConnected(name, peer, "lobbyType"); };
	auto fromHost = [&] { return CheckFromHost(name, peer, "lobbyType"); };
	auto fromActingHost = [&] { return CheckFromHost(name, peer, actingName); };

	switch (type) {
		case RELIABLE_HELLO:
			if (peers[peer].connectionState != CONNECTION_CONNECTING) {
				Refuse("NET: RELIABLE_HELLO, peer:%s not connecting for lobbyType %i.\n",
				       peers[peer].address.ToString(), (int)lobbyType);
				return;
			}
			if (peer != peerIndexForHost || IsHost()) {
				Refuse("NET: RELIABLE_HELLO, not from lobbyType host: %s\n", peers[peer].address.ToString());
				return;
			}
			HandleHelloAck(peer, msg);
			break;
		case RELIABLE_USER_CONNECTED:
			if (connected() && fromHost()) {
				if (net_verbose.GetBool()) {
					kuLib::Printf("NET: RELIABLE_USER_CONNECTED (%s) from %s\n", GetLobbyName(),
					              peers[peer].address.ToString());
				}
				AddUsersFromMsg(msg, peer);
			}
			break;
		case RELIABLE_USER_DISCONNECTED:
			if (connected() && fromHost()) {
				ProcessUserDisconnectMsg(msg);
			}
			break;
		case RELIABLE_START_LOADING:
			if (actingLobby() && connected() && fromActingHost()) {
				if (net_verbose.GetBool()) {
					kuLib::Printf("NET: RELIABLE_START_LOADING from %s\n", peers[peer].address.ToString());
				}
				startLoading = true;
			}
			break;
		case RELIABLE_LOADING_DONE:
			if (actingLobby() && connected() && CheckIsHost(name, peer)) {
				peers[peer].loaded = true;
			}
			break;
		case RELIABLE_IN_GAME:
			if (actingLobby() && connected() && CheckIsHost(name, peer)) {
				peers[peer].inGame = true;
			}
			break;
		case RELIABLE_SNAPSHOT_ACK:
			if (actingLobby() && connected() && CheckIsHost(name, peer)) {
				const int number = msg.ReadLong();
				const int value = msg.ReadUShort();
				if (msg.IsReadOverflowed()) {
					Refuse("NET: RELIABLE_SNAPSHOT_ACK, peer:%s ends early.\n", peers[peer].address.ToString());
					return;
				}
				if (number != peers[peer].lastSnapAck) {
					peers[peer].lastSnapAck = number;
					peers[peer].reportedRecvBps = (float)value / 6.0f;
				}
				ApplySnapshotDelta(peer, number);
				if (net_verboseSnapshot.GetInteger() >= 2) {
					kuLib::Printf("NET: Peer %d Ack'd snapshot %d\n", peer, number);
				}
			}
			break;
		case RELIABLE_RESERVED_7:
			break;
		case RELIABLE_CONNECT_AND_MOVE_TO_LOBBY: {
			if (!CheckConnected(name, peer, "lobbyType") || !CheckFromHost(name, peer, "lobbyType")) {
				return;
			}
			if (net_verbose.GetBool()) {
				kuLib::Printf("NET: RELIABLE_CONNECT_AND_MOVE_TO_LOBBY\n");
			}
			if (IsHost()) {
				kuLib::Printf("RELIABLE_CONNECT_AND_MOVE_TO_LOBBY: We are the host.\n");
				return;
			}
			lobbyConnectInfo_t info;
			info.ReadFromMsg(msg);
			const int destType = msg.ReadByte();
			const bool waitForOk = msg.ReadBool();
			if (msg.IsReadOverflowed() || destType < TYPE_PARTY || destType > TYPE_GAME_STATE) {
				Refuse("NET: RELIABLE_CONNECT_AND_MOVE_TO_LOBBY, peer:%s malformed.\n", peers[peer].address.ToString());
				return;
			}
			const uint8_t* ip = info.netAddr.ip;
			if (ip[0] == 0 && ip[1] == 0 && ip[2] == 0 && ip[3] == 0 && remoteAddress != nullptr) {
				const uint16_t port = info.netAddr.port;
				info.netAddr = remoteAddress->netAddr;
				info.netAddr.port = port;
			}
			if (sessionCB != nullptr) {
				sessionCB->ConnectAndMoveToLobby(destType, info, waitForOk);
			}
			break;
		}
		case RELIABLE_PARTY_CONNECT_OK:
		case RELIABLE_PARTY_LEAVE_GAME_LOBBY:
			if (!CheckLobbyType(name, peer, TYPE_PARTY, "TYPE_PARTY") || !CheckConnected(name, peer, "TYPE_PARTY") ||
			    !CheckFromHost(name, peer, "TYPE_PARTY")) {
				return;
			}
			if (type == RELIABLE_PARTY_CONNECT_OK) {
				kuLobby* game = sessionCB != nullptr ? sessionCB->GetGameLobby() : nullptr;
				if (game != nullptr) {
					if (!game->waitingForPartyOk) {
						kuLib::Printf("RELIABLE_PARTY_CONNECT_OK: Wasn't waiting for ok.\n");
					}
					game->waitingForPartyOk = false;
				}
			} else {
				if (net_verbose.GetBool()) {
					kuLib::Printf("NET: RELIABLE_PARTY_LEAVE_GAME_LOBBY\n");
				}
				if (SessionState() != SESSION_GAME_LOBBY) {
					kuLib::Printf("RELIABLE_PARTY_LEAVE_GAME_LOBBY: Not in a game lobby, ignoring.\n");
				} else if (IsHost()) {
					kuLib::Printf("RELIABLE_PARTY_LEAVE_GAME_LOBBY: Host of party, ignoring.\n");
				} else if (sessionCB != nullptr) {
					sessionCB->LeaveGameLobby();
				}
			}
			break;
		case RELIABLE_HOST_MATCH_PARMS: {
			// only the host's own slot may change what the match is
			if (!connected() || !fromHost()) {
				return;
			}
			kuMatchParameters parms;
			kuSerializer ser(msg, false);
			if (!parms.Serialize(ser) || msg.IsReadOverflowed()) {
				Refuse("NET: RELIABLE_HOST_MATCH_PARMS, peer:%s ends early.\n", peers[peer].address.ToString());
				return;
			}
			matchParms = parms;
			if (lobbyBackend != nullptr) {
				lobbyBackend->UpdateMatchParms(matchParms);
			}
			break;
		}
		case RELIABLE_UPDATE_MATCH_PARMS:
			if (CheckLobbyType(name, peer, TYPE_GAME, "TYPE_GAME") && connected()) {
				const int value = msg.ReadLong();
				if (!msg.IsReadOverflowed() && sessionCB != nullptr) {
					sessionCB->HandlePeerMatchParamUpdate(peer, value);
				}
			}
			break;
		case RELIABLE_USER_CONNECT_REQUEST: {
			if (!connected()) {
				return;
			}
			if (net_verbose.GetBool()) {
				kuLib::Printf("NET: RELIABLE_USER_CONNECT_REQUEST (%s) from %s\n", GetLobbyName(),
				              peers[peer].address.ToString());
			}
			const sessionState_t wanted = lobbyType == TYPE_PARTY ? SESSION_PARTY_LOBBY : SESSION_GAME_LOBBY;
			int c, b;
			msg.SaveReadState(c, b);
			// every user of the request must fit, not only the first
			lobbyUserID_t requested[MAX_USERS];
			int numRequested = msg.ReadByte();
			numRequested = numRequested < 0 ? 0 : (numRequested > MAX_USERS ? MAX_USERS : numRequested);
			for (int i = 0; i < numRequested; i++) {
				lobbyUser_t record;
				record.ReadFromMsg(msg);
				requested[i] = record.lobbyUserID;
			}
			msg.RestoreReadState(c, b);
			if (SessionState() == wanted && IsHost() && NumFreeSlots() > 0 && AddUsersFromMsg(msg, peer)) {
				// the other peers heard of the users; the machine that asked hears of them too
				byte buffer[HELLO_ANSWER_BYTES];
				kuBitMsg added;
				added.InitWrite(buffer, sizeof(buffer));
				added.WriteByte(numRequested);
				for (int i = 0; i < numRequested; i++) {
					const lobbyUser_t* user = GetLobbyUserByID(requested[i]);
					if (user != nullptr) {
						user->WriteToMsg(added);
					}
				}
				QueueReliableMessage(peer, RELIABLE_USER_CONNECTED, buffer, added.GetSize());
				break;
			}
			msg.RestoreReadState(c, b);
			HandleUserConnectFailure(peer, msg, RELIABLE_PARTY_USER_CONNECT_DENIED);
			break;
		}
		case RELIABLE_SESSION_USER_DISCONNECT_REQUEST: {
			// a peer's users that signed out leave at once, not when the peer does; a peer speaks for
			// its own users only
			if (!connected() || !CheckIsHost(name, peer)) {
				return;
			}
			kuList<lobbyUserID_t> ids;
			ids.SetGranularity(16);
			const int n = msg.ReadByte();
			for (int i = 0; i < n && !msg.IsReadOverflowed(); i++) {
				lobbyUserID_t id;
				id.ReadFromMsg(msg);
				const lobbyUser_t* user = GetLobbyUserByID(id);
				if (user == nullptr || user->peerIndex != peer) {
					Refuse("NET: %s, peer:%s names a user that is not its own.\n", name,
					       peers[peer].address.ToString());
					return;
				}
				ids.Append(id);
			}
			if (msg.IsReadOverflowed()) {
				Refuse("NET: %s, peer:%s ends early.\n", name, peers[peer].address.ToString());
				return;
			}
			RemoveSessionUsersByIDList(ids);
			break;
		}
		case RELIABLE_PARTY_USER_CONNECT_DENIED:
			if (connected() && fromHost()) {
				const localUserHandle_t handle = (localUserHandle_t)msg.ReadLong();
				kuSignInManagerBase* signIn = sessionCB != nullptr ? sessionCB->GetSignInManager() : nullptr;
				if (msg.IsReadOverflowed() || signIn == nullptr || !signIn->RemoveLocalUserByHandle(handle)) {
					if (net_verbose.GetBool()) {
						kuLib::Printf("NET: RELIABLE_PARTY_USER_CONNECT_DENIED, local user not found\n");
					}
				}
			}
			break;
		case RELIABLE_KICK_PLAYER:
			if (connected() && fromHost()) {
				kuCommonDialog* dialog = kuLib::common != nullptr ? kuLib::common->Dialog() : nullptr;
				if (dialog != nullptr) {
					dialog->AddDialog(GDM_KICKED, DIALOG_ACCEPT, nullptr, nullptr, false);
				}
				kuLobby* party = sessionCB != nullptr ? sessionCB->GetPartyLobby() : nullptr;
				if (party != nullptr && party->IsHost() && session != nullptr) {
					session->SetSessionOption(1);
				}
				if (session != nullptr) {
					session->Cancel();
				}
			}
			break;
		case RELIABLE_MATCHFINISHED:
		case RELIABLE_ENDMATCH:
		case RELIABLE_ENDMATCH_PREMATURE:
			if (actingLobby() && connected() && fromActingHost() && sessionCB != nullptr) {
				if (type == RELIABLE_MATCHFINISHED) {
					sessionCB->ClearMigrationState();
				} else {
					sessionCB->EndMatchInternal(type == RELIABLE_ENDMATCH_PREMATURE);
				}
			}
			break;
		case RELIABLE_SESSION_USER_MODIFIED:
			if (connected() && CheckIsHost(name, peer)) {
				UpdateSessionUserOnPeers(msg);
			}
			break;
		case RELIABLE_UPDATE_SESSION_USER:
			if (connected() && fromHost()) {
				HandleUpdateSessionUser(msg);
			}
			break;
		case RELIABLE_HEADSET_STATE:
			if (connected()) {
				HandleHeadsetStateChange(peer, msg);
			}
			break;
		case RELIABLE_PING:
			if (connected()) {
				HandleReliablePing(peer, msg);
			}
			break;
		case RELIABLE_PING_VALUES:
			if (connected() && fromHost()) {
				HandlePingValues(msg);
			}
			break;
		case RELIABLE_BANDWIDTH_RESULTS:
			if (connected() && CheckIsHost(name, peer)) {
				HandleBandwidhTestValue(peer, msg);
			}
			break;
		case RELIABLE_ARBITRATE:
			if (CheckLobbyType(name, peer, TYPE_GAME, "TYPE_GAME") && connected()) {
				arbitrationStarted = true;
			}
			break;
		case RELIABLE_ARBITRATE_OK:
			if (CheckLobbyType(name, peer, TYPE_GAME, "TYPE_GAME") && connected()) {
				if (net_verbose.GetBool()) {
					kuLib::Printf("NET: Got an arbitration ok from %d\n", peer);
				}
				bool all = true;
				for (lobbyUser_t* user : userList) {
					if (user->peerIndex == peer) {
						user->arbitrated = true;
					}
					all = all && user->arbitrated;
				}
				arbitrationVerified = all;
				if (all) {
					if (net_verbose.GetBool()) {
						kuLib::Printf("NET: Everyone says they registered for arbitration, verifying\n");
					}
					if (lobbyBackend != nullptr) {
						lobbyBackend->Arbitrate();
					}
				}
			}
			break;
		case RELIABLE_POST_STATS:
			if (actingLobby() && connected() && fromActingHost() && sessionCB != nullptr) {
				sessionCB->RecvLeaderboardStats(msg);
			}
			break;
		case RELIABLE_MIGRATION_GAME_DATA:
			if (connected() && fromHost() && !HandleMigrationGameData(msg)) {
				Refuse("NET: Migration game data from %s ends early.\n", peers[peer].address.ToString());
			}
			break;
		case RELIABLE_START_MATCH_GAME_LOBBY_HOST: {
			if (!CheckLobbyType(name, peer, TYPE_GAME_STATE, "TYPE_GAME_STATE") || !connected()) {
				return;
			}
			if (SessionState() > SESSION_GAME_LOBBY) {
				if (net_verbose.GetBool()) {
					kuLib::Printf("NET: RELIABLE_START_MATCH_GAME_LOBBY_HOST already loading\n");
				}
				return;
			}
			kuMatchParameters parms;
			kuSerializer ser(msg, false);
			if (!parms.Serialize(ser) || msg.IsReadOverflowed()) {
				Refuse("NET: RELIABLE_START_MATCH_GAME_LOBBY_HOST, peer:%s ends early.\n",
				       peers[peer].address.ToString());
				return;
			}
			matchParms = parms;
			if (IsHost() && GetNumConnectedPeers() > 0) {
				SendMatchParmsToPeers();
			}
			startLoading = true;
			break;
		}
		case RELIABLE_DUMMY:
			if (net_verbose.GetBool()) {
				kuLib::Printf("NET: ignoring dummy msg from %s\n", peers[peer].address.ToString());
			}
			break;
		case RELIABLE_PLAYER_TO_PLAYER_BEGIN:
			if (connected()) {
				HandleReliablePlayerToPlayerMsg(peer, msg, type);
			}
			break;
		default:
			if (type >= RELIABLE_GAME_DATA) {
				if (!CheckConnected(name, peer, "lobbyType")) {
					return;
				}
				if (kuLib::common != nullptr) {
					kuLib::common->NetReceiveReliable(peer, type - RELIABLE_GAME_DATA, msg);
				}
				break;
			}
			Refuse("NET: Unknown reliable packet type %d from %s\n", type, peers[peer].address.ToString());
			break;
	}
}

// ---- player to player

bool kuLobby::reliablePlayerToPlayerHeader_t::Write(kuLobby* lobby, kuBitMsg& msg) {
	const lobbyUser_t* from = lobby->GetLobbyUser(fromSessionUserIndex);
	const lobbyUser_t* to = lobby->GetLobbyUser(toSessionUserIndex);
	if (from == nullptr || to == nullptr) {
		return false;
	}
	from->lobbyUserID.WriteToMsg(msg);
	to->lobbyUserID.WriteToMsg(msg);
	return true;
}

bool kuLobby::reliablePlayerToPlayerHeader_t::Read(kuLobby* lobby, kuBitMsg& msg) {
	lobbyUserID_t from;
	lobbyUserID_t to;
	from.ReadFromMsg(msg);
	to.ReadFromMsg(msg);
	if (msg.IsReadOverflowed()) {
		return false;
	}
	fromSessionUserIndex = lobby->GetLobbyUserIndexByID(from);
	toSessionUserIndex = lobby->GetLobbyUserIndexByID(to);
	return lobby->GetLobbyUser(fromSessionUserIndex) != nullptr && lobby->GetLobbyUser(toSessionUserIndex) != nullptr;
}

void kuLobby::HandleReliablePlayerToPlayerMsg(int peer, kuBitMsg& msg, int type) {
	int c, b;
	msg.SaveReadState(c, b);
	reliablePlayerToPlayerHeader_t header;
	if (!header.Read(this, msg)) {
		droppedMessages++;
		kuLib::Warning("NET: Ignoring invalid reliable player to player message");
		return;
	}
	// the sending user must belong to the slot the message came from
	const lobbyUser_t* from = GetLobbyUser(header.fromSessionUserIndex);
	if (IsHost() && from->peerIndex != peer) {
		Refuse("NET: Player to player message from peer %i for a user it does not own\n", peer);
		return;
	}
	if (IsSessionUserIndexLocal(header.toSessionUserIndex)) {
		return;  // the local handler has nothing to do
	}
	if (!IsHost()) {
		kuLib::Warning("NET: Can't forward reliable message for remote player: I'm not the host");
		return;
	}
	msg.RestoreReadState(c, b);
	const int target = PeerIndexForSessionUserIndex(header.toSessionUserIndex);
	const int start = msg.GetReadCount();
	QueueReliableMessage(target, (uint8_t)type, msg.GetReadData() + start, msg.GetSize() - start);
}

// ---- senders

void kuLobby::SendReliable(int type, const kuBitMsg& msg, bool callReceiveReliable, uint8_t userMask) {
	if (callReceiveReliable && kuLib::common != nullptr) {
		kuBitMsg local;
		local.InitRead(msg.GetReadData(), msg.GetSize());
		kuLib::common->NetReceiveReliable(-1, type, local);
	}
	bool sent[MAX_PEERS] = {};
	for (int i = 0; i < userList.Num(); i++) {
		const lobbyUser_t* user = userList[i];
		const int p = user->peerIndex;
		if (p < 0 || p >= peers.Num() || !user->lobbyUserID.IsValid() ||
		    (userMask != 0 && (userMask & (1 << i)) == 0) || sent[p] ||
		    peers[p].connectionState != CONNECTION_ESTABLISHED) {
			continue;
		}
		sent[p] = true;
		QueueReliableMessage(p, (uint8_t)(RELIABLE_GAME_DATA + type), msg.GetReadData(), msg.GetSize());
	}
}

void kuLobby::SendReliableToHost(int type, const kuBitMsg& msg) {
	if (IsHost()) {
		if (kuLib::common != nullptr) {
			kuBitMsg local;
			local.InitRead(msg.GetReadData(), msg.GetSize());
			kuLib::common->NetReceiveReliable(-1, type, local);
		}
		return;
	}
	if (peerIndexForHost < 0 || peerIndexForHost >= peers.Num()) {
		return;
	}
	const int start = msg.GetReadCount();
	QueueReliableMessage(peerIndexForHost, (uint8_t)(RELIABLE_GAME_DATA + type), msg.GetReadData() + start,
	                     msg.GetSize() - start);
}

int kuLobby::PeerIndexFromLobbyUser(const lobbyUserID_t& id) const {
	const lobbyUser_t* user = GetLobbyUser(GetLobbyUserIndexByID(id));
	return user != nullptr ? user->peerIndex : -1;
}

void kuLobby::SendReliableToLobbyUser(lobbyUserID_t lobbyUserID, int type, const kuBitMsg& msg) {
	const int p = PeerIndexFromLobbyUser(lobbyUserID);
	if (p < 0) {
		if (kuLib::common != nullptr) {
			kuBitMsg local;
			local.InitRead(msg.GetReadData(), msg.GetSize());
			kuLib::common->NetReceiveReliable(-1, type, local);
		}
		return;
	}
	const int start = msg.GetReadCount();
	QueueReliableMessage(p, (uint8_t)(RELIABLE_GAME_DATA + type), msg.GetReadData() + start, msg.GetSize() - start);
}

void kuLobby::SendMatchParmsToPeers() {
	if (!IsHost() || GetNumConnectedPeers() == 0) {
		return;
	}
	byte buffer[MATCH_PARMS_BYTES];
	kuBitMsg msg;
	msg.InitWrite(buffer, sizeof(buffer));
	kuSerializer ser(msg, true);
	matchParms.Serialize(ser);
	for (int p = 0; p < peers.Num(); p++) {
		if (peers[p].connectionState == CONNECTION_ESTABLISHED) {
			QueueReliableMessage(p, RELIABLE_HOST_MATCH_PARMS, buffer, msg.GetSize());
		}
	}
}

void kuLobby::SendPeerMembersToLobby(int peer, lobbyType_t destLobbyType, const lobbyConnectInfo_t& connectInfo,
                                     bool waitForPartyOk) {
	if (!IsHost() || peer < 0 || peer >= peers.Num()) {
		return;
	}
	if (net_verbose.GetBool()) {
		kuLib::Printf("NET: Sending peer %i (%s) to game lobby\n", peer, peers[peer].address.ToString());
	}
	if (peers[peer].connectionState != CONNECTION_ESTABLISHED) {
		kuLib::Warning("NET: Can't send peer %i to game lobby: peer isn't in party", peer);
		return;
	}
	byte buffer[MOVE_TO_LOBBY_BYTES];
	kuBitMsg msg;
	msg.InitWrite(buffer, sizeof(buffer));
	connectInfo.WriteToMsg(msg);
	msg.WriteByte(destLobbyType);
	msg.WriteBool(waitForPartyOk);
	QueueReliableMessage(peer, RELIABLE_CONNECT_AND_MOVE_TO_LOBBY, buffer, msg.GetSize());
}

void kuLobby::SendPeerMembersToLobby(int peer, lobbyType_t destLobbyType, bool waitForPartyOk) {
	kuLobby* dest = sessionCB != nullptr ? sessionCB->GetLobbyFromType(destLobbyType) : nullptr;
	if (dest != nullptr && dest->lobbyBackend != nullptr) {
		SendPeerMembersToLobby(peer, destLobbyType, dest->lobbyBackend->GetConnectInfo(), waitForPartyOk);
	}
}

void kuLobby::SendMembersToLobby(lobbyType_t destLobbyType, const lobbyConnectInfo_t& connectInfo,
                                 bool waitForPartyOk) {
	if (!IsHost()) {
		return;
	}
	for (int p = 0; p < peers.Num(); p++) {
		if (peers[p].connectionState == CONNECTION_ESTABLISHED) {
			SendPeerMembersToLobby(p, destLobbyType, connectInfo, waitForPartyOk);
		}
	}
}

void kuLobby::SendMembersToLobby(kuLobby& destLobby, bool waitForPartyOk) {
	if (destLobby.lobbyBackend != nullptr) {
		SendMembersToLobby(destLobby.GetLobbyType(), destLobby.lobbyBackend->GetConnectInfo(), waitForPartyOk);
	}
}

void kuLobby::NotifyPartyOfLeavingGameLobby() {
	if (lobbyType != TYPE_PARTY || !IsHost() || sessionCB == nullptr || (sessionCB->GetSessionOptions() & 1) == 0) {
		return;
	}
	for (int p = 0; p < peers.Num(); p++) {
		if (peers[p].connectionState == CONNECTION_ESTABLISHED) {
			QueueReliableMessage(p, RELIABLE_PARTY_LEAVE_GAME_LOBBY, nullptr, 0);
		}
	}
}
