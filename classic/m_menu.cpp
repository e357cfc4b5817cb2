/*
 * Runs the menu: its pages, its messages, and the input and drawing for both. M_BuildMenus fills
 * the pages held in g, and M_Init then adjusts them and opens the main page, so it has to come
 * second. M_Responder turns keyboard, joystick and mouse events into one set of key codes, which
 * move the cursor or call the action of the entry under it. Actions switch pages, change settings
 * or ask for a game to be started, loaded or saved. While a message is pending it takes over both
 * input and drawing.
 */
#include "classic/m_menu.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "classic/Globals.h"
#include "classic/VorkLib.h"
#include "classic/g_game.h"
#include "classic/i_system.h"
#include "classic/p_saveg.h"
#include "classic/s_sound.h"
#include "classic/v_video.h"
#include "classic/w_wad.h"
#include "classic/z_zone.h"
#include "framework/Common.h"
#include "framework/console/CmdSystem.h"
#include "kulib/CVar.h"
#include "kulib/File.h"
#include "kulib/FileSystem.h"
#include "kulib/Lib.h"

namespace {

// Joystick and mouse input is translated into these same codes. They share one number space with
// the entry shortcuts, which are letters and digits, so neither hides the other.
const int KEY_ESCAPE = 1;
const int KEY_BACKSPACE = 14;
const int KEY_ENTER = 28;
const int KEY_UPARROW = 200;
const int KEY_LEFTARROW = 203;
const int KEY_RIGHTARROW = 205;
const int KEY_DOWNARROW = 208;
const int LINEHEIGHT = 16;
const int SKULLXOFF = -32;
const int MESSAGE_LINE = 40;  // bytes of one message line, terminator included

const int sfx_pstop = 19;
const int sfx_swtchn = 23;
const int sfx_swtchx = 24;

const char* const msgNames[2] = {"M_MSGOFF", "M_MSGON"};
const char* const skullName[2] = {"M_SKULL1", "M_SKULL2"};

int CVarInt(const char* name) {
	return kuLib::cvarSystem->GetCVarInteger(name);
}

// A menu picture, fetched each time it is drawn; a data set may lack it.
void DrawPic(int x, int y, const char* name) {
	const patch_t* p = V_CacheDecoration(name, ZTAG_CACHE);
	if (p != nullptr) {
		V_DrawPatchDirect(x, y, 0, p);
	}
}

// Lower and upper case give the same picture. Null means the character is outside the font range
// or its picture is absent; the text functions then advance 4 pixels instead. Callers pass an
// unsigned char value, since toupper must not get a negative one.
const patch_t* Glyph(int c) {
	c = toupper(c) - HU_FONTSTART;
	return c >= 0 && c < HU_FONTSIZE - 1 ? g->huFont[c] : nullptr;
}

// The first glyph stands for the whole font. Without it the height is 0, and the lines of a
// message would be drawn on top of each other.
int FontHeight() {
	return g->huFont[0] != nullptr ? g->huFont[0]->height : 0;
}

// Puts the cursor back where it was on the page being opened. It does not store the position on
// the page being left: ActivateEntry and GoBack do that before they come here.
void SetupNextMenu(menu_s* menu) {
	g->activeMenu = menu;
	g->cursorItem = menu->lastItem;
}

// Cells are 8 pixels wide. With x 80 and width 16 the left end is at 80, the cells at 88 to 208
// and the right end at 216. The knob for dot 15 lands on 208, the last cell, so dot should stay
// within 0 to width - 1.
void DrawThermo(int x, int y, int width, int dot) {
	DrawPic(x, y, "M_THERML");
	int xx = x + 8;
	for (int i = 0; i < width; i++) {
		DrawPic(xx, y, "M_THERMM");
		xx += 8;
	}
	DrawPic(xx, y, "M_THERMR");
	DrawPic(x + 8 + dot * 8, y, "M_THERMO");
}

void DrawSaveLoadBorder(int x, int y) {
	DrawPic(x - 8, y + 7, "M_LSLEFT");
	// 28 cells of 8 pixels fill x to x + 224, which is where the right end piece goes.
	for (int i = 0; i < 28; i++) {
		DrawPic(x + 8 * i, y + 7, "M_LSCNTR");
	}
	DrawPic(x + 224, y + 7, "M_LSRGHT");
}

// Serves the load and the save page, yet takes its position from the load page alone. The two are
// built at the same place and must stay so, or the cursor of the save page would leave its rows.
void DrawSlots() {
	for (int i = 0; i < SAVE_SLOTS; i++) {
		DrawSaveLoadBorder(g->loadMenu.x, g->loadMenu.y + LINEHEIGHT * i);
		M_WriteText(g->loadMenu.x, g->loadMenu.y + LINEHEIGHT * i, g->saveDescriptions[i]);
	}
}

void M_DrawMainMenu() {
	DrawPic(94, 2, "M_VORK");
}

void M_DrawQuit() {
	DrawPic(54, 38, "M_EXITO");
}

// Also the heading of both expansion pages.
void M_DrawEpisode() {
	DrawPic(54, 38, "M_EPISOD");
}

void M_DrawNewGame() {
	DrawPic(96, 14, "M_NEWG");
	DrawPic(54, 38, "M_SKILL");
}

void M_DrawOptions() {
	const menu_s& m = g->optionsMenu;
	DrawPic(108, 15, "M_OPTTTL");
	// The value pictures sit on the rows of their entries, 16 pixels apart: 0, 16 and 32 for
	// entries 0 to 2. Reordering the entries means moving these too.
	DrawPic(m.x + 150, m.y, msgNames[CVarInt("r_fullscreen") > 0 ? 1 : 0]);
	DrawPic(m.x + 120, m.y + 16, msgNames[kuLib::cvarSystem->GetCVarBool("in_useJoystick") ? 1 : 0]);
	DrawPic(m.x + 120, m.y + 32, msgNames[CVarInt("m_show_messages") ? 1 : 0]);
	// Offset 80 is row 5, the spacer below the sensitivity entry in row 4.
	DrawThermo(m.x, m.y + 80, 16, M_GetMouseSpeedForMenu());
}

void M_DrawSound() {
	const menu_s& m = g->soundMenu;
	DrawPic(60, 38, "M_SVOL");
	// The sliders fill spacer rows 1 and 3. Volumes of 0 to 15 fit the 16 cells.
	DrawThermo(m.x, m.y + 16, 16, CVarInt("s_volume_sound"));
	DrawThermo(m.x, m.y + 48, 16, CVarInt("s_volume_midi"));
}

void M_DrawLoad() {
	DrawPic(72, 28, "M_LOADG");
	DrawSlots();
}

void M_DrawSave() {
	DrawPic(72, 28, "M_SAVEG");
	DrawSlots();
}

// --- actions

void M_NewGame(int) {
	// Demo playback is exempt, so a new game can be started over a demo even when netGame is set.
	if (g->netGame && !g->demoPlayback) {
		M_StartMessage("you can't start a new game\nwhile in a network game.\n\npress any button.", nullptr, false);
		return;
	}
	// Either page leads on to the skill page, where the game is requested.
	SetupNextMenu(g->gameMode == 2 ? &g->expansionMenu : &g->episodeMenu);
}

void M_Episode(int choice) {
	// Kept counting from 0; M_ChooseSkill adds 1 for the game.
	g->menuEpisode = choice;
	SetupNextMenu(&g->skillMenu);
}

void M_Expansion(int choice) {
	// Only notes the choice: the second row stands for expansion 5, the first for 1. M_ChooseSkill
	// makes it current.
	VorkLib::SetIdealExpansion(choice == 1 ? 5 : 1);
	SetupNextMenu(&g->skillMenu);
}

void M_ChooseSkill(int skill) {
	// In this mode nothing is started here. The request is left in VorkLib, and the menu stays
	// open, unlike in the direct start below.
	if (g->gameMode == 2) {
		VorkLib::SetCurrentExpansion(VorkLib::idealExpansion);
		VorkLib::skipToNew = true;
		VorkLib::chosenSkill = skill;
		VorkLib::chosenEpisode = g->menuEpisode + 1;
		return;
	}
	G_DeferedInitNew(skill, g->menuEpisode + 1, 1);
	M_ClearMenus();
}

void M_LoadGame(int) {
	if (g->netGame) {
		M_StartMessage("you can't do load while in a net game!\n\npress any button.", nullptr, false);
		return;
	}
	// Save names depend on the expansion, so it is asked for before the slots are read.
	if (g->gameMode == 2) {
		SetupNextMenu(&g->loadExpansionMenu);
		return;
	}
	SetupNextMenu(&g->loadMenu);
	M_ReadSaveStrings();
}

void M_LoadExpansion(int choice) {
	// Has to be set before M_ReadSaveStrings, which builds the file names from it.
	VorkLib::SetIdealExpansion(choice == 1 ? 5 : 1);
	SetupNextMenu(&g->loadMenu);
	M_ReadSaveStrings();
}

// Uses the name stored by M_ReadSaveStrings. A slot without a file is marked inactive there, so
// ActivateEntry does not call this for it.
void M_LoadSelect(int slot) {
	if (g->gameMode == 2) {
		snprintf(VorkLib::loadGamePath, sizeof(VorkLib::loadGamePath), "%s", g->saveFileNames[slot]);
		VorkLib::SetCurrentExpansion(VorkLib::idealExpansion);
		VorkLib::skipToLoad = true;
	} else {
		G_LoadGame(g->saveFileNames[slot]);
	}
	M_ClearMenus();
}

// The refusals run in order: no game, then a dead player, each with a message, then any state
// other than a level, silently.
void M_SaveGame(int) {
	if (!g->userGame) {
		M_StartMessage("you can't save if you aren't playing!\n\npress any button.", nullptr, false);
		return;
	}
	// The player shown on the status bar comes first, with the console player as the fallback.
	const player_s* shown = g->statusPlayer != nullptr ? g->statusPlayer : &g->players[g->consolePlayer];
	if (shown->mo != nullptr && shown->mo->health <= 0) {
		M_StartMessage("you can't save if you're dead!\n\npress any button", nullptr, false);
		return;
	}
	if (g->gameState != GS_LEVEL) {
		return;
	}
	// A visit to the load page may have left another expansion as the ideal one. Saves belong to
	// the selected one, so it is set again before the file names are built.
	VorkLib::SetIdealExpansion(VorkLib::expansionSelected);
	SetupNextMenu(&g->saveMenu);
	M_ReadSaveStrings();
}

// The current map's title from the variant's list; empty past its end.
const char* CurrentMapTitle() {
	const ExpansionRecord* row = VorkLib::GetCurrentExpansion();
	if (row == nullptr || row->mapNames == nullptr) {
		return "";
	}
	// The lists carry no length, so the list is recognised by its address and its length given
	// here. A new list of another length needs its own case.
	const int count = row->mapNames == VorkLib::Vork_MapNames    ? 40
	                  : row->mapNames == VorkLib::Zent_MapNames  ? 24
	                  : row->mapNames == VorkLib::Solta_MapNames ? 12
	                                                             : 32;
	// Mode 3 numbers maps by episode, nine to each: episode 2, map 3 gives (2 - 1) * 9 + 3 - 1 =
	// 11. The other modes count maps straight through.
	const int index = g->gameMode == 3 ? (g->gameEpisode - 1) * 9 + g->gameMap - 1 : g->gameMap - 1;
	if (index < 0 || index >= count || row->mapNames[index] == nullptr) {
		return "";
	}
	return row->mapNames[index];
}

void M_SaveSelect(int slot) {
	// The map title becomes the description, cut to fit the slot; the player types nothing.
	snprintf(g->saveDescriptions[slot], SAVESTRINGSIZE, "%s", CurrentMapTitle());
	G_SaveGame(slot, g->saveDescriptions[slot]);
	M_ClearMenus();
}

void M_Options(int) {
	SetupNextMenu(&g->optionsMenu);
}

void M_Sound(int) {
	SetupNextMenu(&g->soundMenu);
}

void M_QuitVORK(int) {
	SetupNextMenu(&g->quitMenu);
}

void M_CancelExit(int) {
	SetupNextMenu(&g->mainMenu);
}

void M_ExitGame(int) {
	common->Quit();
}

void M_GameSelection(int) {
	common->SwitchToGame(MAIN_GAME);
}

void M_FullScreen(int) {
	// Any nonzero value turns to 0. The restart is queued behind the commands already waiting, not
	// run inside the menu action.
	kuLib::cvarSystem->SetCVarInteger("r_fullscreen", CVarInt("r_fullscreen") == 0 ? 1 : 0);
	cmdSystem->BufferCommandText(EXEC_APPEND, "vid_restart\n");
}

void M_ChangeGPad(int) {
	kuLib::cvarSystem->SetCVarBool("in_useJoystick", !kuLib::cvarSystem->GetCVarBool("in_useJoystick"));
	g->messageForced = 1;
}

void M_ChangeMessages(int) {
	const int on = CVarInt("m_show_messages") ? 0 : 1;
	kuLib::cvarSystem->SetCVarInteger("m_show_messages", on);
	g->players[g->consolePlayer].message = on ? "Messages ON" : "Messages OFF";
	g->messageForced = 1;
}

// Works on the 0 to 15 scale of the slider and maps it to speeds 0.25 to 4.0. Step 6 gives 6 / 15
// * 3.75 + 0.25 = 1.75, which M_GetMouseSpeedForMenu turns back into 6.
void M_ChangeSensitivity(int choice) {
	int p = M_GetMouseSpeedForMenu();
	if (choice == 0 && p > 0) {
		p--;
	} else if (choice == 1 && p < 15) {
		p++;
	}
	const float quotient = (float)p / 15.0f;
	kuLib::cvarSystem->SetCVarFloat("in_mouseSpeed", (float)(quotient * 3.75 + 0.25));
}

void ChangeVolume(const char* name, int choice, void (*apply)(int)) {
	int v = CVarInt(name);
	if (choice == 0) {
		v--;
	} else if (choice == 1) {
		v++;
	}
	// Applied whatever the choice was, so a setting outside 0 to 15 also comes back into range.
	v = v < 0 ? 0 : v > 15 ? 15 : v;
	kuLib::cvarSystem->SetCVarInteger(name, v);
	// Reads the setting again, so the sound code gets the value the cvar system really holds.
	apply(CVarInt(name));
}

void M_SfxVol(int choice) {
	ChangeVolume("s_volume_sound", choice, S_SetSfxVolume);
}

void M_MusicVol(int choice) {
	ChangeVolume("s_volume_midi", choice, S_SetMusicVolume);
}

// --- building

void Entry(menuentry_s& e, int kind, const char* lump, void (*action)(int), char shortcut) {
	e.kind = (int16_t)kind;
	// Copies the name, so it may come from a local buffer, as it does for the episode entries. An
	// empty name means the row draws no picture.
	snprintf(e.lumpName, sizeof(e.lumpName), "%s", lump);
	e.action = action;
	e.shortcut = shortcut;
}

// Keeps pointers to the parent and the entries, so both must outlive the page. The last argument
// is the row the cursor starts on.
void Page(menu_s& m, int count, menu_s* parent, menuentry_s* entries, void (*drawer)(), int x, int y, int last = 0) {
	m.itemCount = (int16_t)count;
	m.parent = parent;
	m.entries = entries;
	m.drawer = drawer;
	m.x = (int16_t)x;
	m.y = (int16_t)y;
	m.lastItem = (int16_t)last;
}

// --- input

void MoveCursor(int step) {
	// Wraps at both ends and steps over spacers: on the options page, down from row 2 passes row 3
	// and stops at 4. A page needs at least one entry that is not a spacer, or the loop would not
	// end.
	do {
		g->cursorItem += step;
		if (g->cursorItem >= g->activeMenu->itemCount) {
			g->cursorItem = 0;
		} else if (g->cursorItem < 0) {
			g->cursorItem = g->activeMenu->itemCount - 1;
		}
		S_StartSound(nullptr, sfx_pstop);
	} while (g->activeMenu->entries[g->cursorItem].kind == ENTRY_SPACER);
}

void StopMessage(int key) {
	// Both flags are settled before the callback runs, so a callback may open a page or start
	// another message without having it undone here.
	g->messagePending = 0;
	g->menuActive = g->messageRestoreMenu;
	if (g->messageCallback != nullptr) {
		g->messageCallback(key);
	}
	S_StartSound(nullptr, sfx_swtchx);
}

void ActivateEntry() {
	menuentry_s& e = g->activeMenu->entries[g->cursorItem];
	if (e.action == nullptr || e.kind == ENTRY_INACTIVE) {
		return;
	}
	// Stored before the action, because the action may switch to another page.
	g->activeMenu->lastItem = g->cursorItem;
	if (e.kind == ENTRY_SLIDER) {
		// Enter on a slider counts as one step to the right.
		e.action(1);
		S_StartSound(nullptr, sfx_stnmov);
	} else {
		// The action gets the row number, which the actions read as episode, skill or slot. The
		// order of the entries therefore carries meaning.
		e.action(g->cursorItem);
		S_StartSound(nullptr, sfx_pistol);
	}
}

void GoBack() {
	g->activeMenu->lastItem = g->cursorItem;
	if (g->activeMenu->parent != nullptr) {
		SetupNextMenu(g->activeMenu->parent);
		// Sounds only when there is a parent page to return to.
		S_StartSound(nullptr, sfx_swtchn);
	} else if (!g->demoPlayback && g->gameState != GS_DEMOSCREEN) {
		g->menuActive = 0;
		g->paused = 0;
	}
}

// Returns 1 when the key was used up and 0 when others may have it. A pending message is looked at
// first, then whether the menu is open.
int HandleKey(int key) {
	if (g->messagePending) {
		// A message that needs an answer takes these three keys only; others are passed on and
		// leave it standing.
		if (g->messageNeedsAnswer == 1 && key != KEY_ESCAPE && key != KEY_BACKSPACE && key != KEY_ENTER) {
			return 0;
		}
		StopMessage(key);
		return 1;
	}
	if (!g->menuActive) {
		// The range test relies on the order of the game state values.
		if (key == KEY_ESCAPE && g->gameState >= GS_LEVEL && g->gameState <= GS_FINALE) {
			M_StartControlPanel();
			S_StartSound(nullptr, sfx_swtchn);
			return 1;
		}
		return 0;
	}
	menu_s* m = g->activeMenu;
	menuentry_s& e = m->entries[g->cursorItem];
	switch (key) {
		case KEY_DOWNARROW:
			MoveCursor(1);
			return 1;
		case KEY_UPARROW:
			MoveCursor(-1);
			return 1;
		case KEY_LEFTARROW:
		case KEY_RIGHTARROW:
			if (e.action != nullptr && e.kind == ENTRY_SLIDER) {
				S_StartSound(nullptr, sfx_stnmov);
				e.action(key == KEY_RIGHTARROW ? 1 : 0);
			}
			// Used up even on an entry that is not a slider.
			return 1;
		case KEY_ENTER:
			ActivateEntry();
			return 1;
		case KEY_ESCAPE:
		case KEY_BACKSPACE:
			GoBack();
			return 1;
	}
	// Starts below the cursor and then wraps, so entries that share a letter are visited in turn:
	// on the options page 'm' goes from row 1 to 2, to 4 and back to 1. A shortcut moves the
	// cursor only; Enter activates.
	for (int i = g->cursorItem + 1; i < m->itemCount; i++) {
		if (m->entries[i].shortcut == key) {
			g->cursorItem = (int16_t)i;
			S_StartSound(nullptr, sfx_pstop);
			return 1;
		}
	}
	for (int i = 0; i <= g->cursorItem; i++) {
		if (m->entries[i].shortcut == key) {
			g->cursorItem = (int16_t)i;
			S_StartSound(nullptr, sfx_pstop);
			return 1;
		}
	}
	return 0;
}

// A button of the joystick or mouse: its meaning straight away.
int HandleButton(int key) {
	// No check for a needed answer: only Enter and Backspace arrive here, and HandleKey accepts
	// both.
	if (g->messagePending) {
		StopMessage(key);
		return 1;
	}
	if (!g->menuActive) {
		return 0;
	}
	if (key == KEY_ENTER) {
		ActivateEntry();
	} else {
		GoBack();
	}
	return 1;
}

// A button wins over a direction from the same event. A key of -1 means there was no direction.
int Derived(int key, int button) {
	if (button) {
		return HandleButton(button);
	}
	return key >= 0 ? HandleKey(key) : 0;
}

}  // namespace

