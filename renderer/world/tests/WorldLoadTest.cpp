// Loading worlds made by tools/make_world.py: from the text file, from the compiled file the parse writes,
// keeping an unchanged world, reading an edited one again, the one-area world, bad files (each failing
// with its message and leaving no world) and out-of-memory sweeps over both readers.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "framework/console/CVarSystem.h"
#include "framework/decls/tests/DeclTestFixture.h"
#include "kulib/Heap.h"
#include "kulib/geometry/Winding.h"
#include "renderer/materials/Material.h"
#include "renderer/models/Model.h"
#include "renderer/models/ModelManager.h"
#include "renderer/world/RenderMemory.h"
#include "renderer/world/TriSurf.h"
#include "renderer/world/tests/TestWorlds.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/TestCommon.h"

namespace {

// Drives InitFromMap through its sources and its failures. Generate or Put writes a text world
// under the base folder, a load reads it and leaves a compiled file under the save folder, and
// later loads choose between the two by time stamp and console variables. Tests tell which file
// was read by giving the two different room counts, or compare whole worlds through Snapshot. The
// fixture's one world is registered in the global tr, so it is freed and taken out again before
// the base fixture shuts down. A test that wants a fresh read calls FreeWorld first, since an
// unchanged map would otherwise be kept.
const char* MAP = "maps/test/rooms.map";
const char* TEXT = "maps/test/rooms.proc";
const char* COMPILED = "generated/maps/test/rooms.bproc";

// What a loaded world holds, in a form two loads can be compared by.
std::string Snapshot(const kuRenderWorldLocal& w) {
	std::string s;
	char line[256];
	snprintf(line, sizeof(line), "areas %d portals %d nodes %d\n", w.numPortalAreas, w.numInterAreaPortals,
	         w.numAreaNodes);
	s += line;
	for (int i = 0; i < w.numInterAreaPortals; i++) {
		for (int side = 0; side < 2; side++) {
			// A portal is written from both sides, because each side has its own plane and target
			// area.
			const portal_s* p = w.interAreaPortals[i].portals[side];
			snprintf(line, sizeof(line), "portal %d/%d into %d plane %g %g %g %g:", i, side, p->intoArea, p->plane[0],
			         p->plane[1], p->plane[2], p->plane[3]);
			s += line;
			for (int j = 0; j < p->winding->GetNumPoints(); j++) {
				snprintf(line, sizeof(line), " (%g %g %g)", (*p->winding)[j][0], (*p->winding)[j][1],
				         (*p->winding)[j][2]);
				s += line;
			}
			s += "\n";
		}
	}
	for (int i = 0; i < w.numAreaNodes; i++) {
		const areaNode_t& n = w.areaNodes[i];
		snprintf(line, sizeof(line), "node %g %g %g %g %d %d %d\n", n.plane[0], n.plane[1], n.plane[2], n.plane[3],
		         n.children[0], n.children[1], n.commonChildrenArea);
		s += line;
	}
	for (const kuRenderModel* m : w.ownedModels) {
		const kuBounds b = m->Bounds();
		snprintf(line, sizeof(line), "model %s %d bounds %g %g %g %g %g %g\n", m->Name(), m->NumSurfaces(), b[0][0],
		         b[0][1], b[0][2], b[1][0], b[1][1], b[1][2]);
		s += line;
		for (int j = 0; j < m->NumSurfaces(); j++) {
			const modelSurface_t* surf = m->Surface(j);
			const srfTriangles_t* t = surf->geometry;
			snprintf(line, sizeof(line), " surface %s verts %d indexes %d edges %d dup %d mirrored %d closed %d\n",
			         surf->shader != nullptr ? surf->shader->GetName() : "-", t->numVerts, t->numIndexes,
			         t->numSilEdges, t->numDupVerts, t->numMirroredVerts, t->closedHull);
			s += line;
			if (t->verts != nullptr) {
				// The vertices go in as raw bytes with an explicit length, so embedded zeros are
				// kept and a difference in a single bit shows. No pointer values are written,
				// since those differ between two equal loads.
				s += std::string(reinterpret_cast<const char*>(t->verts), t->numVerts * sizeof(kuDrawVert));
			}
			if (t->preLightShadowVerts != nullptr) {
				// Each shadow vertex is a pair of four-float points, hence 32 bytes.
				s += std::string(reinterpret_cast<const char*>(t->preLightShadowVerts), t->numVerts * 32);
			}
			s += std::string(reinterpret_cast<const char*>(t->indexes), t->numIndexes * 2);
			if (t->silEdges != nullptr) {
				s += std::string(reinterpret_cast<const char*>(t->silEdges), t->numSilEdges * sizeof(silEdge_t));
			}
		}
	}
	return s;
}

int EntityDefs(const kuRenderWorldLocal& w) {
	int n = 0;
	for (const kuRenderEntityLocal* def : w.entityDefList) {
		// Slots of removed defs stay in the list as null, so the list's length is not the count.
		n += def != nullptr;
	}
	return n;
}

class WorldLoadTest : public DeclTest {
protected:
	void SetUp() override {
		DeclTest::SetUp();
		Start();
		testCommon.Clear();
		R_InitFrameData();
		tr.viewCounter = 1;
		tr.frameCount = 1;
		// The world is made known to the renderer's globals by address, which TearDown has to
		// undo.
		tr.mainWorld = &world;
		tr.renderWorlds.Append(&world);
	}
	void TearDown() override {
		// The world goes first, while the frame data and the base fixture's systems are still up.
		// The rest undoes SetUp in reverse, with the base class last.
		world.FreeWorld();
		tr.renderWorlds.Remove(&world);
		tr.mainWorld = nullptr;
		R_ShutdownFrameData();
		cvarSystem->SetCVarString("r_binaryLoadRenderModels", "1");
		cvarSystem->SetCVarString("com_productionMode", "0");
		DeclTest::TearDown();
	}
	// A world from the generator under the base folder; stamp, when given, is its modification time.
	void Generate(const std::string& args, time_t stamp = 0, const char* rel = TEXT) {
		const std::string path = root + "/B/base/" + rel;
		// The script path is relative, so the tests must run from the folder that holds tools. A
		// failed assertion here returns from this helper only and does not stop the test that
		// called it.
		ASSERT_EQ(system(("/usr/bin/python3 tools/make_world.py '" + path + "' " + args).c_str()), 0) << args;
		if (stamp != 0) {
			// A stamp of 0 leaves the file with the time it was written.
			struct utimbuf times = {stamp, stamp};
			utime(path.c_str(), &times);
		}
	}
	std::string SavedPath(const char* rel) const { return root + "/S/base/" + rel; }
	bool Saved(const char* rel) const {
		struct stat st;
		return stat(SavedPath(rel).c_str(), &st) == 0;
	}
	// The engine error the load raised, "" when none.
	std::string LoadError(const char* name) {
		// Errors of an earlier load are dropped, so the last one in the list belongs to this load.
		testCommon.errors.clear();
		try {
			world.InitFromMap(name);
		} catch (const kuException&) {
			// A question mark stands for an exception that recorded no message, so it can't be
			// taken for success.
			return testCommon.errors.empty() ? "?" : testCommon.errors.back();
		}
		// A load that merely returns false also ends here; this helper reports exceptions, not the
		// result.
		return "";
	}

