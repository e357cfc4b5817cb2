#ifndef CLASSIC_P_SETUP_H
#define CLASSIC_P_SETUP_H

// Level set-up. Least form until it lands: nothing happens.

void P_Init();

#endif
