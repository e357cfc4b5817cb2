// The entity base over a running box map with recording render and sound
// worlds, model and GUI managers: spawning from tables of dictionaries, the
// render world reached only for a change, hiding and showing, the two
// spawn-argument parsers by their keys and defaults, destruction in its
// order from several states, and the save record restored into a fresh game
// with new render handles and its counts refused past their limits.

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "framework/decls/DeclSkin.h"
#include "framework/files/File.h"
#include "framework/files/File_SaveGame.h"
#include "game/Event.h"
#include "game/GameEdit.h"
#include "game/SaveGame.h"
#include "game/script/Script_Thread.h"
#include "game/tests/GameTestSupport.h"
#include "game/tests/support/BoxGame.h"
#include "game/tests/support/GameSaves.h"
#include "game/tests/support/SaveBytes.h"
#include "kulib/Heap.h"
#include "kulib/LangDict.h"
#include "renderer/materials/Material.h"
#include "renderer/models/Model_local.h"
#include "sound/SoundShader.h"
#include "tests/support/QuietSoundWorld.h"

namespace {

using namespace kuBoxGame;

// One log for the doubles and the test class, so the order of calls across render world, sounds,
// models and GUIs can be compared. The local static is built at its first use, whichever object
// writes first. Tests clear it just before the part they look at.
std::vector<std::string>& Log() {
	static std::vector<std::string> log;
	return log;
}

// "probe_script" has an init and a destroy, so an entity that uses it needs a thread for its
// constructor and has something to run at its end. "waiter" is the function that Populate
// registers for a signal.
const char* const entityScript =
    "float GAME_FPS;\nvoid vork_main() {\n}\n"
    "object probe_script {\n\tfloat value;\n\tvoid init();\n\tvoid destroy();\n};\n"
    "void probe_script::init() {\n}\nvoid probe_script::destroy() {\n}\n"
    "void waiter() {\n}\n";

// "probe_plain" lets a map's text spawn the test class by its classname. "probe_modeldef" is left
// without a mesh for the fallback in the render entity parser.
const char* const entityDefs = R"(
entityDef probe_plain { "spawnclass" "kuTestEntity" "health" "25" }
model probe_modeldef { }
)";

// Before the box game's declarations start.
class EntityEnvironment : public testing::Environment {
public:
	void SetUp() override { WriteFile("def/entitytest.def", entityDefs); }
};
// googletest sets environments up in the order of their registration, and objects in one source
// file are initialised from top to bottom. This line therefore has to stay above the next one for
// the definitions to be on disk in time.
const testing::Environment* const entityEnvironment = testing::AddGlobalTestEnvironment(new EntityEnvironment);
const testing::Environment* const boxEnvironment = testing::AddGlobalTestEnvironment(new Environment);

// A model of fixed bounds.
class ModelDouble : public kuRenderModelStatic {
public:
	explicit ModelDouble(const char* modelName) {
		InitEmpty(modelName);
		// The cube of 16 units reappears as the bounds of a render entity, which shows that they
		// were taken from the model.
		bounds = kuBounds(kuVec3(-8, -8, 0), kuVec3(8, 8, 16));
	}
	void Reset() override { Log().push_back(std::string("model Reset ") + Name()); }
};

// Owns the models it hands out. They are held by unique_ptr, so the pointers given to entities
// stay valid when the vector grows; the GUI and sound doubles do the same.
class ModelsDouble : public kuRecording::RenderModels {
public:
	std::vector<std::unique_ptr<ModelDouble>> models;
	// "models/..." are found; anything else is the manager's default, here none.
	kuRenderModel* FindModel(const char* modelName) override {
		Log().push_back(std::string("model Find ") + modelName);
		// Seven is the length of "models/", so just the start of the name is compared.
		if (kuStr::Cmpn(modelName, "models/", 7) != 0) {
			return nullptr;
		}
		models.push_back(std::make_unique<ModelDouble>(modelName));
		return models.back().get();
	}
};

// Keeps the state calls in one list, so a test can check not only the values but also that
// StateChanged comes after them.
class GuiDouble : public kuRecording::Gui {
public:
	std::string name;
	bool unique = false;
	std::vector<std::string> states;
	void SetStateString(const char* var, const char* value) override {
		states.push_back(std::string(var) + "=" + value);
	}
	void SetStateBool(const char* var, const bool value) override {
		states.push_back(std::string(var) + "=" + (value ? "1" : "0"));
	}
	void StateChanged(int time, bool) override { states.push_back("changed@" + std::to_string(time)); }
};

class GuisDouble : public kuRecording::Guis {
public:
	std::vector<std::unique_ptr<GuiDouble>> guis;
	kuUserInterface* FindGui(const char* path, bool autoLoad, bool needUnique, bool forceUnique) override {
		// Each flag adds a word to the entry, so a test can compare the whole request as one line.
		Log().push_back(std::string("gui Find ") + path + (autoLoad ? " load" : "") + (needUnique ? " unique" : "") +
		                (forceUnique ? " forced" : ""));
		// Each call makes a new GUI, also for a path asked for before. Two entities with the same
		// path therefore get different objects here.
		guis.push_back(std::make_unique<GuiDouble>());
		guis.back()->name = path;
		guis.back()->unique = needUnique;
		return guis.back().get();
	}
};

// Render-entity handles from 1 on, every call recorded.
class RecordingWorld : public kuRoomWorld {
public:
	// Counts up and does not reuse a freed handle, so a number in the log stands for one add.
	// Tests set it to make the handles of a new world differ from those of an old one.
	int nextHandle = 1;
	// The handles added and not yet freed. An empty list at the end of a test means that each
	// entity definition was given back.
	std::vector<int> live;
	int AddEntityDef(const renderEntity_s* re) override {
		live.push_back(nextHandle);
		// The x-ray index is part of the entry because an entity may add two definitions, and the
		// handle alone does not tell which is which.
		Log().push_back("render add " + std::to_string(nextHandle) + " xray " + std::to_string(re->xraySkinIndex));
		return nextHandle++;
	}
	void UpdateEntityDef(int handle, const renderEntity_s*) override {
		Log().push_back("render update " + std::to_string(handle));
	}
	void FreeEntityDef(int handle) override {
		// Logged before the search, so freeing a handle this world did not hand out still shows
		// up, while the list stays unchanged.
		Log().push_back("render free " + std::to_string(handle));
		for (size_t i = 0; i < live.size(); i++) {
			if (live[i] == handle) {
				live.erase(live.begin() + static_cast<long>(i));
				break;
			}
		}
	}
};

class EmitterDouble : public kuSoundEmitter {
public:
	int index;
	bool freed = false;
	explicit EmitterDouble(int index) : index(index) {}
	void Free(bool immediate) override {
		// Sets a mark and logs, but deletes nothing: the emitter stays with SoundsDouble, and a
		// later lookup by its index still finds it.
		freed = true;
		Log().push_back(std::string("emitter free") + (immediate ? " now" : " later"));
	}
	void UpdateEmitter(const kuVec3& origin, int listenerId, const soundShaderParms_t* parms) override {
		Log().push_back("emitter update listener " + std::to_string(listenerId) + " flags " +
		                std::to_string(parms->flags));
	}
	int StartSound(const kuSoundShader* shader, const int channel, float, int, bool) override {
		Log().push_back(std::string("emitter start ") + shader->GetName() + " channel " + std::to_string(channel));
		// The length of the sound. Zero keeps the results of StartSound the same whether or not a
		// sound was played.
		return 0;
	}
	void ModifySound(const int, const soundShaderParms_t*) override {}
	void StopSound(const int) override {}
	void FadeSound(const int, float, float) override {}
	bool CurrentlyPlaying(const int) const override { return false; }
	float CurrentAmplitude() override { return 0.0f; }
	int Index() const override { return index; }
	void Reset() override {}
};

class SoundsDouble : public kuQuietSoundWorld {
public:
	std::vector<std::unique_ptr<EmitterDouble>> emitters;
	kuSoundEmitter* AllocSoundEmitter() override {
		// Indices start at 1, so the first emitter has index 1 and lies at position 0 of the
		// vector.
		emitters.push_back(std::make_unique<EmitterDouble>(static_cast<int>(emitters.size()) + 1));
		return emitters.back().get();
	}
	kuSoundEmitter* EmitterForIndex(int index) override {
		// Index 0 and anything past the last emitter give null; 1 gives the first entry. The range
		// is checked before 1 is taken off.
		return index >= 1 && index <= static_cast<int>(emitters.size()) ? emitters[index - 1].get() : nullptr;
	}
	// One more than the emitters held, because index 0 counts as well: with two emitters the valid
	// indices end at 2 and the count is 3.
	int NumEmitters() const override { return static_cast<int>(emitters.size()) + 1; }
};

}  // namespace

