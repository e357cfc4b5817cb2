#pragma once
// An engine process of a test, driven through its console input, everything it prints gathered from a pipe.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/ProgramRun.h"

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
		pid = kuSpawnProgram(KU_ENGINE_EXE, kuEngineArgs(args), actions, kuProgramEnvironment(dir));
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
		std::string text = "the engine runs; its threads:\n";
		const std::string command = "timeout 60 gdb -batch -p " + std::to_string(pid) +
		                            " -ex 'thread apply all bt 12' 2>/dev/null | grep '^#\\|^Thread'";
		if (FILE* pipe = popen(command.c_str(), "r")) {
			char line[512];
			while (fgets(line, sizeof(line), pipe) != nullptr) {
				text += line;
			}
			pclose(pipe);
		}
		return text;
	}

	std::string out;
	int output = -1;

private:
	pid_t pid = -1;
	int input = -1;
	int status = -1;
};
