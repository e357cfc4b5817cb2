// Animations of model definitions and the frame commands they run as their frames are reached.

#include "game/anim/Anim_Blend.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "framework/Common.h"
#include "framework/console/CmdSystem.h"
#include "framework/decls/DeclManager.h"
#include "game/Entity.h"
#include "game/Fx.h"
#include "game/Game_local.h"
#include "game/ai/AI.h"
#include "kulib/Lexer.h"
#include "sound/SoundShader.h"

const char* const channelNames[ANIM_NumAnimChannels] = {"all", "torso", "legs", "head", "eyelids"};

namespace {

const int SSF_GLOBAL = 8;

// Channel and shader flags of the sound keywords, in kind order from FC_SOUND.
const struct {
	const char* keyword;
	int channel;
	int flags;
} soundCommands[] = {
    {"sound", 0, 0},         {"sound_voice", 1, 0}, {"sound_voice2", 2, 0},
    {"sound_body", 3, 0},    {"sound_body2", 4, 0}, {"sound_body3", 5, 0},
    {"sound_weapon", 6, 0},  {"sound_item", 7, 0},  {"sound_global", 0, SSF_GLOBAL},
    {"sound_chatter", 1, 0},
};

// Keywords of the commands without arguments and the event each sends.
struct plainCommand_t {
	const char* keyword;
	frameCommandType_t type;
	const kuEventDef* event;
};
const plainCommand_t plainCommands[] = {
    {"attack_end", FC_ENDATTACK, &AI_EndAttack},
    {"footstep", FC_FOOTSTEP, &EV_Footstep},
    {"leftfoot", FC_LEFTFOOT, &EV_FootstepLeft},
    {"rightfoot", FC_RIGHTFOOT, &EV_FootstepRight},
    {"enableEyeFocus", FC_ENABLE_EYE_FOCUS, &AI_EnableEyeFocus},
    {"disableEyeFocus", FC_DISABLE_EYE_FOCUS, &AI_DisableEyeFocus},
    {"disableGravity", FC_DISABLE_GRAVITY, &AI_DisableGravity},
    {"enableGravity", FC_ENABLE_GRAVITY, &AI_EnableGravity},
    {"jump", FC_JUMP, &AI_JumpFrame},
    {"enableClip", FC_ENABLE_CLIP, &AI_EnableClip},
    {"disableClip", FC_DISABLE_CLIP, &AI_DisableClip},
    {"enableWalkIK", FC_ENABLE_WALK_IK, &EV_EnableWalkIK},
    {"disableWalkIK", FC_DISABLE_WALK_IK, &EV_DisableWalkIK},
};

// Error texts of the frame-command parser; one parse runs at a time, on the game thread.
kuStr errorText;

const char* ErrorText(const char* fmt, ...) KU_PRINTF(1, 2);
const char* ErrorText(const char* fmt, ...) {
	char buffer[1024];
	va_list args;
	va_start(args, fmt);
	kuStr::vsnPrintf(buffer, sizeof(buffer), fmt, args);
	va_end(args);
	errorText = buffer;
	return errorText.c_str();
}

// Demo and movie names go into console text run at once: a separator, quote or line break in one would run
// other commands.
bool PlainFileName(const char* name) {
	if (name[0] == '\0') {
		return false;
	}
	for (const char* c = name; *c != '\0'; c++) {
		if (!isalnum(static_cast<unsigned char>(*c)) && strchr("_-./", *c) == nullptr) {
			return false;
		}
	}
	return true;
}

}  // namespace

kuAnim::kuAnim() : modelDef(nullptr), anims{}, numAnims(0), generation(animationLib.Generation()), flags{} {}

