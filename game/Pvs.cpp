/*
 * Works out which areas of the world can see one another through portals, then answers visibility
 * queries from that table. Init copies the portals into working records, finds candidates with a
 * coarse facing test and flood, narrows them through passages between portal pairs, and merges the
 * results into one bit row per area; the working records are then freed. At run time
 * SetupCurrentPVS fills a slot from those rows, InCurrentPVS tests areas against it and
 * FreeCurrentPVS gives it back. The slots and the connectedAreas and areaQueue scratch arrays are
 * written by const methods too, so setups must not overlap.
 */
#include "game/Pvs.h"

#include <cmath>
#include <cstring>

#include "game/Entity.h"
#include "game/Game_local.h"
#include "game/player/Player.h"
#include "kulib/Heap.h"
#include "kulib/Lib.h"
#include "kulib/Timer.h"
#include "kulib/geometry/Winding.h"
#include "kulib/math/Plane.h"
#include "renderer/world/RenderWorld.h"

namespace {

const memTag_t TAG_PVS = static_cast<memTag_t>(102);
// Limit on the areas looked up for one box; it sizes the local arrays in the box queries.
const int MAX_BOUNDS_AREAS = 16;
const int MAX_PASSAGE_BOUNDS = 128;
// A point this close to a plane counts as lying on it, which keeps rounding from deciding a side.
const float PVS_EPSILON = 0.1f;

// Never null: out of memory is the heap's fatal error.
template <class T>
T* PvsAlloc(size_t count) {
	// The product is taken in 64 bits before it reaches the allocator. A zero count still asks for
	// one byte.
	const uint64_t size = static_cast<uint64_t>(count) * sizeof(T);
	void* block = Mem_Alloc16(size > 0 ? size : 1, TAG_PVS);
	if (block == nullptr) {
		Mem_OutOfMemory("kuPVS", size);
	}
	return static_cast<T*>(block);
}

// Bit n lives in byte n >> 3 under mask 1 << (n & 7): n = 13 is byte 1, mask 32. Sets are also
// combined a word at a time, which works because both operands share this layout.
inline bool TestBit(const unsigned char* set, int n) {
	return (set[n >> 3] & (1 << (n & 7))) != 0;
}
inline void SetBit(unsigned char* set, int n) {
	set[n >> 3] |= static_cast<unsigned char>(1 << (n & 7));
}
inline void ClearBit(unsigned char* set, int n) {
	set[n >> 3] &= static_cast<unsigned char>(~(1 << (n & 7)));
}

}  // namespace

// What can be seen when looking in through one portal and out through another. canSee is a bit set
// over portal indices.
struct pvsPassage_s {
	unsigned char* canSee;  // null: the target cannot be reached through this passage
};

// One portal as listed by one area, leading one way out of it. mightSee holds the candidates for
// the current stage and vis the portals found so far; both are bit sets indexed by PortalIndex.
struct pvsPortal_s {
	int areaNum;  // destination
	kuWinding* w;
	kuBounds bounds;
	kuPlane plane;  // front side faces the destination
	// One entry per portal of the destination area, in the order of that area's list. Present only
	// between CreatePassages and DestroyPassages.
	pvsPassage_s* passages;
	// Set once the passage flood for this portal has finished and vis is final.
	bool done;
	unsigned char* vis;
	unsigned char* mightSee;
};

struct pvsAreaInfo_s {
	int numPortals;
	kuBounds bounds;
	// Points into the shared areaPortalList block, so it is not freed by itself.
	pvsPortal_s** portals;
};

// One depth level of the passage flood. Levels form a list that later floods use again.
struct pvsStack_s {
	pvsStack_s* next;
	unsigned char* mightSee;  // stored right after the record
};

kuPVS::kuPVS()
    : numAreas(0),
      numPortals(0),
      connectedAreas(nullptr),
      areaQueue(nullptr),
      areaPVS(nullptr),
      portalVisBytes(0),
      portalVisLongs(0),
      areaVisBytes(0),
      areaVisLongs(0),
      pvsPortals(nullptr),
      pvsAreas(nullptr),
      areaPortalList(nullptr) {
	for (pvsCurrentSlot_s& slot : currentPVS) {
		// An index of -1 marks a slot as free.
		slot.handle.i = -1;
		slot.handle.h = 0;
		slot.pvs = nullptr;
	}
}

kuPVS::~kuPVS() {
	Shutdown();
}

int kuPVS::PortalIndex(const pvsPortal_s* portal) const {
	// The position in pvsPortals is also the portal's bit number in the portal sets.
	return static_cast<int>(portal - pvsPortals);
}

int kuPVS::GetPortalCount() const {
	int count = 0;
	for (int i = 0; i < numAreas; i++) {
		// Counts listings, so an opening listed by both of its areas counts twice, once for each
		// direction.
		count += gameLocal.gameRenderWorld->NumPortalsInArea(i);
	}
	return count;
}

