#include "game/items/BrittleFracture.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "framework/Common.h"
#include "framework/decls/DeclManager.h"
#include "game/Game_local.h"
#include "game/SaveGame.h"
#include "game/physics/Clip.h"
#include "game/physics/Physics_StaticMulti.h"
#include "game/world/Fx.h"
#include "kulib/BitMsg.h"
#include "kulib/Lib.h"
#include "kulib/geometry/TraceModel.h"
#include "kulib/math/Math.h"
#include "renderer/materials/Material.h"
#include "renderer/models/Model.h"
#include "renderer/models/ModelManager.h"
#include "renderer/world/RenderWorld.h"
#include "renderer/world/TriSurf.h"

namespace {

const float SPLIT_EPSILON = 0.1f;
const float EDGE_EPSILON = 0.1f;
const float SHARD_SHRINK = 0.25f;

bool IsFiniteVec5(const kuVec5& v) {
	for (int i = 0; i < 5; i++) {
		if (!std::isfinite(v[i])) {
			return false;
		}
	}
	return true;
}

bool IsIdentity(const kuMat3& m) {
	for (int i = 0; i < 3; i++) {
		for (int j = 0; j < 3; j++) {
			if (m[i][j] != mat3_identity[i][j]) {
				return false;
			}
		}
	}
	return true;
}

// A key that reads as no number at all ("nan") takes the low end, like text that is no number.
float ClampKey(float lo, float hi, float v) {
	if (!(v >= lo)) {
		return lo;
	}
	return v > hi ? hi : v;
}

bool PlanesEqual(const kuPlane& a, const kuPlane& b) {
	return a[0] == b[0] && a[1] == b[1] && a[2] == b[2] && a[3] == b[3];
}

}  // namespace

// ---- spawn keys ---------------------------------------------------------------------

void glassSpawn_s::Read(const kuDict& args) {
	decalMaterial = args.GetString("mtr_decal");
	decalSize = args.GetFloat("decalSize", "40");
	maxShardArea = ClampKey(100.0f, 10000.0f, args.GetFloat("maxShardArea", "200") * 2.0f);
	maxShatterRadius = args.GetFloat("maxShatterRadius", "40");
	minShatterRadius = args.GetFloat("minShatterRadius", "10");
	linearVelocityScale = args.GetFloat("linearVelocityScale", "0.1");
	angularVelocityScale = args.GetFloat("angularVelocityScale", "40");
	shatterFx = args.GetString("fx");
	if (minShatterRadius > maxShatterRadius) {
		kuLib::Warning(
		    "BrittleFracture, minShatterRadius(%2f) is greater than maxShatterRadius(%2f). Unknown "
		    "results will ensue.",
		    static_cast<double>(minShatterRadius), static_cast<double>(maxShatterRadius));
	}
	shardMass = ClampKey(0.001f, 1000.0f, args.GetFloat("shardMass", "20"));
	density = ClampKey(0.001f, 1000.0f, args.GetFloat("density", "0.1"));
	friction = ClampKey(0.0f, 1.0f, args.GetFloat("friction", "0.4"));
	bouncyness = ClampKey(0.0f, 1.0f, args.GetFloat("bouncyness", "0.01"));
	disableFracture = args.GetInt("disableFracture", "0") != 0;
	health = args.GetInt("health", "40");
}

kuGlassFracture::kuGlassFracture(kuPhysics_StaticMulti& physics)
    : physicsObj(physics),
      maxShardArea(0.0f),
      scratchSurface(false),
      placeOrigin(0.0f, 0.0f, 0.0f),
      placeAxis(mat3_identity),
      placeTurned(false),
      pendingPieces(0),
      capWarned(false),
      depthWarned(false),
      numDecals(0),
      vertsWarned(false) {}

kuGlassFracture::~kuGlassFracture() {
	for (shard_s* shard : shards) {
		DeleteShard(shard);
	}
	shards.Clear();
}

bool kuGlassFracture::CompareVec5(const kuVec5& v1, const kuVec5& v2) {
	const kuVec5 d = v1 - v2;
	return d.x * d.x + d.y * d.y + d.z * d.z + d.s * d.s + d.t * d.t == 0.0f;
}

kuVec3 kuGlassFracture::WorldPoint(const shard_s& shard, int i) {
	return shard.clipModel->GetOrigin() + shard.winding[i].ToVec3() * shard.clipModel->GetAxis();
}

// ---- merging ------------------------------------------------------------------------

// The scratched pane is cut as its first four vertices, which the model's loader lists in the order its
// triangles first use them, not around the outline: two triangles sharing a diagonal come out as a crossed
// bow-tie. Kept as they are when they go round; otherwise taken round in the first order that does, facing as
// the first three do, as they would going round.
void kuGlassFracture::ScratchOutline(const glassPane_s& pane, int order[4]) {
	static const int orders[3][4] = {{0, 1, 2, 3}, {0, 1, 3, 2}, {0, 2, 1, 3}};
	const auto corner = [&](const int o[4], int i) {
		const kuVec3 a = pane.verts[o[(i + 3) % 4]].ToVec3(), b = pane.verts[o[i]].ToVec3(),
		             c = pane.verts[o[(i + 1) % 4]].ToVec3();
		return (b - a).Cross(c - b);
	};
	for (int i = 0; i < 4; i++) {
		order[i] = i;
	}
	const kuVec3 first = corner(orders[0], 1);
	for (int k = 0; k < 3; k++) {
		const kuVec3 n = corner(orders[k], 1);
		bool convex = n * n > 0.0f;
		for (int i = 0; i < 4 && convex; i++) {
			convex = corner(orders[k], i) * n > 0.0f;
		}
		if (!convex) {
			continue;
		}
		const bool flip = n * first < 0.0f;
		for (int i = 0; i < 4; i++) {
			order[i] = orders[k][flip ? (4 - i) % 4 : i];
		}
		return;
	}
	// no order goes round (points on a line, or not a convex four): cut as they come
}

