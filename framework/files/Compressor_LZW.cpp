// LZW with codes of 9 to 12 bits and a dictionary restarted when full.

#include <algorithm>
#include <cstring>

#include "framework/files/Compressor.h"

// Replaces byte strings with codes from a dictionary that both sides build alike while they work,
// so it is never sent. Write extends the pending string while the dictionary knows it, then sends
// its code and adds the longer string. DecompressBlock rebuilds each entry one code later, from
// the previous string and the first byte of the current one, and Read hands out its blocks. Both
// sides must widen the codes and restart at the same code. FinishCompress sends the string still
// pending.
kuCompressor_LZW::kuCompressor_LZW() : entryIndex(1024, 1024) {
	entryIndex.SetGranularity(1024);
	Init(nullptr, true, 8);
}

void kuCompressor_LZW::Init(kuFile* file, bool compressMode, int wordBits_) {
	kuCompressor_BitStream::Init(file, compressMode, wordBits_);
	for (int i = 0; i < LZW_DICT_SIZE; i++) {
		// The first codes stand for single bytes; a prefix of -1 ends a chain.
		entries[i].lastByte = i < LZW_FIRST_CODE ? i : 0;
		entries[i].prefixCode = -1;
	}
	entryIndex.Clear();
	nextFreeCode = LZW_FIRST_CODE;
	codeWidth = LZW_START_BITS;
	blockFill = 0;
	blockRead = 0;
	pendingCode = -1;
	previousCode = -1;
	damaged = false;
}

/*
===============================================================================
    Dictionary
===============================================================================
*/

int kuCompressor_LZW::Lookup(int prefix, int nextByte) {
	// With nothing pending, a byte is its own code. Write therefore never sends a code of -1.
	if (prefix == -1) {
		return nextByte;
	}
	for (int i = entryIndex.First(prefix ^ nextByte); i != -1; i = entryIndex.Next(i)) {
		// Different pairs can share a key, so both parts are checked.
		if (entries[i].prefixCode == prefix && entries[i].lastByte == nextByte) {
			return i;
		}
	}
	return -1;
}

int kuCompressor_LZW::AddToDict(int prefix, int nextByte) {
	const int code = nextFreeCode;
	entries[code].lastByte = nextByte;
	entries[code].prefixCode = prefix;
	entryIndex.Add(prefix ^ nextByte, code);
	nextFreeCode++;
	return code;
}

// Runs after a code is sent and before the next entry is added. At width 9, entry 512 no longer
// fits, so the width becomes 10. At the full width the dictionary restarts and true tells Write to
// add nothing.
bool kuCompressor_LZW::BumpBits() {
	if (nextFreeCode == (1 << codeWidth)) {
		if (codeWidth + 1 <= LZW_DICT_BITS) {
			codeWidth++;
			return false;
		}
		nextFreeCode = LZW_FIRST_CODE;
		codeWidth = LZW_START_BITS;
		entryIndex.Clear();
		return true;
	}
	return false;
}

/*
===============================================================================
    Encoding
===============================================================================
*/

int kuCompressor_LZW::Write(const void* data, int length) {
	if (!compressing || length <= 0) {
		return 0;
	}
	StartEncodePass(data, length);
	for (int i = 0; i < length; i++) {
		const int b = ReadBits(8);
		const int code = Lookup(pendingCode, b);
		if (code >= 0) {
			pendingCode = code;
			continue;
		}
		WriteBits(pendingCode, codeWidth);
		if (!BumpBits()) {
			AddToDict(pendingCode, b);
		}
		// The byte that broke the match starts the next string, also after a restart.
		pendingCode = b;
	}
	return length;
}

void kuCompressor_LZW::FinishCompress() {
	if (!compressing) {
		return;
	}
	// Clearing the pending code keeps a second call from sending it again.
	if (pendingCode != -1) {
		WriteBits(pendingCode, codeWidth);
		pendingCode = -1;
	}
	kuCompressor_BitStream::FinishCompress();
}

/*
===============================================================================
    Decoding
===============================================================================
*/

int kuCompressor_LZW::WriteChain(int code) {
	byte chain[LZW_DICT_SIZE];
	int len = 0;
	int c = code;
	while (c >= 0) {
		if (len == LZW_DICT_SIZE || c >= LZW_DICT_SIZE) {
			// Only damaged data makes a string longer than the dictionary: refuse it.
			damaged = true;
			return 0;
		}
		// Prefix links lead from the last byte to the first, so the string is collected backwards
		// and written in reverse. The string's first byte is returned for the next dictionary
		// entry.
		chain[len++] = static_cast<byte>(entries[c].lastByte);
		c = entries[c].prefixCode;
	}
	for (int i = len - 1; i >= 0; i--) {
		WriteBits(chain[i], 8);
	}
	return chain[len - 1];
}

void kuCompressor_LZW::DecompressBlock() {
	StartDecodePass(outBlock, LZW_BLOCK_SIZE);
	while (inLength > 0 && !damaged) {
		int k = ReadBits(codeWidth);
		if (InputEnded()) {
			break;
		}
		if (previousCode == -1) {
			// The first code of a generation is a single byte.
			k &= 0xff;
			WriteBits(k, 8);
		} else {
			int f;
			// For the input aaa the encoder sends 97 and then the code it has just defined, which
			// this side has yet to add.
			if (k < nextFreeCode) {
				f = WriteChain(k);
			} else {
				// The code being defined: the previous string and its own first byte. A larger
				// code only comes from damaged data and is read as this one.
				k = nextFreeCode;
				f = WriteChain(previousCode);
				WriteBits(f, 8);
			}
			if (damaged) {
				break;
			}
			AddToDict(previousCode, f);
			// The same test as in BumpBits, but made after adding, because this side is one entry
			// behind the encoder. Both change the width at the same code.
			if (nextFreeCode == (1 << codeWidth)) {
				if (codeWidth + 1 <= LZW_DICT_BITS) {
					codeWidth++;
				} else {
					nextFreeCode = LZW_FIRST_CODE;
					codeWidth = LZW_START_BITS;
					entryIndex.Clear();
					// Makes the next code count as the first of a new generation.
					k = -1;
				}
			}
		}
		previousCode = k;
		// One more string can take as many bytes as the dictionary has entries, plus one, so
		// decoding stops while that still fits. previousCode is already set, and the next call
		// carries on from it.
		if (outByte >= LZW_BLOCK_SIZE - LZW_DICT_SIZE) {
			break;
		}
	}
	blockFill = std::min(outByte, static_cast<int>(LZW_BLOCK_SIZE));
}

int kuCompressor_LZW::Read(void* buffer, int length) {
	if (compressing || length <= 0) {
		return 0;
	}
	byte* out = static_cast<byte*>(buffer);
	if (blockFill == 0) {
		DecompressBlock();
		blockRead = 0;
	}
	int copied = 0;
	while (blockFill > 0) {
		const int avail = blockFill - blockRead;
		// Asking for exactly what is left also decodes the next block, so blockFill is 0 only at
		// the end or before the first read.
		if (length - copied < avail) {
			memcpy(out + copied, outBlock + blockRead, length - copied);
			blockRead += length - copied;
			return length;
		}
		memcpy(out + copied, outBlock + blockRead, avail);
		copied += avail;
		DecompressBlock();
		blockRead = 0;
		if (copied == length) {
			return length;
		}
	}
	return copied;
}
