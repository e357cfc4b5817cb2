/*
 * Draws the full-screen effects over the player's rendered scene and fades them in and out.
 * Process renders the scene, then goes through the effect list: Active says whether an effect is
 * wanted, and its fader turns that into an alpha. While the alpha is above 0, the screen is
 * captured to "_currentRender", an accumulating effect updates "_accum", the effect draws itself,
 * and Blendback covers it partly during a fade. Initialize must run before Process; the list order
 * it sets is the drawing order, the index used by g_testFullscreenFX and the order of the saved
 * data.
 */
#include "game/player/PlayerViewFX.h"

#include <cmath>
#include <memory>

#include "framework/Common.h"
#include "framework/decls/DeclManager.h"
#include "game/Game_local.h"
#include "game/SaveGame.h"
#include "game/SysCvar.h"
#include "game/player/Player.h"
#include "game/player/PlayerView.h"
#include "renderer/RenderSystem.h"
#include "renderer/materials/Material.h"

namespace {

// Indices into the player's power-ups, used both for PowerUpActive and for inventory.powerupEnd,
// so they must agree with the numbering there.
const int POWERUP_BERSERK = 0;
const int POWERUP_INVULNERABILITY = 4;
const int POWERUP_ABYSSTIME = 5;
const int POWERUP_ENVIROSUIT = 6;

// Time group 0 drives the faders and the warp's swing.
int Now0() {
	return gameLocal.GetTimeGroupTime(0);
}
// Time group 1 is the clock that dvFinishTime and the power-up end times are compared with.
int Now1() {
	return gameLocal.GetTimeGroupTime(1);
}

// A missing local player counts as holding nothing, so callers need no null check of their own.
bool Holds(const kuPlayer* p, int powerup) {
	return p != nullptr && p->PowerUpActive(powerup);
}

float VirtualWidth() {
	return static_cast<float>(renderSystem->GetVirtualWidth());
}
float VirtualHeight() {
	return static_cast<float>(renderSystem->GetVirtualHeight());
}

// Flipped vertically unless told otherwise, to match the captured images.
void DrawFullScreen(const kuMaterial* material, float s1 = 0.0f, float t1 = 1.0f, float s2 = 1.0f, float t2 = 0.0f) {
	// The tint and alpha are those of the last SetColor4 call, so callers set the colour first.
	renderSystem->DrawStretchPic(0.0f, 0.0f, VirtualWidth(), VirtualHeight(), s1, t1, s2, t2, material);
}

// 0, 1 and 2 are test levels; anything else (−1 included, seen unsigned) is off.
bool TestLevel(int value) {
	return static_cast<unsigned int>(value) < 3u;
}

// A power-up effect's level: the test level where one is set, else invulnerability's 2,
// then berserk's and abyss time's own (-1 where the effect has none).
int PowerUpLevel(int test, int berserkLevel, int abysstimeLevel) {
	if (TestLevel(test)) {
		return test;
	}
	const kuPlayer* p = gameLocal.GetLocalPlayer();
	if (p == nullptr) {
		return -1;
	}
	// The order decides when several power-ups run together: with berserk and invulnerability both
	// active the level is 2.
	if (Holds(p, POWERUP_INVULNERABILITY)) {
		return 2;
	}
	if (Holds(p, POWERUP_BERSERK)) {
		return berserkLevel;
	}
	if (Holds(p, POWERUP_ABYSSTIME)) {
		return abysstimeLevel;
	}
	return -1;
}

// An accumulating effect's pass into "_accum": the initial material first after a restart, then the capture.
void AccumulateInto(bool& clearAccumBuffer, const kuMaterial* initMaterial, const kuMaterial* captureMaterial) {
	renderSystem->SetColor4(1.0f, 1.0f, 1.0f, 1.0f);
	if (clearAccumBuffer) {
		// Cleared as the initial material is drawn, so the next pass already builds on the
		// captured image.
		clearAccumBuffer = false;
		DrawFullScreen(initMaterial);
	} else {
		DrawFullScreen(captureMaterial);
	}
}

void DrawUntinted(const kuMaterial* material) {
	// The colour stays set in the render system between draws; without this the picture would take
	// the tint of whatever was drawn before.
	renderSystem->SetColor4(1.0f, 1.0f, 1.0f, 1.0f);
	DrawFullScreen(material);
}

}  // namespace

