// The animated entity over the generated body: its model from a definition or
// a plain name, a render entity rebuilt only when the animator's frame
// changed, joints in world space and in an animation's frame, and the damage
// effects of hits by surface, beside the plain entity's; the player's model
// kept on its body and its wounds updated by its own tick.

#include "game/SysCvar.h"
#include "game/anim/tests/ModelDefFixture.h"
#include "kulib/math/Angles.h"

namespace {

// Spawns probe entities in a running game and checks what models, ticks and hits do to them. The
// probes stand in for the real classes and write down sounds and wounds instead of playing them,
// so a test acts through SetModel, the animator or AddDamageEffect and then reads the log, the
// render entity or the number of effects. The tests share the game's clocks, console variables,
// smoke system and declarations, so whatever one of them changes has to be put back. The
// environment is registered during static initialisation, before any test runs, and gtest owns it.
const testing::Environment* const environment = testing::AddGlobalTestEnvironment(new AnimEnvironment);

// Animation numbers start at 1: the joint test below has 0 refused as no animation, and NumAnims()
// + 1 as one past the last.
constexpr int IDLE = 1;

// What a hit brings: sounds and wounds, and the presents that came with a changed look.
struct hits_t {
	// Entries stand in call order, as "sound <shader>@<channel>" or "wound <material> <size>", so
	// comparing the whole list also checks the order and that nothing else was called.
	std::vector<std::string> calls;
	// Counts only presents made while TF_VISUALS was set; a present without a changed look is not
	// counted.
	int changedPresents = 0;
};

}  // namespace

// The sound and overlay overrides record the call and do not pass it on, so hits need no real
// sound or decal. Present does go on to the base class, because the render entity has to be kept
// up to date for the tests that read it.
class kuAnimatedProbe : public kuAnimatedEntity {
public:
	CLASS_PROTOTYPE(kuAnimatedProbe);
	hits_t hits;
	bool StartSoundShader(const kuSoundShader* shader, int channel, int, bool, int*) override {
		hits.calls.push_back(std::string("sound ") + (shader != nullptr ? shader->GetName() : "-") + "@" +
		                     std::to_string(channel));
		return true;
	}
	void ProjectOverlay(const kuVec3&, const kuVec3&, float size, const char* material) override {
		// The size is cut to a whole number to keep the expected strings simple.
		hits.calls.push_back(std::string("wound ") + material + " " + std::to_string(static_cast<int>(size)));
	}
	void Present() override {
		// Read before the base call, so that the count reflects the flag as the present found it.
		if ((thinkFlags & TF_VISUALS) != 0) {
			hits.changedPresents++;
		}
		kuAnimatedEntity::Present();
	}
};

// The same log on an entity without an animator, to compare how the base class picks its effects.
class kuPlainProbe : public kuEntity {
public:
	CLASS_PROTOTYPE(kuPlainProbe);
	hits_t hits;
	bool StartSoundShader(const kuSoundShader* shader, int channel, int, bool, int*) override {
		hits.calls.push_back(std::string("sound ") + (shader != nullptr ? shader->GetName() : "-") + "@" +
		                     std::to_string(channel));
		return true;
	}
	void ProjectOverlay(const kuVec3&, const kuVec3&, float size, const char* material) override {
		hits.calls.push_back(std::string("wound ") + material + " " + std::to_string(static_cast<int>(size)));
	}
};

// Each probe names the class it stands in for as its parent and adds no events of its own. The
// type information made here is what SpawnEntityType needs in Make.
CLASS_DECLARATION(kuAnimatedEntity, kuAnimatedProbe)
END_CLASS
CLASS_DECLARATION(kuEntity, kuPlainProbe)
END_CLASS

