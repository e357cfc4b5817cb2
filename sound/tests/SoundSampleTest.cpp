// Samples on OpenAL's null output: loading from wave files and the generated cache, the tone,
// voice-over language passes, loudness tables and the OpenAL buffer each load makes.

#include <AL/al.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "framework/console/CVarSystem.h"
#include "framework/files/FileSystem.h"
#include "kulib/Heap.h"
#include "sound/SoundSystemLocal.h"
#include "sound/tests/SoundTestSupport.h"
#include "tests/support/TestCommon.h"

using namespace soundtest;

namespace {

// The sound system is started once for the suite, while files and cvars are set afresh around each
// test.
class SoundSampleTest : public testing::Test {
protected:
	static void SetUpTestSuite() {
		// Has to be in the environment before Init opens the device, since the library picks its
		// driver then.
		setenv("ALSOFT_DRIVERS", "null", 1);
		soundSystem->Init();
	}
	static void TearDownTestSuite() { soundSystem->Shutdown(); }
	void SetUp() override {
		testCommon.Clear();
		// With compression off the wave file is preferred, and with building off a load writes no
		// cache; tests that need either switch it on themselves.
		cvarSystem->SetCVarBool("s_useCompression", false);
		cvarSystem->SetCVarBool("fs_buildresources", false);
	}
	void TearDown() override {
		// A cache left behind would win over the wave file a later test puts under the same name.
		RemoveBase("sound");
		RemoveBase("generated");
		cvarSystem->SetCVarBool("s_useCompression", true);
		cvarSystem->SetCVarBool("fs_buildresources", false);
	}
	// A fresh sample of the name, loaded.
	static void Load(kuSoundSample& sample, const char* name) {
		sample.name = name;
		sample.LoadResource();
	}
	static bytes_t Data(const kuSoundSample& sample) {
		const uint8_t* p = static_cast<const uint8_t*>(sample.buffers[0].data);
		return bytes_t(p, p + sample.buffers[0].bufferSize);
	}
	// Starts at -1, so a query that fails cannot pass for a real size.
	static int ALSize(const kuSoundSample& sample) {
		ALint size = -1;
		alGetBufferi(sample.alBuffer, AL_SIZE, &size);
		return size;
	}
	// Walks the chunks on its own instead of through kuWaveFile, so the expected bytes do not come
	// from the code under test. The wave has to be well formed; without a data chunk the result is
	// empty.
	static bytes_t PcmData(const bytes_t& wave) {
		for (size_t p = 12; p + 8 <= wave.size();) {
			const uint32_t size = wave[p + 4] | wave[p + 5] << 8 | wave[p + 6] << 16 | (uint32_t)wave[p + 7] << 24;
			if (memcmp(&wave[p], "data", 4) == 0) {
				return bytes_t(wave.begin() + (long)p + 8, wave.begin() + (long)p + 8 + size);
			}
			p += 8 + size + (size & 1);
		}
		return {};
	}
};

// The tone is 4096 mono frames of 16 bits, hence 8192 bytes. The timestamp of -1 tells it from a
// sample loaded from a file, and other tests rely on that.
void ExpectTone(const kuSoundSample& sample) {
	EXPECT_TRUE(sample.loaded);
	EXPECT_EQ(sample.timestamp, -1);
	EXPECT_EQ(sample.playLength, 4096);
	EXPECT_EQ(sample.dataSize, 8192);
	EXPECT_EQ(sample.format.samplesPerSec, 22050u);
	ASSERT_EQ(sample.buffers.Num(), 1);
	const int16_t* frames = static_cast<const int16_t*>(sample.buffers[0].data);
	for (int n : {0, 1, 2, 3, 16, 17, 63, 4095}) {
		// Frames come in equal pairs, as n & ~1 drops the low bit, and 64 frames make one period.
		// Frames 16 and 17 both give sin(pi / 2) * 16384 = 16384.
		EXPECT_EQ(frames[n], (int16_t)(16384.0 * sin(2.0 * M_PI * (n & ~1) / 64.0))) << n;
	}
	EXPECT_EQ(sample.GetAmplitude(0), 1.0f);
}

TEST_F(SoundSampleTest, TheToneStandsInForDefaultMissingAndRefusedFiles) {
	Put("sound/t/pcm8.wav", Fixture("pcm8.wav"));
	// A real file under the default's name: if it were loaded, the timestamp check in ExpectTone
	// would fail.
	Put("_default.wav", Fixture("pcm16_mono.wav"));
	struct {
		const char* name;
		const char* warning;
	} cases[] = {
	    {"_default", nullptr},
	    {"_DEFAULT_beep", nullptr},
	    {"sound/t/missing", nullptr},
	    {"sound/t/pcm8", "LoadWav( sound/t/pcm8.wav ) : Not a 16 bit PCM wav file"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.name);
		testCommon.Clear();
		kuSoundSample sample;
		Load(sample, c.name);
		ExpectTone(sample);
		EXPECT_NE(sample.alBuffer, 0u);
		EXPECT_EQ(ALSize(sample), 8192);
		if (c.warning == nullptr) {
			EXPECT_TRUE(testCommon.warnings.empty());
		} else {
			// An assertion, because the next line indexes the list. A refused file warns exactly
			// once, a missing one not at all.
			ASSERT_EQ(testCommon.warnings.size(), 1u);
			EXPECT_EQ(testCommon.warnings[0], c.warning);
		}
	}
}

TEST_F(SoundSampleTest, PcmFilesLoadIntoOneBufferAndTheirOpenALBuffer) {
	struct {
		const char* file;
		int channels;
		int alFormat;
	} cases[] = {
	    {"pcm16_mono.wav", 1, AL_FORMAT_MONO16},
	    {"pcm16_stereo.wav", 2, AL_FORMAT_STEREO16},
	    {"pcm16_extensible.wav", 1, AL_FORMAT_MONO16},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.file);
		const bytes_t wave = Fixture(c.file);
		Put(std::string("sound/t/") + c.file, wave);
		kuSoundSample sample;
		std::string name = std::string("sound/t/") + c.file;
		// Sample names carry no extension, so the four characters of ".wav" are cut off.
		name.resize(name.size() - 4);
		Load(sample, name.c_str());
		EXPECT_NE(sample.timestamp, -1);
		EXPECT_EQ(sample.format.formatTag, 1) << "extensible PCM is plain PCM once loaded";
		EXPECT_EQ(sample.GetOpenALBufferFormat(), c.alFormat);
		const bytes_t pcm = PcmData(wave);
		ASSERT_EQ(sample.buffers.Num(), 1);
		EXPECT_EQ(Data(sample), pcm);
		// A frame is two bytes for each channel, so 4408 bytes of stereo make 1102 frames.
		EXPECT_EQ(sample.playLength, (int)pcm.size() / (2 * c.channels));
		EXPECT_EQ(sample.buffers[0].numSamples, sample.playLength);
		EXPECT_EQ(ALSize(sample), (int)pcm.size());
		// The expectation divides by the rate in whole hundreds, 220 for 22050 Hz. For 1102 frames
		// that gives 11020 / 220 = 50, where the exact 49.98 would be cut to 49.
		EXPECT_EQ(sample.LengthInMsec(), sample.playLength * 10 / 220);
		EXPECT_EQ(sample.GetAmplitude(0), 0.0f) << "no loudness file";
	}
	EXPECT_TRUE(testCommon.warnings.empty());
}

