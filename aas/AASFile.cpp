// The text navigation file: its reader, with the checks that keep a file from
// a map or mod from naming anything outside its lists, and its writer.

#include <climits>
#include <cmath>

#include "aas/AASFile_local.h"
#include "framework/Common.h"
#include "framework/files/FileSystem.h"
#include "kulib/File.h"
#include "kulib/Lexer.h"

namespace {

// errors of the file are warnings: a bad navigation file is refused, not the end of the map load
const int AAS_LEXER_FLAGS = LEXER_NOFATALERRORS | LEXER_NOSTRINGCONCAT | LEXER_NOSTRINGESCAPES | LEXER_ALLOWPATHNAMES;

// The order matters: a name's position here is the case number in Load's switch, so "planes" at 1
// leads to ParsePlanes. A new section needs its name and its case at the same position.
const char* const sectionNames[] = {"settings",  "planes", "vertices", "edges",       "edgeIndex", "faces",
                                    "faceIndex", "areas",  "nodes",    "portalIndex", "portals",   "clusters"};

// Load refuses a deeper tree than this, while passing MAX_AAS_TREE_DEPTH merely warns: a depth of
// 200 loads with a warning, a depth of 9000 does not load.
const int AAS_MAX_WALKED_DEPTH = 8192;

// Clamped at zero so that the quotient in ReadCount cannot go negative; with nothing left, a count
// of 1 or more is refused.
int BytesLeft(const kuLexer& src) {
	const int left = src.Length() - src.GetFileOffset();
	return left > 0 ? left : 0;
}

// A record of n numbers takes at least 2n - 1 characters: a count that needs more text than
// is left cannot be right, and is refused before any storage is asked for.
bool ReadCount(kuLexer& src, int numbersPerRecord, const char* section, int& count) {
	count = src.ParseInt();
	// With 5 numbers per record the divisor is 9, so 100 remaining characters admit at most 11
	// records. A negative count passes this test; the callers treat it like zero.
	if (count > BytesLeft(src) / (2 * numbersPerRecord - 1)) {
		src.Error("%s: count %d is larger than the file", section, count);
		return false;
	}
	return true;
}

// Both bounds are inclusive. The test is made on the full int because callers narrow the value
// afterwards: 65536 cast straight to uint16_t would turn into 0 and pass for a real index.
bool ReadRanged(kuLexer& src, int lo, int hi, const char* what, int& value) {
	value = src.ParseInt();
	if (value < lo || value > hi) {
		src.Error("%s %d out of range", what, value);
		return false;
	}
	return true;
}

// A count below 1 empties the list and takes "{" "}"; otherwise count records in braces.
template <class T, class readRecord_t>
bool ParseSection(kuLexer& src, kuList<T>& list, int numbersPerRecord, const char* section, readRecord_t readRecord) {
	int count;
	if (!ReadCount(src, numbersPerRecord, section, count)) {
		return false;
	}
	if (count < 1) {
		list.Clear();
		return src.ExpectTokenString("{") && src.ExpectTokenString("}");
	}
	// Reserves storage for the announced count; the list's length still grows by Append, so a
	// failure part way leaves just the records that were read.
	list.Resize(count);
	if (!src.ExpectTokenString("{")) {
		return false;
	}
	for (int i = 0; i < count; i++) {
		// The number in front of a record is read and dropped. A record's index is its position in
		// the section, whatever the text says.
		src.ParseInt();
		T record{};
		// Some readers, such as the one for edges, return true whatever ParseInt met, so the
		// lexer's error state is tested after each record as well.
		if (!readRecord(record) || src.HadError()) {
			return false;
		}
		list.Append(record);
	}
	return src.ExpectTokenString("}");
}

// Checks a reference whose sign carries information and whose magnitude is the index. With num 10,
// the values -9 to -1 and 1 to 9 pass; 0 has no sign to carry and is refused. INT_MIN is tested
// first because negating it would overflow.
bool ValidSigned(int value, int num) {
	return value != INT_MIN && value != 0 && (value < 0 ? -value : value) < num;
}

}  // namespace

// Refuses NaN and both infinities, and reports just the first one found.
bool AAS_CheckFinite(kuLexer& src, const float* m, int n, const char* what) {
	for (int i = 0; i < n; i++) {
		if (!std::isfinite(m[i])) {
			src.Error("%s out of range", what);
			return false;
		}
	}
	return true;
}

// The order of the two calls matters: the finite test runs only after the matrix was read, since
// callers may pass an uninitialised array, as ParsePlanes does.
bool AAS_ParseFiniteMatrix(kuLexer& src, int n, float* m, const char* what) {
	return src.Parse1DMatrix(n, m) && AAS_CheckFinite(src, m, n, what);
}

// Copies just the fields that the text file holds. The chain pointers, fromAreaNum and the
// run-time fields stay as they are, which lets ParseReachabilities call this on an object that is
// already linked into its area.
void kuReachability::CopyBase(const kuReachability& other) {
	travelType = other.travelType;
	toAreaNum = other.toAreaNum;
	start = other.start;
	end = other.end;
	edgeNum = other.edgeNum;
	travelTime = other.travelTime;
}

