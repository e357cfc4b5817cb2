// The renormalising DXT1 search's bounds and box tree, over lanes of pixels.
// Private to DxtEncoder_Normals.cpp, which includes it once for each lane width,
// each time in a namespace of its own where `lanes_t` names that width's
// operations (SSE2's four lanes, AVX2's eight). The widths may round a bound
// apart, within its slack; no bound passes the exact error of a pair it covers,
// so either width keeps the same pair, the walk's first of the least error.
// No include guard: it is meant to be included more than once.

// Lower bounds for the four-colour search, with red and one other channel's
// fields known and the third channel (the free one: green, or blue) left within
// a range for each palette entry: per pixel, the least distance to an entry
// whose two known components are given and whose free one lies in its range.
// Below, x is red, y the free channel and z the other. A normal maps to a
// direction, so that is the closest
// direction on one arc, found where the cosine peaks: where its derivative
// vanishes (a maximum when the rest of the dot product is positive), else at an
// end of the range. A few units a pixel cover the rounding of both this and the
// exact measure, and the cosine's inverse root, within a millionth: a unit is
// 1 / 65536 of a distance, which is below 4, so the cosine may be off by 1 / 131072
// before a unit is lost. The result is never above the exact error of any pair
// whose entries lie so.
struct freeChannelBound_t {
	using vf = lanes_t::vf;
	static constexpr int kGroups = 16 / lanes_t::kWidth;  // groups of pixels, a lane each
	// Pairs of pixels, those in the same lane of group g and of group g + kPairs
	// (pixel p and p + 8), as their sums: two pixels on one entry share its free
	// component, and the least distance of both to it is that of their sum.
	static constexpr int kPairs = kGroups / 2;

	// the pixels, then the pairs' sums (after kGroups); uu = |u|^2 + 1, summed for the pairs
	vf x[kGroups + kPairs], y[kGroups + kPairs], z[kGroups + kPairs], uu[kGroups + kPairs];
	double cosineBase;  // the box tree's bound less the cosines' part (BoxCosines)

	// with blueFree, the pixels' blue takes green's place and green blue's
	void Load(const unit_t pixels[16], bool blueFree) {
		alignas(32) float px[16], py[16], pz[16], pu[16];
		for (int p = 0; p < 16; p++) {
			px[p] = pixels[p].x;
			py[p] = blueFree ? pixels[p].z : pixels[p].y;
			pz[p] = blueFree ? pixels[p].y : pixels[p].z;
			pu[p] = pixels[p].x * pixels[p].x + pixels[p].y * pixels[p].y + pixels[p].z * pixels[p].z + 1.0f;
		}
		for (int g = 0; g < kGroups; g++) {
			x[g] = lanes_t::Load(px + lanes_t::kWidth * g);
			y[g] = lanes_t::Load(py + lanes_t::kWidth * g);
			z[g] = lanes_t::Load(pz + lanes_t::kWidth * g);
			uu[g] = lanes_t::Load(pu + lanes_t::kWidth * g);
		}
		double uuTotal = 0.0;
		for (int p = 0; p < 16; p++) {
			uuTotal += pu[p];
		}
		cosineBase = 65536.0 * uuTotal - kBoxSlack;
		for (int j = 0; j < kPairs; j++) {
			x[kGroups + j] = lanes_t::Add(x[j], x[j + kPairs]);
			y[kGroups + j] = lanes_t::Add(y[j], y[j + kPairs]);
			z[kGroups + j] = lanes_t::Add(z[j], z[j + kPairs]);
			uu[kGroups + j] = lanes_t::Add(uu[j], uu[j + kPairs]);
		}
	}

	// What a bound takes from the known components of an entry, for one group of
	// pixels: the rest of the dot product, the squared length of the known
	// components, and the free one where the cosine peaks, before clamping (a 0/0
	// turns into the low end of any range); and the pixels where that rest is not
	// positive, whose cosine may peak at an end.
	struct terms_t {
		vf c, r2, peak, ends;
		bool anyEnds;
	};
	terms_t Terms(int g, float red, float blue) const {
		const vf X = lanes_t::Set(red), Z = lanes_t::Set(blue);
		terms_t t;
		t.c = lanes_t::MulAdd(x[g], X, lanes_t::Mul(z[g], Z));
		t.r2 = lanes_t::MulAdd(X, X, lanes_t::Mul(Z, Z));
		t.peak = lanes_t::Div(lanes_t::Mul(y[g], t.r2), t.c);
		t.ends = lanes_t::AtMost(t.c, lanes_t::Zero());
		t.anyEnds = lanes_t::Any(t.ends);
		return t;
	}

	// Terms for many ranges within the free component's whole one, [low, high],
	// with fewer pixels whose cosine may peak at either end. Where the rest of
	// the dot product is negative the cosine's derivative, as (y r2 - c Y), rises
	// with Y through zero at the peak: a peak below the whole range leaves the
	// cosine rising over every range within it, above it falling, so its greatest
	// is at the high end or the low end, as a peak moved past that end and clamped
	// gives (a peak rounded across an end of the range leaves the cosine falling
	// a rounding's width before it rises, which moves its greatest by far less
	// than a unit). Only where the rest is zero or the peak lies within the range
	// may the greatest be at either end.
	terms_t Terms(int g, float red, float blue, vf low, vf high) const {
		terms_t t = Terms(g, red, blue);
		if (t.anyEnds) {
			const vf negative = lanes_t::Less(t.c, lanes_t::Zero());
			const vf rising = lanes_t::And(negative, lanes_t::AtMost(t.peak, low));
			const vf falling = lanes_t::And(negative, lanes_t::AtMost(high, t.peak));
			t.peak = lanes_t::Select(rising, lanes_t::Set(3.0e38f),
			                         lanes_t::Select(falling, lanes_t::Set(-3.0e38f), t.peak));
			t.ends = lanes_t::AndNot(lanes_t::Or(rising, falling), t.ends);
			t.anyEnds = lanes_t::Any(t.ends);
		}
		return t;
	}

	// twice the greatest cosine with a free component in [yLow, yHigh], which
	// the distance takes (without mayEnd, for terms known to have no pixel whose
	// cosine may peak at an end)
	template <bool mayEnd = true>
	vf TwiceMost(int g, const terms_t& t, vf yLow, vf yHigh) const {
		auto cosine = [&](vf Y) { return TwiceCosine(g, t, Y); };
		const vf clamped = lanes_t::Min(lanes_t::Max(t.peak, yLow), yHigh);
		if (mayEnd && t.anyEnds) {
			// where the rest of the dot product is not positive the cosine's
			// derivative, as (y r2 - c Y), goes from below zero to above at most
			// once: its greatest is at an end, so both ends there, and the peak
			// twice elsewhere
			return lanes_t::Max(cosine(lanes_t::Select(t.ends, yLow, clamped)),
			                    cosine(lanes_t::Select(t.ends, yHigh, clamped)));
		}
		return cosine(clamped);
	}

