// The entity's share of network play: binding, colour and GUI state in
// snapshots, and the entity events sent to clients or to the host.

#include "framework/Common.h"
#include "framework/decls/DeclManager.h"
#include "game/Entity.h"
#include "game/Game_local.h"
#include "kulib/BitMsg.h"
#include "sys/Session.h"
#include "ui/UserInterface.h"

namespace {

// From the low end, the field holds the master's entity number, one orientation bit, two bits for
// the kind of bind and nine bits for a joint or body number. Writer and reader share these shifts
// and must change together.
const int BIND_BITS = GENTITYNUM_BITS + 3 + 9;
const int BIND_KIND_SHIFT = GENTITYNUM_BITS + 1;
const int BIND_NUMBER_SHIFT = GENTITYNUM_BITS + 3;
const int BIND_NUMBER_MASK = (1 << 9) - 1;
const int BIND_KIND_JOINT = 1;
const int BIND_KIND_BODY = 2;

// A start-sound event this much older than the client's clock is no longer worth playing.
const int STALE_SOUND_MS = 1000;

kuLobbyBase* ActingLobby() {
	return session != nullptr ? session->GetActingGameStateLobbyBase() : nullptr;
}

// The event as it travels: spawn identifier, number, time, size and the event's own bytes.
void WriteEventMessage(kuBitMsg& out, const kuEntity* ent, int eventId, int time, const kuBitMsg* msg) {
	const int size = msg != nullptr ? msg->GetSize() : 0;
	// The fixed part takes 4 + 1 + 4 + 1 = 10 bytes, which fits in the 16 bytes that both senders
	// reserve beyond MAX_EVENT_PARAM_SIZE. The event number has one byte, so it must lie in 0 to
	// 255.
	out.WriteBits(gameLocal.GetSpawnId(ent), 32);
	out.WriteByte(eventId);
	out.WriteBits(time, 32);
	out.WriteByte(size);
	if (size > 0) {
		out.WriteData(msg->GetReadData(), size);
	}
}

// Refuses what would not fit the 8-bit size field and the game's saved-event record.
bool EventFits(const kuEntity* ent, int eventId, const kuBitMsg* msg) {
	const int size = msg != nullptr ? msg->GetSize() : 0;
	if (size > MAX_EVENT_PARAM_SIZE) {
		gameLocal.Warning("kuEntity::ServerSendEvent: event %d for '%s' carries %d bytes, more than %d", eventId,
		                  ent->GetName(), size, MAX_EVENT_PARAM_SIZE);
		return false;
	}
	return true;
}

}  // namespace

// ---- snapshot fields

void kuEntity::WriteBindToSnapshot(kuBitMsg& msg) const {
	// ENTITYNUM_NONE stands for "not bound", and the same number of bits is written either way, so
	// the fields after it keep their place. A kind of zero means a bind to the master as a whole.
	// A joint takes precedence over a body. Joint 5 with orientation sets the orientation bit,
	// kind 1 and number 5.
	int bindInfo = ENTITYNUM_NONE;
	if (bindMaster != nullptr) {
		bindInfo = bindMaster->entityNumber & (MAX_GENTITIES - 1);
		bindInfo |= (flags.bindOrientated ? 1 : 0) << GENTITYNUM_BITS;
		if (bindJoint != -1) {
			bindInfo |= BIND_KIND_JOINT << BIND_KIND_SHIFT;
			bindInfo |= (bindJoint & BIND_NUMBER_MASK) << BIND_NUMBER_SHIFT;
		} else if (bindBody != -1) {
			bindInfo |= BIND_KIND_BODY << BIND_KIND_SHIFT;
			bindInfo |= (bindBody & BIND_NUMBER_MASK) << BIND_NUMBER_SHIFT;
		}
	}
	msg.WriteBits(bindInfo, BIND_BITS);
}