kuAASFileLocal::kuAASFileLocal() {}

kuAASFileLocal::~kuAASFileLocal() {
	// The areas hold raw pointers to their reachabilities, so destroying the lists alone would
	// leak them.
	DeleteReachabilities();
}

void kuAASFileLocal::Clear() {
	// Has to come before areas.Clear(), as the chains can be found only through the areas. The
	// name, crc and settings are not touched; Load relies on this for name and crc, which it sets
	// before it calls Clear.
	DeleteReachabilities();
	planeList.Clear();
	planeHash.Free();
	vertices.Clear();
	edges.Clear();
	edgeIndex.Clear();
	faces.Clear();
	faceIndex.Clear();
	areas.Clear();
	nodes.Clear();
	portals.Clear();
	portalIndex.Clear();
	clusters.Clear();
}

// Frees the reachabilities through the forward chains, on which each one hangs once. The reverse
// chains run through the same objects, so their heads are just reset.
void kuAASFileLocal::DeleteReachabilities() {
	for (int i = 0; i < areas.Num(); i++) {
		for (kuReachability* r = areas[i].reach; r != nullptr;) {
			// Saved first, because r is gone once it is deleted.
			kuReachability* next = r->next;
			// kuReachability has no virtual destructor, so the object must be deleted as the type
			// it was created with, or the dict of a special one would not be destroyed properly.
			// The mask keeps that choice right while the switched-off bit is set: 0x1001 becomes
			// 0x1000, which is TRAVEL_SPECIAL.
			if ((r->travelType & ~TRAVEL_INVALID) == TRAVEL_SPECIAL) {
				delete static_cast<kuReachability_Special*>(r);
			} else {
				delete r;
			}
			r = next;
		}
		areas[i].reach = nullptr;
		areas[i].revReach = nullptr;
	}
}

// Leaves one blank portal and one blank cluster at index 0, so that entries appended later start
// at 1. An area's cluster field needs this: a positive value is a cluster, a negative one a
// portal, and 0 neither. The areas' own cluster fields are not reset here.
void kuAASFileLocal::DeleteClusters() {
	portals.Clear();
	portalIndex.Clear();
	clusters.Clear();
	portals.Append(aasPortal_s{});
	clusters.Append(aasCluster_s{});
}

// Threads the existing objects onto a second chain, headed by the area they lead to. Every
// toAreaNum must be a valid index and the revReach heads must be null at the start. A second run
// would link objects to themselves or in a ring, and walks along revNext would not end.
void kuAASFileLocal::LinkReversedReachability() {
	for (int i = 0; i < areas.Num(); i++) {
		for (kuReachability* r = areas[i].reach; r != nullptr; r = r->next) {
			aasArea_s& to = areas[r->toAreaNum];
			// Put in front, so later areas come first: if areas 1 and 2 both lead to area 3, its
			// reverse chain starts with the one from area 2.
			r->revNext = to.revReach;
			to.revReach = r;
		}
	}
}

// Counted afresh by walking the forward chains, as no total is stored.
int kuAASFileLocal::NumReachabilities() const {
	int n = 0;
	for (int i = 0; i < areas.Num(); i++) {
		for (const kuReachability* r = areas[i].reach; r != nullptr; r = r->next) {
			n++;
		}
	}
	return n;
}

int kuAASFileLocal::MemorySize() const {
	size_t size = sizeof(planeList) + planeList.Allocated();
	size += sizeof(vertices) + vertices.Allocated();
	size += sizeof(edges) + edges.Allocated();
	size += sizeof(edgeIndex) + edgeIndex.Allocated();
	size += sizeof(faces) + faces.Allocated();
	size += sizeof(faceIndex) + faceIndex.Allocated();
	size += sizeof(areas) + areas.Allocated();
	size += sizeof(nodes) + nodes.Allocated();
	size += sizeof(portals) + portals.Allocated();
	size += sizeof(portalIndex) + portalIndex.Allocated();
	size += sizeof(clusters) + clusters.Allocated();
	// A special reachability is counted at the size of its base class, so its dict is not part of
	// the figure.
	size += sizeof(kuReachability) * static_cast<size_t>(NumReachabilities());
	return static_cast<int>(size);
}

// Estimates the cache from two terms: portals times all reachable areas, plus the square of each
// cluster's reachable areas. With 2 portals and clusters of 10 and 20 reachable areas, that is 3 *
// (2 * 30 + 100 + 400) = 1680, printed as 1 KB.
void kuAASFileLocal::ReportRoutingEfficiency() const {
	int numReachableAreas = 0;
	int total = 0;
	for (int i = 0; i < clusters.Num(); i++) {
		const int n = clusters[i].numReachableAreas;
		// The sums are made in unsigned arithmetic because the cluster counts come from the file
		// without a range check; large ones wrap round, where signed overflow would be undefined.
		numReachableAreas = static_cast<int>(static_cast<unsigned>(numReachableAreas) + static_cast<unsigned>(n));
		total = static_cast<int>(static_cast<unsigned>(total) + static_cast<unsigned>(n) * static_cast<unsigned>(n));
	}
	const unsigned cache = 3u * (static_cast<unsigned>(portals.Num()) * static_cast<unsigned>(numReachableAreas) +
	                             static_cast<unsigned>(total));
	common->Printf("%6d reachable areas\n", numReachableAreas);
	common->Printf("%6d reachabilities\n", NumReachabilities());
	common->Printf("%6d KB max routing cache\n", static_cast<int>(cache) >> 10);
}

