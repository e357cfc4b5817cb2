// The network payload readers over arbitrary bytes: the LZW decoder, the
// zero-run reader over it and over memory; then the input compressed into a
// buffer of a chosen size, which must decode to what was written before the
// coder said it was full.

#include <cstring>
#include <memory>
#include <vector>

#include "fuzz/support/Fuzz.h"
#include "sys/session/LZWCompressor.h"
#include "sys/session/ZeroRunLengthCompressor.h"

namespace {

struct Coder {
	lzwCompressionData_t data;
	kuLZWCompressor lzw{&data};
};

// No code stands for more than 4096 bytes.
const size_t MAX_DECODED = 1 << 22;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	KuFuzzReset();
	if (size < 2 || size > (1 << 15)) {
		return 0;
	}
	const int mode = data[0] % 3;
	const int limit = 1 + data[1] * 8;
	std::vector<uint8_t> input(data + 2, data + size);
	static Coder coder;  // large: once per process

	if (mode == 0) {
		coder.lzw.Start(input.data(), static_cast<int>(input.size()));
		size_t count = 0;
		while (coder.lzw.ReadByte(true) >= 0) {
			if (++count > MAX_DECODED) {
				abort();  // the end of the input must end the stream
			}
		}
	} else if (mode == 1) {
		coder.lzw.Start(input.data(), static_cast<int>(input.size()));
		kuZeroRunLengthCompressor z;
		z.Start(nullptr, &coder.lzw, 0);
		std::vector<uint8_t> out(limit);
		z.ReadBytes(out.data(), limit);
	} else {
		kuZeroRunLengthCompressor z;
		z.Start(input.data(), nullptr, static_cast<int>(input.size()));
		std::vector<uint8_t> out(limit * 4);
		z.ReadBytes(out.data(), static_cast<int>(out.size()));
	}

	// A round trip into a buffer that may be too small.
	std::vector<uint8_t> stream(limit);
	coder.lzw.Start(stream.data(), limit);
	size_t written = 0;
	while (written < input.size() && !coder.lzw.IsOverflowed()) {
		coder.lzw.WriteByte(input[written++]);
	}
	int length = coder.lzw.End();
	if (length > limit || (length < 0 && limit >= 2 && written > 0)) {
		abort();  // the flush must fit once the coder has said it is full (a code takes 2 bytes)
	}
	if (length < 0) {
		return 0;
	}
	coder.lzw.Start(stream.data(), length);
	for (size_t i = 0; i < written; i++) {
		if (coder.lzw.ReadByte() != input[i]) {
			abort();
		}
	}
	if (coder.lzw.ReadByte(true) != -1) {
		abort();
	}
	return 0;
}
