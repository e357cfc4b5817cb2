// The pipelined save-game stream: raw deflate in checksummed 128 KB blocks,
// with compression and transfers on worker threads.

#include "framework/files/File_SaveGame.h"

#include <algorithm>
#include <cstring>

#include "framework/Common.h"
#include "framework/console/CVarSystem.h"
#include "framework/files/Compressor.h"
#include "framework/files/FileSystem.h"
#include "kulib/Heap.h"
#include "kulib/hashing/MD5.h"
#include "sys/Sys.h"

// Write copies bytes into a ring, CompressBlock deflates each filled half into blocks of a second
// ring, and the blocks go to a target file or to a caller's transfer thread. Read drives the same
// rings the other way through DecompressBlock. Produced and consumed counters grow without
// wrapping and are masked into ring offsets; a span is the stretch between them that one stage
// hands to the next. Each stage waits for its neighbour before touching a span, and that wait is
// what keeps the plain, non-atomic fields consistent between threads. Finish or Abort must bring
// the workers to rest before the coder and the target are released.
kuCVar sgf_threads("sgf_threads", "2", CVAR_INTEGER | CVAR_STATIC,
                   "0 = all foreground, 1 = background write, 2 = background write + compress");
kuCVar sgf_checksums("sgf_checksums", "1", CVAR_BOOL | CVAR_STATIC, "enable save game file checksums");
kuCVar sgf_testCorruption("sgf_testCorruption", "-1", CVAR_INTEGER | CVAR_STATIC,
                          "test corruption at the 128 kB compressed block");
// A negative value makes zlib leave out its header and trailer, so the stream carries no check
// value of zlib's own and damage detection rests mainly on the block checksums. The magnitude is
// the window's power of two: 15 gives 32 KB.
kuCVar sgf_windowBits("sgf_windowBits", "-15", CVAR_INTEGER | CVAR_STATIC, "zlib window bits");

namespace {

const int WORKER_STACK_SIZE = 256 * 1024;
// Room for deflate output in a checksummed block: the checksum fills the rest.
const int CHECKSUMMED_BLOCK_ROOM = kuFile_SaveGamePipelined::COMPRESSED_BLOCK_SIZE - 4;

// The product is widened to 64 bits before multiplying, since 65536 items of 65536 bytes would
// wrap to 0 in a 32-bit uInt.
voidpf ZAlloc(voidpf opaque, uInt items, uInt size) {
	return Mem_Alloc16(uint64_t(items) * size, TAG_KULIB);
}

void ZFree(voidpf opaque, voidpf address) {
	Mem_Free16(address);
}

}  // namespace

/*
===============================================================================
    Workers: one unit of work per SignalWork
===============================================================================
*/

// Runs one unit of the stream's work per SignalWork; the four workers differ only in that unit.
class kuSGFworkerThread : public kuSysThread {
public:
	// The member function is bound once, here, so a worker keeps the same unit for its whole life.
	// It holds a plain pointer to the stream, which must therefore outlive it.
	kuSGFworkerThread(kuFile_SaveGamePipelined* s, void (kuFile_SaveGamePipelined::*w)()) : sgf(s), work(w) {}
	~kuSGFworkerThread() override { StopThread(true); }

protected:
	int Run() override {
		(sgf->*work)();
		return 0;
	}

private:
	kuFile_SaveGamePipelined* sgf;
	void (kuFile_SaveGamePipelined::*work)();
};

/*
===============================================================================
    Life
===============================================================================
*/

kuFile_SaveGamePipelined::kuFile_SaveGamePipelined()
    : mode(CLOSED),
      compressedLength(0),
      uncompressedProduced(0),
      uncompressedConsumed(0),
      compressedProduced(0),
      compressedConsumed(0),
      uncompressedSpan(nullptr),
      uncompressedSpanLength(0),
      compressedSpan(nullptr),
      compressedSpanLength(0),
      flushMode(Z_NO_FLUSH),
      streamEnded(false),
      blocksChecked(0),
      checksums(true),
      testCorruption(-1),
      target(nullptr),
      ownsTarget(false),
      opened(false),
      ioDone(false),
      stopRequested(false),
      failureCode(FAIL_NONE),
      compressWorker(nullptr),
      writeWorker(nullptr),
      decompressWorker(nullptr),
      readWorker(nullptr),
      blockRequested(false),
      blockAvailable(false),
      blockFinished(true),
      pointerSize(0),
      saveFormatVersion(0) {
	// The rings are left as they come: every read of them stops at what was put in, and clearing their 768 KB
	// took most of the making of a stream (a restore makes two).
	memset(&zStream, 0, sizeof(zStream));
	// zlib reads these two hooks inside deflateInit2 and inflateInit2, so they have to be in place
	// before Start runs.
	zStream.zalloc = ZAlloc;
	zStream.zfree = ZFree;
	memset(buildVersion, 0, sizeof(buildVersion));
}

