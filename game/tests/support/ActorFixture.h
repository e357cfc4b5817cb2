#ifndef GAME_TESTS_SUPPORT_ACTORFIXTURE_H
#define GAME_TESTS_SUPPORT_ACTORFIXTURE_H

// The actor tests' game: the generated test actor (tools/make_actor_data.py) written into the test base,
// a test actor class that records its sounds over a probe physics, and a fixture that compiles the actor's
// script with a probe object and spawns actors of the test definitions. One test program includes it once.

#include <functional>
#include <string>
#include <vector>

#include "game/SysCvar.h"
#include "game/ai/Actor.h"
#include "game/anim/tests/ModelDefFixture.h"
#include "game/script/Script_Thread.h"
#include "game/tests/support/SaveFiles.h"
#include "renderer/materials/Material.h"

// Definitions and script text a test program adds to the generated ones; each program that includes this
// defines both.
const char* ActorTestDefs();
const char* ActorTestScript();

namespace {

class ActorEnvironment : public AnimEnvironment {
public:
	void SetUp() override {
		kuProbe::WriteFile("def/actor_test_extra.def", ActorTestDefs());
		std::string base = fileSystem->RelativePathToOSPath("x", "fs_basepath").c_str();
		base.resize(base.size() - 1);
		ASSERT_EQ(system(("/usr/bin/python3 tools/make_actor_data.py '" + base + "'").c_str()), 0);
		kuProbe::WriteFile("materials/actor_test.mtr",
		                   "textures/actor_test/metal { metal }\ntextures/actor_test/stone { stone }\n");
		AnimEnvironment::SetUp();
	}
};

const testing::Environment* const environment = testing::AddGlobalTestEnvironment(new ActorEnvironment);

const kuEventDef EV_ActorTestWait("actorTestWait", "f");

}  // namespace

// Physics at a point with a chosen gravity and ground contact; a box clip model when placed.
class ActorPhysics : public kuProbe::Physics {
public:
	kuVec3 gravityNormal = kuVec3(0, 0, -1);
	contactInfo_t contact = {};
	bool ground = false;
	const kuVec3& GetGravityNormal() const override { return gravityNormal; }
	bool HasGroundContacts() const override { return ground; }
	int GetNumContacts() const override { return ground ? 1 : 0; }
	const contactInfo_t& GetContact(int) const override { return contact; }
};

// The actor spawned as any actor is, then standing on a probe physics whose eye height is measured again.
// Its sounds are recorded.
class kuTestActor : public kuActor {
public:
	CLASS_PROTOTYPE(kuTestActor);
	ActorPhysics testPhysics;
	std::vector<std::string> sounds;

	~kuTestActor() override { SetPhysics(nullptr); }
	void Spawn() {
		SetPhysics(&testPhysics);
		SetupBody();
	}
	void Place(const kuBounds& abs, int contents) { testPhysics.Place(this, abs, contents); }
	bool StartSoundShader(const kuSoundShader* shader, int channel, int, bool, int*) override {
		sounds.push_back(std::string(shader != nullptr ? shader->GetName() : "none") + " " + std::to_string(channel));
		return true;
	}
	void Event_Wait(float seconds) { kuThread::CurrentThread()->WaitSec(seconds); }
	// Deaths and gibs are recorded; a gib runs for real only when asked.
	std::vector<std::string> calls;
	bool realGib = false;
	void Killed(kuEntity*, kuEntity*, int damage, const kuVec3&, int location) override {
		calls.push_back("Killed " + std::to_string(damage) + " " + std::to_string(location));
	}
	void Gib(const kuVec3& dir, const char* damageDefName) override {
		calls.push_back(std::string("Gib ") + damageDefName);
		if (realGib) {
			kuActor::Gib(dir, damageDefName);
		}
	}

	using kuActor::allowEyeFocus;
	using kuActor::allowPain;
	using kuActor::animPrefix;
	using kuActor::attachments;
	using kuActor::blinkAnim;
	using kuActor::blinkMax;
	using kuActor::blinkMin;
	using kuActor::blinkTime;
	using kuActor::copyJoints;
	using kuActor::damageCap;
	using kuActor::damageGroups;
	using kuActor::damageScale;
	using kuActor::eyeOffset;
	using kuActor::finalBoss;
	using kuActor::fovDot;
	using kuActor::headAnim;
	using kuActor::leftEyeJoint;
	using kuActor::legsAnim;
	using kuActor::modelOffset;
	using kuActor::nonFistDamageTaken;
	using kuActor::painDebounceTime;
	using kuActor::painDelay;
	using kuActor::painThreshold;
	using kuActor::preventPainTime;
	using kuActor::rightEyeJoint;
	using kuActor::soundJoint;
	using kuActor::torsoAnim;
	using kuActor::useCombatBBox;
	using kuActor::waitState;
	using kuActor::walkIK;
	using kuAFEntity_Base::af;
};

