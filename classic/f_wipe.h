#ifndef CLASSIC_F_WIPE_H
#define CLASSIC_F_WIPE_H

// The melt between two screens: the old picture (screen 2) slides down in
// 2-pixel strips, each after a short random delay, uncovering the new one
// (screen 3) on screen 0. Rectangles are in screen pixels.

enum { wipe_Melt = 0 };

// Screen 0 becomes the start image.
int wipe_StartScreen(int x, int y, int width, int height);
// Screen 0 becomes the end image; then the start image is put back on screen 0.
int wipe_EndScreen(int x, int y, int width, int height);
// One step over the given tics (at least 1); 1 once the wipe has finished.
int wipe_ScreenWipe(int wipeno, int position, int width, int height, int ticks);
int wipe_initMelt(int width, int height, int ticks);
int wipe_doMelt(int width, int height, int ticks);
int wipe_exitMelt(int width, int height, int ticks);
// Row-major width x height 16-bit values to column-major order, in place.
void wipe_shittyColMajorXform(short* array, int width, int height);

#endif
