/*
 * Gathers the headers of the shell's screens so that code working with many of them needs a single
 * include. It adds no behaviour, and the screen headers stand in name order after their common
 * base. A source that needs only a few screens can include those directly, as the system options
 * source does.
 */
#ifndef GAME_MENUS_MENUSCREENS_SHELL_H
#define GAME_MENUS_MENUSCREENS_SHELL_H

// The shell's screens. Each starts as a plain screen in its slot; the screen's
// own behaviour lands in its class without the shell handler changing.

#include "game/menus/MenuScreen.h"
#include "game/menus/MenuScreen_Shell_Bindings.h"
#include "game/menus/MenuScreen_Shell_Browser.h"
#include "game/menus/MenuScreen_Shell_ControllerLayout.h"
#include "game/menus/MenuScreen_Shell_Controls.h"
#include "game/menus/MenuScreen_Shell_Credits.h"
#include "game/menus/MenuScreen_Shell_Dev.h"
#include "game/menus/MenuScreen_Shell_Difficulty.h"
#include "game/menus/MenuScreen_Shell_GameLobby.h"
#include "game/menus/MenuScreen_Shell_GameOptions.h"
#include "game/menus/MenuScreen_Shell_Gamepad.h"
#include "game/menus/MenuScreen_Shell_Leaderboards.h"
#include "game/menus/MenuScreen_Shell_Load.h"
#include "game/menus/MenuScreen_Shell_MatchSettings.h"
#include "game/menus/MenuScreen_Shell_ModeSelect.h"
#include "game/menus/MenuScreen_Shell_NewGame.h"
#include "game/menus/MenuScreen_Shell_PartyLobby.h"
#include "game/menus/MenuScreen_Shell_Pause.h"
#include "game/menus/MenuScreen_Shell_PressStart.h"
#include "game/menus/MenuScreen_Shell_Resolution.h"
#include "game/menus/MenuScreen_Shell_Root.h"
#include "game/menus/MenuScreen_Shell_Save.h"
#include "game/menus/MenuScreen_Shell_Settings.h"
#include "game/menus/MenuScreen_Shell_Singleplayer.h"
#include "game/menus/MenuScreen_Shell_Stereoscopics.h"
#include "game/menus/MenuScreen_Shell_SystemOptions.h"

// Declared by name only, which is enough for pointers and references; code that calls its members
// needs the full class.
class kuMenuWidget_Help;

#endif