void kuAASFileLocal::PrintInfo() const {
	common->Printf("%6d KB file size\n", MemorySize() >> 10);
	common->Printf("%6d areas\n", areas.Num());
	common->Printf("%6d max tree depth\n", MaxTreeDepth());
	ReportRoutingEfficiency();
}

// Fills in the two area fields that are worked out from the geometry and are not stored in the
// file. Load calls this after FirstBadRecord has accepted the indices between the lists.
void kuAASFileLocal::FinishAreas() {
	for (int i = 0; i < areas.Num(); i++) {
		areas[i].center = AreaReachableGoal(i);
		areas[i].bounds = AreaBounds(i);
	}
}

bool kuAASFileLocal::ParsePlanes(kuLexer& src) {
	return ParseSection(src, planeList, 5, "planes", [&](kuPlane& plane) {
		float v[4];
		if (!AAS_ParseFiniteMatrix(src, 4, v, "plane")) {
			return false;
		}
		// The text holds the plane's distance and kuPlane takes its negative: "( 0 0 1 64 )" is
		// stored with a fourth component of -64. Write undoes this by printing Dist().
		plane = kuPlane(v[0], v[1], v[2], -v[3]);
		return true;
	});
}

bool kuAASFileLocal::ParseVertices(kuLexer& src) {
	return ParseSection(src, vertices, 4, "vertices",
	                    [&](kuVec3& v) { return AAS_ParseFiniteMatrix(src, 3, v.ToFloatPtr(), "vertex"); });
}

bool kuAASFileLocal::ParseEdges(kuLexer& src) {
	return ParseSection(src, edges, 3, "edges", [&](aasEdge_s& e) {
		// The result is ignored, so the parentheses round a record are optional. The vertex
		// numbers are not checked here, because the sections may come in any order and the
		// vertices may still be unread; FirstBadRecord does it.
		src.CheckTokenString("(");
		e.vertexNum[0] = src.ParseInt();
		e.vertexNum[1] = src.ParseInt();
		src.CheckTokenString(")");
		return true;
	});
}

// Serves all three index sections, so its own count error says just "index"; the warning that Load
// adds names the section.
bool kuAASFileLocal::ParseIndex(kuLexer& src, kuList<int>& list) {
	return ParseSection(src, list, 2, "index", [&](int& value) {
		src.CheckTokenString("(");
		value = src.ParseInt();
		src.CheckTokenString(")");
		return true;
	});
}

bool kuAASFileLocal::ParseFaces(kuLexer& src) {
	return ParseSection(src, faces, 7, "faces", [&](aasFace_s& f) {
		int planeNum, flags, area0, area1;
		src.CheckTokenString("(");
		// These four go into 16-bit fields, so they are checked before the casts below. Whether
		// they name an existing plane or area is left to FirstBadRecord.
		if (!ReadRanged(src, 0, UINT16_MAX, "face plane", planeNum) ||
		    !ReadRanged(src, 0, UINT16_MAX, "face flags", flags) ||
		    !ReadRanged(src, INT16_MIN, INT16_MAX, "face area", area0) ||
		    !ReadRanged(src, INT16_MIN, INT16_MAX, "face area", area1)) {
			return false;
		}
		f.planeNum = static_cast<uint16_t>(planeNum);
		f.flags = static_cast<uint16_t>(flags);
		f.areas[0] = static_cast<int16_t>(area0);
		f.areas[1] = static_cast<int16_t>(area1);
		// The text gives the first edge before the number of edges, the reverse of their order in
		// aasFace_s. Write keeps to the same order.
		f.firstEdge = src.ParseInt();
		f.numEdges = src.ParseInt();
		src.CheckTokenString(")");
		return true;
	});
}

// Reads the part that all reachabilities share, in the order Reachability_Write prints it. The
// block of a special one follows in the text and is read by Reachability_Special_Read. The range
// test here protects the cast; the caller compares the number with the areas.
bool kuAASFileLocal::Reachability_Read(kuLexer& src, kuReachability* reach) {
	reach->travelType = src.ParseInt();
	int toAreaNum;
	if (!ReadRanged(src, INT16_MIN, INT16_MAX, "reachability area", toAreaNum)) {
		return false;
	}
	reach->toAreaNum = static_cast<int16_t>(toAreaNum);
	if (!AAS_ParseFiniteMatrix(src, 3, reach->start.ToFloatPtr(), "reachability start") ||
	    !AAS_ParseFiniteMatrix(src, 3, reach->end.ToFloatPtr(), "reachability end")) {
		return false;
	}
	reach->edgeNum = src.ParseInt();
	int travelTime;
	if (!ReadRanged(src, 0, UINT16_MAX, "travel time", travelTime)) {
		return false;
	}
	reach->travelTime = static_cast<uint16_t>(travelTime);
	return true;
}

