// Beams, liquids, shaking props and earthquakes on a running map whose sound world logs each start and reports a
// shake amplitude: what links and shows a beam and what its snapshot carries, how a prop swings, when a quake
// quakes, pushes and goes, and what a save brings back.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "game/physics/tests/PythonTool.h"
#include "game/physics/tests/SaveReaderTool.h"
#include "game/tests/support/BoxGame.h"
#include "game/tests/support/GameSaves.h"
#include "game/tests/support/LoggingSounds.h"
#include "game/world/Misc.h"
#include "kulib/BitMsg.h"

// The tests raise these two events by hand: Spawn() sends EV_FindTargets, and the test of beams
// without a valid target sends EV_PostSpawn.
extern const kuEventDef EV_PostSpawn;
extern const kuEventDef EV_FindTargets;

// Logs every impulse it is given, as "<time> <z>".
class kuPushProbe : public kuEntity {
public:
	CLASS_PROTOTYPE(kuPushProbe);
	// One log is shared by all probes, and entries carry no name, so a test tells the probes apart
	// by counting entries. Being static it outlives a test, which is why SetUp() clears it.
	static std::vector<std::string>& Log() {
		static std::vector<std::string> log;
		return log;
	}
	void Spawn() {}
	// Records the impulse and passes nothing to the base class, so the push itself does not move
	// the probe. The whole vector follows the time: an upward 375 at 1016 ms is logged as "1016 0
	// 0 375".
	void ApplyImpulse(kuEntity*, int, const kuVec3&, const kuVec3& impulse) override {
		Log().push_back(std::to_string(gameLocal.time) + " " + kuStr(impulse.ToString(1)).c_str());
	}
};
CLASS_DECLARATION(kuEntity, kuPushProbe)
END_CLASS

namespace {

using namespace kuBoxGame;

// The definitions are written before the base SetUp() runs. Keep that order: each classname
// spawned below is tied to its C++ class by one of these entityDefs.
class EffectsEnvironment : public Environment {
public:
	void SetUp() override {
		WriteFile("def/effectstest.def",
		          "entityDef func_beam { \"spawnclass\" \"kuBeam\" }\n"
		          "entityDef func_liquid { \"spawnclass\" \"kuLiquid\" }\n"
		          "entityDef func_shaking { \"spawnclass\" \"kuShaking\" }\n"
		          "entityDef func_earthquake { \"spawnclass\" \"kuEarthQuake\" }\n"
		          "entityDef push_probe { \"spawnclass\" \"kuPushProbe\" }\n");
		Environment::SetUp();
	}
};
// Initialising this pointer is what registers the environment, early enough for GoogleTest to run
// its SetUp() before the first test. GoogleTest owns the object and deletes it, so nothing here
// may.
const testing::Environment* const environment = testing::AddGlobalTestEnvironment(new EffectsEnvironment);

// A logging sound world that shakes by a set amplitude.
class ShakingSounds : public kuLoggingSound::EmitterWorld {
public:
	// Returned whether or not a sound is playing. A quake's push is this value times 1500, so 0.25
	// gives an impulse of 375 and the default of 0 reports no shake.
	float amplitude = 0.0f;
	float CurrentShakeAmplitude() override { return amplitude; }
};

// An activation by nobody. The null has the type of an entity pointer because an event argument
// takes its kind from its C++ type, which a bare nullptr would leave open.
kuEntity* const NONE = nullptr;
using keys_t = std::vector<std::pair<const char*, const char*>>;

// The game is handed plain pointers to world and sounds. Both belong to the fixture, so they last
// from SetUp() through TearDown().
class MiscEffectsTest : public GameTest {
protected:
	kuRoomWorld world;
	ShakingSounds sounds;
	std::string map;

