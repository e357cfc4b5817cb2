// The icon over another player's head: lag, or the team arrow in flag games.

#include "framework/Common.h"
#include "framework/console/CVarSystem.h"
#include "framework/decls/DeclManager.h"
#include "game/Game_local.h"
#include "game/MultiplayerGame.h"
#include "game/SysCvar.h"
#include "game/player/Player.h"
#include "game/player/PlayerIcon.h"
#include "kulib/CVar.h"
#include "renderer/models/ModelManager.h"
#include "sys/Session.h"

namespace {

// World units added to the head joint's height, so that the sprite floats clear of the head.
const float ICON_RAISE = 16.0f;

// The AI_DEAD entry can be null; the player then counts as alive, and testing the pointer first
// keeps GetScriptBool from being called for it.
bool NotDead(const kuPlayer& player) {
	return player.scriptBools[kuPlayer::AI_DEAD] == nullptr || !player.GetScriptBool(kuPlayer::AI_DEAD);
}

// NeedsIcon and Draw share this test, so they agree on when arrows are possible at all.
bool FlagArrows() {
	return g_CTFArrows.GetBool() && gameLocal.mpGame.IsGametypeFlagBased();
}

}  // namespace

// Indexed by playerIconType_t, so this order has to match the enum's. The strings are spawnArgs
// keys whose values name the materials; ICON_NONE is the array's size and has no key.
const char* const kuPlayerIcon::iconKeys[ICON_NONE] = {"mtr_icon_lag", "mtr_icon_chat", "mtr_icon_redteam",
                                                       "mtr_icon_blueteam"};

kuPlayerIcon::kuPlayerIcon() = default;

kuPlayerIcon::~kuPlayerIcon() {
	FreeIcon();
}

// May be called with no icon up: a handle of -1 skips the render world. The type has to be reset
// along with the handle, since CreateIcon refuses a type equal to iconType and would never bring
// the same icon back.
void kuPlayerIcon::FreeIcon() {
	if (iconHandle != -1 && gameLocal.gameRenderWorld != nullptr) {
		gameLocal.gameRenderWorld->FreeEntityDef(iconHandle);
	}
	iconHandle = -1;
	iconType = ICON_NONE;
}

// The range check keeps iconKeys from being read out of bounds; a player without the key gets
// "_default".
bool kuPlayerIcon::CreateIcon(kuPlayer* player, playerIconType_t type, const kuVec3& origin, const kuMat3& axis) {
	if (type < 0 || type >= ICON_NONE) {
		return false;
	}
	const char* mtr = player->spawnArgs.GetString(iconKeys[type], "_default");
	return CreateIcon(player, type, mtr, origin, axis);
}

bool kuPlayerIcon::CreateIcon(kuPlayer*, playerIconType_t type, const char* mtr, const kuVec3& origin,
                              const kuMat3& axis) {
	// False here means the icon is already up, and Draw answers it by moving that icon with
	// UpdateIcon. The failures below return false too, but with the handle at -1, so that
	// UpdateIcon does nothing.
	if (type == iconType) {
		return false;
	}
	// The old definition goes first, or its handle would be overwritten below and could no longer
	// be freed.
	FreeIcon();
	if (gameLocal.gameRenderWorld == nullptr || renderModelManager == nullptr) {
		return false;
	}
	memset(&renderEnt, 0, sizeof(renderEnt));
	renderEnt.origin = origin;
	renderEnt.axis = axis;
	renderEnt.materialParms[SHADERPARM_RED] = 1.0f;
	renderEnt.materialParms[SHADERPARM_GREEN] = 1.0f;
	renderEnt.materialParms[SHADERPARM_BLUE] = 1.0f;
	renderEnt.materialParms[SHADERPARM_ALPHA] = 1.0f;
	// the sprite's width and height
	renderEnt.materialParms[8] = 16.0f;
	renderEnt.materialParms[9] = 16.0f;
	renderEnt.hModel = renderModelManager->FindModel("_sprite");
	renderEnt.customMaterial = declManager->FindMaterial(mtr);
	renderEnt.noSelfShadowing = true;
	renderEnt.noShadowCasting = true;
	// Handle and type are still those of no icon here, so the next Draw tries again.
	if (renderEnt.hModel == nullptr) {
		return false;
	}
	renderEnt.bounds = renderEnt.hModel->Bounds(&renderEnt);
	iconHandle = gameLocal.gameRenderWorld->AddEntityDef(&renderEnt);
	iconType = type;
	return true;
}

