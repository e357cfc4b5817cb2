// kuWindow persistence: the save-game record of a window subtree, transitions named by owner and
// code, and rebuilding a window from a key/value dictionary.

#include <memory>

#include "framework/Common.h"
#include "framework/decls/DeclManager.h"
#include "kulib/Dict.h"
#include "kulib/File.h"
#include "kulib/Parser.h"
#include "renderer/Font.h"
#include "renderer/RenderSystem.h"
#include "renderer/materials/Material.h"
#include "ui/GuiScript.h"
#include "ui/SimpleWindow.h"
#include "ui/TimeLineEvent.h"
#include "ui/TokenParser.h"
#include "ui/UserInterfaceLocal.h"
#include "ui/Window.h"

namespace {

// Succeeds when exactly n bytes arrive. A short read counts as failure, which is how the readers
// below notice a record that ends too early.
bool ReadRaw(kuFile* f, void* to, int n) {
	return f->Read(to, n) == n;
}

// Writes the in-memory bytes of v, so the width and layout of the type become part of the record.
// Changing a member's type changes the format, and the matching ReadRaw must use a type of the
// same size.
template <class T>
void WriteRaw(kuFile* f, const T& v) {
	f->Write(&v, sizeof(v));
}

template <class T>
bool ReadRaw(kuFile* f, T& v) {
	return ReadRaw(f, &v, sizeof(v));
}

// The part of a transition record after its owner name.
const int TRANSITION_BODY_BYTES = 108;

const char* SaveGuiName(const kuUserInterfaceLocal* gui) {
	return gui != nullptr ? gui->GetSourceFile() : "";
}

// Maps a saved code to a variable of a full window. The numbers are part of the save format and
// have to agree with what GetWinVarOffset hands to WriteSaveGameTransition. A code outside the
// table gives null, and FixupTransitions then drops the transition.
kuWinVar* FullWindowVar(kuWindow* w, int code) {
	switch (code) {
		case 352:
			return &w->rect;
		case 400:
			return &w->backColor;
		case 448:
			return &w->matColor;
		case 496:
			return &w->foreColor;
		case 544:
			return &w->hoverColor;
		case 592:
			return &w->borderColor;
		case 640:
			return &w->textScale;
		case 672:
			return &w->rotate;
		default:
			return nullptr;
	}
}

// The same mapping for a simple window, with its own numbers: backColor is 312 here but 400 in a
// full window, and there is no hoverColor. The caller must therefore know which kind of owner it
// has before it looks up a code.
kuWinVar* SimpleWindowVar(kuSimpleWindow* w, int code) {
	switch (code) {
		case 264:
			return &w->rect;
		case 312:
			return &w->backColor;
		case 360:
			return &w->matColor;
		case 408:
			return &w->foreColor;
		case 456:
			return &w->borderColor;
		case 504:
			return &w->textScale;
		case 536:
			return &w->rotate;
		default:
			return nullptr;
	}
}

// A missing font is stored as an empty name, so the record has a string in this place either way.
void WriteFontName(kuFile* f, const kuFont* font) {
	f->WriteString(font != nullptr ? font->GetName() : "");
}

// The name is consumed even when there is no render system, which keeps the stream in step. In
// that case the font pointer is left as it was.
bool ReadFontName(kuFile* f, kuFont*& font) {
	kuStr fontName;
	if (!kuWindow::ReadSaveGameString(fontName, f)) {
		return false;
	}
	if (renderSystem != nullptr) {
		font = renderSystem->RegisterFont(fontName.c_str());
	}
	return true;
}

// text and backGroundName: the evaluate byte and the text, characters only for a length above 0.
bool ReadKeptText(kuFile* f, kuWinVar& var, kuStr& text, bool* stored) {
	uint8_t eval = 0;
	kuStr s;
	if (!ReadRaw(f, eval) || !kuWindow::ReadSaveGameString(s, f)) {
		return false;
	}
	var.SetEval(eval != 0);
	*stored = s.Length() > 0;
	if (*stored) {
		text = s;
	}
	return true;
}

}  // namespace

// ----- strings and transitions -----

void kuWindow::WriteSaveGameString(const char* s, kuFile* f) {
	const int len = (int)strlen(s);
	f->Write(&len, sizeof(len));
	f->Write(s, len);
}

