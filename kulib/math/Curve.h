#ifndef KULIB_MATH_CURVE_H
#define KULIB_MATH_CURVE_H

// Parametric curves over keys (a time in milliseconds and a value), instanced
// for kuVec3. The base evaluates as a step function; the spline kinds below
// are smooth. Queries write the cached key index, so a curve belongs to one
// thread at a time. Evaluation allocates nothing.
//
// A curve without keys answers every query with a neutral value (the zero
// value, time 0, length 0, done); a one-key curve gives its key's value and
// zero derivatives.

#include <new>

#include "kulib/Heap.h"
#include "kulib/Lib.h"
#include "kulib/containers/List.h"
#include "kulib/math/Math.h"
#include "kulib/math/Vector.h"

// ==================== kuCurve

template <class T>
class kuCurve {
public:
	kuCurve() : keyTimes(16), keyValues(16), cachedIndex(-1), changed(false) {}
	virtual ~kuCurve() {
		keyValues.Clear();
		keyTimes.Clear();
	}

	// Curves live on the engine heap: a curve placed in a Mem_Alloc16 block may be destroyed with
	// delete, and new and delete never reach the global operators.
	static void* operator new(size_t size) {
		void* block = Mem_Alloc16(size, TAG_KULIB);
		if (block == nullptr) {
			throw std::bad_alloc();
		}
		return block;
	}
	static void operator delete(void* block) { Mem_Free16(block); }
	// Construction in a block the caller allocated.
	static void* operator new(size_t, void* block) { return block; }
	static void operator delete(void*, void*) {}

	// Inserts a key in time order, in front of any key with the same time; returns its index.
	virtual int AddValue(const float time, const T& value);
	// An index outside the keys removes nothing; the curve counts as changed either way.
	virtual void RemoveIndex(const int index);
	virtual void Clear();
	// The value of the first key not before the time; the last value after the last key.
	virtual T GetCurrentValue(const float time) const;
	virtual T GetCurrentFirstDerivative(const float time) const { return T(); }
	virtual T GetCurrentSecondDerivative(const float time) const { return T(); }
	virtual bool IsDone(const float time) const;

	int GetKeyCount() const { return keyValues.Num(); }
	// 0 for an index outside the keys.
	float GetKeyTime(const int index) const;
	bool HasChanged() const { return changed; }

	// Index of the first key whose time is not below the time (0 .. key count).
	int IndexForTime(const float time) const;
	// Time at which the arc length from the first key reaches the length.
	float GetTimeForLength(const float length, const float epsilon) const;
	// Integral of SpeedAt from t0 to t1 (negative for t1 < t0). Every caller passes order 5.
	float RombergIntegral(const float t0, const float t1, const int order) const;
	// Arc length from the first key to the time; after the last key the curve is followed on.
	float ArcLengthAt(const float time) const;
	// Length of the first derivative.
	float SpeedAt(const float time) const;

	// Spreads the key times evenly from 0 to the total time; a single key gets 0.
	void SetUniformTimes(const float totalTime);
	void OffsetTimes(const float delta);

protected:
	kuList<float, TAG_KULIB_LIST> keyTimes;
	kuList<T, TAG_KULIB_LIST> keyValues;
	mutable int cachedIndex;  // the last IndexForTime answer, -1 when unknown
	bool changed;             // set by every change of the keys or the boundary settings
};

template <class T>
int kuCurve<T>::AddValue(const float time, const T& value) {
	const int i = IndexForTime(time);
	keyTimes.Insert(time, i);
	keyValues.Insert(value, i);
	changed = true;
	return i;
}

template <class T>
void kuCurve<T>::RemoveIndex(const int index) {
	if (index >= 0) {
		if (index < keyValues.Num()) {
			keyValues.RemoveIndex(index);
		}
		if (index < keyTimes.Num()) {
			keyTimes.RemoveIndex(index);
		}
	}
	changed = true;
}

template <class T>
void kuCurve<T>::Clear() {
	keyValues.Clear();
	keyTimes.Clear();
	cachedIndex = -1;
	changed = true;
}

