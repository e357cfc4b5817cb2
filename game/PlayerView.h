#ifndef GAME_PLAYERVIEW_H
#define GAME_PLAYERVIEW_H

// What the player's view draws over the world. For now its screen fade: where
// a fade starts, where it goes and when it gets there; drawing comes with the
// rest of the view.

#include "kulib/math/Angles.h"
#include "kulib/math/Vector.h"

class kuDict;

class kuPlayerView {
public:
	// Fades from the current fade colour (when none runs, black of the opposite alpha) to color over time ms;
	// at once for a time not above 0.
	void Fade(const kuVec4& color, int time);
	// Opaque white fading to clear over time ms, whatever the colour.
	void Flash(const kuVec4& color, int time);
	// The view kick of this moment; none until weapons kick the view.
	kuAngles AngleOffset() const { return ang_zero; }

	// A hit's kick from the local direction: the dictionary's "kick_time" and "kick_amplitude" shake the view.
	// For now the kick is kept for the view to come.
	void DamageImpulse(const kuVec3& localKickDir, const kuDict* damageDef);

	kuVec3 kickDir = kuVec3(0.0f, 0.0f, 0.0f);
	float kickTime = 0.0f;
	float kickAmplitude = 0.0f;
	int kickStartTime = 0;  // game time of the last kick

	kuVec4 fadeFromColor = kuVec4(0.0f, 0.0f, 0.0f, 0.0f);
	kuVec4 fadeToColor = kuVec4(0.0f, 0.0f, 0.0f, 0.0f);
	kuVec4 fadeColor = kuVec4(0.0f, 0.0f, 0.0f, 0.0f);
	float fadeRate = 0.0f;
	int fadeTime = 0;  // client time the fade ends, 0 when none runs

	// The full-screen warp switched on until freed; its place, size and time are not used. A handle.
	int AddWarp(const kuVec3& origin, float x, float y, float size, float time);
	void FreeWarp(int id);
	bool warpEnabled = false;
	int warpStartTime = 0;  // ms
};

#endif
