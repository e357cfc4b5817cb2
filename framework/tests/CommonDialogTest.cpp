// The message dialogs: queueing, clearing, what the "dialog" movie is given,
// pausing, callbacks and their references, the message table and the test
// commands.

#include <gtest/gtest.h>

#include <string>

#include "framework/CommonDialog.h"
#include "framework/console/CVarSystem.h"
#include "framework/console/CmdSystem.h"
#include "framework/decls/tests/DeclTestFixture.h"
#include "kulib/LangDict.h"
#include "renderer/Font.h"
#include "swf/tests/SWFRecordingGui.h"
#include "swf/tests/SWFTestHelpers.h"
#include "sys/Sys.h"
#include "tests/support/TestCommon.h"

namespace {

// A native callback that counts its calls and tells when it was deleted.
class CountingCallback : public kuSWFScriptFunction_RefCounted {
public:
	// The flag belongs to the test and is written by the destructor, so it has to outlive every
	// reference to the callback.
	explicit CountingCallback(bool* deleted = nullptr) : deleted(deleted) {}
	~CountingCallback() override {
		if (deleted != nullptr) {
			*deleted = true;
		}
	}
	kuSWFScriptVar Call(kuSWFScriptObject*, const kuSWFParmList&) override {
		calls++;
		return kuSWFScriptVar();
	}
	int calls = 0;

private:
	bool* deleted;
};

// The engine core the commands reach the dialogs through.
class DialogCommon : public kuTestCommon {
public:
	// Not owned: the fixture points it at its own dialogs, and it stays null until then.
	kuCommonDialog* dialogs = nullptr;
	kuCommonDialog* Dialog() override { return dialogs; }
};

// No movie file is provided here, so the movies exist without content. Their globals still work,
// which lets the tests read what the dialogs publish without drawing anything.
class CommonDialogTest : public testing::Test {
protected:
	void SetUp() override {
		cvarSystem->SetCVarInteger("dialog_saveClearLevel", 1000);
		d.Init();
	}
	void TearDown() override {
		d.Shutdown();
		// Shutdown comes first, then a forced clear that also takes the entries marked to survive
		// a soft one, so the callbacks still queued are released.
		d.ClearDialogs(true);
		cvarSystem->SetCVarInteger("dialog_saveClearLevel", 1000);
		cvarSystem->SetCVarInteger("g_demoMode", 0);
		// The dictionary is shared by the whole process; texts left in it would change what later
		// tests see.
		kuLocalization::ClearDictionary();
	}
	void Add(gameDialogMessages_t msg, dialogType_t type = DIALOG_ACCEPT, kuSWFScriptFunction* accept = nullptr,
	         kuSWFScriptFunction* cancel = nullptr, bool pause = false) {
		d.AddDialog(msg, type, accept, cancel, pause, "test", 1);
	}
	// Reads a global of the dialog movie as text. The marker in place of a null record keeps an
	// unset global distinct from an empty text.
	std::string Global(const char* name) {
		const kuSWFScriptVar v = d.DialogMovie()->GetGlobal()->Get(name);
		return v.GetStringRecord() != nullptr ? v.GetStringRecord()->c_str() : "<not a string>";
	}
	// Names the queued messages from the front, the newest first, separated by spaces. Entries
	// already flagged for clearing are left out although NumQueued still counts them until a
	// Render removes them.
	std::string Queue() {
		std::string out;
		for (int i = 0; i < d.NumQueued(); i++) {
			if (!d.Queued(i).clear) {
				out += std::string(out.empty() ? "" : " ") + DialogMsgName(d.Queued(i).msg);
			}
		}
		return out;
	}
	static void LoadTexts(const std::string& text) {
		// Dropped first, so that a text of an earlier call can't stand in for one the new
		// dictionary lacks.
		kuLocalization::ClearDictionary();
		kuLocalization::LoadDictionary(reinterpret_cast<const byte*>(text.data()), (int)text.size(), "t.lang");
	}
	kuCommonDialog d;
};

TEST_F(CommonDialogTest, InitPublishesTheDialogTypes) {
	const kuSWFScriptObject* g = d.DialogMovie()->GetGlobal();
	// The numbers are written out and not taken from the enum, so that reordering the enum fails
	// here instead of quietly giving the movie different values.
	EXPECT_EQ(g->Get("DIALOG_ACCEPT").GetInteger(), 0);
	EXPECT_EQ(g->Get("DIALOG_WAIT_BLACKOUT").GetInteger(), 6);
	EXPECT_EQ(g->Get("DIALOG_TIMER_ACCEPT_REVERT").GetInteger(), 10);
	EXPECT_EQ(g->Get("DIALOG_BENCHMARK").GetInteger(), 13);
	EXPECT_STREQ(d.DialogMovie()->GetName(), "dialog");
	EXPECT_STREQ(d.SaveIndicatorMovie()->GetName(), "save_indicator");
}

TEST_F(CommonDialogTest, WithoutMoviesNothingIsQueuedOrTaken) {
	d.Shutdown();
	bool deleted = false;
	kuSWFScriptFunction* cb = new CountingCallback(&deleted);
	// The test holds its own reference, so the callback survives a refused AddDialog. When the
	// Release below deletes it, nobody else can have kept one.
	cb->AddRef();
	Add(GDM_QUIT_GAME, DIALOG_ACCEPT, cb);
	d.Render(false);
	EXPECT_EQ(d.NumQueued(), 0);
	EXPECT_FALSE(d.IsDialogActive());
	sysEvent_t ev = {};
	EXPECT_FALSE(d.HandleDialogEvent(&ev));
	cb->Release();
	EXPECT_TRUE(deleted) << "no reference kept";
}

TEST_F(CommonDialogTest, TheFrontDialogIsPublishedToTheMovie) {
	LoadTexts("{\n\"#str_swf_continue\" \"Go on\"\n}\n");
	CountingCallback* cancel = new CountingCallback;
	cancel->AddRef();
	// Queued first, so it ends up behind the quit dialog and is there to come back once that one
	// is accepted.
	Add(GDM_SAVING, DIALOG_WAIT, nullptr, nullptr, true);
	Add(GDM_QUIT_GAME, DIALOG_ACCEPT_CANCEL, nullptr, cancel);
	EXPECT_FALSE(d.IsDialogActive()) << "shown by the next Render";
	d.Render(false);
	ASSERT_TRUE(d.IsDialogActive());
	EXPECT_EQ(Global("messageInfo"), "#str_dlg_confirm_quit") << "the newest is shown";
	EXPECT_EQ(Global("titleVal"), "#str_01975");
	EXPECT_EQ(d.DialogMovie()->GetGlobal()->Get("Infotype").GetInteger(), DIALOG_ACCEPT_CANCEL);
	EXPECT_EQ(d.DialogMovie()->GetGlobal()->Get("cancelCallBack").GetFunction(), cancel);
	EXPECT_TRUE(d.DialogMovie()->GetGlobal()->Get("altCBOne").IsNull());
	EXPECT_EQ(Global("opt1Txt"), "");

	// the automatic accept clears the dialog, and the older one comes back
	kuSWFScriptFunction* accept = d.DialogMovie()->GetGlobal()->Get("acceptCallBack").GetFunction();
	// No accept callback was passed for this dialog, so the one found here was supplied by the
	// dialog code.
	ASSERT_NE(accept, nullptr);
	accept->Call(nullptr, kuSWFParmList());
	// The accept only takes the dialog down. The older one is published by the following Render
	// and not from within the callback.
	EXPECT_FALSE(d.IsDialogActive());
	d.Render(false);
	EXPECT_EQ(Queue(), "GDM_SAVING");
	EXPECT_EQ(Global("messageInfo"), "#str_dlg_pc_saving");
	EXPECT_EQ(Global("titleVal"), "#str_save_dialog_heading");
	EXPECT_TRUE(d.DialogMovie()->GetGlobal()->Get("acceptCallBack").IsNull()) << "a wait dialog has no accept";
	EXPECT_EQ(cancel->calls, 0);
	// Both the queue and the movie's cancelCallBack global referred to it. A count of 1 is the
	// reference the test took itself.
	EXPECT_EQ(cancel->GetRefCount(), 1) << "the queue and the movie let go";
	cancel->Release();
}

TEST_F(CommonDialogTest, DuplicatesAreDroppedWithoutAReference) {
	bool deleted = false;
	CountingCallback* first = new CountingCallback;
	CountingCallback* second = new CountingCallback(&deleted);
	second->AddRef();
	Add(GDM_KICKED, DIALOG_ACCEPT, first);
	Add(GDM_KICKED, DIALOG_ACCEPT, second);
	EXPECT_EQ(d.NumQueued(), 1);
	// Both counts are 1 but have different owners: the first callback is held by the queue alone,
	// the second by the test alone, as the dropped duplicate must not have taken a reference.
	EXPECT_EQ(first->GetRefCount(), 1);
	EXPECT_EQ(second->GetRefCount(), 1) << "only the caller's";
	second->Release();
	EXPECT_TRUE(deleted);
}

TEST_F(CommonDialogTest, AFifthDialogDropsTheOldest) {
	bool aDeleted = false;
	// The test takes no reference of its own, so the flag turns true as soon as the queue lets go.
	Add(GDM_KICKED, DIALOG_ACCEPT, new CountingCallback(&aDeleted));
	Add(GDM_BANNED);
	Add(GDM_HOST_QUIT);
	Add(GDM_OPPONENT_LEFT);
	d.Render(false);
	// The queue holds four. GDM_KICKED, the oldest, has to go for this one, and the dialog on show
	// is taken down so that the new front one can replace it.
	Add(GDM_LOBBY_FULL);
	EXPECT_FALSE(d.IsDialogActive()) << "the shown one went back to the queue";
	EXPECT_EQ(Queue(), "GDM_LOBBY_FULL GDM_OPPONENT_LEFT GDM_HOST_QUIT GDM_BANNED");
	EXPECT_TRUE(aDeleted) << "the dropped entry's callback is released";
	d.Render(false);
	EXPECT_EQ(Global("messageInfo"), "#str_dlg_pc_lobby_full");
}

TEST_F(CommonDialogTest, APausingDialogPausesWhileQueued) {
	d.Render(false);
	EXPECT_FALSE(d.IsDialogPausing());
	Add(GDM_QUIT_GAME, DIALOG_ACCEPT, nullptr, nullptr, true);
	// Queued without pausing and placed in front, so the pause reported below can only come from
	// the entry behind it.
	Add(GDM_KICKED);
	d.Render(false);
	EXPECT_TRUE(d.IsDialogPausing()) << "a queued dialog behind the front one pauses too";
	d.ClearDialog(GDM_QUIT_GAME);
	// The pause state and the queue are brought up to date by Render, so the effect of a clear is
	// looked at only after one.
	d.Render(false);
	EXPECT_FALSE(d.IsDialogPausing());
	EXPECT_EQ(Queue(), "GDM_KICKED");
}

TEST_F(CommonDialogTest, AProgressDialogStaysItsMinimumTime) {
	// Far longer than the test can take, so the minimum time can't run out between the calls and
	// slip an early clear into the result.
	cvarSystem->SetCVarInteger("dialog_saveClearLevel", 100000);
	d.ShowSaveIndicator(true);
	d.Render(false);
	d.ShowSaveIndicator(false);
	ASSERT_EQ(d.NumQueued(), 1);
	// Hiding the indicator too early only marks the entry as waiting: waitClear is set, clear is
	// not. With a level of 100000, an entry queued at 5000 ms would go at 105000 ms.
	EXPECT_TRUE(d.Queued(0).waitClear);
	EXPECT_FALSE(d.Queued(0).clear);
	EXPECT_EQ(d.Queued(0).killTime, d.Queued(0).startTime + 100000) << "gone exactly the level after it was queued";
	EXPECT_TRUE(d.Queued(0).pause && d.Queued(0).renderDuringLoad);
	d.Render(false);
	EXPECT_TRUE(d.IsDialogActive()) << "still shown";
	d.ClearDialog(GDM_SAVING);
	EXPECT_TRUE(d.Queued(0).waitClear) << "a second clear finds nothing to clear";

	// The waiting entry would otherwise stay for its full minimum time and get in the way of the
	// second half.
	d.ClearDialogs(true);
	// With a level of 0 the minimum time is over the moment the entry is queued, so the same show
	// and hide flags it for clearing straight away.
	cvarSystem->SetCVarInteger("dialog_saveClearLevel", 0);
	d.ShowSaveIndicator(true);
	d.ShowSaveIndicator(false);
	d.Render(false);
	EXPECT_EQ(d.NumQueued(), 0) << "shown long enough: cleared at once";
	EXPECT_FALSE(d.IsDialogActive());
}

TEST_F(CommonDialogTest, ClearingRules) {
	// storage required supersedes three dialogs
	Add(GDM_DELETE_SAVE);
	Add(GDM_LOAD_DAMAGED_FILE);
	Add(GDM_KICKED);
	Add(GDM_STORAGE_REQUIRED);
	d.Render(false);
	// The two save dialogs are gone and the unrelated GDM_KICKED stays, now behind the message
	// that replaced them.
	EXPECT_EQ(Queue(), "GDM_STORAGE_REQUIRED GDM_KICKED");

	// leaveOnClear survives a soft clear only
	bool deleted = false;
	// The last argument is the leaveOnClear mark. The callback's flag tells whether the entry was
	// really kept or merely still listed.
	d.AddDialog(GDM_CORRUPT_PROFILE, DIALOG_ACCEPT, new CountingCallback(&deleted), nullptr, false, nullptr, 0, true);
	d.ClearDialogs(false);
	EXPECT_EQ(Queue(), "GDM_CORRUPT_PROFILE");
	EXPECT_FALSE(deleted);
	d.ClearDialogs(true);
	EXPECT_EQ(d.NumQueued(), 0);
	EXPECT_TRUE(deleted);

	// the hack flags all; the next Render removes them
	Add(GDM_KICKED);
	Add(GDM_BANNED);
	d.ClearAllDialogHack();
	EXPECT_FALSE(d.HasDialogToShow());
	// Starts as true, so the check after the call proves that the function writes false for an
	// entry that is only waiting to be removed.
	bool showing = true;
	EXPECT_FALSE(d.HasDialogMsg(GDM_KICKED, &showing));
	EXPECT_FALSE(showing);
	d.Render(false);
	EXPECT_EQ(d.NumQueued(), 0);
	EXPECT_FALSE(d.IsDialogActive());
}

TEST_F(CommonDialogTest, DuringALoadHousekeepingStillRuns) {
	Add(GDM_KICKED);
	d.Render(true);
	d.ClearDialog(GDM_KICKED);
	d.Render(true);
	// This dialog was not queued to be drawn during a load, yet the clear has to take effect there
	// too, or cleared entries would pile up until the load is over.
	EXPECT_EQ(d.NumQueued(), 0) << "swept although not drawn";
}

TEST_F(CommonDialogTest, TheRevertTimerCountsDownInSeconds) {
	// The "%x" is there to come out unchanged: only the seconds may be filled in, and the rest of
	// the text must not be treated as a format.
	LoadTexts("{\n\"#str_time_remaining\" \"%d seconds %x\"\n}\n");
	CountingCallback* cancel = new CountingCallback;
	Add(GDM_CONFIRM_VIDEO_CHANGES, DIALOG_TIMER_ACCEPT_REVERT, nullptr, cancel);
	d.Render(false);
	const std::string shown = Global("countdownInfo");
	// Two values are accepted because the clock may move on between queueing and drawing, which
	// already takes the 20 down to 19.
	EXPECT_TRUE(shown == "20 seconds %x" || shown == "19 seconds %x") << shown;
	EXPECT_EQ(cancel->calls, 0);
}

TEST_F(CommonDialogTest, AnInertMovieTakesNoEvents) {
	Add(GDM_KICKED);
	d.Render(false);
	// The dialog counts as active even with an empty movie, so the refusal below is due to the
	// movie and not to a missing dialog.
	ASSERT_TRUE(d.IsDialogActive());
	sysEvent_t ev = {};
	EXPECT_FALSE(d.HandleDialogEvent(&ev)) << "the movie file was not loaded";
}

TEST(DialogMessageTableTest, MessagesGiveTheirTexts) {
	// Starts with a UTF-8 byte order mark, which the loader has to skip, and holds a two-byte
	// accented letter to show what making a title upper case does outside ASCII: "restart" becomes
	// "RESTART" while the two bytes stay as they are.
	const std::string texts = "\xEF\xBB\xBF{\n\"#str_04271\" \"restart caf\xC3\xA9?\"\n\"#str_04215\" \"quit\"\n}\n";
	kuLocalization::ClearDictionary();
	kuLocalization::LoadDictionary(reinterpret_cast<const byte*>(texts.data()), (int)texts.size(), "t.lang");
	const struct {
		// A plain int, since the table must also cope with numbers that are no message, such as -1
		// and GDM_MAX.
		int msg;
		int demoMode;
		const char* message;
		const char* title;
	} cases[] = {
	    {GDM_SAVING, 0, "#str_dlg_pc_saving", "#str_save_dialog_heading"},
	    {GDM_QUICK_SAVE, 0, "#str_dlg_pc_saving", "#str_save_dialog_heading"},
	    {GDM_SP_RESTART_SAVE, 0, "#str_dlg_restart_progress_lost", "RESTART CAF\xC3\xA9?"},
	    {GDM_SP_QUIT_SAVE, 0, "#str_dlg_quit_progress_lost", "QUIT"},
	    {GDM_SP_QUIT_SAVE, 1, "#str_04145", "QUIT"},
	    {GDM_SP_LOAD_SAVE, 0, "#str_dlg_pada_load_request", "#STR_02187"},
	    {GDM_CONTROLLER_DISCONNECTED_6, 0, "#str_dlg_reconnect_controller", "(kept)"},
	    {GDM_DISPLAY_BENCHMARK, 0, "BENCHMARK SCORE = ", "(kept)"},
	    {GDM_GAME_RESTART_REQUIRED, 0, "#str_dlg_game_restart_required", "(kept)"},
	    {GDM_STORAGE_REMOVED, 0, "MESSAGE TYPE NOT DEFINED", "(kept)"},
	    {GDM_INVALID, 0, "MESSAGE TYPE NOT DEFINED", "(kept)"},
	    {GDM_MAX, 0, "MESSAGE TYPE NOT DEFINED", "(kept)"},
	    {-1, 0, "MESSAGE TYPE NOT DEFINED", "(kept)"},
	};
	for (const auto& c : cases) {
		cvarSystem->SetCVarInteger("g_demoMode", c.demoMode);
		// The title is filled in beforehand because many messages have none, and for them it must
		// be left untouched. A title whose key is not in the dictionary comes back as the key
		// itself in upper case, as "#STR_02187" does.
		kuStr message, title = "(kept)";
		const kuStr result = kuCommonDialog::GetDialogMsg(c.msg, message, title);
		EXPECT_STREQ(message.c_str(), c.message) << c.msg;
		EXPECT_STREQ(result.c_str(), c.message) << c.msg;
		EXPECT_STREQ(title.c_str(), c.title) << c.msg;
	}
	// This test has no fixture to put the variable and the dictionary back.
	cvarSystem->SetCVarInteger("g_demoMode", 0);
	kuLocalization::ClearDictionary();

	EXPECT_STREQ(dialogStateToString[GDM_MAX], "GDM_MAX");
	EXPECT_STREQ(dialogStateToString[GDM_INSTALLING_TROPHIES], "GDM_INSTALLING_TROPHIES");
	// Fixes the number of the last real message: testShowDialog takes numbers, and its tests count
	// on 139 being the first one refused.
	EXPECT_EQ(GDM_GAME_RESTART_REQUIRED, 138);
	int waiting = 0;
	for (int m = 0; m < GDM_MAX; m++) {
		// Adds one for each message that should wait, so marking another message or losing one
		// changes the total of 5.
		waiting += DialogMsgShouldWait((gameDialogMessages_t)m);
	}
	EXPECT_EQ(waiting, 5);
}

class DialogCommandsTest : public CommonDialogTest {
protected:
	void SetUp() override {
		CommonDialogTest::SetUp();
		// the save indicator that testShowDialogBug shows goes at once
		cvarSystem->SetCVarInteger("dialog_saveClearLevel", 0);
		core.dialogs = &d;
		saved = common;
		common = &core;
	}
	void TearDown() override {
		// Restored before anything else, because core is a member of this fixture and the global
		// must not point to it once the test object is gone.
		common = saved;
		CommonDialogTest::TearDown();
	}
	DialogCommon core;
	kuCommon* saved = nullptr;
};

TEST_F(DialogCommandsTest, TestShowDialogRefusesNumbersOutsideTheMessages) {
	// An empty queued name means that the command must refuse and print why. 139 is one past the
	// last message, and 99999999999 does not fit in 32 bits, so it must not wrap round to a valid
	// number. Without a number the command queues GDM_INVALID.
	const struct {
		const char* line;
		const char* queued;
	} cases[] = {
	    {"testShowDialog 36", "GDM_KICKED"}, {"testShowDialog", "GDM_INVALID"},  {"testShowDialog 139", ""},
	    {"testShowDialog -1", ""},           {"testShowDialog 99999999999", ""}, {"testShowDialogBug 4000", ""},
	};
	for (const auto& c : cases) {
		d.ClearDialogs(true);
		core.prints.clear();
		cmdSystem->ExecuteCommandText(c.line);
		EXPECT_EQ(Queue(), c.queued) << c.line;
		if (c.queued[0] == '\0') {
			EXPECT_NE(core.prints.find("no dialog message"), std::string::npos) << c.line;
		}
	}
	d.ClearDialogs(true);
	cmdSystem->ExecuteCommandText("testShowDialogBug 37");
	// Only GDM_BANNED is listed because the save indicator shown along with it has no minimum time
	// here and is flagged for clearing at once.
	ASSERT_EQ(Queue(), "GDM_BANNED");
	EXPECT_TRUE(d.Queued(0).pause);
}

TEST_F(DialogCommandsTest, TestShowDynamicDialogFormatsItsTextSafely) {
	// The text comes from the dictionary, so it must not act as a real format. In the second case
	// "%n" and "%x" stay as text, "%%" gives one percent sign, the first "%s" takes the size and
	// the second has nothing left to take and stays.
	const struct {
		const char* text;
		const char* shown;
	} cases[] = {
	    {"Need %s free", "Need 146 KB free"},
	    {"%n%x%% then %s, %s", "%n%x% then 146 KB, %s"},
	};
	for (const auto& c : cases) {
		d.ClearDialogs(true);
		LoadTexts(std::string("{\n\"#str_dlg_space_required\" \"") + c.text + "\"\n\"#str_swf_continue\" \"Go\"\n}\n");
		cmdSystem->ExecuteCommandText("testShowDynamicDialog");
		ASSERT_EQ(Queue(), "GDM_INSUFFICENT_STORAGE_SPACE");
		EXPECT_EQ(d.Queued(0).type, DIALOG_DYNAMIC);
		EXPECT_TRUE(d.Queued(0).pause);
		d.Render(false);
		EXPECT_EQ(Global("messageInfo"), c.shown);
		EXPECT_EQ(Global("opt1Txt"), "Go");
	}
	// its one button clears it
	kuSWFScriptFunction* button = d.DialogMovie()->GetGlobal()->Get("acceptCallBack").GetFunction();
	// The dialog of the last case is still on show here, as the loop clears only at the start of a
	// pass.
	ASSERT_NE(button, nullptr);
	button->Call(nullptr, kuSWFParmList());
	d.Render(false);
	EXPECT_EQ(d.NumQueued(), 0);
}

}  // namespace