template <class T>
T kuCurve<T>::GetCurrentValue(const float time) const {
	const int n = keyValues.Num();
	if (n == 0) {
		return T();
	}
	const int i = IndexForTime(time);
	return (i >= n) ? keyValues[n - 1] : keyValues[i];
}

template <class T>
bool kuCurve<T>::IsDone(const float time) const {
	const int n = keyTimes.Num();
	return n == 0 || time >= keyTimes[n - 1];
}

template <class T>
float kuCurve<T>::GetKeyTime(const int index) const {
	if (index < 0 || index >= keyTimes.Num()) {
		kuAssert(index >= 0 && index < keyTimes.Num());
		return 0.0f;
	}
	return keyTimes[index];
}

template <class T>
int kuCurve<T>::IndexForTime(const float time) const {
	const int n = keyTimes.Num();
	if (n <= 0) {
		cachedIndex = 0;
		return 0;
	}
	const int c = cachedIndex;
	if (c >= 0 && c <= n) {
		if (c == 0) {
			if (time <= keyTimes[0]) {
				return 0;
			}
		} else if (c == n) {
			if (time > keyTimes[n - 1]) {
				return n;
			}
		} else if (time > keyTimes[c - 1] && time <= keyTimes[c]) {
			return c;
		} else if (time > keyTimes[c] && (c + 1 == n || time <= keyTimes[c + 1])) {
			cachedIndex = c + 1;
			return c + 1;
		}
	}

	int len = n;
	int mid = n;
	int offset = 0;
	int res = 0;
	while (mid > 0) {
		mid = len >> 1;
		const int p = offset + mid;
		if (time == keyTimes[p]) {
			return p;
		}
		if (time > keyTimes[p]) {
			offset = p;
			res = 1;
		} else {
			res = 0;
		}
		len -= mid;
	}
	cachedIndex = offset + res;
	return cachedIndex;
}

template <class T>
float kuCurve<T>::SpeedAt(const float time) const {
	const T d = GetCurrentFirstDerivative(time);
	float s = 0.0f;
	for (int k = 0; k < d.GetDimension(); k++) {
		s += d[k] * d[k];
	}
	const float r = (s > kuMath::FLT_SMALLEST_NON_DENORMAL) ? sqrtf(1.0f / s) : kuMath::INFINITY;
	return s * r;
}

template <class T>
float kuCurve<T>::RombergIntegral(const float t0, const float t1, const int order) const {
	constexpr int MAX_ORDER = 16;
	kuAssert(order >= 1 && order <= MAX_ORDER);
	const int o = order < 1 ? 1 : (order > MAX_ORDER ? MAX_ORDER : order);
	float r0[MAX_ORDER], r1[MAX_ORDER];

	float delta = t1 - t0;
	r0[0] = (SpeedAt(t0) + SpeedAt(t1)) * (0.5f * delta);
	int m = 1;
	for (int i = 2; i <= o; i++) {
		float sum = 0.0f;
		for (int j = 1; j <= m; j++) {
			sum += SpeedAt(t0 + delta * (static_cast<float>(j) - 0.5f));
		}
		r1[0] = (r0[0] + delta * sum) * 0.5f;
		float factor = 1.0f;
		for (int k = 1; k < i; k++) {
			factor *= 4.0f;
			r1[k] = (factor * r1[k - 1] - r0[k - 1]) / (factor - 1.0f);
		}
		for (int k = 0; k < i; k++) {
			r0[k] = r1[k];
		}
		m <<= 1;
		delta *= 0.5f;
	}
	return r0[o - 1];
}

template <class T>
float kuCurve<T>::ArcLengthAt(const float time) const {
	const int n = keyTimes.Num();
	if (n == 0) {
		return 0.0f;
	}
	int i = IndexForTime(time);
	if (i >= n) {
		i = n - 1;  // past the last key: measure on from it instead of reading beyond the keys
	}
	float length = 0.0f;
	for (int k = 0; k < i; k++) {
		length += RombergIntegral(keyTimes[k], keyTimes[k + 1], 5);
	}
	return length + RombergIntegral(keyTimes[i], time, 5);
}

