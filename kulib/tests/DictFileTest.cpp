/*
 * Sends a kuDict through its three stored forms and back: a binary file, INI text in which the
 * path of a key becomes its section, and a bit message with a packed count. Files are kept in
 * memory, so a test can compare the exact bytes, cut them short or supply broken ones, then read
 * straight back from the same object. Targets of a read often start with a "stale" entry, which
 * must be gone afterwards. Binary failures throw and are recorded in testCommon.errors, while the
 * INI and message forms report through warnings or a false result; the fixture clears these
 * records before each test.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "framework/console/CVarSystem.h"
#include "framework/files/File.h"
#include "kulib/BitMsg.h"
#include "kulib/CmdArgs.h"
#include "kulib/Dict.h"
#include "kulib/tests/DictTestHelpers.h"
#include "tests/support/TestCommon.h"

namespace {

class DictFileTest : public testing::Test {
protected:
	void SetUp() override { testCommon.Clear(); }
};

// The dictionary of the INI self-test command.
kuDict IniTestDict() {
	// The order is deliberate: the keys without a section come last and section1/section3 comes
	// before section1 itself, so the writer cannot simply follow the order of insertion.
	return MakeDict({{"section1/section3/a", "-1"},
	                 {"section1/section3/b", "0"},
	                 {"section1/section3/c", "3"},
	                 {"section2/d", "4.000000"},
	                 {"section2/e", "-5.000000"},
	                 {"section2/f", "1"},
	                 {"section1/g", "0"},
	                 {"section1/h", "test1"},
	                 {"i", "1234"},
	                 {"j", "9"}});
}

// Each entry carries one hazard for a text form: an empty value, bytes above 127, characters that
// need escaping, a value with its own quotes, outer blanks, and keys one and two folders deep.
kuDict Awkward() {
	return MakeDict({{"plain", "value"},
	                 {"empty", ""},
	                 {"high", "caf\xC3\xA9 \xFF"},
	                 {"escapes", "line\nfeed \"quoted\" tab\t back\\slash"},
	                 {"folder/leaf", "x"},
	                 {"folder/sub/leaf", "y"},
	                 {"starts", "\"with a quote\""},
	                 {"spaces", "  padded  "}});
}

/*
    Binary form
*/

TEST_F(DictFileTest, BinaryFormBytes) {
	// The form is a 4-byte count, low byte first, followed by each key and value with its
	// terminating zero. An empty dictionary is therefore four zero bytes.
	kuTestMemoryFile empty;
	kuDict().WriteToFileHandle(&empty);
	EXPECT_EQ(empty.bytes, (std::vector<byte>{0, 0, 0, 0}));

	kuTestMemoryFile one;
	MakeDict({{"a", "b"}}).WriteToFileHandle(&one);
	EXPECT_EQ(one.bytes, (std::vector<byte>{1, 0, 0, 0, 'a', 0, 'b', 0}));
}

TEST_F(DictFileTest, BinaryFormRoundTrips) {
	const kuDict original = Awkward();
	kuTestMemoryFile f;
	original.WriteToFileHandle(&f);
	kuDict back = MakeDict({{"stale", "1"}});
	back.ReadFromFileHandle(&f);
	EXPECT_EQ(Pairs(back), Pairs(original));
	EXPECT_TRUE(testCommon.errors.empty());
}

TEST_F(DictFileTest, BinaryFormTextLimits) {
	kuTestMemoryFile f;
	// 1022 characters is the longest text accepted. One more is refused at writing, which both
	// throws and records an error, so no file is produced that the reader would reject.
	MakeDict({{"k", std::string(1022, 'v').c_str()}}).WriteToFileHandle(&f);
	kuDict back;
	back.ReadFromFileHandle(&f);
	EXPECT_EQ(strlen(back.GetString("k")), 1022u);

	kuTestMemoryFile tooLong;
	EXPECT_THROW(MakeDict({{"k", std::string(1023, 'v').c_str()}}).WriteToFileHandle(&tooLong), kuException);
	ASSERT_EQ(testCommon.errors.size(), 1u);
	EXPECT_EQ(testCommon.errors[0], "kuDict::WriteToFileHandle: bad string");
}

