/*
 * Runs the pipelined save-game stream through write and read cycles and checks its bytes against
 * plain zlib. WriteStream packs a buffer into a memory file and ReadStream unpacks one, while
 * InflateRaw and DeflateElsewhere do the opposite halves without the stream class, so a mistake
 * shared by its writer and reader still shows. The stream is steered by global cvars, so a test
 * sets them before it opens a stream, and the fixture puts them back around each test. Further
 * tests cover damaged input, the rules for opening and closing, callers that move blocks on their
 * own threads, and the console commands.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <new>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "framework/console/CVarSystem.h"
#include "framework/console/CmdSystem.h"
#include "framework/files/FileSystem.h"
#include "framework/files/File_SaveGame.h"
#include "framework/files/tests/MemoryFile.h"
#include "kulib/hashing/MD5.h"
#include "tests/support/TestCommon.h"

namespace {

using Bytes = kuTestBytes;
// Size of one stored block, 131072 bytes. With checksums on, the last 4 bytes of a block are its
// checksum, which leaves 131068 for deflate data; with checksums off the whole block is deflate
// data. The last block may be shorter.
const size_t BLOCK = 0x20000;

// Compressible: mostly small numbers, with some runs.
Bytes Structured(size_t n, uint32_t seed) {
	// The fixed seed makes the same bytes on each run, so a failure can be repeated.
	std::mt19937 rng(seed);
	Bytes b(n);
	for (size_t i = 0; i < n; i++) {
		// The pattern repeats every 3000 bytes: indexes 0 to 999 hold 7, 1000 to 2999 hold values
		// from 0 to 15, and 3000 starts the next run. The generator advances only for bytes
		// outside a run.
		b[i] = (i / 1000) % 3 == 0 ? 7 : static_cast<unsigned char>(rng() % 16);
	}
	return b;
}

// Keeps the cvars in a known state and holds the helpers that pack and unpack whole buffers. The
// helpers are static and use EXPECT, not ASSERT, since an ASSERT can't return from a function that
// has a result.
class SaveGameTest : public testing::Test {
protected:
	void SetUp() override {
		testCommon.Clear();
		// Two threads with checksums is the starting point; a test that needs another setting
		// calls Set itself before it opens a stream.
		Set(2, true);
		cvarSystem->SetCVarInteger("sgf_testCorruption", -1);
	}
	void TearDown() override {
		Set(2, true);
		cvarSystem->SetCVarInteger("sgf_testCorruption", -1);
		for (const char* name :
		     {"sgftest/own.bin", "junk/savegameTest.bin", "maps/game/wasteland1/wasteland1.map", "-colorMap.tga"}) {
			// kuTestRemoveSaved opens the name for writing to learn its full path and then deletes
			// the file, so the list may hold names that the test at hand never wrote.
			kuTestRemoveSaved(name);
		}
	}
	void Set(int threads, bool checksums) {
		cvarSystem->SetCVarInteger("sgf_threads", threads);
		cvarSystem->SetCVarBool("sgf_checksums", checksums);
	}
	// Packs plain in pieces of chunk bytes and returns the stored stream. The chunk must not be 0
	// unless plain is empty, or the loop would not advance. An empty plain makes no Write call and
	// goes straight to Finish.
	static Bytes WriteStream(const Bytes& plain, size_t chunk) {
		// The file is declared before the stream, so it is destroyed after it and is still there
		// when the stream's destructor runs.
		kuTestMemoryFile out;
		kuFile_SaveGamePipelined sgf;
		EXPECT_TRUE(sgf.OpenForWriting(&out));
		for (size_t at = 0; at < plain.size(); at += chunk) {
			// The last piece is cut to what is left: 262145 bytes in chunks of 77777 give three
			// full writes and one of 28814.
			const int n = static_cast<int>(std::min(chunk, plain.size() - at));
			EXPECT_EQ(sgf.Write(plain.data() + at, n), n);
		}
		EXPECT_TRUE(sgf.Finish());
		// Length counts the stored bytes, not the bytes passed to Write.
		EXPECT_EQ(static_cast<size_t>(sgf.Length()), out.data.size());
		return out.data;
	}
	// Reads until a short read; failed tells whether the stream reported a failure.
	static Bytes ReadStream(const Bytes& packed, size_t chunk, bool* failed = nullptr,
	                        kuFile_SaveGamePipelined::failure_t* why = nullptr) {
		kuTestMemoryFile in(packed);
		kuFile_SaveGamePipelined sgf;
		EXPECT_TRUE(sgf.OpenForReading(&in));
		Bytes out;
		std::vector<unsigned char> buf(chunk);
		while (true) {
			// When the content is an exact multiple of chunk, the last full read is followed by
			// one that returns 0, and that one ends the loop.
			const int got = sgf.Read(buf.data(), static_cast<int>(chunk));
			out.insert(out.end(), buf.begin(), buf.begin() + got);
			if (got < static_cast<int>(chunk)) {
				break;
			}
		}
		const bool finished = sgf.Finish();
		// Finish and Failed must agree after reading: Finish is true exactly when no failure was
		// recorded.
		EXPECT_EQ(finished, !sgf.Failed());
		if (failed) {
			*failed = sgf.Failed();
		}
		if (why) {
			*why = sgf.GetFailure();
		}
		return out;
	}
	// Undoes the framing with plain zlib: strips each block's checksum, checks it, and inflates.
	static Bytes InflateRaw(const Bytes& packed, bool checksums) {
		// The blocks are joined into one deflate stream before inflating, because deflate data
		// runs on across block borders and a single block can't be inflated alone.
		Bytes deflated;
		for (size_t at = 0; at < packed.size(); at += BLOCK) {
			const size_t n = std::min(BLOCK, packed.size() - at);
			if (!checksums) {
				deflated.insert(deflated.end(), packed.begin() + at, packed.begin() + at + n);
				continue;
			}
			// A block of 4 bytes or fewer would be a checksum with no data in front of it.
			EXPECT_GT(n, 4u);
			const unsigned char* stored = packed.data() + at + n - 4;
			// The checksum is stored low byte first. The top byte is widened to uint32_t before
			// the shift, since shifting an int by 24 could reach the sign bit.
			const uint32_t sum = stored[0] | (stored[1] << 8) | (stored[2] << 16) | (uint32_t(stored[3]) << 24);
			EXPECT_EQ(MD5_BlockChecksum(packed.data() + at, n - 4), sum) << "block at " << at;
			deflated.insert(deflated.end(), packed.begin() + at, packed.begin() + at + n - 4);
		}
		z_stream z = {};
		// Negative window bits select raw deflate, with no zlib header or trailer, which is how
		// the stream stores its data.
		EXPECT_EQ(inflateInit2(&z, -15), Z_OK);
		Bytes out;
		unsigned char buf[65536];
		z.next_in = deflated.data();
		z.avail_in = static_cast<uInt>(deflated.size());
		int ret = Z_OK;
		// A stream that stops early makes inflate return something other than Z_OK once its input
		// is used up, so the loop ends and the Z_STREAM_END check below fails.
		while (ret == Z_OK) {
			z.next_out = buf;
			z.avail_out = sizeof(buf);
			ret = inflate(&z, Z_NO_FLUSH);
			out.insert(out.end(), buf, buf + (sizeof(buf) - z.avail_out));
		}
		EXPECT_EQ(ret, Z_STREAM_END);
		// Input left over would mean that the writer put bytes after the end of the deflate
		// stream.
		EXPECT_EQ(z.avail_in, 0u);
		inflateEnd(&z);
		return out;
	}
	// A stream made by zlib alone, framed as the save-game blocks.
	static Bytes DeflateElsewhere(const Bytes& plain, bool checksums, int level) {
		z_stream z = {};
		EXPECT_EQ(deflateInit2(&z, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY), Z_OK);
		// A single deflate call with Z_FINISH ends the stream only if the output has room for all
		// of it, hence the bound.
		Bytes deflated(deflateBound(&z, plain.size()) + 16);
		// Without ZLIB_CONST, next_in is a pointer to non-const bytes; deflate only reads through
		// it.
		z.next_in = const_cast<unsigned char*>(plain.data());
		z.avail_in = static_cast<uInt>(plain.size());
		z.next_out = deflated.data();
		z.avail_out = static_cast<uInt>(deflated.size());
		EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
		deflated.resize(z.total_out);
		deflateEnd(&z);
		if (!checksums) {
			return deflated;
		}
		Bytes framed;
		// Each block carries 4 bytes less than BLOCK so that, with the checksum added, a full one
		// is exactly BLOCK bytes long and the next starts where the reader looks for it.
		const size_t room = BLOCK - 4;
		for (size_t at = 0; at < deflated.size(); at += room) {
			const size_t n = std::min(room, deflated.size() - at);
			framed.insert(framed.end(), deflated.begin() + at, deflated.begin() + at + n);
			const uint32_t sum = MD5_BlockChecksum(deflated.data() + at, n);
			for (int i = 0; i < 4; i++) {
				framed.push_back(static_cast<unsigned char>(sum >> (8 * i)));
			}
		}
		return framed;
	}
};

/*
===============================================================================
    Round trips and the byte stream
===============================================================================
*/

