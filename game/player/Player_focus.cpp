// What the player looks at: in-world GUIs within reach, characters willing to
// talk, vehicles and, in a match, the player under the crosshair; the GUI's state,
// mouse and single commands (the health station's "addhealth"); and hiding the
// player for cinematics and private camera views.

#include <algorithm>
#include <memory>

#include "framework/Common.h"
#include "game/Game_local.h"
#include "game/SysCvar.h"
#include "game/ai/AI.h"
#include "game/anim/AFEntity.h"
#include "game/menus/MenuHandler_HUD.h"
#include "game/menus/MenuScreen_HUD.h"
#include "game/physics/Clip.h"
#include "game/player/Player.h"
#include "game/weapons/Weapon.h"
#include "kulib/Lexer.h"
#include "renderer/materials/Material.h"
#include "sys/Session.h"
#include "sys/Sys.h"
#include "ui/UserInterface.h"

namespace {

// Reach of the focus line from the eye, in world units; the match variant below is longer because
// it names players across a room and does not have to touch anything.
const float FOCUS_DISTANCE = 80.0f;
const float MP_FOCUS_DISTANCE = 768.0f;
// Milliseconds a focus outlives the last tick that confirmed it. This keeps it from flickering
// when the view slips off the target for a moment; GUIs get the longer 500.
const int FOCUS_TIME = 300;
const int FOCUS_GUI_TIME = 500;
const int MAX_FOCUS_CLIP_MODELS = 4096;

// A GUI takes a mouse event; its command, when it has one, runs for the GUI's entity through the player, which
// takes the commands meant for it ("addhealth") first.
void MoveGuiMouse(kuPlayer* player, kuEntity* owner, kuUserInterface* ui, int dx, int dy) {
	// Without a system layer the GUI still gets an event, a zeroed one.
	sysEvent_t ev = sys != nullptr ? sys->GenerateMouseMoveEvent(dx, dy) : sysEvent_t{};
	const char* command = ui->HandleEvent(&ev, gameLocal.time);
	// A null or empty command means the event triggered nothing. Without an owner there is no
	// entity to run a command for, so it is dropped.
	if (owner != nullptr && command != nullptr && command[0] != '\0') {
		player->HandleGuiCommands(owner, command);
	}
}

// Whether the view's line from the eye, against solid and rendered surfaces, first meets this entity.
bool FocusTraceHits(kuPlayer* player, const kuVec3& start, const kuVec3& end, const kuEntity* ent) {
	trace_s tr;
	gameLocal.clip.Translation(tr, start, end, nullptr, mat3_identity, CONTENTS_SOLID | CONTENTS_RENDERMODEL, player);
	// Being near the line is not enough: with a wall in front, the trace ends on the wall's entity
	// number and the candidate is refused.
	return tr.fraction < 1.0f && tr.contact.entityNum == ent->entityNumber;
}

// The character a looked-at entity stands for when it is willing to talk: itself or an attachment's body.
kuAI* TalkingCharacter(kuEntity* ent) {
	kuEntity* who = ent;
	// A looked-at attachment, such as a head, is not the character itself, so its body is asked in
	// its place. The body may be null or something other than an AI, which the next test catches.
	if (ent->IsType(kuAFAttachment::Type)) {
		who = static_cast<kuAFAttachment*>(ent)->GetBody();
	}
	if (who == nullptr || !who->IsType(kuAI::Type)) {
		return nullptr;
	}
	kuAI* ai = static_cast<kuAI*>(who);
	return ai->GetTalkState() >= TALK_OK ? ai : nullptr;
}

}  // namespace

// Resets all focus targets together. UpdateFocus calls it right before it sets a new one, so that
// a character, a vehicle and a GUI are not in focus at the same time.
void kuPlayer::ClearFocus() {
	focusCharacter = nullptr;
	focusVehicle = nullptr;
	talkCursor = 0;
	focusGUIent = nullptr;
	focusUI = nullptr;
}

void kuPlayer::ForgetFocus(const kuEntity* ent) {
	// The focus fields are plain pointers, so an entity that goes away has to be dropped here
	// before UpdateFocus or a GUI command uses it again. A match on one of them clears them all.
	if (ent != nullptr && (focusCharacter == ent || focusGUIent == ent || focusVehicle == ent)) {
		ClearFocus();
	}
}

