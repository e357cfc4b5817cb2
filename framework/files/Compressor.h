#ifndef FRAMEWORK_COMPRESSOR_H
#define FRAMEWORK_COMPRESSOR_H

/*
===============================================================================
    kuCompressor

    A file layered over another file: in compress mode every Write encodes and
    sends the result to the bound file, in decompress mode every Read takes
    encoded bytes from the bound file and hands out decoded ones. A stream
    carries no header, length or checksum: whoever stores one records which
    kind it used.

    Life: a factory gives an unbound compressor in compress mode; Init binds it
    once; then only Writes followed by one FinishCompress, or only Reads. The
    bound file is not owned and is closed by the caller after FinishCompress.
    Delete the compressor through its virtual destructor. One thread at a time.

    Every decoder stops at the end of the bound file's data; none of them reads
    the bytes left over in its buffers from an earlier fill. The arithmetic and
    Huffman streams have no end mark, so a Read asking for more than was written
    may still hand out a few bytes decoded from the zero bits that close the
    stream: read back exactly what was written.
===============================================================================
*/

#include <cstddef>
#include <new>

#include "framework/files/File.h"
#include "kulib/containers/HashIndex.h"

class kuCompressor : public kuFile {
public:
	// New compressors of each kind, from the engine heap; null when the heap is exhausted.
	static kuCompressor* AllocNoCompression();
	static kuCompressor* AllocBitStream();
	static kuCompressor* AllocRunLength();
	static kuCompressor* AllocRunLength_ZeroBased();
	static kuCompressor* AllocHuffman();
	static kuCompressor* AllocArithmetic();
	static kuCompressor* AllocLZSS();
	static kuCompressor* AllocLZSS_WordAligned();
	static kuCompressor* AllocLZW();

	// Binds the compressor to file. wordBits is the coders' word length (8 everywhere in the
	// program); lengths outside 1 to 16 are taken as 8.
	virtual void Init(kuFile* file, bool compressMode, int wordBits) = 0;
	// Writes everything still held. Once, before the bound file is closed.
	virtual void FinishCompress() = 0;
	// Percentage saved so far; 0 before any byte has passed.
	virtual float GetCompressionRatio() const = 0;

	// Compressors live in Mem_Alloc16 blocks, so delete gives them back with Mem_Free16.
	static void* operator new(size_t size);
	static void* operator new(size_t size, const std::nothrow_t&) noexcept;
	static void operator delete(void* ptr) noexcept;
	static void operator delete(void* ptr, const std::nothrow_t&) noexcept;
};

// Pass-through: the bytes go to and come from the bound file unchanged.
class kuCompressor_None : public kuCompressor {
public:
	kuCompressor_None();

	void Init(kuFile* file, bool compressMode, int wordBits) override;
	void FinishCompress() override {}
	float GetCompressionRatio() const override { return 0.0f; }

	int Read(void* buffer, int length) override;
	int Write(const void* data, int length) override;
	// Both flush the bound file only: data still held by a coder goes out at FinishCompress.
	void ForceFlush() override;
	void Flush() override;
	// A compressed stream cannot seek: a recoverable error.
	int Seek(long offset, fsOrigin_t origin) override;

	// The bound file's answers; empty or 0 when none is bound.
	const char* GetName() const override;
	const char* GetFullPath() const override;
	int Length() const override;
	int64_t Timestamp() const override;
	int Tell() const override;

protected:
	kuFile* boundFile;
	bool compressing;
};

/*
===============================================================================
    Bit stream

    Bits fill each byte from bit 0 upward and a value is stored least
    significant bit first, so bytes written 8 bits at a time on a byte boundary
    come out unchanged. Encoded output is staged 65536 bytes at a time;
    encoded input is read 65536 bytes at a time.
===============================================================================
*/

class kuCompressor_BitStream : public kuCompressor_None {
public:
	static const int STAGE_SIZE = 65536;

	kuCompressor_BitStream();

	void Init(kuFile* file, bool compressMode, int wordBits) override;
	void FinishCompress() override;
	float GetCompressionRatio() const override;
	int Write(const void* data, int length) override;
	int Read(void* buffer, int length) override;