	void SetUp() override {
		GameTest::SetUp();
		world.AddRoom(kuVec3(-4096, -4096, -4096), kuVec3(4096, 4096, 4096));
		map = Map("effects", Ent("\"classname\" \"worldspawn\"") +
		                         Ent("\"classname\" \"info_player_start\" \"name\" \"start\" \"origin\" \"0 0 0\""));
		gameLocal.InitFromNewMap(map.c_str(), &world, nullptr, -2, 0);
		// InitFromNewMap() was given a null sound world, so the logging one is put in place after
		// it.
		gameLocal.gameSoundWorld = &sounds;
		kuPushProbe::Log().clear();
	}
	// Spawns the local player, runs one tick and then throws away the sounds and messages logged
	// so far, so that a test's first Quakes() holds what the test itself caused.
	void WithPlayer() {
		gameLocal.SpawnPlayer(0);
		Player()->noclip = true;
		Tick();
		Quakes();
		roles.Clear();
	}
	// Spawned as the map's load would: its targets found before its post-spawn event.
	template <class T>
	T* Spawn(const char* classname, const keys_t& keys) {
		kuDict args;
		args.Set("classname", classname);
		args.Set("origin", "0 0 40");
		// The caller's keys go in after the defaults and replace them: {"origin", "100 20 40"}
		// wins over "0 0 40".
		for (const auto& k : keys) {
			args.Set(k.first, k.second);
		}
		kuEntity* ent = nullptr;
		// EXPECT is used because ASSERT needs a function that returns void. A failed spawn is
		// reported here and null goes back to the caller.
		EXPECT_TRUE(gameLocal.SpawnEntityDef(args, &ent));
		EXPECT_TRUE(ent != nullptr && ent->IsType(T::Type));
		if (ent != nullptr) {
			// Targets are looked up at this moment, so an entity must be spawned before the one
			// that names it: the tests create beam "b" before beam "a". The linking itself waits
			// for the post-spawn event, which the next Tick() runs.
			ent->ProcessEvent(&EV_FindTargets);
		}
		return static_cast<T*>(ent);
	}
	// Game times of the quake sounds started since the last call.
	std::vector<int> Quakes() {
		// Keeps the starts of the sound "quake" and then empties the whole log, other sounds
		// included. A second call without a tick or an activation in between returns nothing.
		std::vector<int> out;
		for (const kuLoggingSound::play_t& p : sounds.log) {
			if (p.what == "start quake@0") {
				out.push_back(p.time);
			}
		}
		sounds.log.clear();
		return out;
	}
	// Stops on the first tick at or after the given time, so it can overshoot by less than one
	// tick. It runs no tick if that time has already come.
	void TickUntil(int time) {
		while (gameLocal.time < time) {
			Tick();
		}
	}
	// A beam hands its end point to the renderer in material parameters 8 to 10; number 11, next
	// to them, holds the width. The const_cast is there to call GetRenderEntity() on a const beam.
	static kuVec3 End(const kuBeam* b) {
		const float* p = &const_cast<kuBeam*>(b)->GetRenderEntity()->materialParms[8];
		return kuVec3(p[0], p[1], p[2]);
	}
	static bool Exists(const char* name) { return gameLocal.FindEntity(name) != nullptr; }
};

// ---- beams

TEST_F(MiscEffectsTest, TwoLinkedBeamsFollowEachOtherAndTheFirstHidesOnceItsTargetGoes) {
	WithPlayer();
	kuBeam* b = Spawn<kuBeam>("func_beam", {{"name", "b"}, {"origin", "100 20 40"}});
	kuBeam* a = Spawn<kuBeam>("func_beam", {{"name", "a"}, {"target", "b"}, {"origin", "0 0 40"}, {"width", "3"}});
	EXPECT_TRUE(a->IsHidden()) << "hidden until linked";
	EXPECT_EQ(a->GetRenderEntity()->materialParms[11], 3.0f);
	Tick();
	ASSERT_EQ(a->GetTarget(), b);
	EXPECT_EQ(b->GetMaster(), a);
	EXPECT_FALSE(a->IsHidden());
	EXPECT_TRUE(b->IsHidden()) << "the far end has no target of its own";
	EXPECT_EQ(End(a), kuVec3(100, 20, 40));

	// the far end moves: its think hands its master the new end point
	b->SetOrigin(kuVec3(150, -30, 60));
	Tick();
	EXPECT_EQ(End(a), kuVec3(150, -30, 60));
	// the near end moves: its end stays on the far one
	a->SetOrigin(kuVec3(10, 10, 10));
	Tick();
	EXPECT_EQ(End(a), kuVec3(150, -30, 60));
	EXPECT_FALSE(a->IsHidden());

	// The target goes while the other beam still refers to it. GetTarget() has to read as null
	// from then on instead of giving back the deleted beam.
	delete b;
	// Moving the beam by two units gives the next tick something to update in it. The test claims
	// nothing about a beam left at rest.
	a->SetOrigin(kuVec3(12, 10, 10));
	Tick();
	EXPECT_TRUE(a->IsHidden()) << "its target went";
	EXPECT_EQ(a->GetTarget(), nullptr);
}

TEST_F(MiscEffectsTest, ABeamStartedOffShowsOnTheFirstActivationAndEachNextOneToggles) {
	kuBeam* b = Spawn<kuBeam>("func_beam", {{"name", "b"}, {"origin", "0 64 40"}});
	kuBeam* a = Spawn<kuBeam>("func_beam", {{"name", "a"}, {"target", "b"}, {"start_off", "1"}});
	Tick();
	// Linking and showing are separate steps: the target is known after the first tick, yet with
	// start_off the beam stays hidden and its end point is not yet written.
	ASSERT_EQ(a->GetTarget(), b);
	EXPECT_TRUE(a->IsHidden());
	EXPECT_EQ(End(a), kuVec3(0, 0, 0)) << "nothing drawn yet";
	// The list holds the hidden state expected after each activation: shown, hidden, shown. An odd
	// number of steps leaves the beam visible for the end point check below.
	for (const bool hidden : {false, true, false}) {
		a->ProcessEvent(&EV_Activate, NONE);
		EXPECT_EQ(a->IsHidden(), hidden);
	}
	EXPECT_EQ(End(a), kuVec3(0, 64, 40)) << "shown, it reaches its target";
}

TEST_F(MiscEffectsTest, ABeamWithoutTargetsStaysHiddenAndOneWhoseTargetsHoldNoBeamIsAGameErrorNamingIt) {
	kuBeam* alone = Spawn<kuBeam>("func_beam", {{"name", "alone"}});
	// "start" is the map's player start: the target exists, but it is no beam.
	kuBeam* wrong = Spawn<kuBeam>("func_beam", {{"name", "wrong"}, {"target", "start"}});
	// The event is sent directly and no tick is run in this test, so the error of the second beam
	// comes out of the call inside the try block.
	alone->ProcessEvent(&EV_PostSpawn);
	EXPECT_TRUE(alone->IsHidden());
	EXPECT_EQ(alone->GetTarget(), nullptr);
	try {
		wrong->ProcessEvent(&EV_PostSpawn);
		ADD_FAILURE() << "no error";
	} catch (const kuException& e) {
		EXPECT_STREQ(e.GetError(), "Could not find valid beam target for 'wrong'");
	}
	EXPECT_TRUE(wrong->IsHidden());
}

// The bytes as the independent reader (tools/gamenet.py) decodes them.
std::string Decode(const char* kind, const std::vector<byte>& bytes) {
	// Two hex digits for each byte make one command line argument: the bytes 1 and 255 become
	// "01ff". The kind tells the script which sort of snapshot to decode.
	std::string hex;
	for (byte b : bytes) {
		hex += va("%02x", b);
	}
	return kuPythonTool::Shell(std::string("/usr/bin/python3 tools/gamenet.py ") + kind + " " + hex);
}

TEST_F(MiscEffectsTest, TheIndependentReaderDecodesABeamsSnapshotAndACopyReadFromItDrawsTheSameEnd) {
	Spawn<kuBeam>("func_beam", {{"name", "b"}, {"origin", "-1.5 250 4"}});
	kuBeam* a = Spawn<kuBeam>("func_beam", {{"name", "a"}, {"target", "b"}, {"origin", "8 16 32"}});
	Tick();
	a->SetColor(kuVec4(1, 0, 0, 1));
	byte buffer[256];
	kuBitMsg out;
	out.InitWrite(buffer, sizeof(buffer));
	a->WriteToSnapshot(out);
	// Copies just the bytes written, not the whole 256 byte buffer. The message read below points
	// into this vector, so it has to outlive that read.
	const std::vector<byte> bytes(buffer, buffer + out.GetSize());
	const std::string decoded = Decode("beam", bytes);
	// Each field is searched for by itself, so the reader may print others around them. The far
	// end's -1.5 shows that sign and fraction survive the trip.
	for (const char* field : {"\"origin\": [8.0, 16.0, 32.0]", "\"color\": [1.0, 0.0, 0.0, 1.0]", "\"kind\": \"none\"",
	                          "\"end\": [-1.5, 250.0, 4.0]", "\"overflowed\": false"}) {
		EXPECT_NE(decoded.find(field), std::string::npos) << field << " in " << decoded;
	}

	// This beam has no target, so the end point it shows afterwards can come from nowhere but the
	// message.
	kuBeam* copy = Spawn<kuBeam>("func_beam", {{"name", "copy"}, {"origin", "0 0 0"}});
	kuBitMsg in;
	in.InitRead(bytes.data(), static_cast<int>(bytes.size()));
	in.SetHasChanged(true);
	// The flags are cleared first so that TF_VISUALS, if set afterwards, must have been set by the
	// read.
	copy->thinkFlags = 0;
	copy->ReadFromSnapshot(in);
	EXPECT_EQ(End(copy), kuVec3(-1.5f, 250, 4));
	EXPECT_NE(copy->thinkFlags & TF_VISUALS, 0) << "a changed message refreshes the visuals";
	// A message is sent in whole bytes, so up to 7 padding bits may remain. A content of 77 bits,
	// for example, fills 10 bytes and leaves 3 over; 8 or more would mean an unread field.
	EXPECT_LT(in.GetRemainingReadBits(), 8) << "read to its end";
}

// ---- liquids and shaking props

TEST_F(MiscEffectsTest, ALiquidSpawnsTakesTouchesAndKeepsNothing) {
	kuLiquid* pool = Spawn<kuLiquid>("func_liquid", {{"name", "pool"}});
	// The pool is its own toucher and the trace is null. Both arguments need their exact pointer
	// type to match the event's; the check is that the liquid is still there a tick later.
	pool->ProcessEvent(&EV_Touch, static_cast<kuEntity*>(pool), static_cast<trace_s*>(nullptr));
	Tick();
	EXPECT_TRUE(Exists("pool"));
	EXPECT_EQ(pool->thinkFlags, 0);
}

TEST_F(MiscEffectsTest, AShakingPropSwingsAboutItsSpawnAnglesWithItsPeriodAndActivationHoldsItWhereItIs) {
	TickUntil(1000);  // past every random phase
	// A copy of the game's generator, taken right before the spawn, yields the phase the prop is
	// about to draw and leaves the game's own sequence alone. Anything that draws a random number
	// between these lines would break the match.
	kuRandom draw = gameLocal.random;
	const int phase = draw.RandomInt(1000);
	kuShaking* prop =
	    Spawn<kuShaking>("func_shaking", {{"name", "prop"}, {"angle", "30"}, {"shake", "0 20 0"}, {"period", "0.2"}});
	EXPECT_TRUE(prop->IsShaking());
	EXPECT_EQ(prop->GetPhysics(), &prop->GetShakePhysics());
	EXPECT_EQ(prop->GetShakePhysics().GetAngularExtrapolationType(), 96);
	// a quarter period, 50 ms, runs a sine quarter: one whole swing each 200 ms
	const float amplitude = 20.0f * 0.05f * std::sqrt(0.5f);
	float low = 1e9f;
	float high = -1e9f;
	for (int i = 0; i < 30; i++) {
		Tick();
		const kuAngles angles = prop->GetPhysics()->GetAxis().ToAngles();
		// The sine starts at the phase and the yaw swings about the spawn angle of 30: 25 ms past
		// the phase it is 30.5, at 50 ms 30.707, at 100 ms 30 again and at 150 ms 29.293.
		const float expected = 30.0f + amplitude * std::sin((gameLocal.time - phase) / 50.0f * kuMath::HALF_PI);
		EXPECT_NEAR(angles.yaw, expected, 1e-3f) << gameLocal.time;
		EXPECT_NEAR(angles.pitch, 0.0f, 1e-4f);
		EXPECT_NEAR(angles.roll, 0.0f, 1e-4f);
		low = std::min(low, angles.yaw);
		high = std::max(high, angles.yaw);
	}
	// The swing stays above nine tenths of its peak for about 29 of each 200 ms, longer than a
	// tick, and 30 ticks cover more than two swings. Some sample therefore lands near each
	// extreme.
	EXPECT_GT(high, 30.0f + amplitude * 0.9f);
	EXPECT_LT(low, 30.0f - amplitude * 0.9f);

	prop->ProcessEvent(&EV_Activate, NONE);
	EXPECT_FALSE(prop->IsShaking());
	// Read after the activation, so it is the yaw at which the prop was stopped. Ten ticks are
	// most of a swing, enough for any remaining motion to show.
	const float held = prop->GetPhysics()->GetAxis().ToAngles().yaw;
	Tick(10);
	EXPECT_NEAR(prop->GetPhysics()->GetAxis().ToAngles().yaw, held, 1e-4f);
	prop->ProcessEvent(&EV_Activate, NONE);
	EXPECT_TRUE(prop->IsShaking());
	EXPECT_EQ(prop->GetShakePhysics().GetAngularExtrapolationType(), 96);
}

TEST_F(MiscEffectsTest, AShakingPropStartedOffRestsUntilActivated) {
	kuShaking* prop = Spawn<kuShaking>("func_shaking", {{"start_off", "1"}, {"angle", "90"}});
	EXPECT_FALSE(prop->IsShaking());
	// Without a swing the extrapolation is none, and the prop keeps the yaw given by its "angle"
	// key.
	EXPECT_EQ(prop->GetShakePhysics().GetAngularExtrapolationType(), EXTRAPOLATE_NONE);
	Tick(5);
	EXPECT_NEAR(prop->GetPhysics()->GetAxis().ToAngles().yaw, 90.0f, 1e-4f);
	prop->ProcessEvent(&EV_Activate, NONE);
	EXPECT_TRUE(prop->IsShaking());
}

// ---- earthquakes

TEST_F(MiscEffectsTest, AnUntriggeredQuakeRepeatsOnItsWaitAndAnOutsideActivationSwitchesTheCycleOffAndOnAgain) {
	WithPlayer();
	const int from = gameLocal.time;
	// A random of 0 takes the spread out of the wait, so the quakes can be checked to within a
	// tick.
	kuEarthQuake* quake = Spawn<kuEarthQuake>(
	    "func_earthquake", {{"name", "quake"}, {"wait", "10"}, {"random", "0"}, {"snd_quake", "quake"}});
	// A quake that is waiting does not think; its cycle goes on without that flag.
	EXPECT_EQ(quake->thinkFlags & TF_THINK, 0);
	// 25 s hold the quakes due near 10 s and 20 s but not the third. The upper bounds of 10017 ms
	// allow for the tick on which each one lands.
	TickUntil(from + 25000);
	std::vector<int> quakes = Quakes();
	ASSERT_EQ(quakes.size(), 2u);
	EXPECT_GE(quakes[0] - from, 10000);
	EXPECT_LT(quakes[0] - from, 10017);
	EXPECT_GE(quakes[1] - quakes[0], 10000);
	EXPECT_LT(quakes[1] - quakes[0], 10017);

	quake->ProcessEvent(&EV_Activate, NONE);
	EXPECT_TRUE(quake->IsDisabled());
	// Twenty more seconds are two full waits, so a cycle still running would have been heard.
	TickUntil(from + 45000);
	EXPECT_TRUE(Quakes().empty()) << "switched off: no quake, and its own cycle ends";

	quake->ProcessEvent(&EV_Activate, NONE);
	const int on = gameLocal.time;
	EXPECT_FALSE(quake->IsDisabled());
	EXPECT_EQ(Quakes(), std::vector<int>{on}) << "switched on: a quake at once";
	// Three waits fit into 31 s. Had the old cycle survived next to the new one, about twice as
	// many quakes would be logged.
	TickUntil(on + 31000);
	quakes = Quakes();
	ASSERT_EQ(quakes.size(), 3u) << "one cycle again, not two";
	for (size_t i = 0; i < quakes.size(); i++) {
		EXPECT_GE(quakes[i] - on, 10000 * static_cast<int>(i + 1));
		// Each wait starts from the quake before it, so tick rounding adds up: the third quake may
		// come anywhere from 30000 to 30050 ms.
		EXPECT_LT(quakes[i] - on, 10000 * static_cast<int>(i + 1) + 17 * static_cast<int>(i + 1));
	}
}

TEST_F(MiscEffectsTest, ATriggeredQuakeFiresItsTargetsAndIgnoresActivationsForItsWaitSpreadByItsRandom) {
	WithPlayer();
	// each activation switches the prop's swing
	kuShaking* relay = Spawn<kuShaking>("func_shaking", {{"name", "relay"}, {"start_off", "1"}});
	kuEarthQuake* quake = Spawn<kuEarthQuake>("func_earthquake", {{"name", "quake"},
	                                                              {"wait", "10"},
	                                                              {"random", "2"},
	                                                              {"triggered", "1"},
	                                                              {"snd_quake", "quake"},
	                                                              {"target", "relay"}});
	// Longer than the 12 s that wait and random can reach together, so a quake with a cycle of its
	// own would have shown itself.
	TickUntil(gameLocal.time + 20000);
	EXPECT_TRUE(Quakes().empty()) << "only activations quake it";
	EXPECT_FALSE(relay->IsShaking());

	std::vector<int> delays;
	for (int round = 0; round < 4; round++) {
		SCOPED_TRACE(round);
		const int at = gameLocal.time;
		quake->ProcessEvent(&EV_Activate, NONE);
		EXPECT_EQ(Quakes(), std::vector<int>{at});
		// The relay toggles once per quake, so it swings after rounds 0 and 2 and rests after 1
		// and 3. If the ignored activation further down also fired it, the next round would find
		// it the wrong way round.
		EXPECT_EQ(relay->IsShaking(), round % 2 == 0) << "its target fired";
		const int next = quake->GetNextTriggerTime();
		// A wait of 10 s with a random of 2 s gives a next time 8 to 12 s away.
		EXPECT_GE(next, at + 8000);
		EXPECT_LE(next, at + 12000);
		delays.push_back(next - at);
		// Twenty milliseconds are more than a tick, so even with the overshoot of TickUntil() this
		// activation still falls before the next allowed time.
		TickUntil(next - 20);
		quake->ProcessEvent(&EV_Activate, NONE);
		EXPECT_TRUE(Quakes().empty()) << "too soon";
		EXPECT_EQ(quake->GetNextTriggerTime(), next);
		TickUntil(next);
	}
	// Four draws are compared by their extremes: equal extremes would mean that all the delays
	// were the same.
	EXPECT_NE(*std::min_element(delays.begin(), delays.end()), *std::max_element(delays.begin(), delays.end()))
	    << "spread by its random";
}

TEST_F(MiscEffectsTest, AQuakeWithoutAWaitQuakesOnceAndGoesAtOnceOrOnceItsPushEnds) {
	WithPlayer();
	sounds.amplitude = 0.25f;
	Spawn<kuPushProbe>("push_probe",
	                   {{"name", "near"}, {"origin", "100 0 40"}, {"mins", "-8 -8 -8"}, {"maxs", "8 8 8"}});
	// Both probes write to the same log. If this one, 400 units away, were pushed as well, the
	// number of entries below would double and break its upper bound.
	Spawn<kuPushProbe>("push_probe",
	                   {{"name", "far"}, {"origin", "400 0 40"}, {"mins", "-8 -8 -8"}, {"maxs", "8 8 8"}});
	const struct {
		const char* shakeTime;
		int pushMs;
	} cases[] = {{"0", 0}, {"2", 2000}};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.shakeTime);
		kuPushProbe::Log().clear();
		Spawn<kuEarthQuake>("func_earthquake",
		                    {{"name", "quake"}, {"wait", "0"}, {"shakeTime", c.shakeTime}, {"snd_quake", "quake"}});
		const int from = gameLocal.time;
		Tick();
		const std::vector<int> quakes = Quakes();
		ASSERT_EQ(quakes.size(), 1u);
		EXPECT_LE(quakes[0], from + 17) << "at once";
		// The extra 100 ms leave time for the removal. The quake has to be gone before the next
		// case, which spawns another under the same name.
		TickUntil(from + c.pushMs + 100);
		EXPECT_FALSE(Exists("quake"));
		const std::vector<std::string>& log = kuPushProbe::Log();
		if (c.pushMs == 0) {
			EXPECT_TRUE(log.empty());
			continue;
		}
		// each tick of the push lifts the near probe alone by the amplitude x 1500
		ASSERT_GE(log.size(), 110u);
		ASSERT_LE(log.size(), 122u);
		for (const std::string& push : log) {
			// The text from the first space on is the impulse, 0.25 x 1500 = 375 straight up.
			// std::stoi() stops at that same space and so yields the time.
			EXPECT_EQ(push.substr(push.find(' ')), " 0 0 375") << push;
			EXPECT_LE(std::stoi(push), quakes[0] + 2000);
		}
	}
}

