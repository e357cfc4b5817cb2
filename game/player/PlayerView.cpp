/*
 * Turns damage, recoil, sound shake, fades and warps into timed state and draws the player's view
 * with that state applied. RenderPlayerView is the way in: it runs SingleView once, or once per
 * eye through EmitStereoEyeView, and lays ScreenFade over the result. The state is kept as
 * absolute finish times, so an effect ends by the clock passing it. Kicks and the damage gate use
 * time group 0, blobs and dvFinishTime use group 1, and fades use the player's own group; a time
 * must be compared on the clock that set it. Prepare must have run before fxManager is used.
 */
#include "game/player/PlayerView.h"

#include <cmath>
#include <memory>
#include <optional>

#include "framework/Common.h"
#include "framework/console/CVarSystem.h"
#include "framework/decls/DeclManager.h"
#include "game/Game_local.h"
#include "game/SaveGame.h"
#include "game/SysCvar.h"
#include "game/menus/MenuHandler_HUD.h"
#include "game/menus/MenuHandler_PDA.h"
#include "game/player/Player.h"
#include "game/player/PlayerViewFX.h"
#include "renderer/RenderSystem.h"
#include "renderer/materials/Material.h"
#include "sound/sound.h"

// The stereoscopic screen steps it; the stereo view reads it where it is built.
kuCVar stereoRender_interOccularCentimeters("stereoRender_interOccularCentimeters", "3.0",
                                            CVAR_FLOAT | CVAR_ARCHIVE | CVAR_RENDERER, "Distance between eyes");
// Exactly zero is a mode of its own: both CaclulateStereoDistances and GetScreenSeparationForGuis
// then give no screen shift.
kuCVar stereoRender_convergence("stereoRender_convergence", "6", CVAR_RENDERER,
                                "0 = head mounted display, otherwise world units to convergence plane");
kuCVar player_allowScreenFXInStereo("player_allowScreenFXInStereo", "1", CVAR_BOOL,
                                    "allow full screen fx in stereo mode");

namespace {

int Now0() {
	return gameLocal.GetTimeGroupTime(0);
}
int Now1() {
	return gameLocal.GetTimeGroupTime(1);
}

// The whole virtual screen with one material.
void DrawFullScreen(const kuMaterial* material, float s1, float t1, float s2, float t2) {
	// Sets no colour itself; callers set one on the render system first.
	renderSystem->DrawStretchPic(0.0f, 0.0f, static_cast<float>(renderSystem->GetVirtualWidth()),
	                             static_cast<float>(renderSystem->GetVirtualHeight()), s1, t1, s2, t2, material);
}

// The fades run on the player's own clock for as long as they work.
class PlayerClock {
public:
	// Without a player the optional stays empty and the clock in force is used. Otherwise the time
	// state lives until the end of the caller's scope.
	explicit PlayerClock(const kuPlayer* player) {
		if (player != nullptr) {
			state.emplace(player->timeGroup);
		}
	}

private:
	std::optional<SetTimeState> state;
};

}  // namespace

kuPlayerView::kuPlayerView()
    : dvFinishTime(0),
      kickFinishTime(0),
      qvzVision(false),
      lastDamageTime(0.0f),
      fadeRate(0.0f),
      fadeTime(0),
      player(nullptr),
      hackedView(),
      fxManager(nullptr) {
	for (screenBlob_t& blob : screenBlobs) {
		blob = screenBlob_t();
	}
	kickAngles.Zero();
	shakeAng.Zero();
	fadeColor.Zero();
	fadeToColor.Zero();
	fadeFromColor.Zero();
	// Null until Prepare finds them, which may be as late as the first rendered view.
	tunnelMaterial = armorMaterial = berserkMaterial = irGogglesMaterial = bloodSprayMaterial = qvzMaterial = nullptr;
	// a player made before the declarations are up (a test's member) finds them when it spawns
	if (declManager != nullptr && declManager->GetNumDeclTypes() > 0) {
		Prepare();
	}
	// Runs last because it replaces the zero times set above with times relative to the current
	// clocks.
	ClearEffects();
}

