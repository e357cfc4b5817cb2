// Simple windows: construction from the full window they replace, layout and drawing.

#include "ui/SimpleWindow.h"

#include <cstring>

#include "framework/decls/DeclManager.h"
#include "kulib/Lib.h"
#include "kulib/math/Rotation.h"
#include "renderer/materials/Material.h"
#include "ui/DeviceContext.h"
#include "ui/UserInterfaceLocal.h"
#include "ui/Window.h"
#include "ui/WindowShared.h"

namespace {

// Takes the binding and the value.
template <class T, class F>
void Take(T& to, const F& from) {
	// A binding needs both dictionary and name; an unbound variable has only its name to pass on.
	// The value is copied too, so the simple window has something to draw before its bindings are
	// next updated.
	if (from.IsBound()) {
		to.SetGuiInfo(from.GetDict(), from.RawName());
	} else {
		to.SetName(from.RawName());
	}
	to.value = from.value;
}
void Take(kuWinStr& to, const kuWinStr& from) {
	if (from.IsBound()) {
		to.SetGuiInfo(from.GetDict(), from.RawName());
	} else {
		to.SetName(from.RawName());
	}
	// String variables keep their content in text rather than value, so they need this overload of
	// their own.
	to.text = from.text;
}
void Take(kuWinBackground& to, const kuWinBackground& from) {
	// The casts select the string overload; without them this function would call itself
	// endlessly.
	Take(static_cast<kuWinStr&>(to), static_cast<const kuWinStr&>(from));
	to.ownText = from.ownText;
}

}  // namespace

// Plain fields are copied directly and window variables go through Take, which keeps their
// bindings. The background is settled after that, because it depends on the name just taken.
kuSimpleWindow::kuSimpleWindow(kuWindow* win) {
	gui = win->gui;
	flags = win->flags;
	drawRect = win->drawRect;
	clientRect = win->clientRect;
	textRect = win->textRect;
	origin = win->origin;
	font = win->font;
	name = win->name;
	matScalex = win->matScalex;
	matScaley = win->matScaley;
	borderSize = win->borderSize;
	textAlign = win->textAlign;
	textAlignx = win->textAlignx;
	textAligny = win->textAligny;
	textShadow = win->textShadow;
	background = win->background;
	parent = win->parent;
	Take(text, win->text);
	Take(visible, win->visible);
	Take(rect, win->rect);
	Take(backColor, win->backColor);
	Take(matColor, win->matColor);
	Take(foreColor, win->foreColor);
	Take(borderColor, win->borderColor);
	Take(textScale, win->textScale);
	Take(rotate, win->rotate);
	Take(backGroundName, win->backGroundName);
	Take(hideCursor, win->hideCursor);
	// Only the value of shear is taken, without a name or a binding.
	shear.value = win->shear;
	// A bound name is refreshed before the lookup, so the material is searched under its current
	// text.
	if (backGroundName.IsBound()) {
		backGroundName.Update();
	}
	// With an empty name, or before the declaration manager exists, the material pointer copied
	// from the full window stays in use.
	if (backGroundName.Length() > 0 && declManager != nullptr) {
		background = declManager->FindMaterial(backGroundName.c_str());
		if (background != nullptr && background->GetState() != DS_DEFAULTED) {
			background->SetSort(SORT_GUI);
		}
	}
	// This passes the address of a member, so the window must stay where it is in memory for as
	// long as the slot is in use.
	backGroundName.SetMaterialSlot(&background);
	if (parent != nullptr) {
		kuWinVar* bound[] = {&text,        &visible,   &rect,   &backColor, &matColor,      &foreColor,
		                     &borderColor, &textScale, &rotate, &shear,     &backGroundName};
		// Only bound variables go on the parent's update list; the others keep the values taken
		// above. The parent receives addresses of members of this window.
		for (kuWinVar* v : bound) {
			if (v->IsBound()) {
				parent->AddUpdateVar(v);
			}
		}
	}
}

kuWinVar* kuSimpleWindow::GetWinVarByName(const char* _name) {
	return Window_NamedVar(_name, {{"background", &backGroundName},
	                               {"visible", &visible},
	                               {"rect", &rect},
	                               {"backColor", &backColor},
	                               {"matColor", &matColor},
	                               {"foreColor", &foreColor},
	                               {"borderColor", &borderColor},
	                               {"textScale", &textScale},
	                               {"rotate", &rotate},
	                               {"shear", &shear},
	                               {"text", &text}});
}

