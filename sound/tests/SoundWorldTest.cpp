// Sound worlds on OpenAL's null output: the voice pool, the panner, fades and the cushion, the
// rules by which emitters start sounds, the distance law, the ranking of channels, sound through
// portals and shut doors, and worlds carried through save records and demos.

#include <AL/al.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "framework/console/CmdSystem.h"
#include "framework/console/Console.h"
#include "framework/decls/tests/DeclTestFixture.h"
#include "framework/files/DemoFile.h"
#include "framework/files/File.h"
#include "renderer/RenderTools.h"
#include "renderer/world/tests/TestWorlds.h"
#include "sound/SoundSystemLocal.h"
#include "sound/SoundWorldLocal.h"
#include "sound/tests/SoundTestSupport.h"
#include "sys/Sys.h"
#include "tests/support/TestCommon.h"
#include "tests/support/WaitUntil.h"

namespace {

using soundtest::bytes_t;

// Gives every test a fresh, paused world with the listener at the origin, while the device is
// opened once for the whole suite. Because the clock stands still, begin and end times can be
// compared to the millisecond.
class SoundWorldTest : public DeclTest {
protected:
	// The driver has to be chosen before Init opens the device. With the null driver the mixer
	// runs without any sound hardware.
	static void SetUpTestSuite() {
		setenv("ALSOFT_DRIVERS", "null", 1);
		soundSystem->Init();
	}
	static void TearDownTestSuite() { soundSystem->Shutdown(); }

	void SetUp() override {
		DeclTest::SetUp();
		// Compression and the unpause fade are switched off so that neither can alter the samples
		// or levels the tests compare.
		cvarSystem->SetCVarBool("s_useCompression", false);
		cvarSystem->SetCVarInteger("s_unpauseFadeInTime", 0);
		// 1000 ms, 100 ms and 2000 ms of mono tone at 22050 Hz
		PutWave("sound/t/one.wav", 22050);
		PutWave("sound/t/short.wav", 2205);
		PutWave("sound/t/long.wav", 44100);
		PutWave("sound/t/b.wav", 22050);
		PutWave("sound/t/c.wav", 22050);
		// The distances are in metres, while positions are in units of 0.0254 m, hence Metres. In
		// "intro" the 100 ms wave is the lead-in and the 2000 ms wave is the loop that follows it.
		Put("sound/t.sndshd",
		    "sound near { mindistance 1 maxdistance 10 sound/t/one.wav }\n"
		    "sound loop { mindistance 1 maxdistance 10 looping sound/t/long.wav }\n"
		    "sound once { playonce sound/t/one.wav }\n"
		    "sound three { no_dups sound/t/one.wav sound/t/b.wav sound/t/c.wav }\n"
		    "sound mine { private sound/t/one.wav }\n"
		    "sound notmine { antiPrivate sound/t/one.wav }\n"
		    "sound intro { leadin looping sound/t/short.wav sound/t/long.wav }\n");
		Start();
		// Without a render world there are no portals, so the straight distance counts until a
		// test links one.
		world = static_cast<kuSoundWorldLocal*>(soundSystem->AllocSoundWorld(nullptr));
		soundSystem->SetPlayingSoundWorld(world);
		world->Pause();  // the clock moves only by Skip
		kuMat3 axis;
		axis.Identity();
		// The listener has number 1, so an emitter made with key 1 is the listener's own and one
		// with the default key 0 is not.
		world->PlaceListener(kuVec3(0, 0, 0), axis, 1);
		testCommon.Clear();
	}
	// Runs even when a test stops at a failed ASSERT. The cvars belong to the process rather than
	// to the world, so they are put back here or the next test would start with changed limits and
	// levels.
	void TearDown() override {
		soundSystem->FreeSoundWorld(world);
		soundSystemLocal.Render();  // zombie voices return to the pool
		cvarSystem->SetCVarInteger("s_maxEmitterChannels", 48);
		cvarSystem->SetCVarInteger("s_cushionFadeChannels", 2);
		cvarSystem->SetCVarInteger("s_unpauseFadeInTime", 250);
		cvarSystem->SetCVarFloat("s_volume_dB", 0);
		cvarSystem->SetCVarBool("s_useCompression", true);
		DeclTest::TearDown();
	}
	// Writes a 16-bit mono sine of 0.1 radians a frame, about 351 Hz. The cast through int16_t
	// keeps the sign of the negative half: -8000 becomes 0xFFFFE0C0, of which the two low bytes
	// are stored.
	void PutWave(const std::string& rel, int frames) {
		std::vector<uint8_t> data;
		for (int i = 0; i < frames; i++) {
			soundtest::PutLE(data, (uint32_t)(int16_t)(8000.0 * sin(i * 0.1)), 2);
		}
		const bytes_t wave = soundtest::Riff(
		    {soundtest::Chunk("fmt ", soundtest::PcmFormat(1, 1, 22050, 16)), soundtest::Chunk("data", data)});
		Put(rel, std::string(wave.begin(), wave.end()));
	}
	const kuSoundShader* Shader(const char* name) { return declManager->FindSound(name); }
	kuSoundEmitterLocal* Emitter(const kuVec3& at, int listenerKey = 0) {
		kuSoundEmitterLocal* e = static_cast<kuSoundEmitterLocal*>(world->AllocSoundEmitter());
		e->UpdateEmitter(at, listenerKey, nullptr);
		return e;
	}
	// metres along x
	static kuVec3 Metres(float m) { return kuVec3(m * 39.37008f, 0, 0); }

