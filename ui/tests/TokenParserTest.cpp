// The GUI token stream: shared token table, reads and reports, and the map's token cache file
// written, read back, refused when damaged and read by the Python reader.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "kulib/Heap.h"
#include "ui/TokenParser.h"
#include "ui/tests/GuiTestSupport.h"

namespace {

class TokenParserTest : public GuiTest {
protected:
	std::vector<uint8_t> Bytes(const std::string& rel) {
		const std::string s = Contents(rel);
		return std::vector<uint8_t>(s.begin(), s.end());
	}
	void PutBytes(const std::string& rel, const std::vector<uint8_t>& b) { Put(rel, std::string(b.begin(), b.end())); }
};

TEST_F(TokenParserTest, CacheRoundTripKeepsEveryTokenAndUsesBigEndianCounts) {
	kuTokenParser out;
	Tokens(out, "windowDef Desk { rect 0, 0, 640, 480 text \"a b\" x 0x1F y 1.5 }", "guis/a.gui");
	Tokens(out, "windowDef Desk { name 'c' }", "guis/b.gui");
	out.WriteToFile("generated/guis/m.bgui");
	const std::vector<uint8_t> bytes = Bytes("generated/guis/m.bgui");
	ASSERT_GT(bytes.size(), 16u);
	// list count 2, big-endian; the first name's length little-endian
	EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 4), (std::vector<uint8_t>{0, 0, 0, 2}));
	EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 4, bytes.begin() + 8), (std::vector<uint8_t>{10, 0, 0, 0}));

	kuTokenParser in;
	in.LoadFromFile("generated/guis/m.bgui");
	EXPECT_TRUE(in.IsPreloaded());
	ASSERT_EQ(in.NumTokens(), out.NumTokens());
	for (const char* name : {"guis/a.gui", "guis/B.GUI"}) {
		ASSERT_TRUE(out.StartParsing(name));
		ASSERT_TRUE(in.StartParsing(name));
		kuToken a, b;
		int n = 0;
		while (out.ReadToken(&a)) {
			ASSERT_TRUE(in.ReadToken(&b));
			EXPECT_STREQ(a.c_str(), b.c_str());
			EXPECT_EQ(a.type, b.type);
			EXPECT_EQ(a.subtype, b.subtype);
			n++;
		}
		EXPECT_FALSE(in.ReadToken(&b));
		EXPECT_GT(n, 3);
	}
	// a cache that came from a file is never written back
	PutWritten("generated/guis/m.bgui", "x");
	in.WriteToFile("generated/guis/m.bgui");
	EXPECT_EQ(Contents("generated/guis/m.bgui"), "x");
}

TEST_F(TokenParserTest, EqualTokensShareOneEntryAndCaseMakesTwo) {
	kuTokenParser p;
	Tokens(p, "Foo foo Foo 1 1", "a.gui");
	Tokens(p, "foo 1 \"foo\"", "b.gui");
	// Foo, foo, 1, and the string "foo" (another type)
	EXPECT_EQ(p.NumTokens(), 4);
	EXPECT_EQ(p.TokenList(0).indexes[0], p.TokenList(0).indexes[2]);
	EXPECT_NE(p.TokenList(0).indexes[0], p.TokenList(0).indexes[1]);
	EXPECT_EQ(p.TokenList(1).indexes[0], p.TokenList(0).indexes[1]);
}

// A table read from a cache file joins the search for equal tokens; of two equal entries, which a cache file may
// hold though no writer makes one, the first is the one a new load reuses.
TEST_F(TokenParserTest, ALoadedCachesTokensAreFoundAgainTheFirstOfTwoFirst) {
	kuTokenParser made;
	Tokens(made, "a");
	const binaryToken_t a = made.Token(0);
	std::vector<uint8_t> bytes = {0, 0, 0, 0, 0, 0, 0, 2};  // no lists; two tokens
	for (int copy = 0; copy < 2; copy++) {
		bytes.insert(bytes.end(), {1, 0, 0, 0, 'a', a.type, (uint8_t)(a.subtype >> 8), (uint8_t)a.subtype});
	}
	PutWritten("generated/guis/twice.bgui", std::string(bytes.begin(), bytes.end()));
	kuTokenParser p;
	p.LoadFromFile("generated/guis/twice.bgui");
	ASSERT_EQ(p.NumTokens(), 2);
	Tokens(p, "b a b", "guis/b.gui");
	EXPECT_EQ(p.NumTokens(), 3);
	EXPECT_EQ(p.TokenList(0).indexes[1], 0);
	EXPECT_EQ(p.TokenList(0).indexes[2], 2);
}

