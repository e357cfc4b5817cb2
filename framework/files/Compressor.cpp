// The compressor interface, the factories, the pass-through compressor, the
// bit-stream layer and the two run-length coders.

#include "framework/files/Compressor.h"

#include <algorithm>
#include <cstring>

#include "framework/Common.h"
#include "kulib/Heap.h"

namespace {

// Compressors have no tag of their own in the heap's list; only the number matters.
const memTag_t TAG_COMPRESSOR = TAG_KULIB;

// The upper bound matters to the coders, which build counts and escape values from 1 << wordBits
// and rely on them fitting an int.
int ClampWordBits(int wordBits) {
	return (wordBits >= 1 && wordBits <= 16) ? wordBits : 8;
}

template <class T>
kuCompressor* Alloc() {
	// The nothrow form makes a failed allocation yield null before any constructor runs. The empty
	// parentheses also zero the members of classes without a constructor of their own, such as
	// escapeWord in kuCompressor_RunLength.
	return new (std::nothrow) T();
}

}  // namespace

/*
===============================================================================
    kuCompressor
===============================================================================
*/

void* kuCompressor::operator new(size_t size) {
	void* p = Mem_Alloc16(size, TAG_COMPRESSOR);
	// A plain new expression does not test for null before it runs the constructor, so failure has
	// to leave here as an exception.
	if (p == nullptr) {
		throw std::bad_alloc();
	}
	return p;
}

void* kuCompressor::operator new(size_t size, const std::nothrow_t&) noexcept {
	return Mem_Alloc16(size, TAG_COMPRESSOR);
}

void kuCompressor::operator delete(void* ptr) noexcept {
	Mem_Free16(ptr);
}

// The counterpart of the nothrow new: the language calls it when a constructor throws during such
// an allocation.
void kuCompressor::operator delete(void* ptr, const std::nothrow_t&) noexcept {
	Mem_Free16(ptr);
}

kuCompressor* kuCompressor::AllocNoCompression() {
	return Alloc<kuCompressor_None>();
}
kuCompressor* kuCompressor::AllocBitStream() {
	return Alloc<kuCompressor_BitStream>();
}
kuCompressor* kuCompressor::AllocRunLength() {
	return Alloc<kuCompressor_RunLength>();
}
kuCompressor* kuCompressor::AllocRunLength_ZeroBased() {
	return Alloc<kuCompressor_RunLength_ZeroBased>();
}
kuCompressor* kuCompressor::AllocHuffman() {
	return Alloc<kuCompressor_Huffman>();
}
kuCompressor* kuCompressor::AllocArithmetic() {
	return Alloc<kuCompressor_Arithmetic>();
}
kuCompressor* kuCompressor::AllocLZSS() {
	return Alloc<kuCompressor_LZSS>();
}
kuCompressor* kuCompressor::AllocLZSS_WordAligned() {
	return Alloc<kuCompressor_LZSS_WordAligned>();
}
kuCompressor* kuCompressor::AllocLZW() {
	return Alloc<kuCompressor_LZW>();
}

/*
===============================================================================
    kuCompressor_None
===============================================================================
*/

kuCompressor_None::kuCompressor_None() : boundFile(nullptr), compressing(true) {}

void kuCompressor_None::Init(kuFile* file, bool compressMode, int wordBits) {
	boundFile = file;
	compressing = compressMode;
}

int kuCompressor_None::Read(void* buffer, int length) {
	// A call in the wrong direction moves nothing and returns 0, the same answer as for an empty
	// request or an unbound compressor.
	if (compressing || length <= 0 || boundFile == nullptr) {
		return 0;
	}
	return boundFile->Read(buffer, length);
}

int kuCompressor_None::Write(const void* data, int length) {
	if (!compressing || length <= 0 || boundFile == nullptr) {
		return 0;
	}
	return boundFile->Write(data, length);
}

void kuCompressor_None::ForceFlush() {
	if (boundFile) {
		boundFile->ForceFlush();
	}
}

void kuCompressor_None::Flush() {
	if (boundFile) {
		boundFile->ForceFlush();
	}
}

int kuCompressor_None::Seek(long offset, fsOrigin_t origin) {
	common->Error("cannot seek on kuCompressor");
	return -1;
}

