// The movie container: header refusals and their messages, both body forms,
// the tag loop's frames, labels, commands and init actions, the character
// dictionary, damaged bodies that load in part, the tags the player leaves
// out, movies of independent writers against the tags python3-yaswfp lists,
// and an allocation-failure sweep over a movie with every tag kind.

#include <map>

#include "framework/console/CVarSystem.h"
#include "swf/tests/SWFTestHelpers.h"
#include "tests/support/AllocationCounter.h"

namespace {

// Checks the movie loader from outside: a test builds a movie byte by byte or takes a fixture,
// loads it into a kuSWF and compares the main timeline, the dictionary and the collected messages
// with what those bytes should give. A bad header must refuse the movie with one warning, while
// damage among the tags must still leave a loaded movie with the frames read so far. Messages
// gather in the shared testCommon, so loops over several movies clear it before each one. The
// pointer position and the swf_loadBinary setting also outlive a test, and the tests that change
// them put them back.
class SWFLoadTest : public testing::Test {
protected:
	void SetUp() override { testCommon.Clear(); }
};

// Turns the command codes into tag names, so that a failed comparison prints words instead of
// numbers.
std::vector<std::string> CommandTags(const kuSWFSprite& sprite) {
	std::vector<std::string> out;
	for (const swfSpriteCommand_t& c : sprite.commands) {
		out.push_back(kuSWF::GetTagName(c.tag));
	}
	return out;
}

// Copied into a standard vector so that the whole list compares, and prints, in one expectation.
std::vector<uint32_t> Offsets(const kuSWFSprite& sprite) {
	return std::vector<uint32_t>(sprite.frameOffsets.begin(), sprite.frameOffsets.end());
}

// Holds for the plain and the compressed fixture alike, so whatever is expected here must not
// depend on the body form. The caller clears the warnings first, since the last check compares the
// whole list.
void CheckFramesMovie(kuSWF& swf) {
	EXPECT_TRUE(swf.IsLoaded());
	EXPECT_EQ(swf.frameWidth, 1280.0f);
	EXPECT_EQ(swf.frameHeight, 720.0f);
	// The rate stays in the file's 8.8 fixed point: 30 frames a second is 30 * 256 = 7680.
	EXPECT_EQ(swf.frameRate, 30 * 256);
	const kuSWFSprite& main = *swf.mainsprite;
	// the header said 0 frames: every ShowFrame still makes one
	EXPECT_EQ(main.frameCount, 3);
	// Frame n runs the commands from offset n - 1 up to offset n, so there is one offset more than
	// frames. Here frame 1 has commands 0 to 2, frame 2 has 3 and 4, and frame 3, from 5 to 5, has
	// none.
	EXPECT_EQ(Offsets(main), (std::vector<uint32_t>{0, 3, 5, 5}));
	EXPECT_EQ(CommandTags(main),
	          (std::vector<std::string>{"DoAction", "PlaceObject2", "DoAction", "RemoveObject2", "PlaceObject3"}));
	ASSERT_EQ(main.commands.Num(), 5);
	// A short tag header can state at most 62 bytes, as 63 marks the long form, so a body of 71
	// needs the 32-bit length.
	EXPECT_EQ(main.commands[2].stream.Length(), 71u);  // a long tag header
	EXPECT_TRUE(main.commands[2].stream.OwnsData());
	ASSERT_EQ(main.frameLabels.Num(), 2);
	EXPECT_STREQ(main.frameLabels[0].frameLabel.c_str(), "start");
	// Frame numbers in labels count from 1, unlike the indices into the offsets.
	EXPECT_EQ(main.frameLabels[0].frameNum, 1u);
	EXPECT_STREQ(main.frameLabels[1].frameLabel.c_str(), "second");
	EXPECT_EQ(main.frameLabels[1].frameNum, 2u);
	ASSERT_EQ(main.doInitActions.Num(), 1);
	EXPECT_EQ(main.doInitActions[0].Length(), 3u);  // without the sprite identifier

	// sprite 5 and the empty morph shape 7
	ASSERT_EQ(swf.dictionary.Num(), 8);
	// The dictionary is indexed by character identifier, so its size is the highest one plus one,
	// and the identifiers that the movie does not define stay as null entries.
	for (int i : {0, 1, 2, 3, 4, 6}) {
		EXPECT_EQ(swf.dictionary[i].type, SWF_DICT_NULL) << i;
	}
	kuSWFDictionaryEntry* entry = swf.FindDictionaryEntry(5, SWF_DICT_SPRITE);
	ASSERT_NE(entry, nullptr);
	// the first of the two sprites 5; its DefineShape is skipped
	const kuSWFSprite& sprite = *entry->sprite;
	EXPECT_EQ(sprite.frameCount, 2);
	EXPECT_EQ(Offsets(sprite), (std::vector<uint32_t>{0, 1, 2}));
	EXPECT_EQ(CommandTags(sprite), (std::vector<std::string>{"PlaceObject2", "RemoveObject2"}));
	ASSERT_EQ(sprite.frameLabels.Num(), 1);
	EXPECT_EQ(sprite.frameLabels[0].frameNum, 2u);
	EXPECT_EQ(sprite.doInitActions.Num(), 1);
	// Comparing the whole list also shows that nothing else in the movie warned, the shape skipped
	// inside the sprite included.
	EXPECT_EQ(testCommon.warnings, (std::vector<std::string>{"swf/frames.swf: Duplicate character 5"}));
}

// The same movie is stored plain in one fixture and compressed in the other, and both must come
// out equal.
TEST_F(SWFLoadTest, TimelinesAndDictionaryOfBothBodyForms) {
	for (const char* fixture : {"frames.swf", "frames_c.swf"}) {
		SCOPED_TRACE(fixture);
		testCommon.Clear();
		kuSWF swf("frames");
		ASSERT_TRUE(LoadBytes(swf, Fixture(fixture)));
		CheckFramesMovie(swf);
		// morph shapes reach their reader: 20 zero bytes make an empty one
		kuSWFDictionaryEntry* morph = swf.FindDictionaryEntry(7, SWF_DICT_MORPH);
		ASSERT_NE(morph, nullptr);
		ASSERT_NE(morph->shape, nullptr);
		EXPECT_EQ(morph->shape->fillDraws.Num(), 0);
		EXPECT_EQ(morph->shape->lineDraws.Num(), 0);
	}
}

TEST_F(SWFLoadTest, HeaderRefusalsGiveTheirMessages) {
	const bytes_t good = Movie(Tag(0));
	// Changes a single byte of a good movie, so that a refusal can only come from that byte. Byte
	// 0 is the compression letter, 1 and 2 the rest of the signature, 3 the version and 4 to 7 the
	// stated length.
	auto with = [&](int at, uint8_t value) {
		bytes_t b = good;
		b[at] = value;
		return b;
	};
	bytes_t badZlib = Movie(Tag(0), 1, 'C');
	// Bytes 8 and 9 are the zlib header; flipping the byte after them damages the deflate data
	// itself, so the failure comes from inflating.
	badZlib[10] ^= 0xFF;
	bytes_t huge = Movie(Tag(0), 1, 'C');
	// The stated length counts the 8 header bytes too, so 64 MiB + 9 claims a body of 67108865
	// bytes, one above the limit.
	const bytes_t hugeLength = U32((64u << 20) + 9);
	std::copy(hugeLength.begin(), hugeLength.end(), huge.begin() + 4);
	bytes_t bomb = Movie(Tag(0), 1, 'C');  // claims far more than 256 times its compressed size
	// One byte above the limit again: 256 times the compressed bytes after the header, plus 1,
	// plus the 8 header bytes.
	const bytes_t bombLength = U32(static_cast<uint32_t>(8 + 256 * (bomb.size() - 8) + 1));
	std::copy(bombLength.begin(), bombLength.end(), bomb.begin() + 4);

	// Each warning is only the start of the expected message. Stage sizes are in twips, 20 to a
	// pixel: a bottom edge of -20 is reported as -1 pixel, and a left edge of 20 is one pixel off
	// the origin. A file with two faults shows which check comes first, as with the letter Z and
	// version 10.
	struct {
		const char* what;
		bytes_t data;
		const char* warning;
	} cases[] = {
	    {"version 10", with(3, 10), "Unsupported version 10"},
	    {"version checked before compression", {'Z', 'W', 'S', 10, 20, 0, 0, 0}, "Unsupported version 10"},
	    {"compression Z", with(0, 'Z'), "Unsupported compression type Z"},
	    {"signature", with(1, 'X'), "Wrong signature bytes"},
	    {"empty file", {}, "Wrong signature bytes"},
	    {"header only", {'F', 'W', 'S', 8, 8, 0, 0, 0}, "swf/m.swf: the stage of 0x0 pixels has no area"},
	    {"stage off the origin", Movie(Tag(0), 1, 'F', 8, StageRect(20, 2000, 0, 2000)), "Invalid frameSize top left"},
	    {"stage without width", Movie(Tag(0), 1, 'F', 8, StageRect(0, 0, 0, 2000)),
	     "swf/m.swf: the stage of 0x100 pixels has no area"},
	    {"stage inside out", Movie(Tag(0), 1, 'F', 8, StageRect(0, 2000, 0, -20)),
	     "swf/m.swf: the stage of 100x-1 pixels has no area"},
	    {"corrupt compressed body", badZlib, "Inflate error"},
	    {"compressed body above 64 MiB", huge, "swf/m.swf: a compressed body of 67108865 bytes from"},
	    {"compressed body above 256 times its size", bomb, "swf/m.swf: a compressed body of"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.what);
		testCommon.Clear();
		kuSWF swf("m");
		EXPECT_FALSE(LoadBytes(swf, c.data));
		EXPECT_FALSE(swf.IsLoaded());
		ASSERT_EQ(testCommon.warnings.size(), 1u);
		// A search backwards from position 0 can match only at the very start, so this is a prefix
		// test.
		EXPECT_EQ(testCommon.warnings[0].rfind(c.warning, 0), 0u) << testCommon.warnings[0];
	}

	// A file that is not there is reported as a print, not as a warning, so it is checked apart
	// from the table.
	testCommon.Clear();
	kuSWF missing("missing");
	EXPECT_FALSE(missing.LoadSWF(missing.GetFileName()));
	EXPECT_NE(testCommon.prints.find("SWF File not found swf/missing.swf\n"), std::string::npos);
	EXPECT_FALSE(missing.IsLoaded());
}

TEST_F(SWFLoadTest, DamagedBodiesLoadInPart) {
	// Four bytes in the file, a two-byte tag header and two bytes of actions; the sums of stated
	// lengths below rely on that.
	const bytes_t doAction = Tag(12, {0x07, 0x00});
	bytes_t pastEnd = doAction;
	Append(pastEnd, Tag(1));
	// A tag header holds the code in its upper 10 bits and the length in the lower 6; a length of
	// 0x3F says that a 32-bit one follows.
	Append(pastEnd, U16((12 << 6) | 10));  // ten bytes claimed, three there
	Append(pastEnd, {1, 2, 3});
	bytes_t longPastEnd = doAction;
	Append(longPastEnd, U16((12 << 6) | 0x3F));
	// As a signed number this length would be -16, and added to a position in 32 bits it would
	// wrap round to a smaller one. The warning must give it as 4294967280.
	Append(longPastEnd, U32(0xFFFFFFF0u));
	bytes_t cutLong = doAction;
	Append(cutLong, U16((12 << 6) | 0x3F));
	Append(cutLong, {1, 2});  // the long length itself cut
	bytes_t trailing = doAction;
	Append(trailing, Tag(1));
	Append(trailing, doAction);  // commands after the last frame make one
	bytes_t noEnd = doAction;
	Append(noEnd, Tag(1));
	// An init action starts with a two-byte sprite identifier, and this one has a single byte.
	bytes_t shortInit = Tag(59, {5});
	Append(shortInit, Tag(1));
	bytes_t labelUnterminated = Tag(43, {'a', 'b'});
	Append(labelUnterminated, Tag(1));
	bytes_t lengthTooLong = Movie(noEnd);
	const bytes_t claimed = U32(100000);
	std::copy(claimed.begin(), claimed.end(), lengthTooLong.begin() + 4);
	bytes_t lengthTooShort = Movie(noEnd);
	// Read up to this length of 25, the body has a command but no ShowFrame, and the command left
	// over still makes a frame.
	const bytes_t cut = U32(8 + 9 + 4 + 4);  // the header fields and the first DoAction only
	std::copy(cut.begin(), cut.end(), lengthTooShort.begin() + 4);
	bytes_t compressedShort = Movie(noEnd, 1, 'C');
	// The true length is 8 + 9 + 4 + 6 = 27 bytes, so 77 are stated and inflating gives fewer than
	// promised.
	const bytes_t more =
	    U32(static_cast<uint32_t>(8 + 9 + 4 + noEnd.size() + 50));  // stated one byte too long, and more
	std::copy(more.begin(), more.end(), compressedShort.begin() + 4);

	// The frame counts come from the tags, not from the header: the last case states 7 frames and
	// gets none. Only a tag whose body runs past the end warns; the other kinds of damage here
	// load silently.
	struct {
		const char* what;
		bytes_t file;
		int frames;
		int commands;
		const char* warning;  // null: none
	} cases[] = {
	    {"a tag past the body", Movie(pastEnd), 1, 1,
	     "swf/m.swf: DoAction tag of 10 bytes runs past the end of its timeline"},
	    {"a long tag past the body", Movie(longPastEnd), 1, 1, "swf/m.swf: DoAction tag of 4294967280 bytes"},
	    {"a long length cut", Movie(cutLong), 1, 1, nullptr},
	    {"commands after the last frame", Movie(trailing), 2, 2, nullptr},
	    {"no End", Movie(noEnd), 1, 1, nullptr},
	    {"a short init action", Movie(shortInit), 1, 0, nullptr},
	    {"an unterminated label", Movie(labelUnterminated), 1, 0, nullptr},
	    {"a stated length past the file", lengthTooLong, 1, 1, nullptr},
	    {"a stated length inside the file", lengthTooShort, 1, 1, nullptr},
	    {"a compressed body shorter than stated", compressedShort, 1, 1, nullptr},
	    {"a body of the header fields only", Movie({}, 7), 0, 0, nullptr},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.what);
		testCommon.Clear();
		kuSWF swf("m");
		ASSERT_TRUE(LoadBytes(swf, c.file));
		EXPECT_TRUE(swf.IsLoaded());
		EXPECT_EQ(swf.mainsprite->frameCount, c.frames);
		// Holds for a movie without frames too, whose only offset is the starting one.
		EXPECT_EQ(swf.mainsprite->frameOffsets.Num(), c.frames + 1);
		EXPECT_EQ(swf.mainsprite->commands.Num(), c.commands);
		if (c.warning != nullptr) {
			ASSERT_EQ(testCommon.warnings.size(), 1u);
			EXPECT_EQ(testCommon.warnings[0].rfind(c.warning, 0), 0u) << testCommon.warnings[0];
		} else {
			EXPECT_TRUE(testCommon.warnings.empty()) << testCommon.warnings[0];
		}
	}
}