// Can be called any number of times: fxManager doubles as the "done" mark. It is set last, so a
// call that throws part way leaves it null and the next call starts over.
void kuPlayerView::Prepare() {
	if (fxManager != nullptr) {
		return;
	}
	tunnelMaterial = declManager->FindMaterial("textures/decals/tunnel");
	armorMaterial = declManager->FindMaterial("armorViewEffect");
	berserkMaterial = declManager->FindMaterial("textures/decals/berserk");
	irGogglesMaterial = declManager->FindMaterial("textures/decals/irblend");
	bloodSprayMaterial = declManager->FindMaterial("textures/decals/bloodspray");
	qvzMaterial = declManager->FindMaterial("textures/decals/qvzvision");
	// an allocation failing half way leaves no effect behind
	std::unique_ptr<FullscreenFXManager> manager = std::make_unique<FullscreenFXManager>();
	manager->Initialize(this);
	// From here the raw pointer owns the manager and the destructor deletes it.
	fxManager = manager.release();
}

kuPlayerView::~kuPlayerView() {
	delete fxManager;
}

// Puts the times in the past instead of at zero. Kick angles, fade colours and the effects manager
// are left alone; a zero fadeTime alone is enough to stop ScreenFade.
void kuPlayerView::ClearEffects() {
	const int now0 = Now0();
	const int now1 = Now1();
	// Kept in seconds, unlike the other times. Early in a game it is negative, which DamageImpulse
	// takes as no earlier hit.
	lastDamageTime = static_cast<float>(now0 - 99999) * 0.001f;
	dvFinishTime = now1 - 99999;
	kickFinishTime = now0 - 99999;
	for (screenBlob_t& blob : screenBlobs) {
		// SingleView skips a blob whose finish time is not after now, so this already counts as
		// expired.
		blob.finishTime = now1;
	}
	fadeTime = 0;
	qvzVision = false;
}

// Picks the slot that finishes first, so expired blobs are reused before visible ones. When all
// are visible, the one nearest its end is replaced; on a tie the earlier slot wins.
screenBlob_t* kuPlayerView::GetScreenBlob() {
	screenBlob_t* oldest = &screenBlobs[0];
	for (screenBlob_t& blob : screenBlobs) {
		if (blob.finishTime < oldest->finishTime) {
			oldest = &blob;
		}
	}
	return oldest;
}

