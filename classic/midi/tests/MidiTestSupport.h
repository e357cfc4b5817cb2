#ifndef CLASSIC_TESTS_MIDITESTSUPPORT_H
#define CLASSIC_TESTS_MIDITESTSUPPORT_H

// Shared helpers of the MIDI renderer's tests: the generated data folder (made
// by tools/midi/make_midi_fixtures.py), a way back to a clean renderer, a
// control interface that keeps the messages, and rendering into memory.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "classic/midi/MidiLocal.h"
#include "framework/console/CVarSystem.h"
#include "framework/files/FileSystem.h"
#include "tests/support/TestCommon.h"

namespace miditest {

inline std::string Cwd() {
	char buffer[4096];
	return getcwd(buffer, sizeof(buffer)) ? std::string(buffer) : std::string(".");
}

// A scratch path of this process, so that test runs side by side do not meet.
inline std::string Temp(const std::string& name) {
	return testing::TempDir() + name + "_" + std::to_string(getpid());
}

// Holds base/classicmusic/... and base/songs/...
inline std::string DataFolder() {
	return Cwd() + "/classic/midi/tests/MidiData";
}

// Relative reads look under folder/base first.
// The search paths are laid when the file system starts, so a new folder restarts it.
inline void UseFolder(const std::string& folder) {
	if (folder == cvarSystem->GetCVarString("fs_savepath")) {
		return;
	}
	cvarSystem->SetCVarString("fs_savepath", folder.c_str());
	fileSystem->Restart();
}

inline std::vector<std::string> messages;

inline int KeepMessage(int type, int verbosity, const char* fmt, ...) {
	char text[2048];
	va_list args;
	va_start(args, fmt);
	vsnprintf(text, sizeof(text), fmt, args);
	va_end(args);
	messages.push_back(std::to_string(type) + ":" + text);
	return 0;
}

inline midi::ControlInterface keeping = [] {
	midi::ControlInterface c = midi::host_control_mode;
	c.cmsg = KeepMessage;
	return c;
}();

inline bool HasMessage(const std::string& part) {
	for (const std::string& m : messages) {
		if (m.find(part) != std::string::npos) {
			return true;
		}
	}
	return false;
}

// Back to the state of a fresh process, as far as the tests can tell.
inline void ResetRenderer() {
	using namespace midi;
	Midisynth_Shutdown();
	for (int i = 1; i < 128; i++) {
		Real_Tim_Free(tonebank[i]);
		tonebank[i] = nullptr;
		Real_Tim_Free(drumset[i]);
		drumset[i] = nullptr;
	}
	while (pathlist) {
		PathList* next = pathlist->next;
		Real_Tim_Free(pathlist->path);
		Real_Tim_Free(pathlist);
		pathlist = next;
	}
	free_instrument(default_instrument);
	default_instrument = nullptr;
	default_program = 0;
	def_instr_name[0] = 0;
	control_ratio = 0;
	amplification = 70;
	rcf_count = 0;
	safe_malloc_refuse_after = -1;
	play_mode->rate = 32000;
	play_mode->encoding = 6;
	messages.clear();
	ctl = &keeping;
}

inline std::vector<uint8_t> ReadBytes(const std::string& path) {
	if (access(path.c_str(), R_OK) != 0) {
		ADD_FAILURE() << "missing " << path;
		return {};
	}
	return kuReadHostFile(path);
}

inline void WriteText(const std::string& path, const std::string& text) {
	const size_t slash = path.rfind('/');
	if (slash != std::string::npos) {
		EXPECT_EQ(system(("mkdir -p '" + path.substr(0, slash) + "'").c_str()), 0);
	}
	FILE* f = fopen(path.c_str(), "wb");
	ASSERT_NE(f, nullptr) << path;
	fwrite(text.data(), 1, text.size(), f);
	fclose(f);
}

inline std::vector<uint8_t> SongBytes(const std::string& name) {
	return ReadBytes(DataFolder() + "/base/songs/" + name);
}

// Plays a started song to its end in calls of `frames`, as the classic music glue does.
inline std::vector<uint8_t> PlayToEnd(int frames, int bytesPerFrame, int maxCalls = 10000) {
	std::vector<uint8_t> out;
	// a call may complete a block and flush the end after it
	std::vector<uint8_t> chunk(static_cast<size_t>(frames + 2 * midi::AUDIO_BUFFER_SIZE) * bytesPerFrame);
	for (int call = 0; call < maxCalls; call++) {
		int32_t written = -1;
		const int result = Midisynth_PlaySome(chunk.data(), frames, &written);
		out.insert(out.end(), chunk.begin(), chunk.begin() + written);
		if (result == 14) {
			return out;
		}
	}
	ADD_FAILURE() << "song did not end";
	return out;
}

// Loads, starts and renders a song from memory.
inline std::vector<uint8_t> RenderSong(const std::vector<uint8_t>& bytes, int frames, int bytesPerFrame) {
	_MidiSong* song = Midisynth_LoadSongMem(bytes.data(), bytes.size());
	EXPECT_NE(song, nullptr);
	if (!song) {
		return {};
	}
	Midisynth_Start(song);
	std::vector<uint8_t> out = PlayToEnd(frames, bytesPerFrame);
	Midisynth_Stop();
	Midisynth_FreeSong(song);
	return out;
}

// A format 0 song of (delta ticks, message bytes), 96 ticks a beat, 500000 us a beat.
struct Msg {
	uint32_t delta;
	std::vector<uint8_t> bytes;
};

inline std::vector<uint8_t> Song0(const std::vector<Msg>& msgs) {
	std::vector<uint8_t> track;
	for (const Msg& m : msgs) {
		uint8_t vlq[5];
		int n = 0;
		uint32_t d = m.delta;
		vlq[n++] = d & 0x7F;
		while (d >>= 7) {
			vlq[n++] = 0x80 | (d & 0x7F);
		}
		while (n) {
			track.push_back(vlq[--n]);
		}
		track.insert(track.end(), m.bytes.begin(), m.bytes.end());
	}
	for (uint8_t b : {0x00, 0xFF, 0x2F, 0x00}) {
		track.push_back(b);
	}
	std::vector<uint8_t> out = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96, 'M', 'T', 'r', 'k'};
	const uint32_t n = static_cast<uint32_t>(track.size());
	for (int shift = 24; shift >= 0; shift -= 8) {
		out.push_back(static_cast<uint8_t>(n >> shift));
	}
	out.insert(out.end(), track.begin(), track.end());
	return out;
}