const char* kuCompressor_None::GetName() const {
	return boundFile ? boundFile->GetName() : "";
}

const char* kuCompressor_None::GetFullPath() const {
	return boundFile ? boundFile->GetFullPath() : "";
}

// In a coder this measures the encoded data in the bound file, not the number of bytes Read will
// hand out.
int kuCompressor_None::Length() const {
	return boundFile ? boundFile->Length() : 0;
}

int64_t kuCompressor_None::Timestamp() const {
	return boundFile ? boundFile->Timestamp() : 0;
}

int kuCompressor_None::Tell() const {
	return boundFile ? boundFile->Tell() : 0;
}

/*
===============================================================================
    kuCompressor_BitStream
===============================================================================
*/

kuCompressor_BitStream::kuCompressor_BitStream() {
	memset(stageBuffer, 0, sizeof(stageBuffer));
	// Inside a constructor this call reaches this class's Init, not a derived override, so state
	// set up by a derived Init exists only after the caller's own Init.
	Init(nullptr, true, 8);
}

void kuCompressor_BitStream::Init(kuFile* file, bool compressMode, int wordBits_) {
	kuCompressor_None::Init(file, compressMode, wordBits_);
	wordBits = ClampWordBits(wordBits_);
	// A zero inLength makes the first StartDecodePass fill the stage, and a zero outLength below
	// makes the first StartEncodePass open it.
	inTotalBytes = inLength = inByte = inBit = 0;
	inData = nullptr;
	outTotalBytes = outLength = outByte = outBit = 0;
	outData = nullptr;
	inBitsPastEnd = 0;
}

// Each Write brings a new source, but the output position carries over: a byte left partly filled
// by one Write is completed by the next. The stage is opened only when outLength is 0, after Init
// or FinishCompress.
void kuCompressor_BitStream::StartEncodePass(const void* data, int length) {
	inData = static_cast<const byte*>(data);
	inLength = length;
	inByte = inBit = 0;
	if (outLength == 0) {
		outData = stageBuffer;
		outLength = STAGE_SIZE;
		outByte = outBit = 0;
	}
}

// The mirror of StartEncodePass: the destination is new for each Read, while unread bits in the
// stage stay in place for it. Resetting inByte and inBit unconditionally would lose or repeat
// encoded data between Reads.
void kuCompressor_BitStream::StartDecodePass(void* buffer, int length) {
	if (inLength == 0) {
		inLength = boundFile ? boundFile->Read(stageBuffer, STAGE_SIZE) : 0;
		inByte = inBit = 0;
		inData = stageBuffer;
	}
	outData = static_cast<byte*>(buffer);
	outLength = length;
	outByte = outBit = 0;
}

// The writer has run past the caller's buffer: the bits are dropped but still counted.
void kuCompressor_BitStream::SkipOutput(int droppedBits) {
	// When outBit is not 0, outByte already includes the partly filled byte, hence the - 1. With
	// outByte 5 and outBit 3 the position is bit 35; dropping 8 bits gives 43, so outByte becomes
	// 6 and outBit stays 3.
	const int64_t pos = (outBit == 0 ? int64_t(outByte) * 8 : int64_t(outByte - 1) * 8 + outBit) + droppedBits;
	const int newByte = static_cast<int>((pos + 7) >> 3);
	outTotalBytes += newByte - outByte;
	outByte = newByte;
	outBit = static_cast<int>(pos & 7);
}

