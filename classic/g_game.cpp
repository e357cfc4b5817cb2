/*
 * Runs the game from one tic to the next: input becomes tic commands, commands drive the players,
 * and levels are started, ended, saved and loaded. G_Responder records events as key, mouse and
 * joystick state in g, G_BuildTiccmd turns that state or the engine's user commands into a
 * ticcmd_t, and G_Ticker hands each player the command stored for the tic. Larger changes are
 * requested by setting g->gameAction, which G_Ticker carries out at the start of its next run, so
 * a level is not replaced while it is being ticked. Most state lives in the current instance g,
 * while the offered events, the requested load name and the last impulse number are shared by all
 * instances.
 */
#include "classic/g_game.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "classic/Globals.h"
#include "classic/VorkLib.h"
#include "classic/am_map.h"
#include "classic/d_net.h"
#include "classic/d_vork.h"
#include "classic/f_finale.h"
#include "classic/hu_stuff.h"
#include "classic/i_system.h"
#include "classic/info.h"
#include "classic/m_menu.h"
#include "classic/m_misc.h"
#include "classic/m_random.h"
#include "classic/p_map.h"
#include "classic/p_mobj.h"
#include "classic/p_saveg.h"
#include "classic/p_setup.h"
#include "classic/p_tick.h"
#include "classic/r_data.h"
#include "classic/r_draw.h"
#include "classic/r_view.h"
#include "classic/s_sound.h"
#include "classic/st_stuff.h"
#include "classic/tables.h"
#include "classic/w_wad.h"
#include "classic/wi_stuff.h"
#include "framework/CommonDialog.h"
#include "framework/console/CVarSystem.h"
#include "framework/console/UserCmdMgr.h"
#include "framework/console/UsercmdGen.h"
#include "kulib/Lib.h"
#include "kulib/math/Angles.h"
#include "sys/Session.h"

// Par times in seconds, indexed directly by episode and map, both counted from 1. Row 0 and column
// 0 are only padding; ParTime checks the range before it reads.
const int pars[5][10] = {
    {0},
    {0, 30, 75, 120, 90, 165, 180, 180, 30, 165},
    {0, 90, 90, 90, 120, 90, 360, 240, 30, 170},
    {0, 90, 45, 90, 150, 90, 90, 165, 30, 135},
    {0, 165, 255, 135, 150, 180, 390, 135, 360, 180},
};

// Par times in seconds for the commercial maps, indexed by map - 1, unlike the table above.
const int cpars[32] = {30,  90,  120, 120, 90,  150, 120, 120, 270, 90,  210, 150, 150, 150, 210, 150,
                       420, 150, 210, 150, 240, 150, 180, 150, 150, 300, 330, 420, 300, 180, 120, 30};

const char* const skillNames[NUMSKILLS] = {"I'm Too Young To Die!", "Hey, Not Too Rough!", "Hurt Me Plenty!",
                                           "Ultra-Violence", "Nightmare"};

