/*
 * Packs integers, floats, strings, addresses, dictionary deltas and directions into a caller's
 * byte buffer at bit granularity, and unpacks them again. Bit fields go through WriteBits and
 * ReadBits; blocks and strings first align to a byte, then reserve room through GetByteSpace or
 * walk the buffer directly. Writing advances curSize and writeBit, with unfinished bits in
 * tempValue, while reading advances readCount and readBit. Nothing in the stream describes its
 * fields, so a reader must ask for the same widths in the same order as the writer. The serializer
 * keeps the two sides in step by running one routine for both directions.
 */
#include "kulib/BitMsg.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <type_traits>

#include "kulib/Dict.h"
#include "kulib/Str.h"
#include "kulib/math/Math.h"

namespace {

// Entry n is 2^n - 1.
const uint64_t maskForNumBits64[33] = {
    0x00000000ull, 0x00000001ull, 0x00000003ull, 0x00000007ull, 0x0000000Full, 0x0000001Full, 0x0000003Full,
    0x0000007Full, 0x000000FFull, 0x000001FFull, 0x000003FFull, 0x000007FFull, 0x00000FFFull, 0x00001FFFull,
    0x00003FFFull, 0x00007FFFull, 0x0000FFFFull, 0x0001FFFFull, 0x0003FFFFull, 0x0007FFFFull, 0x000FFFFFull,
    0x001FFFFFull, 0x003FFFFFull, 0x007FFFFFull, 0x00FFFFFFull, 0x01FFFFFFull, 0x03FFFFFFull, 0x07FFFFFFull,
    0x0FFFFFFFull, 0x1FFFFFFFull, 0x3FFFFFFFull, 0x7FFFFFFFull, 0xFFFFFFFFull,
};

const float dirSign[2] = {1.0f, -1.0f};

// Size of the stack buffers in ReadDeltaDict, terminator included, so at most 1023 characters of a
// key or value survive reading.
const int DELTA_STRING_SIZE = 1024;

}  // namespace

kuBitMsg::kuBitMsg() {
	writeData = nullptr;
	readData = nullptr;
	maxSize = 0;
	curSize = 0;
	writeBit = 0;
	readCount = 0;
	readBit = 0;
	allowOverflow = false;
	overflowed = false;
	readOverflowed = false;
	hasChanged = false;
	tempValue = 0;
}

void kuBitMsg::InitWrite(byte* data, int length) {
	writeData = data;
	// Reading shares the buffer, so written bytes can be read back without a second Init call.
	readData = data;
	// A negative length becomes an empty buffer, in which no field fits.
	maxSize = length < 0 ? 0 : length;
	curSize = 0;
	writeBit = 0;
	readCount = 0;
	readBit = 0;
	allowOverflow = false;
	overflowed = false;
	readOverflowed = false;
	hasChanged = false;
	tempValue = 0;
}

void kuBitMsg::InitRead(const byte* data, int length) {
	// Without a write pointer WriteBits and GetByteSpace end in a fatal error, which keeps the
	// const buffer from being changed.
	writeData = nullptr;
	readData = data;
	maxSize = length < 0 ? 0 : length;
	curSize = maxSize;
	writeBit = 0;
	readCount = 0;
	readBit = 0;
	readOverflowed = false;
	hasChanged = true;
	tempValue = 0;
}

namespace {

// Bit counts of messages beyond 256 MB do not fit an int; no single field needs more.
int ClampBits(int64_t bits) {
	return bits > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(bits);
}

}  // namespace

int kuBitMsg::GetRemainingWriteBits() const {
	// The bits in use are the full bytes plus the started one: with maxSize 4, curSize 1 and
	// writeBit 3 this gives 32 - 11 = 21.
	return ClampBits(static_cast<int64_t>(maxSize) * 8 - (static_cast<int64_t>(curSize) * 8 + writeBit));
}

int kuBitMsg::GetRemainingReadBits() const {
	// readCount already includes the byte being read, so its unread bits are added separately:
	// with curSize 4, readCount 1 and readBit 3 this gives 24 + 5 = 29. The mask turns the 8 of a
	// byte boundary into 0.
	return ClampBits(static_cast<int64_t>(curSize - readCount) * 8 + ((8 - readBit) & 7));
}

