#include "classic/m_menu.h"

#include "classic/Globals.h"
#include "framework/KeyInput.h"

void M_Init() {}

void M_Drawer() {}

int M_Responder(event_t* ev) {
	if (g->menuActive) {
		return 1;
	}
	if (ev->type == evKeyDown && ev->data1 == K_ESCAPE) {
		g->menuActive = 1;
		return 1;
	}
	return 0;
}

void M_StartControlPanel() {
	g->menuActive = 1;
}

void M_Ticker() {}

void M_ClearMenus() {
	g->menuActive = 0;
}