TEST_F(MiscEffectsTest, AQuakeIgnoresActivationsWhileThereIsNoLocalPlayer) {
	kuEarthQuake* quake =
	    Spawn<kuEarthQuake>("func_earthquake", {{"triggered", "1"}, {"wait", "1"}, {"snd_quake", "quake"}});
	quake->ProcessEvent(&EV_Activate, NONE);
	EXPECT_TRUE(Quakes().empty());
	// The ignored activation must not start the wait either; otherwise the one sent after the
	// player arrives could be turned down as too soon.
	EXPECT_EQ(quake->GetNextTriggerTime(), 0);
	WithPlayer();
	quake->ProcessEvent(&EV_Activate, NONE);
	EXPECT_EQ(Quakes().size(), 1u);
}

// ---- saves

TEST_F(MiscEffectsTest, ARestoreLinksTheBeamsAgainKeepsThePropSwingingAndAQuakeMidPushPushingOn) {
	WithPlayer();
	TickUntil(1000);  // past every random phase
	sounds.amplitude = 0.5f;
	Spawn<kuBeam>("func_beam", {{"name", "b"}, {"origin", "0 64 40"}});
	Spawn<kuBeam>("func_beam", {{"name", "a"}, {"target", "b"}});
	Spawn<kuShaking>("func_shaking", {{"name", "prop"}, {"shake", "0 20 0"}, {"period", "0.2"}});
	Spawn<kuShaking>("func_shaking", {{"name", "still"}, {"start_off", "1"}});
	kuEarthQuake* quake = Spawn<kuEarthQuake>(
	    "func_earthquake",
	    {{"name", "quake"}, {"triggered", "1"}, {"wait", "30"}, {"random", "0"}, {"shakeTime", "5"}});
	Spawn<kuPushProbe>("push_probe",
	                   {{"name", "near"}, {"origin", "100 0 40"}, {"mins", "-8 -8 -8"}, {"maxs", "8 8 8"}});
	Tick();
	quake->ProcessEvent(&EV_Activate, NONE);
	// Three ticks into a push of 5 s, so the save catches the quake in the middle of it.
	Tick(3);
	// Taken before the save, since the restore replaces the entities and the pointers held here go
	// stale. Everything is looked up by name again afterwards.
	const int stop = quake->GetShakeStopTime();
	const int next = quake->GetNextTriggerTime();
	const kuGameSaves::save_t save = kuGameSaves::Save();
	ASSERT_TRUE(kuGameSaves::RestoreInto(save, map.c_str(), &world));
	// The restore is not given the sound world, so it is set again; the quake's push depends on
	// the amplitude it reports.
	gameLocal.gameSoundWorld = &sounds;

	kuBeam* a = static_cast<kuBeam*>(gameLocal.FindEntity("a"));
	kuBeam* b = static_cast<kuBeam*>(gameLocal.FindEntity("b"));
	ASSERT_TRUE(a != nullptr && a->IsType(kuBeam::Type) && b != nullptr);
	EXPECT_EQ(a->GetTarget(), b);
	EXPECT_EQ(b->GetMaster(), a);
	kuShaking* prop = static_cast<kuShaking*>(gameLocal.FindEntity("prop"));
	kuShaking* still = static_cast<kuShaking*>(gameLocal.FindEntity("still"));
	ASSERT_TRUE(prop != nullptr && prop->IsType(kuShaking::Type) && still != nullptr);
	EXPECT_TRUE(prop->IsShaking());
	EXPECT_FALSE(still->IsShaking());
	EXPECT_EQ(prop->GetPhysics(), &prop->GetShakePhysics());
	EXPECT_EQ(prop->GetShakePhysics().GetAngularExtrapolationType(), 96);
	const float yaw = prop->GetPhysics()->GetAxis().ToAngles().yaw;
	Tick();
	EXPECT_NE(prop->GetPhysics()->GetAxis().ToAngles().yaw, yaw) << "still swinging";

	kuEarthQuake* q = static_cast<kuEarthQuake*>(gameLocal.FindEntity("quake"));
	ASSERT_TRUE(q != nullptr && q->IsType(kuEarthQuake::Type));
	EXPECT_EQ(q->GetShakeStopTime(), stop);
	EXPECT_EQ(q->GetNextTriggerTime(), next);
	EXPECT_NE(q->thinkFlags & TF_THINK, 0) << "mid push it thinks again";
	kuPushProbe::Log().clear();
	Tick(2);
	// One probe and two ticks make two pushes.
	EXPECT_EQ(kuPushProbe::Log().size(), 2u);
}