// Reads pairs until the closing brace. A key may be any token, but its value must be a quoted
// string. Running out of text returns false, which the caller reports as a missing brace.
bool kuAASFileLocal::Reachability_Special_Read(kuLexer& src, kuReachability_Special* reach) {
	src.CheckTokenString("{");
	kuToken key, value;
	while (src.ReadToken(&key)) {
		if (key == "}") {
			return true;
		}
		if (!src.ExpectTokenType(TOKEN_STRING, 0, &value)) {
			return false;
		}
		reach->dict.Set(key.c_str(), value.c_str());
	}
	return false;
}

// The area must already be in the list, with its contents set. Targets are compared with
// NumAllocated and not Num, because Num covers just the areas read so far: area 1 may lead to area
// 5 before area 5 has been read.
bool kuAASFileLocal::ParseReachabilities(kuLexer& src, int areaNum) {
	int numReach;
	// Ten numbers: the travel type, the target area, two points of three, the edge and the time. A
	// count of zero or less skips the loop and leaves the chain empty.
	if (!ReadCount(src, 10, "reachabilities", numReach)) {
		return false;
	}
	src.CheckTokenString("{");
	// This reference holds for the whole method because nothing is appended to areas in it.
	aasArea_s& area = areas[areaNum];
	area.reach = nullptr;
	area.revReach = nullptr;
	area.travelFlags = AreaContentsTravelFlags(areaNum);
	for (int j = 0; j < numReach; j++) {
		// Read into a local first, because the travel type decides which class to allocate.
		kuReachability read;
		if (!Reachability_Read(src, &read)) {
			return false;
		}
		// the switched-off bit is routing's own; the chains tell the special reachabilities by their type
		// without it when they are freed
		if (read.travelType & TRAVEL_INVALID) {
			src.Error("area %d: reachability travel type %d is switched off", areaNum, read.travelType);
			return false;
		}
		// linking the reverse chains indexes the areas by these numbers
		if (read.toAreaNum < 1 || read.toAreaNum >= areas.NumAllocated()) {
			src.Error("area %d: reachability to area %d of %d", areaNum, read.toAreaNum, areas.NumAllocated());
			return false;
		}
		kuReachability* reach;
		if (read.travelType == TRAVEL_SPECIAL) {
			kuReachability_Special* special = new kuReachability_Special();
			reach = special;
			// Type and link are set before the block is read. If the block is broken, the object
			// already hangs on its area, and DeleteReachabilities frees it as the right class.
			reach->travelType = TRAVEL_SPECIAL;
			reach->next = area.reach;
			area.reach = reach;
			// a block cut off by the end of the file is a broken file, not a finished one
			if (!Reachability_Special_Read(src, special)) {
				src.Error("area %d: special reachability without its closing brace", areaNum);
				return false;
			}
		} else {
			reach = new kuReachability();
			// Put in front, so the chain runs against the order of the text. Write follows the
			// chain, so loading a file and writing it again reverses the reachabilities within an
			// area.
			reach->next = area.reach;
			area.reach = reach;
		}
		// Safe after linking, because CopyBase leaves next alone.
		reach->CopyBase(read);
		reach->fromAreaNum = static_cast<int16_t>(areaNum);
	}
	src.CheckTokenString("}");
	return !src.HadError();
}

// Does the work of ParseSection by hand, since each area is followed by its own list of
// reachabilities, which must be attached to the area in its final place.
bool kuAASFileLocal::ParseAreas(kuLexer& src) {
	int count;
	// Eight numbers: the index, the six fields in parentheses and the count of reachabilities.
	if (!ReadCount(src, 8, "areas", count)) {
		return false;
	}
	if (count < 1) {
		areas.Clear();
		return src.ExpectTokenString("{") && src.ExpectTokenString("}");
	}
	// the count is in place before any area is read, so that reachabilities can be checked against it
	areas.Resize(count);
	if (!src.ExpectTokenString("{")) {
		return false;
	}
	for (int i = 0; i < count; i++) {
		src.ParseInt();
		int flags, contents, cluster, clusterAreaNum;
		aasArea_s area{};
		src.CheckTokenString("(");
		if (!ReadRanged(src, 0, UINT16_MAX, "area flags", flags) ||
		    !ReadRanged(src, 0, UINT16_MAX, "area contents", contents)) {
			return false;
		}
		area.firstFace = src.ParseInt();
		area.numFaces = src.ParseInt();
		if (!ReadRanged(src, INT16_MIN, INT16_MAX, "area cluster", cluster) ||
		    !ReadRanged(src, INT16_MIN, INT16_MAX, "cluster area", clusterAreaNum)) {
			return false;
		}
		src.CheckTokenString(")");
		area.flags = static_cast<uint16_t>(flags);
		area.contents = static_cast<uint16_t>(contents);
		area.cluster = static_cast<int16_t>(cluster);
		area.clusterAreaNum = static_cast<int16_t>(clusterAreaNum);
		// Appended before its reachabilities are read, because ParseReachabilities works on
		// areas[i]; a chain built on the local copy would have no owner if the reading failed.
		areas.Append(area);
		if (!ParseReachabilities(src, i)) {
			return false;
		}
	}
	if (!src.ExpectTokenString("}")) {
		return false;
	}
	// Waits until all areas are in the list, because a reachability may lead to an area that comes
	// later in the text.
	LinkReversedReachability();
	return true;
}

