// Tried as a player would: a fixture screen with an option list of 20 rows in
// 10 slots and its scroll bar, drawn on the virtual display through the real
// renderer. The wheel and the Down key (xdotool, through the window's events,
// the movie's shortcut table and the repeater) move the focus and the window,
// and a dragged node moves the window under the pointer; after each, the
// focused row's marker and the node's knob are read back where the list's
// rules put them.

#include <string>

#include "game/menus/MenuWidget_DynamicList.h"
#include "game/menus/MenuWidget_ScrollBar.h"
#include "game/menus/tests/MenuTestSupport.h"
#include "renderer/Font.h"
#include "renderer/tests/RenderTestFixture.h"
#include "swf/SWF.h"
#include "swf/SWFScriptObject.h"
#include "swf/SWFSpriteInstance.h"
#include "swf/tests/SWFTestHelpers.h"
#include "sys/posix/PosixLocal.h"
#include "tests/support/WaitUntil.h"

using menutest::Handler;

// The X window of the engine's window, 0 without one; defined at the end, away from X11's macros.
unsigned long ListXWindow();
void ListClickThrough();

namespace {

// A row that moves the list's white square beside itself while it has the focus. (The square is the
// list's: a row's own children are placed again whenever its state animation restarts.)
class MarkedRow : public kuMenuWidget_Button {
public:
	void Update() override {
		kuMenuWidget_Button::Update();
		kuSWFSpriteInstance* sprite = GetSprite();
		if (sprite == nullptr || GetState() != WIDGET_STATE_SELECTING || sprite->parent == nullptr) {
			return;
		}
		if (kuSWFSpriteInstance* cursor = sprite->parent->GetScriptObject()->GetSprite("cursor")) {
			cursor->SetYPos(sprite->GetYPos() + 2.0f);
		}
	}
};

class MenuListDrawTest : public RenderTest {
protected:
	void SetUp() override {
		RenderTest::SetUp();
		if (IsSkipped() || HasFatalFailure()) {
			return;
		}
		const std::string font = FixedAdvanceFont();
		PutGameFile("newfonts/fixed/48.dat", bytes_t(font.begin(), font.end()));
		PutGameFile("swf/menu_list.swf", ReadHostFile("game/menus/tests/data/menu.swf"));
		handler.Initialize("menu_list", nullptr);
		ASSERT_TRUE(handler.GetGUI()->IsLoaded());
		handler.ActivateMenu(true);
		handler.GetGUI()->inhibitControl = true;

		kuMenuScreen* page = new kuMenuScreen;
		page->Initialize(&handler);
		page->SetScreenGui(handler.GetGUI());
		page->SetSpritePath("screenA");
		handler.SetMenuScreen(0, page);

		list = new kuMenuWidget_DynamicList;
		list->SetSpritePath("optList");
		page->AddChild(list);
		list->Initialize(&handler);
		list->SetNumVisibleOptions(10);
		bar = new kuMenuWidget_ScrollBar;
		bar->SetSpritePath("scrollbar");
		bar->Initialize(&handler);
		for (int i = 0; i < 10; i++) {
			MarkedRow* row = new MarkedRow;
			row->RegisterEventObserver(bar);
			list->AddChild(row);
		}
		list->AddChild(bar);
		kuList<kuList<kuStr>> rows;
		for (int i = 0; i < 20; i++) {
			rows.Alloc().Append(va("Row %d", i));
		}
		list->SetListData(rows);
		list->AddEventAction(WIDGET_EVENT_SCROLL_DOWN)
		    .Set(new kuWidgetActionHandler(list, WIDGET_ACTION_EVENT_SCROLL_DOWN_START_REPEATER,
		                                   WIDGET_EVENT_SCROLL_DOWN));
		list->AddEventAction(WIDGET_EVENT_SCROLL_DOWN_RELEASE)
		    .Set(new kuWidgetActionHandler(list, WIDGET_ACTION_EVENT_STOP_REPEATER, WIDGET_EVENT_SCROLL_DOWN_RELEASE));
		handler.SetActiveScreen(0);
		page->UpdateCmds();  // the screen's buttons take the shortcut keys
		page->ShowScreen(MENU_TRANSITION_SIMPLE);
		handler.UpdateMenuDisplay(0);
		list->Update();
		bar->Update();
	}
	void TearDown() override {
		handler.Cleanup();
		R_ResetFonts();
		RenderTest::TearDown();
	}
	void Frame() {
		handler.Update();
		renderSystem->RenderCommandBuffers(renderSystem->SwapCommandBuffers(nullptr, nullptr, nullptr, nullptr));
	}
	// The window pixel at a stage point: the stage is drawn at half size.
	static rgb_t StagePixel(int x, int y) { return ReadPixel(x / 2, HEIGHT - 1 - y / 2); }
	// Which slot's marker is drawn: the middle of its 16-unit square, left of the row; -1 for none, -2 for several.
	int MarkedSlot() {
		int found = -1;
		for (int i = 0; i < 10; i++) {
			if (Near(StagePixel(24, 80 + 24 * i + 10), 255, 255, 255, 8)) {
				found = found == -1 ? i : -2;
			}
		}
		return found;
	}
	// Whether the orange knob, 20 units square and centred on the node, is drawn around stage y.
	bool KnobAt(int stageY) {
		return Near(StagePixel(600, stageY), 255, 128, 0, 8) && !Near(StagePixel(600, stageY - 16), 255, 128, 0, 8) &&
		       !Near(StagePixel(600, stageY + 16), 255, 128, 0, 8);
	}
	bool Xdotool(const std::string& args) {
		const unsigned long window = ListXWindow();
		if (window == 0) {
			return false;
		}
		std::string command = args;
		const std::string id = std::to_string(window);
		for (size_t at; (at = command.find("WINDOW")) != std::string::npos;) {
			command.replace(at, 6, id);
		}
		return system(("xdotool " + command + " >/dev/null 2>&1").c_str()) == 0;
	}
	// Hands the window's events to the handler until the condition holds, or a generous bound passes.
	template <typename predicate_t>
	bool PumpUntil(predicate_t until) {
		return WaitUntil(
		    [&] {
			    kuPosix::PumpWindowEvents();
			    for (sysEvent_t ev = Sys_GetEvent(); ev.type != SEV_NONE; ev = Sys_GetEvent()) {
				    handler.HandleGuiEvent(&ev);
				    Mem_Free16(ev.data);
			    }
			    // the repeater's first step; its clock stays put, so no second one
			    handler.PumpWidgetActionRepeater();
			    return until();
		    },
		    20000);
	}
	// Steps the focus by one with an input and waits for it, and for the repeater to stop.
	bool StepWith(const std::string& input) {
		const int want = list->GetViewIndex() + 1;
		return Xdotool(input) &&
		       PumpUntil([&] { return list->GetViewIndex() == want && !handler.GetActionRepeater().isActive; });
	}
	// The window point of the node's x and a stage y, for the pointer.
	static std::string PointerAt(int stageY) { return "300 " + std::to_string(stageY / 2); }