// The lengths are whole blocks. A 256-byte mono block holds 2 + 2 * (256 - 7) = 500 frames, so
// 1000 is two of them; a 1024-byte stereo block holds 1012 frames, and three make 3036.
TEST_F(SoundSampleTest, AdpcmDecodesOnceToWhatTheModelGives) {
	struct {
		const char* file;
		int playLength;
	} cases[] = {
	    {"adpcm_mono_256", 1000},
	    {"adpcm_mono_512", 2024},
	    {"adpcm_stereo_1024", 3036},
	    {"adpcm_partial", 3 * 500},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.file);
		Put(std::string("sound/t/") + c.file + ".wav", Fixture(std::string(c.file) + ".wav"));
		kuSoundSample sample;
		Load(sample, (std::string("sound/t/") + c.file).c_str());
		// The tag describes the source, not the buffer: the data compared below is already
		// decoded, and dataSize is the decoded size.
		EXPECT_EQ(sample.format.formatTag, 2) << "the record keeps naming ADPCM";
		EXPECT_EQ(sample.playLength, c.playLength);
		const bytes_t expected = Fixture(std::string(c.file) + ".decoded");
		EXPECT_EQ(sample.dataSize, (int)expected.size());
		EXPECT_TRUE(Data(sample) == expected);
		EXPECT_EQ(ALSize(sample), (int)expected.size());
	}
	EXPECT_TRUE(testCommon.warnings.empty());
}

