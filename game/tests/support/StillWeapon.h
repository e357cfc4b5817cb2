#ifndef GAME_TESTS_SUPPORT_STILLWEAPON_H
#define GAME_TESTS_SUPPORT_STILLWEAPON_H

// The least weapon script object a test's weapon definitions can name: the
// condition variables the weapon binds, a constructor that starts no state and
// the functions the game runs on its own (death, theft, cinematics, catch-up,
// skin, light), all empty, so a weapon loaded at the player's spawn or tick
// sits still and says nothing.
//   entityDef weapon_fists { "spawnclass" "kuWeapon" "weapon_scriptobject" "weapon_still" "hudIcon" "hud/fists" }

namespace kuStillWeapon {

const char* const script = R"(
object weapon_still {
	boolean WEAPON_ATTACK; boolean WEAPON_RELOAD; boolean WEAPON_NETRELOAD; boolean WEAPON_NETENDRELOAD;
	boolean WEAPON_NETFIRING; boolean WEAPON_RAISEWEAPON; boolean WEAPON_LOWERWEAPON;
	void init(); void OwnerDied(); void WeaponStolen(); void EnterCinematic(); void ExitCinematic();
	void NetCatchup(); void UpdateSkin(); void TurnOn(); void TurnOff();
};
void weapon_still::init() {
}
void weapon_still::OwnerDied() {
}
void weapon_still::WeaponStolen() {
}
void weapon_still::EnterCinematic() {
}
void weapon_still::ExitCinematic() {
}
void weapon_still::NetCatchup() {
}
void weapon_still::UpdateSkin() {
}
void weapon_still::TurnOn() {
}
void weapon_still::TurnOff() {
}
)";

}  // namespace kuStillWeapon

#endif
