#ifndef CLASSIC_F_FINALE_H
#define CLASSIC_F_FINALE_H

// The finale. Least form until it lands: nothing happens.

void F_Drawer();

#endif
