/*
 * Moves points, vectors and planes between local, global, eye, clip and device space, and fills a
 * view's eye and projection matrices. Matrices are 16 floats with the basis vectors in elements
 * 0-2, 4-6 and 8-10 and the translation in 12-14. The two setup functions write into the
 * viewDef_t, and the device-coordinate path reads those matrices back through tr, so both must
 * have run for that view first.
 */
#include "renderer/world/ViewMatrix.h"

#include <cmath>
#include <cstring>

#include "kulib/CVar.h"
#include "kulib/math/Math.h"
#include "renderer/RenderLocal.h"
#include "renderer/RenderSystemLocal.h"
#include "renderer/world/RenderWorldLocal.h"

// Both are fractions of the frustum's size: 0.1 in r_centerX slides the near window by a tenth of
// its width, which makes m[8] 0.2 when nothing else shifts it.
kuCVar r_centerX("r_centerX", "0", CVAR_FLOAT | CVAR_STATIC, "projection matrix center adjust");
kuCVar r_centerY("r_centerY", "0", CVAR_FLOAT | CVAR_STATIC, "projection matrix center adjust");

namespace {

// From the engine's eye space (looking down +x, +z up) to OpenGL's (looking down -z).
const float flipMatrix[16] = {0, 0, -1, 0, -1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1};

}  // namespace

void R_AxisToModelMatrix(const kuMat3& axis, const kuVec3& origin, float modelMatrix[16]) {
	for (int c = 0; c < 3; c++) {
		modelMatrix[c * 4 + 0] = axis[c][0];
		modelMatrix[c * 4 + 1] = axis[c][1];
		modelMatrix[c * 4 + 2] = axis[c][2];
		modelMatrix[c * 4 + 3] = 0.0f;
	}
	modelMatrix[12] = origin[0];
	modelMatrix[13] = origin[1];
	modelMatrix[14] = origin[2];
	modelMatrix[15] = 1.0f;
}

void R_TransformModelToClip(const kuVec3& src, const float* modelMatrix, const float* projectionMatrix, kuPlane& eye,
                            kuPlane& dst) {
	for (int i = 0; i < 4; i++) {
		eye[i] = modelMatrix[i + 0 * 4] * src[0] + modelMatrix[i + 1 * 4] * src[1] + modelMatrix[i + 2 * 4] * src[2] +
		         modelMatrix[i + 3 * 4];
	}
	for (int i = 0; i < 4; i++) {
		dst[i] = projectionMatrix[i + 0 * 4] * eye[0] + projectionMatrix[i + 1 * 4] * eye[1] +
		         projectionMatrix[i + 2 * 4] * eye[2] + projectionMatrix[i + 3 * 4] * eye[3];
	}
}

// Needs a nonzero clip[3]. With the projection built below, that is the distance ahead of the eye,
// so it is negative for a point behind, and the divide then mirrors the point through the centre.
void R_TransformClipToDevice(const kuPlane& clip, kuVec3& ndc) {
	const float invW = 1.0f / clip[3];
	ndc[0] = clip[0] * invW;
	ndc[1] = clip[1] * invW;
	ndc[2] = clip[2] * invW;
}

// Between views it falls back to the last primary view; one of the two pointers must be set.
void R_GlobalToNormalizedDeviceCoordinates(const kuVec3& global, kuVec3& ndc) {
	const viewDef_t* view = tr.currentViewDef != nullptr ? tr.currentViewDef : tr.lastPrimaryView;
	kuPlane eye, clip;
	R_TransformModelToClip(global, view->worldSpaceEntity.modelToEyeMatrix, view->projMatrix, eye, clip);
	R_TransformClipToDevice(clip, ndc);
}

// in and out must be different objects, since out[0] is written before in[0] is read for the next
// row.
void R_LocalPointToGlobal(const float modelMatrix[16], const kuVec3& in, kuVec3& out) {
	for (int i = 0; i < 3; i++) {
		out[i] = in[0] * modelMatrix[i] + in[1] * modelMatrix[4 + i] + in[2] * modelMatrix[8 + i] + modelMatrix[12 + i];
	}
}

// Inverts by the transpose, so it undoes R_LocalPointToGlobal only while the axes are orthonormal;
// a scaled matrix does not round-trip.
void R_GlobalPointToLocal(const float modelMatrix[16], const kuVec3& in, kuVec3& out) {
	const kuVec3 d(in[0] - modelMatrix[12], in[1] - modelMatrix[13], in[2] - modelMatrix[14]);
	for (int i = 0; i < 3; i++) {
		out[i] = d[0] * modelMatrix[i * 4 + 0] + d[1] * modelMatrix[i * 4 + 1] + d[2] * modelMatrix[i * 4 + 2];
	}
}

void R_LocalVectorToGlobal(const float modelMatrix[16], const kuVec3& in, kuVec3& out) {
	for (int i = 0; i < 3; i++) {
		out[i] = in[0] * modelMatrix[i] + in[1] * modelMatrix[4 + i] + in[2] * modelMatrix[8 + i];
	}
}

void R_GlobalVectorToLocal(const float modelMatrix[16], const kuVec3& in, kuVec3& out) {
	for (int i = 0; i < 3; i++) {
		out[i] = in[0] * modelMatrix[i * 4 + 0] + in[1] * modelMatrix[i * 4 + 1] + in[2] * modelMatrix[i * 4 + 2];
	}
}

