#include "classic/r_view.h"

#include "classic/Globals.h"
#include "classic/i_system.h"
#include "classic/r_data.h"

void R_Init() {
	R_InitData();
	I_Printf("\nR_InitData");
}

void R_RenderPlayerView() {}

void R_ExecuteSetViewSize() {
	g->setSizeNeeded = 0;
}

void R_FillBackScreen() {}

void R_DrawViewBorder() {}
