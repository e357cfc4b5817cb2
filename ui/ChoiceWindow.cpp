// Choice windows: the choice and value lists, mirroring through state keys and a console
// variable, stepping keys and typed initials.

#include "ui/ChoiceWindow.h"

#include <cctype>
#include <cstdlib>

#include "framework/Common.h"
#include "framework/console/CVarSystem.h"
#include "framework/console/KeyInput.h"
#include "kulib/CVar.h"
#include "kulib/LangDict.h"
#include "kulib/Lexer.h"
#include "sys/Sys.h"
#include "ui/DeviceContext.h"
#include "ui/TokenParser.h"
#include "ui/UserInterfaceLocal.h"
#include "ui/WindowShared.h"

namespace {

const char* ChoiceGuiName(const kuUserInterfaceLocal* gui) {
	return gui != nullptr ? gui->GetSourceFile() : "";
}

// Tokens up to each ";" make one entry, blank-separated; empty entries are dropped.
void SplitList(const kuStr& text, const char* sourceName, int lexerFlags, bool localise, kuList<kuStr>& out) {
	kuLexer src(lexerFlags);
	src.LoadMemory(text.c_str(), text.Length(), sourceName);
	kuStr entry;
	kuStr glued;
	// Each token was added with a blank after it, so the last blank is stripped before the entry
	// is tested and stored. "Low;Very High;" gives "Low" and "Very High".
	auto finish = [&]() {
		entry.StripTrailingWhitespace();
		if (entry.Length() > 0) {
			out.Append(localise ? kuStr(kuLocalization::GetString(entry.c_str())) : entry);
		}
		entry.Empty();
	};
	kuToken tok;
	while (src.ReadToken(&tok)) {
		if (tok == ";") {
			finish();
			continue;
		}
		// a value's minus sign, and the "#" of a "#str_" key, belong to the token after them
		if ((!localise && tok == "-") || (localise && tok == "#")) {
			// Held back so that no blank gets in between: "-" then "1" becomes "-1", and "#" then
			// "str_07000" becomes a key the language lookup can use.
			glued += tok.c_str();
			continue;
		}
		entry += glued;
		glued.Empty();
		entry += tok.c_str();
		entry += " ";
	}
	entry += glued;
	// The last entry needs no ";" after it.
	finish();
}

}  // namespace

kuChoiceWindow::kuChoiceWindow(kuUserInterfaceLocal* _gui) : kuWindow(_gui) {
	ChoiceInit();
}

void kuChoiceWindow::ChoiceInit() {
	currentChoice = 0;
	choiceType = 0;
	boundCvar = nullptr;
	liveUpdate = true;
	choiceList.Clear();
}

kuWinVar* kuChoiceWindow::GetWinVarByName(const char* _name, bool fixup, drawWin_t** owner) {
	if (kuWinVar* var = Window_NamedVar(_name, {{"choices", &choices},
	                                            {"values", &values},
	                                            {"cvar", &cvar},
	                                            {"gui", &guiStr},
	                                            {"liveUpdate", &liveUpdate},
	                                            {"updateGroup", &updateGroup}})) {
		return var;
	}
	return kuWindow::GetWinVarByName(_name, fixup, owner);
}

bool kuChoiceWindow::ParseInternalVar(const char* _name, kuTokenParser* src) {
	if (kuStr::Icmp(_name, "choicetype") == 0) {
		// 0 stores and reads the choice as its number; any other value stores and matches it as
		// text.
		choiceType = src->ParseInt();
		return true;
	}
	if (kuStr::Icmp(_name, "currentchoice") == 0) {
		currentChoice = src->ParseInt();
		return true;
	}
	return kuWindow::ParseInternalVar(_name, src);
}

// Draw calls this each time, so the last texts are kept and a list is split again only when its
// text differs. The choices go first because the count check on the values compares against them.
void kuChoiceWindow::UpdateChoicesAndVals() {
	if (choices.text.Icmp(lastChoicesText.c_str()) != 0) {
		choiceList.Clear();
		if (choices.IsBound()) {
			choices.Update();
		}
		SplitList(
		    choices.text, "<ChoiceList>",
		    LEXER_NOFATALERRORS | LEXER_ALLOWPATHNAMES | LEXER_ALLOWMULTICHARLITERALS | LEXER_ALLOWBACKSLASHCONCAT,
		    true, choiceList);
		lastChoicesText = choices.text;
	}
	if (values.IsBound()) {
		values.Update();
	}
	if (values.text.Length() > 0 && values.text.Icmp(lastValuesText.c_str()) != 0) {
		valueList.Clear();
		SplitList(values.text, "<ChoiceVals>",
		          LEXER_ALLOWPATHNAMES | LEXER_ALLOWMULTICHARLITERALS | LEXER_ALLOWBACKSLASHCONCAT, false, valueList);
		// A mismatch is only reported. CurrentStoredText covers a value list that is too short.
		if (valueList.Num() != choiceList.Num()) {
			common->Warning("kuChoiceWindow:: gui '%s' window '%s' has value count unequal to choices count",
			                ChoiceGuiName(gui), name.c_str());
		}
		lastValuesText = values.text;
	}
}

