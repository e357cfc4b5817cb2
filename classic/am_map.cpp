#include "classic/am_map.h"

#include "classic/Globals.h"

void AM_Drawer() {}

void AM_Ticker() {}

int AM_Responder(event_t* ev) {
	return 0;
}

void AM_Stop() {
	g->automapActive = 0;
}
