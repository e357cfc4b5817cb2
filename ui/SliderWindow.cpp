// Slider windows and scroll bars: keywords, the thumb, dragging and step keys, the console
// variable through its state key, drawing of the track and the thumb.

#include "ui/SliderWindow.h"

#include "framework/Common.h"
#include "framework/console/CVarSystem.h"
#include "framework/console/KeyInput.h"
#include "framework/decls/DeclManager.h"
#include "kulib/CVar.h"
#include "renderer/materials/Material.h"
#include "sys/Sys.h"
#include "ui/DeviceContext.h"
#include "ui/TokenParser.h"
#include "ui/UserInterfaceLocal.h"
#include "ui/WindowShared.h"

namespace {

// Moves a value between low and high by drag or key and keeps it in step with a console variable,
// with the GUI state as go-between. A parsed slider is set up by PostParse, which binds the
// variable, while one made by InitWithDefaults works through a buddy window. Input changes value,
// Report hands it to the buddy or to the GUI state, and UpdateCvar(false) then carries the state
// on to the variable, so that order matters. While liveUpdate is on, Draw pulls the variable back
// through UpdateCvar(true), then clamps the value and places thumbRect.
const kuMaterial* GuiMaterial(const char* name) {
	if (declManager == nullptr) {
		return nullptr;
	}
	const kuMaterial* mat = declManager->FindMaterial(name, true);
	if (mat != nullptr) {
		mat->SetSort(SORT_GUI);
	}
	return mat;
}

}  // namespace

kuSliderWindow::kuSliderWindow(kuUserInterfaceLocal* _gui) : kuWindow(_gui) {
	SliderInit();
}

void kuSliderWindow::SliderInit() {
	value = 0.0f;
	low = 0;
	high = 100;
	thumbWidth = thumbHeight = 0;
	stepSize = 1;
	thumbMaterial = GuiMaterial("_default");
	vertical = verticalFlip = scrollbar = false;
	buddy = nullptr;
	boundCvar = nullptr;
	liveUpdate = true;
	cvar.SetName("cvar");
	value.SetName("value");
}

kuWinVar* kuSliderWindow::GetWinVarByName(const char* _name, bool fixup, drawWin_t** owner) {
	if (kuWinVar* var = Window_NamedVar(
	        _name, {{"value", &value}, {"cvar", &cvar}, {"liveUpdate", &liveUpdate}, {"cvarGroup", &cvarGroup}})) {
		return var;
	}
	return kuWindow::GetWinVarByName(_name, fixup, owner);
}

bool kuSliderWindow::ParseInternalVar(const char* _name, kuTokenParser* src) {
	if (kuStr::Icmp(_name, "stepsize") == 0 || kuStr::Icmp(_name, "step") == 0) {
		stepSize = src->ParseFloat();
		return true;
	}
	if (kuStr::Icmp(_name, "low") == 0) {
		low = src->ParseFloat();
		return true;
	}
	if (kuStr::Icmp(_name, "high") == 0) {
		high = src->ParseFloat();
		return true;
	}
	if (kuStr::Icmp(_name, "vertical") == 0) {
		vertical = src->ParseBool();
		return true;
	}
	if (kuStr::Icmp(_name, "verticalflip") == 0) {
		verticalFlip = src->ParseBool();
		return true;
	}
	if (kuStr::Icmp(_name, "scrollbar") == 0) {
		scrollbar = src->ParseBool();
		return true;
	}
	if (kuStr::Icmp(_name, "thumbshader") == 0) {
		ParseString(src, thumbShader);
		// The result is dropped: the call only has the material found and given the GUI sort
		// during parsing. PostParse looks it up again by name to set thumbMaterial.
		GuiMaterial(thumbShader.c_str());
		return true;
	}
	return kuWindow::ParseInternalVar(_name, src);
}

void kuSliderWindow::TakeThumbSize() {
	if (thumbMaterial != nullptr) {
		thumbWidth = (float)thumbMaterial->GetImageWidth();
		thumbHeight = (float)thumbMaterial->GetImageHeight();
	}
}

// Runs after the keywords are read, since the thumb material and the console variable are found by
// names they supply. The value starts at 0 and takes the variable's number at activation, or at a
// draw with liveUpdate on.
void kuSliderWindow::PostParse() {
	kuWindow::PostParse();
	value = 0.0f;
	thumbMaterial = GuiMaterial(thumbShader.Length() > 0 ? thumbShader.c_str() : "_default");
	TakeThumbSize();
	flags |= WINFLAG_CAN_FOCUS | WINFLAG_HOLD_CAPTURE;
	InitCvar();
}