TEST_F(SWFLoadTest, TheSharedPointerStartsAtTheCentreOfTheFirstMovieThatIsRead) {
	// The position is static, and a movie loaded by an earlier test may have set it already; -1
	// stands for not placed yet.
	kuSWF::mouseX = kuSWF::mouseY = -1;
	{
		kuSWF missing("not_there");
		EXPECT_FALSE(missing.IsLoaded());
	}
	// A movie that fails to load must not use up the first placement.
	EXPECT_EQ(kuSWF::mouseX, -1);
	EXPECT_EQ(kuSWF::mouseY, -1);
	PutGameFile("swf/stage640.swf", Movie(Tag(0), 1, 'F', 8, StageRect(0, 12800, 0, 9600)));
	{
		kuSWF first("stage640");
		ASSERT_TRUE(first.IsLoaded());
	}
	// The stage is 12800 x 9600 twips, which is 640 x 480 pixels, and half of that is 320, 240.
	EXPECT_EQ(kuSWF::mouseX, 320);
	EXPECT_EQ(kuSWF::mouseY, 240);
	// later movies keep where it is
	PutGameFile("swf/stage200.swf", Movie(Tag(0)));
	{
		kuSWF second("stage200");
		ASSERT_TRUE(second.IsLoaded());
	}
	EXPECT_EQ(kuSWF::mouseX, 320);
	// Back to not placed, so that later tests do not inherit this position.
	kuSWF::mouseX = kuSWF::mouseY = -1;
}

