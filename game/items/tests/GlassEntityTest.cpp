// Glass panes in a running game: spawned from a map with a pane model, they
// take decals, break when killed, shatter under impulses, drop their shards
// for five seconds, remove themselves when empty, rebuild their model once
// per game time, check the events peers send and come back from a save with
// the same holes and events, quietly.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "framework/files/File.h"
#include "framework/files/File_SaveGame.h"
#include "game/SaveGame.h"
#include "game/items/BrittleFracture.h"
#include "game/tests/GameTestSupport.h"
#include "game/tests/support/BoxGame.h"
#include "game/tests/support/GlassPane.h"
#include "game/tests/support/SaveBytes.h"
#include "game/tests/support/SaveFiles.h"
#include "kulib/BitMsg.h"
#include "kulib/Heap.h"
#include "renderer/materials/Material.h"
#include "sound/SoundShader.h"

// A pane whose sounds are heard.
class kuLoudGlass : public kuBrittleFracture {
public:
	CLASS_PROTOTYPE(kuLoudGlass);
	// Both overrides, defined at the end of the file, record what the pane asks for in
	// glassSounds, so a test can compare exactly which sounds were started and by which of the two
	// calls.
	bool StartSound(const char* soundName, int, int, bool, int*) override;
	bool StartSoundShader(const kuSoundShader* shader, int, int, bool, int*) override;
};
CLASS_DECLARATION(kuBrittleFracture, kuLoudGlass)
END_CLASS

namespace {

using namespace kuBoxGame;

// The loud pane names a sound for each of its two keys, while the two damage definitions differ
// only in having snd_shatter or not. A hole's sound can therefore be traced either to the pane or
// to the damage that made it.
const char* const glassDefs = R"(
entityDef func_fracture { "spawnclass" "kuBrittleFracture" }
entityDef func_fracture_loud { "spawnclass" "kuLoudGlass" "snd_shatter" "glass_break" "snd_bullethole" "glass_hole" }
entityDef damage_glass_loud { "damage" "10" "snd_shatter" "glass_loud_break" }
entityDef damage_glass_plain { "damage" "10" }
)";

// The sounds a pane starts: "<key>=<its shader name>" for a spawn key's sound, the shader's name for one given.
std::vector<std::string> glassSounds;

class GlassEnvironment : public testing::Environment {
public:
	void SetUp() override { WriteFile("def/glass.def", glassDefs); }
};

// Runs before the box game's environment, which starts the declarations.
const testing::Environment* const glassEnvironment = testing::AddGlobalTestEnvironment(new GlassEnvironment);
// googletest sets environments up in the order they were registered, and objects in one source
// file are initialised from top to bottom. Swapping these two declarations would start the
// declarations before def/glass.def is written.
const testing::Environment* const environment = testing::AddGlobalTestEnvironment(new Environment);

using kuGlassPane::PANE_MODEL;
using kuGlassPane::PaneModels;

// Puts a model manager of its own behind the global renderModelManager for the length of each test
// and offers helpers to spawn, kill, hole and shatter a pane.
class GlassEntityTest : public GameTest {
protected:
	PaneModels models;
	kuRenderModelManager* savedModels = nullptr;

	void SetUp() override {
		GameTest::SetUp();
		savedModels = renderModelManager;
		renderModelManager = &models;
	}
	// The pane models stay installed while the base fixture tears down. The global gets its old
	// value back before the member models is destroyed with the fixture, so it is never left
	// pointing at a dead object.
	void TearDown() override {
		GameTest::TearDown();
		renderModelManager = savedModels;
	}

	// Spawns the pane through its spawn arguments, as a map would. The extras are set after the
	// defaults, so an extra with the same key replaces one: {"name", "locked"} gives a second pane
	// its own name and {"classname", "func_fracture_loud"} gives one whose sounds are recorded.
	kuBrittleFracture* Pane(const std::vector<std::pair<const char*, const char*>>& extra = {}) {
		kuDict args;
		args.Set("classname", "func_fracture");
		args.Set("name", "pane");
		args.Set("model", PANE_MODEL);
		args.Set("origin", "0 0 0");
		for (const auto& kv : extra) {
			args.Set(kv.first, kv.second);
		}
		kuEntity* ent = nullptr;
		EXPECT_TRUE(gameLocal.SpawnEntityDef(args, &ent, true, true));
		EXPECT_TRUE(ent != nullptr && ent->IsType(kuBrittleFracture::Type));
		return static_cast<kuBrittleFracture*>(ent);
	}
	// Counts the shards still held in the pane. A dropTime of -1 marks those; a shard that has
	// fallen carries the game time of its fall instead, and stays in the list until its lifetime
	// is over.
	int Attached(const kuBrittleFracture* glass) const {
		int n = 0;
		for (int i = 0; i < glass->Fracture().NumShards(); i++) {
			n += glass->Fracture().GetShard(i)->dropTime == -1 ? 1 : 0;
		}
		return n;
	}
	static void Kill(kuBrittleFracture* glass) {
		// Killed is called directly here, without the damage that would have used up the health,
		// so the health is set to zero by hand first. An impulse on an unbroken pane with health
		// left is ignored.
		glass->health = 0;
		glass->Killed(nullptr, nullptr, 40, kuVec3(1, 0, 0), 0);
	}
	// One hole, then a kill and a push that drop some of the shards.
	void HoleAndShatter(kuBrittleFracture* glass) {
		// Leaves exactly two stored events in a fixed order: the hole at 0 10 40, then the shatter
		// at 0 -20 10 with impulse -100 0 0. The save tests below expect these very numbers and
		// look for the hole's bytes, so a change here must be carried over to them.
		trace_s hit = {};
		hit.contact.point.Set(0, 10, 40);
		hit.contact.normal.Set(1, 0, 0);
		glass->AddDamageEffect(hit, kuVec3(-1, 0, 0), nullptr);
		Kill(glass);
		glass->ApplyImpulse(nullptr, 0, kuVec3(0, -20, 10), kuVec3(-100, 0, 0));
		Tick();
	}
	// A message to read holding the values' float bits.
	static kuBitMsg& Payload(byte* buffer, int size, const std::vector<float>& values) {
		// The message is static so that a reference to it can be returned. The next call
		// overwrites it, and it reads from the caller's buffer, which must live as long as the
		// message is read.
		static kuBitMsg msg;
		kuBitMsg out;
		out.InitWrite(buffer, size);
		for (float v : values) {
			out.WriteFloat(v);
		}
		// Only the bytes written can be read, so five values give a message of 20 bytes that ends
		// before a sixth float, even in a buffer of 128.
		msg.InitRead(buffer, out.GetSize());
		return msg;
	}
};

