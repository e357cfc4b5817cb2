#ifndef KULIB_MATH_SIMD_H
#define KULIB_MATH_SIMD_H

// Placeholder of the SIMD processor: only what the heap helpers call.
// The full processor interface replaces this file.

class kuSIMDProcessor {
public:
	int cpuFeatures = 0;
	virtual const char* GetName() const = 0;
	virtual void Memcpy(void* dst, const void* src, const int count) = 0;
	virtual void Memset(void* dst, const int val, const int count) = 0;
};

extern kuSIMDProcessor* SIMDProcessor;

class kuSIMD {
public:
	static void Init();
	static void Shutdown();
};

#endif