namespace {

// Starting ammunition limits: bullets, shells, cells, rockets.
const int maxammo[4] = {200, 50, 300, 50};
const int KEY_F12_CLASSIC = 88;
const int KEY_PAUSE_CLASSIC = 255;
const int KEY_ESCAPE_CLASSIC = 1;
const int SFX_TELEPT = 35;
const int MAXHEALTH = 100;
const size_t MAX_OFFERED = 1024;

// The impulse sequence number of the last engine impulse handled, shared by all instances.
int oldImpulseSequence = 0;

std::vector<event_t> offered;
char requestedLoad[260];

// Map-title table lengths by mission.
const int mapTitleCount[NUM_EXPANSIONS] = {40, 32, 32, 32, 24, 12};

// A binding outside 0 to 255 counts as not held, so an unbound key cannot index past the table.
bool KeyHeld(int key) {
	return key >= 0 && key < 256 && g->gameKeyDown[key];
}

bool ButtonHeld(const int* buttons, int count, int button) {
	return button >= 0 && button < count && buttons[button];
}

bool LocalUserPresent(int index) {
	if (!session) {
		return false;
	}
	kuSignInManagerBase& signIn = session->GetSignInManager();
	return index >= 0 && signIn.GetNumLocalUsers() > 0 && signIn.GetLocalUserByIndex(index) != nullptr;
}

// Movement of up to 10 is ignored and anything beyond it grows with the square, so small motions
// stay fine and fast ones turn quickly. For 30 the result is 20 * 20 * 0.04676 = 18.7, cut to 18;
// for -30 it is -18.
int MouseCurve(int v) {
	const int magnitude = std::abs(v);
	if (magnitude <= 10) {
		return 0;
	}
	const double c = double(magnitude - 10) * double(magnitude - 10) * 0.04676;
	const int m = int(c);
	return v < 0 ? -m : m;
}

// Fills the command from the engine's newest user command. Movement and buttons come from that
// command alone, but turning is the change in view angle since the one before it. Without a player
// or a signed-in first user the command stays as G_BuildTiccmd prepared it.
void BuildFromEngine(ticcmd_t* cmd, kuUserCmdMgr* userCmds, int ticCount) {
	if (VorkLib::GetPlayer() < 0 || !LocalUserPresent(0)) {
		return;
	}
	// writeFrame counts the commands written so far, so the newest lies at written - 1 in the
	// ring. With fewer than two written, the missing ones stay zeroed.
	const int written = userCmds->writeFrame[0];
	usercmd_t newest = {};
	usercmd_t previous = {};
	if (written >= 1) {
		newest = userCmds->cmdBuffer[(written - 1) % USERCMD_RING][0];
	}
	if (written >= 2) {
		previous = userCmds->cmdBuffer[(written - 2) % USERCMD_RING][0];
	}

	const bool running = (newest.buttons & 0x02) != 0;
	// Full deflection of 127 gives 25 walking or 50 running; sideways it gives 24 or 40.
	cmd->forwardMove = int8_t(int(newest.forwardMove / 127.0f * (running ? 50 : 25)));
	cmd->sideMove = int8_t(int(newest.rightMove / 127.0f * (running ? 40 : 24)));

	kuAngles change(float(newest.angles[0] - previous.angles[0]) * 360.0f / 65536.0f,
	                float(newest.angles[1] - previous.angles[1]) * 360.0f / 65536.0f, 0.0f);
	// Brings the difference back to the short way round. A turn from 179 to -179 degrees comes out
	// as -358 and becomes 2; without this the player would spin almost a full circle.
	change.Normalize180();
	float yaw = change.yaw;
	// The angle change covers the whole batch of tics being built, so each tic gets an equal
	// share. A count of 0 leaves the turn undivided.
	if (ticCount > 0) {
		yaw /= float(ticCount);
	}
	cmd->angleTurn = int16_t(DegreesToVorkAngleTurn(yaw));

	if (newest.buttons & 0x01) {
		cmd->buttons |= BT_ATTACK;
	}
	// The same impulse stays visible in later commands, so only a changed sequence number triggers
	// it. Without this check one press would cycle the weapon on every tic.
	if (newest.impulseSequence != oldImpulseSequence) {
		G_PerformImpulse(newest.impulse, cmd);
		oldImpulseSequence = newest.impulseSequence;
	}
	// Keys 2 to 9 choose weapon numbers 0 to 7. The lowest key held wins, because two numbers
	// combined by OR would select a third weapon.
	for (int key = 2; key <= 9; key++) {
		if (usercmdGen && usercmdGen->KeyState(key)) {
			cmd->buttons |= BT_CHANGE | ((key - 2) << BT_WEAPONSHIFT);
			break;
		}
	}
	if (newest.buttons & (0x10 | 0x20)) {
		cmd->buttons |= BT_USE;
	}
}

// Adds the keyboard, mouse and joystick state gathered by G_Responder to the base command. Mouse
// motion is used up here, while keys, buttons and stick position persist until an event changes
// them.
void BuildFromClassicInput(ticcmd_t* cmd) {
	const bool speedHeld = KeyHeld(g->key_speed);
	// With a signed-in user the speed key makes the player run; without one running is the default
	// and the key slows him down.
	const bool running = LocalUserPresent(VorkLib::GetPlayer()) ? speedHeld : !speedHeld;
	const bool right = KeyHeld(g->key_right);
	const bool left = KeyHeld(g->key_left);

	int mouseTurn = g->mouseX;
	int mouseMove = g->mouseY;
	G_MouseClamp(&mouseTurn, &mouseMove);

	int speedIndex = 0;
	// The first tics of a turn use entry 2 of the angle table, so a tap can aim finely. With a
	// ticDup of 1 the sixth command in a row is the first to use the normal entry, 1 when running
	// and 0 otherwise. Releasing everything restarts the count.
	if (right || left || g->mouseX) {
		g->turnHeld += g->ticDup;
		speedIndex = g->turnHeld > 5 ? (running ? 1 : 0) : 2;
	} else {
		g->turnHeld = 0;
	}
	int turn = 0;
	if (right) {
		turn -= g->angleTurn[speedIndex];
	}
	if (left) {
		turn += g->angleTurn[speedIndex];
	}
	const int m = speedIndex == 1 ? mouseTurn * 2 : mouseTurn;
	// Positive mouse motion turns right, which is a negative angle. It is dropped when the key for
	// the same direction is held, so key and mouse do not add up to a faster turn, but it may
	// still work against the key.
	if ((m > 0 && !right) || (m < 0 && !left)) {
		turn -= m;
	}
	cmd->angleTurn = int16_t(cmd->angleTurn + turn);

	int forward = g->mouseY;
	int side = g->joyXMove;
	if (running) {
		forward *= 2;
		side *= 2;
	}
	// The limit is applied after the doubling, so running cannot push either value past
	// maxPlayerMove.
	const int limit = g->maxPlayerMove;
	forward = forward > limit ? limit : (forward < -limit ? -limit : forward);
	side = side > limit ? limit : (side < -limit ? -limit : side);
	cmd->forwardMove = int8_t(cmd->forwardMove + forward);
	cmd->sideMove = int8_t(cmd->sideMove + side);

	if (KeyHeld(g->key_fire) || ButtonHeld(g->mouseButtons, 3, g->mousebfire) ||
	    ButtonHeld(g->joyButtons, 4, g->joybfire)) {
		cmd->buttons |= BT_ATTACK;
	}
	if (KeyHeld(g->key_use) || ButtonHeld(g->joyButtons, 4, g->joybuse) ||
	    ((g->gameState == GS_INTERMISSION || g->gameState == GS_FINALE) && g->gameKeyDown[KEY_ESCAPE_CLASSIC])) {
		cmd->buttons |= BT_USE;
	}
	// Codes 49 to 56 give weapon numbers 0 to 7; as with the engine keys, the first one held wins.
	for (int code = 49; code <= 56; code++) {
		if (g->gameKeyDown[code]) {
			cmd->buttons |= BT_CHANGE | ((code - 49) << BT_WEAPONSHIFT);
			break;
		}
	}
	g->mouseX = 0;
	g->mouseY = 0;

	// Pause and save requests replace the buttons instead of being added to them. G_Ticker reads
	// the low two bits as the kind of request, so leftover action bits could turn one request into
	// another.
	if (g->sendPause) {
		g->sendPause = 0;
		cmd->buttons = uint8_t(int(BT_SPECIAL) | int(BTS_PAUSE));
	}
	if (g->sendSave) {
		g->sendSave = 0;
		cmd->buttons =
		    uint8_t(int(BT_SPECIAL) | int(BTS_SAVEGAME) | ((g->saveGameSlot << BTS_SAVESHIFT) & BTS_SAVEMASK));
	}
}

// Used when a level has been loaded: a key still held down then counts as released until its next
// key-down event, and a pending pause or save request is dropped.
void ClearInputState() {
	memset(g->gameKeyDown, 0, sizeof(g->gameKeyDown));
	memset(g->mouseButtons, 0, sizeof(g->mouseButtons));
	memset(g->joyButtons, 0, sizeof(g->joyButtons));
	g->mouseX = g->mouseY = 0;
	g->joyXMove = g->joyYMove = 0;
	g->sendPause = g->sendSave = 0;
}

// Commercial maps use SKY1 up to map 11, SKY2 for 12 to 20 and SKY3 from 21 on; otherwise the
// episode decides. It reads g->gameEpisode and g->gameMap, so both must be set first.
void ChooseSky() {
	const char* sky = "SKY1";
	if (g->gameMode == GM_COMMERCIAL) {
		sky = g->gameMap < 12 ? "SKY1" : (g->gameMap < 21 ? "SKY2" : "SKY3");
	} else {
		static const char* const episodeSky[4] = {"SKY1", "SKY2", "SKY3", "SKY4"};
		if (g->gameEpisode >= 1 && g->gameEpisode <= 4) {
			sky = episodeSky[g->gameEpisode - 1];
		}
	}
	g->skyTextureNum = R_TextureNumForName(sky);
}

int ParTime() {
	if (g->gameMode == GM_COMMERCIAL) {
		return g->gameMap >= 1 && g->gameMap <= 32 ? cpars[g->gameMap - 1] : 0;
	}
	if (g->gameEpisode >= 1 && g->gameEpisode <= 4 && g->gameMap >= 1 && g->gameMap <= 9) {
		return pars[g->gameEpisode][g->gameMap];
	}
	return 0;
}

}  // namespace

