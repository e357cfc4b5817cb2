// What adds to a player: the give keys of items, the console and scripts, carried inventory items, the eight
// timed power-ups with their effects, sounds, network event and ending, the health pool and abysstime.

#include <climits>
#include <cmath>
#include <cstdlib>

#include "framework/Common.h"
#include "framework/decls/DeclEntityDef.h"
#include "framework/decls/DeclManager.h"
#include "game/Game_local.h"
#include "game/SysCvar.h"
#include "game/items/Item.h"
#include "game/menus/MenuScreen_HUD.h"
#include "game/player/Player.h"
#include "game/weapons/Weapon.h"
#include "game/world/Light.h"
#include "kulib/LangDict.h"
#include "sound/sound.h"
#include "ui/UserInterface.h"

namespace {

constexpr int SND_CHANNEL_ANY = 0;
constexpr int SND_CHANNEL_POWERUP = 11;   // the abysstime loop and the berserk sound
constexpr int POWERUP_EVENT_MAX = 32767;  // the event's duration field is a signed 16-bit one

// A value read from text or a network as an int, held in range: data may hold anything.
int ClampedInt(double value) {
	// Written as a negated comparison so that NaN lands here too: NaN is unequal to itself and
	// becomes 0, while values at or below the lower bound become INT_MIN. Converting an
	// out-of-range double to int is undefined in C++, so both ends are dealt with before the cast;
	// 3e9 gives 2147483647.
	if (!(value > static_cast<double>(INT_MIN))) {
		return value != value ? 0 : INT_MIN;
	}
	if (value >= static_cast<double>(INT_MAX)) {
		return INT_MAX;
	}
	return static_cast<int>(value);
}

// Seconds of a give value as ms: the float constant times the value read as a double, as a float, truncated.
int SecondsToMs(const char* value) {
	return ClampedInt(static_cast<float>(1000.0f * atof(value)));
}

bool BeginsWith(const char* text, const char* start) {
	// Case matters here, unlike in the Icmp tests around its use.
	return strncmp(text, start, strlen(start)) == 0;
}

// The inventory items' count of power cells for the focus GUI.
void WritePowercellCount(kuPlayer* player) {
	// No GUI in focus means nothing to update, because FillFocusGuiState writes the count when one
	// gains focus.
	if (player->focusUI == nullptr) {
		return;
	}
	// Counted afresh each time, so the number is right after an item was added as well as after
	// one was removed.
	int count = 0;
	for (int i = 0; i < player->inventory.items.Num(); i++) {
		if (player->inventory.items[i]->GetInt("inv_powercell") != 0) {
			count++;
		}
	}
	player->focusUI->SetStateInt("powercell_count", count);
}

}  // namespace

// ---- inventory give keys ------------------------------------------------------------------------------------

