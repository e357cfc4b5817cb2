#ifndef GAME_PLAYER_PLAYERVIEWFX_H
#define GAME_PLAYER_PLAYERVIEWFX_H

// The full-screen post-process effects over the local player's view. Each
// effect says when it wants to be on and draws itself over the captured scene
// ("_currentRender", and the 512 x 512 "_accum" for the two that accumulate);
// its fader blends it in and out; the manager renders the scene and runs them
// in a fixed order.

#include "kulib/Str.h"
#include "kulib/containers/List.h"
#include "kulib/math/Vector.h"

class kuMaterial;
class kuPlayerView;
class kuSaveGame;
class kuRestoreGame;
struct renderView_s;
class FullscreenFXManager;

// One ramp at a time on the slowed clock: 0 off, 1 ramping up, 2 ramping down, 3 fully on.
class FxFader {
public:
	enum { FX_STATE_OFF, FX_STATE_RAMPUP, FX_STATE_RAMPDOWN, FX_STATE_ON };

	// Advances the fader; true while alpha > 0.
	bool SetTriggerState(bool active);
	virtual void Save(kuSaveGame* savefile) const;
	virtual void Restore(kuRestoreGame* savefile);

	float GetAlpha() const { return alpha; }
	void SetFadeTime(int t) { msec = t; }
	int GetState() const { return fadeState; }

	int time = 0;
	int fadeState = FX_STATE_OFF;
	float alpha = 0.0f;
	int msec = 1000;
};

class FullscreenFX {
public:
	virtual ~FullscreenFX() = default;
	virtual void Initialize() = 0;
	virtual bool Active() = 0;
	virtual void HighQuality() = 0;
	virtual void LowQuality() {}
	virtual void AccumPass(const renderView_s*) {}
	virtual bool HasAccum() const { return false; }
	virtual void Save(kuSaveGame* savefile) const { fader.Save(savefile); }
	virtual void Restore(kuRestoreGame* savefile) { fader.Restore(savefile); }

	const kuStr& GetName() const { return name; }
	FxFader& GetFader() { return fader; }

	kuStr name;
	FxFader fader;
	FullscreenFXManager* fxman = nullptr;
};

class FullscreenFX_Abysstime : public FullscreenFX {
public:
	void Initialize() override;
	bool Active() override;
	void HighQuality() override;
	void AccumPass(const renderView_s* view) override;
	bool HasAccum() const override { return true; }
	void Restore(kuRestoreGame* savefile) override;
	int DetermineLevel() const;

	const kuMaterial* initMaterial = nullptr;
	const kuMaterial* captureMaterials[3] = {};
	const kuMaterial* drawMaterial = nullptr;
	bool clearAccumBuffer = true;
};

class FullscreenFX_Warp : public FullscreenFX {
public:
	struct WarpPolygon_t {
		kuVec4 outer1;  // x, y, s, t
		kuVec4 outer2;
		kuVec4 center;
	};
	void Initialize() override;
	bool Active() override { return grabberEnabled; }
	void HighQuality() override;
	void Save(kuSaveGame* savefile) const override;
	void Restore(kuRestoreGame* savefile) override;
	// On or off from now on the slowed clock.
	void EnableFX(bool enable);
	void DrawWarp(WarpPolygon_t wp, float interp);

	const kuMaterial* material = nullptr;
	bool grabberEnabled = false;
	int startWarpTime = 0;
};

class FullscreenFX_EnviroSuit : public FullscreenFX {
public:
	void Initialize() override;
	bool Active() override;
	void HighQuality() override;

	const kuMaterial* material = nullptr;
};

class FullscreenFX_DoubleVision : public FullscreenFX {
public:
	void Initialize() override;
	bool Active() override;
	void HighQuality() override;

	const kuMaterial* material = nullptr;
	int forcedOffset = 0;  // the swing drawn while forced on without double vision
};

class FullscreenFX_Multiplayer : public FullscreenFX {
public:
	void Initialize() override;
	bool Active() override;
	void HighQuality() override;
	void AccumPass(const renderView_s* view) override;
	bool HasAccum() const override { return true; }
	void Restore(kuRestoreGame* savefile) override;
	int DetermineLevel() const;

	const kuMaterial* initMaterial = nullptr;
	const kuMaterial* captureMaterial = nullptr;
	const kuMaterial* drawMaterial = nullptr;
	bool clearAccumBuffer = true;
};

class FullscreenFX_InfluenceVision : public FullscreenFX {
public:
	void Initialize() override {}
	bool Active() override;
	void HighQuality() override;
};

class FullscreenFX_Bloom : public FullscreenFX {
public:
	void Initialize() override;
	bool Active() override;
	void HighQuality() override;
	void Save(kuSaveGame* savefile) const override;
	void Restore(kuRestoreGame* savefile) override;

	const kuMaterial* drawMaterial = nullptr;
	const kuMaterial* initMaterial = nullptr;
	float currentIntensity = 0.0f;
	float targetIntensity = 0.0f;
};

class FullscreenFXManager {
public:
	FullscreenFXManager() = default;
	virtual ~FullscreenFXManager();
	FullscreenFXManager(const FullscreenFXManager&) = delete;
	FullscreenFXManager& operator=(const FullscreenFXManager&) = delete;

	// The seven effects, and the render targets made ready.
	void Initialize(kuPlayerView* pv);
	void CreateFX(const kuStr& name, const kuStr& fxtype, int fade);
	FullscreenFX* FindFX(const kuStr& name) const;
	// Renders the scene, then each effect whose trigger holds or whose fader still runs.
	void Process(const renderView_s* view);
	// The unaffected scene laid back over a partly faded effect.
	void Blendback(float alpha);
	void Save(kuSaveGame* savefile) const;
	void Restore(kuRestoreGame* savefile);

	kuPlayerView* GetPlayerView() const { return playerView; }
	int Num() const { return fx.Num(); }
	FullscreenFX* At(int i) const { return fx[i]; }

private:
	kuList<FullscreenFX*> fx;
	kuPlayerView* playerView = nullptr;
	const kuMaterial* blendBackMaterial = nullptr;
};

#endif
