#ifndef KULIB_CONTAINERS_SORT_H
#define KULIB_CONTAINERS_SORT_H

// kuSort_Quick<T, SORT>: in-place, unstable quick sort. Recursion is a fixed
// stack of 128 index ranges on the call stack, so it never allocates; ranges
// of up to four elements, and any range met at the stack's last level, are
// finished by selection sort, which bounds the work whatever the comparator.
// SORT derives from kuSort_Quick<T, SORT> and supplies
//   int Compare(const T& a, const T& b) const   (< 0: a first, > 0: b first)
// which is called directly, not through a virtual slot.

#include <cstdint>
#include <utility>

#include "kulib/Str.h"
#include "kulib/containers/Pair.h"

template <class T>
class kuSort {
public:
	virtual ~kuSort() {}
	virtual void Sort(T* base, unsigned int num) const = 0;
};

template <class T, class SORT>
class kuSort_Quick : public kuSort<T> {
public:
	void Sort(T* base, unsigned int num) const override;

private:
	static const int MAX_LEVELS = 128;

	static void Exchange(T& a, T& b) {
		if (&a == &b) {
			return;
		}
		T temp(std::move(a));
		a = std::move(b);
		b = std::move(temp);
	}
	int Compare(const T& a, const T& b) const { return static_cast<const SORT&>(*this).Compare(a, b); }
};

template <class T, class SORT>
void kuSort_Quick<T, SORT>::Sort(T* base, unsigned int num) const {
	if (num == 0) {
		return;
	}
	int64_t lo[MAX_LEVELS], hi[MAX_LEVELS];
	int64_t level = 0;
	lo[0] = 0;
	hi[0] = static_cast<int64_t>(num) - 1;
	while (level >= 0) {
		int64_t i = lo[level];
		int64_t j = hi[level];
		if ((j - i) >= 4 && level < (MAX_LEVELS - 1)) {
			// middle element as pivot, parked in the range's last slot
			const int64_t p = (i + j) / 2;
			Exchange(base[j], base[p]);
			T& pivot = base[j];
			j--;
			do {
				while (Compare(base[i], pivot) < 0) {
					if (++i >= j) {
						break;
					}
				}
				while (Compare(base[j], pivot) > 0) {
					if (--j <= i) {
						break;
					}
				}
				if (i >= j) {
					break;
				}
				Exchange(base[i], base[j]);
			} while (++i < --j);
			// step over the pivot's equals so runs of equal keys do not nest deeply
			while (Compare(base[i], pivot) <= 0 && i < hi[level]) {
				i++;
			}
			while (Compare(base[j], pivot) >= 0 && lo[level] < j) {
				j--;
			}
			Exchange(pivot, base[i]);
			lo[level + 1] = i;
			hi[level + 1] = hi[level];
			hi[level] = j;
			level++;
		} else {
			// move the greatest to the end; among equal greatest the first wins
			for (; i < j; j--) {
				int64_t m = i;
				for (int64_t k = i + 1; k <= j; k++) {
					if (Compare(base[k], base[m]) > 0) {
						m = k;
					}
				}
				Exchange(base[m], base[j]);
			}
			level--;
		}
	}
}

// Three-way comparison that cannot overflow.
template <class T>
inline int kuSort_Cmp3(const T& a, const T& b) {
	return (a < b) ? -1 : ((b < a) ? 1 : 0);
}

// ---- comparators
// The records of other subsystems are only declared here; each Compare is a
// template so that it is compiled where the record is complete.

class kuKeyValue;
struct preloadSort_t;
struct glslUniformLocation_t;
struct vidMode_t;
struct swfDisplayEntry_t;
struct earVert_t;
class kuTimeLineEvent;
class kuSaveGameDetails;
struct serverInfo_t;

// Dictionary pairs by key, case ignored.
class kuSort_KeyValue : public kuSort_Quick<kuKeyValue, kuSort_KeyValue> {
public:
	template <class KV>
	int Compare(const KV& a, const KV& b) const {
		return kuStr::Icmp(a.GetKey().c_str(), b.GetKey().c_str());
	}
};

// File paths in path order.
class kuSort_PathStr : public kuSort_Quick<kuStr, kuSort_PathStr> {
public:
	int Compare(const kuStr& a, const kuStr& b) const { return kuStr::IcmpPath(a.c_str(), b.c_str()); }
};

// Preload entries by sort key, ascending.
class kuSort_Preload : public kuSort_Quick<preloadSort_t, kuSort_Preload> {
public:
	template <class P>
	int Compare(const P& a, const P& b) const {
		return kuSort_Cmp3(a.sortKey, b.sortKey);
	}
};

// Program uniforms by driver location, ascending.
class kuSort_QuickUniforms : public kuSort_Quick<glslUniformLocation_t, kuSort_QuickUniforms> {
public:
	template <class U>
	int Compare(const U& a, const U& b) const {
		return kuSort_Cmp3(a.uniformIndex, b.uniformIndex);
	}
};

// Display modes by height, then width, then refresh rate, each ascending.
class kuSort_VidMode : public kuSort_Quick<vidMode_t, kuSort_VidMode> {
public:
	template <class V>
	int Compare(const V& a, const V& b) const {
		if (a.height != b.height) {
			return kuSort_Cmp3(a.height, b.height);
		}
		if (a.width != b.width) {
			return kuSort_Cmp3(a.width, b.width);
		}
		return kuSort_Cmp3(a.refreshRate, b.refreshRate);
	}
};

// Sprite display entries by depth, ascending.
class kuSort_SpriteDepth : public kuSort_Quick<swfDisplayEntry_t, kuSort_SpriteDepth> {
public:
	template <class D>
	int Compare(const D& a, const D& b) const {
		return static_cast<int>(a.depth) - static_cast<int>(b.depth);
	}
};

// Ear candidates by corner measure, ascending; a NaN compares equal to anything.
class kuSort_Ears : public kuSort_Quick<earVert_t, kuSort_Ears> {
public:
	template <class E>
	int Compare(const E& a, const E& b) const {
		if (a.cross < b.cross) {
			return -1;
		}
		if (a.cross > b.cross) {
			return 1;
		}
		return 0;
	}
};

// Pointers to GUI time-line events by time, ascending.
class kuSort_TimeLine : public kuSort_Quick<kuTimeLineEvent*, kuSort_TimeLine> {
public:
	template <class E>
	int Compare(E* const& a, E* const& b) const {
		return kuSort_Cmp3(a->time, b->time);
	}
};

// Saved games newest first. The dates are compared whole: a difference cut to
// 32 bits would turn saves about 68 years apart, or far-off dates, around.
class kuSort_SavesByDate : public kuSort_Quick<kuSaveGameDetails, kuSort_SavesByDate> {
public:
	template <class S>
	int Compare(const S& a, const S& b) const {
		return kuSort_Cmp3(b.date, a.date);
	}
};

// Browser servers: those that cannot be joined (in game) first, then by game mode ascending.
class kuSort_PlayerGamesList : public kuSort_Quick<kuPair<serverInfo_t, int>, kuSort_PlayerGamesList> {
public:
	template <class P>
	int Compare(const P& a, const P& b) const {
		if (a.first.inGame != b.first.inGame) {
			return a.first.inGame ? -1 : 1;
		}
		return static_cast<int>(a.first.gameMode) - static_cast<int>(b.first.gameMode);
	}
};

#endif