bool kuInventory::Give(kuPlayer* owner, const kuDict& spawnArgs, const char* statname, const char* value,
                       kuPredictedValue<int>* idealWeapon, bool updateHud, unsigned int giveFlags) {
	// The flags split a give in two: changes to the player's state, and feedback such as names and
	// sounds. The result tells whether the key was accepted, so it can be true although nothing
	// was changed.
	const bool apply = (giveFlags & GIVE_UPDATE_STATE) != 0;
	const bool notify = (giveFlags & GIVE_FEEDBACK) != 0;
	// Has to come before the general "ammo_" branch, whose prefix it shares. Here a maximum of 0
	// or less means no limit.
	if (kuStr::Icmp(statname, "ammo_vitalstone") == 0) {
		const int type = AmmoIndexForAmmoClass(statname);
		const int max = MaxAmmoForAmmoClass(owner, statname);
		if (max <= 0 || ammo[type] < max) {
			if (apply) {
				ammo[type] = ClampedInt(static_cast<double>(ammo[type]) + atoi(value));
				if (max > 0 && ammo[type] > max) {
					ammo[type] = max;
				}
			}
			return true;
		}
		if (apply) {
			// A count at or above the maximum is refused, and one above it is brought down to it.
			ammo[type] = max;
		}
		return false;
	}
	if (kuStr::Icmpn(statname, "ammo_", 5) == 0) {
		const int type = AmmoIndexForAmmoClass(statname);
		const int max = MaxAmmoForAmmoClass(owner, statname);
		// Unlike the vitalstone branch, a maximum of 0 means that not even an empty count takes
		// ammo.
		if (ammo[type] >= max) {
			return false;
		}
		if (notify) {
			const int amount = atoi(value);
			if (amount != 0) {
				ammo[type] = ClampedInt(static_cast<double>(ammo[type]) + amount);
				if (max > 0 && ammo[type] > max) {
					ammo[type] = max;
				}
				ammoFlash = true;
			}
			const char* pickup = AmmoPickupNameForIndex(type);
			if (pickup != nullptr && pickup[0] != '\0') {
				AddPickupName(pickup, owner);
			}
		}
		return true;
	}
	if (kuStr::Icmp(statname, "armor") == 0) {
		if (armor >= maxArmor) {
			return false;
		}
		if (apply) {
			const int amount = atoi(value);
			if (amount != 0) {
				nextDepleteTime = 0;
				armorFlash = true;
				// The sum is made as a double, so a huge value cannot overflow before the cap.
				// With 100 armor, a give of 50 and a maximum of 125, the result is 125.
				armor = ClampedInt(std::min(static_cast<double>(armor) + amount, static_cast<double>(maxArmor)));
			}
		}
		return true;
	}
	if (BeginsWith(statname, "inclip_")) {
		if (apply) {
			// At most two digits are read after the seven characters of the prefix: "inclip_3"
			// names slot 3 and "inclip_12" slot 12. The second is read only if the first is not
			// the end of the text.
			const char digits[3] = {statname[7], statname[7] != '\0' ? statname[8] : '\0', '\0'};
			const int slot = atoi(digits);
			// the clip table has a slot per weapon: other numbers name none
			if (slot >= 0 && slot < MAX_WEAPONS) {
				clip[slot] = atoi(value);
			}
		}
		return true;
	}
	static const struct {
		const char* name;
		// Give names mapped to power-up numbers. The flags go along unchanged, since GivePowerUp
		// itself separates state from feedback.
		int powerup;
	} timed[] = {{"invulnerability", 4}, {"abysstime", 5}, {"berserk", 0}};
	for (const auto& t : timed) {
		if (kuStr::Icmp(statname, t.name) == 0) {
			owner->GivePowerUp(t.powerup, SecondsToMs(value), giveFlags);
			return true;
		}
	}
	if (kuStr::Icmp(statname, "envirosuit") == 0) {
		// One give starts two power-ups for the same time: 6 brings the suit's sound and light, 7
		// its place on the HUD.
		owner->GivePowerUp(6, SecondsToMs(value), giveFlags);
		owner->GivePowerUp(7, SecondsToMs(value), giveFlags);
		return true;
	}
	if (kuStr::Icmp(statname, "adrenaline") == 0 || kuStr::Icmp(statname, "mega") == 0) {
		if (apply) {
			const int powerup = kuStr::Icmp(statname, "mega") == 0 ? 2 : 3;
			// Only the active bit and the end time are set on this path. The health of 200 and the
			// full stamina belong to GivePowerUp's cases 2 and 3, which are not run here.
			powerupMask |= 1 << powerup;
			powerupEnd[powerup] = ClampedInt(static_cast<double>(gameLocal.time) + SecondsToMs(value));
		}
		return true;
	}
	if (kuStr::Icmp(statname, "weapon") == 0) {
		return value != nullptr && GiveWeapons(owner, spawnArgs, value, idealWeapon, updateHud, giveFlags);
	}
	// These keys describe an item and give nothing. GiveItem offers every attribute it finds, so
	// they are turned down quietly, without the warning for unknown ones.
	if (kuStr::Icmp(statname, "item") == 0 || kuStr::Icmp(statname, "icon") == 0 ||
	    kuStr::Icmp(statname, "name") == 0) {
		return false;
	}
	gameLocal.Warning("Unknown stat '%s' added to player's inventory", statname);
	return false;
}

bool kuInventory::GiveWeapons(kuPlayer* owner, const kuDict& spawnArgs, const char* list,
                              kuPredictedValue<int>* idealWeapon, bool updateHud, unsigned int giveFlags) {
	bool given = false;
	// Cuts the list at its commas: "a,,b" yields "a", an empty name and "b". The position turns
	// null after the last name, and that ends the loop.
	for (const char* pos = list;;) {
		const char* comma = strchr(pos, ',');
		const kuStr name =
		    kuStr(pos).Left(comma != nullptr ? static_cast<int>(comma - pos) : static_cast<int>(strlen(pos)));
		pos = comma != nullptr ? comma + 1 : nullptr;
		// an empty name (a list without weapons, doubled or trailing commas) names no weapon
		if (name.Length() > 0 && GiveWeapon(owner, spawnArgs, name.c_str(), idealWeapon, updateHud, giveFlags)) {
			given = true;
		}
		if (pos == nullptr) {
			break;
		}
	}
	// True if at least one weapon of the list was accepted.
	return given;
}