template <class T>
float kuCurve<T>::GetTimeForLength(const float length, const float epsilon) const {
	const int n = keyTimes.Num();
	if (n == 0) {
		return 0.0f;
	}
	if (length <= 0.0f) {
		return keyTimes[0];
	}
	// only the totals before and after the segment are needed, so no array sized by the key count
	float before = 0.0f;
	float total = 0.0f;
	int idx = -1;
	for (int k = 0; k < n - 1; k++) {
		before = total;
		total += RombergIntegral(keyTimes[k], keyTimes[k + 1], 5);
		if (length < total) {
			idx = k;
			break;
		}
	}
	if (idx < 0) {
		return keyTimes[n - 1];
	}
	const float len0 = length - before;
	const float len1 = total - before;
	float t = (keyTimes[idx + 1] - keyTimes[idx]) * len0 / len1;
	for (int step = 0; step < 32; step++) {
		const float diff = RombergIntegral(keyTimes[idx], keyTimes[idx] + t, 5) - len0;
		if (kuMath::Fabs(diff) <= epsilon) {
			return keyTimes[idx] + t;
		}
		const float speed = SpeedAt(keyTimes[idx] + t);
		if (speed == 0.0f) {
			break;  // a standstill: no Newton step can move from here
		}
		t -= diff / speed;
	}
	return keyTimes[idx] + t;
}

template <class T>
void kuCurve<T>::SetUniformTimes(const float totalTime) {
	const int m = keyTimes.Num() - 1;
	for (int i = 0; i <= m; i++) {
		keyTimes[i] = (m > 0) ? (static_cast<float>(i) * totalTime) / static_cast<float>(m) : 0.0f;
	}
	changed = true;
}

template <class T>
void kuCurve<T>::OffsetTimes(const float delta) {
	for (int i = 0; i < keyTimes.Num(); i++) {
		keyTimes[i] += delta;
	}
	changed = true;
}

// ==================== kuCurve_Spline

enum boundary_t {
	BOUNDARY_FREE,     // straight continuation from the first two and the last two keys
	BOUNDARY_CLAMPED,  // the evaluation time is held within the key times
	BOUNDARY_CLOSED    // the keys repeat with period last key time + close time
};

// The largest order the splines evaluate; other orders give the zero value.
constexpr int MAX_SPLINE_ORDER = 32;

template <class T>
class kuCurve_Spline : public kuCurve<T> {
public:
	kuCurve_Spline() : boundaryType(BOUNDARY_FREE), closeTime(0.0f) {}

	// False for a closed spline, which has no end.
	bool IsDone(const float time) const override;

	virtual void SetBoundaryType(const boundary_t bt) {
		boundaryType = bt;
		this->changed = true;
	}
	virtual boundary_t GetBoundaryType() const { return boundaryType; }
	virtual void SetCloseTime(const float t) {
		closeTime = t;
		this->changed = true;
	}
	// 0 unless the spline is closed.
	virtual float GetCloseTime() const { return boundaryType == BOUNDARY_CLOSED ? closeTime : 0.0f; }

	// Key time and value for any index, also beyond the keys, by the boundary rule.
	float TimeForIndex(const int index) const;
	T ValueAtIndex(const int index) const;
	// The time the evaluations use: held within the keys for the clamped boundary.
	float EvaluationTime(const float t) const;

protected:
	boundary_t boundaryType;
	float closeTime;

	// index = q * count + r with 0 <= r < count.
	static void Wrap(const int index, const int count, int& q, int& r) {
		q = index / count;
		r = index - q * count;
		if (r < 0) {
			q--;
			r += count;
		}
	}
};

template <class T>
bool kuCurve_Spline<T>::IsDone(const float time) const {
	return boundaryType != BOUNDARY_CLOSED && kuCurve<T>::IsDone(time);
}

template <class T>
float kuCurve_Spline<T>::TimeForIndex(const int index) const {
	const kuList<float, TAG_KULIB_LIST>& times = this->keyTimes;
	const int count = times.Num();
	if (count == 0) {
		return 0.0f;
	}
	const int n = count - 1;
	if (index >= 0 && index <= n) {
		return times[index];
	}
	if (boundaryType == BOUNDARY_CLOSED) {
		int q, r;
		Wrap(index, count, q, r);
		return static_cast<float>(q) * (times[n] + closeTime) + times[r];
	}
	if (count == 1) {
		return times[0];  // no second key to continue along
	}
	if (index > n) {
		return times[n] + static_cast<float>(index - n) * (times[n] - times[n - 1]);
	}
	return times[0] + static_cast<float>(index) * (times[1] - times[0]);
}

