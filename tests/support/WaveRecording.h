#ifndef TESTS_SUPPORT_WAVERECORDING_H
#define TESTS_SUPPORT_WAVERECORDING_H

// What a test hears in the wave file OpenAL Soft's wave output wrote: levels over stretches of it, the
// moments sounds begin (onsets), and the sound starts the engine logs with s_showStartSound 1, so that the
// two can be laid side by side.
//
// The start lines carry the sound system's time: the wall clock at its last mix of a frame, less the time its
// world was paused. The wave output's samples follow the wall clock from the device's opening. So one offset
// relates the two for a whole run, and a sound is heard within kuHeardTolerance of where that offset puts its
// start: a line's time is a frame old, and a wave writer that was kept from running on a loaded machine mixes
// its backlog at once when it runs again, which places a sound started meanwhile up to that long early.
// The game's own time is another clock: with one tick a frame (com_fixedTic 1) it runs at the frames' rate, so
// a test that reads the game's timing from the start lines paces the game by the wall clock (com_fixedTic 0,
// and a com_deltaTimeClamp wide enough for a slow frame to be caught up).

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

// How far from where the log's time puts it a sound is heard, in seconds.
const double kuHeardTolerance = 0.5;

// A wave file read whole: 16-bit or 32-bit integer, or 32-bit float samples, interleaved, as numbers in -1..1.
struct kuWave {
	int rate = 0;
	int channels = 0;
	std::vector<float> samples;

	bool Valid() const { return rate > 0 && channels > 0; }
	size_t Frames() const { return channels > 0 ? samples.size() / channels : 0; }
	double Seconds() const { return rate > 0 ? static_cast<double>(Frames()) / rate : 0.0; }

	// RMS between two times in seconds over every channel, or over one when channel >= 0.
	double Level(double from, double to, int channel = -1) const {
		if (!Valid()) {
			return 0.0;
		}
		const size_t first = static_cast<size_t>(std::max(0.0, from) * rate);
		const size_t last = std::min(Frames(), static_cast<size_t>(std::max(0.0, to) * rate));
		double sum = 0;
		size_t n = 0;
		for (size_t f = first; f < last; f++) {
			for (int c = 0; c < channels; c++) {
				if (channel < 0 || c == channel) {
					const double v = samples[f * channels + c];
					sum += v * v;
					n++;
				}
			}
		}
		return n > 0 ? std::sqrt(sum / static_cast<double>(n)) : 0.0;
	}

	// The largest magnitude of any sample; -1 for a file that could not be read.
	double Peak() const {
		if (!Valid()) {
			return -1.0;
		}
		float peak = 0;
		for (const float s : samples) {
			peak = std::max(peak, std::fabs(s));
		}
		return peak;
	}

	// The RMS of every channel together over consecutive windows of the given seconds.
	std::vector<double> Envelope(double window) const {
		std::vector<double> out;
		if (!Valid() || window <= 0) {
			return out;
		}
		const size_t step = std::max<size_t>(1, static_cast<size_t>(window * rate));
		for (size_t f = 0; f + step <= Frames(); f += step) {
			double sum = 0;
			for (size_t i = f * channels; i < (f + step) * channels; i++) {
				sum += static_cast<double>(samples[i]) * samples[i];
			}
			out.push_back(std::sqrt(sum / static_cast<double>(step * channels)));
		}
		return out;
	}

	// The times in seconds where a sound begins: the first window of the envelope at threshold or above after at
	// least `quiet` seconds of windows below half of it (a sound that only wavers about the threshold starts
	// once).
	std::vector<double> Onsets(double threshold, double window = 0.01, double quiet = 0.1) const {
		std::vector<double> out;
		const std::vector<double> env = Envelope(window);
		const size_t need = std::max<size_t>(1, static_cast<size_t>(std::lround(quiet / window)));
		size_t below = need;
		bool armed = true;
		for (size_t i = 0; i < env.size(); i++) {
			if (env[i] >= threshold) {
				if (armed) {
					out.push_back(static_cast<double>(i) * window);
				}
				armed = false;
				below = 0;
			} else if (env[i] < threshold / 2) {
				armed = armed || ++below >= need;
			} else {
				below = 0;  // a rise passes through here: it keeps what the quiet before it armed
			}
		}
		return out;
	}