bool kuInventory::GiveWeapon(kuPlayer* owner, const kuDict& spawnArgs, const char* name,
                             kuPredictedValue<int>* idealWeapon, bool updateHud, unsigned int giveFlags) {
	int slot = -1;
	for (int i = 0; i < MAX_WEAPONS && slot < 0; i++) {
		// The slot is the number of the first "def_weapon" key whose value is this exact name. It
		// serves as the bit in weaponMask and as the value of idealWeapon.
		if (strcmp(spawnArgs.GetString(va("def_weapon%d", i)), name) == 0) {
			slot = i;
		}
	}
	if (slot < 0) {
		gameLocal.Warning("Unknown weapon '%s'", name);
		return false;
	}
	const bool held = (weaponMask & (1 << slot)) != 0;
	if (common->IsMultiplayer() && held) {
		const kuDeclEntityDef* def = gameLocal.FindEntityDef(name, false);
		// In a match, a second copy of a held weapon is still accepted if the weapon uses ammo;
		// one that needs none is refused. Single player refuses every held weapon further down.
		if (def != nullptr && def->dict.GetInt("ammoRequired") == 0) {
			return false;
		}
	}
	if (gameLocal.world != nullptr && gameLocal.world->spawnArgs.GetBool("no_Weapons") &&
	    kuStr::Icmp(name, "weapon_fists") != 0 && kuStr::Icmp(name, "weapon_zevuriro") != 0) {
		return false;
	}
	if (!common->IsMultiplayer() && held) {
		return false;
	}
	if ((giveFlags & GIVE_FEEDBACK) != 0 && idealWeapon != nullptr && slot != owner->weapon_vitalstone_active1 &&
	    slot != owner->weapon_vitalstone_active2 && slot != owner->weapon_vitalstone_active3) {
		kuLobbyBase* lobby = session != nullptr ? session->GetActingGameStateLobbyBase() : nullptr;
		const int client = owner->entityNumber;
		// The player's own setting decides, but without a lobby or with a number outside the
		// client table the switch is made. The range tests stand before the lookup because it
		// indexes clientLobbyUsers.
		const bool autoSwitch = lobby == nullptr || client < 0 || client >= MAX_CLIENTS ||
		                        lobby->GetLobbyUserWeaponAutoSwitch(gameLocal.clientLobbyUsers[client]);
		if (autoSwitch) {
			*idealWeapon = slot;
		}
	}
	if ((giveFlags & GIVE_UPDATE_STATE) != 0) {
		// HUD notices are kept more than a second apart: after one at 5000 ms, the next can come
		// at 6001. A weapon given in between is still added, without its own notice.
		if (updateHud && lastWeaponNotice + 1000 < gameLocal.time) {
			if (owner->hud != nullptr) {
				owner->hud->GiveWeapon(owner, slot);
			}
			lastWeaponNotice = gameLocal.time;
		}
		weaponFlash = true;
		weaponMask |= 1 << slot;
		if (strcmp(name, "weapon_pda") != 0) {
			for (int i = 0; i < 4; i++) {
				// -1 marks a free quick slot, and the first free one of the four is taken. With
				// all four in use the weapon is held without one; the PDA never asks for one.
				if (owner->quickSlot[i] == -1) {
					owner->quickSlot[i] = slot;
					break;
				}
			}
		}
	}
	return true;
}

bool kuInventory::CanGive(kuPlayer* owner, const kuDict& spawnArgs, const char* statname, const char* value) {
	if (kuStr::Icmp(statname, "ammo_vitalstone") == 0) {
		const int type = AmmoIndexForAmmoClass(statname);
		const int max = MaxAmmoForAmmoClass(owner, statname);
		if (max <= 0 || ammo[type] < max) {
			return true;
		}
		// Reaching this point means there is a positive maximum and the count is at or above it.
		// The count is set to the maximum, so this query can change the ammo.
		ammo[type] = max;
		return false;
	}
	// Other keys are answered with yes without looking at the stock, so Give may still refuse what
	// was promised here.
	return kuStr::Icmp(statname, "item") != 0 && kuStr::Icmp(statname, "icon") != 0 &&
	       kuStr::Icmp(statname, "name") != 0;
}

// ---- player give keys ---------------------------------------------------------------------------------------

