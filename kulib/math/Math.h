#ifndef KULIB_MATH_MATH_H
#define KULIB_MATH_MATH_H

// Scalar math: constants, the guarded reciprocal square root every
// normalisation goes through, exact functions (runtime library) and fast
// polynomial ones (suffix 16), and the small float of network snapshots.
// All angles here are radians. Everything is read-only after static
// initialisation and safe on any thread.

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>

// The C headers define these as macros; the engine uses them as kuMath members. The standard
// headers are included above, so later includes of <cmath> or <cfloat> cannot bring the macros
// back; code after this header names the IEEE values through std::numeric_limits.
#undef INFINITY
#undef FLT_EPSILON

class kuMath {
public:
	// Called once by the library start-up; nothing here depends on it.
	static void Init();

	static constexpr float PI = std::bit_cast<float>(0x40490FDBu);
	static constexpr float TWO_PI = std::bit_cast<float>(0x40C90FDBu);
	static constexpr float HALF_PI = std::bit_cast<float>(0x3FC90FDBu);
	static constexpr float ONEFOURTH_PI = std::bit_cast<float>(0x3F490FDBu);
	static constexpr float ONEOVER_PI = std::bit_cast<float>(0x3EA2F983u);
	static constexpr float ONEOVER_TWOPI = std::bit_cast<float>(0x3E22F983u);
	static constexpr float E = std::bit_cast<float>(0x402DF854u);
	static constexpr float SQRT_TWO = std::bit_cast<float>(0x3FB504F3u);
	static constexpr float SQRT_THREE = std::bit_cast<float>(0x3FDDB3D7u);
	static constexpr float SQRT_1OVER2 = std::bit_cast<float>(0x3F3504F3u);
	static constexpr float SQRT_1OVER3 = std::bit_cast<float>(0x3F13CD3Au);
	static constexpr float M_DEG2RAD = std::bit_cast<float>(0x3C8EFA35u);
	// 180 divided by the float PI, one bit below the float nearest 180/pi.
	static constexpr float M_RAD2DEG = std::bit_cast<float>(0x42652EE0u);
	static constexpr float M_SEC2MS = std::bit_cast<float>(0x447A0000u);
	static constexpr float M_MS2SEC = std::bit_cast<float>(0x3A83126Fu);
	// A large finite value, not the IEEE infinity.
	static constexpr float INFINITY = std::bit_cast<float>(0x7149F2CAu);
	static constexpr float FLT_EPSILON = std::bit_cast<float>(0x34000000u);

	// The smallest normal float, stored by static initialisation; the lower guard of ReciprocalSqrt.
	static const float FLT_SMALLEST_NON_DENORMAL;

	// sqrt(1 / x) for x above the guard; INFINITY for zero, negatives, denormals and NaN.
	static float ReciprocalSqrt(float x);
	// The same function under the name the geometry code uses.
	static float InvSqrt(float x) { return ReciprocalSqrt(x); }
	// x * ReciprocalSqrt(x) for x >= 0, so Sqrt(0) is 0; 0 for negatives.
	static float Sqrt(float x);
	static float Sqrt16(float x) { return Sqrt(x); }
	static float Fabs(float x);

	// ---- exact forms (runtime library)
	static float Sin(float a) { return sinf(a); }
	static float Cos(float a) { return cosf(a); }
	static void SinCos(float a, float& s, float& c);
	static float Tan(float a) { return tanf(a); }
	// Clamped: the argument's domain ends give the range's ends instead of NaN.
	static float ASin(float a);
	static float ACos(float a);
	static float ATan(float a) { return atanf(a); }
	static float Exp(float f) { return expf(f); }
	static float Log(float f) { return logf(f); }
	static float Pow(float x, float y) { return powf(x, y); }

	// ---- fast forms: range reduction and a short single-precision polynomial
	static float Sin16(float a);
	static float Cos16(float a);
	static void SinCos16(float a, float& s, float& c);
	static float Tan16(float a);
	static float ASin16(float a);
	static float ACos16(float a);
	static float ATan16(float a);
	// The arc tangent of y / x folded into [-pi/2, pi/2]; not quadrant-aware. (0, 0) gives 0.
	static float ATan16(float y, float x);
	// Overflow gives the IEEE infinity and underflow 0, as the exact form does.
	static float Exp16(float f);
	// For positive f.
	static float Log16(float f);
	static float Pow16(float x, float y) { return Exp16(y * Log16(x)); }

	// Truncation toward zero that stays defined for any float or double: saturates at the int range, NaN is 0.
	static int ClampedInt(double d);
	// A wide sum or product held at the int range.
	static int ClampedInt(int64_t v);
	// Seconds as milliseconds, truncated and held to the int range; NaN gives 0.
	static int SecondsToMs(float seconds);

