#include <algorithm>
#include <cfloat>

#include "kulib/Heap.h"
#include "kulib/containers/Sort.h"
#include "kulib/math/Matrix.h"
#include "swf/SWFShapeParser.h"

namespace {

float Cross(const kuVec2& a, const kuVec2& b) {
	return a.x * b.y - a.y * b.x;
}

using scratchInts_t = kuList<int, TAG_KULIB_LIST>;

// Twice the signed area; positive for an outline as the ear test wants it
// (clockwise on screen, y pointing down).
double SignedArea(const kuList<kuVec2, TAG_SWF>& verts, const kuList<uint16_t, TAG_SWF>& indices) {
	double sum = 0.0;
	const int n = indices.Num();
	for (int i = 0; i < n; i++) {
		const kuVec2& a = verts[indices[i]];
		const kuVec2& b = verts[indices[(i + 1) % n]];
		sum += static_cast<double>(a.x) * b.y - static_cast<double>(a.y) * b.x;
	}
	return sum;
}

// Even-odd test of a point against a closed loop of positions.
bool LoopContainsPoint(const kuList<kuVec2, TAG_SWF>& verts, const kuList<uint16_t, TAG_SWF>& indices,
                       const kuVec2& p) {
	bool inside = false;
	const int n = indices.Num();
	for (int i = 0; i < n; i++) {
		const kuVec2& a = verts[indices[i]];
		const kuVec2& b = verts[indices[(i + 1) % n]];
		if ((a.y > p.y) != (b.y > p.y)) {
			const double x = a.x + (static_cast<double>(p.y) - a.y) * (static_cast<double>(b.x) - a.x) /
			                           (static_cast<double>(b.y) - a.y);
			if (p.x < x) {
				inside = !inside;
			}
		}
	}
	return inside;
}

bool HasIndex(const kuList<uint16_t, TAG_SWF>& indices, uint16_t index) {
	for (int i = 0; i < indices.Num(); i++) {
		if (indices[i] == index) {
			return true;
		}
	}
	return false;
}

// Whether loop a lies inside loop b: tested at a's first corner that is not
// also one of b's, so loops that touch at corners still nest as drawn.
bool LoopInsideLoop(const kuList<kuVec2, TAG_SWF>& verts, const swfSPLineLoop_t& a, const swfSPLineLoop_t& b) {
	for (int i = 0; i < a.startIndices.Num(); i++) {
		if (!HasIndex(b.startIndices, a.startIndices[i])) {
			return LoopContainsPoint(verts, b.startIndices, verts[a.startIndices[i]]);
		}
	}
	return false;
}

void ReverseLoop(swfSPLineLoop_t& loop) {
	const int n = loop.startIndices.Num();
	for (int i = 0; i < n / 2; i++) {
		uint16_t t = loop.startIndices[i];
		loop.startIndices[i] = loop.startIndices[n - 1 - i];
		loop.startIndices[n - 1 - i] = t;
		t = loop.endIndices[i];
		loop.endIndices[i] = loop.endIndices[n - 1 - i];
		loop.endIndices[n - 1 - i] = t;
	}
}

float Orient(const kuVec2& a, const kuVec2& b, const kuVec2& c) {
	return Cross(b - a, c - a);
}

// Proper crossing of segments pq and ab; touching ends do not count.
bool SegmentsCross(const kuVec2& p, const kuVec2& q, const kuVec2& a, const kuVec2& b) {
	if (a == p || a == q || b == p || b == q) {
		return false;
	}
	const float d1 = Orient(p, q, a);
	const float d2 = Orient(p, q, b);
	const float d3 = Orient(a, b, p);
	const float d4 = Orient(a, b, q);
	return ((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0));
}

bool BridgeIsClear(const kuList<kuVec2, TAG_SWF>& verts, const kuList<swfSPLineLoop_t, TAG_SWF>& loops, const kuVec2& p,
                   const kuVec2& q) {
	for (int l = 0; l < loops.Num(); l++) {
		const kuList<uint16_t, TAG_SWF>& indices = loops[l].startIndices;
		const int n = indices.Num();
		for (int i = 0; i < n; i++) {
			if (SegmentsCross(p, q, verts[indices[i]], verts[indices[(i + 1) % n]])) {
				return false;
			}
		}
	}
	return true;
}

}  // namespace

