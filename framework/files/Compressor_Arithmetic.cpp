// Adaptive order-0 arithmetic coder over bytes with 16-bit range registers.

#include <algorithm>

#include "framework/files/Compressor.h"

// Codes each byte as a slice of a shrinking number range, the slice sized by how often that value
// has been seen. Write gathers bits into symbols with PutBit, and EncodeSymbol narrows the range
// and sends the bits that are settled; Read undoes this through GetBit. Both sides change the
// counts only after a symbol is done, so their models stay equal, and both restart the model at
// each block boundary. Init must come before a stream, and FinishCompress must close a written
// one.
void kuCompressor_Arithmetic::Init(kuFile* file, bool compressMode, int wordBits_) {
	kuCompressor_BitStream::Init(file, compressMode, wordBits_);
	pendingSymbol = 0;
	pendingBits = 0;
	rangeLow = rangeHigh = codeValue = 0;
	underflowCount = 0;
	totalCount = 0;
	modelStarted = false;
	for (acProbs_s& p : intervals) {
		p.lowCount = p.highCount = 0;
	}
}

/*
===============================================================================
    Model
===============================================================================
*/

void kuCompressor_Arithmetic::InitProbabilities() {
	rangeLow = AC_LOW_INIT;
	rangeHigh = AC_HIGH_INIT;
	underflowCount = 0;
	codeValue = 0;
	// Every value starts with a count of one, so none is impossible to code.
	for (int i = 0; i < 256; i++) {
		intervals[i].lowCount = i;
		intervals[i].highCount = i + 1;
	}
	totalCount = 256;
	modelStarted = true;
}

// Widens the symbol's interval by one and shifts all later ones up, so each highCount still equals
// the next lowCount. From a fresh model, symbol 65 grows to 65..67, 66 moves to 67..68 and the
// total becomes 257.
void kuCompressor_Arithmetic::UpdateProbabilities(acSymbol_s* symbol) {
	intervals[symbol->symbolIndex].highCount++;
	for (int i = symbol->symbolIndex + 1; i < 256; i++) {
		intervals[i].lowCount++;
		intervals[i].highCount++;
	}
	totalCount++;
}

void kuCompressor_Arithmetic::CharToSymbol(byte c, acSymbol_s* symbol) {
	symbol->lowCount = intervals[c].lowCount;
	symbol->highCount = intervals[c].highCount;
	symbol->symbolIndex = c;
}

// Inverts the scaling done in EncodeSymbol. With a range of 0..65535, a total of 256 and a code of
// 16640, (16641 * 256 - 1) / 65536 gives count 65.
int kuCompressor_Arithmetic::GetCurrentCount() {
	const int64_t range = int64_t(rangeHigh) - rangeLow + 1;
	if (range <= 0) {
		return 0;
	}
	const int64_t count = ((int64_t(codeValue) - rangeLow + 1) * totalCount - 1) / range;
	// Only damaged data puts the code outside the range.
	return static_cast<int>(std::clamp<int64_t>(count, 0, totalCount - 1));
}

// Binary search for the interval that holds count; it works because the intervals are sorted and
// leave no gaps. The step at mid 0 tests the last candidate before the loop ends.
int kuCompressor_Arithmetic::ProbabilityForCount(unsigned int count) {
	int offset = 0;
	int len = 256;
	int res = 0;
	while (true) {
		const int mid = len >> 1;
		const int idx = offset + mid;
		if (count >= intervals[idx].highCount) {
			offset += mid;
			len -= mid;
			res = 1;
		} else if (count < intervals[idx].lowCount) {
			len -= mid;
			res = 0;
		} else {
			return idx;
		}
		if (mid == 0) {
			break;
		}
	}
	return std::min(offset + res, 255);
}

int kuCompressor_Arithmetic::SymbolFromCount(unsigned int count, acSymbol_s* symbol) {
	const int p = ProbabilityForCount(count);
	symbol->lowCount = intervals[p].lowCount;
	symbol->highCount = intervals[p].highCount;
	symbol->symbolIndex = p;
	return p;
}

/*
===============================================================================
    Encoding
===============================================================================
*/

void kuCompressor_Arithmetic::EncodeSymbol(acSymbol_s* symbol) {
	const uint32_t range = uint32_t(rangeHigh) - rangeLow + 1;
	// rangeHigh goes first because both lines need the old rangeLow. The range can be 65536, so
	// highCount must stay below 65536 for the product to fit 32 bits.
	rangeHigh = static_cast<unsigned short>(rangeLow + (range * symbol->highCount) / totalCount - 1);
	rangeLow = static_cast<unsigned short>(rangeLow + (range * symbol->lowCount) / totalCount);
	while (true) {
		if ((rangeHigh & AC_MSB_MASK) == (rangeLow & AC_MSB_MASK)) {
			const int bit = rangeHigh >> AC_MSB_SHIFT;
			WriteBits(bit, 1);
			while (underflowCount > 0) {
				WriteBits(bit ^ 1, 1);
				underflowCount--;
			}
		} else if ((rangeLow & AC_MSB2_MASK) && !(rangeHigh & AC_MSB2_MASK)) {
			// The range straddles the middle too closely to settle a bit. The second-highest bit
			// is dropped and counted; it is sent later as the opposite of the next settled bit.
			// 0x7fff..0x8000 becomes 0x7ffe..0x8001 after the shift.
			underflowCount++;
			rangeLow &= 0x3fff;
			rangeHigh |= 0x4000;
		} else {
			UpdateProbabilities(symbol);
			return;
		}
		rangeLow = static_cast<unsigned short>(rangeLow << 1);
		rangeHigh = static_cast<unsigned short>((rangeHigh << 1) | 1);
	}
}

