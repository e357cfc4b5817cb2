// The sound front end without sound output: channel choice and priorities,
// attenuation by distance, the level's music choice, and origins that leave
// the map while their sounds play.

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "classic/Globals.h"
#include "classic/i_system.h"
#include "classic/p_mobj.h"
#include "classic/s_sound.h"
#include "classic/tests/support/ClassicHarness.h"
#include "classic/tests/support/WadWriter.h"
#include "classic/w_wad.h"
#include "framework/console/CVarSystem.h"
#include "tests/support/TestCommon.h"

namespace {

// Starts and stops sounds through the S_ functions and reads the outcome from g->channels, which
// Playing() turns into a list of effect ids in channel order. The fixture supplies a lump for each
// effect without a link, uses four channels and puts the listener at the map's origin. Channels
// keep pointers to their origins, so a test stops the sounds of a short-lived body, or calls
// S_DetachOrigin, before the body goes away. The volume cvars outlive a test, and the destructor
// sets them to 8.
const fixed16_t U = FRACUNIT;

// An effect lump: the 8-byte header, then unsigned 8-bit samples.
std::vector<uint8_t> Effect(int samples) {
	// The sample count is stored low byte first in two bytes, so an effect can have at most 65535
	// samples. Bytes 0x11 and 0x2B are the rate, 0x2B11 = 11025.
	std::vector<uint8_t> lump = {3, 0, 0x11, 0x2B, uint8_t(samples), uint8_t(samples >> 8), 0, 0};
	for (int i = 0; i < samples; i++) {
		lump.push_back(uint8_t(i % 50 < 25 ? 200 : 56));
	}
	return lump;
}

class SoundFrontTest : public testing::Test {
protected:
	SoundFrontTest() {
		kuWadWriter wad = kuWadWriter::StartupData();
		// Row 0 is left out because effect ids start at 1. A row with a link gets no lump of its
		// own here.
		for (int i = 1; i <= SFX_LAST; i++) {
			if (!S_sfx[i].link) {
				std::string name = std::string("DS") + S_sfx[i].name;
				for (char& ch : name) {
					ch = char(toupper(ch));
				}
				wad.AddLump(name, Effect(100));
			}
		}
		harness.WriteBaseFile("S.WAD", wad.Bytes());
		const char* names[] = {"S.WAD", nullptr};
		W_InitMultipleFiles(names);
		cvarSystem->SetCVarInteger("s_volume_sound", 15);
		g->numChannels = 4;
		S_Init(15, 8);
		memset(&listener, 0, sizeof(listener));
		g->players[0].mo = &listener;
	}
	~SoundFrontTest() override {
		cvarSystem->SetCVarInteger("s_volume_sound", 8);
		cvarSystem->SetCVarInteger("s_volume_midi", 8);
	}
	std::vector<int> Playing() const {
		std::vector<int> ids;
		for (int i = 0; i < g->numChannels; i++) {
			// The distance from the start of S_sfx is the effect's id. A free channel gives 0,
			// which no valid effect uses.
			ids.push_back(g->channels[i].sfxinfo ? int(g->channels[i].sfxinfo - S_sfx) : 0);
		}
		return ids;
	}
	static mobj_t At(int x, int y) {
		mobj_t m = {};
		m.x = x * U;
		m.y = y * U;
		return m;
	}