/*
===============================================================================
    Tic commands
===============================================================================
*/

int DegreesToVorkAngleTurn(float degrees) {
	// A full turn is spread over 65535 units and the fraction is cut off: 90 degrees gives
	// 16383.75, hence 16383. Callers narrow the result to 16 bits, where turns of half a circle or
	// more wrap to negative values.
	return int(degrees / 360.0f * 65535.0f);
}

// Impulse 15 asks for the previous weapon and 14 for the next, carried in buttons2 as 1 and 2.
// Other impulses leave the command unchanged.
void G_PerformImpulse(int impulse, ticcmd_t* cmd) {
	if (impulse == 15) {
		cmd->buttons |= BT_CHANGE;
		cmd->buttons2 = 1;
	} else if (impulse == 14) {
		cmd->buttons |= BT_CHANGE;
		cmd->buttons2 = 2;
	}
}

bool IsPlayerRunning(const usercmd_t& cmd) {
	return VorkLib::GetPlayer() >= 0 && (cmd.buttons & 0x02) != 0;
}

void G_MouseClamp(int* x, int* y) {
	*x = MouseCurve(*x);
	*y = MouseCurve(*y);
}

// Takes the first four bytes of the command as one integer. memcpy is used because a ticcmd_t
// pointer need not be aligned or typed for an int32_t read.
int G_CmdChecksum(const ticcmd_t* cmd) {
	int32_t sum;
	memcpy(&sum, cmd, sizeof(sum));
	return sum;
}

void G_BuildTiccmd(ticcmd_t* cmd, kuUserCmdMgr* userCmdMgr, int ticCount) {
	*cmd = *I_BaseTiccmd();
	const int player = g->consolePlayer >= 0 && g->consolePlayer < MAXPLAYERS ? g->consolePlayer : 0;
	// The value G_Ticker last stored in this ring slot goes out with the command. The receiving
	// side compares it with its own stored value to notice that two games have drifted apart.
	cmd->consistency = g->consistency[player][g->makeTic % BACKUPTICS];
	if (userCmdMgr) {
		BuildFromEngine(cmd, userCmdMgr, ticCount);
	} else {
		BuildFromClassicInput(cmd);
	}
}

/*
===============================================================================
    Responder and ticker
===============================================================================
*/

int G_Responder(event_t* ev) {
	// Each event is kept before anyone handles it, whatever becomes of it below. When the list
	// passes 1024 entries the oldest 512 are dropped, so it stays bounded even if nobody empties
	// it.
	offered.push_back(*ev);
	if (offered.size() > MAX_OFFERED) {
		offered.erase(offered.begin(), offered.begin() + MAX_OFFERED / 2);
	}

	// the spy view may change even while a demo plays
	if (g->gameState == GS_LEVEL && ev->type == evKeyDown && ev->data1 == KEY_F12_CLASSIC &&
	    (g->singleDemo || !g->deathmatch)) {
		// Moves to the next player in the game. Stopping at the console player as well ends the
		// loop even when no player is marked as present.
		do {
			g->displayPlayer = (g->displayPlayer + 1) % MAXPLAYERS;
		} while (!g->playerInGame[g->displayPlayer] && g->displayPlayer != g->consolePlayer);
		return 1;
	}

	// anything else opens the menu over demos and the title pages
	if (g->gameAction == ga_nothing && !g->singleDemo && (g->demoPlayback || g->gameState == GS_DEMOSCREEN)) {
		// Mouse and joystick events open the menu only with a button down, so merely moving the
		// mouse does not interrupt a demo.
		if (ev->type == evKeyDown || ((ev->type == evMouse || ev->type == evJoystick) && ev->data1)) {
			M_StartControlPanel();
			return 1;
		}
		return 0;
	}

	if (g->gameState == GS_LEVEL && (g->userGame || g->netGame || g->demoPlayback)) {
		// The first responder that takes the event ends the handling. A key used by the messages,
		// status bar or automap therefore does not also reach gameKeyDown and move the player.
		if (HU_Responder(ev) || ST_Responder(ev) || AM_Responder(ev)) {
			return 1;
		}
	}
	if (g->gameState == GS_FINALE && F_Responder(ev)) {
		return 1;
	}

	switch (ev->type) {
		case evKeyDown:
			if (ev->data1 == KEY_PAUSE_CLASSIC) {
				g->sendPause = 1;
				return 1;
			}
			if (ev->data1 >= 0 && ev->data1 < 255) {
				g->gameKeyDown[ev->data1] = 1;
			}
			return 1;
		case evKeyUp:
			if (ev->data1 >= 0 && ev->data1 < 256) {
				g->gameKeyDown[ev->data1] = 0;
			}
			return 0;
		case evMouse:
			g->mouseButtons[0] = ev->data1 & 1;
			g->mouseButtons[1] = (ev->data1 & 2) != 0;
			g->mouseButtons[2] = (ev->data1 & 4) != 0;
			// A sensitivity of 5 leaves the motion unchanged and 0 halves it. The value is
			// assigned, not summed, so a second mouse event before the next command replaces the
			// first.
			g->mouseX = ev->data2 * (g->mouseSensitivity + 5) / 10;
			g->mouseY = ev->data3 * (g->mouseSensitivity + 5) / 10;
			return 1;
		case evJoystick:
			g->joyButtons[0] = ev->data1 & 1;
			g->joyButtons[1] = (ev->data1 & 2) != 0;
			g->joyButtons[2] = (ev->data1 & 4) != 0;
			g->joyButtons[3] = (ev->data1 & 8) != 0;
			g->joyXMove = ev->data2;
			g->joyYMove = ev->data3;
			return 1;
		default:
			return 0;
	}
}