// Finish comes first because it still waits on the workers and signals them; deleting one earlier
// would leave it with a dangling pointer. After an Abort or a failed open the mode is CLOSED and
// Finish does no work on the stream.
kuFile_SaveGamePipelined::~kuFile_SaveGamePipelined() {
	Finish();
	delete compressWorker;
	delete writeWorker;
	delete decompressWorker;
	delete readWorker;
}

void kuFile_SaveGamePipelined::SetFailure(failure_t f) {
	int none = FAIL_NONE;
	failureCode.compare_exchange_strong(none, f);  // the first failure is the one reported
}

// A file passed in by the caller is merely forgotten, not closed. Clearing both fields makes a
// second call harmless.
void kuFile_SaveGamePipelined::CloseOwnTarget() {
	if (ownsTarget && target != nullptr) {
		if (fileSystem != nullptr) {
			fileSystem->CloseFile(target);
		} else {
			delete target;
		}
	}
	target = nullptr;
	ownsTarget = false;
}

/*
===============================================================================
    Opening
===============================================================================
*/

bool kuFile_SaveGamePipelined::Start(mode_t newMode, kuFile* file, core_t codeCore, core_t transferCore) {
	// Setting the mode is what arms Close: from here on the coder state exists and has to be
	// ended.
	mode = newMode;
	target = file;
	blocksChecked = 0;
	checksums = sgf_checksums.GetBool();

	typedef void (kuFile_SaveGamePipelined::*work_t)();
	work_t code;
	work_t transfer;
	const char* codeName;
	const char* transferName;
	if (mode == WRITE) {
		flushMode = Z_NO_FLUSH;
		const int err = deflateInit2(&zStream, 1, Z_DEFLATED, sgf_windowBits.GetInteger(), 9, Z_DEFAULT_STRATEGY);
		if (err != Z_OK) {
			common->FatalError("kuFile_SaveGamePipelined::OpenForWriting: deflateInit2() error %i", err);
		}
		zStream.next_out = compressedRing;
		// With checksums on, deflate is offered 131072 - 4 = 131068 bytes, so the checksum brings
		// a full block to exactly 128 KB and the next one starts on the other half of the ring.
		zStream.avail_out = checksums ? CHECKSUMMED_BLOCK_ROOM : COMPRESSED_BLOCK_SIZE;
		code = &kuFile_SaveGamePipelined::CompressBlock;
		transfer = &kuFile_SaveGamePipelined::WriteSpanToTarget;
		codeName = "SGF_Compress";
		transferName = "SGF_WriteThread";
	} else {
		testCorruption = sgf_testCorruption.GetInteger();
		const int err = inflateInit2(&zStream, sgf_windowBits.GetInteger());
		if (err != Z_OK) {
			common->FatalError("kuFile_SaveGamePipelined::OpenForReading: inflateInit2() error %i", err);
		}
		// Empty input makes the first DecompressBlock fetch a block before it calls inflate.
		zStream.avail_in = 0;
		code = &kuFile_SaveGamePipelined::DecompressBlockUnlessEnded;
		transfer = &kuFile_SaveGamePipelined::ReadBlockFromTarget;
		codeName = "SGF_Decompress";
		transferName = "SGF_ReadThread";
	}

	// These are references to the members, so the workers created below are stored where Close and
	// the destructor look for them.
	kuSGFworkerThread*& codeWorker = mode == WRITE ? compressWorker : decompressWorker;
	kuSGFworkerThread*& transferWorker = mode == WRITE ? writeWorker : readWorker;
	// At 0 everything runs inside the caller's Write or Read. At 1 the coder gets a worker and
	// moves blocks to or from the target itself. At 2 a second worker does the transfers, provided
	// there is a target; without one, the caller's thread plays that part.
	if (sgf_threads.GetInteger() >= 1) {
		codeWorker = new kuSGFworkerThread(this, code);
		codeWorker->StartWorkerThread(codeName, codeCore, THREAD_NORMAL, WORKER_STACK_SIZE);
	}
	if (sgf_threads.GetInteger() >= 2 && target != nullptr) {
		transferWorker = new kuSGFworkerThread(this, transfer);
		transferWorker->StartWorkerThread(transferName, transferCore, THREAD_NORMAL, WORKER_STACK_SIZE);
	}
	return true;
}