TEST_F(SaveGameTest, RoundTripsWithEveryThreadSettingAndBothFramings) {
	// 0x40000 is two blocks' worth of plain bytes, and 0x40001 goes one byte past that.
	const size_t sizes[] = {1, 1000, 0x40000, 0x40001, 1500000};
	for (int threads = 0; threads <= 2; threads++) {
		for (int checksums = 0; checksums < 2; checksums++) {
			Set(threads, checksums != 0);
			for (size_t size : sizes) {
				for (int structured = 0; structured < 2; structured++) {
					SCOPED_TRACE("threads " + std::to_string(threads) + " checksums " + std::to_string(checksums) +
					             " size " + std::to_string(size) + (structured ? " structured" : " random"));
					const Bytes plain = structured ? Structured(size, 1) : kuTestRandomBytes(size, 2);
					// Pieces of 77777 bytes, and 100003 when reading back, don't divide the block
					// size, so calls end in the middle of blocks.
					const Bytes packed = WriteStream(plain, size > 100000 ? 77777 : size);
					EXPECT_EQ(InflateRaw(packed, checksums != 0), plain);
					// Starts as true so that the check below passes only if ReadStream really
					// stored the result.
					bool failed = true;
					EXPECT_EQ(ReadStream(packed, 100003, &failed), plain);
					EXPECT_FALSE(failed);
				}
			}
		}
	}
}

