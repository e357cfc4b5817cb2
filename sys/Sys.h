#ifndef SYS_SYS_H
#define SYS_SYS_H

// The platform layer: process start and end, the platform event queue,
// clocks, paths, folder listing, the clipboard, processes, languages,
// processor facts and the terminal that stands in for the system console.
// Services on the object are reached through `sys`; the rest are plain calls.
// Main thread unless a declaration says otherwise.

#include <cstdint>
#include <cstdio>

#include "kulib/Lib.h"
#include "kulib/Str.h"
#include "kulib/containers/List.h"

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

/*
===============================================================================
    Platform events
===============================================================================
*/

enum sysEventType_t {
	SEV_NONE = 0,            // the queue is empty
	SEV_KEY = 1,             // key number / 1 pressed, 0 released
	SEV_CHAR = 2,            // character code / 0
	SEV_MOUSE = 3,           // relative x / relative y
	SEV_MOUSE_ABSOLUTE = 4,  // cursor x / cursor y in window pixels
	SEV_MOUSE_LEAVE = 5,     // the cursor left the window
	SEV_JOYSTICK = 6,        // axis number / axis position
	SEV_CONSOLE = 7          // data holds typed lines and their zero; dataLength counts the zero
};

// Whoever takes an event off the queue owns its data block and frees it with Mem_Free16.
struct sysEvent_t {
	sysEventType_t type;
	int32_t value;
	int32_t value2;
	int32_t dataLength;  // 0 without data
	void* data;          // a Mem_Alloc16 block, or null
	int32_t deviceNum;   // 0 for keyboard, mouse and window; the controller for game pads
};

const int MAX_QUED_EVENTS = 256;

// Queues one event and takes ownership of data. A full queue drops its oldest
// event (freeing its data) with "Sys_QueEvent: overflow".
void Sys_QueEvent(sysEventType_t type, int value, int value2, int dataLength, void* data, int deviceNum);
// The oldest pending event, or the empty event (every field zero).
sysEvent_t Sys_GetEvent();
// Drops every pending event, freeing their data.
void Sys_ClearEvents();
// Gathers this frame's platform events: typed console lines become one SEV_CONSOLE
// event. A call made while one is running does nothing.
void Sys_GenerateEvents();

/*
===============================================================================
    Process
===============================================================================
*/

// Keeps the program's arguments (without the program name) for the relaunch, and
// the record of the command line: at most 1023 characters, holding only whole
// arguments; a cut is reported. The text handed to the engine is the whole line.
void Sys_SetCommandLine(int argc, const char* const* argv);
// The whole command line: the arguments joined by blanks, quoted when they hold blanks.
const char* Sys_GetCommandLine();

// Platform start-up, after the console variables are registered: user name,
// system name, processor description and memory figures. No SSE2 is an error.
void Sys_Init();
void Sys_Shutdown();
// True when another instance holds the single-instance lock; then says so.
// Always false when win_allowMultipleInstances is set.
bool Sys_AlreadyRunning();
// Nothing to keep on this platform.
void Sys_SetFatalError(const char* error);

// Writes to standard output (the system console), without colour escapes, at
// most 4095 characters. Other threads' prints, once the library runs, go to
// standard error only. Any thread.
void Sys_Printf(const char* fmt, ...) KU_PRINTF(1, 2);
// Standard error only. Any thread.
void Sys_DebugPrintf(const char* fmt, ...) KU_PRINTF(1, 2);
void Sys_DebugVPrintf(const char* fmt, va_list arg);
// Shows the text (at most 4095 characters) on standard error and in the system
// console, and ends the process with exit status 1. Any thread.
[[noreturn]] void Sys_Error(const char* fmt, ...) KU_PRINTF(1, 2);
// Ends the process with exit status 0.
[[noreturn]] void Sys_Quit();

// Starts the program again with the same arguments and " +set com_skipIntroVideos 1"
// unless they set it; this instance then quits through the command buffer.
void Sys_ReLaunch();