TEST_F(GlassEntityTest, APaneFromAMapIsCutAndDrawsItsTwoSurfacesOncePerGameTime) {
	LoadBox();
	kuBrittleFracture* glass = Pane();
	ASSERT_GT(glass->Fracture().NumShards(), 1);
	EXPECT_TRUE(glass->spawnArgs.GetBool("bleed"));
	EXPECT_TRUE(glass->flags.takeDamage);
	renderEntity_s* re = glass->GetRenderEntity();
	ASSERT_NE(re->hModel, nullptr);
	EXPECT_STREQ(re->hModel->Name(), kuGlassFracture::SNAPSHOT_MODEL_NAME);
	EXPECT_EQ(re->updateCallback, &kuBrittleFracture::ModelCallback);
	EXPECT_TRUE(re->noShadowCasting && re->noSelfShadowing);

	Tick();
	EXPECT_FALSE(glass->GetShardBounds().IsCleared()) << "the first think computes the bounds";
	renderView_s view = {};
	EXPECT_FALSE(kuBrittleFracture::ModelCallback(re, nullptr)) << "no view, no rebuild";
	ASSERT_TRUE(kuBrittleFracture::ModelCallback(re, &view));
	EXPECT_FALSE(kuBrittleFracture::ModelCallback(re, &view)) << "a second view of the same time reuses the model";
	ASSERT_EQ(re->hModel->NumSurfaces(), 2);
	// A winding of n points is drawn as n - 2 triangles, and the vertices are not shared between
	// them: a shard of five points adds 3 triangles and so 9 vertices. The second surface stays
	// empty on a pane nothing has hit.
	int tris = 0;
	for (int i = 0; i < glass->Fracture().NumShards(); i++) {
		tris += glass->Fracture().GetShard(i)->winding.GetNumPoints() - 2;
	}
	EXPECT_EQ(re->hModel->Surface(0)->geometry->numVerts, 3 * tris);
	EXPECT_EQ(re->hModel->Surface(1)->geometry->numVerts, 0);

	// a callback for a slot without a pane is the game's error, not a crash
	renderEntity_s stray = *re;
	// Only the copy is given the number of a slot in which nothing was spawned, so the pane's own
	// render entity still names the pane.
	stray.entityNumber = MAX_GENTITIES - 3;
	EXPECT_NE(Error([&] {
		          kuBrittleFracture::ModelCallback(&stray, &view);
	          }).find("kuBrittleFracture::ModelCallback: callback with NULL game entity"),
	          std::string::npos);
}