bool kuFile_SaveGamePipelined::OpenNamed(mode_t newMode, const char* filename, bool useOwnFile) {
	if (opened || filename == nullptr) {
		return false;
	}
	// Marked before the file is opened, so a failed open also uses up the object and a retry needs
	// a new stream.
	opened = true;
	name = filename;
	fullPath = filename;
	kuFile* file = nullptr;
	if (useOwnFile) {
		if (fileSystem != nullptr) {
			file = newMode == WRITE ? fileSystem->OpenFileWrite(filename, "fs_savepath")
			                        : fileSystem->OpenFileRead(filename, true);
		}
		if (file == nullptr) {
			// Nothing was started: the stream stays closed and its destructor does nothing.
			return false;
		}
		ownsTarget = true;
	}
	// Without useOwnFile the target stays null, which is what switches the stream to the signal
	// handshake with NextWriteBlock or NextReadBlock.
	return Start(newMode, file, CORE_2B, CORE_2A);
}

bool kuFile_SaveGamePipelined::OpenFile(mode_t newMode, kuFile* file, core_t codeCore, core_t transferCore) {
	if (opened || file == nullptr) {
		return false;
	}
	opened = true;
	name = file->GetName();
	fullPath = file->GetFullPath();
	return Start(newMode, file, codeCore, transferCore);
}

bool kuFile_SaveGamePipelined::OpenForWriting(const char* filename, bool useOwnFile) {
	return OpenNamed(WRITE, filename, useOwnFile);
}

bool kuFile_SaveGamePipelined::OpenForWriting(kuFile* file) {
	return OpenFile(WRITE, file, CORE_2B, CORE_2A);
}

bool kuFile_SaveGamePipelined::OpenForReading(const char* filename, bool useOwnFile) {
	return OpenNamed(READ, filename, useOwnFile);
}

bool kuFile_SaveGamePipelined::OpenForReading(kuFile* file) {
	// Reading from a caller's file puts the workers on a different pair of cores from the other
	// three ways of opening.
	return OpenFile(READ, file, CORE_1B, CORE_1A);
}

/*
===============================================================================
    Writing
===============================================================================
*/

int kuFile_SaveGamePipelined::Write(const void* buffer, int length) {
	if (mode != WRITE || buffer == nullptr || length <= 0) {
		return 0;
	}
	const byte* in = static_cast<const byte*>(buffer);
	int left = length;
	while (left > 0) {
		// The copy stops at the end of the current half, so it can't run past the ring. With
		// 0x3FFF0 bytes produced and 0x20 to write, room is 0x10: the first 0x10 bytes complete
		// the half and flush it, and the rest land at offset 0x40000.
		const int room = UNCOMPRESSED_HALF - static_cast<int>(uncompressedProduced & (UNCOMPRESSED_HALF - 1));
		const int n = std::min(room, left);
		memcpy(uncompressedRing + (uncompressedProduced & UNCOMPRESSED_BUFFER_MASK), in, n);
		uncompressedProduced += n;
		in += n;
		left -= n;
		// A half is passed on the moment it fills. A partly filled one stays in the ring until
		// later writes complete it or Finish flushes it.
		if (n == room) {
			FlushUncompressedBlock();
		}
	}
	return length;
}

void kuFile_SaveGamePipelined::FlushUncompressedBlock() {
	// The compressor may still be working on the other half.
	if (compressWorker) {
		// This wait also guards the ring: once it returns, the compressor is done with the other
		// half, which the next Write is about to overwrite. The span fields may be replaced only
		// after it, because CompressBlock reads and clears them.
		compressWorker->WaitForThread();
	}
	TakeUncompressedSpan();
	if (compressWorker) {
		compressWorker->SignalWork();
	} else {
		CompressBlock();
	}
}

