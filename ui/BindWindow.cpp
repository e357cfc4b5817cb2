// Bind and field windows.

#include "ui/BindWindow.h"

#include <cstdlib>

#include "framework/Common.h"
#include "framework/console/KeyInput.h"
#include "kulib/LangDict.h"
#include "sys/Sys.h"
#include "ui/DeviceContext.h"
#include "ui/TokenParser.h"
#include "ui/UserInterfaceLocal.h"

namespace {

// A state value read back through the variable's key, "*" indirection included; false when the
// variable names nothing to read.
bool StateText(const kuWinStr& var, kuStr& out) {
	kuDict* dict = var.GetDict();
	const char* raw = var.RawName();
	if (dict == nullptr || raw[0] == '\0') {
		return false;
	}
	// With a raw name of "*slot" the key "slot" must exist, because its value names the key to
	// read. The false result lets callers keep the text they already have.
	if (raw[0] == '*' && dict->FindKey(raw + 1) == nullptr) {
		return false;
	}
	out = dict->GetString(var.GetName());
	return true;
}

// The command name goes inside quotes on a console line: a quote, a ";" or a line break taken
// from the state would end it and start a command of its own.
kuStr QuotedCommandSafe(const char* s) {
	kuStr out;
	// For example, a";quit comes out as aquit and stays inside the quotes.
	for (; *s != '\0'; s++) {
		if (*s == '"' || *s == ';' || *s == '\n' || *s == '\r') {
			continue;
		}
		out.Append(*s);
	}
	return out;
}

}  // namespace

// ----- bind window -----

kuBindWindow::kuBindWindow(kuUserInterfaceLocal* _gui) : kuWindow(_gui) {
	CommonInit();
}

void kuBindWindow::CommonInit() {
	bind = "";
	awaitingKey = false;
}

kuWinVar* kuBindWindow::GetWinVarByName(const char* _name, bool fixup, drawWin_t** owner) {
	if (kuStr::Icmp(_name, "bind") == 0) {
		return &bind;
	}
	return kuWindow::GetWinVarByName(_name, fixup, owner);
}

void kuBindWindow::RefreshBind() {
	kuStr value;
	if (StateText(bind, value)) {
		bind.text = value;
	}
}

void kuBindWindow::PostParse() {
	kuWindow::PostParse();
	if (gui != nullptr) {
		// This has to precede RefreshBind, which reads through the bound key. The temporary kuStr
		// keeps the name's characters apart from bind's own storage until the call returns.
		bind.SetGuiInfo(&gui->State(), kuStr(bind.c_str()).c_str());
	}
	RefreshBind();
	flags |= WINFLAG_CAN_FOCUS | WINFLAG_HOLD_CAPTURE;
}

void kuBindWindow::Activate(bool activate, kuStr& act) {
	kuWindow::Activate(activate, act);
	RefreshBind();
}

const char* kuBindWindow::HandleEvent(const sysEvent_t* event, bool*) {
	// One buffer serves every bind window, so a command must be used or copied before any of them
	// builds another.
	static char ret[256];
	// Only presses count: the release of the click that starts the wait is dropped here and does
	// not end it.
	if (event->type != SEV_KEY || event->value2 == 0) {
		return "";
	}
	const int key = event->value;
	if (!awaitingKey) {
		// The click that starts the wait yields no command. A second K_MOUSE1 arrives with
		// awaitingKey set and is bound like any other key.
		if (key == K_MOUSE1) {
			awaitingKey = true;
			if (gui != nullptr) {
				gui->SetBindHandler(this);
			}
		}
		return "";
	}
	awaitingKey = false;
	// bind.text holds the text to display, so the command is taken from the raw name. If that is
	// "*slot" and the state has slot = "_jump", key 32 returns bind 32 "_jump".
	kuStr command = bind.RawName();
	if (command.Length() > 0 && command[0] == '*' && bind.IsBound()) {
		command = bind.GetDict()->GetString(command.c_str() + 1);
	}
	const kuStr safe = QuotedCommandSafe(command.c_str());
	if (key == K_ESCAPE) {
		kuStr::snPrintf(ret, sizeof(ret), "clearbind \"%s\"", safe.c_str());
	} else {
		kuStr::snPrintf(ret, sizeof(ret), "bind %i \"%s\"", key, safe.c_str());
	}
	return ret;
}