void kuPVS::CreatePVSData() {
	if (numPortals == 0) {
		return;
	}
	// every pointer is null until its block is made, so that an allocation failing part way leaves only what
	// DestroyPVSData frees
	pvsPortals = PvsAlloc<pvsPortal_s>(numPortals);
	memset(static_cast<void*>(pvsPortals), 0, numPortals * sizeof(pvsPortal_s));
	pvsAreas = PvsAlloc<pvsAreaInfo_s>(numAreas);
	memset(static_cast<void*>(pvsAreas), 0, numAreas * sizeof(pvsAreaInfo_s));
	areaPortalList = PvsAlloc<pvsPortal_s*>(numPortals);

	int cp = 0;
	int used = 0;
	for (int i = 0; i < numAreas; i++) {
		pvsAreaInfo_s* area = &pvsAreas[i];
		area->bounds.Clear();
		// The areas take consecutive runs of one block: with 2 and 3 portals in the first two
		// areas, their lists start at entries 0 and 2, and the third at 5.
		area->portals = areaPortalList + used;
		const int n = gameLocal.gameRenderWorld->NumPortalsInArea(i);
		for (int j = 0; j < n; j++) {
			const portalExit_t portal = gameLocal.gameRenderWorld->GetPortal(i, j);
			pvsPortal_s* p = &pvsPortals[cp++];
			p->w = new kuWinding;
			if (portal.winding != nullptr) {
				*p->w = *portal.winding;
			}
			p->areaNum = portal.areas[1];
			p->passages = nullptr;
			p->vis = PvsAlloc<unsigned char>(portalVisBytes);
			memset(p->vis, 0, portalVisBytes);
			p->mightSee = PvsAlloc<unsigned char>(portalVisBytes);
			memset(p->mightSee, 0, portalVisBytes);
			p->w->GetBounds(p->bounds);
			p->w->GetPlane(p->plane);
			p->plane = -p->plane;  // the winding faces the listing area
			p->done = false;
			area->portals[area->numPortals++] = p;
			area->bounds.AddBounds(p->bounds);
		}
		used += area->numPortals;
	}
}

void kuPVS::DestroyPVSData() {
	if (pvsPortals == nullptr) {
		return;
	}
	// Has to run before pvsAreas is freed, because it reads the portal counts there.
	DestroyPassages();
	Mem_Free16(areaPortalList);
	areaPortalList = nullptr;
	Mem_Free16(pvsAreas);
	pvsAreas = nullptr;
	for (int i = 0; i < numPortals; i++) {
		Mem_Free16(pvsPortals[i].vis);
		Mem_Free16(pvsPortals[i].mightSee);
		delete pvsPortals[i].w;
	}
	Mem_Free16(pvsPortals);
	pvsPortals = nullptr;
}

// Walks from area to area through portals that are in mightSee and marks them in vis. A portal
// already marked is skipped, which ends the recursion on loops of areas.
void kuPVS::FloodFrontPortalPVS_r(pvsPortal_s* portal, int areaNum) const {
	const pvsAreaInfo_s* area = &pvsAreas[areaNum];
	for (int i = 0; i < area->numPortals; i++) {
		const pvsPortal_s* p = area->portals[i];
		const int n = PortalIndex(p);
		if (!TestBit(portal->mightSee, n) || TestBit(portal->vis, n)) {
			continue;
		}
		SetBit(portal->vis, n);
		FloodFrontPortalPVS_r(portal, p->areaNum);
	}
}

// Coarse first stage. Portal p2 becomes a candidate for p1 when part of p2 lies in front of p1's
// plane and part of p1 lies behind p2's plane, so that a line can leave through p1 and then
// through p2.
void kuPVS::FrontPortalPVS() const {
	if (numPortals < 1) {
		return;
	}
	for (int i = 0; i < numPortals; i++) {
		pvsPortal_s* p1 = &pvsPortals[i];
		for (int j = 0; j < numAreas; j++) {
			const pvsAreaInfo_s* area = &pvsAreas[j];
			// The area's box encloses its portals, so one test can reject them together. If the
			// box is wholly in front, the separate test of each portal against this plane is
			// spared.
			const int areaSide = area->bounds.PlaneSide(p1->plane, PVS_EPSILON);
			int side1 = areaSide;
			if (areaSide == PLANE_SIDE_BACK) {
				continue;
			}
			for (int n = 0; n < area->numPortals; n++) {
				const pvsPortal_s* p2 = area->portals[n];
				if (areaSide != PLANE_SIDE_FRONT) {
					side1 = p2->bounds.PlaneSide(p1->plane, PVS_EPSILON);
					if (side1 == PLANE_SIDE_BACK) {
						continue;
					}
				}
				const int side2 = p1->bounds.PlaneSide(p2->plane, PVS_EPSILON);
				// All of p1 is already on the side p2 leads to, so no view out of p1 passes p2 in
				// its direction.
				if (side2 == PLANE_SIDE_FRONT) {
					continue;
				}
				if (side1 == PLANE_SIDE_CROSS) {
					int k = 0;
					// A box can cross the plane while the winding inside it does not, so the
					// points decide. The portal is dropped if none is more than the epsilon in
					// front.
					while (k < p2->w->GetNumPoints() && p1->plane.Distance((*p2->w)[k].ToVec3()) <= PVS_EPSILON) {
						k++;
					}
					if (k >= p2->w->GetNumPoints()) {
						continue;
					}
				}
				if (side2 == PLANE_SIDE_CROSS) {
					int k = 0;
					// The same check the other way round: at least one point of p1 must lie
					// clearly behind p2.
					while (k < p1->w->GetNumPoints() && p2->plane.Distance((*p1->w)[k].ToVec3()) >= -PVS_EPSILON) {
						k++;
					}
					if (k >= p1->w->GetNumPoints()) {
						continue;
					}
				}
				SetBit(p1->mightSee, PortalIndex(p2));
			}
		}
	}
	for (int i = 0; i < numPortals; i++) {
		// Starts in the area the portal leads to. Candidates that no chain of other candidates
		// connects to it stay out of vis.
		FloodFrontPortalPVS_r(&pvsPortals[i], pvsPortals[i].areaNum);
	}
}

