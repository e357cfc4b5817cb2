#ifndef SOUND_WAVEFILE_H
#define SOUND_WAVEFILE_H

// RIFF WAVE reader for sound samples: opens a file through the file system as
// a memory-resident copy, indexes its chunks and reads the format and loop
// records; beside it the static readers and writers of the parts of a WAVE
// file used by the sample cache and by tools. Main thread (file system).

#include <cstdint>

#include "kulib/containers/List.h"

class kuFile;

// Four characters as one word, the first in the high byte ('fmt ' compares equal).
constexpr uint32_t kuWaveChunkId(const char (&id)[5]) {
	return (uint32_t)(uint8_t)id[0] << 24 | (uint32_t)(uint8_t)id[1] << 16 | (uint32_t)(uint8_t)id[2] << 8 |
	       (uint32_t)(uint8_t)id[3];
}

class kuWaveFile {
public:
	enum formatTag_t : uint16_t {
		FORMAT_PCM = 1,
		FORMAT_ADPCM = 2,
		FORMAT_XMA2 = 0x166,
		FORMAT_EXTENSIBLE = 0xFFFF,
		// the tag the published format gives extensible files; read as FORMAT_EXTENSIBLE
		FORMAT_EXTENSIBLE_FILE = 0xFFFE
	};
	static bool IsExtensible(uint16_t tag) { return tag == FORMAT_EXTENSIBLE || tag == FORMAT_EXTENSIBLE_FILE; }

#pragma pack(push, 1)
	struct adpcmExtra_t {
		uint16_t samplesPerBlock;
		uint16_t numCoef;
		struct {
			int16_t coef1;
			int16_t coef2;
		} aCoef[7];
	};
	struct xma2Extra_t {
		uint16_t numStreams;
		uint32_t channelMask;
		uint32_t samplesEncoded;
		uint32_t bytesPerBlock;
		uint32_t xmaPlayBegin;
		uint32_t xmaPlayLength;
		uint32_t loopBegin;
		uint32_t loopLength;
		uint8_t loopCount;
		uint8_t encoderVersion;
		uint16_t blockCount;
	};
	struct extensibleExtra_t {
		uint16_t validBitsPerSample;
		uint32_t channelMask;
		uint8_t subFormat[16];
	};
	// The format chunk as it lies in the file: little-endian, 16 basic bytes,
	// the extra size and one of the extra layouts (zero for PCM).
	struct waveFmt_t {
		uint16_t formatTag;
		uint16_t numChannels;
		uint32_t samplesPerSec;
		uint32_t avgBytesPerSec;
		uint16_t blockSize;
		uint16_t bitsPerSample;
		uint16_t extraSize;
		union {
			adpcmExtra_t adpcm;
			xma2Extra_t xma2;
			extensibleExtra_t extensible;
			uint8_t bytes[34];
		} extra;
	};
#pragma pack(pop)
	static_assert(sizeof(waveFmt_t) == 52, "the format record is stored as it lies in a file");

	struct sampleData_t {
		uint32_t start;  // sample frames
		uint32_t end;
	};

	static const int MAX_CHUNKS = 32;

	kuWaveFile() = default;
	~kuWaveFile() {
		Close();
	}
	kuWaveFile(const kuWaveFile&) = delete;
	kuWaveFile& operator=(const kuWaveFile&) = delete;

	// Closes what was open; false (closed) for a missing, empty or refused file.
	bool Open(const char* path);
	void Close();
	bool IsOpen() const {
		return file != nullptr;
	}
	kuFile* GetFile() const {
		return file;
	}
	int NumChunks() const {
		return numChunks;
	}

	// Size of the first chunk with the identifier, the file left at its first
	// data byte; 0 and the position unchanged when there is none.
	uint32_t SeekToChunk(uint32_t id);
	// Data offset of the first chunk with the identifier; 0 when absent.
	uint32_t GetChunkOffset(uint32_t id) const;

	// Null on success, else the reason.
	const char* ReadWaveFormat(waveFmt_t& format);
	// The first forward loop of the "smpl" chunk.
	bool ReadLoopData(int& start, int& end);

	// Why the sample code cannot use the record (null when it can): channel
	// counts other than 1 or 2, PCM that is not 16-bit frames, ADPCM blocks that
	// do not fit their channels. XMA2 is only checked for what storing it needs.
	static const char* CheckSampleFormat(const waveFmt_t& format);

	// On any open file, at its position.
	static bool ReadWaveFormatDirect(waveFmt_t& format, kuFile* file);
	static bool WriteWaveFormatDirect(const waveFmt_t& format, kuFile* file);
	static bool WriteHeaderDirect(uint32_t riffSize, kuFile* file);
	static bool WriteDataDirect(const void* bytes, uint32_t count, kuFile* file);
	static bool WriteSampleDataDirect(const kuList<sampleData_t>& loops, kuFile* file);

private:
	struct chunk_t {
		uint32_t id;
		uint32_t size;    // as stored, cut to the bytes the file holds
		uint32_t offset;  // first data byte from the start of the file
	};

	const chunk_t* FindChunk(uint32_t id) const;

	kuFile* file = nullptr;
	int numChunks = 0;
	chunk_t chunks[MAX_CHUNKS] = {};
};

#endif
