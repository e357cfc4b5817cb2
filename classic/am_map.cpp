#include "classic/am_map.h"

void AM_Drawer() {}
