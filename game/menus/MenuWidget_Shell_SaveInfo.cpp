/*
 * Describes the save under the list's focus: date, difficulty, play time, game and a warning if it
 * cannot be loaded. ObserveEvent turns the focused row into loadIndex, allowing for the save
 * screen's extra row, and Update writes what Description returns for it. Description sorts the
 * session's saves again at each call, so loadIndex is a place in the newest-first order and not in
 * the session's own. The save screen leaves the autosave out; the load screen keeps it.
 */
#include "game/menus/MenuWidget_Shell_SaveInfo.h"

#include <vector>

#include "game/menus/MenuScreen_Shell_Load.h"
#include "game/menus/MenuScreen_Shell_Save.h"
#include "game/menus/MenuWidget_Button.h"
#include "game/menus/MenuWidget_List.h"
#include "kulib/LangDict.h"
#include "kulib/containers/Sort.h"
#include "swf/SWF.h"
#include "swf/SWFScriptObject.h"
#include "swf/SWFSpriteInstance.h"
#include "swf/SWFTextInstance.h"
#include "sys/Sys.h"

namespace {

// The newest version whose saves this program reads.
const int NEWEST_SAVE_VERSION = 1400;

// Gives a string key for the caller to look up; an expansion number outside 0 to 2 gets the
// general title.
const char* GameTitleKey(const kuDict& d) {
	switch (d.GetInt("expansion")) {
		case 0:
			return "#str_swf_vork3";
		case 1:
			return "#str_swf_mordant";
		case 2:
			return "#str_swf_keldar_tales";
		default:
			return "#str_savegame_title";
	}
}

// A missing difficulty is told apart from 0, and both it and a number outside 0 to 3 give an empty
// key, which Describe does not look up.
const char* DifficultyKey(const kuDict& d) {
	if (d.FindKey("difficulty") == nullptr) {
		return "";
	}
	static const char* const keys[] = {"#str_04089", "#str_04091", "#str_04093", "#str_02357"};
	const int difficulty = d.GetInt("difficulty");
	return difficulty >= 0 && difficulty < 4 ? keys[difficulty] : "";
}

// The listed saves newest first, as places in the session's list. The same sort as kuSort_SavesByDate over the
// same comparisons, so saves of one date fall as they do when the saves themselves are sorted; a panel's update
// copied every save, their details whole, to describe one.
class kuSort_SavePlacesByDate : public kuSort_Quick<const kuSaveGameDetails*, kuSort_SavePlacesByDate> {
public:
	// The arguments are swapped to put the larger date first: of dates 100 and 300, 300 leads.
	int Compare(const kuSaveGameDetails* const& a, const kuSaveGameDetails* const& b) const {
		return kuSort_Cmp3(b->date, a->date);
	}
};

typedef kuStaticList<const kuSaveGameDetails*, MAX_SAVEGAMES> shellSavePlaces_t;

// The results point into the session's list, so they hold only while that list is unchanged; use
// them at once or copy the saves, as ShellSortedSaves does.
void SortedSavePlaces(shellSavePlaces_t& out, bool withoutAutosave) {
	out.Clear();
	if (session == nullptr) {
		return;
	}
	const std::vector<kuSaveGameDetails>& listed = session->GetEnumeratedSavegames();
	for (const kuSaveGameDetails& save : listed) {
		// The limit counts saves in the session's order, before sorting and before the autosave is
		// taken out.
		if (out.Num() == out.Max()) {
			break;
		}
		out.Append(&save);
	}
	if (out.Num() > 0) {
		out.Sort(kuSort_SavePlacesByDate());
	}
	if (withoutAutosave) {
		for (int i = 0; i < out.Num();) {
			if (out[i]->slotName.Icmp("autosave") == 0) {
				// The index stays put after a removal, because the next save has moved into this
				// place.
				out.RemoveIndex(i);
			} else {
				i++;
			}
		}
	}
}

}  // namespace

// Gives callers whole copies that do not depend on the session's list, in the same order that
// loadIndex counts in.
void ShellSortedSaves(shellSaveList_t& out, bool withoutAutosave) {
	shellSavePlaces_t places;
	SortedSavePlaces(places, withoutAutosave);
	out.Clear();
	for (const kuSaveGameDetails* save : places) {
		out.Append(*save);
	}
}