	// twice the cosine with the free component Y, TwiceMost's over a range of one value
	vf TwiceCosine(int g, const terms_t& t, vf Y) const {
		return lanes_t::TwiceOverRoot(lanes_t::MulAdd(y[g], Y, t.c), lanes_t::MulAdd(Y, Y, t.r2));
	}

	// |u|^2 + 1 - 2 x that cosine; the least over entries is that of the greatest
	// cosine, rounding being monotonic
	vf Least(int g, vf twiceMost) const { return lanes_t::Sub(uu[g], twiceMost); }
	vf Least(int g, const terms_t& t, vf yLow, vf yHigh) const { return Least(g, TwiceMost(g, t, yLow, yHigh)); }

	// The bound from each group's least over the four entries (leastOf(g)),
	// summed over all 16 pixels: cutting the sum short once a group passes the
	// best costs more in missed branches than the groups it saves.
	template <typename leastOf_t>
	static int Sum(const leastOf_t& leastOf) {
		typename lanes_t::vi total = lanes_t::NoTerms();
		const vf scale = lanes_t::Set(65536.0f);
		for (int g = 0; g < kGroups; g++) {
			total = lanes_t::AddTerms(total, lanes_t::Mul(leastOf(g), scale), kSlack);
		}
		return lanes_t::Total(total);
	}

	// one group's terms of that sum, ready to add: each is a whole number, and
	// the least of an entry's terms is the term of the least, rounding being
	// monotonic. A pair's (a Least of group kGroups + j) takes twice the slack:
	// its exact error is two truncated distances, each within a unit of its own.
	static constexpr int kSlack = 3;
	static vf Term(vf least, int slack = kSlack) {
		return lanes_t::Term(lanes_t::Mul(least, lanes_t::Set(65536.0f)), slack);
	}

	// the same from the terms of the four entries (terms(g, k)) and each entry's range of the free component
	template <typename termsOf_t>
	int Sum(const termsOf_t& terms, const float* freeLow, const float* freeHigh) const {
		vf low[4], high[4];
		for (int k = 0; k < 4; k++) {
			low[k] = lanes_t::Set(freeLow[k]);
			high[k] = lanes_t::Set(freeHigh[k]);
		}
		return Sum([&](int g) {
			vf most = TwiceMost(g, terms(g, 0), low[0], high[0]);
			for (int k = 1; k < 4; k++) {
				most = lanes_t::Max(most, TwiceMost(g, terms(g, k), low[k], high[k]));
			}
			return Least(g, most);
		});
	}

	// The box tree's bound is the sum of the pixels' unrounded least distances,
	// 65536 (|u|^2 + 1 - 2 most) each, less kBoxSlack: Sum's terms without their
	// rounding to whole units, which cost a box more than the units they gain.
	// So it is cosineBase less 65536 times the sum of twice the greatest
	// cosines, which this returns, with the end entries' given, group by group
	// and then for the pairs (`first` and `second`), and the middle two's from
	// their terms (mayEnd as for TwiceMost, for the middle two's terms of every
	// group). The pixels go in their pairs, as PairBound's do: a pair on one
	// entry takes the pair's own greatest cosine, one on two entries each
	// pixel's own; the best of those is at most the sum of each pixel's best,
	// and cuts about two boxes in five that the pixels alone pass. A pair's
	// cosine of a sum of two unit vectors rounds within the slack of the two.
	template <bool mayEnd>
	float BoxCosines(const vf* first, const vf* second, const terms_t terms[kGroups + kPairs][4], const float* freeLow,
	                 const float* freeHigh) const {
		const vf low2 = lanes_t::Set(freeLow[2]), high2 = lanes_t::Set(freeHigh[2]);
		const vf low3 = lanes_t::Set(freeLow[3]), high3 = lanes_t::Set(freeHigh[3]);
		auto pairMost = [&](int j) {
			const int a = j, b = j + kPairs, both = kGroups + j;
			const vf a2 = TwiceMost<mayEnd>(a, terms[a][2], low2, high2);
			const vf a3 = TwiceMost<mayEnd>(a, terms[a][3], low3, high3);
			const vf b2 = TwiceMost<mayEnd>(b, terms[b][2], low2, high2);
			const vf b3 = TwiceMost<mayEnd>(b, terms[b][3], low3, high3);
			const vf shared = lanes_t::Max(lanes_t::Max(first[both], second[both]),
			                               lanes_t::Max(TwiceMost<mayEnd>(both, terms[both][2], low2, high2),
			                                            TwiceMost<mayEnd>(both, terms[both][3], low3, high3)));
			const vf ofFirst[4] = {first[a], second[a], a2, a3}, ofSecond[4] = {first[b], second[b], b2, b3};
			return lanes_t::Max(shared, Apart(ofFirst, ofSecond));
		};
		vf most = pairMost(0);
		for (int j = 1; j < kPairs; j++) {
			most = lanes_t::Add(most, pairMost(j));
		}
		return lanes_t::Sum(most);
	}
	// The greatest sum of two pixels' twice cosines (each pixel's, one for each
	// entry) with the pixels on entries of their own: entry k for the first, the
	// best other for the second.
	static vf Apart(const vf first[4], const vf second[4]) {
		const vf second01 = lanes_t::Max(second[0], second[1]), second23 = lanes_t::Max(second[2], second[3]);
		return lanes_t::Max(lanes_t::Max(lanes_t::Add(first[0], lanes_t::Max(second[1], second23)),
		                                 lanes_t::Add(first[1], lanes_t::Max(second[0], second23))),
		                    lanes_t::Max(lanes_t::Add(first[2], lanes_t::Max(second01, second[3])),
		                                 lanes_t::Add(first[3], lanes_t::Max(second01, second[2]))));
	}

	// the least BoxCosines of a box whose bound is at most `best`, or a little less
	float CosinesFor(int best) const {
		return std::nextafter(static_cast<float>((cosineBase - best) / 65536.0), -1.0e30f);
	}
	// A pixel's exact error is within two units of its unrounded distance here
	// (a unit for the truncation, under one for the rounding of both), so kSlack
	// a pixel keeps a unit to spare; the float sum of 16 twice cosines, each at
	// most 2, is within 32 x 15 x 2^-24 of theirs, under two units after scaling.
	static constexpr double kBoxSlack = 16.0 * kSlack + 4.0;

	// red and the other known components of the four entries, each entry's range of the free component
	int Bound(const float* red, const float* other, const float* freeLow, const float* freeHigh) const {
		return Sum([&](int g, int k) { return Terms(g, red[k], other[k]); }, freeLow, freeHigh);
	}

	// the same from the terms of all 16 pixels, made once for many ranges
	int Bound(const terms_t terms[kGroups][4], const float* freeLow, const float* freeHigh) const {
		return Sum([&](int g, int k) -> const terms_t& { return terms[g][k]; }, freeLow, freeHigh);
	}
};

