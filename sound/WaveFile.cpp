/*
 * Indexes the chunks of a RIFF WAVE file, reads its format and loop records, and writes the same
 * structures back. Open walks the chunk headers once and fills the chunk table; the member readers
 * then look a chunk up by id and seek in the file that is still open, so they need a successful
 * Open first. One parser of format records serves both the indexed reader and the static one. The
 * static functions keep no state: they work at the given file's position, which leaves the order
 * of the parts to the caller.
 */
#include "sound/WaveFile.h"

#include <bit>
#include <cstring>

#include "framework/Common.h"
#include "framework/files/FileSystem.h"

// ReadFormatBody fills waveFmt_t straight from the file and WriteWaveFormatDirect writes it out
// unswapped, so a big-endian host would see each field reversed. The other integers go through the
// byte helpers and do not depend on this.
static_assert(std::endian::native == std::endian::little, "format records are read as they lie in the file");

namespace {

const uint8_t pcmSubFormat[16] = {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                  0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

// Used for chunk ids, because kuWaveChunkId also puts the first character in the high byte; sizes
// are read with ReadLE32.
uint32_t ReadBE32(const uint8_t* p) {
	return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3];
}
uint32_t ReadLE32(const uint8_t* p) {
	return (uint32_t)p[3] << 24 | (uint32_t)p[2] << 16 | (uint32_t)p[1] << 8 | p[0];
}

void PutLE32(uint8_t* p, uint32_t v) {
	p[0] = (uint8_t)v;
	p[1] = (uint8_t)(v >> 8);
	p[2] = (uint8_t)(v >> 16);
	p[3] = (uint8_t)(v >> 24);
}

bool ReadExact(kuFile* file, void* dest, int count) {
	return file->Read(dest, count) == count;
}

// Reads the record at the file's position; null or the reason.
const char* ReadFormatBody(kuWaveFile::waveFmt_t& format, kuFile* file) {
	// The 16 bytes end with bitsPerSample. PCM reads no further, so extraSize and extra stay as
	// they were; ReadWaveFormat clears the record beforehand.
	if (!ReadExact(file, &format, 16)) {
		return "Format chunk too small";
	}
	switch (format.formatTag) {
		case kuWaveFile::FORMAT_PCM:
			return nullptr;
		case kuWaveFile::FORMAT_ADPCM:
			// The size must equal that of the packed layout: 2 + 2 + 7 * 4 = 32 here, 34 for XMA2,
			// 2 + 4 + 16 = 22 for extensible.
			if (!ReadExact(file, &format.extraSize, 2) || format.extraSize != 32) {
				return "Incorrect number of coefficients in ADPCM file";
			}
			return ReadExact(file, &format.extra, 32) ? nullptr : "Format chunk too small";
		case kuWaveFile::FORMAT_XMA2:
			if (!ReadExact(file, &format.extraSize, 2) || format.extraSize != 34) {
				return "Incorrect chunk size in XMA2 file";
			}
			return ReadExact(file, &format.extra, 34) ? nullptr : "Format chunk too small";
		case kuWaveFile::FORMAT_EXTENSIBLE:
		case kuWaveFile::FORMAT_EXTENSIBLE_FILE:
			if (!ReadExact(file, &format.extraSize, 2) || format.extraSize != 22) {
				return "Incorrect chunk size in extensible wave file";
			}
			if (!ReadExact(file, &format.extra, 22)) {
				return "Format chunk too small";
			}
			if (memcmp(format.extra.extensible.subFormat, pcmSubFormat, 16) != 0) {
				return "Unsupported Extensible format";
			}
			return nullptr;
		default:
			return "Unknown wave format tag";
	}
}

}  // namespace