// ---- fader ----------------------------------------------------------------------

bool FxFader::SetTriggerState(bool active) {
	// a restored time may sit anywhere: the differences are taken wide
	const long long now0 = Now0();
	// The ramp's end time, clamped to the int range so that a large clock value plus msec cannot
	// wrap.
	const auto endIn = [&]() {
		const long long end = now0 + msec;
		return static_cast<int>(end > 0x7fffffff ? 0x7fffffff : (end < -0x7fffffff ? -0x7fffffff : end));
	};
	if (fadeState == FX_STATE_OFF && active) {
		fadeState = FX_STATE_RAMPUP;
		time = endIn();
	} else if (fadeState == FX_STATE_ON && !active) {
		fadeState = FX_STATE_RAMPDOWN;
		time = endIn();
	}
	// Taken after the state change, so a ramp started in this call is evaluated at once. With msec
	// 0 nothing is left and the state goes straight to on or off; with msec 1000 the first call
	// gives alpha 0 and draws nothing yet.
	const long long left = static_cast<long long>(time) - now0;
	switch (fadeState) {
		case FX_STATE_RAMPUP:
			if (left > 0) {
				// With msec 1000 and 750 ms left, alpha is 0.25; the ramp down would give 0.75 at
				// the same point.
				alpha = 1.0f - static_cast<float>(left) / static_cast<float>(msec);
			} else {
				fadeState = FX_STATE_ON;
				alpha = 1.0f;
			}
			break;
		case FX_STATE_RAMPDOWN:
			if (left > 0) {
				alpha = static_cast<float>(left) / static_cast<float>(msec);
			} else {
				fadeState = FX_STATE_OFF;
				alpha = 0.0f;
			}
			break;
		case FX_STATE_ON:
			alpha = 1.0f;
			break;
		default:
			alpha = 0.0f;
			break;
	}
	return alpha > 0.0f;
}

// The end time is saved as an absolute clock value. Restore reads the four values in this same
// order.
void FxFader::Save(kuSaveGame* savefile) const {
	savefile->WriteInt(time);
	savefile->WriteInt(fadeState);
	savefile->WriteFloat(alpha);
	savefile->WriteInt(msec);
}

void FxFader::Restore(kuRestoreGame* savefile) {
	savefile->ReadInt(time);
	savefile->ReadInt(fadeState);
	savefile->ReadFloat(alpha);
	savefile->ReadInt(msec);
}

// ---- abyss time -----------------------------------------------------------------

void FullscreenFX_Abysstime::Initialize() {
	initMaterial = declManager->FindMaterial("textures/v3qvz/bloodorb/init");
	captureMaterials[0] = declManager->FindMaterial("textures/v3qvz/bloodorb1/capture");
	captureMaterials[1] = declManager->FindMaterial("textures/v3qvz/bloodorb2/capture");
	captureMaterials[2] = declManager->FindMaterial("textures/v3qvz/bloodorb3/capture");
	drawMaterial = declManager->FindMaterial("textures/v3qvz/bloodorb/draw");
	clearAccumBuffer = true;
}

// Also decides when the accumulation restarts, so it has a side effect beyond its answer. Process
// calls it before advancing the fader, so the alpha seen here is the previous frame's.
bool FullscreenFX_Abysstime::Active() {
	if (gameLocal.inCinematic || common->IsMultiplayer()) {
		return false;
	}
	const kuPlayer* p = gameLocal.GetLocalPlayer();
	if (TestLevel(g_testAbysstimeFX.GetInteger()) || Holds(p, POWERUP_INVULNERABILITY) || Holds(p, POWERUP_BERSERK) ||
	    Holds(p, POWERUP_ABYSSTIME)) {
		return true;
	}
	// fully faded out: the next showing starts the accumulation afresh
	if (fader.GetAlpha() == 0.0f) {
		clearAccumBuffer = true;
	}
	return false;
}

