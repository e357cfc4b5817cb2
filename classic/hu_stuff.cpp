/*
 * Runs the heads-up display: the console player's messages, the map title on the automap and the
 * chat line. HU_Init loads the font that HU_Start needs to lay out the widgets for a level. Other
 * code leaves a text in the player's message pointer, and HU_Ticker moves it into the message
 * widget and times it. HU_Responder edits the chat line and puts the same characters into a ring
 * queue, which HU_dequeueChatChar empties. HU_Erase and HU_Drawer only work on the widgets' state.
 */
#include "classic/hu_stuff.h"

#include <cstdio>
#include <cstring>

#include "classic/Globals.h"
#include "classic/VorkLib.h"
#include "classic/hu_lib.h"
#include "classic/v_video.h"
#include "classic/w_wad.h"
#include "classic/z_zone.h"
#include "kulib/CVar.h"
#include "kulib/Lib.h"

namespace {

const int MESSAGE_TICS = 140;  // four seconds
const int KEY_ENTER = 28;
const int KEY_ESCAPE = 1;
const int KEY_RSHIFT = 54;
const int KEY_ALT = 56;
const int KEY_RALT = 184;
const int KEY_CHAT_ALL = 20;
const int chatDestKeys[MAXPLAYERS] = {103, 105, 98, 114};

const char* const selfTalk[5] = {"You mumble to yourself", "Who's there?", "You scare yourself", "You start to rave",
                                 "You've lost it..."};

int FontHeight() {
	return g->huFont[0] != nullptr ? g->huFont[0]->height : 0;
}

// Titles of one table, so that a map number past its end reads no further.
int TitleCount(const char* const* table) {
	if (table == VorkLib::Vork_MapNames) {
		return 40;
	}
	if (table == VorkLib::Zent_MapNames) {
		return 24;
	}
	if (table == VorkLib::Solta_MapNames) {
		return 12;
	}
	return table != nullptr ? 32 : 0;
}

// Finds the title for the current map, or an empty string when the table, index or entry is
// missing. In game mode 3 there are nine maps an episode: episode 2, map 3 gives (2 - 1) * 9 + 3 -
// 1 = 11.
const char* MapTitle() {
	const char* const* table;
	int index;
	if (g->gameMode == 3) {
		table = mapnames;
		index = (g->gameEpisode - 1) * 9 + g->gameMap - 1;
	} else {
		const ExpansionRecord* row = VorkLib::GetCurrentExpansion();
		table = row != nullptr ? row->mapNames : nullptr;
		index = g->gameMap - 1;
	}
	if (index < 0 || index >= TitleCount(table) || table[index] == nullptr) {
		return "";
	}
	return table[index];
}

bool MessagesShown() {
	return kuLib::cvarSystem->GetCVarInteger("m_show_messages") != 0 &&
	       kuLib::cvarSystem->GetCVarInteger("m_inDemoMode") == 0;
}

int PlayersInGame() {
	int n = 0;
	for (int i = 0; i < MAXPLAYERS; i++) {
		n += g->playerInGame[i] != 0;
	}
	return n;
}

// Shows the sender their own line as a message. The text is copied because huChat is reset when
// chat next opens, while the message pointer may still be waiting for the ticker; lastMessage must
// hold a full line and its terminator.
void CloseChatWithText() {
	g->chatOn = 0;
	if (g->huChat.line.length != 0) {
		strcpy(g->lastMessage, g->huChat.line.text);
		g->players[g->consolePlayer].message = g->lastMessage;
	}
}

}  // namespace

// Indexed by character code. Codes below 32 map to themselves, so Enter and the delete key survive
// a held shift, and small letters become capitals.
const char english_shiftxform[128] = {
    0,   1,   2,   3,   4,   5,   6,   7,   8,    9,   10,  11,  12,  13,  14,  15,  16,  17,  18,  19,  20,  21,
    22,  23,  24,  25,  26,  27,  28,  29,  30,   31,  ' ', '!', '"', '#', '$', '%', '&', '"', '(', ')', '*', '+',
    '<', '_', '>', '?', ')', '!', '@', '#', '$',  '%', '^', '&', '*', '(', ':', ':', '<', '+', '>', '?', '@', 'A',
    'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J',  'K', 'L', 'M', 'N', 'O', 'P', 'Q', 'R', 'S', 'T', 'U', 'V', 'W',
    'X', 'Y', 'Z', '[', '!', ']', '"', '_', '\'', 'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J', 'K', 'L', 'M',
    'N', 'O', 'P', 'Q', 'R', 'S', 'T', 'U', 'V',  'W', 'X', 'Y', 'Z', '{', '|', '}', '~', 127};