kuUserInterface* kuPlayer::ActiveGui() {
	// An open objective system takes precedence: the in-world GUI keeps its focus but is not
	// reported as active.
	return objectiveSystemOpen ? nullptr : focusUI;
}

// Copies what a GUI script may ask about the player into the GUI's state. UpdateFocus calls it
// when the GUI's entity gains focus, not on each tick, so later changes have to be written
// separately, as the power cell count and the health station's stock are.
void kuPlayer::FillFocusGuiState(kuUserInterface* ui, const kuEntity* ent) {
	ui->SetStateInt("inv_count", inventory.items.Num());
	for (int i = 0; i < inventory.items.Num(); i++) {
		const kuDict* item = inventory.items[i];
		ui->SetStateString(va("inv_name_%i", i), item->GetString("inv_name"));
		ui->SetStateString(va("inv_icon_%i", i), item->GetString("inv_icon"));
		ui->SetStateString(va("inv_text_%i", i), item->GetString("inv_text"));
		if (const kuKeyValue* id = item->MatchPrefix("inv_id")) {
			ui->SetStateString(va("inv_id_%i", i), id->GetValue().c_str());
		}
		// The item's own name becomes a state key set to 1, which lets a GUI test for possession
		// without walking the numbered list.
		ui->SetStateInt(item->GetString("inv_name"), 1);
	}
	for (int i = 0; i < inventory.securityItems.Num(); i++) {
		// An empty entry would otherwise set a state with an empty key.
		if (inventory.securityItems[i].Length() > 0) {
			ui->SetStateInt(inventory.securityItems[i].c_str(), 1);
		}
	}
	int powerCells = 0;
	for (int i = 0; i < inventory.items.Num(); i++) {
		powerCells += inventory.items[i]->GetInt("inv_powercell") != 0 ? 1 : 0;
	}
	ui->SetStateInt("powercell_count", powerCells);
	ui->SetStateString("player_health", va("%i", health));
	// a level may set the stamina to 0: full then, not a division by it
	const float maxStamina = pm_stamina.GetFloat();
	// For example, a stamina of 50 with a maximum of 200 gives 25, shown as "25%".
	const int staminaPercent = maxStamina > 0.0f ? static_cast<int>(100.0f * stamina / maxStamina) : 100;
	ui->SetStateString("player_stamina", va("%i%%", staminaPercent));
	ui->SetStateString("player_armor", va("%i%%", inventory.armor));
	// Each key of the looked-at entity that starts with "gui_parm" is handed on under its own
	// name. This is how the "gui_parm1" stock that HandleSingleGuiCommand keeps in the spawn args
	// reaches the GUI.
	for (const kuKeyValue* kv = ent->spawnArgs.MatchPrefix("gui_parm"); kv != nullptr;
	     kv = ent->spawnArgs.MatchPrefix("gui_parm", kv)) {
		ui->SetStateString(kv->GetKey().c_str(), kv->GetValue().c_str());
	}
}