	// Allocated in SetUp and given back in TearDown, so a test must not free it.
	kuSoundWorldLocal* world = nullptr;
};

TEST_F(SoundWorldTest, TheDeviceHandsOut96VoicesAndTakesThemBackOnceQuiet) {
	kuSoundHardware_OpenAL& hw = soundSystemLocal.Hardware();
	ASSERT_EQ(hw.NumVoices(), 96);
	const kuSoundSample* tone = Shader("near")->entries[0];
	std::vector<kuSoundVoice_OpenAL*> voices;
	// A voice is taken by allocating it, started or not, so asking until null comes back empties
	// the pool.
	for (kuSoundVoice_OpenAL* v; (v = hw.AllocateVoice(tone, nullptr)) != nullptr;) {
		voices.push_back(v);
	}
	EXPECT_EQ(voices.size(), 96u);
	EXPECT_EQ(hw.AllocateVoice(nullptr, nullptr), nullptr);
	kuSoundVoice_OpenAL* v = voices[5];
	v->Start(0, 0);
	EXPECT_TRUE(v->IsPlaying());
	// The voice remembers the gain it was asked for, while the source gets it clamped to 1.
	v->SetGain(2.0f);
	ALfloat gain = 0;
	alGetSourcef(v->SourceName(), AL_GAIN, &gain);
	EXPECT_EQ(v->voiceGain, 2.0f);
	EXPECT_EQ(gain, 1.0f) << "OpenAL never gets more than unity";
	// The engine has x ahead, y left and z up; OpenAL has x right, y up and z backwards. A point
	// (x, y, z) therefore becomes (-y, z, -x), and (1, 2, 3) arrives as (-2, 3, -1).
	v->SetPosition(kuVec3(1, 2, 3));
	ALfloat p[3] = {};
	alGetSourcefv(v->SourceName(), AL_POSITION, p);
	EXPECT_EQ(kuVec3(p[0], p[1], p[2]), kuVec3(-2, 3, -1));
	// a one-shot started past its end does not play
	kuSoundVoice_OpenAL* late = voices[6];
	// The offset is in milliseconds, and 5000 lies well beyond the 1000 ms of the sample.
	late->Start(5000, 0);
	EXPECT_FALSE(late->IsPlaying());
	hw.FreeVoice(v);
	EXPECT_EQ(hw.AllocateVoice(tone, nullptr), nullptr) << "a freed voice waits for the next update";
	hw.Update();
	EXPECT_EQ(hw.AllocateVoice(tone, nullptr), v);
	// The voice freed above has been allocated again by now, so every one of the 96 is held once
	// and freed once.
	for (kuSoundVoice_OpenAL* each : voices) {
		hw.FreeVoice(each);
	}
	hw.Update();
	EXPECT_EQ(hw.NumFreeVoices(), 96);
	// the listener gain: 2^(dB/6), never above 1
	struct {
		float dB;
		float gain;
	} gains[] = {{0, 1}, {-6, 0.5f}, {-12, 0.25f}, {12, 1}};
	for (const auto& g : gains) {
		// The cvar reaches the listener in Update, so it is set first. At 12 dB the formula would
		// give 4, which is cut to 1.
		cvarSystem->SetCVarFloat("s_volume_dB", g.dB);
		hw.Update();
		ALfloat listener = 0;
		alGetListenerf(AL_GAIN, &listener);
		EXPECT_NEAR(listener, g.gain, 1e-5) << g.dB;
	}
}

// The speaker map and the levels are static and set by InitSurround, so that call has to come
// before any voice is panned. A mask with its six low bits set maps six outputs one to one.
TEST_F(SoundWorldTest, ThePannerMapsSpeakersAndSendsVoiceToTheCentre) {
	kuSoundVoice_Base::InitSurround(6, 0x3F);
	EXPECT_EQ(std::vector<int>(kuSoundVoice_Base::dstMap, kuSoundVoice_Base::dstMap + 6),
	          (std::vector<int>{0, 1, 2, 3, 4, 5}));
	EXPECT_EQ(kuSoundVoice_Base::dstCenter, 2);
	EXPECT_EQ(kuSoundVoice_Base::dstLFE, 3);
	EXPECT_FLOAT_EQ(kuSoundVoice_Base::omniLevel, 0.25f);
	kuSoundVoice_Base voice;
	voice.relativePosition = kuVec3(100, 0, 0);  // ahead, beyond the spread radius
	voice.centreShare = 0.75f;
	float out[6] = {};
	// With a gain of 0.5 the centre gets 0.75 * 0.5 = 0.375, exactly its share, so the position
	// adds nothing there. The bass output gets 0.5 * 0.5 = 0.25.
	voice.CalculateSurround(1, out, 0.5f);
	EXPECT_FLOAT_EQ(out[2], 0.75f * 0.5f);
	EXPECT_FLOAT_EQ(out[3], 0.5f * 0.5f) << "the bass share";
	EXPECT_NEAR(out[0], out[1], 1e-6) << "straight ahead is balanced";
}

TEST_F(SoundWorldTest, FadesRampInDecibelsAndTheCushionSilencesTheQuiet) {
	kuSoundFade fade;
	fade.SetVolume(-10);
	// The ramp goes to -30 dB over 1000 ms and starts at time 2000. The old level holds until then
	// and the new one after 3000; at 2500, half way, the level is -10 - 20 / 2 = -20.
	fade.Fade(-30, 1000, 2000);
	struct {
		int time;
		float dB;
	} ramp[] = {{1000, -10}, {2000, -10}, {2500, -20}, {3000, -30}, {9000, -30}};
	for (const auto& r : ramp) {
		EXPECT_FLOAT_EQ(fade.GetVolume(r.time), r.dB) << r.time;
	}
	// At or below the cushion a level drops to the -60 dB floor, and from 10 dB above it the level
	// is unchanged. Between the two it is stretched in a line: with a cushion of -30, the level
	// -25 is half way from -60 to -20, so it maps to -40.
	struct {
		float dB, cushion, mapped;
	} cushions[] = {{-30, -30, -60}, {-20, -30, -20}, {-25, -30, -40}, {-35, -30, -60}};
	for (const auto& c : cushions) {
		EXPECT_FLOAT_EQ(MapVolumeFromFadeDB(c.dB, c.cushion), c.mapped) << c.dB;
	}
}

// StartSound returns the length of the picked sample in milliseconds, or 0 when a rule refuses the
// start. The steps share one emitter and build on each other, so the clock skips between them
// matter.
TEST_F(SoundWorldTest, StartSoundFollowsItsRules) {
	kuSoundEmitterLocal* e = Emitter(kuVec3(0, 0, 0));
	const int now = world->GetSoundTime();
	// a looping sound starts at a random point of its sample
	// lengths in ms are frames * 10 / (rate / 100): 44100 frames at 22050 Hz give 2004
	EXPECT_EQ(e->StartSound(Shader("loop"), 1), 2004);
	const kuSoundChannel* loop = e->channelSlots[0];
	// A finish time of 0 marks a channel without an end. The random start point is expressed by a
	// begin time in the past, less than one sample length before now.
	EXPECT_EQ(loop->finishTime, 0);
	EXPECT_LE(loop->beginTime, now);
	EXPECT_GT(loop->beginTime, now - 2004);
	world->Skip(10);
	// Channel 1 still holds the loop. Starting on a channel number other than 0 takes over that
	// channel, so the list stays at one entry.
	EXPECT_EQ(e->StartSound(Shader("near"), 1), 1002) << "replaces channel 1";
	ASSERT_EQ(e->channelSlots.Num(), 1);
	EXPECT_EQ(e->channelSlots[0]->playingShader, Shader("near"));
	// The channel lives 100 ms longer than its 1002 ms sample.
	EXPECT_EQ(e->channelSlots[0]->finishTime, world->GetSoundTime() + 1102);
	// The refusal holds although the channel number differs from the one the shader is playing on.
	EXPECT_EQ(e->StartSound(Shader("near"), 2), 0) << "same shader in the same millisecond";
	// play once: not again until the first has ended
	EXPECT_EQ(e->StartSound(Shader("once"), 0), 1002);
	world->Skip(10);
	EXPECT_EQ(e->StartSound(Shader("once"), 0), 0);
	world->Skip(1200);
	EXPECT_EQ(e->StartSound(Shader("once"), 0), 1002);
	// no dups: successive picks never repeat
	const kuSoundSample* last = nullptr;
	for (float d : {0.0f, 0.9f, 0.5f, 0.0f, 0.99f}) {
		// The clock has to move before each pick, or the same shader in the same millisecond would
		// be refused with 0.
		world->Skip(1);
		ASSERT_GT(e->StartSound(Shader("three"), 0, d), 0);
		// The channel just started is the last in the list, whatever earlier steps have left in
		// front of it.
		const kuSoundSample* picked = e->channelSlots[e->channelSlots.Num() - 1]->firstSample;
		EXPECT_NE(picked, last) << d;
		last = picked;
		// After the last round this also leaves the emitter empty, which the count of sixteen
		// below relies on.
		e->Reset();
	}
	// sixteen channels per emitter; an ended one makes room
	for (int i = 0; i < 16; i++) {
		world->Skip(1);
		// The first of the sixteen is a one-shot and the other fifteen loop without end, so there
		// is exactly one channel that time can free.
		ASSERT_GT(e->StartSound(Shader(i == 0 ? "near" : "loop"), 0), 0) << i;
	}
	world->Skip(1);
	EXPECT_EQ(e->StartSound(Shader("loop"), 0), 0);
	// 2000 ms takes the clock past the end of the one-shot, 1102 ms after its start.
	world->Skip(2000);
	EXPECT_EQ(e->StartSound(Shader("loop"), 0), 2004) << "the ended one-shot is reclaimed";
	// a fade gives the total level asked for
	e->Reset();
	e->StartSound(Shader("near"), 4);
	// The level asked for includes the volume of the shader, so -10 is the result and not a change
	// on top of it. The emitter sits on the listener, so distance takes nothing away.
	e->FadeSound(4, -10, 0);
	world->Update();
	EXPECT_FLOAT_EQ(e->channelSlots[0]->levelDB, -10.0f);
}

// Between the minimum and maximum distance the level is 8.65617 * ln(f * f), where f falls from 1
// to 0. At 5.5 m of 1 to 10, f is 4.5 / 9 = 0.5, which gives about -12 dB. A private sound is
// heard from the listener's own emitter, an antiPrivate one from the others.
TEST_F(SoundWorldTest, DistanceAndPrivacyDecideTheLevel) {
	struct {
		const char* shader;
		float metres;
		int listenerKey;
		float dB;
	} cases[] = {
	    {"near", 0.5f, 0, 0.0f},    {"near", 1.0f, 0, 0.0f},   {"near", 5.5f, 0, 8.65617f * logf(0.25f)},
	    {"near", 10.0f, 0, -60.0f}, {"near", 50.0f, 1, 0.0f},  // the listener's own emitter is not attenuated
	    {"mine", 0.0f, 1, 0.0f},    {"mine", 0.0f, 2, -60.0f}, {"notmine", 0.0f, 1, -60.0f},
	    {"notmine", 0.0f, 2, 0.0f},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(std::string(c.shader) + " " + std::to_string(c.metres));
		kuSoundEmitterLocal* e = Emitter(Metres(c.metres), c.listenerKey);
		world->Skip(1);
		ASSERT_GT(e->StartSound(Shader(c.shader), 0), 0);
		world->Skip(1);
		world->Update();
		const float volume = Shader(c.shader)->parms.volume;
		// The shader's volume shifts audible levels but not the floor: a silent channel stays at
		// exactly -60.
		const float expected = c.dB <= -60.0f ? -60.0f : c.dB + volume;
		EXPECT_NEAR(e->channelSlots[0]->levelDB, expected, 1e-3);
		// A silent channel keeps running without a voice, so it takes none from the pool.
		EXPECT_EQ(e->channelSlots[0]->boundVoice != nullptr, expected > -60.0f);
		e->Free(true);
	}
}

// The engine unpauses the playing world every frame: only a world that was paused fades back in, so one
// that keeps running keeps its level.
TEST_F(SoundWorldTest, OnlyAPausedWorldFadesInWhenUnpaused) {
	// SetUp turned the fade off, so this test switches it on before unpausing.
	cvarSystem->SetCVarInteger("s_unpauseFadeInTime", 250);
	// The fade counts from the time at which the clock stood still: silent at that moment, half
	// way in decibels after 125 ms and at full level after 250.
	const int frozen = world->GetSoundTime();
	world->UnPause();
	EXPECT_FLOAT_EQ(world->resumeFade.GetVolume(frozen), -60.0f);
	EXPECT_NEAR(world->resumeFade.GetVolume(frozen + 125), -30.0f, 1.0f);
	EXPECT_FLOAT_EQ(world->resumeFade.GetVolume(frozen + 250), 0.0f);

	// back to full level at once, then a running world unpaused frame after frame
	world->Pause();
	// With a fade time of 0 this UnPause leaves the world running at full level. The cvar then
	// goes back to 250, so a later UnPause that wrongly began a new fade would show as a drop in
	// level.
	cvarSystem->SetCVarInteger("s_unpauseFadeInTime", 0);
	world->UnPause();
	cvarSystem->SetCVarInteger("s_unpauseFadeInTime", 250);
	// Key 1 makes this the listener's own emitter, so the expected level is the shader's volume
	// alone.
	kuSoundEmitterLocal* e = Emitter(kuVec3(0, 0, 0), 1);
	ASSERT_GT(e->StartSound(Shader("loop"), 0), 0);
	for (int frame = 0; frame < 3; frame++) {
		world->UnPause();
		world->Update();
		EXPECT_FLOAT_EQ(e->channelSlots[0]->levelDB, Shader("loop")->parms.volume) << frame;
	}
	world->Pause();
}

// Sixty loops 0.1 m apart reach from 1.0 to 6.9 m, so all are audible and an emitter's index is
// also its rank in loudness.
TEST_F(SoundWorldTest, OnlyTheLoudestChannelsGetVoicesWithinTheLimits) {
	std::vector<kuSoundEmitterLocal*> emitters;
	for (int i = 0; i < 60; i++) {
		emitters.push_back(Emitter(Metres(1.0f + i * 0.1f)));
		// The same shader starts sixty times in one millisecond here. That is allowed, because the
		// rule against doubles looks at one emitter.
		emitters.back()->StartSound(Shader("loop"), 0);
	}
	// A negative limit counts as zero, and 48 and 1000 both end at 47 voices although the device
	// has 96.
	struct {
		int maxChannels;
		int voiced;
	} limits[] = {{48, 47}, {10, 10}, {-5, 0}, {1000, 47}};
	for (const auto& l : limits) {
		cvarSystem->SetCVarInteger("s_maxEmitterChannels", l.maxChannels);
		cvarSystem->SetCVarInteger("s_cushionFadeChannels", 1000);  // clamped as well
		world->Update();
		int voiced = 0;
		int lastVoiced = -1;
		for (int i = 0; i < 60; i++) {
			if (emitters[i]->channelSlots[0]->boundVoice != nullptr) {
				voiced++;
				lastVoiced = i;
			}
		}
		EXPECT_EQ(voiced, l.voiced) << l.maxChannels;
		// If the last voiced index is one less than the count, there is no gap: ten voices belong
		// to emitters 0 to 9.
		EXPECT_EQ(lastVoiced, l.voiced - 1) << "the nearest are the loudest";
		// Voices dropped by this limit return to the pool here, so they are free for the next,
		// possibly higher, limit.
		soundSystemLocal.Hardware().Update();
	}
}

// The path is traced from the emitter back to the listener, bending at each portal on the way. Its
// length decides the distance and its last bend the direction the sound seems to come from.
TEST_F(SoundWorldTest, SoundTakesThePortalPathAndAShutDoorAddsDistance) {
	kuRenderWorldLocal rooms;
	BuildRoomRow(rooms, 3);  // rooms of 100 units along x, portals at x = 100 and 200
	// The world borrows the rooms. They are linked before the listener is placed, so that its area
	// is looked up in them.
	world->linkedRenderWorld = &rooms;
	kuMat3 axis;
	axis.Identity();
	world->PlaceListener(kuVec3(50, 0, 0), axis, 1);
	ASSERT_EQ(world->listenerArea, 0);
	kuSoundEmitterLocal* e = Emitter(kuVec3(250, 60, 0));
	e->StartSound(Shader("loop"), 0);
	world->Update();
	// the path bends at the portal x = 200, clamped onto its edge at y = 40, then crosses x = 100
	const kuVec3 first(200, 40, 0);
	// The straight line from (200, 40) to the listener at (50, 0) falls 40 units in 150, so after
	// 100 units it is at y = 13.33. The three legs measure about 209.1 units, or 5.31 m.
	const kuVec3 last(100, 40 - 100.0f * 40 / 150, 0);
	const float viaPortals =
	    ((kuVec3(250, 60, 0) - first).Length() + (first - last).Length() + (last - kuVec3(50, 0, 0)).Length()) *
	    0.0254f;
	EXPECT_NEAR(e->pathDistance, viaPortals, 0.01f);
	EXPECT_GT(e->pathDistance, e->straightDistance);
	EXPECT_NEAR((e->apparentOrigin - last).Length(), 0.0f, 0.01f) << "heard from the last portal";
	// A portal that blocks the view still lets sound through, but adds 150 units, or 3.81 m, to
	// the path.
	rooms.SetPortalState(1, PORTAL_BLOCKS_VIEW);
	world->Update();
	EXPECT_NEAR(e->pathDistance, viaPortals + 150 * 0.0254f, 0.05f);
	// The rooms go out of scope before TearDown frees the world, so the link is cut first.
	world->linkedRenderWorld = nullptr;
	rooms.FreeWorld();
}

// Keeps the last overlay text; the rest of the console does nothing.
class OverlayConsole : public kuConsole {
public:
	void Init() override {}
	void Shutdown() override {}
	bool ProcessEvent(const sysEvent_t*, bool) override { return false; }
	bool Active() override { return false; }
	void ClearNotifyLines() override {}
	void Open() override {}
	void Close() override {}
	void Draw(bool) override {}
	void Print(const char*) override {}
	// Each call replaces the text, so after several updates the last one remains. The handles are
	// kept as addresses for comparing and are never read through.
	void PrintOverlay(kuOverlayHandle& handle, justify_t justify, const char* text, ...) override {
		va_list args;
		va_start(args, text);
		char buffer[4096];
		vsnprintf(buffer, sizeof(buffer), text, args);
		va_end(args);
		overlay = buffer;
		justified = justify;
		handles.push_back(&handle);
	}
	kuDebugGraph* CreateGraph(int) override { return nullptr; }
	void DestroyGraph(kuDebugGraph*) override {}

