#include "classic/r_view.h"

void R_RenderPlayerView() {}
