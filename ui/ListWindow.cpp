// List windows: keywords and tab columns, rows and selection through the state, selection by
// mouse, keys and type-ahead, scrolling, drawing of text and icon columns.

#include "ui/ListWindow.h"

#include <cstdint>
#include <cstdlib>

#include "framework/Common.h"
#include "framework/console/KeyInput.h"
#include "framework/decls/DeclManager.h"
#include "kulib/Lexer.h"
#include "kulib/Parser.h"
#include "kulib/Token.h"
#include "kulib/math/Math.h"
#include "renderer/materials/Material.h"
#include "sys/Sys.h"
#include "ui/DeviceContext.h"
#include "ui/SliderWindow.h"
#include "ui/TokenParser.h"
#include "ui/UserInterfaceLocal.h"
#include "ui/WindowShared.h"

namespace {

bool ControlDown() {
	return kuKeyInput::IsDown(K_LCTRL) || kuKeyInput::IsDown(K_RCTRL);
}

// The values of a column text, commas skipped.
void ColumnValues(const kuStr& text, const char* name, kuList<kuStr>& out) {
	// Cleared first, so an empty text gives an empty list and nothing of an earlier one.
	// "0,100,250" and "0 100 250" both give three values.
	out.Clear();
	if (text.Length() == 0) {
		return;
	}
	kuParser src(LEXER_NOFATALERRORS | LEXER_NOSTRINGCONCAT | LEXER_NOSTRINGESCAPES);
	src.LoadMemory(text.c_str(), text.Length(), name);
	kuToken tok;
	while (src.ReadToken(&tok)) {
		if (tok != ",") {
			out.Append(kuStr(tok.c_str()));
		}
	}
}

}  // namespace

kuListWindow::kuListWindow(kuUserInterfaceLocal* _gui) : kuWindow(_gui), icons(256) {
	ListInit();
}

// Once InitScroller has run, the bar is one of the window's children and is deleted with them;
// before that it belongs to this object.
kuListWindow::~kuListWindow() {
	if (!scrollBarIsChild) {
		delete scrollBar;
	}
}

void kuListWindow::ListInit() {
	typeAhead.Empty();
	lastTypeTime = lastClickTime = 0;
	selection.Clear();
	firstVisible = 0;
	scrollBarSize = 0;
	horizontal = false;
	multipleSel = false;
	scrollBar = new kuSliderWindow(gui);
}

bool kuListWindow::ParseInternalVar(const char* _name, kuTokenParser* src) {
	if (kuStr::Icmp(_name, "horizontal") == 0) {
		horizontal = src->ParseBool();
		return true;
	}
	if (kuStr::Icmp(_name, "multipleSel") == 0) {
		multipleSel = src->ParseBool();
		return true;
	}
	struct text_t {
		const char* name;
		kuStr* text;
	} const texts[] = {{"listname", &listName},
	                   {"tabstops", &tabStopStr},
	                   {"tabaligns", &tabAlignStr},
	                   {"tabvaligns", &tabVAlignStr},
	                   {"tabTypes", &tabTypeStr},
	                   {"tabIconSizes", &tabIconSizeStr},
	                   {"tabIconVOffset", &tabIconVOffsetStr}};
	for (const text_t& t : texts) {
		if (kuStr::Icmp(_name, t.name) == 0) {
			ParseString(src, *t.text);
			return true;
		}
	}
	// The icon is stored under the full keyword, prefix included, and that is the text a row must
	// hold in an icon column for Draw to find it.
	if (kuStr::Icmpn(_name, "mtr_", 4) == 0) {
		kuStr matName;
		ParseString(src, matName);
		const kuMaterial* mat = declManager != nullptr ? declManager->FindMaterial(matName.c_str(), true) : nullptr;
		// A material that fell back to the default is left unsorted.
		if (mat != nullptr && mat->GetState() != DS_DEFAULTED) {
			mat->SetSort(SORT_GUI);
		}
		icons.Set(_name, mat);
		return true;
	}
	return kuWindow::ParseInternalVar(_name, src);
}