// Runs one tic in a fixed order: respawns, pending actions, commands for the players, pause and
// save requests, and then the ticker of the current game state. Actions come before commands so
// that a new level is in place when the first command reaches it.
void G_Ticker() {
	for (int i = 0; i < MAXPLAYERS; i++) {
		// This comes before the action loop because in a single-player game G_DoReborn only
		// requests a level reload, which the loop then carries out in the same tic.
		if (g->playerInGame[i] && g->players[i].playerState == PST_REBORN) {
			G_DoReborn(i);
		}
	}

	// One action may request another, as G_DoCompleted does with ga_victory, so the loop runs
	// until none is left. Each handler has to clear or replace its own request, or the loop would
	// not end.
	while (g->gameAction != ga_nothing) {
		switch (g->gameAction) {
			case ga_loadlevel:
				G_DoLoadLevel();
				break;
			case ga_newgame:
				G_DoNewGame();
				break;
			case ga_loadgame:
				G_DoLoadGame();
				break;
			case ga_savegame:
				G_DoSaveGame();
				break;
			case ga_playdemo:
				G_DoPlayDemo();
				break;
			case ga_completed:
				G_DoCompleted();
				break;
			case ga_victory:
				F_StartFinale();
				break;
			case ga_worlddone:
				G_DoWorldDone();
				break;
			case ga_screenshot:
				M_ScreenShot();
				g->gameAction = ga_nothing;
				break;
			default:
				g->gameAction = ga_nothing;  // an unknown request must not spin the loop
				break;
		}
	}

	const int ticDup = g->ticDup > 0 ? g->ticDup : 1;
	// Commands are stored once per ticDup tics, so with a ticDup of 2, tics 6 and 7 both read slot
	// 3. A value below 1 was raised to 1 above to avoid dividing by zero.
	const int slot = (g->gameTic / ticDup) % BACKUPTICS;
	for (int i = 0; i < MAXPLAYERS; i++) {
		if (!g->playerInGame[i]) {
			continue;
		}
		ticcmd_t* cmd = &g->players[i].cmd;
		*cmd = g->netCmds[i][slot];
		if (g->demoPlayback) {
			G_ReadDemoTiccmd(cmd);
		}
		if (g->demoRecording) {
			// The cycle must become a plain weapon number before the write, since the tic record
			// stores only the buttons byte.
			G_DemoWeaponCycle(&g->players[i], cmd);
			G_WriteDemoTiccmd(cmd);
		}
		if (g->netGame && !g->netDemo && !(g->gameTic % ticDup) && g->gameState != GS_FINALE) {
			// Until the ring has been filled once, its slots hold no earlier values to compare
			// with, hence the test on gameTic. The comparison must come before the slot is
			// overwritten below.
			if (g->gameTic > BACKUPTICS && g->consistency[i][slot] != cmd->consistency) {
				printf("consistency failure (%i should be %i)", cmd->consistency, g->consistency[i][slot]);
				D_QuitNetGame();
				if (session) {
					session->QuitMatch();
				}
				if (kuCommonDialog* dialog = common != nullptr ? common->Dialog() : nullptr) {
					dialog->AddDialog(GDM_CONNECTION_LOST_HOST, DIALOG_ACCEPT, nullptr, nullptr, false, nullptr, 0,
					                  false, false, false);
				}
			}
			// The low 16 bits of the player's x position stand for the state of the game, since
			// games that diverge soon place a player differently. A player without a body uses the
			// random index instead.
			g->consistency[i][slot] = g->players[i].mo ? int16_t(g->players[i].mo->x & 0xFFFF) : int16_t(g->rndIndex);
		}
	}

	// A separate pass, so that all commands are in place before any request acts. A save only sets
	// gameAction here; as the action loop has already run, the game is saved at the start of the
	// next tic.
	for (int i = 0; i < MAXPLAYERS; i++) {
		if (!g->playerInGame[i] || !(g->players[i].cmd.buttons & BT_SPECIAL)) {
			continue;
		}
		const int buttons = g->players[i].cmd.buttons;
		switch (buttons & 3) {
			case BTS_PAUSE:
				// The toggle means that two players pausing in the same tic cancel each other out.
				g->paused ^= 1;
				if (g->paused) {
					S_PauseSound();
				} else {
					S_ResumeSound();
				}
				break;
			case BTS_SAVEGAME:
				if (!g->saveDescription[0]) {
					snprintf(g->saveDescription, sizeof(g->saveDescription), "NET GAME");
				}
				g->saveGameSlot = (buttons & BTS_SAVEMASK) >> BTS_SAVESHIFT;
				g->gameAction = ga_savegame;
				break;
		}
	}

	switch (g->gameState) {
		case GS_LEVEL:
			P_Ticker();
			ST_Ticker();
			AM_Ticker();
			HU_Ticker();
			break;
		case GS_INTERMISSION:
			WI_Ticker();
			break;
		case GS_FINALE:
			F_Ticker();
			break;
		case GS_DEMOSCREEN:
			D_PageTicker();
			break;
	}
}

/*
===============================================================================
    Level start
===============================================================================
*/

void G_DeferedInitNew(int skill, int episode, int map) {
	g->newGameSkill = skill;
	g->newGameEpisode = episode;
	g->newGameMap = map;
	g->gameAction = ga_newgame;
}

