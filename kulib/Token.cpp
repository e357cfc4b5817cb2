#include "kulib/Token.h"

#include <cstring>
#include <limits>

namespace {

// Floats above the signed range read as the largest integer, as infinity does;
// a plain cast would be undefined there.
unsigned int FloatToIntValue(double value) {
	const float narrowed = (float)value;
	if (!(narrowed >= 0.0f)) {
		return 0;  // the lexer makes no negative numbers; NaN lands here too
	}
	if (narrowed >= 2147483647.0f) {
		return 2147483647u;
	}
	return (unsigned int)narrowed;
}

// Steps over "0x" or "0b", never past the end of a shorter text.
void SkipPrefix(const char*& p) {
	for (int i = 0; i < 2 && *p; i++) {
		p++;
	}
}

}  // namespace

void kuToken::NumberValue() {
	floatValue = 0.0;
	intValue = 0;
	const char* p = c_str();

	if (subtype & NUMBER_FLOAT) {
		if (subtype & (NUMBER_INFINITE | NUMBER_INDEFINITE | NUMBER_NAN)) {
			if (subtype & NUMBER_INFINITE) {
				floatValue = std::numeric_limits<double>::infinity();
				intValue = 0x7fffffff;
			} else if (subtype & NUMBER_INDEFINITE) {
				const uint64_t bits = 0xFFF8000000000000ull;
				memcpy(&floatValue, &bits, sizeof(floatValue));
			} else {
				const uint64_t bits = 0x7FF8000000000000ull;
				memcpy(&floatValue, &bits, sizeof(floatValue));
			}
		} else {
			// Accumulated digit by digit, as text readers have always seen these values.
			while (*p && *p != '.' && *p != 'e') {
				floatValue = floatValue * 10.0 + (double)(*p - '0');
				p++;
			}
			if (*p == '.') {
				p++;
				double m = 0.1;
				while (*p && *p != 'e') {
					floatValue = floatValue + (double)(*p - '0') * m;
					m *= 0.1;
					p++;
				}
			}
			if (*p == 'e') {
				p++;
				bool div = false;
				if (*p == '-') {
					div = true;
					p++;
				} else if (*p == '+') {
					p++;
				}
				int pow = 0;
				for (; *p; p++) {
					if (*p < '0' || *p > '9') {
						continue;
					}
					pow = pow * 10 + (*p - '0');
					if (pow > 400) {
						pow = 400;  // the factor is infinite long before; keeps huge exponents cheap
					}
				}
				double m = 1.0;
				for (int i = 0; i < pow; i++) {
					m *= 10.0;
				}
				if (div) {
					floatValue /= m;
				} else {
					floatValue *= m;
				}
			}
			intValue = FloatToIntValue(floatValue);
		}
	} else if (subtype & NUMBER_DECIMAL) {
		for (; *p; p++) {
			intValue = intValue * 10u + (unsigned int)(*p - '0');
		}
		floatValue = intValue;
	} else if (subtype & NUMBER_IPADDRESS) {
		// Each group as three decimal digits: 1.2.3.4 gives 1002003004.
		unsigned int group = 0;
		for (; *p && *p != ':'; p++) {
			if (*p == '.') {
				intValue = intValue * 1000u + group;
				group = 0;
			} else {
				group = group * 10u + (unsigned int)(*p - '0');
			}
		}
		intValue = intValue * 1000u + group;
		floatValue = intValue;
	} else if (subtype & NUMBER_OCTAL) {
		for (p += (*p != 0); *p; p++) {
			intValue = intValue * 8u + (unsigned int)(*p - '0');
		}
		floatValue = intValue;
	} else if (subtype & NUMBER_HEX) {
		for (SkipPrefix(p); *p; p++) {
			unsigned int d;
			if (*p >= 'a' && *p <= 'f') {
				d = *p - 'a' + 10;
			} else if (*p >= 'A' && *p <= 'F') {
				d = *p - 'A' + 10;
			} else {
				d = *p - '0';
			}
			intValue = intValue * 16u + d;
		}
		floatValue = intValue;
	} else if (subtype & NUMBER_BINARY) {
		for (SkipPrefix(p); *p; p++) {
			intValue = intValue * 2u + (unsigned int)(*p - '0');
		}
		floatValue = intValue;
	}
	subtype |= NUMBER_VALUESVALID;
}