void kuListWindow::InitScroller(bool _horizontal) {
	scrollBarSize = Window_InitScroller(this, scrollBar, _horizontal);
	// From here the bar belongs to the children; the destructor, Parse and PostParse all go by
	// this flag.
	scrollBarIsChild = true;
}

// Joins the separate keyword texts into one record per column. The tab stops decide how many
// columns there are; values beyond them are ignored.
void kuListWindow::BuildTabs() {
	kuList<kuStr> stops, aligns, valigns, types, offsets;
	ColumnValues(tabStopStr, "tabstops", stops);
	ColumnValues(tabAlignStr, "tabaligns", aligns);
	ColumnValues(tabVAlignStr, "tabvaligns", valigns);
	ColumnValues(tabTypeStr, "tabtypes", types);
	ColumnValues(tabIconVOffsetStr, "tabiconvoffsets", offsets);
	// sizes come as width, comma, height: the comma is read as a value of its own here and skipped
	kuList<kuVec2> iconSizes;
	if (tabIconSizeStr.Length() > 0) {
		kuParser src(LEXER_NOFATALERRORS | LEXER_NOSTRINGCONCAT | LEXER_NOSTRINGESCAPES);
		src.LoadMemory(tabIconSizeStr.c_str(), tabIconSizeStr.Length(), "tabiconsizes");
		kuToken tok;
		while (src.ReadToken(&tok)) {
			if (tok == ",") {
				continue;
			}
			// "16,24,32,32" gives the sizes 16 by 24 and 32 by 32: the first read after the width
			// swallows the comma, the second takes the height, and the comma between two pairs is
			// skipped at the top of the loop.
			kuVec2 size((float)atoi(tok.c_str()), 0);
			src.ReadToken(&tok);
			if (src.ReadToken(&tok)) {
				size.y = (float)atoi(tok.c_str());
			}
			iconSizes.Append(size);
		}
	}
	tabInfo.Clear();
	// a list of values shorter than the stops gives the later columns no value: 0
	auto intAt = [](const kuList<kuStr>& l, int i) { return i < l.Num() ? atoi(l[i].c_str()) : 0; };
	for (int i = 0; i < stops.Num(); i++) {
		listTab_t tab;
		tab.x = atoi(stops[i].c_str());
		// A column ends 4 units before the next stop: stops 0, 100 and 250 give the widths 96 and
		// 146. The last gets -1, which Draw takes as "up to the right edge".
		tab.w = i < stops.Num() - 1 ? atoi(stops[i + 1].c_str()) - tab.x - 4 : -1;
		// Stricter than the other values: unless there is one alignment for each stop, all columns
		// get 0.
		tab.align = aligns.Num() == stops.Num() ? atoi(aligns[i].c_str()) : 0;
		tab.valign = intAt(valigns, i);
		tab.type = intAt(types, i);
		tab.iconSize = i < iconSizes.Num() ? iconSizes[i] : kuVec2(0, 0);
		tab.iconVOffset = i < offsets.Num() ? (float)atof(offsets[i].c_str()) : 0.0f;
		tabInfo.Append(tab);
	}
}

bool kuListWindow::Parse(kuTokenParser* src, bool rebuild) {
	if (rebuild && scrollBarIsChild) {
		// the clean-up of a rebuild deletes the scroll bar with the other children
		scrollBar = new kuSliderWindow(gui);
		// Makes PostParse attach the new bar.
		scrollBarIsChild = false;
	}
	return kuWindow::Parse(src, rebuild);
}

void kuListWindow::PostParse() {
	kuWindow::PostParse();
	// Attaches the bar only once, even when PostParse runs again without a rebuild.
	if (!scrollBarIsChild) {
		InitScroller(horizontal);
	}
	// Only now have all keywords been read, in whatever order the GUI file gives them.
	BuildTabs();
	flags |= WINFLAG_CAN_FOCUS;
}