void kuPlayer::UpdateFocus() {
	if (gameLocal.inCinematic) {
		return;
	}
	// Characters and vehicles can take the focus in single player only. Holding attack blocks a
	// new one, but a character already in focus stays eligible, so attacking does not break it
	// off. GUIs do not depend on this flag.
	const bool allowFocus =
	    !common->IsMultiplayer() && (focusCharacter != nullptr || (usercmd.buttons & BUTTON_ATTACK) == 0);

	// Remembered before anything is cleared: the end of the method compares old and new to decide
	// on enter and exit commands, sounds and the cursor text.
	kuEntity* oldFocus = focusGUIent;
	kuUserInterface* oldUI = focusUI;
	kuActor* oldChar = focusCharacter;
	// The old focus is dropped only after its time has run out. Until then it stands even if the
	// search below finds nothing, and no exit command is sent.
	if (gameLocal.time >= focusTime) {
		ClearFocus();
	}
	if (spectating) {
		return;
	}

	const kuVec3 start = GetEyePosition();
	const kuVec3 end = start + firstPersonViewAxis[0] * FOCUS_DISTANCE;

	if (common->IsMultiplayer() && entityNumber == gameLocal.GetLocalClientNum()) {
		trace_s tr;
		gameLocal.clip.Translation(tr, start, start + viewAngles.ToForward() * MP_FOCUS_DISTANCE, nullptr,
		                           mat3_identity, CONTENTS_SOLID | CONTENTS_BODY, this);
		int focusPlayer = -1;
		// Entity numbers 0 to 7 are the player slots; anything else under the crosshair, or
		// nothing, counts as -1.
		if (tr.fraction < 1.0f && tr.contact.entityNum >= 0 && tr.contact.entityNum <= 7) {
			focusPlayer = tr.contact.entityNum;
		}
		if (focusPlayer != mpFocusPlayer) {
			mpPreviousFocusPlayer = mpFocusPlayer;
			mpFocusPlayer = focusPlayer;
			// The time stamp marks the change for UpdateHudHitTarget, which acts when it equals
			// the current client time. It is therefore written on a change only, not while the
			// same player stays in view.
			mpFocusPlayerChangeTime = gameLocal.realClientTime;
		}
	}

	// The box around the view line gives a coarse list of candidates. It also holds things beside
	// the line, so each candidate still needs its own trace.
	kuBounds bounds(start);
	bounds.AddPoint(end);
	// left unset: the query fills the first count, and zeroing all of them each tick cost more than the query
	const std::unique_ptr<kuClipModel*[]> models(new kuClipModel*[MAX_FOCUS_CLIP_MODELS]);
	const int count = gameLocal.clip.ClipModelsTouchingBounds(bounds, -1, models.get(), MAX_FOCUS_CLIP_MODELS);
	for (int i = 0; i < count; i++) {
		kuEntity* ent = models[i]->GetEntity();
		if (ent == nullptr || ent->IsHidden()) {
			continue;
		}
		if (allowFocus) {
			const bool character = ent->IsType(kuAFAttachment::Type) || ent->IsType(kuAI::Type);
			if (character) {
				kuAI* ai = TalkingCharacter(ent);
				// The trace is tested against the entity that was found, which may be an
				// attachment, while the focus below goes to the character it belongs to.
				if (ai != nullptr && FocusTraceHits(this, start, end, ent)) {
					ClearFocus();
					focusCharacter = ai;
					talkCursor = 1;
					focusTime = gameLocal.time + FOCUS_TIME;
					break;
				}
				// A character that will not talk or is hidden behind something is passed over, and
				// the search goes on to the next candidate.
				continue;
			}
			if (ent->IsType(kuAFEntity_Vehicle::Type)) {
				if (FocusTraceHits(this, start, end, ent)) {
					ClearFocus();
					focusVehicle = ent;
					focusTime = gameLocal.time + FOCUS_TIME;
					break;
				}
				continue;
			}
		}

		const renderEntity_s* re = ent->GetRenderEntity();
		// The first GUI has to exist and be interactive for the entity to count at all, even when
		// the hit turns out to be on its second or third one. Carried inventory items are left
		// out.
		if (re == nullptr || re->guis[0] == nullptr || !re->guis[0]->IsInteractive() ||
		    ent->spawnArgs.GetBool("inv_item") || gameLocal.gameRenderWorld == nullptr) {
			continue;
		}
		const guiHitPoint_t pt = gameLocal.gameRenderWorld->GuiTrace(ent->GetModelDefHandle(), start, end);
		// An x of -1 is the trace's answer for a line that misses the GUI surfaces.
		if (pt.x == -1.0f) {
			continue;
		}
		// GUI numbers 1 and 2 map to array places 0 and 1, and every other number to place 2.
		const int slot = pt.guiNumber == 1 ? 0 : (pt.guiNumber == 2 ? 1 : 2);
		kuUserInterface* ui = re->guis[slot];
		if (ui == nullptr) {
			continue;
		}
		ClearFocus();
		focusGUIent = ent;
		focusUI = ui;
		if (oldFocus != ent) {
			FillFocusGuiState(ui, ent);
		}
		// park the cursor in the corner, then place it on the hit point
		MoveGuiMouse(this, ent, ui, -2000, -2000);
		// The hit point is a fraction of the surface and the GUI is 640 by 480, so (0.5, 0.25)
		// moves the cursor to (320, 120). Mouse events are relative, which is why the move has to
		// start from the known corner.
		MoveGuiMouse(this, ent, ui, static_cast<int>(pt.x * 640.0f), static_cast<int>(pt.y * 480.0f));
		focusTime = gameLocal.time + FOCUS_GUI_TIME;
		break;
	}

	if (focusGUIent != nullptr && focusUI != nullptr) {
		// Activation, its command and the sound happen once, on the tick the entity gains focus;
		// further ticks on the same entity skip them.
		if (oldFocus == nullptr || oldFocus != focusGUIent) {
			const char* command = focusUI->Activate(true, gameLocal.time);
			if (command != nullptr && command[0] != '\0') {
				HandleGuiCommands(focusGUIent, command);
			}
			StartSound("snd_guienter", 0, 0, false, nullptr);
		}
	} else if (oldFocus != nullptr && oldUI != nullptr) {
		// Focus is gone but there was a GUI before: the remembered pointers are used, because the
		// fields have been cleared by now.
		const char* command = oldUI->Activate(false, gameLocal.time);
		if (command != nullptr && command[0] != '\0') {
			HandleGuiCommands(oldFocus, command);
		}
		StartSound("snd_guiexit", 0, 0, false, nullptr);
	}

	if (hud != nullptr) {
		hud->SetCursorState(this, CURSOR_TALK, talkCursor);
		// The cursor text is rewritten only when the character changes, while the talk cursor's
		// state above is sent on every call.
		if (oldChar != focusCharacter) {
			if (focusCharacter != nullptr) {
				hud->SetCursorText("#str_02036", focusCharacter->spawnArgs.GetString("npc_name", "Joe"));
			} else {
				hud->SetCursorText("", "");
			}
			hud->UpdateCursorState();
		}
	}
}

