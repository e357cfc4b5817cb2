#ifndef CLASSIC_M_FIXED_H
#define CLASSIC_M_FIXED_H

// 16.16 fixed-point numbers and 32-bit binary angles.

#include <cstdint>

typedef int32_t fixed16_t;
typedef uint32_t angle32_t;

const int FRACBITS = 16;
const fixed16_t FRACUNIT = 1 << FRACBITS;

const angle32_t ANG45 = 0x20000000;
const angle32_t ANG90 = 0x40000000;
const angle32_t ANG180 = 0x80000000;
const angle32_t ANG270 = 0xC0000000;

// The 64-bit product shifted right by 16, kept to 32 bits.
inline fixed16_t FixedMul(fixed16_t a, fixed16_t b) {
	return (fixed16_t)(((int64_t)a * (int64_t)b) >> FRACBITS);
}

// a + b kept inside the fixed-point range: heights near its ends plus a step or a lip must not wrap round.
inline fixed16_t FixedAddClamped(fixed16_t a, fixed16_t b) {
	const int64_t sum = (int64_t)a + b;
	return sum > INT32_MAX ? INT32_MAX : sum < INT32_MIN ? INT32_MIN : (fixed16_t)sum;
}

// a - b kept inside the fixed-point range, as FixedAddClamped.
inline fixed16_t FixedSubClamped(fixed16_t a, fixed16_t b) {
	const int64_t difference = (int64_t)a - b;
	return difference > INT32_MAX ? INT32_MAX : difference < INT32_MIN ? INT32_MIN : (fixed16_t)difference;
}

// a / b, saturated to the largest value of the quotient's sign when it would overflow (b = 0 included).
fixed16_t FixedDiv(fixed16_t a, fixed16_t b);
// a / b through double precision; a quotient outside 32 bits is a fatal error.
fixed16_t FixedDiv2(fixed16_t a, fixed16_t b);

#endif