// The rings are not cleared when a stream is made: a stream made over memory full of other bytes writes and reads
// back what one made over cleared memory does, so nothing reads a ring's byte before it was put there.
TEST_F(SaveGameTest, AStreamMadeOverUsedMemoryWritesAndReadsAsAFreshOne) {
	const Bytes plain = Structured(0x40001, 3);
	for (int threads = 0; threads <= 2; threads++) {
		for (int checksums = 0; checksums < 2; checksums++) {
			SCOPED_TRACE("threads " + std::to_string(threads) + " checksums " + std::to_string(checksums));
			Set(threads, checksums != 0);
			const Bytes fresh = WriteStream(plain, 77777);
			// The extra alignof bytes leave room to move the start up to an aligned address.
			// std::align changes at and room, and returns null if the object doesn't fit.
			std::vector<unsigned char> storage(sizeof(kuFile_SaveGamePipelined) + alignof(kuFile_SaveGamePipelined));
			void* at = storage.data();
			size_t room = storage.size();
			void* aligned = std::align(alignof(kuFile_SaveGamePipelined), sizeof(kuFile_SaveGamePipelined), at, room);
			ASSERT_NE(aligned, nullptr);
			for (const int fill : {0xa5, 0xff}) {
				memset(aligned, fill, sizeof(kuFile_SaveGamePipelined));
				kuTestMemoryFile out;
				// Placement new without parentheses matters: with empty ones, a class that has no
				// constructor of its own would be zeroed first and the fill would be lost.
				kuFile_SaveGamePipelined* writer = new (aligned) kuFile_SaveGamePipelined;
				EXPECT_TRUE(writer->OpenForWriting(&out));
				for (size_t i = 0; i < plain.size(); i += 77777) {
					const int n = static_cast<int>(std::min<size_t>(77777, plain.size() - i));
					EXPECT_EQ(writer->Write(plain.data() + i, n), n);
				}
				EXPECT_TRUE(writer->Finish());
				// The object lives in storage, so its destructor is called by hand and it is never
				// deleted.
				writer->~kuFile_SaveGamePipelined();
				EXPECT_EQ(out.data, fresh);

				// Fills the memory again, so that the reader doesn't start on what the writer left
				// behind.
				memset(aligned, fill, sizeof(kuFile_SaveGamePipelined));
				kuTestMemoryFile in(fresh);
				kuFile_SaveGamePipelined* reader = new (aligned) kuFile_SaveGamePipelined;
				EXPECT_TRUE(reader->OpenForReading(&in));
				// One byte more than the content, so the read has to come back short and shows
				// where the stream ends.
				Bytes back(plain.size() + 1);
				EXPECT_EQ(reader->Read(back.data(), static_cast<int>(back.size())), static_cast<int>(plain.size()));
				back.resize(plain.size());
				EXPECT_TRUE(reader->Finish());
				reader->~kuFile_SaveGamePipelined();
				EXPECT_EQ(back, plain);
			}
		}
	}
}