int kuListWindow::VisibleLines() {
	const float lineHeight = GetMaxCharHeight();
	// a font without height shows no rows rather than dividing by zero
	if (!(lineHeight > 0)) {
		return 0;
	}
	const float lines = textRect.h / lineHeight;
	// Whole rows only: a height of 100 with lines of 16 gives 6. NaN and huge quotients give 0,
	// since converting them to int would be undefined.
	return lines > 0 && lines < 1e6f ? (int)lines : 0;
}

// Rebuilds the rows from the state, so the window holds no list of its own between changes. It
// runs on every state change and on activation.
void kuListWindow::UpdateList() {
	listItems.Clear();
	if (gui != nullptr) {
		for (int i = 0; i < MAX_LIST_ITEMS; i++) {
			const kuKeyValue* kv = gui->State().FindKey(va("%s_item_%i", listName.c_str(), i));
			if (kv == nullptr) {
				// Rows are numbered without gaps, so the first missing key ends the list.
				break;
			}
			// An empty value is a row that the list GUI has blanked; it is passed over, not taken
			// as the end.
			if (kv->GetValue().Length() > 0) {
				listItems.Append(kv->GetValue());
			}
		}
	}
	const int rows = listItems.Num();
	const int visible = VisibleLines();
	// With 20 rows and 6 visible the range ends at 15; with fewer rows than fit it ends at 0,
	// which Draw and HandleEvent take as "no scrolling".
	scrollBar->SetRange(0, rows < visible ? 0.0f : (float)(rows - visible + 1), 1);
	SetCurrentSel(gui != nullptr ? gui->GetStateInt(va("%s_sel_0", listName.c_str()), "0") : 0);
	float v = scrollBar->GetValue();
	// The order of the two limits matters: an empty list first gives -1 and is then raised to 0.
	if (v > rows - 1) {
		v = (float)(rows - 1);
	}
	if (v < 0) {
		v = 0;
	}
	scrollBar->SetValue(v);
	firstVisible = kuMath::ClampedInt(v);
	lastClickTime = lastTypeTime = 0;
	typeAhead.Empty();
}

void kuListWindow::SetCurrentSel(int index) {
	selection.Clear();
	selection.Append(index);
}

// Does not look for duplicates; the caller tests IsSelected first.
void kuListWindow::AddCurrentSel(int index) {
	selection.Append(index);
}

void kuListWindow::ClearSelection(int index) {
	const int at = selection.FindIndex(index);
	if (at >= 0) {
		selection.RemoveIndex(at);
	}
}

// The bar has moved on its own, so the first row follows it.
void kuListWindow::HandleBuddyUpdate(kuWindow* buddy) {
	firstVisible = kuMath::ClampedInt(scrollBar->GetValue());
}

void kuListWindow::StateChanged(bool) {
	UpdateList();
}

void kuListWindow::Activate(bool activate, kuStr& act) {
	kuWindow::Activate(activate, act);
	if (activate) {
		UpdateList();
	}
}

void kuListWindow::WriteSelection() {
	if (gui == nullptr) {
		return;
	}
	if (selection.Num() == 0) {
		// With nothing selected the first key still gets a value, and the count of 0 below tells
		// that it doesn't count.
		gui->SetStateInt(va("%s_sel_0", listName.c_str()), 0);
	}
	for (int i = 0; i < selection.Num(); i++) {
		gui->SetStateInt(va("%s_sel_%i", listName.c_str(), i), selection[i]);
	}
	// Keys of an earlier, larger selection stay in the state; this count says how many are
	// current.
	gui->SetStateInt(va("%s_numsel", listName.c_str()), selection.Num());
}