void kuPVS::CopyPortalPVSToMightSee() const {
	for (int i = 0; i < numPortals; i++) {
		// The flood result becomes the candidate set of the next stage, which clears vis and fills
		// it anew.
		memcpy(pvsPortals[i].mightSee, pvsPortals[i].vis, portalVisBytes);
	}
}

// Follows chains of portals away from the source. Each level keeps only what the level above might
// see and the passage just taken lets through, so the set shrinks with depth. A portal reached
// while still in the set is marked in the source's vis. Returns the level it used, for the caller
// to link.
pvsStack_s* kuPVS::FloodPassagePVS_r(pvsPortal_s* source, const pvsPortal_s* portal, pvsStack_s* prevStack) const {
	const pvsAreaInfo_s* area = &pvsAreas[portal->areaNum];
	// A level left by an earlier branch or source is used again, so the number of blocks grows
	// only with the greatest depth reached.
	pvsStack_s* stack = prevStack->next;
	if (stack == nullptr) {
		// One record for the header plus enough whole records for the bits. With a 16-byte record
		// and 40 bytes of bits that is 1 + 55 / 16 = 4 records, leaving 48 bytes for the set.
		stack = PvsAlloc<pvsStack_s>(1 + (portalVisBytes + sizeof(pvsStack_s) - 1) / sizeof(pvsStack_s));
		stack->mightSee = reinterpret_cast<unsigned char*>(stack + 1);
		stack->next = nullptr;
		// Linked before going deeper, since the cleanup in PassagePVS finds levels only through
		// next.
		prevStack->next = stack;
	}
	for (int i = 0; i < area->numPortals; i++) {
		// The passages of a portal run parallel to the portal list of its destination area, so one
		// index serves both.
		const pvsPassage_s* passage = &portal->passages[i];
		if (passage->canSee == nullptr) {
			continue;
		}
		const pvsPortal_s* p = area->portals[i];
		const int n = PortalIndex(p);
		if (!TestBit(prevStack->mightSee, n)) {
			continue;
		}
		SetBit(source->vis, n);

		const unsigned int* prevMightSee = reinterpret_cast<const unsigned int*>(prevStack->mightSee);
		const unsigned int* passageVis = reinterpret_cast<const unsigned int*>(passage->canSee);
		const unsigned int* sourceVis = reinterpret_cast<const unsigned int*>(source->vis);
		unsigned int* mightSee = reinterpret_cast<unsigned int*>(stack->mightSee);
		// Collects bits the source does not have yet. If it stays zero, going through p would add
		// nothing and the branch is cut.
		unsigned int more = 0;
		if (p->done) {
			// what p sees is final: nothing beyond it can be added
			const unsigned int* portalVis = reinterpret_cast<const unsigned int*>(p->vis);
			for (int j = 0; j < portalVisLongs; j++) {
				mightSee[j] = prevMightSee[j] & passageVis[j] & portalVis[j];
				more |= mightSee[j] & ~sourceVis[j];
			}
		} else {
			for (int j = 0; j < portalVisLongs; j++) {
				mightSee[j] = prevMightSee[j] & passageVis[j];
				more |= mightSee[j] & ~sourceVis[j];
			}
		}
		if (more != 0) {
			stack->next = FloodPassagePVS_r(source, p, stack);
		}
	}
	return stack;
}

void kuPVS::PassagePVS() const {
	CreatePassages();

	pvsStack_s* stack = PvsAlloc<pvsStack_s>(1 + (portalVisBytes + sizeof(pvsStack_s) - 1) / sizeof(pvsStack_s));
	stack->mightSee = reinterpret_cast<unsigned char*>(stack + 1);
	stack->next = nullptr;
	const auto freeStacks = [](pvsStack_s* s) {
		while (s != nullptr) {
			pvsStack_s* next = s->next;
			Mem_Free16(s);
			s = next;
		}
	};
	try {
		for (int i = 0; i < numPortals; i++) {
			pvsPortal_s* source = &pvsPortals[i];
			memset(source->vis, 0, portalVisBytes);
			// The first level starts with all candidates from the coarse stage; source->vis was
			// cleared and is built up by the flood.
			memcpy(stack->mightSee, source->mightSee, portalVisBytes);
			FloodPassagePVS_r(source, source, stack);
			// Sources are taken in index order, so later floods can narrow their sets by the final
			// vis of earlier ones.
			source->done = true;
		}
	} catch (...) {
		// a flood that ran out of memory deeper down has linked every level it made
		freeStacks(stack);
		// The passages are still allocated here; Init's handler frees them through DestroyPVSData.
		throw;
	}
	freeStacks(stack);

	DestroyPassages();
}

