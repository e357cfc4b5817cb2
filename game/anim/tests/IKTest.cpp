// Inverse kinematics over a small biped in a clip world of boxes: the two geometric helpers against a Python
// model, spawn keys and their bounds, feet on a step, the waist, smoothing, platforms, the pivot foot, the hand
// stopped at a wall, the traces per evaluation, the debug lines, and the save records; and the animation
// services of the editing interface over the generated body.

#include <algorithm>
#include <cmath>
#include <memory>
#include <tuple>

#include "game/anim/IK.h"
#include "game/anim/tests/AnimTestSupport.h"
#include "game/anim/tests/ModelDefFixture.h"
#include "game/movers/Mover.h"
#include "game/physics/tests/SaveReaderTool.h"
#include "game/tests/support/RoomWorld.h"
#include "kulib/geometry/TraceModel.h"
#include "kulib/math/Angles.h"

namespace {

const testing::Environment* const environment = testing::AddGlobalTestEnvironment(new AnimEnvironment);

// A biped standing at the model origin: waist at 40, knees bent forward, feet on the ground; a left arm held out
// along x from the shoulder, with a joint below the elbow that gives the elbow's bending direction.
const char* const bipedMesh = R"(MD5Version 10
commandline ""
numJoints 14
numMeshes 1
joints {
	"origin"	-1 ( 0 0 0 ) ( 0 0 0 )
	"waist"	0 ( 0 0 40 ) ( 0 0 0 )
	"hip_L"	1 ( 0 6 36 ) ( 0 0 0 )
	"knee_L"	2 ( 2 6 20 ) ( 0 0 0 )
	"ankle_L"	3 ( 0 6 4 ) ( 0 0 0 )
	"foot_L"	4 ( 4 6 0 ) ( 0 0 0 )
	"hip_R"	1 ( 0 -6 36 ) ( 0 0 0 )
	"knee_R"	6 ( 2 -6 20 ) ( 0 0 0 )
	"ankle_R"	7 ( 0 -6 4 ) ( 0 0 0 )
	"foot_R"	8 ( 4 -6 0 ) ( 0 0 0 )
	"shoulder_L"	1 ( 0 10 60 ) ( 0 0 0 )
	"elbow_L"	10 ( 10 10 60 ) ( 0 0 0 )
	"hand_L"	11 ( 20 10 60 ) ( 0 0 0 )
	"elbowdir_L"	11 ( 10 10 50 ) ( 0 0 0 )
}
mesh {
	shader "textures/anim/body"
	numverts 3
	vert 0 ( 0 0 ) 0 1
	vert 1 ( 1 0 ) 1 1
	vert 2 ( 0 1 ) 2 1
	numtris 1
	tri 0 0 1 2
	numweights 3
	weight 0 0 1 ( 0 0 0 )
	weight 1 1 1 ( 4 0 0 )
	weight 2 2 1 ( 0 4 0 )
}
)";

std::vector<TestJoint> BipedJoints() {
	// local translations of the mesh's joints; only the right foot turns, which moves no other joint
	return {{"origin", -1, 0, kuVec3(0, 0, 0), kuVec3(0, 0, 0)},
	        {"waist", 0, 0, kuVec3(0, 0, 40), kuVec3(0, 0, 0)},
	        {"hip_L", 1, 0, kuVec3(0, 6, -4), kuVec3(0, 0, 0)},
	        {"knee_L", 2, 0, kuVec3(2, 0, -16), kuVec3(0, 0, 0)},
	        {"ankle_L", 3, 0, kuVec3(-2, 0, -16), kuVec3(0, 0, 0)},
	        {"foot_L", 4, 0, kuVec3(4, 0, -4), kuVec3(0, 0, 0)},
	        {"hip_R", 1, 0, kuVec3(0, -6, -4), kuVec3(0, 0, 0)},
	        {"knee_R", 6, 0, kuVec3(2, 0, -16), kuVec3(0, 0, 0)},
	        {"ankle_R", 7, 0, kuVec3(-2, 0, -16), kuVec3(0, 0, 0)},
	        {"foot_R", 8, ANIM_QX, kuVec3(4, 0, -4), kuVec3(0, 0, 0)},
	        {"shoulder_L", 1, 0, kuVec3(0, 10, 20), kuVec3(0, 0, 0)},
	        {"elbow_L", 10, 0, kuVec3(10, 0, 0), kuVec3(0, 0, 0)},
	        {"hand_L", 11, 0, kuVec3(10, 0, 0), kuVec3(0, 0, 0)},
	        {"elbowdir_L", 11, 0, kuVec3(0, 0, -10), kuVec3(0, 0, 0)}};
}

const char* const walkKeys[][2] = {{"ik_numLegs", "2"},
                                   {"ik_waist", "waist"},
                                   {"ik_foot1", "foot_L"},
                                   {"ik_ankle1", "ankle_L"},
                                   {"ik_knee1", "knee_L"},
                                   {"ik_hip1", "hip_L"},
                                   {"ik_foot2", "foot_R"},
                                   {"ik_ankle2", "ankle_R"},
                                   {"ik_knee2", "knee_R"},
                                   {"ik_hip2", "hip_R"},
                                   {"ik_smoothing", "0.5"},
                                   {"ik_waistSmoothing", "0.5"},
                                   {"ik_footSize", "4"},
                                   {"ik_numArms", "1"},
                                   {"ik_hand1", "hand_L"},
                                   {"ik_elbow1", "elbow_L"},
                                   {"ik_shoulder1", "shoulder_L"},
                                   {"ik_elbowDir1", "elbowdir_L"}};

// Physics that stands on the ground and touches the entities of a contact list.
class kuGroundPhysics : public kuPhysics_Static {
public:
	bool ground = true;
	std::vector<contactInfo_t> contacts;
	bool HasGroundContacts() const override { return ground; }
	int GetNumContacts() const override { return static_cast<int>(contacts.size()); }
	const contactInfo_t& GetContact(int num) const override { return contacts[num]; }
};

kuVec3 Origin(const kuJointMat& j) {
	return kuVec3(j.mat[3], j.mat[7], j.mat[11]);
}

// A world that records its debug lines and windings.
class kuLineWorld : public kuRoomWorld {
public:
	std::vector<std::string> lines;
	int windings = 0;
	void DebugLine(const kuVec4& color, const kuVec3& start, const kuVec3& end, const int, const bool) override {
		const char* name = color == colorCyan     ? "cyan"
		                   : color == colorRed    ? "red"
		                   : color == colorYellow ? "yellow"
		                   : color == colorGreen  ? "green"
		                                          : "other";
		lines.push_back(name);
	}
	void DebugWinding(const kuVec4& color, const kuWinding& w, const kuVec3&, const kuMat3&, const int,
	                  const bool) override {
		windings += (color == colorRed && w.GetNumPoints() == 4) ? 1 : 0;
	}
};

}  // namespace