// The pages point at entry arrays inside g itself, so a bytewise copy of g would still refer to
// the old one until this is run again.
void M_BuildMenus() {
	Entry(g->mainEntries[0], ENTRY_CHOICE, "M_NGAME", M_NewGame, 'n');
	Entry(g->mainEntries[1], ENTRY_CHOICE, "M_OPTION", M_Options, 'o');
	Entry(g->mainEntries[2], ENTRY_CHOICE, "M_LOADG", M_LoadGame, 'l');
	Entry(g->mainEntries[3], ENTRY_CHOICE, "M_SAVEG", M_SaveGame, 'm');
	Entry(g->mainEntries[4], ENTRY_CHOICE, "M_QUITG", M_QuitVORK, 'q');
	Page(g->mainMenu, 5, nullptr, g->mainEntries, M_DrawMainMenu, 97, 64);

	Entry(g->quitEntries[0], ENTRY_CHOICE, "M_ACPT", M_ExitGame, 'a');
	Entry(g->quitEntries[1], ENTRY_CHOICE, "M_CAN", M_CancelExit, 'c');
	Entry(g->quitEntries[2], ENTRY_CHOICE, "M_CHG", M_GameSelection, 'g');
	Page(g->quitMenu, 3, &g->mainMenu, g->quitEntries, M_DrawQuit, 48, 63);

	const char episodeKeys[4] = {'k', 't', 'i', 't'};
	for (int i = 0; i < 4; i++) {
		char lump[32];
		snprintf(lump, sizeof(lump), "M_EPI%d", i + 1);
		Entry(g->episodeEntries[i], ENTRY_CHOICE, lump, M_Episode, episodeKeys[i]);
	}
	Page(g->episodeMenu, 4, &g->mainMenu, g->episodeEntries, M_DrawEpisode, 48, 63);

	Entry(g->expansionEntries[0], ENTRY_CHOICE, "M_EPI1", M_Expansion, 'h');
	Entry(g->expansionEntries[1], ENTRY_CHOICE, "M_EPI2", M_Expansion, 'n');
	Page(g->expansionMenu, 2, &g->mainMenu, g->expansionEntries, M_DrawEpisode, 48, 63);

	const char* const skills[5] = {"M_JKILL", "M_ROUGH", "M_HURT", "M_ULTRA", "M_NMARE"};
	const char skillKeys[5] = {'i', 'h', 'h', 'u', 'n'};
	for (int i = 0; i < 5; i++) {
		Entry(g->skillEntries[i], ENTRY_CHOICE, skills[i], M_ChooseSkill, skillKeys[i]);
	}
	// The cursor starts on row 2, the third skill. M_Init changes the parent in mode 2.
	Page(g->skillMenu, 5, &g->episodeMenu, g->skillEntries, M_DrawNewGame, 48, 63, 2);

	Entry(g->optionsEntries[0], ENTRY_CHOICE, "M_GDHIGH", M_FullScreen, 'f');
	Entry(g->optionsEntries[1], ENTRY_CHOICE, "M_SCRNSZ", M_ChangeGPad, 'm');
	Entry(g->optionsEntries[2], ENTRY_CHOICE, "M_MESSG", M_ChangeMessages, 'm');
	Entry(g->optionsEntries[3], ENTRY_SPACER, "", nullptr, 0);
	Entry(g->optionsEntries[4], ENTRY_SLIDER, "M_MSENS", M_ChangeSensitivity, 'm');
	// Leaves the row free for the sensitivity slider.
	Entry(g->optionsEntries[5], ENTRY_SPACER, "", nullptr, 0);
	Entry(g->optionsEntries[6], ENTRY_CHOICE, "M_SVOL", M_Sound, 's');
	Page(g->optionsMenu, 7, &g->mainMenu, g->optionsEntries, M_DrawOptions, 60, 37);

	Entry(g->soundEntries[0], ENTRY_SLIDER, "M_SFXVOL", M_SfxVol, 's');
	Entry(g->soundEntries[1], ENTRY_SPACER, "", nullptr, 0);
	Entry(g->soundEntries[2], ENTRY_SLIDER, "M_MUSVOL", M_MusicVol, 'm');
	Entry(g->soundEntries[3], ENTRY_SPACER, "", nullptr, 0);
	Page(g->soundMenu, 4, &g->optionsMenu, g->soundEntries, M_DrawSound, 80, 64);

	for (int i = 0; i < SAVE_SLOTS; i++) {
		// No picture name: DrawSlots writes the descriptions in these rows.
		Entry(g->loadEntries[i], ENTRY_CHOICE, "", M_LoadSelect, (char)('1' + i));
		Entry(g->saveEntries[i], ENTRY_CHOICE, "", M_SaveSelect, (char)('1' + i));
	}
	Page(g->loadMenu, SAVE_SLOTS, &g->mainMenu, g->loadEntries, M_DrawLoad, 80, 54);
	Page(g->saveMenu, SAVE_SLOTS, &g->mainMenu, g->saveEntries, M_DrawSave, 80, 54);

	Entry(g->loadExpansionEntries[0], ENTRY_CHOICE, "M_EPI1", M_LoadExpansion, 'h');
	Entry(g->loadExpansionEntries[1], ENTRY_CHOICE, "M_EPI2", M_LoadExpansion, 'n');
	Page(g->loadExpansionMenu, 2, &g->mainMenu, g->loadExpansionEntries, M_DrawEpisode, 48, 63);
}