template <class T>
T kuCurve_Spline<T>::ValueAtIndex(const int index) const {
	const kuList<T, TAG_KULIB_LIST>& values = this->keyValues;
	const int count = values.Num();
	if (count == 0) {
		return T();
	}
	const int n = count - 1;
	if (index >= 0 && index <= n) {
		return values[index];
	}
	if (boundaryType == BOUNDARY_CLOSED) {
		int q, r;
		Wrap(index, count, q, r);
		return values[r];
	}
	if (count == 1) {
		return values[0];
	}
	if (index > n) {
		return values[n] + (values[n] - values[n - 1]) * static_cast<float>(index - n);
	}
	return values[0] + (values[1] - values[0]) * static_cast<float>(index);
}

template <class T>
float kuCurve_Spline<T>::EvaluationTime(const float t) const {
	const kuList<float, TAG_KULIB_LIST>& times = this->keyTimes;
	if (boundaryType == BOUNDARY_CLAMPED && times.Num() > 0) {
		if (t < times[0]) {
			return times[0];
		}
		if (t >= times[times.Num() - 1]) {
			return times[times.Num() - 1];
		}
	}
	return t;
}

// ==================== kuCurve_CatmullRomSpline

// A cubic through every key.
template <class T>
class kuCurve_CatmullRomSpline : public kuCurve_Spline<T> {
public:
	T GetCurrentValue(const float time) const override;
	T GetCurrentFirstDerivative(const float time) const override;
	T GetCurrentSecondDerivative(const float time) const override;

private:
	// The interval and the position s in it; false when the interval has no width, where s is 1.
	bool Interval(const float time, int& i, float& s, float& width) const;
};

template <class T>
bool kuCurve_CatmullRomSpline<T>::Interval(const float time, int& i, float& s, float& width) const {
	const float u = this->EvaluationTime(time);
	i = this->IndexForTime(u);
	const float t0 = this->TimeForIndex(i - 1);
	width = this->TimeForIndex(i) - t0;
	if (width == 0.0f) {
		s = 1.0f;  // keys at one time: take the later key instead of dividing by zero
		return false;
	}
	s = (u - t0) / width;
	return true;
}

template <class T>
T kuCurve_CatmullRomSpline<T>::GetCurrentValue(const float time) const {
	if (this->keyValues.Num() <= 1) {
		return this->keyValues.Num() == 1 ? this->keyValues[0] : T();
	}
	int i;
	float s, width;
	Interval(time, i, s, width);
	const float w0 = ((2.0f - s) * s - 1.0f) * s * 0.5f;
	const float w1 = ((3.0f * s - 5.0f) * s * s + 2.0f) * 0.5f;
	const float w2 = ((4.0f - 3.0f * s) * s + 1.0f) * s * 0.5f;
	const float w3 = (s - 1.0f) * s * s * 0.5f;
	return this->ValueAtIndex(i - 2) * w0 + this->ValueAtIndex(i - 1) * w1 + this->ValueAtIndex(i) * w2 +
	       this->ValueAtIndex(i + 1) * w3;
}

template <class T>
T kuCurve_CatmullRomSpline<T>::GetCurrentFirstDerivative(const float time) const {
	if (this->keyValues.Num() <= 1) {
		return T();
	}
	int i;
	float s, width;
	if (!Interval(time, i, s, width)) {
		return T();
	}
	const float f0 = (-1.5f * s + 2.0f) * s - 0.5f;
	const float f1 = (4.5f * s - 5.0f) * s;
	const double sd = s;
	const float f2 = static_cast<float>((-4.5 * sd + 4.0) * sd + 0.5);
	const float f3 = 1.5f * s * s - s;
	return (this->ValueAtIndex(i - 2) * f0 + this->ValueAtIndex(i - 1) * f1 + this->ValueAtIndex(i) * f2 +
	        this->ValueAtIndex(i + 1) * f3) *
	       (1.0f / width);
}

