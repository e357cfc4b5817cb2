/*
 * Plays a declared effect in the world as a set of timed actions: lights, models, sounds, decals,
 * shakes, projectiles and shockwaves. A trigger runs Setup, which sizes one local action per
 * declared event, then Start, which stamps them all with one time; each think then calls Run,
 * which compares that time with the delays and durations. A posted kill event leads to Stop, and
 * from there to a restart, a wait or removal. The field started ties these together: -1 means not
 * set up, 0 set up but not running, above 0 the start time in ms. Clients take the effect and
 * start time from snapshots and run the actions themselves.
 */
#include "game/world/Fx.h"

#include <cstring>

#include "framework/Common.h"
#include "framework/decls/DeclFX.h"
#include "framework/decls/DeclManager.h"
#include "game/Game_local.h"
#include "game/SaveGame.h"
#include "game/SysCvar.h"
#include "game/player/Player.h"
#include "game/weapons/Projectile.h"
#include "kulib/BitMsg.h"
#include "renderer/models/Model.h"
#include "renderer/models/ModelManager.h"

namespace {

// Event_Trigger posts this to itself to end the run once Duration() has passed.
const kuEventDef EV_Fx_KillFx("_killfx", nullptr);
// Carries the activator through the fxActionDelay wait. kuEntityFx lists no handler of its own for
// it; kuTeleporter does.
const kuEventDef EV_Fx_Action("_fxAction", "E");

// Indices into materialParms, filled when a light or model is created.
const int SHADERPARM_TIMEOFFSET = 4;
const int SHADERPARM_DIVERSITY = 5;

// Milliseconds as an int, the way a cast gives them, held inside the int's range: saves, snapshots and
// declarations may hold any value (not a number counts as 0).
int ClampedMs(double ms) {
	// Not a number is the one value that differs from itself, so this test catches it before the
	// comparisons below, which it would pass through.
	if (!(ms == ms)) {
		return 0;
	}
	// The limits are tested before the cast because casting a double outside the int's range is
	// undefined behaviour.
	if (ms >= 2147483647.0) {
		return 2147483647;
	}
	if (ms <= -2147483648.0) {
		// Written as a subtraction because 2147483648 does not fit an int, so its negation would
		// not be an int literal expression.
		return -2147483647 - 1;
	}
	return static_cast<int>(ms);
}

// Turns a number into text for a dictionary value, so 0.5 becomes "0.500000". The largest float
// takes under 50 characters in this form, so the buffer holds any value.
kuStr FloatText(float f) {
	char text[64];
	kuStr::snPrintf(text, sizeof(text), "%f", f);
	return text;
}

}  // namespace

CLASS_DECLARATION(kuEntity, kuEntityFx)
EVENT(EV_Activate, kuEntityFx::Event_Trigger)
EVENT(EV_Fx_KillFx, kuEntityFx::Event_ClearFx)
END_CLASS

kuEntityFx::kuEntityFx() : started(-1), nextTriggerTime(-1), fxEffect(nullptr) {
	// started begins at -1 so that the first Setup is let through.
	actions.SetGranularity(16);
	flags.networkSync = true;
}

kuEntityFx::~kuEntityFx() {
	// Must come before the list is cleared: the render world handles to free are kept in the
	// actions.
	CleanUp();
	actions.Clear();
	systemName.Clear();
}

// ---- set-up and the effect's life

void kuEntityFx::Spawn() {
	if (g_skipFX.GetBool()) {
		return;
	}
	nextTriggerTime = 0;
	fxEffect = nullptr;
	const char* fx;
	if (spawnArgs.GetString("fx", "", &fx)) {
		systemName = fx;
	}
	// A triggered effect is not even set up here; Event_Trigger does that on its first activation.
	if (spawnArgs.GetBool("triggered")) {
		return;
	}
	Setup(systemName.c_str());
	// The start is posted, not called, so it goes through Event_Trigger like any other activation,
	// and StartFx can still place the entity after spawning it. Without one of these keys the
	// effect stays set up at started 0.
	if (spawnArgs.GetBool("test") || spawnArgs.GetBool("start") || spawnArgs.GetFloat("restart") != 0.0f) {
		PostEventMS(&EV_Activate, 0, this);
	}
}

// Gives the delay in seconds for one run. If either random bound is set, the pair replaces the
// fixed delay: bounds 1 and 3 with a random value of 0.25 give 1 + 0.25 * 2 = 1.5.
float kuEntityFx::DrawDelay(const kuFXSingleAction& fxaction) {
	if (fxaction.random1 != 0.0f || fxaction.random2 != 0.0f) {
		return fxaction.random1 + gameLocal.random.RandomFloat() * (fxaction.random2 - fxaction.random1);
	}
	return fxaction.delay;
}

