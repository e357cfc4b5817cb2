/*
 * Turns contact with items into ammo, weapons, health, armor, cards and powers, and turns hits
 * into lost health, knockback, pain and death. P_TouchSpecialThing picks a case by the item's
 * sprite and calls the P_Give functions; a result of 0 from them leaves the item in the world.
 * P_DamageMobj applies a hit in a fixed order and hands a target with no health left to
 * P_KillMobj, which credits the kill and spawns what the body drops. A player's health is held in
 * both player_s and its mobj_t, so a change must reach both. Some random numbers are drawn only
 * when earlier tests pass, so test order matters.
 */
#include "classic/p_inter.h"

#include "classic/Globals.h"
#include "classic/VorkLib.h"
#include "classic/am_map.h"
#include "classic/i_system.h"
#include "classic/m_random.h"
#include "classic/p_mobj.h"
#include "classic/p_pspr.h"
#include "classic/r_view.h"
#include "classic/s_sound.h"
#include "classic/tables.h"
#include "framework/Common.h"
#include "game/AchievementManager.h"
#include "kulib/Lib.h"
#include "sys/Session.h"

// Both tables are indexed by ammotype_t, so a clip of am_cell is 20 rounds. P_GiveAmmo caps at
// player->maxAmmo rather than at this table, since a backpack doubles the player's own limits.
const int maxammo[NUMAMMO] = {200, 50, 300, 50};
const int clipammo[NUMAMMO] = {10, 4, 20, 1};

namespace {

const int SFX_ITEMUP = 32;
const int SFX_WPNUP = 33;
const int SFX_GETPOW = 93;
const int BONUSADD = 6;
const int INVULNTICS = 30 * 35;
const int INVISTICS = 60 * 35;
const int IRONTICS = 60 * 35;
const int INFRATICS = 120 * 35;
const int ACHIEVEMENT_QVZ_GUN = 63;
const int SECTOR_NO_DEATH = 11;  // a hit that would kill leaves 1 health

// Counts as single player while common is null.
bool Multiplayer() {
	return common && common->IsMultiplayer();
}

bool IsConsolePlayer(const player_s* player) {
	return player == &g->players[g->consolePlayer];
}

}  // namespace

int P_GiveAmmo(player_s* player, int ammo, int clips) {
	if (ammo == am_noammo) {
		return 0;
	}
	if (ammo < 0 || ammo >= NUMAMMO) {
		I_Error("P_GiveAmmo: bad type %i", ammo);
	}
	// Full ammo refuses the pickup. The cap below keeps ammo at or under maxAmmo, which lets this
	// test use equality.
	if (player->ammo[ammo] == player->maxAmmo[ammo]) {
		return 0;
	}
	// With clips 0 the integer half of a clip is given: 10 / 2 = 5 bullets, or 4 / 2 = 2 shells.
	// Skills 0 and 4 then double the amount, so a full clip of bullets is 20 there.
	int amount = clips ? clips * clipammo[ammo] : clipammo[ammo] / 2;
	if (g->gameSkill == 0 || g->gameSkill == 4) {
		amount <<= 1;
	}
	const int oldAmmo = player->ammo[ammo];
	player->ammo[ammo] += amount;
	if (player->ammo[ammo] > player->maxAmmo[ammo]) {
		player->ammo[ammo] = player->maxAmmo[ammo];
	}
	// A weapon change is considered only when this kind of ammo had run out, so topping up never
	// takes a weapon out of the player's hands.
	if (oldAmmo) {
		return 1;
	}
	switch (ammo) {
		case am_clip:
			if (player->readyWeapon == wp_fist) {
				player->pendingWeapon = player->weaponOwned[wp_chaingun] ? wp_chaingun : wp_pistol;
			}
			break;
		case am_shell:
			if ((player->readyWeapon == wp_fist || player->readyWeapon == wp_pistol) &&
			    player->weaponOwned[wp_shotgun]) {
				player->pendingWeapon = wp_shotgun;
			}
			break;
		case am_cell:
			if ((player->readyWeapon == wp_fist || player->readyWeapon == wp_pistol) &&
			    player->weaponOwned[wp_plasma]) {
				player->pendingWeapon = wp_plasma;
			}
			break;
		case am_misl:
			if (player->readyWeapon == wp_fist && player->weaponOwned[wp_missile]) {
				player->pendingWeapon = wp_missile;
			}
			break;
	}
	return 1;
}

