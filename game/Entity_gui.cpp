// The command strings an in-world screen hands back when it is used, run on
// behalf of the entity using it.

#include <cstdlib>

#include "framework/decls/DeclManager.h"
#include "framework/decls/DeclPDA.h"
#include "game/Entity.h"
#include "game/Game_local.h"
#include "game/player/Player.h"
#include "game/script/Script_Thread.h"
#include "kulib/Heap.h"
#include "kulib/Lexer.h"
#include "ui/UserInterface.h"

namespace {

// The arcade cabinet's high score and the achievement it completes.
const int ARCADE_HIGH_SCORE = 25000;
const int ACHIEVEMENT_ARCADE_HIGH_SCORE = 12;

// The next token when it is not the separator, which then stays to be read.
bool ReadArgument(kuLexer& src, kuToken& token) {
	// False means either that the text has run out or that a separator comes next, and callers
	// treat both as a missing argument. With "play ; close", play finds no argument and does
	// nothing, while close still runs as its own command.
	if (!src.ReadToken(&token)) {
		return false;
	}
	if (token == ";") {
		src.UnreadToken(&token);
		return false;
	}
	return true;
}

}  // namespace

void kuEntity::SetShaderParm(int parmnum, float value) {
	// The cast folds both ends of the range check into one comparison: -1 becomes 4294967295, so a
	// negative index is refused in the same way as one that is too large.
	if (static_cast<unsigned int>(parmnum) >= MAX_ENTITY_SHADER_PARMS) {
		gameLocal.Warning("shader parm index (%d) out of range", parmnum);
		return;
	}
	renderEntity.materialParms[parmnum] = value;
	UpdateVisuals();
}

