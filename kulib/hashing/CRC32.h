#ifndef KULIB_HASHING_CRC32_H
#define KULIB_HASHING_CRC32_H

// CRC-32 of IEEE 802.3 (reflected polynomial 0xEDB88320), the one zlib and PNG use.
// Incremental: Init, any number of Update calls over any split of the data, Finish.
// The state is a plain value owned by the caller, so any thread may run its own.

#include <cstddef>
#include <cstdint>

// The standard byte-wise table of the reflected polynomial.
extern const uint32_t (&ku_crctable)[256];

void CRC32_InitChecksum(uint32_t& crcvalue);
// Feeds one byte: value = (value >> 8) ^ ku_crctable[(value ^ b) & 0xFF].
void CRC32_Update(uint32_t& crcvalue, const unsigned char data);
// Feeds len bytes in order (len 0 or more; data may be null when len is 0).
void CRC32_UpdateChecksum(uint32_t& crcvalue, const void* data, int len);
void CRC32_FinishChecksum(uint32_t& crcvalue);
// Init, update over the block, finish; an empty block gives 0.
uint32_t CRC32_BlockChecksum(const void* data, int length);

// The two ways the register runs over a buffer, open so that tests can hold
// each against the byte-wise definition on any host. Both take and return the
// running (not inverted) register.
struct kuCRC32Paths {
	// Sixteen-way table slicing; every host.
	static uint32_t Portable(uint32_t crcvalue, const void* data, size_t len);
	// True when the processor multiplies without carries (folding path).
	static bool HasWide();
	// Carry-less folding for 64 bytes or more where the processor has it; else Portable.
	static uint32_t Wide(uint32_t crcvalue, const void* data, size_t len);
};

#endif
