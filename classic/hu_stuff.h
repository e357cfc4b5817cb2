#ifndef CLASSIC_HU_STUFF_H
#define CLASSIC_HU_STUFF_H

// The heads-up text: the player's messages at the top left of the view, the
// level title while the automap is open, and the chat input line. Chat is
// echoed to the local player; its queued characters go nowhere.

#include "classic/ClassicDefs.h"

const int HU_CHATQUEUESIZE = 128;

extern const char* shiftxform;
extern const char english_shiftxform[128];
extern const char* const* mapnames;

// Caches the font ("STCFN033" .. "STCFN095"); at start-up and every level set-up.
void HU_Init();
// The console player's body has spawned.
void HU_Start();
void HU_Stop();
void HU_Ticker();
void HU_Erase();
void HU_Drawer();
// 1 when the heads-up text used the event.
int HU_Responder(event_t* ev);
void HU_queueChatChar(char c);
// 0 when the ring is empty.
char HU_dequeueChatChar();
unsigned char ForeignTranslation(unsigned char ch);

#endif
