#include "kulib/math/Simd.h"

#include <cstring>

namespace {

class kuSIMD_Generic : public kuSIMDProcessor {
public:
	const char* GetName() const override { return "generic code"; }
	void Memcpy(void* dst, const void* src, const int count) override { memcpy(dst, src, count); }
	void Memset(void* dst, const int val, const int count) override { memset(dst, val, count); }
};

kuSIMD_Generic genericProcessor;

}  // namespace

kuSIMDProcessor* SIMDProcessor = &genericProcessor;

void kuSIMD::Init() {
	genericProcessor.cpuFeatures = 2;
	SIMDProcessor = &genericProcessor;
}

void kuSIMD::Shutdown() {}