void kuCompressor_BitStream::WriteBits(int value, int numBits) {
	if (numBits <= 0) {
		return;
	}
	numBits = std::min(numBits, 32);
	// Whole bytes on a byte boundary skip the bit loop. The bounds test sends a full stage or a
	// full caller's buffer to the loop, which handles both.
	if (outBit == 0 && numBits == 8 && outByte < outLength) {
		outData[outByte] = static_cast<byte>(value);
		outByte++;
		outTotalBytes++;
		return;
	}
	if (outData == nullptr) {
		if (!compressing) {
			return;
		}
		// Bits written before any Write start the staging pass.
		outData = stageBuffer;
		outLength = STAGE_SIZE;
		outByte = outBit = 0;
	}
	uint32_t bits = static_cast<uint32_t>(value);
	while (numBits > 0) {
		if (outBit == 0) {
			if (outByte >= outLength) {
				// Only the stage can be emptied and reused. A caller's buffer that is full stays
				// as it is, and the remaining bits are just counted.
				if (outData != stageBuffer) {
					SkipOutput(numBits);
					return;
				}
				if (boundFile) {
					boundFile->Write(stageBuffer, outByte);
				}
				outByte = 0;
			}
			// The byte must be cleared first because the bits are ORed in; this also leaves the
			// unused high bits of a final partial byte at 0.
			outData[outByte] = 0;
			outByte++;
			outTotalBytes++;
		} else if (outByte > outLength) {
			SkipOutput(numBits);
			return;
		}
		// Example: with outBit 6, the 5-bit value 22 (10110) puts its low bits 10 into bits 6 and
		// 7, then the remaining 101 into bits 0 to 2 of the next byte, leaving outBit at 3.
		const int put = std::min(8 - outBit, numBits);
		outData[outByte - 1] |= static_cast<byte>((bits & ((1u << put) - 1)) << outBit);
		bits = put < 32 ? bits >> put : 0;
		numBits -= put;
		outBit = (outBit + put) & 7;
	}
}

// The reader has run past its source: the missing bits read as 0 and are counted, and on the
// bound file's side the decoders learn that the data has ended.
void kuCompressor_BitStream::SkipInput(int missingBits) {
	// The position keeps moving past the end so that UnreadBits can step back over missing words
	// and the encoders' loops on inByte can finish.
	const int64_t pos = (inBit == 0 ? int64_t(inByte) * 8 : int64_t(inByte - 1) * 8 + inBit) + missingBits;
	const int newByte = static_cast<int>((pos + 7) >> 3);
	inTotalBytes += newByte - inByte;
	inByte = newByte;
	inBit = static_cast<int>(pos & 7);
	// Only the stage counts as ended input. An encoder reading past the caller's data gets zero
	// words without setting InputEnded.
	if (inData == stageBuffer) {
		inBitsPastEnd += missingBits;
	}
}

int kuCompressor_BitStream::ReadBits(int numBits) {
	if (numBits <= 0) {
		return 0;
	}
	numBits = std::min(numBits, 32);
	if (inBit == 0 && numBits == 8 && inByte < inLength) {
		inTotalBytes++;
		return inData[inByte++];
	}
	if (inData == nullptr && !compressing) {
		// Bits read before any Read come from the bound file.
		inData = stageBuffer;
		inLength = inByte = inBit = 0;
	}
	uint32_t value = 0;
	int got = 0;
	while (got < numBits) {
		if (inBit == 0) {
			// The stage is refilled only on a byte boundary, when its last byte is used up, so a
			// value may span two fills: the bits gathered so far are already in value.
			if (inByte >= inLength && inData == stageBuffer) {
				inLength = boundFile ? boundFile->Read(stageBuffer, STAGE_SIZE) : 0;
				inByte = 0;
			}
			if (inByte >= inLength) {
				SkipInput(numBits - got);
				return static_cast<int>(value);
			}
			inByte++;
			inTotalBytes++;
		} else if (inByte > inLength) {
			SkipInput(numBits - got);
			return static_cast<int>(value);
		}
		const int take = std::min(8 - inBit, numBits - got);
		const uint32_t bits = (inData[inByte - 1] >> inBit) & ((1u << take) - 1);
		value |= bits << got;
		got += take;
		inBit = (inBit + take) & 7;
	}
	return static_cast<int>(value);
}

void kuCompressor_BitStream::UnreadBits(int numBits) {
	if (numBits <= 0) {
		return;
	}
	// Whole bytes go first, then the remaining 0 to 7 bits. From inBit 3, going back 5 bits gives
	// -2, so the reader returns to the previous byte at inBit 6.
	inByte -= numBits >> 3;
	inTotalBytes -= numBits >> 3;
	if (inBit == 0) {
		// 8 marks the byte in use as finished: the next bit starts a new byte.
		inBit = 8 - (numBits & 7);
	} else {
		inBit -= numBits & 7;
		// Zero is included because a byte with none of its bits taken does not count in inByte.
		if (inBit <= 0) {
			inByte--;
			inTotalBytes--;
			inBit = (inBit + 8) % 8;
		}
	}
	// The reader cannot go back beyond the start of the current source.
	if (inByte < 0) {
		inByte = 0;
		inBit = 0;
	}
	if (inBit == 8) {
		inBit = 0;
	}
}

