#include "sys/session/LZWCompressor.h"

#include <cstring>

namespace {

const uint16_t NO_CODE = 0xffff;
// Decoding starts a new block only while this much room is left for the longest string.
const int BLOCK_FILL = 0x7000;

int HashOf(int w, int k) {
	return (w ^ k) & (kuLZWCompressor::LZW_HASH_SIZE - 1);
}

}  // namespace

void kuLZWCompressor::ClearHash() {
	memset(hash, 0xff, sizeof(hash));
}

void kuLZWCompressor::Start(uint8_t* data_, int maxSize_, bool append) {
	ClearHash();
	oldCode = -1;
	data = data_;
	maxSize = maxSize_;
	overflowed = false;
	bytesRead = 0;
	blockSize = 0;
	blockIndex = 0;
	savedBytesWritten = 0;
	savedCodeWord = 0;
	savedCodeBits = 0;
	savedBitBuffer = 0;
	savedBitCount = 0;

	if (!append) {
		for (int i = 0; i < LZW_FIRST_CODE; i++) {
			lzwData->entryByte[i] = static_cast<uint8_t>(i);
			lzwData->entryPrefix[i] = NO_CODE;
		}
		lzwData->nextCode = LZW_FIRST_CODE;
		lzwData->codeBits = LZW_START_BITS;
		lzwData->codeWord = -1;
		lzwData->bitBuffer = 0;
		lzwData->bitCount = 0;
		lzwData->bytesWritten = 0;
		return;
	}

	// Same codes, fresh chains: re-insert every existing entry in order.
	int oldNext = lzwData->nextCode;
	if (oldNext > lzwCompressionData_t::LZW_DICT_SIZE) {
		oldNext = lzwCompressionData_t::LZW_DICT_SIZE;
	}
	lzwData->nextCode = LZW_FIRST_CODE;
	for (int i = LZW_FIRST_CODE; i < oldNext; i++) {
		AddToDict(lzwData->entryPrefix[i], lzwData->entryByte[i]);
	}
}

void kuLZWCompressor::WriteBits(uint32_t value, int bits) {
	lzwCompressionData_t& s = *lzwData;
	// Only a caller writing on after overflow can pile up this many bits.
	if (s.bitCount + bits > 64) {
		overflowed = true;
		return;
	}
	s.bitBuffer |= static_cast<uint64_t>(value) << s.bitCount;
	s.bitCount += bits;
	while (s.bitCount > 7) {
		if (s.bytesWritten >= maxSize) {
			overflowed = true;
			return;
		}
		data[s.bytesWritten++] = static_cast<uint8_t>(s.bitBuffer & 0xff);
		s.bitBuffer >>= 8;
		s.bitCount -= 8;
	}
}

int kuLZWCompressor::ReadBits(int bits) {
	lzwCompressionData_t& s = *lzwData;
	while (s.bitCount < bits) {
		if (bytesRead >= maxSize) {
			return -1;
		}
		s.bitBuffer |= static_cast<uint64_t>(data[bytesRead++]) << s.bitCount;
		s.bitCount += 8;
	}
	int value = static_cast<int>(s.bitBuffer & ((1u << bits) - 1));
	s.bitBuffer >>= bits;
	s.bitCount -= bits;
	return value;
}

int kuLZWCompressor::Lookup(int w, int k) const {
	if (w == -1) {
		return k;
	}
	for (int i = hash[HashOf(w, k)]; i != NO_CODE; i = nextHash[i]) {
		if (lzwData->entryByte[i] == k && lzwData->entryPrefix[i] == w) {
			return i;
		}
	}
	return -1;
}

int kuLZWCompressor::AddToDict(int w, int k) {
	lzwCompressionData_t& s = *lzwData;
	int code = s.nextCode++;
	s.entryByte[code] = static_cast<uint8_t>(k);
	s.entryPrefix[code] = static_cast<uint16_t>(w);
	int h = HashOf(w, k);
	nextHash[code] = hash[h];
	hash[h] = static_cast<uint16_t>(code);
	return code;
}

bool kuLZWCompressor::BumpBits() {
	lzwCompressionData_t& s = *lzwData;
	if (s.nextCode == (1 << s.codeBits)) {
		s.codeBits++;
		if (s.codeBits > LZW_MAX_BITS) {
			s.nextCode = LZW_FIRST_CODE;
			s.codeBits = LZW_START_BITS;
			ClearHash();
			return true;
		}
	}
	return false;
}