bool kuPlayer::Give(const char* statname, const char* value, unsigned int giveFlags) {
	// The dead take nothing, whichever key is offered; CanGive starts with the same test.
	if (GetScriptBool(AI_DEAD)) {
		return false;
	}
	const bool apply = (giveFlags & GIVE_UPDATE_STATE) != 0;
	if (kuStr::Icmp(statname, "health") == 0) {
		// Health at or over the maximum refuses the give, so the 200 of mega health is not cut
		// down by a small pack.
		if (health >= inventory.maxHealth) {
			return false;
		}
		if (apply) {
			const int amount = atoi(value);
			if (amount != 0) {
				healthPulse = true;
				// With a health of 95, a give of 25 and a maximum of 100, the result is 100.
				health = ClampedInt(
				    std::min(static_cast<double>(health) + amount, static_cast<double>(inventory.maxHealth)));
			}
		}
		return true;
	}
	if (kuStr::Icmp(statname, "stamina") == 0) {
		if (stamina >= 100.0f) {
			return false;
		}
		if (apply) {
			stamina = static_cast<float>(stamina + atof(value));
			if (stamina > 100.0f) {
				stamina = 100.0f;
			}
		}
		return true;
	}
	if (kuStr::Icmp(statname, "heartRate") == 0) {
		if (apply) {
			// Capped at 130, and accepted even when the rate is already there.
			heartRate = ClampedInt(std::min(static_cast<double>(heartRate) + atoi(value), 130.0));
		}
		return true;
	}
	if (kuStr::Icmp(statname, "air") == 0) {
		const int airMax = pm_airMsec.GetInteger();
		if (airMsec >= airMax) {
			return false;
		}
		if (apply) {
			// The value is a percentage of the full air time: 50 with a maximum of 30000 ms adds
			// 15000. The product is made in 64 bits, since 100000 times 30000 would not fit an
			// int.
			const long long added = static_cast<long long>(atoi(value)) * airMax / 100;
			airMsec = ClampedInt(
			    std::min(static_cast<double>(airMsec) + static_cast<double>(added), static_cast<double>(airMax)));
		}
		return true;
	}
	if (kuStr::Icmp(statname, "enviroTime") == 0) {
		// A running power-up 7 is extended from its present end, whereas GivePowerUp counts from
		// now. With 20 seconds left, a give of 10 leaves 30.
		if (apply && PowerUpActive(7)) {
			inventory.powerupEnd[7] = ClampedInt(static_cast<double>(inventory.powerupEnd[7]) + atof(value) * 1000.0);
		} else {
			GivePowerUp(7, ClampedInt(static_cast<double>(atoi(value)) * 1000), giveFlags);
		}
		return true;
	}
	// Everything else goes to the inventory, together with the player's spawn args, in which
	// GiveWeapon looks up weapon slots.
	return inventory.Give(this, spawnArgs, statname, value, &idealWeapon, true, giveFlags);
}

bool kuPlayer::CanGive(const char* statname, const char* value) {
	if (GetScriptBool(AI_DEAD)) {
		return false;
	}
	if (kuStr::Icmp(statname, "health") == 0) {
		return health < inventory.maxHealth;
	}
	if (kuStr::Icmp(statname, "stamina") == 0) {
		return stamina < 100.0f;
	}
	if (kuStr::Icmp(statname, "heartRate") == 0) {
		return true;
	}
	if (kuStr::Icmp(statname, "air") == 0) {
		return airMsec < pm_airMsec.GetInteger();
	}
	return inventory.CanGive(this, spawnArgs, statname, value);
}

// ---- items --------------------------------------------------------------------------------------------------

void kuPlayer::GiveItem(const char* itemname) {
	// Nothing is added to the inventory directly: an item entity is spawned with the player's name
	// as its owner.
	kuDict args;
	args.Set("classname", itemname);
	args.Set("owner", name.c_str());
	gameLocal.SpawnEntityDef(args);
}

bool kuPlayer::GiveItem(kuItem* item, unsigned int giveFlags) {
	if (item == nullptr || (common->IsMultiplayer() && spectating)) {
		return false;
	}
	if (strstr(item->GetName(), "weapon_flashlight_new") != nullptr ||
	    strstr(item->GetName(), "weapon_flashlight") != nullptr) {
		return false;
	}
	// Compared after the loop, to learn whether one of the gives already recorded a pickup name.
	const int pickupsBefore = inventory.pickupNames.Num();
	kuDict attr;
	item->GetAttributes(attr);
	bool gave = false;
	for (int i = 0; i < attr.GetNumKeyVals(); i++) {
		const kuKeyValue* kv = attr.GetKeyVal(i);
		// Every attribute is offered, also after one was accepted, as an item can carry several
		// gives; one success is enough for the item to count as taken.
		if (Give(kv->GetKey().c_str(), kv->GetValue().c_str(), giveFlags)) {
			gave = true;
		}
	}
	if ((giveFlags & GIVE_FEEDBACK) != 0) {
		if (item->spawnArgs.MatchPrefix("inv_weapon") != nullptr) {
			UpdateHudWeapon(false);
		}
		// An accepted item whose keys left no name of their own is announced by its "inv_name", so
		// the player still sees what was picked up.
		if (gave && inventory.pickupNames.Num() == pickupsBefore) {
			inventory.AddPickupName(item->spawnArgs.GetString("inv_name"), this);
		}
	}
	return gave;
}