int kuGlassFracture::CreateFractures(const glassPane_s& pane, int entityNum, const kuVec3& origin, const kuMat3& axis) {
	if (pane.verts == nullptr || pane.numVerts <= 0) {
		return 0;
	}
	// Pane models come from maps: check every vertex and index before anything is cut.
	for (int i = 0; i < pane.numVerts; i++) {
		if (!IsFiniteVec5(pane.verts[i])) {
			kuLib::Warning("BrittleFracture: vertex %d of the pane is not a finite number; the pane is not cut", i);
			return 0;
		}
	}
	if (scratchSurface ? pane.numVerts < 4 : (pane.numIndexes < 3 || pane.indexes == nullptr)) {
		kuLib::Warning("BrittleFracture: the pane has too few vertices or indexes to cut");
		return 0;
	}
	for (int i = 0; !scratchSurface && i < pane.numIndexes - pane.numIndexes % 3; i++) {
		if (pane.indexes[i] < 0 || pane.indexes[i] >= pane.numVerts) {
			kuLib::Warning("BrittleFracture: index %d of the pane (%d) is out of range; the pane is not cut", i,
			               pane.indexes[i]);
			return 0;
		}
	}

	placeOrigin = origin;
	placeAxis = axis;
	placeTurned = !IsIdentity(axis);
	physicsObj.SetOrigin(origin, 0);
	physicsObj.SetAxis(axis, 0);
	const int before = shards.Num();

	if (scratchSurface) {
		int order[4];
		ScratchOutline(pane, order);
		kuFixedWinding w;
		for (int i = 0; i < 4; i++) {
			w.AddPoint(pane.verts[order[i]]);
		}
		kuRandom2 random(entityNum);
		Fracture_r(w, random);
		return shards.Num() - before;
	}

	const int numTris = pane.numIndexes / 3;
	auto triangle = [&](int tri, kuVec5 out[3]) {
		// reverse index order
		out[0] = pane.verts[pane.indexes[tri * 3 + 2]];
		out[1] = pane.verts[pane.indexes[tri * 3 + 1]];
		out[2] = pane.verts[pane.indexes[tri * 3 + 0]];
	};
	int tri = 0;
	while (tri < numTris) {
		kuFixedWinding w;
		kuVec5 t[3];
		triangle(tri++, t);
		w.AddPoint(t[0]);
		w.AddPoint(t[1]);
		w.AddPoint(t[2]);
		kuPlane plane;
		w.GetPlane(plane);

		while (w.GetNumPoints() < MAX_MERGED_POINTS && tri < numTris) {
			triangle(tri, t);
			kuFixedWinding tw;
			tw.AddPoint(t[0]);
			tw.AddPoint(t[1]);
			tw.AddPoint(t[2]);
			kuPlane triPlane;
			tw.GetPlane(triPlane);
			if (!PlanesEqual(plane, triPlane)) {
				break;
			}
			const int n = w.GetNumPoints();
			bool merged = false;
			for (int j = 1; j <= n && !merged; j++) {
				for (int k = 0; k < 3; k++) {
					if (CompareVec5(w[j - 1], t[k]) && CompareVec5(w[j % n], t[(k + 2) % 3])) {
						w.InsertPoint(t[(k + 1) % 3], j % n);
						merged = true;
						break;
					}
				}
			}
			if (!merged) {
				break;
			}
			tri++;
		}

		kuRandom2 random(entityNum);
		Fracture_r(w, random);
	}
	return shards.Num() - before;
}

// ---- splitting ----------------------------------------------------------------------

void kuGlassFracture::Fracture_r(kuFixedWinding& w, kuRandom2& random) {
	pendingPieces++;
	for (;;) {
		// the area first: half the pieces are final ones, which need neither centre nor plane
		if (w.GetArea() < maxShardArea) {
			break;
		}
		// A split turns one pending piece into two: allow it only while the pane stays within the cap.
		if (shards.Num() + pendingPieces >= MAX_SHARDS) {
			if (!capWarned) {
				kuLib::Warning("BrittleFracture: a pane holds %d shards; its remaining pieces are not split further",
				               MAX_SHARDS);
				capWarned = true;
			}
			break;
		}
		// Each split waiting on the stack holds a winding: map data must not be able to exhaust the stack.
		if (pendingPieces >= MAX_SPLIT_DEPTH) {
			if (!depthWarned) {
				kuLib::Warning(
				    "BrittleFracture: a pane splits deeper than %d pieces; those pieces are not split "
				    "further",
				    MAX_SPLIT_DEPTH);
				depthWarned = true;
			}
			break;
		}

		const kuVec3 center = w.GetCenter();
		kuPlane plane;
		w.GetPlane(center, plane);
		const float a = scratchSurface ? kuMath::PI : kuMath::TWO_PI * random.RandomFloat();
		// Through double and rounded once: every client and restore must turn the same way, and single
		// precision cosf and sinf round differently from one runtime library to the next.
		const float c = static_cast<float>(std::cos(static_cast<double>(a)));
		const float s = -static_cast<float>(std::sin(static_cast<double>(a)));

		const kuVec3 n = plane.Normal();
		kuVec3 left;
		if (n.x == 0.0f && n.y == 0.0f) {
			left.Set(1.0f, 0.0f, 0.0f);
		} else {
			left.Set(-n.y, n.x, 0.0f);
			left.Normalize();
		}
		const kuVec3 down = left.Cross(n);

		const kuVec3 candidates[2] = {c * left + s * down, s * left - c * down};
		kuVec3 chosen = candidates[0];
		float largest = 0.0f;
		for (const kuVec3& normal : candidates) {
			const float centerDist = normal * center;
			for (int i = 0; i < w.GetNumPoints(); i++) {
				const float dist = normal * w[i].ToVec3() - centerDist;
				if (dist > largest) {
					largest = dist;
					chosen = normal;
				}
			}
		}
		kuPlane splitPlane;
		splitPlane.SetNormal(chosen);
		splitPlane.SetDist(chosen * center);

		kuFixedWinding back;
		// Everything in front, behind or on the plane (a sliver about the epsilon thin), or a part too large
		// for a fixed winding: the piece stays whole, so every point still lands in exactly one shard.
		if (w.Split(&back, splitPlane, SPLIT_EPSILON) != PLANE_SIDE_CROSS) {
			break;
		}
		Fracture_r(back, random);
	}
	pendingPieces--;
	MakeShard(w);
}

void kuGlassFracture::MakeShard(kuFixedWinding& w) {
	const kuVec3 center = w.GetCenter();
	for (int i = 0; i < w.GetNumPoints(); i++) {
		kuVec5& point = w[i];
		point.x -= center.x;
		point.y -= center.y;
		point.z -= center.z;
	}
	w.RemoveEqualPoints();

	kuTraceModel trm;
	trm.SetupPolygon(w);
	trm.Shrink(SHARD_SHRINK);
	// the shards are rebuilt from the model, so their trace models stay out of the saved cache
	std::unique_ptr<kuClipModel> owned(new kuClipModel(trm, false));

	const int index = shards.Num();
	// The part's room is made first, so that running out of memory there leaves the clip model to be freed here;
	// once handed over the part owns it.
	physicsObj.ReserveParts(index + 1);
	kuClipModel* clipModel = owned.release();
	// An unrotated entity places the centre as it is; a rotated one turns it with the points.
	const kuVec3 offset = placeTurned ? center * placeAxis : center;
	// in one call, which links the clip model once, at its place
	physicsObj.PlaceClipModel(clipModel, index, placeOrigin + offset, placeAxis);
	AddShard(clipModel, w);
}

// ---- the shard list -----------------------------------------------------------------