namespace {

class AnimatedEntityTest : public ModelDefTest {
protected:
	void SetUp() override {
		ModelDefTest::SetUp();
		// made once: the manager keeps them across the tests
		if (declManager->FindType(DECL_ENTITYDEF, "damage_probe", false) == nullptr) {
			kuDecl* def = declManager->CreateNewDecl(DECL_ENTITYDEF, "damage_probe", "def/damage_probe.def");
			// The keys end in the surface's name, with "none" for a hit without one. Only flesh
			// has a smoke key, so in the table of hits only a flesh wound leaves an effect that
			// goes on bleeding.
			def->SetText(
			    "entityDef damage_probe {\n"
			    "\"snd_metal\" \"probe_clang\" \"snd_flesh\" \"probe_squish\" \"snd_none\" \"probe_thud\"\n"
			    "\"mtr_wound_metal\" \"wound/metal\" \"mtr_wound_flesh\" \"wound/flesh\" \"mtr_wound_none\" "
			    "\"wound/none\"\n"
			    "\"smoke_wound_flesh\" \"blood/drip\" \"mtr_splat_flesh\" \"splat/red\"\n}\n");
			def->Invalidate();
			kuDecl* flesh = declManager->CreateNewDecl(DECL_MATERIAL, "probe_flesh", "materials/probe_flesh.mtr");
			flesh->SetText("probe_flesh { flesh }");
			flesh->Invalidate();
		}
		// Both variables are global and some tests switch them off, so they are set before and
		// after each test.
		g_bloodEffects.SetBool(true);
		g_decals.SetBool(true);
	}
	void TearDown() override {
		g_bloodEffects.SetBool(true);
		g_decals.SetBool(true);
		ModelDefTest::TearDown();
	}
	// Spawns a T with no spawn arguments. The cast relies on T::Type naming exactly that class. A
	// null result is reported but does not stop the test, since gtest's ASSERT macros cannot be
	// used in a function that returns a value.
	template <class T>
	T* Make() {
		kuEntity* ent = gameLocal.SpawnEntityType(T::Type, nullptr);
		EXPECT_NE(ent, nullptr);
		return static_cast<T*>(ent);
	}
	// A hit halfway along a trace, on a surface facing back along x. A negative clipModelId names
	// a joint as -1 - id: -1 is joint 0, -2 is joint 1, and -6 is joint 5, which a skeleton of
	// five does not have. Zero means that no joint was hit.
	static trace_s Hit(int clipModelId, const kuMaterial* material, const kuVec3& point) {
		trace_s tr = {};
		tr.fraction = 0.5f;
		tr.contact.point = point;
		tr.contact.normal = kuVec3(-1, 0, 0);
		tr.contact.clipModelId = clipModelId;
		tr.contact.material = material;
		return tr;
	}
};

TEST_F(AnimatedEntityTest, ADefinitionGivesMeshSkinAndJointsAndAPlainNameFallsBack) {
	kuAnimatedProbe* ent = Make<kuAnimatedProbe>();
	ent->SetModel("anim_body");
	const renderEntity_s* re = ent->GetRenderEntity();
	ASSERT_NE(re->hModel, nullptr);
	EXPECT_EQ(re->jointCount, ent->GetAnimator()->NumJoints());
	EXPECT_EQ(re->jointCount, 5);
	EXPECT_EQ(re->customSkin, Def("anim_body")->GetDefaultSkin());
	EXPECT_TRUE(re->updateCallback == kuEntity::ModelCallback);
	EXPECT_FALSE(re->bounds.IsCleared());

	kuAnimatedProbe* plain = Make<kuAnimatedProbe>();
	plain->SetModel("models/anim/body.md5mesh");
	// The name is no model definition, so the animator gets no model; the mesh is still shown, but
	// without joints to pose.
	EXPECT_EQ(plain->GetAnimator()->ModelHandle(), nullptr);
	EXPECT_NE(plain->GetRenderEntity()->hModel, nullptr);
	EXPECT_EQ(plain->GetRenderEntity()->jointCount, 0);
}

TEST_F(AnimatedEntityTest, TheRenderEntityIsRebuiltOnlyWhenTheFrameChanged) {
	kuAnimatedProbe* ent = Make<kuAnimatedProbe>();
	ent->SetModel("anim_body");
	// Without this flag the tick would not run the animator, and the unchanged count below would
	// prove nothing.
	ent->BecomeActive(TF_ANIMATE);
	gameLocal.RunFrame(cmds, ret);
	gameLocal.RunFrame(cmds, ret);
	// Spawning and setting the model change the look as well, so the count is taken after two
	// frames have used those changes up.
	const int settled = ent->hits.changedPresents;
	for (int i = 0; i < 10; i++) {
		gameLocal.RunFrame(cmds, ret);
	}
	EXPECT_EQ(ent->hits.changedPresents, settled) << "an idle skeleton";

	ent->GetAnimator()->CycleAnim(ANIMCHANNEL_ALL, IDLE, gameLocal.time, 0);
	for (int i = 0; i < 10; i++) {
		gameLocal.RunFrame(cmds, ret);
	}
	// One of the ten ticks may pass without a change, so that the test does not depend on whether
	// the first one already shows a new frame.
	EXPECT_GE(ent->hits.changedPresents, settled + 9) << "a playing one";
}

TEST_F(AnimatedEntityTest, TheModelCallbackBuildsTheFrameOnTheEntitysClockAndLeavesTheGameClock) {
	kuAnimatedProbe* ent = Make<kuAnimatedProbe>();
	ent->SetModel("anim_body");
	ent->GetAnimator()->CycleAnim(ANIMCHANNEL_ALL, IDLE, gameLocal.time, 0);
	renderEntity_s* re = ent->GetRenderEntity();
	// Both clocks are moved by hand below and put back at the end, because later tests use the
	// same game.
	const timeState_t slow = gameLocal.slowTimeGroup, fast = gameLocal.fastTimeGroup;
	const int base = gameLocal.time;
	// in slow motion: the slowed clock behind the real one, which is current
	gameLocal.slowTimeGroup.time = base + 100;
	gameLocal.fastTimeGroup.time = base + 400;
	// The fast group becomes current, so gameLocal.time is base + 400 even while an entity of the
	// slow group is built.
	gameLocal.SelectTimeGroup(1);
	const struct {
		int group;
		int frameTime;
	} cases[] = {{0, base + 100}, {1, base + 400}};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.group);
		ent->timeGroup = c.group;
		re->timeGroupNumber = c.group;
		EXPECT_TRUE(kuEntity::ModelCallback(re, nullptr));
		EXPECT_FALSE(kuEntity::ModelCallback(re, nullptr)) << "the same time builds nothing new";
		EXPECT_EQ(gameLocal.time, base + 400) << "the game's clock is left as it was";
		// CreateFrame without force returns false when the frame for that time is already there,
		// so this tells which clock the callback used. For group 0, a frame built at base + 400
		// instead of base + 100 would make it return true.
		EXPECT_FALSE(ent->GetAnimator()->CreateFrame(c.frameTime, false)) << "built for the entity's clock";
	}
	// called directly without a render entity: the game's time, on the entity's clock
	ent->timeGroup = 0;
	// The loop left a frame for base + 400. Back in group 0 the entity's time is base + 100, so a
	// new frame has to be built and the result is true.
	EXPECT_TRUE(ent->UpdateRenderEntity(nullptr, nullptr));
	EXPECT_FALSE(ent->GetAnimator()->CreateFrame(base + 100, false));
	EXPECT_EQ(gameLocal.time, base + 400);
	// an entity without an animator has nothing to build; a render entity whose entity is gone is an error
	kuPlainProbe* plain = Make<kuPlainProbe>();
	EXPECT_FALSE(kuEntity::ModelCallback(plain->GetRenderEntity(), nullptr));
	// A copy is given the wrong number, so the entity's own render entity stays valid.
	renderEntity_s stray = *re;
	stray.entityNumber = MAX_GENTITIES - 3;
	// The callback finds its entity by this number, so the slot has to be empty for the error to
	// come.
	ASSERT_EQ(gameLocal.entities[stray.entityNumber], nullptr);
	std::string error;
	try {
		kuEntity::ModelCallback(&stray, nullptr);
	} catch (const kuException& e) {
		error = e.GetError();
	}
	EXPECT_NE(error.find("kuEntity::ModelCallback: callback with NULL game entity"), std::string::npos) << error;
	gameLocal.slowTimeGroup = slow;
	gameLocal.fastTimeGroup = fast;
	gameLocal.SelectTimeGroup(1);
}