bool kuAASFileLocal::ParseNodes(kuLexer& src) {
	return ParseSection(src, nodes, 4, "nodes", [&](aasNode_s& n) {
		int planeNum;
		src.CheckTokenString("(");
		if (!ReadRanged(src, 0, UINT16_MAX, "node plane", planeNum)) {
			return false;
		}
		n.planeNum = static_cast<uint16_t>(planeNum);
		// The children are stored as read; FirstBadRecord tests them once the sizes of the node
		// and area lists are known.
		n.children[0] = src.ParseInt();
		n.children[1] = src.ParseInt();
		src.CheckTokenString(")");
		return true;
	});
}

bool kuAASFileLocal::ParsePortals(kuLexer& src) {
	return ParseSection(src, portals, 6, "portals", [&](aasPortal_s& p) {
		// All five are collected and range-checked before any is narrowed to int16_t.
		int v[5];
		src.CheckTokenString("(");
		for (int k = 0; k < 5; k++) {
			if (!ReadRanged(src, INT16_MIN, INT16_MAX, "portal number", v[k])) {
				return false;
			}
		}
		src.CheckTokenString(")");
		p.areaNum = static_cast<int16_t>(v[0]);
		p.clusters[0] = static_cast<int16_t>(v[1]);
		p.clusters[1] = static_cast<int16_t>(v[2]);
		p.clusterAreaNum[0] = static_cast<int16_t>(v[3]);
		p.clusterAreaNum[1] = static_cast<int16_t>(v[4]);
		// Not part of the text format, so it starts at zero.
		p.maxAreaTravelTime = 0;
		return true;
	});
}

bool kuAASFileLocal::ParseClusters(kuLexer& src) {
	return ParseSection(src, clusters, 5, "clusters", [&](aasCluster_s& c) {
		src.CheckTokenString("(");
		c.numAreas = src.ParseInt();
		c.numReachableAreas = src.ParseInt();
		// The first portal precedes the number of portals in the text, the reverse of their order
		// in aasCluster_s.
		c.firstPortal = src.ParseInt();
		c.numPortals = src.ParseInt();
		src.CheckTokenString(")");
		return true;
	});
}

