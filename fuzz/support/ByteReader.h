#ifndef FUZZ_SUPPORT_BYTEREADER_H
#define FUZZ_SUPPORT_BYTEREADER_H

// An input read a byte at a time as a script of choices; past its end every
// byte reads as 0, so a script may stop anywhere.

#include <cstddef>
#include <cstdint>

class KuFuzzByteReader {
public:
	KuFuzzByteReader(const uint8_t* data, size_t size) : data(data), size(size) {}
	bool More() const { return pos < size; }
	int Byte() { return pos < size ? data[pos++] : 0; }
	int Signed() { return static_cast<int8_t>(Byte()); }

private:
	const uint8_t* data;
	size_t size;
	size_t pos = 0;
};

#endif