/*
===============================================================================
    Time
===============================================================================
*/

// Milliseconds since the first call. Any thread.
int Sys_Milliseconds();
// Microseconds of the monotonic clock. Any thread.
uint64_t Sys_Microseconds();
// Suspends the calling thread; 0 suspends it for the least time the kernel gives. Any thread.
void Sys_Sleep(int msec);
// Local time, "03/07/2014 09:05pm" when sys_lang is english, else "07/03/2014 21:05".
// Static buffer.
const char* Sys_TimeStampToStr(int64_t timeStamp);
// "%d:%02d:%02d", with days and weeks in front once they are reached. Static buffer.
const char* Sys_SecToStr(int sec);

/*
===============================================================================
    Memory and processor
===============================================================================
*/

// Physical memory in megabytes, rounded to a multiple of 16.
int Sys_GetSystemRam();
// A fixed answer: 64.
int Sys_GetVideoRam();
// The kernel keeps no working-set bounds for a process; nothing to set.
void Sys_SetPhysicalWorkMemory(int minBytes, int maxBytes);
bool Sys_LockMemory(void* ptr, int bytes);
bool Sys_UnlockMemory(void* ptr, int bytes);

// Counts from the kernel's processor topology; all 0 when it cannot be read. Any thread.
void Sys_CPUCount(int& logicalNum, int& coreNum, int& packageNum);

struct cpuInfo_t {
	int processorPackageCount;
	int processorCoreCount;
	int logicalProcessorCount;
	int numaNodeCount;
};
// False, with the counts 0, when the topology cannot be read.
bool GetCPUInfo(cpuInfo_t& info);

// The processor's own feature bits, detected once. Any thread.
int Sys_GetCPUId();
// The monotonic clock in its own ticks, and its rate. Any thread.
double Sys_GetClockTicks();
double Sys_ClockTicksPerSecond();
// What kuSys answers.
int Sys_GetProcessorId();
const char* Sys_GetProcessorString();

// The SSE unit's modes of the calling thread; the x87 ones are not used here.
bool Sys_FPU_StackIsEmpty();
const char* Sys_FPU_GetState();
void Sys_FPU_EnableExceptions(int exceptions);
void Sys_FPU_SetPrecision(int precision);
void Sys_FPU_SetRounding(int rounding);
void Sys_FPU_SetFTZ(bool enable);
void Sys_FPU_SetDAZ(bool enable);
// The processor's nominal frequency in hertz; 0 when the kernel does not report it.
double Sys_CPUFrequency();

/*
===============================================================================
    Paths, files and folders
===============================================================================
*/

// Static buffers, overwritten by the next call of the same function.
const char* Sys_EXEPath();
// The working folder.
const char* Sys_DefaultBasePath();
// $XDG_DATA_HOME/vork3, else ~/.local/share/vork3.
const char* Sys_DefaultSavePath();

// 1 folder, 0 something else, -1 missing.
int Sys_IsFolder(const char* path);
// True when the path is missing or its owner may write it.
bool Sys_IsFileWritable(const char* path);
// One folder; its parent must exist; an existing folder stays.
void Sys_Mkdir(const char* path);
// Empty folders only; true when removed.
bool Sys_Rmdir(const char* path);
// Makes what was written to the file or folder durable before returning (a folder: its entries, so that a rename in
// it survives a crash); false when the system could not.
bool Sys_SyncPath(const char* path);
// Last write of an open file in seconds since 1970 (UTC); 0 when it cannot be read.
int64_t Sys_FileTimeStamp(FILE* fp);
// Releases a module from DLL_Load; null does nothing; a refusal is fatal.
void Sys_DLL_Unload(intptr_t dllHandle);
// Lists the names in the folder ending with the extension (without case); "/" lists
// only folders (with "." and ".."), anything else only what is not a folder. The
// number of names, or -1 (and an empty list) when the folder cannot be read.
int Sys_ListFiles(const char* directory, const char* extension, kuList<kuStr>& list);