int P_GiveWeapon(player_s* player, int weapon, int dropped) {
	const int ammo = weaponinfo[weapon].ammo;
	// Outside deathmatch 2, a placed weapon in a network game is given once to each player. The
	// result of 0 makes P_TouchSpecialThing return early, so the bonus count and sound it would
	// have added are produced here.
	if (g->netGame && g->deathmatch != 2 && !dropped) {
		// A placed weapon stays in the world for the others.
		if (player->weaponOwned[weapon]) {
			return 0;
		}
		player->bonusCount += BONUSADD;
		player->weaponOwned[weapon] = 1;
		P_GiveAmmo(player, ammo, g->deathmatch ? 5 : 2);
		// Set after P_GiveAmmo, whose own choice of pendingWeapon would otherwise win.
		player->pendingWeapon = weapon;
		if (IsConsolePlayer(player)) {
			S_StartSound(player->mo, SFX_WPNUP);
		}
		return 0;
	}
	int gaveAmmo = 0;
	if (ammo != am_noammo) {
		gaveAmmo = P_GiveAmmo(player, ammo, dropped ? 1 : 2);
	}
	int gaveWeapon = 0;
	// An owned weapon is still taken for its ammo. If that ammo is full as well, both results are
	// 0 and the item stays.
	if (!player->weaponOwned[weapon]) {
		gaveWeapon = 1;
		player->weaponOwned[weapon] = 1;
		player->pendingWeapon = weapon;
	}
	return gaveWeapon || gaveAmmo;
}

// Heals up to 100 and no further: 90 plus 25 ends at 100. A player already above 100 through
// bonuses is refused and keeps the extra.
int P_GiveBody(player_s* player, int amount) {
	if (player->health >= 100) {
		return 0;
	}
	player->health += amount;
	if (player->health > 100) {
		player->health = 100;
	}
	// P_DamageMobj judges death by the mobj's health, so the two copies must move together.
	player->mo->health = player->health;
	return 1;
}

// Type 1 is worth 100 points and type 2 is worth 200. Only points are compared, so a player with
// 200 points of type 1 refuses type 2, while one with 150 points takes it.
int P_GiveArmor(player_s* player, int armorType) {
	const int hits = armorType * 100;
	if (player->armorPoints >= hits) {
		return 0;
	}
	player->armorType = armorType;
	player->armorPoints = hits;
	return 1;
}

void P_GiveCard(player_s* player, int card, const char* message) {
	// A demo of a network game counts as shared even when no multiplayer session is running, so
	// its playback hands cards to the other players too.
	const bool shared = (g->demoPlayback && g->netGame) || (!(g->demoPlayback && g->netGame) && Multiplayer());
	for (int i = 0; i < MAXPLAYERS; i++) {
		player_s* p = &g->players[i];
		if (p != player && !(shared && g->playerInGame[i])) {
			continue;
		}
		// Owners are skipped, so touching a key that stays in the world does not repeat the
		// message and bonus.
		if (p->cards[card]) {
			continue;
		}
		p->bonusCount = BONUSADD;
		p->message = message;
		p->cards[card] = 1;
	}
}

// Timed powers are reset to their full length, not added to: 500 tics left of invulnerability
// become 1050 again. Those cases return 1, so the item is always used up. A power without a case,
// such as pw_allmap, is refused while it is held.
int P_GivePower(player_s* player, int power) {
	switch (power) {
		case pw_invulnerability:
			player->powers[power] = INVULNTICS;
			return 1;
		case pw_invisibility:
			player->powers[power] = INVISTICS;
			player->mo->flags |= MOF_SHADOW;
			return 1;
		case pw_infrared:
			player->powers[power] = INFRATICS;
			return 1;
		case pw_ironfeet:
			player->powers[power] = IRONTICS;
			return 1;
		case pw_strength:
			// The result is ignored, so a player at full health still gets the strength.
			P_GiveBody(player, 100);
			player->powers[power] = 1;
			return 1;
	}
	if (player->powers[power]) {
		return 0;
	}
	player->powers[power] = 1;
	return 1;
}

