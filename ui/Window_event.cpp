// Window event handling: routing keys, buttons, motion and characters down the tree, focus and
// capture on the desktop, the window under the pointer, the activation, trigger and state walks,
// and the child-list operations.

#include "framework/console/KeyInput.h"
#include "kulib/CVar.h"
#include "sys/Sys.h"
#include "ui/DeviceContext.h"
#include "ui/SimpleWindow.h"
#include "ui/UserInterfaceLocal.h"
#include "ui/Window.h"

// Routes an input event from the desktop down the tree and keeps focusedChild, captureChild and
// overChild in step with the window flags. At the desktop, HandleEvent first brings registers,
// time line and layout up to date; then buttons go to the children under the pointer, motion to
// RouteMouseCoords, and other keys and characters to the focused window. Scripts leave their
// commands in cmd, and a non-empty returned string tells the caller that the event is answered.
// Hit tests walk children from last to first, while painting and TAB order follow drawList, so
// operations on children have to keep both lists in mind.
extern kuCVar gui_edit;

// Shared by all windows during one descent and cleared by the desktop. Children answer a press
// before their parent does, so once an inner window has run onAction its ancestors do not run
// theirs.
bool kuWindow::actionDownRun = false;
bool kuWindow::actionUpRun = false;

namespace {

float CursorX(const kuUserInterfaceLocal* gui) {
	return gui != nullptr ? const_cast<kuUserInterfaceLocal*>(gui)->CursorX() : 0.0f;
}

float CursorY(const kuUserInterfaceLocal* gui) {
	return gui != nullptr ? const_cast<kuUserInterfaceLocal*>(gui)->CursorY() : 0.0f;
}

}  // namespace

kuWindow* kuWindow::Desktop() const {
	return gui != nullptr ? gui->GetDesktop() : nullptr;
}

// ----- focus and capture -----

kuWindow* kuWindow::SetFocus(kuWindow* w) {
	kuWindow* desktop = Desktop();
	// A window that cannot take the focus leaves it where it is, so the button code may offer it
	// to whichever child was hit. Null therefore means either a refusal or that nobody had the
	// focus.
	if (w == nullptr || desktop == nullptr || !(w->flags & WINFLAG_CAN_FOCUS)) {
		return nullptr;
	}
	kuWindow* last = desktop->focusedChild;
	// The old window is told first, and focusedChild changes only after GainFocus, so both
	// callbacks still find the old window there. Focusing the same window again makes it lose and
	// regain the focus.
	if (last != nullptr) {
		last->flags &= ~WINFLAG_FOCUS;
		last->LoseFocus();
	}
	w->flags |= WINFLAG_FOCUS;
	w->GainFocus();
	desktop->focusedChild = w;
	return last;
}

kuWindow* kuWindow::SetCapture(kuWindow* w) {
	kuWindow* last = nullptr;
	// Only direct children are searched, and the search ends at the first holder. w must not be
	// null.
	for (kuWindow* child : children) {
		if (child->flags & WINFLAG_CAPTURE) {
			last = child;
			last->LoseCapture();
			break;
		}
	}
	w->flags |= WINFLAG_CAPTURE;
	w->GainCapture();
	if (kuWindow* desktop = Desktop()) {
		// The desktop's pointer is what redirects motion in RouteMouseCoords and what a button
		// release looks for.
		desktop->captureChild = w;
	}
	return last;
}

void kuWindow::BringToTop(kuWindow* w) {
	if (w == nullptr || !(w->flags & WINFLAG_MODAL)) {
		return;
	}
	const int at = children.FindIndex(w);
	if (at >= 0) {
		// The button loops count down while calling this, which works because only entries above
		// the moved one shift: moving B in [A, B, C] gives [A, C, B], and the loop goes on with A.
		children.RemoveIndex(at);
		children.Append(w);
	}
}

// ----- child lists -----

int kuWindow::GetChildIndex(kuWindow* w) {
	// This is a position in drawList, not in children, and so fits GetChild. Entries of simple
	// windows have a null win, so w should not be null.
	for (int i = 0; i < drawList.Num(); i++) {
		if (drawList[i].win == w) {
			return i;
		}
	}
	return -1;
}