bool kuPlayer::GiveInventoryItem(kuDict* item, unsigned int giveFlags) {
	if (item == nullptr || (common->IsMultiplayer() && spectating)) {
		return false;
	}
	if ((giveFlags & GIVE_UPDATE_STATE) != 0) {
		// The inventory keeps a copy of its own, which RemoveInventoryItem deletes later; the
		// caller's dictionary stays the caller's.
		inventory.items.Append(new kuDict(*item));
	}
	const char* itemName = item->GetString("inv_name");
	if ((giveFlags & GIVE_FEEDBACK) != 0) {
		// Names that begin with the language key prefix are looked up in the string table, others
		// are shown as written.
		if (kuStr::Cmpn(itemName, kuLangDict::KEY_PREFIX, kuLangDict::KEY_PREFIX_LEN) == 0) {
			inventory.pickupNames.Append(kuLocalization::GetString(itemName));
		} else {
			inventory.pickupNames.Append(itemName);
		}
		if (hud != nullptr) {
			hud->ShowNewItem(itemName, item->GetString("inv_icon"));
		}
	}
	// Runs after the append, so the new cell is part of the count.
	if ((giveFlags & GIVE_UPDATE_STATE) != 0 && item->GetInt("inv_powercell") != 0) {
		WritePowercellCount(this);
	}
	return true;
}

bool kuPlayer::GiveInventoryItem(const char* name) {
	GiveItem(name);
	// True means the request was made, not that an item has reached the inventory.
	return true;
}

void kuPlayer::Event_GiveInventoryItem(const char* name) {
	GiveInventoryItem(name);
}

kuDict* kuPlayer::FindInventoryItem(const char* name) {
	for (int i = 0; i < inventory.items.Num(); i++) {
		const char* itemName = inventory.items[i]->GetString("inv_name");
		// Items without a name are skipped, so searching for an empty name finds nothing. The
		// pointer returned still belongs to the inventory and ends with RemoveInventoryItem.
		if (itemName[0] != '\0' && kuStr::Icmp(itemName, name) == 0) {
			return inventory.items[i];
		}
	}
	return nullptr;
}

kuDict* kuPlayer::FindInventoryItem(int index) {
	return index >= 0 && index < inventory.items.Num() ? inventory.items[index] : nullptr;
}

int kuPlayer::GetNumInventoryItems() const {
	return inventory.items.Num();
}

// Takes over the pointer and deletes it, so pass one of the inventory's own, as FindInventoryItem
// returns. The order matters: the item leaves the list before the recount, and it is still read
// for "inv_powercell" before the delete.
void kuPlayer::RemoveInventoryItem(kuDict* item) {
	if (item == nullptr) {
		return;
	}
	inventory.items.Remove(item);
	if (item->GetInt("inv_powercell") != 0) {
		WritePowercellCount(this);
	}
	delete item;
}

// ---- power-ups ----------------------------------------------------------------------------------------------

void kuPlayer::SendPowerUpEvent(int powerup, int duration) {
	byte buffer[MAX_EVENT_PARAM_SIZE];
	kuBitMsg msg;
	msg.InitWrite(buffer, sizeof(buffer));
	// A power-up of 60000 ms is sent as 32767 and due again 32767 ms later, when UpdatePowerUps
	// sends the remaining 27233. That fits, and the resend time falls back to 0, meaning none.
	const int sent = std::min(std::max(duration, 0), POWERUP_EVENT_MAX);
	msg.WriteShort(powerup);
	msg.WriteShort(sent);
	ServerSendEvent(EVENT_POWERUP, &msg, false, -1);
	// a longer power-up is sent again once the client's part runs out
	powerupResendTime[powerup] = duration > sent ? ClampedInt(static_cast<double>(gameLocal.time) + sent) : 0;
}