template <class T>
T kuCurve_CatmullRomSpline<T>::GetCurrentSecondDerivative(const float time) const {
	if (this->keyValues.Num() <= 1) {
		return T();
	}
	int i;
	float s, width;
	if (!Interval(time, i, s, width)) {
		return T();
	}
	const float g0 = -3.0f * s + 2.0f;
	const float g1 = 9.0f * s - 5.0f;
	const float g2 = -9.0f * s + 4.0f;
	const float g3 = 3.0f * s - 1.0f;
	return (this->ValueAtIndex(i - 2) * g0 + this->ValueAtIndex(i - 1) * g1 + this->ValueAtIndex(i) * g2 +
	        this->ValueAtIndex(i + 1) * g3) *
	       (1.0f / (width * width));
}

// ==================== kuCurve_BSpline

// A uniform B-spline of the given order (4 unless set) that approximates its keys.
template <class T>
class kuCurve_BSpline : public kuCurve_Spline<T> {
public:
	kuCurve_BSpline() : order(4) {}

	T GetCurrentValue(const float time) const override;
	T GetCurrentFirstDerivative(const float time) const override;
	T GetCurrentSecondDerivative(const float time) const override;

	virtual int GetOrder() const { return order; }
	// Any value is stored; orders outside 1 .. MAX_SPLINE_ORDER evaluate to the zero value.
	virtual void SetOrder(const int i) { order = i; }

	// The basis function of the order starting at the index, over the spline's key times.
	float Basis(const int index, const int order, const float t) const;

protected:
	int order;

	float BasisFirstDerivativeWeight(const int index, const int order, const float t) const;
	float BasisSecondDerivativeWeight(const int index, const int order, const float t) const;
	bool OrderIsValid() const { return order >= 1 && order <= MAX_SPLINE_ORDER; }
	// The control values around the time, each weighed by weight(control index - 2, order, time).
	T WeightedSum(const float time, float (kuCurve_BSpline::*weight)(int, int, float) const) const;
	// Span width below the derivative weights; a zero width weighs nothing.
	float DerivativeSpan(const int index, const int k) const {
		return this->TimeForIndex(index + k - 3) - this->TimeForIndex(index - 2);
	}
};

template <class T>
float kuCurve_BSpline<T>::Basis(const int index, const int k, const float t) const {
	if (k <= 1) {
		return (this->TimeForIndex(index) < t && t <= this->TimeForIndex(index + 1)) ? 1.0f : 0.0f;
	}
	if (k > MAX_SPLINE_ORDER) {
		return 0.0f;
	}
	// the recursion's values level by level: each node combines the same two children in the same
	// order as the recursion would, without its exponential number of calls
	float b[MAX_SPLINE_ORDER];
	for (int m = 0; m < k; m++) {
		b[m] = (this->TimeForIndex(index + m) < t && t <= this->TimeForIndex(index + m + 1)) ? 1.0f : 0.0f;
	}
	for (int level = 2; level <= k; level++) {
		for (int m = 0; m <= k - level; m++) {
			const int idx = index + m;
			float sum = 0.0f;
			const float l1 = this->TimeForIndex(idx + level - 1) - this->TimeForIndex(idx);
			if (l1 != 0.0f) {
				sum += (t - this->TimeForIndex(idx)) * b[m] / l1;
			}
			const float l2 = this->TimeForIndex(idx + level) - this->TimeForIndex(idx + 1);
			if (l2 != 0.0f) {
				sum += (this->TimeForIndex(idx + level) - t) * b[m + 1] / l2;
			}
			b[m] = sum;
		}
	}
	return b[0];
}

template <class T>
float kuCurve_BSpline<T>::BasisFirstDerivativeWeight(const int index, const int k, const float t) const {
	const float d = DerivativeSpan(index, k);
	if (d == 0.0f) {
		return 0.0f;
	}
	return static_cast<float>(k - 1) * (Basis(index, k - 1, t) - Basis(index + 1, k - 1, t)) / d;
}

template <class T>
float kuCurve_BSpline<T>::BasisSecondDerivativeWeight(const int index, const int k, const float t) const {
	const float d = DerivativeSpan(index, k);
	if (d == 0.0f) {
		return 0.0f;
	}
	return static_cast<float>(k - 1) *
	       (BasisFirstDerivativeWeight(index, k - 1, t) - BasisFirstDerivativeWeight(index + 1, k - 1, t)) / d;
}

