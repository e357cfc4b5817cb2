#include "classic/m_fixed.h"

#include <climits>
#include <cmath>

#include "classic/i_system.h"

fixed16_t FixedDiv(fixed16_t a, fixed16_t b) {
	// absolute values in 32 bits, as the table code expects: |INT_MIN| stays INT_MIN
	const int32_t absA = a < 0 ? (int32_t)(0u - (uint32_t)a) : a;
	const int32_t absB = b < 0 ? (int32_t)(0u - (uint32_t)b) : b;
	if ((absA >> 14) >= absB) {
		return (a ^ b) < 0 ? INT_MIN : INT_MAX;
	}
	return FixedDiv2(a, b);
}

fixed16_t FixedDiv2(fixed16_t a, fixed16_t b) {
	const double c = ((double)a) / ((double)b) * FRACUNIT;
	if (!(c >= -2147483648.0 && c < 2147483648.0)) {
		I_Error("FixedDiv: divide by zero");
	}
	return (fixed16_t)c;
}
