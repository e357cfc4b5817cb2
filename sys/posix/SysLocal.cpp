// The services object, clocks, processor identification, floating-point modes
// and modules on POSIX.

#include <cpuid.h>
#include <dirent.h>
#include <dlfcn.h>
#include <unistd.h>
#include <xmmintrin.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "framework/Common.h"
#include "framework/console/CVarSystem.h"
#include "framework/console/CmdSystem.h"
#include "sys/Sys.h"
#include "sys/posix/PosixLocal.h"

// Supplies the engine's system services on POSIX. One static object, reached through a global
// interface pointer, forwards most of its virtual calls to free functions that other code can also
// call directly. Clock readings come from the monotonic clock, processor facts from cpuid, sysfs
// and /proc, and the denormal modes are bits of the MXCSR register, which each thread has for
// itself. The processor flags and the MXCSR mask are worked out on first use and kept in function
// statics. Requests to quit after a launch are queued as a console command, not carried out in
// place.
extern int sys_processorId;  // Platform.cpp

namespace {

const unsigned int MXCSR_DAZ = 1u << 6;
const unsigned int MXCSR_FTZ = 1u << 15;
const int K_MOUSE1 = 285;

// The MXCSR bits this processor lets software set; DAZ is missing on the oldest ones.
unsigned int MxcsrMask() {
	// Zero means not read yet. On other architectures it stays zero, so every bit counts as
	// unsupported.
	static unsigned int mask = 0;
#if defined(__x86_64__) || defined(__i386__)
	if (mask == 0) {
		// FXSAVE writes 512 bytes and faults on an address that is not 16-byte aligned; the mask
		// sits at byte 28 of that image.
		alignas(16) unsigned char area[512] = {};
		__builtin_ia32_fxsave(area);
		memcpy(&mask, area + 28, 4);
		if (mask == 0) {
			mask = 0xFFBF;  // a zero mask means the default, which lacks DAZ
		}
	}
#endif
	return mask;
}

// Changes the calling thread only, so a mode has to be set on each thread that needs it. The other
// MXCSR bits keep their values.
void SetMxcsrBit(unsigned int bit, bool enable) {
#if defined(__x86_64__) || defined(__i386__)
	if ((MxcsrMask() & bit) == 0) {
		return;  // setting an unsupported bit faults
	}
	unsigned int csr = _mm_getcsr();
	csr = enable ? (csr | bit) : (csr & ~bit);
	_mm_setcsr(csr);
#endif
}

class kuSysLocal : public kuSys {
public:
	void DebugPrintf(const char* fmt, ...) override KU_PRINTF(2, 3);
	void DebugVPrintf(const char* fmt, va_list arg) override { Sys_DebugVPrintf(fmt, arg); }

	double GetClockTicks() override { return Sys_GetClockTicks(); }
	double ClockTicksPerSecond() override { return Sys_ClockTicksPerSecond(); }
	int GetProcessorId() override { return Sys_GetProcessorId(); }
	const char* GetProcessorString() override { return Sys_GetProcessorString(); }
	const char* FPU_GetState() override { return Sys_FPU_GetState(); }
	bool FPU_StackIsEmpty() override { return Sys_FPU_StackIsEmpty(); }
	void FPU_SetFTZ(bool enable) override { Sys_FPU_SetFTZ(enable); }
	void FPU_SetDAZ(bool enable) override { Sys_FPU_SetDAZ(enable); }
	void FPU_EnableExceptions(int exceptions) override { Sys_FPU_EnableExceptions(exceptions); }

	bool LockMemory(void* ptr, int bytes) override { return Sys_LockMemory(ptr, bytes); }
	bool UnlockMemory(void* ptr, int bytes) override { return Sys_UnlockMemory(ptr, bytes); }