// Returns false only when the file runs out. A negative length is reported and yields an empty
// string with a true result, so reading goes on right after the length field.
bool kuWindow::ReadSaveGameString(kuStr& s, kuFile* f) {
	int len = 0;
	if (!ReadRaw(f, len)) {
		return false;
	}
	s.Empty();
	if (len < 0) {
		common->Warning("kuWindow::ReadSaveGameString: invalid length");
		return true;
	}
	// in pieces, so that a length the file cannot back fails at its end instead of allocating it
	char buffer[1024];
	while (len > 0) {
		// A length of 2500 is read as 1024, 1024 and 452 bytes.
		const int n = len < (int)sizeof(buffer) ? len : (int)sizeof(buffer);
		if (!ReadRaw(f, buffer, n)) {
			return false;
		}
		// The buffer has no terminating zero, so the characters are appended one at a time by
		// count.
		for (int i = 0; i < n; i++) {
			s.Append(buffer[i]);
		}
		len -= n;
	}
	return true;
}

// Pointers do not survive a save, so the target variable is stored as a code plus the name of the
// window that owns it. A transition that cannot be described this way is written as a lone -1,
// which still counts as one record.
void kuWindow::WriteSaveGameTransition(kuTransitionData& t, kuFile* f) {
	kuWindow* desktop = Desktop();
	drawWin_t owner;
	// The lookup fills in owner with either a full or a simple window. Without a desktop the code
	// is -1 and the function ends in the -1 record below.
	const int code = desktop != nullptr ? desktop->GetWinVarOffset(t.var, &owner) : -1;
	const char* ownerName = owner.win != nullptr    ? owner.win->GetName()
	                        : owner.simp != nullptr ? owner.simp->GetName()
	                                                : "";
	// the reader finds the owner by its name: a name that leads to another window cannot be kept
	const drawWin_t* found = code != -1 ? desktop->FindChildByName(ownerName) : nullptr;
	// With two windows of the same name the lookup may return the other one; comparing both
	// pointers catches that, so the value is not restored into the wrong window.
	if (found == nullptr || found->win != owner.win || found->simp != owner.simp) {
		WriteRaw(f, -1);
		return;
	}
	WriteRaw(f, code);
	WriteSaveGameString(ownerName, f);
	// From here on 108 bytes follow, in the order in which ReadSaveGameTransition takes them
	// apart.
	WriteRaw(f, t.startTime);
	WriteRaw(f, t.accelTime);
	WriteRaw(f, t.linearTime);
	WriteRaw(f, t.decelTime);
	WriteRaw(f, t.startValue);
	WriteRaw(f, t.endValue);
	const kuExtrapolate<kuVec4>& ex = t.extrapolation;
	WriteRaw(f, ex.extrapolationType);
	WriteRaw(f, ex.startTime);
	WriteRaw(f, ex.duration);
	WriteRaw(f, ex.startValue);
	WriteRaw(f, ex.baseSpeed);
	WriteRaw(f, ex.speed);
}

// Reads one record but leaves var null: the owner may be a window whose own record comes later in
// the file. Owner name and code are kept in t for FixupTransitions to resolve. A true result with
// targetCode -1 means an empty record that the caller has to skip.
bool kuWindow::ReadSaveGameTransition(kuTransitionData& t, kuFile* f) {
	int code = 0;
	if (!ReadRaw(f, code)) {
		return false;
	}
	t.var = nullptr;
	t.ownerName.Empty();
	t.targetCode = code;
	if (code == -1) {
		return true;
	}
	kuStr owner;
	uint8_t body[TRANSITION_BODY_BYTES];
	// The body is read in one piece before anything is copied, so a short file leaves the times
	// and values of t untouched.
	if (!ReadSaveGameString(owner, f) || !ReadRaw(f, body, sizeof(body))) {
		return false;
	}
	const uint8_t* p = body;
	// Copies the next n bytes and moves on. It does not check the end of the buffer, so the sizes
	// below must add up to TRANSITION_BODY_BYTES.
	auto take = [&p](void* to, size_t n) {
		memcpy(to, p, n);
		p += n;
	};
	take(&t.startTime, 4);
	take(&t.accelTime, 4);
	take(&t.linearTime, 4);
	take(&t.decelTime, 4);
	take(&t.startValue, 16);
	take(&t.endValue, 16);
	kuExtrapolate<kuVec4>& ex = t.extrapolation;
	take(&ex.extrapolationType, 4);
	take(&ex.startTime, 4);
	take(&ex.duration, 4);
	take(&ex.startValue, 16);
	take(&ex.baseSpeed, 16);
	take(&ex.speed, 16);
	// the owner's name stands in for the variable until FixupTransitions
	t.ownerName = owner;
	return true;
}

