// The compiled animation cache: the same animation as the text, written once, rewritten when the text changes,
// and refused whole when any count, length or index in it is damaged.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/console/CVarSystem.h"
#include "framework/decls/tests/DeclTestFixture.h"
#include "framework/files/File.h"
#include "framework/files/FileSystem.h"
#include "game/anim/Anim.h"
#include "game/anim/tests/AnimTestSupport.h"
#include "tests/support/AllocationCounter.h"

namespace {

// The two names must stay a pair: CACHE_NAME is the folder "generated/anim/" put before ANIM_NAME,
// with the extension swapped to .bMD5anim. LoadPrintsWriting looks for it letter by letter in the
// printed text.
const char* const ANIM_NAME = "models/walker.md5anim";
const char* const CACHE_NAME = "generated/anim/models/walker.bMD5anim";

// The counts are asserted before the loops because a's counts also index b. A failed assertion
// leaves only this helper, so the calling test goes on. Name indices can be compared directly
// because both animations take their joint names from the same pool.
void ExpectSameAnim(const kuMD5Anim& a, const kuMD5Anim& b) {
	ASSERT_EQ(a.NumFrames(), b.NumFrames());
	ASSERT_EQ(a.NumJoints(), b.NumJoints());
	EXPECT_EQ(a.FrameRate(), b.FrameRate());
	EXPECT_EQ(a.Length(), b.Length());
	EXPECT_EQ(a.NumAnimatedComponents(), b.NumAnimatedComponents());
	EXPECT_TRUE(a.TotalMovementDelta().Compare(b.TotalMovementDelta()));
	for (int i = 0; i < a.NumFrames(); i++) {
		EXPECT_TRUE(a.FrameBounds(i).Compare(b.FrameBounds(i))) << i;
	}
	for (int j = 0; j < a.NumJoints(); j++) {
		EXPECT_EQ(a.JointInfo(j).nameIndex, b.JointInfo(j).nameIndex) << j;
		EXPECT_EQ(a.JointInfo(j).parentNum, b.JointInfo(j).parentNum) << j;
		EXPECT_EQ(a.JointInfo(j).animBits, b.JointInfo(j).animBits) << j;
		EXPECT_EQ(a.JointInfo(j).firstComponent, b.JointInfo(j).firstComponent) << j;
		EXPECT_TRUE(a.BaseFrame(j).q.Compare(b.BaseFrame(j).q)) << j;
		EXPECT_TRUE(a.BaseFrame(j).t.Compare(b.BaseFrame(j).t)) << j;
	}
	ASSERT_EQ(a.Components().Num(), b.Components().Num());
	for (int i = 0; i < a.Components().Num(); i++) {
		EXPECT_EQ(a.Components()[i], b.Components()[i]) << i;
	}
}

// Writes into memory with a stamp chosen by the caller. The string is built with an explicit
// length because the cache holds zero bytes that would end a plain C string.
std::string Written(const kuMD5Anim& anim, int64_t stamp) {
	kuFile_Memory file("cache");
	anim.WriteBinary(&file, stamp);
	return std::string(file.GetDataPtr(), file.Length());
}

class MD5AnimCacheTest : public DeclTest {
protected:
	void SetUp() override {
		DeclTest::SetUp();
		// The last argument is the text's stamp. The same number must be handed to Written when
		// its bytes are compared with the stored cache.
		Put(ANIM_NAME, AnimText(Walker(), 6, 30), 1700000000);
	}
	void TearDown() override {
		// Done here and not in the tests, so that a test stopped by an assertion while production
		// mode is on does not leave it on for the next one.
		cvarSystem->SetCVarInteger("com_productionMode", 0);
		DeclTest::TearDown();
	}
	// True when this one load reported writing the cache. Earlier prints are cleared first so that
	// they cannot count. A load that fails is reported on its own, so false means "loaded, but
	// nothing written".
	bool LoadPrintsWriting(kuMD5Anim& anim) {
		testCommon.prints.clear();
		EXPECT_TRUE(anim.LoadAnim(ANIM_NAME));
		return testCommon.prints.find(std::string("Writing ") + CACHE_NAME + "\n") != std::string::npos;
	}
};

TEST_F(MD5AnimCacheTest, TheCacheGivesTheTextsAnimationAndIsWrittenOnce) {
	kuMD5Anim fromText, fromCache, parsed;
	// The order matters: the first load finds no cache and writes it, the second must then find it
	// current and print nothing.
	EXPECT_TRUE(LoadPrintsWriting(fromText));
	EXPECT_FALSE(LoadPrintsWriting(fromCache));
	ExpectSameAnim(fromText, fromCache);

	const std::string text = AnimText(Walker(), 6, 30);
	ASSERT_TRUE(parsed.LoadText(text.c_str(), static_cast<int>(text.size()), ANIM_NAME));
	ExpectSameAnim(parsed, fromCache);

	// the stored file and two writes of the same animation are byte for byte the same
	const std::string stored = Contents(CACHE_NAME);
	// Reading and writing again must give back every byte, which holds only with the stamp that
	// SetUp gave the text.
	EXPECT_EQ(Written(fromCache, 1700000000), stored);
	EXPECT_EQ(Written(fromCache, 1700000000), Written(fromText, 1700000000));
	// The header takes 36 bytes: the magic, an 8-byte stamp and six 4-byte numbers. The check also
	// keeps substr from starting past the end, which would throw.
	ASSERT_GE(stored.size(), 36u);
	EXPECT_EQ(stored.substr(0, 4), "BMDe");
	EXPECT_EQ(stored.substr(12, 4), std::string("\0\0\0\x06", 4));  // frame count, big-endian
	EXPECT_EQ(stored.substr(16, 4), std::string("\0\0\0\x1e", 4));  // frame rate
}

TEST_F(MD5AnimCacheTest, ATouchedTextRewritesTheCacheOutsideProductionModeOnly) {
	kuMD5Anim first, second, third;
	EXPECT_TRUE(LoadPrintsWriting(first));
	// a new stamp and a frame rate of its own
	Put(ANIM_NAME, AnimText(Walker(), 6, 15), 1700000100);
	cvarSystem->SetCVarInteger("com_productionMode", 1);
	// Production mode takes the cache despite the newer stamp, so the old rate of 30 comes back
	// although the text now says 15.
	EXPECT_FALSE(LoadPrintsWriting(second));
	EXPECT_EQ(second.FrameRate(), 30);
	cvarSystem->SetCVarInteger("com_productionMode", 0);
	EXPECT_TRUE(LoadPrintsWriting(third));
	EXPECT_EQ(third.FrameRate(), 15);
}

TEST_F(MD5AnimCacheTest, DamagedCachesAreRefusedWhole) {
	kuMD5Anim anim;
	ASSERT_TRUE(anim.LoadAnim(ANIM_NAME));
	const std::string good = Written(anim, 5);
	// Each call gets its own file and animation, so a refused cache cannot influence the next
	// attempt. The stamp 5 matches the one in good, which leaves the damage as the only reason to
	// refuse.
	const auto loads = [](const std::string& bytes) {
		kuFile_Memory file("cache", static_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()));
		kuMD5Anim a;
		return a.LoadBinary(&file, 5);
	};
	EXPECT_TRUE(loads(good));
	EXPECT_FALSE(loads(good.substr(0, 4)));  // no stamp
	// Every proper prefix must fail, down to the one that lacks just the last byte, so no field at
	// the end may be treated as optional.
	for (size_t n = 0; n < good.size(); n++) {
		EXPECT_FALSE(loads(good.substr(0, n))) << "cut at " << n;
	}
	{
		kuMD5Anim a;
		EXPECT_FALSE(a.LoadBinary(nullptr, 5));
		kuFile_Memory file("cache", good.data(), static_cast<int>(good.size()));
		EXPECT_FALSE(a.LoadBinary(&file, 6));  // stale
	}

