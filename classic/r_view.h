#ifndef CLASSIC_R_VIEW_H
#define CLASSIC_R_VIEW_H

// The 3D view. Least form until the renderer lands: set-up loads the
// renderer's data; nothing is drawn.

void R_Init();
void R_RenderPlayerView();
void R_ExecuteSetViewSize();
void R_FillBackScreen();
void R_DrawViewBorder();

#endif
