// Sector light effects: fire flicker, random flashes, strobes and glows, and the light line actions.

#include "classic/Globals.h"
#include "classic/p_movers.h"

void P_SpawnFireFlicker(sector_t*) {}
void P_SpawnLightFlash(sector_t*) {}
void P_SpawnGlowingLight(sector_t*) {}
void P_SpawnStrobeFlash(sector_t*, int, int) {}
void T_FireFlicker(thinker_s*) {}
void T_LightFlash(thinker_s*) {}
void T_StrobeFlash(thinker_s*) {}
void T_Glow(thinker_s*) {}
void EV_StartLightStrobing(line_s*) {}
void EV_TurnTagLightsOff(line_s*) {}
void EV_LightTurnOn(line_s*, int) {}
