// Debug drawing of collision models into the render world and the timing
// harness that runs many translations and rotations of a box from a point.

#include <cstdio>
#include <cstring>

#include "cm/CollisionModel_local.h"
#include "framework/Common.h"
#include "kulib/CVar.h"
#include "kulib/Heap.h"
#include "kulib/Lib.h"
#include "kulib/Timer.h"
#include "kulib/math/Angles.h"
#include "renderer/materials/Material.h"
#include "renderer/world/RenderWorld.h"

namespace {

// Parsed from cm_drawColor in DrawModel when that variable has changed; all zero until then.
kuVec4 cm_color(0, 0, 0, 0);

// The harness's timing, kept between calls until cm_testReset.
int total_translation = 0, min_translation = 999999, max_translation = -999999, num_translation = 0;
// The extremes are the wrong way round so that the first run replaces both. The reset in
// DebugOutput has to put back the same values.
int total_rotation = 0, min_rotation = 999999, max_rotation = -999999, num_rotation = 0;

const kuVec4 cmGreen(0, 1, 0, 1), cmBlue(0, 0, 1, 1), cmMagenta(1, 0, 1, 1), cmCyan(0, 1, 1, 1);

bool IsIdentity(const kuMat3& m) {
	return m.Compare(mat3_identity);
}

// Rotation comes before the move, the reverse of what TransformedPointContents undoes.
kuVec3 ToWorld(const kuVec3& p, const kuVec3& origin, const kuMat3& axis, bool rotated) {
	return (rotated ? CM_Rotate(p, axis) : p) + origin;
}

// The harness's numbers: the same sequence on every call.
struct testRandom_t {
	unsigned int seed = 0;
	// The low 15 bits give a value from 0 up to but not including 1. Seed 0 becomes 1 and gives
	// 1/32768; the next seed is 69070, whose low bits, 3534, give about 0.108. The unsigned seed
	// wraps on overflow, which is part of the sequence.
	float Value() {
		seed = seed * 69069 + 1;
		return static_cast<float>(seed & 0x7fff) / 32768.0f;
	}
	float Symmetric() { return 2.0f * (Value() - 0.5f); }
	// The order in which arguments are evaluated is left open by the language, so x and y are
	// drawn beforehand. With a single call left in the list, the numbers land on the same axes
	// with any compiler.
	kuVec3 Vec() {
		const float x = Symmetric();
		const float y = Symmetric();
		return kuVec3(x, y, Symmetric());
	}
};

// The run is counted before the division, so the average never divides by 0: runs of 10 and 14
// milliseconds give 12.0. From 10000 runs on, the number is cut to thousands, and 12500 shows as
// 12K.
void PrintTiming(const char* what, int runs, int ms, int& total, int& minimum, int& maximum, int& count) {
	total += ms;
	count++;
	minimum = ms < minimum ? ms : minimum;
	maximum = ms > maximum ? ms : maximum;
	char number[32];
	if (runs >= 10000) {
		kuStr::snPrintf(number, sizeof(number), "%3dK", runs / 1000);
	} else {
		kuStr::snPrintf(number, sizeof(number), "%4d", runs);
	}
	common->Printf("%s %s: %4d milliseconds, (min = %d, max = %d, av = %1.1f)\n", number, what, ms, minimum, maximum,
	               static_cast<float>(total) / count);
}

}  // namespace

// A negative number draws the edge from vertexNum[1] to vertexNum[0], the way the polygon that
// names it runs round.
void kuCollisionModelManagerLocal::DrawEdge(cm_model_s* model, int edgeNum, const kuVec3& origin, const kuMat3& axis) {
	kuRenderWorld* rw = common->RW();
	const bool rotated = !IsIdentity(axis);
	const cm_edge_s& edge = model->edges[edgeNum < 0 ? -edgeNum : edgeNum];
	const kuVec3 start = ToWorld(model->vertices[edge.vertexNum[edgeNum < 0 ? 1 : 0]].pos, origin, axis, rotated);
	const kuVec3 end = ToWorld(model->vertices[edge.vertexNum[edgeNum < 0 ? 0 : 1]].pos, origin, axis, rotated);
	if (edge.internal) {
		if (cm_drawInternal.GetBool()) {
			rw->DebugArrow(cmGreen, start, end, 1);
		}
	} else {
		rw->DebugArrow(edge.numUsers > 2 ? cmBlue : cm_color, start, end, 1);
	}
	// Reached for an internal edge too, even when cm_drawInternal has kept the edge itself from
	// being drawn.
	if (cm_drawNormals.GetBool()) {
		const kuVec3 mid = (start + end) * 0.5f;
		const kuVec3 normal = rotated ? CM_Rotate(edge.normal, axis) : edge.normal;
		rw->DebugArrow(cmCyan, mid, mid + 5.0f * normal, 1);
	}
}