// Leaves the menu open on the main page. It changes values set by M_BuildMenus, which would
// overwrite them if it ran later.
void M_Init() {
	g->menuActive = 1;
	SetupNextMenu(&g->mainMenu);
	g->skullTimer = 10;
	g->skullFrame = 0;
	g->messageText = nullptr;
	g->messagePending = 0;
	g->messageRestoreMenu = 1;
	if (g->gameMode == 2) {
		g->mainMenu.y = 72;
		// Mode 2 does not pass through the episode page, so going back from the skills must not
		// lead there.
		g->skillMenu.parent = &g->mainMenu;
	}
}

void M_StartControlPanel() {
	// An open menu keeps its page and cursor.
	if (g->menuActive) {
		return;
	}
	g->menuActive = 1;
	SetupNextMenu(&g->mainMenu);
}

void M_ClearMenus() {
	g->menuActive = 0;
}

// Remembers whether the menu was open, so StopMessage can go back to that. The text is not copied
// and has to stay valid until the message is closed.
void M_StartMessage(const char* string, void (*routine)(int), bool input) {
	g->messageRestoreMenu = g->menuActive;
	g->messagePending = 1;
	g->messageText = string;
	g->messageCallback = routine;
	g->messageNeedsAnswer = input;
	g->menuActive = 1;
}

