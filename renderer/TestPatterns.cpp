// Gamma charts are copied to the screen as pixels; the test image is a
// textured square in the middle of the screen.

#include "renderer/TestPatterns.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "renderer/BackEnd.h"
#include "renderer/GuiProgram.h"
#include "renderer/OpenGL/qgl.h"
#include "renderer/RenderLocal.h"
#include "renderer/RenderProgs.h"
#include "renderer/RenderSystemLocal.h"
#include "renderer/images/Cinematic.h"
#include "renderer/images/Image.h"

namespace {

const int BAR_HEIGHT = 64;
const int COLUMN_WIDTH = 128;

// The byte offset is (y * 512 + x) * 4, so x 1, y 2 starts at byte 4100. Each colour is cut to its
// low eight bits, so callers must pass 0 to 255.
void SetPixel(uint8_t* rgba, int x, int y, int r, int g, int b) {
	uint8_t* p = rgba + ((size_t)y * GAMMA_CHART_SIZE + x) * 4;
	p[0] = (uint8_t)r;
	p[1] = (uint8_t)g;
	p[2] = (uint8_t)b;
	p[3] = 255;
}

// Copies a chart to the lower left of the screen, unscaled.
void DrawChart(const uint8_t* rgba) {
	// The raster position set below goes through both matrices, so both are put in a known state.
	// The projection is pushed and popped again, while the modelview matrix stays at identity
	// afterwards.
	qglMatrixMode(GL_MODELVIEW);
	qglLoadIdentity();
	qglMatrixMode(GL_PROJECTION);
	qglPushMatrix();
	qglLoadIdentity();
	qglOrtho(0, 1, 0, 1, -1, 1);

	GL_State(GLST_DEPTHFUNC_ALWAYS);
	GL_Color(1.0f, 1.0f, 1.0f, 1.0f);
	// a bound program or texture would colour the pixels
	renderProgManager.Unbind();
	qglDisable(GL_TEXTURE_2D);
	// One percent in from the left and bottom edges keeps the position inside the clip volume.
	// OpenGL marks a clipped raster position invalid and then drops the whole glDrawPixels call.
	qglRasterPos2f(0.01f, 0.01f);
	qglDrawPixels(GAMMA_CHART_SIZE, GAMMA_CHART_SIZE, GL_RGBA, GL_UNSIGNED_BYTE, rgba);

	qglPopMatrix();
	qglEnable(GL_TEXTURE_2D);
	qglMatrixMode(GL_MODELVIEW);
}

}  // namespace

// Eight bars of 64 rows and four columns of 128 pixels fill the 512 x 512 picture exactly. The
// bits of mask switch red, green and blue on, so mask 5 gives a magenta bar.
void R_BuildGammaChart(uint8_t* rgba) {
	memset(rgba, 0, (size_t)GAMMA_CHART_SIZE * GAMMA_CHART_SIZE * 4);
	for (int mask = 0; mask < 8; mask++) {
		const int y0 = mask * BAR_HEIGHT;
		for (int c = 0; c < 4; c++) {
			const int x0 = c * COLUMN_WIDTH;
			for (int y = 0; y < BAR_HEIGHT; y++) {
				for (int x = 0; x < COLUMN_WIDTH; x++) {
					// The solid level is the middle of the column's range of 64. Column 1 is solid
					// at 96, and its dithered half alternates 64 and 127 in a checkerboard, which
					// averages 95.5.
					int level = c * 64 + 32;
					if (y >= BAR_HEIGHT / 2) {
						// dithered half: should look as bright as the solid half below
						level = ((x ^ y) & 1) ? c * 64 + 63 : c * 64;
					}
					SetPixel(rgba, x0 + x, y0 + y, (mask & 1) ? level : 0, (mask & 2) ? level : 0,
					         (mask & 4) ? level : 0);
				}
			}
		}
	}
	// the bottom bar becomes grey steps growing by half each
	float scale = 1.0f;
	// This must follow the loop above, because it overwrites the black bar that mask 0 left there.
	// The four levels are 64, 96, 144 and 216.
	for (int c = 0; c < 4; c++) {
		const int level = std::min((int)(64 * scale), 255);
		for (int y = 0; y < BAR_HEIGHT; y++) {
			for (int x = 0; x < COLUMN_WIDTH; x++) {
				SetPixel(rgba, c * COLUMN_WIDTH + x, y, level, level, level);
			}
		}
		scale *= 1.5f;
	}
}

void R_BuildGammaBiasChart(uint8_t* rgba) {
	memset(rgba, 0, (size_t)GAMMA_CHART_SIZE * GAMMA_CHART_SIZE * 4);
	for (int bar = 0; bar < 8; bar++) {
		// The bias climbs from -40 in the bottom bar to 30 in the top one. Bar 0 shows 24, 56, 104
		// and 176; bar 4 has no bias and matches the grey steps of the gamma chart.
		const int bias = -40 + bar * 10;
		float scale = 1.0f;
		for (int c = 0; c < 4; c++) {
			const int level = std::clamp((int)(64 * scale + bias), 0, 255);
			for (int y = 0; y < BAR_HEIGHT; y++) {
				for (int x = 0; x < COLUMN_WIDTH; x++) {
					SetPixel(rgba, c * COLUMN_WIDTH + x, bar * BAR_HEIGHT + y, level, level, level);
				}
			}
			scale *= 1.5f;
		}
	}
}

