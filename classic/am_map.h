#ifndef CLASSIC_AM_MAP_H
#define CLASSIC_AM_MAP_H

// The automap. Least form until it lands: nothing happens.

void AM_Drawer();

#endif