TEST_F(SoundSampleTest, SearchOrderOfLanguageFoldersAndCompressedFiles) {
	// The channel count, and further down the format tag, show which of the competing files was
	// loaded.
	const bytes_t mono = Fixture("pcm16_mono.wav"), stereo = Fixture("pcm16_stereo.wav");
	const bytes_t adpcm = Fixture("adpcm_mono_256.wav");
	Put("sound/vo/english/line.wav", stereo);
	Put("sound/vo/line.wav", mono);
	kuSoundSample sample;
	Load(sample, "sound/vo/line");
	EXPECT_EQ(sample.format.numChannels, 2) << "the language folder comes first";
	RemoveBase("sound/vo/english");
	Load(sample, "sound/vo/line");
	EXPECT_EQ(sample.format.numChannels, 1) << "then the plain path";

	Put("sound/t/both.wav", mono);
	Put("sound/t/both.msadpcm", adpcm);
	Load(sample, "sound/t/both");
	EXPECT_EQ(sample.format.formatTag, 1);
	cvarSystem->SetCVarBool("s_useCompression", true);
	Load(sample, "sound/t/both");
	EXPECT_EQ(sample.format.formatTag, 2) << "compressed first when asked for";
	// Compression is still on here, so this covers the fallback when no compressed file exists.
	Put("sound/t/plain.wav", mono);
	Load(sample, "sound/t/plain");
	EXPECT_EQ(sample.format.formatTag, 1) << "and the wave file without one";
	EXPECT_NE(sample.timestamp, -1);
	EXPECT_TRUE(testCommon.warnings.empty());
}

TEST_F(SoundSampleTest, LoudnessTableGivesSixtyEntriesASecond) {
	Put("sound/t/loud.wav", Fixture("pcm16_stereo.wav"));  // 1102 frames at 22050 Hz: 50 ms
	Put("sound/t/loud.amp", {0, 51, 102, 255});
	kuSoundSample sample;
	Load(sample, "sound/t/loud");
	// The entry is ms * 60 / 1000, rounded down, and its byte is divided by 255. 16 ms gives entry
	// 0 and 17 ms entry 1, 51 / 255 = 0.2. 51 ms would still fall on entry 3, but lies past the 50
	// ms of sound and gives 0, as does a negative time.
	struct {
		int ms;
		float amplitude;
	} cases[] = {{-1, 0.0f}, {0, 0.0f}, {16, 0.0f}, {17, 0.2f}, {34, 0.4f}, {50, 1.0f}, {51, 0.0f}};
	for (const auto& c : cases) {
		EXPECT_FLOAT_EQ(sample.GetAmplitude(c.ms), c.amplitude) << c.ms;
	}
}

TEST_F(SoundSampleTest, BuildingResourcesWritesTheCacheWhichThenWins) {
	const bytes_t adpcm = Fixture("adpcm_mono_256.wav");
	Put("sound/t/c.wav", adpcm);
	Put("sound/t/c.amp", {7, 8, 9});
	cvarSystem->SetCVarBool("fs_buildresources", true);
	kuSoundSample sample;
	Load(sample, "sound/t/c");
	const bytes_t cache = ReadHostFile(BaseFolder() + "generated/sound/t/c.kuwav");
	ASSERT_GT(cache.size(), 100u);
	EXPECT_EQ(memcmp(cache.data(), "mzrt", 4), 0);
	EXPECT_EQ(cache[12], 1) << "loaded";
	const uint8_t playLength[4] = {0, 0, 0x03, 0xE8};  // 1000, big-endian
	EXPECT_EQ(memcmp(&cache[17], playLength, 4), 0);
	EXPECT_EQ(cache[21], 2) << "the format record as in the file, little-endian";
	// The format record starts at 21: 16 basic bytes, the extra size and 32 bytes of ADPCM extras.
	// The amplitude count follows as four big-endian bytes, so its low byte is at amp + 3 and the
	// first entry at amp + 4.
	const size_t amp = 21 + 16 + 2 + 32;
	EXPECT_EQ(cache[amp + 3], 3);
	EXPECT_EQ(cache[amp + 4], 7);
	const bytes_t encoded = PcmData(adpcm);
	// After the amplitude count and its three entries come the data size, the buffer count, then
	// frames and byte size of the one buffer, and the encoded bytes.
	EXPECT_EQ(cache.size(), amp + 4 + 3 + 4 + 4 + 8 + encoded.size()) << "ADPCM stays encoded in the cache";
	EXPECT_TRUE(bytes_t(cache.end() - (long)encoded.size(), cache.end()) == encoded);

	// a newer, different wave file does not beat the cache
	cvarSystem->SetCVarBool("fs_buildresources", false);
	Put("sound/t/c.wav", Fixture("pcm16_stereo.wav"));
	Load(sample, "sound/t/c");
	// The replacement wave is PCM, so tag 2 can only come from the cache.
	EXPECT_EQ(sample.format.formatTag, 2);
	EXPECT_EQ(sample.playLength, 1000);
	EXPECT_TRUE(Data(sample) == Fixture("adpcm_mono_256.decoded"));
	// 20 ms falls on entry 1, whose byte in the cached table is 8.
	EXPECT_FLOAT_EQ(sample.GetAmplitude(20), 8 / 255.0f);
	EXPECT_TRUE(testCommon.warnings.empty());
}

