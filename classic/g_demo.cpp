// Demos: playback of demo lumps (the title loop's and "-playdemo" files),
// and recording for the test harness. The tic writer reads every command
// back, so a recorded game runs on exactly what playback will feed it.

#include <cstring>

#include "classic/Globals.h"
#include "classic/d_vork.h"
#include "classic/g_game.h"
#include "classic/i_system.h"
#include "classic/m_argv.h"
#include "classic/p_pspr.h"
#include "classic/p_setup.h"
#include "classic/p_user.h"
#include "classic/r_view.h"
#include "classic/w_wad.h"
#include "framework/console/CVarSystem.h"
#include "framework/files/FileSystem.h"
#include "kulib/Heap.h"

int demoDebugOn;
int testprndindex;
int printErrorCount;

namespace {

const int DEMOVERSION = 111;
const uint8_t DEMOMARKER = 0x80;
// High bit of the variant byte: every tic record carries the random index after the tic.
const uint8_t DEMO_RANDOMINDEX_MARK = 0x80;
const int INVENTORY_INTS = 21;
const int INVENTORY_BYTES = INVENTORY_INTS * 4;
const int RECORD_BUFFER_SIZE = 0x80000;
// Room kept at the end of a recording, so the end marker always fits.
const int RECORD_MARGIN = 24;

void PutInt(uint8_t*& p, int32_t v) {
	const uint32_t u = uint32_t(v);
	*p++ = uint8_t(u);
	*p++ = uint8_t(u >> 8);
	*p++ = uint8_t(u >> 16);
	*p++ = uint8_t(u >> 24);
}

int32_t GetInt(const uint8_t*& p) {
	const uint32_t u = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
	p += 4;
	return int32_t(u);
}

// The 21 values of a player's starting inventory, in file order.
int32_t* InventoryField(player_s* p, int i) {
	if (i < 4) {
		int32_t* head[4] = {&p->health, &p->armorPoints, &p->armorType, &p->readyWeapon};
		return head[i];
	}
	if (i < 4 + NUMWEAPONS) {
		return &p->weaponOwned[i - 4];
	}
	const int a = i - 4 - NUMWEAPONS;
	return a % 2 ? &p->maxAmmo[a / 2] : &p->ammo[a / 2];
}

int TicRecordSize() {
	return (demoversion == DEMOVERSION ? 5 : 4) + (g->demoRandomIndex ? 1 : 0);
}

// The weapon a weapon-number change selects, as the player's thinking decides it; -1 for none.
int NumberChoice(const player_s* p, int n) {
	const auto owns = [p](int w) { return w >= 0 && w < NUMWEAPONS && p->weaponOwned[w]; };
	if (n == wp_fist && owns(wp_chainsaw)) {
		if (p->readyWeapon != wp_chainsaw) {
			return wp_chainsaw;
		}
		return p->powers[pw_strength] && owns(wp_fist) ? wp_fist : -1;
	}
	if (n == wp_shotgun && g->gameMode == GM_COMMERCIAL && owns(wp_supershotgun)) {
		if (p->readyWeapon != wp_supershotgun) {
			return wp_supershotgun;
		}
		return owns(wp_shotgun) ? wp_shotgun : -1;
	}
	return owns(n) && n != p->readyWeapon ? n : -1;
}

// The weapon a cycle (buttons2 1 back, 2 forward) selects; -1 for none.
int CycleChoice(const player_s* p, int direction) {
	const int highest = g->gameMode == GM_RETAIL ? wp_chainsaw : wp_supershotgun;
	const int step = direction == 1 ? -1 : 1;
	int weapon = p->readyWeapon;
	for (int i = 0; i < NUMWEAPONS; i++) {
		weapon += step;
		if (weapon < 0) {
			weapon = highest;
		} else if (weapon > highest) {
			weapon = 0;
		}
		if (weapon != p->readyWeapon && weapon >= 0 && weapon < NUMWEAPONS && p->weaponOwned[weapon]) {
			return weapon;
		}
	}
	return -1;
}

// A demo that cannot be played is reported and skipped; the title loop goes on.
void Refuse(const char* why) {
	kuLib::Warning("G_DoPlayDemo: demo %s refused: %s", g->defDemoName, why);
	G_ReleaseDemo();
	D_AdvanceDemo();
}

}  // namespace