// Starts the view's reaction to a hit. A hit too close to the last accepted one is dropped whole:
// after one at 10000 ms, the next can react at 10150. Dropped hits do not move lastDamageTime, so
// a steady stream of damage still reacts at intervals instead of being held off for good.
void kuPlayerView::DamageImpulse(kuVec3 localKickDir, const kuDict* damageDef) {
	if (damageDef == nullptr) {
		return;
	}
	const int now0 = Now0();
	const int now1 = Now1();
	// the last reaction is kept on the clock it is tested against, so slow motion cannot part them
	if (lastDamageTime > 0.0f && static_cast<int>(lastDamageTime * 1000.0f) + 149 >= now0) {
		return;
	}

	const float dvTime = damageDef->GetFloat("dv_time");
	if (dvTime != 0.0f) {
		// Hits add up: an expired time restarts from now, a running one is extended, and the total
		// is held to 5000 ms ahead. With g_dvTime at 1 and 4500 ms left, a dv_time of 1000 gives
		// 5000, not 5500.
		if (dvFinishTime < now1) {
			dvFinishTime = now1;
		}
		dvFinishTime = static_cast<int>(dvTime * g_dvTime.GetFloat() + static_cast<float>(dvFinishTime));
		if (dvFinishTime > now1 + 5000) {
			dvFinishTime = now1 + 5000;
		}
	}

	const float kickTime = damageDef->GetFloat("kick_time");
	if (kickTime != 0.0f) {
		// A new kick replaces the running one, unlike dvFinishTime above, which accumulates.
		kickFinishTime = static_cast<int>(kickTime * g_kickTime.GetFloat() + static_cast<float>(now0));
		// Sideways force goes into the last two angles, the rest into the first: a direction of
		// (0, 1, 0) gives (0, 0.5, 1).
		kickAngles.Set(localKickDir.x + localKickDir.z, localKickDir.y * 0.5f, localKickDir.y);
		const float kickAmplitude = damageDef->GetFloat("kick_amplitude");
		// A zero amplitude means unscaled, not no kick.
		if (kickAmplitude != 0.0f) {
			kickAngles *= kickAmplitude;
		}
	}

	const float blobTime = damageDef->GetFloat("blob_time");
	if (blobTime != 0.0f) {
		screenBlob_t* blob = GetScreenBlob();
		blob->startFadeTime = now1;
		blob->finishTime = static_cast<int>(blobTime * g_blobTime.GetFloat() + static_cast<float>(now1));
		blob->material = declManager->FindMaterial(damageDef->GetString("mtr_blob"));
		// The random offset keeps repeated hits from stacking exactly. If RandomInt(64) yields 0
		// to 63, the shift is -32 to 31.
		blob->x = damageDef->GetFloat("blob_x") + static_cast<float>(gameLocal.random.RandomInt(64) - 32);
		blob->y = damageDef->GetFloat("blob_y") + static_cast<float>(gameLocal.random.RandomInt(64) - 32);
		// One factor for both sides keeps the blob's proportions; with 0 to 63 drawn it runs from
		// 0.875 to about 1.12.
		const float scale = static_cast<float>(gameLocal.random.RandomInt(64) + 224) / 256.0f;
		blob->w = damageDef->GetFloat("blob_width") * g_blobSize.GetFloat() * scale;
		blob->h = damageDef->GetFloat("blob_height") * g_blobSize.GetFloat() * scale;
		blob->s1 = 0.0f;
		blob->t1 = 0.0f;
		blob->s2 = 1.0f;
		blob->t2 = 1.0f;
	}

	// Set even when the definition asked for no effect, so such a hit also holds off the next
	// reaction.
	lastDamageTime = static_cast<float>(now0) * 0.001f;
}

// Recoil starts only when no kick is running, so firing never cuts a damage kick short, while a
// damage kick does replace recoil.
void kuPlayerView::WeaponFireFeedback(const kuDict* weaponDef) {
	if (weaponDef == nullptr) {
		return;
	}
	const int recoilTime = weaponDef->GetInt("recoilTime");
	const int now0 = Now0();
	if (recoilTime == 0 || kickFinishTime >= now0) {
		return;
	}
	kickAngles = weaponDef->GetAngles("recoilAngles", "5 0 0");
	kickFinishTime =
	    static_cast<int>(static_cast<float>(recoilTime) * g_kickTime.GetFloat() + static_cast<float>(now0));
}

// Works out the kick from the time left alone, so nothing needs updating per frame. The strength
// falls with the square of that time: with g_kickAmplitude at 0.0001, a 5 degree kick gives 5 with
// 100 ms left and 1.25 with 50 ms left.
kuAngles kuPlayerView::AngleOffset() const {
	kuAngles ang(0.0f, 0.0f, 0.0f);
	const int now0 = Now0();
	if (kickFinishTime <= now0) {
		return ang;
	}
	const float d = static_cast<float>(static_cast<long long>(kickFinishTime) - now0);
	const float scale = d * d * g_kickAmplitude.GetFloat();
	for (int i = 0; i < 3; i++) {
		float v = kickAngles[i] * scale;
		// The squared time grows fast for long kicks, so each angle is held to 70 either way.
		v = v > 70.0f ? 70.0f : (v < -70.0f ? -70.0f : v);
		ang[i] = v;
	}
	return ang;
}

// Draws a fresh set of angles per call and keeps them in shakeAng. With RandomFloat in 0 to 1,
// each lies between minus and plus the amplitude.
void kuPlayerView::CalculateShake() {
	const float amplitude =
	    gameLocal.gameSoundWorld != nullptr ? gameLocal.gameSoundWorld->CurrentShakeAmplitude() : 0.0f;
	// silence shakes nothing: no draws then, so a quiet tick leaves the game's random sequence as it was
	if (amplitude == 0.0f) {
		shakeAng.Zero();
		return;
	}
	for (int i = 0; i < 3; i++) {
		shakeAng[i] = (2.0f * gameLocal.random.RandomFloat() - 1.0f) * amplitude;
	}
}

