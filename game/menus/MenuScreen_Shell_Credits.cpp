/*
 * Builds the lines of an invented credits roll from small tables and steps them upward through the
 * movie's text slots. ForEachCreditLine walks the section table, and CreditLines turns what it
 * yields into one list that the process keeps and every screen object points to. SetupCreditList
 * hands the movie a callback object, and each call of it runs UpdateCredits, which fills the slots
 * from creditIndex and then advances it. ShowScreen sets that index back to zero. The end of the
 * roll and the back action both go through Leave, which picks between disconnecting and the root
 * screen.
 */
#include "game/menus/MenuScreen_Shell_Credits.h"

#include "framework/console/CmdSystem.h"
#include "game/menus/MenuHandler_Shell.h"
#include "game/menus/MenuWidget_Button.h"
#include "game/menus/MenuWidget_CommandBar.h"
#include "kulib/Lib.h"
#include "swf/SWF.h"
#include "swf/SWFScriptFunction.h"
#include "swf/SWFScriptObject.h"
#include "swf/SWFSpriteInstance.h"
#include "swf/SWFTextInstance.h"

// The movie's "updateCredits": one step of the roll, while its screen lives.
class kuRefreshCredits : public kuSWFScriptFunction_RefCounted {
public:
	// The pointer is borrowed. The screen sets it to null before dropping its reference, so a call
	// that comes later from the movie finds null and does nothing.
	explicit kuRefreshCredits(kuMenuScreen_Shell_Credits* screen) : screen(screen) {}
	kuSWFScriptVar Call(kuSWFScriptObject* thisObject, const kuSWFParmList& parms) override {
		if (screen != nullptr) {
			screen->UpdateCredits();
		}
		return kuSWFScriptVar();
	}
	kuMenuScreen_Shell_Credits* screen;
};