// A short file used to leave undefined bytes in the key buffer and store
// them, and a huge count kept reading past the end.
TEST_F(DictFileTest, BinaryReaderRefusesShortAndCorruptFiles) {
	kuTestMemoryFile whole;
	MakeDict({{"key", "value"}, {"other", "text"}}).WriteToFileHandle(&whole);
	// The whole file is 25 bytes: 4 for the count, 10 for the first pair and 11 for the second.
	// Every shorter length must fail, even one that ends neatly after the first pair, because the
	// count promises two. Pairs read before the end are discarded as well.
	for (size_t cut = 0; cut < whole.bytes.size(); cut++) {
		testCommon.Clear();
		kuTestMemoryFile f(std::vector<byte>(whole.bytes.begin(), whole.bytes.begin() + cut));
		kuDict d = MakeDict({{"stale", "1"}});
		EXPECT_THROW(d.ReadFromFileHandle(&f), kuException) << cut;
		EXPECT_EQ(d.GetNumKeyVals(), 0) << cut;
		ASSERT_EQ(testCommon.errors.size(), 1u);
		EXPECT_EQ(testCommon.errors[0], "kuDict::ReadFromFileHandle: unexpected end of file");
	}

	// The count is 2147483647 but only one pair follows, so the read must stop at the end of the
	// file and keep nothing.
	std::vector<byte> huge = {0xFF, 0xFF, 0xFF, 0x7F, 'a', 0, 'b', 0};
	kuTestMemoryFile hugeFile(huge);
	kuDict d;
	EXPECT_THROW(d.ReadFromFileHandle(&hugeFile), kuException);
	EXPECT_EQ(d.GetNumKeyVals(), 0);

	std::vector<byte> unterminated = {1, 0, 0, 0};
	// 1100 characters without a zero exceed the text limit before the file runs out, so the error
	// is "bad string" and not an unexpected end.
	unterminated.insert(unterminated.end(), 1100, 'x');
	kuTestMemoryFile unterminatedFile(unterminated);
	// The huge count above has already recorded an error, and the check below looks at the first
	// entry.
	testCommon.Clear();
	EXPECT_THROW(d.ReadFromFileHandle(&unterminatedFile), kuException);
	EXPECT_EQ(testCommon.errors[0], "kuDict::ReadFromFileHandle: bad string");

	// Read as a signed number this count is -2. It is treated as no entries and does not throw.
	kuTestMemoryFile negative(std::vector<byte>{0xFE, 0xFF, 0xFF, 0xFF});
	d.ReadFromFileHandle(&negative);
	EXPECT_EQ(d.GetNumKeyVals(), 0);
}

/*
    INI form
*/

TEST_F(DictFileTest, IniFormOfTheSelfTestDictionary) {
	kuTestMemoryFile f;
	IniTestDict().WriteToIniFile(&f);
	// Keys without a section must come first, since after a header they would be read as part of
	// that section. Here a blank line precedes each header.
	EXPECT_EQ(f.Text(),
	          "i=\"1234\"\n"
	          "j=\"9\"\n"
	          "\n"
	          "[section1]\n"
	          "g=\"0\"\n"
	          "h=\"test1\"\n"
	          "\n"
	          "[section1/section3]\n"
	          "a=\"-1\"\n"
	          "b=\"0\"\n"
	          "c=\"3\"\n"
	          "\n"
	          "[section2]\n"
	          "d=\"4.000000\"\n"
	          "e=\"-5.000000\"\n"
	          "f=\"1\"\n");
	kuDict back;
	EXPECT_TRUE(back.ReadFromIniFile(&f));
	// The checksum must agree even though the file lists the keys in a different order from the
	// dictionary it came from.
	EXPECT_EQ(back.Checksum(), IniTestDict().Checksum());
	EXPECT_TRUE(testCommon.warnings.empty());
}

TEST_F(DictFileTest, IniFormWithOnlySectionsAndRepeatedSections) {
	kuTestMemoryFile f;
	// a/b/c stands between two keys of section a, so that header appears twice, and reading has to
	// bring both parts back under the same prefix. Without keys outside a section, no blank lines
	// are written.
	MakeDict({{"a/a", "1"}, {"a/b/c", "2"}, {"a/d", "3"}}).WriteToIniFile(&f);
	// A section that comes back after another one is written again.
	EXPECT_EQ(f.Text(), "[a]\na=\"1\"\n[a/b]\nc=\"2\"\n[a]\nd=\"3\"\n");
	kuDict back;
	EXPECT_TRUE(back.ReadFromIniFile(&f));
	EXPECT_EQ(back.Checksum(), MakeDict({{"a/a", "1"}, {"a/b/c", "2"}, {"a/d", "3"}}).Checksum());
}

