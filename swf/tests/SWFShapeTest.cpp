// Shapes: the style arrays and shape records of every shape tag, welding and
// filing edges by fill side, line flattening, morph shapes, and tessellation
// checked by area and coverage (SWFShapeAreaCheck.h) over a table of cases,
// the shapes of two independent writers, and the loader's dispatch.

#include <algorithm>
#include <cmath>
#include <map>
#include <sstream>

#include "swf/tests/SWFShapeAreaCheck.h"
#include "swf/tests/SWFTestHelpers.h"

namespace {

struct movieTag_t {
	int code;
	bytes_t body;
};

// The top-level tags of a movie file (either body form).
std::vector<movieTag_t> MovieTags(const bytes_t& file) {
	std::vector<movieTag_t> out;
	if (file.size() < 8) {
		return out;
	}
	bytes_t body(file.begin() + 8, file.end());
	if (file[0] == 'C') {
		const uint32_t length = file[4] | (file[5] << 8) | (file[6] << 16) | (static_cast<uint32_t>(file[7]) << 24);
		bytes_t inflated(length - 8);
		kuSWF::Inflate(body.data(), static_cast<int>(body.size()), inflated.data(), static_cast<int>(inflated.size()));
		body = inflated;
	}
	const int rectBits = body[0] >> 3;
	size_t pos = (5 + rectBits * 4 + 7) / 8 + 4;
	while (pos + 2 <= body.size()) {
		const int header = body[pos] | (body[pos + 1] << 8);
		pos += 2;
		uint32_t length = header & 0x3F;
		if (length == 0x3F) {
			length =
			    body[pos] | (body[pos + 1] << 8) | (body[pos + 2] << 16) | (static_cast<uint32_t>(body[pos + 3]) << 24);
			pos += 4;
		}
		if (pos + length > body.size() || (header >> 6) == 0) {
			break;
		}
		out.push_back({header >> 6, bytes_t(body.begin() + pos, body.begin() + pos + length)});
		pos += length;
	}
	return out;
}

int ShapeVersion(int code) {
	switch (code) {
		case Tag_DefineShape:
			return 1;
		case Tag_DefineShape2:
			return 2;
		case Tag_DefineShape3:
			return 3;
		case Tag_DefineShape4:
			return 4;
		default:
			return 0;
	}
}

// A parsed shape tag: the parser keeps the edges the tessellator was given.
struct parsed_t {
	int id = 0;
	kuSWFShapeParser parser;
	kuSWFShape shape;
	std::vector<std::string> warnings;
};

void ParseTag(const movieTag_t& tag, parsed_t& out) {
	kuSWFBitStream stream;
	stream.Load(tag.body.data(), static_cast<uint32_t>(tag.body.size()), false);
	out.id = stream.ReadU16();
	testCommon.Clear();
	if (tag.code == Tag_DefineMorphShape) {
		out.parser.ParseMorph(stream, out.shape);
	} else {
		out.parser.Parse(stream, out.shape, ShapeVersion(tag.code));
	}
	out.warnings = testCommon.warnings;
}

std::map<int, std::string> Notes() {
	std::map<int, std::string> notes;
	std::istringstream in(
	    std::string(reinterpret_cast<const char*>(Fixture("shapes.txt").data()), Fixture("shapes.txt").size()));
	std::string line;
	while (std::getline(in, line)) {
		const size_t space = line.find(' ');
		notes[std::stoi(line.substr(0, space))] = line.substr(space + 1);
	}
	return notes;
}

// The shape tag of the fixture movie with that identifier, parsed.
void ParseFixtureShape(int id, parsed_t& out) {
	for (const movieTag_t& tag : MovieTags(Fixture("shapes.swf"))) {
		if ((ShapeVersion(tag.code) != 0 || tag.code == Tag_DefineMorphShape) && tag.body[0] == id) {
			ParseTag(tag, out);
			return;
		}
	}
	ADD_FAILURE() << "no shape " << id;
}

void ExpectEveryFillDrawn(const parsed_t& p, const std::string& what) {
	ASSERT_EQ(p.shape.fillDraws.Num(), p.parser.fillDraws.Num()) << what;
	for (int f = 0; f < p.shape.fillDraws.Num(); f++) {
		const kuSWFShapeDrawFill& draw = p.shape.fillDraws[f];
		ExpectFillsOutline(Triangles(draw.startVerts, draw.indices), FlattenedEdges(p.parser, f),
		                   what + " fill " + std::to_string(f + 1));
	}
}

class SWFShapeTest : public testing::Test {
protected:
	void SetUp() override { testCommon.Clear(); }
};

// ==================== tessellation

TEST_F(SWFShapeTest, EveryCaseFillsItsOutlineExactly) {
	// winding, fill side, holes, islands, curves, degenerate and touching edges
	const std::map<int, std::string> notes = Notes();
	const std::map<std::string, std::vector<std::string>> expectedWarnings = {
	    {"a lone edge beside a square", {"kuSWFShapeParser: loop with < 3 verts"}},
	};
	int cases = 0;
	for (const auto& [id, note] : notes) {
		if (note.rfind("fill ", 0) != 0) {
			continue;
		}
		const std::string name = note.substr(5);
		SCOPED_TRACE(name);
		parsed_t p;
		ParseFixtureShape(id, p);
		ExpectEveryFillDrawn(p, name);
		auto it = expectedWarnings.find(name);
		EXPECT_EQ(p.warnings, it != expectedWarnings.end() ? it->second : std::vector<std::string>{});
		// every case draws something in its first fill
		EXPECT_GT(p.shape.fillDraws[0].indices.Num(), 0);
		cases++;
	}
	EXPECT_EQ(cases, 23);
}

TEST_F(SWFShapeTest, ShapesOfIndependentWritersFillTheirOutlines) {
	for (const char* movie : {"freehep.swf", "ffmpeg.swf"}) {
		int shapes = 0;
		for (const movieTag_t& tag : MovieTags(Fixture(movie))) {
			if (ShapeVersion(tag.code) == 0) {
				continue;
			}
			parsed_t p;
			ParseTag(tag, p);
			ExpectEveryFillDrawn(p, std::string(movie) + " shape " + std::to_string(p.id));
			EXPECT_EQ(std::count_if(p.warnings.begin(), p.warnings.end(),
			                        [](const std::string& w) { return w.find("ear") != std::string::npos; }),
			          0);
			shapes++;
		}
		EXPECT_GT(shapes, 0) << movie;
	}
}

TEST_F(SWFShapeTest, LoopsAndTrianglesOfTheBasicCases) {
	struct case_t {
		const char* name;
		int startVerts;
		int triangles;
	};
	const case_t cases[] = {
	    {"square clockwise, fill 1", 4, 2},
	    {"square counter-clockwise, fill 0", 4, 2},
	    // the outline's 4 corners, the hole's 4 and the bridge's two ends again
	    {"hole wound against its outline", 8, 8},
	    {"hole wound as its outline", 8, 8},
	    // the triangle a writer wound the other way is drawn, not dropped
	    {"lone triangle wound as a hole", 3, 1},
	};
	const std::map<int, std::string> notes = Notes();
	for (const case_t& c : cases) {
		SCOPED_TRACE(c.name);
		int id = 0;
		for (const auto& [i, note] : notes) {
			id = note == std::string("fill ") + c.name ? i : id;
		}
		parsed_t p;
		ParseFixtureShape(id, p);
		EXPECT_EQ(p.shape.fillDraws[0].startVerts.Num(), c.startVerts);
		EXPECT_EQ(p.shape.fillDraws[0].indices.Num(), c.triangles * 3);
		EXPECT_EQ(p.shape.fillDraws[0].endVerts.Num(), 0);  // plain shapes have no end positions
	}
}

// The chaining order and the corner list of a loop, on edges made by hand.
// A fresh parser holding p's positions and edges, its loops not yet made.
void CopyEdges(const kuSWFShapeParser& p, kuSWFShapeParser& q) {
	q.morph = p.morph;
	q.verts = p.verts;
	q.fillDraws = p.fillDraws;
	for (int f = 0; f < q.fillDraws.Num(); f++) {
		q.fillDraws[f].loops.Clear();
	}
}

// The fills cut the slow way: the whole ear search again after every cut.
void CutEarByEar(kuSWFShapeParser& q, kuSWFShape& shape) {
	q.MakeLoops();
	shape.fillDraws.SetNum(q.fillDraws.Num());
	for (int f = 0; f < q.fillDraws.Num(); f++) {
		shape.fillDraws[f].style = q.fillDraws[f].style;
		for (swfSPLineLoop_t& loop : q.fillDraws[f].loops) {
			for (int n = loop.startIndices.Num(), clip = 0; n > 2 && clip < n - 2; clip++) {
				const int ear = q.FindEarVert(loop);
				if (ear < 0) {
					break;
				}
				const int m = loop.startIndices.Num();
				for (int k = 0; k < 3; k++) {
					const int i = (ear + k) % m;
					q.AddUniqueVert(shape.fillDraws[f], q.verts[loop.startIndices[i]], q.verts[loop.endIndices[i]]);
				}
				loop.startIndices.RemoveIndex((ear + 1) % m);
				loop.endIndices.RemoveIndex((ear + 1) % m);
			}
		}
	}
}

void ExpectSameCut(const kuSWFShapeParser& p, const std::string& what) {
	kuSWFShapeParser fast, slow;
	CopyEdges(p, fast);
	CopyEdges(p, slow);
	kuSWFShape cut, reference;
	fast.TriangulateSoup(cut);
	CutEarByEar(slow, reference);
	ASSERT_EQ(cut.fillDraws.Num(), reference.fillDraws.Num()) << what;
	for (int f = 0; f < cut.fillDraws.Num(); f++) {
		const kuSWFShapeDrawFill& a = cut.fillDraws[f];
		const kuSWFShapeDrawFill& b = reference.fillDraws[f];
		EXPECT_EQ(std::vector<uint16_t>(a.indices.begin(), a.indices.end()),
		          std::vector<uint16_t>(b.indices.begin(), b.indices.end()))
		    << what << " fill " << f;
		ASSERT_EQ(a.startVerts.Num(), b.startVerts.Num()) << what;
		for (int i = 0; i < a.startVerts.Num(); i++) {
			EXPECT_TRUE(a.startVerts[i] == b.startVerts[i]) << what << " vertex " << i;
		}
		EXPECT_EQ(a.endVerts.Num(), b.endVerts.Num()) << what;
	}
}

// One fill of closed loops, each a list of corners; end positions moved by shift for a morph.
void Loops(kuSWFShapeParser& parser, const std::vector<std::vector<kuVec2>>& loops, const kuVec2* shift = nullptr) {
	parser.morph = shift != nullptr;
	parser.fillDraws.SetNum(1);
	for (const std::vector<kuVec2>& loop : loops) {
		const int base = parser.verts.Num();
		const int n = static_cast<int>(loop.size());
		for (const kuVec2& v : loop) {
			parser.verts.Append(v);
		}
		if (shift != nullptr) {
			for (const kuVec2& v : loop) {
				parser.verts.Append(v + *shift * (v.x * 0.01f));
			}
		}
		for (int i = 0; i < n; i++) {
			swfSPMorphEdge_t e;
			e.start.from = static_cast<uint16_t>(base + i);
			e.start.to = static_cast<uint16_t>(base + (i + 1) % n);
			e.end = e.start;
			if (shift != nullptr) {
				e.end.from = static_cast<uint16_t>(base + n + i);
				e.end.to = static_cast<uint16_t>(base + n + (i + 1) % n);
			}
			parser.fillDraws[0].edges.Append(e);
		}
	}
}

std::vector<kuVec2> Polygon(int corners, float r1, float r2, float jitter, uint32_t seed) {
	std::vector<kuVec2> out;
	for (int i = 0; i < corners; i++) {
		seed = seed * 1664525u + 1013904223u;
		const float a = 6.2831853f * static_cast<float>(i) / static_cast<float>(corners);
		const float r = ((i & 1) ? r1 : r2) + jitter * static_cast<float>(seed >> 24) / 256.0f;
		out.push_back(kuVec2(r * std::cos(a), r * std::sin(a)));
	}
	return out;
}

std::vector<kuVec2> Box(float x0, float y0, float x1, float y1, bool reverse) {
	std::vector<kuVec2> out = {kuVec2(x0, y0), kuVec2(x1, y0), kuVec2(x1, y1), kuVec2(x0, y1)};
	if (reverse) {
		std::reverse(out.begin(), out.end());
	}
	return out;
}

TEST_F(SWFShapeTest, TheCutTakesTheEarsTheWholeSearchWouldTake) {
	// every fixture shape, fill by fill
	for (const char* movie : {"shapes.swf", "freehep.swf", "ffmpeg.swf"}) {
		for (const movieTag_t& tag : MovieTags(Fixture(movie))) {
			if (ShapeVersion(tag.code) == 0 && tag.code != Tag_DefineMorphShape) {
				continue;
			}
			parsed_t p;
			ParseTag(tag, p);
			ExpectSameCut(p.parser, std::string(movie) + " shape " + std::to_string(p.id));
		}
	}
	// and loops made to tie: equal measures everywhere, collinear runs, holes with bridges, morphs
	std::vector<kuVec2> comb;
	for (int i = 0; i <= 20; i++) {
		comb.push_back(kuVec2(static_cast<float>(i * 5), (i & 1) ? 10.0f : 0.0f));
	}
	comb.push_back(kuVec2(100, 40));
	comb.push_back(kuVec2(0, 40));
	std::vector<kuVec2> ruler;
	for (int i = 0; i <= 30; i++) {
		ruler.push_back(kuVec2(static_cast<float>(i), 0));
	}
	ruler.push_back(kuVec2(30, 5));
	ruler.push_back(kuVec2(0, 5));
	const kuVec2 shift(3, -2);
	const struct {
		const char* name;
		std::vector<std::vector<kuVec2>> loops;
		bool morph;
	} cases[] = {
	    {"square", {Box(0, 0, 10, 10, false)}, false},
	    {"regular 24-gon", {Polygon(24, 50, 50, 0, 1)}, false},
	    {"star of 200", {Polygon(200, 60, 100, 0, 1)}, false},
	    {"jagged 300", {Polygon(300, 40, 100, 30, 7)}, false},
	    {"comb", {comb}, false},
	    {"ruler", {ruler}, false},
	    {"square with a hole", {Box(0, 0, 40, 40, false), Box(10, 10, 30, 30, true)}, false},
	    {"islands and holes",
	     {Box(0, 0, 100, 50, false), Box(10, 10, 20, 20, true), Box(60, 10, 90, 40, true), Box(70, 20, 80, 30, false)},
	     false},
	    {"morphing star", {Polygon(120, 60, 100, 10, 3)}, true},
	    {"morphing square with a hole", {Box(0, 0, 40, 40, false), Box(10, 10, 30, 30, true)}, true},
	};
	for (const auto& c : cases) {
		kuSWFShapeParser parser;
		Loops(parser, c.loops, c.morph ? &shift : nullptr);
		ExpectSameCut(parser, c.name);
	}
}

TEST_F(SWFShapeTest, AShapeTooLongToCutIsLeftUnfilledWithAWarning) {
	// about 2.5 n^2 corner tests: 1000 corners are cut, 2200 would take more than a shape may ask
	struct {
		int corners;
		int triangles;
		bool warned;
	} cases[] = {{1000, 998, false}, {2200, 0, true}};
	for (const auto& c : cases) {
		testCommon.Clear();
		kuSWFShapeParser parser;
		Loops(parser, {Polygon(c.corners, 60, 100, 0, 1), Box(200, 0, 210, 10, false)});
		kuSWFShape shape;
		parser.TriangulateSoup(shape);
		// a loop refused before its first cut spends nothing: the small one beside it is still cut
		EXPECT_EQ(shape.fillDraws[0].indices.Num(), 3 * (c.triangles + 2)) << c.corners;
		EXPECT_EQ(
		    std::count_if(testCommon.warnings.begin(), testCommon.warnings.end(),
		                  [](const std::string& w) { return w.find("corner tests to fill") != std::string::npos; }),
		    c.warned ? 1 : 0)
		    << c.corners;
	}
}

// A movie's shapes share one budget of corner tests, so that no movie of many shapes or glyphs, each spending
// a shape's whole budget, can stall its reader: past it, shapes are left unfilled under one warning.
TEST_F(SWFShapeTest, AMoviesShapesShareOneBudgetOfCornerTests) {
	const auto define = [](kuSWF& swf, const movieTag_t& tag) -> const kuSWFShape* {
		kuSWFBitStream stream;
		stream.Load(tag.body.data(), static_cast<uint32_t>(tag.body.size()), false);
		switch (ShapeVersion(tag.code)) {
			case 1:
				swf.DefineShape(stream);
				break;
			case 2:
				swf.DefineShape2(stream);
				break;
			case 3:
				swf.DefineShape3(stream);
				break;
			default:
				swf.DefineShape4(stream);
				break;
		}
		const kuSWFDictionaryEntry* entry = swf.FindDictionaryEntry(tag.body[0], SWF_DICT_SHAPE);
		return entry != nullptr ? entry->shape : nullptr;
	};
	const auto indices = [](const kuSWFShape* shape) {
		int n = 0;
		for (const kuSWFShapeDrawFill& draw : shape->fillDraws) {
			n += draw.indices.Num();
		}
		return n;
	};
	// the first fixture shape a movie with its budget whole fills
	const movieTag_t* filled = nullptr;
	const std::vector<movieTag_t> tags = MovieTags(Fixture("shapes.swf"));
	for (const movieTag_t& tag : tags) {
		kuSWF fresh("fresh");
		if (ShapeVersion(tag.code) != 0 && indices(define(fresh, tag)) > 0) {
			filled = &tag;
			break;
		}
	}
	ASSERT_NE(filled, nullptr);
	testCommon.Clear();

	// shapes that each spent a shape's whole budget, as many as the movie's holds
	kuSWF spent("spent");
	int shapes = 0;
	for (int64_t granted = 1; granted > 0 && shapes < 1000; shapes++) {
		kuSWFShapeParser parser;
		granted = spent.GrantClipWork(parser);
		parser.clipWorkLeft = 0;
		spent.SpendClipWork(parser, granted);
	}
	EXPECT_EQ(shapes - 1, kuSWF::MAX_MOVIE_CLIP_WORK / kuSWFShapeParser::MAX_CLIP_WORK);
	EXPECT_EQ(CountWarnings("corner tests to fill"), 1);
	const kuSWFShape* left = define(spent, *filled);
	ASSERT_NE(left, nullptr);
	EXPECT_EQ(indices(left), 0);
	// the movie's warning stands for it
	EXPECT_EQ(CountWarnings("corner tests to fill"), 1);
}

TEST_F(SWFShapeTest, PositionsPast65535AreCappedWithOneWarning) {
	kuSWFShapeParser parser;
	int last = -1;
	for (int i = 0; i < 70000; i++) {
		last = parser.WeldVert(kuVec2(static_cast<float>(i % 300), static_cast<float>(i / 300)));
		if (i < kuSWFShapeParser::MAX_VERTS) {
			ASSERT_EQ(last, i);
		}
	}
	EXPECT_EQ(parser.verts.Num(), 65535);
	EXPECT_EQ(last, 65534);                                 // the last position stands in for every one past the cap
	EXPECT_EQ(parser.WeldVert(kuVec2(7, 3)), 3 * 300 + 7);  // and positions already there still weld
	EXPECT_EQ(parser.WeldVert(kuVec2(-0.0f, 0)), 0);
	EXPECT_EQ(testCommon.warnings,
	          std::vector<std::string>{"kuSWFShapeParser: more than 65535 positions, the rest is left out"});
}

TEST_F(SWFShapeTest, ChainingStartsFromTheLastEdgeAndTakesTheSmallestTurn) {
	kuSWFShapeParser parser;
	parser.fillDraws.SetNum(1);
	const kuVec2 corners[] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
	for (const kuVec2& v : corners) {
		parser.verts.Append(v);
	}
	for (int i = 0; i < 4; i++) {
		swfSPMorphEdge_t e;
		e.start.from = static_cast<uint16_t>(i);
		e.start.to = static_cast<uint16_t>((i + 1) % 4);
		e.end = e.start;
		parser.fillDraws[0].edges.Append(e);
	}
	parser.MakeLoops();
	ASSERT_EQ(parser.fillDraws[0].loops.Num(), 1);
	const swfSPLineLoop_t& loop = parser.fillDraws[0].loops[0];
	EXPECT_FALSE(loop.hole);
	EXPECT_EQ(std::vector<uint16_t>(loop.startIndices.begin(), loop.startIndices.end()),
	          (std::vector<uint16_t>{3, 0, 1, 2}));

	// two edges leave corner 1: the smaller turn (the right-hand one) is followed
	kuSWFShapeParser fork;
	fork.fillDraws.SetNum(1);
	const kuVec2 points[] = {{0, 0}, {10, 0}, {20, 10}, {20, -10}};
	for (const kuVec2& v : points) {
		fork.verts.Append(v);
	}
	const int edges[][2] = {{1, 2}, {1, 3}, {2, 0}, {0, 1}};
	for (const auto& ft : edges) {
		swfSPMorphEdge_t e;
		e.start.from = static_cast<uint16_t>(ft[0]);
		e.start.to = static_cast<uint16_t>(ft[1]);
		e.end = e.start;
		fork.fillDraws[0].edges.Append(e);
	}
	fork.MakeLoops();
	ASSERT_EQ(fork.fillDraws[0].loops.Num(), 1);
	const swfSPLineLoop_t& chain = fork.fillDraws[0].loops[0];
	ASSERT_EQ(chain.startIndices.Num(), 3);
	// turn to (20, 10) is -100, to (20, -10) is 100
	EXPECT_EQ(chain.startIndices[2], 2);
	EXPECT_EQ(testCommon.warnings, (std::vector<std::string>{"kuSWFShapeParser: loop with < 3 verts"}));
}

TEST_F(SWFShapeTest, FillCurvesGetThePointCountsOfTheirChords) {
	// chord in pixels -> inner points: 1 + one per 10 pixels
	const std::pair<float, int> cases[] = {{5.0f, 1}, {9.95f, 1}, {10.05f, 2}, {15.0f, 2}, {19.95f, 2}, {20.05f, 3}};
	for (const auto& [chord, points] : cases) {
		SCOPED_TRACE(chord);
		kuSWFShapeParser parser;
		parser.fillDraws.SetNum(1);
		parser.verts.Append(kuVec2(0, 0));
		parser.verts.Append(kuVec2(chord, 0));
		parser.verts.Append(kuVec2(chord / 2, 8));
		swfSPMorphEdge_t curve;
		curve.start = {0, 1, 2};
		curve.end = curve.start;
		swfSPMorphEdge_t back;
		back.start = {1, 0, 0xffff};
		back.end = back.start;
		parser.fillDraws[0].edges.Append(curve);
		parser.fillDraws[0].edges.Append(back);
		parser.MakeLoops();
		ASSERT_EQ(parser.fillDraws[0].loops.Num(), 1);
		EXPECT_EQ(parser.fillDraws[0].loops[0].startIndices.Num(), 2 + points);
	}
}

// ==================== records and styles

TEST_F(SWFShapeTest, StyleArraysOfEveryShapeTag) {
	const std::map<int, std::string> notes = Notes();
	for (const auto& [id, note] : notes) {
		if (note.rfind("styles ", 0) != 0) {
			continue;
		}
		const int version = std::stoi(note.substr(7));
		SCOPED_TRACE(note);
		parsed_t p;
		ParseFixtureShape(id, p);
		const kuList<kuSWFShapeDrawFill, TAG_SWF>& fills = p.shape.fillDraws;
		ASSERT_EQ(fills.Num(), 8);
		// solid: RGB with alpha 255 before DefineShape3
		EXPECT_EQ(fills[0].style.type, 0);
		EXPECT_EQ(fills[0].style.startColor.r, 1);
		EXPECT_EQ(fills[0].style.startColor.b, 3);
		EXPECT_EQ(fills[0].style.startColor.a, version >= 3 ? 40 : 255);
		EXPECT_EQ(fills[0].style.endColor.a, fills[0].style.startColor.a);
		const std::pair<int, int> kinds[] = {{0, 0}, {1, 0}, {1, 2}, {1, 3}, {4, 0}, {4, 1}, {4, 2}, {4, 3}};
		for (int i = 0; i < 8; i++) {
			EXPECT_EQ(fills[i].style.type, kinds[i].first) << i;
			EXPECT_EQ(fills[i].style.subType, kinds[i].second) << i;
		}
		for (int i = 1; i < 8; i++) {
			EXPECT_FLOAT_EQ(fills[i].style.startMatrix.xx, 2.0f) << i;
			EXPECT_FLOAT_EQ(fills[i].style.startMatrix.yy, 1.0f) << i;
			EXPECT_FLOAT_EQ(fills[i].style.startMatrix.tx, 1.0f) << i;
			EXPECT_FLOAT_EQ(fills[i].style.endMatrix.ty, -2.0f) << i;
		}
		EXPECT_EQ(fills[1].style.gradient.numGradients, 2);
		EXPECT_EQ(fills[1].style.gradient.gradientRecords[1].startRatio, 255);
		EXPECT_EQ(fills[1].style.gradient.gradientRecords[1].startColor.a, version >= 3 ? 128 : 255);
		EXPECT_FLOAT_EQ(fills[3].style.focalPoint, -0.5f);
		EXPECT_EQ(fills[4].style.bitmapId, 7);

		const kuList<kuSWFShapeDrawLine, TAG_SWF>& lines = p.shape.lineDraws;
		ASSERT_EQ(lines.Num(), version == 4 ? 3 : 2);
		EXPECT_EQ(lines[0].style.startWidth, 20);
		EXPECT_EQ(lines[0].style.endWidth, 20);
		EXPECT_EQ(lines[0].style.startColor.g, 8);
		EXPECT_EQ(lines[0].style.startColor.a, version >= 3 ? 6 : 255);
		// after the join-2 miter limit and after a line with a fill, the styles stay in step
		EXPECT_EQ(lines[1].style.startWidth, 40);
		EXPECT_EQ(lines[1].style.startColor.r, 1);
		if (version == 4) {
			EXPECT_EQ(lines[2].style.startWidth, 60);
			EXPECT_EQ(lines[2].style.startColor.r, 255);  // the fill is read past; the colour stays white
			EXPECT_EQ(p.warnings, (std::vector<std::string>{"kuSWFShapeParser: Ignoring hasFillFlag"}));
		} else {
			EXPECT_TRUE(p.warnings.empty());
		}
		// the triangle's three edges carry line 1 as drawn: A, A, B each
		EXPECT_EQ(std::vector<uint16_t>(lines[0].indices.begin(), lines[0].indices.end()),
		          (std::vector<uint16_t>{0, 0, 1, 1, 1, 2, 2, 2, 0}));
		EXPECT_EQ(lines[0].startVerts.Num(), 3);
		ExpectEveryFillDrawn(p, note);
	}
}

TEST_F(SWFShapeTest, CountsOf255) {
	const std::map<int, std::string> notes = Notes();
	for (const auto& [id, note] : notes) {
		if (note.rfind("count255 ", 0) == 0) {
			SCOPED_TRACE(note);
			parsed_t p;
			ParseFixtureShape(id, p);
			ASSERT_EQ(p.shape.fillDraws.Num(), 255);
			EXPECT_EQ(p.shape.fillDraws[254].style.startColor.r, 254);
			EXPECT_EQ(p.shape.fillDraws[254].indices.Num(), 6);
			EXPECT_TRUE(p.warnings.empty());
		}
	}
}

TEST_F(SWFShapeTest, NewStylesAndIndicesPastTheArrays) {
	const std::map<int, std::string> notes = Notes();
	for (const auto& [id, note] : notes) {
		parsed_t p;
		if (note == "newstyles") {
			ParseFixtureShape(id, p);
			// the new arrays follow the first ones; index 1 then means the second record
			ASSERT_EQ(p.shape.fillDraws.Num(), 2);
			ASSERT_EQ(p.shape.lineDraws.Num(), 2);
			EXPECT_EQ(p.shape.fillDraws[1].style.startColor.b, 255);
			EXPECT_EQ(p.shape.lineDraws[1].style.startWidth, 80);
			EXPECT_EQ(p.parser.fillDraws[0].edges.Num(), 4);
			EXPECT_EQ(p.parser.fillDraws[1].edges.Num(), 4);
			EXPECT_EQ(p.parser.lineDraws[0].edges.Num(), 0);
			EXPECT_EQ(p.parser.lineDraws[1].edges.Num(), 4);
			EXPECT_GT(p.shape.fillDraws[1].indices.Num(), 0);
		} else if (note == "pastarrays") {
			ParseFixtureShape(id, p);
			// fill 0 = 3 of one style: that side is filed under nothing, warned once
			ASSERT_EQ(p.shape.fillDraws.Num(), 1);
			EXPECT_EQ(p.parser.fillDraws[0].edges.Num(), 4);
			EXPECT_EQ(p.shape.fillDraws[0].indices.Num(), 6);
			ASSERT_EQ(p.warnings.size(), 1u);
			EXPECT_EQ(p.warnings[0].rfind("kuSWFShapeParser: fill style 3 past", 0), 0u) << p.warnings[0];
		}
	}
}

TEST_F(SWFShapeTest, EdgesAreFiledByFillSide) {
	// one edge with fill 0 = 1 and fill 1 = 2: as drawn in the second record and
	// reversed in the first; a glyph or morph parse (swap) exchanges them
	for (bool swap : {false, true}) {
		SCOPED_TRACE(swap);
		kuSWFShapeParser parser;
		parser.fillDraws.SetNum(2);
		// index bits 2/0; style change: fill 0 and fill 1 with a move to (20, 0) twips; one straight edge of dx 40
		kuSWFBitStream stream;
		const bytes_t bits = {0x20, 0x1C, 0xCA, 0x00, 0xDA, 0x8A, 0x00};
		stream.Load(bits.data(), static_cast<uint32_t>(bits.size()), false);
		parser.ParseShapes(stream, nullptr, swap);
		ASSERT_EQ(parser.verts.Num(), 2);
		EXPECT_EQ(parser.verts[0], kuVec2(1.0f, 0.0f));
		EXPECT_EQ(parser.verts[1], kuVec2(3.0f, 0.0f));
		ASSERT_EQ(parser.fillDraws[0].edges.Num(), 1);
		ASSERT_EQ(parser.fillDraws[1].edges.Num(), 1);
		EXPECT_EQ(parser.fillDraws[1].edges[0].start.from, swap ? 1 : 0);
		EXPECT_EQ(parser.fillDraws[0].edges[0].start.from, swap ? 0 : 1);
	}
}

TEST_F(SWFShapeTest, LinesAreFlattenedByChordLength) {
	const std::map<int, std::string> notes = Notes();
	for (const auto& [id, note] : notes) {
		if (note != "lines") {
			continue;
		}
		parsed_t p;
		ParseFixtureShape(id, p);
		ASSERT_EQ(p.shape.lineDraws.Num(), 1);
		const kuList<uint16_t, TAG_SWF>& idx = p.shape.lineDraws[0].indices;
		// chords 5, 9.95, 10.05, 15, 19.95, 20.05, 25 pixels, then three straight edges
		const int points[] = {1, 1, 2, 2, 2, 3, 3, 0, 0, 0};
		int at = 0;
		for (int m : points) {
			ASSERT_LE(at + 3 + 3 * m, idx.Num());
			EXPECT_EQ(idx[at], idx[at + 1]) << at;
			for (int k = 0; k < m; k++) {
				EXPECT_EQ(idx[at + 2 + 3 * k], idx[at + 3 + 3 * k]);
				EXPECT_EQ(idx[at + 3 + 3 * k], idx[at + 4 + 3 * k]);
			}
			at += 3 + 3 * m;
		}
		EXPECT_EQ(at, idx.Num());
		// the first curve's point is its middle: (2.5, 1.5) pixels
		EXPECT_EQ(p.shape.lineDraws[0].startVerts[idx[2]], kuVec2(2.5f, 1.5f));
	}
}

// ==================== morph shapes

TEST_F(SWFShapeTest, MorphShapesPairStartAndEndPositions) {
	const std::map<int, std::string> notes = Notes();
	for (const auto& [id, note] : notes) {
		if (note != "morph") {
			continue;
		}
		parsed_t p;
		ParseFixtureShape(id, p);
		EXPECT_TRUE(p.warnings.empty()) << p.warnings[0];
		EXPECT_EQ(p.shape.lineDraws.Num(), 0);  // even with a line style
		EXPECT_FLOAT_EQ(p.shape.endBounds.br.x, 55.0f);
		ASSERT_EQ(p.shape.fillDraws.Num(), 3);
		EXPECT_EQ(p.shape.fillDraws[0].style.startColor.r, 200);
		EXPECT_EQ(p.shape.fillDraws[0].style.endColor.g, 160);
		EXPECT_EQ(p.shape.fillDraws[1].style.gradient.gradientRecords[0].endRatio, 10);
		EXPECT_FLOAT_EQ(p.shape.fillDraws[1].style.endMatrix.tx, 0.25f);
		EXPECT_EQ(p.shape.fillDraws[2].style.bitmapId, 7);
		for (int f = 0; f < 3; f++) {
			const kuSWFShapeDrawFill& draw = p.shape.fillDraws[f];
			EXPECT_EQ(draw.endVerts.Num(), draw.startVerts.Num()) << f;
			ExpectFillsOutline(Triangles(draw.startVerts, draw.indices), FlattenedEdges(p.parser, f),
			                   "morph start " + std::to_string(f));
		}
		// the first square's right edge is straight at the start and curved at
		// the end: its start half gets a control point in the middle, (10, 5)
		bool found = false;
		for (const swfSPMorphEdge_t& e : p.parser.fillDraws[0].edges) {
			if (e.start.control != 0xffff) {
				EXPECT_EQ(p.parser.verts[e.start.control], kuVec2(10.0f, 5.0f));
				found = true;
			}
		}
		EXPECT_TRUE(found);
		// the end square is 15 wide: the first fill's end area covers the curve's bulge
		double endArea = 0;
		for (const triangle_t& t : Triangles(p.shape.fillDraws[0].endVerts, p.shape.fillDraws[0].indices)) {
			endArea += std::fabs(TriangleArea(t));
		}
		EXPECT_GT(endArea, 150.0);
	}
}

TEST_F(SWFShapeTest, DamagedBodiesWarnAndStayInside) {
	struct case_t {
		const char* name;
		int version;  // 5: a morph shape
		bytes_t body;
		const char* warning;
	};
	const case_t cases[] = {
	    // 65535 styles announced in a body that holds none: no memory for empty styles
	    {"fill style count past the body",
	     2,
	     {0x00, 0xFF, 0xFF, 0xFF},
	     "kuSWFShapeParser: 65535 fill styles in 0 bytes"},
	    {"line style count past the body",
	     3,
	     {0x00, 0x00, 0xFF, 0xFF, 0xFF},
	     "kuSWFShapeParser: 65535 line styles in 0 bytes"},
	    {"morph offset past the body",
	     5,
	     {0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x00},
	     "kuSWFShapeParser: morph offset 4294967295 runs past the tag"},
	};
	for (const case_t& c : cases) {
		SCOPED_TRACE(c.name);
		testCommon.Clear();
		kuSWFBitStream stream;
		stream.Load(c.body.data(), static_cast<uint32_t>(c.body.size()), false);
		kuSWFShapeParser parser;
		kuSWFShape shape;
		if (c.version == 5) {
			parser.ParseMorph(stream, shape);
		} else {
			parser.Parse(stream, shape, c.version);
		}
		EXPECT_LE(shape.fillDraws.Num() + shape.lineDraws.Num(), static_cast<int>(c.body.size()));
		ASSERT_FALSE(testCommon.warnings.empty());
		EXPECT_EQ(testCommon.warnings[0], c.warning);
	}
}

TEST_F(SWFShapeTest, MorphCornersWeldOnBothPositions) {
	// one start position with two end positions gives two vertices; a plain fill welds by start alone
	for (bool morph : {true, false}) {
		SCOPED_TRACE(morph);
		kuSWFShapeParser parser;
		parser.morph = morph;
		kuSWFShapeDrawFill draw;
		parser.AddUniqueVert(draw, kuVec2(0, 0), kuVec2(1, 1));
		parser.AddUniqueVert(draw, kuVec2(0, 0), kuVec2(2, 2));
		parser.AddUniqueVert(draw, kuVec2(0, 0), kuVec2(1, 1));
		EXPECT_EQ(draw.startVerts.Num(), morph ? 2 : 1);
		EXPECT_EQ(draw.endVerts.Num(), morph ? 2 : 0);
		EXPECT_EQ(std::vector<uint16_t>(draw.indices.begin(), draw.indices.end()),
		          morph ? (std::vector<uint16_t>{0, 1, 0}) : (std::vector<uint16_t>{0, 0, 0}));
	}
}

// ==================== the loader

TEST_F(SWFShapeTest, TheLoaderDefinesEveryShapeKind) {
	kuSWF swf("shapes");
	ASSERT_TRUE(LoadBytes(swf, Fixture("shapes.swf")));
	int shapes = 0;
	for (const kuSWFDictionaryEntry& e : swf.dictionary) {
		if (e.type == SWF_DICT_SHAPE) {
			ASSERT_NE(e.shape, nullptr);
			EXPECT_GT(e.shape->fillDraws.Num() + e.shape->lineDraws.Num(), 0);
			shapes++;
		}
	}
	EXPECT_EQ(shapes, 32);
	kuSWFDictionaryEntry* morph = swf.FindDictionaryEntry(33, SWF_DICT_MORPH);
	ASSERT_NE(morph, nullptr);
	EXPECT_EQ(morph->shape->fillDraws.Num(), 3);
	// the second morph form stays out, warned once for its kind
	EXPECT_EQ(swf.dictionary.Num(), 34);
	EXPECT_EQ(CountWarnings("second-form morph shapes are not supported"), 1);
}

TEST_F(SWFShapeTest, ShapesSweptWithFailingAllocations) {
	PutGameFile("swf/shapes.swf", Fixture("shapes.swf"));
	const int runs = kuTestSweepAllocationFailures([&] {
		// the movie reads its file as it is made
		kuSWF swf("shapes");
		if (!swf.IsLoaded()) {
			return false;
		}
		kuSWFDictionaryEntry* entry = swf.FindDictionaryEntry(23, SWF_DICT_SHAPE);
		return entry != nullptr && entry->shape->fillDraws[0].indices.Num() > 0 &&
		       swf.FindDictionaryEntry(33, SWF_DICT_MORPH) != nullptr;
	});
	RemoveGameFile("swf/shapes.swf");
	EXPECT_GT(runs, 100);
}

}  // namespace