TEST_F(MiscEffectsTest, TheIndependentReaderWalksTheBeamShakingAndQuakeRecordsToTheByte) {
	WithPlayer();
	kuBeam* b = Spawn<kuBeam>("func_beam", {{"name", "b"}, {"origin", "0 64 40"}});
	kuBeam* a = Spawn<kuBeam>("func_beam", {{"name", "a"}, {"target", "b"}});
	kuLiquid* pool = Spawn<kuLiquid>("func_liquid", {});
	// The copy is taken after the beams and the liquid have spawned, so that its next number is
	// the one the prop draws.
	kuRandom draw = gameLocal.random;
	const int phase = draw.RandomInt(1000);
	kuShaking* prop = Spawn<kuShaking>("func_shaking", {{"shake", "1 2 3"}, {"period", "0.05"}, {"angle", "45"}});
	kuEarthQuake* quake = Spawn<kuEarthQuake>(
	    "func_earthquake",
	    {{"wait", "7.5"}, {"random", "1.25"}, {"triggered", "1"}, {"playerOriented", "1"}, {"shakeTime", "2"}});
	Tick();
	quake->ProcessEvent(&EV_Activate, NONE);
	SaveFiles files;
	// The reader takes the records in the order written here, and the expected lines below follow
	// it. The liquid adds no line of its own.
	files.Write([&](kuSaveGame& save) {
		save.WriteObjectList();
		a->Save(&save);
		b->Save(&save);
		pool->Save(&save);
		prop->Save(&save);
		quake->Save(&save);
	});
	// Each link is stored as the other beam's spawn id, with 0 for none, so the two beams mirror
	// each other.
	std::string expected = va("beam target %d master 0\n", gameLocal.GetSpawnId(b));
	expected += va("beam target 0 master %d\n", gameLocal.GetSpawnId(a));
	// A quarter of the 0.05 s period is 12.5 ms, which the record holds as 12. The "angle" of 45
	// appears as the yaw of the base angles.
	expected += va("shaking active 1 clipmask 0x1 angular 0x60 %d 12 base 0 45 0 speed 1 2 3\n", phase);
	expected += va("quake next %d stop %d wait 7.5 random 1.25 triggered 1 oriented 1 disabled 0 shake 2\n",
	               quake->GetNextTriggerTime(), quake->GetShakeStopTime());
	EXPECT_EQ(kuPythonTool::ReadSave(files, "--effects", "effects_save"), expected + "end\n");
}

