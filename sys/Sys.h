#ifndef SYS_SYS_H
#define SYS_SYS_H

// The platform layer's services: clocks, processor identification,
// floating-point modes and process exits. Reached through `sys`.

#include <cstdint>

#include "kulib/Lib.h"

// Processor feature bits of kuSys::GetProcessorId.
enum cpuid_t {
	CPUID_NONE = 0x00000,
	CPUID_UNSUPPORTED = 0x00001,
	CPUID_GENERIC = 0x00002,
	CPUID_INTEL = 0x00004,
	CPUID_AMD = 0x00008,
	CPUID_MMX = 0x00010,
	CPUID_3DNOW = 0x00020,
	CPUID_SSE = 0x00040,
	CPUID_SSE2 = 0x00080,
	CPUID_SSE3 = 0x00100,
	CPUID_ALTIVEC = 0x00200,
	CPUID_HTT = 0x01000,
	CPUID_CMOV = 0x02000,
	CPUID_FTZ = 0x04000,
	CPUID_DAZ = 0x08000,
	CPUID_XENON = 0x10000,
	CPUID_CELL = 0x20000
};

// One display mode; the mode list is sorted with kuSort_VidMode.
struct vidMode_t {
	int width;
	int height;
	int refreshRate;  // hertz
};

class kuSys {
public:
	virtual ~kuSys() {}

	// A monotonic clock and its fixed rate.
	virtual double GetClockTicks() = 0;
	virtual double ClockTicksPerSecond() = 0;
	virtual int GetProcessorId() = 0;
	virtual const char* GetProcessorString() = 0;
	virtual void FPU_SetFTZ(bool enable) = 0;
	virtual void FPU_SetDAZ(bool enable) = 0;
};

extern kuSys* sys;

// Milliseconds since the first call.
int Sys_Milliseconds();
// Microseconds of the monotonic clock.
uint64_t Sys_Microseconds();
// Counts from the kernel's processor topology; all 0 when it cannot be read.
void Sys_CPUCount(int& logicalNum, int& coreNum, int& packageNum);

// Writes to standard output (the system console).
void Sys_Printf(const char* fmt, ...) KU_PRINTF(1, 2);
// Shows the text on standard error and ends the process with exit status 1.
[[noreturn]] void Sys_Error(const char* fmt, ...) KU_PRINTF(1, 2);
// Ends the process with exit status 0.
[[noreturn]] void Sys_Quit();

#endif