	std::string overlay;
	// Starts with a value the test does not expect, so finding JUSTIFY_LEFT proves that an overlay
	// was printed.
	justify_t justified = JUSTIFY_RIGHT;
	std::vector<const kuOverlayHandle*> handles;
};

TEST_F(SoundWorldTest, TheVoiceOverlayAndTheEmitterDrawingShowWhatPlays) {
	kuRenderWorldLocal rooms;
	BuildRoomRow(rooms, 2);
	world->linkedRenderWorld = &rooms;
	kuMat3 axis;
	axis.Identity();
	world->PlaceListener(kuVec3(50, 0, 0), axis, 1);
	kuSoundEmitterLocal* near = Emitter(kuVec3(60, 0, 0));
	near->StartSound(Shader("intro"), 2);
	kuSoundEmitterLocal* far = Emitter(kuVec3(150, 10, 0));  // behind the portal at x = 100
	far->StartSound(Shader("near"), 0);

	OverlayConsole overlay;
	// The engine prints through the global pointer. It is put back before the first ASSERT below,
	// since an early return would leave it pointing at a dead object on the stack.
	kuConsole* const saved = console;
	console = &overlay;
	cvarSystem->SetCVarBool("s_showVoices", true);
	cvarSystem->SetCVarInteger("s_drawSounds", 1);
	// Debug lines gather in global arrays, so leftovers would upset the counts below.
	RB_ClearDebugLines(0);
	// Two updates show that the overlay handle is used again; they also double every line and box
	// counted below.
	world->Update();
	world->Update();
	cvarSystem->SetCVarBool("s_showVoices", false);
	cvarSystem->SetCVarInteger("s_drawSounds", 0);
	console = saved;

	// two lines a channel: the level and emitter, then the lead-in and its different looping sample
	EXPECT_EQ(overlay.justified, JUSTIFY_LEFT);
	EXPECT_NE(overlay.overlay.find("currentCushionDB:"), std::string::npos) << overlay.overlay;
	EXPECT_NE(
	    overlay.overlay.find(va("freeVoices: %i zombieVoices: %i buffers:", soundSystemLocal.Hardware().NumFreeVoices(),
	                            soundSystemLocal.Hardware().NumZombieVoices())),
	    std::string::npos)
	    << overlay.overlay;
	EXPECT_NE(overlay.overlay.find(va(" db [%3i: 2] 22khz*1 sound/t/short | 22khz*1 sound/t/long\n", near->Index())),
	          std::string::npos)
	    << overlay.overlay;
	EXPECT_NE(overlay.overlay.find(va(" db [%3i: 0] 22khz*1 sound/t/one\n", far->Index())), std::string::npos)
	    << overlay.overlay;
	ASSERT_EQ(overlay.handles.size(), 2u);
	EXPECT_EQ(overlay.handles[0], overlay.handles[1]) << "one handle for the whole run";

	// per heard emitter and update: a box of 12 lines, and a red line to where the far one seems to be
	int red = 0;
	int boxes = 0;
	for (int i = 0; i < rb_numDebugLines; i++) {
		const debugLine_t& line = rb_debugLines[i];
		if (line.rgb == kuVec4(1, 0, 0, 1)) {
			red++;
			// The near emitter shares the listener's room and is heard from where it stands, so
			// the red lines belong to the far one.
			EXPECT_EQ(line.start, far->emitterOrigin);
			EXPECT_EQ(line.end, far->apparentOrigin);
		} else {
			boxes++;
			// The boxes are drawn without a depth test, so walls do not hide them.
			EXPECT_EQ(line.rgb.z, 1.0f);
			EXPECT_FALSE(line.depthTest);
		}
	}
	EXPECT_EQ(red, 2);
	EXPECT_EQ(boxes, 2 * 2 * 12);
	bool indexShown = false;
	bool channelShown = false;
	for (int i = 0; i < rb_numDebugText; i++) {
		const debugText_t& text = rb_debugText[i];
		if (text.text == va("%i", far->Index()) && text.origin == far->emitterOrigin - kuVec3(0, 0, 8)) {
			indexShown = true;
		}
		// The label gives the path in whole metres and then the shader's distances. The far
		// emitter is about 100.5 units away, or 2.55 m, which the cast cuts to 2.
		if (text.text == va("near (%i 1/10)", (int)far->pathDistance) && text.origin == far->emitterOrigin) {
			channelShown = true;
			EXPECT_EQ(text.scale, 0.1f);
		}
	}
	EXPECT_TRUE(indexShown);
	EXPECT_TRUE(channelShown);
	RB_ClearDebugLines(0);
	world->linkedRenderWorld = nullptr;
	rooms.FreeWorld();
}

// Times in the record belong to the clock of the saved world, and the reader shifts them to its
// own. With a save at 30, a sound begun at 20 is 10 ms old, and on a clock at 500 it must begin at
// 490.
TEST_F(SoundWorldTest, ASavedWorldPlaysTheSameInAFreshOneAndDamageIsRefused) {
	kuSoundEmitterLocal* a = Emitter(kuVec3(10, 0, 0));
	a->StartSound(Shader("loop"), 3);
	a->StartSound(Shader("near"), 4);
	Emitter(kuVec3(20, 0, 0));
	world->FadeSoundClasses(2, -12, 1);
	kuFile_Memory save("save");
	world->WriteToSaveGame(&save);
	const int savedTime = world->GetSoundTime();

	kuSoundWorldLocal* other = static_cast<kuSoundWorldLocal*>(soundSystem->AllocSoundWorld(nullptr));
	other->Pause();
	other->Skip(-(other->GetSoundTime()) + 500);  // a clock at 500
	kuFile_Memory in("save", (const char*)save.GetDataPtr(), save.Length());
	ASSERT_TRUE(other->ReadFromSaveGame(&in));
	const int delta = 500 - savedTime;
	// Number 0 is the direct emitter that every world has, so the two made above are 1 and 2.
	ASSERT_EQ(other->NumEmitters(), 3);
	const kuSoundEmitterLocal* b = other->GetEmitter(1);
	ASSERT_EQ(b->channelSlots.Num(), 2);
	for (int i = 0; i < 2; i++) {
		const kuSoundChannel* was = a->channelSlots[i];
		const kuSoundChannel* now = b->channelSlots[i];
		EXPECT_EQ(now->playingShader, was->playingShader);
		EXPECT_EQ(now->firstSample, was->firstSample);
		EXPECT_EQ(now->loopSample, was->loopSample);
		EXPECT_EQ(now->beginTime, was->beginTime + delta);
		EXPECT_EQ(now->channelNumber, was->channelNumber);
	}
	// The finish time is compared for the one-shot alone, because the 0 of the loop means no end
	// and is not a time to shift.
	EXPECT_EQ(b->channelSlots[1]->finishTime, a->channelSlots[1]->finishTime + delta);
	EXPECT_EQ(other->classFades[2].rampEndTime, world->classFades[2].rampEndTime + delta);
	EXPECT_EQ(other->GetEmitter(2)->emitterOrigin, kuVec3(20, 0, 0));

	// every cut of the record and absurd counts are refused, leaving only the direct emitter
	const std::string bytes((const char*)save.GetDataPtr(), save.Length());
	std::vector<std::string> damaged;
	// The cuts fall inside the first number, inside the head of the record and one byte before its
	// end.
	for (size_t cut : {(size_t)3, (size_t)100, bytes.size() - 1}) {
		damaged.push_back(bytes.substr(0, cut));
	}
	std::string hugeChannels = bytes;
	// time, five fades, slow motion, suit, axis, origin, number, area, shake; then the first emitter
	const size_t emitterCountAt = 4 + 16 * 5 + 4 + 1 + 36 + 12 + 4 + 4 + 4;
	const size_t channelCountAt = emitterCountAt + 4 + 1 + 12 + 4 + 24;
	ASSERT_EQ(bytes[channelCountAt], 2);
	// One more than the sixteen channels an emitter can have.
	hugeChannels[channelCountAt] = 17;
	damaged.push_back(hugeChannels);
	std::string negativeEmitters = bytes;
	// Numbers are stored with the low byte first, so this sets the sign bit of the count.
	negativeEmitters[emitterCountAt + 3] = (char)0x80;
	damaged.push_back(negativeEmitters);
	for (const std::string& d : damaged) {
		kuFile_Memory bad("bad", d.data(), (int)d.size());
		EXPECT_FALSE(other->ReadFromSaveGame(&bad)) << d.size();
		// The same world is used throughout, so the three emitters of the good read must be gone
		// after the first refusal.
		EXPECT_EQ(other->NumEmitters(), 1);
	}
	soundSystem->FreeSoundWorld(other);
}

TEST_F(SoundWorldTest, ADemoReplaysIntoAnotherWorldWithEmittersMadeWhileRecording) {
	kuSoundEmitterLocal* early = Emitter(kuVec3(10, 0, 0));
	kuDemoFile demo;
	ASSERT_TRUE(demo.OpenForWriting("sound_test.demo"));
	// Writes the present state first, which carries the early emitter. What happens from here on
	// is recorded as commands.
	world->StartWritingDemo(&demo);
	kuMat3 axis;
	axis.Identity();
	world->PlaceListener(kuVec3(5, 0, 0), axis, 7);
	early->StartSound(Shader("loop"), 2);
	kuSoundEmitterLocal* late = Emitter(kuVec3(30, 0, 0));  // made after the state record
	late->StartSound(Shader("near"), 1, 0, 0, false);
	late->FadeSound(1, -20, 1);
	early->StopSound(2);
	world->StopWritingDemo();
	demo.Close();

	kuSoundWorldLocal* replay = static_cast<kuSoundWorldLocal*>(soundSystem->AllocSoundWorld(nullptr));
	ASSERT_TRUE(demo.OpenForReading("sound_test.demo"));
	// ReadInt returns the number of bytes read, so the loop ends when fewer than four are left.
	for (int token; demo.ReadInt(token) == 4;) {
		ASSERT_EQ(token, 2);
		replay->ProcessDemoCommand(&demo);
	}
	demo.Close();
	EXPECT_FALSE(replay->IsPaused()) << "the state record unpauses";
	EXPECT_EQ(replay->listenerOrigin, kuVec3(5, 0, 0));
	EXPECT_EQ(replay->listenerNumber, 7);
	ASSERT_EQ(replay->NumEmitters(), 3);
	const kuSoundEmitterLocal* r1 = replay->GetEmitter(1);
	const kuSoundEmitterLocal* r2 = replay->GetEmitter(2);
	EXPECT_EQ(r2->emitterOrigin, kuVec3(30, 0, 0));
	ASSERT_EQ(r1->channelSlots.Num(), 1);
	// A stopped channel stays in the list with an end time long past. It cannot be 0, since that
	// stands for a loop without end.
	EXPECT_EQ(r1->channelSlots[0]->finishTime, 1) << "stopped";
	ASSERT_EQ(r2->channelSlots.Num(), 1);
	EXPECT_EQ(r2->channelSlots[0]->playingShader, Shader("near"));
	EXPECT_TRUE(r2->channelSlots[0]->slowAllowed) << "replays always allow slow motion";
	// The fade is stored relative to the shader's volume, which is added again when the level is
	// worked out.
	EXPECT_FLOAT_EQ(r2->channelSlots[0]->channelFade.rampEndDB, -20.0f - Shader("near")->parms.volume);
	soundSystem->FreeSoundWorld(replay);
}

TEST_F(SoundWorldTest, ALeadInIsFollowedByItsLoopingSample) {
	kuSoundEmitterLocal* e = Emitter(kuVec3(0, 0, 0), 1);
	ASSERT_GT(e->StartSound(Shader("intro"), 0), 0);
	const kuSoundChannel* c = e->channelSlots[0];
	EXPECT_EQ(c->loopSample, Shader("intro")->entries[1]);
	// StartSound does not need a voice; Update ranks the channels and binds one.
	world->Update();
	ASSERT_NE(c->boundVoice, nullptr);
	const ALuint source = c->boundVoice->SourceName();
	// the null output mixes in real time: wait out the 100 ms lead-in, which a loaded machine's mixer may take
	// seconds to play
	ASSERT_TRUE(WaitUntil([&] {
		// A processed buffer means the lead-in has been played to its end, which is when Update
		// can take it off the queue.
		ALint processed = 0;
		alGetSourcei(source, AL_BUFFERS_PROCESSED, &processed);
		return processed > 0;
	})) << "the lead-in never played out";
	world->Update();
	ALint state = 0;
	ALint looping = 0;
	alGetSourcei(source, AL_SOURCE_STATE, &state);
	// AL_LOOPING repeats the whole queue of a source. It may be set only when the lead-in has left
	// the queue, or the lead-in would be heard again on every round.
	alGetSourcei(source, AL_LOOPING, &looping);
	EXPECT_EQ(state, AL_PLAYING);
	EXPECT_EQ(looping, AL_TRUE);
	ALint queued = 0;
	alGetSourcei(source, AL_BUFFERS_QUEUED, &queued);
	EXPECT_EQ(queued, 1) << "only the looping sample is left";
}

// With 97 loops there are more than the 96 voices of the device, so a voice kept by a channel
// across the restart could be handed to a second one.
TEST_F(SoundWorldTest, SRestartUnderMoreLoopsThanVoicesLeavesNoVoiceShared) {
	std::vector<kuSoundEmitterLocal*> emitters;
	for (int i = 0; i < 97; i++) {
		emitters.push_back(Emitter(Metres(1.0f + i * 0.1f)));
		emitters.back()->StartSound(Shader("loop"), 0);
	}
	world->Update();
	// Reads the channels at the moment of the call, so it can be used before and after the
	// restart.
	auto bound = [&] {
		std::vector<kuSoundVoice_OpenAL*> voices;
		for (kuSoundEmitterLocal* e : emitters) {
			if (e->channelSlots[0]->boundVoice != nullptr) {
				voices.push_back(e->channelSlots[0]->boundVoice);
			}
		}
		return voices;
	};
	ASSERT_EQ(bound().size(), 47u);
	cmdSystem->ExecuteCommandText("s_restart");
	world->Update();
	const std::vector<kuSoundVoice_OpenAL*> playing = bound();
	EXPECT_EQ(playing.size(), 47u) << "the loops take voices again";
	for (kuSoundVoice_OpenAL* v : playing) {
		EXPECT_TRUE(v->IsPlaying());
	}
	// every voice the device still hands out is one that no channel holds
	kuSoundHardware_OpenAL& hw = soundSystemLocal.Hardware();
	const kuSoundSample* tone = Shader("near")->entries[0];
	std::vector<kuSoundVoice_OpenAL*> spare;
	// Draining the pool yields the 96 - 47 = 49 voices no channel holds. The sum below also shows
	// that none was lost.
	for (kuSoundVoice_OpenAL* v; (v = hw.AllocateVoice(tone, nullptr)) != nullptr;) {
		EXPECT_EQ(std::count(playing.begin(), playing.end(), v), 0) << "a voice two owners drive";
		spare.push_back(v);
	}
	EXPECT_EQ(spare.size() + playing.size(), 96u);
	// The device outlives this test, so the drained voices are given back for the next one.
	for (kuSoundVoice_OpenAL* v : spare) {
		hw.FreeVoice(v);
	}
}

}  // namespace