void P_TouchSpecialThing(mobj_t* special, mobj_t* toucher) {
	// The item may lie at most the toucher's height above its z and at most 8 units below. With
	// height 56, an item 56 units up is taken and one 57 units up is not.
	const fixed16_t delta = special->z - toucher->z;
	if (delta > toucher->height || delta < -8 * FRACUNIT) {
		return;
	}
	if (toucher->health <= 0) {
		return;
	}
	player_s* player = toucher->player;
	if (kuNever(!player)) {
		return;  // only bodies that pick up touch items, and only players pick up
	}
	int sound = SFX_ITEMUP;
	const bool dropped = (special->flags & MOF_DROPPED) != 0;
	// Inside the switch, return leaves the item in place, while break goes on to the shared end
	// that counts it, removes it and plays the sound.
	switch (special->sprite) {
		case SPR_ARM1:
			if (!P_GiveArmor(player, 1)) {
				return;
			}
			player->message = "Picked up the armor.";
			break;
		case SPR_ARM2:
			if (!P_GiveArmor(player, 2)) {
				return;
			}
			player->message = "Picked up the MegaArmor!";
			break;
		case SPR_BON1:
			// The bonus is taken even at the limit: 200 goes to 201, back to 200, and the item is
			// still removed.
			player->health++;
			if (player->health > 200) {
				player->health = 200;
			}
			player->mo->health = player->health;
			player->message = "Picked up a health bonus.";
			break;
		case SPR_BON2:
			player->armorPoints++;
			if (player->armorPoints > 200) {
				player->armorPoints = 200;
			}
			// P_DamageMobj uses armor points only while armorType is nonzero, so the first bonus
			// has to set a type.
			if (!player->armorType) {
				player->armorType = 1;
			}
			player->message = "Picked up an armor bonus.";
			break;
		case SPR_SOUL:
			player->health += 100;
			if (player->health > 200) {
				player->health = 200;
			}
			player->mo->health = player->health;
			player->message = "Supercharge!";
			sound = SFX_GETPOW;
			break;
		case SPR_MEGA:
			if (g->gameMode != GM_COMMERCIAL) {
				return;
			}
			player->health = 200;
			player->mo->health = player->health;
			// The result does not matter here: the sphere is used up for its health even when the
			// armor is refused.
			P_GiveArmor(player, 2);
			player->message = "MegaSphere!";
			sound = SFX_GETPOW;
			break;
		case SPR_BKEY:
		case SPR_YKEY:
		case SPR_RKEY:
		case SPR_BSKU:
		case SPR_YSKU:
		case SPR_RSKU: {
			static const struct {
				int sprite;
				int card;
				const char* message;
			} keys[] = {
			    {SPR_BKEY, 0, "Picked up a blue keycard."},     {SPR_YKEY, 1, "Picked up a yellow keycard."},
			    {SPR_RKEY, 2, "Picked up a red keycard."},      {SPR_BSKU, 3, "Picked up a blue skull key."},
			    {SPR_YSKU, 4, "Picked up a yellow skull key."}, {SPR_RSKU, 5, "Picked up a red skull key."},
			};
			for (const auto& key : keys) {
				if (key.sprite == special->sprite) {
					P_GiveCard(player, key.card, key.message);
				}
			}
			// Outside a network game the key is removed even if the player already held the card,
			// as P_GiveCard reports no result.
			if (g->netGame) {
				return;  // keys stay for the other players
			}
			break;
		}
		case SPR_STIM:
			if (!P_GiveBody(player, 10)) {
				return;
			}
			player->message = "Picked up a stimpack.";
			break;
		case SPR_MEDI: {
			// Read before P_GiveBody raises it. Afterwards a living player has at least 26, so the
			// first message could never show: 24 has become 49.
			const int before = player->health;
			if (!P_GiveBody(player, 25)) {
				return;
			}
			player->message = before < 25 ? "Picked up a medikit that you REALLY need!" : "Picked up a medikit.";
			break;
		}
		case SPR_PINV:
		case SPR_PSTR:
		case SPR_PINS:
		case SPR_SUIT:
		case SPR_PMAP:
		case SPR_PVIS: {
			static const struct {
				int sprite;
				int power;
				const char* message;
			} powers[] = {
			    {SPR_PINV, pw_invulnerability, "Invulnerability!"},
			    {SPR_PSTR, pw_strength, "Berserk!"},
			    {SPR_PINS, pw_invisibility, "Partial Invisibility"},
			    {SPR_SUIT, pw_ironfeet, "Radiation Shielding Suit"},
			    {SPR_PMAP, pw_allmap, "Computer Area Map"},
			    {SPR_PVIS, pw_infrared, "Light Amplification Visor"},
			};
			for (const auto& p : powers) {
				if (p.sprite != special->sprite) {
					continue;
				}
				if (!P_GivePower(player, p.power)) {
					return;
				}
				player->message = p.message;
				if (p.power == pw_strength && player->readyWeapon != wp_fist) {
					player->pendingWeapon = wp_fist;
				}
			}
			sound = SFX_GETPOW;
			break;
		}
		case SPR_CLIP:
			// A dropped clip is worth 5 bullets and a placed one 10, before any doubling by skill.
			if (!P_GiveAmmo(player, am_clip, dropped ? 0 : 1)) {
				return;
			}
			player->message = "Picked up a clip.";
			break;
		case SPR_AMMO:
			if (!P_GiveAmmo(player, am_clip, 5)) {
				return;
			}
			player->message = "Picked up a box of bullets.";
			break;
		case SPR_ROCK:
			if (!P_GiveAmmo(player, am_misl, 1)) {
				return;
			}
			player->message = "Picked up a rocket.";
			break;
		case SPR_BROK:
			if (!P_GiveAmmo(player, am_misl, 5)) {
				return;
			}
			player->message = "Picked up a box of rockets.";
			break;
		case SPR_CELL:
			if (!P_GiveAmmo(player, am_cell, 1)) {
				return;
			}
			player->message = "Picked up an energy cell.";
			break;
		case SPR_CELP:
			if (!P_GiveAmmo(player, am_cell, 5)) {
				return;
			}
			player->message = "Picked up an energy cell pack.";
			break;
		case SPR_SHEL:
			if (!P_GiveAmmo(player, am_shell, 1)) {
				return;
			}
			player->message = "Picked up 4 shotgun shells.";
			break;
		case SPR_SBOX:
			if (!P_GiveAmmo(player, am_shell, 5)) {
				return;
			}
			player->message = "Picked up a box of shotgun shells.";
			break;
		case SPR_BPAK:
			// Only the first backpack doubles the limits, 200 bullets becoming 400. This happens
			// before the ammo is given, so a player who was full has room for it.
			if (!player->backpack) {
				for (int i = 0; i < NUMAMMO; i++) {
					player->maxAmmo[i] *= 2;
				}
				player->backpack = 1;
			}
			for (int i = 0; i < NUMAMMO; i++) {
				P_GiveAmmo(player, i, 1);
			}
			player->message = "Picked up a backpack full of ammo!";
			break;
		case SPR_QVUG:
			if (!P_GiveWeapon(player, wp_qvz, 0)) {
				return;
			}
			// Reached only when P_GiveWeapon reports the item as taken.
			if (!Multiplayer() && VorkLib::GetGameSKU() == 2) {
				kuAchievementManager::LocalUser_CompleteAchievement(ACHIEVEMENT_QVZ_GUN);
			}
			player->message = "You got the QVZ9000!  Oh, yes.";
			sound = SFX_WPNUP;
			break;
		case SPR_MGUN:
		case SPR_CSAW:
		case SPR_LAUN:
		case SPR_PLAS:
		case SPR_SHOT:
		case SPR_SGN2: {
			static const struct {
				int sprite;
				int weapon;
				bool canDrop;
				const char* message;
			} weapons[] = {
			    {SPR_MGUN, wp_chaingun, true, "You got the chaingun!"},
			    {SPR_CSAW, wp_chainsaw, false, "A chainsaw!  Find some meat!"},
			    {SPR_LAUN, wp_missile, false, "You got the rocket launcher!"},
			    {SPR_PLAS, wp_plasma, false, "You got the plasma gun!"},
			    {SPR_SHOT, wp_shotgun, true, "You got the shotgun!"},
			    {SPR_SGN2, wp_supershotgun, true, "You got the super shotgun!"},
			};
			for (const auto& w : weapons) {
				if (w.sprite != special->sprite) {
					continue;
				}
				// Only kinds marked canDrop pass the dropped flag on. It makes P_GiveWeapon give
				// one clip instead of two and skip the rule that leaves placed weapons in a
				// network game.
				if (!P_GiveWeapon(player, w.weapon, w.canDrop && dropped)) {
					return;
				}
				player->message = w.message;
			}
			sound = SFX_WPNUP;
			break;
		}
		default:
			I_Error("P_SpecialThing: Unknown gettable thing");
	}
	// The flags are read before P_RemoveMobj, while special can still be used.
	if (special->flags & MOF_ITEMCOUNTED) {
		player->itemCount++;
	}
	P_RemoveMobj(special);
	player->bonusCount += BONUSADD;
	if (IsConsolePlayer(player)) {
		S_StartSound(player->mo, sound);
	}
}