void kuBitMsg::WriteByteAlign() {
	if (writeBit != 0) {
		// WriteBits has already stored the partial byte, so counting it is enough; its unused high
		// bits stay 0.
		curSize++;
	}
	writeBit = 0;
	tempValue = 0;
}

/*
===============================================================================
    Writing
===============================================================================
*/

bool kuBitMsg::CheckOverflow(int numBits) {
	if (numBits <= GetRemainingWriteBits()) {
		return false;
	}
	if (!allowOverflow) {
		kuLib::FatalError(
		    "kuBitMsg: overflow without allowOverflow set; maxsize=%i size=%i numBits=%i numRemainingWriteBits=%i",
		    maxSize, GetSize(), numBits, GetRemainingWriteBits());
	}
	// A field larger than the whole buffer would not fit even after emptying, so allowOverflow
	// does not help here.
	if (static_cast<int64_t>(numBits) > static_cast<int64_t>(maxSize) * 8) {
		kuLib::FatalError("kuBitMsg: %i bits is > full message size", numBits);
	}
	kuLib::Printf("kuBitMsg: overflow\n");
	// Position and pending bits are reset together; stale bits in tempValue would otherwise be
	// merged into the first field of the emptied message.
	curSize = 0;
	writeBit = 0;
	tempValue = 0;
	// Stays set through later successful writes until InitWrite clears it.
	overflowed = true;
	return true;
}

void kuBitMsg::WriteBits(int value, int numBits) {
	if (writeData == nullptr) {
		kuLib::FatalError("kuBitMsg::WriteBits: cannot write to message");
	}
	if (numBits == 0 || numBits < -31 || numBits > 32) {
		kuLib::FatalError("kuBitMsg::WriteBits: bad numBits %i", numBits);
	}
	// Width 32 takes any int, signed or unsigned, so there is no range to check.
	if (numBits != 32) {
		const int64_t v = value;
		if (numBits > 0) {
			if (v < 0 || v > static_cast<int64_t>(maskForNumBits64[numBits])) {
				kuLib::FatalError("kuBitMsg::WriteBits: value overflow %d %d", value, numBits);
			}
		} else {
			// A signed field of n bits holds -2^(n-1) to 2^(n-1) - 1: width -4 gives r = 8 and
			// accepts -8 to 7.
			const int64_t r = int64_t(1) << (-numBits - 1);
			if (v < -r || v > r - 1) {
				kuLib::FatalError("kuBitMsg::WriteBits: value overflow %d %d", value, numBits);
			}
		}
	}
	const int n = numBits < 0 ? -numBits : numBits;
	if (n > GetRemainingWriteBits()) {
		// The field that does not fit is dropped, not retried, so the next write starts at the
		// front of the emptied message.
		CheckOverflow(n);
		return;
	}
	// Masking cuts the sign extension down to the field: -3 with width -4 becomes 0xD. At most 7
	// bits are pending, so even a 32-bit field reaches only bit 38 of tempValue.
	tempValue |= (static_cast<uint64_t>(static_cast<int64_t>(value)) & maskForNumBits64[n]) << writeBit;
	writeBit += n;
	while (writeBit >= 8) {
		writeData[curSize++] = static_cast<byte>(tempValue & 0xFF);
		tempValue >>= 8;
		writeBit -= 8;
	}
	if (writeBit > 0) {
		// Stores the unfinished byte early without counting it in curSize, so the buffer is
		// complete after each call. The next write stores this byte again with more bits in it.
		writeData[curSize] = static_cast<byte>(tempValue & 0xFF);
	}
}

byte* kuBitMsg::GetByteSpace(int length) {
	if (writeData == nullptr) {
		kuLib::FatalError("kuBitMsg::GetByteSpace: cannot write to message");
	}
	if (kuNever(length < 0)) {
		length = 0;
	}
	// Must come before the room check, because alignment can use up the rest of a started byte.
	WriteByteAlign();
	const int64_t bits = static_cast<int64_t>(length) * 8;
	if (bits > GetRemainingWriteBits()) {
		// After an allowed overflow curSize is 0 and the block is known to fit, so unlike a bit
		// field it is still placed, at the start of the buffer.
		CheckOverflow(bits > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(bits));
	}
	byte* ptr = writeData + curSize;
	curSize += length;
	return ptr;
}

