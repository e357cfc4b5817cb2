/*
 * Computes MD5 by mixing 64-byte blocks into four 32-bit state words, and can fold the finished
 * digest to 32 bits. kuMDBlock collects input in the context and calls the transform whenever a
 * block is full, so the split of the data between updates does not affect the digest. A context
 * goes through Init, its updates in message order, then Final; the one-shot checksum runs that
 * whole sequence on a local context.
 */
#include "kulib/hashing/MD5.h"

#include <cstring>

#include "kulib/Lib.h"
#include "kulib/hashing/MDBlock.h"

namespace {

inline uint32_t Rotl(uint32_t x, int n) {
	return (x << n) | (x >> (32 - n));
}

// Picks y's bit where x is 1 and z's where x is 0, without needing ~x: with x = 1 the two z terms
// cancel and leave y.
inline uint32_t F(uint32_t x, uint32_t y, uint32_t z) {
	return z ^ (x & (y ^ z));
}
// The same choice steered by z: 1 picks x, 0 picks y. With x = 1, y = 0, z = 1 it gives 0 ^ (1 &
// 1) = 1, which is x.
inline uint32_t G(uint32_t x, uint32_t y, uint32_t z) {
	return y ^ (z & (x ^ y));
}
inline uint32_t H(uint32_t x, uint32_t y, uint32_t z) {
	return x ^ y ^ z;
}
inline uint32_t I(uint32_t x, uint32_t y, uint32_t z) {
	return y ^ (x | ~z);
}

// Unlike the MD4 steps, b is added after the rotation. The arguments a to d are pasted in without
// parentheses and b is used twice, so pass plain variables. Each step overwrites the word named
// first, and later steps read the new value, so the steps cannot be reordered.
#define KU_MD5_STEP(f, a, b, c, d, x, t, s) a = b + Rotl(a + f(b, c, d) + (x) + (t), s)

void MD5_Transform(uint32_t state[4], const unsigned char block[64]) {
	uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
	uint32_t x[16];
	kuMDBlock::Decode(x, block, 16);

	// Round 1 takes the words in order, with shifts 7, 12, 17, 22 repeating.
	KU_MD5_STEP(F, a, b, c, d, x[0], 0xD76AA478u, 7);
	KU_MD5_STEP(F, d, a, b, c, x[1], 0xE8C7B756u, 12);
	KU_MD5_STEP(F, c, d, a, b, x[2], 0x242070DBu, 17);
	KU_MD5_STEP(F, b, c, d, a, x[3], 0xC1BDCEEEu, 22);
	KU_MD5_STEP(F, a, b, c, d, x[4], 0xF57C0FAFu, 7);
	KU_MD5_STEP(F, d, a, b, c, x[5], 0x4787C62Au, 12);
	KU_MD5_STEP(F, c, d, a, b, x[6], 0xA8304613u, 17);
	KU_MD5_STEP(F, b, c, d, a, x[7], 0xFD469501u, 22);
	KU_MD5_STEP(F, a, b, c, d, x[8], 0x698098D8u, 7);
	KU_MD5_STEP(F, d, a, b, c, x[9], 0x8B44F7AFu, 12);
	KU_MD5_STEP(F, c, d, a, b, x[10], 0xFFFF5BB1u, 17);
	KU_MD5_STEP(F, b, c, d, a, x[11], 0x895CD7BEu, 22);
	KU_MD5_STEP(F, a, b, c, d, x[12], 0x6B901122u, 7);
	KU_MD5_STEP(F, d, a, b, c, x[13], 0xFD987193u, 12);
	KU_MD5_STEP(F, c, d, a, b, x[14], 0xA679438Eu, 17);
	KU_MD5_STEP(F, b, c, d, a, x[15], 0x49B40821u, 22);

	// Round 2 starts at word 1 and advances by 5 modulo 16: 1, 6, 11, then 16 wraps to 0.
	KU_MD5_STEP(G, a, b, c, d, x[1], 0xF61E2562u, 5);
	KU_MD5_STEP(G, d, a, b, c, x[6], 0xC040B340u, 9);
	KU_MD5_STEP(G, c, d, a, b, x[11], 0x265E5A51u, 14);
	KU_MD5_STEP(G, b, c, d, a, x[0], 0xE9B6C7AAu, 20);
	KU_MD5_STEP(G, a, b, c, d, x[5], 0xD62F105Du, 5);
	KU_MD5_STEP(G, d, a, b, c, x[10], 0x02441453u, 9);
	KU_MD5_STEP(G, c, d, a, b, x[15], 0xD8A1E681u, 14);
	KU_MD5_STEP(G, b, c, d, a, x[4], 0xE7D3FBC8u, 20);
	KU_MD5_STEP(G, a, b, c, d, x[9], 0x21E1CDE6u, 5);
	KU_MD5_STEP(G, d, a, b, c, x[14], 0xC33707D6u, 9);
	KU_MD5_STEP(G, c, d, a, b, x[3], 0xF4D50D87u, 14);
	KU_MD5_STEP(G, b, c, d, a, x[8], 0x455A14EDu, 20);
	KU_MD5_STEP(G, a, b, c, d, x[13], 0xA9E3E905u, 5);
	KU_MD5_STEP(G, d, a, b, c, x[2], 0xFCEFA3F8u, 9);
	KU_MD5_STEP(G, c, d, a, b, x[7], 0x676F02D9u, 14);
	KU_MD5_STEP(G, b, c, d, a, x[12], 0x8D2A4C8Au, 20);

	// Round 3 starts at word 5 and advances by 3 modulo 16: 5, 8, 11, 14, then 17 wraps to 1.
	KU_MD5_STEP(H, a, b, c, d, x[5], 0xFFFA3942u, 4);
	KU_MD5_STEP(H, d, a, b, c, x[8], 0x8771F681u, 11);
	KU_MD5_STEP(H, c, d, a, b, x[11], 0x6D9D6122u, 16);
	KU_MD5_STEP(H, b, c, d, a, x[14], 0xFDE5380Cu, 23);
	KU_MD5_STEP(H, a, b, c, d, x[1], 0xA4BEEA44u, 4);
	KU_MD5_STEP(H, d, a, b, c, x[4], 0x4BDECFA9u, 11);
	KU_MD5_STEP(H, c, d, a, b, x[7], 0xF6BB4B60u, 16);
	KU_MD5_STEP(H, b, c, d, a, x[10], 0xBEBFBC70u, 23);
	KU_MD5_STEP(H, a, b, c, d, x[13], 0x289B7EC6u, 4);
	KU_MD5_STEP(H, d, a, b, c, x[0], 0xEAA127FAu, 11);
	KU_MD5_STEP(H, c, d, a, b, x[3], 0xD4EF3085u, 16);
	KU_MD5_STEP(H, b, c, d, a, x[6], 0x04881D05u, 23);
	KU_MD5_STEP(H, a, b, c, d, x[9], 0xD9D4D039u, 4);
	KU_MD5_STEP(H, d, a, b, c, x[12], 0xE6DB99E5u, 11);
	KU_MD5_STEP(H, c, d, a, b, x[15], 0x1FA27CF8u, 16);
	KU_MD5_STEP(H, b, c, d, a, x[2], 0xC4AC5665u, 23);

	// Round 4 starts at word 0 and advances by 7 modulo 16: 0, 7, 14, then 21 wraps to 5.
	KU_MD5_STEP(I, a, b, c, d, x[0], 0xF4292244u, 6);
	KU_MD5_STEP(I, d, a, b, c, x[7], 0x432AFF97u, 10);
	KU_MD5_STEP(I, c, d, a, b, x[14], 0xAB9423A7u, 15);
	KU_MD5_STEP(I, b, c, d, a, x[5], 0xFC93A039u, 21);
	KU_MD5_STEP(I, a, b, c, d, x[12], 0x655B59C3u, 6);
	KU_MD5_STEP(I, d, a, b, c, x[3], 0x8F0CCC92u, 10);
	KU_MD5_STEP(I, c, d, a, b, x[10], 0xFFEFF47Du, 15);
	KU_MD5_STEP(I, b, c, d, a, x[1], 0x85845DD1u, 21);
	KU_MD5_STEP(I, a, b, c, d, x[8], 0x6FA87E4Fu, 6);
	KU_MD5_STEP(I, d, a, b, c, x[15], 0xFE2CE6E0u, 10);
	KU_MD5_STEP(I, c, d, a, b, x[6], 0xA3014314u, 15);
	KU_MD5_STEP(I, b, c, d, a, x[13], 0x4E0811A1u, 21);
	KU_MD5_STEP(I, a, b, c, d, x[4], 0xF7537E82u, 6);
	KU_MD5_STEP(I, d, a, b, c, x[11], 0xBD3AF235u, 10);
	KU_MD5_STEP(I, c, d, a, b, x[2], 0x2AD7D2BBu, 15);
	KU_MD5_STEP(I, b, c, d, a, x[9], 0xEB86D391u, 21);

	state[0] += a;
	state[1] += b;
	state[2] += c;
	state[3] += d;
}

#undef KU_MD5_STEP

}  // namespace