int kuSimpleWindow::GetWinVarOffset(kuWinVar* wv, drawWin_t* owner) {
	struct code_t {
		kuWinVar* var;
		int code;
	} const codes[] = {{&rect, 264},        {&backColor, 312}, {&matColor, 360}, {&foreColor, 408},
	                   {&borderColor, 456}, {&textScale, 504}, {&rotate, 536}};
	// The variable is recognised by its address, not by name or value. The codes are fixed
	// numbers, independent of this class's layout, and owner is filled in only on a match.
	for (const code_t& c : codes) {
		if (c.var == wv) {
			if (owner != nullptr) {
				owner->simp = this;
			}
			return c.code;
		}
	}
	return -1;
}

int kuSimpleWindow::Size() const {
	return (int)sizeof(*this) + kuGuiStrHeap(name) + kuGuiStrHeap(text.text) + kuGuiStrHeap(backGroundName.ownText) +
	       (int)strlen(text.RawName()) + (int)strlen(backGroundName.RawName());
}

// ----- layout and drawing -----

void kuSimpleWindow::CalcClientRect(float xofs, float yofs) {
	const kuRectangle& r = rect.value;
	drawRect = r;
	// An inverted rectangle is placed by its lower right corner: (100, 100) with size 30 x 20 is
	// drawn from (70, 80), size unchanged.
	if (flags & WINFLAG_INVERTRECT) {
		drawRect.x = r.x - r.w;
		drawRect.y = r.y - r.h;
	}
	drawRect.x += xofs;
	drawRect.y += yofs;
	Window_InsetRects(r, flags, borderSize, textAlignx, textAligny, drawRect, clientRect, textRect);
	// The centre is taken from rect, without the offsets: (100, 50) with size 40 x 20 gives (120,
	// 60). SetupTransforms therefore receives the draw position separately.
	origin = kuVec2(r.x + r.w / 2, r.y + r.h / 2);
}

void kuSimpleWindow::SetupTransforms(float x, float y) {
	Window_SetupTransforms(origin, x, y, rotate.value, shear.value);
}

void kuSimpleWindow::DrawBackground(const kuRectangle& r) {
	// The color fill comes first so that the material lies over it. An alpha of 0 skips either
	// one.
	if (backColor.value.w > 0.0f) {
		dc->DrawFilledRect(r.x, r.y, r.w, r.h, backColor.value);
	}
	if (background != nullptr && matColor.value.w > 0.0f) {
		Window_DrawMaterial(r, background, matColor.value, matScalex, matScaley, flags);
	}
}

void kuSimpleWindow::DrawBorderAndCaption(const kuRectangle& r) {
	// Only the border is drawn here; the text follows separately in Redraw.
	if ((flags & WINFLAG_BORDER) && borderSize != 0.0f) {
		dc->DrawRect(r.x, r.y, r.w, r.h, borderSize, borderColor.value);
	}
}

void kuSimpleWindow::Redraw(float x, float y) {
	if (!visible.value || dc == nullptr) {
		return;
	}
	// The layout is computed anew at every visible draw, so a changed rect takes effect at once.
	// It starts without an offset, and the position is added to the three rectangles below.
	CalcClientRect(0, 0);
	dc->SetCurrentFont(font);
	drawRect.x += x;
	drawRect.y += y;
	clientRect.x += x;
	clientRect.y += y;
	textRect.x += x;
	textRect.y += y;
	SetupTransforms(x, y);
	if (flags & WINFLAG_NOCLIP) {
		dc->EnableClipping(false);
	}
	DrawBackground(drawRect);
	DrawBorderAndCaption(drawRect);
	Window_DrawText(text.c_str(), textScale, textAlign, foreColor.value, textRect, textShadow, flags);
	// The transform belongs to the shared device context; left in place, it would also turn and
	// shear whatever is drawn next.
	dc->SetTransformInfo(vec3_origin, mat3_identity);
	if (flags & WINFLAG_NOCLIP) {
		dc->EnableClipping(true);
	}
	// Taking the position off again leaves the rectangles relative to the caller's origin between
	// draws, as CalcClientRect made them.
	drawRect.x -= x;
	drawRect.y -= y;
	clientRect.x -= x;
	clientRect.y -= y;
	textRect.x -= x;
	textRect.y -= y;
}
