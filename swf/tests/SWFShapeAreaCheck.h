#ifndef SWF_TESTS_SWFSHAPEAREACHECK_H
#define SWF_TESTS_SWFSHAPEAREACHECK_H

// Checks triangles against the outline they fill, independently of the
// tessellator: the outline's edges are flattened here, its even-odd area is
// integrated slab by slab, and a grid of sample points must be covered by at
// most one triangle and by one exactly where the outline's even-odd rule says
// inside. So a lost fill, a stray triangle and an overlap all show.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "swf/SWFShapeParser.h"

struct seg_t {
	double ax, ay, bx, by;
};

using triangle_t = std::array<kuVec2, 3>;

// The start shape of a fill's edges as straight pieces (the loader's curve point counts).
inline std::vector<seg_t> FlattenedEdges(const kuSWFShapeParser& parser, int fill) {
	std::vector<seg_t> out;
	for (const swfSPMorphEdge_t& edge : parser.fillDraws[fill].edges) {
		const kuVec2 a = parser.verts[edge.start.from];
		const kuVec2 b = parser.verts[edge.start.to];
		if (edge.start.control == 0xffff) {
			out.push_back({a.x, a.y, b.x, b.y});
			continue;
		}
		const kuVec2 q = parser.verts[edge.start.control];
		const kuVec2 ea = parser.verts[edge.end.from];
		const kuVec2 eb = parser.verts[edge.end.to];
		const double len = std::max(std::hypot(b.x - a.x, b.y - a.y), std::hypot(eb.x - ea.x, eb.y - ea.y));
		const int count = 1 + static_cast<int>(len / 10.0);
		double px = a.x;
		double py = a.y;
		for (int k = 0; k <= count; k++) {
			double x = b.x;
			double y = b.y;
			if (k < count) {
				const double t = (k + 1.0) / (count + 1.0);
				x = (1 - t) * (1 - t) * a.x + 2 * t * (1 - t) * q.x + t * t * b.x;
				y = (1 - t) * (1 - t) * a.y + 2 * t * (1 - t) * q.y + t * t * b.y;
			}
			out.push_back({px, py, x, y});
			px = x;
			py = y;
		}
	}
	return out;
}

inline double XAt(const seg_t& s, double y) {
	return s.ax + (y - s.ay) * (s.bx - s.ax) / (s.by - s.ay);
}

// Even-odd area: between every two distinct y values (ends and crossings) the
// spanning pieces are sorted by x and taken in pairs; an unpaired last piece
// (an open chain) adds nothing.
inline double EvenOddArea(const std::vector<seg_t>& segs) {
	std::vector<double> ys;
	for (const seg_t& s : segs) {
		ys.push_back(s.ay);
		ys.push_back(s.by);
	}
	for (size_t i = 0; i < segs.size(); i++) {
		for (size_t j = i + 1; j < segs.size(); j++) {
			const seg_t& p = segs[i];
			const seg_t& q = segs[j];
			const double d = (p.bx - p.ax) * (q.by - q.ay) - (p.by - p.ay) * (q.bx - q.ax);
			if (d == 0) {
				continue;
			}
			const double t = ((q.ax - p.ax) * (q.by - q.ay) - (q.ay - p.ay) * (q.bx - q.ax)) / d;
			const double u = ((q.ax - p.ax) * (p.by - p.ay) - (q.ay - p.ay) * (p.bx - p.ax)) / d;
			if (t > 0 && t < 1 && u > 0 && u < 1) {
				ys.push_back(p.ay + t * (p.by - p.ay));
			}
		}
	}
	std::sort(ys.begin(), ys.end());
	ys.erase(std::unique(ys.begin(), ys.end()), ys.end());
	double area = 0;
	for (size_t i = 0; i + 1 < ys.size(); i++) {
		const double y0 = ys[i];
		const double y1 = ys[i + 1];
		const double ym = (y0 + y1) / 2;
		struct span_t {
			double xm, x0, x1;
		};
		std::vector<span_t> spans;
		for (const seg_t& s : segs) {
			if (std::min(s.ay, s.by) <= y0 && std::max(s.ay, s.by) >= y1 && s.ay != s.by) {
				spans.push_back({XAt(s, ym), XAt(s, y0), XAt(s, y1)});
			}
		}
		std::sort(spans.begin(), spans.end(), [](const span_t& a, const span_t& b) { return a.xm < b.xm; });
		for (size_t k = 0; k + 1 < spans.size(); k += 2) {
			area += ((spans[k + 1].x0 - spans[k].x0) + (spans[k + 1].x1 - spans[k].x1)) / 2 * (y1 - y0);
		}
	}
	return area;
}

