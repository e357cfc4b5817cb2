// Text collision files: what the writer puts down and the reader builds
// again, the contents names, the checksum test, the files a reader refuses,
// the manager's map and model loading and preloading from them, a reader of
// its own in tools/ with numpy's edge normals, and failing allocations.

#include <cctype>
#include <cmath>

#include "cm/tests/CollisionModelFixture.h"
#include "framework/files/File_Manifest.h"
#include "tests/support/ProgramRun.h"

namespace {

// Lines of the form "\t<digits> (": one per polygon.
int PolygonLines(const std::string& text) {
	int count = 0;
	// The search resumes one character on, not past the line, so polygon lines that follow each
	// other directly are both found.
	for (size_t at = text.find("\n\t"); at != std::string::npos; at = text.find("\n\t", at + 1)) {
		size_t p = at + 2;
		while (p < text.size() && isdigit(static_cast<unsigned char>(text[p]))) {
			p++;
		}
		// Adds 1 when the digits are followed by " (". A vertex line "\t( 0 0 0 )" has no digits,
		// so p stays at at + 2, and a brush line "\t1 {" fails the compare. With p at the end of
		// the text the compare sees an empty piece and adds 0.
		count += p > at + 2 && text.compare(p, 2, " (") == 0;
	}
	return count;
}

// A number written with a trailing zero after its point, or with a bare point.
bool HasPaddedNumber(const std::string& text) {
	// Starts at 1 and stops one short of the end, so text[i - 1] and text[i + 1] both exist.
	for (size_t i = 1; i + 1 < text.size(); i++) {
		if (text[i] != '.' || !isdigit(static_cast<unsigned char>(text[i - 1]))) {
			continue;
		}
		size_t end = i + 1;
		while (end < text.size() && isdigit(static_cast<unsigned char>(text[end]))) {
			end++;
		}
		// Only a space, a closing parenthesis or a line end closes a number here. The quoted
		// version "1.00" in the file head ends at a quote, so its zeros do not count as padding.
		const bool boundary = end < text.size() && (text[end] == ' ' || text[end] == ')' || text[end] == '\n');
		// end == i + 1 is a bare point, as in "64. ". Otherwise the last digit decides: "0.50 " is
		// padded, "200.25 " is not.
		if (boundary && (end == i + 1 || text[end - 1] == '0')) {
			return true;
		}
	}
	return false;
}

// Compares the normal and the distance with the same absolute tolerance, because planes that went
// through text may differ in the last digits.
bool PlaneNear(const kuPlane& a, const kuPlane& b) {
	for (int i = 0; i < 4; i++) {
		if (std::fabs(a[i] - b[i]) > 1e-5f) {
			return false;
		}
	}
	return true;
}

class CollisionFileTest : public CollisionModelTest {
protected:
	// A room: a checkerboard floor split by the tree, a wall, a ceiling, a strip referenced from several
	// nodes, a far triangle with a quarter coordinate and two box brushes.
	cm_model_s* BuildRoom(const char* name = "room") {
		cm_model_s* m = Begin(name);
		for (int i = 0; i < 2; i++) {
			for (int j = 0; j < 2; j++) {
				// Squares whose i + j is even get textures/b and the others textures/a, so
				// neighbours that share a side differ in material.
				Square(m, i * 64.0f, j * 64.0f, 64, 0, (i + j) % 2 ? "textures/a" : "textures/b");
			}
		}
		Poly(m, {kuVec3(128, 128, 0), kuVec3(128, 0, 0), kuVec3(128, 0, 64), kuVec3(128, 128, 64)});
		// Wound so that its normal points down into the room: the plane is ( 0 0 -1 ) with
		// distance -64, which the round trip test looks up in the text.
		Poly(m, {kuVec3(0, 0, 64), kuVec3(0, 128, 64), kuVec3(128, 128, 64), kuVec3(128, 0, 64)}, "textures/clip");
		Poly(m, {kuVec3(200.25f, 0, 0), kuVec3(210, 0, 0), kuVec3(205, 7.5f, 0)}, "textures/water");
		// a strip across the split at x = 64 but not across the split below it
		Poly(m, {kuVec3(60, 10, 0), kuVec3(70, 10, 0), kuVec3(70, 10, 20), kuVec3(60, 10, 20)});
		Brush(m, kuBounds(kuVec3(0, 0, -8), kuVec3(128, 128, 0)), CONTENTS_SOLID | CONTENTS_PLAYERCLIP, false);
		Brush(m, kuBounds(kuVec3(128, 0, 0), kuVec3(136, 128, 64)), CONTENTS_WATER, false);
		// The tree is made after all polygons and brushes are in the model and before Finish, so
		// the splits are chosen from the whole room.
		cm.CreateAxialBSPTree(m, m->node);
		Finish(m);
		return m;
	}
	// A file the manager wrote, under the save path.
	std::string Read(const std::string& rel) { return kuReadWholeFile(root + "/S/base/" + rel); }
	// Flattens a tree to one "axis dist" string per node in the order Walk visits them, so two
	// trees can be compared with a single EXPECT_EQ.
	static std::vector<std::string> Tree(cm_node_s* node) {
		std::vector<std::string> out;
		Walk(node, [&](cm_node_s* n) { out.push_back(std::to_string(n->axis) + " " + std::to_string(n->dist)); });
		return out;
	}
	// Parses under the fixed name test.cm, which the expected messages below repeat. The default
	// checksum of 0 makes the reader accept whatever checksum the text stores.
	bool Parse(const std::string& text, unsigned int crc = 0) {
		return cm.ParseCollisionModelText(text.c_str(), (int)text.size(), "test.cm", crc);
	}
};

// A small good file; the refusal cases change one piece of it.
const char* goodFile =
    "CM \"1.00\"\n\n0\n\n"
    "collisionModel \"m\" {\n"
    "\tvertices { /* numVertices = */ 3\n\t( 0 0 0 )\n\t( 10 0 0 )\n\t( 0 10 0 )\n\t}\n"
    "\tedges { /* numEdges = */ 4\n\t( 0 0 ) 0 0\n\t( 0 1 ) 0 1\n\t( 1 2 ) 0 1\n\t( 2 0 ) 0 1\n\t}\n"
    "\tnodes {\n\t( -1 0 )\n\t}\n"
    "\tpolygons /* polygonMemory = */ 72 {\n"
    "\t3 ( 1 2 3 ) ( 0 0 1 ) 0 ( 0 0 0 ) ( 10 10 0 ) \"textures/a\"\n\t}\n"
    "\tbrushes /* brushMemory = */ 64 {\n\t1 {\n\t\t( 0 0 -1 ) 0\n\t} ( 0 0 0 ) ( 10 10 0 ) 9\n\t}\n"
    "}\n";

// Changes only the first place where from occurs, so a pattern must be long enough to hit the
// intended piece. A pattern that is not found fails the test, since the case would otherwise run
// on an unchanged file.
std::string Replaced(const std::string& text, const std::string& from, const std::string& to) {
	std::string out = text;
	const size_t at = out.find(from);
	EXPECT_NE(at, std::string::npos) << from;
	if (at != std::string::npos) {
		out.replace(at, from.size(), to);
	}
	return out;
}

// Builds a room, writes it, loads it into the next slot and compares the two models field by field
// while both are in memory. The counts are asserted before the loops that index both models.
TEST_F(CollisionFileTest, AModelWrittenAndReadBackIsTheSame) {
	LoadEmptyMap();
	cm_model_s* a = BuildRoom();
	Register(a);
	ASSERT_GT(a->numNodes, 0) << "the room is big enough to split";
	// The two numbers are the first slot and the one after the last, so 0, 1 writes slot 0 alone.
	// 1234 is the checksum expected in the third line of the file.
	cm.WriteCollisionModelsToFile("maps/room", 0, 1, 1234);
	EXPECT_NE(testCommon.prints.find("writing maps/room.cm\n"), std::string::npos);
	const std::string text = Read("maps/room.cm");
	// rfind with position 0 can only match at the very start, so this is a prefix test.
	ASSERT_EQ(text.rfind("CM \"1.00\"\n\n1234\n\ncollisionModel \"room\" {\n", 0), 0u);

	ASSERT_TRUE(cm.LoadCollisionModelFile("maps/room", 1234));
	// The loaded model goes into a new slot even though slot 0 already holds one of the same name.
	ASSERT_EQ(cm.numModels, 2);
	cm_model_s* b = cm.models[1];
	EXPECT_EQ(b->name, a->name);
	ASSERT_EQ(b->numVertices, a->numVertices);
	for (int i = 0; i < a->numVertices; i++) {
		EXPECT_TRUE(b->vertices[i].pos.Compare(a->vertices[i].pos)) << i;
	}
	ASSERT_EQ(b->numEdges, a->numEdges);
	// Starts at 1 because edge 0 is not a usable edge: a polygon gives its edges as signed
	// numbers, and 0 has no sign for the direction. The damaged files below include a polygon with
	// edge 0.
	for (int i = 1; i < a->numEdges; i++) {
		EXPECT_EQ(b->edges[i].vertexNum[0], a->edges[i].vertexNum[0]);
		EXPECT_EQ(b->edges[i].vertexNum[1], a->edges[i].vertexNum[1]);
		EXPECT_EQ(b->edges[i].internal, a->edges[i].internal);
		EXPECT_EQ(b->edges[i].numUsers, a->edges[i].numUsers);
		// An edge line holds its vertex numbers, the internal flag and one more number but no
		// normal, so the reader has to work the normal out again from the polygons.
		EXPECT_TRUE(b->edges[i].normal.Compare(a->edges[i].normal, 1e-6f)) << "edge " << i;
	}
	EXPECT_EQ(b->numInternalEdges, a->numInternalEdges);
	EXPECT_EQ(Tree(b->node), Tree(a->node));
	// the reader files the polygons again, so each node's list comes back in another order: match by edges
	const std::vector<cm_polygon_s*> pa = Polygons(a), pb = Polygons(b);
	ASSERT_EQ(pb.size(), pa.size());
	// Joins the signed edge numbers into a string that identifies a polygon; edges 1, 2 and 3 give
	// "1 2 3 ". This works across the two models because the edge numbers were just shown to be
	// the same.
	auto key = [](const cm_polygon_s* p) {
		std::string k;
		for (int i = 0; i < p->numEdges; i++) {
			k += std::to_string(p->edges[i]) + " ";
		}
		return k;
	};
	for (const cm_polygon_s* p : pa) {
		const cm_polygon_s* q = nullptr;
		for (const cm_polygon_s* c : pb) {
			if (key(c) == key(p)) {
				q = c;
			}
		}
		// Stops the test here, since the lines below dereference q.
		ASSERT_NE(q, nullptr) << key(p);
		EXPECT_TRUE(PlaneNear(q->plane, p->plane));
		EXPECT_TRUE(q->bounds.Compare(p->bounds));
		EXPECT_EQ(q->material, p->material);
		EXPECT_EQ(q->contents, p->contents);
	}
	const std::vector<cm_brush_s*> ba = Brushes(a), bb = Brushes(b);
	ASSERT_EQ(bb.size(), ba.size());
	for (const cm_brush_s* x : ba) {
		const cm_brush_s* y = nullptr;
		for (const cm_brush_s* c : bb) {
			// Brushes have no edge numbers to match by, so their bounds serve as the key; the two
			// boxes of the room have different bounds.
			if (c->bounds.Compare(x->bounds)) {
				y = c;
			}
		}
		ASSERT_NE(y, nullptr);
		ASSERT_EQ(y->numPlanes, x->numPlanes);
		for (int k = 0; k < x->numPlanes; k++) {
			EXPECT_TRUE(PlaneNear(y->planes[k], x->planes[k]));
		}
		EXPECT_EQ(y->contents, x->contents);
		// The file stores contents for a brush but no material, so a brush that was read has none.
		EXPECT_EQ(y->material, nullptr);
	}
	EXPECT_TRUE(b->bounds.Compare(a->bounds));
	EXPECT_EQ(b->contents, a->contents);
	// A model's contents gather those of its parts: the solid and player clip box, the water box
	// and the polygons' materials.
	EXPECT_EQ(b->contents, CONTENTS_SOLID | CONTENTS_PLAYERCLIP | CONTENTS_WATER);

	// the section heads carry the memory of the records written, each polygon once
	int polygonMemory = 0, brushMemory = 0;
	for (const cm_polygon_s* p : pa) {
		// A triangle comes to 60 + 4 * 3 = 72, the polygonMemory given in goodFile, and a square
		// to 76.
		polygonMemory += 60 + 4 * p->numEdges;
	}
	for (const cm_brush_s* br : ba) {
		// One plane gives 48 + 16 = 64, the brushMemory given in goodFile; six planes give 144.
		brushMemory += 48 + 16 * br->numPlanes;
	}
	EXPECT_NE(text.find("\tpolygons /* polygonMemory = */ " + std::to_string(polygonMemory) + " {\n"),
	          std::string::npos);
	EXPECT_NE(text.find("\tbrushes /* brushMemory = */ " + std::to_string(brushMemory) + " {\n"), std::string::npos);
	EXPECT_EQ(b->polygonMemory, polygonMemory);
	EXPECT_EQ(b->brushMemory, brushMemory);
	// Polygons and brushes count once here, while each reference to them from a node costs 16
	// more, so a polygon listed in several nodes raises only the reference part.
	EXPECT_EQ(b->memoryUsed, 24 * b->numVertices + 36 * b->numEdges + polygonMemory + brushMemory + 48 * b->numNodes +
	                             16 * (b->numPolygonRefs + b->numBrushRefs));
	// Counts references over all nodes. The count must exceed the number of polygons, or the check
	// that the file holds each polygon once would prove nothing.
	int refs = 0;
	Walk(a->node, [&](cm_node_s* n) {
		for (cm_polygonRef_s* r = n->polygons; r; r = r->next) {
			refs++;
		}
	});
	EXPECT_GT(refs, (int)pa.size()) << "some polygon is referenced from more than one node";
	EXPECT_EQ(PolygonLines(text), (int)pa.size());

	// numbers without trailing zeros or points
	EXPECT_NE(text.find("( 200.25 0 0 )"), std::string::npos);
	// This is the ceiling's plane. The space after -64 matters: a polygon line goes on with its
	// bounds, while a brush plane line ends there.
	EXPECT_NE(text.find("( 0 0 -1 ) -64 "), std::string::npos);
	EXPECT_FALSE(HasPaddedNumber(text));
	EXPECT_NE(text.find("\"solid,playerclip\"\n"), std::string::npos);
}

// Has a separate Python program parse the same file and compares its counts, memory sums and edge
// normals with the models that the manager's own reader built.
TEST_F(CollisionFileTest, AReaderOfItsOwnParsesTheWritersFiles) {
	LoadEmptyMap();
	Register(BuildRoom("room"));
	cm_model_s* second = Begin("second");
	Square(second, 0, 0, 10, 0, "textures/a");
	Square(second, 10, 0, 10, 0, "textures/b");
	// Wound clockwise seen from above, so its plane faces down, unlike a floor polygon.
	Poly(second, {kuVec3(20, 10, 0), kuVec3(20, 0, 0), kuVec3(15, 5, 0)}, "textures/clip");
	Finish(second);
	Register(second);
	cm.WriteCollisionModelsToFile("maps/py", 0, 2, 99);
	ASSERT_TRUE(cm.LoadCollisionModelFile("maps/py", 99));
	// Slots 0 and 1 hold the models as built, 2 and 3 the ones read back.
	ASSERT_EQ(cm.numModels, 4);

	const kuProgramRun run =
	    kuRunProgram(root, "/usr/bin/python3", {"tools/cm_text_reader.py", root + "/S/base/maps/py.cm"});
	ASSERT_EQ(run.status, 0) << run.err;
	std::istringstream lines(run.out);
	std::string line;
	ASSERT_TRUE(std::getline(lines, line));
	EXPECT_EQ(line, "version 1.00 checksum 99 models 2");
	// Each "model" line steps this first, so the first one selects slot 2 and the second slot 3;
	// the normal lines that follow belong to that slot.
	int model = 1;
	int compared = 0;
	while (std::getline(lines, line)) {
		std::istringstream w(line);
		std::string kind;
		w >> kind;
		if (kind == "model") {
			model++;
			const cm_model_s* m = cm.models[model];
			std::string name, word, mem;
			int vertices, edges, nodes, polygons, sum, brushes, bsum;
			// word swallows the labels between the numbers. The polygon memory is read as text
			// into mem and then as a number into sum, and the two must agree.
			w >> name >> word >> vertices >> word >> edges >> word >> nodes >> word >> polygons >> mem >> sum >> word >>
			    brushes;
			EXPECT_EQ(name, m->name.c_str());
			EXPECT_EQ(vertices, m->numVertices);
			EXPECT_EQ(edges, m->numEdges);
			EXPECT_EQ(nodes, m->numNodes);
			EXPECT_EQ(polygons, m->numPolygons);
			EXPECT_EQ(mem, std::to_string(sum)) << "polygon memory of " << name;
			EXPECT_EQ(sum, m->polygonMemory);
			EXPECT_EQ(brushes, m->numBrushes);
			w >> mem >> bsum;
			EXPECT_EQ(mem, std::to_string(bsum));
		} else if (kind == "normal") {
			const cm_model_s* m = cm.models[model];
			int e;
			float x, y, z;
			w >> e >> x >> y >> z;
			// Guards the index into the edges before it is used.
			ASSERT_LT(e, m->numEdges);
			// Edges with more than two users are left out of the comparison. compared counts the
			// rest, so that the test cannot pass without having compared normals.
			if (m->edges[e].numUsers <= 2) {
				EXPECT_NEAR(x, m->edges[e].normal.x, 1e-5) << m->name.c_str() << " edge " << e;
				EXPECT_NEAR(y, m->edges[e].normal.y, 1e-5) << m->name.c_str() << " edge " << e;
				EXPECT_NEAR(z, m->edges[e].normal.z, 1e-5) << m->name.c_str() << " edge " << e;
				compared++;
			}
		}
	}
	EXPECT_EQ(model, 3);
	EXPECT_GT(compared, 20);
}

TEST_F(CollisionFileTest, ContentsNames) {
	struct toString_t {
		int contents;
		const char* text;
	} toString[] = {
	    {0, ""},
	    {0x801, "solid"},
	    {0x9, "solid,playerclip"},
	    {0x200 | 0x10000, ""},
	    {CONTENTS_CORPSE | CONTENTS_FLASHLIGHT_TRIGGER, "corpse,flashlight_trigger"},
	    {-1,
	     "solid,opaque,water,playerclip,monsterclip,moveableclip,ikclip,blood,body,corpse,trigger,aas_solid,"
	     "aas_obstacle,flashlight_trigger"},
	};
	// Bits without a name are dropped: 0x801 gives just "solid", and 0x200 | 0x10000 gives an
	// empty string. The -1 case sets every bit and so fixes the full list of names and their
	// order.
	for (const toString_t& c : toString) {
		EXPECT_STREQ(kuCollisionModelManagerLocal::StringFromContents(c.contents), c.text) << c.contents;
	}
	struct fromString_t {
		const char* text;
		int contents;
	} fromString[] = {
	    {"", 0},     {"solid", 1}, {"solid,playerclip", 9}, {"SOLID", 1},
	    {"none", 0}, {"bogus", 0}, {"water , solid", 5},    {"aas_solid,aas_obstacle", 0x6000},
	};
	// Letter case and spaces around the comma do not matter: "water , solid" gives 4 + 1 = 5. An
	// unknown name adds nothing and is not an error, so "bogus" and "none" both give 0.
	for (const fromString_t& c : fromString) {
		EXPECT_EQ(kuCollisionModelManagerLocal::ContentsFromString(c.text), c.contents) << c.text;
	}
}

TEST_F(CollisionFileTest, BrushContentsAreANumberOrNames) {
	LoadEmptyMap();
	struct case_t {
		const char* token;
		int contents;
	} cases[] = {{"9", 9}, {"\"solid,playerclip\"", 9}, {"\"\"", 0}, {"\"SOLID\"", 1}};
	for (const case_t& c : cases) {
		SCOPED_TRACE(c.token);
		// Each accepted parse adds a model, so the new one is found at the old count.
		const int before = cm.numModels;
		ASSERT_TRUE(Parse(Replaced(goodFile, ") 9\n", std::string(") ") + c.token + "\n")));
		ASSERT_EQ(cm.numModels, before + 1);
		EXPECT_EQ(Brushes(cm.models[before])[0]->contents, c.contents);
	}
}

// A caller's checksum of 0 accepts any stored one, but a stored 0 is no wildcard: stored 0 with
// caller 5 is refused. 4000000000 does not fit a signed 32 bit number, so it shows that the
// checksum is read as unsigned.
TEST_F(CollisionFileTest, TheStoredChecksumMustMatchANonZeroOne) {
	LoadEmptyMap();
	struct case_t {
		unsigned int stored, caller;
		bool accepted;
	} cases[] = {{0, 0, true},  {5, 0, true},  {5, 5, true},
	             {5, 6, false}, {0, 5, false}, {4000000000u, 4000000000u, true}};
	for (const case_t& c : cases) {
		SCOPED_TRACE(testing::Message() << c.stored << " " << c.caller);
		testCommon.Clear();
		const int before = cm.numModels;
		EXPECT_EQ(Parse(Replaced(goodFile, "\n\n0\n\n", "\n\n" + std::to_string(c.stored) + "\n\n"), c.caller),
		          c.accepted);
		EXPECT_EQ(cm.numModels, before + (c.accepted ? 1 : 0));
		if (!c.accepted) {
			// A stale file is reported by a plain print, not a warning, whereas the wrong version
			// below does raise a warning.
			EXPECT_EQ(testCommon.prints, "test.cm is out of date\n");
		}
	}
	testCommon.Clear();
	EXPECT_FALSE(Parse(Replaced(goodFile, "\"1.00\"", "\"2.00\"")));
	ASSERT_EQ(testCommon.warnings.size(), 1u);
	EXPECT_EQ(testCommon.warnings[0], "test.cm has version 2.00 instead of 1.00");
}

TEST_F(CollisionFileTest, SectionsWithoutMemoryOrPolygons) {
	LoadEmptyMap();
	ASSERT_TRUE(Parse(Replaced(goodFile, "polygons /* polygonMemory = */ 72 {", "polygons {")));
	// Without a stated size there is no common block for the polygons, yet the polygon is still
	// read.
	EXPECT_EQ(cm.models[0]->polygonBlock, nullptr);
	EXPECT_EQ(cm.models[0]->numPolygons, 1);
	const std::string text = goodFile;
	const size_t from = text.find("\t3 ( 1 2 3 )");
	// Cuts from the polygon line up to the closing brace of its section, which leaves an empty
	// section that keeps its memory figure.
	ASSERT_TRUE(Parse(text.substr(0, from) + text.substr(text.find("\t}\n", from))));
	EXPECT_EQ(cm.models[1]->numPolygons, 0);
	EXPECT_EQ(cm.models[1]->contents, 9) << "the brush alone";
}

// Files from anyone: each of these is refused as a whole, with a warning, and leaves the slots as they were.
TEST_F(CollisionFileTest, DamagedFilesAreRefused) {
	// A node with axis 0 is a split and needs children after it, so 300 of them in a row make the
	// reader go 300 levels down the first child.
	std::string deep = "\tnodes {\n";
	for (int i = 0; i < 300; i++) {
		deep += "\t( 0 0 )\n";
	}
	std::string edges64 = "64 (";
	for (int i = 0; i < 64; i++) {
		edges64 += " 1";
	}
	struct case_t {
		const char* what;
		std::string text;
	} cases[] = {
	    {"huge vertex count", Replaced(goodFile, "*/ 3\n", "*/ 100000000\n")},
	    {"negative vertex count", Replaced(goodFile, "*/ 3\n", "*/ -2\n")},
	    {"huge edge count", Replaced(goodFile, "*/ 4\n", "*/ 2000000000\n")},
	    {"edge to a missing vertex", Replaced(goodFile, "( 1 2 ) 0 1", "( 1 7 ) 0 1")},
	    {"negative vertex number", Replaced(goodFile, "( 1 2 ) 0 1", "( -1 2 ) 0 1")},
	    {"internal flag other than 0 or 1", Replaced(goodFile, "( 1 2 ) 0 1", "( 1 2 ) 70000 1")},
	    {"huge brush memory", Replaced(goodFile, "*/ 64 {", "*/ 2000000000 {")},
	    {"polygon with a missing edge", Replaced(goodFile, "( 1 2 3 )", "( 1 2 4 )")},
	    {"polygon with edge 0", Replaced(goodFile, "( 1 2 3 )", "( 1 0 3 )")},
	    {"polygon with the most negative edge", Replaced(goodFile, "( 1 2 3 )", "( 1 2 -2147483648 )")},
	    {"polygon of 64 edges", Replaced(goodFile, "3 ( 1 2 3 )", edges64)},
	    {"polygon without edges", Replaced(goodFile, "3 ( 1 2 3 )", "0 (")},
	    {"huge polygon memory", Replaced(goodFile, "*/ 72 {", "*/ 2000000000 {")},
	    {"huge brush plane count", Replaced(goodFile, "\t1 {\n\t\t(", "\t100000000 {\n\t\t(")},
	    {"tree too deep", Replaced(goodFile, "\tnodes {\n", deep)},
	    {"bad axis", Replaced(goodFile, "( -1 0 )", "( 3 0 )")},
	    {"polygons before the nodes", Replaced(Replaced(goodFile, "\tnodes {\n\t( -1 0 )\n\t}\n", ""), "\tbrushes",
	                                           "\tnodes {\n\t( -1 0 )\n\t}\n\tbrushes")},
	    {"second vertex section", Replaced(goodFile, "\tedges {", "\tvertices { 0 }\n\tedges {")},
	    {"second node section", Replaced(goodFile, "\tpolygons", "\tnodes {\n\t( -1 0 )\n\t}\n\tpolygons")},
	    {"bad token in a model", Replaced(goodFile, "\tnodes {", "\tbogus\n\tnodes {")},
	    {"bad token between models", std::string(goodFile) + "junk\n"},
	    {"cut short", std::string(goodFile).substr(0, 200)},
	    {"cut in the polygons", std::string(goodFile).substr(0, std::string(goodFile).find("( 0 0 1 ) 0"))},
	    {"vertex past the float range", Replaced(goodFile, "( 10 0 0 )", "( 4e128 0 0 )")},
	    {"polygon bound past the float range",
	     Replaced(goodFile, "( 10 10 0 ) \"textures/a\"", "( 10 1e39 0 ) \"textures/a\"")},
	    {"node distance past the float range", Replaced(goodFile, "( -1 0 )", "( -1 -5e40 )")},
	    {"brush plane past the float range", Replaced(goodFile, "( 0 0 -1 ) 0", "( 0 0 -1 ) 1e300")},
	    {"escaped quote in a material name", Replaced(goodFile, "\"textures/a\"", "\"textures/a\\\"b\"")},
	    {"not a collision file", "MC \"1.00\"\n0\n"},
	    {"no checksum", "CM \"1.00\"\n"},
	};
	LoadEmptyMap();
	// Shows that the unchanged text is accepted, so each refusal below comes from the piece that
	// was changed. The model is then freed, so that the count must stay at 0.
	ASSERT_TRUE(Parse(goodFile)) << "the good file itself is read";
	cm.FreeModelsFrom(0);
	for (const case_t& c : cases) {
		SCOPED_TRACE(c.what);
		testCommon.Clear();
		EXPECT_FALSE(Parse(c.text));
		EXPECT_EQ(cm.numModels, 0);
		EXPECT_FALSE(testCommon.warnings.empty());
		// A damaged file may warn but must not raise an error, so the caller can go on without the
		// model.
		EXPECT_TRUE(testCommon.errors.empty());
	}
}

// The writer gives names as they are, so the reader takes no escapes: a backslash is a folder's.
TEST_F(CollisionFileTest, NamesAreReadWithoutEscapes) {
	LoadEmptyMap();
	// The C++ literal puts a single backslash into the text. Read as an escape, \a would not be a
	// folder and a name; here the material is found as textures/a.
	ASSERT_TRUE(Parse(Replaced(goodFile, "\"textures/a\"", "\"textures\\a\"")));
	ASSERT_EQ(cm.numModels, 1);
	const cm_polygon_s* p = cm.PolygonByNumber(cm.models[0], 0);
	ASSERT_NE(p, nullptr);
	ASSERT_NE(p->material, nullptr);
	EXPECT_STREQ(p->material->GetName(), "textures/a");
}

TEST_F(CollisionFileTest, LoadMapReadsTheMapsFileAndKeepsALoadedOne) {
	LoadEmptyMap();
	Register(BuildRoom("worldMap"));
	cm_model_s* door = Begin("door");
	Square(door, 0, 0, 16);
	Finish(door);
	Register(door);
	// Written before FreeMap, which empties the slots the writer reads from.
	cm.WriteCollisionModelsToFile("maps/two", 0, 2, 77);
	cm.FreeMap();

	// Name, geometry checksum and file time are what this test varies: the name and time decide
	// whether the loaded map is kept, the checksum whether the file is accepted.
	mapFile.name = "maps/two";
	mapFile.geometryCRC = 77;
	mapFile.fileTime = 5;
	cm.LoadMap(&mapFile);
	ASSERT_EQ(cm.numModels, 2);
	EXPECT_STREQ(cm.GetModelName(0), "worldMap");
	EXPECT_STREQ(cm.GetModelName(1), "door");
	ASSERT_NE(cm.models[CM_TRACE_MODEL_HANDLE], nullptr);
	EXPECT_EQ(cm_vertexHash, nullptr) << "the hashes go after loading";
	cm_model_s* world = cm.models[0];

	// the same file under another letter case and the same time: nothing is read again
	PutWritten("maps/two.cm", "garbage");
	mapFile.name = "MAPS/TWO";
	cm.LoadMap(&mapFile);
	// The same pointer shows that the models were kept, not freed and built again.
	EXPECT_EQ(cm.models[0], world);
	EXPECT_EQ(cm.numModels, 2);

	// a changed time stamp reloads, here from the binary cache the first load wrote beside the text
	mapFile.fileTime = 6;
	cm.LoadMap(&mapFile);
	ASSERT_EQ(cm.numModels, 2);
	EXPECT_STREQ(cm.GetModelName(1), "door");

	// without the cache this file is refused now, so the map goes on without models
	fileSystem->RemoveFile("generated/maps/two.bcm");
	mapFile.fileTime = 7;
	testCommon.Clear();
	cm.LoadMap(&mapFile);
	EXPECT_EQ(cm.numModels, 0);
	EXPECT_FALSE(testCommon.warnings.empty());
	// The time is stored and the map counts as loaded even though no model could be read.
	EXPECT_EQ(cm.mapFileTime, 7);
	EXPECT_TRUE(cm.loaded);

	// another geometry checksum: out of date
	mapFile.name = "maps/three";
	// Loading has released the hashes, so they are set up again before another model is built.
	cm.SetupHash();
	Register(BuildRoom("worldMap"));
	cm.WriteCollisionModelsToFile("maps/three", 0, 1, 1);
	testCommon.Clear();
	// The file was written with checksum 1, so 2 makes it stale.
	mapFile.geometryCRC = 2;
	cm.LoadMap(&mapFile);
	EXPECT_EQ(cm.numModels, 0);
	EXPECT_NE(testCommon.prints.find("maps/three.cm is out of date\n"), std::string::npos);

	// no file at all
	mapFile.name = "maps/none";
	cm.LoadMap(&mapFile);
	EXPECT_EQ(cm.numModels, 0);
}

TEST_F(CollisionFileTest, LoadModelFindsLoadedModelsAndReadsTheirFiles) {
	LoadEmptyMap();
	Register(BuildRoom("worldMap"));
	cm_model_s* crate = Begin("models/crate");
	Square(crate, 0, 0, 16);
	Finish(crate);
	Register(crate);
	cm_model_s* other = Begin("models/else");
	Square(other, 0, 0, 8);
	Finish(other);
	Register(other);
	cm.WriteCollisionModelsToFile("models/crate", 1, 2, 0);
	// The file is named models/other but holds the model models/else, which sets up the mismatch
	// tested below.
	cm.WriteCollisionModelsToFile("models/other", 2, 3, 0);
	cm.FreeModelsFrom(1);

	EXPECT_EQ(cm.LoadModel("models/crate"), 1);
	// Empties the file, so that the next call can only succeed by finding the loaded model, in
	// whatever letter case it is asked for.
	Put("models/crate.cm", "");
	EXPECT_EQ(cm.LoadModel("MODELS/Crate"), 1) << "found without reading the file";
	EXPECT_EQ(cm.LoadModel("worldmap"), 0);

	testCommon.Clear();
	// A failed load returns 0, which is also the slot of worldMap, so the return value alone does
	// not show a failure; the warning does.
	EXPECT_EQ(cm.LoadModel("models/other"), 0);
	ASSERT_EQ(testCommon.warnings.size(), 1u);
	EXPECT_EQ(testCommon.warnings[0],
	          "kuCollisionModelManagerLocal::LoadModel: collision file for 'models/other' contains different model");
	EXPECT_EQ(cm.LoadModel("models/missing"), 0);
}

TEST_F(CollisionFileTest, PreloadLoadsTheManifestsCollisionModels) {
	LoadEmptyMap();
	Register(BuildRoom("worldMap"));
	for (const char* name : {"models/a", "models/b"}) {
		cm_model_s* m = Begin(name);
		Square(m, 0, 0, 16);
		Finish(m);
		Register(m);
	}
	cm.WriteCollisionModelsToFile("models/a", 1, 2, 0);
	cm.WriteCollisionModelsToFile("models/b", 2, 3, 0);
	cm.FreeModelsFrom(1);
	kuPreloadManifest manifest;
	manifest.AddCollisionModel("models/a");
	// An entry of another kind under the same name. The expected total of 2 shows that it is not
	// counted as a collision model.
	manifest.AddModel("models/a");
	manifest.AddCollisionModel("models/b");
	manifest.WriteManifest("maps/two.preload");

	cvarSystem->SetCVarBool("preLoad_Collision", false);
	testCommon.Clear();
	// The manifest was written as maps/two.preload, yet the map is given as game/two, so Preload
	// must turn the one path into the other.
	cm.Preload("game/two");
	EXPECT_EQ(testCommon.prints, "");
	EXPECT_EQ(cm.numModels, 1);

	cvarSystem->SetCVarBool("preLoad_Collision", true);
	cm.Preload("game/two");
	EXPECT_EQ(cm.numModels, 3);
	// The models are loaded in manifest order behind worldMap: models/a in slot 1 and models/b in
	// slot 2.
	EXPECT_EQ(cm.FindModel("models/b"), 2);
	// the caches written on the way print their names in between
	EXPECT_EQ(testCommon.prints.rfind("Preloading collision models...\n", 0), 0u) << testCommon.prints;
	// The text is checked in two pieces because the time between them differs from run to run.
	EXPECT_NE(testCommon.prints.find("\n00002 collision models preloaded ( or were already loaded ) in "),
	          std::string::npos)
	    << testCommon.prints;
	EXPECT_NE(testCommon.prints.find("seconds\n----------------------------------------\n"), std::string::npos);
}

TEST_F(CollisionFileTest, ReadingLeaksNothingWhenAllocationsFail) {
	LoadEmptyMap();
	Register(BuildRoom());
	cm.WriteCollisionModelsToFile("maps/sweep", 0, 1, 0);
	cm.FreeModelsFrom(0);
	// The file is read before the sweep, so the callback exercises only the parser.
	const std::string text = Read("maps/sweep.cm");
	const int runs = kuTestSweepAllocationFailures([&]() {
		// Nothing is freed here after a refusal, so a parse that fails halfway must release its
		// own partial model.
		if (!Parse(text)) {
			return false;
		}
		// A parse that reports success must have delivered the complete model, not one that lost
		// its polygons to a failed allocation.
		const bool whole = cm.numModels == 1 && cm.models[0]->numPolygons > 0;
		cm.FreeModelsFrom(0);
		return whole;
	});
	EXPECT_GT(runs, 10);
	// Shows that no failed parse left a slot taken.
	EXPECT_EQ(cm.numModels, 0);
}

}  // namespace
