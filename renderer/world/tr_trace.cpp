// Segment queries against what is drawn: one triangle surface, one entity, the entities of the areas a
// segment crosses, the area tree alone, and the GUI surfaces of an entity.

#include <cmath>
#include <cstring>

#include "framework/Common.h"
#include "kulib/Heap.h"
#include "renderer/RenderLocal.h"
#include "renderer/materials/Material.h"
#include "renderer/models/Model.h"
#include "renderer/models/Model_local.h"
#include "renderer/world/FrontEnd.h"
#include "renderer/world/RenderWorldLocal.h"
#include "renderer/world/TriSurf.h"
#include "renderer/world/ViewMatrix.h"
#include "renderer/world/ViewRecords.h"

namespace {

// Surfaces up to this many vertices keep their cull bytes on the stack.
const int STACK_CULL_VERTS = 4096;

// Owns scratch taken from the heap for large surfaces.
class kuTraceScratch {
public:
	explicit kuTraceScratch(int bytes) : block(bytes > 0 ? Mem_Alloc16(bytes, TAG_RENDER_STATIC) : nullptr) {}
	~kuTraceScratch() { Mem_Free16(block); }
	kuTraceScratch(const kuTraceScratch&) = delete;
	kuTraceScratch& operator=(const kuTraceScratch&) = delete;
	void* block;
};

// The skinning model's joints when the surface is skinned on the GPU, so that positions must be skinned here.
const kuJointMat* GpuSkinningJoints(const srfTriangles_t* tri) {
	if (tri->skinningModel == nullptr || kuRenderModelMD5::r_useGPUSkinning.GetInteger() == 0 ||
	    !glConfig.hasGpuSkinning) {
		return nullptr;
	}
	return static_cast<const kuRenderModelStatic*>(tri->skinningModel)->skinningJoints;
}

// The sign bit, so that -0 counts as below 0.
inline uint8_t Below(float f) {
	return std::signbit(f) ? 1 : 0;
}

uint8_t CullByte(const kuVec3& p, const kuPlane planes[4], float radius) {
	uint8_t bits = 0;
	for (int k = 0; k < 4; k++) {
		const float d = planes[k].Distance(p);
		bits |= (uint8_t)((Below(d + radius) ^ 1) << k);
		bits |= (uint8_t)(Below(d - radius) << (k + 4));
	}
	return bits;
}

// A side plane with every vertex beyond r on one side, or exactly one of the start and end planes with
// every vertex more than r behind it.
inline bool CulledByBits(uint8_t bits) {
	return (bits & 3) != ((bits >> 4) & 3) || ((bits >> 2) & 1) != ((bits >> 3) & 1);
}

// Whether P, on the triangle's plane, lies inside the edge (A, B), or within the radius of it.
bool PassesEdge(const kuVec3& A, const kuVec3& B, const kuVec3& C, const kuVec3& P, const kuVec3& n, float r2) {
	const kuVec3 aA = A - P;
	const kuVec3 aB = B - P;
	const kuVec3 c = aA.Cross(aB);
	if (c * n <= 0.0f) {
		return true;
	}
	if (r2 <= 0.0f) {
		return false;
	}
	const kuVec3 edge = A - B;
	const float edgeLen2 = edge.LengthSqr();
	if (r2 * edgeLen2 < c.LengthSqr()) {
		return false;  // farther than r from the edge's line
	}
	const float t = aA * edge;
	if (t < 0.0f) {
		// beyond A along this edge, and beyond it along the other edge at A too: the corner decides
		if ((A - C) * aA < 0.0f && r2 < aA.LengthSqr()) {
			return false;
		}
	} else if (t > edgeLen2) {
		if ((B - C) * aB < 0.0f && r2 < aB.LengthSqr()) {
			return false;
		}
	}
	return true;
}

}  // namespace