// Values starting with a double quote lost their first and last characters to a
// second unquoting; bytes above 127 and escapes must survive as well.
TEST_F(DictFileTest, IniFormRoundTripsAwkwardValues) {
	const kuDict original = Awkward();
	kuTestMemoryFile f;
	original.WriteToIniFile(&f);
	kuDict back;
	EXPECT_TRUE(back.ReadFromIniFile(&f)) << f.Text();
	EXPECT_EQ(back.Checksum(), original.Checksum()) << f.Text();
	EXPECT_STREQ(back.GetString("starts"), "\"with a quote\"");
	EXPECT_STREQ(back.GetString("high"), "caf\xC3\xA9 \xFF");
	EXPECT_STREQ(back.GetString("escapes"), "line\nfeed \"quoted\" tab\t back\\slash");
	EXPECT_TRUE(testCommon.warnings.empty());
}

// The lexer already resolves the quoted value; unquoting it a second time cut
// the first and last characters off any value that itself begins with a quote.
TEST_F(DictFileTest, IniReaderUnquotesAValueOnlyOnce) {
	// Pairs a value with the exact line expected for it. The last value has four characters:
	// quote, backslash, n, quote. Escaping the quotes and the backslash makes seven, and the outer
	// quotes make nine. Reading must undo just that one layer.
	const struct {
		const char* value;
		const char* line;
	} cases[] = {
	    {"\"with a quote\"", "k=\"\\\"with a quote\\\"\"\n"},
	    {"\"", "k=\"\\\"\"\n"},
	    {"\"open", "k=\"\\\"open\"\n"},
	    {"\"\\n\"", "k=\"\\\"\\\\n\\\"\"\n"},
	};
	for (const auto& c : cases) {
		kuTestMemoryFile f;
		MakeDict({{"k", c.value}}).WriteToIniFile(&f);
		EXPECT_EQ(f.Text(), c.line);
		kuDict back;
		EXPECT_TRUE(back.ReadFromIniFile(&f)) << c.line;
		// The default "missing" tells a lost key apart from one that came back empty.
		EXPECT_STREQ(back.GetString("k", "missing"), c.value) << c.line;
	}
}

// A long value travels whole as long as its quoted form fits the quoting buffer; beyond that it is reported.
TEST_F(DictFileTest, IniFormOfLongValues) {
	const std::string longest(16000, 'x');
	kuTestMemoryFile f;
	// Quoting adds two characters: 16002 still fit, while 16385 do not. The entry that fails costs
	// one warning and is left out, and the other is still written.
	MakeDict({{"long", longest.c_str()}, {"toolong", std::string(16383, 'y').c_str()}}).WriteToIniFile(&f);
	ASSERT_EQ(testCommon.warnings.size(), 1u);
	EXPECT_EQ(testCommon.warnings[0], "kuDict::WriteToIniFile: can't write key 'toolong'");
	kuDict back;
	EXPECT_TRUE(back.ReadFromIniFile(&f));
	EXPECT_EQ(Pairs(back), std::vector<std::string>{"long=" + longest});
}

TEST_F(DictFileTest, IniFormKeepsEveryByteOfAValue) {
	kuDict original;
	for (int c = 1; c < 256; c++) {
		// The byte sits between two visible characters, so trimming or quoting at the ends of a
		// value cannot hide a loss. Zero is not tried because it would end the string.
		const char value[4] = {'<', static_cast<char>(c), '>', 0};
		std::string key = "v";
		key += std::to_string(c);
		original.Set(key.c_str(), value);
	}
	// The same bytes once more in a single value, where each one also has to survive next to its
	// neighbours.
	std::string all;
	for (int c = 1; c < 256; c++) {
		all += static_cast<char>(c);
	}
	original.Set("all", all.c_str());
	kuTestMemoryFile f;
	original.WriteToIniFile(&f);
	kuDict back;
	EXPECT_TRUE(back.ReadFromIniFile(&f));
	EXPECT_EQ(back.GetNumKeyVals(), original.GetNumKeyVals());
	// Looks each entry up by key, so the order in which the reader stored them does not matter.
	for (int i = 0; i < original.GetNumKeyVals(); i++) {
		const kuKeyValue* kv = original.GetKeyVal(i);
		EXPECT_STREQ(back.GetString(kv->GetKey().c_str(), "missing"), kv->GetValue().c_str()) << kv->GetKey().c_str();
	}
	EXPECT_TRUE(testCommon.warnings.empty());
}

