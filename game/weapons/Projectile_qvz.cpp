// The QVZ projectile: beams to the actors near its launch, their damage one
// target at a time, the spin of both models, and the explosion through every
// beam.

#include "game/weapons/Projectile_qvz.h"

#include <cstring>

#include "framework/Common.h"
#include "framework/decls/DeclManager.h"
#include "game/Game_local.h"
#include "game/SaveGame.h"
#include "game/ai/Actor.h"
#include "game/player/Player.h"
#include "renderer/models/Model.h"
#include "renderer/models/ModelManager.h"

// Posted by Explode with a delay in ms, so that the beams can outlast the impact for a moment
// before FreeBeams takes them out of the render world.
const kuEventDef EV_RemoveBeams("<removeBeams>", nullptr);

namespace {

const int SND_CHANNEL_BODY2 = 4;
const int CONTENTS_BODY_MASK = 0x100;
// Parms 8, 9 and 10 hold the beam's end as x, y and z, and the width follows at 11, so END_X + 2
// is the last slot an end point may use.
const int SHADERPARM_BEAM_END_X = 8;
const int SHADERPARM_BEAM_WIDTH = 11;
const int SHADERPARM_DIVERSITY = 5;

void SetBeamColor(renderEntity_s& re, float value) {
	for (int i = 0; i < 4; i++) {
		re.materialParms[i] = value;
	}
}

kuRenderWorld* World() {
	return gameLocal.gameRenderWorld;
}

}  // namespace

CLASS_DECLARATION(kuProjectile, kuQVZProjectile)
EVENT(EV_RemoveBeams, kuQVZProjectile::Event_RemoveBeams)
END_CLASS

kuQVZProjectile::kuQVZProjectile() : beamTargets(16) {
	memset(&secondModel, 0, sizeof(secondModel));
}

// The render world holds its own entries for the beams and the second model, so they are handed
// back here. A handle of -1 means that nothing is registered.
kuQVZProjectile::~kuQVZProjectile() {
	FreeBeams();
	if (secondModelDefHandle >= 0 && World() != nullptr) {
		World()->FreeEntityDef(secondModelDefHandle);
	}
	secondModelDefHandle = -1;
}

// Resets the handle without freeing it, so a caller that may hold a registered model frees it
// first, as Launch does. True means that a name was given, even if no model was found for it,
// which is why Launch tests hModel as well.
bool kuQVZProjectile::SetupSecondModel(const kuVec3& origin, const kuMat3& axis) {
	memset(&secondModel, 0, sizeof(secondModel));
	secondModelDefHandle = -1;
	const char* name = spawnArgs.GetString("model_two");
	if (name[0] == '\0' || renderModelManager == nullptr) {
		return false;
	}
	secondModel.hModel = renderModelManager->FindModel(name);
	if (secondModel.hModel != nullptr) {
		secondModel.bounds = secondModel.hModel->Bounds(&secondModel);
	}
	SetBeamColor(secondModel, 1.0f);
	secondModel.noSelfShadowing = true;
	secondModel.noShadowCasting = true;
	secondModel.origin = origin;
	secondModel.axis = axis;
	return true;
}

void kuQVZProjectile::Spawn() {
	FreeBeams();
	beamTargets.Clear();
	SetupSecondModel(vec3_origin, mat3_identity);
	nextDamageTime = 0;
	damageFreqDef.Clear();
}

void kuQVZProjectile::Save(kuSaveGame* savefile) const {
	savefile->WriteInt(beamTargets.Num());
	for (int i = 0; i < beamTargets.Num(); i++) {
		savefile->WriteObject(beamTargets[i].target.GetEntity());
		savefile->WriteRenderEntity(beamTargets[i].renderEntity);
		savefile->WriteInt(beamTargets[i].modelDefHandle);
	}
	savefile->WriteRenderEntity(secondModel);
	savefile->WriteInt(secondModelDefHandle);
	savefile->WriteInt(nextDamageTime);
	savefile->WriteString(damageFreqDef.c_str());
}

