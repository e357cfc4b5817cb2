#pragma once
// An engine process of a test, driven through its console input, everything it prints gathered from a pipe.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "sys/tests/VirtualDisplay.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestPaths.h"

// One engine with a pipe into its console and everything it prints gathered from a pipe.
class EngineProcess {
public:
	EngineProcess() = default;
	EngineProcess(const EngineProcess&) = delete;
	EngineProcess& operator=(const EngineProcess&) = delete;
	~EngineProcess() {
		while (!Quit(std::chrono::steady_clock::now())) {
		}
	}

	void Start(const std::string& dir, const std::vector<std::string>& args) {
		int in[2], out[2];
		ASSERT_EQ(pipe2(in, O_CLOEXEC), 0);
		ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
		posix_spawn_file_actions_t actions;
		posix_spawn_file_actions_init(&actions);
		posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
		posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
		posix_spawn_file_actions_adddup2(&actions, out[1], STDERR_FILENO);
		pid = kuSpawnProgram(kuTestEngineExe(), kuUndrawnEngineArgs(args), actions, kuProgramEnvironment(dir));
		posix_spawn_file_actions_destroy(&actions);
		close(in[0]);
		close(out[1]);
		input = in[1];
		output = out[0];
		fcntl(output, F_SETFL, O_NONBLOCK);
	}

	void Send(const std::string& line) {
		const std::string text = line + "\n";
		ASSERT_EQ(write(input, text.data(), text.size()), (ssize_t)text.size()) << line;
	}

	// Takes in what the engine printed so far.
	void Pump() {
		char chunk[4096];
		ssize_t n;
		while (output >= 0 && (n = read(output, chunk, sizeof(chunk))) > 0) {
			out.append(chunk, (size_t)n);
		}
	}

	// Asks the engine to quit (once) and tells whether it has ended; pump reads every engine meanwhile, so that
	// none stalls on a full pipe. Past the deadline it is killed.
	bool Quit(const std::chrono::steady_clock::time_point& deadline) {
		if (pid < 0) {
			return true;
		}
		if (input >= 0) {
			(void)!write(input, "quit\n", 5);
			close(input);
			input = -1;
		}
		int raw = 0;
		pid_t ended = waitpid(pid, &raw, WNOHANG);
		if (ended == 0 && std::chrono::steady_clock::now() > deadline) {
			kill(pid, SIGKILL);
			ended = waitpid(pid, &raw, 0);
		}
		if (ended == 0) {
			return false;
		}
		Pump();
		close(output);
		output = -1;
		pid = -1;
		status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
		return true;
	}
	int Status() const { return status; }
	// Stops the running engine where it stands (SIGSTOP), or lets it go on (SIGCONT).
	void Signal(int sig) const {
		if (pid > 0) {
			kill(pid, sig);
		}
	}
	// For a wait that timed out: whether the engine still runs and, when it does and gdb is there, where each of
	// its threads stands.
	std::string Stacks() const {
		if (pid <= 0 || kill(pid, 0) != 0) {
			return "the engine is gone";
		}
		return "the engine runs; its threads:\n" + kuThreadStacks(pid);
	}

	std::string out;
	int output = -1;

private:
	pid_t pid = -1;
	int input = -1;
	int status = -1;
};

// A test of a host and two clients on the virtual display, each engine with a folder of its own (its base a
// copy, since loading a map writes its collision file there) under one temporary folder, all of them read
// while the test waits on one so that none stalls on a full pipe.
class kuThreeEngineTest : public ::testing::Test {
protected:
	explicit kuThreeEngineTest(const char* folderPrefix) : prefix(folderPrefix) {}

	static kuVirtualDisplay& Display() {
		static kuVirtualDisplay display;
		return display;
	}
	static void SetUpTestSuite() {
		Display().Start();
		// an engine that ended early fails the next line sent to it rather than ending the test
		signal(SIGPIPE, SIG_IGN);
	}
	static void TearDownTestSuite() { Display().Stop(); }

	void SetUp() override {
		dir = kuMakeTempFolder(prefix);
		ASSERT_FALSE(dir.empty());
		for (const char* side : {"host", "first", "second"}) {
			const std::string home = dir + "/" + side;
			mkdir(home.c_str(), 0700);
			mkdir((home + "/data").c_str(), 0700);
			ASSERT_EQ(system(("cp -r base '" + home + "/base'").c_str()), 0);
		}
	}
	void TearDown() override {
		for (EngineProcess* p : {&host, &first, &second}) {
			Stop(*p);
		}
		(void)system(("rm -rf '" + dir + "'").c_str());
	}

	// Reads every engine until text is in what p printed after from, or the time is up; where it starts, npos
	// when it never came. seen holds what was looked through. The bound is minutes: three sanitized engines on a
	// machine that also builds can take that long to load and count down.
	size_t WaitFor(EngineProcess& p, const std::string& text, size_t from = 0, int seconds = 240) {
		const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
		for (;;) {
			for (EngineProcess* e : {&host, &first, &second}) {
				e->Pump();
			}
			seen = p.out.substr(from < p.out.size() ? from : p.out.size());
			const size_t at = seen.find(text);
			if (at != std::string::npos) {
				return from + at;
			}
			if (std::chrono::steady_clock::now() > deadline) {
				ADD_FAILURE() << "no \"" << text << "\" within " << seconds << " s in\n" << seen << "\n" << p.Stacks();
				return std::string::npos;
			}
			pollfd fds[3] = {{host.output, POLLIN, 0}, {first.output, POLLIN, 0}, {second.output, POLLIN, 0}};
			poll(fds, 3, 50);
		}
	}

	// What p printed for the console line, up to an echo sent after it (the console runs its lines in order).
	std::string Printed(EngineProcess& p, const std::string& line) {
		const std::string mark = "printed" + std::to_string(++asked);
		const size_t from = p.out.size();
		p.Send(line);
		p.Send("echo " + mark);
		const size_t end = WaitFor(p, "\n" + mark + " ", from);
		return end == std::string::npos ? std::string() : p.out.substr(from, end - from);
	}

	// Asks p to quit and waits for it while reading every engine; its exit code.
	int Stop(EngineProcess& p) {
		const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
		while (!p.Quit(deadline)) {
			for (EngineProcess* e : {&host, &first, &second}) {
				e->Pump();
			}
			usleep(20000);
		}
		return p.Status();
	}

	// The address the host's socket opened on, empty when it never did: a port another program holds is passed
	// over, so the clients go to the one the host took.
	std::string HostAddress() {
		const char* opened = "Opening IP socket: localhost:";
		const size_t at = WaitFor(host, opened);
		return at == std::string::npos ? std::string()
		                               : "127.0.0.1:" + std::to_string(atoi(host.out.c_str() + at + strlen(opened)));
	}

	std::string dir;
	EngineProcess host, first, second;
	std::string seen;
	int asked = 0;  // console lines asked of the engines, which marks each one's answer

private:
	const char* prefix;
};