// ==================== loops

void kuSWFShapeParser::MakeLoops() {
	for (int i = 0; i < fillDraws.Num(); i++) {
		MakeLoopsOfFill(fillDraws[i]);
	}
}

void kuSWFShapeParser::MakeLoopsOfFill(swfSPDrawFill_t& fill) {
	kuList<swfSPMorphEdge_t, TAG_SWF>& edges = fill.edges;
	for (int i = 0; i < edges.Num();) {
		if (edges[i].start.from == edges[i].start.to || edges[i].end.from == edges[i].end.to) {
			edges.RemoveIndexFast(i);
		} else {
			i++;
		}
	}

	scratchInts_t pending;
	pending.Resize(edges.Num());
	for (int i = 0; i < edges.Num(); i++) {
		pending.Append(i);
	}

	while (pending.Num() > 0) {
		swfSPLineLoop_t& loop = fill.loops.Alloc();
		loop.hole = false;
		loop.depth = 0;
		loop.startIndices.Clear();
		loop.endIndices.Clear();

		int e = pending[pending.Num() - 1];
		pending.RemoveIndexFast(pending.Num() - 1);
		for (;;) {
			const swfSPMorphEdge_t& edge = edges[e];
			loop.startIndices.Append(edge.start.from);
			loop.endIndices.Append(edge.end.from);
			if (edge.start.control != 0xffff && edge.end.control != 0xffff) {
				const swfSPEdge_t& s = edge.start;
				const swfSPEdge_t& en = edge.end;
				const int count = SWF_CurvePointCount(verts[s.from], verts[s.to], verts[en.from], verts[en.to]);
				for (int k = 0; k < count && !warnedVerts; k++) {
					const kuVec2 startPoint = SWF_CurvePoint(verts[s.from], verts[s.control], verts[s.to], k, count);
					const kuVec2 endPoint = SWF_CurvePoint(verts[en.from], verts[en.control], verts[en.to], k, count);
					const uint16_t startIndex = WeldVert(startPoint);
					const uint16_t endIndex = WeldVert(endPoint);
					if (warnedVerts) {
						break;  // the curve is cut straight from here
					}
					loop.startIndices.Append(startIndex);
					loop.endIndices.Append(endIndex);
				}
			}

			const kuVec2& from = verts[edge.start.from];
			const kuVec2& to = verts[edge.start.to];
			float best = FLT_MAX;
			int bestPending = -1;
			for (int p = 0; p < pending.Num(); p++) {
				const swfSPMorphEdge_t& c = edges[pending[p]];
				if (c.start.from != edge.start.to) {
					continue;
				}
				const float turn = Cross(from - to, verts[c.start.to] - to);
				if (turn < best) {
					best = turn;
					bestPending = p;
				}
			}
			if (bestPending < 0) {
				break;
			}
			e = pending[bestPending];
			pending.RemoveIndexFast(bestPending);
		}

		SplitAtRepeatedCorners(fill);
	}

	ClassifyLoops(fill);
	MergeHoles(fill);
}

// A chain that comes back to a corner it passed (a hole touching its outline,
// two outlines meeting at a corner) is cut there into simple loops, so that
// each can be classified on its own.
void kuSWFShapeParser::SplitAtRepeatedCorners(swfSPDrawFill_t& fill) {
	const int last = fill.loops.Num() - 1;
	kuList<uint16_t, TAG_SWF> chainStart = fill.loops[last].startIndices;
	kuList<uint16_t, TAG_SWF> chainEnd = fill.loops[last].endIndices;
	fill.loops.RemoveIndex(last);

	kuList<uint16_t, TAG_SWF> start;
	kuList<uint16_t, TAG_SWF> end;
	auto emit = [this, &fill](const uint16_t* s, const uint16_t* e, int count) {
		if (count < 3) {
			Warn("kuSWFShapeParser: loop with < 3 verts");
			return;
		}
		swfSPLineLoop_t& loop = fill.loops.Alloc();
		loop.hole = false;
		loop.depth = 0;
		loop.startIndices.Clear();
		loop.endIndices.Clear();
		loop.startIndices.Resize(count);
		loop.endIndices.Resize(count);
		for (int i = 0; i < count; i++) {
			loop.startIndices.Append(s[i]);
			loop.endIndices.Append(e[i]);
		}
	};
	for (int i = 0; i < chainStart.Num(); i++) {
		int seen = -1;
		for (int k = 0; k < start.Num(); k++) {
			if (start[k] == chainStart[i] && end[k] == chainEnd[i]) {
				seen = k;
				break;
			}
		}
		if (seen >= 0) {
			emit(start.Ptr() + seen, end.Ptr() + seen, start.Num() - seen);
			start.SetNum(seen);
			end.SetNum(seen);
		}
		start.Append(chainStart[i]);
		end.Append(chainEnd[i]);
	}
	emit(start.Ptr(), end.Ptr(), start.Num());
}

