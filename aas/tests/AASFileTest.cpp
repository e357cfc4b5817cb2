// Navigation files: what the writer puts down and the reader builds again,
// the header checks, section forms, reachability chains, the damaged files
// the reader refuses, the manager, and the area queries on box worlds
// against a brute-force look at the boxes.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <sstream>

#include "aas/AASFileManager.h"
#include "aas/tests/AASWorld.h"
#include "framework/decls/tests/DeclTestFixture.h"
#include "kulib/Lexer.h"
#include "kulib/math/Random.h"
#include "tests/support/ProgramRun.h"

namespace {

// Six significant digits, which is what the record lines use for every float. Both sides of a
// comparison must print alike, since the text itself is compared.
std::string G(float v) {
	char text[64];
	snprintf(text, sizeof(text), "%g", v);
	return text;
}

// Every record of a loaded file, as tools/aas_reader.py --records prints them.
std::string Records(const kuAASFileLocal& f) {
	// Builds one line per record, made of section name, index and fields, in file order, so that
	// two loads can be compared as plain strings.
	std::string out;
	auto line = [&](const char* section, int i, const std::string& fields) {
		out += std::string(section) + " " + std::to_string(i) + " " + fields + "\n";
	};
	for (int i = 0; i < f.planeList.Num(); i++) {
		const kuPlane& p = f.planeList[i];
		line("planes", i, G(p.a) + " " + G(p.b) + " " + G(p.c) + " " + G(p.Dist()));
	}
	for (int i = 0; i < f.vertices.Num(); i++) {
		line("vertices", i, G(f.vertices[i].x) + " " + G(f.vertices[i].y) + " " + G(f.vertices[i].z));
	}
	for (int i = 0; i < f.edges.Num(); i++) {
		line("edges", i, std::to_string(f.edges[i].vertexNum[0]) + " " + std::to_string(f.edges[i].vertexNum[1]));
	}
	for (int i = 0; i < f.edgeIndex.Num(); i++) {
		line("edgeIndex", i, std::to_string(f.edgeIndex[i]));
	}
	for (int i = 0; i < f.faces.Num(); i++) {
		const aasFace_s& face = f.faces[i];
		line("faces", i,
		     std::to_string(face.planeNum) + " " + std::to_string(face.flags) + " " + std::to_string(face.areas[0]) +
		         " " + std::to_string(face.areas[1]) + " " + std::to_string(face.firstEdge) + " " +
		         std::to_string(face.numEdges));
	}
	for (int i = 0; i < f.faceIndex.Num(); i++) {
		line("faceIndex", i, std::to_string(f.faceIndex[i]));
	}
	for (int i = 0; i < f.areas.Num(); i++) {
		const aasArea_s& a = f.areas[i];
		line("areas", i,
		     std::to_string(a.flags) + " " + std::to_string(a.contents) + " " + std::to_string(a.firstFace) + " " +
		         std::to_string(a.numFaces) + " " + std::to_string(a.cluster) + " " + std::to_string(a.clusterAreaNum));
		// Reachabilities follow the line of their area in chain order and carry the area's number,
		// not one of their own. A chain in another order therefore gives another text.
		for (const kuReachability* r = a.reach; r != nullptr; r = r->next) {
			std::string fields = std::to_string(r->travelType) + " " + std::to_string(r->toAreaNum);
			for (const kuVec3& v : {r->start, r->end}) {
				fields += " " + G(v.x) + " " + G(v.y) + " " + G(v.z);
			}
			fields += " " + std::to_string(r->edgeNum) + " " + std::to_string(r->travelTime);
			// The travel type is what tells a special reachability from a plain one, so the cast
			// below holds only under this test.
			if (r->travelType == TRAVEL_SPECIAL) {
				std::vector<std::string> pairs;
				const kuDict& dict = static_cast<const kuReachability_Special*>(r)->dict;
				for (int k = 0; k < dict.GetNumKeyVals(); k++) {
					pairs.push_back(std::string(dict.GetKeyVal(k)->GetKey().c_str()) + "=" +
					                dict.GetKeyVal(k)->GetValue().c_str());
				}
				// Sorted so that the order in which the dictionary keeps its pairs does not show
				// in the text.
				std::sort(pairs.begin(), pairs.end());
				for (const std::string& p : pairs) {
					fields += " " + p;
				}
			}
			line("reach", i, fields);
		}
	}
	for (int i = 0; i < f.nodes.Num(); i++) {
		const aasNode_s& n = f.nodes[i];
		line("nodes", i,
		     std::to_string(n.planeNum) + " " + std::to_string(n.children[0]) + " " + std::to_string(n.children[1]));
	}
	for (int i = 0; i < f.portals.Num(); i++) {
		const aasPortal_s& p = f.portals[i];
		line("portals", i,
		     std::to_string(p.areaNum) + " " + std::to_string(p.clusters[0]) + " " + std::to_string(p.clusters[1]) +
		         " " + std::to_string(p.clusterAreaNum[0]) + " " + std::to_string(p.clusterAreaNum[1]));
	}
	for (int i = 0; i < f.portalIndex.Num(); i++) {
		line("portalIndex", i, std::to_string(f.portalIndex[i]));
	}
	for (int i = 0; i < f.clusters.Num(); i++) {
		const aasCluster_s& c = f.clusters[i];
		line("clusters", i,
		     std::to_string(c.numAreas) + " " + std::to_string(c.numReachableAreas) + " " +
		         std::to_string(c.firstPortal) + " " + std::to_string(c.numPortals));
	}
	return out;
}

// Keeps the sample world and the helpers that write, load and damage navigation files. The text
// helpers work under the test's own base folder.
class AASFileTest : public DeclTest {
protected:
	// Two rooms side by side joined by a door area, and a raised ledge room beyond them.
	kuAASWorld TwoRooms() {
		// The order of the boxes matters: box i becomes area i + 1, as area 0 stands for no area.
		// Here the rooms are areas 1 and 3, the door is 2 and the ledge is 4.
		kuAASWorld w;
		w.boxes.push_back({kuBounds(kuVec3(0, 0, 0), kuVec3(128, 128, 96))});
		w.boxes.push_back(
		    {kuBounds(kuVec3(128, 32, 0), kuVec3(160, 96, 96)), AREA_REACHABLE_WALK, AREACONTENTS_CLUSTERPORTAL});
		w.boxes.push_back({kuBounds(kuVec3(160, 0, 0), kuVec3(288, 128, 96))});
		w.boxes.push_back(
		    {kuBounds(kuVec3(0, 128, 16), kuVec3(128, 192, 96)), AREA_REACHABLE_WALK | AREA_LEDGE, AREACONTENTS_WATER});
		return w;
	}

