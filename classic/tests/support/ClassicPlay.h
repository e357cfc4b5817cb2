#ifndef CLASSIC_TESTS_SUPPORT_CLASSICPLAY_H
#define CLASSIC_TESTS_SUPPORT_CLASSICPLAY_H

// Playing a level without a person at the keys, for the data-set play test and the map benchmark: the
// map is set up with player 1 armed and in god mode, every monster hunts the player, and each tic the player
// follows a fixed script (walking, turning, strafing, firing, pressing use) while the level's special lines
// are set off one after another.

#include <cstdint>
#include <string>
#include <vector>

class kuClassicPlay {
public:
	// Sets up the map named by marker ("ExMy" or "MAPxx") of the loaded data files and wakes its monsters.
	// A classic error propagates to the caller.
	void Start(const std::string& marker);
	// One tic of the script and the simulation; exits the level asks for are ignored, so play goes on.
	void Tic();
	int Tics() const { return tic; }
	int Awake() const { return awake; }
	// Lines whose special was set off so far, counting each time.
	int SpecialsUsed() const { return specialsUsed; }
	int Thinkers() const;
	// Monsters no longer on their spawn spot.
	int Moved() const;

	// Sets the game mode of the map marker ("ExMy" or "MAPxx") and gives its episode and map.
	static void SelectMap(const std::string& marker, int* episode, int* map);
	// The map marker of the data file whose map holds the most things; "" when it has none.
	static std::string BusiestMap(const std::vector<uint8_t>& wad);

private:
	void WakeMonsters();
	void UseNextSpecial();

	int tic = 0;
	int awake = 0;
	int specialsUsed = 0;
	int nextLine = 0;
};

#endif