	// the offsets of the walker's fields: 3 joints of 6, 5 and 4 name bytes, 6 frames of 3 values
	const size_t boundsEnd = 36 + 6 * 24;
	// The 4-byte joint count comes first, which puts the first joint at 184.
	const size_t joint0 = boundsEnd + 4;
	// A joint is a 4-byte name length, the name without a terminator, then parent, bits and first
	// component at 4 bytes each. "origin" takes 4 + 6 + 12 = 22 bytes, so "hip" starts at 206.
	const size_t joint1 = joint0 + 4 + 6 + 12;
	// "hip" takes 19 bytes and "head" 20, so the base frame count lies at 245. Any change to
	// Walker's names or frame count moves these offsets.
	const size_t baseCount = joint1 + (4 + 3 + 12) + (4 + 4 + 12);
	struct Case {
		const char* what;
		size_t at;
		std::string bytes;
	};
	// Most numbers in the cache have their highest byte first: 257 becomes 00 00 01 01.
	const auto be = [](uint32_t v) {
		return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
		                   static_cast<char>(v)};
	};
	// Name lengths are the exception and have their lowest byte first: 0x7fffffff becomes ff ff ff
	// 7f.
	const auto le = [](uint32_t v) {
		return std::string{static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
		                   static_cast<char>(v >> 24)};
	};
	// Each entry damages one field and leaves the rest valid. The limits follow from the walker: 3
	// joints with 6 possible components hold at most 18 values, so 19 is too many; bits end at 63,
	// so 64 is out; "hip" has one value and a frame has 3, so a first component of 3 would read
	// past the frame. 0xffffffff is -1 as a parent, which marks a root.
	const Case cases[] = {
	    {"magic", 0, "BMDf"},
	    {"frame rate 0", 16, be(0)},
	    {"257 joints", 24, be(257)},
	    {"more components than joints hold", 28, be(19)},
	    {"bounds count", 32, be(7)},
	    {"joint count", boundsEnd, be(2)},
	    {"name longer than the file", joint0, le(0x7fffffff)},
	    {"negative name length", joint0, le(0xffffffff)},
	    {"parent not before the joint", joint1 + 4 + 3, be(1)},
	    {"second root", joint1 + 4 + 3, be(0xffffffff)},
	    {"bits", joint1 + 4 + 3 + 4, be(64)},
	    {"values past the frame", joint1 + 4 + 3 + 8, be(3)},
	    {"base frame count", baseCount, be(4)},
	    {"component count", baseCount + 4 + 3 * 28, be(19)},
	};
	for (const Case& c : cases) {
		std::string bad = good;
		// The overwritten bytes must lie inside the file. Then the length stays the same and the
		// refusal comes from the value, not from a changed size.
		ASSERT_LE(c.at + c.bytes.size(), bad.size()) << c.what;
		bad.replace(c.at, c.bytes.size(), c.bytes);
		EXPECT_FALSE(loads(bad)) << c.what;
	}
}