// With checksums on, InflateRaw looks for a checksum in the last 4 bytes of each BLOCK, so a block
// of another length fails there as well.
TEST_F(SaveGameTest, BlocksAreFullExceptTheLast) {
	for (int checksums = 0; checksums < 2; checksums++) {
		Set(2, checksums != 0);
		const Bytes packed = WriteStream(kuTestRandomBytes(600000, 3), 600000);
		// 600000 random bytes deflate to a little more than that: four full blocks and a short one
		ASSERT_GT(packed.size(), 4 * BLOCK);
		// The limits are 524288 and 655360 bytes.
		ASSERT_LT(packed.size(), 5 * BLOCK);
		EXPECT_EQ(InflateRaw(packed, checksums != 0).size(), 600000u);
	}
}

TEST_F(SaveGameTest, AnEmptyStreamIsOneShortBlock) {
	Set(2, true);
	const Bytes packed = WriteStream(Bytes(), 1);
	// deflate's end of stream, then the checksum
	ASSERT_EQ(packed.size(), 2u + 4u);
	// A final block with fixed codes and nothing but the end code: the bits 1, 01 and seven zeros
	// make 10 bits, which fill the two bytes 03 00.
	EXPECT_EQ(packed[0], 0x03);
	EXPECT_EQ(packed[1], 0x00);
	EXPECT_TRUE(InflateRaw(packed, true).empty());
	bool failed = true;
	EXPECT_TRUE(ReadStream(packed, 10, &failed).empty());
	EXPECT_FALSE(failed);
}