void G_ReleaseDemo() {
	if (g->demoBuffer) {
		Mem_Free16(g->demoBuffer);
	}
	g->demoBuffer = nullptr;
	g->demoCursor = nullptr;
	g->demoEnd = nullptr;
}

void G_DeferedPlayDemo(const char* name) {
	snprintf(g->defDemoName, sizeof(g->defDemoName), "%s", name);
	g->gameAction = ga_playdemo;
}

void G_TimeDemo(const char* name) {
	g->noDrawers = M_CheckParm("-nodraw");
	g->noBlit = M_CheckParm("-noblit");
	g->timingDemo = 1;
	g->singleTics = 1;
	G_DeferedPlayDemo(name);
}

void G_DoPlayDemo() {
	g->gameAction = ga_nothing;
	if (g->demoRecording) {
		return;  // one buffer: a recording is not interrupted by a demo
	}
	G_ReleaseDemo();
	// a "-playdemo" path names a file, whose lump takes the file's base name
	const char* lumpName = g->defDemoName;
	for (const char* c = g->defDemoName; *c; c++) {
		if (*c == '/' || *c == '\\') {
			lumpName = c + 1;
		}
	}
	const int lump = W_GetNumForName(lumpName);
	const int length = W_LumpLength(lump);
	if (length <= 0) {
		Refuse("it is empty");
		return;
	}
	g->demoBuffer = static_cast<uint8_t*>(Mem_Alloc16(uint64_t(length), TAG_TEMP));
	if (!g->demoBuffer) {
		Refuse("out of memory");
		return;
	}
	W_ReadLump(lump, g->demoBuffer);
	g->demoEnd = g->demoBuffer + length;

	const uint8_t* p = g->demoBuffer;
	const int version = p[0];
	const int headerSize = version == DEMOVERSION ? 14 : 13;
	if (length < headerSize) {
		Refuse("its header is cut short");
		return;
	}
	p++;
	const int skill = *p++;
	const int episode = *p++;
	int variant = 0;
	if (version == DEMOVERSION) {
		variant = *p++;
	}
	const int map = *p++;
	const int deathmatch = *p++;
	const int respawn = *p++;
	const int fast = *p++;
	const int noMonsters = *p++;
	const int consolePlayer = *p++;
	int inGame[MAXPLAYERS];
	int players = 0;
	for (int i = 0; i < MAXPLAYERS; i++) {
		inGame[i] = *p++;
		players += inGame[i] ? 1 : 0;
	}
	if (consolePlayer >= MAXPLAYERS || !inGame[consolePlayer]) {
		Refuse("its console player is not in the game");
		return;
	}
	if (version == DEMOVERSION) {
		if (g->demoEnd - p < players * INVENTORY_BYTES) {
			Refuse("its players' inventories are cut short");
			return;
		}
		for (int i = 0; i < players; i++) {
			const int32_t ready =
			    int32_t(uint32_t(p[i * INVENTORY_BYTES + 12]) | uint32_t(p[i * INVENTORY_BYTES + 13]) << 8 |
			            uint32_t(p[i * INVENTORY_BYTES + 14]) << 16 | uint32_t(p[i * INVENTORY_BYTES + 15]) << 24);
			if (ready < 0 || ready >= NUMWEAPONS) {
				Refuse("a player's ready weapon is no weapon");
				return;
			}
		}
	}
	// the level must exist: the episode and map are kept in range as a new game keeps them
	{
		const int lastEpisode = g->gameMode == GM_RETAIL ? 4 : 3;
		const int e = episode < 1 ? 1 : (episode > lastEpisode ? lastEpisode : episode);
		const int m = map < 1 ? 1 : map;
		char name[9];
		P_MapMarkerName(e, m, name);
		if ((g->gameMode != GM_COMMERCIAL && m > 9) || W_CheckNumForName(name) == -1) {
			Refuse("its level is not in the data files");
			return;
		}
	}

	demoversion = uint8_t(version);
	g->demoRandomIndex = version == DEMOVERSION && (variant & DEMO_RANDOMINDEX_MARK) != 0;
	g->deathmatch = deathmatch;
	g->respawnParm = respawn;
	g->fastParm = fast;
	g->noMonsters = noMonsters;
	g->consolePlayer = consolePlayer;
	for (int i = 0; i < MAXPLAYERS; i++) {
		g->playerInGame[i] = inGame[i] ? 1 : 0;
	}
	g->netGame = g->playerInGame[1];
	g->netDemo = g->playerInGame[1];

	g->precache = 0;
	G_InitNew(skill, episode, map);
	R_SetViewSize(g->screenblocks + 1, g->detailLevel);
	if (cvarSystem) {
		cvarSystem->SetCVarBool("m_inDemoMode", true);
	}
	g->precache = 1;

	if (version == DEMOVERSION) {
		for (int i = 0; i < MAXPLAYERS; i++) {
			if (!g->playerInGame[i]) {
				continue;
			}
			player_s* player = &g->players[i];
			for (int f = 0; f < INVENTORY_INTS; f++) {
				*InventoryField(player, f) = GetInt(p);
			}
			if (player->mo) {
				player->mo->health = player->health;
			}
			P_SetupPsprites(player);
		}
	}
	g->demoCursor = g->demoBuffer + (p - g->demoBuffer);
	g->userGame = 0;
	g->demoPlayback = 1;
}