// The command carries a running mouse position, so the GUI gets the difference to the last one
// seen: from 100 to 130 is a move of 30. No owner is passed, so commands the GUI answers with are
// not run here.
void kuPlayer::RouteGuiMouse(kuUserInterface* gui) {
	if (usercmd.mouseX == lastGuiMouseX && usercmd.mouseY == lastGuiMouseY) {
		return;
	}
	MoveGuiMouse(this, nullptr, gui, usercmd.mouseX - lastGuiMouseX, usercmd.mouseY - lastGuiMouseY);
	lastGuiMouseX = usercmd.mouseX;
	lastGuiMouseY = usercmd.mouseY;
}

bool kuPlayer::HandleSingleGuiCommand(kuEntity* entityGui, kuLexer* src) {
	kuToken token;
	if (!src->ReadToken(&token) || token == ";") {
		return false;
	}
	if (token.Icmp("addhealth") != 0) {
		// The token belongs to someone else's command, so it is put back for the next reader to
		// find.
		src->UnreadToken(&token);
		return false;
	}
	if (entityGui != nullptr && health < 100) {
		const int stock = entityGui->spawnArgs.GetInt("gui_parm1", "0");
		// One use moves at most 10 points. With a stock of 25 and a health of 95, the stock falls
		// to 15 and the health stops at 100; with a stock of 4, only 4 are given.
		const int amount = std::min(stock, 10);
		entityGui->spawnArgs.SetInt("gui_parm1", stock - amount);
		const renderEntity_s* re = entityGui->GetRenderEntity();
		if (re != nullptr && re->guis[0] != nullptr) {
			// The stock lives in the spawn args and is mirrored into the GUI's state, so the
			// display changes at once and a later focus fills in the same number.
			re->guis[0]->SetStateInt("gui_parm1", stock - amount);
		}
		health = std::min(health + amount, 100);
	}
	// Also true at full health: the command was recognised and is used up, though no stock is
	// spent.
	return true;
}

void kuPlayer::Hide() {
	kuActor::Hide();
	if (kuWeapon* w = weapon.GetEntity()) {
		w->HideWorldModel();
	}
	if (kuWeapon* light = flashlight.GetEntity()) {
		light->HideWorldModel();
	}
}

void kuPlayer::Show() {
	kuActor::Show();
	if (kuWeapon* w = weapon.GetEntity()) {
		w->ShowWorldModel();
	}
	if (kuWeapon* light = flashlight.GetEntity()) {
		light->ShowWorldModel();
	}
}

void kuPlayer::RunCinematicState(const char* stateName) {
	// a player script without the state has nothing to run for it
	if (scriptThread != nullptr && scriptObject.GetFunction(stateName) != nullptr) {
		SetState(stateName);
		UpdateScript();
	}
}

