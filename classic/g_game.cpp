#include "classic/g_game.h"

#include <cstdio>
#include <cstring>

#include "classic/Globals.h"
#include "classic/d_vork.h"

namespace {

std::vector<event_t> offered;
char requestedLoad[260];

}  // namespace

void G_LoadGame(const char* name) {
	snprintf(requestedLoad, sizeof(requestedLoad), "%s", name);
	g->gameAction = ga_loadgame;
}

void G_DeferedInitNew(int skill, int episode, int map) {
	g->gameAction = ga_newgame;
}

void G_InitNew(int skill, int episode, int map) {
	g->gameSkill = skill;
	g->gameEpisode = episode;
	g->gameMap = map;
	g->userGame = 1;
	g->gameState = GS_LEVEL;
}

void G_RecordDemo(const char* name) {}

void G_DeferedPlayDemo(const char* name) {
	snprintf(g->defDemoName, sizeof(g->defDemoName), "%s", name);
	g->gameAction = ga_playdemo;
}

void G_TimeDemo(const char* name) {
	G_DeferedPlayDemo(name);
}

void G_CheckDemoStatus() {}

void G_Ticker() {
	if (g->gameState == GS_DEMOSCREEN) {
		D_PageTicker();
	}
}

int G_Responder(event_t* ev) {
	offered.push_back(*ev);
	return 1;
}

std::vector<event_t>& G_OfferedEvents() {
	return offered;
}

const char* G_RequestedLoad() {
	return requestedLoad;
}

void G_PlayerReborn(int) {}

void G_WorldDone() {
	g->gameAction = ga_worlddone;
}

void G_SaveGame(int slot, const char* description) {
	g->gameAction = ga_savegame;
}