// Finds planes through an edge of source and a point of pass that have source behind and pass in
// front. CreatePassages calls it a second time with the windings swapped and flipClip set, so that
// in both cases the front side faces the target. Planes are appended to bounds, and numBounds
// carries over between the two calls.
void kuPVS::AddPassageBoundaries(const kuWinding& source, const kuWinding& pass, bool flipClip, kuPlane* bounds,
                                 int& numBounds, int maxBounds) const {
	const int numSource = source.GetNumPoints();
	const int numPass = pass.GetNumPoints();
	for (int i = 0; i < numSource; i++) {
		const int l = (i + 1) % numSource;
		const kuVec3 v1 = source[l].ToVec3() - source[i].ToVec3();
		for (int j = 0; j < numPass; j++) {
			const kuVec3 v2 = pass[j].ToVec3() - source[i].ToVec3();
			kuVec3 normal = v1.Cross(v2);
			// Normalize gives the former length. Near zero, the point lies almost on the line of
			// the edge and defines no plane.
			if (normal.Normalize() < 0.01f) {
				continue;
			}
			float dist = normal * pass[j].ToVec3();

			// which side of the plane the source lies on
			bool flipTest = false;
			int k = 0;
			for (; k < numSource; k++) {
				// The two ends of the edge lie on the plane by construction and say nothing about
				// the side.
				if (k == i || k == l) {
					continue;
				}
				const float d = source[k].ToVec3() * normal - dist;
				if (d < -PVS_EPSILON) {
					flipTest = false;
					break;
				}
				if (d > PVS_EPSILON) {
					flipTest = true;
					break;
				}
			}
			if (k == numSource) {
				continue;  // the plane holds the source
			}
			if (flipTest) {
				// Source was in front; turning the plane puts it behind.
				normal = -normal;
				dist = -dist;
			}

			// the pass winding must lie wholly in front, at least one point clearly
			int front = 0;
			for (k = 0; k < numPass; k++) {
				if (k == j) {
					continue;
				}
				const float d = pass[k].ToVec3() * normal - dist;
				if (d < -PVS_EPSILON) {
					break;
				}
				if (d > PVS_EPSILON) {
					front++;
				}
			}
			if (k < numPass || front == 0) {
				continue;
			}

			kuPlane plane(normal, dist);
			if (flipClip) {
				plane = -plane;
			}
			int b = 0;
			// Neighbouring edges can give nearly the same plane. Storing it once saves room in the
			// list and later clipping.
			for (; b < numBounds; b++) {
				const kuPlane& o = bounds[b];
				if (std::fabs(o.Normal().x - plane.Normal().x) <= 0.001f &&
				    std::fabs(o.Normal().y - plane.Normal().y) <= 0.001f &&
				    std::fabs(o.Normal().z - plane.Normal().z) <= 0.001f &&
				    std::fabs(o.Dist() - plane.Dist()) <= 0.01f) {
					break;
				}
			}
			if (b < numBounds) {
				break;
			}
			// A boundary left out can only let more portals through, so a full list makes the
			// result coarser without hiding anything.
			if (numBounds >= maxBounds) {
				gameLocal.Warning("max passage boundaries.");
				break;
			}
			bounds[numBounds++] = plane;
			// An edge adds at most one plane; the search moves on to the next edge.
			break;
		}
	}
}

// Builds, for each portal and each portal of the area behind it, the set of portals visible
// through that pair. It reads mightSee, so the candidates must be in place first.
void kuPVS::CreatePassages() const {
	kuFixedWinding winding;
	kuPlane passageBounds[MAX_PASSAGE_BOUNDS];
	int totalBytes = 0;

	for (int i = 0; i < numPortals; i++) {
		pvsPortal_s* source = &pvsPortals[i];
		const pvsAreaInfo_s* area = &pvsAreas[source->areaNum];
		source->passages = PvsAlloc<pvsPassage_s>(area->numPortals);
		// Zeroed so that DestroyPassages can free a list that was only partly filled.
		memset(static_cast<void*>(source->passages), 0, area->numPortals * sizeof(pvsPassage_s));

		for (int j = 0; j < area->numPortals; j++) {
			const pvsPortal_s* target = area->portals[j];
			const int n = PortalIndex(target);
			pvsPassage_s* passage = &source->passages[j];
			// The flood skips a passage whose set is null, so no storage is spent on a target the
			// source cannot see.
			if (!TestBit(source->mightSee, n)) {
				passage->canSee = nullptr;
				continue;
			}
			passage->canSee = PvsAlloc<unsigned char>(portalVisBytes);
			totalBytes += portalVisBytes;

			int numBounds = 0;
			AddPassageBoundaries(*source->w, *target->w, false, passageBounds, numBounds, MAX_PASSAGE_BOUNDS);
			AddPassageBoundaries(*target->w, *source->w, true, passageBounds, numBounds, MAX_PASSAGE_BOUNDS);

			for (int byteNum = 0; byteNum < portalVisBytes; byteNum++) {
				// A portal has to be a candidate of both the source and the target to be seen
				// through the pair.
				const unsigned char might = source->mightSee[byteNum] & target->mightSee[byteNum];
				unsigned char canSee = 0;
				for (int bit = 0; bit < 8; bit++) {
					if ((might & (1 << bit)) == 0) {
						continue;
					}
					const int pn = byteNum * 8 + bit;
					// Sets are padded to whole 32-bit words: 70 portals take 96 bits, and bits 70
					// to 95 stand for no portal.
					if (pn >= numPortals) {
						break;
					}
					const pvsPortal_s* p = &pvsPortals[pn];
					// This portal leads back into the area between source and target.
					if (p->areaNum == source->areaNum) {
						continue;
					}
					int front = 0;
					int k = 0;
					for (; k < numBounds; k++) {
						const int side = p->bounds.PlaneSide(passageBounds[k], PVS_EPSILON);
						if (side == PLANE_SIDE_BACK) {
							break;
						}
						if (side == PLANE_SIDE_FRONT) {
							front++;
						}
					}
					if (k < numBounds) {
						continue;  // wholly behind one boundary
					}
					// Wholly in front of all boundaries needs no clipping. That also holds with no
					// boundaries at all, where 0 equals 0 and the portal stays visible.
					if (front != numBounds) {
						// the bounds cross some planes: clip the winding by those
						winding = *p->w;
						for (k = 0; k < numBounds; k++) {
							// Only planes the box crosses can cut the winding. When a clip leaves
							// nothing of it, the portal is out of view.
							if (p->bounds.PlaneSide(passageBounds[k], PVS_EPSILON) == PLANE_SIDE_CROSS &&
							    !winding.ClipInPlace(passageBounds[k], PVS_EPSILON)) {
								break;
							}
						}
						if (k < numBounds) {
							continue;
						}
					}
					canSee |= static_cast<unsigned char>(1 << bit);
				}
				passage->canSee[byteNum] = canSee;
			}
			SetBit(passage->canSee, n);  // the target itself is always visible
		}
	}

	if (totalBytes < 1024) {
		gameLocal.Printf("%5d bytes passage memory used to build PVS\n", totalBytes);
	} else {
		gameLocal.Printf("%5d KB passage memory used to build PVS\n", totalBytes >> 10);
	}
}

