#ifndef RENDERER_WORLD_TESTS_TESTWORLDS_H
#define RENDERER_WORLD_TESTS_TESTWORLDS_H

// Worlds built in code for the render world's tests and benchmarks: boxes of
// areas with square portals between them, their area tree, and views set up
// as the front end sets them up before it floods.

#include <cstring>
#include <vector>

#include "kulib/geometry/Winding.h"
#include "renderer/RenderLocal.h"
#include "renderer/RenderSystemLocal.h"
#include "renderer/world/RenderMemory.h"
#include "renderer/world/RenderWorldLocal.h"
#include "renderer/world/ViewMatrix.h"

// One portal: the square of half-size `half` around `center` in the plane x = center.x (axis 0) or
// y = center.y (axis 1). The side of area `front` faces towards smaller coordinates.
struct testPortal_t {
	int front;  // the area on the smaller side
	int back;
	int axis;
	kuVec3 center;
	float half;
};

inline kuWinding* TestPortalWinding(const testPortal_t& p, bool frontSide) {
	kuWinding* w = new kuWinding(4);
	const kuVec3& c = p.center;
	const float h = p.half;
	// seen from the front side, the points run so that the edge planes face out of the view volume
	kuVec3 pts[4];
	if (p.axis == 0) {
		pts[0] = kuVec3(c.x, c.y - h, c.z - h);
		pts[1] = kuVec3(c.x, c.y + h, c.z - h);
		pts[2] = kuVec3(c.x, c.y + h, c.z + h);
		pts[3] = kuVec3(c.x, c.y - h, c.z + h);
	} else {
		pts[0] = kuVec3(c.x + h, c.y, c.z - h);
		pts[1] = kuVec3(c.x - h, c.y, c.z - h);
		pts[2] = kuVec3(c.x - h, c.y, c.z + h);
		pts[3] = kuVec3(c.x + h, c.y, c.z + h);
	}
	w->SetNumPoints(4);
	for (int i = 0; i < 4; i++) {
		(*w)[i] = kuVec5(pts[frontSide ? i : 3 - i], kuVec2(0, 0));
	}
	return w;
}

// Hands areas, portals and nodes to the world, which owns them from then on.
inline void InstallTestWorld(kuRenderWorldLocal& world, int numAreas, const std::vector<testPortal_t>& portals,
                             const std::vector<areaNode_t>& nodes) {
	world.FreeWorld();
	world.numPortalAreas = numAreas;
	world.portalAreas = static_cast<portalArea_t*>(R_ClearedStaticAlloc(numAreas * (int)sizeof(portalArea_t)));
	world.numInterAreaPortals = (int)portals.size();
	world.interAreaPortals =
	    static_cast<interAreaPortal_t*>(R_ClearedStaticAlloc((int)portals.size() * (int)sizeof(interAreaPortal_t)));
	for (size_t i = 0; i < portals.size(); i++) {
		const testPortal_t& tp = portals[i];
		interAreaPortal_t* iap = &world.interAreaPortals[i];
		for (int side = 0; side < 2; side++) {
			portal_s* p = static_cast<portal_s*>(R_ClearedStaticAlloc(sizeof(portal_s)));
			const int own = side == 0 ? tp.front : tp.back;
			p->intoArea = side == 0 ? tp.back : tp.front;
			p->winding = TestPortalWinding(tp, side == 0);
			kuVec3 normal(0, 0, 0);
			normal[tp.axis] = side == 0 ? -1.0f : 1.0f;  // faces into its own area
			p->plane.SetNormal(normal);
			p->plane[3] = -(normal * tp.center);
			p->interAreaPortal = iap;
			// appended, so an area lists its portals in the order given
			portal_s** tail = &world.portalAreas[own].portals;
			while (*tail != nullptr) {
				tail = &(*tail)->next;
			}
			*tail = p;
			iap->portals[side] = p;
		}
	}
	world.numAreaNodes = (int)nodes.size();
	world.areaNodes = static_cast<areaNode_t*>(R_ClearedStaticAlloc((int)nodes.size() * (int)sizeof(areaNode_t)));
	memcpy(world.areaNodes, nodes.data(), nodes.size() * sizeof(areaNode_t));
	world.SetupAreaRefs();
}

inline areaNode_t TestNode(const kuPlane& plane, int front, int back, int common = AREANODE_MULTIPLE) {
	areaNode_t n;
	n.plane = plane;
	n.children[0] = front;
	n.children[1] = back;
	n.commonChildrenArea = common;
	return n;
}

inline int AreaLeaf(int area) {
	return -1 - area;
}

