// Actors spawned from the generated definitions (tools/make_actor_data.py): spawn keys to fields against a
// table, the head entity with its copied joints, attachments with and without "remove", the blink and sound
// set-up, the script object, every spawn error and warning by its text, no head on a network client, and the
// restart; then the script events: every binding against a table, one script that calls them all, their
// errors.

#include <algorithm>
#include <climits>
#include <cmath>
#include <string>
#include <vector>

#include "game/tests/support/ActorFixture.h"
#include "game/tests/support/LoggingSounds.h"
#include "game/tests/support/WholeSave.h"
#include "kulib/math/Angles.h"

namespace {

// The events every actor answers: name, argument format, result type ('\0' none).
const struct {
	const char* name;
	const char* format;
	char result;
} actorEvents[] = {
    {"enableEyeFocus", "", 0},
    {"disableEyeFocus", "", 0},
    {"footstep", "", 0},
    {"leftFoot", "", 0},
    {"rightFoot", "", 0},
    {"EnableWalkIK", "", 0},
    {"DisableWalkIK", "", 0},
    {"EnableLegIK", "d", 0},
    {"DisableLegIK", "d", 0},
    {"preventPain", "f", 0},
    {"disablePain", "", 0},
    {"enablePain", "", 0},
    {"getPainAnim", "", 's'},
    {"setDamageGroupScale", "sf", 0},
    {"setDamageGroupScaleAll", "f", 0},
    {"getDamageGroupScale", "s", 'f'},
    {"setDamageCap", "f", 0},
    {"setAnimPrefix", "s", 0},
    {"stopAnim", "dd", 0},
    {"playAnim", "ds", 'd'},
    {"playCycle", "ds", 'd'},
    {"idleAnim", "ds", 'd'},
    {"setSyncedAnimWeight", "ddf", 0},
    {"setBlendFrames", "dd", 0},
    {"getBlendFrames", "d", 'd'},
    {"animDone", "dd", 'd'},
    {"overrideAnim", "d", 0},
    {"enableAnim", "dd", 0},
    {"hasAnim", "ds", 'f'},
    {"checkAnim", "ds", 0},
    {"chooseAnim", "ds", 's'},
    {"animLength", "ds", 'f'},
    {"animDistance", "ds", 'f'},
    {"animState", "dsd", 0},
    {"getAnimState", "d", 's'},
    {"inAnimState", "ds", 'd'},
    {"finishAction", "s", 0},
    {"setWaitState", "s", 0},
    {"getWaitState", "", 's'},
    {"setNextState", "s", 0},
    {"setState", "s", 0},
    {"getState", "", 's'},
    {"hasEnemies", "", 'd'},
    {"nextEnemy", "e", 'e'},
    {"closestEnemyToPoint", "v", 'e'},
    {"getHead", "", 'e'},
    {"stopSound", "dd", 0},
};

// The script's declaration of an event from the table (those the generated script declares are left out).
std::string Declaration(const char* name, const char* format, char result) {
	auto type = [](char c) -> std::string {
		switch (c) {
			case 's':
				return "string";
			case 'v':
				return "vector";
			case 'e':
			case 'E':
				return "entity";
			case 0:
				return "void";
			default:
				return "float";
		}
	};
	std::string text = "scriptEvent " + type(result) + " " + name + "(";
	for (const char* f = format; *f != '\0'; f++) {
		text += (f != format ? ", " : "") + type(*f) + " a" + std::to_string(f - format);
	}
	return text + ");\n";
}

const char* const eventsScript = R"(
object actor_nothing {
	float	x;
};

object actor_events : actor_test {
	float	r_play; float r_cycle; float r_idle; float r_scale; float r_scaleNone; float r_has; float r_hasHead;
	float	r_len; float r_dist; float r_blend; float r_done; float r_doneSoon; float r_in; float r_enemies;
	string	s_pain; string s_choose; string s_chooseNone; string s_animState; string s_wait; string s_waitDone;
	string	s_state;
	entity	e_head; entity e_next; entity e_closest;
	void	state_events();
};

void actor_events::state_events() {
	s_pain = getPainAnim();
	enableEyeFocus();
	disableEyeFocus();
	footstep();
	leftFoot();
	rightFoot();
	EnableWalkIK();
	DisableWalkIK();
	EnableLegIK(0);
	DisableLegIK(0);
	preventPain(2.5);
	disablePain();
	enablePain();
	setDamageGroupScaleAll(0.5);
	setDamageGroupScale("head", 2);
	r_scale = getDamageGroupScale("head");
	r_scaleNone = getDamageGroupScale("nosuch");
	setDamageCap(0.9);
	setAnimPrefix("hurt");
	r_has = hasAnim(1, "pain_chest");
	r_hasHead = hasAnim(3, "pain_chest");
	checkAnim(1, "pain_chest");
	s_choose = chooseAnim(1, "pain_chest");
	s_chooseNone = chooseAnim(1, "nosuch");
	setAnimPrefix("");
	r_len = animLength(1, "idle");
	r_dist = animDistance(1, "walk");
	r_play = playAnim(1, "walk");
	r_done = animDone(1, 0);
	r_doneSoon = animDone(1, 100);
	r_cycle = playCycle(2, "walk");
	r_idle = idleAnim(2, "nosuch");
	setSyncedAnimWeight(1, 0, 1);
	stopAnim(1, 2);
	setBlendFrames(2, 6);
	r_blend = getBlendFrames(2);
	animState(1, "torso_idle", 3);
	s_animState = getAnimState(1);
	r_in = inAnimState(1, "torso_idle");
	overrideAnim(2);
	enableAnim(2, 1);
	setWaitState("waiting");
	finishAction("other");
	s_wait = getWaitState();
	finishAction("waiting");
	s_waitDone = getWaitState();
	s_state = getState();
	r_enemies = hasEnemies();
	e_next = nextEnemy($null_entity);
	e_closest = closestEnemyToPoint('100 0 0');
	e_head = getHead();
	stopSound(1, 0);
	setNextState("state_rest");
}
)";

}  // namespace