namespace {

// The dialog movie loaded from a file of the test's game folder, with a subtitle field to show the time it
// is drawn at.
class DialogMovieTimeTest : public DeclTest {
protected:
	void SetUp() override {
		DeclTest::SetUp();
		Put("newfonts/fixed/48.dat", FixedAdvanceFont());
		Start();
		// The smallest movie that loads: a show frame tag and the end tag, in one frame. The stage
		// is given in twips, twenty to the pixel, so 12800 by 9600 is 640 by 480.
		bytes_t tags = Tag(1);
		Append(tags, Tag(0));
		PutGameFile("swf/dialog.swf", Movie(tags, 1, 'F', 8, StageRect(0, 12800, 0, 9600)));
		d.Init();
		// Init has read the file by now. Taking it away keeps later tests from finding a dialog
		// movie they do not expect.
		RemoveGameFile("swf/dialog.swf");
	}
	void TearDown() override {
		d.Shutdown();
		d.ClearDialogs(true);
		R_ResetFonts();
		DeclTest::TearDown();
	}
	kuCommonDialog d;
};

TEST_F(DialogMovieTimeTest, TheMovieIsDrawnAtTheMillisecondClockItsSubtitlesFollow) {
	kuSWF* movie = d.DialogMovie();
	// The subtitles need a real timeline, so the test is pointless with the empty movie the other
	// dialog tests use.
	ASSERT_TRUE(movie->IsLoaded());
	kuSWFRecordingGui gui;  // the renderer the dialogs draw through, while it lives
	d.AddDialog(GDM_QUIT_GAME, DIALOG_ACCEPT, nullptr, nullptr, false, "test", 1);
	d.Render(false);
	ASSERT_TRUE(movie->IsActive());
	// shown: the timeline has started and keeps the field placed now
	movie->AddDictionaryEntry(1, SWF_DICT_FONT)->font->engineFont = R_RegisterFont("fixed");
	kuSWFEditText* def = movie->AddDictionaryEntry(2, SWF_DICT_EDITTEXT)->edittext;
	// Refers to dictionary entry 1, the font added above; the text field itself is entry 2, which
	// is what gets placed on the main sprite.
	def->fontID = 1;
	def->fontHeight = 960;
	def->bounds.br = kuVec2(400, 200);
	def->flags = SWF_ET_MULTILINE | SWF_ET_WORDWRAP;
	swfDisplayEntry_t* e = movie->GetMainSpriteInstance()->AddDisplayEntry(1, 2);
	ASSERT_NE(e, nullptr);
	ASSERT_NE(e->textInstance, nullptr);
	kuSWFTextInstance* field = e->textInstance;
	field->SetText("one two three");
	kuSWFScriptObject* o = field->GetScriptObject();
	o->Set("subtitle", kuSWFScriptVar(true));
	for (const char* word : {"one", "two", "three"}) {
		kuSWFParmList parms;
		parms.Append(word);
		parms.Append(0);
		parms.Append(false);
		o->Get("addSubtitleInfo").GetFunction()->Call(o, parms);
	}
	o->Get("subtitleStart").GetFunction()->Call(o, kuSWFParmList());
	// -1 means that no time has been taken yet: starting the subtitle only asks for it, and the
	// clock is read at the next draw.
	ASSERT_EQ(field->subStartTime, -1);

	// The clock is read on both sides of the draw, so the exact time need not be known. With
	// readings of 10000 and 10004 the start must lie between 9400 and 10004. A time in
	// microseconds or one counted from the movie's start would normally fall far outside.
	const int before = Sys_Milliseconds();
	d.Render(false);
	const int after = Sys_Milliseconds();
	// the subtitle starts from the time the movie was drawn at, less its lead of 600 ms
	EXPECT_GE(field->subStartTime, before - 600);
	EXPECT_LE(field->subStartTime, after);
}

}  // namespace