// Takes the place of parsing and PostParse, so InitCvar does not run and boundCvar stays null.
// Without a SetBuddy call, Draw and DrawBackground would therefore return at once.
void kuSliderWindow::InitWithDefaults(const char* _name, const kuRectangle& _rect, const kuVec4& _foreColor,
                                      const kuVec4& _matColor, const char* _background, const char* thumbShaderName,
                                      bool _vertical, bool _scrollbar) {
	SetInitialState(_name);
	rect = _rect;
	foreColor = _foreColor;
	matColor = _matColor;
	thumbMaterial = GuiMaterial(thumbShaderName);
	TakeThumbSize();
	background = GuiMaterial(_background);
	flags |= WINFLAG_HOLD_CAPTURE;
	vertical = _vertical;
	scrollbar = _scrollbar;
}

// Binds the variable named by cvar. An empty name is normal with a buddy and gives a warning
// otherwise; an unknown name also warns. Either way boundCvar ends up null, and a slider without a
// buddy then shows neither track nor thumb.
void kuSliderWindow::InitCvar() {
	const char* source = gui != nullptr ? gui->GetSourceFile() : "";
	if (cvar.Length() == 0) {
		boundCvar = nullptr;
		if (buddy == nullptr) {
			common->Warning("kuSliderWindow::InitCvar: gui '%s' window '%s' has an empty cvar string", source,
			                name.c_str());
		}
		return;
	}
	boundCvar = cvarSystem != nullptr ? cvarSystem->Find(cvar.c_str()) : nullptr;
	if (boundCvar == nullptr) {
		common->Warning("kuSliderWindow::InitCvar: gui '%s' window '%s' references undefined cvar '%s'", source,
		                name.c_str(), cvar.c_str());
	}
}

// The force flag gets past a liveUpdate that is off, which is how Activate and the named events
// still reach the variable.
void kuSliderWindow::UpdateCvar(bool read, bool force) {
	if (buddy != nullptr || boundCvar == nullptr || gui == nullptr || (!force && !liveUpdate)) {
		return;
	}
	// The old value is overwritten before the comparison, so a write takes its number from the GUI
	// state, where Report must have put it first. With the variable at 0.5 and a drag to 0.7,
	// Report stores 0.7, value drops to 0.5 here, the two differ, and the write sets both value
	// and variable to 0.7.
	value = boundCvar->GetFloat();
	const float s = gui->GetStateFloat(cvar.c_str());
	if (s == value.value) {
		return;
	}
	if (read) {
		gui->SetStateFloat(cvar.c_str(), value.value);
	} else {
		value = s;
		boundCvar->SetFloat(s);
	}
}

void kuSliderWindow::RunNamedEvent(const char* eventName) {
	static const char read[] = "cvar read ", write[] = "cvar write ";
	// What follows the prefix must equal cvarGroup: for "cvar read video" the first 10 characters
	// are skipped and "video" is compared.
	if (kuStr::Cmpn(eventName, read, (int)sizeof(read) - 1) == 0) {
		if (cvarGroup.text.Cmp(eventName + sizeof(read) - 1) == 0) {
			UpdateCvar(true, true);
		}
	} else if (kuStr::Cmpn(eventName, write, (int)sizeof(write) - 1) == 0) {
		if (cvarGroup.text.Cmp(eventName + sizeof(write) - 1) == 0) {
			UpdateCvar(false, true);
		}
	}
}

void kuSliderWindow::Activate(bool activate, kuStr& act) {
	kuWindow::Activate(activate, act);
	if (activate && buddy == nullptr && boundCvar != nullptr) {
		UpdateCvar(true, true);
	}
}

void kuSliderWindow::Report() {
	if (buddy != nullptr) {
		buddy->HandleBuddyUpdate(this);
	} else if (gui != nullptr && cvar.Length() > 0) {
		gui->SetStateFloat(cvar.c_str(), value.value);
	}
}

const char* kuSliderWindow::HandleEvent(const sysEvent_t* event, bool*) {
	if (event->type != SEV_KEY || event->value2 == 0) {
		return "";
	}
	const int key = event->value;
	if (key == K_MOUSE1) {
		// Capture comes first because RouteMouseCoords does nothing without the capture flag. The
		// second call moves the thumb to the cursor on the press itself, before any mouse motion.
		SetCapture(this);
		RouteMouseCoords(0, 0);
		return "";
	}
	if (key == K_RIGHTARROW || key == K_KP_6) {
		value = value.value + stepSize;
	} else if (key == K_LEFTARROW || key == K_KP_4) {
		value = value.value - stepSize;
	} else if (key == K_MOUSE2) {
		const float cy = gui != nullptr ? gui->CursorY() : 0.0f;
		if (cy > thumbRect.y) {
			value = value.value + stepSize;
		} else if (cy < thumbRect.y) {
			value = value.value - stepSize;
		}
	}
	// Keys that matched nothing above also arrive here and report the value unchanged.
	if (buddy != nullptr) {
		buddy->HandleBuddyUpdate(this);
	} else {
		Report();
		UpdateCvar(false);
	}
	return "";
}