// Checks the references between lists, which cannot be done while reading because the sections may
// come in any order. Returns a message for the first fault found, and Load refuses the file when
// that message has any length. Later checks rely on earlier ones, so the order of the loops
// matters.
kuStr kuAASFileLocal::FirstBadRecord() const {
	auto range = [](int first, int num, int size) {
		// The sum is made in 64 bits, as two large ints from the file could overflow. An empty
		// range may start right at the end: first 10, num 0 fits a size of 10.
		return first >= 0 && num >= 0 && static_cast<int64_t>(first) + num <= size;
	};
	// Planes come in pairs, an even index and the odd one after it: plane 6 belongs with plane 7.
	// An odd total would also make the loop below read past the end.
	if (planeList.Num() % 2 != 0) {
		return va("plane %d has no opposite", planeList.Num() - 1);
	}
	for (int i = 0; i < planeList.Num(); i += 2) {
		const kuPlane& p = planeList[i];
		const kuPlane& q = planeList[i + 1];
		// Compared exactly, without a tolerance. If plane 0 is (0 0 1) at distance 64, plane 1
		// must be (0 0 -1) at distance -64; a zero matches a negative zero.
		if (p.a != -q.a || p.b != -q.b || p.c != -q.c || p.d != -q.d) {
			return va("plane %d is not the opposite of plane %d", i + 1, i);
		}
	}
	for (int i = 0; i < edges.Num(); i++) {
		for (int v : edges[i].vertexNum) {
			if (v < 0 || v >= vertices.Num()) {
				return va("edge %d names vertex %d", i, v);
			}
		}
	}
	for (int i = 0; i < faces.Num(); i++) {
		const aasFace_s& f = faces[i];
		if (f.planeNum >= planeList.Num()) {
			return va("face %d names plane %d", i, f.planeNum);
		}
		if (!range(f.firstEdge, f.numEdges, edgeIndex.Num())) {
			return va("face %d has edges %d to %d past the edge index", i, f.firstEdge, f.firstEdge + f.numEdges);
		}
		for (int k = 0; k < f.numEdges; k++) {
			// The index entries are reached through the faces, so the range test above must come
			// first to keep this access inside edgeIndex.
			if (!ValidSigned(edgeIndex[f.firstEdge + k], edges.Num())) {
				return va("edge index %d names edge %d", f.firstEdge + k, edgeIndex[f.firstEdge + k]);
			}
		}
		for (int a : f.areas) {
			// Area 0 is accepted here, unlike in the reachabilities, whose target must be 1 or
			// more.
			if (a < 0 || a >= areas.Num()) {
				return va("face %d names area %d", i, a);
			}
		}
	}
	for (int i = 0; i < areas.Num(); i++) {
		const aasArea_s& a = areas[i];
		if (!range(a.firstFace, a.numFaces, faceIndex.Num())) {
			return va("area %d has faces %d to %d past the face index", i, a.firstFace, a.firstFace + a.numFaces);
		}
		for (int k = 0; k < a.numFaces; k++) {
			if (!ValidSigned(faceIndex[a.firstFace + k], faces.Num())) {
				return va("face index %d names face %d", a.firstFace + k, faceIndex[a.firstFace + k]);
			}
		}
		// The sign picks the list: positive values are clusters, negative ones portals, and 0 is
		// accepted as neither. With 5 portals, -4 passes and -5 is refused.
		if (a.cluster > 0 ? a.cluster >= clusters.Num() : (a.cluster < 0 && -a.cluster >= portals.Num())) {
			return va("area %d names cluster %d", i, a.cluster);
		}
		for (const kuReachability* r = a.reach; r != nullptr; r = r->next) {
			if (r->toAreaNum < 1 || r->toAreaNum >= areas.Num()) {
				return va("area %d has a reachability to area %d", i, r->toAreaNum);
			}
			// An edge number of 0 is accepted here, which is why ValidSigned is not used.
			if (r->edgeNum == INT_MIN ||
			    (r->edgeNum != 0 && (r->edgeNum < 0 ? -r->edgeNum : r->edgeNum) >= edges.Num())) {
				return va("area %d has a reachability over edge %d", i, r->edgeNum);
			}
		}
	}
	for (int i = 0; i < nodes.Num(); i++) {
		const aasNode_s& n = nodes[i];
		if (n.planeNum >= planeList.Num()) {
			return va("node %d names plane %d", i, n.planeNum);
		}
		for (int c : n.children) {
			// A positive child is a node, a negative one an area, and 0 is neither. With 8 areas,
			// -7 passes and -8 is refused. The walk at the end of this method uses the positive
			// ones as indices without testing them again.
			if (c == INT_MIN || (c > 0 && c >= nodes.Num()) || (c < 0 && -c >= areas.Num())) {
				return va("node %d has child %d", i, c);
			}
		}
	}
	for (int i = 0; i < portals.Num(); i++) {
		const aasPortal_s& p = portals[i];
		if (p.areaNum < 0 || p.areaNum >= areas.Num()) {
			return va("portal %d names area %d", i, p.areaNum);
		}
		for (int c : p.clusters) {
			if (c < 0 || c >= clusters.Num()) {
				return va("portal %d names cluster %d", i, c);
			}
		}
	}
	for (int i = 0; i < portalIndex.Num(); i++) {
		if (portalIndex[i] < 0 || portalIndex[i] >= portals.Num()) {
			return va("portal index %d names portal %d", i, portalIndex[i]);
		}
	}
	for (int i = 0; i < clusters.Num(); i++) {
		const aasCluster_s& c = clusters[i];
		// Just the range in portalIndex is tested here; the entries themselves were checked in the
		// loop before.
		if (!range(c.firstPortal, c.numPortals, portalIndex.Num())) {
			return va("cluster %d has portals %d to %d past the portal index", i, c.firstPortal,
			          c.firstPortal + c.numPortals);
		}
	}
	// the tree below node 1: every node reached once, so no walk can go round for ever
	if (nodes.Num() > 1) {
		// Walks with its own stack instead of recursion, because the depth of the tree has not
		// been limited yet at this point.
		kuList<uint8_t> seen;
		seen.SetNum(nodes.Num());
		for (int i = 0; i < seen.Num(); i++) {
			seen[i] = 0;
		}
		kuList<int> stack;
		stack.Append(1);
		// Marked before the walk starts, so a child that points back to node 1 is caught as well.
		seen[1] = 1;
		while (stack.Num() > 0) {
			const int n = stack[stack.Num() - 1];
			stack.SetNum(stack.Num() - 1);
			for (int c : nodes[n].children) {
				if (c <= 0) {
					continue;
				}
				// Catches loops and also two parents that share a child. Nodes that cannot be
				// reached from node 1 are not visited here.
				if (seen[c]) {
					return va("node %d is reached twice below node 1", c);
				}
				seen[c] = 1;
				stack.Append(c);
			}
		}
	}
	return "";
}

