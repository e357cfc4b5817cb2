#include "kulib/math/Ode.h"

#include <cmath>
#include <limits>

#include "kulib/Heap.h"
#include "kulib/Lib.h"

kuODE::kuODE(int dim, odeDeriveFunc_t dr, const void* ud) : dimension(dim), deriveFunc(dr), userData(ud) {
	if (dim < 0) {
		dimension = 0;
		kuLib::Error("kuODE: negative state dimension %d", dim);
	}
}

float* kuODE::AllocWork() const {
	if (dimension == 0) {
		return nullptr;
	}
	float* p = static_cast<float*>(Mem_Alloc16(dimension * sizeof(float), TAG_MATH));
	if (p == nullptr) {
		kuLib::FatalError("kuODE: out of memory for %d floats", dimension);
	}
	return p;
}

//================ Euler ================

kuODE_Euler::kuODE_Euler(int dim, odeDeriveFunc_t dr, const void* ud) : kuODE(dim, dr, ud) {
	derivatives = AllocWork();
}

kuODE_Euler::~kuODE_Euler() {
	Mem_Free16(derivatives);
}

float kuODE_Euler::Evaluate(const float* state, float* newState, float t0, float t1) {
	const float delta = t1 - t0;
	deriveFunc(t0, userData, state, derivatives);
	for (int i = 0; i < dimension; i++) {
		newState[i] = state[i] + delta * derivatives[i];
	}
	return delta;
}

//================ midpoint ================

kuODE_Midpoint::kuODE_Midpoint(int dim, odeDeriveFunc_t dr, const void* ud) : kuODE(dim, dr, ud) {
	stageState = AllocWork();
	derivatives = AllocWork();
}

kuODE_Midpoint::~kuODE_Midpoint() {
	Mem_Free16(stageState);
	Mem_Free16(derivatives);
}

float kuODE_Midpoint::Evaluate(const float* state, float* newState, float t0, float t1) {
	const float delta = t1 - t0;
	const double h = delta;
	const double half = h * 0.5;
	deriveFunc(t0, userData, state, derivatives);
	for (int i = 0; i < dimension; i++) {
		stageState[i] = static_cast<float>(state[i] + half * derivatives[i]);
	}
	deriveFunc(static_cast<float>(t0 + half), userData, stageState, derivatives);
	for (int i = 0; i < dimension; i++) {
		newState[i] = static_cast<float>(state[i] + h * derivatives[i]);
	}
	return delta;
}

//================ fourth order ================

kuODE_RK4::kuODE_RK4(int dim, odeDeriveFunc_t dr, const void* ud) : kuODE(dim, dr, ud) {
	stageState = AllocWork();
	k1 = AllocWork();
	k2 = AllocWork();
	k3 = AllocWork();
	k4 = AllocWork();
}

kuODE_RK4::~kuODE_RK4() {
	Mem_Free16(stageState);
	Mem_Free16(k1);
	Mem_Free16(k2);
	Mem_Free16(k3);
	Mem_Free16(k4);
}

float kuODE_RK4::Evaluate(const float* state, float* newState, float t0, float t1) {
	const float delta = t1 - t0;
	const double h = delta;
	const double half = h * 0.5;
	const double sixth = h / 6.0;
	deriveFunc(t0, userData, state, k1);
	for (int i = 0; i < dimension; i++) {
		stageState[i] = static_cast<float>(state[i] + half * k1[i]);
	}
	deriveFunc(static_cast<float>(t0 + half), userData, stageState, k2);
	for (int i = 0; i < dimension; i++) {
		stageState[i] = static_cast<float>(state[i] + half * k2[i]);
	}
	deriveFunc(static_cast<float>(t0 + half), userData, stageState, k3);
	for (int i = 0; i < dimension; i++) {
		stageState[i] = static_cast<float>(state[i] + h * k3[i]);
	}
	deriveFunc(t0 + delta, userData, stageState, k4);
	for (int i = 0; i < dimension; i++) {
		const float k23 = k2[i] + k3[i];
		newState[i] = static_cast<float>(state[i] + sixth * (2.0 * k23 + k1[i] + k4[i]));
	}
	return delta;
}

//================ adaptive fourth order ================

kuODE_RK4Adaptive::kuODE_RK4Adaptive(int dim, odeDeriveFunc_t dr, const void* ud) : kuODE(dim, dr, ud) {
	maxError = 0.01f;
	stageState = AllocWork();
	k1 = AllocWork();
	k1Mid = AllocWork();
	k2 = AllocWork();
	k3 = AllocWork();
	k4 = AllocWork();
}