void kuFile_SaveGamePipelined::WriteSpanToTarget() {
	// The length is counted even when the write below falls short, so it tells what was handed
	// over, not what reached the file.
	compressedLength += compressedSpanLength;
	if (target != nullptr && compressedSpanLength > 0) {
		const int wrote = target->Write(compressedSpan, static_cast<int>(compressedSpanLength));
		// A short write is recorded and the pipeline carries on; the caller learns of it from
		// Failed or from the result of Finish.
		if (wrote != compressedSpanLength) {
			SetFailure(FAIL_TARGET_WRITE);
		}
	}
	compressedSpan = nullptr;
	compressedSpanLength = 0;
}

void kuFile_SaveGamePipelined::CompressBlock() {
	zStream.next_in = uncompressedSpan;
	zStream.avail_in = static_cast<uInt>(uncompressedSpanLength);
	uncompressedSpan = nullptr;
	uncompressedSpanLength = 0;

	// When finishing, the loop has to run even with no input left, because deflate may still hold
	// output; it then ends through Z_STREAM_END.
	while (zStream.avail_in > 0 || flushMode == Z_FINISH) {
		const int ret = deflate(&zStream, flushMode);
		if (ret != Z_OK && ret != Z_STREAM_END) {
			common->FatalError("kuFile_SaveGamePipelined::CompressBlock: deflate() returned %i", ret);
		}
		// A block is closed when its room is used up or when the stream is finishing. Otherwise
		// deflate keeps the same next_out and avail_out, so one block can gather output from
		// several input halves.
		if (zStream.avail_out > 0 && flushMode != Z_FINISH) {
			if (zStream.avail_in > 0) {
				continue;
			}
			return;  // the block stays open for the next span
		}

		// The block is complete.
		const int64_t blockStart = compressedConsumed & COMPRESSED_BUFFER_MASK;
		if (checksums) {
			// total_out counts deflate bytes alone, while compressedConsumed also includes the
			// checksums of earlier blocks, hence the 4 bytes added per block. For the second full
			// block: 262136 + 4 - 131072 = 131068.
			const int64_t deflated = int64_t(zStream.total_out) + 4 * int64_t(blocksChecked) - compressedConsumed;
			byte* end = compressedRing + blockStart + deflated;
			const uint32_t sum = MD5_BlockChecksum(compressedRing + blockStart, deflated);
			end[0] = static_cast<byte>(sum);
			end[1] = static_cast<byte>(sum >> 8);
			end[2] = static_cast<byte>(sum >> 16);
			end[3] = static_cast<byte>(sum >> 24);
			blocksChecked++;
		}
		// Computed after blocksChecked has gone up, so this block's own checksum is part of what
		// is handed over.
		compressedProduced = int64_t(zStream.total_out) + 4 * int64_t(blocksChecked);

		// The previous block must have left before the span fields are reused and before deflate
		// starts on its half of the ring. Without a target, the caller's next NextWriteBlock call
		// gives that signal; once the caller has gone, ioDone skips the wait, which would
		// otherwise never end.
		if (writeWorker) {
			writeWorker->WaitForThread();
		} else if (target == nullptr && !ioDone) {
			blockRequested.Wait();
		}
		compressedSpan = compressedRing + blockStart;
		compressedSpanLength = compressedProduced - compressedConsumed;
		compressedConsumed = compressedProduced;
		if (writeWorker) {
			writeWorker->SignalWork();
		} else if (target != nullptr) {
			WriteSpanToTarget();
		} else {
			blockAvailable.Raise();
		}

		if (ret == Z_STREAM_END) {
			streamEnded = true;
			return;
		}
		zStream.next_out = compressedRing + (compressedProduced & COMPRESSED_BUFFER_MASK);
		zStream.avail_out = checksums ? CHECKSUMMED_BLOCK_ROOM : COMPRESSED_BLOCK_SIZE;
	}
}