CLASS_DECLARATION(kuActor, kuTestActor)
EVENT(EV_ActorTestWait, kuTestActor::Event_Wait)
END_CLASS

namespace {

// A script object deriving from the shipped one, with a state that waits.
const char* const probeScript =
    "scriptEvent void actorTestWait(float s);\n"
    "object actor_probe : actor_test {\n\tvoid state_wait();\n\tvoid state_restart();\n};\n"
    "void actor_probe::state_wait() {\n\truns = runs + 1;\n\tactorTestWait(1);\n\truns = runs + 100;\n}\n"
    "void actor_probe::state_restart() {\n\truns = runs + 1;\n\tsetState(\"state_restart\");\n}\n";

class ActorTest : public ModelDefTest {
protected:
	void SetUp() override {
		ModelDefTest::SetUp();
		// the player is an actor: it lets go of its threads first, as on a map restart
		Player()->ShutdownThreads();
		kuThread::Restart();
		gameLocal.frameCommandThread = nullptr;
		void* buffer = nullptr;
		const int length = fileSystem->ReadFile("script/actor_test.script", &buffer);
		ASSERT_GT(length, 0);
		const std::string text(static_cast<const char*>(buffer), static_cast<size_t>(length));
		fileSystem->FreeFile(buffer);
		ASSERT_TRUE(gameLocal.program.CompileText("script/actor_test.script",
		                                          (text + probeScript + ActorTestScript()).c_str(), false))
		    << testCommon.prints;
		SetTime(1000);
		testCommon.Clear();
	}
	// the actors own their threads: they go with the map before the rest
	void TearDown() override {
		ModelDefTest::TearDown();
		kuThread::Restart();
	}
	static void SetTime(int t) {
		gameLocal.time = t;
		gameLocal.slowTimeGroup.time = t;
	}
	// An actor of the test definition with the keys changed (a null value removes one), at the origin unless "origin"
	// says otherwise.
	kuTestActor* Actor(const char* name, std::initializer_list<std::pair<const char*, const char*>> keys = {},
	                   const char* def = "actor_test") {
		kuDict args = *gameLocal.FindEntityDefDict(def, false);
		args.Set("classname", def);
		args.Set("name", name);
		for (const auto& [k, v] : keys) {
			if (v == nullptr) {
				args.Delete(k);
			} else {
				args.Set(k, v);
			}
		}
		return static_cast<kuTestActor*>(gameLocal.SpawnEntityType(kuTestActor::Type, &args));
	}
	// A head on the actor's "head" joint.
	kuAFAttachment* Head(kuTestActor* actor) {
		kuDict args;
		args.Set("name", va("%s_head", actor->GetName()));
		args.Set("model", "actor_test_head");
		auto* headEnt = static_cast<kuAFAttachment*>(gameLocal.SpawnEntityType(kuAFAttachment::Type, &args));
		headEnt->SetBody(actor, "actor_test_head", actor->GetAnimator()->GetJointHandle("head"));
		actor->SetHeadEntity(headEnt);
		return headEnt;
	}
	static float Var(kuActor* actor, const char* name) {
		const unsigned char* v = actor->scriptObject.GetVariable(name, etype_float);
		return v != nullptr ? *reinterpret_cast<const float*>(v) : -1.0f;
	}
	static int ChannelAnim(kuAnimator* animator, int channel) { return animator->CurrentAnim(channel)->AnimNum(); }
	static int Returned() { return static_cast<int>(*gameLocal.program.ReturnDef()->value.floatPtr); }
	static std::string Model(const std::string& args) {
		return Shell("/usr/bin/python3 tools/actor_timing_model.py " + args);
	}
};

// The game's way: every object in the list, then their records at close.
inline void SaveAll(SaveFiles& files, const std::vector<kuClass*>& objects) {
	files.Write([&](kuSaveGame& save) {
		for (kuClass* obj : objects) {
			save.AddObject(obj);
		}
		save.WriteObjectList();
	});
}

inline std::vector<unsigned char> Bytes(kuFile_Memory& file) {
	const auto* data = reinterpret_cast<const unsigned char*>(file.GetDataPtr());
	return std::vector<unsigned char>(data, data + file.Length());
}

// The entities' frames settled as at the end of a game tick, so that a save has nothing half-built in it: the
// frame of this time is built, as a restore builds it for the render entity's bounds.
inline void SettleForSave(std::initializer_list<kuAnimatedEntity*> ents) {
	for (kuAnimatedEntity* ent : ents) {
		ent->UpdateAnimation();
		ent->Present();
		ent->BecomeInactive(TF_VISUALS);
		kuBounds bounds;
		ent->GetAnimator()->GetBounds(gameLocal.time, bounds);
	}
}

}  // namespace

#endif
