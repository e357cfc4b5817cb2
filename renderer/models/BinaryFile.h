#ifndef RENDERER_BINARYFILE_H
#define RENDERER_BINARYFILE_H

// Big-endian numbers and the file layer's strings, as the renderer's compiled caches store them.
// Every read says whether the file held the whole value; a reader checks a count against the
// bytes left before it allocates for it.

#include <cstdint>
#include <cstring>

#include "kulib/File.h"
#include "kulib/Str.h"

class kuBinaryWriter {
public:
	explicit kuBinaryWriter(kuFile* file) : file(file) {}
	void Int(int32_t v) { Bytes32(static_cast<uint32_t>(v)); }
	void Int64(int64_t v) {
		Bytes32(static_cast<uint32_t>(static_cast<uint64_t>(v) >> 32));
		Bytes32(static_cast<uint32_t>(static_cast<uint64_t>(v)));
	}
	void Float(float v) {
		uint32_t bits;
		memcpy(&bits, &v, 4);
		Bytes32(bits);
	}
	void Short(uint16_t v) {
		const uint8_t b[2] = {static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
		file->Write(b, 2);
	}
	void String(const char* s) { file->WriteString(s); }
	void Raw(const void* data, int bytes) { file->Write(data, bytes); }
	void Byte(uint8_t v) { file->Write(&v, 1); }
	// Floats in the file layer's little-endian order.
	void LittleFloat(float v) {
		uint32_t bits;
		memcpy(&bits, &v, 4);
		const uint8_t b[4] = {static_cast<uint8_t>(bits), static_cast<uint8_t>(bits >> 8),
		                      static_cast<uint8_t>(bits >> 16), static_cast<uint8_t>(bits >> 24)};
		file->Write(b, 4);
	}

private:
	void Bytes32(uint32_t v) {
		const uint8_t b[4] = {static_cast<uint8_t>(v >> 24), static_cast<uint8_t>(v >> 16),
		                      static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
		file->Write(b, 4);
	}
	kuFile* file;
};

class kuBinaryReader {
public:
	explicit kuBinaryReader(kuFile* file) : file(file) {}
	int BytesLeft() const { return file->Length() - file->Tell(); }
	bool Int(int32_t& v) {
		uint32_t u;
		if (!Bytes32(u)) {
			return false;
		}
		v = static_cast<int32_t>(u);
		return true;
	}
	bool Int64(int64_t& v) {
		uint32_t hi, lo;
		if (!Bytes32(hi) || !Bytes32(lo)) {
			return false;
		}
		v = static_cast<int64_t>((static_cast<uint64_t>(hi) << 32) | lo);
		return true;
	}
	bool Float(float& v) {
		uint32_t bits;
		if (!Bytes32(bits)) {
			return false;
		}
		memcpy(&v, &bits, 4);
		return true;
	}
	bool Short(uint16_t& v) {
		uint8_t b[2];
		if (file->Read(b, 2) != 2) {
			return false;
		}
		v = static_cast<uint16_t>((b[0] << 8) | b[1]);
		return true;
	}
	// A length the file cannot hold, or past maxLength, fails before anything is read for it.
	bool String(kuStr& s, int maxLength = 1024) {
		uint8_t b[4];
		if (file->Read(b, 4) != 4) {
			return false;
		}
		const int32_t len =
		    static_cast<int32_t>(b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<uint32_t>(b[3]) << 24));
		if (len < 0 || len > maxLength || len > BytesLeft()) {
			return false;
		}
		char text[1025];
		char* buffer = len < (int)sizeof(text) ? text : new char[len + 1];
		const bool ok = file->Read(buffer, len) == len;
		buffer[ok ? len : 0] = '\0';
		s = buffer;
		if (buffer != text) {
			delete[] buffer;
		}
		return ok;
	}
	bool Raw(void* data, int bytes) { return file->Read(data, bytes) == bytes; }
	bool Byte(uint8_t& v) { return file->Read(&v, 1) == 1; }
	bool LittleFloat(float& v) {
		uint8_t b[4];
		if (file->Read(b, 4) != 4) {
			return false;
		}
		const uint32_t bits = b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<uint32_t>(b[3]) << 24);
		memcpy(&v, &bits, 4);
		return true;
	}
	// Room for count records of recordBytes each.
	bool Holds(int count, int recordBytes) const {
		return count >= 0 && static_cast<int64_t>(count) * recordBytes <= BytesLeft();
	}

private:
	bool Bytes32(uint32_t& v) {
		uint8_t b[4];
		if (file->Read(b, 4) != 4) {
			return false;
		}
		v = (static_cast<uint32_t>(b[0]) << 24) | (b[1] << 16) | (b[2] << 8) | b[3];
		return true;
	}
	kuFile* file;
};

#endif