void kuPlayerView::Fade(kuVec4 color, int time) {
	PlayerClock clock(player);
	const int now = gameLocal.realClientTime;
	if (fadeTime == 0) {
		// With no fade active, the start is black at the opposite alpha: fading to alpha 1 begins
		// transparent, fading to alpha 0 begins opaque.
		fadeFromColor.Set(0.0f, 0.0f, 0.0f, 1.0f - color[3]);
	} else {
		// Taking over from the colour now on screen avoids a jump when one fade interrupts
		// another.
		fadeFromColor = fadeColor;
	}
	fadeToColor = color;
	if (time <= 0) {
		fadeRate = 0.0f;
		fadeColor = fadeToColor;
		// Zero means no fade, so an instant fade set at time 0 is stored as 1.
		fadeTime = now != 0 ? now : 1;
	} else {
		fadeRate = 1.0f / static_cast<float>(time);
		// a script's long fade must not wrap the client clock
		const long long end = static_cast<long long>(now) + time;
		fadeTime = end > 0x7fffffff ? 0x7fffffff : static_cast<int>(end);
	}
}

// A fade from white to transparent. The start colour has to be set after Fade, which writes its
// own; with a time of zero or less nothing shows, since the target is reached at once.
void kuPlayerView::Flash(kuVec4, int time) {
	PlayerClock clock(player);
	Fade(kuVec4(0.0f, 0.0f, 0.0f, 0.0f), time);
	fadeFromColor = colorWhite;
}

void kuPlayerView::ScreenFade() {
	PlayerClock clock(player);
	if (fadeTime == 0) {
		return;
	}
	const long long remaining = static_cast<long long>(fadeTime) - gameLocal.realClientTime;
	if (remaining <= 0) {
		fadeColor = fadeToColor;
		// A transparent target ends the fade. Any other target stays on screen, drawn every frame,
		// until another Fade or ClearEffects.
		if (fadeColor[3] == 0.0f) {
			fadeTime = 0;
		}
	} else {
		// The share of the fade still to go, from 1 down to 0: a 1000 ms fade with 250 ms left
		// gives 0.25, so the colour is three quarters of the way to the target.
		const float t = static_cast<float>(remaining) * fadeRate;
		fadeColor = fadeToColor * (1.0f - t) + fadeFromColor * t;
	}
	if (fadeColor[3] != 0.0f) {
		renderSystem->SetColor(fadeColor);
		DrawFullScreen(declManager->FindMaterial("_white"), 0.0f, 0.0f, 1.0f, 1.0f);
	}
}

int kuPlayerView::AddWarp(kuVec3, float, float, float, float) {
	Prepare();
	// The cast is unchecked, so the effect registered as "warp" must be a FullscreenFX_Warp.
	if (FullscreenFX_Warp* warp = static_cast<FullscreenFX_Warp*>(fxManager->FindFX("warp"))) {
		warp->EnableFX(true);
	}
	// one warp at a time: the handle only pairs the call with its FreeWarp
	return 1;
}

// Takes any handle, and no count of AddWarp calls is kept here.
void kuPlayerView::FreeWarp(int) {
	Prepare();
	if (FullscreenFX_Warp* warp = static_cast<FullscreenFX_Warp*>(fxManager->FindFX("warp"))) {
		warp->EnableFX(false);
	}
}

void kuPlayerView::RenderPlayerView(kuMenuHandler_HUD* hudManager) {
	if (player != nullptr) {
		if (renderSystem->GetStereo3DMode() != 0) {
			EmitStereoEyeView(1, hudManager);
			EmitStereoEyeView(-1, hudManager);
		} else {
			SingleView(player->GetRenderView(), hudManager);
		}
	}
	// Outside the player test and after both eyes, so it covers whatever was drawn, including an
	// open PDA.
	ScreenFade();
}

