#include "game/anim/Anim_Blend.h"

#include <cctype>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "framework/Common.h"
#include "framework/console/CVarSystem.h"
#include "framework/console/CmdSystem.h"
#include "framework/decls/DeclManager.h"
#include "framework/decls/DeclSkin.h"
#include "game/Entity.h"
#include "game/Game_local.h"
#include "game/SaveGame.h"
#include "game/SysCvar.h"
#include "game/ai/AI.h"
#include "game/ai/Actor.h"
#include "game/anim/JointMat.h"
#include "game/world/Fx.h"
#include "kulib/CmdSystem.h"
#include "kulib/Lexer.h"
#include "kulib/math/Simd.h"
#include "renderer/models/ModelManager.h"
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

// Folds one slot's weighted value into what the slots before it gave.
void BlendInto(kuVec3& blended, float& blendWeight, const kuVec3& value, float weight) {
	if (blendWeight == 0.0f) {
		blended = value;
		blendWeight = weight;
	} else {
		const float lerp = weight / (blendWeight + weight);
		blended += (value - blended) * lerp;
		blendWeight += weight;
	}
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

kuDeclModelDef::kuDeclModelDef() : offset(0.0f, 0.0f, 0.0f), modelHandle(nullptr), skin(nullptr) {
	joints.SetGranularity(16);
	jointParents.SetGranularity(16);
	for (kuList<int>& list : channelJoints) {
		list.SetGranularity(16);
	}
	anims.SetGranularity(16);
}

kuDeclModelDef::~kuDeclModelDef() {
	FreeData();
}

void kuDeclModelDef::FreeData() {
	for (kuAnim* anim : anims) {
		delete anim;
	}
	anims.Clear();
	joints.Clear();
	jointParents.Clear();
	for (kuList<int>& list : channelJoints) {
		list.Clear();
	}
	modelHandle = nullptr;
	skin = nullptr;
	offset.Zero();
}

void kuDeclModelDef::CopyDecl(const kuDeclModelDef* decl) {
	FreeData();
	offset = decl->offset;
	modelHandle = decl->modelHandle;
	skin = decl->skin;
	for (const kuAnim* source : decl->anims) {
		kuAnim* copy = new kuAnim(this, source);
		try {
			anims.Append(copy);
		} catch (...) {
			delete copy;
			throw;
		}
	}
	joints = decl->joints;
	jointParents = decl->jointParents;
	for (int i = 0; i < ANIM_NumAnimChannels; i++) {
		channelJoints[i] = decl->channelJoints[i];
	}
}

void kuDeclModelDef::Touch() const {
	if (modelHandle != nullptr) {
		renderModelManager->FindModel(modelHandle->Name());
	}
}

const char* kuDeclModelDef::GetModelName() const {
	return modelHandle != nullptr ? modelHandle->Name() : "";
}

void kuDeclModelDef::SetupJoints(int* numJoints, kuJointMat** jointList, kuBounds& frameBounds,
                                 bool removeOriginOffset) const {
	if (modelHandle == nullptr || modelHandle->IsDefaultModel()) {
		Mem_Free16(*jointList);
		*jointList = nullptr;
		frameBounds.Clear();
		return;
	}
	const int num = modelHandle->NumJoints();
	if (num == 0) {
		gameLocal.Error("model '%s' has no joints", modelHandle->Name());
	}
	// an even count: the last matrix is repeated into the pad
	const size_t bytes = ((num + 1) & ~1) * sizeof(kuJointMat);
	kuJointMat* list = static_cast<kuJointMat*>(Mem_Alloc16(bytes, TAG_KULIB));
	if (list == nullptr) {
		Mem_OutOfMemory("the default pose of a model's joints", bytes);
	}
	const kuJointQuat* pose = modelHandle->GetDefaultPose();
	SIMDProcessor->ConvertJointQuatsToJointMats(list, pose, joints.Num());
	const kuVec3 root = removeOriginOffset ? offset : pose[0].t + offset;
	list[0].mat[3] = root.x;
	list[0].mat[7] = root.y;
	list[0].mat[11] = root.z;
	SIMDProcessor->TransformJoints(list, jointParents.Ptr(), 1, joints.Num() - 1);
	if (num & 1) {
		list[num] = list[num - 1];
	}
	*numJoints = num;
	*jointList = list;
	frameBounds = modelHandle->Bounds(nullptr);
}

void kuDeclModelDef::GetJointList(const char* jointnames, kuList<jointHandle_t>& jointList) const {
	if (modelHandle == nullptr) {
		return;
	}
	jointList.Clear();
	const int numModelJoints = modelHandle->NumJoints();
	const char* pos = jointnames;
	while (*pos != '\0') {
		while (*pos != '\0' && isspace(static_cast<unsigned char>(*pos))) {
			pos++;
		}
		if (*pos == '\0') {
			break;
		}
		kuStr jointName;
		bool subtract = false;
		bool getChildren = false;
		if (*pos == '-') {
			subtract = true;
			pos++;
		}
		if (*pos == '*') {
			getChildren = true;
			pos++;
		}
		while (*pos != '\0' && !isspace(static_cast<unsigned char>(*pos))) {
			jointName += *pos++;
		}
		const modelDefJoint_t* joint = FindJoint(jointName.c_str());
		if (joint == nullptr) {
			gameLocal.Warning("Unknown joint '%s' in '%s' for model '%s'", jointName.c_str(), jointnames, GetName());
			continue;
		}
		const auto apply = [&](int handle) {
			if (!subtract) {
				jointList.AddUnique(handle);
			} else {
				jointList.Remove(handle);
			}
		};
		apply(joint->jointHandle);
		if (getChildren) {
			// descendants follow their ancestor in the joint order
			for (int i = joint->jointHandle + 1; i < numModelJoints && i < joints.Num(); i++) {
				if (joints[i].parentNum < joint->jointHandle) {
					break;
				}
				apply(joints[i].jointHandle);
			}
		}
	}
}

const modelDefJoint_t* kuDeclModelDef::FindJoint(const char* name) const {
	if (modelHandle == nullptr) {
		return nullptr;
	}
	const kuMD5Joint* joint = modelHandle->GetJoints();
	const int num = std::min(modelHandle->NumJoints(), joints.Num());
	for (int i = 0; i < num; i++) {
		if (joint[i].name.Icmp(name) == 0) {
			return &joints[i];
		}
	}
	return nullptr;
}

const kuAnim* kuDeclModelDef::GetAnim(int index) const {
	if (index < 1 || index > anims.Num()) {
		return nullptr;
	}
	return anims[index - 1];
}

int kuDeclModelDef::GetSpecificAnim(const char* name) const {
	for (int i = 0; i < anims.Num(); i++) {
		if (strcmp(anims[i]->FullName(), name) == 0) {
			return i + 1;
		}
	}
	return 0;
}

int kuDeclModelDef::GetAnim(const char* name) const {
	const int len = static_cast<int>(strlen(name));
	if (len > 0 && isdigit(static_cast<unsigned char>(name[len - 1]))) {
		return GetSpecificAnim(name);
	}
	const int MAX_ANIMS = 64;
	int animList[MAX_ANIMS];
	int numAnims = 0;
	for (int i = 0; i < anims.Num() && numAnims < MAX_ANIMS; i++) {
		if (strcmp(anims[i]->Name(), name) == 0) {
			animList[numAnims++] = i;
		}
	}
	if (numAnims == 0) {
		return 0;
	}
	return animList[gameLocal.random.RandomInt(numAnims)] + 1;
}

bool kuDeclModelDef::HasAnim(const char* name) const {
	for (int i = 0; i < anims.Num(); i++) {
		if (strcmp(anims[i]->Name(), name) == 0) {
			return true;
		}
	}
	return false;
}

const modelDefJoint_t* kuDeclModelDef::GetJoint(int jointHandle) const {
	if (jointHandle < 0 || jointHandle >= joints.Num()) {
		gameLocal.Error("kuDeclModelDef::GetJoint : joint handle out of range");
	}
	return &joints[jointHandle];
}

const char* kuDeclModelDef::GetJointName(int jointHandle) const {
	if (modelHandle == nullptr) {
		return nullptr;
	}
	if (jointHandle < 0 || jointHandle >= joints.Num() || jointHandle >= modelHandle->NumJoints()) {
		gameLocal.Error("kuDeclModelDef::GetJointName : joint handle out of range");
	}
	return modelHandle->GetJoints()[jointHandle].name.c_str();
}

int kuDeclModelDef::NumJointsOnChannel(int channel) const {
	if (channel < 0 || channel >= ANIM_NumAnimChannels) {
		gameLocal.Error("kuDeclModelDef::NumJointsOnChannel : channel out of range");
	}
	return channelJoints[channel].Num();
}

const int* kuDeclModelDef::GetChannelJoints(int channel) const {
	if (channel < 0 || channel >= ANIM_NumAnimChannels) {
		gameLocal.Error("kuDeclModelDef::GetChannelJoints : channel out of range");
	}
	return channelJoints[channel].Ptr();
}

bool kuDeclModelDef::ParseAnim(kuLexer& src, int numDefaultAnims) {
	kuToken realname;
	if (!src.ReadToken(&realname)) {
		src.Warning("Unexpected end of file");
		MakeDefault();
		return false;
	}

	kuAnim* anim = nullptr;
	for (int i = 0; i < anims.Num(); i++) {
		if (realname == anims[i]->FullName()) {
			if (i >= numDefaultAnims) {
				src.Warning("Duplicate anim '%s'", realname.c_str());
				MakeDefault();
				return false;
			}
			// an inherited animation of that name is overridden in place
			anim = anims[i];
			break;
		}
	}
	if (anim == nullptr) {
		anim = new kuAnim();
		try {
			anims.Append(anim);
		} catch (...) {
			delete anim;
			throw;
		}
	}

	// variants share the name without its trailing digits
	int last = realname.Length() - 1;
	while (last > 0 && isdigit(static_cast<unsigned char>(realname[last]))) {
		last--;
	}
	if (realname.Length() <= 1 || last <= 0) {
		src.Warning("Invalid animation name '%s'", realname.c_str());
		MakeDefault();
		return false;
	}
	const kuStr alias = realname.Left(last + 1);

	const kuMD5Anim* md5anims[ANIM_MaxSyncedAnims] = {};
	int numAnims = 0;
	kuToken token;
	do {
		if (!src.ReadToken(&token)) {
			src.Warning("Unexpected end of file");
			MakeDefault();
			return false;
		}
		const kuMD5Anim* md5anim = animationLib.GetAnim(token.c_str());
		if (md5anim == nullptr) {
			src.Warning("Couldn't load anim '%s'", token.c_str());
			MakeDefault();
			return false;
		}
		md5anim->CheckModelHierarchy(modelHandle);
		if (numAnims > 0 && md5anim->Length() != md5anims[0]->Length()) {
			src.Warning("Anim '%s' does not match length of anim '%s'", md5anim->Name(), md5anims[0]->Name());
			MakeDefault();
			return false;
		}
		if (numAnims >= ANIM_MaxSyncedAnims) {
			src.Warning("Exceeded max synced anims (%d)", ANIM_MaxSyncedAnims);
			MakeDefault();
			return false;
		}
		md5anims[numAnims++] = md5anim;
	} while (src.CheckTokenString(","));

	anim->SetAnim(this, realname.c_str(), alias.c_str(), numAnims, md5anims);

	animFlags_t flags = {};
	if (src.CheckTokenString("{")) {
		while (true) {
			if (!src.ReadToken(&token)) {
				src.Warning("Unexpected end of file");
				MakeDefault();
				return false;
			}
			if (token == "}") {
				break;
			}
			if (token == "prevent_idle_override") {
				flags.prevent_idle_override = true;
			} else if (token == "random_cycle_start") {
				flags.random_cycle_start = true;
			} else if (token == "ai_no_turn") {
				flags.ai_no_turn = true;
			} else if (token == "anim_turn") {
				flags.anim_turn = true;
			} else if (token == "frame") {
				if (!src.ReadTokenOnLine(&token)) {
					src.Warning("Missing frame # after 'frame'");
					MakeDefault();
					return false;
				}
				if (token.type == TOKEN_PUNCTUATION && token == "-") {
					src.Warning("Invalid frame # after 'frame'");
					MakeDefault();
					return false;
				}
				int framenum = 0;
				if (token.type != TOKEN_NUMBER || (token.subtype & NUMBER_INTEGER) == 0) {
					src.Warning("expected integer value, found '%s'", token.c_str());
					if (token.type == TOKEN_NUMBER) {
						framenum = token.IntValue();
					}
				} else {
					framenum = token.IntValue();
				}
				const char* err = anim->AddFrameCommand(this, framenum, src, nullptr);
				if (err != nullptr) {
					src.Warning("%s", err);
					MakeDefault();
					return false;
				}
			} else {
				src.Warning("Unknown command '%s'", token.c_str());
				MakeDefault();
				return false;
			}
		}
	}
	anim->SetAnimFlags(flags);
	return true;
}

bool kuDeclModelDef::Parse(const char* text, const int textLength, bool allowBinary) {
	kuLexer src;
	src.LoadMemory(text, textLength, GetFileName(), GetLineNum());
	src.SetFlags(DECL_LEXER_FLAGS);
	src.SkipUntilString("{");

	int numDefaultAnims = 0;
	kuToken token, token2;
	while (true) {
		if (!src.ReadToken(&token) || token.Icmp("}") == 0) {
			break;
		}
		if (token == "inherit") {
			if (!src.ReadToken(&token2)) {
				src.Warning("Unexpected end of file");
				MakeDefault();
				return false;
			}
			const kuDeclModelDef* copy =
			    static_cast<const kuDeclModelDef*>(declManager->FindType(DECL_MODELDEF, token2.c_str(), false));
			if (copy == nullptr) {
				common->Warning("Unknown model definition '%s'", token2.c_str());
			} else if (copy->GetState() == DS_DEFAULTED) {
				common->Warning("inherited model definition '%s' defaulted", token2.c_str());
				MakeDefault();
				return false;
			} else {
				CopyDecl(copy);
				numDefaultAnims = anims.Num();
			}
		} else if (token == "skin") {
			if (!src.ReadToken(&token2)) {
				src.Warning("Unexpected end of file");
				MakeDefault();
				return false;
			}
			skin = declManager->FindSkin(token2.c_str());
			if (skin == nullptr) {
				src.Warning("Skin '%s' not found", token2.c_str());
				MakeDefault();
				return false;
			}
		} else if (token == "mesh") {
			if (!src.ReadToken(&token2)) {
				src.Warning("Unexpected end of file");
				MakeDefault();
				return false;
			}
			kuStr extension;
			token2.ExtractFileExtension(extension);
			if (extension != "md5mesh") {
				src.Warning("Invalid model for MD5 mesh");
				MakeDefault();
				return false;
			}
			modelHandle = renderModelManager->FindModel(token2.c_str());
			if (modelHandle == nullptr) {
				src.Warning("Model '%s' not found", token2.c_str());
				MakeDefault();
				return false;
			}
			if (modelHandle->IsDefaultModel()) {
				src.Warning("Model '%s' defaulted", token2.c_str());
				MakeDefault();
				return false;
			}
			const int num = modelHandle->NumJoints();
			if (num == 0) {
				src.Warning("Model '%s' has no joints", token2.c_str());
			}
			const kuMD5Joint* md5joints = modelHandle->GetJoints();
			joints.SetGranularity(1);
			joints.SetNum(num);
			jointParents.SetNum(num);
			channelJoints[0].SetNum(num);
			for (int i = 0; i < num; i++) {
				joints[i].jointHandle = i;
				joints[i].parentNum =
				    md5joints[i].parent != nullptr ? static_cast<int>(md5joints[i].parent - md5joints) : -1;
				joints[i].channel = ANIMCHANNEL_ALL;
				jointParents[i] = joints[i].parentNum;
				channelJoints[0][i] = i;
			}
			// channels named for an earlier mesh may hold handles this one does not have
			for (int c = ANIMCHANNEL_ALL + 1; c < ANIM_NumAnimChannels; c++) {
				for (int i = channelJoints[c].Num() - 1; i >= 0; i--) {
					if (channelJoints[c][i] >= num) {
						channelJoints[c].RemoveIndex(i);
					}
				}
			}
		} else if (token == "remove") {
			if (!src.ReadToken(&token2)) {
				src.Warning("Unexpected end of file");
				MakeDefault();
				return false;
			}
			bool found = false;
			for (int i = 0; i < anims.Num(); i++) {
				if (token2 == anims[i]->Name() || token2 == anims[i]->FullName()) {
					delete anims[i];
					anims.RemoveIndex(i);
					if (i >= numDefaultAnims) {
						src.Warning("Anim '%s' was not inherited.  Anim should be removed from the model def.",
						            token2.c_str());
						MakeDefault();
						return false;
					}
					i--;
					numDefaultAnims--;
					found = true;
				}
			}
			if (!found) {
				src.Warning("Couldn't find anim '%s' to remove", token2.c_str());
				MakeDefault();
				return false;
			}
		} else if (token == "anim") {
			if (modelHandle == nullptr) {
				src.Warning("Must specify mesh before defining anims");
				MakeDefault();
				return false;
			}
			// a failed entry has made the declaration default
			if (!ParseAnim(src, numDefaultAnims)) {
				return false;
			}
		} else if (token == "offset") {
			if (!src.Parse1DMatrix(3, offset.ToFloatPtr())) {
				src.Warning("Expected vector following 'offset'");
				MakeDefault();
				return false;
			}
		} else if (token == "channel") {
			if (modelHandle == nullptr) {
				src.Warning("Must specify mesh before defining channels");
				MakeDefault();
				return false;
			}
			if (!src.ReadToken(&token2)) {
				src.Warning("Unexpected end of file");
				MakeDefault();
				return false;
			}
			if (!src.CheckTokenString("(")) {
				src.Warning("Expected '(' after channel '%s'", token2.c_str());
				MakeDefault();
				return false;
			}
			int channel = 0;
			for (int i = ANIMCHANNEL_ALL + 1; i < ANIM_NumAnimChannels; i++) {
				if (token2.Icmp(channelNames[i]) == 0) {
					channel = i;
				}
			}
			if (channel == 0) {
				src.Warning("Unknown channel '%s'", token2.c_str());
				MakeDefault();
				return false;
			}
			kuStr jointnames;
			while (!src.CheckTokenString(")")) {
				if (!src.ReadToken(&token)) {
					src.Warning("Unexpected end of file");
					MakeDefault();
					return false;
				}
				jointnames += token;
				// the marks belong to the joint after them
				if (token != "*" && token != "-") {
					jointnames += " ";
				}
			}
			kuList<jointHandle_t> jointList;
			GetJointList(jointnames.c_str(), jointList);
			channelJoints[channel].SetNum(0);
			for (int i = 0; i < jointList.Num(); i++) {
				const int handle = jointList[i];
				if (joints[handle].channel != ANIMCHANNEL_ALL) {
					src.Warning("Joint '%s' assigned to multiple channels", GetJointName(handle));
					continue;
				}
				joints[handle].channel = channel;
				channelJoints[channel].Append(handle);
			}
		} else {
			src.Warning("unknown token '%s'", token.c_str());
			MakeDefault();
			return false;
		}
	}
	anims.SetGranularity(1);
	anims.SetNum(anims.Num());
	return true;
}

namespace {

// A restored slot's times may sit anywhere in the int range: spans between them are taken wide, and what comes
// back is held in the int range.
int ClampedTime(int64_t time) {
	return time > INT_MAX ? INT_MAX : (time < INT_MIN ? INT_MIN : static_cast<int>(time));
}

int64_t ScaledSpan(int64_t span, float rate) {
	const float scaled = static_cast<float>(span) * rate;
	if (scaled != scaled) {
		return 0;
	}
	// far past any int time, and still a sum away from the int64 ends
	constexpr float limit = 4.0e18f;
	return scaled > limit ? static_cast<int64_t>(limit)
	                      : (scaled < -limit ? -static_cast<int64_t>(limit) : static_cast<int64_t>(scaled));
}

}  // namespace

void kuAnimBlend::Reset(const kuDeclModelDef* def) {
	modelDef = def;
	starttime = 0;
	endtime = 0;
	timeOffset = 0;
	rate = 1.0f;
	blendStartTime = 0;
	blendDuration = 0;
	blendStartValue = 0.0f;
	blendEndValue = 0.0f;
	for (float& w : animWeights) {
		w = 0.0f;
	}
	cycle = 1;
	frame = 0;
	animNum = 0;
	allowMove = true;
	allowFrameCommands = true;
}

void kuAnimBlend::Save(kuSaveGame* savefile) const {
	savefile->WriteInt(starttime);
	savefile->WriteInt(endtime);
	savefile->WriteInt(timeOffset);
	savefile->WriteFloat(rate);
	savefile->WriteInt(blendStartTime);
	savefile->WriteInt(blendDuration);
	savefile->WriteFloat(blendStartValue);
	savefile->WriteFloat(blendEndValue);
	for (float w : animWeights) {
		savefile->WriteFloat(w);
	}
	savefile->WriteShort(cycle);
	savefile->WriteShort(frame);
	savefile->WriteShort(animNum);
	savefile->WriteBool(allowMove);
	savefile->WriteBool(allowFrameCommands);
}

void kuAnimBlend::Restore(kuRestoreGame* savefile, const kuDeclModelDef* def) {
	modelDef = def;
	savefile->ReadInt(starttime);
	savefile->ReadInt(endtime);
	savefile->ReadInt(timeOffset);
	savefile->ReadFloat(rate);
	savefile->ReadInt(blendStartTime);
	savefile->ReadInt(blendDuration);
	savefile->ReadFloat(blendStartValue);
	savefile->ReadFloat(blendEndValue);
	for (float& w : animWeights) {
		savefile->ReadFloat(w);
	}
	savefile->ReadShort(cycle);
	savefile->ReadShort(frame);
	savefile->ReadShort(animNum);
	if (modelDef == nullptr) {
		animNum = 0;
	} else if (animNum < 0 || animNum > modelDef->NumAnims()) {
		gameLocal.Warning("Anim number %d out of range for model '%s' during save game", animNum,
		                  modelDef->GetModelName());
		animNum = 0;
	}
	savefile->ReadBool(allowMove);
	savefile->ReadBool(allowFrameCommands);
}

const kuAnim* kuAnimBlend::Anim() const {
	return modelDef != nullptr ? modelDef->GetAnim(animNum) : nullptr;
}

const char* kuAnimBlend::AnimName() const {
	const kuAnim* anim = Anim();
	return anim != nullptr ? anim->Name() : "";
}

const char* kuAnimBlend::AnimFullName() const {
	const kuAnim* anim = Anim();
	return anim != nullptr ? anim->FullName() : "";
}

int kuAnimBlend::NumFrames() const {
	const kuAnim* anim = Anim();
	return anim != nullptr ? anim->NumFrames() : 0;
}

int kuAnimBlend::Length() const {
	const kuAnim* anim = Anim();
	return anim != nullptr ? anim->Length() : 0;
}

int kuAnimBlend::NumSyncedAnims() const {
	const kuAnim* anim = Anim();
	return anim != nullptr ? anim->NumAnims() : 0;
}

bool kuAnimBlend::SetSyncedAnimWeight(int num, float weight) {
	const kuAnim* anim = Anim();
	if (anim == nullptr || num < 0 || num >= anim->NumAnims()) {
		return false;
	}
	animWeights[num] = weight;
	return true;
}

float kuAnimBlend::GetWeight(int currentTime) const {
	const int64_t timeDelta = static_cast<int64_t>(currentTime) - blendStartTime;
	if (timeDelta <= 0) {
		return blendStartValue;
	}
	if (timeDelta >= blendDuration) {
		return blendEndValue;
	}
	const float frac = static_cast<float>(timeDelta) / static_cast<float>(blendDuration);
	return blendStartValue + (blendEndValue - blendStartValue) * frac;
}

void kuAnimBlend::SetWeight(float newWeight, int currentTime, int blendTime) {
	blendStartValue = GetWeight(currentTime);
	blendEndValue = newWeight;
	blendStartTime = currentTime - 1;
	blendDuration = blendTime;
	if (newWeight == 0.0f) {
		endtime = currentTime + blendTime;
	}
}

void kuAnimBlend::Clear(int currentTime, int clearTime) {
	if (clearTime == 0) {
		Reset(modelDef);
	} else {
		SetWeight(0.0f, currentTime, clearTime);
	}
}

void kuAnimBlend::UpdateEndTime() {
	const kuAnim* anim = Anim();
	if (anim == nullptr) {
		cycle = -1;
		endtime = 0;
		return;
	}
	if (cycle < 0) {
		cycle = -1;
		endtime = -1;
		return;
	}
	if (cycle == 0) {
		cycle = 1;
	}
	const int length = anim->Length();
	if (rate == 1.0f) {
		endtime = starttime - timeOffset + length * cycle;
	} else if (rate == 0.0f) {
		endtime = -1;
	} else {
		// the offset is animation time, so it scales with the rest: the end is where the animation time reaches
		// length x cycles
		endtime = kuMath::ClampedInt(int64_t(starttime) +
		                             kuMath::ClampedInt((static_cast<float>(length) * cycle - timeOffset) / rate));
	}
}

void kuAnimBlend::SetCycleCount(int count) {
	cycle = static_cast<short>(count);
	UpdateEndTime();
}

void kuAnimBlend::SetStartTime(int startTime) {
	starttime = startTime;
	UpdateEndTime();
}

void kuAnimBlend::SetPlaybackRate(int currentTime, float newRate) {
	if (rate == newRate) {
		return;
	}
	const int animTime = AnimTime(currentTime);
	if (newRate == 1.0f) {
		timeOffset = animTime - (currentTime - starttime);
	} else {
		timeOffset = kuMath::ClampedInt(
		    animTime - int64_t(kuMath::ClampedInt(static_cast<float>(int64_t(currentTime) - starttime) * newRate)));
	}
	rate = newRate;
	UpdateEndTime();
}

int kuAnimBlend::PlayLength() const {
	if (animNum == 0) {
		return 0;
	}
	if (endtime < 0) {
		return -1;
	}
	return ClampedTime(static_cast<int64_t>(endtime) - starttime + timeOffset);
}

const kuAnim* kuAnimBlend::StartAnim(const kuDeclModelDef* def, int num, int currentTime, int blendTime) {
	Reset(def);
	const kuAnim* anim = def != nullptr ? def->GetAnim(num) : nullptr;
	if (anim == nullptr) {
		return nullptr;
	}
	const kuMD5Anim* md5anim = anim->MD5Anim(0);
	if (md5anim != nullptr && def->NumJoints() != md5anim->NumJoints()) {
		gameLocal.Warning("Model '%s' has different # of joints than anim '%s'", def->GetModelName(), md5anim->Name());
		return nullptr;
	}
	animNum = static_cast<short>(num);
	animWeights[0] = 1.0f;
	return anim;
}

void kuAnimBlend::PlayAnim(const kuDeclModelDef* def, int num, int currentTime, int blendTime) {
	const kuAnim* anim = StartAnim(def, num, currentTime, blendTime);
	if (anim == nullptr) {
		return;
	}
	starttime = currentTime;
	endtime = currentTime + anim->Length();
	cycle = 1;
	blendStartTime = currentTime - 1;
	blendDuration = blendTime;
	blendStartValue = 0.0f;
	blendEndValue = 1.0f;
}

void kuAnimBlend::CycleAnim(const kuDeclModelDef* def, int num, int currentTime, int blendTime) {
	const kuAnim* anim = StartAnim(def, num, currentTime, blendTime);
	if (anim == nullptr) {
		return;
	}
	cycle = -1;
	endtime = -1;
	starttime = currentTime;
	if (anim->GetAnimFlags().random_cycle_start) {
		// a loop that starts anywhere in its length
		const float r = gameLocal.random.RandomFloat();
		if (anim->MD5Anim(0) != nullptr) {
			starttime = currentTime - static_cast<int>(r * static_cast<float>(anim->Length()));
		}
	}
	blendStartTime = currentTime - 1;
	blendDuration = blendTime;
	blendStartValue = 0.0f;
	blendEndValue = 1.0f;
}

void kuAnimBlend::SetFrame(const kuDeclModelDef* def, int num, int newFrame, int currentTime, int blendTime) {
	const kuAnim* anim = StartAnim(def, num, currentTime, blendTime);
	if (anim == nullptr) {
		return;
	}
	starttime = currentTime;
	endtime = -1;
	cycle = -1;
	const int numFrames = anim->MD5Anim(0) != nullptr ? anim->NumFrames() : 0;
	int f = newFrame < 1 ? 1 : newFrame;
	if (f > numFrames) {
		f = numFrames;
	}
	frame = static_cast<short>(f);
	blendStartTime = currentTime - 1;
	blendDuration = blendTime;
	blendStartValue = 0.0f;
	blendEndValue = 1.0f;
}

int kuAnimBlend::AnimTime(int currentTime) const {
	const kuAnim* anim = Anim();
	if (anim == nullptr) {
		return 0;
	}
	if (frame != 0) {
		return (frame - 1) * 1000 / 24;
	}
	int64_t time = static_cast<int64_t>(currentTime) - starttime;
	if (rate != 1.0f) {
		time = ScaledSpan(time, rate);
	}
	time += timeOffset;
	const int length = anim->Length();
	if (cycle < 0 && length > 0) {
		time %= length;
		if (time < 0) {
			time += length;
		}
	}
	return ClampedTime(time);
}

int kuAnimBlend::GetFrameNumber(int currentTime) const {
	const kuAnim* anim = Anim();
	if (anim == nullptr) {
		return 1;
	}
	if (frame != 0) {
		return frame;
	}
	const kuMD5Anim* md5anim = anim->MD5Anim(0);
	if (md5anim == nullptr) {
		return 1;
	}
	frameBlend_t frameinfo;
	md5anim->ConvertTimeToFrame(AnimTime(currentTime), cycle, frameinfo);
	return frameinfo.frame1 + 1;
}

bool kuAnimBlend::IsDone(int currentTime) const {
	if (frame == 0 && endtime > 0 && currentTime >= endtime) {
		return true;
	}
	// restored times may sit anywhere in the int range: their sum is taken wide
	return blendEndValue <= 0.0f && (int64_t)currentTime >= (int64_t)blendStartTime + blendDuration;
}

bool kuAnimBlend::FrameHasChanged(int currentTime) const {
	if (animNum == 0) {
		return false;
	}
	if (endtime > 0 && currentTime > endtime) {
		return false;
	}
	if (static_cast<int64_t>(currentTime) < static_cast<int64_t>(blendStartTime) + blendDuration &&
	    blendStartValue != blendEndValue) {
		return true;
	}
	if (frame != 0) {
		return currentTime == starttime;
	}
	const kuAnim* anim = Anim();
	const kuMD5Anim* md5anim = anim != nullptr ? anim->MD5Anim(0) : nullptr;
	if (md5anim == nullptr) {
		return true;
	}
	if (md5anim->NumFrames() == 1) {
		return currentTime == starttime;
	}
	return true;
}

void kuAnimBlend::CallFrameCommands(kuEntity* ent, int fromTime, int toTime) const {
	if (!allowFrameCommands || ent == nullptr || frame != 0 || (endtime > 0 && fromTime > endtime)) {
		return;
	}
	const kuAnim* anim = Anim();
	if (anim == nullptr || !anim->HasFrameCommands() || toTime <= starttime) {
		return;
	}
	const kuMD5Anim* md5anim = anim->MD5Anim(0);
	if (md5anim == nullptr) {
		return;
	}
	const int t1 = AnimTime(fromTime);
	int t2 = AnimTime(toTime);
	if (t2 < t1) {
		t2 = ClampedTime(static_cast<int64_t>(t2) + anim->Length());
	}
	frameBlend_t frame1, frame2;
	md5anim->ConvertTimeToFrame(t1, cycle, frame1);
	md5anim->ConvertTimeToFrame(t2, cycle, frame2);
	anim->CallFrameCommands(ent, t1 <= 0 ? -1 : frame1.frame1, frame2.frame1);
}

bool kuAnimBlend::BlendAnim(int currentTime, int channel, int numJoints, kuJointQuat* blendFrame, float& blendWeight,
                            bool removeOriginOffset, bool overrideBlend, bool printInfo) const {
	const kuAnim* anim = Anim();
	if (anim == nullptr || numJoints <= 0 || numJoints > MD5_MAX_JOINTS) {
		return false;
	}
	float weight = GetWeight(currentTime);
	if (blendWeight > 0.0f) {
		if ((endtime >= 0 && currentTime >= endtime) || weight == 0.0f) {
			return false;
		}
		if (overrideBlend) {
			blendWeight = 1.0f - weight;
		}
	}

	// the first slot of channel 0 writes straight into the pose
	alignas(16) kuJointQuat work[MD5_MAX_JOINTS];
	alignas(16) kuJointQuat mix[MD5_MAX_JOINTS];
	kuJointQuat* jointFrame = channel == ANIMCHANNEL_ALL && blendWeight == 0.0f ? blendFrame : work;

	const int time = AnimTime(currentTime);
	const int numChannelJoints = modelDef->NumJointsOnChannel(channel);
	const int* index = modelDef->GetChannelJoints(channel);

	// a reload may have given a file another skeleton since the slot started: such a file is not sampled
	for (int i = 0; i < anim->NumAnims(); i++) {
		const kuMD5Anim* md5anim = anim->MD5Anim(i);
		if (md5anim != nullptr && md5anim->NumJoints() != numJoints) {
			return false;
		}
	}
	frameBlend_t frameinfo = {0, 0, 0, 1.0f, 0.0f};
	const int numAnims = anim->NumAnims();
	if (numAnims == 1) {
		const kuMD5Anim* md5anim = anim->MD5Anim(0);
		if (md5anim == nullptr) {
			return false;
		}
		if (frame != 0) {
			md5anim->GetSingleFrame(frame - 1, jointFrame, index, numChannelJoints);
		} else {
			md5anim->ConvertTimeToFrame(time, cycle, frameinfo);
			md5anim->GetInterpolatedFrame(frameinfo, jointFrame, index, numChannelJoints);
		}
	} else {
		if (frame == 0 && anim->MD5Anim(0) != nullptr) {
			anim->MD5Anim(0)->ConvertTimeToFrame(time, cycle, frameinfo);
		}
		float mixWeight = 0.0f;
		for (int i = 0; i < numAnims; i++) {
			const kuMD5Anim* md5anim = anim->MD5Anim(i);
			if (md5anim == nullptr || animWeights[i] <= 0.0f) {
				continue;
			}
			mixWeight += animWeights[i];
			kuJointQuat* target = mixWeight == animWeights[i] ? jointFrame : mix;
			if (frame != 0) {
				md5anim->GetSingleFrame(frame - 1, target, index, numChannelJoints);
			} else {
				md5anim->GetInterpolatedFrame(frameinfo, target, index, numChannelJoints);
			}
			if (target == mix) {
				SIMDProcessor->BlendJoints(jointFrame, mix, animWeights[i] / mixWeight, index, numChannelJoints);
			}
		}
		if (mixWeight == 0.0f) {
			return false;
		}
	}

	if (removeOriginOffset) {
		if (allowMove) {
			jointFrame[0].t.Zero();
		}
		if (anim->GetAnimFlags().anim_turn) {
			jointFrame[0].q = kuQuat(-0.70710677f, 0.0f, 0.0f, 0.70710677f);
		}
	}

	if (blendWeight == 0.0f) {
		blendWeight = weight;
		if (channel != ANIMCHANNEL_ALL) {
			for (int i = 0; i < numChannelJoints; i++) {
				const int j = index[i];
				blendFrame[j].t = jointFrame[j].t;
				blendFrame[j].q = jointFrame[j].q;
			}
		}
	} else {
		blendWeight += weight;
		SIMDProcessor->BlendJoints(blendFrame, jointFrame, weight / blendWeight, index, numChannelJoints);
	}

	if (printInfo) {
		if (frame != 0) {
			gameLocal.Printf("  %s: '%s', %d, %.2f%%\n", channelNames[channel], anim->FullName(), frame,
			                 weight * 100.0f);
		} else {
			gameLocal.Printf("  %s: '%s', %.3f, %.2f%%\n", channelNames[channel], anim->FullName(),
			                 frameinfo.frame1 + frameinfo.backlerp, weight * 100.0f);
		}
	}
	return true;
}

void kuAnimBlend::BlendOrigin(int currentTime, kuVec3& blendPos, float& blendWeight, bool removeOriginOffset) const {
	if (frame != 0 || (endtime > 0 && currentTime > endtime)) {
		return;
	}
	const kuAnim* anim = Anim();
	if (anim == nullptr || (allowMove && removeOriginOffset)) {
		return;
	}
	const float weight = GetWeight(currentTime);
	if (weight == 0.0f) {
		return;
	}
	const int time = AnimTime(currentTime);
	kuVec3 pos(0.0f, 0.0f, 0.0f);
	for (int i = 0; i < anim->NumAnims(); i++) {
		kuVec3 animpos;
		anim->GetOrigin(animpos, i, time, cycle);
		pos += animpos * animWeights[i];
	}
	BlendInto(blendPos, blendWeight, pos, weight);
}

void kuAnimBlend::BlendDelta(int fromTime, int toTime, kuVec3& blendDelta, float& blendWeight) const {
	if (frame != 0 || !allowMove || (endtime > 0 && fromTime > endtime)) {
		return;
	}
	const kuAnim* anim = Anim();
	if (anim == nullptr) {
		return;
	}
	const float weight = GetWeight(toTime);
	if (weight == 0.0f) {
		return;
	}
	const int time1 = AnimTime(fromTime);
	int time2 = AnimTime(toTime);
	if (time2 < time1) {
		time2 = ClampedTime(static_cast<int64_t>(time2) + anim->Length());
	}
	kuVec3 pos1(0.0f, 0.0f, 0.0f), pos2(0.0f, 0.0f, 0.0f);
	for (int i = 0; i < anim->NumAnims(); i++) {
		kuVec3 p1, p2;
		anim->GetOrigin(p1, i, time1, cycle);
		anim->GetOrigin(p2, i, time2, cycle);
		pos1 += p1 * animWeights[i];
		pos2 += p2 * animWeights[i];
	}
	BlendInto(blendDelta, blendWeight, pos2 - pos1, weight);
}

void kuAnimBlend::BlendDeltaRotation(int fromTime, int toTime, kuQuat& blendDelta, float& blendWeight) const {
	if (frame != 0 || !allowMove || (endtime > 0 && fromTime > endtime)) {
		return;
	}
	const kuAnim* anim = Anim();
	if (anim == nullptr || !anim->GetAnimFlags().anim_turn) {
		return;
	}
	const float weight = GetWeight(toTime);
	if (weight == 0.0f) {
		return;
	}
	const int time1 = AnimTime(fromTime);
	int time2 = AnimTime(toTime);
	if (time2 < time1) {
		time2 = ClampedTime(static_cast<int64_t>(time2) + anim->Length());
	}
	kuQuat q1(0.0f, 0.0f, 0.0f, 1.0f), q2(0.0f, 0.0f, 0.0f, 1.0f);
	float mixWeight = 0.0f;
	for (int i = 0; i < anim->NumAnims(); i++) {
		if (animWeights[i] <= 0.0f) {
			continue;
		}
		mixWeight += animWeights[i];
		kuQuat r1, r2;
		anim->GetOriginRotation(r1, i, time1, cycle);
		anim->GetOriginRotation(r2, i, time2, cycle);
		if (animWeights[i] == mixWeight) {
			q1 = r1;
			q2 = r2;
		} else {
			const float lerp = animWeights[i] / mixWeight;
			q1.Slerp(q1, r1, lerp);
			q2.Slerp(q2, r2, lerp);
		}
	}
	const kuQuat delta = q1.Inverse() * q2;
	if (blendWeight == 0.0f) {
		blendDelta = delta;
		blendWeight = weight;
	} else {
		const float lerp = weight / (blendWeight + weight);
		blendDelta.Slerp(blendDelta, delta, lerp);
		blendWeight += weight;
	}
}

bool kuAnimBlend::AddBounds(int currentTime, kuBounds& bounds, bool removeOriginOffset) const {
	if (endtime > 0 && currentTime > endtime) {
		return false;
	}
	const kuAnim* anim = Anim();
	if (anim == nullptr || GetWeight(currentTime) == 0.0f) {
		return false;
	}
	const int time = AnimTime(currentTime);
	const bool addOrigin = !allowMove || !removeOriginOffset;
	for (int i = 0; i < anim->NumAnims(); i++) {
		const kuMD5Anim* md5anim = anim->MD5Anim(i);
		if (md5anim == nullptr) {
			continue;
		}
		kuBounds b;
		md5anim->GetBounds(b, time, cycle);
		if (addOrigin) {
			kuVec3 pos;
			md5anim->GetOrigin(pos, time, cycle);
			b.TranslateSelf(pos);
		}
		bounds.AddBounds(b);
	}
	return true;
}

namespace {

void SetJoint(kuJointMat& j, const kuMat3& axis, const kuVec3& origin) {
	for (int row = 0; row < 3; row++) {
		for (int c = 0; c < 3; c++) {
			j.mat[row * 4 + c] = axis[c][row];
		}
		j.mat[row * 4 + 3] = origin[row];
	}
}

// the renderer's variable, declared again here: both share one value
kuCVar r_showSkelAnimator("r_showSkel", "0", CVAR_RENDERER | CVAR_INTEGER, "", 0, 2,
                          kuCmdSystem::ArgCompletion_Integer<0, 2>);

}  // namespace

kuAnimator::kuAnimator()
    : modelDef(nullptr),
      entity(nullptr),
      numJoints(0),
      joints(nullptr),
      lastTransformTime(-1),
      stoppedAnimatingUpdate(false),
      removeOriginOffset(false),
      forceUpdate(false),
      AFPoseBlendWeight(1.0f),
      AFPoseTime(0) {
	jointMods.SetGranularity(16);
	AFPoseJoints.SetGranularity(1);
	AFPoseJointMods.SetGranularity(1);
	AFPoseJointFrame.SetGranularity(1);
	frameBounds.Clear();
	AFPoseBounds.Clear();
	for (auto& channel : channels) {
		for (kuAnimBlend& slot : channel) {
			slot.Reset(nullptr);
		}
	}
}

kuAnimator::~kuAnimator() {
	FreeData();
}

size_t kuAnimator::Allocated() const {
	return jointMods.Allocated() + static_cast<size_t>(numJoints) * sizeof(kuJointMat) +
	       jointMods.Num() * sizeof(jointMod_t*) + AFPoseJointMods.Allocated() + AFPoseJointFrame.Allocated() +
	       AFPoseJoints.Allocated();
}

void kuAnimator::FreeData() {
	if (entity != nullptr) {
		entity->BecomeInactive(TF_ANIMATE);
	}
	for (auto& channel : channels) {
		for (kuAnimBlend& slot : channel) {
			slot.Reset(nullptr);
		}
	}
	for (jointMod_t* mod : jointMods) {
		delete mod;
	}
	jointMods.Clear();
	Mem_Free16(joints);
	joints = nullptr;
	numJoints = 0;
	modelDef = nullptr;
	ForceUpdate();
}

kuRenderModel* kuAnimator::SetModel(const char* modelname) {
	FreeData();
	if (modelname == nullptr || modelname[0] == '\0') {
		return nullptr;
	}
	// a model declaration still loading is missing for now: the model is set anew once the main thread has it
	modelDef = static_cast<const kuDeclModelDef*>(gameLocal.FindDecl(DECL_MODELDEF, modelname, false));
	if (modelDef == nullptr) {
		return nullptr;
	}
	kuRenderModel* renderModel = modelDef->ModelHandle();
	if (renderModel == nullptr) {
		modelDef = nullptr;
		return nullptr;
	}
	renderModelManager->FindModel(renderModel->Name());
	modelDef->SetupJoints(&numJoints, &joints, frameBounds, removeOriginOffset);
	renderModel->Reset();
	for (auto& channel : channels) {
		for (kuAnimBlend& slot : channel) {
			slot.Reset(modelDef);
		}
	}
	return renderModel;
}

void kuAnimator::Save(kuSaveGame* savefile) const {
	savefile->WriteModelDef(modelDef);
	savefile->WriteObject(entity);
	savefile->WriteInt(jointMods.Num());
	for (const jointMod_t* mod : jointMods) {
		savefile->WriteInt(mod->jointnum);
		savefile->WriteMat3(mod->mat);
		savefile->WriteVec3(mod->pos);
		savefile->WriteInt(mod->transform_pos);
		savefile->WriteInt(mod->transform_axis);
	}
	savefile->WriteInt(numJoints);
	for (int i = 0; i < numJoints; i++) {
		for (float v : joints[i].mat) {
			savefile->WriteFloat(v);
		}
	}
	savefile->WriteInt(lastTransformTime);
	savefile->WriteBool(stoppedAnimatingUpdate);
	savefile->WriteBool(forceUpdate);
	savefile->WriteBounds(frameBounds);
	savefile->WriteFloat(AFPoseBlendWeight);
	savefile->WriteInt(AFPoseJoints.Num());
	for (int joint : AFPoseJoints) {
		savefile->WriteInt(joint);
	}
	savefile->WriteInt(AFPoseJointMods.Num());
	for (const kuAFPoseJointMod& mod : AFPoseJointMods) {
		savefile->WriteInt(mod.mod);
		savefile->WriteMat3(mod.axis);
		savefile->WriteVec3(mod.origin);
	}
	savefile->WriteInt(AFPoseJointFrame.Num());
	for (const kuJointQuat& j : AFPoseJointFrame) {
		savefile->WriteFloat(j.q.x);
		savefile->WriteFloat(j.q.y);
		savefile->WriteFloat(j.q.z);
		savefile->WriteFloat(j.q.w);
		savefile->WriteVec3(j.t);
	}
	savefile->WriteBounds(AFPoseBounds);
	savefile->WriteInt(AFPoseTime);
	savefile->WriteBool(removeOriginOffset);
	for (const auto& channel : channels) {
		for (const kuAnimBlend& slot : channel) {
			slot.Save(savefile);
		}
	}
}

void kuAnimator::Restore(kuRestoreGame* savefile) {
	savefile->ReadModelDef(modelDef);
	entity = savefile->ReadEntity("kuAnimator::Restore: the owner");
	// the saved counts size lists: none may be negative or exceed the definition's joints
	const int maxJoints = modelDef != nullptr ? modelDef->NumJoints() : 0;
	const auto readCount = [&](const char* what) {
		int num = 0;
		savefile->ReadInt(num);
		if (num < 0 || num > maxJoints) {
			savefile->Error("kuAnimator::Restore: %d %s for a model of %d joints", num, what, maxJoints);
		}
		return num;
	};
	// a kind outside its enumeration has no meaning and may not be held in it
	const auto readKind = [&](const char* what, int last) {
		int value = 0;
		savefile->ReadInt(value);
		if (value < 0 || value > last) {
			savefile->Error("kuAnimator::Restore: %s %d outside 0..%d", what, value, last);
		}
		return value;
	};

	const int numMods = readCount("joint modifications");
	jointMods.SetNum(0);
	for (int i = 0; i < numMods; i++) {
		jointMod_t* mod = new jointMod_t;
		try {
			jointMods.Append(mod);
		} catch (...) {
			delete mod;
			throw;
		}
		savefile->ReadInt(mod->jointnum);
		savefile->ReadMat3(mod->mat);
		savefile->ReadVec3(mod->pos);
		mod->transform_pos = static_cast<jointModTransform_t>(readKind("position transform", JOINTMOD_WORLD_OVERRIDE));
		mod->transform_axis = static_cast<jointModTransform_t>(readKind("axis transform", JOINTMOD_WORLD_OVERRIDE));
		if (mod->jointnum < 0 || mod->jointnum >= maxJoints) {
			savefile->Error("kuAnimator::Restore: joint modification of joint %d", mod->jointnum);
		}
		// the frame builder walks them in joint order, each joint's parent already placed
		if (i > 0 && mod->jointnum <= jointMods[i - 1]->jointnum) {
			savefile->Error("kuAnimator::Restore: joint modification of joint %d after joint %d", mod->jointnum,
			                jointMods[i - 1]->jointnum);
		}
	}

	int savedJoints = 0;
	savefile->ReadInt(savedJoints);
	if (savedJoints < 0 || savedJoints > MD5_MAX_JOINTS) {
		savefile->Error("kuAnimator::Restore: %d joints", savedJoints);
	}
	Mem_Free16(joints);
	joints = nullptr;
	numJoints = 0;
	if (savedJoints > 0) {
		joints = static_cast<kuJointMat*>(Mem_Alloc16(((savedJoints + 1) & ~1) * sizeof(kuJointMat), TAG_KULIB));
		if (joints == nullptr) {
			savefile->Error("kuAnimator::Restore: out of memory for %d joints", savedJoints);
		}
		numJoints = savedJoints;
		for (int i = 0; i < numJoints; i++) {
			for (float& v : joints[i].mat) {
				savefile->ReadFloat(v);
			}
		}
		if (numJoints & 1) {
			joints[numJoints] = joints[numJoints - 1];
		}
	}
	savefile->ReadInt(lastTransformTime);
	savefile->ReadBool(stoppedAnimatingUpdate);
	savefile->ReadBool(forceUpdate);
	savefile->ReadBounds(frameBounds);
	savefile->ReadFloat(AFPoseBlendWeight);
	const int numPoseJoints = readCount("pose joints");
	AFPoseJoints.SetNum(numPoseJoints);
	for (int& joint : AFPoseJoints) {
		savefile->ReadInt(joint);
		if (joint < 0 || joint >= maxJoints) {
			savefile->Error("kuAnimator::Restore: pose joint %d", joint);
		}
	}
	const int numPoseMods = readCount("pose joint modifications");
	AFPoseJointMods.SetNum(numPoseMods);
	for (kuAFPoseJointMod& mod : AFPoseJointMods) {
		mod.mod = static_cast<AFJointModType_t>(readKind("pose joint modification", AF_JOINTMOD_BOTH));
		savefile->ReadMat3(mod.axis);
		savefile->ReadVec3(mod.origin);
	}
	const int numPoseFrame = readCount("pose transforms");
	// a pose in use is read at every joint of the saved skeleton
	if (numPoseJoints != 0 && numPoseFrame != numJoints) {
		savefile->Error("kuAnimator::Restore: %d pose transforms for a pose over %d joints", numPoseFrame, numJoints);
	}
	AFPoseJointFrame.SetNum(numPoseFrame);
	for (kuJointQuat& j : AFPoseJointFrame) {
		savefile->ReadFloat(j.q.x);
		savefile->ReadFloat(j.q.y);
		savefile->ReadFloat(j.q.z);
		savefile->ReadFloat(j.q.w);
		savefile->ReadVec3(j.t);
		j.w = 0.0f;
	}
	savefile->ReadBounds(AFPoseBounds);
	savefile->ReadInt(AFPoseTime);
	savefile->ReadBool(removeOriginOffset);
	for (auto& channel : channels) {
		for (kuAnimBlend& slot : channel) {
			slot.Restore(savefile, modelDef);
		}
	}

	// a definition whose skeleton changed since the save gets joints of its own: the saved ones would be
	// read past their end
	if (modelDef != nullptr && modelDef->ModelHandle() != nullptr && numJoints != modelDef->NumJoints()) {
		gameLocal.Warning("kuAnimator::Restore: model '%s' has %d joints, the save %d; rebuilt",
		                  modelDef->GetModelName(), modelDef->NumJoints(), numJoints);
		kuAnimBlend saved[ANIM_NumAnimChannels][ANIM_NumAnimSlots];
		for (int c = 0; c < ANIM_NumAnimChannels; c++) {
			for (int s = 0; s < ANIM_NumAnimSlots; s++) {
				saved[c][s] = channels[c][s];
			}
		}
		kuEntity* owner = entity;
		entity = nullptr;
		SetModel(modelDef->GetName());
		entity = owner;
		for (int c = 0; c < ANIM_NumAnimChannels; c++) {
			for (int s = 0; s < ANIM_NumAnimSlots; s++) {
				channels[c][s] = saved[c][s];
			}
		}
		AFPoseJoints.Clear();
	}
}

const kuAnim* kuAnimator::GetAnim(int index) const {
	return modelDef != nullptr ? modelDef->GetAnim(index) : nullptr;
}

int kuAnimator::GetAnim(const char* name) const {
	return modelDef != nullptr ? modelDef->GetAnim(name) : 0;
}

bool kuAnimator::HasAnim(const char* name) const {
	return modelDef != nullptr && modelDef->HasAnim(name);
}

const char* kuAnimator::AnimName(int animNum) const {
	const kuAnim* anim = GetAnim(animNum);
	return anim != nullptr ? anim->Name() : "";
}

const char* kuAnimator::AnimFullName(int animNum) const {
	const kuAnim* anim = GetAnim(animNum);
	return anim != nullptr ? anim->FullName() : "";
}

int kuAnimator::AnimLength(int animNum) const {
	const kuAnim* anim = GetAnim(animNum);
	return anim != nullptr ? anim->Length() : 0;
}

const kuVec3& kuAnimator::TotalMovementDelta(int animNum) const {
	const kuAnim* anim = GetAnim(animNum);
	return anim != nullptr ? anim->TotalMovementDelta() : vec3_origin;
}

animFlags_t kuAnimator::GetAnimFlags(int animNum) const {
	const kuAnim* anim = GetAnim(animNum);
	return anim != nullptr ? anim->GetAnimFlags() : animFlags_t{};
}

int kuAnimator::NumFrames(int animNum) const {
	const kuAnim* anim = GetAnim(animNum);
	return anim != nullptr ? anim->NumFrames() : 0;
}

int kuAnimator::NumSyncedAnims(int animNum) const {
	const kuAnim* anim = GetAnim(animNum);
	return anim != nullptr ? anim->NumAnims() : 0;
}

void kuAnimator::GetJointList(const char* jointnames, kuList<jointHandle_t>& jointList) const {
	if (modelDef != nullptr) {
		modelDef->GetJointList(jointnames, jointList);
	}
}

kuAnimBlend* kuAnimator::CurrentAnim(int channelNum) {
	if (channelNum < 0 || channelNum >= ANIM_NumAnimChannels) {
		gameLocal.Error("kuAnimator::CurrentAnim : channel out of range");
	}
	return &channels[channelNum][0];
}

void kuAnimator::Clear(int channelNum, int currentTime, int cleartime) {
	if (channelNum < 0 || channelNum >= ANIM_NumAnimChannels) {
		gameLocal.Error("kuAnimator::Clear : channel out of range");
	}
	for (kuAnimBlend& slot : channels[channelNum]) {
		slot.Clear(currentTime, cleartime);
	}
	ForceUpdate();
}

void kuAnimator::ClearAllAnims(int currentTime, int cleartime) {
	for (int i = 0; i < ANIM_NumAnimChannels; i++) {
		Clear(i, currentTime, cleartime);
	}
	ClearAFPose();
}

void kuAnimator::PushAnims(int channelNum, int currentTime, int blendTime) {
	kuAnimBlend* channel = channels[channelNum];
	if (channel[0].GetWeight(currentTime) == 0.0f || channel[0].GetStartTime() == currentTime) {
		return;
	}
	for (int i = ANIM_NumAnimSlots - 1; i > 0; i--) {
		channel[i] = channel[i - 1];
	}
	channel[0].Reset(modelDef);
	channel[1].Clear(currentTime, blendTime);
	ForceUpdate();
}

void kuAnimator::PlayAnim(int channelNum, int animNum, int currentTime, int blendTime) {
	if (channelNum < 0 || channelNum >= ANIM_NumAnimChannels) {
		gameLocal.Error("kuAnimator::PlayAnim : channel out of range");
	}
	if (modelDef == nullptr || modelDef->GetAnim(animNum) == nullptr) {
		return;
	}
	PushAnims(channelNum, currentTime, blendTime);
	channels[channelNum][0].PlayAnim(modelDef, animNum, currentTime, blendTime);
	if (entity != nullptr) {
		entity->BecomeActive(TF_ANIMATE);
	}
}

void kuAnimator::CycleAnim(int channelNum, int animNum, int currentTime, int blendTime) {
	if (channelNum < 0 || channelNum >= ANIM_NumAnimChannels) {
		gameLocal.Error("kuAnimator::CycleAnim : channel out of range");
	}
	if (modelDef == nullptr || modelDef->GetAnim(animNum) == nullptr) {
		return;
	}
	PushAnims(channelNum, currentTime, blendTime);
	channels[channelNum][0].CycleAnim(modelDef, animNum, currentTime, blendTime);
	if (entity != nullptr) {
		entity->BecomeActive(TF_ANIMATE);
	}
}

void kuAnimator::SetFrame(int channelNum, int animNum, int frame, int currentTime, int blendTime) {
	if (channelNum < 0 || channelNum >= ANIM_NumAnimChannels) {
		gameLocal.Error("kuAnimator::SetFrame : channel out of range");
	}
	if (modelDef == nullptr || modelDef->GetAnim(animNum) == nullptr) {
		return;
	}
	PushAnims(channelNum, currentTime, blendTime);
	channels[channelNum][0].SetFrame(modelDef, animNum, frame, currentTime, blendTime);
	if (entity != nullptr) {
		entity->BecomeActive(TF_ANIMATE);
	}
}

void kuAnimator::SyncAnimChannels(int channelNum, int fromChannelNum, int currentTime, int blendTime) {
	if (channelNum < 0 || channelNum >= ANIM_NumAnimChannels || fromChannelNum < 0 ||
	    fromChannelNum >= ANIM_NumAnimChannels) {
		gameLocal.Error("kuAnimator::SyncToChannel : channel out of range");
	}
	kuAnimBlend& fromBlend = channels[fromChannelNum][0];
	kuAnimBlend& toBlend = channels[channelNum][0];
	const float weight = fromBlend.GetFinalWeight();
	if (fromBlend.Anim() != toBlend.Anim() || fromBlend.GetStartTime() != toBlend.GetStartTime() ||
	    fromBlend.GetEndTime() != toBlend.GetEndTime()) {
		PushAnims(channelNum, currentTime, blendTime);
		toBlend = fromBlend;
		toBlend.blendStartValue = 0.0f;
		toBlend.blendEndValue = 0.0f;
	}
	toBlend.SetWeight(weight, currentTime - 1, blendTime);
	toBlend.AllowFrameCommands(false);
	if (entity != nullptr) {
		entity->BecomeActive(TF_ANIMATE);
	}
}

// jointMods stays sorted by joint number.
jointMod_t* kuAnimator::FindOrAddJointMod(jointHandle_t jointnum) {
	int i = 0;
	for (; i < jointMods.Num(); i++) {
		if (jointMods[i]->jointnum == jointnum) {
			return jointMods[i];
		}
		if (jointMods[i]->jointnum > jointnum) {
			break;
		}
	}
	jointMod_t* jointMod = new jointMod_t;
	jointMod->jointnum = jointnum;
	jointMod->pos.Zero();
	jointMod->mat.Identity();
	jointMod->transform_pos = JOINTMOD_NONE;
	jointMod->transform_axis = JOINTMOD_NONE;
	try {
		jointMods.Insert(jointMod, i);
	} catch (...) {
		delete jointMod;
		throw;
	}
	return jointMod;
}

void kuAnimator::SetJointPos(jointHandle_t jointnum, jointModTransform_t transform_type, const kuVec3& pos) {
	if (modelDef == nullptr || modelDef->ModelHandle() == nullptr || jointnum < 0 || jointnum >= numJoints) {
		return;
	}
	jointMod_t* jointMod = FindOrAddJointMod(jointnum);
	jointMod->pos = pos;
	jointMod->transform_pos = transform_type;
	if (entity != nullptr) {
		entity->BecomeActive(TF_ANIMATE);
	}
	ForceUpdate();
}

void kuAnimator::SetJointAxis(jointHandle_t jointnum, jointModTransform_t transform_type, const kuMat3& mat) {
	if (modelDef == nullptr || modelDef->ModelHandle() == nullptr || jointnum < 0 || jointnum >= numJoints) {
		return;
	}
	jointMod_t* jointMod = FindOrAddJointMod(jointnum);
	jointMod->mat = mat;
	jointMod->transform_axis = transform_type;
	if (entity != nullptr) {
		entity->BecomeActive(TF_ANIMATE);
	}
	ForceUpdate();
}

void kuAnimator::ClearJoint(jointHandle_t jointnum) {
	if (modelDef == nullptr || modelDef->ModelHandle() == nullptr || jointnum < 0 || jointnum >= numJoints) {
		return;
	}
	for (int i = 0; i < jointMods.Num(); i++) {
		if (jointMods[i]->jointnum == jointnum) {
			delete jointMods[i];
			jointMods.RemoveIndex(i);
			ForceUpdate();
			break;
		}
		if (jointMods[i]->jointnum > jointnum) {
			break;
		}
	}
}

void kuAnimator::ClearAllJoints() {
	if (jointMods.Num() != 0) {
		ForceUpdate();
	}
	for (jointMod_t* mod : jointMods) {
		delete mod;
	}
	jointMods.Clear();
}

void kuAnimator::InitAFPose() {
	if (modelDef == nullptr) {
		return;
	}
	const int num = modelDef->NumJoints();
	AFPoseJoints.SetNum(0);
	AFPoseJoints.Resize(num > 0 ? num : 1);
	AFPoseJointMods.SetNum(num);
	AFPoseJointFrame.SetNum(num);
}

void kuAnimator::SetAFPoseJointMod(jointHandle_t jointNum, AFJointModType_t mod, const kuMat3& axis,
                                   const kuVec3& origin) {
	// joints the definition does not have (or the pose was not sized for) are ignored
	if (modelDef == nullptr || jointNum < 0 || jointNum >= modelDef->NumJoints() || jointNum >= AFPoseJointMods.Num()) {
		return;
	}
	AFPoseJointMods[jointNum].mod = mod;
	AFPoseJointMods[jointNum].axis = axis;
	AFPoseJointMods[jointNum].origin = origin;
	int lo = 0, hi = AFPoseJoints.Num();
	while (lo < hi) {
		const int mid = (lo + hi) / 2;
		if (AFPoseJoints[mid] < jointNum) {
			lo = mid + 1;
		} else {
			hi = mid;
		}
	}
	if (lo >= AFPoseJoints.Num() || AFPoseJoints[lo] != jointNum) {
		AFPoseJoints.Insert(jointNum, lo);
	}
}

void kuAnimator::FinishAFPose(int animNum, const kuBounds& bounds, int time) {
	if (modelDef == nullptr) {
		return;
	}
	const kuAnim* anim = modelDef->GetAnim(animNum);
	const int numJointsDef = modelDef->NumJoints();
	if (anim == nullptr || numJointsDef == 0 || numJointsDef > MD5_MAX_JOINTS) {
		return;
	}
	const kuMD5Anim* md5anim = anim->MD5Anim(0);
	if (md5anim == nullptr) {
		return;
	}
	if (numJointsDef != md5anim->NumJoints()) {
		gameLocal.Warning("Model '%s' has different # of joints than anim '%s'", modelDef->GetModelName(),
		                  md5anim->Name());
		return;
	}
	alignas(16) kuJointQuat jointFrame[MD5_MAX_JOINTS];
	alignas(16) kuJointMat jointMats[MD5_MAX_JOINTS];
	md5anim->GetSingleFrame(0, jointFrame, modelDef->GetChannelJoints(ANIMCHANNEL_ALL),
	                        modelDef->NumJointsOnChannel(ANIMCHANNEL_ALL));
	if (removeOriginOffset) {
		jointFrame[0].t.Zero();
	}
	SIMDProcessor->ConvertJointQuatsToJointMats(jointMats, jointFrame, numJointsDef);
	const int* parents = modelDef->JointParents();

	int i = 0;
	if (AFPoseJoints.Num() != 0 && AFPoseJoints[0] == 0) {
		const kuAFPoseJointMod& mod = AFPoseJointMods[0];
		kuMat3 axis = JointAxis(jointMats[0]);
		kuVec3 origin = JointOrigin(jointMats[0]);
		if (mod.mod != AF_JOINTMOD_ORIGIN) {
			axis = mod.axis;
		}
		if (mod.mod != AF_JOINTMOD_AXIS) {
			origin = mod.origin;
		}
		SetJoint(jointMats[0], axis, origin);
		i = 1;
	}
	int first = 1;
	for (; i < AFPoseJoints.Num(); i++) {
		const int j = AFPoseJoints[i];
		if (j - 1 >= first) {
			SIMDProcessor->TransformJoints(jointMats, parents, first, j - 1);
		}
		first = j + 1;
		const kuJointMat& parent = jointMats[parents[j]];
		const kuMat3 parentAxis = JointAxis(parent);
		const kuVec3 parentOrigin = JointOrigin(parent);
		const kuMat3 localAxis = JointAxis(jointMats[j]);
		const kuVec3 localOrigin = JointOrigin(jointMats[j]);
		const kuAFPoseJointMod& mod = AFPoseJointMods[j];
		kuMat3 axis;
		kuVec3 origin;
		switch (mod.mod) {
			case AF_JOINTMOD_ORIGIN:
				axis = localAxis * parentAxis;
				origin = mod.origin;
				break;
			case AF_JOINTMOD_BOTH:
				axis = mod.axis;
				origin = mod.origin;
				break;
			default:
				axis = mod.axis;
				origin = localOrigin * parentAxis + parentOrigin;
				break;
		}
		SetJoint(jointMats[j], axis, origin);
	}
	if (first <= numJointsDef - 1) {
		SIMDProcessor->TransformJoints(jointMats, parents, first, numJointsDef - 1);
	}
	if (numJointsDef > 1) {
		SIMDProcessor->UntransformJoints(jointMats, parents, 1, numJointsDef - 1);
	}
	AFPoseJointFrame.SetNum(numJointsDef);
	SIMDProcessor->ConvertJointMatsToJointQuats(AFPoseJointFrame.Ptr(), jointMats, numJointsDef);

	// the chains from the driven joints up to the root
	bool marked[MD5_MAX_JOINTS] = {};
	for (int joint : AFPoseJoints) {
		for (int k = joint; k >= 0 && !marked[k]; k = parents[k]) {
			marked[k] = true;
		}
	}
	AFPoseJoints.SetNum(0);
	for (int k = 0; k < numJointsDef; k++) {
		if (marked[k]) {
			AFPoseJoints.Append(k);
		}
	}
	AFPoseBounds = bounds;
	AFPoseTime = time;
	ForceUpdate();
}

bool kuAnimator::BlendAFPose(kuJointQuat* blendFrame) const {
	if (AFPoseJoints.Num() == 0) {
		return false;
	}
	SIMDProcessor->BlendJoints(blendFrame, AFPoseJointFrame.Ptr(), AFPoseBlendWeight, AFPoseJoints.Ptr(),
	                           AFPoseJoints.Num());
	return true;
}

void kuAnimator::ClearAFPose() {
	if (AFPoseJoints.Num() != 0) {
		ForceUpdate();
	}
	AFPoseBlendWeight = 1.0f;
	AFPoseJoints.SetNum(0);
	AFPoseBounds.Clear();
	AFPoseTime = 0;
}

void kuAnimator::ServiceAnims(int fromtime, int totime) {
	if (modelDef == nullptr) {
		return;
	}
	if (modelDef->ModelHandle() != nullptr) {
		for (auto& channel : channels) {
			for (kuAnimBlend& slot : channel) {
				slot.CallFrameCommands(entity, fromtime, totime);
			}
		}
	}
	if (!IsAnimating(totime)) {
		stoppedAnimatingUpdate = true;
		if (entity != nullptr) {
			entity->BecomeInactive(TF_ANIMATE);
			entity->BecomeActive(TF_VISUALS);
		}
	}
}

bool kuAnimator::IsAnimating(int currentTime) const {
	if (modelDef == nullptr || modelDef->ModelHandle() == nullptr) {
		return false;
	}
	if (AFPoseCurrent(currentTime)) {
		return true;
	}
	for (const auto& channel : channels) {
		for (const kuAnimBlend& slot : channel) {
			if (!slot.IsDone(currentTime)) {
				return true;
			}
		}
	}
	return false;
}

bool kuAnimator::FrameHasChanged(int currentTime) const {
	if (modelDef == nullptr || modelDef->ModelHandle() == nullptr) {
		return false;
	}
	if (AFPoseCurrent(currentTime)) {
		return true;
	}
	for (const auto& channel : channels) {
		for (const kuAnimBlend& slot : channel) {
			if (slot.FrameHasChanged(currentTime)) {
				return true;
			}
		}
	}
	return forceUpdate && IsAnimating(currentTime);
}

bool kuAnimator::CreateFrame(int currentTime, bool force) {
	const kuRenderModel* model = modelDef != nullptr ? modelDef->ModelHandle() : nullptr;
	if (model == nullptr || joints == nullptr) {
		return false;
	}
	if (!force && r_showSkelAnimator.GetInteger() == 0) {
		if (lastTransformTime == currentTime) {
			return false;
		}
		if (lastTransformTime != -1 && !stoppedAnimatingUpdate && !AFPoseCurrent(currentTime)) {
			bool allDone = true;
			for (const auto& channel : channels) {
				for (const kuAnimBlend& slot : channel) {
					if (!slot.IsDone(currentTime)) {
						allDone = false;
					}
				}
			}
			if (allDone) {
				return false;
			}
		}
	}
	lastTransformTime = currentTime;
	stoppedAnimatingUpdate = false;

	const bool debugInfo =
	    (entity != nullptr && entity->entityNumber == g_debugAnim.GetInteger()) || g_debugAnim.GetInteger() == -2;
	if (debugInfo) {
		gameLocal.Printf("---------------\n%d: entity '%s':\n", currentTime,
		                 entity != nullptr ? entity->GetName() : "");
		gameLocal.Printf("model '%s':\n", model->Name());
	}

	const int num = modelDef->NumJoints();
	if (num <= 0 || num > MD5_MAX_JOINTS || num > numJoints) {
		return false;
	}
	const kuJointQuat* defaultPose = AFPoseJoints.Num() != 0 ? AFPoseJointFrame.Ptr() : model->GetDefaultPose();
	if (defaultPose == nullptr) {
		return false;
	}
	alignas(16) kuJointQuat jointFrame[MD5_MAX_JOINTS];
	SIMDProcessor->Memcpy(jointFrame, defaultPose, num * static_cast<int>(sizeof(kuJointQuat)));

	bool hasAnim = false;
	float baseBlend = 0.0f;
	for (kuAnimBlend& slot : channels[ANIMCHANNEL_ALL]) {
		if (slot.BlendAnim(currentTime, ANIMCHANNEL_ALL, num, jointFrame, baseBlend, removeOriginOffset, false,
		                   debugInfo)) {
			hasAnim = true;
			if (baseBlend >= 1.0f) {
				break;
			}
		}
	}
	if (baseBlend < 1.0f) {
		for (int c = ANIMCHANNEL_TORSO; c <= ANIMCHANNEL_HEAD; c++) {
			if (modelDef->NumJointsOnChannel(c) == 0) {
				continue;
			}
			float blendWeight = baseBlend;
			for (kuAnimBlend& slot : channels[c]) {
				if (slot.BlendAnim(currentTime, c, num, jointFrame, blendWeight, removeOriginOffset, false,
				                   debugInfo)) {
					hasAnim = true;
					if (blendWeight >= 1.0f) {
						break;
					}
				}
			}
			if (debugInfo && AFPoseJoints.Num() == 0 && blendWeight == 0.0f) {
				gameLocal.Printf("%d: %s using default pose in model '%s'\n", currentTime, channelNames[c],
				                 model->Name());
			}
		}
	}
	if (modelDef->NumJointsOnChannel(ANIMCHANNEL_EYELIDS) != 0) {
		float blendWeight = baseBlend;
		for (kuAnimBlend& slot : channels[ANIMCHANNEL_EYELIDS]) {
			if (slot.BlendAnim(currentTime, ANIMCHANNEL_EYELIDS, num, jointFrame, blendWeight, removeOriginOffset, true,
			                   debugInfo)) {
				hasAnim = true;
				if (blendWeight >= 1.0f) {
					break;
				}
			}
		}
	}

	if (!BlendAFPose(jointFrame) && !hasAnim && jointMods.Num() == 0) {
		return false;
	}

	SIMDProcessor->ConvertJointQuatsToJointMats(joints, jointFrame, num);
	const int* parents = modelDef->JointParents();

	int i = 0;
	if (jointMods.Num() != 0 && jointMods[0]->jointnum == 0) {
		const jointMod_t* mod = jointMods[0];
		kuMat3 axis = JointAxis(joints[0]);
		kuVec3 origin = JointOrigin(joints[0]);
		switch (mod->transform_axis) {
			case JOINTMOD_LOCAL:
				axis = mod->mat * axis;
				break;
			case JOINTMOD_WORLD:
				axis = axis * mod->mat;
				break;
			case JOINTMOD_LOCAL_OVERRIDE:
			case JOINTMOD_WORLD_OVERRIDE:
				axis = mod->mat;
				break;
			default:
				break;
		}
		switch (mod->transform_pos) {
			case JOINTMOD_LOCAL:
				origin += mod->pos;
				break;
			case JOINTMOD_LOCAL_OVERRIDE:
			case JOINTMOD_WORLD:
			case JOINTMOD_WORLD_OVERRIDE:
				origin = mod->pos;
				break;
			default:
				break;
		}
		SetJoint(joints[0], axis, origin);
		i = 1;
	}
	joints[0].mat[3] += modelDef->GetVisualOffset().x;
	joints[0].mat[7] += modelDef->GetVisualOffset().y;
	joints[0].mat[11] += modelDef->GetVisualOffset().z;

	int first = 1;
	for (; i < jointMods.Num(); i++) {
		const jointMod_t* mod = jointMods[i];
		const int j = mod->jointnum;
		if (j >= num) {
			break;
		}
		if (j - 1 >= first) {
			SIMDProcessor->TransformJoints(joints, parents, first, j - 1);
		}
		first = j + 1;
		const kuMat3 parentAxis = JointAxis(joints[parents[j]]);
		const kuVec3 parentOrigin = JointOrigin(joints[parents[j]]);
		const kuMat3 localAxis = JointAxis(joints[j]);
		const kuVec3 localOrigin = JointOrigin(joints[j]);
		kuMat3 axis;
		switch (mod->transform_axis) {
			case JOINTMOD_LOCAL:
				axis = mod->mat * localAxis * parentAxis;
				break;
			case JOINTMOD_LOCAL_OVERRIDE:
				axis = mod->mat * parentAxis;
				break;
			case JOINTMOD_WORLD:
				axis = localAxis * parentAxis * mod->mat;
				break;
			case JOINTMOD_WORLD_OVERRIDE:
				axis = mod->mat;
				break;
			default:
				axis = localAxis * parentAxis;
				break;
		}
		kuVec3 origin;
		switch (mod->transform_pos) {
			case JOINTMOD_LOCAL:
				origin = (localOrigin + mod->pos) * parentAxis + parentOrigin;
				break;
			case JOINTMOD_LOCAL_OVERRIDE:
				origin = mod->pos * parentAxis + parentOrigin;
				break;
			case JOINTMOD_WORLD:
				origin = localOrigin * parentAxis + parentOrigin + mod->pos;
				break;
			case JOINTMOD_WORLD_OVERRIDE:
				origin = mod->pos;
				break;
			default:
				origin = localOrigin * parentAxis + parentOrigin;
				break;
		}
		SetJoint(joints[j], axis, origin);
	}
	if (first <= num - 1) {
		SIMDProcessor->TransformJoints(joints, parents, first, num - 1);
	}
	if (num & 1) {
		joints[num] = joints[num - 1];
	}
	return true;
}

bool kuAnimator::GetJointTransform(jointHandle_t jointHandle, int currentTime, kuVec3& offset, kuMat3& axis) {
	if (modelDef == nullptr || jointHandle < 0 || jointHandle >= modelDef->NumJoints() || jointHandle >= numJoints) {
		return false;
	}
	CreateFrame(currentTime, false);
	offset = JointOrigin(joints[jointHandle]);
	axis = JointAxis(joints[jointHandle]);
	return true;
}

bool kuAnimator::GetJointLocalTransform(jointHandle_t jointHandle, int currentTime, kuVec3& offset, kuMat3& axis) {
	if (!GetJointTransform(jointHandle, currentTime, offset, axis)) {
		return false;
	}
	if (jointHandle > 0) {
		const int parent = modelDef->JointParents()[jointHandle];
		const kuMat3 parentAxis = JointAxis(joints[parent]);
		const kuVec3 parentOrigin = JointOrigin(joints[parent]);
		const kuMat3 inverse = parentAxis.Transpose();
		axis = axis * inverse;
		offset = (offset - parentOrigin) * inverse;
	}
	return true;
}

jointHandle_t kuAnimator::GetJointHandle(const char* name) const {
	const kuRenderModel* model = ModelHandle();
	return model != nullptr ? model->GetJointHandle(name) : -1;
}

const char* kuAnimator::GetJointName(jointHandle_t handle) const {
	const kuRenderModel* model = ModelHandle();
	return model != nullptr ? model->GetJointName(handle) : "";
}

int kuAnimator::GetChannelForJoint(jointHandle_t joint) const {
	if (modelDef == nullptr) {
		gameLocal.Error("kuAnimator::GetChannelForJoint: NULL model");
	}
	if (joint < 0 || joint >= numJoints) {
		gameLocal.Error("kuAnimator::GetChannelForJoint: invalid joint num (%d)", joint);
	}
	return modelDef->GetJoint(joint)->channel;
}

jointHandle_t kuAnimator::GetFirstChild(const char* name) const {
	return GetFirstChild(GetJointHandle(name));
}

jointHandle_t kuAnimator::GetFirstChild(jointHandle_t jointnum) const {
	if (modelDef == nullptr) {
		return -1;
	}
	const kuList<modelDefJoint_t>& list = modelDef->Joints();
	for (const modelDefJoint_t& joint : list) {
		if (joint.parentNum == jointnum) {
			return joint.jointHandle;
		}
	}
	return jointnum;
}

void kuAnimator::GetOrigin(int currentTime, kuVec3& pos) const {
	pos.Zero();
	if (modelDef == nullptr || modelDef->ModelHandle() == nullptr || modelDef->NumJoints() == 0) {
		return;
	}
	float weight = 0.0f;
	for (const kuAnimBlend& slot : channels[ANIMCHANNEL_ALL]) {
		slot.BlendOrigin(currentTime, pos, weight, removeOriginOffset);
	}
	const int rootChannel = modelDef->GetJoint(0)->channel;
	if (rootChannel != ANIMCHANNEL_ALL) {
		for (const kuAnimBlend& slot : channels[rootChannel]) {
			slot.BlendOrigin(currentTime, pos, weight, removeOriginOffset);
		}
	}
	pos += modelDef->GetVisualOffset();
}

void kuAnimator::GetDelta(int fromtime, int totime, kuVec3& delta) const {
	delta.Zero();
	if (modelDef == nullptr || modelDef->ModelHandle() == nullptr || fromtime == totime || modelDef->NumJoints() == 0) {
		return;
	}
	float weight = 0.0f;
	for (const kuAnimBlend& slot : channels[ANIMCHANNEL_ALL]) {
		slot.BlendDelta(fromtime, totime, delta, weight);
	}
	const int rootChannel = modelDef->GetJoint(0)->channel;
	if (rootChannel != ANIMCHANNEL_ALL) {
		for (const kuAnimBlend& slot : channels[rootChannel]) {
			slot.BlendDelta(fromtime, totime, delta, weight);
		}
	}
}

bool kuAnimator::GetDeltaRotation(int fromtime, int totime, kuMat3& delta) const {
	delta.Identity();
	if (modelDef == nullptr || modelDef->ModelHandle() == nullptr || fromtime == totime || modelDef->NumJoints() == 0) {
		return false;
	}
	kuQuat q(0.0f, 0.0f, 0.0f, 1.0f);
	float weight = 0.0f;
	for (const kuAnimBlend& slot : channels[ANIMCHANNEL_ALL]) {
		slot.BlendDeltaRotation(fromtime, totime, q, weight);
	}
	const int rootChannel = modelDef->GetJoint(0)->channel;
	if (rootChannel != ANIMCHANNEL_ALL) {
		for (const kuAnimBlend& slot : channels[rootChannel]) {
			slot.BlendDeltaRotation(fromtime, totime, q, weight);
		}
	}
	if (weight > 0.0f) {
		delta = q.ToMat3();
		return true;
	}
	return false;
}

bool kuAnimator::GetBounds(int currentTime, kuBounds& bounds) {
	if (modelDef == nullptr || modelDef->ModelHandle() == nullptr) {
		return false;
	}
	int count = 0;
	if (AFPoseJoints.Num() != 0) {
		bounds = AFPoseBounds;
		count = 1;
	} else {
		bounds.Clear();
	}
	for (const auto& channel : channels) {
		for (const kuAnimBlend& slot : channel) {
			if (slot.AddBounds(currentTime, bounds, removeOriginOffset)) {
				count++;
			}
		}
	}
	if (count == 0) {
		if (!frameBounds.IsCleared()) {
			bounds = frameBounds;
			return true;
		}
		bounds.Zero();
		return false;
	}
	bounds.TranslateSelf(modelDef->GetVisualOffset());
	if (g_debugBounds.GetBool()) {
		const float x = bounds[1].x - bounds[0].x, y = bounds[1].y - bounds[0].y;
		if (x > 2048.0f || y > 2048.0f) {
			if (entity != nullptr) {
				gameLocal.Warning("big frameBounds on entity '%s' with model '%s': %f,%f", entity->GetName(),
				                  modelDef->ModelHandle()->Name(), x, y);
			} else {
				gameLocal.Warning("big frameBounds on model '%s': %f,%f", modelDef->ModelHandle()->Name(), x, y);
			}
		}
	}
	frameBounds = bounds;
	return true;
}