	// Appends the low numBits bits of value (at most 32).
	void WriteBits(int value, int numBits);
	// The next numBits bits (at most 32), the first taken as bit 0. Bits past the end of the
	// input are 0; 0 for numBits <= 0.
	int ReadBits(int numBits);
	// Moves the reader back by numBits bits.
	void UnreadBits(int numBits);
	// How many leading bits, at most limit, of the string at bit firstBit of first equal those
	// at bit secondBit of second.
	int Compare(const byte* first, int firstBit, const byte* second, int secondBit, int limit) const;

protected:
	byte stageBuffer[STAGE_SIZE];
	int wordBits;
	int inTotalBytes;
	int inLength;
	int inByte;
	int inBit;
	const byte* inData;
	int outTotalBytes;
	int outLength;
	int outByte;
	int outBit;
	byte* outData;
	// Bits asked of the bound file beyond its data; the decoders stop on it.
	int inBitsPastEnd;

	void StartEncodePass(const void* data, int length);
	void StartDecodePass(void* buffer, int length);
	bool InputEnded() const { return inBitsPastEnd > 0; }

private:
	void SkipInput(int missingBits);
	void SkipOutput(int droppedBits);
};

// Runs of 4 or more equal words, and every escape word, as escape, word, count.
class kuCompressor_RunLength : public kuCompressor_BitStream {
public:
	void Init(kuFile* file, bool compressMode, int wordBits) override;
	int Write(const void* data, int length) override;
	// Read back each Write with a Read of the same length: every Write ends with a run past
	// its data that the matching Read consumes.
	int Read(void* buffer, int length) override;

private:
	int escapeWord;
};

// Runs of zero words as 0, count - 1; other words as themselves.
class kuCompressor_RunLength_ZeroBased : public kuCompressor_BitStream {
public:
	int Write(const void* data, int length) override;
	int Read(void* buffer, int length) override;
};

/*
===============================================================================
    Adaptive Huffman

    Encoder and decoder grow the same tree as bytes pass; a byte not seen yet
    is sent as the escape path and its 8 bits. The update rule with its
    tie-breaks is the format.
===============================================================================
*/

class kuCompressor_Huffman : public kuCompressor_None {
public:
	static const int HMAX = 256;
	static const int NYT = HMAX;  // escape leaf value
	static const int INTERNAL_NODE = HMAX + 1;
	static const int POOL_SIZE = 768;

	kuCompressor_Huffman();

	void Init(kuFile* file, bool compressMode, int wordBits) override;
	void FinishCompress() override;
	float GetCompressionRatio() const override;
	int Write(const void* data, int length) override;
	int Read(void* buffer, int length) override;

	int NodesUsed() const { return nodesUsed; }

private:
	struct nodetype;
	// A leader slot: the highest-ranked node of a block of equal weight, or, while free, the
	// next free slot.
	struct slot_t {
		nodetype* leader;
		slot_t* nextFree;
	};
	struct nodetype {
		nodetype* leftChild;
		nodetype* rightChild;
		nodetype* parentNode;
		nodetype* nextRanked;
		nodetype* prevRanked;
		slot_t* leaderSlot;
		int frequency;
		int value;
	};

	byte codeBuffer[65536];
	int64_t bitPos;
	int64_t bytesAvailable;
	int64_t windowIndex;
	int nodesUsed;
	int slotsUsed;
	int64_t packedBytes;
	int64_t plainBytes;
	nodetype* root;
	nodetype* escapeLeaf;
	nodetype* listTail;
	nodetype* leafOf[HMAX + 1];
	slot_t* freeSlots;
	nodetype nodePool[POOL_SIZE];
	slot_t slotPool[POOL_SIZE];
	bool inputEnded;

	void Transmit(int ch);
	void Send(nodetype* node);
	void Add_bit(int bit);
	int Receive();
	int Get_bit();
	bool BitAvailable();
	void AddRef(int ch);
	void Increment(nodetype* node);
	void Swap(nodetype* a, nodetype* b);
	void Swaplist(nodetype* a, nodetype* b);
	slot_t* Get_ppnode();
	void Free_ppnode(slot_t* s);
};

/*
===============================================================================
    Arithmetic

    Adaptive order-0 coder with 16-bit range registers. The model starts over
    every 16384 bytes and the stream carries a marker byte 255 at each block
    boundary.
===============================================================================
*/

class kuCompressor_Arithmetic : public kuCompressor_BitStream {
public:
	static const int AC_NUM_BITS = 16;
	static const int AC_MSB_SHIFT = 15;
	static const int AC_MSB2_SHIFT = 14;
	static const int AC_MSB_MASK = 0x8000;
	static const int AC_MSB2_MASK = 0x4000;
	static const int AC_HIGH_INIT = 0xffff;
	static const int AC_LOW_INIT = 0x0000;
	static const int BLOCK_SIZE = 1 << 14;