TEST_F(AnimatedEntityTest, JointsComeInWorldSpaceAndInAnAnimationsFrame) {
	kuAnimatedProbe* ent = Make<kuAnimatedProbe>();
	ent->SetModel("anim_body");
	ent->SetOrigin(kuVec3(100, 50, 10));
	ent->SetAxis(kuAngles(0, 90, 0).ToMat3());
	ent->UpdateVisuals();
	kuAnimator* animator = ent->GetAnimator();
	for (jointHandle_t joint = 0; joint < animator->NumJoints(); joint++) {
		kuVec3 local, world;
		kuMat3 localAxis, worldAxis;
		ASSERT_TRUE(animator->GetJointTransform(joint, gameLocal.time, local, localAxis));
		ASSERT_TRUE(ent->GetJointWorldTransform(joint, gameLocal.time, world, worldAxis));
		const kuMat3 turn = kuAngles(0, 90, 0).ToMat3();
		// Turn first, then move: a joint at (12, 0, 40) in the model turns a quarter about z to
		// (0, 12, 40) and ends at (100, 62, 50) in the world.
		const kuVec3 expected = kuVec3(100, 50, 10) + local * turn;
		EXPECT_NEAR((world - expected).Length(), 0.0f, 1e-3f) << joint;
	}
	kuVec3 offset;
	kuMat3 axis;
	// Joints count from 0, so NumJoints() is the first number that is not one. The four refusals
	// cover a joint or an animation just outside its range; the last call shows that valid numbers
	// are accepted.
	EXPECT_FALSE(ent->GetJointWorldTransform(animator->NumJoints(), gameLocal.time, offset, axis));
	EXPECT_FALSE(ent->GetJointTransformForAnim(0, 0, 0, offset, axis));
	EXPECT_FALSE(ent->GetJointTransformForAnim(animator->NumJoints(), IDLE, 0, offset, axis));
	EXPECT_FALSE(ent->GetJointTransformForAnim(0, animator->NumAnims() + 1, 0, offset, axis));
	EXPECT_TRUE(ent->GetJointTransformForAnim(1, IDLE, 0, offset, axis));
}

