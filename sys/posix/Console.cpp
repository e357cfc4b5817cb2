// The terminal in place of the system console window: prints go to standard
// output without colour escapes, and whole lines read from standard input
// become console lines. Input is polled, never waited for; once it ends or
// fails it is not read again. Main thread only.

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "kulib/Str.h"
#include "sys/Sys.h"
#include "sys/posix/PosixLocal.h"

namespace {

const int PENDING_SIZE = 512;
const int RAW_SIZE = 4096;

struct console_t {
	int fd = -1;         // -1: no input
	bool atEnd = false;  // the input ended; what is left in raw is still taken
	bool quitOnClose = false;
	char errorText[80] = "";
	// bytes read and not yet split into lines
	char raw[RAW_SIZE];
	int rawLength = 0;
	bool skippingLongLine = false;  // dropping the rest of a line that was too long
	char pending[PENDING_SIZE];     // whole lines, each with its newline
	int pendingLength = 0;
	char returned[PENDING_SIZE];
};

console_t console;

void CloseInput() {
	console.fd = -1;
	console.atEnd = false;
	console.rawLength = 0;
	console.skippingLongLine = false;
}

// Moves complete lines from raw into pending while they fit. A line that ends
// the input without a newline counts as complete.
void TakeLines(bool atEnd) {
	int start = 0;
	for (;;) {
		int end = start;
		while (end < console.rawLength && console.raw[end] != '\n') {
			end++;
		}
		if (end == console.rawLength && !(atEnd && end > start)) {
			break;
		}
		int length = end - start;
		if (length > 0 && console.raw[start + length - 1] == '\r') {
			length--;
		}
		if (console.skippingLongLine) {
			console.skippingLongLine = false;
		} else if (length > kuPosix::MAX_CONSOLE_LINE) {
			Sys_Printf("console line longer than %d characters dropped\n", kuPosix::MAX_CONSOLE_LINE);
		} else {
			if (console.pendingLength + length + 2 > PENDING_SIZE) {
				break;  // the next frame takes it
			}
			char* line = console.pending + console.pendingLength;
			memcpy(line, console.raw + start, static_cast<size_t>(length));
			line[length] = '\0';
			Sys_Printf("]%s\n", line);
			line[length] = '\n';
			console.pendingLength += length + 1;
			console.pending[console.pendingLength] = '\0';
		}
		start = end < console.rawLength ? end + 1 : end;
	}
	memmove(console.raw, console.raw + start, static_cast<size_t>(console.rawLength - start));
	console.rawLength -= start;
	if (console.rawLength == RAW_SIZE && memchr(console.raw, '\n', RAW_SIZE) == nullptr) {
		// no newline in a whole buffer: far past any line we take
		if (!console.skippingLongLine) {
			Sys_Printf("console line longer than %d characters dropped\n", kuPosix::MAX_CONSOLE_LINE);
		}
		console.rawLength = 0;
		console.skippingLongLine = true;
	}
}

// Reads what is there without waiting.
void PollInput() {
	if (console.fd == -1 || console.atEnd || console.rawLength == RAW_SIZE) {
		return;
	}
	pollfd p = {console.fd, POLLIN, 0};
	if (poll(&p, 1, 0) <= 0) {
		return;
	}
	if (p.revents & POLLNVAL) {
		CloseInput();
		return;
	}
	const ssize_t n =
	    read(console.fd, console.raw + console.rawLength, static_cast<size_t>(RAW_SIZE - console.rawLength));
	if (n < 0) {
		if (errno != EINTR && errno != EAGAIN) {
			CloseInput();
		}
		return;
	}
	if (n == 0) {
		// End of input: what is left is the last line, then nothing more is read.
		console.atEnd = true;
		return;
	}
	// NULs would end the line early; they are not text
	int kept = console.rawLength;
	for (ssize_t i = 0; i < n; i++) {
		const char c = console.raw[console.rawLength + i];
		if (c != '\0') {
			console.raw[kept++] = c;
		}
	}
	console.rawLength = kept;
}

}  // namespace

std::string kuPosix::StripColors(const char* text) {
	std::string out;
	out.reserve(strlen(text));
	for (const char* p = text; *p != '\0'; p++) {
		if (p[0] == '^' && p[1] != '\0' && p[1] != ' ') {
			p++;
			continue;
		}
		out += *p;
	}
	return out;
}

void kuPosix::SetConsoleInput(int fd) {
	CloseInput();
	console.pendingLength = 0;
	console.pending[0] = '\0';
	console.fd = fd;
}

void Sys_CreateConsole() {
	// A closed standard input is no input, rather than an error on every read.
	kuPosix::SetConsoleInput(fcntl(STDIN_FILENO, F_GETFD) != -1 ? STDIN_FILENO : -1);
	console.errorText[0] = '\0';
}

void Sys_DestroyConsole() {
	CloseInput();
}

void Sys_ShowConsole(int visLevel, bool quitOnClose) {
	console.quitOnClose = quitOnClose;
	if (visLevel < 0 || visLevel > 2) {
		Sys_Error("Invalid visLevel %d sent to Sys_ShowConsole\n", visLevel);
	}
}

char* Sys_ConsoleInput() {
	PollInput();
	if (console.rawLength > 0) {
		TakeLines(console.atEnd);
	}
	if (console.atEnd && console.rawLength == 0) {
		CloseInput();
	}
	if (console.pendingLength == 0) {
		return nullptr;
	}
	memcpy(console.returned, console.pending, static_cast<size_t>(console.pendingLength) + 1);
	console.pendingLength = 0;
	console.pending[0] = '\0';
	return console.returned;
}

void Conbuf_AppendText(const char* msg) {
	const std::string plain = kuPosix::StripColors(msg);
	fwrite(plain.data(), 1, plain.size(), stdout);
	fflush(stdout);
}

void Win_SetErrorText(const char* text) {
	kuStr::Copynz(console.errorText, text, sizeof(console.errorText));
	// no more commands can be typed after a fatal error
	CloseInput();
}