TEST_F(MD5AnimCacheTest, AnEmptyJointNameIsNoPoolEntry) {
	kuMD5Anim anim;
	ASSERT_TRUE(anim.LoadAnim(ANIM_NAME));
	std::string bytes = Written(anim, 5);
	const size_t joint0 = 36 + 6 * 24 + 4;
	// Ten bytes, the length and "origin", give way to a zero length alone, so everything behind
	// moves up by 6.
	bytes.replace(joint0, 4 + 6, std::string("\0\0\0\0", 4));
	kuFile_Memory file("cache", static_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()));
	kuMD5Anim noName;
	ASSERT_TRUE(noName.LoadBinary(&file, 5));
	EXPECT_EQ(noName.JointInfo(0).nameIndex, -1);
	// The index -1 is written as a zero length again, so the round trip keeps the bytes.
	EXPECT_EQ(Written(noName, 5), bytes);
}

TEST_F(MD5AnimCacheTest, CacheNamesStayInsideTheirFolder) {
	EXPECT_EQ(kuMD5Anim::CachePath("/models/a.md5anim"), "generated/anim//models/a.bMD5anim");
	// Behind the prefix both names climb back out of generated/anim, to escape.bMD5anim beside the
	// generated folder. Opening them for writing must give no file.
	for (const char* name : {"../../escape.md5anim", "models/../../../escape.md5anim"}) {
		const kuStr path = kuMD5Anim::CachePath(name);
		kuFile* file = fileSystem->OpenFileWrite(path.c_str(), "fs_savepath");
		EXPECT_EQ(file, nullptr) << path.c_str();
		fileSystem->CloseFile(file);
	}
	// a name that climbs out of the game folder and back in: whether or not the text is found, no cache
	// lands outside the cache folder
	Put("walker2.md5anim", AnimText(Walker(), 2, 24));
	kuMD5Anim anim;
	anim.LoadAnim("../base/walker2.md5anim");
	// find lists the caches outside the one allowed folder, and test -z exits with 0 only when
	// that list is empty.
	EXPECT_EQ(
	    system(
	        ("test -z \"$(find '" + root + "' -name '*.bMD5anim' -not -path '*/S/base/generated/anim/*')\"").c_str()),
	    0);
}

