// Heads-up text over our own font: messages show at the top left and time out by the display rules, the
// level title of each variant shows only with the automap, chat edits, closes and echoes, and erasing
// restores the border rows from the background.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "classic/Globals.h"
#include "classic/VorkLib.h"
#include "classic/hu_lib.h"
#include "classic/hu_stuff.h"
#include "classic/tests/OneColourPictures.h"
#include "classic/tests/support/ClassicHarness.h"
#include "classic/tests/support/WadWriter.h"
#include "classic/v_video.h"
#include "classic/w_wad.h"
#include "kulib/CVar.h"
#include "kulib/Lib.h"

namespace {

const int GLYPH_HEIGHT = 7;

// Glyph of character c: width 3 + c % 3, every pixel of colour c.
int GlyphWidth(int c) {
	// Widths run from 3 to 5 ('B' is 3, 'C' 4, 'A' 5), so text laid out with wrong widths does not
	// read back correctly.
	return 3 + c % 3;
}

// Every glyph is painted in the colour of its own character code, so a test can read text back
// from the pixels of the screen. The tests feed keys and messages in, run the ticker, draw, and
// compare what TextAt finds.
class HeadsUpTest : public testing::Test {
protected:
	HeadsUpTest() {
		kuWadWriter wad = kuWadWriter::StartupData();
		for (int c = HU_FONTSTART; c <= '_'; c++) {
			char name[32];
			snprintf(name, sizeof(name), "STCFN%03d", c);
			screentest::Add(wad, name, GlyphWidth(c), GLYPH_HEIGHT, (uint8_t)c);
		}
		harness.WriteBaseFile("H.WAD", wad.Bytes());
		const char* names[] = {"H.WAD", nullptr};
		// The WAD must be open and the screens made before Clear and HU_Init, and the mode,
		// episode and map must be set before HU_Start, which builds the level title from them.
		W_InitMultipleFiles(names);
		V_Init();
		Clear();
		kuLib::cvarSystem->SetCVarInteger("m_show_messages", 1);
		kuLib::cvarSystem->SetCVarInteger("m_inDemoMode", 0);
		g->gameMode = 3;
		g->gameEpisode = 1;
		g->gameMap = 1;
		g->consolePlayer = 0;
		g->playerInGame[0] = 1;
		HU_Init();
		HU_Start();
	}
	~HeadsUpTest() override {
		// These two settings are shared by the whole process, so they are put back for the tests
		// that follow.
		kuLib::cvarSystem->SetCVarInteger("m_inDemoMode", 1);
		VorkLib::expansionSelected = 0;
	}
	void Clear() {
		for (int i = 0; i < 2; i++) {
			// Screen 1 is the background that erasing copies from. Its colour 9 lies below the
			// first font character, so it is never mistaken for text.
			memset(g->screenPtrs[i], i == 1 ? 9 : 0, SCREENSIZE);
		}
	}
	// What screen 0 shows along design row y from design column 0: one character per glyph colour run.
	std::string TextAt(int y) const {
		std::string text;
		int x = 0;
		while (x < DESIGNWIDTH) {
			// Positions are in design units, and DESIGNSCALE turns them into real pixels.
			const byte c = g->screenPtrs[0][(y * DESIGNSCALE) * SCREENWIDTH + x * DESIGNSCALE];
			// A pixel outside the font's range is a gap. Gaps of any width become a single space,
			// and those before the first glyph are dropped.
			if (c < HU_FONTSTART || c > '_') {
				x++;
				if (!text.empty() && text.back() != ' ') {
					text += ' ';
				}
				continue;
			}
			text += (char)c;
			// Steps over the whole glyph, so that two equal letters side by side are read as two.
			x += GlyphWidth(c);
		}
		while (!text.empty() && text.back() == ' ') {
			text.pop_back();
		}
		return text;
	}
	std::string Drawn(int y) {
		Clear();
		HU_Drawer();
		return TextAt(y);
	}
	void Key(int key, bool down = true) {
		event_t ev = {down ? evKeyDown : evKeyUp, key, 0, 0};
		HU_Responder(&ev);
	}
	int KeyUsed(int key) {
		event_t ev = {evKeyDown, key, 0, 0};
		return HU_Responder(&ev);
	}
	player_s& Player() { return g->players[0]; }

	kuClassicHarness harness;
	kuTestInstance instance;
};

}  // namespace