void kuEntityFx::Setup(const char* fx) {
	// Already set up or running: the actions may hold live handles, which the reset below would
	// lose. Stop puts started back to -1 and so allows a new Setup.
	if (started >= 0) {
		return;
	}
	// Leaves started at -1, so that a client entity spawned without a name can still be set up
	// when a snapshot names the effect.
	if (common->IsClient() && (fx == nullptr || fx[0] == '\0')) {
		return;
	}
	systemName = fx != nullptr ? fx : "";
	started = 0;
	bool late = false;
	fxEffect = static_cast<const kuDeclFX*>(gameLocal.FindDecl(DECL_FX, systemName.c_str(), true, &late));
	if (late) {
		// played as a missing effect this time, and set up again by the next trigger once it has loaded: its
		// actions are sized by its events
		fxEffect = nullptr;
		started = -1;
		return;
	}
	if (fxEffect == nullptr) {
		return;
	}
	const int count = fxEffect->events.Num();
	const int old = actions.Num();
	actions.SetNum(count);
	// Only entries the list has just gained are zeroed; earlier ones keep their contents apart
	// from the fields reset below.
	for (int i = old; i < count; i++) {
		memset(&actions[i], 0, sizeof(actions[i]));
	}
	for (int i = 0; i < count; i++) {
		kuFXLocalAction& laction = actions[i];
		laction.delay = DrawDelay(fxEffect->events[i]);
		laction.start = -1;
		// Zeroing is not enough for the handles: -1 is the mark for none, and 0 would be taken as
		// a light or model to update or free.
		laction.lightDefHandle = -1;
		laction.modelDefHandle = -1;
		laction.shakeStarted = false;
		laction.decalDropped = false;
		laction.launched = false;
	}
}

// Restarts every action from the given time without drawing new delays. A client may pass a time
// already past, so that its actions line up with the server's.
void kuEntityFx::Start(int time) {
	if (fxEffect == nullptr) {
		return;
	}
	started = time;
	for (int i = 0; i < actions.Num(); i++) {
		actions[i].start = time;
		// These flags make the one-time actions happen once per Start; Run sets them and does not
		// clear them when an action restarts.
		actions[i].soundStarted = false;
		actions[i].shakeStarted = false;
		actions[i].decalDropped = false;
		actions[i].launched = false;
	}
}

// Frees what the actions hold while fxEffect is still known, then reopens Setup. fxEffect itself
// is kept, so EffectName and Joint still answer afterwards.
void kuEntityFx::Stop() {
	CleanUp();
	started = -1;
}

void kuEntityFx::CleanUp() {
	if (fxEffect == nullptr) {
		return;
	}
	// a restore may have failed before the list matched the declaration
	const int count = actions.Num() < fxEffect->events.Num() ? actions.Num() : fxEffect->events.Num();
	for (int i = 0; i < count; i++) {
		CleanUpSingleAction(fxEffect->events[i], actions[i]);
	}
}

void kuEntityFx::CleanUpSingleAction(const kuFXSingleAction& fxaction, kuFXLocalAction& laction) {
	// An action with a sibling draws into the sibling's slot, and an attached light is not created
	// by its own action, so neither frees a light here.
	if (laction.lightDefHandle != -1 && fxaction.sibling == -1 && fxaction.type != FX_ATTACHLIGHT) {
		if (gameLocal.gameRenderWorld != nullptr) {
			gameLocal.gameRenderWorld->FreeLightDef(laction.lightDefHandle);
		}
		laction.lightDefHandle = -1;
	}
	if (laction.modelDefHandle != -1 && fxaction.sibling == -1 && fxaction.type != FX_ATTACHENTITY) {
		if (gameLocal.gameRenderWorld != nullptr) {
			gameLocal.gameRenderWorld->FreeEntityDef(laction.modelDefHandle);
		}
		laction.modelDefHandle = -1;
	}
	// Run skips an action whose start is -1, so nothing creates the freed light or model again
	// before the next Start.
	laction.start = -1;
}

