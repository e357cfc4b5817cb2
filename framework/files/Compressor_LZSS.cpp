// LZSS over independent blocks of 65535 bytes, and its word-aligned form.

#include <algorithm>
#include <cstring>

#include "framework/files/Compressor.h"

// Replaces repeated runs of words with a distance and a count that point back into the same block.
// Write fills the window and CompressBlock codes it when full, using hash chains to find matches;
// Read hands out the window and calls DecompressBlock for the next one. Each block starts with
// empty chains, so no match reaches into an earlier block. The words are wordBits wide and need
// not line up with bytes. FinishCompress must run to code a part-filled window.
void kuCompressor_LZSS::Init(kuFile* file, bool compressMode, int wordBits_) {
	kuCompressor_BitStream::Init(file, compressMode, wordBits_);
	distanceBits = LZSS_OFFSET_BITS;
	countBits = LZSS_LENGTH_BITS;
	// The fewest words that hold more bits than distance and count together. With 16 such bits and
	// 8-bit words it is 3, as 24 exceeds 16.
	minMatch = (distanceBits + countBits + wordBits) / wordBits;
	windowFill = 0;
	windowRead = 0;
	// Damaged streams may copy words not yet decoded; they read zeros, never old memory.
	memset(window, 0, sizeof(window));
}

void kuCompressor_LZSS::ClearHash() {
	for (int& h : chainHeads) {
		h = -1;
	}
	for (int& l : chainLinks) {
		l = -1;
	}
}

// Puts the position at the head of its chain, so chains run from newest to oldest; FindMatch
// relies on that to stop early. Positions count words, and words of one bit give the most of them.
void kuCompressor_LZSS::AddToHash(int index, int hash) {
	if (index < 0 || index >= LZSS_BLOCK_SIZE * 8) {
		return;
	}
	chainLinks[index] = chainHeads[hash];
	chainHeads[hash] = index;
}

// Looks for the longest earlier run equal to the words at startWord. Chains are picked by the low
// bits of the value, so entries may differ and are compared in full. The outputs are set only when
// true is returned, and wordOffset is a position in the block, not a distance.
bool kuCompressor_LZSS::FindMatch(int startWord, int startValue, int& wordOffset, int& numWords) {
	const int maxCount = (1 << countBits) + minMatch - 1;
	int bestCount = minMatch - 1;
	int bestPos = startWord;
	// The farthest position whose distance still fits in distanceBits. The sum is done in 64 bits
	// because distanceBits can reach 32 with 16-bit words.
	const int lowest = static_cast<int>(std::max<int64_t>(0, startWord - ((int64_t(1) << distanceBits) - 1)));
	const int bitsLeft = windowFill * 8 - startWord * wordBits;
	for (int q = chainHeads[startValue & LZSS_HASH_MASK]; q >= lowest; q = chainLinks[q]) {
		// A match never runs into the word being coded.
		const int limit = std::min((startWord - q) * wordBits, bitsLeft);
		// To win, a candidate must agree on more than bestCount words; its last needed bits
		// are the cheap test that rejects most candidates before the full comparison.
		const int needBits = bestCount * wordBits + 1;
		// Goes on rather than stopping: older positions lie farther back and allow longer matches.
		if (limit < needBits) {
			continue;
		}
		// With bestCount 3 and 8-bit words, needBits is 25 and bits 16 to 24 are tested.
		const int tail = std::max(0, needBits - wordBits - 1);
		if (Compare(window, q * wordBits + tail, window, startWord * wordBits + tail, needBits - tail) !=
		    needBits - tail) {
			continue;
		}
		const int equal = Compare(window, q * wordBits, window, startWord * wordBits, limit);
		if (equal > bestCount * wordBits) {
			bestCount = equal / wordBits;
			bestPos = q;
			if (bestCount >= maxCount) {
				// One below the limit, so that the word-aligned form can store the count plus one:
				// with 8 count bits and minMatch 4, 258 is stored as 255.
				bestCount = maxCount - 1;
				break;
			}
		}
	}
	if (bestCount >= minMatch) {
		wordOffset = bestPos;
		numWords = bestCount;
		return true;
	}
	return false;
}

// Gathers a word from its low bits up. Word 1 of 12 bits takes 4 bits from byte 1 and 8 from byte
// 2. Places outside the window read as zeros.
int kuCompressor_LZSS::GetWordFromBlock(int wordOffset) const {
	if (wordOffset < 0) {
		return 0;
	}
	int64_t bit = int64_t(wordOffset) * wordBits;
	int value = 0;
	for (int got = 0; got < wordBits;) {
		const int64_t index = bit >> 3;
		const int shift = static_cast<int>(bit & 7);
		const int take = std::min(8 - shift, wordBits - got);
		if (index < LZSS_BLOCK_SIZE) {
			value |= ((window[index] >> shift) & ((1 << take) - 1)) << got;
		}
		got += take;
		bit += take;
	}
	return value;
}

void kuCompressor_LZSS::CompressBlock() {
	StartEncodePass(window, windowFill);
	ClearHash();
	int p = 0;
	// Words, not bytes, are counted: a short last word still gets coded.
	while (int64_t(p) * wordBits < int64_t(windowFill) * 8) {
		const int v = ReadBits(wordBits);
		int q, n;
		if (FindMatch(p, v, q, n)) {
			WriteBits(1, 1);
			WriteBits(p - q, distanceBits);
			WriteBits(n - minMatch, countBits);
			// Steps back over the word already read, so the loop below reads and hashes every word
			// of the match.
			UnreadBits(wordBits);
			for (int i = 0; i < n; i++) {
				AddToHash(p, ReadBits(wordBits) & LZSS_HASH_MASK);
				p++;
			}
		} else {
			WriteBits(0, 1);
			WriteBits(v, wordBits);
			AddToHash(p, v & LZSS_HASH_MASK);
			p++;
		}
	}
	windowFill = 0;
}