TEST_F(SWFLoadTest, SkippedKindsWarnOnceEach) {
	kuSWF swf("unsupported");
	ASSERT_TRUE(LoadBytes(swf, Fixture("unsupported.swf")));
	// The whole list is compared, so a second warning for one kind fails as well as a missing one.
	EXPECT_EQ(testCommon.warnings,
	          (std::vector<std::string>{
	              "swf/unsupported.swf: buttons are not supported and are left out (first: DefineButton)",
	              "swf/unsupported.swf: sounds are not supported and are left out (first: DefineSound)",
	              "swf/unsupported.swf: video are not supported and are left out (first: DefineVideoStream)",
	              "swf/unsupported.swf: PlaceObject tags are not supported and are left out (first: PlaceObject)"}));
	// The frame still counts although everything that would have been placed in it is left out.
	EXPECT_EQ(swf.mainsprite->frameCount, 1);
	EXPECT_EQ(swf.mainsprite->commands.Num(), 0);
}

TEST_F(SWFLoadTest, DictionaryLookups) {
	kuSWF swf("d");
	ASSERT_NE(swf.AddDictionaryEntry(2, SWF_DICT_IMAGE), nullptr);
	// An identifier below the highest one fills its empty slot and leaves the size at 3. Adding a
	// sprite also makes the sprite object, which the next check but one looks for.
	ASSERT_NE(swf.AddDictionaryEntry(0, SWF_DICT_SPRITE), nullptr);
	EXPECT_EQ(swf.dictionary.Num(), 3);
	EXPECT_NE(swf.dictionary[0].sprite, nullptr);
	EXPECT_EQ(swf.dictionary[2].channelScale.w, 1.0f);
	testCommon.Clear();

	// Being found means only that the slot exists: identifier 1 is never added, yet a lookup
	// without a type returns its empty entry. Asking for a type makes that same slot a wrong type,
	// while 3, at the count, and -1 are not found at all.
	struct {
		int id;
		int type;  // -1: any
		bool found;
		const char* warning;
	} cases[] = {
	    {2, SWF_DICT_IMAGE, true, nullptr},
	    {0, SWF_DICT_SPRITE, true, nullptr},
	    {5, SWF_DICT_SHAPE, false, "swf/d.swf: Could not find character 5"},
	    {-1, SWF_DICT_SHAPE, false, "swf/d.swf: Could not find character -1"},
	    {1, SWF_DICT_SHAPE, false, "swf/d.swf: Character 1 is the wrong type"},
	    {2, SWF_DICT_SPRITE, false, "swf/d.swf: Character 2 is the wrong type"},
	    {1, -1, true, nullptr},  // an empty slot below the count
	    {3, -1, false, "swf/d.swf: Could not find character 3"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.id);
		testCommon.Clear();
		kuSWFDictionaryEntry* e = c.type < 0 ? swf.FindDictionaryEntry(c.id)
		                                     : swf.FindDictionaryEntry(c.id, static_cast<swfDictType_t>(c.type));
		EXPECT_EQ(e != nullptr, c.found);
		if (c.warning != nullptr) {
			EXPECT_EQ(testCommon.warnings, (std::vector<std::string>{c.warning}));
		} else {
			EXPECT_TRUE(testCommon.warnings.empty());
		}
	}
	testCommon.Clear();
	// A duplicate gets null and the first definition stays untouched, so callers must be ready for
	// no entry.
	EXPECT_EQ(swf.AddDictionaryEntry(2, SWF_DICT_SHAPE), nullptr);
	EXPECT_EQ(testCommon.warnings, (std::vector<std::string>{"swf/d.swf: Duplicate character 2"}));
	EXPECT_EQ(swf.dictionary[2].type, SWF_DICT_IMAGE);

	// the largest identifier grows the dictionary to its count, moving the entries
	ASSERT_NE(swf.AddDictionaryEntry(65535, SWF_DICT_SPRITE), nullptr);
	// Identifiers are 16 bits wide in the file, so 65536 slots is the most a movie can ask for.
	// Entries move as the dictionary grows, so a pointer to an entry must not be kept across an
	// addition.
	EXPECT_EQ(swf.dictionary.Num(), 65536);
	EXPECT_NE(swf.dictionary[0].sprite, nullptr);
	EXPECT_EQ(swf.dictionary[2].type, SWF_DICT_IMAGE);
}