// A plain entity whose constructor marks it for the network and whose Hide is recorded.
class kuTestEntity : public kuEntity {
public:
	CLASS_PROTOTYPE(kuTestEntity);
	// The opposite of the usual zero, so a test can tell a missing "networkSync" key, which leaves
	// the flag on, from the value "0", which turns it off.
	kuTestEntity() { flags.networkSync = true; }
	void Hide() override {
		// Logged before the base class acts, so the entry shows that the virtual function was
		// reached even when the entity was hidden already.
		Log().push_back(std::string("Hide ") + GetName());
		kuEntity::Hide();
	}
};
CLASS_DECLARATION(kuEntity, kuTestEntity)
END_CLASS

namespace {

// Runs each test on an empty map with all doubles in place. The world and the managers are
// members, so they outlive the game, which TearDown takes down first.
class EntityTest : public GameTest {
protected:
	RecordingWorld world;
	SoundsDouble sounds;
	ModelsDouble models;
	GuisDouble guis;
	// The managers that were installed before the test, put back in TearDown because the pointers
	// are global.
	kuRenderModelManager* savedModels = nullptr;
	kuUserInterfaceManager* savedGuis = nullptr;

	void SetUp() override {
		// Written before the base class sets the game up, so the script is there when the game
		// starts.
		WriteFile("script/vork_main.script", entityScript);
		GameTest::SetUp();
		savedModels = renderModelManager;
		savedGuis = uiManager;
		// The doubles go in before the map is loaded, so no entity of this map gets a model or GUI
		// from the real managers.
		renderModelManager = &models;
		uiManager = &guis;
		// One room of 1024 units a side around the origin holds the entities of these tests, whose
		// origins are small.
		world.AddRoom(kuVec3(-512, -512, -512), kuVec3(512, 512, 512));
		const std::string map = Map("entities", Ent("\"classname\" \"worldspawn\""));
		gameLocal.InitFromNewMap(map.c_str(), &world, &sounds, -2, 0);
		// Drops what loading the map logged, so a test starts with its own calls.
		Log().clear();
	}
	void TearDown() override {
		// The game goes down while the doubles are still installed, because destroying entities
		// calls into them. Restoring the pointers first would send those calls to managers that do
		// not know the objects.
		GameTest::TearDown();
		renderModelManager = savedModels;
		uiManager = savedGuis;
		roles.multiplayer = false;
		// The dictionary is global, so entries added by the localisation test would otherwise
		// reach the tests after it.
		kuLocalization::ClearDictionary();
	}

