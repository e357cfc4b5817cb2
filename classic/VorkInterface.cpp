// The engine's interface object: starting, running and stopping the classic
// instances, and the classicGame object through which the engine core calls it.

#include <cstdio>
#include <cstring>

#include "classic/VorkLib.h"
#include "classic/d_net.h"
#include "classic/d_vork.h"
#include "classic/g_game.h"
#include "classic/i_system.h"
#include "classic/m_menu.h"
#include "classic/z_zone.h"
#include "framework/ClassicGame.h"
#include "framework/console/UserCmdMgr.h"
#include "sys/Threading.h"

// Drives up to MAXPLAYERS classic instances through one cycle: Startup creates and initialises
// them, Frame polls each until its start-up finishes and then runs and draws it, and Shutdown
// frees them. Work is done on whichever instance VorkLib::SetPlayer has selected, so the methods
// loop over indexes and select before each step. In network play every index leads to instance 0,
// and its arguments must have been built by SetMultiplayerPlayers before Startup. The engine core
// reaches all this through the classicGame adapter at the end.
VorkInterface::VorkInterface() {
	numPlayers = 0;
	lastTicRun = 0;
	memset(instanceRunning, 0, sizeof(instanceRunning));
}

void VorkInterface::Startup(int players, bool networked) {
	I_RunEntry([&] {
		// Set before the first SetPlayer call, which reads it to decide whether indexes collapse
		// to 0.
		globalNetworking = networked;
		numPlayers = players;
		lastTicRun = 0;
		// Filled only while null, so a hook that is already installed stays in place.
		if (!VorkLib::Z_Malloc) {
			VorkLib::Z_Malloc = ::Z_Malloc;
		}
		// A local game with several players needs three leading arguments plus one address per
		// player: 2 players give 5, 4 players give 7, the full width of a dargv row. A single
		// player gets only the program name and therefore no -net.
		int localArgc = (networked || players == 1) ? 1 : players + 3;
		if (networked) {
			numPlayers = 1;
		} else if (players < 1) {
			numPlayers = 0;
			return;
		}
		if (numPlayers > MAXPLAYERS) {
			numPlayers = MAXPLAYERS;
		}
		if (localArgc > 7) {
			localArgc = 7;
		}
		for (int i = 0; i < numPlayers; i++) {
			VorkLib::SetPlayer(i);
			instanceRunning[i] = false;
			VorkLib::InitGlobals(nullptr);
			if (networked) {
				printf("Starting mulitplayer game, argv = ");
				for (int a = 0; a < mpArgc[0]; a++) {
					printf(" %s", mpArgVPtr[0][a]);
				}
				printf("\n");
				VorkLib::InitGame(mpArgc[i], mpArgVPtr[i]);
			} else {
				VorkLib::InitGame(localArgc, const_cast<char**>(dargv[i]));
			}
			// Clearing the flag after use means that only the first instance started acts on the
			// request, and a later Startup does not repeat it. The new-game request below works
			// the same way.
			if (VorkLib::skipToLoad) {
				G_LoadGame(VorkLib::loadGamePath);
				VorkLib::skipToLoad = false;
				M_ClearMenus();
			}
			if (VorkLib::skipToNew) {
				// chosenEpisode counts from 0 while this call gets a number from 1, so a choice of
				// 0 starts episode 1.
				G_DeferedInitNew(VorkLib::chosenSkill, VorkLib::chosenEpisode + 1, 1);
				VorkLib::skipToNew = false;
				M_ClearMenus();
			}
		}
		VorkLib::SetPlayer(-1);
	});
}

// The result is false until the lambda sets it. In network play a time not beyond lastTicRun is
// skipped and reported as true: after a frame at 10, another call with 10 does nothing and 11
// runs.
bool VorkInterface::Frame(int time, kuUserCmdMgr* userCmdMgr) {
	bool result = false;
	I_RunEntry([&] {
		if (globalNetworking && lastTicRun >= time) {
			printf("Skipping this frame becase it's not time to run a tic yet.\n");
			result = true;
			return;
		}
		bool allRunning = true;
		VorkLib::SetPlayer(0);
		VorkLib::PollNetwork();
		for (int i = 0; i < numPlayers; i++) {
			VorkLib::SetPlayer(i);
			if (!g) {
				continue;
			}
			I_SetTime(time);
			if (instanceRunning[i]) {
				if (g->wipeDone) {
					// While waitingForWipe is set, Tic is not called at all. If no tic ran the
					// thread yields, but the instance is still drawn.
					const bool ran = !waitingForWipe && VorkLib::Tic(userCmdMgr);
					if (!ran) {
						Sys_Yield();
					}
					VorkLib::Frame(0, 0);
				}
				// Tested after drawing, so a wipe flagged during that drawing gets its first step
				// in this same call.
				if (g->wipeActive) {
					VorkLib::Wipe();
					M_Drawer();
				}
			} else {
				instanceRunning[i] = VorkLib::Poll();
				// Set even when this poll completes the start-up, so Frame returns true at the
				// earliest on the following call.
				allRunning = false;
			}
		}
		VorkLib::SetPlayer(0);
		VorkLib::SendNetwork();
		VorkLib::RunSound();
		VorkLib::SetPlayer(-1);
		lastTicRun = time;
		result = allRunning;
	});
	return result;
}

