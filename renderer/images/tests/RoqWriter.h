#ifndef RENDERER_IMAGES_TESTS_ROQWRITER_H
#define RENDERER_IMAGES_TESTS_ROQWRITER_H

// Small RoQ videos for tests, written chunk by chunk.

#include <initializer_list>
#include <string>

// A RoQ file: the header, then chunks of a type, a payload and an argument.
struct roqWriter_t {
	std::string bytes;
	explicit roqWriter_t(int fps = 30) {
		U16(0x1084);
		U16(0xFFFF);
		U16(0xFFFF);
		U16(fps);
	}
	void U16(unsigned v) {
		bytes += (char)(v & 0xFF);
		bytes += (char)((v >> 8) & 0xFF);
	}
	roqWriter_t& Chunk(unsigned type, const std::string& payload, unsigned arg = 0) {
		U16(type);
		const size_t n = payload.size();
		bytes += (char)(n & 0xFF);
		bytes += (char)((n >> 8) & 0xFF);
		bytes += (char)((n >> 16) & 0xFF);
		bytes += '\0';
		U16(arg);
		bytes += payload;
		return *this;
	}
	roqWriter_t& Info(int w, int h) {
		std::string p;
		for (int v : {w, h, 8, 4}) {
			p += (char)(v & 0xFF);
			p += (char)(v >> 8);
		}
		return Chunk(0x1001, p);
	}
	// Four uniform 2 x 2 cells of the given (Y, U, V) and four 4 x 4 cells, cell j made of 2 x 2 cell j.
	roqWriter_t& CodeBook(const int yuv[4][3]) {
		std::string p;
		for (int i = 0; i < 4; i++) {
			for (int k = 0; k < 4; k++) {
				p += (char)yuv[i][0];
			}
			p += (char)yuv[i][1];
			p += (char)yuv[i][2];
		}
		for (int j = 0; j < 4; j++) {
			p += std::string(4, (char)j);
		}
		return Chunk(0x1002, p, 0x0404);
	}
	roqWriter_t& Frame(const std::string& stream, unsigned arg = 0) { return Chunk(0x1011, stream, arg); }
};

// A code word of eight 2-bit codes, the first in the top bits, little-endian.
inline std::string Word(std::initializer_list<int> codes) {
	unsigned w = 0;
	int n = 0;
	for (int c : codes) {
		w |= (unsigned)c << (14 - 2 * n++);
	}
	return std::string{(char)(w & 0xFF), (char)(w >> 8)};
}

inline std::string Bytes(std::initializer_list<int> values) {
	std::string s;
	for (int v : values) {
		s += (char)v;
	}
	return s;
}

#endif