	static kuTestEntity* Spawn(std::initializer_list<std::pair<const char*, const char*>> keys) {
		kuDict args;
		for (const auto& kv : keys) {
			args.Set(kv.first, kv.second);
		}
		// Spawning by the type record gives the test class whatever the keys say, also with a
		// "classname" of probe_plain among them.
		return static_cast<kuTestEntity*>(gameLocal.SpawnEntityType(kuTestEntity::Type, &args));
	}
	// Compares whole lines, so a handle of 1 is not found in a line about 10. The position in the
	// log does not matter; tests that need the order compare the log itself.
	static bool Logged(const std::string& line) {
		for (const std::string& l : Log()) {
			if (l == line) {
				return true;
			}
		}
		return false;
	}
};

// ---- spawning -------------------------------------------------------------------------------

TEST_F(EntityTest, SpawningReadsTheBaseKeysIntoFieldsAndFlags) {
	struct case_t {
		std::vector<std::pair<const char*, const char*>> keys;
		// Set during the spawn because some keys depend on it: "slowmo" "0" puts an entity in time
		// group 1 in a single player game but leaves it in group 0 in multiplayer.
		bool multiplayer;
		std::function<void(kuTestEntity*)> check;
	};
	const case_t cases[] = {
	    {{},
	     false,
	     [](kuTestEntity* e) {
		     // A generated name is the class, the definition's name and the entity number joined
		     // by underscores. Without a definition the middle part is empty, which gives the two
		     // underscores in a row.
		     EXPECT_EQ(std::string(e->GetName()), "kuTestEntity__" + std::to_string(e->entityNumber));
		     EXPECT_STREQ(e->GetEntityDefName(), "*unknown*");
		     EXPECT_EQ(e->entityDefNumber, -1);
		     EXPECT_EQ(e->timeGroup, 0);
		     EXPECT_FALSE(e->flags.neverDormant);  // the key's default overrides the constructor's
		     EXPECT_TRUE(e->flags.networkSync);    // absent: as the constructor left it
		     EXPECT_FALSE(e->IsHidden());
		     EXPECT_EQ(e->health, 0);
		     EXPECT_EQ(e->dormantStart, gameLocal.time - 2900);
		     // One more than the entity number, so that entity 0 does not get the listener number
		     // 0, which is what the sound parser leaves as its default.
		     EXPECT_EQ(e->refSound.listenerId, e->entityNumber + 1);
		     EXPECT_EQ(e->renderEntity.entityNumber, e->entityNumber);
		     EXPECT_EQ(e->renderEntity.xraySkinIndex, 1);
		     // No bounds and no size were given, so the physics has no clip model; the rows
		     // further down that give them have exactly one.
		     EXPECT_EQ(e->GetPhysics()->GetNumClipModels(), 0);
	     }},
	    {{{"classname", "probe_plain"}, {"health", "25"}},
	     false,
	     [](kuTestEntity* e) {
		     EXPECT_EQ(std::string(e->GetName()), "kuTestEntity_probe_plain_" + std::to_string(e->entityNumber));
		     EXPECT_STREQ(e->GetEntityDefName(), "probe_plain");
		     EXPECT_EQ(e->health, 25);
	     }},
	    {{{"name", "fast"}, {"slowmo", "0"}}, false, [](kuTestEntity* e) { EXPECT_EQ(e->timeGroup, 1); }},
	    {{{"name", "mpfast"}, {"slowmo", "0"}}, true, [](kuTestEntity* e) { EXPECT_EQ(e->timeGroup, 0); }},
	    {{{"name", "unsynced"}, {"networkSync", "0"}},
	     false,
	     [](kuTestEntity* e) { EXPECT_FALSE(e->flags.networkSync); }},
	    {{{"name", "flagged"},
	      {"noGrab", "1"},
	      {"cinematic", "1"},
	      {"solidForTeam", "2"},
	      {"neverDormant", "1"},
	      {"origin", "1 2 3"},
	      {"angle", "90"}},
	     false,
	     [](kuTestEntity* e) {
		     EXPECT_TRUE(e->noGrab);
		     EXPECT_TRUE(e->cinematic);
		     EXPECT_TRUE(e->flags.solidForTeam);
		     EXPECT_TRUE(e->flags.neverDormant);
		     EXPECT_EQ(e->GetPhysics()->GetOrigin(), kuVec3(1, 2, 3));
		     EXPECT_TRUE(e->GetPhysics()->GetAxis().Compare(kuAngles(0, 90, 0).ToMat3(), 1e-5f));
		     EXPECT_EQ(e->renderEntity.origin, kuVec3(1, 2, 3));
	     }},
	    {{{"name", "boxed"}, {"mins", "-1 -2 -3"}, {"maxs", "1 2 3"}},
	     false,
	     [](kuTestEntity* e) {
		     ASSERT_EQ(e->GetPhysics()->GetNumClipModels(), 1);
		     EXPECT_EQ(e->GetPhysics()->GetBounds(), kuBounds(kuVec3(-1, -2, -3), kuVec3(1, 2, 3)));
	     }},
	    {{{"name", "sized"}, {"size", "4 6 8"}},
	     false,
	     [](kuTestEntity* e) {
		     // A size is centred in x and y but stands on its origin in z: 4 6 8 gives -2 to 2, -3
		     // to 3 and 0 to 8.
		     EXPECT_EQ(e->GetPhysics()->GetBounds(), kuBounds(kuVec3(-2, -3, 0), kuVec3(2, 3, 8)));
	     }},
	    // side counts a trace model cannot hold are held to its limit before anything multiplies them
	    {{{"name", "drum"}, {"size", "16 16 16"}, {"cylinder", "1410065407"}},
	     false,
	     [](kuTestEntity* e) {
		     ASSERT_EQ(e->GetPhysics()->GetNumClipModels(), 1);
		     EXPECT_EQ(e->GetPhysics()->GetBounds()[1].z, 16.0f);
	     }},
	    {{{"name", "spike"}, {"size", "16 16 16"}, {"cone", "2147483647"}},
	     false,
	     [](kuTestEntity* e) { EXPECT_EQ(e->GetPhysics()->GetNumClipModels(), 1); }},
	    {{{"name", "xray"}, {"skin_xray", "skins/probe_xray"}},
	     false,
	     [](kuTestEntity* e) {
		     ASSERT_NE(e->xraySkin, nullptr);
		     EXPECT_STREQ(e->xraySkin->GetName(), "skins/probe_xray");
		     EXPECT_NE(e->xrayEntityHandle, -1);  // added as the spawn placed it
	     }},
	};
	for (const case_t& c : cases) {
		SCOPED_TRACE(c.keys.empty() ? "{}" : c.keys[0].second);
		roles.multiplayer = c.multiplayer;
		kuDict args;
		for (const auto& kv : c.keys) {
			args.Set(kv.first, kv.second);
		}
		kuTestEntity* e = static_cast<kuTestEntity*>(gameLocal.SpawnEntityType(kuTestEntity::Type, &args));
		// Reset straight after the spawn, so the checks below run in the usual mode whatever the
		// row asked for.
		roles.multiplayer = false;
		ASSERT_NE(e, nullptr);
		// Each entity can be found under the name it has now, whether it was given or generated.
		EXPECT_EQ(gameLocal.FindEntity(e->GetName()), e);
		c.check(e);
	}
}

TEST_F(EntityTest, AHiddenEntityIsHiddenBeforeItsFirstPresentAndGetsItsClassHide) {
	kuTestEntity* e = Spawn({{"name", "ghost"}, {"hide", "1"}, {"model", "models/box"}});
	EXPECT_TRUE(e->IsHidden());
	// The flag is set at once, but the virtual Hide has not run yet: the spawn posts it as an
	// event, and the next frame delivers it.
	EXPECT_FALSE(Logged("Hide ghost"));
	Tick();
	EXPECT_TRUE(Logged("Hide ghost"));  // through the posted event
	EXPECT_EQ(e->modelDefHandle, -1);
	for (const std::string& l : Log()) {
		// A search from the end limited to position 0 matches just the start of the line, so this
		// asks whether a line begins with "render add". None may, since a definition added and
		// then freed would show the entity for a moment.
		EXPECT_EQ(l.rfind("render add", 0), std::string::npos) << l;
	}
	// Showing only marks the change; the definition is added during the frame that follows.
	e->Show();
	Tick();
	EXPECT_NE(e->modelDefHandle, -1);
}

TEST_F(EntityTest, PresentReachesTheRenderWorldOnlyWhenSomethingVisualChanged) {
	kuTestEntity* e = Spawn({{"name", "crate"}, {"model", "models/box"}, {"skin_xray", "skins/probe_xray"}});
	// The spawn adds the x-ray copy as handle 1 and this frame adds the model as handle 2. That is
	// why the definition added after hiding and showing below has handle 3.
	Tick();
	const std::string drawn = std::to_string(e->modelDefHandle);
	const std::string xray = std::to_string(e->xrayEntityHandle);
	ASSERT_NE(e->modelDefHandle, -1);
	ASSERT_NE(e->xrayEntityHandle, -1);
	struct step_t {
		const char* what;
		std::function<void()> change;
		std::vector<std::string> calls;  // the render world's, through the next tick
	};
	// The steps build on each other: each starts from the state the one before it left. "Hidden
	// again" and "shown again" must cause no calls, and neither must a parameter index of 12,
	// which is one past the last.
	const step_t steps[] = {
	    {"nothing changed", [] {}, {}},
	    {"a shader parameter", [&] { e->SetShaderParm(4, 0.5f); }, {"render update " + xray, "render update " + drawn}},
	    {"a shader parameter out of range", [&] { e->SetShaderParm(12, 0.5f); }, {}},
	    // the x-ray copy is kept up to date while the entity is hidden
	    {"hidden", [&] { e->Hide(); }, {"render free " + drawn, "render update " + xray}},
	    {"hidden again", [&] { e->Hide(); }, {}},
	    {"shown", [&] { e->Show(); }, {"render update " + xray, "render add 3 xray 1"}},
	    {"shown again", [&] { e->Show(); }, {}},
	    {"nothing changed after", [] {}, {}},
	};
	for (const step_t& s : steps) {
		// Cleared before each change, so the calls compared are those of the change itself and of
		// the one frame after it.
		Log().clear();
		roles.Clear();
		s.change();
		Tick();
		std::vector<std::string> calls;
		for (const std::string& l : Log()) {
			if (l.rfind("render ", 0) == 0) {
				calls.push_back(l);
			}
		}
		EXPECT_EQ(calls, s.calls) << s.what;
		// The flag that asks for a present has to be gone after the frame. If it stayed, the
		// entity would be sent to the render world again in each frame.
		EXPECT_EQ(e->thinkFlags & TF_VISUALS, 0) << s.what;
	}
	EXPECT_EQ(e->renderEntity.materialParms[4], 0.5f);
	Log().clear();
	roles.Clear();
	// A negative index is refused with a warning. The flag is checked without a frame in between,
	// since a frame would clear it and hide a mistake.
	e->SetShaderParm(-1, 2.0f);
	EXPECT_EQ(roles.warnings, std::vector<std::string>{"shader parm index (-1) out of range"});
	EXPECT_EQ(e->thinkFlags & TF_VISUALS, 0) << "nothing to show";
}

TEST_F(EntityTest, LocalisedValuesAreInPlaceBeforeTheRenderEntityAndSoundAreRead) {
	// The keys of an entity can name entries of this dictionary. Here the model's name itself
	// comes from it, so the replacement has to happen before the model is looked up.
	kuLocalization::languageDict.AddKeyVal("#str_probe_model", "models/localised");
	kuLocalization::languageDict.AddKeyVal("#str_probe_label", "Lamp");
	kuTestEntity* e = Spawn({{"name", "lamp"},
	                         {"model", "#str_probe_model"},
	                         {"label", "#str_probe_label"},
	                         {"other", "#STR_probe_label"}});
	// The value is replaced in the entity's own arguments, so later readers get the text and not
	// the name of the entry.
	EXPECT_STREQ(e->spawnArgs.GetString("label"), "Lamp");
	EXPECT_STREQ(e->spawnArgs.GetString("other"), "#STR_probe_label");  // compared with case
	ASSERT_NE(e->renderEntity.hModel, nullptr);
	EXPECT_STREQ(e->renderEntity.hModel->Name(), "models/localised");
}

TEST_F(EntityTest, TheRenderEntityAndTheSpawnSoundComeFromTheKeys) {
	kuTestEntity* e =
	    Spawn({{"name", "hum"}, {"model", "models/box"}, {"s_shader", "sounds/probe_hum"}, {"s_looping", "1"}});
	ASSERT_NE(e->renderEntity.hModel, nullptr);
	EXPECT_EQ(e->renderEntity.bounds, kuBounds(kuVec3(-8, -8, 0), kuVec3(8, 8, 16)));
	// The sound starts during the spawn, before any frame, while the model waits for the next one.
	EXPECT_TRUE(Logged("emitter start sounds/probe_hum channel 0"));
	// 32 is the bit that "s_looping" sets, and the listener is the entity number plus one.
	EXPECT_TRUE(Logged("emitter update listener " + std::to_string(e->entityNumber + 1) + " flags 32"));
	EXPECT_EQ(e->modelDefHandle, -1);
	Tick();
	EXPECT_NE(e->modelDefHandle, -1);

	Log().clear();
	kuTestEntity* waits = Spawn({{"name", "waits"}, {"s_shader", "sounds/probe_hum"}, {"s_waitfortrigger", "1"}});
	// With "s_waitfortrigger" the spawn does not even ask for an emitter, so there is nothing to
	// start until something triggers the sound.
	EXPECT_EQ(waits->refSound.referenceSound, nullptr);
	EXPECT_FALSE(Logged("emitter start sounds/probe_hum channel 0"));
}

TEST_F(EntityTest, ASoundKeyPlaysItsShaderOnlyInANewFrame) {
	kuTestEntity* e = Spawn({{"name", "voice"}, {"snd_probe", "sounds/probe_hum"}, {"snd_empty", ""}});
	const bool wasNewFrame = gameLocal.newFrame;
	// The result says whether the key names a sound, not whether it was heard: the second row
	// returns true outside a new frame although nothing is played. An empty value and a missing
	// key both give false.
	struct case_t {
		const char* key;
		bool newFrame;
		bool result;
		bool played;
	} cases[] = {
	    {"snd_probe", true, true, true},
	    {"snd_probe", false, true, false},
	    {"snd_empty", true, false, false},
	    {"snd_missing", true, false, false},
	};
	for (const case_t& c : cases) {
		Log().clear();
		gameLocal.newFrame = c.newFrame;
		// Starts at -1 so that the check for 0 fails if a path returns without writing the length.
		int length = -1;
		EXPECT_EQ(e->StartSound(c.key, 2, 0, false, &length), c.result) << c.key << " " << c.newFrame;
		EXPECT_EQ(length, 0) << c.key;
		EXPECT_EQ(Logged("emitter start sounds/probe_hum channel 2"), c.played) << c.key << " " << c.newFrame;
	}
	// The flag belongs to the game and is put back for what still runs at the end of the test.
	gameLocal.newFrame = wasNewFrame;
}

TEST_F(EntityTest, EachGameErrorOfTheSpawn) {
	// Each row is a set of keys that the spawn must refuse, with the whole text of the error,
	// since the message names the entity and the value at fault.
	struct case_t {
		std::vector<std::pair<const char*, const char*>> keys;
		const char* error;
	};
	const case_t cases[] = {
	    {{{"name", "NULL"}}, "Cannot name entity 'NULL'.  'NULL' is reserved for script."},
	    {{{"name", "null_entity"}}, "Cannot name entity 'null_entity'.  'null_entity' is reserved for script."},
	    {{{"name", "narcissus"}, {"target", "narcissus"}}, "Entity 'narcissus' is targeting itself"},
	    {{{"name", "typo"}, {"scriptobject", "no_such_object"}},
	     "Script object 'no_such_object' not found on entity 'typo'."},
	    {{{"name", "inverted"}, {"mins", "1 0 0"}, {"maxs", "0 1 1"}},
	     "Invalid bounds '1.00 0.00 0.00'-'0.00 1.00 1.00' on entity 'inverted'"},
	    {{{"name", "negative"}, {"size", "1 -2 3"}}, "Invalid size '1.00 -2.00 3.00' on entity 'negative'"},
	};
	for (const case_t& c : cases) {
		SCOPED_TRACE(c.error);
		// Taken for each row, so an entity left by one failed spawn is reported in that row and
		// not in a later one.
		const int before = gameLocal.spawnedEntities.Num();
		EXPECT_EQ(Error([&] {
			          kuDict args;
			          for (const auto& kv : c.keys) {
				          args.Set(kv.first, kv.second);
			          }
			          gameLocal.SpawnEntityType(kuTestEntity::Type, &args);
		          }),
		          c.error);
		EXPECT_EQ(gameLocal.spawnedEntities.Num(), before);  // freed again
		// A spawn that fails part of the way through must not leave a render definition behind
		// either.
		EXPECT_TRUE(world.live.empty());
	}
}

// A plain entity's spawn once stopped at "Cannot instanciate abstract class kuEntity.".
TEST_F(EntityTest, APlainEntitySpawnsFromItsOwnFactory) {
	kuDict args;
	args.Set("name", "plain");
	args.Set("origin", "8 16 32");
	kuEntity* ent = gameLocal.SpawnEntityType(kuEntity::Type, &args);
	ASSERT_NE(ent, nullptr);
	// The exact type, since a pointer to the base class would also accept an object of a derived
	// one.
	EXPECT_EQ(ent->GetType(), &kuEntity::Type);
	EXPECT_EQ(gameLocal.FindEntity("plain"), ent);
	EXPECT_EQ(ent->GetPhysics()->GetOrigin(), kuVec3(8, 16, 32));
}

TEST_F(EntityTest, TargetsWaitForTheMapWhileItSpawnsAndAScriptObjectConstructsOnANewThread) {
	// "first" names a target that comes later in the map, so it cannot find it during its own
	// spawn. The lookup has to wait until the map's entities are all there.
	const std::string map =
	    Map("targets", Ent("\"classname\" \"worldspawn\"") +
	                       Ent("\"classname\" \"probe_plain\" \"name\" \"first\" \"target\" \"second\"") +
	                       Ent("\"classname\" \"probe_plain\" \"name\" \"second\""));
	// The map loaded by SetUp goes first, since this test needs a map with entities of its own.
	gameLocal.MapShutdown();
	gameLocal.InitFromNewMap(map.c_str(), &world, &sounds, -2, 0);
	kuEntity* first = gameLocal.FindEntity("first");
	ASSERT_NE(first, nullptr);
	Tick();
	ASSERT_EQ(first->targets.Num(), 1);
	EXPECT_EQ(first->targets[0].GetEntity(), gameLocal.FindEntity("second"));

	const int threads = kuThread::GetThreads().Num();
	kuTestEntity* scripted = Spawn({{"name", "scripted"}, {"scriptobject", "probe_script"}});
	EXPECT_STREQ(scripted->scriptObject.GetTypeName(), "probe_script");
	EXPECT_EQ(kuThread::GetThreads().Num(), threads + 1);  // the constructor waits for the thread service
}

TEST_F(EntityTest, RenamingMovesTheNameAndAnEmptyNameRegistersNothing) {
	kuTestEntity* e = Spawn({{"name", "old"}});
	// The old name is taken out of the table before the new one goes in, so the entity can be
	// found under one name at a time.
	e->SetName("new");
	EXPECT_EQ(gameLocal.FindEntity("old"), nullptr);
	EXPECT_EQ(gameLocal.FindEntity("new"), e);
	e->SetName("");
	EXPECT_EQ(gameLocal.FindEntity("new"), nullptr);
	EXPECT_STREQ(e->GetName(), "");
	// The reserved names are refused on a rename too, and not just when an entity is spawned.
	EXPECT_EQ(Error([e] { e->SetName("null_entity"); }),
	          "Cannot name entity 'null_entity'.  'null_entity' is reserved for script.");
}

TEST_F(EntityTest, ChangeableSpawnArgsReachTheGuisAndDropTheCameraTarget) {
	kuTestEntity* e = Spawn({{"name", "screen"}, {"gui", "guis/screen.gui"}});
	GuiDouble* gui = static_cast<GuiDouble*>(e->renderEntity.guis[0]);
	ASSERT_NE(gui, nullptr);
	// Pointing the entity at itself is enough: the test needs a target that is not null to see
	// that the update drops it.
	e->cameraTarget = e;
	// The spawn already sent states to this GUI; those are not part of what is compared.
	gui->states.clear();
	kuDict source;
	source.Set("gui_parm7", "seven");
	e->UpdateChangeableSpawnArgs(&source);
	EXPECT_EQ(e->cameraTarget, nullptr);
	// The dictionary has no "gui_noninteractive", so that state is sent as 0 all the same. The
	// change notice comes last, after both values are in place.
	EXPECT_EQ(gui->states, (std::vector<std::string>{"gui_parm7=seven", "noninteractive=0",
	                                                 "changed@" + std::to_string(gameLocal.time)}));
	gui->states.clear();
	// Without a dictionary the entity uses its own arguments. They hold no "gui_parm" key, so just
	// the two fixed calls are left.
	e->UpdateChangeableSpawnArgs(nullptr);  // its own spawn arguments
	EXPECT_EQ(gui->states, (std::vector<std::string>{"noninteractive=0", "changed@" + std::to_string(gameLocal.time)}));
}

// ---- the spawn-argument parsers ---------------------------------------------------------------

TEST_F(EntityTest, ParseSpawnArgsToRenderEntityByKeysAndDefaults) {
	// The parser is called directly, without an entity, so each row checks how keys turn into
	// fields of a render entity and nothing else.
	struct case_t {
		std::vector<std::pair<const char*, const char*>> keys;
		std::function<void(const renderEntity_s&)> check;
	};
	// Where keys compete, one has to win: a "rotation" matrix is used even when an "angle" is
	// given, and "_color" fills parameters 0 to 2 even when "shaderParm0" is given. Parameters 3
	// and 11 come from their own keys.
	const case_t cases[] = {
	    {{},
	     [](const renderEntity_s& r) {
		     EXPECT_EQ(r.hModel, nullptr);
		     EXPECT_EQ(r.bounds, kuBounds(vec3_origin, vec3_origin));
		     EXPECT_EQ(r.origin, vec3_origin);
		     EXPECT_EQ(r.axis, mat3_identity);
		     // Without keys the first four parameters are 1 and the others 0, so an entity is
		     // drawn in full colour unless told otherwise.
		     for (int i = 0; i < 4; i++) {
			     EXPECT_EQ(r.materialParms[i], 1.0f) << i;
		     }
		     for (int i = 4; i < MAX_ENTITY_SHADER_PARMS; i++) {
			     EXPECT_EQ(r.materialParms[i], 0.0f) << i;
		     }
		     for (int i = 0; i < MAX_RENDERENTITY_GUI; i++) {
			     EXPECT_EQ(r.guis[i], nullptr);
		     }
		     EXPECT_EQ(r.customSkin, nullptr);
		     EXPECT_EQ(r.customMaterial, nullptr);
		     EXPECT_FALSE(r.noShadowCasting || r.noSelfShadowing || r.skipDynamicInteractions);
	     }},
	    {{{"rotation", "0 1 0 -1 0 0 0 0 1"}, {"angle", "45"}},
	     [](const renderEntity_s& r) { EXPECT_EQ(r.axis, kuMat3(0, 1, 0, -1, 0, 0, 0, 0, 1)); }},
	    {{{"angle", "0"}}, [](const renderEntity_s& r) { EXPECT_EQ(r.axis, mat3_identity); }},
	    {{{"angle", "90"}},
	     [](const renderEntity_s& r) { EXPECT_TRUE(r.axis.Compare(kuAngles(0, 90, 0).ToMat3(), 1e-6f)); }},
	    {{{"_color", "0.5 0.25 0.125"}, {"shaderParm3", "0.75"}, {"shaderParm11", "9"}, {"shaderParm0", "7"}},
	     [](const renderEntity_s& r) {
		     EXPECT_EQ(r.materialParms[0], 0.5f);  // the colour key, not shaderParm0
		     EXPECT_EQ(r.materialParms[1], 0.25f);
		     EXPECT_EQ(r.materialParms[2], 0.125f);
		     EXPECT_EQ(r.materialParms[3], 0.75f);
		     EXPECT_EQ(r.materialParms[11], 9.0f);
	     }},
	    {{{"noDynamicInteractions", "1"}, {"noshadows", "3"}, {"noselfshadows", "0"}},
	     [](const renderEntity_s& r) {
		     EXPECT_TRUE(r.skipDynamicInteractions);
		     // The value is "3": a flag key counts as set for a number other than 0, not just for
		     // 1.
		     EXPECT_TRUE(r.noShadowCasting);
		     EXPECT_FALSE(r.noSelfShadowing);
	     }},
	    {{{"model", "models/box"}, {"skin", "skins/probe"}, {"shader", "textures/probe"}, {"origin", "4 5 6"}},
	     [](const renderEntity_s& r) {
		     ASSERT_NE(r.hModel, nullptr);
		     EXPECT_EQ(r.bounds, kuBounds(kuVec3(-8, -8, 0), kuVec3(8, 8, 16)));
		     ASSERT_NE(r.customSkin, nullptr);
		     EXPECT_STREQ(r.customSkin->GetName(), "skins/probe");
		     ASSERT_NE(r.customMaterial, nullptr);
		     EXPECT_STREQ(r.customMaterial->GetName(), "textures/probe");
		     EXPECT_EQ(r.origin, kuVec3(4, 5, 6));
	     }},
	    // a model definition without a mesh falls back to the model file of its name
	    {{{"model", "probe_modeldef"}},
	     [](const renderEntity_s& r) {
		     EXPECT_EQ(r.hModel, nullptr);
		     EXPECT_TRUE(Logged("model Find probe_modeldef"));
	     }},
	    {{{"gui2", "guis/second.gui"}},
	     [](const renderEntity_s& r) {
		     EXPECT_EQ(r.guis[0], nullptr);
		     // "gui2" belongs to the second slot, index 1. The slots around it stay empty, so the
		     // keys are read independently of each other.
		     ASSERT_NE(r.guis[1], nullptr);
		     EXPECT_EQ(static_cast<GuiDouble*>(r.guis[1])->name, "guis/second.gui");
		     // No GUI parameters are given here, so the GUI may be shared between entities. The
		     // row below gives some, and there a unique one is asked for, since its state differs
		     // from that of others.
		     EXPECT_FALSE(static_cast<GuiDouble*>(r.guis[1])->unique);
		     EXPECT_EQ(r.guis[2], nullptr);
	     }},
	    {{{"gui", "guis/first.gui"}, {"gui_parm1", "hello"}, {"gui_noninteractive", "1"}},
	     [](const renderEntity_s& r) {
		     GuiDouble* gui = static_cast<GuiDouble*>(r.guis[0]);
		     ASSERT_NE(gui, nullptr);
		     EXPECT_TRUE(gui->unique);
		     EXPECT_EQ(gui->states, (std::vector<std::string>{"gui_parm1=hello", "noninteractive=1",
		                                                      "changed@" + std::to_string(gameLocal.time)}));
		     EXPECT_TRUE(Logged("gui Find guis/first.gui load unique"));
	     }},
	};
	for (const case_t& c : cases) {
		SCOPED_TRACE(c.keys.empty() ? "{}" : c.keys[0].first);
		kuDict args;
		for (const auto& kv : c.keys) {
			args.Set(kv.first, kv.second);
		}
		renderEntity_s r;
		memset(&r, 0xA5, sizeof(r));  // every field is set, none left over
		// The rows share one log, so it is cleared for the lines that a row looks for.
		Log().clear();
		gameEditLocal.ParseSpawnArgsToRenderEntity(&args, &r);
		c.check(r);
		// Neither field has a key among the spawn arguments: both have to be cleared by the parser
		// in each row.
		EXPECT_EQ(r.soundEmitter, nullptr);
		EXPECT_EQ(r.entityNumber, 0);
	}
}

TEST_F(EntityTest, ParseSpawnArgsToRefSoundByKeysAndDefaults) {
	// The parser for sounds, checked in the same manner. The flags are written as numbers here, so
	// a change to a bit's value would be noticed.
	struct case_t {
		std::vector<std::pair<const char*, const char*>> keys;
		int flags;
		float diversity;
		bool waits;
		int soundClass;
		const char* shader;
	};
	// Each key sets one bit: "s_global" 8, "s_omni" 16, "s_looping" 32, "s_occlusion" 4 and
	// "s_unclamped" 128. The third row gives 32 | 8, which is 40, and the fifth 4 | 128, which is
	// 132. As with other flags a value like 2 or -3 counts as set. A diversity of -1 stands for a
	// key that was not given.
	const case_t cases[] = {
	    {{}, 0, -1.0f, false, 0, nullptr},
	    {{{"s_omni", "1"}}, 16, -1.0f, false, 0, nullptr},
	    {{{"s_looping", "1"}, {"s_global", "2"}}, 32 | 8, -1.0f, false, 0, nullptr},
	    {{{"s_occlusion", "0"}}, 0, -1.0f, false, 0, nullptr},
	    {{{"s_occlusion", "-3"}, {"s_unclamped", "1"}}, 4 | 128, -1.0f, false, 0, nullptr},
	    {{{"s_diversity", "0.5"}, {"s_waitfortrigger", "1"}, {"s_soundClass", "2"}}, 0, 0.5f, true, 2, nullptr},
	    {{{"s_shader", "sounds/probe_hum"}}, 0, -1.0f, false, 0, "sounds/probe_hum"},
	};
	for (const case_t& c : cases) {
		SCOPED_TRACE(c.keys.empty() ? "{}" : c.keys[0].first);
		kuDict args;
		for (const auto& kv : c.keys) {
			args.Set(kv.first, kv.second);
		}
		refSound_t s;
		// Filled with a pattern first, so a field the parser does not write shows up as a strange
		// value instead of a zero that happens to be right.
		memset(&s, 0xA5, sizeof(s));
		gameEditLocal.ParseSpawnArgsToRefSound(&args, &s);
		EXPECT_EQ(s.soundShaderFlags, c.flags);
		EXPECT_EQ(s.diversity, c.diversity);
		EXPECT_EQ(s.waitfortrigger, c.waits);
		EXPECT_EQ(s.soundClass, c.soundClass);
		EXPECT_EQ(s.referenceSound, nullptr);
		EXPECT_EQ(s.listenerId, 0);
		EXPECT_EQ(s.origin, vec3_origin);
		EXPECT_EQ(s.minDistance, 0.0f);
		if (c.shader == nullptr) {
			EXPECT_EQ(s.shader, nullptr);
		} else {
			ASSERT_NE(s.shader, nullptr);
			EXPECT_STREQ(s.shader->GetName(), c.shader);
		}
	}
	kuDict distances;
	distances.Set("s_mindistance", "1");
	distances.Set("s_maxdistance", "2");
	distances.Set("s_volume", "-3");
	distances.Set("s_shakes", "0.5");
	distances.Set("origin", "7 8 9");
	refSound_t s;
	gameEditLocal.ParseSpawnArgsToRefSound(&distances, &s);
	// The numbers come through as they are given: the distances are not converted and the negative
	// volume is not cut off.
	EXPECT_EQ(s.minDistance, 1.0f);
	EXPECT_EQ(s.maxDistance, 2.0f);
	EXPECT_EQ(s.volume, -3.0f);
	EXPECT_EQ(s.shakes, 0.5f);
	EXPECT_EQ(s.origin, kuVec3(7, 8, 9));
}

// ---- destruction -----------------------------------------------------------------------------

TEST_F(EntityTest, DestructionReleasesInOrderAndLeavesNothingBehind) {
	struct case_t {
		const char* what;
		std::function<kuTestEntity*()> make;
		// The whole log is compared, so an additional call or a different order fails as well. An
		// empty list means that the entity held nothing of the doubles.
		std::vector<std::string> log;  // what the doubles saw, in order
	};
	const case_t cases[] = {
	    {"plain",
	     [] {
		     return Spawn({{"name", "plain"}});
	     },
	     {}},
	    {"drawn with sound",
	     [this] {
		     kuTestEntity* e = Spawn({{"name", "drawn"}, {"model", "models/box"}, {"s_shader", "sounds/probe_hum"}});
		     // The model gets its handle in a frame, so without this tick there would be no
		     // definition to free. The emitter exists since the spawn.
		     Tick();
		     return e;
	     },
	     {"render free 1", "emitter free later"}},
	    {"hidden with an x-ray copy",
	     [] {
		     // The entity is hidden and has no model handle, yet its x-ray copy was added during
		     // the spawn, and the destructor has to free that one too.
		     return Spawn({{"name", "ghost"}, {"hide", "1"}, {"skin_xray", "skins/probe_xray"}});
	     },
	     {"render free 1"}},
	    {"with a script object",
	     [] {
		     return Spawn({{"name", "scripted"}, {"scriptobject", "probe_script"}});
	     },
	     {}},
	    {"master of a bound entity",
	     [] {
		     kuTestEntity* master = Spawn({{"name", "master"}});
		     kuTestEntity* rider = Spawn({{"name", "rider"}});
		     // The master is returned and deleted while the rider is still bound to it. The rider
		     // stays in the game until the end of the test, where its own removal is checked.
		     rider->Bind(master, true);
		     return master;
	     },
	     {}},
	};
	for (const case_t& c : cases) {
		SCOPED_TRACE(c.what);
		// Starts the handles over for each row, so the expected lines can say 1 whatever the rows
		// before them added.
		world.nextHandle = 1;
		kuTestEntity* e = c.make();
		// Number and name are read now because the checks after the delete need them and cannot
		// ask the entity any more.
		const int num = e->entityNumber;
		const std::string name = e->GetName();
		Log().clear();
		delete e;
		EXPECT_EQ(Log(), c.log);
		EXPECT_EQ(gameLocal.entities[num], nullptr);
		EXPECT_EQ(gameLocal.FindEntity(name.c_str()), nullptr);
		EXPECT_TRUE(world.live.empty());
		for (kuEntity* ent = gameLocal.spawnedEntities.Next(); ent != nullptr; ent = ent->spawnNode.Next()) {
			// From here on e is used as an address to compare with and is not followed, as the
			// object is gone.
			EXPECT_NE(ent->GetBindMaster(), e);
		}
		for (kuEntity* ent = gameLocal.activeEntities.Next(); ent != nullptr; ent = ent->activeNode.Next()) {
			EXPECT_NE(ent, e);
		}
	}
	// the rider let go of its master and removes itself at the next event service
	kuEntity* rider = gameLocal.FindEntity("rider");
	ASSERT_NE(rider, nullptr);
	EXPECT_FALSE(rider->IsBound());
	Tick();
	EXPECT_EQ(gameLocal.FindEntity("rider"), nullptr);
}

// ---- saving and restoring ----------------------------------------------------------------------

using namespace kuSaveBytes;
using namespace kuGameSaves;
// The offset of the only big-endian occurrence of the value.
size_t Find(const bytes_t& raw, uint32_t value) {
	// The state holds its numbers with the highest byte first, so the value is taken apart in that
	// order whatever the machine's own order is.
	const unsigned char want[4] = {static_cast<unsigned char>(value >> 24), static_cast<unsigned char>(value >> 16),
	                               static_cast<unsigned char>(value >> 8), static_cast<unsigned char>(value)};
	size_t found = raw.size();
	// Tries each byte position, because nothing says that fields start at multiples of four.
	// Adding 4 on the left keeps the comparison right for fewer than four bytes, where a
	// subtraction from the unsigned size would wrap.
	for (size_t i = 0; i + 4 <= raw.size(); i++) {
		if (memcmp(&raw[i], want, 4) == 0) {
			// The size of the buffer stands for "not found yet", so a second match makes this
			// check fail: a marker that occurs twice would give an offset in the wrong record.
			EXPECT_EQ(found, raw.size()) << "the marker is not unique";
			found = i;
		}
	}
	EXPECT_NE(found, raw.size());
	return found;
}

class EntitySaveTest : public EntityTest {
protected:
	// Planted in a field before the save so that Find can locate the fields next to it. This way a
	// test can damage one particular number without knowing where the entity's record starts. The
	// value must not occur anywhere else in the state.
	static const uint32_t HEALTH_MARK = 0x7a7a7a01;  // the target count follows the health
	static const uint32_t GUI_MARK = 0x6b6b6b01;     // the last signal list's count precedes the GUI state