// Only unlinks: the window is not deleted and its parent pointer stays, so its fate is up to the
// caller.
void kuWindow::RemoveChild(kuWindow* w) {
	const int at = children.FindIndex(w);
	if (at >= 0) {
		children.RemoveIndex(at);
	}
	const int entry = GetChildIndex(w);
	if (entry >= 0) {
		drawList.RemoveIndex(entry);
	}
}

bool kuWindow::InsertChild(kuWindow* w, kuWindow* before) {
	AddChild(w);
	w->parent = this;
	drawWin_t d;
	d.win = w;
	// before affects painting only: with [A, B] and before B the drawing list becomes [A, w, B],
	// so w is painted under B. A window not in the list counts as none given.
	const int at = before != nullptr ? GetChildIndex(before) : -1;
	if (at >= 0) {
		drawList.Insert(d, at);
	} else {
		drawList.Append(d);
	}
	return true;
}

void kuWindow::SetChildWinVarVal(const char* windowName, const char* varName, const char* value) {
	kuWinVar* var = nullptr;
	// This window's own name is tried before those below it. An unknown window or variable changes
	// nothing.
	if (name.Icmp(windowName) == 0) {
		var = GetWinVarByName(varName);
	} else if (drawWin_t* d = FindChildByName(windowName)) {
		var = d->win != nullptr ? d->win->GetWinVarByName(varName) : d->simp->GetWinVarByName(varName);
	}
	if (var != nullptr) {
		var->Set(value);
		// Without this the next register evaluation would overwrite the value just set.
		var->SetEval(false);
	}
}

kuWindow* kuWindow::FindChildByPointBelow(float x, float y, kuWindow** below) {
	// below serves as a marker that is cleared once the walk meets it. This comes before the hit
	// test, so the marker is met even when the point lies outside that window.
	if (this == *below) {
		*below = nullptr;
		return nullptr;
	}
	if (!Contains(drawRect, x, y)) {
		return nullptr;
	}
	for (int i = children.Num() - 1; i >= 0; i--) {
		kuWindow* found = children[i]->FindChildByPointBelow(x, y, below);
		// A hit counts only after the marker is gone: with A and B overlapping, B last and below
		// set to B, B clears the marker and A is the answer. With no marker the first hit counts.
		if (found != nullptr && *below == nullptr) {
			return found;
		}
	}
	// Nothing lower was accepted, so the window itself is the answer; a calling level discards it
	// while the marker is still set.
	return this;
}

kuWindow* kuWindow::FindChildByPoint(float x, float y, kuWindow* below) {
	return FindChildByPointBelow(x, y, &below);
}

// ----- walks -----

void kuWindow::Activate(bool activate, kuStr& act) {
	// Variables are refreshed before the script, which may read them; the parent's script runs
	// before those of its children.
	UpdateWinVars();
	RunScript(activate ? ON_ACTIVATE : ON_DEACTIVATE);
	for (kuWindow* child : children) {
		child->Activate(activate, act);
	}
	if (act.Length() > 0) {
		act += " ; ";
	}
}

void kuWindow::Trigger() {
	RunScript(ON_TRIGGER);
	for (kuWindow* child : children) {
		child->Trigger();
	}
	// Comes after the scripts so that expressions pick up the values they changed.
	StateChanged(true);
}

void kuWindow::StateChanged(bool redraw) {
	// Variables first, then the registers computed from them, then the windows of the drawing
	// list; evaluating earlier would use old values.
	UpdateWinVars();
	if (expressionRegisters.Num() > 0 && expressionOps.Num() > 0) {
		EvalRegs();
	}
	for (drawWin_t& d : drawList) {
		if (d.win != nullptr) {
			d.win->StateChanged(redraw);
		} else if (d.simp != nullptr) {
			d.simp->StateChanged(redraw);
		}
	}
}

// ----- the pointer -----

void kuWindow::MouseEnter() {
	if (!noEvents) {
		RunScript(ON_MOUSEENTER);
	}
}

void kuWindow::MouseExit() {
	if (!noEvents) {
		RunScript(ON_MOUSEEXIT);
	}
}

