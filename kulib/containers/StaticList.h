#ifndef KULIB_CONTAINERS_STATICLIST_H
#define KULIB_CONTAINERS_STATICLIST_H

#include <utility>

#include "kulib/Lib.h"

template <class T>
class kuSort;

// kuStaticList<T, N>: a count and N constructed elements inside the object; no
// heap use. Append on a full list stores nothing. Indexes are checked by
// assertion only.
template <class T, int N>
class kuStaticList {
public:
	kuStaticList() : num(0) {}

	int Num() const { return num; }
	static constexpr int Max() { return N; }
	// Count back to 0; the elements keep their values until overwritten.
	void Clear() { num = 0; }
	void SetNum(int newnum) {
		kuAssert(newnum >= 0 && newnum <= N);
		num = newnum < 0 ? 0 : (newnum > N ? N : newnum);
	}

	T& operator[](int index) {
		kuAssert(static_cast<unsigned>(index) < static_cast<unsigned>(num));
		return list[index];
	}
	const T& operator[](int index) const {
		kuAssert(static_cast<unsigned>(index) < static_cast<unsigned>(num));
		return list[index];
	}
	T* Ptr() { return list; }
	const T* Ptr() const { return list; }
	T* begin() { return list; }
	T* end() { return list + num; }
	const T* begin() const { return list; }
	const T* end() const { return list + num; }

	// The new index, or -1 when full.
	int Append(const T& obj) {
		if (num >= N) {
			return -1;
		}
		list[num] = obj;
		return num++;
	}
	// The existing or new index; -1 when absent and full.
	int AddUnique(const T& obj) {
		const int index = FindIndex(obj);
		return index >= 0 ? index : Append(obj);
	}
	int FindIndex(const T& obj) const {
		for (int i = 0; i < num; i++) {
			if (list[i] == obj) {
				return i;
			}
		}
		return -1;
	}
	bool RemoveIndex(int index) {
		if (kuNever(index < 0 || index >= num)) {
			return false;
		}
		num--;
		for (int i = index; i < num; i++) {
			list[i] = std::move(list[i + 1]);
		}
		return true;
	}
	bool RemoveIndexFast(int index) {
		if (kuNever(index < 0 || index >= num)) {
			return false;
		}
		num--;
		if (index != num) {
			list[index] = std::move(list[num]);
		}
		return true;
	}
	void Sort(const kuSort<T>& sort) { sort.Sort(list, static_cast<unsigned int>(num)); }

private:
	kuCompileAssert(N > 0);
	int num;
	T list[N];
};

#endif