// Reads the header, then the sections in whatever order they come, then checks the lists against
// each other, and computes the derived fields last. A section that is absent is not an error in
// itself. After a failure past Clear the object may hold part of a file, and LoadAAS throws it
// away.
bool kuAASFileLocal::Load(const kuStr& fileName, unsigned int mapFileCRC) {
	kuLexer src(AAS_LEXER_FLAGS);
	name = fileName;
	crc = mapFileCRC;
	common->Printf("[Load AAS]\n");
	common->Printf("loading %s\n", name.c_str());
	if (!src.LoadFile(name.c_str())) {
		return false;
	}
	if (!src.ExpectTokenString(AAS_FILEID)) {
		common->Warning("Not an AAS file: '%s'", name.c_str());
		return false;
	}
	kuToken token;
	if (!src.ReadToken(&token) || token != AAS_FILEVERSION) {
		common->Warning("AAS file '%s' has version %s instead of %s", name.c_str(), token.c_str(), AAS_FILEVERSION);
		return false;
	}
	if (!src.ExpectTokenType(TOKEN_NUMBER, NUMBER_INTEGER, &token)) {
		common->Warning("AAS file '%s' has no map file CRC", name.c_str());
		return false;
	}
	const unsigned int c = static_cast<unsigned int>(token.IntValue());
	// A mapFileCRC of 0 skips the comparison, so the file loads whatever CRC it carries. The crc
	// member keeps the caller's value, not the one in the file.
	if (mapFileCRC != 0 && c != mapFileCRC) {
		common->Warning("AAS file '%s' is out of date", name.c_str());
		return false;
	}
	// Comes after the header checks, so a file refused for its id, version or CRC leaves the old
	// lists in place.
	Clear();

	// a second section of a kind would be read over the first, and a second areas section would
	// link the reverse chains twice
	bool seen[sizeof(sectionNames) / sizeof(sectionNames[0])] = {};
	while (src.ReadToken(&token)) {
		int section = -1;
		for (int i = 0; i < static_cast<int>(sizeof(sectionNames) / sizeof(sectionNames[0])); i++) {
			if (token == sectionNames[i]) {
				section = i;
			}
		}
		if (section < 0) {
			src.Error("kuAASFileLocal::Load: bad token \"%s\"", token.c_str());
			return false;
		}
		// The token is looked up before this test, so an unknown name has already been refused and
		// section is a valid index into seen.
		if (seen[section]) {
			src.Error("kuAASFileLocal::Load: second \"%s\" section", token.c_str());
			return false;
		}
		seen[section] = true;
		bool ok = false;
		switch (section) {
			case 0:
				ok = settings.FromParser(src);
				break;
			case 1:
				ok = ParsePlanes(src);
				break;
			case 2:
				ok = ParseVertices(src);
				break;
			case 3:
				ok = ParseEdges(src);
				break;
			case 4:
				ok = ParseIndex(src, edgeIndex);
				break;
			case 5:
				ok = ParseFaces(src);
				break;
			case 6:
				ok = ParseIndex(src, faceIndex);
				break;
			case 7:
				ok = ParseAreas(src);
				break;
			case 8:
				ok = ParseNodes(src);
				break;
			case 9:
				ok = ParseIndex(src, portalIndex);
				break;
			case 10:
				ok = ParsePortals(src);
				break;
			case 11:
				ok = ParseClusters(src);
				break;
		}
		// a number that failed to read is a broken file, whatever the section made of it
		if (!ok || src.HadError()) {
			common->Warning("AAS file '%s': bad %s section", name.c_str(), sectionNames[section]);
			return false;
		}
	}
	// Runs after the last section and before MaxTreeDepth, since a tree with a loop has no finite
	// depth.
	const kuStr bad = FirstBadRecord();
	if (bad.Length() > 0) {
		common->Warning("AAS file '%s': %s", name.c_str(), bad.c_str());
		return false;
	}
	// the bounds walk recurses at every node its box crosses
	const int depth = MaxTreeDepth();
	if (depth > AAS_MAX_WALKED_DEPTH) {
		common->Warning("AAS file '%s': tree depth %d is past %d", name.c_str(), depth, AAS_MAX_WALKED_DEPTH);
		return false;
	}
	FinishAreas();
	// Depths from 129 to AAS_MAX_WALKED_DEPTH load with nothing more than this warning.
	if (depth > MAX_AAS_TREE_DEPTH) {
		src.Warning("kuAASFileLocal::Load: tree depth = %d", depth);
	}
	common->UpdateLevelLoadPacifier();
	common->Printf("done.\n");
	return true;
}

// Leaves the line open: a special reachability goes on with its block, and Write ends the line in
// both cases. The order of the fields must stay that of Reachability_Read.
bool kuAASFileLocal::Reachability_Write(kuFile* fp, const kuReachability* reach) {
	fp->WriteFloatString("\t\t%d %d (%f %f %f) (%f %f %f) %d %d", reach->travelType, reach->toAreaNum, reach->start.x,
	                     reach->start.y, reach->start.z, reach->end.x, reach->end.y, reach->end.z, reach->edgeNum,
	                     reach->travelTime);
	return true;
}

bool kuAASFileLocal::Reachability_Special_Write(kuFile* fp, const kuReachability_Special* reach) {
	// Starts with a line break because Reachability_Write left its line open.
	fp->WriteFloatString("\n\t\t{\n");
	for (int i = 0; i < reach->dict.GetNumKeyVals(); i++) {
		const kuKeyValue* kv = reach->dict.GetKeyVal(i);
		fp->WriteFloatString("\t\t\t\"%s\" \"%s\"\n", kv->GetKey().c_str(), kv->GetValue().c_str());
	}
	fp->WriteFloatString("\t\t}\n");
	return true;
}

