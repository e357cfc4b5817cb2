// The alpha search's walk of GetMinMaxAlphaHQ on a register of 16-bit lanes.
// Private to DxtEncoder.cpp, which includes it once for each lane width, each
// time in a namespace of its own whose `lanes_t` gives that width's operations
// (SSE2's eight lanes, or AVX2's sixteen): the sums are the same on either. No
// include guard: it is meant to be included more than once.

// The error of a pair is the better of its two palettes, so the walk's pair
// (its first of the least error, a rising and b falling) is the least of the
// eight-value pairs and the six-value pairs taken together, by error and then
// by place in the walk. Each palette is searched on its own: first the
// eight-value pairs in the walk's order, which find the least error nearly
// always, then the six-value pairs by boxes whose bounds pass over nearly all.
// Sums are of lanes that saturate, of 16 bits or of 8: a sum below the limit
// never saturated, so it is exact, and a saturated one is at or above the
// limit, as its true sum is.

// Whether pair (a, b) comes before (bestA, bestB) in the walk.
inline bool EarlierInWalk(int a, int b, int bestA, int bestB) {
	return a < bestA || (a == bestA && b > bestB);
}

// The eight-value sums of n registers of one row of the walk (one a), the
// registers' tops falling a register a step from d = top; a register's lanes
// are d = top - kLanes + 1 .. top. pixels[p] + offset is pixel p's first
// register (alphaRowTables_t::eight at t = value - a). Returns false when after
// the first eight pixels no lane is below limit (each is then a lower bound at
// or above it).
template <int n>
bool EightSums(const uint16_t* const* pixels, ptrdiff_t offset, int limit, lanes_t::v_t* sums) {
	constexpr int kLanes = lanes_t::kLanes;
	for (int j = 0; j < n; j++) {
		sums[j] = lanes_t::Zero();
	}
	auto add = [&](int p) {
		for (int j = 0; j < n; j++) {
			sums[j] = lanes_t::AddS(sums[j], lanes_t::Load(pixels[p] + offset - kLanes * j));
		}
	};
	for (int p = 0; p < 8; p++) {
		add(p);
	}
	bool any = false;
	for (int j = 0; j < n; j++) {
		any = any || lanes_t::AnyBelow(sums[j], limit);
	}
	if (!any) {
		return false;
	}
	for (int p = 8; p < 16; p++) {
		add(p);
	}
	return true;
}

// The same in bytes (alphaRowBytes_t), twice the lanes a register, of rows a
// .. a + rows - 1 (sums[n * row + j]). Returns whether a lane is below
// byteLimit, false as soon as after the first eight or twelve pixels none is:
// sums of saturating bytes only grow.
template <int n, int rows>
bool EightBytes(const uint8_t* const* pixels, ptrdiff_t offset, int byteLimit, lanes_t::v_t* sums) {
	constexpr int kLanes = 2 * lanes_t::kLanes;
	constexpr int kNext = -(alphaRowBytes_t::kColumns + 1);  // a + 1: t and d one less
	for (int j = 0; j < n * rows; j++) {
		sums[j] = lanes_t::Zero();
	}
	auto add = [&](int p) {
		const uint8_t* row = pixels[p] + offset;
		for (int r = 0; r < rows; r++) {
			for (int j = 0; j < n; j++) {
				sums[n * r + j] = lanes_t::AddS8(sums[n * r + j], lanes_t::Load8(row + kNext * r - kLanes * j));
			}
		}
	};
	// whether a lane is still below byteLimit
	auto any = [&] {
		lanes_t::v_t least = sums[0];
		for (int j = 1; j < n * rows; j++) {
			least = lanes_t::MinBytes(least, sums[j]);
		}
		return lanes_t::AnyBelow8(least, byteLimit);
	};
	for (int p = 0; p < 8; p++) {
		add(p);
	}
	if (!any()) {
		return false;
	}
	for (int p = 8; p < 12; p++) {
		add(p);
	}
	if (!any()) {
		return false;
	}
	for (int p = 12; p < 16; p++) {
		add(p);
	}
	return any();
}

template <int n>
bool EightBytesOfRows(int rows, const uint8_t* const* pixels, ptrdiff_t offset, int byteLimit, lanes_t::v_t* sums) {
	switch (rows) {
		case 4:
			return EightBytes<n, 4>(pixels, offset, byteLimit, sums);
		case 3:
			return EightBytes<n, 3>(pixels, offset, byteLimit, sums);
		case 2:
			return EightBytes<n, 2>(pixels, offset, byteLimit, sums);
		default:
			return EightBytes<n, 1>(pixels, offset, byteLimit, sums);
	}
}