inline bool InsideEvenOdd(const std::vector<seg_t>& segs, double x, double y) {
	bool inside = false;
	for (const seg_t& s : segs) {
		if ((s.ay > y) != (s.by > y) && x < XAt(s, y)) {
			inside = !inside;
		}
	}
	return inside;
}

inline double TriangleArea(const triangle_t& t) {
	return 0.5 * ((static_cast<double>(t[1].x) - t[0].x) * (static_cast<double>(t[2].y) - t[0].y) -
	              (static_cast<double>(t[2].x) - t[0].x) * (static_cast<double>(t[1].y) - t[0].y));
}

inline bool InTriangle(const triangle_t& t, double x, double y) {
	auto side = [x, y](const kuVec2& a, const kuVec2& b) {
		return (static_cast<double>(b.x) - a.x) * (y - a.y) - (static_cast<double>(b.y) - a.y) * (x - a.x);
	};
	const double d1 = side(t[0], t[1]);
	const double d2 = side(t[1], t[2]);
	const double d3 = side(t[2], t[0]);
	return (d1 > 0 && d2 > 0 && d3 > 0) || (d1 < 0 && d2 < 0 && d3 < 0);
}

inline std::vector<triangle_t> Triangles(const kuList<kuVec2, TAG_SWF>& verts,
                                         const kuList<uint16_t, TAG_SWF>& indices) {
	std::vector<triangle_t> out;
	for (int i = 0; i + 2 < indices.Num(); i += 3) {
		out.push_back({verts[indices[i]], verts[indices[i + 1]], verts[indices[i + 2]]});
	}
	return out;
}

// Area within a part in 10^4 (and 10^-3 square pixels), and 40 x 40 samples.
inline void ExpectFillsOutline(const std::vector<triangle_t>& tris, const std::vector<seg_t>& segs,
                               const std::string& what) {
	double triArea = 0;
	for (const triangle_t& t : tris) {
		triArea += std::fabs(TriangleArea(t));
	}
	const double area = EvenOddArea(segs);
	EXPECT_NEAR(triArea, area, 1e-3 + 1e-4 * area) << what;
	if (segs.empty()) {
		return;
	}
	double x0 = segs[0].ax;
	double x1 = x0;
	double y0 = segs[0].ay;
	double y1 = y0;
	for (const seg_t& s : segs) {
		x0 = std::min({x0, s.ax, s.bx});
		x1 = std::max({x1, s.ax, s.bx});
		y0 = std::min({y0, s.ay, s.by});
		y1 = std::max({y1, s.ay, s.by});
	}
	const int n = 40;
	for (int i = 0; i < n; i++) {
		for (int j = 0; j < n; j++) {
			const double x = x0 + (x1 - x0) * (i + 0.3719) / n;
			const double y = y0 + (y1 - y0) * (j + 0.6173) / n;
			// an open chain (odd crossings on the line) bounds nothing certain
			int crossings = 0;
			for (const seg_t& s : segs) {
				crossings += (s.ay > y) != (s.by > y);
			}
			if (crossings % 2 != 0) {
				continue;
			}
			int covered = 0;
			for (const triangle_t& t : tris) {
				covered += InTriangle(t, x, y);
			}
			const int inside = InsideEvenOdd(segs, x, y);
			if (covered != inside) {
				ADD_FAILURE() << what << ": (" << x << ", " << y << ") covered by " << covered
				              << " triangles, inside the outline " << inside;
				return;
			}
		}
	}
}

#endif
