// The editing interface's figure services over the generated ragdoll: a
// figure spawned in front of the player and selected, entities reloaded by
// file name and after an undo, and meshes posed by "body " keys.

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "framework/decls/DeclAF.h"
#include "game/GameEdit.h"
#include "game/anim/AFEntity.h"
#include "game/anim/JointMat.h"
#include "game/anim/tests/ModelDefFixture.h"
#include "kulib/Heap.h"
#include "kulib/math/Angles.h"
#include "renderer/world/TriSurf.h"

namespace {

// Exercises the editing calls behind gameEdit (AF_SpawnEntity, AF_UpdateEntities, AF_UndoChanges
// and AF_CreateMesh) against real declarations on disk. The environment writes those declarations
// before its base class starts up, and the fixture then points gameEdit at gameEditLocal and gives
// the player a known position and view. Spawn, reload and undo tests find their figure through the
// player's drag selection and read its spawn arguments or physics state. Mesh tests reduce each
// render model to a list of vertex positions and compare it with the list PoseVerts builds
// straight from the pose animation.
class FigureEditEnvironment : public AnimEnvironment {
public:
	void SetUp() override {
		// Asking for the one-letter file "x" and cutting off that letter leaves the base directory
		// with its trailing separator.
		std::string base = fileSystem->RelativePathToOSPath("x", "fs_basepath").c_str();
		base.resize(base.size() - 1);
		// The assertion leaves SetUp if the script fails, so neither the extra files nor the base
		// set-up follow a failed generation.
		ASSERT_EQ(system(("/usr/bin/python3 tools/make_af_data.py '" + base + "'").c_str()), 0);
		// a figure that names no model: its own name is the model's
		kuProbe::WriteFile("af/af_edit_same.af",
		                   "articulatedFigure af_edit_same {\n"
		                   "\tbody \"pelvis\" { joint \"origin\" mod orientation model box( ( -6, -6, -4 ), ( 6, 6, 4 "
		                   ") ) origin joint( \"hips\" ) density 0.2 containedjoints \"*origin\" }\n"
		                   "}\n");
		// One model shares its name with the figure above and has an "af_pose". The two entity
		// definitions each break one link: the first names a model without that animation, the
		// second a model that is not defined.
		kuProbe::WriteFile(
		    "def/af_edit.def",
		    "model af_edit_same {\n\tmesh models/anim/body.md5mesh\n"
		    "\tanim af_pose models/anim/idle.md5anim\n}\n"
		    "entityDef af_edit_no_pose { \"model\" \"anim_body\" \"articulatedFigure\" \"anim_ragdoll\" }\n"
		    "entityDef af_edit_no_model { \"model\" \"af_edit_nosuch\" \"articulatedFigure\" "
		    "\"anim_ragdoll\" }\n");
		// Comes last so that the files above already exist for whatever the base set-up loads.
		AnimEnvironment::SetUp();
	}
};

// Initialising this variable registers the environment before main runs. GoogleTest takes
// ownership of the object, so it must not be deleted here.
const testing::Environment* const environment = testing::AddGlobalTestEnvironment(new FigureEditEnvironment);

class MultiplayerCommon : public kuTestCommon {
public:
	bool IsMultiplayer() override { return true; }
	bool IsServer() override { return true; }
};

class AFEditTest : public ModelDefTest {
protected:
	void SetUp() override {
		ModelDefTest::SetUp();
		gameEdit = &gameEditLocal;
		// With yaw 90 the view runs along +y, so expected spawn positions differ from this origin
		// in y and not in x.
		Player()->GetPhysics()->SetOrigin(kuVec3(10, 20, 30));
		Player()->viewAngles = kuAngles(0, 90, 0);
	}
	void TearDown() override {
		// Cleared before the base tear-down, the reverse of the order in SetUp.
		gameEdit = nullptr;
		ModelDefTest::TearDown();
	}
	// Null means either that nothing is selected or that the selection is of another type; the
	// type check is what makes the downcast valid.
	kuAFEntity_Generic* Selected() {
		kuEntity* ent = Player()->dragEntity.GetSelected();
		return ent != nullptr && ent->IsType(kuAFEntity_Generic::Type) ? static_cast<kuAFEntity_Generic*>(ent)
		                                                               : nullptr;
	}
	// Constness is cast away because the undo test edits the shared declaration in place, as an
	// editor would.
	static kuDeclAF* Figure(const char* name) {
		return const_cast<kuDeclAF*>(static_cast<const kuDeclAF*>(declManager->FindType(DECL_AF, name)));
	}
	// Positions are copied surface by surface, so the list outlives the mesh and equal indices can
	// be compared between meshes of the same model.
	static std::vector<kuVec3> Verts(const kuRenderModel* mesh) {
		std::vector<kuVec3> out;
		for (int s = 0; s < mesh->NumSurfaces(); s++) {
			const srfTriangles_t* tri = mesh->Surface(s)->geometry;
			for (int i = 0; i < tri->numVerts; i++) {
				out.push_back(tri->verts[i].xyz);
			}
		}
		return out;
	}
	// The mesh at the figure's pose animation at 1 ms, as the declaration resolves against.
	static std::vector<kuVec3> PoseVerts(const char* modelDefName) {
		const kuDeclModelDef* def =
		    static_cast<const kuDeclModelDef*>(declManager->FindType(DECL_MODELDEF, modelDefName, false));
		kuRenderModel* model = def->ModelHandle();
		renderEntity_s ent;
		memset(&ent, 0, sizeof(ent));
		ent.bounds.Clear();
		ent.jointCount = model->NumJoints();
		// Holds one matrix more than there are joints; the spare is filled below with a copy of
		// the last joint, so it is never left uninitialised.
		ent.jointMats = static_cast<kuJointMat*>(Mem_Alloc16((ent.jointCount + 1) * sizeof(kuJointMat), TAG_AF));
		gameEdit->ANIM_CreateAnimFrame(model, def->GetAnim(def->GetAnim("af_pose"))->MD5Anim(0), ent.jointCount,
		                               ent.jointMats, 1, def->GetVisualOffset(), false);
		ent.jointMats[ent.jointCount] = ent.jointMats[ent.jointCount - 1];
		ent.hModel = model;
		kuRenderModel* mesh = model->InstantiateDynamicModel(&ent, nullptr, nullptr);
		Mem_Free16(ent.jointMats);
		std::vector<kuVec3> verts = Verts(mesh);
		delete mesh;
		return verts;
	}
	// The made flag separates a null mesh from one that was built, since verts is empty in the
	// first case.
	struct posed_t {
		std::vector<kuVec3> verts;
		kuVec3 origin;
		kuMat3 axis;
		bool poseSet = false;
		bool made = false;
	};
	static posed_t Posed(std::initializer_list<std::pair<const char*, const char*>> keys,
	                     const char* classname = "ragdoll_anim_body") {
		kuDict args;
		args.Set("classname", classname);
		for (const auto& [k, v] : keys) {
			args.Set(k, v);
		}
		posed_t out;
		out.origin.Set(9, 9, 9);
		kuRenderModel* mesh = gameEdit->AF_CreateMesh(args, out.origin, out.axis, out.poseSet);
		if (mesh != nullptr) {
			out.made = true;
			out.verts = Verts(mesh);
			delete mesh;
		}
		return out;
	}
	// How many vertices stand where they stood.
	static int Unmoved(const std::vector<kuVec3>& a, const std::vector<kuVec3>& b) {
		// A size mismatch is reported but does not stop the function, so the loop is bounded by
		// both lists.
		EXPECT_EQ(a.size(), b.size());
		int n = 0;
		for (size_t i = 0; i < a.size() && i < b.size(); i++) {
			n += a[i].Compare(b[i], 0.01f) ? 1 : 0;
		}
		return n;
	}
	// Every vertex at its height: a turn about the vertical only.
	static bool TurnedAboutZ(const std::vector<kuVec3>& a, const std::vector<kuVec3>& b) {
		// Only z is compared, so x and y may differ freely; lists of different length fail at the
		// end.
		for (size_t i = 0; i < a.size() && i < b.size(); i++) {
			if (std::fabs(a[i].z - b[i].z) > 0.01f) {
				return false;
			}
		}
		return a.size() == b.size();
	}
	static bool Same(const std::vector<kuVec3>& a, const std::vector<kuVec3>& b, float epsilon = 0.01f) {
		if (a.size() != b.size()) {
			return false;
		}
		for (size_t i = 0; i < a.size(); i++) {
			if (!a[i].Compare(b[i], epsilon)) {
				return false;
			}
		}
		return true;
	}
};

TEST_F(AFEditTest, AFigureSpawnsEightyUnitsAlongTheViewFacingThePlayerAndSelected) {
	ASSERT_TRUE(gameEdit->AF_SpawnEntity("anim_ragdoll"));
	kuAFEntity_Generic* figure = Selected();
	ASSERT_NE(figure, nullptr);
	// From (10, 20, 30), 80 units along +y and one unit up give (10, 100, 31). The angle is the
	// view yaw of 90 plus 180, which turns the figure towards the player.
	EXPECT_STREQ(figure->spawnArgs.GetString("origin"), "10 100 31");
	EXPECT_STREQ(figure->spawnArgs.GetString("angle"), "270.000000");
	EXPECT_STREQ(figure->spawnArgs.GetString("model"), "anim_ragdoll");
	EXPECT_STREQ(figure->spawnArgs.GetString("articulatedFigure"), "anim_ragdoll");
	EXPECT_STREQ(figure->spawnArgs.GetString("spawnclass"), "kuAFEntity_Generic");
	EXPECT_STREQ(figure->spawnArgs.GetString("nodrop"), "1");
	EXPECT_EQ(figure->spawnArgs.FindKey("skin"), nullptr);
	EXPECT_NE(figure->thinkFlags & TF_THINK, 0);
	EXPECT_TRUE(figure->flags.forcePhysicsUpdate);
	EXPECT_TRUE(figure->GetAFPhysics()->IsAtRest());
	std::string record;
	ASSERT_NO_FATAL_FAILURE(ReadAFRecord(figure, figure->GetAF(), "af_edit", record));
	EXPECT_NE(record.find("generic keepActive 1\n"), std::string::npos) << record;

	// a figure naming no model takes its own name for one
	Player()->viewAngles = kuAngles(0, 0, 0);
	ASSERT_TRUE(gameEdit->AF_SpawnEntity("af_edit_same"));
	ASSERT_NE(Selected(), figure);
	EXPECT_STREQ(Selected()->spawnArgs.GetString("model"), "af_edit_same");
	// Yaw 0 looks along +x, so the 80 units now go onto x: 10 + 80 = 90.
	EXPECT_STREQ(Selected()->spawnArgs.GetString("origin"), "90 20 31");
}

TEST_F(AFEditTest, InMultiplayerWithoutCheatsNoFigureSpawns) {
	MultiplayerCommon mp;
	kuCommon* previous = ::common;
	::common = &mp;
	// The game and the library each keep their own pointer, so both are swapped. The result is
	// stored and both are put back before any expectation runs, because mp lives only as long as
	// this test body.
	kuLib::common = &mp;
	const bool spawned = gameEdit->AF_SpawnEntity("anim_ragdoll");
	::common = previous;
	kuLib::common = previous;
	EXPECT_FALSE(spawned);
	EXPECT_EQ(Selected(), nullptr);
}

TEST_F(AFEditTest, AReSavedFileReloadsItsFiguresByNameInAnyLetterCase) {
	ASSERT_TRUE(gameEdit->AF_SpawnEntity("anim_ragdoll"));
	kuAFEntity_Generic* ragdoll = Selected();
	ASSERT_TRUE(gameEdit->AF_SpawnEntity("af_edit_same"));
	kuAFEntity_Generic* other = Selected();
	// The extension is optional and case is ignored, but the rest must match whole: a longer name
	// sharing the prefix does not count, nor does one with a directory in front.
	const struct {
		const char* file;
		bool reloadsRagdoll;
	} cases[] = {
	    {"ANIM_Ragdoll.af", true}, {"anim_ragdoll", true}, {"anim_ragdoll_b.af", false}, {"af/anim_ragdoll.af", false}};
	for (const auto& c : cases) {
		// Both figures are woken before each case. A loaded figure starts at rest, so being at
		// rest afterwards shows that it was reloaded.
		ragdoll->GetAFPhysics()->Activate();
		other->GetAFPhysics()->Activate();
		gameEdit->AF_UpdateEntities(c.file);
		EXPECT_EQ(ragdoll->GetAFPhysics()->IsAtRest(), c.reloadsRagdoll) << c.file;
		EXPECT_FALSE(other->GetAFPhysics()->IsAtRest()) << c.file;
	}
}

TEST_F(AFEditTest, UndoParsesChangedFiguresAgainAndReloadsTheirEntities) {
	ASSERT_TRUE(gameEdit->AF_SpawnEntity("anim_ragdoll"));
	kuAFEntity_Generic* ragdoll = Selected();
	kuDeclAF* decl = Figure("anim_ragdoll");
	const float density = decl->bodies[0]->density;
	const int bodies = ragdoll->GetAFPhysics()->GetNumBodies();
	ASSERT_GT(bodies, 1);
	// changed without being marked: left as it is
	decl->bodies[0]->density = density * 10.0f;
	gameEdit->AF_UndoChanges();
	EXPECT_FLOAT_EQ(Figure("anim_ragdoll")->bodies[0]->density, density * 10.0f);

	// an editor's change in memory: a body deleted
	decl->modified = true;
	decl->DeleteBody("hand");
	// Rebuilds the physics from the edited declaration, so the entity really has lost a body
	// before the undo has to bring it back.
	ragdoll->LoadAF();
	EXPECT_LT(ragdoll->GetAFPhysics()->GetNumBodies(), bodies);
	gameEdit->AF_UndoChanges();
	kuDeclAF* again = Figure("anim_ragdoll");
	EXPECT_FALSE(again->modified);
	// The tenfold density survived the first undo, but with the flag set the whole figure is
	// parsed again and that edit goes too.
	EXPECT_FLOAT_EQ(again->bodies[0]->density, density);
	EXPECT_EQ(ragdoll->GetAFPhysics()->GetNumBodies(), bodies);
}

TEST_F(AFEditTest, WithoutBodyKeysTheMeshIsThePoseAnimationItself) {
	const std::vector<kuVec3> pose = PoseVerts("anim_ragdoll");
	ASSERT_FALSE(pose.empty());
	for (const auto& keys : {std::vector<std::pair<const char*, const char*>>{},
	                         std::vector<std::pair<const char*, const char*>>{{"body nosuch", "1 2 3 0 0 0"}}}) {
		kuDict args;
		args.Set("classname", "ragdoll_anim_body");
		for (const auto& [k, v] : keys) {
			args.Set(k, v);
		}
		// All three outputs start with values the call must replace, so the expectations below
		// prove that it writes them even when no body is posed.
		kuVec3 origin(9, 9, 9);
		kuMat3 axis = mat3_zero;
		bool poseSet = true;
		kuRenderModel* mesh = gameEdit->AF_CreateMesh(args, origin, axis, poseSet);
		ASSERT_NE(mesh, nullptr);
		EXPECT_TRUE(Same(Verts(mesh), pose));
		EXPECT_FALSE(poseSet);
		EXPECT_EQ(origin, vec3_origin);
		EXPECT_EQ(axis, mat3_identity);
		delete mesh;
	}
}

TEST_F(AFEditTest, TheOriginBodysKeyMovesTheWholeMeshAndOtherBodiesBendTheirJoints) {
	const std::vector<kuVec3> pose = PoseVerts("anim_ragdoll");
	const kuDeclAF* decl = Figure("anim_ragdoll");
	// the pelvis rides on "origin": turned a quarter about z and raised
	const posed_t moved = Posed({{"body PELVIS", "5 6 50 0 90 0"}});
	ASSERT_TRUE(moved.made);
	EXPECT_TRUE(moved.poseSet);
	const kuMat3 turn = kuAngles(0, 90, 0).ToMat3();
	// The transpose of a rotation is its inverse, so the body's declared rotation is undone before
	// the requested one is applied.
	EXPECT_TRUE(moved.axis.Compare(decl->bodies[0]->angles.ToMat3().Transpose() * turn, 0.001f));
	// The mesh origin is chosen so that the body, not the model's root, lands on (5, 6, 50). With
	// an unrotated body declared at (0, 0, 40), for example, it would be (5, 6, 10).
	EXPECT_TRUE(moved.origin.Compare(kuVec3(5, 6, 50) - decl->bodies[0]->origin.ToVec3() * moved.axis, 0.01f))
	    << moved.origin.ToString();
	// the vertices on the root stay, the driven joints turn back against the mesh's turn
	const int rooted = Unmoved(moved.verts, pose);
	// Both bounds matter: some vertices must stay and some must move. The raise to 50 shows up in
	// the returned origin, not in the vertex heights.
	EXPECT_GT(rooted, 0);
	EXPECT_LT(rooted, static_cast<int>(moved.verts.size()));
	EXPECT_TRUE(TurnedAboutZ(moved.verts, pose));

	// the head turned: the vertex on the head moves, those on the root and the hand stay
	const posed_t bent = Posed({{"body head", "0 0 64 0 90 0"}});
	ASSERT_TRUE(bent.made);
	// The head does not ride on "origin", so its key bends joints inside the mesh and reports no
	// placement for the whole.
	EXPECT_FALSE(bent.poseSet);
	const int still = Unmoved(bent.verts, pose);
	EXPECT_GT(still, 0);
	EXPECT_LT(still, static_cast<int>(pose.size()));
	EXPECT_TRUE(TurnedAboutZ(bent.verts, pose));
	// the same pose as declared leaves it as it was
	kuVec3 headOrigin = decl->bodies[2]->origin.ToVec3();
	kuAngles headAngles = decl->bodies[2]->angles;
	// Feeds the head's declared position and angles back as a key; the wider tolerance leaves room
	// for rounding on the way through text and rotations.
	const posed_t same = Posed({{"body head", va("%f %f %f %f %f %f", headOrigin.x, headOrigin.y, headOrigin.z,
	                                             headAngles.pitch, headAngles.yaw, headAngles.roll)}});
	EXPECT_TRUE(Same(same.verts, pose, 0.05f));
}

TEST_F(AFEditTest, AMissingPieceGivesNoMesh) {
	EXPECT_FALSE(Posed({}, "af_edit_no_pose").made);   // no "af_pose"
	EXPECT_FALSE(Posed({}, "af_edit_no_model").made);  // no model definition
	// The default class yields a mesh in the other tests, so the overriding model name alone
	// causes the failure here.
	EXPECT_FALSE(Posed({{"model", "af_edit_nosuch"}}).made);
	// a key of the spawn arguments stands before the definition's
	EXPECT_TRUE(Posed({{"model", "af_edit_same"}, {"articulatedFigure", "af_edit_same"}}, "af_edit_no_model").made);
}

}  // namespace