// A loop inside an odd number of the fill's other loops is a hole, else an
// outline, whatever its winding or side: writers choose both freely. Each
// loop is then wound as its role needs for bridging and ear clipping.
void kuSWFShapeParser::ClassifyLoops(swfSPDrawFill_t& fill) {
	const int numLoops = fill.loops.Num();
	kuList<swfRect_t, TAG_KULIB_LIST> boxes;
	boxes.SetNum(numLoops);
	for (int l = 0; l < numLoops; l++) {
		const swfSPLineLoop_t& loop = fill.loops[l];
		swfRect_t& box = boxes[l];
		box.tl = box.br = verts[loop.startIndices[0]];
		for (int i = 1; i < loop.startIndices.Num(); i++) {
			const kuVec2& v = verts[loop.startIndices[i]];
			box.tl.x = v.x < box.tl.x ? v.x : box.tl.x;
			box.tl.y = v.y < box.tl.y ? v.y : box.tl.y;
			box.br.x = v.x > box.br.x ? v.x : box.br.x;
			box.br.y = v.y > box.br.y ? v.y : box.br.y;
		}
	}
	for (int a = 0; a < numLoops; a++) {
		int depth = 0;
		for (int b = 0; b < numLoops; b++) {
			if (a == b || boxes[a].tl.x < boxes[b].tl.x || boxes[a].tl.y < boxes[b].tl.y ||
			    boxes[a].br.x > boxes[b].br.x || boxes[a].br.y > boxes[b].br.y) {
				continue;
			}
			if (LoopInsideLoop(verts, fill.loops[a], fill.loops[b])) {
				depth++;
			}
		}
		swfSPLineLoop_t& loop = fill.loops[a];
		loop.depth = depth;
		loop.hole = (depth & 1) != 0;
		const double area = SignedArea(verts, loop.startIndices);
		if ((loop.hole && area > 0.0) || (!loop.hole && area < 0.0)) {
			ReverseLoop(loop);
		}
	}
}