TEST_F(HeadsUpTest, AMessageShowsAtTheTopLeftInCapitalsAndTimesOutAfterFourSeconds) {
	Player().message = "Got AB";
	HU_Ticker();
	EXPECT_EQ(Player().message, nullptr) << "taken from the player";
	EXPECT_EQ(Drawn(0), "GOT AB");
	// Glyphs sit side by side by their widths, a space is 4 design pixels.
	const int xB = GlyphWidth('G') + GlyphWidth('O') + GlyphWidth('T') + 4 + GlyphWidth('A');
	// The widths add up to 5 + 4 + 3 + 4 + 5 = 21, the design column where B starts.
	EXPECT_EQ(g->screenPtrs[0][xB * DESIGNSCALE], 'B');
	EXPECT_EQ(g->screenPtrs[0][(GLYPH_HEIGHT * DESIGNSCALE - 1) * SCREENWIDTH], 'G');
	EXPECT_EQ(g->screenPtrs[0][GLYPH_HEIGHT * DESIGNSCALE * SCREENWIDTH], 0) << "seven rows high";
	// The tic that takes the message sets the count to 140. After 139 more it is still showing,
	// and the next one hides it.
	for (int i = 0; i < 139; i++) {
		HU_Ticker();
	}
	EXPECT_EQ(g->messageOn, 1) << "140 tics after the one that took it";
	HU_Ticker();
	EXPECT_EQ(g->messageOn, 0);
	EXPECT_EQ(Drawn(0), "");

	// ENTER with no chat open shows the last message again for another 140 tics.
	EXPECT_EQ(KeyUsed(28), 1);
	EXPECT_EQ(Drawn(0), "GOT AB");
	for (int i = 0; i < 139; i++) {
		HU_Ticker();
	}
	EXPECT_EQ(g->messageOn, 1);
	HU_Ticker();
	EXPECT_EQ(g->messageOn, 0);
}

TEST_F(HeadsUpTest, ReplacingAndHidingFollowTheForcedAndShowMessagesRules) {
	struct {
		const char* name;
		int showMessages;
		int inDemo;
		bool firstForced;
		bool secondForced;
		const char* shownAfterSecond;
		// The ticker clears the player's pointer when it takes a message, so a pointer still set
		// means the message was held back.
		bool secondLeftInRecord;
	} cases[] = {
	    {"a second message replaces the first", 1, 0, false, false, "BB", false},
	    {"a forced first is not replaced by an ordinary one", 1, 0, true, false, "AA", true},
	    {"a forced message replaces a forced one", 1, 0, true, true, "BB", false},
	    {"messages off: ordinary ones stay in the record", 0, 0, false, false, "", true},
	    {"messages off: a forced one shows", 0, 0, true, false, "AA", true},
	    {"demo mode hides like messages off", 1, 1, false, false, "", true},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.name);
		HU_Start();
		// Without this the time left from the case before would run on into this one.
		g->messageCounter = 0;
		kuLib::cvarSystem->SetCVarInteger("m_show_messages", c.showMessages);
		kuLib::cvarSystem->SetCVarInteger("m_inDemoMode", c.inDemo);
		Player().message = "AA";
		g->messageForced = c.firstForced;
		HU_Ticker();
		HU_Ticker();
		// The record holds one pointer, so an AA that was never taken is simply overwritten here.
		Player().message = "BB";
		g->messageForced = c.secondForced;
		HU_Ticker();
		EXPECT_EQ(Drawn(0), c.shownAfterSecond);
		EXPECT_EQ(Player().message != nullptr, c.secondLeftInRecord);
	}
}

TEST_F(HeadsUpTest, ALongMessageIsCutAtEightyCharacters) {
	const std::string text(100, 'A');
	// Only the pointer is stored, so the string has to stay alive until the ticker has taken the
	// text.
	Player().message = text.c_str();
	HU_Ticker();
	EXPECT_EQ(g->huMessages.lines[0].length, 80);
	EXPECT_EQ(std::string(g->huMessages.lines[0].text), std::string(80, 'A'));
}

