#ifndef KULIB_BITMSG_H
#define KULIB_BITMSG_H

// kuBitMsg: a bit stream over a byte buffer the caller owns and keeps alive.
// Fields are stored least significant bit first from bit 0 of byte 0 upward;
// a negative width writes or reads a signed (two's complement) field. Blocks,
// strings and addresses start at a byte boundary. The buffer always holds
// every bit written so far; the unused high bits of the last byte are 0.
// Writing past the end is fatal unless overflow is allowed, in which case the
// message is emptied and IsOverflowed() turns true. Reading past the end
// never fails: bit reads give -1, strings come back cut or empty and data
// reads copy what remains - and IsReadOverflowed() turns true, so the caller
// can tell such results from data that was really sent.
// One thread at a time.

#include <cstdint>
#include <type_traits>

#include "kulib/Lib.h"
#include "kulib/math/Vector.h"
#include "sys/NetAdr.h"

class kuStr;
class kuDict;

class kuBitMsg {
public:
	kuBitMsg();

	// Binds the message to a buffer for writing (and reading what was written).
	void InitWrite(byte* data, int length);
	// Binds the message to a buffer holding length readable bytes.
	void InitRead(const byte* data, int length);

	byte* GetWriteData() { return writeData; }
	const byte* GetReadData() const { return readData; }
	int GetMaxSize() const { return maxSize; }
	// Bytes that hold written bits.
	int GetSize() const { return curSize + (writeBit != 0 ? 1 : 0); }
	int GetRemainingWriteBits() const;
	int GetRemainingReadBits() const;
	int GetReadCount() const { return readCount; }

	void WriteByteAlign();
	void ReadByteAlign() { readBit = 0; }
	// A peek: save, read ahead, restore.
	void SaveReadState(int& c, int& b) const {
		c = readCount;
		b = readBit;
	}
	void RestoreReadState(int c, int b) {
		readCount = c;
		readBit = b;
	}

	void SetAllowOverflow(bool set) { allowOverflow = set; }
	bool IsOverflowed() const { return overflowed; }
	// True once a read asked for more than the message held.
	bool IsReadOverflowed() const { return readOverflowed; }
	// Set by whoever reads the message against a delta base: whether what it holds differs from that base. A
	// message read without a base is all new, so InitRead sets it.
	void SetHasChanged(bool changed) { hasChanged = changed; }
	bool HasChanged() const { return hasChanged; }

	// ---- writing
	// numBits 1..32, or -31..-1 for a signed field; fatal on a bad width or a value that does not fit.
	void WriteBits(int value, int numBits);
	// Handles a write of numBits that does not fit; true when the message was emptied.
	bool CheckOverflow(int numBits);
	// length bytes at the next byte boundary.
	byte* GetByteSpace(int length);
	void WriteData(const void* data, int length);
	// Null writes an empty string. maxLength -1 has no limit; otherwise at most
	// maxLength - 1 characters. make7Bit writes bytes above 127 as ".".
	void WriteString(const char* s, int maxLength = -1, bool make7Bit = true);
	void WriteNetadr(const netadr_t& adr);
	// The changes of dict against base (null: all of dict); true when anything was written.
	bool WriteDeltaDict(const kuDict& dict, const kuDict* base);

	void WriteBool(bool b) { WriteBits(b ? 1 : 0, 1); }
	void WriteChar(int c) { WriteBits(c, -8); }
	void WriteByte(int c) { WriteBits(c, 8); }
	void WriteShort(int c) { WriteBits(c, -16); }
	void WriteUShort(int c) { WriteBits(c, 16); }
	void WriteLong(int c) { WriteBits(c, 32); }
	void WriteFloat(float f);
	// The small float of kuMath::FloatToBits: 1 + exponentBits + mantissaBits bits.
	void WriteFloat(float f, int exponentBits, int mantissaBits);
	void WriteDir(const kuVec3& dir, int numBits) { WriteBits(DirToBits(dir, numBits), numBits); }

	// ---- reading
	// -1 (and the read-overflow flag) when fewer bits remain; nothing is consumed then.
	int ReadBits(int numBits);
	// Stops at a 0 or 255 byte or the end; "%" reads as "."; keeps at most bufferSize - 1
	// characters (the rest is skipped) and returns the length kept.
	int ReadString(char* buffer, int bufferSize);
	// Any length, bytes as they are; returns the length.
	int ReadString(kuStr& str);
	// Copies (or skips, for null) up to length bytes; returns the count consumed.
	int ReadData(void* data, int length);
	void ReadNetadr(netadr_t* adr);
	// dict becomes base (or empty) with the delta applied; true when anything changed.
	bool ReadDeltaDict(kuDict& dict, const kuDict* base);

	bool ReadBool() { return ReadBits(1) == 1; }
	int ReadChar() { return ReadBits(-8); }
	int ReadByte() { return ReadBits(8); }
	int ReadShort() { return ReadBits(-16); }
	int ReadUShort() { return ReadBits(16); }
	int ReadLong() { return ReadBits(32); }
	float ReadFloat();
	float ReadFloat(int exponentBits, int mantissaBits);
	kuVec3 ReadDir(int numBits) { return BitsToDir(ReadBits(numBits), numBits); }

	// A unit direction in 3 * (numBits / 3) bits (numBits 6..32): per component a
	// sign bit over a magnitude rounded to the nearest step; x highest.
	static int DirToBits(const kuVec3& dir, int numBits);
	static kuVec3 BitsToDir(int bits, int numBits);

private:
	byte* writeData;
	const byte* readData;
	int maxSize;
	int curSize;
	int writeBit;
	int readCount;
	int readBit;
	bool allowOverflow;
	bool overflowed;
	bool readOverflowed;
	bool hasChanged;
	uint64_t tempValue;
};

// One routine both writes and reads a record: the direction decides.
class kuSerializer {
public:
	kuSerializer(kuBitMsg& msg, bool writing) : writing(writing), msg(msg) {}

	bool IsWriting() const { return writing; }
	kuBitMsg& GetMsg() { return msg; }

	// Fields of the value's width (signed values as signed fields: the same bits).
	void Serialize(int8_t& value);
	void Serialize(uint8_t& value);
	void Serialize(int16_t& value);
	void Serialize(uint16_t& value);
	void Serialize(int32_t& value);
	void Serialize(uint32_t& value);
	void Serialize(float& value);
	// Two 32-bit fields, the low half first.
	void Serialize(int64_t& value);
	void Serialize(uint64_t& value);
	// Groups of 7 bits, least significant first, 0x80 marking that another byte follows; at most five bytes.
	void SerializePacked(int& value);
	void SerializePacked(uint32_t& value);
	void SerializeString(kuStr& text);
	// The difference from base travels in the value's width.
	template <class T>
	void SerializeDelta(T& value, const T& base);

private:
	bool writing;
	kuBitMsg& msg;
};

template <class T>
void kuSerializer::SerializeDelta(T& value, const T& base) {
	if constexpr (std::is_floating_point_v<T>) {
		T delta = writing ? value - base : T(0);
		Serialize(delta);
		if (!writing) {
			value = base + delta;
		}
	} else {
		using U = std::make_unsigned_t<T>;
		// integers wrap: the difference is taken and added back in unsigned arithmetic
		T delta = writing ? static_cast<T>(static_cast<U>(value) - static_cast<U>(base)) : T(0);
		Serialize(delta);
		if (!writing) {
			value = static_cast<T>(static_cast<U>(base) + static_cast<U>(delta));
		}
	}
}

#endif