void RB_TestGamma() {
	if (r_testGamma.GetFloat() <= 0.0f) {
		return;
	}
	// The 1 MiB picture is rebuilt on each call. It can be local because glDrawPixels has read
	// client memory by the time it returns.
	std::vector<uint8_t> chart((size_t)GAMMA_CHART_SIZE * GAMMA_CHART_SIZE * 4);
	R_BuildGammaChart(chart.data());
	DrawChart(chart.data());
}

void RB_TestGammaBias() {
	if (r_testGammaBias.GetFloat() <= 0.0f) {
		return;
	}
	std::vector<uint8_t> chart((size_t)GAMMA_CHART_SIZE * GAMMA_CHART_SIZE * 4);
	R_BuildGammaBiasChart(chart.data());
	DrawChart(chart.data());
}

void RB_TestImage() {
	kuImage* image = tr.shownTestImage;
	if (image == nullptr) {
		return;
	}
	kuImage* chromaR = nullptr;
	kuImage* chromaB = nullptr;
	float w, h;
	if (tr.shownTestVideo != nullptr) {
		// Playback time is the view's time less the video's start, both in milliseconds; without a
		// view, 0 stands in for the view's time.
		const int viewTime = backEnd.viewDef != nullptr ? backEnd.viewDef->viewParms.times[0] : 0;
		const cinematicFrame_t frame = tr.shownTestVideo->ImageForTime(viewTime - tr.testVideoStartMs);
		image = frame.lumaImage != nullptr ? frame.lumaImage : frame.image;
		if (image == nullptr) {
			// the video has ended
			tr.shownTestImage = nullptr;
			return;
		}
		// The chroma images are taken only as a pair, so testing chromaR alone further down is
		// enough for both.
		if (frame.chromaRedImage != nullptr && frame.chromaBlueImage != nullptr) {
			chromaR = frame.chromaRedImage;
			chromaB = frame.chromaBlueImage;
		}
		w = 0.25f;
		h = 0.25f;
	} else {
		// A 512 x 256 image on a 1920 x 1080 screen gets w 0.140625 and h 0.125, which is 270 x
		// 135 pixels and keeps its 2:1 shape.
		const int width = image->GetUploadWidth();
		const int height = image->GetUploadHeight();
		const int largest = std::max(width, height);
		if (largest <= 0) {
			return;
		}
		// the larger side covers a quarter of the screen, corrected for its aspect
		w = 0.25f * width / largest * ((float)tr.GetHeight() / (float)tr.GetWidth());
		h = 0.25f * height / largest;
	}

	GL_State(GLST_DEPTHFUNC_ALWAYS);
	const float texS[4] = {1.0f, 0.0f, 0.0f, 0.0f};
	const float texT[4] = {0.0f, 1.0f, 0.0f, 0.0f};
	const float texGenOff[4] = {0.0f, 0.0f, 0.0f, 0.0f};
	renderProgManager.SetRenderParm(RENDERPARM_TEXTUREMATRIX_S, texS);
	renderProgManager.SetRenderParm(RENDERPARM_TEXTUREMATRIX_T, texT);
	renderProgManager.SetRenderParm(RENDERPARM_TEXGEN_0_ENABLED, texGenOff);

	// a w x h square centred on a 1 x 1 screen, y down, on the near plane
	const kuRenderMatrix mvp(2.0f * w, 0.0f, 0.0f, -w,  //
	                         0.0f, -2.0f * h, 0.0f, h,  //
	                         0.0f, 0.0f, -2.0f, -1.0f,  //
	                         0.0f, 0.0f, 0.0f, 1.0f);
	// The programs take the matrix through RB_SetMVP, while OpenGL's own projection needs it
	// column by column. The translation -w, at row 0 and column 3, therefore lands at index 12.
	RB_SetMVP(mvp);
	float projection[16];
	for (int row = 0; row < 4; row++) {
		for (int col = 0; col < 4; col++) {
			projection[col * 4 + row] = mvp[row][col];
		}
	}
	qglMatrixMode(GL_PROJECTION);
	qglLoadMatrixf(projection);
	qglMatrixMode(GL_MODELVIEW);
	qglLoadIdentity();

	GL_Color(1.0f, 1.0f, 1.0f, 1.0f);
	GL_SelectTexture(0);
	image->Bind();
	if (chromaR != nullptr) {
		GL_SelectTexture(1);
		chromaR->Bind();
		GL_SelectTexture(2);
		chromaB->Bind();
		// Unit 0 is made active again so that later texture calls do not land on a chroma unit.
		GL_SelectTexture(0);
		renderProgManager.BindShader_Builtin(BUILTIN_CINE);
	} else {
		renderProgManager.BindShader_Texture();
	}
	RB_DrawElementsWithCounters(&backEnd.testImageSurface);
}
