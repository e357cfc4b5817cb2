// The editing interface over live entities, the local player and the loaded
// map file; the drag tool with its cursor; the entity editor's selection and
// drawing. Traces hit clip models the tests link; debug drawing is recorded by
// the probe world.

#include <deque>
#include <string>
#include <vector>

#include "framework/console/CmdSystem.h"
#include "game/GameEdit.h"
#include "game/ai/AI.h"
#include "game/anim/AFEntity.h"
#include "game/items/Moveable.h"
#include "game/physics/Physics_RigidBody.h"
#include "game/tests/support/ProbeFigures.h"
#include "game/tests/support/ProbeGame.h"
#include "game/world/Light.h"
#include "game/world/Misc.h"
#include "game/world/Sound.h"
#include "kulib/MapFile.h"
#include "renderer/world/RenderWorld.h"

namespace {

// The interface as the engine hands it out.
kuGameEdit* Edit() {
	return &gameEditLocal;
}

using kuProbe::Box;
using kuProbe::Calls;
using kuProbe::V;

// An entity that records what the editing calls ask of it.
class kuEditProbe : public kuEntity {
public:
	CLASS_PROTOTYPE(kuEditProbe);
	void Spawn() {}
	// Nothing is passed on to kuEntity and no key is stored. A "model" key found on the entity
	// after EntitySetModel was therefore written by the editing call, not by this method.
	void SetModel(const char* modelname) override { Calls().push_back(std::string("SetModel ") + modelname); }
	// Both arguments are logged as numbers, so "StopSound 0 0" stands for channel 0 without
	// broadcast.
	void StopSound(int channel, bool broadcast) override {
		Calls().push_back("StopSound " + std::to_string(channel) + " " + std::to_string(broadcast ? 1 : 0));
	}
	void SetColor(const kuVec3& color) override { Calls().push_back("SetColor " + V(color)); }
	// A null source is legal here and is logged as "-". Otherwise the value under "k" is logged,
	// which shows that the caller's dictionary arrived unchanged.
	void UpdateChangeableSpawnArgs(const kuDict* source) override {
		Calls().push_back(std::string("UpdateChangeable ") + (source != nullptr ? source->GetString("k") : "-"));
	}
	// Reached through the EV_Activate entry in the class declaration below, so a log line proves
	// that the event was dispatched and tells who was named as the activator.
	void Event_Activate(kuEntity* activator) {
		Calls().push_back(std::string("Activate ") + GetName() + " by=" + kuProbe::N(activator));
	}
};

CLASS_DECLARATION(kuEntity, kuEditProbe)
EVENT(EV_Activate, kuEditProbe::Event_Activate)
END_CLASS

// Physics of a base class with one clip model linked at the bounds it is placed at.
template <class Base>
class PlacedPhysics : public Base {
public:
	// Held by value, so the clip model lives exactly as long as the physics object, which in turn
	// is a member of the entity that uses it.
	kuClipModel clipModel;
	kuBounds placed = bounds_zero;
	bool atRest = true;

	// The trace model has to be centred on the origin because linking adds the position again.
	// Bounds of 92..108 on x have their centre at 100, give a model of -8..8, and land on 92..108
	// once linked at 100. The reported bounds are those passed in here; this class does not
	// recompute them if the origin changes later.
	void Place(kuEntity* owner, const kuBounds& abs) {
		placed = abs;
		clipModel.LoadModel(kuTraceModel(abs.Translate(-abs.GetCenter())), true);
		clipModel.SetContents(CONTENTS_SOLID);
		Base::SetOrigin(abs.GetCenter());
		clipModel.Link(gameLocal.clip, owner, 0, abs.GetCenter(), mat3_identity);
	}
	// The overrides answer for exactly one clip model and ignore the id they are given, so id 0
	// and a request for the whole object yield the same result.
	int GetNumClipModels() const override { return 1; }
	// The getter is const but hands out a mutable pointer, hence the cast. The object remains
	// owned by this physics.
	kuClipModel* GetClipModel(int) const override { return const_cast<kuClipModel*>(&clipModel); }
	const kuBounds& GetAbsBounds(int) const override { return placed; }
	bool IsAtRest() const override { return atRest; }
};

// A moveable with a rigid body and a render entity, and a plain entity with static physics.
class kuDragCrate : public kuMoveable {
public:
	CLASS_PROTOTYPE(kuDragCrate);
	PlacedPhysics<kuPhysics_RigidBody> body;
	renderEntity_s renderEntity = {};
	void Spawn() {}
	void Place(const kuBounds& abs) {
		// The physics is installed before it is placed, so the crate already runs on this body
		// when the clip model is linked with the crate as its owner.
		SetPhysics(&body);
		body.Place(this, abs);
		renderEntity.origin = abs.GetCenter();
		renderEntity.axis = mat3_identity;
		// Render bounds are relative to the render origin, so the centre is subtracted here just
		// as it is for the trace model.
		renderEntity.bounds = abs.Translate(-abs.GetCenter());
	}
	renderEntity_s* GetRenderEntity() override { return &renderEntity; }
};

class kuDragStatue : public kuEntity {
public:
	CLASS_PROTOTYPE(kuDragStatue);
	PlacedPhysics<kuPhysics_Static> body;
	void Spawn() {}
	void Place(const kuBounds& abs) {
		SetPhysics(&body);
		body.Place(this, abs);
	}
};

CLASS_DECLARATION(kuMoveable, kuDragCrate)
END_CLASS
CLASS_DECLARATION(kuEntity, kuDragStatue)
END_CLASS

const testing::Environment* const environment = testing::AddGlobalTestEnvironment(new kuProbe::Environment);

// Shared ground for the editing, drag and editor tests. Entities are spawned through the game's
// normal spawn path, then given a clip model where a trace has to hit them. Drag() runs a single
// tool update, after which a test compares the tool's state and the draws recorded in the room.
class GameEditTest : public kuProbe::GameTest {
protected:
	std::deque<kuClipModel> clipModels;  // clip models standing for bodies of figures

	// The console variables outlive a test, so the modes switched on by one test are put back
	// here; otherwise the next test would start with the tool or the editor already running.
	void TearDown() override {
		g_dragShowSelection.SetBool(false);
		g_editEntityMode.SetInteger(0);
		g_dragEntity.SetBool(false);
		kuProbe::GameTest::TearDown();
	}