localTraceHit_t R_LocalTrace(const kuVec3& start, const kuVec3& end, const float radius, const srfTriangles_t* tri) {
	localTraceHit_t hit;
	memset(&hit, 0, sizeof(hit));
	hit.fraction = 1.0f;
	if (tri == nullptr || tri->verts == nullptr || tri->indexes == nullptr || tri->numVerts <= 0) {
		return hit;
	}

	// the trace frame: two side planes along the segment, the start plane and the end plane
	kuVec3 dir = end - start;
	dir *= kuMath::InvSqrt(dir.LengthSqr());
	const float xy = dir.x * dir.x + dir.y * dir.y;
	kuVec3 left(1.0f, 0.0f, 0.0f);
	if (xy != 0.0f) {
		left = kuVec3(-dir.y, dir.x, 0.0f) * kuMath::InvSqrt(xy);
	}
	const kuVec3 down = left.Cross(dir);
	kuPlane planes[4];
	planes[0] = kuPlane(left.x, left.y, left.z, -(left * start));
	planes[1] = kuPlane(down.x, down.y, down.z, -(down * start));
	planes[2] = kuPlane(dir.x, dir.y, dir.z, -(dir * start));
	planes[3] = kuPlane(-dir.x, -dir.y, -dir.z, dir * end);

	const int numVerts = tri->numVerts;
	const kuJointMat* joints = GpuSkinningJoints(tri);
	const int scratchBytes = numVerts > STACK_CULL_VERTS ? numVerts : 0;
	const int skinnedBytes = joints != nullptr ? numVerts * (int)sizeof(kuVec3) : 0;
	kuTraceScratch heapCull(scratchBytes);
	kuTraceScratch heapSkinned(skinnedBytes);
	uint8_t stackCull[STACK_CULL_VERTS];
	uint8_t* cull = scratchBytes > 0 ? static_cast<uint8_t*>(heapCull.block) : stackCull;
	kuVec3* skinned = static_cast<kuVec3*>(heapSkinned.block);
	if ((scratchBytes > 0 && cull == nullptr) || (skinnedBytes > 0 && skinned == nullptr)) {
		common->Warning("R_LocalTrace: no memory for %i vertices", numVerts);
		return hit;
	}
	auto position = [&](int i) -> const kuVec3& { return skinned != nullptr ? skinned[i] : tri->verts[i].xyz; };
	if (skinned != nullptr) {
		for (int i = 0; i < numVerts; i++) {
			skinned[i] = kuDrawVert::GetSkinnedDrawVertPosition(tri->verts[i], joints);
		}
	}

	uint8_t all = 0;
	for (int i = 0; i < numVerts; i++) {
		cull[i] = CullByte(position(i), planes, radius);
		all |= cull[i];
	}
	if (CulledByBits(all)) {
		return hit;
	}

	const float r2 = radius * radius;
	const kuVec3 move = end - start;
	float best = 1.0f;
	for (int k = 0; k + 2 < tri->numIndexes; k += 3) {
		const int i0 = tri->indexes[k], i1 = tri->indexes[k + 1], i2 = tri->indexes[k + 2];
		if (i0 >= numVerts || i1 >= numVerts || i2 >= numVerts) {
			continue;  // a vertex the surface lacks
		}
		if (CulledByBits((uint8_t)(cull[i0] | cull[i1] | cull[i2]))) {
			continue;
		}
		const kuVec3& p0 = position(i0);
		const kuVec3& p1 = position(i1);
		const kuVec3& p2 = position(i2);
		kuVec3 n = (p0 - p1).Cross(p2 - p1);
		const float q = n.LengthSqr();
		const float s = kuMath::InvSqrt(q);
		n *= s;
		const float dist = q * s != 0.0f ? -(n * p1) : 0.0f;

		const float ds = n * start + dist;
		if (ds < 0.0f) {
			continue;  // only front faces are hit
		}
		const float de = n * end + dist;
		if (de > 0.0f) {
			continue;
		}
		if (ds - de < kuMath::FLT_SMALLEST_NON_DENORMAL) {
			continue;
		}
		const float f = ds / (ds - de);
		if (f < 0.0f || f >= best) {
			continue;
		}
		const kuVec3 P = start + move * f;
		if (!PassesEdge(p0, p1, p2, P, n, r2) || !PassesEdge(p1, p2, p0, P, n, r2) ||
		    !PassesEdge(p2, p0, p1, P, n, r2)) {
			continue;
		}
		best = f;
		hit.fraction = f;
		hit.point = P;
		hit.normal = n;
		hit.triangleVerts[0] = i0;
		hit.triangleVerts[1] = i1;
		hit.triangleVerts[2] = i2;
	}
	return hit;
}

