// Event definitions: offsets, sizes, keys and shared numbers; the deferred
// construction errors, raised when the event system starts. The errors stay
// recorded for the rest of the program, so they have this program to themselves.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "game/Class.h"
#include "game/Event.h"
#include "game/Game_local.h"
#include "tests/support/TestCommon.h"

namespace {

// Between them the definitions cover no arguments, one of each plain kind, a float behind
// integers, a trace at the end, a string in the middle and the full eight. The last two share a
// name and format on purpose, to show that such a pair is accepted and gets one number.
const kuEventDef EV_DefNone("defNone");
const kuEventDef EV_DefE("defE", "e");
const kuEventDef EV_DefF("defF", "f");
const kuEventDef EV_DefDDF("defDDF", "ddf");
const kuEventDef EV_DefET("defET", "et");
const kuEventDef EV_DefDSD("defDSD", "dsd", 'd');
const kuEventDef EV_DefMixed("defMixed", "vEEEsf", 'v');
const kuEventDef EV_DefEight("defEight", "dddddddd");
const kuEventDef EV_DefActivate1("defActivate", "e");
const kuEventDef EV_DefActivate2("defActivate", "e");

// A key is one bit at position 8 + argument count, plus a low bit for each float argument. "ddf"
// gives 1 << 11 = 0x800, and its float at index 2 adds 4: 0x804. The entity, string, vector and
// trace arguments add no bit.
TEST(EventDefTest, OffsetsSizesAndKeys) {
	const struct {
		const kuEventDef* def;
		// Each offset is the sum of the slots before it. In "dsd" the integer takes 8 and the
		// string 128, so the last integer starts at 136 and the size is 144. A vector takes 16.
		std::vector<int> offsets;
		size_t size;
		unsigned int key;
	} cases[] = {
	    {&EV_DefNone, {}, 0, 0x100},
	    {&EV_DefE, {0}, 8, 0x200},
	    {&EV_DefF, {0}, 8, 0x201},
	    {&EV_DefDDF, {0, 8, 16}, 24, 0x804},
	    {&EV_DefET, {0, 8}, 257, 0x400},
	    {&EV_DefDSD, {0, 8, 136}, 144, 0x800},
	    {&EV_DefMixed, {0, 16, 24, 32, 40, 168}, 176, 0x4020},
	    {&EV_DefEight, {0, 8, 16, 24, 32, 40, 48, 56}, 64, 0x10000},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.def->GetName());
		EXPECT_EQ(c.def->GetNumArgs(), static_cast<int>(c.offsets.size()));
		EXPECT_EQ(c.def->GetArgSize(), c.size);
		EXPECT_EQ(c.def->GetDispatchKey(), c.key);
		// The loop runs past the definition's own arguments, because the offsets of unused
		// positions must read 0.
		for (int i = 0; i < D_EVENT_MAXARGS; i++) {
			EXPECT_EQ(c.def->GetArgOffset(i), i < static_cast<int>(c.offsets.size()) ? c.offsets[i] : 0) << i;
		}
		EXPECT_EQ(kuEventDef::FindEvent(c.def->GetName()), c.def);
		EXPECT_EQ(kuEventDef::GetEventCommand(c.def->GetEventNum()), c.def);
	}
	EXPECT_STREQ(EV_DefNone.GetArgFormat(), "");
	EXPECT_EQ(EV_DefDSD.GetReturnType(), 'd');
	// Lookup by name is case sensitive: "defNone" exists, "defnone" does not.
	EXPECT_EQ(kuEventDef::FindEvent("defnone"), nullptr);
	EXPECT_EQ(kuEventDef::FindEvent("nothing"), nullptr);

	// one name, one number; the registry holds the first definition
	EXPECT_EQ(EV_DefActivate1.GetEventNum(), EV_DefActivate2.GetEventNum());
	EXPECT_EQ(kuEventDef::FindEvent("defActivate"), &EV_DefActivate1);
	EXPECT_EQ(kuEventDef::FindEvent("<immediateremove>"), &EV_Remove);
	EXPECT_EQ(EV_Remove.GetEventNum() + 1, EV_SafeRemove.GetEventNum());
}

// Tries one start of the event system and returns the error text, or "<started>" when none was
// raised. Both ways out shut the system down, so that the next call begins from a stopped one.
std::string InitError() {
	try {
		kuEvent::Init();
	} catch (const kuException& e) {
		kuEvent::Shutdown();
		return e.GetError();
	}
	kuEvent::Shutdown();
	return "<started>";
}