kuAnim::kuAnim(const kuDeclModelDef* modelDef, const kuAnim* anim)
    : modelDef(modelDef),
      anims{},
      numAnims(0),
      generation(animationLib.Generation()),
      name(anim->name),
      realname(anim->realname),
      flags(anim->flags) {
	// a failed allocation leaves neither texts nor references behind: the destructor does not run then
	try {
		frameLookup = anim->frameLookup;
		frameCommands = anim->frameCommands;
		for (frameCommand_t& command : frameCommands) {
			command.string = nullptr;
		}
		for (int i = 0; i < frameCommands.Num(); i++) {
			if (anim->frameCommands[i].string != nullptr) {
				frameCommands[i].string = new kuStr(*anim->frameCommands[i].string);
			}
		}
	} catch (...) {
		FreeCommands();
		throw;
	}
	if (anim->Synced(0) != nullptr) {
		numAnims = anim->numAnims;
		for (int i = 0; i < numAnims; i++) {
			anims[i] = anim->anims[i];
			anims[i]->IncreaseRefs();
		}
	}
}

kuAnim::~kuAnim() {
	ReleaseAnims();
	FreeCommands();
}

void kuAnim::ReleaseAnims() {
	// the game's shut-down frees every animation while the declarations keep their model definitions
	if (generation == animationLib.Generation()) {
		for (int i = 0; i < numAnims; i++) {
			anims[i]->DecreaseRefs();
		}
	}
	for (int i = 0; i < ANIM_MaxSyncedAnims; i++) {
		anims[i] = nullptr;
	}
	numAnims = 0;
	generation = animationLib.Generation();
}

void kuAnim::FreeCommands() {
	for (int i = 0; i < frameCommands.Num(); i++) {
		delete frameCommands[i].string;
	}
	frameCommands.Clear();
	frameLookup.Clear();
	warnedDirectDamage.Clear();
}

void kuAnim::SetAnim(const kuDeclModelDef* modelDef, const char* sourcename, const char* animname, int num,
                     const kuMD5Anim* md5anims[ANIM_MaxSyncedAnims]) {
	this->modelDef = modelDef;
	ReleaseAnims();
	numAnims = num;
	for (int i = 0; i < numAnims; i++) {
		anims[i] = md5anims[i];
		anims[i]->IncreaseRefs();
	}
	realname = sourcename;
	name = animname;
	flags = {};
	FreeCommands();
}

const kuMD5Anim* kuAnim::MD5Anim(int num) const {
	if (Synced(0) == nullptr || num < 0 || num >= ANIM_MaxSyncedAnims) {
		return nullptr;
	}
	return anims[num];
}

int kuAnim::Length() const {
	return Synced(0) != nullptr ? anims[0]->Length() : 0;
}

int kuAnim::NumFrames() const {
	return Synced(0) != nullptr ? anims[0]->NumFrames() : 0;
}

const kuVec3& kuAnim::TotalMovementDelta() const {
	return Synced(0) != nullptr ? anims[0]->TotalMovementDelta() : vec3_origin;
}

bool kuAnim::GetOrigin(kuVec3& offset, int animNum, int time, int cyclecount) const {
	if (animNum < 0 || animNum >= ANIM_MaxSyncedAnims || Synced(animNum) == nullptr) {
		offset.Zero();
		return false;
	}
	anims[animNum]->GetOrigin(offset, time, cyclecount);
	return true;
}

bool kuAnim::GetOriginRotation(kuQuat& rotation, int animNum, int currentTime, int cyclecount) const {
	if (animNum < 0 || animNum >= ANIM_MaxSyncedAnims || Synced(animNum) == nullptr) {
		rotation = kuQuat(0.0f, 0.0f, 0.0f, 1.0f);
		return false;
	}
	anims[animNum]->GetOriginRotation(rotation, currentTime, cyclecount);
	return true;
}