TEST_F(MD5AnimCacheTest, ReadersSurviveAllocationFailuresAndDecodingUsesNoHeap) {
	const std::string text = AnimText(Walker(), 6, 30);
	std::string cache;
	{
		kuMD5Anim anim;
		ASSERT_TRUE(anim.LoadText(text.c_str(), static_cast<int>(text.size()), ANIM_NAME));
		cache = Written(anim, 5);
	}
	// The callback builds its animation anew on each call and returns true only for a complete
	// load, so a half-read animation cannot pass as a success.
	EXPECT_GT(kuTestSweepAllocationFailures([&] {
		          kuMD5Anim anim;
		          return anim.LoadText(text.c_str(), static_cast<int>(text.size()), ANIM_NAME) && anim.NumFrames() == 6;
	          }),
	          1);
	EXPECT_GT(kuTestSweepAllocationFailures([&] {
		          kuFile_Memory file("cache", static_cast<const char*>(cache.data()), static_cast<int>(cache.size()));
		          kuMD5Anim anim;
		          return anim.LoadBinary(&file, 5) && Written(anim, 5) == cache;
	          }),
	          1);
	animationLib.Shutdown();

	// Only the heap count below depends on the counter; the sweeps above have already run by then.
	if (!kuAllocationCounter::Available()) {
		GTEST_SKIP() << "allocations are counted under AddressSanitizer only";
	}
	kuMD5Anim anim;
	ASSERT_TRUE(anim.LoadText(text.c_str(), static_cast<int>(text.size()), ANIM_NAME));
	const int all[] = {0, 1, 2};
	kuJointQuat joints[3];
	frameBlend_t blend;
	kuVec3 origin;
	kuQuat rotation;
	kuBounds bounds;
	// Counting starts once the text is loaded and every output lies on the stack, so just the
	// decoding calls are measured. At 30 frames a second 1234 ms is 37.02 frames, or 7 cycles of 5
	// steps and frames 2 and 3 blended, so the looping and blending paths are both taken.
	kuAllocationCounter::Start();
	anim.ConvertTimeToFrame(1234, 0, blend);
	anim.GetInterpolatedFrame(blend, joints, all, 3);
	anim.GetSingleFrame(3, joints, all, 3);
	anim.GetOrigin(origin, 1234, 0);
	anim.GetOriginRotation(rotation, 1234, 0);
	anim.GetBounds(bounds, 1234, 0);
	EXPECT_EQ(kuAllocationCounter::Stop(), 0);
	animationLib.Shutdown();
}

// The generator's caches are written with Python's struct module from the cache's table: ours must be the same
// bytes, and each broken text must give its message.
TEST_F(MD5AnimCacheTest, TheSeedGeneratorsCachesAndBrokenTextsAgreeWithTheLoader) {
	const std::string out = root + "/seeds";
	// The script and corpus paths are relative, so the test has to run from the top of the source
	// tree. Nothing below can work without the generated folder, hence the assertion.
	ASSERT_EQ(system(("/usr/bin/python3 tools/make_anim_seeds.py '" + out + "'").c_str()), 0);
	EXPECT_EQ(system(("diff -r '" + out + "' fuzz/corpus/AnimFile").c_str()), 0)
	    << "rerun tools/make_anim_seeds.py fuzz/corpus/AnimFile";
	// A file that cannot be opened gives an empty string, which the checks on its contents then
	// report.
	const auto read = [&](const std::string& name) {
		std::string bytes;
		if (FILE* f = fopen((out + "/" + name).c_str(), "rb")) {
			char buf[4096];
			for (size_t n; (n = fread(buf, 1, sizeof(buf), f)) > 0;) {
				bytes.append(buf, n);
			}
			fclose(f);
		}
		return bytes;
	};
	for (const char* shape : {"j2_b1_f3_r24", "j3_b33_f10_r24", "j4_b63_f5_r30", "j6_b0_f2_r60", "j5_b2_f1_r15"}) {
		const std::string text = read(std::string(shape) + ".md5anim");
		kuMD5Anim anim;
		ASSERT_TRUE(anim.LoadText(text.c_str(), static_cast<int>(text.size()), shape)) << shape;
		// The stamp must be 0 here to match the one in the generator's caches.
		EXPECT_EQ(Written(anim, 0), read(std::string(shape) + ".bMD5anim")) << shape;
	}
	const struct {
		const char* file;
		const char* message;
	} broken[] = {
	    {"version", "line 1: Invalid version 9.  Should be version 10\n"},
	    {"frames", "line 4: Invalid number of frames: 0"},
	    {"joints", "line 5: Invalid number of joints: 0"},
	    {"rate", "line 6: Invalid frame rate: 0"},
	    {"components", "line 7: Invalid number of animated components: 99"},
	    {"parent", "line 11: Invalid parent num: 1"},
	    {"roots", "line 11: Animations may have only one root joint"},
	    {"bits", "line 12: Invalid anim bits: 64"},
	    {"first", "line 12: Invalid first component: 4"},
	    {"framenumber", "line 31: Expected frame number 1"},
	};
	for (const auto& b : broken) {
		const std::string name = std::string("broken_") + b.file + ".md5anim";
		const std::string text = read(name);
		// Stays in place when the load raises nothing, so a text that is wrongly accepted shows up
		// as a readable mismatch.
		std::string error = "<no error>";
		try {
			kuMD5Anim anim;
			anim.LoadText(text.c_str(), static_cast<int>(text.size()), name.c_str());
		} catch (const kuException& e) {
			error = e.GetError();
		}
		// The whole message is compared, not a part of it. That is why the version entry carries
		// its closing newline and the others do not.
		EXPECT_EQ(error, "file " + name + ", " + b.message);
	}
}

}  // namespace
