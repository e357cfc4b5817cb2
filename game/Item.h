#ifndef GAME_ITEM_H
#define GAME_ITEM_H

// Items. For now the team flag of capture the flag: its team, whether it is
// carried or lies dropped, and its return to its base; the pickup, drop and
// capture come with the items layer.

#include "game/Entity.h"

class kuPlayer;

class kuItemTeam : public kuEntity {
public:
	CLASS_PROTOTYPE(kuItemTeam);

	int team = -1;  // 0 red, 1 blue
	bool carried = false;
	bool dropped = false;
	bool hidden = false;  // a spectator following its carrier does not see it

	void Spawn();
	// Back to its base, by the returning player or by the rules (null).
	void Return(kuPlayer* player = nullptr);
	void Hide() override { hidden = true; }
	void Show() override { hidden = false; }
};

#endif