void kuSWFShapeParser::MergeHoles(swfSPDrawFill_t& fill) {
	kuList<swfSPLineLoop_t, TAG_SWF>& loops = fill.loops;
	while (loops.Num() > 0) {
		// the hole reaching furthest right goes first, so its bridge crosses no later hole
		float bestX = -1e10f;
		int holeLoop = -1;
		int h = -1;
		for (int l = 0; l < loops.Num(); l++) {
			if (!loops[l].hole) {
				continue;
			}
			for (int i = 0; i < loops[l].startIndices.Num(); i++) {
				const float x = verts[loops[l].startIndices[i]].x;
				if (x > bestX) {
					bestX = x;
					holeLoop = l;
					h = i;
				}
			}
		}
		if (holeLoop < 0) {
			break;
		}
		swfSPLineLoop_t& hole = loops[holeLoop];

		// the innermost outline around the hole; its right-most corner may touch
		// that outline, so the other corners are tried too
		int container = -1;
		const int numHole = hole.startIndices.Num();
		for (int tried = 0; tried < numHole && container < 0; tried++) {
			const int corner = (h + tried) % numHole;
			const kuVec2 p = verts[hole.startIndices[corner]];
			int bestDepth = -1;
			for (int l = 0; l < loops.Num(); l++) {
				const swfSPLineLoop_t& outline = loops[l];
				if (outline.hole || outline.startIndices.Num() == 0 || outline.depth >= hole.depth ||
				    outline.depth <= bestDepth || HasIndex(outline.startIndices, hole.startIndices[corner])) {
					continue;
				}
				if (LoopContainsPoint(verts, outline.startIndices, p)) {
					container = l;
					bestDepth = outline.depth;
				}
			}
			if (container >= 0) {
				h = corner;
			}
		}
		if (container < 0) {
			// nothing to cut it into: drawn as the outline it then is
			Warn("kuSWFShapeParser: Hole not in a shape");
			hole.hole = false;
			ReverseLoop(hole);
			continue;
		}
		swfSPLineLoop_t& outline = loops[container];
		const int numOutline = outline.startIndices.Num();
		kuList<uint16_t, TAG_SWF> mergedStart;
		kuList<uint16_t, TAG_SWF> mergedEnd;
		mergedStart.Resize(numOutline + numHole + 2);
		mergedEnd.Resize(numOutline + numHole + 2);
		auto add = [&](const swfSPLineLoop_t& loop, int from, int to) {
			for (int i = from; i <= to; i++) {
				mergedStart.Append(loop.startIndices[i]);
				mergedEnd.Append(loop.endIndices[i]);
			}
		};

		// a hole that touches its outline at a corner is entered there: a bridge
		// elsewhere would meet the outline twice
		int sharedS = -1;
		int sharedH = -1;
		for (int i = 0; i < numHole && sharedS < 0; i++) {
			for (int j = 0; j < numOutline; j++) {
				if (hole.startIndices[i] == outline.startIndices[j] && hole.endIndices[i] == outline.endIndices[j]) {
					sharedH = i;
					sharedS = j;
					break;
				}
			}
		}
		if (sharedS >= 0) {
			add(outline, 0, sharedS);
			add(hole, sharedH + 1, numHole - 1);
			add(hole, 0, sharedH - 1);
			add(outline, sharedS, numOutline - 1);
			outline.startIndices = mergedStart;
			outline.endIndices = mergedEnd;
			loops.RemoveIndexFast(holeLoop);
			continue;
		}

		const kuVec2 p = verts[hole.startIndices[h]];

		// the nearest corner at or right of p that the bridge reaches without
		// crossing an edge; the nearest of all when none is clear
		float nearest = 1e10f;
		float nearestClear = 1e10f;
		int s = -1;
		int sClear = -1;
		for (int i = 0; i < outline.startIndices.Num(); i++) {
			const kuVec2& q = verts[outline.startIndices[i]];
			if (q.x < p.x) {
				continue;
			}
			const float d = (q - p).Length();
			if (d < nearest) {
				nearest = d;
				s = i;
			}
			if (d < nearestClear && BridgeIsClear(verts, loops, p, q)) {
				nearestClear = d;
				sClear = i;
			}
		}
		if (sClear >= 0) {
			s = sClear;
		}
		if (s < 0) {
			s = 0;  // cannot happen for a contained point; kept safe all the same
		}

		add(outline, 0, s);
		add(hole, h, numHole - 1);
		add(hole, 0, h);
		add(outline, s, numOutline - 1);
		outline.startIndices = mergedStart;
		outline.endIndices = mergedEnd;
		loops.RemoveIndexFast(holeLoop);
	}
}

// ==================== ear clipping

namespace {

// The corner measure of the ear a, b, d; one expression for both searches, so they agree to the bit.
float EarCross(const kuVec2& a, const kuVec2& b, const kuVec2& d) {
	return (a.x - b.x) * (b.y - d.y) - (a.y - b.y) * (b.x - d.x);
}

// The rows (x, y, 1) of the three corners, inverted when that can be done; left as built otherwise.
kuMat3 EarMatrix(const kuVec2& a, const kuVec2& b, const kuVec2& d) {
	kuMat3 m(a.x, a.y, 1.0f, b.x, b.y, 1.0f, d.x, d.y, 1.0f);
	m.InverseSelf();
	return m;
}

bool EarInside(const kuMat3& m, const kuVec2& v) {
	const float s1 = v.x * m[0].x + v.y * m[1].x + m[2].x;
	const float s2 = v.x * m[0].y + v.y * m[1].y + m[2].y;
	const float s3 = v.x * m[0].z + v.y * m[1].z + m[2].z;
	return (s1 > 0) == (s2 > 0) && (s2 > 0) == (s3 > 0);
}

bool EarStrictlyInside(const kuMat3& m, const kuVec2& v) {
	const float s1 = v.x * m[0].x + v.y * m[1].x + m[2].x;
	const float s2 = v.x * m[0].y + v.y * m[1].y + m[2].y;
	const float s3 = v.x * m[0].z + v.y * m[1].z + m[2].z;
	const float eps = 1e-5f;
	return s1 > eps && s2 > eps && s3 > eps;
}

// One ear's corners and inverted matrices, start and end shape.
struct earShape_t {
	kuVec2 s[3], e[3];
	kuMat3 startMat, endMat;