// Returns to single-player settings with player 0 at the console. Player 0's own in-game flag is
// left as it was.
void G_ClearNetGame() {
	g->netDemo = 0;
	g->netGame = 0;
	g->deathmatch = 0;
	for (int i = 1; i < MAXPLAYERS; i++) {
		g->playerInGame[i] = 0;
	}
	g->respawnParm = 0;
	g->fastParm = 0;
	g->noMonsters = 0;
	g->consolePlayer = 0;
}

void G_DoNewGame() {
	g->demoPlayback = 0;
	// The net and rule flags must be reset before G_InitNew, which reads respawnParm and loads the
	// level for the players still marked as in the game.
	G_ClearNetGame();
	G_InitNew(g->newGameSkill, g->newGameEpisode, g->newGameMap);
	g->gameAction = ga_nothing;
}

// Common start for new games, demos and saved games. Skill and episode are forced into range, but
// map only from below, so the caller must make sure that the level exists. It also clears
// demoPlayback and sets userGame, which is why G_DoPlayDemo sets its own values after this call.
void G_InitNew(int skill, int episode, int map) {
	if (cvarSystem) {
		cvarSystem->SetCVarBool("m_inDemoMode", false);
	}
	R_SetViewSize(g->screenblocks, g->detailLevel);
	if (g->paused) {
		g->paused = 0;
		S_ResumeSound();
	}
	if (skill > 4) {
		skill = 4;
	}
	if (skill < 0) {
		skill = 0;  // the skill indexes the name table
	}
	if (episode < 1) {
		episode = 1;
	}
	const int lastEpisode = g->gameMode == GM_RETAIL ? 4 : 3;
	if (episode > lastEpisode) {
		episode = lastEpisode;
	}
	if (map < 1) {
		map = 1;
	}
	g->respawnMonsters = skill == 4 || g->respawnParm;
	for (int i = 0; i < MAXPLAYERS; i++) {
		g->players[i].playerState = PST_REBORN;
	}
	g->userGame = 1;
	g->paused = 0;
	g->demoPlayback = 0;
	g->advanceDemo = 0;
	g->automapActive = 0;
	g->viewActive = 1;
	g->gameEpisode = episode;
	g->gameMap = map;
	g->gameSkill = skill;
	ChooseSky();
	G_DoLoadLevel();
	// The cursor stays null until the header has been written, so a later level start does not
	// write a second one. The header includes the players' inventories, so it has to wait until
	// the level load is done.
	if (g->demoRecording && !g->demoCursor) {
		G_BeginRecording();  // a recording starts with the game it records
	}
}

// Outside the commercial mode the titles form one list with nine maps to an episode: episode 2,
// map 3 is index 2 + 9 = 11. A missing table, an unknown mission or an index past the end gives an
// empty string, not null.
const char* G_MapTitle(int episode, int map) {
	const ExpansionRecord* variant = VorkLib::GetCurrentExpansion();
	if (!variant || !variant->mapNames || variant->gameMission < 0 || variant->gameMission >= NUM_EXPANSIONS) {
		return "";
	}
	int index = map - 1;
	if (variant->gameMode != GM_COMMERCIAL) {
		index += (episode - 1) * 9;
	}
	if (map < 1 || index < 0 || index >= mapTitleCount[variant->gameMission]) {
		return "";
	}
	return variant->mapNames[index];
}

void G_DoLoadLevel() {
	// Restarting the random sequence at each level start lets a demo or another machine repeat the
	// same level exactly.
	M_ClearRandom();
	g->skyFlatNum = R_FlatNumForName("F_SKY1");
	// G_DoWorldDone moves to the next map without going through G_InitNew, so a commercial game
	// must choose its sky again here. Elsewhere the sky depends only on the episode, which does
	// not change between maps.
	if (g->gameMode == GM_COMMERCIAL) {
		ChooseSky();
	}
	g->levelStartTic = g->gameTic;
	if (g->wipeGameState == GS_LEVEL) {
		g->wipeGameState = -1;  // the display wipes into the new level
	} else if (g->netGame) {
		g->wipeGameState = 0;
	}
	g->gameState = GS_LEVEL;
	for (int i = 0; i < MAXPLAYERS; i++) {
		if (g->playerInGame[i] && g->players[i].playerState == PST_DEAD) {
			g->players[i].playerState = PST_REBORN;
		}
		memset(g->players[i].frags, 0, sizeof(g->players[i].frags));
		memset(&g->players[i].cmd, 0, sizeof(g->players[i].cmd));
	}
	VorkLib::SetCurrentMapName(G_MapTitle(g->gameEpisode, g->gameMap));
	VorkLib::SetCurrentDifficulty(skillNames[g->gameSkill >= 0 && g->gameSkill < NUMSKILLS ? g->gameSkill : 0]);
	P_SetupLevel(g->gameEpisode, g->gameMap, 0, g->gameSkill);
	if (!g->netGame && !g->deathmatch) {
		// without a body the level would reload for ever behind its wipe: a damaged map is refused instead
		for (int i = 0; i < MAXPLAYERS; i++) {
			if (g->playerInGame[i] && g->players[i].mo == nullptr) {
				char name[9];
				P_MapMarkerName(g->gameEpisode, g->gameMap, name);
				I_Error("G_DoLoadLevel: map %s has no start for player %d", name, i + 1);
			}
		}
	}
	g->displayPlayer = g->consolePlayer;
	g->levelStartTime = I_GetTime();
	g->gameAction = ga_nothing;
	ClearInputState();
	g->paused = 0;
}

/*
===============================================================================
    Level end
===============================================================================
*/

void G_ExitLevel() {
	g->secretExit = 0;
	g->gameAction = ga_completed;
}

void G_SecretExitLevel() {
	// A commercial data file without map31 has no secret level to lead to, so there the secret
	// exit counts as a normal one.
	g->secretExit = g->gameMode == GM_COMMERCIAL ? W_CheckNumForName("map31") >= 0 : 1;
	g->gameAction = ga_completed;
}