namespace {

// ---- the list: ten sections of role groups, names invented from syllables

struct creditSection_t {
	const char* heading;
	// These two fields draw on subHeadings in table order, so a section that gains a sub-heading
	// shifts the texts of the sections after it.
	bool subHeadingFirst;  // a sub-heading right after the heading
	int subHeadingAfter;   // a sub-heading after this many groups, or -1
	int groups;            // role groups; each has one name unless listed below
	int wide[4];           // the name counts of the first groups with more than one, 0 ends
	int blanksAfter;       // blank lines before the next heading
};

// DESIGN AND ART, for example, opens with a sub-heading, has a second one before its 21st group (g
// == 20), gives five names to each of its first four groups and one name to each of the other 35.
const creditSection_t creditSections[] = {
    {"VORK 3", false, -1, 2, {4, 8}, 4},
    {"DEVELOPMENT", true, -1, 20, {6, 6, 6}, 2},
    {"DESIGN AND ART", true, 20, 39, {5, 5, 5, 5}, 2},
    {"PROGRAMMING", false, -1, 36, {38, 4, 3}, 2},
    {"AUDIO", false, -1, 20, {8, 8, 8}, 1},
    {"PRODUCTION", false, -1, 15, {11, 11, 11}, 1},
    {"QUALITY ASSURANCE", false, -1, 4, {7, 7}, 1},
    {"LOCALISATION", false, -1, 4, {8, 9}, 1},
    {"SUPPORT", false, -1, 2, {6, 6}, 1},
    {"SPECIAL THANKS", false, -1, 3, {10, 11}, 0},
};

// Taken one by one with no wrap: DEVELOPMENT uses the first, DESIGN AND ART the other two. Another
// sub-heading in creditSections needs another entry here.
const char* const subHeadings[] = {"Studio Team", "Art Department", "Level Builders"};

// Handed out in order across section borders and started again after the last. VORK 3 takes the
// first two, so DEVELOPMENT begins at "Lead Designer".
const char* const roles[] = {
    "Project Lead",
    "Technical Director",
    "Lead Designer",
    "Art Director",
    "Lead Programmer",
    "Engine Programmer",
    "Tools Programmer",
    "Gameplay Programmer",
    "Network Programmer",
    "Graphics Programmer",
    "Level Designer",
    "Concept Artist",
    "Character Artist",
    "Environment Artist",
    "Animator",
    "Technical Artist",
    "Sound Designer",
    "Composer",
    "Voice Director",
    "Producer",
    "Associate Producer",
    "Writer",
    "Editor",
    "Tester",
    "Test Lead",
    "Translator",
    "Build Engineer",
    "Systems Administrator",
    "Office Manager",
    "Community Manager",
};

const char* const firstNames[] = {"Ada",  "Bram", "Cora",  "Dov",  "Elin", "Fenn", "Greta", "Hale", "Ines",
                                  "Jory", "Kira", "Lenn",  "Mara", "Nils", "Orla", "Piet",  "Quin", "Rhea",
                                  "Sven", "Tova", "Ulric", "Vera", "Wim",  "Xara", "Yann",  "Zora"};
const char* const surnameParts[] = {"ber", "dal", "fen", "gar", "hol", "kes", "lin", "mor",
                                    "nak", "pol", "ros", "tav", "ven", "wik", "zor", "bel"};

// Maps a number to the same name each time, with no random state. For n = 1 the halves are 7
// ("mor") and 14 ("zor") and the first name is 5, giving "Fenn Morzor". The two halves never
// coincide, since their indices differ by 4n + 3, which is odd and so no multiple of 16. Whole
// names repeat after 208 numbers, the least common multiple of 16 and 26. The 16 and 26 must match
// the table sizes.
kuStr InventedName(int n) {
	const int a = (n * 7) % 16;
	const int b = (n * 11 + 3) % 16;
	kuStr surname = surnameParts[a];
	surname += surnameParts[b];
	// Works on ASCII lower case, so every entry of surnameParts has to start with a small letter.
	surname[0] = static_cast<char>(surname[0] - 'a' + 'A');
	return va("%s %s", firstNames[(n * 5) % 26], surname.c_str());
}

// Every line of the roll in order, to add(type, text, name): an invented name's number where name >= 0, else the
// text as it stands.
template <class F>
void ForEachCreditLine(F&& add) {
	// These three counters run on through all sections, so inserting a group changes the roles and
	// names of everything below it.
	int role = 0;
	int name = 0;
	int sub = 0;
	for (const creditSection_t& section : creditSections) {
		add(CREDIT_HEADING, section.heading, -1);
		add(CREDIT_BLANK, "", -1);
		if (section.subHeadingFirst) {
			add(CREDIT_SUBHEADING, subHeadings[sub++], -1);
			add(CREDIT_BLANK, "", -1);
		}
		for (int g = 0; g < section.groups; g++) {
			// The blank line goes between groups, not before the first. A subHeadingAfter of 0
			// would therefore have no effect; subHeadingFirst covers that place.
			if (g > 0) {
				add(CREDIT_BLANK, "", -1);
				if (g == section.subHeadingAfter) {
					add(CREDIT_SUBHEADING, subHeadings[sub++], -1);
					add(CREDIT_BLANK, "", -1);
				}
			}
			add(CREDIT_TITLE, roles[role++ % (sizeof(roles) / sizeof(roles[0]))], -1);
			// The g < 4 test keeps the index inside wide. A zero there, which is also what the
			// unlisted counts are filled with, means one name.
			const int names = g < 4 && section.wide[g] > 0 ? section.wide[g] : 1;
			for (int i = 0; i < names; i++) {
				add(CREDIT_ENTRY, "", name++);
			}
		}
		// Compares addresses, which works because the loop variable is a reference into the table;
		// a copy would never match.
		if (&section == &creditSections[0]) {
			// the opening section ends with two names of no role
			for (int i = 0; i < 3; i++) {
				add(CREDIT_BLANK, "", -1);
			}
			add(CREDIT_ENTRY, "", name++);
			add(CREDIT_ENTRY, "", name++);
		}
		for (int i = 0; i < section.blanksAfter; i++) {
			add(CREDIT_BLANK, "", -1);
		}
	}
}

// The roll's lines, made once for the process: each shell made them again, an invented name at a time, for
// every handler it built. Never freed, like the tables they are made from.
const kuList<creditInfo_t>& CreditLines() {
	// A function-local static is initialised on first use, and the language makes that happen once
	// even if several threads arrive together.
	static const kuList<creditInfo_t>* const lines = [] {
		kuList<creditInfo_t>* made = new kuList<creditInfo_t>;
		// the whole roll's room at once: grown a line at a time, it copied every line built so far each sixteen
		// lines
		int count = 0;
		// A dry run of the same walk, so the count cannot drift from what the second pass appends.
		ForEachCreditLine([&count](int, const char*, int) { count++; });
		made->Resize(count);
		ForEachCreditLine([made](int type, const char* text, int name) {
			creditInfo_t& line = made->Alloc();
			line.type = type;
			if (name >= 0) {
				line.text = InventedName(name);
			} else {
				line.text = text;
			}
		});
		return made;
	}();
	return *lines;
}

}  // namespace