// viewOrigin must be in the model's space, like the vertices it is compared with; DrawModel
// converts it. Origin and axis serve to place what is drawn.
void kuCollisionModelManagerLocal::DrawPolygon(cm_model_s* model, cm_polygon_s* p, const kuVec3& origin,
                                               const kuMat3& axis, const kuVec3& viewOrigin) {
	kuRenderWorld* rw = common->RW();
	auto startVertex = [&](int edgeNum) -> const kuVec3& {
		const cm_edge_s& e = model->edges[edgeNum < 0 ? -edgeNum : edgeNum];
		return model->vertices[e.vertexNum[edgeNum < 0 ? 1 : 0]].pos;
	};
	if (cm_backFaceCull.GetBool()) {
		const int first = p->edges[0];
		const kuVec3& v = model->vertices[model->edges[first < 0 ? -first : first].vertexNum[0]].pos;
		// Positive when the eye is behind the polygon. For normal 0 0 1 at height 0, an eye at
		// height -10 gives 10 and the polygon is culled; an eye at 10 gives -10 and it is drawn.
		if ((v - viewOrigin) * p->plane.Normal() > 0.0f) {
			return;
		}
	}
	const bool rotated = !IsIdentity(axis);
	if (cm_drawNormals.GetBool()) {
		kuVec3 centre(0, 0, 0);
		for (int i = 0; i < p->numEdges; i++) {
			centre += startVertex(p->edges[i]);
		}
		centre *= 1.0f / static_cast<float>(p->numEdges);
		centre = ToWorld(centre, origin, axis, rotated);
		const kuVec3 normal = rotated ? CM_Rotate(p->plane.Normal(), axis) : p->plane.Normal();
		rw->DebugArrow(cmMagenta, centre, centre + 5.0f * normal, 1);
	}
	if (cm_drawFilled.GetBool()) {
		kuFixedWinding winding;
		// A polygon with more edges than a winding has room for loses the corners of its first
		// edges, as the loop runs from the last one back.
		for (int i = p->numEdges - 1; i >= 0 && winding.GetNumPoints() < MAX_POINTS_ON_WINDING; i--) {
			winding.AddPoint(CM_Rotate(startVertex(p->edges[i]), axis) + origin);
		}
		rw->DebugPolygon(cm_color, winding);
		return;
	}
	for (int i = 0; i < p->numEdges; i++) {
		const int edgeNum = p->edges[i];
		cm_edge_s& e = model->edges[edgeNum < 0 ? -edgeNum : edgeNum];
		// Neighbouring polygons share edges; the first one to reach an edge draws it, in its own
		// direction.
		if (e.checkcount == checkCount) {
			continue;
		}
		e.checkcount = checkCount;
		DrawEdge(model, edgeNum, origin, axis);
	}
}

// Goes down one child in the loop and recurses into the other just where both may be in reach. A
// radius of 0 means no limit.
void kuCollisionModelManagerLocal::DrawNodePolygons(cm_model_s* model, cm_node_s* node, const kuVec3& origin,
                                                    const kuMat3& axis, const kuVec3& viewOrigin, const float radius) {
	// Index 0 and an index out of range both give -1, which has all bits set, so then the mask
	// drops just polygons with contents 0.
	const int mask = CM_ContentsFlagByIndex(cm_drawMask.GetInteger());
	while (node != nullptr) {
		for (cm_polygonRef_s* pref = node->polygons; pref != nullptr; pref = pref->next) {
			cm_polygon_s* p = pref->polygon;
			if (p == nullptr) {
				continue;
			}
			if (radius != 0.0f) {
				bool near = true;
				for (int i = 0; i < 3 && near; i++) {
					near = p->bounds[0][i] <= viewOrigin[i] + radius && p->bounds[1][i] >= viewOrigin[i] - radius;
				}
				if (!near) {
					continue;
				}
			}
			if (p->checkcount == checkCount || !(p->contents & mask)) {
				continue;
			}
			DrawPolygon(model, p, origin, axis, viewOrigin);
			// Marked even when DrawPolygon culled it, so references from other nodes do not try it
			// again.
			p->checkcount = checkCount;
		}
		if (node->axis == -1) {
			return;
		}
		// With the split at 100 and a radius of 50, an eye at 160 needs children[0] alone, while
		// one at 120 needs both sides.
		if (radius != 0.0f && viewOrigin[node->axis] > node->dist + radius) {
			node = node->children[0];
		} else if (radius != 0.0f && viewOrigin[node->axis] < node->dist - radius) {
			node = node->children[1];
		} else {
			DrawNodePolygons(model, node->children[1], origin, axis, viewOrigin, radius);
			node = node->children[0];
		}
	}
}

