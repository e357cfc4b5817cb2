/*
 * Computes MD4 by running a 64-byte compression step over the message and can reduce the 16-byte
 * digest to one 32-bit value. The context carries the four state words, the bit count and a partly
 * filled block between calls, while kuMDBlock handles buffering and padding and calls back into
 * the transform here. Init must come first, then the updates in message order, then Final.
 */
#include "kulib/hashing/MD4.h"

#include <cstring>

#include "kulib/Lib.h"
#include "kulib/hashing/MDBlock.h"

namespace {

// n must stay within 1 to 31, since a shift by 32 is undefined; the steps here use 3 to 19.
inline uint32_t Rotl(uint32_t x, int n) {
	return (x << n) | (x >> (32 - n));
}

// Bitwise choice: where a bit of x is 1 the result takes y's bit, otherwise z's.
inline uint32_t F(uint32_t x, uint32_t y, uint32_t z) {
	return (x & y) | (~x & z);
}
// Bitwise majority: a result bit is 1 when at least two inputs have it set.
inline uint32_t G(uint32_t x, uint32_t y, uint32_t z) {
	return (x & y) | (x & z) | (y & z);
}
inline uint32_t H(uint32_t x, uint32_t y, uint32_t z) {
	return x ^ y ^ z;
}

// Changes just its first argument, so callers rotate the order a, d, c, b to update each word in
// turn.
inline void FF(uint32_t& a, uint32_t b, uint32_t c, uint32_t d, uint32_t x, int s) {
	a = Rotl(a + F(b, c, d) + x, s);
}
inline void GG(uint32_t& a, uint32_t b, uint32_t c, uint32_t d, uint32_t x, int s) {
	a = Rotl(a + G(b, c, d) + x + 0x5A827999u, s);
}
inline void HH(uint32_t& a, uint32_t b, uint32_t c, uint32_t d, uint32_t x, int s) {
	a = Rotl(a + H(b, c, d) + x + 0x6ED9EBA1u, s);
}

void MD4_Transform(uint32_t state[4], const unsigned char block[64]) {
	uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
	uint32_t x[16];
	kuMDBlock::Decode(x, block, 16);

	// round 1
	FF(a, b, c, d, x[0], 3);
	FF(d, a, b, c, x[1], 7);
	FF(c, d, a, b, x[2], 11);
	FF(b, c, d, a, x[3], 19);
	FF(a, b, c, d, x[4], 3);
	FF(d, a, b, c, x[5], 7);
	FF(c, d, a, b, x[6], 11);
	FF(b, c, d, a, x[7], 19);
	FF(a, b, c, d, x[8], 3);
	FF(d, a, b, c, x[9], 7);
	FF(c, d, a, b, x[10], 11);
	FF(b, c, d, a, x[11], 19);
	FF(a, b, c, d, x[12], 3);
	FF(d, a, b, c, x[13], 7);
	FF(c, d, a, b, x[14], 11);
	FF(b, c, d, a, x[15], 19);

	// round 2
	GG(a, b, c, d, x[0], 3);
	GG(d, a, b, c, x[4], 5);
	GG(c, d, a, b, x[8], 9);
	GG(b, c, d, a, x[12], 13);
	GG(a, b, c, d, x[1], 3);
	GG(d, a, b, c, x[5], 5);
	GG(c, d, a, b, x[9], 9);
	GG(b, c, d, a, x[13], 13);
	GG(a, b, c, d, x[2], 3);
	GG(d, a, b, c, x[6], 5);
	GG(c, d, a, b, x[10], 9);
	GG(b, c, d, a, x[14], 13);
	GG(a, b, c, d, x[3], 3);
	GG(d, a, b, c, x[7], 5);
	GG(c, d, a, b, x[11], 9);
	GG(b, c, d, a, x[15], 13);

	// round 3
	HH(a, b, c, d, x[0], 3);
	HH(d, a, b, c, x[8], 9);
	HH(c, d, a, b, x[4], 11);
	HH(b, c, d, a, x[12], 15);
	HH(a, b, c, d, x[2], 3);
	HH(d, a, b, c, x[10], 9);
	HH(c, d, a, b, x[6], 11);
	HH(b, c, d, a, x[14], 15);
	HH(a, b, c, d, x[1], 3);
	HH(d, a, b, c, x[9], 9);
	HH(c, d, a, b, x[5], 11);
	HH(b, c, d, a, x[13], 15);
	HH(a, b, c, d, x[3], 3);
	HH(d, a, b, c, x[11], 9);
	HH(c, d, a, b, x[7], 11);
	HH(b, c, d, a, x[15], 15);

	// Adding the block's result to the old state chains the blocks, so their order affects the
	// digest.
	state[0] += a;
	state[1] += b;
	state[2] += c;
	state[3] += d;
}

}  // namespace

void MD4_Init(MD4_CTX* context) {
	context->count[0] = context->count[1] = 0;
	context->state[0] = 0x67452301u;
	context->state[1] = 0xEFCDAB89u;
	context->state[2] = 0x98BADCFEu;
	context->state[3] = 0x10325476u;
}

void MD4_Update(MD4_CTX* context, const unsigned char* input, uint32_t inputLen) {
	kuAssert(input != nullptr || inputLen == 0);
	kuMDBlock::Update(context, MD4_Transform, input, inputLen);
}

void MD4_Final(MD4_CTX* context, unsigned char digest[16]) {
	kuMDBlock::Final(context, MD4_Transform, digest);
}

uint32_t MD4_BlockChecksum(const void* data, int length) {
	kuAssert(length >= 0);
	MD4_CTX ctx;
	unsigned char digest[16];
	MD4_Init(&ctx);
	// A negative length that gets past the assertion counts as 0. Empty input still hashes one
	// padding block and folds to 0xC6F640B7, not 0.
	MD4_Update(&ctx, static_cast<const unsigned char*>(data), length > 0 ? static_cast<uint32_t>(length) : 0);
	MD4_Final(&ctx, digest);
	return kuMDBlock::Fold(digest);
}