	kuRenderWorldLocal world;
};

TEST_F(WorldLoadTest, AGeneratedWorldLoadsFromTextAndAgainFromItsCompiledFile) {
	Generate("--rooms 3 --inline --shadow --tris-per-room 8", 1700000000);
	ASSERT_TRUE(world.InitFromMap(MAP));
	EXPECT_EQ(world.NumAreas(), 3);
	EXPECT_EQ(world.NumPortals(), 2);
	EXPECT_EQ(world.numAreaNodes, 4);
	EXPECT_EQ(world.mapName, MAP);
	EXPECT_EQ(world.mapTimeStamp, 1700000000);
	// Three area models, then the inline model at index 3, then the shadow model.
	EXPECT_EQ(world.ownedModels.Num(), 5);
	EXPECT_EQ(EntityDefs(world), 3) << "one per area";
	for (int i = 0; i < 3; i++) {
		// The rooms are 256 wide and start at x = 0, so their middles are at 128, 384 and 640. The
		// middle room has a portal on both sides and the end rooms have one.
		EXPECT_EQ(world.PointInArea(kuVec3(128.0f + 256.0f * i, 0, 0)), i);
		EXPECT_EQ(world.NumPortalsInArea(i), i == 1 ? 2 : 1);
	}
	EXPECT_EQ(world.PointInArea(kuVec3(-10, 0, 0)), -1) << "solid outside the row";
	EXPECT_TRUE(world.AreasAreConnected(0, 2, PORTAL_BLOCKS_VIEW));
	// The root has more than one area below it, so it can't name a single common one.
	EXPECT_EQ(world.areaNodes[0].commonChildrenArea, AREANODE_MULTIPLE);
	EXPECT_EQ(renderModelManager->CheckModel("inline_door"), world.ownedModels[3]);
	// each one-sided portal faces into its own area
	const portal_s* p0 = world.interAreaPortals[0].portals[0];
	EXPECT_EQ(p0->intoArea, 1);
	EXPECT_GT(p0->plane.Distance(kuVec3(128, 0, 0)), 0.0f) << "area 0 lies in front of its side";
	EXPECT_LT(world.interAreaPortals[0].portals[1]->plane.Distance(kuVec3(128, 0, 0)), 0.0f);
	ASSERT_TRUE(Saved(COMPILED));
	// The snapshot is taken before FreeWorld, which takes away everything it reads.
	const std::string fromText = Snapshot(world);

	// the compiled file alone loads the same world
	world.FreeWorld();
	EXPECT_EQ(world.mapName, "<FREED>");
	// With the text gone, the next load can succeed only from the compiled file.
	ASSERT_EQ(remove((root + "/B/base/" + TEXT).c_str()), 0);
	ASSERT_TRUE(world.InitFromMap(MAP));
	EXPECT_EQ(Snapshot(world), fromText);
	EXPECT_EQ(world.mapTimeStamp, 1700000000) << "from the compiled header";
	EXPECT_EQ(EntityDefs(world), 3);
}

TEST_F(WorldLoadTest, TheCompiledFileCountsEverySectionAndIsWrittenWithoutBodiesWhenAsked) {
	Generate("--rooms 2 --shadow", 1700000000);
	// With this off, the compiled file is still written, but with the sections named and the
	// models left empty.
	cvarSystem->SetCVarString("r_binaryLoadRenderModels", "0");
	ASSERT_TRUE(world.InitFromMap(MAP));
	const std::string compiled = kuReadWholeFile(SavedPath(COMPILED));
	ASSERT_GE(compiled.size(), 8u);
	// The length is passed because these strings hold zero bytes; built from the literal alone,
	// the next one would be empty. The count is stored high byte first: 0 0 0 5.
	EXPECT_EQ(compiled.substr(0, 4), std::string("PRO\x01", 4));
	EXPECT_EQ(compiled.substr(4, 4), std::string("\0\0\0\x05", 4)) << "two areas, a shadow model, portals, nodes";
	EXPECT_NE(compiled.find("shadowmodel"), std::string::npos);
	EXPECT_EQ(compiled.find("BRMl"), std::string::npos) << "no model bodies";

	// the next load cannot use such a file: it parses the text (same stamp, other content) and writes a full one
	cvarSystem->SetCVarString("r_binaryLoadRenderModels", "1");
	world.FreeWorld();
	// The stamp is the same as before, so only the area count can show that the text was read: 4
	// instead of 2.
	Generate("--rooms 4", 1700000000);
	ASSERT_TRUE(world.InitFromMap(MAP));
	EXPECT_EQ(world.NumAreas(), 4);
	EXPECT_NE(kuReadWholeFile(SavedPath(COMPILED)).find("BRMl"), std::string::npos);

	// a whole compiled file with the text's stamp is trusted over the text
	world.FreeWorld();
	Generate("--rooms 2", 1700000000);
	// Four areas from a text with two rooms shows that the compiled file was used.
	ASSERT_TRUE(world.InitFromMap(MAP));
	EXPECT_EQ(world.NumAreas(), 4);
}

TEST_F(WorldLoadTest, TheSameMapIsKeptWhileUnchangedAndReadAgainOnceEdited) {
	Generate("--rooms 3", 1700000000);
	ASSERT_TRUE(world.InitFromMap(MAP));
	world.SetPortalState(1, PORTAL_BLOCKS_VIEW);
	kuRenderModel* area0 = world.ownedModels[0];
	renderEntity_s re;
	// The entity is a plain struct, so the fields not set below must be cleared before it is
	// added.
	memset(&re, 0, sizeof(re));
	re.hModel = area0;
	re.axis = mat3_identity;
	world.AddEntityDef(&re);
	ASSERT_EQ(EntityDefs(world), 4);

	testCommon.Clear();
	ASSERT_TRUE(world.InitFromMap(MAP));
	EXPECT_NE(testCommon.prints.find("kuRenderWorldLocal::InitFromMap: retaining existing map\n"), std::string::npos);
	// The same model pointer shows that the world was kept, since a reload would have made new
	// models.
	EXPECT_EQ(world.ownedModels[0], area0) << "nothing parsed again";
	EXPECT_EQ(EntityDefs(world), 3) << "the game's defs are gone, the area defs made anew";
	EXPECT_EQ(world.GetPortalState(1), 0) << "every portal open";

	// edited: a newer stamp than the loaded world's and than the compiled file's
	Generate("--rooms 5", 1700000500);
	testCommon.Clear();
	ASSERT_TRUE(world.InitFromMap(MAP));
	EXPECT_NE(testCommon.prints.find("kuRenderWorldLocal::InitFromMap: timestamp has changed, reloading.\n"),
	          std::string::npos);
	EXPECT_EQ(world.NumAreas(), 5) << "the edited text, not the old compiled file";
	EXPECT_EQ(world.mapTimeStamp, 1700000500);

	// in production mode the compiled file is trusted whatever the text's stamp
	world.FreeWorld();
	// The text is newer and has two rooms, while the compiled file still holds the five rooms
	// written by the load before.
	Generate("--rooms 2", 1700000900);
	cvarSystem->SetCVarString("com_productionMode", "1");
	ASSERT_TRUE(world.InitFromMap(MAP));
	EXPECT_EQ(world.NumAreas(), 5);
}

TEST_F(WorldLoadTest, NoNameMissingFilesAndWorldsWithoutPortalsEndAsOneArea) {
	ASSERT_TRUE(world.InitFromMap(""));
	EXPECT_EQ(world.NumAreas(), 1);
	EXPECT_EQ(world.numAreaNodes, 1);
	// A negative child is a leaf, with the area stored as -1 - area, so -1 is area 0. With one
	// area, points far from the origin fall in it too.
	EXPECT_EQ(world.areaNodes[0].children[0], -1);
	EXPECT_EQ(world.PointInArea(kuVec3(5000, -3, 7)), 0);
	EXPECT_EQ(EntityDefs(world), 0);
	EXPECT_EQ(world.mapName, "");
	ASSERT_TRUE(world.InitFromMap(nullptr));
	EXPECT_EQ(world.NumAreas(), 1);

	testCommon.Clear();
	// A missing file returns false but still leaves a usable world of one area, unlike the wrong
	// file id below, which leaves no areas.
	EXPECT_FALSE(world.InitFromMap("maps/test/nowhere.map"));
	EXPECT_NE(testCommon.prints.find("kuRenderWorldLocal::InitFromMap: maps/test/nowhere.proc not found\n"),
	          std::string::npos);
	EXPECT_EQ(world.NumAreas(), 1);

	Put(TEXT, "notAProcFile\n");
	testCommon.Clear();
	EXPECT_FALSE(world.InitFromMap(MAP));
	EXPECT_NE(testCommon.prints.find("bad id 'notAProcFile' instead of 'mapProcFile003'"), std::string::npos);
	EXPECT_EQ(world.NumAreas(), 0);
	EXPECT_FALSE(Saved(COMPILED));

	// models and nodes but no portal section: one area, the parsed tree replaced
	Put(TEXT, "MAPPROCFILE003\nmodel { \"_area0\" 0 }\nnodes { 1 ( 1 0 0 0 ) -1 0 }\n");
	ASSERT_TRUE(world.InitFromMap(MAP));
	EXPECT_EQ(world.NumAreas(), 1);
	EXPECT_EQ(world.areaNodes[0].plane[3], 1.0f);
	EXPECT_EQ(EntityDefs(world), 1);
}

TEST_F(WorldLoadTest, BadWorldFilesFailWithTheirMessagesAndLeaveNoWorld) {
	// A row names a generator corruption or carries its own text, never both. Section keywords are
	// compared with case, so "shadowmodel" fails where "shadowModel" loads. A child node must have
	// a higher number than its parent, which keeps a walk down the tree from looping: in the last
	// row node 1 names itself as a child and is refused.
	const struct {
		const char* corrupt;  // a generator corruption, or null
		const char* text;     // else this file
		const char* error;
	} cases[] = {
	    {"area-past-count", nullptr, "R_ParseInterAreaPortals: bad area"},
	    {"child-backwards", nullptr, "R_ParseNodes: bad child node"},
	    {"index-past-verts", nullptr, "R_ParseModel: bad index 9"},
	    {"negative-surfaces", nullptr, "R_ParseModel: bad numSurfaces"},
	    {"huge-verts", nullptr, "R_ParseModel: bad numVerts"},
	    {"no-nodes", nullptr, "kuRenderWorldLocal::InitFromMap: areas without nodes"},
	    {"bad-keyword", nullptr, "kuRenderWorldLocal::InitFromMap: bad token \"Model\""},
	    {"truncated", nullptr, "file maps/test/rooms.proc, line"},
	    {nullptr, "mapProcFile003\nshadowmodel { }\n", "bad token \"shadowmodel\""},
	    {nullptr, "mapProcFile003\ninterAreaPortals { 2 0 }\nnodes { 1 ( 1 0 0 0 ) -1 -2 }\n", "bad area model lookup"},
	    {nullptr, "mapProcFile003\ninterAreaPortals { 1 1 2 0 0 ( 0 0 0 ) ( 1 0 0 ) }\n", "bad numPoints"},
	    {nullptr, "mapProcFile003\nmodel { \"_area0\" 0 }\ninterAreaPortals { 1 0 }\nnodes { 1 ( 1 0 0 0 ) -1 -3 }\n",
	     "bad area number in nodes"},
	    {nullptr, "mapProcFile003\nnodes { -1 }\n", "R_ParseNodes: bad numAreaNodes"},
	    {nullptr, "mapProcFile003\ninterAreaPortals { -1 0 }\n", "R_ParseInterAreaPortals: bad numPortalAreas"},
	    {nullptr, "mapProcFile003\ninterAreaPortals { 1 -1 }\n", "R_ParseInterAreaPortals: bad numInterAreaPortals"},
	    {nullptr, "mapProcFile003\nnodes { 2 ( 1 0 0 0 ) 1 0 ( 1 0 0 0 ) 1 0 }\n", "R_ParseNodes: bad child node 1"},
	};
	for (const auto& c : cases) {
		// Freeing first keeps a world from the row before from being taken for something this
		// failed load left behind.
		world.FreeWorld();
		if (c.corrupt != nullptr) {
			Generate(std::string("--rooms 3 --corrupt ") + c.corrupt);
		} else {
			Put(TEXT, c.text);
		}
		const std::string error = LoadError(MAP);
		EXPECT_NE(error.find(c.error), std::string::npos) << (c.corrupt ? c.corrupt : c.text) << ": " << error;
		EXPECT_EQ(world.NumAreas(), 0) << error;
		EXPECT_EQ(world.ownedModels.Num(), 0) << error;
		// Models parsed before the error must also leave the model manager, or a later load would
		// find a stale one by name.
		EXPECT_EQ(renderModelManager->CheckModel("_area0"), nullptr) << error;
		EXPECT_FALSE(Saved(COMPILED)) << error << ": no compiled file of a failed parse";
	}
	// errors from the text come in the lexer's form
	Put(TEXT, "mapProcFile003\n\nnodes { -1 }\n");
	EXPECT_EQ(LoadError(MAP), "file maps/test/rooms.proc, line 3: R_ParseNodes: bad numAreaNodes");
}

TEST_F(WorldLoadTest, ABadCompiledFileFallsBackToTheTextAndAPartialOneLeavesNothing) {
	Generate("--rooms 3 --shadow", 1700000000);
	ASSERT_TRUE(world.InitFromMap(MAP));
	const std::string good = kuReadWholeFile(SavedPath(COMPILED));
	const std::string snapshot = Snapshot(world);
	// Replaces the compiled file and leaves the text as it was, so a fallback has something to
	// read.
	auto rewrite = [&](const std::string& bytes) {
		FILE* f = fopen(SavedPath(COMPILED).c_str(), "wb");
		ASSERT_NE(f, nullptr);
		fwrite(bytes.data(), 1, bytes.size(), f);
		fclose(f);
	};
	std::string version2 = good;
	// The fourth byte is the version, 1 in a good file.
	version2[3] = 2;
	std::string cutInModel = good.substr(0, good.size() / 2);
	std::string cutAtEnd = good.substr(0, good.size() - 7);
	// whole, but the last node's back child is a leaf of area 99 of three
	std::string areaPastCount = good;
	// This is -100 stored high byte first, and a leaf is -1 - area, so it names area 99. The file
	// reads to its end, and only the check against the area count can refuse it.
	const char leaf99[4] = {'\xff', '\xff', '\xff', '\x9c'};
	areaPastCount.replace(areaPastCount.size() - 4, 4, leaf99, 4);
	for (const std::string& bad : {version2, cutInModel, cutAtEnd, areaPastCount}) {
		world.FreeWorld();
		rewrite(bad);
		ASSERT_TRUE(world.InitFromMap(MAP));
		EXPECT_EQ(Snapshot(world), snapshot) << "the text again, with nothing left of the compiled attempt";
		// Writing the same world with the same stamp gives the same bytes, so the whole files can
		// be compared.
		EXPECT_EQ(kuReadWholeFile(SavedPath(COMPILED)), good) << "a fresh compiled file";
	}
	// an unknown section type is the base library's error, and leaves no world
	std::string badType = good;
	const size_t at = badType.find("interAreaPortals");
	ASSERT_NE(at, std::string::npos);
	// One changed letter keeps the name's length, so the rest of the file still lines up. Here the
	// load raises an error although a good text is there to fall back on.
	badType[at] = 'X';
	world.FreeWorld();
	rewrite(badType);
	EXPECT_EQ(LoadError(MAP), "Binary proc file failed, unexpected type XnterAreaPortals\n");
	EXPECT_EQ(world.NumAreas(), 0);
	EXPECT_EQ(world.ownedModels.Num(), 0);
}

TEST_F(WorldLoadTest, TextureIslandsAreRecentredApartAndShadowModelsPairTheirVertices) {
	// two islands in one surface: s 10.2 .. 12.6 (shift 11) and -3.5 .. -1.0 (shift -2); t stays small
	Put(TEXT,
	    "mapProcFile003\n"
	    "model { \"_area0\" 1 { \"textures/test/two\" 6 6\n"
	    "( 0 0 0 10.2 0 0 0 1 ) ( 1 0 0 12.6 0 0 0 1 ) ( 0 1 0 10.2 0.5 0 0 1 )\n"
	    "( 5 0 0 -3.5 0 0 0 1 ) ( 6 0 0 -1.0 0 0 0 1 ) ( 5 1 0 -3.5 0.5 0 0 1 )\n"
	    "0 1 2 3 4 5 } }\n"
	    "shadowModel { \"_prelight_x\" 5 3 3 6 7 ( 1 2 3 ) ( 4 5 6 ) ( 7 8 9 ) ( 1 1 1 ) ( 2 2 2 ) 0 1 2 2 3 4 }\n");
	ASSERT_TRUE(world.InitFromMap(MAP));
	const srfTriangles_t* tri = world.ownedModels[0]->Surface(0)->geometry;
	// Whole numbers are taken off s, which leaves a repeating texture looking the same: 10.2 - 11
	// = -0.8 and 12.6 - 11 = 1.6 in the first island, -3.5 + 2 = -1.5 and -1.0 + 2 = 1.0 in the
	// second.
	const float want[6] = {-0.8f, 1.6f, -0.8f, -1.5f, 1.0f, -1.5f};
	for (int v = 0; v < 6; v++) {
		EXPECT_NEAR(tri->verts[v].GetTexCoordS(), want[v], 0.002f) << v;
	}
	const srfTriangles_t* shadow = world.ownedModels[1]->Surface(0)->geometry;
	// Five points make three pairs, so numVerts counts pairs. The fifth point is entry 4 with w 1,
	// and entry 5 is left zero to fill the last pair.
	EXPECT_EQ(shadow->numVerts, 3);
	EXPECT_EQ(shadow->verts, nullptr);
	EXPECT_EQ(shadow->numIndexes, 6);
	EXPECT_EQ(shadow->capPlaneBits, 7);
	EXPECT_EQ(shadow->preLightShadowVerts[4].xyzw, kuVec4(2, 2, 2, 1));
	EXPECT_EQ(shadow->preLightShadowVerts[5].xyzw, kuVec4(0, 0, 0, 0));
	EXPECT_EQ(shadow->bounds[1], kuVec3(7, 8, 9));
	// the model's bounds grow from the zero box of an empty model, so they hold its origin
	EXPECT_EQ(world.ownedModels[1]->Bounds()[0], kuVec3(0, 0, 0));
	EXPECT_EQ(world.ownedModels[1]->Bounds()[1], kuVec3(7, 8, 9));
}

TEST_F(WorldLoadTest, OnlyTheAreaWhoseModelShowsThePortalSkyNeedsIt) {
	Put(TEXT,
	    "mapProcFile003\n"
	    "model { \"_area0\" 0 }\n"
	    "model { \"_area1\" 1 { \"textures/smf/portal_sky\" 3 3 ( 0 0 0 0 0 0 0 1 ) ( 1 0 0 1 0 0 0 1 )"
	    " ( 0 1 0 0 1 0 0 1 ) 0 1 2 } }\n"
	    "interAreaPortals { 2 0 }\n"
	    "nodes { 1 ( 1 0 0 0 ) -2 -1 }\n");
	ASSERT_TRUE(world.InitFromMap(MAP));
	EXPECT_FALSE(world.CheckAreaForPortalSky(0));
	EXPECT_TRUE(world.CheckAreaForPortalSky(1));
	// An area number past the end is answered with false, not an error.
	EXPECT_FALSE(world.CheckAreaForPortalSky(7));
}

TEST_F(WorldLoadTest, FreeingReportsALeftOverReferenceOnlyAfterFreeingEverything) {
	Generate("--rooms 2");
	ASSERT_TRUE(world.InitFromMap(MAP));
	// a light reference no def owns any more
	areaLink_t* stray = world.areaLinkPool.Alloc();
	memset(stray, 0, sizeof(*stray));
	portalArea_t& area = world.portalAreas[1];
	stray->areaNext = area.lightRefs.areaNext;
	stray->areaPrev = &area.lightRefs;
	area.lightRefs.areaNext->areaPrev = stray;
	area.lightRefs.areaNext = stray;
	testCommon.errors.clear();
	// The error is raised after the cleanup, so the checks below find the areas, the models and
	// the link pool already empty.
	EXPECT_THROW(world.FreeWorld(), kuException);
	ASSERT_FALSE(testCommon.errors.empty());
	EXPECT_EQ(testCommon.errors.back(), "FreeWorld: unexpected remaining lightRefs");
	EXPECT_EQ(world.NumAreas(), 0);
	EXPECT_EQ(world.ownedModels.Num(), 0);
	EXPECT_EQ(world.areaLinkPool.GetTotalCount(), 0);
	EXPECT_EQ(renderModelManager->CheckModel("_area1"), nullptr);
}

TEST_F(WorldLoadTest, RunningOutOfMemoryAnywhereInEitherReaderLeavesNoWorld) {
	Generate("--rooms 2 --shadow --inline", 1700000000);
	// The text reader is swept first, then the compiled one.
	for (bool compiled : {false, true}) {
		if (compiled) {
			ASSERT_TRUE(world.InitFromMap(MAP));  // writes the compiled file the second sweep reads
		}
		bool completed = false;
		// Makes the nth allocation fail, with n growing until a load gets through without meeting
		// the failure. The upper limit stops a load that never completes.
		for (int64_t n = 1; !completed && n < 100000; n++) {
			world.FreeWorld();
			Mem_TestFailAllocation(n);
			try {
				world.InitFromMap(MAP);
				// Returning normally is not enough, as a load may get past a refused allocation;
				// the sweep ends only when none was refused.
				completed = !Mem_TestAllocationFailed();
			} catch (const kuException&) {
			} catch (const kuTestFatalError&) {
			} catch (const std::bad_alloc&) {
				// windings come from operator new
			}
			// The flag is read before the failure is switched off, and it is switched off before
			// FreeWorld runs, so cleanup isn't hit by it.
			const bool failed = Mem_TestAllocationFailed();
			Mem_TestFailAllocation(0);
			if (failed) {
				// Either no world or the whole two-area world may be there, but nothing in
				// between.
				EXPECT_TRUE(world.NumAreas() == 0 || world.NumAreas() == 2) << n;
				world.FreeWorld();
				EXPECT_EQ(world.ownedModels.Num(), 0) << n;
			}
		}
		EXPECT_TRUE(completed) << (compiled ? "compiled" : "text");
		// The last round of the sweep completed, so its world is still loaded.
		EXPECT_EQ(world.NumAreas(), 2);
	}
}

}  // namespace

namespace {

TEST_F(WorldLoadTest, ACompiledWorldWrittenByTheGeneratorLoadsWithoutItsText) {
	const std::string dir = root + "/S/base/generated/maps/fuzz";
	ASSERT_EQ(system(("/usr/bin/python3 tools/make_world.py --compiled-seeds '" + dir + "'").c_str()), 0);
	// The map's name decides the compiled file's name, so the generated file is renamed to match
	// bin.map. No text of that name is written.
	ASSERT_EQ(rename((dir + "/rooms3.bproc").c_str(), (dir + "/bin.bproc").c_str()), 0);
	ASSERT_TRUE(world.InitFromMap("maps/fuzz/bin.map"));
	EXPECT_EQ(world.NumAreas(), 3);
	EXPECT_EQ(world.NumPortals(), 2);
	ASSERT_EQ(world.ownedModels.Num(), 3);
	EXPECT_EQ(world.ownedModels[1]->NumSurfaces(), 2);
	EXPECT_EQ(world.ownedModels[1]->Surface(0)->geometry->numIndexes, 24);
	EXPECT_EQ(world.PointInArea(kuVec3(320, 0, 0)), 2);
	EXPECT_EQ(EntityDefs(world), 3);
}

}  // namespace