	void Set(const kuVec2& s1, const kuVec2& s2, const kuVec2& s3, const kuVec2& e1, const kuVec2& e2,
	         const kuVec2& e3) {
		s[0] = s1, s[1] = s2, s[2] = s3;
		e[0] = e1, e[1] = e2, e[2] = e3;
		startMat = EarMatrix(s1, s2, s3);
		endMat = EarMatrix(e1, e2, e3);
	}
	bool SharesStart(const kuVec2& v) const { return v == s[0] || v == s[1] || v == s[2]; }

	// Whether a corner that is not one of the ear's own (start v, end ve, and its neighbours' start
	// positions) lies in the ear. A corner met twice (at a bridge, or where a hole touches its outline)
	// is not inside the ear, whatever rounding says; its edges may be, and then cutting the ear would
	// cover them.
	bool Blocks(const kuVec2& v, const kuVec2& ve, const kuVec2& prev, const kuVec2& next) const {
		bool blocked;
		if (SharesStart(v)) {
			blocked = EarStrictlyInside(startMat, (v + prev) * 0.5f) || EarStrictlyInside(startMat, (v + next) * 0.5f);
		} else {
			blocked = EarInside(startMat, v);
		}
		if (!blocked && !(ve == e[0] || ve == e[1] || ve == e[2])) {
			blocked = EarInside(endMat, ve);
		}
		return blocked;
	}
};

// Cuts one loop into the ears FindEarVert would pick, cut after cut, at
// quadratic cost instead of cubic: every ear keeps the number of corners
// inside it, and a cut only changes the two ears beside it, the removed
// corner's part in the other ears' counts, and the neighbours of the two
// corners beside it. Corners are named by their place in the loop as built.
class kuSWFEarClipper {
public:
	// workLeft is the shape's budget of corner tests, spent as they are made.
	kuSWFEarClipper(const kuList<kuVec2, TAG_SWF>& verts, const swfSPLineLoop_t& loop, int64_t& workLeft);

	// The first corner of the next ear to cut; -1 when no ear is open, -2 when the budget is spent.
	int NextEar();
	// Cuts the ear of that first corner: its second corner leaves the loop.
	void Cut(int c1);
	int Next(int c) const { return corners[c].next; }
	const kuVec2& Start(int c) const { return corners[c].start; }
	const kuVec2& End(int c) const { return corners[c].end; }
	// The loop's uncut corners, in order.
	void Corners(swfSPLineLoop_t& loop) const;

private:
	struct corner_t {
		kuVec2 start, end;
		uint16_t startIndex, endIndex;
		int prev, next;
		bool alive;
	};
	struct ear_t {
		int c1, c2, c3;
		float cross;
		int blockers;  // corners inside the ear
		earShape_t shape;
	};

	void MakeEar(int c1);
	bool Blocks(const ear_t& ear, int j);
	// The order of FindEarVert's sort where measures differ; by place where they tie.
	bool Before(int a, int b) const;

	kuList<corner_t, TAG_SWF> corners;
	kuList<ear_t, TAG_SWF> ears;      // by first corner
	kuList<int, TAG_SWF> order;       // the living ears, Before-sorted
	kuList<earVert_t, TAG_SWF> tied;  // scratch of the sort that settles ties
	int n = 0;
	int alive = 0;
	bool outOfWork = false;
	int64_t& workLeft;
};

}  // namespace

