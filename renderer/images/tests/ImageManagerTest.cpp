// The image registry: names that mean one image, parameters that make two,
// the generated images and the loading icons; and, against a real context
// under a virtual X server, textures that hold the pixels they were made from.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "framework/decls/tests/DeclTestFixture.h"
#include "renderer/OpenGL/qgl.h"
#include "renderer/RenderLocal.h"
#include "renderer/RenderSystem.h"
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
	return "leak:libdbus-1.so\nleak:libX11.so\nleak:libGLX_mesa.so\nleak:swrast_dri.so\nleak:libLLVM\n"
	       "leak:libgallium\n";
}

namespace {

std::string ReadSource(const std::string& path) {
	std::ifstream in(path, std::ios::binary);
	std::stringstream s;
	s << in.rdbuf();
	return s.str();
}

std::string AsString(const bytes_t& b) {
	return std::string(b.begin(), b.end());
}

class ImageManagerTest : public DeclTest {
protected:
	void SetUp() override {
		DeclTest::SetUp();
		for (const char* file : {"textures/loadingicon2.tga", "textures/loadingicon3.tga"}) {
			const std::string data = ReadSource(std::string("base/") + file);
			ASSERT_FALSE(data.empty()) << file << " missing: the build writes it";
			Put(file, data);
		}
		Put("textures/red.tga", AsString(MakeTGA(4, 2, Fill(8, {255, 0, 0, 255}))));
		globalImages->Init();
		testCommon.Clear();
	}
	void TearDown() override {
		globalImages->Shutdown();
		DeclTest::TearDown();
	}
};

TEST_F(ImageManagerTest, GeneratedImagesAndLoadingIconsExistFromTheStart) {
	struct intrinsic_t {
		const char* name;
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
	for (kuImage* icon : {globalImages->loadingIconImage, globalImages->hellLoadingIconImage}) {
		ASSERT_NE(icon, nullptr);
		EXPECT_TRUE(icon->referencedOutsideLevelLoad);
		EXPECT_EQ(icon->GetUploadWidth(), 128) << icon->GetName();
		EXPECT_EQ(icon->GetRepeat(), TR_CLAMP);
	}
	EXPECT_TRUE(testCommon.warnings.empty()) << testCommon.warnings[0];
}

TEST_F(ImageManagerTest, NamesThatMeanOneImage) {
	for (const char* name : {"", "default", "_DEFAULT", "Default"}) {
		EXPECT_EQ(globalImages->ImageFromFile(name, TF_LINEAR, TR_CLAMP, TD_DEFAULT), globalImages->defaultImage)
		    << name;
		EXPECT_EQ(globalImages->GetImage(name), globalImages->defaultImage) << name;
	}
	EXPECT_EQ(globalImages->ImageFromFile(nullptr, TF_LINEAR, TR_CLAMP, TD_DEFAULT), globalImages->defaultImage);

	kuImage* red = globalImages->ImageFromFile("textures\\red.tga", TF_DEFAULT, TR_REPEAT, TD_DEFAULT);
	EXPECT_STREQ(red->GetName(), "textures/red");
	EXPECT_EQ(red->GetUploadWidth(), 4);
	EXPECT_EQ(red->GetUploadHeight(), 2);
	for (const char* same : {"textures/red", "TEXTURES/Red.tga", "textures\\red"}) {
		EXPECT_EQ(globalImages->ImageFromFile(same, TF_DEFAULT, TR_REPEAT, TD_DEFAULT), red) << same;
		EXPECT_EQ(globalImages->GetImage(same), red) << same;
	}
	const int count = globalImages->NumImages();
	// other parameters are another image of the same name
	kuImage* nearest = globalImages->ImageFromFile("textures/red", TF_NEAREST, TR_REPEAT, TD_DEFAULT);
	EXPECT_NE(nearest, red);
	EXPECT_EQ(globalImages->ImageFromFile("textures/red", TF_DEFAULT, TR_CLAMP, TD_DEFAULT) == red, false);
	EXPECT_EQ(globalImages->NumImages(), count + 2);
	EXPECT_EQ(globalImages->GetImage("textures/none"), nullptr);
}

TEST_F(ImageManagerTest, UsageFollowsTheFolderAndCubeLayoutsMustAgree) {
	struct usage_t {
		const char* name;
		textureUsage_t usage;
	} cases[] = {{"Lights/x", TD_LIGHT}, {"newfonts/a/48", TD_FONT}, {"FONTS/b", TD_FONT}, {"other/c", TD_DIFFUSE}};
	for (const usage_t& c : cases) {
		EXPECT_EQ(globalImages->ImageFromFile(c.name, TF_DEFAULT, TR_REPEAT, TD_DIFFUSE)->GetUsage(), c.usage)
		    << c.name;
	}
	globalImages->ImageFromFile("textures/red", TF_DEFAULT, TR_REPEAT, TD_DEFAULT, CF_2D);
	try {
		globalImages->ImageFromFile("textures/red", TF_DEFAULT, TR_REPEAT, TD_DEFAULT, CF_NATIVE);
		ADD_FAILURE();
	} catch (const kuException& e) {
		EXPECT_STREQ(e.GetError(), "Image 'textures/red' has been referenced with conflicting cube map states");
	}
	const std::string tooLong(256, 'a');
	EXPECT_THROW(globalImages->AllocImage(tooLong.c_str()), kuException);
	EXPECT_NE(globalImages->AllocImage(tooLong.substr(1).c_str()), nullptr);
}

TEST_F(ImageManagerTest, AMissingFileIsAnEmptyImage) {
	kuImage* image = globalImages->ImageFromFile("textures/none", TF_DEFAULT, TR_REPEAT, TD_DEFAULT);
	ASSERT_NE(image, nullptr);
	EXPECT_EQ(image->GetUploadWidth(), 8);
	EXPECT_EQ(testCommon.warnings, std::vector<std::string>{"Couldn't load image: textures/none"});
}

TEST_F(ImageManagerTest, ImagesFirstAskedForInALevelLoadLoadAtItsEnd) {
	globalImages->BeginLevelLoad();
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
		kuPinGLDrivers();
		displayUp = display.Start();
	}
	static void TearDownTestSuite() { display.Stop(); }

	void SetUp() override {
		if (!displayUp) {
			GTEST_SKIP() << "no Xvfb";
		}
		r_windowWidth.SetInteger(320);
		r_windowHeight.SetInteger(240);
		renderSystem->InitOpenGL();
		ASSERT_TRUE(renderSystem->IsOpenGLRunning()) << testCommon.prints;
		ImageManagerTest::SetUp();
		getTexImage = reinterpret_cast<decltype(getTexImage)>(GLimp_ExtensionPointer("glGetTexImage"));
		getTexLevel = reinterpret_cast<decltype(getTexLevel)>(GLimp_ExtensionPointer("glGetTexLevelParameteriv"));
	}
	void TearDown() override {
		if (!displayUp) {
			return;
		}
		globalImages->PurgeAllImages();
		ImageManagerTest::TearDown();
		Sys_ShutdownInput();
		renderSystem->Shutdown();
	}
	// Level 0 of the image's texture.
	bytes_t Texels(kuImage* image, int* width = nullptr) {
		image->Bind();
		GLint w = 0, h = 0;
		getTexLevel(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
		getTexLevel(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &h);
		if (width != nullptr) {
			*width = w;
		}
		bytes_t out(static_cast<size_t>(w) * h * 4);
		getTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
		return out;
	}

	decltype(&::glGetTexImage) getTexImage = nullptr;
	decltype(&::glGetTexLevelParameteriv) getTexLevel = nullptr;
};

TEST_F(ImageTextureTest, TexturesHoldTheirPixels) {
	EXPECT_EQ(Texels(globalImages->whiteImage), Fill(16 * 16, {255, 255, 255, 255}));
	EXPECT_EQ(Texels(globalImages->blackImage), Fill(16 * 16, {0, 0, 0, 0}));
	EXPECT_EQ(Texels(globalImages->defaultImage), Fill(16 * 16, {0, 0, 0, 0})) << "transparent without developer";
	EXPECT_TRUE(globalImages->whiteImage->IsLoaded());

	kuImage* red = globalImages->ImageFromFile("textures/red", TF_NEAREST, TR_CLAMP, TD_DEFAULT);
	EXPECT_TRUE(red->IsLoaded());
	int width = 0;
	EXPECT_EQ(Texels(red, &width), Fill(8, {255, 0, 0, 255}));
	EXPECT_EQ(width, 4);

	// the icon as its file holds it
	uint8_t* pic = nullptr;
	int w = 0, h = 0;
	R_LoadImage("textures/loadingicon2", &pic, &w, &h, nullptr, false);
	ASSERT_NE(pic, nullptr);
	EXPECT_EQ(Texels(globalImages->loadingIconImage), TakePicture(pic, w, h));

	// a purged image comes back at its next bind
	red->PurgeImage();
	EXPECT_FALSE(red->IsLoaded());
	EXPECT_EQ(Texels(red), Fill(8, {255, 0, 0, 255}));

	// scratch uploads keep one texture while the size stays
	kuImage* scratch = globalImages->scratchImage;
	scratch->UploadScratch(Fill(6, {1, 2, 3, 4}).data(), 3, 2);
	const unsigned int tex = scratch->GetTexNum();
	scratch->UploadScratch(Fill(6, {5, 6, 7, 8}).data(), 3, 2);
	EXPECT_EQ(scratch->GetTexNum(), tex);
	EXPECT_EQ(Texels(scratch), Fill(6, {5, 6, 7, 8}));
	EXPECT_FALSE(GL_CheckErrors());
}

}  // namespace