// What creditList points at until SetupCreditList runs, so that it can be dereferenced without a
// null test.
const kuList<creditInfo_t> kuMenuScreen_Shell_Credits::NO_CREDITS;

kuMenuScreen_Shell_Credits::~kuMenuScreen_Shell_Credits() {
	// the movie's globals may outlive this screen
	if (refresh != nullptr) {
		// Has to come before Release, which may destroy the callback if no other reference is
		// left.
		refresh->screen = nullptr;
		refresh->Release();
		refresh = nullptr;
	}
}

void kuMenuScreen_Shell_Credits::Initialize(kuMenuHandler* data) {
	kuMenuScreen::Initialize(data);
	if (data != nullptr) {
		SetScreenGui(data->GetGUI());
	}
	SetSpritePath("menuCredits");

	btnBack = new kuMenuWidget_Button;
	btnBack->Initialize(data);
	btnBack->SetLabel("#str_02305");
	btnBack->SetSpritePath(GetSpritePath(), "info", "btnBack");
	btnBack->AddEventAction(WIDGET_EVENT_PRESS).Set(WIDGET_ACTION_GO_BACK);
	AddChild(btnBack);

	SetupCreditList();
}

// May be called again: the earlier callback is cut off from the screen and released before a new
// one takes its place under the same name. Without a movie no callback is made, but the list is
// still set.
void kuMenuScreen_Shell_Credits::SetupCreditList() {
	kuSWF* const movie = GetSWFObject();
	if (movie != nullptr && movie->GetGlobal() != nullptr) {
		if (refresh != nullptr) {
			refresh->screen = nullptr;
			refresh->Release();
		}
		refresh = new kuRefreshCredits(this);
		// This screen's own reference, given back in the destructor or by the next call here.
		refresh->AddRef();
		movie->GetGlobal()->Set("updateCredits", kuSWFScriptVar(refresh));
	}

	creditList = &CreditLines();
}

void kuMenuScreen_Shell_Credits::Leave() {
	kuMenuHandler* const handler = GetMenuData();
	kuMenuHandler_Shell* const shell = dynamic_cast<kuMenuHandler_Shell*>(handler);
	if (shell != nullptr && shell->GetGameComplete()) {
		cmdSystem->BufferCommandText(EXEC_APPEND, "disconnect\n");
	} else if (handler != nullptr) {
		handler->SetNextScreen(SHELL_SCREEN_ROOT, MENU_TRANSITION_SIMPLE);
	}
}

void kuMenuScreen_Shell_Credits::UpdateCredits() {
	kuMenuHandler* const handler = GetMenuData();
	kuSWF* const movie = GetSWFObject();
	// NextScreen is accepted as well as ActiveScreen, so the step made from ShowScreen also counts
	// while the change to this screen is still pending.
	if (handler == nullptr || movie == nullptr ||
	    (handler->ActiveScreen() != SHELL_SCREEN_CREDITS && handler->NextScreen() != SHELL_SCREEN_CREDITS)) {
		return;
	}
	// Lets the last line climb through all the slots and one empty step follow. With 10 lines,
	// index 24 has the last line in the top slot, index 25 shows nothing and index 26 leaves.
	if (creditList->Num() + NUM_MOVIE_LINES - 1 < creditIndex) {
		Leave();
		return;
	}
	kuSWFScriptObject* const options = movie->GetRootObject().GetNestedObj("menuCredits", "info", "options");
	if (options != nullptr) {
		for (int k = 0; k < NUM_MOVIE_LINES; k++) {
			const int i = creditIndex - (NUM_MOVIE_LINES - 1) + k;
			const char* item = va("item%d", k);
			static const char* const fields[] = {"heading", "subHeading", "title", "entry"};
			static const int kinds[] = {CREDIT_HEADING, CREDIT_SUBHEADING, CREDIT_TITLE, CREDIT_ENTRY};
			const bool inList = i >= 0 && i < creditList->Num();
			for (int f = 0; f < 4; f++) {
				kuSWFTextInstance* const text = options->GetNestedText(item, fields[f]);
				if (text == nullptr) {
					continue;
				}
				if (!inList) {
					text->SetText("");
					continue;
				}
				// Each slot has one text field per style, and the styles that don't match are
				// emptied so that nothing of the previous line stays. CREDIT_BLANK matches none of
				// the kinds, which leaves the whole slot empty.
				text->SetText((*creditList)[i].type == kinds[f] ? (*creditList)[i].text.c_str() : "");
				text->SetStrokeInfo(true, 0.75f, 1.75f);
			}
		}
		if (kuSWFSpriteInstance* const sprite = options->GetSprite()) {
			sprite->PlayFrame("roll");
		}
	}
	// Advances even when the movie's options object is missing, so the roll still comes to its
	// end.
	creditIndex++;
}