kuODE_RK4Adaptive::~kuODE_RK4Adaptive() {
	Mem_Free16(stageState);
	Mem_Free16(k1);
	Mem_Free16(k1Mid);
	Mem_Free16(k2);
	Mem_Free16(k3);
	Mem_Free16(k4);
}

void kuODE_RK4Adaptive::SetMaxError(float err) {
	if (err > 0.0f) {
		maxError = err;
	}
}

float kuODE_RK4Adaptive::Evaluate(const float* state, float* newState, float t0, float t1) {
	kuAssert(dimension == 0 || newState != state);
	const float delta = t1 - t0;
	double h = delta;
	for (int attempt = 0; attempt < 4; attempt++) {
		const double q = h * 0.25;
		const double m = h * 0.5;

		// first half step; the mid state waits in newState, which is written last
		float* mid = newState;
		deriveFunc(t0, userData, state, k1);
		for (int i = 0; i < dimension; i++) {
			stageState[i] = static_cast<float>(state[i] + q * k1[i]);
		}
		deriveFunc(static_cast<float>(t0 + q), userData, stageState, k2);
		for (int i = 0; i < dimension; i++) {
			stageState[i] = static_cast<float>(state[i] + q * k2[i]);
		}
		deriveFunc(static_cast<float>(t0 + q), userData, stageState, k3);
		for (int i = 0; i < dimension; i++) {
			stageState[i] = static_cast<float>(state[i] + m * k3[i]);
		}
		deriveFunc(static_cast<float>(t0 + m), userData, stageState, k4);
		for (int i = 0; i < dimension; i++) {
			mid[i] = static_cast<float>(state[i] + (m / 6.0) * (k1[i] + 2.0 * k2[i] + 2.0 * k3[i] + k4[i]));
		}
		deriveFunc(static_cast<float>(t0 + m), userData, mid, k1Mid);

		// second half step from the mid state
		for (int i = 0; i < dimension; i++) {
			stageState[i] = static_cast<float>(mid[i] + q * k1Mid[i]);
		}
		deriveFunc(static_cast<float>(t0 + m + q), userData, stageState, k2);
		for (int i = 0; i < dimension; i++) {
			stageState[i] = static_cast<float>(mid[i] + q * k2[i]);
		}
		deriveFunc(static_cast<float>(t0 + m + q), userData, stageState, k3);
		for (int i = 0; i < dimension; i++) {
			stageState[i] = static_cast<float>(mid[i] + m * k3[i]);
		}
		deriveFunc(static_cast<float>(t0 + h), userData, stageState, k4);
		for (int i = 0; i < dimension; i++) {
			newState[i] = static_cast<float>(mid[i] + (m / 6.0) * (k1Mid[i] + 2.0 * k2[i] + 2.0 * k3[i] + k4[i]));
		}

		// one full step, kept in stageState; k2 and k3 are free again
		for (int i = 0; i < dimension; i++) {
			k4[i] = static_cast<float>(state[i] + m * k1[i]);
		}
		deriveFunc(static_cast<float>(t0 + m), userData, k4, k2);
		for (int i = 0; i < dimension; i++) {
			k4[i] = static_cast<float>(state[i] + m * k2[i]);
		}
		deriveFunc(static_cast<float>(t0 + m), userData, k4, k3);
		for (int i = 0; i < dimension; i++) {
			k4[i] = static_cast<float>(state[i] + h * k3[i]);
		}
		deriveFunc(static_cast<float>(t0 + h), userData, k4, stageState);
		for (int i = 0; i < dimension; i++) {
			stageState[i] =
			    static_cast<float>(state[i] + (h / 6.0) * (k1[i] + 2.0 * k2[i] + 2.0 * k3[i] + stageState[i]));
		}

		// a non-finite quotient is an unbounded error, never a pass
		float error = 0.0f;
		for (int i = 0; i < dimension; i++) {
			const float diff = newState[i] - stageState[i];
			const float e = std::fabs(static_cast<float>(diff / (k1[i] * h + 1e-10)));
			if (!std::isfinite(e)) {
				error = std::numeric_limits<float>::infinity();
				break;
			}
			if (e > error) {
				error = e;
			}
		}
		if (error / static_cast<double>(maxError) <= 1.0) {
			return static_cast<float>(h);
		}
		if (h <= 1e-7 || attempt == 3) {
			if (!std::isfinite(error)) {
				// no usable state: stay where we are rather than hand on NaN
				for (int i = 0; i < dimension; i++) {
					newState[i] = state[i];
				}
				return 0.0f;
			}
			return static_cast<float>(h);
		}
		h *= 0.25;
	}
	return static_cast<float>(h);
}
