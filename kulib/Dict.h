#ifndef KULIB_DICT_H
#define KULIB_DICT_H

// Placeholder of the key/value dictionary: the start and stop of its shared pools.

class kuDict {
public:
	static void Init();
	static void Shutdown();
};

#endif
