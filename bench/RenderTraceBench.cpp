// Two render-world queries over plain loops on the same data: the bounds tracker's search of 2048 boxes over a
// loop of float bounds tests, and a segment traced through a surface of 10 000 triangles over a plain
// segment-triangle test of every triangle.

#include <benchmark/benchmark.h>

#include <vector>

#include "bench/support/RatioReporter.h"
#include "kulib/geometry/Bounds.h"
#include "kulib/math/Random.h"
#include "renderer/BoundsTrack.h"
#include "renderer/world/RenderWorldLocal.h"
#include "renderer/world/TriSurf.h"

namespace {

// The fixed seed gives both bounds benchmarks the same boxes in the same order.
std::vector<kuBounds> Boxes() {
	std::vector<kuBounds> boxes;
	kuRandom random(7);
	for (int i = 0; i < MAX_BOUNDS_TRACK_INDEXES; i++) {
		kuVec3 mins;
		for (int k = 0; k < 3; k++) {
			mins[k] = (float)(random.RandomInt() % 20000 - 10000);
		}
		boxes.push_back(kuBounds(mins, mins + kuVec3(500, 500, 500)));
	}
	return boxes;
}

// A box 500 wide overlaps this cube on one axis when its low corner lies between -2500 and 2000.
// If corners spread evenly over the 20000 range, that is 22.5 % per axis and about 1.1 % over
// three, or some 23 boxes of 2048.
const kuBounds QUERY(kuVec3(-2000, -2000, -2000), kuVec3(2000, 2000, 2000));

void KuBoundsQuery2048(benchmark::State& state) {
	kuBoundsTrack track;
	const std::vector<kuBounds> boxes = Boxes();
	for (int i = 0; i < MAX_BOUNDS_TRACK_INDEXES; i++) {
		track.SetIndex(i, boxes[i]);
	}
	// Room for every index, because the search receives a bare pointer with no size.
	std::vector<int> found(MAX_BOUNDS_TRACK_INDEXES);
	for (auto _ : state) {
		benchmark::DoNotOptimize(track.FindIntersections(QUERY, found.data()));
	}
}

void StdBoundsQuery2048(benchmark::State& state) {
	const std::vector<kuBounds> boxes = Boxes();
	std::vector<int> found(MAX_BOUNDS_TRACK_INDEXES);
	for (auto _ : state) {
		int n = 0;
		for (int i = 0; i < MAX_BOUNDS_TRACK_INDEXES; i++) {
			if (boxes[i].IntersectsBounds(QUERY)) {
				found[n++] = i;
			}
		}
		benchmark::DoNotOptimize(n);
	}
}

// 50 x 100 quads in the plane z = 0 facing +z: 10 000 triangles.
srfTriangles_t* Grid() {
	const int W = 50, H = 100;
	srfTriangles_t* tri = R_AllocStaticTriSurf();
	R_AllocStaticTriSurfVerts(tri, (W + 1) * (H + 1));
	R_AllocStaticTriSurfIndexes(tri, W * H * 6);
	for (int y = 0; y <= H; y++) {
		for (int x = 0; x <= W; x++) {
			kuDrawVert& v = tri->verts[y * (W + 1) + x];
			v.Clear();
			v.xyz = kuVec3((float)x * 10.0f, (float)y * 10.0f, 0.0f);
		}
	}
	int n = 0;
	for (int y = 0; y < H; y++) {
		for (int x = 0; x < W; x++) {
			// With 51 vertices per row, the first quad has a=0, b=1, c=51, d=52 and yields
			// triangles 0,1,52 and 0,52,51. The highest vertex number, 51 * 101 - 1 = 5150, fits
			// 16 bits.
			const uint16_t a = (uint16_t)(y * (W + 1) + x), b = (uint16_t)(a + 1);
			const uint16_t c = (uint16_t)(a + W + 1), d = (uint16_t)(c + 1);
			for (uint16_t i : {a, b, d, a, d, c}) {
				tri->indexes[n++] = i;
			}
		}
	}
	tri->numVerts = (W + 1) * (H + 1);
	tri->numIndexes = n;
	return tri;
}

// Crosses z = 0 halfway, at (252, 500), which lies on the line between two rows of quads.
const kuVec3 START(251, 503, 100), END(253, 497, -100);

void KuLocalTrace10k(benchmark::State& state) {
	srfTriangles_t* tri = Grid();
	for (auto _ : state) {
		benchmark::DoNotOptimize(R_LocalTrace(START, END, 0.0f, tri).fraction);
	}
	R_FreeStaticTriSurf(tri);
}

// The textbook segment-triangle test over every triangle, either face.
void StdLocalTrace10k(benchmark::State& state) {
	srfTriangles_t* tri = Grid();
	const kuVec3 dir = END - START;
	for (auto _ : state) {
		// 1 is the segment's end and stands for no hit; each accepted hit lowers it, so the
		// nearest one remains.
		float best = 1.0f;
		for (int k = 0; k + 2 < tri->numIndexes; k += 3) {
			const kuVec3& a = tri->verts[tri->indexes[k]].xyz;
			const kuVec3 e1 = tri->verts[tri->indexes[k + 1]].xyz - a;
			const kuVec3 e2 = tri->verts[tri->indexes[k + 2]].xyz - a;
			const kuVec3 p = dir.Cross(e2);
			const float det = e1 * p;
			// A determinant near zero means the segment runs parallel to the triangle or the
			// triangle has no area, and the division below would blow up. Both signs pass, which
			// is what accepts either face.
			if (det > -1e-8f && det < 1e-8f) {
				continue;
			}
			const float inv = 1.0f / det;
			const kuVec3 s = START - a;
			const float u = (s * p) * inv;
			const kuVec3 q = s.Cross(e1);
			const float v = (dir * q) * inv;
			const float t = (e2 * q) * inv;
			// u and v weigh the two edges from a. For the triangle with a = (250, 500, 0), det is
			// 20000, u = 0.2, v = 0 and t = 0.5. The hit is on an edge, so it counts only because
			// the comparisons with zero are inclusive.
			if (u >= 0.0f && v >= 0.0f && u + v <= 1.0f && t >= 0.0f && t < best) {
				best = t;
			}
		}
		benchmark::DoNotOptimize(best);
	}
	R_FreeStaticTriSurf(tri);
}

BENCHMARK(KuBoundsQuery2048)->Unit(benchmark::kMicrosecond);
BENCHMARK(StdBoundsQuery2048)->Unit(benchmark::kMicrosecond);
BENCHMARK(KuLocalTrace10k)->Unit(benchmark::kMicrosecond);
BENCHMARK(StdLocalTrace10k)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
	return kuBenchRatioMain(argc, argv, "render-world query time / plain loop time:", 16);
}
