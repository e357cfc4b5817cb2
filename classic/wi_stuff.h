#ifndef CLASSIC_WI_STUFF_H
#define CLASSIC_WI_STUFF_H

// The intermission. Least form until it lands: nothing happens.

void WI_Drawer();

#endif