TEST_F(SoundSampleTest, BadCachesAreIgnoredAndTheSourceLoads) {
	cvarSystem->SetCVarBool("fs_buildresources", true);
	Put("sound/t/b.wav", Fixture("pcm16_mono.wav"));
	kuSoundSample sample;
	Load(sample, "sound/t/b");
	const bytes_t good = ReadHostFile(BaseFolder() + "generated/sound/t/b.kuwav");
	ASSERT_GT(good.size(), 60u);
	cvarSystem->SetCVarBool("fs_buildresources", false);
	// The cache holds mono and the source is now stereo, so the channel count tells which of them
	// a load used.
	Put("sound/t/b.wav", Fixture("pcm16_stereo.wav"));

	// These offsets hold for this cache only: PCM stores no extras after the 16 bytes, and without
	// a loudness file the amplitude table is empty.
	const size_t fmt = 21, amp = fmt + 16, buffers = amp + 4 + 4;
	auto with = [&](size_t at, std::initializer_list<uint8_t> bytes) {
		bytes_t b = good;
		std::copy(bytes.begin(), bytes.end(), b.begin() + (long)at);
		return b;
	};
	// Each case damages one thing. Counts and sizes are big-endian, so 0x7F in the first byte
	// claims over two billion entries or bytes, which has to be refused and not allocated.
	struct {
		const char* what;
		bytes_t cache;
	} cases[] = {
	    {"magic", with(0, {'x'})},
	    {"loaded flag", with(12, {7})},
	    {"channels", with(fmt + 2, {0})},
	    {"format tag", with(fmt, {9})},
	    {"amplitude count", with(amp, {0x7F})},
	    {"buffer count", with(buffers, {0, 0, 0, 2})},
	    {"data size", with(amp + 4, {0, 0, 0x10, 0})},
	    {"buffer size", with(buffers + 8, {0x7F})},
	    {"play length", with(17, {0, 0x10, 0, 0})},
	    {"cut short", bytes_t(good.begin(), good.end() - 10)},
	    {"empty", {}},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.what);
		testCommon.Clear();
		Put("generated/sound/t/b.kuwav", c.cache);
		Load(sample, "sound/t/b");
		EXPECT_EQ(sample.format.numChannels, 2) << "the wave file loaded";
		EXPECT_NE(sample.timestamp, -1);
		EXPECT_EQ(testCommon.warnings.size(), 1u);
	}
	// The counter-check: without it the loop above would also pass if caches were never used at
	// all.
	Put("generated/sound/t/b.kuwav", good);
	Load(sample, "sound/t/b");
	EXPECT_EQ(sample.format.numChannels, 1) << "the unchanged cache is used";
}