	bool Restore(const save_t& save) {
		// Shutdown and Init give the load a game without entities from before, as in a fresh
		// start. It also means that entity pointers taken before the call are no longer valid
		// after it.
		gameLocal.Shutdown();
		gameLocal.Init();
		kuFile_Memory state("state", reinterpret_cast<const char*>(save.state.data()),
		                    static_cast<int>(save.state.size()));
		kuFile_Memory strings("strings", reinterpret_cast<const char*>(save.strings.data()),
		                      static_cast<int>(save.strings.size()));
		// The two memory files refer to the save for the length of this call. An error leaves
		// through the caller's Error, which is why the tests of damaged saves wrap the whole
		// function.
		return gameLocal.InitFromSaveGame("maps/entities.map", &world, &sounds, &state, &strings, SAVEGAME_VERSION);
	}

	// The fields a restore gives back, as text so that a difference reads; handles only as set or not.
	static std::string Dump(const kuEntity* e) {
		// The text depends on nothing that differs between two runs of the same state: no
		// addresses and no handle numbers appear in it, so two dumps can be compared as strings.
		std::string d = std::string(e->GetClassname()) + " " + e->GetName() + " #" + std::to_string(e->entityNumber) +
		                " def " + std::to_string(e->entityDefNumber) + " health " + std::to_string(e->health) +
		                " group " + std::to_string(e->timeGroup) + " think " + std::to_string(e->thinkFlags) +
		                " dormant " + std::to_string(e->dormantStart);
		d += std::string(" flags") + (e->flags.takeDamage ? " takeDamage" : "") + (e->IsHidden() ? " hidden" : "") +
		     (e->flags.neverDormant ? " neverDormant" : "") + (e->flags.networkSync ? " sync" : "") +
		     (e->flags.solidForTeam ? " solid" : "") + (e->flags.bindOrientated ? " orientated" : "") +
		     (e->noGrab ? " noGrab" : "") + (e->cinematic ? " cinematic" : "");
		d += " targets";
		for (int i = 0; i < e->targets.Num(); i++) {
			const kuEntity* t = e->targets[i].GetEntity();
			// A target whose entity is gone still has its place in the list and is written as "-",
			// so a lost entry and a dead one look different.
			d += std::string(" ") + (t != nullptr ? t->GetName() : "-");
		}
		d += std::string(" bind ") + (e->GetBindMaster() != nullptr ? e->GetBindMaster()->GetName() : "-");
		d += std::string(" model ") + (e->renderEntity.hModel != nullptr ? e->renderEntity.hModel->Name() : "-") +
		     (e->modelDefHandle != -1 ? " drawn" : "") + (e->xrayEntityHandle != -1 ? " xray" : "");
		d += std::string(" sound ") + (e->refSound.shader != nullptr ? e->refSound.shader->GetName() : "-") +
		     " listener " + std::to_string(e->refSound.listenerId);
		const kuVec3& o = e->GetPhysics()->GetOrigin();
		d += " at " + std::to_string(o.x) + " " + std::to_string(o.y) + " " + std::to_string(o.z);
		d += std::string(" script ") + (e->scriptObject.HasObject() ? e->scriptObject.GetTypeName() : "-");
		// An entity without a signal table adds nothing, and the same goes for a table whose lists
		// are empty.
		if (const signalList_t* signals = e->GetSignals()) {
			for (int i = 0; i < NUM_SIGNALS; i++) {
				for (int j = 0; j < signals->signal[i].Num(); j++) {
					d += " signal " + std::to_string(i) + " " + signals->signal[i][j].function->Name();
				}
			}
		}
		return d + "\n";
	}
	static std::string DumpAll() {
		std::string d;
		// Walks the spawn list, so the order of the entities in it is part of the comparison too.
		for (kuEntity* ent = gameLocal.spawnedEntities.Next(); ent != nullptr; ent = ent->spawnNode.Next()) {
			d += Dump(ent);
		}
		return d;
	}

