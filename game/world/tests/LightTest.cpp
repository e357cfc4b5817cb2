// Light entities: spawn dictionaries to render lights, levels and toggles,
// fades over the game clock, breaking, the snapshot as the client and the
// independent reader (tools/gamenet.py) read it, and the save record.

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "game/GameEdit.h"
#include "game/SaveGame.h"
#include "game/physics/tests/PythonTool.h"
#include "game/physics/tests/SaveReaderTool.h"
#include "game/tests/support/GameSaves.h"
#include "game/tests/support/NetGame.h"
#include "game/world/Light.h"
#include "sound/SoundShader.h"

namespace {

using namespace kuNet;
using kuPythonTool::Shell;

// The definitions the tests spawn from. The plain light serves the single-player tests and the
// break event, while light_net, with networkSync set, is what both ends of the snapshot test use.
// damage_lamp is named by a light's def_damage key, and lamp_hum is the shader whose starts and
// stops the sound test logs.
const char* const lightDefs = R"(
entityDef light { "spawnclass" "kuLight" }
entityDef light_net { "spawnclass" "kuLight" "networkSync" "1" }
entityDef damage_lamp { "damage" "20" "radius" "200" }
sound lamp_hum { }
)";

// The constant exists for its initialiser: registering before main lets gtest run the
// environment's set-up ahead of the first test. gtest owns and deletes the object.
const testing::Environment* const environment =
    testing::AddGlobalTestEnvironment(new kuNet::Environment("def/lights.def", lightDefs));

// The room world, keeping the light definitions the game hands it.
class LightWorld : public kuRoomWorld {
public:
	// Keyed by the handle handed out and erased on free, so an entry stands for a light the game
	// still holds. Reading with operator[] creates a blank entry for an unknown handle, which is
	// why a handle is checked against -1 before it is first looked up.
	std::map<int, renderLight_s> lights;
	// Counts up from 0 and is not wound back on a free, so a stale handle cannot name a newer
	// light, and -1 stays free to mean no light.
	int nextHandle = 0;
	int AddLightDef(const renderLight_s* light) override {
		// The struct is copied, so what the game changes afterwards shows up here once it calls
		// UpdateLightDef. That is why tests tick before they read these parameters.
		lights[nextHandle] = *light;
		return nextHandle++;
	}
	void UpdateLightDef(int handle, const renderLight_s* light) override { lights[handle] = *light; }
	void FreeLightDef(int handle) override { lights.erase(handle); }
};

// Only whether a model exists is asked of these: the answer stands for a model and is never drawn.
class LampModels : public kuRecording::RenderModels {
public:
	// The names that count as existing models, compared exactly. Everything else gets null, which
	// is how a test plays a missing model.
	std::vector<std::string> known;
	kuRenderModel* CheckModel(const char* name) override {
		for (const std::string& k : known) {
			if (k == name) {
				return reinterpret_cast<kuRenderModel*>(this);
			}
		}
		return nullptr;
	}
};

// Emitters that keep what plays on them.
class Emitter : public kuSoundEmitter {
public:
	int index = 0;
	// One flag for the whole emitter: a stop on one channel clears it for all of them, and
	// CurrentlyPlaying ignores the channel it is asked about.
	bool playing = false;
	// Free just sets this. The object stays with EmitterWorld, so a test can still read the flag
	// after the game has let go of the emitter.
	bool freed = false;
	std::vector<std::string>* log = nullptr;
	void Free(bool) override { freed = true; }
	void UpdateEmitter(const kuVec3&, int, const soundShaderParms_t*) override {}
	int StartSound(const kuSoundShader* shader, const int channel, float, int, bool) override {
		playing = true;
		// A line reads as emitter index, shader, then channel, such as "start 2 lamp_hum@0". The
		// sound test builds its expected lines in this same form.
		log->push_back("start " + std::to_string(index) + " " + shader->GetName() + "@" + std::to_string(channel));
		return 1;
	}
	void ModifySound(const int, const soundShaderParms_t*) override {}
	void StopSound(const int channel) override {
		playing = false;
		log->push_back("stop " + std::to_string(index) + "@" + std::to_string(channel));
	}
	void FadeSound(const int, float, float) override {}
	bool CurrentlyPlaying(const int) const override { return playing; }
	float CurrentAmplitude() override { return 0.0f; }
	int Index() const override { return index; }
	void Reset() override {}
};