template <class T>
T kuCurve_BSpline<T>::WeightedSum(const float time, float (kuCurve_BSpline::*weight)(int, int, float) const) const {
	const float u = this->EvaluationTime(time);
	const int i = this->IndexForTime(u);
	T v = T();
	for (int j = 0; j < order; j++) {
		const int c = i + j - (order >> 1);
		v += this->ValueAtIndex(c) * (this->*weight)(c - 2, order, u);
	}
	return v;
}

template <class T>
T kuCurve_BSpline<T>::GetCurrentValue(const float time) const {
	if (this->keyValues.Num() <= 1) {
		return this->keyValues.Num() == 1 ? this->keyValues[0] : T();
	}
	if (!OrderIsValid()) {
		return T();
	}
	return WeightedSum(time, &kuCurve_BSpline::Basis);
}

template <class T>
T kuCurve_BSpline<T>::GetCurrentFirstDerivative(const float time) const {
	if (this->keyValues.Num() <= 1 || !OrderIsValid()) {
		return T();
	}
	return WeightedSum(time, &kuCurve_BSpline::BasisFirstDerivativeWeight);
}

template <class T>
T kuCurve_BSpline<T>::GetCurrentSecondDerivative(const float time) const {
	if (this->keyValues.Num() <= 1 || !OrderIsValid()) {
		return T();
	}
	return WeightedSum(time, &kuCurve_BSpline::BasisSecondDerivativeWeight);
}

// ==================== kuCurve_NonUniformBSpline

// A B-spline over the key times as knots, its basis values from one triangular recurrence.
template <class T>
class kuCurve_NonUniformBSpline : public kuCurve_BSpline<T> {
public:
	T GetCurrentValue(const float time) const override;
	T GetCurrentFirstDerivative(const float time) const override;
	T GetCurrentSecondDerivative(const float time) const override;

	// The order basis values that can be non-zero on (T(index), T(index + 1)]; b[j] belongs to the
	// function starting at knot index - order + 1 + j. order is 1 .. MAX_SPLINE_ORDER.
	void Basis(const int index, const int order, const float t, float* bvals) const;
	void BasisFirstDerivative(const int index, const int order, const float t, float* bvals) const;

protected:
	void BasisSecondDerivative(const int index, const int order, const float t, float* bvals) const;
	// The derivative step shared by the first and second derivative values.
	void DifferentiateBasis(const int index, const int order, float* bvals) const;
	float Factor(const int order, const int hi, const int lo) const {
		const float d = this->TimeForIndex(hi) - this->TimeForIndex(lo);
		return d != 0.0f ? static_cast<float>(order - 1) / d : 0.0f;  // a zero-width span weighs nothing
	}
	T Sum(const int i, const float* bvals) const {
		T v = T();
		for (int j = 0; j < this->order; j++) {
			v += this->ValueAtIndex(i + j - (this->order >> 1)) * bvals[j];
		}
		return v;
	}
	typedef void (kuCurve_NonUniformBSpline::*basis_t)(const int, const int, const float, float*) const;
	// The keys weighed by one family of basis values at time; T() for fewer than two keys or a bad order.
	T SumAt(const float time, basis_t basis) const {
		if (this->keyValues.Num() <= 1 || !this->OrderIsValid()) {
			return T();
		}
		alignas(16) float bvals[MAX_SPLINE_ORDER];
		const float u = this->EvaluationTime(time);
		const int i = this->IndexForTime(u);
		(this->*basis)(i - 1, this->order, u, bvals);
		return Sum(i, bvals);
	}
};

template <class T>
void kuCurve_NonUniformBSpline<T>::Basis(const int index, const int o, const float t, float* bvals) const {
	bvals[o - 1] = 1.0f;
	for (int r = 2; r <= o; r++) {
		int i = index - r + 1;
		bvals[o - r] = 0.0f;
		for (int s = o - r + 1; s < o; s++) {
			i++;
			const float span = this->TimeForIndex(i + r - 1) - this->TimeForIndex(i);
			// equal knots make a zero-width span; it passes nothing on
			const float omega = span != 0.0f ? (t - this->TimeForIndex(i)) / span : 0.0f;
			bvals[s - 1] += (1.0f - omega) * bvals[s];
			bvals[s] *= omega;
		}
	}
}

