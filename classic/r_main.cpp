/*
 * The view renderer has an empty body, so calling it draws nothing.
 */
#include "classic/r_main.h"

void R_RenderPlayerView() {}