bool kuPlayer::GivePowerUp(int powerup, int duration, unsigned int giveFlags) {
	// The cast turns a negative number into a very large one, so a single comparison covers both
	// ends: -1 becomes 4294967295.
	if (static_cast<unsigned int>(powerup) > 7) {
		gameLocal.Warning("Player given power up %i\n which is out of range", powerup);
		return false;
	}
	const bool apply = (giveFlags & GIVE_UPDATE_STATE) != 0;
	const bool notify = (giveFlags & GIVE_FEEDBACK) != 0;
	const bool mp = common->IsMultiplayer();
	if (apply) {
		if (common->IsServer()) {
			SendPowerUpEvent(powerup, duration);
		}
		// Power-up 2 acts at once by setting the health below, so it gets no active bit and no end
		// time here.
		if (powerup != 2) {
			inventory.powerupMask |= 1 << powerup;
			// The end is counted from now and replaces the old one: giving 30 seconds with 20 left
			// makes 30, not 50.
			inventory.powerupEnd[powerup] = ClampedInt(static_cast<double>(gameLocal.time) + duration);
		}
	}
	switch (powerup) {
		case 0:
			// A give that comes from a weapon skips the pickup name, the sound and the switch to
			// fists, but keeps the time set above.
			if ((giveFlags & GIVE_BY_WEAPON) != 0) {
				break;
			}
			if (notify) {
				inventory.AddPickupName("#str_00100627", this);
				const char* sound = spawnArgs.GetString("snd_berserk_third");
				if (sound[0] != '\0') {
					StartSoundShader(declManager->FindSound(sound), SND_CHANNEL_POWERUP, 0, false, nullptr);
				}
			}
			// A client does not choose the weapon itself here.
			if (apply && !common->IsClient()) {
				idealWeapon = weapon_fists;
			}
			break;
		case 1:
			if (mp && notify) {
				inventory.AddPickupName("#str_00100628", this);
			}
			if (apply) {
				if (gameLocal.gameRenderWorld != nullptr && modelDefHandle != -1) {
					// Marks already on the model are removed along with the change of look; -1
					// means that there is no model to clean.
					gameLocal.gameRenderWorld->RemoveDecals(modelDefHandle);
				}
				if (weapon.GetEntity() != nullptr) {
					weapon.GetEntity()->UpdateSkin();
				}
				if (flashlight.GetEntity() != nullptr) {
					flashlight.GetEntity()->UpdateSkin();
				}
			}
			break;
		case 2:
			if (notify) {
				if (mp) {
					inventory.AddPickupName("#str_00100629", this);
				}
				if (const char* sound = spawnArgs.GetString("snd_megahealth", nullptr); sound != nullptr) {
					StartSoundShader(declManager->FindSound(sound), SND_CHANNEL_ANY, 0, false, nullptr);
				}
			}
			if (apply) {
				// Set outright and independent of maxHealth. Health above that maximum is why
				// HealthPoolUpTo has to guard against a negative room.
				health = 200;
			}
			break;
		case 3:
			if (notify) {
				inventory.AddPickupName("#str_00100799", this);
			}
			if (apply) {
				stamina = 100.0f;
			}
			break;
		case 4:
			if (mp && notify) {
				inventory.AddPickupName("#str_00100630", this);
			}
			break;
		case 5:
			if (const char* sound = spawnArgs.GetString("snd_abysstime_start", nullptr); sound != nullptr) {
				PostEventMS(&EV_StartSoundShader, 0, sound, SND_CHANNEL_ANY);
			}
			if (const char* sound = spawnArgs.GetString("snd_abysstime_loop", nullptr); sound != nullptr) {
				// The loop gets the power-up channel, which ClearPowerup and StopAbysstime stop by
				// name; the start sound above may take any channel and plays out.
				PostEventMS(&EV_StartSoundShader, 0, sound, SND_CHANNEL_POWERUP);
			}
			break;
		case 6:
			if (notify && gameLocal.gameSoundWorld != nullptr) {
				gameLocal.gameSoundWorld->SetEnviroSuit(true);
			}
			if (apply && gameLocal.FindEntityDef("envirosuit_light", false) != nullptr) {
				// one light follows the player: a light of an earlier give goes
				if (kuEntity* old = enviroSuitLight.GetEntity()) {
					old->PostEventMS(&EV_Remove, 0);
				}
				kuDict args;
				args.Set("classname", "envirosuit_light");
				kuEntity* light = nullptr;
				if (gameLocal.SpawnEntityDef(args, &light) && light != nullptr) {
					// A first position for the light; while the suit lasts, UpdatePowerUps moves
					// it with the view.
					light->GetPhysics()->SetOrigin(firstPersonViewOrigin);
					light->UpdateVisuals();
					light->Present();
					enviroSuitLight.SetEntity(light);
				}
			}
			break;
		case 7:
			if (apply) {
				hudPowerup = 7;
				hudPowerupDuration = 60000;
			}
			break;
		default:
			break;
	}
	if (apply) {
		// Done after the switch, with the new bit and end time already in place.
		UpdateSkinSetup();
	}
	return true;
}

