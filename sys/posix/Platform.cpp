// Process start-up and end, the platform event queue, the single-instance lock
// and the print and error paths of the platform.

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "framework/Common.h"
#include "framework/console/CVarSystem.h"
#include "framework/console/CmdSystem.h"
#include "kulib/Heap.h"
#include "sys/GLimp.h"
#include "sys/Input.h"
#include "sys/Sys.h"
#include "sys/posix/PosixLocal.h"

// The processor bits Sys_Init chose; -1 until then.
int sys_processorId = -1;

namespace {

kuCVar sys_arch("sys_arch", "", CVAR_SYSTEM | CVAR_STATIC | CVAR_INITONLY, "");
kuCVar sys_cpustring("sys_cpustring", "detect", CVAR_SYSTEM | CVAR_STATIC | CVAR_INITONLY, "");
kuCVar win_username("win_username", "", CVAR_SYSTEM | CVAR_STATIC | CVAR_INITONLY, "windows user name");
kuCVar win_outputEditString("win_outputEditString", "1", CVAR_SYSTEM | CVAR_BOOL | CVAR_STATIC, "");
kuCVar win_allowMultipleInstances("win_allowMultipleInstances", "0", CVAR_SYSTEM | CVAR_BOOL | CVAR_STATIC,
                                  "allow multiple instances running concurrently");

const int MAX_PRINT_MSG = 4096;

/*
===============================================================================
    Event queue
===============================================================================
*/

sysEvent_t eventQue[MAX_QUED_EVENTS];
int32_t eventHead = 0;  // events ever queued
int32_t eventTail = 0;  // events ever taken
const int MASK_QUED_EVENTS = MAX_QUED_EVENTS - 1;

/*
===============================================================================
    Command line and processor description
===============================================================================
*/

std::vector<std::string> keptArguments;
std::string fullCommandLine;
char sys_cmdline[kuPosix::MAX_CMDLINE_RECORD + 1];
char processorString[256];
bool processorStringSet = false;

struct cpuWord_t {
	int bit;
	const char* word;  // accepted in sys_cpustring
	const char* text;  // in the description
};
const cpuWord_t cpuWords[] = {
    {CPUID_UNSUPPORTED, nullptr, "unsupported CPU"},
    {CPUID_GENERIC, "generic", "generic CPU"},
    {CPUID_INTEL, "intel", "Intel CPU"},
    {CPUID_AMD, "amd", "AMD CPU"},
    {CPUID_MMX, "mmx", "MMX & "},
    {CPUID_3DNOW, "3dnow", "3DNow! & "},
    {CPUID_SSE, "sse", "SSE & "},
    {CPUID_SSE2, "sse2", "SSE2 & "},
    {CPUID_SSE3, "sse3", "SSE3 & "},
    {CPUID_HTT, "htt", "HTT & "},
};

const char* TextOfBit(int bit) {
	for (const cpuWord_t& w : cpuWords) {
		if (w.bit == bit) {
			return w.text;
		}
	}
	return "";
}

std::string DescribeProcessor(int id) {
	std::string text;
	if (id & CPUID_AMD) {
		text = "AMD CPU";
	} else if (id & CPUID_INTEL) {
		text = "Intel CPU";
	} else if (id & CPUID_UNSUPPORTED) {
		text = "unsupported CPU";
	} else {
		text = "generic CPU";
	}
	text += " with ";
	for (int bit : {CPUID_MMX, CPUID_3DNOW, CPUID_SSE, CPUID_SSE2, CPUID_SSE3, CPUID_HTT}) {
		if (id & bit) {
			text += TextOfBit(bit);
		}
	}
	for (const char* tail : {" & ", " with "}) {
		const size_t n = strlen(tail);
		if (text.size() >= n && text.compare(text.size() - n, n, tail) == 0) {
			text.resize(text.size() - n);
		}
	}
	return text;
}

// The bits of the words in sys_cpustring; 0 when none is known. Words are split
// at blanks: the lexer would read "3dnow" as a number and a name, and it never matched.
int ForcedProcessorId(const char* text) {
	std::vector<std::string> words;
	kuPosix::SplitCommandLine(text, words);
	int id = 0;
	for (const std::string& word : words) {
		for (const cpuWord_t& w : cpuWords) {
			if (w.word != nullptr && kuStr::Icmp(word.c_str(), w.word) == 0) {
				id |= w.bit;
				break;
			}
		}
	}
	return id;
}

/*
===============================================================================
    Single-instance lock
===============================================================================
*/

int instanceLock = -1;

std::string InstanceLockPath() {
	// The per-user runtime folder is where locks belong; without one, beside the saves.
	const char* runtime = getenv("XDG_RUNTIME_DIR");
	std::string folder;
	if (runtime != nullptr && runtime[0] == '/') {
		folder = runtime;
	} else {
		folder = Sys_DefaultSavePath();
		for (size_t i = 1; i <= folder.size(); i++) {
			if (i == folder.size() || folder[i] == '/') {
				mkdir(folder.substr(0, i).c_str(), 0700);
			}
		}
	}
	return folder + "/VORK3.lock";
}

// Text for the printf family without its colour escapes.
void WriteStripped(FILE* f, const char* text) {
	const std::string plain = kuPosix::StripColors(text);
	fwrite(plain.data(), 1, plain.size(), f);
	fflush(f);
}

bool SameFile(int a, int b) {
	struct stat sa, sb;
	return fstat(a, &sa) == 0 && fstat(b, &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

}  // namespace

const char* Sys_GetProcessorString() {
	if (!processorStringSet) {
		kuStr::Copynz(processorString, DescribeProcessor(Sys_GetCPUId()).c_str(), sizeof(processorString));
		processorStringSet = true;
	}
	return processorString;
}

void kuPosix::ReleaseInstanceLock() {
	if (instanceLock != -1) {
		close(instanceLock);  // closing drops the lock
		instanceLock = -1;
	}
}

const std::vector<std::string>& kuPosix::KeptArguments() {
	return keptArguments;
}

/*
===============================================================================
    Events
===============================================================================
*/

void Sys_QueEvent(sysEventType_t type, int value, int value2, int dataLength, void* data, int deviceNum) {
	sysEvent_t* ev = &eventQue[eventHead & MASK_QUED_EVENTS];
	if (eventHead - eventTail >= MAX_QUED_EVENTS) {
		common->Printf("Sys_QueEvent: overflow\n");
		// the slot holds the oldest event
		Mem_Free16(ev->data);
		eventTail++;
	}
	eventHead++;
	ev->type = type;
	ev->value = value;
	ev->value2 = value2;
	ev->dataLength = dataLength;
	ev->data = data;
	ev->deviceNum = deviceNum;
}

sysEvent_t Sys_GetEvent() {
	if (eventTail < eventHead) {
		sysEvent_t ev = eventQue[eventTail & MASK_QUED_EVENTS];
		eventQue[eventTail & MASK_QUED_EVENTS].data = nullptr;  // the taker owns it now
		eventTail++;
		return ev;
	}
	sysEvent_t empty = {};
	return empty;
}

void Sys_ClearEvents() {
	// Dropped events' data would otherwise be lost.
	while (eventTail < eventHead) {
		Mem_Free16(eventQue[eventTail & MASK_QUED_EVENTS].data);
		eventQue[eventTail & MASK_QUED_EVENTS].data = nullptr;
		eventTail++;
	}
	eventHead = eventTail = 0;
}

void Sys_GenerateEvents() {
	static bool entered = false;
	if (entered) {
		return;
	}
	entered = true;
	if (const int sig = kuPosix::TakeTerminationRequest()) {
		common->Printf("%s: quitting\n", strsignal(sig));
		cmdSystem->BufferCommandText(EXEC_APPEND, "quit\n");
	}
	kuPosix::ReapChildren();
	IN_Frame();
	kuPosix::PumpWindowEvents();
	if (char* s = Sys_ConsoleInput()) {
		const int len = static_cast<int>(strlen(s)) + 1;
		char* b = static_cast<char*>(Mem_Alloc16(static_cast<uint64_t>(len), TAG_TEMP));
		memcpy(b, s, static_cast<size_t>(len));
		Sys_QueEvent(SEV_CONSOLE, 0, 0, len, b, 0);
	}
	entered = false;
}

/*
===============================================================================
    Start-up and shut-down
===============================================================================
*/

void Sys_SetCommandLine(int argc, const char* const* argv) {
	keptArguments.clear();
	for (int i = 1; i < argc; i++) {
		keptArguments.emplace_back(argv[i]);
	}
	fullCommandLine = kuPosix::JoinCommandLine(keptArguments);
	int kept = 0;
	const std::string record = kuPosix::JoinWholeWords(keptArguments, kuPosix::MAX_CMDLINE_RECORD, kept);
	kuStr::Copynz(sys_cmdline, record.c_str(), sizeof(sys_cmdline));
	if (kept < static_cast<int>(keptArguments.size())) {
		// The engine still receives the whole line; only the record stops at a whole argument.
		Sys_Printf("command line record holds %d of %d arguments (%d characters at most)\n", kept,
		           static_cast<int>(keptArguments.size()), kuPosix::MAX_CMDLINE_RECORD);
	}
}

const char* Sys_GetCommandLine() {
	return fullCommandLine.c_str();
}

void Sys_Init() {
	win_username.SetString(Sys_GetCurrentUser());

	utsname name;
	if (uname(&name) != 0) {
		Sys_Error("Couldn't get OS info");
	}
	sys_arch.SetString(va("%s %s %s", name.sysname, name.release, name.machine));

	if (kuStr::Icmp(sys_cpustring.GetString(), "detect") != 0) {
		common->Printf("forcing CPU type to ");
		int id = ForcedProcessorId(sys_cpustring.GetString());
		if (id == 0) {
			common->Printf("WARNING: unknown sys_cpustring '%s'\n", sys_cpustring.GetString());
			id = CPUID_GENERIC;
		}
		sys_processorId = id;
	} else {
		// The processor's nominal rate: the clock's own rate is a fixed nanosecond count here.
		common->Printf("%1.0f MHz ", Sys_CPUFrequency() / 1000000.0);
		sys_processorId = Sys_GetCPUId();
		sys_cpustring.SetString(DescribeProcessor(sys_processorId).c_str());
	}
	kuStr::Copynz(processorString, sys_cpustring.GetString(), sizeof(processorString));
	processorStringSet = true;

	common->Printf("%s\n", sys_cpustring.GetString());
	common->Printf("%d MB System Memory\n", Sys_GetSystemRam());
	common->Printf("%d MB Video Memory\n", Sys_GetVideoRam());
	if ((sys_processorId & CPUID_SSE2) == 0) {
		common->Error("SSE2 not supported!");
	}
	Sys_GamePad()->Init();
}

void Sys_Shutdown() {
	kuPosix::StopGamePads();
	kuPosix::StopClipboard();
}

bool Sys_AlreadyRunning() {
	if (win_allowMultipleInstances.GetBool()) {
		return false;
	}
	if (instanceLock != -1) {
		return false;  // this instance holds it
	}
	const std::string path = InstanceLockPath();
	const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
	if (fd == -1) {
		// As with a named object this user may not open: someone else's instance owns it.
		if (errno == EACCES || errno == EPERM) {
			Sys_Printf("Another instance is already running (%s cannot be opened)\n", path.c_str());
			return true;
		}
		Sys_Printf("Sys_AlreadyRunning: cannot create %s: %s\n", path.c_str(), strerror(errno));
		return false;
	}
	if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
		const int error = errno;
		close(fd);
		if (error == EWOULDBLOCK) {
			Sys_Printf("Another instance is already running (%s is locked)\n", path.c_str());
			return true;
		}
		Sys_Printf("Sys_AlreadyRunning: cannot lock %s: %s\n", path.c_str(), strerror(error));
		return false;
	}
	// Held until the process ends or relaunches.
	instanceLock = fd;
	return false;
}

void Sys_SetFatalError(const char* error) {}

/*
===============================================================================
    Printing, errors and the end of the process
===============================================================================
*/

void Sys_DebugVPrintf(const char* fmt, va_list arg) {
	char msg[MAX_PRINT_MSG];
	vsnprintf(msg, sizeof(msg), fmt, arg);
	WriteStripped(stderr, msg);
}

void Sys_DebugPrintf(const char* fmt, ...) {
	va_list argptr;
	va_start(argptr, fmt);
	Sys_DebugVPrintf(fmt, argptr);
	va_end(argptr);
}

void Sys_Printf(const char* fmt, ...) {
	char msg[MAX_PRINT_MSG];
	va_list argptr;
	va_start(argptr, fmt);
	vsnprintf(msg, sizeof(msg), fmt, argptr);
	va_end(argptr);
	// Only the main thread writes the console; the others reach the debug output.
	if (kuLib::mainThreadInitialized && !kuLib::IsMainThread()) {
		WriteStripped(stderr, msg);
		return;
	}
	if (cvarSystem->IsInitialized() && !win_outputEditString.GetBool()) {
		WriteStripped(stderr, msg);
		return;
	}
	Conbuf_AppendText(msg);
}

void Sys_Error(const char* fmt, ...) {
	char text[MAX_PRINT_MSG];
	va_list argptr;
	va_start(argptr, fmt);
	vsnprintf(text, sizeof(text), fmt, argptr);
	va_end(argptr);
	fflush(stdout);

	// One thread ends the program. An error raised while the display is handed back (this thread again) must
	// not start that again, and one from another thread waits for the end that is under way.
	static std::atomic<bool> ending{false};
	static thread_local bool endingHere = false;
	if (ending.exchange(true)) {
		WriteStripped(stderr, text);
		WriteStripped(stderr, "\n");
		fflush(stderr);
		if (endingHere) {
			_exit(1);
		}
		for (;;) {
			pause();
		}
	}
	endingHere = true;

	// The console log gets it too, unless it is the same file as standard error.
	if (!SameFile(STDOUT_FILENO, STDERR_FILENO)) {
		Conbuf_AppendText(text);
		Conbuf_AppendText("\n");
	}
	Win_SetErrorText(text);
	// The display gets its mode and gamma back; only the main thread may touch the window.
	if (kuPosix::MainWindow() != nullptr && (!kuLib::mainThreadInitialized || kuLib::IsMainThread())) {
		Sys_ShutdownInput();
		GLimp_Shutdown();
	}
	Sys_DestroyConsole();
	WriteStripped(stderr, text);
	WriteStripped(stderr, "\n");
	fflush(stdout);
	fflush(stderr);
	_exit(1);
}

void Sys_Quit() {
	if (kuPosix::MainWindow() != nullptr) {
		Sys_ShutdownInput();
		GLimp_Shutdown();
	}
	Sys_DestroyConsole();
	fflush(stdout);
	fflush(stderr);
	_exit(0);
}

/*
===============================================================================
    Relaunch
===============================================================================
*/

std::vector<std::string> kuPosix::RelaunchArguments(const char* exePath, const std::vector<std::string>& arguments) {
	std::vector<std::string> words;
	words.emplace_back(exePath);
	bool skips = false;
	for (const std::string& a : arguments) {
		words.push_back(a);
		skips = skips || a.find("com_skipIntroVideos") != std::string::npos;
	}
	if (!skips) {
		words.insert(words.end(), {"+set", "com_skipIntroVideos", "1"});
	}
	return words;
}

void Sys_ReLaunch() {
	// From the arguments as received, so that nothing is cut or re-split on the way.
	const std::vector<std::string> words = kuPosix::RelaunchArguments(Sys_EXEPath(), keptArguments);
	size_t total = 0;
	for (const std::string& w : words) {
		total += w.size() + 1;
	}
	const std::string shown = kuPosix::JoinCommandLine(words);
	if (total > static_cast<size_t>(kuPosix::MAX_RELAUNCH_CMDLINE)) {
		kuLib::Printf("Sys_ReLaunch: command line longer than %d characters\n", kuPosix::MAX_RELAUNCH_CMDLINE);
		kuLib::Error("Could not start process: '%.*s' ", 256, shown.c_str());
	}
	// The new instance must pass its own single-instance check.
	kuPosix::ReleaseInstanceLock();
	std::string reason;
	if (!kuPosix::SpawnProcess(words, reason)) {
		Sys_AlreadyRunning();  // this instance goes on, so it takes the lock back
		kuLib::Printf("Sys_ReLaunch: %s\n", reason.c_str());
		kuLib::Error("Could not start process: '%s' ", shown.c_str());
	}
	cmdSystem->AppendCommandText("quit\n");
}