// Owns each emitter through a unique_ptr, so the raw pointers the game holds stay valid while the
// vector grows. All emitters write to one log, which keeps the order of events across them.
class EmitterWorld : public PlayRecorder {
public:
	std::vector<std::unique_ptr<Emitter>> emitters;
	std::vector<std::string> log;
	kuSoundEmitter* AllocSoundEmitter() override {
		emitters.push_back(std::make_unique<Emitter>());
		// Taken after the push, so the first emitter gets index 1.
		emitters.back()->index = static_cast<int>(emitters.size());
		emitters.back()->log = &log;
		return emitters.back().get();
	}
};

// Gives the message of the kuException that f throws. A normal return gives a text that contains
// none of the expected messages, so a missing error fails the caller's find. Exceptions of other
// types pass through.
std::string ErrorOf(const std::function<void()>& f) {
	try {
		f();
	} catch (const kuException& e) {
		return e.GetError();
	}
	return "<no error>";
}

using pairs_t = std::vector<std::pair<const char*, const char*>>;

kuDict Args(const pairs_t& pairs) {
	kuDict args;
	for (const auto& p : pairs) {
		args.Set(p.first, p.second);
	}
	return args;
}

void ExpectVec(const kuVec3& got, const kuVec3& want, const char* what) {
	EXPECT_NEAR(got.x, want.x, 1e-4f) << what;
	EXPECT_NEAR(got.y, want.y, 1e-4f) << what;
	EXPECT_NEAR(got.z, want.z, 1e-4f) << what;
}

// gtest builds a new fixture for each test, so handles start again at 0 and no lights carry over.
// The world outlives TearDown, as members are destroyed after it.
class LightTest : public NetGameTest {
protected:
	LightWorld world;

	// Loads the box without a player, then puts in the recording world, so the render lights made
	// from here on can be read back by handle.
	void StartSingle() {
		LoadBox(false);
		gameLocal.gameRenderWorld = &world;
	}
	// Spawns through the game's own path, so an error raised while spawning reaches the caller;
	// the tests of bad keys wrap this call in ErrorOf. The checks here report a failure without
	// stopping, and a failed spawn can return null.
	kuLight* Light(const pairs_t& pairs, const char* classname = "light") {
		kuDict args = Args(pairs);
		args.Set("classname", classname);
		kuEntity* ent = nullptr;
		EXPECT_TRUE(gameLocal.SpawnEntityDef(args, &ent));
		EXPECT_TRUE(ent != nullptr && ent->IsType(kuLight::Type));
		return static_cast<kuLight*>(ent);
	}
	// The colour as currently shown, scaled by level and fade. GetBaseColor, used in the snapshot
	// test, leaves the level out.
	static kuVec3 Color(const kuLight* light) {
		kuVec3 c;
		light->GetColor(c);
		return c;
	}
	// Sends one activation with no activator, handled at once without a tick. The light need not
	// change level: "count" can swallow the activation and "break" can turn it into a break. The
	// cast gives the null its entity type as an event argument.
	static void Toggle(kuLight* light) { light->ProcessEvent(&EV_Activate, static_cast<kuEntity*>(nullptr)); }
};

