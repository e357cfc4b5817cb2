#ifndef KULIB_MATH_MATH_H
#define KULIB_MATH_MATH_H

// Placeholder of the math library: its start-up only.

class kuMath {
public:
	static void Init();
};

#endif