int kuSWFShapeParser::FindEarVert(const swfSPLineLoop_t& loop) {
	const int n = loop.startIndices.Num();
	kuList<earVert_t, TAG_KULIB_LIST> ears;
	ears.SetNum(n);
	for (int i = 0; i < n; i++) {
		earVert_t& ear = ears[i];
		ear.i1 = i;
		ear.i2 = (i + 1) % n;
		ear.i3 = (i + 2) % n;
		ear.cross = EarCross(verts[loop.startIndices[ear.i1]], verts[loop.startIndices[ear.i2]],
		                     verts[loop.startIndices[ear.i3]]);
	}
	kuSort_Ears().Sort(ears.Ptr(), static_cast<unsigned int>(n));

	for (int c = 0; c < n; c++) {
		const earVert_t& ear = ears[c];
		if (ear.cross < 0.0f) {
			continue;
		}
		earShape_t shape;
		shape.Set(verts[loop.startIndices[ear.i1]], verts[loop.startIndices[ear.i2]], verts[loop.startIndices[ear.i3]],
		          verts[loop.endIndices[ear.i1]], verts[loop.endIndices[ear.i2]], verts[loop.endIndices[ear.i3]]);
		bool blocked = false;
		for (int j = 0; j < n && !blocked; j++) {
			if (j == ear.i1 || j == ear.i2 || j == ear.i3) {
				continue;
			}
			blocked = shape.Blocks(verts[loop.startIndices[j]], verts[loop.endIndices[j]],
			                       verts[loop.startIndices[(j + n - 1) % n]], verts[loop.startIndices[(j + 1) % n]]);
		}
		if (!blocked) {
			return ear.i1;
		}
	}
	return -1;
}

// ---- the cutter

kuSWFEarClipper::kuSWFEarClipper(const kuList<kuVec2, TAG_SWF>& verts, const swfSPLineLoop_t& loop, int64_t& workLeft)
    : workLeft(workLeft) {
	n = loop.startIndices.Num();
	alive = n;
	corners.SetNum(n);
	ears.SetNum(n);
	for (int i = 0; i < n; i++) {
		corner_t& c = corners[i];
		c.start = verts[loop.startIndices[i]];
		c.end = verts[loop.endIndices[i]];
		c.startIndex = loop.startIndices[i];
		c.endIndex = loop.endIndices[i];
		c.prev = (i + n - 1) % n;
		c.next = (i + 1) % n;
		c.alive = true;
	}
	if (n < 3) {
		return;
	}
	// every ear tests every corner once before the first cut
	if (static_cast<int64_t>(n) * n > workLeft) {
		outOfWork = true;
		return;
	}
	order.SetNum(0);
	for (int i = 0; i < n; i++) {
		MakeEar(i);
		order.Append(i);
	}
	std::sort(order.begin(), order.end(), [this](int a, int b) { return Before(a, b); });
}

bool kuSWFEarClipper::Before(int a, int b) const {
	// a measure that is not a number goes last, so the order stays strict
	auto key = [](float f) { return f == f ? f : FLT_MAX; };
	const float x = key(ears[a].cross);
	const float y = key(ears[b].cross);
	if (x < y) {
		return true;
	}
	if (y < x) {
		return false;
	}
	return a < b;
}

bool kuSWFEarClipper::Blocks(const ear_t& ear, int j) {
	if (j == ear.c1 || j == ear.c2 || j == ear.c3) {
		return false;
	}
	workLeft--;
	// the cutter's inner loops: read through the array, not the checked index
	const corner_t* all = corners.Ptr();
	const corner_t& c = all[j];
	return ear.shape.Blocks(c.start, c.end, all[c.prev].start, all[c.next].start);
}

void kuSWFEarClipper::MakeEar(int c1) {
	ear_t& ear = ears[c1];
	ear.c1 = c1;
	ear.c2 = corners[c1].next;
	ear.c3 = corners[ear.c2].next;
	const corner_t& a = corners[ear.c1];
	const corner_t& b = corners[ear.c2];
	const corner_t& d = corners[ear.c3];
	ear.cross = EarCross(a.start, b.start, d.start);
	ear.shape.Set(a.start, b.start, d.start, a.end, b.end, d.end);
	ear.blockers = 0;
	const corner_t* all = corners.Ptr();
	for (int j = ear.c3, k = 0; k < alive - 3; k++) {
		j = all[j].next;
		ear.blockers += Blocks(ear, j) ? 1 : 0;
	}
}