bool kuWaveFile::Open(const char* path) {
	// Closing first releases the earlier file and empties the index, even when the new path is
	// then refused.
	Close();
	if (path == nullptr || path[0] == '\0') {
		return false;
	}
	file = fileSystem->OpenFileReadMemory(path);
	if (file == nullptr) {
		return false;
	}
	if (file->Length() == 0) {
		Close();
		return false;
	}
	uint8_t header[12];
	const bool read = ReadExact(file, header, 12);
	const uint32_t riffSize = ReadLE32(header + 4);
	if (!read || ReadBE32(header) != kuWaveChunkId("RIFF") || ReadBE32(header + 8) != kuWaveChunkId("WAVE") ||
	    riffSize <= 3) {
		Close();
		common->Warning("Header is not RIFF WAVE in %s", path);
		return false;
	}
	const int64_t length = file->Length();
	// The RIFF size leaves out its own first eight bytes: 36 stored means the data ends at 44. The
	// sum is 64-bit, so a size near the 32-bit limit does not wrap.
	const int64_t end = (int64_t)riffSize + 8;
	int64_t position = 12;
	while (position < end) {
		uint8_t chunkHeader[8];
		if (!ReadExact(file, chunkHeader, 8)) {
			break;
		}
		// Tested once a further header has been read, so exactly 32 chunks are accepted and a 33rd
		// refuses the file.
		if (numChunks == MAX_CHUNKS) {
			Close();
			common->Warning("More than %d chunks in %s", MAX_CHUNKS, path);
			return false;
		}
		const int64_t dataStart = position + 8;
		const uint32_t stored = ReadLE32(chunkHeader + 4);
		// a header that claims more than the file holds keeps only what is there
		const int64_t present = length - dataStart;
		chunk_t& c = chunks[numChunks++];
		c.id = ReadBE32(chunkHeader);
		// The chunk header was read whole, so present is not negative. A chunk claiming 1000 bytes
		// with 600 left gets 600.
		c.size = (uint32_t)(stored > present ? present : stored);
		c.offset = (uint32_t)dataStart;
		// chunks of odd size are followed by a pad byte
		position = dataStart + stored + (stored & 1);
		// The step uses the stored size, not the cut one, so an overlong chunk lands at or past
		// the end and stops the walk before the seek.
		if (position >= length) {
			break;
		}
		file->Seek((long)position, FS_FROM_START);
	}
	// Only the RIFF header is vouched for: a RIFF size of 4 gives end 12, no loop pass and no
	// chunks.
	return true;
}

void kuWaveFile::Close() {
	if (file != nullptr) {
		fileSystem->CloseFile(file);
		file = nullptr;
	}
	numChunks = 0;
}

const kuWaveFile::chunk_t* kuWaveFile::FindChunk(uint32_t id) const {
	for (int i = 0; i < numChunks; i++) {
		if (chunks[i].id == id) {
			return &chunks[i];
		}
	}
	return nullptr;
}

// The size is the cut one. An empty chunk also gives 0, but moves the file position.
uint32_t kuWaveFile::SeekToChunk(uint32_t id) {
	const chunk_t* c = FindChunk(id);
	if (c == nullptr || file == nullptr) {
		return 0;
	}
	file->Seek((long)c->offset, FS_FROM_START);
	return c->size;
}

uint32_t kuWaveFile::GetChunkOffset(uint32_t id) const {
	const chunk_t* c = FindChunk(id);
	return c != nullptr ? c->offset : 0;
}

const char* kuWaveFile::ReadWaveFormat(waveFmt_t& format) {
	memset(&format, 0, sizeof(format));
	const chunk_t* c = FindChunk(kuWaveChunkId("fmt "));
	if (c == nullptr || c->size == 0) {
		return "No format chunk";
	}
	SeekToChunk(c->id);
	if (c->size < 16) {
		return "Format chunk too small";
	}
	return ReadFormatBody(format, file);
}

bool kuWaveFile::ReadLoopData(int& start, int& end) {
	const uint32_t size = SeekToChunk(kuWaveChunkId("smpl"));
	if (size < 36) {
		return false;
	}
	uint8_t header[36];
	if (!ReadExact(file, header, 36) || ReadLE32(header + 28) == 0) {
		return false;
	}
	uint8_t loop[24];
	// One loop needs 36 + 24 = 60 bytes; start and end are written only when the result is true.
	if (size < 36 + 24 || !ReadExact(file, loop, 24)) {
		return false;
	}
	if (ReadLE32(loop + 4) != 0) {
		common->Warning("Invalid loop type in %s", file->GetName());
		return false;
	}
	start = (int)ReadLE32(loop + 8);
	end = (int)ReadLE32(loop + 12);
	return true;
}

