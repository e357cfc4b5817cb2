#ifndef FRAMEWORK_PLAYERPROFILE_H
#define FRAMEWORK_PLAYERPROFILE_H

// The per-user record that survives between runs: archived console
// variables, key bindings, controller layout and handedness, 128 achievement
// bits and 200 statistics, with its serialised form (the content of
// "profile.bin"). The profile manager of the user services stores and loads
// it and drives `state` and `requestedState`.
//
// Serialize touches only the record, so it may run on the saving thread: the
// variables and bindings are copied into the record by PrepareForSave and put
// back by ApplyLoadedSettings, both on the main thread.

#include <cstdint>

#include "framework/console/KeyInput.h"
#include "kulib/Dict.h"
#include "kulib/Str.h"

class kuSerializer;

class kuPlayerProfile {
public:
	enum state_t { IDLE = 0, SAVING = 1, LOADING = 2, SAVE_REQUESTED = 3, LOAD_REQUESTED = 4, ERR = 5 };

	static const int MAX_PLAYER_PROFILE_STATS = 200;
	static const int MAX_ACHIEVEMENTS = 128;
	static const uint32_t FRAMEWORK_PROFILE_VER = 0x56330A00;
	// Serialised bytes, and the whole file with its checksum.
	static const int MAX_PROFILE_SIZE = 1023992;
	static const int MAX_PROFILE_FILE_SIZE = 1024000;

	kuPlayerProfile();
	virtual ~kuPlayerProfile() {}

	// The record of local input device deviceIndex (0 .. 3) with its settings reset; null for another index.
	static kuPlayerProfile* CreatePlayerProfile(int deviceIndex);

	// Stats, achievements, layout and handedness back to 0; not marked dirty.
	void SetDefaults();

	// Writes or reads the serialised form. Reading changes nothing unless the whole form is sound: false for
	// a wrong magic, a stats count above 200 or a message that ends early.
	bool Serialize(kuSerializer& ser);
	// Main thread, before a save: runs the default configuration when the bindings are not yet the
	// profile's own, and copies the archived variables and every binding into the record.
	void PrepareForSave();
	// Main thread, after a load: sets the archived variables the record holds (never the machine's own
	// "r_fullscreen", "r_vidMode", "r_multisamples" and "com_engineHz"), lets the command line win, runs
	// the configuration and restores the bindings.
	void ApplyLoadedSettings();

	void StatSetInt(int index, int value);
	void StatSetFloat(int index, float value);
	int StatGetInt(int index) const;
	float StatGetFloat(int index) const;

	// Indices above 127 are ignored.
	void SetAchievement(int n);
	void ClearAchievement(int n);
	bool GetAchievement(int n) const;

	// Ask the profile manager for a save or a load on its next pump.
	void SaveSettings(bool forceDirty);
	void LoadSettings();

	// Runs "default.cfg" and the pad layout unless the bindings are the profile's own (or forceDefault),
	// then the handedness file; unless keepModified the archived variables do not count as changed by it.
	void ExecConfig(bool keepModified = false, bool forceDefault = false);
	void SetConfig(int config, bool keepModified);
	int GetConfig() const { return controllerLayout; }
	void SetLeftyFlip(bool lf);
	bool GetLeftyFlip() const { return leftyFlip; }
	void RestoreDefault();

	int GetState() const { return state; }
	void SetState(int s) { state = s; }
	int GetRequestedState() const { return requestedState; }
	void SetRequestedState(int s) { requestedState = s; }
	bool IsDirty() const { return dirty; }
	void SetDirty(bool d) { dirty = d; }
	int GetDeviceNumForProfile() const { return inputDevice; }
	bool HasCustomBindings() const { return customBindings; }
	// The variables and bindings as last prepared or read.
	const kuDict& GetCVarDict() const { return cvarDict; }
	const kuStr& GetStoredBinding(int key) const { return bindings[key]; }

private:
	void ResetSettings();
	// The exec lines of the configuration files: the defaults and the pad layout when asked, then the hand.
	kuStr ConfigText(bool withDefaults) const;
	// Runs configuration text at once; unless keepModified, what it sets does not count as a changed configuration.
	void ExecText(const kuStr& text, bool keepModified);

	int state = IDLE;
	int requestedState = IDLE;
	int inputDevice = -1;
	uint64_t achievements[2] = {0, 0};
	int extraValue = 0;
	int controllerLayout = 0;
	bool customBindings = false;
	bool leftyFlip = false;
	bool dirty = false;
	int numStats = MAX_PLAYER_PROFILE_STATS;
	uint32_t stats[MAX_PLAYER_PROFILE_STATS] = {};

	kuDict cvarDict;
	kuStr bindings[K_LAST_KEY];
};

class kuPlayerProfileLocal : public kuPlayerProfile {};

#endif