kuWindow* kuWindow::GetChildWithOnAction(float x, float y) {
	// The test uses the GUI's cursor position; x and y are merely passed down.
	const float cx = CursorX(gui), cy = CursorY(gui);
	for (int i = children.Num() - 1; i >= 0; i--) {
		kuWindow* child = children[i];
		if (child->visible && child->Contains(child->drawRect, cx, cy) && !child->noEvents) {
			child->hover = true;
			// A child with a cursor ends the search before its own children are looked at. One
			// without is still marked as hovered, and the search continues inside it.
			if (child->cursor != 0) {
				return child;
			}
		}
		kuWindow* found = child->GetChildWithOnAction(x, y);
		// A child returns itself when nothing below it shows a cursor, so that result means not
		// found and the next sibling is tried.
		if (found != nullptr && found != child) {
			return found;
		}
	}
	return this;
}

const char* kuWindow::RouteMouseCoords(float xd, float yd) {
	// While a window holds the capture it gets the motion wherever the pointer is. The last test
	// keeps a desktop that captured itself from calling itself forever.
	if ((flags & WINFLAG_DESKTOP) && captureChild != nullptr && captureChild != this) {
		return captureChild->RouteMouseCoords(xd, yd);
	}
	if (xd == -2000 || yd == -2000) {
		return "";
	}
	kuWindow* desktop = Desktop();
	kuWindow* w = GetChildWithOnAction(xd, yd);
	// Exit and enter scripts run only when the window under the pointer changes, exit first, so
	// their commands reach the desktop in that order.
	if (w != overChild) {
		if (overChild != nullptr) {
			overChild->MouseExit();
			if (overChild->cmd.Length() > 0 && desktop != nullptr) {
				// HandleEvent returns only the cmd of the window it was called on, so text left in
				// another window's cmd has to move to the desktop.
				desktop->AddCommand(overChild->cmd.c_str());
				overChild->cmd.Empty();
			}
		}
		overChild = w;
		if (w != nullptr) {
			w->MouseEnter();
			if (w->cmd.Length() > 0 && desktop != nullptr) {
				// the desktop may be w itself: take the text before emptying it
				const kuStr text = w->cmd;
				w->cmd.Empty();
				desktop->AddCommand(text.c_str());
			}
			if (dc != nullptr) {
				dc->SetCursor(w->cursor);
			}
		}
	}
	return "";
}

// ----- routing -----

const char* kuWindow::ForwardToFocus(const sysEvent_t* event, bool* updateVisuals) {
	// a desktop holding its own focus (setFocus with its name) would hand the event to itself
	if (focusedChild == nullptr || focusedChild == this) {
		return "";
	}
	return focusedChild->HandleEvent(event, updateVisuals);
}

void kuWindow::FocusTraverse() {
	const int d = kuKeyInput::IsDown(K_LSHIFT) || kuKeyInput::IsDown(K_RSHIFT) ? -1 : 1;
	kuWindow* const start = focusedChild;
	kuWindow* child = start;
	// With no focused window there is no starting point, and TAB does nothing.
	kuWindow* container = child != nullptr ? child->parent : nullptr;
	while (container != nullptr) {
		// Starts beside the last child visited or, after stepping down into a container, at its
		// first entry, or its last when Shift reverses the direction.
		int index =
		    child != nullptr ? container->GetChildIndex(child) + d : (d > 0 ? 0 : container->drawList.Num() - 1);
		bool descended = false;
		for (; index >= 0 && index < container->drawList.Num(); index += d) {
			kuWindow* w = container->drawList[index].win;
			if (w == nullptr) {
				continue;
			}
			if (w == start) {
				return;
			}
			// A hidden window, or one that takes no events, is passed over together with
			// everything inside it.
			if (!w->noEvents && w->visible) {
				if (w->flags & WINFLAG_CAN_FOCUS) {
					SetFocus(w);
					return;
				}
				if (w->drawList.Num() > 0) {
					container = w;
					child = nullptr;
					descended = true;
					break;
				}
			}
		}
		if (descended) {
			continue;
		}
		// The container is used up, so the walk goes on beside it one level higher. With the focus
		// on b in a panel [a, b] directly under the desktop, TAB climbs to the desktop and ends,
		// leaving the focus on b.
		child = container;
		container = container->parent;
		if (container == nullptr || (container->flags & WINFLAG_DESKTOP)) {
			return;
		}
	}
}