// Reads in the order in which Save writes. A saved handle means nothing to the present render
// world, so just its sign counts: 0 or more says that the model was registered and is added again
// under a new handle, while -1 stays -1.
void kuQVZProjectile::Restore(kuRestoreGame* savefile) {
	int num = 0;
	savefile->ReadInt(num);
	// one beam an entity at most: a larger count is a damaged file, not a list to allocate
	if (num < 0 || num > MAX_GENTITIES) {
		savefile->Error("kuQVZProjectile::Restore: %d beams", num);
	}
	beamTargets.SetNum(num);
	for (int i = 0; i < num; i++) {
		beamTarget_t& beam = beamTargets[i];
		beam.target.SetEntity(savefile->ReadEntity("kuQVZProjectile::Restore: a beam's target"));
		savefile->ReadRenderEntity(beam.renderEntity);
		savefile->ReadInt(beam.modelDefHandle);
		if (beam.modelDefHandle >= 0) {
			beam.modelDefHandle = World() != nullptr ? World()->AddEntityDef(&beam.renderEntity) : -1;
		}
	}
	savefile->ReadRenderEntity(secondModel);
	savefile->ReadInt(secondModelDefHandle);
	if (secondModelDefHandle >= 0) {
		secondModelDefHandle = World() != nullptr ? World()->AddEntityDef(&secondModel) : -1;
	}
	savefile->ReadInt(nextDamageTime);
	savefile->ReadString(damageFreqDef);
}

// The joint is read at gameLocal.time, which SelectTimeGroup moves to the boss's clock. The group
// selected before must be put back, or the caller would carry on with the boss's time. Without an
// animator the output is not written, so Think keeps the centre of the bounds it stored there
// beforehand.
bool kuQVZProjectile::BossChest(kuEntity* boss, kuVec3& out) {
	kuAnimator* animator = boss->GetAnimator();
	if (animator == nullptr || !boss->IsType(kuAnimatedEntity::Type)) {
		return false;
	}
	const bool single = !common->IsMultiplayer();
	const int selected = gameLocal.selectedTimeGroup;
	if (single) {
		gameLocal.SelectTimeGroup(boss->timeGroup);
	}
	kuMat3 axis;
	const bool found = static_cast<kuAnimatedEntity*>(boss)->GetJointWorldTransform(
	    animator->GetJointHandle(BOSS_JOINT), gameLocal.time, out, axis);
	if (single) {
		gameLocal.SelectTimeGroup(selected);
	}
	return found;
}

// The target joins the list even when its beam can't be registered. The handle is then -1, and
// Think and Explode skip the drawing but still consider the target for damage.
void kuQVZProjectile::AddBeamTarget(kuEntity* ent, float width, const kuDeclSkin* skin) {
	beamTarget_t beam;
	beam.target.SetEntity(ent);
	memset(&beam.renderEntity, 0, sizeof(beam.renderEntity));
	renderEntity_s& re = beam.renderEntity;
	re.hModel = renderModelManager != nullptr ? renderModelManager->FindModel("_beam") : nullptr;
	SetBeamColor(re, 1.0f);
	// Maps a random value from 0 to 1 onto -0.75 to 0.75: 0.5 gives 0, and 0.9 gives (1.8 - 1) *
	// 0.75 = 0.6.
	re.materialParms[SHADERPARM_DIVERSITY] = (2.0f * gameLocal.random.RandomFloat() - 1.0f) * 0.75f;
	const kuVec3 end = ent->GetPhysics()->GetAbsBounds().GetCenter();
	re.materialParms[SHADERPARM_BEAM_END_X] = end.x;
	re.materialParms[SHADERPARM_BEAM_END_X + 1] = end.y;
	re.materialParms[SHADERPARM_BEAM_END_X + 2] = end.z;
	re.materialParms[SHADERPARM_BEAM_WIDTH] = width;
	re.origin = physicsObj.GetOrigin();
	re.axis = physicsObj.GetAxis();
	re.customSkin = skin;
	re.bounds.Clear();
	beam.modelDefHandle = World() != nullptr && re.hModel != nullptr ? World()->AddEntityDef(&re) : -1;
	beamTargets.Append(beam);
}

