#ifndef GAME_MENUS_TESTS_LOBBYTESTFIXTURE_H
#define GAME_MENUS_TESTS_LOBBYTESTFIXTURE_H

// The lobby screens' tests on the shipped shell movie (tools/make_ui_data.py):
// a shell on the test's clock over a recording session and engine core, the
// movie's timeline held still, a dialog queue of the test's own, and helpers
// that press actions and read back rows, prompts, dialogs and calls.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "framework/CommonDialog.h"
#include "framework/console/CVarSystem.h"
#include "framework/decls/tests/DeclTestFixture.h"
#include "game/menus/MenuHandler_Shell.h"
#include "game/menus/MenuWidget_Button.h"
#include "game/menus/MenuWidget_CommandBar.h"
#include "game/menus/MenuWidget_DynamicList.h"
#include "game/menus/tests/MenuTestSupport.h"
#include "game/menus/tests/PartySession.h"
#include "kulib/CVar.h"
#include "renderer/Font.h"
#include "renderer/images/Image.h"
#include "swf/SWF.h"
#include "swf/SWFSpriteInstance.h"
#include "swf/SWFTextInstance.h"
#include "swf/tests/SWFTestHelpers.h"
#include "sys/Session.h"

extern kuCVar swf_timescale;

namespace partytest {

class TestShell : public kuMenuHandler_Shell {
public:
	int now = 1000;
	int Milliseconds() const override { return now; }
	void SetPlatformTo(int p) { platform = p; }

protected:
	int SystemMilliseconds() const override { return now; }
	bool DialogActive() const override { return false; }
};

// SessionT records the screens' calls; CommonT is the engine core with its mode and map lists.
template <class SessionT, class CommonT>
class LobbyShellTest : public DeclTest {
protected:
	using strings_t = std::vector<std::string>;

	void SetUp() override {
		DeclTest::SetUp();
		Start();
		globalImages->Init();
		Put("newfonts/Arial_Narrow/48.dat", FixedAdvanceFont());
		const bytes_t movie = ReadHostFile("base/swf/shell.swf");
		ASSERT_FALSE(movie.empty()) << "base/swf/shell.swf is made by the build";
		PutGameFile("swf/shell.swf", movie);
		oldSession = session;
		session = &net;
		modes.Install();
		timescale = swf_timescale.GetFloat();
		swf_timescale.SetFloat(0.0f);
		cvarSystem->SetCVarInteger("dialog_saveClearLevel", 1000);
		dialog.Init();
		modes.dialog = &dialog;
		for (const char* name : {"net_inviteOnly", "si_mode", "si_map", "si_fragLimit", "si_timeLimit"}) {
			saved.push_back({name, cvarSystem->GetCVarString(name)});
		}
	}
	void TearDown() override {
		shell.Cleanup();
		for (const auto& [name, value] : saved) {
			cvarSystem->SetCVarString(name.c_str(), value.c_str());
		}
		modes.dialog = nullptr;
		dialog.Shutdown();
		dialog.ClearDialogs(true);
		modes.Remove();
		session = oldSession;
		swf_timescale.SetFloat(timescale);
		R_ResetFonts();
		globalImages->Shutdown();
		DeclTest::TearDown();
	}
	void Show(int screen) {
		shell.SetNextScreen(screen, MENU_TRANSITION_SIMPLE);
		shell.Update();
		ASSERT_EQ(shell.ActiveScreen(), screen);
	}
	static bool Act(kuMenuScreen* screen, widgetAction_t type, std::vector<int> parms = {},
	                kuMenuWidget* widget = nullptr) {
		kuWidgetAction action;
		switch (parms.size()) {
			case 0:
				action.Set(type);
				break;
			case 1:
				action.Set(type, parms[0]);
				break;
			case 2:
				action.Set(type, parms[0], parms[1]);
				break;
			default:
				action.Set(type, parms[0], parms[1], parms[2], parms[3]);
				break;
		}
		return screen->HandleAction(action, kuWidgetEvent(), widget);
	}
	// The option rows' labels as the list holds them.
	static strings_t Rows(kuMenuWidget_DynamicList* list) {
		strings_t out;
		for (int i = 0; i < list->NumRows(); i++) {
			out.push_back(list->GetRow(i)[0].c_str());
		}
		return out;
	}
	// Button i's press, as "type parm..", and its description.
	static std::string Press(kuMenuWidget_DynamicList* list, int i) {
		kuMenuWidget_Button& b = dynamic_cast<kuMenuWidget_Button&>(list->GetChildByIndex(i));
		const kuWidgetActions actions = b.GetEventActions(WIDGET_EVENT_PRESS);
		if (actions.Num() == 0) {
			return std::string("none ") + b.GetDescription().c_str();
		}
		const kuWidgetAction& a = actions[0];
		std::string out = std::to_string(a.GetType());
		for (int p = 0; p < a.GetParms().Num(); p++) {
			out += " " + std::to_string(a.GetParms()[p].ToInteger());
		}
		return out + " " + b.GetDescription().c_str();
	}
	// The names the player rows of the screen's sprite show, the hidden rows' as "-".
	strings_t ShownPlayers(const char* screen) {
		strings_t out;
		for (int i = 0; i < 8; i++) {
			const std::string item = "item" + std::to_string(i);
			kuSWFSpriteInstance* row = shell.GetGUI()->GetRootObject().GetNestedSprite(screen, "options", item.c_str());
			kuSWFTextInstance* name =
			    shell.GetGUI()->GetRootObject().GetNestedText(screen, "options", item.c_str(), "itemName", "txtVal");
			if (row == nullptr || name == nullptr) {
				out.push_back("<none>");
			} else {
				out.push_back(row->IsVisible() ? name->GetText().c_str() : "-");
			}
		}
		return out;
	}
	std::string Prompt(kuMenuWidget_CommandBar::buttonId_t id) {
		kuMenuWidget_CommandBar::commandBarButton_t& b = shell.GetCmdBar()->GetButton(id);
		return std::string(b.label.c_str()) + "/" + std::to_string(b.action.GetType());
	}
	// The dialogs queued to show, by name.
	std::string Queue() {
		std::string out;
		for (int i = 0; i < dialog.NumQueued(); i++) {
			if (!dialog.Queued(i).clear) {
				out += std::string(out.empty() ? "" : " ") + DialogMsgName(dialog.Queued(i).msg);
			}
		}
		return out;
	}
	// Answers the first queued dialog.
	void Answer(bool accept) {
		ASSERT_GT(dialog.NumQueued(), 0);
		kuSWFScriptFunction* f = accept ? dialog.Queued(0).acceptCallBack : dialog.Queued(0).cancelCallBack;
		ASSERT_NE(f, nullptr);
		f->AddRef();
		f->Call(nullptr, kuSWFParmList());
		f->Release();
		dialog.Render(false);
	}
	strings_t Calls() const {
		strings_t out;
		for (const call_t& c : net.calls) {
			out.push_back(c.name);
		}
		return out;
	}

	TestShell shell;
	menutest::RecordingSoundWorld sounds;
	SessionT net;
	CommonT modes;
	kuSession* oldSession = nullptr;
	kuCommonDialog dialog;
	float timescale = 1.0f;
	std::vector<std::pair<std::string, std::string>> saved;
};

}  // namespace partytest

#endif
