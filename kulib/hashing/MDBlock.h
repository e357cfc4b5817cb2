#ifndef KULIB_HASHING_MDBLOCK_H
#define KULIB_HASHING_MDBLOCK_H

// The buffering, padding and folding that MD4 and MD5 share; each supplies
// its own compression function. Private to the checksum files.

#include <cstdint>
#include <cstring>

namespace kuMDBlock {

// Byte order of the digest and the length is fixed little-endian on every host.
inline void Decode(uint32_t* output, const unsigned char* input, int words) {
	for (int i = 0; i < words; i++, input += 4) {
		output[i] = static_cast<uint32_t>(input[0]) | (static_cast<uint32_t>(input[1]) << 8) |
		            (static_cast<uint32_t>(input[2]) << 16) | (static_cast<uint32_t>(input[3]) << 24);
	}
}

inline void Encode(unsigned char* output, const uint32_t* input, int words) {
	for (int i = 0; i < words; i++, output += 4) {
		output[0] = static_cast<unsigned char>(input[i]);
		output[1] = static_cast<unsigned char>(input[i] >> 8);
		output[2] = static_cast<unsigned char>(input[i] >> 16);
		output[3] = static_cast<unsigned char>(input[i] >> 24);
	}
}

typedef void (*transform_t)(uint32_t state[4], const unsigned char block[64]);

// ctx has state[4], count[2] (bits, low word first) and buffer[64].
template <class ctx_t>
void Update(ctx_t* ctx, transform_t transform, const unsigned char* buf, uint64_t len) {
	if (len == 0 || buf == nullptr) {
		return;
	}
	uint32_t index = (ctx->count[0] >> 3) & 0x3F;

	// 64-bit bit count over two words, wrapping as the algorithms define
	const uint64_t bits = (static_cast<uint64_t>(ctx->count[1]) << 32 | ctx->count[0]) + (len << 3);
	ctx->count[0] = static_cast<uint32_t>(bits);
	ctx->count[1] = static_cast<uint32_t>(bits >> 32);

	const uint64_t partLen = 64 - index;
	uint64_t i = 0;
	if (len >= partLen) {
		memcpy(&ctx->buffer[index], buf, partLen);
		transform(ctx->state, ctx->buffer);
		for (i = partLen; i + 63 < len; i += 64) {
			transform(ctx->state, &buf[i]);
		}
		index = 0;
	}
	memcpy(&ctx->buffer[index], &buf[i], len - i);
}

// Pads to 56 mod 64, appends the length, writes the digest and zeroes the context.
template <class ctx_t>
void Final(ctx_t* ctx, transform_t transform, unsigned char digest[16]) {
	static const unsigned char PADDING[64] = {0x80};
	unsigned char bits[8];
	Encode(bits, ctx->count, 2);
	const uint32_t index = (ctx->count[0] >> 3) & 0x3F;
	const uint32_t padLen = (index < 56) ? (56 - index) : (120 - index);
	Update(ctx, transform, PADDING, padLen);
	Update(ctx, transform, bits, 8);
	Encode(digest, ctx->state, 4);
	memset(ctx, 0, sizeof(*ctx));
}

// The XOR of the digest's four little-endian words.
inline uint32_t Fold(const unsigned char digest[16]) {
	uint32_t words[4];
	Decode(words, digest, 4);
	return words[0] ^ words[1] ^ words[2] ^ words[3];
}

}  // namespace kuMDBlock

#endif
