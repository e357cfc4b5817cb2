#ifndef GAME_PLAYER_PLAYERICON_H
#define GAME_PLAYER_PLAYERICON_H

// The sprite over another player's head in a match: the lag icon while its
// connection stalls, and in flag games an arrow in the team's colour over team
// mates. It always faces the local player's view.

#include "kulib/math/Matrix.h"
#include "kulib/math/Vector.h"
#include "renderer/models/Model.h"
#include "renderer/world/RenderWorld.h"

class kuPlayer;

enum playerIconType_t { ICON_LAG, ICON_CHAT, ICON_TEAM_RED, ICON_TEAM_BLUE, ICON_NONE };

class kuPlayerIcon {
public:
	// The spawn key of each kind's material, none for ICON_NONE.
	static const char* const iconKeys[ICON_NONE];

	kuPlayerIcon();
	~kuPlayerIcon();
	kuPlayerIcon(const kuPlayerIcon&) = delete;
	kuPlayerIcon& operator=(const kuPlayerIcon&) = delete;

	// Places the icon the player needs over origin, facing the local view; removes it when none is needed.
	void Draw(kuPlayer* player, const kuVec3& origin);
	// 16 units over the joint; no joint removes the icon.
	void Draw(kuPlayer* player, jointHandle_t joint);
	void FreeIcon();
	// False when that kind is shown already: a shown icon only moves.
	bool CreateIcon(kuPlayer* player, playerIconType_t type, const kuVec3& origin, const kuMat3& axis);
	bool CreateIcon(kuPlayer* player, playerIconType_t type, const char* mtr, const kuVec3& origin, const kuMat3& axis);
	void UpdateIcon(kuPlayer* player, const kuVec3& origin, const kuMat3& axis);

	playerIconType_t iconType = ICON_NONE;
	renderEntity_s renderEnt = {};
	int iconHandle = -1;
};

#endif
