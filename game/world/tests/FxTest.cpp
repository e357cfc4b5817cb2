// Effect entities: each action's window by delay, duration and restart, fires,
// fades, the one-shot actions with their game times, triggering and clearing
// through the event queue, StartFx, the skip switch, the teleporter, the
// snapshot as a client reads it and the save record.

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "framework/decls/DeclFX.h"
#include "game/SaveGame.h"
#include "game/SysCvar.h"
#include "game/tests/support/GameSaves.h"
#include "game/tests/support/NetGame.h"
#include "game/tests/support/SaveBytes.h"
#include "game/weapons/Projectile.h"
#include "game/world/Fx.h"
#include "kulib/Heap.h"
#include "renderer/materials/Material.h"
#include "sound/SoundShader.h"

namespace {

using namespace kuNet;

const char* const fxDefs = R"(
entityDef fx_net { "spawnclass" "kuEntityFx" }
entityDef teleporter { "spawnclass" "kuTeleporter" }
entityDef fx_rocket { "spawnclass" "kuProjectile" "mass" "1" }
entityDef fx_wave { "spawnclass" "kuBoxEntity" "duration" "250" }
sound fx_snd { }
)";

// The shipped test effects (tools/make_camera_data.py), into the test's game folder with the definitions.
class Environment : public kuNet::Environment {
public:
	Environment() : kuNet::Environment("def/fx.def", fxDefs) {}
	void SetUp() override {
		std::ifstream in("base/fx/fxtest.fx", std::ios::binary);
		std::stringstream text;
		text << in.rdbuf();
		ASSERT_FALSE(text.str().empty());
		kuBoxGame::WriteFile("fx/fxtest.fx", text.str());
		kuNet::Environment::SetUp();
	}
};

const testing::Environment* const environment = testing::AddGlobalTestEnvironment(new Environment);

// The room world, keeping each light and model the game hands it and logging what happens to them with the
// game time.
class FxWorld : public kuRoomWorld {
public:
	std::map<int, renderLight_s> lights;
	std::map<int, renderEntity_s> models;
	std::vector<std::string> log;
	int nextHandle = 0;
	std::string At() const { return "@" + std::to_string(gameLocal.time); }
	int AddLightDef(const renderLight_s* light) override {
		lights[nextHandle] = *light;
		log.push_back("light" + At());
		return nextHandle++;
	}
	void UpdateLightDef(int handle, const renderLight_s* light) override { lights[handle] = *light; }
	void FreeLightDef(int handle) override {
		lights.erase(handle);
		log.push_back("free light" + At());
	}
	int AddEntityDef(const renderEntity_s* re) override {
		models[nextHandle] = *re;
		log.push_back("model" + At());
		return nextHandle++;
	}
	void UpdateEntityDef(int handle, const renderEntity_s* re) override { models[handle] = *re; }
	void FreeEntityDef(int handle) override {
		models.erase(handle);
		log.push_back("free model" + At());
	}
	void ProjectDecalOntoWorld(const kuFixedWinding&, const kuVec3&, const bool, const float, const kuMaterial* m,
	                           const int) override {
		log.push_back(std::string("decal ") + (m != nullptr ? m->GetName() : "?") + At());
	}
};

// Emitters that log what plays on them.
class Emitter : public kuSoundEmitter {
public:
	std::vector<std::string>* log = nullptr;
	void Free(bool) override {}
	void UpdateEmitter(const kuVec3&, int, const soundShaderParms_t*) override {}
	int StartSound(const kuSoundShader* shader, const int channel, float, int, bool) override {
		log->push_back(std::string("sound ") + shader->GetName() + "@" + std::to_string(gameLocal.time));
		return 1;
	}
	void ModifySound(const int, const soundShaderParms_t*) override {}
	void StopSound(const int) override {}
	void FadeSound(const int, float, float) override {}
	bool CurrentlyPlaying(const int) const override { return false; }
	float CurrentAmplitude() override { return 0.0f; }
	int Index() const override { return 1; }
	void Reset() override {}
};

class EmitterWorld : public PlayRecorder {
public:
	std::vector<std::unique_ptr<Emitter>> emitters;
	std::vector<std::string>* log = nullptr;
	kuSoundEmitter* AllocSoundEmitter() override {
		emitters.push_back(std::make_unique<Emitter>());
		emitters.back()->log = log;
		return emitters.back().get();
	}
};