// With actions of delay 0.5 and duration 2, and delay 1 and duration 1, the ends are 2500 and 2000
// ms, and the result is 2500. No effect, or no events, gives 0.
int kuEntityFx::Duration() const {
	if (fxEffect == nullptr) {
		return 0;
	}
	int max = 0;
	for (int i = 0; i < fxEffect->events.Num(); i++) {
		const kuFXSingleAction& fxaction = fxEffect->events[i];
		const int d = ClampedMs((fxaction.delay + fxaction.duration) * 1000.0f);
		if (d > max) {
			max = d;
		}
	}
	return max;
}

bool kuEntityFx::Done() const {
	// Summed as long long, since a start time near the int's limit plus the duration could
	// overflow. An effect that is not running (started 0 or -1) is not done.
	return started > 0 && static_cast<long long>(gameLocal.time) > static_cast<long long>(started) + Duration();
}

const char* kuEntityFx::EffectName() const {
	return fxEffect != nullptr ? fxEffect->GetName() : nullptr;
}

const char* kuEntityFx::Joint() const {
	return fxEffect != nullptr ? fxEffect->joint.c_str() : nullptr;
}

// ---- running the actions

void kuEntityFx::ApplyFade(const kuFXSingleAction& fxaction, kuFXLocalAction& laction, int time, int actualStart) {
	if (fxaction.fadeInTime == 0.0f && fxaction.fadeOutTime == 0.0f) {
		return;
	}
	// A fade-in takes precedence when both times are set. Both kinds count from the action's
	// start: 500 ms into a time of 2 seconds pct is 0.25, giving a factor of 0.25 for a fade-in
	// and 0.75 for a fade-out.
	const float fadeTime = fxaction.fadeInTime != 0.0f ? fxaction.fadeInTime : fxaction.fadeOutTime;
	float pct = static_cast<float>(static_cast<double>(time) - actualStart) / (1000.0f * fadeTime);
	if (pct > 1.0f) {
		pct = 1.0f;
	}
	const float factor = fxaction.fadeInTime != 0.0f ? pct : 1.0f - pct;
	if (laction.modelDefHandle != -1) {
		// A model's colour is set to the factor itself, while a light's declared colour is scaled
		// by it. Alpha is left alone in both.
		laction.renderEntity.materialParms[SHADERPARM_RED] = factor;
		laction.renderEntity.materialParms[SHADERPARM_GREEN] = factor;
		laction.renderEntity.materialParms[SHADERPARM_BLUE] = factor;
		gameLocal.gameRenderWorld->UpdateEntityDef(laction.modelDefHandle, &laction.renderEntity);
	}
	if (laction.lightDefHandle != -1) {
		const kuVec3& color = fxaction.lightColor;
		laction.renderLight.materialParms[SHADERPARM_RED] = color.x * factor;
		laction.renderLight.materialParms[SHADERPARM_GREEN] = color.y * factor;
		laction.renderLight.materialParms[SHADERPARM_BLUE] = color.z * factor;
		gameLocal.gameRenderWorld->UpdateLightDef(laction.lightDefHandle, &laction.renderLight);
	}
}

