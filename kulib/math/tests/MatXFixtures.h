#ifndef KULIB_TESTS_MATXFIXTURES_H
#define KULIB_TESTS_MATXFIXTURES_H

// Matrices and comparisons shared by the linear-algebra tests. Every random
// matrix comes from a fixed seed so a failure reproduces.

#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <string>

#include "kulib/math/MatX.h"

namespace matx_fixtures {

// Values in [-1, 1) from a small LCG of its own, so fixtures do not depend on the library generator.
class Lcg {
public:
	explicit Lcg(uint32_t seed) : state(seed) {}
	float Next() {
		state = state * 1664525u + 1013904223u;
		return static_cast<float>(state >> 8) / 8388608.0f - 1.0f;
	}

private:
	uint32_t state;
};

// rows x columns from values given row after row.
inline void SetRows(kuMatX& m, int rows, int columns, std::initializer_list<float> values) {
	m.SetSize(rows, columns);
	int i = 0;
	for (float v : values) {
		m.data[i++] = v;
	}
}

inline void Fill(kuMatX& m, int rows, int columns, uint32_t seed) {
	Lcg rng(seed);
	m.SetSize(rows, columns);
	for (int i = 0; i < rows; i++) {
		for (int j = 0; j < columns; j++) {
			m[i][j] = rng.Next();
		}
	}
}

inline void Fill(kuVecX& v, int size, uint32_t seed) {
	Lcg rng(seed);
	v.SetSize(size);
	for (int i = 0; i < size; i++) {
		v[i] = rng.Next();
	}
}

// General matrix, well conditioned through a dominant diagonal of alternating sign.
inline void WellConditioned(kuMatX& m, int n, uint32_t seed) {
	Fill(m, n, n, seed);
	for (int i = 0; i < n; i++) {
		m[i][i] += (i & 1) ? -(n + 1.0f) : (n + 1.0f);
	}
}

// Symmetric positive definite: B * Bt + n * I.
inline void SymmetricPositiveDefinite(kuMatX& m, int n, uint32_t seed) {
	kuMatX b;
	Fill(b, n, n, seed);
	m.SetSize(n, n);
	for (int i = 0; i < n; i++) {
		for (int j = 0; j < n; j++) {
			double s = 0.0;
			for (int k = 0; k < n; k++) {
				s += b[i][k] * b[j][k];
			}
			m[i][j] = static_cast<float>(s) + (i == j ? n : 0.0f);
		}
	}
}

// Symmetric, non-singular and indefinite: alternating strong diagonal.
inline void SymmetricIndefinite(kuMatX& m, int n, uint32_t seed) {
	Fill(m, n, n, seed);
	for (int i = 0; i < n; i++) {
		for (int j = 0; j < i; j++) {
			m[j][i] = m[i][j];
		}
		m[i][i] += (i & 1) ? -(n + 1.0f) : (n + 1.0f);
	}
}

// The Hilbert matrix: symmetric positive definite and badly conditioned.
inline void Hilbert(kuMatX& m, int n) {
	m.SetSize(n, n);
	for (int i = 0; i < n; i++) {
		for (int j = 0; j < n; j++) {
			m[i][j] = 1.0f / (i + j + 1);
		}
	}
}

inline float MaxAbsDiff(const kuMatX& a, const kuMatX& b) {
	if (a.GetNumRows() != b.GetNumRows() || a.GetNumColumns() != b.GetNumColumns()) {
		return std::numeric_limits<float>::infinity();
	}
	float worst = 0.0f;
	for (int i = 0; i < a.GetNumRows(); i++) {
		for (int j = 0; j < a.GetNumColumns(); j++) {
			const float d = std::fabs(a[i][j] - b[i][j]);
			if (!(d <= worst)) {
				worst = d;  // NaN propagates as the worst
			}
		}
	}
	return worst;
}

inline float MaxAbsDiff(const kuVecX& a, const kuVecX& b) {
	if (a.GetSize() != b.GetSize()) {
		return std::numeric_limits<float>::infinity();
	}
	float worst = 0.0f;
	for (int i = 0; i < a.GetSize(); i++) {
		const float d = std::fabs(a[i] - b[i]);
		if (!(d <= worst)) {
			worst = d;
		}
	}
	return worst;
}

inline float MaxAbs(const kuMatX& a) {
	float worst = 0.0f;
	for (int i = 0; i < a.GetNumRows(); i++) {
		for (int j = 0; j < a.GetNumColumns(); j++) {
			worst = std::fmax(worst, std::fabs(a[i][j]));
		}
	}
	return worst;
}

// The lower triangle (diagonal included) of a, with the strict upper triangle cleared.
inline void LowerOf(kuMatX& dst, const kuMatX& a) {
	dst = a;
	dst.ClearUpperTriangle();
}

// a * b into dst, in double.
inline void Product(kuMatX& dst, const kuMatX& a, const kuMatX& b) {
	dst.SetSize(a.GetNumRows(), b.GetNumColumns());
	for (int i = 0; i < a.GetNumRows(); i++) {
		for (int j = 0; j < b.GetNumColumns(); j++) {
			double s = 0.0;
			for (int k = 0; k < a.GetNumColumns(); k++) {
				s += static_cast<double>(a[i][k]) * b[k][j];
			}
			dst[i][j] = static_cast<float>(s);
		}
	}
}

inline void Product(kuVecX& dst, const kuMatX& a, const kuVecX& x) {
	dst.SetSize(a.GetNumRows());
	for (int i = 0; i < a.GetNumRows(); i++) {
		double s = 0.0;
		for (int k = 0; k < a.GetNumColumns(); k++) {
			s += static_cast<double>(a[i][k]) * x[k];
		}
		dst[i] = static_cast<float>(s);
	}
}

inline void Identity(kuMatX& m, int n) {
	m.Identity(n, n);
}

}  // namespace matx_fixtures

#endif
