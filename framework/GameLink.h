#ifndef FRAMEWORK_GAMELINK_H
#define FRAMEWORK_GAMELINK_H

// The executable drives the game it is linked with: points `game` and
// `gameEdit` at it through the module's export record. Test programs install
// games of their own instead.
void Com_LinkGame();

#endif
