// The image registry: names that mean one image, parameters that make two,
// the generated images and the loading icons; and, against a real context
// under a virtual X server, textures that hold the pixels they were made from.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>

#include "framework/console/CmdSystem.h"
#include "framework/decls/tests/DeclTestFixture.h"
#include "framework/files/File_Manifest.h"
#include "renderer/BackEnd.h"
#include "renderer/GLState.h"
#include "renderer/OpenGL/qgl.h"
#include "renderer/RenderLocal.h"
#include "renderer/RenderSystem.h"
#include "renderer/dxt/DxtDecoder.h"
#include "renderer/images/BinaryImage.h"
#include "renderer/images/Image.h"
#include "renderer/images/ImageFiles.h"
#include "renderer/images/tests/ImageTestHelpers.h"
#include "renderer/tests/GLDrivers.h"
#include "renderer/world/RenderMemory.h"
#include "sys/GLimp.h"
#include "sys/Input.h"
#include "sys/tests/VirtualDisplay.h"

// The display's libraries keep buffers for the life of the process.
extern "C" const char* __lsan_default_suppressions() {
	// LeakSanitizer finds this function by its unmangled name, hence the extern "C". Each line of
	// the string is one rule, and a leak is ignored if its stack matches a pattern.
	return "leak:libdbus-1.so\nleak:libX11.so\nleak:libGLX_mesa.so\nleak:swrast_dri.so\nleak:libLLVM\n"
	       "leak:libgallium\n";
}

// Switched off and on again by the preload test; it is a global setting, so a test that changes it
// must put it back.
extern kuCVar preLoad_Images;