// The reader must accept what another deflate encoder makes, not only output of the stream's own
// writer. Levels 1 and 9 give differently coded data for the same content.
TEST_F(SaveGameTest, StreamsDeflatedByZlibReadBack) {
	const Bytes plain = Structured(900000, 4);
	for (int threads = 0; threads <= 2; threads++) {
		for (int checksums = 0; checksums < 2; checksums++) {
			for (int level : {1, 9}) {
				SCOPED_TRACE("threads " + std::to_string(threads) + " checksums " + std::to_string(checksums));
				Set(threads, checksums != 0);
				bool failed = true;
				EXPECT_EQ(ReadStream(DeflateElsewhere(plain, checksums != 0, level), 4096, &failed), plain);
				EXPECT_FALSE(failed);
			}
		}
	}
}

TEST_F(SaveGameTest, BytesOfTheCallerMayComeFirstInTheSameFile) {
	const Bytes plain = kuTestRandomBytes(300000, 5);
	kuTestMemoryFile file(std::string("HEADER"));
	{
		kuFile_SaveGamePipelined sgf;
		ASSERT_TRUE(sgf.OpenForWriting(&file));
		// This has to come before the first sgf.Write: the file only appends, so later bytes could
		// land between two blocks.
		file.Write("++", 2);  // the caller's own bytes, written right after opening
		sgf.Write(plain.data(), static_cast<int>(plain.size()));
		EXPECT_TRUE(sgf.Finish());
	}
	ASSERT_EQ(file.Text().substr(0, 8), "HEADER++");
	// Skips the 8 bytes of "HEADER++". The stream reads on from the file's current position, so
	// its first block starts here and not at 0.
	file.readPos = 8;
	kuFile_SaveGamePipelined sgf;
	ASSERT_TRUE(sgf.OpenForReading(&file));
	Bytes back(plain.size() + 10);
	EXPECT_EQ(sgf.Read(back.data(), static_cast<int>(back.size())), static_cast<int>(plain.size()));
	back.resize(plain.size());
	EXPECT_EQ(back, plain);
	EXPECT_TRUE(sgf.Finish());
}

/*
===============================================================================
    Failures the caller must see
===============================================================================
*/

TEST_F(SaveGameTest, DamagedStreamsReadShortAndReportTheFailure) {
	const Bytes plain = kuTestRandomBytes(700000, 6);
	for (int threads = 0; threads <= 2; threads++) {
		SCOPED_TRACE("threads " + std::to_string(threads));
		struct Case {
			bool checksums;
			// The value 0 is a case of its own: the first byte is then overwritten instead of
			// having one bit flipped.
			size_t flip;  // byte to damage, or -1 to cut the stream after two blocks
			kuFile_SaveGamePipelined::failure_t why;
		};
		const Case cases[] = {
		    {true, BLOCK + 100, kuFile_SaveGamePipelined::FAIL_CHECKSUM},
		    {true, BLOCK - 1, kuFile_SaveGamePipelined::FAIL_CHECKSUM},  // in the checksum itself
		    {false, 0, kuFile_SaveGamePipelined::FAIL_INFLATE},
		    {true, size_t(-1), kuFile_SaveGamePipelined::FAIL_TRUNCATED},
		    {false, size_t(-1), kuFile_SaveGamePipelined::FAIL_TRUNCATED},
		};
		for (const Case& c : cases) {
			Set(threads, c.checksums);
			Bytes packed = WriteStream(plain, plain.size());
			if (c.flip == size_t(-1)) {
				// The cut falls exactly on a block border, so the checksums that remain still
				// match and only the missing end of the deflate stream can give the failure away.
				packed.resize(2 * BLOCK);
			} else if (c.flip == 0) {
				// The low three bits are the final-block flag and block type 3, which deflate
				// doesn't define. Checksums are off in this case, so the damage gets as far as
				// inflate.
				packed[0] = 0x07;  // a reserved block type
			} else {
				packed[c.flip] ^= 0x40;
			}
			bool failed = false;
			kuFile_SaveGamePipelined::failure_t why = kuFile_SaveGamePipelined::FAIL_NONE;
			const Bytes got = ReadStream(packed, 65536, &failed, &why);
			EXPECT_TRUE(failed);
			EXPECT_EQ(why, c.why);
			EXPECT_LT(got.size(), plain.size());
			// Whatever was handed out before the failure must be a true beginning of the content.
			EXPECT_EQ(Bytes(plain.begin(), plain.begin() + got.size()), got);
		}
	}
}

