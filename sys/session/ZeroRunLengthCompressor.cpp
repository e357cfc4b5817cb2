/*
 * Shortens runs of zero bytes to a 0 and a count of 1 to 255, passing other bytes through, to or
 * from plain memory or an LZW compressor. Start must come first, and again between writing and
 * reading, which share the same counters. A pending run is written only by a later byte, WriteRun
 * or End.
 */
#include "sys/session/ZeroRunLengthCompressor.h"

#include "sys/session/LZWCompressor.h"

void kuZeroRunLengthCompressor::Start(uint8_t* dest_, kuLZWCompressor* comp_, int maxSize_) {
	zeroCount = 0;
	compressed = 0;
	dest = dest_;
	comp = comp_;
	maxSize = maxSize_;
}

bool kuZeroRunLengthCompressor::WriteRaw(uint8_t value) {
	if (comp != nullptr) {
		comp->WriteByte(value);
	} else {
		*dest++ = value;
	}
	return true;
}

bool kuZeroRunLengthCompressor::FlushZeros() {
	if (compressed + 1 >= maxSize) {
		// A limit of -1 makes the failure stick: later writes that need room fail too, and End
		// returns -1.
		maxSize = -1;
		return false;
	}
	WriteRaw(0);
	WriteRaw(static_cast<uint8_t>(zeroCount));
	compressed += 2;
	zeroCount = 0;
	return true;
}

bool kuZeroRunLengthCompressor::WriteByte(uint8_t value) {
	if (value == 0) {
		if (zeroCount < 255) {
			zeroCount++;
			return true;
		}
		if (!FlushZeros()) {
			return false;
		}
		// The zero that overflowed the count opens the next run: 300 zeros become 0, 255, 0, 45.
		zeroCount = 1;
		return true;
	}
	if (zeroCount > 0 && !FlushZeros()) {
		return false;
	}
	if (compressed >= maxSize) {
		maxSize = -1;
		return false;
	}
	WriteRaw(value);
	compressed++;
	return true;
}

void kuZeroRunLengthCompressor::WriteBytes(const uint8_t* data, int count) {
	for (int i = 0; i < count; i++) {
		WriteByte(data[i]);
	}
}

bool kuZeroRunLengthCompressor::WriteRun() {
	if (zeroCount > 0) {
		return FlushZeros();
	}
	return true;
}

int kuZeroRunLengthCompressor::End() {
	WriteRun();
	return maxSize == -1 ? -1 : compressed;
}

int kuZeroRunLengthCompressor::ReadInternal() {
	if (comp != nullptr) {
		int value = comp->ReadByte();
		if (value >= 0) {
			compressed++;
		}
		return value;
	}
	// Memory has no end mark of its own: the limit given to Start is it.
	if (compressed >= maxSize) {
		return -1;
	}
	compressed++;
	return *dest++;
}

int kuZeroRunLengthCompressor::ReadByte() {
	if (zeroCount != 0) {
		zeroCount--;
		return 0;
	}
	int value = ReadInternal();
	if (value != 0) {
		return value;
	}
	// The count byte; an input that ends here leaves zeros to hand out.
	zeroCount = ReadInternal() - 1;
	// This is the run's first zero; for a count of 3, two more remain in zeroCount.
	return 0;
}

void kuZeroRunLengthCompressor::ReadBytes(uint8_t* out, int count) {
	for (int i = 0; i < count; i++) {
		out[i] = static_cast<uint8_t>(ReadByte());
	}
}
