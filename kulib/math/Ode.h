#ifndef KULIB_MATH_ODE_H
#define KULIB_MATH_ODE_H

// Integrators of y' = f(t, y) over a state of `dimension` floats. Each is bound
// at construction to one derivative callback and one user-data pointer and owns
// its work arrays (TAG_MATH), so Evaluate allocates nothing. One caller at a time
// per integrator; the callback runs on the calling thread inside Evaluate.

// Must fill all `dimension` derivatives; state is only read.
typedef void (*odeDeriveFunc_t)(const float t, const void* userData, const float* state, float* derivatives);

class kuODE {
public:
	virtual ~kuODE() {}
	// Advances state (at t0) towards t1 into newState; returns the step length taken.
	virtual float Evaluate(const float* state, float* newState, float t0, float t1) = 0;

protected:
	kuODE(int dim, odeDeriveFunc_t dr, const void* ud);
	// A work array of dimension floats; null for dimension 0.
	float* AllocWork() const;

	int dimension;
	odeDeriveFunc_t deriveFunc;
	const void* userData;
};

// One derivative per step. newState may be state.
class kuODE_Euler : public kuODE {
public:
	kuODE_Euler(int dim, odeDeriveFunc_t dr, const void* ud);
	~kuODE_Euler() override;
	float Evaluate(const float* state, float* newState, float t0, float t1) override;

protected:
	float* derivatives;
};

// Two derivatives per step. newState may be state.
class kuODE_Midpoint : public kuODE {
public:
	kuODE_Midpoint(int dim, odeDeriveFunc_t dr, const void* ud);
	~kuODE_Midpoint() override;
	float Evaluate(const float* state, float* newState, float t0, float t1) override;

protected:
	float* stageState;
	float* derivatives;
};

// Classical fourth order, four derivatives per step. newState may be state.
class kuODE_RK4 : public kuODE {
public:
	kuODE_RK4(int dim, odeDeriveFunc_t dr, const void* ud);
	~kuODE_RK4() override;
	float Evaluate(const float* state, float* newState, float t0, float t1) override;

protected:
	float* stageState;
	float* k1;
	float* k2;
	float* k3;
	float* k4;
};

// Fourth order with step doubling: the step is cut by four (at most three
// times) until two half steps agree with one full step within maxError.
// Evaluate returns the length h of the step actually taken, so newState is the
// state at t0 + h; when the derivatives are not finite it returns 0 and copies
// state unchanged. newState must differ from state.
class kuODE_RK4Adaptive : public kuODE {
public:
	kuODE_RK4Adaptive(int dim, odeDeriveFunc_t dr, const void* ud);
	~kuODE_RK4Adaptive() override;
	float Evaluate(const float* state, float* newState, float t0, float t1) override;
	// Ignored unless err > 0.
	void SetMaxError(float err);

protected:
	float maxError;
	float* stageState;
	float* k1;
	float* k1Mid;
	float* k2;
	float* k3;
	float* k4;
};

#endif