void kuPlayer::ClearPowerup(int powerup) {
	if (static_cast<unsigned int>(powerup) > 7) {
		return;
	}
	if (common->IsServer()) {
		// A duration of 0 tells the clients that the power-up is over.
		SendPowerUpEvent(powerup, 0);
	}
	// The skin goes with whichever power-up ends, and UpdatePowerUps then falls back to the
	// player's normal one.
	powerUpSkin = nullptr;
	inventory.powerupMask &= ~(1 << powerup);
	inventory.powerupEnd[powerup] = 0;
	powerupResendTime[powerup] = 0;
	switch (powerup) {
		case 0:
			// In a match the power-up channel is silenced; in single player the health recharge is
			// ended instead.
			if (common->IsMultiplayer()) {
				StopSound(SND_CHANNEL_POWERUP, false);
			} else {
				StopHealthRecharge();
			}
			break;
		case 1:
			if (weapon.GetEntity() != nullptr) {
				weapon.GetEntity()->UpdateSkin();
			}
			if (flashlight.GetEntity() != nullptr) {
				flashlight.GetEntity()->UpdateSkin();
			}
			break;
		case 4:
			if (common->IsMultiplayer()) {
				StopSound(SND_CHANNEL_POWERUP, false);
			}
			break;
		case 5:
			achievementManager.ResetAbyssTimeKills();
			StopSound(SND_CHANNEL_POWERUP, false);
			break;
		case 6:
			hudPowerup = -1;
			if (gameLocal.gameSoundWorld != nullptr) {
				gameLocal.gameSoundWorld->SetEnviroSuit(false);
			}
			if (kuEntity* light = enviroSuitLight.GetEntity()) {
				light->PostEventMS(&EV_Remove, 0);
			}
			// The removal is only posted, so the light may exist a little longer. Forgetting it
			// now keeps PlaceEnviroSuitLight from moving it and a later give from removing it
			// again.
			enviroSuitLight.SetEntity(nullptr);
			break;
		default:
			break;
	}
}

void kuPlayer::ClearPowerUps() {
	for (int i = 0; i < kuInventory::MAX_POWERUPS; i++) {
		if (PowerUpActive(i)) {
			ClearPowerup(i);
		}
	}
	inventory.ClearPowerUps();
	if (common->IsMultiplayer()) {
		// Catches a suit light that is left although power-up 6 was not active; for an active one,
		// ClearPowerup has already forgotten the light.
		if (kuEntity* light = enviroSuitLight.GetEntity()) {
			light->PostEventMS(&EV_Remove, 0);
		}
	}
}

void kuPlayer::PlaceEnviroSuitLight() {
	kuEntity* light = enviroSuitLight.GetEntity();
	const kuDict* def = gameLocal.FindEntityDefDict("envirosuit_light", false);
	if (light == nullptr || def == nullptr) {
		return;
	}
	const kuVec3 offset = def->GetVector("enviro_offset");
	// The offset is given in the view's own axes, so it turns with the player: (10, 0, 0) puts the
	// light ten units ahead, wherever the player looks.
	const kuVec3 origin = firstPersonViewOrigin + offset.x * firstPersonViewAxis[0] +
	                      offset.y * firstPersonViewAxis[1] + offset.z * firstPersonViewAxis[2];
	const kuAngles turn = def->GetAngles("enviro_angle_offset");
	kuAngles angles = firstPersonViewAxis.ToAngles();
	angles.pitch += turn.pitch;
	angles.yaw += turn.yaw;
	angles.roll += turn.roll;
	light->GetPhysics()->SetOrigin(origin);
	light->GetPhysics()->SetAxis(angles.ToMat3());
	light->UpdateVisuals();
	light->Present();
}

void kuPlayer::UpdatePowerUps() {
	// Clients do not end power-ups by their own clock in this loop; the server does and sends them
	// the event.
	if (!common->IsClient()) {
		for (int i = 0; i < kuInventory::MAX_POWERUPS; i++) {
			if (!PowerUpActive(i)) {
				continue;
			}
			// Tested against the end time so that a light about to be removed in this same pass is
			// not placed again.
			if (i == 6 && inventory.powerupEnd[i] > gameLocal.time) {
				PlaceEnviroSuitLight();
			}
			if (gameLocal.time >= inventory.powerupEnd[i]) {
				ClearPowerup(i);
			} else if (powerupResendTime[i] != 0 && gameLocal.time >= powerupResendTime[i] && common->IsServer()) {
				SendPowerUpEvent(i, inventory.powerupEnd[i] - gameLocal.time);
			}
		}
	}
	// A dead player keeps the skin worn at death.
	if (health > 0) {
		renderEntity.customSkin = powerUpSkin != nullptr ? powerUpSkin : skin;
	}
	if (healthPool > 0.0f && gameLocal.time > nextHealthPulse && !GetScriptBool(AI_DEAD) && health > 0) {
		// The pool is paid out in steps of up to 5, one every 333 ms: a pool of 12 gives 5, 5 and
		// 2. A remainder below 1 is dropped, because it would truncate to a step of 0.
		const int amount = healthPool > 5.0f ? 5 : static_cast<int>(healthPool);
		health += amount;
		if (health > inventory.maxHealth) {
			health = inventory.maxHealth;
			// Health has passed the maximum, so what is left in the pool is discarded instead of
			// waiting for the next wound.
			healthPool = 0.0f;
		} else {
			healthPool -= static_cast<float>(amount);
			if (healthPool < 1.0f) {
				healthPool = 0.0f;
			} else {
				nextHealthPulse = gameLocal.time + 333;
				healthPulse = true;
			}
		}
	}
	if (!gameLocal.inCinematic && influenceLevel == 0 && g_skill.GetInteger() == 3 && gameLocal.time > nextHealthTake &&
	    !GetScriptBool(AI_DEAD) && health > g_healthTakeLimit.GetInteger()) {
		// Power-up 4 spares the health but not the clock: the interval restarts either way, so a
		// loss that was skipped is not made up later.
		if (!PowerUpActive(4)) {
			health -= g_healthTakeAmt.GetInteger();
			// The drain stops at the limit and does not kill: with a limit of 25, a loss of 5
			// takes 27 to 25, not 22.
			if (health < g_healthTakeLimit.GetInteger()) {
				health = g_healthTakeLimit.GetInteger();
			}
		}
		healthTake = true;
		nextHealthTake = ClampedInt(gameLocal.time + g_healthTakeTime.GetFloat() * 1000.0);
	}
}