void G_ReadDemoTiccmd(ticcmd_t* cmd) {
	if (!g->demoCursor) {
		return;
	}
	const int size = TicRecordSize();
	// the end marker, or a record the demo does not hold whole, ends it
	if (g->demoCursor >= g->demoEnd || *g->demoCursor == DEMOMARKER || g->demoEnd - g->demoCursor < size) {
		if (g->demoPlayback) {
			*cmd = ticcmd_t{};  // no live input leaks into the last tic
			G_CheckDemoStatus();
		}
		return;
	}
	const uint8_t* p = g->demoCursor;
	cmd->forwardMove = int8_t(*p++);
	cmd->sideMove = int8_t(*p++);
	if (demoversion == DEMOVERSION) {
		cmd->angleTurn = int16_t(uint16_t(p[0] | p[1] << 8));
		p += 2;
	} else {
		cmd->angleTurn = int16_t(uint16_t(*p++ << 8));
	}
	cmd->buttons = *p++;
	// the record holds no weapon cycle; playback holds no consistency of its own
	cmd->buttons2 = 0;
	if (g->demoPlayback) {
		cmd->consistency = 0;
	}
	if (g->demoRandomIndex) {
		testprndindex = *p++;
		if (g->demoPlayback && testprndindex != g->prndIndex && printErrorCount < 10) {
			printErrorCount++;
			I_Printf("time: %d, g->prndindex(%d) does not match demo prndindex(%d)!\n", g->levelTime, g->prndIndex,
			         testprndindex);
		}
	}
	g->demoCursor += p - g->demoCursor;
}

void G_DemoWeaponCycle(const player_s* player, ticcmd_t* cmd) {
	if (cmd->buttons2 && (cmd->buttons & BT_CHANGE) && !(cmd->buttons & BT_SPECIAL)) {
		const int target = CycleChoice(player, cmd->buttons2);
		const int lastCode = BT_WEAPONMASK >> BT_WEAPONSHIFT;
		// the weapon's own number first, then any number the toggles turn into it
		int code = target >= 0 && target <= lastCode && NumberChoice(player, target) == target ? target : -1;
		for (int n = 0; target >= 0 && n <= lastCode && code < 0; n++) {
			if (NumberChoice(player, n) == target) {
				code = n;
			}
		}
		cmd->buttons = uint8_t(cmd->buttons & ~BT_WEAPONMASK);
		if (code >= 0) {
			cmd->buttons = uint8_t(cmd->buttons | code << BT_WEAPONSHIFT);
		} else {
			cmd->buttons = uint8_t(cmd->buttons & ~BT_CHANGE);  // no number reaches it: no change
		}
	}
	cmd->buttons2 = 0;
}