// Rooms 0 .. n-1 along x, room i spanning x = i * width .. (i + 1) * width, open (no solid) in y and z
// and solid beyond both ends. A portal of half-size `half` on the axis between neighbours. With `linear` the
// tree is a chain of nodes (as deep as the rooms are many), else balanced. With `growth` each portal is
// larger by that fraction of its distance from x = 0, so that far portals keep their size on screen.
inline void BuildRoomRow(kuRenderWorldLocal& world, int n, float width = 100.0f, float half = 40.0f,
                         bool linear = false, float growth = 0.0f) {
	std::vector<testPortal_t> portals;
	for (int i = 0; i + 1 < n; i++) {
		const float x = (i + 1) * width;
		portals.push_back({i, i + 1, 0, kuVec3(x, 0, 0), half + growth * x});
	}
	std::vector<areaNode_t> nodes;
	// node 0: x > 0, else solid; node 1: x < n * width, else solid; then the splits
	nodes.push_back(TestNode(kuPlane(1, 0, 0, 0), 1, 0));
	nodes.push_back(TestNode(kuPlane(-1, 0, 0, n * width), 2, 0));
	if (linear) {
		// node 2 + i splits off room i: front (x > (i + 1) * width) goes on
		for (int i = 0; i < n - 1; i++) {
			const int front = i + 1 < n - 1 ? (int)nodes.size() + 1 : AreaLeaf(n - 1);
			nodes.push_back(TestNode(kuPlane(1, 0, 0, -(i + 1) * width), front, AreaLeaf(i)));
		}
		if (n == 1) {
			nodes[1].children[0] = AreaLeaf(0);
		}
	} else {
		struct builder_t {
			std::vector<areaNode_t>& nodes;
			float width;
			int Build(int lo, int hi) {
				if (lo == hi) {
					return AreaLeaf(lo);
				}
				const int mid = (lo + hi) / 2;
				const int index = (int)nodes.size();
				nodes.push_back(TestNode(kuPlane(1, 0, 0, -(mid + 1) * width), 0, 0));
				const int front = Build(mid + 1, hi);
				const int back = Build(lo, mid);
				nodes[index].children[0] = front;
				nodes[index].children[1] = back;
				return index;
			}
		} builder{nodes, width};
		const int top = builder.Build(0, n - 1);
		nodes[1].children[0] = top;
	}
	InstallTestWorld(world, n, portals, nodes);
}

// Four rooms around the origin joined in a loop: 0 (x < 0, y < 0), 1 (x > 0, y < 0), 2 (x > 0, y > 0),
// 3 (x < 0, y > 0). Portals 1: 0-1 on x = 0, 2: 1-2 on y = 0, 3: 3-2 on x = 0, 4: 0-3 on y = 0.
inline void BuildLoop(kuRenderWorldLocal& world, float half = 40.0f) {
	std::vector<testPortal_t> portals = {
	    {0, 1, 0, kuVec3(0, -50, 0), half},
	    {1, 2, 1, kuVec3(50, 0, 0), half},
	    {3, 2, 0, kuVec3(0, 50, 0), half},
	    {0, 3, 1, kuVec3(-50, 0, 0), half},
	};
	std::vector<areaNode_t> nodes = {
	    TestNode(kuPlane(1, 0, 0, 0), 1, 2),
	    TestNode(kuPlane(0, 1, 0, 0), AreaLeaf(2), AreaLeaf(1)),
	    TestNode(kuPlane(0, 1, 0, 0), AreaLeaf(3), AreaLeaf(0)),
	};
	InstallTestWorld(world, 4, portals, nodes);
}

// A view of the world in frame memory, with its matrices and frustum planes as the front end makes them
// before it floods, made the current view.
inline viewDef_t* TestView(kuRenderWorldLocal* world, const kuVec3& origin, const kuMat3& axis, float fov = 90.0f,
                           int width = 640, int height = 480) {
	viewDef_t* view = static_cast<viewDef_t*>(R_ClearedFrameAlloc(sizeof(viewDef_t), FRAME_KIND_VIEW_DEF));
	view->viewParms.viewOrigin = origin;
	view->viewParms.viewAxis = axis;
	view->viewParms.fovX = view->viewParms.fovY = fov;
	view->viewportRect.x1 = view->viewportRect.y1 = 0;
	view->viewportRect.x2 = (short)(width - 1);
	view->viewportRect.y2 = (short)(height - 1);
	view->viewScissor = view->viewportRect;
	view->viewWorld = world;
	view->areaProbeOrigin = origin;
	R_SetupViewMatrix(view);
	R_SetupProjectionMatrix(view);
	kuRenderMatrix proj;
	memcpy(proj.m, view->projMatrix, sizeof(proj.m));
	kuRenderMatrix::Transpose(proj, view->projRenderMatrix);
	kuRenderMatrix eye, eyeT;
	memcpy(eye.m, view->worldSpaceEntity.modelToEyeMatrix, sizeof(eye.m));
	kuRenderMatrix::Transpose(eye, eyeT);
	kuRenderMatrix::Multiply(view->projRenderMatrix, eyeT, view->worldSpaceEntity.modelToClip);
	kuRenderMatrix::GetFrustumPlanes(view->frustumPlanes, view->worldSpaceEntity.modelToClip, false, true);
	for (kuPlane& p : view->frustumPlanes) {
		p = -p;
	}
	view->frustumPlanes[4][3] -= r_znear.GetFloat();
	tr.currentViewDef = view;
	return view;
}

// Looking down +x with +z up.
inline kuMat3 AxisAlongX() {
	return kuMat3(1, 0, 0, 0, 1, 0, 0, 0, 1);
}

#endif
