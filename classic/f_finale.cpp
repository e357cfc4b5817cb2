#include "classic/f_finale.h"

void F_Drawer() {}