TEST_F(AnimatedEntityTest, HitsBringTheEffectsOfTheirSurface) {
	const kuMaterial* flesh = declManager->FindMaterial("probe_flesh", false);
	const kuMaterial* plainMaterial = declManager->FindMaterial("probe_unnamed_surface");
	ASSERT_NE(flesh, nullptr);
	// The expected calls below rest on these two surface types: 3 picks the flesh keys, and 0 is a
	// material that names no surface.
	ASSERT_EQ(flesh->GetSurfaceType(), 3);
	ASSERT_EQ(plainMaterial->GetSurfaceType(), 0);
	struct Case {
		const char* name;
		bool animated;
		int clipModelId;
		const kuMaterial* material;
		bool blood;
		bool decals;
		std::vector<std::string> calls;
		// Checked for animated entities only.
		int effects;
	};
	// The same unnamed surface gives metal on a skeleton and none on a plain entity. Without blood
	// effects an animated entity gives neither sound nor wound, while switching decals off on a
	// plain one drops the wound and keeps the sound.
	const Case cases[] = {
	    {"flesh on a joint", true, -2, flesh, true, true, {"sound probe_squish@3", "wound wound/flesh 20"}, 1},
	    {"no surface on a skeleton is metal",
	     true,
	     -1,
	     plainMaterial,
	     true,
	     true,
	     {"sound probe_clang@3", "wound wound/metal 20"},
	     0},
	    {"not on a joint", true, 0, flesh, true, true, {}, 0},
	    {"a joint the model lacks", true, -6, flesh, true, true, {}, 0},
	    {"no blood effects", true, -2, flesh, false, true, {}, 0},
	    {"no surface on a plain entity is none",
	     false,
	     0,
	     plainMaterial,
	     true,
	     true,
	     {"sound probe_thud@3", "wound wound/none 20"},
	     0},
	    {"a plain entity without decals", false, 0, flesh, true, false, {"sound probe_squish@3"}, 0},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		// Both are set for each case, so no case depends on the one before it.
		g_bloodEffects.SetBool(c.blood);
		g_decals.SetBool(c.decals);
		const trace_s hit = Hit(c.clipModelId, c.material, kuVec3(5, 0, 20));
		if (c.animated) {
			kuAnimatedProbe* ent = Make<kuAnimatedProbe>();
			ent->SetModel("anim_body");
			ent->AddDamageEffect(hit, kuVec3(10, 0, 0), "damage_probe");
			EXPECT_EQ(ent->hits.calls, c.calls);
			EXPECT_EQ(ent->NumDamageEffects(), c.effects);
			// A fresh entity for each case keeps its log and its effects apart from the others.
			delete ent;
		} else {
			kuPlainProbe* ent = Make<kuPlainProbe>();
			ent->AddDamageEffect(hit, kuVec3(10, 0, 0), "damage_probe");
			EXPECT_EQ(ent->hits.calls, c.calls);
			delete ent;
		}
	}
	// an unknown definition does nothing
	g_bloodEffects.SetBool(true);
	kuAnimatedProbe* ent = Make<kuAnimatedProbe>();
	ent->SetModel("anim_body");
	// Joint and surface are those of the first case, which did bring a sound and a wound, so the
	// empty log can only come from the unknown name.
	ent->AddDamageEffect(Hit(-2, flesh, kuVec3(0, 0, 0)), kuVec3(1, 0, 0), "damage_nowhere");
	EXPECT_TRUE(ent->hits.calls.empty());
}