const char* kuWindow::HandleButton1(const sysEvent_t* event, bool* updateVisuals) {
	const bool down = event->value2 != 0;
	// A release that ends a capture is used up here: it reaches no child and runs no release
	// script.
	if (!down && (flags & WINFLAG_DESKTOP) && captureChild != nullptr) {
		captureChild->LoseCapture();
		captureChild = nullptr;
		return "";
	}
	const float cx = CursorX(gui), cy = CursorY(gui);
	for (int i = children.Num() - 1; i >= 0; i--) {
		kuWindow* child = children[i];
		if (!child->visible || child->noEvents || !child->Contains(child->drawRect, cx, cy)) {
			continue;
		}
		if (down) {
			BringToTop(child);
			SetFocus(child);
			if (child->flags & WINFLAG_HOLD_CAPTURE) {
				SetCapture(child);
			}
		}
		if (child->Contains(child->clientRect, cx, cy)) {
			SetFocus(child);
			const char* result = child->HandleEvent(event, updateVisuals);
			if (result[0] != '\0') {
				return result;
			}
			// A modal child keeps the click even when it answers with nothing; otherwise the next
			// lower child at this point gets its turn.
			if (child->flags & WINFLAG_MODAL) {
				return "";
			}
		} else if (down) {
			// The press hit the child outside its client rectangle, on its border: that is where a
			// movable window is grabbed for dragging.
			SetFocus(child);
			if ((child->flags & WINFLAG_MOVABLE) || gui_edit.GetBool()) {
				SetCapture(child);
			}
			return "";
		}
	}
	if (down && !actionDownRun) {
		actionDownRun = RunScript(ON_ACTION);
	} else if (!actionUpRun) {
		actionUpRun = RunScript(ON_ACTIONRELEASE);
	}
	// Null rather than an empty string, so that HandleEvent goes on and returns what a script left
	// in cmd.
	return nullptr;
}

const char* kuWindow::HandleButton2(const sysEvent_t* event, bool* updateVisuals) {
	const bool down = event->value2 != 0;
	if (!down && (flags & WINFLAG_DESKTOP) && captureChild != nullptr) {
		captureChild->LoseCapture();
		captureChild = nullptr;
		return "";
	}
	const float cx = CursorX(gui), cy = CursorY(gui);
	for (int i = children.Num() - 1; i >= 0; i--) {
		kuWindow* child = children[i];
		if (!child->visible || child->noEvents || !child->Contains(child->drawRect, cx, cy)) {
			continue;
		}
		if (down) {
			BringToTop(child);
			SetFocus(child);
		}
		// The desktop also passes the event to the child holding the capture when the pointer is
		// on that child's border.
		if (child->Contains(child->clientRect, cx, cy) || ((flags & WINFLAG_DESKTOP) && child == captureChild)) {
			const bool edit = gui_edit.GetBool();
			// In edit mode the selected children can be dragged, otherwise the movable ones.
			if ((edit && (child->flags & WINFLAG_SELECTED)) || (!edit && (child->flags & WINFLAG_MOVABLE))) {
				SetCapture(child);
			}
			const char* result = child->HandleEvent(event, updateVisuals);
			if (result[0] != '\0') {
				return result;
			}
			if (child->flags & WINFLAG_MODAL) {
				return "";
			}
		}
	}
	return nullptr;
}