void kuPlayerView::EmitStereoEyeView(int eye, kuMenuHandler_HUD* hudManager) {
	const renderView_s* own = player != nullptr ? player->GetRenderView() : nullptr;
	if (own == nullptr) {
		return;
	}
	// A copy, so moving the eye leaves the player's own view untouched for the second eye.
	renderView_s eyeView = *own;
	const stereoDistances_t dists = CaclulateStereoDistances(stereoRender_interOccularCentimeters.GetFloat(),
	                                                         renderSystem->GetPhysicalScreenWidthInCentimeters(),
	                                                         stereoRender_convergence.GetFloat(), eyeView.fovX);
	eyeView.viewOrigin += eyeView.viewAxis[1] * (dists.worldSeparation * static_cast<float>(eye));
	// The swap changes only which eye the image is labelled for; the offset and separation keep
	// their sign.
	eyeView.stereoEye = cvarSystem->GetCVarBool("stereoRender_swapEyes") ? eye : -eye;
	eyeView.stereoSeparation = dists.screenSeparation * static_cast<float>(eye);
	SingleView(&eyeView, hudManager);
}

void kuPlayerView::SingleView(const renderView_s* view, kuMenuHandler_HUD* hudManager) {
	if (view == nullptr || player == nullptr) {
		return;
	}
	if (gameLocal.gameSoundWorld != nullptr) {
		// Done before the PDA test so that sound keeps following the view while the PDA is open.
		gameLocal.gameSoundWorld->PlaceListener(view->viewOrigin, view->viewAxis, player->entityNumber + 1);
	}
	// the open PDA covers the whole view
	if (player->objectiveSystemOpen) {
		if (player->pdaMenu != nullptr) {
			player->pdaMenu->Update();
		}
		return;
	}

	// The shake and the refresh flag go into a copy, as the caller's view is const and may be the
	// player's own.
	renderView_s hacked = *view;
	hacked.viewAxis = hacked.viewAxis * ShakeAxis();

	if (gameLocal.portalSkyEnt != nullptr && gameLocal.portalSkyActive && g_enablePortalSky.GetBool() &&
	    gameLocal.gameRenderWorld != nullptr) {
		renderView_s portalView = hacked;
		// The sky is seen from its entity's position but with the player's shaken axis, so it
		// turns with the view. It must be rendered and captured before Process handles the main
		// view.
		portalView.viewOrigin = gameLocal.portalSkyEnt->GetPhysics()->GetOrigin();
		gameLocal.gameRenderWorld->RenderScene(&portalView);
		renderSystem->CaptureRenderToImage("_currentRender");
		hacked.forceRefresh = true;
	}

	Prepare();
	fxManager->Process(&hacked);

	// Without a HUD manager only the scene is wanted: blobs, pulses and the test material are
	// skipped too.
	if (hudManager == nullptr) {
		return;
	}
	const int now1 = Now1();
	if (!pm_thirdPerson.GetBool() && !g_skipViewEffects.GetBool()) {
		if (!player->spectating) {
			for (screenBlob_t& blob : screenBlobs) {
				if (blob.finishTime <= now1) {
					continue;
				}
				// Moves once per call, not by elapsed time.
				blob.y += blob.driftAmount;
				// Time left over lifetime: a blob from 1000 to 3000 has alpha 0.25 at 2500. The
				// ratio passes 1 only if the clock reads earlier than the blob's start, which the
				// clamp below catches.
				float fade = static_cast<float>(static_cast<long long>(blob.finishTime) - now1) /
				             static_cast<float>(static_cast<long long>(blob.finishTime) - blob.startFadeTime);
				if (fade > 1.0f) {
					fade = 1.0f;
				}
				if (fade != 0.0f) {
					renderSystem->SetColor4(1.0f, 1.0f, 1.0f, fade);
					renderSystem->DrawStretchPic(blob.x, blob.y, blob.w, blob.h, blob.s1, blob.t1, blob.s2, blob.t2,
					                             blob.material);
				}
			}
		}
		// Drawn over the blobs and under the full-screen materials that follow.
		player->DrawHUD(hudManager);
		if (player->spectating) {
			return;
		}
		// A 250 ms pulse that starts strong and fades: 50 ms in, the ratio is 0.2 and the alpha
		// 0.8. A pulse time in the future gives a negative ratio and draws nothing.
		const float armorPulse = static_cast<float>(now1 - player->lastArmorPulse) / 250.0f;
		if (armorPulse > 0.0f && armorPulse < 1.0f) {
			renderSystem->SetColor4(1.0f, 1.0f, 1.0f, 1.0f - armorPulse);
			DrawFullScreen(armorMaterial, 0.0f, 0.0f, 1.0f, 1.0f);
		}
		if (qvzVision) {
			renderSystem->SetColor4(1.0f, 1.0f, 1.0f, 1.0f);
			DrawFullScreen(qvzMaterial, 0.0f, 0.0f, 1.0f, 1.0f);
		}
	}

	if (g_testPostProcess.GetString()[0] != '\0') {
		const kuMaterial* mtr = declManager->FindMaterial(g_testPostProcess.GetString(), false);
		if (mtr == nullptr) {
			common->Printf("Material not found.\n");
			// Clearing the name makes the message print once instead of every frame.
			g_testPostProcess.SetString("");
		} else {
			renderSystem->SetColor4(1.0f, 1.0f, 1.0f, 1.0f);
			DrawFullScreen(mtr, 0.0f, 0.0f, 1.0f, 1.0f);
		}
	}
}

