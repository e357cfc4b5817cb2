// Runs the engine and a small program built on the platform layer as real
// processes: piped console lines, the fatal error path, the single-instance
// lock and what the layer shows of the machine.

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "sys/Sys.h"
#include "sys/tests/VirtualDisplay.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestPaths.h"
#include "tests/support/WaitUntil.h"

namespace {

class HostTest : public ::testing::Test {
protected:
	std::string dir;

	void SetUp() override {
		dir = kuMakeTempFolder("vork3-host-");
		ASSERT_FALSE(dir.empty());
	}
	void TearDown() override {
		const std::string cmd = "rm -rf '" + dir + "'";
		(void)system(cmd.c_str());
	}

	// Starts the program with standard input from stdinFd (or /dev/null) and its
	// output in files named after tag.
	pid_t Start(const std::string& exe, const std::vector<std::string>& args, const std::string& tag,
	            int stdinFd = -1) {
		posix_spawn_file_actions_t actions;
		posix_spawn_file_actions_init(&actions);
		if (stdinFd >= 0) {
			posix_spawn_file_actions_adddup2(&actions, stdinFd, STDIN_FILENO);
		} else {
			posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
		}
		const std::string out = dir + "/" + tag + ".out", err = dir + "/" + tag + ".err";
		posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
		posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
		// the lock and the saves inside the test's folder
		const pid_t pid = kuSpawnProgram(exe, args, actions, kuProgramEnvironment(dir));
		posix_spawn_file_actions_destroy(&actions);
		return pid;
	}

	int Wait(pid_t pid) { return kuWaitProgram(pid); }