// The shipped scratched pane, read as the engine reads it: the loader lists its corners as its turned triangles
// first use them, so that its first four vertices cross the pane. Cut round its outline, its shards cover the
// whole pane once.
TEST_F(GlassEntityTest, TheShippedScratchedPaneIsCutOverItsWholeArea) {
	const char* const model = "models/glass/pane_scratched.ase";
	// The path is relative, so the test has to run from the directory that holds base. The text is
	// then written out under the same model name before the box is loaded.
	std::ifstream shipped(std::string("base/") + model);
	ASSERT_TRUE(shipped.good());
	const std::string text((std::istreambuf_iterator<char>(shipped)), std::istreambuf_iterator<char>());
	WriteFile(model, text);
	LoadBox();
	const kuRenderModel* loaded = models.Load(model);
	ASSERT_EQ(loaded->NumSurfaces(), 2);
	ASSERT_STREQ(loaded->Surface(1)->shader->GetName(), kuBrittleFracture::SCRATCH_MATERIAL);
	const srfTriangles_t* tri = loaded->Surface(0)->geometry;
	ASSERT_GE(tri->numVerts, 4);
	// edges of the pane are 96 and 80 long, its diagonals 125
	bool crossed = false;
	for (int i = 0; i < 4; i++) {
		// The four steps 0-1, 1-2, 2-3 and 3-0 would measure only 96 and 80 if the vertices
		// followed the outline. A diagonal is the root of 96² + 80², about 125, so a step longer
		// than 100 can only be one that crosses the pane.
		crossed |= (tri->verts[(i + 1) % 4].xyz - tri->verts[i].xyz).Length() > 100.0f;
	}
	EXPECT_TRUE(crossed) << "the loader's order crosses the pane";

	kuBrittleFracture* glass = Pane({{"model", model}});
	const kuGlassFracture& cut = glass->Fracture();
	ASSERT_GT(cut.NumShards(), 1);
	float area = 0.0f;
	for (int i = 0; i < cut.NumShards(); i++) {
		const shard_s* s = cut.GetShard(i);
		area += s->winding.GetArea();
		for (int j = 0; j < s->winding.GetNumPoints(); j++) {
			const kuVec3 p = kuGlassFracture::WorldPoint(*s, j);
			EXPECT_NEAR(p.x, 0.0f, 1e-3f);
			// Every corner must lie on the pane, give or take 0.01. Without this check, shards
			// reaching over the edge could make up for gaps in the area summed below.
			EXPECT_TRUE(kuBounds(kuVec3(0, -48, -40), kuVec3(0, 48, 40)).Expand(0.01f).ContainsPoint(p))
			    << "shard " << i << " point " << j;
		}
	}
	// The pane is 96 by 80, so 7680 in all. Shards that overlap would raise the sum and gaps would
	// lower it; one unit is allowed for rounding over the many windings.
	EXPECT_NEAR(area, 96.0f * 80.0f, 1.0f);
}

TEST_F(GlassEntityTest, DecalsAreStoredUnlessFractureIsDisabled) {
	LoadBox();
	kuBrittleFracture* glass = Pane();
	trace_s hit = {};
	hit.contact.point.Set(0, 0, 32);
	hit.contact.normal.Set(1, 0, 0);
	glass->AddDamageEffect(hit, kuVec3(-1, 0, 0), nullptr);
	ASSERT_EQ(glass->StoredEvents().Num(), 1);
	EXPECT_EQ(glass->StoredEvents()[0].eventType, kuBrittleFracture::EVENT_PROJECT_DECAL);
	EXPECT_EQ(glass->Fracture().NumDecals(), 1);

	// Both panes live in the same game, so the second needs a name of its own.
	kuBrittleFracture* locked = Pane({{"name", "locked"}, {"disableFracture", "1"}});
	locked->AddDamageEffect(hit, kuVec3(-1, 0, 0), nullptr);
	EXPECT_EQ(locked->StoredEvents().Num(), 0);
	EXPECT_EQ(locked->Fracture().NumDecals(), 0);
	// held together until activated, even when its health is gone
	Kill(locked);
	EXPECT_TRUE(locked->flags.takeDamage);
	locked->ApplyImpulse(nullptr, 0, kuVec3(0, 0, 32), kuVec3(-100, 0, 0));
	EXPECT_EQ(Attached(locked), locked->Fracture().NumShards());
	// Activation lifts the lock, and since Kill has already taken the health to zero, the pane
	// breaks at once without a further hit.
	locked->ProcessEvent(&EV_Activate, static_cast<kuEntity*>(nullptr));
	EXPECT_FALSE(locked->IsFractureDisabled());
	EXPECT_TRUE(locked->IsBroken());
}