int kuSWFEarClipper::NextEar() {
	if (outOfWork || workLeft < 0) {
		outOfWork = true;
		return -2;
	}
	if (alive < 3) {
		return -1;
	}
	// the ears in the order of their measure; those below 0 are never cut
	const ear_t* all = ears.Ptr();
	const int* living = order.Ptr();
	int first = 0;
	while (first < order.Num() && all[living[first]].cross < 0.0f) {
		first++;
	}
	int found = -1;
	int ties = 0;
	for (int i = first; i < order.Num(); i++) {
		const ear_t& ear = all[living[i]];
		if (found >= 0 && all[found].cross < ear.cross) {
			break;
		}
		if (ear.blockers == 0) {
			found = found < 0 ? order[i] : found;
			ties++;
		}
	}
	if (ties <= 1) {
		return found;
	}
	// Open ears of equal measure: the one FindEarVert's unstable sort puts first, so that both cut the
	// same triangles. Only ties pay for the sort.
	kuList<earVert_t, TAG_SWF>& byPosition = tied;
	byPosition.SetNum(alive);
	int start = 0;
	while (!corners[start].alive) {
		start++;
	}
	for (int i = 0, c = start; i < alive; i++, c = corners[c].next) {
		byPosition[i].i1 = c;  // the corner itself, not its position: the sort only moves it along
		byPosition[i].i2 = byPosition[i].i3 = 0;
		byPosition[i].cross = ears[c].cross;
	}
	workLeft -= alive;
	kuSort_Ears().Sort(byPosition.Ptr(), static_cast<unsigned int>(alive));
	for (int i = 0; i < alive; i++) {
		const ear_t& ear = ears[byPosition[i].i1];
		if (ear.cross >= 0.0f && ear.blockers == 0) {
			return byPosition[i].i1;
		}
	}
	return found;
}

void kuSWFEarClipper::Cut(int c1) {
	const int r = corners[c1].next;
	const int p = c1;
	const int q = corners[r].next;
	const int pp = corners[p].prev;
	if (alive <= 3) {
		corners[r].alive = false;
		corners[p].next = q;
		corners[q].prev = p;
		alive--;
		order.SetNum(0);
		return;
	}
	// the ears that hold r go; the others lose r, and p and q get new neighbours, which the test of a
	// corner met twice reads
	for (int i = 0; i < order.Num();) {
		const int e = order[i];
		if (e == pp || e == p || e == r) {
			order.RemoveIndex(i);
		} else {
			i++;
		}
	}
	auto recount = [this, p, q](int sign) {
		const kuVec2 pStart = corners[p].start;
		const kuVec2 qStart = corners[q].start;
		ear_t* all = ears.Ptr();
		const int* living = order.Ptr();
		for (int i = 0; i < order.Num(); i++) {
			ear_t& ear = all[living[i]];
			if (ear.shape.SharesStart(pStart) && Blocks(ear, p)) {
				ear.blockers += sign;
			}
			if (ear.shape.SharesStart(qStart) && Blocks(ear, q)) {
				ear.blockers += sign;
			}
		}
	};
	{
		ear_t* all = ears.Ptr();
		const int* living = order.Ptr();
		for (int i = 0; i < order.Num(); i++) {
			ear_t& ear = all[living[i]];
			if (Blocks(ear, r)) {
				ear.blockers--;
			}
		}
	}
	recount(-1);
	corners[r].alive = false;
	corners[p].next = q;
	corners[q].prev = p;
	alive--;
	recount(+1);
	for (int e : {pp, p}) {
		MakeEar(e);
		// the living ears stay in their order, which no cut changes but for the two made again: found by halving
		const int at = static_cast<int>(
		    std::lower_bound(order.begin(), order.end(), e, [this](int a, int b) { return Before(a, b); }) -
		    order.begin());
		order.Insert(e, at);
	}
}

void kuSWFEarClipper::Corners(swfSPLineLoop_t& loop) const {
	loop.startIndices.SetNum(0);
	loop.endIndices.SetNum(0);
	for (int i = 0; i < n; i++) {
		if (corners[i].alive) {
			loop.startIndices.Append(corners[i].startIndex);
			loop.endIndices.Append(corners[i].endIndex);
		}
	}
}