void kuPlayerIcon::UpdateIcon(kuPlayer*, const kuVec3& origin, const kuMat3& axis) {
	if (iconHandle == -1 || gameLocal.gameRenderWorld == nullptr) {
		return;
	}
	// Only place and orientation change; the rest of renderEnt stays as CreateIcon filled it.
	renderEnt.origin = origin;
	renderEnt.axis = axis;
	gameLocal.gameRenderWorld->UpdateEntityDef(iconHandle, &renderEnt);
}

void kuPlayerIcon::Draw(kuPlayer* player, jointHandle_t joint) {
	if (joint == -1) {
		FreeIcon();
		return;
	}
	kuVec3 origin;
	kuMat3 axis;
	player->GetJointWorldTransform(joint, gameLocal.time, origin, axis);
	origin.z += ICON_RAISE;
	Draw(player, origin);
}

void kuPlayerIcon::Draw(kuPlayer* player, const kuVec3& origin) {
	kuPlayer* localPlayer = gameLocal.GetLocalPlayer();
	if (localPlayer == nullptr || localPlayer->GetRenderView() == nullptr) {
		FreeIcon();
		return;
	}
	// The sprite takes the viewer's orientation, not that of the player it hangs over.
	const kuMat3 axis = localPlayer->GetRenderView()->viewAxis;
	// Lag is tested first, so a lagging teammate shows the lag icon instead of the arrow.
	if (player->isLagged && !player->spectating) {
		if (!CreateIcon(player, ICON_LAG, origin, axis)) {
			UpdateIcon(player, origin, axis);
		}
	} else if (FlagArrows() && player->team == localPlayer->team && !player->IsHidden() && NotDead(*player)) {
		if (player->team != 0 && player->team != 1) {
			return;
		}
		// The team number is an offset into the enum: 0 gives ICON_TEAM_RED, 1 the entry after it.
		if (!CreateIcon(player, static_cast<playerIconType_t>(ICON_TEAM_RED + player->team), origin, axis)) {
			UpdateIcon(player, origin, axis);
		}
	} else {
		FreeIcon();
	}
}

void kuPlayer::UpdatePlayerIcons() {
	kuLobbyBase* lobby = session != nullptr ? session->GetActingGameStateLobbyBase() : nullptr;
	if (lobby == nullptr || entityNumber < 0 || entityNumber >= MAX_CLIENTS) {
		isLagged = false;
		return;
	}
	const int peer = lobby->PeerIndexFromLobbyUser(gameLocal.clientLobbyUsers[entityNumber]);
	// the host's own players have no peer: nothing lags behind
	isLagged =
	    peer >= 0 && lobby->GetPeerTimeSinceLastPacket(peer) > cvarSystem->GetCVarInteger("net_clientMaxPrediction");
}

// A first filter that does not compare teams: in a flag game an opponent passes here, and Draw
// then frees the icon.
bool kuPlayer::NeedsIcon() {
	if (entityNumber == gameLocal.GetLocalClientNum()) {
		return false;
	}
	if (FlagArrows() && !IsHidden() && NotDead(*this)) {
		return true;
	}
	return isLagged;
}

void kuPlayer::DrawPlayerIcons() {
	if (entityNumber == gameLocal.GetLocalClientNum()) {
		playerIcon.FreeIcon();
		return;
	}
	if (!NeedsIcon()) {
		playerIcon.FreeIcon();
		return;
	}
	if (IsHidden()) {
		return;
	}
	playerIcon.Draw(this, headJoint);
}

void kuPlayer::HidePlayerIcons() {
	playerIcon.FreeIcon();
}
