// Speakers on a running map with emitters that log what plays on them: spawning silent, playing, waiting for a
// trigger, the repeat timer's intervals and the "random" correction, "activate", "On" and "Off" in single
// player and multiplayer, a new shader and new keys, the think flag, and a saved timer coming back.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "framework/Common.h"
#include "game/Event.h"
#include "game/SaveGame.h"
#include "game/tests/support/BoxGame.h"
#include "game/tests/support/GameSaves.h"
#include "game/tests/support/LoggingSounds.h"
#include "game/world/Sound.h"
#include "sound/SoundShader.h"

namespace {

using namespace kuBoxGame;

class SpeakerEnvironment : public Environment {
public:
	void SetUp() override {
		WriteFile("def/speakertest.def", "entityDef speaker { \"spawnclass\" \"kuSound\" }\n");
		Environment::SetUp();
	}
};
const testing::Environment* const environment = testing::AddGlobalTestEnvironment(new SpeakerEnvironment);

using kuLoggingSound::EmitterWorld;
using kuLoggingSound::play_t;

class SpeakerTest : public GameTest {
protected:
	EmitterWorld world;

	void SetUp() override {
		GameTest::SetUp();
		LoadBox(false);
		gameLocal.gameSoundWorld = &world;
	}
	void TearDown() override {
		roles.multiplayer = false;
		roles.server = false;
		GameTest::TearDown();
	}
	kuSound* Speaker(const std::string& pairs) {
		kuDict args;
		args.Set("classname", "speaker");
		static int made = 0;
		args.Set("name", made++ == 0 ? "speaker" : va("speaker%d", made));
		for (size_t at = 0; at < pairs.size();) {
			const size_t eq = pairs.find('=', at);
			size_t end = pairs.find(' ', eq);
			end = end == std::string::npos ? pairs.size() : end;
			args.Set(pairs.substr(at, eq - at).c_str(), pairs.substr(eq + 1, end - eq - 1).c_str());
			at = end + 1;
		}
		kuEntity* ent = nullptr;
		EXPECT_TRUE(gameLocal.SpawnEntityDef(args, &ent));
		EXPECT_TRUE(ent != nullptr && ent->IsType(kuSound::Type));
		return static_cast<kuSound*>(ent);
	}
	std::vector<std::string> Plays() {
		std::vector<std::string> out;
		for (const play_t& p : world.log) {
			out.push_back(p.what);
		}
		world.log.clear();
		return out;
	}
	std::vector<int> StartTimes() const {
		std::vector<int> out;
		for (const play_t& p : world.log) {
			if (p.what.rfind("start", 0) == 0) {
				out.push_back(p.time);
			}
		}
		return out;
	}
	void RunTo(int ms) {
		for (int i = 0; i < 100000 && gameLocal.time < ms; i++) {
			Tick();
		}
	}
	static int Pending(kuSound* s) { return kuEvent::IsPosted(s, &EV_Speaker_Timer) ? 1 : 0; }
};

TEST_F(SpeakerTest, ASpeakerPlaysFromSpawnUnlessItWaitsForATriggerAndRepeatsOnlyWithAWait) {
	const struct {
		const char* keys;
		std::vector<std::string> atSpawn;
		bool timer;
	} cases[] = {
	    {"s_shader=hum", {"start hum@0"}, false},
	    {"s_shader=hum s_waitfortrigger=1", {}, false},
	    {"s_shader=hum wait=2", {"start hum@0"}, true},
	    {"s_shader=hum wait=2 s_waitfortrigger=1", {}, false},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.keys);
		kuSound* s = Speaker(c.keys);
		EXPECT_EQ(Plays(), c.atSpawn);
		EXPECT_EQ(s->IsRepeating(), c.timer);
		EXPECT_EQ(Pending(s), c.timer ? 1 : 0);
		delete s;
		Plays();
	}
	// waiting for its trigger with a wait: the first "activate" starts it and its timer
	kuSound* s = Speaker("s_shader=hum wait=2 s_waitfortrigger=1");
	s->ProcessEvent(&EV_Activate, static_cast<kuEntity*>(nullptr));
	EXPECT_EQ(Plays(), std::vector<std::string>{"start hum@0"});
	EXPECT_TRUE(s->IsRepeating());
	EXPECT_EQ(Pending(s), 1);
}