template <class T>
void kuCurve_NonUniformBSpline<T>::DifferentiateBasis(const int index, const int o, float* bvals) const {
	bvals[0] = 0.0f;
	for (int i = 0; i < o - 1; i++) {
		bvals[i] = (bvals[i] - bvals[i + 1]) * Factor(o, index + i + o - 3, index + i - 2);
	}
	bvals[o - 1] = Factor(o, index + 2 * o - 4, index + o - 3) * bvals[o - 1];
}

template <class T>
void kuCurve_NonUniformBSpline<T>::BasisFirstDerivative(const int index, const int o, const float t,
                                                        float* bvals) const {
	if (o > 1) {
		Basis(index, o - 1, t, bvals + 1);
	}
	DifferentiateBasis(index, o, bvals);
}

template <class T>
void kuCurve_NonUniformBSpline<T>::BasisSecondDerivative(const int index, const int o, const float t,
                                                         float* bvals) const {
	if (o > 1) {
		BasisFirstDerivative(index, o - 1, t, bvals + 1);
	}
	DifferentiateBasis(index, o, bvals);
}

template <class T>
T kuCurve_NonUniformBSpline<T>::GetCurrentValue(const float time) const {
	if (this->keyValues.Num() == 1) {
		return this->keyValues[0];
	}
	return SumAt(time, &kuCurve_NonUniformBSpline::Basis);
}

template <class T>
T kuCurve_NonUniformBSpline<T>::GetCurrentFirstDerivative(const float time) const {
	return SumAt(time, &kuCurve_NonUniformBSpline::BasisFirstDerivative);
}

template <class T>
T kuCurve_NonUniformBSpline<T>::GetCurrentSecondDerivative(const float time) const {
	return SumAt(time, &kuCurve_NonUniformBSpline::BasisSecondDerivative);
}

// ==================== kuCurve_NURBS

// The rational B-spline: every key pulls in proportion to its basis value times its weight.
// The weight list always has as many elements as the key lists.
template <class T>
class kuCurve_NURBS : public kuCurve_NonUniformBSpline<T> {
public:
	kuCurve_NURBS() : keyWeights(16) {}
	~kuCurve_NURBS() override { keyWeights.Clear(); }

	// The new key gets the weight 1.
	int AddValue(const float time, const T& value) override { return AddValue(time, value, 1.0f); }
	virtual int AddValue(const float time, const T& value, const float weight);
	void RemoveIndex(const int index) override;
	void Clear() override;

	// A zero sum of weighted basis values gives the zero value.
	T GetCurrentValue(const float time) const override;
	T GetCurrentFirstDerivative(const float time) const override;
	T GetCurrentSecondDerivative(const float time) const override;

	// Weight for any index, by the rules of ValueAtIndex.
	float WeightAtIndex(const int index) const;

protected:
	kuList<float, TAG_KULIB_LIST> keyWeights;

private:
	// Weighted sums over the basis values: sum of b w and of (b w) V.
	void Weigh(const int i, const float* bvals, float& w, T& v) const;
};

template <class T>
int kuCurve_NURBS<T>::AddValue(const float time, const T& value, const float weight) {
	const int i = this->IndexForTime(time);
	this->keyTimes.Insert(time, i);
	this->keyValues.Insert(value, i);
	keyWeights.Insert(weight, i);
	this->changed = true;
	return i;
}

template <class T>
void kuCurve_NURBS<T>::RemoveIndex(const int index) {
	if (index >= 0) {
		if (index < this->keyValues.Num()) {
			this->keyValues.RemoveIndex(index);
		}
		if (index < this->keyTimes.Num()) {
			this->keyTimes.RemoveIndex(index);
		}
		if (index < keyWeights.Num()) {
			keyWeights.RemoveIndex(index);
		}
	}
	this->changed = true;
}

template <class T>
void kuCurve_NURBS<T>::Clear() {
	this->keyValues.Clear();
	this->keyTimes.Clear();
	keyWeights.Clear();
	this->cachedIndex = -1;
	this->changed = true;
}