TEST_F(MiscEffectsTest, SpawnsAndARestoreWithEachAllocationFailingInTurnLeaveNothingBehind) {
	WithPlayer();
	const std::vector<kuGameSaves::spawnKind_t> kinds = {
	    {&kuBeam::Type, {{"width", "2"}, {"start_off", "1"}}},
	    {&kuLiquid::Type, {}},
	    {&kuShaking::Type, {{"shake", "1 1 1"}}},
	    {&kuEarthQuake::Type, {{"wait", "1"}, {"shakeTime", "1"}}},
	};
	// A fatal failure inside a helper ends just that helper. The wrapper ends the test as well,
	// before it goes on to build a save.
	ASSERT_NO_FATAL_FAILURE(kuGameSaves::ExpectOutOfMemorySpawnsLeaveNothing(kinds));
	// Now with memory to spare, one of each kind is spawned and activated, so the save holds
	// entities that have already run.
	for (const kuGameSaves::spawnKind_t& kind : kinds) {
		kuDict args = kuGameSaves::SpawnArgs(kind);
		kuEntity* ent = gameLocal.SpawnEntityType(*kind.type, &args);
		ent->ProcessEvent(&EV_Activate, NONE);
	}
	Tick(2);
	const kuGameSaves::save_t save = kuGameSaves::Save();
	// The restores begin from an empty game rather than on top of the map that was just saved.
	gameLocal.Shutdown();
	gameLocal.Init();
	// The helper calls this again for its failing restores, handing in the saved state and its
	// strings each time.
	kuGameSaves::ExpectOutOfMemoryRestoresLeaveNothing(save, [this](kuFile* state, kuFile* strings) {
		return gameLocal.InitFromSaveGame(map.c_str(), &world, nullptr, state, strings, SAVEGAME_VERSION);
	});
}

}  // namespace