void kuPlayer::EnterCinematic() {
	inCinematic = true;
	// Ended before the cutscene runs, with the quick reset of slow motion.
	if (PowerUpActive(ABYSSTIME)) {
		StopAbysstime(true);
	}
	Hide();
	StopSound(SND_CHANNEL_PDA_AUDIO, false);
	StopSound(SND_CHANNEL_PDA_VIDEO, false);
	if (hudManager != nullptr) {
		hudManager->radioMessage = false;
	}
	physicsObj.SetLinearVelocity(vec3_origin);
	RunCinematicState("EnterCinematic");
	// A weapon disabled by script already went into its cinematic state in Event_DisableWeapon;
	// ExitCinematic has the same test, which leaves it there.
	if (kuWeapon* w = weapon.GetEntity(); w != nullptr && weaponEnabled) {
		w->EnterCinematic();
	}
	if (kuWeapon* light = flashlight.GetEntity()) {
		light->EnterCinematic();
	}
	static const scriptBool_t cleared[] = {
	    AI_FORWARD,      AI_BACKWARD, AI_STRAFE_LEFT, AI_STRAFE_RIGHT, AI_RUN,       AI_ATTACK_HELD,
	    AI_WEAPON_FIRED, AI_JUMP,     AI_CROUCH,      AI_ONLADDER,     AI_PAIN,      AI_HARDLANDING,
	    AI_SOFTLANDING,  AI_RELOAD,   AI_TELEPORT,    AI_TURN_LEFT,    AI_TURN_RIGHT};
	for (scriptBool_t b : cleared) {
		// Input and reaction flags are put to false, so the player's script does not go on
		// running, firing or reloading from the last command before the cutscene.
		SetScriptBool(b, false);
	}
	SetScriptBool(AI_ONGROUND, true);
	// Taken from the health and not simply cleared, since a dead player has to stay dead for the
	// many tests of this flag.
	SetScriptBool(AI_DEAD, health <= 0);
}

void kuPlayer::ExitCinematic() {
	inCinematic = false;
	Show();
	if (kuWeapon* w = weapon.GetEntity(); w != nullptr && weaponEnabled) {
		w->ExitCinematic();
	}
	if (kuWeapon* light = flashlight.GetEntity()) {
		light->ExitCinematic();
	}
	if (g_skill.GetInteger() == 3) {
		// Restarts the interval of the health drain that UpdatePowerUps applies on skill 3, so
		// that the cutscene's length does not count towards it. A setting of 5 seconds puts the
		// next loss 5000 ms from now.
		nextHealthTake = gameLocal.time + static_cast<int>(g_healthTakeTime.GetFloat() * 1000.0f);
	}
	RunCinematicState("ExitCinematic");
}

void kuPlayer::SetPrivateCameraView(kuEntity* camView) {
	privateCameraView = camView;
	if (camView != nullptr) {
		StopFiring();
		Hide();
	} else if (!spectating) {
		Show();
	}
}

void kuPlayer::UpdateHudHitTarget() {
	// Equal times mean that UpdateFocus changed the target in this same client frame, so the HUD
	// is told once per change.
	if (mpFocusPlayerChangeTime == gameLocal.realClientTime) {
		kuEntity* other = mpFocusPlayer >= 0 ? gameLocal.entities[mpFocusPlayer] : nullptr;
		const bool mate = other != nullptr && other->IsType(kuPlayer::Type) && gameLocal.mpGame.IsGametypeTeamBased() &&
		                  static_cast<kuPlayer*>(other)->team == team;
		if (mate) {
			const kuLobbyBase* lobby = session != nullptr ? session->GetActingGameStateLobbyBase() : nullptr;
			const char* name =
			    lobby != nullptr ? lobby->GetLobbyUserName(gameLocal.clientLobbyUsers[mpFocusPlayer]) : "";
			hud->TriggerHitTarget(true, name, team + 1);
			hitTargetShown = true;
			// A new name cancels the countdown that an earlier loss of target may have started.
			hitTargetResetTime = 0;
		} else if (hitTargetShown) {
			hud->TriggerHitTarget(false, "", 0);
			hitTargetShown = false;
			hitTargetResetTime = gameLocal.time;
		}
	}
	// 0 means no countdown is running; a started one ends once more than 2000 ms have passed.
	if (hitTargetResetTime != 0 && gameLocal.time - hitTargetResetTime > 2000) {
		hitTargetResetTime = 0;
	}
}
