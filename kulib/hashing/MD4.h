#ifndef KULIB_HASHING_MD4_H
#define KULIB_HASHING_MD4_H

// MD4 message digest (RFC 1320). Incremental: Init, Update over any split of
// the data, Final. The context is a plain record owned by the caller.

#include <cstdint>

struct MD4_CTX {
	uint32_t state[4];
	uint32_t count[2];  // message length in bits, low word then high word
	unsigned char buffer[64];
};

void MD4_Init(MD4_CTX* context);
// data may be null when inputLen is 0.
void MD4_Update(MD4_CTX* context, const unsigned char* input, uint32_t inputLen);
// Pads, writes the 16-byte digest (state words little-endian) and zeroes the context.
void MD4_Final(MD4_CTX* context, unsigned char digest[16]);

// The MD4 digest of the block folded to 32 bits: the XOR of its four
// little-endian words. The folded value is stored in files and compared
// between peers, so the fold must not change.
uint32_t MD4_BlockChecksum(const void* data, int length);

#endif