// One pass over all actions at the given time. Each waits out its delay, ends or restarts when its
// duration is over, and otherwise does its work; that work is repeated each pass, so the one-time
// kinds guard themselves with flags.
void kuEntityFx::Run(int time) {
	if (fxEffect == nullptr || gameLocal.gameRenderWorld == nullptr) {
		return;
	}
	const int count = actions.Num() < fxEffect->events.Num() ? actions.Num() : fxEffect->events.Num();
	for (int j = 0; j < count; j++) {
		const kuFXSingleAction& fxaction = fxEffect->events[j];
		kuFXLocalAction& own = actions[j];
		if (own.start == -1) {
			continue;
		}
		// in double: a start from a snapshot may lie anywhere
		const double now = time;
		double actualStart = own.start;
		if (own.delay != 0.0f) {
			// Started at 1000 with a delay of 0.5, an action waits until 1500; with a duration of
			// 2 it then ends at 3500.
			if (now < own.start + static_cast<double>(own.delay * 1000.0f)) {
				continue;
			}
			actualStart = own.start + static_cast<double>(ClampedMs(own.delay * 1000.0f));
		}
		const float elapsed = static_cast<float>(now - actualStart);
		const float length = 1000.0f * fxaction.duration;
		// as the quotient would have it: a zero duration ends once any time has passed
		const bool ended = length != 0.0f ? elapsed / length >= 1.0f : elapsed > 0.0f;
		if (ended) {
			// Ending only stops the timing. The light or model stays in the render world until
			// CleanUp frees it.
			own.start = -1;
			if (fxaction.restart != 0.0f) {
				// A restart draws a fresh delay, so a random one varies from round to round, and
				// counts it from now.
				own.delay = DrawDelay(fxaction);
				own.start = time;
			}
			continue;
		}
		// "<none>" is the declaration's placeholder of an action that fires nothing, not a name to match
		if (fxaction.fire.Length() != 0 && fxaction.fire.Icmp("<none>") != 0) {
			for (int k = 0; k < count; k++) {
				if (fxEffect->events[k].name.Icmp(fxaction.fire.c_str()) == 0) {
					// Fired actions lose their delay but keep their start time, so their duration
					// counts from that start and not from the moment of firing. Those later in the
					// list see it in this same pass, earlier ones in the next.
					actions[k].delay = 0.0f;
				}
			}
		}
		const bool useSibling = fxaction.sibling >= 0 && fxaction.sibling < count;
		// The sibling lends its light, model and flags, while the timing stays the action's own.
		// This is how one action can fade a light that another created. An index outside the list
		// falls back to the action itself.
		kuFXLocalAction& laction = useSibling ? actions[fxaction.sibling] : own;
		const int start = ClampedMs(actualStart);

		switch (fxaction.type) {
			case FX_ATTACHLIGHT:
			case FX_LIGHT:
				RunLight(fxaction, laction, time);
				ApplyFade(fxaction, laction, time, start);
				break;
			case FX_SOUND:
				if (!laction.soundStarted) {
					laction.soundStarted = true;
					StartSoundShader(declManager->FindSound(fxaction.data.c_str()), 0, 0, false, nullptr);
					// Lights that already exist are handed the entity's sound emitter now; those
					// created later pick it up in RunLight.
					for (int k = 0; k < count; k++) {
						if (actions[k].lightDefHandle != -1) {
							actions[k].renderLight.soundEmitter = refSound.referenceSound;
							gameLocal.gameRenderWorld->UpdateLightDef(actions[k].lightDefHandle,
							                                          &actions[k].renderLight);
						}
					}
				}
				break;
			case FX_DECAL:
				if (!laction.decalDropped) {
					laction.decalDropped = true;
					gameLocal.ProjectDecal(GetPhysics()->GetOrigin(), GetPhysics()->GetGravity(), 8.0f, true,
					                       fxaction.size, fxaction.data.c_str(), 0.0f);
				}
				break;
			case FX_SHAKE:
				RunShake(fxaction, laction);
				break;
			case FX_LAUNCH:
				RunLaunch(fxaction, laction);
				break;
			case FX_SHOCKWAVE:
				RunShockwave(fxaction, laction);
				break;
			case FX_PARTICLE:
			case FX_MODEL:
			case FX_ATTACHENTITY:
				RunModel(fxaction, laction, time);
				ApplyFade(fxaction, laction, time, start);
				break;
			default:
				break;
		}
	}
}

void kuEntityFx::RunLight(const kuFXSingleAction& fxaction, kuFXLocalAction& laction, int time) {
	// The light is created once; later passes leave it where it was placed, and only ApplyFade
	// changes it.
	if (laction.lightDefHandle != -1) {
		return;
	}
	// An attached light creates nothing: it works on whatever light its slot already holds.
	if (fxaction.type == FX_LIGHT) {
		memset(&laction.renderLight, 0, sizeof(laction.renderLight));
		// The offset is added along the world's axes, not turned by the entity's axis.
		laction.renderLight.origin = GetPhysics()->GetOrigin() + fxaction.offset;
		laction.renderLight.axis = GetPhysics()->GetAxis();
		laction.renderLight.pointRadius.Set(fxaction.lightRadius, fxaction.lightRadius, fxaction.lightRadius);
		laction.renderLight.material = declManager->FindMaterial(fxaction.data.c_str(), false);
		laction.renderLight.materialParms[SHADERPARM_RED] = fxaction.lightColor.x;
		laction.renderLight.materialParms[SHADERPARM_GREEN] = fxaction.lightColor.y;
		laction.renderLight.materialParms[SHADERPARM_BLUE] = fxaction.lightColor.z;
		laction.renderLight.materialParms[SHADERPARM_ALPHA] = 1.0f;
		// The creation time, negated and in seconds: 2500 ms is stored as -2.5.
		laction.renderLight.materialParms[SHADERPARM_TIMEOFFSET] = -static_cast<float>(time) * 0.001f;
		laction.renderLight.soundEmitter = refSound.referenceSound;
		laction.renderLight.isPointLight = true;
		if (fxaction.noshadows) {
			laction.renderLight.noShadowCasting = true;
		}
		laction.lightDefHandle = gameLocal.gameRenderWorld->AddLightDef(&laction.renderLight);
	}
	if (fxaction.noshadows) {
		// Reaches the models of all actions, not just this one's.
		for (int k = 0; k < actions.Num(); k++) {
			if (actions[k].modelDefHandle != -1) {
				actions[k].renderEntity.noShadowCasting = true;
			}
		}
	}
}