int M_Responder(event_t* ev) {
	const int now = I_GetTime();
	if (ev->type == evJoystick) {
		// Ignores events until the wait is over: a move up at time 100 sets 105, and the next
		// event counts from 106 on.
		if (g->joyWaitUntil >= now) {
			return 0;
		}
		int key = -1;
		int button = 0;
		if (ev->data3 == -1) {
			key = KEY_UPARROW;
			g->joyWaitUntil = now + 5;
		} else if (ev->data3 == 1) {
			key = KEY_DOWNARROW;
			g->joyWaitUntil = now + 5;
		}
		// Tested after the vertical axis, so on a diagonal the horizontal direction and its
		// shorter wait replace the vertical ones.
		if (ev->data2 == -1) {
			key = KEY_LEFTARROW;
			g->joyWaitUntil = now + 2;
		} else if (ev->data2 == 1) {
			key = KEY_RIGHTARROW;
			g->joyWaitUntil = now + 2;
		}
		if (ev->data1 & 1) {
			button = KEY_ENTER;
			g->joyWaitUntil = now + 5;
		}
		if (ev->data1 & 2) {
			button = KEY_BACKSPACE;
			g->joyWaitUntil = now + 5;
		}
		return Derived(key, button);
	}
	if (ev->type == evMouse) {
		if (g->mouseWaitUntil >= now) {
			return 0;
		}
		int key = -1;
		int button = 0;
		g->mouseAccumY += ev->data3;
		// Movement adds up until it passes 30 units from the reference. From 0, a total of -34
		// gives one step down, and both values become -30, dropping the extra 4.
		if (g->mouseAccumY < g->mouseRefY - 30) {
			key = KEY_DOWNARROW;
			g->mouseWaitUntil = now + 5;
			g->mouseAccumY = g->mouseRefY -= 30;
		} else if (g->mouseAccumY > g->mouseRefY + 30) {
			key = KEY_UPARROW;
			g->mouseWaitUntil = now + 5;
			g->mouseAccumY = g->mouseRefY += 30;
		}
		g->mouseAccumX += ev->data2;
		if (g->mouseAccumX < g->mouseRefX - 30) {
			key = KEY_LEFTARROW;
			g->mouseWaitUntil = now + 5;
			g->mouseAccumX = g->mouseRefX -= 30;
		} else if (g->mouseAccumX > g->mouseRefX + 30) {
			key = KEY_RIGHTARROW;
			g->mouseWaitUntil = now + 5;
			g->mouseAccumX = g->mouseRefX += 30;
		}
		if (ev->data1 & 1) {
			button = KEY_ENTER;
			// A click waits three times as long as a movement, and motion that arrives during a
			// wait is not added up.
			g->mouseWaitUntil = now + 15;
		}
		if (ev->data1 & 2) {
			button = KEY_BACKSPACE;
			g->mouseWaitUntil = now + 15;
		}
		return Derived(key, button);
	}
	if (ev->type != evKeyDown || ev->data1 == -1) {
		return 0;
	}
	return HandleKey(ev->data1);
}