int WalkAlpha(const alphaPixels_t& pixels, int lo, int hi, int64_t seed, int channel, uint8_t* lowEnd,
              uint8_t* highEnd) {
	using kuDxtSearch::Limit;
	const alphaRowTables_t& tables = AlphaRowTables();
	using v_t = lanes_t::v_t;
	constexpr int kLanes = lanes_t::kLanes;
	static_assert(kLanes <= alphaRowTables_t::kBefore, "lanes past a row's end read the columns before it");
	int best = INT_MAX, bestA = -1, bestB = -1;

	// The eight-value pairs, in the walk's order; a lane takes the best only
	// with a strictly smaller error, so the first pair of the least error stays.
	// No eight-value entry lies outside [a, b], so the pixels outside bound a
	// pair: below a that bound only grows as a rises (the rows stop there), above
	// b as b falls (a row stops at the first register whose largest b has its
	// bound at the limit). With a = b this palette is a alone, never better than
	// the six-value palette of the same pair, which holds a too: measuring it
	// there changes nothing.

	// n registers of one row, from the register of d = top down, in the walk's order
	auto take = [&](int a, int top, int n, const v_t* sums) {
		for (int j = 0; j < n; j++) {
			if (!lanes_t::AnyBelow(sums[j], static_cast<int>(Limit(best, seed)))) {
				continue;
			}
			alignas(32) uint16_t lanes[kLanes];
			lanes_t::Store(lanes, sums[j]);
			// the lanes under the limit, from the largest b down: a lane over it is over any later limit
			unsigned under = lanes_t::AtMost(sums[j], static_cast<int>(Limit(best, seed)) - 1) & 0x55555555u;
			for (; under != 0; under &= ~(1u << (31 - std::countl_zero(under)))) {
				const int i = (31 - std::countl_zero(under)) / 2;
				if (lanes[i] < Limit(best, seed)) {
					best = lanes[i];
					bestA = a;
					bestB = a + top - kLanes * j - (kLanes - 1) + i;
				}
			}
		}
	};
	// pixel p's row of the tables at a = 0 and d = 0
	const uint16_t* words[16];
	for (int p = 0; p < 16; p++) {
		words[p] = &tables.eight[0][0] + (pixels.v[p] + 255) * alphaRowTables_t::kColumns + alphaRowTables_t::kBefore;
	}
	// the register of row a whose largest d is top
	auto wordOffset = [&](int a, int top) {
		return -static_cast<ptrdiff_t>(a) * alphaRowTables_t::kColumns + top - (kLanes - 1);
	};
	// the bound of the pixels below a, from the values least first
	const int* const v = pixels.sorted;
	int belowCount = 0, belowSum = 0, belowSquares = 0;
	auto below = [&](int a) {
		for (; belowCount < 16 && v[belowCount] < a; belowCount++) {
			belowSum += v[belowCount];
			belowSquares += v[belowCount] * v[belowCount];
		}
		return belowCount * a * a - 2 * a * belowSum + belowSquares;
	};
	// the bound of the pixels above b = hi - step m, the largest b of register m
	int above[256 / kLanes + 1];
	int aboveMade = 0;
	auto aboveAt = [&](int m, int step) {
		for (; aboveMade <= m; aboveMade++) {
			const int b = hi - step * aboveMade;
			int sum = 0;  // from the values largest first
			for (int i = 15; i >= 0 && v[i] > b; i--) {
				sum += Sq(v[i] - b);
			}
			above[aboveMade] = sum;
		}
		return above[m];
	};
	// In bytes the sums are of each distance over 2^shift, the least shift
	// that brings the seed's limit to 255 or under, or the largest: a limit
	// in bytes past 255 lets every lane be measured again.
	int shift = 0;
	for (; shift < alphaRowBytes_t::kShifts - 1 && ((seed + (1 << shift)) >> shift) > 255; shift++) {
	}
	// Bytes first, of twice the lanes, four rows at once (the later rows'
	// registers as many as the first's, past their own ends, and rows past
	// the last the walk measures: each only a pair over its bound): a lane
	// at or above the limit there is at or above it exactly. The registers
	// with a lane under it are measured again, after the bytes of all four
	// rows, in the walk's order.
	constexpr int kBytes = 2 * kLanes, kRows = 4;
	static_assert(kBytes - 1 + kRows - 1 <= alphaRowBytes_t::kBefore, "lanes past a row's end read the columns before");
	const uint8_t* bytes[16];
	for (int p = 0; p < 16; p++) {
		bytes[p] = &AlphaRowBytes().eight[shift][0][0] + (pixels.v[p] + 255) * alphaRowBytes_t::kColumns +
		           alphaRowBytes_t::kBefore + hi - (kBytes - 1);
	}
	auto toBytes = [&](int64_t limit) { return static_cast<int>(Min((limit + (1 << shift) - 1) >> shift, 256)); };
	int registers = (hi - lo) / kBytes + 1;
	for (int a = lo; a <= hi; a += kRows) {
		const int limit = static_cast<int>(Limit(best, seed)), belowA = below(a);
		if (belowA >= limit) {
			break;
		}
		registers = Min(registers, (hi - a) / kBytes + 1);
		while (belowA + aboveAt(registers - 1, kBytes) >= limit) {
			registers--;
		}
		const int rows = Min(kRows, hi - a + 1), byteLimit = toBytes(limit);
		uint64_t again = 0;  // bit kRows m + row: register m of row a + row
		for (int m = 0; m < registers; m += 2) {
			const int n = Min(2, registers - m);
			const ptrdiff_t offset = -static_cast<ptrdiff_t>(a) * (alphaRowBytes_t::kColumns + 1) - kBytes * m;
			v_t sums[2 * kRows];
			if (!(n == 2 ? EightBytesOfRows<2>(rows, bytes, offset, byteLimit, sums)
			             : EightBytesOfRows<1>(rows, bytes, offset, byteLimit, sums))) {
				continue;
			}
			for (int row = 0; row < rows; row++) {
				for (int j = 0; j < n; j++) {
					if (lanes_t::AnyBelow8(sums[n * row + j], byteLimit)) {
						again |= uint64_t{1} << (kRows * (m + j) + row);
					}
				}
			}
		}
		for (int row = 0; row < rows && again != 0; row++) {
			for (int m = 0; m < registers; m++) {
				const int top = hi - a - row - kBytes * m;  // no pair in a register of top below 0
				if ((again >> (kRows * m + row) & 1) == 0 || top < 0) {
					continue;
				}
				const int rowLimit = static_cast<int>(Limit(best, seed));
				const ptrdiff_t exactOffset = wordOffset(a + row, top);
				v_t exact[2];
				const bool under = top >= kLanes ? EightSums<2>(words, exactOffset, rowLimit, exact)
				                                 : EightSums<1>(words, exactOffset, rowLimit, exact);
				if (under) {
					take(a + row, top, top >= kLanes ? 2 : 1, exact);
				}
			}
		}
	}

	// The six-value pairs by boxes of four a and four b, bounded pixel by pixel
	// (alphaSixBoxTables_t). A pair takes the best with a smaller error, or the
	// same error at an earlier place in the walk; a box is passed over when its
	// bound is above the best, or equal to it and its first place in the walk (its
	// least a, largest b) no earlier than the best's: none of its pairs could take
	// the best. The same holds of the boxes from a0 up by the pixels below a0,
	// whose bound only grows as a0 rises.
	const alphaSixBoxTables_t& sixBoxes = AlphaSixBoxTables();
	constexpr int kSide = alphaSixBoxTables_t::kSide;
	static_assert(kLanes % kSide == 0, "a register of one a holds whole rows of boxes");
	static_assert(kLanes + kSide - 2 <= alphaRowTables_t::kBefore, "lanes of b below a read the columns before");
	v_t ends[16];
	// pixel p's rows of the tables at a = 0 (and d = 0)
	const uint16_t* sixWords[16];
	const uint16_t* boxWords[16];
	constexpr int kBoxRow = kSide * alphaSixBoxTables_t::kColumns;
	for (int p = 0; p < 16; p++) {
		ends[p] = lanes_t::Set1(pixels.ends[p]);
		sixWords[p] = &tables.six[0][0] + (pixels.v[p] + 255) * alphaRowTables_t::kColumns + alphaRowTables_t::kBefore;
		boxWords[p] = &sixBoxes.least[0][0][0] + (pixels.v[p] + 255) * kBoxRow;
	}
	// whether a lower bound of pairs whose first place in the walk is (a, b) lets them pass over
	auto passOver = [&](int bound, int a, int b) {
		return bound > Min(best, static_cast<int>(seed)) || (bound == best && !EarlierInWalk(a, b, bestA, bestB));
	};
	// the six-value pairs of one a and b = b0 - kLanes + 1 .. b0 (of boxes b0, b0 - 4, ...), measured
	auto measureSix = [&](int a, int b0) {
		// lanes at or above this are passed over: even a tie is then too late in the walk or not under the seed
		const int limit = static_cast<int>(best < INT_MAX ? best + 1 : seed + 1);
		const int first = b0 - (kLanes - 1) - a;  // the d of lane 0
		const ptrdiff_t offset = -static_cast<ptrdiff_t>(a) * alphaRowTables_t::kColumns + first;
		v_t sum = lanes_t::Zero();
		auto add = [&](int p) { sum = lanes_t::AddS(sum, lanes_t::Min(lanes_t::Load(sixWords[p] + offset), ends[p])); };
		for (int p = 0; p < 4; p++) {
			add(p);
		}
		if (!lanes_t::AnyBelow(sum, limit)) {
			return;
		}
		for (int p = 4; p < 16; p++) {
			add(p);
		}
		// lanes of b below a are no pairs
		sum = lanes_t::Or(sum, lanes_t::Past(first));
		if (!lanes_t::AnyBelow(sum, limit)) {
			return;
		}
		alignas(32) uint16_t lanes[kLanes];
		lanes_t::Store(lanes, sum);
		// the lanes under the limit, from the largest b down: a lane over it is over any later limit
		unsigned under = lanes_t::AtMost(sum, limit - 1) & 0x55555555u;
		for (; under != 0; under &= ~(1u << (31 - std::countl_zero(under)))) {
			const int i = (31 - std::countl_zero(under)) / 2, b = b0 - (kLanes - 1) + i;
			if (lanes[i] < Limit(best, seed) || (lanes[i] == best && EarlierInWalk(a, b, bestA, bestB))) {
				best = lanes[i];
				bestA = a;
				bestB = b;
			}
		}
	};
	int sixAbove[256 / (kSide * kLanes) + 1];
	int sixAboveMade = 0;
	for (int a0 = lo; a0 <= hi; a0 += kSide) {
		int below = 0;  // the pixels below a0, each nearer a0 or 0, from the values least first
		for (int i = 0; i < 16 && v[i] < a0; i++) {
			below += Min(Sq(a0 - v[i]), Sq(v[i]));
		}
		if (passOver(below, a0, hi)) {
			break;
		}
		// box m: b0 = hi - 4 m, D = 4 (q0 - m) + r
		const int q0 = (hi - a0) / kSide, r = (hi - a0) % kSide;
		const ptrdiff_t column = -static_cast<ptrdiff_t>(a0) * kBoxRow + r * alphaSixBoxTables_t::kColumns +
		                         alphaSixBoxTables_t::kRows - 1 - q0;
		for (int l = 0; l <= q0 / kLanes; l++) {
			if (l >= sixAboveMade) {
				const int b = hi - kSide * kLanes * l;
				sixAbove[l] = 0;  // the pixels above b, each nearer b or 255, from the values largest first
				for (int i = 15; i >= 0 && v[i] > b; i--) {
					sixAbove[l] += Min(Sq(v[i] - b), Sq(255 - v[i]));
				}
				sixAboveMade = l + 1;
			}
			// a box's bound is at least below plus the pixels above its b0, which only grows as b0
			// falls: where that of the register's largest b0 is over the best, no later box opens
			if (below + sixAbove[l] > Min(best, static_cast<int>(seed))) {
				break;
			}
			v_t sum = lanes_t::Zero();
			for (int p = 0; p < 16; p++) {
				sum = lanes_t::AddS(sum, lanes_t::Min(lanes_t::Load(boxWords[p] + column + kLanes * l), ends[p]));
			}
			// the few boxes at most the best, each then as passOver says
			unsigned open = lanes_t::AtMost(sum, Min(best, static_cast<int>(seed))) & 0x55555555u;
			if (open == 0) {
				continue;
			}
			alignas(32) uint16_t boxBounds[kLanes];
			lanes_t::Store(boxBounds, sum);
			for (; open != 0; open &= open - 1) {
				const int lane = std::countr_zero(open) / 2, m = kLanes * l + lane, b0 = hi - kSide * m;
				if (m > q0 || passOver(boxBounds[lane], a0, b0)) {
					continue;
				}
				for (int a = a0; a < a0 + kSide && a <= hi; a++) {
					measureSix(a, b0);
				}
				// those measured the pairs of the next boxes of the register too, as a pair measured
				// early takes the best only as it would in its turn
				for (int next = lane + 1; next < kLanes && next < lane + kLanes / kSide; next++) {
					open &= ~(1u << (2 * next));
				}
			}
		}
	}
	if (bestA >= 0) {
		lowEnd[channel] = static_cast<uint8_t>(bestA);
		highEnd[channel] = static_cast<uint8_t>(bestB);
	}
	return best;
}
