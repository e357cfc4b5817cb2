#ifndef TESTS_SUPPORT_PROGRAMRUN_H
#define TESTS_SUPPORT_PROGRAMRUN_H

// Runs one of our programs as its own process, the way a player starts it,
// with the per-user folders inside a test's own folder so runs never see the
// real user's saves, lock or configuration.

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

inline std::string kuReadWholeFile(const std::string& path) {
	std::ifstream f(path, std::ios::binary);
	std::stringstream s;
	s << f.rdbuf();
	return s.str();
}

// How a run ended: the exit code (128 + the signal when one ended it) and what it wrote.
struct kuProgramRun {
	int status = -1;
	std::string out;
	std::string err;
};

// The test's own environment with XDG_RUNTIME_DIR as dir and XDG_DATA_HOME as dir + "/data", and each
// "NAME=value" of extraEnv in place of what it has under that name.
inline std::vector<std::string> kuProgramEnvironment(const std::string& dir,
                                                     const std::vector<std::string>& extraEnv = {}) {
	std::vector<std::string> replaced = {"XDG_RUNTIME_DIR=" + dir, "XDG_DATA_HOME=" + dir + "/data"};
	replaced.insert(replaced.end(), extraEnv.begin(), extraEnv.end());
	std::vector<std::string> env;
	for (char** e = environ; *e != nullptr; e++) {
		bool keep = true;
		for (const std::string& r : replaced) {
			const size_t nameEnd = r.find('=');
			if (nameEnd != std::string::npos && strncmp(*e, r.c_str(), nameEnd + 1) == 0) {
				keep = false;
			}
		}
		if (keep) {
			env.emplace_back(*e);
		}
	}
	env.insert(env.end(), replaced.begin(), replaced.end());
	return env;
}

// Starts exe with args, the file actions and the environment env; the process id.
inline pid_t kuSpawnProgram(const std::string& exe, const std::vector<std::string>& args,
                            const posix_spawn_file_actions_t& actions, std::vector<std::string> env) {
	std::vector<std::string> words = {exe};
	// The engine filters its pictures without anisotropy unless the test's own line asks for it. The software
	// rasteriser's anisotropic filtering reads as many texels as lie under a pixel, not as many as the limit
	// allows, most where a mip chain ends above 1 x 1 (a compressed picture stops at 4 x 4): a lit room draws half
	// the frames a second with it, and thin triangles seen across a room have taken minutes of one frame. No test
	// looks at the filtering. The engine is known by its file name, not by kuTestEngineExe: this header is in
	// every test's precompiled header, and not every test links the paths library.
	if (exe.compare(exe.rfind('/') + 1, std::string::npos, "vork3") == 0) {
		words.insert(words.end(), {"+set", "r_maxAnisotropicFiltering", "1"});
	}
	words.insert(words.end(), args.begin(), args.end());
	std::vector<char*> argv;
	for (std::string& w : words) {
		argv.push_back(w.data());
	}
	argv.push_back(nullptr);
	std::vector<char*> envp;
	for (std::string& e : env) {
		envp.push_back(e.data());
	}
	envp.push_back(nullptr);
	pid_t pid = -1;
	EXPECT_EQ(posix_spawn(&pid, words[0].c_str(), &actions, nullptr, argv.data(), envp.data()), 0);
	return pid;
}

// A command line written as one text, split at its blanks.
inline std::vector<std::string> kuWordsOf(const std::string& line) {
	std::vector<std::string> words;
	for (size_t at = 0; at < line.size();) {
		const size_t end = std::min(line.find(' ', at), line.size());
		words.push_back(line.substr(at, end - at));
		at = end + 1;
	}
	return words;
}

// The engine's command line as a test starts it: a small window in place of the full screen first, since the
// software rasteriser's cost of a frame grows with its pixels; the test's own line follows, so its settings win.
inline std::vector<std::string> kuEngineArgs(const std::vector<std::string>& args) {
	std::vector<std::string> line = {"+set", "r_fullscreen",   "0",  "+set", "r_windowWidth", "320",
	                                 "+set", "r_windowHeight", "240"};
	line.insert(line.end(), args.begin(), args.end());
	return line;
}

// kuEngineArgs for an engine that draws nothing (r_skipBackEnd) unless its line takes a screenshot: drawing, the
// splash hold's frames and the menus' sixty a second most, is much of a sanitized engine's processor time under
// the software rasteriser. For tests that never look at the window, and whose steps wait on what the engine
// prints, not on frames that drawing makes long; one that takes a shot through its console turns the back end
// on for it alone (kuShotCommands).
inline std::vector<std::string> kuUndrawnEngineArgs(const std::vector<std::string>& args) {
	std::vector<std::string> line = kuEngineArgs({});
	if (std::none_of(args.begin(), args.end(),
	                 [](const std::string& a) { return a.find("screenshot") != std::string::npos; })) {
		line.insert(line.end(), {"+set", "r_skipBackEnd", "1"});
	}
	line.insert(line.end(), args.begin(), args.end());
	return line;
}

// Console lines that take the screenshot name (in the save folder) with the back end drawing for it alone, in an
// engine that draws nothing otherwise (r_skipBackEnd 1, as kuUndrawnEngineArgs starts it).
inline std::string kuShotCommands(const std::string& name) {
	return "set r_skipBackEnd 0\nscreenshot " + name + "\nset r_skipBackEnd 1";
}