class FxTest : public NetGameTest {
protected:
	FxWorld world;
	EmitterWorld sounds;

	void TearDown() override {
		g_skipFX.SetBool(false);
		NetGameTest::TearDown();
	}
	void StartSingle(bool player = false) {
		LoadBox(player);
		gameLocal.gameRenderWorld = &world;
		sounds.log = &world.log;
		gameLocal.gameSoundWorld = &sounds;
	}
	kuEntityFx* Fx(const std::vector<std::pair<const char*, const char*>>& pairs, const char* def = "fx_net") {
		kuDict args;
		args.Set("classname", def);
		for (const auto& p : pairs) {
			args.Set(p.first, p.second);
		}
		kuEntity* ent = nullptr;
		EXPECT_TRUE(gameLocal.SpawnEntityDef(args, &ent));
		EXPECT_TRUE(ent != nullptr && ent->IsType(kuEntityFx::Type));
		return static_cast<kuEntityFx*>(ent);
	}
	// Ticks until the game time reaches t.
	void TickTo(int t) {
		while (gameLocal.time < t) {
			Tick();
		}
	}
	int Count(const std::string& prefix) const {
		int n = 0;
		for (const std::string& line : world.log) {
			n += line.rfind(prefix, 0) == 0 ? 1 : 0;
		}
		return n;
	}
	std::string Log() const {
		std::string out;
		for (const std::string& line : world.log) {
			out += line + " ";
		}
		return out;
	}
};

TEST_F(FxTest, ActionsRunInTheirWindowsByDelayDurationAndRestart) {
	StartSingle();
	struct probe_t {
		int at;  // ms after the start
		bool light;
	};
	struct case_t {
		const char* fx;
		std::vector<probe_t> probes;
	};
	const case_t cases[] = {
	    // active from +500 to +1500, then skipped
	    {"fxtest/window", {{0, false}, {499, false}, {500, true}, {1499, true}, {1500, false}, {3000, false}}},
	    // +250 to +750, then again 250 ms after the end, and so on
	    {"fxtest/restart", {{249, false}, {250, true}, {749, true}, {750, false}, {999, false}, {1000, true}}},
	};
	for (const case_t& c : cases) {
		kuEntityFx* fx = Fx({{"fx", c.fx}, {"triggered", "1"}});
		fx->Setup(c.fx);
		const int t0 = 1000;
		fx->Start(t0);
		for (const probe_t& p : c.probes) {
			fx->Run(t0 + p.at);
			const kuFXLocalAction& a = fx->GetAction(0);
			// in its window: started, past its delay, and shown
			const bool running = a.start != -1 && t0 + p.at >= a.start + a.delay * 1000.0f;
			const bool shown = a.lightDefHandle != -1 || a.modelDefHandle != -1;
			EXPECT_EQ(shown && running, p.light) << c.fx << " at +" << p.at;
		}
		delete fx;
	}
}

TEST_F(FxTest, DurationAndDoneFollowTheLongestAction) {
	StartSingle();
	kuEntityFx* fx = Fx({{"fx", "fxtest/fire"}, {"triggered", "1"}});
	EXPECT_EQ(fx->Duration(), 0);  // not set up: no effect
	EXPECT_EQ(fx->EffectName(), nullptr);
	fx->Setup("fxtest/fire");
	EXPECT_EQ(fx->Duration(), 11000);
	EXPECT_STREQ(fx->EffectName(), "fxtest/fire");
	EXPECT_FALSE(fx->Done());
	fx->Start(gameLocal.time);
	EXPECT_FALSE(fx->Done());
}

