// Image programs: the canonical text of each form (punctuation attached,
// "_black" and "_white" replaced, missing punctuation reported), refusal of
// texts that do not fit however deep they nest, each function's pixels and
// usage on small pictures (non-power-of-two wraps included), time stamps,
// failure propagation, and an allocation-failure sweep over a real program.

#include <sys/stat.h>
#include <utime.h>

#include <string>

#include "kulib/Lexer.h"
#include "renderer/images/ImageFiles.h"
#include "renderer/images/ImageProgram.h"
#include "renderer/images/tests/ImageTestHelpers.h"

namespace {

struct parsed_t {
	std::string text;
	std::string next;  // the token after the program
};

parsed_t Parse(const std::string& program) {
	const std::string source = program + " next";
	kuLexer src(LEXER_NOFATALERRORS | LEXER_NOSTRINGCONCAT | LEXER_ALLOWPATHNAMES);
	src.LoadMemory(source.c_str(), static_cast<int>(source.size()), "test", 1);
	parsed_t out;
	out.text = R_ParsePastImageProgram(src);
	kuToken token;
	if (src.ReadToken(&token)) {
		out.next = token.c_str();
	}
	return out;
}

struct result_t {
	bytes_t pixels;
	int width = -1;
	int height = -1;
	int64_t timestamp = -5;
	textureUsage_t usage = TD_DIFFUSE;
	bool ok = false;
};

result_t RunProgram(const std::string& program) {
	result_t out;
	uint8_t* pic = nullptr;
	out.ok = R_LoadImageProgram(program.c_str(), &pic, &out.width, &out.height, &out.timestamp, &out.usage);
	out.pixels = TakePicture(pic, out.width, out.height);
	return out;
}

class ImageProgramTest : public testing::Test {
protected:
	void SetUp() override {
		testCommon.Clear();
		Put("grey", 2, 2, Fill(4, {90, 90, 90, 7}));
		Put("flat", 2, 2, Fill(4, {128, 128, 255, 255}));
		Put("tilted", 1, 1, {218, 128, 218, 255});
		Put("a", 1, 1, {200, 100, 0, 255});
		Put("b", 1, 1, {100, 100, 10, 255});
		Put("c", 1, 1, {10, 20, 33, 99});
		Put("ramp", 3, 1, {0, 0, 0, 1, 0, 0, 0, 1, 90, 90, 90, 1});
		Put("centre", 3, 3, {0,   0, 0,   0,   128, 128, 128, 0, 0, 0, 0,   0,   128, 128, 128, 0, 128, 128,
		                     128, 5, 128, 128, 128, 0,   0,   0, 0, 0, 128, 128, 128, 0,   0,   0, 0,   0});
	}
	void Put(const std::string& name, int w, int h, const bytes_t& rgba) {
		PutGameFile("prog/" + name + ".tga", MakeTGA(w, h, rgba));
	}
};

TEST_F(ImageProgramTest, CanonicalTextAttachesPunctuationAndReplacesNames) {
	struct {
		const char* program;
		const char* text;
		int warnings;
	} cases[] = {
	    {"textures/wall", "textures/wall", 0},
	    {"addnormals(a,heightmap(b,3))", "addnormals( a, heightmap( b, 3))", 0},
	    {"HeightMap ( x , 2.5 )", "HeightMap( x, 2.5)", 0},
	    {"scale(a, 1, 2, 0.5, 4)", "scale( a, 1, 2, 0.5, 4)", 0},
	    {"invertAlpha(makeIntensity(smoothnormals(add(_white, _black))))",
	     "invertAlpha( makeIntensity( smoothnormals( add( guis\\assets\\white, textures\\black))))", 0},
	    {"_black", "textures\\black", 0},
	    {"_white", "guis\\assets\\white", 0},
	    {"_BLACK", "_BLACK", 0},  // the replacement is exact
	    // a missing "," eats the number in its place; the ")" then counts as the number
	    {"heightmap(a 3)", "heightmap( a )", 2},
	};
	for (const auto& c : cases) {
		testCommon.Clear();
		const parsed_t got = Parse(c.program);
		EXPECT_EQ(got.text, c.text) << c.program;
		EXPECT_EQ(static_cast<int>(testCommon.warnings.size()), c.warnings) << c.program;
	}
	EXPECT_EQ(Parse("addnormals(a,heightmap(b,3))").next, "next");
}

TEST_F(ImageProgramTest, TextsThatDoNotFitAreRefusedHoweverDeepTheyNest) {
	const std::string fits(IMAGE_PROGRAM_MAX_TEXT, 'n');
	EXPECT_EQ(Parse(fits).text, fits);
	EXPECT_TRUE(testCommon.warnings.empty());

	// two programs that share their first 255 characters must not share a name
	for (const std::string& program : {fits + "a", "add(" + fits + ", b)", "heightmap(" + fits.substr(10) + "xx, 4)"}) {
		testCommon.Clear();
		const parsed_t got = Parse(program);
		EXPECT_EQ(got.text, "") << program;
		EXPECT_EQ(got.next, "next") << program;
		ASSERT_EQ(testCommon.warnings.size(), 1u);
		EXPECT_EQ(testCommon.warnings[0].rfind("image program longer than 255 characters refused: ", 0), 0u);
	}

	// deep nesting is read past without recursing into it
	std::string deep;
	for (int i = 0; i < 20000; i++) {
		deep += "add(";
	}
	deep += "a";
	for (int i = 0; i < 20000; i++) {
		deep += ", a)";
	}
	testCommon.Clear();
	const parsed_t got = Parse(deep);
	EXPECT_EQ(got.text, "");
	EXPECT_EQ(got.next, "next");

	// running a text that does not fit gives no pixels
	testCommon.Clear();
	const result_t run = RunProgram("invertColor(" + std::string(250, 'x') + ")");
	EXPECT_TRUE(run.pixels.empty());
	EXPECT_FALSE(run.ok);
	EXPECT_EQ(testCommon.warnings.size(), 1u);
}

TEST_F(ImageProgramTest, FunctionsGiveTheirPixelsAndUsage) {
	struct {
		const char* program;
		int width, height;
		bytes_t pixels;
		textureUsage_t usage;
	} cases[] = {
	    {"prog/grey", 2, 2, Fill(4, {90, 90, 90, 7}), TD_DIFFUSE},
	    {"heightmap(prog/grey, 8)", 2, 2, Fill(4, {128, 128, 255, 255}), TD_BUMP},
	    {"heightmap(prog/grey, 1000)", 2, 2, Fill(4, {128, 128, 255, 255}), TD_BUMP},
	    // 3 wide: pixel 2's right neighbour is pixel 0, across the edge
	    {"heightmap(prog/ramp, 256)", 3, 1, {128, 128, 255, 255, 1, 128, 129, 255, 254, 128, 129, 255}, TD_BUMP},
	    {"addnormals(prog/flat, prog/flat)", 2, 2, Fill(4, {128, 128, 255, 255}), TD_BUMP},
	    // the second term is sampled to the first's size; its blue is not used:
	    // (0, 0, 1) + (90 / 127, 0) normalised
	    {"addnormals(prog/flat, prog/tilted)", 2, 2, Fill(4, {201, 128, 231, 255}), TD_BUMP},
	    {"smoothnormals(prog/flat)", 2, 2, Fill(4, {128, 128, 255, 255}), TD_BUMP},
	    // empty and flat-grey texels are left out of the sum; none left writes 128
	    {"smoothnormals(prog/centre)",
	     3,
	     3,
	     {128, 128, 128, 0,   128, 128, 128, 0,   128, 128, 128, 0,   128, 128, 128, 0,   128, 128,
	      128, 5,   128, 128, 128, 0,   128, 128, 128, 0,   128, 128, 128, 0,   128, 128, 128, 0},
	     TD_BUMP},
	    {"add(prog/a, prog/b)", 1, 1, {255, 200, 10, 255}, TD_DIFFUSE},
	    {"add(prog/flat, prog/a)", 2, 2, Fill(4, {255, 228, 255, 255}), TD_DIFFUSE},
	    {"scale(prog/a, 2, 1, 1, 1)", 1, 1, {144, 100, 0, 255}, TD_DIFFUSE},  // 400 wraps to 144
	    {"scale(prog/a, 0.5, 2.6, 1e30, 0)", 1, 1, {100, 4, 0, 0}, TD_DIFFUSE},
	    {"invertAlpha(prog/c)", 1, 1, {10, 20, 33, 156}, TD_DIFFUSE},
	    {"invertColor(prog/c)", 1, 1, {245, 235, 222, 99}, TD_DIFFUSE},
	    {"makeIntensity(prog/c)", 1, 1, {10, 10, 10, 10}, TD_DIFFUSE},
	    {"makeAlpha(prog/c)", 1, 1, {255, 255, 255, 21}, TD_DIFFUSE},
	    {"MAKEALPHA(invertcolor(prog/c))", 1, 1, {255, 255, 255, 234}, TD_DIFFUSE},
	};
	for (const auto& c : cases) {
		testCommon.Clear();
		const result_t got = RunProgram(c.program);
		EXPECT_TRUE(got.ok) << c.program;
		EXPECT_EQ(got.width, c.width) << c.program;
		EXPECT_EQ(got.height, c.height) << c.program;
		EXPECT_EQ(got.pixels, c.pixels) << c.program;
		EXPECT_EQ(got.usage, c.usage) << c.program;
		EXPECT_GT(got.timestamp, 0) << c.program;
		EXPECT_TRUE(testCommon.warnings.empty()) << c.program;
	}
}

TEST_F(ImageProgramTest, TimeStampsAreTheNewestSourcesAndParsingLoadsNothing) {
	const std::string path = fileSystem->RelativePathToOSPath("prog/b.tga", "fs_basepath").c_str();
	struct utimbuf times = {2100000000, 2100000000};
	ASSERT_EQ(utime(path.c_str(), &times), 0);
	int64_t stamp = 0;
	textureUsage_t usage = TD_DEFAULT;
	EXPECT_TRUE(R_LoadImageProgram("heightmap(add(prog/a, prog/b), 2)", nullptr, nullptr, nullptr, &stamp, &usage));
	EXPECT_EQ(stamp, 2100000000);
	// the image chooses its storage from the time-stamp pass, before any pixels are made
	EXPECT_EQ(usage, TD_BUMP);
	usage = TD_DEFAULT;
	EXPECT_TRUE(R_LoadImageProgram("add(prog/a, prog/b)", nullptr, nullptr, nullptr, &stamp, &usage));
	EXPECT_EQ(usage, TD_DEFAULT) << "no normal map";
	EXPECT_FALSE(R_LoadImageProgram("add(prog/a, prog/none)", nullptr, nullptr, nullptr, &stamp, nullptr));
}

TEST_F(ImageProgramTest, AMissingSourceLeavesNoPixels) {
	struct {
		const char* program;
		bool ok;
	} cases[] = {
	    {"prog/none", false},
	    {"heightmap(prog/none, 3)", false},
	    {"addnormals(prog/flat, prog/none)", false},  // the first term's pixels are freed
	    {"add(prog/a, heightmap(prog/none, 1))", false},
	    {"smoothnormals(prog/none)", false},
	    {"scale(prog/none, 1, 1, 1, 1)", true},  // these pass the failure over
	    {"invertColor(prog/none)", true},
	};
	for (const auto& c : cases) {
		const result_t got = RunProgram(c.program);
		EXPECT_EQ(got.ok, c.ok) << c.program;
		EXPECT_TRUE(got.pixels.empty()) << c.program;
		EXPECT_EQ(got.width, 0) << c.program;
		EXPECT_EQ(got.timestamp, c.ok ? 0 : got.timestamp) << c.program;
		EXPECT_EQ(got.usage, TD_DIFFUSE) << c.program;
	}
	EXPECT_EQ(RunProgram("prog/none").timestamp, 0);
	EXPECT_EQ(Parse("addnormals(prog/flat, prog/none)").text, "addnormals( prog/flat, prog/none)");

	// a malformed second source abandons the load with nothing left behind
	PutGameFile("prog/broken.tga", bytes_t{0, 0, 1});
	EXPECT_THROW(RunProgram("add(prog/a, prog/broken)"), kuException);
}

TEST_F(ImageProgramTest, AProgramSurvivesEachFailedAllocation) {
	const result_t want =
	    RunProgram("addnormals(smoothnormals(prog/flat), heightmap(scale(prog/ramp, 1, 1, 1, 1), 8))");
	ASSERT_FALSE(want.pixels.empty());
	const int runs = SweepImageAllocationFailures([&]() {
		return RunProgram("addnormals(smoothnormals(prog/flat), heightmap(scale(prog/ramp, 1, 1, 1, 1), 8))").pixels ==
		       want.pixels;
	});
	EXPECT_GT(runs, 5);
}

}  // namespace

namespace {

// "_white" and "_black" name files of the game data, which must be opaque, or
// every implicit white stage would draw transparent black.
TEST(ImageProgramData, TheShippedWhiteAndBlackPicturesAreOpaque) {
	struct {
		const char* file;
		uint8_t value;
	} cases[] = {{"base/guis/assets/white.tga", 255}, {"base/textures/black.tga", 0}};
	for (const auto& c : cases) {
		const bytes_t file = ReadDataFile(c.file);
		uint8_t* pic = nullptr;
		int w = 0, h = 0;
		R_DecodeTGA(c.file, file.data(), static_cast<int>(file.size()), &pic, &w, &h);
		EXPECT_GT(w, 0) << c.file;
		EXPECT_EQ(TakePicture(pic, w, h), Fill(w * h, {c.value, c.value, c.value, 255})) << c.file;
	}
}

}  // namespace