	// Small custom float of e exponent bits (2..8) and m mantissa bits (2..23): sign, exponent
	// sign and magnitude, truncated mantissa. Encoding clamps to the encodable range.
	static int FloatToBits(float f, int exponentBits, int mantissaBits);
	static float BitsToFloat(int i, int exponentBits, int mantissaBits);

private:
	static uint32_t Bits(float f) { return std::bit_cast<uint32_t>(f); }
	static float FromBits(uint32_t b) { return std::bit_cast<float>(b); }
	// Reduces a into [-pi/2, pi/2] for the sine; d is the sign the cosine takes.
	static float ReduceSinCos(float a, float& d);
	static float SinPoly(float a);
	static float CosPoly(float a);
	static float ASinACosPoly(float x);
	static float ATanPoly(float s);
};

inline float kuMath::ReciprocalSqrt(float x) {
	if (x > FLT_SMALLEST_NON_DENORMAL) {
		return sqrtf(1.0f / x);
	}
	return INFINITY;
}

inline float kuMath::Sqrt(float x) {
	if (x >= 0.0f) {
		return x * ReciprocalSqrt(x);
	}
	return 0.0f;
}

inline float kuMath::Fabs(float x) {
	return FromBits(Bits(x) & 0x7FFFFFFFu);
}

inline int kuMath::ClampedInt(double d) {
	if (!(d == d)) {
		return 0;
	}
	if (d >= 2147483647.0) {
		return std::numeric_limits<int>::max();
	}
	if (d <= -2147483648.0) {
		return std::numeric_limits<int>::min();
	}
	return static_cast<int>(d);
}

inline int kuMath::ClampedInt(int64_t v) {
	if (v > std::numeric_limits<int>::max()) {
		return std::numeric_limits<int>::max();
	}
	if (v < std::numeric_limits<int>::min()) {
		return std::numeric_limits<int>::min();
	}
	return static_cast<int>(v);
}

inline int kuMath::SecondsToMs(float seconds) {
	// in double: a float product could round up across a whole millisecond
	return ClampedInt(static_cast<double>(seconds) * 1000.0);
}

inline void kuMath::SinCos(float a, float& s, float& c) {
	s = sinf(a);
	c = cosf(a);
}

inline float kuMath::ASin(float a) {
	if (a <= -1.0f) {
		return -HALF_PI;
	}
	if (a >= 1.0f) {
		return HALF_PI;
	}
	return asinf(a);
}

inline float kuMath::ACos(float a) {
	if (a <= -1.0f) {
		return PI;
	}
	if (a >= 1.0f) {
		return 0.0f;
	}
	return acosf(a);
}

inline float kuMath::ReduceSinCos(float a, float& d) {
	if (a < 0.0f || a >= TWO_PI) {
		a -= floorf(a * ONEOVER_TWOPI) * TWO_PI;
	}
	if (a < PI) {
		if (a > HALF_PI) {
			a = PI - a;
			d = -1.0f;
		} else {
			d = 1.0f;
		}
	} else {
		if (a > PI + HALF_PI) {
			a = a - TWO_PI;
			d = 1.0f;
		} else {
			a = PI - a;
			d = -1.0f;
		}
	}
	return a;
}

inline float kuMath::SinPoly(float a) {
	const float s = a * a;
	return a *
	       (((((-2.39e-08f * s + 2.7526e-06f) * s - 0.000198409f) * s + 0.008333332f) * s - 0.16666667f) * s + 1.0f);
}

inline float kuMath::CosPoly(float a) {
	const float s = a * a;
	return ((((-2.605e-07f * s + 2.47609e-05f) * s - 0.0013888397f) * s + 0.04166664f) * s - 0.5f) * s + 1.0f;
}

inline float kuMath::Sin16(float a) {
	float d;
	return SinPoly(ReduceSinCos(a, d));
}

inline float kuMath::Cos16(float a) {
	float d;
	const float r = ReduceSinCos(a, d);
	return d * CosPoly(r);
}

inline void kuMath::SinCos16(float a, float& s, float& c) {
	float d;
	const float r = ReduceSinCos(a, d);
	s = SinPoly(r);
	c = d * CosPoly(r);
}

inline float kuMath::Tan16(float a) {
	if (a < 0.0f || a >= PI) {
		a -= floorf(a * ONEOVER_PI) * PI;
	}
	bool reciprocal;
	if (a < HALF_PI) {
		if (a > ONEFOURTH_PI) {
			a = HALF_PI - a;
			reciprocal = true;
		} else {
			reciprocal = false;
		}
	} else {
		if (a > HALF_PI + ONEFOURTH_PI) {
			a = a - PI;
			reciprocal = false;
		} else {
			a = HALF_PI - a;
			reciprocal = true;
		}
	}
	const float s = a * a;
	float p = 0.009516809f * s + 0.002900525f;
	p = p * s + 0.02456509f;
	p = p * s + 0.05337406f;
	p = p * s + 0.1333924f;
	p = p * s + 0.3333314f;
	const float t = a * (p * s + 1.0f);
	return reciprocal ? 1.0f / t : t;
}