namespace {

TEST_F(SoundWorldTest, ReadingSavesAndReplayingDemosSurviveEveryFailedAllocation) {
	kuSoundEmitterLocal* a = Emitter(kuVec3(10, 0, 0));
	a->StartSound(Shader("loop"), 3);
	a->StartSound(Shader("near"), 4);
	kuFile_Memory save("save");
	world->WriteToSaveGame(&save);
	kuDemoFile demo;
	ASSERT_TRUE(demo.OpenForWriting("sound_sweep.demo"));
	world->StartWritingDemo(&demo);
	kuSoundEmitterLocal* late = Emitter(kuVec3(30, 0, 0));
	late->StartSound(Shader("near"), 1);
	world->StopWritingDemo();
	demo.Close();
	// The body may run many times and fail part of the way through, so it builds its world and
	// file anew on each run and reports success by its result. More than one run shows that the
	// sweep really went beyond a first attempt.
	const int saveRuns = kuTestSweepAllocationFailures([&] {
		kuSoundWorldLocal fresh(nullptr);
		kuFile_Memory in("save", (const char*)save.GetDataPtr(), save.Length());
		return fresh.ReadFromSaveGame(&in) && fresh.NumEmitters() == 2 && fresh.GetEmitter(1)->channelSlots.Num() == 2;
	});
	EXPECT_GT(saveRuns, 1);
	const int demoRuns = kuTestSweepAllocationFailures([&] {
		kuSoundWorldLocal fresh(nullptr);
		kuDemoFile in;
		if (!in.OpenForReading("sound_sweep.demo")) {
			return false;
		}
		// A foreign token ends the loop instead of failing an ASSERT, because an incomplete replay
		// is an expected outcome here and is judged by the result below.
		for (int token; in.ReadInt(token) == 4 && token == 2;) {
			fresh.ProcessDemoCommand(&in);
		}
		return fresh.NumEmitters() == 3 && fresh.GetEmitter(2)->channelSlots.Num() == 1;
	});
	EXPECT_GT(demoRuns, 1);
}

}  // namespace