// Room for `count` cells of a bound's groups and `extra` bytes after them, the
// cells aligned for whole-register loads (the heap aligns to 16 bytes only), in
// the thread's room number `slot` of the search (searchRoom_t).
struct cellBlock_t {
	freeChannelBound_t::vf* cells = nullptr;
	uint8_t* extra = nullptr;
	const int slot;

	cellBlock_t(size_t count, size_t extra, int slot) : slot(slot) {
		const size_t bytes = count * freeChannelBound_t::kGroups * sizeof(freeChannelBound_t::vf);
		void* const block = searchRoom.Take(slot, bytes + extra + 32);
		if (block != nullptr) {
			const uintptr_t at = (reinterpret_cast<uintptr_t>(block) + 31) & ~static_cast<uintptr_t>(31);
			cells = reinterpret_cast<freeChannelBound_t::vf*>(at);
			this->extra = reinterpret_cast<uint8_t*>(at) + bytes;
		}
	}
	~cellBlock_t() { searchRoom.Done(slot); }
	cellBlock_t(const cellBlock_t&) = delete;
	cellBlock_t& operator=(const cellBlock_t&) = delete;
};

// freeChannelBound_t's bound with every free component in one range, by
// table: an entry's share then depends on its two known bytes alone, so each
// pair of bytes is measured once, when a bound first asks for it, and the many
// pairs of fields that share an entry look it up. A cell holds its pixels'
// terms of the sum, so a bound is the least of four cells and one addition a
// group. The same bounds, value for value.
class freeChannelCells_t {
public:
	using vf = freeChannelBound_t::vf;
	static constexpr int kGroups = freeChannelBound_t::kGroups;
	static constexpr int kPairs = freeChannelBound_t::kPairs;

	freeChannelCells_t(const freeChannelBound_t& bound, int redLow, int redHigh, int redFields, int otherLow,
	                   int otherHigh, float freeLow, float freeHigh)
	    : bound(bound),
	      low(lanes_t::Set(freeLow)),
	      high(lanes_t::Set(freeHigh)),
	      redLow(redLow),
	      otherLow(otherLow),
	      reds(redHigh - redLow + 1),
	      across(otherHigh - otherLow + 1),
	      redFields(redFields),
	      places(static_cast<size_t>(reds) * static_cast<size_t>(across)),
	      upTo(3 * static_cast<size_t>(across) * static_cast<size_t>(redFields)),
	      room(places + upTo + 3 * static_cast<size_t>(reds) + (places * kPairs + kGroups - 1) / kGroups, places,
	           SLOT_CELLS) {
		if (room.cells != nullptr) {
			memset(room.extra, 0, places);
			for (int list = 0; list < 3; list++) {
				for (int r = 0; r < reds; r++) {
					vf* anyOther = AnyOther(list, r);
					for (int g = 0; g < kGroups; g++) {
						anyOther[g] = lanes_t::Set(3.0e38f);
					}
				}
			}
		}
	}

	// false when the heap had no room: bound directly then
	bool Ready() const { return room.cells != nullptr; }

	// A cell's place is the sum of its red byte's part and its other byte's, so
	// that loops over pairs of fields add parts made once. The red bytes of an
	// other byte lie side by side: the loops over red pairs, inside those over
	// the other pairs, stay within a few kilobytes.
	int RedPart(int red) const { return red - redLow; }
	// an other byte's column, and the column's part of its cells' places
	int Column(int other) const { return other - otherLow; }
	int OtherPart(int column) const { return column * reds; }

	// Fills the cells of the other byte in `column` with each red byte at
	// the places given, once for each list of places (0, 1 or 2): the lists of the
	// bytes one entry of the palette takes, so that the bounds look up filled cells.
	// The places come smallest first, and with them each red field's least cells
	// over the list's red bytes up to that field's own (its place in `fieldParts`).
	// Called once for each column of a list, as the red bytes' least cells over
	// the list's columns (AnyOther) take each column once.
	void FillColumn(int list, int column, const int* redParts, int count, const int* fieldParts) {
		const int otherPart = OtherPart(column);
		const float other = Component(otherLow + column);
		vf least[kGroups];
		for (int g = 0; g < kGroups; g++) {
			least[g] = lanes_t::Set(3.0e38f);
		}
		int r = 0;
		for (int f = 0; f < redFields; f++) {
			for (; r < count && redParts[r] <= fieldParts[f]; r++) {
				const vf* cell = Fill(redParts[r], otherPart, other);
				vf* anyOther = AnyOther(list, redParts[r]);
				for (int g = 0; g < kGroups; g++) {
					least[g] = lanes_t::Min(least[g], cell[g]);
					anyOther[g] = lanes_t::Min(anyOther[g], cell[g]);
				}
			}
			vf* upTo = UpTo(list, column, f);
			for (int g = 0; g < kGroups; g++) {
				upTo[g] = least[g];
			}
		}
	}

	// The bound of every pair of red fields whose larger is at most field number
	// `field`, from the filled columns of the four entries' other bytes:
	// no entry's red byte passes that field's, and each is one of its list, so
	// each pixel's least over those cells of a column is at most its term in any
	// of those pairs' bounds, and the sum at most any of them. `at` is the place
	// of the first entry's cell when the larger red field is that one, or negative
	// for any larger field up to it.
	int RedBound(int field, int at, const int columns[4]) const {
		const vf* const entry[4] = {
		    at < 0 ? UpTo(0, columns[0], field) : room.cells + kGroups * static_cast<size_t>(at),
		    UpTo(0, columns[1], field), UpTo(1, columns[2], field), UpTo(2, columns[3], field)};
		return LeastOfFour(entry);
	}

	// The bound of a pair of red fields, its entries' red parts given, with
	// every pair of other fields at once: from each red byte's least cells over
	// the columns of each list, which FillColumn keeps, once every column of
	// every pair of other fields is filled.
	int AnyOtherBound(const int parts[4]) const {
		const vf* const entry[4] = {AnyOther(0, parts[0]), AnyOther(0, parts[1]), AnyOther(1, parts[2]),
		                            AnyOther(2, parts[3])};
		return LeastOfFour(entry);
	}

	// the places of the four entries' cells, filled
	int Bound(const int at[4]) const {
		const vf* const entry[4] = {
		    room.cells + kGroups * static_cast<size_t>(at[0]), room.cells + kGroups * static_cast<size_t>(at[1]),
		    room.cells + kGroups * static_cast<size_t>(at[2]), room.cells + kGroups * static_cast<size_t>(at[3])};
		return LeastOfFour(entry);
	}