int kuCompressor_BitStream::Compare(const byte* first, int firstBit, const byte* second, int secondBit,
                                    int limit) const {
	if (limit <= 0) {
		return 0;
	}
	auto bitAt = [](const byte* p, int64_t bit) { return (p[bit >> 3] >> (bit & 7)) & 1; };
	int n = 0;
	// When both strings have the same offset within a byte, whole bytes can be compared. From bit
	// 3 with limit 50 and equal data: 5 single bits reach the boundary, then 32 bits, 8 bits and 5
	// single bits follow.
	if ((firstBit & 7) == (secondBit & 7) && limit > 16) {
		while (n < limit && ((firstBit + n) & 7) != 0) {
			if (bitAt(first, firstBit + n) != bitAt(second, secondBit + n)) {
				return n;
			}
			n++;
		}
		const byte* a = first + ((firstBit + n) >> 3);
		const byte* b = second + ((secondBit + n) >> 3);
		while (limit - n >= 32 && memcmp(a, b, 4) == 0) {
			a += 4;
			b += 4;
			n += 32;
		}
		while (limit - n >= 8 && *a == *b) {
			a++;
			b++;
			n += 8;
		}
	}
	// Finds the exact bit where a faster step stopped, and does the whole comparison when the
	// offsets differ or limit is small.
	while (n < limit && bitAt(first, int64_t(firstBit) + n) == bitAt(second, int64_t(secondBit) + n)) {
		n++;
	}
	return n;
}

int kuCompressor_BitStream::Write(const void* data, int length) {
	if (!compressing || length <= 0) {
		return 0;
	}
	StartEncodePass(data, length);
	for (int i = 0; i < length; i++) {
		WriteBits(ReadBits(8), 8);
	}
	return length;
}

int kuCompressor_BitStream::Read(void* buffer, int length) {
	if (compressing || length <= 0) {
		return 0;
	}
	StartDecodePass(buffer, length);
	int moved = 0;
	while (moved < length) {
		const int v = ReadBits(8);
		// Missing bits read as 0, so the test must come before the write or a false zero byte
		// would be handed out.
		if (InputEnded()) {
			break;
		}
		WriteBits(v, 8);
		moved++;
	}
	return moved;
}

void kuCompressor_BitStream::FinishCompress() {
	if (!compressing) {
		return;
	}
	if (outByte != 0 && outData == stageBuffer && boundFile) {
		boundFile->Write(stageBuffer, outByte);
	}
	// Clearing outLength closes the stage, so a later StartEncodePass opens it afresh instead of
	// sending the same bytes again.
	outLength = outByte = outBit = 0;
}

float kuCompressor_BitStream::GetCompressionRatio() const {
	if (compressing) {
		// 1000 bytes in and 400 out give 60; output larger than the input gives a negative figure.
		return inTotalBytes ? (inTotalBytes - outTotalBytes) * 100.0f / inTotalBytes : 0.0f;
	}
	return outTotalBytes ? (outTotalBytes - inTotalBytes) * 100.0f / outTotalBytes : 0.0f;
}

/*
===============================================================================
    kuCompressor_RunLength
===============================================================================
*/

void kuCompressor_RunLength::Init(kuFile* file, bool compressMode, int wordBits_) {
	kuCompressor_BitStream::Init(file, compressMode, wordBits_);
	// Must follow the base Init, which sets the clamped wordBits. For 8 bits the escape word is
	// 255.
	escapeWord = (1 << wordBits) - 1;
}