void kuSWFShapeParser::AddUniqueVert(kuSWFShapeDrawFill& drawFill, const kuVec2& start, const kuVec2& end) {
	int index = -1;
	for (int i = 0; i < drawFill.startVerts.Num(); i++) {
		if (drawFill.startVerts[i] == start && (!morph || drawFill.endVerts[i] == end)) {
			index = i;
			break;
		}
	}
	if (index < 0) {
		index = drawFill.startVerts.Append(start);
		if (morph) {
			drawFill.endVerts.Append(end);
		}
	}
	drawFill.indices.Append(static_cast<uint16_t>(index));
}

namespace {

// Clips every loop of a fill into triangles; emit(start, end) adds one corner
// and says false when the output is full.
template <class EMIT>
void ClipLoops(kuSWFShapeParser& parser, swfSPDrawFill_t& fill, EMIT emit, int& numVerts) {
	for (int l = 0; l < fill.loops.Num(); l++) {
		swfSPLineLoop_t& loop = fill.loops[l];
		const int n = loop.startIndices.Num();
		if (n <= 2) {
			continue;
		}
		kuSWFEarClipper clipper(parser.verts, loop, parser.clipWorkLeft);
		bool full = false;
		for (int clip = 0; clip < n - 2; clip++) {
			const int ear = clipper.NextEar();
			if (ear == -2) {
				parser.outOfWork = true;
				if (!parser.warnedClipWork) {
					parser.Warn(
					    "kuSWFShapeParser: shape takes more than %lld corner tests to fill, the rest is left out",
					    static_cast<long long>(kuSWFShapeParser::MAX_CLIP_WORK));
					parser.warnedClipWork = true;
				} else {
					// unfilled all the same
					parser.warnings++;
				}
				break;
			}
			if (ear < 0) {
				parser.Warn("kuSWFShapeParser: could not find an ear vert");
				break;
			}
			// a triangle needs room for three new corners
			if (numVerts > kuSWFShapeParser::MAX_VERTS - 3) {
				parser.Warn("kuSWFShapeParser: fill of more than %d positions, the rest is left out",
				            kuSWFShapeParser::MAX_VERTS);
				full = true;
				break;
			}
			const int i2 = clipper.Next(ear);
			const int i3 = clipper.Next(i2);
			emit(clipper.Start(ear), clipper.End(ear));
			emit(clipper.Start(i2), clipper.End(i2));
			emit(clipper.Start(i3), clipper.End(i3));
			clipper.Cut(ear);
		}
		// cutting consumes the loop: what was not cut stays
		clipper.Corners(loop);
		if (full) {
			return;
		}
	}
}

}  // namespace

void kuSWFShapeParser::TriangulateSoup(kuSWFShape& shape) {
	MakeLoops();
	shape.fillDraws.SetNum(fillDraws.Num());
	for (int i = 0; i < fillDraws.Num(); i++) {
		kuSWFShapeDrawFill& drawFill = shape.fillDraws[i];
		drawFill.style = fillDraws[i].style;
		int numVerts = drawFill.startVerts.Num();
		ClipLoops(
		    *this, fillDraws[i],
		    [this, &drawFill, &numVerts](const kuVec2& start, const kuVec2& end) {
			    AddUniqueVert(drawFill, start, end);
			    numVerts = drawFill.startVerts.Num();
		    },
		    numVerts);
	}
}

void kuSWFShapeParser::TriangulateSoup(kuSWFFontGlyph& glyph) {
	MakeLoops();
	if (fillDraws.Num() == 0) {
		return;
	}
	int numVerts = glyph.verts.Num();
	ClipLoops(
	    *this, fillDraws[0],
	    [&glyph, &numVerts](const kuVec2& start, const kuVec2&) {
		    int index = -1;
		    for (int i = 0; i < glyph.verts.Num(); i++) {
			    if (glyph.verts[i] == start) {
				    index = i;
				    break;
			    }
		    }
		    if (index < 0) {
			    index = glyph.verts.Append(start);
		    }
		    glyph.indices.Append(static_cast<uint16_t>(index));
		    numVerts = glyph.verts.Num();
	    },
	    numVerts);
}