// The result is true only when a "close" was among the commands. That word does not end the loop,
// so commands after it still run. Arguments beyond those a command takes are not skipped either:
// in "play hum close", close is read as the next command.
bool kuEntity::HandleGuiCommands(kuEntity* entityGui, const char* cmds) {
	if (entityGui == nullptr || cmds == nullptr || cmds[0] == '\0') {
		return false;
	}
	// a screen's text is data: a lexing fault warns instead of ending the map
	kuLexer src(LEXER_NOFATALERRORS);
	src.LoadMemory(cmds, static_cast<int>(strlen(cmds)), "guiCommands");
	bool ret = false;
	kuToken token;
	while (src.ReadToken(&token)) {
		if (token == ";") {
			continue;
		}
		if (token.Icmp("activate") == 0) {
			kuToken name;
			if (ReadArgument(src, name)) {
				if (kuEntity* ent = gameLocal.FindEntity(name.c_str())) {
					ent->Signal(SIGNAL_TRIGGERED);
					ent->PostEventMS(&EV_Activate, 0, this);
				}
			} else {
				// Without a name the screen fires its own targets. A name that matches no entity
				// triggers nothing, yet parm 7 below is set in either case.
				entityGui->ActivateTargets(this);
			}
			entityGui->renderEntity.materialParms[7] = 1.0f;
			continue;
		}
		if (token.Icmp("runScript") == 0) {
			kuToken part;
			kuStr funcname;
			bool named = ReadArgument(src, part);
			if (named) {
				funcname = part;
				// A qualified name arrives as separate tokens and is put back together here:
				// "door", "::", "open" becomes "door::open", the form handed to FindFunction.
				while (src.CheckTokenString("::")) {
					if (!ReadArgument(src, part)) {
						named = false;
						break;
					}
					funcname += "::";
					funcname += part;
				}
			}
			// a screen's typo skips the command; it must not end the map
			if (!named && funcname.Length() > 0) {
				gameLocal.Warning("Expecting function name following '::' in gui for entity '%s'",
				                  entityGui->GetName());
				continue;
			}
			const function_t* func = gameLocal.program.FindFunction(funcname.c_str());
			if (func == nullptr) {
				gameLocal.Warning("Can't find function '%s' for gui in entity '%s'", funcname.c_str(),
				                  entityGui->GetName());
				continue;
			}
			kuThread* thread = nullptr;
			try {
				thread = new kuThread(func);
			} catch (const kuAllocError& e) {
				Mem_OutOfMemory("gui script thread", e.size);
			}
			thread->DelayedStart(0);
			continue;
		}
		if (token.Icmp("play") == 0) {
			kuToken shader;
			if (ReadArgument(src, shader)) {
				entityGui->StartSoundShader(gameLocal.FindSound(shader.c_str()), 0, 0, false, nullptr);
			}
			continue;
		}
		if (token.Icmp("setkeyval") == 0) {
			kuToken name, key, value;
			// All three arguments must be present before anything changes, so "setkeyval lamp
			// color ;" leaves the lamp as it was.
			if (ReadArgument(src, name) && ReadArgument(src, key) && ReadArgument(src, value)) {
				if (kuEntity* ent = gameLocal.FindEntity(name.c_str())) {
					ent->spawnArgs.Set(key.c_str(), value.c_str());
					ent->UpdateChangeableSpawnArgs(nullptr);
					ent->UpdateVisuals();
				}
			}
			continue;
		}
		if (token.Icmp("setshaderparm") == 0) {
			kuToken index, value;
			if (ReadArgument(src, index) && ReadArgument(src, value)) {
				entityGui->SetShaderParm(atoi(index.c_str()), static_cast<float>(atof(value.c_str())));
				entityGui->UpdateVisuals();
			}
			continue;
		}
		if (token.Icmp("close") == 0) {
			ret = true;
			continue;
		}
		if (token.Icmp("turkeyscore") == 0) {
			kuToken points;
			if (ReadArgument(src, points) && entityGui->renderEntity.guis[0] != nullptr) {
				kuUserInterface* gui = entityGui->renderEntity.guis[0];
				// wraps rather than overflows on a screen's absurd number
				const int score = static_cast<int>(static_cast<unsigned int>(gui->GetStateInt("score")) +
				                                   static_cast<unsigned int>(atoi(points.c_str())));
				gui->SetStateInt("score", score);
				// The test is on the new total, not on the points just added: 24900 plus 150 gives
				// 25050 and passes. The score is already stored in the screen by then, whether or
				// not there is a local player.
				if (score >= ARCADE_HIGH_SCORE) {
					if (kuPlayer* player = gameLocal.GetLocalPlayer()) {
						player->achievementManager.EventCompletesAchievement(ACHIEVEMENT_ARCADE_HIGH_SCORE);
						player->GiveEmail(
						    static_cast<const kuDeclEmail*>(declManager->FindType(DECL_EMAIL, "highScore", false)));
					}
				}
			}
			continue;
		}
		if (token.Icmp("zururizavurecomplete") == 0) {
			if (kuPlayer* player = gameLocal.GetLocalPlayer()) {
				player->GiveEmail(static_cast<const kuDeclEmail*>(
				    declManager->FindType(DECL_EMAIL, "ZururizAvureGameComplete", false)));
			}
			continue;
		}
		if (token.Icmp("print") == 0) {
			kuStr text;
			kuToken word;
			// Words are joined without a space between them, so "print high score" logs
			// "highscore".
			while (ReadArgument(src, word)) {
				text += word;
			}
			gameLocal.Printf("ent gui 0x%x '%s': %s\n", entityNumber, GetName(), text.c_str());
			continue;
		}

		// The command word goes back so that a handler can read it itself. The user is asked
		// first, then the screen, then the screen's targets in order until one accepts. A handler
		// that returns false must leave the word unread for the next one.
		src.UnreadToken(&token);
		if (HandleSingleGuiCommand(entityGui, &src) || entityGui->HandleSingleGuiCommand(entityGui, &src)) {
			continue;
		}
		bool handled = false;
		for (int i = 0; i < entityGui->targets.Num() && !handled; i++) {
			if (kuEntity* target = entityGui->targets[i].GetEntity()) {
				handled = target->HandleSingleGuiCommand(entityGui, &src);
			}
		}
		if (!handled) {
			gameLocal.DPrintf("kuEntity::HandleGuiCommands: '%s' not handled\n", token.c_str());
			// Nobody took the word, so it is read again to drop it. Without this the loop would
			// meet the same token for ever.
			src.ReadToken(&token);
		}
	}
	return ret;
}
