#ifndef KULIB_HASHING_MD5_H
#define KULIB_HASHING_MD5_H

// MD5 message digest (RFC 1321). Incremental: Init, Update over any split of
// the data, Final. The context is a plain record owned by the caller.

#include <cstdint>

struct MD5_CTX {
	uint32_t state[4];
	uint32_t count[2];  // message length in bits, low word then high word
	unsigned char buffer[64];
};

void MD5_Init(MD5_CTX* ctx);
// buf may be null when len is 0.
void MD5_Update(MD5_CTX* ctx, const unsigned char* buf, uint64_t len);
// Pads, writes the 16-byte digest (state words little-endian) and zeroes the context.
void MD5_Final(MD5_CTX* ctx, unsigned char digest[16]);

// The MD5 digest of the block folded to 32 bits: the XOR of its four
// little-endian words. The folded value is stored in files and compared
// between peers, so the fold must not change.
uint32_t MD5_BlockChecksum(const void* data, uint64_t length);

#endif