	// Bound's pixels in pairs, at least Bound: a pair on one entry takes no less
	// than its shared bound, and one on two entries each pixel's own least of them.
	int PairBound(const int at[4]) const {
		vf total = lanes_t::Zero();
		for (int j = 0; j < kPairs; j++) {
			vf a[4], b[4], both[4];
			for (int k = 0; k < 4; k++) {
				const vf* cell = room.cells + kGroups * static_cast<size_t>(at[k]);
				a[k] = cell[j];
				b[k] = cell[j + kPairs];
				both[k] = lanes_t::Max(PairCell(static_cast<size_t>(at[k]))[j], lanes_t::Add(a[k], b[k]));
			}
			const vf same = lanes_t::Min(lanes_t::Min(both[0], both[1]), lanes_t::Min(both[2], both[3]));
			const vf b01 = lanes_t::Min(b[0], b[1]), b23 = lanes_t::Min(b[2], b[3]);
			const vf apart = lanes_t::Min(
			    lanes_t::Min(lanes_t::Add(a[0], lanes_t::Min(b[1], b23)), lanes_t::Add(a[1], lanes_t::Min(b[0], b23))),
			    lanes_t::Min(lanes_t::Add(a[2], lanes_t::Min(b01, b[3])), lanes_t::Add(a[3], lanes_t::Min(b01, b[2]))));
			total = lanes_t::Add(total, lanes_t::Min(same, apart));
		}
		return lanes_t::TermTotal(total);
	}

private:
	// the sum over pixels of each one's least term of four cells
	static int LeastOfFour(const vf* const entry[4]) {
		vf total = lanes_t::Zero();
		for (int g = 0; g < kGroups; g++) {
			total = lanes_t::Add(
			    total, lanes_t::Min(lanes_t::Min(entry[0][g], entry[1][g]), lanes_t::Min(entry[2][g], entry[3][g])));
		}
		return lanes_t::TermTotal(total);
	}

	// each list's least cells of a column up to each red field's byte, after the cells
	vf* UpTo(int list, int column, int field) const {
		return room.cells + kGroups * (places + static_cast<size_t>((list * across + column) * redFields + field));
	}

	// each red byte's least cells over the filled columns of each list, by list and red part
	vf* AnyOther(int list, int redPart) const {
		return room.cells + kGroups * (places + upTo + static_cast<size_t>(list * reds + redPart));
	}

	// the pairs' terms of the cell at place i
	vf* PairCell(size_t i) const {
		return room.cells + kGroups * (places + upTo + 3 * static_cast<size_t>(reds)) + kPairs * i;
	}

	// the cell of the red byte whose part is redPart, in the column whose part
	// is otherPart and whose byte's component is `other`
	const vf* Fill(int redPart, int otherPart, float other) {
		const int i = redPart + otherPart;
		vf* cell = room.cells + kGroups * static_cast<size_t>(i);
		if (room.extra[i] == 0) {
			const float red = Component(redLow + redPart);
			for (int g = 0; g < kGroups; g++) {
				cell[g] = freeChannelBound_t::Term(bound.Least(g, bound.Terms(g, red, other), low, high));
			}
			vf* pairs = PairCell(static_cast<size_t>(i));
			for (int j = 0; j < kPairs; j++) {
				const int g = kGroups + j;
				pairs[j] = freeChannelBound_t::Term(bound.Least(g, bound.Terms(g, red, other), low, high),
				                                    2 * freeChannelBound_t::kSlack);
			}
			room.extra[i] = 1;
		}
		return cell;
	}

	const freeChannelBound_t& bound;
	const vf low, high;
	const int redLow, otherLow, reds, across, redFields;
	const size_t places;  // cells, by red and other byte
	const size_t upTo;    // cells of the columns' least up to each red field
	// the cells, the columns' least up to each red field, the red bytes' least
	// over all columns of each list, the pairs' terms of each cell, then
	// whether each cell is filled
	cellBlock_t room;
};

// The halving of the free channel's range that the box tree makes, [x, y]
// split at (x + y) >> 1, its ranges numbered: a box is the numbers of its two
// ranges, and the table of end entries is indexed by them.
struct halving_t {
	struct range_t {
		int16_t low, high;  // the numbers of the halves; none (negative) for a single field
		int8_t x, y;
	};
	range_t of[2 * 64 - 1];
	// Each range as one word, which the box loop reads in one load (it is held
	// back by how many loads the processor keeps in flight): from the lowest byte
	// the numbers of its halves (0xff for none), x, y, then x and y times the
	// number of fields, the places of their rows of palettes, in 16 bits each.
	uint64_t word[2 * 64 - 1];

	halving_t(int x, int y, int fields) : fields(fields) {
		int16_t next = 0;
		Number(x, y, next);
	}

private:
	int16_t Number(int x, int y, int16_t& next) {
		const int16_t n = next++;
		of[n] = {-1, -1, static_cast<int8_t>(x), static_cast<int8_t>(y)};
		if (x < y) {
			const int mid = (x + y) >> 1;
			const int16_t low = Number(x, mid, next);
			of[n].low = low;
			of[n].high = Number(mid + 1, y, next);
		}
		word[n] = static_cast<uint64_t>(static_cast<uint8_t>(of[n].low)) |
		          static_cast<uint64_t>(static_cast<uint8_t>(of[n].high)) << 8 | static_cast<uint64_t>(x) << 16 |
		          static_cast<uint64_t>(y) << 24 | static_cast<uint64_t>(x * fields) << 32 |
		          static_cast<uint64_t>(y * fields) << 48;
		return n;
	}

	const int fields;
};

// The box tree's end entries (the pair's own colours) by table: an end entry is
// its red and other fields and the range of its free field, and the ranges are
// those of the halving, so the same few thousand come back in box after box and
// pair after pair. Each holds freeChannelBound_t's twice greatest cosine of each
// group over the free field's values in the range, the fields themselves rather than
// the span between them: an end entry takes no other value; and the same of
// the pixels' pairs (the groups after kGroups). All the ranges of an entry are
// measured when a tree first asks for it, the single fields and then each
// range from its halves.
class endEntryCells_t {
public:
	using vf = freeChannelBound_t::vf;
	static constexpr int kGroups = freeChannelBound_t::kGroups;
	static constexpr int kCell = kGroups + freeChannelBound_t::kPairs;  // groups of a cell

	endEntryCells_t(const freeChannelBound_t& bound, const halving_t& halving, int freeChannel, int otherChannel,
	                const int lo[3], const int hi[3])
	    : bound(bound),
	      halving(halving),
	      freeChannel(freeChannel),
	      otherChannel(otherChannel),
	      redLow(lo[0]),
	      otherLow(lo[otherChannel]),
	      across(hi[otherChannel] - lo[otherChannel] + 1),
	      ranges(2 * (hi[freeChannel] - lo[freeChannel] + 1) - 1),
	      entries(static_cast<size_t>(hi[0] - lo[0] + 1) * static_cast<size_t>(across)),
	      // a few hundred kilobytes for ordinary blocks, at most 13 megabytes (green free over its whole range)
	      room((entries * static_cast<size_t>(ranges) * kCell + kGroups - 1) / kGroups, entries, SLOT_END_ENTRIES) {
		if (room.cells != nullptr) {
			memset(room.extra, 0, entries);
		}
	}

	// false when the heap had no room: bound directly then
	bool Ready() const { return room.cells != nullptr; }