TEST_F(AnimatedEntityTest, WithoutBloodEffectsWoundsStopBleedingButFinishedOnesStillGo) {
	// a start time of 0 marks a finished effect: wounds come after the first tick
	gameLocal.RunFrame(cmds, ret);
	kuAnimatedProbe* ent = Make<kuAnimatedProbe>();
	ent->SetModel("anim_body");
	const kuMaterial* flesh = declManager->FindMaterial("probe_flesh", false);
	// Two wounds on different joints, 1 and 2, so that the counts below show both being kept and
	// both going.
	ent->AddDamageEffect(Hit(-2, flesh, kuVec3(5, 0, 20)), kuVec3(10, 0, 0), "damage_probe");
	ent->AddDamageEffect(Hit(-3, flesh, kuVec3(5, 0, 20)), kuVec3(10, 0, 0), "damage_probe");
	ASSERT_EQ(ent->NumDamageEffects(), 2);
	g_bloodEffects.SetBool(false);
	// not emitted: none finishes
	ent->UpdateDamageEffects();
	EXPECT_EQ(ent->NumDamageEffects(), 2);
	// emitted while still bleeding: kept
	g_bloodEffects.SetBool(true);
	ent->UpdateDamageEffects();
	EXPECT_EQ(ent->NumDamageEffects(), 2);
	// emitted with no smoke to give, the effects end, and are gone at the next update even without blood
	kuSmokeParticles* smoke = gameLocal.smokeParticles;
	gameLocal.smokeParticles = nullptr;
	ent->UpdateDamageEffects();
	gameLocal.smokeParticles = smoke;
	// An update that ends an effect only marks it; the marked ones are removed by the next update.
	// That is why 2 are still counted here and 0 after one more, and it shows that the removal
	// does not depend on blood effects being on.
	EXPECT_EQ(ent->NumDamageEffects(), 2);
	g_bloodEffects.SetBool(false);
	ent->UpdateDamageEffects();
	EXPECT_EQ(ent->NumDamageEffects(), 0);
}

TEST_F(AnimatedEntityTest, ThePlayersModelStaysOnItsBodyAndItsTickUpdatesItsWounds) {
	// the walk moves its origin joint: a plain entity is carried along, the player's physics moves the player
	kuPlayer* player = Player();
	player->SetModel("anim_body");
	kuAnimatedProbe* plain = Make<kuAnimatedProbe>();
	plain->SetModel("anim_body");
	const int start = gameLocal.time;
	// The casts give both pointers the common base type, which the braced list needs.
	for (kuAnimatedEntity* ent : {static_cast<kuAnimatedEntity*>(player), static_cast<kuAnimatedEntity*>(plain)}) {
		kuAnimator* animator = ent->GetAnimator();
		animator->CycleAnim(ANIMCHANNEL_ALL, animator->GetAnim("walk2"), start, 0);
	}
	kuMat3 axis;
	// The first index is the entity, 0 for the player and 1 for the plain one; the second is the
	// time, 0 at the start and 1 after 200 ms.
	kuVec3 root[2][2];
	for (int t = 0; t < 2; t++) {
		ASSERT_TRUE(player->GetAnimator()->GetJointTransform(0, start + 200 * t, root[0][t], axis));
		ASSERT_TRUE(plain->GetAnimator()->GetJointTransform(0, start + 200 * t, root[1][t], axis));
	}
	EXPECT_GT((root[1][1] - root[1][0]).Length(), 1.0f) << "the walk carries a plain model";
	// Compared exactly, not within a tolerance: the player's origin joint must not take up any of
	// the walk's movement, or the model would drift off the body that physics moves.
	EXPECT_EQ(root[0][1], root[0][0]) << root[0][1].x - root[0][0].x;

	// wounds bleed while there is smoke to give and go the tick after it runs out; a start time of 0 marks a
	// finished one, so they come after the first frame
	gameLocal.RunFrame(cmds, ret);
	const kuMaterial* flesh = declManager->FindMaterial("probe_flesh", false);
	player->UpdateAnimation();
	player->AddDamageEffect(Hit(-2, flesh, kuVec3(5, 0, 20)), kuVec3(10, 0, 0), "damage_probe");
	player->AddDamageEffect(Hit(-3, flesh, kuVec3(5, 0, 20)), kuVec3(10, 0, 0), "damage_probe");
	ASSERT_EQ(player->NumDamageEffects(), 2);
	player->Think();
	EXPECT_EQ(player->NumDamageEffects(), 2);
	kuSmokeParticles* smoke = gameLocal.smokeParticles;
	gameLocal.smokeParticles = nullptr;
	// This tick ends both effects for lack of smoke, and the next one removes them. The smoke
	// system is put back in between, so the removal itself does not need it to be missing.
	player->Think();
	gameLocal.smokeParticles = smoke;
	player->Think();
	EXPECT_EQ(player->NumDamageEffects(), 0);
	player->SetModel("");
}

}  // namespace