int kuCompressor_RunLength::Write(const void* data, int length) {
	if (!compressing || length <= 0) {
		return 0;
	}
	StartEncodePass(data, length);
	const int maxCount = 1 << wordBits;
	// Each Write ends with one run of the zero words past its data; the matching Read takes it.
	while (inByte <= inLength) {
		const int value = ReadBits(wordBits);
		int count = 1;
		bool endedOnOther = true;
		int next = ReadBits(wordBits);
		while (next == value) {
			count++;
			// The limits keep the stored count within one word. With 8-bit words a run of escapes
			// stops at 256 and is stored as 255; any other run stops at 259 and is also stored as
			// 255.
			if (count >= maxCount && (count >= maxCount + 3 || value == escapeWord)) {
				endedOnOther = false;
				break;
			}
			next = ReadBits(wordBits);
		}
		// The word that differed belongs to the next run. A run stopped by its limit has consumed
		// only its own words, so nothing goes back.
		if (endedOnOther) {
			UnreadBits(wordBits);
		}
		// A coded run takes three words, so it saves space from 4 equal words on. An escape word
		// must be coded even when single: 255 becomes 255, 255, 0.
		if (count > 3 || value == escapeWord) {
			WriteBits(escapeWord, wordBits);
			WriteBits(value, wordBits);
			WriteBits(value == escapeWord ? count - 1 : count - 4, wordBits);
		} else {
			for (int i = 0; i < count; i++) {
				WriteBits(value, wordBits);
			}
		}
	}
	return length;
}

int kuCompressor_RunLength::Read(void* buffer, int length) {
	if (compressing || length <= 0) {
		return 0;
	}
	StartDecodePass(buffer, length);
	// The equality matters: after the last wanted byte the loop goes round again to take the
	// closing run. A one-byte Write of 7 is stored as 7, 255, 0, 255, and its Read must consume
	// all four words.
	while (outByte <= outLength) {
		const int word = ReadBits(wordBits);
		if (InputEnded()) {
			break;
		}
		if (word != escapeWord) {
			WriteBits(word, wordBits);
			continue;
		}
		const int value = ReadBits(wordBits);
		const int count = ReadBits(wordBits);
		// One test covers both fields, since the count of missing bits is not reset between them.
		if (InputEnded()) {
			break;
		}
		const int times = value == escapeWord ? count + 1 : count + 4;
		for (int i = 0; i < times; i++) {
			WriteBits(value, wordBits);
		}
	}
	// The closing run goes past the buffer; only what the buffer holds was read.
	return std::min(outByte, outLength);
}

/*
===============================================================================
    kuCompressor_RunLength_ZeroBased
===============================================================================
*/

int kuCompressor_RunLength_ZeroBased::Write(const void* data, int length) {
	if (!compressing || length <= 0) {
		return 0;
	}
	StartEncodePass(data, length);
	const int maxCount = 1 << wordBits;
	// As in the other run coder, equality forces a last round over the zero words past the data,
	// which the decoder's matching loop consumes.
	while (inByte <= inLength) {
		int count = 0;
		int word = ReadBits(wordBits);
		// At most maxCount zeros go into one pair, so count - 1 fits a word. With 8-bit words, 300
		// zeros before another value become 0, 255 and 0, 43.
		while (word == 0 && count < maxCount) {
			count++;
			word = ReadBits(wordBits);
		}
		if (count > 0) {
			WriteBits(0, wordBits);
			WriteBits(count - 1, wordBits);
			// The word that ended the count starts the next round.
			UnreadBits(wordBits);
		} else {
			WriteBits(word, wordBits);
		}
	}
	return length;
}

int kuCompressor_RunLength_ZeroBased::Read(void* buffer, int length) {
	if (compressing || length <= 0) {
		return 0;
	}
	StartDecodePass(buffer, length);
	while (outByte <= outLength) {
		const int word = ReadBits(wordBits);
		if (InputEnded()) {
			break;
		}
		if (word != 0) {
			WriteBits(word, wordBits);
			continue;
		}
		const int count = ReadBits(wordBits);
		if (InputEnded()) {
			break;
		}
		// The stored number is one less than the run, so the loop includes count itself: 0, 0
		// stands for a single zero word.
		for (int i = 0; i <= count; i++) {
			WriteBits(0, wordBits);
		}
	}
	// The closing zeros move outByte beyond the buffer, so the result is cut to what was stored;
	// after an early end of input it is the smaller outByte.
	return std::min(outByte, outLength);
}