bool kuAASFileLocal::Write(const kuStr& fileName, unsigned int mapFileCRC) {
	name = fileName;
	crc = mapFileCRC;
	common->Printf("[Write AAS]\n");
	common->Printf("writing %s\n", name.c_str());
	// written under the save path, as everything the engine writes
	kuFile* fp = fileSystem->OpenFileWrite(name.c_str(), "fs_savepath");
	if (fp == nullptr) {
		common->Error("Error opening %s", name.c_str());
	}
	struct closer_t {
		// Closes the file on every way out of Write once it is open, including an exception thrown
		// by a write.
		kuFile* fp;
		~closer_t() { fileSystem->CloseFile(fp); }
	} closer{fp};

	// Id, quoted version, CRC: Load expects the three in this order before any section.
	fp->WriteFloatString("%s \"%s\"\n\n", AAS_FILEID, AAS_FILEVERSION);
	fp->WriteFloatString("%u\n\n", mapFileCRC);
	fp->WriteFloatString("settings\n");
	settings.WriteToFile(fp);

	fp->WriteFloatString("planes %d {\n", planeList.Num());
	for (int i = 0; i < planeList.Num(); i++) {
		const kuPlane& p = planeList[i];
		// Dist() is the value that ParsePlanes negates when it reads the plane back.
		fp->WriteFloatString("\t%d ( %f %f %f %f )\n", i, p.a, p.b, p.c, p.Dist());
	}
	fp->WriteFloatString("}\n");
	fp->WriteFloatString("vertices %d {\n", vertices.Num());
	for (int i = 0; i < vertices.Num(); i++) {
		fp->WriteFloatString("\t%d ( %f %f %f )\n", i, vertices[i].x, vertices[i].y, vertices[i].z);
	}
	fp->WriteFloatString("}\n");
	fp->WriteFloatString("edges %d {\n", edges.Num());
	for (int i = 0; i < edges.Num(); i++) {
		fp->WriteFloatString("\t%d ( %d %d )\n", i, edges[i].vertexNum[0], edges[i].vertexNum[1]);
	}
	fp->WriteFloatString("}\n");
	// The title must be spelled as in sectionNames, or Load would refuse the section as a bad
	// token.
	auto writeIndex = [fp](const char* title, const kuList<int>& list) {
		fp->WriteFloatString("%s %d {\n", title, list.Num());
		for (int i = 0; i < list.Num(); i++) {
			fp->WriteFloatString("\t%d ( %d )\n", i, list[i]);
		}
		fp->WriteFloatString("}\n");
	};
	writeIndex("edgeIndex", edgeIndex);
	fp->WriteFloatString("faces %d {\n", faces.Num());
	for (int i = 0; i < faces.Num(); i++) {
		const aasFace_s& f = faces[i];
		fp->WriteFloatString("\t%d ( %d %d %d %d %d %d )\n", i, f.planeNum, f.flags, f.areas[0], f.areas[1],
		                     f.firstEdge, f.numEdges);
	}
	fp->WriteFloatString("}\n");
	writeIndex("faceIndex", faceIndex);
	fp->WriteFloatString("areas %d {\n", areas.Num());
	for (int i = 0; i < areas.Num(); i++) {
		const aasArea_s& a = areas[i];
		// The count stands in front of the records in the text, and the chain stores no length, so
		// it is walked once to count and once to write.
		int numReach = 0;
		for (const kuReachability* r = a.reach; r != nullptr; r = r->next) {
			numReach++;
		}
		fp->WriteFloatString("\t%d ( %d %d %d %d %d %d ) %d {\n", i, a.flags, a.contents, a.firstFace, a.numFaces,
		                     a.cluster, a.clusterAreaNum, numReach);
		for (const kuReachability* r = a.reach; r != nullptr; r = r->next) {
			Reachability_Write(fp, r);
			if ((r->travelType & ~TRAVEL_INVALID) == TRAVEL_SPECIAL) {
				// The travel type is the sole mark of the derived class, so the cast depends on
				// the test above.
				Reachability_Special_Write(fp, static_cast<const kuReachability_Special*>(r));
			}
			fp->WriteFloatString("\n");
		}
		fp->WriteFloatString("\t}\n");
	}
	fp->WriteFloatString("}\n");
	fp->WriteFloatString("nodes %d {\n", nodes.Num());
	for (int i = 0; i < nodes.Num(); i++) {
		const aasNode_s& n = nodes[i];
		fp->WriteFloatString("\t%d ( %d %d %d )\n", i, n.planeNum, n.children[0], n.children[1]);
	}
	fp->WriteFloatString("}\n");
	fp->WriteFloatString("portals %d {\n", portals.Num());
	for (int i = 0; i < portals.Num(); i++) {
		const aasPortal_s& p = portals[i];
		// maxAreaTravelTime is left out; ParsePortals sets it to 0 on reading.
		fp->WriteFloatString("\t%d ( %d %d %d %d %d )\n", i, p.areaNum, p.clusters[0], p.clusters[1],
		                     p.clusterAreaNum[0], p.clusterAreaNum[1]);
	}
	fp->WriteFloatString("}\n");
	writeIndex("portalIndex", portalIndex);
	fp->WriteFloatString("clusters %d {\n", clusters.Num());
	for (int i = 0; i < clusters.Num(); i++) {
		const aasCluster_s& c = clusters[i];
		fp->WriteFloatString("\t%d ( %d %d %d %d )\n", i, c.numAreas, c.numReachableAreas, c.firstPortal, c.numPortals);
	}
	fp->WriteFloatString("}\n");
	common->Printf("done.\n");
	return true;
}
