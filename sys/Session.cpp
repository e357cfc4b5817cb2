// The records the session shares with the rest of the engine: match
// parameters' wire form and the local users' statistics.

#include "sys/Session.h"

#include <algorithm>
#include <vector>

#include "framework/Common.h"
#include "framework/CommonDialog.h"
#include "framework/PlayerProfile.h"
#include "framework/console/CVarSystem.h"
#include "framework/files/File_SaveGame.h"
#include "kulib/BitMsg.h"
#include "sys/AchievementSystem.h"
#include "sys/SaveGameManager.h"
#include "sys/SaveGameProcessors.h"
#include "sys/SaveGameThread.h"
#include "sys/SignInManager.h"

bool kuMatchParameters::Serialize(kuSerializer& ser) {
	kuBitMsg& msg = ser.GetMsg();
	if (ser.IsWriting()) {
		ser.Serialize(gameMode);
		ser.Serialize(gameMap);
		ser.Serialize(reserved1);
		ser.Serialize(reserved2);
		ser.Serialize(numSlots);
		ser.Serialize(matchFlags);
		msg.WriteString(mapName.c_str(), -1, true);
		serverInfo.Serialize(ser);
		return !msg.IsOverflowed();
	}
	// a peer's record that ends early leaves this one as it was
	if (msg.IsReadOverflowed()) {
		return false;
	}
	kuMatchParameters read;
	ser.Serialize(read.gameMode);
	ser.Serialize(read.gameMap);
	ser.Serialize(read.reserved1);
	ser.Serialize(read.reserved2);
	ser.Serialize(read.numSlots);
	ser.Serialize(read.matchFlags);
	msg.ReadString(read.mapName);
	if (msg.IsReadOverflowed()) {
		return false;
	}
	// the dictionary's form, read here so that a short one refuses the whole record
	uint32_t count = 0;
	ser.SerializePacked(count);
	kuStr key;
	kuStr value;
	for (uint32_t i = 0; i < count; i++) {
		if (msg.GetRemainingReadBits() < 16) {
			return false;
		}
		msg.ReadString(key);
		msg.ReadString(value);
		if (msg.IsReadOverflowed()) {
			return false;
		}
		if (key.Length() > 0) {
			read.serverInfo.Set(key.c_str(), value.c_str());
		}
	}
	if (msg.IsReadOverflowed()) {
		return false;
	}
	*this = read;
	return true;
}

void kuLocalUser::SetStatInt(int stat, int value) {
	if (kuPlayerProfile* p = GetProfile()) {
		p->StatSetInt(stat, value);
	}
}

void kuLocalUser::SetStatFloat(int stat, float value) {
	if (kuPlayerProfile* p = GetProfile()) {
		p->StatSetFloat(stat, value);
	}
}

int kuLocalUser::GetStatInt(int stat) {
	kuPlayerProfile* p = GetProfile();
	return p != nullptr ? p->StatGetInt(stat) : 0;
}

float kuLocalUser::GetStatFloat(int stat) {
	kuPlayerProfile* p = GetProfile();
	return p != nullptr ? p->StatGetFloat(stat) : 0.0f;
}

const std::vector<kuSaveGameDetails>& kuSession::GetEnumeratedSavegames() const {
	static const std::vector<kuSaveGameDetails> none;
	return none;
}