// Waits for pid to end: its exit code, 128 + the signal when one ended it.
inline int kuWaitProgram(pid_t pid) {
	int status = 0;
	EXPECT_EQ(waitpid(pid, &status, 0), pid);
	return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Where each thread of the running process pid stands, when gdb is there to tell.
inline std::string kuThreadStacks(pid_t pid) {
	std::string text;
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

// A bound on one run of a program, under the runner's limit for a whole test program (600 s): only a hang
// reaches it, and the test then fails with the run's output and where its threads stood, where the runner
// would kill the test program and the run's output, in the test's folder, would be lost with it.
const int PROGRAM_TIMEOUT_MS = 420000;

// kuWaitProgram within timeoutMs. A process still running then is killed: -1, with where its threads stood
// in hung.
inline int kuWaitProgramWithin(pid_t pid, int timeoutMs, std::string& hung) {
	const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
	for (;;) {
		int status = 0;
		const pid_t ended = waitpid(pid, &status, WNOHANG);
		if (ended == pid) {
			return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
		}
		if (ended != 0) {
			ADD_FAILURE() << "waitpid: " << strerror(errno);
			return -1;
		}
		if (std::chrono::steady_clock::now() >= end) {
			break;
		}
		usleep(10 * 1000);
	}
	hung = "the program did not end within " + std::to_string(timeoutMs) + " ms; its threads:\n" + kuThreadStacks(pid);
	kill(pid, SIGKILL);
	kuWaitProgram(pid);
	return -1;
}

// extraEnv with ThreadSanitizer's reports sent to files "sanitizer.<pid>" in dir: the engine hands its standard
// error to the audio library for a moment now and then, and a report written meanwhile would be lost. The
// options are extraEnv's own TSAN_OPTIONS when it has one, else the test's.
inline std::vector<std::string> kuWithSanitizerLog(const std::string& dir, std::vector<std::string> extraEnv) {
	const std::string name = "TSAN_OPTIONS=";
	auto own = std::find_if(extraEnv.begin(), extraEnv.end(),
	                        [&](const std::string& e) { return e.compare(0, name.size(), name) == 0; });
	const char* inherited = getenv("TSAN_OPTIONS");
	const std::string options = own != extraEnv.end()  ? own->substr(name.size())
	                            : inherited != nullptr ? inherited
	                                                   : "";
	const std::string entry = name + options + " log_path=" + dir + "/sanitizer";
	if (own != extraEnv.end()) {
		*own = entry;
	} else {
		extraEnv.push_back(entry);
	}
	return extraEnv;
}

// The text of the sanitizer reports that processes started in dir wrote, each after a line naming its file;
// the files are removed, so a later run in dir shows only its own.
inline std::string kuSanitizerReports(const std::string& dir) {
	std::string text;
	DIR* d = opendir(dir.c_str());
	if (d == nullptr) {
		return text;
	}
	std::vector<std::string> names;
	for (dirent* e = readdir(d); e != nullptr; e = readdir(d)) {
		if (strncmp(e->d_name, "sanitizer.", 10) == 0) {
			names.emplace_back(e->d_name);
		}
	}
	closedir(d);
	std::sort(names.begin(), names.end());
	for (const std::string& n : names) {
		const std::string path = dir + "/" + n;
		text += "--- " + path + "\n" + kuReadWholeFile(path);
		unlink(path.c_str());
	}
	return text;
}

// Starts exe with args; standard input from input, standard output and error into dir's "engine.out" and
// "engine.err", and the environment of kuProgramEnvironment(dir, extraEnv) with kuWithSanitizerLog. The process
// id.
inline pid_t kuStartProgram(const std::string& dir, const char* exe, const std::vector<std::string>& args,
                            const std::string& input = "/dev/null", const std::vector<std::string>& extraEnv = {}) {
	posix_spawn_file_actions_t actions;
	posix_spawn_file_actions_init(&actions);
	posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, input.c_str(), O_RDONLY, 0);
	const std::string outPath = dir + "/engine.out", errPath = dir + "/engine.err";
	posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
	posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
	const pid_t pid = kuSpawnProgram(exe, args, actions, kuProgramEnvironment(dir, kuWithSanitizerLog(dir, extraEnv)));
	posix_spawn_file_actions_destroy(&actions);
	return pid;
}

// What a process of kuStartProgram wrote, once it has ended with status; its sanitizer reports follow its
// standard error.
inline kuProgramRun kuProgramOutput(const std::string& dir, int status) {
	kuProgramRun run;
	run.status = status;
	run.out = kuReadWholeFile(dir + "/engine.out");
	run.err = kuReadWholeFile(dir + "/engine.err") + kuSanitizerReports(dir);
	return run;
}

// The warning and error lines of an engine's output that tell of the run itself: not the missing audio device's,
// which a machine without sound output prints (the tests ask OpenAL for an output that does not exist), nor the
// session's notice of frames it was not pumped in, which a loaded machine prints during any long load.
inline std::string kuWarningLinesOfTheRun(const std::string& out) {
	std::string lines;
	std::istringstream in(out);
	for (std::string line; std::getline(in, line);) {
		if ((line.find("WARNING") != std::string::npos || line.find("ERROR") != std::string::npos) &&
		    line.find("alcOpenDevice() failed") == std::string::npos &&
		    line.find("kuSessionLocal::Pump was not called for ") == std::string::npos) {
			lines += line + "\n";
		}
	}
	return lines;
}

// exe with args, as kuStartProgram starts it, run to its end; a run past timeoutMs is killed, its status -1 and
// where its threads stood after its standard error.
inline kuProgramRun kuRunProgram(const std::string& dir, const char* exe, const std::vector<std::string>& args,
                                 const std::string& input = "/dev/null", const std::vector<std::string>& extraEnv = {},
                                 int timeoutMs = PROGRAM_TIMEOUT_MS) {
	const pid_t pid = kuStartProgram(dir, exe, args, input, extraEnv);
	std::string hung;
	kuProgramRun run = kuProgramOutput(dir, kuWaitProgramWithin(pid, timeoutMs, hung));
	run.err += hung;
	return run;
}

#endif