void kuBitMsg::WriteData(const void* data, int length) {
	byte* ptr = GetByteSpace(length);
	// With null data the space is still reserved and keeps whatever bytes the buffer held.
	if (data != nullptr && length > 0) {
		memcpy(ptr, data, length);
	}
}

void kuBitMsg::WriteString(const char* s, int maxLength, bool make7Bit) {
	if (s == nullptr) {
		// Copies just the terminator of the empty literal.
		WriteData("", 1);
		return;
	}
	int l = static_cast<int>(strlen(s));
	// The limit counts the terminator: "hello" with maxLength 5 is cut to "hell" and takes 5
	// bytes.
	if (maxLength >= 0 && l >= maxLength) {
		l = maxLength > 0 ? maxLength - 1 : 0;  // a limit of 0 still leaves room for the terminator only
	}
	byte* ptr = GetByteSpace(l + 1);
	for (int i = 0; i < l; i++) {
		const byte c = static_cast<byte>(s[i]);
		ptr[i] = (make7Bit && c > 127) ? '.' : c;
	}
	ptr[l] = 0;
}

void kuBitMsg::WriteNetadr(const netadr_t& adr) {
	// WriteData aligns first, so an address takes 7 whole bytes from a byte boundary; ReadNetadr
	// relies on the same order.
	WriteData(adr.ip, 4);
	WriteBits(adr.port, 16);
	WriteBits(static_cast<int>(adr.type) & 0xFF, 8);
}

void kuBitMsg::WriteFloat(float f) {
	// The bit pattern travels as an integer; width 32 skips the range check, so negative floats
	// pass.
	WriteBits(std::bit_cast<int>(f), 32);
}

void kuBitMsg::WriteFloat(float f, int exponentBits, int mantissaBits) {
	WriteBits(kuMath::FloatToBits(f, exponentBits, mantissaBits), 1 + exponentBits + mantissaBits);
}

// Writes two lists, each closed by an empty string: key and value pairs to set, then keys to
// delete. From base {a=1, b=2} to dict {a=1, c=3} the strings are "c", "3", "", "b", "". Both
// closing strings are written even when nothing differs and the result is false, so a caller that
// wants to send nothing has to rewind or skip the message itself.
bool kuBitMsg::WriteDeltaDict(const kuDict& dict, const kuDict* base) {
	bool changed = false;
	if (base != nullptr) {
		for (int i = 0; i < dict.GetNumKeyVals(); i++) {
			const kuKeyValue* kv = dict.GetKeyVal(i);
			const kuKeyValue* basekv = base->FindKey(kv->GetKey().c_str());
			// Exact comparison: a change of letter case only is a change peers must see.
			if (basekv == nullptr || basekv->GetValue().Cmp(kv->GetValue().c_str()) != 0) {
				WriteString(kv->GetKey().c_str());
				WriteString(kv->GetValue().c_str());
				changed = true;
			}
		}
		WriteString("");
		for (int i = 0; i < base->GetNumKeyVals(); i++) {
			const kuKeyValue* basekv = base->GetKeyVal(i);
			if (dict.FindKey(basekv->GetKey().c_str()) == nullptr) {
				WriteString(basekv->GetKey().c_str());
				changed = true;
			}
		}
		WriteString("");
	} else {
		for (int i = 0; i < dict.GetNumKeyVals(); i++) {
			const kuKeyValue* kv = dict.GetKeyVal(i);
			WriteString(kv->GetKey().c_str());
			WriteString(kv->GetValue().c_str());
			changed = true;
		}
		// A full dictionary has nothing to delete, but the reader expects the second list all the
		// same.
		WriteString("");
		WriteString("");
	}
	return changed;
}

/*
===============================================================================
    Reading
===============================================================================
*/