bool kuFile_SaveGamePipelined::NextWriteBlock(blockForIO_t* block) {
	// A stream with a target moves its blocks itself: nothing would ever be handed out here.
	if (target != nullptr) {
		return false;
	}
	// Asking for another block also says that the previous one is no longer needed, which lets the
	// compressor go on and reuse its memory.
	blockRequested.Raise();
	if (ioDone) {
		return false;
	}
	blockAvailable.Wait();
	// Reached either because Close set stopRequested or because the caller passed no record.
	// Setting ioDone before raising blockRequested lets a compressor blocked there go on and skip
	// later waits; blockFinished releases Close.
	if (stopRequested || block == nullptr) {
		ioDone = true;
		blockRequested.Raise();
		blockFinished.Raise();
		return false;
	}
	compressedLength += compressedSpanLength;
	block->data = compressedSpan;
	block->bytes = static_cast<size_t>(compressedSpanLength);
	compressedSpan = nullptr;
	compressedSpanLength = 0;
	return true;
}

/*
===============================================================================
    Reading
===============================================================================
*/

int kuFile_SaveGamePipelined::Read(void* buffer, int length) {
	if (mode != READ || buffer == nullptr || length <= 0) {
		return 0;
	}
	byte* out = static_cast<byte*>(buffer);
	int copied = 0;
	while (copied < length) {
		if (uncompressedSpanLength == 0) {
			bool ended;
			if (decompressWorker) {
				decompressWorker->WaitForThread();
				// The end flag is sampled before the worker is signalled again. On the first call
				// the span is empty and the flag false; sampled later, it could already be true
				// for a short stream, and Read would return 0 with the data still waiting in the
				// ring.
				ended = streamEnded;
				TakeUncompressedSpan();
				if (!ended) {
					// The worker decompresses the next half meanwhile.
					decompressWorker->SignalWork();
				}
			} else {
				// The finished half is taken first and the next half is decoded behind it, so this
				// path also works one half ahead, and the very first pass yields an empty span.
				TakeUncompressedSpan();
				ended = streamEnded;
				if (!ended) {
					DecompressBlock();
				}
			}
			if (uncompressedSpanLength == 0) {
				// An empty span is the end only if the stream had ended before the span was taken;
				// otherwise the loop goes round for the half just started.
				if (ended) {
					return copied;
				}
				continue;
			}
		}
		const int n = static_cast<int>(std::min<int64_t>(uncompressedSpanLength, length - copied));
		memcpy(out + copied, uncompressedSpan, n);
		uncompressedSpan += n;
		uncompressedSpanLength -= n;
		copied += n;
	}
	return copied;
}

void kuFile_SaveGamePipelined::ReadBlockFromTarget() {
	if (ioDone || target == nullptr) {
		return;
	}
	const int got = target->Read(compressedRing + (compressedProduced & COMPRESSED_BUFFER_MASK), COMPRESSED_BLOCK_SIZE);
	if (got > 0) {
		compressedProduced += got;
	}
	// Any short read, an error included, counts as the end of the source. A file that is an exact
	// multiple of 128 KB needs one more read, returning 0, to get here.
	if (got < COMPRESSED_BLOCK_SIZE) {
		ioDone = true;
	}
}

void kuFile_SaveGamePipelined::DecompressBlockUnlessEnded() {
	// Read checks the flag before signalling; this repeats the test on the worker's side, so a
	// unit run after the end leaves the rings alone.
	if (!streamEnded) {
		DecompressBlock();
	}
}