int FullscreenFX_Abysstime::DetermineLevel() const {
	return PowerUpLevel(g_testAbysstimeFX.GetInteger(), 1, 0);
}

void FullscreenFX_Abysstime::AccumPass(const renderView_s*) {
	// The level is -1 while the effect fades out after its power-up has ended, or when it is
	// forced on without one; it is raised to 0 to stay inside captureMaterials.
	int level = DetermineLevel();
	if (level < 0) {
		level = 0;
	}
	AccumulateInto(clearAccumBuffer, initMaterial, captureMaterials[level]);
}

void FullscreenFX_Abysstime::HighQuality() {
	DrawUntinted(drawMaterial);
}

void FullscreenFX_Abysstime::Restore(kuRestoreGame* savefile) {
	FullscreenFX::Restore(savefile);
	// Accumulation starts again from the initial material after a load instead of building on
	// whatever "_accum" holds at that moment.
	clearAccumBuffer = true;
}

// ---- multiplayer ----------------------------------------------------------------

void FullscreenFX_Multiplayer::Initialize() {
	initMaterial = declManager->FindMaterial("textures/v3qvz/multiplayer/init");
	captureMaterial = declManager->FindMaterial("textures/v3qvz/multiplayer/capture");
	drawMaterial = declManager->FindMaterial("textures/v3qvz/bloodorb/draw");
	clearAccumBuffer = true;
}

bool FullscreenFX_Multiplayer::Active() {
	// Outside multiplayer only a test value other than -1 gets past this point.
	if (!common->IsMultiplayer() && g_testMultiplayerFX.GetInteger() == -1) {
		return false;
	}
	const kuPlayer* p = gameLocal.GetLocalPlayer();
	if (TestLevel(g_testMultiplayerFX.GetInteger()) || Holds(p, POWERUP_INVULNERABILITY) || Holds(p, POWERUP_BERSERK)) {
		return true;
	}
	if (fader.GetAlpha() == 0.0f) {
		clearAccumBuffer = true;
	}
	return false;
}

int FullscreenFX_Multiplayer::DetermineLevel() const {
	return PowerUpLevel(g_testMultiplayerFX.GetInteger(), 0, -1);
}

void FullscreenFX_Multiplayer::AccumPass(const renderView_s*) {
	AccumulateInto(clearAccumBuffer, initMaterial, captureMaterial);
}

void FullscreenFX_Multiplayer::HighQuality() {
	DrawUntinted(drawMaterial);
}

void FullscreenFX_Multiplayer::Restore(kuRestoreGame* savefile) {
	FullscreenFX::Restore(savefile);
	clearAccumBuffer = true;
}

// ---- warp -----------------------------------------------------------------------

void FullscreenFX_Warp::Initialize() {
	material = declManager->FindMaterial("textures/v3qvz/warp");
	grabberEnabled = false;
	startWarpTime = 0;
}

// Every call restarts the swing, whether it switches the warp on or off.
void FullscreenFX_Warp::EnableFX(bool enable) {
	grabberEnabled = enable;
	startWarpTime = Now0();
}

