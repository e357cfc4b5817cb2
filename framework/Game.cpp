/*
 * Defines the one global game pointer, which starts out null.
 */
#include "framework/Game.h"

kuGame* game = nullptr;
