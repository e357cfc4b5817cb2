// Bytes as a script for a menu handler over the menu tests' fixture movie:
// widgets, screens, buttons of every kind, command bars, tooltips and
// carousels are made, nested, moved, focused, bound to the movie's sprites,
// updated, shown, animated, given event actions and released; movie callbacks
// made for them are kept (as the movie would) and called with arbitrary
// parameter lists, also after their widget went, and so are the callbacks the
// widgets set on the movie's objects; keys reach the movie's shortcut table, its
// timelines run their frame actions (the carousel's refresh calls); the repeater
// runs on a clock the bytes advance and screens change under it. Lists of every
// kind get arbitrary counts, offsets, deltas, rows, headings and children, and
// scroll bars arbitrary drags. Nothing may crash, hang, leak, read outside a
// list or touch a freed widget.

#include "game/menus/MenuHandler.h"

#include <climits>
#include <string>
#include <vector>

#include "framework/console/KeyInput.h"
#include "framework/decls/DeclManager.h"
#include "framework/files/FileSystem.h"
#include "fuzz/support/ByteReader.h"
#include "fuzz/support/Fuzz.h"
#include "fuzz/support/FuzzFont.h"
#include "fuzz/support/KeptGui.h"
#include "fuzz/support/MenuMovie.h"
#include "fuzz/support/MovieClock.h"
#include "fuzz/support/SameOutcome.h"
#include "game/menus/MenuScreen.h"
#include "game/menus/MenuWidget_Button.h"
#include "game/menus/MenuWidget_Carousel.h"
#include "game/menus/MenuWidget_CommandBar.h"
#include "game/menus/MenuWidget_DynamicList.h"
#include "game/menus/MenuWidget_Help.h"
#include "game/menus/MenuWidget_InfoBox.h"
#include "game/menus/MenuWidget_List.h"
#include "game/menus/MenuWidget_ScrollBar.h"
#include "renderer/Font.h"
#include "renderer/images/Image.h"
#include "swf/SWF.h"
#include "sys/Sys.h"