const char* kuAnim::AddFrameCommand(const kuDeclModelDef* modelDef, int framenum, kuLexer& src, const kuDict* def) {
	// the model definition numbers frames from 1
	if (Synced(0) == nullptr || framenum < 1 || framenum > anims[0]->NumFrames()) {
		return ErrorText("Frame %d out of range", framenum);
	}
	framenum--;

	kuToken token;
	if (!src.ReadTokenOnLine(&token)) {
		return "Unexpected end of line";
	}
	const auto argument = [&src](kuToken& arg) { return src.ReadTokenOnLine(&arg); };
	const auto joint = [modelDef](const kuToken& jointName) { return modelDef->FindJoint(jointName.c_str()); };

	frameCommand_t fc;
	memset(&fc, 0, sizeof(fc));
	fc.string = nullptr;

	int soundKind = -1;
	for (int i = 0; i < static_cast<int>(sizeof(soundCommands) / sizeof(soundCommands[0])); i++) {
		if (token == soundCommands[i].keyword) {
			soundKind = i;
		}
	}
	const plainCommand_t* plain = nullptr;
	for (const plainCommand_t& p : plainCommands) {
		if (token == p.keyword) {
			plain = &p;
		}
	}

	if (token == "call") {
		if (!argument(token)) {
			return "Unexpected end of line";
		}
		fc.type = FC_SCRIPTFUNCTION;
		fc.function = gameLocal.program.FindFunction(token.c_str());
		if (fc.function == nullptr) {
			return ErrorText("Function '%s' not found", token.c_str());
		}
	} else if (token == "object_call") {
		if (!argument(token)) {
			return "Unexpected end of line";
		}
		fc.type = FC_SCRIPTFUNCTIONOBJECT;
		fc.string = new kuStr(token);
	} else if (token == "event") {
		if (!argument(token)) {
			return "Unexpected end of line";
		}
		fc.type = FC_EVENTFUNCTION;
		const kuEventDef* ev = kuEventDef::FindEvent(token.c_str());
		if (ev == nullptr) {
			return ErrorText("Event '%s' not found", token.c_str());
		}
		if (ev->GetNumArgs() != 0) {
			return ErrorText("Event '%s' has arguments", token.c_str());
		}
		fc.string = new kuStr(token);
	} else if (soundKind >= 0) {
		if (!argument(token)) {
			return "Unexpected end of line";
		}
		fc.type = static_cast<frameCommandType_t>(FC_SOUND + soundKind);
		if (token.Cmpn("snd_", 4) == 0) {
			fc.string = new kuStr(token);
		} else {
			fc.soundShader = declManager->FindSound(token.c_str());
			if (fc.soundShader->GetState() == DS_DEFAULTED) {
				gameLocal.Warning("Sound '%s' not found", token.c_str());
			}
		}
	} else if (token == "skin") {
		if (!argument(token)) {
			return "Unexpected end of line";
		}
		fc.type = FC_SKIN;
		if (token == "none") {
			fc.skin = nullptr;
		} else {
			fc.skin = declManager->FindSkin(token.c_str());
			if (fc.skin == nullptr) {
				return ErrorText("Skin '%s' not found", token.c_str());
			}
		}
	} else if (token == "trigger") {
		if (!argument(token)) {
			return "Unexpected end of line";
		}
		fc.type = FC_TRIGGER;
		fc.string = new kuStr(token);
	} else if (token == "triggerSmokeParticle") {
		if (!argument(token)) {
			return "Unexpected end of line";
		}
		fc.type = FC_TRIGGER_SMOKE_PARTICLE;
		if (declManager->FindType(DECL_PARTICLE, token.c_str(), true) == nullptr) {
			return ErrorText("Particle '%s' not found", token.c_str());
		}
		fc.string = new kuStr(token);
	} else if (token == "melee" || token == "direct_damage" || token == "attack_begin") {
		fc.type = token == "melee" ? FC_MELEE : token == "direct_damage" ? FC_DIRECTDAMAGE : FC_BEGINATTACK;
		if (!argument(token)) {
			return "Unexpected end of line";
		}
		if (gameLocal.FindEntityDef(token.c_str(), false) == nullptr) {
			return ErrorText("Unknown entityDef '%s'", token.c_str());
		}
		fc.string = new kuStr(token);
	} else if (token == "muzzle_flash" || token == "create_missile" || token == "launch_missile") {
		fc.type = token == "muzzle_flash"     ? FC_MUZZLEFLASH
		          : token == "create_missile" ? FC_CREATEMISSILE
		                                      : FC_LAUNCHMISSILE;
		if (!argument(token)) {
			return "Unexpected end of line";
		}
		// a muzzle flash may name no joint
		if ((fc.type != FC_MUZZLEFLASH || token.Length() != 0) && joint(token) == nullptr) {
			return ErrorText("Joint '%s' not found", token.c_str());
		}
		fc.string = new kuStr(token);
	} else if (token == "fire_missile_at_target") {
		if (!argument(token)) {
			return "Unexpected end of line";
		}
		const modelDefJoint_t* jointDef = joint(token);
		if (jointDef == nullptr) {
			return ErrorText("Joint '%s' not found", token.c_str());
		}
		if (!argument(token)) {
			return "Unexpected end of line";
		}
		fc.type = FC_FIREMISSILEATTARGET;
		fc.string = new kuStr(token);
		fc.index = jointDef->jointHandle;
	} else if (token == "fx") {
		if (!argument(token)) {
			return "Unexpected end of line";
		}
		fc.type = FC_FX;
		if (declManager->FindType(DECL_FX, token.c_str(), true) == nullptr) {
			return ErrorText("fx '%s' not found", token.c_str());
		}
		fc.string = new kuStr(token);
	} else if (token == "enableLegIK" || token == "disableLegIK") {
		fc.type = token == "enableLegIK" ? FC_ENABLE_LEG_IK : FC_DISABLE_LEG_IK;
		if (!argument(token)) {
			return "Unexpected end of line";
		}
		fc.index = atoi(token.c_str());
	} else if (token == "recordDemo" || token == "aviGame") {
		fc.type = token == "recordDemo" ? FC_RECORDDEMO : FC_AVIGAME;
		if (argument(token)) {
			if (!PlainFileName(token.c_str())) {
				return ErrorText("Invalid file name '%s'", token.c_str());
			}
			fc.string = new kuStr(token);
		}
	} else if (token == "launch_projectile") {
		if (!argument(token)) {
			return "Unexpected end of line";
		}
		// the manager hands out no object for a definition nothing used yet: such a one is looked up in full
		if (declManager->FindDeclWithoutParsing(DECL_ENTITYDEF, token.c_str(), false) == nullptr &&
		    declManager->FindType(DECL_ENTITYDEF, token.c_str(), false) == nullptr) {
			return "Unknown projectile def";
		}
		fc.type = FC_LAUNCH_PROJECTILE;
		fc.string = new kuStr(token);
	} else if (token == "trigger_fx") {
		if (!argument(token)) {
			return "Unexpected end of line";
		}
		const modelDefJoint_t* jointDef = joint(token);
		if (jointDef == nullptr) {
			return ErrorText("Joint '%s' not found", token.c_str());
		}
		if (!argument(token)) {
			return "Unexpected end of line";
		}
		if (declManager->FindType(DECL_FX, token.c_str(), false) == nullptr) {
			return "Unknown FX def";
		}
		fc.type = FC_TRIGGER_FX;
		fc.string = new kuStr(token);
		fc.index = jointDef->jointHandle;
	} else if (token == "start_emitter") {
		kuToken emitter;
		if (!argument(emitter) || !argument(token)) {
			return "Unexpected end of line";
		}
		const modelDefJoint_t* jointDef = joint(token);
		if (jointDef == nullptr) {
			return ErrorText("Joint '%s' not found", token.c_str());
		}
		if (!argument(token)) {
			return "Unexpected end of line";
		}
		if (declManager->FindType(DECL_PARTICLE, token.c_str(), true) == nullptr) {
			return ErrorText("Particle '%s' not found", token.c_str());
		}
		fc.type = FC_START_EMITTER;
		fc.string = new kuStr(emitter + " " + token);
		fc.index = jointDef->jointHandle;
	} else if (token == "stop_emitter") {
		if (!argument(token)) {
			return "Unexpected end of line";
		}
		fc.type = FC_STOP_EMITTER;
		fc.string = new kuStr(token);
	} else if (plain != nullptr) {
		fc.type = plain->type;
	} else {
		return ErrorText("Unknown command '%s'", token.c_str());
	}

	if (frameLookup.Num() == 0) {
		frameLookup.SetGranularity(1);
		try {
			frameLookup.SetNum(anims[0]->NumFrames());
		} catch (...) {
			delete fc.string;
			throw;
		}
		for (int i = 0; i < frameLookup.Num(); i++) {
			frameLookup[i].num = 0;
			frameLookup[i].firstCommand = 0;
		}
	}
	// after the frame's earlier commands; every later frame's first command moves up
	const int index = frameLookup[framenum].firstCommand + frameLookup[framenum].num;
	try {
		frameCommands.Insert(fc, index);
	} catch (...) {
		delete fc.string;
		throw;
	}
	for (int i = framenum + 1; i < frameLookup.Num(); i++) {
		frameLookup[i].firstCommand++;
	}
	frameLookup[framenum].num++;
	for (int& warned : warnedDirectDamage) {
		if (warned >= index) {
			warned++;
		}
	}
	return nullptr;
}

