#ifndef FUZZ_SUPPORT_COMPRESSORFUZZ_H
#define FUZZ_SUPPORT_COMPRESSORFUZZ_H

// Shared by the compressor targets: the input after its first two bytes is
// decoded as a stream (read in pieces of a size taken from the second byte),
// then encoded and decoded again, which must give it back.

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>
#include <vector>

#include "framework/files/Compressor.h"
#include "framework/files/tests/MemoryFile.h"
#include "fuzz/support/Fuzz.h"

// Decoding garbage may produce at most this much, which bounds the run-length expansion.
const size_t KU_FUZZ_MAX_DECODED = 1 << 18;
// Junk may decode for ever (the arithmetic decoder never runs dry): a few bytes out per byte in reach every
// state of a decoder, and keep an input to a millisecond or so.
const size_t KU_FUZZ_DECODED_PER_BYTE = 4;

// One compressor of each kind for the whole run, started again by Init for every stream: the LZSS
// ones hold megabytes of window and chains, whose fresh pages cost more than the coding of an input.
inline kuCompressor& KuFuzzCompressorOf(kuCompressor* (*alloc)()) {
	static std::map<kuCompressor* (*)(), std::unique_ptr<kuCompressor>> made;
	std::unique_ptr<kuCompressor>& c = made[alloc];
	if (c == nullptr) {
		c.reset(alloc());
		KuFuzzCheck(c != nullptr);
	}
	return *c;
}

// Only the first maxPayload bytes of an input are coded; a coder whose every byte costs much (the arithmetic
// coder's model update walks its whole table) asks for fewer.
inline void KuFuzzCompressor(kuCompressor* (*alloc)(), bool matchingCalls, const uint8_t* data, size_t size,
                             size_t maxPayload = 1 << 10) {
	KuFuzzReset();
	if (size < 2 || size > (1 << 16)) {
		return;
	}
	size = std::min(size, maxPayload + 2);
	const int piece = 1 + data[1] * 37;
	const std::vector<unsigned char> payload(data + 2, data + size);

	{
		kuTestMemoryFile in(payload);
		kuCompressor* const c = &KuFuzzCompressorOf(alloc);
		c->Init(&in, false, 8);
		std::vector<unsigned char> out(piece);
		size_t total = 0;
		const size_t limit = std::min(KU_FUZZ_MAX_DECODED, 64 + payload.size() * KU_FUZZ_DECODED_PER_BYTE);
		while (total < limit) {
			const int got = c->Read(out.data(), piece);
			if (got < 0 || got > piece) {
				abort();
			}
			if (got == 0) {
				break;
			}
			total += got;
		}
	}

	kuTestMemoryFile packed;
	{
		kuCompressor* const c = &KuFuzzCompressorOf(alloc);
		c->Init(&packed, true, 8);
		for (size_t at = 0; at < payload.size(); at += piece) {
			const int n = static_cast<int>(std::min<size_t>(piece, payload.size() - at));
			c->Write(payload.data() + at, n);
		}
		c->FinishCompress();
	}
	kuCompressor* const c = &KuFuzzCompressorOf(alloc);
	c->Init(&packed, false, 8);
	std::vector<unsigned char> back(payload.size() + 1);
	size_t at = 0;
	while (at < payload.size()) {
		// the run-length coders read back write by write
		const int n = matchingCalls ? static_cast<int>(std::min<size_t>(piece, payload.size() - at))
		                            : static_cast<int>(payload.size() - at);
		const int got = c->Read(back.data() + at, n);
		if (got <= 0) {
			break;
		}
		at += got;
	}
	if (at != payload.size() || (at > 0 && memcmp(back.data(), payload.data(), at) != 0)) {
		abort();
	}
}

#endif
