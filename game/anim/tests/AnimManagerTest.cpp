// The animation library: one load per exact name, one warning per failed name, flushing by references, the
// preload and listing lines.

#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "framework/decls/tests/DeclTestFixture.h"
#include "framework/files/File_Manifest.h"
#include "game/anim/Anim.h"
#include "game/anim/tests/AnimTestSupport.h"

namespace {

// Drives the global animationLib with small generated animation texts and checks what it returns,
// counts and prints. SetUp writes two readable animations and one whose version line is wrong; the
// tests then call the library and read the captured prints and warnings. The library outlives a
// single test, so TearDown shuts it down before the base fixture goes, and the exact NumAnims
// counts below rely on starting from an empty one.
class AnimManagerTest : public DeclTest {
protected:
	void SetUp() override {
		DeclTest::SetUp();
		Put("models/walk.md5anim", AnimText(Walker(), 6, 30));
		Put("models/run.md5anim", AnimText(Walker(), 3, 24));
		Put("models/broken.md5anim", "MD5Version 9\n");
	}
	void TearDown() override {
		animationLib.Shutdown();
		DeclTest::TearDown();
	}
	static int Count(const std::string& text, const std::string& part) {
		int n = 0;
		for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
			n++;
		}
		return n;
	}
};

TEST_F(AnimManagerTest, EachExactNameLoadsOnce) {
	const kuMD5Anim* walk = animationLib.GetAnim("models/walk.md5anim");
	ASSERT_NE(walk, nullptr);
	EXPECT_EQ(walk->NumFrames(), 6);
	EXPECT_STREQ(walk->Name(), "models/walk.md5anim");
	EXPECT_EQ(animationLib.GetAnim("models/walk.md5anim"), walk);
	// The cache is written when the text is first loaded. One such line after two calls shows that
	// the second was answered from memory.
	EXPECT_EQ(Count(testCommon.prints, "Writing generated/anim/models/walk.bMD5anim\n"), 1);
	EXPECT_EQ(animationLib.NumAnims(), 1);

	// the extension must be written exactly; such a name is not recorded and not reported
	testCommon.Clear();
	// An extension in the wrong case, none at all, another type's, and an empty name.
	for (const char* name : {"models/walk.MD5ANIM", "models/walk", "models/walk.md5mesh", ""}) {
		EXPECT_EQ(animationLib.GetAnim(name), nullptr) << name;
	}
	EXPECT_EQ(animationLib.NumAnims(), 1);
	EXPECT_TRUE(testCommon.warnings.empty());
	EXPECT_EQ(testCommon.prints, "");
}

TEST_F(AnimManagerTest, AFailedNameWarnsOnceAndStaysNull) {
	testCommon.Clear();
	EXPECT_EQ(animationLib.GetAnim("models/missing.md5anim"), nullptr);
	EXPECT_EQ(animationLib.GetAnim("models/missing.md5anim"), nullptr);
	ASSERT_EQ(testCommon.warnings.size(), 1u);
	EXPECT_NE(testCommon.warnings[0].find("Couldn't load anim: 'models/missing.md5anim'"), std::string::npos);

	// a broken text raises its error once; the name is then a failed one, not a new load each time
	std::string error;
	// If nothing is thrown, error stays empty and the search for the version message fails, so a
	// silent load cannot pass.
	try {
		animationLib.GetAnim("models/broken.md5anim");
	} catch (const kuException& e) {
		error = e.GetError();
	}
	EXPECT_NE(error.find("Invalid version 9"), std::string::npos) << error;
	EXPECT_EQ(animationLib.GetAnim("models/broken.md5anim"), nullptr);
	EXPECT_EQ(testCommon.warnings.size(), 1u);
	// Both failed names, the missing and the broken, keep an entry, which is how the second
	// request for each is answered without another try.
	EXPECT_EQ(animationLib.NumAnims(), 2);

	// failed names survive a flush
	animationLib.FlushUnusedAnims();
	EXPECT_EQ(animationLib.NumAnims(), 2);
}

TEST_F(AnimManagerTest, FlushingFreesWhatNoOneHolds) {
	const kuMD5Anim* walk = animationLib.GetAnim("models/walk.md5anim");
	ASSERT_NE(walk, nullptr);
	ASSERT_NE(animationLib.GetAnim("models/run.md5anim"), nullptr);
	// The one reference held here decides the flush: walk stays at the same address, while run,
	// which has none, is freed.
	walk->IncreaseRefs();
	animationLib.FlushUnusedAnims();
	ASSERT_EQ(animationLib.NumAnims(), 1);
	EXPECT_STREQ(animationLib.AnimByIndex(0)->Name(), "models/walk.md5anim");
	EXPECT_EQ(animationLib.GetAnim("models/walk.md5anim"), walk);

	// the freed one loads again, now from its cache
	testCommon.Clear();
	const kuMD5Anim* run = animationLib.GetAnim("models/run.md5anim");
	ASSERT_NE(run, nullptr);
	EXPECT_EQ(run->NumFrames(), 3);
	// The first load of run wrote its cache, and the text has not changed since, so nothing is
	// written again.
	EXPECT_EQ(testCommon.prints.find("Writing"), std::string::npos);
	walk->DecreaseRefs();
}

TEST_F(AnimManagerTest, PreloadAndListingLines) {
	testCommon.Clear();
	kuPreloadManifest empty;
	animationLib.Preload(empty);
	// The time varies from run to run, so a pattern matches it; the rest of the text is exact.
	EXPECT_TRUE(std::regex_match(
	    testCommon.prints, std::regex("Preloading anims\\.\\.\\.\n00000 anims preloaded \\( or were already loaded \\) "
	                                  "in +[0-9]+\\.[0-9] seconds\n-{40}\n")))
	    << testCommon.prints;

	kuPreloadManifest manifest;
	manifest.AddAnim("models/walk.md5anim");
	manifest.AddModel("models/walker.md5mesh");
	manifest.AddAnim("models/missing.md5anim");
	manifest.AddAnim("models/walk.md5anim");
	testCommon.Clear();
	animationLib.Preload(manifest);
	// The line counts animation entries, not loads: walk twice and the missing one make 3, and the
	// model is left out. The library itself holds 2 names.
	EXPECT_NE(testCommon.prints.find("00003 anims preloaded"), std::string::npos) << testCommon.prints;
	EXPECT_EQ(animationLib.NumAnims(), 2);

	testCommon.Clear();
	animationLib.ListAnims();
	// The failed name has no data to list, so 1 animation remains of the 2 entries. Its three
	// joint names are origin, hip and head, and 0 refs shows that preloading takes no reference.
	EXPECT_TRUE(std::regex_match(
	    testCommon.prints, std::regex(" *[0-9]+ bytes :  0 refs : models/walk\\.md5anim\n\n[0-9]+ memory used in 1 "
	                                  "anims\n[0-9]+ memory used in 3 joint names\n")))
	    << testCommon.prints;

	// reloading reads the current cache again
	testCommon.Clear();
	animationLib.ReloadAnims();
	EXPECT_EQ(testCommon.prints.find("Writing"), std::string::npos);
	EXPECT_EQ(animationLib.GetAnim("models/walk.md5anim")->NumFrames(), 6);
}

}  // namespace