// Runs the base handling, then turns the event into a new selection, brings that inside the rows,
// scrolls it into view and writes it to the state. The early returns leave the state untouched.
// The answer is copied into the GUI's return command because ret ends with this call.
const char* kuListWindow::HandleEvent(const sysEvent_t* event, bool* updateVisuals) {
	// the base handling offers clicks to the scroll bar child; its text is the answer
	kuStr ret = kuWindow::HandleEvent(event, updateVisuals);
	const int rows = listItems.Num();
	const int visible = VisibleLines();
	const float lineHeight = GetMaxCharHeight();
	const int now = gui != nullptr ? gui->GetTime() : 0;
	const float cx = gui != nullptr ? gui->CursorX() : 0.0f, cy = gui != nullptr ? gui->CursorY() : 0.0f;
	bool mouse1 = false;
	if (event->type == SEV_KEY) {
		// A key release changes nothing.
		if (event->value2 == 0) {
			return gui != nullptr ? (gui->GetReturnCmd() = ret).c_str() : "";
		}
		const int key = event->value;
		const bool inBar = scrollBar->Contains(cx, cy);
		// A press on the scroll bar has been dealt with by the base call and must not select the
		// row beneath it; the second mouse button never selects.
		if (((key == K_MOUSE1 || key == K_MOUSE2) && inBar) || key == K_MOUSE2) {
			return gui != nullptr ? (gui->GetReturnCmd() = ret).c_str() : "";
		}
		if (key == K_MOUSE1) {
			mouse1 = true;
			if (Contains(cx, cy)) {
				const int64_t at =
				    (lineHeight > 0 ? kuMath::ClampedInt((cy - actualY - 3) / lineHeight) : 0) + (int64_t)firstVisible;
				const int row = at < 0 || at >= rows ? -1 : (int)at;
				if (row < 0) {
					// A click that meets no row selects the last one.
					SetCurrentSel(rows - 1);
				} else if (multipleSel && ControlDown()) {
					if (IsSelected(row)) {
						ClearSelection(row);
					} else {
						AddCurrentSel(row);
					}
				} else if (IsSelected(row) && now <= lastClickTime + 299) {
					// A second click on a selected row within 299 of the last click's time acts
					// like Enter: after a click at 1000, one at 1299 runs the script, while one at
					// 1300 counts as a first click again.
					RunScript(ON_ENTER);
					return cmd.c_str();
				} else {
					SetCurrentSel(row);
					lastClickTime = now;
				}
			}
		} else if (key == K_ENTER || key == K_KP_ENTER) {
			RunScript(ON_ENTER);
			return cmd.c_str();
		} else {
			int delta;
			if (key == K_UPARROW || key == K_MWHEELUP) {
				delta = -1;
			} else if (key == K_DOWNARROW || key == K_MWHEELDOWN) {
				delta = 1;
			} else if (key == K_PGUP) {
				// Half a page, rounded towards zero both ways: 7 visible rows move by 3.
				delta = -visible / 2;
			} else if (key == K_PGDN) {
				delta = visible / 2;
			} else {
				return gui != nullptr ? (gui->GetReturnCmd() = ret).c_str() : "";
			}
			// With Control held the view scrolls and the selection stays.
			if (ControlDown()) {
				firstVisible = kuMath::ClampedInt((int64_t)firstVisible + delta);  // a restored state may hold any int
			} else if (selection.Num() > 0) {
				// Moves from the first selected row and reduces a multiple selection to that
				// single row.
				SetCurrentSel(kuMath::ClampedInt((int64_t)selection[0] + delta));
			} else {
				SetCurrentSel(delta);
			}
		}
	} else if (event->type == SEV_CHAR) {
		const int c = event->value;
		if (!((c >= 32 && c <= 126) || (c >= 161 && c <= 255))) {
			return gui != nullptr ? (gui->GetReturnCmd() = ret).c_str() : "";
		}
		// After a pause of more than 1000 the typed text starts anew; until then each character
		// extends the prefix.
		if (now > lastTypeTime + 1000) {
			typeAhead.Empty();
		}
		lastTypeTime = now;
		typeAhead.Append((char)c);
		for (int i = 0; i < rows; i++) {
			// The first row that starts with the typed text wins, ignoring case. Without a match
			// the selection stays, and so does the text.
			if (kuStr::Icmpn(typeAhead.c_str(), listItems[i].c_str(), typeAhead.Length()) == 0) {
				SetCurrentSel(i);
				break;
			}
		}
	} else {
		return gui != nullptr ? (gui->GetReturnCmd() = ret).c_str() : "";
	}

	// the selection inside the rows
	if (GetCurrentSel() < 0) {
		SetCurrentSel(0);
	}
	// Checked after the lower limit, so an empty list ends with -1, which the list GUI reads back
	// as no selection.
	if (GetCurrentSel() >= rows) {
		SetCurrentSel(rows - 1);
	}
	// the selected row in view, one row away from the edges
	if (scrollBar->GetHigh() <= 0) {
		firstVisible = 0;
		scrollBar->SetValue(0);
	} else {
		// Skipped while Control is held, or the view would jump back to the selected row.
		if (!ControlDown()) {
			int s = 0;
			if (selection.Num() > 0) {
				s = selection[0];
				if (s <= firstVisible) {
					// Leaves one row above the selection: selecting row 5 while the view starts at
					// 8 makes it start at 4.
					firstVisible = s - 1;
				}
			} else if (firstVisible >= 0) {
				firstVisible = -1;
			}
			if (s - visible + 1 >= firstVisible) {
				// Leaves one row below it: with 6 visible rows and row 10 selected, the view
				// starts at 6 and ends at 11.
				firstVisible = s - visible + 2;
			}
		}
		// With a single row this gives -1, so the limit to 0 has to come after it.
		if (firstVisible >= rows - 1) {
			firstVisible = rows - 2;
		}
		if (firstVisible < 0) {
			firstVisible = 0;
		}
		scrollBar->SetValue((float)firstVisible);
	}
	if (!mouse1) {
		// as a click: the window's action runs
		const sysEvent_t click = sys != nullptr ? sys->GenerateMouseButtonEvent(1, true) : sysEvent_t{};
		if (click.type == SEV_KEY) {
			// Calls the base version directly, so the made-up click can't select a row by the
			// cursor's position. Its answer is dropped; ret still holds that of the real event.
			kuWindow::HandleEvent(&click, updateVisuals);
		}
	}
	// After all limits, so the state only sees the corrected selection.
	WriteSelection();
	return gui != nullptr ? (gui->GetReturnCmd() = ret).c_str() : "";
}

