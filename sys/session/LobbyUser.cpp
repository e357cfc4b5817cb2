/*
 * Keeps one lobby user's record and turns it to and from the message form peers exchange. The
 * write and read methods must agree on field order and widths, because nothing in the message
 * marks where a field starts. The identity has its own pair, which the record's pair calls.
 * UpdateClientMutableData pulls console settings into the record and tells the caller whether
 * anything changed.
 */
#include "sys/session/LobbyUser.h"

#include <cstring>

#include "kulib/BitMsg.h"
#include "kulib/CVar.h"

namespace {

int Clamp(int value, int high) {
	return value < 0 ? 0 : (value > high ? high : value);
}

}  // namespace

void lobbyUserID_t::WriteToMsg(kuBitMsg& msg) const {
	msg.WriteLong((int)localUserHandle);
	msg.WriteByte(lobbyType);
}

void lobbyUserID_t::ReadFromMsg(kuBitMsg& msg) {
	localUserHandle = (localUserHandle_t)msg.ReadLong();
	lobbyType = (uint8_t)msg.ReadByte();
}

void lobbyUserID_t::Serialize(kuSerializer& ser) {
	ser.Serialize(localUserHandle);
	ser.Serialize(lobbyType);
}

void lobbyUser_t::SetGamerTag(const char* name) {
	// strnlen stops at 64, so the terminator lands at index 64 at the latest, the last byte of the
	// 65-byte array.
	const size_t length = name != nullptr ? strnlen(name, MAX_GAMERTAG) : 0;
	memcpy(gamertag, name, length);
	gamertag[length] = '\0';
}

void lobbyUser_t::WriteToMsg(kuBitMsg& msg) const {
	address.WriteToMsg(msg);
	lobbyUserID.WriteToMsg(msg);
	msg.WriteLong(peerIndex);
	msg.WriteShort((int16_t)(pingMs & 0xffff));
	msg.WriteLong((int)partyToken);
	msg.WriteString(gamertag, MAX_GAMERTAG + 1, false);
	// a skin index from the console or a team out of range must not break the record
	msg.WriteBits(Clamp(selectedSkin, MAX_SKIN), 4);
	msg.WriteBits(Clamp(team, MAX_TEAM), 2);
	msg.WriteBool(weaponAutoSwitch);
	msg.WriteBool(weaponAutoReload);
}

// After false the record may be half filled, so callers drop it.
bool lobbyUser_t::ReadFromMsg(kuBitMsg& msg) {
	*this = lobbyUser_t();
	address.ReadFromMsg(msg);
	lobbyUserID.ReadFromMsg(msg);
	peerIndex = msg.ReadLong();
	pingMs = msg.ReadShort();
	partyToken = (uint32_t)msg.ReadLong();
	msg.ReadString(gamertag, sizeof(gamertag));
	selectedSkin = msg.ReadBits(4);
	team = msg.ReadBits(2);
	weaponAutoSwitch = msg.ReadBool();
	weaponAutoReload = msg.ReadBool();
	return !msg.IsReadOverflowed();
}

bool lobbyUser_t::UpdateClientMutableData(kuLocalUser* localUser) {
	bool changed = false;
	if (localUser != nullptr && localUser->GetProfile() != nullptr && level != 0) {
		level = 0;
		changed = true;
	}
	const int skin = kuLib::cvarSystem != nullptr ? kuLib::cvarSystem->GetCVarInteger("ui_skinIndex") : 0;
	const bool autoSwitch = kuLib::cvarSystem != nullptr && kuLib::cvarSystem->GetCVarInteger("ui_autoSwitch") != 0;
	const bool autoReload = kuLib::cvarSystem != nullptr && kuLib::cvarSystem->GetCVarInteger("ui_autoReload") != 0;
	// The comparison has to come before the assignments below, or old and new would already be
	// equal.
	changed = changed || skin != selectedSkin || autoSwitch != weaponAutoSwitch || autoReload != weaponAutoReload;
	selectedSkin = skin;
	weaponAutoSwitch = autoSwitch;
	weaponAutoReload = autoReload;
	return changed;
}