	// The cells of the entry of red field `red` and other field `other`, one for
	// each range of its free field, measured when first asked for.
	const vf* Row(int red, int other) const {
		const size_t i =
		    static_cast<size_t>(red - redLow) * static_cast<size_t>(across) + static_cast<size_t>(other - otherLow);
		vf* const row = room.cells + kCell * i * static_cast<size_t>(ranges);
		if (room.extra[i] == 0) {
			const float redComponent = Component(Expand5(red)),
			            otherComponent = Component(ExpandField(otherChannel, other));
			freeChannelBound_t::terms_t terms[kCell];
			for (int g = 0; g < kCell; g++) {
				terms[g] = bound.Terms(g, redComponent, otherComponent);
			}
			// the halving numbers a range before its halves
			for (int n = ranges - 1; n >= 0; n--) {
				const halving_t::range_t& range = halving.of[n];
				vf* cell = row + kCell * n;
				if (range.low < 0) {
					// one value, the cosine there
					const vf at = lanes_t::Set(Component(ExpandField(freeChannel, range.x)));
					for (int g = 0; g < kCell; g++) {
						cell[g] = bound.TwiceCosine(g, terms[g], at);
					}
				} else {
					const vf* low = row + kCell * range.low;
					const vf* high = row + kCell * range.high;
					for (int g = 0; g < kCell; g++) {
						cell[g] = lanes_t::Max(low[g], high[g]);
					}
				}
			}
			room.extra[i] = 1;
		}
		return row;
	}

	// that entry with its free field in the halving's range number n
	static const vf* Cell(const vf* row, int n) { return row + kCell * n; }

private:
	const freeChannelBound_t& bound;
	const halving_t& halving;
	const int freeChannel, otherChannel, redLow, otherLow, across, ranges;
	const size_t entries;
	cellBlock_t room;  // the cells, then whether each entry's are measured
};

// The pixels in the order in which the bounds pair them, pixel p with p + 8.
// A pair on one palette entry shares its free component, which raises their
// bound where the two want it apart but no other entry serves either well;
// how much depends on the palette, so it is measured over the free
// component's whole range on the palettes two steps off the seed in each of
// its red and other fields, whose bounds the search meets most, and the pairs
// of the greatest total gain (MatchPairs) go together. The measure needs no
// exactness: an entry's twice greatest cosine is 2 sqrt(c^2 / r2 + y^2) where
// its peak lies within the range (rest of the dot product c > 0, r2 the known
// components' squared length), else the greater at an end, where the entry's
// length is the same in every lane.
void PairPixels(const unit_t spread[16], int freeChannel, const int lo[3], const int hi[3], uint16_t large,
                uint16_t small, unit_t paired[16]) {
	using vf = lanes_t::vf;
	constexpr int kWidth = lanes_t::kWidth;
	const int outer = 3 - freeChannel;
	// The pairs go by the distance d from the first pixel to the second, 1 to 8
	// around the 16: pixel p with p + d, so that the second pixels' values are
	// the first's moved by d, read from the values written twice over. Each
	// pixel's components (red, free, other), and each pair's sum, by d.
	alignas(32) float pixel[3][16], sum[9][3][16];
	for (int p = 0; p < 16; p++) {
		const float v[3] = {spread[p].x, spread[p].y, spread[p].z};
		pixel[0][p] = v[0];
		pixel[1][p] = v[freeChannel];
		pixel[2][p] = v[outer];
	}
	for (int d = 1; d <= 8; d++) {
		for (int c = 0; c < 3; c++) {
			for (int p = 0; p < 16; p++) {
				sum[d][c][p] = pixel[c][p] + pixel[c][(p + d) & 15];
			}
		}
	}
	const float low = Component(ExpandField(freeChannel, lo[freeChannel]));
	const float high = Component(ExpandField(freeChannel, hi[freeChannel]));
	const vf lowEnd = lanes_t::Set(low), highEnd = lanes_t::Set(high);
	auto field = [](uint16_t word, int c) { return c == 0 ? word >> 11 : c == 1 ? (word >> 5) & 63 : word & 31; };
	const int seed[4] = {field(large, 0), field(small, 0), field(large, outer), field(small, outer)};
	const int channel[4] = {0, 0, outer, outer};
	alignas(32) float gain[9][16] = {};
	for (int step = 0; step < 8; step++) {
		int bytes[4];
		for (int f = 0; f < 4; f++) {
			const int c = channel[f];
			const int moved = seed[f] + (f == step / 2 ? (step % 2 == 0 ? 2 : -2) : 0);
			bytes[f] = ExpandField(c, Max(lo[c], Min(hi[c], moved)));
		}
		int reds[4], others[4];
		PaletteBytes(bytes[0], bytes[1], reds);
		PaletteBytes(bytes[2], bytes[3], others);
		struct entry_t {
			vf red, other, atLow, atHigh, r2, overR2;
		} entries[4];
		for (int k = 0; k < 4; k++) {
			const float x = Component(reds[k]), z = Component(others[k]), r2 = x * x + z * z;
			entries[k] = {lanes_t::Set(x),
			              lanes_t::Set(z),
			              lanes_t::Set(2.0f / std::sqrt(r2 + low * low)),
			              lanes_t::Set(2.0f / std::sqrt(r2 + high * high)),
			              lanes_t::Set(r2),
			              lanes_t::Set(1.0f / r2)};
		}
		auto twiceMost = [&](const entry_t& e, const float* const at[3], int p) {
			const vf x = lanes_t::Load(at[0] + p), y = lanes_t::Load(at[1] + p), z = lanes_t::Load(at[2] + p);
			const vf c = lanes_t::MulAdd(x, e.red, lanes_t::Mul(z, e.other));
			const vf ends = lanes_t::Max(lanes_t::Mul(lanes_t::MulAdd(y, lowEnd, c), e.atLow),
			                             lanes_t::Mul(lanes_t::MulAdd(y, highEnd, c), e.atHigh));
			const vf yr2 = lanes_t::Mul(y, e.r2);
			const vf inside = lanes_t::And(lanes_t::Less(lanes_t::Zero(), c),
			                               lanes_t::And(lanes_t::Less(lanes_t::Mul(c, lowEnd), yr2),
			                                            lanes_t::Less(yr2, lanes_t::Mul(c, highEnd))));
			const vf a =
			    lanes_t::Max(lanes_t::MulAdd(lanes_t::Mul(c, e.overR2), c, lanes_t::Mul(y, y)), lanes_t::Set(1.0e-30f));
			return lanes_t::Select(inside, lanes_t::Max(lanes_t::TwiceOverRoot(a, a), ends), ends);
		};
		// each pixel's twice greatest cosine with each entry, written twice over
		alignas(32) float single[4][32];
		const float* const pixels[3] = {pixel[0], pixel[1], pixel[2]};
		for (int k = 0; k < 4; k++) {
			for (int p = 0; p < 16; p += kWidth) {
				const vf most = twiceMost(entries[k], pixels, p);
				lanes_t::Store(single[k] + p, most);
				lanes_t::Store(single[k] + 16 + p, most);
			}
		}
		for (int d = 1; d <= 8; d++) {
			const float* const sums[3] = {sum[d][0], sum[d][1], sum[d][2]};
			for (int p = 0; p < (d < 8 ? 16 : 8); p += kWidth) {
				vf a[4], b[4], both = lanes_t::Set(-3.0e38f);
				for (int k = 0; k < 4; k++) {
					a[k] = lanes_t::Load(single[k] + p);
					b[k] = lanes_t::LoadAnywhere(single[k] + p + d);
					both = lanes_t::Max(both, twiceMost(entries[k], sums, p));
				}
				// apart: each on an entry of its own
				const vf alone = lanes_t::Add(lanes_t::Max(lanes_t::Max(a[0], a[1]), lanes_t::Max(a[2], a[3])),
				                              lanes_t::Max(lanes_t::Max(b[0], b[1]), lanes_t::Max(b[2], b[3])));
				const vf together = lanes_t::Max(both, freeChannelBound_t::Apart(a, b));
				const vf gained = lanes_t::Max(lanes_t::Zero(), lanes_t::Sub(alone, together));
				lanes_t::Store(gain[d] + p, lanes_t::Add(lanes_t::Load(gain[d] + p), gained));
			}
		}
	}
	float gains[16][16];
	for (int d = 1; d <= 8; d++) {
		for (int p = 0; p < (d < 8 ? 16 : 8); p++) {
			gains[p][(p + d) & 15] = gains[(p + d) & 15][p] = gain[d][p];
		}
	}
	int mate[16];
	MatchPairs(gains, mate);
	for (int p = 0, n = 0; p < 16; p++) {
		if (mate[p] > p) {
			paired[n] = spread[p];
			paired[n + 8] = spread[mate[p]];
			n++;
		}
	}
}