const char* ActorTestScript() {
	static std::string text;
	if (text.empty()) {
		// the generated script declares these itself
		const std::vector<std::string> declared = {"setState",  "setNextState", "animState",   "playAnim",
		                                           "playCycle", "idleAnim",     "overrideAnim"};
		for (const auto& e : actorEvents) {
			if (std::find(declared.begin(), declared.end(), e.name) == declared.end()) {
				text += Declaration(e.name, e.format, e.result);
			}
		}
		text += eventsScript;
	}
	return text.c_str();
}

const char* ActorTestDefs() {
	return R"(
entityDef attach_nojoint { "spawnclass" "kuAnimatedEntity" "joint" "nosuch" }
model actor_test_head_cycle {
	mesh models/actor_test/head.md5mesh
	channel eyelids ( eye_l eye_r lid )
	anim idle models/actor_test/head_idle.md5anim
	anim blink models/actor_test/head_blink.md5anim
	anim def_head models/actor_test/head_pain.md5anim
}
model actor_test_cycle {
	mesh models/actor_test/body.md5mesh
	channel torso ( spine flash )
	channel legs ( origin hips )
	channel head ( head )
	channel eyelids ( eye_l eye_r )
	anim idle models/actor_test/idle.md5anim
	anim def_head models/actor_test/pain.md5anim
}
)";
}