// Turns the owner names left by the read back into variable pointers, for this window and then its
// children. It has to run after the whole tree is read, since an owner can sit anywhere below the
// desktop and window names are themselves restored from the records.
void kuWindow::FixupTransitions() {
	kuWindow* desktop = Desktop();
	for (int i = 0; i < transitions.Num(); i++) {
		kuTransitionData& t = transitions[i];
		if (t.ownerName.Length() == 0 && t.var != nullptr) {
			continue;  // a transition started since the read
		}
		kuWinVar* var = nullptr;
		drawWin_t* owner = nullptr;
		if (desktop != nullptr) {
			owner = desktop->FindChildByName(t.ownerName.c_str());
		}
		// The kind of owner picks the code table, as the same number can mean different things in
		// the two.
		if (owner != nullptr && owner->win != nullptr) {
			var = FullWindowVar(owner->win, t.targetCode);
		} else if (owner != nullptr && owner->simp != nullptr) {
			var = SimpleWindowVar(owner->simp, t.targetCode);
		}
		// Clearing the name marks the entry as resolved, so a later call passes over it by the
		// check above.
		t.ownerName.Empty();
		if (var == nullptr) {
			// The owner is gone or the code is unknown. Removing the entry moves the next one into
			// slot i, so i steps back to avoid skipping it.
			transitions.RemoveIndex(i);
			i--;
			continue;
		}
		t.var = var;
	}
	for (kuWindow* child : children) {
		child->FixupTransitions();
	}
}

// ----- the window record -----

void kuSimpleWindow::WriteToSaveGame(kuFile* f) {
	WriteRaw(f, flags);
	WriteRaw(f, drawRect);
	WriteRaw(f, clientRect);
	WriteRaw(f, textRect);
	WriteRaw(f, origin);
	WriteRaw(f, matScalex);
	WriteRaw(f, matScaley);
	WriteRaw(f, borderSize);
	// Widened to 32 bits for the record; the reader takes it back through an int32_t and narrows
	// it to int8_t.
	WriteRaw(f, (int32_t)textAlign);
	WriteRaw(f, textAlignx);
	WriteRaw(f, textAligny);
	WriteRaw(f, (int32_t)textShadow);
	WriteFontName(f, font);
	text.WriteToSaveGame(f);
	visible.WriteToSaveGame(f);
	rect.WriteToSaveGame(f);
	backColor.WriteToSaveGame(f);
	matColor.WriteToSaveGame(f);
	foreColor.WriteToSaveGame(f);
	borderColor.WriteToSaveGame(f);
	textScale.WriteToSaveGame(f);
	rotate.WriteToSaveGame(f);
	shear.WriteToSaveGame(f);
	backGroundName.WriteToSaveGame(f);
	kuWindow::WriteSaveGameString(background != nullptr ? background->GetName() : "", f);
}

// Mirrors WriteToSaveGame. It gives no warning of its own for a short record: the kuWindow that
// owns this one reports it. Fields read before the failure keep their new values.
bool kuSimpleWindow::ReadFromSaveGame(kuFile* f) {
	int32_t align = 0, shadow = 0;
	// The || chain evaluates left to right and stops at the first failure, so the order of the
	// terms is the order of the bytes in the file.
	if (!ReadRaw(f, flags) || !ReadRaw(f, drawRect) || !ReadRaw(f, clientRect) || !ReadRaw(f, textRect) ||
	    !ReadRaw(f, origin) || !ReadRaw(f, matScalex) || !ReadRaw(f, matScaley) || !ReadRaw(f, borderSize) ||
	    !ReadRaw(f, align) || !ReadRaw(f, textAlignx) || !ReadRaw(f, textAligny) || !ReadRaw(f, shadow) ||
	    !ReadFontName(f, font) || !text.ReadFromSaveGame(f) || !visible.ReadFromSaveGame(f) ||
	    !rect.ReadFromSaveGame(f) || !backColor.ReadFromSaveGame(f) || !matColor.ReadFromSaveGame(f) ||
	    !foreColor.ReadFromSaveGame(f) || !borderColor.ReadFromSaveGame(f) || !textScale.ReadFromSaveGame(f) ||
	    !rotate.ReadFromSaveGame(f) || !shear.ReadFromSaveGame(f) || !backGroundName.ReadFromSaveGame(f)) {
		return false;
	}
	textAlign = (int8_t)align;
	textShadow = (int8_t)shadow;
	kuStr matName;
	if (!kuWindow::ReadSaveGameString(matName, f)) {
		return false;
	}
	// An empty name means the window had no material, so a background set before the load is
	// removed.
	background = nullptr;
	if (matName.Length() > 0 && declManager != nullptr) {
		const kuMaterial* m = declManager->FindMaterial(matName.c_str(), true);
		if (m != nullptr) {
			m->SetSort(SORT_GUI);
		}
		background = m;
	}
	return true;
}