namespace {

std::string ReadSource(const std::string& path) {
	// Binary mode keeps the bytes as they are. A file that cannot be opened gives an empty string,
	// which SetUp turns into a clear message.
	std::ifstream in(path, std::ios::binary);
	std::stringstream s;
	s << in.rdbuf();
	return s.str();
}

std::string AsString(const bytes_t& b) {
	// Copies by range, so zero bytes, common in TGA headers, do not end the string.
	return std::string(b.begin(), b.end());
}

class ImageManagerTest : public DeclTest {
protected:
	void SetUp() override {
		// The files have to be in place before Init, which loads the loading icons from them. The
		// messages are cleared last, so a test sees only its own.
		DeclTest::SetUp();
		for (const char* file : {"textures/loadingicon2.tga", "textures/loadingicon3.tga"}) {
			const std::string data = ReadSource(std::string("base/") + file);
			ASSERT_FALSE(data.empty()) << file << " missing: the build writes it";
			Put(file, data);
		}
		// Twice as wide as high, so an exchange of width and height would show in the tests that
		// use it.
		Put("textures/red.tga", AsString(MakeTGA(4, 2, Fill(8, {255, 0, 0, 255}))));
		globalImages->Init();
		testCommon.Clear();
	}
	void TearDown() override {
		// The registry goes first, while the fixture beneath it is still set up: the reverse of
		// SetUp.
		globalImages->Shutdown();
		DeclTest::TearDown();
	}
};

TEST_F(ImageManagerTest, GeneratedImagesAndLoadingIconsExistFromTheStart) {
	struct intrinsic_t {
		const char* name;
		// The pointer the manager keeps for quick use; looking the name up must give this same
		// object and not a second one.
		kuImage* kept;
		int side;
	} cases[] = {
	    {"_default", globalImages->defaultImage, 16},
	    {"_white", globalImages->whiteImage, 16},
	    {"_black", globalImages->blackImage, 16},
	    {"_flat", globalImages->flatNormalImage, 2},
	    {"_currentRender", globalImages->currentRenderImage, 16},
	};
	for (const intrinsic_t& c : cases) {
		SCOPED_TRACE(c.name);
		ASSERT_NE(c.kept, nullptr);
		EXPECT_EQ(globalImages->GetImage(c.name), c.kept);
		EXPECT_NE(c.kept->GetGenerator(), nullptr);
		EXPECT_EQ(c.kept->GetUploadWidth(), c.side);
		// a generated image answers whatever it is asked with
		EXPECT_EQ(globalImages->ImageFromFile(c.name, TF_NEAREST, TR_CLAMP, TD_BUMP), c.kept);
	}
	EXPECT_TRUE(globalImages->defaultImage->IsDefaulted());
	for (kuImage* icon : {globalImages->loadingIconImage, globalImages->abyssLoadingIconImage}) {
		ASSERT_NE(icon, nullptr);
		// This mark is what keeps an image through the purge at the start of a level load, so the
		// icons can be drawn while a level loads.
		EXPECT_TRUE(icon->referencedOutsideLevelLoad);
		// No OpenGL context is started by this fixture, so the size has to be known from the
		// picture itself and not from a texture.
		EXPECT_EQ(icon->GetUploadWidth(), 128) << icon->GetName();
		EXPECT_EQ(icon->GetRepeat(), TR_CLAMP);
	}
	EXPECT_TRUE(testCommon.warnings.empty()) << testCommon.warnings[0];
}

TEST_F(ImageManagerTest, NamesThatMeanOneImage) {
	// The empty name and "default" in any case stand for the default image, both when asking for a
	// file and when only looking up.
	for (const char* name : {"", "default", "_DEFAULT", "Default"}) {
		EXPECT_EQ(globalImages->ImageFromFile(name, TF_LINEAR, TR_CLAMP, TD_DEFAULT), globalImages->defaultImage)
		    << name;
		EXPECT_EQ(globalImages->GetImage(name), globalImages->defaultImage) << name;
	}
	EXPECT_EQ(globalImages->ImageFromFile(nullptr, TF_LINEAR, TR_CLAMP, TD_DEFAULT), globalImages->defaultImage);

	// A backslash becomes a slash and the ".tga" goes before the image is entered, so the
	// spellings below, which also differ in case, find this one.
	kuImage* red = globalImages->ImageFromFile("textures\\red.tga", TF_DEFAULT, TR_REPEAT, TD_DEFAULT);
	EXPECT_STREQ(red->GetName(), "textures/red");
	EXPECT_EQ(red->GetUploadWidth(), 4);
	EXPECT_EQ(red->GetUploadHeight(), 2);
	for (const char* same : {"textures/red", "TEXTURES/Red.tga", "textures\\red"}) {
		EXPECT_EQ(globalImages->ImageFromFile(same, TF_DEFAULT, TR_REPEAT, TD_DEFAULT), red) << same;
		EXPECT_EQ(globalImages->GetImage(same), red) << same;
	}
	// Taken after the first image exists: the other filter and the other repeat mode each add one
	// more, hence count + 2.
	const int count = globalImages->NumImages();
	// other parameters are another image of the same name
	kuImage* nearest = globalImages->ImageFromFile("textures/red", TF_NEAREST, TR_REPEAT, TD_DEFAULT);
	EXPECT_NE(nearest, red);
	EXPECT_EQ(globalImages->ImageFromFile("textures/red", TF_DEFAULT, TR_CLAMP, TD_DEFAULT) == red, false);
	EXPECT_EQ(globalImages->NumImages(), count + 2);
	// Looking up an unknown name returns null and must not create an image.
	EXPECT_EQ(globalImages->GetImage("textures/none"), nullptr);
}

TEST_F(ImageManagerTest, UsageFollowsTheFolderAndCubeLayoutsMustAgree) {
	struct usage_t {
		const char* name;
		textureUsage_t usage;
	} cases[] = {{"Lights/x", TD_LIGHT}, {"newfonts/a/48", TD_FONT}, {"FONTS/b", TD_FONT}, {"other/c", TD_DIFFUSE}};
	// TD_DIFFUSE is asked for every time, so a different usage can come only from the folder at
	// the front of the name, compared without regard to case.
	for (const usage_t& c : cases) {
		EXPECT_EQ(globalImages->ImageFromFile(c.name, TF_DEFAULT, TR_REPEAT, TD_DIFFUSE)->GetUsage(), c.usage)
		    << c.name;
	}
	globalImages->ImageFromFile("textures/red", TF_DEFAULT, TR_REPEAT, TD_DEFAULT, CF_2D);
	// Written out with try so that the text can be checked too; the line after the call is reached
	// only if nothing was thrown.
	try {
		globalImages->ImageFromFile("textures/red", TF_DEFAULT, TR_REPEAT, TD_DEFAULT, CF_NATIVE);
		ADD_FAILURE();
	} catch (const kuException& e) {
		EXPECT_STREQ(e.GetError(), "Image 'textures/red' has been referenced with conflicting cube map states");
	}
	// 256 characters are one too many. Dropping one leaves 255, the longest name accepted.
	const std::string tooLong(256, 'a');
	EXPECT_THROW(globalImages->AllocImage(tooLong.c_str()), kuException);
	EXPECT_NE(globalImages->AllocImage(tooLong.substr(1).c_str()), nullptr);
}

TEST_F(ImageManagerTest, UsageChoosesStorageAndTheSizeTheLevels) {
	struct case_t {
		textureUsage_t usage;
		textureFilter_t filter;
		int width, height;
		textureFormat_t format;
		textureColor_t color;
		// True for the usages seen as colour and for fonts, false for those whose values are data,
		// such as bumps, lookups, coverage and depth.
		bool gammaMips;
		// Counts the full-size level too, so 1 means no mip levels below it.
		int levels;
	} cases[] = {
	    {TD_DIFFUSE, TF_DEFAULT, 256, 256, FMT_DXT5, CFM_YCOCG_DXT5, true, 7},
	    {TD_DIFFUSE, TF_LINEAR, 256, 256, FMT_DXT5, CFM_YCOCG_DXT5, true, 1},
	    {TD_SPECULAR, TF_DEFAULT, 256, 64, FMT_DXT1, CFM_DEFAULT, true, 5},
	    {TD_DEFAULT, TF_DEFAULT, 8, 8, FMT_DXT5, CFM_DEFAULT, true, 2},
	    {TD_DEFAULT, TF_DEFAULT, 4, 4, FMT_DXT5, CFM_DEFAULT, true, 1},
	    {TD_DEFAULT, TF_DEFAULT, 12, 12, FMT_DXT5, CFM_DEFAULT, true, 1},
	    {TD_DEFAULT, TF_DEFAULT, 100, 50, FMT_DXT5, CFM_DEFAULT, true, 1},
	    {TD_BUMP, TF_DEFAULT, 64, 64, FMT_DXT5, CFM_NORMAL_DXT5, false, 5},
	    {TD_FONT, TF_DEFAULT, 256, 256, FMT_DXT1, CFM_GREEN_ALPHA, true, 4},
	    {TD_FONT, TF_LINEAR, 2, 2, FMT_DXT1, CFM_GREEN_ALPHA, true, 4},
	    {TD_LIGHT, TF_DEFAULT, 16, 1, FMT_RGB565, CFM_DEFAULT, true, 5},
	    {TD_LOOKUP_INTENSITY, TF_DEFAULT, 64, 16, FMT_INT8, CFM_DEFAULT, false, 7},
	    {TD_LOOKUP_ALPHA, TF_LINEAR, 128, 128, FMT_ALPHA, CFM_DEFAULT, false, 1},
	    {TD_LOOKUP_RGBA, TF_DEFAULT, 32, 4, FMT_RGBA8, CFM_DEFAULT, false, 6},
	    {TD_SCRATCH, TF_DEFAULT, 16, 16, FMT_RGBA8, CFM_DEFAULT, false, 5},
	    {TD_COVERAGE, TF_DEFAULT, 16, 16, FMT_DXT1, CFM_GREEN_ALPHA, false, 3},
	    {TD_DEPTH, TF_NEAREST, 16, 16, FMT_DEPTH, CFM_DEFAULT, false, 1},
	    {static_cast<textureUsage_t>(12), TF_DEFAULT, 1, 1, FMT_RGBA8, CFM_DEFAULT, false, 1},
	};
	// Compressed formats stop halving before a side falls below 4 or is no multiple of it: 256 x
	// 64 gives 256x64, 128x32, 64x16, 32x8 and 16x4, so 5 levels, while 12 x 12 stays at 1 because
	// 6 is no multiple of 4. Plain formats go on until the longer side is 1, so 16 x 1 has 5.
	// Linear filtering gives 1 level, except for fonts, which have 4 whatever their size.
	for (const case_t& c : cases) {
		SCOPED_TRACE(testing::Message() << c.usage << " " << c.filter << " " << c.width << "x" << c.height);
		kuImageOpts opts;
		opts.width = c.width;
		opts.height = c.height;
		// The size must be set beforehand, since the level count is worked out from it.
		kuImage::CompleteOptions(opts, c.usage, c.filter);
		EXPECT_EQ(opts.format, c.format);
		EXPECT_EQ(opts.colorFormat, c.color);
		EXPECT_EQ(opts.gammaMips, c.gammaMips);
		EXPECT_EQ(opts.numLevels, c.levels);
	}
	// a format once chosen stays; only the level count is done again
	kuImageOpts opts;
	// Uncompressed at 4 x 4 this gives 4, 2 and 1, so 3 levels; had the diffuse usage replaced the
	// format with DXT5, there would be only 1.
	opts.format = FMT_ALPHA;
	opts.width = opts.height = 4;
	kuImage::CompleteOptions(opts, TD_DIFFUSE, TF_DEFAULT);
	EXPECT_EQ(opts.format, FMT_ALPHA);
	EXPECT_EQ(opts.numLevels, 3);
}

TEST_F(ImageManagerTest, GeneratedNamesFormatBitsAndPowers) {
	struct name_t {
		const char* name;
		textureUsage_t usage;
		cubeFiles_t cube;
		const char* generated;
	} names[] = {
	    {"textures/a", TD_DIFFUSE, CF_2D, "textures/a#__0100"},
	    {"lights/round", TD_LIGHT, CF_2D, "lights/round#__0500"},
	    {"env/sky", TD_DEFAULT, CF_CAMERA, "env/sky#__0202"},
	    {"textures/b.jpg", TD_BUMP, CF_NATIVE, "textures/b#__0301.jpg"},
	    {"x", static_cast<textureUsage_t>(11), CF_2D, "x#__1100"},
	};
	// The suffix is "#__", two digits of usage and two of cube layout: a bump map in the native
	// layout gives 03 and 01. An extension is moved behind the suffix, so the result still ends in
	// it.
	for (const name_t& n : names) {
		kuStr s = n.name;
		kuImage::GetGeneratedName(s, n.usage, n.cube);
		EXPECT_STREQ(s.c_str(), n.generated);
	}
	// The index is the value of the format in its enum, so a format inserted in the middle shifts
	// the numbers after it.
	const int bits[] = {0, 32, 32, 8, 16, 8, 8, 4, 8, 32, 16, 32, 16, 0};
	for (int f = 0; f <= 13; f++) {
		EXPECT_EQ(kuImage::BitsForFormat(static_cast<textureFormat_t>(f)), bits[f]) << f;
	}
	// a format without a name, within what the type holds: -1 is outside it, and loading it is undefined
	EXPECT_EQ(kuImage::BitsForFormat(static_cast<textureFormat_t>(15)), 0);
	// Rounds up to the next power of two: 65 gives 128, a power stays as it is, and zero or less
	// gives 1.
	const int powers[][2] = {{-5, 1}, {0, 1}, {1, 1}, {2, 2}, {3, 4}, {64, 64}, {65, 128}};
	for (const auto& p : powers) {
		EXPECT_EQ(kuImage::MakePowerOfTwo(p[0]), p[1]) << p[0];
	}
}

TEST_F(ImageManagerTest, OnlyATrailingTgaOfAnyCaseIsDropped) {
	kuImage* plain = globalImages->ImageFromFile("textures/x.TGA", TF_DEFAULT, TR_REPEAT, TD_DEFAULT);
	EXPECT_STREQ(plain->GetName(), "textures/x");
	// Only the ending counts: the first ".tga" belongs to the name and has to stay, so a search
	// for the first match would cut too much.
	kuImage* inside = globalImages->ImageFromFile("textures/a.tga_old.tga", TF_DEFAULT, TR_REPEAT, TD_DEFAULT);
	EXPECT_STREQ(inside->GetName(), "textures/a.tga_old");
	EXPECT_EQ(globalImages->GetImage("textures\\x.Tga"), plain);

	// the lookup alone creates nothing
	const int count = globalImages->NumImages();
	EXPECT_EQ(globalImages->GetImageWithParameters("textures/x", TF_DEFAULT, TR_REPEAT, TD_DEFAULT, CF_2D), plain);
	// A lookup with another filter finds nothing, although the name exists, because the parameters
	// are part of what is compared.
	EXPECT_EQ(globalImages->GetImageWithParameters("textures/x", TF_LINEAR, TR_REPEAT, TD_DEFAULT, CF_2D), nullptr);
	EXPECT_EQ(globalImages->GetImageWithParameters("textures/y", TF_DEFAULT, TR_REPEAT, TD_DEFAULT, CF_2D), nullptr);
	// The clash between a 2D image and a cube map is found during the lookup itself, so it throws
	// here as well as in ImageFromFile.
	EXPECT_THROW(globalImages->GetImageWithParameters("textures/x", TF_DEFAULT, TR_REPEAT, TD_DEFAULT, CF_NATIVE),
	             kuException);
	EXPECT_EQ(globalImages->NumImages(), count);

	// A standalone image is never entered in the registry: the count stays and its name cannot be
	// found. The caller therefore owns it and has to delete it.
	kuImage* alone = globalImages->AllocStandaloneImage("_cinematic");
	EXPECT_EQ(globalImages->NumImages(), count);
	EXPECT_EQ(globalImages->GetImage("_cinematic"), nullptr);
	delete alone;
	EXPECT_THROW(globalImages->AllocStandaloneImage(std::string(256, 'b').c_str()), kuException);
}

TEST_F(ImageManagerTest, PreloadListsLeaveOutFontsMoviesAndLoadingScreens) {
	struct case_t {
		const char* name;
		bool excluded;
	} cases[] = {{"newfonts/a/48", true},         {"x/NEWFONTS/b", true},      {"generated/swf/menu_0", true},
	             {"guis/LoadScreens/map1", true}, {"loadscreens/map1", false}, {"textures/fonts/a", false}};
	// The word is looked for inside the name, in any case, but "loadscreens" needs a folder in
	// front of it: at the very start of the name it does not count.
	for (const case_t& c : cases) {
		EXPECT_EQ(kuImageManager::ExcludePreloadImage(c.name), c.excluded) << c.name;
	}

	// Of these entries only the first is loaded by the image manager: the font is excluded by its
	// name and the sample is no image, so the count printed below is 1.
	kuPreloadManifest manifest;
	manifest.AddImage("textures/red", TF_NEAREST, TR_CLAMP, TD_LOOKUP_RGBA, CF_2D);
	manifest.AddImage("newfonts/a/48", TF_LINEAR, TR_CLAMP, TD_FONT, CF_2D);
	manifest.AddSample("sound/a");
	// The preload belongs to a level load. Images made between this call and EndLevelLoad are
	// treated as the level's own, which is why referencedOutsideLevelLoad must be false below.
	globalImages->BeginLevelLoad();
	testCommon.Clear();
	globalImages->Preload(manifest, true);
	EXPECT_NE(testCommon.prints.find("Preloading images...\n00001 images preloaded ( or were already loaded ) in "),
	          std::string::npos)
	    << testCommon.prints;
	kuImage* red = globalImages->GetImageWithParameters("textures/red", TF_NEAREST, TR_CLAMP, TD_LOOKUP_RGBA, CF_2D);
	ASSERT_NE(red, nullptr);
	EXPECT_FALSE(red->referencedOutsideLevelLoad) << "the map's own images go with the map";
	EXPECT_TRUE(red->referencedThisLevel);
	EXPECT_EQ(red->GetUploadWidth(), 4) << "loaded at once";

	// an image asked for after the preload waits for the end of the load
	kuImage* later = globalImages->ImageFromFile("textures/red", TF_LINEAR, TR_CLAMP, TD_LOOKUP_RGBA);
	// A width of 0 shows that the file has not been read yet; it is read by EndLevelLoad.
	EXPECT_EQ(later->GetUploadWidth(), 0);
	globalImages->EndLevelLoad();
	EXPECT_EQ(later->GetUploadWidth(), 4);

	// With the setting off, Preload must return without even its heading.
	preLoad_Images.SetBool(false);
	testCommon.Clear();
	globalImages->Preload(manifest, true);
	EXPECT_EQ(testCommon.prints, "");
	// The setting outlives the test, so later tests would otherwise preload nothing.
	preLoad_Images.SetBool(true);
}

TEST_F(ImageManagerTest, CommandsCheckTheirArguments) {
	struct case_t {
		const char* command;
		const char* printed;
	} cases[] = {
	    {"reloadImages nothing", "USAGE: reloadImages <all>\n"},
	    {"listImages biggest", "usage: listImages [ sorted | namesort | unloaded | duplicated | showOverSized ]\n"},
	    {"listImages sorted namesort",
	     "usage: listImages [ sorted | namesort | unloaded | duplicated | showOverSized ]\n"},
	    {"combineCubeImages",
	     "usage: combineCubeImages <baseName>\n combines basename[1-6][0001-9999].tga to basenameCM[0001-9999].tga\n"
	     " 1: forward 2:right 3:back 4:left 5:up 6:down\n"},
	    {"combineCubeImages ../up", "combineCubeImages: \"../up\" must be a relative name inside the game folder\n"},
	    {"combineCubeImages /abs", "combineCubeImages: \"/abs\" must be a relative name inside the game folder\n"},
	    {"combineCubeImages c:x", "combineCubeImages: \"c:x\" must be a relative name inside the game folder\n"},
	};
	// The whole output is compared, so a refused command may not go on to print anything about
	// reading or writing. The names refused lead upwards, start at the root or carry a drive
	// letter.
	for (const case_t& c : cases) {
		testCommon.Clear();
		cmdSystem->ExecuteCommandText(c.command);
		EXPECT_EQ(testCommon.prints, c.printed) << c.command;
	}
}

TEST_F(ImageManagerTest, CombineCubeImagesJoinsEachFramesSixFaces) {
	// frame 1: six square faces of 2 x 2, each a colour of its side number; frame 2 only its faces 3 to 6
	for (int side = 1; side <= 6; side++) {
		// Sides get 10, 20 up to 60, all well below the 200 of the mark.
		const uint8_t v = static_cast<uint8_t>(side * 10);
		bytes_t face = Fill(4, {v, v, v, 255});
		face[0] = 200;  // the first texel marks the orientation
		// The name is the base, the side number and a frame number of four digits, so side 1 of
		// frame 1 is env/sky10001.tga.
		Put(va("env/sky%i0001.tga", side), AsString(MakeTGA(2, 2, face)));
		if (side >= 3) {
			Put(va("env/sky%i0002.tga", side), AsString(MakeTGA(2, 2, face)));
		}
	}
	testCommon.Clear();
	cmdSystem->ExecuteCommandText("combineCubeImages env/sky");
	const std::string& printed = testCommon.prints;
	// The first frame must be finished and written before the second is begun; the second then
	// ends at side 1, which has no file.
	EXPECT_LT(printed.find("reading env/sky60001.tga\nwriting env/skyCM0001.tga\n"),
	          printed.find("reading env/sky10002.tga\nnot found.\n"))
	    << printed;
	EXPECT_EQ(printed.find("env/sky30002"), std::string::npos) << "the frame stops at its first missing face";
	// The flag may be raised while the command runs, but it must be down again afterwards.
	EXPECT_FALSE(testCommon.refreshOnPrint);
	uint8_t* pic = nullptr;
	int w = 0, h = 0;
	R_LoadImage("env/skyCM0001.tga", &pic, &w, &h, nullptr, false);
	const bytes_t strip = TakePicture(pic, w, h);
	// Six faces of 2 x 2 stacked in one column: 2 wide and 12 high. The checks below index the
	// bytes by hand, so a wrong size has to stop the test here.
	ASSERT_EQ(w, 2);
	ASSERT_EQ(h, 12);
	// the faces in the order forward, back, left, right, up, down
	const int order[6] = {1, 3, 4, 2, 5, 6};
	for (int f = 0; f < 6; f++) {
		// A face takes 2 x 2 x 4 = 16 bytes. The mark was put only into red, so the green byte of
		// the second texel still holds the side's value, wherever the turn moved the mark.
		EXPECT_EQ(strip[f * 16 + 4 + 1], order[f] * 10) << f;
	}
	// The mark starts in texel 0. Mirroring moves it to texel 1, turning the face upside down to
	// texel 2, and both together to texel 3, here byte 16 + 12.
	EXPECT_EQ(strip[1 * 16 + 3 * 4], 200) << "back: turned and flipped both ways";
	EXPECT_EQ(strip[2 * 16 + 2 * 4], 200) << "left: flipped upside down";
	EXPECT_EQ(strip[3 * 16 + 1 * 4], 200) << "right: mirrored";

	// faces of different sizes would shear the strip
	Put("env/odd10001.tga", AsString(MakeTGA(2, 2, Fill(4, {1, 1, 1, 255}))));
	// Faces are read in the order of the strip, so side 3 comes right after side 1 and the
	// mismatch is met before the missing side 2.
	Put("env/odd30001.tga", AsString(MakeTGA(4, 4, Fill(16, {1, 1, 1, 255}))));
	testCommon.Clear();
	cmdSystem->ExecuteCommandText("combineCubeImages env/odd");
	EXPECT_NE(testCommon.prints.find("env/odd30001.tga: faces must be square and of one size\n"), std::string::npos)
	    << testCommon.prints;
	// The refusal must come before the output file is started.
	EXPECT_EQ(testCommon.prints.find("writing"), std::string::npos);
}

TEST_F(ImageManagerTest, ImagesFirstAskedForInALevelLoadLoadAtItsEnd) {
	globalImages->BeginLevelLoad();
	// Nothing asked for this image before the level load began, so it is only entered in the
	// registry for now, with no size.
	kuImage* red = globalImages->ImageFromFile("textures/red", TF_DEFAULT, TR_REPEAT, TD_DEFAULT);
	EXPECT_EQ(red->GetUploadWidth(), 0) << "deferred";
	EXPECT_FALSE(red->referencedOutsideLevelLoad);
	globalImages->EndLevelLoad();
	EXPECT_EQ(red->GetUploadWidth(), 4);
	EXPECT_NE(testCommon.prints.find("    1 images loaded"), std::string::npos) << testCommon.prints;
}

// ---------------------------------------------------------------------------
// Textures in a real context.

kuVirtualDisplay display;
bool displayUp = false;

class ImageTextureTest : public ImageManagerTest {
protected:
	static void SetUpTestSuite() {
		// The choice of driver has to be fixed before a context is made, since that is when the
		// OpenGL libraries pick theirs.
		kuPinGLDrivers();
		displayUp = display.Start();
	}
	static void TearDownTestSuite() { display.Stop(); }

