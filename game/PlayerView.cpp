/*
 * Stores the start values of fades, kicks and the warp; nothing here advances them. Fades and the
 * warp are stamped with the client clock, kicks with game time.
 */
#include "game/PlayerView.h"

#include "game/Game_local.h"

void kuPlayerView::Fade(const kuVec4& color, int time) {
	const int now = gameLocal.realClientTime;
	if (fadeTime == 0) {
		// Fading to alpha 1 starts from black at alpha 0, fading to alpha 0 from black at alpha 1.
		fadeFromColor.Set(0.0f, 0.0f, 0.0f, 1.0f - color[3]);
	} else {
		fadeFromColor = fadeColor;
	}
	fadeToColor = color;
	if (time <= 0) {
		fadeRate = 0.0f;
		fadeColor = fadeToColor;
		// 0 means no fade, so a change at clock 0 is stored as 1.
		fadeTime = now != 0 ? now : 1;
	} else {
		fadeRate = 1.0f / static_cast<float>(time);
		// a script's long fade must not wrap the client clock
		const long long end = static_cast<long long>(now) + time;
		fadeTime = end > 0x7fffffff ? 0x7fffffff : static_cast<int>(end);
	}
}

void kuPlayerView::Flash(const kuVec4& color, int time) {
	Fade(kuVec4(0.0f, 0.0f, 0.0f, 0.0f), time);
	// Must follow Fade, which sets the start colour itself.
	fadeFromColor = colorWhite;
}

void kuPlayerView::DamageImpulse(const kuVec3& localKickDir, const kuDict* damageDef) {
	if (damageDef == nullptr) {
		return;
	}
	kickDir = localKickDir;
	kickTime = damageDef->GetFloat("kick_time");
	kickAmplitude = damageDef->GetFloat("kick_amplitude");
	kickStartTime = gameLocal.time;
}

int kuPlayerView::AddWarp(const kuVec3&, float, float, float, float) {
	warpEnabled = true;
	warpStartTime = gameLocal.realClientTime;
	return 1;
}

void kuPlayerView::FreeWarp(int) {
	warpEnabled = false;
	warpStartTime = gameLocal.realClientTime;
}