void kuMenuScreen_Shell_Credits::ShowScreen(mainMenuTransition_t transition) {
	kuMenuHandler_Shell* const shell = dynamic_cast<kuMenuHandler_Shell*>(GetMenuData());
	if (shell != nullptr && shell->GetGameComplete()) {
		shell->PlaySoundA(MENU_SOUND_MUSIC, -1);
	}
	kuMenuScreen::ShowScreen(transition);
	creditIndex = 0;
	UpdateCredits();
}

void kuMenuScreen_Shell_Credits::HideScreen(mainMenuTransition_t transition) {
	kuMenuScreen::HideScreen(transition);
}

void kuMenuScreen_Shell_Credits::Update() {
	kuMenuHandler* const handler = GetMenuData();
	kuMenuHandler_Shell* const shell = dynamic_cast<kuMenuHandler_Shell*>(handler);
	if (shell != nullptr && shell->GetCmdBar() != nullptr) {
		kuMenuWidget_CommandBar* const bar = shell->GetCmdBar();
		// The bar is rebuilt on every update, so a button from the other state does not linger.
		// Both states send WIDGET_ACTION_GO_BACK and differ in button and label; Leave decides
		// where it leads.
		bar->ClearAllButtons();
		const bool labels = shell->GetPlatform(false) != 2;
		if (shell->GetGameComplete()) {
			kuMenuWidget_CommandBar::commandBarButton_t& accept = bar->GetButton(kuMenuWidget_CommandBar::BUTTON_JOY1);
			if (labels) {
				accept.label = "#str_swf_continue";
			}
			accept.action.Set(WIDGET_ACTION_GO_BACK);
		} else {
			kuMenuWidget_CommandBar::commandBarButton_t& back = bar->GetButton(kuMenuWidget_CommandBar::BUTTON_JOY2);
			if (labels) {
				back.label = "#str_00395";
			}
			back.action.Set(WIDGET_ACTION_GO_BACK);
		}
	}
	kuSWF* const movie = GetSWFObject();
	if (movie != nullptr && BindSprite(movie->GetRootObject())) {
		kuSWFScriptObject* const object = GetSprite()->GetScriptObject();
		kuSWFTextInstance* const heading = object != nullptr ? object->GetNestedText("info", "txtHeading") : nullptr;
		if (heading != nullptr) {
			heading->SetText("#str_02218");
			heading->SetStrokeInfo(true, 0.75f, 1.75f);
		}
	}
	if (btnBack != nullptr && movie != nullptr) {
		btnBack->BindSprite(movie->GetRootObject());
	}
	kuMenuScreen::Update();
}

bool kuMenuScreen_Shell_Credits::HandleAction(kuWidgetAction& action, const kuWidgetEvent& event, kuMenuWidget* widget,
                                              bool forceHandled) {
	kuMenuHandler* const handler = GetMenuData();
	if (handler == nullptr) {
		return true;
	}
	// Returning false reports the action as not handled here, while a missing handler above
	// swallows it.
	if (handler->ActiveScreen() != SHELL_SCREEN_CREDITS) {
		return false;
	}
	if (action.GetType() != WIDGET_ACTION_GO_BACK) {
		return kuMenuWidget::HandleAction(action, event, widget, forceHandled);
	}
	Leave();
	return true;
}