// Draws one wedge of the disc as three triangles. The inner points sit at interp of the way from
// the centre to the rim, but their texture coordinates are always halfway. At interp 0.7 the inner
// half of the image is therefore stretched over 70% of the radius, at 0.3 it is squeezed into 30%,
// and at 0.5 nothing is distorted. The rim keeps its own coordinates, so it joins the surrounding
// picture.
void FullscreenFX_Warp::DrawWarp(WarpPolygon_t wp, float interp) {
	const kuVec2 c(wp.center.x, wp.center.y);
	const kuVec2 o1(wp.outer1.x, wp.outer1.y);
	const kuVec2 o2(wp.outer2.x, wp.outer2.y);
	const kuVec2 p1 = c + (o1 - c) * interp;
	const kuVec2 p2 = c + (o2 - c) * interp;
	const kuVec2 tc(wp.center.z, wp.center.w);
	const kuVec2 t1(wp.outer1.z, wp.outer1.w);
	const kuVec2 t2(wp.outer2.z, wp.outer2.w);
	const kuVec2 m1 = (t1 + tc) * 0.5f;
	const kuVec2 m2 = (t2 + tc) * 0.5f;
	// The first two triangles fill the band between the rim and the inner points, the third the
	// tip at the centre.
	renderSystem->DrawStretchTri(o1, p2, p1, t1, m2, m1, material);
	renderSystem->DrawStretchTri(o1, o2, p2, t1, t2, m2, material);
	renderSystem->DrawStretchTri(p1, p2, c, m1, m2, tc, material);
}

void FullscreenFX_Warp::HighQuality() {
	const float since = static_cast<float>(static_cast<long long>(Now0()) - startWarpTime);
	// The sine is mapped to 0..1, which moves interp between 0.7 and 0.3 about once every 6.3
	// seconds. At the start s is 0.5 and interp 0.5, so the warp begins undistorted.
	const float s = (std::sin(since / 1000.0f) + 1.0f) / 2.0f;
	const float interp = 0.7f * (1.0f - s) + 0.3f * s;
	const float w = VirtualWidth();
	const float h = VirtualHeight();
	const kuVec2 center(w / 2.0f, h / 2.0f);
	const float radius = 200.0f;
	auto corner = [&](int step) {
		// Steps of 9 degrees, so 40 wedges make the full circle and corner(40) meets corner(0)
		// again.
		const float a = static_cast<float>(step * 9) * static_cast<float>(M_PI) / 180.0f;
		const float x = center.x + radius * std::sin(a);
		const float y = center.y + radius * std::cos(a);
		// The t coordinate is flipped, as in DrawFullScreen, so that each point samples the image
		// at its own screen position.
		return kuVec4(x, y, x / w, 1.0f - y / h);
	};
	WarpPolygon_t wp;
	wp.center = kuVec4(center.x, center.y, center.x / w, 1.0f - center.y / h);
	renderSystem->SetColor4(1.0f, 1.0f, 1.0f, 1.0f);
	for (int k = 0; k < 40; k++) {
		wp.outer1 = corner(k);
		wp.outer2 = corner(k + 1);
		DrawWarp(wp, interp);
	}
}

// The base class data comes first, then the warp's own; Restore must keep this order.
void FullscreenFX_Warp::Save(kuSaveGame* savefile) const {
	FullscreenFX::Save(savefile);
	savefile->WriteBool(grabberEnabled);
	savefile->WriteInt(startWarpTime);
}

void FullscreenFX_Warp::Restore(kuRestoreGame* savefile) {
	FullscreenFX::Restore(savefile);
	savefile->ReadBool(grabberEnabled);
	savefile->ReadInt(startWarpTime);
}

// ---- environment suit -----------------------------------------------------------

void FullscreenFX_EnviroSuit::Initialize() {
	material = declManager->FindMaterial("textures/v3qvz/enviro_suit");
}

bool FullscreenFX_EnviroSuit::Active() {
	return Holds(gameLocal.GetLocalPlayer(), POWERUP_ENVIROSUIT);
}

void FullscreenFX_EnviroSuit::HighQuality() {
	renderSystem->SetColor4(1.0f, 1.0f, 1.0f, 1.0f);
	DrawFullScreen(material);
}

// ---- double vision --------------------------------------------------------------

void FullscreenFX_DoubleVision::Initialize() {
	material = declManager->FindMaterial("textures/v3qvz/doubleVision");
}

bool FullscreenFX_DoubleVision::Active() {
	const kuPlayerView* pv = fxman->GetPlayerView();
	return pv != nullptr && pv->dvFinishTime > Now1();
}