int kuBitMsg::ReadBits(int numBits) {
	if (readData == nullptr) {
		kuLib::FatalError("kuBitMsg::ReadBits: cannot read from message");
	}
	if (numBits == 0 || numBits < -31 || numBits > 32) {
		kuLib::FatalError("kuBitMsg::ReadBits: bad numBits %i", numBits);
	}
	const int n = numBits < 0 ? -numBits : numBits;
	if (n > GetRemainingReadBits()) {
		readOverflowed = true;
		// Also a legal value of signed and 32-bit fields, so only IsReadOverflowed tells the two
		// apart.
		return -1;
	}
	uint64_t value = 0;
	int got = 0;
	while (got < n) {
		// At a byte boundary the next byte is opened by counting it, which is why the data is
		// fetched from readCount - 1.
		if (readBit == 0) {
			readCount++;
		}
		// Takes what the current byte still offers or what the field still lacks, whichever is
		// less: 8 bits from readBit 5 come as 3 bits, then 5 from the next byte.
		const int k = (8 - readBit) < (n - got) ? (8 - readBit) : (n - got);
		const uint64_t bits = (static_cast<uint64_t>(readData[readCount - 1]) >> readBit) & maskForNumBits64[k];
		value |= bits << got;
		got += k;
		readBit = (readBit + k) & 7;
	}
	// Extends the sign of a signed field: 0xD read with width -4 has bit 3 set and becomes -3.
	if (numBits < 0 && (value & (uint64_t(1) << (n - 1))) != 0) {
		value |= ~maskForNumBits64[n];
	}
	return static_cast<int>(static_cast<uint32_t>(value));
}

int kuBitMsg::ReadString(char* buffer, int bufferSize) {
	ReadByteAlign();
	const int maxKept = buffer != nullptr && bufferSize > 0 ? bufferSize - 1 : 0;  // null only skips the string
	int l = 0;
	for (;;) {
		int c = ReadByte();
		// ReadByte gives -1 at the end of the data, so a string without a terminator also stops
		// here, with the read-overflow flag set.
		if (c <= 0 || c == 255) {
			break;
		}
		if (c == '%') {
			c = '.';  // never a format directive for whoever prints it
		}
		// Characters beyond the buffer are still consumed, so the next read starts after this
		// string.
		if (l < maxKept) {
			buffer[l++] = static_cast<char>(c);
		}
	}
	if (buffer != nullptr && bufferSize > 0) {
		buffer[l] = '\0';
	}
	return l;
}

int kuBitMsg::ReadString(kuStr& str) {
	ReadByteAlign();
	str.Empty();
	// A missing string and a sent empty one both return 0; the flag marks the missing one.
	if (readCount >= curSize) {
		readOverflowed = true;
		return 0;
	}
	int end = readCount;
	while (end < curSize && readData[end] != 0) {
		end++;
	}
	const int l = end - readCount;
	str.EnsureAlloced(l + 1);
	for (int i = readCount; i < end; i++) {
		str += static_cast<char>(readData[i]);
	}
	if (end < curSize) {
		// Steps over the terminator, which is not part of the string.
		readCount = end + 1;
	} else {
		// No terminator: everything that is left was taken, and nothing past the data is counted.
		readCount = curSize;
		readOverflowed = true;
	}
	return str.Length();
}

int kuBitMsg::ReadData(void* data, int length) {
	// Aligns even when length is 0 or less, as WriteData does for an empty block.
	ReadByteAlign();
	if (length <= 0) {
		return 0;
	}
	int remaining = curSize - readCount;
	if (remaining < 0) {
		remaining = 0;
	}
	const int count = length <= remaining ? length : remaining;
	if (data != nullptr && count > 0) {
		memcpy(data, readData + readCount, count);
	}
	readCount += count;
	if (count < length) {
		readOverflowed = true;
	}
	return count;
}

void kuBitMsg::ReadNetadr(netadr_t* adr) {
	ReadData(adr->ip, 4);
	// On a short message the failed reads give -1, so port becomes 65535 and type 255; check
	// IsReadOverflowed before using the address.
	adr->port = static_cast<uint16_t>(ReadBits(16));
	adr->type = static_cast<netadrType_t>(ReadByte() & 0xFF);
}

