#ifndef SYS_SIGNINMANAGER_H
#define SYS_SIGNINMANAGER_H

// The local users of this machine: up to four, each registered for an input
// device under the name in ui_name (else the computer's name), with a handle
// made from its gamer tag and the clock, and a profile manager. Records stay
// in place; removing one moves the later users' names and devices down, while
// each record keeps its own handle, flags and profile manager. Main thread.

#include "kulib/Str.h"
#include "sys/ProfileMgr.h"
#include "sys/Session.h"

class kuLocalUserLocal : public kuLocalUser {
public:
	static const int MAX_GAMERTAG = 64;  // bytes, terminator included

	kuLocalUserLocal() { profileMgr.Init(this); }
	kuLocalUserLocal(const kuLocalUserLocal&) = delete;
	// Copies only the gamer tag and the input device.
	kuLocalUserLocal& operator=(const kuLocalUserLocal& other);

	// The tag is the name for number 1, else "name (number)", cut between characters to fit.
	void Init(int inputDevice, const char* name, int number);

	int GetInputDevice() const override { return inputDevice; }
	const char* GetGamerTag() const override { return gamertag.c_str(); }
	kuPlayerProfile* GetProfile() override { return profileMgr.GetProfile(); }
	void SaveProfileSettings() override;
	void LoadProfileSettings() override;
	// The profile manager, then the achievements once the profile is idle, then the platform.
	void Pump();

private:
	kuStrStatic<MAX_GAMERTAG> gamertag;
	int inputDevice = -1;
	kuProfileMgr profileMgr;
};

class kuSignInManagerLocal : public kuSignInManagerBase {
public:
	static const int MAX_LOCAL_USERS = 4;
	// UTF-8 characters of a name that are kept.
	static const int MAX_NAME_CHARACTERS = 16;

	~kuSignInManagerLocal() override;
	int GetNumLocalUsers() const override { return numLocalUsers; }
	kuLocalUser* GetLocalUserByIndex(int index) override {
		return index >= 0 && index < numLocalUsers ? &localUsers[index] : nullptr;
	}
	// A fifth user has no record: refused with a warning.
	void RegisterLocalUser(int inputDevice) override;
	void RemoveLocalUserByIndex(int index) override;
	// Signs out users beyond the wanted number, signs in devices while too few are signed in, then
	// pumps each user.
	void Pump() override;

	// The name a new user gets: ui_name, else the computer's name, cut to 16 UTF-8 characters.
	static kuStr DefaultUserName();

private:
	kuLocalUserLocal localUsers[MAX_LOCAL_USERS];

	// Only the session's own users are its to hear about.
	bool IsSessionSignInManager() const { return session != nullptr && &session->GetSignInManager() == this; }
	int numLocalUsers = 0;
};

#endif
