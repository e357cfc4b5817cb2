#ifndef RENDERER_TESTPATTERNS_H
#define RENDERER_TESTPATTERNS_H

// Screen overlays for calibrating a display and looking at one image: the
// gamma and gamma-bias charts (r_testGamma, r_testGammaBias) and the image or
// video chosen with testImage / testVideo. Drawn by the back end after a view,
// main thread with the context.

#include <cstdint>

// Charts are square RGBA pictures, rows from the bottom up.
const int GAMMA_CHART_SIZE = 512;

// Fill a GAMMA_CHART_SIZE^2 RGBA picture.
void R_BuildGammaChart(uint8_t* rgba);
void R_BuildGammaBiasChart(uint8_t* rgba);

// Each draws when its variable or the test image asks for it.
void RB_TestGamma();
void RB_TestGammaBias();
void RB_TestImage();

#endif