// Creates the model on the first pass and afterwards moves it only if the action tracks the
// entity's origin.
void kuEntityFx::RunModel(const kuFXSingleAction& fxaction, kuFXLocalAction& laction, int time) {
	auto place = [&]() {
		laction.renderEntity.origin = GetPhysics()->GetOrigin() + fxaction.offset;
		laction.renderEntity.axis = fxaction.explicitAxis ? fxaction.axis : GetPhysics()->GetAxis();
	};
	if (laction.modelDefHandle == -1) {
		memset(&laction.renderEntity, 0, sizeof(laction.renderEntity));
		place();
		// A null model is accepted: the bounds then stay zero from the memset, and the definition
		// is still added, so the handle stops a new lookup on each pass.
		laction.renderEntity.hModel =
		    renderModelManager != nullptr ? renderModelManager->FindModel(fxaction.data.c_str()) : nullptr;
		laction.renderEntity.materialParms[SHADERPARM_RED] = 1.0f;
		laction.renderEntity.materialParms[SHADERPARM_GREEN] = 1.0f;
		laction.renderEntity.materialParms[SHADERPARM_BLUE] = 1.0f;
		laction.renderEntity.materialParms[SHADERPARM_ALPHA] = 1.0f;
		laction.renderEntity.materialParms[SHADERPARM_TIMEOFFSET] = -static_cast<float>(time) * 0.001f;
		laction.renderEntity.materialParms[SHADERPARM_DIVERSITY] = 0.0f;
		if (laction.renderEntity.hModel != nullptr) {
			laction.renderEntity.bounds = laction.renderEntity.hModel->Bounds(&laction.renderEntity);
		}
		laction.modelDefHandle = gameLocal.gameRenderWorld->AddEntityDef(&laction.renderEntity);
	} else if (fxaction.trackOrigin) {
		place();
		gameLocal.gameRenderWorld->UpdateEntityDef(laction.modelDefHandle, &laction.renderEntity);
	}
}

// Kicks the view of each player in range, once per Start, then pushes nearby objects if an impulse
// is set.
void kuEntityFx::RunShake(const kuFXSingleAction& fxaction, kuFXLocalAction& laction) {
	if (laction.shakeStarted) {
		return;
	}
	laction.shakeStarted = true;
	kuDict args;
	args.Set("kick_time", FloatText(fxaction.shakeTime).c_str());
	args.Set("kick_amplitude", FloatText(fxaction.shakeAmplitude).c_str());
	const kuVec3& origin = GetPhysics()->GetOrigin();
	// Squared to match LengthSqr and avoid a root: a distance of 100 gives 10000, and a player
	// exactly on the edge is left out.
	const float range = fxaction.shakeDistance * fxaction.shakeDistance;
	// The first entity slots belong to the clients, so players are found without searching the
	// whole list.
	for (int i = 0; i < gameLocal.clientCount && i < MAX_CLIENTS; i++) {
		kuEntity* ent = gameLocal.entities[i];
		if (ent == nullptr || !ent->IsType(kuPlayer::Type)) {
			continue;
		}
		if (common->IsMultiplayer() && fxaction.shakeIgnoreMaster && GetBindMaster() == ent) {
			continue;
		}
		if ((ent->GetPhysics()->GetOrigin() - origin).LengthSqr() < range) {
			static_cast<kuPlayer*>(ent)->playerView.DamageImpulse(fxaction.offset, &args);
		}
	}
	if (fxaction.shakeImpulse != 0.0f && fxaction.shakeDistance != 0.0f) {
		const kuEntity* ignore = nullptr;
		// In multiplayer the push spares either the entity this effect is bound to or the effect
		// itself; in single player it spares nobody.
		if (common->IsMultiplayer()) {
			ignore = fxaction.shakeIgnoreMaster ? GetBindMaster() : this;
		}
		gameLocal.RadiusPush(origin, fxaction.shakeDistance, fxaction.shakeImpulse, this, ignore, 1.0f, true);
	}
}