// Keys the reader cannot take back were written anyway (or dropped without a
// word when their section was empty); they are reported and left out.
TEST_F(DictFileTest, IniWriterReportsKeysItCannotWrite) {
	// Six of the seven entries must fail: an empty section name, a space in a key, a leading
	// digit, bytes above 127, a space in a section, and 9000 quotes that double to 18000
	// characters when escaped. The last has a good key and fails on size alone.
	const kuDict d = MakeDict({{"/rootless", "1"},
	                           {"has space", "2"},
	                           {"ok", "3"},
	                           {"9digit", "4"},
	                           {"caf\xC3\xA9", "5"},
	                           {"sec tion/name", "6"},
	                           {"big", std::string(9000, '"').c_str()}});
	kuTestMemoryFile f;
	d.WriteToIniFile(&f);
	EXPECT_EQ(f.Text(), "ok=\"3\"\n");
	ASSERT_EQ(testCommon.warnings.size(), 6u);
	for (const std::string& w : testCommon.warnings) {
		// Searching backwards from position 0 can match only at the start, so this is a prefix
		// test.
		EXPECT_EQ(w.rfind("kuDict::WriteToIniFile: can't write key '", 0), 0u) << w;
	}
	kuDict back;
	EXPECT_TRUE(back.ReadFromIniFile(&f));
	EXPECT_EQ(Pairs(back), std::vector<std::string>{"ok=3"});
}

TEST_F(DictFileTest, IniReaderEdges) {
	struct Case {
		const char* text;
		bool result;
		std::vector<std::string> pairs;
	};
	// A false result still keeps the pairs read before the broken line. A section without keys
	// leaves no trace, a repeated key takes the later value, and a quoted key is skipped without
	// failing the file. In an unquoted value, runs of blanks shrink to one.
	const Case cases[] = {
	    {"", true, {}},              // an empty file is an empty dictionary
	    {"a=\"1\"", true, {"a=1"}},  // no final line feed: the last byte stays
	    {"a=1", true, {"a=1"}},
	    {"a=\"1\"\n[s]\nb=\"2\"\n", true, {"a=1", "s/b=2"}},
	    {"// comment\na=\"1\" // trailing\n/* block */\n", true, {"a=1"}},
	    {"a=\"1\"\nhas space=\"2\"\nc=\"3\"\n", false, {"a=1"}},  // stops at the broken line
	    {"a=\"1\"\nb \"2\"\n", false, {"a=1"}},
	    {"[s\nb=\"2\"\n", false, {}},
	    {"a=\"1\"\n[s]\n", true, {"a=1"}},
	    {"a=\"1\"\na=\"2\"\n", true, {"a=2"}},
	    {"\"quoted\"=\"1\"\n", true, {}},
	    {"a=x y  z\n", true, {"a=x y z"}},
	};
	for (const Case& c : cases) {
		testCommon.Clear();
		kuTestMemoryFile f((std::string(c.text)));
		kuDict d = MakeDict({{"stale", "1"}});
		EXPECT_EQ(d.ReadFromIniFile(&f), c.result) << c.text;
		EXPECT_EQ(Pairs(d), c.pairs) << c.text;
	}
	testCommon.Clear();
	// Keys that differ only in case count as the same key, so the second line draws the warning.
	kuTestMemoryFile twice(std::string("a=\"1\"\nA=\"2\"\n"));
	kuDict d;
	d.ReadFromIniFile(&twice);
	ASSERT_EQ(testCommon.warnings.size(), 1u);
	EXPECT_NE(testCommon.warnings[0].find("'A' already defined"), std::string::npos);
}

TEST_F(DictFileTest, IniReaderOfAShortReadLeavesTheDictionary) {
	// Delivers half of what is asked for: 3 of the 6 bytes here. The reader must notice this
	// before it clears the dictionary, which is why the old entry is still there afterwards,
	// unlike after a syntax error.
	class kuShortFile : public kuTestMemoryFile {
	public:
		using kuTestMemoryFile::kuTestMemoryFile;
		int Read(void* buffer, int len) override { return kuTestMemoryFile::Read(buffer, len / 2); }
	};
	kuShortFile f(std::string("a=\"1\"\n"));
	kuDict d = MakeDict({{"kept", "1"}});
	EXPECT_FALSE(d.ReadFromIniFile(&f));
	EXPECT_EQ(Pairs(d), std::vector<std::string>{"kept=1"});
}