TEST_F(FxTest, AFireMakesTheNamedActionRunNowAndNoOtherAction) {
	StartSingle(true);
	// the box has no floor: flying, the player stays within the shake's 300 units instead of falling out of them
	Player()->noclip = true;
	kuEntityFx* fx = Fx({{"fx", "fxtest/fire"}, {"start", "1"}});
	const int t0 = gameLocal.time;
	Tick();  // the trigger runs at once from the queue
	TickTo(t0 + 100);
	// the decal fired "late": its sound plays now, not after 10 s; the shake still waits its 3 s
	const std::string early = Log();
	EXPECT_EQ(Count("decal fx_decal@"), 1) << early;
	EXPECT_EQ(Count("sound fx_snd@"), 1) << early;
	EXPECT_EQ(Count("model@"), 2) << early;  // the model's and the particle system's
	EXPECT_LT(Player()->playerView.kickFinishTime, t0) << "no kick yet";
	TickTo(t0 + 3100);
	// the shake's 0.5 ms kick ends in the tick it starts
	EXPECT_GE(Player()->playerView.kickFinishTime, t0 + 3000);
	EXPECT_LT(Player()->playerView.kickFinishTime, t0 + 3100);
	// one-shot: each once, however long the effect runs
	EXPECT_EQ(Count("decal fx_decal@"), 1) << Log();
	EXPECT_EQ(Count("sound fx_snd@"), 1) << Log();
	EXPECT_EQ(Count("model@"), 2) << Log();
	(void)fx;
}

TEST_F(FxTest, FadesDimAndBrightenFromTheActionsStart) {
	StartSingle();
	kuEntityFx* fx = Fx({{"fx", "fxtest/fade"}, {"triggered", "1"}});
	fx->Setup("fxtest/fade");
	fx->Start(2000);
	struct probe_t {
		int at;
		float out;  // the light's share of its colour
		float in;   // the model's
	};
	const probe_t probes[] = {
	    {0, 1.0f, 0.0f}, {1000, 0.5f, 0.5f}, {1500, 0.25f, 0.75f}, {2000, 0.0f, 1.0f}, {4000, 0.0f, 1.0f}};
	for (const probe_t& p : probes) {
		fx->Run(2000 + p.at);
		const renderLight_s& l = world.lights.at(fx->GetAction(0).lightDefHandle);
		EXPECT_NEAR(l.materialParms[0], 1.0f * p.out, 1e-5f) << p.at;
		EXPECT_NEAR(l.materialParms[1], 0.5f * p.out, 1e-5f) << p.at;
		EXPECT_NEAR(l.materialParms[2], 0.25f * p.out, 1e-5f) << p.at;
		const renderEntity_s& m = world.models.at(fx->GetAction(1).modelDefHandle);
		EXPECT_NEAR(m.materialParms[0], p.in, 1e-5f) << p.at;
		EXPECT_NEAR(m.materialParms[2], p.in, 1e-5f) << p.at;
	}
	// the light's set-up: a point light of the radius, its time offset the start in seconds
	const renderLight_s& l = world.lights.at(fx->GetAction(0).lightDefHandle);
	EXPECT_TRUE(l.isPointLight);
	EXPECT_EQ(l.pointRadius, kuVec3(100, 100, 100));
	EXPECT_FLOAT_EQ(l.materialParms[4], -2.0f);
	fx->Stop();
	EXPECT_TRUE(world.lights.empty());
	EXPECT_TRUE(world.models.empty());
}

TEST_F(FxTest, ATriggeredEffectPlaysClearsItselfAndIsRemovedUnlessItLoops) {
	StartSingle();
	struct case_t {
		std::vector<std::pair<const char*, const char*>> keys;
		bool removed;   // 0.1 s after clearing
		int lightsAdd;  // lights made by 600 ms after two passes could have run
	};
	const case_t cases[] = {
	    {{{"fx", "fxtest/short"}, {"name", "once"}, {"start", "1"}}, true, 1},
	    {{{"fx", "fxtest/short"}, {"name", "loop"}, {"test", "1"}}, false, 2},
	    {{{"fx", "fxtest/short"}, {"name", "waits"}, {"triggered", "1"}}, false, 0},
	};
	for (const case_t& c : cases) {
		world.log.clear();
		kuEntityFx* fx = Fx(c.keys);
		const std::string name = fx->GetName();
		const int t0 = gameLocal.time;
		TickTo(t0 + 600);
		int adds = 0;
		for (const std::string& line : world.log) {
			adds += line.rfind("light@", 0) == 0 ? 1 : 0;
		}
		// the test effect plays again each time it clears (0.1 s, then the next tick's trigger)
		if (c.removed || c.lightsAdd == 0) {
			EXPECT_EQ(adds, c.lightsAdd) << name << " " << Log();
		} else {
			EXPECT_GE(adds, c.lightsAdd) << name << " " << Log();
		}
		EXPECT_EQ(gameLocal.FindEntity(name.c_str()) == nullptr, c.removed) << name;
		delete gameLocal.FindEntity(name.c_str());
	}
}

