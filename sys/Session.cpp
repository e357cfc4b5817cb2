// The session without networking: always idle, hosting its own empty game
// lobby, with the local users the engine core signs in.

#include "sys/Session.h"

#include <vector>

namespace {

class kuLocalUserLocal : public kuLocalUser {
public:
	explicit kuLocalUserLocal(int device) : inputDevice(device) {}
	int GetInputDevice() const override { return inputDevice; }

private:
	int inputDevice;
};

class kuSignInManagerLocal : public kuSignInManagerBase {
public:
	~kuSignInManagerLocal() override { RemoveAllLocalUsers(); }
	int GetNumLocalUsers() const override { return (int)users.size(); }
	kuLocalUser* GetLocalUserByIndex(int index) override {
		return index >= 0 && index < (int)users.size() ? users[index] : nullptr;
	}
	void RegisterLocalUser(int inputDevice) override {
		for (kuLocalUser* user : users) {
			if (user->GetInputDevice() == inputDevice) {
				return;
			}
		}
		users.push_back(new kuLocalUserLocal(inputDevice));
	}
	void RemoveAllLocalUsers() override {
		for (kuLocalUser* user : users) {
			delete user;
		}
		users.clear();
	}

private:
	std::vector<kuLocalUser*> users;
};

class kuLobbyLocal : public kuLobbyBase {
public:
	bool IsHost() const override { return true; }
	const kuMatchParameters& GetMatchParms() const override { return matchParms; }

private:
	kuMatchParameters matchParms;
};

class kuSessionLocal : public kuSession {
public:
	sessionState_t GetState() const override { return state; }
	bool IsSystemUIShowing() const override { return false; }
	void UpdateSignInManager() override {}
	void MoveToPressStart() override { state = SESSION_PRESS_START; }
	kuSignInManagerBase& GetSignInManager() override { return signInManager; }
	kuLobbyBase* GetGameLobbyBase() override { return &gameLobby; }
	void EndMatch(bool premature) override { state = SESSION_IDLE; }
	void QuitMatch() override { state = SESSION_IDLE; }

private:
	sessionState_t state = SESSION_IDLE;
	kuSignInManagerLocal signInManager;
	kuLobbyLocal gameLobby;
};

kuSessionLocal sessionLocal;

}  // namespace

kuSession* session = &sessionLocal;
