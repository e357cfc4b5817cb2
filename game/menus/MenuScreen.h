#ifndef GAME_MENUS_MENUSCREEN_H
#define GAME_MENUS_MENUSCREEN_H

// A screen of a menu handler: a widget that fills one of the handler's
// slots. What screens add to widgets comes with the screens themselves.

#include "game/menus/MenuWidget.h"

class kuMenuScreen : public kuMenuWidget {};

#endif