TEST_F(GlassEntityTest, AKilledPaneShattersUnderImpulsesAndItsShardsGoFiveSecondsLater) {
	LoadBox();
	// a small radius at a corner keeps part of the pane up
	kuBrittleFracture* glass = Pane({{"maxShatterRadius", "20"}, {"minShatterRadius", "5"}});
	// The slot number is kept because the pane deletes itself at the end of the test. From then on
	// only the slot may be looked at, not the pointer.
	const int entityNumber = glass->entityNumber;
	const int shards = glass->Fracture().NumShards();
	glass->ApplyImpulse(nullptr, 0, kuVec3(0, 0, 32), kuVec3(-100, 0, 0));
	EXPECT_EQ(Attached(glass), shards) << "a whole pane with health left ignores impulses";
	// Shard ids run from 0 to shards - 1, so these two calls pass the nearest ids outside that
	// range on either side.
	glass->ApplyImpulse(nullptr, shards, kuVec3(0, 0, 32), kuVec3(-100, 0, 0));
	glass->ApplyImpulse(nullptr, -1, kuVec3(0, 0, 32), kuVec3(-100, 0, 0));

	Kill(glass);
	EXPECT_TRUE(glass->IsBroken());
	EXPECT_EQ(glass->GetPhysics()->GetContents(0), 0x1800);
	EXPECT_EQ(Attached(glass), shards) << "breaking drops nothing";

	// Taken before the push, with no tick in between, so it is also the dropTime of the shards
	// that the push drops.
	const int shatterTime = gameLocal.time;
	glass->ApplyImpulse(nullptr, 0, kuVec3(0, -32, 0), kuVec3(-100, 0, 0));
	EXPECT_LT(Attached(glass), shards);
	ASSERT_EQ(glass->StoredEvents().Num(), 1);
	EXPECT_EQ(glass->StoredEvents()[0].eventType, kuBrittleFracture::EVENT_SHATTER);
	const int left = Attached(glass);

	// The comparison is strict, as a shard's life is: at exactly 5000 ms the fallen shards must
	// still be there, and they must be gone on the first tick past it. The loop leaves on that
	// tick, and the checks after it look at the result.
	for (;;) {
		Tick();
		if (gameLocal.time - shatterTime > kuGlassFracture::SHARD_LIFETIME) {
			break;
		}
		ASSERT_EQ(gameLocal.entities[entityNumber], glass);
		ASSERT_EQ(glass->Fracture().NumShards(), shards) << "fallen shards stay for 5000 ms, at " << gameLocal.time;
	}
	ASSERT_EQ(gameLocal.entities[entityNumber], glass);
	EXPECT_EQ(glass->Fracture().NumShards(), left) << "the fallen shards are gone";

	// the rest falls, shard by shard, and the empty pane removes itself
	for (int guard = 0; Attached(glass) > 0 && guard < 10000; guard++) {
		for (int i = 0; i < glass->Fracture().NumShards(); i++) {
			const shard_s* s = glass->Fracture().GetShard(i);
			if (s->dropTime == -1) {
				glass->ApplyImpulse(nullptr, i, s->clipModel->GetOrigin(), kuVec3(-1, 0, 0));
				break;
			}
		}
	}
	ASSERT_EQ(Attached(glass), 0);
	const int lastDrop = gameLocal.time;
	// No tick ran while the shards were being dropped, so they all share lastDrop as their time.
	// The extra 100 ms leaves time for the pane to notice that it is empty and for its removal to
	// be carried out.
	while (gameLocal.time - lastDrop <= kuGlassFracture::SHARD_LIFETIME + 100) {
		Tick();
	}
	EXPECT_EQ(gameLocal.entities[entityNumber], nullptr) << "an empty pane removes itself";
}

TEST_F(GlassEntityTest, PeerEventsAreCheckedBeforeTheyApply) {
	LoadBox();
	kuBrittleFracture* glass = Pane();
	const float nan = std::numeric_limits<float>::quiet_NaN();
	const float inf = std::numeric_limits<float>::infinity();
	struct {
		const char* what;
		int event;
		std::vector<float> values;
		bool applied;
	} cases[] = {
	    {"a decal", kuBrittleFracture::EVENT_PROJECT_DECAL, {0, 0, 32, -1, 0, 0}, true},
	    {"a NaN point", kuBrittleFracture::EVENT_PROJECT_DECAL, {nan, 0, 32, -1, 0, 0}, false},
	    {"an infinite impulse", kuBrittleFracture::EVENT_SHATTER, {0, 0, 32, -inf, 0, 0}, false},
	    {"five values", kuBrittleFracture::EVENT_SHATTER, {0, 0, 32, -1, 0}, false},
	    {"a shatter", kuBrittleFracture::EVENT_SHATTER, {0, 0, 32, -100, 0, 0}, true},
	};
	int stored = 0;
	for (const auto& c : cases) {
		// A refusal may be reported through either of the two warning lists, so both are emptied
		// before each case and their sizes are added up afterwards.
		testCommon.warnings.clear();
		roles.warnings.clear();
		byte buffer[128];
		kuBitMsg& msg = Payload(buffer, sizeof(buffer), c.values);
		// The answer is true for refused payloads too: the event is one the pane knows, and a bad
		// payload only costs a warning and is not stored. The number of stored events is what
		// tells the two outcomes apart.
		EXPECT_TRUE(glass->ClientReceiveEvent(c.event, gameLocal.time, msg)) << c.what;
		stored += c.applied ? 1 : 0;
		EXPECT_EQ(glass->StoredEvents().Num(), stored) << c.what;
		EXPECT_EQ(roles.warnings.size() + testCommon.warnings.size(), c.applied ? 0u : 1u) << c.what;
	}
	// The pane was never killed in this test, so a peer's shatter drops shards even from a pane
	// that still has health.
	EXPECT_LT(Attached(glass), glass->Fracture().NumShards()) << "the shatter dropped shards";
	byte buffer[128];
	EXPECT_FALSE(glass->ClientReceiveEvent(7, gameLocal.time, Payload(buffer, sizeof(buffer), {})))
	    << "other events go to the entity base";
}

