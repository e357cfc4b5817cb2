// The sound system on OpenAL's null output: start and restart, its console variables, samples
// found by name and the level-load rules of which samples keep, free and load their data.

#include <AL/al.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "framework/console/CVarSystem.h"
#include "framework/console/CmdSystem.h"
#include "framework/files/FileSystem.h"
#include "framework/files/File_Manifest.h"
#include "sound/SoundSystemLocal.h"
#include "sound/tests/SoundTestSupport.h"
#include "tests/support/TestCommon.h"

using namespace soundtest;

namespace {

// A restart also starts the classic engine's music, which warns once when the test's
// game folder has no instrument configuration: the tests here look at the rest.
std::vector<std::string> WarningsBesidesClassicMusic() {
	std::vector<std::string> rest;
	for (const std::string& w : testCommon.warnings) {
		// Searching backwards from position 0 can match only at the start of the text, so this is
		// a prefix test. A warning that has the phrase further in is kept.
		if (w.rfind("Classic music is off", 0) != 0) {
			rest.push_back(w);
		}
	}
	return rest;
}

// One sound system serves a whole suite, so samples made by one test are still listed in the next.
// Tests therefore use sample names of their own and count on no fixed number of samples.
// SoundLoadOrderTest inherits the suite functions, so the system is started and shut down once
// more for that suite.
class SoundSystemTest : public testing::Test {
protected:
	static void SetUpTestSuite() {
		// Must be set before Init opens the device, as OpenAL Soft picks its output driver from
		// this variable when it starts. The last argument replaces a value already in the
		// environment.
		setenv("ALSOFT_DRIVERS", "null", 1);
		testCommon.Clear();
		soundSystem->Init();
		// Kept aside because SetUp clears testCommon before the first test can look at what Init
		// printed.
		initPrints = testCommon.prints;
	}
	static void TearDownTestSuite() { soundSystem->Shutdown(); }
	void SetUp() override {
		testCommon.Clear();
		cvarSystem->SetCVarBool("s_useCompression", false);
	}
	void TearDown() override {
		// Only the files go. Samples already made from them stay in the sound system.
		RemoveBase("sound");
		cvarSystem->SetCVarBool("s_useCompression", true);
	}
	static std::string initPrints;
};
std::string SoundSystemTest::initPrints;

// Follows two samples through s_restart, one decoded from a file and one with no file behind it,
// then checks that the system still takes new samples and commands.
TEST_F(SoundSystemTest, StartsWithTheDeviceAndRestarts) {
	EXPECT_EQ(initPrints.find("----- Initializing Sound System ------\n"), 0u);
	EXPECT_NE(initPrints.find("sound system initialized.\n"), std::string::npos);
	EXPECT_NE(soundSystem->GetOpenALDevice(), nullptr);
	EXPECT_EQ(soundSystem->GetIXAudio2(), nullptr);
	// With nothing playing, all stream contexts are idle. The same count after the restart shows
	// that none were lost or added twice.
	EXPECT_EQ(soundSystemLocal.NumIdleStreamContexts(), 144);
	Put("sound/t/restart.wav", Fixture("adpcm_mono_256.wav"));
	kuSoundSample* adpcm = soundSystemLocal.LoadSample("sound/t/restart");
	// No file is written for this name, so the sample holds the default tone.
	kuSoundSample* before = soundSystemLocal.LoadSample("_default_before_restart");
	cmdSystem->ExecuteCommandText("s_restart");
	EXPECT_NE(soundSystem->GetOpenALDevice(), nullptr);
	EXPECT_EQ(soundSystemLocal.NumIdleStreamContexts(), 144);
	// buffers die with the device: the samples make new ones from their decoded data
	for (kuSoundSample* s : {adpcm, before}) {
		SCOPED_TRACE(s->name.c_str());
		// Stops the test here on 0, since the size query below needs a real buffer.
		ASSERT_NE(s->alBuffer, 0u);
		EXPECT_TRUE(alIsBuffer(s->alBuffer));
		ALint size = 0;
		alGetBufferi(s->alBuffer, AL_SIZE, &size);
		// OpenAL's own byte count must match the decoded data, which shows that the new buffer was
		// filled and not merely created.
		EXPECT_EQ(size, s->buffers[0].bufferSize);
	}
	EXPECT_NE(adpcm->alBuffer, before->alBuffer);
	EXPECT_EQ(adpcm->buffers[0].bufferSize, 2000) << "decoded once only";
	EXPECT_EQ(WarningsBesidesClassicMusic(), std::vector<std::string>{});
	// a sample made after the restart still gets its buffer
	kuSoundSample* tone = soundSystemLocal.LoadSample("_default_restart");
	EXPECT_NE(tone->alBuffer, 0u);
	testCommon.Clear();
	cmdSystem->ExecuteCommandText("testSound");
	EXPECT_EQ(testCommon.prints, "Usage: testSound <file>\n");
	soundSystem->SetMute(true);
	EXPECT_TRUE(soundSystem->IsMuted());
	soundSystem->SetMute(false);
	EXPECT_FALSE(soundSystem->IsMuted());
}

// The s_noSound variable takes effect at a restart, so each change is followed by s_restart. It
// must be 0 again, with the device open, before the test ends, because later tests share the
// system.
TEST_F(SoundSystemTest, WithoutSoundTheDeviceStaysClosedAndSamplesAreTones) {
	Put("sound/t/quiet.wav", Fixture("pcm16_stereo.wav"));
	cvarSystem->SetCVarBool("s_noSound", true);
	cmdSystem->ExecuteCommandText("s_restart");
	EXPECT_EQ(soundSystem->GetOpenALDevice(), nullptr);
	// Rendering has to cope with a closed device.
	soundSystem->Render();
	kuSoundSample* quiet = soundSystemLocal.LoadSample("sound/t/quiet");
	// The wave file exists, yet the sample is the tone, because s_noSound keeps the file from
	// being used.
	EXPECT_TRUE(quiet->IsDefault());
	EXPECT_EQ(quiet->alBuffer, 0u) << "no device, no buffer";
	cvarSystem->SetCVarBool("s_noSound", false);
	cmdSystem->ExecuteCommandText("s_restart");
	EXPECT_NE(soundSystem->GetOpenALDevice(), nullptr);
	EXPECT_NE(quiet->alBuffer, 0u) << "the tone gets its buffer with the device";
	// The restart only gave the existing tone a buffer. The file is read by this explicit load,
	// and its two channels show that the tone has been replaced.
	quiet->LoadResource();
	EXPECT_EQ(quiet->format.numChannels, 2);
	EXPECT_EQ(WarningsBesidesClassicMusic(), std::vector<std::string>{});
}

TEST_F(SoundSystemTest, ConsoleVariablesHaveTheirDefaultsAndFlags) {
	cvarSystem->SetCVarBool("s_useCompression", true);  // the fixture turns it off
	// Each variable in the table is expected to carry this flag; the short name keeps the rows
	// readable.
	const int S = CVAR_STATIC;
	struct {
		kuCVar& var;
		const char* value;
		int flags;
	} cases[] = {
	    {s_noSound, "0", CVAR_BOOL | S},
	    {s_useCompression, "1", CVAR_BOOL | S},
	    {s_playDefaultSound, "1", CVAR_BOOL | S},
	    {s_maxSamples, "5", CVAR_INTEGER | S},
	    {preLoad_Samples, "1", CVAR_BOOL | CVAR_SYSTEM | S},
	    {s_singleEmitter, "0", CVAR_INTEGER | S},
	    {s_showStartSound, "0", CVAR_BOOL | S},
	    {s_useOcclusion, "1", CVAR_BOOL | S},
	    {s_centerFractionVO, "0.75", CVAR_FLOAT | S},
	    {s_lockListener, "0", CVAR_BOOL | S},
	    {s_constantAmplitude, "-1", CVAR_FLOAT | S},
	    {s_maxEmitterChannels, "48", CVAR_INTEGER | S},
	    {s_cushionFadeChannels, "2", CVAR_INTEGER | S},
	    {s_cushionFadeRate, "60", CVAR_FLOAT | S},
	    {s_cushionFadeLimit, "-30", CVAR_FLOAT | S},
	    {s_cushionFadeOver, "10", CVAR_FLOAT | S},
	    {s_unpauseFadeInTime, "250", CVAR_INTEGER | S},
	    {s_doorDistanceAdd, "150", CVAR_FLOAT | S},
	    {s_drawSounds, "0", CVAR_INTEGER | S},
	    {s_showVoices, "0", CVAR_BOOL | S},
	    {s_volume_dB, "0", CVAR_FLOAT | CVAR_ARCHIVE | S},
	    {s_subFraction, "0.5", CVAR_FLOAT | CVAR_ARCHIVE | S},
	    {s_showLevelMeter, "0", CVAR_BOOL | CVAR_ARCHIVE | S},
	    {s_meterTopTime, "1000", CVAR_INTEGER | CVAR_ARCHIVE | S},
	    {s_meterPosition, "100 100 20 200", CVAR_ARCHIVE | S},
	    {s_device, "-1", CVAR_INTEGER | CVAR_ARCHIVE | S},
	    {s_showPerfData, "0", CVAR_BOOL | S},
	    {s_skipHardwareSets, "0", CVAR_BOOL | S},
	    {s_debugHardware, "0", CVAR_BOOL | S},
	};
	// Masks out any other bits a variable carries, so the comparison covers kind, system, archive
	// and static alone. A row with no kind bit, such as s_meterPosition, is a plain string.
	const int kinds = CVAR_BOOL | CVAR_INTEGER | CVAR_FLOAT | CVAR_SYSTEM | CVAR_ARCHIVE | CVAR_STATIC;
	for (const auto& c : cases) {
		SCOPED_TRACE(c.var.GetName());
		// Reads the current value by name, which also shows that the variable is registered. It
		// equals the default only while every test puts back what it changes.
		EXPECT_STREQ(cvarSystem->GetCVarString(c.var.GetName()), c.value);
		EXPECT_EQ(c.var.GetFlags() & kinds, c.flags);
	}
	EXPECT_EQ(s_drawSounds.GetMinValue(), 0.0f);
	EXPECT_EQ(s_drawSounds.GetMaxValue(), 2.0f);
	EXPECT_STREQ(s_noSound.GetDescription(),
	             "returns NULL for all sounds loaded and does not update the sound rendering");
}

// Case, slash direction and extension are all dropped from the lookup, so three spellings give one
// sample. Even name.ogg finds it, though only a .wav file exists.
TEST_F(SoundSystemTest, NamesAreFoundInTheirCanonicalForm) {
	Put("sound/t/name.wav", Fixture("pcm16_mono.wav"));
	kuSoundSample* a = soundSystemLocal.LoadSample("Sound\\T\\Name.WAV");
	EXPECT_EQ(a->name, "sound/t/name");
	EXPECT_EQ(soundSystemLocal.LoadSample("sound/t/name.ogg"), a);
	EXPECT_EQ(soundSystemLocal.LoadSample("sound/t/name"), a);
	EXPECT_TRUE(a->keepLoaded) << "loaded outside a level load";
	EXPECT_TRUE(a->loaded);
	EXPECT_EQ(a->format.numChannels, 1);
	// A name without a file still gets a sample of its own.
	EXPECT_NE(soundSystemLocal.LoadSample("sound/t/other"), a);
}

// Runs two level loads in a row. A sample loaded before them stays, those of the first level lose
// their data when the second begins, and only the one asked for again is loaded at its end.
TEST_F(SoundSystemTest, LevelLoadsFreeWhatTheLevelDoesNotUseAndLoadTheRestAtTheEnd) {
	Put("sound/t/keep.wav", Fixture("pcm16_mono.wav"));
	Put("sound/t/level.wav", Fixture("pcm16_stereo.wav"));
	Put("sound/t/once.wav", Fixture("pcm16_mono.wav"));
	kuSoundSample* keep = soundSystemLocal.LoadSample("sound/t/keep");

	soundSystem->BeginLevelLoad();
	EXPECT_TRUE(soundSystemLocal.IsLevelLoadActive());
	kuSoundSample* level = soundSystemLocal.LoadSample("sound/t/level");
	kuSoundSample* once = soundSystemLocal.LoadSample("sound/t/once");
	EXPECT_FALSE(level->loaded) << "loads at the end of the level load";
	EXPECT_FALSE(level->keepLoaded);
	testCommon.Clear();
	soundSystem->EndLevelLoad();
	EXPECT_NE(testCommon.prints.find("----- kuSoundSystemLocal::EndLevelLoad -----\n"), std::string::npos);
	// Two, not three: keep already had its data before the level load began.
	EXPECT_NE(testCommon.prints.find("    2 sounds loaded in "), std::string::npos);
	EXPECT_TRUE(level->loaded);
	EXPECT_EQ(level->format.numChannels, 2);
	EXPECT_NE(level->alBuffer, 0u);
	EXPECT_TRUE(once->loaded);

	// Beginning a level frees the data of both level samples at once, before it is known which of
	// them the new level will use.
	soundSystem->BeginLevelLoad();
	EXPECT_TRUE(keep->loaded) << "a sample loaded outside a level load is never freed";
	EXPECT_FALSE(level->loaded);
	EXPECT_FALSE(once->loaded);
	EXPECT_EQ(level->alBuffer, 0u);
	// Freeing drops the data and the buffer but not the sample, so old pointers stay valid. This
	// call is also what marks the sample as wanted for the coming EndLevelLoad.
	EXPECT_EQ(soundSystemLocal.LoadSample("sound/t/level"), level);
	soundSystem->EndLevelLoad();
	EXPECT_TRUE(level->loaded) << "referenced again";
	EXPECT_FALSE(once->loaded) << "not referenced by this level";
	EXPECT_FALSE(soundSystemLocal.IsLevelLoadActive());

	// a manifest whose samples have no generated cache in a container preloads nothing
	kuPreloadManifest manifest;
	testCommon.Clear();
	soundSystem->Preload(manifest);
	EXPECT_EQ(testCommon.prints.find("00000 sounds preloaded in "), 0u);
}

// Four bytes, highest first: 12 becomes 00 00 00 0C.
std::string Big(uint32_t v) {
	return std::string{(char)(v >> 24), (char)(v >> 16), (char)(v >> 8), (char)v};
}

// A resource container holding the files in the order given: header, data, table.
bytes_t Container(const std::vector<std::pair<std::string, std::string>>& rows) {
	// The table opens with the number of rows.
	std::string data, table = Big((uint32_t)rows.size());
	for (const auto& r : rows) {
		const uint32_t n = (uint32_t)r.first.size();
		// The name length is written lowest byte first, unlike the other numbers in the container,
		// which go through Big.
		table += std::string{(char)n, (char)(n >> 8), (char)(n >> 16), (char)(n >> 24)} + r.first;
		// The offset counts from the start of the container: 12 bytes of header plus the data so
		// far. It must be taken before this row's data is appended. With 64-byte files the offsets
		// run 12, 76, 140 and so on.
		table += Big(12 + (uint32_t)data.size()) + Big((uint32_t)r.second.size());
		data += r.second;
	}
	// The header is three numbers of four bytes, which gives the 12 used in the offsets: a fixed
	// number, the start of the table and its size. The table follows the data, so its start is 12
	// plus the data size.
	const std::string all =
	    Big(0xD000000Du) + Big(12 + (uint32_t)data.size()) + Big((uint32_t)table.size()) + data + table;
	return bytes_t(all.begin(), all.end());
}

// Caches that every load refuses with a warning naming them, so the warnings give the load order.
class SoundLoadOrderTest : public SoundSystemTest {
protected:
	// The container order, o3, p2, p3, o1, p1, differs from the order in which the tests ask for
	// samples, so a load in request order would show.
	void SetUp() override {
		SoundSystemTest::SetUp();
		const std::string bad(64, 'x');
		Put("snd.resources", Container({{"generated/sound/t/o3.kuwav", bad},
		                                {"generated/sound/vo/p2.kuwav", bad},
		                                {"generated/sound/t/p3.kuwav", bad},
		                                {"generated/sound/t/o1.kuwav", bad},
		                                {"generated/sound/t/p1.kuwav", bad}}));
		// The container was written after the file system started, so it is found only after a
		// restart.
		fileSystem->Restart();
		// Each refused cache has a wave file to fall back on, so the sample still ends up loaded.
		// The one called none has a wave file but no cache.
		for (const char* name : {"o1", "o3", "p1", "p2", "p3", "none"}) {
			Put(std::string("sound/t/") + name + ".wav", Fixture("pcm16_mono.wav"));
		}
		// This sample has no cache either. Its 8-bit file draws a warning with its name, which
		// makes its place in the load order visible too.
		Put("sound/t/o2.wav", Fixture("pcm8.wav"));
		testCommon.Clear();
	}
	// The container is deleted before the file system restarts, so that later tests do not find
	// its caches.
	void TearDown() override {
		RemoveBase("snd.resources");
		fileSystem->Restart();
		SoundSystemTest::TearDown();
	}
	// Takes the name between "( " and " )" from each warning, in the order they came. The 2 skips
	// the opening mark: in "( ab )" the marks are at 0 and 4, so two characters are taken from
	// position 2. Every warning since the last Clear must have this form.
	static std::vector<std::string> Loaded() {
		std::vector<std::string> names;
		for (const std::string& w : testCommon.warnings) {
			const size_t open = w.find("( "), close = w.find(" )");
			names.push_back(w.substr(open + 2, close - open - 2));
		}
		return names;
	}
};

TEST_F(SoundLoadOrderTest, EndLevelLoadLoadsSamplesWithoutACacheFirstThenByContainerOffset) {
	soundSystem->BeginLevelLoad();
	for (const char* name : {"sound/t/o1", "sound/t/o2", "sound/t/o3"}) {
		soundSystemLocal.LoadSample(name);
	}
	// Asking for a sample during a level load reads nothing yet; otherwise the bad caches would
	// have warned already.
	EXPECT_TRUE(testCommon.warnings.empty());
	soundSystem->EndLevelLoad();
	// The requests came as o1, o2, o3. Now o2 leads because it has no cache, then o3 at offset 12
	// comes before o1 at offset 204.
	const std::vector<std::string> expected = {"sound/t/o2.wav", "generated/sound/t/o3.kuwav",
	                                           "generated/sound/t/o1.kuwav"};
	EXPECT_EQ(Loaded(), expected);
	EXPECT_TRUE(soundSystemLocal.LoadSample("sound/t/o1")->loaded);
}

// Of the five entries only p3 and p1 are loaded, in that order, as their caches lie at offsets 140
// and 268. The voice-over p2 is skipped although it has a cache, none has no cache, and the image
// entry with p3's name does not make it load twice.
TEST_F(SoundLoadOrderTest, PreloadTakesCachedSamplesInContainerOrderAndSkipsVoiceOver) {
	kuPreloadManifest manifest;
	manifest.AddSample("sound/t/p1.wav");
	manifest.AddSample("sound/VO/p2.wav");
	manifest.AddSample("sound/t/none.wav");
	manifest.AddImage("sound/t/p3.wav", 0, 0, 0, 0);
	manifest.AddSample("sound/t/p3.wav");
	soundSystem->BeginLevelLoad();
	soundSystem->Preload(manifest);
	const std::vector<std::string> expected = {"generated/sound/t/p3.kuwav", "generated/sound/t/p1.kuwav"};
	EXPECT_EQ(Loaded(), expected);
	EXPECT_EQ(testCommon.prints.find("00002 sounds preloaded in "), 0u) << testCommon.prints;
	kuSoundSample* p1 = soundSystemLocal.LoadSample("sound/t/p1");
	EXPECT_TRUE(p1->loaded);
	EXPECT_TRUE(p1->usedThisLevel);
	// Closes the level load, or samples in later tests would wait for an end that never comes.
	soundSystem->EndLevelLoad();
}

// The sample list also holds what earlier tests in the suite loaded, so the total is worked out
// from the samples and not written as a fixed number.
TEST_F(SoundSystemTest, ListSamplesPrintsEverySampleWithItsSize) {
	soundSystemLocal.LoadSample("_default_list");
	testCommon.Clear();
	cmdSystem->ExecuteCommandText("listSamples");
	const std::string& out = testCommon.prints;
	EXPECT_EQ(out.find("Sound samples\n-------------\n"), 0u);
	EXPECT_NE(out.find("00008kb\t_default_list\n"), std::string::npos);
	int total = 0;
	for (int i = 0; i < soundSystemLocal.NumSamples(); i++) {
		// Bytes are added up first and divided once at the end. Adding the rounded sizes of the
		// single lines would lose the remainders.
		total += soundSystemLocal.GetSample(i)->dataSize;
	}
	char last[64];
	snprintf(last, sizeof(last), "--------------------------\n%05dkb total size\n", total / 1024);
	EXPECT_EQ(out.substr(out.size() - strlen(last)), last);
}

// Contexts move between an idle stack and a lent list, and the two counts always add up to 144
// here.
TEST_F(SoundSystemTest, StreamBufferContextsComeBackToTheIdleStack) {
	kuSoundSystemLocal::bufferContext_t* a = soundSystemLocal.ObtainStreamBufferContext();
	kuSoundSystemLocal::bufferContext_t* b = soundSystemLocal.ObtainStreamBufferContext();
	ASSERT_NE(a, nullptr);
	EXPECT_NE(a, b);
	EXPECT_EQ(soundSystemLocal.NumIdleStreamContexts(), 142);
	EXPECT_EQ(soundSystemLocal.NumLentStreamContexts(), 2);
	// A context made by the test itself was never lent, so handing it in must not make the idle
	// stack grow.
	kuSoundSystemLocal::bufferContext_t stranger;
	soundSystemLocal.ReleaseStreamBufferContext(&stranger);
	EXPECT_EQ(soundSystemLocal.NumIdleStreamContexts(), 142) << "one never handed out changes nothing";
	soundSystemLocal.ReleaseStreamBufferContext(a);
	EXPECT_EQ(soundSystemLocal.ObtainStreamBufferContext(), a) << "the last one back is the first one out";
	// Both a and b are still lent at this point, and the call takes them back. The second call
	// shows that repeating it adds no contexts: the count stays at 144.
	soundSystem->InitStreamBuffers();
	soundSystem->InitStreamBuffers();
	EXPECT_EQ(soundSystemLocal.NumIdleStreamContexts(), 144);
	EXPECT_EQ(soundSystemLocal.NumLentStreamContexts(), 0);
}

// From seed 0 the first step gives seed 1013904223. Its low 23 bits are 7271263, and divided by
// 8388608 that is about 0.8668. The masked value is always below the divisor, so a draw can be 0
// but never reaches 1.
TEST_F(SoundSystemTest, DiversityDrawsFollowTheGenerator) {
	kuRandom2 r;
	r.SetSeed(0);
	const float first = r.RandomFloat();  // seed 1013904223
	EXPECT_FLOAT_EQ(first, (float)(1013904223u & 0x7FFFFF) / (float)(1 << 23));
	for (int i = 0; i < 1000; i++) {
		const float f = r.RandomFloat();
		EXPECT_GE(f, 0.0f);
		EXPECT_LT(f, 1.0f);
	}
}

}  // namespace