TEST_F(TokenParserTest, StartParsingIgnoresCaseAndAlwaysRewinds) {
	kuTokenParser p;
	Tokens(p, "a b c", "guis/Main.gui");
	kuToken t;
	ASSERT_TRUE(p.ReadToken(&t));
	EXPECT_FALSE(p.StartParsing("guis/other.gui"));
	EXPECT_EQ(p.Position(), 0);
	EXPECT_EQ(p.CurrentList(), -1);
	EXPECT_FALSE(p.ReadToken(&t));
	ASSERT_TRUE(p.StartParsing("GUIS/MAIN.GUI"));
	ASSERT_TRUE(p.ReadToken(&t));
	EXPECT_STREQ(t.c_str(), "a");
}

TEST_F(TokenParserTest, ValueReadsAndTheirReports) {
	struct case_t {
		const char* text;
		char kind;  // i int, f float, b bool
		float value;
		const char* report;  // empty: none
	} cases[] = {
	    {"5", 'i', 5, ""},
	    {"- 5", 'i', -5, ""},
	    {"- foo", 'i', 0, "expected a number but found 'foo'"},
	    {"foo", 'i', 0, "expected integer value, found 'foo'"},
	    {"2.5", 'i', 2, ""},  // a decimal float is not the bare float kind
	    {"", 'i', 0, "couldn't read expected integer"},
	    {"1.5", 'f', 1.5f, ""},
	    {"- 2", 'f', -2, ""},
	    {"name", 'f', 0, "expected float value, found 'name'"},
	    {"", 'f', 0, "couldn't read expected floating point number"},
	    {"1", 'b', 1, ""},
	    {"0", 'b', 0, ""},
	    {"true", 'b', 0, "couldn't read expected boolean"},
	};
	for (const case_t& c : cases) {
		SCOPED_TRACE(c.text);
		testCommon.Clear();
		kuTokenParser p;
		Tokens(p, c.text);
		float got = 0;
		if (c.kind == 'i') {
			got = (float)p.ParseInt();
		} else if (c.kind == 'f') {
			got = p.ParseFloat();
		} else {
			got = p.ParseBool() ? 1.0f : 0.0f;
		}
		EXPECT_EQ(got, c.value);
		if (c.report[0]) {
			EXPECT_TRUE(Warned(c.report));
		} else {
			EXPECT_TRUE(testCommon.warnings.empty());
		}
	}
	// "true" is reported twice: not a number, and no boolean
	EXPECT_EQ(testCommon.warnings.size(), 2u);
}

TEST_F(TokenParserTest, ParseFloatWithAFlagWarnsAndSetsIt) {
	kuTokenParser p;
	Tokens(p, "name 3");
	bool error = false;
	EXPECT_EQ(p.ParseFloat(&error), 0.0f);
	EXPECT_TRUE(error);
	EXPECT_TRUE(Warned("expected float value, found 'name'"));
	EXPECT_EQ(p.ParseFloat(&error), 3.0f);
	EXPECT_FALSE(error);
}

TEST_F(TokenParserTest, NumbersAreComputedFromTheirText) {
	kuTokenParser p;
	Tokens(p, "0x10 7 2.25");
	kuToken t;
	const double values[] = {16, 7, 2.25};
	for (double v : values) {
		ASSERT_TRUE(p.ReadToken(&t));
		EXPECT_EQ(t.subtype & NUMBER_VALUESVALID, 0);
		EXPECT_EQ(t.DoubleValue(), v);
	}
}

// Parsers read one token ahead and give it back: at the end of a list that must work, and at
// its start it only warns.
TEST_F(TokenParserTest, UnreadAfterTheLastTokenWorksAndAtTheStartOnlyWarns) {
	kuTokenParser p;
	Tokens(p, "a b");
	kuToken t;
	p.UnreadToken(&t);
	EXPECT_TRUE(Warned("unread token twice"));
	EXPECT_EQ(p.Position(), 0);
	ASSERT_TRUE(p.ReadToken(&t));
	ASSERT_TRUE(p.ReadToken(&t));
	EXPECT_FALSE(p.ReadToken(&t));
	p.UnreadToken(&t);
	ASSERT_TRUE(p.ReadToken(&t));
	EXPECT_STREQ(t.c_str(), "b");
	EXPECT_TRUE(testCommon.fatalErrors.empty());
}

