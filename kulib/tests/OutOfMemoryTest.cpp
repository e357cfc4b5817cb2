// Out of memory. Every reader swept over one real input with its 1st, 2nd,
// ... allocation failing: each run ends in the whole result, the reader's own
// error or a fatal error naming the request, with nothing written through
// null and nothing leaked (the sanitizers watch the rest). Then the
// containers whose failed growth used to lose or corrupt their contents.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "kulib/BitMsg.h"
#include "kulib/CmdArgs.h"
#include "kulib/Dict.h"
#include "kulib/LangDict.h"
#include "kulib/Lexer.h"
#include "kulib/MapFile.h"
#include "kulib/Parser.h"
#include "kulib/containers/List.h"
#include "kulib/geometry/Winding.h"
#include "kulib/math/Math.h"
#include "kulib/math/Plane.h"
#include "kulib/tests/DictTestHelpers.h"
#include "tests/support/TestCommon.h"

namespace {

// Builds 42 pairs: key0 to key39, classname, and a key with an empty value, so a reader also has
// to bring back a value of length zero. It is called outside the sweeps to prepare their input and
// the expected pairs.
kuDict SampleDict() {
	kuDict d;
	for (int i = 0; i < 40; i++) {
		d.Set(("key" + std::to_string(i)).c_str(),
		      ("a value long enough to need a heap buffer " + std::to_string(i)).c_str());
	}
	d.Set("classname", "func_static");
	d.Set("empty", "");
	return d;
}

// The doubled backslash leaves the four characters \x41 in the text, so it is the lexer that
// decodes the escape, not the C++ compiler.
const char* const lexerText =
    "textures/base/wall { blend add map \"a\\x41b\" 1.5f 0x1F 017 0b101 1e5 }\n"
    "// a comment\n/* and a block */ name \"a string that is quite a bit longer than the token buffer start\"\n"
    "-3 4.25 'c' $ += <<= >>= ... ## ( [ ] )\n";

// SQR(3) expands to ((3) * (3)), which is 9, so the #if branch is kept and the word in the #else
// branch must not show up among the tokens. CAT(foo, 12) joins its arguments to foo12.
const char* const parserText =
    "#define SQR(x) ((x) * (x))\n"
    "#define STR(x) #x\n"
    "#define CAT(a, b) a ## b\n"
    "#define LONG some tokens that make the expansion longer than one line of text\n"
    "#if SQR(3) == 9\n"
    "inside SQR(a + 1) STR(a b) CAT(foo, 12) LONG\n"
    "#else\n"
    "never\n"
    "#endif\n"
    "#undef LONG\n"
    "$evalint(1 + (2 * 3)) $evalfloat(1 / 4)\n"
    "{ braced \"string\" 12 }\n";

// Reads until ReadToken returns false, which covers both the end of the text and a stop partway.
// The caller tells the two apart by comparing with the tokens of an undisturbed run.
std::vector<std::string> Tokens(kuLexer& lex) {
	std::vector<std::string> out;
	kuToken token;
	while (lex.ReadToken(&token)) {
		out.push_back(token.c_str());
	}
	return out;
}

std::vector<std::string> Tokens(kuParser& parser) {
	std::vector<std::string> out;
	kuToken token;
	while (parser.ReadToken(&token)) {
		out.push_back(token.c_str());
	}
	return out;
}

TEST(OutOfMemory, DictionaryBinaryForm) {
	kuTestMemoryFile file;
	SampleDict().WriteToFileHandle(&file);
	const std::vector<std::string> expected = Pairs(SampleDict());
	const int runs = kuTestSweepAllocationFailures([&] {
		// The lambda runs again for another failing allocation, and the run before may have
		// stopped anywhere in the file, so reading has to start from the beginning.
		file.readPos = 0;
		kuDict d;
		d.ReadFromFileHandle(&file);
		EXPECT_EQ(Pairs(d), expected);
		return true;
	});
	// Guards against a sweep that ends after a single run, which would say nothing about the
	// reader's failure paths.
	EXPECT_GT(runs, 1);
}

TEST(OutOfMemory, DictionaryIniForm) {
	kuTestMemoryFile file;
	SampleDict().WriteToIniFile(&file);
	std::vector<std::string> expected = Pairs(SampleDict());
	std::sort(expected.begin(), expected.end());  // the INI form is written in key order
	const int runs = kuTestSweepAllocationFailures([&] {
		file.readPos = 0;
		kuDict d;
		if (!d.ReadFromIniFile(&file)) {
			// Returning false reports the reader's own error, which is an accepted ending. The
			// pairs are compared when the read claims success.
			return false;
		}
		std::vector<std::string> got = Pairs(d);
		std::sort(got.begin(), got.end());
		EXPECT_EQ(got, expected);
		return true;
	});
	EXPECT_GT(runs, 1);
}

TEST(OutOfMemory, DictionarySerializerAndBitMessages) {
	// Holds three things back to back: a serialized dictionary, a delta dictionary and a string.
	// The lambda has to read them in this same order, because nothing in it seeks.
	byte buffer[8192];
	kuBitMsg out;
	out.InitWrite(buffer, sizeof(buffer));
	{
		kuDict d = SampleDict();
		kuSerializer writer(out, true);
		d.Serialize(writer);
	}
	// Against this base the delta has to carry a changed value (key1), added keys such as key7,
	// and a removal (gone).
	const kuDict base = MakeDict({{"key1", "old"}, {"gone", "x"}});
	out.WriteDeltaDict(SampleDict(), &base);
	out.WriteString("a string long enough to need a heap buffer of its own");
	const int length = out.GetSize();
	const std::vector<std::string> expected = Pairs(SampleDict());
	const int runs = kuTestSweepAllocationFailures([&] {
		kuBitMsg in;
		in.InitRead(buffer, length);
		kuDict d;
		kuSerializer reader(in, false);
		d.Serialize(reader);
		EXPECT_EQ(Pairs(d), expected);
		// Starts as the base, so key7 can come from the delta alone and gone has to be taken out
		// by it.
		kuDict delta = base;
		in.ReadDeltaDict(delta, &base);
		EXPECT_EQ(delta.GetString("key7"), kuStr(SampleDict().GetString("key7")));
		EXPECT_EQ(delta.FindKey("gone"), nullptr);
		kuStr text;
		in.ReadString(text);
		EXPECT_EQ(text, "a string long enough to need a heap buffer of its own");
		return true;
	});
	EXPECT_GT(runs, 1);
}

TEST(OutOfMemory, Lexer) {
	std::vector<std::string> expected;
	{
		kuLexer lex(lexerText, static_cast<int>(strlen(lexerText)), "sweep");
		expected = Tokens(lex);
	}
	// More than 20 tokens shows that the reference run got well into the text. An early stop would
	// otherwise be compared with the same early stop and pass.
	ASSERT_GT(expected.size(), 20u);
	const int runs = kuTestSweepAllocationFailures([&] {
		kuLexer lex(lexerText, static_cast<int>(strlen(lexerText)), "sweep");
		EXPECT_EQ(Tokens(lex), expected);
		return true;
	});
	EXPECT_GT(runs, 1);
}

TEST(OutOfMemory, Parser) {
	std::vector<std::string> expected;
	{
		kuParser parser(parserText, static_cast<int>(strlen(parserText)), "sweep");
		expected = Tokens(parser);
	}
	ASSERT_GT(expected.size(), 20u);
	const int runs = kuTestSweepAllocationFailures([&] {
		kuParser parser(parserText, static_cast<int>(strlen(parserText)), "sweep");
		EXPECT_EQ(Tokens(parser), expected);
		return true;
	});
	EXPECT_GT(runs, 1);
}

TEST(OutOfMemory, MapFile) {
	// The path is relative, so the test has to run from the directory that holds fuzz/.
	const char* path = "fuzz/corpus/mapfile/every_form.map";
	unsigned int crc = 0;
	int entities = 0;
	{
		kuMapFile map;
		ASSERT_TRUE(map.Parse(path, true, true));
		// The undisturbed parse supplies the checksum and the entity count that a successful parse
		// in the sweep has to reproduce.
		crc = map.geometryCRC;
		entities = map.entities.Num();
	}
	const int runs = kuTestSweepAllocationFailures([&] {
		kuMapFile map;
		if (!map.Parse(path, true, true)) {
			return false;
		}
		EXPECT_EQ(map.geometryCRC, crc);
		EXPECT_EQ(map.entities.Num(), entities);
		return true;
	});
	EXPECT_GT(runs, 1);
}

TEST(OutOfMemory, LanguageDictionary) {
	// a language file with a mark, an escape of every kind, a two-line key and an empty key
	std::vector<byte> bytes;
	if (FILE* f = fopen("fuzz/corpus/langdict/save_round_trip", "rb")) {
		// c is an int so that the byte 0xFF stays distinct from EOF.
		for (int c; (c = fgetc(f)) != EOF;) {
			bytes.push_back(static_cast<byte>(c));
		}
		fclose(f);
	}
	// A file that can't be opened leaves bytes empty and ends the test here.
	ASSERT_FALSE(bytes.empty());
	std::vector<std::string> expected;
	{
		kuLangDict dict;
		ASSERT_TRUE(dict.Load(bytes.data(), static_cast<int>(bytes.size()), "sweep.lang"));
		for (int i = 0; i < dict.GetNumKeyVals(); i++) {
			expected.push_back(std::string(dict.GetKeyVal(i)->key) + "=" + dict.GetKeyVal(i)->value);
		}
	}
	ASSERT_EQ(expected.size(), 2u);
	const int runs = kuTestSweepAllocationFailures([&] {
		kuLangDict dict;
		if (!dict.Load(bytes.data(), static_cast<int>(bytes.size()), "sweep.lang")) {
			return false;
		}
		std::vector<std::string> got;
		for (int i = 0; i < dict.GetNumKeyVals(); i++) {
			got.push_back(std::string(dict.GetKeyVal(i)->key) + "=" + dict.GetKeyVal(i)->value);
		}
		EXPECT_EQ(got, expected);
		return true;
	});
	EXPECT_GT(runs, 1);
}

TEST(OutOfMemory, CommandLine) {
	const char* line = "bind \"ctrl\" \"say hello; echo there\" +set developer 1 // a comment";
	std::vector<std::string> expected;
	{
		kuCmdArgs args;
		args.TokenizeString(line, false);
		for (int i = 0; i < args.Argc(); i++) {
			expected.push_back(args.Argv(i));
		}
	}
	ASSERT_GT(expected.size(), 4u);
	const int runs = kuTestSweepAllocationFailures([&] {
		kuCmdArgs args;
		args.TokenizeString(line, false);
		std::vector<std::string> got;
		for (int i = 0; i < args.Argc(); i++) {
			got.push_back(args.Argv(i));
		}
		EXPECT_EQ(got, expected);
		return true;
	});
	EXPECT_GT(runs, 1);
}

// --- containers ---

// Runs f with the next allocation failing; true when it ended in the out-of-memory fatal error.
template <class F>
bool FailsOutOfMemory(F&& f) {
	// Arms the failure for the first allocation f makes. An f that allocates nothing, or that ends
	// in a fatal error with another text, gives false.
	Mem_TestFailAllocation(1);
	bool fatal = false;
	try {
		f();
	} catch (const kuTestFatalError& e) {
		fatal = e.text.find("out of memory") != std::string::npos;
	}
	// Disarmed after a normal return as well as after the caught error, so the checks that follow
	// can allocate again.
	Mem_TestFailAllocation(0);
	return fatal;
}

// A failed resize used to free the old array and then record the new size,
// so the next Append wrote through null.
TEST(OutOfMemory, ListResizeKeepsTheOldArray) {
	kuList<int> ints;
	kuList<kuStr> strs;
	for (int i = 0; i < 5; i++) {
		ints.Append(i);
		strs.Append(va("string number %d, long enough for the heap", i));
	}
	EXPECT_TRUE(FailsOutOfMemory([&] { ints.Resize(64); }));
	EXPECT_TRUE(FailsOutOfMemory([&] { strs.Resize(64); }));
	ASSERT_EQ(ints.Num(), 5);
	ASSERT_EQ(strs.Num(), 5);
	// The capacity is still the 16 from before and not the requested 64, so the size on record
	// matches the array that was kept.
	EXPECT_EQ(ints.NumAllocated(), 16);
	EXPECT_EQ(strs.NumAllocated(), 16);
	for (int i = 0; i < 5; i++) {
		EXPECT_EQ(ints[i], i);
		EXPECT_EQ(strs[i], va("string number %d, long enough for the heap", i));
	}
	// 35 more appends bring the count from 5 to 40, past the capacity of 16, so the list has to
	// grow properly after the failure.
	for (int i = 5; i < 40; i++) {
		ints.Append(i);
	}
	EXPECT_EQ(ints[39], 39);
}

TEST(OutOfMemory, ListCopyAssignmentKeepsTheTarget) {
	kuList<kuStr> target;
	target.Append("kept");
	kuList<kuStr> source;
	for (int i = 0; i < 20; i++) {
		source.Append("copied");
	}
	// The 20 source strings need more room than the target has after one append, so the assignment
	// has to allocate and that allocation fails.
	EXPECT_TRUE(FailsOutOfMemory([&] { target = source; }));
	ASSERT_EQ(target.Num(), 1);
	EXPECT_EQ(target[0], "kept");
	target.Append("more");
	EXPECT_EQ(target.Num(), 2);
	// The same assignment succeeds once memory is there, which shows the failure left both lists
	// usable.
	target = source;
	EXPECT_EQ(target.Num(), 20);
}

// A clip without its working storage used to report success with the winding unchanged.
TEST(OutOfMemory, WindingClipWithoutWorkingStorageIsNotASuccess) {
	kuWinding w;
	const int points = MAX_POINTS_ON_WINDING * 2;  // past the stack storage
	for (int i = 0; i < points; i++) {
		// Spreads the points evenly around a circle of radius 64 in the xy plane.
		const float a = 2.0f * kuMath::PI * i / points;
		w.AddPoint(kuVec3(64.0f * cosf(a), 64.0f * sinf(a), 0.0f));
	}
	// The normal is the x axis and the distance 0, so the plane cuts the circle through its centre
	// and a clip that works has to drop points.
	const kuPlane cut(1.0f, 0.0f, 0.0f, 0.0f);
	EXPECT_TRUE(FailsOutOfMemory([&] { w.ClipInPlace(cut); }));
	EXPECT_EQ(w.GetNumPoints(), points);
	EXPECT_TRUE(w.ClipInPlace(cut));
	EXPECT_LT(w.GetNumPoints(), points);
	// growing the point storage itself
	kuWinding grown;
	grown.AddPoint(kuVec3(1.0f, 2.0f, 3.0f));
	// 400 points need a larger array than one point does. The failure must leave the count at 1
	// and that point's coordinates in place.
	EXPECT_TRUE(FailsOutOfMemory([&] { grown.SetNumPoints(400); }));
	ASSERT_EQ(grown.GetNumPoints(), 1);
	EXPECT_EQ(grown[0].x, 1.0f);
}

}  // namespace
