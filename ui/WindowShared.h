#ifndef UI_WINDOWSHARED_H
#define UI_WINDOWSHARED_H

// Steps the window kinds share: layout and drawing of full and simple windows (on the device
// context), named variables and the scroll bar of list and edit windows. Private to ui/.

#include <cstdint>
#include <initializer_list>

#include "kulib/math/Vector.h"
#include "ui/Rectangle.h"

class kuMaterial;
class kuSliderWindow;
class kuWinVar;
class kuWindow;

struct kuNamedWinVar {
	const char* name;
	kuWinVar* var;
};

// The variable of the list with this name, in any case; null when none has it.
kuWinVar* Window_NamedVar(const char* name, std::initializer_list<kuNamedWinVar> vars);

// Makes the scroll bar of a list or edit window along the right or bottom edge of its client
// rectangle and the window's child, reporting to it; returns the bar's breadth.
float Window_InitScroller(kuWindow* owner, kuSliderWindow* scrollBar, bool horizontal);

// The client rectangle (the draw rectangle inside the border) and the text rectangle inside that;
// an empty rect leaves the client rectangle the draw rectangle and the text rectangle as it was.
void Window_InsetRects(const kuRectangle& r, uint32_t flags, float borderSize, float textAlignx, float textAligny,
                       const kuRectangle& drawRect, kuRectangle& clientRect, kuRectangle& textRect);
// The device context's transform for the rotation and shear about the origin moved by (x, y).
void Window_SetupTransforms(const kuVec2& origin, float x, float y, float rotate, const kuVec2& shear);
// The background material over r, its scale natural to its image when the flags ask for it.
void Window_DrawMaterial(const kuRectangle& r, const kuMaterial* background, const kuVec4& color, float matScalex,
                         float matScaley, uint32_t flags);
// The text in its rectangle, after its shadow when it has one.
void Window_DrawText(const char* text, float scale, int align, const kuVec4& color, const kuRectangle& textRect,
                     int textShadow, uint32_t flags);

#endif
