// The loading-screen thread: the captured frame as a background, the icon
// turning a quarter every 100 ms, or pulsing for the abyss icon.

#include "renderer/AutoRender.h"

#include <algorithm>
#include <cmath>

#include "framework/Common.h"
#include "kulib/math/Math.h"
#include "renderer/BackEnd.h"
#include "renderer/GuiProgram.h"
#include "renderer/RenderProgs.h"
#include "renderer/RenderSystemLocal.h"
#include "renderer/images/Image.h"
#include "renderer/materials/Material.h"
#include "sys/Sys.h"

// Draws a captured frame with a small animated icon over it, again and again, on a thread of its
// own. StartBackgroundAutoSwaps chooses the icon, has the screen updated and the bindings cleared,
// then starts the thread; Run repeats RenderFrame until EndBackgroundAutoSwaps stops it. Each
// frame sets the GL state, draws the background, then blends the icon on top, both with the same
// unit quad under different matrix rows. The rotation angle and the time of the next turn live in
// the object and carry over between frames.
kuAutoRender rAutoRender;

namespace {

const int ROTATE_MILLISECONDS = 100;

void SetRows(const float rows[4][4]) {
	RB_SetParm(GUIPARM_MVP_X, rows[0]);
	RB_SetParm(GUIPARM_MVP_Y, rows[1]);
	RB_SetParm(GUIPARM_MVP_Z, rows[2]);
	RB_SetParm(GUIPARM_MVP_W, rows[3]);
}

void SetTextureParms() {
	const float texS[4] = {1.0f, 0.0f, 0.0f, 0.0f};
	const float texT[4] = {0.0f, 1.0f, 0.0f, 0.0f};
	const float off[4] = {0.0f, 0.0f, 0.0f, 0.0f};
	const float one[4] = {1.0f, 1.0f, 1.0f, 1.0f};
	RB_SetParm(GUIPARM_TEXTURE_MATRIX_S, texS);
	RB_SetParm(GUIPARM_TEXTURE_MATRIX_T, texT);
	renderProgManager.SetRenderParm(RENDERPARM_TEXGEN_0_ENABLED, off);
	// the quad's own vertex colours play no part
	RB_SetParm(GUIPARM_VERTEX_COLOR_MODULATE, off);
	RB_SetParm(GUIPARM_VERTEX_COLOR_ADD, one);
}

}  // namespace

kuAutoRender::kuAutoRender()
    : nextRotateTime(0), iconRotation(0.0f), iconType(AUTORENDER_DEFAULTICON), clock(Sys_Milliseconds) {}

void kuAutoRender::StartBackgroundAutoSwaps(autoRenderIconType_t icon) {
	// The running thread reads iconType without a lock, so it has to end before the field changes.
	if (IsRunning()) {
		EndBackgroundAutoSwaps();
	}
	iconType = icon;
	common->Printf("Starting Background AutoSwaps\n");
	common->UpdateScreen(true, true);
	// the thread shares the program and texture bindings: start it from nothing bound
	renderProgManager.Unbind();
	globalImages->UnbindAll();
	StartThread("BGAutoSwaps", CORE_0B, THREAD_NORMAL, AUTO_RENDER_STACK_SIZE);
}

void kuAutoRender::EndBackgroundAutoSwaps() {
	common->Printf("End Background AutoSwaps\n");
	StopThread(true);
}

int kuAutoRender::Run() {
	while (!IsTerminating()) {
		RenderFrame();
	}
	return 0;
}

void kuAutoRender::RenderFrame() {
	float x, y, size;
	if (iconType == AUTORENDER_ABYSSICON) {
		x = 0.85f;
		y = 0.85f;
		size = 0.1f;
	} else if (iconType == AUTORENDER_DIALOGICON) {
		x = 0.5f;
		y = 0.73f;
		size = 0.025f;
	} else {
		x = 0.5f;
		y = 0.6f;
		size = 0.025f;
	}
	const float speed = 0.095f;

	GL_SetDefaultState();
	GL_Cull(CULL_TWO_SIDED);
	const int width = tr.GetWidth();
	const int height = tr.GetHeight();
	GL_Viewport(0, 0, width, height);
	GL_Scissor(0, 0, width, height);

	RenderBackground();
	RenderLoadingIcon(x, y, size, speed);
}