const char* kuWindow::HandleEvent(const sysEvent_t* event, bool* updateVisuals) {
	cmd.Empty();
	const bool desktop = (flags & WINFLAG_DESKTOP) != 0;
	// Children enter this method again during the descent, so the work done once per event belongs
	// to the desktop alone.
	if (desktop) {
		actionDownRun = false;
		actionUpRun = false;
		if (expressionRegisters.Num() > 0 && expressionOps.Num() > 0) {
			EvalRegs();
		}
		RunTimeEvents(gui != nullptr ? gui->GetTime() : 0);
		// Last of the three updates, since expressions and time events can change rect and the hit
		// tests below need the result.
		CalcRects(0, 0);
		if (dc != nullptr) {
			dc->SetCursor(overChild != nullptr ? overChild->cursor : 0);
		}
	}
	if (visible && !noEvents) {
		const char* early = nullptr;
		if (event->type == SEV_KEY) {
			// Forced, because the time events may have changed variables since the previous
			// evaluation and its values would otherwise be reused.
			EvalRegs(-1, true);
			if (updateVisuals != nullptr) {
				*updateVisuals = true;
			}
			const int key = event->value;
			const bool down = event->value2 != 0;
			if (key == K_MOUSE1) {
				early = HandleButton1(event, updateVisuals);
			} else if (key == K_MOUSE2) {
				early = HandleButton2(event, updateVisuals);
			} else if (key == K_MOUSE3) {
				if (gui_edit.GetBool()) {
					const float cx = CursorX(gui), cy = CursorY(gui);
					for (kuWindow* child : children) {
						const kuRectangle& r = child->drawRect;
						if ((r.w != 0 || r.h != 0) && cx >= r.x && cx <= r.x + r.w && cy >= r.y && cy <= r.y + r.h) {
							if (down) {
								child->flags ^= WINFLAG_SELECTED;
							}
							if (child->flags & WINFLAG_SELECTED) {
								// Selecting a child deselects its container, and the fixed answer
								// ends the event here.
								flags &= ~WINFLAG_SELECTED;
								return "childsel";
							}
						}
					}
				}
			} else if (key == K_TAB && down) {
				if (desktop) {
					const char* result = ForwardToFocus(event, updateVisuals);
					if (result[0] != '\0') {
						return result;
					}
					// Reached only when the focused window left TAB unanswered, so a window can
					// use the key itself.
					FocusTraverse();
				}
			} else if ((key == K_ESCAPE || key == K_JOY9) && down) {
				if (desktop) {
					const char* result = ForwardToFocus(event, updateVisuals);
					if (result[0] != '\0') {
						return result;
					}
				}
				RunScript(ON_ESC);
			} else if (key == K_ENTER) {
				if (desktop) {
					const char* result = ForwardToFocus(event, updateVisuals);
					if (result[0] != '\0') {
						return result;
					}
				}
				// For a window with this flag Enter acts like the mouse button: a press runs
				// onAction and a release onActionRelease.
				if (flags & WINFLAG_WANTENTER) {
					RunScript(down ? ON_ACTION : ON_ACTIONRELEASE);
				}
			} else if (desktop) {
				// Only the desktop forwards, so the focused window handles the key itself instead
				// of passing it on again.
				const char* result = ForwardToFocus(event, updateVisuals);
				if (result[0] != '\0') {
					return result;
				}
			}
		} else if (event->type == SEV_MOUSE) {
			if (updateVisuals != nullptr) {
				*updateVisuals = true;
			}
			const char* result = RouteMouseCoords((float)event->value, (float)event->value2);
			if (result[0] != '\0') {
				return result;
			}
		} else if (event->type == SEV_CHAR && desktop) {
			const char* result = ForwardToFocus(event, updateVisuals);
			if (result[0] != '\0') {
				return result;
			}
		}
		// An empty string from the button code also returns here, and the GUI's pending command
		// then waits for a later event.
		if (early != nullptr) {
			return early;
		}
	}
	if (gui == nullptr) {
		cmd.Empty();
		return "";
	}
	kuStr& returnCmd = gui->GetReturnCmd();
	kuStr& pendingCmd = gui->GetPendingCmd();
	// With cmd "a" and a pending "b" the result is "a ; b". A pending command alone already makes
	// the answer non-empty, which ends the routing in the callers.
	returnCmd = cmd;
	if (pendingCmd.Length() > 0) {
		returnCmd += " ; ";
		returnCmd += pendingCmd;
		pendingCmd.Empty();
	}
	cmd.Empty();
	// The text lives in the GUI's return buffer, which the next HandleEvent of the same GUI may
	// overwrite, so it has to be used or copied before that.
	return returnCmd.c_str();
}