float kuPlayer::PowerUpModifier(int kind) {
	float mod = 1.0f;
	if (PowerUpActive(0)) {
		static const float berserk[4] = {1.7f, 2.0f, 30.0f, 2.0f};
		// A kind outside the table leaves the modifier at 1, as does an inactive power-up 0.
		if (kind >= 0 && kind < 4) {
			mod = berserk[kind];
		}
	}
	// Asking for a modifier also tends the health pool on a match server: power-up 2 refills it
	// when it is empty, and without that power-up it is set to 0. Callers should count on this
	// side effect.
	if (common->IsMultiplayer() && common->IsServer()) {
		if (PowerUpActive(2)) {
			if (healthPool <= 0.0f && !GetScriptBool(AI_DEAD) && health > 0) {
				healthPool = HealthPoolUpTo(healthPool + 100.0f);
				nextHealthPulse = gameLocal.time;
			}
		} else {
			healthPool = 0.0f;
		}
	}
	return mod;
}

void kuPlayer::GiveHealthPool(float amount) {
	if (GetScriptBool(AI_DEAD) || health <= 0) {
		return;
	}
	healthPool = HealthPoolUpTo(healthPool + amount);
	// UpdatePowerUps waits for a time later than this one, so the first step is paid on a
	// following tick.
	nextHealthPulse = gameLocal.time;
}

// Limits a pool to the health that is missing: at 70 of 100, a wish for 50 gives 30.
float kuPlayer::HealthPoolUpTo(float amount) const {
	// health over the maximum (mega health's 200) leaves nothing to pool: a pool below 0 would take the health down
	return std::max(0.0f, std::min(static_cast<float>(inventory.maxHealth - health), amount));
}

void kuPlayer::StopAbysstime(bool quick) {
	// Without abysstime nothing is touched, so a berserk or invulnerability running by itself is
	// not ended by this call.
	if (!PowerUpActive(ABYSSTIME)) {
		return;
	}
	// Power-ups 4 and 0 end along with abysstime, each only if it is active, which also spares the
	// clients needless events.
	if (PowerUpActive(4)) {
		ClearPowerup(4);
		if (PowerUpActive(0)) {
			ClearPowerup(0);
		}
	} else if (PowerUpActive(0)) {
		ClearPowerup(0);
	}
	if (PowerUpActive(ABYSSTIME)) {
		ClearPowerup(ABYSSTIME);
	}
	StopSound(SND_CHANNEL_POWERUP, false);
	if (quick) {
		gameLocal.QuickSlowmoReset();
	}
}

void kuPlayer::Event_StopAbysstime(int mode) {
	// Only a mode of exactly 1 asks for the quick reset; other numbers stop abysstime without it.
	StopAbysstime(mode == 1);
}

void kuPlayer::PlayAbysstimeStopSound() {
	if (const char* sound = spawnArgs.GetString("snd_abysstime_stop", nullptr); sound != nullptr) {
		// Posted as an event with no delay, like the start sound in GivePowerUp; without the spawn
		// key there is no sound.
		PostEventMS(&EV_StartSoundShader, 0, sound, SND_CHANNEL_ANY);
	}
}

void kuPlayer::UpdatePowerupHud() {
	if (health > 0 && lastHudPowerup != hudPowerup) {
		lastHudPowerup = hudPowerup;
	}
}