// Feeds the dictionaries straight to the parser, with no entity spawned. The yaw cases pin the
// wrap into one turn: -90 becomes 270 and faces (0, -1, 0), while 450 becomes 90 and faces (0, 1,
// 0).
TEST_F(LightTest, SpawnDictionariesGiveTheirRenderLights) {
	StartSingle();
	struct Case {
		const char* name;
		pairs_t args;
		bool point;
		kuVec3 radius;
		kuVec3 forward;  // the axis' first row
		kuVec3 end;
		// Set where a projected light lacks one of its vectors. The end is still taken from a
		// given target, but the axis, colour and material stay zero.
		bool bad;
	};
	const kuVec3 none(0, 0, 0);
	const Case cases[] = {
	    {"default point", {}, true, kuVec3(300, 300, 300), kuVec3(1, 0, 0), none, false},
	    {"light 200", {{"light", "200"}}, true, kuVec3(200, 200, 200), kuVec3(1, 0, 0), none, false},
	    {"radius wins over light",
	     {{"light", "200"}, {"light_radius", "10 20 30"}},
	     true,
	     kuVec3(10, 20, 30),
	     kuVec3(1, 0, 0),
	     none,
	     false},
	    {"projected, end at the target",
	     {{"light_target", "0 0 -100"}, {"light_up", "0 50 0"}, {"light_right", "50 0 0"}},
	     false,
	     none,
	     kuVec3(1, 0, 0),
	     kuVec3(0, 0, -100),
	     false},
	    {"projected with an end",
	     {{"light_target", "0 0 -100"}, {"light_up", "0 50 0"}, {"light_right", "50 0 0"}, {"light_end", "0 0 -50"}},
	     false,
	     none,
	     kuVec3(1, 0, 0),
	     kuVec3(0, 0, -50),
	     false},
	    {"target without up",
	     {{"light_target", "0 0 -100"}, {"light_right", "50 0 0"}},
	     false,
	     none,
	     none,
	     kuVec3(0, 0, -100),
	     true},
	    {"up without target", {{"light_up", "0 50 0"}}, false, none, none, none, true},
	    {"angle -90 is yaw 270", {{"angle", "-90"}}, true, kuVec3(300, 300, 300), kuVec3(0, -1, 0), none, false},
	    {"angle 450 is yaw 90", {{"angle", "450"}}, true, kuVec3(300, 300, 300), kuVec3(0, 1, 0), none, false},
	    {"rotation wins over angle",
	     {{"angle", "90"}, {"rotation", "0 0 1 0 1 0 -1 0 0"}},
	     true,
	     kuVec3(300, 300, 300),
	     kuVec3(0, 0, 1),
	     none,
	     false},
	};
	kuGameEdit edit;
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		const kuDict args = Args(c.args);
		renderLight_s light;
		edit.ParseSpawnArgsToRenderLight(&args, &light);
		EXPECT_EQ(light.isPointLight, c.point);
		ExpectVec(light.pointRadius, c.radius, "radius");
		ExpectVec(light.axis[0], c.forward, "forward");
		ExpectVec(light.projEnd, c.end, "end");
		if (c.bad) {
			// the rest stays cleared
			EXPECT_EQ(light.materialParms[SHADERPARM_RED], 0.0f);
			EXPECT_EQ(light.material, nullptr);
		} else {
			EXPECT_EQ(light.materialParms[SHADERPARM_RED], 1.0f);
			EXPECT_EQ(light.materialParms[SHADERPARM_ALPHA], 1.0f);
		}
	}
	// a turn of 90 degrees comes out exact
	const kuDict turned = Args({{"angle", "90"}});
	renderLight_s light;
	edit.ParseSpawnArgsToRenderLight(&turned, &light);
	// Compared without tolerance on purpose. The cosine of 90 degrees in floats is a tiny non-zero
	// number, which ExpectVec would let through.
	EXPECT_EQ(light.axis[0], kuVec3(0, 1, 0));
	EXPECT_EQ(light.axis[1], kuVec3(-1, 0, 0));
	EXPECT_EQ(light.axis[2], kuVec3(0, 0, 1));
}

TEST_F(LightTest, LevelsDimOneStepAToggleAndCountSkipsActivations) {
	StartSingle();
	kuLight* light = Light({{"levels", "3"}, {"_color", "0.9 0.6 0.3"}});
	EXPECT_EQ(light->GetLevel(), 3);
	// Each activation goes one level down, and from 0 the light wraps to full. At level 2 of 3 the
	// colour is two thirds of the spawn colour: 0.6 0.4 0.2.
	const int levels[] = {2, 1, 0, 3, 2};
	for (int level : levels) {
		Toggle(light);
		EXPECT_EQ(light->GetLevel(), level);
		ExpectVec(Color(light), kuVec3(0.9f, 0.6f, 0.3f) * (level / 3.0f), "colour");
	}

	kuLight* counted = Light({{"count", "2"}});
	// With a count of 2, every second activation toggles: the first leaves level 1, the second
	// gives 0, the third leaves 0, the fourth gives 1. The counter therefore starts over after
	// each toggle.
	const int expected[] = {1, 0, 0, 1, 1};
	for (int level : expected) {
		Toggle(counted);
		EXPECT_EQ(counted->GetLevel(), level);
	}

	kuLight* off = Light({{"start_off", "1"}});
	EXPECT_EQ(off->GetLevel(), 0);
	ExpectVec(Color(off), kuVec3(0, 0, 0), "off");
	Tick();
	// A light that is off still has a render light, made by the tick and coloured black. Stopping
	// here on -1 keeps the lookup below from inventing an entry.
	ASSERT_NE(off->GetLightDefHandle(), -1);
	EXPECT_EQ(world.lights[off->GetLightDefHandle()].materialParms[SHADERPARM_RED], 0.0f);
}