void kuLZWCompressor::WriteByte(uint8_t value) {
	lzwCompressionData_t& s = *lzwData;
	int code = Lookup(s.codeWord, value);
	if (code >= 0) {
		s.codeWord = code;
	} else {
		WriteBits(static_cast<uint32_t>(s.codeWord), s.codeBits);
		if (!BumpBits()) {
			AddToDict(s.codeWord, value);
		}
		s.codeWord = value;
	}
	// Raised while the next byte's code, the code it leaves pending and the
	// last partial byte still fit, so that End after the flag always fits.
	if (maxSize - s.bytesWritten < (s.bitCount + s.codeBits + LZW_MAX_BITS + 7) / 8) {
		overflowed = true;
	}
}

int kuLZWCompressor::End() {
	lzwCompressionData_t& s = *lzwData;
	if (s.codeWord != -1) {
		WriteBits(static_cast<uint32_t>(s.codeWord), s.codeBits);
	}
	if (s.bitCount > 0) {
		if (s.bytesWritten >= maxSize) {
			overflowed = true;
			return -1;
		}
		data[s.bytesWritten++] = static_cast<uint8_t>(s.bitBuffer & 0xff);
		s.bitBuffer = 0;
		s.bitCount = 0;
	}
	return s.bytesWritten == 0 ? -1 : s.bytesWritten;
}

// Appends the string of code to the block, root first. A corrupt stream can
// link entries into a cycle or to codes beyond the dictionary; false then.
bool kuLZWCompressor::WriteChain(int code) {
	if (code < LZW_FIRST_CODE) {
		block[blockSize++] = static_cast<uint8_t>(code);
		return true;
	}
	uint8_t chain[lzwCompressionData_t::LZW_DICT_SIZE];
	int length = 0;
	while (code != NO_CODE) {
		if (code >= lzwCompressionData_t::LZW_DICT_SIZE || length == lzwCompressionData_t::LZW_DICT_SIZE) {
			return false;
		}
		chain[length++] = lzwData->entryByte[code];
		code = lzwData->entryPrefix[code];
	}
	while (length > 0) {
		block[blockSize++] = chain[--length];
	}
	return true;
}

void kuLZWCompressor::DecompressBlock() {
	lzwCompressionData_t& s = *lzwData;
	blockSize = 0;
	blockIndex = 0;
	while (blockSize < BLOCK_FILL) {
		int code = ReadBits(s.codeBits);
		if (code < 0) {
			return;
		}
		if (oldCode == -1) {
			if (code >= LZW_FIRST_CODE) {
				bytesRead = maxSize;  // a literal cannot be above 255: the rest is noise
				return;
			}
			block[blockSize++] = static_cast<uint8_t>(code);
			oldCode = code;
			continue;
		}
		int start = blockSize;
		if (code < s.nextCode) {
			if (!WriteChain(code)) {
				blockSize = start;
				bytesRead = maxSize;
				return;
			}
		} else {
			// Not yet in the dictionary: the previous string and its own first byte.
			if (!WriteChain(oldCode)) {
				blockSize = start;
				bytesRead = maxSize;
				return;
			}
			block[blockSize++] = block[start];
		}
		// The entry only: a stream continued for writing rebuilds the hash chains in Start.
		int entry = s.nextCode++;
		s.entryByte[entry] = block[start];
		s.entryPrefix[entry] = static_cast<uint16_t>(oldCode);
		if (BumpBits()) {
			code = -1;
		}
		oldCode = code;
	}
}

int kuLZWCompressor::ReadByteSlow(bool ignoreOverflow) {
	DecompressBlock();
	if (blockSize == 0) {
		if (!ignoreOverflow) {
			overflowed = true;
		}
		return -1;
	}
	return block[blockIndex++];
}

void kuLZWCompressor::Save() {
	savedBytesWritten = lzwData->bytesWritten;
	savedCodeWord = lzwData->codeWord;
	savedCodeBits = lzwData->codeBits;
	savedBitBuffer = lzwData->bitBuffer;
	savedBitCount = lzwData->bitCount;
}

void kuLZWCompressor::Restore() {
	lzwData->bytesWritten = savedBytesWritten;
	lzwData->codeWord = savedCodeWord;
	lzwData->codeBits = savedCodeBits;
	lzwData->bitBuffer = savedBitBuffer;
	lzwData->bitCount = savedBitCount;
}
