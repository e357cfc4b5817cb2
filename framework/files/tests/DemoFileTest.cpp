/*
 * Drives kuDemoFile from both ends: tests write a demo and read it back, or lay out its bytes by
 * hand and check what the reader makes of them. A writer sits in its own block because its
 * destructor finishes the stream, and the file is complete only after that. The cvars steering
 * compression, preloading and logging are shared by the whole process, so the fixture resets them
 * before and after each test. WriteItems and CheckItems are a pair: a stream holds no item kinds,
 * so both must keep the same order.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "framework/console/CVarSystem.h"
#include "framework/files/DemoFile.h"
#include "framework/files/FileSystem.h"
#include "framework/files/tests/MemoryFile.h"
#include "kulib/Dict.h"
#include "tests/support/TestCommon.h"

namespace {

typedef std::vector<unsigned char> Bytes;

class DemoFileTest : public testing::Test {
protected:
	void SetUp() override {
		testCommon.Clear();
		Reset();
	}
	void TearDown() override {
		Reset();
		// Names are listed by hand, so a test that writes a new file must add it here or the file
		// stays in the save folder for later runs.
		for (const char* name :
		     {"demos/items.demo", "demos/hash.demo", "demos/seven.demo", "demos/bare.demo", "demos/bad.demo",
		      "demos/len.demo", "demos/count.demo", "demos/log.demo", "demowrite.log", "demoread.log"}) {
			kuTestRemoveSaved(name);
		}
	}
	static void Reset() {
		// Tests start from type 1; those that compare raw bytes set type 0 themselves.
		cvarSystem->SetCVarInteger("com_compressDemos", 1);
		cvarSystem->SetCVarBool("com_preloadDemos", false);
		cvarSystem->SetCVarBool("com_logDemos", false);
	}
	// Gives the raw bytes on disk, bypassing the demo reader. A file that can't be read and an
	// empty one both give an empty vector, so callers that index into the result check its size
	// first.
	static Bytes FileBytes(const char* name) {
		void* buffer = nullptr;
		const int len = fileSystem->ReadFile(name, &buffer);
		if (len < 0) {
			return Bytes();
		}
		// The bytes are copied before FreeFile gives the buffer back.
		Bytes b(static_cast<unsigned char*>(buffer), static_cast<unsigned char*>(buffer) + len);
		fileSystem->FreeFile(buffer);
		return b;
	}
	static void WriteRaw(const char* name, const Bytes& bytes) {
		kuFile* f = fileSystem->OpenFileWrite(name);
		// A failed ASSERT returns from this helper alone; the calling test carries on.
		ASSERT_NE(f, nullptr);
		f->Write(bytes.data(), static_cast<int>(bytes.size()));
		fileSystem->CloseFile(f);
	}
	// Lays an int out as the stream holds it, lowest byte first: Int(5) gives 05 00 00 00 and
	// Int(-1) gives four ff bytes. The cast to unsigned comes before the shift so that negative
	// values shift in zeros.
	static Bytes Int(int v) {
		Bytes b;
		for (int i = 0; i < 4; i++) {
			b.push_back(static_cast<unsigned char>(static_cast<uint32_t>(v) >> (8 * i)));
		}
		return b;
	}
	static Bytes Cat(std::initializer_list<Bytes> parts) {
		Bytes out;
		for (const Bytes& p : parts) {
			out.insert(out.end(), p.begin(), p.end());
		}
		return out;
	}
	// The characters alone, with no length and no closing zero; callers put Int(length) in front.
	static Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }
	// The fixed header text followed by the compression type as an int, 30 bytes together. What
	// follows it is the stream, packed in the way the type names.
	static Bytes Header(int type) {
		return Cat({Bytes(kuDemoFile::HEADER, kuDemoFile::HEADER + kuDemoFile::HEADER_LENGTH), Int(type)});
	}

	// A demo of every item kind: ints, hashed strings (some repeated), a dictionary and a
	// large block of bytes.
	static void WriteItems(kuDemoFile& demo, const Bytes& payload) {
		demo.WriteInt(42);
		demo.WriteHashString("models/monster.md5mesh");
		demo.WriteHashString("textures/wall");
		// The third string repeats the first, so it is stored as an index. The dictionary's
		// strings go through the same table, and its "textures/wall" repeats the second string.
		demo.WriteHashString("models/monster.md5mesh");
		kuDict dict;
		dict.Set("classname", "light");
		dict.Set("origin", "0 0 64");
		dict.Set("light", "textures/wall");
		demo.WriteDict(dict);
		// The length goes ahead of the block so that the reader can compare it before it takes the
		// bytes.
		demo.WriteInt(static_cast<int>(payload.size()));
		demo.Write(payload.data(), static_cast<int>(payload.size()));
		// An int after the block shows that the block used up exactly its own bytes.
		demo.WriteInt(-7);
	}
	static void CheckItems(kuDemoFile& demo, const Bytes& payload) {
		int v = 0;
		demo.ReadInt(v);
		EXPECT_EQ(v, 42);
		EXPECT_STREQ(demo.ReadHashString(), "models/monster.md5mesh");
		EXPECT_STREQ(demo.ReadHashString(), "textures/wall");
		EXPECT_STREQ(demo.ReadHashString(), "models/monster.md5mesh");
		kuDict dict;
		// A key set beforehand must be gone after ReadDict, which replaces the contents and
		// doesn't merge into them.
		dict.Set("stale", "1");
		demo.ReadDict(dict);
		EXPECT_EQ(dict.GetNumKeyVals(), 3);
		EXPECT_STREQ(dict.GetString("classname"), "light");
		EXPECT_STREQ(dict.GetString("origin"), "0 0 64");
		EXPECT_STREQ(dict.GetString("light"), "textures/wall");
		EXPECT_EQ(dict.FindKey("stale"), nullptr);
		demo.ReadInt(v);
		// Stops here on a mismatch, because the block read below would then be out of step with
		// the stream.
		ASSERT_EQ(v, static_cast<int>(payload.size()));
		Bytes back(payload.size());
		EXPECT_EQ(demo.Read(back.data(), static_cast<int>(back.size())), static_cast<int>(payload.size()));
		EXPECT_EQ(back, payload);
		demo.ReadInt(v);
		EXPECT_EQ(v, -7);
		// past the end: 0, and an int read there is 0
		v = 99;
		// The return value counts the bytes read. Since v held 99, the zero checked next must have
		// been stored by this call.
		EXPECT_EQ(demo.ReadInt(v), 0);
		EXPECT_EQ(v, 0);
	}
	// Gives the same 200000 bytes on each run, since the seed is fixed. Blocks of 500 alternate
	// between the pattern 0 to 15 and random bytes: index 499 is in block 0 and gives 499 & 15 =
	// 3, while index 500 opens a random block. The compressors so meet both data that packs well
	// and data that hardly packs.
	static Bytes Payload() {
		std::mt19937 rng(3);
		Bytes b(200000);
		for (size_t i = 0; i < b.size(); i++) {
			b[i] = (i / 500) % 2 ? static_cast<unsigned char>(rng()) : static_cast<unsigned char>(i & 15);
		}
		return b;
	}
};

TEST_F(DemoFileTest, EveryCompressionTypeRoundTripsAndTheTypeComesFromTheFile) {
	const Bytes payload = Payload();
	for (int type = 0; type <= 3; type++) {
		for (int preload = 0; preload < 2; preload++) {
			SCOPED_TRACE("type " + std::to_string(type) + " preload " + std::to_string(preload));
			cvarSystem->SetCVarInteger("com_compressDemos", type);
			{
				kuDemoFile demo;
				ASSERT_TRUE(demo.OpenForWriting("demos/items.demo"));
				WriteItems(demo, payload);
			}  // destroying the demo finishes and closes it
			const Bytes bytes = FileBytes("demos/items.demo");
			ASSERT_GE(bytes.size(), 30u);
			// The header is stored uncompressed whatever the type, so it can be compared directly.
			EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 30), Header(type));

			// read back under another setting: the header decides
			cvarSystem->SetCVarInteger("com_compressDemos", (type + 1) % 4);
			cvarSystem->SetCVarBool("com_preloadDemos", preload != 0);
			kuDemoFile demo;
			ASSERT_TRUE(demo.OpenForReading("demos/items.demo"));
			EXPECT_FALSE(demo.IsWriting());
			CheckItems(demo, payload);
			if (preload) {
				// Preloading shows in the name alone; the contents checked above are the same
				// either way.
				EXPECT_STREQ(demo.GetName(), "preloaded(demos/items.demo)");
			}
			// The next pass writes its demo first, and that is done with preloading off.
			cvarSystem->SetCVarBool("com_preloadDemos", false);
		}
	}
}

TEST_F(DemoFileTest, ARepeatedStringIsStoredOnceThenByIndex) {
	// With type 0 the stream is stored as it is, so the test can spell out its bytes.
	cvarSystem->SetCVarInteger("com_compressDemos", 0);
	{
		kuDemoFile demo;
		ASSERT_TRUE(demo.OpenForWriting("demos/hash.demo"));
		demo.WriteHashString("abc");
		demo.WriteHashString("xy");
		demo.WriteHashString("abc");
		demo.WriteHashString("ABC");  // case matters
	}
	// A new string is -1, its length and its text. The second "abc" is just index 0, its place in
	// order of first use, while "ABC" counts as new and is written in full.
	const Bytes expect = Cat(
	    {Header(0), Int(-1), Int(3), Text("abc"), Int(-1), Int(2), Text("xy"), Int(0), Int(-1), Int(3), Text("ABC")});
	EXPECT_EQ(FileBytes("demos/hash.demo"), expect);
}

TEST_F(DemoFileTest, UnknownTypesReadAsLzwAndHeaderlessFilesAsPlainStreams) {
	// type 7 in the header: the stream is LZW
	kuCompressor* lzw = kuCompressor::AllocLZW();
	// Catches the compressed bytes in memory. Returning len tells the compressor that the whole
	// write was taken.
	struct Sink : kuFile {
		Bytes data;
		int Write(const void* b, int len) override {
			data.insert(data.end(), static_cast<const unsigned char*>(b), static_cast<const unsigned char*>(b) + len);
			return len;
		}
	} sink;
	lzw->Init(&sink, true, 8);
	const Bytes items = Cat({Int(5), Int(-1), Int(4), Text("name")});
	lzw->Write(items.data(), static_cast<int>(items.size()));
	// Has to run before sink.data is used, as it writes out what the compressor still holds.
	lzw->FinishCompress();
	delete lzw;
	WriteRaw("demos/seven.demo", Cat({Header(7), sink.data}));
	{
		kuDemoFile demo;
		ASSERT_TRUE(demo.OpenForReading("demos/seven.demo"));
		int v = 0;
		demo.ReadInt(v);
		EXPECT_EQ(v, 5);
		EXPECT_STREQ(demo.ReadHashString(), "name");
	}
	// no header: every byte from the first is the stream
	WriteRaw("demos/bare.demo", Cat({Int(11), Int(-1), Int(2), Text("hi"), Int(0)}));
	kuDemoFile demo;
	// The cvar still asks for type 1 here, yet a file without the header is read as it stands.
	ASSERT_TRUE(demo.OpenForReading("demos/bare.demo"));
	int v = 0;
	demo.ReadInt(v);
	EXPECT_EQ(v, 11);
	EXPECT_STREQ(demo.ReadHashString(), "hi");
	// The last int in the file is 0, the index of "hi".
	EXPECT_STREQ(demo.ReadHashString(), "hi");
}

TEST_F(DemoFileTest, ADamagedIndexClosesTheDemoWithARecoverableError) {
	// After "a" the table has one entry, so 0 would be the sole valid index. 1 is just past it, -2
	// lies below the -1 that marks a new string, and 1000000 is far outside.
	const int indices[] = {1, -2, 1000000};
	for (int index : indices) {
		SCOPED_TRACE(index);
		WriteRaw("demos/bad.demo", Cat({Header(0), Int(-1), Int(1), Text("a"), Int(index)}));
		kuDemoFile demo;
		ASSERT_TRUE(demo.OpenForReading("demos/bad.demo"));
		EXPECT_STREQ(demo.ReadHashString(), "a");
		// Cleared after the good read, so the error counted below comes from the bad index.
		testCommon.Clear();
		EXPECT_THROW(demo.ReadHashString(), kuException);
		ASSERT_EQ(testCommon.errors.size(), 1u);
		EXPECT_EQ(testCommon.errors[0], "demo hash index out of range");
		EXPECT_FALSE(demo.IsOpen());
	}
}

TEST_F(DemoFileTest, DamagedLengthsAndCountsStopAtTheEndOfTheStream) {
	// a string length far beyond the data, and a dictionary count of two billion
	WriteRaw("demos/len.demo", Cat({Header(0), Int(-1), Int(0x7fffffff), Text("tiny")}));
	{
		kuDemoFile demo;
		ASSERT_TRUE(demo.OpenForReading("demos/len.demo"));
		// Four bytes are there but about two billion are claimed; the result is an empty string,
		// not the part that was found.
		EXPECT_STREQ(demo.ReadHashString(), "");
	}
	WriteRaw("demos/count.demo", Cat({Header(0), Int(0x7fffffff), Int(-1), Int(1), Text("k"), Int(0)}));
	kuDemoFile demo;
	ASSERT_TRUE(demo.OpenForReading("demos/count.demo"));
	kuDict dict;
	demo.ReadDict(dict);
	// The one whole pair is the new string "k" and index 0, which is "k" again. The stream then
	// ends, and so does the reading, long before the claimed count.
	EXPECT_EQ(dict.GetNumKeyVals(), 1);
	EXPECT_STREQ(dict.GetString("k"), "k");
}

// Random records of every item kind under every compression kind (4 reads as LZW), half of them
// closed by the end token as a recording writes it and half without, as older recordings are:
// every record comes back, then the end reads as 0, and the stream ends for good within the few
// bytes that a Huffman or arithmetic stream's closing bits may still decode into.
TEST_F(DemoFileTest, RandomRecordsRoundTripAndEndCleanlyUnderEveryKind) {
	for (int type = 0; type <= 4; type++) {
		for (unsigned seed = 1; seed <= 40; seed++) {
			// Even seeds write the closing zero, odd seeds leave it out: 20 of each for a type.
			const bool withEnd = seed % 2 == 0;
			SCOPED_TRACE("type " + std::to_string(type) + " seed " + std::to_string(seed));
			cvarSystem->SetCVarInteger("com_compressDemos", type);
			std::mt19937 rng(seed);
			const int count = 1 + static_cast<int>(rng() % 12);
			std::vector<int> kinds;
			std::vector<int> ints;
			std::vector<std::string> texts;
			{
				kuDemoFile demo;
				ASSERT_TRUE(demo.OpenForWriting("demos/items.demo"));
				for (int i = 0; i < count; i++) {
					const int kind = static_cast<int>(rng() % 3);
					kinds.push_back(kind);
					if (kind == 0) {
						ints.push_back(static_cast<int>(rng()));
						demo.WriteInt(ints.back());
					} else {
						std::string t;
						// Lengths run from 0 to 39, so empty strings occur too. Hashed strings
						// draw on three letters, which makes repeats, and so stored indices,
						// likelier.
						for (int n = static_cast<int>(rng() % 40); n > 0; n--) {
							t += static_cast<char>('a' + rng() % (kind == 1 ? 3 : 26));
						}
						texts.push_back(t);
						if (kind == 1) {
							demo.WriteHashString(t.c_str());
						} else {
							demo.WriteString(t.c_str());
						}
					}
				}
				if (withEnd) {
					demo.WriteInt(0);
				}
			}
			kuDemoFile demo;
			ASSERT_TRUE(demo.OpenForReading("demos/items.demo"));
			// Ints and texts were kept in separate lists, so each has its own position; both
			// string kinds share nextText.
			size_t nextInt = 0;
			size_t nextText = 0;
			for (int kind : kinds) {
				if (kind == 0) {
					int v = 0;
					EXPECT_EQ(demo.ReadInt(v), 4);
					EXPECT_EQ(v, ints[nextInt++]);
				} else if (kind == 1) {
					EXPECT_EQ(std::string(demo.ReadHashString()), texts[nextText++]);
				} else {
					kuStr t;
					demo.ReadString(t);
					EXPECT_EQ(std::string(t.c_str()), texts[nextText++]);
				}
			}
			// One check fits both halves: with the end token the zero is read from the stream,
			// without it the read finds the end and stores 0.
			int end = -1;
			demo.ReadInt(end);
			EXPECT_EQ(end, 0);
			// the closing bits give at most 7 more bytes, then the stream is over for good
			int past = -1;
			// Seven spare bytes make one full int and a short read of three, so two turns are
			// enough to reach the end. The loop stops at the first read that isn't whole.
			for (int i = 0; i < 2 && demo.ReadInt(past) == 4; i++) {
			}
			past = -1;
			EXPECT_EQ(demo.ReadInt(past), 0) << "the stream has ended";
			EXPECT_EQ(past, 0);
		}
	}
}

// A read that comes back short ends the stream, for files written before the end token: an int
// cut by the end reads as 0, and nothing is decoded after it.
TEST_F(DemoFileTest, AShortReadEndsTheStream) {
	for (int type = 0; type <= 3; type++) {
		SCOPED_TRACE(type);
		cvarSystem->SetCVarInteger("com_compressDemos", type);
		{
			kuDemoFile demo;
			ASSERT_TRUE(demo.OpenForWriting("demos/items.demo"));
			demo.WriteInt(3);
			demo.WriteInt(3);
			// Two bytes where an int needs four, leaving the stream cut in the middle of a value.
			const byte half[2] = {7, 9};
			demo.Write(half, 2);
		}
		kuDemoFile demo;
		ASSERT_TRUE(demo.OpenForReading("demos/items.demo"));
		int v = 0;
		demo.ReadInt(v);
		demo.ReadInt(v);
		EXPECT_EQ(v, 3);
		v = -1;
		EXPECT_LT(demo.ReadInt(v), 4);
		// The two bytes, taken as the low half of an int, would be 7 + 9 * 256 = 2311; a cut int
		// must give 0 instead.
		EXPECT_EQ(v, 0) << "an int cut by the end of the stream";
		v = -1;
		EXPECT_EQ(demo.ReadInt(v), 0);
		EXPECT_EQ(v, 0);
	}
}

TEST_F(DemoFileTest, FailedOpensLeaveNothingOpen) {
	kuDemoFile demo;
	EXPECT_FALSE(demo.OpenForReading("demos/no_such.demo"));
	EXPECT_FALSE(demo.IsOpen());
	int v = 5;
	// Reading a demo that isn't open still sets v, so a caller never goes on with its old value.
	EXPECT_EQ(demo.ReadInt(v), 0);
	EXPECT_EQ(v, 0);
	EXPECT_EQ(demo.WriteInt(1), 0);
	// Closing must also be harmless when nothing was opened.
	demo.Close();
}

TEST_F(DemoFileTest, LoggingWritesALinePerHashedString) {
	cvarSystem->SetCVarBool("com_logDemos", true);
	{
		kuDemoFile demo;
		ASSERT_TRUE(demo.OpenForWriting("demos/log.demo"));
		demo.SetLog(true, "cmd 3");
		demo.WriteHashString("one");
		// Switches off the line per string, so "two" leaves no trace; the direct Log call below
		// still writes.
		demo.SetLog(false, nullptr);
		demo.WriteHashString("two");
		demo.Log("done\n");
		demo.Log("");
	}
	const Bytes log = FileBytes("demowrite.log");
	const std::string text(log.begin(), log.end());
	EXPECT_NE(text.find("cmd 3 > Writing hash string"), std::string::npos);
	// The second search starts one character after the first match, so finding nothing proves that
	// exactly one such line was written.
	EXPECT_EQ(text.find("Writing hash string", text.find("Writing hash string") + 1), std::string::npos);
	EXPECT_NE(text.find("done"), std::string::npos);
}

}  // namespace
