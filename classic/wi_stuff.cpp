#include "classic/wi_stuff.h"

void WI_Drawer() {}

void WI_Start(wbstartstruct_t* wbstartstruct) {}

void WI_Ticker() {}
