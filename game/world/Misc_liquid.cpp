// Liquid surfaces: a class maps can place; touches reach it and change nothing.

#include "game/Game_local.h"
#include "game/world/Misc.h"

CLASS_DECLARATION(kuEntity, kuLiquid)
EVENT(EV_Touch, kuLiquid::Event_Touch)
END_CLASS

void kuLiquid::Event_Touch(kuEntity*, trace_s*) {}