const char* kuWaveFile::CheckSampleFormat(const waveFmt_t& format) {
	switch (format.formatTag) {
		case FORMAT_PCM:
		case FORMAT_EXTENSIBLE:
		case FORMAT_EXTENSIBLE_FILE:
			if (format.numChannels < 1 || format.numChannels > 2) {
				return "Unsupported number of channels";
			}
			if (format.bitsPerSample != 16) {
				return "Not a 16 bit PCM wav file";
			}
			if (format.blockSize != format.numChannels * 2) {
				return "Block size does not match the channels";
			}
			break;
		case FORMAT_ADPCM: {
			if (format.numChannels < 1 || format.numChannels > 2) {
				return "Unsupported number of channels";
			}
			const int headerBytes = 7 * format.numChannels;
			// Each channel's 7-byte block header already holds two samples; the rest are 4-bit
			// codes, two to a byte. Mono with 500 samples in 256 bytes: 498 codes take 249 bytes,
			// just what 256 - 7 leaves.
			const int codes = ((int)format.extra.adpcm.samplesPerBlock - 2) * format.numChannels;
			if (format.extra.adpcm.samplesPerBlock < 2 || format.blockSize < headerBytes ||
			    (codes + 1) / 2 > format.blockSize - headerBytes) {
				return "ADPCM blocks do not fit their channels";
			}
			break;
		}
		case FORMAT_XMA2:
			if (format.extra.xma2.bytesPerBlock == 0) {
				return "No data blocks in file";
			}
			// Leaves before the sample rate test, which XMA2 records do not have to pass.
			return nullptr;
		default:
			return "Unknown wave format tag";
	}
	if (format.samplesPerSec == 0) {
		return "Sample rate is zero";
	}
	return nullptr;
}

bool kuWaveFile::ReadWaveFormatDirect(waveFmt_t& format, kuFile* file) {
	return ReadFormatBody(format, file) == nullptr;
}

// Writes the record without a chunk id or size; those are up to the caller. The extra sizes mirror
// ReadFormatBody, so what is written reads back.
bool kuWaveFile::WriteWaveFormatDirect(const waveFmt_t& format, kuFile* file) {
	file->Write(&format, 16);
	int extra;
	switch (format.formatTag) {
		case FORMAT_PCM:
			return true;
		case FORMAT_ADPCM:
			extra = 32;
			break;
		case FORMAT_XMA2:
			extra = 34;
			break;
		case FORMAT_EXTENSIBLE:
		case FORMAT_EXTENSIBLE_FILE:
			extra = 22;
			break;
		default:
			return false;
	}
	file->Write(&format.extraSize, 2);
	file->Write(&format.extra, extra);
	return true;
}

bool kuWaveFile::WriteHeaderDirect(uint32_t riffSize, kuFile* file) {
	uint8_t header[12] = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'};
	PutLE32(header + 4, riffSize);
	file->Write(header, 12);
	return true;
}

bool kuWaveFile::WriteDataDirect(const void* bytes, uint32_t count, kuFile* file) {
	uint8_t header[8] = {'d', 'a', 't', 'a', 0, 0, 0, 0};
	PutLE32(header + 4, count);
	file->Write(header, 8);
	file->Write(bytes, (int)count);
	return true;
}

bool kuWaveFile::WriteSampleDataDirect(const kuList<sampleData_t>& loops, kuFile* file) {
	const uint32_t n = (uint32_t)loops.Num();
	uint8_t header[8 + 36] = {'s', 'm', 'p', 'l'};
	PutLE32(header + 4, 36 + 24 * n);
	// manufacturer .. SMPTE offset stay zero
	PutLE32(header + 8 + 28, n);
	PutLE32(header + 8 + 32, 24 * n);
	file->Write(header, sizeof(header));
	for (int i = 0; i < loops.Num(); i++) {
		// The zeroed type at offset 4 is the one ReadLoopData accepts.
		uint8_t loop[24] = {};
		PutLE32(loop + 8, loops[i].start);
		PutLE32(loop + 12, loops[i].end);
		file->Write(loop, sizeof(loop));
	}
	return true;
}
