// The binary collision caches: a record read back equals the model written,
// a map cache gives the models its text gave, a reader of its own in tools/
// parses both files, stale, foreign and damaged caches are refused and the
// source used, render models become cached collision models, and readers
// leak nothing when allocations fail.

#include <cmath>
#include <cstring>
#include <functional>

#include "cm/tests/CollisionModelFixture.h"
#include "framework/files/File.h"
#include "renderer/models/Model.h"
#include "renderer/models/ModelManager.h"
#include "renderer/models/Model_local.h"
#include "renderer/world/TriSurf.h"
#include "tests/support/ProgramRun.h"

namespace {

// Everything a model holds but its visit stamps and side caches; node lists by their record numbers,
// sorted when the order may differ.
std::string Describe(const cm_model_s* m, bool sortLists) {
	// Two models are compared by comparing these texts, so a field left out here is a field the
	// tests can't see differ. Floats pass through ToString with 3 or 4 decimals or through the
	// stream's default precision, so smaller differences don't show.
	std::ostringstream out;
	out << m->name.c_str() << " c" << m->contents << " x" << m->isConvex << " b" << m->bounds[0].ToString(3) << "/"
	    << m->bounds[1].ToString(3) << "\n";
	out << "counts " << m->numVertices << " " << m->numEdges << " " << m->numPolygons << " " << m->polygonMemory << " "
	    << m->numBrushes << " " << m->brushMemory << " " << m->numNodes << " " << m->numPolygonRefs << " "
	    << m->numBrushRefs << " " << m->numInternalEdges << " " << m->numSharpEdges << " " << m->numRemovedPolygons
	    << " " << m->numMergedPolygons << " " << m->memoryUsed << "\n";
	for (int i = 0; i < m->numVertices; i++) {
		out << "v " << m->vertices[i].pos.ToString(4) << "\n";
	}
	// Starts at 1 because edge 0 is never used: polygons give an edge's direction by the sign of
	// its number, and 0 has no sign.
	for (int i = 1; i < m->numEdges; i++) {
		const cm_edge_s& e = m->edges[i];
		out << "e " << e.vertexNum[0] << " " << e.vertexNum[1] << " " << e.internal << " " << e.numUsers << " "
		    << e.normal.ToString(4) << "\n";
	}
	// Filled by the walk below in order of first meeting, so a polygon or brush that sits in
	// several nodes is described once.
	std::vector<const cm_polygon_s*> polys;
	std::vector<const cm_brush_s*> brushes;
	std::ostringstream tree;
	std::function<void(const cm_node_s*)> walk = [&](const cm_node_s* n) {
		std::vector<int> pl, bl;
		for (const cm_polygonRef_s* r = n->polygons; r; r = r->next) {
			// References whose polygon is null are passed over. The record doesn't hold them
			// either, so counting them would make a written and a reread model differ.
			if (r->polygon) {
				auto it = std::find(polys.begin(), polys.end(), r->polygon);
				if (it == polys.end()) {
					polys.push_back(r->polygon);
					it = polys.end() - 1;
				}
				pl.push_back((int)(it - polys.begin()));
			}
		}
		for (const cm_brushRef_s* r = n->brushes; r; r = r->next) {
			if (r->brush) {
				auto it = std::find(brushes.begin(), brushes.end(), r->brush);
				if (it == brushes.end()) {
					brushes.push_back(r->brush);
					it = brushes.end() - 1;
				}
				bl.push_back((int)(it - brushes.begin()));
			}
		}
		// The tree line gives the split and the number of live references in both lists. The order
		// of the references is checked through NodeLists instead.
		tree << "n " << n->axis << " " << n->dist << " " << pl.size() << " " << bl.size() << "\n";
		// An axis of -1 marks a leaf, whose children must not be followed.
		if (n->axis != -1) {
			walk(n->children[0]);
			walk(n->children[1]);
		}
	};
	// Must run before the loops below, since it is what fills polys and brushes.
	walk(m->node);
	out << tree.str();
	std::vector<std::string> lines;
	for (const cm_polygon_s* p : polys) {
		std::ostringstream l;
		l << "p " << p->numEdges << " (";
		for (int i = 0; i < p->numEdges; i++) {
			l << " " << p->edges[i];
		}
		// Materials are described by name, with "-" for null, so the text holds no addresses.
		l << " ) " << p->plane.Normal().ToString(4) << " " << p->plane.Dist() << " " << p->bounds[0].ToString(3) << "/"
		  << p->bounds[1].ToString(3) << " " << p->contents << " " << (p->material ? p->material->GetName() : "-");
		lines.push_back(l.str());
	}
	for (const cm_brush_s* b : brushes) {
		std::ostringstream l;
		l << "b " << b->numPlanes;
		for (int i = 0; i < b->numPlanes; i++) {
			l << " " << b->planes[i].Normal().ToString(4) << " " << b->planes[i].Dist();
		}
		l << " " << b->bounds[0].ToString(3) << "/" << b->bounds[1].ToString(3) << " " << b->contents << " "
		  << (b->material ? b->material->GetName() : "-") << " " << b->primitiveNum;
		lines.push_back(l.str());
	}
	// Reading reverses the node lists, which changes the order in which polygons and brushes are
	// first met. Sorting their lines removes that difference, while the tree lines above stay in
	// walk order and must match exactly.
	if (sortLists) {
		std::sort(lines.begin(), lines.end());
	}
	for (const std::string& l : lines) {
		out << l << "\n";
	}
	return out.str();
}

// Each node's polygon references, in list order, by polygon address.
std::vector<std::vector<const cm_polygon_s*>> NodeLists(const cm_node_s* node) {
	std::vector<std::vector<const cm_polygon_s*>> out;
	std::function<void(const cm_node_s*)> walk = [&](const cm_node_s* n) {
		// One list per node, parent before children. The loop below uses out.back(), so it has to
		// finish before the children append lists of their own. Null polygons are kept here,
		// unlike in Describe, so a caller that follows the pointers needs a model without them.
		out.emplace_back();
		for (const cm_polygonRef_s* r = n->polygons; r; r = r->next) {
			out.back().push_back(r->polygon);
		}
		if (n->axis != -1) {
			walk(n->children[0]);
			walk(n->children[1]);
		}
	};
	walk(node);
	return out;
}

class CollisionCacheTest : public CollisionModelTest {
protected:
	void TearDown() override {
		// One test switches production mode on, and a failed assertion may leave it early.
		// Resetting here keeps the looser stamp check out of the tests that follow.
		cvarSystem->SetCVarInteger("com_productionMode", 0);
		CollisionModelTest::TearDown();
	}
	void MakeMap(const std::string& name, const std::string& scene, int grid = 4) {
		const std::string path = root + "/B/base/maps/" + name + ".map";
		// The script path is relative, so the tests have to run from the directory that holds
		// tools/. A failed assertion here leaves just this helper, and the calling test goes on.
		ASSERT_EQ(system(("/usr/bin/python3 tools/make_cm_map.py '" + path + "' --scene " + scene + " --grid " +
		                  std::to_string(grid))
		                     .c_str()),
		          0);
		ASSERT_TRUE(mapFile.Parse(("maps/" + name).c_str()));
	}
	std::string Record(cm_model_s* m, int64_t stamp) {
		kuFile_Memory f("record");
		cm.WriteBinaryModelToFile(m, &f, stamp);
		// The length is passed because a record is full of zero bytes and a plain C string would
		// end at the first one.
		return std::string(f.GetDataPtr(), f.Length());
	}
	// Returns null when the record is refused. Otherwise the caller owns the model and must pass
	// it to FreeModel, since it is not placed in a slot of the manager.
	cm_model_s* Read(const std::string& bytes, int64_t stamp) {
		kuFile_Memory f("record.bcmodel", bytes.data(), (int)bytes.size());
		return cm.LoadBinaryModelFromFile(&f, stamp);
	}
	// A cache the manager wrote, under the save path.
	static std::string Bytes(const std::string& rel, const std::string& root) {
		const std::vector<uint8_t> b = kuReadHostFile(root + "/S/base/" + rel);
		return std::string(b.begin(), b.end());
	}
	// The room's two models built from its map, in slots 0 and 1.
	void BuildRoom() {
		MakeMap("room", "room");
		// With no text or cache for this map yet, this load builds the models from the map itself
		// and writes the text that later loads read.
		cm.LoadMap(&mapFile);
		ASSERT_EQ(cm.numModels, 2);
	}
};

TEST_F(CollisionCacheTest, ARecordReadBackIsTheModelWrittenWithItsListsReversed) {
	BuildRoom();
	for (int slot = 0; slot < 2; slot++) {
		cm_model_s* a = cm.models[slot];
		const std::string bytes = Record(a, 1234);
		// A record opens with four fixed bytes and the stamp as a big-endian 64-bit number: 1234
		// is 0x04D2, so six zero bytes come before 04 D2. The explicit length of 12 keeps the
		// zeros in the string.
		ASSERT_EQ(bytes.compare(0, 12, std::string("\x42\x4F\x00\x64\0\0\0\0\0\0\x04\xD2", 12)), 0);
		cm_model_s* b = Read(bytes, 1234);
		ASSERT_NE(b, nullptr);
		EXPECT_EQ(Describe(b, true), Describe(a, true));
		// each node's list comes back reversed
		auto la = NodeLists(a->node), lb = NodeLists(b->node);
		ASSERT_EQ(la.size(), lb.size());
		std::vector<const cm_polygon_s*> pa, pb;
		for (size_t n = 0; n < la.size(); n++) {
			ASSERT_EQ(la[n].size(), lb[n].size()) << n;
			for (size_t k = 0; k < la[n].size(); k++) {
				// the same record: compare by its first edge and edge count
				const cm_polygon_s* x = la[n][k];
				// The mirrored place in the reversed list: in a list of 3, entry 0 is compared
				// with entry 2 and entry 1 with itself.
				const cm_polygon_s* y = lb[n][la[n].size() - 1 - k];
				EXPECT_EQ(x->numEdges, y->numEdges);
				EXPECT_EQ(x->edges[0], y->edges[0]);
			}
		}
		EXPECT_NE(b->polygonBlock, nullptr);
		EXPECT_EQ(b->memoryUsed, a->memoryUsed);
		cm.FreeModel(b);
	}
	// another stamp is refused silently, unless in production mode
	const std::string bytes = Record(cm.models[1], 1234);
	// Cleared first, so that what is checked below can have come from this one read alone.
	testCommon.Clear();
	EXPECT_EQ(Read(bytes, 1235), nullptr);
	EXPECT_EQ(testCommon.prints, "");
	EXPECT_TRUE(testCommon.warnings.empty());
	cvarSystem->SetCVarInteger("com_productionMode", 1);
	// The same bytes and the same wrong stamp as above, so the production mode setting is the sole
	// difference between refusal and success.
	cm_model_s* b = Read(bytes, 1235);
	ASSERT_NE(b, nullptr);
	cm.FreeModel(b);
}

TEST_F(CollisionCacheTest, AModelWithoutMaterialsWritesTheEmptyName) {
	LoadEmptyMap();
	cm_model_s* m = Begin("bare");
	cm_polygon_s* p = Square(m, 0, 0, 16);
	// A null material has no name to store. It is written as the empty name, which the reader has
	// to turn back into null instead of looking up a material.
	p->material = nullptr;
	Brush(m, kuBounds(kuVec3(0, 0, -8), kuVec3(16, 16, 0)));
	Finish(m);
	const std::string bytes = Record(m, -1);
	// count 1, then the empty string: four zero bytes
	EXPECT_NE(bytes.find(std::string("\0\0\0\x01\0\0\0\0", 8)), std::string::npos);
	cm_model_s* b = Read(bytes, -1);
	ASSERT_NE(b, nullptr);
	EXPECT_EQ(Polygons(b)[0]->material, nullptr);
	EXPECT_EQ(Brushes(b)[0]->material, nullptr);
	cm.FreeModel(b);
	cm.FreeModel(m);
}

TEST_F(CollisionCacheTest, TheMapCacheGivesTheModelsItsTextGave) {
	BuildRoom();
	// Kept from the parsed map, because the cache must store this same checksum.
	const unsigned int crc = mapFile.geometryCRC;
	// Empties the slots, so the next LoadMap has to fetch the models again.
	cm.FreeMap();
	// the second load reads the text the build wrote, and writes the map cache beside it
	cm.LoadMap(&mapFile);
	ASSERT_EQ(cm.numModels, 2);
	const std::string text0 = Describe(cm.models[0], true), text1 = Describe(cm.models[1], true);
	const std::string cache = Bytes("generated/maps/room.bcm", root);
	// Also guards the comparisons below, since std::string::compare throws when its start lies
	// past the end.
	ASSERT_GT(cache.size(), 100u);
	EXPECT_EQ(cache.compare(0, 4, std::string("\0\0\0\x02", 4)), 0) << "two models";
	// Plain integers are stored with the highest byte first: a checksum of 77 would be 00 00 00
	// 4D.
	const uint8_t crcBytes[4] = {uint8_t(crc >> 24), uint8_t(crc >> 16), uint8_t(crc >> 8), uint8_t(crc)};
	// count, an empty map name (a map is being loaded), checksum, "CM", "1.00"
	EXPECT_EQ(cache.compare(4, 4, std::string("\0\0\0\0", 4)), 0);
	EXPECT_EQ(cache.compare(8, 4, std::string((const char*)crcBytes, 4)), 0);
	// String lengths are stored with the lowest byte first, the opposite of the integers around
	// them, hence 02 00 00 00 before "CM". Code that computes offsets into these files has to keep
	// the two apart.
	EXPECT_EQ(cache.compare(12, 6, std::string("\x02\0\0\0CM", 6)), 0);
	// The literal is split because a \0 directly followed by the digit 1 would be read as the
	// single octal escape \01, which would swallow the first character of the version.
	EXPECT_EQ(cache.compare(18, 8,
	                        std::string("\x04\0\0\0"
	                                    "1.00",
	                                    8)),
	          0);

	// the third reads the cache: the text may be anything now
	cm.FreeMap();
	// With the text spoiled, models can come back right only from the cache, and a fallback to the
	// text would show at once.
	PutWritten("maps/room.cm", "garbage");
	testCommon.Clear();
	cm.LoadMap(&mapFile);
	ASSERT_EQ(cm.numModels, 2);
	EXPECT_TRUE(testCommon.warnings.empty());
	EXPECT_EQ(Describe(cm.models[0], true), text0);
	EXPECT_EQ(Describe(cm.models[1], true), text1);

	// a reader of its own parses it
	const kuProgramRun run =
	    kuRunProgram(root, "/usr/bin/python3", {"tools/cm_binary_reader.py", root + "/S/base/generated/maps/room.bcm"});
	// The reader is a separate program, so a mistake made alike in the manager's writing and
	// reading code can still be caught here.
	ASSERT_EQ(run.status, 0) << run.err;
	std::istringstream lines(run.out);
	std::string line;
	ASSERT_TRUE(std::getline(lines, line));
	EXPECT_EQ(line, "cache - checksum " + std::to_string(crc) + " models 2");
	for (int i = 0; i < 2; i++) {
		const cm_model_s* m = cm.models[i];
		ASSERT_TRUE(std::getline(lines, line));
		// The edge sum adds signed edge numbers, so a reader that lost the signs would get another
		// total.
		int edgesum = 0, refs = 0, brefs = 0, nodes = 0;
		Walk(m->node, [&](cm_node_s* n) {
			nodes++;
			for (cm_polygonRef_s* r = n->polygons; r; r = r->next) {
				// Adds 1 for a live reference and 0 for a null one, matching what the record
				// holds.
				refs += r->polygon != nullptr;
			}
			for (cm_brushRef_s* r = n->brushes; r; r = r->next) {
				brefs += r->brush != nullptr;
			}
		});
		std::vector<std::string> materials;
		for (cm_polygon_s* p : Polygons(cm.models[i])) {
			for (int k = 0; k < p->numEdges; k++) {
				edgesum += p->edges[k];
			}
			// Names are gathered once, in order of first use by the polygons. The material is
			// followed without a null check, so the map must give all its polygons one.
			if (std::find(materials.begin(), materials.end(), p->material->GetName()) == materials.end()) {
				materials.push_back(p->material->GetName());
			}
		}
		std::string names;
		for (const std::string& n : materials) {
			names += (names.empty() ? "" : ",") + n;
		}
		std::string expected = "model " + std::string(m->name.c_str()) + " stamp -1 vertices " +
		                       std::to_string(m->numVertices) + " edges " + std::to_string(m->numEdges) + " polygons " +
		                       std::to_string(m->numPolygons) + " brushes " + std::to_string(m->numBrushes) +
		                       " nodes " + std::to_string(nodes) + " refs " + std::to_string(refs) + " " +
		                       std::to_string(brefs) + " materials ";
		// Searching backwards from position 0 can match at the very start only, so this tests for
		// a prefix.
		EXPECT_EQ(line.rfind(expected, 0), 0u) << line << "\n" << expected;
		EXPECT_NE(
		    line.find(" contents " + std::to_string(m->contents) + " convex 0 edgesum " + std::to_string(edgesum)),
		    std::string::npos)
		    << line;
		// A substring check, so the line may list further names beside those the polygons use.
		EXPECT_NE(line.find(names), std::string::npos) << line;
	}
	// A line left over would mean that the tool found more in the file than the two models.
	EXPECT_FALSE(std::getline(lines, line));
}

TEST_F(CollisionCacheTest, AForeignOrUnfinishedMapCacheIsIgnored) {
	LoadEmptyMap();
	Register(Begin("m"));
	Square(cm.models[0], 0, 0, 16);
	Finish(cm.models[0]);
	// The slot range is half open: 0, 1 means slot 0 alone. The 77 is the checksum a later load
	// has to ask for.
	cm.WriteCollisionModelsToFile("maps/c", 0, 1, 77);
	cm.FreeModelsFrom(0);
	// This load reads the text and writes the cache that the cases below damage.
	ASSERT_TRUE(cm.LoadCollisionModelFile("maps/c", 77));
	cm.FreeModelsFrom(0);
	const std::string cache = Bytes("generated/maps/c.bcm", root);
	PutWritten("maps/c.cm", "garbage");
	// the map name stored is the one loaded when the cache was written
	const int nameLength = (uint8_t)cache[4];
	ASSERT_EQ(cache.compare(8, nameLength, "maps/empty"), 0);
	// Before the identifier lie the count (4), the name's length (4), the name, the checksum (4)
	// and the identifier's own length (4). The version follows 2 identifier bytes and another
	// length. With the 10 letters of "maps/empty" these are offsets 26 and 32.
	const int idAt = 16 + nameLength, versionAt = 22 + nameLength;

	// The text beside the cache is garbage by now, so a load that returns false means the cache
	// was refused. The count past the slots is 0x1000, or 4096, and the case with checksum 0 shows
	// that 0 is no wildcard.
	struct case_t {
		const char* what;
		std::string bytes;
		unsigned int crc;
		bool read;
	} cases[] = {
	    {"as written", cache, 77, true},
	    {"another checksum", cache, 78, false},
	    {"checksum 0 asks for a cache of 0", cache, 0, false},
	    {"count 0: the text read never finished", std::string(4, '\0') + cache.substr(4), 77, false},
	    {"negative count", std::string("\xff\xff\xff\xff", 4) + cache.substr(4), 77, false},
	    {"count past the slots", std::string("\x00\x00\x10\x00", 4) + cache.substr(4), 77, false},
	    {"other identifier", cache.substr(0, idAt) + "CX" + cache.substr(idAt + 2), 77, false},
	    {"other version", cache.substr(0, versionAt) + "2.00" + cache.substr(versionAt + 4), 77, false},
	    {"two models said, one there", std::string("\0\0\0\x02", 4) + cache.substr(4), 77, false},
	    {"cut in the record", cache.substr(0, cache.size() - 5), 77, false},
	    {"cut in the header", cache.substr(0, 10), 77, false},
	};
	for (const case_t& c : cases) {
		SCOPED_TRACE(c.what);
		// Written anew for each case, because a refused cache is overwritten as soon as the text
		// is tried in its place.
		PutWritten("generated/maps/c.bcm", c.bytes);
		testCommon.Clear();
		EXPECT_EQ(cm.LoadCollisionModelFile("maps/c", c.crc), c.read);
		EXPECT_EQ(cm.numModels, c.read ? 1 : 0) << "a refused cache leaves no models behind";
		// Frees the model of the case that reads well, so the next one starts from an empty
		// manager and its count means something.
		cm.FreeModelsFrom(0);
	}
	// a checksum-0 cache serves only a caller asking for 0
	Register(Begin("z"));
	Square(cm.models[0], 0, 0, 16);
	Finish(cm.models[0]);
	cm.WriteCollisionModelsToFile("maps/z", 0, 1, 0);
	cm.FreeModelsFrom(0);
	ASSERT_TRUE(cm.LoadCollisionModelFile("maps/z", 0));
	cm.FreeModelsFrom(0);
	PutWritten("maps/z.cm", "garbage");
	EXPECT_TRUE(cm.LoadCollisionModelFile("maps/z", 0));
	cm.FreeModelsFrom(0);
	// refused for another checksum; the text read then starts a new cache, unfinished as the text is bad
	EXPECT_FALSE(cm.LoadCollisionModelFile("maps/z", 5));
	// The count is still 0, which marks the cache as unfinished. The good cache for checksum 0 has
	// been replaced by it, so the next load fails although the same call succeeded above.
	EXPECT_EQ(Bytes("generated/maps/z.bcm", root).compare(0, 4, std::string(4, '\0')), 0);
	EXPECT_FALSE(cm.LoadCollisionModelFile("maps/z", 0));
}

TEST_F(CollisionCacheTest, DamagedRecordsAreRefused) {
	BuildRoom();
	cm_model_s* room = cm.models[0];
	const std::string good = Record(room, 7);
	const int nameLength = (int)room->name.Length();
	// The 12-byte header, the name with its 4-byte length, 24 bytes for six floats of bounds, 4
	// for the contents and 1 for the convex flag. A four-letter name puts the counts at offset 49.
	const int counts = 12 + 4 + nameLength + 24 + 4 + 1;
	// Eleven counts of 4 bytes. The cases below change those of the vertices at +0, edges at +4,
	// polygons at +8 and nodes at +16.
	const int vertices = counts + 44;
	const int edges = vertices + 24 * room->numVertices;
	// The unused edge 0 is stored too, so the edges take 36 bytes times numEdges, and the cases
	// add 36 to reach edge 1, the first real one.
	const int memory = edges + 36 * room->numEdges;
	// Overwrites four bytes of a fresh copy of the good record, highest byte first, so the cases
	// don't affect one another and no later offset moves. A value of 0xffffffff is read as -1.
	auto withInt = [&](int offset, uint32_t v) {
		std::string s = good;
		const char b[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
		s.replace(offset, 4, b, 4);
		return s;
	};
	// the tree is the end of the record: per node its axis, dist, references and two list ends
	int treeBytes = 0;
	// A leaf with one polygon and no brushes takes 16 + 4 = 20 bytes.
	Walk(room->node, [&](cm_node_s* n) {
		treeBytes += 16;
		for (cm_polygonRef_s* r = n->polygons; r; r = r->next) {
			treeBytes += r->polygon ? 4 : 0;
		}
		for (cm_brushRef_s* r = n->brushes; r; r = r->next) {
			treeBytes += r->brush ? 4 : 0;
		}
	});
	// Found from the end, because polygon and brush records vary in length and the tree comes
	// last.
	const int treeAt = (int)good.size() - treeBytes;
	const int materialsAt = memory + 8;
	// the first polygon record follows the material names
	int polygonsAt = materialsAt + 4;
	{
		// The count has its highest byte first, so its low byte is the fourth. This holds for
		// fewer than 256 materials.
		const int count = (uint8_t)good[materialsAt + 3];
		for (int i = 0; i < count; i++) {
			// A name's length has its lowest byte first, so the two low bytes come at the front. A
			// name of 10 letters moves the offset on by 14.
			const int n = (uint8_t)good[polygonsAt] | ((uint8_t)good[polygonsAt + 1] << 8);
			polygonsAt += 4 + n;
		}
	}
	// A polygon record starts with its material number, then its edge count at +4, and its first
	// edge number lies at 8 + 24 + 8 + 16 = 56. The most negative edge number has a case of its
	// own because negating it overflows an int, so a range check on its absolute value could let
	// it through.
	struct case_t {
		const char* what;
		std::string bytes;
	} cases[] = {
	    {"huge vertex count", withInt(counts, 0x7fffffff)},
	    {"negative edge count", withInt(counts + 4, 0xffffffff)},
	    {"more polygons than there are", withInt(counts + 8, room->numPolygons + 1)},
	    {"more nodes said than the file holds", withInt(counts + 16, 0x10000000)},
	    {"convex byte 2", good.substr(0, counts - 1) + "\x02" + good.substr(counts)},
	    {"edge to a missing vertex", withInt(edges + 36 + 20, room->numVertices)},
	    {"edge to a negative vertex", withInt(edges + 36 + 16, 0xfffffffe)},
	    {"internal flag 2", good.substr(0, edges + 36 + 4) + std::string("\0\x02", 2) + good.substr(edges + 36 + 6)},
	    {"huge polygon memory", withInt(memory, 0x7ffffff0)},
	    {"negative brush memory", withInt(memory + 4, 0xffffffff)},
	    {"polygon material past the list", withInt(polygonsAt, 99)},
	    {"polygon material -1", withInt(polygonsAt, 0xffffffff)},
	    {"polygon of 0 edges", withInt(polygonsAt + 4, 0)},
	    {"polygon of 64 edges", withInt(polygonsAt + 4, 64)},
	    {"edge number 0", withInt(polygonsAt + 8 + 24 + 8 + 16, 0)},
	    {"edge number past the edges", withInt(polygonsAt + 8 + 24 + 8 + 16, room->numEdges)},
	    {"most negative edge number", withInt(polygonsAt + 8 + 24 + 8 + 16, 0x80000000)},
	    {"first node's axis 3", withInt(treeAt, 3)},
	    {"first reference past the polygons", withInt(treeAt + 8, room->numPolygons)},
	    {"string longer than the file", withInt(12, 0x00ffffff)},
	};
	for (const case_t& c : cases) {
		SCOPED_TRACE(c.what);
		// Damage must replace bytes and never insert or drop any. Otherwise a record could be
		// refused for its shifted fields instead of the value under test.
		ASSERT_EQ(c.bytes.size(), good.size());
		testCommon.Clear();
		EXPECT_EQ(Read(c.bytes, 7), nullptr);
	}
	// cut anywhere: refused, never read past the end
	for (size_t n = 0; n < good.size(); n += (n < 200 ? 1 : 37)) {
		// Lengths below 200, the empty record included, are all tried, which covers the header and
		// the counts. After that the step is 37, which is not a multiple of 4, so the cuts fall at
		// changing places within the 4-byte fields.
		SCOPED_TRACE(n);
		EXPECT_EQ(Read(good.substr(0, n), 7), nullptr);
	}
	// Reading the undamaged record shows that the refusals above came from the damage and not from
	// the record or its stamp.
	cm_model_s* whole = Read(good, 7);
	ASSERT_NE(whole, nullptr);
	cm.FreeModel(whole);
}

TEST_F(CollisionCacheTest, TreesTooDeepOrHoldingARecordTwiceAreSafe) {
	LoadEmptyMap();
	// a chain of 300 splits
	cm_model_s* m = Begin("deep");
	cm_node_s* node = m->node;
	// Each round turns the current leaf into a split with two new leaves and goes on with the
	// second, so the tree gets one level deeper per round.
	for (int i = 0; i < 300; i++) {
		node->axis = 0;
		node->dist = (float)i;
		for (int k = 0; k < 2; k++) {
			node->children[k] = cm.AllocNode(m, 8);
			node->children[k]->axis = -1;
			node->children[k]->parent = node;
		}
		// Keeps the node count in step with the tree, so the record is refused for its depth and
		// not for a wrong count.
		m->numNodes += 2;
		node = node->children[1];
	}
	Square(m, 0, 0, 16);
	std::string bytes = Record(m, 1);
	testCommon.Clear();
	EXPECT_EQ(Read(bytes, 1), nullptr);
	// Unlike a stale stamp, which is refused in silence, a tree that is too deep is reported.
	EXPECT_FALSE(testCommon.warnings.empty());

	// one polygon referenced three times from the same node: the model frees it once
	cm_model_s* twice = Begin("twice");
	cm.CreateAxialBSPTree(twice, twice->node);
	cm_polygon_s* q = Square(twice, 0, 0, 16);
	cm.AddPolygonToNode(twice, twice->node, q);
	cm.AddPolygonToNode(twice, twice->node, q);
	bytes = Record(twice, 1);
	cm_model_s* back = Read(bytes, 1);
	ASSERT_NE(back, nullptr);
	// The three references must lead back to one polygon record, not to three copies.
	EXPECT_EQ(back->numPolygons, 1);
	cm.FreeModel(back);
	// The model built by hand holds the same three references, so freeing it puts FreeModel to the
	// same test as the reread one.
	cm.FreeModel(twice);
	cm.FreeModel(m);
}

// A render model of triangle surfaces the test makes; its time stamp is set by the test.
class TestRenderModel : public kuRenderModelStatic {
public:
	// Owns the vertices and indexes that tri points into, and surf points at tri. A copied or
	// moved surface would keep pointing at the old one, so surfaces are allocated singly and
	// handled by pointer.
	struct surface_t {
		const kuMaterial* material;
		std::vector<kuDrawVert> verts;
		std::vector<uint16_t> indexes;
		srfTriangles_t tri{};
		modelSurface_t surf{};
	};
	std::string name;
	int64_t stamp = 100;
	std::vector<surface_t*> surfaces;

	// The model owns its surfaces, and they have to outlive any use of the pointers that Surface
	// hands out.
	~TestRenderModel() override {
		for (surface_t* s : surfaces) {
			delete s;
		}
	}
	const char* Name() const override { return name.c_str(); }
	kuBounds Bounds(const renderEntity_s*) const override {
		kuBounds b;
		b.Clear();
		for (const surface_t* s : surfaces) {
			for (const kuDrawVert& v : s->verts) {
				b.AddPoint(v.xyz);
			}
		}
		return b;
	}
	int64_t Timestamp() const override { return stamp; }
	int NumSurfaces() const override { return (int)surfaces.size(); }
	const modelSurface_t* Surface(int i) const override {
		return i >= 0 && i < (int)surfaces.size() ? &surfaces[i]->surf : nullptr;
	}
	// A square at height z, its front up: each triangle runs clockwise seen from above.
	void AddFloor(const kuMaterial* material, float z, float size) {
		surface_t* s = new surface_t;
		s->material = material;
		for (const kuVec3& p : {kuVec3(0, 0, z), kuVec3(size, 0, z), kuVec3(size, size, z), kuVec3(0, size, z)}) {
			kuDrawVert v;
			v.Clear();
			v.xyz = p;
			s->verts.push_back(v);
		}
		// Both triangles share the diagonal from corner 0 to corner 2. The corners run
		// counterclockwise, so 0, 2, 1 goes the other way round and faces up.
		s->indexes = {0, 2, 1, 0, 3, 2};
		// The pointers are taken after both vectors are filled, because a growing vector may move
		// its storage and leave them dangling.
		s->tri.numVerts = (int)s->verts.size();
		s->tri.verts = s->verts.data();
		s->tri.numIndexes = (int)s->indexes.size();
		s->tri.indexes = s->indexes.data();
		s->surf.shader = material;
		s->surf.geometry = &s->tri;
		surfaces.push_back(s);
	}
};

TEST_F(CollisionCacheTest, RenderModelsBecomeCachedCollisionModels) {
	LoadEmptyMap();
	// Fills slot 0, so that a loaded model gets a handle above 0 and a result of 0 can only mean
	// failure.
	Register(Begin("worldMap"));
	TestRenderModel model;
	model.name = "models/thing.LWO";
	model.AddFloor(Mat("textures/a"), 0, 64);
	model.AddFloor(Mat("textures/coll"), 32, 16);
	model.AddFloor(Mat("textures/b"), 64, 64);
	model.AddFloor(Mat("textures/portal"), 96, 64);
	renderModelManager->AddModel(&model);
	// Declared after the model and so destroyed before it: the manager drops its pointer while the
	// model still exists, even when a failed assertion leaves the test early.
	struct remover_t {
		kuRenderModel* m;
		~remover_t() { renderModelManager->RemoveModel(m); }
	} remover{&model};

	testCommon.Clear();
	const int handle = cm.LoadModel("models/thing.LWO");
	ASSERT_GT(handle, 0);
	// The cache path is built from the model's name without its extension, under
	// generated/collision/ and with .bcmodel at the end.
	EXPECT_EQ(testCommon.prints.rfind("Writing generated/collision/models/thing.bcmodel\n", 0), 0u)
	    << testCommon.prints;
	const cm_model_s* m = cm.models[handle];
	EXPECT_STREQ(m->name.c_str(), "models/thing.LWO");
	// only the surface marked for collision: its two triangles merge into one square facing up
	ASSERT_EQ(m->numPolygons, 1);
	const cm_polygon_s* p = Polygons(const_cast<cm_model_s*>(m))[0];
	EXPECT_EQ(p->material, Mat("textures/coll"));
	EXPECT_TRUE(p->plane.Normal().Compare(kuVec3(0, 0, 1)));
	EXPECT_FLOAT_EQ(p->plane.Dist(), 32.0f);
	// Surfaces give polygons alone. They enclose no volume from which a brush could be made.
	EXPECT_EQ(m->numBrushes, 0);

	// the cache serves the next map; a new time stamp rebuilds
	cm.FreeMap();
	// Freeing the map drops the models in memory, while the cache file stays on disk for the next
	// map to use.
	LoadEmptyMap("maps/other");
	Register(Begin("worldMap"));
	testCommon.Clear();
	const int again = cm.LoadModel("models/thing.LWO");
	EXPECT_EQ(again, 1);
	// No "Writing" line means that nothing was rebuilt: the render model's stamp is still the 100
	// stored in the cache.
	EXPECT_EQ(testCommon.prints.find("Writing"), std::string::npos) << testCommon.prints;
	EXPECT_EQ(cm.models[again]->numPolygons, 1);
	cm.FreeMap();
	LoadEmptyMap("maps/other");
	Register(Begin("worldMap"));
	// The cached record carries stamp 100, so asking with 101 makes it stale and the model is
	// built and written again.
	model.stamp = 101;
	testCommon.Clear();
	EXPECT_EQ(cm.LoadModel("models/thing.LWO"), 1);
	EXPECT_NE(testCommon.prints.find("Writing generated/collision/models/thing.bcmodel\n"), std::string::npos);

	// without a collision surface every colliding surface is taken
	TestRenderModel plain;
	plain.name = "models/plain.ase";
	plain.AddFloor(Mat("textures/a"), 0, 64);
	plain.AddFloor(Mat("textures/b"), 64, 64);
	plain.AddFloor(Mat("textures/portal"), 96, 64);
	renderModelManager->AddModel(&plain);
	remover_t plainRemover{&plain};
	const int h = cm.LoadModel("models/plain.ase");
	ASSERT_GT(h, 0);
	// Three floors went in. The portal floor is left out, and the two triangles of each other
	// floor merge, which leaves 2 polygons.
	EXPECT_EQ(cm.models[h]->numPolygons, 2);

	// other extensions are not render models of the collision code
	TestRenderModel obj;
	obj.name = "models/thing.obj";
	obj.AddFloor(Mat("textures/a"), 0, 64);
	renderModelManager->AddModel(&obj);
	remover_t objRemover{&obj};
	EXPECT_EQ(cm.LoadRenderModel("models/thing.obj"), nullptr);
	// The extension is accepted here, but no such model was added to the manager, so there is
	// nothing to build from.
	EXPECT_EQ(cm.LoadRenderModel("models/unknown.ase"), nullptr);
	EXPECT_EQ(cm.LoadModel("models/thing.obj"), 0);
}

TEST_F(CollisionCacheTest, LoadModelWritesAndReadsItsModelCache) {
	LoadEmptyMap();
	Register(Begin("worldMap"));
	cm_model_s* crate = Begin("models/crate");
	Square(crate, 0, 0, 16);
	Finish(crate);
	Register(crate);
	// Slot 1 alone, as the end of the range is exclusive. The world in slot 0 stays out of the
	// file.
	cm.WriteCollisionModelsToFile("models/crate", 1, 2, 0);
	// Drops the crate but keeps the world, so the load below has to read the file and puts the
	// crate back in slot 1.
	cm.FreeModelsFrom(1);
	ASSERT_EQ(cm.LoadModel("models/crate"), 1);
	EXPECT_NE(Bytes("generated/collision/models/crate.bcmodel", root), "");
	// Taken from the model the text gave, as the measure for both kinds of cache below.
	const std::string before = Describe(cm.models[1], true);

	// the text gone bad and no model cache: the map cache written beside the text serves, and the name of
	// the map it was written under is not taken for the map loaded now
	cm.FreeMap();
	PutWritten("models/crate.cm", "garbage");
	fileSystem->RemoveFile("generated/collision/models/crate.bcmodel");
	LoadEmptyMap("maps/other");
	Register(Begin("worldMap"));
	testCommon.Clear();
	ASSERT_EQ(cm.LoadModel("models/crate"), 1);
	EXPECT_TRUE(testCommon.warnings.empty());
	EXPECT_EQ(Describe(cm.models[1], true), before);
	// The map cache stores the name of the map it was written under. Reading it for a single model
	// must not replace the name of the current map.
	EXPECT_STREQ(cm.mapName.c_str(), "maps/other");
	EXPECT_NE(Bytes("generated/collision/models/crate.bcmodel", root), "") << "written again";

	// no map cache either: the model cache serves
	cm.FreeModelsFrom(1);
	// The map cache of a model lies at generated/ plus its name with .bcm, apart from its model
	// cache under generated/collision/. With the text still garbage, the model cache is now the
	// one usable source.
	fileSystem->RemoveFile("generated/models/crate.bcm");
	ASSERT_EQ(cm.LoadModel("models/crate"), 1);
	EXPECT_EQ(Describe(cm.models[1], true), before);

	// a damaged model cache and nothing else: no model
	PutWritten("generated/collision/models/crate.bcmodel", std::string("\x42\x4F\x00\x64", 4) + std::string(8, '\xff'));
	cm.FreeModelsFrom(1);
	// The damaged file has the right opening bytes and then ends after its 12-byte header, so
	// there is no model in it to read.
	EXPECT_EQ(cm.LoadModel("models/crate"), 0) << "nothing left to read it from";
}

TEST_F(CollisionCacheTest, ReadingCachesLeaksNothingWhenAllocationsFail) {
	BuildRoom();
	const std::string record = Record(cm.models[0], 3);
	// The callback returns true for a complete model only. Returning null is the accepted outcome
	// of a run in which an allocation failed.
	int runs = kuTestSweepAllocationFailures([&]() {
		cm_model_s* m = Read(record, 3);
		if (m == nullptr) {
			return false;
		}
		const bool whole = m->numPolygons == cm.models[0]->numPolygons;
		// Freed in every run that gave a model, complete or not, so memory still held afterwards
		// would be the reader's own.
		cm.FreeModel(m);
		return whole;
	});
	// Guards against a sweep that ended at once and so proved nothing about the reader.
	EXPECT_GT(runs, 10);

	cm.FreeMap();
	cm.LoadMap(&mapFile);  // reads the text and writes the map cache
	const std::string cache = Bytes("generated/maps/room.bcm", root);
	ASSERT_GT(cache.size(), 100u);
	// The room's own models stay in slots 0 and 1, and the cache is read into the slots after
	// them.
	const int first = cm.numModels;
	runs = kuTestSweepAllocationFailures([&]() {
		// models a failed run left in their slots go as the map's would
		cm.FreeModelsFrom(first);
		kuFile_Memory f("room.bcm", cache.data(), (int)cache.size());
		const bool read = cm.LoadCollisionModelCache(&f, mapFile.geometryCRC, -1);
		// Success needs both the reader's word and two new models: with first at 2, numModels must
		// be 4.
		const bool whole = read && cm.numModels == first + 2;
		// Empties the added slots again, so the next run starts at the same slot and the count
		// above stays comparable.
		cm.FreeModelsFrom(first);
		return whole;
	});
	EXPECT_GT(runs, 10);
	EXPECT_EQ(cm.numModels, first);
}

}  // namespace