// Removes what lasts for one level only: powers, keys and screen effects. Health, weapons and
// ammunition are not touched and carry over. The shadow flag lives on the body, so clearing the
// powers alone would leave it set.
void G_PlayerFinishLevel(int player) {
	player_s* p = &g->players[player];
	memset(p->powers, 0, sizeof(p->powers));
	memset(p->cards, 0, sizeof(p->cards));
	if (p->mo) {
		p->mo->flags &= ~MOF_SHADOW;
	}
	p->extraLight = 0;
	p->fixedColormap = 0;
	p->damageCount = 0;
	p->bonusCount = 0;
}

// Takes a map counted from 1 and returns the next one counted from 0, so returning map unchanged
// means going one further: 3 leads to map 4. In deathmatch, map - 1 repeats the same map.
// G_DoWorldDone adds the 1 back.
int G_NextMap(int mission, int gameMode, int episode, int map, bool secret, bool deathmatch) {
	if (deathmatch) {
		return map - 1;
	}
	if (gameMode != GM_COMMERCIAL) {
		if (secret) {
			return 8;
		}
		if (map == 9) {
			// Where each episode goes on after its secret map, indexed by episode and counted from
			// 0: episode 1 gives 3, which is map 4.
			static const int afterSecret[5] = {0, 3, 5, 6, 2};
			return episode >= 1 && episode <= 4 ? afterSecret[episode] : map;
		}
		return map;
	}
	if (mission >= 1 && mission <= 3) {
		// Map 15 leads by its secret exit to map 31, and map 31 to map 32. A normal exit from
		// either secret map returns to map 16.
		if (secret && map == 15) {
			return 30;
		}
		if (secret && map == 31) {
			return 31;
		}
		if (!secret && (map == 31 || map == 32)) {
			return 15;
		}
		return map;
	}
	if (mission == 5) {
		if (secret) {
			return 8;
		}
		return map == 9 ? 4 : map;
	}
	// a secret exit from a map without a secret rule leads on as a normal exit
	return map;
}

void G_DoCompleted() {
	g->gameAction = ga_nothing;
	for (int i = 0; i < MAXPLAYERS; i++) {
		if (g->playerInGame[i]) {
			G_PlayerFinishLevel(i);
		}
	}
	if (g->automapActive) {
		AM_Stop();
	}
	if (g->demoPlayback) {
		G_CheckDemoStatus();  // ends it and continues the title loop
		return;
	}
	if (g->gameMode != GM_COMMERCIAL && !g->deathmatch) {
		// Map 8 closes an episode, so it goes to the finale without an intermission. Deathmatch
		// skips this whole block and plays on.
		if (g->gameMap == 8) {
			g->gameAction = ga_victory;
			return;
		}
		if (g->gameMap == 9) {
			for (int i = 0; i < MAXPLAYERS; i++) {
				g->players[i].didSecret = 1;
			}
		}
	}

	wbstartstruct_t& wm = g->wminfo;
	// The intermission counts episodes and maps from 0, hence the subtractions; par time is
	// converted from seconds to tics at 35 a second.
	wm.episode = g->gameEpisode - 1;
	wm.didSecret = g->players[g->consolePlayer].didSecret;
	wm.lastMap = g->gameMap - 1;
	wm.nextMap =
	    G_NextMap(g->gameMission, g->gameMode, g->gameEpisode, g->gameMap, g->secretExit != 0, g->deathmatch != 0);
	wm.maxKills = g->totalKills;
	wm.maxItems = g->totalItems;
	wm.maxSecrets = g->totalSecrets;
	wm.maxFrags = 0;
	wm.parTime = 35 * ParTime();
	wm.playerNum = g->consolePlayer;
	for (int i = 0; i < MAXPLAYERS; i++) {
		wbplayerstruct_t& s = wm.playerStats[i];
		s.inGame = g->playerInGame[i];
		s.kills = g->players[i].killCount;
		s.items = g->players[i].itemCount;
		s.secrets = g->players[i].secretCount;
		s.time = g->levelTime;
		memcpy(s.frags, g->players[i].frags, sizeof(s.frags));
	}
	g->gameState = GS_INTERMISSION;
	g->viewActive = 0;
	g->automapActive = 0;
	WI_Start(&g->wminfo);
}

void G_WorldDone() {
	// Set before the finale is considered, so whatever F_StartFinale leaves in gameAction is what
	// the ticker sees.
	g->gameAction = ga_worlddone;
	if (g->secretExit) {
		g->players[g->consolePlayer].didSecret = 1;
	}
	if (g->gameMode != GM_COMMERCIAL) {
		return;
	}
	bool finale = false;
	const int map = g->gameMap;
	if (g->gameMission >= 1 && g->gameMission <= 3) {
		// Maps 15 and 31 show their text only when left by the secret exit; the others show it on
		// any exit.
		finale = map == 6 || map == 11 || map == 20 || map == 30 || ((map == 15 || map == 31) && g->secretExit);
	} else if (g->gameMission == 4) {
		finale = map == 21;
	} else if (g->gameMission == 5) {
		finale = map == 8;
	}
	if (finale) {
		F_StartFinale();
	}
}

void G_DoWorldDone() {
	g->gameState = GS_LEVEL;
	g->gameMap = g->wminfo.nextMap + 1;
	M_ClearRandom();
	for (int i = 0; i < MAXPLAYERS; i++) {
		if (g->playerInGame[i]) {
			// Fire and use are marked as already down, so a button still held from leaving the
			// intermission does not act in the new level until it is released.
			g->players[i].attackDown = 1;
			g->players[i].useDown = 1;
		}
	}
	G_DoLoadLevel();
	g->gameAction = ga_nothing;
	g->viewActive = 1;
}

void G_ScreenShot() {
	g->gameAction = ga_screenshot;
}

/*
===============================================================================
    Respawning
===============================================================================
*/

void G_PlayerReborn(int player) {
	player_s* p = &g->players[player];
	int frags[MAXPLAYERS];
	memcpy(frags, p->frags, sizeof(frags));
	const int kills = p->killCount;
	const int items = p->itemCount;
	const int secrets = p->secretCount;
	memset(p, 0, sizeof(*p));
	memcpy(p->frags, frags, sizeof(frags));
	p->killCount = kills;
	p->itemCount = items;
	p->secretCount = secrets;
	p->attackDown = p->useDown = 1;
	p->playerState = PST_LIVE;
	p->health = MAXHEALTH;
	p->readyWeapon = p->pendingWeapon = 1;
	p->weaponOwned[0] = p->weaponOwned[1] = 1;
	p->ammo[0] = 50;
	for (int i = 0; i < 4; i++) {
		p->maxAmmo[i] = maxammo[i];
	}
}