void kuFile_SaveGamePipelined::DecompressBlock() {
	zStream.next_out = uncompressedRing + (uncompressedProduced & UNCOMPRESSED_BUFFER_MASK);
	zStream.avail_out = UNCOMPRESSED_HALF;

	// Unless the stream ends, the loop leaves with the half completely full, so the next call
	// starts at offset 0 or 0x40000. Input that inflate has not used yet stays in its ring slot,
	// which is not refilled until avail_in reaches 0 and another span is taken.
	while (zStream.avail_out > 0 && !streamEnded) {
		if (zStream.avail_in == 0) {
			// Whether the source was exhausted before this span was taken: only then does an
			// empty span mean the end.
			bool sourceDone;
			if (readWorker) {
				readWorker->WaitForThread();
				sourceDone = ioDone;
				TakeCompressedSpan();
				if (!sourceDone) {
					readWorker->SignalWork();  // reads the next block into the other half
				}
			} else if (target != nullptr || ioDone) {
				// Once ioDone is set on a stream fed by the caller, this branch drains what is
				// left without waiting for a signal nobody will raise.
				sourceDone = ioDone;
				TakeCompressedSpan();
				if (target != nullptr && !ioDone) {
					ReadBlockFromTarget();
				}
			} else {
				// The caller's bytes are counted in before blockAvailable is raised, so the span
				// taken after this wait is complete. Raising blockRequested then lets the caller
				// fill the following slot while this one is decoded.
				blockAvailable.Wait();
				sourceDone = ioDone;
				TakeCompressedSpan();
				blockRequested.Raise();
			}
			if (compressedSpanLength == 0) {
				if (sourceDone) {
					// The source ended before the deflate stream did.
					SetFailure(FAIL_TRUNCATED);
					streamEnded = true;
					break;
				}
				continue;
			}
			int64_t deflated = compressedSpanLength;
			if (checksums) {
				// Blocks are numbered from 0, so the default of -1 matches none. The byte is
				// flipped before the checksum is computed, which makes the chosen block fail the
				// comparison.
				if (blocksChecked == testCorruption) {
					compressedSpan[0] ^= 0xff;
				}
				// A block needs at least one deflate byte besides its 4 checksum bytes, so a tail
				// of 4 bytes or fewer is reported as a checksum failure, and the subtraction below
				// can't reach zero.
				bool good = deflated > 4;
				if (good) {
					deflated -= 4;
					const byte* stored = compressedSpan + deflated;
					const uint32_t expect =
					    stored[0] | (stored[1] << 8) | (stored[2] << 16) | (uint32_t(stored[3]) << 24);
					good = MD5_BlockChecksum(compressedSpan, deflated) == expect;
				}
				if (!good) {
					SetFailure(FAIL_CHECKSUM);
					streamEnded = true;
					break;
				}
				blocksChecked++;
			}
			zStream.next_in = compressedSpan;
			zStream.avail_in = static_cast<uInt>(deflated);
		}
		const int ret = inflate(&zStream, Z_SYNC_FLUSH);
		// The count is updated before the result is examined, so bytes decoded ahead of an error
		// still reach Read, which turns short only after delivering them.
		uncompressedProduced = static_cast<int64_t>(zStream.total_out);
		if (ret == Z_STREAM_END) {
			streamEnded = true;
		} else if (ret != Z_OK) {
			common->Warning("kuFile_SaveGamePipelined::DecompressBlock: inflate() returned %i", ret);
			SetFailure(FAIL_INFLATE);
			streamEnded = true;
		}
	}
}

bool kuFile_SaveGamePipelined::NextReadBlock(blockForIO_t* block, size_t lastReadBytes) {
	if (target != nullptr) {
		return false;
	}
	// On the call that passes no record, these last bytes are still delivered first, and the end
	// is announced only after the decoder has asked for more.
	compressedProduced += static_cast<int64_t>(std::min<size_t>(lastReadBytes, COMPRESSED_BLOCK_SIZE));
	blockAvailable.Raise();
	if (ioDone) {
		return false;
	}
	blockRequested.Wait();
	if (!stopRequested && block != nullptr) {
		block->data = compressedRing + (compressedProduced & COMPRESSED_BUFFER_MASK);
		block->bytes = COMPRESSED_BLOCK_SIZE;
		return true;
	}
	// The flag is set before the second raise, so a decoder woken by it finds both an empty span
	// and a finished source, and stops instead of waiting again.
	ioDone = true;
	blockAvailable.Raise();
	blockFinished.Raise();
	return false;
}

/*
===============================================================================
    Finishing
===============================================================================
*/

void kuFile_SaveGamePipelined::TakeUncompressedSpan() {
	uncompressedSpan = uncompressedRing + (uncompressedConsumed & UNCOMPRESSED_BUFFER_MASK);
	uncompressedSpanLength = uncompressedProduced - uncompressedConsumed;
	uncompressedConsumed = uncompressedProduced;
}

void kuFile_SaveGamePipelined::TakeCompressedSpan() {
	compressedSpan = compressedRing + (compressedConsumed & COMPRESSED_BUFFER_MASK);
	compressedSpanLength = compressedProduced - compressedConsumed;
	compressedConsumed = compressedProduced;
}