// Writes this window and, through the draw list, everything below it. Variables, scripts and
// events go out without names of their kind or counts, so the record can only be read into a tree
// built from the same window description.
void kuWindow::WriteToSaveGame(kuFile* f) {
	WriteSaveGameString(cmd.c_str(), f);
	WriteRaw(f, actualX);
	WriteRaw(f, actualY);
	WriteRaw(f, childIndex);
	WriteRaw(f, flags);
	WriteRaw(f, lastRunTime);
	WriteRaw(f, drawRect);
	WriteRaw(f, clientRect);
	WriteRaw(f, origin);
	WriteRaw(f, timeLineStart);
	WriteRaw(f, xOffset);
	WriteRaw(f, yOffset);
	WriteRaw(f, cursor);
	WriteRaw(f, forceAspectWidth);
	WriteRaw(f, forceAspectHeight);
	WriteRaw(f, matScalex);
	WriteRaw(f, matScaley);
	WriteRaw(f, borderSize);
	WriteRaw(f, textAlign);
	WriteRaw(f, textAlignx);
	WriteRaw(f, textAligny);
	WriteRaw(f, textShadow);
	WriteRaw(f, shear);
	WriteFontName(f, font);
	WriteSaveGameString(name.c_str(), f);
	WriteSaveGameString(comment.c_str(), f);
	for (kuWinVar* v :
	     {static_cast<kuWinVar*>(&noTime), static_cast<kuWinVar*>(&visible), static_cast<kuWinVar*>(&rect),
	      static_cast<kuWinVar*>(&backColor), static_cast<kuWinVar*>(&matColor), static_cast<kuWinVar*>(&foreColor),
	      static_cast<kuWinVar*>(&hoverColor), static_cast<kuWinVar*>(&borderColor), static_cast<kuWinVar*>(&textScale),
	      static_cast<kuWinVar*>(&noEvents), static_cast<kuWinVar*>(&rotate)}) {
		v->WriteToSaveGame(f);
	}
	text.WriteToSaveGame(f);
	backGroundName.WriteToSaveGame(f);
	hideCursor.WriteToSaveGame(f);
	// No count is written: the reader walks its own definedVars and expects the same number in the
	// same order.
	for (kuWinVar* v : definedVars) {
		v->WriteToSaveGame(f);
	}
	WriteRaw(f, textRect);
	const kuWindow* named[3] = {focusedChild, captureChild, overChild};
	for (const kuWindow* w : named) {
		// Pointers to children are stored as their index, with -1 for none.
		WriteRaw(f, w != nullptr ? w->childIndex : -1);
	}
	for (kuGuiScriptList* s : scripts) {
		// An empty script slot writes nothing, and the reader skips the same slots.
		if (s != nullptr) {
			s->WriteToSaveGame(f);
		}
	}
	for (kuTimeLineEvent* ev : timeLineEvents) {
		const uint8_t pending = ev->pending ? 1 : 0;
		WriteRaw(f, pending);
		WriteRaw(f, ev->time);
		if (ev->event != nullptr) {
			ev->event->WriteToSaveGame(f);
		}
	}
	// The count includes transitions that end up as a -1 record, which keeps it equal to the
	// number of records that follow.
	WriteRaw(f, transitions.Num());
	for (kuTransitionData& t : transitions) {
		WriteSaveGameTransition(t, f);
	}
	for (namedEvent_t* ev : namedEvents) {
		WriteSaveGameString(ev->name.c_str(), f);
		if (ev->event != nullptr) {
			ev->event->WriteToSaveGame(f);
		}
	}
	registers.WriteToSaveGame(f);
	// The value is written even without a background, as -1, because the reader expects an int
	// here regardless.
	f->WriteInt(background != nullptr ? background->GetCinematicStartTime() : -1);
	// The draw list mixes simple and full windows, and its order fixes the order of the nested
	// records.
	for (drawWin_t& d : drawList) {
		if (d.simp != nullptr) {
			d.simp->WriteToSaveGame(f);
		} else if (d.win != nullptr) {
			d.win->WriteToSaveGame(f);
		}
	}
}