void kuQVZProjectile::Launch(const kuVec3& start, const kuVec3& dir, const kuVec3& pushVelocity,
                             const float timeSinceFire, const float launchPower, const float dmgPower) {
	kuProjectile::Launch(start, dir, pushVelocity, timeSinceFire, launchPower, dmgPower);

	const float radius = spawnArgs.GetFloat("damageRadius", "512");
	const kuVec3 origin = physicsObj.GetOrigin();
	// A cube, not a sphere: with a radius of 512, an actor 500 away along both x and y is inside
	// it though its distance is about 707. The boss is measured by true distance below and would
	// be left out at that spot.
	const kuBounds box(origin - kuVec3(radius, radius, radius), origin + kuVec3(radius, radius, radius));
	const float width = spawnArgs.GetFloat("beam_WidthFly", "0");
	const kuDeclSkin* skin = declManager->FindSkin(spawnArgs.GetString("skin_beam"));

	// This must come before SetupSecondModel, which overwrites the handle. The same object can be
	// launched again on a client when a snapshot brings a lower state.
	if (secondModelDefHandle >= 0 && World() != nullptr) {
		World()->FreeEntityDef(secondModelDefHandle);
	}
	if (SetupSecondModel(origin, physicsObj.GetAxis()) && secondModel.hModel != nullptr && World() != nullptr) {
		secondModelDefHandle = World()->AddEntityDef(&secondModel);
	}

	kuList<kuEntity*> list;
	list.SetNum(MAX_GENTITIES);
	const int listed = gameLocal.clip.EntitiesTouchingBounds(box, CONTENTS_BODY_MASK, list.Ptr(), MAX_GENTITIES);
	kuEntity* ownerEnt = owner.GetEntity();
	for (int i = 0; i < listed; i++) {
		kuEntity* ent = list[i];
		kuVec3 damagePoint;
		if (ent == this || ent == ownerEnt || ent->IsHidden() || !ent->IsActive() || !ent->flags.takeDamage ||
		    ent->health <= 0 || !ent->IsType(kuActor::Type) || !ent->CanDamage(origin, damagePoint)) {
			continue;
		}
		if (ent->IsType(kuPlayer::Type)) {
			static_cast<kuPlayer*>(ent)->playerView.qvzVision = true;
		}
		AddBeamTarget(ent, width, skin);
	}

	bool bossAdded = false;
	kuEntity* boss = gameLocal.FindEntity(BOSS_NAME);
	kuVec3 chest;
	if (boss != nullptr && BossChest(boss, chest) && (chest - origin).Length() < radius) {
		AddBeamTarget(boss, width, skin);
		bossAdded = true;
	}
	if (listed > 0 || bossAdded) {
		StartSound("snd_beam", SND_CHANNEL_BODY2, 0, false, nullptr);
	}
	damageFreqDef = spawnArgs.GetString("def_damageFreq", "");
	// The first damage waits a full period. Launched at 1000 this gives 1333, and since Think
	// compares with a strict less-than, damage starts with the first think after 1333.
	nextDamageTime = gameLocal.time + DAMAGE_PERIOD;
	UpdateVisuals();
}

// While launched, redraws the beams from the projectile's present position to their targets. A
// target that is gone is passed over, and its beam keeps the shape it had. The base class thinks
// in the other states too, so its call stays outside the test.
void kuQVZProjectile::Think() {
	if (state == LAUNCHED) {
		const kuVec3 origin = physicsObj.GetOrigin();
		for (int i = 0; i < beamTargets.Num(); i++) {
			beamTarget_t& beam = beamTargets[i];
			kuEntity* ent = beam.target.GetEntity();
			if (ent == nullptr) {
				continue;
			}
			const bool boss = kuStr::Cmp(ent->GetEntityDefName(), BOSS_DEF) == 0;
			kuVec3 end = ent->GetPhysics()->GetAbsBounds().GetCenter();
			if (boss) {
				BossChest(ent, end);
			}
			renderEntity_s& re = beam.renderEntity;
			re.origin = origin;
			re.materialParms[SHADERPARM_BEAM_END_X] = end.x;
			re.materialParms[SHADERPARM_BEAM_END_X + 1] = end.y;
			re.materialParms[SHADERPARM_BEAM_END_X + 2] = end.z;
			// Full colour is restored on each pass, so the zero set below when the damage check
			// fails darkens the beam for a single think.
			SetBeamColor(re, 1.0f);
			if (nextDamageTime < gameLocal.time) {
				kuVec3 damagePoint;
				bool vision = false;
				// An empty damageFreqDef fails the check whoever the target is. The boss is
				// excused from CanDamage, so nothing standing between shields it from the beam.
				if (damageFreqDef.Length() == 0 || (!boss && !ent->CanDamage(origin, damagePoint))) {
					SetBeamColor(re, 0.0f);
				} else {
					kuVec3 dir = ent->GetPhysics()->GetOrigin() - origin;
					dir.Normalize();
					ent->Damage(this, owner.GetEntity(), dir, damageFreqDef.c_str(),
					            damagePower != 0.0f ? damagePower : 1.0f, -1);
					vision = true;
				}
				if (ent->IsType(kuPlayer::Type)) {
					static_cast<kuPlayer*>(ent)->playerView.qvzVision = vision;
				}
				// one target a period: the ones after it wait for the next
				nextDamageTime = gameLocal.time + DAMAGE_PERIOD;
			}
			if (beam.modelDefHandle >= 0 && World() != nullptr) {
				World()->UpdateEntityDef(beam.modelDefHandle, &re);
			}
		}
		if (secondModelDefHandle >= 0 && World() != nullptr) {
			secondModel.origin = origin;
			World()->UpdateEntityDef(secondModelDefHandle, &secondModel);
		}
		// The masks work because both periods are powers of two. At time 1024 the first angle is
		// 1024 * 360 / -4096 = -90 and the second is -180, so the second model turns twice as
		// fast. The step from 4095 back to 0 is seamless, being almost a full turn.
		const float a = static_cast<float>(gameLocal.time & 4095) * 360.0f / -4096.0f;
		SetAngles(kuAngles(a, a, 0.0f));
		const float b = static_cast<float>(gameLocal.time & 2047) * 360.0f / -2048.0f;
		secondModel.axis = kuAngles(b, b, 0.0f).ToMat3();
		UpdateVisuals();
	}
	kuProjectile::Think();
}