namespace {

// The handler under test with its clock replaced: Milliseconds returns a number that only the
// script raises, so the same bytes give the same repeater timing and no run waits for real time to
// pass.
class FuzzHandler : public KuFuzzKeptGui<kuMenuHandler> {
public:
	int now = 0;
	int Milliseconds() const override { return now; }
	// Writes the inherited activeScreen directly, which lets the script finish a screen change
	// that was only announced with SetNextScreen.
	void SetActive(int screen) { activeScreen = screen; }
};

// Reads a count, then for each parameter a byte for its type and, for three of the five types, a
// value. A count byte of 20 gives 20 % 18 = 2 parameters.
kuSWFParmList Parms(KuFuzzByteReader& in) {
	kuSWFParmList parms;
	const int n = in.Byte() % 18;  // past the 16 slots too: Append drops the rest
	for (int i = 0; i < n; i++) {
		switch (in.Byte() % 5) {
			case 0:
				parms.Append(kuSWFScriptVar(in.Signed()));
				break;
			case 1:
				// The scale turns small reads into large floats: 3 becomes 3000000.0.
				parms.Append(kuSWFScriptVar(static_cast<float>(in.Signed()) * 1e6f));
				break;
			case 2:
				// A string that reads as a number, for callees that convert their parameters
				// instead of checking the type.
				parms.Append(kuSWFScriptVar("7"));
				break;
			case 3:
				parms.Append(kuSWFScriptVar(in.Byte() % 2 == 0));
				break;
			default:
				parms.Append(kuSWFScriptVar());
				break;
		}
	}
	return parms;
}

// Where each kind of widget binds in the fixture movie.
const char* const PATHS[][2] = {
    {"screenA", nullptr}, {"screenB", nullptr},  {"list", "item0"},     {"list", "item1"},        {"plain", nullptr},
    {"control", nullptr}, {"cmdBar", nullptr},   {"carousel", nullptr}, {"helpTooltip", nullptr}, {"row", nullptr},
    {"list", "item2"},    {"carousel", "item1"}, {"optList", nullptr},  {"scrollbar", nullptr},   {"browser", nullptr},
    {"lobby", nullptr},   {"menuBar", nullptr},  {"tabBar", nullptr},   {"infoBox", nullptr},     {"panel", nullptr},
    {"menuBar", "btn0"},  {"tabBar", "option"},  {"optList", "item3"},  {"lobby", "item1"},
};

// Objects of the movie that widgets set callbacks on.
const char* const OBJECTS[][3] = {
    {"list", "item0", nullptr},          {"list", "item0", "hitBox"},     {"plain", nullptr, nullptr},
    {"control", "btnMore", nullptr},     {"control", "btnLess", nullptr}, {"row", "chaticon", nullptr},
    {"cmdBar", "joy1", nullptr},         {"cmdBar", "joy2", nullptr},     {"buttons", "btnDown", nullptr},
    {"navBar", "options", "btnTabNext"}, {"scrollbar", "node", nullptr},  {"menuBar", "btn0", "txtVal"},
    {"tabBar", "option", "hitBox"},      {"infoBox", "info", nullptr},    {"optList", "item4", "hitBox"},
};
// Asked for on whichever object the script picked, not just on the scroll bar's node; an object
// without the callback is simply not called.
const char* const NODE_CALLBACKS[] = {"onDrag", "onRelease"};
const char* const CALLBACKS[] = {"onPress", "onRelease", "onRollOver", "onRollOut"};

const char* const KEYS[] = {"UPARROW", "DOWNARROW", "LEFTARROW", "RIGHTARROW", "PGUP",  "PGDN",           "HOME",
                            "END",     "MWHEELUP",  "JOY5",      "JOY6",       "JOY1",  "JOY2",           "JOY3",
                            "ENTER",   "ESCAPE",    "BACKSPACE", "TAB",        "JOY10", "JOY_STICK1_LEFT"};

// The number of a key of the list, looked up once a process: a look-up by name compares it with every key's.
int KeyNum(int pick) {
	// The lambda runs on the first call only. The table therefore needs the key names to be usable
	// by then, and later calls just index it.
	static const std::vector<int> nums = [] {
		std::vector<int> out;
		for (const char* key : KEYS) {
			out.push_back(kuKeyInput::StringToKeyNum(key));
		}
		return out;
	}();
	// The modulo is done in the unsigned type of size(), so even a negative pick would stay inside
	// the table. With 20 keys, 25 gives index 5, PGDN.
	return nums[pick % nums.size()];
}

// Makes one widget of the given kind and leaves taking a reference, setting the sprite path and
// calling Initialize to the caller. Kinds run from 0 to NUM_WIDGET_KINDS - 1.
kuMenuWidget* MakeWidget(int kind, kuMenuHandler& handler) {
	switch (kind) {
		case 0:
			return new kuMenuWidget;
		case 1: {
			kuMenuScreen* screen = new kuMenuScreen;
			// The screen gets the handler's movie here, so the handler must have been initialised
			// before the first widget is made.
			screen->SetScreenGui(handler.GetGUI());
			return screen;
		}
		case 2:
			return new kuMenuWidget_Button;
		case 3: {
			kuMenuWidget_ControlButton* control = new kuMenuWidget_ControlButton;
			// kind is 3 in this case, so the first argument is 150.
			control->SetupEvents(kind * 50, 1);
			return control;
		}
		case 4:
			return new kuMenuWidget_CommandBar;
		case 5: {
			kuMenuWidget_Carousel* carousel = new kuMenuWidget_Carousel;
			carousel->SetNumVisibleOptions(5);
			return carousel;
		}
		case 6:
			return new kuMenuWidget_Help;
		case 7:
			return new kuMenuWidget_ServerButton;
		case 8:
			return new kuMenuWidget_LobbyButton;
		case 9:
			return new kuMenuWidget_ScoreboardButton;
		case 10:
			return new kuMenuWidget_List;
		case 11:
			return new kuMenuWidget_GameBrowserList;
		case 12:
			return new kuMenuWidget_LobbyList;
		case 13:
			return new kuMenuWidget_DynamicList;
		case 14:
			return new kuMenuWidget_ScoreboardList;
		case 15:
			return new kuMenuWidget_MenuBar;
		case 16:
			return new kuMenuWidget_NavBar;
		case 17:
			return new kuMenuWidget_MenuButton;
		case 18:
			return new kuMenuWidget_NavButton;
		case 19:
			return new kuMenuWidget_InfoBox;
		default:
			return new kuMenuWidget_ScrollBar;
	}
}
// Cases 0 to 19 and the default, which stands for 20. A new case needs this raised as well, or the
// modulo in the script loop will not reach the last kind.
constexpr int NUM_WIDGET_KINDS = 21;

// Makes a list of 0 to `most` words, reading one byte for the count and one for each word. Empty
// strings are among the words, so an empty list and a list of empty texts are both possible.
kuList<kuStr> Texts(KuFuzzByteReader& in, int most) {
	static const char* const WORDS[] = {"", "a", "Options", "#str_swf_enabled", "^1red", "two words"};
	kuList<kuStr> out;
	// The count is read once, in the initialiser. Adding 1 makes `most` itself reachable: with
	// most = 3, a byte of 7 gives 7 % 4 = 3 texts.
	for (int i = in.Byte() % (most + 1); i > 0; i--) {
		out.Append(WORDS[in.Byte() % 6]);
	}
	return out;
}

// A step, offset or count from small to the int range's ends.
int Big(KuFuzzByteReader& in) {
	// INT_MAX and INT_MIN are here because a plain addition of a step to an index or offset can
	// overflow with them.
	static const int EXTREMES[] = {0, 1, -1, 2, -2, 9, -10, 999, -999, 1 << 29, -(1 << 29), INT_MAX, INT_MIN};
	const int pick = in.Byte();
	// Half of the picks read a second byte as -128 to 127; the others take a table entry and read
	// nothing more. A pick of 128 gives 128 % 13 = 11, which is INT_MAX.
	return pick < 128 ? static_cast<int8_t>(in.Byte()) : EXTREMES[pick % (sizeof(EXTREMES) / sizeof(EXTREMES[0]))];
}

// The operations of the list family; false when the widget is none of it.
bool ListOp(KuFuzzByteReader& in, kuMenuWidget* a) {
	const int op = in.Byte() % 8;
	if (kuMenuWidget_InfoBox* box = dynamic_cast<kuMenuWidget_InfoBox*>(a)) {
		switch (op) {
			case 0:
				// Either no text at all or several lines, the last one much longer than the
				// others, so scrolling is tried with nothing to scroll and with lines that may
				// wrap.
				box->SetBody(in.Byte() % 2 == 0 ? "" : "one\ntwo\nthree\nfour five six seven eight nine ten");
				box->SetHeading("heading");
				break;
			case 1:
				box->Scroll(Big(in));
				break;
			case 2:
				box->SetScroll(in.Signed());
				break;
			case 3:
				box->ResetInfoScroll();
				break;
			// Ops 4 to 7 all land here, so half of the picks scroll through the action path
			// instead of calling the box directly.
			default: {
				kuWidgetAction action;
				action.Set(WIDGET_ACTION_SCROLL_VERTICAL, Big(in));
				box->HandleAction(action, kuWidgetEvent(WIDGET_EVENT_SCROLL_DOWN, in.Byte() % 4, nullptr, {}), box);
				break;
			}
		}
		return true;
	}
	if (kuMenuWidget_ScrollBar* bar = dynamic_cast<kuMenuWidget_ScrollBar*>(a)) {
		if (op == 0) {
			bar->CalcTopAndBottom();
		} else if (op == 1) {
			// The y value is either a moderate one or far outside the int range: a read of 1
			// becomes 4.0 or 1e30. This exercises the arithmetic that turns a position into a
			// scroll offset.
			bar->CalculatePosition(0.0f, static_cast<float>(in.Signed()) * (in.Byte() % 2 == 0 ? 4.0f : 1e30f));
		} else {
			kuWidgetAction action;
			// op is 2 to 7 here: the even values start a drag and the odd ones send the secondary
			// action.
			action.Set(op % 2 == 0 ? WIDGET_ACTION_SCROLL_DRAG : WIDGET_ACTION_SECONDARY);
			kuSWFParmList parms = Parms(in);
			bar->HandleAction(action, kuWidgetEvent(WIDGET_EVENT_DRAG_START, 0, nullptr, parms), bar);
		}
		return true;
	}
	if (kuMenuWidget_NavButton* tab = dynamic_cast<kuMenuWidget_NavButton*>(a)) {
		tab->SetNavIndex(in.Signed(), static_cast<kuMenuWidget_NavButton::navWidgetState_t>(in.Byte() % 3));
		tab->SetPosition(static_cast<float>(in.Signed()));
		tab->SetLabel(in.Byte() % 2 == 0 ? "" : "tab");
		return true;
	}
	if (kuMenuWidget_MenuButton* entry = dynamic_cast<kuMenuWidget_MenuButton*>(a)) {
		entry->SetPosition(static_cast<float>(in.Signed()));
		entry->SetLabel(in.Byte() % 2 == 0 ? "" : "entry");
		return true;
	}
	kuMenuWidget_List* list = dynamic_cast<kuMenuWidget_List*>(a);
	// Not an error: screens, command bars and the other widgets outside this family end up here,
	// and MovieOp goes on with its own casts.
	if (list == nullptr) {
		return false;
	}
	// each kind's own data, or the scrolling every list shares
	if (op == 7) {
		// Each kind of list gets the calls that fill it with data. A list that matches none of
		// these casts does nothing for op 7 but still counts as handled.
		if (kuMenuWidget_GameBrowserList* browser = dynamic_cast<kuMenuWidget_GameBrowserList*>(list)) {
			// One pick in four empties the list. Otherwise a game is added until there are 64,
			// which bounds the work a long input can cause.
			if (in.Byte() % 4 == 0) {
				browser->ClearGames();
			} else if (browser->GetTotalNumberOfOptions() < 64) {
				browser->AddGame(in.Byte() % 3 == 0 ? "" : "server", kuStrId(), "mode", in.Signed(), in.Signed(),
				                 in.Signed(), in.Byte() % 2 == 0, in.Byte() % 2 == 0);
			}
			// The result is not used; the call is made for the look-up itself, which also runs on
			// a list that was just cleared.
			browser->GetServerIndex();
		} else if (kuMenuWidget_LobbyList* lobby = dynamic_cast<kuMenuWidget_LobbyList*>(list)) {
			kuList<kuStr> headings = Texts(in, 4);
			lobby->SetHeadingInfo(headings);
			// The entry's index and the number of entries are read independently, so the index may
			// be negative or past the end, and the count may shrink below entries already set.
			lobby->SetEntryData(in.Signed(), in.Byte() % 2 == 0 ? "" : "user", in.Signed());
			lobby->SetNumEntries(in.Signed());
		} else if (kuMenuWidget_MenuBar* menuBar = dynamic_cast<kuMenuWidget_MenuBar*>(list)) {
			kuList<kuStr> headings = Texts(in, 6);
			menuBar->SetListHeadings(headings);
			menuBar->SetButtonSpacing(static_cast<float>(in.Signed()));
		} else if (kuMenuWidget_NavBar* navBar = dynamic_cast<kuMenuWidget_NavBar*>(list)) {
			kuList<kuStr> headings = Texts(in, 6);
			navBar->SetListHeadings(headings);
			navBar->SetInitialXPos(static_cast<float>(in.Signed()));
			navBar->SetButtonSpacing(static_cast<float>(in.Signed()), static_cast<float>(in.Signed()),
			                         static_cast<float>(in.Signed()));
		} else if (kuMenuWidget_DynamicList* dynamic = dynamic_cast<kuMenuWidget_DynamicList*>(list)) {
			kuList<kuList<kuStr>> rows;
			// Up to 23 rows of 0 to 3 texts each, so rows of one list differ in length and some
			// have no columns.
			for (int i = in.Byte() % 24; i > 0; i--) {
				rows.Append(Texts(in, 3));
			}
			dynamic->SetListData(rows);
			dynamic->SetCountChildren(in.Byte() % 2 == 0);
			dynamic->SetTooltipLabels(in.Byte() % 2 == 0);
			// Recalculate runs for one pick in four, so later operations also meet lists whose
			// data was replaced without it.
			if (in.Byte() % 4 == 0) {
				dynamic->Recalculate();
			}
		}
		return true;
	}
	switch (op) {
		case 0:
			// Gives -1 to 11: a byte of 13 becomes 0 - 1 = -1, so a negative number and zero are
			// tried beside usable ones.
			list->SetNumVisibleOptions(in.Byte() % 13 - 1);
			list->SetAllowWrapping(in.Byte() % 2 == 0);
			break;
		case 1:
			// Offset and index are set without regard to each other or to the number of entries,
			// so later scrolling may start from a position outside the list.
			list->SetViewOffset(in.Signed());
			list->SetViewIndex(in.Signed());
			break;
		case 2:
			list->Scroll(Big(in), in.Byte() % 2 == 0);
			break;
		case 3:
			list->ScrollOffset(Big(in));
			break;
		default: {
			kuWidgetAction action;
			action.Set(WIDGET_ACTION_SCROLL_VERTICAL, Big(in));
			list->HandleAction(action, kuWidgetEvent(WIDGET_EVENT_SCROLL_DOWN, in.Byte() % 4, nullptr, {}), list);
			break;
		}
	}
	return true;
}

// A data source with a single number behind it: the field index is ignored, adjusting adds to the
// number, and loading and committing do nothing.
class Field : public kuMenuDataSource {
public:
	void LoadData() override {}
	void CommitData() override {}
	bool IsDataChanged() const override { return false; }
	kuSWFScriptVar GetField(int fieldIndex) const override { return kuSWFScriptVar(value); }
	void AdjustField(int fieldIndex, int adjustAmount) override { value += adjustAmount; }
	int value = 0;
};

// The widgets of subclasses act on the fixture movie.
void MovieOp(KuFuzzByteReader& in, kuMenuWidget* a, FuzzHandler& handler) {
	const int op = in.Byte() % 10;
	if (op == 0) {
		a->Update();
	} else if (op == 1) {
		if (in.Byte() % 2 == 0) {
			a->Show();
		} else {
			a->Hide();
		}
	} else if (ListOp(in, a)) {
		return;
	} else if (kuMenuScreen* screen = dynamic_cast<kuMenuScreen*>(a)) {
		// numbers beside the named transitions too: screens take them as back
		const mainMenuTransition_t transition = static_cast<mainMenuTransition_t>(in.Byte() % 7 - 2);
		// Ops 0 and 1 were taken above, so op is 2 to 9 and each of the four cases has two values:
		// 4 and 8 give case 0, 5 and 9 give case 1.
		switch (op % 4) {
			case 0:
				screen->ShowScreen(transition);
				break;
			case 1:
				screen->HideScreen(transition);
				break;
			case 2:
				screen->UpdateCmds();
				break;
			default:
				screen->HandleMenu(transition);
				break;
		}
	} else if (kuMenuWidget_ControlButton* control = dynamic_cast<kuMenuWidget_ControlButton*>(a)) {
		// Static, so the address given to SetDataSource stays valid however long a control keeps
		// it.
		static Field field;
		// Runs from -1 to MAX_MENU_OPTION_TYPES, one step outside the valid types at either end.
		control->SetOptionType(static_cast<menuOption_t>(in.Byte() % (MAX_MENU_OPTION_TYPES + 2) - 1));
		control->SetDisableAction(in.Byte() % 2 == 0);
		control->SetDataSource(in.Byte() % 2 == 0 ? &field : nullptr, 0);
		kuSWF* movie = handler.GetGUI();
		if (movie != nullptr) {
			control->BindSprite(movie->GetRootObject());
		}
		control->Update();
	} else if (kuMenuWidget_ServerButton* server = dynamic_cast<kuMenuWidget_ServerButton*>(a)) {
		server->SetButtonInfo("host", kuStrId(), in.Byte() % 2 == 0 ? "" : "mode", in.Signed(), in.Signed(),
		                      in.Signed(), true, false);
	} else if (kuMenuWidget_LobbyButton* lobby = dynamic_cast<kuMenuWidget_LobbyButton*>(a)) {
		lobby->SetButtonInfo("name", in.Signed());
	} else if (kuMenuWidget_ScoreboardButton* row = dynamic_cast<kuMenuWidget_ScoreboardButton*>(a)) {
		kuList<kuStr> values;
		for (int i = in.Byte() % 5; i > 0; i--) {
			values.Append("v");
		}
		row->SetButtonInfo(in.Signed(), values, in.Signed());
	} else if (kuMenuWidget_Button* button = dynamic_cast<kuMenuWidget_Button*>(a)) {
		// Reached only by buttons that no earlier cast matched. The special kinds are tested first
		// because a cast to a base class also succeeds for classes derived from it, so this branch
		// would otherwise take them.
		switch (op % 4) {
			case 0:
				button->SetLabel(in.Byte() % 2 == 0 ? "" : "label");
				break;
			case 1: {
				kuList<kuStr> values;
				for (int i = in.Byte() % 4; i > 0; i--) {
					values.Append("value");
				}
				button->SetValues(values);
				button->SetDescription(in.Byte() % 2 == 0 ? "" : "help");
				break;
			}
			case 2:
				button->SetImage(in.Byte() % 2 == 0 ? nullptr : declManager->FindMaterial("fuzzmenu/cover"));
				break;
			default:
				button->AnimateToState(static_cast<kuMenuWidget_Button::animState_t>(in.Byte() % 3),
				                       in.Byte() % 2 == 0);
				break;
		}
	} else if (kuMenuWidget_CommandBar* bar = dynamic_cast<kuMenuWidget_CommandBar*>(a)) {
		// Of the ops 2 to 9 only 3, 6 and 9 clear the bar, so prompts tend to build up between
		// clears.
		if (op % 3 == 0) {
			bar->ClearAllButtons();
		} else {
			kuMenuWidget_CommandBar::commandBarButton_t& slot =
			    bar->GetButton(static_cast<kuMenuWidget_CommandBar::buttonId_t>(in.Byte() % 6));
			// GetButton returns a reference, so the label and the action are written straight into
			// the bar's own slot.
			slot.label = in.Byte() % 2 == 0 ? "" : "prompt";
			slot.action.Set(static_cast<widgetAction_t>(in.Byte() % 32), in.Signed());
			bar->SetAlignment(in.Byte() % 2);
		}
	} else if (kuMenuWidget_Carousel* carousel = dynamic_cast<kuMenuWidget_Carousel*>(a)) {
		switch (op % 4) {
			case 0: {
				kuList<const kuMaterial*> images;
				// Between 0 and 11 copies of one image: only the number matters, as it falls
				// below, on and above the five visible options set in MakeWidget.
				for (int i = in.Byte() % 12; i > 0; i--) {
					images.Append(declManager->FindMaterial("fuzzmenu/cover"));
				}
				carousel->SetListImages(images);
				break;
			}
			case 1:
				carousel->MoveToIndex(in.Signed(), in.Byte() % 2 == 0);
				break;
			case 2:
				carousel->MoveToFirstItem(in.Byte() % 2 == 0);
				break;
			default:
				carousel->MoveToLastItem(in.Byte() % 2 == 0);
				break;
		}
	}
}

}  // namespace