TEST_F(TokenParserTest, DamagedCachesAreDroppedWhole) {
	kuTokenParser good;
	Tokens(good, "windowDef D { rect 0, 0, 1, 1 }", "guis/a.gui");
	good.WriteToFile("generated/guis/g.bgui");
	const std::vector<uint8_t> bytes = Bytes("generated/guis/g.bgui");
	ASSERT_GT(bytes.size(), 20u);

	std::vector<std::vector<uint8_t>> damaged;
	for (size_t cut = 1; cut < bytes.size(); cut++) {
		damaged.emplace_back(bytes.begin(), bytes.begin() + cut);
	}
	auto patched = [&](size_t at, std::vector<uint8_t> with) {
		std::vector<uint8_t> b = bytes;
		std::copy(with.begin(), with.end(), b.begin() + at);
		return b;
	};
	damaged.push_back(patched(0, {0x80, 0, 0, 0}));     // negative list count
	damaged.push_back(patched(0, {0x7f, 0, 0, 0}));     // huge list count
	damaged.push_back(patched(4, {0xff, 0xff, 0, 0}));  // string longer than the file
	damaged.push_back(patched(4, {0, 0, 0, 0x80}));     // negative string length
	// first index out of the table (after count 4, name "guis/a.gui", index count 4)
	damaged.push_back(patched(4 + 4 + 10 + 4, {0x7f, 0xff}));
	damaged.push_back(patched(4 + 4 + 10 + 4, {0xff, 0xff}));
	for (size_t i = 0; i < damaged.size(); i++) {
		SCOPED_TRACE(i);
		testCommon.Clear();
		PutBytes("generated/guis/bad.bgui", damaged[i]);
		kuTokenParser p;
		Tokens(p, "left over");
		p.LoadFromFile("generated/guis/bad.bgui");
		EXPECT_EQ(p.NumTokens(), 0);
		EXPECT_EQ(p.NumLists(), 0);
		EXPECT_FALSE(p.IsPreloaded());
		EXPECT_TRUE(Warned("is damaged"));
	}
	// a missing cache leaves the stream empty without a warning
	testCommon.Clear();
	kuTokenParser p;
	p.LoadFromFile("generated/guis/none.bgui");
	EXPECT_EQ(p.NumLists(), 0);
	EXPECT_TRUE(testCommon.warnings.empty());
}

// 16-bit indexes address 32768 tokens; one more and the map's GUIs are not cached, while the
// stream itself still reads every token right.
TEST_F(TokenParserTest, MoreTokensThanIndexesAddressAreNotCached) {
	std::string text;
	for (int i = 0; i < kuTokenParser::MAX_TOKENS + 1; i++) {
		text += "n" + std::to_string(i) + " ";
	}
	kuTokenParser p;
	Tokens(p, text);
	ASSERT_EQ(p.NumTokens(), kuTokenParser::MAX_TOKENS + 1);
	kuToken t;
	for (int i = 0; i <= kuTokenParser::MAX_TOKENS; i++) {
		ASSERT_TRUE(p.ReadToken(&t));
	}
	EXPECT_STREQ(t.c_str(), ("n" + std::to_string(kuTokenParser::MAX_TOKENS)).c_str());
	p.WriteToFile("generated/guis/big.bgui");
	EXPECT_EQ(Contents("generated/guis/big.bgui"), "<missing>");
}

TEST_F(TokenParserTest, ThePythonReaderReadsTheCache) {
	kuTokenParser p;
	Tokens(p, "windowDef D { text \"hi\" rect 1, 2, 3, 4 }", "guis/a.gui");
	p.WriteToFile("generated/guis/py.bgui");
	int status = 0;
	const std::string json = ReadCacheWithPython("generated/guis/py.bgui", status);
	ASSERT_EQ(status, 0);
	std::string expected = "[{\"file\": \"guis/a.gui\", \"tokens\": [";
	ASSERT_TRUE(p.StartParsing("guis/a.gui"));
	kuToken t;
	for (bool first = true; p.ReadToken(&t); first = false) {
		expected += std::string(first ? "" : ", ") + "[\"" + t.c_str() + "\", " + std::to_string(t.type) + ", " +
		            std::to_string(t.subtype & 0xffff) + "]";
	}
	expected += "]}]\n";
	EXPECT_EQ(json, expected);
	// and refuses a damaged one
	PutWritten("generated/guis/py.bgui", Contents("generated/guis/py.bgui").substr(0, 30));
	ReadCacheWithPython("generated/guis/py.bgui", status);
	EXPECT_NE(status, 0);
	EXPECT_NE(json.find("[\"hi\", 1, 2]"), std::string::npos);
}

TEST_F(TokenParserTest, CacheReaderSurvivesEveryFailedAllocation) {
	kuTokenParser good;
	Tokens(good, "windowDef D { rect 0, 0, 1, 1 text \"a long text that leaves the inline buffer\" }", "guis/a.gui");
	good.WriteToFile("generated/guis/s.bgui");
	const std::vector<uint8_t> bytes = Bytes("generated/guis/s.bgui");
	kuTestSweepAllocationFailures([&]() {
		kuTokenParser p;
		if (!p.LoadFromMemory(bytes.data(), (int)bytes.size())) {
			return false;
		}
		return p.NumTokens() == good.NumTokens() && p.NumLists() == 1;
	});
}

}  // namespace