// Identifiers that rise one at a time, as a movie's do, must not move every entry again at each one: a
// movie of 65,535 small characters took minutes to load that way.
TEST_F(SWFLoadTest, RisingIdentifiersGrowTheDictionaryByDoubling) {
	if (!kuAllocationCounter::Available()) {
		GTEST_SKIP() << "allocations are counted through the address sanitizer's hooks";
	}
	kuSWF swf("d");
	// Counting starts after the movie is made, so that its own allocations stay out of the number.
	kuAllocationCounter::Start();
	for (int id = 0; id < 4096; id++) {
		ASSERT_NE(swf.AddDictionaryEntry(id, SWF_DICT_IMAGE), nullptr);  // an image slot has no payload
	}
	const int allocations = kuAllocationCounter::Stop();
	EXPECT_EQ(swf.dictionary.Num(), 4096);
	// 4096 is 2 to the 12th; the limit of 16 leaves a few allocations to spare but fails any
	// growth in small fixed steps.
	EXPECT_LE(allocations, 16);  // twelve doublings, not 4,096 storages
	EXPECT_EQ(swf.dictionary[4095].type, SWF_DICT_IMAGE);
	EXPECT_EQ(swf.dictionary[0].channelScale.w, 1.0f);
}

TEST_F(SWFLoadTest, TagNames) {
	// The codes cover gaps inside the table (3 and 63), its last name (89), the first code after
	// it (90) and 1023, the largest that the 10 bits of a tag header can hold.
	const std::map<int, const char*> names = {{0, "End"},           {1, "ShowFrame"},     {3, "????"},
	                                          {26, "PlaceObject2"}, {39, "DefineSprite"}, {46, "DefineMorphShape"},
	                                          {63, "????"},         {70, "PlaceObject3"}, {89, "StartSound2"},
	                                          {90, "????"},         {1023, "????"}};
	for (const auto& [code, name] : names) {
		EXPECT_STREQ(kuSWF::GetTagName(static_cast<swfTag_t>(code)), name) << code;
	}
}