TEST_F(FxTest, ATriggerWithinTheActionDelayIsIgnoredAndTheTeleporterMovesItsActivator) {
	StartSingle(true);
	kuEntityFx* tele = Fx({{"fx", "fxtest/short"},
	                       {"triggered", "1"},
	                       {"fxActionDelay", "0.5"},
	                       {"origin", "100 -50 8"},
	                       {"angle", "90"}},
	                      "teleporter");
	ASSERT_TRUE(tele->IsType(kuTeleporter::Type));
	kuPlayer* player = Player();
	const int t0 = gameLocal.time;
	tele->ProcessEvent(&EV_Activate, static_cast<kuEntity*>(player));
	EXPECT_EQ(tele->GetStarted(), t0);
	EXPECT_EQ(tele->GetNextTriggerTime(), t0 + 500);
	TickTo(t0 + 200);
	// a second trigger before the next trigger time changes nothing
	tele->ProcessEvent(&EV_Activate, static_cast<kuEntity*>(player));
	EXPECT_EQ(tele->GetNextTriggerTime(), t0 + 500);
	EXPECT_NE(player->GetPhysics()->GetOrigin(), kuVec3(100, -50, 8));
	TickTo(t0 + 520);
	EXPECT_NEAR(player->GetPhysics()->GetOrigin().x, 100.0f, 1.0f);
	EXPECT_NEAR(player->GetPhysics()->GetOrigin().y, -50.0f, 1.0f);
}

TEST_F(FxTest, LaunchAndShockwaveSpawnTheirDefinitionsOnceAndAnEmptyOneOnlyWarns) {
	StartSingle();
	kuEntityFx* fx = Fx({{"fx", "fxtest/shots"}, {"triggered", "1"}, {"origin", "5 6 7"}});
	fx->Setup("fxtest/shots");
	fx->Start(gameLocal.time);
	kuBoxGame::roles.Clear();
	fx->Run(gameLocal.time);
	fx->Run(gameLocal.time + 10);
	int projectiles = 0;
	int waves = 0;
	for (kuEntity* ent = gameLocal.spawnedEntities.Next(); ent != nullptr; ent = ent->spawnNode.Next()) {
		if (ent->IsType(kuProjectile::Type)) {
			projectiles++;
			const kuProjectile* p = static_cast<kuProjectile*>(ent);
			EXPECT_TRUE(p->IsLaunched());
			EXPECT_EQ(p->GetOwner(), fx);
			EXPECT_EQ(ent->GetPhysics()->GetOrigin(), kuVec3(5, 6, 7));
		}
		if (ent->IsType(kuBoxEntity::Type)) {
			waves++;
			EXPECT_EQ(ent->GetPhysics()->GetOrigin(), kuVec3(5, 6, 15));
		}
	}
	EXPECT_EQ(projectiles, 1);
	EXPECT_EQ(waves, 1);
	// the declaration made a default definition of the name it names, which spawns nothing but a warning
	ASSERT_EQ(kuBoxGame::roles.warnings.size(), 1u);
	EXPECT_NE(kuBoxGame::roles.warnings[0].find("fx_missing"), std::string::npos) << kuBoxGame::roles.warnings[0];
	// the wave goes after its "duration"
	const int t0 = gameLocal.time;
	TickTo(t0 + 300);
	waves = 0;
	for (kuEntity* ent = gameLocal.spawnedEntities.Next(); ent != nullptr; ent = ent->spawnNode.Next()) {
		waves += ent->IsType(kuBoxEntity::Type) ? 1 : 0;
	}
	EXPECT_EQ(waves, 0);
}

