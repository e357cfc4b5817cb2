#include "sys/ProfileMgr.h"

#include <vector>

#include "framework/Common.h"
#include "framework/CommonDialog.h"
#include "framework/PlayerProfile.h"
#include "framework/console/CVarSystem.h"
#include "framework/files/FileSystem.h"
#include "kulib/BitMsg.h"
#include "kulib/hashing/MD5.h"
#include "sys/SaveGameManager.h"
#include "sys/Session.h"

namespace {

const char* const PROFILE_FILENAME = "profile.bin";

}  // namespace

void kuProfileMgr::Init(kuLocalUser* u) {
	user = u;
	profile = nullptr;
}

kuPlayerProfile* kuProfileMgr::GetProfile() {
	if (profile == nullptr && user != nullptr) {
		profile = kuPlayerProfile::CreatePlayerProfile(user->GetInputDevice());
	}
	return profile;
}

int kuProfileMgr::SaveProfileFile(kuPlayerProfile& p) {
	std::vector<byte> buffer(kuPlayerProfile::MAX_PROFILE_FILE_SIZE);
	kuBitMsg msg;
	msg.InitWrite(buffer.data() + 4, kuPlayerProfile::MAX_PROFILE_SIZE);
	msg.SetAllowOverflow(true);
	kuSerializer ser(msg, true);
	p.Serialize(ser);
	if (msg.IsOverflowed()) {
		return SAVEGAME_E_PROFILE_TOO_BIG;
	}
	const uint32_t checksum = MD5_BlockChecksum(buffer.data() + 4, (uint64_t)msg.GetSize());
	buffer[0] = (byte)(checksum >> 24);
	buffer[1] = (byte)(checksum >> 16);
	buffer[2] = (byte)(checksum >> 8);
	buffer[3] = (byte)checksum;
	if (!kuSaveGameManagerLocal::WriteFileReplacing(PROFILE_FILENAME, buffer.data(), msg.GetSize() + 4)) {
		return SAVEGAME_E_UNKNOWN;
	}
	return SAVEGAME_E_NONE;
}

int kuProfileMgr::LoadProfileFile(kuPlayerProfile& p) {
	void* data = nullptr;
	const int length = fileSystem->ReadFile(PROFILE_FILENAME, &data);
	if (length < 0) {
		return SAVEGAME_E_FILE_NOT_FOUND;
	}
	int error = SAVEGAME_E_NONE;
	const byte* bytes = static_cast<const byte*>(data);
	if (length < 4 || length > kuPlayerProfile::MAX_PROFILE_FILE_SIZE) {
		error = SAVEGAME_E_CORRUPTED;
	} else {
		const uint32_t stored =
		    ((uint32_t)bytes[0] << 24) | ((uint32_t)bytes[1] << 16) | ((uint32_t)bytes[2] << 8) | bytes[3];
		const uint32_t checksum = MD5_BlockChecksum(bytes + 4, (uint64_t)(length - 4));
		if (checksum != stored) {
			common->Warning("Checksum: 0x%08x, originalChecksum: 0x%08x, size = %d", checksum, stored, length - 4);
			error = SAVEGAME_E_CORRUPTED;
		} else {
			kuBitMsg msg;
			msg.InitRead(bytes + 4, length - 4);
			kuSerializer ser(msg, false);
			if (!p.Serialize(ser)) {
				error = SAVEGAME_E_CORRUPTED;
			}
		}
	}
	fileSystem->FreeFile(data);
	return error;
}

void kuProfileMgr::FinishLoad(int error) {
	profile->SetState(kuPlayerProfile::IDLE);
	if (error == SAVEGAME_E_NONE) {
		// the variables, configuration and bindings change here, on the main thread
		profile->ApplyLoadedSettings();
	} else if (error & (SAVEGAME_E_FOLDER_NOT_FOUND | SAVEGAME_E_FILE_NOT_FOUND)) {
		profile->SaveSettings(true);
	} else if (error & SAVEGAME_E_CORRUPTED) {
		common->Warning("Profile corrupt, creating a new one...");
		profile->SetDefaults();
		profile->SaveSettings(true);
	} else {
		profile->SetState(kuPlayerProfile::ERR);
	}
}

void kuProfileMgr::Pump() {
	if (GetProfile() == nullptr) {
		return;
	}
	switch (profile->GetRequestedState()) {
		case kuPlayerProfile::SAVE_REQUESTED:
			if (!profile->IsDirty()) {
				return;  // stays pending until something changes
			}
			profile->SetRequestedState(kuPlayerProfile::IDLE);
			if (!cvarSystem->GetCVarBool("saveGame_enable")) {
				common->Warning("Skipping profile save because saveGame_enable = 0");
				return;
			}
			profile->SetDirty(false);
			profile->PrepareForSave();
			profile->SetState(kuPlayerProfile::SAVING);
			if (SaveProfileFile(*profile) != SAVEGAME_E_NONE) {
				if (kuCommonDialog* dialog = common->Dialog()) {
					dialog->AddDialog(GDM_PROFILE_SAVE_ERROR, DIALOG_CONTINUE, nullptr, nullptr, false,
					                  "kuProfileMgr::Pump", __LINE__);
				}
			}
			profile->SetState(kuPlayerProfile::IDLE);
			break;
		case kuPlayerProfile::LOAD_REQUESTED:
			profile->SetRequestedState(kuPlayerProfile::IDLE);
			profile->SetState(kuPlayerProfile::LOADING);
			FinishLoad(LoadProfileFile(*profile));
			break;
		default:
			break;
	}
}