shard_s* kuGlassFracture::AddShard(kuClipModel* clipModel, const kuFixedWinding& w) {
	// a pane's cut appends thousands: the list doubles, where it grew by 16 and copied every pointer each time
	if (shards.Num() == shards.NumAllocated()) {
		shards.Resize(std::max(16, 2 * shards.Num()));
	}
	// a slot handed back keeps its lists' room; they were emptied and its body freed when it was
	shard_s* shard = shardBlocks.Alloc();
	shard->clipModel = clipModel;
	shard->winding = w;
	shard->edgeShared.SetNum(w.GetNumPoints());
	for (bool& shared : shard->edgeShared) {
		shared = false;
	}
	shard->dropTime = -1;
	shard->onBorder = false;
	shard->islandId = 0;
	shards.Append(shard);
	return shard;
}

void kuGlassFracture::DeleteShard(shard_s* shard) {
	for (kuFixedWinding* decal : shard->decals) {
		delete decal;
	}
	shard->decals.SetNum(0);
	shard->neighbours.SetNum(0);
	shard->physicsObj.reset();
	shardBlocks.Free(shard);
}

void kuGlassFracture::RemoveShard(int index) {
	if (kuNever(index < 0 || index >= shards.Num())) {
		return;
	}
	shard_s* gone = shards[index];
	// no other shard may keep a link to the one destroyed
	for (shard_s* other : gone->neighbours) {
		other->neighbours.Remove(gone);
	}
	DeleteShard(gone);
	shards.RemoveIndex(index);
	physicsObj.RemoveIndex(index);
	for (int i = index; i < shards.Num(); i++) {
		shards[i]->clipModel->SetId(i);
	}
}

// ---- neighbours ---------------------------------------------------------------------

namespace {

bool IsFinitePoint(const kuVec3& v) {
	return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

}  // namespace

void kuGlassFracture::FindNeighbours() {
	// Every shard's points in the world once, and the box round them. Two edges meet only when both ends of the
	// other lie within EDGE_EPSILON of this one's line across it and the two overlap along it: then a point of the
	// other comes within EDGE_EPSILON * sqrt(2) of this edge, and a shard whose box is farther from the edge's box
	// cannot meet it. Non-finite points pass every test and so are never left out.
	const int num = shards.Num();
	std::vector<int> firstPoint(static_cast<size_t>(num) + 1, 0);
	std::vector<kuVec3> points;
	std::vector<kuBounds> boxes(static_cast<size_t>(num));
	std::vector<bool> boxed(static_cast<size_t>(num), true);
	for (int a = 0; a < num; a++) {
		firstPoint[a] = static_cast<int>(points.size());
		boxes[a].Clear();
		for (int j = 0; j < shards[a]->winding.GetNumPoints(); j++) {
			const kuVec3 p = WorldPoint(*shards[a], j);
			points.push_back(p);
			boxes[a].AddPoint(p);
			boxed[a] = boxed[a] && IsFinitePoint(p);
		}
	}
	firstPoint[num] = static_cast<int>(points.size());

	for (int a = 0; a < num; a++) {
		shard_s* shardA = shards[a];
		const kuVec3* pointsA = points.data() + firstPoint[a];
		const int numA = shardA->winding.GetNumPoints();
		for (int j = 0; j < numA; j++) {
			const kuVec3 p1 = pointsA[j];
			const kuVec3 p2 = pointsA[(j + 1) % numA];
			kuVec3 dir = p2 - p1;
			dir.Normalize();
			const kuMat3 axis = dir.ToMat3();
			// the reach holds for a unit direction; a degenerate edge's direction matches anything
			const bool reaches = boxed[a] && IsFinitePoint(dir) && kuMath::Fabs(dir.LengthSqr() - 1.0f) < 0.01f;
			kuBounds reach(p1);
			reach.AddPoint(p2);
			const float size = std::max({kuMath::Fabs(p1.x), kuMath::Fabs(p1.y), kuMath::Fabs(p1.z), kuMath::Fabs(p2.x),
			                             kuMath::Fabs(p2.y), kuMath::Fabs(p2.z)});
			// with room for the rounding of points far from the origin
			reach.ExpandSelf(2.0f * EDGE_EPSILON + 1e-4f * size);

			for (int b = 0; b < num; b++) {
				shard_s* shardB = shards[b];
				if (b == a || (reaches && boxed[b] && !reach.IntersectsBounds(boxes[b])) ||
				    shardA->neighbours.FindIndex(shardB) != -1) {
					continue;
				}
				const kuVec3* pointsB = points.data() + firstPoint[b];
				const int numB = shardB->winding.GetNumPoints();
				for (int l = numB - 1; l >= 0; l--) {
					const int prev = (l + numB - 1) % numB;
					const kuVec3 q1 = pointsB[prev];
					const kuVec3 q2 = pointsB[l];
					if (dir * (q1 - p1) <= EDGE_EPSILON || dir * (p2 - q2) <= EDGE_EPSILON) {
						continue;
					}
					if (kuMath::Fabs(axis[1] * (q1 - p1)) > EDGE_EPSILON ||
					    kuMath::Fabs(axis[2] * (q1 - p1)) > EDGE_EPSILON ||
					    kuMath::Fabs(axis[1] * (q2 - p1)) > EDGE_EPSILON ||
					    kuMath::Fabs(axis[2] * (q2 - p1)) > EDGE_EPSILON) {
						continue;
					}
					shardA->neighbours.Append(shardB);
					shardB->neighbours.Append(shardA);
					shardA->edgeShared[j] = true;
					shardB->edgeShared[prev] = true;
					break;
				}
			}
		}
		bool border = false;
		for (bool shared : shardA->edgeShared) {
			border |= !shared;
		}
		shardA->onBorder = border;
	}
}

// ---- decals -------------------------------------------------------------------------

bool kuGlassFracture::ProjectDecal(const kuVec3& point, const kuVec3& dir, float decalSize, float randomFloat) {
	if (!CanTakeDecal()) {
		return false;
	}
	numDecals++;
	const float a = kuMath::TWO_PI * randomFloat;
	// rounded once from double, as the split directions are, so every peer lays the same square
	const float c = static_cast<float>(std::cos(static_cast<double>(a)));
	const float s = -static_cast<float>(std::sin(static_cast<double>(a)));

	kuVec3 n = -dir;
	n.Normalize();
	kuVec3 left;
	if (n.x == 0.0f && n.y == 0.0f) {
		left.Set(1.0f, 0.0f, 0.0f);
	} else {
		left.Set(-n.y, n.x, 0.0f);
		left.Normalize();
	}
	const kuVec3 down = left.Cross(n);
	const kuVec3 t0 = (c * left + s * down) / decalSize;
	const kuVec3 t1 = (s * left - c * down) / decalSize;
	const float d0 = 0.5f - point * t0;
	const float d1 = 0.5f - point * t1;

	for (shard_s* shard : shards) {
		const int num = shard->winding.GetNumPoints();
		kuFixedWinding decal;
		int common = 0xf;
		for (int i = 0; i < num; i++) {
			const kuVec3 q = WorldPoint(*shard, i);
			const float u = q * t0 + d0;
			const float v = q * t1 + d1;
			const int bits = (u < 0.0f ? 1 : 0) | (u > 1.0f ? 2 : 0) | (v < 0.0f ? 4 : 0) | (v > 1.0f ? 8 : 0);
			common &= bits;
			const kuVec5& p = shard->winding[i];
			decal.AddPoint(kuVec5(p.x, p.y, p.z, u, v));
		}
		if (common == 0 && num > 0) {
			std::unique_ptr<kuFixedWinding> owned(new kuFixedWinding(decal));
			shard->decals.Append(owned.get());
			owned.release();
		}
	}
	return true;
}

// ---- the rebuilt model --------------------------------------------------------------

float kuGlassFracture::ShardFade(const shard_s& shard, int time) {
	if (shard.dropTime >= 0) {
		const int t = time - shard.dropTime - 2000;
		if (t > 0) {
			return 1.0f - static_cast<float>(t) / 3000.0f;
		}
	}
	return 1.0f;
}

namespace {

// Triangles of a fan, capped so that the surface's vertices stay within 16-bit indexes.
int FanTriangles(const kuFixedWinding& w) {
	return w.GetNumPoints() > 2 ? w.GetNumPoints() - 2 : 0;
}

struct surfaceWriter_s {
	srfTriangles_t* tri;
	int maxVerts;
	bool backSides;
	bool full;
	// the written points' bounds, taken in the order the vertices give them first
	kuVec3 mins = kuVec3(kuMath::INFINITY, kuMath::INFINITY, kuMath::INFINITY);
	kuVec3 maxs = kuVec3(-kuMath::INFINITY, -kuMath::INFINITY, -kuMath::INFINITY);

