#include "classic/st_stuff.h"

void ST_Init() {}

void ST_loadData() {}

void ST_Drawer(bool fullScreen, bool refresh) {}

void ST_Ticker() {}

int ST_Responder(event_t* ev) {
	return 0;
}

void ST_Start() {}