TEST_F(LightTest, AFadeFollowsTheClockAndStopsThinkingAtItsEnd) {
	StartSingle();
	kuLight* light = Light({{"_color", "1 0.5 0.25"}});
	Tick();
	// Read right before the fade begins, with no tick between, so it is the fade's own start time.
	const int start = gameLocal.time;
	light->FadeOut(2.0f);
	EXPECT_TRUE(light->IsFading());
	while (gameLocal.time < start + 1000) {
		Tick();
	}
	// Worked out from the time actually reached, since ticks need not land on 1000 ms. A stop at
	// 1008 ms, for example, gives 1 - 1008 / 2000 = 0.496.
	const float f = 1.0f - (gameLocal.time - start) / 2000.0f;
	ExpectVec(Color(light), kuVec3(1.0f, 0.5f, 0.25f) * f, "halfway");
	// Guards the loop above: it may overshoot the halfway point by 20 ms at most.
	EXPECT_NEAR(f, 0.5f, 0.01f);
	while (gameLocal.time < start + 2000) {
		Tick();
	}
	ExpectVec(Color(light), kuVec3(0, 0, 0), "end");
	EXPECT_FALSE(light->IsFading());
	EXPECT_EQ(light->thinkFlags & TF_THINK, 0);
	// The black must also have reached the renderer: a light that stopped thinking before its last
	// update would keep a dim glow here.
	EXPECT_EQ(world.lights[light->GetLightDefHandle()].materialParms[SHADERPARM_GREEN], 0.0f);

	// and back in to the spawn colour at full level
	light->FadeIn(0.5f);
	// Must outlast the 500 ms fade, which 40 ticks do if each is at least 12.5 ms long.
	Tick(40);
	EXPECT_EQ(light->GetLevel(), light->GetLevelCount());
	ExpectVec(Color(light), kuVec3(1.0f, 0.5f, 0.25f), "faded in");
}

TEST_F(LightTest, ABreakWhenActivatedLightBreaksOnceAndDoesNoRadiusDamageInSinglePlayer) {
	StartSingle();
	kuNetBox* victim = Spawn("net_box", "takedamage=1");
	kuLight* light = Light({{"break", "1"}, {"def_damage", "damage_lamp"}, {"origin", "0 0 10"}});
	Tick();
	Toggle(light);
	EXPECT_TRUE(light->IsBroken());
	EXPECT_EQ(light->GetLevel(), 1);  // breaking is not a toggle
	// damage_lamp would deal 20 within a radius of 200, so an entry here would mean that the break
	// hurt its surroundings.
	EXPECT_TRUE(victim->damage.empty());
	// the next activation toggles as any other
	Toggle(light);
	EXPECT_EQ(light->GetLevel(), 0);
	EXPECT_TRUE(light->IsBroken());
}

TEST_F(LightTest, AHostSendsAndKeepsTheBreakAndAClientBreaksOnTheEvent) {
	StartHost();
	Tick();
	kuLight* light = Light({{"break", "1"}});
	// Drops whatever was sent while starting and spawning, so the count below is of the
	// activation's messages alone.
	net.lobby.sent.clear();
	Toggle(light);
	ASSERT_EQ(net.lobby.sent.size(), 1u);
	// The tool decodes the raw bytes by itself, so a change of the event's number or layout on the
	// game's side alone fails here.
	const std::string decoded =
	    Shell("/usr/bin/python3 tools/gamenet.py entityevent " + Hex(net.lobby.sent[0].bytes) + " none");
	EXPECT_NE(decoded.find("\"event\": 2"), std::string::npos) << decoded;
	EXPECT_NE(decoded.find("\"size\": 0"), std::string::npos) << decoded;
	EXPECT_NE(gameLocal.savedNetEvents.Start(), nullptr);

	StartClient();
	gameLocal.gameRenderWorld = &world;
	// Spawned without the "break" key, so the event by itself has to break it.
	kuLight* copy = Light({});
	Message none;
	EXPECT_TRUE(copy->ClientReceiveEvent(kuLight::EVENT_BECOMEBROKEN, 0, none.Read()));
	EXPECT_TRUE(copy->IsBroken());
}