void G_InitPlayer(int player) {
	G_PlayerReborn(player);
}

// Tells whether the player can appear at the spot. With an old body present, a yes also has
// effects: the body enters the corpse queue and teleport fog is spawned, so call this only when
// the player will be placed there.
bool G_CheckSpot(int player, mapthing_t* spot) {
	const fixed16_t x = spot->x << FRACBITS;
	const fixed16_t y = spot->y << FRACBITS;
	if (!g->players[player].mo) {
		// first spawn of the level: only a body of an earlier player on the spot refuses it
		for (int i = 0; i < player; i++) {
			const mobj_t* mo = g->players[i].mo;
			if (mo && mo->x == x && mo->y == y) {
				return false;
			}
		}
		return true;
	}
	if (!P_CheckPosition(g->players[player].mo, x, y)) {
		return false;
	}
	// the old body joins the queue of corpses
	if (g->bodyQueueSlot >= BODYQUEUESIZE) {
		// The slot number keeps growing and its remainder picks the place, so once the queue is
		// full each new corpse displaces the oldest one, which is removed from the level.
		mobj_t* old = g->bodyQueue[g->bodyQueueSlot % BODYQUEUESIZE];
		if (old) {
			P_RemoveMobj(old);
		}
	}
	g->bodyQueue[g->bodyQueueSlot % BODYQUEUESIZE] = g->players[player].mo;
	g->bodyQueueSlot++;

	const subsec_t* ss = R_PointInSubsector(x, y);
	// The angle is rounded down to a multiple of 45 degrees and turned into a table index. The fog
	// appears 20 units in front of the spot, where the player will be looking.
	const unsigned an = (ANG45 * (unsigned(spot->angle) / 45)) >> ANGLETOFINESHIFT;
	mobj_t* fog = P_SpawnMobj(x + 20 * finecosine[an], y + 20 * finesine[an],
	                          ss && ss->sector ? ss->sector->floorHeight : 0, MT_TELEFOG);
	if (fog && g->players[g->consolePlayer].viewZ != 1 && player == g->consolePlayer) {
		S_StartSound(g->players[player].mo, SFX_TELEPT);
	}
	return true;
}

void G_DeathMatchSpawnPlayer(int player) {
	const int selections = int(g->deathmatchStartEnd - g->deathmatchStarts);
	if (selections < 4) {
		I_Error("Only %i ::g->deathmatch spots, 4 required", selections);
	}
	// Up to 20 random spots are tried. P_Random belongs to the game's own sequence, so machines in
	// step choose the same spot. If all tries fail, the player's cooperative start is used without
	// a check.
	for (int j = 0; j < 20; j++) {
		const int i = P_Random() % selections;
		if (G_CheckSpot(player, &g->deathmatchStarts[i])) {
			// P_SpawnPlayer learns which player to place from the spot's type, counted from 1.
			g->deathmatchStarts[i].type = int16_t(player + 1);
			P_SpawnPlayer(&g->deathmatchStarts[i]);
			return;
		}
	}
	P_SpawnPlayer(&g->playerStarts[player]);
}

void G_DoReborn(int player) {
	if (!g->netGame) {
		g->gameAction = ga_loadlevel;
		return;
	}
	// the old body stays as a corpse
	if (g->players[player].mo) {
		// The link is cut first, so that the corpse no longer refers to a player who is about to
		// get a new body.
		g->players[player].mo->player = nullptr;
	}
	if (g->deathmatch) {
		G_DeathMatchSpawnPlayer(player);
		return;
	}
	if (G_CheckSpot(player, &g->playerStarts[player])) {
		P_SpawnPlayer(&g->playerStarts[player]);
		return;
	}
	// The player's own start is blocked, so any start that is free will do. Its type is changed
	// for the spawn only and then restored, or its real owner would later respawn as someone else.
	for (int i = 0; i < MAXPLAYERS; i++) {
		if (G_CheckSpot(player, &g->playerStarts[i])) {
			const int16_t type = g->playerStarts[i].type;
			g->playerStarts[i].type = int16_t(player + 1);
			P_SpawnPlayer(&g->playerStarts[i]);
			g->playerStarts[i].type = type;
			return;
		}
	}
	P_SpawnPlayer(&g->playerStarts[player]);
}

/*
===============================================================================
    Saved games
===============================================================================
*/

namespace {

// Description and version text come first, then single bytes: skill, episode, mission and map at
// 80 to 83, the players' presence at 84 to 87 and the level time at 88 to 90. G_DoLoadGame reads
// the same offsets, so both must change together.
const int SAVE_HEADER_SIZE = 91;

// The room the image is built in: the background screen and the two wipe screens after it.
int SaveRoom() {
	const int room = 3 * SCREENSIZE;
	return room < SAVEGAMESIZE ? room : SAVEGAMESIZE;
}

void WriteSaveHeader() {
	// Zeroed first, so that the bytes behind a short description do not carry stack contents into
	// the file.
	byte header[SAVE_HEADER_SIZE] = {};
	snprintf((char*)header, SAVEGAME_DESCRIPTION, "%s", g->saveDescription);
	P_SaveGameVersionText((char*)header + SAVEGAME_DESCRIPTION);
	header[80] = byte(g->gameSkill);
	header[81] = byte(g->gameEpisode);
	header[82] = byte(g->gameMission);
	header[83] = byte(g->gameMap);
	for (int i = 0; i < MAXPLAYERS; i++) {
		header[84 + i] = byte(g->playerInGame[i] != 0);
	}
	// The time takes three bytes, highest first: 70000 tics are stored as 1, 17 and 112.
	header[88] = byte(g->levelTime >> 16);
	header[89] = byte(g->levelTime >> 8);
	header[90] = byte(g->levelTime);
	P_SaveBytes(header, SAVE_HEADER_SIZE);
}

// Frees the file's block and ends the load however it ends; a load that did not finish holds no tics back.
struct loadBuffer_t {
	byte* data = nullptr;
	bool loaded = false;
	~loadBuffer_t() {
		if (data != nullptr) {
			Z_Free(data);
		}
		if (g != nullptr) {
			g->loadingGame = 0;
		}
		if (!loaded) {
			waitingForWipe = false;
		}
	}
};

}  // namespace

