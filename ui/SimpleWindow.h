#ifndef UI_SIMPLEWINDOW_H
#define UI_SIMPLEWINDOW_H

// kuSimpleWindow: a window that only draws, flattened from a full window at parse time so that
// the full window's lists and script slots exist only where they are needed.

#include "kulib/Str.h"
#include "ui/Rectangle.h"
#include "ui/Winvar.h"

class kuFile;
class kuFont;
class kuMaterial;
class kuUserInterfaceLocal;
class kuWindow;
struct drawWin_t;

class kuSimpleWindow {
public:
	explicit kuSimpleWindow(kuWindow* win);
	kuSimpleWindow(const kuSimpleWindow&) = delete;
	kuSimpleWindow& operator=(const kuSimpleWindow&) = delete;

	virtual ~kuSimpleWindow() {}
	virtual void WriteToSaveGame(kuFile* f);
	// False when the record is short.
	virtual bool ReadFromSaveGame(kuFile* f);

	// Draws the window with its client origin at (x, y) of the parent's client area.
	void Redraw(float x, float y);
	void SetupTransforms(float x, float y);
	// drawRect, clientRect, textRect and origin from rect; centring flags do not apply.
	void CalcClientRect(float xofs, float yofs);
	void DrawBackground(const kuRectangle& r);
	void DrawBorderAndCaption(const kuRectangle& r);
	void StateChanged(bool) {}

	kuWinVar* GetWinVarByName(const char* name);
	// The code naming one of the seven transition targets, with this window in the owner entry; else -1.
	int GetWinVarOffset(kuWinVar* wv, drawWin_t* owner);
	const char* GetName() const { return name.c_str(); }
	int Size() const;

	kuStr name;
	kuUserInterfaceLocal* gui = nullptr;
	uint32_t flags = 0;
	kuRectangle drawRect, clientRect, textRect;
	kuVec2 origin = kuVec2(0, 0);
	kuFont* font = nullptr;
	float matScalex = 1, matScaley = 1, borderSize = 0;
	int8_t textAlign = 0;
	float textAlignx = 0, textAligny = 0;
	int8_t textShadow = 0;
	const kuMaterial* background = nullptr;
	kuWindow* parent = nullptr;
	kuWinStr text;
	kuWinBool visible;
	kuWinRectangle rect;
	kuWinVec4 backColor, matColor, foreColor, borderColor;
	kuWinFloat textScale, rotate;
	kuWinVec2 shear;
	kuWinBackground backGroundName;
	kuWinBool hideCursor;
};

#endif