void kuEntityFx::RunLaunch(const kuFXSingleAction& fxaction, kuFXLocalAction& laction) {
	// A client only marks the action as done and spawns no projectile of its own.
	if (common->IsClient()) {
		laction.launched = true;
		return;
	}
	if (laction.launched) {
		return;
	}
	// Set before the lookup, so a missing definition warns once and not on every pass.
	laction.launched = true;
	const kuDict* projectileDef = gameLocal.FindEntityDefDict(fxaction.data.c_str(), false);
	if (projectileDef == nullptr) {
		gameLocal.Warning("projectile '%s' not found", fxaction.data.c_str());
		return;
	}
	kuEntity* ent = nullptr;
	gameLocal.SpawnEntityDef(*projectileDef, &ent);
	if (ent == nullptr || !ent->IsType(kuProjectile::Type)) {
		return;
	}
	kuProjectile* projectile = static_cast<kuProjectile*>(ent);
	const kuVec3 origin = GetPhysics()->GetOrigin();
	// The first row of the axis is the forward direction, so the projectile leaves the way the
	// effect faces.
	const kuVec3 dir = GetPhysics()->GetAxis()[0];
	projectile->Create(this, origin, dir);
	projectile->Launch(origin, dir, vec3_origin, 0.0f, 1.0f, 1.0f);
}

void kuEntityFx::RunShockwave(const kuFXSingleAction& fxaction, kuFXLocalAction& laction) {
	if (common->IsClient()) {
		// Shockwaves share the shake's flag, which an action of this type has no other use for.
		laction.shakeStarted = true;
		return;
	}
	if (laction.shakeStarted) {
		return;
	}
	laction.shakeStarted = true;
	const char* defName = fxaction.data.Length() != 0 ? fxaction.data.c_str() : "func_shockwave";
	const kuDict* shockDef = gameLocal.FindEntityDefDict(defName, false);
	if (shockDef == nullptr) {
		gameLocal.Warning("shockwave '%s' not found", defName);
		return;
	}
	kuEntity* ent = nullptr;
	gameLocal.SpawnEntityDef(*shockDef, &ent);
	if (ent == nullptr) {
		return;
	}
	ent->SetOrigin(GetPhysics()->GetOrigin() + fxaction.offset);
	// The spawned entity's own "duration" key, in ms, sets how long it lives.
	ent->PostEventMS(&EV_Remove, ent->spawnArgs.GetInt("duration"));
}

// ---- thinking

void kuEntityFx::Think() {
	if (g_skipFX.GetBool()) {
		return;
	}
	// The actions run only between a trigger and the kill event, which switch this flag; physics
	// and presentation go on regardless, so a bound effect keeps following.
	if ((thinkFlags & TF_THINK) != 0) {
		Run(gameLocal.time);
	}
	RunPhysics();
	Present();
}

void kuEntityFx::ClientPredictionThink() {
	// Prediction may think several times for one frame; the actions should advance only once.
	// TF_THINK is not asked here, since a start from a snapshot does not set it.
	if (gameLocal.newFrame) {
		Run(gameLocal.time);
	}
	RunPhysics();
	Present();
}

void kuEntityFx::ClientThink(const int, const float fraction, const bool) {
	if (gameLocal.newFrame) {
		// The start time in a snapshot is the server's, so it is compared with the server's clock.
		Run(gameLocal.GetServerGameTimeMs());
	}
	InterpolatePhysics(fraction);
	Present();
}

// ---- events

void kuEntityFx::Event_Trigger(kuEntity* activator) {
	if (g_skipFX.GetBool() || gameLocal.time < nextTriggerTime) {
		return;
	}
	const char* fx;
	if (spawnArgs.GetString("fx", "", &fx)) {
		// Setup does nothing if the effect is already set up, whereas Start always stamps the
		// actions anew.
		Setup(fx);
		Start(gameLocal.time);
	}
	PostEventMS(&EV_Fx_KillFx, Duration());
	BecomeActive(TF_THINK);
	const float fxActionDelay = spawnArgs.GetFloat("fxActionDelay");
	if (fxActionDelay != 0.0f) {
		// Triggers are ignored until the delayed action is due: at time 2000 with a delay of 1.5
		// the next one counts from 3500. The sum is made in double so that it is clamped, not
		// overflowed.
		nextTriggerTime = ClampedMs(static_cast<double>(gameLocal.time) + ClampedMs(fxActionDelay * 1000.0f));
	} else {
		// one trigger in a millisecond
		nextTriggerTime = gameLocal.time + 1;
	}
	PostEventMS(&EV_Fx_Action, ClampedMs(fxActionDelay * 1000.0f), activator);
}