// Runs one input: set up what the process shares, play the script on a new handler, release the
// widgets, record the outcome, clean up, and finally call the kept callbacks with their widgets
// gone.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	KuFuzzMovieClock::Start();
	// Named so that it lives until the function returns; a temporary would end on this line. As
	// the first local object it is also destroyed last, after the callbacks.
	const KuFuzzInput input;
	// 4096 bytes are still accepted; longer inputs are skipped so that a single run stays short.
	if (size > (4 << 10)) {
		return 0;
	}
	static bool started = false;
	if (!started) {
		KuFuzzWriteFont("fixed");
		// The handler is later initialised by the name fuzzmenu, so the whole fixture must be in
		// place before the first one is made.
		KuFuzzCheck(fileSystem->WriteFile("swf/fuzzmenu.swf", kuMenuFixtureMovie, sizeof(kuMenuFixtureMovie),
		                                  "fs_basepath") == static_cast<int>(sizeof(kuMenuFixtureMovie)));
		declManager->Init();
		globalImages->Init();
		// each input makes the menu's movie again: what it read is kept from one to the next
		kuSWF::KeepDictionaries(true);
		// Runs once when the process exits, not after each input. The kept movies go first, then
		// fonts and images, and the declarations, which were started first, go last. The lambda
		// captures nothing because atexit takes a plain function pointer.
		atexit([] {
			KuFuzzKeptGuis::FreeAll();
			kuSWF::KeepDictionaries(false);
			R_ResetFonts();
			globalImages->Shutdown();
			declManager->Shutdown();
		});
		started = true;
	}
	KuFuzzByteReader in(data, size);
	// Declared outside the block below so that the callbacks outlive the handler and the widgets
	// and can be called after both are gone.
	std::vector<kuSWFScriptVar> callbacks;  // held the way the movie holds them
	{
		FuzzHandler handler;
		handler.Initialize("fuzzmenu", nullptr);
		handler.ActivateMenu(true);
		KuFuzzCheck(handler.GetGUI()->IsLoaded());
		handler.GetGUI()->inhibitControl = true;
		// widgets are held here by one reference each until the script releases them
		std::vector<kuMenuWidget*> widgets;
		while (in.More()) {
			const int op = in.Byte() % 18;
			// Both picks are read before the op is looked at, even for ops that use neither, so a
			// step has the same start whatever its op. With no widgets nothing is read and both
			// are null; a and b may also be the same widget.
			kuMenuWidget* a = widgets.empty() ? nullptr : widgets[in.Byte() % widgets.size()];
			kuMenuWidget* b = widgets.empty() ? nullptr : widgets[in.Byte() % widgets.size()];
			switch (op) {
				case 0:
					// At most 32 widgets are held at a time; when the list is full the step reads
					// no further bytes.
					if (widgets.size() < 32) {
						kuMenuWidget* w = MakeWidget(in.Byte() % NUM_WIDGET_KINDS, handler);
						// Taken at once, so that a holder which adds and later drops its own
						// reference cannot free the widget while it is still in the list.
						w->AddRef();
						// The path is chosen independently of the kind, so a widget may be bound
						// to a sprite built for another kind, or one lacking the parts it looks
						// for.
						const char* const* path = PATHS[in.Byte() % (sizeof(PATHS) / sizeof(PATHS[0]))];
						w->SetSpritePath(path[0], path[1]);
						w->Initialize(&handler);
						widgets.push_back(w);
					}
					break;
				case 1:
					// a widget cannot hold an ancestor: that would be a cycle of references
					if (a != nullptr && b != nullptr && a != b) {
						bool ancestor = false;
						// Climbs from a to its topmost parent. If A holds B and B holds C, adding
						// A to C passes C, B and A, finds A and is refused. The climb itself ends
						// only because this check keeps cycles out.
						for (kuMenuWidget* p = a; p != nullptr; p = p->GetParent()) {
							ancestor |= p == b;
						}
						if (!ancestor) {
							a->AddChild(b);
						}
					}
					break;
				case 2:
					if (a != nullptr && b != nullptr) {
						// b need not be a child of a, and may be a itself, so removing something
						// that is not there is tried as well.
						a->RemoveChild(b);
					}
					break;
				case 3:
					if (a != nullptr) {
						a->SetFocusIndex(in.Signed(), in.Byte() % 2 == 0);
					}
					break;
				case 4:
					if (a != nullptr) {
						kuWidgetAction& action =
						    a->AddEventAction(static_cast<widgetEvent_t>(in.Byte() % MAX_WIDGET_EVENT));
						const kuSWFParmList parms = Parms(in);
						// Parameters that were not read are passed as default variables, so
						// actions also run with fewer arguments than they expect. The first is
						// taken as an argument whatever its type.
						action.Set(static_cast<widgetAction_t>(in.Byte() % 32),
						           parms.Num() > 0 ? parms[0] : kuSWFScriptVar(),
						           parms.Num() > 1 ? parms[1] : kuSWFScriptVar(),
						           parms.Num() > 2 ? parms[2] : kuSWFScriptVar());
					}
					break;
				case 5:
					if (a != nullptr) {
						kuWidgetAction& action =
						    a->AddEventAction(static_cast<widgetEvent_t>(in.Byte() % MAX_WIDGET_EVENT));
						// The handler made for a is stored among a's own actions, so it refers
						// back to the widget that holds it. If it counted a reference to a,
						// neither would be freed.
						action.Set(new kuWidgetActionHandler(a, static_cast<actionHandler_t>(in.Signed()),
						                                     static_cast<widgetEvent_t>(in.Byte() % MAX_WIDGET_EVENT)));
					}
					break;
				case 6:
					// Nothing leaves this list while the script runs, so the cap of 64 holds for
					// the whole input.
					if (a != nullptr && callbacks.size() < 64) {
						if (in.Byte() % 2 == 0) {
							callbacks.emplace_back(new kuMenuWidget::WrapWidgetSWFEvent(
							    a, static_cast<widgetEvent_t>(in.Byte() % MAX_WIDGET_EVENT), in.Signed()));
						} else {
							callbacks.emplace_back(
							    new kuWidgetActionHandler(a, static_cast<actionHandler_t>(in.Signed()),
							                              static_cast<widgetEvent_t>(in.Byte() % MAX_WIDGET_EVENT)));
						}
					}
					break;
				case 7:
					if (!callbacks.empty()) {
						kuSWFScriptVar f = callbacks[in.Byte() % callbacks.size()];
						// Entries come only from op 6, which stores functions, so no IsFunction
						// test is needed here or in the check at the end.
						f.GetFunction()->Call(nullptr, Parms(in));
					}
					break;
				case 8:
					if (!widgets.empty()) {
						const size_t index = in.Byte() % widgets.size();
						kuMenuWidget* gone = widgets[index];
						// Taken out of the list before the release, so that a later pick cannot
						// return a freed widget. One still held by a parent or by the handler
						// lives on without the script's reference.
						widgets.erase(widgets.begin() + index);
						gone->Release();
					}
					break;
				case 9:
					// Moves the clock by 0 to 1020 milliseconds; a step of 0 updates the handler
					// with no time passed.
					handler.now += in.Byte() * 4;
					handler.Update();
					break;
				case 10:
					// Gives -1, 0 or 1. Only half of the time is the change completed, so updates
					// also run while the next and the active screen differ.
					handler.SetNextScreen(in.Byte() % 3 - 1, 0);
					if (in.Byte() % 2 == 0) {
						handler.SetActive(handler.NextScreen());
					}
					break;
				case 11:
					if (a != nullptr) {
						kuWidgetAction action;
						const kuSWFParmList parms = Parms(in);
						action.Set(WIDGET_ACTION_START_REPEATER, parms.Num() > 0 ? parms[0] : kuSWFScriptVar(),
						           parms.Num() > 1 ? parms[1] : kuSWFScriptVar(),
						           parms.Num() > 2 ? parms[2] : kuSWFScriptVar());
						// The values serve twice: the first three as the action's arguments and
						// the whole list as the event's parameters.
						a->HandleAction(action, kuWidgetEvent(WIDGET_EVENT_PRESS, 0, nullptr, parms), a, false);
					}
					break;
				case 12:
					// The handler takes at most 16 children; whether a already sits under another
					// widget is not asked.
					if (a != nullptr && handler.NumChildren() < 16) {
						handler.AddChild(a);
					}
					break;
				case 13:
					if (a != nullptr) {
						MovieOp(in, a, handler);
					}
					break;
				case 14: {
					sysEvent_t event = {};
					event.type = SEV_KEY;
					event.value = KeyNum(in.Byte());
					event.value2 = in.Byte() % 2;
					handler.HandleGuiEvent(&event);
					break;
				}
				case 15: {
					const char* const* path = OBJECTS[in.Byte() % (sizeof(OBJECTS) / sizeof(OBJECTS[0]))];
					kuSWFScriptObject* object =
					    handler.GetGUI()->GetRootObject().GetNestedObj(path[0], path[1], path[2]);
					const int which = in.Byte() % 6;
					// Values 0 to 3 pick from CALLBACKS and 4 and 5 from NODE_CALLBACKS, so 5 is
					// its onRelease. A path that leads to no object gives a default variable,
					// which fails the function test below.
					const kuSWFScriptVar callback = object == nullptr ? kuSWFScriptVar()
					                                : which < 4       ? object->Get(CALLBACKS[which])
					                                                  : object->Get(NODE_CALLBACKS[which - 4]);
					if (callback.IsFunction()) {
						callback.GetFunction()->Call(object, Parms(in));
					}
					break;
				}
				case 16: {
					// a frame of the timelines with their actions, as drawing runs them
					kuSWFSpriteInstance* root = handler.GetGUI()->GetMainSpriteInstance();
					root->Run();
					root->RunActions();
					const kuSWFScriptVar refresh = handler.GetGUI()->GetGlobal()->Get("refreshCarousel");
					// The byte is read only when the function exists. Called from here it gets
					// arbitrary parameters, beside any calls the timelines make themselves.
					if (refresh.IsFunction() && in.Byte() % 2 == 0) {
						refresh.GetFunction()->Call(nullptr, Parms(in));
					}
					break;
				}
				default:
					if (a != nullptr) {
						a->ReceiveEvent(kuWidgetEvent(static_cast<widgetEvent_t>(in.Byte() % MAX_WIDGET_EVENT),
						                              in.Signed(), nullptr, Parms(in)));
						// When a is not a screen the cast gives null, so the slot is set to no
						// screen; the slot number runs from 0 to 32.
						handler.SetMenuScreen(in.Byte() % 33, dynamic_cast<kuMenuScreen*>(a));
					}
					break;
			}
		}
		// Drops the script's remaining references; widgets that became children of the handler can
		// still be held by it until its cleanup.
		for (kuMenuWidget* w : widgets) {
			w->Release();
		}
		// Taken before Cleanup, while the handler still has its movie to read from.
		KuFuzzKeptOutcome(data, size, std::to_string(handler.ActiveScreen()) + "\n" + KuFuzzGuiShows(handler.GetGUI()));
		handler.Cleanup();
	}
	// every widget is gone: its callbacks answer undefined
	for (const kuSWFScriptVar& f : callbacks) {
		// The callbacks run without an object or parameters. Any other answer means that one still
		// reached a widget, and abort makes the fuzzer report the input.
		if (!f.GetFunction()->Call(nullptr, kuSWFParmList()).IsUndefined()) {
			abort();
		}
	}
	return 0;
}
