// What the player carries from one level to the next: the inventory's keys in
// the client's persistent dictionary and the rebuild from them, the level
// triggers that fire in the level they name, and the inventory's save record.
// The dictionary comes back from save files too, so no count in it is taken
// beyond the keys it holds.

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "framework/Common.h"
#include "framework/console/CVarSystem.h"
#include "framework/decls/DeclManager.h"
#include "framework/decls/DeclPDA.h"
#include "game/Game_local.h"
#include "game/SaveGame.h"
#include "game/SysCvar.h"
#include "game/player/Player.h"
#include "game/weapons/Weapon.h"

extern const kuEventDef EV_Player_LevelTrigger;

namespace {
// Lists of a save record; each is bound by the bytes left too.
const int MAX_SAVED_LIST = 1 << 20;

// A list count of the dictionary, never more than the keys it holds nor below 0.
int BoundedCount(const kuDict& dict, const char* key) {
	// An absent count reads as 0. With 40 keys in the dictionary, a count of 5000 becomes 40 and a
	// count of -3 becomes 0, so a loop over the result stays short whatever the file said.
	const int count = dict.GetInt(key, "0");
	return std::clamp(count, 0, dict.GetNumKeyVals());
}

// Appends one declaration for each number from 0 up to the stored count; with no count key the
// list is left as it was. The cast is unchecked, so T must be the class that the declaration type
// stands for.
template <class T>
void RestoreDecls(const kuDict& dict, const char* countKey, const char* keyFormat, declType_t type,
                  kuList<const T*>& list) {
	if (dict.FindKey(countKey) == nullptr) {
		return;
	}
	const int num = BoundedCount(dict, countKey);
	for (int i = 0; i < num; i++) {
		// A numbered key that is missing asks for the declaration "default" instead of being
		// skipped, so the entries after it keep their index.
		const kuDecl* decl = declManager->FindType(type, dict.GetString(va(keyFormat, i), "default"), true);
		list.Append(static_cast<const T*>(decl));
	}
}

// The counterpart of RestoreDecls, called with the same count keys and formats. A null entry still
// takes its number, so the numbering has no gaps and agrees with the count.
template <class T>
void PersistDecls(kuDict& dict, const char* countKey, const char* keyFormat, const kuList<const T*>& list) {
	for (int i = 0; i < list.Num(); i++) {
		dict.Set(va(keyFormat, i), list[i] != nullptr ? list[i]->GetName() : "");
	}
	dict.SetInt(countKey, list.Num());
}

// The item number of a key "item_<n> <key>", with where its own key starts; -1 for any other key.
int CarriedItemNumber(const char* key, const char** itemKey) {
	// strtol would itself accept blanks or a sign before the number, hence the digit test on the
	// sixth character. "item_12 inv_name" gives 12 with itemKey at "inv_name"; "items" and
	// "item_x" give -1.
	if (strncmp(key, "item_", 5) != 0 || key[5] < '0' || key[5] > '9') {
		return -1;
	}
	char* end = nullptr;
	const long n = strtol(key + 5, &end, 10);
	// A blank must follow the number, as it parts it from the item's own key. Where long has 64
	// bits, a number beyond int is refused here, before the cast could change it. Where it has 32,
	// strtol stops at 0x7fffffff, and the caller's test against the item count drops that.
	if (*end != ' ' || n < 0 || n > 0x7fffffffL) {
		return -1;
	}
	*itemKey = end + 1;
	return static_cast<int>(n);
}

// Only names go into the record, a count first and then one string per entry; RestoreDeclNames
// looks each declaration up again by its name.
template <class T>
void SaveDeclNames(kuSaveGame* savefile, const kuList<const T*>& list) {
	savefile->WriteInt(list.Num());
	for (int i = 0; i < list.Num(); i++) {
		savefile->WriteString(list[i] != nullptr ? list[i]->GetName() : "");
	}
}

template <class T>
void RestoreDeclNames(kuRestoreGame* savefile, declType_t type, const char* what, kuList<const T*>& list) {
	// The 4 is the least number of bytes one entry can take, here a string, which lets the reader
	// hold the count against the bytes left in the file.
	const int num = savefile->ReadCount(MAX_SAVED_LIST, 4, what);
	kuStr name;
	for (int i = 0; i < num; i++) {
		savefile->ReadString(name);
		list.Append(static_cast<const T*>(declManager->FindType(type, name.c_str(), true)));
	}
}

// Appends to the list without clearing it, reading each string straight into the slot that Alloc
// adds.
void RestoreStrings(kuRestoreGame* savefile, const char* what, kuList<kuStr>& list) {
	const int num = savefile->ReadCount(MAX_SAVED_LIST, 4, what);
	for (int i = 0; i < num; i++) {
		savefile->ReadString(list.Alloc());
	}
}

void SaveStrings(kuSaveGame* savefile, const kuList<kuStr>& list) {
	savefile->WriteInt(list.Num());
	for (int i = 0; i < list.Num(); i++) {
		savefile->WriteString(list[i].c_str());
	}
}
}  // namespace

