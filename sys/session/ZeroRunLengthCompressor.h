#ifndef SYS_SESSION_ZERORUNLENGTHCOMPRESSOR_H
#define SYS_SESSION_ZERORUNLENGTHCOMPRESSOR_H

// Runs of zero bytes as a two-byte marker: a 0 is always followed by a count
// 1..255 and the pair stands for that many zeros; any other byte stands for
// itself. Writes to memory or feeds an LZW coder; reads back the same way.
// maxSize bounds the bytes this layer produces (or, reading, consumes from
// memory); a write that does not fit makes every later write fail too.

#include <cstdint>

class kuLZWCompressor;

class kuZeroRunLengthCompressor {
public:
	// dest is used when comp is null.
	void Start(uint8_t* dest, kuLZWCompressor* comp, int maxSize);

	bool WriteByte(uint8_t value);
	void WriteBytes(const uint8_t* data, int count);
	// Flushes a pending run of zeros.
	bool WriteRun();
	// Bytes produced, or -1 when any write did not fit.
	int End();

	// The next byte, or -1 at the end of the input.
	int ReadByte();
	// count bytes; 0xFF where the input ended.
	void ReadBytes(uint8_t* out, int count);

	int CompressedSize() const { return compressed; }

private:
	bool WriteRaw(uint8_t value);
	bool FlushZeros();
	int ReadInternal();

	int zeroCount = 0;
	kuLZWCompressor* comp = nullptr;
	uint8_t* dest = nullptr;
	int compressed = 0;
	int maxSize = 0;
};

#endif