TEST_F(LightTest, TheSnapshotCarriesLevelColourAndRadiusAndTheClientSlidesTheColour) {
	StartHost();
	gameLocal.gameRenderWorld = &world;
	kuLight* light =
	    Light({{"levels", "2"}, {"_color", "1 0.5 0"}, {"light", "120"}, {"origin", "8 16 32"}}, "light_net");
	Toggle(light);  // level 1 of 2
	Message m;
	light->WriteToSnapshot(m.msg);
	const std::vector<uint8_t> bytes(m.buffer, m.buffer + m.msg.GetSize());
	const std::string decoded = Shell("/usr/bin/python3 tools/gamenet.py light " + Hex(bytes));
	EXPECT_NE(decoded.find("\"level\": 1"), std::string::npos) << decoded;
	// Colours travel as bytes, rounded down: 0.5 * 255 = 127.5 is sent as 127 and reads back as
	// 0.498. The parms carry the colour at level 1 of 2, so green is 0.25 * 255 = 63.75, sent as
	// 63, or 0.2471.
	EXPECT_NE(decoded.find("\"color\": [1.0, 0.498, 0.0]"), std::string::npos) << decoded;
	EXPECT_NE(decoded.find("\"radius\": [120.0, 120.0, 120.0]"), std::string::npos) << decoded;
	EXPECT_NE(decoded.find("\"parms\": [0.498, 0.2471, 0.0, 1.0]"), std::string::npos) << decoded;
	EXPECT_NE(decoded.find("\"origin\": [8.0, 16.0, 32.0]"), std::string::npos) << decoded;
	EXPECT_NE(decoded.find("\"kind\": \"none\""), std::string::npos) << decoded;
	EXPECT_NE(decoded.find("\"overflowed\": false"), std::string::npos) << decoded;

	// a client light at full level, white: the level comes at once, the colour slides
	StartClient();
	gameLocal.gameRenderWorld = &world;
	// Starts at level 2, white and with radius 300, so it differs from the snapshot in every value
	// checked below.
	kuLight* copy = Light({{"levels", "2"}, {"light", "300"}}, "light_net");
	copy->ReadFromSnapshot(m.Read());
	EXPECT_EQ(copy->GetLevel(), 1);
	EXPECT_EQ(copy->GetRenderLight()->pointRadius, kuVec3(120, 120, 120));
	ExpectVec(copy->GetBaseColor(), kuVec3(1, 1, 1), "not yet");
	copy->ClientThink(0, 0.5f, false);
	// Green is the midpoint between the old 1 and the received 127/255, about 0.749. Blue is
	// halfway from 1 to 0.
	ExpectVec(copy->GetBaseColor(), kuVec3(1.0f, 0.75f + 0.5f * (127.0f / 255.0f - 0.5f), 0.5f), "halfway");
	copy->ClientThink(0, 1.0f, false);
	ExpectVec(copy->GetBaseColor(), kuVec3(1.0f, 127.0f / 255.0f, 0.0f), "there");
	// the same snapshot again moves nothing more
	copy->ReadFromSnapshot(m.Read());
	copy->ClientThink(0, 0.5f, false);
	// Had the repeated snapshot begun a new slide from white, the half step would show green 0.749
	// and blue 0.5 again.
	ExpectVec(copy->GetBaseColor(), kuVec3(1.0f, 127.0f / 255.0f, 0.0f), "still");

	// a snapshot cut inside its fields changes nothing past the binding
	Message cut;
	// Eight bytes end the message before all its fields are in. A level or radius taken from past
	// the end would replace the 1 and 120 checked below.
	for (int i = 0; i < 8; i++) {
		cut.msg.WriteByte(m.buffer[i]);
	}
	copy->ReadFromSnapshot(cut.Read());
	EXPECT_EQ(copy->GetLevel(), 1);
	EXPECT_EQ(copy->GetRenderLight()->pointRadius, kuVec3(120, 120, 120));
}