TEST_F(HeadsUpTest, TheLevelTitleOfEachVariantShowsOnlyWithTheAutomap) {
	struct {
		int gameMode;
		int expansion;
		int episode;
		int map;
		const char* title;
	} cases[] = {
	    {3, 0, 1, 1, VorkLib::Vork_MapNames[0]},
	    {3, 0, 2, 3, VorkLib::Vork_MapNames[11]},
	    {3, 0, 4, 9, VorkLib::Vork_MapNames[35]},
	    {2, 1, 1, 7, VorkLib::Vork2_MapNames[6]},
	    {2, 2, 1, 32, VorkLib::KRX_MapNames[31]},
	    {2, 4, 1, 21, VorkLib::Zent_MapNames[20]},
	    {2, 5, 1, 9, VorkLib::Solta_MapNames[8]},
	    {2, 5, 1, 12, ""},  // past the titles: none
	    {2, 1, 1, 99, ""},
	    {3, 0, 9, 9, ""},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(std::to_string(c.expansion) + " " + std::to_string(c.episode) + " " + std::to_string(c.map));
		g->gameMode = c.gameMode;
		VorkLib::expansionSelected = c.expansion;
		g->gameEpisode = c.episode;
		g->gameMap = c.map;
		// The title is built here and not when drawing, so the variant and map have to be in place
		// first.
		HU_Start();
		EXPECT_EQ(std::string(g->huTitle.text), c.title);
		EXPECT_EQ(g->huTitle.y, 167 - GLYPH_HEIGHT);
		g->automapActive = 0;
		EXPECT_EQ(Drawn(g->huTitle.y), "");
		g->automapActive = 1;
		std::string upper = c.title;
		for (char& ch : upper) {
			ch = (char)toupper((unsigned char)ch);
		}
		const std::string drawn = Drawn(g->huTitle.y);
		// Only the first four characters are compared. An empty title gives an empty string on
		// both sides.
		EXPECT_EQ(drawn.substr(0, 4), upper.substr(0, 4));
		g->automapActive = 0;
	}
}

TEST_F(HeadsUpTest, ChatEditsWithShiftAndBackspaceAndEchoesToThePlayer) {
	EXPECT_EQ(KeyUsed(20), 0) << "no chat outside a network game";
	g->netGame = 1;
	ASSERT_EQ(KeyUsed(20), 1);
	EXPECT_EQ(g->chatOn, 1);
	// Opening the chat queues the code of its addressee. It is taken out here so that the queue
	// checked at the end holds typed keys alone.
	EXPECT_EQ(HU_dequeueChatChar(), 5) << "the to-everyone code";
	for (int key : {'h', 'i', 'x'}) {
		EXPECT_EQ(KeyUsed(key), 1);
	}
	EXPECT_EQ(KeyUsed(14), 1);  // BACKSPACE
	Key(54);                    // right shift
	EXPECT_EQ(KeyUsed('1'), 1);
	Key(54, false);
	EXPECT_EQ(std::string(g->huChat.line.text), "HI!");
	EXPECT_EQ(Drawn(GLYPH_HEIGHT + 1), "HI!_") << "the line below the messages, with its cursor";
	EXPECT_EQ(KeyUsed(200), 0) << "keys outside the font are not used";
	EXPECT_EQ(KeyUsed(28), 1);
	EXPECT_EQ(g->chatOn, 0);
	EXPECT_STREQ(Player().message, "HI!");
	std::string queued;
	for (char c; (c = HU_dequeueChatChar()) != 0;) {
		queued += c;
	}
	// Each key used in the line is sent, corrections included, so that receivers can repeat the
	// same edits: X is followed by the backspace code 14 and the line ends with the ENTER code 28.
	// Shift itself is not sent, only the character it produced.
	EXPECT_EQ(queued, "HIX\x0e!\x1c");

	// BACKSPACE on an empty line deletes nothing; ESCAPE closes without a message.
	Player().message = nullptr;
	KeyUsed(20);
	EXPECT_EQ(KeyUsed(14), 1);
	EXPECT_EQ(g->huChat.line.length, 0);
	KeyUsed('a');
	KeyUsed(1);
	EXPECT_EQ(g->chatOn, 0);
	EXPECT_EQ(Player().message, nullptr);
}

TEST_F(HeadsUpTest, AltAndADigitSendsAChatMacro) {
	g->netGame = 1;
	g->chatMacros[3] = "Cover me";
	KeyUsed(20);
	// Drops the addressee code, as above.
	HU_dequeueChatChar();
	Key(56);
	EXPECT_EQ(KeyUsed('x'), 0) << "other keys with alt";
	EXPECT_EQ(KeyUsed('3'), 1);
	Key(56, false);
	EXPECT_EQ(g->chatOn, 0);
	EXPECT_STREQ(Player().message, "Cover me");
	std::string queued;
	for (char c; (c = HU_dequeueChatChar()) != 0;) {
		queued += c;
	}
	// The first ENTER code ends whatever line the receivers have open, and the second ends the
	// macro. The literal is split because the C of Cover is a hex digit and would otherwise be
	// read as part of the escape.
	EXPECT_EQ(queued,
	          "\x1c"
	          "Cover me\x1c");
}

