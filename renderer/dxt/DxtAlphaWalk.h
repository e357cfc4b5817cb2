// The alpha search's walk of GetMinMaxAlphaHQ on a register of 16-bit lanes.
// Private to DxtEncoder.cpp, which includes it once for each lane width, each
// time in a namespace of its own whose `lanes_t` gives that width's operations
// (SSE2's eight lanes, or AVX2's sixteen): the sums are the same on either. No
// include guard: it is meant to be included more than once.

// The walk of GetMinMaxAlphaHQ a register of pairs at a time: one a, and b
// falling a register's lanes a step, each lane's error the better of both palette modes, in
// sums of 16-bit lanes that saturate. A sum below the limit (which here is at
// most 0xFFFF) never saturated, so it is exact, and a saturated one is above
// the limit, as its true sum is: every pair is taken or passed over as the
// walk takes or passes it. With a = b the six-value palette holds a, 0 and
// 255 and so is never worse than the eight-value one, which the walk does not
// measure there: the better of both is the six-value error alone, as it
// measures. Inside a register the lanes go by the walk's order, the largest b
// first, and a lane takes the best only with a strictly smaller error, so the
// walk's first pair of the least error stays the best. The rows and their runs
// stop where the walk's do: the bounds from the pixels outside [a, b] grow as a
// rises and as b falls.
int WalkAlpha(const alphaPixels_t& pixels, const alphaBounds_t& bounds, int lo, int hi, int64_t seed, int channel,
              uint8_t* lowEnd, uint8_t* highEnd) {
	using kuDxtSearch::Limit;
	const alphaRowTables_t& tables = AlphaRowTables();
	using v_t = lanes_t::v_t;
	constexpr int kLanes = lanes_t::kLanes;
	static_assert(kLanes <= alphaRowTables_t::kBefore, "lanes past a row's end read the columns before it");
	v_t ends[16];
	for (int p = 0; p < 16; p++) {
		ends[p] = lanes_t::Set1(pixels.ends[p]);
	}
	// the six-value bound of the pixels above each b, from b = -kBefore (lanes past a row's end)
	constexpr int kFrom = alphaRowTables_t::kBefore;
	uint16_t above[kFrom + 256];
	int aboveFrom = hi + 1;
	int best = INT_MAX;
	for (int a = lo; a <= hi; a++) {
		const int below = bounds.Below(a, true);
		if (below >= Limit(best, seed)) {
			break;
		}
		const v_t belowLanes = lanes_t::Set1(below);
		for (int top = hi - a; top >= 0; top -= kLanes) {
			const int first = top - (kLanes - 1);  // the register's lanes: d = first .. top
			for (; aboveFrom > a + first; aboveFrom--) {
				above[kFrom + aboveFrom - 1] = static_cast<uint16_t>(Min(bounds.Above(aboveFrom - 1, true), 0xFFFF));
			}
			// lanes past the row's end (d below 0) take the largest bound
			const v_t bound =
			    lanes_t::Or(lanes_t::Past(first), lanes_t::AddS(belowLanes, lanes_t::Load(above + kFrom + a + first)));
			const int limit = static_cast<int>(Limit(best, seed));
			if (lanes_t::Last(bound) >= limit) {
				break;  // the walk's first pair of these, and so all after it
			}
			v_t six = lanes_t::Zero(), eight = six, least = six;
			bool passed = true;
			for (int p = 0; p < 16; p++) {
				const int row = pixels.v[p] - a + 255;
				eight = lanes_t::AddS(eight, lanes_t::Load(&tables.eight[row][alphaRowTables_t::kBefore + first]));
				six = lanes_t::AddS(
				    six, lanes_t::Min(lanes_t::Load(&tables.six[row][alphaRowTables_t::kBefore + first]), ends[p]));
				// after the block's two extremes (the pixels go extremes and middle first), then each quad
				if (p == 1 || (p & 3) == 3) {
					least = lanes_t::Max(lanes_t::Min(six, eight), bound);
					if (!lanes_t::AnyBelow(least, limit)) {
						passed = false;
						break;
					}
				}
			}
			if (!passed) {
				continue;
			}
			alignas(32) uint16_t lanes[kLanes];
			lanes_t::Store(lanes, least);
			for (int i = kLanes - 1; i >= 0; i--) {
				if (lanes[i] < Limit(best, seed)) {
					best = lanes[i];
					lowEnd[channel] = static_cast<uint8_t>(a);
					highEnd[channel] = static_cast<uint8_t>(a + first + i);
				}
			}
		}
	}
	return best;
}
