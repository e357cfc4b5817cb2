#ifndef CLASSIC_P_INTER_H
#define CLASSIC_P_INTER_H

// What touching an item gives a player, and what happens when anything is hurt or killed.

struct mobj_t;
struct player_s;

class kuPlayerProfile;

enum ammotype_t { am_clip = 0, am_shell = 1, am_cell = 2, am_misl = 3, NUMAMMO = 4, am_noammo = 5 };

extern const int maxammo[NUMAMMO];
extern const int clipammo[NUMAMMO];

// 0 when nothing was taken; clips 0 means half a clip. A kind other than 0..3 or 5 is a classic error.
int P_GiveAmmo(player_s* player, int ammo, int clips);
int P_GiveWeapon(player_s* player, int weapon, int dropped);
int P_GiveBody(player_s* player, int amount);
int P_GiveArmor(player_s* player, int armorType);
void P_GiveCard(player_s* player, int card, const char* message);
int P_GivePower(player_s* player, int power);
// The profile of local user 0 while this instance plays deathmatch in an online match with a signed-in user;
// otherwise null.
kuPlayerProfile* IsOnlineDeathmatchWithLocalProfile();
// The toucher picks the item up if it can; an item of no known sprite is a classic error.
void P_TouchSpecialThing(mobj_t* special, mobj_t* toucher);
void P_KillMobj(mobj_t* source, mobj_t* target);
// inflictor is what hit (may be null), source who is to blame (may be null).
void P_DamageMobj(mobj_t* target, mobj_t* inflictor, mobj_t* source, int damage);

#endif
