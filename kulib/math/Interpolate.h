/*
 * Evaluates the move through one extrapolation record that is rewritten as time passes from phase
 * to phase. Init settles the phase lengths and the constant speed; GetCurrentValue then lets
 * SetPhase pick the phase before it reads the record. The speed is stored only in that record, so
 * whatever rewrites it must carry the speed over.
 */
#ifndef KULIB_MATH_INTERPOLATE_H
#define KULIB_MATH_INTERPOLATE_H

// A value going from a start to an end value in a set time: it speeds up
// linearly, runs at a constant speed, then slows down linearly. When the two
// ramps are longer than the whole move they are shortened in proportion.
// Each phase is one extrapolation, prepared when the time first falls in it.

#include <algorithm>
#include <cstdint>
#include <limits>

#include "kulib/math/Extrapolate.h"

template <class T>
class kuAccelDecelInterpolation {
public:
	void Init(int time, int accTime, int decTime, int duration, const T& start, const T& end);

	void SetStartTime(int time) {
		startTime = time;
		Invalidate();
	}
	void SetStartValue(const T& value) {
		startValue = value;
		Invalidate();
	}
	void SetEndValue(const T& value) { endValue = value; }

	T GetCurrentValue(int time) const;

	int GetStartTime() const { return startTime; }
	int GetAcceleration() const { return accelTime; }
	int GetLinearTime() const { return linearTime; }
	int GetDeceleration() const { return decelTime; }
	// Both held to the int range: restored times may be anything.
	int GetDuration() const { return Clamped(static_cast<int64_t>(accelTime) + linearTime + decelTime); }
	int GetEndTime() const { return Clamped(static_cast<int64_t>(startTime) + accelTime + linearTime + decelTime); }
	const T& GetStartValue() const { return startValue; }
	const T& GetEndValue() const { return endValue; }
	bool IsDone(int time) const { return time >= GetEndTime(); }

private:
	int startTime = 0;
	int accelTime = 0;
	int linearTime = 0;
	int decelTime = 0;
	T startValue = T();
	T endValue = T();
	// Mutable because const evaluation rewrites it at a phase change; concurrent readers of one
	// object therefore need a lock.
	mutable kuExtrapolate<T> extrapolate;

	static int Clamped(int64_t v) {
		return static_cast<int>(
		    std::clamp<int64_t>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
	}
	// EXTRAPOLATE_NONE matches no phase, so the next SetPhase rebuilds the record from the current
	// fields. Both speeds are passed back in because SetPhase reads them from here.
	void Invalidate() {
		extrapolate.Init(0, 0, extrapolate.GetStartValue(), extrapolate.GetBaseSpeed(), extrapolate.GetSpeed(),
		                 EXTRAPOLATE_NONE);
	}
	void SetPhase(int time) const;
};

template <class T>
void kuAccelDecelInterpolation<T>::Init(int time, int accTime, int decTime, int duration, const T& start,
                                        const T& end) {
	startTime = time;
	accelTime = accTime;
	decelTime = decTime;
	startValue = start;
	endValue = end;

	if (duration <= 0) {
		linearTime = 0;
		return;
	}
	// in 64 bits: the product and the sums of restored times may pass the int range
	const int64_t ramps = static_cast<int64_t>(accelTime) + decelTime;
	// Ramps of 300 and 500 in a duration of 400 become 150 and 250. The second is the remainder,
	// so integer division loses no millisecond.
	if (ramps > duration) {
		accelTime = static_cast<int>(static_cast<int64_t>(accelTime) * duration / ramps);
		decelTime = Clamped(static_cast<int64_t>(duration) - accelTime);
	}
	linearTime = Clamped(static_cast<int64_t>(duration) - accelTime - decelTime);
	// A ramp covers half the distance of full speed, so it counts half. For a distance of 10 with
	// phases 200, 600, 200 the speed is 12.5 per second: 1.25 + 7.5 + 1.25.
	const T speed =
	    (end - start) * (1000.0f / (static_cast<float>(linearTime) +
	                                static_cast<float>(static_cast<int64_t>(accelTime) + decelTime) * 0.5f));

	if (accelTime != 0) {
		extrapolate.Init(startTime, accelTime, startValue, T(), speed, EXTRAPOLATE_ACCEL_LINEAR);
	} else if (linearTime != 0) {
		extrapolate.Init(startTime, linearTime, startValue, T(), speed, EXTRAPOLATE_LINEAR);
	} else {
		extrapolate.Init(startTime, decelTime, startValue, T(), speed, EXTRAPOLATE_DECEL_LINEAR);
	}
}

template <class T>
void kuAccelDecelInterpolation<T>::SetPhase(int time) const {
	// Negative before the start; with a ramp of zero or more that selects the first branch, whose
	// extrapolation returns the start value.
	const int64_t deltaTime = static_cast<int64_t>(time) - startTime;
	if (deltaTime < accelTime) {
		// The type doubles as the phase tag: the record is rebuilt only on a change, also when
		// time runs backwards.
		if (extrapolate.GetExtrapolationType() != EXTRAPOLATE_ACCEL_LINEAR) {
			extrapolate.Init(startTime, accelTime, startValue, extrapolate.GetBaseSpeed(), extrapolate.GetSpeed(),
			                 EXTRAPOLATE_ACCEL_LINEAR);
		}
	} else if (deltaTime < static_cast<int64_t>(accelTime) + linearTime) {
		if (extrapolate.GetExtrapolationType() != EXTRAPOLATE_LINEAR) {
			extrapolate.Init(Clamped(static_cast<int64_t>(startTime) + accelTime), linearTime,
			                 startValue + extrapolate.GetSpeed() * (static_cast<float>(accelTime) * 0.001f * 0.5f),
			                 extrapolate.GetBaseSpeed(), extrapolate.GetSpeed(), EXTRAPOLATE_LINEAR);
		}
	} else {
		// Anchored at the end value minus the ramp's distance, so the move finishes on endValue
		// without error carried over from earlier phases. With no ramp the record simply returns
		// endValue.
		if (extrapolate.GetExtrapolationType() != EXTRAPOLATE_DECEL_LINEAR) {
			extrapolate.Init(Clamped(static_cast<int64_t>(startTime) + accelTime + linearTime), decelTime,
			                 endValue - extrapolate.GetSpeed() * (static_cast<float>(decelTime) * 0.001f * 0.5f),
			                 extrapolate.GetBaseSpeed(), extrapolate.GetSpeed(), EXTRAPOLATE_DECEL_LINEAR);
		}
	}
}

template <class T>
T kuAccelDecelInterpolation<T>::GetCurrentValue(int time) const {
	SetPhase(time);
	return extrapolate.GetCurrentValue(time);
}

#endif