void kuPVS::DestroyPassages() const {
	for (int i = 0; i < numPortals; i++) {
		pvsPortal_s* p = &pvsPortals[i];
		if (p->passages == nullptr) {
			continue;
		}
		const pvsAreaInfo_s* area = &pvsAreas[p->areaNum];
		for (int j = 0; j < area->numPortals; j++) {
			Mem_Free16(p->passages[j].canSee);
		}
		Mem_Free16(p->passages);
		// Nulled because this runs after the flood and again from DestroyPVSData.
		p->passages = nullptr;
	}
}

// Turns portal visibility into area visibility: an area sees whatever the portals it lists can
// see. The union is gathered in the vis of the area's first portal, overwriting it, so this must
// be the last stage to use portal data.
int kuPVS::AreaPVSFromPortalPVS() const {
	memset(areaPVS, 0, static_cast<size_t>(numAreas) * areaVisBytes);
	int totalVisibleAreas = 0;
	for (int i = 0; i < numAreas; i++) {
		unsigned char* row = areaPVS + static_cast<size_t>(i) * areaVisBytes;
		SetBit(row, i);  // an area always sees itself
		const pvsAreaInfo_s* area = &pvsAreas[i];
		// Without portals the row keeps just the area's own bit.
		if (area->numPortals == 0) {
			continue;
		}
		unsigned int* first = reinterpret_cast<unsigned int*>(area->portals[0]->vis);
		for (int j = 1; j < area->numPortals; j++) {
			const unsigned int* vis = reinterpret_cast<const unsigned int*>(area->portals[j]->vis);
			for (int k = 0; k < portalVisLongs; k++) {
				first[k] |= vis[k];
			}
		}
		unsigned char* portalSet = area->portals[0]->vis;
		for (int j = 0; j < area->numPortals; j++) {
			// The area's own portals are added by hand, which brings in its direct neighbours.
			SetBit(portalSet, PortalIndex(area->portals[j]));
		}
		for (int j = 0; j < numPortals; j++) {
			if (TestBit(portalSet, j)) {
				// A visible portal makes the area it leads to visible: portal 5 leading to area 3
				// sets bit 3 of the row.
				SetBit(row, pvsPortals[j].areaNum);
			}
		}
		for (int j = 0; j < numAreas; j++) {
			if (TestBit(row, j)) {
				totalVisibleAreas++;
			}
		}
	}
	return totalVisibleAreas;
}

