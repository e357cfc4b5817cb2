// The articulated figure over the generated ragdoll (tools/make_af_data.py): what a load builds, each load
// warning, a reload keeping and replacing bodies and constraints, posing from the animation and its
// velocities, the skeleton driven back from the bodies and no pose work at rest, clip-model numbers, body
// poses as spawn arguments, bind constraints, moving a world constraint, and the hinge limit's basis.

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "cm/CollisionModel.h"
#include "cm/CollisionModel_local.h"
#include "game/SysCvar.h"
#include "game/anim/AF.h"
#include "game/anim/AFEntity.h"
#include "game/anim/tests/ModelDefFixture.h"
#include "game/physics/Clip.h"
#include "game/physics/tests/FloorMap.h"
#include "game/tests/GameTestSupport.h"
#include "kulib/MapFile.h"
#include "kulib/math/Angles.h"

namespace {

// The generated figure, and test-only figures beside it, written before the declarations start.
class AFEnvironment : public AnimEnvironment {
public:
	void SetUp() override {
		std::string base = fileSystem->RelativePathToOSPath("x", "fs_basepath").c_str();
		base.resize(base.size() - 1);
		ASSERT_EQ(system(("/usr/bin/python3 tools/make_af_data.py '" + base + "'").c_str()), 0);
		kuProbe::WriteFile("af/af_test_case.af",
		                   "articulatedFigure af_test_case {\n"
		                   "\tbody \"pelvis\" { joint \"Origin\" model box( ( -1, -1, -1 ), ( 1, 1, 1 ) ) }\n"
		                   "}\n");
		// the ragdoll changed: "Torso" (another case) is now a box, the hand is gone, the waist is a hinge
		kuProbe::WriteFile(
		    "af/af_test_changed.af",
		    "articulatedFigure af_test_changed {\n"
		    "\tbody \"pelvis\" { joint \"origin\" mod orientation model box( ( -6, -6, -4 ), ( 6, 6, 4 ) )\n"
		    "\t\torigin joint( \"hips\" ) density 0.2 containedjoints \"origin hips Hand_L\" }\n"
		    "\tbody \"Torso\" { joint \"spine\" model box( ( -3, -3, -3 ), ( 3, 3, 3 ) )\n"
		    "\t\torigin joint( \"spine\" ) density 0.2 containedjoints \"spine\" }\n"
		    "\tbody \"head\" { joint \"head\" model cylinder( ( -3, -3, -3 ), ( 3, 3, 3 ), 6 )\n"
		    "\t\torigin joint( \"head\" ) density 0.2 containedjoints \"head\" }\n"
		    "\thinge \"waist\" { body1 \"Torso\" body2 \"pelvis\" anchor joint( \"spine\" ) axis ( 1, 0, 0 ) }\n"
		    "\tballAndSocketJoint \"NECK\" { body1 \"head\" body2 \"Torso\" anchor joint( \"head\" ) }\n"
		    "}\n");
		kuProbe::WriteFile("af/af_test_unknown_joint.af",
		                   "articulatedFigure af_test_unknown_joint {\n"
		                   "\tbody \"pelvis\" { joint \"origin\" model box( ( -1, -1, -1 ), ( 1, 1, 1 ) ) }\n"
		                   "\tbody \"tail\" { joint \"tail\" model box( ( -1, -1, -1 ), ( 1, 1, 1 ) ) }\n"
		                   "}\n");
		// one constraint's name declared twice, as two kinds
		kuProbe::WriteFile(
		    "af/af_test_renamed.af",
		    "articulatedFigure af_test_renamed {\n"
		    "\tbody \"pelvis\" { joint \"origin\" model box( ( -6, -6, -4 ), ( 6, 6, 4 ) ) }\n"
		    "\tbody \"torso\" { joint \"spine\" model box( ( -3, -3, -3 ), ( 3, 3, 3 ) ) }\n"
		    "\tballAndSocketJoint \"waist\" { body1 \"torso\" body2 \"pelvis\" anchor joint( \"spine\" ) }\n"
		    "\thinge \"Waist\" { body1 \"torso\" body2 \"pelvis\" anchor joint( \"spine\" ) axis ( 1, 0, 0 ) }\n"
		    "}\n");
		// joints claimed twice and joints claimed by no body
		kuProbe::WriteFile("af/af_test_joints.af",
		                   "articulatedFigure af_test_joints {\n"
		                   "\tbody \"pelvis\" { joint \"origin\" model box( ( -1, -1, -1 ), ( 1, 1, 1 ) )\n"
		                   "\t\tcontainedjoints \"origin hips spine\" }\n"
		                   "\tbody \"torso\" { joint \"spine\" model box( ( -1, -1, -1 ), ( 1, 1, 1 ) )\n"
		                   "\t\tcontainedjoints \"spine\" }\n"
		                   "}\n");
		// the real collision world of the floor test needs the engine's own materials
		CopyEngineMaterials();
		AnimEnvironment::SetUp();
	}
};

const testing::Environment* const environment = testing::AddGlobalTestEnvironment(new AFEnvironment);

bool Contains(const std::vector<std::string>& lines, const std::string& text) {
	for (const std::string& line : lines) {
		if (line.find(text) != std::string::npos) {
			return true;
		}
	}
	return false;
}

void ExpectNear(const kuVec3& got, const kuVec3& want, float eps = 1e-3f) {
	for (int i = 0; i < 3; i++) {
		EXPECT_NEAR(got[i], want[i], eps) << got.ToString(4) << " vs " << want.ToString(4);
	}
}

void ExpectNear(const kuMat3& got, const kuMat3& want, float eps = 1e-3f) {
	for (int i = 0; i < 3; i++) {
		ExpectNear(got[i], want[i], eps);
	}
}

// A floor brush 16 thick with its top at z = 0, 1024 wide, in the real collision world while it lives.
class RealFloor {
public:
	RealFloor() {
		const std::string map = kuFloorMapText("textures/probe/plain");
		kuProbe::WriteFile("maps/af_floor.map", map);
		EXPECT_TRUE(mapFile.Parse("maps/af_floor.map"));
		probe = collisionModelManager;
		collisionModelManager = &collisionModelManagerLocal;
		collisionModelManager->LoadMap(&mapFile);
	}
	~RealFloor() {
		collisionModelManager->FreeMap();
		collisionModelManager = probe;
	}
	RealFloor(const RealFloor&) = delete;
	RealFloor& operator=(const RealFloor&) = delete;

private:
	kuMapFile mapFile;
	kuCollisionModelManager* probe = nullptr;
};

class AFTest : public ModelDefTest {
protected:
	void SetUp() override {
		ModelDefTest::SetUp();
		af_testSolid.SetBool(true);
	}
	// A figure entity at the world origin with the ragdoll's model and the given figure loaded.
	kuAFEntity_Base* Ragdoll(const char* figure = "anim_ragdoll", const char* model = "anim_ragdoll",
	                         const char* entName = "doll") {
		kuDict args;
		args.Set("name", entName);
		kuAFEntity_Base* ent = static_cast<kuAFEntity_Base*>(gameLocal.SpawnEntityType(kuAFEntity_Base::Type, &args));
		ent->GetAnimator()->SetEntity(ent);
		if (model != nullptr) {
			EXPECT_NE(ent->GetAnimator()->SetModel(model), nullptr);
		}
		testCommon.Clear();
		if (figure != nullptr) {
			EXPECT_TRUE(ent->GetAF()->Load(ent, figure)) << Warnings();
		}
		return ent;
	}
	static std::string Warnings() {
		std::string all;
		for (const std::string& w : testCommon.warnings) {
			all += w + "\n";
		}
		return all;
	}
	// The body number of a named body.
	static int Id(kuAF* af, const char* name) { return af->GetPhysics()->GetBodyId(name); }
};

// The shipped figure and its model definition are the generator's output.
TEST_F(AFTest, TheShippedFigureIsTheGenerators) {
	const std::string out = testing::TempDir() + "/af_generated";
	ASSERT_EQ(system(("rm -rf '" + out + "' && /usr/bin/python3 tools/make_af_data.py '" + out + "'").c_str()), 0);
	for (const char* rel : {"af/anim_ragdoll.af", "def/af.def"}) {
		EXPECT_EQ(system(("cmp -s '" + out + "/" + rel + "' 'base/" + rel + "'").c_str()), 0)
		    << rel << ": rerun tools/make_af_data.py base";
	}
}

TEST_F(AFTest, LoadBuildsBodiesJointsAndConstraintsOverTheSkeleton) {
	kuAFEntity_Base* ent = Ragdoll();
	kuAF* af = ent->GetAF();
	EXPECT_TRUE(testCommon.warnings.empty()) << Warnings();
	EXPECT_TRUE(af->IsLoaded());
	EXPECT_FALSE(af->IsActive());
	EXPECT_STREQ(af->GetName(), "anim_ragdoll");
	EXPECT_EQ(af->GetModifiedAnim(), ent->GetAnimator()->GetAnim("af_pose"));
	kuPhysics_AF* phys = af->GetPhysics();
	ASSERT_EQ(phys->GetNumBodies(), 4);
	EXPECT_EQ(phys->GetBody(0)->GetName(), "pelvis");  // the origin body is the base
	for (const char* name : {"torso", "head", "hand"}) {
		EXPECT_NE(phys->GetBody(name), nullptr) << name;
	}
	struct {
		const char* name;
		constraintType_t type;
	} constraints[] = {{"waist", CONSTRAINT_BALLANDSOCKETJOINT},
	                   {"neck", CONSTRAINT_BALLANDSOCKETJOINT},
	                   {"wrist", CONSTRAINT_HINGE},
	                   {"tether", CONSTRAINT_SPRING}};
	ASSERT_EQ(phys->GetNumConstraints(), 4);
	for (const auto& c : constraints) {
		ASSERT_NE(phys->GetConstraint(c.name), nullptr) << c.name;
		EXPECT_EQ(phys->GetConstraint(c.name)->GetType(), c.type) << c.name;
	}
	// every joint is contained: origin and hips by the pelvis, the rest by their own bodies
	kuAnimator* animator = ent->GetAnimator();
	const struct {
		const char* joint;
		const char* body;
	} contained[] = {
	    {"origin", "pelvis"}, {"hips", "pelvis"}, {"spine", "torso"}, {"head", "head"}, {"Hand_L", "hand"}};
	for (const auto& c : contained) {
		EXPECT_EQ(af->GetJointBodies()[animator->GetJointHandle(c.joint)], Id(af, c.body)) << c.joint;
	}
	// one link per body; the base drives the first child of the origin joint by its axis
	ASSERT_EQ(af->GetJointLinks().Num(), 4);
	EXPECT_EQ(af->GetJointLinks()[0].jointHandle, animator->GetJointHandle("hips"));
	EXPECT_EQ(af->GetJointLinks()[0].jointMod, AF_JOINTMOD_AXIS);
	EXPECT_EQ(af->GetJointLinks()[3].jointMod, AF_JOINTMOD_BOTH);
	// the cone's apex at the body origin before the centre of mass moved there: 10 high, below the apex
	const kuAFBody* torso = phys->GetBody("torso");
	const kuBounds& coneBounds = torso->GetClipModel()->GetBounds();
	EXPECT_NEAR(coneBounds[1].z - coneBounds[0].z, 10.0f, 0.01f);
	EXPECT_LT(torso->GetWorldOrigin().z, 48.0f);
	// a bone along z gets (1, 0, 0) as its first axis row
	ExpectNear(phys->GetBody("hand")->GetWorldAxis()[0], kuVec3(1, 0, 0));
	ExpectNear(phys->GetBody("hand")->GetWorldAxis()[2], kuVec3(0, 0, 1));
	// clip models stay out of the clip world until the figure starts
	EXPECT_FALSE(phys->GetBody(0)->GetClipModel()->IsEnabled());
	EXPECT_EQ(phys->GetBody(0)->GetClipModel()->GetContents(), CONTENTS_CORPSE);
}

TEST_F(AFTest, EachLoadFaultWarnsAndKeepsTheLoadedState) {
	struct Case {
		const char* what;
		const char* figure;
		const char* model;  // null: no model
		bool animator;
		const char* warning;
	} cases[] = {
	    {"no animator", "anim_ragdoll", "anim_ragdoll", false,
	     "Couldn't load af 'anim_ragdoll' for entity 'doll' at (0 0 0): NULL animator"},
	    {"the origin joint's name is matched with case", "af_test_case", "anim_ragdoll", true,
	     "kuAF::Load: articulated figure 'af_test_case' for entity 'doll' at (0 0 0) has no body which modifies the "
	     "origin joint."},
	    {"no model definition", "anim_ragdoll", nullptr, true, "has no or defaulted modelDef ''"},
	    {"no pose animation", "anim_ragdoll.af", "anim_body", true, "has no modified animation 'af_pose'"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		kuAFEntity_Base* ent = Ragdoll(nullptr, c.model);
		kuAF* af = ent->GetAF();
		if (!c.animator) {
			af->SetAnimator(nullptr);
		}
		testCommon.Clear();
		EXPECT_FALSE(af->Load(ent, c.figure));
		EXPECT_TRUE(Contains(testCommon.warnings, c.warning)) << Warnings();
		EXPECT_FALSE(af->IsLoaded());
		delete ent;
	}
	// joints: the later body wins a joint claimed twice; joints of no body warn and have none
	{
		kuAFEntity_Base* ent = Ragdoll(nullptr);
		testCommon.Clear();
		ASSERT_TRUE(ent->GetAF()->Load(ent, "af_test_joints"));
		for (const char* w :
		     {"af_test_joints: joint 'spine' is already contained by body 'pelvis'",
		      "kuAF::Load: articulated figure 'af_test_joints' for entity 'doll' at (0 0 0) joint 'head' "
		      "is not contained by a body",
		      "joint 'Hand_L' is not contained by a body"}) {
			EXPECT_TRUE(Contains(testCommon.warnings, w)) << w << "\n" << Warnings();
		}
		kuAnimator* animator = ent->GetAnimator();
		EXPECT_EQ(ent->GetAF()->GetJointBodies()[animator->GetJointHandle("spine")], 1);
		EXPECT_EQ(ent->GetAF()->BodyForClipModelId(-1 - animator->GetJointHandle("head")), -1);
		delete ent;
	}
	// a failed load of a loaded figure leaves it loaded
	kuAFEntity_Base* ent = Ragdoll();
	EXPECT_FALSE(ent->GetAF()->Load(ent, "af_test_case"));
	EXPECT_TRUE(ent->GetAF()->IsLoaded());
	EXPECT_EQ(ent->GetAF()->GetPhysics()->GetNumBodies(), 4);
}

// A body over a joint the skeleton lacks is the game's error, and nothing of the load is lost to it.
TEST_F(AFTest, AnUnknownJointIsTheGamesError) {
	kuAFEntity_Base* ent = Ragdoll(nullptr);
	EXPECT_EQ(Error([&] { ent->GetAF()->Load(ent, "af_test_unknown_joint"); }),
	          "kuAF for entity 'doll' at (0 0 0) modifies unknown joint 'tail'");
	EXPECT_FALSE(ent->GetAF()->IsLoaded());
}

// Out of memory anywhere in a load ends in the error of the heap, with nothing leaked; the last run loads.
TEST_F(AFTest, LoadingSurvivesEachFailedAllocation) {
	// fresh entities with their models, made before: only the figure's own allocations fail
	std::vector<std::unique_ptr<kuAFEntity_Generic>> pool;
	for (int i = 0; i < 600; i++) {
		pool.push_back(std::make_unique<kuAFEntity_Generic>());
		pool.back()->name = "swept";
		pool.back()->GetAnimator()->SetEntity(pool.back().get());
		ASSERT_NE(pool.back()->GetAnimator()->SetModel("anim_ragdoll"), nullptr);
	}
	ASSERT_TRUE(pool.back()->GetAF()->Load(pool.back().get(), "anim_ragdoll"));
	pool.pop_back();
	size_t next = 0;
	const int runs = kuTestSweepAllocationFailures([&] {
		if (next >= pool.size()) {
			ADD_FAILURE() << "more runs than entities";
			return true;
		}
		kuAFEntity_Generic* ent = pool[next++].get();
		return ent->GetAF()->Load(ent, "anim_ragdoll") && ent->GetAF()->GetPhysics()->GetNumBodies() == 4;
	});
	EXPECT_GT(runs, 10);
	for (auto& ent : pool) {
		ent->SetPhysics(nullptr);
	}
}

TEST_F(AFTest, ReloadingKeepsWhatIsStillDeclaredAndReplacesTheRest) {
	kuAFEntity_Base* ent = Ragdoll();
	kuAF* af = ent->GetAF();
	kuPhysics_AF* phys = af->GetPhysics();
	// marks that only a kept body carries over
	for (int i = 0; i < phys->GetNumBodies(); i++) {
		phys->GetBody(i)->SetBouncyness(0.75f);
	}
	testCommon.Clear();
	ASSERT_TRUE(af->Load(ent, "af_test_changed"));
	ASSERT_EQ(phys->GetNumBodies(), 3);
	EXPECT_EQ(phys->GetBody(0)->GetName(), "pelvis");
	EXPECT_EQ(phys->GetBody("hand"), nullptr);
	for (const char* kept : {"pelvis", "torso", "head"}) {
		EXPECT_EQ(phys->GetBody(kept)->GetBouncyness(), 0.75f) << kept << " is kept, its name matched without case";
	}
	// the torso's new shape: a box 6 high
	const kuBounds& b = phys->GetBody("torso")->GetClipModel()->GetBounds();
	EXPECT_NEAR(b[1].z - b[0].z, 6.0f, 0.01f);
	// constraints: the waist changed kind, so a hinge replaces the joint; the neck is kept; the rest go
	ASSERT_EQ(phys->GetNumConstraints(), 2);
	EXPECT_EQ(phys->GetConstraint("waist")->GetType(), CONSTRAINT_HINGE);
	EXPECT_EQ(phys->GetConstraint("neck")->GetType(), CONSTRAINT_BALLANDSOCKETJOINT);
	EXPECT_EQ(phys->GetConstraint("tether"), nullptr);
	EXPECT_EQ(phys->GetConstraint("wrist"), nullptr);
	// Hand_L claimed by the pelvis now; the rebuilt tables are the new figure's
	kuAnimator* animator = ent->GetAnimator();
	EXPECT_EQ(af->GetJointBodies()[animator->GetJointHandle("Hand_L")], 0);
	EXPECT_EQ(af->GetJointLinks().Num(), 3);
	EXPECT_TRUE(testCommon.warnings.empty()) << Warnings();

	// and back: the hand comes back new, a body declared twice over one joint warns
	ASSERT_TRUE(af->Load(ent, "anim_ragdoll"));
	EXPECT_EQ(phys->GetNumBodies(), 4);
	EXPECT_NE(phys->GetBody("hand")->GetBouncyness(), 0.75f);
	EXPECT_EQ(phys->GetNumConstraints(), 4);
	EXPECT_EQ(phys->GetConstraint("waist")->GetType(), CONSTRAINT_BALLANDSOCKETJOINT);
}

// A name declared again as another kind is the later kind, loaded fresh or over a figure that has the name.
TEST_F(AFTest, AConstraintDeclaredTwiceAsTwoKindsIsTheLaterOne) {
	for (const char* before : {"af_test_joints", "anim_ragdoll"}) {
		SCOPED_TRACE(before);
		kuAFEntity_Base* ent = Ragdoll(before);
		ASSERT_TRUE(ent->GetAF()->Load(ent, "af_test_renamed")) << Warnings();
		const kuPhysics_AF* phys = ent->GetAF()->GetPhysics();
		ASSERT_EQ(phys->GetNumConstraints(), 1);
		EXPECT_EQ(phys->GetConstraint("waist")->GetType(), CONSTRAINT_HINGE);
		delete ent;
	}
}

TEST_F(AFTest, PosesFollowTheModelAndTakeTheVelocityOfTheirMove) {
	kuAFEntity_Base* ent = Ragdoll();
	kuAF* af = ent->GetAF();
	kuPhysics_AF* phys = af->GetPhysics();
	kuAnimator* animator = ent->GetAnimator();
	animator->CycleAnim(ANIMCHANNEL_ALL, animator->GetAnim("idle"), gameLocal.time, 0);
	const int t = gameLocal.time + 100;
	af->SetupPose(ent, t);
	std::vector<kuVec3> origins;
	std::vector<kuMat3> axes;
	for (int i = 0; i < phys->GetNumBodies(); i++) {
		origins.push_back(phys->GetBody(i)->GetWorldOrigin());
		axes.push_back(phys->GetBody(i)->GetWorldAxis());
	}
	// the same time again changes nothing, wherever the model went
	renderEntity_s* re = ent->GetRenderEntity();
	re->origin = kuVec3(100, 0, 0);
	re->axis = kuAngles(0, 90, 0).ToMat3();
	af->SetupPose(ent, t);
	ExpectNear(phys->GetBody(2)->GetWorldOrigin(), origins[2]);
	// at another time the bodies stand where the turned and moved model has them
	const int t2 = t + 1000 * animator->AnimLength(animator->GetAnim("idle"));
	af->SetupPose(ent, t2);
	for (int i = 0; i < phys->GetNumBodies(); i++) {
		SCOPED_TRACE(i);
		ExpectNear(phys->GetBody(i)->GetWorldOrigin(), re->origin + origins[i] * re->axis, 2e-3f);
		ExpectNear(phys->GetBody(i)->GetWorldAxis(), axes[i] * re->axis, 2e-3f);
	}
	// 100 ms later and 10 units on: 100 units a second, the angular velocity untouched
	for (int i = 0; i < phys->GetNumBodies(); i++) {
		AngularPart(phys->GetBody(i)->GetCurrent()->spatialVelocity) = kuVec3(1, 2, 3);
	}
	re->origin += kuVec3(0, 10, 0);
	af->ChangePose(ent, t2 + 100);
	for (int i = 0; i < phys->GetNumBodies(); i++) {
		ExpectNear(phys->GetBody(i)->GetLinearVelocity(), kuVec3(0, 100, 0), 0.05f);
		EXPECT_EQ(phys->GetBody(i)->GetAngularVelocity(), kuVec3(1, 2, 3));
	}
	// a simulating figure is not posed
	af->Start();
	EXPECT_TRUE(af->IsActive());
	EXPECT_EQ(ent->GetPhysics(), phys);
	EXPECT_TRUE(phys->GetBody(0)->GetClipModel()->IsEnabled());
	const kuVec3 before = phys->GetBody(1)->GetWorldOrigin();
	af->SetupPose(ent, t2 + 5000);
	EXPECT_EQ(phys->GetBody(1)->GetWorldOrigin(), before);
	af->Stop();
	EXPECT_FALSE(af->IsActive());
}

// Bodies posed from an animation drive the skeleton back to the same joints; at rest the pose is built once.
TEST_F(AFTest, TheSkeletonFollowsTheBodiesAndRestCostsNoPoseWork) {
	kuAFEntity_Base* ent = Ragdoll();
	kuAF* af = ent->GetAF();
	kuAnimator* animator = ent->GetAnimator();
	animator->CycleAnim(ANIMCHANNEL_ALL, animator->GetAnim("idle"), gameLocal.time, 0);
	const int t = gameLocal.time + 70;
	std::vector<kuVec3> jointOrigins;
	std::vector<kuMat3> jointAxes;
	for (int j = 0; j < animator->NumJoints(); j++) {
		kuVec3 o;
		kuMat3 a;
		ASSERT_TRUE(animator->GetJointTransform(j, t, o, a));
		jointOrigins.push_back(o);
		jointAxes.push_back(a);
	}
	af->SetupPose(ent, t);
	EXPECT_FALSE(af->UpdateAnimation()) << "an inactive figure drives nothing";
	af->Start();
	ASSERT_TRUE(af->UpdateAnimation());
	animator->ForceUpdate();
	// the model stands where the base body puts it; there its joints are the animation's
	kuVec3 toVisual;
	kuMat3 toVisualAxis;
	af->GetPhysicsToVisualTransform(toVisual, toVisualAxis);
	const kuMat3 renderAxis = toVisualAxis * af->GetPhysics()->GetAxis(0);
	const kuVec3 renderOrigin = af->GetPhysics()->GetOrigin(0) + toVisual * renderAxis;
	for (int j = 1; j < animator->NumJoints(); j++) {
		SCOPED_TRACE(animator->GetJointName(j));
		kuVec3 o;
		kuMat3 a;
		ASSERT_TRUE(animator->GetJointTransform(j, gameLocal.time, o, a));
		ExpectNear(renderOrigin + o * renderAxis, jointOrigins[j], 2e-3f);
		ExpectNear(a * renderAxis, jointAxes[j], 2e-3f);
	}
	// the figure's bounds in model space hold every body
	const kuBounds bounds = af->GetBounds();
	for (int i = 0; i < af->GetPhysics()->GetNumBodies(); i++) {
		EXPECT_TRUE(bounds.ContainsPoint(af->GetPhysics()->GetBody(i)->GetWorldOrigin()));
	}
	// once at rest: one more pose, then none until it rests anew
	gameLocal.time += 16;
	af->GetPhysics()->PutToRest();
	EXPECT_TRUE(af->UpdateAnimation());
	EXPECT_FALSE(af->UpdateAnimation());
	EXPECT_FALSE(af->UpdateAnimation());
	af->GetPhysics()->Activate();
	EXPECT_TRUE(af->UpdateAnimation());
	gameLocal.time += 16;
	af->GetPhysics()->PutToRest();
	EXPECT_TRUE(af->UpdateAnimation());
	EXPECT_FALSE(af->UpdateAnimation());
}

// A saved figure, active, bound and moving, comes back with its bodies, constraints and states, rebuilt over
// its owner's model.
TEST_F(AFTest, ASavedFigureRestoresItsStateOverItsOwner) {
	kuAFEntity_Base* ent = Ragdoll();
	kuAF* af = ent->GetAF();
	ent->spawnArgs.Set("bindConstraint hold", "ballAndSocket head head");
	af->AddBindConstraints();
	af->Start();
	af->GetPhysics()->SetComeToRest(false);
	for (int tick = 0; tick < 5; tick++) {
		gameLocal.time += 16;
		af->GetPhysics()->Evaluate(16, gameLocal.time);
	}
	SaveFiles files;
	files.Write([&](kuSaveGame& save) {
		save.AddObject(ent);
		save.WriteObjectList();
		af->Save(&save);
	});
	kuRestoreGame restore = files.Reader();
	restore.CreateObjects();
	kuAFEntity_Base* back = nullptr;
	for (int i = 0; i < restore.NumObjects(); i++) {
		if (restore.ObjectAt(i) != nullptr && restore.ObjectAt(i)->IsType(kuAFEntity_Base::Type)) {
			back = static_cast<kuAFEntity_Base*>(restore.ObjectAt(i));
		}
	}
	ASSERT_NE(back, nullptr);
	back->name = "doll";
	back->spawnArgs = ent->spawnArgs;
	back->GetAnimator()->SetEntity(back);
	ASSERT_NE(back->GetAnimator()->SetModel("anim_ragdoll"), nullptr);
	back->GetAF()->Restore(&restore);
	const kuAF* again = back->GetAF();
	EXPECT_TRUE(again->IsLoaded());
	EXPECT_TRUE(again->IsActive());
	EXPECT_TRUE(again->IsBound());
	EXPECT_STREQ(again->GetName(), "anim_ragdoll");
	EXPECT_EQ(back->GetPhysics(), again->GetPhysics());
	ASSERT_EQ(again->GetPhysics()->GetNumBodies(), 4);
	EXPECT_EQ(again->GetPhysics()->GetNumConstraints(), 5);
	EXPECT_NE(again->GetPhysics()->GetConstraint("hold"), nullptr);
	for (int i = 0; i < 4; i++) {
		const kuAFBody* a = af->GetPhysics()->GetBody(i);
		const kuAFBody* b = again->GetPhysics()->GetBody(i);
		EXPECT_EQ(a->GetName(), b->GetName());
		EXPECT_EQ(a->GetWorldOrigin(), b->GetWorldOrigin());
		EXPECT_EQ(a->GetWorldAxis(), b->GetWorldAxis());
		EXPECT_EQ(a->GetCurrent()->spatialVelocity, b->GetCurrent()->spatialVelocity);
	}
	EXPECT_EQ(again->GetJointLinks().Num(), 4);
	back->SetPhysics(nullptr);
	delete back;
}

// The record read by the independent reader (tools/read_savegame.py --af), to its last byte.
TEST_F(AFTest, TheIndependentReaderReadsTheRecord) {
	kuAFEntity_Base* ent = Ragdoll();
	kuAF* af = ent->GetAF();
	ent->spawnArgs.Set("bindConstraint hold", "fixed pelvis");
	af->AddBindConstraints();
	af->Start();
	std::string out;
	ASSERT_NO_FATAL_FAILURE(ReadAFRecord(ent, af, "af_record", out));
	EXPECT_NE(out.find("objects kuAFEntity_Base\n"), std::string::npos) << out;
	EXPECT_NE(out.find("af 1 anim_ragdoll 1 base"), std::string::npos) << out;
	EXPECT_NE(out.find("loaded 1 active 1\n"), std::string::npos) << out;
	EXPECT_NE(out.find("constraints 2 2 4 10 1\n"), std::string::npos) << out;
	EXPECT_NE(out.find("entity kuAFEntity_Base"), std::string::npos) << out;
	EXPECT_EQ(out.substr(out.size() - 4), "end\n") << out;
}

// Started as a ragdoll over a floor, the figure falls, comes to rest on it without sinking, and its skeleton
// then stands where its bodies are; at rest no pose is built again.
TEST_F(AFTest, ARagdollFallsAndRestsOnTheFloor) {
	RealFloor floor;
	kuAFEntity_Base* ent = Ragdoll();
	ent->GetRenderEntity()->origin = kuVec3(0, 0, 40);
	ent->GetRenderEntity()->axis = kuAngles(0, 0, 30).ToMat3();
	kuAF* af = ent->GetAF();
	af->StartFromCurrentPose(0);
	ASSERT_TRUE(af->IsActive());
	kuPhysics_AF* phys = af->GetPhysics();
	int restedAfter = -1;
	float lowest = 1e9f;
	for (int tick = 0; tick < 5 * 60 && restedAfter < 0; tick++) {
		gameLocal.time += 16;
		phys->Evaluate(16, gameLocal.time);
		af->UpdateAnimation();
		for (int i = 0; i < phys->GetNumBodies(); i++) {
			lowest = std::min(lowest, phys->GetAbsBounds(i)[0].z);
		}
		if (phys->IsAtRest()) {
			restedAfter = tick;
		}
	}
	EXPECT_GE(restedAfter, 0) << "still moving after 5 s";
	EXPECT_GT(lowest, -1.0f) << "sank into the floor";
	EXPECT_LT(phys->GetAbsBounds(-1)[0].z, 3.0f) << "it lies on the floor";
	// the tick it came to rest posed it once more; since then nothing
	EXPECT_FALSE(af->UpdateAnimation());

	// the skeleton, placed where the base body puts the model, holds each body at its joint
	kuAnimator* animator = ent->GetAnimator();
	animator->ForceUpdate();
	kuVec3 toVisual;
	kuMat3 toVisualAxis;
	af->GetPhysicsToVisualTransform(toVisual, toVisualAxis);
	const kuMat3 renderAxis = toVisualAxis * phys->GetAxis(0);
	const kuVec3 renderOrigin = phys->GetOrigin(0) + toVisual * renderAxis;
	for (const afBodyJoint_t& link : af->GetJointLinks()) {
		SCOPED_TRACE(animator->GetJointName(link.jointHandle));
		kuVec3 o;
		kuMat3 a;
		ASSERT_TRUE(animator->GetJointTransform(link.jointHandle, gameLocal.time, o, a));
		const kuMat3 jointAxis = a * renderAxis;
		const kuVec3 jointOrigin = renderOrigin + o * renderAxis;
		const kuAFBody* body = phys->GetBody(link.bodyId);
		ExpectNear(link.jointBodyAxis * jointAxis, body->GetWorldAxis(), 2e-3f);
		if (link.jointMod != AF_JOINTMOD_AXIS) {
			ExpectNear(jointOrigin + link.jointBodyOrigin * jointAxis, body->GetWorldOrigin(), 0.05f);
		}
	}
	af->Stop();
}

// The drag tool grabs a body of a loaded, started ragdoll and binds it; the key it writes makes a constraint
// on that body when the figure adds its bind constraints.
TEST_F(AFTest, TheDragToolGrabsAndBindsALoadedRagdoll) {
	kuAFEntity_Base* ent = Ragdoll();
	kuAF* af = ent->GetAF();
	// the head straight ahead of the player's eyes
	ent->GetRenderEntity()->origin = kuVec3(100, -3, 4);
	af->StartFromCurrentPose(0);
	ASSERT_TRUE(ent->IsActiveAF());
	// the tool picks bodies, not corpses
	af->GetPhysics()->SetContents(CONTENTS_BODY);
	kuProbePlayer* player = Player();
	player->viewAngles = kuAngles(0, 0, 0);
	player->usercmd.buttons = BUTTON_ATTACK;
	player->dragEntity.Update(player);
	ASSERT_EQ(player->dragEntity.GetDragEntity(), ent);
	EXPECT_STREQ(player->dragEntity.GetBodyName(), "head");

	// binding to the world makes the constraints: the world keeps no bind of its own
	testCommon.Clear();
	cmdSystem->ExecuteCommandText("bindRagdoll");
	EXPECT_EQ(ent->GetBindMaster(), nullptr);
	EXPECT_TRUE(af->IsBound());
	const kuKeyValue* written = ent->spawnArgs.MatchPrefix("bindConstraint ");
	ASSERT_NE(written, nullptr);
	EXPECT_EQ(std::string(written->GetValue().c_str()).rfind("ballAndSocket head", 0), 0u)
	    << written->GetValue().c_str();
	const std::string key = written->GetKey().c_str();
	EXPECT_FALSE(Contains(testCommon.warnings, "not found on entity")) << Warnings();
	const kuAFConstraint* bound = af->GetPhysics()->GetConstraint(key.substr(strlen("bindConstraint ")).c_str());
	ASSERT_NE(bound, nullptr);
	EXPECT_EQ(bound->GetType(), CONSTRAINT_BALLANDSOCKETJOINT);
	EXPECT_EQ(bound->GetBody1(), af->GetPhysics()->GetBody("head"));
	EXPECT_EQ(bound->GetBody2(), nullptr);
	// unbinding takes them away, though there was no master to leave
	ent->Unbind();
	EXPECT_FALSE(af->IsBound());
	EXPECT_EQ(af->GetPhysics()->GetConstraint(key.substr(strlen("bindConstraint ")).c_str()), nullptr);
	player->usercmd.buttons = 0;
	player->dragEntity.Update(player);
	af->Stop();
}

// A body found inside the floor is pushed out along the normal by its depth and 8 more, with a developer
// warning; the clip models of others that the bodies touch are listed once each, the owner's never.
TEST_F(AFTest, StuckBodiesArePushedOutAndTouchedClipModelsListedOnce) {
	RealFloor floor;
	kuAFEntity_Base* ent = Ragdoll();
	kuAF* af = ent->GetAF();
	kuPhysics_AF* phys = af->GetPhysics();
	ent->GetRenderEntity()->origin = kuVec3(0, 0, -34);  // the pelvis in the floor, the rest above it
	af->SetupPose(ent, gameLocal.time);
	phys->UpdateClipModels();
	phys->EnableClip();
	const float pelvisBefore = phys->GetBody("pelvis")->GetWorldOrigin().z;
	const float headBefore = phys->GetBody("head")->GetWorldOrigin().z;
	testCommon.Clear();
	cvarSystem->SetCVarInteger("developer", 1);
	EXPECT_TRUE(af->TestSolid());
	cvarSystem->SetCVarInteger("developer", 0);
	EXPECT_TRUE(Contains(testCommon.dwarnings, "doll: body 'pelvis' stuck in 1 (normal = 0.00 0.00 1.00, depth = "))
	    << testCommon.dwarnings.size();
	EXPECT_FALSE(Contains(testCommon.dwarnings, "body 'head'"));
	EXPECT_GT(phys->GetBody("pelvis")->GetWorldOrigin().z, pelvisBefore + 8.0f);
	EXPECT_EQ(phys->GetBody("head")->GetWorldOrigin().z, headBefore);

	// a box over the head and the torso: one entry, for the first body that touches it
	phys->UpdateClipModels();
	kuDict args;
	args.Set("name", "crate");
	kuProbeEntity* crate = static_cast<kuProbeEntity*>(gameLocal.SpawnEntityType(kuProbeEntity::Type, &args));
	const kuVec3 head = phys->GetBody("head")->GetWorldOrigin();
	crate->Place(kuBounds(head - kuVec3(6, 6, 20), head + kuVec3(6, 6, 1)), CONTENTS_SOLID);
	afTouch_s touched[4096];
	const int n = af->EntitiesTouchingAF(touched);
	ASSERT_EQ(n, 1);
	EXPECT_EQ(touched[0].touchedEnt, crate);
	EXPECT_NE(touched[0].touchedByBody, nullptr);
	delete crate;
	af->Stop();
}

// Something bound to a joint that no body contains is grabbed as the figure, without a body, instead of
// asking the figure for body -1.
TEST_F(AFTest, TheDragToolTakesAnAttachmentOnAJointWithoutBodyAsTheFigure) {
	kuAFEntity_Base* ent = Ragdoll("af_test_joints");
	kuAF* af = ent->GetAF();
	af->StartFromCurrentPose(0);
	ASSERT_TRUE(ent->IsActiveAF());
	kuDict args;
	args.Set("name", "helmet");
	kuProbeEntity* helmet = static_cast<kuProbeEntity*>(gameLocal.SpawnEntityType(kuProbeEntity::Type, &args));
	helmet->Place(kuBounds(kuVec3(96, -4, 64), kuVec3(104, 4, 72)), CONTENTS_SOLID);
	helmet->Bind(ent, true);
	helmet->bindJoint = ent->GetAnimator()->GetJointHandle("head");
	kuProbePlayer* player = Player();
	player->viewAngles = kuAngles(0, 0, 0);
	player->usercmd.buttons = BUTTON_ATTACK;
	EXPECT_EQ(Error([&] { player->dragEntity.Update(player); }), "<no error>");
	EXPECT_EQ(player->dragEntity.GetDragEntity(), ent);
	EXPECT_STREQ(player->dragEntity.GetBodyName(), "");
	player->usercmd.buttons = 0;
	player->dragEntity.Update(player);
	helmet->Unbind();
	delete helmet;
	af->Stop();
}

TEST_F(AFTest, ClipModelNumbersNameBodiesOrJoints) {
	kuAFEntity_Base* ent = Ragdoll();
	kuAF* af = ent->GetAF();
	kuAnimator* animator = ent->GetAnimator();
	const int torso = Id(af, "torso");
	const struct {
		int id;
		int want;
	} cases[] = {
	    {5, 5},
	    {0, 0},
	    {-1, 0},  // joint 0, the origin, in the pelvis
	    {-1 - animator->GetJointHandle("spine"), torso},
	    {-1 - animator->NumJoints(), 0},  // beyond the skeleton
	    {-1000000, 0},
	};
	for (const auto& c : cases) {
		EXPECT_EQ(af->BodyForClipModelId(c.id), c.want) << c.id;
		EXPECT_EQ(ent->BodyForClipModelId(c.id), c.want) << c.id;
	}
	kuVec3 origin;
	kuMat3 axis;
	af->GetPhysicsToVisualTransform(origin, axis);
	ExpectNear(origin, -af->GetPhysics()->GetBody(0)->GetWorldOrigin());
}

TEST_F(AFTest, BodyPosesRoundTripThroughSpawnArgumentsAndOnlyWholeOnesApply) {
	kuAFEntity_Base* ent = Ragdoll();
	kuAF* af = ent->GetAF();
	kuPhysics_AF* phys = af->GetPhysics();
	phys->GetBody("pelvis")->SetWorldOrigin(kuVec3(1.5f, 0, -2));
	phys->GetBody("pelvis")->SetWorldAxis(kuAngles(10, 20, 30).ToMat3());
	kuDict saved;
	af->SaveState(saved);
	EXPECT_EQ(saved.GetNumKeyVals(), 4);
	const kuStr value = saved.GetString("body pelvis");
	EXPECT_EQ(std::string(value.c_str()).rfind("1.5 0 -2 ", 0), 0u) << value.c_str();
	float x, y, z, pitch, yaw, roll;
	ASSERT_EQ(sscanf(value.c_str(), "%f %f %f %f %f %f", &x, &y, &z, &pitch, &yaw, &roll), 6);
	EXPECT_NEAR(pitch, 10.0f, 1e-3f);
	EXPECT_NEAR(yaw, 20.0f, 1e-3f);
	EXPECT_NEAR(roll, 30.0f, 1e-3f);

	// moved away and read back
	const kuVec3 headOrigin = phys->GetBody("head")->GetWorldOrigin();
	for (int i = 0; i < phys->GetNumBodies(); i++) {
		phys->GetBody(i)->SetWorldOrigin(kuVec3(500, 500, 500));
		phys->GetBody(i)->SetWorldAxis(mat3_identity);
	}
	af->LoadState(saved);
	ExpectNear(phys->GetBody("pelvis")->GetWorldOrigin(), kuVec3(1.5f, 0, -2));
	ExpectNear(phys->GetBody("pelvis")->GetWorldAxis(), kuAngles(10, 20, 30).ToMat3());
	ExpectNear(phys->GetBody("head")->GetWorldOrigin(), headOrigin);

	// an unknown body warns; values with numbers missing or not finite leave the body where it is
	struct {
		const char* key;
		const char* value;
		const char* warning;
	} faults[] = {
	    {"body nosuch", "1 2 3 0 0 0", "Unknown body part nosuch in articulated figure anim_ragdoll"},
	    {"body head", "7 8 9", "Incomplete pose '7 8 9' for body part head"},
	    {"body head", "", "Incomplete pose '' for body part head"},
	    {"body head", "1 2 nan 0 0 0", "Incomplete pose '1 2 nan 0 0 0'"},
	    {"body head", "1 2 3 0 inf 0", "Incomplete pose"},
	};
	for (const auto& f : faults) {
		SCOPED_TRACE(f.value);
		kuDict args;
		args.Set(f.key, f.value);
		testCommon.Clear();
		af->LoadState(args);
		EXPECT_TRUE(Contains(testCommon.warnings, f.warning)) << Warnings();
		ExpectNear(phys->GetBody("head")->GetWorldOrigin(), headOrigin);
	}
	// the entity writes the figure's poses and its binding keys
	ent->spawnArgs.Set("bindConstraint grip", "fixed pelvis");
	kuDict entState;
	ent->SaveState(entState);
	EXPECT_STREQ(entState.GetString("body hand"), saved.GetString("body hand"));
	EXPECT_STREQ(entState.GetString("bindConstraint grip"), "fixed pelvis");
}

TEST_F(AFTest, BindConstraintsComeAndGoByTheirKeys) {
	kuAFEntity_Base* ent = Ragdoll();
	kuAF* af = ent->GetAF();
	kuPhysics_AF* phys = af->GetPhysics();
	ent->spawnArgs.Set("bindConstraint hold", "ballAndSocket head head");
	ent->spawnArgs.Set("bindConstraint fix", "fixed pelvis");
	ent->spawnArgs.Set("bindConstraint swing", "universal hand Hand_L");
	ent->spawnArgs.Set("bindConstraint lost", "ballAndSocket torso nosuch");
	ent->spawnArgs.Set("bindConstraint nobody", "fixed nosuch");
	ent->spawnArgs.Set("bindConstraint odd", "slider pelvis");
	testCommon.Clear();
	af->AddBindConstraints();
	EXPECT_TRUE(af->IsBound());
	for (const char* w : {"kuAF::AddBindConstraints: body 'nosuch' not found on entity 'doll'",
	                      "kuAF::AddBindConstraints: unknown constraint type 'slider' on entity 'doll'",
	                      "kuAF::AddBindConstraints: joint 'nosuch' not found"}) {
		EXPECT_TRUE(Contains(testCommon.warnings, w)) << w << "\n" << Warnings();
	}
	EXPECT_EQ(phys->GetNumConstraints(), 4 + 4);
	const struct {
		const char* name;
		constraintType_t type;
	} made[] = {{"hold", CONSTRAINT_BALLANDSOCKETJOINT},
	            {"fix", CONSTRAINT_FIXED},
	            {"swing", CONSTRAINT_UNIVERSALJOINT},
	            {"lost", CONSTRAINT_BALLANDSOCKETJOINT}};
	for (const auto& m : made) {
		const kuAFConstraint* c = phys->GetConstraint(m.name);
		ASSERT_NE(c, nullptr) << m.name;
		EXPECT_EQ(c->GetType(), m.type);
		EXPECT_EQ(c->GetBody2(), nullptr) << "bound to the world";
	}
	// anchored at the joint where the model stands
	kuVec3 o;
	kuMat3 a;
	ent->GetAnimator()->GetJointTransform(ent->GetAnimator()->GetJointHandle("head"), gameLocal.time, o, a);
	ExpectNear(static_cast<kuAFConstraint_BallAndSocketJoint*>(phys->GetConstraint("hold"))->GetAnchor(), o, 0.01f);

	// moving a world constraint, and what cannot be moved
	testCommon.Clear();
	af->SetConstraintPosition("hold", o + kuVec3(0, 0, 10));
	ExpectNear(static_cast<kuAFConstraint_BallAndSocketJoint*>(phys->GetConstraint("hold"))->GetAnchor(),
	           o + kuVec3(0, 0, 10), 0.01f);
	af->SetConstraintPosition("nosuch", o);
	af->SetConstraintPosition("waist", o);
	af->SetConstraintPosition("fix", o);
	for (const char* w :
	     {"can't find a constraint with the name 'nosuch'", "constraint 'waist' does not bind to another entity",
	      "cannot set the constraint position for 'fix'"}) {
		EXPECT_TRUE(Contains(testCommon.warnings, w)) << w << "\n" << Warnings();
	}

	af->RemoveBindConstraints();
	EXPECT_FALSE(af->IsBound());
	EXPECT_EQ(phys->GetNumConstraints(), 4);
	EXPECT_EQ(phys->GetConstraint("hold"), nullptr);
}

// The limit of a hinge about a tilted axis lies across the axis, so the limit angles hold as declared.
TEST_F(AFTest, AHingeLimitLiesAcrossATiltedAxis) {
	kuAFEntity_Base* ent = Ragdoll();
	const kuAFConstraint_Hinge* wrist =
	    static_cast<const kuAFConstraint_Hinge*>(ent->GetAF()->GetPhysics()->GetConstraint("wrist"));
	ASSERT_NE(wrist, nullptr);
	ASSERT_NE(wrist->GetConeLimit(), nullptr);
	kuVec3 axis = wrist->GetAxis2();
	axis.Normalize();
	const kuVec3 limitAxis = wrist->GetConeLimit()->GetAxis();
	EXPECT_NEAR(limitAxis * axis, 0.0f, 1e-4f) << limitAxis.ToString(4) << " across " << axis.ToString(4);
}

TEST_F(AFTest, TestSolidIsOffWithItsSwitch) {
	kuAFEntity_Base* ent = Ragdoll();
	af_testSolid.SetBool(false);
	EXPECT_FALSE(ent->GetAF()->TestSolid());
	af_testSolid.SetBool(true);
	afTouch_s touched[4096];
	EXPECT_EQ(ent->GetAF()->EntitiesTouchingAF(touched), 0);
	kuAF unloaded;
	EXPECT_FALSE(unloaded.TestSolid());
	EXPECT_EQ(unloaded.EntitiesTouchingAF(touched), 0);
	EXPECT_EQ(unloaded.GetBounds()[0].x, kuMath::INFINITY);
}

// ---- chains

class ChainTest : public ModelDefTest {
protected:
	kuChain* Chain(std::initializer_list<std::pair<const char*, const char*>> keys) {
		kuDict args;
		args.Set("name", "chain");
		args.Set("origin", "0 0 1000");
		for (const auto& [key, value] : keys) {
			args.Set(key, value);
		}
		return static_cast<kuChain*>(gameLocal.SpawnEntityType(kuChain::Type, &args));
	}
};

TEST_F(ChainTest, LinksHangFromTheOriginAtTheirLengths) {
	struct Case {
		const char* what;
		const char* links;  // null: the default
		const char* length;
		std::vector<float> centres;  // below the origin
	} cases[] = {
	    {"defaults: 3 links of 32", nullptr, nullptr, {16, 48, 80}},
	    {"100 long in 4 links", "4", "100", {12.5f, 37.5f, 62.5f, 87.5f}},
	    {"no links, no bodies", "0", nullptr, {}},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		std::initializer_list<std::pair<const char*, const char*>> none = {};
		kuChain* chain = c.links == nullptr    ? Chain(none)
		                 : c.length == nullptr ? Chain({{"links", c.links}})
		                                       : Chain({{"links", c.links}, {"length", c.length}});
		kuPhysics_AF* phys = chain->GetFigurePhysics();
		EXPECT_EQ(chain->GetPhysics(), phys);
		ASSERT_EQ(phys->GetNumBodies(), static_cast<int>(c.centres.size()));
		ASSERT_EQ(phys->GetNumConstraints(), static_cast<int>(c.centres.size()));
		for (size_t i = 0; i < c.centres.size(); i++) {
			const int id = static_cast<int>(i);
			EXPECT_EQ(phys->GetBody(id)->GetName(), kuStr(va("link%d", id)));
			ExpectNear(phys->GetOrigin(id), kuVec3(0, 0, 1000 - c.centres[i]));
			const kuAFConstraint* joint = phys->GetConstraint(id);
			EXPECT_EQ(joint->GetType(), CONSTRAINT_UNIVERSALJOINT);
			EXPECT_EQ(joint->GetName(), kuStr(va("link%d", id)));
			// the first link hangs from the world, each later one from the link above
			EXPECT_EQ(joint->GetBody1(), phys->GetBody(i == 0 ? 0 : id - 1));
			EXPECT_EQ(joint->GetBody2(), i == 0 ? nullptr : phys->GetBody(id));
			ExpectNear(static_cast<const kuAFConstraint_UniversalJoint*>(joint)->GetAnchor(),
			           kuVec3(0, 0, 1000 - c.centres[i] + c.centres[0]));
		}
		// no model: nothing drawn, nothing registered
		for (int i = 0; i < chain->GetBodyModels().Num(); i++) {
			EXPECT_EQ(chain->GetBodyModels()[i], nullptr);
		}
		chain->BecomeActive(TF_VISUALS);
		chain->Present();
		for (int i = 0; i < chain->GetBodyModelDefHandles().Num(); i++) {
			EXPECT_EQ(chain->GetBodyModelDefHandles()[i], -1);
		}
		delete chain;
	}
}

TEST_F(ChainTest, ADroppedChainIsJoinedOnlyLinkToLink) {
	kuChain* chain = Chain({{"drop", "1"}, {"links", "4"}});
	kuPhysics_AF* phys = chain->GetFigurePhysics();
	ASSERT_EQ(phys->GetNumBodies(), 4);
	ASSERT_EQ(phys->GetNumConstraints(), 3);
	for (int i = 0; i < 3; i++) {
		const kuAFConstraint* joint = phys->GetConstraint(i);
		EXPECT_EQ(joint->GetName(), kuStr(va("joint%d", i + 1)));
		EXPECT_EQ(joint->GetType(), CONSTRAINT_BALLANDSOCKETJOINT);
		EXPECT_EQ(joint->GetBody1(), phys->GetBody(i));
		EXPECT_EQ(joint->GetBody2(), phys->GetBody(i + 1));
		const kuAFConstraint_BallAndSocketJoint* bsj = static_cast<const kuAFConstraint_BallAndSocketJoint*>(joint);
		ASSERT_NE(bsj->GetConeLimit(), nullptr);
	}
	delete chain;
}

TEST_F(ChainTest, AChainWithAModelDrawsEachLinkAtItsBody) {
	kuChain* chain = Chain({{"model", "models/anim/body.md5mesh"}});
	ASSERT_EQ(chain->GetBodyModels().Num(), 3);
	for (int i = 0; i < 3; i++) {
		EXPECT_NE(chain->GetBodyModels()[i], nullptr);
	}
	chain->BecomeActive(TF_VISUALS);
	chain->Present();
	if (gameLocal.gameRenderWorld != nullptr) {
		for (int i = 0; i < 3; i++) {
			EXPECT_NE(chain->GetBodyModelDefHandles()[i], -1);
		}
		EXPECT_EQ(chain->GetRenderEntity()->bodyNumber, 2) << "the template holds the last link drawn";
	}
	delete chain;
}

// Pushed, a hanging chain swings and stays joined; a restored one, whose figure the save does not hold, is
// built again from its keys.
TEST_F(ChainTest, APushedChainSwingsAndARestoredOneIsBuiltAgain) {
	kuChain* chain = Chain({{"links", "4"}});
	kuPhysics_AF* phys = chain->GetFigurePhysics();
	phys->SetComeToRest(false);
	phys->ApplyImpulse(3, phys->GetOrigin(3), kuVec3(100.0f * phys->GetBody(3)->GetMass(), 0, 0));
	float widest = 0.0f;
	for (int tick = 0; tick < 60; tick++) {
		gameLocal.time += 16;
		phys->Evaluate(16, gameLocal.time);
		widest = std::max(widest, fabsf(phys->GetOrigin(3).x));
	}
	EXPECT_GT(widest, 1.0f) << "it swings, damped by the joints' friction";
	const kuVec3 top = phys->GetOrigin(0) + phys->GetAxis(0)[2] * 16.0f;
	ExpectNear(top, kuVec3(0, 0, 1000), 1.0f);

	kuDict args = chain->spawnArgs;
	kuChain* restored = static_cast<kuChain*>(kuChain::CreateInstance());
	restored->spawnArgs = args;
	restored->Restore(nullptr);
	EXPECT_EQ(restored->GetFigurePhysics()->GetNumBodies(), 4);
	EXPECT_EQ(restored->GetFigurePhysics()->GetNumConstraints(), 4);
	ExpectNear(restored->GetFigurePhysics()->GetOrigin(0), kuVec3(0, 0, 1000 - 16));
	delete restored;
	delete chain;
}

}  // namespace