float kuBitMsg::ReadFloat() {
	return std::bit_cast<float>(ReadBits(32));
}

float kuBitMsg::ReadFloat(int exponentBits, int mantissaBits) {
	return kuMath::BitsToFloat(ReadBits(1 + exponentBits + mantissaBits), exponentBits, mantissaBits);
}

bool kuBitMsg::ReadDeltaDict(kuDict& dict, const kuDict* base) {
	char key[DELTA_STRING_SIZE];
	char value[DELTA_STRING_SIZE];
	bool changed = false;
	if (base != nullptr) {
		// The delta holds only differences, so base must have the same content the writer compared
		// against.
		dict = *base;
	} else {
		dict.Clear();
	}
	// An empty key ends the list, and so does the end of the data. A cut message therefore ends
	// both loops but leaves the changes read so far in dict, and only IsReadOverflowed shows it.
	while (ReadString(key, sizeof(key)) != 0) {
		ReadString(value, sizeof(value));
		dict.Set(key, value);
		changed = true;
	}
	while (ReadString(key, sizeof(key)) != 0) {
		dict.Delete(key);
		changed = true;
	}
	return changed;
}

/*
===============================================================================
    Directions
===============================================================================
*/

namespace {

uint32_t DirComponent(float c, uint32_t max, float bias, int n) {
	if (!(c == c)) {
		c = 0.0f;  // NaN has no direction
	}
	const uint32_t sign = std::signbit(c) ? 1u : 0u;
	float magnitude = std::fabs(c);
	if (magnitude > 1.0f) {
		magnitude = 1.0f;  // beyond a unit the magnitude would spill into the next component
	}
	// The bias adds half a step so that the cast rounds: with max 127, 0.7 gives 88.9 + 0.5 and is
	// stored as 89, not 88.
	const uint32_t m = static_cast<uint32_t>((magnitude + bias) * static_cast<float>(max));
	return (sign << (n - 1)) | (m > max ? max : m);
}

}  // namespace

int kuBitMsg::DirToBits(const kuVec3& dir, int numBits) {
	if (kuNever(numBits < 6 || numBits > 32)) {
		return 0;
	}
	// Bits left over by the division stay 0: 32 bits give three components of 10. At least 6 bits
	// are needed so that each has a sign and one magnitude bit, which keeps max from being 0, a
	// divisor below.
	const int n = numBits / 3;
	const uint32_t max = (1u << (n - 1)) - 1u;
	const float bias = 0.5f / static_cast<float>(max);
	uint32_t bits = DirComponent(dir.x, max, bias, n) << (n * 2);
	bits |= DirComponent(dir.y, max, bias, n) << n;
	bits |= DirComponent(dir.z, max, bias, n);
	return static_cast<int>(bits);
}

kuVec3 kuBitMsg::BitsToDir(int bits, int numBits) {
	if (kuNever(numBits < 6 || numBits > 32)) {
		return kuVec3(0.0f, 0.0f, 0.0f);
	}
	// ReadDir passes on the -1 of a failed read, which decodes as a valid direction with all three
	// components negative.
	const uint32_t b = static_cast<uint32_t>(bits);
	const int n = numBits / 3;
	const uint32_t max = (1u << (n - 1)) - 1u;
	const float fmax = static_cast<float>(max);
	// With 24 bits n is 8: the sign of x is bit 23 and its magnitude bits 16 to 22. This layout
	// must match DirToBits.
	float x = dirSign[(b >> (n * 3 - 1)) & 1] * static_cast<float>((b >> (n * 2)) & max) / fmax;
	float y = dirSign[(b >> (n * 2 - 1)) & 1] * static_cast<float>((b >> n) & max) / fmax;
	float z = dirSign[(b >> (n - 1)) & 1] * static_cast<float>(b & max) / fmax;
	// Rounding each component on its own changes the length, so the vector is scaled back to a
	// unit.
	const float lengthSqr = x * x + y * y + z * z;
	const float scale = lengthSqr > kuMath::FLT_SMALLEST_NON_DENORMAL ? std::sqrt(1.0f / lengthSqr) : kuMath::INFINITY;
	return kuVec3(x * scale, y * scale, z * scale);
}