const char* shiftxform = english_shiftxform;
const char* const* mapnames = VorkLib::Vork_MapNames;

void HU_Init() {
	shiftxform = english_shiftxform;
	for (int i = 0; i < HU_FONTSIZE - 1; i++) {
		char name[32];
		// The lump number is the character code, so huFont[i] holds character HU_FONTSTART + i,
		// the indexing the text line uses when drawing.
		snprintf(name, sizeof(name), "STCFN%03d", HU_FONTSTART + i);
		g->huFont[i] = (patch_t*)W_CacheLumpName(name, ZTAG_STATIC);
	}
}

void HU_Stop() {
	g->headsUpActive = 0;
}

void HU_Start() {
	if (g->headsUpActive) {
		HU_Stop();
	}
	g->huPlayer = &g->players[g->consolePlayer];
	g->messageOn = 0;
	g->messageNoOverwrite = 0;
	g->chatOn = 0;

	HUlib_initSText(&g->huMessages, 0, 0, 1, g->huFont, HU_FONTSTART, &g->messageOn);

	// The title is built once here, so the game's episode and map must be set before this call.
	// With a font 8 high it starts at row 159.
	HUlib_initTextLine(&g->huTitle, 0, 167 - FontHeight(), g->huFont, HU_FONTSTART);
	for (const char* s = MapTitle(); *s != 0; s++) {
		HUlib_addCharToTextLine(&g->huTitle, *s);
	}

	HUlib_initIText(&g->huChat, 0, FontHeight() + 1, g->huFont, HU_FONTSTART, &g->chatOn);
	g->huAlwaysOff = 0;
	for (int i = 0; i < MAXPLAYERS; i++) {
		// These inputs have no font and a switch that stays 0, so drawing them does nothing.
		HUlib_initIText(&g->huInputs[i], 0, 0, nullptr, 0, &g->huAlwaysOff);
	}
	g->headsUpActive = 1;
}

void HU_Ticker() {
	// The counter stops at 0. Its last step hides the message and lifts the overwrite lock before
	// the code below runs, so a message held back by the lock appears in this same tic.
	if (g->messageCounter && !--g->messageCounter) {
		g->messageOn = 0;
		g->messageNoOverwrite = 0;
	}
	player_s* plr = g->huPlayer;
	// A message that may not be shown is left in the player's pointer, not dropped, and is shown
	// once allowed unless another replaces it first.
	if (plr == nullptr || !(MessagesShown() || g->messageForced) || plr->message == nullptr) {
		return;
	}
	if (g->messageNoOverwrite && !g->messageForced) {
		return;
	}
	HUlib_addMessageToSText(&g->huMessages, nullptr, plr->message);
	plr->message = nullptr;
	g->messageOn = 1;
	g->messageCounter = MESSAGE_TICS;
	// A forced message passes both the display setting and the lock, then locks the line itself
	// for its 140 tics. The request is cleared here, so it serves one message.
	g->messageNoOverwrite = g->messageForced;
	g->messageForced = 0;
}

void HU_Drawer() {
	if (g->huMessages.on == nullptr) {
		return;  // the widgets wait for the first HU_Start
	}
	HUlib_drawSText(&g->huMessages);
	HUlib_drawIText(&g->huChat);
	if (g->automapActive) {
		HUlib_drawTextLine(&g->huTitle, false);
	}
}

void HU_Erase() {
	if (g->huMessages.on == nullptr) {
		return;
	}
	HUlib_eraseSText(&g->huMessages);
	HUlib_eraseIText(&g->huChat);
	HUlib_eraseTextLine(&g->huTitle);
}

void HU_queueChatChar(char c) {
	// One slot stays free so that a full queue differs from an empty one, where head equals tail.
	// The mask wraps the index only if the queue size is a power of two. A character that finds
	// the queue full is dropped and the player is told.
	if (((g->chatHead + 1) & (HU_CHATQUEUESIZE - 1)) == g->chatTail) {
		g->players[g->consolePlayer].message = "[Message unsent]";
		return;
	}
	g->chatQueue[g->chatHead] = c;
	g->chatHead = (g->chatHead + 1) & (HU_CHATQUEUESIZE - 1);
}