	// The file at path; an invalid wave (rate 0) when it is missing or not a wave this reads.
	static kuWave Read(const std::string& path) {
		std::ifstream f(path, std::ios::binary);
		const std::string b((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
		kuWave w;
		if (b.size() < 12 || b.compare(0, 4, "RIFF") != 0 || b.compare(8, 4, "WAVE") != 0) {
			return w;
		}
		auto u16 = [&](size_t at) {
			return static_cast<unsigned>(static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8);
		};
		auto u32 = [&](size_t at) { return u16(at) | static_cast<uint32_t>(u16(at + 2)) << 16; };
		int tag = 0, bits = 0, channels = 0, rate = 0;
		for (size_t at = 12; at + 8 <= b.size();) {
			const uint32_t size = u32(at + 4);
			const size_t body = at + 8;
			if (b.compare(at, 4, "fmt ") == 0 && body + 16 <= b.size()) {
				tag = static_cast<int>(u16(body));
				channels = static_cast<int>(u16(body + 2));
				rate = static_cast<int>(u32(body + 4));
				bits = static_cast<int>(u16(body + 14));
				if (tag == 0xFFFE && size >= 26 && body + 26 <= b.size()) {
					tag = static_cast<int>(u16(body + 24));  // the sub-format's leading code
				}
			} else if (b.compare(at, 4, "data") == 0 && channels > 0 && rate > 0) {
				// a writer that ended early leaves its sizes unset: take what the file holds
				const size_t left = b.size() - body;
				const size_t bytes = size == 0 || size > left ? left : size;
				const bool isFloat = tag == 3 && bits == 32;
				const bool isInt = tag == 1 && (bits == 16 || bits == 32);
				if (!isFloat && !isInt) {
					return w;
				}
				const size_t step = static_cast<size_t>(bits / 8);
				w.samples.reserve(bytes / step);
				for (size_t p = body; p + step <= body + bytes; p += step) {
					if (isFloat) {
						const uint32_t word = u32(p);
						float x;
						memcpy(&x, &word, 4);
						w.samples.push_back(x);
					} else if (bits == 16) {
						w.samples.push_back(static_cast<float>(static_cast<int16_t>(u16(p)) / 32768.0));
					} else {
						w.samples.push_back(static_cast<float>(static_cast<int32_t>(u32(p)) / 2147483648.0));
					}
				}
				w.samples.resize(w.samples.size() - w.samples.size() % channels);
				w.rate = rate;
				w.channels = channels;
				return w;
			}
			at = body + size + (size & 1);
		}
		return w;
	}
};

// One sound start of an engine's log with s_showStartSound 1: the sound world's time in ms, the emitter and
// channel, the shader's name, and where the line stands in the log.
struct kuSoundStart {
	int ms = 0;
	int emitter = 0;
	int channel = 0;
	std::string shader;
	size_t at = 0;
};

// Every "<ms>ms: StartSound(<emitter>:<channel>): <shader>: ... Playing ..." of a log, in its order: each
// sound an emitter started.
inline std::vector<kuSoundStart> kuSoundStarts(const std::string& log) {
	std::vector<kuSoundStart> out;
	const std::string mark = "ms: StartSound(";
	for (size_t at = log.find(mark); at != std::string::npos; at = log.find(mark, at + 1)) {
		size_t begin = at;
		while (begin > 0 && isdigit(static_cast<unsigned char>(log[begin - 1]))) {
			begin--;
		}
		if (begin == at) {
			continue;
		}
		kuSoundStart s;
		s.ms = atoi(log.c_str() + begin);
		s.at = begin;
		const char* p = log.c_str() + at + mark.size();
		char* end = nullptr;
		s.emitter = static_cast<int>(strtol(p, &end, 10));
		if (*end != ':') {
			continue;
		}
		s.channel = static_cast<int>(strtol(end + 1, &end, 10));
		if (strncmp(end, "): ", 3) != 0) {
			continue;
		}
		const char* name = end + 3;
		const char* nameEnd = strpbrk(name, ":\n");
		s.shader.assign(name, nameEnd != nullptr ? nameEnd - name : strlen(name));
		// the lines of sounds the emitter refused ("Already started this frame", "No Entries", ...) say no
		// "Playing"
		const size_t lineEnd = log.find('\n', at);
		const size_t playing = log.find(": Playing ", at);
		if (playing != std::string::npos && playing < lineEnd) {
			out.push_back(s);
		}
	}
	return out;
}

// The starts of one shader between two positions of the log.
inline std::vector<kuSoundStart> kuSoundStartsOf(const std::vector<kuSoundStart>& starts, const std::string& shader,
                                                 size_t from = 0, size_t to = std::string::npos) {
	std::vector<kuSoundStart> out;
	for (const kuSoundStart& s : starts) {
		if (s.shader == shader && s.at >= from && s.at < to) {
			out.push_back(s);
		}
	}
	return out;
}

// The wave's onset for each of the logged sound times (ms), under the one offset between the clocks that lets
// the most of them find an onset within tolerance seconds; -1 for those left without. The offset is tried from
// every pairing of a time with an onset, so a sound the engine started but nobody hears, or one heard that
// the times do not name, does not shift the rest.
inline std::vector<double> kuMatchOnsets(const std::vector<int>& loggedMs, const std::vector<double>& onsets,
                                         double tolerance) {
	std::vector<double> best(loggedMs.size(), -1.0);
	size_t bestCount = 0;
	double bestSpread = 0;
	for (const int anchor : loggedMs) {
		for (const double heard : onsets) {
			const double offset = heard - anchor / 1000.0;
			std::vector<double> match(loggedMs.size(), -1.0);
			size_t count = 0;
			double spread = 0;
			for (size_t i = 0; i < loggedMs.size(); i++) {
				const double want = loggedMs[i] / 1000.0 + offset;
				double nearest = -1, distance = tolerance;
				for (const double o : onsets) {
					if (std::fabs(o - want) <= distance) {
						distance = std::fabs(o - want);
						nearest = o;
					}
				}
				if (nearest >= 0) {
					match[i] = nearest;
					count++;
					spread += distance;
				}
			}
			if (count > bestCount || (count == bestCount && count > 0 && spread < bestSpread)) {
				best = match;
				bestCount = count;
				bestSpread = spread;
			}
		}
	}
	return best;
}

// Whether each of the onsets kuMatchOnsets found for starts logged in time order is the sound's own: every one
// heard later than the one heard before it. Sounds closer than the onset detector's quiet gap, or within
// twice the tolerance of each other, can be handed one onset between them, which only this tells.
inline bool kuOwnOnsets(const std::vector<double>& heard) {
	double last = -1;
	for (const double h : heard) {
		if (h >= 0) {
			if (h <= last) {
				return false;
			}
			last = h;
		}
	}
	return true;
}

// The onsets between two times in seconds.
inline int kuOnsetsBetween(const std::vector<double>& onsets, double from, double to) {
	return static_cast<int>(std::count_if(onsets.begin(), onsets.end(), [&](double o) { return o > from && o < to; }));
}

#endif