bool kuFile_SaveGamePipelined::Finish() {
	if (mode == WRITE) {
		// CompressBlock reads flushMode on its worker, so the mode may change only while that
		// worker is idle; otherwise a half still being compressed could end the stream early.
		if (compressWorker) {
			compressWorker->WaitForThread();
		}
		flushMode = Z_FINISH;
		FlushUncompressedBlock();
	}
	// Failed is read after Close, because the write worker may report a short write of the last
	// block while Close waits for it.
	Close(false);
	return !Failed();
}

void kuFile_SaveGamePipelined::Abort() {
	// Bytes still in the uncompressed ring are lost and the deflate stream gets no end, so a
	// reader of what was written would find it truncated. No failure is recorded.
	Close(true);
}

void kuFile_SaveGamePipelined::Close(bool dropSpan) {
	if (mode != WRITE && mode != READ) {
		return;
	}
	const bool writing = mode == WRITE;
	kuSGFworkerThread* codeWorker = writing ? compressWorker : decompressWorker;
	kuSGFworkerThread* transferWorker = writing ? writeWorker : readWorker;
	// The coder is waited for before the transfer worker because it is the one that signals it; in
	// the other order new transfers could start after the wait.
	if (codeWorker) {
		codeWorker->WaitForThread();
	}
	if (transferWorker) {
		transferWorker->WaitForThread();
	} else if (target == nullptr && !ioDone) {
		// Release the caller's transfer thread waiting for the block after the last one.
		(writing ? blockRequested : blockAvailable).Wait();
		// Set between the two signals: the caller's thread is known to have come back, and it
		// finds the flag when it is woken. blockFinished then confirms that it has left the
		// handshake before the coder is ended.
		stopRequested = true;
		if (dropSpan) {
			compressedSpan = nullptr;
			compressedSpanLength = 0;
		}
		(writing ? blockAvailable : blockRequested).Raise();
		blockFinished.Wait();
	}
	if (writing) {
		deflateEnd(&zStream);
	} else {
		inflateEnd(&zStream);
	}
	// The target goes after all transfers have stopped, since the transfer code uses the pointer
	// without a lock.
	CloseOwnTarget();
	mode = CLOSED;
}

/*
===============================================================================
    Version records
===============================================================================
*/

bool kuFile_SaveGamePipelined::ReadBuildVersion() {
	byte lengthBytes[4];
	if (Read(lengthBytes, 4) != 4) {
		return false;
	}
	const int32_t len = static_cast<int32_t>(lengthBytes[0] | (lengthBytes[1] << 8) | (lengthBytes[2] << 16) |
	                                         (uint32_t(lengthBytes[3]) << 24));
	// The text must fit the 32-byte buffer with its terminator.
	if (len < 0 || len >= static_cast<int32_t>(sizeof(buildVersion))) {
		return false;
	}
	char text[sizeof(buildVersion)] = {};
	if (Read(text, len) != len) {
		return false;
	}
	// The member changes only after the whole text has arrived, and the zero-filled local supplies
	// the terminator. An empty string is stored too but reported as false.
	memcpy(buildVersion, text, sizeof(buildVersion));
	return len > 0;
}

// Consumes the four bytes that follow the version string, so ReadBuildVersion has to come first.
// Bytes 00 08 give a pointer size of 8.
bool kuFile_SaveGamePipelined::ReadSaveFormatVersion() {
	byte b[2];
	if (Read(b, 2) != 2) {
		return false;
	}
	pointerSize = static_cast<int16_t>((b[0] << 8) | b[1]);
	if (Read(b, 2) != 2) {
		return false;
	}
	saveFormatVersion = static_cast<int16_t>((b[0] << 8) | b[1]);
	return true;
}

/*
===============================================================================
    Test commands
===============================================================================
*/