char HU_dequeueChatChar() {
	// 0 stands for an empty queue, so a queued 0 could not be told apart from it.
	if (g->chatHead == g->chatTail) {
		return 0;
	}
	const char c = g->chatQueue[g->chatTail];
	g->chatTail = (g->chatTail + 1) & (HU_CHATQUEUESIZE - 1);
	return c;
}

unsigned char ForeignTranslation(unsigned char ch) {
	return ch;
}

int HU_Responder(event_t* ev) {
	// Shift and alt are tracked on press and release, before the filter for key presses, and
	// reported as unused so that other responders see them too.
	if (ev->data1 == KEY_RSHIFT) {
		g->shiftDown = ev->type == evKeyDown;
		return 0;
	}
	if (ev->data1 == KEY_ALT || ev->data1 == KEY_RALT) {
		g->altDown = ev->type == evKeyDown;
		return 0;
	}
	if (ev->type != evKeyDown) {
		return 0;
	}
	if (!g->chatOn) {
		if (ev->data1 == KEY_ENTER) {
			// Shows the last message again: its text is still in the widget, so switching it on
			// and restarting the timer is enough.
			g->messageOn = 1;
			g->messageCounter = MESSAGE_TICS;
			return 1;
		}
		if (g->netGame && ev->data1 == KEY_CHAT_ALL) {
			g->chatOn = 1;
			HUlib_resetIText(&g->huChat);
			// The first character queued names the receiver: 1 to 4 for a single player, 5 for
			// everyone.
			HU_queueChatChar(5);
			return 1;
		}
		// Keys for a single receiver matter only with three or more players; with two, the key for
		// everyone reaches the same person.
		if (g->netGame && PlayersInGame() > 2) {
			for (int i = 0; i < MAXPLAYERS; i++) {
				if (ev->data1 != chatDestKeys[i]) {
					continue;
				}
				if (g->playerInGame[i] && i != g->consolePlayer) {
					g->chatOn = 1;
					HUlib_resetIText(&g->huChat);
					HU_queueChatChar((char)(i + 1));
					return 1;
				}
				if (i == g->consolePlayer) {
					const int n = ++g->selfTalkCount;
					// Choosing oneself picks a remark by how often it was tried: tries 1 and 2
					// give the first, 3 to 5 the second, 6 to 8 the third, 9 to 31 the fourth,
					// then the last.
					g->players[g->consolePlayer].message = selfTalk[n < 3 ? 0 : n < 6 ? 1 : n < 9 ? 2 : n < 32 ? 3 : 4];
				}
				break;
			}
		}
		return 0;
	}

	int c = ev->data1;
	if (g->altDown) {
		if (c < '0' || c > '9') {
			return 0;
		}
		const char* macro = g->chatMacros[c - '0'];
		if (macro == nullptr) {
			macro = "";
		}
		// The leading Enter ends any half-typed line already in the queue, so the macro goes out
		// as a line of its own.
		HU_queueChatChar(KEY_ENTER);
		for (const char* s = macro; *s != 0; s++) {
			HU_queueChatChar(*s);
		}
		HU_queueChatChar(KEY_ENTER);
		g->chatOn = 0;
		snprintf(g->lastMessage, sizeof(g->lastMessage), "%s", macro);
		g->players[g->consolePlayer].message = g->lastMessage;
		return 1;
	}
	// Small letters are converted even without shift because the input line accepts only ' ' to
	// '_'. So 'a' becomes 'A', and '1' becomes '!' only with shift.
	if ((g->shiftDown || (c >= 'a' && c <= 'z')) && c >= 0 && c < 128) {
		c = (unsigned char)shiftxform[c];
	}
	const int used = HUlib_keyInIText(&g->huChat, (unsigned char)c);
	// Only accepted keys are queued, deletions and Enter included, so the receiver can repeat the
	// same edits.
	if (used) {
		HU_queueChatChar((char)c);
	}
	if (c == KEY_ENTER) {
		// Escape closes the line without showing its text. The input line does not accept that
		// key, so nothing is queued for it and the event is returned as unused.
		CloseChatWithText();
	} else if (c == KEY_ESCAPE) {
		g->chatOn = 0;
	}
	return used;
}