void P_KillMobj(mobj_t* source, mobj_t* target) {
	// Without MOF_SHOOTABLE, P_DamageMobj ignores further hits on the body.
	target->flags &= ~(MOF_SHOOTABLE | MOF_FLOAT | MOF_CHARGING);
	if (target->type != MT_SKULL) {
		target->flags &= ~MOF_NOGRAVITY;
	}
	target->flags |= MOF_CORPSE | MOF_DROPOFF;
	// The body keeps a quarter of its height: 56 becomes 14.
	target->height >>= 2;
	if (source && source->player) {
		player_s* killer = source->player;
		if (target->flags & MOF_KILLCOUNTED) {
			killer->killCount++;
		}
		// frags is indexed by the victim's slot, found by subtracting the start of the players
		// array. A player's death without a source is entered under the victim's own slot further
		// down.
		if (target->player) {
			killer->frags[target->player - g->players]++;
		}
		if (!Multiplayer()) {
			if (killer->readyWeapon == wp_chainsaw) {
				killer->chainsawKills++;
			} else if (killer->readyWeapon == wp_fist && killer->powers[pw_strength]) {
				killer->berserkFistKills++;
				kuLib::Printf("Player has %d berserk kills\n", killer->berserkFistKills);
			}
		}
	} else if (!g->netGame && (target->flags & MOF_KILLCOUNTED)) {
		// Kills with no player to blame still count for player 0 outside network games.
		g->players[0].killCount++;
	}
	if (target->player) {
		if (!source) {
			target->player->frags[target->player - g->players]++;
		}
		target->flags &= ~MOF_SOLID;
		target->player->playerState = PST_DEAD;
		P_DropWeapon(target->player);
		if (target->player == &g->players[g->consolePlayer] && g->automapActive) {
			AM_Stop();
		}
	}
	// The mobj's health is not clamped at 0, so it shows how far the hit went past death: with
	// spawnHealth 20, -21 takes the extreme state and -20 the plain one.
	if (target->health < -target->info->spawnHealth && target->info->extremeDeathState) {
		P_SetMobjState(target, target->info->extremeDeathState);
	} else {
		P_SetMobjState(target, target->info->deathState);
	}
	// Taking 0 to 3 tics off the first death state keeps bodies killed together from falling in
	// step. At least 1 tic must remain for the state to run out.
	target->tics -= P_Random() & 3;
	if (target->tics < 1) {
		target->tics = 1;
	}
	mobjtype_t item;
	switch (target->type) {
		case MT_ZOMBIEMAN:
		case MT_SOLDIER:
			item = MT_CLIP;
			break;
		case MT_SHOTGUNTROOPER:
			item = MT_SHOTGUN;
			break;
		case MT_HEAVYGUNNER:
			item = MT_CHAINGUN;
			break;
		default:
			return;
	}
	mobj_t* mo = P_SpawnMobj(target->x, target->y, SPAWN_ON_FLOOR, item);
	// The flag halves a clip's ammo, cuts a weapon's ammo to one clip, and lets PIT_ChangeSector
	// remove the item when it no longer fits.
	mo->flags |= MOF_DROPPED;
}