	kuClassicHarness harness;
	kuTestInstance instance;
	mobj_t listener;
};

TEST_F(SoundFrontTest, ChannelsFollowOriginsAndPriorities) {
	mobj_t a = At(0, 0), b = At(10, 0);
	S_StartSound(&a, sfx_sawidl);
	S_StartSound(&a, sfx_sawful);
	EXPECT_EQ(Playing(), (std::vector<int>{sfx_sawful, 0, 0, 0})) << "a second hum from one body replaces the first";
	S_StartSound(&b, sfx_pistol);
	S_StartSound(&b, sfx_pistol);
	EXPECT_EQ(Playing(), (std::vector<int>{sfx_sawful, sfx_pistol, sfx_pistol, 0}))
	    << "shots take channels of their own";
	S_StartSound(nullptr, sfx_telept);
	EXPECT_EQ(Playing(), (std::vector<int>{sfx_sawful, sfx_pistol, sfx_pistol, sfx_telept}));
	mobj_t c = At(0, 10);
	// A null origin is matched like any other: this stops the teleport sound, which was started
	// without a body, and frees channel 3 for the next hum.
	S_StopSound(nullptr);
	S_StartSound(&c, sfx_sawidl);
	EXPECT_EQ(Playing(), (std::vector<int>{sfx_sawful, sfx_pistol, sfx_pistol, sfx_sawidl}))
	    << "another body's hum leaves this one's alone";
	S_StopSound(&c);
	S_StartSound(nullptr, sfx_telept);

	// all busy: the first channel whose sound matters no more than the new one's gives way
	g->channels[0].sfxinfo = &S_sfx[75];  // an active sound, priority 120
	// A larger priority number means a less important sound. The channels are tried from 0
	// upwards, and the first one whose number is at least the new sound's is taken over, here
	// because 120 >= 98.
	S_StartSound(&b, 36);                 // a sight sound, priority 98
	EXPECT_EQ(Playing(), (std::vector<int>{36, sfx_pistol, sfx_pistol, sfx_telept}));
	S_StartSound(&b, sfx_pistol);  // priority 64: the sight sound gives way
	EXPECT_EQ(Playing(), (std::vector<int>{sfx_pistol, sfx_pistol, sfx_pistol, sfx_telept}));
	EXPECT_EQ(g->channels[0].origin, &b);
	S_StartSound(&b, 57);  // priority 32: the first pistol gives way
	EXPECT_EQ(Playing(), (std::vector<int>{57, sfx_pistol, sfx_pistol, sfx_telept}));
	// The channels are written directly, so that channels 0 to 2 hold priority 32 and a new sound
	// of priority 64 finds none to replace.
	g->channels[1].sfxinfo = g->channels[2].sfxinfo = &S_sfx[58];  // priority 32 too
	testing::internal::CaptureStdout();
	S_StartSound(&b, sfx_sawup);  // priority 64: nothing gives way to it
	fflush(stdout);
	const std::string out = testing::internal::GetCapturedStdout();
	EXPECT_EQ(Playing(), (std::vector<int>{57, 58, 58, sfx_telept}));
	EXPECT_NE(out.find("No sound channels available for sfxid 10."), std::string::npos) << out;
	EXPECT_EQ(S_sfx[sfx_telept].usefulness, 1);
	S_StopSound(nullptr);
	EXPECT_EQ(Playing(), (std::vector<int>{57, 58, 58, 0}));
	EXPECT_EQ(S_sfx[sfx_telept].usefulness, 0);
}

TEST_F(SoundFrontTest, AttenuationByDistance) {
	struct {
		int x, y;
		int volume;
	} cases[] = {{0, 0, 15},   {160, 0, 15}, {100, 100, 15}, {161, 0, 14},  {680, 0, 7},       {1199, 0, 0},
	             {1200, 0, 0}, {1201, 0, 0}, {0, -680, 7},   {800, 800, 0}, {-30000, 30000, 0}};
	// The expected volumes fit a straight fall from 15 at distance 160 to 0 at distance 1200, cut
	// to a whole number. At 680 that is 15 * (1200 - 680) / 1040 = 7.5, so 7; at 161 it is 14.98,
	// so 14.
	for (const auto& c : cases) {
		mobj_t source = At(c.x, c.y);
		int volume = -1, separation = -1;
		const bool audible = S_AdjustSoundParams(&listener, &source, &volume, &separation);
		EXPECT_EQ(volume, c.volume) << c.x << "," << c.y;
		EXPECT_EQ(audible, c.volume > 0);
		EXPECT_EQ(separation, 128);
		S_StartSound(&source, sfx_pistol);
		EXPECT_EQ(Playing()[0] != 0, c.volume > 0) << "an inaudible sound takes no channel: " << c.x;
		S_StopSound(&source);
	}
	int volume = 5, separation = 0;
	EXPECT_FALSE(S_AdjustSoundParams(nullptr, &listener, &volume, &separation));
	cvarSystem->SetCVarInteger("s_volume_sound", 0);
	S_StartSound(nullptr, sfx_pistol);
	EXPECT_EQ(Playing()[0], 0) << "an effects volume of 0 silences everything";
}

TEST_F(SoundFrontTest, BadNumbersAreFatal) {
	// A call that returns without throwing reaches ADD_FAILURE, so a missing error fails the test
	// just as a wrong text does.
	for (int id : {0, -1, 109, 1000}) {
		try {
			S_StartSound(nullptr, id);
			ADD_FAILURE() << id;
		} catch (const kuClassicError& e) {
			EXPECT_EQ(std::string(e.GetError()), "Bad sfx #: " + std::to_string(id));
		}
	}
	for (int music : {0, 68}) {
		try {
			S_ChangeMusic(music, 1);
			ADD_FAILURE() << music;
		} catch (const kuClassicError& e) {
			EXPECT_EQ(std::string(e.GetError()), "Bad music number " + std::to_string(music));
		}
	}
}

TEST_F(SoundFrontTest, ASoundTheDataFilesLackStaysSilentWithOneWarning) {
	kuWadWriter wad = kuWadWriter::StartupData();
	wad.AddLump("DSPISTOL", Effect(100));  // no other sound
	harness.WriteBaseFile("P.WAD", wad.Bytes());
	// The fixture has already loaded a WAD with the full set of effects. It is shut down first so
	// that the teleport sound cannot be found there.
	W_Shutdown();
	const char* names[] = {"P.WAD", nullptr};
	W_InitMultipleFiles(names);
	S_Init(15, 8);
	testCommon.warnings.clear();
	mobj_t source = At(10, 0);
	for (int i = 0; i < 3; i++) {
		S_StartSound(&source, sfx_telept);
	}
	EXPECT_EQ(Playing(), std::vector<int>(4, 0)) << "no channel for a sound without samples";
	ASSERT_EQ(testCommon.warnings.size(), 1u);
	EXPECT_EQ(testCommon.warnings[0], "VORK Classic: sound dstelept is missing; it stays silent");
	S_StartSound(&source, sfx_pistol);
	EXPECT_EQ(Playing()[0], sfx_pistol) << "the sounds that are there still play";
}

TEST_F(SoundFrontTest, EachLevelPicksItsMusic) {
	struct {
		int mode, episode, map, music;
	} cases[] = {{GM_RETAIL, 1, 1, 1}, {GM_RETAIL, 3, 9, 27},     {GM_RETAIL, 4, 1, 22},
	             {GM_RETAIL, 4, 9, 9}, {GM_COMMERCIAL, 1, 1, 33}, {GM_COMMERCIAL, 1, 32, 64}};
	// Episodes 1 to 3 count nine songs each, so episode 3 map 9 gives (3 - 1) * 9 + 9 = 27.
	// Episode 4 does not follow that rule: its map 1 gives 22. Commercial maps start at 33, so map
	// 32 gives 64.
	for (const auto& c : cases) {
		g->gameMode = c.mode;
		g->gameEpisode = c.episode;
		g->gameMap = c.map;
		S_Start();
		EXPECT_EQ(g->musicPlaying, &g->music[c.music]) << c.episode << " " << c.map;
	}
	S_ChangeMusic(29, 1);
	EXPECT_EQ(g->musicPlaying, &g->music[29]);
	S_StopMusic();
	EXPECT_EQ(g->musicPlaying, nullptr);
}

TEST_F(SoundFrontTest, ARemovedOriginLeavesItsChannelsItsLastPlace) {
	mobj_t* body = new mobj_t(At(300, -40));
	body->z = 8 * U;
	S_StartSound(body, sfx_pistol);
	S_StartSound(body, sfx_telept);
	// Must come before the delete: the channels copy the body's position and then point at their
	// own lastPlace, so later updates never read the freed body.
	S_DetachOrigin(body);
	delete body;  // later reads of it would be caught
	for (int i = 0; i < 2; i++) {
		const channel_t& c = g->channels[i];
		ASSERT_EQ(c.origin, &c.lastPlace);
		EXPECT_EQ(c.lastPlace.x, 300 * U);
		EXPECT_EQ(c.lastPlace.y, -40 * U);
		EXPECT_EQ(c.lastPlace.z, 8 * U);
	}
	S_UpdateSounds(&listener);
	EXPECT_EQ(Playing(), (std::vector<int>{0, 0, 0, 0})) << "without output nothing plays on";
}

}  // namespace