void G_LoadGame(const char* name) {
	// The name is copied because the load happens later, in the ticker, when the caller's string
	// may be gone.
	snprintf(requestedLoad, sizeof(requestedLoad), "%s", name);
	g->gameAction = ga_loadgame;
}

void G_SaveGame(int slot, const char* description) {
	g->saveGameSlot = slot;
	snprintf(g->saveDescription, sizeof(g->saveDescription), "%s", description ? description : "");
	g->sendSave = 1;
	g->gameAction = ga_savegame;
}

int G_DoSaveGame() {
	// the action ends whatever happens, or the ticker would carry it out for ever
	g->gameAction = ga_nothing;
	if (g->gameState != GS_LEVEL) {
		g->saveDescription[0] = 0;
		return 0;
	}
	char name[260];
	P_SaveGameName(VorkLib::expansionSelected, g->saveGameSlot, name, sizeof(name));
	const int objects = P_CountMapObjects();
	if (objects > SAVEGAME_MAX_OBJECTS) {
		kuLib::Warning("G_DoSaveGame: the level holds %d map objects, more than a save keeps (%d); %s was not written",
		               objects, SAVEGAME_MAX_OBJECTS, name);
		g->saveDescription[0] = 0;
		return 0;
	}
	byte* image = g->screenPtrs[1];
	// Without a screen to build in, the room is given as 0.
	P_SetSaveBuffer(image, image != nullptr ? SaveRoom() : 0);
	WriteSaveHeader();
	// G_DoLoadGame reads these parts back in the same order, and the end marker lets it check that
	// it consumed exactly what was written here.
	P_ArchivePlayers();
	P_ArchiveWorld();
	P_ArchiveThinkers();
	P_SaveByte(SAVEGAME_END_MARKER);
	int saved = 0;
	if (g->saveOverrun) {
		// nothing past the room was written, and the slot keeps the game it held
		kuLib::Warning("Savegame buffer overrun: %s was not written", name);
	} else if (!M_WriteFile(name, image, P_SaveLength())) {
		kuLib::Warning("G_DoSaveGame: couldn't write %s; the slot keeps the game it held", name);
	} else {
		saved = 1;
	}
	g->saveDescription[0] = 0;
	// The image was built over the background screen, which therefore has to be drawn again.
	if (image != nullptr) {
		R_FillBackScreen();
	}
	return saved;
}

// Loads the file into memory, checks its header, starts the saved level afresh through G_InitNew
// and then lays the saved players, world and thinkers over it. Returns 1 on success and 0 for a
// save of another version.
int G_DoLoadGame() {
	g->loadingGame = 1;
	g->gameAction = ga_nothing;
	loadBuffer_t buffer;
	const int length = M_ReadFile(requestedLoad, &buffer.data);
	waitingForWipe = true;
	G_ClearNetGame();

	const byte* header = buffer.data;
	if (length < SAVE_HEADER_SIZE) {
		I_Error("Bad savegame: the file ends inside its header");
	}
	char version[SAVEGAME_VERSION_TEXT];
	P_SaveGameVersionText(version);
	// A save of another version is turned down before G_InitNew replaces the level.
	if (strncmp((const char*)header + SAVEGAME_DESCRIPTION, version, SAVEGAME_VERSION_TEXT) != 0) {
		return 0;
	}
	const int skill = header[80];
	const int episode = header[81];
	const int mission = header[82];
	const int map = header[83];
	bool playersHold = header[84] == 1;  // the console player is player 0
	for (int i = 0; i < MAXPLAYERS; i++) {
		playersHold = playersHold && header[84 + i] <= 1;
	}
	// The header bytes are unsigned, so only upper limits matter for skill and mission, which
	// index tables. An episode that is too high is lowered by G_InitNew.
	if (skill >= NUMSKILLS || episode < 1 || map < 1 || mission >= NUM_EXPANSIONS || !playersHold) {
		I_Error("Bad savegame: its skill, episode, map, variant or players are out of range");
	}
	// Mission and players must be set before G_InitNew, because the level load looks up the map
	// title by player data already in place and checks that each present player has a body.
	g->gameMission = mission;
	for (int i = 0; i < MAXPLAYERS; i++) {
		g->playerInGame[i] = header[84 + i];
	}
	G_InitNew(skill, episode, map);
	g->levelTime = (header[88] << 16) | (header[89] << 8) | header[90];

	P_SetSaveBuffer(buffer.data, length);
	g->saveCursor += SAVE_HEADER_SIZE;
	P_UnArchivePlayers();
	P_UnArchiveWorld();
	P_UnArchiveThinkers();
	// A cursor at the end, or on any other byte, means that the readers and the file disagree
	// about the layout, so the level just restored cannot be relied on.
	if (g->saveCursor >= g->saveEnd || *g->saveCursor != SAVEGAME_END_MARKER) {
		I_Error("Bad savegame");
	}
	for (int i = 0; i < MAXPLAYERS; i++) {
		if (g->playerInGame[i] && g->players[i].mo == nullptr) {
			I_Error("Bad savegame: player %d has no body", i + 1);
		}
	}

	// G_InitNew may have left a view size change pending. It is applied now so that the background
	// is drawn for the final size.
	if (g->setSizeNeeded) {
		R_ExecuteSetViewSize();
	}
	R_FillBackScreen();
	buffer.loaded = true;
	return 1;
}

// Returns the list itself, not a copy, so the caller can empty it after reading.
std::vector<event_t>& G_OfferedEvents() {
	return offered;
}

// Points into a static buffer that the next G_LoadGame overwrites.
const char* G_RequestedLoad() {
	return requestedLoad;
}