// Reads a record into a window that already exists with its children, scripts and events; it
// creates none of them. On false the window is partly overwritten, since nothing read so far is
// rolled back.
bool kuWindow::ReadFromSaveGame(kuFile* f) {
	// Running transitions belong to the state before the load and would otherwise mix with the
	// saved ones.
	transitions.Clear();
	// which window is the desktop is the GUI's make-up, not its state: a damaged record must not
	// move it, or the transitions would be fixed up before all windows are read, or never
	const auto desktopFlag = flags & WINFLAG_DESKTOP;
	auto damaged = [this]() {
		common->Warning("Save record of window '%s' in gui '%s' is short or does not match its description",
		                name.c_str(), SaveGuiName(gui));
		return false;
	};
	// a window keeps its place among its parent's children: a record that gives another would have the parent's
	// focus named by a number no window of a later read holds
	int savedIndex = 0;
	if (!ReadSaveGameString(cmd, f) || !ReadRaw(f, actualX) || !ReadRaw(f, actualY) || !ReadRaw(f, savedIndex) ||
	    savedIndex != childIndex || !ReadRaw(f, flags) || !ReadRaw(f, lastRunTime) || !ReadRaw(f, drawRect) ||
	    !ReadRaw(f, clientRect) || !ReadRaw(f, origin) || !ReadRaw(f, timeLineStart) || !ReadRaw(f, xOffset) ||
	    !ReadRaw(f, yOffset) || !ReadRaw(f, cursor) || !ReadRaw(f, forceAspectWidth) ||
	    !ReadRaw(f, forceAspectHeight) || !ReadRaw(f, matScalex) || !ReadRaw(f, matScaley) || !ReadRaw(f, borderSize) ||
	    !ReadRaw(f, textAlign) || !ReadRaw(f, textAlignx) || !ReadRaw(f, textAligny) || !ReadRaw(f, textShadow) ||
	    !ReadRaw(f, shear) || !ReadFontName(f, font) || !ReadSaveGameString(name, f) ||
	    !ReadSaveGameString(comment, f)) {
		// The failure may have come after flags was overwritten, so the desktop bit is put back on
		// this path too.
		flags = (flags & ~WINFLAG_DESKTOP) | desktopFlag;
		return damaged();
	}
	flags = (flags & ~WINFLAG_DESKTOP) | desktopFlag;
	for (kuWinVar* v :
	     {static_cast<kuWinVar*>(&noTime), static_cast<kuWinVar*>(&visible), static_cast<kuWinVar*>(&rect),
	      static_cast<kuWinVar*>(&backColor), static_cast<kuWinVar*>(&matColor), static_cast<kuWinVar*>(&foreColor),
	      static_cast<kuWinVar*>(&hoverColor), static_cast<kuWinVar*>(&borderColor), static_cast<kuWinVar*>(&textScale),
	      static_cast<kuWinVar*>(&noEvents), static_cast<kuWinVar*>(&rotate)}) {
		if (!v->ReadFromSaveGame(f)) {
			return damaged();
		}
	}
	bool stored = false;
	// Both calls set stored and the second one wins, so below it tells whether a background name
	// was saved.
	if (!ReadKeptText(f, text, text.text, &stored) ||
	    !ReadKeptText(f, backGroundName, backGroundName.ownText, &stored)) {
		return damaged();
	}
	// The material is looked up again from the restored name only if the variable is tied to a
	// material; otherwise background stays as it is.
	if (backGroundName.HasMaterialSlot()) {
		background = stored && declManager != nullptr ? declManager->FindMaterial(backGroundName.ownText.c_str(), true)
		                                              : nullptr;
	}
	if (!hideCursor.ReadFromSaveGame(f)) {
		return damaged();
	}
	for (kuWinVar* v : definedVars) {
		if (!v->ReadFromSaveGame(f)) {
			return damaged();
		}
	}
	int named[3];
	if (!ReadRaw(f, textRect) || !ReadRaw(f, named)) {
		return damaged();
	}
	// only direct children can be named by their index
	kuWindow** slots[3] = {&focusedChild, &captureChild, &overChild};
	for (int i = 0; i < 3; i++) {
		// The number comes from the file, so it is checked against the child list before it is
		// used as an index; -1 fails the check as well.
		if (named[i] >= 0 && named[i] < children.Num()) {
			*slots[i] = children[named[i]];
		}
	}
	for (kuGuiScriptList* s : scripts) {
		if (s != nullptr && !s->ReadFromSaveGame(f)) {
			return damaged();
		}
	}
	for (kuTimeLineEvent* ev : timeLineEvents) {
		uint8_t pending = 0;
		if (!ReadRaw(f, pending) || !ReadRaw(f, ev->time) ||
		    (ev->event != nullptr && !ev->event->ReadFromSaveGame(f))) {
			return damaged();
		}
		ev->pending = pending != 0;
	}
	int count = 0;
	if (!ReadRaw(f, count) || count < 0) {
		return damaged();
	}
	// each record is read before it is kept, so a count the file cannot back fails at its end
	for (int i = 0; i < count; i++) {
		kuTransitionData t;
		if (!ReadSaveGameTransition(t, f)) {
			return damaged();
		}
		// The -1 records are dropped here. An entry without an owner name would give
		// FixupTransitions nothing to search for.
		if (t.targetCode != -1 && t.ownerName.Length() > 0) {
			transitions.Append(t);
		}
	}
	for (namedEvent_t* ev : namedEvents) {
		if (!ReadSaveGameString(ev->name, f) || (ev->event != nullptr && !ev->event->ReadFromSaveGame(f))) {
			return damaged();
		}
	}
	int cinematicTime = 0;
	// ReadInt returns the number of bytes it read, so anything but 4 is a short file.
	if (!registers.ReadFromSaveGame(f) || f->ReadInt(cinematicTime) != 4) {
		return damaged();
	}
	if (background != nullptr) {
		background->ResetCinematicTime(cinematicTime);
	}
	for (drawWin_t& d : drawList) {
		// A simple window fails silently, so its parent reports it. A full window has already
		// warned with its own name, and its parents just pass the failure up without repeating it.
		if (d.simp != nullptr && !d.simp->ReadFromSaveGame(f)) {
			return damaged();
		}
		if (d.win != nullptr && !d.win->ReadFromSaveGame(f)) {
			return false;
		}
	}
	// Only the desktop does this, once the loop above has read the whole tree; a child doing it
	// earlier could look for owners that are not restored yet.
	if (flags & WINFLAG_DESKTOP) {
		FixupTransitions();
	}
	return true;
}