/*
    Analysis, independent of the renderer's code: little-endian 16-bit frames
    split into channels, zero-crossing pitch, RMS loudness.
*/

struct Channels {
	std::vector<double> left, right;
};

inline Channels Split16(const std::vector<uint8_t>& bytes, int channels) {
	Channels c;
	for (size_t i = 0; i + 2 * channels <= bytes.size(); i += 2 * channels) {
		c.left.push_back(static_cast<int16_t>(bytes[i] | bytes[i + 1] << 8));
		if (channels == 2) {
			c.right.push_back(static_cast<int16_t>(bytes[i + 2] | bytes[i + 3] << 8));
		}
	}
	return c;
}

// Rising zero crossings, placed between samples by linear interpolation; frequency in Hz.
inline double Pitch(const std::vector<double>& s, size_t from, size_t to, double rate) {
	double first = -1, last = -1;
	int crossings = 0;
	for (size_t i = from + 1; i < to && i < s.size(); i++) {
		if (s[i - 1] < 0 && s[i] >= 0) {
			const double at = (i - 1) + (-s[i - 1]) / (s[i] - s[i - 1]);
			if (first < 0) {
				first = at;
			} else {
				crossings++;
			}
			last = at;
		}
	}
	return crossings > 0 ? crossings * rate / (last - first) : 0.0;
}

inline double Rms(const std::vector<double>& s, size_t from, size_t to) {
	double sum = 0;
	size_t n = 0;
	for (size_t i = from; i < to && i < s.size(); i++, n++) {
		sum += s[i] * s[i];
	}
	return n ? std::sqrt(sum / n) : 0.0;
}

}  // namespace miditest

#endif