// Definitions made while the test runs live to the end of the program, as static ones do.
std::vector<std::unique_ptr<kuEventDef>> lateDefs;
std::vector<std::string> lateNames;

// The first start has to succeed before a faulty definition is made, since from then on each start
// in this test raises an error.
TEST(EventDefTest, ConstructionErrorsAreRaisedWhenTheSystemStarts) {
	ASSERT_EQ(InitError(), "<started>");

	const struct {
		const char* name;
		const char* format;
		char result;
		const char* error;
	} cases[] = {
	    {"defNine", "ddddddddd", 0, "kuEventDef::kuEventDef : Too many args for 'defNine' event."},
	    {"defBad", "dx", 0, "kuEventDef::kuEventDef : Invalid arg format 'dx' string for 'defBad' event."},
	    {"defF", "d", 0, "kuEvent 'defF' defined twice with same name but differing format strings ('d'!='f')."},
	    {"defDSD", "dsd", 'f', "kuEvent 'defDSD' defined twice with same name but differing return types ('f'!='d')."},
	};
	// None of the four faulty definitions may take a number, so this count holds through the whole
	// loop.
	const int registered = kuEventDef::NumEventCommands();
	for (const auto& c : cases) {
		SCOPED_TRACE(c.name);
		lateDefs.push_back(std::make_unique<kuEventDef>(c.name, c.format, c.result));
		// The earlier faulty definitions are still alive here, yet the start reports the newest
		// one's message.
		EXPECT_EQ(InitError(), c.error);
		EXPECT_EQ(kuEventDef::NumEventCommands(), registered);
	}
	EXPECT_EQ(kuEventDef::FindEvent("defNine"), nullptr);
	// A valid key has at least bit 8 set, so 0 cannot be mistaken for the key of an event without
	// arguments.
	EXPECT_EQ(lateDefs[0]->GetDispatchKey(), 0u);

	// The 4097th distinct name.
	for (int i = kuEventDef::NumEventCommands(); i < MAX_EVENTS; i++) {
		lateNames.push_back("defFill" + std::to_string(i));
	}
	lateNames.push_back("defOneTooMany");
	// The name list is complete before the first c_str() is taken, as a later push_back could move
	// the strings and leave the pointers dangling.
	for (const std::string& name : lateNames) {
		lateDefs.push_back(std::make_unique<kuEventDef>(name.c_str(), "d"));
	}
	EXPECT_EQ(kuEventDef::NumEventCommands(), MAX_EVENTS);
	EXPECT_EQ(InitError(), "numEventDefs >= MAX_EVENTS");
	EXPECT_EQ(kuEventDef::FindEvent("defOneTooMany"), nullptr);
}

// A definition that failed before it got a key keeps number 0: a class with a
// row for it has a handler there, and dispatching it warns and calls nothing.
class DefReceiver : public kuClass {
public:
	// Set by the test, because the type record is built at run time around a definition that has
	// failed.
	static kuTypeInfo* type;
	kuTypeInfo* GetType() const override { return type; }
	void Event_Any() { calls++; }
	int calls = 0;
};
kuTypeInfo* DefReceiver::type;

TEST(EventDefTest, InvalidKeyWarnsAndCallsNothing) {
	lateDefs.push_back(std::make_unique<kuEventDef>("defReceivedTooMany", "ddddddddd"));
	const kuEventDef* failed = lateDefs.back().get();
	ASSERT_EQ(failed->GetDispatchKey(), 0u);
	// The row with two null pointers ends the list.
	kuEventFunc<kuClass> rows[] = {{failed, kuEventCallback(&DefReceiver::Event_Any)}, {nullptr, nullptr}};
	// The record is made before kuClass::Init runs, so that the type is there when the class
	// system starts.
	kuTypeInfo record("DefReceiver", "kuClass", rows, nullptr, &kuClass::Spawn, &kuClass::Save, &kuClass::Restore);
	kuClass::Init();
	DefReceiver::type = &record;
	DefReceiver receiver;
	intptr_t words[D_EVENT_MAXARGS] = {};
	// Cleared after the start, so that the comparison below sees only what the dispatch itself
	// warned.
	testCommon.Clear();
	EXPECT_TRUE(receiver.RespondsTo(*failed));
	// The event counts as handled, although the handler is not called: the result alone does not
	// show that it ran.
	EXPECT_TRUE(receiver.ProcessEventArgPtr(failed, words));
	EXPECT_EQ(receiver.calls, 0);
	EXPECT_EQ(testCommon.warnings, std::vector<std::string>{"Invalid formatspec on event 'defReceivedTooMany'"});
	kuClass::Shutdown();
}

}  // namespace