// Writes the keys that RestoreInventory reads, so the names and formats of the two must agree. The
// dictionary is not cleared here; SavePersistantInfo does that first, since otherwise an item
// could pick up leftover keys from an earlier item of the same number. Powerups, security items,
// pickup names and objectives are not written and so do not travel.
void kuInventory::GetPersistantData(kuDict& dict) const {
	dict.SetInt("armor", armor);
	for (int i = 0; i < MAX_AMMO; i++) {
		// An ammo number without a name has no key to go under, so it is passed over here and in
		// RestoreInventory alike.
		if (const char* name = kuWeapon::GetAmmoNameForNum(i)) {
			dict.SetInt(name, ammo[i]);
		}
	}
	for (int i = 0; i < MAX_WEAPONS; i++) {
		dict.SetInt(va("clip%i", i), clip[i]);
	}
	// only what the inventory shows travels: items without an "inv_" key take no number
	int num = 0;
	for (int i = 0; i < items.Num(); i++) {
		const kuDict* item = items[i];
		if (item == nullptr || item->MatchPrefix("inv_") == nullptr) {
			continue;
		}
		// The prefix stays in the stored key, so a rebuilt item can be carried again at the next
		// level change. For example, an item with "inv_name" and "inv_icon", then one with
		// neither, then one with "inv_name" become "item_0 inv_name", "item_0 inv_icon" and
		// "item_1 inv_name", with "items" at 2.
		for (const kuKeyValue* kv = item->MatchPrefix("inv_"); kv != nullptr; kv = item->MatchPrefix("inv_", kv)) {
			dict.Set(va("item_%i %s", num, kv->GetKey().c_str()), kv->GetValue().c_str());
		}
		num++;
	}
	// This is the count of numbers given out, not items.Num(), which would also count the items
	// skipped above.
	dict.SetInt("items", num);
	for (int i = 0; i < 4; i++) {
		dict.SetInt(va("pdasViewed_%i", i), pdasViewed[i]);
	}
	dict.SetInt("selPDA", selPDA);
	dict.SetInt("selVideo", selVideo);
	dict.SetInt("selEmail", selEmail);
	dict.SetInt("selAudio", selAudio);
	dict.SetInt("pdaOpened", pdaOpened ? 1 : 0);
	PersistDecls(dict, "pdas", "pda_%i", pdas);
	PersistDecls(dict, "videos", "video_%i", videos);
	PersistDecls(dict, "emails", "email_%i", emails);
	dict.SetInt("weapon_bits", weaponMask);
	dict.SetInt("levelTriggers", levelTriggers.Num());
	for (int i = 0; i < levelTriggers.Num(); i++) {
		dict.Set(va("levelTrigger_Level_%i", i), levelTriggers[i].levelName.c_str());
		dict.Set(va("levelTrigger_Trigger_%i", i), levelTriggers[i].triggerName.c_str());
	}
}

