// Clocks, processor identification and process exits on POSIX.

#include <cpuid.h>
#include <dirent.h>
#include <unistd.h>
#include <xmmintrin.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <set>
#include <utility>

#include "sys/Sys.h"

namespace {

class kuSysLocal : public kuSys {
public:
	double GetClockTicks() override {
		timespec ts;
		clock_gettime(CLOCK_MONOTONIC, &ts);
		return static_cast<double>(ts.tv_sec) * 1e9 + static_cast<double>(ts.tv_nsec);
	}
	double ClockTicksPerSecond() override { return 1e9; }
	int GetProcessorId() override;
	const char* GetProcessorString() override;
	// Flush-to-zero and denormals-are-zero stay as they are on this platform.
	void FPU_SetFTZ(bool enable) override {}
	void FPU_SetDAZ(bool enable) override {}
};

int kuSysLocal::GetProcessorId() {
	static int id = -1;
	if (id != -1) {
		return id;
	}
	int flags = CPUID_GENERIC;
#if defined(__x86_64__) || defined(__i386__)
	unsigned int eax, ebx, ecx, edx;
	if (__get_cpuid(0, &eax, &ebx, &ecx, &edx)) {
		char vendor[13];
		memcpy(vendor + 0, &ebx, 4);
		memcpy(vendor + 4, &edx, 4);
		memcpy(vendor + 8, &ecx, 4);
		vendor[12] = '\0';
		if (strcmp(vendor, "GenuineIntel") == 0) {
			flags |= CPUID_INTEL;
		} else if (strcmp(vendor, "AuthenticAMD") == 0) {
			flags |= CPUID_AMD;
		}
	}
	if (__get_cpuid(1, &eax, &ebx, &ecx, &edx)) {
		if (edx & bit_MMX) flags |= CPUID_MMX;
		if (edx & bit_SSE) flags |= CPUID_SSE | CPUID_FTZ;
		if (edx & bit_SSE2) flags |= CPUID_SSE2;
		if (ecx & bit_SSE3) flags |= CPUID_SSE3;
		if (edx & bit_CMOV) flags |= CPUID_CMOV;
		if (edx & (1u << 28)) flags |= CPUID_HTT;
		// Every processor with SSE2 and FXSAVE reports denormals-are-zero in its MXCSR mask.
		if ((edx & bit_SSE2) && (edx & bit_FXSAVE)) {
			alignas(16) unsigned char area[512] = {};
			__builtin_ia32_fxsave(area);
			unsigned int mask;
			memcpy(&mask, area + 28, 4);
			if (mask & (1u << 6)) flags |= CPUID_DAZ;
		}
	}
#endif
	id = flags;
	return id;
}

const char* kuSysLocal::GetProcessorString() {
	static char name[49] = "";
#if defined(__x86_64__) || defined(__i386__)
	unsigned int regs[12];
	if (name[0] == '\0' && __get_cpuid(0x80000002, &regs[0], &regs[1], &regs[2], &regs[3]) &&
		__get_cpuid(0x80000003, &regs[4], &regs[5], &regs[6], &regs[7]) &&
		__get_cpuid(0x80000004, &regs[8], &regs[9], &regs[10], &regs[11])) {
		memcpy(name, regs, 48);
		name[48] = '\0';
	}
#endif
	return name;
}

kuSysLocal sysLocal;

// Reads one small integer from a sysfs file; -1 when it cannot.
int ReadSysInt(const char* path) {
	FILE* f = fopen(path, "r");
	if (f == nullptr) {
		return -1;
	}
	int value = -1;
	if (fscanf(f, "%d", &value) != 1) {
		value = -1;
	}
	fclose(f);
	return value;
}

}  // namespace

kuSys* sys = &sysLocal;

int Sys_Milliseconds() {
	static const double base = sysLocal.GetClockTicks();
	return static_cast<int>((sysLocal.GetClockTicks() - base) / 1e6);
}

uint64_t Sys_Microseconds() {
	timespec ts;
	clock_gettime(CLOCK_MONOTONIC, &ts);
	return static_cast<uint64_t>(ts.tv_sec) * 1000000u + static_cast<uint64_t>(ts.tv_nsec) / 1000u;
}

void Sys_CPUCount(int& logicalNum, int& coreNum, int& packageNum) {
	logicalNum = coreNum = packageNum = 0;
	DIR* dir = opendir("/sys/devices/system/cpu");
	if (dir == nullptr) {
		Sys_Printf("Sys_CPUCount error: %lu\n", static_cast<unsigned long>(errno));
		return;
	}
	std::set<std::pair<int, int>> cores;
	std::set<int> packages;
	int logical = 0;
	while (dirent* entry = readdir(dir)) {
		int index;
		char tail;
		if (sscanf(entry->d_name, "cpu%d%c", &index, &tail) != 1) {
			continue;
		}
		char path[512];
		snprintf(path, sizeof(path), "/sys/devices/system/cpu/%s/online", entry->d_name);
		if (ReadSysInt(path) == 0) {
			continue;  // taken offline; cpu0 has no such file and is always online
		}
		snprintf(path, sizeof(path), "/sys/devices/system/cpu/%s/topology/physical_package_id", entry->d_name);
		const int package = ReadSysInt(path);
		snprintf(path, sizeof(path), "/sys/devices/system/cpu/%s/topology/core_id", entry->d_name);
		const int core = ReadSysInt(path);
		logical++;
		packages.insert(package);
		cores.insert({package, core});
	}
	closedir(dir);
	if (logical == 0) {
		Sys_Printf("Sys_CPUCount error: %lu\n", static_cast<unsigned long>(ENOENT));
		return;
	}
	logicalNum = logical;
	coreNum = static_cast<int>(cores.size());
	packageNum = static_cast<int>(packages.size());
}

void Sys_Printf(const char* fmt, ...) {
	va_list argptr;
	va_start(argptr, fmt);
	vfprintf(stdout, fmt, argptr);
	va_end(argptr);
	fflush(stdout);
}

void Sys_Error(const char* fmt, ...) {
	char text[4096];
	va_list argptr;
	va_start(argptr, fmt);
	vsnprintf(text, sizeof(text), fmt, argptr);
	va_end(argptr);
	fflush(stdout);
	fprintf(stderr, "%s\n", text);
	fflush(stderr);
	_exit(1);
}

void Sys_Quit() {
	fflush(stdout);
	fflush(stderr);
	_exit(0);
}