inline float kuMath::ASinACosPoly(float x) {
	return ((-0.0187293f * x + 0.074261f) * x - 0.2121144f) * x + 1.5707288f;
}

inline float kuMath::ASin16(float a) {
	if (a <= -1.0f) {
		return -HALF_PI;
	}
	if (a < 0.0f) {
		const float x = -a;
		return ASinACosPoly(x) * ((1.0f - x) * ReciprocalSqrt(1.0f - x)) - HALF_PI;
	}
	if (a < 1.0f) {
		return HALF_PI - ((1.0f - a) * ReciprocalSqrt(1.0f - a)) * ASinACosPoly(a);
	}
	return HALF_PI;
}

inline float kuMath::ACos16(float a) {
	if (a <= -1.0f) {
		return PI;
	}
	if (a < 0.0f) {
		const float x = -a;
		return PI - ((1.0f - x) * ReciprocalSqrt(1.0f - x)) * ASinACosPoly(x);
	}
	if (a < 1.0f) {
		return ((1.0f - a) * ReciprocalSqrt(1.0f - a)) * ASinACosPoly(a);
	}
	return 0.0f;
}

inline float kuMath::ATanPoly(float s) {
	float r = 0.0028662258f * s - 0.016165737f;
	r = r * s + 0.042909615f;
	r = r * s - 0.07528964f;
	r = r * s + 0.10656264f;
	r = r * s - 0.142089f;
	r = r * s + 0.19993551f;
	r = r * s - 0.33333147f;
	return r * s + 1.0f;
}

inline float kuMath::ATan16(float a) {
	if (Fabs(a) > 1.0f) {
		const float b = 1.0f / a;
		const float r = -b * ATanPoly(b * b);
		return (b < 0.0f) ? r - HALF_PI : r + HALF_PI;
	}
	return a * ATanPoly(a * a);
}

inline float kuMath::ATan16(float y, float x) {
	if (Fabs(y) > Fabs(x)) {
		const float b = x / y;
		const float r = -b * ATanPoly(b * b);
		return (b < 0.0f) ? r - HALF_PI : r + HALF_PI;
	}
	if (x == 0.0f) {
		return 0.0f;  // both zero: 0 / 0 would be NaN
	}
	const float b = y / x;
	return b * ATanPoly(b * b);
}

inline float kuMath::Exp16(float f) {
	float x = f * 1.442695f;
	const uint32_t bits = Bits(x);
	const int exponent = static_cast<int>((bits >> 23) & 0xFF) - 127;
	if (exponent > 7) {
		// |x| >= 256: far outside the float range (and NaN); also keeps the shift below defined
		if (x > 0.0f || x != x) {
			return std::numeric_limits<float>::infinity();
		}
		return 0.0f;
	}
	int i = 0;
	if (exponent >= 0) {
		i = static_cast<int>(((bits & 0x7FFFFFu) | 0x800000u) >> (23 - exponent));
	}
	if (bits & 0x80000000u) {
		i = ~i;  // negative: -trunc(|x|) - 1
	}
	if (i > 127) {
		return std::numeric_limits<float>::infinity();
	}
	if (i < -127) {
		return 0.0f;
	}
	float y = FromBits(static_cast<uint32_t>(i + 127) << 23);
	x -= static_cast<float>(i);
	if (x >= 0.5f) {
		x -= 0.5f;
		y *= 1.4142135f;
	}
	const float s = x * x;
	const float p = x * (s * 0.057690073f + 7.215289f);
	const float q = s + 20.818924f;
	const float scaled = y * (q + p);
	if (scaled <= std::numeric_limits<float>::max()) {
		return scaled / (q - p);
	}
	return y * ((q + p) / (q - p));  // y * (q + p) overflows above about e^86 though the result fits
}

inline float kuMath::Log16(float f) {
	const uint32_t bits = Bits(f);
	const int exponent = static_cast<int>((bits >> 23) & 0xFF) - 127;
	float y = FromBits((bits & 0x807FFFFFu) | (126u << 23));
	y *= 1.4142135f;
	y = (y - 1.0f) / (y + 1.0f);
	const float s = y * y;
	return (static_cast<float>(exponent) + 0.5f) * 0.6931472f +
	       y * ((((0.23762456f * s + 0.28525382f) * s + 0.40000597f) * s + 0.6666666f) * s + 2.0f);
}

#endif