	void Populate() {
		// The lamp has a model, an x-ray copy and a sound, so its record carries render handles
		// and an emitter. Its target "crate" is spawned afterwards and is resolved by the time the
		// map's events have run.
		Spawn({{"name", "lamp"},
		       {"model", "models/lamp"},
		       {"origin", "10 20 30"},
		       {"skin_xray", "skins/probe_xray"},
		       {"s_shader", "sounds/probe_hum"},
		       {"target", "crate"},
		       {"noGrab", "1"},
		       {"neverDormant", "1"}});
		kuTestEntity* crate = Spawn({{"name", "crate"},
		                             {"classname", "probe_plain"},
		                             {"mins", "-1 -1 -1"},
		                             {"maxs", "1 1 1"},
		                             {"scriptobject", "probe_script"}});
		// The two markers are large numbers that the game does not interpret here. They are saved
		// like any other value, and the tests find the crate's record by them.
		crate->health = static_cast<int>(HEALTH_MARK);
		crate->mpGUIState = static_cast<int>(GUI_MARK);
		crate->flags.takeDamage = true;
		kuThread* thread = new kuThread();
		// Gives the crate a signal list with one entry, for a thread that has no function of its
		// own. It appears in the dump as "signal 2 waiter".
		crate->SetSignal(SIGNAL_TRIGGERED, thread, gameLocal.program.FindFunction("waiter"));
		kuTestEntity* rider = Spawn({{"name", "rider"}, {"hide", "1"}});
		// Bound to the lamp and hidden, so the save has a link between two entities and an entity
		// without a render handle.
		rider->Bind(gameLocal.FindEntity("lamp"), true);
		// One frame delivers the posted events and gives the lamp its model handle, so the save is
		// made from a game that has been running.
		Tick();
	}
};

TEST_F(EntitySaveTest, ARestoreIntoAFreshGameGivesTheSameFieldsWithNewRenderHandles) {
	Populate();
	const std::string before = DumpAll();
	// These two checks make sure that the dump holds the entity and the signal at all; two dumps
	// that both lack them would compare equal.
	ASSERT_NE(before.find("lamp #"), std::string::npos);
	ASSERT_NE(before.find("signal 2 waiter"), std::string::npos) << before;
	const save_t save = Save();

	Log().clear();
	world.live.clear();
	// The loaded handles have to be 100 or more. A number below that could only be one read from
	// the save.
	world.nextHandle = 100;  // a fresh world hands out other handles
	ASSERT_TRUE(Restore(save));
	EXPECT_EQ(DumpAll(), before);
	const kuEntity* lamp = gameLocal.FindEntity("lamp");
	ASSERT_NE(lamp, nullptr);
	EXPECT_GE(lamp->modelDefHandle, 100);
	EXPECT_GE(lamp->xrayEntityHandle, 100);
	EXPECT_NE(lamp->modelDefHandle, lamp->xrayEntityHandle);
	// The lamp's model and its x-ray copy. The crate and the rider have no handles in the save, so
	// the load must not add any for them.
	EXPECT_EQ(world.live.size(), 2u);  // nothing else had a handle to bring back
	EXPECT_EQ(gameLocal.FindEntity("rider")->modelDefHandle, -1);
}

TEST_F(EntitySaveTest, CountsPastTheirLimitsOrTheBytesLeftAreRefused) {
	Populate();
	const save_t save = Save();
	const bytes_t raw = Inflate(save.state);
	// The target count lies in the four bytes after the marked health of the crate, and the count
	// of the last signal list in the four bytes before the marked GUI state.
	const size_t targetsAt = Find(raw, HEALTH_MARK) + 4;
	const size_t lastSignalsAt = Find(raw, GUI_MARK) - 4;
	struct case_t {
		size_t at;
		uint32_t value;
		const char* error;
	};
	// The counts are read as signed numbers: 0xffffffff is -1 and 0x80000000 is the smallest int,
	// so a check against the upper limit alone would let them pass. 4097 and 17 are the first
	// values past the limits of 4096 targets and 16 signals in a list.
	const case_t cases[] = {
	    {targetsAt, 0x7fffffff, "kuRestoreGame: bad targets count 2147483647"},
	    {targetsAt, 0xffffffff, "kuRestoreGame: bad targets count -1"},
	    {targetsAt, 4096 + 1, "kuRestoreGame: bad targets count 4097"},
	    // within the limit: the stream cannot say how much is left, so the read runs out of bytes
	    {targetsAt, 4000, "kuRestoreGame: the state file ends early"},
	    {lastSignalsAt, 17, "kuRestoreGame: bad signals count 17"},
	    {lastSignalsAt, 0x80000000, "kuRestoreGame: bad signals count -2147483648"},
	};
	for (const case_t& c : cases) {
		SCOPED_TRACE(c.error);
		// A fresh copy for each row, so that one row's damage does not carry over to the next.
		bytes_t damaged = raw;
		PutBE32(damaged, c.at, c.value);
		// The state is saved compressed, so the number is changed in the inflated bytes and the
		// result is packed again. The strings are passed on unchanged.
		const std::string error = Error([&] { Restore({Deflate(damaged), save.strings}); });
		EXPECT_NE(error.find(c.error), std::string::npos) << error;
		// The failed load has to take back what it had created by then: each slot of the table is
		// empty again.
		for (int i = 0; i < MAX_GENTITIES; i++) {
			ASSERT_EQ(gameLocal.entities[i], nullptr);
		}
	}
	// The untouched save still loads after the failed attempts, so they left nothing that gets in
	// the way of the next load.
	EXPECT_TRUE(Restore(save));
}

// A damaged entity number would leave the entity's slot pointing at it once the failed load deletes it.
TEST_F(EntitySaveTest, AnEntityNumberOutsideTheTableOrNotItsSlotIsRefused) {
	static const uint32_t DEF_MARK = 0x5c5c5c01;  // the crate's own number precedes its definition number
	Populate();
	kuEntity* crate = gameLocal.FindEntity("crate");
	ASSERT_NE(crate, nullptr);
	// The slot the crate really has. It appears in the message next to the damaged number and
	// gives the neighbouring slot for one of the rows.
	const int slot = crate->entityNumber;
	// Marks the definition number, whose place in the record is right after the entity's own
	// number; hence the step of four bytes back.
	crate->entityDefNumber = static_cast<int>(DEF_MARK);
	const save_t save = Save();
	const bytes_t raw = Inflate(save.state);
	const size_t numberAt = Find(raw, DEF_MARK) - 4;
	const std::string inSlot = " in slot " + std::to_string(slot);
	struct case_t {
		uint32_t value;
		std::string error;
	};
	// Both ends are covered: -1 and the smallest int below the table, and 4096 as the first number
	// past it. A number inside the table is refused too if it is not the slot being loaded, as
	// shown by slot + 1 and by 4095, which stands for no entity.
	const case_t cases[] = {
	    {0xffffffff, "entity number -1" + inSlot},
	    {0x80000000, "entity number -2147483648" + inSlot},
	    {MAX_GENTITIES, "entity number 4096" + inSlot},
	    {static_cast<uint32_t>(slot + 1), "entity number " + std::to_string(slot + 1) + inSlot},
	    {ENTITYNUM_NONE, "entity number 4095" + inSlot},
	};
	for (const case_t& c : cases) {
		SCOPED_TRACE(c.error);
		bytes_t damaged = raw;
		PutBE32(damaged, numberAt, c.value);
		const std::string error = Error([&] { Restore({Deflate(damaged), save.strings}); });
		EXPECT_NE(error.find("kuEntity::Restore: " + c.error), std::string::npos) << error;
		for (int i = 0; i < MAX_GENTITIES; i++) {
			ASSERT_EQ(gameLocal.entities[i], nullptr);
		}
	}
	ASSERT_TRUE(Restore(save));
	// With the right number the slot and the name lead to the same entity.
	EXPECT_EQ(gameLocal.entities[slot], gameLocal.FindEntity("crate"));
}

// The saved render handle belongs to the world of the save: a load that fails after reading it must not free
// whatever the new world holds under that number.
TEST_F(EntitySaveTest, ALoadFailingAfterARenderHandleFreesOnlyWhatItAdded) {
	static const uint32_t BODY_MARK = 0x4d4d4d01;  // the lamp's team master follows its bind body
	Populate();
	kuEntity* lamp = gameLocal.FindEntity("lamp");
	ASSERT_NE(lamp, nullptr);
	// The save must contain a real handle, or the test would pass without having tried anything.
	ASSERT_NE(lamp->modelDefHandle, -1);
	lamp->bindBody = static_cast<int>(BODY_MARK);
	const save_t save = Save();
	bytes_t damaged = Inflate(save.state);
	// Four bytes after the marker comes the reference to the team master. 0x7fffffff is far beyond
	// the number of saved objects, so reading it stops the load after the render entity has been
	// read.
	PutBE32(damaged, Find(damaged, BODY_MARK) + 4, 0x7fffffff);
	gameLocal.Shutdown();  // the saved game's own handles go first
	gameLocal.Init();

	Log().clear();
	world.live.clear();
	// The new world hands out handles from 100 on, so a lower number in a free call can only come
	// from the save.
	world.nextHandle = 100;
	const std::string error = Error([&] { Restore({Deflate(damaged), save.strings}); });
	EXPECT_NE(error.find("invalid object index"), std::string::npos) << error;
	for (const std::string& line : Log()) {
		int handle = 0;
		// The scan gives 1 only for a line of this form that has a number, so the other lines of
		// the log are passed over.
		if (sscanf(line.c_str(), "render free %d", &handle) == 1) {
			EXPECT_GE(handle, 100) << "a handle of the saved world was freed in the new one";
		}
	}
	// What the load itself had added before it failed was freed again.
	EXPECT_TRUE(world.live.empty());
}

// A saved bind team of lamp, rider and (with three) crate, and where each one's team fields lie in the state: each
// bind body is a marker, followed by the team master and the next in the chain as object references.
struct savedTeam_t {
	save_t save;
	// The inflated state, which a test changes and packs again, while the save above stays as it
	// was written.
	bytes_t raw;
	std::map<std::string, size_t> at;     // the entity's team master; its next entity follows
	std::map<std::string, uint32_t> ref;  // the entity as an object reference
};

// Sets up a team by hand, saves it and records where its links lie, so that a test can redirect a
// single link and leave the rest of the state valid.
class EntityTeamSaveTest : public EntitySaveTest {
protected:
	savedTeam_t SaveTeam(bool withCrate) {
		Populate();
		const char* const names[] = {"lamp", "rider", "crate"};
		// Without the crate the chain is lamp, rider; with it lamp, rider, crate. The crate's
		// fields are marked in both cases, as an entity outside the team also has them in its
		// record.
		const int members = withCrate ? 3 : 2;
		kuEntity* lamp = gameLocal.FindEntity("lamp");
		for (int i = 0; i < 3; i++) {
			kuEntity* ent = gameLocal.FindEntity(names[i]);
			// The markers are 0x3c3c3c01 to 0x3c3c3c03, one for each entity, so the three records
			// can be told apart.
			ent->bindBody = static_cast<int>(0x3c3c3c01u + static_cast<uint32_t>(i));
			ent->teamMaster = i < members ? lamp : nullptr;
			// Each member points to the one after it and the last one to null. The lamp heads the
			// team and is its own master.
			ent->teamChain = i + 1 < members ? gameLocal.FindEntity(names[i + 1]) : nullptr;
		}
		savedTeam_t team;
		team.save = Save();
		// the running game is shut down before a restore, by a destructor that does not leave teams yet
		for (const char* name : names) {
			gameLocal.FindEntity(name)->teamMaster = gameLocal.FindEntity(name)->teamChain = nullptr;
		}
		team.raw = Inflate(team.save.state);
		for (int i = 0; i < 3; i++) {
			// Four bytes past the marker, which is where the team master's reference begins.
			team.at[names[i]] = Find(team.raw, 0x3c3c3c01u + static_cast<uint32_t>(i)) + 4;
		}
		// The references are read back from the state instead of being worked out: the lamp's
		// master is the lamp itself, its next is the rider, and the rider's next is the crate if
		// that one is in the team.
		team.ref["lamp"] = Get32(team.raw, team.at["lamp"]);
		team.ref["rider"] = Get32(team.raw, team.at["lamp"] + 4);
		team.ref["crate"] = withCrate ? Get32(team.raw, team.at["rider"] + 4) : 0;
		// The empty name stands for the null reference, so a row can cut a link in the same way as
		// it redirects one.
		team.ref[""] = 0;
		return team;
	}
	static uint32_t Get32(const bytes_t& b, size_t at) {
		// Highest byte first, the order Find looks for. The bytes are widened to unsigned before
		// the shift, because a byte of 0x80 or more moved up by 24 bits does not fit a signed int.
		return static_cast<uint32_t>(b[at]) << 24 | static_cast<uint32_t>(b[at + 1]) << 16 |
		       static_cast<uint32_t>(b[at + 2]) << 8 | b[at + 3];
	}
};

// Bind teams as a damaged save may give them: every walk of a chain, the destructor's among them, must end.
TEST_F(EntityTeamSaveTest, BindTeamsThatCannotBeWalkedAreRefused) {
	struct patch_t {
		const char* name;
		int field;  // bytes from the team master: 4 the next in the chain, -12 the bind master
		const char* value;
	};
	// One damaged save: the links to overwrite and a part of the error that the load has to give
	// for it.
	struct case_t {
		bool withCrate;
		std::vector<patch_t> patches;
		const char* error;
	};
	// The first two rows close the chain into a circle, by way of the rider and of the lamp alone.
	// The next two take away the lamp's master or replace it with the rider, which does not head a
	// team. Then the lamp's link is cut: the rider still names the lamp as master but cannot be
	// reached from it, and with the crate the two left over even point at each other. The last two
	// rows do the same with bind masters, in a circle of two and of one.
	const case_t cases[] = {
	    {false, {{"rider", 4, "lamp"}}, "the team of 'lamp' is broken"},
	    {false, {{"lamp", 4, "lamp"}}, "the team of 'lamp' is broken"},
	    {false, {{"lamp", 0, ""}}, "'lamp' is in a team chain without a team"},
	    {false, {{"lamp", 0, "rider"}}, "heads no team"},
	    {false, {{"lamp", 4, ""}}, "a team member is not in its team's chain"},
	    {true, {{"lamp", 4, ""}, {"crate", 4, "rider"}}, "a team member is not in its team's chain"},
	    {false, {{"rider", -12, "lamp"}, {"lamp", -12, "rider"}}, "the bind masters of 'lamp' run in a circle"},
	    {false, {{"lamp", -12, "lamp"}}, "the bind masters of 'lamp' run in a circle"},
	};
	for (const case_t& c : cases) {
		SCOPED_TRACE(c.error);
		// Each row needs a running game with the map loaded, because the load tried in the row
		// before it took the game down and then failed.
		gameLocal.Shutdown();
		gameLocal.Init();
		gameLocal.InitFromNewMap("maps/entities.map", &world, &sounds, -2, 0);
		savedTeam_t team = SaveTeam(c.withCrate);
		for (const patch_t& p : c.patches) {
			// A field of -12 is converted to the unsigned type of the offset and wraps, and the
			// sum wraps back: an offset of 500 gives 488, as intended.
			PutBE32(team.raw, team.at[p.name] + p.field, team.ref[p.value]);
		}
		// The load has to come back with an error. A check that followed the damaged links without
		// a limit would not return at all.
		const std::string error = Error([&] { Restore({Deflate(team.raw), team.save.strings}); });
		EXPECT_NE(error.find(c.error), std::string::npos) << error;
		for (int i = 0; i < MAX_GENTITIES; i++) {
			ASSERT_EQ(gameLocal.entities[i], nullptr);
		}
	}
}

TEST_F(EntityTeamSaveTest, ASavedTeamRestoresAsItWas) {
	const savedTeam_t team = SaveTeam(false);
	ASSERT_TRUE(Restore(team.save));
	kuEntity* lamp = gameLocal.FindEntity("lamp");
	kuEntity* rider = gameLocal.FindEntity("rider");
	// The same links as SaveTeam set: the lamp heads the team, and the chain ends at the rider.
	EXPECT_EQ(lamp->GetTeamMaster(), lamp);
	EXPECT_EQ(lamp->GetNextTeamEntity(), rider);
	EXPECT_EQ(rider->GetTeamMaster(), lamp);
	EXPECT_EQ(rider->GetNextTeamEntity(), nullptr);
}

// A load that fails after reading links between its entities deletes them without walking those links.
TEST_F(EntityTeamSaveTest, ALoadFailingAfterACircularTeamDeletesItsEntities) {
	savedTeam_t team = SaveTeam(false);
	// Points the rider back at the lamp, so that following the chain from either of them would not
	// end.
	PutBE32(team.raw, team.at["rider"] + 4, team.ref["lamp"]);
	// 17 is one more than a signal list may hold. It lies behind the team's records, so the load
	// fails with the circular links already read.
	PutBE32(team.raw, Find(team.raw, GUI_MARK) - 4, 17);  // the crate's last signal count, after the team

	const std::string error = Error([&] { Restore({Deflate(team.raw), team.save.strings}); });
	// The error is about the count and not about the broken team, so the circle had not been
	// refused yet when the entities were deleted. This is what makes the test reach the deletion
	// with those links in place.
	EXPECT_NE(error.find("bad signals count 17"), std::string::npos) << error;
	for (int i = 0; i < MAX_GENTITIES; i++) {
		ASSERT_EQ(gameLocal.entities[i], nullptr);
	}
	EXPECT_TRUE(world.live.empty());
}

TEST_F(EntitySaveTest, AnOutOfMemoryAnywhereInTheRestoreLeavesNothing) {
	Populate();
	const save_t save = Save();
	// The save is loaded once without interference, so a failure further down cannot be blamed on
	// the save.
	ASSERT_TRUE(Restore(save));
	// Takes that loaded map down again, so the attempts below do not start on top of its entities.
	gameLocal.MapShutdown();
	// The load is passed as a function so that the helper can run it with streams of its own. It
	// leaves out the Shutdown and Init that Restore does, so just the load itself is under test.
	ExpectOutOfMemoryRestoresLeaveNothing(save, [&](kuFile* state, kuFile* strings) {
		return gameLocal.InitFromSaveGame("maps/entities.map", &world, &sounds, state, strings, SAVEGAME_VERSION);
	});
}

}  // namespace
