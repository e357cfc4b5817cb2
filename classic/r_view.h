#ifndef CLASSIC_R_VIEW_H
#define CLASSIC_R_VIEW_H

// The 3D view. Least form until the renderer lands: nothing is drawn.

void R_RenderPlayerView();

#endif