	void Bound(const kuVec3& p) {
		for (int k = 0; k < 3; k++) {
			if (p[k] < mins[k]) {
				mins[k] = p[k];
			}
			if (p[k] > maxs[k]) {
				maxs[k] = p[k];
			}
		}
	}

	// Writes the fan of w through the clip model's placement; false when it did not fit.
	bool Fan(const kuFixedWinding& w, const kuVec3& origin, const kuMat3& axis, const kuMat3& frame, dword color) {
		const int n = FanTriangles(w);
		if (tri->numVerts + 3 * n > maxVerts) {
			full = true;
			return false;
		}
		if (n == 0) {
			return true;
		}
		// what all the fan's vertices share, and each point placed once: the first is in every triangle, the
		// others in two
		kuDrawVert shared;
		shared.Clear();
		shared.SetNormal(frame[0]);
		shared.SetTangent(frame[1]);
		// the bitangent sign: set when the bitangent is the normal crossed with the tangent
		shared.tangent[3] = frame[0].Cross(frame[1]) * frame[2] < 0.0f ? 0 : 255;
		memcpy(shared.color, &color, sizeof(shared.color));
		auto place = [&](int c) {
			kuDrawVert v = shared;
			v.xyz = origin + w[c].ToVec3() * axis;
			v.SetTexCoord(w[c].s, w[c].t);
			Bound(v.xyz);
			return v;
		};
		const kuDrawVert first = place(0);
		kuDrawVert last = place(1);
		for (int j = 2; j < w.GetNumPoints(); j++) {
			const kuDrawVert next = place(j);
			tri->verts[tri->numVerts++] = first;
			tri->verts[tri->numVerts++] = last;
			tri->verts[tri->numVerts++] = next;
			last = next;
			const int base = tri->numVerts;
			tri->indexes[tri->numIndexes++] = static_cast<uint16_t>(base - 3);
			tri->indexes[tri->numIndexes++] = static_cast<uint16_t>(base - 2);
			tri->indexes[tri->numIndexes++] = static_cast<uint16_t>(base - 1);
			if (backSides) {
				tri->indexes[tri->numIndexes++] = static_cast<uint16_t>(base - 2);
				tri->indexes[tri->numIndexes++] = static_cast<uint16_t>(base - 3);
				tri->indexes[tri->numIndexes++] = static_cast<uint16_t>(base - 1);
			}
		}
		return true;
	}
};

}  // namespace

void kuGlassFracture::BuildModel(kuRenderModel& model, const modelParms_s& parms) const {
	const int maxTris = MAX_SURFACE_VERTS / 3;
	int numTris = 0;
	int numDecalTris = 0;
	for (const shard_s* shard : shards) {
		numTris += FanTriangles(shard->winding);
		for (const kuFixedWinding* decal : shard->decals) {
			numDecalTris += FanTriangles(*decal);
		}
	}
	numTris = numTris < maxTris ? numTris : maxTris;
	numDecalTris = numDecalTris < maxTris ? numDecalTris : maxTris;

	model.InitEmpty(SNAPSHOT_MODEL_NAME);
	srfTriangles_t* tris = model.AllocSurfaceTriangles(3 * numTris, (parms.backSides ? 6 : 3) * numTris);
	srfTriangles_t* decalTris = nullptr;
	try {
		decalTris = model.AllocSurfaceTriangles(3 * numDecalTris, (parms.decalBackSides ? 6 : 3) * numDecalTris);
	} catch (...) {
		model.FreeSurfaceTriangles(tris);
		throw;
	}
	tris->numVerts = tris->numIndexes = 0;
	decalTris->numVerts = decalTris->numIndexes = 0;

	surfaceWriter_s shardOut = {tris, 3 * numTris, parms.backSides, false};
	surfaceWriter_s decalOut = {decalTris, 3 * numDecalTris, parms.decalBackSides, false};
	for (const shard_s* shard : shards) {
		const float fade = ShardFade(*shard, parms.time);
		const dword color = PackColor(
		    kuVec4(parms.shaderParms[0] * fade, parms.shaderParms[1] * fade, parms.shaderParms[2] * fade, fade));
		kuPlane plane;
		shard->winding.GetPlane(plane);
		const kuMat3& axis = shard->clipModel->GetAxis();
		const kuVec3& origin = shard->clipModel->GetOrigin();
		const kuMat3 frame = (plane.Normal() * axis).ToMat3();

		if (!shardOut.full) {
			shardOut.Fan(shard->winding, origin, axis, frame, color);
		}
		for (const kuFixedWinding* decal : shard->decals) {
			if (!decalOut.full) {
				decalOut.Fan(*decal, origin, axis, frame, color);
			}
		}
	}
	if ((shardOut.full || decalOut.full) && !vertsWarned) {
		kuLib::Warning("BrittleFracture: a pane passes %d vertices; the rest of it is not drawn", MAX_SURFACE_VERTS);
		vertsWarned = true;
	}

	// a vertex repeats a point already bounded
	for (const surfaceWriter_s* writer : {&shardOut, &decalOut}) {
		writer->tri->tangentsDerived = true;
		writer->tri->bounds[0] = writer->mins;
		writer->tri->bounds[1] = writer->maxs;
	}
	// the model owns a surface's triangles only once it is added
	try {
		model.AddSurface(modelSurface_t{0, parms.material, tris});
	} catch (...) {
		model.FreeSurfaceTriangles(tris);
		model.FreeSurfaceTriangles(decalTris);
		throw;
	}
	try {
		model.AddSurface(modelSurface_t{1, parms.decalMaterial, decalTris});
	} catch (...) {
		model.FreeSurfaceTriangles(decalTris);
		throw;
	}
}

// ---- shattering ---------------------------------------------------------------------

float kuGlassFracture::SpinFactor(float dist, float maxRadius, float minRadius) {
	if (dist > maxRadius) {
		return 1.0f;
	}
	const float range = kuMath::Fabs(maxRadius - minRadius);
	if (range == 0.0f) {
		return 1.0f;
	}
	return kuMath::Sqrt(kuMath::Fabs(dist - minRadius)) / kuMath::Sqrt(range);
}

int kuGlassFracture::Shatter(const kuVec3& point, const kuVec3& impulse, int time, const shatterParms_s& parms) {
	kuVec3 dir = impulse;
	const float length = dir.Normalize();
	const float radiusSqr = parms.maxShatterRadius * parms.maxShatterRadius;
	int dropped = 0;
	for (shard_s* shard : shards) {
		if (shard->dropTime != -1) {
			continue;
		}
		if ((shard->clipModel->GetOrigin() - point).LengthSqr() <= radiusSqr) {
			DropShard(shard, point, dir, length, time, parms);
			dropped++;
		}
	}
	return dropped + DropFloatingIslands(point, impulse, time, parms);
}

void kuGlassFracture::DropShard(shard_s* shard, const kuVec3& point, const kuVec3& dir, float impulse, int time,
                                const shatterParms_s& parms) {
	// first, so that running out of memory leaves the shard as it was
	if (shard->physicsObj == nullptr) {
		shard->physicsObj = std::make_unique<kuPhysics_RigidBody>();
	}
	for (kuFixedWinding* decal : shard->decals) {
		delete decal;
	}
	shard->decals.Clear();
	// edgeShared and onBorder stay: onBorder keeps telling whether the shard lies on the pane's outline
	for (shard_s* other : shard->neighbours) {
		other->neighbours.Remove(shard);
	}
	shard->neighbours.Clear();

	kuClipModel* clipModel = shard->clipModel;
	const int id = clipModel->GetId();
	physicsObj.SetClipModel(nullptr, 1.0f, id, false);
	shard->dropTime = time;

	// taken before the rigid body links the clip model at its own (still default) place
	const kuVec3 origin = clipModel->GetOrigin();
	const kuMat3 axis = clipModel->GetAxis();
	const kuVec3 d = origin - point;
	kuVec3 dn = d;
	const float dist = dn.Normalize();
	const float f = SpinFactor(dist, parms.maxShatterRadius, parms.minShatterRadius);

	kuPhysics_RigidBody& body = *shard->physicsObj;
	body.SetSelf(parms.owner);
	body.SetClipModel(clipModel, parms.density);
	body.SetMass(parms.shardMass);
	body.SetOrigin(origin);
	body.SetAxis(axis);
	body.SetBouncyness(parms.bouncyness);
	body.SetFriction(0.6f, 0.6f, parms.friction);
	body.SetGravity(parms.gravity);
	body.SetContents(FALLING_CONTENTS);
	body.SetClipMask(FALLING_CLIPMASK);
	body.ApplyImpulse(0, origin, dir * (impulse * parms.linearVelocityScale));
	body.SetAngularVelocity(dir.Cross(dn) * (parms.angularVelocityScale * f));
	// the rigid body numbered the clip model as its own body 0; traces still name the shard
	clipModel->SetId(id);
}

int kuGlassFracture::DropFloatingIslands(const kuVec3& point, const kuVec3& impulse, int time,
                                         const shatterParms_s& parms) {
	kuVec3 dir = impulse;
	dir.Normalize();
	for (shard_s* shard : shards) {
		shard->islandId = 0;
	}
	kuList<shard_s*> queue;
	queue.SetNum(shards.Num());
	int island = 0;
	int dropped = 0;
	for (shard_s* start : shards) {
		if (start->dropTime != -1 || start->islandId != 0) {
			continue;
		}
		island++;
		start->islandId = island;
		int numQueued = 0;
		queue[numQueued++] = start;
		bool touches = start->onBorder;
		for (int i = 0; i < numQueued; i++) {
			for (shard_s* n : queue[i]->neighbours) {
				if (n->dropTime == -1 && n->islandId == 0) {
					n->islandId = island;
					queue[numQueued++] = n;
					touches |= n->onBorder;
				}
			}
		}
		if (!touches) {
			for (int i = 0; i < numQueued; i++) {
				DropShard(queue[i], point, dir, 0.0f, time, parms);
			}
			dropped += numQueued;
		}
	}
	return dropped;
}

bool kuGlassFracture::RemoveFallenShards(int time) {
	bool falling = false;
	for (int i = 0; i < shards.Num();) {
		const shard_s* shard = shards[i];
		if (shard->dropTime == -1) {
			i++;
			continue;
		}
		if (time - shard->dropTime > SHARD_LIFETIME) {
			RemoveShard(i);
			continue;
		}
		falling = true;
		i++;
	}
	return falling;
}

bool kuGlassFracture::EvaluateFalling(int timeStep, int endTime) {
	bool atRest = true;
	for (shard_s* shard : shards) {
		if (shard->dropTime == -1) {
			continue;
		}
		shard->physicsObj->Evaluate(timeStep, endTime);
		atRest &= shard->physicsObj->IsAtRest();
	}
	return atRest;
}

kuBounds kuGlassFracture::ShardBounds() const {
	kuBounds bounds;
	bounds.Clear();
	for (const shard_s* shard : shards) {
		bounds.AddBounds(shard->clipModel->GetAbsBounds());
	}
	return bounds;
}

// ---- the glass entity ---------------------------------------------------------------

namespace {

const int SHARD_CONTENTS_BROKEN = 0x1800;  // the render-model bit and "trigger"
// Bytes a saved event takes: its type and two vectors.
const int SAVED_EVENT_BYTES = 4 + 2 * 12;
// A stored shatter always dropped a shard or broke the pane, so every kept event did something.
const int MAX_STORED_EVENTS = kuGlassFracture::MAX_DECALS + kuGlassFracture::MAX_SHARDS + 1;

bool IsFiniteVec3(const kuVec3& v) {
	return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// An event's time on a client's own clock: events are timed by the host's clock, while a client's game time
// counts from its own map load. The event's age by the host's clock is taken back from the client's time, so that
// events replayed to a client joining late are old there too. One younger than a second (what a snapshot's interval
// and the network's delay make it) happens now, as the entity base reckons sounds stale; an age past a day does
// what a day does, and keeps the shards' time differences within range.
int ClientEventTime(int hostTime) {
	const long long fresh = 1000, maxAge = 24LL * 3600 * 1000;
	const long long age = static_cast<long long>(gameLocal.GetServerGameTimeMs()) - hostTime;
	return age < fresh ? gameLocal.time : static_cast<int>(gameLocal.time - std::min(age, maxAge));
}

}  // namespace

CLASS_DECLARATION(kuEntity, kuBrittleFracture)
EVENT(EV_Activate, kuBrittleFracture::Event_Activate)
EVENT(EV_Touch, kuBrittleFracture::Event_Touch)
END_CLASS

kuBrittleFracture::kuBrittleFracture()
    : material(nullptr),
      decalMaterial(nullptr),
      keys(),
      sourceModel(nullptr),
      scratchSurface(false),
      fracture(physicsObj),
      disableFracture(false),
      lastModelUpdateTime(-1),
      modelChanged(false) {
	storedEvents.SetGranularity(16);
	bounds.Clear();
	flags.networkSync = true;
}

kuBrittleFracture::~kuBrittleFracture() {
	FreeModelDef();
	if (renderEntity.hModel != nullptr && renderEntity.hModel != sourceModel && renderModelManager != nullptr) {
		renderModelManager->FreeModel(renderEntity.hModel);
	}
	renderEntity.hModel = nullptr;
	// the entity base still reaches its physics while it is destroyed, after the members are gone
	SetPhysics(nullptr);
}

void kuBrittleFracture::Spawn() {
	keys.Read(spawnArgs);
	decalMaterial = declManager->FindMaterial(keys.decalMaterial.c_str());
	disableFracture = keys.disableFracture;
	health = keys.health;
	flags.takeDamage = true;
	spawnArgs.SetInt("bleed", 1);

	sourceModel = renderEntity.hModel;
	FractureSourceModel();
	SetupRenderEntity();
}

void kuBrittleFracture::FractureSourceModel() {
	scratchSurface = false;
	if (sourceModel == nullptr) {
		return;
	}
	for (int i = 0; i < sourceModel->NumSurfaces(); i++) {
		const kuMaterial* shader = sourceModel->Surface(i)->shader;
		if (shader != nullptr && kuStr::Cmp(shader->GetName(), SCRATCH_MATERIAL) == 0) {
			scratchSurface = true;
			break;
		}
	}
	if (sourceModel->NumSurfaces() < 1) {
		return;
	}
	const modelSurface_t* surf = sourceModel->Surface(0);
	material = surf->shader;
	physicsObj.SetSelf(this);
	const srfTriangles_t* tri = surf->geometry;
	if (tri != nullptr && tri->verts != nullptr && tri->numVerts > 0) {
		kuList<kuVec5> verts;
		verts.SetNum(tri->numVerts);
		for (int i = 0; i < tri->numVerts; i++) {
			const kuDrawVert& v = tri->verts[i];
			verts[i] = kuVec5(v.xyz.x, v.xyz.y, v.xyz.z, v.GetTexCoordS(), v.GetTexCoordT());
		}
		kuList<int> indexes;
		indexes.SetNum(tri->indexes != nullptr ? tri->numIndexes : 0);
		for (int i = 0; i < indexes.Num(); i++) {
			indexes[i] = tri->indexes[i];
		}
		fracture.SetMaxShardArea(keys.maxShardArea);
		fracture.SetScratchSurface(scratchSurface);
		const glassPane_s pane = {verts.Ptr(), verts.Num(), indexes.Ptr(), indexes.Num()};
		fracture.CreateFractures(pane, entityNumber, GetPhysics()->GetOrigin(), GetPhysics()->GetAxis());
	}
	physicsObj.SetContents(material != nullptr ? material->GetContentFlags() : 0);
	SetPhysics(&physicsObj);
	fracture.FindNeighbours();
}

void kuBrittleFracture::SetupRenderEntity() {
	kuRenderModel* snapshot = renderModelManager != nullptr ? renderModelManager->AllocModel() : nullptr;
	if (snapshot != nullptr) {
		snapshot->InitEmpty(kuGlassFracture::SNAPSHOT_MODEL_NAME);
	}
	renderEntity.hModel = snapshot;
	renderEntity.updateCallback = ModelCallback;
	renderEntity.noShadowCasting = true;
	renderEntity.noSelfShadowing = true;
	renderEntity.skipDynamicInteractions = false;
}

kuGlassFracture::shatterParms_s kuBrittleFracture::ShatterParms() {
	return {keys.maxShatterRadius,
	        keys.minShatterRadius,
	        keys.linearVelocityScale,
	        keys.angularVelocityScale,
	        keys.shardMass,
	        keys.density,
	        keys.friction,
	        keys.bouncyness,
	        gameLocal.GetGravity(),
	        this};
}

void kuBrittleFracture::SendEvent(int eventType, const kuVec3& point, const kuVec3& vector) const {
	if (!common->IsServer()) {
		return;
	}
	byte buffer[128];
	kuBitMsg msg;
	msg.InitWrite(buffer, sizeof(buffer));
	WriteEventPayload(msg, point, vector);
	ServerSendEvent(eventType, &msg, true, -1);
}

void kuBrittleFracture::WriteEventPayload(kuBitMsg& msg, const kuVec3& point, const kuVec3& vector) {
	const float values[6] = {point.x, point.y, point.z, vector.x, vector.y, vector.z};
	for (float v : values) {
		msg.WriteFloat(v);
	}
}

// ---- decals and the model -----------------------------------------------------------

void kuBrittleFracture::ProjectDecal(const kuVec3& point, const kuVec3& dir, int time, const char* damageDefName) {
	// a full pane neither stores, sends nor draws more, alike on every peer
	if (fracture.CanTakeDecal()) {
		SendEvent(EVENT_PROJECT_DECAL, point, dir);
		storedEvents.Append({EVENT_PROJECT_DECAL, point, dir});
	}
	if (time >= gameLocal.time) {
		const kuSoundShader* shader = nullptr;
		if (damageDefName != nullptr) {
			if (const kuDict* def = gameLocal.FindEntityDefDict(damageDefName, false)) {
				const char* snd = def->GetString("snd_shatter");
				if (snd[0] != '\0') {
					shader = declManager->FindSound(snd);
				}
			}
		}
		if (shader != nullptr) {
			StartSoundShader(shader, 0, 0, false, nullptr);
		} else {
			StartSound("snd_bullethole", 0, 0, false, nullptr);
		}
	}
	if (fracture.ProjectDecal(point, dir, keys.decalSize, gameLocal.random.RandomFloat())) {
		BecomeActive(TF_VISUALS);
	}
}

void kuBrittleFracture::AddDamageEffect(const trace_s& collision, const kuVec3&, const char* damageDefName) {
	if (!disableFracture) {
		ProjectDecal(collision.contact.point, collision.contact.normal, gameLocal.time, damageDefName);
	}
}

void kuBrittleFracture::Present() {
	if ((thinkFlags & TF_VISUALS) == 0) {
		return;
	}
	BecomeInactive(TF_VISUALS);
	renderEntity.bounds = bounds;
	renderEntity.origin.Zero();
	renderEntity.axis.Identity();
	renderEntity.alwaysUpdate = 1;
	if (gameLocal.gameRenderWorld != nullptr) {
		if (modelDefHandle == -1) {
			modelDefHandle = gameLocal.gameRenderWorld->AddEntityDef(&renderEntity);
		} else {
			gameLocal.gameRenderWorld->UpdateEntityDef(modelDefHandle, &renderEntity);
		}
	}
	modelChanged = true;
}

bool kuBrittleFracture::ModelCallback(renderEntity_s* renderEntity, const renderView_s* view) {
	const int num = renderEntity->entityNumber;
	kuEntity* ent = num >= 0 && num < MAX_GENTITIES ? gameLocal.entities[num] : nullptr;
	if (ent == nullptr || !ent->IsType(kuBrittleFracture::Type)) {
		gameLocal.Error("kuBrittleFracture::ModelCallback: callback with NULL game entity");
	}
	return static_cast<const kuBrittleFracture*>(ent)->UpdateRenderEntity(renderEntity, view);
}

bool kuBrittleFracture::UpdateRenderEntity(renderEntity_s* re, const renderView_s* view) const {
	if (view == nullptr || lastModelUpdateTime == gameLocal.time || !modelChanged || re->hModel == nullptr) {
		return false;
	}
	lastModelUpdateTime = gameLocal.time;
	modelChanged = false;
	kuGlassFracture::modelParms_s parms = {material,
	                                       material != nullptr && material->ShouldCreateBackSides(),
	                                       decalMaterial,
	                                       decalMaterial != nullptr && decalMaterial->ShouldCreateBackSides(),
	                                       {re->materialParms[0], re->materialParms[1], re->materialParms[2]},
	                                       gameLocal.time};
	fracture.BuildModel(*re->hModel, parms);
	return true;
}

// ---- breaking and shattering --------------------------------------------------------

void kuBrittleFracture::Break() {
	flags.takeDamage = false;
	physicsObj.SetContents(SHARD_CONTENTS_BROKEN);
}

void kuBrittleFracture::Killed(kuEntity*, kuEntity*, int, const kuVec3&, int) {
	if (disableFracture) {
		return;
	}
	ActivateTargets(this);
	Break();
}

void kuBrittleFracture::Shatter(const kuVec3& point, const kuVec3& impulse, int time) {
	const bool wasWhole = flags.takeDamage;
	if (time >= gameLocal.time - (kuGlassFracture::SHARD_LIFETIME - 1)) {
		StartSound("snd_shatter", 0, 0, false, nullptr);
	}
	if (wasWhole) {
		Break();
	}
	if (keys.shatterFx.Length() > 0) {
		const kuMat3 axis = GetPhysics()->GetAxis(0);
		kuEntityFx::StartFx(keys.shatterFx.c_str(), &point, &axis, this, true);
	}
	const int dropped = fracture.Shatter(point, impulse, time, ShatterParms());
	if (dropped > 0) {
		BecomeActive(TF_PHYSICS);
	}
	// a shatter that changed nothing need not be replayed: kept events stay bounded by the shards
	if (dropped > 0 || wasWhole) {
		SendEvent(EVENT_SHATTER, point, impulse);
		storedEvents.Append({EVENT_SHATTER, point, impulse});
	}
}

void kuBrittleFracture::ApplyImpulse(kuEntity*, int id, const kuVec3& point, const kuVec3& impulse) {
	shard_s* shard = fracture.GetShard(id);
	if (shard == nullptr) {
		return;
	}
	if (shard->dropTime != -1) {
		shard->physicsObj->ApplyImpulse(0, point, impulse);
	} else if (health <= 0 && !disableFracture) {
		Shatter(point, impulse, gameLocal.time);
	}
}

void kuBrittleFracture::AddForce(kuEntity*, int id, const kuVec3& point, const kuVec3& force) {
	shard_s* shard = fracture.GetShard(id);
	if (shard == nullptr) {
		return;
	}
	if (shard->dropTime != -1) {
		shard->physicsObj->AddForce(0, point, force);
	} else if (health <= 0 && !disableFracture) {
		Shatter(point, force, gameLocal.time);
	}
}

void kuBrittleFracture::Event_Activate(kuEntity*) {
	disableFracture = false;
	if (health <= 0) {
		Break();
	}
}

void kuBrittleFracture::Event_Touch(kuEntity* other, trace_s* trace) {
	if (common->IsClient() || !IsBroken() || other == nullptr || trace == nullptr) {
		return;
	}
	const shard_s* shard = fracture.GetShard(trace->contact.clipModelId);
	if (shard == nullptr) {
		return;
	}
	kuPhysics* phys = other->GetPhysics();
	const kuVec3 momentum = phys->GetLinearVelocity(0) * phys->GetMass();
	Shatter(shard->clipModel->GetOrigin(), momentum, gameLocal.time);
}

void kuBrittleFracture::Think() {
	const bool falling = fracture.RemoveFallenShards(gameLocal.time);
	if (fracture.NumShards() == 0) {
		PostEventMS(&EV_Remove, 0);
		return;
	}
	bool recompute = false;
	if ((thinkFlags & TF_PHYSICS) != 0) {
		if (fracture.EvaluateFalling(gameLocal.time - gameLocal.previousTime, gameLocal.time)) {
			BecomeInactive(TF_PHYSICS);
		} else {
			BecomeActive(TF_PHYSICS);
			recompute = true;
		}
	}
	if (recompute || bounds[0].x > bounds[1].x) {
		bounds = fracture.ShardBounds();
	}
	if (falling) {
		BecomeActive(TF_THINK | TF_VISUALS);
	} else {
		BecomeInactive(TF_THINK);
	}
	RunPhysics();
	Present();
}

void kuBrittleFracture::ClientThink(const int, const float, const bool) {
	if (gameLocal.newFrame) {
		Think();
	}
}

void kuBrittleFracture::ClientPredictionThink() {
	if (gameLocal.newFrame) {
		Think();
	}
}

bool kuBrittleFracture::ClientReceiveEvent(int event, int time, const kuBitMsg& msg) {
	if (event != EVENT_PROJECT_DECAL && event != EVENT_SHATTER) {
		return kuEntity::ClientReceiveEvent(event, time, msg);
	}
	// the interface hands messages over as const, yet reading moves the read position
	kuBitMsg& in = const_cast<kuBitMsg&>(msg);
	if (in.GetRemainingReadBits() < EVENT_PAYLOAD_BITS) {
		gameLocal.Warning("kuBrittleFracture: event %d for '%s' is too short; dropped", event, name.c_str());
		return true;
	}
	float values[6];
	for (float& v : values) {
		v = in.ReadFloat();
	}
	const kuVec3 point(values[0], values[1], values[2]);
	const kuVec3 vector(values[3], values[4], values[5]);
	if (!IsFiniteVec3(point) || !IsFiniteVec3(vector)) {
		gameLocal.Warning("kuBrittleFracture: event %d for '%s' carries a value that is no finite number; dropped",
		                  event, name.c_str());
		return true;
	}
	const int localTime = ClientEventTime(time);
	if (event == EVENT_PROJECT_DECAL) {
		ProjectDecal(point, vector, localTime, nullptr);
	} else {
		Shatter(point, vector, localTime);
	}
	return true;
}

// ---- save games ---------------------------------------------------------------------

void kuBrittleFracture::Save(kuSaveGame* savefile) const {
	savefile->WriteInt(health);
	const uint16_t packed = kuPackEntityFlags(flags);
	const unsigned char flagBytes[2] = {static_cast<unsigned char>(packed & 0xff),
	                                    static_cast<unsigned char>(packed >> 8)};
	savefile->Write(flagBytes, sizeof(flagBytes));
	savefile->WriteMaterial(material);
	savefile->WriteMaterial(decalMaterial);
	savefile->WriteFloat(keys.decalSize);
	savefile->WriteFloat(keys.maxShardArea);
	savefile->WriteFloat(keys.maxShatterRadius);
	savefile->WriteFloat(keys.minShatterRadius);
	savefile->WriteFloat(keys.linearVelocityScale);
	savefile->WriteFloat(keys.angularVelocityScale);
	savefile->WriteFloat(keys.shardMass);
	savefile->WriteFloat(keys.density);
	savefile->WriteFloat(keys.friction);
	savefile->WriteFloat(keys.bouncyness);
	savefile->WriteString(keys.shatterFx.c_str());
	savefile->WriteBounds(bounds);
	savefile->WriteBool(disableFracture);
	savefile->WriteInt(lastModelUpdateTime);
	savefile->WriteBool(modelChanged);
	savefile->WriteModel(sourceModel);
	savefile->WriteInt(storedEvents.Num());
	for (const glassEvent_s& ev : storedEvents) {
		savefile->WriteInt(ev.eventType);
		savefile->WriteVec3(ev.point);
		savefile->WriteVec3(ev.vector);
	}
	savefile->WriteBool(scratchSurface);
}

void kuBrittleFracture::Restore(kuRestoreGame* savefile) {
	savefile->ReadInt(health);
	unsigned char flagBytes[2] = {};
	savefile->Read(flagBytes, sizeof(flagBytes));
	flags = kuUnpackEntityFlags(static_cast<uint16_t>(flagBytes[0] | (flagBytes[1] << 8)));
	savefile->ReadMaterial(material);
	savefile->ReadMaterial(decalMaterial);
	float* const floats[] = {&keys.decalSize,
	                         &keys.maxShardArea,
	                         &keys.maxShatterRadius,
	                         &keys.minShatterRadius,
	                         &keys.linearVelocityScale,
	                         &keys.angularVelocityScale,
	                         &keys.shardMass,
	                         &keys.density,
	                         &keys.friction,
	                         &keys.bouncyness};
	for (float* f : floats) {
		savefile->ReadFloat(*f);
		if (!std::isfinite(*f)) {
			savefile->Error("kuBrittleFracture: a saved parameter of '%s' is not a finite number", name.c_str());
		}
	}
	// kept within the ranges spawn keeps them in: a smaller shard area alone would cut a pane into thousands
	struct {
		float value, lo, hi;
	} const ranges[] = {{keys.maxShardArea, 100.0f, 10000.0f},
	                    {keys.shardMass, 0.001f, 1000.0f},
	                    {keys.density, 0.001f, 1000.0f},
	                    {keys.friction, 0.0f, 1.0f},
	                    {keys.bouncyness, 0.0f, 1.0f}};
	for (const auto& r : ranges) {
		if (r.value < r.lo || r.value > r.hi) {
			savefile->Error("kuBrittleFracture: a saved parameter of '%s' is out of its range", name.c_str());
		}
	}
	savefile->ReadString(keys.shatterFx);
	savefile->ReadBounds(bounds);
	savefile->ReadBool(disableFracture);
	savefile->ReadInt(lastModelUpdateTime);
	savefile->ReadBool(modelChanged);
	savefile->ReadModel(sourceModel);

	// the shards are rebuilt as at spawn, the scratch flag taken from the model as spawn takes it
	flags.takeDamage = true;
	FractureSourceModel();

	const int count = savefile->ReadCount(MAX_STORED_EVENTS, SAVED_EVENT_BYTES, "glass events");
	kuList<glassEvent_s> events;
	events.SetNum(count);
	for (glassEvent_s& ev : events) {
		savefile->ReadInt(ev.eventType);
		savefile->ReadVec3(ev.point);
		savefile->ReadVec3(ev.vector);
		if (!IsFiniteVec3(ev.point) || !IsFiniteVec3(ev.vector)) {
			savefile->Error("kuBrittleFracture: a saved event of '%s' is not a finite number", name.c_str());
		}
		if (ev.eventType != EVENT_PROJECT_DECAL && ev.eventType != EVENT_SHATTER) {
			savefile->Error("kuBrittleFracture: a saved event of '%s' has no known type (%d)", name.c_str(),
			                ev.eventType);
		}
	}
	// replayed quietly: drawn into the past, so no sound plays and the dropped shards are gone at once
	storedEvents.Clear();
	const int past = gameLocal.time - kuGlassFracture::SHARD_LIFETIME;
	for (const glassEvent_s& ev : events) {
		if (ev.eventType == EVENT_PROJECT_DECAL) {
			ReplayDecal(ev.point, ev.vector);
		} else {
			ReplayShatter(ev.point, ev.vector, past);
		}
	}
	if (count > 0) {
		for (int i = fracture.NumShards() - 1; i >= 0; i--) {
			if (fracture.GetShard(i)->dropTime != -1) {
				fracture.RemoveShard(i);
			}
		}
	}
	SetupRenderEntity();
	bool savedScratch = false;
	savefile->ReadBool(savedScratch);
}

void kuBrittleFracture::ReplayDecal(const kuVec3& point, const kuVec3& dir) {
	if (fracture.CanTakeDecal()) {
		storedEvents.Append({EVENT_PROJECT_DECAL, point, dir});
	}
	fracture.ProjectDecal(point, dir, keys.decalSize, gameLocal.random.RandomFloat());
	BecomeActive(TF_VISUALS);
}

void kuBrittleFracture::ReplayShatter(const kuVec3& point, const kuVec3& impulse, int time) {
	const bool wasWhole = flags.takeDamage;
	if (wasWhole) {
		Break();
	}
	const int dropped = fracture.Shatter(point, impulse, time, ShatterParms());
	if (dropped > 0 || wasWhole) {
		storedEvents.Append({EVENT_SHATTER, point, impulse});
	}
}