TEST_F(LightTest, ASavedLightComesBackWithItsLevelFadeAndOffset) {
	StartSingle();
	kuLight* light = Light({{"name", "lamp"}, {"levels", "4"}, {"count", "3"}, {"_color", "0.5 0.5 1"}});
	// Two of the three counted activations: the level stays at 4, and the pending count of 2 is
	// what the save has to carry.
	Toggle(light);
	Toggle(light);
	Tick();
	light->FadeOut(10.0f);
	Tick();
	// Copied before the shutdown, in the middle of the fade, because the light itself does not
	// outlive it.
	kuVec3 color = Color(light);
	const kuGameSaves::save_t save = kuGameSaves::Save();
	gameLocal.Shutdown();
	gameLocal.Init();
	kuFile_Memory stateIn("state", reinterpret_cast<const char*>(save.state.data()),
	                      static_cast<int>(save.state.size()));
	kuFile_Memory stringsIn("strings", reinterpret_cast<const char*>(save.strings.data()),
	                        static_cast<int>(save.strings.size()));
	ASSERT_TRUE(gameLocal.InitFromSaveGame("maps/box.map", &world, nullptr, &stateIn, &stringsIn, SAVEGAME_VERSION));
	kuEntity* ent = gameLocal.FindEntity("lamp");
	ASSERT_TRUE(ent != nullptr && ent->IsType(kuLight::Type));
	kuLight* copy = static_cast<kuLight*>(ent);
	EXPECT_EQ(copy->GetLevel(), 4);
	EXPECT_EQ(copy->GetLevelCount(), 4);
	EXPECT_TRUE(copy->IsFading());
	ExpectVec(Color(copy), color, "colour");
	// No tick has run since the restore, so restoring itself must have registered the render
	// light.
	EXPECT_NE(copy->GetLightDefHandle(), -1);
	// the count of activations came back too: the third toggles
	Toggle(copy);
	EXPECT_EQ(copy->GetLevel(), 3);

	// The restored map has to go first, so that the sweep's repeated restores begin without a
	// running game.
	gameLocal.MapShutdown();
	kuGameSaves::ExpectOutOfMemoryRestoresLeaveNothing(save, [this](kuFile* state, kuFile* strings) {
		return gameLocal.InitFromSaveGame("maps/box.map", &world, nullptr, state, strings, SAVEGAME_VERSION);
	});
}

TEST_F(LightTest, ABreakableLightFindsItsBrokenModelByName) {
	StartSingle();
	LampModels models;
	kuRenderModelManager* saved = renderModelManager;
	renderModelManager = &models;
	struct Case {
		pairs_t args;
		std::vector<std::string> known;
		const char* broken;
	};
	// The derived name puts "_broken" before the first dot, not the last, so lamp.v2.lwo gives
	// lamp_broken.v2.lwo; a name without a dot gets it at the end. A derived model that does not
	// exist leaves the name empty, while a missing one given by "broken" is an error, tested
	// below.
	const Case cases[] = {
	    {{{"model", "models/lamp.lwo"}, {"health", "10"}}, {"models/lamp_broken.lwo"}, "models/lamp_broken.lwo"},
	    {{{"model", "models/lamp.lwo"}, {"health", "10"}}, {}, ""},
	    {{{"model", "lamp"}, {"health", "10"}}, {"lamp_broken"}, "lamp_broken"},
	    {{{"model", "models/lamp.v2.lwo"}, {"health", "10"}},
	     {"models/lamp_broken.v2.lwo"},
	     "models/lamp_broken.v2.lwo"},
	    {{{"model", "models/lamp.lwo"}, {"health", "10"}, {"broken", "models/shards.lwo"}},
	     {"models/shards.lwo"},
	     "models/shards.lwo"},
	    // not breakable: the key is kept as given and never looked for
	    {{{"model", "models/lamp.lwo"}, {"broken", "models/elsewhere.lwo"}}, {}, "models/elsewhere.lwo"},
	};
	for (const Case& c : cases) {
		// Set before the spawn, because that is when the light looks for its broken model.
		models.known = c.known;
		kuLight* light = Light(c.args);
		ASSERT_NE(light, nullptr);
		EXPECT_STREQ(light->GetBrokenModelName(), c.broken) << c.args[0].second;
		// Reads the second pair of the case, so "health" has to stay in second place in the table.
		EXPECT_EQ(light->flags.takeDamage, c.args.size() > 1 && std::string(c.args[1].first) == "health");
		delete light;
	}
	models.known.clear();
	EXPECT_NE(ErrorOf([&] {
		          Light({{"model", "models/lamp.lwo"}, {"health", "10"}, {"broken", "models/gone.lwo"}});
	          }).find("Model 'models/gone.lwo' not found for entity"),
	          std::string::npos);
	EXPECT_NE(ErrorOf([&] {
		          Light({{"health", "10"}});
	          }).find("Breakable light without a model set on entity"),
	          std::string::npos);
	EXPECT_NE(ErrorOf([&] { Light({{"levels", "0"}}); }).find("Invalid light level set on entity"), std::string::npos);
	renderModelManager = saved;
}