// An animated creature as the IK sees one: an animator, a render entity and physics on the ground.
class kuIKProbe : public kuEntity {
public:
	CLASS_PROTOTYPE(kuIKProbe);
	kuAnimator animator;
	renderEntity_s render;
	kuGroundPhysics ground;

	kuIKProbe() {
		memset(&render, 0, sizeof(render));
		render.axis = mat3_identity;
		SetPhysics(&ground);
		animator.SetEntity(this);
	}
	~kuIKProbe() override { SetPhysics(nullptr); }
	void Spawn() {}
	kuAnimator* GetAnimator() override { return &animator; }
	renderEntity_s* GetRenderEntity() override { return &render; }
	void Place(const kuVec3& origin, float yaw) {
		ground.SetOrigin(origin);
		render.origin = origin;
		render.axis = kuAngles(0, yaw, 0).ToMat3();
	}
	// The animator's world-space joint at the time.
	kuVec3 Joint(const char* name, int time) {
		kuVec3 offset;
		kuMat3 axis;
		EXPECT_TRUE(animator.GetJointTransform(animator.GetJointHandle(name), time, offset, axis)) << name;
		return render.origin + offset * render.axis;
	}
};

CLASS_DECLARATION(kuEntity, kuIKProbe)
END_CLASS

namespace {

class IKTest : public ModelDefTest {
protected:
	void SetUp() override {
		ModelDefTest::SetUp();
		gameEdit = &gameEditLocal;
		kuClipModel::ClearTraceModelCache();
		kuProbe::WriteFile("models/ik/biped.md5mesh", bipedMesh);
		kuProbe::WriteFile("models/ik/pose.md5anim", AnimText(BipedJoints(), 3, 24));
		kuDecl* decl = declManager->CreateNewDecl(DECL_MODELDEF, "ik_biped", "def/ik_test.def");
		decl->SetText(
		    "model ik_biped {\n\tmesh models/ik/biped.md5mesh\n\tanim ik_pose models/ik/pose.md5anim\n"
		    "\tanim idle models/ik/pose.md5anim\n}\n");
		decl->Invalidate();
		gameLocal.clip.Init();
		gameLocal.time = 0;
		gameLocal.newFrame = true;
		ik_enable.SetBool(true);
		ik_debug.SetBool(false);
		ik_numTraces = 0;
	}
	void TearDown() override {
		boxes.clear();
		gameLocal.clip.Shutdown();
		kuClipModel::ClearTraceModelCache();
		gameLocal.gameRenderWorld = nullptr;
		gameEdit = nullptr;
		ModelDefTest::TearDown();
	}
	// A solid box of the world, owned by an entity of its own.
	void Box(const kuVec3& mins, const kuVec3& maxs) {
		auto model = std::make_unique<kuClipModel>(kuTraceModel(kuBounds(mins, maxs)));
		model->SetContents(1);
		model->Link(gameLocal.clip, &boxOwner, static_cast<int>(boxes.size()), kuVec3(0, 0, 0), mat3_identity);
		boxes.push_back(std::move(model));
	}
	std::unique_ptr<kuIKProbe> Creature(const char* const (*keys)[2], int numKeys) {
		auto ent = std::make_unique<kuIKProbe>();
		ent->name = "ik_creature";
		for (int i = 0; i < numKeys; i++) {
			ent->spawnArgs.Set(keys[i][0], keys[i][1]);
		}
		EXPECT_NE(ent->animator.SetModel("ik_biped"), nullptr);
		ent->animator.CycleAnim(ANIMCHANNEL_ALL, ent->animator.GetAnim("idle"), 0, 0);
		return ent;
	}
	std::unique_ptr<kuIKProbe> Walker() { return Creature(walkKeys, sizeof(walkKeys) / sizeof(walkKeys[0])); }
	// One frame as an owner runs it: the last modifications cleared, an evaluation at the next time, and the
	// frame rebuilt from the new modifications.
	void Step(kuIK& ik, kuIKProbe& ent) {
		ik.ClearJointMods();
		gameLocal.time += 16;
		ik.Evaluate();
		ent.animator.ForceUpdate();
		ent.animator.CreateFrame(gameLocal.time, true);
	}
	kuEntity boxOwner;
	std::vector<std::unique_ptr<kuClipModel>> boxes;
};

std::vector<double> Numbers(const std::string& line) {
	std::vector<double> out;
	std::istringstream in(line);
	std::string word;
	in >> word;
	for (double v; in >> v;) {
		out.push_back(v);
	}
	return out;
}

// ---- the geometric helpers -----------------------------------------------------------------------------------

TEST_F(IKTest, TheHelpersAgreeWithTheModelOverReachableOutOfReachAndDegenerateChains) {
	struct Case {
		kuVec3 s, e, d;
		float a, b;
	} cases[] = {
	    {kuVec3(0, 0, 0), kuVec3(0, 0, 10), kuVec3(1, 0, 0), 6, 6},  // the bend towards x
	    {kuVec3(0, 0, 0), kuVec3(0, 0, 13), kuVec3(1, 0, 0), 6, 6},  // too far: the middle
	    {kuVec3(0, 0, 0), kuVec3(0, 0, 1), kuVec3(1, 0, 0), 10, 2},  // too near: the middle
	    {kuVec3(1, 2, 3), kuVec3(4, -2, 8), kuVec3(0, 1, 1), 5, 4},  // slanted
	    {kuVec3(0, 0, 0), kuVec3(0, 0, 12), kuVec3(0, 1, 0), 6, 6},  // exactly stretched
	    {kuVec3(0, 0, 0), kuVec3(0, 0, 10), kuVec3(0, 0, 1), 6, 6},  // bend along the bone
	    {kuVec3(0, 0, 0), kuVec3(0, 0, 10), kuVec3(0, 0, 0), 6, 6},  // no bend direction
	    {kuVec3(2, 2, 2), kuVec3(2, 2, 2), kuVec3(1, 0, 0), 6, 6},   // coincident ends, equal bones
	    {kuVec3(2, 2, 2), kuVec3(2, 2, 2), kuVec3(1, 0, 0), 0, 0},   // coincident ends, no bones
	    {kuVec3(0, 0, 0), kuVec3(3, 0, 0), kuVec3(0, 0, 1), 0, 0},   // no bones
	    {kuVec3(0, 0, 0), kuVec3(3, 0, 0), kuVec3(0, 0, 1), 0, 3},   // first bone of zero length
	    {kuVec3(-5, 7, 1), kuVec3(5, -7, -1), kuVec3(-3, 2, 9), 20, 0.5f},
	};
	std::string input;
	char line[640];
	for (const Case& c : cases) {
		snprintf(line, sizeof(line), "two %g %g %g %g %g %g %g %g %g %g %g\naxis %g %g %g %g %g %g %g %g %g\n", c.s.x,
		         c.s.y, c.s.z, c.e.x, c.e.y, c.e.z, c.d.x, c.d.y, c.d.z, c.a, c.b, c.s.x, c.s.y, c.s.z, c.e.x, c.e.y,
		         c.e.z, c.d.x, c.d.y, c.d.z);
		input += line;
	}
	const std::string path = testing::TempDir() + "ik_cases_" + std::to_string(getpid());
	FILE* f = fopen(path.c_str(), "w");
	ASSERT_NE(f, nullptr);
	fputs(input.c_str(), f);
	fclose(f);
	std::istringstream model(Shell("/usr/bin/python3 tools/ik_model.py < '" + path + "'"));
	remove(path.c_str());

	for (const Case& c : cases) {
		std::string two, axis;
		ASSERT_TRUE(std::getline(model, two) && std::getline(model, axis));
		kuVec3 k;
		const bool ok = kuIK::SolveTwoBones(c.s, c.e, c.d, c.a, c.b, k);
		const std::vector<double> want = Numbers(two);
		ASSERT_EQ(want.size(), 4u) << two;
		EXPECT_EQ(ok, want[0] != 0) << two;
		kuMat3 m;
		const float length = kuIK::GetBoneAxis(c.s, c.e, c.d, m);
		const std::vector<double> rows = Numbers(axis);
		ASSERT_EQ(rows.size(), 10u) << axis;
		EXPECT_NEAR(length, rows[0], 1e-4) << axis;
		for (int i = 0; i < 3; i++) {
			EXPECT_TRUE(std::isfinite(k[i]));
			EXPECT_NEAR(k[i], want[1 + i], 1e-4) << two;
			for (int j = 0; j < 3; j++) {
				EXPECT_TRUE(std::isfinite(m[i][j]));
				EXPECT_NEAR(m[i][j], rows[1 + i * 3 + j], 1e-4) << axis;
			}
		}
	}

	kuVec3 k;
	EXPECT_TRUE(kuIK::SolveTwoBones(kuVec3(0, 0, 0), kuVec3(0, 0, 10), kuVec3(1, 0, 0), 6, 6, k));
	EXPECT_NEAR(k.x, sqrtf(11.0f), 1e-4);
	EXPECT_NEAR(k.z, 5.0f, 1e-5);
	kuMat3 m;
	EXPECT_FLOAT_EQ(kuIK::GetBoneAxis(kuVec3(0, 0, 0), kuVec3(0, 0, 2), kuVec3(1, 0, 0), m), 2.0f);
	EXPECT_EQ(m[0], kuVec3(0, 0, 1));
	EXPECT_EQ(m[1], kuVec3(1, 0, 0));
	EXPECT_EQ(m[2], kuVec3(0, -1, 0));
}

// ---- spawn keys ----------------------------------------------------------------------------------------------

TEST_F(IKTest, LegAndArmCountsAreBoundedAndMissingJointsAreGameErrors) {
	struct Case {
		const char* legs;
		int want;
		bool initialised;
	} cases[] = {{nullptr, 0, false}, {"0", 0, false}, {"-3", 0, false}, {"2", 2, true}, {"12", 8, false}};
	for (const Case& c : cases) {
		auto ent = Walker();
		ent->spawnArgs.Delete("ik_numLegs");
		if (c.legs != nullptr) {
			ent->spawnArgs.Set("ik_numLegs", c.legs);
		}
		kuIK_Walk walk;
		const std::string error = ErrorOf([&] { EXPECT_TRUE(walk.Init(ent.get(), "ik_pose", vec3_origin)); });
		EXPECT_EQ(walk.NumLegs(), c.want) << c.legs;
		EXPECT_EQ(walk.IsInitialized(), c.initialised) << c.legs;
		if (c.want == 8) {
			// legs 3 to 8 name no joints
			EXPECT_EQ(error, "kuIK_Walk::Init: invalid foot joint ''");
		} else {
			EXPECT_EQ(error, "") << c.legs;
		}
	}
	for (const char* arms : {"-1", "0", "5"}) {
		auto ent = Walker();
		ent->spawnArgs.Set("ik_numArms", arms);
		kuIK_Reach reach;
		const std::string error = ErrorOf([&] { reach.Init(ent.get(), "ik_pose", vec3_origin); });
		EXPECT_EQ(reach.NumArms(), arms[0] == '5' ? 2 : 0) << arms;
		EXPECT_EQ(error, arms[0] == '5' ? "kuIK_Reach::Init: invalid hand joint ''" : "") << arms;
	}

	const struct {
		const char* key;
		const char* message;
	} joints[] = {{"ik_knee2", "kuIK_Walk::Init: invalid knee joint 'nothing'\n"},
	              {"ik_waist", "kuIK_Walk::Init: invalid waist joint 'nothing'\n"},
	              {"ik_elbow1", "kuIK_Reach::Init: invalid elbow joint 'nothing'\n"}};
	for (const auto& j : joints) {
		auto ent = Walker();
		ent->spawnArgs.Set(j.key, "nothing");
		kuIK_Walk walk;
		kuIK_Reach reach;
		std::string error = ErrorOf([&] { walk.Init(ent.get(), "ik_pose", vec3_origin); });
		if (error.empty()) {
			error = ErrorOf([&] { reach.Init(ent.get(), "ik_pose", vec3_origin); });
		}
		EXPECT_EQ(error, j.message);
	}

	// warnings: no model, no modified animation
	testCommon.Clear();
	kuIKProbe bare;
	bare.name = "bare";
	bare.spawnArgs.Set("ik_numLegs", "1");
	kuIK_Walk walk;
	EXPECT_FALSE(walk.Init(&bare, "ik_pose", vec3_origin));
	auto ent = Walker();
	EXPECT_FALSE(walk.Init(ent.get(), "no_such_anim", vec3_origin));
	ASSERT_EQ(testCommon.warnings.size(), 2u) << testCommon.warnings[0];
	EXPECT_EQ(testCommon.warnings[0], "kuIK::Init: IK for entity 'bare' at (0 0 0) has no model set.");
	EXPECT_EQ(testCommon.warnings[1], "kuIK::Init: IK for entity 'ik_creature' at (0 0 0) has no modified animation.");

	ik_enable.SetBool(false);
	kuIK_Walk off;
	EXPECT_TRUE(off.Init(ent.get(), "ik_pose", vec3_origin));
	EXPECT_FALSE(off.IsInitialized());
}

TEST_F(IKTest, LegSwitchesIgnoreLegsThatDoNotExist) {
	auto ent = Walker();
	kuIK_Walk walk;
	ASSERT_TRUE(walk.Init(ent.get(), "ik_pose", vec3_origin));
	EXPECT_EQ(walk.EnabledLegs(), 3);
	walk.DisableLeg(0);
	walk.EnableLeg(5);
	walk.EnableLeg(-1);
	walk.DisableLeg(40);
	EXPECT_EQ(walk.EnabledLegs(), 2);
	walk.EnableAll();
	EXPECT_EQ(walk.EnabledLegs(), 3);
	walk.DisableAll();
	EXPECT_EQ(walk.EnabledLegs(), 0);
}

// ---- walking -------------------------------------------------------------------------------------------------

TEST_F(IKTest, FeetStandOnAStepAndTheWaistSinks) {
	Box(kuVec3(-64, -64, -16), kuVec3(64, 0, 0));  // the floor under the right foot
	Box(kuVec3(-64, 0, -16), kuVec3(64, 64, 8));   // a step of 8 under the left
	auto ent = Walker();
	ent->spawnArgs.Set("ik_minWaistFloorDist", "4");  // met: the waist trace stops nothing
	ent->Place(kuVec3(0, 0, 8), 0);                   // the creature stands on the step
	kuIK_Walk walk;
	ASSERT_TRUE(walk.Init(ent.get(), "ik_pose", vec3_origin));
	ASSERT_TRUE(walk.IsInitialized());

	const kuVec3 waistBefore = ent->Joint("waist", 0);
	Step(walk, *ent);  // the first evaluation only records the heights
	EXPECT_FALSE(walk.Applied());
	EXPECT_EQ(ik_numTraces, 3);  // a floor trace per leg and one under the sinking waist
	for (int i = 0; i < 40; i++) {
		Step(walk, *ent);
	}
	EXPECT_TRUE(walk.Applied());
	EXPECT_EQ(ik_numTraces, 3 * 41);
	// the ankles keep their height over the floor under each foot: 4 above the step, 4 above the floor
	EXPECT_NEAR(ent->Joint("ankle_L", gameLocal.time).z, 12.0f, 0.05f);
	EXPECT_NEAR(ent->Joint("ankle_R", gameLocal.time).z, 4.0f, 0.05f);
	EXPECT_NEAR(ent->Joint("waist", gameLocal.time).z, waistBefore.z - 8.0f, 0.05f);
	// the bones keep their lengths
	EXPECT_NEAR((ent->Joint("knee_R", gameLocal.time) - ent->Joint("hip_R", gameLocal.time)).Length(),
	            sqrtf(16 * 16 + 4), 0.01f);
	EXPECT_NEAR((ent->Joint("ankle_R", gameLocal.time) - ent->Joint("knee_R", gameLocal.time)).Length(),
	            sqrtf(16 * 16 + 4), 0.01f);

	// cleared, the pose is the animation's again
	walk.ClearJointMods();
	EXPECT_FALSE(walk.Applied());
	ent->animator.ForceUpdate();
	EXPECT_NEAR(ent->Joint("ankle_R", gameLocal.time + 16).z, 12.0f, 1e-4);
	EXPECT_NEAR(ent->Joint("waist", gameLocal.time + 16).z, waistBefore.z, 1e-4);
}

TEST_F(IKTest, WithoutGroundOnAPlatformAndWithDisabledLegs) {
	Box(kuVec3(-64, -64, -16), kuVec3(64, 64, -4));  // a floor 4 below the feet
	auto ent = Walker();
	kuIK_Walk walk;
	ASSERT_TRUE(walk.Init(ent.get(), "ik_pose", vec3_origin));

	// in the air every shift is 0: the feet keep their animated height
	ent->ground.ground = false;
	for (int i = 0; i < 10; i++) {
		Step(walk, *ent);
	}
	EXPECT_NEAR(ent->Joint("ankle_L", gameLocal.time).z, 4.0f, 1e-3);
	EXPECT_NEAR(walk.WaistOffset().z, 0.0f, 1e-4);

	// on the ground the ankles ease down by the smoothing: half the remaining step each evaluation
	ent->ground.ground = true;
	Step(walk, *ent);
	EXPECT_NEAR(ent->Joint("ankle_L", gameLocal.time).z, 2.0f, 1e-3);

	// on a platform the ankles jump at once; the waist still eases: from -2 half way on to -4
	kuPlat plat;
	plat.entityNumber = 17;
	gameLocal.entities[17] = &plat;
	contactInfo_t contact;
	memset(&contact, 0, sizeof(contact));
	contact.entityNum = 17;
	ent->ground.contacts.push_back(contact);
	Step(walk, *ent);
	EXPECT_NEAR(walk.OldAnkleHeight(0), 0.0f, 1e-3);
	EXPECT_NEAR(walk.OldAnkleHeight(1), 0.0f, 1e-3);
	EXPECT_NEAR(walk.WaistOffset().z, -3.0f, 1e-3);
	gameLocal.entities[17] = nullptr;
	ent->ground.contacts.clear();

	// a disabled leg counts as no shift, so a floor above the feet does not raise the waist
	boxes.clear();
	Box(kuVec3(-64, -64, -16), kuVec3(64, 64, 4));
	walk.DisableLeg(1);
	ik_numTraces = 0;
	for (int i = 0; i < 30; i++) {
		Step(walk, *ent);
	}
	EXPECT_EQ(ik_numTraces, 30);  // one floor trace per enabled leg
	EXPECT_NEAR(walk.WaistOffset().z, 0.0f, 1e-3);
	EXPECT_NEAR(ent->Joint("ankle_L", gameLocal.time).z, 8.0f, 1e-3);
	EXPECT_NEAR(ent->Joint("ankle_R", gameLocal.time).z, 4.0f, 1e-3);

	// with ik_enable off the owner does not evaluate, and the cleared pose is the animation's
	ik_enable.SetBool(false);
	EXPECT_FALSE(walk.IsInitialized());
	walk.ClearJointMods();
	ent->animator.ForceUpdate();
	EXPECT_NEAR(ent->Joint("ankle_L", gameLocal.time + 16).z, 4.0f, 1e-4);
}

TEST_F(IKTest, ThePivotFootFollowsTheLowestFootAndTheYaw) {
	Box(kuVec3(-64, -64, -16), kuVec3(64, 64, 0));
	auto ent = Walker();
	ent->spawnArgs.Set("ik_usePivot", "1");
	kuIK_Walk walk;
	ASSERT_TRUE(walk.Init(ent.get(), "ik_pose", vec3_origin));
	Step(walk, *ent);
	// both feet at the same height: the first becomes the pivot
	EXPECT_EQ(walk.PivotFoot(), 0);
	const kuVec3 pivot = walk.PivotPos();
	EXPECT_NEAR(pivot.x, 4.0f, 1e-4);
	EXPECT_NEAR(pivot.y, 6.0f, 1e-4);
	ent->Place(kuVec3(0, 0, 0), 30.0f);  // exactly 30 degrees keeps it
	Step(walk, *ent);
	EXPECT_EQ(walk.PivotPos(), pivot);
	ent->Place(kuVec3(0, 0, 0), 30.5f);  // beyond moves it
	Step(walk, *ent);
	EXPECT_NE(walk.PivotPos(), pivot);
	EXPECT_EQ(walk.PivotFoot(), 0);
	// across the turn from 359 to 1 the difference is 2 degrees
	ent->Place(kuVec3(0, 0, 0), -1.0f);
	Step(walk, *ent);
	const kuVec3 turned = walk.PivotPos();
	ent->Place(kuVec3(0, 0, 0), 1.0f);
	Step(walk, *ent);
	EXPECT_EQ(walk.PivotPos(), turned);
}

TEST_F(IKTest, DebugDrawsTheLegLinesAndTheFeet) {
	Box(kuVec3(-64, -64, -16), kuVec3(64, 64, 0));
	kuLineWorld world;
	gameLocal.gameRenderWorld = &world;
	ik_debug.SetBool(true);
	auto ent = Walker();
	kuIK_Walk walk;
	ASSERT_TRUE(walk.Init(ent.get(), "ik_pose", vec3_origin));
	Step(walk, *ent);
	EXPECT_TRUE(world.lines.empty());
	Step(walk, *ent);
	EXPECT_EQ(world.windings, 4);
	EXPECT_EQ(world.lines,
	          (std::vector<std::string>{"cyan", "red", "yellow", "green", "cyan", "red", "yellow", "green"}));
	gameLocal.gameRenderWorld = nullptr;
}

// ---- reaching ------------------------------------------------------------------------------------------------

TEST_F(IKTest, AWallStopsTheHandAndBendsTheElbow) {
	auto ent = Walker();
	kuIK_Reach reach;
	ASSERT_TRUE(reach.Init(ent.get(), "ik_pose", vec3_origin));
	ASSERT_TRUE(reach.IsInitialized());
	Step(reach, *ent);
	// nothing in the way: the arm stays straight
	EXPECT_NEAR(ent->Joint("hand_L", gameLocal.time).x, 20.0f, 1e-3);
	EXPECT_NEAR(ent->Joint("elbow_L", gameLocal.time).z, 60.0f, 1e-3);

	Box(kuVec3(15, -64, 0), kuVec3(30, 64, 100));
	Step(reach, *ent);
	const kuVec3 hand = ent->Joint("hand_L", gameLocal.time);
	const kuVec3 elbow = ent->Joint("elbow_L", gameLocal.time);
	EXPECT_NEAR(hand.x, 15.0f, 0.05f);
	EXPECT_NEAR(hand.z, 60.0f, 1e-3);
	// lengths 10 and 10 over 15: the elbow drops towards its direction joint
	EXPECT_NEAR(elbow.x, 7.5f, 0.05f);
	EXPECT_NEAR(elbow.z, 60.0f - sqrtf(100.0f - 7.5f * 7.5f), 0.05f);
	EXPECT_TRUE(reach.Applied());
	reach.ClearJointMods();
	EXPECT_FALSE(reach.Applied());

	// with no arms an evaluation writes nothing but still sets the applied flag
	auto armless = Walker();
	armless->spawnArgs.Set("ik_numArms", "0");
	kuIK_Reach none;
	ASSERT_TRUE(none.Init(armless.get(), "ik_pose", vec3_origin));
	none.kuIK::Init(armless.get(), "ik_pose", vec3_origin);
	none.Evaluate();
	EXPECT_TRUE(none.Applied());
}

// ---- save records --------------------------------------------------------------------------------------------

TEST_F(IKTest, ARestoredCreatureContinuesIdenticallyAndBadCountsAreRefused) {
	Box(kuVec3(-64, -64, -16), kuVec3(64, 0, 0));
	Box(kuVec3(-64, 0, -16), kuVec3(64, 64, 8));
	auto ent = Walker();
	ent->spawnArgs.Set("ik_usePivot", "1");
	kuIK_Walk walk;
	kuIK_Reach reach;
	ASSERT_TRUE(walk.Init(ent.get(), "ik_pose", vec3_origin));
	ASSERT_TRUE(reach.Init(ent.get(), "ik_pose", vec3_origin));
	for (int i = 0; i < 3; i++) {
		Step(walk, *ent);
	}
	SaveFiles files;
	files.Write([&](kuSaveGame& save) {
		save.AddObject(ent.get());
		save.WriteObjectList();
		kuClipModel::SaveTraceModels(&save);
		save.WriteObject(ent.get());
		ent->animator.Save(&save);
		walk.Save(&save);
		reach.Save(&save);
	});
	const auto restoreAll = [&](kuRestoreGame& restore, kuIK_Walk& w, kuIK_Reach& r) -> kuIKProbe* {
		restore.CreateObjects();
		kuClipModel::RestoreTraceModels(&restore);
		kuClass* obj = nullptr;
		restore.ReadObject(obj);
		kuIKProbe* back = static_cast<kuIKProbe*>(obj);
		back->animator.Restore(&restore);
		back->animator.SetEntity(back);
		w.Restore(&restore);
		r.Restore(&restore);
		return back;
	};
	kuRestoreGame restore = files.Reader();
	kuIK_Walk walk2;
	kuIK_Reach reach2;
	kuIKProbe* back = restoreAll(restore, walk2, reach2);
	ASSERT_NE(back, nullptr);
	EXPECT_EQ(walk2.NumLegs(), 2);
	EXPECT_EQ(reach2.NumArms(), 1);
	EXPECT_NE(walk2.FootModel(), nullptr);
	const int time = gameLocal.time;
	for (int i = 0; i < 5; i++) {
		Step(walk, *ent);
	}
	gameLocal.time = time;
	for (int i = 0; i < 5; i++) {
		Step(walk2, *back);
	}
	for (const char* joint : {"waist", "knee_L", "ankle_L", "knee_R", "ankle_R"}) {
		const kuVec3 a = ent->Joint(joint, gameLocal.time), b = back->Joint(joint, gameLocal.time);
		EXPECT_EQ(a, b) << joint;
	}
	EXPECT_EQ(walk2.PivotPos(), walk.PivotPos());

	// negative or too large counts are the reader's error; the counts sit at fixed distances from the records' ends
	SaveFiles again;
	int walkEnd = 0, reachEnd = 0;
	again.Write([&](kuSaveGame& save) {
		save.AddObject(back);
		save.WriteObjectList();
		kuClipModel::SaveTraceModels(&save);
		save.WriteObject(back);
		back->animator.Save(&save);
		walk2.Save(&save);
		walkEnd = again.state.Length();
		reach2.Save(&save);
		reachEnd = again.state.Length();
	});
	const uint8_t* data = static_cast<const uint8_t*>(static_cast<const void*>(again.state.GetDataPtr()));
	const std::vector<uint8_t> bytes(data, data + again.state.Length());
	const int legsAt = walkEnd - 1107, armsAt = reachEnd - 248;
	EXPECT_EQ(bytes[legsAt + 3], 2);
	EXPECT_EQ(bytes[armsAt + 3], 1);
	for (const auto& [at, count, word] :
	     {std::make_tuple(legsAt, 0xffffffffu, "legs"), std::make_tuple(legsAt, 9u, "legs"),
	      std::make_tuple(armsAt, 0xfffffffeu, "arms"), std::make_tuple(armsAt, 3u, "arms")}) {
		std::vector<uint8_t> bad = bytes;
		bad[at] = static_cast<uint8_t>(count >> 24);
		bad[at + 1] = static_cast<uint8_t>(count >> 16);
		bad[at + 2] = static_cast<uint8_t>(count >> 8);
		bad[at + 3] = static_cast<uint8_t>(count);
		again.SetState(bad);
		kuRestoreGame badRestore = again.Reader();
		kuIK_Walk w;
		kuIK_Reach r;
		kuIKProbe* refused = nullptr;
		const std::string error = ErrorOf([&] { refused = restoreAll(badRestore, w, r); });
		EXPECT_NE(error.find(word), std::string::npos) << count << " " << error;
		(void)refused;  // the reader deleted what it made before raising
	}
	delete back;

	// every allocation of the restore failing in turn leaks nothing and restores all or raises
	EXPECT_GT(kuTestSweepAllocationFailures([&] {
		          files.Reopen();
		          kuRestoreGame sweep = files.Reader();
		          kuIK_Walk w;
		          kuIK_Reach r;
		          std::unique_ptr<kuIKProbe> made;
		          try {
			          made.reset(restoreAll(sweep, w, r));
		          } catch (...) {
			          // what the game's own clean-up would free after a failed load
			          sweep.DeleteObjects();
			          throw;
		          }
		          return made != nullptr && w.NumLegs() == 2 && r.NumArms() == 1 && w.FootModel() != nullptr;
	          }),
	          1);
}

// The modified animation is saved by its full name, so a variant comes back as itself and not as a random one.
TEST_F(IKTest, ARestoredVariantIsTheSameVariant) {
	kuIKProbe ent;
	ent.name = "variant";
	ASSERT_NE(ent.animator.SetModel("anim_body"), nullptr);
	for (const char* name : {"walk1", "walk2"}) {
		kuIK ik;
		ASSERT_TRUE(ik.Init(&ent, name, vec3_origin));
		SaveFiles files;
		files.Write([&](kuSaveGame& save) {
			save.AddObject(&ent);
			save.WriteObjectList();
			ik.Save(&save);
		});
		for (int i = 0; i < 8; i++) {
			files.Reopen();
			kuRestoreGame restore = files.Reader();
			restore.CreateObjects();
			kuIKProbe* made = static_cast<kuIKProbe*>(restore.ObjectAt(1));
			ASSERT_NE(made->animator.SetModel("anim_body"), nullptr);
			kuIK back;
			back.Restore(&restore);
			EXPECT_EQ(back.ModifiedAnim(), ik.ModifiedAnim()) << name;
			delete made;
		}
	}
}

// Both records read back by the independent save-game reader, field by field.
TEST_F(IKTest, TheIndependentReaderReadsBothRecords) {
	Box(kuVec3(-64, -64, -16), kuVec3(64, 0, 0));
	Box(kuVec3(-64, 0, -16), kuVec3(64, 64, 8));
	auto ent = Walker();
	kuIK_Walk walk;
	kuIK_Reach reach;
	ASSERT_TRUE(walk.Init(ent.get(), "ik_pose", vec3_origin));
	ASSERT_TRUE(reach.Init(ent.get(), "ik_pose", kuVec3(0, 0, 1)));
	for (int i = 0; i < 3; i++) {
		Step(walk, *ent);
	}
	walk.DisableLeg(1);
	SaveFiles files;
	// no objects, so that the file ends with the records and the trace models: the owner is written as none
	files.Write([&](kuSaveGame& save) {
		save.WriteObjectList();
		walk.Save(&save);
		reach.Save(&save);
	});
	const std::string out = kuPythonTool::ReadSave(files, "--ik", "ik_save");

	const float leg = sqrtf(16 * 16 + 2 * 2);
	char text[512];
	std::string want = "objects -\nwalk 1 1 0 ik_pose 0 0 0\nreach 1 0 0 ik_pose 0 0 1\n";
	snprintf(text, sizeof(text), "foot %d -2 -2 0 2 2 0\nlegs 2 1 waist 1\n", walk.FootModel()->GetContents());
	want += text;
	for (int i = 0; i < 2; i++) {
		snprintf(text, sizeof(text), "leg %d %d %d %d %d -1 %.4f %.4f 1.0000 0.0000 0.0000 1.0000 0.0000 0.0000\n", i,
		         5 + 4 * i, 4 + 4 * i, 3 + 4 * i, 2 + 4 * i, leg, leg);
		want += text;
	}
	want += "tuning 0.5 0.5 0 0 0 0 32 32 0 0\npivot -1 0.0000 0.0000 0.0000 0.0000\n";
	snprintf(text, sizeof(text), "history 1 %.4f %.4f %.4f 0.0000 0.0000 %.4f\n", 40.0f + walk.WaistOffset().z,
	         walk.OldAnkleHeight(0), walk.OldAnkleHeight(1), walk.WaistOffset().z);
	want += text;
	want += "arms 1 1\narm 0 12 11 10 13 10.0000 10.0000\nend\n";
	EXPECT_EQ(out, want);
}

// The generated fuzz seeds follow the records: the good ones restore, the bad counts are refused.
TEST_F(IKTest, TheFuzzSeedsFollowTheRecords) {
	const std::string out = testing::TempDir() + "ik_seeds_" + std::to_string(getpid());
	ASSERT_EQ(system(("rm -rf '" + out + "' && /usr/bin/python3 tools/make_ik_seeds.py '" + out + "'").c_str()), 0);
	EXPECT_EQ(system(("diff -r '" + out + "' fuzz/corpus/IK").c_str()), 0)
	    << "rerun tools/make_ik_seeds.py fuzz/corpus/IK";
	EXPECT_EQ(system(("rm -rf '" + out + "'").c_str()), 0);
	for (const auto& [name, good] :
	     {std::make_pair("walk", true), std::make_pair("walk_negative", false), std::make_pair("walk_nine", false),
	      std::make_pair("walk_pivot", false), std::make_pair("reach", true), std::make_pair("reach_three", false)}) {
		const std::vector<uint8_t> seed = kuReadHostFile(std::string("fuzz/corpus/IK/") + name);
		ASSERT_GT(seed.size(), 9u) << name;
		SaveFiles files;
		files.SetStrings({});
		files.SetState(std::vector<uint8_t>(seed.begin() + 5, seed.end()));
		kuRestoreGame restore = files.Reader();
		kuIK_Walk walk;
		kuIK_Reach reach;
		const std::string error = ErrorOf([&] {
			restore.CreateObjects();
			if (seed[0] == 'W') {
				walk.Restore(&restore);
			} else {
				reach.Restore(&restore);
			}
		});
		EXPECT_EQ(error.empty(), good) << name << " " << error;
		if (good) {
			EXPECT_EQ(seed[0] == 'W' ? walk.NumLegs() : reach.NumArms(), seed[0] == 'W' ? 2 : 1) << name;
		}
	}
}

// ---- the editing services -----------------------------------------------------------------------------------

TEST_F(IKTest, TheEditingServicesFindModelsAnimationsAndFallBack) {
	kuDecl* def = declManager->CreateNewDecl(DECL_ENTITYDEF, "ik_walker", "def/ik_test.def");
	def->SetText("entityDef ik_walker {\n\t\"model\" \"ik_biped\"\n}\n");
	def->Invalidate();
	def = declManager->CreateNewDecl(DECL_ENTITYDEF, "ik_plain", "def/ik_test.def");
	def->SetText(
	    "entityDef ik_plain {\n\t\"model\" \"models/ik/biped.md5mesh\"\n\t\"anim walk\" \"models/ik/pose.md5anim\"\n}"
	    "\n");
	def->Invalidate();
	def = declManager->CreateNewDecl(DECL_ENTITYDEF, "ik_missing", "def/ik_test.def");
	def->SetText("entityDef ik_missing {\n\t\"model\" \"models/ik/none.lwo\"\n}\n");
	def->Invalidate();

	kuRenderModel* biped = gameEdit->ANIM_GetModelFromEntityDef("ik_walker");
	ASSERT_NE(biped, nullptr);
	EXPECT_EQ(biped->NumJoints(), 14);
	EXPECT_EQ(gameEdit->ANIM_GetModelFromEntityDef("ik_plain"), biped);
	EXPECT_EQ(gameEdit->ANIM_GetModelFromEntityDef("ik_missing"), nullptr);
	EXPECT_EQ(gameEdit->ANIM_GetModelFromEntityDef("no_such_class"), nullptr);
	EXPECT_EQ(gameEdit->ANIM_GetModelFromName("ik_biped"), biped);
	EXPECT_TRUE(gameEdit->ANIM_GetModelFromName("models/ik/none.lwo")->IsDefaultModel());
	EXPECT_EQ(gameEdit->ANIM_GetModelOffsetFromEntityDef("ik_walker"), vec3_origin);
	EXPECT_EQ(gameEdit->ANIM_GetModelOffsetFromEntityDef("no_such_class"), vec3_origin);

	const kuDict* walker = gameLocal.FindEntityDefDict("ik_walker", false);
	const kuDict* plain = gameLocal.FindEntityDefDict("ik_plain", false);
	ASSERT_NE(walker, nullptr);
	ASSERT_NE(plain, nullptr);
	EXPECT_EQ(gameEdit->ANIM_GetNumAnimsFromEntityDef(walker), 3);
	EXPECT_EQ(gameEdit->ANIM_GetNumAnimsFromEntityDef(plain), 0);
	EXPECT_STREQ(gameEdit->ANIM_GetAnimNameFromEntityDef(walker, 2), "idle");
	EXPECT_STREQ(gameEdit->ANIM_GetAnimNameFromEntityDef(walker, 3), "");
	EXPECT_STREQ(gameEdit->ANIM_GetAnimNameFromEntityDef(plain, 1), "");

	kuMD5Anim* pose = gameEdit->ANIM_GetAnimFromEntityDef("ik_walker", "idle");
	ASSERT_NE(pose, nullptr);
	EXPECT_EQ(pose, gameEdit->ANIM_GetAnim("models/ik/pose.md5anim"));
	EXPECT_EQ(gameEdit->ANIM_GetAnimFromEntityDef("ik_walker", "run"), nullptr);
	EXPECT_EQ(gameEdit->ANIM_GetAnimFromEntityDef("ik_plain", "walk"), nullptr);
	EXPECT_EQ(gameEdit->ANIM_GetLength(pose), pose->Length());
	EXPECT_GT(pose->Length(), 0);
	EXPECT_EQ(gameEdit->ANIM_GetNumFrames(pose), 3);
	EXPECT_EQ(gameEdit->ANIM_GetLength(nullptr), 0);
	EXPECT_EQ(gameEdit->ANIM_GetNumFrames(nullptr), 0);

	// posed meshes: through the definition, through the "anim walk" key, through a file name, or none
	for (const auto& [cls, anim] : {std::make_pair("ik_walker", "idle"), std::make_pair("ik_plain", "walk"),
	                                std::make_pair("ik_plain", "models/ik/pose.md5anim")}) {
		kuRenderModel* mesh = gameEdit->ANIM_CreateMeshForAnim(biped, cls, anim, 24, false);
		EXPECT_NE(mesh, nullptr) << cls << " " << anim;
		delete mesh;
	}
	EXPECT_EQ(gameEdit->ANIM_CreateMeshForAnim(biped, "ik_walker", "run", 0, false), nullptr);
	EXPECT_EQ(gameEdit->ANIM_CreateMeshForAnim(biped, "ik_plain", "run", 0, false), nullptr);
	EXPECT_EQ(gameEdit->ANIM_CreateMeshForAnim(biped, "no_such_class", "idle", 0, false), nullptr);
	EXPECT_EQ(gameEdit->ANIM_CreateMeshForAnim(nullptr, "ik_walker", "idle", 0, false), nullptr);
}

// A posed mesh is the model instantiated with the frame's joints at frame x 1000 / 24 ms.
TEST_F(IKTest, APosedMeshIsTheModelAtItsFramesTime) {
	kuDecl* def = declManager->CreateNewDecl(DECL_ENTITYDEF, "ik_body", "def/ik_test.def");
	def->SetText("entityDef ik_body {\n\t\"model\" \"anim_body\"\n}\n");
	def->Invalidate();
	kuRenderModel* body = gameEdit->ANIM_GetModelFromEntityDef("ik_body");
	ASSERT_NE(body, nullptr);
	const kuMD5Anim* md5 = gameEdit->ANIM_GetAnimFromEntityDef("ik_body", "walk1");
	ASSERT_NE(md5, nullptr);
	const auto direct = [&](int time) {
		renderEntity_s ent;
		memset(&ent, 0, sizeof(ent));
		ent.hModel = body;
		ent.jointCount = body->NumJoints();
		std::vector<kuJointMat> joints((ent.jointCount + 1) & ~1);
		ent.jointMats = joints.data();
		gameEdit->ANIM_CreateAnimFrame(body, md5, ent.jointCount, ent.jointMats, time,
		                               gameEdit->ANIM_GetModelOffsetFromEntityDef("ik_body"), false);
		joints.back() = joints[ent.jointCount - 1];
		std::unique_ptr<kuRenderModel> model(body->InstantiateDynamicModel(&ent, nullptr, nullptr));
		return model != nullptr ? model->Bounds() : kuBounds();
	};
	for (int frame : {0, 3, 6}) {
		std::unique_ptr<kuRenderModel> mesh(gameEdit->ANIM_CreateMeshForAnim(body, "ik_body", "walk1", frame, false));
		ASSERT_NE(mesh, nullptr);
		const kuBounds want = direct(frame * 1000 / 24);
		EXPECT_EQ(mesh->Bounds()[0], want[0]) << frame;
		EXPECT_EQ(mesh->Bounds()[1], want[1]) << frame;
	}
	EXPECT_NE(direct(0)[1], direct(250)[1]);
}

// A frame posed outside an animator equals the animator's at full weight, and holds the last frame past the end.
TEST_F(IKTest, APosedFrameEqualsTheAnimatorsAndHoldsItsLastFrame) {
	kuAnimator animator;
	ASSERT_NE(animator.SetModel("anim_body"), nullptr);
	const int walk = animator.GetAnim("walk1");
	ASSERT_NE(walk, 0);
	const kuMD5Anim* md5 = animator.GetAnim(walk)->MD5Anim(0);
	const kuRenderModel* model = animator.ModelHandle();
	for (bool remove : {false, true}) {
		for (int time : {0, 100, 250}) {
			kuAnimator a;
			a.SetModel("anim_body");
			a.RemoveOriginOffset(remove);
			a.PlayAnim(ANIMCHANNEL_ALL, walk, 0, 0);
			a.CreateFrame(time, true);
			int num = 0;
			kuJointMat* joints = nullptr;
			a.GetJoints(&num, &joints);
			std::vector<kuJointMat> posed(num);
			gameEdit->ANIM_CreateAnimFrame(model, md5, num, posed.data(), time, a.ModelDef()->GetVisualOffset(),
			                               remove);
			for (int j = 0; j < num; j++) {
				for (int k = 0; k < 12; k++) {
					EXPECT_NEAR(posed[j].mat[k], joints[j].mat[k], 1e-4) << remove << " " << time << " " << j;
				}
			}
		}
	}
	std::vector<kuJointMat> last(5), beyond(5);
	gameEdit->ANIM_CreateAnimFrame(model, md5, 5, last.data(), md5->Length(), vec3_origin, false);
	gameEdit->ANIM_CreateAnimFrame(model, md5, 5, beyond.data(), md5->Length() + 5000, vec3_origin, false);
	EXPECT_EQ(memcmp(last.data(), beyond.data(), 5 * sizeof(kuJointMat)), 0);
	gameEdit->ANIM_CreateAnimFrame(model, md5, 5, beyond.data(), 300, kuVec3(0, 0, 10), true);
	EXPECT_EQ(Origin(beyond[0]), kuVec3(0, 0, 10));

	// errors and the warning of another skeleton
	EXPECT_EQ(ErrorOf([&] { gameEdit->ANIM_CreateAnimFrame(model, md5, 4, last.data(), 0, vec3_origin, false); }),
	          "ANIM_CreateAnimFrame: different # of joints in renderEntity_t than in model (models/anim/body.md5mesh)");
	EXPECT_EQ(ErrorOf([&] { gameEdit->ANIM_CreateAnimFrame(model, md5, 5, nullptr, 0, vec3_origin, false); }),
	          "ANIM_CreateAnimFrame: NULL joint frame pointer on model (models/anim/body.md5mesh)");
	const kuMD5Anim* other = gameEdit->ANIM_GetAnim("models/ik/pose.md5anim");
	ASSERT_NE(other, nullptr);
	testCommon.Clear();
	gameEdit->ANIM_CreateAnimFrame(model, other, 5, last.data(), 0, kuVec3(1, 2, 3), false);
	ASSERT_EQ(testCommon.warnings.size(), 1u);
	EXPECT_EQ(testCommon.warnings[0],
	          "Model 'models/anim/body.md5mesh' has different # of joints than anim 'models/ik/pose.md5anim'");
	for (const kuJointMat& j : last) {
		EXPECT_EQ(Origin(j), kuVec3(1, 2, 3));
		EXPECT_EQ(j.mat[0], 1.0f);
		EXPECT_EQ(j.mat[5], 1.0f);
	}
}

}  // namespace
