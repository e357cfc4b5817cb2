// Picture files: files written by independent tools (python3-pil, netpbm,
// cjpeg, ImageMagick; renderer/images/tests/data/make_image_data.py) load equal to the
// pictures they were made from; names, extensions and the ".jpg" twin; every
// TGA header refusal; run-length packets across rows and past the end; cube
// maps in both layouts against a model of the face turns; TGA writing read back
// by python3-pil; and each reader swept with failing allocations.

#include <sys/stat.h>
#include <utime.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>

#include "renderer/images/ImageFiles.h"
#include "renderer/images/tests/ImageTestHelpers.h"

namespace {

// One entry of the manifest: the stem shared by a data file and its .rgba pixels, and the size
// those pixels must have.
struct picture_t {
	std::string name;
	int width = 0;
	int height = 0;
};

// Reads whitespace-separated triples until one fails to parse. The path is relative, so the tests
// must run from the source root; a missing manifest gives an empty list, which the caller has to
// check for itself.
std::vector<picture_t> Manifest() {
	std::vector<picture_t> out;
	std::ifstream in("renderer/images/tests/data/images/manifest.txt");
	picture_t p;
	while (in >> p.name >> p.width >> p.height) {
		out.push_back(p);
	}
	return out;
}

// What one load gave back. The -7 values are ones no expected result uses, so an out parameter the
// loader left alone shows up against the 0 or -1 that a failed load must write.
struct loaded_t {
	bytes_t pixels;
	int width = -7;
	int height = -7;
	int64_t timestamp = -7;
	bool hadPicture = false;
};

loaded_t Load(const char* name) {
	loaded_t out;
	uint8_t* pic = reinterpret_cast<uint8_t*>(&out);  // must be reset
	R_LoadImage(name, &pic, &out.width, &out.height, &out.timestamp, false);
	// The pointer went in non-null, so false here proves that the loader cleared it. It has to be
	// noted before the pointer is handed to TakePicture.
	out.hadPicture = pic != nullptr;
	out.pixels = TakePicture(pic, out.width, out.height);
	return out;
}

// The TGA header with the given fields, then the payload.
bytes_t TGA(int type, int bits, int width, int height, int descriptor, const bytes_t& payload, int colormap = 0,
            const std::string& id = "") {
	// Fields not set below stay zero, and nothing compares the payload with the size given, so a
	// test can build a header that lies. Sizes are stored low byte first: 8193 becomes 1, 32.
	bytes_t out(18, 0);
	// Byte 0 counts the identification text, which sits between the header and the pixels; a
	// reader that ignores it starts reading the pixels too early.
	out[0] = static_cast<uint8_t>(id.size());
	out[1] = static_cast<uint8_t>(colormap);
	out[2] = static_cast<uint8_t>(type);
	out[12] = width & 255;
	out[13] = (width >> 8) & 255;
	out[14] = height & 255;
	out[15] = (height >> 8) & 255;
	out[16] = static_cast<uint8_t>(bits);
	out[17] = static_cast<uint8_t>(descriptor);
	std::copy(id.begin(), id.end(), std::back_inserter(out));
	std::copy(payload.begin(), payload.end(), std::back_inserter(out));
	return out;
}

class ImageFilesTest : public testing::Test {
protected:
	// Messages pile up in testCommon, and tests count them exactly, so what an earlier test left
	// must go first.
	void SetUp() override { testCommon.Clear(); }
};

TEST_F(ImageFilesTest, FilesOfIndependentToolsLoadAsTheirPictures) {
	const std::vector<picture_t> all = Manifest();
	// Without this a missing manifest would make the loop below run zero times and check nothing.
	ASSERT_GE(all.size(), 13u);
	int checked = 0;
	for (const picture_t& p : all) {
		// Cube faces are left to CubeMapTest, which also needs them turned.
		if (p.name.rfind("cube_", 0) == 0 || p.name.rfind("cam_", 0) == 0) {
			continue;
		}
		// The stem alone tells the kind of file: those from the two JPEG writers begin with their
		// tool's name, the rest are read as TGA.
		const bool jpeg = p.name.rfind("cjpeg", 0) == 0 || p.name.rfind("magick", 0) == 0;
		const std::string file = "tools/" + p.name + (jpeg ? ".jpg" : ".tga");
		PutGameFile(file, ImageData(p.name + (jpeg ? ".jpg" : ".tga")));
		const loaded_t got = Load(file.c_str());
		const bytes_t want = ImageData(p.name + ".rgba");
		ASSERT_EQ(want.size(), static_cast<size_t>(p.width) * p.height * 4) << p.name;
		EXPECT_EQ(got.width, p.width) << p.name;
		EXPECT_EQ(got.height, p.height) << p.name;
		EXPECT_GT(got.timestamp, 0) << p.name;
		ASSERT_EQ(got.pixels.size(), want.size()) << p.name;
		if (p.name == "magick_cmyk") {
			// another program's CMYK arithmetic: equal to within rounding
			int worst = 0;
			for (size_t i = 0; i < want.size(); i++) {
				// Both bytes are promoted to int before the subtraction, so 3 - 5 is -2 and not
				// 254.
				worst = std::max(worst, std::abs(got.pixels[i] - want[i]));
			}
			EXPECT_LE(worst, 3) << p.name;
		} else {
			EXPECT_TRUE(got.pixels == want) << p.name;
		}
		checked++;
	}
	// The count is exact, so a picture added to the manifest needs this number raised, and one
	// that gets skipped by mistake is noticed.
	EXPECT_EQ(checked, 13);
	EXPECT_TRUE(testCommon.warnings.empty());
}

TEST_F(ImageFilesTest, NamesFindTheirFiles) {
	// One pixel stored blue, green, red; it must load as 3, 2, 1 with alpha 255, as checked below
	// for names/foo.
	const bytes_t tga = TGA(2, 24, 1, 1, 0, {1, 2, 3});
	const bytes_t jpg = ImageData("cjpeg_grey.jpg");
	PutGameFile("names/foo.tga", tga);
	PutGameFile("names/onlyjpg.jpg", jpg);
	PutGameFile("names/v1.5/wall.tga", tga);
	PutGameFile("names/pic.png", tga);
	// This file does exist, so the refusal of ".tga" in the table comes from the name and not from
	// a missing file.
	PutGameFile(".tga", tga);

	struct {
		const char* name;
		int width;  // 0: nothing loads
	} cases[] = {
	    {"names/foo", 1},
	    {"names/foo.tga", 1},
	    {"NAMES/FOO.TGA", 1},
	    {"names/onlyjpg", 21},  // the ".tga" missing, its ".jpg" twin loads
	    {"names/onlyjpg.tga", 21},
	    {"names/onlyjpg.jpg", 21},
	    {"names/v1.5/wall", 1},  // the dot of a folder is no extension
	    {"names/pic.png", 0},    // other kinds load nothing
	    {".tga", 0},             // too short
	    {"", 0},
	    {"names/missing", 0},
	};
	for (const auto& c : cases) {
		// A name that loads nothing must still write its results: size 0, time stamp -1 and a null
		// picture in place of the values Load started with.
		const loaded_t got = Load(c.name);
		EXPECT_EQ(got.width, c.width) << c.name;
		EXPECT_EQ(got.hadPicture, c.width > 0) << c.name;
		if (c.width == 0) {
			EXPECT_EQ(got.timestamp, -1) << c.name;
			EXPECT_EQ(got.height, 0) << c.name;
		} else {
			EXPECT_GT(got.timestamp, 0) << c.name;
		}
	}
	const loaded_t foo = Load("names/foo");
	EXPECT_EQ(foo.pixels, (bytes_t{3, 2, 1, 255}));

	// only the time stamp
	int64_t stamp = 0;
	// Null picture and size pointers ask for the time stamp alone. The search for the ".jpg" twin
	// has to work in this mode as well, and a missing file gives -1.
	R_LoadImage("names/foo", nullptr, nullptr, nullptr, &stamp, false);
	EXPECT_GT(stamp, 0);
	R_LoadImage("names/onlyjpg", nullptr, nullptr, nullptr, &stamp, false);
	EXPECT_GT(stamp, 0);
	R_LoadImage("names/none", nullptr, nullptr, nullptr, &stamp, false);
	EXPECT_EQ(stamp, -1);
	EXPECT_TRUE(testCommon.warnings.empty());
}

TEST_F(ImageFilesTest, MalformedTGAsAreRefusedWithTheirErrors) {
	// Long enough that the size limit is what refuses the wide picture: 8193 pixels of 3 bytes
	// need 24579 bytes, and 40000 are there.
	bytes_t big(40000, 0);
	struct {
		const char* what;
		bytes_t file;
		std::string error;  // after "LoadTGA( bad/x.tga ): "
	} cases[] = {
	    {"type 1", TGA(1, 24, 1, 1, 0, {0, 0, 0}), "Only type 2 (RGB), 3 (gray), and 10 (RGB) TGA images supported\n"},
	    {"grey run-length", TGA(11, 8, 1, 1, 0, {0, 0}),
	     "Only type 2 (RGB), 3 (gray), and 10 (RGB) TGA images supported\n"},
	    {"colour map", TGA(2, 24, 1, 1, 0, {0, 0, 0}, 1), "colormaps not supported\n"},
	    {"16 bits", TGA(2, 16, 1, 1, 0, {0, 0}), "Only 32 or 24 bit images supported (no colormaps)\n"},
	    {"run-length 8 bits", TGA(10, 8, 1, 1, 0, {0, 0}), "Only 32 or 24 bit images supported (no colormaps)\n"},
	    {"grey 16 bits", TGA(3, 16, 1, 1, 0, {0, 0}), "illegal pixel_size '16'\n"},
	    {"a byte short", TGA(2, 24, 2, 2, 0, bytes_t(11, 0)), "incomplete file\n"},
	    {"identification counted", TGA(2, 24, 2, 2, 0, bytes_t(11, 0), 0, "abc"), "incomplete file\n"},
	    {"grey a byte short", TGA(3, 8, 3, 3, 0, bytes_t(8, 0)), "incomplete file\n"},
	    {"wider than 8192", TGA(2, 24, 8193, 1, 0, big), "8193 x 1 is larger than 8192 x 8192\n"},
	    {"higher than 8192", TGA(10, 32, 1, 65535, 0, big), "1 x 65535 is larger than 8192 x 8192\n"},
	    {"header cut", bytes_t{0, 0, 2, 0, 0}, "Only 32 or 24 bit images supported (no colormaps)\n"},
	    {"packets end early", TGA(10, 24, 4, 4, 0, {0x87, 1, 2, 3, 0x87, 1, 2}), "incomplete file\n"},
	    {"raw packet ends early", TGA(10, 24, 4, 4, 0, {0x8d, 1, 2, 3, 0x03, 1, 2, 3}), "incomplete file\n"},
	    {"no packets", TGA(10, 24, 1, 1, 0, {}), "incomplete file\n"},
	};
	// Two of the cases traced: 2 x 2 pixels of 3 bytes need 12 bytes and 11 are given. In the
	// run-length case 0x87 is a run of 8, so two of them would fill the 16 pixels of 4 x 4, but
	// the second lacks the last byte of its colour.
	for (auto& c : cases) {
		testCommon.Clear();
		PutGameFile("bad/x.tga", c.file);
		uint8_t* pic = nullptr;
		int w = 0, h = 0;
		// Asked for in capitals and without extension, while the error must carry the name of the
		// file that was opened, bad/x.tga.
		EXPECT_THROW(R_LoadImage("BAD/X", &pic, &w, &h, nullptr, false), kuException) << c.what;
		EXPECT_EQ(pic, nullptr) << c.what;
		ASSERT_EQ(testCommon.errors.size(), 1u) << c.what;
		EXPECT_EQ(testCommon.errors[0], "LoadTGA( bad/x.tga ): " + c.error) << c.what;
	}
}

TEST_F(ImageFilesTest, AHugePictureIsRefusedBeforeAnythingIsAllocatedForIt) {
	// the largest picture allowed, run-length, but far too little data for it
	const bytes_t file = TGA(10, 32, 8192, 8192, 0, bytes_t(64, 0x80));
	uint8_t* pic = nullptr;
	int w = 0, h = 0;
	// The next allocation is set to fail. The picture would take 8192 x 8192 x 4 = 268435456
	// bytes, so the decoder has to see that 64 bytes of packets cannot fill it before it asks for
	// memory; had it asked, the check below would report a failed allocation.
	Mem_TestFailAllocation(1);
	EXPECT_THROW(R_DecodeTGA("huge", file.data(), static_cast<int>(file.size()), &pic, &w, &h), kuException);
	EXPECT_FALSE(Mem_TestAllocationFailed());
	// Switched off again before the code below allocates for its own use.
	Mem_TestFailAllocation(0);
	EXPECT_EQ(pic, nullptr);
	EXPECT_EQ(testCommon.errors.back(), "LoadTGA( huge ): incomplete file\n");

	// a JPEG asking for 8193 pixels across: a warning, no picture
	bytes_t jpg = ImageData("cjpeg_rgb.jpg");
	// Starts behind the two-byte marker that opens a JPEG and looks for FF C0, the frame header.
	// The bound keeps the bytes changed below inside the file.
	size_t sof = 2;
	while (sof + 9 < jpg.size() && !(jpg[sof] == 0xFF && jpg[sof + 1] == 0xC0)) {
		sof++;
	}
	ASSERT_LT(sof + 9, jpg.size());
	// Behind the marker come two bytes of length, one of precision and two of height, so the width
	// is at offsets 7 and 8, high byte first: 8193 is written as 32, 1.
	jpg[sof + 7] = 8193 >> 8;
	jpg[sof + 8] = 8193 & 255;
	testCommon.Clear();
	EXPECT_FALSE(R_DecodeJPG("wide.jpg", jpg.data(), static_cast<int>(jpg.size()), &pic, &w, &h));
	EXPECT_EQ(pic, nullptr);
	EXPECT_EQ(w, 0);
	ASSERT_EQ(testCommon.warnings.size(), 1u);
	EXPECT_EQ(testCommon.warnings[0], "LoadJPG( wide.jpg ): 8193 x 23 is larger than 8192 x 8192");
}

TEST_F(ImageFilesTest, RunLengthPacketsCrossRowsAndMayReachPastTheEnd) {
	struct {
		const char* what;
		bytes_t file;
		bytes_t want;
	} cases[] = {
	    // 3 x 2 bottom-up: a run of 4 fills the bottom row and starts the top one, a raw pair ends it
	    {"across a row end",
	     TGA(10, 24, 3, 2, 0, {0x83, 10, 20, 30, 0x01, 1, 2, 3, 4, 5, 6}),
	     {30, 20, 10, 255, 3, 2, 1, 255, 6, 5, 4, 255, 30, 20, 10, 255, 30, 20, 10, 255, 30, 20, 10, 255}},
	    {"top first",
	     TGA(10, 24, 3, 2, 0x20, {0x83, 10, 20, 30, 0x01, 1, 2, 3, 4, 5, 6}),
	     {30, 20, 10, 255, 30, 20, 10, 255, 30, 20, 10, 255, 30, 20, 10, 255, 3, 2, 1, 255, 6, 5, 4, 255}},
	    // a run of 128 for 2 pixels, with nothing after it
	    {"past the end", TGA(10, 32, 2, 1, 0, {0xFF, 1, 2, 3, 4}), {3, 2, 1, 4, 3, 2, 1, 4}},
	    // a raw packet of 5 of which 2 are needed, with only those 2 in the file
	    {"raw past the end", TGA(10, 32, 2, 1, 0, {0x04, 1, 2, 3, 4, 5, 6, 7, 8}), {3, 2, 1, 4, 7, 6, 5, 8}},
	    // grey files may hold colour pixels
	    {"grey type, 24 bits", TGA(3, 24, 1, 1, 0, {1, 2, 3}), {3, 2, 1, 255}},
	    {"grey", TGA(3, 8, 2, 1, 0x20, {7, 9}), {7, 7, 7, 255, 9, 9, 9, 255}},
	};
	// The high bit of a packet's first byte marks a run and the low seven bits hold the count less
	// one: 0x83 is a run of 4, 0x01 is 2 raw pixels, together the 6 of a 3 x 2 picture. Without
	// 0x20 in the descriptor the first row decoded is the bottom one, so it comes last in the
	// wanted bytes.
	for (auto& c : cases) {
		uint8_t* pic = nullptr;
		int w = 0, h = 0;
		R_DecodeTGA(c.what, c.file.data(), static_cast<int>(c.file.size()), &pic, &w, &h);
		EXPECT_EQ(TakePicture(pic, w, h), c.want) << c.what;
	}

	// the picture is top first whatever the caller asks for
	PutGameFile("rle/top.tga", cases[1].file);
	uint8_t* pic = nullptr;
	R_LoadImage("rle/top", &pic, nullptr, nullptr, nullptr, false);
	EXPECT_EQ(TakePicture(pic, 3, 2), cases[1].want);
}

TEST_F(ImageFilesTest, EmptyPicturesAreNotReturned) {
	// A width of 0 needs no pixel bytes, so the file is not too short and no error is thrown; the
	// loader has to notice the empty picture itself and return null.
	PutGameFile("empty/zero.tga", TGA(2, 24, 0, 5, 0, {}));
	const loaded_t got = Load("empty/zero");
	EXPECT_FALSE(got.hadPicture);
	EXPECT_EQ(got.width, 0);
}

TEST_F(ImageFilesTest, BadJPEGsWarnAndLoadNothing) {
	const bytes_t good = ImageData("cjpeg_rgb.jpg");
	struct {
		const char* what;
		bytes_t file;
		bool loads;
	} cases[] = {
	    {"empty", {}, false},
	    {"not a JPEG", {1, 2, 3, 4, 5}, false},
	    {"header only", bytes_t(good.begin(), good.begin() + 200), false},
	    // the library fills a truncated scan and says so
	    {"cut in the scan", bytes_t(good.begin(), good.end() - 300), true},
	};
	for (auto& c : cases) {
		testCommon.Clear();
		PutGameFile("badjpg/x.jpg", c.file);
		const loaded_t got = Load("badjpg/x.jpg");
		EXPECT_EQ(got.hadPicture, c.loads) << c.what;
		// A broken JPEG may cost a picture but must not end the program, unlike a broken TGA,
		// whose error is thrown.
		EXPECT_TRUE(testCommon.fatalErrors.empty()) << c.what;
		if (!c.loads) {
			ASSERT_EQ(testCommon.warnings.size(), 1u) << c.what;
			EXPECT_EQ(testCommon.warnings[0].rfind("LoadJPG( badjpg/x.jpg ): ", 0), 0u) << testCommon.warnings[0];
			EXPECT_GT(got.timestamp, 0) << c.what;  // the file is there
		} else {
			EXPECT_NE(testCommon.prints.find("Premature end of JPEG file"), std::string::npos) << c.what;
			// The size comes from the header, which is intact, so the cut picture keeps the full
			// width of the one it was made from.
			EXPECT_EQ(got.width, 37);
		}
	}
}

// ---- cube maps

class CubeMapTest : public ImageFilesTest {
protected:
	// Both sets of faces are written anew for every test, because some tests remove an axis face
	// or replace it with one of another size.
	void SetUp() override {
		ImageFilesTest::SetUp();
		for (const char* side : axis) {
			PutGameFile(std::string("cubes/axis_") + side + ".tga", ImageData(std::string("cube_") + side + ".tga"));
		}
		for (const char* side : camera) {
			PutGameFile(std::string("cubes/cam_") + side + ".tga", ImageData(std::string("cam_") + side + ".tga"));
		}
	}
	// Only the axis faces are ever changed by a test, so only they are removed.
	void TearDown() override {
		for (const char* side : axis) {
			RemoveGameFile(std::string("cubes/axis_") + side + ".tga");
		}
	}
	// The order is that of the pictures R_LoadCubeImages returns, since the tests compare pics[i]
	// with the name at i.
	const char* axis[6] = {"px", "nx", "py", "ny", "pz", "nz"};
	const char* camera[6] = {"forward", "back", "left", "right", "up", "down"};
};

TEST_F(CubeMapTest, FacesComeOutAsTheModelOfTheTurnsSays) {
	for (const cubeFiles_t layout : {CF_NATIVE, CF_CAMERA}) {
		uint8_t* pics[6];
		int size = 0;
		int64_t stamp = 0;
		// Fatal on failure, because the loop below would otherwise take pictures from an array
		// that was never filled.
		ASSERT_TRUE(R_LoadCubeImages(layout == CF_CAMERA ? "cubes/cam" : "cubes/axis", layout, pics, &size, &stamp));
		EXPECT_EQ(size, 3);
		EXPECT_GT(stamp, 0);
		for (int i = 0; i < 6; i++) {
			const std::string want =
			    layout == CF_CAMERA ? std::string("cam_") + camera[i] : std::string("cube_") + axis[i];
			EXPECT_EQ(TakePicture(pics[i], 3, 3), ImageData(want + ".rgba")) << want;
		}
	}
	EXPECT_TRUE(testCommon.warnings.empty());
}

TEST_F(CubeMapTest, AMissingFaceFailsQuietlyAndLeavesNothing) {
	RemoveGameFile("cubes/axis_py.tga");
	// Left unset on purpose of the check below: on failure the loader must null the whole array,
	// including the two faces it may have read before the missing third.
	uint8_t* pics[6];
	int64_t stamp = 5;
	EXPECT_FALSE(R_LoadCubeImages("cubes/axis", CF_NATIVE, pics, nullptr, &stamp));
	EXPECT_EQ(stamp, 0);
	for (uint8_t* p : pics) {
		EXPECT_EQ(p, nullptr);
	}
	// time stamps only notice it too
	EXPECT_FALSE(R_LoadCubeImages("cubes/axis", CF_NATIVE, nullptr, nullptr, &stamp));
	EXPECT_EQ(stamp, 0);
	EXPECT_TRUE(testCommon.warnings.empty());
}

TEST_F(CubeMapTest, TimeStampsOnlyGiveTheNewestFace) {
	// The changed face is the fourth of six and its time lies far ahead of the others, so a loader
	// that took the first or the last face's time would be caught.
	const std::string path = fileSystem->RelativePathToOSPath("cubes/axis_ny.tga", "fs_basepath").c_str();
	struct utimbuf times = {2000000000, 2000000000};
	ASSERT_EQ(utime(path.c_str(), &times), 0);
	int64_t stamp = 0;
	EXPECT_TRUE(R_LoadCubeImages("cubes/axis", CF_NATIVE, nullptr, nullptr, &stamp));
	EXPECT_EQ(stamp, 2000000000);
}

TEST_F(CubeMapTest, FacesOfDifferentSizesWarnOnceAndLeaveNothing) {
	// A 2 x 2 face, 12 bytes, among faces of 3 x 3. It is the fifth, so the pictures of earlier
	// faces have to be given up as well.
	PutGameFile("cubes/axis_pz.tga", TGA(2, 24, 2, 2, 0, bytes_t(12, 0)));
	uint8_t* pics[6];
	int64_t stamp = 5;
	EXPECT_FALSE(R_LoadCubeImages("cubes/axis", CF_NATIVE, pics, nullptr, &stamp));
	EXPECT_EQ(testCommon.warnings, (std::vector<std::string>{"Mismatched sizes on cube map 'cubes/axis'"}));
	EXPECT_EQ(stamp, 0);
	for (uint8_t* p : pics) {
		EXPECT_EQ(p, nullptr);
	}
	PutGameFile("cubes/axis_pz.tga", TGA(2, 24, 3, 2, 0, bytes_t(18, 0)));  // not square
	EXPECT_FALSE(R_LoadCubeImages("cubes/axis", CF_NATIVE, pics, nullptr, &stamp));
}

// ---- writing

bytes_t ReadBackWithPIL(const std::string& osPath) {
	// The path is passed as an argument of its own in quotes, so spaces in it do no harm. Python
	// writes raw bytes to its standard output, without text conversion.
	const std::string command =
	    "/usr/bin/python3 -c \"import sys; from PIL import Image; "
	    "sys.stdout.buffer.write(Image.open(sys.argv[1]).convert('RGBA').tobytes())\" '" +
	    osPath + "'";
	bytes_t out;
	// If the command cannot start, or prints nothing, the result is empty and the caller's
	// comparison fails.
	if (FILE* p = popen(command.c_str(), "r")) {
		uint8_t buf[4096];
		size_t n;
		while ((n = fread(buf, 1, sizeof(buf), p)) > 0) {
			out.insert(out.end(), buf, buf + n);
		}
		pclose(p);
	}
	return out;
}

TEST_F(ImageFilesTest, WrittenTGAsReadBackInAnotherReader) {
	const int w = 5, h = 3;
	bytes_t pic(w * h * 4);
	for (size_t i = 0; i < pic.size(); i++) {
		// The factor 37 is odd, so the 60 values are all different modulo 256 and a swapped
		// channel or row cannot go unseen.
		pic[i] = static_cast<uint8_t>(i * 37 + 11);
	}
	for (const bool flip : {false, true}) {
		R_WriteTGA("written/pic.tga", pic.data(), w, h, flip);
		const std::string path = fileSystem->RelativePathToOSPath("written/pic.tga").c_str();
		const bytes_t file = ReadDataFile(path);
		ASSERT_EQ(file.size(), 18u + w * h * 4);
		EXPECT_EQ(file[2], 2);
		EXPECT_EQ(file[16], 32);
		// Bit 0x20 of the descriptor says the top row comes first. Flipping clears that bit, so a
		// reader turns the picture over.
		EXPECT_EQ(file[17], flip ? 0 : 0x20);
		EXPECT_EQ(file[18], pic[2]);  // blue first
		EXPECT_EQ(file[21], pic[3]);
		// a bottom-first file holds the rows in source order, so the picture reads upside down
		bytes_t want = pic;
		if (flip) {
			for (int y = 0; y < h; y++) {
				// Row y is taken from row h - 1 - y: with 5 x 3 pixels, row 0 comes from bytes 40
				// to 59.
				std::copy(pic.begin() + (h - 1 - y) * w * 4, pic.begin() + (h - y) * w * 4, want.begin() + y * w * 4);
			}
		}
		// Our own reader is tried only after a foreign one, since a mistake shared by writer and
		// reader would cancel out between them.
		EXPECT_EQ(ReadBackWithPIL(path), want) << "flip " << flip;

		uint8_t* back = nullptr;
		int bw = 0, bh = 0;
		R_LoadImage("written/pic", &back, &bw, &bh, nullptr, false);
		EXPECT_EQ(TakePicture(back, bw, bh), want);
	}

	const bytes_t two = {1, 2, 3, 4, 5, 6, 7, 8};
	R_WriteTGA("written/two.tga", two.data(), 2, 1, false);
	const bytes_t file = ReadDataFile(fileSystem->RelativePathToOSPath("written/two.tga").c_str());
	EXPECT_EQ(file, (bytes_t{0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 1, 0, 32, 0x20, 3, 2, 1, 4, 7, 6, 5, 8}));

	// A TGA width has 16 bits, so 65535 is the largest. The buffer holds only 2 pixels, so the
	// writer must refuse before it reads any, and it must leave no file.
	R_WriteTGA("written/wide.tga", two.data(), 70000, 1, false);
	EXPECT_EQ(testCommon.warnings.back(), "R_WriteTGA( written/wide.tga ): 70000 x 1 cannot be written");
	EXPECT_TRUE(ReadDataFile(fileSystem->RelativePathToOSPath("written/wide.tga").c_str()).empty());
}

// ---- out of memory

TEST_F(ImageFilesTest, EveryReaderSurvivesEachFailedAllocation) {
	// Run-length and plain TGA, colour and grey JPEG: kinds that are decoded in different ways and
	// so may allocate at different points.
	for (const char* name : {"pil_rgb_rle_top.tga", "pil_rgb_plain_bottom.tga", "cjpeg_rgb.jpg", "cjpeg_grey.jpg"}) {
		const std::string file = std::string("oom/") + name;
		PutGameFile(file, ImageData(name));
		const std::string stem = std::string(name).substr(0, std::string(name).rfind('.'));
		const bytes_t want = ImageData(stem + ".rgba");
		// The body may be called many times, so each call starts from a null picture and passes
		// what it gets to TakePicture. It returns true only if the whole picture is right, so a
		// partly filled one does not count as loaded.
		const int runs = SweepImageAllocationFailures([&]() {
			uint8_t* pic = nullptr;
			int w = 0, h = 0;
			R_LoadImage(file.c_str(), &pic, &w, &h, nullptr, false);
			return TakePicture(pic, w, h) == want;
		});
		EXPECT_GT(runs, 1) << name;
	}
}

}  // namespace