// Rebuilds the inventory from one dictionary, whether its keys were carried from a level or come
// from the player's definition; the defaults given here stand in for absent keys. The maximums and
// the deplete settings are read here but never written by GetPersistantData.
void kuInventory::RestoreInventory(kuPlayer* owner, const kuDict& dict) {
	Clear();
	maxHealth = dict.GetInt("maxhealth", "100");
	armor = dict.GetInt("armor", "50");
	maxArmor = dict.GetInt("maxarmor", "100");
	depleteArmor = dict.GetInt("deplete_armor", "0");
	depleteRate = static_cast<float>(atof(dict.GetString("deplete_rate", "2.0")));
	depleteAmount = dict.GetInt("deplete_ammount", "1");
	for (int i = 0; i < MAX_AMMO; i++) {
		if (const char* name = kuWeapon::GetAmmoNameForNum(i)) {
			ammo[i] = dict.GetInt(name, "0");
		}
	}
	for (int i = 0; i < MAX_WEAPONS; i++) {
		// A clip with no key becomes -1, which can be told apart from a carried clip of 0.
		clip[i] = dict.GetInt(va("clip%i", i), "-1");
	}

	if (dict.FindKey("items") != nullptr) {
		const int num = BoundedCount(dict, "items");
		// each slot held before its dictionary is made: nothing is lost when either allocation fails
		for (int i = 0; i < num; i++) {
			items.Append(nullptr);
			// Indexing by i relies on Clear() having emptied the list: only then is i the slot
			// just appended.
			items[i] = new kuDict;
		}
		// one walk over the keys: each "item_<n> <key>" to its item
		for (int k = 0; k < dict.GetNumKeyVals() && num > 0; k++) {
			const kuKeyValue* kv = dict.GetKeyVal(k);
			const char* itemKey = nullptr;
			const int n = CarriedItemNumber(kv->GetKey().c_str(), &itemKey);
			// The number comes from the key's text, so it is held to the dictionaries made above:
			// with "items" at 2, a stray "item_7 inv_name" is dropped. An item that gets no keys
			// stays an empty dictionary, which GetPersistantData skips the next time.
			if (n >= 0 && n < num) {
				items[n]->Set(itemKey, kv->GetValue().c_str());
			}
		}
	}

	for (int i = 0; i < 4; i++) {
		pdasViewed[i] = dict.GetInt(va("pdasViewed_%i", i), "0");
	}
	selPDA = dict.GetInt("selPDA", "0");
	selEmail = dict.GetInt("selEmail", "0");
	selVideo = dict.GetInt("selVideo", "0");
	selAudio = dict.GetInt("selAudio", "0");
	pdaOpened = dict.GetInt("pdaOpened", "0") != 0;
	// The numbered keys keep the order of the list, and GetPDA relies on it: the first entry is
	// the PDA that e-mails are added to.
	RestoreDecls(dict, "pdas", "pda_%i", DECL_PDA, pdas);
	RestoreDecls(dict, "videos", "video_%i", DECL_VIDEO, videos);
	RestoreDecls(dict, "emails", "email_%i", DECL_EMAIL, emails);

	// Assigned before the Give below; the other way round, the assignment would wipe out whatever
	// Give had put in the mask.
	weaponMask = dict.GetInt("weapon_bits", "0");
	if (owner != nullptr) {
		// A skill of 3 or more, or fs_buildresources being set, picks "weapon_nightmare"; at skill
		// 2 with that variable off it is "weapon". Neither key falls back on the other, so when
		// the chosen one is missing nothing is given.
		const bool nightmare = g_skill.GetInteger() > 2 || cvarSystem->GetCVarBool("fs_buildresources");
		const kuStr weapons = dict.GetString(nightmare ? "weapon_nightmare" : "weapon");
		if (weapons.Length() > 0) {
			Give(owner, dict, "weapon", weapons.c_str(), nullptr, false, 3);
		}
	}

	if (dict.FindKey("levelTriggers") != nullptr) {
		const int num = BoundedCount(dict, "levelTriggers");
		for (int i = 0; i < num; i++) {
			kuLevelTriggerEntry& entry = levelTriggers.Alloc();
			entry.levelName = dict.GetString(va("levelTrigger_Level_%i", i));
			entry.triggerName = dict.GetString(va("levelTrigger_Trigger_%i", i));
		}
	}
}