TEST_F(FxTest, StartFxPlacesBindsAndShowsAndTheSkipSwitchStopsEveryEffect) {
	StartSingle();
	kuEntity* host = gameLocal.FindEntity("t1");
	ASSERT_NE(host, nullptr);
	const kuVec3 at(30, 40, 50);
	kuEntityFx* placed = kuEntityFx::StartFx("fxtest/short", &at, nullptr, host, false);
	ASSERT_NE(placed, nullptr);
	EXPECT_EQ(placed->GetPhysics()->GetOrigin(), at);
	EXPECT_EQ(placed->GetBindMaster(), nullptr);
	kuEntityFx* bound = kuEntityFx::StartFx("fxtest/short", nullptr, nullptr, host, true);
	ASSERT_NE(bound, nullptr);
	EXPECT_EQ(bound->GetBindMaster(), host);
	EXPECT_EQ(bound->GetPhysics()->GetOrigin(), host->GetPhysics()->GetOrigin());
	kuEntityFx* onWorld = kuEntityFx::StartFx("fxtest/short", nullptr, nullptr, gameLocal.world, true);
	ASSERT_NE(onWorld, nullptr);
	EXPECT_EQ(onWorld->GetBindMaster(), nullptr);
	EXPECT_EQ(kuEntityFx::StartFx("", nullptr, nullptr, host, false), nullptr);
	EXPECT_EQ(kuEntityFx::StartFx(nullptr, nullptr, nullptr, host, false), nullptr);
	// each started at once from the queue
	Tick();
	EXPECT_GT(placed->GetStarted(), 0);

	g_skipFX.SetBool(true);
	EXPECT_EQ(kuEntityFx::StartFx("fxtest/short", nullptr, nullptr, host, false), nullptr);
	kuEntityFx* skipped = Fx({{"fx", "fxtest/short"}, {"start", "1"}});
	Tick(3);
	EXPECT_EQ(skipped->GetEffect(), nullptr);
	EXPECT_EQ(skipped->GetStarted(), -1);
}

TEST_F(FxTest, TheClientStartsAnEffectAtTheHostsTimeUnlessItIsTooLateOrUnknown) {
	StartHost();
	gameLocal.gameRenderWorld = &world;
	kuEntityFx* fx = Fx({{"fx", "fxtest/window"}, {"triggered", "1"}});
	fx->Setup("fxtest/window");
	fx->Start(5000);
	Message m;
	fx->WriteToSnapshot(m.msg);

	StartClient();
	gameLocal.gameRenderWorld = &world;
	struct case_t {
		int clientTime;
		int started;  // after the read
		bool effect;
	};
	const case_t cases[] = {
	    {5200, 5000, true},  // within the default lapse of 1000 ms
	    {6000, 5000, true},  // at the lapse exactly
	    {6001, 0, false},    // past it: never played
	};
	for (const case_t& c : cases) {
		kuEntityFx* copy = Fx({{"fx", "fxtest/window"}, {"triggered", "1"}});
		gameLocal.time = c.clientTime;
		copy->ReadFromSnapshot(m.Read());
		EXPECT_EQ(copy->GetStarted(), c.started) << c.clientTime;
		EXPECT_EQ(copy->GetEffect() != nullptr, c.effect) << c.clientTime;
		delete copy;
	}

	// an index this client lacks warns and leaves the entity without an effect; the map goes on
	Message unknown;
	fx = Fx({{"fx", ""}, {"triggered", "1"}});
	fx->GetPhysics()->WriteToSnapshot(unknown.msg);
	fx->WriteBindToSnapshot(unknown.msg);
	unknown.msg.WriteBits(100000, 32);
	unknown.msg.WriteBits(gameLocal.time, 32);
	kuBoxGame::roles.Clear();
	fx->ReadFromSnapshot(unknown.Read());
	EXPECT_EQ(fx->GetEffect(), nullptr);
	ASSERT_EQ(kuBoxGame::roles.warnings.size(), 1u);
	EXPECT_NE(kuBoxGame::roles.warnings[0].find("FX at index 100000 not found"), std::string::npos);
	EXPECT_TRUE(kuBoxGame::roles.errors.empty());
}