void kuCollisionModelManagerLocal::DrawModel(int handle, const kuVec3& modelOrigin, const kuMat3& modelAxis,
                                             const kuVec3& viewOrigin, const float radius) {
	// the trace-model slot lies past the loaded models; the clip world draws its trace models through it
	const bool inRange = (handle >= 0 && handle < numModels) || handle == CM_TRACE_MODEL_HANDLE;
	if (!inRange || models == nullptr || models[handle] == nullptr || common->RW() == nullptr) {
		return;
	}
	if (cm_drawColor.IsModified()) {
		// A text with fewer than four numbers leaves the remaining components as they were.
		sscanf(cm_drawColor.GetString(), "%f %f %f %f", &cm_color.x, &cm_color.y, &cm_color.z, &cm_color.w);
		cm_drawColor.ClearModified();
	}
	cm_model_s* model = models[handle];
	const kuVec3 d = viewOrigin - modelOrigin;
	// The rows of modelAxis are the model's axes in the world, so a dot product with each one
	// undoes the rotation.
	const kuVec3 viewPos(d * modelAxis[0], d * modelAxis[1], d * modelAxis[2]);
	checkCount++;
	DrawNodePolygons(model, model->node, modelOrigin, modelAxis, viewPos, radius);
}

void kuCollisionModelManagerLocal::DebugOutput(const kuVec3& origin) {
	if (!cm_testCollision.GetBool()) {
		return;
	}
	const int times = cm_testTimes.GetInteger() > 0 ? cm_testTimes.GetInteger() : 0;
	// Room for one element is asked for even when no runs are wanted, so a null result can be
	// taken as lack of memory.
	kuVec3* testend =
	    static_cast<kuVec3*>(Mem_Alloc16(static_cast<uint64_t>(times > 0 ? times : 1) * sizeof(kuVec3), TAG_COLLISION));
	if (testend == nullptr) {
		Mem_OutOfMemory("collision test end points", times * sizeof(kuVec3));
	}
	struct freer_t {
		kuVec3* p;
		~freer_t() { Mem_Free16(p); }
	} freer{testend};

	if (cm_testReset.GetBool()) {
		total_translation = total_rotation = 0;
		num_translation = num_rotation = 0;
		min_translation = min_rotation = 999999;
		max_translation = max_rotation = -999999;
		cm_testReset.SetBool(false);
	}
	kuVec3 start;
	// Following the given origin also stores it, to two decimals, so that after switching
	// cm_testWalk off the test repeats from the last place.
	if (cm_testWalk.GetBool()) {
		start = origin;
		cm_testOrigin.SetString(va("%1.2f %1.2f %1.2f", start.x, start.y, start.z));
	} else {
		start.Zero();
		sscanf(cm_testOrigin.GetString(), "%f %f %f", &start.x, &start.y, &start.z);
	}
	kuBounds bounds;
	bounds.Zero();
	sscanf(cm_testBox.GetString(), "%f %f %f %f %f %f", &bounds[0].x, &bounds[0].y, &bounds[0].z, &bounds[1].x,
	       &bounds[1].y, &bounds[1].z);
	kuAngles angles(0, 0, 0);
	sscanf(cm_testBoxRotation.GetString(), "%f %f %f", &angles.pitch, &angles.yaw, &angles.roll);
	const kuMat3 boxAxis = angles.ToMat3();
	kuTraceModel itm;
	itm.InitBox();
	itm.SetupBox(bounds);

	testRandom_t random;
	// With cm_testRandomMany set all runs share one point, otherwise each has its own. The axes
	// are drawn separately, so the points fill a cube: a reach of 64 gives offsets from -64 up to
	// 64 on each axis.
	auto endPoints = [&](float reach) {
		if (cm_testRandomMany.GetBool()) {
			const kuVec3 end = start + reach * random.Vec();
			for (int i = 0; i < times; i++) {
				testend[i] = end;
			}
		} else {
			for (int i = 0; i < times; i++) {
				testend[i] = start + reach * random.Vec();
			}
		}
	};
	const int model = cm_testModel.GetInteger();
	// The points are made before the timer starts, so the time is that of the traces.
	endPoints(cm_testLength.GetFloat());
	kuTimer timer;
	timer.Start();
	for (int i = 0; i < times; i++) {
		trace_s trace;
		Translation(&trace, start, testend[i], &itm, boxAxis, CONTENTS_SOLID | CONTENTS_PLAYERCLIP, model, vec3_origin,
		            mat3_identity);
	}
	timer.Stop();
	PrintTiming("translations", times, static_cast<int>(timer.Milliseconds()), total_translation, min_translation,
	            max_translation, num_translation);

	// The array is used a second time, now for the centres the box turns about. The axis is drawn
	// once and shared by all rotations.
	endPoints(cm_testRadius.GetFloat());
	if (cm_testRotation.GetBool()) {
		kuVec3 axis = random.Vec();
		axis.Normalize();
		kuTimer rotationTimer;
		rotationTimer.Start();
		for (int i = 0; i < times; i++) {
			trace_s trace;
			Rotation(&trace, start, kuRotation(testend[i], axis, cm_testAngle.GetFloat()), &itm, boxAxis,
			         CONTENTS_SOLID | CONTENTS_PLAYERCLIP, model, vec3_origin, mat3_identity);
		}
		rotationTimer.Stop();
		PrintTiming("rotation", times, static_cast<int>(rotationTimer.Milliseconds()), total_rotation, min_rotation,
		            max_rotation, num_rotation);
	}
}