/*
===============================================================================
    Serializer
===============================================================================
*/

namespace {

// One field of the value's width; narrow signed values travel as signed fields (the same bits).
template <class T>
void SerializeField(bool writing, kuBitMsg& msg, T& value) {
	constexpr int bits = static_cast<int>(sizeof(T) * 8);
	// A negative int16_t would fail the range check of an unsigned 16-bit field, hence width -16.
	// 32-bit types use plain 32, which takes any value.
	constexpr int width = std::is_signed_v<T> && bits < 32 ? -bits : bits;
	if (writing) {
		msg.WriteBits(static_cast<int>(value), width);
	} else {
		// A failed read stores -1 converted to T, such as 255 for uint8_t.
		value = static_cast<T>(msg.ReadBits(width));
	}
}

}  // namespace

void kuSerializer::Serialize(int8_t& value) {
	SerializeField(writing, msg, value);
}
void kuSerializer::Serialize(uint8_t& value) {
	SerializeField(writing, msg, value);
}
void kuSerializer::Serialize(int16_t& value) {
	SerializeField(writing, msg, value);
}
void kuSerializer::Serialize(uint16_t& value) {
	SerializeField(writing, msg, value);
}
void kuSerializer::Serialize(int32_t& value) {
	SerializeField(writing, msg, value);
}
void kuSerializer::Serialize(uint32_t& value) {
	SerializeField(writing, msg, value);
}

void kuSerializer::Serialize(float& value) {
	if (writing) {
		msg.WriteFloat(value);
	} else {
		value = msg.ReadFloat();
	}
}

void kuSerializer::Serialize(uint64_t& value) {
	uint32_t lo = static_cast<uint32_t>(value);
	uint32_t hi = static_cast<uint32_t>(value >> 32);
	// The order of the two calls is the stream format; swapping them breaks exchange with peers
	// that send the low half first.
	Serialize(lo);
	Serialize(hi);
	if (!writing) {
		value = (static_cast<uint64_t>(hi) << 32) | lo;
	}
}

void kuSerializer::Serialize(int64_t& value) {
	uint64_t u = static_cast<uint64_t>(value);
	Serialize(u);
	if (!writing) {
		value = static_cast<int64_t>(u);
	}
}

void kuSerializer::SerializePacked(uint32_t& value) {
	if (writing) {
		uint32_t v = value;
		// The test comes last so that 0 still writes one byte. 300 is written as 0xAC, 0x02: the
		// low 7 bits 0x2C with the continuation bit, then 300 >> 7 = 2.
		do {
			int b = static_cast<int>(v & 0x7F);
			v >>= 7;
			if (v != 0) {
				b |= 0x80;
			}
			msg.WriteBits(b, 8);
		} while (v != 0);
		return;
	}
	uint32_t v = 0;
	// Five groups cover 32 bits, and only the low 4 bits of the fifth count. The bound also ends
	// the loop when that byte still has 0x80 set.
	for (int shift = 0; shift <= 28; shift += 7) {
		const int b = msg.ReadBits(8);
		if (b < 0) {
			break;  // the end of the data is no continuation byte
		}
		v |= static_cast<uint32_t>(b & 0x7F) << shift;
		if ((b & 0x80) == 0) {
			break;
		}
	}
	// Cut data leaves the groups read so far, or 0 when there were none.
	value = v;
}

void kuSerializer::SerializePacked(int& value) {
	// Negative values go through as large unsigned ones and take the full five bytes.
	uint32_t u = static_cast<uint32_t>(value);
	SerializePacked(u);
	if (!writing) {
		value = static_cast<int>(u);
	}
}

void kuSerializer::SerializeString(kuStr& text) {
	if (writing) {
		// Bytes above 127 arrive as "." while the sender's text stays unchanged, so the two sides
		// can differ after a round trip.
		msg.WriteString(text.c_str(), -1, true);
	} else {
		msg.ReadString(text);
	}
}
