#ifndef SYS_SESSION_LZWCOMPRESSOR_H
#define SYS_SESSION_LZWCOMPRESSOR_H

// The network payload coder: byte-oriented LZW with 9- to 12-bit codes, packed
// least significant bit first, and a 4096-entry dictionary that starts over
// when full. A stream has no header, end code or length: the reader stops
// where its buffer ends. Works in caller-owned buffers and never allocates;
// running out of room sets a flag instead of failing.
//
// The state that must outlive one compressor object (dictionary and bit
// writer) is a separate record, so that several objects can build one stream
// in turn (Start with append). One thread at a time per stream.

#include <cstdint>

struct lzwCompressionData_t {
	static const int LZW_DICT_SIZE = 4096;

	uint8_t entryByte[LZW_DICT_SIZE] = {};     // last byte of each entry; 0..255 are the single bytes
	uint16_t entryPrefix[LZW_DICT_SIZE] = {};  // prefix code, 0xffff for the roots
	int nextCode = 256;                        // next free entry
	int codeBits = 9;                          // current code width
	int codeWord = -1;                         // string matched so far while compressing; -1 none
	uint64_t bitBuffer = 0;                    // bits not yet written or consumed, low bits first
	int bitCount = 0;                          // valid bits in bitBuffer
	int bytesWritten = 0;                      // compressed bytes written so far
};

class kuLZWCompressor {
public:
	static const int LZW_START_BITS = 9;
	static const int LZW_MAX_BITS = 12;
	static const int LZW_FIRST_CODE = 256;
	static const int LZW_HASH_SIZE = 1024;
	static const int LZW_BLOCK_SIZE = 32768;

	explicit kuLZWCompressor(lzwCompressionData_t* lzwData) : lzwData(lzwData) {}

	// Prepares to compress into, or decompress from, data (maxSize bytes). Without
	// append the stream starts fresh; with append it continues at bytesWritten
	// with the dictionary it had.
	void Start(uint8_t* data, int maxSize, bool append = false);
	// Compresses one byte. Once IsOverflowed() the caller stops writing: the
	// flag rises while End's flush still fits.
	void WriteByte(uint8_t value);
	// Flushes the pending code and the last partial byte; the stream's length,
	// or -1 when it is empty or the flush did not fit.
	int End();

	// The next decompressed byte, or -1 at the end of the input (which also
	// sets the overflow flag unless ignoreOverflow).
	int ReadByte(bool ignoreOverflow = false) {
		return blockIndex < blockSize ? block[blockIndex++] : ReadByteSlow(ignoreOverflow);
	}

	// Keep and go back to the stream's write position (not its dictionary): for
	// dropping what was written since, then End.
	void Save();
	void Restore();

	bool IsOverflowed() const { return overflowed; }
	int Length() const { return lzwData->bytesWritten; }
	int GetReadCount() const { return bytesRead; }

private:
	int ReadByteSlow(bool ignoreOverflow);
	void WriteBits(uint32_t value, int bits);
	int ReadBits(int bits);
	int Lookup(int w, int k) const;
	int AddToDict(int w, int k);
	bool BumpBits();
	bool WriteChain(int code);
	void DecompressBlock();
	void ClearHash();

	lzwCompressionData_t* lzwData;
	uint16_t hash[LZW_HASH_SIZE];
	uint16_t nextHash[lzwCompressionData_t::LZW_DICT_SIZE];
	int oldCode = -1;
	uint8_t* data = nullptr;
	int maxSize = 0;
	bool overflowed = false;
	int bytesRead = 0;

	uint8_t block[LZW_BLOCK_SIZE];
	int blockSize = 0;
	int blockIndex = 0;

	int savedBytesWritten = 0;
	int savedCodeWord = 0;
	int savedCodeBits = 0;
	uint64_t savedBitBuffer = 0;
	int savedBitCount = 0;
};

#endif