TEST_F(GlassEntityTest, ASoundPlaysForAShatterUnder5000MsOldAndAHoleNotLate) {
	LoadBox();
	Tick();
	const int now = gameLocal.time;
	// An age is taken off the current time, so -16 means an event 16 ms ahead of it. A recorded
	// "key=name" came through the pane's spawn key and a bare name through a shader handed over,
	// which is how glass_loud_break is known to be the damage's own sound.
	struct {
		const char* what;
		bool shatter;
		int age;  // ms before the current game time
		const char* damageDef;
		std::vector<std::string> heard;
	} cases[] = {
	    {"a shatter now", true, 0, nullptr, {"snd_shatter=glass_break"}},
	    {"a shatter 4999 ms old", true, 4999, nullptr, {"snd_shatter=glass_break"}},
	    {"a shatter 5000 ms old", true, 5000, nullptr, {}},
	    {"a shatter a peer sent ahead of the game", true, -16, nullptr, {"snd_shatter=glass_break"}},
	    {"a hole", false, 0, nullptr, {"snd_bullethole=glass_hole"}},
	    {"a hole from a damage with a glass sound", false, 0, "damage_glass_loud", {"glass_loud_break"}},
	    {"a hole from a damage without one", false, 0, "damage_glass_plain", {"snd_bullethole=glass_hole"}},
	    {"a hole from no known damage", false, 0, "damage_glass_none", {"snd_bullethole=glass_hole"}},
	    {"a hole a peer sent ahead of the game", false, -16, nullptr, {"snd_bullethole=glass_hole"}},
	    {"a hole 1 ms late", false, 1, nullptr, {}},
	    {"a hole 1 ms late from a damage with a glass sound", false, 1, "damage_glass_loud", {}},
	};
	int n = 0;
	for (const auto& c : cases) {
		// Each case gets a fresh pane, so that holes, events and fallen shards of one case can't
		// count in the next. The names differ because the removal posted at the end of a case is
		// an event, not an immediate delete.
		kuBrittleFracture* glass = Pane({{"classname", "func_fracture_loud"}, {"name", va("loud%d", n++)}});
		ASSERT_TRUE(glass->IsType(kuLoudGlass::Type));
		glassSounds.clear();
		if (c.shatter) {
			glass->Shatter(kuVec3(0, 0, 32), kuVec3(-100, 0, 0), now - c.age);
		} else {
			glass->ProjectDecal(kuVec3(0, 0, 32), kuVec3(-1, 0, 0), now - c.age, c.damageDef);
		}
		EXPECT_EQ(glassSounds, c.heard) << c.what;
		EXPECT_EQ(glass->StoredEvents().Num(), 1) << c.what << ": stored with or without its sound";
		glass->PostEventMS(&EV_Remove, 0);
	}
}

// Events carry the host's clock, while a client's game time counts from its own map load: an event is as old on the
// client as it was by the host's clock when it came. One stored before a late join is old there too, and plays no
// sound and leaves no shard falling past its time; one younger than a second (a snapshot's delay) happens now,
// however far apart the two clocks are.
TEST_F(GlassEntityTest, AnEventIsAsOldOnTheClientsClockAsOnTheHosts) {
	LoadBox();
	Tick();
	const int now = gameLocal.time;
	// The longest age an event can have on the client. The case from INT_MIN to INT_MAX has a
	// difference that does not fit in an int, and its shards must come out as dropped exactly one
	// day ago.
	const int day = 24 * 3600 * 1000;
	// The age is hostNow less eventTime, taken off the client's time. For the late join that is
	// 60000 - 54000 = 6000, giving a dropTime of now - 6000; for the hole it is 60000 - 59700 =
	// 300, under a second, so it counts as now. Holes drop no shards, which leaves their dropTime
	// of 0 unused.
	struct {
		const char* what;
		int event;
		int hostNow;    // the host's clock as the latest snapshot gave it
		int eventTime;  // by the host's clock
		int dropTime;   // of the shards a shatter drops, by the client's clock
		bool heard;
	} cases[] = {
	    {"a fresh shatter, the host's clock far ahead", kuBrittleFracture::EVENT_SHATTER, now + 60000, now + 60000, now,
	     true},
	    {"a shatter stored 6 s before a late join", kuBrittleFracture::EVENT_SHATTER, now + 60000, now + 54000,
	     now - 6000, false},
	    {"a fresh shatter, the host's clock behind", kuBrittleFracture::EVENT_SHATTER, now / 2, now / 2, now, true},
	    {"a shatter older than any game", kuBrittleFracture::EVENT_SHATTER, INT_MAX, INT_MIN, now - day, false},
	    {"a hole a snapshot's delay old", kuBrittleFracture::EVENT_PROJECT_DECAL, now + 60000, now + 59700, 0, true},
	    {"a hole stored 2 s before a late join", kuBrittleFracture::EVENT_PROJECT_DECAL, now + 60000, now + 58000, 0,
	     false},
	};
	int n = 0;
	for (const auto& c : cases) {
		kuBrittleFracture* glass = Pane({{"classname", "func_fracture_loud"}, {"name", va("client%d", n++)}});
		Kill(glass);
		gameLocal.SetServerGameTimeMs(c.hostNow);
		glassSounds.clear();
		byte buffer[128];
		EXPECT_TRUE(
		    glass->ClientReceiveEvent(c.event, c.eventTime, Payload(buffer, sizeof(buffer), {0, 0, 32, -100, 0, 0})));
		EXPECT_EQ(glassSounds.empty(), !c.heard) << c.what;
		EXPECT_EQ(glass->StoredEvents().Num(), 1) << c.what;
		int dropped = 0;
		for (int i = 0; i < glass->Fracture().NumShards(); i++) {
			const int dropTime = glass->Fracture().GetShard(i)->dropTime;
			if (dropTime != -1) {
				dropped++;
				EXPECT_EQ(dropTime, c.dropTime) << c.what;
			}
		}
		// A shatter must have dropped at least one shard, or the dropTime check in the loop above
		// would pass without having compared anything. A hole must drop none.
		EXPECT_EQ(dropped > 0, c.event == kuBrittleFracture::EVENT_SHATTER) << c.what;
		glass->PostEventMS(&EV_Remove, 0);
	}
	// The server time is set back to the game's own, since the last case left it far from this
	// game's clock.
	gameLocal.SetServerGameTimeMs(now);
}