void M_Ticker() {
	// The first change comes after 10 ticks, later ones after 8. The frame flips between 0 and 1,
	// the two indices of skullName.
	if (--g->skullTimer <= 0) {
		g->skullFrame ^= 1;
		g->skullTimer = 8;
	}
}

void M_Drawer() {
	if (g->messagePending) {
		const char* text = g->messageText != nullptr ? g->messageText : "";
		// Centres the block on height 100: two lines of 8 pixels start at 92. The loop below makes
		// one line per newline plus one, just as M_StringHeight counts them.
		int y = 100 - M_StringHeight(text) / 2;
		for (const char* start = text;;) {
			const char* end = strchr(start, '\n');
			const size_t length = end != nullptr ? (size_t)(end - start) : strlen(start);
			// A line holds 40 bytes: longer lines are cut at 39 characters.
			char line[MESSAGE_LINE];
			const size_t kept = length < MESSAGE_LINE - 1 ? length : MESSAGE_LINE - 1;
			memcpy(line, start, kept);
			line[kept] = 0;
			M_WriteText(160 - M_StringWidth(line) / 2, y, line);
			y += FontHeight();
			if (end == nullptr) {
				break;
			}
			start = end + 1;
		}
		return;
	}
	if (!g->menuActive || g->activeMenu == nullptr) {
		return;
	}
	menu_s* m = g->activeMenu;
	// The heading is drawn first, so the entries come out on top of it.
	if (m->drawer != nullptr) {
		m->drawer();
	}
	int y = m->y;
	for (int i = 0; i < m->itemCount; i++) {
		if (m->entries[i].lumpName[0] != 0) {
			DrawPic(m->x, y, m->entries[i].lumpName);
		}
		// Rows without a picture still take their height, which keeps the cursor and the sliders
		// lined up.
		y += LINEHEIGHT;
	}
	DrawPic(m->x + SKULLXOFF, m->y - 5 + g->cursorItem * LINEHEIGHT, skullName[g->skullFrame]);
}

