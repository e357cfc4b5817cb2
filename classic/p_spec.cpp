/*
 * Three empty bodies that let callers link and change no state.
 */
#include "classic/p_spec.h"

void P_InitSwitchList() {}
void P_InitPicAnims() {}
void P_SpawnSpecials() {}