// Restore reads these fields back by position, so a change to the order or types here needs the
// same change there.
void kuPlayerView::Save(kuSaveGame* savefile) const {
	for (const screenBlob_t& blob : screenBlobs) {
		savefile->WriteMaterial(blob.material);
		savefile->WriteFloat(blob.x);
		savefile->WriteFloat(blob.y);
		savefile->WriteFloat(blob.w);
		savefile->WriteFloat(blob.h);
		savefile->WriteFloat(blob.s1);
		savefile->WriteFloat(blob.t1);
		savefile->WriteFloat(blob.s2);
		savefile->WriteFloat(blob.t2);
		savefile->WriteInt(blob.finishTime);
		savefile->WriteInt(blob.startFadeTime);
		savefile->WriteFloat(blob.driftAmount);
	}
	savefile->WriteInt(dvFinishTime);
	savefile->WriteInt(kickFinishTime);
	savefile->WriteAngles(kickAngles);
	savefile->WriteBool(qvzVision);
	savefile->WriteMaterial(tunnelMaterial);
	savefile->WriteMaterial(armorMaterial);
	savefile->WriteMaterial(berserkMaterial);
	savefile->WriteMaterial(irGogglesMaterial);
	savefile->WriteMaterial(bloodSprayMaterial);
	savefile->WriteMaterial(qvzMaterial);
	savefile->WriteFloat(lastDamageTime);
	for (const kuVec4* c : {&fadeColor, &fadeToColor, &fadeFromColor}) {
		for (int i = 0; i < 4; i++) {
			savefile->WriteFloat((*c)[i]);
		}
	}
	savefile->WriteFloat(fadeRate);
	savefile->WriteInt(fadeTime);
	savefile->WriteAngles(shakeAng);
	savefile->WriteObject(player);
	savefile->WriteRenderView(hackedView);
	const_cast<kuPlayerView*>(this)->Prepare();  // a view saved before its spawn has its effects at rest
	fxManager->Save(savefile);
}

