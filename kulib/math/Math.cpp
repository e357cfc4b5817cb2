/*
 * Packs a float into a narrower format and back, storing the exponent as a sign bit and a
 * magnitude instead of a biased number. FloatToBits gets its limits by decoding the extreme bit
 * patterns with BitsToFloat, so both must agree on the layout: sign on top, then exponent sign,
 * exponent magnitude and mantissa.
 */
#include "kulib/math/Math.h"

#include "kulib/Lib.h"

// Constant initialisation: set before any code of the program runs.
const float kuMath::FLT_SMALLEST_NON_DENORMAL = std::bit_cast<float>(0x00800000u);

namespace {
const int exponentSign[2] = {1, -1};

// Widths outside the format would shift out of range; the assertion has already reported them.
void ClampWidths(int& exponentBits, int& mantissaBits) {
	exponentBits = exponentBits < 2 ? 2 : (exponentBits > 8 ? 8 : exponentBits);
	mantissaBits = mantissaBits < 2 ? 2 : (mantissaBits > 23 ? 23 : mantissaBits);
}
}  // namespace

void kuMath::Init() {}

int kuMath::FloatToBits(float f, int exponentBits, int mantissaBits) {
	kuAssert(exponentBits >= 2 && exponentBits <= 8);
	kuAssert(mantissaBits >= 2 && mantissaBits <= 23);
	ClampWidths(exponentBits, mantissaBits);
	const uint32_t e = static_cast<uint32_t>(exponentBits);
	const uint32_t m = static_cast<uint32_t>(mantissaBits);
	const uint32_t maxBits = (((1u << (e - 1)) - 1u) << m) | ((1u << m) - 1u);
	// With widths 5 and 10 this is 0x7801, exponent -14 and mantissa 1, while maxBits is 0x3FFF,
	// or 65504. Zero has no pattern of its own and encodes as this smallest value.
	const uint32_t minBits = (((1u << e) - 2u) << m) | 1u;
	const uint32_t signBit = 1u << (e + m);
	const float max = BitsToFloat(static_cast<int>(maxBits), exponentBits, mantissaBits);
	const float min = BitsToFloat(static_cast<int>(minBits), exponentBits, mantissaBits);

	if (f >= 0.0f) {
		if (f >= max) {
			return static_cast<int>(maxBits);
		}
		if (f <= min) {
			return static_cast<int>(minBits);
		}
	} else if (f < 0.0f) {
		if (f <= -max) {
			return static_cast<int>(maxBits | signBit);
		}
		if (f >= -min) {
			return static_cast<int>(minBits | signBit);
		}
	} else {
		return static_cast<int>(minBits);  // NaN has no encoding; the smallest magnitude is the safe choice
	}

	const uint32_t bits = Bits(f);
	const int exponent = static_cast<int>((bits >> 23) & 0xFF) - 127;
	const uint32_t magnitude = static_cast<uint32_t>(exponent < 0 ? -exponent : exponent);
	// The range checks above ensure that the magnitude fits its e - 1 bits. For 0.15625 = 1.25 *
	// 2^-3 and widths 5 and 10, the field is 16 | 3 = 19 and the result 19 << 10 | 256 = 19712.
	const uint32_t expField = ((exponent < 0 ? 1u : 0u) << (e - 1)) | (magnitude & ((1u << (e - 1)) - 1u));
	const uint32_t result = ((bits >> 31) << (e + m)) | (expField << m) | ((bits & 0x7FFFFFu) >> (23 - m));
	return static_cast<int>(result);
}

float kuMath::BitsToFloat(int i, int exponentBits, int mantissaBits) {
	kuAssert(exponentBits >= 2 && exponentBits <= 8);
	kuAssert(mantissaBits >= 2 && mantissaBits <= 23);
	ClampWidths(exponentBits, mantissaBits);
	const uint32_t u = static_cast<uint32_t>(i);
	const uint32_t e = static_cast<uint32_t>(exponentBits);
	const uint32_t m = static_cast<uint32_t>(mantissaBits);
	const int magnitude = static_cast<int>((u >> m) & ((1u << (e - 1)) - 1u));
	const int factor = exponentSign[(u >> (e + m - 1)) & 1u];
	// Returns to the IEEE bias: field 19 from that example gives -3 + 127 = 124.
	const uint32_t expField = static_cast<uint32_t>(magnitude * factor + 127) & 0xFFu;
	const uint32_t sign = (u >> (e + m)) & 1u;
	const uint32_t mantissa = (u & ((1u << m) - 1u)) << (23 - m);
	return FromBits((sign << 31) | (expField << 23) | mantissa);
}