void VorkInterface::Shutdown() {
	// runs also after a reported error: this is how the classic game is left
	I_RunEntry(
	    [&] {
		    // Every instance leaves its net game before the network is closed and before any block
		    // is freed, because D_QuitNetGame needs a selected instance.
		    for (int i = 0; i < MAXPLAYERS; i++) {
			    VorkLib::SetPlayer(i);
			    if (g) {
				    D_QuitNetGame();
			    }
		    }
		    I_ShutdownNetwork();
		    for (int i = 0; i < MAXPLAYERS; i++) {
			    VorkLib::SetPlayer(i);
			    VorkLib::Shutdown();
		    }
	    },
	    true);
	// an error while shutting down still leaves every instance freed
	for (int i = 0; i < MAXPLAYERS; i++) {
		// VorkLib::Shutdown returns at once when no block is selected, so instances freed above
		// are not freed twice.
		VorkLib::SetPlayer(i);
		VorkLib::Shutdown();
	}
	VorkLib::SetPlayer(-1);
	numPlayers = 0;
	lastTicRun = 0;
	memset(instanceRunning, 0, sizeof(instanceRunning));
	I_ClearError();
}

// Returns each existing instance to its title loop without freeing it. The netGame test comes
// before the flag is cleared, otherwise D_QuitNetGame would never run. With no instance at all,
// last stays -1 and none is selected.
static void QuitInstances(VorkInterface& self, bool shutdownNetwork) {
	int last = -1;
	for (int i = 0; i < MAXPLAYERS; i++) {
		VorkLib::SetPlayer(i);
		if (!g) {
			continue;
		}
		last = i;
		if (g->netGame) {
			D_QuitNetGame();
		}
		G_CheckDemoStatus();
		globalPauseTime = false;
		M_ClearMenus();
		g->userGame = 0;
		g->netGame = 0;
		// Back to 0 so that a networked Frame accepts any positive time again, even one below the
		// old value.
		self.lastTicRun = 0;
		D_StartTitle();
	}
	if (shutdownNetwork) {
		I_ShutdownNetwork();
	}
	VorkLib::SetPlayer(last);
}

void VorkInterface::QuitCurrentGame() {
	QuitInstances(*this, true);
}

void VorkInterface::EndDMGame() {
	QuitInstances(*this, false);
}

int VorkInterface::CurrentPlayer() const {
	return VorkLib::GetPlayer();
}

// With three addresses and localNode 1 the list is: vorklauncher -dup 1 -net 1, then address 1, 0
// and 2. The local address goes first and the rest keep their order, which matches row 1 of
// nodeMap (1, 0, 2, 3).
void VorkInterface::SetMultiplayerPlayers(int instance, int players, int localNode, const kuList<kuStr>& addresses) {
	if (instance < 0 || instance >= MAXPLAYERS || localNode < 0 || localNode >= addresses.Num() ||
	    players + 5 > MAX_MP_ARGS) {
		kuLib::Warning("VorkInterface::SetMultiplayerPlayers: instance %d, %d players, node %d of %d refused", instance,
		               players, localNode, addresses.Num());
		return;
	}
	int n = 0;
	auto add = [&](const char* text) {
		if (n < MAX_MP_ARGS) {
			// Text longer than 31 characters is cut to leave room for the terminator.
			snprintf(mpArgV[instance][n], MP_ARG_LENGTH, "%s", text);
			mpArgVPtr[instance][n] = mpArgV[instance][n];
			n++;
		}
	};
	char node[16];
	snprintf(node, sizeof(node), "%d", localNode);
	add("vorklauncher");
	add("-dup");
	add("1");
	add("-net");
	add(node);
	add(addresses[localNode].c_str());
	for (int i = 0; i < addresses.Num(); i++) {
		if (i != localNode) {
			add(addresses[i].c_str());
		}
	}
	// The count follows players, not addresses: 2 players with 3 addresses give 7, so the last
	// address is stored but not counted.
	mpArgc[instance] = players + 5;
	if (mpArgc[instance] > n) {
		mpArgc[instance] = n;  // never more arguments than were written
	}
}

/*
===============================================================================
    The engine's view of the classic game
===============================================================================
*/

namespace {

class kuClassicGameLocal : public kuClassicGame {
public:
	void Startup(int players, bool networked) override { VorkLib::Interface.Startup(players, networked); }
	bool Frame(int time, kuUserCmdMgr* userCmdMgr) override { return VorkLib::Interface.Frame(time, userCmdMgr); }
	void Shutdown() override { VorkLib::Interface.Shutdown(); }
	bool IsExpansionDirty() const override { return VorkLib::expansionDirty; }
	void ClearExpansionDirty() override { VorkLib::expansionDirty = false; }
	// Pending load and new-game requests and the match parameters are dropped first, and this
	// happens even if SetCurrentExpansion then refuses the row.
	void SelectGame(int game) override {
		VorkLib::skipToNew = false;
		VorkLib::skipToLoad = false;
		VorkLib::matchParms = kuMatchParameters();
		VorkLib::SetCurrentExpansion(game);
	}
	// Reads block 0 directly instead of calling SetPlayer, so the current selection is untouched.
	// The result is null while instance 0 does not exist; GetScreen follows the same rule.
	const uint32_t* GetPalette() const override {
		const Globals* block = VorkLib::GetGlobalData(0);
		return block ? block->rgbPalette : nullptr;
	}
	const uint8_t* GetScreen() const override {
		const Globals* block = VorkLib::GetGlobalData(0);
		return block ? block->screenPtrs[0] : nullptr;
	}
	void PostKeyEvent(int keyNum, bool down) override {
		I_RunEntry([&] {
			// The selection must precede RemapControl, which looks at the menu state of the
			// selected instance.
			VorkLib::SetPlayer(0);
			if (g) {
				event_t ev = {};
				ev.type = down ? evKeyDown : evKeyUp;
				ev.data1 = VorkLib::RemapControl(keyNum);
				D_PostEvent(&ev);
			}
			VorkLib::SetPlayer(-1);
		});
	}
};

kuClassicGameLocal classicGameLocal;

}  // namespace

kuClassicGame* classicGame = &classicGameLocal;