// What the loader keeps of a movie, counted from the tag names python3-yaswfp listed.
TEST_F(SWFLoadTest, MoviesOfIndependentWritersLoadWithTheirTags) {
	struct {
		const char* name;
		int width, height;  // of the images
		// ffmpeg frees and redefines character 0 for every frame, which a movie
		// whose definitions all load up front keeps once
		int redefinitions;
		std::vector<std::string> warnings;
	} movies[] = {
	    {"ffmpeg",
	     48,
	     32,
	     2,
	     {"swf/ffmpeg.swf: PlaceObject tags are not supported and are left out (first: PlaceObject)",
	      "swf/ffmpeg.swf: Duplicate character 0", "swf/ffmpeg.swf: Duplicate character 0"}},
	    {"freehep", 6, 5, 0, {}},
	};
	for (const auto& m : movies) {
		SCOPED_TRACE(m.name);
		testCommon.Clear();
		// The path is relative, so the test must run from the folder that holds swf/tests/data.
		// The list is tag names separated by white space.
		std::ifstream in(std::string("swf/tests/data/") + m.name + ".tags");
		std::map<std::string, int> count;
		std::string tag;
		while (in >> tag) {
			count[tag]++;
		}
		// A list that could not be opened counts nothing; stopping here keeps the sums below from
		// comparing zeros.
		ASSERT_GT(count["ShowFrame"], 0);
		kuSWF swf(m.name);
		ASSERT_TRUE(LoadBytes(swf, Fixture(std::string(m.name) + ".swf")));
		EXPECT_EQ(swf.mainsprite->frameCount, count["ShowFrame"]);
		// These four kinds are the ones kept as timeline commands; PlaceObject is left out and so
		// is not in the sum.
		EXPECT_EQ(swf.mainsprite->commands.Num(),
		          count["DoAction"] + count["PlaceObject2"] + count["RemoveObject2"] + count["PlaceObject3"]);
		int images = 0;
		for (const kuSWFDictionaryEntry& e : swf.dictionary) {
			if (e.type == SWF_DICT_IMAGE) {
				images++;
				EXPECT_EQ(e.imageSize, kuVec2i(m.width, m.height));
			}
		}
		// A refused duplicate is an image tag in the list without an image in the dictionary, so
		// the duplicates are added back before comparing.
		EXPECT_EQ(images + m.redefinitions, count["DefineBits"] + count["DefineBitsJPEG2"] + count["DefineBitsJPEG3"] +
		                                        count["DefineBitsLossless"] + count["DefineBitsLossless2"]);
		EXPECT_GT(images, 0);
		EXPECT_EQ(testCommon.warnings, m.warnings);
	}
}

