#ifndef SOUND_TESTS_SOUNDTESTSUPPORT_H
#define SOUND_TESTS_SOUNDTESTSUPPORT_H

// Small wave files built in memory, the checked-in fixtures (made by
// sound/tests/data/make_fixtures.py) and the test process's base folder.

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "framework/console/CVarSystem.h"

namespace soundtest {

using bytes_t = std::vector<uint8_t>;

inline void PutLE(bytes_t& b, uint32_t v, int n) {
	for (int i = 0; i < n; i++) {
		b.push_back((uint8_t)(v >> (8 * i)));
	}
}

inline bytes_t Chunk(const char* id, const bytes_t& body, bool pad = true) {
	bytes_t out(id, id + 4);
	PutLE(out, (uint32_t)body.size(), 4);
	out.insert(out.end(), body.begin(), body.end());
	if (pad && (body.size() & 1)) {
		out.push_back(0);
	}
	return out;
}

inline bytes_t Riff(const std::vector<bytes_t>& chunks) {
	bytes_t body;
	for (const bytes_t& c : chunks) {
		body.insert(body.end(), c.begin(), c.end());
	}
	bytes_t out = {'R', 'I', 'F', 'F'};
	PutLE(out, (uint32_t)body.size() + 4, 4);
	out.insert(out.end(), {'W', 'A', 'V', 'E'});
	out.insert(out.end(), body.begin(), body.end());
	return out;
}

inline bytes_t PcmFormat(int tag, int channels, int rate, int bits, int blockSize = -1) {
	bytes_t f;
	PutLE(f, (uint32_t)tag, 2);
	PutLE(f, (uint32_t)channels, 2);
	PutLE(f, (uint32_t)rate, 4);
	PutLE(f, (uint32_t)(rate * channels * bits / 8), 4);
	PutLE(f, (uint32_t)(blockSize >= 0 ? blockSize : channels * bits / 8), 2);
	PutLE(f, (uint32_t)bits, 2);
	return f;
}

inline bytes_t Frames(int count, int channels) {
	bytes_t d;
	for (int i = 0; i < count * channels; i++) {
		PutLE(d, (uint32_t)(i * 37), 2);
	}
	return d;
}

// The standard error stream of this process, taken into a file while it lives.
class StderrCapture {
public:
	StderrCapture() {
		fflush(stderr);
		file = tmpfile();
		saved = dup(STDERR_FILENO);
		dup2(fileno(file), STDERR_FILENO);
	}
	// What was written meanwhile; the stream goes back to the terminal.
	std::string Finish() {
		fflush(stderr);
		dup2(saved, STDERR_FILENO);
		close(saved);
		std::string text;
		rewind(file);
		for (int c; (c = fgetc(file)) != EOF;) {
			text += (char)c;
		}
		fclose(file);
		return text;
	}

private:
	FILE* file = nullptr;
	int saved = -1;
};

inline std::string BaseFolder() {
	return std::string(cvarSystem->GetCVarString("fs_basepath")) + "/base/";
}

inline void Put(const std::string& rel, const bytes_t& data) {
	const std::string path = BaseFolder() + rel;
	const std::string dir = path.substr(0, path.rfind('/'));
	std::string command = "mkdir -p '" + dir + "'";
	if (system(command.c_str()) != 0) {
		return;
	}
	if (FILE* f = fopen(path.c_str(), "wb")) {
		if (!data.empty()) {
			fwrite(data.data(), 1, data.size(), f);
		}
		fclose(f);
	}
}

inline bytes_t ReadHostFile(const std::string& path) {
	bytes_t out;
	if (FILE* f = fopen(path.c_str(), "rb")) {
		uint8_t buf[4096];
		for (size_t n; (n = fread(buf, 1, sizeof(buf), f)) > 0;) {
			out.insert(out.end(), buf, buf + n);
		}
		fclose(f);
	}
	return out;
}

// Seconds of sound a wave file still being written holds so far. A recording's own clock: a loaded
// machine's mixer falls behind the wall clock and catches up in bursts, so marks in a recording are taken
// from it, never from the wall.
inline double WaveSecondsWritten(const std::string& path) {
	FILE* f = fopen(path.c_str(), "rb");
	if (f == nullptr) {
		return 0;
	}
	uint8_t head[256];
	const size_t n = fread(head, 1, sizeof(head), f);
	fseek(f, 0, SEEK_END);
	const long size = ftell(f);
	fclose(f);
	int channels = 0, bits = 0, rate = 0;
	for (size_t at = 12; at + 8 <= n;) {
		const uint32_t chunk = head[at + 4] | head[at + 5] << 8 | head[at + 6] << 16 | (uint32_t)head[at + 7] << 24;
		if (memcmp(&head[at], "fmt ", 4) == 0 && at + 24 <= n) {
			channels = head[at + 10] | head[at + 11] << 8;
			rate = head[at + 12] | head[at + 13] << 8 | head[at + 14] << 16;
			bits = head[at + 22] | head[at + 23] << 8;
		} else if (memcmp(&head[at], "data", 4) == 0) {
			// the data chunk's size is written only when the file closes
			if (channels <= 0 || rate <= 0 || bits < 8 || size < (long)(at + 8)) {
				return 0;
			}
			return (double)(size - (long)(at + 8)) / (channels * (bits / 8)) / rate;
		}
		at += 8 + chunk + (chunk & 1);
	}
	return 0;
}

inline bytes_t Fixture(const std::string& name) {
	return ReadHostFile("sound/tests/data/" + name);
}

inline void RemoveBase(const std::string& rel) {
	const std::string command = "rm -rf '" + BaseFolder() + rel + "'";
	if (system(command.c_str()) != 0) {
		return;
	}
}

}  // namespace soundtest

#endif
