#include "classic/wi_stuff.h"

void WI_Drawer() {}