const char* kuSliderWindow::RouteMouseCoords(float, float) {
	if (!(flags & WINFLAG_CAPTURE) || gui == nullptr) {
		return "";
	}
	float v;
	// a thumb that fills its track leaves no span: the position says nothing, the value is low
	if (vertical) {
		// Half a thumb is added so that the thumb's centre follows the cursor. With actualY 100,
		// drawRect.h 200 and thumbHeight 20, top is 110 and span 180; a cursor at 155 gives t = 45
		// / 180 = 0.25, which is 25 in a range of 0 to 100, or 75 with verticalFlip.
		const float top = actualY + thumbHeight / 2;
		const float span = drawRect.h - thumbHeight;
		const float y = gui->CursorY();
		if (!(span > 0)) {
			v = low;
		} else if (y < top) {
			v = verticalFlip ? high : low;
		} else if (y > top + span) {
			v = verticalFlip ? low : high;
		} else {
			float t = (y - top) / span;
			if (verticalFlip) {
				t = 1 - t;
			}
			v = low + t * (high - low);
		}
	} else {
		const float left = actualX + thumbWidth / 2;
		const float span = drawRect.w - thumbWidth;
		const float x = gui->CursorX();
		if (!(span > 0)) {
			v = low;
		} else if (x < left) {
			v = low;
		} else if (x > left + span) {
			v = high;
		} else {
			v = low + ((x - left) / span) * (high - low);
		}
	}
	value = v;
	Report();
	UpdateCvar(false);
	return "";
}

void kuSliderWindow::Draw(int, float, float) {
	if (boundCvar == nullptr && buddy == nullptr) {
		return;
	}
	if (thumbWidth == 0 || thumbHeight == 0) {
		TakeThumbSize();
	}
	UpdateCvar(true);
	// Clamping keeps t below within 0 to 1, so the thumb stays on its track.
	if (value.value > high) {
		value = high;
	} else if (value.value < low) {
		value = low;
	}
	const float range = high - low;
	// An empty range would divide by zero below, so no thumb is drawn. DrawBackground makes the
	// same test, and the track disappears together with the thumb.
	if (!(range > 0)) {
		return;
	}
	float t = (value.value - low) / range;
	float x, y;
	if (vertical) {
		if (verticalFlip) {
			t = 1 - t;
		}
		x = drawRect.x;
		y = drawRect.y + t * (drawRect.h - thumbHeight);
	} else {
		// With low 0, high 10 and value 4, t is 0.4; a width of 220 and a thumb of 20 put the
		// thumb 80 from the left edge.
		x = drawRect.x + t * (drawRect.w - thumbWidth);
		y = drawRect.y;
	}
	thumbRect = kuRectangle(x, y, thumbWidth, thumbHeight);
	kuVec4 color = foreColor.value;
	if (hover && !noEvents && gui != nullptr && Contains(gui->CursorX(), gui->CursorY())) {
		color = hoverColor.value;
	} else {
		hover = false;
	}
	// A drag keeps the hover colour even when the cursor has left the window, which the test above
	// would have cleared.
	if (flags & WINFLAG_CAPTURE) {
		color = hoverColor.value;
		hover = true;
	}
	dc->DrawMaterial(thumbRect.x, thumbRect.y, thumbRect.w, thumbRect.h, thumbMaterial, color, 1, 1);
	if (flags & WINFLAG_FOCUS) {
		dc->DrawRect(thumbRect.x + 1, thumbRect.y + 1, thumbRect.w - 2, thumbRect.h - 2, 1, color);
	}
}

void kuSliderWindow::DrawBackground(const kuRectangle& r) {
	if ((boundCvar == nullptr && buddy == nullptr) || !(high - low > 0)) {
		return;
	}
	kuRectangle track = r;
	// The track is cut by half a thumb at each end, so it spans the positions the thumb's centre
	// can reach: a height of 200 with a thumb of 20 becomes 180, starting 10 lower. A scroll bar
	// keeps the full rectangle.
	if (!scrollbar) {
		if (vertical) {
			track.y += thumbHeight / 2;
			track.h -= thumbHeight;
		} else {
			track.x += thumbWidth / 2;
			track.w -= thumbWidth;
		}
	}
	kuWindow::DrawBackground(track);
}