	// Builds the world, writes it and hands back the text on disk. The default checksum of 77 is
	// the number that the header cases look for and replace.
	std::string WriteWorld(kuAASWorld& w, const char* file, unsigned crc = 77) {
		kuAASFileLocal f;
		w.Build(f);
		EXPECT_TRUE(f.Write(file, crc));
		return Contents(file);
	}

	// Loads text put under the base folder; the prints and warnings of the load are in testCommon.
	bool LoadText(kuAASFileLocal& f, const std::string& text, unsigned crc = 0) {
		// The same path is written each time, and the log is cleared so that warnings can only
		// come from this load. A checksum of 0 loads a file whatever checksum it holds.
		Put("maps/t.aas48", text);
		testCommon.Clear();
		return f.Load("maps/t.aas48", crc);
	}

	// The first from after anchor becomes to.
	static std::string Replace(std::string s, const std::string& from, const std::string& to,
	                           const std::string& anchor = "") {
		// The search starts at the anchor, which leads to the wanted section when the same text
		// also occurs earlier. An empty anchor starts at the beginning. A missing text fails the
		// test, so a case cannot pass with its damage never applied.
		const size_t at = s.find(from, s.find(anchor));
		EXPECT_NE(at, std::string::npos) << from;
		if (at != std::string::npos) {
			s.replace(at, from.size(), to);
		}
		return s;
	}
};

// A load puts each reachability at the front of its area's chain, so one round trip reverses the
// chains and two restore them. That is why the second file must differ from the first and the
// third must equal it.
TEST_F(AASFileTest, WriteLoadWriteGivesTheSameBytesAndRecords) {
	kuAASWorld w = TwoRooms();
	const std::string first = WriteWorld(w, "maps/a.aas48");
	ASSERT_NE(first, "<missing>");
	kuAASFileLocal f;
	ASSERT_TRUE(f.Load("maps/a.aas48", 77));
	EXPECT_NE(testCommon.prints.find("[Load AAS]\nloading maps/a.aas48\n"), std::string::npos);
	EXPECT_NE(testCommon.prints.find("done.\n"), std::string::npos);
	EXPECT_TRUE(testCommon.warnings.empty());
	// Four boxes plus the unused area 0.
	EXPECT_EQ(f.areas.Num(), 5);
	EXPECT_EQ(f.crc, 77u);
	// every load reverses the reachability chains: the bytes come back after a second load
	ASSERT_TRUE(f.Write("maps/b.aas48", 77));
	const std::string second = Contents("maps/b.aas48");
	EXPECT_NE(second, first);
	kuAASFileLocal g;
	ASSERT_TRUE(g.Load("maps/b.aas48", 77));
	ASSERT_TRUE(g.Write("maps/c.aas48", 77));
	EXPECT_EQ(Contents("maps/c.aas48"), first);

	// reverse chains: every reachability into an area is on its revReach chain
	for (int i = 1; i < f.areas.Num(); i++) {
		for (const kuReachability* r = f.areas[i].reach; r != nullptr; r = r->next) {
			EXPECT_EQ(r->fromAreaNum, i);
			bool found = false;
			// Compares addresses, not contents: the reverse chain must link the very same objects
			// that the forward chain owns.
			for (const kuReachability* q = f.areas[r->toAreaNum].revReach; q != nullptr; q = q->revNext) {
				found |= q == r;
			}
			EXPECT_TRUE(found);
		}
	}
	// The file does not store these flags. They come from the area's contents at load, and only
	// the ledge room holds water.
	EXPECT_EQ(f.areas[4].travelFlags, TRAVEL_WATER);
	EXPECT_EQ(f.areas[1].travelFlags, TRAVEL_AIR);
	// the walkable goal of a room lies on its floor below the middle
	EXPECT_TRUE(f.areas[1].center.Compare(kuVec3(64, 64, 0), 0.2f)) << f.areas[1].center.ToString();
	// The bounds too are worked out from the faces at load, so this checks the path from area
	// through faces and edges to vertices.
	EXPECT_EQ(f.areas[3].bounds, kuBounds(kuVec3(160, 0, 0), kuVec3(288, 128, 96)));

	testCommon.Clear();
	f.PrintInfo();
	EXPECT_NE(testCommon.prints.find("     5 areas\n"), std::string::npos) << testCommon.prints;
	EXPECT_NE(testCommon.prints.find("reachabilities\n"), std::string::npos);
	EXPECT_NE(testCommon.prints.find("KB max routing cache\n"), std::string::npos);
}

// Each case loads the same world with a different header. A checksum of 0 accepts any file, 77
// matches, and 78 makes the file out of date. The version may stand with or without quotes, but a
// wrong one is refused even when the checksum is not compared.
TEST_F(AASFileTest, HeaderVersionAndChecksum) {
	kuAASWorld w = TwoRooms();
	const std::string text = WriteWorld(w, "maps/a.aas48", 77);
	const std::string unquoted = Replace(text, "\"1.07\"", "1.07");
	struct {
		std::string text;
		unsigned crc;
		bool loads;
		const char* warning;
	} cases[] = {
	    {text, 0, true, nullptr},
	    {text, 77, true, nullptr},
	    {unquoted, 77, true, nullptr},
	    {text, 78, false, "AAS file 'maps/t.aas48' is out of date"},
	    {Replace(text, "\"1.07\"", "\"1.08\""), 0, false, "AAS file 'maps/t.aas48' has version 1.08 instead of 1.07"},
	    {Replace(text, "GorvAAS", "GorvXYZ"), 0, false, "Not an AAS file: 'maps/t.aas48'"},
	    {Replace(text, "77\n", "x\n"), 0, false, "AAS file 'maps/t.aas48' has no map file CRC"},
	};
	for (const auto& c : cases) {
		kuAASFileLocal f;
		EXPECT_EQ(LoadText(f, c.text, c.crc), c.loads) << c.warning;
		if (c.warning != nullptr) {
			ASSERT_FALSE(testCommon.warnings.empty());
			// The refusal must be the last warning given, so the header error is what ended the
			// load.
			EXPECT_NE(testCommon.warnings.back().find(c.warning), std::string::npos) << testCommon.warnings.back();
		} else {
			EXPECT_TRUE(testCommon.warnings.empty());
		}
	}
}

TEST_F(AASFileTest, EmptySectionsChainOrderAndSpecialReachabilities) {
	// A small file written by hand that leaves out the edge and face sections. Plane 0 is x = 0
	// facing +x, and node 1 has area 1 in front and area 2 behind. Area 1 lists a walk, a special
	// and a jump reachability, in that order.
	const std::string text =
	    "GorvAAS \"1.07\" 5\n"
	    "planes 2 { 0 ( 1 0 0 0 ) 1 ( -1 0 0 0 ) }\n"
	    "vertices 0 { }\n"
	    "areas 3 {\n"
	    " 0 ( 0 0 0 0 0 0 ) 0 { }\n"
	    " 1 ( 64 0 0 0 0 0 ) 3 {\n"
	    "  2 2 (0 0 0) (1 0 0) 0 5\n"
	    "  4096 2 (0 0 0) (2 0 0) 0 6 { \"script\" \"jump\" }\n"
	    "  32 2 (0 0 0) (3 0 0) 0 7\n"
	    " }\n"
	    " 2 ( 64 0 0 0 0 0 ) 0 { }\n"
	    "}\n"
	    "nodes 2 { 0 ( 0 0 0 ) 1 ( 0 -1 -2 ) }\n"
	    "clusters 0 { }\n";
	kuAASFileLocal f;
	ASSERT_TRUE(LoadText(f, text)) << (testCommon.warnings.empty() ? "" : testCommon.warnings[0]);
	EXPECT_EQ(f.vertices.Num(), 0);
	EXPECT_EQ(f.clusters.Num(), 0);
	// The last one read stands first, so the chain runs jump, special, walk.
	const kuReachability* r = f.areas[1].reach;
	ASSERT_NE(r, nullptr);
	EXPECT_EQ(r->travelType, TRAVEL_JUMP);
	ASSERT_NE(r->next, nullptr);
	EXPECT_EQ(r->next->travelType, TRAVEL_SPECIAL);
	EXPECT_STREQ(static_cast<const kuReachability_Special*>(r->next)->dict.GetString("script"), "jump");
	ASSERT_NE(r->next->next, nullptr);
	EXPECT_EQ(r->next->next->travelType, TRAVEL_WALK);
	EXPECT_EQ(r->next->next->next, nullptr);
	EXPECT_EQ(f.NumReachabilities(), 3);
	EXPECT_EQ(f.PointAreaNum(kuVec3(5, 0, 0)), 1);
	EXPECT_EQ(f.PointAreaNum(kuVec3(-5, 0, 0)), 2);
	EXPECT_EQ(f.PointAreaNum(kuVec3(0, 0, 0)), 1);  // on the plane: the front child

	// written back in chain order, the special block after its line
	ASSERT_TRUE(f.Write("maps/w.aas48", 5));
	const std::string written = Contents("maps/w.aas48");
	// The two tabs before the type keep these searches apart: the walk line's text cannot be found
	// inside the jump line, where a 3 comes before the 2.
	const size_t jump = written.find("\t\t32 2 ");
	const size_t special = written.find("\t\t4096 2 ");
	const size_t walk = written.find("\t\t2 2 ");
	EXPECT_TRUE(jump < special && special < walk) << written;
	EXPECT_NE(written.find("\n\t\t{\n\t\t\t\"script\" \"jump\"\n\t\t}\n"), std::string::npos) << written;
}

TEST_F(AASFileTest, DeepTreeLoadsWithAWarning) {
	// a chain of 130 nodes on one plane, each front child the next node
	std::string text = "GorvAAS \"1.07\" 0\nplanes 2 { 0 ( 1 0 0 0 ) 1 ( -1 0 0 0 ) }\n";
	text += "areas 2 { 0 ( 0 0 0 0 0 0 ) 0 { } 1 ( 16 0 0 0 0 0 ) 0 { } }\nnodes 131 {\n 0 ( 0 0 0 )\n";
	// Nodes 1 to 129 lead on to the next node and node 130 ends in area 1. The back children are
	// 0, which is solid.
	for (int i = 1; i <= 130; i++) {
		text += " " + std::to_string(i) + " ( 0 " + std::to_string(i < 130 ? i + 1 : -1) + " 0 )\n";
	}
	text += "}\n";
	kuAASFileLocal f;
	ASSERT_TRUE(LoadText(f, text));
	// The tree is deeper than Trace has room for, yet this only earns a warning: the depth is
	// counted without recursion, and short traces need little of the stack.
	EXPECT_EQ(f.MaxTreeDepth(), 130);
	ASSERT_EQ(testCommon.warnings.size(), 1u);
	EXPECT_NE(testCommon.warnings[0].find("tree depth = 130"), std::string::npos) << testCommon.warnings[0];
}

// Each damaged copy of a good file is refused with a warning, whatever it damages.
TEST_F(AASFileTest, DamagedFilesAreRefused) {
	kuAASWorld w = TwoRooms();
	const std::string text = WriteWorld(w, "maps/a.aas48");
	// The first walk reachability in the file, found by its two tabs and travel type 2.
	const size_t reach = text.find("\t\t2 ");
	ASSERT_NE(reach, std::string::npos);
	const std::string reachLine = text.substr(reach, text.find('\n', reach) - reach);
	// Swaps the target area for 99 and keeps the rest. The line starts with two tabs, the type and
	// a space, so the target begins at position 4 and the next space ends it.
	const std::string badReach = "\t\t2 99" + reachLine.substr(reachLine.find(' ', 4));
	// Enough header for the small cases, which then add only the section they damage.
	const std::string head = "GorvAAS \"1.07\" 0\n";
	// Cases built on the full text change one thing in a good file. The bounding box case puts
	// four boxes ahead of the one already there, and the face case raises a count from 6 to 9. The
	// others are short files in which the damaged section is nearly all there is.
	struct {
		const char* name;
		std::string text;
		const char* warning;
	} cases[] = {
	    {"reachability to area 99", Replace(text, reachLine, badReach), "reachability to area 99"},
	    {"huge count", head + "planes 2000000000 {\n", "larger than the file"},
	    {"second areas section", text + "areas 0 { }\n", "second \"areas\" section"},
	    {"fifth bounding box",
	     Replace(text, "\tbboxes\n\t{\n",
	             "\tbboxes\n\t{\n" + std::string(5, ' ') +
	                 "(0 0 0)-(1 1 1)(0 0 0)-(1 1 1)"
	                 "(0 0 0)-(1 1 1)(0 0 0)-(1 1 1)\n"),
	     "more than 4 bounding boxes"},
	    {"special block cut off",
	     head + "areas 2 { 0 ( 0 0 0 0 0 0 ) 0 { } 1 ( 0 0 0 0 0 0 ) 1 { 4096 1 (0 0 0) (0 0 0) 0 1 { \"a\" \"b\"",
	     "without its closing brace"},
	    {"node child past the nodes",
	     head + "planes 2 { 0 ( 1 0 0 0 ) 1 ( -1 0 0 0 ) }\nnodes 2 { 0 ( 0 0 0 ) 1 ( 0 900 0 ) }\n", "has child 900"},
	    {"node cycle",
	     head + "planes 2 { 0 ( 1 0 0 0 ) 1 ( -1 0 0 0 ) }\nnodes 3 { 0 ( 0 0 0 ) 1 ( 0 2 0 ) 2 ( 0 1 0 ) }\n",
	     "node 1 is reached twice"},
	    {"face range past the index", Replace(text, " 6 1 3 )", " 9 1 3 )", "areas "), "past the face index"},
	    {"unpaired plane", head + "planes 1 { 0 ( 1 0 0 0 ) }\n", "plane 0 has no opposite"},
	    {"plane pair not opposite", head + "planes 2 { 0 ( 1 0 0 0 ) 1 ( 1 0 0 0 ) }\n", "not the opposite"},
	    {"edge names a missing vertex", head + "vertices 1 { 0 ( 0 0 0 ) }\nedges 1 { 0 ( 0 3 ) }\n",
	     "edge 0 names vertex 3"},
	    {"bad token", head + "planets 0 { }\n", "bad token"},
	    {"switched-off reachability",
	     head + "areas 2 { 0 ( 0 0 0 0 0 0 ) 0 { } 1 ( 0 0 0 0 0 0 ) 1 { 4097 1 (0 0 0) (0 0 0) 0 1 } }",
	     "switched off"},
	    {"settings without =", head + "settings { maxStepHeight 3 }\n", "bad settings section"},
	    {"area flags past 16 bits", head + "areas 1 { 0 ( 70000 0 0 0 0 0 ) 0 { } }\n", "out of range"},
	    {"missing number", head + "edges 1 { 0 ( 0 }\n", "bad edges section"},
	    // numbers past a float's range read as infinite, which would be written as "inf" and not read back
	    {"vertex past a float", head + "vertices 1 { 0 ( 0 1e39 0 ) }\n", "vertex out of range"},
	    {"plane past a float", head + "planes 2 { 0 ( 1 0 0 1e40 ) 1 ( -1 0 0 -1e40 ) }\n", "plane out of range"},
	    {"reachability past a float",
	     head + "areas 2 { 0 ( 0 0 0 0 0 0 ) 0 { } 1 ( 0 0 0 0 0 0 ) 1 { 2 0 (0 0 0) (0 0 1e50) 0 1 } }",
	     "reachability end out of range"},
	    {"gravity past a float", head + "settings { gravity = (0 0 -1e66) }\n", "gravity out of range"},
	};
	for (const auto& c : cases) {
		kuAASFileLocal f;
		EXPECT_FALSE(LoadText(f, c.text)) << c.name;
		ASSERT_FALSE(testCommon.warnings.empty()) << c.name;
		// Searches all the warnings, because a refusal may print more than one and the telling
		// line need not be the last.
		bool found = false;
		for (const std::string& warning : testCommon.warnings) {
			found |= warning.find(c.warning) != std::string::npos;
		}
		EXPECT_TRUE(found) << c.name << ": " << testCommon.warnings[0];
	}
}

// The worlds of the generator in tools/ load, and keep loading after a write; its damaged copies are refused.
TEST_F(AASFileTest, GeneratedWorldsAndTheirDamagedCopies) {
	// The generator writes into the base folder that Load reads from, while Write puts its files
	// in a separate save tree. Both full paths are needed below for the outside reader.
	const std::string folder = root + "/B/base/gen";
	// Needs Python at this path; a failed generator stops the test here with its error text.
	const kuProgramRun run = kuRunProgram(root, "/usr/bin/python3", {"tools/make_aas.py", folder});
	ASSERT_EQ(run.status, 0) << run.err;
	const char* worlds[] = {"two_rooms", "grid_gaps", "clusters", "stepped", "deep_tree"};
	for (const char* world : worlds) {
		kuAASFileLocal f;
		testCommon.Clear();
		const std::string name = std::string("gen/") + world + ".aas48";
		ASSERT_TRUE(f.Load(name.c_str(), 1234))
		    << world << ": " << (testCommon.warnings.empty() ? "" : testCommon.warnings[0]);
		EXPECT_GT(f.areas.Num(), 1) << world;
		EXPECT_GT(f.NumReachabilities(), 0) << world;
		// Only deep_tree may be deeper than the trace stack, so the other worlds stay within what
		// a trace can walk.
		EXPECT_EQ(f.MaxTreeDepth() > MAX_AAS_TREE_DEPTH, std::string(world) == "deep_tree") << world;
		ASSERT_TRUE(f.Write("gen/written.aas48", 1234));
		kuAASFileLocal g;
		ASSERT_TRUE(g.Load("gen/written.aas48", 1234)) << world;
		// The count does not depend on chain order, so it holds after a single write even though
		// the bytes do not.
		EXPECT_EQ(g.NumReachabilities(), f.NumReachabilities());

		// the reader in tools/ agrees with PrintInfo on the generated file and on what was written of it
		testCommon.Clear();
		f.PrintInfo();
		// Drops the first line that PrintInfo prints; the reader's output is compared with what
		// follows it.
		const std::string info = testCommon.prints.substr(testCommon.prints.find('\n') + 1);
		// Each path goes with the object loaded from it. The written file must be compared with g
		// and not with f, whose chains run the other way.
		const std::pair<std::string, const kuAASFileLocal*> files[] = {{folder + "/" + world + ".aas48", &f},
		                                                               {root + "/S/base/gen/written.aas48", &g}};
		for (const auto& [file, loaded] : files) {
			const kuProgramRun read = kuRunProgram(root, "/usr/bin/python3", {"tools/aas_reader.py", file});
			EXPECT_EQ(read.status, 0) << read.err;
			EXPECT_EQ(read.out, info) << file;
			// and record for record with what was loaded of it (writing reverses each area's chain)
			const kuProgramRun records =
			    kuRunProgram(root, "/usr/bin/python3", {"tools/aas_reader.py", "--records", file});
			EXPECT_EQ(records.status, 0) << records.err;
			EXPECT_EQ(records.out, Records(*loaded)) << file;
		}
	}
	kuAASFileLocal clusters;
	ASSERT_TRUE(clusters.Load("gen/clusters.aas48", 0));
	EXPECT_EQ(clusters.clusters.Num(), 4);
	EXPECT_EQ(clusters.portals.Num(), 3);
	// A cluster number may be negative and must come back with its sign.
	EXPECT_EQ(clusters.areas[2].cluster, -1);

	// These names must match the suffixes of the files the generator makes. A misspelt one would
	// still be refused, as a missing file.
	const char* faults[] = {"reach_area_99", "huge_count", "second_areas", "fifth_bbox",
	                        "special_cut",   "node_child", "node_cycle"};
	for (const char* fault : faults) {
		kuAASFileLocal f;
		testCommon.Clear();
		const std::string name = std::string("gen/damaged_") + fault + ".aas48";
		EXPECT_FALSE(f.Load(name.c_str(), 0)) << fault;
		EXPECT_FALSE(testCommon.warnings.empty()) << fault;
	}
}

// The sweep repeats the reading while allocations fail. The function returns true only when
// everything was read in full, so a file that loads with parts missing counts as a failure.
TEST_F(AASFileTest, ReadingLeaksNothingWhenAllocationsFail) {
	kuAASWorld w = TwoRooms();
	WriteWorld(w, "maps/a.aas48");
	const std::string settings = "{ bboxes { (0 0 0)-(1 1 1) } fileExtension = \"aas32\" gravity = (0 0 -5) }";
	const int runs = kuTestSweepAllocationFailures([&]() {
		kuAASFile* file = AASFileManager->LoadAAS("maps/a.aas48", 0);
		// A null file is an accepted outcome of a failed allocation: there is nothing to free and
		// this run is not complete.
		if (file == nullptr) {
			return false;
		}
		const bool whole = file->areas.Num() == 5 && file->nodes.Num() > 1;
		// Freed before the settings are parsed, so a failure in the parse cannot leave the file
		// behind.
		AASFileManager->FreeAAS(file);
		kuLexer src(settings.c_str(), static_cast<int>(settings.size()), "settings", LEXER_NOFATALERRORS);
		kuAASSettings s;
		return whole && s.FromParser(src) && s.fileExtension == "aas32";
	});
	// A handful of runs would mean that the sweep hardly reached into the reader.
	EXPECT_GT(runs, 10);
}

// A checksum that differs and a file that does not exist both give null and no error, and freeing
// null is accepted.
TEST_F(AASFileTest, ManagerLoadsAndFrees) {
	kuAASWorld w = TwoRooms();
	WriteWorld(w, "maps/a.aas48", 9);
	kuAASFile* file = AASFileManager->LoadAAS("maps/a.aas48", 9);
	ASSERT_NE(file, nullptr);
	EXPECT_EQ(file->areas.Num(), 5);
	AASFileManager->FreeAAS(file);
	EXPECT_EQ(AASFileManager->LoadAAS("maps/a.aas48", 10), nullptr);
	EXPECT_EQ(AASFileManager->LoadAAS("maps/none.aas48", 0), nullptr);
	AASFileManager->FreeAAS(nullptr);
}

// A grid of rooms with gaps between some, against a look at the boxes themselves.
class AASQueryTest : public AASFileTest {
protected:
	kuAASWorld Grid(int n, bool gaps) {
		kuAASWorld w;
		for (int y = 0; y < n; y++) {
			for (int x = 0; x < n; x++) {
				// Leaves out about one room in five, among them the whole diagonal, since 7x + 3y
				// is then 10x. Rooms are numbered along each row with the gaps skipped, so a
				// room's number cannot be had from x and y alone.
				if (gaps && (x * 7 + y * 3) % 5 == 0) {
					continue;
				}
				// Floors step through 0, 8 and 16, so neighbours meet at uneven heights while the
				// ceilings all stay at 128.
				const float z = static_cast<float>(((x + y) % 3) * 8);
				w.boxes.push_back(
				    {kuBounds(kuVec3(x * 64.0f, y * 64.0f, z), kuVec3(x * 64.0f + 64, y * 64.0f + 64, 128))});
			}
		}
		return w;
	}

