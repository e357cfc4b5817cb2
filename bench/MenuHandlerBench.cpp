// The menus over the menu tests' fixture movie, drawn into a 2D interface that
// only hands out vertex memory. A handler's frame - a screen of 32 bound
// buttons updated, then the movie drawn - against drawing the movie alone; and
// a screen's update of 16 buttons and a full command bar against setting the
// same texts, frames and positions on the sprites directly.

#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <vector>

#include "bench/support/BenchMain.h"
#include "bench/support/MenuBench.h"
#include "framework/decls/DeclManager.h"
#include "framework/files/FileSystem.h"
#include "game/menus/MenuHandler.h"
#include "game/menus/MenuScreen.h"
#include "game/menus/MenuWidget_Button.h"
#include "game/menus/MenuWidget_CommandBar.h"
#include "kulib/CVar.h"
#include "renderer/Font.h"
#include "renderer/images/Image.h"
#include "swf/SWF.h"
#include "swf/tests/SWFRecordingGui.h"
#include "swf/tests/SWFTestHelpers.h"
#include "tests/support/TestCommon.h"

extern kuCVar swf_timescale;

namespace {

const kuBenchAims aims("time / the same movie work done directly",
                       {{"MenuFrame", kuBenchAim::AtMost(4.0)}, {"ScreenUpdate", kuBenchAim::AtMost(4.0)}});

const char* const LIST_ITEMS[] = {"item0", "item1", "item2", "item3"};

// The fixture movie in a handler with one screen of buttons and a command bar of six prompts.
class benchMenu_t {
public:
	kuMenuHandler handler;
	kuMenuScreen* screen = nullptr;
	kuMenuWidget_CommandBar* bar = nullptr;
	kuSWFRecordingGui gui;
	bool ok = false;

	// The library, the game folder's files and the managers the movie needs, once for the program.
	static bool StartOnce() { return kuBenchStartMenuServices("game/menus/tests/data/menu.swf", "swf/benchmenu.swf"); }

	explicit benchMenu_t(int buttons) {
		if (!StartOnce()) {
			return;
		}
		swf_timescale.SetFloat(0.0f);  // the timelines stay; the widgets' work and the drawing are measured
		handler.Initialize("benchmenu", nullptr);
		if (!handler.GetGUI()->IsLoaded()) {
			return;
		}
		handler.ActivateMenu(true);
		screen = new kuMenuScreen;
		screen->Initialize(&handler);
		screen->SetScreenGui(handler.GetGUI());
		screen->SetSpritePath("screenA");
		handler.SetMenuScreen(0, screen);
		for (int i = 0; i < buttons; i++) {
			kuMenuWidget_Button* button = new kuMenuWidget_Button;
			button->SetSpritePath("list", LIST_ITEMS[i % 4]);
			button->SetLabel(va("Option %d", i));
			screen->AddChild(button);
		}
		bar = new kuMenuWidget_CommandBar;
		bar->Initialize(&handler);
		bar->SetSpritePath("cmdBar");
		handler.AddChild(bar);
		const char* prompts[] = {"Accept", "Back", "Delete", "Rename", "Defaults", "Next tab"};
		for (int i = 0; i < kuMenuWidget_CommandBar::MAX_BUTTONS; i++) {
			kuMenuWidget_CommandBar::commandBarButton_t& slot =
			    bar->GetButton(static_cast<kuMenuWidget_CommandBar::buttonId_t>(i));
			slot.label = prompts[i];
			slot.action.Set(WIDGET_ACTION_COMMAND, i);
		}
		gui.record = false;
		gui.vertexBudget = 1 << 16;
		gui.verts.resize(gui.vertexBudget);
		ok = true;
	}
	~benchMenu_t() {
		handler.Cleanup();
		swf_timescale.SetFloat(1.0f);
	}
	void Draw() {
		gui.Clear();
		handler.GetGUI()->Render(&gui, 1);
	}
};

void KuMenuFrame(benchmark::State& state) {
	benchMenu_t menu(32);
	if (!menu.ok) {
		state.SkipWithError("the fixture movie did not load");
		return;
	}
	for (auto _ : state) {
		menu.handler.UpdateMenuDisplay(0);
		menu.Draw();
	}
}
BENCHMARK(KuMenuFrame);

void StdMenuFrame(benchmark::State& state) {
	benchMenu_t menu(32);
	if (!menu.ok) {
		state.SkipWithError("the fixture movie did not load");
		return;
	}
	for (auto _ : state) {
		menu.Draw();
	}
}
BENCHMARK(StdMenuFrame);

void KuScreenUpdate(benchmark::State& state) {
	benchMenu_t menu(16);
	if (!menu.ok) {
		state.SkipWithError("the fixture movie did not load");
		return;
	}
	for (auto _ : state) {
		menu.screen->Update();
	}
}
BENCHMARK(KuScreenUpdate);

// What the update leaves in the movie, written straight into the sprites.
void StdScreenUpdate(benchmark::State& state) {
	benchMenu_t menu(16);
	if (!menu.ok) {
		state.SkipWithError("the fixture movie did not load");
		return;
	}
	kuSWFScriptObject& root = menu.handler.GetGUI()->GetRootObject();
	for (auto _ : state) {
		for (int i = 0; i < 16; i++) {
			kuSWFTextInstance* text = root.GetNestedText("list", LIST_ITEMS[i % 4], "label0", "txtVal");
			text->SetText(va("Option %d", i));
			text->SetStrokeInfo(true, 0.75f, 2.0f);
		}
		kuSWFSpriteInstance* bar = root.GetSprite("cmdBar");
		bar->SetVisible(true);
		int x = 35;
		for (int i = 0; i < kuMenuWidget_CommandBar::MAX_BUTTONS; i++) {
			kuSWFSpriteInstance* prompt = bar->GetScriptObject()->GetSprite(kuMenuWidget_CommandBar::BUTTON_NAMES[i]);
			kuSWFTextInstance* info = prompt->GetScriptObject()->GetText("txt_info");
			prompt->GetScriptObject()->GetSprite("img")->StopFrame(3);
			prompt->SetVisible(true);
			prompt->SetXPos(static_cast<float>(x));
			info->SetText(menu.bar->GetButton(static_cast<kuMenuWidget_CommandBar::buttonId_t>(i)).label.c_str());
			x = static_cast<int>(static_cast<float>(x) + info->GetTextLength() + 65.0f);
		}
		benchmark::ClobberMemory();
	}
}
BENCHMARK(StdScreenUpdate);

}  // namespace