TEST_F(DictFileTest, SelfTestCommandPasses) {
	// The self-test writes and reads back through the save path the test harness set up.
	kuCmdArgs args;
	// Finds the command by walking the registered links. The loop leaves null if the name is
	// absent, so the assertion has to come before link is used.
	kuCommandLink* link = CommandLinks();
	for (; link != nullptr; link = link->next) {
		if (strcmp(link->cmdName, "TestDictIniFile") == 0) {
			break;
		}
	}
	ASSERT_NE(link, nullptr);
	EXPECT_STREQ(link->description, "Tests the writing/reading of various items in a dict to/from an ini file");
	link->function(args);
	// The command returns nothing, so its verdict can only be read from the text it printed.
	EXPECT_NE(testCommon.prints.find("[^2PASSED^0] Dictionaries match.\n"), std::string::npos) << testCommon.prints;
	EXPECT_NE(testCommon.prints.find("section1/section3/a=-1\n"), std::string::npos);
}

/*
    Serializer form
*/

TEST_F(DictFileTest, SerializerFormRoundTripsAndStartsWithThePackedCount) {
	kuDict big;
	// 200 entries push the count past the 127 that fit in one packed byte. The low seven bits, 72,
	// go first with the continuation bit added, giving 0xC8, and the remaining 1 follows.
	for (int i = 0; i < 200; i++) {
		big.Set(("key" + std::to_string(i)).c_str(), std::to_string(i * 7).c_str());
	}
	std::vector<byte> buffer(8192);
	kuBitMsg msg;
	msg.InitWrite(buffer.data(), static_cast<int>(buffer.size()));
	kuSerializer w(msg, true);
	big.Serialize(w);
	EXPECT_EQ(buffer[0], 0xC8);
	EXPECT_EQ(buffer[1], 0x01);
	EXPECT_EQ(buffer[2], 'k');

	kuDict back = MakeDict({{"stale", "1"}});
	// Reads the message just written, without a separate InitRead.
	kuSerializer r(msg, false);
	back.Serialize(r);
	EXPECT_EQ(Pairs(back), Pairs(big));

	// Starts the message over in the same buffer, so GetSize covers only the small dictionary;
	// bytes of the larger one remain beyond it and must stay out of the comparison.
	msg.InitWrite(buffer.data(), static_cast<int>(buffer.size()));
	kuSerializer small(msg, true);
	kuDict ab = MakeDict({{"a", "b"}});
	ab.Serialize(small);
	EXPECT_EQ(std::vector<byte>(buffer.begin(), buffer.begin() + msg.GetSize()),
	          (std::vector<byte>{0x01, 'a', 0, 'b', 0}));

	// Bytes above 127 travel as "." in this form.
	msg.InitWrite(buffer.data(), static_cast<int>(buffer.size()));
	kuSerializer w2(msg, true);
	kuDict high = MakeDict({{"k", "caf\xE9"}});
	high.Serialize(w2);
	kuSerializer r2(msg, false);
	back.Serialize(r2);
	EXPECT_STREQ(back.GetString("k"), "caf.");
}

// A count beyond what the message holds used to read empty strings up to
// four billion times; a cut message is refused with a warning.
TEST_F(DictFileTest, SerializerReaderRefusesTruncatedMessages) {
	std::vector<byte> buffer(256);
	kuBitMsg msg;
	msg.InitWrite(buffer.data(), static_cast<int>(buffer.size()));
	kuSerializer w(msg, true);
	kuDict d = MakeDict({{"alpha", "one"}, {"beta", "two"}});
	d.Serialize(w);
	const int size = msg.GetSize();
	// The full message is 20 bytes, one for the count and 19 for the two pairs. Every shorter
	// prefix must leave the dictionary empty, including one that ends between the pairs.
	for (int cut = 0; cut < size; cut++) {
		testCommon.Clear();
		kuBitMsg r;
		r.InitRead(buffer.data(), cut);
		kuSerializer ser(r, false);
		kuDict back = MakeDict({{"stale", "1"}});
		back.Serialize(ser);
		EXPECT_EQ(back.GetNumKeyVals(), 0) << cut;
		// With no bytes at all, only the empty result is required; whether a warning appears is
		// left open.
		if (cut > 0) {
			EXPECT_EQ(testCommon.warnings.size(), 1u) << cut;
		}
	}
	// The first five bytes unpack to 4294967295, four groups of seven one bits and a last group of
	// four, while the message holds a single pair. That pair must not be kept either.
	const byte huge[] = {0xFF, 0xFF, 0xFF, 0xFF, 0x0F, 'a', 0, 'b', 0};
	kuBitMsg r;
	r.InitRead(huge, sizeof(huge));
	kuSerializer ser(r, false);
	kuDict back;
	back.Serialize(ser);
	EXPECT_EQ(back.GetNumKeyVals(), 0);
}

}  // namespace