// Writes an unlabelled run of values that Restore must read in the same order and with the same
// types. A value added, dropped or moved here needs the same change there, or each read after it
// is shifted.
void kuInventory::Save(kuSaveGame* savefile) const {
	savefile->WriteInt(maxHealth);
	savefile->WriteInt(weaponMask);
	savefile->WriteInt(powerupMask);
	savefile->WriteInt(armor);
	savefile->WriteInt(maxArmor);
	savefile->WriteInt(spareTime);
	savefile->WriteInt(depleteArmor);
	savefile->WriteFloat(depleteRate);
	savefile->WriteInt(depleteAmount);
	savefile->WriteInt(nextDepleteTime);
	for (int i = 0; i < MAX_AMMO; i++) {
		savefile->WriteInt(ammo[i]);
	}
	for (int i = 0; i < MAX_WEAPONS; i++) {
		savefile->WriteInt(clip[i]);
	}
	for (int i = 0; i < MAX_POWERUPS; i++) {
		savefile->WriteInt(powerupEnd[i]);
	}
	// Each item is written with its whole dictionary, unlike the carry-over between levels, which
	// takes just the "inv_" keys.
	savefile->WriteInt(items.Num());
	for (int i = 0; i < items.Num(); i++) {
		savefile->WriteDict(items[i]);
	}
	for (int i = 0; i < 4; i++) {
		savefile->WriteInt(pdasViewed[i]);
	}
	savefile->WriteInt(selPDA);
	savefile->WriteInt(selVideo);
	savefile->WriteInt(selEmail);
	savefile->WriteInt(selAudio);
	savefile->WriteBool(pdaOpened);
	SaveDeclNames(savefile, pdas);
	SaveStrings(savefile, securityItems);
	SaveDeclNames(savefile, videos);
	SaveDeclNames(savefile, emails);
	savefile->WriteInt(pickupNoticeTime);
	savefile->WriteInt(pickupNoticeCount);
	savefile->WriteInt(pickupNoticeSpare);
	SaveStrings(savefile, pickupNames);
	savefile->WriteInt(objectives.Num());
	for (int i = 0; i < objectives.Num(); i++) {
		// Within an entry the order is screenshot, text, title, not the title-first order in which
		// GiveObjective fills it. Restore follows the order used here.
		savefile->WriteMaterial(objectives[i].screenshot);
		savefile->WriteString(objectives[i].text.c_str());
		savefile->WriteString(objectives[i].title.c_str());
	}
	savefile->WriteInt(levelTriggers.Num());
	for (int i = 0; i < levelTriggers.Num(); i++) {
		savefile->WriteString(levelTriggers[i].levelName.c_str());
		savefile->WriteString(levelTriggers[i].triggerName.c_str());
	}
	savefile->WriteBool(ammoFlash);
	savefile->WriteBool(weaponFlash);
	savefile->WriteBool(armorFlash);
	savefile->WriteInt(lastWeaponNotice);
	for (int i = 0; i < MAX_AMMO; i++) {
		savefile->WriteInt(ammoRecharge[i].interval);
		savefile->WriteInt(ammoRecharge[i].lastTime);
		savefile->WriteString(ammoRecharge[i].ammoName);
	}
}

