// The deforms that build more than moved vertices: an eyeball's texture aimed at its focus, and the stages
// of a particle system emitted from a surface's triangles, by area or on every triangle.

#include <cmath>
#include <cstring>

#include "framework/Common.h"
#include "framework/decls/DeclParticle.h"
#include "kulib/geometry/Winding.h"
#include "renderer/RenderLocal.h"
#include "renderer/RenderSystemLocal.h"
#include "renderer/materials/Material.h"
#include "renderer/world/Deform.h"
#include "renderer/world/FrontEnd.h"
#include "renderer/world/RenderMemory.h"
#include "renderer/world/RenderWorldLocal.h"
#include "renderer/world/TriSurf.h"
#include "renderer/world/ViewRecords.h"

namespace {

// Replaces a drawn surface with geometry rebuilt from its skinned vertices. The eyeball path
// floods the mesh into islands that share vertices, insists on exactly three, and projects new
// texture coordinates along the line between the two marker islands. The particle path first sizes
// every stage, then simulates each into one scratch buffer and copies the result into a surface of
// its own, chaining those surfaces through lightChainNext. Both return null when there is nothing
// to draw or a limit is passed, so callers must accept a null result.
const int MAX_EYEBALL_TRIS = 10;
const int MAX_EYEBALL_ISLANDS = 6;
// Divided by three this also sizes the used-triangle flags in R_EyeballDeform, so the early index
// check there is what keeps those flag writes in range.
const int MAX_EYEBALL_INDEXES = 182;  // 60 triangles

// One group of triangles connected through shared vertex indexes. Vertices that merely sit at the
// same position do not connect, so a seam with duplicated vertices splits a group.
struct eyeIsland_t {
	int tris[MAX_EYEBALL_TRIS];
	int numTris;
	kuBounds bounds;
	kuVec3 mid;
};

// False, with a warning, for an island past its capacity: a modder's mesh must not end the program.
bool AddTriangleToIsland_r(const srfTriangles_t* tri, int triangleNum, bool* usedList, eyeIsland_t* island,
                           const kuJointMat* joints) {
	// Marked before the capacity test and before recursing, so no triangle is visited twice. The
	// recursion goes no deeper than MAX_EYEBALL_TRIS + 1 calls, since each level either adds a
	// triangle or fails.
	usedList[triangleNum] = true;
	if (island->numTris >= MAX_EYEBALL_TRIS) {
		common->Warning("MAX_EYEBALL_TRIS");
		return false;
	}
	island->tris[island->numTris++] = triangleNum;
	const uint16_t* a = tri->indexes + triangleNum * 3;
	for (int i = 0; i < 3; i++) {
		island->bounds.AddPoint(kuDrawVert::GetSkinnedDrawVertPosition(tri->verts[a[i]], joints));
	}
	const int numTri = tri->numIndexes / 3;
	for (int i = 0; i < numTri; i++) {
		if (usedList[i]) {
			continue;
		}
		const uint16_t* b = tri->indexes + i * 3;
		bool shares = false;
		for (int j = 0; j < 3 && !shares; j++) {
			shares = b[j] == a[0] || b[j] == a[1] || b[j] == a[2];
		}
		if (shares && !AddTriangleToIsland_r(tri, i, usedList, island, joints)) {
			return false;
		}
	}
	return true;
}

// A whole number of milliseconds from a sum that may be huge or not a number.
int ClampedMs(double v) {
	// Both tests are negated so that NaN, which fails every comparison, also lands here and
	// becomes 0. A value such as 5e12 becomes 1000000000; converting it directly to int would be
	// undefined.
	if (!(v > -1e9) || !(v < 1e9)) {
		return v > 0 ? 1000000000 : (v < 0 ? -1000000000 : 0);
	}
	return (int)v;
}

// 16-bit indexes: one stage's surface holds at most this many vertices.
const int MAX_PARTICLE_DEFORM_VERTS = 65536;

}  // namespace