void FullscreenFX_DoubleVision::HighQuality() {
	const kuPlayerView* pv = fxman->GetPlayerView();
	const int now1 = Now1();
	// The difference is taken wide and then limited to 0..0x7fffffff, so distant times cannot
	// overflow the int.
	const long long left = pv != nullptr ? static_cast<long long>(pv->dvFinishTime) - now1 : 0;
	int offset = left > 0x7fffffff ? 0x7fffffff : static_cast<int>(left < 0 ? 0 : left);
	// forced on by the test variable: a swing of its own that restarts now and then
	if (offset <= 0) {
		// This counter advances once per drawn frame, not per millisecond: it counts up to 312,
		// gives one frame of 0 and starts again at 1.
		if (forcedOffset > 312) {
			offset = 0;
			forcedOffset = 1;
		} else {
			offset = forcedOffset++;
		}
	}
	// The swing shrinks as the remaining time runs out; the cap below keeps a long remaining time
	// from shifting by more than half the screen.
	float scale = static_cast<float>(offset) * g_dvAmplitude.GetFloat();
	const kuPlayer* p = gameLocal.GetLocalPlayer();
	if (p == nullptr) {
		return;
	}
	if (scale > 0.5f) {
		scale = 0.5f;
	}
	// The square root makes the swings quicken towards the end. With 200 ms left the sine's
	// argument is 20 times g_dvFrequency, with 50 ms left 10 times. The absolute value keeps the
	// shift to one side, as the two draws below expect.
	const float shift =
	    std::fabs(scale * std::sin(std::sqrt(static_cast<float>(offset) * 2.0f) * g_dvFrequency.GetFloat()));
	const int* end = p->inventory.powerupEnd;
	const bool red = end[POWERUP_BERSERK] > now1 || end[POWERUP_INVULNERABILITY] > now1 ||
	                 (!common->IsMultiplayer() && end[POWERUP_ABYSSTIME] > now1);
	const float c = red ? 0.0f : 1.0f;
	// Two copies are drawn, one cropped by shift on the left, the other by the same amount on the
	// right at half alpha; at shift 0 they coincide. Red comes from dropping green and blue.
	renderSystem->SetColor4(1.0f, c, c, 1.0f);
	DrawFullScreen(material, shift, 1.0f, 1.0f, 0.0f);
	renderSystem->SetColor4(1.0f, c, c, 0.5f);
	DrawFullScreen(material, 0.0f, 1.0f, 1.0f - shift, 0.0f);
}

// ---- influence vision -----------------------------------------------------------

bool FullscreenFX_InfluenceVision::Active() {
	const kuPlayer* p = gameLocal.GetLocalPlayer();
	return p != nullptr && (p->influenceMaterial != nullptr || p->influenceEntity != nullptr);
}

void FullscreenFX_InfluenceVision::HighQuality() {
	const kuPlayer* p = gameLocal.GetLocalPlayer();
	if (p == nullptr) {
		return;
	}
	float pct = 1.0f;
	if (p->influenceEntity != nullptr) {
		const float d = (p->influenceEntity->GetPhysics()->GetOrigin() - p->GetPhysics()->GetOrigin()).Length();
		// The radius test also guards the division. At radius 200 and distance 50, pct is 0.75, so
		// the overlay strengthens as the player comes closer.
		if (p->influenceRadius != 0.0f && d < p->influenceRadius) {
			pct = 1.0f - d / p->influenceRadius;
		}
	}
	if (p->influenceMaterial != nullptr) {
		renderSystem->SetColor4(1.0f, 1.0f, 1.0f, pct);
		DrawFullScreen(p->influenceMaterial, 0.0f, 0.0f, 1.0f, 1.0f);
	}
}

// ---- bloom ----------------------------------------------------------------------

void FullscreenFX_Bloom::Initialize() {
	drawMaterial = declManager->FindMaterial("textures/v3qvz/bloom2/draw");
	initMaterial = declManager->FindMaterial("textures/v3qvz/bloom2/init");
	currentIntensity = 0.0f;
	targetIntensity = 0.0f;
}