void kuEntity::ReadBindFromSnapshot(const kuBitMsg& message) {
	// Reading moves the message's own read position on, which the next field's reader depends on.
	// That is why the const is cast away here instead of working on a copy.
	kuBitMsg& msg = const_cast<kuBitMsg&>(message);
	const int bindInfo = msg.ReadBits(BIND_BITS);
	// A message that ends too early leaves the current bind untouched, because nothing is decoded
	// until this check has passed.
	if (msg.IsReadOverflowed()) {
		return;
	}
	const int masterNum = bindInfo & (MAX_GENTITIES - 1);
	if (masterNum == ENTITYNUM_NONE) {
		if (bindMaster != nullptr) {
			Unbind();
		}
		return;
	}
	kuEntity* master = gameLocal.entities[masterNum];
	// the host never binds an entity to itself or into a loop: such a field is damaged, and would stop the
	// map or send the team walks round for ever
	if (master == this || (master != nullptr && master->IsBoundTo(this))) {
		return;
	}
	if (!InitBind(master)) {
		return;
	}
	// The joint, body, master and orientation are all in place before FinishBind runs. They are
	// set only after InitBind has accepted the master, so a refusal does not overwrite them.
	PreBind();
	const int kind = (bindInfo >> BIND_KIND_SHIFT) & 3;
	const int number = (bindInfo >> BIND_NUMBER_SHIFT) & BIND_NUMBER_MASK;
	bindJoint = kind == BIND_KIND_JOINT ? number : -1;
	bindBody = kind == BIND_KIND_BODY ? number : -1;
	bindMaster = master;
	flags.bindOrientated = ((bindInfo >> GENTITYNUM_BITS) & 1) != 0;
	FinishBind();
	PostBind();
}

void kuEntity::WriteColorToSnapshot(kuBitMsg& msg) const {
	const kuVec4 color(renderEntity.materialParms[SHADERPARM_RED], renderEntity.materialParms[SHADERPARM_GREEN],
	                   renderEntity.materialParms[SHADERPARM_BLUE], renderEntity.materialParms[SHADERPARM_ALPHA]);
	msg.WriteBits(static_cast<int>(PackColor(color)), 32);
}

void kuEntity::ReadColorFromSnapshot(const kuBitMsg& message) {
	kuBitMsg& msg = const_cast<kuBitMsg&>(message);
	// All four channels travel in a single 32-bit value. Either all of them are replaced or, on a
	// short message, none.
	const int packed = msg.ReadBits(32);
	if (msg.IsReadOverflowed()) {
		return;
	}
	kuVec4 color;
	UnpackColor(static_cast<dword>(packed), color);
	renderEntity.materialParms[SHADERPARM_RED] = color.x;
	renderEntity.materialParms[SHADERPARM_GREEN] = color.y;
	renderEntity.materialParms[SHADERPARM_BLUE] = color.z;
	renderEntity.materialParms[SHADERPARM_ALPHA] = color.w;
}

void kuEntity::WriteGUIToSnapshot(kuBitMsg& msg) const {
	const kuUserInterface* gui = renderEntity.guis[0];
	// An entity without a screen still writes a zero, since the reader takes 8 bits whether or not
	// it has a screen. Only states 0 to 255 arrive unchanged: 257 would be read as 1.
	const int state = gui != nullptr ? gui->GetStateInt("networkState") : 0;
	msg.WriteBits(state & 0xff, 8);
}

void kuEntity::ReadGUIFromSnapshot(const kuBitMsg& message) {
	kuBitMsg& msg = const_cast<kuBitMsg&>(message);
	const int state = msg.ReadBits(8);
	if (msg.IsReadOverflowed()) {
		return;
	}
	kuUserInterface* gui = renderEntity.guis[0];
	// mpGUIState remembers the last state applied, so a repeated snapshot does not raise the event
	// again. It is left alone while there is no screen, which lets a later snapshot still deliver
	// the state once one exists.
	if (gui != nullptr && state != mpGUIState) {
		mpGUIState = state;
		gui->SetStateInt("networkState", state);
		gui->HandleNamedEvent("networkState");
	}
}

void kuEntity::FlagNewSnapshot() {
	// The count stops at 2, so callers can tell none, one, and two or more snapshots apart.
	if (newSnapshotState < 2) {
		newSnapshotState++;
	}
}

