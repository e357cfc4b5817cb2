/*
 * Builds small RIFF files byte by byte, stores them under "wt" in the base folder and checks how
 * kuWaveFile opens, indexes, reads and writes them. Open scans the chunks, and the format, loop
 * and data lookups then work from that index. A failed Open returns false, in most cases with a
 * warning collected by testCommon, whereas ReadWaveFormat and CheckSampleFormat return an error
 * text, or null for success. The warnings are shared state, so they are cleared before the cases
 * that count them.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "framework/files/FileSystem.h"
#include "sound/WaveFile.h"
#include "sound/tests/SoundTestSupport.h"
#include "tests/support/TestCommon.h"

using namespace soundtest;

namespace {

class WaveFileTest : public testing::Test {
protected:
	void SetUp() override { testCommon.Clear(); }
	void TearDown() override { RemoveBase("wt"); }
};

// For PCM the block size is one frame, so 16-bit stereo has 2 * 2 = 4 bytes; for ADPCM it is a
// whole compressed block.
TEST_F(WaveFileTest, FixturesOpenAndReadTheirFormats) {
	struct {
		const char* file;
		int tag, channels, rate, blockSize, bits;
	} cases[] = {
	    {"pcm16_mono.wav", 1, 1, 22050, 2, 16},
	    {"pcm16_stereo.wav", 1, 2, 22050, 4, 16},
	    {"pcm8.wav", 1, 1, 22050, 1, 8},
	    {"pcm16_extensible.wav", 0xFFFE, 1, 22050, 2, 16},
	    {"adpcm_mono_256.wav", 2, 1, 8000, 256, 4},
	    {"adpcm_stereo_1024.wav", 2, 2, 22050, 1024, 4},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.file);
		Put(std::string("wt/") + c.file, Fixture(c.file));
		kuWaveFile wave;
		ASSERT_TRUE(wave.Open((std::string("wt/") + c.file).c_str()));
		kuWaveFile::waveFmt_t format;
		EXPECT_EQ(wave.ReadWaveFormat(format), nullptr);
		// The tag is reported as stored: an extensible file keeps 0xFFFE even though it holds
		// plain PCM.
		EXPECT_EQ(format.formatTag, c.tag);
		EXPECT_EQ(format.numChannels, c.channels);
		EXPECT_EQ(format.samplesPerSec, (uint32_t)c.rate);
		EXPECT_EQ(format.blockSize, c.blockSize);
		EXPECT_EQ(format.bitsPerSample, c.bits);
		EXPECT_GT(wave.SeekToChunk(kuWaveChunkId("data")), 0u);
		if (c.tag == 2) {
			// The 32 extra bytes are two 16-bit numbers, samples per block and coefficient count,
			// and seven pairs of 16-bit coefficients: 2 + 2 + 7 * 4.
			EXPECT_EQ(format.extraSize, 32);
			EXPECT_EQ(format.extra.adpcm.numCoef, 7);
			EXPECT_EQ(format.extra.adpcm.aCoef[1].coef1, 512);
			EXPECT_EQ(format.extra.adpcm.aCoef[1].coef2, -256);
		}
	}
	EXPECT_TRUE(testCommon.warnings.empty());
}

TEST_F(WaveFileTest, RefusedFilesCloseWithTheirWarning) {
	const bytes_t fmt = Chunk("fmt ", PcmFormat(1, 1, 22050, 16));
	bytes_t notWave = Riff({fmt});
	// Bytes 8 to 11 hold the form type, which must be "WAVE".
	memcpy(notWave.data() + 8, "AVI ", 4);
	bytes_t bigEndian = Riff({fmt});
	memcpy(bigEndian.data(), "RIFX", 4);
	bytes_t tinySize = Riff({});
	// Lowers the RIFF size from 4 to 3, too little to hold even the form type.
	tinySize[4] = 3;
	std::vector<bytes_t> many(33, Chunk("junk", {1, 2}));
	struct {
		const char* name;
		bytes_t data;
		const char* warning;
	} cases[] = {
	    {"wt/notwave.wav", notWave, "Header is not RIFF WAVE in wt/notwave.wav"},
	    {"wt/rifx.wav", bigEndian, "Header is not RIFF WAVE in wt/rifx.wav"},
	    {"wt/tiny.wav", tinySize, "Header is not RIFF WAVE in wt/tiny.wav"},
	    {"wt/short.wav", {'R', 'I', 'F', 'F', 9}, "Header is not RIFF WAVE in wt/short.wav"},
	    {"wt/many.wav", Riff(many), "More than 32 chunks in wt/many.wav"},
	    {"wt/empty.wav", {}, nullptr},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.name);
		testCommon.Clear();
		Put(c.name, c.data);
		kuWaveFile wave;
		EXPECT_FALSE(wave.Open(c.name));
		EXPECT_FALSE(wave.IsOpen());
		// A null warning marks the empty file, which is refused without a message.
		if (c.warning == nullptr) {
			EXPECT_TRUE(testCommon.warnings.empty());
		} else {
			ASSERT_EQ(testCommon.warnings.size(), 1u);
			EXPECT_EQ(testCommon.warnings[0], c.warning);
		}
	}
	kuWaveFile wave;
	EXPECT_FALSE(wave.Open("wt/missing.wav"));
	EXPECT_FALSE(wave.Open(""));
	// The limit is inclusive: 32 chunks open, the 33 above do not. The object that has just failed
	// twice can be used again.
	std::vector<bytes_t> exactly(32, Chunk("junk", {1, 2}));
	Put("wt/32.wav", Riff(exactly));
	EXPECT_TRUE(wave.Open("wt/32.wav"));
	EXPECT_EQ(wave.NumChunks(), 32);
}

TEST_F(WaveFileTest, ChunkIndexSkipsPadBytesAndKeepsOnlyWhatTheFileHolds) {
	// an odd chunk before "data": without its pad byte skipped the data is lost
	const bytes_t data = Frames(10, 1);
	Put("wt/odd.wav", Riff({Chunk("fmt ", PcmFormat(1, 1, 22050, 16)), Chunk("LIST", {1, 2, 3}), Chunk("data", data),
	                        Chunk("data", {9, 9})}));
	kuWaveFile wave;
	ASSERT_TRUE(wave.Open("wt/odd.wav"));
	EXPECT_EQ(wave.NumChunks(), 4);
	EXPECT_EQ(wave.SeekToChunk(kuWaveChunkId("data")), data.size()) << "the first of two chunks";
	uint8_t first[2];
	EXPECT_EQ(wave.GetFile()->Read(first, 2), 2);
	EXPECT_EQ(first[0], data[0]);
	// The body of the first chunk follows 12 bytes of RIFF header and 8 of chunk header. An offset
	// of 0 can therefore stand for a chunk that is not there.
	EXPECT_EQ(wave.GetChunkOffset(kuWaveChunkId("fmt ")), 20u);
	EXPECT_EQ(wave.GetChunkOffset(kuWaveChunkId("smpl")), 0u);
	// Seeking to an absent chunk returns 0 and leaves the file position alone.
	const int before = wave.GetFile()->Tell();
	EXPECT_EQ(wave.SeekToChunk(kuWaveChunkId("smpl")), 0u);
	EXPECT_EQ(wave.GetFile()->Tell(), before);

	// a chunk header cut short ends the scan; a size past the end is cut to the file
	bytes_t cut = Riff({Chunk("fmt ", PcmFormat(1, 1, 22050, 16)), Chunk("data", data)});
	// The four bytes before the body are the chunk's size, low byte first, so this changes the low
	// byte to 255.
	cut[cut.size() - data.size() - 4] = 0xFF;  // data claims far more than is there
	cut.insert(cut.end(), {'j', 'u'});
	Put("wt/cut.wav", cut);
	// Opening a second file with the same object replaces the index, so the four chunks of the
	// first do not count.
	ASSERT_TRUE(wave.Open("wt/cut.wav"));
	EXPECT_EQ(wave.NumChunks(), 2);
	// The size is cut at the end of the file, so the two stray bytes become part of the data.
	EXPECT_EQ(wave.SeekToChunk(kuWaveChunkId("data")), data.size() + 2);
}

TEST_F(WaveFileTest, FormatRecordsAndTheirErrors) {
	// An extra size of 30 is two bytes short of the 32 that seven coefficient pairs need.
	bytes_t adpcm30 = PcmFormat(2, 1, 8000, 4, 256);
	PutLE(adpcm30, 30, 2);
	adpcm30.resize(adpcm30.size() + 30);
	bytes_t floatExt = PcmFormat(0xFFFF, 1, 8000, 32);
	PutLE(floatExt, 22, 2);
	PutLE(floatExt, 32, 2);
	PutLE(floatExt, 4, 4);
	const uint8_t ieee[16] = {3, 0, 0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71};
	floatExt.insert(floatExt.end(), ieee, ieee + 16);
	bytes_t xmaBad = PcmFormat(0x166, 1, 8000, 16);
	PutLE(xmaBad, 30, 2);
	// An 18-byte record: the usual 16 followed by a word that would be a huge extra size if it
	// were read.
	bytes_t pcm18 = PcmFormat(1, 1, 8000, 16);
	PutLE(pcm18, 0xABCD, 2);
	struct {
		const char* name;
		bytes_t fmt;
		bool withFmt;
		const char* error;
	} cases[] = {
	    {"none", {}, false, "No format chunk"},
	    {"empty", {}, true, "No format chunk"},
	    {"small", bytes_t(14, 1), true, "Format chunk too small"},
	    {"adpcm30", adpcm30, true, "Incorrect number of coefficients in ADPCM file"},
	    {"float", floatExt, true, "Unsupported Extensible format"},
	    {"xma", xmaBad, true, "Incorrect chunk size in XMA2 file"},
	    {"unknown", PcmFormat(3, 1, 8000, 32), true, "Unknown wave format tag"},
	    {"pcm18", pcm18, true, nullptr},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.name);
		std::vector<bytes_t> chunks;
		// "none" has no format chunk and "empty" has one without content; both give the same
		// error.
		if (c.withFmt) {
			chunks.push_back(Chunk("fmt ", c.fmt));
		}
		chunks.push_back(Chunk("data", Frames(4, 1)));
		const std::string path = std::string("wt/") + c.name + ".wav";
		Put(path, Riff(chunks));
		kuWaveFile wave;
		// Open looks at the chunks and not at the format, so a file with a bad format record still
		// opens.
		ASSERT_TRUE(wave.Open(path.c_str()));
		kuWaveFile::waveFmt_t format;
		// Filled with a pattern so that a field the reader leaves unset cannot pass for zero.
		memset(&format, 0x55, sizeof(format));
		const char* error = wave.ReadWaveFormat(format);
		if (c.error == nullptr) {
			EXPECT_EQ(error, nullptr);
			EXPECT_EQ(format.extraSize, 0) << "the extra word of PCM is not read";
		} else {
			ASSERT_NE(error, nullptr);
			EXPECT_STREQ(error, c.error);
		}
	}
}

// Reading a format and being able to use it are separate checks: the 8-bit layout read without an
// error above is refused here.
TEST_F(WaveFileTest, FormatChecksRefuseWhatTheLoaderCannotUse) {
	auto pcm = [](int channels, int bits, int block, int rate = 22050) {
		kuWaveFile::waveFmt_t f = {};
		f.formatTag = 1;
		f.numChannels = (uint16_t)channels;
		f.bitsPerSample = (uint16_t)bits;
		f.blockSize = (uint16_t)block;
		f.samplesPerSec = (uint32_t)rate;
		return f;
	};
	// A block has a 7-byte header for each channel, which already holds two samples, and then 4
	// bits a sample. Mono in 256 bytes gives 2 + (256 - 7) * 2 = 500 and stereo in 1024 gives 2 +
	// (1024 - 14) = 1012. So 501 is too many, 14 bytes of stereo hold just the two header samples,
	// and 13 cut the header.
	auto adpcm = [](int channels, int block, int spb) {
		kuWaveFile::waveFmt_t f = {};
		f.formatTag = 2;
		f.numChannels = (uint16_t)channels;
		f.blockSize = (uint16_t)block;
		f.samplesPerSec = 8000;
		f.extra.adpcm.samplesPerBlock = (uint16_t)spb;
		return f;
	};
	struct {
		const char* what;
		kuWaveFile::waveFmt_t format;
		bool ok;
	} cases[] = {
	    {"mono", pcm(1, 16, 2), true},
	    {"stereo", pcm(2, 16, 4), true},
	    {"no channels", pcm(0, 16, 0), false},
	    {"six channels", pcm(6, 16, 12), false},
	    {"block of zero", pcm(1, 16, 0), false},
	    {"eight bits", pcm(1, 8, 1), false},
	    {"rate zero", pcm(1, 16, 2, 0), false},
	    {"adpcm mono", adpcm(1, 256, 500), true},
	    {"adpcm stereo", adpcm(2, 1024, 1012), true},
	    {"adpcm block zero", adpcm(1, 0, 2), false},
	    {"adpcm too many codes", adpcm(1, 256, 501), false},
	    {"adpcm header only", adpcm(2, 14, 2), true},
	    {"adpcm header cut", adpcm(2, 13, 2), false},
	    {"adpcm three channels", adpcm(3, 768, 500), false},
	    {"adpcm one sample", adpcm(1, 256, 1), false},
	};
	for (const auto& c : cases) {
		EXPECT_EQ(kuWaveFile::CheckSampleFormat(c.format) == nullptr, c.ok) << c.what;
	}
}

TEST_F(WaveFileTest, LoopDataComesFromTheFirstForwardLoop) {
	// Lays out 36 bytes of sampler header, with the loop count at offset 28, and one 24-byte loop:
	// id, type, start, end, fraction and play count. Type 0 runs forward, and type 1 goes back and
	// forth.
	auto smpl = [](uint32_t count, uint32_t type) {
		bytes_t b(28, 0);
		PutLE(b, count, 4);
		PutLE(b, 0, 4);
		PutLE(b, 7, 4);
		PutLE(b, type, 4);
		PutLE(b, 100, 4);
		PutLE(b, 900, 4);
		PutLE(b, 0, 4);
		PutLE(b, 0, 4);
		return b;
	};
	struct {
		const char* name;
		bytes_t body;
		bool ok;
		bool warns;
	} cases[] = {
	    {"forward", smpl(1, 0), true, false},
	    {"none", smpl(0, 0), false, false},
	    {"pingpong", smpl(1, 1), false, true},
	    {"short", bytes_t(20, 0), false, false},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.name);
		testCommon.Clear();
		const std::string path = std::string("wt/loop_") + c.name + ".wav";
		Put(path, Riff({Chunk("fmt ", PcmFormat(1, 1, 22050, 16)), Chunk("smpl", c.body)}));
		kuWaveFile wave;
		ASSERT_TRUE(wave.Open(path.c_str()));
		int start = -1, end = -1;
		// A file without loops or with a chunk shorter than the header is quietly treated as
		// having none, while a loop of an unsupported type also warns.
		EXPECT_EQ(wave.ReadLoopData(start, end), c.ok);
		if (c.ok) {
			EXPECT_EQ(start, 100);
			EXPECT_EQ(end, 900);
		}
		EXPECT_EQ(testCommon.warnings.size(), c.warns ? 1u : 0u);
	}
}

TEST_F(WaveFileTest, WrittenFilesReadBackHereAndInSox) {
	kuWaveFile::waveFmt_t format = {};
	format.formatTag = 1;
	format.numChannels = 2;
	format.samplesPerSec = 11025;
	format.avgBytesPerSec = 44100;
	format.blockSize = 4;
	format.bitsPerSample = 16;
	const bytes_t data = Frames(300, 2);
	kuList<kuWaveFile::sampleData_t> loops;
	loops.Append({10, 250});
	// Each size includes the 8 bytes of chunk header. The RIFF size adds 4 for "WAVE": 4 + 24 +
	// 1208 + 68 = 1304.
	const uint32_t fmtBytes = 8 + 16, dataBytes = 8 + (uint32_t)data.size(), smplBytes = 8 + 36 + 24;
	kuFile* out = fileSystem->OpenFileWrite("wt/written.wav", "fs_basepath");
	ASSERT_NE(out, nullptr);
	EXPECT_TRUE(kuWaveFile::WriteHeaderDirect(4 + fmtBytes + dataBytes + smplBytes, out));
	// The header of the format chunk, with a size of 16, is written by hand because
	// WriteWaveFormatDirect writes the body alone; the data and loop writers add their own
	// headers.
	out->Write("fmt \x10\0\0\0", 8);
	EXPECT_TRUE(kuWaveFile::WriteWaveFormatDirect(format, out));
	EXPECT_TRUE(kuWaveFile::WriteDataDirect(data.data(), (uint32_t)data.size(), out));
	EXPECT_TRUE(kuWaveFile::WriteSampleDataDirect(loops, out));
	// Closed before it is opened for reading, so that everything written has reached the file.
	fileSystem->CloseFile(out);

	kuWaveFile wave;
	ASSERT_TRUE(wave.Open("wt/written.wav"));
	kuWaveFile::waveFmt_t back;
	EXPECT_EQ(wave.ReadWaveFormat(back), nullptr);
	// Compares every byte, and "back" starts uninitialised, so the reader also has to clear the
	// extra fields that PCM does not use.
	EXPECT_EQ(memcmp(&back, &format, sizeof(format)), 0);
	EXPECT_EQ(wave.SeekToChunk(kuWaveChunkId("data")), data.size());
	int start = 0, end = 0;
	EXPECT_TRUE(wave.ReadLoopData(start, end));
	EXPECT_EQ(start, 10);
	EXPECT_EQ(end, 250);
	wave.Close();

	const std::string path = BaseFolder() + "wt/written.wav";
	// Asks an independent reader about the file. Error output is merged into the text, so a
	// missing tool or a rejected file shows up in the failed comparison.
	auto soxi = [&](const char* option) {
		FILE* pipe = popen(("soxi " + std::string(option) + " '" + path + "' 2>&1").c_str(), "r");
		char text[256] = {};
		const size_t n = pipe != nullptr ? fread(text, 1, sizeof(text) - 1, pipe) : 0;
		if (pipe != nullptr) {
			pclose(pipe);
		}
		return std::string(text, n);
	};
	EXPECT_EQ(soxi("-c"), "2\n");
	EXPECT_EQ(soxi("-r"), "11025\n");
	EXPECT_EQ(soxi("-s"), "300\n");
	EXPECT_EQ(soxi("-b"), "16\n");

	kuWaveFile::waveFmt_t unknown = format;
	unknown.formatTag = 3;
	out = fileSystem->OpenFileWrite("wt/unknown.bin", "fs_basepath");
	// A format tag the writer does not know is refused by the result, and the caller still has to
	// close the file.
	EXPECT_FALSE(kuWaveFile::WriteWaveFormatDirect(unknown, out));
	fileSystem->CloseFile(out);
}

}  // namespace