void M_WriteText(int x, int y, const char* string) {
	int cx = x;
	int cy = y;
	for (const char* ch = string; *ch != 0; ch++) {
		if (*ch == '\n') {
			cx = x;
			cy += 12;
			continue;
		}
		const patch_t* glyph = Glyph((unsigned char)*ch);
		if (glyph == nullptr) {
			cx += 4;
			continue;
		}
		// Stops the whole text at the right edge, including lines that would follow a later
		// newline.
		if (cx + glyph->width > DESIGNWIDTH) {
			break;
		}
		V_DrawPatchDirect(cx, cy, 0, glyph);
		cx += glyph->width;
	}
}

// A newline gets no special treatment, so the width is meaningful for one line at a time, as
// M_Drawer passes it.
int M_StringWidth(const char* string) {
	int w = 0;
	for (const char* ch = string; *ch != 0; ch++) {
		const patch_t* glyph = Glyph((unsigned char)*ch);
		w += glyph != nullptr ? glyph->width : 4;
	}
	return w;
}

int M_StringHeight(const char* string) {
	int h = FontHeight();
	for (const char* ch = string; *ch != 0; ch++) {
		if (*ch == '\n') {
			h += FontHeight();
		}
	}
	return h;
}

int M_GetMouseSpeedForMenu() {
	const float speed = kuLib::cvarSystem->GetCVarFloat("in_mouseSpeed");
	// The inverse of the mapping in M_ChangeSensitivity. The added 0.5 rounds to the nearest step,
	// so small float errors do not lose one.
	return (int)((speed - 0.25f) / 3.75f * 15.0f + 0.5f);
}

