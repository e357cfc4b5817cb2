/*
 * Runs the party, game and game-state lobbies over one UDP port. Incoming datagrams pass from the
 * port through traffic to the lobby their type selects; outgoing ones open the port on demand and
 * leave through traffic. Backends come from NewBackend, sit in one slot per lobby type for pumping
 * and look-up, and are freed by DestroyLobbyBackend. A single static session object stands behind
 * the global pointers and the connect command.
 */
#include "sys/session/SessionPosix.h"

#include "kulib/BitMsg.h"
#include "kulib/CmdArgs.h"
#include "kulib/Lib.h"
#include "sys/session/LobbyBackendDirect.h"
#include "sys/session/SessionSettings.h"
#include "sys/session/UDP.h"

// Gives null for a type outside 0 to 2 or a slot with no backend, so callers have to check the
// result.
kuLobbyBackend* kuLobbyToSessionCBLocal::GetLobbyBackend(int type) const {
	return sessionLocalPosix->GetLobbyBackend(type);
}

bool kuLobbyToSessionCBLocal::CanJoinLocalHost() const {
	return sessionLocalPosix->CanJoinLocalHost();
}

// traffic is constructed from port, so port must stay declared before it in the class. The two
// lambdas capture this session and fetch the time and outgoing rate whenever they are called, not
// once at construction.
kuSessionLocalPosix::kuSessionLocalPosix() : traffic(port) {
	signInManager = std::make_unique<kuSignInManagerLocal>();
	saveGameManager = std::make_unique<kuSaveGameManagerLocal>();
	voiceChat = std::make_unique<kuVoiceChatMgrPosix>();
	lobbyToSessionCB = std::make_unique<kuLobbyToSessionCBLocal>(this);
	traffic.clock = [this] { return Now(); };
	traffic.outgoingRate = [this] { return GetActingGameStateLobby().GetTotalOutgoingRate(); };
}

kuSessionLocalPosix::~kuSessionLocalPosix() {
	// at exit the console variables may be gone: the lobbies free their backends as plain objects later
	port.Close();
}

void kuSessionLocalPosix::Initialize() {
	kuSessionLocal::Initialize();
	titleStorageVars.Set("MAX_PLAYERS_ALLOWED", "8");
	titleStorageLoaded = true;
	PlatformPump();
	partyLobby.Initialize(kuLobby::TYPE_PARTY, GetSessionCallbacks());
	gameLobby.Initialize(kuLobby::TYPE_GAME, GetSessionCallbacks());
	gameStateLobby.Initialize(kuLobby::TYPE_GAME_STATE, GetSessionCallbacks());
	achievementSystem = std::make_unique<kuAchievementSystemLocal>();
	// one player at one machine: the first device's user is signed in from the start, so the title
	// screen leaves PRESS_START on the first pump (its sign-in loads the profile and lists the saves)
	signInManager->SetDesiredLocalUsers(1, 1);
	signInManager->Pump();
}

void kuSessionLocalPosix::Shutdown() {
	if (net_verbose.GetBool()) {
		kuLib::Printf("NET: Shutdown\n");
	}
	kuSessionLocal::Shutdown();
	MoveToMainMenu();
	// the lobbies have gone back to idle at once; a bounded pump settles what they queued
	for (int i = 0; i < 100 && GetLocalState() != STATE_IDLE && GetLocalState() != STATE_PRESS_START; i++) {
		Pump();
	}
	// Released after the pumps, so it still exists while they run.
	achievementSystem.reset();
}

void kuSessionLocalPosix::InitializeSoundRelatedSystems() {
	if (voiceChat != nullptr) {
		voiceChat->Init(nullptr);
	}
}

void kuSessionLocalPosix::ShutdownSoundRelatedSystems() {
	if (voiceChat != nullptr) {
		voiceChat->Shutdown();
	}
}

bool kuSessionLocalPosix::ProcessInputEvent(const sysEvent_t* event) {
	return signInManager->ProcessInputEvent(event);
}

// Once the port is open this returns at once, so canJoinLocalHost keeps the answer from the
// attempt that succeeded: false for net_port, true for the fallback. If both attempts fail, the
// flag is left unchanged, nothing is reported, and the next call tries again while the port is not
// open.
void kuSessionLocalPosix::EnsurePort() {
	if (port.IsOpen()) {
		return;
	}
	if (port.InitPort(net_port.GetInteger(), false)) {
		canJoinLocalHost = false;
		return;
	}
	if (port.InitPort(-1, false)) {
		canJoinLocalHost = true;
	}
}

kuNetSessionPort& kuSessionLocalPosix::GetPort() {
	EnsurePort();
	return port;
}

bool kuSessionLocalPosix::CanJoinLocalHost() {
	// The flag is settled by opening the port, so asking before that would give the initial false
	// even on a second instance.
	EnsurePort();
	return canJoinLocalHost;
}

void kuSessionLocalPosix::HandlePackets() {
	// Receiving does not open the port; that is left to sending, creating a backend or listing
	// servers, among others.
	if (!port.IsOpen()) {
		return;
	}
	traffic.HandlePackets([this](int lobbyType, const lobbyAddress_t& from, kuBitMsg& msg, int sessionID) {
		// Lobby types from traffic are one higher than the session's: 1 looks up lobby type 0, and
		// 3 looks up type 2. A packet whose type yields no lobby is ignored.
		kuLobby* lobby = GetLobbyFromType(lobbyType - 1);
		if (lobby != nullptr) {
			lobbyAddress_t address = from;
			lobby->HandlePacket(address, msg, (uint16_t)sessionID);
		}
	});
}

void kuSessionLocalPosix::SendRawPacket(const lobbyAddress_t& to, const void* data, int size, bool dedicated) {
	EnsurePort();
	traffic.SendRawPacket(to, data, size, dedicated);
}