namespace {

class ClientCommon : public kuTestCommon {
public:
	bool IsMultiplayer() override { return true; }
	bool IsClient() override { return true; }
};

class ActorSpawnTest : public ActorTest {
protected:
	// The joint's transform in the world.
	static void JointWorld(kuActor* actor, const char* joint, kuVec3& origin, kuMat3& axis) {
		actor->GetJointWorldTransform(actor->GetAnimator()->GetJointHandle(joint), gameLocal.time, origin, axis);
	}
	// The plain class of the full definition with the keys changed (a null value removes one), on its own physics.
	static kuActor* PlainActor(const char* name, std::initializer_list<std::pair<const char*, const char*>> keys) {
		kuDict args = *gameLocal.FindEntityDefDict("actor_test_full", false);
		args.Set("name", name);
		for (const auto& [k, v] : keys) {
			if (v == nullptr) {
				args.Delete(k);
			} else {
				args.Set(k, v);
			}
		}
		return static_cast<kuActor*>(gameLocal.SpawnEntityType(kuActor::Type, &args));
	}
	std::string SpawnError(const char* name, std::initializer_list<std::pair<const char*, const char*>> keys,
	                       const char* def = "actor_test_full") {
		return ErrorOf([&] { Actor(name, keys, def); });
	}
	static bool Has(const std::vector<std::string>& list, const std::string& text) {
		for (const std::string& s : list) {
			if (s.find(text) != std::string::npos) {
				return true;
			}
		}
		return false;
	}
	static std::string Str(kuActor* actor, const char* name) {
		const unsigned char* v = actor->scriptObject.GetVariable(name, etype_string);
		return v != nullptr ? reinterpret_cast<const char*>(v) : "<none>";
	}
	static kuEntity* Ent(kuActor* actor, const char* name) {
		const unsigned char* v = actor->scriptObject.GetVariable(name, etype_entity);
		if (v == nullptr) {
			return nullptr;
		}
		const int num = *reinterpret_cast<const int*>(v);
		return num > 0 ? gameLocal.entities[num - 1] : nullptr;
	}
};

// ---- spawning

TEST_F(ActorSpawnTest, SpawnKeysFillTheFieldsOrTheirDefaults) {
	kuTestActor* plain = Actor("plain");
	EXPECT_EQ(plain->rank, 0);
	EXPECT_EQ(plain->team, 0);
	EXPECT_EQ(plain->modelOffset, vec3_origin);
	EXPECT_FALSE(plain->useCombatBBox);
	EXPECT_FLOAT_EQ(plain->fovDot, std::cos(0.25f * kuMath::PI));
	EXPECT_EQ(plain->painDelay, 0);
	EXPECT_EQ(plain->painThreshold, 0);
	EXPECT_EQ(plain->blinkMin, 500);
	EXPECT_EQ(plain->blinkMax, 8000);
	EXPECT_FALSE(plain->finalBoss);
	EXPECT_EQ(plain->soundJoint, -1);
	EXPECT_EQ(plain->GetHeadEntity(), nullptr);
	EXPECT_EQ(plain->GetAttachments().Num(), 0);
	EXPECT_FALSE(plain->af.IsLoaded());

	kuTestActor* set = Actor("set", {{"rank", "3"},
	                                 {"team", "2"},
	                                 {"offsetModel", "1 2 3"},
	                                 {"use_combat_bbox", "1"},
	                                 {"fov", "120"},
	                                 {"pain_delay", "0.2509"},
	                                 {"pain_threshold", "7"},
	                                 {"blink_min", "0.25"},
	                                 {"blink_max", "2.5"},
	                                 {"finalBoss", "1"},
	                                 {"sound_bone", "spine"},
	                                 {"ragdoll", "actor_test"}});
	EXPECT_EQ(set->rank, 3);
	EXPECT_EQ(set->team, 2);
	EXPECT_EQ(set->modelOffset, kuVec3(1, 2, 3));
	EXPECT_TRUE(set->useCombatBBox);
	EXPECT_NEAR(set->fovDot, 0.5f, 1e-6f);
	EXPECT_EQ(set->painDelay, 250);
	EXPECT_EQ(set->painThreshold, 7);
	EXPECT_EQ(set->blinkMin, 250);
	EXPECT_EQ(set->blinkMax, 2500);
	EXPECT_TRUE(set->finalBoss);
	EXPECT_EQ(set->soundJoint, set->GetAnimator()->GetJointHandle("spine"));
	EXPECT_TRUE(set->af.IsLoaded());
	EXPECT_FALSE(set->af.IsActive());
	// the body blinks with its own animation
	EXPECT_EQ(set->blinkAnim, set->GetAnimator()->GetAnim("blink"));
}

// The head spawns with the actor's sounds, on the joint of the head group, bound to the head joint.
TEST_F(ActorSpawnTest, TheHeadSpawnsBoundToItsJointWithTheActorsSounds) {
	kuTestActor* actor = Actor("headed", {}, "actor_test_full");
	kuAFAttachment* headEnt = actor->GetHeadEntity();
	ASSERT_NE(headEnt, nullptr);
	EXPECT_STREQ(headEnt->GetName(), "headed_head");
	EXPECT_EQ(headEnt->GetBody(), actor);
	EXPECT_EQ(headEnt->GetBindMaster(), actor);
	kuAnimator* body = actor->GetAnimator();
	EXPECT_EQ(headEnt->GetBindJoint(), body->GetJointHandle("head"));
	EXPECT_EQ(headEnt->GetBodyJoint(), body->GetJointHandle("head"));  // the first joint of the head group
	EXPECT_STREQ(headEnt->spawnArgs.GetString("snd_pain_small"), "actor_test_pain_small");
	EXPECT_STREQ(headEnt->spawnArgs.GetString("snd_footstep"), "actor_test_step");
	EXPECT_STREQ(headEnt->spawnArgs.GetString("slowmo"), "1");
	EXPECT_EQ(headEnt->spawnArgs.FindKey("head_joint"), nullptr);
	// the attachments come first, then the head
	ASSERT_EQ(actor->GetAttachments().Num(), 3);
	EXPECT_EQ(actor->GetAttachments()[2].ent.GetEntity(), headEnt);
	EXPECT_EQ(actor->GetAttachments()[2].channel, ANIMCHANNEL_HEAD);
	// the head animates its own blink and eyes, and its channel drives the head's animator
	EXPECT_EQ(actor->blinkAnim, headEnt->GetAnimator()->GetAnim("blink"));
	EXPECT_EQ(actor->leftEyeJoint, headEnt->GetAnimator()->GetJointHandle("eye_l"));
	EXPECT_EQ(actor->headAnim.GetAnimator(), headEnt->GetAnimator());

	// another damage joint, and a head that does not slow with the world
	kuTestActor* other = Actor("eyed", {{"damage_zone head", "eye_r eye_l"}, {"slowmo", "0"}}, "actor_test_full");
	EXPECT_EQ(other->GetHeadEntity()->GetBodyJoint(), body->GetJointHandle("eye_l"));
	EXPECT_STREQ(other->GetHeadEntity()->spawnArgs.GetString("slowmo"), "0");

	// an empty "def_head" gives none: the head channel plays on the body's channel 3
	kuTestActor* bare = Actor("bare", {{"def_head", ""}}, "actor_test_full");
	EXPECT_EQ(bare->GetHeadEntity(), nullptr);
	EXPECT_EQ(bare->headAnim.GetAnimator(), bare->GetAnimator());
	EXPECT_EQ(bare->headAnim.GetChannel(), ANIMCHANNEL_HEAD);
	EXPECT_EQ(bare->copyJoints.Num(), 0);
}

TEST_F(ActorSpawnTest, CopyJointKeysListTheJointsTheHeadTakesInTheirModes) {
	kuTestActor* actor = Actor(
	    "copier", {{"copy_joint nosuch", "neck"}, {"copy_joint flash", "nosuch"}, {"copy_joint_world spine", "lid"}},
	    "actor_test_full");
	kuAnimator* body = actor->GetAnimator();
	kuAnimator* head = actor->GetHeadEntity()->GetAnimator();
	const struct {
		jointModTransform_t mod;
		const char* from;
		const char* to;
	} expected[] = {
	    {JOINTMOD_LOCAL_OVERRIDE, "head", "neck"},
	    {JOINTMOD_WORLD_OVERRIDE, "eye_l", "eye_l"},
	    {JOINTMOD_WORLD_OVERRIDE, "spine", "lid"},
	};
	ASSERT_EQ(actor->copyJoints.Num(), 3);
	for (int i = 0; i < 3; i++) {
		EXPECT_EQ(actor->copyJoints[i].mod, expected[i].mod) << i;
		EXPECT_EQ(actor->copyJoints[i].from, body->GetJointHandle(expected[i].from)) << i;
		EXPECT_EQ(actor->copyJoints[i].to, head->GetJointHandle(expected[i].to)) << i;
	}
	EXPECT_TRUE(Has(testCommon.warnings, "Unknown copy_joint 'nosuch' on entity copier"));
	EXPECT_TRUE(Has(testCommon.warnings, "Unknown copy_joint 'nosuch' on head of entity copier"));
}

// Attachments sit on their joints with their offsets, bound, and only those with "remove" go on death.
TEST_F(ActorSpawnTest, AttachmentsSitOnTheirJointsAndGoOnlyWhenTheyAsk) {
	kuTestActor* actor = Actor("armed", {}, "actor_test_full");
	ASSERT_EQ(actor->GetAttachments().Num(), 3);
	kuEntity* gun = actor->GetAttachments()[0].ent.GetEntity();
	kuEntity* badge = actor->GetAttachments()[1].ent.GetEntity();
	ASSERT_NE(gun, nullptr);
	ASSERT_NE(badge, nullptr);
	EXPECT_STREQ(gun->spawnArgs.GetString("classname"), "actor_test_gun");
	EXPECT_STREQ(gun->spawnArgs.GetString("no_touch"), "1");
	EXPECT_STREQ(gun->spawnArgs.GetString("dropToFloor"), "0");
	EXPECT_EQ(actor->GetAttachments()[0].channel, ANIMCHANNEL_TORSO);
	EXPECT_EQ(actor->GetAttachments()[1].channel, ANIMCHANNEL_TORSO);
	EXPECT_EQ(gun->GetBindMaster(), actor);
	EXPECT_EQ(gun->GetBindJoint(), actor->GetAnimator()->GetJointHandle("flash"));
	EXPECT_EQ(badge->GetBindJoint(), actor->GetAnimator()->GetJointHandle("spine"));
	// the gun's own origin and angles are offsets from its joint
	kuVec3 origin;
	kuMat3 axis;
	JointWorld(actor, "flash", origin, axis);
	EXPECT_TRUE(gun->GetPhysics()->GetOrigin().Compare(origin + kuVec3(2, 0, 0), 0.01f))
	    << gun->GetPhysics()->GetOrigin().ToString() << " " << origin.ToString();
	EXPECT_TRUE(gun->GetPhysics()->GetAxis().Compare(kuAngles(0, 90, 0).ToMat3() * axis, 0.001f));
	JointWorld(actor, "spine", origin, axis);
	EXPECT_TRUE(badge->GetPhysics()->GetOrigin().Compare(origin, 0.01f));

	actor->RemoveAttachments();
	kuEntityPtr<kuEntity> gunPtr, badgePtr;
	gunPtr.SetEntity(gun);
	badgePtr.SetEntity(badge);
	kuEvent::ServiceEvents();
	EXPECT_EQ(gunPtr.GetEntity(), nullptr);
	EXPECT_NE(badgePtr.GetEntity(), nullptr);
	EXPECT_NE(actor->GetHeadEntity(), nullptr);
	EXPECT_EQ(actor->GetAttachments().Num(), 3);
	actor->RemoveAttachments();  // a gone attachment is passed over
	kuEvent::ServiceEvents();
	EXPECT_NE(badgePtr.GetEntity(), nullptr);
}

// The constructor runs at the thread's first run and sets the first state.
TEST_F(ActorSpawnTest, TheScriptObjectIsConstructedAndRunsAtTheFirstUpdate) {
	kuTestActor* actor = Actor("scripted", {}, "actor_test_full");
	ASSERT_NE(actor->GetScriptThread(), nullptr);
	EXPECT_STREQ(actor->scriptObject.GetTypeName(), "actor_test");
	EXPECT_EQ(actor->GetState(), nullptr);
	actor->UpdateScript();
	ASSERT_NE(actor->GetState(), nullptr);
	EXPECT_STREQ(actor->GetState()->Name(), "actor_test::state_rest");
	EXPECT_STREQ(actor->GetScriptThread()->GetThreadName(), "scripted");

	kuTestActor* mute = Actor("mute", {{"scriptobject", nullptr}});
	EXPECT_EQ(mute->GetScriptThread(), nullptr);
	EXPECT_FALSE(mute->scriptObject.HasObject());
}

TEST_F(ActorSpawnTest, SpawnErrorsAndWarningsByTheirTexts) {
	const struct {
		std::initializer_list<std::pair<const char*, const char*>> keys;
		const char* error;
	} errors[] = {
	    {{{"def_attach", "nosuchdef"}}, "Couldn't spawn 'nosuchdef' to attach to entity 'bad0'"},
	    {{{"def_attach", "attach_nojoint"}}, "Joint 'nosuch' not found for attaching 'kuAnimatedEntity' on 'bad1'"},
	    {{{"head_joint", "nosuch"}}, "Joint 'nosuch' not found for 'head_joint' on 'bad2'"},
	    {{{"scriptobject", "nosuch"}}, "Script object 'nosuch' not found on entity 'bad3'."},
	    {{{"scriptobject", "actor_nothing"}}, "Missing constructor on 'actor_nothing' for entity 'bad4'"},
	};
	int n = 0;
	for (const auto& e : errors) {
		const std::string error = SpawnError(va("bad%d", n++), e.keys);
		EXPECT_NE(error.find(e.error), std::string::npos) << e.error << ": " << error;
	}
	kuTestActor* mute = Actor("noscript", {{"scriptobject", nullptr}});
	EXPECT_NE(ErrorOf([&] {
		          mute->ConstructScriptObject();
	          }).find("No scriptobject set on 'noscript'.  Check the 'actor_test' entityDef."),
	          std::string::npos);

	testCommon.Clear();
	kuTestActor* deaf = Actor("deaf", {{"sound_bone", "nosuch"}});
	EXPECT_EQ(deaf->soundJoint, -1);
	EXPECT_TRUE(Has(testCommon.warnings, "kuAnimated 'deaf' at (0 0 0): cannot find joint 'nosuch' for sound playback"))
	    << (testCommon.warnings.empty() ? "" : testCommon.warnings[0]);
}

// A network client spawns no head for any actor; the restart spawns it again elsewhere.
TEST_F(ActorSpawnTest, AClientSpawnsNoHeadAndARestartMakesOne) {
	ClientCommon client;
	kuCommon* previous = ::common;
	::common = &client;
	kuLib::common = &client;
	kuTestActor* actor = Actor("remote", {}, "actor_test_full");
	actor->SetupHead();
	::common = previous;
	kuLib::common = previous;
	EXPECT_EQ(actor->GetHeadEntity(), nullptr);
	EXPECT_EQ(actor->copyJoints.Num(), 0);

	actor->UpdateScript();
	ASSERT_NE(actor->GetState(), nullptr);
	actor->Restart();
	ASSERT_NE(actor->GetHeadEntity(), nullptr);
	EXPECT_EQ(actor->headAnim.GetAnimator(), actor->GetHeadEntity()->GetAnimator());
	// the constructor runs again and names its first state
	actor->UpdateScript();
	EXPECT_STREQ(actor->GetState()->Name(), "actor_test::state_rest");
}

// A head model's "def_head" animation cycles at spawn on the head's own animator, or with no head entity on the
// body's head channel; a head without one plays nothing there.
TEST_F(ActorSpawnTest, TheDefHeadAnimationCyclesOnTheHeadOrOnTheBodysHeadChannel) {
	// the plain class, whose spawn ends there: the test class sets its body up again on its own physics
	const auto spawn = PlainActor;
	kuActor* cycling = spawn("cycling", {{"def_head", "actor_test_head_cycle"}});
	ASSERT_NE(cycling->GetHeadEntity(), nullptr);
	kuAnimator* head = cycling->GetHeadEntity()->GetAnimator();
	ASSERT_NE(head->GetAnim("def_head"), 0);
	EXPECT_EQ(ChannelAnim(head, ANIMCHANNEL_ALL), head->GetAnim("def_head"));
	EXPECT_EQ(ChannelAnim(cycling->GetAnimator(), ANIMCHANNEL_HEAD), 0) << "the body's head channel stays free";

	kuActor* plain = spawn("plainhead", {});
	EXPECT_EQ(ChannelAnim(plain->GetHeadEntity()->GetAnimator(), ANIMCHANNEL_ALL), 0);

	kuActor* bare = spawn("cyclingbare", {{"def_head", ""}, {"model", "actor_test_cycle"}});
	ASSERT_EQ(bare->GetHeadEntity(), nullptr);
	kuAnimator* body = bare->GetAnimator();
	ASSERT_NE(body->GetAnim("def_head"), 0);
	EXPECT_EQ(ChannelAnim(body, ANIMCHANNEL_HEAD), body->GetAnim("def_head"));
	EXPECT_EQ(ChannelAnim(body, ANIMCHANNEL_ALL), 0);
}

// "stopSound" on the voice channel stops the head's voice first, then the body's; other channels only the body's.
TEST_F(ActorSpawnTest, StopSoundOnTheVoiceChannelStopsTheHeadFirst) {
	// each stop named by its emitter; the world outlives the entities, which the fixture removes
	struct Emitter : kuLoggingSound::Emitter {
		std::vector<std::string>* stops = nullptr;
		void StopSound(const int channel) override {
			stops->push_back(std::to_string(index) + " stop@" + std::to_string(channel));
		}
	};
	struct World : kuQuietSoundWorld {
		std::vector<std::unique_ptr<Emitter>> emitters;
		std::vector<std::string> stops;
		std::vector<kuLoggingSound::play_t> log;
		int frees = 0;
		kuSoundEmitter* AllocSoundEmitter() override {
			emitters.push_back(std::make_unique<Emitter>());
			emitters.back()->index = static_cast<int>(emitters.size());
			emitters.back()->frees = &frees;
			emitters.back()->log = &log;
			emitters.back()->stops = &stops;
			return emitters.back().get();
		}
	};
	static World sounds;
	sounds.stops.clear();
	kuSoundWorld* const previous = gameLocal.gameSoundWorld;
	gameLocal.gameSoundWorld = &sounds;
	kuTestActor* actor = Actor("speaker", {}, "actor_test_full");
	ASSERT_NE(actor->GetHeadEntity(), nullptr);
	// both speak, which gives each its emitter
	const kuSoundShader* voice = declManager->FindSound("actor_test_pain_small");
	ASSERT_NE(voice, nullptr);
	actor->kuEntity::StartSoundShader(voice, 1, 0, false, nullptr);
	actor->GetHeadEntity()->StartSoundShader(voice, 1, 0, false, nullptr);
	gameLocal.gameSoundWorld = previous;
	ASSERT_NE(actor->GetSoundEmitter(), nullptr);
	ASSERT_NE(actor->GetHeadEntity()->GetSoundEmitter(), nullptr);
	const std::string body = std::to_string(actor->GetSoundEmitter()->Index());
	const std::string headed = std::to_string(actor->GetHeadEntity()->GetSoundEmitter()->Index());
	ASSERT_NE(body, headed);
	const struct {
		int channel;
		std::vector<std::string> stops;
	} cases[] = {
	    {1, {headed + " stop@1", body + " stop@1"}},
	    {2, {body + " stop@2"}},
	    {3, {body + " stop@3"}},
	};
	for (const auto& c : cases) {
		sounds.stops.clear();
		actor->ProcessEvent(&EV_StopSound, c.channel, 0);
		EXPECT_EQ(sounds.stops, c.stops) << "channel " << c.channel;
	}
}

// Without "eye_height" the eye is the left eye joint of the idle pose; with it only the height is set.
TEST_F(ActorSpawnTest, TheEyeHeightComesFromTheKeyOrTheIdlePose) {
	kuTestActor* given = Actor("given", {{"eye_height", "50"}, {"offsetModel", "3 0 0"}});
	EXPECT_EQ(given->eyeOffset.z, 50.0f);
	EXPECT_EQ(given->eyeOffset.x, 0.0f);
	// the idle pose's eye, moved by the model offset
	kuTestActor* posed = Actor("posed");
	kuTestActor* lifted = Actor("lifted", {{"offsetModel", "1 0 2"}});
	EXPECT_GT(posed->eyeOffset.z, 60.0f);
	EXPECT_NEAR(lifted->eyeOffset.z, posed->eyeOffset.z + 2.0f, 0.001f);
	EXPECT_NEAR(lifted->eyeOffset.x, posed->eyeOffset.x + 1.0f, 0.001f);
	kuTestActor* blind = Actor("blind", {{"bone_leftEye", ""}});
	EXPECT_EQ(blind->eyeOffset.z, blind->GetPhysics()->GetBounds(-1)[1].z - 6.0f);
}

// ---- events

TEST_F(ActorSpawnTest, EveryEventIsBoundWithItsFormatAndResult) {
	kuTestActor* actor = Actor("bound");
	int n = 0;
	for (const auto& e : actorEvents) {
		const kuEventDef* def = kuEventDef::FindEvent(e.name);
		ASSERT_NE(def, nullptr) << e.name;
		EXPECT_STREQ(def->GetArgFormat() != nullptr ? def->GetArgFormat() : "", e.format) << e.name;
		EXPECT_EQ(def->GetReturnType(), e.result) << e.name;
		EXPECT_TRUE(actor->RespondsTo(*def)) << e.name;
		n++;
	}
	EXPECT_EQ(n, 47);
}

// One script calls every event; the results and effects are read back.
TEST_F(ActorSpawnTest, AScriptCallsEveryEvent) {
	kuTestActor* enemy = Actor("enemy");
	kuTestActor* hidden = Actor("hidden");
	kuTestActor* actor = Actor("caller", {{"scriptobject", "actor_events"}}, "actor_test_full");
	hidden->Hide();
	hidden->enemyNode.AddToEnd(actor->enemyList);
	enemy->enemyNode.AddToEnd(actor->enemyList);
	enemy->GetPhysics()->SetOrigin(kuVec3(90, 0, 0));
	actor->UpdateScript();
	actor->SetState("state_events");
	actor->UpdateScript();
	EXPECT_TRUE(testCommon.errors.empty()) << testCommon.errors[0];

	kuAnimator* body = actor->GetAnimator();
	EXPECT_EQ(Str(actor, "s_pain"), "pain");
	EXPECT_TRUE(actor->allowEyeFocus);  // disabled, then on again with the torso's state
	EXPECT_TRUE(actor->AllowsPain());
	EXPECT_EQ(actor->preventPainTime, gameLocal.time + 2500);
	EXPECT_EQ(Var(actor, "r_scale"), 2.0f);
	EXPECT_EQ(Var(actor, "r_scaleNone"), 0.0f);
	EXPECT_EQ(actor->damageScale[body->GetJointHandle("spine")], 0.5f);
	EXPECT_EQ(actor->damageCap, 0);
	EXPECT_EQ(Var(actor, "r_has"), 1.0f);
	EXPECT_EQ(Var(actor, "r_hasHead"), 0.0f);
	EXPECT_EQ(Str(actor, "s_choose"), "hurt_pain_chest");
	EXPECT_EQ(Str(actor, "s_chooseNone"), "");
	EXPECT_FLOAT_EQ(Var(actor, "r_len"), static_cast<float>(body->AnimLength(body->GetAnim("idle"))) * 0.001f);
	EXPECT_FLOAT_EQ(Var(actor, "r_dist"), body->TotalMovementDelta(body->GetAnim("walk")).Length());
	EXPECT_EQ(Var(actor, "r_play"), 1.0f);
	EXPECT_EQ(Var(actor, "r_cycle"), 1.0f);
	EXPECT_EQ(Var(actor, "r_idle"), 0.0f);
	EXPECT_EQ(Var(actor, "r_blend"), 6.0f);
	EXPECT_EQ(Var(actor, "r_done"), 0.0f);  // the walk has just begun
	EXPECT_EQ(Var(actor, "r_doneSoon"), 1.0f);
	EXPECT_EQ(Str(actor, "s_animState"), "torso_idle");
	EXPECT_EQ(Var(actor, "r_in"), 1.0f);
	EXPECT_FALSE(actor->legsAnim.Disabled());
	EXPECT_EQ(Str(actor, "s_wait"), "waiting");
	EXPECT_EQ(Str(actor, "s_waitDone"), "");
	EXPECT_EQ(Str(actor, "s_state"), "actor_events::state_events");
	EXPECT_EQ(Var(actor, "r_enemies"), 1.0f);
	EXPECT_EQ(Ent(actor, "e_next"), enemy);
	EXPECT_EQ(Ent(actor, "e_closest"), enemy);
	EXPECT_EQ(Ent(actor, "e_head"), actor->GetHeadEntity());
	EXPECT_STREQ(actor->GetNextState()->Name(), "actor_test::state_rest");
}

TEST_F(ActorSpawnTest, EventChecksAndErrorsByTheirTexts) {
	kuTestActor* actor = Actor("checked");
	kuTestActor* stranger = Actor("stranger");
	kuDict args;
	args.Set("name", "rock");
	kuEntity* rock = gameLocal.SpawnEntityType(kuAnimatedEntity::Type, &args);
	const struct {
		std::function<void()> call;
		const char* error;
	} cases[] = {
	    {[&] { actor->ProcessEvent(&AI_CheckAnim, 1, "nosuch"); }, "Can't find anim 'nosuch' for 'checked'"},
	    {[&] { actor->ProcessEvent(&AI_CheckAnim, 3, "idle"); }, "Can't find anim 'idle' for 'checked'"},
	    {[&] {
		     actor->SetAnimPrefix("hurt");
		     actor->ProcessEvent(&AI_CheckAnim, 1, "nosuch");
	     },
	     "Can't find anim 'hurt_nosuch' for 'checked'"},
	    {[&] { actor->Event_NextEnemy(rock); }, "'rock' cannot be an enemy"},
	    {[&] { actor->Event_NextEnemy(stranger); }, "'stranger' is not in 'checked' enemy list"},
	    {[&] { actor->ProcessEvent(&AI_GetAnimState, 0); }, "kuActor::GetAnimState: Unknown anim group"},
	    {[&] { actor->ProcessEvent(&AI_InAnimState, 4, "x"); }, "kuActor::InAnimState: Unknown anim group"},
	    {[&] { actor->ProcessEvent(&AI_StopAnim, 0, 1); }, "Unknown anim group"},
	    {[&] { actor->ProcessEvent(&AI_SetBlendFrames, 5, 1); }, "Unknown anim group"},
	    {[&] { actor->ProcessEvent(&AI_GetBlendFrames, -1); }, "Unknown anim group"},
	    {[&] { actor->ProcessEvent(&AI_AnimDone, 9, 0); }, "Unknown anim group"},
	    {[&] { actor->ProcessEvent(&AI_HasAnim, 4, "idle"); }, "Unknown anim group"},
	    {[&] { actor->ProcessEvent(&AI_ChooseAnim, 1000, "idle"); }, "Unknown anim group"},
	    {[&] { actor->ProcessEvent(&AI_AnimLength, -7, "idle"); }, "Unknown anim group"},
	    {[&] { actor->ProcessEvent(&AI_AnimDistance, 0, "idle"); }, "Unknown anim group"},
	};
	for (const auto& c : cases) {
		EXPECT_NE(ErrorOf(c.call).find(c.error), std::string::npos) << c.error << ": " << ErrorOf(c.call);
	}
	actor->SetAnimPrefix("");

	// legs outside the walk's count are refused with a warning
	testCommon.Clear();
	for (int leg : {-1, 0, 1, 1 << 30}) {
		actor->ProcessEvent(&EV_EnableLegIK, leg);
		actor->ProcessEvent(&EV_DisableLegIK, leg);
	}
	EXPECT_EQ(actor->walkIK.EnabledLegs(), 0);
	EXPECT_EQ(testCommon.warnings.size(), 8u);
	EXPECT_TRUE(Has(testCommon.warnings, "EnableLegIK: 'checked' has no leg 1073741824"));

	// the next enemy is the given one while visible, else the next visible one; null at the end
	kuTestActor* a = Actor("a");
	kuTestActor* b = Actor("b");
	a->enemyNode.AddToEnd(actor->enemyList);
	b->enemyNode.AddToEnd(actor->enemyList);
	auto next = [&](kuEntity* from) {
		actor->Event_NextEnemy(from);
		const int num = *gameLocal.program.ReturnDef()->value.entityNumberPtr;
		return num > 0 ? gameLocal.entities[num - 1] : nullptr;
	};
	EXPECT_EQ(next(nullptr), a);
	EXPECT_EQ(next(actor), a);
	EXPECT_EQ(next(b), b);
	a->Hide();
	EXPECT_EQ(next(a), b);
	b->Hide();
	EXPECT_EQ(next(a), nullptr);

	// a cap truncates toward zero; huge ones stay in range
	const struct {
		float in;
		int cap;
	} caps[] = {{0.9f, 0}, {-0.9f, 0}, {-1.5f, -1}, {41.99f, 41}, {1e20f, INT_MAX}, {-1e20f, INT_MIN}};
	for (const auto& c : caps) {
		actor->ProcessEvent(&EV_SetDamageCap, c.in);
		EXPECT_EQ(actor->damageCap, c.cap) << c.in;
	}
}

// ---- save

// A fully set-up actor saved with its head, attachments and threads, restored and saved again, gives the same
// bytes, and comes back with its head, joints and attachments.
TEST_F(ActorSpawnTest, SaveLoadSaveWithHeadAndAttachmentsGivesTheSameBytes) {
	kuTestActor* actor = Actor("saved", {}, "actor_test_full");
	actor->UpdateScript();
	actor->SetAnimPrefix("hurt");
	std::vector<kuEntity*> ents = {actor};
	for (int i = 0; i < actor->GetAttachments().Num(); i++) {
		ents.push_back(actor->GetAttachments()[i].ent.GetEntity());
	}
	ASSERT_EQ(ents.size(), 4u);
	SettleForSave({actor, static_cast<kuAnimatedEntity*>(ents[1]), static_cast<kuAnimatedEntity*>(ents[2]),
	               actor->GetHeadEntity()});
	std::vector<kuClass*> listed(ents.begin(), ents.end());
	for (int i = 0; i < kuThread::GetThreads().Num(); i++) {
		if (kuThread::GetThreads()[i] != nullptr) {
			listed.push_back(kuThread::GetThreads()[i]);
		}
	}
	SaveFiles first;
	SaveAll(first, listed);
	std::vector<std::pair<int, int>> table;
	for (kuEntity* ent : ents) {
		table.emplace_back(ent->entityNumber, gameLocal.spawnIds[ent->entityNumber]);
	}
	for (auto it = ents.rbegin(); it != ents.rend(); ++it) {
		delete *it;
	}
	kuEvent::ServiceEvents();

	kuRestoreGame restore = first.Reader();
	restore.CreateObjects();
	restore.RestoreObjects();
	std::vector<kuClass*> back;
	for (int i = 1; i < restore.NumObjects(); i++) {
		back.push_back(restore.ObjectAt(i));
	}
	ASSERT_EQ(back.size(), listed.size());
	for (size_t i = 0; i < table.size(); i++) {
		gameLocal.entities[table[i].first] = static_cast<kuEntity*>(back[i]);
		gameLocal.spawnIds[table[i].first] = table[i].second;
	}
	auto* again = static_cast<kuTestActor*>(back[0]);
	again->SetPhysics(&again->testPhysics);
	EXPECT_EQ(again->GetHeadEntity(), back[3]);
	EXPECT_EQ(again->GetAttachments().Num(), 3);
	EXPECT_EQ(again->GetAttachments()[0].ent.GetEntity(), back[1]);
	EXPECT_EQ(again->copyJoints.Num(), 2);
	EXPECT_EQ(again->damageGroups.Num(), 7);
	SaveFiles second;
	SaveAll(second, back);
	EXPECT_TRUE(Bytes(first.strings) == Bytes(second.strings));
	EXPECT_TRUE(Bytes(first.state) == Bytes(second.state));
	for (auto it = back.rbegin(); it != back.rend(); ++it) {
		if ((*it)->IsType(kuEntity::Type)) {
			delete *it;
		}
	}
}

// A full actor with its head, attachments and threads as a whole save reads through the general reader in its
// usual order (object list, the plain records, the event queues, the objects' records) and comes back whole. The
// object-list fuzz target reads its input in this order, the string file's length first.
TEST_F(ActorSpawnTest, AFullActorsWholeSaveReadsBackThroughTheGeneralReader) {
	// the plain class: a reader without the test's classes makes each object of the list by its class name
	kuActor* actor = PlainActor("whole", {});
	actor->UpdateScript();
	std::vector<kuEntity*> ents = {actor};
	for (int i = 0; i < actor->GetAttachments().Num(); i++) {
		ents.push_back(actor->GetAttachments()[i].ent.GetEntity());
	}
	ASSERT_EQ(ents.size(), 4u);
	SettleForSave({actor, static_cast<kuAnimatedEntity*>(ents[1]), static_cast<kuAnimatedEntity*>(ents[2]),
	               actor->GetHeadEntity()});
	std::vector<kuClass*> listed(ents.begin(), ents.end());
	for (int i = 0; i < kuThread::GetThreads().Num(); i++) {
		if (kuThread::GetThreads()[i] != nullptr) {
			listed.push_back(kuThread::GetThreads()[i]);
		}
	}
	// the queues hold only an event of the actor's: the others' receivers are not in this save
	kuEvent::ClearEventList();
	actor->PostEventMS(&EV_StopSound, 250, 1, 0);
	SaveFiles files;
	ASSERT_EQ(ErrorOf([&] { WriteWholeSave(files, listed, "whole", actor); }), "");
	actor->CancelEvents(&EV_StopSound);
	std::vector<std::pair<int, int>> table;
	for (kuEntity* ent : ents) {
		table.emplace_back(ent->entityNumber, gameLocal.spawnIds[ent->entityNumber]);
	}
	for (auto it = ents.rbegin(); it != ents.rend(); ++it) {
		delete *it;
	}
	kuEvent::ServiceEvents();

	const int queued = kuEvent::NumQueued();
	kuRestoreGame restore = files.Reader();
	wholeSave_t whole;
	ASSERT_EQ(ErrorOf([&] { ReadWholeSave(restore, whole); }), "");
	EXPECT_STREQ(whole.text.c_str(), "whole");
	EXPECT_STREQ(whole.dict.GetString("def_head"), "actor_test_head");
	EXPECT_EQ(kuEvent::NumQueued(), queued + 1) << "the queued stop came back";
	std::vector<kuClass*> back;
	for (int i = 1; i < restore.NumObjects(); i++) {
		back.push_back(restore.ObjectAt(i));
	}
	ASSERT_EQ(back.size(), listed.size());
	EXPECT_EQ(whole.first, back[0]);
	for (size_t i = 0; i < table.size(); i++) {
		gameLocal.entities[table[i].first] = static_cast<kuEntity*>(back[i]);
		gameLocal.spawnIds[table[i].first] = table[i].second;
	}
	ASSERT_TRUE(back[0]->IsType(kuActor::Type));
	auto* again = static_cast<kuActor*>(back[0]);
	EXPECT_EQ(again->GetHeadEntity(), back[3]);
	ASSERT_EQ(again->GetAttachments().Num(), 3);
	EXPECT_EQ(again->GetAttachments()[1].ent.GetEntity(), back[2]);
	again->CancelEvents(&EV_StopSound);
	for (auto it = back.rbegin(); it != back.rend(); ++it) {
		if ((*it)->IsType(kuEntity::Type)) {
			delete *it;
		}
	}
}

// The independent reader reads a fully set-up actor's own record: its zones, joints copied to the head and
// attachments (the record pair is left in the test's folder, where the restore fuzz seeds are made from).
TEST_F(ActorSpawnTest, TheIndependentReaderReadsAFullActorsRecord) {
	kuTestActor* actor = Actor("full", {}, "actor_test_full");
	actor->UpdateScript();
	SaveFiles files;
	files.Write([&](kuSaveGame& save) {
		save.WriteObjectList();
		actor->kuActor::Save(&save);
	});
	const std::string dir = testing::TempDir();
	const std::string state = dir + "/full_actor_state.bin";
	const std::string strings = dir + "/full_actor_strings.bin";
	for (const auto& [path, file] :
	     {std::pair<std::string, kuFile_Memory*>{state, &files.state}, {strings, &files.strings}}) {
		FILE* f = fopen(path.c_str(), "wb");
		ASSERT_NE(f, nullptr);
		fwrite(file->GetDataPtr(), 1, static_cast<size_t>(file->Length()), f);
		fclose(f);
	}
	const std::string out = Shell("/usr/bin/python3 tools/read_savegame.py --actor '" + state + "' '" + strings + "'");
	const std::string attachments = "attachments " + std::to_string(actor->GetAttachments()[0].ent.GetSpawnId()) +
	                                "@1 " + std::to_string(actor->GetAttachments()[1].ent.GetSpawnId()) + "@1 " +
	                                std::to_string(gameLocal.GetSpawnId(actor->GetHeadEntity())) + "@3";
	for (const std::string& line : {std::string("damage groups legs,legs,chest,head,head,head,chest"),
	                                std::string("damage scales 0.5 0.5 1 1.25 1.25 1.25 1"),
	                                std::string("copy joints 2:3>0 4:4>1"), attachments, std::string("end")}) {
		EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;
	}
}

}  // namespace