void kuChoiceWindow::InitVars() {
	if (cvar.IsBound() && cvar.GetName()[0] != '\0') {
		cvar.Update();
	}
	// At this point cvar holds the console variable's name. UpdateVars later overwrites it with
	// that variable's value, so the lookup has to happen first.
	if (cvar.Length() > 0) {
		boundCvar = cvarSystem != nullptr ? cvarSystem->Find(cvar.c_str()) : nullptr;
		if (boundCvar == nullptr) {
			common->Warning("kuChoiceWindow::InitVars: gui '%s' window '%s' references undefined cvar '%s'",
			                ChoiceGuiName(gui), name.c_str(), cvar.c_str());
			// syncVars stays empty here, which makes UpdateChoice return at once and keep the
			// parsed choice; guiStr is not registered either.
			return;
		}
		syncVars.Append(&cvar);
	}
	if (guiStr.IsBound() && guiStr.GetName()[0] != '\0') {
		guiStr.Update();
	}
	// The order of appending matters: UpdateChoice takes the number from syncVars[0], which is
	// cvar when there is one and guiStr otherwise.
	if (guiStr.Length() > 0) {
		syncVars.Append(&guiStr);
	}
	if (gui != nullptr) {
		syncVars.SetGuiInfo(&gui->State());
	}
	syncVars.Update();
}

// Reading copies the console variable into cvar; writing copies cvar back and also puts the
// choice's number into guiStr. With liveUpdate off, only forced calls do either.
void kuChoiceWindow::UpdateVars(bool read, bool force) {
	if (!force && !liveUpdate) {
		return;
	}
	if (boundCvar != nullptr && cvar.IsBound()) {
		if (read) {
			cvar.Set(boundCvar->GetString());
			return;
		}
		boundCvar->SetString(cvar.c_str());
	}
	if (read) {
		return;
	}
	if (guiStr.IsBound()) {
		guiStr.Set(va("%i", currentChoice));
	}
}

void kuChoiceWindow::ValidateChoice() {
	// A stored 7 with three choices falls back to choice 0. The placeholder added below for an
	// empty list makes that index valid for drawing.
	if (currentChoice < 0 || currentChoice >= choiceList.Num()) {
		currentChoice = 0;
	}
	if (choiceList.Num() == 0) {
		choiceList.Append("No Choices Defined");
	}
}

void kuChoiceWindow::UpdateChoice() {
	if (syncVars.Num() == 0) {
		return;
	}
	// The console variable's value goes into cvar before the sync variables are updated and the
	// choice is worked out from them.
	UpdateVars(true);
	syncVars.Update();
	if (choiceType != 0) {
		// With values "0;5;10" and cvar at "5" the choice becomes 1. Text that matches no entry
		// selects 0.
		const kuList<kuStr>& list = valueList.Num() > 0 ? valueList : choiceList;
		currentChoice = 0;
		for (int i = 0; i < list.Num(); i++) {
			if (list[i].Icmp(cvar.c_str()) == 0) {
				currentChoice = i;
				break;
			}
		}
	} else if (syncVars[0]->IsBound()) {
		currentChoice = atoi(syncVars[0]->c_str());
	}
	ValidateChoice();
}

void kuChoiceWindow::PostParse() {
	kuWindow::PostParse();
	// The order is needed: the choice is looked up in the lists and through the variables InitVars
	// registers, and only then written back.
	UpdateChoicesAndVals();
	InitVars();
	UpdateChoice();
	UpdateVars(false);
	flags |= WINFLAG_CAN_FOCUS;
}

void kuChoiceWindow::Activate(bool activate, kuStr& act) {
	kuWindow::Activate(activate, act);
	if (activate) {
		UpdateChoice();
	}
}

