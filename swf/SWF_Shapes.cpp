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
	auto emit = [&fill](const uint16_t* s, const uint16_t* e, int count) {
		if (count < 3) {
			kuLib::Warning("kuSWFShapeParser: loop with < 3 verts");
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
			kuLib::Warning("kuSWFShapeParser: Hole not in a shape");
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

int kuSWFShapeParser::FindEarVert(const swfSPLineLoop_t& loop) {
	const int n = loop.startIndices.Num();
	kuList<earVert_t, TAG_KULIB_LIST> ears;
	ears.SetNum(n);
	for (int i = 0; i < n; i++) {
		earVert_t& ear = ears[i];
		ear.i1 = i;
		ear.i2 = (i + 1) % n;
		ear.i3 = (i + 2) % n;
		const kuVec2& a = verts[loop.startIndices[ear.i1]];
		const kuVec2& b = verts[loop.startIndices[ear.i2]];
		const kuVec2& d = verts[loop.startIndices[ear.i3]];
		ear.cross = (a.x - b.x) * (b.y - d.y) - (a.y - b.y) * (b.x - d.x);
	}
	kuSort_Ears().Sort(ears.Ptr(), static_cast<unsigned int>(n));

	auto inside = [](const kuMat3& m, const kuVec2& v) {
		const float s1 = v.x * m[0].x + v.y * m[1].x + m[2].x;
		const float s2 = v.x * m[0].y + v.y * m[1].y + m[2].y;
		const float s3 = v.x * m[0].z + v.y * m[1].z + m[2].z;
		return (s1 > 0) == (s2 > 0) && (s2 > 0) == (s3 > 0);
	};
	auto strictlyInside = [](const kuMat3& m, const kuVec2& v) {
		const float s1 = v.x * m[0].x + v.y * m[1].x + m[2].x;
		const float s2 = v.x * m[0].y + v.y * m[1].y + m[2].y;
		const float s3 = v.x * m[0].z + v.y * m[1].z + m[2].z;
		const float eps = 1e-5f;
		return s1 > eps && s2 > eps && s3 > eps;
	};
	for (int c = 0; c < n; c++) {
		const earVert_t& ear = ears[c];
		if (ear.cross < 0.0f) {
			continue;
		}
		const kuVec2& s1 = verts[loop.startIndices[ear.i1]];
		const kuVec2& s2 = verts[loop.startIndices[ear.i2]];
		const kuVec2& s3 = verts[loop.startIndices[ear.i3]];
		const kuVec2& e1 = verts[loop.endIndices[ear.i1]];
		const kuVec2& e2 = verts[loop.endIndices[ear.i2]];
		const kuVec2& e3 = verts[loop.endIndices[ear.i3]];
		kuMat3 startMat(s1.x, s1.y, 1.0f, s2.x, s2.y, 1.0f, s3.x, s3.y, 1.0f);
		kuMat3 endMat(e1.x, e1.y, 1.0f, e2.x, e2.y, 1.0f, e3.x, e3.y, 1.0f);
		startMat.InverseSelf();
		endMat.InverseSelf();
		bool blocked = false;
		for (int j = 0; j < n && !blocked; j++) {
			if (j == ear.i1 || j == ear.i2 || j == ear.i3) {
				continue;
			}
			const kuVec2& v = verts[loop.startIndices[j]];
			const kuVec2& ve = verts[loop.endIndices[j]];
			// A corner met twice (at a bridge, or where a hole touches its
			// outline) is not inside the ear, whatever rounding says; its
			// edges may be, and then cutting the ear would cover them.
			if (v == s1 || v == s2 || v == s3) {
				const kuVec2& prev = verts[loop.startIndices[(j + n - 1) % n]];
				const kuVec2& next = verts[loop.startIndices[(j + 1) % n]];
				blocked = strictlyInside(startMat, (v + prev) * 0.5f) || strictlyInside(startMat, (v + next) * 0.5f);
			} else {
				blocked = inside(startMat, v);
			}
			if (!blocked && !(ve == e1 || ve == e2 || ve == e3)) {
				blocked = inside(endMat, ve);
			}
		}
		if (!blocked) {
			return ear.i1;
		}
	}
	return -1;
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
		for (int clip = 0; clip < n - 2; clip++) {
			const int ear = parser.FindEarVert(loop);
			if (ear < 0) {
				kuLib::Warning("kuSWFShapeParser: could not find an ear vert");
				break;
			}
			// a triangle needs room for three new corners
			if (numVerts > kuSWFShapeParser::MAX_VERTS - 3) {
				kuLib::Warning("kuSWFShapeParser: fill of more than %d positions, the rest is left out",
				               kuSWFShapeParser::MAX_VERTS);
				return;
			}
			const int m = loop.startIndices.Num();
			const int i1 = ear;
			const int i2 = (ear + 1) % m;
			const int i3 = (ear + 2) % m;
			emit(parser.verts[loop.startIndices[i1]], parser.verts[loop.endIndices[i1]]);
			emit(parser.verts[loop.startIndices[i2]], parser.verts[loop.endIndices[i2]]);
			emit(parser.verts[loop.startIndices[i3]], parser.verts[loop.endIndices[i3]]);
			loop.startIndices.RemoveIndex(i2);
			loop.endIndices.RemoveIndex(i2);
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
