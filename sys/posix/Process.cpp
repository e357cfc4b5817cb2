// Starting other programs: command lines split into argument lists and handed
// to the kernel directly, never to a shell.

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "sys/posix/PosixLocal.h"

// Turns text into argument lists and back, and starts programs from such lists. Splitting and
// joining share one quoting rule: blanks separate words, double quotes group them, and a backslash
// before a quote makes it literal. Each successful spawn leaves its process id in a file-wide
// list, which ReapChildren has to visit regularly, as Sys_GenerateEvents does, or ended programs
// stay behind as zombies.
extern char** environ;

namespace {

// Programs started and not yet collected; they are collected once they end.
std::vector<pid_t> children;

// An empty word needs quotes too, since bare it would vanish between two blanks.
bool NeedsQuotes(const std::string& word) {
	return word.empty() || word.find_first_of(" \t\"") != std::string::npos;
}

std::string Quoted(const std::string& word) {
	if (!NeedsQuotes(word)) {
		return word;
	}
	std::string text = "\"";
	for (char c : word) {
		if (c == '"') {
			text += '\\';
		}
		text += c;
	}
	return text + "\"";
}

}  // namespace

bool kuPosix::SplitCommandLine(const char* text, std::vector<std::string>& words) {
	words.clear();
	const char* p = text;
	for (;;) {
		while (*p == ' ' || *p == '\t') {
			p++;
		}
		if (*p == '\0') {
			return true;
		}
		std::string word;
		bool quoted = false;
		while (*p != '\0' && (quoted || (*p != ' ' && *p != '\t'))) {
			if (p[0] == '\\' && p[1] == '"') {
				word += '"';
				p += 2;
			} else if (*p == '"') {
				quoted = !quoted;
				p++;
			} else {
				word += *p++;
			}
		}
		if (quoted) {
			// A failed split hands back no words, not even the complete ones before the open
			// quote.
			words.clear();
			return false;
		}
		words.push_back(word);
	}
}

std::string kuPosix::JoinCommandLine(const std::vector<std::string>& words) {
	std::string text;
	for (size_t i = 0; i < words.size(); i++) {
		if (i > 0) {
			text += ' ';
		}
		text += Quoted(words[i]);
	}
	return text;
}

std::string kuPosix::JoinWholeWords(const std::vector<std::string>& words, int maxLength, int& wordsKept) {
	std::string text;
	wordsKept = 0;
	for (const std::string& w : words) {
		const std::string piece = std::string(wordsKept > 0 ? " " : "") + Quoted(w);
		// The separating blank and any added quotes count towards the limit: with maxLength 5, ab
		// and cd give "ab cd", and a following e ends the run.
		if (text.size() + piece.size() > static_cast<size_t>(maxLength)) {
			break;
		}
		text += piece;
		wordsKept++;
	}
	return text;
}

bool kuPosix::IsWebURL(const char* url) {
	if (strncasecmp(url, "http://", 7) != 0 && strncasecmp(url, "https://", 8) != 0) {
		return false;
	}
	const char* host = strstr(url, "//") + 2;
	if (*host == '\0' || *host == '/') {
		return false;
	}
	// Read as unsigned, so that bytes above 0x7f pass even where plain char is signed and they
	// would compare as negative.
	for (const unsigned char* p = reinterpret_cast<const unsigned char*>(url); *p != '\0'; p++) {
		if (*p <= ' ' || *p == 0x7f) {
			return false;
		}
	}
	return true;
}

bool kuPosix::SpawnProcess(const std::vector<std::string>& words, std::string& reason) {
	if (words.empty() || words[0].empty()) {
		reason = "no program named";
		return false;
	}
	std::vector<char*> argv;
	for (const std::string& w : words) {
		argv.push_back(const_cast<char*>(w.c_str()));
	}
	argv.push_back(nullptr);
	// The child starts in its own session so that the terminal's signals stay with us.
	posix_spawnattr_t attr;
	posix_spawnattr_init(&attr);
	posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
	pid_t pid;
	// The error number is the return value, so errno is not consulted.
	const int error = posix_spawnp(&pid, argv[0], nullptr, &attr, argv.data(), environ);
	posix_spawnattr_destroy(&attr);
	if (error != 0) {
		reason = std::string(words[0]) + ": " + strerror(error);
		return false;
	}
	children.push_back(pid);
	return true;
}

void kuPosix::ReapChildren() {
	for (size_t i = 0; i < children.size();) {
		int status;
		const pid_t done = waitpid(children[i], &status, WNOHANG);
		if (done == children[i] || (done == -1 && errno == ECHILD)) {
			// The last entry fills the gap and i stays put, so the moved one is checked in this
			// same pass.
			children[i] = children.back();
			children.pop_back();
		} else {
			i++;
		}
	}
}