TEST_F(SaveGameTest, TestCorruptionSwitchStopsAfterThatBlock) {
	const Bytes plain = kuTestRandomBytes(700000, 7);
	const Bytes packed = WriteStream(plain, plain.size());
	// Set after the stream has been written, so it acts on the reading side alone.
	cvarSystem->SetCVarInteger("sgf_testCorruption", 2);
	bool failed = false;
	const Bytes got = ReadStream(packed, 65536, &failed);
	EXPECT_TRUE(failed);
	// blocks 0 and 1 inflate; less than their uncompressed worth comes back
	EXPECT_LT(got.size(), 2 * BLOCK);
	// Something must still come back, since the blocks before the chosen one are whole.
	EXPECT_GT(got.size(), 0u);
}

// The stream doesn't record its own settings. Read with checksums off, the 4 checksum bytes at the
// end of each block are taken for deflate data, and the read must fail instead of returning wrong
// content in full.
TEST_F(SaveGameTest, SettingsMustMatchBetweenWriterAndReader) {
	const Bytes plain = kuTestRandomBytes(400000, 8);
	Set(2, true);
	const Bytes packed = WriteStream(plain, plain.size());
	Set(2, false);
	bool failed = false;
	EXPECT_LT(ReadStream(packed, 65536, &failed).size(), plain.size());
	EXPECT_TRUE(failed);
}

TEST_F(SaveGameTest, OpensOnceAndAFailedOpenLeavesItClosed) {
	kuTestMemoryFile file;
	{
		kuFile_SaveGamePipelined sgf;
		ASSERT_TRUE(sgf.OpenForWriting(&file));
		EXPECT_FALSE(sgf.OpenForWriting(&file));
		EXPECT_FALSE(sgf.OpenForReading(&file));
		sgf.Write("abc", 3);
		EXPECT_TRUE(sgf.Finish());
		EXPECT_EQ(sgf.GetMode(), kuFile_SaveGamePipelined::CLOSED);
		// a finished stream is not opened again: its counters belong to the first stream
		EXPECT_FALSE(sgf.OpenForWriting(&file));
		EXPECT_EQ(sgf.Write("abc", 3), 0);
	}
	{
		kuFile_SaveGamePipelined sgf;
		// The cast picks the overload that takes a file; a bare nullptr would also fit the one
		// that takes a name.
		EXPECT_FALSE(sgf.OpenForWriting(static_cast<kuFile*>(nullptr)));
		EXPECT_FALSE(sgf.OpenForReading("no/such/savegame.bin", true));
		EXPECT_EQ(sgf.GetMode(), kuFile_SaveGamePipelined::CLOSED);
		char buf[4];
		EXPECT_EQ(sgf.Read(buf, 4), 0);
		// With nothing opened there is nothing to fail, so Finish reports success.
		EXPECT_TRUE(sgf.Finish());
		sgf.Abort();
	}  // the destructor runs no compressor for it
}

TEST_F(SaveGameTest, OwnFilesAreWrittenUnderTheSavePathAndClosed) {
	const Bytes plain = Structured(500000, 9);
	const char* name = "sgftest/own.bin";
	{
		kuFile_SaveGamePipelined sgf;
		// With true the stream opens a file of this name itself; with false, as in the block tests
		// below, it has no file and the caller moves the blocks.
		ASSERT_TRUE(sgf.OpenForWriting(name, true));
		EXPECT_STREQ(sgf.GetName(), name);
		sgf.Write(plain.data(), static_cast<int>(plain.size()));
	}  // the destructor finishes and closes the file
	EXPECT_GT(fileSystem->ReadFile(name, nullptr), 0);
	kuFile_SaveGamePipelined sgf;
	ASSERT_TRUE(sgf.OpenForReading(name, true));
	Bytes back(plain.size());
	EXPECT_EQ(sgf.Read(back.data(), static_cast<int>(back.size())), static_cast<int>(plain.size()));
	EXPECT_EQ(back, plain);
	EXPECT_TRUE(sgf.Finish());
}

