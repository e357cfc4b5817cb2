#ifndef CLASSIC_ST_STUFF_H
#define CLASSIC_ST_STUFF_H

// The status bar. Least form until it lands: nothing is drawn.

void ST_Init();
void ST_Drawer(bool fullScreen, bool refresh);

#endif
