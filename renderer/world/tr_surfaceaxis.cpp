// The texture space of a surface, from its first triangle: where GUI coordinates come from.

#include <cmath>

#include "renderer/RenderLocal.h"
#include "renderer/models/Model_local.h"
#include "renderer/world/RenderWorldLocal.h"
#include "renderer/world/TriSurf.h"

// Solves a surface's first triangle for the model-space origin and axes of its texture space, so
// that a model-space point can be turned into GUI coordinates. Indexes out of range or a triangle
// without texture area end it early with zero axes and origin untouched, so callers must set
// origin beforehand.
void R_SurfaceToTextureAxis(const srfTriangles_t* tri, kuVec3& origin, kuVec3 axis[3]) {
	float bounds[2][2] = {{999999.0f, 999999.0f}, {-999999.0f, -999999.0f}};
	for (int i = 0; i < tri->numVerts; i++) {
		const float st[2] = {tri->verts[i].GetTexCoordS(), tri->verts[i].GetTexCoordT()};
		for (int j = 0; j < 2; j++) {
			bounds[0][j] = st[j] < bounds[0][j] ? st[j] : bounds[0][j];
			bounds[1][j] = st[j] > bounds[1][j] ? st[j] : bounds[1][j];
		}
	}
	float textureOrigin[2] = {0.0f, 0.0f};
	if (tri->numVerts > 0) {
		for (int j = 0; j < 2; j++) {
			// Floor also holds for negative coordinates: s from -1 to 0 has its middle at -0.5 and
			// gives tile -1, where truncation would give 0.
			textureOrigin[j] = std::floor((bounds[0][j] + bounds[1][j]) * 0.5f);
		}
	}
	axis[0] = axis[1] = axis[2] = kuVec3(0.0f, 0.0f, 0.0f);
	if (tri->numIndexes < 3 || tri->indexes[0] >= tri->numVerts || tri->indexes[1] >= tri->numVerts ||
	    tri->indexes[2] >= tri->numVerts) {
		return;
	}
	const kuJointMat* joints = nullptr;
	// With GPU skinning the stored vertices are unposed, so the joints are applied here; otherwise
	// null joints are passed on.
	if (tri->skinningModel != nullptr && kuRenderModelMD5::r_useGPUSkinning.GetInteger() != 0 &&
	    glConfig.hasGpuSkinning) {
		joints = static_cast<const kuRenderModelStatic*>(tri->skinningModel)->skinningJoints;
	}
	const kuDrawVert& va = tri->verts[tri->indexes[0]];
	const kuDrawVert& vb = tri->verts[tri->indexes[1]];
	const kuDrawVert& vc = tri->verts[tri->indexes[2]];
	const kuVec3 a = kuDrawVert::GetSkinnedDrawVertPosition(va, joints);
	const kuVec3 b = kuDrawVert::GetSkinnedDrawVertPosition(vb, joints);
	const kuVec3 c = kuDrawVert::GetSkinnedDrawVertPosition(vc, joints);
	const float aS = va.GetTexCoordS(), aT = va.GetTexCoordT();
	const kuVec3 d0 = b - a, d1 = c - a;
	const float d0S = vb.GetTexCoordS() - aS, d0T = vb.GetTexCoordT() - aT;
	const float d1S = vc.GetTexCoordS() - aS, d1T = vc.GetTexCoordT() - aT;
	const float area = d0S * d1T - d0T * d1S;
	if (area == 0.0f) {
		return;
	}
	const float inva = 1.0f / area;
	axis[0] = (d0 * d1T - d1 * d0T) * inva;
	axis[1] = (d1 * d0S - d0 * d1S) * inva;
	kuVec3 normal = (a - b).Cross(c - b);
	// Unlike the other two axes, whose lengths are model units per unit of s or t, this one is
	// scaled to length 1.
	normal.Normalize();
	normal.FixDegenerateNormal();
	axis[2] = normal;
	origin = a + axis[0] * (textureOrigin[0] - aS) + axis[1] * (textureOrigin[1] - aT);
}
