/*
 * Checks kuDict from outside: tests build dictionaries with MakeDict or Set, change them, then
 * read them back through the getters or as "key=value" lines from Pairs, which also fixes the
 * order of pairs. Key and value texts live in two pools shared by all dictionaries, so several
 * tests look past the pairs at user counts, text addresses or the number of pooled keys to see
 * that texts are shared and released. Console output and warnings are read from the global
 * testCommon, which the fixture empties before each test. The last test drives the same pools from
 * several threads at once.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "kulib/CmdArgs.h"
#include "kulib/Dict.h"
#include "kulib/Heap.h"
#include "kulib/Lexer.h"
#include "kulib/Parser.h"
#include "kulib/math/Angles.h"
#include "kulib/math/Matrix.h"
#include "kulib/math/Random.h"
#include "kulib/math/Vector.h"
#include "kulib/tests/DictTestHelpers.h"
#include "tests/support/TestCommon.h"

namespace {

// testCommon outlives a single test, so it is cleared here. Without that, checks on exact output,
// such as two dwarnings or one printed pair, would also see what earlier tests left. The string
// pools are not reset, which is why tests that count pooled keys take their own starting value.
class DictTest : public testing::Test {
protected:
	void SetUp() override { testCommon.Clear(); }
};

using Strings = std::vector<std::string>;

TEST_F(DictTest, KeysIgnoreCaseAndKeepTheirFirstSpelling) {
	kuDict d;
	// The second Set finds the pair made by the first and replaces only its value, so one pair
	// remains, under the spelling "Name".
	d.Set("Name", "a");
	d.Set("NAME", "b");
	EXPECT_EQ(Pairs(d), Strings{"Name=b"});
	EXPECT_STREQ(d.GetString("name"), "b");
	d.Set("name", "B");  // values are exact
	EXPECT_STREQ(d.GetString("NAME"), "B");
	d.Set("_x", "1");
	d.Set("x", "2");  // "_" is not a letter to fold
	// Three pairs: Name, _x and x.
	EXPECT_EQ(d.GetNumKeyVals(), 3);
	// A byte above 0x7F is negative where char is signed; a lookup with one must still simply
	// answer null.
	EXPECT_EQ(d.FindKey("\xC9"), nullptr);
}

TEST_F(DictTest, EmptyKeysAreIgnoredAndLookupsWarn) {
	kuDict d;
	// Set drops an empty or null key without storing or warning, while the two lookups below add
	// one developer warning each.
	d.Set("", "x");
	d.Set(nullptr, "x");
	EXPECT_EQ(d.GetNumKeyVals(), 0);
	EXPECT_TRUE(testCommon.dwarnings.empty());
	EXPECT_EQ(d.FindKey(""), nullptr);
	EXPECT_EQ(d.FindKeyIndex(nullptr), -1);
	ASSERT_EQ(testCommon.dwarnings.size(), 2u);
	EXPECT_EQ(testCommon.dwarnings[0], "kuDict::FindKey: empty key");
	EXPECT_EQ(testCommon.dwarnings[1], "kuDict::FindKeyIndex: empty key");
	// Nothing is checked after this call: it only has to return. It comes after the warning count,
	// so that count says nothing about Delete.
	d.Delete("");
}

TEST_F(DictTest, SettingAValueToItsOwnTextKeepsItAlive) {
	kuDict d;
	d.Set("k", "a unique value text longer than the inline buffer");
	const char* own = d.GetString("k");
	// own points into the text the pair holds. Set has to take hold of the new value before it
	// lets go of the old one, or it would read text that has just been freed.
	d.Set("k", own);  // the only user of that text
	EXPECT_STREQ(d.GetString("k"), "a unique value text longer than the inline buffer");
}

TEST_F(DictTest, DeleteKeepsOrderAndLookups) {
	kuDict d = MakeDict({{"a", "1"}, {"b", "2"}, {"c", "3"}});
	d.Delete("B");
	EXPECT_EQ(Pairs(d), (Strings{"a=1", "c=3"}));
	// "c" moves from index 2 to 1 when "b" goes, so the key index has to be renumbered along with
	// the list.
	EXPECT_EQ(d.FindKeyIndex("c"), 1);
	EXPECT_STREQ(d.GetString("a"), "1");
	d.Delete("missing");
	EXPECT_EQ(d.GetNumKeyVals(), 2);
	// A deleted key that is set again goes to the end; its old place is not kept.
	d.Set("b", "4");
	EXPECT_EQ(Pairs(d), (Strings{"a=1", "c=3", "b=4"}));
}

TEST_F(DictTest, CopyMergesAndSetDefaultsOnlyFills) {
	// Made first: the shared key pool keeps the first spelling of a key.
	kuDict merged = MakeDict({{"a", "1"}, {"b", "2"}, {"c", "3"}});
	kuDict defaults = MakeDict({{"a", "1"}, {"b", "2"}, {"c", "3"}});
	const kuDict other = MakeDict({{"B", "20"}, {"d", "40"}, {"a", "10"}});
	// Matching keys get the new value in their old place (a becomes 10, b becomes 20), c stays,
	// and the unknown d is appended.
	merged.Copy(other);
	EXPECT_EQ(Pairs(merged), (Strings{"a=10", "b=20", "c=3", "d=40"}));

	// a and b already exist and keep 1 and 2, so only d is added.
	defaults.SetDefaults(&other);
	EXPECT_EQ(Pairs(defaults), (Strings{"a=1", "b=2", "c=3", "d=40"}));

	kuDict empty;
	empty.Copy(other);
	EXPECT_EQ(Pairs(empty), Pairs(other));
	// Copying a dictionary into itself must leave its pairs as they were.
	empty.Copy(empty);
	EXPECT_EQ(Pairs(empty), Pairs(other));
}

TEST_F(DictTest, AssignmentCopiesExactlyAndSharesText) {
	// Compared again once a and b are cleared: both unique keys and "stale" must then have left
	// the pool, so a leaked user of a key text shows up as a higher count.
	const int keysBefore = kuDict::globalKeys.Num();
	kuDict a = MakeDict({{"unique_key_1", "unique value 1"}, {"unique_key_2", "unique value 2"}});
	kuDict b;
	b.Set("stale", "x");
	b = a;
	EXPECT_EQ(Pairs(b), Pairs(a));
	// On const char* EXPECT_EQ compares addresses, not characters, so this proves that both
	// dictionaries hold the same pooled text.
	EXPECT_EQ(b.GetKeyVal(0)->GetKey().c_str(), a.GetKeyVal(0)->GetKey().c_str());  // one text, two holders
	const kuDict& same = b;  // through a reference: compilers warn on a plain self-assignment
	b = same;
	EXPECT_EQ(Pairs(b), Pairs(a));
	// This drops a's hold on the texts; b must keep them alive by its own.
	a.Clear();
	EXPECT_STREQ(b.GetString("unique_key_2"), "unique value 2");
	b.Clear();
	EXPECT_EQ(kuDict::globalKeys.Num(), keysBefore);
	kuDict c(b);
	EXPECT_EQ(c.GetNumKeyVals(), 0);
}

TEST_F(DictTest, TransferMovesPairsWithoutTouchingUsers) {
	kuDict source = MakeDict({{"transfer_a", "transfer value"}, {"transfer_b", "2"}});
	// The cast reaches the user count of the pooled value. The pointer stays usable after the
	// transfer because the text itself does not move, only the pair that holds it.
	const kuPoolStr* entry = static_cast<const kuPoolStr*>(&source.GetKeyVal(0)->GetValue());
	const int users = entry->GetNumUsers();
	kuDict target = MakeDict({{"old", "1"}});
	// The pair "old" is gone afterwards: a transfer replaces the target's contents and does not
	// merge.
	target.TransferKeyValues(source);
	EXPECT_EQ(source.GetNumKeyVals(), 0);
	EXPECT_EQ(source.FindKey("transfer_a"), nullptr);
	EXPECT_EQ(Pairs(target), (Strings{"transfer_a=transfer value", "transfer_b=2"}));
	EXPECT_EQ(entry->GetNumUsers(), users);
	EXPECT_STREQ(target.GetString("TRANSFER_B"), "2");
}

// A move takes the pairs, their text holders and the key index whole: the same lookups answer, no text gains a
// user, and the source is left empty and usable; a move over a dictionary lets its own pairs go.
TEST_F(DictTest, AMoveTakesThePairsAndTheirIndexAndEmptiesTheSource) {
	const int keysBefore = kuDict::globalKeys.Num();
	kuDict source = MakeDict({{"move_a", "move value"}, {"move_b", "2"}});
	const kuPoolStr* entry = static_cast<const kuPoolStr*>(&source.GetKeyVal(0)->GetValue());
	const int users = entry->GetNumUsers();
	kuDict built(std::move(source));
	EXPECT_EQ(Pairs(built), (Strings{"move_a=move value", "move_b=2"}));
	EXPECT_STREQ(built.GetString("MOVE_B"), "2");
	EXPECT_EQ(entry->GetNumUsers(), users);
	EXPECT_EQ(source.GetNumKeyVals(), 0);  // NOLINT(bugprone-use-after-move): the moved-from state is the point
	EXPECT_EQ(source.FindKey("move_a"), nullptr);
	// The emptied source must still accept pairs and find them regardless of case, so its key
	// index has to work after the move.
	source.Set("again", "1");
	EXPECT_STREQ(source.GetString("AGAIN"), "1");

	kuDict target = MakeDict({{"move_stale", "stale value"}});
	target = std::move(built);
	EXPECT_EQ(Pairs(target), (Strings{"move_a=move value", "move_b=2"}));
	EXPECT_STREQ(target.GetString("Move_A"), "move value");
	EXPECT_EQ(target.FindKey("move_stale"), nullptr);
	EXPECT_EQ(entry->GetNumUsers(), users);
	EXPECT_EQ(built.GetNumKeyVals(), 0);  // NOLINT(bugprone-use-after-move)
	kuDict& same = target;                // through a reference: compilers warn on a plain self-move
	// A move that cleared its target first would lose the pairs here.
	target = std::move(same);
	EXPECT_EQ(Pairs(target), (Strings{"move_a=move value", "move_b=2"}));
	// built is already empty, so clearing target and source releases the last keys this test
	// added, and the pool count can return to its start.
	target.Clear();
	source.Clear();
	EXPECT_EQ(kuDict::globalKeys.Num(), keysBefore);
}

// A transfer that runs out of memory leaves the source holding its pairs and the target empty,
// never both holding the same texts (which both would release).
TEST_F(DictTest, ATransferThatRunsOutOfMemoryLeavesTheSourceAlone) {
	kuDict source = MakeDict({{"oom_a", "oom value"}, {"oom_b", "2"}});
	const kuPoolStr* entry = static_cast<const kuPoolStr*>(&source.GetKeyVal(0)->GetValue());
	const int users = entry->GetNumUsers();
	// Both n = 1 and n = 2 must make the transfer throw. The target is new in each round but the
	// source is reused, so round two also relies on round one having left it whole.
	for (int n = 1; n <= 2; n++) {
		kuDict target;
		Mem_TestFailAllocation(n);
		EXPECT_THROW(target.TransferKeyValues(source), kuTestFatalError) << n;
		Mem_TestFailAllocation(0);
		EXPECT_EQ(target.GetNumKeyVals(), 0) << n;
		EXPECT_EQ(target.FindKey("oom_a"), nullptr) << n;
		EXPECT_EQ(Pairs(source), (Strings{"oom_a=oom value", "oom_b=2"})) << n;
		EXPECT_EQ(entry->GetNumUsers(), users) << n;
	}
}

TEST_F(DictTest, ChecksumIgnoresOrderButNotValues) {
	const kuDict a = MakeDict({{"a", "1"}, {"B", "2"}});
	const kuDict b = MakeDict({{"B", "2"}, {"a", "1"}});
	const kuDict c = MakeDict({{"a", "1"}, {"B", "3"}});
	// a and b hold the same pairs in opposite order, while c differs from a only in the value of
	// B.
	EXPECT_EQ(a.Checksum(), b.Checksum());
	EXPECT_NE(a.Checksum(), c.Checksum());
	EXPECT_EQ(kuDict().Checksum(), 0);
}

TEST_F(DictTest, TypedGetters) {
	const kuDict d = MakeDict(
	    {{"f", "1.5"}, {"i", "42"}, {"b", "1"}, {"v", "1 2"}, {"m", "2"}, {"a", "10 20 30"}, {"v4", "1 2 3 4 5"}});
	float f;
	// The return value tells whether the key was found; the output is written either way, from the
	// pair or from the default. Defaults can be given as text ("2.5") or as a number (7.0f).
	EXPECT_TRUE(d.GetFloat("f", "0", f));
	EXPECT_EQ(f, 1.5f);
	EXPECT_FALSE(d.GetFloat("missing", "2.5", f));
	EXPECT_EQ(f, 2.5f);
	EXPECT_FALSE(d.GetFloat("missing", 7.0f, f));
	EXPECT_EQ(f, 7.0f);
	int i;
	EXPECT_TRUE(d.GetInt("I", "0", i));
	EXPECT_EQ(i, 42);
	EXPECT_FALSE(d.GetInt("missing", 9, i));
	EXPECT_EQ(i, 9);
	bool b;
	EXPECT_TRUE(d.GetBool("b", "0", b));
	EXPECT_TRUE(b);
	EXPECT_FALSE(d.GetBool("missing", true, b));
	EXPECT_TRUE(b);
	// Reading "1.5" as an integer gives 1.
	EXPECT_EQ(d.GetInt("f"), 1);
	EXPECT_EQ(d.GetFloat("missing"), 0.0f);
	EXPECT_STREQ(d.GetString("missing", "dflt"), "dflt");

	kuVec3 v;
	EXPECT_FALSE(d.GetVector("missing", nullptr, v));
	EXPECT_EQ(v, kuVec3(0, 0, 0));
	EXPECT_TRUE(d.GetVector("v", nullptr, v));
	// The text "1 2" has only two numbers, and z is expected to be 0.
	EXPECT_EQ(v, kuVec3(1, 2, 0));
	EXPECT_EQ(d.GetVec2("v"), kuVec2(1, 2));
	// The fifth number of "1 2 3 4 5" is ignored.
	EXPECT_EQ(d.GetVec4("v4"), kuVec4(1, 2, 3, 4));
	const kuAngles a = d.GetAngles("a");
	EXPECT_EQ(a.pitch, 10.0f);
	EXPECT_EQ(a.yaw, 20.0f);
	EXPECT_EQ(a.roll, 30.0f);

	kuMat3 m;
	// With a null default a missing matrix comes out as the identity, unlike a missing vector,
	// which comes out as zeros.
	EXPECT_FALSE(d.GetMatrix("missing", nullptr, m));
	EXPECT_EQ(m[0], kuVec3(1, 0, 0));
	EXPECT_EQ(m[1], kuVec3(0, 1, 0));
	EXPECT_EQ(m[2], kuVec3(0, 0, 1));
	EXPECT_TRUE(d.GetMatrix("m", nullptr, m));
	// The text "2" gives just the first element; the rows checked otherwise match the identity.
	EXPECT_EQ(m[0], kuVec3(2, 0, 0));
	EXPECT_EQ(m[2], kuVec3(0, 0, 1));
}

TEST_F(DictTest, SettersPrintIntegersAndFloats) {
	kuDict d;
	d.SetInt("i", -3);
	d.SetFloat("f", 0.5f);
	d.SetBool("b", true);
	// Values are stored as text: a float gets six decimals and true becomes "1".
	EXPECT_EQ(Pairs(d), (Strings{"i=-3", "f=0.500000", "b=1"}));
}

TEST_F(DictTest, MatchPrefixWalksInOrder) {
	const kuDict d = MakeDict({{"target", "t0"}, {"other", "o"}, {"Target1", "t1"}, {"target2", "t2"}});
	std::vector<std::string> seen;
	// Passing the previous match resumes the search behind it. The prefix ignores case, so Target1
	// is found, and "other" is skipped.
	for (const kuKeyValue* kv = d.MatchPrefix("target"); kv != nullptr; kv = d.MatchPrefix("target", kv)) {
		seen.push_back(kv->GetKey().c_str());
	}
	EXPECT_EQ(seen, (Strings{"target", "Target1", "target2"}));
	const kuDict stranger = MakeDict({{"target", "not one of d's pairs"}});
	// A starting pair that belongs to another dictionary ends the walk with null, even though its
	// key matches.
	EXPECT_EQ(d.MatchPrefix("target", stranger.GetKeyVal(0)), nullptr);
	EXPECT_EQ(d.MatchPrefix("", nullptr), d.GetKeyVal(0));
}

TEST_F(DictTest, RandomPrefixDrawsOnceOrNotAtAll) {
	const kuDict d = MakeDict({{"snd_a", "a"}, {"x", "x"}, {"snd_b", "b"}, {"snd_c", "c"}});
	kuRandom random(1);
	EXPECT_STREQ(d.RandomPrefix("none", random), "");
	// With no match the generator is not touched, so the seed is still 1.
	EXPECT_EQ(random.GetSeed(), 1);
	const kuDict one = MakeDict({{"snd_only", "only"}});
	EXPECT_STREQ(one.RandomPrefix("snd", random), "only");
	// A single candidate still costs one draw, which takes the seed from 1 to 69070.
	EXPECT_EQ(random.GetSeed(), 1 * 69069 + 1);

	// Two generators with the same seed run side by side. They stay in step over 20 rounds only if
	// RandomPrefix makes one RandomInt(3) draw per call and picks among a, b and c in list order,
	// leaving out x.
	kuRandom expected(5);
	kuRandom actual(5);
	const char* values[] = {"a", "b", "c"};
	for (int i = 0; i < 20; i++) {
		EXPECT_STREQ(d.RandomPrefix("snd_", actual), values[expected.RandomInt(3)]);
	}
}

TEST_F(DictTest, PrintAndMemory) {
	const kuDict d = MakeDict({{"k", "v"}});
	d.Print();
	EXPECT_EQ(testCommon.prints, "k = v\n");
	// A lower bound: one pair plus one pooled string each for its key and its value.
	EXPECT_GE(d.Allocated(), sizeof(kuKeyValue) + 2 * sizeof(kuPoolStr));
	testCommon.Clear();
	kuDict::ShowMemoryUsage_f(kuCmdArgs());
	// Only the fixed wording is checked, since the figures depend on what the pools hold at the
	// time.
	EXPECT_NE(testCommon.prints.find(" KB in "), std::string::npos);
	EXPECT_NE(testCommon.prints.find(" keys\n"), std::string::npos);
	EXPECT_NE(testCommon.prints.find(" values\n"), std::string::npos);
	testCommon.Clear();
	kuDict::ListKeys_f(kuCmdArgs());
	kuDict::ListValues_f(kuCmdArgs());
	EXPECT_EQ(testCommon.prints,
	          "Not implemented due to sort impl issues.\nNot implemented due to sort impl issues.\n");

	struct Command {
		const char* name;
		const char* description;
		cmdFunction_t function;
	};
	const Command commands[] = {
	    {"showDictMemory", "shows memory used by dictionaries", kuDict::ShowMemoryUsage_f},
	    {"listDictKeys", "lists all keys used by dictionaries", kuDict::ListKeys_f},
	    {"listDictValues", "lists all values used by dictionaries", kuDict::ListValues_f},
	};
	for (const Command& c : commands) {
		// Walks the linked list of registered commands by name. Reaching the end leaves link null,
		// and the ASSERT then stops the test before link is read.
		const kuCommandLink* link = CommandLinks();
		while (link != nullptr && strcmp(link->cmdName, c.name) != 0) {
			link = link->next;
		}
		ASSERT_NE(link, nullptr) << c.name;
		EXPECT_STREQ(link->description, c.description);
		EXPECT_EQ(link->function, c.function);
	}
}

// Looks for a part of any recorded warning, so a case need not spell out the whole message.
bool ContainsWarning(const std::string& text) {
	for (const std::string& w : testCommon.warnings) {
		if (w.find(text) != std::string::npos) {
			return true;
		}
	}
	return false;
}

TEST_F(DictTest, ParseBracedPairs) {
	struct Case {
		const char* text;
		bool result;
		std::vector<std::string> pairs;
		const char* warning;  // expected in the warnings, or null for none
	};
	// A false result does not mean an empty dictionary: pairs read before the error stay. With a
	// repeated key the later value wins (a=2) though the result is false, and a key without a
	// value adds no pair. An unquoted key only warns and is still stored.
	const Case cases[] = {
	    {"{ \"a\" \"1\" \"Origin\" \"0 0 8\" }", true, {"a=1", "Origin=0 0 8"}, nullptr},
	    {"{ }", true, {}, nullptr},
	    {"{ \"a\" \"1\" \"a\" \"2\" }", false, {"a=2"}, "'a' already defined"},
	    {"{ \"n\" 12 \"m\" name }", true, {"n=12", "m=name"}, nullptr},  // values of any type
	    {"{ \"a\" \"1\"", false, {"a=1"}, "Unexpected end of file"},
	    {"{ \"a\"", false, {}, "Unexpected end of file"},
	    {"{ bare \"1\" }", true, {"bare=1"}, "Expected quoted string, but found 'bare'"},
	    {"\"a\" \"1\"", false, {}, "expected '{'"},
	};
	for (const Case& c : cases) {
		testCommon.Clear();
		// LEXER_NOFATALERRORS lets a cut-off text end as a warning and a false result.
		// LEXER_NOSTRINGCONCAT keeps a quoted key and the quoted value behind it as two strings.
		kuParser parser(c.text, static_cast<int>(strlen(c.text)), "spawn args",
		                LEXER_NOFATALERRORS | LEXER_NOSTRINGCONCAT);
		kuDict d;
		EXPECT_EQ(d.Parse(parser), c.result) << c.text;
		std::vector<std::string> pairs;
		for (int i = 0; i < d.GetNumKeyVals(); i++) {
			pairs.push_back(std::string(d.GetKeyVal(i)->GetKey().c_str()) + "=" + d.GetKeyVal(i)->GetValue().c_str());
		}
		EXPECT_EQ(pairs, c.pairs) << c.text;
		if (c.warning != nullptr) {
			EXPECT_TRUE(ContainsWarning(c.warning)) << c.text << " / " << c.warning;
		} else {
			EXPECT_TRUE(testCommon.warnings.empty()) << c.text;
		}
	}
	// Without the non-fatal flag a parser error ends the read through the engine's error path.
	const char* cut = "{ \"a\"";
	kuParser strict(cut, static_cast<int>(strlen(cut)), "strict", LEXER_NOSTRINGCONCAT);
	kuDict d;
	EXPECT_THROW(d.Parse(strict), kuException);
}

// The game thread changes spawn arguments while the main thread changes
// settings and network info, all through the two shared pools.
TEST_F(DictTest, DictionariesOnSeveralThreadsDoNotCorruptThePools) {
	const int threads = 4;
	const int rounds = 300;
	std::vector<std::thread> workers;
	// Sized before the threads start, and each thread writes only its own element, so no lock is
	// needed. Threads count mismatches here and the main thread does the checks after joining.
	std::vector<int> failures(threads, 0);
	for (int t = 0; t < threads; t++) {
		workers.emplace_back([t, &failures]() {
			kuDict mine;
			for (int i = 0; i < rounds; i++) {
				// All threads cycle through the same 37 keys, so they keep adding and releasing
				// users of the same pooled texts.
				const std::string key = "key" + std::to_string(i % 37);
				const std::string value = "thread " + std::to_string(t) + " value " + std::to_string(i);
				mine.Set(key.c_str(), value.c_str());
				mine.Set("shared", "the same text on every thread");
				// The copy shares its texts with mine; deleting from it must leave the pair in
				// mine intact.
				kuDict copy(mine);
				copy.Delete(key.c_str());
				if (std::string(mine.GetString(key.c_str())) != value || copy.FindKey(key.c_str()) != nullptr ||
				    std::string(copy.GetString("shared")) != "the same text on every thread") {
					failures[t]++;
				}
				// Clearing at i = 49, 99 and so on releases this thread's texts while other
				// threads may still be using or adding the same ones.
				if (i % 50 == 49) {
					mine.Clear();
				}
			}
		});
	}
	for (std::thread& w : workers) {
		w.join();
	}
	for (int t = 0; t < threads; t++) {
		EXPECT_EQ(failures[t], 0) << t;
	}
	EXPECT_TRUE(testCommon.warnings.empty());
}

}  // namespace