// The bytes of a whole save of the box with a broken, holed pane.
void SaveBoxWithPane(kuSaveBytes::bytes_t& stateBytes, kuSaveBytes::bytes_t& stringBytes) {
	kuFile_Memory state("state");
	kuFile_Memory strings("strings");
	kuFile_SaveGamePipelined pipe;
	ASSERT_TRUE(pipe.OpenForWriting(&state));
	gameLocal.SaveGame(&pipe, &strings);
	// The writer is pipelined, so the state file is complete only once Finish has returned; its
	// bytes are not read before that. An ASSERT in here returns from this helper alone, so a
	// caller that must stop as well has to check for it.
	ASSERT_TRUE(pipe.Finish());
	stateBytes = kuSaveBytes::Bytes(state);
	stringBytes = kuSaveBytes::Bytes(strings);
}

TEST_F(GlassEntityTest, ASaveBringsBackTheSameHolesAndEventsWithNoFallingShard) {
	LoadBox();
	kuBrittleFracture* glass = Pane();
	HoleAndShatter(glass);
	const int attached = Attached(glass);
	// The save must hold both kinds of shard: without attached ones there is nothing to compare,
	// and without fallen ones their absence after the load would prove nothing.
	ASSERT_GT(attached, 0);
	ASSERT_LT(attached, glass->Fracture().NumShards());
	std::vector<kuVec3> origins;
	for (int i = 0; i < glass->Fracture().NumShards(); i++) {
		const shard_s* s = glass->Fracture().GetShard(i);
		if (s->dropTime == -1) {
			origins.push_back(s->clipModel->GetOrigin());
		}
	}
	// This is a copy, not a reference, because the pane and its list are gone after the Shutdown
	// below.
	const kuList<glassEvent_s> events = glass->StoredEvents();

	kuSaveBytes::bytes_t stateBytes, stringBytes;
	ASSERT_NO_FATAL_FAILURE(SaveBoxWithPane(stateBytes, stringBytes));
	gameLocal.Shutdown();
	gameLocal.Init();
	kuFile_Memory stateIn("state", reinterpret_cast<const char*>(stateBytes.data()),
	                      static_cast<int>(stateBytes.size()));
	kuFile_Memory stringsIn("strings", reinterpret_cast<const char*>(stringBytes.data()),
	                        static_cast<int>(stringBytes.size()));
	ASSERT_TRUE(gameLocal.InitFromSaveGame("maps/box.map", &room, nullptr, &stateIn, &stringsIn, SAVEGAME_VERSION));

	kuEntity* ent = gameLocal.FindEntity("pane");
	ASSERT_NE(ent, nullptr);
	ASSERT_TRUE(ent->IsType(kuBrittleFracture::Type));
	const kuBrittleFracture* copy = static_cast<const kuBrittleFracture*>(ent);
	EXPECT_TRUE(copy->IsBroken());
	ASSERT_EQ(copy->Fracture().NumShards(), attached) << "no falling shard comes back";
	for (int i = 0; i < copy->Fracture().NumShards(); i++) {
		// The origins were collected from the attached shards in list order, so this also checks
		// that a restore keeps the shards in their order.
		EXPECT_EQ(copy->Fracture().GetShard(i)->clipModel->GetOrigin(), origins[i]) << i;
	}
	ASSERT_EQ(copy->StoredEvents().Num(), events.Num()) << "none lost or doubled";
	for (int i = 0; i < events.Num(); i++) {
		EXPECT_EQ(copy->StoredEvents()[i].eventType, events[i].eventType);
		EXPECT_EQ(copy->StoredEvents()[i].point, events[i].point);
		EXPECT_EQ(copy->StoredEvents()[i].vector, events[i].vector);
	}
	EXPECT_EQ(copy->GetPhysics()->GetContents(0), 0x1800);
	Tick(2);
}