// The lists are appended to and nothing is cleared first, so the inventory must be empty when this
// is called.
void kuInventory::Restore(kuRestoreGame* savefile) {
	savefile->ReadInt(maxHealth);
	savefile->ReadInt(weaponMask);
	savefile->ReadInt(powerupMask);
	savefile->ReadInt(armor);
	savefile->ReadInt(maxArmor);
	savefile->ReadInt(spareTime);
	savefile->ReadInt(depleteArmor);
	savefile->ReadFloat(depleteRate);
	savefile->ReadInt(depleteAmount);
	savefile->ReadInt(nextDepleteTime);
	int value = 0;
	for (int i = 0; i < MAX_AMMO; i++) {
		savefile->ReadInt(value);
		ammo[i] = value;
	}
	for (int i = 0; i < MAX_WEAPONS; i++) {
		savefile->ReadInt(value);
		clip[i] = value;
	}
	for (int i = 0; i < MAX_POWERUPS; i++) {
		savefile->ReadInt(powerupEnd[i]);
	}
	const int numItems = savefile->ReadCount(MAX_SAVED_LIST, 4, "inventory item");
	for (int i = 0; i < numItems; i++) {
		// the slot held before its dictionary is made and read: a failing allocation or read leaves nothing behind
		const int slot = items.Append(nullptr);
		items[slot] = new kuDict;
		savefile->ReadDict(items[slot]);
	}
	for (int i = 0; i < 4; i++) {
		savefile->ReadInt(pdasViewed[i]);
	}
	savefile->ReadInt(selPDA);
	savefile->ReadInt(selVideo);
	savefile->ReadInt(selEmail);
	savefile->ReadInt(selAudio);
	savefile->ReadBool(pdaOpened);
	RestoreDeclNames(savefile, DECL_PDA, "PDA", pdas);
	RestoreStrings(savefile, "security item", securityItems);
	RestoreDeclNames(savefile, DECL_VIDEO, "video", videos);
	RestoreDeclNames(savefile, DECL_EMAIL, "e-mail", emails);
	savefile->ReadInt(pickupNoticeTime);
	savefile->ReadInt(pickupNoticeCount);
	savefile->ReadInt(pickupNoticeSpare);
	RestoreStrings(savefile, "pickup name", pickupNames);
	// The least sizes add up by field: screenshot, text and title at 4 bytes each make 12 for an
	// objective, and two strings make 8 for a level trigger below. A field added to either record
	// changes its number.
	const int numObjectives = savefile->ReadCount(MAX_SAVED_LIST, 12, "objective");
	for (int i = 0; i < numObjectives; i++) {
		kuObjectiveEntry& entry = objectives.Alloc();
		savefile->ReadMaterial(entry.screenshot);
		savefile->ReadString(entry.text);
		savefile->ReadString(entry.title);
	}
	const int numTriggers = savefile->ReadCount(MAX_SAVED_LIST, 8, "level trigger");
	for (int i = 0; i < numTriggers; i++) {
		kuLevelTriggerEntry& entry = levelTriggers.Alloc();
		savefile->ReadString(entry.levelName);
		savefile->ReadString(entry.triggerName);
	}
	savefile->ReadBool(ammoFlash);
	savefile->ReadBool(weaponFlash);
	savefile->ReadBool(armorFlash);
	savefile->ReadInt(lastWeaponNotice);
	kuStr name;
	for (int i = 0; i < MAX_AMMO; i++) {
		savefile->ReadInt(ammoRecharge[i].interval);
		savefile->ReadInt(ammoRecharge[i].lastTime);
		// Read into a string first because the field is a fixed array: the length has to be known
		// before the copy, which would cut a longer name short without reporting it.
		savefile->ReadString(name);
		// the name field holds 127 characters: a longer one is a damaged file
		if (name.Length() >= kuAmmoRecharge::NAME_LEN) {
			savefile->Error("kuInventory::Restore: ammo recharge name of %d characters", name.Length());
		}
		kuStr::Copynz(ammoRecharge[i].ammoName, name.c_str(), kuAmmoRecharge::NAME_LEN);
	}
}

