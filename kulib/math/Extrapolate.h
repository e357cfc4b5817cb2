#ifndef KULIB_MATH_EXTRAPOLATE_H
#define KULIB_MATH_EXTRAPOLATE_H

// A value moving away from a start value along one speed profile, for a set
// duration or, with EXTRAPOLATE_NO_STOP, without end. A plain record: the
// owner writes the fields when a phase begins; evaluation changes nothing.
// Times are integer milliseconds, speeds units per second (the shaped
// profiles' base speed is units per whole duration).

#include <cstdint>

#include "kulib/math/Math.h"
#include "kulib/math/Vector.h"

enum extrapolation_t {
	EXTRAPOLATE_NONE = 0x01,          // only the base speed moves the value
	EXTRAPOLATE_LINEAR = 0x02,        // base speed plus speed
	EXTRAPOLATE_ACCEL_LINEAR = 0x04,  // speed part grows linearly over the duration
	EXTRAPOLATE_DECEL_LINEAR = 0x08,  // speed part falls linearly over the duration
	EXTRAPOLATE_ACCEL_SINE = 0x10,    // speed part grows along a sine quarter
	EXTRAPOLATE_DECEL_SINE = 0x20,    // speed part falls along a cosine quarter
	EXTRAPOLATE_NO_STOP = 0x40        // flag: the time is not held at the end of the duration
};

template <class T>
class kuExtrapolate {
public:
	int extrapolationType = EXTRAPOLATE_NONE;
	int startTime = 0;
	int duration = 0;
	T startValue = T();
	T baseSpeed = T();
	T speed = T();

	void Init(int time, int phaseDuration, const T& value, const T& phaseBaseSpeed, const T& phaseSpeed, int type) {
		extrapolationType = type;
		startTime = time;
		duration = phaseDuration;
		startValue = value;
		baseSpeed = phaseBaseSpeed;
		speed = phaseSpeed;
	}

	// The start value before the start time, for a shaped profile of zero duration and for a
	// type that is not one profile.
	T GetCurrentValue(int time) const;
	// Zero before the start, for no duration, and past the end unless the profile does not stop.
	T GetCurrentSpeed(int time) const;
	// 0 for a profile without end.
	int GetEndTime() const {
		if ((extrapolationType & EXTRAPOLATE_NO_STOP) != 0 || duration <= 0) {
			return 0;
		}
		const int64_t end = static_cast<int64_t>(startTime) + duration;
		return end > INT32_MAX ? INT32_MAX : static_cast<int>(end);
	}
	bool IsDone(int time) const {
		return (extrapolationType & EXTRAPOLATE_NO_STOP) == 0 &&
		       static_cast<int64_t>(time) >= static_cast<int64_t>(startTime) + duration;
	}

	void SetStartTime(int time) { startTime = time; }
	void SetStartValue(const T& value) { startValue = value; }
	int GetStartTime() const { return startTime; }
	int GetDuration() const { return duration; }
	const T& GetStartValue() const { return startValue; }
	const T& GetBaseSpeed() const { return baseSpeed; }
	const T& GetSpeed() const { return speed; }
	int GetExtrapolationType() const { return extrapolationType; }
};

template <class T>
T kuExtrapolate<T>::GetCurrentValue(int time) const {
	if (time < startTime) {
		return startValue;
	}
	// in 64 bits, so extreme times cannot overflow
	int64_t t = time;
	const int64_t end = static_cast<int64_t>(startTime) + duration;
	if (!(extrapolationType & EXTRAPOLATE_NO_STOP) && t > end) {
		t = end;
	}
	const float deltaTime = static_cast<float>(t - startTime);

	switch (extrapolationType & ~EXTRAPOLATE_NO_STOP) {
		case EXTRAPOLATE_NONE:
			return startValue + baseSpeed * (deltaTime * 0.001f);
		case EXTRAPOLATE_LINEAR:
			return startValue + (baseSpeed + speed) * (deltaTime * 0.001f);
		case EXTRAPOLATE_ACCEL_LINEAR:
		case EXTRAPOLATE_DECEL_LINEAR:
		case EXTRAPOLATE_ACCEL_SINE:
		case EXTRAPOLATE_DECEL_SINE: {
			if (duration == 0) {
				return startValue;
			}
			const float f = deltaTime / static_cast<float>(duration);
			const float seconds = static_cast<float>(duration) * 0.001f;
			float s;
			switch (extrapolationType & ~EXTRAPOLATE_NO_STOP) {
				case EXTRAPOLATE_ACCEL_LINEAR:
					s = (0.5f * f * f) * seconds;
					break;
				case EXTRAPOLATE_DECEL_LINEAR:
					s = (f - 0.5f * f * f) * seconds;
					break;
				case EXTRAPOLATE_ACCEL_SINE:
					s = (1.0f - cosf(f * kuMath::HALF_PI)) * static_cast<float>(duration) * 0.001f *
					    kuMath::SQRT_1OVER2;
					break;
				default:
					s = (static_cast<float>(duration) * sinf(f * kuMath::HALF_PI)) * 0.001f * kuMath::SQRT_1OVER2;
					break;
			}
			return baseSpeed * f + startValue + speed * s;
		}
		default:
			return startValue;
	}
}

template <class T>
T kuExtrapolate<T>::GetCurrentSpeed(int time) const {
	const int64_t end = static_cast<int64_t>(startTime) + duration;
	if (time < startTime || duration == 0 || ((extrapolationType & EXTRAPOLATE_NO_STOP) == 0 && time > end)) {
		return T();
	}
	const float f = static_cast<float>(static_cast<int64_t>(time) - startTime) / static_cast<float>(duration);
	switch (extrapolationType & ~EXTRAPOLATE_NO_STOP) {
		case EXTRAPOLATE_NONE:
			return baseSpeed;
		case EXTRAPOLATE_LINEAR:
			return baseSpeed + speed;
		case EXTRAPOLATE_ACCEL_LINEAR:
			return baseSpeed + speed * f;
		case EXTRAPOLATE_DECEL_LINEAR:
			return baseSpeed + speed * (1.0f - f);
		case EXTRAPOLATE_ACCEL_SINE:
			return baseSpeed + speed * sinf(f * kuMath::HALF_PI);
		case EXTRAPOLATE_DECEL_SINE:
			return baseSpeed + speed * cosf(f * kuMath::HALF_PI);
		default:
			return baseSpeed;
	}
}

// The window-transition instance, compiled once in the library.
extern template class kuExtrapolate<kuVec4>;

#endif