void kuPlayerView::Restore(kuRestoreGame* savefile) {
	for (screenBlob_t& blob : screenBlobs) {
		savefile->ReadMaterial(blob.material);
		savefile->ReadFloat(blob.x);
		savefile->ReadFloat(blob.y);
		savefile->ReadFloat(blob.w);
		savefile->ReadFloat(blob.h);
		savefile->ReadFloat(blob.s1);
		savefile->ReadFloat(blob.t1);
		savefile->ReadFloat(blob.s2);
		savefile->ReadFloat(blob.t2);
		savefile->ReadInt(blob.finishTime);
		savefile->ReadInt(blob.startFadeTime);
		savefile->ReadFloat(blob.driftAmount);
	}
	savefile->ReadInt(dvFinishTime);
	savefile->ReadInt(kickFinishTime);
	savefile->ReadAngles(kickAngles);
	savefile->ReadBool(qvzVision);
	savefile->ReadMaterial(tunnelMaterial);
	savefile->ReadMaterial(armorMaterial);
	savefile->ReadMaterial(berserkMaterial);
	savefile->ReadMaterial(irGogglesMaterial);
	savefile->ReadMaterial(bloodSprayMaterial);
	savefile->ReadMaterial(qvzMaterial);
	savefile->ReadFloat(lastDamageTime);
	for (kuVec4* c : {&fadeColor, &fadeToColor, &fadeFromColor}) {
		for (int i = 0; i < 4; i++) {
			savefile->ReadFloat((*c)[i]);
		}
	}
	savefile->ReadFloat(fadeRate);
	savefile->ReadInt(fadeTime);
	savefile->ReadAngles(shakeAng);
	kuClass* owner = nullptr;
	// Read only to keep the stream in step; the result is dropped and player stays as it is.
	savefile->ReadObject(owner);
	// the view belongs to the player being restored, whatever the record names
	savefile->ReadRenderView(hackedView);
	// Needed before the manager can restore itself. If it creates the manager now, it also looks
	// up the six materials again, over those just read.
	Prepare();
	fxManager->Restore(savefile);
}

float CentimetersToInches(float cm) {
	return cm / 2.54f;
}

// One world unit is one inch here, so 5.08 cm gives 2 units.
float CentimetersToWorldUnits(float cm) {
	return cm / 2.54f;
}

// Twice the tangent of half the field of view times the distance is the width seen at the
// convergence plane, and screenSeparation is a fraction of that width. At 90 degrees and distance
// 6 the width is 12, so 0.015 gives 0.18 units. The result is never negative for a normal field of
// view and distance; the caller applies the eye's sign.
float CalculateWorldSeparation(float screenSeparation, float convergenceDistance, float fovXDegrees) {
	const float halfFov = fovXDegrees * 0.5f * static_cast<float>(M_PI) / 180.0f;
	return 2.0f * std::fabs(screenSeparation) * std::tan(halfFov) * convergenceDistance;
}

// Gives the offsets for one eye, hence the halving. The screen width is a divisor and must not be
// zero unless convergence is.
stereoDistances_t CaclulateStereoDistances(float interOcularCentimeters, float screenWidthCentimeters,
                                           float convergenceWorldUnits, float fovXDegrees) {
	stereoDistances_t d;
	// Parallel views: the eyes are only moved apart, by real distance. An eye distance of 3 cm
	// gives about 0.59 units each way.
	if (convergenceWorldUnits == 0.0f) {
		d.screenSeparation = 0.0f;
		d.worldSeparation = CentimetersToWorldUnits(interOcularCentimeters * 0.5f);
		return d;
	}
	d.screenSeparation = interOcularCentimeters * 0.5f / screenWidthCentimeters;
	d.worldSeparation = CalculateWorldSeparation(d.screenSeparation, convergenceWorldUnits, fovXDegrees);
	return d;
}

// The same sum as screenSeparation in CaclulateStereoDistances, so the two have to change
// together.
float GetScreenSeparationForGuis() {
	if (stereoRender_convergence.GetFloat() == 0.0f) {
		return 0.0f;
	}
	return stereoRender_interOccularCentimeters.GetFloat() * 0.5f / renderSystem->GetPhysicalScreenWidthInCentimeters();
}

bool IsGameStereoRendered() {
	return renderSystem->GetStereo3DMode() != 0;
}

// Alternates with the frame count alone: odd frames give -1, even frames 1.
int EyeForHalfRateFrame(int) {
	return (renderSystem->GetFrameCount() & 1) != 0 ? -1 : 1;
}