	void Init(kuFile* file, bool compressMode, int wordBits) override;
	void FinishCompress() override;
	int Write(const void* data, int length) override;
	int Read(void* buffer, int length) override;

private:
	struct acProbs_s {
		unsigned int lowCount;
		unsigned int highCount;
	};
	struct acSymbol_s {
		unsigned int lowCount;
		unsigned int highCount;
		int symbolIndex;
	};

	acProbs_s intervals[256];
	int pendingSymbol;
	int pendingBits;
	unsigned short rangeLow;
	unsigned short rangeHigh;
	unsigned short codeValue;
	unsigned int underflowCount;
	unsigned int totalCount;
	bool modelStarted;

	void InitProbabilities();
	void UpdateProbabilities(acSymbol_s* symbol);
	void CharToSymbol(byte c, acSymbol_s* symbol);
	int GetCurrentCount();
	int ProbabilityForCount(unsigned int count);
	int SymbolFromCount(unsigned int count, acSymbol_s* symbol);
	void PutBit(int bit);
	void EncodeSymbol(acSymbol_s* symbol);
	void WriteOverflowBits();
	int GetBit();
	void RemoveSymbolFromStream(acSymbol_s* symbol);
};

/*
===============================================================================
    LZSS

    Independent blocks of 65535 bytes; a run seen shortly before in the block is
    coded as (distance, count). The bit stream runs on across blocks without
    alignment.
===============================================================================
*/

class kuCompressor_LZSS : public kuCompressor_BitStream {
public:
	static const int LZSS_BLOCK_SIZE = 65535;
	static const int LZSS_HASH_BITS = 10;
	static const int LZSS_HASH_SIZE = 1 << LZSS_HASH_BITS;
	static const int LZSS_HASH_MASK = LZSS_HASH_SIZE - 1;
	static const int LZSS_OFFSET_BITS = 11;
	static const int LZSS_LENGTH_BITS = 5;

	void Init(kuFile* file, bool compressMode, int wordBits) override;
	void FinishCompress() override;
	int Write(const void* data, int length) override;
	int Read(void* buffer, int length) override;

protected:
	int distanceBits;
	int countBits;
	int minMatch;
	byte window[LZSS_BLOCK_SIZE];
	int windowFill;
	int windowRead;
	int chainHeads[LZSS_HASH_SIZE];
	int chainLinks[LZSS_BLOCK_SIZE * 8];

	virtual void CompressBlock();
	virtual void DecompressBlock();
	bool FindMatch(int startWord, int startValue, int& wordOffset, int& numWords);
	void AddToHash(int index, int hash);
	int GetWordFromBlock(int wordOffset) const;
	void ClearHash();
};

// LZSS with every field on a byte boundary for 8-bit words: literal as count 0 and the word,
// match as count and a 2-word distance.
class kuCompressor_LZSS_WordAligned : public kuCompressor_LZSS {
public:
	void Init(kuFile* file, bool compressMode, int wordBits) override;

protected:
	void CompressBlock() override;
	void DecompressBlock() override;
};

/*
===============================================================================
    LZW

    Codes of 9 to 12 bits over a dictionary seeded with the 256 single bytes and
    restarted when full. The decoder alone works in blocks, to hand out bytes.
===============================================================================
*/

class kuCompressor_LZW : public kuCompressor_BitStream {
public:
	static const int LZW_BLOCK_SIZE = 32767;
	static const int LZW_START_BITS = 9;
	static const int LZW_FIRST_CODE = 1 << (LZW_START_BITS - 1);
	static const int LZW_DICT_BITS = 12;
	static const int LZW_DICT_SIZE = 1 << LZW_DICT_BITS;

	kuCompressor_LZW();

	void Init(kuFile* file, bool compressMode, int wordBits) override;
	void FinishCompress() override;
	int Write(const void* data, int length) override;
	int Read(void* buffer, int length) override;

private:
	struct dictEntry_s {
		int lastByte;
		int prefixCode;
	};

	dictEntry_s entries[LZW_DICT_SIZE];
	kuHashIndex entryIndex;
	int nextFreeCode;
	int codeWidth;
	byte outBlock[LZW_BLOCK_SIZE];
	int blockFill;
	int blockRead;
	int pendingCode;
	int previousCode;
	bool damaged;

	int Lookup(int prefix, int nextByte);
	int AddToDict(int prefix, int nextByte);
	bool BumpBits();
	int WriteChain(int code);
	void DecompressBlock();
};

#endif