TEST_F(SaveGameTest, AbortStopsWithoutFlushing) {
	kuTestMemoryFile file;
	kuFile_SaveGamePipelined sgf;
	ASSERT_TRUE(sgf.OpenForWriting(&file));
	const Bytes plain = kuTestRandomBytes(100000, 10);
	sgf.Write(plain.data(), static_cast<int>(plain.size()));
	sgf.Abort();
	EXPECT_EQ(sgf.GetMode(), kuFile_SaveGamePipelined::CLOSED);
	// 100000 random bytes deflate to less than one block, so no full block was due before Abort,
	// and the partly filled one must not be written.
	EXPECT_TRUE(file.data.empty());
}

/*
===============================================================================
    Callers that move the blocks themselves
===============================================================================
*/

TEST_F(SaveGameTest, ABlockConsumerGetsTheSameBytesAsATargetFile) {
	const Bytes plain = kuTestRandomBytes(700000, 11);
	for (int threads = 0; threads <= 2; threads++) {
		SCOPED_TRACE("threads " + std::to_string(threads));
		Set(threads, true);
		const Bytes direct = WriteStream(plain, plain.size());

		kuFile_SaveGamePipelined sgf;
		ASSERT_TRUE(sgf.OpenForWriting("drained.bin", false));
		Bytes drained;
		// NextWriteBlock waits for the next block, so the consumer needs its own thread next to
		// the one that writes. It copies the bytes out before it asks for another block.
		std::thread consumer([&] {
			blockForIO_t block;
			while (sgf.NextWriteBlock(&block)) {
				drained.insert(drained.end(), block.data, block.data + block.bytes);
			}
		});
		sgf.Write(plain.data(), static_cast<int>(plain.size()));
		EXPECT_TRUE(sgf.Finish());
		// Finish lets the consumer's loop end. drained has no lock, so it may be looked at only
		// after the join.
		consumer.join();
		EXPECT_EQ(drained, direct);
		EXPECT_EQ(static_cast<size_t>(sgf.Length()), direct.size());
		blockForIO_t block;
		EXPECT_FALSE(sgf.NextWriteBlock(&block));  // finished: false at once
		{
			kuTestMemoryFile file;
			kuFile_SaveGamePipelined withTarget;
			ASSERT_TRUE(withTarget.OpenForWriting(&file));
			EXPECT_FALSE(withTarget.NextWriteBlock(&block));  // never waits on a stream that has a file
			EXPECT_FALSE(withTarget.NextReadBlock(&block, 0));
		}

		// and a feeder hands the same bytes back block by block
		kuFile_SaveGamePipelined reader;
		ASSERT_TRUE(reader.OpenForReading("fed.bin", false));
		std::thread feeder([&] {
			size_t at = 0;
			size_t last = 0;
			blockForIO_t slot;
			// The second argument tells how many bytes were put in the block from the call before,
			// so it is 0 on the first call.
			while (at < drained.size() && reader.NextReadBlock(&slot, last)) {
				last = std::min(slot.bytes, drained.size() - at);
				memcpy(slot.data, drained.data() + at, last);
				at += last;
			}
			// The loop ends as soon as the last bytes are copied, before their count was passed
			// on. This call hands that block in and, with null, asks for no further one.
			reader.NextReadBlock(nullptr, last);
		});
		Bytes back(plain.size() + 1);
		EXPECT_EQ(reader.Read(back.data(), static_cast<int>(back.size())), static_cast<int>(plain.size()));
		back.resize(plain.size());
		EXPECT_EQ(back, plain);
		EXPECT_TRUE(reader.Finish());
		feeder.join();
	}
}

