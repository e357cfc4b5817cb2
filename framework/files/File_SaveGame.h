#ifndef FRAMEWORK_FILE_SAVEGAME_H
#define FRAMEWORK_FILE_SAVEGAME_H

/*
===============================================================================
    kuFile_SaveGamePipelined

    The file save games are written and read through. What is written is
    deflated (raw deflate, no header) into 128 KB blocks, each followed by a
    4-byte little-endian MD5_BlockChecksum when sgf_checksums is set; the
    blocks go to a target file or to a caller that drains them with
    NextWriteBlock. Reading runs the pipeline backwards, from a source file or
    from blocks a caller feeds with NextReadBlock. Writer and reader must agree
    on sgf_checksums and sgf_windowBits.

    Up to two worker threads per stream (sgf_threads) compress or decompress
    and move the blocks; the game thread only copies into and out of rings.
    Write, Read, Finish and Abort belong to one thread; NextWriteBlock and
    NextReadBlock to the caller's transfer thread.

    One stream is one save or one load: it opens once. A checksum mismatch, an
    inflate error or a source that ends before the deflate stream does make
    Read return short and Failed (and Finish) report it; the caller must check.
===============================================================================
*/

#include <zlib.h>

#include <atomic>
#include <cstdint>

#include "framework/files/File.h"
#include "kulib/Str.h"
#include "kulib/Thread.h"

// A compressed block handed to or from a caller that drives the transfers.
struct blockForIO_t {
	byte* data;
	size_t bytes;
};

class kuSGFworkerThread;

class kuFile_SaveGamePipelined : public kuFile {
public:
	static const int UNCOMPRESSED_BUFFER_SIZE = 0x80000;  // two halves
	static const int UNCOMPRESSED_BUFFER_MASK = UNCOMPRESSED_BUFFER_SIZE - 1;
	static const int UNCOMPRESSED_HALF = UNCOMPRESSED_BUFFER_SIZE / 2;
	static const int COMPRESSED_BUFFER_SIZE = 0x40000;  // two blocks
	static const int COMPRESSED_BUFFER_MASK = COMPRESSED_BUFFER_SIZE - 1;
	static const int COMPRESSED_BLOCK_SIZE = COMPRESSED_BUFFER_SIZE / 2;

	enum mode_t { CLOSED, WRITE, READ };
	enum failure_t { FAIL_NONE, FAIL_CHECKSUM, FAIL_INFLATE, FAIL_TRUNCATED, FAIL_TARGET_WRITE };

	kuFile_SaveGamePipelined();
	~kuFile_SaveGamePipelined() override;
	kuFile_SaveGamePipelined(const kuFile_SaveGamePipelined&) = delete;
	kuFile_SaveGamePipelined& operator=(const kuFile_SaveGamePipelined&) = delete;

	// With useOwnFile the stream opens name under "fs_savepath" and closes it when it finishes;
	// without it a caller drains the blocks with NextWriteBlock. False when the file cannot be
	// created, or when this stream was opened before.
	bool OpenForWriting(const char* filename, bool useOwnFile);
	// Writes at the file's current position; the file stays the caller's.
	bool OpenForWriting(kuFile* file);
	// With useOwnFile the stream opens name for reading and closes it when it finishes; without
	// it a caller feeds the blocks with NextReadBlock.
	bool OpenForReading(const char* filename, bool useOwnFile);
	bool OpenForReading(kuFile* file);

	int Write(const void* buffer, int length) override;
	// Fewer bytes than asked at the end of the stream or on a failure.
	int Read(void* buffer, int length) override;

	// Writing: flushes every block out. Reading: stops the pipeline. Back to closed. False when
	// the stream failed (see Failed); true when closed already and nothing failed.
	bool Finish();
	// Stops without flushing; back to closed.
	void Abort();

	// The caller's transfer thread of a stream opened for writing without a target: the next
	// compressed block, valid until the next call. False at the end, or with no record (which
	// tells the stream the caller has gone).
	bool NextWriteBlock(blockForIO_t* block);
	// The caller's transfer thread of a stream opened for reading without a source: hands over
	// the bytes placed in the previous slot and returns the next slot of 128 KB to fill. False
	// at the end; a last block is delivered with no record.
	bool NextReadBlock(blockForIO_t* block, size_t lastReadBytes);

	bool Failed() const { return failureCode.load() != FAIL_NONE; }
	failure_t GetFailure() const { return static_cast<failure_t>(failureCode.load()); }