	std::string Out(const std::string& tag) { return kuReadWholeFile(dir + "/" + tag + ".out"); }
	std::string Err(const std::string& tag) { return kuReadWholeFile(dir + "/" + tag + ".err"); }
};

TEST_F(HostTest, PipedLinesRunAsConsoleCommandsAndQuitEndsTheEngine) {
	kuVirtualDisplay display;  // the engine opens its window
	if (!display.Start()) {
		GTEST_SKIP() << "no Xvfb";
	}
	const std::string input = dir + "/input.txt";
	// the last line has no newline: the end of the input ends it
	std::ofstream(input) << "developer 1\r\ndeveloper\n\nquit";
	const int fd = open(input.c_str(), O_RDONLY);
	ASSERT_GE(fd, 0);
	const int status = Wait(Start(kuTestEngineExe(), {}, "engine", fd));
	close(fd);
	EXPECT_EQ(status, 0);
	const std::string out = Out("engine");
	// each taken line is echoed; the unended last one is taken once the end is seen
	EXPECT_NE(out.find("]developer 1\n]developer\n]\n"), std::string::npos) << out;
	EXPECT_NE(out.find("]quit\n"), std::string::npos) << out;
	EXPECT_NE(out.find("\"developer\" is:\"1\" default:\"0\""), std::string::npos) << out;
	// colour escapes never reach the terminal
	EXPECT_EQ(out.find('^'), std::string::npos) << out;
}

// Lines typed on a terminal arrive as the terminal's line discipline ends them.
TEST_F(HostTest, LinesTypedOnATerminalRunAsConsoleCommands) {
	kuVirtualDisplay display;  // the engine opens its window
	if (!display.Start()) {
		GTEST_SKIP() << "no Xvfb";
	}
	const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
	ASSERT_GE(master, 0);
	ASSERT_EQ(grantpt(master), 0);
	ASSERT_EQ(unlockpt(master), 0);
	const int terminal = open(ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
	ASSERT_GE(terminal, 0);
	const pid_t engine = Start(kuTestEngineExe(), {}, "tty", terminal);
	close(terminal);
	ASSERT_TRUE(WaitUntil([&] { return Out("tty").find("Initialization Complete") != std::string::npos; }));
	const std::string typed = "developer 1\ndeveloper\n";
	ASSERT_EQ(write(master, typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
	EXPECT_TRUE(WaitUntil([&] { return Out("tty").find("\"developer\" is:\"1\"") != std::string::npos; }))
	    << Out("tty");
	ASSERT_EQ(write(master, "quit\n", 5), 5);
	EXPECT_EQ(Wait(engine), 0);
	close(master);
	const std::string out = Out("tty");
	EXPECT_NE(out.find("]developer 1\n"), std::string::npos) << out;
	EXPECT_NE(out.find("]quit\n"), std::string::npos) << out;
}

TEST_F(HostTest, FatalErrorExitsOneWithItsTextOnStandardError) {
	EXPECT_EQ(Wait(Start(kuTestPlatformHost(), {"error"}, "error")), 1);
	EXPECT_EQ(Err("error"), "host error 42\n");
	// the console log (standard output here, another file) gets it as well
	EXPECT_NE(Out("error").find("host error 42\n"), std::string::npos);
}

// The names in a folder, without "." and "..".
std::vector<std::string> FolderEntries(const std::string& folder) {
	std::vector<std::string> names;
	if (DIR* d = opendir(folder.c_str())) {
		while (const struct dirent* e = readdir(d)) {
			if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0) {
				names.push_back(e->d_name);
			}
		}
		closedir(d);
	}
	return names;
}

// A test process killed before its clean-up leaves its folders behind; the next test process to start removes
// them, and only those whose process is gone.
TEST_F(HostTest, TheFoldersOfAKilledTestProcessAreRemovedByTheNextOne) {
	const std::string oldTmp = getenv("TMPDIR") != nullptr ? getenv("TMPDIR") : "";
	setenv("TMPDIR", dir.c_str(), 1);
	const std::string ours = kuMakeTempFolder("live-");
	const pid_t child = fork();
	if (child == 0) {
		const std::string left = kuMakeTempFolder("left-");
		std::ofstream(left + "/inside.txt") << "left behind";
		_exit(left.empty() ? 1 : 0);  // no exit handlers, as when killed
	}
	int status = 0;
	ASSERT_EQ(waitpid(child, &status, 0), child);
	ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
	ASSERT_EQ(FolderEntries(dir).size(), 2u);

	// this program again, running no test: its start-up sweeps the folder it is given
	const int run = system(
	    ("TMPDIR='" + dir + "' /proc/" + std::to_string(getpid()) + "/exe --gtest_filter=NoSuchTest > /dev/null 2>&1")
	        .c_str());
	if (oldTmp.empty()) {
		unsetenv("TMPDIR");
	} else {
		setenv("TMPDIR", oldTmp.c_str(), 1);
	}
	EXPECT_EQ(run, 0);
	ASSERT_FALSE(ours.empty());
	EXPECT_EQ(FolderEntries(dir), std::vector<std::string>{ours.substr(dir.size() + 1)});
}

// A sanitizer report reaches a started program's error output even when the program has its standard error
// elsewhere at that moment (as the engine does while the audio library opens); the options the test runs with,
// or a run's own, still hold, and each run shows only its own reports.
TEST_F(HostTest, ASanitizerReportOfAStartedProgramFollowsItsErrorOutput) {
	// writes "race <n>" where the options' log path points (when they name one), with its own standard error gone,
	// and exits as the sanitizer does
	const std::string script =
	    "exec 2>/dev/null; echo \"$TSAN_OPTIONS\"; case $TSAN_OPTIONS in *log_path=/*) "
	    "p=${TSAN_OPTIONS##*log_path=}; p=${p%% *}; echo race $1 >\"$p.$$\";; esac; echo lost >&2; exit 66";
	struct Case {
		std::vector<std::string> env;
		const char* options;
	} cases[] = {{{}, "halt_on_error=1"}, {{"TSAN_OPTIONS=report_thread_leaks=0"}, "report_thread_leaks=0"}};
	const char* before = getenv("TSAN_OPTIONS");
	const std::string kept = before != nullptr ? before : "";
	setenv("TSAN_OPTIONS", "halt_on_error=1", 1);
	for (const Case& c : cases) {
		for (const char* n : {"1", "2"}) {
			const kuProgramRun run = kuRunProgram(dir, "/bin/sh", {"-c", script, "sh", n}, "/dev/null", c.env);
			EXPECT_EQ(run.status, 66);
			EXPECT_EQ(run.out.find(c.options), 0u) << run.out;
			EXPECT_NE(run.err.find(std::string("race ") + n + "\n"), std::string::npos) << run.err;
			EXPECT_EQ(run.err.find(std::string("race ") + (n[0] == '1' ? "2" : "1")), std::string::npos) << run.err;
			EXPECT_EQ(run.err.find("lost"), std::string::npos) << run.err;
		}
	}
	if (before != nullptr) {
		setenv("TSAN_OPTIONS", kept.c_str(), 1);
	} else {
		unsetenv("TSAN_OPTIONS");
	}
}

TEST_F(HostTest, ShowsPathsTimesListingsAndProcessorFacts) {
	const std::string listed = dir + "/listed";
	mkdir(listed.c_str(), 0700);
	mkdir((listed + "/sub").c_str(), 0700);
	std::ofstream(listed + "/a.txt") << "a";
	const int status = Wait(Start(kuTestPlatformHost(), {listed}, "show"));
	EXPECT_EQ(status, 0);
	const std::string out = Out("show");
	const char* expected[] = {
	    "lock: held\n",
	    "exe: ",
	    "save: ",
	    "now: ",
	    "uptime: 0:00:0",
	    "processor: ",
	    "MB System Memory\n",
	    "64 MB Video Memory\n",
	    "processors: ",
	    "nodes\n",
	};
	for (const char* e : expected) {
		EXPECT_NE(out.find(e), std::string::npos) << e << "\n" << out;
	}
	EXPECT_NE(out.find("exe: " + std::string(kuTestPlatformHost()) + "\n"), std::string::npos) << out;
	EXPECT_NE(out.find("save: " + dir + "/data/vork3\n"), std::string::npos) << out;
	EXPECT_NE(out.find("list " + listed + " \"/\": 3\n  .\n  ..\n  sub\n"), std::string::npos) << out;
	EXPECT_NE(out.find("list " + listed + " \"\": 1\n  a.txt\n"), std::string::npos) << out;
	EXPECT_EQ(Err("show"), "");
}

TEST_F(HostTest, ASecondInstanceIsRefusedWhileTheFirstHoldsTheLock) {
	int pipeFds[2];
	ASSERT_EQ(pipe2(pipeFds, O_CLOEXEC), 0);  // no child may keep the write end
	const pid_t holder = Start(kuTestPlatformHost(), {"hold"}, "holder", pipeFds[0]);
	close(pipeFds[0]);
	ASSERT_TRUE(WaitUntil([&] { return Out("holder").find("lock: held") != std::string::npos; }));

	EXPECT_EQ(Wait(Start(kuTestPlatformHost(), {}, "second")), 0);
	const std::string second = Out("second");
	EXPECT_NE(second.find("Another instance is already running (" + dir + "/VORK3.lock is locked)\n"),
	          std::string::npos)
	    << second;
	EXPECT_EQ(second.find("lock: held"), std::string::npos) << second;

	// once the holder is gone the lock is free again
	close(pipeFds[1]);
	EXPECT_EQ(Wait(holder), 0);
	EXPECT_EQ(Wait(Start(kuTestPlatformHost(), {}, "third")), 0);
	EXPECT_NE(Out("third").find("lock: held"), std::string::npos);
}

TEST_F(HostTest, MultipleInstancesRunWhenAllowed) {
	int pipeFds[2];
	ASSERT_EQ(pipe2(pipeFds, O_CLOEXEC), 0);  // no child may keep the write end
	const pid_t holder = Start(kuTestPlatformHost(), {"hold"}, "holder", pipeFds[0]);
	close(pipeFds[0]);
	ASSERT_TRUE(WaitUntil([&] { return Out("holder").find("lock: held") != std::string::npos; }));
	EXPECT_EQ(Wait(Start(kuTestPlatformHost(), {"+set", "win_allowMultipleInstances", "1"}, "second")), 0);
	close(pipeFds[1]);
	EXPECT_EQ(Wait(holder), 0);
}

// The window as a real process opens it: compatibility context of the asked format, swaps,
// borderless and back, and a clean end through the window's close event.
TEST_F(HostTest, TheWindowOpensSwapsChangesKindAndClosesCleanly) {
	kuVirtualDisplay display;
	if (!display.Start()) {
		GTEST_SKIP() << "no Xvfb";
	}
	EXPECT_EQ(Wait(Start(kuTestPlatformHost(), {"window"}, "window")), 0) << Err("window");
	const std::string out = Out("window");
	for (const char* line : {"created OpenGL 3.2 context\n", "profile: 1, colour 32, depth 24, stencil 8\n",
	                         "borderless: ok\n", "windowed: ok\n", "close: quit\n", "...destroying window\n"}) {
		EXPECT_NE(out.find(line), std::string::npos) << line << out;
	}
	EXPECT_NE(out.find("Compatibility Profile"), std::string::npos) << out;
}

}  // namespace