TEST_F(LightTest, TargetedLightsShareTheSoundOfTheirSourceAndOffStopsIt) {
	StartSingle();
	EmitterWorld sounds;
	kuSoundWorld* savedSounds = gameLocal.gameSoundWorld;
	gameLocal.gameSoundWorld = &sounds;
	kuLight* follower = Light({{"name", "follower"}, {"s_shader", "lamp_hum"}});
	kuLight* plain = Light({{"name", "plain"}});
	kuLight* source = Light({{"name", "source"},
	                         {"s_shader", "lamp_hum"},
	                         {"target", "follower"},
	                         {"target2", "plain"},
	                         {"target3", "t1"}});
	ASSERT_NE(source->GetSoundEmitter(), nullptr);
	// Kept now because the follower drops its own emitter on the next tick, after which it could
	// no longer be reached through the light.
	kuSoundEmitter* own = follower->GetSoundEmitter();
	ASSERT_NE(own, nullptr);
	Tick();
	EXPECT_EQ(follower->GetSoundSourceLight(), source);
	EXPECT_EQ(plain->GetSoundSourceLight(), source);
	EXPECT_EQ(follower->GetSoundEmitter(), nullptr);
	EXPECT_TRUE(static_cast<Emitter*>(own)->freed);
	// from its next presentation its render light and model carry the source's emitter
	Tick();
	EXPECT_EQ(world.lights[follower->GetLightDefHandle()].soundEmitter, source->GetSoundEmitter());
	EXPECT_EQ(follower->GetRenderEntity()->soundEmitter, source->GetSoundEmitter());

	// off stops the playing sound, on starts it again
	const int index = source->GetSoundEmitter()->Index();
	// Discards the sounds started by spawning, leaving just the stop and start that Off and On
	// cause.
	sounds.log.clear();
	source->Off();
	source->On();
	EXPECT_EQ(sounds.log, (std::vector<std::string>{"stop " + std::to_string(index) + "@0",
	                                                "start " + std::to_string(index) + " lamp_hum@0"}));
	sounds.log.clear();
	// The source's hum must go on: a light that merely shares a sound does not stop or restart it.
	plain->Off();  // nothing of its own plays
	plain->On();
	EXPECT_TRUE(sounds.log.empty());
	// the entities free their emitters while the emitters still exist
	gameLocal.MapShutdown();
	gameLocal.gameSoundWorld = savedSounds;
}

TEST_F(LightTest, TheIndependentReaderWalksTheLightsRecordToTheByte) {
	StartSingle();
	kuLight* light = Light({{"levels", "2"},
	                        {"count", "2"},
	                        {"_color", "1 0.5 0.25"},
	                        {"light", "64"},
	                        {"origin", "1 2 3"},
	                        {"break", "1"}});
	// The activation is swallowed by the count, so the record reads level 2 of 2 and toggle 1 of
	// 2.
	Toggle(light);  // the first of two activations
	Tick();
	light->Fade(kuVec4(0, 0, 0, 1), 1.5f);
	SaveFiles files;
	// The object list goes first, as the light's record can refer to other objects, and then this
	// one light instead of the whole game.
	files.Write([&](kuSaveGame& save) {
		save.WriteObjectList();
		light->Save(&save);
	});
	// No tick has run since Fade was called, so this is still the fade's start, and its end is 1.5
	// s later, at start + 1500.
	const int start = gameLocal.time;
	// The fifth material parameter is taken from the light itself, since its value is not fixed by
	// the spawn keys above; the rest of the text is spelled out.
	EXPECT_EQ(kuPythonTool::ReadSave(files, "--light", "light_save"),
	          std::string("light 1 2 3 point 64 64 64 - 1 0.5 0.25 1 ") +
	              va("%g", light->GetRenderLight()->materialParms[4]) + " 0 0 0\n" +
	              "offset 0 0 0 1 0 0 0 1 0 0 0 1 0\n"
	              "levels 2 of 2 colour 1 0.5 0.25 broken - break 1 toggle 1 of 2 source 0\n" +
	              va("fade 1 0.5 0.25 1 to 0 0 0 1 %d %d stopped 0\nend\n", start, start + 1500));
}

}  // namespace
