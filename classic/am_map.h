#ifndef CLASSIC_AM_MAP_H
#define CLASSIC_AM_MAP_H

// The automap. Least form until it lands: nothing happens.

void AM_Drawer();
// Closes the automap (a dying console player's).
void AM_Stop();

#endif
