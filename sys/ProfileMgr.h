#ifndef SYS_PROFILEMGR_H
#define SYS_PROFILEMGR_H

// One local user's profile manager: makes the user's profile when first
// needed and, on its pump, finishes and starts the profile's save and load.
// "profile.bin" under the save path is the 4-byte big-endian MD5 block
// checksum of the serialised profile followed by those bytes. Least form:
// each operation runs at once on the main thread.

class kuLocalUser;
class kuPlayerProfile;

class kuProfileMgr {
public:
	void Init(kuLocalUser* user);
	// Main thread.
	void Pump();
	kuPlayerProfile* GetProfile();

	// The file operations alone; each returns the save-game error bits (0 when it worked).
	static int SaveProfileFile(kuPlayerProfile& profile);
	static int LoadProfileFile(kuPlayerProfile& profile);

private:
	void FinishLoad(int error);

	kuLocalUser* user = nullptr;
	kuPlayerProfile* profile = nullptr;
};

#endif