void kuPVS::Init() {
	// Frees the tables of an earlier world, so Init can be called again on a map change.
	Shutdown();

	numAreas = gameLocal.gameRenderWorld != nullptr ? gameLocal.gameRenderWorld->NumAreas() : 0;
	if (numAreas <= 0) {
		numAreas = 0;
		numPortals = 0;
		return;
	}

	connectedAreas = PvsAlloc<bool>(numAreas);
	areaQueue = PvsAlloc<int>(numAreas);
	// Rounded up to whole 32-bit words for the word loops: 70 areas give 96 bits, 12 bytes, 3
	// words.
	areaVisBytes = (((numAreas + 31) & ~31) >> 3);
	areaVisLongs = areaVisBytes / static_cast<int>(sizeof(unsigned int));
	areaPVS = PvsAlloc<unsigned char>(static_cast<size_t>(numAreas) * areaVisBytes);
	// Everything sees everything until the rows are computed. In a world without portals they are
	// not, and this filling stays as the answer.
	memset(areaPVS, 0xFF, static_cast<size_t>(numAreas) * areaVisBytes);

	numPortals = GetPortalCount();
	portalVisBytes = (((numPortals + 31) & ~31) >> 3);
	portalVisLongs = portalVisBytes / static_cast<int>(sizeof(unsigned int));

	for (pvsCurrentSlot_s& slot : currentPVS) {
		slot.handle.i = -1;
		slot.handle.h = 0;
		slot.pvs = PvsAlloc<unsigned char>(areaVisBytes);
		memset(slot.pvs, 0, areaVisBytes);
	}

	kuTimer timer;
	timer.Start();

	int totalVisibleAreas = 0;
	try {
		// The order matters: each stage reads what the one before left in the portal records.
		CreatePVSData();
		FrontPortalPVS();
		CopyPortalPVSToMightSee();
		PassagePVS();
		totalVisibleAreas = numPortals != 0 ? AreaPVSFromPortalPVS() : 0;
	} catch (...) {
		// out of memory part way: the working data goes, the tables go with the next Shutdown
		DestroyPVSData();
		throw;
	}
	DestroyPVSData();

	timer.Stop();

	gameLocal.Printf("%5.0f msec to calculate PVS\n", timer.Milliseconds());
	gameLocal.Printf("%5d areas\n", numAreas);
	gameLocal.Printf("%5d portals\n", numPortals);
	// The early return above guarantees at least one area here.
	gameLocal.Printf("%5d areas visible on average\n", totalVisibleAreas / numAreas);
	const int tableBytes = numAreas * areaVisBytes;
	if (tableBytes < 1024) {
		gameLocal.Printf("%5d bytes PVS data\n", tableBytes);
	} else {
		gameLocal.Printf("%5d KB PVS data\n", tableBytes >> 10);
	}
}

void kuPVS::Shutdown() {
	Mem_Free16(connectedAreas);
	// Pointers are nulled because both Init and the destructor come through here.
	connectedAreas = nullptr;
	Mem_Free16(areaQueue);
	areaQueue = nullptr;
	Mem_Free16(areaPVS);
	areaPVS = nullptr;
	for (pvsCurrentSlot_s& slot : currentPVS) {
		Mem_Free16(slot.pvs);
		slot.pvs = nullptr;
	}
}

// Null for an area outside the world or before the table exists.
const unsigned char* kuPVS::AreaRow(int area) const {
	if (areaPVS == nullptr || area < 0 || area >= numAreas) {
		return nullptr;
	}
	return areaPVS + static_cast<size_t>(area) * areaVisBytes;
}

const unsigned char* kuPVS::CurrentSet(pvsHandle_t handle) const {
	return ValidHandle(handle) ? currentPVS[handle.i].pvs : nullptr;
}

// ---- queries ------------------------------------------------------------------------

int kuPVS::GetPVSArea(const kuVec3& point) const {
	return gameLocal.gameRenderWorld != nullptr ? gameLocal.gameRenderWorld->PointInArea(point) : -1;
}

int kuPVS::GetPVSAreas(const kuBounds& bounds, int* areas, int maxAreas) const {
	return gameLocal.gameRenderWorld != nullptr ? gameLocal.gameRenderWorld->BoundsInAreas(bounds, areas, maxAreas) : 0;
}

// Breadth-first flood through portals that do not block the view. It only adds marks and treats
// marked areas as visited, so the caller clears the array first and may then flood from several
// areas in turn.
void kuPVS::GetConnectedAreas(int curArea, bool* connected) const {
	if (connected == nullptr || areaQueue == nullptr || curArea < 0 || curArea >= numAreas) {
		return;
	}
	connected[curArea] = true;
	int queueStart = 0;
	int queueEnd = 0;
	while (true) {
		const int n = gameLocal.gameRenderWorld->NumPortalsInArea(curArea);
		for (int i = 0; i < n; i++) {
			const portalExit_t portal = gameLocal.gameRenderWorld->GetPortal(curArea, i);
			const int other = portal.areas[1];
			if ((portal.blockingBits & PORTAL_BLOCKS_VIEW) != 0 || other < 0 || other >= numAreas || connected[other]) {
				continue;
			}
			// Marked before it is queued, so an area enters the queue at most once and numAreas
			// entries are enough.
			connected[other] = true;
			areaQueue[queueEnd++] = other;
		}
		if (queueStart >= queueEnd) {
			break;
		}
		curArea = areaQueue[queueStart++];
	}
}

// Takes the first free slot and stamps it with h, the check value ValidHandle compares. The number
// of slots is fixed and running out is an error, so each setup needs its FreeCurrentPVS.
pvsHandle_t kuPVS::AllocCurrentPVS(unsigned int h) const {
	for (int i = 0; i < MAX_CURRENT_PVS; i++) {
		if (currentPVS[i].handle.i == -1) {
			currentPVS[i].handle.i = i;
			currentPVS[i].handle.h = h;
			return currentPVS[i].handle;
		}
	}
	gameLocal.Error("kuPVS::AllocCurrentPVS: no free PVS left");
}

bool kuPVS::ValidHandle(pvsHandle_t handle) const {
	// a freed slot keeps its check value: its handle stays good until the slot is issued again
	return handle.i >= 0 && handle.i < MAX_CURRENT_PVS && currentPVS[handle.i].handle.h == handle.h;
}

pvsHandle_t kuPVS::SetupCurrentPVS(const kuVec3& source, pvsType_t type) const {
	// A point outside the world gives area -1 and with it an empty set.
	return SetupCurrentPVS(GetPVSArea(source), type);
}

