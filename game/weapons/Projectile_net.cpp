// Projectiles in network play: the host's record of each one, a client's
// replay of the flight's steps and its guess at its own shots' impacts, the
// impact effect the host sends, and the catch-up of shots launched late for
// remote clients.

#include <cstring>

#include "framework/Common.h"
#include "framework/CommonLocal.h"
#include "framework/decls/DeclManager.h"
#include "game/GameEdit.h"
#include "game/Game_local.h"
#include "game/ai/Actor.h"
#include "game/anim/AFEntity.h"
#include "game/player/Player.h"
#include "game/weapons/Projectile.h"
#include "kulib/BitMsg.h"
#include "renderer/materials/Material.h"

extern kuCVar g_projectileDebug;

namespace {

const int STATE_BITS = 3;
const int SND_CHANNEL_BODY2 = 4;
const int OWNER_BITS = 32;
// The effect's parameters: point, normal, material and velocity.
const int VELOCITY_EXPONENT_BITS = 5;
const int VELOCITY_MANTISSA_BITS = 10;

bool IsActorHit(const kuEntity* ent) {
	if (ent->IsType(kuActor::Type)) {
		return true;
	}
	if (ent->IsType(kuAFAttachment::Type)) {
		const kuEntity* body = static_cast<const kuAFAttachment*>(ent)->GetBody();
		return body != nullptr && body->IsType(kuActor::Type);
	}
	return false;
}

// The end of the first game frame after the time. Frame ends are whole ms rounded down, so the frame the
// division names may end at the time itself: the next one does not.
int NextFrameEnd(int time) {
	int64_t frames = static_cast<int64_t>(time) * com_engineHz_denominator / com_engineHz_numerator;
	int64_t end = frames * com_engineHz_numerator / com_engineHz_denominator;
	while (end <= time) {
		frames++;
		end = frames * com_engineHz_numerator / com_engineHz_denominator;
	}
	return static_cast<int>(end);
}

}  // namespace

kuProjectile::simulatedProjectile_t kuProjectile::projectilesToSimulate[kuProjectile::MAX_SIMULATED] = {};

// ---- snapshot record

void kuProjectile::WriteToSnapshot(kuBitMsg& msg) const {
	msg.WriteBits(owner.GetSpawnId(), OWNER_BITS);
	msg.WriteBits(state, STATE_BITS);
	msg.WriteBits(IsHidden() ? 1 : 0, 1);
	physicsObj.WriteToSnapshot(msg);
}

void kuProjectile::ReadFromSnapshot(const kuBitMsg& message) {
	kuBitMsg& msg = const_cast<kuBitMsg&>(message);
	const int ownerId = msg.ReadBits(OWNER_BITS);
	int newState = msg.ReadBits(STATE_BITS);
	const bool hidden = msg.ReadBits(1) != 0;
	if (msg.IsReadOverflowed()) {
		return;
	}
	kuEntityPtr<kuEntity> named;
	named.SetSpawnId(ownerId);
	if (ownerId != owner.GetSpawnId() && named.GetEntity() != nullptr) {
		owner = named;
	}
	if (hidden) {
		Hide();
	} else {
		Show();
	}
	// the field has room for three states the host never sends: the last one stands for them
	if (newState > EXPLODED) {
		newState = EXPLODED;
	}
	while (state != newState) {
		const int before = state;
		switch (state) {
			case SPAWNED:
				Create(owner.GetEntity(), vec3_origin, kuVec3(1, 0, 0));
				break;
			case CREATED:
				Launch(vec3_origin, kuVec3(1, 0, 0), vec3_origin, 0.0f, 1.0f, 1.0f);
				break;
			case LAUNCHED:
				if (newState == FIZZLED) {
					Fizzle();
				} else {
					Explode(TraceAtOrigin(), nullptr);
				}
				break;
			default:  // fizzled or exploded: a lower state is a new flight
				StopSound(SND_CHANNEL_BODY2, false);
				if (gameEdit != nullptr) {
					gameEdit->ParseSpawnArgsToRenderEntity(&spawnArgs, &renderEntity);
				}
				state = SPAWNED;
				break;
		}
		// a definition that vanishes instead of exploding never reaches the host's state
		if (state == before) {
			break;
		}
	}
	physicsObj.ReadFromSnapshot(msg);
	if (msg.HasChanged()) {
		UpdateVisuals();
	}
}

void kuProjectile::ClientThink(const int, const float fraction, const bool) {
	if (flags.skipReplication) {
		Think();
		return;
	}
	if (renderEntity.hModel == nullptr) {
		return;
	}
	InterpolatePhysicsOnly(fraction, false);
	Present();
	AddParticlesAndLight();
}

// ---- impacts

bool kuProjectile::ClientPredictionCollide(kuEntity* soundEnt, const kuDict& projectileDef, const trace_s& collision,
                                           const kuVec3& velocity, bool addDamageEffect) {
	if (collision.contact.material != nullptr && (collision.contact.material->GetSurfaceFlags() & SURF_NOIMPACT) != 0) {
		return false;
	}
	const int num = collision.contact.entityNum;
	kuEntity* ent = num >= 0 && num < MAX_GENTITIES ? gameLocal.entities[num] : nullptr;
	if (ent == nullptr) {
		return false;
	}
	if (ent->IsType(kuPlayer::Type) && static_cast<kuPlayer*>(ent)->noclip) {
		return false;
	}
	if (!projectileDef.GetBool(IsActorHit(ent) ? "detonate_on_actor" : "detonate_on_world", "0")) {
		return false;
	}
	if (!addDamageEffect) {
		return true;
	}
	if (projectileDef.GetBool("impact_damage_effect", "0") && !ent->spawnArgs.GetBool("bleed", "0")) {
		DefaultDamageEffect(soundEnt, projectileDef, collision, velocity);
	}
	return true;
}