bool FullscreenFX_Bloom::Active() {
	const kuPlayer* p = gameLocal.GetLocalPlayer();
	return p != nullptr && p->bloomEnabled;
}

void FullscreenFX_Bloom::HighQuality() {
	renderSystem->SetColor4(1.0f, 1.0f, 1.0f, 1.0f);
	const kuPlayer* p = gameLocal.GetLocalPlayer();
	targetIntensity = p != nullptr && p->bloomEnabled ? p->bloomIntensity : g_testBloomIntensity.GetFloat();
	const float delta = targetIntensity - currentIntensity;
	// The intensity moves by 0.001 per drawn frame, so going from 0 to 0.05 takes about 50 frames.
	// Differences up to 0.001 are left alone, which stops it from jittering around the target.
	if (std::fabs(delta) > 0.001f) {
		currentIntensity += delta > 0.0f ? 0.001f : -0.001f;
	}
	const int passes = g_testBloomNumPasses.GetInteger();
	if (passes <= 0) {
		return;
	}
	// A single pass is handled apart because the brightness ramp below divides by passes - 1.
	if (passes == 1) {
		DrawFullScreen(drawMaterial);
		return;
	}
	float scale = 1.0f;
	for (int k = 0; k < passes; k++) {
		// Brightness falls evenly from 1 to 0: five passes use 1, 0.75, 0.5, 0.25 and 0.
		const float g = 1.0f - static_cast<float>(k) / static_cast<float>(passes - 1);
		renderSystem->SetColor4(g, g, g, 1.0f);
		// The texture window is centred on 0.5 and scale wide. At scale 1 it covers 0..1, at 1.02
		// it runs from -0.01 to 1.01, so with a positive intensity each further pass draws the
		// picture slightly smaller.
		DrawFullScreen(drawMaterial, 0.5f - scale * 0.5f, 0.5f + scale * 0.5f, 0.5f + scale * 0.5f,
		               0.5f - scale * 0.5f);
		scale += currentIntensity;
	}
}

void FullscreenFX_Bloom::Save(kuSaveGame* savefile) const {
	FullscreenFX::Save(savefile);
	savefile->WriteFloat(currentIntensity);
	savefile->WriteFloat(targetIntensity);
}

void FullscreenFX_Bloom::Restore(kuRestoreGame* savefile) {
	FullscreenFX::Restore(savefile);
	savefile->ReadFloat(currentIntensity);
	savefile->ReadFloat(targetIntensity);
}

// ---- manager --------------------------------------------------------------------

FullscreenFXManager::~FullscreenFXManager() {
	for (int i = 0; i < fx.Num(); i++) {
		delete fx[i];
	}
	fx.Clear();
}

// Call once per manager: the effects are appended without emptying the list first.
void FullscreenFXManager::Initialize(kuPlayerView* pv) {
	playerView = pv;
	blendBackMaterial = declManager->FindMaterial("textures/v3qvz/blendBack");
	// Names with fade times in milliseconds. Reordering the entries changes which effect draws
	// over which, the test indices and the layout of saved games.
	static const struct {
		const char* name;
		int fade;
	} effects[] = {{"abysstime", 1000}, {"warp", 0},           {"envirosuit", 500},
	               {"doublevision", 0}, {"multiplayer", 1000}, {"influencevision", 1000},
	               {"bloom", 0}};
	for (const auto& e : effects) {
		CreateFX(e.name, e.name, e.fade);
	}
	// Gives both images a first content, "_accum" at the same 512 by 512 size that Process uses.
	if (renderSystem != nullptr) {
		renderSystem->CropRenderSize(512, 512);
		renderSystem->CaptureRenderToImage("_accum");
		renderSystem->UnCrop();
		renderSystem->CaptureRenderToImage("_currentRender");
	}
}

