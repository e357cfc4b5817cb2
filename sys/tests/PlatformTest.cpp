// The event queue, platform start-up with its processor description, the
// floating-point control bits and the single-instance lock inside one process.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xmmintrin.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>

#include "framework/console/CVarSystem.h"
#include "kulib/Heap.h"
#include "kulib/math/Simd.h"
#include "sys/Sys.h"
#include "sys/posix/PosixLocal.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestCommon.h"

namespace {

/*
===============================================================================
    Event queue
===============================================================================
*/

void* Block(int tag) {
	// The data has to come from Mem_Alloc16, because whoever takes the event releases it with
	// Mem_Free16.
	int* b = static_cast<int*>(Mem_Alloc16(sizeof(int), TAG_TEMP));
	*b = tag;
	return b;
}

TEST(SysEvents, AnEmptyQueueGivesTheEmptyEvent) {
	// The queue is shared by the whole process, so each test first drops what an earlier one may
	// have left.
	Sys_ClearEvents();
	const sysEvent_t ev = Sys_GetEvent();
	EXPECT_EQ(ev.type, SEV_NONE);
	EXPECT_EQ(ev.value, 0);
	EXPECT_EQ(ev.value2, 0);
	EXPECT_EQ(ev.dataLength, 0);
	EXPECT_EQ(ev.data, nullptr);
	EXPECT_EQ(ev.deviceNum, 0);
}

TEST(SysEvents, EventsComeOutInOrderWithTheirFields) {
	Sys_ClearEvents();
	Sys_QueEvent(SEV_KEY, 27, 1, 0, nullptr, 0);
	// A negative value2 and a device number other than zero show that sign and device survive the
	// queue.
	Sys_QueEvent(SEV_JOYSTICK, 3, -32768, 0, nullptr, 2);
	Sys_QueEvent(SEV_CHAR, 'a', 0, 4, Block(7), 0);
	sysEvent_t ev = Sys_GetEvent();
	EXPECT_EQ(ev.type, SEV_KEY);
	EXPECT_EQ(ev.value, 27);
	EXPECT_EQ(ev.value2, 1);
	ev = Sys_GetEvent();
	EXPECT_EQ(ev.type, SEV_JOYSTICK);
	EXPECT_EQ(ev.value2, -32768);
	EXPECT_EQ(ev.deviceNum, 2);
	ev = Sys_GetEvent();
	EXPECT_EQ(ev.type, SEV_CHAR);
	ASSERT_NE(ev.data, nullptr);
	EXPECT_EQ(*static_cast<int*>(ev.data), 7);
	Mem_Free16(ev.data);  // the taker owns it
	EXPECT_EQ(Sys_GetEvent().type, SEV_NONE);
}

TEST(SysEvents, AFullQueueDropsItsOldestEventAndFreesItsData) {
	Sys_ClearEvents();
	testCommon.Clear();
	// Values 0 to MAX_QUED_EVENTS are one more than the queue holds, so queuing the last one
	// pushes out value 0 and prints the overflow line once. Each block carries its event's number,
	// which would reveal data handed out with the wrong event.
	for (int i = 0; i < MAX_QUED_EVENTS + 1; i++) {
		Sys_QueEvent(SEV_KEY, i, 1, 4, Block(i), 0);
	}
	EXPECT_EQ(testCommon.prints, "Sys_QueEvent: overflow\n");
	// the first is gone (the leak checker sees its block freed); the last 256 remain
	for (int i = 1; i <= MAX_QUED_EVENTS; i++) {
		const sysEvent_t ev = Sys_GetEvent();
		ASSERT_EQ(ev.value, i);
		EXPECT_EQ(*static_cast<int*>(ev.data), i);
		Mem_Free16(ev.data);
	}
	EXPECT_EQ(Sys_GetEvent().type, SEV_NONE);
}

TEST(SysEvents, ClearingDropsPendingEventsAndTheirData) {
	Sys_ClearEvents();
	for (int i = 0; i < 10; i++) {
		// None of these events is taken, so their blocks still belong to the queue and clearing
		// has to free them.
		Sys_QueEvent(SEV_CONSOLE, 0, 0, 4, Block(i), 0);
	}
	Sys_ClearEvents();
	EXPECT_EQ(Sys_GetEvent().type, SEV_NONE);
	// and the ring works from its start again
	Sys_QueEvent(SEV_MOUSE, 5, -5, 0, nullptr, 0);
	EXPECT_EQ(Sys_GetEvent().value, 5);
}

TEST(SysEvents, MouseEventsAreMadeNotQueued) {
	Sys_ClearEvents();
	const sysEvent_t button = sys->GenerateMouseButtonEvent(2, true);
	EXPECT_EQ(button.type, SEV_KEY);
	EXPECT_EQ(button.value, 287);
	EXPECT_EQ(button.value2, 1);
	const sysEvent_t move = sys->GenerateMouseMoveEvent(-3, 4);
	EXPECT_EQ(move.type, SEV_MOUSE);
	EXPECT_EQ(move.value, -3);
	EXPECT_EQ(move.value2, 4);
	EXPECT_EQ(Sys_GetEvent().type, SEV_NONE);
}

/*
===============================================================================
    Start-up and the processor description
===============================================================================
*/

class SysInit : public ::testing::Test {
protected:
	// Resetting the cvar alone would leave a forced processor id in place; only another Sys_Init
	// reads the word again. The last Clear removes what that start-up printed.
	void TearDown() override {
		// back to the detected processor for every later test
		cvarSystem->SetCVarString("sys_cpustring", "detect");
		testCommon.Clear();
		Sys_Init();
		testCommon.Clear();
	}
};

TEST_F(SysInit, ForcedProcessorWordsGiveTheirBitsAndKeepTheText) {
	const struct {
		const char* words;
		int bits;
		bool warned;
	} cases[] = {
	    {"sse sse2 amd", CPUID_SSE | CPUID_SSE2 | CPUID_AMD, false},
	    {"SSE2 Intel mmx htt", CPUID_SSE2 | CPUID_INTEL | CPUID_MMX | CPUID_HTT, false},
	    {"generic sse2 turbo", CPUID_GENERIC | CPUID_SSE2, false},  // unknown words are ignored
	    {"3dnow sse2", CPUID_3DNOW | CPUID_SSE2, false},
	    {"quantum", CPUID_GENERIC, true},
	};
	// Words match in any letter case, and a word that is not known is skipped as long as another
	// one is. With "quantum" nothing is left, so the id falls back to CPUID_GENERIC and a warning
	// is printed.
	for (const auto& c : cases) {
		cvarSystem->SetCVarString("sys_cpustring", c.words);
		testCommon.Clear();
		// Start-up throws when the forced words lack SSE2, but the id and the text are already
		// stored by then, so the checks below hold on both paths. "quantum" is the case that takes
		// the throwing path.
		if (c.bits & CPUID_SSE2) {
			Sys_Init();
		} else {
			EXPECT_THROW(Sys_Init(), kuException);
		}
		EXPECT_EQ(sys->GetProcessorId(), c.bits) << c.words;
		EXPECT_STREQ(sys->GetProcessorString(), c.words);
		// rfind with position 0 can match only at the very start, so this is a prefix test.
		EXPECT_EQ(testCommon.prints.rfind("forcing CPU type to ", 0), 0u) << testCommon.prints;
		EXPECT_EQ(testCommon.prints.find("WARNING: unknown sys_cpustring 'quantum'\n") != std::string::npos, c.warned)
		    << testCommon.prints;
	}
}

TEST_F(SysInit, WithoutSSE2TheStartUpReportsAnError) {
	cvarSystem->SetCVarString("sys_cpustring", "sse mmx");
	testCommon.Clear();
	EXPECT_THROW(Sys_Init(), kuException);
	ASSERT_EQ(testCommon.errors.size(), 1u);
	EXPECT_EQ(testCommon.errors[0], "SSE2 not supported!");
}

TEST_F(SysInit, DetectionDescribesTheProcessorAndTheMemory) {
	cvarSystem->SetCVarString("sys_cpustring", "detect");
	testCommon.Clear();
	Sys_Init();
	const std::string text = sys->GetProcessorString();
	const int id = sys->GetProcessorId();
	EXPECT_EQ(id, Sys_GetCPUId());
	// The maker is chosen in this order: AMD, then Intel, then generic when neither bit is set.
	const char* maker = (id & CPUID_AMD)     ? "AMD CPU with "
	                    : (id & CPUID_INTEL) ? "Intel CPU with "
	                                         : "generic CPU with ";
	EXPECT_EQ(text.rfind(maker, 0), 0u) << text;
	EXPECT_NE(text.find("SSE & SSE2"), std::string::npos) << text;
	// The feature list is joined with "& ", and the last feature must not leave a joiner at the
	// end of the text.
	EXPECT_NE(text.substr(text.size() - 2), "& ");
	// Detection replaces the word "detect" in the cvar with the description, so a test that wants
	// detection has to set the word again first.
	EXPECT_STREQ(cvarSystem->GetCVarString("sys_cpustring"), text.c_str());
	EXPECT_NE(testCommon.prints.find(" MHz " + text + "\n"), std::string::npos) << testCommon.prints;
	EXPECT_NE(testCommon.prints.find(std::to_string(Sys_GetSystemRam()) + " MB System Memory\n"), std::string::npos);
	EXPECT_NE(testCommon.prints.find("64 MB Video Memory\n"), std::string::npos);
	// The memory size is reported in steps of 16 MB.
	EXPECT_EQ(Sys_GetSystemRam() % 16, 0);
	EXPECT_GT(Sys_GetSystemRam(), 0);
	EXPECT_STRNE(cvarSystem->GetCVarString("win_username"), "");
	EXPECT_EQ(std::string(cvarSystem->GetCVarString("sys_arch")).rfind("Linux ", 0), 0u);
}

/*
===============================================================================
    Floating-point control
===============================================================================
*/

const unsigned int FTZ_BIT = 0x8000, DAZ_BIT = 0x40;

// Keeps the thread's MXCSR as it was for the tests that follow.
class SysFpu : public ::testing::Test {
protected:
	// MXCSR belongs to the thread, and a changed bit would alter float results in later tests.
	// TearDown puts it back even when an assertion ends the test early.
	unsigned int saved = 0;
	void SetUp() override { saved = _mm_getcsr(); }
	void TearDown() override { _mm_setcsr(saved); }
};

TEST_F(SysFpu, FlushToZeroAndDenormalsAreZeroChangeResults) {
	// volatile makes the multiplications happen at run time under the current control bits; a
	// product folded by the compiler would ignore them. Here 1e-30 * 1e-10 is 1e-40, below the
	// smallest normal float of about 1.2e-38.
	volatile float tiny = 1e-30f, small = 1e-10f;  // their product is denormal
	// This pair is the reverse case: 1e-40 * 1e30 is about 1e-10, a normal result from a denormal
	// input. The two products therefore tell the two modes apart.
	volatile float denormal = 1e-40f, huge = 1e30f;
	sys->FPU_SetFTZ(false);
	sys->FPU_SetDAZ(false);
	// Both bits have to be clear first, or the nonzero products below would prove nothing about
	// the default behaviour.
	EXPECT_EQ(kuPosix::GetMXCSR() & (FTZ_BIT | DAZ_BIT), 0u);
	EXPECT_GT(tiny * small, 0.0f);
	EXPECT_GT(denormal * huge, 0.0f);

	sys->FPU_SetFTZ(true);
	EXPECT_EQ(kuPosix::GetMXCSR() & FTZ_BIT, FTZ_BIT);
	EXPECT_EQ(tiny * small, 0.0f);     // a denormal result is flushed
	EXPECT_GT(denormal * huge, 0.0f);  // a denormal input still counts

	// Not every processor with SSE2 has this mode, so this half runs only where the processor id
	// reports it.
	if (sys->GetProcessorId() & CPUID_DAZ) {
		sys->FPU_SetDAZ(true);
		EXPECT_EQ(kuPosix::GetMXCSR() & DAZ_BIT, DAZ_BIT);
		EXPECT_EQ(denormal * huge, 0.0f);
	}
	sys->FPU_SetFTZ(false);
	sys->FPU_SetDAZ(false);
	EXPECT_EQ(kuPosix::GetMXCSR() & (FTZ_BIT | DAZ_BIT), 0u);
	EXPECT_GT(tiny * small, 0.0f);
}

// The start-up says it enabled a mode only when the bit is set afterwards.
TEST_F(SysFpu, TheSimdStartUpReportsOnlyModesItSet) {
	// With both bits cleared beforehand, a bit found set later was set by InitProcessor and not
	// inherited from an earlier start-up.
	_mm_setcsr(saved & ~(FTZ_BIT | DAZ_BIT));
	testCommon.Clear();
	kuSIMD::InitProcessor("test", false);
	const bool saidFTZ = testCommon.prints.find("enabled Flush-To-Zero mode\n") != std::string::npos;
	const bool saidDAZ = testCommon.prints.find("enabled Denormals-Are-Zero mode\n") != std::string::npos;
	EXPECT_EQ(saidFTZ, (kuPosix::GetMXCSR() & FTZ_BIT) != 0);
	EXPECT_EQ(saidDAZ, (kuPosix::GetMXCSR() & DAZ_BIT) != 0);
#if defined(__x86_64__)
	EXPECT_TRUE(saidFTZ);  // every x86-64 processor has it
#endif
}

/*
===============================================================================
    Single-instance lock and assertions
===============================================================================
*/

TEST(SysInstance, TheLockIsReleasedForARelaunchAndSkippedWhenAllowed) {
	const std::string dir = kuMakeTempFolder("vork3-lock-");
	ASSERT_FALSE(dir.empty());
	const char* oldRuntime = getenv("XDG_RUNTIME_DIR");
	const std::string saved = oldRuntime != nullptr ? oldRuntime : "";
	// The lock file is made in this folder, so the test does not meet the lock of an engine
	// running on the same machine. The variable is changed for the whole process and has to be put
	// back below.
	setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
	const std::string lock = dir + "/VORK3.lock";

	cvarSystem->SetCVarBool("win_allowMultipleInstances", true);
	EXPECT_FALSE(Sys_AlreadyRunning());
	EXPECT_NE(access(lock.c_str(), F_OK), 0);  // no lock was even made
	cvarSystem->SetCVarBool("win_allowMultipleInstances", false);

	EXPECT_FALSE(Sys_AlreadyRunning());
	EXPECT_EQ(access(lock.c_str(), F_OK), 0);
	// Asking again must not make the process refuse itself, although the lock file now exists and
	// is locked.
	EXPECT_FALSE(Sys_AlreadyRunning());  // this instance holds it

	// Another process sees it held until this one lets go for a relaunch.
	auto otherSees = [] {
		// A real second process is needed here, since the holder itself gets false as an answer.
		const pid_t pid = fork();
		if (pid == 0) {
			// While the child kept this copy it would count as the holder too, and
			// Sys_AlreadyRunning would answer false.
			kuPosix::ReleaseInstanceLock();  // the copy of the descriptor fork gave it
			// Keeps the refusal message of the child out of the test's own output.
			testing::internal::CaptureStdout();
			// The answer travels as the exit code. _exit leaves at once, so the child neither runs
			// the remaining tests nor the exit handlers it shares with its parent.
			_exit(Sys_AlreadyRunning() ? 1 : 0);
		}
		int status = 0;
		waitpid(pid, &status, 0);
		// Only a normal exit with code 1 means that the child found the lock held.
		return WIFEXITED(status) && WEXITSTATUS(status) == 1;
	};
	EXPECT_TRUE(otherSees());
	kuPosix::ReleaseInstanceLock();
	EXPECT_FALSE(otherSees());

	if (oldRuntime != nullptr) {
		setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
	} else {
		unsetenv("XDG_RUNTIME_DIR");
	}
	// The lock file remains after its release and has to go first, since rmdir removes only an
	// empty folder.
	unlink(lock.c_str());
	rmdir(dir.c_str());
}

TEST(SysAssert, OutsideADebuggerAnAssertionOnlyWarnsUnlessAskedToStop) {
	testCommon.Clear();
	kuExpectAssert expect("x");
	// The call returns true after the warning, and the process goes on.
	EXPECT_TRUE(AssertFailed("sys/tests/PlatformTest.cpp", 1, "x"));
	ASSERT_EQ(testCommon.warnings.size(), 1u);
	EXPECT_EQ(testCommon.warnings[0], "ASSERTION FAILED! sys/tests/PlatformTest.cpp(1): 'x'");
	// The block runs in a child process, so neither the SIGTRAP nor the changed cvar reaches the
	// tests that follow.
	EXPECT_EXIT(
	    {
		    cvarSystem->SetCVarBool("com_assertOutOfDebugger", true);
		    AssertFailed("sys/tests/PlatformTest.cpp", 2, "y");
	    },
	    testing::KilledBySignal(SIGTRAP), "");
}

}  // namespace