void kuPlayer::SavePersistantInfo() {
	// entityNumber is the index into persistentPlayerInfo, so a player numbered outside 0 to
	// MAX_CLIENTS - 1 has no dictionary there and stores nothing.
	if (entityNumber < 0 || entityNumber >= MAX_CLIENTS) {
		return;
	}
	kuDict& info = gameLocal.persistentPlayerInfo[entityNumber];
	// Emptied first so that nothing from an earlier level, such as a key of an item since used up,
	// survives beside the new values.
	info.Clear();
	inventory.GetPersistantData(info);
	info.SetInt("health", health);
	info.SetInt("current_weapon", currentWeapon);
	info.SetInt("playedTime", GetPlayedTime());
	achievementManager.SavePersistentData(info);
}

void kuPlayer::RestorePersistantInfo() {
	if (entityNumber < 0 || entityNumber >= MAX_CLIENTS) {
		// With no dictionary to index, the inventory comes from the definition alone, and health,
		// ideal weapon, played time and achievements are left as they are.
		inventory.RestoreInventory(this, spawnArgs);
		return;
	}
	kuDict& info = gameLocal.persistentPlayerInfo[entityNumber];
	// nothing is carried into a net game or a demo
	if (common->IsMultiplayer() || cvarSystem->GetCVarInteger("g_demoMode") != 0) {
		// info is a reference, so this empties the stored dictionary itself and not a copy.
		info.Clear();
	}
	// Has to come before the reads below, which take both carried and defined values from
	// spawnArgs.
	spawnArgs.Copy(info);
	inventory.RestoreInventory(this, spawnArgs);
	health = spawnArgs.GetInt("health", "100");
	// The carried weapon is set as the ideal one; currentWeapon is not touched here.
	idealWeapon = spawnArgs.GetInt("current_weapon", "1");
	// The key counts seconds and the field milliseconds. 1000LL widens the product before it can
	// overflow: 3000000 seconds make 3000000000 ms, which is clamped to 2147483647, and a negative
	// time becomes 0.
	playedTimeMs = static_cast<int>(std::clamp(spawnArgs.GetInt("playedTime", "0") * 1000LL, 0LL, 0x7fffffffLL));
	achievementManager.RestorePersistentData(spawnArgs);
}

// Records a trigger for Event_LevelTrigger to fire; a null or empty name records nothing.
// Duplicates are not looked for, so the same pair recorded twice activates its target twice.
void kuPlayer::SetLevelTrigger(const char* levelName, const char* triggerName) {
	if (levelName == nullptr || levelName[0] == '\0' || triggerName == nullptr || triggerName[0] == '\0') {
		return;
	}
	kuLevelTriggerEntry& entry = inventory.levelTriggers.Alloc();
	entry.levelName = levelName;
	entry.triggerName = triggerName;
}

void kuPlayer::Event_LevelTrigger() {
	// Level names are compared bare and without regard to case, so a map named
	// "maps/game/site3.map" matches an entry recorded for "Site3".
	kuStr mapName = gameLocal.GetMapName();
	mapName.StripPath();
	mapName.StripFileExtension();
	// the latest recorded first; entries stay, so a level entered again fires them again
	for (int i = inventory.levelTriggers.Num() - 1; i >= 0; i--) {
		const kuLevelTriggerEntry& entry = inventory.levelTriggers[i];
		if (kuStr::Icmp(entry.levelName.c_str(), mapName.c_str()) != 0) {
			continue;
		}
		// A trigger name that no entity in this map bears is passed over without a message.
		if (kuEntity* target = gameLocal.FindEntity(entry.triggerName.c_str())) {
			// Posted with a delay of 1 ms instead of being run here, so targets react after this
			// loop over the list has ended. The player goes along as the event's argument.
			target->PostEventMS(&EV_Activate, 1, this);
		}
	}
}
