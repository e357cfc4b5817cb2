// The real engine with a counting game in place of the game module, run as a
// process by its test: "ticks <frames>" prints the game time each tick's
// command carries; "fail <frames>" raises an error in the fourth tick and
// prints whether the map was left; "mouse <frames>" opens the console before
// every other frame and prints whether the frame let the mouse go; "prints
// <frames>" prints and warns in every tick. Further arguments are the command
// line.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "framework/CommonLocal.h"
#include "framework/console/Console.h"
#include "game/Game.h"
#include "sys/Session.h"
#include "sys/posix/PosixLocal.h"

namespace {

// Counts ticks and records the game time each tick's command carries.
class CountingGame : public kuGame {
public:
	std::vector<int> tickTimes;
	int failAtTick = -1;
	bool printTicks = false;

	void Init() override {}
	void Shutdown() override {}
	void Leaderboards_Init() override {}
	void Leaderboards_Shutdown() override {}
	void RunFrame(kuUserCmdMgr& cmdMgr, gameReturn_t& ret) override {
		if ((int)tickTimes.size() == failAtTick) {
			failAtTick = -1;
			common->Error("trouble in tick %d", (int)tickTimes.size());
		}
		if (printTicks) {
			common->Printf("tick print %d\n", (int)tickTimes.size() + 1);
			common->Warning("tick warning %d", (int)tickTimes.size() + 1);
		}
		const int next = cmdMgr.readFrame[0] + 1;
		if (next < cmdMgr.writeFrame[0]) {
			cmdMgr.readFrame[0] = next;
			tickTimes.push_back(cmdMgr.cmdBuffer[next % USERCMD_RING][0].clientGameMs);
		}
		ret.sessionCommand[0] = '\0';
		ret.syncNextGameFrame = false;
	}
	void ClientRunFrame(kuUserCmdMgr& cmdMgr, bool last, gameReturn_t& ret) override { RunFrame(cmdMgr, ret); }
	bool Draw(int clientNum) override { return true; }
	bool IsInGame() const override { return true; }
	bool InhibitControls() override { return false; }
	int GetLocalClientNum() const override { return 0; }
	int GetServerGameTimeMs() const override { return 0; }
	int GetSSEndTime() const override { return 0; }
	void Shell_CreateMenu(bool inGame) override {}
	void Shell_Show(bool show) override {}
	bool Shell_IsActive() const override { return false; }
	void Shell_SyncWithSession() override {}
	void Shell_ClosePause() override {}
	void Shell_Cleanup() override {}
	void CacheDictionaryMedia(const kuDict*) override {}
};

// A session that is in a match, so that a loaded map keeps running.
class InGameSession : public kuSession {
public:
	kuSession* real = nullptr;
	sessionState_t GetState() const override { return SESSION_INGAME; }
	bool IsSystemUIShowing() const override { return false; }
	void UpdateSignInManager() override {}
	void MoveToPressStart() override {}
	kuSignInManagerBase& GetSignInManager() override { return real->GetSignInManager(); }
	kuLobbyBase* GetGameLobbyBase() override { return real->GetGameLobbyBase(); }
	void EndMatch(bool premature) override {}
	void QuitMatch() override {}
};

CountingGame countingGame;
InGameSession inGameSession;

}  // namespace

int main(int argc, char** argv) {
	if (argc < 3) {
		fprintf(stderr, "usage: %s ticks|fail|mouse|prints frames [command line words]\n", argv[0]);
		return 2;
	}
	const bool fail = strcmp(argv[1], "fail") == 0;
	const bool mouse = strcmp(argv[1], "mouse") == 0;
	const int frames = atoi(argv[2]);
	// the frame count stands where the program name would
	Sys_SetCommandLine(argc - 2, argv + 2);
	// the words as given, as the engine program passes them
	common->Init(argc - 3, argv + 3, nullptr);
	inGameSession.real = session;
	session = &inGameSession;
	game = &countingGame;
	commonLocal.mapLoaded = true;
	if (fail) {
		countingGame.failAtTick = 3;
	}
	countingGame.printTicks = strcmp(argv[1], "prints") == 0;
	for (int i = 0; i < frames; i++) {
		if (mouse) {
			if (i % 2 == 0) {
				console->Open();
			} else {
				console->Close();
			}
		}
		common->Frame();
		if (mouse) {
			printf("console %d released %d\n", i % 2 == 0 ? 1 : 0, kuPosix::MouseReleaseRequested() ? 1 : 0);
		}
		if (fail && !commonLocal.mapLoaded) {
			printf("left the map after frame %d, error state %d\n", i + 1, commonLocal.errorState);
			break;
		}
	}
	// frames go on after an error
	common->Frame();
	commonLocal.gameThread.WaitForThread();
	for (int t : countingGame.tickTimes) {
		printf("tick %d\n", t);
	}
	printf("last game frame %d\n", commonLocal.GetGameFrame());
	fflush(stdout);
	game = nullptr;
	session = inGameSession.real;
	common->Quit();
}