	// The reference answer, found without planes or a tree. It returns the area number that
	// PointAreaNum should give, with 0 for solid. Points on a wall belong to no box here, whereas
	// the tree gives them to a front child, so the random points must avoid walls.
	static int BoxAt(const kuAASWorld& w, const kuVec3& p) {
		for (size_t i = 0; i < w.boxes.size(); i++) {
			const kuBounds& b = w.boxes[i].bounds;
			if (p.x > b[0].x && p.x < b[1].x && p.y > b[0].y && p.y < b[1].y && p.z > b[0].z && p.z < b[1].z) {
				return static_cast<int>(i) + 1;
			}
		}
		return 0;
	}
};

// Compares the tree walk with BoxAt for random points and, well inside a room, also checks the box
// search and the push.
TEST_F(AASQueryTest, PointsAndBoxesAgreeWithTheBoxes) {
	kuAASWorld w = Grid(6, true);
	kuAASFileLocal f;
	w.Build(f);
	kuRandom random(1234);
	for (int i = 0; i < 2000; i++) {
		// the draws in the order GCC evaluated them as arguments, whose order is each compiler's own
		kuVec3 p;
		p.z = (random.RandomFloat() * 2 - 1) * 80 + 60;
		p.y = (random.RandomFloat() * 2 - 1) * 250 + 192;
		// Covers -58 to 442 over a grid from 0 to 384, and z runs from -20 to 140, so points
		// outside the world are tried as well.
		p.x = (random.RandomFloat() * 2 - 1) * 250 + 192;
		const int expect = BoxAt(w, p);
		EXPECT_EQ(f.PointAreaNum(p), expect) << p.ToString();
		// Shrunk by one unit because the query box reaches half a unit around the point. Nearer a
		// wall it could touch a neighbour, and the first match might rightly be another room.
		const kuBounds inner = expect != 0 ? w.boxes[expect - 1].bounds.Expand(-1.0f) : kuBounds();
		if (expect != 0 && inner.ContainsPoint(p)) {
			EXPECT_EQ(f.BoundsReachableAreaNum(kuBounds(p).Expand(0.5f), AREA_REACHABLE_WALK, TRAVEL_INVALID), expect);
			// Far outside on all three axes. One pass is enough to bring it back, because the
			// faces of a box are at right angles and one push does not undo another. The 0.01
			// allows for rounding.
			kuVec3 q = p + kuVec3(100, -90, 300);
			f.PushPointIntoAreaNum(expect, q);
			EXPECT_TRUE(w.boxes[expect - 1].bounds.Expand(0.01f).ContainsPoint(q)) << q.ToString();
		}
	}
	// a point just under a floor finds the area above it through the upward trace
	const int above = BoxAt(w, kuVec3(96, 32, 60));
	ASSERT_NE(above, 0);
	const float floor = w.boxes[above - 1].bounds[0].z;
	if (floor > 0) {
		EXPECT_EQ(f.PointReachableAreaNum(kuVec3(96, 32, floor - 2), kuBounds(kuVec3(-16, -16, 0), kuVec3(16, 16, 72)),
		                                  AREA_REACHABLE_WALK, TRAVEL_INVALID),
		          above);
	}
	EXPECT_EQ(f.MaxTreeDepth() > 6, true);
}

// Random traces over the grid: one that ends free never left the boxes, one stopped by solid stopped at its
// edge, and the areas it lists are the boxes it passed through, in order.
TEST_F(AASQueryTest, RandomTracesAgreeWithTheBoxes) {
	// Both shapes of tree must give the same answers, though they split the traces at different
	// planes.
	for (bool balanced : {false, true}) {
		kuAASWorld w = Grid(6, true);
		w.balanced = balanced;
		kuAASFileLocal f;
		w.Build(f);
		kuRandom random(99);
		for (int i = 0; i < 500; i++) {
			// the draws in the order GCC evaluated them as arguments, whose order is each compiler's own
			kuVec3 s;
			// Starts lie between z 30 and 120, above the highest floor and below the ceiling, and
			// the traces are level. Only the walls in x and y can stop them.
			s.z = random.RandomFloat() * 90 + 30;
			s.y = random.RandomFloat() * 380 + 2;
			s.x = random.RandomFloat() * 380 + 2;
			kuVec3 d(0, 0, 0);
			d.y = (random.RandomFloat() * 2 - 1) * 150;
			d.x = (random.RandomFloat() * 2 - 1) * 150;
			const kuVec3 e = s + d;
			int areas[64];
			aasTrace_s t;
			t.maxAreas = 64;
			t.areas = areas;
			const bool stopped = f.Trace(t, s, e);
			// A start in a gap must stop at once with nothing travelled, as these traces do not
			// ask to leave solid.
			if (BoxAt(w, s) == 0) {
				EXPECT_TRUE(stopped);
				EXPECT_EQ(t.fraction, 0.0f);
				continue;
			}
			const kuVec3 dir = (e - s) * (1.0f / (e - s).Length());
			// Samples 65 points of the part travelled. The boxes are grown by 0.2 because a stop
			// or a split lies 0.125 off its plane and may be slightly outside.
			for (int k = 0; k <= 64; k++) {
				const kuVec3 p = s + (t.endPos - s) * (k / 64.0f);
				bool inside = false;
				for (const aasBox_t& b : w.boxes) {
					inside |= b.bounds.Expand(0.2f).ContainsPoint(p);
				}
				EXPECT_TRUE(inside) << "balanced " << balanced << " trace " << i << " at " << p.ToString();
			}
			if (stopped) {
				// solid lies just ahead, or the stop is at a split within the epsilon of a plane the walk
				// met again in another branch of the tree
				EXPECT_EQ(t.blockingAreaNum, 0);
				// Measures the distance to the closest wall plane of any box, even one that is not
				// next to the point, since a split can come from a plane that other rooms put in
				// the tree.
				float nearest = 1e30f;
				for (const aasBox_t& b : w.boxes) {
					for (int axis = 0; axis < 2; axis++) {
						for (int side = 0; side < 2; side++) {
							nearest = std::min(nearest, std::fabs(t.endPos[axis] - b.bounds[side][axis]));
						}
					}
				}
				// One unit further on must be solid. If it is not, the stop has to be within 0.25
				// of some wall plane.
				EXPECT_TRUE(BoxAt(w, t.endPos + dir) == 0 || nearest <= 0.25f) << i;
			} else {
				EXPECT_EQ(t.fraction, 1.0f);
			}
			// Holds because 64 entries are more than these short traces can fill; with a full list
			// the last area could be missing from it.
			EXPECT_EQ(t.lastAreaNum, t.numAreas > 0 ? areas[t.numAreas - 1] : 0);
			// a start within the plane epsilon of a wall may be walked on the other side
			if (w.boxes[BoxAt(w, s) - 1].bounds.Expand(-0.2f).ContainsPoint(s)) {
				ASSERT_GT(t.numAreas, 0);
				EXPECT_EQ(areas[0], BoxAt(w, s));
			}
		}
	}
}

TEST_F(AASQueryTest, TracesThroughRoomsAndSolid) {
	kuAASWorld w = TwoRooms();
	kuAASFileLocal f;
	w.Build(f);
	int areas[8];
	kuVec3 points[8];
	{
		// within one area
		aasTrace_s t;
		t.maxAreas = 8;
		t.areas = areas;
		t.points = points;
		EXPECT_FALSE(f.Trace(t, kuVec3(10, 10, 10), kuVec3(100, 100, 10)));
		EXPECT_EQ(t.fraction, 1.0f);
		EXPECT_EQ(t.numAreas, 1);
		EXPECT_EQ(areas[0], 1);
		// The first point recorded is the start of the trace itself, not a crossing.
		EXPECT_EQ(points[0], kuVec3(10, 10, 10));
		EXPECT_EQ(t.endPos, kuVec3(100, 100, 10));
	}
	{
		// through the door into the second room
		aasTrace_s t;
		t.maxAreas = 8;
		t.areas = areas;
		EXPECT_FALSE(f.Trace(t, kuVec3(64, 64, 10), kuVec3(200, 64, 10)));
		ASSERT_EQ(t.numAreas, 3);
		EXPECT_EQ(areas[0], 1);
		EXPECT_EQ(areas[1], 2);
		EXPECT_EQ(areas[2], 3);
		EXPECT_EQ(t.lastAreaNum, 3);
	}
	{
		// stopped in front of the door by its flag
		aasTrace_s t;
		t.flags = AREA_REACHABLE_WALK;
		t.maxAreas = 8;
		// The trace is blocked by areas that can be walked, so the first room must lose that flag
		// or the trace would stop at its own start. The door keeps it and is the first area to
		// block.
		w.boxes[1].flags = AREA_REACHABLE_WALK;
		kuAASFileLocal g;
		w.boxes[0].flags = AREA_GOAL_AT_CENTER;
		w.Build(g);
		EXPECT_TRUE(g.Trace(t, kuVec3(64, 64, 10), kuVec3(200, 64, 10)));
		EXPECT_EQ(t.blockingAreaNum, 2);
		EXPECT_EQ(t.lastAreaNum, 1);
		EXPECT_NEAR(t.endPos.x, 128, 0.2f);
		// The door is 64 units into a trace of 136. The stop is 0.125 before it, which moves the
		// fraction by less than 0.001.
		EXPECT_NEAR(t.fraction, 64.0f / 136.0f, 0.01f);
		EXPECT_LT(g.planeList[t.planeNum].Normal().x, 0.0f);  // facing back towards the start
	}
	{
		// into a wall
		aasTrace_s t;
		EXPECT_TRUE(f.Trace(t, kuVec3(64, 64, 10), kuVec3(64, -64, 10)));
		EXPECT_EQ(t.blockingAreaNum, 0);
		EXPECT_NEAR(t.endPos.y, 0, 0.2f);
		// from solid, at once or out of it
		aasTrace_s s;
		// Starting in solid blocks at once. When leaving solid is allowed but no area lies on the
		// way, the result is false, yet the fraction is still 0 and the end is the start.
		EXPECT_TRUE(f.Trace(s, kuVec3(64, -64, 10), kuVec3(64, 64, 10)));
		EXPECT_EQ(s.fraction, 0.0f);
		EXPECT_EQ(s.endPos, kuVec3(64, -64, 10));
		aasTrace_s o;
		o.traceOutOfSolid = 1;
		EXPECT_FALSE(f.Trace(o, kuVec3(64, -64, 10), kuVec3(64, -32, 10)));
		EXPECT_EQ(o.fraction, 0.0f);
		EXPECT_EQ(o.endPos, kuVec3(64, -64, 10));
	}
}

// The questions of random box worlds, asked of the engine and of the model of the queries in tools/,
// which answers from the file alone.
TEST_F(AASQueryTest, QueriesAgreeWithTheModelInTools) {
	// Nine significant digits bring a float back exactly, so the model works on the same numbers
	// as the engine and the answers can be compared as text.
	auto g = [](float v) {
		char text[32];
		snprintf(text, sizeof(text), "%.9g", v);
		return std::string(text);
	};
	auto vec = [&](const kuVec3& v) { return g(v.x) + " " + g(v.y) + " " + g(v.z); };
	for (int world = 0; world < 4; world++) {
		SCOPED_TRACE(world);
		kuRandom random(100 + world);
		// Grids of 5 to 8 rooms a side. Worlds 1 and 3 have gaps, and worlds 2 and 3 use the
		// balanced tree, so each pairing comes up once.
		kuAASWorld w = Grid(5 + world, world % 2 == 1);
		w.balanced = world >= 2;
		for (aasBox_t& b : w.boxes) {
			const int kind = random.RandomInt(8);
			// About one room in eight is also a ledge and one in eight has no flags at all, so
			// searches must pass over rooms and traces meet flags that block.
			b.flags = kind == 0 ? AREA_REACHABLE_WALK | AREA_LEDGE : kind == 1 ? 0 : AREA_REACHABLE_WALK;
			b.contents = random.RandomInt(6) == 0 ? AREACONTENTS_WATER : 0;
		}
		WriteWorld(w, "maps/q.aas48");
		// Asked of the loaded file and not of the built world, because the model sees only the
		// numbers that were written down.
		kuAASFileLocal f;
		ASSERT_TRUE(f.Load("maps/q.aas48", 0));
		const float span = (5 + world) * 64.0f;
		// now and then on the room planes, where the front child takes a point
		auto point = [&]() {
			// Drawing inside the arguments does no harm here: whatever order is used, the question
			// file records the point that came out, and both sides answer for that one.
			kuVec3 p(random.RandomFloat() * (span + 80) - 40, random.RandomFloat() * (span + 80) - 40,
			         random.RandomFloat() * 180 - 30);
			if (random.RandomInt(4) == 0) {
				p.x = roundf(p.x / 64) * 64;
			}
			return p;
		};
		std::ostringstream questions;
		std::vector<std::string> answers;
		for (int i = 0; i < 300; i++) {
			const kuVec3 p = point();
			questions << "point " << vec(p) << "\n";
			answers.push_back(std::to_string(f.PointAreaNum(p)));

			const kuBounds search(kuVec3(-16, -16, 0) * (1 + random.RandomInt(3)), kuVec3(16, 16, 72));
			const int areaFlags = random.RandomInt(2) ? AREA_REACHABLE_WALK : AREA_LEDGE;
			const int exclude = random.RandomInt(3) == 0 ? TRAVEL_WATER : TRAVEL_INVALID;
			questions << "reachable " << vec(p) << " " << vec(search[0]) << " " << vec(search[1]) << " " << areaFlags
			          << " " << exclude << "\n";
			answers.push_back(std::to_string(f.PointReachableAreaNum(p, search, areaFlags, exclude)));

			kuBounds box(p);
			box.AddPoint(p + kuVec3(random.RandomFloat() * 60, random.RandomFloat() * 60, random.RandomFloat() * 60));
			questions << "bounds " << vec(box[0]) << " " << vec(box[1]) << " " << areaFlags << " " << exclude << "\n";
			answers.push_back(std::to_string(f.BoundsReachableAreaNum(box, areaFlags, exclude)));

			const int area = 1 + random.RandomInt(f.areas.Num() - 1);
			// The question holds the point before the push, so a copy is moved and p stays as it
			// was for the trace below.
			kuVec3 pushed = p;
			f.PushPointIntoAreaNum(area, pushed);
			questions << "push " << area << " " << vec(p) << "\n";
			answers.push_back(vec(pushed));

			// One trace in four goes straight down 200 units, to make sure that floors are hit;
			// the rest run between two random points.
			const kuVec3 end = random.RandomInt(4) == 0 ? p + kuVec3(0, 0, -200) : point();
			int areas[8];
			kuVec3 points[8];
			aasTrace_s trace;
			trace.flags = random.RandomInt(3) == 0 ? AREA_LEDGE : 0;
			trace.travelFlags = random.RandomInt(4) == 0 ? TRAVEL_WATER : 0;
			// From 0 to 8, so an empty list and a full one both occur and the buffers of 8 are not
			// overrun.
			trace.maxAreas = random.RandomInt(9);
			trace.traceOutOfSolid = random.RandomInt(2);
			trace.areas = areas;
			trace.points = points;
			// Written before the call, while the trace still holds only what was asked.
			questions << "trace " << vec(p) << " " << vec(end) << " " << trace.flags << " " << trace.travelFlags << " "
			          << trace.maxAreas << " " << trace.traceOutOfSolid << "\n";
			const bool stopped = f.Trace(trace, p, end);
			std::string line = std::to_string(stopped ? 1 : 0) + " " + g(trace.fraction) + " " + vec(trace.endPos) +
			                   " " + std::to_string(trace.planeNum) + " " + std::to_string(trace.lastAreaNum) + " " +
			                   std::to_string(trace.blockingAreaNum) + " " + std::to_string(trace.numAreas);
			// The areas and entry points are part of the answer, so a trace that ends in the right
			// place by another route still counts as wrong.
			for (int k = 0; k < std::min(trace.numAreas, trace.maxAreas); k++) {
				line += " " + std::to_string(areas[k]) + " " + vec(points[k]);
			}
			answers.push_back(line);
		}
		for (int a = 1; a < f.areas.Num(); a++) {
			questions << "centre " << a << "\n";
			// Checks the mean of the face centers as well as the center stored at load, which is
			// the point an area is walked to.
			answers.push_back(vec(f.AreaCenter(a)) + " " + vec(f.areas[a].center));
			questions << "extent " << a << "\n";
			answers.push_back(vec(f.areas[a].bounds[0]) + " " + vec(f.areas[a].bounds[1]));
		}
		questions << "depth\n";
		answers.push_back(std::to_string(f.MaxTreeDepth()));

		const std::string questionFile = root + "/queries.txt";
		std::ofstream(questionFile) << questions.str();
		const kuProgramRun run = kuRunProgram(
		    root, "/usr/bin/python3", {"tools/aas_query_model.py", root + "/S/base/maps/q.aas48", questionFile});
		ASSERT_EQ(run.status, 0) << run.err;
		std::istringstream model(run.out);
		std::istringstream asked(questions.str());
		int wrong = 0;
		// Answer n belongs to line n of the model's output, so each question must push exactly one
		// answer. A missing line ends the test.
		for (const std::string& expected : answers) {
			std::string line, question;
			ASSERT_TRUE(std::getline(model, line));
			std::getline(asked, question);
			// Reports the first ten differences in full but goes on counting, so one fault does
			// not flood the log and the total is still checked.
			if (line != expected && wrong++ < 10) {
				ADD_FAILURE() << question << "\n  engine: " << expected << "\n  model:  " << line;
			}
		}
		EXPECT_EQ(wrong, 0);
	}
}

TEST_F(AASQueryTest, TraceDeeperThanItsStackIsAnEngineError) {
	// 200 thin rooms in a row: a trace along them splits at every wall
	kuAASWorld w;
	for (int i = 0; i < 200; i++) {
		w.boxes.push_back({kuBounds(kuVec3(i * 4.0f, 0, 0), kuVec3(i * 4.0f + 4, 64, 64))});
	}
	kuAASFileLocal f;
	w.Build(f);
	aasTrace_s t;
	// Running from the last room to the first keeps the unfinished far pieces waiting while the
	// near one is split again, until the stack is full. The test's error handler throws, which is
	// how the overflow shows here.
	EXPECT_THROW(f.Trace(t, kuVec3(799, 32, 32), kuVec3(1, 32, 32)), kuException);
	ASSERT_FALSE(testCommon.errors.empty());
	EXPECT_EQ(testCommon.errors.back(), "kuAASFileLocal::Trace: stack overflow\n");
}

}  // namespace