// Fills the symbol from its lowest bit up; GetBit hands the bits out in the same order.
void kuCompressor_Arithmetic::PutBit(int bit) {
	pendingSymbol |= (bit & 1) << pendingBits;
	if (++pendingBits == 8) {
		acSymbol_s symbol;
		CharToSymbol(static_cast<byte>(pendingSymbol), &symbol);
		EncodeSymbol(&symbol);
		pendingSymbol = 0;
		pendingBits = 0;
	}
}

// Sends enough bits to name a value inside the final range: a low of 00... gives 01, a low of
// 01... gives 10, with the owed underflow bits between the two.
void kuCompressor_Arithmetic::WriteOverflowBits() {
	const int bit = (rangeLow >> AC_MSB2_SHIFT) & 1;
	WriteBits(bit, 1);
	for (unsigned int i = 0; i < underflowCount + 1; i++) {
		WriteBits(bit ^ 1, 1);
	}
}

int kuCompressor_Arithmetic::Write(const void* data, int length) {
	if (!compressing || length <= 0) {
		return 0;
	}
	StartEncodePass(data, length);
	for (int i = 0; i < length; i++) {
		if ((inTotalBytes & (BLOCK_SIZE - 1)) == 0) {
			if (inTotalBytes != 0) {
				// Close the block: its last bits, zeros, then the marker on a byte boundary.
				WriteOverflowBits();
				// The decoder reads 16 bits ahead. Two closing bits and 15 zeros make 17, so it
				// cannot have run into the marker.
				WriteBits(0, 15);
				while (outBit != 0) {
					WriteBits(0, 1);
				}
				WriteBits(255, 8);
			}
			InitProbabilities();
		}
		for (int b = 0; b < 8; b++) {
			PutBit(ReadBits(1));
		}
	}
	return length;
}

void kuCompressor_Arithmetic::FinishCompress() {
	if (!compressing) {
		return;
	}
	// A stream that took no byte has no model and no range to close.
	if (modelStarted) {
		WriteOverflowBits();
	}
	kuCompressor_BitStream::FinishCompress();
}

/*
===============================================================================
    Decoding
===============================================================================
*/

void kuCompressor_Arithmetic::RemoveSymbolFromStream(acSymbol_s* symbol) {
	// This arithmetic must match EncodeSymbol to the last truncation, or the two ranges drift
	// apart.
	const uint32_t range = uint32_t(rangeHigh) - rangeLow + 1;
	rangeHigh = static_cast<unsigned short>(rangeLow + (range * symbol->highCount) / totalCount - 1);
	rangeLow = static_cast<unsigned short>(rangeLow + (range * symbol->lowCount) / totalCount);
	while (true) {
		if ((rangeHigh & AC_MSB_MASK) == (rangeLow & AC_MSB_MASK)) {
		} else if ((rangeLow & AC_MSB2_MASK) && !(rangeHigh & AC_MSB2_MASK)) {
			// Flipping this bit and then shifting equals subtracting 0x4000 and doubling: 0x7800
			// becomes 0x7000, in step with the range.
			codeValue ^= AC_MSB2_MASK;
			rangeLow &= 0x3fff;
			rangeHigh |= 0x4000;
		} else {
			UpdateProbabilities(symbol);
			return;
		}
		rangeLow = static_cast<unsigned short>(rangeLow << 1);
		rangeHigh = static_cast<unsigned short>((rangeHigh << 1) | 1);
		codeValue = static_cast<unsigned short>((codeValue << 1) | ReadBits(1));
	}
}

int kuCompressor_Arithmetic::GetBit() {
	if (pendingBits == 0) {
		acSymbol_s symbol;
		pendingSymbol = SymbolFromCount(GetCurrentCount(), &symbol);
		RemoveSymbolFromStream(&symbol);
		pendingBits = 8;
	}
	return (pendingSymbol >> (8 - pendingBits--)) & 1;
}

int kuCompressor_Arithmetic::Read(void* buffer, int length) {
	if (compressing || length <= 0) {
		return 0;
	}
	StartDecodePass(buffer, length);
	int decoded = 0;
	// The decoder looks 16 bits ahead; once all of them lie past the data, nothing more is in it.
	while (decoded < length && inBitsPastEnd < AC_NUM_BITS) {
		if ((outTotalBytes & (BLOCK_SIZE - 1)) == 0) {
			if (outTotalBytes != 0) {
				// Skips the rest of the closing zeros up to the nonzero marker byte. Data that
				// ends first means no further block follows.
				while (inBit != 0) {
					ReadBits(1);
				}
				while (ReadBits(8) == 0 && !InputEnded()) {
				}
				if (InputEnded()) {
					break;
				}
			}
			InitProbabilities();
			// Fills the 16-bit lookahead that decoding compares with the range.
			for (int i = 0; i < AC_NUM_BITS; i++) {
				codeValue = static_cast<unsigned short>((codeValue << 1) | ReadBits(1));
			}
		}
		for (int b = 0; b < 8; b++) {
			WriteBits(GetBit(), 1);
		}
		decoded++;
	}
	return decoded;
}
