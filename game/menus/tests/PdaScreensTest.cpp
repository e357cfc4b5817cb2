// The PDA's content screens on the shipped "pda" movie: the owner's card and
// objectives, the audio logs played from a three-row list, the video disks
// with their preview and playback, and the inbox with its reading pane. The
// player carries five PDAs (0, 1, 2, 3 and 9 e-mails; 0, 1, 3, 0 and 5 audio
// logs) and, per test, 0, 2 or 7 videos.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/menus/MenuScreen_PDA_UserData.h"
#include "game/menus/MenuScreen_PDA_UserEmails.h"
#include "game/menus/MenuScreen_PDA_VideoDisks.h"
#include "game/menus/tests/PdaTestFixture.h"
#include "game/tests/support/RoomWorld.h"
#include "game/world/Misc.h"
#include "kulib/LangDict.h"
#include "renderer/materials/Material.h"

namespace {

using namespace pdatest;

enum { ROW_OWN = 0, ROW_ONE, ROW_MANY, ROW_THREE, ROW_FULL };

class PdaScreensTest : public PdaTest {
protected:
	void SetUp() override {
		PdaTest::SetUp();
		for (const char* name : {"pda_three", "pda_full"}) {
			player.inventory.pdas.Append(Pda(name));
		}
	}
	void TearDown() override {
		player.primaryObjective.SetEntity(nullptr);
		PdaTest::TearDown();
	}
	void GiveVideos(int count) {
		player.inventory.videos.Clear();
		for (int i = 0; i < count; i++) {
			player.inventory.videos.Append(Video(va("vid_%c", 'a' + i)));
		}
	}
	static const kuDeclVideo* Video(const char* name) {
		return static_cast<const kuDeclVideo*>(declManager->FindType(DECL_VIDEO, name, false));
	}
	kuMenuScreen_PDA_UserData* UserData() {
		return dynamic_cast<kuMenuScreen_PDA_UserData*>(pda.GetMenuScreen(kuMenuHandler_PDA::PDA_AREA_USER_DATA));
	}
	kuMenuScreen_PDA_UserEmails* Emails() {
		return dynamic_cast<kuMenuScreen_PDA_UserEmails*>(pda.GetMenuScreen(kuMenuHandler_PDA::PDA_AREA_USER_EMAIL));
	}
	kuMenuScreen_PDA_VideoDisks* Videos() {
		return dynamic_cast<kuMenuScreen_PDA_VideoDisks*>(pda.GetMenuScreen(kuMenuHandler_PDA::PDA_AREA_VIDEO_DISKS));
	}
	kuMenuWidget_DynamicList* AudioList() { return UserData()->AudioFilesWidget().AudioList(); }
	// From the row that rolls a panel of the user-data screen off, once it has rested there, to a row that rolls
	// it on: the panel rests on "idle", shown, its contents under it. The screens only play a panel's labels.
	void ExpectRollsBackOn(kuSWFSpriteInstance* panel, int offRow, int onRow) {
		SelectPda(offRow);
		Step(8);
		SelectPda(onRow);
		Step(8);
		EXPECT_EQ(panel->currentFrame, panel->FindFrame("idle"));
		EXPECT_TRUE(panel->IsVisible());
		EXPECT_NE(panel->GetScriptObject()->GetNestedSprite("info"), nullptr);
	}
	kuMenuWidget_DynamicList* EmailList() { return Emails()->InboxWidget().GetEmailList(); }
	// The PDA list's row, chosen as a press on its button would (the list shows every PDA at once).
	void SelectPda(int row) { Act(WIDGET_ACTION_SELECT_ENTRY, row); }
	// The text of a label of a list button, "" when it shows none.
	static std::string Label(kuMenuWidget& button, int label = 0) {
		kuSWFSpriteInstance* sprite = button.GetSprite();
		kuSWFTextInstance* t =
		    sprite != nullptr ? sprite->GetScriptObject()->GetNestedText(va("label%d", label), "txtVal") : nullptr;
		return t != nullptr ? t->GetText().c_str() : "<none>";
	}
	static std::string Loc(const char* key) { return kuLocalization::GetString(key); }
	// What a slot of the command bar holds: "label/action".
	std::string Slot(kuMenuWidget_CommandBar::buttonId_t slot) {
		const kuMenuWidget_CommandBar::commandBarButton_t& b = Bar()->GetButton(slot);
		return std::string(b.label.c_str()) + "/" + std::to_string(b.action.GetType());
	}
	// An input event the movie hands a screen, as its scroll buttons and keys do, then a frame for the repeater.
	void Input(kuMenuWidget* screen, widgetEvent_t press, widgetEvent_t release) {
		screen->ReceiveEvent(kuWidgetEvent(press, 0, nullptr, kuSWFParmList()));
		pda.Update();
		screen->ReceiveEvent(kuWidgetEvent(release, 0, nullptr, kuSWFParmList()));
	}
	// A press on a visible button of a list, as the movie's button sends it.
	static void Press(kuMenuWidget_List* list, int button) {
		list->GetChildByIndex(button).ReceiveEvent(kuWidgetEvent(WIDGET_EVENT_PRESS, 0, nullptr, kuSWFParmList()));
	}
};

// ---- the user-data screen

TEST_F(PdaScreensTest, TheOwnersCardShowsTheLocalUserOnRowZeroAndThePdasOwnerOnTheOthers) {
	Open();
	struct Case {
		int row;
		const char* name;
		const char* heading;
		const char* id;
		const char* location;
		const char* rank;
		const char* clearance;
	} cases[] = {
	    {ROW_OWN, "^1Marine", "#str_02516", "ID-000", "#str_02911", "Marine", "Blue"},
	    {ROW_ONE, "^2One Owner", "#str_02515", "ID-001", "Cargo", "Clerk", "#str_00066"},
	    {ROW_MANY, "Many Owner", "#str_02515", "ID-002", "Labs", "Doctor", "Red"},
	    {ROW_OWN, "^1Marine", "#str_02516", "ID-000", "#str_02911", "Marine", "Blue"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(testing::Message() << "row " << c.row);
		SelectPda(c.row);
		EXPECT_EQ(UserData()->UserDataWidget().ShownPdaRow(), c.row);
		auto text = [&](const char* name) { return Text("menuData", "info", "pdaData", name, nullptr, nullptr); };
		EXPECT_EQ(text("txtName"), c.name);
		EXPECT_EQ(text("txtLocHeading"), Loc(c.heading));
		EXPECT_EQ(text("txtId"), c.id);
		// without a location entity where the player stands
		EXPECT_EQ(text("txtLocation"), c.location[0] == '#' ? Loc(c.location) : c.location);
		EXPECT_EQ(text("txtRank"), c.rank);
		EXPECT_EQ(text("txtClearance"), c.clearance[0] == '#' ? Loc(c.clearance) : c.clearance);
		kuSWFTextInstance* name = pda.GetGUI()->GetRootObject().GetNestedText("menuData", "info", "pdaData", "txtName");
		ASSERT_NE(name, nullptr);
		EXPECT_FALSE(name->ignoreColorEscapes) << "the name's colours show";
	}
}

TEST_F(PdaScreensTest, TheOwnPdasLocationIsTheLocationEntityOfTheAreaThePlayersEyeIsIn) {
	// one area around everything, whose location entity names it
	kuRoomWorld world;
	world.AddRoom(kuVec3(-4096, -4096, -4096), kuVec3(4096, 4096, 4096));
	kuLocationEntity cargo;
	cargo.spawnArgs.Set("location", "Cargo Bay");
	kuLocationEntity* perArea[1] = {&cargo};
	struct restore_t {
		kuRenderWorld* world = gameLocal.gameRenderWorld;
		kuLocationEntity** locations = gameLocal.locationEntities;
		~restore_t() {
			gameLocal.gameRenderWorld = world;
			gameLocal.locationEntities = locations;
		}
	} restore;
	gameLocal.gameRenderWorld = &world;
	gameLocal.locationEntities = perArea;
	Open();
	EXPECT_EQ(Text("menuData", "info", "pdaData", "txtLocation", nullptr, nullptr), "Cargo Bay");
	// another PDA shows its post in that place
	SelectPda(ROW_ONE);
	EXPECT_EQ(Text("menuData", "info", "pdaData", "txtLocation", nullptr, nullptr), "Cargo");
}

TEST_F(PdaScreensTest, TheOwnersCardFollowsTheSelectionNotTheRowUnderThePointer) {
	Open();
	SelectPda(ROW_MANY);
	// the pointer over the button of row 1 while row 2 stays selected
	List()->GetChildByIndex(ROW_ONE).ReceiveEvent(kuWidgetEvent(WIDGET_EVENT_ROLL_OVER, 0, nullptr, kuSWFParmList()));
	EXPECT_EQ(UserData()->UserDataWidget().ShownPdaRow(), ROW_MANY);
	EXPECT_EQ(Text("menuData", "info", "pdaData", "txtName", nullptr, nullptr), "Many Owner");
	// a row past the PDAs leaves the card as it was
	while (player.inventory.pdas.Num() > ROW_MANY) {
		player.inventory.pdas.RemoveIndex(player.inventory.pdas.Num() - 1);
	}
	List()->GetChildByIndex(ROW_ONE).ReceiveEvent(kuWidgetEvent(WIDGET_EVENT_ROLL_OUT, 0, nullptr, kuSWFParmList()));
	EXPECT_EQ(Text("menuData", "info", "pdaData", "txtName", nullptr, nullptr), "Many Owner");
}

TEST_F(PdaScreensTest, TheObjectivesPanelShowsTheTwoNewestAndThePrimaryObjective) {
	Open();
	const kuMaterial* shots[] = {nullptr, declManager->FindMaterial("textures/pda/fists", false),
	                             declManager->FindMaterial("textures/pda/pistol", false)};
	struct Case {
		int count;
		int frame;
		const char* entry0;  // null: not written
		const char* entry1;
		bool sel0;
		const char* desc;
		int image;    // the screenshot shown, -1 hidden
		int primary;  // 0 none, 1 with a text, 2 without one
		const char* objective;
	} cases[] = {
	    {0, 1, nullptr, nullptr, false, "", -1, 0, "#str_02526"},
	    {1, 2, "Title 0", nullptr, true, "Text 0", -1, 1, "Reach the lab"},
	    {2, 3, "Title 0", "Title 1", false, "Text 1", -1, 2, "#str_04253"},
	    // the walk visits the newest first and ends on the screenshot of the one before it
	    {3, 3, "Title 1", "Title 2", false, "Text 2", 1, 0, "#str_02526"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(testing::Message() << c.count << " objectives");
		pda.Initialize("pda", &sounds);
		player.objectiveSystemOpen = false;
		Open();
		player.inventory.objectives.Clear();
		for (int i = 0; i < c.count; i++) {
			kuObjectiveEntry& entry = player.inventory.objectives.Alloc();
			entry.title = va("Title %d", i);
			entry.text = va("Text %d", i);
			entry.screenshot = shots[i];
		}
		// the player stands in for the target entity that made itself the primary objective
		player.spawnArgs.Delete("text");
		if (c.primary == 1) {
			player.spawnArgs.Set("text", "Reach the lab");
		}
		player.primaryObjective.SetEntity(c.primary != 0 ? &player : nullptr);
		UserData()->Update();
		kuSWFSpriteInstance* info = Sprite("menuData", "info", "missionInfo");
		ASSERT_NE(info, nullptr);
		info = info->GetScriptObject()->GetSprite("info");
		ASSERT_NE(info, nullptr);
		EXPECT_EQ(info->currentFrame, c.frame);
		auto entryText = [&](int entry) {
			kuSWFTextInstance* t = info->GetScriptObject()->GetNestedText(va("obj%d", entry), "txtVal");
			return std::string(t != nullptr ? t->GetText().c_str() : "<none>");
		};
		EXPECT_EQ(entryText(0), c.entry0 != nullptr ? c.entry0 : "");
		EXPECT_EQ(entryText(1), c.entry1 != nullptr ? c.entry1 : "");
		if (c.count > 0) {
			EXPECT_EQ(Visible(info->GetScriptObject()->GetNestedSprite("obj0", "sel")), c.sel0);
		}
		if (c.count > 1) {
			EXPECT_TRUE(Visible(info->GetScriptObject()->GetNestedSprite("obj1", "sel")));
		}
		kuSWFTextInstance* desc = info->GetScriptObject()->GetNestedText("txtDesc");
		EXPECT_EQ(std::string(desc->GetText().c_str()), c.desc);
		kuSWFSpriteInstance* image = info->GetScriptObject()->GetNestedSprite("objImg", "img");
		ASSERT_NE(image, nullptr);
		if (c.count > 0) {
			EXPECT_EQ(image->IsVisible(), c.image >= 0);
			if (c.image >= 0) {
				EXPECT_EQ(image->GetMaterial(), shots[c.image]);
			}
		}
		kuSWFTextInstance* objective = info->GetScriptObject()->GetNestedText("txtObj");
		EXPECT_EQ(std::string(objective->GetText().c_str()), c.objective[0] == '#' ? Loc(c.objective) : c.objective);
	}
}

TEST_F(PdaScreensTest, TheObjectivesRollOnForTheOwnPdaAndOffWhenTheSelectionLeavesIt) {
	Open();
	kuSWFSpriteInstance* panel = Sprite("menuData", "info", "missionInfo");
	ASSERT_NE(panel, nullptr);
	EXPECT_EQ(panel->currentFrame, panel->FindFrame("rollOn")) << "the PDA opens on the player's own";
	SelectPda(ROW_ONE);
	EXPECT_EQ(panel->currentFrame, panel->FindFrame("rollOff"));
	Step(6);
	const int rested = panel->currentFrame;
	SelectPda(ROW_MANY);
	EXPECT_EQ(panel->currentFrame, rested) << "from one other PDA to another it stays off";
	SelectPda(ROW_OWN);
	EXPECT_EQ(panel->currentFrame, panel->FindFrame("rollOn"));
	ExpectRollsBackOn(panel, ROW_ONE, ROW_OWN);
}

TEST_F(PdaScreensTest, ThePlayPromptFollowsTheChannelAndTheLogCount) {
	struct Case {
		int joystick;
		int row;
		bool playing;
		const char* label;
		widgetAction_t action;
	} cases[] = {
	    {1, ROW_OWN, false, "", WIDGET_ACTION_NONE},
	    {1, ROW_OWN, true, "", WIDGET_ACTION_NONE},
	    {1, ROW_ONE, false, "#str_swf_play", WIDGET_ACTION_PRESS_FOCUSED},
	    {1, ROW_ONE, true, "#str_swf_stop", WIDGET_ACTION_PRESS_FOCUSED},
	    {1, ROW_THREE, false, "", WIDGET_ACTION_NONE},
	    {1, ROW_THREE, true, "#str_swf_stop", WIDGET_ACTION_PRESS_FOCUSED},
	    {0, ROW_ONE, false, "", WIDGET_ACTION_PRESS_FOCUSED},
	    {0, ROW_ONE, true, "", WIDGET_ACTION_PRESS_FOCUSED},
	};
	Open();
	for (const Case& c : cases) {
		SCOPED_TRACE(testing::Message() << "pad " << c.joystick << " row " << c.row << " playing " << c.playing);
		cvarSystem->SetCVarInteger("in_useJoystick", c.joystick);
		player.emitter.on[kuPlayer::SND_CHANNEL_PDA_AUDIO] = c.playing;
		SelectPda(c.row);
		EXPECT_EQ(Slot(kuMenuWidget_CommandBar::BUTTON_JOY1), std::string(c.label) + "/" + std::to_string(c.action));
		// the close prompts are there in every case
		EXPECT_EQ(Slot(kuMenuWidget_CommandBar::BUTTON_JOY2),
		          std::string(c.joystick != 0 ? "#str_01345" : "") + "/" + std::to_string(WIDGET_ACTION_GO_BACK));
		EXPECT_EQ(Slot(kuMenuWidget_CommandBar::BUTTON_TAB), "/" + std::to_string(WIDGET_ACTION_GO_BACK));
	}
}

TEST_F(PdaScreensTest, ThePlayPromptPlaysTheAudioListsRowStopsAPlayingLogAndDoesNothingOnTheOwnPda) {
	Open();
	kuWidgetAction play;
	play.Set(WIDGET_ACTION_PRESS_FOCUSED);
	const kuWidgetEvent command(WIDGET_EVENT_COMMAND, 0, nullptr, kuSWFParmList());
	SelectPda(ROW_OWN);
	player.TakeSounds();
	EXPECT_TRUE(pda.HandleAction(play, command, Bar()));
	EXPECT_EQ(player.TakeSounds(), Strings{});

	SelectPda(ROW_FULL);
	Input(UserData(), WIDGET_EVENT_SCROLL_DOWN_RSTICK, WIDGET_EVENT_SCROLL_DOWN_RSTICK_RELEASE);
	ASSERT_EQ(AudioList()->GetViewIndex(), 1);
	player.TakeSounds();
	EXPECT_TRUE(pda.HandleAction(play, command, Bar()));
	EXPECT_EQ(player.TakeSounds(), (Strings{"stop 9", "stop 10", "play snd_log_e 9"}));
	EXPECT_TRUE(pda.HandleAction(play, command, Bar()));
	EXPECT_EQ(player.TakeSounds(), Strings{"stop 9"});
}

TEST_F(PdaScreensTest, TheKeysMoveThePdaListAndTheRightStickTheAudioList) {
	Open();
	SelectPda(ROW_MANY);
	struct Case {
		widgetEvent_t press;
		widgetEvent_t release;
		int pdaRow;
		int audioRow;
	} cases[] = {
	    {WIDGET_EVENT_SCROLL_DOWN_RSTICK, WIDGET_EVENT_SCROLL_DOWN_RSTICK_RELEASE, ROW_MANY, 1},
	    {WIDGET_EVENT_SCROLL_DOWN_RSTICK, WIDGET_EVENT_SCROLL_DOWN_RSTICK_RELEASE, ROW_MANY, 2},
	    {WIDGET_EVENT_SCROLL_UP_RSTICK, WIDGET_EVENT_SCROLL_UP_RSTICK_RELEASE, ROW_MANY, 1},
	    // a new PDA brings the audio list back to its first row
	    {WIDGET_EVENT_SCROLL_UP, WIDGET_EVENT_SCROLL_UP_RELEASE, ROW_ONE, 0},
	    {WIDGET_EVENT_SCROLL_DOWN, WIDGET_EVENT_SCROLL_DOWN_RELEASE, ROW_MANY, 0},
	    {WIDGET_EVENT_SCROLL_DOWN_LSTICK, WIDGET_EVENT_SCROLL_DOWN_LSTICK_RELEASE, ROW_THREE, 0},
	    {WIDGET_EVENT_SCROLL_UP_LSTICK, WIDGET_EVENT_SCROLL_UP_LSTICK_RELEASE, ROW_MANY, 0},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(testing::Message() << "event " << c.press);
		Input(UserData(), c.press, c.release);
		EXPECT_EQ(List()->GetViewIndex(), c.pdaRow);
		EXPECT_EQ(AudioList()->GetViewIndex(), c.audioRow);
		EXPECT_EQ(UserData()->AudioFilesWidget().ShownPdaRow(), c.pdaRow);
	}
}

// The PDA list's panel stays between the user-data and e-mail screens, which both show it, and rolls off and on
// for the others.
TEST_F(PdaScreensTest, ThePdaListsPanelRollsOnlyWhenTheOtherScreensComeOrGo) {
	Open();
	kuSWFSpriteInstance* persons = Sprite("pda_persons");
	ASSERT_NE(persons, nullptr);
	struct Case {
		int from;
		int to;
		const char* label;  // null: the panel is left where it rests
	} cases[] = {
	    {0, 1, nullptr},   {1, 0, nullptr},  {0, 2, "rollOff"}, {2, 1, "rollOn"},
	    {1, 3, "rollOff"}, {3, 0, "rollOn"}, {0, 3, "rollOff"}, {3, 1, "rollOn"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(testing::Message() << c.from << " to " << c.to);
		ASSERT_EQ(pda.ActiveScreen(), c.from);
		// the panel at rest after the last move
		Step(4);
		const int rested = persons->currentFrame;
		ShowScreen(c.to);
		EXPECT_EQ(persons->currentFrame, c.label != nullptr ? persons->FindFrame(c.label) : rested);
	}
}

// ---- the audio-files widget

TEST_F(PdaScreensTest, TheAudioListShowsTheOwnerAndItsLogsThreeAtATime) {
	Open();
	SelectPda(ROW_FULL);
	EXPECT_EQ(Text("menuData", "info", "audioFiles", "info", "txtOwner", nullptr), Loc("#str_04203") + ": Full Owner");
	kuMenuWidget_DynamicList* list = AudioList();
	ASSERT_EQ(list->GetTotalNumberOfOptions(), 5);
	struct Case {
		int downs;  // right-stick steps from the top
		int offset;
		const char* rows[3];
	} cases[] = {
	    {0, 0, {"Log D", "Log E", "Log F"}},
	    {2, 0, {"Log D", "Log E", "Log F"}},
	    {3, 1, {"Log E", "Log F", "Log G"}},
	    {4, 2, {"Log F", "Log G", "Log H"}},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(testing::Message() << c.downs << " down");
		SelectPda(ROW_MANY);
		SelectPda(ROW_FULL);
		// a new PDA's list starts at its first log, the window at the top with the focus
		EXPECT_EQ(list->GetViewIndex(), 0);
		EXPECT_EQ(list->GetViewOffset(), 0);
		for (int i = 0; i < c.downs; i++) {
			Input(UserData(), WIDGET_EVENT_SCROLL_DOWN_RSTICK, WIDGET_EVENT_SCROLL_DOWN_RSTICK_RELEASE);
		}
		EXPECT_EQ(list->GetViewOffset(), c.offset);
		UserData()->Update();
		for (int i = 0; i < 3; i++) {
			EXPECT_EQ(Label(list->GetChildByIndex(i)), c.rows[i]) << i;
		}
		// the first visible button plays the log at the window's top
		player.TakeSounds();
		Press(list, 0);
		EXPECT_EQ(
		    player.TakeSounds(),
		    (Strings{"stop 9", "stop 10", std::string("play snd_log_") + static_cast<char>('d' + c.offset) + " 9"}));
		player.emitter.on[kuPlayer::SND_CHANNEL_PDA_AUDIO] = false;
		pda.Update();
	}
}

TEST_F(PdaScreensTest, APdaWithoutLogsShowsOneDisabledRowThatPlaysNothing) {
	Open();
	SelectPda(ROW_FULL);
	SelectPda(ROW_THREE);
	kuMenuWidget_DynamicList* list = AudioList();
	ASSERT_EQ(list->GetTotalNumberOfOptions(), 1);
	EXPECT_EQ(Label(list->GetChildByIndex(0)), Loc("#str_04168"));
	EXPECT_EQ(list->GetChildByIndex(0).GetState(), kuMenuWidget::WIDGET_STATE_DISABLED);
	player.TakeSounds();
	Press(list, 0);
	EXPECT_EQ(player.TakeSounds(), Strings{});
	// a PDA with logs makes the first row a normal one again
	SelectPda(ROW_ONE);
	EXPECT_EQ(list->GetChildByIndex(0).GetState(), kuMenuWidget::WIDGET_STATE_SELECTING);
	EXPECT_EQ(Label(list->GetChildByIndex(0)), "Log A");
}

// The rows as the movie draws them once its frames have run on: the focused ones, which the lists send to their
// selected label again on every update, keep their names like the others.
TEST_F(PdaScreensTest, EveryShownRowOfTheListsKeepsItsNameWhileTheMovieRuns) {
	Open();
	kuSWFScriptObject& root = pda.GetGUI()->GetRootObject();
	auto shown = [&](kuSWFSpriteInstance* row) -> std::string {
		kuSWFTextInstance* t = row != nullptr ? row->GetScriptObject()->GetNestedText("label0", "txtVal") : nullptr;
		return row == nullptr || !row->IsVisible() ? "<hidden>" : t != nullptr ? t->GetText().c_str() : "<none>";
	};
	const char* const names[] = {"Own", "One", "Many", "Three", "Full"};
	struct Case {
		int row;
		const char* audio;  // the audio list's first row, focused; null where the panel has rolled off
	} cases[] = {
	    {ROW_MANY, "Log B"}, {ROW_OWN, nullptr}, {ROW_FULL, "Log D"}, {ROW_THREE, "#str_04168"}, {ROW_ONE, "Log A"}};
	for (const Case& c : cases) {
		SCOPED_TRACE(testing::Message() << "row " << c.row);
		SelectPda(c.row);
		for (int frame = 0; frame < 4; frame++) {
			Step(1);
			pda.Update();
		}
		ASSERT_EQ(List()->GetFocusIndex(), c.row);
		for (int i = 0; i < 5; i++) {
			EXPECT_EQ(shown(root.GetNestedSprite("pda_persons", "info", "list", va("item%d", i))), names[i]) << i;
		}
		if (c.audio != nullptr) {
			EXPECT_EQ(shown(root.GetNestedSprite("menuData", "info", "audioFiles", "info", "options", "item0")),
			          c.audio[0] == '#' ? Loc(c.audio) : c.audio);
		}
	}
}

TEST_F(PdaScreensTest, TheAudioPanelRollsOffForTheOwnPdaAndOnOnlyWhenItHasLeftItsIdlePose) {
	Open();
	kuSWFSpriteInstance* panel = Sprite("menuData", "info", "audioFiles");
	ASSERT_NE(panel, nullptr);
	const int rollOn = panel->FindFrame("rollOn");
	const int rollOff = panel->FindFrame("rollOff");
	EXPECT_EQ(panel->currentFrame, rollOff) << "the own PDA shows objectives in its place";
	SelectPda(ROW_ONE);
	EXPECT_EQ(panel->currentFrame, rollOn);
	// rolling on still: another PDA does not start it again
	Step(1);
	const int rolling = panel->currentFrame;
	SelectPda(ROW_MANY);
	EXPECT_EQ(panel->currentFrame, rolling);
	// resting on "idle": nor then
	Step(4);
	ASSERT_EQ(panel->currentFrame, panel->FindFrame("idle"));
	SelectPda(ROW_FULL);
	EXPECT_EQ(panel->currentFrame, panel->FindFrame("idle"));
	// rolled off by the own PDA, back on for the next
	SelectPda(ROW_OWN);
	EXPECT_EQ(panel->currentFrame, rollOff);
	Step(4);
	SelectPda(ROW_MANY);
	EXPECT_EQ(panel->currentFrame, rollOn);
	// and shown: from its last frame, where it has rolled off to nothing, it rolls on with its list
	ExpectRollsBackOn(panel, ROW_OWN, ROW_MANY);
}

// ---- the video disks

TEST_F(PdaScreensTest, TheVideoListShowsTheCollectedVideosWithTheSelectedOnesTextsAndPreview) {
	for (int count : {0, 2, 7}) {
		SCOPED_TRACE(testing::Message() << count << " videos");
		GiveVideos(count);
		pda.Initialize("pda", &sounds);
		player.objectiveSystemOpen = false;
		cvarSystem->SetCVarInteger("in_useJoystick", 1);
		Open();
		ShowScreen(kuMenuHandler_PDA::PDA_AREA_VIDEO_DISKS);
		kuMenuWidget_DynamicList& list = Videos()->VideoList();
		EXPECT_EQ(list.GetTotalNumberOfOptions(), count);
		Videos()->Update();
		for (int i = 0; i < kuMenuScreen_PDA_VideoDisks::MAX_VIDEO_ITEMS && i < count; i++) {
			EXPECT_EQ(Label(list.GetChildByIndex(i)), std::string("Clip ") + static_cast<char>('A' + i));
		}
		EXPECT_EQ(Text("menuVideo", "info", "details", "txtName", nullptr, nullptr), count > 0 ? "Clip A" : "");
		EXPECT_EQ(Text("menuVideo", "info", "details", "txtInfo", nullptr, nullptr), count > 0 ? "About clip A" : "");
		EXPECT_EQ(Slot(kuMenuWidget_CommandBar::BUTTON_JOY1),
		          count > 0 ? "#str_swf_play/" + std::to_string(WIDGET_ACTION_PRESS_FOCUSED)
		                    : "/" + std::to_string(WIDGET_ACTION_NONE));
		kuSWFSpriteInstance* image = Sprite("menuVideo", "info", "details");
		ASSERT_NE(image, nullptr);
		image = image->GetScriptObject()->GetNestedSprite("video", "img");
		ASSERT_NE(image, nullptr);
		EXPECT_EQ(image->GetMaterial(), count > 0 ? Video("vid_a")->GetPreview() : nullptr);
		if (count == 7) {
			// moving the focus shows the next video's texts and preview
			Input(Videos(), WIDGET_EVENT_SCROLL_DOWN, WIDGET_EVENT_SCROLL_DOWN_RELEASE);
			EXPECT_EQ(list.GetViewIndex(), 1);
			EXPECT_EQ(Text("menuVideo", "info", "details", "txtName", nullptr, nullptr), "Clip B");
			EXPECT_EQ(image->GetMaterial(), Video("vid_b")->GetPreview());
		}
	}
}

TEST_F(PdaScreensTest, VideoButtonsPlayStopAndSwitchAndThePlayingCinematicTakesThePreviewsPlace) {
	GiveVideos(7);
	Open();
	ShowScreen(kuMenuHandler_PDA::PDA_AREA_VIDEO_DISKS);
	kuMenuScreen_PDA_VideoDisks* screen = Videos();
	kuMenuWidget_DynamicList& list = screen->VideoList();
	kuSWFSpriteInstance* image =
	    Sprite("menuVideo", "info", "details")->GetScriptObject()->GetNestedSprite("video", "img");
	ASSERT_NE(image, nullptr);
	struct Case {
		int downs;  // steps of the list before the press, from where the last case left it
		int button;
		const char* playing;  // null: none
		Strings sounds;
	} cases[] = {
	    {0, 1, "vid_b", {"stop 10", "stop 10", "stop 9", "play snd_vid_b 10"}},
	    // the same button again stops the video it started
	    {0, 1, nullptr, {"stop 10", "stop 10"}},
	    {0, 0, "vid_a", {"stop 10", "stop 10", "stop 9", "play snd_vid_a 10"}},
	    // another button stops the current one and starts its own
	    {0, 3, "vid_d", {"stop 10", "stop 10", "stop 9", "play snd_vid_d 10"}},
	    // scrolled down two rows past the window, the first visible button plays video 2
	    {3, 0, "vid_c", {"stop 10", "stop 10", "stop 9", "play snd_vid_c 10"}},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(testing::Message() << "button " << c.button);
		for (int i = 0; i < c.downs; i++) {
			Input(screen, WIDGET_EVENT_SCROLL_DOWN, WIDGET_EVENT_SCROLL_DOWN_RELEASE);
		}
		player.TakeSounds();
		Press(&list, c.button);
		EXPECT_EQ(player.TakeSounds(), c.sounds);
		const kuDeclVideo* want = c.playing != nullptr ? Video(c.playing) : nullptr;
		EXPECT_EQ(screen->PlayingVideo(), want);
		EXPECT_EQ(list.GetViewIndex(), list.GetViewOffset() + c.button);
		EXPECT_EQ(player.GetVideoMaterial(), want != nullptr ? want->GetRoq() : nullptr);
		pda.Update();
		screen->Update();
		// the cinematic in the preview's place while it plays, else the selected video's preview
		EXPECT_EQ(image->GetMaterial(),
		          want != nullptr ? want->GetRoq() : Video(va("vid_%c", 'a' + list.GetViewIndex()))->GetPreview());
	}
}

TEST_F(PdaScreensTest, ThePromptPlaysAndStopsAndWhileAnotherVideoPlaysItOnlyStopsThatOne) {
	GiveVideos(2);
	cvarSystem->SetCVarInteger("in_useJoystick", 1);
	Open();
	ShowScreen(kuMenuHandler_PDA::PDA_AREA_VIDEO_DISKS);
	kuMenuScreen_PDA_VideoDisks* screen = Videos();
	kuWidgetAction prompt;
	prompt.Set(WIDGET_ACTION_PRESS_FOCUSED);
	const kuWidgetEvent command(WIDGET_EVENT_COMMAND, 0, nullptr, kuSWFParmList());
	player.TakeSounds();
	EXPECT_TRUE(pda.HandleAction(prompt, command, Bar()));
	EXPECT_EQ(player.TakeSounds(), (Strings{"stop 9", "play snd_vid_a 10"}));
	EXPECT_EQ(screen->PlayingVideo(), Video("vid_a"));
	EXPECT_EQ(Slot(kuMenuWidget_CommandBar::BUTTON_JOY1),
	          "#str_swf_stop/" + std::to_string(WIDGET_ACTION_PRESS_FOCUSED));
	pda.Update();
	EXPECT_TRUE(pda.IsVideoDiskPlaying());
	EXPECT_TRUE(pda.HandleAction(prompt, command, Bar()));
	EXPECT_EQ(player.TakeSounds(), Strings{"stop 10"});
	EXPECT_EQ(screen->PlayingVideo(), nullptr);
	EXPECT_EQ(Slot(kuMenuWidget_CommandBar::BUTTON_JOY1),
	          "#str_swf_play/" + std::to_string(WIDGET_ACTION_PRESS_FOCUSED));

	// a button starts the second; the selection then goes back to the first without its focus event, as a
	// press elsewhere would leave it
	Press(&screen->VideoList(), 1);
	ASSERT_EQ(screen->PlayingVideo(), Video("vid_b"));
	pda.Update();
	screen->VideoList().SetViewIndex(0);
	player.TakeSounds();
	EXPECT_TRUE(pda.HandleAction(prompt, command, Bar()));
	EXPECT_EQ(player.TakeSounds(), Strings{"stop 10"}) << "the prompt stops the other video and starts none";
	EXPECT_EQ(screen->PlayingVideo(), Video("vid_a"));
	// the poll notices the silence and forgets it, so the next prompt starts the selected one
	pda.Update();
	EXPECT_EQ(screen->PlayingVideo(), nullptr);
	EXPECT_FALSE(pda.IsVideoDiskPlaying());
	EXPECT_EQ(player.TakeSounds(), Strings{"stop 10"}) << "the poll ends the video disk";
	EXPECT_TRUE(pda.HandleAction(prompt, command, Bar()));
	EXPECT_EQ(player.TakeSounds(), (Strings{"stop 9", "play snd_vid_a 10"}));
}

TEST_F(PdaScreensTest, TheEndOfAVideoIsNoticedByThePollAndAFocusMoveStopsPlayback) {
	GiveVideos(7);
	cvarSystem->SetCVarInteger("in_useJoystick", 1);
	Open();
	ShowScreen(kuMenuHandler_PDA::PDA_AREA_VIDEO_DISKS);
	kuMenuScreen_PDA_VideoDisks* screen = Videos();
	Press(&screen->VideoList(), 2);
	pda.Update();
	ASSERT_TRUE(pda.IsVideoDiskPlaying());
	// the video's sound ends by itself
	player.emitter.on[kuPlayer::SND_CHANNEL_PDA_VIDEO] = false;
	pda.Update();
	EXPECT_FALSE(pda.IsVideoDiskPlaying());
	EXPECT_EQ(screen->PlayingVideo(), nullptr);
	EXPECT_EQ(player.GetVideoMaterial(), nullptr);
	EXPECT_EQ(Slot(kuMenuWidget_CommandBar::BUTTON_JOY1),
	          "#str_swf_play/" + std::to_string(WIDGET_ACTION_PRESS_FOCUSED));

	Press(&screen->VideoList(), 2);
	ASSERT_NE(player.GetVideoMaterial(), nullptr);
	player.TakeSounds();
	Input(screen, WIDGET_EVENT_SCROLL_UP, WIDGET_EVENT_SCROLL_UP_RELEASE);
	EXPECT_EQ(screen->VideoList().GetViewIndex(), 1);
	EXPECT_EQ(player.GetVideoMaterial(), nullptr);
	EXPECT_FALSE(player.IsSoundChannelPlaying(kuPlayer::SND_CHANNEL_PDA_VIDEO));
	// an audio log stops a video too
	Press(&screen->VideoList(), 1);
	player.PlayAudioLog(nullptr);
	EXPECT_EQ(player.GetVideoMaterial(), nullptr);
}

// ---- the e-mail screen

class PdaEmailTest : public PdaScreensTest {
protected:
	void SetUp() override {
		PdaScreensTest::SetUp();
		cvarSystem->SetCVarInteger("in_useJoystick", 1);
		Open();
		ShowScreen(kuMenuHandler_PDA::PDA_AREA_USER_EMAIL);
		screen = Emails();
		ASSERT_NE(screen, nullptr);
	}
	std::string Owner() { return Text("menuEmail", "info", "inbox", "info", "heading", "txtOwner"); }
	std::string Heading() { return Text("menuEmail", "info", "email", "info", "heading", "txtVal"); }
	std::string Body() { return Text("menuEmail", "info", "email", "info", "txtBody", nullptr); }
	// The command bar's slot pressed, as the movie runs it.
	void Prompt(kuMenuWidget_CommandBar::buttonId_t slot) {
		Bar()->ExecuteEvent(kuWidgetEvent(WIDGET_EVENT_COMMAND, slot, nullptr, kuSWFParmList()));
	}
	int BodyScroll() { return screen->EmailInfoBox().GetScroll(); }
	kuMenuScreen_PDA_UserEmails* screen = nullptr;
};

TEST_F(PdaEmailTest, TheOwnerLineAndTheInboxRowsFollowTheSelectedPda) {
	struct Case {
		int row;
		std::string owner;
		int count;
		bool openPrompt;
	} cases[] = {
	    {ROW_OWN, Loc("#str_01474") + ": ^1Marine", 0, false},
	    {ROW_ONE, "^2One Owner", 1, true},
	    {ROW_MANY, "Many Owner", 2, true},
	    {ROW_THREE, "Three Owner", 3, true},
	    {ROW_FULL, "Full Owner", 9, true},
	};
	// up the table, then back down it: an inbox of fewer rows than the last one shows only its own
	for (const int at : {0, 1, 2, 3, 4, 2, 0, 3}) {
		const Case& c = cases[at];
		SCOPED_TRACE(testing::Message() << "row " << c.row);
		SelectPda(c.row);
		EXPECT_EQ(screen->InboxWidget().ShownPdaRow(), c.row);
		EXPECT_EQ(Owner(), c.owner);
		kuMenuWidget_DynamicList* list = EmailList();
		ASSERT_EQ(list->GetTotalNumberOfOptions(), c.count);
		for (int i = 0; i < kuMenuWidget_PDA_EmailInbox::MAX_EMAIL_ITEMS && i < c.count; i++) {
			kuMenuWidget& button = list->GetChildByIndex(i);
			EXPECT_EQ(Label(button, 0), "Sender " + std::to_string(i));
			EXPECT_EQ(Label(button, 1), std::string("Subject ") + static_cast<char>('A' + i));
			EXPECT_EQ(Label(button, 2), "day " + std::to_string(i));
		}
		EXPECT_EQ(Slot(kuMenuWidget_CommandBar::BUTTON_JOY1),
		          c.openPrompt ? "#str_01102/" + std::to_string(WIDGET_ACTION_SELECT_EMAIL)
		                       : "/" + std::to_string(WIDGET_ACTION_NONE));
		EXPECT_EQ(Slot(kuMenuWidget_CommandBar::BUTTON_JOY2), "#str_01345/" + std::to_string(WIDGET_ACTION_GO_BACK));
		EXPECT_EQ(Slot(kuMenuWidget_CommandBar::BUTTON_TAB), "/" + std::to_string(WIDGET_ACTION_EMAIL_CLOSE));
	}
	// a PDA without e-mails opens nothing from the prompt: the pane stays closed with its old texts
	SelectPda(ROW_ONE);
	const std::string heading = Heading();
	EXPECT_EQ(heading, "Subject A");
	SelectPda(ROW_OWN);
	Prompt(kuMenuWidget_CommandBar::BUTTON_JOY1);
	EXPECT_FALSE(screen->IsReadingEmail());
	EXPECT_EQ(Heading(), heading);
}

TEST_F(PdaEmailTest, TheInboxScrollsPastSevenRowsAndWrapsFromTheLastToTheFirst) {
	SelectPda(ROW_FULL);
	kuMenuWidget_DynamicList* list = EmailList();
	struct Case {
		int index;
		int offset;
		const char* heading;
	} steps[] = {{1, 0, "Subject B"}, {2, 0, "Subject C"}, {3, 0, "Subject D"},
	             {4, 0, "Subject E"}, {5, 0, "Subject F"}, {6, 0, "Subject G"},
	             {7, 1, "Subject H"}, {8, 2, "Subject I"}, {0, 0, "Subject A"}};
	for (const Case& c : steps) {
		SCOPED_TRACE(testing::Message() << "to " << c.index);
		// not reading, the right stick moves the e-mail focus
		Input(screen, WIDGET_EVENT_SCROLL_DOWN_RSTICK, WIDGET_EVENT_SCROLL_DOWN_RSTICK_RELEASE);
		EXPECT_EQ(list->GetViewIndex(), c.index);
		EXPECT_EQ(list->GetViewOffset(), c.offset);
		EXPECT_EQ(Heading(), c.heading);
		EXPECT_EQ(List()->GetViewIndex(), ROW_FULL);
	}
	screen->Update();
	EXPECT_EQ(Label(list->GetChildByIndex(0), 1), "Subject A");
	// another PDA brings the inbox back to its first e-mail
	Input(screen, WIDGET_EVENT_SCROLL_DOWN_RSTICK, WIDGET_EVENT_SCROLL_DOWN_RSTICK_RELEASE);
	Input(screen, WIDGET_EVENT_SCROLL_DOWN_RSTICK, WIDGET_EVENT_SCROLL_DOWN_RSTICK_RELEASE);
	SelectPda(ROW_THREE);
	EXPECT_EQ(list->GetViewIndex(), 0);
	EXPECT_EQ(list->GetViewOffset(), 0);
	EXPECT_EQ(list->GetFocusIndex(), 0);
}

TEST_F(PdaEmailTest, TheReadingPaneOpensByRowAndByPromptAndClosesByBackByTheFocusedTabAndByLeaving) {
	SelectPda(ROW_FULL);
	kuSWFSpriteInstance* persons = Sprite("pda_persons");
	kuSWFSpriteInstance* pane = Sprite("menuEmail", "info", "email");
	kuSWFSpriteInstance* inbox = Sprite("menuEmail", "info", "inbox");
	ASSERT_NE(persons, nullptr);
	ASSERT_NE(pane, nullptr);
	ASSERT_NE(inbox, nullptr);
	auto expectReading = [&](bool reading, const char* heading) {
		EXPECT_EQ(screen->IsReadingEmail(), reading);
		EXPECT_EQ(pane->currentFrame, pane->FindFrame(reading ? "rollOn" : "rollOff"));
		EXPECT_EQ(inbox->currentFrame, inbox->FindFrame(reading ? "rollOff" : "rollOn"));
		EXPECT_EQ(persons->currentFrame, persons->FindFrame(reading ? "rollOff" : "rollOn"));
		EXPECT_EQ(Heading(), heading);
		EXPECT_EQ(Slot(kuMenuWidget_CommandBar::BUTTON_JOY2),
		          std::string(reading ? "#str_00395" : "#str_01345") + "/" + std::to_string(WIDGET_ACTION_GO_BACK));
		EXPECT_EQ(Bar()->GetButton(kuMenuWidget_CommandBar::BUTTON_JOY1).action.GetType(),
		          reading ? WIDGET_ACTION_NONE : WIDGET_ACTION_SELECT_EMAIL);
	};
	// the fourth row's button
	Press(EmailList(), 3);
	{
		SCOPED_TRACE("by row");
		expectReading(true, "Subject D");
		EXPECT_EQ(EmailList()->GetViewIndex(), 3);
	}
	Prompt(kuMenuWidget_CommandBar::BUTTON_JOY2);
	{
		SCOPED_TRACE("closed by back");
		expectReading(false, "Subject D");
		EXPECT_EQ(pda.NextScreen(), kuMenuHandler_PDA::PDA_AREA_USER_EMAIL) << "back closes the pane only";
	}
	Prompt(kuMenuWidget_CommandBar::BUTTON_JOY1);
	{
		SCOPED_TRACE("by prompt");
		expectReading(true, "Subject D");
	}
	// the focused tab, which the tab bar's last button draws
	NavBar()->GetChildByIndex(6).ReceiveEvent(kuWidgetEvent(WIDGET_EVENT_PRESS, 0, nullptr, kuSWFParmList()));
	{
		SCOPED_TRACE("closed by the focused tab");
		expectReading(false, "Subject D");
	}
	Prompt(kuMenuWidget_CommandBar::BUTTON_JOY1);
	ASSERT_TRUE(screen->IsReadingEmail());
	// leaving for the user-data screen ends the reading and brings the PDA list back
	Act(WIDGET_ACTION_SCROLL_TAB, -1);
	pda.Update();
	EXPECT_FALSE(screen->IsReadingEmail());
	EXPECT_EQ(persons->currentFrame, persons->FindFrame("rollOn"));
	// coming back shows the inbox
	ShowScreen(kuMenuHandler_PDA::PDA_AREA_USER_EMAIL);
	EXPECT_FALSE(screen->IsReadingEmail());
	EXPECT_EQ(inbox->currentFrame, 1);
	EXPECT_EQ(pane->currentFrame, 1);
	// a second back closes the PDA
	Prompt(kuMenuWidget_CommandBar::BUTTON_JOY2);
	EXPECT_EQ(pda.NextScreen(), -1);
	EXPECT_EQ(pda.MenuTransition(), MENU_TRANSITION_ADVANCE);
}

// The routing of a scroll, event by event: not reading, reading with the pointer over the pane, and reading with
// the pointer elsewhere.
TEST_F(PdaEmailTest, TheScrollRoutingTableSendsEachEventToItsList) {
	SelectPda(ROW_FULL);
	// the second e-mail's body is long enough to scroll
	Press(EmailList(), 1);
	ASSERT_TRUE(screen->IsReadingEmail());
	ASSERT_GT(screen->EmailInfoBox().GetMaxScroll(), 2) << "the body of the second e-mail scrolls";
	enum target_t { PDAS, EMAILS, BODY };
	struct Case {
		bool reading;
		bool hovered;
		widgetEvent_t press;
		widgetEvent_t release;
		target_t target;
	} cases[] = {
	    {false, false, WIDGET_EVENT_SCROLL_DOWN, WIDGET_EVENT_SCROLL_DOWN_RELEASE, PDAS},
	    {false, false, WIDGET_EVENT_SCROLL_UP_LSTICK, WIDGET_EVENT_SCROLL_UP_LSTICK_RELEASE, PDAS},
	    {false, false, WIDGET_EVENT_SCROLL_DOWN_RSTICK, WIDGET_EVENT_SCROLL_DOWN_RSTICK_RELEASE, EMAILS},
	    {false, true, WIDGET_EVENT_SCROLL_DOWN_RSTICK, WIDGET_EVENT_SCROLL_DOWN_RSTICK_RELEASE, EMAILS},
	    {true, true, WIDGET_EVENT_SCROLL_DOWN, WIDGET_EVENT_SCROLL_DOWN_RELEASE, BODY},
	    {true, true, WIDGET_EVENT_SCROLL_DOWN_LSTICK, WIDGET_EVENT_SCROLL_DOWN_LSTICK_RELEASE, BODY},
	    {true, true, WIDGET_EVENT_SCROLL_DOWN_RSTICK, WIDGET_EVENT_SCROLL_DOWN_RSTICK_RELEASE, BODY},
	    {true, false, WIDGET_EVENT_SCROLL_DOWN_RSTICK, WIDGET_EVENT_SCROLL_DOWN_RSTICK_RELEASE, BODY},
	    {true, false, WIDGET_EVENT_SCROLL_DOWN, WIDGET_EVENT_SCROLL_DOWN_RELEASE, EMAILS},
	    {true, false, WIDGET_EVENT_SCROLL_UP_LSTICK, WIDGET_EVENT_SCROLL_UP_LSTICK_RELEASE, EMAILS},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(testing::Message() << "reading " << c.reading << " hovered " << c.hovered << " event " << c.press);
		// each case from the second e-mail of the full PDA, its body at the top
		SelectPda(ROW_FULL);
		Press(EmailList(), 1);
		if (!c.reading) {
			Prompt(kuMenuWidget_CommandBar::BUTTON_JOY2);
		}
		// the movie's pointer over or away from the pane
		screen->EmailInfoBox().ReceiveEvent(
		    kuWidgetEvent(c.hovered ? WIDGET_EVENT_ROLL_OVER : WIDGET_EVENT_ROLL_OUT, 0, nullptr, kuSWFParmList()));
		ASSERT_EQ(screen->IsEmailInfoHovered(), c.hovered);
		ASSERT_EQ(screen->IsReadingEmail(), c.reading);
		ASSERT_EQ(BodyScroll(), 0);
		const int down = c.press == WIDGET_EVENT_SCROLL_UP_LSTICK ? -1 : 1;
		Input(screen, c.press, c.release);
		EXPECT_EQ(List()->GetViewIndex(), c.target == PDAS ? ROW_FULL + down - (down > 0 ? 5 : 0) : ROW_FULL);
		EXPECT_EQ(EmailList()->GetViewIndex(), c.target == EMAILS ? 1 + down : (c.target == PDAS ? 0 : 1));
		EXPECT_EQ(BodyScroll(), c.target == BODY ? 1 : 0);
		if (c.target == EMAILS) {
			// the pane shows the e-mail the focus moved to, its body at the top
			EXPECT_EQ(Heading(), std::string("Subject ") + static_cast<char>('B' + down));
		}
		// the repeater hands nothing on once released
		pda.Update();
		EXPECT_EQ(BodyScroll(), c.target == BODY ? 1 : 0);
	}
}

TEST_F(PdaEmailTest, TheBodyIsBackAtItsTopOnEachNewEmail) {
	SelectPda(ROW_FULL);
	Press(EmailList(), 1);
	screen->EmailInfoBox().ReceiveEvent(kuWidgetEvent(WIDGET_EVENT_ROLL_OVER, 0, nullptr, kuSWFParmList()));
	for (int i = 0; i < 3; i++) {
		Input(screen, WIDGET_EVENT_SCROLL_DOWN, WIDGET_EVENT_SCROLL_DOWN_RELEASE);
	}
	ASSERT_EQ(BodyScroll(), 3);
	EXPECT_NE(Body().find("line 0 of mail_b"), std::string::npos);
	// the pointer leaves: the keys move to the next e-mail, whose body starts at its top
	screen->EmailInfoBox().ReceiveEvent(kuWidgetEvent(WIDGET_EVENT_ROLL_OUT, 0, nullptr, kuSWFParmList()));
	Input(screen, WIDGET_EVENT_SCROLL_DOWN, WIDGET_EVENT_SCROLL_DOWN_RELEASE);
	EXPECT_EQ(Heading(), "Subject C");
	EXPECT_EQ(BodyScroll(), 0);
	EXPECT_NE(Body().find("line 0 of mail_c"), std::string::npos);
	// and back to the long one: at its top again
	Input(screen, WIDGET_EVENT_SCROLL_UP, WIDGET_EVENT_SCROLL_UP_RELEASE);
	EXPECT_EQ(Heading(), "Subject B");
	EXPECT_EQ(BodyScroll(), 0);
}

TEST_F(PdaEmailTest, ActionsWhileAnotherScreenIsActiveAreNotTaken) {
	ShowScreen(kuMenuHandler_PDA::PDA_AREA_INVENTORY);
	kuWidgetAction open;
	open.Set(WIDGET_ACTION_SELECT_EMAIL, 0);
	EXPECT_FALSE(screen->HandleAction(open, kuWidgetEvent(), nullptr));
	EXPECT_FALSE(screen->IsReadingEmail());
	kuWidgetAction back;
	back.Set(WIDGET_ACTION_GO_BACK);
	EXPECT_FALSE(screen->HandleAction(back, kuWidgetEvent(), nullptr));
	EXPECT_EQ(pda.NextScreen(), kuMenuHandler_PDA::PDA_AREA_INVENTORY);
}

}  // namespace