// ==================== entities

namespace {

// The material a surface of the entity is drawn with.
const kuMaterial* MaterialAsDrawn(const kuRenderEntityLocal* def, const modelSurface_t* surf) {
	return R_RemapShaderBySkin(surf->shader, def->parms.customSkin, def->parms.customMaterial);
}

void GlobalNormal(const kuMat3& axis, const kuVec3& n, kuVec3& out) {
	out = axis[0] * n.x + axis[1] * n.y + axis[2] * n.z;
}

// The three player models a trace that skips the player passes through.
bool IsPlayerModel(const char* name) {
	static const char* const names[] = {
	    "models/md5/characters/player/v3er_spplayer.md5mesh",
	    "models/md5/characters/player/head/v3er_head.md5mesh",
	    "models/md5/weapons/pistol_world/worldpistol.md5mesh",
	};
	for (const char* n : names) {
		if (kuStr::Cmp(name, n) == 0) {
			return true;
		}
	}
	return false;
}

// Whether the bounds overlap the box and the segment from start to the current end crosses them.
bool BoundsMeetTrace(const kuBounds& b, const kuBounds& traceBox, const kuVec3& start, const kuVec3& end) {
	for (int i = 0; i < 3; i++) {
		if (traceBox[0][i] > b[1][i] || b[0][i] > traceBox[1][i]) {
			return false;
		}
	}
	return b.LineIntersection(start, end);
}

}  // namespace

bool kuRenderWorldLocal::ModelTrace(modelTrace_s& trace, int entityHandle, const kuVec3& start, const kuVec3& end,
                                    const float radius) const {
	memset(&trace, 0, sizeof(trace));
	trace.fraction = 1.0f;
	trace.point = end;
	if (entityHandle < 0 || entityHandle >= entityDefList.Num()) {
		return false;
	}
	kuRenderEntityLocal* def = entityDefList[entityHandle];
	if (def == nullptr) {
		return false;
	}
	const kuRenderModel* model = R_EntityDefDynamicModel(def);
	if (model == nullptr) {
		return false;
	}
	float modelMatrix[16];
	R_AxisToModelMatrix(def->parms.axis, def->parms.origin, modelMatrix);
	kuVec3 localStart, localEnd;
	R_GlobalPointToLocal(modelMatrix, start, localStart);
	R_GlobalPointToLocal(modelMatrix, end, localEnd);

	// surfaces marked for collision, when there are any, stand for the whole model
	bool collisionSurfaces = false;
	for (int i = 0; i < model->NumBaseSurfaces(); i++) {
		const kuMaterial* shader = MaterialAsDrawn(def, model->Surface(i));
		if (shader != nullptr && (shader->GetSurfaceFlags() & SURF_COLLISION) != 0) {
			collisionSurfaces = true;
			break;
		}
	}
	for (int i = 0; i < model->NumBaseSurfaces(); i++) {
		const modelSurface_t* surf = model->Surface(i);
		const kuMaterial* shader = MaterialAsDrawn(def, surf);
		if (surf->geometry == nullptr || shader == nullptr) {
			continue;
		}
		if (collisionSurfaces) {
			if ((shader->GetSurfaceFlags() & SURF_COLLISION) == 0) {
				continue;
			}
		} else if (!shader->IsDrawn() ||
		           (shader->GetCoverage() != COVERAGE_OPAQUE && shader->GetCoverage() != COVERAGE_ALPHA_TESTED)) {
			continue;
		}
		const localTraceHit_t hit = R_LocalTrace(localStart, localEnd, radius, surf->geometry);
		if (hit.fraction < trace.fraction) {
			trace.fraction = hit.fraction;
			R_LocalPointToGlobal(modelMatrix, hit.point, trace.point);
			GlobalNormal(def->parms.axis, hit.normal, trace.normal);
			trace.material = shader;
			trace.entity = &def->parms;
			trace.jointNumber =
			    def->parms.hModel->NearestJoint(i, hit.triangleVerts[0], hit.triangleVerts[1], hit.triangleVerts[2]);
		}
	}
	return trace.fraction < 1.0f;
}