/*
===============================================================================
    Clipboard, user and language
===============================================================================
*/

// The clipboard's text up to the first line break or backspace after other text, in
// a Mem_Alloc16 block the caller frees with Mem_Free16; null without text.
char* Sys_GetClipboardData();
void Sys_SetClipboardData(const char* string);

// The log-on name, or "player". Static buffer.
const char* Sys_GetCurrentUser();

int Sys_NumLangs();
// The language name at the index; "" outside 0..Sys_NumLangs() - 1.
const char* Sys_Lang(int idx);
// The language to use, also stored in sys_lang: the one sys_lang names when it is
// not english; else, among the languages that have files, the user's locale's,
// then english, japanese, french, german, italian, spanish, then the first.
const char* Sys_DefaultLanguage();
void Sys_SetLanguageFromSystem();

/*
===============================================================================
    System console (the terminal)
===============================================================================
*/

// Starts reading typed lines from standard input.
void Sys_CreateConsole();
// Stops reading.
void Sys_DestroyConsole();
// visLevel 0 hidden, 1 shown, 2 minimised; anything else is fatal. The terminal
// is always there, so only the quit flag is kept.
void Sys_ShowConsole(int visLevel, bool quitOnClose);
// The lines typed since the last call, each ended by a newline, in a buffer kept
// until the next call; null when none. Each taken line is echoed as "]line".
char* Sys_ConsoleInput();
// Writes the text to the console log (standard output) without colour escapes.
void Conbuf_AppendText(const char* msg);
// Keeps a fatal error's text (79 characters) and closes the input line.
void Win_SetErrorText(const char* text);

/*
===============================================================================
    The services object
===============================================================================
*/

// The clock and processor operations are what every implementation must give;
// the rest have neutral answers, so that a stand-in in a test scripts only what it needs.
class kuSys {
public:
	virtual ~kuSys() {}

	virtual void DebugPrintf(const char* fmt, ...) KU_PRINTF(2, 3) {}
	virtual void DebugVPrintf(const char* fmt, va_list arg) {}

	// A monotonic clock and its fixed rate. Any thread.
	virtual double GetClockTicks() = 0;
	virtual double ClockTicksPerSecond() = 0;
	// The bits Sys_Init chose (detected or forced by sys_cpustring); detected until then.
	virtual int GetProcessorId() = 0;
	virtual const char* GetProcessorString() = 0;
	virtual const char* FPU_GetState() { return ""; }
	virtual bool FPU_StackIsEmpty() { return true; }
	// Flush-to-zero and denormals-are-zero of the calling thread's SSE unit.
	virtual void FPU_SetFTZ(bool enable) = 0;
	virtual void FPU_SetDAZ(bool enable) = 0;
	virtual void FPU_EnableExceptions(int exceptions) {}

	virtual bool LockMemory(void* ptr, int bytes) { return false; }
	virtual bool UnlockMemory(void* ptr, int bytes) { return false; }

	// Null on failure.
	virtual intptr_t DLL_Load(const char* dllName) { return 0; }
	virtual void* DLL_GetProcAddress(intptr_t dllHandle, const char* procName) { return nullptr; }
	virtual void DLL_Unload(intptr_t dllHandle) {}
	// "<baseName>x64.so", cut to the buffer.
	virtual void DLL_GetFileName(const char* baseName, char* dllName, int maxLength) {}

	// Made, not queued.
	virtual sysEvent_t GenerateMouseButtonEvent(int button, bool down) { return sysEvent_t{}; }
	virtual sysEvent_t GenerateMouseMoveEvent(int deltax, int deltay) { return sysEvent_t{}; }

	// Opens an http or https URL in the user's browser; with quit, the engine then quits.
	virtual void OpenURL(const char* url, bool quit) {}
	// Starts a program: the first word names it, the rest are its arguments (double
	// quotes group words). At most 259 characters. Never through a shell.
	virtual void StartProcess(const char* exeName, bool quit) {}
};

extern kuSys* sys;

#endif