void M_SaveFileName(int slot, char* dest, int size) {
	// the slots of the variant the page loads into or saves from
	P_SaveGameName(VorkLib::idealExpansion, slot, dest, size);
}

void M_SaveDescriptionFromBytes(const void* data, int length, char* dest) {
	// A negative length counts as nothing read, and a long one is cut to the slot. The bytes after
	// a short one stay zero.
	const int n = length < 0 ? 0 : length > SAVESTRINGSIZE ? SAVESTRINGSIZE : length;
	memset(dest, 0, SAVESTRINGSIZE);
	memcpy(dest, data, n);
	// The description is drawn up to its terminator: a file without one must not run past the slot.
	dest[SAVESTRINGSIZE - 1] = 0;
}

void M_ReadSaveStrings() {
	for (int i = 0; i < SAVE_SLOTS; i++) {
		char name[256];
		M_SaveFileName(i, name, sizeof(name));
		kuFile* f = kuLib::fileSystem->OpenFileRead(name, false);
		if (f == nullptr) {
			snprintf(g->saveDescriptions[i], SAVESTRINGSIZE, "---");
			// Bars loading only. The save entry of the slot stays usable, so an empty slot can be
			// filled.
			g->loadEntries[i].kind = ENTRY_INACTIVE;
			continue;
		}
		char bytes[SAVESTRINGSIZE];
		const int got = f->Read(bytes, SAVESTRINGSIZE);
		kuLib::fileSystem->CloseFile(f);
		M_SaveDescriptionFromBytes(bytes, got, g->saveDescriptions[i]);
		snprintf(g->saveFileNames[i], sizeof(g->saveFileNames[i]), "%s", name);
		// Needed on each pass, since the slot may have been marked inactive before a save was made
		// in it.
		g->loadEntries[i].kind = ENTRY_CHOICE;
	}
}
