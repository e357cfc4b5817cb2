#ifndef BENCH_SUPPORT_SAWPATCH_H
#define BENCH_SUPPORT_SAWPATCH_H

// Shared by the music benchmarks: a looped saw-wave instrument every program
// plays, and the writing of it (and other set-up files) into a private folder.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace benchmusic {

const int RATE = 22050;

inline void Put32(std::vector<uint8_t>& v, uint32_t x) {
	for (int i = 0; i < 4; i++) {
		v.push_back(static_cast<uint8_t>(x >> (8 * i)));
	}
}

// One looped 16-bit saw wave with envelope and vibrato, 100 values a period.
inline std::vector<uint8_t> SawPatch() {
	std::vector<uint8_t> p(239, 0);
	memcpy(p.data(), "GF1PATCH110\0ID#000002\0", 22);
	p[82] = p[151] = p[198] = 1;
	const int n = 2000;
	std::vector<uint8_t> rec(8, 0);
	Put32(rec, n * 2);
	Put32(rec, 200);
	Put32(rec, n * 2);
	rec.push_back(RATE & 0xFF);
	rec.push_back(RATE >> 8);
	Put32(rec, 0);
	Put32(rec, 20000000);
	Put32(rec, 220500);
	rec.push_back(0);
	rec.push_back(4);
	rec.push_back(7);
	for (uint8_t b : {63, 63, 63, 0x94, 0x94, 0x94, 250, 240, 230, 0, 0, 0, 0, 0, 0, 20, 100, 40}) {
		rec.push_back(b);
	}
	rec.push_back(1 | 4 | 32 | 64);
	rec.resize(96, 0);
	for (int i = 0; i < n; i++) {
		const int16_t v = static_cast<int16_t>((i % 100) * 300 - 15000);
		rec.push_back(static_cast<uint8_t>(v));
		rec.push_back(static_cast<uint8_t>(v >> 8));
	}
	p.insert(p.end(), rec.begin(), rec.end());
	return p;
}

// Writes a file, making its folder first; a benchmark that cannot set up stops.
inline void Write(const std::string& path, const void* data, size_t size) {
	if (system(("mkdir -p '" + path.substr(0, path.rfind('/')) + "'").c_str()) != 0) {
		abort();
	}
	FILE* f = fopen(path.c_str(), "wb");
	if (!f) {
		abort();
	}
	fwrite(data, 1, size, f);
	fclose(f);
}

}  // namespace benchmusic

#endif