// The record is a 4-byte length, low byte first, the text, and then two 16-bit numbers, high byte
// first. A text of 31 characters is accepted and one of 32 is not.
TEST_F(SaveGameTest, VersionRecordsAreReadFromTheContent) {
	struct Case {
		std::string version;
		bool ok;
	};
	const Case cases[] = {{"build 1.0.3", true}, {std::string(31, 'v'), true}, {std::string(32, 'v'), false}};
	for (const Case& c : cases) {
		Bytes plain;
		const int len = static_cast<int>(c.version.size());
		for (int i = 0; i < 4; i++) {
			plain.push_back(static_cast<unsigned char>(len >> (8 * i)));
		}
		std::copy(c.version.begin(), c.version.end(), std::back_inserter(plain));
		const unsigned char versions[] = {0, 8, 0x01, 0x02};  // big-endian 8 and 258
		std::copy(versions, versions + 4, std::back_inserter(plain));
		kuTestMemoryFile in(WriteStream(plain, plain.size()));
		kuFile_SaveGamePipelined sgf;
		ASSERT_TRUE(sgf.OpenForReading(&in));
		// The pointer size is 4 until a record has been read.
		EXPECT_EQ(sgf.GetPointerSize(), 4);
		ASSERT_EQ(sgf.ReadBuildVersion(), c.ok) << c.version;
		if (!c.ok) {
			EXPECT_STREQ(sgf.GetBuildVersion(), "");
			continue;
		}
		EXPECT_EQ(sgf.GetBuildVersion(), c.version);
		EXPECT_TRUE(sgf.ReadSaveFormatVersion());
		EXPECT_EQ(sgf.GetPointerSize(), 8);
		EXPECT_EQ(sgf.GetSaveFormatVersion(), 258);
		// The content ends after the two numbers, so a second read finds nothing.
		EXPECT_FALSE(sgf.ReadSaveFormatVersion());
	}
}

TEST_F(SaveGameTest, TestCommandsTimeTheStreamAndTheLzwCoder) {
	// The first run must come before the files are made, since it checks the message for a missing
	// map.
	cmdSystem->ExecuteCommandText("TestSaveGameFile");
	EXPECT_NE(testCommon.prints.find("Couldn't load maps/game/wasteland1/wasteland1.map"), std::string::npos);

	const Bytes map = Structured(600000, 12);
	const Bytes image = kuTestRandomBytes(50000, 13);
	for (const auto& [name, data] :
	     {std::pair{"maps/game/wasteland1/wasteland1.map", &map}, std::pair{"-colorMap.tga", &image}}) {
		kuFile* f = fileSystem->OpenFileWrite(name);
		ASSERT_NE(f, nullptr);
		f->Write(data->data(), static_cast<int>(data->size()));
		fileSystem->CloseFile(f);
	}
	testCommon.Clear();
	cmdSystem->ExecuteCommandText("TestSaveGameFile");
	EXPECT_NE(testCommon.prints.find("Processing maps/game/wasteland1/wasteland1.map:\n"), std::string::npos);
	EXPECT_NE(testCommon.prints.find("microseconds to compress 600000 bytes to "), std::string::npos);
	EXPECT_NE(testCommon.prints.find("microseconds to decompress = "), std::string::npos);
	EXPECT_NE(testCommon.prints.find("Compare succeeded.\n"), std::string::npos) << testCommon.prints;

	testCommon.Clear();
	cmdSystem->ExecuteCommandText("TestCompressionSpeeds");
	EXPECT_NE(testCommon.prints.find("Processing -colorMap.tga:\n"), std::string::npos);
	EXPECT_NE(testCommon.prints.find("microseconds to compress 50000 bytes to "), std::string::npos);
}

}  // namespace