void kuChoiceWindow::RunNamedEvent(const char* eventName) {
	static const char read[] = "cvar read ", write[] = "cvar write ";
	// The rest of the event name after the prefix must equal updateGroup: "cvar read video" acts
	// on windows whose group is "video". The call is forced because these events must also work
	// with liveUpdate off.
	if (kuStr::Cmpn(eventName, read, (int)sizeof(read) - 1) == 0) {
		if (updateGroup.text.Cmp(eventName + sizeof(read) - 1) == 0) {
			UpdateVars(true, true);
		}
	} else if (kuStr::Cmpn(eventName, write, (int)sizeof(write) - 1) == 0) {
		if (updateGroup.text.Cmp(eventName + sizeof(write) - 1) == 0) {
			UpdateVars(false, true);
		}
	}
}

const char* kuChoiceWindow::CurrentStoredText() const {
	if (choiceType == 0) {
		return va("%i", currentChoice);
	}
	// a choice the value list does not reach stores its display text
	if (valueList.Num() > 0 && currentChoice < valueList.Num()) {
		return valueList[currentChoice].c_str();
	}
	return currentChoice < choiceList.Num() ? choiceList[currentChoice].c_str() : "";
}

const char* kuChoiceWindow::HandleEvent(const sysEvent_t* event, bool*) {
	const int n = choiceList.Num();
	if (event->type == SEV_KEY) {
		const int key = event->value;
		const bool next = key == K_RIGHTARROW || key == K_KP_6 || key == K_MOUSE1;
		const bool prev = key == K_LEFTARROW || key == K_KP_4 || key == K_MOUSE2;
		// The press has already moved the choice, so a release only runs its script.
		if (event->value2 == 0) {
			if (next || prev) {
				RunScript(ON_ACTIONRELEASE);
				return cmd.c_str();
			}
			return "";
		}
		if (next || prev) {
			if (next) {
				// Stepping wraps at both ends: with three choices, next from 2 gives 0 and
				// previous from 0 gives 2. An empty list stays at 0.
				currentChoice = currentChoice + 1 >= n ? 0 : currentChoice + 1;
			} else {
				currentChoice = currentChoice - 1 < 0 ? (n > 0 ? n - 1 : 0) : currentChoice - 1;
			}
			// The script runs after the choice has moved but before cvar and guiStr receive it.
			RunScript(ON_ACTION);
		}
	} else if (event->type == SEV_CHAR) {
		const int c = toupper(event->value & 255);
		int found = -1;
		// The search starts after the current choice and wraps round to those before it, so
		// repeating a letter cycles. With Low, Medium, Max and the choice at 1, "m" goes to 2 and
		// another "m" back to 1.
		for (int i = currentChoice + 1; i < n && found < 0; i++) {
			if (toupper((unsigned char)choiceList[i][0]) == c) {
				found = i;
			}
		}
		for (int i = 0; i < currentChoice && i < n && found < 0; i++) {
			if (toupper((unsigned char)choiceList[i][0]) == c) {
				found = i;
			}
		}
		if (found >= 0) {
			currentChoice = found;
		}
		// Both scripts run even when no entry matched, with the store between them, since this
		// branch handles no separate release.
		RunScript(ON_ACTION);
		cvar.Set(CurrentStoredText());
		UpdateVars(false);
		RunScript(ON_ACTIONRELEASE);
		return cmd.c_str();
	} else {
		return "";
	}
	cvar.Set(CurrentStoredText());
	UpdateVars(false);
	return cmd.c_str();
}

void kuChoiceWindow::Draw(int, float, float) {
	kuVec4 color = foreColor.value;
	// Lists come before the choice, which is checked against their current length.
	UpdateChoicesAndVals();
	UpdateChoice();
	textAlign = 0;
	if (dc == nullptr || currentChoice < 0 || currentChoice >= choiceList.Num()) {
		return;
	}
	if (textShadow != 0) {
		kuStr shadowText = choiceList[currentChoice];
		// Colour codes in the text would otherwise override the shadow's black.
		shadowText.RemoveColors();
		kuRectangle shadowRect = textRect;
		shadowRect.x += textShadow;
		shadowRect.y += textShadow;
		dc->DrawTextA(shadowText.c_str(), textScale, textAlign, colorBlack, shadowRect, false, -1);
	}
	if (hover && !noEvents && gui != nullptr && Contains(gui->CursorX(), gui->CursorY())) {
		color = hoverColor.value;
	} else {
		hover = false;
	}
	// Focus gives the hover colour even when the cursor is elsewhere.
	if (flags & WINFLAG_FOCUS) {
		color = hoverColor.value;
	}
	dc->DrawTextA(choiceList[currentChoice].c_str(), textScale, 0, color, textRect, false, -1);
}