// ----- dictionaries -----

void kuWindow::ArchiveToDictionary(kuDict* dict, bool /*useNames*/) {
	for (kuWindow* child : children) {
		child->ArchiveToDictionary(dict, true);
	}
}

void kuWindow::InitFromDictionary(kuDict* dict, bool /*byName*/) {
	for (kuWindow* child : children) {
		child->InitFromDictionary(dict, true);
	}
}

// Rebuilds the window from text pairs. Defaults are set and the old registers and expressions
// dropped first, so a key missing from the dictionary falls back to its default rather than
// keeping its earlier value.
bool kuWindow::UpdateFromDictionary(kuDict& d) {
	SetDefaults();
	registers.Reset();
	expressionRegisters.Clear();
	expressionOps.Clear();
	for (int i = 0; i < d.GetNumKeyVals(); i++) {
		const kuKeyValue* kv = d.GetKeyVal(i);
		// The name is taken over as plain text and does not go through the parser.
		if (kv->GetKey().Icmp("name") == 0) {
			name = kv->GetValue();
			continue;
		}
		// Each value gets its own parser and token list, so leftover tokens of one value cannot
		// run into the next key.
		kuParser src(LEXER_NOFATALERRORS | LEXER_NOSTRINGCONCAT | LEXER_ALLOWMULTICHARLITERALS |
		             LEXER_ALLOWBACKSLASHCONCAT);
		src.LoadMemory(kv->GetValue().c_str(), kv->GetValue().Length(), "");
		kuTokenParser tokens;
		tokens.LoadFromParser(src, "temp");
		tokens.StartParsing("temp");
		// Built-in keys are tried first; what ParseInternalVar does not accept is handled as a
		// register entry.
		if (!ParseInternalVar(kv->GetKey().c_str(), &tokens)) {
			ParseRegEntry(kv->GetKey().c_str(), &tokens);
		}
	}
	// Evaluated after the loop, when all keys have added their registers, and before
	// SetupFromState works with the results.
	if (expressionRegisters.Num() > 0) {
		EvalRegs(-1, true);
	}
	SetupFromState();
	PostParse();
	return true;
}
