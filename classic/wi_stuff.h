#ifndef CLASSIC_WI_STUFF_H
#define CLASSIC_WI_STUFF_H

struct wbstartstruct_t;

// The intermission. Least form until it lands: nothing happens.

void WI_Drawer();
// Starts the intermission over the finished level's results; its end calls G_WorldDone.
void WI_Start(wbstartstruct_t* wbstartstruct);
void WI_Ticker();

#endif