	// From the decompressed content: a string of at most 31 characters (longer ones are refused),
	// then two big-endian int16: pointer size and save format version.
	bool ReadBuildVersion();
	bool ReadSaveFormatVersion();
	const char* GetBuildVersion() const { return buildVersion; }
	int GetSaveFormatVersion() const { return saveFormatVersion; }
	// 4 when the stream stored 0.
	int GetPointerSize() const { return pointerSize == 0 ? 4 : pointerSize; }

	const char* GetName() const override { return name.c_str(); }
	const char* GetFullPath() const override { return fullPath.c_str(); }
	// Compressed bytes handed out so far while writing (low 32 bits).
	int Length() const override { return static_cast<int>(compressedLength); }
	void SetLength(int64_t len) { compressedLength = len; }
	int64_t Timestamp() const override { return 0; }
	int Tell() const override { return 0; }
	int Seek(long offset, fsOrigin_t origin) override { return 0; }

	mode_t GetMode() const { return mode; }

private:
	kuStr name;
	kuStr fullPath;
	mode_t mode;
	int64_t compressedLength;

	byte uncompressedRing[UNCOMPRESSED_BUFFER_SIZE];
	byte compressedRing[COMPRESSED_BUFFER_SIZE];
	int64_t uncompressedProduced;
	int64_t uncompressedConsumed;
	int64_t compressedProduced;
	int64_t compressedConsumed;

	byte* uncompressedSpan;
	int64_t uncompressedSpanLength;
	byte* compressedSpan;
	int64_t compressedSpanLength;

	z_stream zStream;
	int flushMode;
	std::atomic<bool> streamEnded;
	int blocksChecked;
	bool checksums;  // sgf_checksums as it was when opened
	int testCorruption;

	kuFile* target;
	bool ownsTarget;
	bool opened;
	std::atomic<bool> ioDone;
	std::atomic<bool> stopRequested;
	std::atomic<int> failureCode;  // set by the workers too

	kuSGFworkerThread* compressWorker;
	kuSGFworkerThread* writeWorker;
	kuSGFworkerThread* decompressWorker;
	kuSGFworkerThread* readWorker;

	kuSysSignal blockRequested;
	kuSysSignal blockAvailable;
	kuSysSignal blockFinished;

	char buildVersion[32];
	int16_t pointerSize;
	int16_t saveFormatVersion;

	bool OpenNamed(mode_t newMode, const char* filename, bool useOwnFile);
	bool OpenFile(mode_t newMode, kuFile* file, core_t codeCore, core_t transferCore);
	// Starts the coder and, as sgf_threads allows, its worker and (with a target) the transfer worker.
	bool Start(mode_t newMode, kuFile* file, core_t codeCore, core_t transferCore);
	// Stops the workers and a caller's transfer thread, ends the coder and closes the target;
	// dropSpan throws away a block not yet handed over. Nothing when closed.
	void Close(bool dropSpan);
	// The bytes produced since the last take become the span.
	void TakeUncompressedSpan();
	void TakeCompressedSpan();
	void FlushUncompressedBlock();
	void CompressBlock();
	void WriteSpanToTarget();
	void DecompressBlock();
	// The decompress worker's unit: nothing once the stream has ended.
	void DecompressBlockUnlessEnded();
	void ReadBlockFromTarget();
	void SetFailure(failure_t f);
	void CloseOwnTarget();
};

// Kinds of a save-game memory file (kuFile_SaveGame::type).
enum saveGameFileType_t {
	SAVEGAMEFILE_NONE = 0,
	SAVEGAMEFILE_TEXT = 1 << 0,         // "game.details"; not interpreted
	SAVEGAMEFILE_BINARY = 1 << 1,       // stored after a 4-byte big-endian checksum while saveGame_checksum is on
	SAVEGAMEFILE_AUTO_DELETE = 1 << 6,  // the save-game command deletes the file object when it completes
};

// A memory file that a save-game command writes to disk or reads from it. While a command runs the
// "Savegame" thread owns it; error is set when it failed to be written or read.
class kuFile_SaveGame : public kuFile_Memory {
public:
	kuFile_SaveGame() = default;
	explicit kuFile_SaveGame(const char* name, int type_ = SAVEGAMEFILE_NONE) : kuFile_Memory(name), type(type_) {}

	int type = SAVEGAMEFILE_NONE;  // saveGameFileType_t bits
	bool error = false;
};

#endif