	void SetUp() override {
		// Skipping here leaves SetUp at once, but googletest still calls TearDown, which therefore
		// asks the same question.
		if (!displayUp) {
			GTEST_SKIP() << "no Xvfb";
		}
		r_windowWidth.SetInteger(320);
		r_windowHeight.SetInteger(240);
		// The context must run before the base SetUp: that one calls Init, whose images go
		// straight into textures once OpenGL is there.
		renderSystem->InitOpenGL();
		ASSERT_TRUE(renderSystem->IsOpenGLRunning()) << testCommon.prints;
		ImageManagerTest::SetUp();
		// These two functions are fetched from the driver for the tests' own use; that needs the
		// context made above.
		getTexImage = reinterpret_cast<decltype(getTexImage)>(GLimp_ExtensionPointer("glGetTexImage"));
		getTexLevel = reinterpret_cast<decltype(getTexLevel)>(GLimp_ExtensionPointer("glGetTexLevelParameteriv"));
	}
	void TearDown() override {
		if (!displayUp) {
			return;
		}
		// Textures can be freed only while their context lives, so the images go first, then the
		// registry, and the render system last.
		globalImages->PurgeAllImages();
		ImageManagerTest::TearDown();
		Sys_ShutdownInput();
		renderSystem->Shutdown();
	}
	bytes_t Channel(kuImage* image, GLenum format, int level = 0);
	bytes_t Drawn(kuImage* image, int w, int h);
	// Writes to a path of the operating system directly, past the game's file system, so that a
	// test can damage a cache file in place.
	void PutOS(const std::string& path, const bytes_t& data) {
		FILE* f = fopen(path.c_str(), "wb");
		ASSERT_NE(f, nullptr);
		fwrite(data.data(), 1, data.size(), f);
		fclose(f);
	}