namespace {

// The test commands' input; null (with the message printed) when it cannot be read.
void* LoadTestSource(const char* source, int& length) {
	common->Printf("Processing %s:\n", source);
	void* buffer = nullptr;
	length = fileSystem->ReadFile(source, &buffer);
	if (length < 0 || buffer == nullptr) {
		common->Printf("Couldn't load %s\n", source);
		return nullptr;
	}
	return buffer;
}

void TestSaveGameFile_f(const kuCmdArgs& args) {
	int length;
	void* buffer = LoadTestSource("maps/game/wasteland1/wasteland1.map", length);
	if (buffer == nullptr) {
		return;
	}
	const char* testFile = "junk/savegameTest.bin";
	int64_t written = 0;
	{
		// Allocated on the heap because the two rings alone make the object 768 KB.
		kuFile_SaveGamePipelined* sgf = new kuFile_SaveGamePipelined;
		if (!sgf->OpenForWriting(testFile, true)) {
			common->Printf("Couldn't write %s\n", testFile);
			delete sgf;
			fileSystem->FreeFile(buffer);
			return;
		}
		const uint64_t start = Sys_Microseconds();
		sgf->Write(buffer, length);
		// Taken before the stream is finished, so it may miss the final blocks; the larger of this
		// and the finished file's size is printed.
		written = sgf->Length();
		delete sgf;  // finishes the stream
		// At least 1 microsecond, which keeps the division below from dividing by zero. Bytes per
		// microsecond equal millions of bytes per second.
		const uint64_t micros = std::max<uint64_t>(Sys_Microseconds() - start, 1);
		written = std::max<int64_t>(written, fileSystem->ReadFile(testFile, nullptr));
		common->Printf("%lld microseconds to compress %i bytes to %i written bytes = %4.1f MB/s\n",
		               static_cast<long long>(micros), length, static_cast<int>(written),
		               static_cast<float>(written) / micros);
	}
	{
		kuFile_SaveGamePipelined* sgf = new kuFile_SaveGamePipelined;
		if (!sgf->OpenForReading(testFile, true)) {
			common->Printf("Couldn't read %s\n", testFile);
			delete sgf;
			fileSystem->FreeFile(buffer);
			return;
		}
		byte* check = static_cast<byte*>(Mem_Alloc16(length + 1, TAG_TEMP));
		const uint64_t start = Sys_Microseconds();
		const int got = check ? sgf->Read(check, length) : 0;
		delete sgf;
		const uint64_t micros = std::max<uint64_t>(Sys_Microseconds() - start, 1);
		common->Printf("%lld microseconds to decompress = %4.1f MB/s\n", static_cast<long long>(micros),
		               static_cast<float>(length) / micros);
		int diff = -1;
		for (int i = 0; i < length; i++) {
			// The test against got comes first, so a short read is reported at its first missing
			// byte, and a failed allocation, which leaves got at 0, is not dereferenced.
			if (i >= got || check[i] != static_cast<byte*>(buffer)[i]) {
				diff = i;
				break;
			}
		}
		if (diff < 0) {
			common->Printf("Compare succeeded.\n");
		} else {
			common->Printf("Compare failed at %i.\n", diff);
		}
		Mem_Free16(check);
	}
	fileSystem->FreeFile(buffer);
}

// Counts what the LZW coder writes without keeping it.
class kuCountingFile : public kuFile {
public:
	int Write(const void* buffer, int len) override {
		written += len > 0 ? len : 0;
		// Reports full success, so the coder carries on as if everything had been stored.
		return len;
	}
	int Tell() const override { return written; }
	const char* GetName() const override { return "junk/lzwTest.bin"; }
	int written = 0;
};

void TestCompressionSpeeds_f(const kuCmdArgs& args) {
	int length;
	void* buffer = LoadTestSource("-colorMap.tga", length);
	if (buffer == nullptr) {
		return;
	}
	kuCountingFile out;
	kuCompressor* lzw = kuCompressor::AllocLZW();
	if (lzw != nullptr) {
		lzw->Init(&out, true, 8);
		const uint64_t start = Sys_Microseconds();
		lzw->Write(buffer, length);
		// Kept inside the timed stretch and ahead of out.Tell, so output the coder was still
		// holding counts in both figures.
		lzw->FinishCompress();
		const uint64_t micros = std::max<uint64_t>(Sys_Microseconds() - start, 1);
		// This rate is based on input bytes, whereas the save-game test's compression rate uses
		// written bytes, so the two figures are not directly comparable.
		common->Printf("%i microseconds to compress %i bytes to %i written bytes = %4.1f MB/s\n",
		               static_cast<int>(micros), length, out.Tell(), static_cast<float>(length) / micros);
		delete lzw;
	}
	fileSystem->FreeFile(buffer);
}

kuCommandLink testSaveGameFileLink("TestSaveGameFile", TestSaveGameFile_f, "Exercises the pipelined savegame code");
kuCommandLink testCompressionSpeedsLink("TestCompressionSpeeds", TestCompressionSpeeds_f, "Compares zlib and our code");

}  // namespace
