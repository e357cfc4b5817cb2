#include "classic/f_finale.h"

#include "classic/Globals.h"

void F_Drawer() {}

void F_StartFinale() {
	g->gameAction = 0;
	g->gameState = GS_FINALE;
	g->viewActive = 0;
	g->automapActive = 0;
}

void F_Ticker() {}

int F_Responder(event_t* ev) {
	return 0;
}