TEST_F(GlassEntityTest, AnOutOfMemoryAnywhereInARestoreOfAPaneLeavesNothing) {
	LoadBox();
	kuBrittleFracture* glass = Pane();
	HoleAndShatter(glass);
	kuSaveBytes::bytes_t stateBytes, stringBytes;
	SaveBoxWithPane(stateBytes, stringBytes);
	gameLocal.Shutdown();
	gameLocal.Init();
	// The number of objects in a game with no map loaded, which each failed restore has to come
	// back to.
	const int baseObjects = kuClass::NumObjects();
	int failures = 0;
	// Pass n makes the nth allocation of the restore fail. If a restore made 500 allocations,
	// passes 1 to 500 would fail and pass 501 would run through untouched, check the pane and end
	// the loop.
	for (int n = 1; n < 100000; n++) {
		gameLocal.Shutdown();
		gameLocal.Init();
		kuFile_Memory stateIn("state", reinterpret_cast<const char*>(stateBytes.data()),
		                      static_cast<int>(stateBytes.size()));
		kuFile_Memory stringsIn("strings", reinterpret_cast<const char*>(stringBytes.data()),
		                        static_cast<int>(stringBytes.size()));
		// Armed only after the two input files are set up, so that the count starts with the
		// restore itself.
		Mem_TestFailAllocation(n);
		bool restored = false;
		std::string error;
		try {
			restored =
			    gameLocal.InitFromSaveGame("maps/box.map", &room, nullptr, &stateIn, &stringsIn, SAVEGAME_VERSION);
		} catch (const kuException& e) {
			error = e.GetError();
		} catch (const kuTestFatalError& e) {
			error = e.text;
		} catch (const std::bad_alloc&) {
			// winding storage reports running out the standard way
			error = "bad_alloc";
		}
		// The flag is read before the hook is disarmed, and the hook is disarmed before anything
		// else runs, so that the clean-up and the checks can allocate again.
		const bool failed = Mem_TestAllocationFailed();
		Mem_TestFailAllocation(0);
		if (!failed) {
			ASSERT_TRUE(restored) << error;
			const kuEntity* pane = gameLocal.FindEntity("pane");
			ASSERT_NE(pane, nullptr);
			ASSERT_TRUE(pane->IsType(kuBrittleFracture::Type));
			EXPECT_EQ(static_cast<const kuBrittleFracture*>(pane)->StoredEvents().Num(), 2);
			gameLocal.MapShutdown();
			break;
		}
		// A failed restore may stop halfway through the entities. After the map is shut down, each
		// slot must be empty and the object count back at its base, or that pass has leaked
		// something.
		gameLocal.MapShutdown();
		for (int i = 0; i < MAX_GENTITIES; i++) {
			ASSERT_EQ(gameLocal.entities[i], nullptr) << n;
		}
		ASSERT_EQ(kuClass::NumObjects(), baseObjects) << n << " " << error;
		failures++;
	}
	// Shows that the failure hook really took effect; otherwise the first pass would succeed and
	// the test would have tried nothing.
	EXPECT_GT(failures, 0);
}

// Runs a command and returns what it writes to standard output; its error output is not captured.
// A non-zero exit status fails the test but still hands back the text.
std::string Shell(const std::string& command) {
	std::string out;
	FILE* p = popen(command.c_str(), "r");
	EXPECT_NE(p, nullptr);
	if (p == nullptr) {
		return out;
	}
	char chunk[4096];
	// Reads until the command closes its output, whatever the length, before pclose waits for it
	// to end. Bytes are appended by count, so a zero byte would not cut the text short.
	for (size_t n; (n = fread(chunk, 1, sizeof(chunk), p)) > 0;) {
		out.append(chunk, n);
	}
	EXPECT_EQ(pclose(p), 0) << command << "\n" << out;
	return out;
}

TEST_F(GlassEntityTest, TheIndependentReaderWalksTheGlassRecordToTheByte) {
	LoadBox();
	// The decal size and the effect are given so that both show up in the reader's output, as the
	// first of the params and as fx/none.
	kuBrittleFracture* glass = Pane({{"decalSize", "12"}, {"fx", "fx/none"}});
	HoleAndShatter(glass);
	SaveFiles files;
	files.Write([&](kuSaveGame& save) {
		save.WriteObjectList();
		glass->Save(&save);
	});
	// The process id keeps test runs at the same time out of each other's directory.
	const std::string dir = testing::TempDir() + "glass_save_" + std::to_string(getpid());
	ASSERT_EQ(system(("mkdir -p '" + dir + "'").c_str()), 0);
	for (const auto& [name, file] :
	     {std::make_pair("state", &files.state), std::make_pair("strings", &files.strings)}) {
		FILE* f = fopen((dir + "/" + name).c_str(), "wb");
		ASSERT_NE(f, nullptr);
		fwrite(file->GetDataPtr(), 1, file->Length(), f);
		fclose(f);
	}
	const std::string out =
	    Shell("/usr/bin/python3 tools/read_savegame.py --glass '" + dir + "/state' '" + dir + "/strings'");
	// Removed before the comparison, so that a mismatch leaves no files behind.
	ASSERT_EQ(system(("rm -rf '" + dir + "'").c_str()), 0);
	const kuBounds& b = glass->GetShardBounds();
	// the flags of a broken pane: network sync (bit 11) alone, take-damage (bit 2) cleared
	EXPECT_EQ(out, std::string("glass 0 flags 0x800 - _emptyname fx/none models/pane.ase\n") +
	                   "params 12 400 40 10 0.1 40 20 0.1 0.4 0.01\n" +
	                   va("bounds %g %g %g %g %g %g 0 -1 1\n", b[0].x, b[0].y, b[0].z, b[1].x, b[1].y, b[1].z) +
	                   "event 2 0 10 40 1 0 0\n"
	                   "event 3 0 -20 10 -100 0 0\n"
	                   "scratch 0\nend\n");
}