TEST_F(SpeakerTest, TheTimerRepeatsWithinWaitPlusOrMinusRandomAndTooLargeARandomIsCorrected) {
	roles.warnings.clear();
	kuSound* s = Speaker("s_shader=hum wait=5 random=5");
	EXPECT_FLOAT_EQ(s->GetRandom(), 4.999f);
	ASSERT_EQ(roles.warnings.size(), 1u);
	EXPECT_EQ(roles.warnings[0], std::string("speaker '") + s->GetName() + "' at (0 0 0) has random >= wait");
	RunTo(gameLocal.time + 200000);
	const std::vector<int> starts = StartTimes();
	ASSERT_GT(starts.size(), 20u);
	int shortest = 1 << 30, longest = 0;
	for (size_t i = 1; i < starts.size(); i++) {
		const int gap = starts[i] - starts[i - 1];
		shortest = std::min(shortest, gap);
		longest = std::max(longest, gap);
		EXPECT_GE(gap, 0);
		EXPECT_LE(gap, 9999 + 17) << i;
	}
	EXPECT_LT(shortest, 3000) << "spread over the whole range";
	EXPECT_GT(longest, 7000);

	// a plain wait repeats at it
	Plays();
	kuSound* even = Speaker("s_shader=tick wait=1.5");
	Plays();
	const int from = gameLocal.time;
	RunTo(from + 6100);
	std::vector<int> ticks;
	for (const play_t& p : world.log) {
		if (p.what == "start tick@0") {
			ticks.push_back(p.time - from);
		}
	}
	ASSERT_EQ(ticks.size(), 4u);
	for (size_t i = 0; i < ticks.size(); i++) {
		EXPECT_NEAR(ticks[i], 1500 * static_cast<int>(i + 1), 17) << i;
	}
	delete even;
	delete s;
}

TEST_F(SpeakerTest, ActivationTogglesTheSoundOrWithAWaitTheTimerAndOnAndOffSwitchBoth) {
	// no wait, single player: the emitter's state decides
	kuSound* s = Speaker("s_shader=hum");
	Plays();
	s->ProcessEvent(&EV_Activate, static_cast<kuEntity*>(nullptr));
	s->ProcessEvent(&EV_Activate, static_cast<kuEntity*>(nullptr));
	EXPECT_EQ(Plays(), (std::vector<std::string>{"stop@0", "start hum@0"}));
	// "On" and "Off"
	s->ProcessEvent(&EV_Speaker_Off);
	s->ProcessEvent(&EV_Speaker_On);
	EXPECT_EQ(Plays(), (std::vector<std::string>{"stop@0", "start hum@0"}));
	EXPECT_EQ(Pending(s), 0) << "no wait, no timer";
	delete s;

	// with a wait: the first activation after a stop starts sound and timer; the next cancels the timer and
	// lets the sound play on
	s = Speaker("s_shader=hum wait=3");
	s->ProcessEvent(&EV_Activate, static_cast<kuEntity*>(nullptr));
	EXPECT_FALSE(s->IsRepeating());
	EXPECT_EQ(Pending(s), 0);
	Plays();
	s->ProcessEvent(&EV_Activate, static_cast<kuEntity*>(nullptr));
	EXPECT_EQ(Plays(), std::vector<std::string>{"start hum@0"});
	EXPECT_EQ(Pending(s), 1);
	s->ProcessEvent(&EV_Activate, static_cast<kuEntity*>(nullptr));
	EXPECT_TRUE(Plays().empty()) << "the sound is not stopped";
	EXPECT_EQ(Pending(s), 0);

	// "On" twice keeps one timer (one chain, not two doubling the repeats); "Off" ends it and the sound
	const int before = kuEvent::NumQueued();
	s->ProcessEvent(&EV_Speaker_On);
	s->ProcessEvent(&EV_Speaker_On);
	EXPECT_EQ(kuEvent::NumQueued(), before + 1);
	world.log.clear();
	const int from = gameLocal.time;
	RunTo(from + 9100);
	EXPECT_EQ(StartTimes().size(), 3u) << "every 3 s";
	s->ProcessEvent(&EV_Speaker_Off);
	EXPECT_EQ(Pending(s), 0);
	EXPECT_FALSE(s->IsRepeating());
	EXPECT_EQ(world.log.back().what, "stop@0");
	delete s;
}