TEST_F(HeadsUpTest, ChatToOnePlayerAndTalkingToOneself) {
	g->netGame = 1;
	g->playerInGame[1] = 1;
	EXPECT_EQ(KeyUsed(105), 0) << "two players: no chat to one";
	g->playerInGame[2] = 1;
	EXPECT_EQ(KeyUsed(114), 0) << "player 3 takes no part";
	EXPECT_EQ(KeyUsed(105), 1);
	// The code is the addressee's number plus one, so player 1 is 2.
	EXPECT_EQ(HU_dequeueChatChar(), 2);
	KeyUsed(1);
	// This key stands for the console player itself, so no chat opens and a remark appears
	// instead.
	EXPECT_EQ(KeyUsed(103), 0);
	EXPECT_STREQ(Player().message, "You mumble to yourself");
	std::string last;
	int changes = 0;
	for (int i = 2; i <= 40; i++) {
		KeyUsed(103);
		// The first comparison is against an empty string, so the remark already in use counts as
		// the first of the five.
		if (last != Player().message) {
			last = Player().message;
			changes++;
		}
	}
	EXPECT_EQ(changes, 5) << "five lines as the attempts grow";
	EXPECT_EQ(g->chatOn, 0);
}

TEST_F(HeadsUpTest, AFullChatRingLeavesTheMessageUnsent) {
	// The ring takes 127 characters, and the next one is refused with a message to the player.
	for (int i = 0; i < 127; i++) {
		HU_queueChatChar('a');
	}
	EXPECT_EQ(Player().message, nullptr);
	HU_queueChatChar('b');
	EXPECT_STREQ(Player().message, "[Message unsent]");
	int n = 0;
	while (HU_dequeueChatChar() == 'a') {
		n++;
	}
	// The refused character must not have overwritten any of those already waiting.
	EXPECT_EQ(n, 127);
}

TEST_F(HeadsUpTest, ErasingRestoresTheBorderRowsFromTheBackground) {
	g->viewLeft = 96;
	g->viewWidth = SCREENWIDTH - 2 * 96;
	g->viewTop = 12;
	g->viewHeight = 400;
	Player().message = "AB";
	HU_Ticker();
	// Screen 0 is now all 0 and the background all 9, so each pixel shows whether it was restored.
	memset(g->screenPtrs[0], 0, SCREENSIZE);
	HU_Erase();
	// The chat line starts 8 design rows down and is 7 high, so the text ends with design row 14.
	const int lastRow = (GLYPH_HEIGHT + 1) * DESIGNSCALE - 1 + GLYPH_HEIGHT * DESIGNSCALE;  // message and chat rows
	for (int row = 0; row < 48; row++) {
		SCOPED_TRACE(row);
		const byte* line = g->screenPtrs[0] + row * SCREENWIDTH;
		const bool erased = row <= lastRow + DESIGNSCALE;
		if (!erased) {
			continue;
		}
		if (row < g->viewTop) {
			EXPECT_EQ(line[480], 9) << "above the view: the whole row";
		} else {
			// Columns 95 and 96 are the last of the left border and the first of the view, and the
			// two checks below mirror them on the right.
			EXPECT_EQ(line[95], 9);
			EXPECT_EQ(line[96], 0) << "the view itself is left alone";
			EXPECT_EQ(line[SCREENWIDTH - 97], 0);
			EXPECT_EQ(line[SCREENWIDTH - 96], 9);
		}
	}
	// A full-width view erases nothing; the update count runs down to 0 after four frames.
	g->viewLeft = 0;
	memset(g->screenPtrs[0], 0, SCREENSIZE);
	HU_Erase();
	EXPECT_EQ(g->screenPtrs[0][0], 0);
	g->viewLeft = 96;
	// Uses up what is left of the update count, so that the erase after the loop finds nothing to
	// do even with the border back.
	for (int i = 0; i < 4; i++) {
		HU_Erase();
	}
	memset(g->screenPtrs[0], 0, SCREENSIZE);
	HU_Erase();
	EXPECT_EQ(g->screenPtrs[0][0], 0) << "nothing changed for four frames";
}