	// The origin travels as text in the spawn arguments, as it would from a map. The cast relies
	// on T::Type creating a T, so T has to be a class with its own type declaration. Without a
	// classname the key is left out altogether instead of being set empty.
	template <class T>
	T* SpawnAt(const char* name, const kuVec3& origin, const char* classname = nullptr) {
		kuDict args;
		args.Set("name", name);
		args.Set("origin", origin.ToString());
		if (classname != nullptr) {
			args.Set("classname", classname);
		}
		return static_cast<T*>(gameLocal.SpawnEntityType(T::Type, &args));
	}
	// The entity first spawns at the centre of the bounds and then switches to its placed physics.
	// Until Place() has run there is no clip model of the given size for a trace to hit.
	template <class T>
	T* SpawnPlaced(const char* name, const kuBounds& abs) {
		T* ent = SpawnAt<T>(name, abs.GetCenter(), "probe_crate");
		ent->Place(abs);
		return ent;
	}
	// An active ragdoll with the bodies pelvis (0) and head (1); the head's clip model is linked at the bounds.
	kuAFEntity_Generic* SpawnRagdoll(const char* name, const kuBounds& head) {
		// Spawned as the probe class but handled through its generic base. Drawn text still shows
		// kuProbeRagdoll, since that is the class of the object.
		kuAFEntity_Generic* af = SpawnAt<kuProbeRagdoll>(name, kuVec3(0, 0, 0), "ragdoll_probe");
		af->SetActiveAF(true);
		kuPhysics_AF* figure = af->GetAFPhysics();
		// the pelvis lies out of the way and is never hit
		kuAFBody* pelvis =
		    new kuAFBody("pelvis", new kuClipModel(kuTraceModel(kuBounds(kuVec3(-1, -1, -1), kuVec3(1, 1, 1)))), 1.0f);
		pelvis->SetWorldOrigin(kuVec3(200, 0, 0));
		// Body ids follow the order of adding: the pelvis becomes 0 and the head 1. The contents
		// set below and the ids expected by the tests depend on this order.
		figure->AddBody(pelvis);
		kuAFBody* headBody =
		    new kuAFBody("head", new kuClipModel(kuTraceModel(head.Translate(-head.GetCenter()))), 1.0f);
		headBody->SetWorldOrigin(head.GetCenter());
		figure->AddBody(headBody);
		// The second argument is the body id. The pelvis gets no contents and the head gets
		// CONTENTS_BODY, so a trace can report only body 1. Linking follows once both bodies have
		// their contents and positions.
		figure->SetContents(0, 0);
		figure->SetContents(CONTENTS_BODY, 1);
		figure->LinkClip();
		return af;
	}
	// One tick of the drag tool with the player looking along yaw and the attack button held or not.
	void Drag(bool attack, float yaw = 0.0f) {
		// The view and the button are set directly on the player and the tool is updated without a
		// player think. Draws of earlier ticks are dropped first, so afterwards room.draws holds
		// just what this tick drew.
		Player()->viewAngles = kuAngles(0, yaw, 0);
		Player()->usercmd.buttons = attack ? BUTTON_ATTACK : 0;
		room.draws.clear();
		Player()->dragEntity.Update(Player());
	}
	kuDragEntity& Tool() { return Player()->dragEntity; }
};

// ---- live entities and the player -------------------------------------------------------------

TEST_F(GameEditTest, EntitySlotsReadAndChangeLiveEntities) {
	// With 0, 1 and 2 taken the next free name is light_3, while a base name nobody uses starts at
	// lamp_0.
	for (const char* name : {"light_0", "light_1", "light_2"}) {
		SpawnAt<kuEditProbe>(name, kuVec3(0, 0, 0));
	}
	EXPECT_STREQ(Edit()->GetUniqueEntityName("light"), "light_3");
	EXPECT_STREQ(Edit()->GetUniqueEntityName("lamp"), "lamp_0");

	kuEditProbe* ent = SpawnAt<kuEditProbe>("subject", kuVec3(1, 2, 3));
	ent->spawnArgs.Set("keep", "1");
	ent->spawnArgs.Set("drop", "1");
	EXPECT_EQ(Edit()->FindEntity("subject"), ent);
	kuDict change;
	// The three keys cover the three outcomes: an empty value removes the key, an unknown key is
	// added, and a known key is overwritten.
	change.Set("drop", "");
	change.Set("fresh", "yes");
	change.Set("keep", "2");
	Edit()->EntityChangeSpawnArgs(ent, &change);
	EXPECT_EQ(ent->spawnArgs.FindKey("drop"), nullptr);
	EXPECT_STREQ(ent->spawnArgs.GetString("fresh"), "yes");
	EXPECT_STREQ(ent->spawnArgs.GetString("keep"), "2");
	// The result is the address of the live dictionary, not a copy, so later changes to the entity
	// show through it.
	EXPECT_EQ(Edit()->EntityGetSpawnArgs(ent), &ent->spawnArgs);

	kuVec3 org;
	Edit()->EntityGetOrigin(ent, org);
	EXPECT_EQ(V(org), "1 2 3");
	Edit()->EntitySetOrigin(ent, kuVec3(10, 0, 0));
	// Setting replaces the spawn origin 1 2 3, and translating adds to what was set: 10 + 0.5 on x
	// and 0 + 1 on y give 10.5 1 0.
	Edit()->EntityTranslate(ent, kuVec3(0.5f, 1, 0));
	EXPECT_EQ(V(ent->GetPhysics()->GetOrigin()), "10.5 1 0");
	const kuMat3 turned = kuAngles(0, 90, 0).ToMat3();
	Edit()->EntitySetAxis(ent, turned);
	kuMat3 axis;
	Edit()->EntityGetAxis(ent, axis);
	EXPECT_TRUE(axis.Compare(turned));

	// The log is cleared so that the comparison below covers these four calls, in this order and
	// with nothing extra in between.
	Calls().clear();
	Edit()->EntitySetModel(ent, "models/probe.lwo");
	Edit()->EntityStopSound(ent);
	Edit()->EntitySetColor(ent, kuVec3(1, 0.5f, 0));
	kuDict changeable;
	changeable.Set("k", "v");
	Edit()->EntityUpdateChangeableSpawnArgs(ent, &changeable);
	EXPECT_STREQ(ent->spawnArgs.GetString("model"), "models/probe.lwo");
	EXPECT_EQ(Calls(), (std::vector<std::string>{"SetModel models/probe.lwo", "StopSound 0 0", "SetColor 1 0.5 0",
	                                             "UpdateChangeable v"}));

	// a null entity does nothing and gives the empty result
	Calls().clear();
	// Filled with an odd value so that a write through the output reference would be noticed; on
	// null the caller's vector has to stay as it was.
	kuVec3 untouched(7, 7, 7);
	Edit()->EntityGetOrigin(nullptr, untouched);
	Edit()->EntitySetOrigin(nullptr, kuVec3(0, 0, 0));
	Edit()->EntityTranslate(nullptr, kuVec3(1, 0, 0));
	Edit()->EntityChangeSpawnArgs(nullptr, &change);
	Edit()->EntitySetModel(nullptr, "x");
	Edit()->EntityStopSound(nullptr);
	Edit()->EntitySetColor(nullptr, kuVec3(0, 0, 0));
	Edit()->EntityUpdateVisuals(nullptr);
	Edit()->EntityDelete(nullptr);
	Edit()->AddSelectedEntity(nullptr);
	EXPECT_EQ(Edit()->EntityGetSpawnArgs(nullptr), nullptr);
	EXPECT_EQ(V(untouched), "7 7 7");
	EXPECT_TRUE(Calls().empty());

	// Deletion takes effect at once: the name lookup fails right after the call, without a game
	// frame in between.
	Edit()->EntityDelete(ent);
	EXPECT_EQ(gameLocal.FindEntity("subject"), nullptr);
	// the world refuses: the game keeps pointing at a live world
	kuEntity* world = gameLocal.world;
	ASSERT_NE(world, nullptr);
	std::string error = "<no error>";
	// The refusal arrives as a kuException. The text starts as "<no error>", so a call that
	// returned normally would fail the comparison instead of passing unnoticed.
	try {
		Edit()->EntityDelete(world);
	} catch (const kuException& e) {
		error = e.GetError();
	}
	EXPECT_EQ(error, "Tried to remove world");
	EXPECT_EQ(gameLocal.entities[ENTITYNUM_WORLD], world);

	ASSERT_TRUE(Edit()->PlayerIsValid());
	Player()->GetPhysics()->SetOrigin(kuVec3(4, 5, 6));
	Player()->viewAngles = kuAngles(10, 20, 0);
	// The eye is 68 above the origin: 6 + 68 = 74. The drag and editor tests put their targets at
	// z 68 for the same reason, to have them level with the eye of a player at the origin.
	kuVec3 eye;
	kuAngles angles;
	Edit()->PlayerGetOrigin(org);
	Edit()->PlayerGetEyePosition(eye);
	Edit()->PlayerGetViewAngles(angles);
	EXPECT_EQ(V(org), "4 5 6");
	EXPECT_EQ(V(eye), "4 5 74");
	EXPECT_EQ(angles, kuAngles(10, 20, 0));
}

TEST_F(GameEditTest, UniqueNamesTakeTheFirstFreeNumber) {
	// A gap is filled before the numbering goes on: with 0 and 2 in use the result is 1, and once
	// that name is spawned too the next one is 3.
	SpawnAt<kuEditProbe>("lamp_0", kuVec3(0, 0, 0));
	SpawnAt<kuEditProbe>("lamp_2", kuVec3(0, 0, 0));
	EXPECT_STREQ(Edit()->GetUniqueEntityName("lamp"), "lamp_1");
	SpawnAt<kuEditProbe>(Edit()->GetUniqueEntityName("lamp"), kuVec3(0, 0, 0));
	EXPECT_STREQ(Edit()->GetUniqueEntityName("lamp"), "lamp_3");
}

TEST_F(GameEditTest, SelectionSlotsFollowTheSelectedFlag) {
	kuEditProbe* a = SpawnAt<kuEditProbe>("a", kuVec3(0, 0, 0));
	kuEditProbe* b = SpawnAt<kuEditProbe>("b", kuVec3(0, 0, 0));
	kuEditProbe* c = SpawnAt<kuEditProbe>("c", kuVec3(0, 0, 0));
	ASSERT_NE(gameLocal.editEntities, nullptr);
	// Selected in the order c, a, and b is left out, so the checks below can tell spawn order from
	// selection order and see that unselected entities are skipped.
	Edit()->AddSelectedEntity(c);
	Edit()->AddSelectedEntity(a);
	Edit()->AddSelectedEntity(a);  // once in the list
	EXPECT_EQ(gameLocal.editEntities->GetSelectedList().Num(), 2);

	kuEntity* list[4] = {};
	EXPECT_EQ(Edit()->GetSelectedEntities(list, 4), 2);
	EXPECT_EQ(list[0], a);  // spawn order, not selection order
	EXPECT_EQ(list[1], c);
	// The second argument is the capacity of the list. Two entities are selected, but the count
	// returned is the number written, here 1.
	EXPECT_EQ(Edit()->GetSelectedEntities(list, 1), 1);

	Calls().clear();
	// The player is passed as the activator, and the entities fire in spawn order. The unselected
	// b does not appear in the log.
	Edit()->TriggerSelected();
	EXPECT_EQ(Calls(), (std::vector<std::string>{"Activate a by=player1", "Activate c by=player1"}));

	// an unregistered entity leaves the list; the others keep their order
	delete a;
	ASSERT_EQ(gameLocal.editEntities->GetSelectedList().Num(), 1);
	EXPECT_EQ(gameLocal.editEntities->GetSelectedList()[0], c);
	// removing one keeps its flag; clearing drops every flag
	gameLocal.editEntities->RemoveSelectedEntity(c);
	EXPECT_TRUE(c->flags.selected);
	// At this point b is in the list and flagged, while c is flagged but no longer in the list.
	// Clearing has to reach both, which going through the list alone would not do.
	Edit()->AddSelectedEntity(b);
	Edit()->ClearEntitySelection();
	EXPECT_FALSE(b->flags.selected);
	EXPECT_FALSE(c->flags.selected);
	EXPECT_EQ(gameLocal.editEntities->GetSelectedList().Num(), 0);
	EXPECT_EQ(Edit()->GetSelectedEntities(list, 4), 0);
}

// ---- the map file --------------------------------------------------------------------------

class GameEditMapTest : public GameEditTest {
protected:
	// The map of the base fixture is shut down before the new one is loaded, and the player is
	// spawned again for the new map. The speakers are chosen for their differences: s1 and s2
	// share a sound group in different case, the class of s2 is capitalised, and the last speaker
	// has neither a name nor a shader value.
	void SetUp() override {
		GameEditTest::SetUp();
		gameLocal.MapShutdown();
		kuProbe::WriteFile("maps/editslots.map",
		                   "Version 2\n{\n\"classname\" \"worldspawn\"\n}\n"
		                   "{\n\"classname\" \"info_player_start\"\n\"name\" \"start\"\n}\n"
		                   "{\n\"classname\" \"speaker\"\n\"name\" \"s1\"\n\"soundgroup\" \"wind\"\n\"s_shader\" "
		                   "\"loop\"\n\"origin\" \"1.5 0 0\"\n}\n"
		                   "{\n\"classname\" \"Speaker\"\n\"name\" \"s2\"\n\"soundgroup\" \"WIND\"\n\"s_shader\" "
		                   "\"loop\"\n}\n"
		                   "{\n\"classname\" \"speaker\"\n\"name\" \"s3\"\n\"soundgroup\" \"rain\"\n\"s_shader\" "
		                   "\"loop\"\n}\n"
		                   "{\n\"classname\" \"speaker\"\n\"s_shader\" \"\"\n}\n");
		gameLocal.InitFromNewMap("maps/editslots.map", &room, nullptr, -2, 0);
		gameLocal.SpawnPlayer(0);
	}
	kuMapFile* Map() { return gameLocal.GetLevelMap(); }
};

TEST_F(GameEditMapTest, MapSlotsReadAndChangeTheMapFile) {
	ASSERT_NE(Map(), nullptr);
	// Asked for in upper case, the entity named s1 is still found: map names are looked up without
	// regard to case.
	const kuDict* s1 = Edit()->MapGetEntityDict("S1");
	ASSERT_NE(s1, nullptr);
	EXPECT_STREQ(s1->GetString("soundgroup"), "wind");
	EXPECT_EQ(Edit()->MapGetEntityDict("nobody"), nullptr);
	// An empty name finds nothing, even though the map holds a speaker without a name.
	EXPECT_EQ(Edit()->MapGetEntityDict(""), nullptr);
	EXPECT_EQ(Edit()->MapGetEntityDict(nullptr), nullptr);

	// The key is set to 3 first so that the dictionary copy below has something to overwrite.
	// Volume ends as 4, and the key "a" is added beside it.
	Edit()->MapSetEntityKeyVal("s2", "volume", "3");
	kuDict more;
	more.Set("a", "1");
	more.Set("volume", "4");
	Edit()->MapCopyDictToEntity("s2", &more);
	EXPECT_STREQ(Map()->FindEntity("s2")->epairs.GetString("volume"), "4");
	EXPECT_STREQ(Map()->FindEntity("s2")->epairs.GetString("a"), "1");
	Edit()->MapSetEntityKeyVal("", "volume", "9");  // nothing for an empty name
	Edit()->MapCopyDictToEntity(nullptr, &more);

	const char* values[8] = {};
	// Four speakers carry the key in the map text, but the one with an empty value is not counted.
	EXPECT_EQ(Edit()->MapGetUniqueMatchingKeyVals("s_shader", values, 8), 3);  // equal values are not merged
	for (int i = 0; i < 3; i++) {
		EXPECT_STREQ(values[i], "loop");
	}
	// The last argument limits the count as well as the writing, so 2 is returned although three
	// values match.
	EXPECT_EQ(Edit()->MapGetUniqueMatchingKeyVals("s_shader", values, 2), 2);
	EXPECT_EQ(Edit()->MapGetUniqueMatchingKeyVals("missing", values, 8), 0);

	// An empty or null match accepts every entity of the class, the nameless speaker included,
	// which is reported as an empty string. Class and match ignore case: SPEAKER with "wind" finds
	// s1 and also s2, written as Speaker and WIND. A class or group that does not occur gives a
	// count of zero.
	struct {
		const char* classname;
		const char* match;
		int max;
		std::vector<std::string> names;
	} cases[] = {
	    {"speaker", "", 8, {"s1", "s2", "s3", ""}},
	    {"speaker", nullptr, 2, {"s1", "s2"}},
	    {"SPEAKER", "wind", 8, {"s1", "s2"}},
	    {"speaker", "snow", 8, {}},
	    {"light", "", 8, {}},
	};
	for (const auto& c : cases) {
		const char* names[8] = {};
		const int n = Edit()->MapGetEntitiesMatchingClassWithString(c.classname, c.match, names, c.max);
		EXPECT_EQ(std::vector<std::string>(names, names + n), c.names)
		    << c.classname << " " << (c.match ? c.match : "-");
	}

	// The offset is added to the origin key and written back as text: 1.5 + 1 gives "2.5 0 0.25".
	// The entity s2 has no origin key, so its offset is applied to zero and becomes the new
	// origin.
	Edit()->MapEntityTranslate("s1", kuVec3(1, 0, 0.25f));
	Edit()->MapEntityTranslate("s2", kuVec3(-2, 0.25f, 0));
	EXPECT_STREQ(Map()->FindEntity("s1")->epairs.GetString("origin"), "2.5 0 0.25");
	EXPECT_STREQ(Map()->FindEntity("s2")->epairs.GetString("origin"), "-2 0.25 0");

	kuDict added;
	added.Set("classname", "light");
	added.Set("name", "newlamp");
	// New entities are appended, so the old count is also the index of the added one. Existing
	// indices do not shift.
	const int before = Map()->entities.Num();
	Edit()->MapAddEntity(&added);
	ASSERT_EQ(Map()->entities.Num(), before + 1);
	EXPECT_STREQ(Map()->entities[before]->epairs.GetString("classname"), "light");
	EXPECT_EQ(Map()->entities[before]->primitives.Num(), 0);
	EXPECT_EQ(Map()->FindEntity("newlamp"), Map()->entities[before]);
	Edit()->MapRemoveEntity("newlamp");
	// An unknown name removes nothing. After both calls the count has dropped by one, back to the
	// value before the addition.
	Edit()->MapRemoveEntity("nobody");
	EXPECT_EQ(Map()->entities.Num(), before);
	EXPECT_EQ(Map()->FindEntity("newlamp"), nullptr);
}

TEST_F(GameEditMapTest, MapSlotsDoNothingWithoutAMapFile) {
	// no map name and no primitives kept: the game hands out no map file
	const kuStr mapName = gameLocal.mapFileName;
	gameLocal.mapFileName.Clear();
	gameLocal.mapFile->hasPrimitiveData = false;
	// Precondition of the whole test: both the name and the primitive flag were changed to get
	// here, and the calls below mean nothing unless the map is really withheld.
	ASSERT_EQ(gameLocal.GetLevelMap(), nullptr);
	const char* list[4] = {};
	kuDict dict;
	dict.Set("classname", "light");
	EXPECT_EQ(Edit()->MapGetEntityDict("s1"), nullptr);
	EXPECT_EQ(Edit()->MapGetUniqueMatchingKeyVals("s_shader", list, 4), 0);
	EXPECT_EQ(Edit()->MapGetEntitiesMatchingClassWithString("speaker", "", list, 4), 0);
	Edit()->MapSetEntityKeyVal("s1", "a", "b");
	Edit()->MapCopyDictToEntity("s1", &dict);
	Edit()->MapAddEntity(&dict);
	Edit()->MapRemoveEntity("s1");
	Edit()->MapEntityTranslate("s1", kuVec3(1, 1, 1));
	// Earlier prints are dropped, so the empty string below shows that saving ended silently,
	// without reporting a written file or an error.
	testCommon.Clear();
	Edit()->MapSave(nullptr);
	EXPECT_EQ(testCommon.prints, "");
	gameLocal.mapFileName = mapName;
}

// ---- the drag tool ---------------------------------------------------------------------------

TEST_F(GameEditTest, GrabbingARigidBodyDragsItUntilTheButtonIsReleased) {
	// the eye is at (0 0 68); the crate's near face at x 92
	kuDragCrate* crate = SpawnPlaced<kuDragCrate>("crate", Box(kuVec3(100, 0, 68), 8));
	// Set before the grab, because the check further down expects the cursor's drag force to have
	// picked this value up.
	g_dragDamping.SetFloat(0.25f);
	Drag(false);
	EXPECT_EQ(Tool().GetDragEntity(), nullptr);
	EXPECT_EQ(Tool().GetCursor(), nullptr);  // nothing grabbed yet

	Drag(true);
	ASSERT_EQ(Tool().GetDragEntity(), crate);
	EXPECT_EQ(Tool().GetSelected(), crate);
	EXPECT_EQ(Tool().GetJoint(), -1);
	EXPECT_EQ(Tool().GetBodyId(), 0);
	kuCursor3D* cursor = Tool().GetCursor();
	ASSERT_NE(cursor, nullptr);
	EXPECT_TRUE((cursor->thinkFlags & TF_THINK) != 0);  // a rigid body moves
	EXPECT_EQ(cursor->drag.GetPhysics(), crate->GetPhysics());
	// The grabbed point is kept in the body's own frame: the hit at 92 0 68 minus the body origin
	// 100 0 68. The drag position two lines down is the same point in world space, so the force
	// starts without a pull.
	EXPECT_EQ(V(cursor->drag.GetPoint()), "-8 0 0");
	EXPECT_FLOAT_EQ(cursor->drag.GetDamping(), 0.25f);
	EXPECT_EQ(V(cursor->drag.GetDragPosition()), "92 0 68");
	// The label consists of entity name, class name and body name on separate lines. A rigid body
	// has no body name, which leaves the last line empty.
	EXPECT_EQ(room.draws, (std::vector<std::string>{"text crate\nkuDragCrate\n | 92 0 68 | 1 1 1 1 | 0.1 | 1 0 0"}));

	room.draws.clear();
	// The first arrow is the cursor, drawn from 5 aside and 5 above down to the target. The second
	// runs from the grabbed point to the target and has no length yet, since neither has moved.
	cursor->Think();
	ASSERT_EQ(room.draws.size(), 2u);
	EXPECT_EQ(room.draws[0], "arrow 1 1 0 1 | 92 -5 73 | 92 0 68 | 2 | 0");
	EXPECT_EQ(room.draws[1], "arrow 1 0 0 1 | 92 0 68 | 92 0 68 | 2 | 0");
	room.draws.clear();
	cursor->Think();
	EXPECT_TRUE(room.draws.empty());  // presented once per move

	// turning drags the point along with the view
	g_dragShowSelection.SetBool(true);
	// The distance to the hit is kept at 92 while the view turns. With yaw 90 the target therefore
	// moves from 92 0 68 to 0 92 68, compared with a tolerance because the angle goes through sine
	// and cosine.
	Drag(true, 90);
	const kuVec3 turned = cursor->drag.GetDragPosition();
	EXPECT_NEAR(turned.x, 0.0f, 0.01f);
	EXPECT_NEAR(turned.y, 92.0f, 0.01f);
	EXPECT_NEAR(turned.z, 68.0f, 0.01f);
	ASSERT_EQ(room.draws.size(), 2u);
	// The box is still around 100 0 68: only the target has moved, as no physics step runs in this
	// test.
	EXPECT_EQ(room.draws[1], "box 1 1 0 1 | 100 0 68 | 8 8 8 | 0");

	// releasing ends the drag in the same tick, without the box; the selection stays and shows later
	Drag(false, 90);
	EXPECT_EQ(Tool().GetDragEntity(), nullptr);
	EXPECT_EQ(Tool().GetSelected(), crate);
	EXPECT_TRUE((cursor->thinkFlags & TF_THINK) == 0);
	EXPECT_TRUE(room.draws.empty());
	Drag(false, 90);
	EXPECT_EQ(room.draws, (std::vector<std::string>{"box 1 1 0 1 | 100 0 68 | 8 8 8 | 0"}));

	// the cursor is kept for the next grab
	Drag(true);
	EXPECT_EQ(Tool().GetCursor(), cursor);
	// an entity that goes away ends the drag
	delete crate;
	// The crate was deleted between two updates. The next update has to drop both references and
	// stop the cursor's thinking, even with the button still held.
	Drag(true, 90);
	EXPECT_EQ(Tool().GetDragEntity(), nullptr);
	EXPECT_EQ(Tool().GetSelected(), nullptr);
	EXPECT_TRUE((cursor->thinkFlags & TF_THINK) == 0);
}

TEST_F(GameEditTest, StaticEntitiesAndTheWorldAreNotDragged) {
	kuDragStatue* statue = SpawnPlaced<kuDragStatue>("statue", Box(kuVec3(100, 0, 68), 8));
	Drag(true);
	ASSERT_EQ(Tool().GetDragEntity(), statue);
	ASSERT_NE(Tool().GetCursor(), nullptr);
	EXPECT_TRUE((Tool().GetCursor()->thinkFlags & TF_THINK) == 0);  // shown, but nothing moves
	EXPECT_TRUE((Tool().GetCursor()->thinkFlags & TF_VISUALS) != 0);
	EXPECT_EQ(room.draws, (std::vector<std::string>{"text statue\nkuDragStatue\n | 92 0 68 | 1 1 1 1 | 0.1 | 1 0 0"}));
	Drag(false);

	// looking away: nothing is hit; the world is hit first: nothing is grabbed
	Drag(true, 180);
	EXPECT_EQ(Tool().GetDragEntity(), nullptr);
	Drag(false);
	// The probe collision now reports a hit of the world at 1 percent of the trace, well before
	// the statue, so the world is the nearest thing hit.
	collision.sweepFraction = 0.01f;
	Drag(true);
	EXPECT_EQ(Tool().GetDragEntity(), nullptr);
	EXPECT_EQ(Tool().GetSelected(), statue);  // the last grab stays selected
}

TEST_F(GameEditTest, RagdollBodiesAndBoundPartsGrabTheirFigure) {
	kuAFEntity_Generic* af = SpawnRagdoll("doll", Box(kuVec3(100, 0, 68), 8));
	Drag(true);
	ASSERT_EQ(Tool().GetDragEntity(), af);
	// The id comes from the clip model the trace hit, and the body name is then looked up by that
	// id.
	EXPECT_EQ(Tool().GetBodyId(), 1);
	EXPECT_STREQ(Tool().GetBodyName(), "head");
	EXPECT_TRUE((Tool().GetCursor()->thinkFlags & TF_THINK) != 0);  // figures move
	EXPECT_EQ(V(Tool().GetCursor()->drag.GetPoint()), "-8 0 0");    // in the head's frame
	EXPECT_EQ(room.draws,
	          (std::vector<std::string>{"text doll\nkuProbeRagdoll\nhead | 92 0 68 | 1 1 1 1 | 0.1 | 1 0 0"}));
	Drag(false);

	// a part bound to a joint of the figure grabs the figure at that joint
	kuDragStatue* helmet = SpawnPlaced<kuDragStatue>("helmet", Box(kuVec3(50, 0, 68), 4));
	// The binding is written straight into the fields instead of calling Bind(), so the helmet's
	// physics and position remain as placed.
	helmet->bindMaster = af;
	helmet->bindJoint = 3;
	Drag(true);
	EXPECT_EQ(Tool().GetDragEntity(), af);
	EXPECT_EQ(Tool().GetJoint(), 3);
	// The head is not what was hit, so the body is derived from the joint: joint 3 of the probe
	// figure belongs to body 0, the pelvis.
	EXPECT_EQ(Tool().GetBodyId(), 0);
	EXPECT_STREQ(Tool().GetBodyName(), "pelvis");
	Drag(false);

	// an inactive figure is grabbed as a plain entity
	helmet->bindMaster = nullptr;
	// The helmet has to go because it stands in front of the head. Its binding was written by
	// hand, so it was taken off by hand before the delete.
	delete helmet;
	af->SetActiveAF(false);
	Drag(true);
	EXPECT_EQ(Tool().GetDragEntity(), af);
	EXPECT_STREQ(Tool().GetBodyName(), "");
	// Without an active figure there is no body name to look up, but the id of the clip model that
	// was hit is still reported.
	EXPECT_EQ(Tool().GetBodyId(), 1);
}

TEST_F(GameEditTest, BindingTheDraggedBodyAddsOneConstraintForIt) {
	kuAFEntity_Generic* af = SpawnRagdoll("doll", Box(kuVec3(100, 0, 68), 8));
	// The numbers leave a gap at 3 and the highest is 4. The new constraint becomes bind5, one
	// past the highest, so the gap is not reused. Its value follows the pattern type, body, joint;
	// the joint is empty here, which leaves the trailing space.
	af->spawnArgs.Set("bindConstraint bind1", "ballAndSocket pelvis hips");
	af->spawnArgs.Set("bindConstraint bind4", "hinge arm elbow");
	af->spawnArgs.Set("bindConstraint bind2", "ballAndSocket head neck");  // the same body: replaced
	af->spawnArgs.Set("bindToJoint", "neck");
	Drag(true);
	cmdSystem->ExecuteCommandText("bindRagdoll");
	// the world takes no bind of its own: the figure holds through its bind constraints
	EXPECT_EQ(af->GetBindMaster(), nullptr);
	EXPECT_STREQ(af->spawnArgs.GetString("bind"), "worldspawn");
	EXPECT_STREQ(af->spawnArgs.GetString("bindConstraint bind5"), "ballAndSocket head ");
	EXPECT_EQ(af->spawnArgs.FindKey("bindConstraint bind2"), nullptr);
	EXPECT_STREQ(af->spawnArgs.GetString("bindConstraint bind1"), "ballAndSocket pelvis hips");
	EXPECT_STREQ(af->spawnArgs.GetString("bindConstraint bind4"), "hinge arm elbow");

	cmdSystem->ExecuteCommandText("unbindRagdoll");
	EXPECT_FALSE(af->IsBound());
	// Unbinding removes every bind constraint, including bind1 and bind4, which were there before
	// the command, and the joint key along with them.
	for (const char* key :
	     {"bindConstraint bind1", "bindConstraint bind4", "bindConstraint bind5", "bind", "bindToJoint"}) {
		EXPECT_EQ(af->spawnArgs.FindKey(key), nullptr) << key;
	}

	// only an active figure being dragged is bound; only an active figure selected is unbound
	Drag(false);
	// The figure is still selected after the release, but it is no longer dragged, which is what
	// binding asks for.
	cmdSystem->ExecuteCommandText("bindRagdoll");
	EXPECT_FALSE(af->IsBound());
	kuDragCrate* crate = SpawnPlaced<kuDragCrate>("crate", Box(kuVec3(60, 0, 68), 8));
	Drag(true);
	ASSERT_EQ(Tool().GetDragEntity(), crate);
	kuDragCrate* shelf = SpawnPlaced<kuDragCrate>("shelf", Box(kuVec3(60, 60, 68), 8));
	// Bound by hand so that a wrongly accepted unbind would show as a lost binding. The shelf
	// stands at y 60, off the line of view. The missing "bind" key shows that the bind command did
	// nothing either.
	crate->Bind(shelf, true);
	cmdSystem->ExecuteCommandText("bindRagdoll");
	cmdSystem->ExecuteCommandText("unbindRagdoll");
	EXPECT_EQ(crate->spawnArgs.FindKey("bind"), nullptr);
	EXPECT_TRUE(crate->IsBound());
}

TEST_F(GameEditTest, DeleteSelectedRemovesTheSelectionAndStopsTheDrag) {
	kuDragCrate* crate = SpawnPlaced<kuDragCrate>("crate", Box(kuVec3(100, 0, 68), 8));
	cmdSystem->ExecuteCommandText("deleteSelected");  // nothing selected: nothing happens
	EXPECT_EQ(gameLocal.FindEntity("crate"), crate);
	Drag(true);
	// The selection exists at this point, so a crate that survives the command can only be due to
	// the player's health.
	Player()->health = 0;
	cmdSystem->ExecuteCommandText("deleteSelected");  // refused to the dead
	EXPECT_EQ(gameLocal.FindEntity("crate"), crate);
	Player()->health = 100;
	cmdSystem->ExecuteCommandText("deleteSelected");
	EXPECT_EQ(gameLocal.FindEntity("crate"), nullptr);
	// The command itself ends the drag and stops the cursor; no further update of the tool is
	// needed for that.
	EXPECT_EQ(Tool().GetDragEntity(), nullptr);
	EXPECT_EQ(Tool().GetSelected(), nullptr);
	EXPECT_TRUE((Tool().GetCursor()->thinkFlags & TF_THINK) == 0);
}

TEST_F(GameEditTest, ThePlayerRunsTheToolWhileDragIsOn) {
	kuDragCrate* crate = SpawnPlaced<kuDragCrate>("crate", Box(kuVec3(100, 0, 68), 8));
	// The whole command is reset first, so attack is the only input in both thinks and
	// g_dragEntity is the only thing that differs between them.
	Player()->usercmd = usercmd_t{};
	Player()->usercmd.buttons = BUTTON_ATTACK;
	Player()->Think();
	EXPECT_EQ(Tool().GetDragEntity(), nullptr);
	g_dragEntity.SetBool(true);
	Player()->Think();
	EXPECT_EQ(Tool().GetDragEntity(), crate);
	// a restored player forgets the drag and the selection
	Tool().Clear();
	EXPECT_EQ(Tool().GetDragEntity(), nullptr);
	EXPECT_EQ(Tool().GetSelected(), nullptr);
	// Clear() drops the references to entities but keeps the cursor, which a later grab can use
	// again.
	EXPECT_NE(Tool().GetCursor(), nullptr);
}

TEST_F(GameEditTest, TheDragForceTakesOnlyDampingsBelowOneAndLetsGoOfDeletedPhysics) {
	// The accepted range includes 0 and excludes 1. A value outside it is ignored instead of
	// clamped, so the initial 0.5 stays: 1.0 and -0.1 both leave 0.5.
	struct {
		float damping;
		float kept;
	} cases[] = {{1.0f, 0.5f}, {-0.1f, 0.5f}, {0.0f, 0.0f}, {0.75f, 0.75f}};
	for (const auto& c : cases) {
		kuForce_Drag drag;
		drag.Init(c.damping);
		EXPECT_FLOAT_EQ(drag.GetDamping(), c.kept) << c.damping;
	}
	kuForce_Drag drag;
	{
		// Declared in an inner block so that it is destroyed while the force still refers to it.
		// The force has to see null afterwards, and evaluating it must then do nothing.
		kuPhysics_RigidBody body;
		drag.SetPhysics(&body, 2, kuVec3(1, 0, 0));
		EXPECT_EQ(drag.GetPhysics(), &body);
	}
	EXPECT_EQ(drag.GetPhysics(), nullptr);  // the body went away
	drag.Evaluate(0);
}

// ---- the entity editor ------------------------------------------------------------------------

TEST_F(GameEditTest, SelectingTakesTheFirstClassHitAndIgnoresDoubleClicks) {
	kuEditEntities& editor = *gameLocal.editEntities;
	// Both entities are on the line of view and the speaker is the nearer one. In mode 1 the lamp
	// is picked all the same, since the speaker's class is not selectable there.
	kuLight* lamp = SpawnAt<kuLight>("lamp", kuVec3(300, 0, 68));
	kuSound* speaker = SpawnAt<kuSound>("speaker", kuVec3(200, 0, 68));
	const kuVec3 eye(0, 0, 68);
	const kuVec3 forward(1, 0, 0);
	EXPECT_FALSE(editor.SelectEntity(eye, forward, Player()));  // mode 0

	g_editEntityMode.SetInteger(1);
	EXPECT_FALSE(editor.SelectEntity(eye, forward, Player()));  // no display yet: no classes
	// Displaying is what builds the list of selectable classes for the current mode. After each
	// change of mode it has to run before a selection or a query, or the old list would still
	// apply.
	editor.DisplayEntities();
	gameLocal.time = 1000;
	testCommon.Clear();
	EXPECT_TRUE(editor.SelectEntity(eye, forward, Player()));
	EXPECT_EQ(testCommon.prints, "entity #" + std::to_string(lamp->entityNumber) + ": kuLight 'lamp'\n");
	EXPECT_TRUE(lamp->flags.selected);
	// The last pick was at 1000. At 1299 the attempt counts as a double click: true is returned,
	// so the click is consumed, but no trace result is used. At 1300 the window is over and a miss
	// returns false.
	gameLocal.time = 1299;
	testCommon.Clear();
	EXPECT_TRUE(editor.SelectEntity(eye, -forward, Player()));  // inside the window: used up, nothing new
	EXPECT_EQ(testCommon.prints, "");
	EXPECT_TRUE(lamp->flags.selected);
	gameLocal.time = 1300;
	EXPECT_FALSE(editor.SelectEntity(eye, -forward, Player()));  // nothing there: the old selection stays
	EXPECT_TRUE(lamp->flags.selected);

	// mode 2: speakers come first in the class list
	g_editEntityMode.SetInteger(2);
	editor.DisplayEntities();
	gameLocal.time = 2000;
	EXPECT_TRUE(editor.SelectEntity(eye, forward, Player()));
	EXPECT_TRUE(speaker->flags.selected);
	// A new pick replaces the selection instead of adding to it.
	EXPECT_FALSE(lamp->flags.selected);
	ASSERT_EQ(editor.GetSelectedList().Num(), 1);

	// mode 6 picks only entities whose class is exactly the entity base
	g_editEntityMode.SetInteger(6);
	editor.DisplayEntities();
	kuAI* monster = SpawnAt<kuAI>("monster", kuVec3(100, 0, 68));
	// Both are derived from kuEntity, which is not enough here: the class has to match exactly, so
	// the monster and the light are refused.
	EXPECT_FALSE(editor.EntityIsSelectable(monster));
	EXPECT_FALSE(editor.EntityIsSelectable(lamp));
	kuVec4 color;
	kuStr key;
	g_editEntityMode.SetInteger(5);
	editor.DisplayEntities();
	// The optional outputs give the colour for drawing and the name of the spawn key whose value
	// is shown as text.
	ASSERT_TRUE(editor.EntityIsSelectable(monster, &color, &key));
	EXPECT_EQ(key, "name");
	EXPECT_EQ(kuProbe::C(color), "0 1 0 1");

	// the player's attack asks the editor first
	g_editEntityMode.SetInteger(1);
	editor.DisplayEntities();
	// Moved well past the pick at 2000, so the attack is not swallowed as a double click.
	gameLocal.time = 5000;
	Player()->usercmd = usercmd_t{};
	Player()->usercmd.buttons = BUTTON_ATTACK;
	Player()->Think();
	EXPECT_TRUE(lamp->flags.selected);
	EXPECT_FALSE(speaker->flags.selected);
}

TEST_F(GameEditTest, ASelectedLightIsTriggeredAndTakesItsChangedKeys) {
	// Held through an entity pointer and resolved on each use. The light starts at level 1, which
	// the two triggers below switch to 0 and back.
	kuEntityPtr<kuLight> lamp(SpawnAt<kuLight>("lamp", kuVec3(300, 0, 68)));
	ASSERT_EQ(lamp.GetEntity()->GetLevel(), 1);
	g_editEntityMode.SetInteger(1);
	kuEditEntities& editor = *gameLocal.editEntities;
	editor.DisplayEntities();
	gameLocal.time = 1000;
	ASSERT_TRUE(editor.SelectEntity(kuVec3(0, 0, 68), kuVec3(1, 0, 0), Player()));
	ASSERT_TRUE(lamp.GetEntity()->flags.selected);
	// A separate object works as well as the engine's one, because the selection is read from the
	// game and the entities, not from the interface.
	kuGameEdit edit;
	kuEntity* selected[4];
	ASSERT_EQ(edit.GetSelectedEntities(selected, 4), 1);
	EXPECT_EQ(selected[0], lamp.GetEntity());

	// the editor's trigger toggles it like any activation
	edit.TriggerSelected();
	EXPECT_EQ(lamp.GetEntity()->GetLevel(), 0);
	edit.TriggerSelected();
	EXPECT_EQ(lamp.GetEntity()->GetLevel(), 1);

	// changed keys reach its render light
	kuDict changed;
	changed.Set("_color", "0 1 0");
	changed.Set("light", "64");
	// Two steps are needed: the first writes the keys into the spawn arguments, the second makes
	// the light take them over. With a null source the values come from the entity's own
	// arguments, so swapping the calls would apply the old ones.
	edit.EntityChangeSpawnArgs(lamp.GetEntity(), &changed);
	edit.EntityUpdateChangeableSpawnArgs(lamp.GetEntity(), nullptr);
	const renderLight_s* light = lamp.GetEntity()->GetRenderLight();
	// The single number 64 becomes the radius on all three axes.
	EXPECT_EQ(light->pointRadius, kuVec3(64, 64, 64));
	EXPECT_EQ(light->materialParms[SHADERPARM_RED], 0.0f);
	EXPECT_EQ(light->materialParms[SHADERPARM_GREEN], 1.0f);
	// and its saved keys leave the editor's own out
	lamp.GetEntity()->spawnArgs.Set("editor_color", "1 1 1");
	// The light key is checked too, so leaving out the editor's key is not confused with saving
	// nothing.
	kuDict saved;
	lamp.GetEntity()->SaveState(saved);
	EXPECT_EQ(saved.FindKey("editor_color"), nullptr);
	EXPECT_STREQ(saved.GetString("light"), "64");
}

TEST_F(GameEditTest, DisplayDrawsSelectableEntitiesNearThePlayer) {
	kuSound* speaker = SpawnAt<kuSound>("speaker", kuVec3(100, 0, 0));
	speaker->spawnArgs.Set("s_shader", "sounds/missing_probe");
	// The three lights are at 50, 300 and 600 from the player: the first gets a box and text, the
	// second a box without text, and the third is not drawn.
	kuLight* near = SpawnAt<kuLight>("near", kuVec3(0, 50, 0));
	near->spawnArgs.Set("texture", "lights/near");
	kuLight* far = SpawnAt<kuLight>("far", kuVec3(0, 300, 0));
	far->spawnArgs.Set("texture", "lights/far");
	SpawnAt<kuLight>("gone", kuVec3(0, 600, 0));
	Player()->viewAngles = kuAngles(0, 0, 0);
	g_editEntityMode.SetInteger(2);
	gameLocal.editEntities->AddSelectedEntity(speaker);
	room.draws.clear();
	gameLocal.editEntities->DisplayEntities();

	// The complete list is compared, so order and count matter as well. Boxes reach 8 around the
	// origin, which puts the speaker's at 92..108. The axis arrows are 20 long with their labels
	// at 24, and the key's text is 12 above the origin.
	std::vector<std::string> expected = {
	    // a missing shader colours the speaker even while it is selected; its arrows show it is selected
	    "bounds 1 0 1 1 | 92 -8 -8 | 108 8 8 | 0 0 0 | 0",
	    "arrow 1 1 1 1 | 100 0 0 | 120 0 0 | 2 | 0",
	    "text x+ | 124 0 0 | 1 1 1 1 | 0.15 | 1 0 0",
	    "arrow 1 1 1 1 | 100 0 0 | 80 0 0 | 2 | 0",
	    "text x- | 76 0 0 | 1 1 1 1 | 0.15 | 1 0 0",
	    "arrow 0 1 0 1 | 100 0 0 | 100 20 0 | 2 | 0",
	    "text y+ | 100 24 0 | 1 1 1 1 | 0.15 | 1 0 0",
	    "arrow 0 1 0 1 | 100 0 0 | 100 -20 0 | 2 | 0",
	    "text y- | 100 -24 0 | 1 1 1 1 | 0.15 | 1 0 0",
	    "arrow 0 0 1 1 | 100 0 0 | 100 0 20 | 2 | 0",
	    "text z+ | 100 0 24 | 1 1 1 1 | 0.15 | 1 0 0",
	    "arrow 0 0 1 1 | 100 0 0 | 100 0 -20 | 2 | 0",
	    "text z- | 100 0 -24 | 1 1 1 1 | 0.15 | 1 0 0",
	    "text sounds/missing_probe | 100 0 12 | 1 1 1 1 | 0.25 | 1 0 0",
	    // lights take the second colour; only those within 128 get their text
	    "bounds 1 1 0 1 | -8 42 -8 | 8 58 8 | 0 0 0 | 0",
	    "text lights/near | 0 50 12 | 1 1 1 1 | 0.25 | 1 0 0",
	    "bounds 1 1 0 1 | -8 292 -8 | 8 308 8 | 0 0 0 | 0",
	};
	EXPECT_EQ(room.draws, expected);

	// mode 0 picks nothing and draws nothing
	room.draws.clear();
	g_editEntityMode.SetInteger(0);
	gameLocal.editEntities->DisplayEntities();
	EXPECT_TRUE(room.draws.empty());
	// Displaying in mode 0 also empties the class list, so nothing chosen by the earlier mode
	// stays selectable.
	EXPECT_EQ(gameLocal.editEntities->NumSelectableClasses(), 0);
}

}  // namespace