void R_LocalPlaneToGlobal(const float modelMatrix[16], const kuPlane& in, kuPlane& out) {
	for (int i = 0; i < 3; i++) {
		out[i] = modelMatrix[i] * in[0] + modelMatrix[4 + i] * in[1] + modelMatrix[8 + i] * in[2];
	}
	// Uses the normal already rotated to global space, so it has to follow the loop.
	out[3] = in[3] - (out[0] * modelMatrix[12] + out[1] * modelMatrix[13] + out[2] * modelMatrix[14]);
}

void R_GlobalPlaneToLocal(const float modelMatrix[16], const kuPlane& in, kuPlane& out) {
	for (int i = 0; i < 3; i++) {
		out[i] = in[0] * modelMatrix[i * 4 + 0] + in[1] * modelMatrix[i * 4 + 1] + in[2] * modelMatrix[i * 4 + 2];
	}
	// Substituting the global point into the plane adds normal times origin: x = 5, stored as (1,
	// 0, 0, -5), becomes -3 for an unrotated model at x = 2, which is local x = 3.
	out[3] = in[3] + modelMatrix[12] * in[0] + modelMatrix[13] * in[1] + modelMatrix[14] * in[2];
}

void R_SetupViewMatrix(viewDef_t* viewDef) {
	viewEntity_t* world = &viewDef->worldSpaceEntity;
	// Wipes the whole entity, so anything stored in it before this call is lost.
	memset(world, 0, sizeof(*world));
	world->modelMatrix[0] = 1.0f;
	world->modelMatrix[5] = 1.0f;
	world->modelMatrix[10] = 1.0f;

	const kuVec3& origin = viewDef->viewParms.viewOrigin;
	const kuMat3& axis = viewDef->viewParms.viewAxis;
	float viewerMatrix[16];
	for (int r = 0; r < 3; r++) {
		viewerMatrix[0 + r] = axis[r][0];
		viewerMatrix[4 + r] = axis[r][1];
		viewerMatrix[8 + r] = axis[r][2];
		// The origin is projected on each view axis: from (10, 0, 0) with identity axes, (15, 0,
		// 0) lands 5 ahead on +x, which flipMatrix turns into z = -5.
		viewerMatrix[12 + r] = -(origin * axis[r]);
	}
	viewerMatrix[3] = viewerMatrix[7] = viewerMatrix[11] = 0.0f;
	viewerMatrix[15] = 1.0f;
	R_MatrixMultiply(viewerMatrix, flipMatrix, world->modelToEyeMatrix);
}

void R_SetupProjectionMatrix(viewDef_t* viewDef) {
	// A generator of its own, so the jitter sequence does not depend on who else draws numbers.
	static unsigned int jitterSeed = 0;
	float jitterX = 0.0f, jitterY = 0.0f;
	if (r_jitter.GetBool()) {
		jitterSeed = jitterSeed * 69069u + 1u;
		jitterX = (float)(jitterSeed & 0x7fff) / 32768.0f;
		jitterSeed = jitterSeed * 69069u + 1u;
		jitterY = (float)(jitterSeed & 0x7fff) / 32768.0f;
	}

	float zNear = r_znear.GetFloat();
	if (viewDef->viewParms.closeZNear) {
		// The window extents below scale with zNear, so the field of view stays the same.
		zNear *= 0.25f;
	}
	// fovY is the full angle in degrees, hence 360: 90 gives tan 45 = 1, and m[5] becomes 1.
	float ymax = zNear * tanf(viewDef->viewParms.fovY * kuMath::PI / 360.0f);
	float ymin = -ymax;
	float xmax = zNear * tanf(viewDef->viewParms.fovX * kuMath::PI / 360.0f);
	float xmin = -xmax;
	const float width = xmax - xmin;
	const float height = ymax - ymin;

	// The rectangle's corners are inclusive: 0 to 639 is 640 pixels.
	const int viewWidth = viewDef->viewportRect.x2 - viewDef->viewportRect.x1 + 1;
	const int viewHeight = viewDef->viewportRect.y2 - viewDef->viewportRect.y1 + 1;
	jitterX = jitterX * width / viewWidth + r_centerX.GetFloat() + viewDef->viewParms.stereoSeparation;
	xmin += jitterX * width;
	xmax += jitterX * width;
	jitterY = jitterY * height / viewHeight + r_centerY.GetFloat();
	ymin += jitterY * height;
	ymax += jitterY * height;

	float* m = viewDef->projMatrix;
	memset(m, 0, sizeof(viewDef->projMatrix));
	m[0] = 2.0f * zNear / width;
	m[5] = 2.0f * zNear / height;
	m[8] = (xmax + xmin) / width;
	m[9] = (ymax + ymin) / height;
	m[10] = -0.999f;  // not -1: keeps depth resolution with the far plane at infinity
	m[11] = -1.0f;
	// At distance d the device depth is 0.999 - 2 * zNear / d, so it nears 0.999 however far the
	// point is.
	m[14] = -2.0f * zNear;
	if (viewDef->viewParms.flipVertical) {
		m[5] = -m[5];
		// The vertical offset must change sign with the scale, or an off-centre view would shift
		// the wrong way.
		m[9] = -m[9];
	}
}

void R_ShowColoredScreenRect(const kuScreenRect& rect, int colorIndex) {
	if (rect.IsEmpty()) {
		return;
	}
	static const kuVec4* const colors[8] = {&colorRed,     &colorGreen, &colorBlue,  &colorYellow,
	                                        &colorMagenta, &colorCyan,  &colorWhite, &colorPurple};
	const viewDef_t* view = tr.currentViewDef;
	// The mask wraps an index outside the table: 9 picks green and -1 purple.
	view->viewWorld->DebugScreenRect(*colors[colorIndex & 7], rect, view);
}