	intptr_t DLL_Load(const char* dllName) override {
		// RTLD_NOW makes a module with an unresolved function fail here instead of at its first
		// call. Failure gives 0, which the two functions taking a handle treat as no module.
		return reinterpret_cast<intptr_t>(dlopen(dllName, RTLD_NOW | RTLD_LOCAL));
	}
	void* DLL_GetProcAddress(intptr_t dllHandle, const char* procName) override {
		// A null handle must not reach dlsym, where glibc reads it as a search of the whole
		// process.
		return dllHandle != 0 ? dlsym(reinterpret_cast<void*>(dllHandle), procName) : nullptr;
	}
	void DLL_Unload(intptr_t dllHandle) override { Sys_DLL_Unload(dllHandle); }
	void DLL_GetFileName(const char* baseName, char* dllName, int maxLength) override {
		if (maxLength > 0) {
			// "game" becomes "gamex64.so". maxLength counts the terminator, and a longer name is
			// cut to fit.
			snprintf(dllName, static_cast<size_t>(maxLength), "%sx64.so", baseName);
		}
	}

	sysEvent_t GenerateMouseButtonEvent(int button, bool down) override {
		sysEvent_t ev = {};
		ev.type = SEV_KEY;
		// Buttons count from 0, so button 2 gives key 287.
		ev.value = K_MOUSE1 + button;
		ev.value2 = down ? 1 : 0;
		return ev;
	}
	sysEvent_t GenerateMouseMoveEvent(int deltax, int deltay) override {
		sysEvent_t ev = {};
		ev.type = SEV_MOUSE;
		ev.value = deltax;
		ev.value2 = deltay;
		return ev;
	}

