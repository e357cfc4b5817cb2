// The colour search of GetMinMaxColorsHQ. Private to DxtEncoder.cpp, which
// includes it once for each lane width, each time in a namespace of its own
// where `lanes_t::Complete` completes a pair's error on that width's lanes
// (CompletePartial4Bounded on SSE2's four, or AVX2's eight): the sums are of
// whole numbers, the same on either. No include guard: it is meant to be
// included more than once.

int SearchColors(const uint8_t* block, uint8_t* lowEnd, uint8_t* highEnd, bool fourColorsOnly) {
	using kuDxtSearch::Limit;
	int mn[3] = {255, 255, 255}, mx[3] = {0, 0, 0};
	for (int p = 0; p < 16; p++) {
		for (int c = 0; c < 3; c++) {
			mn[c] = Min(mn[c], block[p * 4 + c]);
			mx[c] = Max(mx[c], block[p * 4 + c]);
		}
	}
	const int shifts[3] = {3, 2, 3};
	const int tops[3] = {31, 63, 31};
	int lo[3], hi[3], dist[3], rmin[3], rmax[3];
	for (int c = 0; c < 3; c++) {
		rmin[c] = mn[c] >> shifts[c];
		rmax[c] = mx[c] >> shifts[c];
		lo[c] = rmin[c] > 0 ? rmin[c] - 1 : 0;
		hi[c] = rmax[c] >= tops[c] ? tops[c] : rmax[c] + 1;
		dist[c] = ColorAxisDistance(rmax[c] - rmin[c]);
	}
	kuDxtSearch::plane_t planes[3];
	for (int c = 0; c < 3; c++) {
		kuDxtSearch::LoadPlane(block, c, planes[c]);
	}
	// by the widest channel (green weighs double: its fields are finer)
	const int spans[3] = {mx[0] - mn[0], 2 * (mx[1] - mn[1]), mx[2] - mn[2]};
	kuDxtSearch::SpreadPlanes(planes, 3,
	                          spans[1] >= spans[0] && spans[1] >= spans[2] ? 1 : (spans[0] >= spans[2] ? 0 : 2));

	// Error of a pair as the walk measures it: one order, or the better of two.
	auto pairError = [&](uint16_t A, uint16_t B) {
		if (fourColorsOnly) {
			return A > B ? ColorsError(planes, A, B) : ColorsError(planes, B, A);
		}
		return Min(ColorsError(planes, B, A), ColorsError(planes, A, B));
	};
	auto admissible = [&](const int a[3], const int b[3]) {
		for (int c = 0; c < 3; c++) {
			if (a[c] < lo[c] || a[c] > hi[c] || b[c] < lo[c] || b[c] > hi[c] || abs(a[c] - b[c]) < dist[c]) {
				return false;
			}
		}
		return true;
	};

	// Seed: the best box diagonal, then single field steps while they help.
	// Every pair tried is one the walk visits.
	int seedA[3] = {}, seedB[3] = {};
	int64_t seed = INT64_MAX;
	for (int diagonal = 0; diagonal < 4; diagonal++) {
		int a[3], b[3];
		for (int c = 0; c < 3; c++) {
			const bool flip = (c == 1 && (diagonal & 1)) || (c == 2 && (diagonal & 2));
			a[c] = flip ? rmax[c] : rmin[c];
			b[c] = flip ? rmin[c] : rmax[c];
		}
		const int e = pairError(ColorWord(a), ColorWord(b));
		if (e < seed) {
			seed = e;
			memcpy(seedA, a, sizeof(a));
			memcpy(seedB, b, sizeof(b));
		}
	}
	StepSeed(seedA, seedB, seed, admissible,
	         [&](const int a[3], const int b[3]) { return pairError(ColorWord(a), ColorWord(b)); });

	if (ManyColours(seed)) {
		// the box search's time falls with its seed's error: steps of both ends
		if (seed >= kRoughSeed) {
			StepSeedEnds(seedA, seedB, seed, admissible,
			             [&](const int a[3], const int b[3]) { return pairError(ColorWord(a), ColorWord(b)); });
		}
		// the seed as the walk meets it, A's word at most B's
		if (ColorWord(seedA) > ColorWord(seedB)) {
			std::swap(seedA, seedB);
		}
		colorBoxes_t boxes(planes, dist, fourColorsOnly);
		uint16_t A, B;
		const int best = boxes.Search(lo, hi, seedA, seedB, static_cast<int>(seed), A, B);
		kuDxtEncoder::ExpandRGB565(fourColorsOnly ? B : A, lowEnd);
		kuDxtEncoder::ExpandRGB565(fourColorsOnly ? A : B, highEnd);
		return best;
	}

	// (the most pairs the colour ranges and distances leave is 380)
	kuDxtSearch::channelBounds_t<512> bounds[3];
	for (int c = 0; c < 3; c++) {
		const bool six = c == 1;
		const bool fits =
		    kuDxtSearch::FillChannelBounds(bounds[c], planes[c], lo[c], hi[c], dist[c], [six](int a, int b, float* v) {
			    return six ? ColorChannelValues(Expand6(a), Expand6(b), v)
			               : ColorChannelValues(Expand5(a), Expand5(b), v);
		    });
		kuAssert(fits);
	}

	// Channel 2 of every pair the inner walk meets, made once: its bound, with
	// pairs closer than the distance barred, and the channel-2 palette values of
	// ends x (colour0) and y, with four colours and with three.
	const int n2 = hi[2] - lo[2] + 1;
	struct channel2_t {
		int bound[34][34];
		float four[34][34][4], three[34][34][4];
		struct pair_t {
			int bound, place;  // place: x n2 + (n2 - 1 - y), the walk's order of (x, y)
		} byBound[34 * 34];
		int count;
	};
	channel2_t ch2;
	for (int x = 0; x < n2; x++) {
		for (int y = 0; y < n2; y++) {
			const int a2 = lo[2] + x, b2 = lo[2] + y;
			ch2.bound[x][y] =
			    abs(a2 - b2) < dist[2] ? kuDxtSearch::channelBounds_t<512>::kNoPair : bounds[2].At(a2, b2);
			const int x2 = Expand5(a2), y2 = Expand5(b2);
			const float four[4] = {float(x2), float(y2), float((2 * x2 + y2) / 3), float((x2 + 2 * y2) / 3)};
			const float three[4] = {float(x2), float(y2), float((x2 + y2) >> 1), float((x2 + y2) >> 1)};
			memcpy(ch2.four[x][y], four, sizeof(four));
			memcpy(ch2.three[x][y], three, sizeof(three));
		}
	}
	// The channel-2 pairs by their bound, least first, made when the walk has
	// met enough pairs of the first two channels to repay the sort: most
	// blocks of smooth pictures meet a few and scan them in the walk's order.
	ch2.count = -1;
	auto sortChannel2 = [&] {
		ch2.count = 0;
		for (int x = 0; x < n2; x++) {
			for (int y = n2 - 1; y >= 0; y--) {
				if (ch2.bound[x][y] != kuDxtSearch::channelBounds_t<512>::kNoPair) {
					ch2.byBound[ch2.count++] = {ch2.bound[x][y], x * n2 + (n2 - 1 - y)};
				}
			}
		}
		std::sort(ch2.byBound, ch2.byBound + ch2.count, [](const channel2_t::pair_t& l, const channel2_t::pair_t& r) {
			return l.bound != r.bound ? l.bound < r.bound : l.place < r.place;
		});
	};
	constexpr int kScannedRuns = 16;
	int runs = 0;

	// The walk, in the order that decides ties; a pair whose bound cannot beat
	// the limit is passed over, and so is a whole run of pairs sharing a bound.
	// A pair and its mirror (B, A) measure alike, and the walk meets the one whose
	// A is the smaller word first: the mirror can never be strictly better.
	int best = INT_MAX;
	uint16_t bestLow = 0, bestHigh = 0;
	for (int a0 = lo[0]; a0 <= hi[0]; a0++) {
		for (int b0 = hi[0]; b0 >= a0; b0--) {
			if (abs(a0 - b0) < dist[0]) {
				continue;
			}
			const int t0 = bounds[0].At(a0, b0);
			if (t0 + bounds[1].least + bounds[2].least >= Limit(best, seed)) {
				continue;
			}
			for (int a1 = lo[1]; a1 <= hi[1]; a1++) {
				if (t0 + bounds[1].RowLeast(a1) + bounds[2].least >= Limit(best, seed)) {
					continue;
				}
				for (int b1 = hi[1]; b1 >= (a0 == b0 ? a1 : lo[1]); b1--) {
					if (abs(a1 - b1) < dist[1]) {
						continue;
					}
					const int t01 = t0 + bounds[1].At(a1, b1);
					if (t01 + bounds[2].least >= Limit(best, seed)) {
						continue;
					}
					if (a0 == b0 && a1 == b1) {
						// the palette mode waits on channel 2: measure each pair whole
						for (int a2 = lo[2]; a2 <= hi[2]; a2++) {
							for (int b2 = hi[2]; b2 >= a2; b2--) {
								if (abs(a2 - b2) < dist[2] || t01 + bounds[2].At(a2, b2) >= Limit(best, seed)) {
									continue;
								}
								const uint16_t A = static_cast<uint16_t>((a0 << 11) | (a1 << 5) | a2);
								const uint16_t B = static_cast<uint16_t>((b0 << 11) | (b1 << 5) | b2);
								if (fourColorsOnly) {
									const int e = A > B ? ColorsError(planes, A, B) : ColorsError(planes, B, A);
									if (e < Limit(best, seed)) {
										best = e;
										bestLow = A > B ? A : B;
										bestHigh = A > B ? B : A;
									}
								} else {
									for (const int e : {ColorsError(planes, B, A), ColorsError(planes, A, B)}) {
										if (e < Limit(best, seed)) {
											best = e;
											bestLow = A;
											bestHigh = B;
										}
									}
								}
							}
						}
						continue;
					}
					// Channels 0 and 1 settle the order of the words and so the palette mode: their
					// distances are measured once for every channel-2 pair. Orders as the walk
					// measures them: the larger word first, or (B, A) then (A, B).
					const bool aLarger = a0 > b0 || (a0 == b0 && a1 > b1);
					struct order_t {
						bool aFirst, four;
					} orders[2];
					int count = 0;
					if (fourColorsOnly) {
						orders[count++] = {aLarger, true};
					} else {
						orders[count++] = {false, !aLarger};
						orders[count++] = {true, aLarger};
					}
					kuDxtSearch::partial_t parts[2];
					float pals[2][4][3];
					for (int o = 0; o < count; o++) {
						const int x0 = Expand5(orders[o].aFirst ? a0 : b0), y0 = Expand5(orders[o].aFirst ? b0 : a0);
						const int x1 = Expand6(orders[o].aFirst ? a1 : b1), y1 = Expand6(orders[o].aFirst ? b1 : a1);
						const float pal[4][3] = {{float(x0), float(x1), 0.0f},
						                         {float(y0), float(y1), 0.0f},
						                         {float(orders[o].four ? (2 * x0 + y0) / 3 : (x0 + y0) >> 1),
						                          float(orders[o].four ? (2 * x1 + y1) / 3 : (x1 + y1) >> 1), 0.0f},
						                         {float(orders[o].four ? (x0 + 2 * y0) / 3 : (x0 + y0) >> 1),
						                          float(orders[o].four ? (x1 + 2 * y1) / 3 : (x1 + y1) >> 1), 0.0f}};
						memcpy(pals[o], pal, sizeof(pal));
					}
					if (count == 2) {
						kuDxtSearch::Partial4BothOrders(planes, pals[0], pals[1], orders[0].four, orders[1].four,
						                                parts[0], parts[1]);
					} else {
						kuDxtSearch::Partial4<2>(planes, pals[0], parts[0]);
					}
					const int leastPart = count == 2 ? Min(parts[0].least, parts[1].least) : parts[0].least;
					if (leastPart + bounds[2].least >= Limit(best, seed)) {
						continue;
					}
					if (++runs <= kScannedRuns) {
						int64_t limit = Limit(best, seed);  // follows the best
						for (int x = 0; x < n2; x++) {
							const int a2 = lo[2] + x;
							if (leastPart + bounds[2].RowLeast(a2) >= limit) {
								continue;
							}
							for (int y = n2 - 1; y >= 0; y--) {
								const int t2 = ch2.bound[x][y];
								if (leastPart + t2 >= limit) {
									continue;
								}
								const int b2 = lo[2] + y;
								for (int o = 0; o < count; o++) {
									if (parts[o].least + t2 >= limit) {
										continue;
									}
									const int c0 = orders[o].aFirst ? x : y, c1 = orders[o].aFirst ? y : x;
									const float* last = orders[o].four ? ch2.four[c0][c1] : ch2.three[c0][c1];
									const int e = lanes_t::Complete(parts[o], planes[2], last, limit);
									if (e < limit) {
										best = e;
										limit = Limit(best, seed);
										const uint16_t A = static_cast<uint16_t>((a0 << 11) | (a1 << 5) | a2);
										const uint16_t B = static_cast<uint16_t>((b0 << 11) | (b1 << 5) | b2);
										bestLow = fourColorsOnly ? (aLarger ? A : B) : A;
										bestHigh = fourColorsOnly ? (aLarger ? B : A) : B;
									}
								}
							}
						}
						continue;
					}
					// By the sorted pairs the walk stops at the first that cannot beat the
					// best. They come out of the walk's order: a pair replaces the best by a
					// lower error, or by the same error found in this run at an earlier place
					// in the walk (the walk would have met it first), so the search keeps the
					// walk's first pair of the least error.
					if (ch2.count < 0) {
						sortChannel2();
					}
					const int64_t limit = Limit(best, seed);
					bool here = false;  // the best is a pair of this run
					int herePlace = 0;
					for (int i = 0; i < ch2.count; i++) {
						const channel2_t::pair_t q = ch2.byBound[i];
						if (leastPart + q.bound >= (here ? best + 1 : limit)) {
							break;
						}
						const int64_t beat = here ? (q.place < herePlace ? best + 1 : best) : limit;
						if (leastPart + q.bound >= beat) {
							continue;
						}
						const int x = q.place / n2, y = n2 - 1 - q.place % n2;
						for (int o = 0; o < count; o++) {
							const int64_t lim = here ? (q.place < herePlace ? best + 1 : best) : limit;
							if (parts[o].least + q.bound >= lim) {
								continue;
							}
							const int c0 = orders[o].aFirst ? x : y, c1 = orders[o].aFirst ? y : x;
							const float* last = orders[o].four ? ch2.four[c0][c1] : ch2.three[c0][c1];
							const int e = lanes_t::Complete(parts[o], planes[2], last, lim);
							if (e < lim) {
								best = e;
								here = true;
								herePlace = q.place;
								const uint16_t A = static_cast<uint16_t>((a0 << 11) | (a1 << 5) | (lo[2] + x));
								const uint16_t B = static_cast<uint16_t>((b0 << 11) | (b1 << 5) | (lo[2] + y));
								bestLow = fourColorsOnly ? (aLarger ? A : B) : A;
								bestHigh = fourColorsOnly ? (aLarger ? B : A) : B;
							}
						}
					}
				}
			}
		}
	}
	kuDxtEncoder::ExpandRGB565(bestLow, lowEnd);
	kuDxtEncoder::ExpandRGB565(bestHigh, highEnd);
	return best;
}
