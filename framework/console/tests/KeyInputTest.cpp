// Key names, bindings and their commands, and the written form of bindings.

#include <gtest/gtest.h>

#include <string>

#include "framework/console/CVarSystem.h"
#include "framework/console/CmdSystem.h"
#include "framework/console/KeyInput.h"
#include "framework/console/UsercmdGen.h"
#include "framework/files/File.h"
#include "kulib/CmdArgs.h"
#include "tests/support/TestCommon.h"

namespace {

// Drives the key binding table through console commands and direct calls, and checks what it
// stores, prints, writes out and hands on. Run executes a line at once and returns what it
// printed, while WrittenBindings and ReadBack make a round trip through a memory file and the
// command buffer. The command "hostile" only raises hostileRuns, so a test can tell whether bound
// text was run or merely stored. The table, the buffer and the counter outlive a single test, so
// SetUp resets them before each one.
int hostileRuns = 0;
void Hostile_f(const kuCmdArgs& args) {
	hostileRuns++;
}

class KeyInputTest : public testing::Test {
protected:
	// Runs once before the first test, so "hostile" is registered a single time, while SetUp runs
	// before every test.
	static void SetUpTestSuite() {
		kuKeyInput::Init();
		cmdSystem->AddCommand("hostile", Hostile_f, 0, "counts the runs of text that escaped its binding");
	}
	void SetUp() override {
		Run("unbindall");
		// The buffer is drained before hostileRuns is zeroed. Text left queued by an earlier test
		// could otherwise run later and be counted in the wrong test.
		cmdSystem->ExecuteCommandBuffer();
		hostileRuns = 0;
		testCommon.Clear();
	}
	std::string Run(const char* line) {
		// Cleared first, so the returned text is the output of this one line.
		testCommon.Clear();
		cmdSystem->ExecuteCommandText(line);
		return testCommon.prints;
	}
	// What the configuration file would hold, run back as a configuration file is.
	std::string WrittenBindings() {
		kuFile_Memory f("bindings");
		kuKeyInput::WriteBindings(&f);
		return std::string(f.GetDataPtr(), f.Length());
	}
	void ReadBack(const std::string& text) {
		// The text holds several lines, so it goes through the buffer, where each line becomes a
		// command of its own.
		cmdSystem->BufferCommandText(EXEC_APPEND, text.c_str());
		cmdSystem->ExecuteCommandBuffer();
	}
};

// Names are matched without regard to case, and several names may share a key. "alt" and "command"
// both lead to the key whose number reads back as "LALT".
TEST_F(KeyInputTest, NamesFindTheirNumbersAndNumbersTheirFirstName) {
	struct Case {
		const char* name;
		int num;
		const char* canonical;
	};
	// Rows with bare numbers such as 57 or 303 pin the numeric values themselves. A row that uses
	// a K_ constant would follow a renumbering without failing.
	const Case cases[] = {
	    {"space", K_SPACE, "SPACE"},
	    {"SpAcE", 57, "SPACE"},
	    {"alt", K_LALT, "LALT"},
	    {"command", 56, "LALT"},
	    {"rightalt", K_RALT, "RALT"},
	    {"kp_home", K_KP_7, "KP_7"},
	    {"kp_numlock", K_NUMLOCK, "NUMLOCK"},
	    {"-", K_MINUS, "MINUS"},
	    {"\\", K_BACKSLASH, "BACKSLASH"},
	    {".", K_PERIOD, "PERIOD"},
	    {"0", K_0, "0"},
	    {"mouse8", K_MOUSE8, "MOUSE8"},
	    {"mwheelup", 303, "MWHEELUP"},
	    {"joy16", 271, "JOY16"},
	    {"joy_dpad_right", 285, "JOY_DPAD_RIGHT"},
	    {"joy_trigger2", 281, "JOY_TRIGGER2"},
	    {"sleep", 223, "SLEEP"},
	    {"f13", 100, "F13"},
	};
	for (const Case& c : cases) {
		EXPECT_EQ(kuKeyInput::StringToKeyNum(c.name), c.num) << c.name;
		EXPECT_STREQ(kuKeyInput::KeyNumToString(c.num), c.canonical) << c.name;
	}
	// 0 is the answer for "no such key". "spacebar" shows that a known name at the start of a
	// longer word is not a match.
	for (const char* none : {"", "nokey", "spacebar", "MOUSE9"}) {
		EXPECT_EQ(kuKeyInput::StringToKeyNum(none), 0) << none;
	}
	for (int unnamed : {84, 294, 301, 304, -1}) {
		EXPECT_STREQ(kuKeyInput::KeyNumToString(unnamed), "?") << unnamed;
	}
	// This function has its own fallback of four question marks, where KeyNumToString gives one.
	EXPECT_STREQ(kuKeyInput::LocalizedKeyName(304), "????");
	EXPECT_STREQ(kuKeyInput::LocalizedKeyName(K_JOY_STICK1_UP), "JOY_STICK1_UP");
}

// The argument count picks the behaviour: none prints the usage, a key alone shows its binding,
// and anything more is joined with single spaces and stored.
TEST_F(KeyInputTest, BindShowsListsAndJoinsItsArguments) {
	EXPECT_EQ(Run("bind"), "bind <key> [command] : attach a command to a key\n");
	EXPECT_EQ(Run("bind nokey jump"), "\"nokey\" isn't a valid key\n");
	EXPECT_EQ(Run("bind space"), "\"space\" is not bound\n");
	Run("bind SPACE jump");
	EXPECT_STREQ(kuKeyInput::GetBinding(57), "jump");
	EXPECT_EQ(Run("bind space"), "\"space\" = \"jump\"\n");
	Run("bind alt a b c");
	EXPECT_STREQ(kuKeyInput::GetBinding(K_LALT), "a b c");
	// LALT is listed first although SPACE was bound first, so the order does not come from the
	// order of binding.
	EXPECT_EQ(Run("listBinds"), "LALT \"a b c\"\nSPACE \"jump\"\n");
	EXPECT_STREQ(kuKeyInput::BindingFromKey("ALT"), "a b c");
	// An unknown key must give an empty string and not null, because EXPECT_STREQ treats the two
	// as different.
	EXPECT_STREQ(kuKeyInput::BindingFromKey("nokey"), "");
}

// The flag is cleared before each command, so each check proves that this command alone set it.
TEST_F(KeyInputTest, ABindingMarksTheConfigurationForWriting) {
	cvarSystem->ClearModifiedFlags(CVAR_ARCHIVE);
	Run("bind x jump");
	EXPECT_NE(cvarSystem->GetModifiedFlags() & CVAR_ARCHIVE, 0);
	cvarSystem->ClearModifiedFlags(CVAR_ARCHIVE);
	Run("unbind x");
	EXPECT_NE(cvarSystem->GetModifiedFlags() & CVAR_ARCHIVE, 0);
}

// ExecKeyBinding returns true only when it queued text. An action such as _FORWARD, an unbound key
// and a number outside the table all give false.
TEST_F(KeyInputTest, ActionsAreLeftToTheGeneratorAndOtherTextIsQueued) {
	Run("bind w _FORWARD");
	Run("bind e say hello");
	EXPECT_EQ(kuKeyInput::GetUsercmdAction(K_W), UB_MOVEFORWARD);
	EXPECT_EQ(kuKeyInput::GetUsercmdAction(K_E), 0);
	EXPECT_FALSE(kuKeyInput::ExecKeyBinding(K_W));
	EXPECT_FALSE(kuKeyInput::ExecKeyBinding(K_Q)) << "unbound";
	EXPECT_FALSE(kuKeyInput::ExecKeyBinding(-1));
	EXPECT_FALSE(kuKeyInput::ExecKeyBinding(K_LAST_KEY));
	Run("bind e hostile");
	EXPECT_TRUE(kuKeyInput::ExecKeyBinding(K_E));
	// Two presses before the buffer runs must queue two separate lines. Joined as "hostilehostile"
	// they would be one unknown command and the count would stay 0.
	EXPECT_TRUE(kuKeyInput::ExecKeyBinding(K_E));
	EXPECT_EQ(hostileRuns, 0) << "queued, not run";
	cmdSystem->ExecuteCommandBuffer();
	EXPECT_EQ(hostileRuns, 2) << "each queued text ends its own line";
}

// The argument may be a key name or a bound text. A text clears each key that holds it, so the
// second "unbind _attack" finds nothing and reports an invalid key.
TEST_F(KeyInputTest, UnbindTakesAKeyOrABoundText) {
	EXPECT_EQ(Run("unbind"), "unbind <key> : remove commands from a key\n");
	EXPECT_EQ(Run("unbind a b"), "unbind <key> : remove commands from a key\n");
	Run("bind a _attack");
	Run("bind b _ATTACK");
	Run("bind c jump");
	EXPECT_EQ(kuKeyInput::NumBinds("_attack"), 2);
	EXPECT_EQ(Run("unbind _Attack"), "");
	EXPECT_EQ(kuKeyInput::NumBinds("_attack"), 0);
	EXPECT_STREQ(kuKeyInput::GetBinding(K_C), "jump");
	EXPECT_EQ(Run("unbind _attack"), "\"_attack\" isn't a valid key\n");
	Run("unbind c");
	EXPECT_STREQ(kuKeyInput::GetBinding(K_C), "");
	// Unbound keys read back as empty text, so an empty search must match nothing, or it would
	// count all of them.
	EXPECT_FALSE(kuKeyInput::UnbindBinding(""));
	EXPECT_EQ(kuKeyInput::NumBinds(""), 0);
}

// If two other keys already hold the command, both are cleared before the new key gets it. Here 31
// and 32 lose "attack" and 30 is left as the only one.
TEST_F(KeyInputTest, BindUnbindTwoKeepsAtMostTwoKeysPerCommand) {
	Run("bind s attack");
	Run("bind d attack");
	Run("bindunbindtwo 30 attack");
	EXPECT_STREQ(kuKeyInput::GetBinding(30), "attack");
	EXPECT_STREQ(kuKeyInput::GetBinding(31), "");
	EXPECT_STREQ(kuKeyInput::GetBinding(32), "");

	// 30 still holds "attack" from above, so S makes two. Binding 30 again adds no third key, and
	// S keeps its binding.
	Run("bind s attack");
	Run("bindunbindtwo 30 attack");
	EXPECT_EQ(kuKeyInput::NumBinds("attack"), 2) << "30 was one of them: nothing cleared";
	EXPECT_EQ(Run("bindunbindtwo 30"), "bindunbindtwo <keynum> [command]\n");
}

// Key numbers come from menus and typed lines: none may reach past the key table.
TEST_F(KeyInputTest, BindUnbindTwoRefusesKeyNumbersOutsideTheTable) {
	// One binding exists beforehand, so a refused number that still bound or cleared something
	// would move the count away from 1.
	Run("bind s attack");
	// 4294967326 is 2^32 + 30, which cut to 32 bits would pass as key 30. "30x" and " 30" show
	// that the whole argument must be digits.
	for (const char* text : {"-1", "304", "99999999999", "4294967326", "abc", "30x", " 30", ""}) {
		// The quotes keep the leading space and the empty text as an argument. Without them the
		// empty case would be a call with too few arguments.
		const std::string line = std::string("bindunbindtwo \"") + text + "\" attack";
		EXPECT_EQ(Run(line.c_str()), std::string("\"") + text + "\" isn't a valid key number\n") << text;
		EXPECT_EQ(kuKeyInput::NumBinds("attack"), 1) << text;
	}
	// 303 and 0 are the two ends of the accepted range.
	Run("bindunbindtwo 303 attack");
	EXPECT_STREQ(kuKeyInput::GetBinding(303), "attack");
	Run("bindunbindtwo 0 attack");
	EXPECT_STREQ(kuKeyInput::GetBinding(0), "attack");
	// Direct calls skip the command's number parsing, so the table functions have to check the
	// range themselves.
	for (int bad : {-2, -1, (int)K_LAST_KEY, 1 << 30}) {
		kuKeyInput::SetBinding(bad, "attack");
		EXPECT_STREQ(kuKeyInput::GetBinding(bad), "") << bad;
		EXPECT_FALSE(kuKeyInput::KeyIsBoundTo(bad, "attack")) << bad;
	}
}

TEST_F(KeyInputTest, BindingsByKindAndAsOneList) {
	for (const char* line :
	     {"bind mouse1 _jumpish", "bind space _jumpish", "bind joy1 _jumpish", "bind enter _jumpish"}) {
		Run(line);
	}
	const keyBindings_t all = kuKeyInput::KeyBindingsFromBinding("_JUMPISH");
	EXPECT_EQ(std::string(all.keyboard.c_str()), "ENTER, SPACE");
	EXPECT_EQ(std::string(all.mouse.c_str()), "MOUSE1");
	EXPECT_EQ(std::string(all.gamepad.c_str()), "JOY1");
	// With true as second argument the list stops at the first key, so SPACE drops out.
	const keyBindings_t first = kuKeyInput::KeyBindingsFromBinding("_jumpish", true);
	EXPECT_EQ(std::string(first.keyboard.c_str()), "ENTER");
	const keyBindings_t none = kuKeyInput::KeyBindingsFromBinding("");
	EXPECT_EQ(none.keyboard.Length() + none.mouse.Length() + none.gamepad.Length(), 0);

	// without a language file the labels come back as written, lower-cased
	EXPECT_STREQ(kuKeyInput::KeysFromBinding("_jumpish"),
	             "#str_07019#str_07183#str_07021#str_07183#str_07062#str_07183#str_07054");
	EXPECT_STREQ(kuKeyInput::KeysFromBinding("nothing bound"), "#str_07133");
	EXPECT_STREQ(kuKeyInput::KeysFromBinding(""), "#str_07133");
}

// The look-ups by command go through an index of the bound keys: each must still find every key bound to
// its command whatever the case, in key order, and follow each later bind, unbind and unbindall.
TEST_F(KeyInputTest, LookUpsByCommandFollowEveryChangeOfTheBindings) {
	// Seven entries, to match the i % 7 below. The first two differ only in case and must find the
	// same keys.
	const char* const commands[] = {"_attack", "_ATTACK", "_jump", "_impulse1", "a b c", "_Moveup", "x"};
	// Used for the failure message only: lists the numbers of the keys that hold the command.
	const auto scan = [](const char* command) {
		std::string found;
		for (int i = 0; i < K_LAST_KEY; i++) {
			if (kuStr::Icmp(kuKeyInput::GetBinding(i), command) == 0) {
				found += std::to_string(i) + " ";
			}
		}
		return found;
	};
	// Packs the three lists and the count into one string, so a single comparison covers them all.
	// With nothing bound it is "|||0".
	const auto lookUp = [](const char* command) {
		std::string found;
		const keyBindings_t keys = kuKeyInput::KeyBindingsFromBinding(command, false, false);
		found = std::string(keys.keyboard.c_str()) + "|" + keys.mouse.c_str() + "|" + keys.gamepad.c_str();
		return found + "|" + std::to_string(kuKeyInput::NumBinds(command));
	};
	// Works out the expected answer by walking the whole table with GetBinding, which does not
	// depend on the look-ups under test, and compares the two for each command.
	const auto check = [&](const char* step) {
		for (const char* command : commands) {
			int count = 0;
			std::string keyboard, mouse, gamepad;
			for (int i = 0; i < K_LAST_KEY; i++) {
				if (kuStr::Icmp(kuKeyInput::GetBinding(i), command) != 0) {
					continue;
				}
				count++;
				// Both ranges include their ends, and whatever lies outside them counts as
				// keyboard. The split has to agree with that of KeyBindingsFromBinding.
				std::string& text = i >= K_JOY1 && i <= K_JOY_DPAD_RIGHT ? gamepad
				                    : i >= K_MOUSE1 && i <= K_MWHEELUP   ? mouse
				                                                         : keyboard;
				text += (text.empty() ? "" : ", ") + std::string(kuKeyInput::KeyNumToString(i));
			}
			EXPECT_EQ(lookUp(command), keyboard + "|" + mouse + "|" + gamepad + "|" + std::to_string(count))
			    << step << ": " << command << " bound to " << scan(command);
		}
	};
	check("none bound");
	// Key i gets entry i % 7, so key 8 gets "_ATTACK". Each command then has many keys to be kept
	// in order.
	for (int i = 1; i < K_LAST_KEY; i++) {
		kuKeyInput::SetBinding(i, commands[i % 7]);
	}
	check("every key bound");
	// Space is key 57 and held entry 57 % 7 = 1, "_ATTACK". It must leave that command's keys and
	// join those of "_jump".
	Run("bind space _JUMP");
	Run("bind mouse1 \"a b c\"");
	Run("unbind a");
	kuKeyInput::UnbindBinding("_attack");
	check("rebound");
	EXPECT_EQ(kuKeyInput::NumBinds("_attack"), 0);
	Run("unbindall");
	check("all unbound");
	Run("bind enter _moveup");
	EXPECT_EQ(kuKeyInput::NumBinds("_MOVEUP"), 1);
	check("one bound");
}

// The leading unbindall drops the bindings in force when the text is read back, so only the
// written ones remain.
TEST_F(KeyInputTest, WrittenBindingsStartWithUnbindallAndNameEachKey) {
	Run("bind alt a b c");
	Run("bind mwheelup _impulse1");
	EXPECT_EQ(WrittenBindings(), "unbindall\r\nbind \"LALT\" \"a b c\"\r\nbind \"MWHEELUP\" \"_impulse1\"\r\n");
}

// A binding's text is data: read back at the next start it must be that text again, and nothing else may run.
TEST_F(KeyInputTest, HostileBindingTextsComeBackAsText) {
	// Each text holds something that could end or alter a bind line: quotes, semicolons, line
	// breaks, comment marks, control bytes. The one with \x41 already looks escaped and must not
	// come back as "A".
	const char* const texts[] = {
	    "say \"hi\"; hostile",
	    "x\" ; hostile ; \"",
	    "\"",
	    "line\nhostile",
	    "cr\rhostile",
	    "tab\tthere",
	    "back\\slash \\\\ \\x41 \\x2",
	    "// hostile",
	    "weapon 1; weapon 2",
	    "ends with \\",
	    "'single' \"double\" ; hostile",
	    "\x7f\x01\x1b[2J",
	    "caf\xc3\xa9",
	};
	for (const char* text : texts) {
		kuKeyInput::SetBinding(K_F1, text);
		kuKeyInput::SetBinding(K_JOY3, text);
		const std::string written = WrittenBindings();
		// Cleared first, so the checks see what reading back restored and not what SetBinding left
		// behind.
		Run("unbindall");
		ReadBack(written);
		EXPECT_STREQ(kuKeyInput::GetBinding(K_F1), text) << written;
		EXPECT_STREQ(kuKeyInput::GetBinding(K_JOY3), text) << written;
		EXPECT_EQ(hostileRuns, 0) << written;
		// one bind line per key, with nothing outside the quotes
		EXPECT_EQ(written.find('\n', written.find("F1")), written.find("\r\nbind \"JOY3\"") + 1) << written;
	}
}

// Only a doubled backslash and \x with two hex digits are decoded. "\x0" is too short, "\xzz" is
// not hex and "\q" is unknown, so they stay as written.
TEST_F(KeyInputTest, EscapedFormDecodesOnlyItsOwnSequences) {
	struct Case {
		const char* written;
		const char* text;
	};
	const Case cases[] = {
	    {"plain", "plain"}, {"a\\\\b", "a\\b"}, {"\\x22", "\""},    {"\\x0a", "\n"}, {"\\xzz", "\\xzz"},
	    {"\\x0", "\\x0"},   {"\\x00", ""},      {"end\\", "end\\"}, {"\\q", "\\q"},
	};
	for (const Case& c : cases) {
		EXPECT_STREQ(kuKeyInput::UnescapeBinding(c.written).c_str(), c.text) << c.written;
	}
}

// Events for -1 and K_LAST_KEY must be ignored, since the valid numbers run from 0 to K_LAST_KEY -
// 1.
TEST_F(KeyInputTest, HeldKeysAndClearing) {
	kuKeyInput::PreliminaryKeyEvent(K_A, true);
	kuKeyInput::PreliminaryKeyEvent(K_MWHEELUP, true);
	kuKeyInput::PreliminaryKeyEvent(K_LAST_KEY, true);
	kuKeyInput::PreliminaryKeyEvent(-1, true);
	EXPECT_TRUE(kuKeyInput::IsDown(K_A));
	EXPECT_TRUE(kuKeyInput::IsDown(K_MWHEELUP));
	EXPECT_FALSE(kuKeyInput::IsDown(-1));
	EXPECT_FALSE(kuKeyInput::IsDown(K_LAST_KEY));
	kuKeyInput::ClearStates();
	EXPECT_FALSE(kuKeyInput::IsDown(K_A));
	EXPECT_FALSE(kuKeyInput::IsDown(K_MWHEELUP));
	kuKeyInput::SetOverstrikeMode(true);
	EXPECT_TRUE(kuKeyInput::GetOverstrikeMode());
	// Put back by hand, because SetUp does not reset this mode.
	kuKeyInput::SetOverstrikeMode(false);
}

}  // namespace