void P_DamageMobj(mobj_t* target, mobj_t* inflictor, mobj_t* source, int damage) {
	if (!(target->flags & MOF_SHOOTABLE) || target->health <= 0) {
		return;
	}
	if (target->flags & MOF_CHARGING) {
		target->momX = target->momY = target->momZ = 0;
	}
	player_s* player = target->player;
	if (player && g->gameSkill == 0) {
		damage >>= 1;
	}
	// A hit from a player holding the chainsaw gives no push, so the target stays within reach.
	if (inflictor && !(target->flags & MOF_NOCLIP) &&
	    (!source || !source->player || source->player->readyWeapon != wp_chainsaw)) {
		// The push points from the inflictor to the target and shrinks with mass: damage 10 on
		// mass 100 gives 10 * 8192 * 100 / 100 = 81920, which is 1.25 units.
		angle32_t ang = R_PointToAngle2(inflictor->x, inflictor->y, target->x, target->y);
		// the product wraps in 32 bits for huge damage, as recorded demos expect
		int thrust = (int32_t)((uint32_t)damage * (uint32_t)(FRACUNIT >> 3) * 100u) / target->info->mass;
		// A weak but deadly hit on a target more than 64 units higher may throw it toward the
		// inflictor with four times the force. P_Random stands last so that a number is drawn only
		// when the other tests pass.
		if (damage < 40 && damage > target->health && target->z - inflictor->z > 64 * FRACUNIT && (P_Random() & 1)) {
			ang += ANG180;
			thrust *= 4;
		}
		const int fine = ang >> ANGLETOFINESHIFT;
		target->momX += FixedMul(thrust, finecosine[fine]);
		target->momY += FixedMul(thrust, finesine[fine]);
	}
	if (player) {
		// Applied before armor: with 20 health, a hit of 50 becomes 19 and leaves at least 1.
		if (target->subsector->sector->special == SECTOR_NO_DEATH && damage >= target->health) {
			damage = target->health - 1;
		}
		// Hits of 1000 or more get past both protections, which is why PIT_StompThing deals as
		// much as 10000.
		if (damage < 1000 && ((player->cheats & CF_GODMODE) || player->powers[pw_invulnerability])) {
			return;
		}
		if (player->armorType) {
			// Type 1 absorbs a third and any other type half. With type 2, 8 points and a hit of
			// 40, saved drops from 20 to 8, the armor is gone and 32 comes off health.
			int saved = player->armorType == 1 ? damage / 3 : damage / 2;
			if (player->armorPoints <= saved) {
				saved = player->armorPoints;
				player->armorType = 0;
			}
			player->armorPoints -= saved;
			damage -= saved;
		}
		player->health -= damage;
		if (player->health < 0) {
			player->health = 0;
		}
		player->attacker = source;
		player->damageCount += damage;
		if (player->damageCount > 100) {
			player->damageCount = 100;
		}
	}
	target->health -= damage;
	if (target->health <= 0) {
		P_KillMobj(source, target);
		return;
	}
	// A killing hit has already returned, so it draws no number here.
	if (P_Random() < target->info->painChance && !(target->flags & MOF_CHARGING)) {
		target->flags |= MOF_HITBACK;
		P_SetMobjState(target, target->info->painState);
	}
	target->reactionTime = 0;
	// The target turns on whoever hurt it unless it is still locked on someone. MT_RAISER ignores
	// its own lock and is never picked as a target here.
	if ((!target->targetLock || target->type == MT_RAISER) && source && source != target && source->type != MT_RAISER) {
		target->target = source;
		target->targetLock = 100;
		// A target still in its spawn state is woken at once instead of waiting to notice its
		// enemy.
		if (target->state == &g->states[target->info->spawnState] && target->info->seeState) {
			P_SetMobjState(target, target->info->seeState);
		}
	}
}

kuPlayerProfile* IsOnlineDeathmatchWithLocalProfile() {
	kuLobbyBase* lobby = session != nullptr ? session->GetGameLobbyBase() : nullptr;
	// A lobby is obtained only through session, so a lobby that is not null also proves that
	// session can be used below.
	if (lobby == nullptr || !(lobby->GetMatchParms().matchFlags & MATCH_NETWORKED) || g == nullptr || !g->deathmatch) {
		return nullptr;
	}
	kuSignInManagerBase& users = session->GetSignInManager();
	kuLocalUser* user = users.GetNumLocalUsers() > 0 ? users.GetLocalUserByIndex(0) : nullptr;
	return user != nullptr ? user->GetProfile() : nullptr;
}