void kuProjectile::SendDamageEffect(const trace_s& collision, const kuVec3& velocity) const {
	if (!common->IsServer() || !flags.networkSync) {
		return;
	}
	byte buffer[MAX_EVENT_PARAM_SIZE];
	kuBitMsg msg;
	msg.InitWrite(buffer, sizeof(buffer));
	msg.WriteFloat(collision.contact.point.x);
	msg.WriteFloat(collision.contact.point.y);
	msg.WriteFloat(collision.contact.point.z);
	msg.WriteDir(collision.contact.normal, 24);
	const int index = collision.contact.material != nullptr
	                      ? gameLocal.ServerRemapDecl(-1, DECL_MATERIAL, collision.contact.material->Index())
	                      : -1;
	msg.WriteBits(index, 32);
	msg.WriteFloat(velocity.x, VELOCITY_EXPONENT_BITS, VELOCITY_MANTISSA_BITS);
	msg.WriteFloat(velocity.y, VELOCITY_EXPONENT_BITS, VELOCITY_MANTISSA_BITS);
	msg.WriteFloat(velocity.z, VELOCITY_EXPONENT_BITS, VELOCITY_MANTISSA_BITS);

	// an instant-hit shot's owner has shown the effect already
	lobbyUserID_t excluded;
	const kuEntity* ownerEnt = owner.GetEntity();
	if (ownerEnt != nullptr && ownerEnt->entityNumber < MAX_CLIENTS && spawnArgs.GetBool("net_instanthit", "0")) {
		excluded = gameLocal.clientLobbyUsers[ownerEnt->entityNumber];
	}
	ServerSendEvent(EVENT_DAMAGE_EFFECT, &msg, false, excluded);
}

bool kuProjectile::ClientReceiveEvent(int event, int time, const kuBitMsg& message) {
	if (event != EVENT_DAMAGE_EFFECT) {
		return kuEntity::ClientReceiveEvent(event, time, message);
	}
	kuBitMsg msg = message;
	trace_s collision;
	memset(&collision, 0, sizeof(collision));
	collision.contact.point.x = msg.ReadFloat();
	collision.contact.point.y = msg.ReadFloat();
	collision.contact.point.z = msg.ReadFloat();
	collision.contact.normal = msg.ReadDir(24);
	const int index = gameLocal.ClientRemapDecl(DECL_MATERIAL, msg.ReadBits(32));
	// read to the end, though the effect goes along the normal
	for (int i = 0; i < 3; i++) {
		msg.ReadFloat(VELOCITY_EXPONENT_BITS, VELOCITY_MANTISSA_BITS);
	}
	if (msg.IsReadOverflowed()) {
		return true;
	}
	// what the host sends names one of our materials only while it is in range
	if (index >= 0 && index < declManager->GetNumDecls(DECL_MATERIAL)) {
		collision.contact.material =
		    static_cast<const kuMaterial*>(declManager->DeclByIndex(DECL_MATERIAL, index, true));
	}
	DefaultDamageEffect(this, spawnArgs, collision, collision.contact.normal);
	return true;
}

// ---- catch-up

void kuProjectile::QueueToSimulate(int startTime) {
	for (simulatedProjectile_t& rec : projectilesToSimulate) {
		if (rec.projectile == nullptr) {
			rec.projectile = this;
			rec.startTime = startTime;
			if (g_projectileDebug.GetBool()) {
				gameLocal.Printf("Simulating projectile %d. Approx %d delay.\n", entityNumber,
				                 gameLocal.GetServerGameTimeMs() - startTime);
			}
			return;
		}
	}
	gameLocal.Warning("Unable to simulate more projectiles this frame");
}

void kuProjectile::SimulateProjectileFrame(int msec, int endTime) {
	const kuVec3 before = physicsObj.GetOrigin();
	physicsObj.Evaluate(msec, endTime);
	SetOrigin(physicsObj.GetOrigin());
	SetAxis(physicsObj.GetAxis());
	if (g_projectileDebug.GetBool()) {
		gameLocal.Printf("Simulated projectile %d. Delta: %.2f \n", entityNumber,
		                 (physicsObj.GetOrigin() - before).Length());
	}
}

void kuProjectile::PostSimulate(int) {
	if (state == FIZZLED || state == EXPLODED) {
		CreateDeltasFromOldOriginAndAxis(physicsObj.GetOrigin(), physicsObj.GetAxis());
	} else {
		CreateDeltasFromOldOriginAndAxis(launchOrigin, launchAxis);
	}
}

bool kuGameLocal::SimulateProjectiles() {
	bool moreNeeded = false;
	for (kuProjectile::simulatedProjectile_t& rec : kuProjectile::projectilesToSimulate) {
		kuProjectile* projectile = rec.projectile;
		if (projectile == nullptr) {
			continue;
		}
		// nothing to catch up from; left listed it would outlive its projectile
		if (rec.startTime == 0) {
			rec.projectile = nullptr;
			continue;
		}
		const int end = NextFrameEnd(rec.startTime);
		projectile->SimulateProjectileFrame(end - rec.startTime, end);
		if (rec.projectile == projectile && end < serverGameTime[0]) {
			rec.startTime = end;
			moreNeeded = true;
		} else {
			projectile->PostSimulate(end);
			rec.projectile = nullptr;
			rec.startTime = 0;
		}
	}
	return moreNeeded;
}