void MD5_Init(MD5_CTX* ctx) {
	ctx->state[0] = 0x67452301u;
	ctx->state[1] = 0xEFCDAB89u;
	ctx->state[2] = 0x98BADCFEu;
	ctx->state[3] = 0x10325476u;
	// The count also gives the fill position in buffer, so it must start at 0; the buffer itself
	// needs no clearing because bytes are written before they are hashed.
	ctx->count[0] = ctx->count[1] = 0;
}

void MD5_Update(MD5_CTX* ctx, const unsigned char* buf, uint64_t len) {
	kuAssert(buf != nullptr || len == 0);
	kuMDBlock::Update(ctx, MD5_Transform, buf, len);
}

// The context ends up all zero, which is not the starting state, so MD5_Init must run again before
// it is reused.
void MD5_Final(MD5_CTX* ctx, unsigned char digest[16]) {
	kuMDBlock::Final(ctx, MD5_Transform, digest);
}

// Empty input folds to 0x3B75655E: 0xD98C1DD4 ^ 0x04B2008F ^ 0x980980E9 ^ 0x7E42F8EC.
uint32_t MD5_BlockChecksum(const void* data, uint64_t length) {
	MD5_CTX ctx;
	unsigned char digest[16];
	MD5_Init(&ctx);
	MD5_Update(&ctx, static_cast<const unsigned char*>(data), length);
	MD5_Final(&ctx, digest);
	return kuMDBlock::Fold(digest);
}