TEST_F(GlassEntityTest, ASavedEventOfNoKnownTypeOrNoNumberOrAParameterOutOfRangeFailsTheLoad) {
	LoadBox();
	kuBrittleFracture* glass = Pane();
	HoleAndShatter(glass);
	SaveFiles files;
	files.Write([&](kuSaveGame& save) {
		save.WriteObjectList();
		glass->Save(&save);
	});
	const unsigned char* saved = reinterpret_cast<const unsigned char*>(files.state.GetDataPtr());
	const std::vector<unsigned char> bytes(saved, saved + files.state.Length());
	// the hole's event: type 2, point 0 10 40; the shard area of 400; big-endian
	const std::vector<unsigned char> hole = {0, 0, 0, 2, 0, 0, 0, 0, 0x41, 0x20, 0, 0, 0x42, 0x20, 0, 0};
	const std::vector<unsigned char> area = {0x43, 0xc8, 0, 0};
	// The offset counts from the start of the pattern found. In the hole's event the type is at 0
	// and the point's x, y and z at 4, 8 and 12, so offset 8 turns the y of 10 into a NaN. The two
	// areas lie just below 100 and just above 10000.
	struct {
		const char* what;
		const std::vector<unsigned char>* at;
		size_t offset;
		std::vector<unsigned char> value;
		const char* error;
	} cases[] = {
	    {"as saved", &hole, 0, {}, nullptr},
	    {"type 7", &hole, 0, {0, 0, 0, 7}, "has no known type (7)"},
	    {"the entity base's event 1", &hole, 0, {0, 0, 0, 1}, "has no known type (1)"},
	    {"a point of no number", &hole, 8, {0x7f, 0xc0, 0, 0}, "is not a finite number"},
	    {"a shard area of 99.99", &area, 0, {0x42, 0xc7, 0xfa, 0xe1}, "is out of its range"},
	    {"a shard area of 10000.001", &area, 0, {0x46, 0x1c, 0x40, 0x01}, "is out of its range"},
	};
	for (const auto& c : cases) {
		const auto at = std::search(bytes.begin(), bytes.end(), c.at->begin(), c.at->end());
		ASSERT_NE(at, bytes.end()) << c.what;
		std::vector<unsigned char> changed = bytes;
		// The new bytes overwrite as many old ones, so the record keeps its length and everything
		// after them is still read from its right place. The first case has no bytes and checks
		// that the unchanged record loads.
		std::copy(c.value.begin(), c.value.end(), changed.begin() + (at - bytes.begin()) + static_cast<long>(c.offset));
		files.Reopen();  // the strings from their start
		files.SetState(changed);
		kuRestoreGame restore = files.Reader();
		std::string error;
		// Stays at -1 when the restore throws, so it can't be mistaken for a pane restored with no
		// events.
		int events = -1;
		{
			// The inner block destroys the pane, whole or half restored, before DeleteObjects
			// clears what the restore made.
			std::unique_ptr<kuBrittleFracture> copy(new kuBrittleFracture);
			try {
				restore.CreateObjects();
				copy->kuBrittleFracture::Restore(&restore);
				events = copy->StoredEvents().Num();
			} catch (const kuException& e) {
				error = e.GetError();
			}
		}
		restore.DeleteObjects();
		if (c.error == nullptr) {
			EXPECT_EQ(error, "") << c.what;
			EXPECT_EQ(events, 2) << c.what;
		} else {
			EXPECT_NE(error.find(c.error), std::string::npos) << c.what << ": " << error;
		}
	}
}

TEST(GlassEvents, ThePayloadDecodesAsSixLittleEndianFloats) {
	byte buffer[128];
	kuBitMsg msg;
	msg.InitWrite(buffer, sizeof(buffer));
	// 1.5 and -2.25 are exact as floats, while 1e30 and 0.1 are not and must come back as the
	// nearest float printed as a double. The -0.0 shows that the sign of a zero is kept.
	kuBrittleFracture::WriteEventPayload(msg, kuVec3(1.5f, -2.25f, 1e30f), kuVec3(0.1f, -0.0f, 300.0f));
	ASSERT_EQ(msg.GetSize(), 24) << "192 bits";
	std::string hex;
	for (int i = 0; i < msg.GetSize(); i++) {
		// Two digits for each byte, with leading zeros, keep the string aligned: 1.5 is 0x3fc00000
		// and goes out as 0000c03f.
		hex += va("%02x", buffer[i]);
	}
	const std::string out = Shell("/usr/bin/python3 tools/gamenet.py glassevent " + hex);
	EXPECT_EQ(out,
	          "{\"left\": 0, \"point\": [1.5, -2.25, 1.0000000150474662e+30], \"vector\": "
	          "[0.10000000149011612, -0.0, 300.0]}\n");
}

}  // namespace

// A key that is missing or empty in the spawn arguments starts nothing and records nothing, so a
// silent pane leaves glassSounds empty. The shader name is recorded as written, without looking it
// up.
bool kuLoudGlass::StartSound(const char* soundName, int, int, bool, int*) {
	const char* value = spawnArgs.GetString(soundName);
	if (value[0] == '\0') {
		return false;
	}
	glassSounds.push_back(std::string(soundName) + "=" + value);
	return true;
}

bool kuLoudGlass::StartSoundShader(const kuSoundShader* shader, int, int, bool, int*) {
	// A null shader is recorded as (none), so that it shows up as a wrong entry in a comparison
	// instead of crashing the test.
	glassSounds.push_back(shader != nullptr ? shader->GetName() : "(none)");
	return true;
}