// Fills a translated format by hand, so a translation with too many %s cannot read past the three
// values: a fourth is copied as it stands. "%s, %s%%" with "A" and "B" gives "A, B%". Null values
// and a null format count as empty, and a lone % is kept.
kuStr kuMenuWidget_Shell_SaveInfo::FormatInfo(const char* format, const char* first, const char* second,
                                              const char* third) {
	const char* const values[] = {first, second, third};
	int used = 0;
	kuStr out;
	for (const char* c = format != nullptr ? format : ""; *c != '\0'; c++) {
		if (c[0] == '%' && c[1] == '%') {
			out += '%';
			c++;
		} else if (c[0] == '%' && c[1] == 's' && used < 3) {
			out += values[used] != nullptr ? values[used] : "";
			used++;
			c++;
		} else {
			out += *c;
		}
	}
	return out;
}

kuStr kuMenuWidget_Shell_SaveInfo::Describe(const kuSaveGameDetails& save) {
	const kuDict& d = save.descriptors;
	kuStr text = Sys_TimeStampToStr(save.date);
	text += "\n";
	// each localised text is copied before the next look-up
	const kuStr title = kuLocalization::GetString(GameTitleKey(d));
	const char* const difficultyKey = DifficultyKey(d);
	const kuStr difficulty = difficultyKey[0] != '\0' ? kuLocalization::GetString(difficultyKey) : "";
	const kuStr playTime = Sys_SecToStr(d.GetInt("playTime"));
	text += FormatInfo(kuLocalization::GetString("#str_swf_save_info_format"), difficulty.c_str(), playTime.c_str(),
	                   title.c_str());
	// At most one warning is added, and damage comes first. Version 1400 passes and 1401 is warned
	// about; a save without a version gets no version warning.
	if (save.damaged) {
		text += va("\n^1%s^0", kuLocalization::GetString("#str_swf_damaged"));
	} else if (d.FindKey("saveVersion") != nullptr && d.GetInt("saveVersion") > NEWEST_SAVE_VERSION) {
		text += va("\n^1%s^0", kuLocalization::GetString("#str_swf_wrong_version"));
	}
	return text;
}

kuStr kuMenuWidget_Shell_SaveInfo::Description() const {
	shellSavePlaces_t saves;
	SortedSavePlaces(saves, forSaveScreen);
	// The new-save row arrives here as -1 and gets an empty description, as does a row past the
	// last save.
	if (loadIndex < 0 || loadIndex >= saves.Num()) {
		return "";
	}
	return Describe(*saves[loadIndex]);
}

void kuMenuWidget_Shell_SaveInfo::Update() {
	kuSWF* const movie = GetSWFObject();
	if (movie == nullptr || !BindSprite(movie->GetRootObject())) {
		return;
	}
	kuSWFScriptObject* const object = boundSprite->GetScriptObject();
	if (object == nullptr) {
		return;
	}
	if (kuSWFTextInstance* text = object->GetNestedText("txtDesc")) {
		text->SetText(Description().c_str());
	}
	if (kuSWFSpriteInstance* image = object->GetNestedSprite("img")) {
		image->SetVisible(false);
	}
}

void kuMenuWidget_Shell_SaveInfo::ObserveEvent(const kuMenuWidget& widget, const kuWidgetEvent& event) {
	const kuMenuWidget_Button* const button = dynamic_cast<const kuMenuWidget_Button*>(&widget);
	if (button == nullptr || button->GetParent() == nullptr || event.type != WIDGET_EVENT_FOCUS_ON) {
		return;
	}
	const kuMenuWidget_List* const list = dynamic_cast<const kuMenuWidget_List*>(button->GetParent());
	if (list == nullptr) {
		return;
	}
	loadIndex = list->GetViewIndex();
	if (forSaveScreen && session != nullptr) {
		const std::vector<kuSaveGameDetails>& listed = session->GetEnumeratedSavegames();
		// The count includes the autosave, though the save screen does not list it, so 15 saves
		// with an autosave among them still leave room for the new-save row.
		const int n = static_cast<int>(listed.size());
		bool autosave = false;
		for (const kuSaveGameDetails& save : listed) {
			autosave |= save.slotName.Icmp("autosave") == 0;
		}
		// the new-save row leads while the list is not full
		if (n <= 14 || (n == 15 && autosave)) {
			// With the extra row, row 3 is save 2 and row 0 becomes -1. With 15 saves and no
			// autosave there is no such row, and the row is the index.
			loadIndex--;
		}
	}
	// loadIndex must be final by now, since Description reads it.
	Update();
	if (kuMenuScreen_Shell_Load* load = dynamic_cast<kuMenuScreen_Shell_Load*>(parent)) {
		load->UpdateSaveEnumerations();
	} else if (kuMenuScreen_Shell_Save* save = dynamic_cast<kuMenuScreen_Shell_Save*>(parent)) {
		save->UpdateSaveEnumerations();
	}
}
