#ifndef UI_RENDERWINDOW_H
#define UI_RENDERWINDOW_H

// kuRenderWindow: one model lit by one point light in a render world of the window's own, drawn
// from a fixed camera every time the window is drawn, with an optional looping animation. The
// light, model and camera follow eight window variables.

#include "renderer/world/RenderWorld.h"
#include "ui/Window.h"

class kuMD5Anim;

class kuRenderWindow : public kuWindow {
public:
	explicit kuRenderWindow(kuUserInterfaceLocal* gui);
	~kuRenderWindow() override;

	int Allocated() override { return kuWindow::Allocated(); }
	kuWinVar* GetWinVarByName(const char* name, bool fixup = false, drawWin_t** owner = nullptr) override;
	void PostParse() override { kuWindow::PostParse(); }
	void Draw(int time, float x, float y) override;
	bool ParseInternalVar(const char* name, kuTokenParser* src) override;

	// Rebuilds the world when needsRender asks for it.
	void PreRender();
	// Moves the light and the model and poses the animation for the GUI time.
	void Render(int time);
	// Sets the animation up once a model is there.
	void BuildAnimation(int time);

	renderView_s sceneView;
	kuRenderWorld* ownWorld = nullptr;
	renderEntity_s modelEntity;
	renderLight_s sceneLight;
	kuMD5Anim* animation = nullptr;
	int lightHandle = -1;
	int modelHandle = -1;
	kuWinStr model;
	kuWinStr anim;
	kuStr animClass;
	kuWinVec4 lightOrigin;
	kuWinVec4 lightColor;
	kuWinVec4 modelOrigin;
	kuWinVec4 modelRotate;
	kuWinVec4 viewOffset;
	kuWinBool needsRender;
	int animDuration = 0;
	int animEnd = -1;
	bool animPending = true;

private:
	void CommonInit();
	void FreeJoints();
	// Joints for the model and the animation from the editing services; false when none is found.
	bool SetUpAnimation(int time);
};

#endif
