// Sector light effects: fire flicker, random flashes, strobes and glows, and the light line actions. Each
// spawn and each change draws at most one P_Random number, at a fixed point: demos and network games rely on it.

#include <cstring>

#include "classic/Globals.h"
#include "classic/m_random.h"
#include "classic/p_movers.h"
#include "classic/z_zone.h"

namespace {

const int FLICKER_STEP = 16;
const int FLICKER_PERIOD = 4;
const int FLASH_BRIGHT_MASK = 64;  // bright for 1 or 65 tics: a mask, not a range
const int FLASH_DARK_MASK = 7;

// Makes a zeroed light thinker for the sector. The memset comes before P_AddThinker, or it would
// wipe the list links. light_t must begin with its thinker, because the think routines cast the
// thinker pointer back to the light.
template <class light_t>
light_t* NewLight(sector_t* sector, think_t think) {
	light_t* light = (light_t*)Z_Malloc(sizeof(light_t), ZTAG_LEVEL, nullptr);
	memset(light, 0, sizeof(light_t));
	P_AddThinker(&light->thinker);
	light->thinker.function = think;
	light->sector = sector;
	return light;
}

}  // namespace

// ---- spawning

void P_SpawnFireFlicker(sector_t* sector) {
	sector->special = 0;
	fireflicker_t* flick = NewLight<fireflicker_t>(sector, T_FireFlicker);
	flick->maxLight = sector->lightLevel;
	// The low level stays 16 above the darkest neighbour: 96 gives 112.
	flick->minLight = P_FindMinSurroundingLight(sector, sector->lightLevel) + FLICKER_STEP;
	flick->count = FLICKER_PERIOD;
}

void P_SpawnLightFlash(sector_t* sector) {
	sector->special = 0;
	lightflash_t* flash = NewLight<lightflash_t>(sector, T_LightFlash);
	flash->maxLight = sector->lightLevel;
	flash->minLight = P_FindMinSurroundingLight(sector, sector->lightLevel);
	flash->maxTime = FLASH_BRIGHT_MASK;
	flash->minTime = FLASH_DARK_MASK;
	// The sector starts bright, so the first count is a bright one.
	flash->count = (P_Random() & flash->maxTime) + 1;
}

void P_SpawnStrobeFlash(sector_t* sector, int darkTime, int inSync) {
	strobe_t* flash = NewLight<strobe_t>(sector, T_StrobeFlash);
	flash->darkTime = darkTime;
	flash->brightTime = STROBEBRIGHT;
	flash->maxLight = sector->lightLevel;
	flash->minLight = P_FindMinSurroundingLight(sector, sector->lightLevel);
	if (flash->minLight == flash->maxLight) {
		flash->minLight = 0;  // no darker neighbour: go fully dark
	}
	sector->special = 0;
	// Strobes in sync all change on their next think. Others wait 1 to 8 tics, which spreads them
	// out.
	flash->count = inSync ? 1 : (P_Random() & 7) + 1;
}

void P_SpawnGlowingLight(sector_t* sector) {
	glow_t* glow = NewLight<glow_t>(sector, T_Glow);
	glow->minLight = P_FindMinSurroundingLight(sector, sector->lightLevel);
	glow->maxLight = sector->lightLevel;
	glow->direction = -1;
	sector->special = 0;
}

// ---- think routines

void T_FireFlicker(thinker_s* thinker) {
	fireflicker_t* flick = (fireflicker_t*)thinker;
	if (--flick->count != 0) {
		return;
	}
	// The amount is 0, 16, 32 or 48. The test uses the current level, but the new level is taken
	// from maxLight: with limits 112 and 160, a sector at 112 that draws 16 stays at 112, and one
	// that draws 0 jumps to 160.
	const int amount = (P_Random() & 3) * FLICKER_STEP;
	sector_t* sec = flick->sector;
	sec->lightLevel =
	    (int16_t)(sec->lightLevel - amount < flick->minLight ? flick->minLight : flick->maxLight - amount);
	flick->count = FLICKER_PERIOD;
}

void T_LightFlash(thinker_s* thinker) {
	lightflash_t* flash = (lightflash_t*)thinker;
	if (--flash->count != 0) {
		return;
	}
	sector_t* sec = flash->sector;
	if (sec->lightLevel == flash->maxLight) {
		sec->lightLevel = (int16_t)flash->minLight;
		// Dark spells last 1 to 8 tics.
		flash->count = (P_Random() & flash->minTime) + 1;
	} else {
		sec->lightLevel = (int16_t)flash->maxLight;
		flash->count = (P_Random() & flash->maxTime) + 1;
	}
}

void T_StrobeFlash(thinker_s* thinker) {
	strobe_t* flash = (strobe_t*)thinker;
	if (--flash->count != 0) {
		return;
	}
	sector_t* sec = flash->sector;
	if (sec->lightLevel == flash->minLight) {
		sec->lightLevel = (int16_t)flash->maxLight;
		flash->count = flash->brightTime;
	} else {
		sec->lightLevel = (int16_t)flash->minLight;
		flash->count = flash->darkTime;
	}
}

void T_Glow(thinker_s* thinker) {
	glow_t* glow = (glow_t*)thinker;
	sector_t* sec = glow->sector;
	int level = sec->lightLevel;
	if (glow->direction == -1) {
		level -= GLOWSPEED;
		// A step that reaches a limit is taken back and the direction turns. With limits 100 and
		// 160 and a step of 8, 108 would become 100, so it stays at 108 for this tic and rises on
		// the next.
		if (level <= glow->minLight) {
			level += GLOWSPEED;
			glow->direction = 1;
		}
	} else if (glow->direction == 1) {
		level += GLOWSPEED;
		if (level >= glow->maxLight) {
			level -= GLOWSPEED;
			glow->direction = -1;
		}
	}
	sec->lightLevel = (int16_t)level;
}

// ---- line actions

void EV_StartLightStrobing(line_s* line) {
	// The search starts at -1 and continues from the last sector found, until a negative result
	// ends it.
	for (int secnum = -1; (secnum = P_FindSectorFromLineTag(line, secnum)) >= 0;) {
		sector_t* sec = &g->sectorArray[secnum];
		if (sec->specialData == nullptr) {
			P_SpawnStrobeFlash(sec, SLOWDARK, 0);
		}
	}
}

void EV_TurnTagLightsOff(line_s* line) {
	for (int secnum = -1; (secnum = P_FindSectorFromLineTag(line, secnum)) >= 0;) {
		sector_t* sec = &g->sectorArray[secnum];
		// Starts from the sector's own level, so the light can only fall or stay. Sectors are
		// changed one by one, and a later one sees the new level of a neighbour handled before it.
		int16_t darkest = sec->lightLevel;
		for (int i = 0; i < sec->lineCount; i++) {
			const sector_t* other = getNextSector(sec->lines[i], sec);
			if (other != nullptr && other->lightLevel < darkest) {
				darkest = other->lightLevel;
			}
		}
		sec->lightLevel = darkest;
	}
}

void EV_LightTurnOn(line_s* line, int bright) {
	for (int secnum = -1; (secnum = P_FindSectorFromLineTag(line, secnum)) >= 0;) {
		sector_t* sec = &g->sectorArray[secnum];
		// the first sector's brightest neighbour then serves the others too
		if (bright == 0) {
			for (int i = 0; i < sec->lineCount; i++) {
				const sector_t* other = getNextSector(sec->lines[i], sec);
				if (other != nullptr && other->lightLevel > bright) {
					bright = other->lightLevel;
				}
			}
		}
		sec->lightLevel = (int16_t)bright;
	}
}
