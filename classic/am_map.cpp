#include "classic/am_map.h"

void AM_Drawer() {}
void AM_Stop() {}
