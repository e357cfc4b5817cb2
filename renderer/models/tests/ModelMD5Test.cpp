// The skinned md5mesh model on files from tools/models/make_md5.py: the default pose and packed weights as an
// independent reader (assimp) and the Python reference see them, the joint queries and console output, every
// damaged file refused through the loader's error, both skinning paths, the compiled cache and running out of
// memory while reading either.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "framework/console/CVarSystem.h"
#include "framework/decls/tests/DeclTestFixture.h"
#include "framework/files/tests/MemoryFile.h"
#include "kulib/math/Quat.h"
#include "renderer/RenderLocal.h"
#include "renderer/RenderTools.h"
#include "renderer/materials/Material.h"
#include "renderer/models/ModelManager.h"
#include "renderer/models/Model_local.h"
#include "renderer/models/tests/ModelTestSupport.h"
#include "renderer/world/RenderWorld.h"
#include "renderer/world/RenderWorldLocal.h"
#include "renderer/world/TriSurf.h"
#include "renderer/world/ViewRecords.h"
#include "tests/support/TestCommon.h"

namespace {

// Checks the skinned model from its text file through posed instances to its binary cache. Make
// writes a file, InitFromFile reads it, TurnedPose moves the default pose by a known amount, and
// Entity lends those matrices to InstantiateDynamicModel, whose snapshot either borrows the
// model's vertices or owns skinned ones. A snapshot passed back in belongs to that call, so a test
// deletes just the last one it holds. For the cache, Write gives the bytes, Fields a text of the
// loaded values and Find an offset. The tests change globals such as the skinning switches and put
// them back.
std::string Output(const std::string& command) {
	FILE* p = popen(command.c_str(), "r");
	if (p == nullptr) {
		return "";
	}
	std::string out;
	char buf[512];
	for (size_t n; (n = fread(buf, 1, sizeof(buf), p)) > 0;) {
		out.append(buf, n);
	}
	pclose(p);
	return out;
}

// The model-space matrix whose rigid inverse is inv.
kuJointMat Inverted(const kuJointMat& inv) {
	kuJointMat m;
	for (int r = 0; r < 3; r++) {
		for (int c = 0; c < 3; c++) {
			// The inverse of a pure rotation is its transpose, so rows and columns of the 3 by 3
			// part change places. Scaled matrices would come out wrong.
			m.mat[r * 4 + c] = inv.mat[c * 4 + r];
		}
	}
	for (int r = 0; r < 3; r++) {
		// The translation is minus the stored one, turned by the rotation the loop above has
		// already filled in. Without rotation, a stored -32 on z gives back +32.
		m.mat[r * 4 + 3] =
		    -(m.mat[r * 4 + 0] * inv.mat[3] + m.mat[r * 4 + 1] * inv.mat[7] + m.mat[r * 4 + 2] * inv.mat[11]);
	}
	return m;
}

// The default pose turned by a quarter turn about z and moved by (5, 6, 7): x' = -y + 5, y' = x + 6, z' = z + 7.
std::vector<kuJointMat> TurnedPose(const kuRenderModelMD5& m) {
	std::vector<kuJointMat> out;
	// Runs over the model's joints, not over inverseDefaultPose, which can hold one more matrix as
	// padding.
	for (int i = 0; i < m.NumJoints(); i++) {
		const kuJointMat d = Inverted(m.inverseDefaultPose[i]);
		kuJointMat e;
		for (int c = 0; c < 4; c++) {
			// Swapping whole rows turns the joint's axes together with its origin. A joint at (2,
			// 1, 48) lands at (-1 + 5, 2 + 6, 48 + 7) = (4, 8, 55).
			e.mat[0 * 4 + c] = -d.mat[1 * 4 + c] + (c == 3 ? 5.0f : 0.0f);
			e.mat[1 * 4 + c] = d.mat[0 * 4 + c] + (c == 3 ? 6.0f : 0.0f);
			e.mat[2 * 4 + c] = d.mat[2 * 4 + c] + (c == 3 ? 7.0f : 0.0f);
		}
		out.push_back(e);
	}
	return out;
}

// Holds the materials, the skin and the helpers of the model tests, and remembers the global GPU
// skinning flag that some of them change.
class ModelMD5Test : public DeclTest {
protected:
	void SetUp() override {
		DeclTest::SetUp();
		// The third material has no stage to draw and casts no shadow, so a mesh that gets it has
		// no reason to be in a snapshot.
		Put("materials/test.mtr",
		    "textures/test/lit { diffusemap _white }\n"
		    "textures/test/second { diffusemap _white }\n"
		    "textures/test/hidden { noShadows }\n");
		Put("skins/test.skin", "skin skins/hidelit { textures/test/lit textures/test/hidden }\n");
		Start();
		savedGpuSkinning = glConfig.hasGpuSkinning;
	}
	void TearDown() override {
		// The flag and the variable below are global and would carry over into later tests.
		glConfig.hasGpuSkinning = savedGpuSkinning;
		kuRenderModelMD5::r_useGPUSkinning.SetInteger(1);
		DeclTest::TearDown();
	}
	std::string Make(const std::string& rel, const std::string& args = "") {
		const std::string path = root + "/B/base/" + rel;
		EXPECT_EQ(system(("/usr/bin/python3 tools/models/make_md5.py '" + path + "' " + args).c_str()), 0) << args;
		return path;
	}
	// The entity points into `joints` and into the model without copying: both must outlive it,
	// and the vector must not grow in between.
	renderEntity_s Entity(kuRenderModelMD5& m, std::vector<kuJointMat>& joints) {
		renderEntity_s ent;
		memset(&ent, 0, sizeof(ent));
		ent.hModel = &m;
		ent.axis = mat3_identity;
		ent.jointCount = (int)joints.size();
		ent.jointMats = joints.data();
		ent.bounds = m.Bounds();
		return ent;
	}
	bool savedGpuSkinning = false;
};

TEST_F(ModelMD5Test, DefaultPoseAndPackingAreWhatTheReferenceAndAnIndependentReaderSee) {
	const std::string path = Make("models/body.md5mesh");
	kuRenderModelMD5 m;
	m.InitFromFile("models/body.md5mesh");
	ASSERT_FALSE(m.IsDefaultModel());
	ASSERT_EQ(m.meshes.Num(), 2);

	// The reference prints a "mesh" line, then for each vertex its position, four joint numbers
	// and four weights, and at the end the bounds. The loops below read it in that order.
	std::istringstream ref(Output("/usr/bin/python3 tools/models/md5_reference.py '" + path + "'"));
	std::string line;
	std::vector<kuVec3> positions;
	for (int mesh = 0; mesh < 2; mesh++) {
		ASSERT_TRUE(std::getline(ref, line));
		EXPECT_EQ(line, "mesh " + std::to_string(mesh));
		const kuMD5Mesh& md = m.meshes[mesh];
		// The model may add vertices behind those of the file; the reference knows the file's own,
		// which come first.
		ASSERT_GE(md.deformInfo->numOutputVerts, md.numVerts);
		for (int i = 0; i < md.numVerts; i++) {
			ASSERT_TRUE(std::getline(ref, line));
			std::istringstream in(line);
			float x, y, z;
			int b[8];
			in >> x >> y >> z >> b[0] >> b[1] >> b[2] >> b[3] >> b[4] >> b[5] >> b[6] >> b[7];
			const kuDrawVert& v = md.deformInfo->verts[i];
			EXPECT_NEAR(v.xyz.x, x, 1e-3f) << mesh << " " << i;
			EXPECT_NEAR(v.xyz.y, y, 1e-3f) << mesh << " " << i;
			EXPECT_NEAR(v.xyz.z, z, 1e-3f) << mesh << " " << i;
			for (int k = 0; k < 4; k++) {
				// The joint numbers travel in the first colour of a vertex and the weights, as
				// bytes, in the second.
				EXPECT_EQ(v.color[k], b[k]) << "joint slot " << k << " of " << mesh << " " << i;
				EXPECT_EQ(v.color2[k], b[4 + k]) << "weight slot " << k << " of " << mesh << " " << i;
			}
			positions.push_back(v.xyz);
		}
	}
	ASSERT_TRUE(std::getline(ref, line));
	char bounds[128];
	const kuBounds& mb = m.Bounds();
	// Three decimals, as the reference prints them, since the two lines are compared as text.
	snprintf(bounds, sizeof(bounds), "bounds %.3f %.3f %.3f %.3f %.3f %.3f", mb[0][0], mb[0][1], mb[0][2], mb[1][0],
	         mb[1][1], mb[1][2]);
	EXPECT_EQ(line, bounds);

	// the packing's cases, pinned: ties keep file order, five weights drop the smallest, zero biases
	const kuDrawVert* grid = m.meshes[0].deformInfo->verts;
	const struct {
		int vertex;
		uint8_t joints[4], weights[4];
	} pins[] = {
	    {0, {1, 0, 0, 0}, {255, 0, 0, 0}},   {1, {1, 2, 0, 0}, {128, 127, 0, 0}}, {2, {4, 3, 2, 1}, {109, 80, 40, 26}},
	    {3, {1, 2, 3, 4}, {66, 63, 63, 63}}, {5, {3, 4, 0, 0}, {255, 0, 0, 0}},
	};
	// The weight bytes of each pinned vertex add up to 255. Where a split is not even, the first
	// slot holds the larger part: 128 + 127 for two weights, 66 + 63 + 63 + 63 for four.
	for (const auto& p : pins) {
		EXPECT_EQ(memcmp(grid[p.vertex].color, p.joints, 4), 0) << p.vertex;
		EXPECT_EQ(memcmp(grid[p.vertex].color2, p.weights, 4), 0) << p.vertex;
	}
	const std::string out = root + "/body.obj";
	// The tool writes an "obj" file, whose "v" lines are the vertex positions.
	Output("assimp export '" + path + "' '" + out + "' 2>/dev/null");
	std::istringstream obj(Output("grep '^v ' '" + out + "'"));
	std::vector<kuVec3> seen;
	while (std::getline(obj, line)) {
		float x, y, z;
		if (sscanf(line.c_str(), "v %f %f %f", &x, &y, &z) == 3) {
			seen.push_back(kuVec3(x, -z, y));  // the exporter's y-up axes back to z-up
		}
	}
	if (seen.empty()) {
		GTEST_SKIP() << "assimp-utils is not installed (setup.sh installs it)";
	}
	EXPECT_EQ(seen.size(), positions.size());
	// The tool may list the vertices in another order, so each position is looked for in the whole
	// list; the equal counts above rule out extra ones.
	for (const kuVec3& p : positions) {
		bool found = false;
		for (const kuVec3& s : seen) {
			found = found || (p - s).Length() < 1e-3f;
		}
		EXPECT_TRUE(found) << p.x << " " << p.y << " " << p.z;
	}
}

TEST_F(ModelMD5Test, TheSkeletonIsParentRelativeAndAnswersItsQueries) {
	Make("models/body.md5mesh");
	kuRenderModelMD5 m;
	m.InitFromFile("models/body.md5mesh");
	ASSERT_EQ(m.NumJoints(), 5);
	const kuMD5Joint* j = m.GetJoints();
	EXPECT_EQ(j[0].parent, nullptr);
	EXPECT_EQ(j[2].parent, &j[1]);
	EXPECT_EQ(j[4].parent, &j[1]);
	EXPECT_EQ(m.GetJointHandle("hand_l"), 4) << "letter case does not matter";
	EXPECT_EQ(m.GetJointHandle("nose"), -1);
	EXPECT_STREQ(m.GetJointName(2), "spine");
	EXPECT_STREQ(m.GetJointName(-1), "<invalid joint>");
	EXPECT_STREQ(m.GetJointName(5), "<invalid joint>");
	// hips: at (0 0 32) turned 30 degrees about z; spine sits at (2 1 48) in model space
	const kuJointQuat* pose = m.GetDefaultPose();
	EXPECT_NEAR(pose[1].t.z, 32.0f, 1e-5f);
	const kuMat3 hips = pose[1].q.ToMat3();
	// The pose of a joint is relative to its parent: its offset is turned by the parent's rotation
	// and then moved to the parent's position. Adding the two offsets alone would miss (2 1 48).
	const kuVec3 spine = pose[2].t * hips + pose[1].t;
	EXPECT_NEAR(spine.x, 2.0f, 1e-4f);
	EXPECT_NEAR(spine.y, 1.0f, 1e-4f);
	EXPECT_NEAR(spine.z, 48.0f, 1e-4f);
	// A rotation keeps lengths, so the stored offset is as long as the model-space difference (2 1
	// 48) - (0 0 32) = (2 1 16).
	EXPECT_NEAR(pose[2].t.Length(), kuVec3(2, 1, 16).Length(), 1e-4f);
	// five joints: six inverse matrices, the last a copy of the fifth
	ASSERT_EQ(m.inverseDefaultPose.Num(), 6);
	// The matrices are padded to an even number, and the padding repeats the last joint instead of
	// staying unset.
	EXPECT_EQ(memcmp(&m.inverseDefaultPose[5], &m.inverseDefaultPose[4], sizeof(kuJointMat)), 0);
	EXPECT_EQ(m.IsDynamicModel(), DM_CACHED);
	EXPECT_TRUE(m.SupportsBinaryModel());
	EXPECT_EQ(m.NumSurfaces(), 0) << "the model itself draws nothing";
	// Mesh 0 has 12 vertices, so 99 is out of range and the query moves on to vertex 2, whose
	// first packed joint is 4.
	EXPECT_EQ(m.NearestJoint(0, 99, 2, 0), 4) << "vertex 2's heaviest joint";
	EXPECT_EQ(m.NearestJoint(2, 0, 0, 0), 0) << "the mesh count itself passes; no mesh drew as surface 2";
	EXPECT_THROW(m.NearestJoint(3, 0, 0, 0), kuException);

	testCommon.Clear();
	m.Print();
	// The totals are 12 + 4 vertices and 12 + 2 triangles.
	EXPECT_EQ(testCommon.prints,
	          "models/body.md5mesh\nDynamic model.\nGenerated smooth normals.\n    verts  tris weights material\n"
	          " 0:    12    12 textures/test/lit\n 1:     4     2 textures/test/second\n-----\n  16 verts.\n"
	          "  14 tris.\n   5 joints.\n");
	testCommon.Clear();
	m.List();
	char list[128];
	// The memory figure is taken from the model itself, so the check is on the layout of the line
	// and not on a fixed size.
	snprintf(list, sizeof(list), " %4ik %3i %4i %4i %s(MD5)\n", m.Memory() / 1024, 2, 16, 14, "models/body.md5mesh");
	EXPECT_EQ(testCommon.prints, list);
}

TEST_F(ModelMD5Test, EveryDamagedFileIsRefusedThroughTheLoadersError) {
	std::istringstream kinds(Output("/usr/bin/python3 tools/models/make_md5.py --list"));
	std::string line;
	int count = 0;
	while (std::getline(kinds, line)) {
		// The script lists one damage per line: its name, a tab, and a part of the message the
		// loader must raise for it.
		const std::string kind = line.substr(0, line.find('\t'));
		const std::string message = line.substr(line.find('\t') + 1);
		Make("models/bad.md5mesh", "--damage " + kind);
		testCommon.Clear();
		kuRenderModelMD5 m;
		EXPECT_THROW(m.InitFromFile("models/bad.md5mesh"), kuException) << kind;
		ASSERT_EQ(testCommon.errors.size(), 1u) << kind;
		EXPECT_NE(testCommon.errors[0].find(message), std::string::npos) << kind << ": " << testCommon.errors[0];
		// This one raises its error without the file and line in front, so just its message is
		// checked.
		if (kind != "bad_tri_index") {
			EXPECT_EQ(testCommon.errors[0].find("file "), 0u) << testCommon.errors[0];
			EXPECT_NE(testCommon.errors[0].find("models/bad.md5mesh, line "), std::string::npos)
			    << testCommon.errors[0];
		}
		// A load that threw halfway must leave a model that can still be purged.
		m.PurgeModel();
		count++;
	}
	// If the script printed nothing, the loop would not run and the test would pass without a
	// check.
	EXPECT_GT(count, 15);
	Make("models/bad.md5mesh", "--damage weights_past_list");
	testCommon.Clear();
	kuRenderModelMD5 past;
	EXPECT_THROW(past.InitFromFile("models/bad.md5mesh"), kuException);
	// The vertices ask for 33 weights of a list of 30: a warning gives the two numbers before the
	// error stops the load.
	ASSERT_EQ(testCommon.warnings.size(), 1u);
	EXPECT_NE(testCommon.warnings[0].find("Vertices reference out of range weights in model (33 of 30 weights)."),
	          std::string::npos)
	    << testCommon.warnings[0];

	testCommon.Clear();
	kuRenderModelMD5 missing;
	missing.InitFromFile("models/none.md5mesh");
	EXPECT_TRUE(missing.IsDefaultModel());
	EXPECT_TRUE(testCommon.warnings.empty() && testCommon.errors.empty()) << "a missing file says nothing";
	Make("models/none.md5mesh");
	// Loads the same object again under the name it already has, now that the file exists.
	missing.LoadModel();
	EXPECT_FALSE(missing.IsDefaultModel());
	EXPECT_EQ(missing.NumSurfaces(), 0) << "the default cube went with the reload";
	EXPECT_EQ(missing.meshes.Num(), 2);
}

TEST_F(ModelMD5Test, ANoMeshModelHasEmptyBounds) {
	Put("models/empty.md5mesh",
	    "MD5Version 10 commandline \"\" numJoints 1 numMeshes 0 joints { root -1 ( 0 0 0 ) ( 0 0 0 ) }");
	kuRenderModelMD5 m;
	m.InitFromFile("models/empty.md5mesh");
	// The smallest corner above the largest marks a box without points: the first point added to
	// it sets both corners.
	EXPECT_EQ(m.Bounds()[0], kuVec3(1e30f, 1e30f, 1e30f));
	EXPECT_EQ(m.Bounds()[1], kuVec3(-1e30f, -1e30f, -1e30f));
}

TEST_F(ModelMD5Test, CpuAndGpuSkinningPoseTheSameVertices) {
	Make("models/body.md5mesh");
	kuRenderModelMD5 m;
	m.InitFromFile("models/body.md5mesh");
	std::vector<kuJointMat> joints = TurnedPose(m);
	renderEntity_s ent = Entity(m, joints);

	// The GPU path needs this flag as well as the variable, which is turned off below to get the
	// CPU path.
	glConfig.hasGpuSkinning = true;
	kuRenderModel* gpu = m.InstantiateDynamicModel(&ent, nullptr, nullptr);
	ASSERT_NE(gpu, nullptr);
	ASSERT_EQ(gpu->NumSurfaces(), 2);
	EXPECT_STREQ(gpu->Name(), "_MD5_Snapshot_");
	const srfTriangles_t* g = gpu->Surface(0)->geometry;
	// Borrowed arrays belong to the model, so the snapshot must not free them and the model has to
	// outlive it.
	EXPECT_TRUE(g->borrowedVerts && g->borrowedIndexes);
	EXPECT_EQ(g->verts, m.meshes[0].deformInfo->verts) << "nothing per vertex on the CPU";
	// The surface names the snapshot as the holder of the joint matrices that pose its vertices.
	EXPECT_EQ(g->skinningModel, gpu);

	kuRenderModelMD5::r_useGPUSkinning.SetInteger(0);
	kuRenderModel* cpu = m.InstantiateDynamicModel(&ent, nullptr, gpu);  // the surfaces switch to own vertices
	// The snapshot is filled again and not replaced: both names mean one object, which is deleted
	// once at the end.
	ASSERT_EQ(cpu, gpu);
	const kuRenderModelStatic* snap = static_cast<const kuRenderModelStatic*>(cpu);
	// Five joints, padded to six.
	ASSERT_EQ(snap->numSkinningJoints, 6);
	for (int s = 0; s < 2; s++) {
		const srfTriangles_t* c = cpu->Surface(s)->geometry;
		EXPECT_FALSE(c->borrowedVerts);
		const deformInfo_t* d = m.meshes[s].deformInfo;
		ASSERT_NE(c->verts, d->verts);
		// Covers the vertices the model added behind those of the file too, since they are skinned
		// as well.
		for (int i = 0; i < d->numOutputVerts; i++) {
			// what the vertex program does with the shared vertex
			const kuVec3 want = kuDrawVert::GetSkinnedDrawVertPosition(d->verts[i], snap->skinningJoints);
			// The same position from plain arithmetic. `want` rests on the engine's own joint
			// matrices, so an error in these would show up here and not there.
			const kuVec3 turned(-d->verts[i].xyz.y + 5, d->verts[i].xyz.x + 6, d->verts[i].xyz.z + 7);
			EXPECT_LT((c->verts[i].xyz - want).Length(), 1e-3f) << s << " " << i;
			EXPECT_LT((c->verts[i].xyz - turned).Length(), 1e-3f) << s << " " << i;
			// Eight bytes take in both colours, so joint numbers and weights are carried over
			// unchanged.
			EXPECT_EQ(memcmp(c->verts[i].color, d->verts[i].color, 8), 0);
			EXPECT_EQ(c->verts[i].st[0], d->verts[i].st[0]);
		}
		// bounds from the used joints: the turned default bounds
		const kuBounds& b = c->bounds;
		kuBounds db;
		m.meshes[s].CalculateBounds(joints.data(), db);
		EXPECT_EQ(b[0], db[0]);
		EXPECT_EQ(b[1], db[1]);
	}
	// A mesh remembers which surface of the latest snapshot shows it.
	EXPECT_EQ(m.meshes[0].SurfaceNum(), 0);
	EXPECT_EQ(m.meshes[1].SurfaceNum(), 1);
	delete cpu;
}

TEST_F(ModelMD5Test, EntitiesWithoutTheModelsJointsGetNoInstanceEveryTime) {
	Make("models/body.md5mesh");
	kuRenderModelMD5 m;
	m.InitFromFile("models/body.md5mesh");
	std::vector<kuJointMat> joints = TurnedPose(m);
	renderEntity_s ent = Entity(m, joints);
	// One joint fewer than the model has.
	ent.jointCount = 4;
	// The message has to come again on the second call, not just once.
	for (int frame = 0; frame < 2; frame++) {
		testCommon.Clear();
		EXPECT_EQ(m.InstantiateDynamicModel(&ent, nullptr, nullptr), nullptr);
		EXPECT_EQ(testCommon.prints,
		          "kuRenderModelMD5::InstantiateDynamicModel: renderEntity has different number of joints than model "
		          "for 'models/body.md5mesh'\n");
	}
	ent.jointMats = nullptr;
	testCommon.Clear();
	// Ownership passes to the call, which frees the instance even though it returns null, so the
	// test does not delete it.
	kuRenderModel* previous = new kuRenderModelStatic;
	EXPECT_EQ(m.InstantiateDynamicModel(&ent, nullptr, previous), nullptr) << "and the previous instance goes";
	EXPECT_EQ(testCommon.prints,
	          "kuRenderModelMD5::InstantiateDynamicModel: NULL joints on renderEntity for 'models/body.md5mesh'\n");

	// a purged model is not loaded inside a front-end job
	ent.jointMats = joints.data();
	ent.jointCount = 5;
	m.PurgeModel();
	testCommon.Clear();
	EXPECT_EQ(m.InstantiateDynamicModel(&ent, nullptr, nullptr), nullptr);
	// The call gives a developer warning and leaves the model purged, as the check on the meshes
	// below confirms.
	ASSERT_EQ(testCommon.dwarnings.size(), 1u);
	EXPECT_EQ(testCommon.dwarnings[0], "model models/body.md5mesh instantiated while purged");
	EXPECT_TRUE(m.meshes.Num() == 0 && !m.IsLoaded());
}

TEST_F(ModelMD5Test, ShowSkelSkinsAndHiddenMaterialsShapeTheSnapshot) {
	Make("models/body.md5mesh");
	kuRenderModelMD5 m;
	m.InitFromFile("models/body.md5mesh");
	std::vector<kuJointMat> joints = TurnedPose(m);
	renderEntity_s ent = Entity(m, joints);
	// 2 leaves the meshes out of the snapshot, while 1 below keeps them beside the skeleton.
	r_showSkel.SetInteger(2);
	kuRenderModel* skel = m.InstantiateDynamicModel(&ent, nullptr, nullptr);
	ASSERT_NE(skel, nullptr);
	EXPECT_EQ(skel->NumSurfaces(), 0) << "only the skeleton shows";
	EXPECT_STREQ(skel->Name(), "_MD5_Snapshot_");
	r_showSkel.SetInteger(1);
	kuRenderModel* both = m.InstantiateDynamicModel(&ent, nullptr, skel);
	EXPECT_EQ(both->NumSurfaces(), 2);
	r_showSkel.SetInteger(0);
	// a skin hiding the first mesh's material: its surface leaves the reused snapshot, the second stays
	ent.customSkin = declManager->FindSkin("skins/hidelit");
	kuRenderModel* skinned = m.InstantiateDynamicModel(&ent, nullptr, both);
	ASSERT_EQ(skinned, both);
	ASSERT_EQ(skinned->NumSurfaces(), 1);
	// The id stays that of the mesh although the surface has moved up to position 0.
	EXPECT_EQ(skinned->Surface(0)->id, 1);
	EXPECT_STREQ(skinned->Surface(0)->shader->GetName(), "textures/test/second");
	// -1 stands for a mesh without a surface, so an old number must not linger from the snapshot
	// before.
	EXPECT_EQ(m.meshes[0].SurfaceNum(), -1);
	EXPECT_EQ(m.meshes[1].SurfaceNum(), 0);
	ent.customSkin = nullptr;
	// A custom material replaces the material of each mesh, so both surfaces go and the snapshot
	// stays as an empty one.
	ent.customMaterial = declManager->FindMaterial("textures/test/hidden");
	kuRenderModel* none = m.InstantiateDynamicModel(&ent, nullptr, skinned);
	EXPECT_EQ(none->NumSurfaces(), 0) << "neither drawn nor casting shadows";
	EXPECT_EQ(m.meshes[0].SurfaceNum(), -1);
	EXPECT_EQ(m.meshes[1].SurfaceNum(), -1);
	delete none;
}

// An engine core whose current render world is one of its own, for the skeleton's debug drawing.
class WorldCommon : public kuTestCommon {
public:
	// The debug lines and names are drawn through the world this returns, so a real one has to
	// stand behind it.
	kuRenderWorld* RW() override { return &world; }
	kuRenderWorldLocal world;
};

TEST_F(ModelMD5Test, ShowSkelDrawsEveryBoneAxisAndName) {
	Make("models/body.md5mesh");
	kuRenderModelMD5 m;
	m.InitFromFile("models/body.md5mesh");
	std::vector<kuJointMat> joints = TurnedPose(m);
	renderEntity_s ent = Entity(m, joints);
	ent.origin.Set(100, 0, 0);
	viewDef_t view;
	memset(&view, 0, sizeof(view));
	view.viewParms.viewAxis = mat3_identity;
	view.viewParms.viewOrigin.Set(100, 0, 0);
	WorldCommon world;
	kuCommon* saved = common;
	// The global engine object is exchanged just for the drawing.
	common = &world;
	// The counters are global; clearing them makes the counts below those of this one call.
	RB_ClearDebugLines(0);
	RB_ClearDebugText(0);
	r_showSkel.SetInteger(1);
	kuRenderModel* inst = m.InstantiateDynamicModel(&ent, &view, nullptr);
	r_showSkel.SetInteger(0);
	const int lines = rb_numDebugLines;
	const int texts = rb_numDebugText;
	// The lines and the name are copied out before the buffers are cleared.
	const debugLine_t first = rb_debugLines[0];
	const debugLine_t axis = rb_debugLines[1];
	const std::string name = texts > 0 ? rb_debugText[0].text.c_str() : "";
	RB_ClearDebugLines(0);
	RB_ClearDebugText(0);
	// `world` is local and the asserts below may return, so the global goes back before them.
	common = saved;
	ASSERT_NE(inst, nullptr);
	EXPECT_EQ(inst->NumSurfaces(), 2) << "at 1 the model shows too";
	delete inst;
	EXPECT_EQ(lines, 4 + 5 * 3 + 12) << "four bones, three axes a joint, the bounds' edges";
	EXPECT_EQ(texts, 5);
	EXPECT_EQ(name, "origin");
	// the root's red axis: from (100 + 5, 6, 7), its x axis turned to +y, two units long
	EXPECT_EQ(first.rgb, colorRed);
	// The root rests at (0, 0, 0), the pose moves it to (5, 6, 7), and the entity's origin adds
	// 100 on x.
	EXPECT_LT((first.start - kuVec3(105, 6, 7)).Length(), 1e-4f);
	EXPECT_LT((first.end - kuVec3(105, 8, 7)).Length(), 1e-4f);
	EXPECT_EQ(axis.rgb, colorGreen);
}

TEST_F(ModelMD5Test, CpuSkinningKeepsTheBytesItMust) {
	kuJointMat id[2];
	memset(id, 0, sizeof(id));
	for (kuJointMat& j : id) {
		// The matrices are three rows of four: 0, 5 and 10 are the diagonal and 3 is the x
		// translation.
		j.mat[0] = j.mat[5] = j.mat[10] = 1.0f;
	}
	id[1].mat[3] = 100.0f;  // a second joint moved along x
	const struct {
		uint8_t normal[3], joint, weight;
		// Skinning scales a normal back to unit length, so the bytes may change even without a
		// turn. With 0 to 255 read as -1 to 1, (200, 100, 30) is about (0.57, -0.22, -0.76) with
		// length 0.98; divided by that and rounded it becomes (202, 99, 28).
		uint8_t wantNormal[3];
		float wantX;
	} cases[] = {
	    {{128, 128, 255}, 0, 255, {128, 128, 255}, 1.0f},
	    {{200, 100, 30}, 0, 255, {202, 99, 28}, 1.0f},
	    {{128, 128, 255}, 1, 255, {128, 128, 255}, 101.0f},  // weight 255 is exactly one matrix
	};
	for (const auto& c : cases) {
		kuDrawVert base;
		base.Clear();
		base.xyz.Set(1, 2, 3);
		memcpy(base.normal, c.normal, 3);
		// A marker value that the call has to leave as it is.
		base.tangent[3] = 0x7F;
		base.color[0] = c.joint;
		base.color2[0] = c.weight;
		// The output starts as a copy of the base, so bytes which the call does not write keep the
		// base's values.
		kuDrawVert out = base;
		TransformVertsAndTangents(&out, 1, &base, id);
		EXPECT_EQ(memcmp(out.normal, c.wantNormal, 3), 0)
		    << (int)out.normal[0] << " " << (int)out.normal[1] << " " << (int)out.normal[2];
		// Compared exactly: a weight of 255 must count as 1, so the moved joint gives 1 + 100 =
		// 101 without a rounding error.
		EXPECT_EQ(out.xyz.x, c.wantX);
		EXPECT_EQ(out.tangent[3], 0x7F) << "the bitangent sign survives";
	}
}

// ---- compiled cache

std::vector<unsigned char> Write(const kuRenderModelMD5& m) {
	kuTestMemoryFile f;
	m.WriteBinaryModel(&f);
	return f.data;
}

// Every field the cache carries.
std::string Fields(const kuRenderModelMD5& m) {
	std::string s = Snapshot(m);
	// Written as hex, so that floats are compared bit by bit and a difference can be read in the
	// failure message.
	auto bytes = [&s](const void* p, size_t n) {
		const uint8_t* b = static_cast<const uint8_t*>(p);
		for (size_t i = 0; i < n; i++) {
			char hex[3];
			snprintf(hex, sizeof(hex), "%02x", b[i]);
			s += hex;
		}
		s += "\n";
	};
	for (const kuMD5Joint& j : m.joints) {
		s += j.name.c_str();
		// Two models have different parent pointers, so the parent is written as its index in the
		// array, with -1 for the root.
		s += " " + std::to_string(j.parent != nullptr ? (int)(j.parent - m.joints.Ptr()) : -1) + "\n";
	}
	for (const kuJointQuat& q : m.defaultPose) {
		// The seven floats of the rotation and the translation; whatever follows them in the
		// struct is left out.
		bytes(&q, 28);
	}
	bytes(m.inverseDefaultPose.Ptr(), m.inverseDefaultPose.Num() * sizeof(kuJointMat));
	for (const kuMD5Mesh& mesh : m.meshes) {
		const deformInfo_t* d = mesh.deformInfo;
		s += std::string(mesh.material->GetName()) + " " + std::to_string(mesh.numVerts) + " " +
		     std::to_string(mesh.numTris) + " " + std::to_string(mesh.SurfaceNum()) + "\n";
		bytes(mesh.usedJoints, mesh.numUsedJoints);
		bytes(&mesh.maxJointDistance, 4);
		bytes(&d->numSourceVerts, 4);
		bytes(d->verts, d->numOutputVerts * sizeof(kuDrawVert));
		// Two bytes for each index; the mirrored list below has four for each entry and the
		// duplicate list a pair of four.
		bytes(d->indexes, d->numIndexes * 2);
		bytes(d->silIndexes, d->numIndexes * 2);
		bytes(d->mirroredVerts, d->numMirroredVerts * 4);
		bytes(d->dupVerts, d->numDupVerts * 8);
		bytes(d->silEdges, d->numSilEdges * sizeof(silEdge_t));
	}
	return s;
}

// Gives the offset of the first match, or npos. The sum in the loop's condition keeps a pattern
// longer than the data from matching or reading past the end.
size_t Find(const std::vector<unsigned char>& data, const std::vector<unsigned char>& what) {
	for (size_t i = 0; i + what.size() <= data.size(); i++) {
		if (memcmp(&data[i], what.data(), what.size()) == 0) {
			return i;
		}
	}
	return std::string::npos;
}

TEST_F(ModelMD5Test, TheCacheRoundTripsFieldForFieldInItsByteOrder) {
	Make("models/body.md5mesh");
	kuRenderModelMD5 m;
	m.InitFromFile("models/body.md5mesh");
	const std::vector<unsigned char> data = Write(m);
	// These four bytes open the part of the cache that belongs to the skinned model; the offsets
	// below count from here.
	const size_t section = Find(data, {0x35, 0x44, 0x4D, 0x6A});
	ASSERT_NE(section, std::string::npos);
	// joint count 5, then "origin" (six letters, little-endian length) as a root
	EXPECT_EQ(Find(data, {0, 0, 0, 5, 6, 0, 0, 0, 'o', 'r', 'i', 'g', 'i', 'n', 0xFF, 0xFF, 0xFF, 0xFF}), section + 4);
	EXPECT_NE(Find(data, {'H', 'a', 'n', 'd', '_', 'L', 0, 0, 0, 1}), std::string::npos) << "parent 1 big-endian";
	EXPECT_NE(Find(data, {0, 0, 0, 6}), std::string::npos) << "six inverse matrices for five joints";

	kuRenderModelMD5 back;
	kuTestMemoryFile f(data);
	ASSERT_TRUE(back.LoadBinaryModel(&f, m.Timestamp()));
	// The name is set by hand, so Fields compares what the cache itself carries.
	back.name = m.name;
	EXPECT_EQ(Fields(back), Fields(m));
	// Writing what was read shows that nothing was lost, even a value that Fields leaves out.
	EXPECT_EQ(Write(back), data) << "written again, byte for byte";

	// a stale stamp and another version byte are refused quietly; so is every cut and a wrong count
	kuTestMemoryFile stale(data);
	kuRenderModelMD5 other;
	// The stamp must match exactly: one second more and the cache counts as out of date.
	EXPECT_FALSE(other.LoadBinaryModel(&stale, m.Timestamp() + 1));
	std::vector<unsigned char> version = data;
	version[section + 3] = 0x6B;
	kuTestMemoryFile v(version);
	kuRenderModelMD5 wrong;
	EXPECT_FALSE(wrong.LoadBinaryModel(&v, m.Timestamp()));
	// Cuts the data short at every seventh byte. The odd step also lands inside four-byte fields,
	// not just between them.
	for (size_t cut = section; cut < data.size(); cut += 7) {
		kuTestMemoryFile t(std::vector<unsigned char>(data.begin(), data.begin() + cut));
		kuRenderModelMD5 c;
		EXPECT_FALSE(c.LoadBinaryModel(&t, m.Timestamp())) << cut;
	}
	const struct {
		// Counted from the section: 4 bytes of mark, 4 of joint count, 4 of name length and 6
		// letters put the root's parent at 18.
		size_t at;
		uint8_t bytes[4];
	} damage[] = {
	    {section + 4, {0, 0, 1, 0}},     // 256 joints
	    {section + 4, {0, 0, 0, 6}},     // one joint more than the names
	    {section + 18, {0, 0, 0, 0}},    // the root its own parent
	    {section + 4, {0xFF, 0, 0, 0}},  // a negative count
	};
	for (const auto& d : damage) {
		// Each damage goes into a fresh copy, so the cases do not add up.
		std::vector<unsigned char> bad = data;
		memcpy(&bad[d.at], d.bytes, 4);
		kuTestMemoryFile t(bad);
		kuRenderModelMD5 c;
		EXPECT_FALSE(c.LoadBinaryModel(&t, m.Timestamp())) << d.at;
	}
}

TEST_F(ModelMD5Test, TheManagerReadsTheCacheInsteadOfTheTextAndRebuildsADamagedOne) {
	Make("models/body.md5mesh");
	renderModelManager->Init();
	kuRenderModel* first = renderModelManager->FindModel("models/body.md5mesh");
	ASSERT_NE(dynamic_cast<kuRenderModelMD5*>(first), nullptr);
	// Taken as text now, because the shutdown deletes the model.
	const std::string fields = Fields(*static_cast<kuRenderModelMD5*>(first));
	renderModelManager->Shutdown();
	const std::string cache = root + "/S/base/generated/rendermodels/models/body.bmd5mesh";
	ASSERT_FALSE(kuReadHostFile(cache).empty());
	// the text made unreadable with its stamp kept: only the cache can give the model now
	const std::string source = root + "/B/base/models/body.md5mesh";
	// Saves the time stamp of the source on a spare file; after the text is overwritten the stamp
	// goes back, so the cache still seems to belong to it.
	ASSERT_EQ(system(("touch -r '" + source + "' '" + root + "/stamp'").c_str()), 0);
	Put("models/body.md5mesh", "MD5Version 10 garbage");
	ASSERT_EQ(system(("touch -r '" + root + "/stamp' '" + source + "'").c_str()), 0);
	renderModelManager->Init();
	kuRenderModel* second = renderModelManager->FindModel("models/body.md5mesh");
	ASSERT_NE(second, nullptr);
	EXPECT_EQ(Fields(*static_cast<kuRenderModelMD5*>(second)), fields);
	renderModelManager->Shutdown();

	// the good text back under the same stamp, the cache cut short: the text loads and a whole cache is written
	const std::vector<uint8_t> whole = kuReadHostFile(cache);
	Make("models/body.md5mesh");
	ASSERT_EQ(system(("touch -r '" + root + "/stamp' '" + source + "'").c_str()), 0);
	// Cut at its end, the cache still starts with a good header and stamp, so the damage shows
	// only while the rest is read.
	ASSERT_EQ(truncate(cache.c_str(), (off_t)whole.size() - 40), 0);
	renderModelManager->Init();
	kuRenderModel* third = renderModelManager->FindModel("models/body.md5mesh");
	ASSERT_NE(third, nullptr);
	EXPECT_FALSE(third->IsDefaultModel());
	EXPECT_EQ(Fields(*static_cast<kuRenderModelMD5*>(third)), fields);
	// The cache made from the text again must equal the first one byte for byte.
	EXPECT_EQ(kuReadHostFile(cache), whole);
	renderModelManager->Shutdown();
}

TEST_F(ModelMD5Test, LoadingAndInstancingSurviveRunningOutOfMemory) {
	Make("models/body.md5mesh");
	kuRenderModelMD5 source;
	source.InitFromFile("models/body.md5mesh");
	// The bytes and the joints are made before the sweeps, so the failures hit the loading and not
	// the preparation.
	const std::vector<unsigned char> data = Write(source);
	std::vector<kuJointMat> joints = TurnedPose(source);
	const int runs = kuTestSweepAllocationFailures([&]() {
		// A new model for each run, so that nothing from a failed run helps the next one.
		kuRenderModelMD5 m;
		m.InitFromFile("models/body.md5mesh");
		renderEntity_s ent = Entity(m, joints);
		// On the CPU path the snapshot owns its vertices, which brings their allocations into the
		// sweep.
		kuRenderModelMD5::r_useGPUSkinning.SetInteger(0);
		kuRenderModel* inst = m.InstantiateDynamicModel(&ent, nullptr, nullptr);
		EXPECT_EQ(inst->NumSurfaces(), 2);
		delete inst;
		return true;
	});
	EXPECT_GT(runs, 10);
	// The cache reader allocates on its own path, so it gets a sweep of its own over the bytes in
	// memory.
	const int cacheRuns = kuTestSweepAllocationFailures([&]() {
		kuTestMemoryFile f(data);
		kuRenderModelMD5 m;
		EXPECT_TRUE(m.LoadBinaryModel(&f, source.Timestamp()));
		return m.meshes.Num() == 2;
	});
	EXPECT_GT(cacheRuns, 10);
}

}  // namespace