void kuEntity::ReadFromSnapshot_Ex(const kuBitMsg& msg) {
	// The count goes up before the read, so ReadFromSnapshot sees 1 during the first one.
	snapshotReadCount++;
	ReadFromSnapshot(msg);
}

// ---- events

void kuEntity::ServerSendEvent(int eventId, const kuBitMsg* msg, bool saveEvent, int) const {
	ServerSendEvent(eventId, msg, saveEvent, lobbyUserID_t());
}

// Sends the event to the lobby's peers and, on request, saves it. Saving does not depend on a
// lobby being present or on who was excluded.
void kuEntity::ServerSendEvent(int eventId, const kuBitMsg* msg, bool saveEvent, const lobbyUserID_t& excluded) const {
	if (!common->IsServer() || !gameLocal.newFrame || !EventFits(this, eventId, msg)) {
		return;
	}
	byte buffer[MAX_EVENT_PARAM_SIZE + 16];
	kuBitMsg out;
	out.InitWrite(buffer, sizeof(buffer));
	WriteEventMessage(out, this, eventId, gameLocal.time, msg);
	if (kuLobbyBase* lobby = ActingLobby()) {
		int mask = 0xff;
		if (excluded.IsValid()) {
			// every peer's bit but the excluded user's
			const int peer = lobby->PeerIndexFromLobbyUser(excluded);
			// The mask has eight bits, so a peer index outside 0 to 7 excludes nobody, and the
			// check also keeps the shift in range. Peer 2 gives 0xff & ~4 = 0xfb.
			if (peer >= 0 && peer < 8) {
				mask = 0xff & ~(1 << peer);
			}
		}
		lobby->SendReliable(GAME_RELIABLE_MESSAGE_EVENT, out, false, static_cast<uint8_t>(mask));
	}
	if (saveEvent) {
		gameLocal.SaveEntityNetworkEvent(this, eventId, msg);
	}
}

void kuEntity::ClientSendEvent(int eventId, const kuBitMsg* msg) const {
	if (!common->IsClient() || !gameLocal.newFrame || !EventFits(this, eventId, msg)) {
		return;
	}
	byte buffer[MAX_EVENT_PARAM_SIZE + 16];
	kuBitMsg out;
	out.InitWrite(buffer, sizeof(buffer));
	// The event is stamped with the server's game time instead of the client's own gameLocal.time.
	WriteEventMessage(out, this, eventId, gameLocal.GetServerGameTimeMs(), msg);
	if (kuLobbyBase* lobby = ActingLobby()) {
		lobby->SendReliableToHost(GAME_RELIABLE_MESSAGE_EVENT, out);
	}
}

// True means that the event number was recognised, even if the event was dropped as stale or
// malformed. False is kept for numbers not handled here. The message is copied, so the caller's
// read position does not move.
bool kuEntity::ClientReceiveEvent(int event, int time, const kuBitMsg& message) {
	kuBitMsg msg = message;
	switch (event) {
		case EVENT_STARTSOUNDSHADER: {
			// With the client's clock at 5000, an event stamped 3999 is dropped and one stamped
			// 4000 is still played.
			if (time < gameLocal.realClientTime - STALE_SOUND_MS) {
				common->DPrintf("ent 0x%x: start sound shader too old (%d ms)\n", entityNumber,
				                gameLocal.realClientTime - time);
				return true;
			}
			// The sender's index is mapped to this client's own sound declarations. The result is
			// range-checked before the lookup, together with the read of both fields.
			const int index = gameLocal.ClientRemapDecl(DECL_SOUND, msg.ReadBits(32));
			const int channel = msg.ReadByte();
			if (!msg.IsReadOverflowed() && index >= 0 && index < declManager->GetNumDecls(DECL_SOUND)) {
				StartSoundShader(declManager->SoundByIndex(index), channel, 0, false, nullptr);
			}
			return true;
		}
		case EVENT_STOPSOUNDSHADER: {
			const int channel = msg.ReadByte();
			if (!msg.IsReadOverflowed() && gameLocal.newFrame) {
				StopSound(channel, false);
			}
			return true;
		}
		default:
			return false;
	}
}