// The four-colour search in another order than the walk's, red and one other
// channel outside, where fields that no value of the third (the free channel)
// can bring near the pixels drop all the third's pairs, and boxes of its pairs
// go the same way; ties go to the pair the walk meets first (WalkKey). From the
// best so far (best, bestKey, the pair), which it improves. `spread` holds the
// pixels, those farthest from the block's mean first (sums pass the best
// soonest), and `lanes` measures pairs from them.
void SearchFourColours(const unit_t spread[16], const normalsDXT1Lanes_t& lanes, int freeChannel, const int lo[3],
                       const int hi[3], int& best, int64_t& bestKey, uint16_t& bestLarge, uint16_t& bestSmall) {
	const paletteComponents_t& components = PaletteComponents();
	const int outer = 3 - freeChannel;
	auto paletteOf = [&](int c, int f0, int f1) -> const float* {
		return c == 1 ? components.four6[f0][f1] : components.four5[f0][f1];
	};
	// the free channel's palettes, by fields
	const float* const freePalettes = freeChannel == 1 ? components.four6[0][0] : components.four5[0][0];
	const int freeFields = freeChannel == 1 ? 64 : 32;
	freeChannelBound_t bound;
	unit_t paired[16];
	PairPixels(spread, freeChannel, lo, hi, bestLarge, bestSmall, paired);
	bound.Load(paired, freeChannel == 2);
	// every entry's free component lies in the range; with the larger word's field
	// known, the smaller's spans it and the thirds a third and two thirds of it
	const int freeLow = ExpandField(freeChannel, lo[freeChannel]);
	const int freeHigh = ExpandField(freeChannel, hi[freeChannel]);
	const float anyLow[4] = {Component(freeLow), Component(freeLow), Component(freeLow), Component(freeLow)};
	const float anyHigh[4] = {Component(freeHigh), Component(freeHigh), Component(freeHigh), Component(freeHigh)};
	const freeChannelBound_t::vf wholeLow = lanes_t::Set(anyLow[0]), wholeHigh = lanes_t::Set(anyHigh[0]);
	freeChannelCells_t cells(bound, Expand5(lo[0]), Expand5(hi[0]), hi[0] - lo[0] + 1, ExpandField(outer, lo[outer]),
	                         ExpandField(outer, hi[outer]), anyLow[0], anyHigh[0]);
	const halving_t halving(lo[freeChannel], hi[freeChannel], freeFields);
	endEntryCells_t ends(bound, halving, freeChannel, outer, lo, hi);
	// the red bytes' parts of the four entries' cell places, for each pair of red
	// fields; and the parts each entry takes over all pairs, without repeats: those
	// of the fields for the end entries, of the thirds for each middle one, the
	// smallest bytes first; and each red field's own part
	int redParts[32][32][4];
	int redLists[3][256], redCounts[3] = {0, 0, 0}, fieldParts[32];
	if (cells.Ready()) {
		bool listed[3][256] = {};
		for (int lr = lo[0]; lr <= hi[0]; lr++) {
			fieldParts[lr - lo[0]] = cells.RedPart(Expand5(lr));
			for (int sr = lo[0]; sr <= lr; sr++) {
				int bytes[4];
				PaletteBytes(Expand5(lr), Expand5(sr), bytes);
				for (int k = 0; k < 4; k++) {
					redParts[lr][sr][k] = cells.RedPart(bytes[k]);
					listed[k < 2 ? 0 : k - 1][bytes[k]] = true;
				}
			}
		}
		for (int list = 0; list < 3; list++) {
			for (int b = 0; b < 256; b++) {
				if (listed[list][b]) {
					redLists[list][redCounts[list]++] = cells.RedPart(b);
				}
			}
		}
	}
	// The red pairs that pass their bounds, a box tree of the free channel's
	// pairs each, go in batches: a tree's boxes of one level are few, and
	// waiting on them before the next level left the processor idle, so the
	// levels of a batch's trees go together.
	struct tree_t {
		// the tree's bounds share the terms of the other two channels (the middle
		// entries' alone when the end entries come from their table)
		freeChannelBound_t::terms_t terms[freeChannelBound_t::kGroups + freeChannelBound_t::kPairs][4];
		const freeChannelBound_t::vf* largeEnd;  // the end entries' rows of cells
		const freeChannelBound_t::vf* smallEnd;
		int lr, sr, largeOther, smallOther;
		bool middleEnds;  // whether a middle entry's cosine may peak at an end for some pixel
		// the least difference of the larger word's free field over the smaller's,
		// far below any for a tree without an order to keep
		int orderGap;
	};
	static constexpr int kNoOrder = -1000;
	static constexpr int kBatch = 16;
	tree_t batch[kBatch];
	int batchCount = 0;
	// two levels of the box trees: the boxes of one level of a tree, and its
	// single pairs, are disjoint sets of its pairs, so at most as many as the
	// pairs, and two more for halves written past the last kept
	const int freeRange = hi[freeChannel] - lo[freeChannel] + 1;
	const size_t levelRoom = static_cast<size_t>(freeRange * freeRange + 2);
	cellBlock_t levelBlock(0, 2 * kBatch * levelRoom * sizeof(uint32_t), SLOT_LEVELS);
	// without room for a batch, one tree at a time on the stack
	uint32_t oneTree[2][64 * 64 + 2];
	const int batchLimit = levelBlock.extra != nullptr ? kBatch : 1;
	uint32_t* const levels[2] = {
	    levelBlock.extra != nullptr ? reinterpret_cast<uint32_t*>(levelBlock.extra) : oneTree[0],
	    levelBlock.extra != nullptr ? reinterpret_cast<uint32_t*>(levelBlock.extra) + kBatch * levelRoom : oneTree[1]};
	const size_t levelSize = static_cast<size_t>(batchLimit) * levelRoom;
	// A tree's pairs go as boxes of the larger word's fields by the smaller's,
	// halved while their bound may beat the best; single pairs are measured. A
	// box: the number in the halving of the larger word's range, above it the
	// smaller's, and above them its tree's in the batch.
	//
	// The boxes are held back by how many loads the processor keeps in flight:
	// a box's bound takes a few dozen and waits on them in a long chain. So the
	// loop over a level's boxes loads little beside the bound's own: a range is
	// one word (halving_t's), and what the level holds stays in registers, the
	// single pairs (under two in a hundred boxes) waiting for the level's end.
	auto runTrees = [&]() {
		const bool endsReady = ends.Ready();
		const tree_t* const trees = batch;
		uint32_t* boxes = levels[0];
		uint32_t* next = levels[1];
		int count = 0;
		// both whole ranges halved to begin with (more than half the boxes with one
		// range whole pass, so bounding them costs more than the halves they save)
		const halving_t::range_t& whole = halving.of[0];
		for (int t = 0; t < batchCount; t++) {
			const uint32_t treeBits = static_cast<uint32_t>(t) << 16;
			if (whole.low < 0) {
				boxes[count++] = treeBits;
			} else {
				for (const int large : {whole.low, whole.high}) {
					for (const int small : {whole.low, whole.high}) {
						boxes[count++] = treeBits | static_cast<uint32_t>(large) | static_cast<uint32_t>(small) << 8;
					}
				}
			}
		}
		float passing = bound.CosinesFor(best);
		// The boxes go level by level: those of one level do not wait on each
		// other's bounds, and whether a box passes is a toss-up the processor cannot
		// foresee, so its halves are written either way and kept if it does. The
		// single pairs go down from the top of the next level's room, where the
		// halves do not reach. The bounds come from the table of end entries, or
		// without it from the trees' terms, in a loop of its own: the call that
		// makes leaves the other loop few registers.
		const uint64_t* const words = halving.word;
		const float* const palettes = freePalettes;
		const freeChannelBound_t& bounds = bound;
		auto level = [&](auto withEnds, auto smallFirst, uint32_t*& pairs) {
			int kept = 0;
			for (int i = 0; i < count; i++) {
				const uint32_t box = boxes[i];
				const tree_t& tree = trees[box >> 16];
				const uint64_t larger = words[box & 0xff], smaller = words[(box >> 8) & 0xff];
				const int largeY = static_cast<int>((larger >> 24) & 0xff);
				const int smallX = static_cast<int>((smaller >> 16) & 0xff),
				          smallY = static_cast<int>((smaller >> 24) & 0xff);
				if (largeY - smallX < tree.orderGap) {
					continue;
				}
				if (((larger & smaller) & 0x80) != 0) {
					*--pairs = box;
					continue;
				}
				// the entries' ranges run from the palette of the low ends to that of the high ends
				const float* freeLows = palettes + 4 * (static_cast<int>((larger >> 32) & 0xffff) + smallX);
				const float* freeHighs = palettes + 4 * (static_cast<int>(larger >> 48) + smallY);
				bool fails;
				if constexpr (!decltype(withEnds)::value) {
					fails = bounds.Bound(tree.terms, freeLows, freeHighs) > best;
				} else {
					const freeChannelBound_t::vf* largeCell =
					    endEntryCells_t::Cell(tree.largeEnd, static_cast<int>(box & 0xff));
					const freeChannelBound_t::vf* smallCell =
					    endEntryCells_t::Cell(tree.smallEnd, static_cast<int>((box >> 8) & 0xff));
					const float cosines =
					    tree.middleEnds
					        ? bounds.BoxCosines<true>(largeCell, smallCell, tree.terms, freeLows, freeHighs)
					        : bounds.BoxCosines<false>(largeCell, smallCell, tree.terms, freeLows, freeHighs);
					fails = cosines < passing;
				}
				// halved across the range whose turn it is, the other's once that one is a
				// single field
				constexpr int shift = decltype(smallFirst)::value ? 8 : 0;
				const uint64_t first = decltype(smallFirst)::value ? smaller : larger;
				const bool single = (first & 0x80) != 0;
				const int at = single ? 8 - shift : shift;
				const uint64_t split = single ? (decltype(smallFirst)::value ? larger : smaller) : first;
				const uint32_t same = box & ~(0xffu << at);
				next[kept] = same | static_cast<uint32_t>(split & 0xff) << at;
				next[kept + 1] = same | static_cast<uint32_t>((split >> 8) & 0xff) << at;
				kept += fails ? 0 : 2;
			}
			return kept;
		};
		// The ranges are halved in turn, the smaller word's first: the boxes of a
		// level have all been halved alike, so the range whose turn it is is about
		// as wide as the other (the smaller's turn) or twice as wide, and the
		// level's loop need not compare them. Fewer boxes pass than when the
		// larger's goes first, over every kind of block counted.
		for (int depth = 0; count > 0; depth++) {
			uint32_t* firstPair = next + levelSize;
			const bool smallTurn = depth % 2 == 0;
			const int kept = endsReady ? (smallTurn ? level(std::true_type(), std::true_type(), firstPair)
			                                        : level(std::true_type(), std::false_type(), firstPair))
			                           : (smallTurn ? level(std::false_type(), std::true_type(), firstPair)
			                                        : level(std::false_type(), std::false_type(), firstPair));
			for (uint32_t* pairs = firstPair; pairs < next + levelSize; pairs++) {
				const uint32_t box = *pairs;
				const tree_t& tree = trees[box >> 16];
				const halving_t::range_t& larger = halving.of[box & 0xff];
				const halving_t::range_t& smaller = halving.of[(box >> 8) & 0xff];
				const int lr = tree.lr, sr = tree.sr;
				const int lg = freeChannel == 1 ? larger.x : tree.largeOther,
				          sg = freeChannel == 1 ? smaller.x : tree.smallOther;
				const int lb = freeChannel == 1 ? tree.largeOther : larger.x,
				          sb = freeChannel == 1 ? tree.smallOther : smaller.x;
				// equal reds: the larger word is the one with the larger green, then blue
				if (lr == sr && (lg < sg || (lg == sg && lb < sb))) {
					continue;
				}
				const uint16_t large = Word(lr, lg, lb), small = Word(sr, sg, sb);
				const int e = lanes.Error<true>(large, small, static_cast<int64_t>(best) + 1);
				if (e > best) {
					continue;
				}
				const int64_t key = WalkKey(sr, lr, sg, lg, sb, lb);
				if (e < best || key < bestKey) {
					passing = bound.CosinesFor(e);
					best = e;
					bestKey = key;
					bestLarge = large;
					bestSmall = small;
				}
			}
			uint32_t* const done = boxes;
			boxes = next;
			next = done;
			count = kept;
		}
		batchCount = 0;
	};
	// Red pairs whose bound with any pair of other fields at all passes the best
	// are tested with none: every column of every pair of other fields is
	// filled anyway, so they are filled first, and each red byte's least cells
	// over a list's columns bound such a pair for all of them. What is kept of
	// each larger red field's smaller ones runs from keptFrom to keptTo, a span
	// the tests run over without a branch for each pair.
	int keptFrom[32], keptTo[32];
	for (int lr = lo[0]; lr <= hi[0]; lr++) {
		keptFrom[lr] = cells.Ready() ? lr + 1 : lo[0];
		keptTo[lr] = lr;
	}
	if (cells.Ready()) {
		bool listed[3][256] = {};
		int columnLists[3][256], columnCounts[3] = {0, 0, 0};
		for (int largeOther = lo[outer]; largeOther <= hi[outer]; largeOther++) {
			for (int smallOther = lo[outer]; smallOther <= hi[outer]; smallOther++) {
				int bytes[4];
				PaletteBytes(ExpandField(outer, largeOther), ExpandField(outer, smallOther), bytes);
				for (int k = 0; k < 4; k++) {
					const int list = k < 2 ? 0 : k - 1;
					if (!listed[list][bytes[k]]) {
						listed[list][bytes[k]] = true;
						columnLists[list][columnCounts[list]++] = cells.Column(bytes[k]);
					}
				}
			}
		}
		for (int list = 0; list < 3; list++) {
			for (int c = 0; c < columnCounts[list]; c++) {
				cells.FillColumn(list, columnLists[list][c], redLists[list], redCounts[list], fieldParts);
			}
		}
		for (int lr = lo[0]; lr <= hi[0]; lr++) {
			for (int sr = lo[0]; sr <= lr; sr++) {
				if (cells.AnyOtherBound(redParts[lr][sr]) <= best) {
					keptFrom[lr] = Min(keptFrom[lr], sr);
					keptTo[lr] = sr;
				}
			}
		}
	}
	// the red pairs of one pair of other fields that pass their bounds: at most all of them
	uint16_t redPasses[32 * 33 / 2];
	for (int largeOther = lo[outer]; largeOther <= hi[outer]; largeOther++) {
		for (int smallOther = lo[outer]; smallOther <= hi[outer]; smallOther++) {
			const float* other = paletteOf(outer, largeOther, smallOther);
			int bytes[4];
			PaletteBytes(ExpandField(outer, largeOther), ExpandField(outer, smallOther), bytes);
			const int columns[4] = {cells.Column(bytes[0]), cells.Column(bytes[1]), cells.Column(bytes[2]),
			                        cells.Column(bytes[3])};
			const int otherParts[4] = {cells.OtherPart(columns[0]), cells.OtherPart(columns[1]),
			                           cells.OtherPart(columns[2]), cells.OtherPart(columns[3])};
			// every red pair below looks up these columns' cells, filled above
			if (cells.Ready() && cells.RedBound(hi[0] - lo[0], -1, columns) > best) {
				continue;
			}
			// The red pairs that pass go on a list first: the loop of their tests
			// holds its values in registers, where the trees' stores and calls made
			// it keep them in memory; the best does not change till it ends. Without
			// the bound cells, in a loop of its own.
			const int bestNow = best;
			auto testRed = [&](auto withCells) {
				int count = 0;
				for (int lr = lo[0]; lr <= hi[0]; lr++) {
					// every smaller red field at once
					if (decltype(withCells)::value &&
					    (keptFrom[lr] > keptTo[lr] ||
					     cells.RedBound(lr - lo[0], fieldParts[lr - lo[0]] + otherParts[0], columns) > bestNow)) {
						continue;
					}
					for (int sr = keptFrom[lr]; sr <= keptTo[lr]; sr++) {
						// equal reds: the larger word is the one with the larger green, so where
						// blue is free and the other channel's larger field is the smaller no
						// pair of these fields comes larger first
						if (sr == lr && freeChannel == 2 && largeOther < smallOther) {
							continue;
						}
						if constexpr (decltype(withCells)::value) {
							const int* parts = redParts[lr][sr];
							const int at[4] = {parts[0] + otherParts[0], parts[1] + otherParts[1],
							                   parts[2] + otherParts[2], parts[3] + otherParts[3]};
							if (cells.Bound(at) > bestNow || cells.PairBound(at) > bestNow) {
								continue;
							}
						} else if (bound.Bound(components.four5[lr][sr], other, anyLow, anyHigh) > bestNow) {
							continue;
						}
						redPasses[count++] = static_cast<uint16_t>(lr << 8 | sr);
					}
				}
				return count;
			};
			const int passed = cells.Ready() ? testRed(std::true_type()) : testRed(std::false_type());
			for (int n = 0; n < passed; n++) {
				const int lr = redPasses[n] >> 8, sr = redPasses[n] & 0xff;
				const float* red = components.four5[lr][sr];
				// The free channel's pairs go as a box tree (below), with the trees of
				// other red pairs
				tree_t& tree = batch[batchCount++];
				tree.lr = lr;
				tree.sr = sr;
				tree.largeOther = largeOther;
				tree.smallOther = smallOther;
				// the tree's bounds share the terms of the other two channels, and the
				// end entries come from their table when there is one
				tree.middleEnds = false;
				const int groups = freeChannelBound_t::kGroups + (ends.Ready() ? freeChannelBound_t::kPairs : 0);
				for (int g = 0; g < groups; g++) {
					for (int k = ends.Ready() ? 2 : 0; k < 4; k++) {
						tree.terms[g][k] = bound.Terms(g, red[k], other[k], wholeLow, wholeHigh);
					}
					tree.middleEnds = tree.middleEnds || tree.terms[g][2].anyEnds || tree.terms[g][3].anyEnds;
				}
				if (ends.Ready()) {
					tree.largeEnd = ends.Row(lr, largeOther);
					tree.smallEnd = ends.Row(sr, smallOther);
				}
				// equal reds, and equal other fields where green is free: the larger word
				// needs a free field at least the smaller's, greater where blue decides
				// against it, so boxes without such a pair go
				const bool ordered = lr == sr && (freeChannel == 1 || largeOther == smallOther);
				tree.orderGap = !ordered ? kNoOrder : freeChannel == 1 && largeOther < smallOther ? 1 : 0;
				if (batchCount == batchLimit) {
					runTrees();
				}
			}
		}
	}
	runTrees();
}