void kuAutoRender::RenderBackground() {
	if (globalImages->currentRenderImage != nullptr) {
		RB_BindImageOnUnit(0, globalImages->currentRenderImage);
	}
	GL_State(GLST_DEPTHFUNC_ALWAYS);
	SetTextureParms();
	const float identity[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
	SetRows(identity);
	GL_Color(1.0f, 1.0f, 1.0f, 1.0f);
	RB_BindTextureColorProgram();
	RB_DrawElementsWithCounters(&backEnd.unitQuadSurface);
}

void kuAutoRender::RenderLoadingIcon(float fracX, float fracY, float size, float speed) {
	const int now = clock();
	float c = 1.0f, s = 0.0f;
	if (iconType != AUTORENDER_ABYSSICON) {
		// At most one quarter turn per frame, however late the frame is: after a gap of 350 ms the
		// icon still moves 90 degrees, and the next turn is timed from now.
		if (now >= nextRotateTime) {
			nextRotateTime = now + ROTATE_MILLISECONDS;
			iconRotation -= 90.0f;
		}
		c = cosf(iconRotation * kuMath::M_DEG2RAD);
		s = sinf(iconRotation * kuMath::M_DEG2RAD);
	}

	const float width = (float)tr.GetWidth();
	const float height = (float)tr.GetHeight();
	const float aspect = tr.GetPixelAspect();
	const float smaller = std::min(width, height);
	// A window without area leaves before the divisions below.
	if (smaller <= 0.0f) {
		return;
	}
	// size is a fraction of the shorter side, which keeps the icon square in pixels: at 1920 x
	// 1080 with size 0.1, sx is 0.05625 and sy is 0.1, both 108 pixels.
	const float sx = smaller * size / width;
	const float sy = smaller * size / height;

	// the icon's rotation and place on a 1 x 1 screen (y down), then to clip space
	const float rows[4][4] = {{2.0f * sx * c / aspect, 2.0f * sx * s / aspect, 0.0f, 2.0f * fracX - 1.0f},
	                          {2.0f * s * sy, -2.0f * sy * c, 0.0f, 1.0f - 2.0f * fracY},
	                          {0.0f, 0.0f, -2.0f, -1.0f},
	                          {0.0f, 0.0f, 0.0f, 1.0f}};
	// The last column places the icon: fractions 0.85, 0.85 give 0.7, -0.7 in clip space, to the
	// lower right.
	SetRows(rows);

	kuImage* icon = globalImages->loadingIconImage;
	// Only the pulsing icon sets a colour. The turning ones keep the opaque white left by
	// RenderBackground, so the background must be drawn first.
	if (iconType == AUTORENDER_ABYSSICON) {
		// speed is in degrees per millisecond: alpha swings between 0.35 and 1, one pulse taking
		// 180 / 0.095, about 1895 ms.
		const float alpha = fabsf(sinf(now * speed * kuMath::M_DEG2RAD)) * 0.65f + 0.35f;
		GL_Color(1.0f, 1.0f, 1.0f, alpha);
		icon = globalImages->abyssLoadingIconImage;
	}
	if (icon != nullptr) {
		RB_BindImageOnUnit(0, icon);
	}
	GL_State(GLST_SRCBLEND_SRC_ALPHA | GLST_DSTBLEND_ONE_MINUS_SRC_ALPHA | GLST_DEPTHFUNC_ALWAYS);
	SetTextureParms();
	RB_BindTextureColorProgram();
	RB_DrawElementsWithCounters(&backEnd.unitQuadSurface);
}