TEST_F(SpeakerTest, InMultiplayerActivationGoesByTheSoundsEndTimeNotTheEmitter) {
	kuSound* s = Speaker("s_shader=hum");
	EXPECT_EQ(s->GetSoundEndTime(), 0) << "the entity base started it, not the speaker";
	roles.multiplayer = true;
	roles.server = true;
	// the end time is still 0: the next activation starts it, though the emitter plays
	s->ProcessEvent(&EV_Activate, static_cast<kuEntity*>(nullptr));
	Plays();
	EXPECT_EQ(s->GetSoundEndTime(), gameLocal.time + 500);
	// before the 500 ms are out it stops; after them it starts again, the emitter still playing or not
	Tick(10);
	s->ProcessEvent(&EV_Activate, static_cast<kuEntity*>(nullptr));
	EXPECT_EQ(Plays(), std::vector<std::string>{"stop@0"});
	s->ProcessEvent(&EV_Activate, static_cast<kuEntity*>(nullptr));
	Plays();
	RunTo(gameLocal.time + 600);
	world.emitters.back()->playing = true;
	s->ProcessEvent(&EV_Activate, static_cast<kuEntity*>(nullptr));
	EXPECT_EQ(Plays(), std::vector<std::string>{"start hum@0"});
	delete s;
}

TEST_F(SpeakerTest, ANewShaderOrNewKeysTakeOverWithoutRestartingWhatAlreadyPlays) {
	kuSound* s = Speaker("s_shader=hum");
	Plays();
	const int frees = world.frees;
	// the shader it plays, while it plays: nothing happens
	s->SetSound("hum");
	EXPECT_TRUE(Plays().empty());
	EXPECT_EQ(world.frees, frees);
	// another: the emitter goes at once and the new one starts
	s->SetSound("buzz");
	EXPECT_EQ(world.frees, frees + 1);
	EXPECT_EQ(Plays(), std::vector<std::string>{"start buzz@0"});
	EXPECT_STREQ(s->refSound.shader->GetName(), "buzz");

	// new keys with a wait: the timer starts afresh
	kuDict keys = s->spawnArgs;
	keys.Set("wait", "2");
	keys.Set("random", "3");
	roles.warnings.clear();
	s->UpdateChangeableSpawnArgs(&keys);
	EXPECT_FLOAT_EQ(s->GetRandom(), 1.999f);
	EXPECT_EQ(roles.warnings.size(), 1u);
	EXPECT_TRUE(s->IsRepeating());
	EXPECT_EQ(Pending(s), 1);
	// and without: it plays on (or starts when silent), no timer
	keys.Set("wait", "0");
	s->DoSound(false);
	Plays();
	s->UpdateChangeableSpawnArgs(&keys);
	EXPECT_FALSE(s->IsRepeating());
	EXPECT_EQ(Plays(), std::vector<std::string>{"start hum@0"}) << "the keys' own shader, as they say";
	delete s;
}

TEST_F(SpeakerTest, OnlyAMovingOrTurningSpeakerThinks) {
	const struct {
		const char* keys;
		bool thinks;
	} cases[] = {{"s_shader=hum", false}, {"move=0_0_4", true}, {"rotate=0_90_0", true}};
	for (const auto& c : cases) {
		std::string keys = c.keys;
		for (char& ch : keys) {
			ch = ch == '_' ? ' ' : ch;
		}
		kuDict args;
		args.Set("classname", "speaker");
		const size_t eq = keys.find('=');
		args.Set(keys.substr(0, eq).c_str(), keys.substr(eq + 1).c_str());
		kuEntity* ent = nullptr;
		ASSERT_TRUE(gameLocal.SpawnEntityDef(args, &ent));
		EXPECT_EQ((ent->thinkFlags & TF_THINK) != 0, c.thinks) << c.keys;
		delete ent;
	}
}

TEST_F(SpeakerTest, ASavedRepeatingSpeakerComesBackWithItsTimer) {
	kuSound* s = Speaker("s_shader=hum wait=2");
	const int id = s->entityNumber;
	Tick(10);
	const kuGameSaves::save_t save = kuGameSaves::Save();
	ASSERT_TRUE(kuGameSaves::RestoreInto(save, "maps/box.map", &room));
	gameLocal.gameSoundWorld = &world;
	ASSERT_TRUE(gameLocal.entities[id] != nullptr && gameLocal.entities[id]->IsType(kuSound::Type));
	kuSound* back = static_cast<kuSound*>(gameLocal.entities[id]);
	EXPECT_TRUE(back->IsRepeating());
	EXPECT_FLOAT_EQ(back->GetWait(), 2.0f);
	EXPECT_EQ(Pending(back), 1) << "the timer travelled with the event queue";
	world.log.clear();
	RunTo(gameLocal.time + 2100);
	EXPECT_EQ(StartTimes().size(), 1u);
}

}  // namespace