template <class T>
float kuCurve_NURBS<T>::WeightAtIndex(const int index) const {
	const int count = keyWeights.Num();
	if (count == 0) {
		return 0.0f;
	}
	const int n = count - 1;
	if (index >= 0 && index <= n) {
		return keyWeights[index];
	}
	if (this->boundaryType == BOUNDARY_CLOSED) {
		int q, r;
		kuCurve_Spline<T>::Wrap(index, count, q, r);
		return keyWeights[r];
	}
	if (count == 1) {
		return keyWeights[0];
	}
	if (index > n) {
		return keyWeights[n] + static_cast<float>(index - n) * (keyWeights[n] - keyWeights[n - 1]);
	}
	return keyWeights[0] + static_cast<float>(index) * (keyWeights[1] - keyWeights[0]);
}

template <class T>
void kuCurve_NURBS<T>::Weigh(const int i, const float* bvals, float& w, T& v) const {
	w = 0.0f;
	v = T();
	for (int j = 0; j < this->order; j++) {
		const int c = i + j - (this->order >> 1);
		const float bw = bvals[j] * WeightAtIndex(c);
		w += bw;
		v += this->ValueAtIndex(c) * bw;
	}
}

template <class T>
T kuCurve_NURBS<T>::GetCurrentValue(const float time) const {
	if (this->keyValues.Num() <= 1) {
		return this->keyValues.Num() == 1 ? this->keyValues[0] : T();
	}
	if (!this->OrderIsValid()) {
		return T();
	}
	alignas(16) float bvals[MAX_SPLINE_ORDER];
	const float u = this->EvaluationTime(time);
	const int i = this->IndexForTime(u);
	this->Basis(i - 1, this->order, u, bvals);
	float wb;
	T vb;
	Weigh(i, bvals, wb, vb);
	if (wb == 0.0f) {
		return T();
	}
	return vb * (1.0f / wb);
}

template <class T>
T kuCurve_NURBS<T>::GetCurrentFirstDerivative(const float time) const {
	if (this->keyValues.Num() <= 1 || !this->OrderIsValid()) {
		return T();
	}
	alignas(16) float bvals[MAX_SPLINE_ORDER];
	const float u = this->EvaluationTime(time);
	const int i = this->IndexForTime(u);
	float wb, wd1;
	T vb, vd1;
	this->Basis(i - 1, this->order, u, bvals);
	Weigh(i, bvals, wb, vb);
	this->BasisFirstDerivative(i - 1, this->order, u, bvals);
	Weigh(i, bvals, wd1, vd1);
	if (wb == 0.0f) {
		return T();
	}
	return (vd1 * wb - vb * wd1) * (1.0f / (wb * wb));
}

template <class T>
T kuCurve_NURBS<T>::GetCurrentSecondDerivative(const float time) const {
	if (this->keyValues.Num() <= 1 || !this->OrderIsValid()) {
		return T();
	}
	alignas(16) float bvals[MAX_SPLINE_ORDER];
	const float u = this->EvaluationTime(time);
	const int i = this->IndexForTime(u);
	float wb, wd1, wd2;
	T vb, vd1, vd2;
	this->Basis(i - 1, this->order, u, bvals);
	Weigh(i, bvals, wb, vb);
	this->BasisFirstDerivative(i - 1, this->order, u, bvals);
	Weigh(i, bvals, wd1, vd1);
	this->BasisSecondDerivative(i - 1, this->order, u, bvals);
	Weigh(i, bvals, wd2, vd2);
	if (wb == 0.0f) {
		return T();
	}
	return ((vd2 * wb - vb * wd2) * (wb * wb) - (vd1 * wb - vb * wd1) * (2.0f * wb * wd1)) *
	       (1.0f / (wb * wb * wb * wb));
}

// The path instances, compiled once in the library.
extern template class kuCurve<kuVec3>;
extern template class kuCurve_Spline<kuVec3>;
extern template class kuCurve_CatmullRomSpline<kuVec3>;
extern template class kuCurve_BSpline<kuVec3>;
extern template class kuCurve_NonUniformBSpline<kuVec3>;
extern template class kuCurve_NURBS<kuVec3>;

#endif
