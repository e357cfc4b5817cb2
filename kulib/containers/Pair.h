#ifndef KULIB_CONTAINERS_PAIR_H
#define KULIB_CONTAINERS_PAIR_H

// Two values kept together, e.g. a record and its index in another list.
template <class T1, class T2>
class kuPair {
public:
	kuPair() : first(), second() {}
	kuPair(const T1& f, const T2& s) : first(f), second(s) {}

	T1 first;
	T2 second;
};

#endif