// Ends a run and decides what follows: "test" replays at once, "restart" replays after a random
// wait, an untriggered effect with neither is removed, and a triggered one stays for its next
// activation.
void kuEntityFx::Event_ClearFx() {
	if (g_skipFX.GetBool()) {
		return;
	}
	Stop();
	BecomeInactive(TF_THINK);
	if (spawnArgs.GetBool("test")) {
		PostEventMS(&EV_Activate, 0, this);
	} else if (spawnArgs.GetFloat("restart") != 0.0f || !spawnArgs.GetBool("triggered")) {
		const float restart = spawnArgs.GetFloat("restart", "0");
		if (restart == 0.0f) {
			PostEventSec(&EV_Remove, 0.1f);
		} else {
			// The key is an upper limit, not a fixed wait: 4 seconds with a random value of 0.25
			// gives 1000 ms.
			PostEventMS(&EV_Activate, ClampedMs(restart * gameLocal.random.RandomFloat() * 1000.0f), this);
		}
	}
}

// ---- saving and the network

void kuEntityFx::Save(kuSaveGame* savefile) const {
	savefile->WriteInt(started);
	savefile->WriteInt(nextTriggerTime);
	savefile->WriteFX(fxEffect);
	savefile->WriteString(systemName.c_str());
	savefile->WriteInt(actions.Num());
	for (int i = 0; i < actions.Num(); i++) {
		const kuFXLocalAction& laction = actions[i];
		// Handles mean nothing in another session, so only their presence is written, followed by
		// the full definition from which Restore adds a new one. Restore must read these fields in
		// exactly this order.
		savefile->WriteBool(laction.lightDefHandle >= 0);
		if (laction.lightDefHandle >= 0) {
			savefile->WriteRenderLight(laction.renderLight);
		}
		savefile->WriteBool(laction.modelDefHandle >= 0);
		if (laction.modelDefHandle >= 0) {
			savefile->WriteRenderEntity(laction.renderEntity);
		}
		savefile->WriteFloat(laction.delay);
		savefile->WriteInt(laction.start);
		savefile->WriteBool(laction.soundStarted);
		savefile->WriteBool(laction.shakeStarted);
		savefile->WriteBool(laction.decalDropped);
		savefile->WriteBool(laction.launched);
	}
}

void kuEntityFx::Restore(kuRestoreGame* savefile) {
	savefile->ReadInt(started);
	savefile->ReadInt(nextTriggerTime);
	savefile->ReadFX(fxEffect);
	savefile->ReadString(systemName);
	int num = 0;
	savefile->ReadInt(num);
	// one record per action of the declaration, no more and no fewer
	const int expected = fxEffect != nullptr ? fxEffect->events.Num() : 0;
	// Checked before the list is sized, so a damaged count cannot set its length and each record
	// has its event.
	if (num != expected) {
		actions.Clear();
		savefile->Error("kuEntityFx::Restore: %d actions saved for an effect of %d", num, expected);
	}
	actions.SetNum(num);
	// All handles are set to none before any record is read, so if reading breaks off, CleanUp
	// finds no stray handle in the later ones.
	for (int i = 0; i < num; i++) {
		memset(&actions[i], 0, sizeof(actions[i]));
		actions[i].lightDefHandle = -1;
		actions[i].modelDefHandle = -1;
	}
	for (int i = 0; i < num; i++) {
		kuFXLocalAction& laction = actions[i];
		bool hasObject = false;
		savefile->ReadBool(hasObject);
		if (hasObject) {
			savefile->ReadRenderLight(laction.renderLight);
			if (gameLocal.gameRenderWorld != nullptr) {
				laction.lightDefHandle = gameLocal.gameRenderWorld->AddLightDef(&laction.renderLight);
			}
		} else {
			memset(&laction.renderLight, 0, sizeof(laction.renderLight));
			laction.lightDefHandle = -1;
		}
		savefile->ReadBool(hasObject);
		if (hasObject) {
			savefile->ReadRenderEntity(laction.renderEntity);
			if (gameLocal.gameRenderWorld != nullptr) {
				laction.modelDefHandle = gameLocal.gameRenderWorld->AddEntityDef(&laction.renderEntity);
			}
		} else {
			memset(&laction.renderEntity, 0, sizeof(laction.renderEntity));
			laction.modelDefHandle = -1;
		}
		savefile->ReadFloat(laction.delay);
		savefile->ReadInt(laction.start);
		savefile->ReadBool(laction.soundStarted);
		savefile->ReadBool(laction.shakeStarted);
		savefile->ReadBool(laction.decalDropped);
		savefile->ReadBool(laction.launched);
	}
}