void G_WriteDemoTiccmd(ticcmd_t* cmd) {
	if (!g->demoRecording || !g->demoCursor) {
		return;
	}
	if (g->demoEnd - g->demoCursor < RECORD_MARGIN) {
		// full: the tic is not kept
		if (g->demoPlayback) {
			G_CheckDemoStatus();
		}
		return;
	}
	uint8_t* p = g->demoCursor;
	p[0] = uint8_t(cmd->forwardMove);
	p[1] = uint8_t(cmd->sideMove);
	p[2] = uint8_t(uint16_t(cmd->angleTurn));
	p[3] = uint8_t(uint16_t(cmd->angleTurn) >> 8);
	p[4] = cmd->buttons;
	p[5] = uint8_t(g->prndIndex);
	G_ReadDemoTiccmd(cmd);
}

void G_RecordDemo(const char* name) {
	G_ReleaseDemo();
	snprintf(g->demoName, sizeof(g->demoName), "%s.lmp", name);
	g->demoBuffer = static_cast<uint8_t*>(Mem_Alloc16(RECORD_BUFFER_SIZE, TAG_TEMP));
	if (!g->demoBuffer) {
		kuLib::Warning("G_RecordDemo: no room to record %s", g->demoName);
		return;
	}
	g->demoEnd = g->demoBuffer + RECORD_BUFFER_SIZE;
	g->demoCursor = nullptr;
	demoversion = DEMOVERSION;
	g->demoRecording = 1;
}

void G_BeginRecording() {
	if (!g->demoRecording || !g->demoBuffer) {
		return;
	}
	demoDebugOn = 1;
	uint8_t* p = g->demoBuffer;
	*p++ = DEMOVERSION;
	*p++ = uint8_t(g->gameSkill);
	*p++ = uint8_t(g->gameEpisode);
	*p++ = uint8_t((g->gameMission & 0x7f) | DEMO_RANDOMINDEX_MARK);
	*p++ = uint8_t(g->gameMap);
	*p++ = uint8_t(g->deathmatch);
	*p++ = uint8_t(g->respawnParm);
	*p++ = uint8_t(g->fastParm);
	*p++ = uint8_t(g->noMonsters);
	*p++ = uint8_t(g->consolePlayer);
	for (int i = 0; i < MAXPLAYERS; i++) {
		*p++ = uint8_t(g->playerInGame[i] ? 1 : 0);
	}
	for (int i = 0; i < MAXPLAYERS; i++) {
		if (g->playerInGame[i]) {
			for (int f = 0; f < INVENTORY_INTS; f++) {
				PutInt(p, *InventoryField(&g->players[i], f));
			}
		}
	}
	demoversion = DEMOVERSION;
	g->demoRandomIndex = 1;
	g->demoCursor = p;
}

bool G_StopRecording() {
	if (!g->demoRecording) {
		return false;
	}
	g->demoRecording = 0;
	bool written = false;
	if (g->demoCursor) {
		*g->demoCursor++ = DEMOMARKER;
		const int size = int(g->demoCursor - g->demoBuffer);
		kuFile* f = fileSystem ? fileSystem->OpenFileWrite(g->demoName) : nullptr;
		if (f) {
			written = f->Write(g->demoBuffer, size) == size;
			fileSystem->CloseFile(f);
		}
		if (!written) {
			kuLib::Warning("G_StopRecording: couldn't write %s", g->demoName);
		}
	}
	G_ReleaseDemo();
	return written;
}

int G_CheckDemoStatus() {
	if (g->demoRecording) {
		G_StopRecording();
	}
	if (!g->demoPlayback) {
		return 0;
	}
	G_ReleaseDemo();
	g->demoPlayback = 0;
	G_ClearNetGame();
	D_AdvanceDemo();
	return 1;
}
