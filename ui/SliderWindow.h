#ifndef UI_SLIDERWINDOW_H
#define UI_SLIDERWINDOW_H

// kuSliderWindow: a thumb on a horizontal or vertical track holding a value between low and high,
// mirrored into a console variable through the GUI state key named by "cvar". Made in code with
// InitWithDefaults it is the scroll bar of a list or edit window, reporting every move to its
// buddy instead of a console variable.

#include "ui/Window.h"

class kuCVar;

class kuSliderWindow : public kuWindow {
public:
	explicit kuSliderWindow(kuUserInterfaceLocal* gui);

	int Allocated() override { return kuWindow::Allocated(); }
	kuWinVar* GetWinVarByName(const char* name, bool fixup = false, drawWin_t** owner = nullptr) override;
	const char* HandleEvent(const sysEvent_t* event, bool* updateVisuals) override;
	void PostParse() override;
	void Activate(bool activate, kuStr& act) override;
	void Draw(int time, float x, float y) override;
	void DrawBackground(const kuRectangle& drawRect) override;
	const char* RouteMouseCoords(float xd, float yd) override;
	void SetBuddy(kuWindow* buddy) override { this->buddy = buddy; }
	void RunNamedEvent(const char* eventName) override;
	bool ParseInternalVar(const char* name, kuTokenParser* src) override;

	void InitWithDefaults(const char* name, const kuRectangle& rect, const kuVec4& foreColor, const kuVec4& matColor,
	                      const char* background, const char* thumbShader, bool vertical, bool scrollbar);
	void SetRange(float low, float high, float step) {
		this->low = low;
		this->high = high;
		stepSize = step;
	}
	void SetValue(float v) { value = v; }
	float GetValue() const { return value.value; }
	float GetLow() const { return low; }
	float GetHigh() const { return high; }
	const kuRectangle& GetThumbRect() const { return thumbRect; }
	// Reads the console variable into the value (read) or writes the value to it.
	void UpdateCvar(bool read, bool force = false);

	kuWinFloat value;
	float low = 0, high = 100;
	float thumbWidth = 0, thumbHeight = 0;
	float stepSize = 1;
	kuRectangle thumbRect;
	const kuMaterial* thumbMaterial = nullptr;
	bool vertical = false;
	bool verticalFlip = false;
	bool scrollbar = false;
	kuStr thumbShader;
	kuWinStr cvar;
	kuWindow* buddy = nullptr;
	kuCVar* boundCvar = nullptr;
	kuWinBool liveUpdate;
	kuWinStr cvarGroup;

private:
	void SliderInit();
	void InitCvar();
	void TakeThumbSize();
	// The cvar key takes the value (or the buddy hears of it).
	void Report();
};

#endif