TEST_F(SoundSampleTest, AnOpenALRefusalWarnsAndPlaysTheTone) {
	// a stereo cache whose buffer holds a frame and a half: OpenAL will not take it
	Put("sound/t/s.wav", Fixture("pcm16_stereo.wav"));
	cvarSystem->SetCVarBool("fs_buildresources", true);
	kuSoundSample sample;
	Load(sample, "sound/t/s");
	cvarSystem->SetCVarBool("fs_buildresources", false);
	bytes_t cache = ReadHostFile(BaseFolder() + "generated/sound/t/s.kuwav");
	const size_t amp = 21 + 16, sizes = amp + 4;
	// Room for the amplitude count, data size, buffer count, the buffer's frames and byte size,
	// and six bytes of sound.
	cache.resize(amp + 4 + 4 + 4 + 8 + 6);
	// In order: data size 6, one buffer, one frame, buffer size 6, then the six bytes. The sizes
	// agree with each other, so the loader takes the cache and the refusal is left to OpenAL,
	// whose 16-bit stereo frame is four bytes.
	const uint8_t tail[] = {0, 0, 0, 6, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 6, 1, 2, 3, 4, 5, 6};
	std::copy(std::begin(tail), std::end(tail), cache.begin() + (long)sizes);
	const uint8_t one[] = {0, 0, 0, 1};
	// Offset 17 is the play length, which has to match the single frame.
	std::copy(std::begin(one), std::end(one), cache.begin() + 17);
	Put("generated/sound/t/s.kuwav", cache);
	testCommon.Clear();
	Load(sample, "sound/t/s");
	ExpectTone(sample);
	ASSERT_EQ(testCommon.warnings.size(), 1u);
	EXPECT_EQ(testCommon.warnings[0],
	          "kuSoundSample_OpenAL::CreateOpenALBuffer: error loading data into OpenAL hardware buffer");
}

TEST_F(SoundSampleTest, CacheNamesThatLeaveTheGeneratedFolderWriteNothing) {
	Put("sound/t/x.wav", Fixture("pcm16_mono.wav"));
	// Gives the names that lead out of the folder an existing source, so that no cache is written
	// because of the name and not for want of a wave file.
	Put("x.wav", Fixture("pcm16_mono.wav"));
	for (const char* path : {"../x", "sound/../x", "/x", "\\x", "c:x"}) {
		kuSoundSample_OpenAL::WriteAllSamples(kuStr(path));
	}
	EXPECT_TRUE(ReadHostFile(BaseFolder() + "x.kuwav").empty());
	EXPECT_TRUE(ReadHostFile(std::string(cvarSystem->GetCVarString("fs_basepath")) + "/x.kuwav").empty());
	EXPECT_TRUE(ReadHostFile(BaseFolder() + "generated/x.kuwav").empty());
	// A plain name must still write, or the empty results above would prove nothing.
	kuSoundSample_OpenAL::WriteAllSamples(kuStr("sound/t/x"));
	EXPECT_FALSE(ReadHostFile(BaseFolder() + "generated/sound/t/x.kuwav").empty());
	// Lies outside the two folders that TearDown clears.
	RemoveBase("x.wav");
}

TEST_F(SoundSampleTest, OutOfMemoryWhileLoadingWavesAndCaches) {
	Put("sound/t/m.wav", Fixture("adpcm_stereo_1024.wav"));
	Put("sound/t/m.amp", {1, 2, 3, 4});
	// Building is on for this one load, to make the cache the second sweep reads.
	cvarSystem->SetCVarBool("fs_buildresources", true);
	{
		kuSoundSample sample;
		Load(sample, "sound/t/m");
	}
	cvarSystem->SetCVarBool("fs_buildresources", false);
	const bytes_t expected = Fixture("adpcm_stereo_1024.decoded");
	kuTestSweepAllocationFailures([&] {
		kuSoundSample sample;
		sample.name = "sound/t/m";
		// Called directly, because LoadResource would put the tone in place of a failed load and
		// hide the failure.
		if (!sample.LoadWav(kuStr("sound/t/m.wav"))) {
			return false;
		}
		sample.CreateOpenALBuffer();
		// Making the buffer can fail too and leaves the tone behind, which counts as a failed
		// load.
		if (sample.IsDefault()) {
			return false;
		}
		EXPECT_TRUE(Data(sample) == expected);
		return true;
	});
	kuTestSweepAllocationFailures([&] {
		kuSoundSample sample;
		sample.name = "sound/t/m";
		if (!sample.LoadGeneratedSample(kuStr("generated/sound/t/m.kuwav"))) {
			return false;
		}
		// A load that reports success has to be complete: all four loudness entries and the full
		// length.
		EXPECT_EQ(sample.amplitude.Num(), 4);
		EXPECT_EQ(sample.playLength, 3036);
		return true;
	});
}

}  // namespace