pvsHandle_t kuPVS::SetupCurrentPVS(const kuBounds& source, pvsType_t type) const {
	int areas[MAX_BOUNDS_AREAS];
	const int numAreasFound = GetPVSAreas(source, areas, MAX_BOUNDS_AREAS);
	return SetupCurrentPVS(areas, numAreasFound, type);
}

pvsHandle_t kuPVS::SetupCurrentPVS(int sourceArea, pvsType_t type) const {
	// The area number is the check value; -1 becomes 0xFFFFFFFF.
	const pvsHandle_t handle = AllocCurrentPVS(static_cast<unsigned int>(sourceArea));
	unsigned char* set = currentPVS[handle.i].pvs;
	if (set == nullptr) {
		return handle;  // a world without areas: no storage, an empty set
	}
	if (sourceArea < 0 || sourceArea >= numAreas) {
		memset(set, 0, areaVisBytes);
		// The set is empty, but the slot is taken and still has to be freed.
		return handle;
	}
	if (type == PVS_ALL_CONNECTED) {
		// With all bits set, only the connection filter below decides what remains.
		memset(set, 0xFF, areaVisBytes);
	} else {
		memcpy(set, AreaRow(sourceArea), areaVisBytes);
	}
	if (type == PVS_IGNORE_PORTAL_STATE) {
		// The precomputed row is wanted as it is, whether doors are open or closed.
		return handle;
	}
	// Marks from the previous setup would otherwise be taken for visited areas.
	memset(connectedAreas, 0, numAreas * sizeof(bool));
	GetConnectedAreas(sourceArea, connectedAreas);
	for (int i = 0; i < numAreas; i++) {
		if (!connectedAreas[i]) {
			ClearBit(set, i);
		}
	}
	return handle;
}

pvsHandle_t kuPVS::SetupCurrentPVS(const int* sourceAreas, int numSourceAreas, pvsType_t type) const {
	unsigned int h = 0;
	for (int i = 0; i < numSourceAreas; i++) {
		// The check value combines all areas: 3 and 5 give 6.
		h ^= static_cast<unsigned int>(sourceAreas[i]);
	}
	const pvsHandle_t handle = AllocCurrentPVS(h);
	unsigned char* set = currentPVS[handle.i].pvs;
	if (set == nullptr) {
		return handle;
	}
	// An empty list, or a first area outside the world, yields an empty set.
	if (numSourceAreas <= 0 || sourceAreas[0] < 0 || sourceAreas[0] >= numAreas) {
		memset(set, 0, areaVisBytes);
		return handle;
	}
	if (type == PVS_ALL_CONNECTED) {
		memset(set, 0xFF, areaVisBytes);
	} else {
		memcpy(set, AreaRow(sourceAreas[0]), areaVisBytes);
		unsigned int* words = reinterpret_cast<unsigned int*>(set);
		for (int i = 1; i < numSourceAreas; i++) {
			// an area outside the world has no row to add
			const unsigned int* row = reinterpret_cast<const unsigned int*>(AreaRow(sourceAreas[i]));
			if (row == nullptr) {
				continue;
			}
			for (int j = 0; j < areaVisLongs; j++) {
				words[j] |= row[j];
			}
		}
	}
	if (type == PVS_IGNORE_PORTAL_STATE) {
		return handle;
	}
	memset(connectedAreas, 0, numAreas * sizeof(bool));
	for (int i = 0; i < numSourceAreas; i++) {
		const int area = sourceAreas[i];
		// An area already marked was reached by an earlier flood, which has covered its
		// connections too.
		if (area >= 0 && area < numAreas && !connectedAreas[area]) {
			GetConnectedAreas(area, connectedAreas);
		}
	}
	for (int i = 0; i < numAreas; i++) {
		if (!connectedAreas[i]) {
			ClearBit(set, i);
		}
	}
	return handle;
}

// Writes the union of two sets into a third slot. The two inputs stay in use, so their holders
// still free them.
pvsHandle_t kuPVS::MergeCurrentPVS(pvsHandle_t pvs1, pvsHandle_t pvs2) const {
	if (!ValidHandle(pvs1) || !ValidHandle(pvs2)) {
		gameLocal.Error("kuPVS::MergeCurrentPVS: invalid handle");
	}
	const pvsHandle_t handle = AllocCurrentPVS(pvs1.h ^ pvs2.h);
	unsigned int* out = reinterpret_cast<unsigned int*>(currentPVS[handle.i].pvs);
	const unsigned int* a = reinterpret_cast<const unsigned int*>(currentPVS[pvs1.i].pvs);
	const unsigned int* b = reinterpret_cast<const unsigned int*>(currentPVS[pvs2.i].pvs);
	if (out != nullptr && a != nullptr && b != nullptr) {
		for (int i = 0; i < areaVisLongs; i++) {
			out[i] = a[i] | b[i];
		}
	}
	return handle;
}

void kuPVS::FreeCurrentPVS(pvsHandle_t handle) const {
	if (!ValidHandle(handle)) {
		gameLocal.Error("kuPVS::FreeCurrentPVS: invalid handle");
	}
	// Only the index is reset; the bits stay until the next setup or merge overwrites them.
	currentPVS[handle.i].handle.i = -1;
}