	decltype(&::glGetTexImage) getTexImage = nullptr;
	decltype(&::glGetTexLevelParameteriv) getTexLevel = nullptr;
	// Googletest builds a new fixture object for each test, so this is 0 again whenever there is a
	// new context, and the program of an old one is never used.
	GLuint program = 0;
};

// Level 0 of a texture in its own format's channels: glGetTexImage of GL_RED for 8-bit images.
bytes_t ImageTextureTest::Channel(kuImage* image, GLenum format, int level) {
	// Binding also loads an image that has been purged, so after PurgeImage this method doubles as
	// a test of the reload.
	image->Bind();
	// Only the first face of a cube map is read.
	const GLenum target = image->GetOpts().textureType == TT_CUBE ? GL_TEXTURE_CUBE_MAP_POSITIVE_X : GL_TEXTURE_2D;
	GLint w = 0, h = 0;
	// The size is asked of OpenGL for the level in question, so the buffer fits whatever was
	// really stored.
	getTexLevel(target, level, GL_TEXTURE_WIDTH, &w);
	getTexLevel(target, level, GL_TEXTURE_HEIGHT, &h);
	const int channels = format == GL_RGBA ? 4 : 1;
	bytes_t out(static_cast<size_t>(w) * h * channels);
	// The default alignment of 4 would pad rows of one-channel images: a row 2 texels wide would
	// take 4 bytes and no longer match the buffer.
	qglPixelStorei(GL_PACK_ALIGNMENT, 1);
	getTexImage(target, level, format, GL_UNSIGNED_BYTE, out.data());
	return out;
}

// What one quad drawn with the texture shows: the colour the shader samples at each pixel of w x h.
bytes_t ImageTextureTest::Drawn(kuImage* image, int w, int h) {
	// The program is built at the first call of a test and kept for the following ones.
	if (program == 0) {
		// Corners run from -1 to 1, so half of that plus 0.5 gives texture coordinates from 0 to
		// 1, and the quad shows the whole picture once.
		const char* vs =
		    "#version 120\nvarying vec2 st;\nvoid main() { st = gl_Vertex.xy * 0.5 + 0.5; "
		    "gl_Position = gl_Vertex; }\n";
		const char* fs =
		    "#version 120\nuniform sampler2D tex;\nvarying vec2 st;\n"
		    "void main() { gl_FragColor = texture2D(tex, st); }\n";
		GLuint shaders[2] = {qglCreateShader(GL_VERTEX_SHADER), qglCreateShader(GL_FRAGMENT_SHADER)};
		qglShaderSource(shaders[0], 1, &vs, nullptr);
		qglShaderSource(shaders[1], 1, &fs, nullptr);
		program = qglCreateProgram();
		for (GLuint sh : shaders) {
			qglCompileShader(sh);
			qglAttachShader(program, sh);
		}
		qglLinkProgram(program);
	}
	qglUseProgram(program);
	qglUniform1i(qglGetUniformLocation(program, "tex"), 0);
	// State left over from the image manager or a previous call could blend, cut or drop the quad,
	// so it is set here each time.
	qglDisable(GL_BLEND);
	qglDisable(GL_DEPTH_TEST);
	qglDisable(GL_SCISSOR_TEST);
	qglDisable(GL_CULL_FACE);
	qglColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
	qglViewport(0, 0, w, h);
	// Unit 0 has to match the sampler value set above, and it must be selected before the bind,
	// which goes to the current unit.
	GL_SelectTexture(0);
	image->Bind();
	qglBegin(GL_QUADS);
	qglVertex3f(-1, -1, 0);
	qglVertex3f(1, -1, 0);
	qglVertex3f(1, 1, 0);
	qglVertex3f(-1, 1, 0);
	qglEnd();
	qglUseProgram(0);
	// texture row 0 is drawn at the bottom, which reads back first: rows come out in picture order
	bytes_t out(static_cast<size_t>(w) * h * 4);
	qglPixelStorei(GL_PACK_ALIGNMENT, 1);
	// The quad was drawn to the back buffer and is read from there without a swap.
	qglReadBuffer(GL_BACK);
	qglReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
	return out;
}

TEST_F(ImageTextureTest, ExactFormatsHoldTheirPixels) {
	// This usage is stored as plain RGBA8 with one level when the filter is not mip-mapped, so the
	// texels can be compared exactly.
	kuImage* red = globalImages->ImageFromFile("textures/red", TF_NEAREST, TR_CLAMP, TD_LOOKUP_RGBA);
	EXPECT_TRUE(red->IsLoaded());
	EXPECT_EQ(Channel(red, GL_RGBA), Fill(8, {255, 0, 0, 255}));
	EXPECT_EQ(red->GetUploadWidth(), 4);

	// a purged image comes back at its next bind
	red->PurgeImage();
	EXPECT_FALSE(red->IsLoaded());
	EXPECT_EQ(Channel(red, GL_RGBA), Fill(8, {255, 0, 0, 255}));

	// scratch uploads keep one texture while the size stays
	kuImage* scratch = globalImages->scratchImage;
	// 3 x 2 is no power of two, and an upload must take it all the same. The second upload has
	// other colours, so the texture is shown to be refilled and not merely kept.
	scratch->UploadScratch(Fill(6, {1, 2, 3, 4}).data(), 3, 2);
	const unsigned int tex = scratch->GetTexNum();
	scratch->UploadScratch(Fill(6, {5, 6, 7, 8}).data(), 3, 2);
	EXPECT_EQ(scratch->GetTexNum(), tex);
	EXPECT_EQ(Channel(scratch, GL_RGBA), Fill(6, {5, 6, 7, 8}));

	// a strip six times as high as wide is a cube
	bytes_t strip;
	for (int f = 0; f < 6; f++) {
		// Each face carries its number in red. Sixty-four by 6 x 64 = 384 is the shape that makes
		// the upload below a cube map.
		const bytes_t face = Fill(64 * 64, {static_cast<uint8_t>(f), 1, 2, 3});
		strip.insert(strip.end(), face.begin(), face.end());
	}
	kuImage* cube = globalImages->scratchImage2;
	cube->UploadScratch(strip.data(), 64, 384);
	EXPECT_EQ(cube->GetOpts().textureType, TT_CUBE);
	EXPECT_EQ(cube->GetUploadWidth(), 64);
	const unsigned int cubeTex = cube->GetTexNum();
	// The same rule as for 2D pictures: an unchanged size keeps the texture name.
	cube->UploadScratch(strip.data(), 64, 384);
	EXPECT_EQ(cube->GetTexNum(), cubeTex);
	EXPECT_FALSE(GL_CheckErrors());
}

TEST_F(ImageTextureTest, AMissingFileIsADefaultedBlackImage) {
	kuImage* image = globalImages->ImageFromFile("textures/none", TF_DEFAULT, TR_REPEAT, TD_LOOKUP_RGBA);
	ASSERT_TRUE(image->IsLoaded());
	EXPECT_TRUE(image->IsDefaulted());
	// The picture used in place of the file is 8 x 8 and zero throughout, alpha included.
	EXPECT_EQ(Channel(image, GL_RGBA), Fill(64, {0, 0, 0, 0}));
	EXPECT_EQ(image->GetOpts().numLevels, 1);
	// The name after the colon is that of the cache: usage 08 and layout 00. Exactly one warning
	// is expected, though the image was bound again for the check above.
	EXPECT_EQ(testCommon.warnings,
	          std::vector<std::string>{"Couldn't load image: textures/none : textures/none#__0800"});
	EXPECT_EQ(testCommon.prints.find("Writing"), std::string::npos) << "no cache for a missing source";
}

TEST_F(ImageTextureTest, GeneratedImagesHoldTheirTexels) {
	struct storage_t {
		kuImage* image;
		textureFormat_t format;
		int levels;
	} storage[] = {
	    {globalImages->defaultImage, FMT_DXT5, 3},       {globalImages->whiteImage, FMT_DXT5, 3},
	    {globalImages->flatNormalImage, FMT_DXT5, 1},    {globalImages->alphaNotchImage, FMT_ALPHA, 1},
	    {globalImages->fogImage, FMT_ALPHA, 1},          {globalImages->fogEnterImage, FMT_ALPHA, 1},
	    {globalImages->noFalloffImage, FMT_INT8, 7},     {globalImages->GetImage("_quadratic"), FMT_RGBA8, 6},
	    {globalImages->scratchImage, FMT_RGBA8, 5},      {globalImages->accumImage, FMT_RGBA8, 5},
	    {globalImages->currentDepthImage, FMT_RGBA8, 1},
	};
	// The level counts follow from the sizes: 16 x 16 in DXT5 gives 16, 8 and 4, so 3 levels, and
	// 32 x 4 in RGBA8 runs down to 1 in 6. The images with 1 level are not mip-mapped or are too
	// small.
	for (const storage_t& s : storage) {
		ASSERT_NE(s.image, nullptr);
		EXPECT_EQ(s.image->GetOpts().format, s.format) << s.image->GetName();
		EXPECT_EQ(s.image->GetOpts().numLevels, s.levels) << s.image->GetName();
	}
	EXPECT_EQ(globalImages->initialCurrentRenderImage, globalImages->currentRenderImage);

	const bytes_t fog = Channel(globalImages->fogImage, GL_RED);
	// Entries are column, row and value in a picture 128 wide: zero in the middle at 64, 64,
	// rising outwards to 255 at the edge.
	const int fogTexels[][3] = {{64, 64, 0}, {64, 96, 230}, {10, 10, 157}, {64, 127, 255}, {0, 5, 255}};
	for (const auto& t : fogTexels) {
		EXPECT_EQ(fog[t[1] * 128 + t[0]], t[2]) << "_fog " << t[0] << "," << t[1];
	}
	const bytes_t enter = Channel(globalImages->fogEnterImage, GL_RED);
	// Positions count from the middle of a 64 x 64 picture, hence the 32 added to both: -4, -4 is
	// column 28 of row 28.
	const int enterTexels[][3] = {{0, 0, 0}, {-4, -4, 127}, {10, -10, 136}, {-10, 10, 136}, {5, 5, 0}, {0, -31, 255}};
	for (const auto& t : enterTexels) {
		EXPECT_EQ(enter[(t[1] + 32) * 64 + t[0] + 32], t[2]) << "_fogEnter V " << t[0] << " T " << t[1];
	}
	const bytes_t quadratic = Channel(globalImages->GetImage("_quadratic"), GL_RGBA);
	// The row is a mirror image about its middle, so column 0 equals column 31 and column 15
	// equals column 16.
	for (int x = 0; x < 16; x++) {
		EXPECT_EQ(quadratic[x * 4], quadratic[(31 - x) * 4]) << x;
	}
	EXPECT_EQ(quadratic[15 * 4], 255);
	EXPECT_EQ(quadratic[0], 0);
	// Column 8 is 7 steps from the peak at column 15. The result is 80.68 and is cut, not rounded.
	EXPECT_EQ(quadratic[8 * 4], 80);  // (1 - 7 / 16)^2 x 255
	EXPECT_EQ(Channel(globalImages->alphaNotchImage, GL_RED), (bytes_t{0, 255}));
	const bytes_t falloff = Channel(globalImages->noFalloffImage, GL_RED);
	EXPECT_EQ(falloff[0], 0);
	// The second row: its first inner texel is full, its last column zero, so the light does not
	// bleed past the edge.
	EXPECT_EQ(falloff[64 + 1], 255);
	EXPECT_EQ(falloff[64 + 63], 0);
	// Black and transparent but for the first texel, so a later texel with a value or a lost mark
	// both fail.
	bytes_t marked = Fill(256, {0, 0, 0, 0});
	marked[0] = 0x10, marked[1] = 0x20, marked[2] = 0x30, marked[3] = 0x60;
	EXPECT_EQ(Channel(globalImages->accumImage, GL_RGBA), marked);
	EXPECT_EQ(Drawn(globalImages->defaultImage, 4, 4), Fill(16, {0, 0, 0, 0})) << "transparent without developer";
	EXPECT_EQ(Drawn(globalImages->whiteImage, 4, 4), Fill(16, {255, 255, 255, 255}));
	EXPECT_FALSE(GL_CheckErrors());
}

TEST_F(ImageTextureTest, SwizzlesShowInTheShader) {
	const bytes_t texel = {200, 100, 50, 25};
	struct case_t {
		textureUsage_t usage;
		textureFormat_t format;
		// What the shader must see, after the format has dropped channels and the texture's
		// swizzle has filled them in again.
		bytes_t shown;
	} cases[] = {
	    {TD_LOOKUP_RGBA, FMT_LUM8, {200, 200, 200, 255}}, {TD_LOOKUP_RGBA, FMT_L8A8, {200, 200, 200, 25}},
	    {TD_LOOKUP_RGBA, FMT_ALPHA, {255, 255, 255, 25}}, {TD_LOOKUP_RGBA, FMT_INT8, {200, 200, 200, 200}},
	    {TD_LOOKUP_RGBA, FMT_RGBA8, {200, 100, 50, 25}},  {TD_LOOKUP_RGBA, FMT_RGB565, {206, 101, 49, 255}},
	};
	// One-channel formats keep only one value: luminance repeats red 200 in three channels with
	// alpha 255, intensity in all four. RGB565 also loses bits: 200 becomes 25 of 31, shown as
	// 206; 100 becomes 25 of 63, shown as 101; 50 becomes 6 of 31, shown as 49.
	for (const case_t& c : cases) {
		SCOPED_TRACE(c.format);
		kuImageOpts opts;
		opts.format = c.format;
		opts.width = opts.height = 4;
		opts.numLevels = 1;
		// The format number in the name gives each case an image of its own instead of the one
		// before.
		kuImage* image = globalImages->ScratchImage(va("swizzle%i", c.format), &opts, TF_NEAREST, TR_REPEAT, c.usage);
		kuBinaryImage im("swizzle");
		textureFormat_t format = c.format;
		textureColor_t color = CFM_DEFAULT;
		im.Load2DFromMemory(4, 4, Fill(16, texel).data(), 1, format, color, false);
		image->SubImageUpload(0, 0, 0, 0, 4, 4, im.GetImageData(0));
		EXPECT_EQ(Drawn(image, 2, 2), Fill(4, c.shown));
	}
	// a font keeps its alpha in green and shows it as alpha over white
	kuImage* font = globalImages->ImageFromFunction("_fontTest", [](kuImage* image) {
		image->GenerateImage(Fill(16, {9, 9, 9, 160}).data(), 4, 4, TF_NEAREST, TR_REPEAT, TD_FONT);
	});
	EXPECT_EQ(font->GetOpts().colorFormat, CFM_GREEN_ALPHA);
	const bytes_t shown = Drawn(font, 2, 2);
	EXPECT_EQ(bytes_t(shown.begin(), shown.begin() + 3), (bytes_t{255, 255, 255}));
	// Green has six bits in a DXT1 block, so 160 can come back as 40 x 255 / 63 = 162; hence the
	// tolerance of 2.
	EXPECT_NEAR(shown[3], 160, 2);
	EXPECT_FALSE(GL_CheckErrors());
}

TEST_F(ImageTextureTest, ADxtImageOnScreenIsWhatTheDecoderReads) {
	bytes_t pic(8 * 8 * 4);
	for (size_t i = 0; i < pic.size(); i++) {
		// Noisy colours make the blocks use their interpolated palette entries, which a plain
		// picture would hardly touch.
		pic[i] = static_cast<uint8_t>((i * 37) % 251);
	}
	Put("textures/dxt.tga", AsString(MakeTGA(8, 8, pic)));
	// The two usages store the same file once as DXT1 and once as DXT5.
	for (textureUsage_t usage : {TD_SPECULAR, TD_DEFAULT}) {
		SCOPED_TRACE(usage);
		kuImage* image = globalImages->ImageFromFile("textures/dxt", TF_NEAREST, TR_REPEAT, usage);
		ASSERT_TRUE(image->IsLoaded());
		kuBinaryImage im(va("textures/dxt#__%02d00", usage));
		// Loading the image wrote this cache. Decoding the very blocks that were uploaded leaves
		// the encoder out of the comparison: only the driver's decoder and ours are compared.
		ASSERT_NE(im.LoadFromGeneratedFile(0), -1);
		bytes_t decoded(8 * 8 * 4);
		kuDxtDecoder dxt;
		if (usage == TD_SPECULAR) {
			EXPECT_EQ(image->GetOpts().format, FMT_DXT1);
			dxt.DecompressImageDXT1(im.GetImageData(0), decoded.data(), 8, 8);
			for (size_t i = 3; i < decoded.size(); i += 4) {
				decoded[i] = 255;  // the four-colour blocks of an opaque picture
			}
		} else {
			EXPECT_EQ(image->GetOpts().format, FMT_DXT5);
			dxt.DecompressImageDXT5(im.GetImageData(0), decoded.data(), 8, 8);
		}
		// decoders may round the two interpolated palette entries either way
		const bytes_t drawn = Drawn(image, 8, 8);
		ASSERT_EQ(drawn.size(), decoded.size());
		int worst = 0;
		for (size_t i = 0; i < drawn.size(); i++) {
			worst = std::max(worst, std::abs(drawn[i] - decoded[i]));
		}
		EXPECT_LE(worst, 1);
	}
	EXPECT_FALSE(GL_CheckErrors());
}

TEST_F(ImageTextureTest, SamplersFollowFilterUsageAndTheDriversLimit) {
	if (!glConfig.hasAnisotropicFilter) {
		GTEST_SKIP() << "no anisotropic filtering in this driver";
	}
	const float driverMax = glConfig.maxAnisotropy;
	// The setting asks for 16 and the driver is said to allow 8, so a result of 8 proves that the
	// smaller one is used. The real limit is kept above and put back at the end.
	glConfig.maxAnisotropy = 8.0f;
	r_maxAnisotropicFiltering.SetInteger(16);
	// read from the image's own texture: the settings are made on a unit that drawing never uses
	using getTextureParameterfv_t = void (*)(GLuint, GLenum, GLenum, GLfloat*);
	const auto getParm =
	    reinterpret_cast<getTextureParameterfv_t>(GLimp_ExtensionPointer("glGetTextureParameterfvEXT"));
	// The entry point is optional, so it is checked before use.
	if (getParm == nullptr) {
		GTEST_SKIP() << "no direct state access in this driver";
	}
	// The parameters are sent again before each query, so a setting changed in between has effect.
	// The -1 would remain if the query wrote nothing.
	auto get = [&](kuImage* image, GLenum parm) {
		image->SetTexParameters();
		GLfloat v = -1;
		getParm(image->GetTexNum(), GL_TEXTURE_2D, parm, &v);
		return v;
	};
	kuImage* font = globalImages->ImageFromFunction("_fontSampler", [](kuImage* image) {
		image->GenerateImage(Fill(16, {1, 2, 3, 4}).data(), 4, 4, TF_DEFAULT, TR_REPEAT, TD_FONT);
	});
	EXPECT_EQ(get(globalImages->whiteImage, GL_TEXTURE_MAX_ANISOTROPY_EXT), 8.0f) << "limited by the driver";
	// Anisotropy goes only to mip-mapped images; this one has a single level.
	EXPECT_EQ(get(globalImages->fogImage, GL_TEXTURE_MAX_ANISOTROPY_EXT), 1.0f) << "not mip-mapped";
	EXPECT_EQ(get(globalImages->whiteImage, GL_TEXTURE_LOD_BIAS), 0.5f);
	EXPECT_EQ(get(font, GL_TEXTURE_LOD_BIAS), 0.0f) << "fonts stay sharp";
	EXPECT_EQ(get(globalImages->noFalloffImage, GL_TEXTURE_WRAP_S), static_cast<float>(GL_CLAMP_TO_BORDER));
	EXPECT_FALSE(GL_CheckErrors());
	// OpenGL refuses a maximum anisotropy below 1: asked for none, or less, a mip-mapped image gets 1
	for (int asked : {0, -4}) {
		r_maxAnisotropicFiltering.SetInteger(asked);
		EXPECT_EQ(get(globalImages->whiteImage, GL_TEXTURE_MAX_ANISOTROPY_EXT), 1.0f) << asked;
		EXPECT_FALSE(GL_CheckErrors()) << asked;
	}
	r_maxAnisotropicFiltering.SetInteger(8);
	glConfig.maxAnisotropy = driverMax;
	EXPECT_FALSE(GL_CheckErrors());
}

// Counts the binds that reach OpenGL.
int bindCalls = 0;
// The real function, kept so that the counter can pass calls on and the test can put it back.
decltype(qglBindMultiTextureEXT) realBind = nullptr;
// Takes the place of the OpenGL function pointer, so its arguments and calling convention must
// match. It still binds, so the textures stay right while the calls are counted.
void APIENTRY CountingBind(GLenum unit, GLenum target, GLuint texture) {
	bindCalls++;
	realBind(unit, target, texture);
}

// The count is never reset after the first bind, so each number below is the sum so far: 1 for
// white on unit 1, then black and white again make 3.
TEST_F(ImageTextureTest, TheUnitCacheSkipsBindsOfWhatAUnitHolds) {
	realBind = qglBindMultiTextureEXT;
	qglBindMultiTextureEXT = CountingBind;
	kuImage* white = globalImages->whiteImage;
	kuImage* black = globalImages->blackImage;
	GL_SelectTexture(0);
	white->Bind();
	bindCalls = 0;
	white->Bind();
	EXPECT_EQ(bindCalls, 0) << "already on unit 0";
	GL_SelectTexture(1);
	white->Bind();
	EXPECT_EQ(bindCalls, 1) << "another unit";
	black->Bind();
	white->Bind();
	EXPECT_EQ(bindCalls, 3);
	// a texture that goes makes every cached name unknown
	globalImages->accumImage->PurgeImage();
	white->Bind();
	EXPECT_EQ(bindCalls, 4);
	GL_SelectTexture(0);
	// Unit 0 had not changed since its first bind, so this further call shows that the purge
	// cleared the other unit's entry too.
	white->Bind();
	EXPECT_EQ(bindCalls, 5);
	// unbinding only logs
	globalImages->UnbindAll();
	EXPECT_EQ(backEnd.glState.currentTextureUnit, 0);
	// No call is added: white is still known to be on unit 0 after UnbindAll.
	white->Bind();
	EXPECT_EQ(bindCalls, 5);
	// The pointer is global, so leaving the counter in place would affect later tests.
	qglBindMultiTextureEXT = realBind;
}

TEST_F(ImageTextureTest, SizesAndListingLines) {
	Put("textures/spec.tga", AsString(MakeTGA(8, 8, Fill(64, {10, 20, 30, 255}))));
	kuImage* spec = globalImages->ImageFromFile("textures/spec", TF_DEFAULT, TR_REPEAT, TD_SPECULAR);
	EXPECT_EQ(spec->GetOpts().numLevels, 2);
	// The size is reckoned, not summed: 8 x 8 at 4 bits is 32 bytes, times 4/3 for the mip levels
	// is 42.67, cut to 42. The two real levels would make 40.
	EXPECT_EQ(spec->StorageSize(), 42);
	kuImage* light = globalImages->ImageFromFile("lights/spot", TF_LINEAR, TR_CLAMP_TO_ZERO, TD_DEFAULT);
	EXPECT_EQ(light->StorageSize(), 8 * 8 * 2) << "the missing light is an 8 x 8 RGB565 stand-in";
	// AllocImage only makes the entry in the registry and loads nothing, so the size is 0. It is
	// also the newest entry, which the listing below relies on for its number.
	kuImage* unloaded = globalImages->AllocImage("never");
	EXPECT_EQ(unloaded->StorageSize(), 0);

	struct line_t {
		kuImage* image;
		const char* line;
	} lines[] = {
	    {spec, "     8    8 DXT1   mip  rept    0k  textures/spec\n"},
	    {light, "     8    8 RGB565 linr zero    0k  lights/spot\n"},
	    {globalImages->fogImage, "F  128  128 ALPHA  linr clmp   16k  _fog\n"},
	    {globalImages->GetImage("_quadratic"), "F   32    4 RGBA8  mip  clmp    0k  _quadratic\n"},
	    {unloaded, "     0    0 NONE   mip  rept    0k  never\n"},
	};
	// Sizes are shown in whole kilobytes: 128 x 128 bytes of fog make 16k, while 42 bytes show as
	// 0k. The F in front marks the generated images.
	for (const line_t& l : lines) {
		testCommon.Clear();
		l.image->Print();
		EXPECT_EQ(testCommon.prints, l.line);
	}

	testCommon.Clear();
	cmdSystem->ExecuteCommandText("listImages unloaded");
	// The whole text is compared, with the entry's number taken as the last in the registry; an
	// image created after it would break this check.
	EXPECT_EQ(testCommon.prints, std::string("\n       -w-- -h-- filt -fmt-- wrap  size --name-------\n") +
	                                 va("%4i:", globalImages->NumImages() - 1) + lines[4].line +
	                                 "       -w-- -h-- filt -fmt-- wrap  size --name-------\n" +
	                                 va(" 1 images (%i total)\n", globalImages->NumImages()) +
	                                 "   0.0 total megabytes of images\n\n\n");
	testCommon.Clear();
	cmdSystem->ExecuteCommandText("listImages sorted");
	const std::string sorted = testCommon.prints;
	EXPECT_NE(sorted.find(":F  128  128 ALPHA"), std::string::npos);
	EXPECT_LT(sorted.find("_fog\n"), sorted.find("_fogEnter\n")) << "largest first";
	EXPECT_NE(sorted.find("-------- "), std::string::npos) << "a running total every tenth line";
	testCommon.Clear();
	cmdSystem->ExecuteCommandText("listImages oversized");
	EXPECT_EQ(testCommon.prints, sorted);
	testCommon.Clear();
	cmdSystem->ExecuteCommandText("listImages uncompressed");
	EXPECT_EQ(testCommon.prints.find("DXT"), std::string::npos);

	// The same file with another filter is a second image of the same name, which is what the
	// listing of duplicates looks for.
	globalImages->ImageFromFile("textures/spec", TF_NEAREST, TR_REPEAT, TD_SPECULAR);
	testCommon.Clear();
	cmdSystem->ExecuteCommandText("listImages duplicated");
	EXPECT_NE(testCommon.prints.find("textures/spec\n"), std::string::npos);
	EXPECT_NE(testCommon.prints.find(" 1 images ("), std::string::npos) << "the first of the two";

	// The base name becomes the start of the report's file name, read back below from the save
	// folder.
	MemInfo_t mi;
	mi.filebase = "report";
	globalImages->PrintMemInfo(&mi);
	int total = 0;
	// The total must equal the sum over the registry, unloaded images adding 0.
	for (int i = 0; i < globalImages->NumImages(); i++) {
		total += globalImages->ImageByIndex(i)->StorageSize();
	}
	EXPECT_EQ(mi.imageAssetsTotal, total);
	const bytes_t report = ReadDataFile(fileSystem->RelativePathToOSPath("report_images.txt", "fs_savepath").c_str());
	kuStr text(std::string(report.begin(), report.end()).c_str());
	text.Replace("\r\n", "\n");  // the file's text lines
	// The expected text uses the same number formatting as the report, so the test does not depend
	// on how digits are grouped.
	const std::string last = "\nTotal image bytes allocated: " + std::string(kuStr::FormatNumber(total).c_str()) + "\n";
	const std::string all = text.c_str();
	ASSERT_GE(all.size(), last.size());
	EXPECT_EQ(all.substr(all.size() - last.size()), last);
	// 128 x 128 texels of one byte are 16384, times 4/3 for the mip levels 21845, which puts the
	// icon ahead of the fog picture with its 16384.
	const std::string first = std::string(kuStr::FormatNumber(21845).c_str()) + "   0 textures/loadingicon2\n";
	EXPECT_EQ(all.rfind(first, 0), 0u) << "largest first\n" << all;
	EXPECT_NE(all.find("\n" + std::string(kuStr::FormatNumber(16384).c_str()) + "   0 _fog\n"), std::string::npos);
}

TEST_F(ImageTextureTest, CachesAreReadBackAndRebuiltWhenStaleOrBad) {
	// The time is set by hand, so that a later step can make the source newer without waiting.
	Put("textures/pic.tga", AsString(MakeTGA(16, 16, Fill(256, {90, 80, 70, 255}))), 1000000);
	kuImage* image = globalImages->ImageFromFile("textures/pic", TF_DEFAULT, TR_REPEAT, TD_DIFFUSE);
	ASSERT_TRUE(image->IsLoaded());
	EXPECT_NE(testCommon.prints.find("Writing generated/images/textures/pic#__0100.bimage\n"), std::string::npos);
	EXPECT_NE(image->cacheTimestamp, -1);
	const std::string cache =
	    fileSystem->RelativePathToOSPath("generated/images/textures/pic#__0100.bimage", "fs_savepath").c_str();
	// Kept so that a step can write back a shortened copy.
	const bytes_t good = ReadDataFile(cache);
	ASSERT_FALSE(good.empty());

	// a second load reads the cache and encodes nothing
	struct step_t {
		const char* what;
		std::function<void()> change;
		bool rebuilt;
	} steps[] = {
	    {"unchanged", [] {}, false},
	    {"source newer",
	     [&] {
		     Put("textures/pic.tga", AsString(MakeTGA(16, 16, Fill(256, {1, 2, 3, 255}))), 2000000);
	     },
	     true},
	    {"cache cut short", [&] { PutOS(cache, bytes_t(good.begin(), good.begin() + 50)); }, true},
	    {"cache of another format",
	     [&] {
		     bytes_t other = ReadDataFile(cache);
		     // Changed in the cache as the step before left it, so only the colour format differs
		     // and the file keeps its length.
		     other[23] = CFM_DEFAULT;  // the records are sound, but not the colour format the image asks for
		     PutOS(cache, other);
	     },
	     true},
	};
	// Steps build on each other: a rebuilt cache is what the next step starts from, so their order
	// matters.
	for (const step_t& st : steps) {
		st.change();
		testCommon.Clear();
		// Purging frees the texture and the bind loads it again, which is what makes the cache be
		// checked. The word "Writing" in the output tells a rebuild from a plain read.
		image->PurgeImage();
		image->Bind();
		EXPECT_TRUE(image->IsLoaded()) << st.what;
		EXPECT_EQ(testCommon.prints.find("Writing") != std::string::npos, st.rebuilt) << st.what;
	}
	testCommon.Clear();
	cmdSystem->ExecuteCommandText("reloadImages");
	EXPECT_EQ(testCommon.prints.find("Writing"), std::string::npos) << "nothing changed since";
	EXPECT_TRUE(image->IsLoaded());
	// forced, every image is made again, file images from their caches
	const unsigned int before = image->GetTexNum();
	// Purged first, so that finding it loaded afterwards can only be the work of the command; it
	// has no file, so it must be generated again.
	globalImages->whiteImage->PurgeImage();
	testCommon.Clear();
	cmdSystem->ExecuteCommandText("reloadImages all");
	EXPECT_EQ(testCommon.prints.find("Writing"), std::string::npos);
	EXPECT_TRUE(globalImages->whiteImage->IsLoaded()) << "regenerated";
	EXPECT_TRUE(image->IsLoaded());
	// A different texture name shows that the image was really made again and not skipped as up to
	// date.
	EXPECT_NE(image->GetTexNum(), before);
}

TEST_F(ImageTextureTest, ACubeMapFindsTheCacheItWrote) {
	for (const char* side : {"_px", "_nx", "_py", "_ny", "_pz", "_nz"}) {
		Put(std::string("env/box") + side + ".tga", AsString(MakeTGA(8, 8, Fill(64, {40, 80, 120, 255}))));
	}
	// a diffuse usage would convert the colours of a 2D image; cube faces are stored as they are
	kuImage* cube = globalImages->ImageFromFile("env/box", TF_DEFAULT, TR_REPEAT, TD_DIFFUSE, CF_NATIVE);
	// Fatal, since the checks on storage and on the cache below mean nothing if the faces were not
	// loaded.
	ASSERT_TRUE(cube->IsLoaded());
	EXPECT_EQ(cube->GetOpts().textureType, TT_CUBE);
	// Repeating was asked for, but cube maps are clamped, whatever the caller says.
	EXPECT_EQ(cube->GetRepeat(), TR_CLAMP);
	EXPECT_EQ(cube->GetOpts().format, FMT_DXT5);
	EXPECT_EQ(cube->GetOpts().colorFormat, CFM_DEFAULT);
	EXPECT_EQ(cube->GetOpts().numLevels, 2);
	// The name carries usage 01 and layout 01. Were it built from other values when reading than
	// when writing, the cache would never be found again, which the second load checks.
	EXPECT_NE(testCommon.prints.find("Writing generated/images/env/box#__0101.bimage"), std::string::npos);
	testCommon.Clear();
	cube->PurgeImage();
	cube->Bind();
	EXPECT_TRUE(cube->IsLoaded());
	EXPECT_EQ(testCommon.prints.find("Writing"), std::string::npos) << "the second load reads the cache";
	const bytes_t face = Channel(cube, GL_RGBA);
	ASSERT_EQ(face.size(), 8u * 8 * 4);
	// DXT colours are coarse, so a flat 40 need not come back exactly.
	EXPECT_NEAR(face[0], 40, 4);
	EXPECT_NEAR(face[2], 120, 4);

	// missing faces leave no storage, and every bind tries again
	kuImage* none = globalImages->ImageFromFile("env/none", TF_DEFAULT, TR_REPEAT, TD_DEFAULT, CF_CAMERA);
	EXPECT_FALSE(none->IsLoaded());
	testCommon.Clear();
	// The warning was cleared above, so finding it again shows that this bind made a new attempt.
	none->Bind();
	EXPECT_EQ(testCommon.warnings, std::vector<std::string>{"Couldn't load cube image: env/none"});
	EXPECT_FALSE(GL_CheckErrors());
}

TEST_F(ImageTextureTest, LevelLoadsPurgeDeferAndKeep) {
	kuImage* icon = globalImages->loadingIconImage;
	// Asked for before any level load, and therefore kept through the purge below.
	kuImage* kept = globalImages->ImageFromFile("textures/red", TF_LINEAR, TR_REPEAT, TD_LOOKUP_RGBA);
	ASSERT_TRUE(kept->IsLoaded());
	globalImages->BeginLevelLoad();
	// The same file with another filter is a separate image, first asked for inside the level load
	// and so tied to that level.
	kuImage* first = globalImages->ImageFromFile("textures/red", TF_NEAREST, TR_REPEAT, TD_LOOKUP_RGBA);
	EXPECT_FALSE(first->IsLoaded()) << "deferred";
	testCommon.Clear();
	globalImages->EndLevelLoad();
	EXPECT_TRUE(first->IsLoaded());
	EXPECT_NE(testCommon.prints.find("----- kuImageManager::EndLevelLoad -----\n    1 images loaded in "),
	          std::string::npos)
	    << testCommon.prints;

	// the next level purges what only the last one used
	globalImages->BeginLevelLoad();
	EXPECT_FALSE(first->IsLoaded());
	EXPECT_TRUE(kept->IsLoaded()) << "first asked for between levels";
	EXPECT_TRUE(icon->IsLoaded());
	EXPECT_TRUE(globalImages->whiteImage->IsLoaded()) << "generated";
	// a first bind before the end loads it
	first->Bind();
	EXPECT_TRUE(first->IsLoaded());
	testCommon.Clear();
	globalImages->EndLevelLoad();
	EXPECT_NE(testCommon.prints.find("    0 images loaded in "), std::string::npos) << testCommon.prints;
	EXPECT_FALSE(GL_CheckErrors());
}

TEST_F(ImageTextureTest, CopiesFromTheFramebuffer) {
	kuImage* render = globalImages->currentRenderImage;
	qglClearColor(0.0f, 1.0f, 0.0f, 1.0f);
	// The scissor also limits clearing, so a rectangle left on would keep part of the buffer from
	// turning green.
	qglDisable(GL_SCISSOR_TEST);
	qglClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
	// Set to zero so that the count below covers just the two copies; the depth copy must not add
	// to it.
	backEnd.counters.c_copyFrameBuffer = 0;
	// The image started out 16 wide, so a width of 8 shows that a copy gives the texture the size
	// of the copied area.
	render->CopyFramebuffer(0, 0, 8, 4);
	EXPECT_EQ(render->GetUploadWidth(), 8);
	EXPECT_EQ(Channel(render, GL_RGBA), Fill(32, {0, 255, 0, 255}));
	globalImages->currentDepthImage->CopyDepthbuffer(0, 0, 8, 4);
	EXPECT_EQ(backEnd.counters.c_copyFrameBuffer, 1) << "colour copies only";
	EXPECT_FALSE(GL_CheckErrors());
	// a sampler update afterwards keeps the copy complete
	render->SetTexParameters();
	EXPECT_EQ(Drawn(render, 2, 2), Fill(4, {0, 255, 0, 255}));
}

}  // namespace