bool kuRenderWorldLocal::Trace(modelTrace_s& trace, const kuVec3& start, const kuVec3& end, const float radius,
                               bool skipDynamic, bool skipPlayer) const {
	trace.fraction = 1.0f;
	trace.point = end;
	if (areaNodes == nullptr) {
		return false;
	}
	kuBounds traceBox;
	traceBox.Clear();
	traceBox.AddPoint(start);
	traceBox.AddPoint(end);

	const int MAX_TRACE_AREAS = 128;
	int areas[MAX_TRACE_AREAS];
	const int numAreas = BoundsInAreas(traceBox, areas, MAX_TRACE_AREAS);
	for (int a = 0; a < numAreas; a++) {
		const portalArea_t* area = &portalAreas[areas[a]];
		for (const areaLink_t* ref = area->entityRefs.areaNext; ref != &area->entityRefs; ref = ref->areaNext) {
			kuRenderEntityLocal* def = ref->entityDef;
			kuRenderModel* model = def->parms.hModel;
			if (model == nullptr) {
				continue;
			}
			if (model->IsDynamicModel() != DM_STATIC) {
				if (skipDynamic) {
					continue;
				}
				if (skipPlayer && IsPlayerModel(model->Name())) {
					continue;
				}
				model = R_EntityDefDynamicModel(def);
				if (model == nullptr) {
					continue;
				}
			}
			kuBounds bounds;
			bounds.FromTransformedBounds(model->Bounds(&def->parms), def->parms.origin, def->parms.axis);
			if (!BoundsMeetTrace(bounds, traceBox, start, trace.point)) {
				continue;
			}
			float modelMatrix[16];
			R_AxisToModelMatrix(def->parms.axis, def->parms.origin, modelMatrix);
			for (int j = 0; j < model->NumSurfaces(); j++) {
				const modelSurface_t* surf = model->Surface(j);
				const kuMaterial* shader = MaterialAsDrawn(def, surf);
				if (surf->geometry == nullptr || shader == nullptr) {
					continue;
				}
				if (skipPlayer && kuStr::Cmp(shader->GetName(), "muzzlesmokepuff") == 0) {
					continue;
				}
				bounds.FromTransformedBounds(surf->geometry->bounds, def->parms.origin, def->parms.axis);
				if (!BoundsMeetTrace(bounds, traceBox, start, trace.point)) {
					continue;
				}
				kuVec3 localStart, localEnd;
				R_GlobalPointToLocal(modelMatrix, start, localStart);
				R_GlobalPointToLocal(modelMatrix, end, localEnd);
				const localTraceHit_t hit = R_LocalTrace(localStart, localEnd, radius, surf->geometry);
				if (hit.fraction < trace.fraction) {
					trace.fraction = hit.fraction;
					R_LocalPointToGlobal(modelMatrix, hit.point, trace.point);
					GlobalNormal(def->parms.axis, hit.normal, trace.normal);
					trace.material = shader;
					trace.entity = &def->parms;
					trace.jointNumber =
					    model->NearestJoint(j, hit.triangleVerts[0], hit.triangleVerts[1], hit.triangleVerts[2]);
					traceBox.Clear();
					traceBox.AddPoint(start);
					traceBox.AddPoint(start + (end - start) * trace.fraction);
				}
			}
		}
	}
	return trace.fraction < 1.0f;
}

// ==================== the area tree

bool kuRenderWorldLocal::FastWorldTrace(modelTrace_s& trace, const kuVec3& start, const kuVec3& end) const {
	memset(&trace, 0, sizeof(trace));
	trace.fraction = 1.0f;
	if (areaNodes == nullptr) {
		return false;
	}
	RecurseProcBSP_r(&trace, -1, 0, 0.0f, 1.0f, start, end);
	return trace.fraction < 1.0f;
}