void FullscreenFXManager::CreateFX(const kuStr& name, const kuStr& fxtype, int fade) {
	std::unique_ptr<FullscreenFX> pfx;
	if (fxtype == "abysstime") {
		pfx = std::make_unique<FullscreenFX_Abysstime>();
	} else if (fxtype == "warp") {
		pfx = std::make_unique<FullscreenFX_Warp>();
	} else if (fxtype == "envirosuit") {
		pfx = std::make_unique<FullscreenFX_EnviroSuit>();
	} else if (fxtype == "doublevision") {
		pfx = std::make_unique<FullscreenFX_DoubleVision>();
	} else if (fxtype == "multiplayer") {
		pfx = std::make_unique<FullscreenFX_Multiplayer>();
	} else if (fxtype == "influencevision") {
		pfx = std::make_unique<FullscreenFX_InfluenceVision>();
	} else if (fxtype == "bloom") {
		pfx = std::make_unique<FullscreenFX_Bloom>();
	} else {
		return;
	}
	// Initialize runs before fxman, name and the fade time are set, so an effect's Initialize must
	// not rely on them.
	pfx->Initialize();
	pfx->fxman = this;
	pfx->name = name;
	pfx->fader.SetFadeTime(fade);
	// The pointer is released only after the append, so the effect is still freed if appending
	// throws.
	fx.Append(pfx.get());
	static_cast<void>(pfx.release());  // the list owns it now
}

// Returns the first effect of that name, or null; the manager keeps ownership.
FullscreenFX* FullscreenFXManager::FindFX(const kuStr& name) const {
	for (int i = 0; i < fx.Num(); i++) {
		if (fx[i]->name == name) {
			return fx[i];
		}
	}
	return nullptr;
}

// Draws the blend-back material over the finished effect with the rest of its weight: at a fader
// alpha of 0.25 it is drawn at 0.75, so the effect shows only faintly.
void FullscreenFXManager::Blendback(float alpha) {
	if (alpha >= 1.0f) {
		return;
	}
	renderSystem->SetColor4(1.0f, 1.0f, 1.0f, 1.0f - alpha);
	DrawFullScreen(blendBackMaterial, 0.0f, 1.0f, 1.0f, 0.0f);
}

void FullscreenFXManager::Process(const renderView_s* view) {
	if (gameLocal.gameRenderWorld != nullptr) {
		gameLocal.gameRenderWorld->RenderScene(view);
	}
	// Leaving here also skips the faders, so their states do not change while stereo suppresses
	// the effects.
	if (renderSystem->GetStereo3DMode() != 0 && !player_allowScreenFXInStereo.GetBool()) {
		return;
	}
	const int test = g_testFullscreenFX.GetInteger();
	for (int i = 0; i < fx.Num(); i++) {
		FullscreenFX* pfx = fx[i];
		// Active comes first so that its resetting of the accumulation runs even for a forced
		// effect. A test value of 2 forces the third effect, -2 forces all, and -1 none.
		const bool trigger = pfx->Active() || test == i || test == -2;
		if (!pfx->fader.SetTriggerState(trigger)) {
			continue;
		}
		// Captured anew for each effect, so a later one works on the picture that the earlier ones
		// have already changed.
		renderSystem->CaptureRenderToImage("_currentRender");
		if (pfx->HasAccum()) {
			// The pass is drawn in the cropped area and captured before UnCrop; HighQuality then
			// draws at full size with the updated "_accum" available.
			renderSystem->CropRenderSize(512, 512);
			pfx->AccumPass(view);
			renderSystem->CaptureRenderToImage("_accum");
			renderSystem->UnCrop();
		}
		pfx->HighQuality();
		if (pfx->fader.GetAlpha() < 1.0f) {
			Blendback(pfx->fader.GetAlpha());
		}
	}
}

// Neither names nor a count are written, so Restore relies on the same effects having been created
// in the same order.
void FullscreenFXManager::Save(kuSaveGame* savefile) const {
	for (int i = 0; i < fx.Num(); i++) {
		fx[i]->Save(savefile);
	}
}

void FullscreenFXManager::Restore(kuRestoreGame* savefile) {
	for (int i = 0; i < fx.Num(); i++) {
		fx[i]->Restore(savefile);
	}
}
