#ifndef SYS_PROFILEMGR_H
#define SYS_PROFILEMGR_H

// One local user's profile manager: makes the user's profile when first
// needed and turns its save and load requests into save-game processors that
// write or read "savegame/profile.bin" on the "Savegame" thread. The file is
// the worker's own checksum layer (while saveGame_checksum is on) around a
// 4-byte big-endian MD5 block checksum of the serialised profile and those
// bytes. A missing profile is written anew, a damaged one reset and saved.
// Main thread.

#include "sys/SaveGameProcessors.h"

class kuFile_Memory;
class kuLocalUser;
class kuPlayerProfile;

class kuSaveGameProcessorSaveProfile : public kuSaveGameProcessorSaveFiles {
public:
	const char* Name() const override { return "kuSaveGameProcessorSaveProfile"; }
	// Serialises the profile into a new "profile.bin" memory file; false when the save cannot start.
	bool InitSaveProfile(kuPlayerProfile* profile, const char* folder);

	kuFile_SaveGame* profileFile = nullptr;
	kuPlayerProfile* profile = nullptr;
};

class kuSaveGameProcessorLoadProfile : public kuSaveGameProcessorLoadFiles {
public:
	const char* Name() const override { return "kuSaveGameProcessorLoadProfile"; }
	bool InitLoadProfile(kuPlayerProfile* profile, const char* folder);

	kuFile_SaveGame* profileFile = nullptr;
	kuPlayerProfile* profile = nullptr;
};

class kuProfileMgr {
public:
	void Init(kuLocalUser* user);
	// Once a frame, from the local user.
	void Pump();
	// Null while the profile loads.
	kuPlayerProfile* GetProfile();

	void SaveSettingsAsync();
	void LoadSettingsAsync();
	void OnSaveSettingsCompleted(kuSaveLoadParms* parms);
	void OnLoadSettingsCompleted(kuSaveLoadParms* parms);

	// "profile.bin"'s own layer read into the profile: 0, SAVEGAME_E_FILE_NOT_FOUND for an empty file,
	// SAVEGAME_E_CORRUPTED for a short, oversized or damaged one or a stream the profile refuses.
	static int ReadProfileData(const kuFile_Memory& file, kuPlayerProfile& into);

	// The handle of the last command this manager started.
	int GetHandle() const { return handle; }

private:
	kuSaveGameProcessorSaveProfile saveGameProcessor;
	kuSaveGameProcessorLoadProfile loadGameProcessor;
	kuLocalUser* user = nullptr;
	kuPlayerProfile* profile = nullptr;
	int handle = 0;
	bool loading = false;  // the command in flight is a load

	// The profile, made on first use, whatever its state.
	kuPlayerProfile* MakeProfile();
	void FinishLoad(int errorCode);
};

#endif
