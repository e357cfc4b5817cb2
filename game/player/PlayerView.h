#ifndef GAME_PLAYER_PLAYERVIEW_H
#define GAME_PLAYER_PLAYERVIEW_H

// What the local player sees: the scene from its render view with the
// full-screen effects, and the short-lived effects of game events over it
// (kicks, blood blobs, double vision, shake, fades and flashes); both eyes in
// stereo.

#include "kulib/math/Angles.h"
#include "kulib/math/Matrix.h"
#include "kulib/math/Vector.h"
#include "renderer/world/RenderWorld.h"

class kuDict;
class kuMaterial;
class kuPlayer;
class kuSaveGame;
class kuRestoreGame;
class kuMenuHandler_HUD;
class kuCVar;
class FullscreenFXManager;

extern kuCVar stereoRender_interOccularCentimeters;
extern kuCVar stereoRender_convergence;
extern kuCVar player_allowScreenFXInStereo;

// One blood splash on the screen, in virtual screen units; its times on the real-time clock.
struct screenBlob_t {
	const kuMaterial* material;
	float x, y, w, h;
	float s1, t1, s2, t2;
	int finishTime;
	int startFadeTime;
	float driftAmount;  // added to y each drawn frame
};

class kuPlayerView {
public:
	static const int MAX_SCREEN_BLOBS = 8;

	kuPlayerView();
	~kuPlayerView();
	kuPlayerView(const kuPlayerView&) = delete;
	kuPlayerView& operator=(const kuPlayerView&) = delete;

	void SetPlayerEntity(kuPlayer* playerEnt) {
		player = playerEnt;
		Prepare();
	}
	// The six materials and the effects, once the declarations are up.
	void Prepare();
	// Ends kicks, double vision, blobs, fades and the QVZ vision.
	void ClearEffects();

	// A hit's view reaction from its local direction and damage definition: double vision, a kick and a blob;
	// at most one reaction every 150 ms.
	void DamageImpulse(kuVec3 localKickDir, const kuDict* damageDef);
	// The weapon's recoil kick; none while a kick runs.
	void WeaponFireFeedback(const kuDict* weaponDef);
	// The kick of this moment, largest at its start.
	kuAngles AngleOffset() const;
	// New shake angles from the game sound world's loudness.
	void CalculateShake();
	kuMat3 ShakeAxis() const { return shakeAng.ToMat3(); }
	// The blob to reuse next: the one closest to finishing, the lower index on ties.
	screenBlob_t* GetScreenBlob();

	// Fades from the current fade colour (when none runs, black of the opposite alpha) to color over time ms;
	// at once for a time not above 0.
	void Fade(kuVec4 color, int time);
	// Opaque white fading to clear over time ms, whatever the colour.
	void Flash(kuVec4 color, int time);
	// Advances the fade and draws it over everything.
	void ScreenFade();

	// Switch the warp effect on and off; the arguments are not used.
	int AddWarp(kuVec3 origin, float x, float y, float size, float time);
	void FreeWarp(int id);

	// The player's view of this frame, one view or two eyes, with the fade over it.
	void RenderPlayerView(kuMenuHandler_HUD* hudManager);
	void EmitStereoEyeView(int eye, kuMenuHandler_HUD* hudManager);
	void SingleView(const renderView_s* view, kuMenuHandler_HUD* hudManager);

	void Save(kuSaveGame* savefile) const;
	void Restore(kuRestoreGame* savefile);

	screenBlob_t screenBlobs[MAX_SCREEN_BLOBS];
	int dvFinishTime;
	int kickFinishTime;
	kuAngles kickAngles;
	bool qvzVision;  // the QVZ projectile's vision overlay

	const kuMaterial* tunnelMaterial;
	const kuMaterial* armorMaterial;
	const kuMaterial* berserkMaterial;
	const kuMaterial* irGogglesMaterial;
	const kuMaterial* bloodSprayMaterial;
	const kuMaterial* qvzMaterial;

	float lastDamageTime;  // seconds, on the slowed clock

	kuVec4 fadeColor;
	kuVec4 fadeToColor;
	kuVec4 fadeFromColor;
	float fadeRate;  // 1/ms
	int fadeTime;    // client time the fade ends, 0 when none runs

	kuAngles shakeAng;
	kuPlayer* player;
	renderView_s hackedView;  // kept in saves only

	FullscreenFXManager* fxManager;
};

// Stereo distances: one world unit is one inch.
float CentimetersToInches(float cm);
float CentimetersToWorldUnits(float cm);
float CalculateWorldSeparation(float screenSeparation, float convergenceDistance, float fovXDegrees);
struct stereoDistances_t {
	float screenSeparation;
	float worldSeparation;
};
stereoDistances_t CaclulateStereoDistances(float interOcularCentimeters, float screenWidthCentimeters,
                                           float convergenceWorldUnits, float fovXDegrees);
float GetScreenSeparationForGuis();
bool IsGameStereoRendered();
int EyeForHalfRateFrame(int frameCount);

#endif