TEST_F(SWFLoadTest, EveryTagKindSweptWithFailingAllocations) {
	const bytes_t data = Fixture("everytag.swf");
	ASSERT_FALSE(data.empty());
	PutGameFile("swf/everytag.swf", data);
	// every run parses: a cache written by an earlier run would stand in for the container
	cvarSystem->SetCVarInteger("swf_loadBinary", 0);
	// The result tells whether the movie came out whole. A failed load or a movie with parts left
	// out returns false and is no failure in itself, so the body has no expectations of its own.
	const int runs = kuTestSweepAllocationFailures([&] {
		// the movie reads its file as it is made
		kuSWF swf("everytag");
		if (!swf.IsLoaded()) {
			return false;
		}
		int images = 0;
		for (const kuSWFDictionaryEntry& e : swf.dictionary) {
			// An image entry counts only with a size, since the entry can be there while its
			// pixels were not read.
			images += e.type == SWF_DICT_IMAGE && e.imageSize.x > 0;
		}
		// a failed inflate leaves an image out, warned: the reader's own refusal
		return swf.mainsprite->frameCount == 4 && swf.mainsprite->commands.Num() == 5 && images == 8;
	});
	// Both the setting and the file would otherwise reach the tests that run after this one.
	cvarSystem->SetCVarInteger("swf_loadBinary", 1);
	RemoveGameFile("swf/everytag.swf");
	// A sweep of only a few runs would mean that the failures hardly reached into the reading of
	// the tags.
	EXPECT_GT(runs, 20);
}

}  // namespace