void kuAnim::CallFrameCommands(kuEntity* ent, int from, int to) const {
	if (frameLookup.Num() == 0 || Synced(0) == nullptr) {
		return;
	}
	// a reload may have changed the frame count since the index was made: the walk stays within the current
	// count and reads the index only within its own
	const int numFrames = anims[0]->NumFrames();
	if (numFrames <= 0 || to < 0) {
		return;
	}
	if (to >= numFrames) {
		to = numFrames - 1;
	}
	if (from < -1 || from >= numFrames) {
		from = -1;
	}

	int frame = from;
	while (frame != to) {
		frame++;
		if (frame >= numFrames) {
			frame = 0;
		}
		if (frame >= frameLookup.Num()) {
			continue;
		}
		const int first = frameLookup[frame].firstCommand;
		const int last = std::min(first + frameLookup[frame].num, frameCommands.Num());
		for (int index = first; index < last; index++) {
			const frameCommand_t& command = frameCommands[index];
			switch (command.type) {
				case FC_SCRIPTFUNCTION:
					gameLocal.CallFrameCommand(ent, command.function);
					break;
				case FC_SCRIPTFUNCTIONOBJECT:
					gameLocal.CallObjectFrameCommand(ent, command.string->c_str());
					break;
				case FC_EVENTFUNCTION: {
					const kuEventDef* ev = kuEventDef::FindEvent(command.string->c_str());
					if (ev != nullptr) {
						ent->ProcessEvent(ev);
					}
					break;
				}
				case FC_SOUND:
				case FC_SOUND_VOICE:
				case FC_SOUND_VOICE2:
				case FC_SOUND_BODY:
				case FC_SOUND_BODY2:
				case FC_SOUND_BODY3:
				case FC_SOUND_WEAPON:
				case FC_SOUND_ITEM:
				case FC_SOUND_GLOBAL:
				case FC_SOUND_CHATTER: {
					const auto& sound = soundCommands[command.type - FC_SOUND];
					if (command.type == FC_SOUND_CHATTER && !ent->CanPlayChatterSounds()) {
						break;
					}
					if (command.string == nullptr) {
						ent->StartSoundShader(command.soundShader, sound.channel, sound.flags, false, nullptr);
					} else if (!ent->StartSound(command.string->c_str(), sound.channel, sound.flags, false, nullptr)) {
						gameLocal.Warning(
						    "Framecommand '%s' on entity '%s', anim '%s', frame %d: Could not find "
						    "sound '%s'",
						    sound.keyword, ent->GetName(), FullName(), frame + 1, command.string->c_str());
					}
					break;
				}
				case FC_SKIN:
					ent->SetSkin(command.skin);
					break;
				case FC_TRIGGER: {
					kuEntity* target = gameLocal.FindEntity(command.string->c_str());
					if (target == nullptr) {
						gameLocal.Warning(
						    "Framecommand 'trigger' on entity '%s', anim '%s', frame %d: Could not "
						    "find entity '%s'",
						    ent->GetName(), FullName(), frame + 1, command.string->c_str());
						break;
					}
					const bool single = !common->IsMultiplayer();
					int oldTimeGroup = 0;
					if (single) {
						oldTimeGroup = gameLocal.time != gameLocal.slowTimeGroup.time ? 1 : 0;
						gameLocal.SelectTimeGroup(target->timeGroup);
					}
					target->Signal(SIGNAL_TRIGGERED);
					target->ProcessEvent(&EV_Activate, ent);
					target->TriggerGuis();
					if (single) {
						gameLocal.SelectTimeGroup(oldTimeGroup);
					}
					break;
				}
				case FC_TRIGGER_SMOKE_PARTICLE:
					ent->ProcessEvent(&AI_TriggerParticles, command.string->c_str());
					break;
				case FC_MELEE:
					ent->ProcessEvent(&AI_AttackMelee, command.string->c_str());
					break;
				case FC_DIRECTDAMAGE:
					// the event wants the entity to damage as well, which the command does not name: sending
					// the name alone would be a game error each time the frame is reached
					if (warnedDirectDamage.FindIndex(index) < 0) {
						warnedDirectDamage.Append(index);
						gameLocal.Warning(
						    "Framecommand 'direct_damage' on entity '%s', anim '%s', frame %d: names "
						    "no entity to damage; nothing sent",
						    ent->GetName(), FullName(), frame + 1);
					}
					break;
				case FC_BEGINATTACK:
					ent->ProcessEvent(&AI_BeginAttack, command.string->c_str());
					break;
				case FC_MUZZLEFLASH:
					ent->ProcessEvent(&AI_MuzzleFlash, command.string->c_str());
					break;
				case FC_CREATEMISSILE:
					ent->ProcessEvent(&AI_CreateMissile, command.string->c_str());
					break;
				case FC_LAUNCHMISSILE:
					ent->ProcessEvent(&AI_AttackMissile, command.string->c_str());
					break;
				case FC_FIREMISSILEATTARGET:
					ent->ProcessEvent(&AI_FireMissileAtTarget, modelDef->GetJointName(command.index),
					                  command.string->c_str());
					break;
				case FC_FX:
					kuEntityFx::StartFx(command.string->c_str(), nullptr, nullptr, ent, true);
					break;
				case FC_ENABLE_LEG_IK:
					ent->ProcessEvent(&EV_EnableLegIK, command.index);
					break;
				case FC_DISABLE_LEG_IK:
					ent->ProcessEvent(&EV_DisableLegIK, command.index);
					break;
				case FC_RECORDDEMO:
					if (command.string != nullptr) {
						cmdSystem->BufferCommandText(EXEC_NOW, va("recordDemo %s", command.string->c_str()));
					} else {
						cmdSystem->BufferCommandText(EXEC_NOW, "stoprecording");
					}
					break;
				case FC_AVIGAME:
					if (command.string != nullptr) {
						cmdSystem->BufferCommandText(EXEC_NOW, va("aviGame %s", command.string->c_str()));
					} else {
						cmdSystem->BufferCommandText(EXEC_NOW, "aviGame");
					}
					break;
				case FC_LAUNCH_PROJECTILE:
					ent->ProcessEvent(&AI_LaunchProjectile, command.string->c_str());
					break;
				case FC_TRIGGER_FX:
					ent->ProcessEvent(&AI_TriggerFX, modelDef->GetJointName(command.index), command.string->c_str());
					break;
				case FC_START_EMITTER: {
					const int blank = command.string->Find(' ');
					const kuStr emitter = command.string->Left(blank);
					const kuStr particle = command.string->Right(command.string->Length() - blank - 1);
					ent->ProcessEvent(&AI_StartEmitter, emitter.c_str(), modelDef->GetJointName(command.index),
					                  particle.c_str());
					break;
				}
				case FC_STOP_EMITTER:
					ent->ProcessEvent(&AI_StopEmitter, command.string->c_str());
					break;
				default:
					for (const plainCommand_t& plain : plainCommands) {
						if (plain.type == command.type) {
							ent->ProcessEvent(plain.event);
						}
					}
					break;
			}
		}
	}
}

int kuAnim::FindFrameForFrameCommand(frameCommandType_t framecommand, const frameCommand_t** command) const {
	if (frameCommands.Num() == 0) {
		return -1;
	}
	for (int frame = 0; frame < frameLookup.Num(); frame++) {
		const int first = frameLookup[frame].firstCommand;
		for (int i = 0; i < frameLookup[frame].num; i++) {
			if (frameCommands[first + i].type == framecommand) {
				if (command != nullptr) {
					*command = &frameCommands[first + i];
				}
				return frame;
			}
		}
	}
	if (command != nullptr) {
		*command = nullptr;
	}
	return -1;
}