drawSurf_t* R_EyeballDeform(drawSurf_t* surf) {
	const srfTriangles_t* src = surf->frontEndTriangles;
	if (src->numIndexes > MAX_EYEBALL_INDEXES) {
		common->Printf("R_EyeballDeform: too many triangles in surface");
		return nullptr;
	}
	const kuJointMat* joints = R_SurfaceSkinningJoints(src);
	eyeIsland_t islands[MAX_EYEBALL_ISLANDS];
	bool triUsed[MAX_EYEBALL_INDEXES / 3] = {};
	const int numTri = src->numIndexes / 3;
	int numIslands = 0;
	for (;;) {
		// Tested before the search for a free triangle, so the array is never indexed past its
		// end. A mesh with exactly six islands therefore stops here too.
		if (numIslands == MAX_EYEBALL_ISLANDS) {
			common->Printf("R_EyeballDeform: %i triangle islands\n", numIslands);
			return nullptr;
		}
		eyeIsland_t& island = islands[numIslands];
		island.numTris = 0;
		island.bounds.Clear();
		int first = 0;
		// Each new island grows from the lowest triangle not yet claimed. When none is left, the
		// slot just cleared stays uncounted and the loop ends.
		while (first < numTri && triUsed[first]) {
			first++;
		}
		if (first == numTri) {
			break;
		}
		if (!AddTriangleToIsland_r(src, first, triUsed, &island, joints)) {
			return nullptr;
		}
		numIslands++;
	}
	if (numIslands != 3) {
		common->Printf("R_EyeballDeform: %i triangle islands\n", numIslands);
		return nullptr;
	}
	for (int i = 0; i < 3; i++) {
		islands[i].mid = islands[i].bounds.GetCenter();
	}

	kuDrawVert* verts;
	uint16_t* indexes;
	srfTriangles_t* tri = R_DeformFrameSurface(src->numVerts, src->numIndexes, &verts, &indexes);
	if (tri == nullptr) {
		return nullptr;
	}
	int numIndexes = 0;
	for (int i = 0; i < 3; i++) {
		const eyeIsland_t& island = islands[i];
		// One-triangle islands serve only as markers for the origin and the focus. They get no
		// indexes and so are not drawn.
		if (island.numTris == 1) {
			continue;
		}
		// this island first, then the other two by the distance of their middles
		int sorted[3] = {i, (i + 1) % 3, (i + 2) % 3};
		float dist[3];
		for (int k = 0; k < 3; k++) {
			dist[k] = (islands[sorted[k]].mid - island.mid).Length();
		}
		// Insertion sort on three entries. The island's own distance is 0 and the comparison is
		// strict, so it keeps slot 0 even if another middle coincides with it; slot 1 is then the
		// nearer marker and slot 2 the farther.
		for (int k = 1; k < 3; k++) {
			for (int j = k; j > 0 && dist[j] < dist[j - 1]; j--) {
				const float d = dist[j];
				dist[j] = dist[j - 1];
				dist[j - 1] = d;
				const int s = sorted[j];
				sorted[j] = sorted[j - 1];
				sorted[j - 1] = s;
			}
		}
		const eyeIsland_t& originIsland = islands[sorted[1]];
		const kuVec3 origin = originIsland.mid;
		// The view axis of the eye, from the nearer island towards the farther one. The texture is
		// projected along it.
		const kuVec3 dir = R_DeformNormalize(islands[sorted[2]].mid - origin);
		const uint16_t* o = src->indexes + originIsland.tris[0] * 3;
		const kuVec3 p0 = kuDrawVert::GetSkinnedDrawVertPosition(src->verts[o[0]], joints);
		const kuVec3 p1 = kuDrawVert::GetSkinnedDrawVertPosition(src->verts[o[1]], joints);
		const kuVec3 p2 = kuDrawVert::GetSkinnedDrawVertPosition(src->verts[o[2]], joints);
		const kuVec3 a = R_DeformNormalize(p1 - p0);
		const kuVec3 b = R_DeformNormalize(p2 - p0);
		// The origin triangle's plane sets the roll of the texture, so its vertex order matters.
		// Removing the part along dir leaves both axes square to the line of sight.
		kuVec3 axis0 = a.Cross(b);
		kuVec3 axis1 = axis0.Cross(dir);
		axis0 = R_DeformNormalize(axis0 - dir * (axis0 * dir));
		axis1 = R_DeformNormalize(axis1 - dir * (axis1 * dir));
		for (int t = 0; t < island.numTris; t++) {
			for (int c = 0; c < 3; c++) {
				const int v = src->indexes[island.tris[t] * 3 + c];
				// Source vertex numbers are kept, which is why the new surface was sized for all
				// source vertices. A vertex shared by several triangles is simply written again
				// with the same values.
				indexes[numIndexes++] = (uint16_t)v;
				kuDrawVert& out = verts[v];
				out = kuDrawVert::GetSkinnedDrawVert(src->verts[v], joints);
				const kuVec3 local = out.xyz - origin;
				// A point on the axis maps to the texture's centre (0.5, 0.5). One lying 0.25
				// units along axis0 gets 0.75 for its first coordinate.
				out.SetTexCoord(local * axis0 + 0.5f, local * axis1 + 0.5f);
			}
		}
	}
	// Smaller than the allocated count whenever marker islands were left out.
	tri->numIndexes = numIndexes;
	return R_FinishDeformSurface(surf, tri);
}