void kuBindWindow::Draw(int, float, float) {
	kuStr shown;
	if (awaitingKey) {
		shown = kuLocalization::GetString("#str_07000");
	} else {
		kuStr value;
		if (StateText(bind, value)) {
			bind.text = value;
		}
		shown = bind.text.Length() > 0 ? bind.text : kuStr(kuLocalization::GetString("#str_07001"));
	}
	kuVec4 color = foreColor.value;
	if (awaitingKey) {
		color = hoverColor.value;
	} else if (hover) {
		// A hover flag left over after the cursor has gone outside is dropped here.
		if (!noEvents && gui != nullptr && Contains(gui->CursorX(), gui->CursorY())) {
			color = hoverColor.value;
		} else {
			hover = false;
		}
	}
	if (dc != nullptr) {
		dc->DrawTextA(shown.c_str(), textScale, textAlign, color, textRect, false, -1);
	}
}

// ----- field window -----

kuFieldWindow::kuFieldWindow(kuUserInterfaceLocal* _gui) : kuWindow(_gui) {
	CommonInit();
}

void kuFieldWindow::CommonInit() {
	cursorPosition = measuredLength = measuredCursor = paintOffset = 0;
	showCursor = false;
}

bool kuFieldWindow::ParseInternalVar(const char* _name, kuTokenParser* src) {
	if (kuStr::Icmp(_name, "cursorvar") == 0) {
		ParseString(src, cursorVar);
		return true;
	}
	if (kuStr::Icmp(_name, "showcursor") == 0) {
		showCursor = src->ParseBool();
		return true;
	}
	return kuWindow::ParseInternalVar(_name, src);
}

void kuFieldWindow::CalcPaintOffset(int len) {
	measuredLength = len;
	measuredCursor = cursorPosition;
	paintOffset = 0;
	if (dc == nullptr || len <= 0) {
		return;
	}
	const float width = textRect.w;
	if ((float)dc->TextWidth(text.c_str(), textScale, -1) <= width) {
		return;
	}
	// Finds the smallest number of bytes to cut from the end so that the rest fits, then uses it
	// as the number of leading bytes to skip. If 10 bytes overflow and the first 7 fit,
	// paintOffset is 3 and drawing starts at the fourth byte.
	for (int k = 1; len - k >= 0; k++) {
		paintOffset = k;
		// a limit of 0 bytes measures the whole text
		if ((float)dc->TextWidth(text.c_str(), textScale, len - k) <= width || len - k == 0) {
			break;
		}
	}
}

void kuFieldWindow::Draw(int, float, float) {
	kuStr value;
	if (StateText(text, value)) {
		text.text = value;
	}
	const int len = text.Length();
	cursorPosition = gui != nullptr ? atoi(gui->GetStateString(cursorVar.c_str(), "0")) : 0;
	SetFont();
	// The measured cursor is the value from the state before the clamp below, so an out-of-range
	// position does not force a new measurement on every draw.
	if (len != measuredLength || cursorPosition != measuredCursor) {
		CalcPaintOffset(len);
	}
	// CalcPaintOffset runs up to len when no shorter prefix fits; the text is then drawn from its
	// start.
	if (paintOffset >= len) {
		paintOffset = 0;
	}
	if (len < cursorPosition) {
		cursorPosition = len;
	}
	// The cursor counts from the first byte drawn: position 9 with an offset of 3 becomes 6.
	// Without focus or showCursor it is -1, as in the draw call of the bind window.
	const int cursor = ((flags & WINFLAG_FOCUS) || showCursor) ? cursorPosition - paintOffset : -1;
	if (dc != nullptr) {
		dc->DrawTextA(text.c_str() + paintOffset, textScale, 0, foreColor.value, textRect, false, cursor);
	}
}