	Handler handler;
	kuMenuWidget_DynamicList* list = nullptr;
	kuMenuWidget_ScrollBar* bar = nullptr;
};

TEST_F(MenuListDrawTest, WheelKeysAndADraggedNodeScrollTheListWhereItsRulesSay) {
	Frame();
	EXPECT_EQ(MarkedSlot(), 0);
	EXPECT_TRUE(KnobAt(100)) << "the node starts at the track's top";
	if (!Xdotool("mousemove --window WINDOW 5 5")) {
		GTEST_SKIP() << "no xdotool";
	}
	ListClickThrough();

	// the wheel steps the focus inside the window: the node stays
	ASSERT_TRUE(StepWith("click 5"));
	ASSERT_TRUE(StepWith("click 5"));
	Frame();
	EXPECT_EQ(list->GetViewOffset(), 0);
	EXPECT_EQ(MarkedSlot(), 2);
	EXPECT_TRUE(KnobAt(100));

	// ten Down keys: option 12, the window at 3 with the focus in its last slot, the node at 3 / 10 of the track
	for (int i = 0; i < 10; i++) {
		ASSERT_TRUE(StepWith("key Down")) << "key " << i;
	}
	Frame();
	EXPECT_EQ(list->GetViewIndex(), 12);
	EXPECT_EQ(list->GetViewOffset(), 3);
	EXPECT_EQ(MarkedSlot(), 9);
	EXPECT_TRUE(KnobAt(160));

	// the node dragged to stage y 250: f = 0.75, the offset trunc(10.5 x 0.75) = 7, option 12 in slot 5
	ASSERT_TRUE(Xdotool("mousemove --window WINDOW " + PointerAt(160)));
	ASSERT_TRUE(Xdotool("mousedown 1"));
	ASSERT_TRUE(PumpUntil([&] { return bar->IsDragging(); }));
	ASSERT_TRUE(Xdotool("mousemove --window WINDOW " + PointerAt(250)));
	ASSERT_TRUE(PumpUntil([&] { return list->GetViewOffset() == 7; })) << list->GetViewOffset();
	ASSERT_TRUE(Xdotool("mouseup 1"));
	ASSERT_TRUE(PumpUntil([&] { return !bar->IsDragging(); }));
	Frame();
	EXPECT_EQ(list->GetViewIndex(), 12);
	EXPECT_EQ(list->GetFocusIndex(), 5);
	EXPECT_EQ(MarkedSlot(), 5);
	EXPECT_TRUE(KnobAt(250)) << "the node stays under the pointer";

	// the wheel again: the focus moves on and the node follows the list once more, at 7 / 10
	ASSERT_TRUE(Xdotool("mousemove --window WINDOW 5 5"));
	ASSERT_TRUE(StepWith("click 5"));
	Frame();
	EXPECT_EQ(MarkedSlot(), 6);
	EXPECT_TRUE(KnobAt(240));
}

}  // namespace

#include <SDL.h>
#include <SDL_syswm.h>

unsigned long ListXWindow() {
	SDL_SysWMinfo info;
	SDL_VERSION(&info.version);
	if (kuPosix::MainWindow() == nullptr || !SDL_GetWindowWMInfo(kuPosix::MainWindow(), &info) ||
	    info.subsystem != SDL_SYSWM_X11) {
		return 0;
	}
	return static_cast<unsigned long>(info.info.x11.window);
}

void ListClickThrough() {
	SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
}
