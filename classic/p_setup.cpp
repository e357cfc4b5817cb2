#include "classic/p_setup.h"

void P_Init() {}