TEST_F(FxTest, AClientRunOutOfMemoryWhileReadingAnEffectLeavesNothingAndThenPlaysIt) {
	StartHost();
	gameLocal.gameRenderWorld = &world;
	kuEntityFx* fx = Fx({{"fx", "fxtest/fade"}, {"triggered", "1"}});
	fx->Setup("fxtest/fade");
	fx->Start(5000);
	Message m;
	fx->WriteToSnapshot(m.msg);

	StartClient();
	gameLocal.gameRenderWorld = &world;
	const int baseObjects = kuClass::NumObjects();
	// each run starts where the one before, failed or not, must have left nothing
	auto leftNothing = [&] {
		EXPECT_EQ(kuClass::NumObjects(), baseObjects);
		EXPECT_TRUE(world.lights.empty() && world.models.empty());
	};
	const int runs = kuTestSweepAllocationFailures([&] {
		leftNothing();
		std::unique_ptr<kuEntityFx> copy(Fx({{"fx", "fxtest/fade"}, {"triggered", "1"}}));
		gameLocal.time = 5100;
		copy->ReadFromSnapshot(m.Read());
		copy->Run(5100);
		EXPECT_EQ(copy->GetStarted(), 5000);
		EXPECT_EQ(copy->NumActions(), 2);
		return true;
	});
	leftNothing();
	EXPECT_GT(runs, 1);
}

TEST_F(FxTest, ASavedEffectComesBackWithItsLightsAndAWrongActionCountFails) {
	StartSingle();
	kuEntityFx* fx = Fx({{"fx", "fxtest/fade"}, {"name", "glow"}, {"triggered", "1"}});
	fx->ProcessEvent(&EV_Activate, static_cast<kuEntity*>(nullptr));
	Tick(3);
	ASSERT_NE(fx->GetAction(0).lightDefHandle, -1);
	const int started = fx->GetStarted();
	const kuGameSaves::save_t save = kuGameSaves::Save();
	gameLocal.Shutdown();
	gameLocal.Init();
	world.lights.clear();
	world.models.clear();
	auto restore = [this](kuFile* state, kuFile* strings) {
		return gameLocal.InitFromSaveGame("maps/box.map", &world, nullptr, state, strings, SAVEGAME_VERSION);
	};
	{
		kuFile_Memory stateIn("state", reinterpret_cast<const char*>(save.state.data()),
		                      static_cast<int>(save.state.size()));
		kuFile_Memory stringsIn("strings", reinterpret_cast<const char*>(save.strings.data()),
		                        static_cast<int>(save.strings.size()));
		ASSERT_TRUE(restore(&stateIn, &stringsIn));
	}
	kuEntity* ent = gameLocal.FindEntity("glow");
	ASSERT_TRUE(ent != nullptr && ent->IsType(kuEntityFx::Type));
	kuEntityFx* copy = static_cast<kuEntityFx*>(ent);
	EXPECT_EQ(copy->GetStarted(), started);
	ASSERT_EQ(copy->NumActions(), 2);
	EXPECT_EQ(world.lights.size(), 1u);
	EXPECT_EQ(world.models.size(), 1u);
	EXPECT_NE(copy->GetAction(0).lightDefHandle, -1);
	gameLocal.MapShutdown();
	kuGameSaves::ExpectOutOfMemoryRestoresLeaveNothing(save, restore);

	// the record's own restore: a count other than the declaration's fails through the reader
	for (const int count : {1, 3, -1, 1 << 30}) {
		kuFile_Memory out("state");
		kuFile_Memory strings("strings");
		{
			kuSaveGame writer(&out, &strings, SAVEGAME_VERSION);
			writer.WriteInt(100);
			writer.WriteInt(0);
			writer.WriteFX(static_cast<const kuDeclFX*>(declManager->FindType(DECL_FX, "fxtest/fade")));
			writer.WriteString("fxtest/fade");
			writer.WriteInt(count);
		}
		const kuSaveBytes::bytes_t stateBytes = kuSaveBytes::Bytes(out);
		const kuSaveBytes::bytes_t stringBytes = kuSaveBytes::Bytes(strings);
		kuFile_Memory in("state", reinterpret_cast<const char*>(stateBytes.data()),
		                 static_cast<int>(stateBytes.size()));
		kuFile_Memory stringsIn("strings", reinterpret_cast<const char*>(stringBytes.data()),
		                        static_cast<int>(stringBytes.size()));
		kuRestoreGame reader(&in, &stringsIn, SAVEGAME_VERSION);
		kuEntityFx probe;
		std::string error = "<no error>";
		try {
			probe.Restore(&reader);
		} catch (const kuException& e) {
			error = e.GetError();
		}
		EXPECT_NE(error.find("actions saved for an effect of 2"), std::string::npos) << count << ": " << error;
	}
}

}  // namespace