// A bad handle only warns and answers false here, whereas freeing or merging one is an error.
bool kuPVS::InCurrentPVS(pvsHandle_t handle, const kuVec3& target) const {
	if (!ValidHandle(handle)) {
		gameLocal.Warning("kuPVS::InCurrentPVS: invalid handle");
		return false;
	}
	return InCurrentPVS(handle, GetPVSArea(target));
}

bool kuPVS::InCurrentPVS(pvsHandle_t handle, const kuBounds& target) const {
	if (!ValidHandle(handle)) {
		gameLocal.Warning("kuPVS::InCurrentPVS: invalid handle");
		return false;
	}
	int areas[MAX_BOUNDS_AREAS];
	const int n = GetPVSAreas(target, areas, MAX_BOUNDS_AREAS);
	// The box counts as visible when one of the areas it touches is.
	return InCurrentPVS(handle, areas, n);
}

bool kuPVS::InCurrentPVS(pvsHandle_t handle, int targetArea) const {
	if (!ValidHandle(handle)) {
		gameLocal.Warning("kuPVS::InCurrentPVS: invalid handle");
		return false;
	}
	const unsigned char* set = currentPVS[handle.i].pvs;
	if (set == nullptr || targetArea < 0 || targetArea >= numAreas) {
		return false;
	}
	return TestBit(set, targetArea);
}

bool kuPVS::InCurrentPVS(pvsHandle_t handle, const int* targetAreas, int numTargetAreas) const {
	if (!ValidHandle(handle)) {
		gameLocal.Warning("kuPVS::InCurrentPVS: invalid handle");
		return false;
	}
	const unsigned char* set = currentPVS[handle.i].pvs;
	if (set == nullptr) {
		return false;
	}
	for (int i = 0; i < numTargetAreas; i++) {
		// Areas outside the world are passed over, and an empty list gives false.
		if (targetAreas[i] >= 0 && targetAreas[i] < numAreas && TestBit(set, targetAreas[i])) {
			return true;
		}
	}
	return false;
}

bool kuPVS::CheckAreasForPortalSky(pvsHandle_t handle, const kuVec3& origin) {
	// The origin only has to lie inside the world; the areas searched come from the handle's set.
	if (!ValidHandle(handle) || GetPVSArea(origin) == -1) {
		return false;
	}
	const unsigned char* set = currentPVS[handle.i].pvs;
	if (set == nullptr) {
		return false;
	}
	for (int i = 0; i < numAreas; i++) {
		if (TestBit(set, i) && gameLocal.gameRenderWorld->CheckAreaForPortalSky(i)) {
			return true;
		}
	}
	return false;
}

// ---- debug drawing

void kuPVS::DrawSet(const unsigned char* set, const int* sources, int numSources) const {
	kuRenderWorld* world = gameLocal.gameRenderWorld;
	if (set == nullptr || world == nullptr) {
		return;
	}
	// Outlines the portals of each area in the set, red for source areas and cyan for the others.
	for (int j = 0; j < numAreas; j++) {
		if (!TestBit(set, j)) {
			continue;
		}
		bool source = false;
		for (int k = 0; k < numSources && !source; k++) {
			source = sources[k] == j;
		}
		const kuVec4& color = source ? colorRed : colorCyan;
		const int n = world->NumPortalsInArea(j);
		for (int i = 0; i < n; i++) {
			const portalExit_t portal = world->GetPortal(j, i);
			if (portal.winding == nullptr) {
				continue;
			}
			const kuWinding& w = *portal.winding;
			kuPlane plane;
			w.GetPlane(plane);
			// lifted off the plane so that both sides of a door show
			const kuVec3 offset = plane.Normal() * 4.0f;
			for (int k = 0; k < w.GetNumPoints(); k++) {
				// Wraps from the last point to the first to close the outline.
				const int next = (k + 1) % w.GetNumPoints();
				world->DebugLine(color, w[k].ToVec3() + offset, w[next].ToVec3() + offset, 0, false);
			}
		}
	}
}

void kuPVS::DrawPVS(const kuVec3& source, pvsType_t type) const {
	const int sourceArea = GetPVSArea(source);
	// Leaves before a slot is taken, so there is nothing to free.
	if (sourceArea == -1) {
		return;
	}
	const pvsHandle_t handle = SetupCurrentPVS(sourceArea, type);
	DrawSet(currentPVS[handle.i].pvs, &sourceArea, 1);
	// The slot is held just for the drawing.
	FreeCurrentPVS(handle);
}

void kuPVS::DrawPVS(const kuBounds& source, pvsType_t type) const {
	int areas[MAX_BOUNDS_AREAS];
	const int n = GetPVSAreas(source, areas, MAX_BOUNDS_AREAS);
	if (n == 0) {
		return;
	}
	const pvsHandle_t handle = SetupCurrentPVS(areas, n, type);
	DrawSet(currentPVS[handle.i].pvs, areas, n);
	FreeCurrentPVS(handle);
}

void kuPVS::DrawCurrentPVS(pvsHandle_t handle, const kuVec3& source) const {
	if (!ValidHandle(handle)) {
		gameLocal.Error("kuPVS::DrawCurrentPVS: invalid handle");
	}
	const int sourceArea = GetPVSArea(source);
	if (sourceArea == -1) {
		return;
	}
	// The source only picks the area drawn in red; the handle stays with the caller.
	DrawSet(currentPVS[handle.i].pvs, &sourceArea, 1);
}
