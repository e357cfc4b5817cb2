// No game module is loaded until the game exists.

#include "game/Game.h"

kuGame* game = nullptr;