void kuCompressor_LZSS::DecompressBlock() {
	StartDecodePass(window, LZSS_BLOCK_SIZE);
	int p = 0;
	while (outByte < LZSS_BLOCK_SIZE && !InputEnded()) {
		if (ReadBits(1)) {
			const int d = ReadBits(distanceBits);
			const int c = ReadBits(countBits);
			if (InputEnded()) {
				break;
			}
			const int n = c + minMatch;
			const int s = p - d;
			// Copies word by word out of the window that is being written.
			for (int i = 0; i < n; i++) {
				WriteBits(GetWordFromBlock(s + i), wordBits);
			}
			p += n;
		} else {
			const int w = ReadBits(wordBits);
			if (InputEnded()) {
				break;
			}
			WriteBits(w, wordBits);
			p++;
		}
	}
	// Words may not divide the block evenly: 32768 words of 16 bits are 65536 bytes, one more than
	// it holds.
	windowFill = std::min(outByte, static_cast<int>(LZSS_BLOCK_SIZE));
}

int kuCompressor_LZSS::Write(const void* data, int length) {
	if (!compressing || length <= 0) {
		return 0;
	}
	const byte* in = static_cast<const byte*>(data);
	int left = length;
	while (left > 0) {
		const int n = std::min(left, LZSS_BLOCK_SIZE - windowFill);
		memcpy(window + windowFill, in, n);
		windowFill += n;
		in += n;
		left -= n;
		if (windowFill == LZSS_BLOCK_SIZE) {
			CompressBlock();
		}
	}
	return length;
}

int kuCompressor_LZSS::Read(void* buffer, int length) {
	if (compressing || length <= 0) {
		return 0;
	}
	byte* out = static_cast<byte*>(buffer);
	if (windowFill == 0) {
		DecompressBlock();
		windowRead = 0;
	}
	int copied = 0;
	while (windowFill > 0) {
		const int avail = windowFill - windowRead;
		// A request that exactly empties the window falls through and decodes the next block at
		// once, so between calls a nonzero windowFill means unread bytes remain.
		if (length - copied < avail) {
			memcpy(out + copied, window + windowRead, length - copied);
			windowRead += length - copied;
			return length;
		}
		memcpy(out + copied, window + windowRead, avail);
		copied += avail;
		DecompressBlock();
		windowRead = 0;
		if (copied == length) {
			return length;
		}
	}
	return copied;
}

void kuCompressor_LZSS::FinishCompress() {
	if (!compressing) {
		return;
	}
	// Codes what Write left in the window; this must come before the base class ends the stream.
	if (windowFill > 0) {
		CompressBlock();
	}
	kuCompressor_BitStream::FinishCompress();
}

/*
===============================================================================
    kuCompressor_LZSS_WordAligned
===============================================================================
*/

void kuCompressor_LZSS_WordAligned::Init(kuFile* file, bool compressMode, int wordBits_) {
	kuCompressor_LZSS::Init(file, compressMode, wordBits_);
	// Every field is a whole number of words, so tokens stay aligned to words. These values
	// replace the ones just set by the base Init.
	distanceBits = 2 * wordBits;
	countBits = wordBits;
	// With 8-bit words this is (16 + 8 + 8) / 8 = 4, against a match token of 3 words.
	minMatch = (distanceBits + countBits + wordBits) / wordBits;
}

void kuCompressor_LZSS_WordAligned::CompressBlock() {
	StartEncodePass(window, windowFill);
	ClearHash();
	int p = 0;
	// Words, not bytes, are counted: a short last word still gets coded.
	while (int64_t(p) * wordBits < int64_t(windowFill) * 8) {
		const int v = ReadBits(wordBits);
		int q, n;
		if (FindMatch(p, v, q, n)) {
			// The count is stored one higher because 0 marks a plain word. A match of minMatch
			// words is stored as 1.
			WriteBits(n - minMatch + 1, countBits);
			WriteBits(p - q, distanceBits);
			UnreadBits(wordBits);
			for (int i = 0; i < n; i++) {
				AddToHash(p, ReadBits(wordBits) & LZSS_HASH_MASK);
				p++;
			}
		} else {
			WriteBits(0, countBits);
			WriteBits(v, wordBits);
			AddToHash(p, v & LZSS_HASH_MASK);
			p++;
		}
	}
	windowFill = 0;
}

void kuCompressor_LZSS_WordAligned::DecompressBlock() {
	StartDecodePass(window, LZSS_BLOCK_SIZE);
	int p = 0;
	while (outByte < LZSS_BLOCK_SIZE && !InputEnded()) {
		const int c = ReadBits(countBits);
		if (c != 0) {
			const int d = ReadBits(distanceBits);
			if (InputEnded()) {
				break;
			}
			// Undoes the shift made in CompressBlock: a stored 1 means minMatch words.
			const int n = c + minMatch - 1;
			const int s = p - d;
			for (int i = 0; i < n; i++) {
				WriteBits(GetWordFromBlock(s + i), wordBits);
			}
			p += n;
		} else {
			const int w = ReadBits(wordBits);
			if (InputEnded()) {
				break;
			}
			WriteBits(w, wordBits);
			p++;
		}
	}
	windowFill = std::min(outByte, static_cast<int>(LZSS_BLOCK_SIZE));
}