// Strikes the targets chosen at launch, not whatever is near the impact. A target is passed over
// if it is gone, if the projectile has no owner left, or if CanDamage fails from here. The base
// explosion runs last.
void kuQVZProjectile::Explode(const trace_s& collision, kuEntity* ignore) {
	const float width = spawnArgs.GetFloat("beam_WidthExplode", "0");
	const char* damage = spawnArgs.GetString("def_damage");
	const kuVec3 origin = physicsObj.GetOrigin();
	for (int i = 0; i < beamTargets.Num(); i++) {
		beamTarget_t& beam = beamTargets[i];
		kuEntity* ent = beam.target.GetEntity();
		kuEntity* ownerEnt = owner.GetEntity();
		kuVec3 damagePoint;
		if (ent == nullptr || ownerEnt == nullptr || !ent->CanDamage(origin, damagePoint)) {
			continue;
		}
		beam.renderEntity.materialParms[SHADERPARM_BEAM_WIDTH] = width;
		if (beam.modelDefHandle >= 0 && World() != nullptr) {
			World()->UpdateEntityDef(beam.modelDefHandle, &beam.renderEntity);
		}
		float scale = damagePower != 0.0f ? damagePower : 1.0f;
		// This runs once for each actor reached through a beam, so an explosion that reaches three
		// of them adds three hits for the player.
		if (ownerEnt->IsType(kuPlayer::Type) && ent->IsType(kuActor::Type)) {
			kuPlayer* player = static_cast<kuPlayer*>(ownerEnt);
			player->SetLastHitTime(gameLocal.time);
			player->AddProjectileHits(1);
			scale *= player->PowerUpModifier(1);
		}
		// players in client slots take the explosion from the host's own rules, not from the beams
		if (damage[0] != '\0' && ent->entityNumber >= gameLocal.clientCount) {
			kuVec3 dir = ent->GetPhysics()->GetOrigin() - origin;
			dir.Normalize();
			// Negative clip model ids encode a joint: -1 becomes joint 0 and -5 becomes joint 4.
			// Ids of 0 and up give -1, for no particular joint.
			const int location = collision.contact.clipModelId < 0 ? -1 - collision.contact.clipModelId : -1;
			ent->Damage(this, ownerEnt, dir, damage, scale, location);
		}
	}
	if (secondModelDefHandle >= 0 && World() != nullptr) {
		World()->FreeEntityDef(secondModelDefHandle);
	}
	secondModelDefHandle = -1;

	// A client's copy that follows snapshots posts no removal. Without an entity to ignore, the
	// beams go at once and splash damage is switched off; otherwise they stay for 750 ms. The flag
	// has to be set before the base Explode runs.
	if (!common->IsClient() || flags.skipReplication) {
		if (ignore == nullptr) {
			projectileFlags |= FLAG_NO_SPLASH_DAMAGE;
			PostEventMS(&EV_RemoveBeams, 0);
		} else {
			PostEventMS(&EV_RemoveBeams, 750);
		}
	}
	kuProjectile::Explode(collision, ignore);
}

// Leaves the entries in beamTargets and resets their handles to -1, so the event and the
// destructor can both call it without freeing a beam twice.
void kuQVZProjectile::FreeBeams() {
	for (int i = 0; i < beamTargets.Num(); i++) {
		beamTarget_t& beam = beamTargets[i];
		if (beam.modelDefHandle >= 0) {
			if (World() != nullptr) {
				World()->FreeEntityDef(beam.modelDefHandle);
			}
			beam.modelDefHandle = -1;
		}
	}
	kuPlayer* local = gameLocal.GetLocalPlayer();
	if (local != nullptr) {
		local->playerView.qvzVision = false;
	}
}

void kuQVZProjectile::Event_RemoveBeams() {
	FreeBeams();
	UpdateVisuals();
}
