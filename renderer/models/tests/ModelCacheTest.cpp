// The static model's compiled cache: a written model reads back field for field and the independent reader in
// tools/models/ parses the same bytes; stamps and production mode; and no damaged or short cache is ever
// taken (every cut, every broken count and index, every failed allocation).

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "framework/console/CVarSystem.h"
#include "framework/files/tests/MemoryFile.h"
#include "kulib/Heap.h"
#include "renderer/models/BinaryFile.h"
#include "renderer/models/tests/ModelTestSupport.h"
#include "tests/support/TestCommon.h"

namespace {

// Writes static models to a cache in memory, loads the bytes into fresh models and compares the
// two through Snapshot. Build makes the model most tests use, and Write and Load wrap the memory
// file, so a test can cut or patch the bytes in between. The layout is checked twice more: by the
// Python reader, whose output has to equal Summary, and by byte offsets worked out by hand. Load
// takes a source stamp that must match the stored one unless com_productionMode is set, so the
// damage tests pass the matching stamp to rule that cause out.
class ModelCacheTest : public DeclTest {
protected:
	void SetUp() override {
		DeclTest::SetUp();
		// The materials are written before Start, so they are in place when the declarations are
		// set up.
		Put("materials/test.mtr", MODEL_TEST_MATERIALS);
		Start();
	}
	void TearDown() override {
		// The stamp test leaves this variable at 1, and in that mode later tests would accept
		// caches whatever their stamp.
		cvarSystem->SetCVarInteger("com_productionMode", 0);
		DeclTest::TearDown();
	}
	void Add(kuRenderModelStatic& m, const char* material, srfTriangles_t* tri, int id) {
		modelSurface_t s = {id, material != nullptr ? declManager->FindMaterial(material) : nullptr, tri};
		m.AddSurface(s);
	}
	// Every kind of surface the cache carries: cleaned up with silhouettes, with dominant triangles, a
	// shadow volume of shadow vertices only, one without material and one without geometry.
	void Build(kuRenderModelStatic& m) {
		m.InitEmpty("models/cache/crate.lwo");
		Add(m, "textures/test/lit", Box(-4, 4), 1);
		Add(m, "textures/test/unsmoothed", Square(0, 2), 2);
		// Only the two surfaces added so far are finished. Those added below keep exactly the
		// values set here.
		m.FinishSurfaces();
		srfTriangles_t* volume = R_AllocStaticTriSurf();
		// Four shadow vertices go with numVerts = 2, as the cache demands two for each vertex.
		// Index 3 below is therefore valid although it exceeds numVerts: the indexes of a volume
		// are bounded by its shadow vertices.
		R_AllocStaticTriSurfPreLightShadowVerts(volume, 4);
		for (int i = 0; i < 4; i++) {
			volume->preLightShadowVerts[i].xyzw = kuVec4((float)i, 1, 2, (float)(i & 1));
		}
		R_AllocStaticTriSurfIndexes(volume, 3);
		volume->indexes[0] = 0;
		volume->indexes[1] = 3;
		volume->indexes[2] = 1;
		volume->numVerts = 2;
		volume->numIndexes = 3;
		volume->numIndexesNoCaps = 3;
		volume->capPlaneBits = 5;
		Add(m, "textures/test/lit", volume, 3);
		Add(m, nullptr, Square(5, 6), 4);
		// The negative identifier shows that the sign survives the round trip.
		Add(m, "textures/test/lit", nullptr, -7);
		// Set after the last AddSurface, so these are the values that get written. The stamp 4321
		// is looked for by name in the tests below.
		m.numAddedSurfaces = 1;
		m.modifiedFrame = 12;
		m.timeStamp = 4321;
		m.reloadable = true;
	}
	// With a null stamp the model's own timeStamp is written in its place.
	std::vector<unsigned char> Write(const kuRenderModelStatic& m, int64_t* stamp) {
		kuTestMemoryFile f;
		m.WriteBinaryModel(&f, stamp);
		return f.data;
	}
	bool Load(kuRenderModelStatic& m, const std::vector<unsigned char>& bytes, int64_t stamp) {
		kuTestMemoryFile f(bytes);
		return m.LoadBinaryModel(&f, stamp);
	}
};

// What tools/models/read_model_cache.py prints for the model's cache.
std::string Summary(const kuRenderModelStatic& m, int64_t stamp) {
	// The text has to match the tool's output character for character, so a change to the format
	// here needs the same change in the Python reader.
	std::string s;
	char line[1024];
	auto add = [&s, &line]() { s += line, s += "\n"; };
	snprintf(line, sizeof(line), "stamp %lld", (long long)stamp), add();
	snprintf(line, sizeof(line), "surfaces %d", m.NumSurfaces()), add();
	for (int i = 0; i < m.NumSurfaces(); i++) {
		const modelSurface_t* surf = m.Surface(i);
		const char* material = surf->shader != nullptr ? surf->shader->GetName() : "";
		const srfTriangles_t* t = surf->geometry;
		// Such a surface has only its short line; the fields below would be read through a null
		// pointer.
		if (t == nullptr) {
			snprintf(line, sizeof(line), "surface %d id %d material %s geometry 0", i, surf->id, material), add();
			continue;
		}
		// Stays -1 for geometry without indexes.
		int max = -1;
		for (int j = 0; j < t->numIndexes; j++) {
			max = t->indexes[j] > max ? t->indexes[j] : max;
		}
		// Arrays that may be absent are printed as the count they hold. The shadow volume from
		// Build gives verts 2, present 0, shadow 4, indexes 3 and max 3.
		snprintf(line, sizeof(line),
		         "surface %d id %d material %s geometry 1 flags %d%d%d%d verts %d present %d shadow %d indexes %d "
		         "max %d sil %d mirrored %d dup %d edges %d dominant %d caps %d %d %d bounds %g %g %g %g %g %g",
		         i, surf->id, material, t->deriveNormals, t->tangentsDerived, t->closedHull, t->borrowedIndexes,
		         t->numVerts, t->verts != nullptr ? t->numVerts : 0,
		         t->preLightShadowVerts != nullptr ? t->numVerts * 2 : 0, t->numIndexes, max,
		         t->silIndexes != nullptr ? t->numIndexes : 0, t->numMirroredVerts, t->numDupVerts, t->numSilEdges,
		         t->dominantTris != nullptr, t->numIndexesNoFrontCaps, t->numIndexesNoCaps, t->capPlaneBits,
		         t->bounds[0][0], t->bounds[0][1], t->bounds[0][2], t->bounds[1][0], t->bounds[1][1], t->bounds[1][2]);
		add();
	}
	snprintf(line, sizeof(line), "bounds %g %g %g %g %g %g", m.bounds[0][0], m.bounds[0][1], m.bounds[0][2],
	         m.bounds[1][0], m.bounds[1][1], m.bounds[1][2]);
	add();
	snprintf(line, sizeof(line), "added %d modified %d archived %d", m.numAddedSurfaces, m.modifiedFrame,
	         m.demoArchivedFrame);
	add();
	snprintf(line, sizeof(line), "name %s", m.Name()), add();
	snprintf(line, sizeof(line), "flags %d%d%d%d%d%d%d%d%d", m.isStaticWorldModel, m.defaulted, m.purged, m.partialLoad,
	         m.reloadable, m.levelLoadReferenced, m.hasDrawingSurfaces, m.hasInteractingSurfaces,
	         m.hasShadowCastingSurfaces);
	add();
	// The tool's output has to end with this line as well.
	return s + "left 0\n";
}

// The tool's path is relative, so the test has to run from the directory that holds tools/. If the
// command cannot be started, the text returned matches no Summary and the comparison fails.
std::string RunReader(const std::string& path) {
	FILE* p = popen(("/usr/bin/python3 tools/models/read_model_cache.py '" + path + "'").c_str(), "r");
	if (p == nullptr) {
		return "<no python>";
	}
	std::string out;
	char buf[512];
	for (size_t n; (n = fread(buf, 1, sizeof(buf), p)) > 0;) {
		// fread does not terminate the buffer, so the length is passed along.
		out.append(buf, n);
	}
	pclose(p);
	return out;
}

TEST_F(ModelCacheTest, AWrittenModelReadsBackFieldForFieldAndTheToolReadsTheSameBytes) {
	kuRenderModelStatic m;
	Build(m);
	// Without silhouette edges and dominant triangles in the model, the round trip would pass
	// without having covered those arrays.
	ASSERT_NE(m.Surface(0)->geometry->silEdges, nullptr);
	ASSERT_NE(m.Surface(1)->geometry->dominantTris, nullptr);
	// Too large for 32 bits, so a stamp cut to its lower half would be noticed.
	int64_t stamp = 987654321012LL;
	const std::vector<unsigned char> bytes = Write(m, &stamp);
	kuRenderModelStatic back;
	ASSERT_TRUE(Load(back, bytes, stamp));
	std::string want = Snapshot(m);
	// the stamp read is the one written
	const std::string from = "stamp 4321 ", to = "stamp 987654321012 ";
	want.replace(want.find(from), from.size(), to);
	EXPECT_EQ(Snapshot(back), want);

	const std::string path = root + "/S/crate.blwo";
	FILE* f = fopen(path.c_str(), "wb");
	ASSERT_NE(f, nullptr);
	fwrite(bytes.data(), 1, bytes.size(), f);
	// Closing flushes the bytes to disk before the tool opens the file.
	fclose(f);
	EXPECT_EQ(RunReader(path), Summary(m, stamp));

	// with no stamp given, the model's own
	kuRenderModelStatic own;
	EXPECT_TRUE(Load(own, Write(m, nullptr), 4321));
	EXPECT_EQ(own.Timestamp(), 4321);
}

TEST_F(ModelCacheTest, ASurfaceWithoutGeometryTakesItsIdentifierNameAndOneByte) {
	kuRenderModelStatic m;
	m.InitEmpty("x");
	Add(m, "textures/test/lit", nullptr, 0x01020304);
	const std::vector<unsigned char> bytes = Write(m, nullptr);
	const std::string material = "textures/test/lit";
	// Guards the fixed offsets below: 16 bytes of header, 4 of identifier, 4 of name length, 17 of
	// name and 1 that tells whether geometry follows.
	ASSERT_GE(bytes.size(), 16 + 8 + material.size() + 1);
	// The two numbers differ in byte order: the identifier is stored high byte first, the name
	// length low byte first (17, 0, 0, 0).
	const std::vector<unsigned char> want = {1, 2, 3, 4, (unsigned char)material.size(), 0, 0, 0};
	EXPECT_EQ(std::vector<unsigned char>(bytes.begin() + 16, bytes.begin() + 24), want);
	EXPECT_EQ(bytes[24 + material.size()], 0);
	EXPECT_EQ(std::vector<unsigned char>(bytes.begin(), bytes.begin() + 4),
	          (std::vector<unsigned char>{'B', 'R', 'M', 'l'}));
}

// The stamps have to be equal, not merely recent enough: against a stored 1000, both 999 and 1001
// are refused. In production mode even -1 is accepted.
TEST_F(ModelCacheTest, OutsideProductionModeOnlyTheSameStampIsTaken) {
	kuRenderModelStatic m;
	Build(m);
	int64_t stamp = 1000;
	const std::vector<unsigned char> bytes = Write(m, &stamp);
	const struct {
		int production;
		int64_t source;
		bool taken;
	} cases[] = {{0, 1000, true}, {0, 1001, false}, {0, 999, false}, {0, -1, false}, {1, 5, true}, {1, -1, true}};
	for (const auto& c : cases) {
		cvarSystem->SetCVarInteger("com_productionMode", c.production);
		kuRenderModelStatic back;
		EXPECT_EQ(Load(back, bytes, c.source), c.taken) << c.production << " " << c.source;
		EXPECT_EQ(back.Timestamp(), 1000) << "the stored stamp, taken or not";
	}
	std::vector<unsigned char> other = bytes;
	// Changes the last of the four leading bytes. Production mode is on, so the stamp cannot be
	// the reason for the refusal.
	other[3] = 'k';
	kuRenderModelStatic back;
	cvarSystem->SetCVarInteger("com_productionMode", 1);
	EXPECT_FALSE(Load(back, other, 1000));
	EXPECT_FALSE(back.LoadBinaryModel(nullptr, 1000));
}

TEST_F(ModelCacheTest, ACacheCutShortAnywhereIsRefusedAndLeavesNothing) {
	kuRenderModelStatic m;
	Build(m);
	int64_t stamp = 7;
	const std::vector<unsigned char> bytes = Write(m, &stamp);
	// Runs from no bytes at all to all but the last one. The stamp matches throughout, so only the
	// missing end can cause the refusal.
	for (size_t cut = 0; cut < bytes.size(); cut++) {
		kuRenderModelStatic back;
		back.InitEmpty("fresh");
		EXPECT_FALSE(Load(back, std::vector<unsigned char>(bytes.begin(), bytes.begin() + cut), 7)) << cut;
		// Surfaces read before the cut must not stay behind in the model.
		EXPECT_EQ(back.NumSurfaces(), 0) << cut;
	}
}

// Byte offsets of the fields of a one-surface cache of a cleaned-up square (4 vertices, 6 indexes).
struct squareCache_t {
	// Offsets of single fields, most of them 32-bit numbers. The first... entries point at the
	// first element of an array of 16-bit indexes, and dominant is a single byte.
	size_t numVerts, vertsPresent, numShadow, numIndexes, firstIndex, silPresent, firstSil, numMirrored, numDup,
	    numEdges, firstEdge, dominant, firstDominant, caps, added;
};

TEST_F(ModelCacheTest, BrokenCountsAndIndexesAreRefused) {
	kuRenderModelStatic m;
	m.InitEmpty("s");
	Add(m, "textures/test/unsmoothed", Square(0, 1), 0);
	m.FinishSurfaces();
	const srfTriangles_t* t = m.Surface(0)->geometry;
	ASSERT_EQ(t->numVerts, 4);
	ASSERT_EQ(t->numIndexes, 6);
	// Mirrored and duplicated vertices would add entries between the counts and shift the offsets
	// that follow, so the square must have none.
	ASSERT_EQ(t->numMirroredVerts, 0);
	ASSERT_EQ(t->numDupVerts, 0);
	ASSERT_GT(t->numSilEdges, 0);
	int64_t stamp = 1;
	const std::vector<unsigned char> bytes = Write(m, &stamp);
	squareCache_t o;
	const size_t nameLen = strlen("textures/test/unsmoothed");
	// The material name has 24 characters, which puts numVerts at 16 + 4 + 4 + 24 + 1 + 24 + 4 + 4
	// = 81. From there the offsets build on each other: 32 bytes for each of 4 vertices put
	// numShadow at 81 + 4 + 4 + 128 = 217, and six 16-bit indexes take 12 bytes.
	o.numVerts = 16 + 4 + 4 + nameLen + 1 + 24 + 4 + 4;
	o.vertsPresent = o.numVerts + 4;
	o.numShadow = o.vertsPresent + 4 + 4 * 32;
	o.numIndexes = o.numShadow + 4;
	o.firstIndex = o.numIndexes + 4;
	o.silPresent = o.firstIndex + 12;
	o.firstSil = o.silPresent + 4;
	o.numMirrored = o.firstSil + 12;
	o.numDup = o.numMirrored + 4;
	o.numEdges = o.numDup + 4;
	o.firstEdge = o.numEdges + 4;
	// A silhouette edge takes 8 bytes: two triangle numbers, then two vertex numbers, 16 bits
	// each.
	o.dominant = o.firstEdge + t->numSilEdges * 8;
	o.firstDominant = o.dominant + 1;
	o.caps = o.firstDominant + 4 * 16;
	o.added = o.caps + 12 + 24;
	// After the added count come the rest of its three numbers, the name's length, the one-letter
	// name and nine flag bytes. If the layout changes, the test stops here instead of patching the
	// wrong fields.
	ASSERT_EQ(bytes.size(), o.added + 12 + 4 + 1 + 9);
	// Stores high byte first, as the fields patched here are; big16 does the same for the 16-bit
	// indexes.
	auto big = [](std::vector<unsigned char>& b, size_t at, uint32_t v) {
		b[at] = (unsigned char)(v >> 24), b[at + 1] = (unsigned char)(v >> 16);
		b[at + 2] = (unsigned char)(v >> 8), b[at + 3] = (unsigned char)v;
	};
	auto big16 = [](std::vector<unsigned char>& b, size_t at, uint16_t v) {
		b[at] = (unsigned char)(v >> 8), b[at + 1] = (unsigned char)v;
	};
	// Each case breaks one field of an otherwise valid cache, often by the smallest step: with 4
	// vertices index 4 is the first bad one, with 2 triangles number 2, with 6 indexes a count of
	// 7. The 5 is within range but no multiple of three.
	const struct {
		const char* what;
		size_t at;
		int bits;  // 32 or 16
		uint32_t value;
	} cases[] = {
	    {"negative surface count", 12, 32, 0xFFFFFFFF},
	    {"surface count past the bytes", 12, 32, 100000},
	    {"negative vertex count", o.numVerts, 32, 0xFFFFFFFF},
	    {"vertex count past the 16-bit limit", o.numVerts, 32, 70000},
	    {"vertices present differ from the count", o.vertsPresent, 32, 3},
	    {"shadow vertices not twice the vertices", o.numShadow, 32, 3},
	    {"indexes not triangles", o.numIndexes, 32, 5},
	    {"huge index count", o.numIndexes, 32, 0x7FFFFFFF},
	    {"index past the vertices", o.firstIndex, 16, 4},
	    {"silhouette indexes of another count", o.silPresent, 32, 3},
	    {"silhouette index past the vertices", o.firstSil, 16, 9},
	    {"mirrored vertices past the vertices", o.numMirrored, 32, 5},
	    {"negative duplicates", o.numDup, 32, 0xFFFFFFF0},
	    {"edges past the indexes", o.numEdges, 32, 7},
	    {"edge of a missing triangle", o.firstEdge, 16, 2},
	    {"edge of a missing vertex", o.firstEdge + 4, 16, 4},
	    {"dominant corner past the vertices", o.firstDominant, 16, 4},
	    {"shadow caps past the indexes", o.caps, 32, 7},
	    {"more added surfaces than surfaces", o.added, 32, 2},
	    {"negative added surfaces", o.added, 32, 0xFFFFFFFF},
	};
	kuRenderModelStatic clean;
	// The unpatched bytes load, so each refusal below is due to the patched field alone.
	ASSERT_TRUE(Load(clean, bytes, 1));
	for (const auto& c : cases) {
		std::vector<unsigned char> bad = bytes;
		if (c.bits == 32) {
			big(bad, c.at, c.value);
		} else {
			big16(bad, c.at, (uint16_t)c.value);
		}
		kuRenderModelStatic back;
		EXPECT_FALSE(Load(back, bad, 1)) << c.what;
		EXPECT_EQ(back.NumSurfaces(), 0) << c.what;
	}
	// the shared-indexes byte is kept in the file, but read arrays are the surface's own (freed with it)
	std::vector<unsigned char> shared = bytes;
	// The byte just before numVerts is the shared-indexes flag.
	shared[o.numVerts - 1] = 1;
	kuRenderModelStatic back;
	ASSERT_TRUE(Load(back, shared, 1));
	EXPECT_FALSE(back.Surface(0)->geometry->borrowedIndexes);
}

TEST_F(ModelCacheTest, RunningOutOfMemoryAnywhereInTheReaderLeavesNothing) {
	kuRenderModelStatic m;
	Build(m);
	int64_t stamp = 3;
	const std::vector<unsigned char> bytes = Write(m, &stamp);
	// Snapshot is called twice on an unchanged model, so the position found in one text holds for
	// the other. 10 is the length of "stamp 4321".
	const std::string want = Snapshot(m).replace(Snapshot(m).find("stamp 4321"), 10, "stamp 3");
	const int runs = kuTestSweepAllocationFailures([&]() {
		kuRenderModelStatic back;
		// A failed allocation has to surface as a plain false from the load. When the load does
		// succeed, the model must be complete, not merely accepted.
		if (!Load(back, bytes, 3)) {
			return false;
		}
		EXPECT_EQ(Snapshot(back), want);
		return true;
	});
	EXPECT_GT(runs, 5);
}

}  // namespace
