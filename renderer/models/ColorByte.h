#ifndef RENDERER_MODELS_COLORBYTE_H
#define RENDERER_MODELS_COLORBYTE_H

#include <cstdint>

// A colour channel read from a model file: x * 255 truncated to its low byte; values past the int
// range (and NaN) end at 255 or 0 instead of an undefined conversion.
inline uint8_t R_ColorByte(float x) {
	const double scaled = static_cast<double>(x) * 255.0;
	if (!(scaled > -2147483648.0)) {
		return 0;
	}
	if (scaled >= 2147483648.0) {
		return 255;
	}
	return static_cast<uint8_t>(static_cast<int>(scaled));
}

#endif