drawSurf_t* R_ParticleDeform(drawSurf_t* surf, bool useArea) {
	if (r_skipParticles.GetInteger() != 0) {
		return nullptr;
	}
	const kuDeclParticle* particleSystem = static_cast<const kuDeclParticle*>(surf->material->GetDeformDecl());
	const kuRenderEntityLocal* def = surf->entitySpace->entityDef;
	if (particleSystem == nullptr || def == nullptr) {
		return nullptr;
	}
	const renderEntity_s* entity = &def->parms;
	const viewDef_t* view = tr.currentViewDef;
	const srfTriangles_t* src = surf->frontEndTriangles;
	const int numSourceTris = src->numIndexes / 3;
	const kuJointMat* joints = R_SurfaceSkinningJoints(src);

	float* triStarts = nullptr;
	float totalArea = 0.0f;
	if (useArea && numSourceTris > 0) {
		triStarts = static_cast<float*>(R_FrameAlloc(numSourceTris * (int)sizeof(float), FRAME_KIND_OTHER));
		if (triStarts == nullptr) {
			return nullptr;
		}
		for (int t = 0; t < numSourceTris; t++) {
			// Holds the area that precedes triangle t, so the array never decreases and can be
			// binary searched. Areas of 10, 30 and 60 give starts 0, 10 and 40 and a total of 100.
			triStarts[t] = totalArea;
			const uint16_t* i = src->indexes + t * 3;
			totalArea += kuWinding::TriangleArea(kuDrawVert::GetSkinnedDrawVertPosition(src->verts[i[0]], joints),
			                                     kuDrawVert::GetSkinnedDrawVertPosition(src->verts[i[1]], joints),
			                                     kuDrawVert::GetSkinnedDrawVertPosition(src->verts[i[2]], joints));
		}
	}

	const int numStages = particleSystem->stages.Num() < kuDeclParticle::MAX_PARTICLE_STAGES
	                          ? particleSystem->stages.Num()
	                          : kuDeclParticle::MAX_PARTICLE_STAGES;
	int particleCounts[kuDeclParticle::MAX_PARTICLE_STAGES] = {};
	int quadCounts[kuDeclParticle::MAX_PARTICLE_STAGES] = {};
	int maxQuads = 0;
	for (int s = 0; s < numStages; s++) {
		const kuParticleStage* stage = particleSystem->stages[s];
		// The zero cycleMs test also protects the divisions by cycleMs in the emit loop, which
		// visits only stages given a quad count here.
		if (stage->material == nullptr || stage->cycleMs == 0 || stage->hidden || stage->count <= 0) {
			continue;
		}
		// By area, count means particles per 4096 square units: 10 over an area of 10000 gives
		// floor(24.4) = 24. Otherwise every triangle emits count particles, and the triangle
		// number multiplies the quads instead.
		double particles = useArea ? std::floor((double)stage->count * totalArea / 4096.0) : (double)stage->count;
		double quads = particles * stage->NumQuadsPerParticle() * (useArea ? 1.0 : (double)numSourceTris);
		if (!(quads >= 0.0) || quads * 4.0 > MAX_PARTICLE_DEFORM_VERTS) {
			// past the reach of 16-bit indexes: a modder's count must not wrap them
			common->Warning("R_ParticleDeform: stage %i of %s needs %.0f vertices, more than %i", s,
			                particleSystem->GetName(), quads * 4.0, MAX_PARTICLE_DEFORM_VERTS);
			continue;
		}
		particleCounts[s] = (int)particles;
		quadCounts[s] = (int)quads;
		maxQuads = quadCounts[s] > maxQuads ? quadCounts[s] : maxQuads;
	}
	if (maxQuads == 0) {
		return nullptr;
	}
	// One buffer sized for the largest stage serves them all, because each stage is copied out
	// before the next begins.
	kuDrawVert* verts =
	    static_cast<kuDrawVert*>(R_FrameAlloc(maxQuads * 4 * (int)sizeof(kuDrawVert), FRAME_KIND_OTHER));
	if (verts == nullptr) {
		return nullptr;
	}

	const int viewTime = view->viewParms.times[entity->timeGroupNumber == 1 ? 1 : 0];
	particleGen_t g;
	memset(static_cast<void*>(&g), 0, sizeof(g));
	g.renderEntity = entity;
	g.renderView = &view->viewParms;
	g.origin.Zero();
	g.axis = mat3_identity;

	drawSurf_t* head = nullptr;
	for (int s = 0; s < numStages; s++) {
		if (quadCounts[s] == 0) {
			continue;
		}
		const kuParticleStage* stage = particleSystem->stages[s];
		const int count = particleCounts[s];
		const int passes = useArea ? 1 : numSourceTris;
		int numVerts = 0;
		for (int pass = 0; pass < passes; pass++) {
			const int stageAge = ClampedMs(
			    (double)(int64_t)((double)entity->materialParms[4] * 1000.0 - (double)stage->timeOffset * 1000.0) +
			    (double)viewTime);
			const int stageCycle = stageAge / stage->cycleMs;
			const int diversity = ClampedMs((double)entity->materialParms[5] * 32767.0);
			// Seeded from the cycle number and the entity's diversity, so a particle draws the
			// same random values on every frame of its cycle. The second generator replays the
			// previous cycle, and every triangle pass restarts the same sequences.
			kuRandom steppingRandom((int)((((uint32_t)stageCycle << 10) & kuRandom::MAX_RAND) ^ (uint32_t)diversity));
			kuRandom steppingRandom2(
			    (int)((((uint32_t)(stageCycle - 1) << 10) & kuRandom::MAX_RAND) ^ (uint32_t)diversity));
			for (int k = 0; k < count; k++) {
				// Both generators step before any skip below, so particle k's values do not depend
				// on which others are alive.
				steppingRandom.RandomInt();
				steppingRandom2.RandomInt();
				// Later particles start later. With bunching 1, time 2 s and count 4, particle 1
				// trails by 500 ms: at stage age 2300 and cycleMs 2000 it is 1800 ms old, still in
				// cycle 0 while the stage is in cycle 1.
				const int particleAge =
				    stageAge - ClampedMs((double)stage->bunching * stage->time * 1000.0 * k / (double)count);
				const int particleCycle = particleAge / stage->cycleMs;
				if (particleCycle < 0) {
					continue;
				}
				const int inCycleTime = particleAge % stage->cycleMs;
				if (stage->cycles != 0.0f && particleCycle >= stage->cycles) {
					continue;
				}
				// Parameter 8 is a stop time in seconds, with 0 for none. It is compared with the
				// particle's birth: for a stop at 10 and view time 10500, one aged 700 ms finishes
				// its life and one aged 300 ms is not drawn.
				if (entity->materialParms[8] != 0.0f &&
				    (double)viewTime - inCycleTime >= (double)entity->materialParms[8] * 1000.0) {
					continue;
				}
				const float frac = (float)((double)inCycleTime / ((double)stage->time * 1000.0));
				// Integer division rounds towards zero, so an age of -300 passes the cycle test as
				// cycle 0; its negative remainder is rejected here. Values above 1 are the gap
				// when a cycle outlasts the particle's life.
				if (!(frac >= 0.0f) || frac > 1.0f) {
					continue;
				}
				kuRandom random = particleCycle == stageCycle ? steppingRandom : steppingRandom2;
				int triNum = pass;
				if (useArea) {
					const float pick = (float)random.RandomInt() / 32768.0f * totalArea;
					triNum = 0;
					if (src->numIndexes >= 3) {
						int lo = 0, hi = numSourceTris - 1;
						while (lo < hi) {
							// Rounds up so that lo = mid always makes progress. With starts 0, 10
							// and 40, a pick of 35 settles on triangle 1, the last whose start
							// does not exceed it.
							const int mid = (lo + hi + 1) / 2;
							if (triStarts[mid] <= pick) {
								lo = mid;
							} else {
								hi = mid - 1;
							}
						}
						triNum = lo;
					}
				}
				const uint16_t* ti = src->indexes + triNum * 3;
				kuDrawVert v[3];
				for (int c = 0; c < 3; c++) {
					v[c] = kuDrawVert::GetSkinnedDrawVert(src->verts[ti[c]], joints);
				}
				float w[3];
				for (float& f : w) {
					f = (float)random.RandomInt() / 32768.0f;
				}
				// The small addend prevents division by zero when all three draws are 0.
				const float sum = w[0] + w[1] + w[2] + 0.0001f;
				g.origin.Zero();
				kuVec3 rows[3] = {kuVec3(0, 0, 0), kuVec3(0, 0, 0), kuVec3(0, 0, 0)};
				for (int c = 0; c < 3; c++) {
					const float weight = w[c] / sum;
					const kuVec3 tangent = R_DeformNormalize(v[c].GetTangent());
					const kuVec3 normal = R_DeformNormalize(v[c].GetNormal());
					kuVec3 bitangent = normal.Cross(tangent);
					// The top bit of the tangent's fourth byte carries handedness; when it is
					// clear the bitangent flips.
					if ((v[c].tangent[3] & 0x80) == 0) {
						bitangent = -bitangent;
					}
					g.origin += v[c].xyz * weight;
					rows[0] += tangent * weight;
					rows[1] += bitangent * weight;
					rows[2] += normal * weight;
				}
				g.axis = kuMat3(rows[0], rows[1], rows[2]);
				g.index = k;
				g.frac = frac;
				g.age = frac * stage->time;
				g.random = random;
				g.startRandom = random;
				// The return value advances the write position, so it must count vertices and stay
				// within four per quad promised by NumQuadsPerParticle.
				numVerts += stage->CreateParticle(&g, verts + numVerts);
			}
		}
		if (numVerts == 0) {
			continue;
		}
		// whole quads only: the index pattern names every vertex of the last group
		while (numVerts % 4 != 0) {
			memset(static_cast<void*>(&verts[numVerts++]), 0, sizeof(kuDrawVert));
		}
		const int numIndexes = 6 * ((numVerts - 1) / 4 + 1);
		kuDrawVert* outVerts;
		uint16_t* indexes;
		srfTriangles_t* tri = R_DeformFrameSurface(numVerts, numIndexes, &outVerts, &indexes);
		drawSurf_t* out =
		    tri != nullptr ? static_cast<drawSurf_t*>(R_ClearedFrameAlloc(sizeof(drawSurf_t), FRAME_KIND_DRAW_SURFACE))
		                   : nullptr;
		if (out == nullptr) {
			// Ends the loop but keeps the stages already chained, so running out of memory yields
			// a partial effect.
			break;
		}
		memcpy(static_cast<void*>(outVerts), verts, numVerts * sizeof(kuDrawVert));
		for (int v = 0, n = 0; v < numVerts; v += 4) {
			// Two triangles share the diagonal from vertex 0 to vertex 3, so each group of four
			// must be ordered as two rows of two.
			const int quad[6] = {v, v + 2, v + 3, v, v + 3, v + 1};
			for (int q : quad) {
				indexes[n++] = (uint16_t)q;
			}
		}
		tri->bounds = stage->bounds;
		out->entitySpace = surf->entitySpace;
		out->scissor = surf->scissor;
		out->extraStateBits = 0;
		out->zFailShadow = 0;
		R_SetupDrawSurfShader(out, stage->material, entity);
		out->linkTarget = nullptr;
		if (R_FinishDeformSurface(out, tri) == nullptr) {
			break;
		}
		// Linked only after finishing succeeds. Prepending leaves the last emitted stage at the
		// head.
		out->lightChainNext = head;
		head = out;
	}
	return head;
}