	void OpenURL(const char* url, bool quit) override;
	void StartProcess(const char* exeName, bool quit) override;

private:
	// Set once OpenURL has queued a quit and not cleared here; later OpenURL calls then return
	// without launching anything.
	bool exitSequence = false;
};

void kuSysLocal::DebugPrintf(const char* fmt, ...) {
	va_list argptr;
	va_start(argptr, fmt);
	Sys_DebugVPrintf(fmt, argptr);
	va_end(argptr);
}

void kuSysLocal::OpenURL(const char* url, bool quit) {
	if (exitSequence) {
		if (cvarSystem->GetCVarBool("developer")) {
			common->Printf("OpenURL: already in an exit sequence, ignoring %s\n", url);
		}
		return;
	}
	common->Printf("Open URL: %s\n", url);
	// The desktop's opener would take any scheme, a file or an option; only web pages go to it.
	if (!kuPosix::IsWebURL(url)) {
		common->Printf("OpenURL: only http and https URLs are opened\n");
		common->Error("Could not open url: '%s' ", url);
	}
	std::string reason;
	// The URL is an argument of its own, so it is not split into words as the line given to
	// StartProcess is.
	if (!kuPosix::SpawnProcess({"xdg-open", url}, reason)) {
		common->Printf("OpenURL: %s\n", reason.c_str());
		common->Error("Could not open url: '%s' ", url);
	}
	if (quit) {
		exitSequence = true;
		cmdSystem->BufferCommandText(EXEC_APPEND, "quit\n");
	}
}

void kuSysLocal::StartProcess(const char* exeName, bool quit) {
	std::vector<std::string> words;
	const size_t length = strlen(exeName);
	if (length > static_cast<size_t>(kuPosix::MAX_PROCESS_CMDLINE)) {
		common->Printf("StartProcess: command line longer than %d characters\n", kuPosix::MAX_PROCESS_CMDLINE);
		// The precision bounds the echoed text, since this branch is reached only with an overlong
		// line. A line of exactly the maximum length is accepted.
		common->Error("Could not start process: '%.*s' ", kuPosix::MAX_PROCESS_CMDLINE, exeName);
	}
	// An empty list is tested as well because the first word names the program to start.
	if (!kuPosix::SplitCommandLine(exeName, words) || words.empty()) {
		common->Printf("StartProcess: no program or an unclosed quote\n");
		common->Error("Could not start process: '%s' ", exeName);
	}
	std::string reason;
	if (!kuPosix::SpawnProcess(words, reason)) {
		common->Printf("StartProcess: %s\n", reason.c_str());
		common->Error("Could not start process: '%s' ", exeName);
	}
	if (quit) {
		cmdSystem->BufferCommandText(EXEC_APPEND, "quit\n");
	}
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

// The object is local to this file; this pointer is how the rest of the engine reaches it.
kuSys* sys = &sysLocal;

unsigned int kuPosix::GetMXCSR() {
#if defined(__x86_64__) || defined(__i386__)
	return _mm_getcsr();
#else
	return 0;
#endif
}

/*
===============================================================================
    Clocks
===============================================================================
*/

double Sys_GetClockTicks() {
	timespec ts;
	clock_gettime(CLOCK_MONOTONIC, &ts);
	// A double holds whole nanoseconds exactly up to 2^53, about 104 days on this clock; beyond
	// that readings round slightly.
	return static_cast<double>(ts.tv_sec) * 1e9 + static_cast<double>(ts.tv_nsec);
}

// Nanoseconds: the counter and its rate describe one clock.
double Sys_ClockTicksPerSecond() {
	return 1e9;
}

int Sys_Milliseconds() {
	// The first call fixes the zero point, so times count from then and not from process start.
	// Fractions are dropped: 2.7 ms later reads as 2.
	static const double base = Sys_GetClockTicks();
	return static_cast<int>((Sys_GetClockTicks() - base) / 1e6);
}

uint64_t Sys_Microseconds() {
	timespec ts;
	clock_gettime(CLOCK_MONOTONIC, &ts);
	// Not relative to the base in Sys_Milliseconds, so values of the two clocks cannot be
	// compared.
	return static_cast<uint64_t>(ts.tv_sec) * 1000000u + static_cast<uint64_t>(ts.tv_nsec) / 1000u;
}

// Negative waits count as 0. The split keeps tv_nsec below one second, as nanosleep requires: 1500
// ms becomes 1 s and 500000000 ns.
void Sys_Sleep(int msec) {
	// A wait of 0 still suspends, for the least time the kernel gives: a yield returns at once when nothing
	// else is ready, and the frame loop, which waits for its next tick in steps of 0, would keep a core busy.
	timespec pause = {msec > 0 ? msec / 1000 : 0, msec > 0 ? static_cast<long>(msec % 1000) * 1000000L : 0};
	// nanosleep stores the unslept time back into pause, so a wait broken by a signal resumes with
	// the remainder instead of starting over.
	while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {
	}
}

/*
===============================================================================
    Processor and floating-point unit
===============================================================================
*/

int Sys_GetProcessorId() {
	// -1 stands for an identification not stored yet; Sys_GetCPUId then supplies its own cached
	// answer.
	return sys_processorId != -1 ? sys_processorId : Sys_GetCPUId();
}

bool Sys_FPU_StackIsEmpty() {
	return true;
}

// The fixed answer callers expect; the x87 unit is not used by this build.
const char* Sys_FPU_GetState() {
	return "TODO Sys_FPU_GetState()";
}

void Sys_FPU_EnableExceptions(int exceptions) {}

void Sys_FPU_SetPrecision(int precision) {}

void Sys_FPU_SetRounding(int rounding) {}

// Flushes denormal results to zero, while DAZ below reads denormal operands as zero; the two are
// independent.
void Sys_FPU_SetFTZ(bool enable) {
	SetMxcsrBit(MXCSR_FTZ, enable);
}

void Sys_FPU_SetDAZ(bool enable) {
	SetMxcsrBit(MXCSR_DAZ, enable);
}

int Sys_GetCPUId() {
	static int id = -1;
	if (id != -1) {
		return id;
	}
	int flags = CPUID_GENERIC;
#if defined(__x86_64__) || defined(__i386__)
	unsigned int eax, ebx, ecx, edx;
	if (__get_cpuid(0, &eax, &ebx, &ecx, &edx)) {
		char vendor[13];
		// Leaf 0 spells the vendor in the order EBX, EDX, ECX: "Genu", "ineI", "ntel".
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
		if (edx & bit_MMX)
			flags |= CPUID_MMX;
		if (edx & bit_SSE)
			flags |= CPUID_SSE | CPUID_FTZ;
		if (edx & bit_SSE2)
			flags |= CPUID_SSE2;
		if (ecx & bit_SSE3)
			flags |= CPUID_SSE3;
		if (edx & bit_CMOV)
			flags |= CPUID_CMOV;
		// This bit says the package can hold several logical processors, not that hyper-threading
		// is in use.
		if (edx & (1u << 28))
			flags |= CPUID_HTT;
		// The FXSAVE test must come before MxcsrMask, which executes that instruction.
		if ((edx & bit_SSE2) && (edx & bit_FXSAVE) && (MxcsrMask() & MXCSR_DAZ)) {
			flags |= CPUID_DAZ;
		}
	}
#endif
	id = flags;
	return id;
}

double Sys_CPUFrequency() {
	// The highest rate the kernel's frequency driver reports, in kilohertz.
	const int khz = ReadSysInt("/sys/devices/system/cpu/cpu0/cpufreq/cpuinfo_max_freq");
	if (khz > 0) {
		return static_cast<double>(khz) * 1000.0;
	}
	// Without a driver (virtual machines) the processor's own report.
	FILE* f = fopen("/proc/cpuinfo", "r");
	if (f == nullptr) {
		return 0.0;
	}
	char line[256];
	double mhz = 0.0;
	while (fgets(line, sizeof(line), f) != nullptr) {
		// Only the first such line counts: "cpu MHz : 2400.000" gives 2.4e9. With no such line the
		// result is 0, meaning unknown.
		if (strncmp(line, "cpu MHz", 7) == 0) {
			const char* colon = strchr(line, ':');
			if (colon != nullptr) {
				mhz = atof(colon + 1);
			}
			break;
		}
	}
	fclose(f);
	return mhz * 1e6;
}

bool GetCPUInfo(cpuInfo_t& info) {
	// Cleared first, so a false return leaves every count at zero.
	info = {};
	DIR* dir = opendir("/sys/devices/system/cpu");
	if (dir == nullptr) {
		Sys_Printf("Sys_CPUCount error: %lu\n", static_cast<unsigned long>(errno));
		return false;
	}
	// Core ids are unique only within a package, hence the pairs. Two packages of 4 cores with 2
	// threads each give 16 logical processors, 8 pairs and 2 packages.
	std::set<std::pair<int, int>> cores;
	std::set<int> packages;
	int logical = 0;
	while (dirent* entry = readdir(dir)) {
		int index;
		char tail;
		// The extra %c rejects trailing text: "cpu3" converts one item, "cpu3x" two and "cpufreq"
		// none.
		if (sscanf(entry->d_name, "cpu%d%c", &index, &tail) != 1) {
			continue;
		}
		char path[512];
		snprintf(path, sizeof(path), "/sys/devices/system/cpu/%s/online", entry->d_name);
		if (ReadSysInt(path) == 0) {
			continue;  // taken offline; cpu0 has no such file and is always online
		}
		snprintf(path, sizeof(path), "/sys/devices/system/cpu/%s/topology/physical_package_id", entry->d_name);
		// An unreadable id is -1 and is still inserted, so processors without topology data share
		// one entry.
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
		return false;
	}
	int nodes = 0;
	if (DIR* nodeDir = opendir("/sys/devices/system/node")) {
		while (dirent* entry = readdir(nodeDir)) {
			int index;
			char tail;
			if (sscanf(entry->d_name, "node%d%c", &index, &tail) == 1) {
				nodes++;
			}
		}
		closedir(nodeDir);
	}
	info.logicalProcessorCount = logical;
	info.processorCoreCount = static_cast<int>(cores.size());
	info.processorPackageCount = static_cast<int>(packages.size());
	info.numaNodeCount = nodes > 0 ? nodes : 1;  // kernels without NUMA support have one node
	return true;
}

void Sys_CPUCount(int& logicalNum, int& coreNum, int& packageNum) {
	cpuInfo_t info;
	// The result is not needed: after a failure all three outputs are 0.
	GetCPUInfo(info);
	logicalNum = info.logicalProcessorCount;
	coreNum = info.processorCoreCount;
	packageNum = info.processorPackageCount;
}

/*
===============================================================================
    Modules
===============================================================================
*/

void Sys_DLL_Unload(intptr_t dllHandle) {
	if (dllHandle == 0) {
		return;
	}
	if (dlclose(reinterpret_cast<void*>(dllHandle)) != 0) {
		// dlerror clears its message when read and may return null, so it is called once and the
		// pointer kept.
		const char* reason = dlerror();
		Sys_Error("Sys_DLL_Unload: FreeLibrary failed - %s (%d)", reason != nullptr ? reason : "", errno);
	}
}