void kuRenderWorldLocal::RecurseProcBSP_r(modelTrace_s* results, int parentNodeNum, int nodeNum, float p1f, float p2f,
                                          const kuVec3& p1, const kuVec3& p2) const {
	// An explicit stack: the tree of a long chain of areas is as deep as the chain.
	struct step_t {
		int parent, node;
		float f1, f2;
		kuVec3 p1, p2;
	};
	kuList<step_t> stack;
	stack.Append(step_t{parentNodeNum, nodeNum, p1f, p2f, p1, p2});
	while (stack.Num() > 0) {
		step_t s = stack[stack.Num() - 1];
		stack.SetNum(stack.Num() - 1);
		for (;;) {
			if (results->fraction <= s.f1 || s.node < 0) {
				break;  // something nearer was hit, or an area leaf: open space
			}
			if (s.node == 0 && s.parent != -1) {
				// into solid space
				results->fraction = s.f1;
				results->point = s.p1;
				results->normal = areaNodes[s.parent].plane.Normal();
				break;
			}
			if (s.node >= numAreaNodes) {
				break;  // a damaged tree
			}
			const areaNode_t* node = &areaNodes[s.node];
			const float t1 = node->plane.Distance(s.p1);
			const float t2 = node->plane.Distance(s.p2);
			if (t1 >= 0.0f && t2 >= 0.0f) {
				s.parent = s.node;
				s.node = node->children[0];
				continue;
			}
			if (t1 < 0.0f && t2 < 0.0f) {
				s.parent = s.node;
				s.node = node->children[1];
				continue;
			}
			const int side = t1 < t2 ? 1 : 0;
			const float k = t1 / (t1 - t2);
			const kuVec3 mid = s.p1 + (s.p2 - s.p1) * k;
			const float fm = s.f1 + k * (s.f2 - s.f1);
			// the far half waits on the stack until the near half is done
			stack.Append(step_t{s.node, node->children[1 - side], fm, s.f2, mid, s.p2});
			s = step_t{s.node, node->children[side], s.f1, fm, s.p1, mid};
		}
	}
}

// ==================== GUI surfaces

guiHitPoint_t kuRenderWorldLocal::GuiTrace(int entityHandle, const kuVec3 start, const kuVec3 end) const {
	guiHitPoint_t pt;
	pt.x = pt.y = -1.0f;
	pt.guiNumber = 0;
	if (entityHandle < 0 || entityHandle >= entityDefList.Num()) {
		common->Printf("kuRenderWorld::GuiTrace: invalid handle %i\n", entityHandle);
		return pt;
	}
	const kuRenderEntityLocal* def = entityDefList[entityHandle];
	if (def == nullptr) {
		common->Printf("kuRenderWorld::GuiTrace: handle %i is NULL\n", entityHandle);
		return pt;
	}
	const kuRenderModel* model = def->parms.hModel;
	if (model == nullptr || model->IsDynamicModel() != DM_STATIC || def->parms.updateCallback != nullptr) {
		return pt;
	}
	kuVec3 localStart, localEnd;
	R_GlobalPointToLocal(def->modelMatrix, start, localStart);
	R_GlobalPointToLocal(def->modelMatrix, end, localEnd);
	for (int i = 0; i < model->NumSurfaces(); i++) {
		const modelSurface_t* surf = model->Surface(i);
		const srfTriangles_t* tri = surf->geometry;
		if (tri == nullptr) {
			continue;
		}
		const kuMaterial* shader = MaterialAsDrawn(def, surf);
		if (shader == nullptr || !shader->HasGui()) {
			continue;
		}
		const localTraceHit_t hit = R_LocalTrace(localStart, localEnd, 0.0f, tri);
		if (hit.fraction < 1.0f) {
			// the first surface hit, not the nearest
			kuVec3 origin(0.0f, 0.0f, 0.0f), axis[3];
			R_SurfaceToTextureAxis(tri, origin, axis);
			const kuVec3 cursor = hit.point - origin;
			const float u2 = axis[0].LengthSqr();
			const float v2 = axis[1].LengthSqr();
			// scaled one factor at a time, so that a degenerate axis gives 0 rather than NaN
			pt.x = (cursor * axis[0]) * kuMath::InvSqrt(u2) * kuMath::InvSqrt(u2);
			pt.y = (cursor * axis[1]) * kuMath::InvSqrt(v2) * kuMath::InvSqrt(v2);
			pt.guiNumber = shader->GetEntityGui();
			return pt;
		}
	}
	return pt;
}