void kuSessionLocalPosix::DropQueuedPackets() {
	// what waits in the queues belonged to the connections just closed
	uint8_t buffer[kuSessionTraffic::MAX_PACKET_SIZE];
	lobbyAddress_t from;
	int size = 0;
	bool dedicated = false;
	while (traffic.ReadRawPacketFromQueue(0x7fffffff, from, buffer, size, dedicated, sizeof(buffer))) {
	}
	// The send queue is emptied by ticking it, not by reading it out. The port is checked after
	// each tick, so a closed port ends the loop after one tick even with packets still queued.
	while (!traffic.sendQueue.IsEmpty()) {
		traffic.TickSendQueue();
		if (!port.IsOpen()) {
			break;
		}
	}
}

void kuSessionLocalPosix::PumpLobbies() {
	for (kuLobbyBackend* backend : lobbyBackends) {
		if (backend != nullptr) {
			backend->Pump();
		}
	}
}

// Shared first step of hosting, finding and joining. The port is opened first because its number
// is handed to the backend, and the range check protects the three-element slot array. The slot
// and the caller hold the same pointer, which stays valid until DestroyLobbyBackend; a null result
// means the type was out of range.
kuLobbyBackend* kuSessionLocalPosix::NewBackend(int lobbyType) {
	EnsurePort();
	if (lobbyType < 0 || lobbyType >= 3) {
		return nullptr;
	}
	kuLobbyBackendDirect* backend = new kuLobbyBackendDirect(lobbyToSessionCB.get(), port.GetPort());
	backend->SetLobbyType((kuLobbyBackend::lobbyBackendType_t)lobbyType);
	lobbyBackends[lobbyType] = backend;
	return backend;
}

kuLobbyBackend* kuSessionLocalPosix::CreateLobbyBackend(const kuMatchParameters& p, float skillLevel, int lobbyType) {
	kuLobbyBackend* backend = NewBackend(lobbyType);
	if (backend != nullptr) {
		backend->StartHosting(p, skillLevel, (kuLobbyBackend::lobbyBackendType_t)lobbyType);
	}
	return backend;
}

kuLobbyBackend* kuSessionLocalPosix::FindLobbyBackend(const kuMatchParameters& p, int numPartyUsers, float skillLevel,
                                                      int lobbyType) {
	kuLobbyBackend* backend = NewBackend(lobbyType);
	if (backend != nullptr) {
		backend->StartFinding(p, numPartyUsers, skillLevel);
	}
	return backend;
}

kuLobbyBackend* kuSessionLocalPosix::JoinFromConnectInfo(const lobbyConnectInfo_t& connectInfo, int lobbyType) {
	kuLobbyBackend* backend = NewBackend(lobbyType);
	if (backend != nullptr) {
		backend->JoinFromConnectInfo(connectInfo);
	}
	return backend;
}

void kuSessionLocalPosix::DestroyLobbyBackend(kuLobbyBackend* backend) {
	if (backend == nullptr) {
		return;
	}
	const int type = backend->GetLobbyType();
	// The slot is cleared only if it still holds this backend, so destroying an older one leaves a
	// newer one of the same type registered. Clearing comes before the delete, so PumpLobbies and
	// GetLobbyBackend cannot reach freed memory through the slot.
	if (type >= 0 && type < 3 && lobbyBackends[type] == backend) {
		lobbyBackends[type] = nullptr;
	}
	backend->Shutdown();
	delete backend;
}

void kuSessionLocalPosix::HandleServerQueryRequest(const lobbyAddress_t& remoteAddr, kuBitMsg&, int) {
	if (net_verbose.GetBool()) {
		kuLib::Printf("HandleServerQueryRequest from %s\n", remoteAddr.ToString());
	}
}

void kuSessionLocalPosix::HandleServerQueryAck(const lobbyAddress_t& remoteAddr, kuBitMsg&) {
	if (net_verbose.GetBool()) {
		kuLib::Printf("HandleServerQueryAck from %s\n", remoteAddr.ToString());
	}
}

void kuSessionLocalPosix::Connect(const char* address) {
	Cancel();
	// Joining needs a local user, so device 0 is registered when no usable one is present.
	if (signInManager->GetNumLocalUsers() == 0 || signInManager->GetLocalUserByIndex(0) == nullptr) {
		signInManager->RegisterLocalUser(0);
	}
	lobbyConnectInfo_t info;
	// Cancel has already run by now, so a bad address ends the attempt without restoring what was
	// cancelled.
	if (!Sys_StringToNetAdr(address, &info.netAddr, true)) {
		kuLib::Printf("Bad server address: %s\n", address);
		return;
	}
	if (info.netAddr.port == 0) {
		info.netAddr.port = 27015;
	}
	ConnectAndMoveToLobby(partyLobby, info, false);
}

namespace {

kuSessionLocalPosix sessionLocalPosix;

void Connect_f(const kuCmdArgs& args) {
	if (args.Argc() < 2) {
		kuLib::Printf("Usage: Connect to IP. Use IP:Port to specify port (e.g. 10.0.0.1:1234) \n");
		return;
	}
	sessionLocalPosix.Connect(args.Argv(1));
}

kuCommandLink connectLink("connect", Connect_f, "Connect to the specified IP");

}  // namespace

kuSession* session = &sessionLocalPosix;
// Objects in one source file are initialized from top to bottom, so this must stay below
// sessionLocalPosix, whose constructor creates the callback object.
kuLobbyToSessionCB* lobbyToSessionCB = &sessionLocalPosix.GetLobbyToSessionCB();

void kuSessionLocalPosix::ListServers(const kuCallback&) {
	EnsurePort();
	kuSessionTraffic::ListServersCommon(partyLobby);
}