void kuListWindow::Draw(int, float, float) {
	const float scale = textScale;
	const float lineHeight = GetMaxCharHeight();
	kuRectangle rect = textRect;
	const float bottom = rect.y + rect.h;
	float width = rect.w;
	// The bar takes room only when there is something to scroll.
	if (scrollBar->GetHigh() > 0) {
		if (horizontal) {
			rect.h -= scrollBarSize;
		} else {
			width -= scrollBarSize;
			rect.w = width;
		}
	}
	const float cx = gui != nullptr ? gui->CursorX() : 0.0f, cy = gui != nullptr ? gui->CursorY() : 0.0f;
	if (noEvents || !Contains(cx, cy)) {
		// Hover is only ever switched off here.
		hover = false;
	}
	if (!(lineHeight > 0)) {
		return;
	}
	const kuMaterial* defaultMaterial = nullptr;
	// firstVisible may be negative, for instance from a restored state, and must not be used as an
	// index.
	for (int i = firstVisible < 0 ? 0 : firstVisible; i < listItems.Num(); i++) {
		if (IsSelected(i)) {
			rect.h = lineHeight;
			dc->DrawFilledRect(rect.x, rect.y + 3, rect.w, rect.h, borderColor.value);
			// The focused window adds an opaque outline in the border colour to the selected row.
			if (flags & WINFLAG_FOCUS) {
				kuVec4 color = borderColor.value;
				color.w = 1;
				dc->DrawRect(rect.x, rect.y + 3, rect.w, rect.h, 1, color);
			}
		}
		rect.h = lineHeight + 3;
		// The tested area starts one unit lower and is one unit shorter than the line, so the
		// cursor doesn't light up two neighbouring rows.
		const kuVec4 color =
		    hover && !noEvents && Contains(kuRectangle(rect.x, rect.y + 1, width, lineHeight - 1), cx, cy)
		        ? hoverColor.value
		        : foreColor.value;
		if (tabInfo.Num() == 0) {
			dc->DrawTextA(listItems[i].c_str(), scale, 0, color, rect, false, -1);
		} else {
			const kuStr& item = listItems[i];
			int start = 0, tab = 0;
			// The "<=" gives an empty last piece for text that ends in a tab and one empty piece
			// for an empty row; after the last piece, start is the length plus 1 and the loop
			// ends.
			while (start <= item.Length()) {
				int end = start;
				while (end < item.Length() && item[end] != '\t') {
					end++;
				}
				if (tab >= tabInfo.Num()) {
					// A row with more tabs than columns loses the rest of its text, and the
					// warning repeats with each drawing. The break comes before the clip push, so
					// pushes and pops stay paired.
					common->Warning("kuListWindow::Draw: gui '%s' window '%s' tabInfo.Num() exceeded",
					                gui != nullptr ? gui->GetSourceFile() : "", name.c_str());
					break;
				}
				const listTab_t& t = tabInfo[tab];
				const kuStr piece = item.Mid(start, end - start);
				rect.x = textRect.x + (float)t.x;
				rect.w = t.w == -1 ? width - (float)t.x : (float)t.w;
				// Keeps long text from running into the next column.
				dc->PushClipRect(rect);
				if (t.type == TAB_TEXT) {
					dc->DrawTextA(piece.c_str(), scale, t.align, color, rect, false, -1);
				} else if (t.type == TAB_ICON && piece.Length() > 0) {
					const kuMaterial** found = nullptr;
					const kuMaterial* icon = nullptr;
					if (icons.Get(piece.c_str(), &found) && found != nullptr) {
						icon = *found;
					} else {
						// Looked up at the first unknown icon and reused for the rest of this
						// drawing.
						if (defaultMaterial == nullptr && declManager != nullptr) {
							defaultMaterial = declManager->FindMaterial("_default", true);
						}
						icon = defaultMaterial;
					}
					const float iw = t.iconSize.x, ih = t.iconSize.y;
					float ix = 0, iy = 0;
					switch (t.align) {
						case 0:
							ix = rect.x;
							break;
						case 1:
							// Centred: a column at 100 that is 50 wide puts an icon of 16 at 117;
							// aligned right it would be at 134.
							ix = rect.x + rect.w / 2 - iw / 2;
							break;
						case 2:
							ix = rect.x + rect.w - iw;
							break;
						default:
							break;
					}
					switch (t.valign) {
						case 0:
							iy = rect.y + t.iconVOffset;
							break;
						case 1:
							iy = rect.y + rect.h / 2 - ih / 2 + t.iconVOffset;
							break;
						case 2:
							iy = rect.y + rect.h - ih + t.iconVOffset;
							break;
						default:
							break;
					}
					dc->DrawMaterial(ix, iy, iw, ih, icon, kuVec4(1, 1, 1, 1), 1, 1);
				}
				dc->PopClipRect();
				start = end + 1;
				tab++;
			}
			// The columns moved the rectangle; the next row's highlight needs the full row again.
			rect.x = textRect.x;
			rect.w = width;
		}
		rect.y += lineHeight;
		// A row that begins above the bottom edge is still drawn, even if it reaches past it.
		if (rect.y > bottom) {
			break;
		}
	}
}