void kuEntityFx::WriteToSnapshot(kuBitMsg& msg) const {
	GetPhysics()->WriteToSnapshot(msg);
	WriteBindToSnapshot(msg);
	// The declaration's index goes through a remap shared with the clients, since their own
	// numbering may differ; -1 stands for no effect.
	msg.WriteBits(fxEffect != nullptr ? gameLocal.ServerRemapDecl(-1, DECL_FX, fxEffect->Index()) : -1, 32);
	msg.WriteBits(started, 32);
}

void kuEntityFx::ReadFromSnapshot(const kuBitMsg& message) {
	kuBitMsg& msg = const_cast<kuBitMsg&>(message);
	GetPhysics()->ReadFromSnapshot(msg);
	ReadBindFromSnapshot(msg);
	int fxIndex = msg.ReadBits(32);
	const int startTime = msg.ReadBits(32);
	if (msg.IsReadOverflowed()) {
		return;
	}
	// Only the first usable snapshot starts the effect; later ones must not restart it. All fields
	// have been read by now, so returning leaves the message at the right place.
	if (fxIndex == -1 || startTime <= 0 || fxEffect != nullptr || started > 0) {
		return;
	}
	const int lapse = spawnArgs.GetInt("effect_lapse", "1000");
	// With the default of 1000, an effect started at 5000 is still shown at 6000 but not at 6001.
	if (static_cast<long long>(lapse) < static_cast<long long>(gameLocal.time) - startTime) {
		// too late to be worth showing
		started = 0;
		return;
	}
	fxIndex = gameLocal.ClientRemapDecl(DECL_FX, fxIndex);
	const kuDecl* decl = fxIndex >= 0 && fxIndex < declManager->GetNumDecls(DECL_FX)
	                         ? declManager->DeclByIndex(DECL_FX, fxIndex, true)
	                         : nullptr;
	if (decl == nullptr) {
		// a server's index this client lacks: no effect, and the map goes on
		gameLocal.Warning("FX at index %d not found", fxIndex);
		return;
	}
	Setup(decl->GetName());
	if (fxEffect != nullptr) {
		// Starts at the server's time, not the current one, so actions whose delay has already
		// passed begin part of the way through.
		Start(startTime);
	}
}

// ---- effects started by game code

kuEntityFx* kuEntityFx::StartFx(const char* fx, const kuVec3* useOrigin, const kuMat3* useAxis, kuEntity* ent,
                                bool bind) {
	if (g_skipFX.GetBool() || fx == nullptr || fx[0] == '\0' || ent == nullptr) {
		return nullptr;
	}
	kuDict args;
	args.Set("start", "1");
	args.Set("fx", fx);
	kuEntity* spawned = gameLocal.SpawnEntityType(kuEntityFx::Type, &args);
	if (spawned == nullptr) {
		return nullptr;
	}
	kuEntityFx* nfx = static_cast<kuEntityFx*>(spawned);
	// The name can be asked already because Spawn has run Setup; the posted activation is not
	// needed for it.
	const char* joint = nfx->Joint();
	if (joint != nullptr && joint[0] != '\0') {
		nfx->BindToJoint(ent, joint, true);
		// The bind comes first, so this zero origin is given to an entity already tied to the
		// joint.
		nfx->SetOrigin(vec3_origin);
	} else {
		nfx->SetOrigin(useOrigin != nullptr ? *useOrigin : ent->GetPhysics()->GetOrigin());
		nfx->SetAxis(useAxis != nullptr ? *useAxis : ent->GetPhysics()->GetAxis());
	}
	if (bind && ent != gameLocal.world && ent->entityNumber != ENTITYNUM_WORLD) {
		nfx->Bind(ent, true);
	}
	nfx->Show();
	return nfx;
}

// ---- the teleporter

CLASS_DECLARATION(kuEntityFx, kuTeleporter)
EVENT(EV_Fx_Action, kuTeleporter::Event_DoAction)
END_CLASS

void kuTeleporter::Event_DoAction(kuEntity* activator) {
	if (activator == nullptr) {
		return;
	}
	const kuAngles angles(0.0f, spawnArgs.GetFloat("angle"), 0.0f);
	activator->Teleport(GetPhysics()->GetOrigin(), angles, nullptr);
}
