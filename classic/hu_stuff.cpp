#include "classic/hu_stuff.h"

void HU_Init() {}

void HU_Erase() {}

void HU_Drawer() {}

void HU_Ticker() {}

int HU_Responder(event_t* ev) {
	return 0;
}

void HU_Start() {}
