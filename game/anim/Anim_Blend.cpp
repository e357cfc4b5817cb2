// Animations of model definitions and the frame commands they run as their frames are reached.

#include "game/anim/Anim_Blend.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "framework/Common.h"
#include "framework/console/CmdSystem.h"
#include "framework/decls/DeclManager.h"
#include "game/Entity.h"
#include "game/Game_local.h"
#include "game/ai/AI.h"
#include "game/world/Fx.h"
#include "kulib/Lexer.h"
#include "sound/SoundShader.h"

// Reads the frame commands of a model definition's animations, stores them by frame, and runs them
// on an entity as playback passes those frames. AddFrameCommand picks a reader by keyword from the
// tables, and the filled command goes into one flat list in frame order, with a lookup giving each
// frame's first command and count. CallFrameCommands walks the frames passed since the last call
// and sends each command on as an event, sound, script call or console text. The animations are
// shared with the library through reference counts, and a generation number tells whether those
// pointers may still be touched.
const char* const channelNames[ANIM_NumAnimChannels] = {"all", "torso", "legs", "head", "eyelids"};

namespace {

const int SSF_GLOBAL = 8;

// Channel and shader flags of the sound keywords, in kind order from FC_SOUND.
const struct {
	// The row number is the link to the command kind: parsing makes the kind as FC_SOUND plus the
	// row, and playback takes the row back as kind minus FC_SOUND. A row added or moved here needs
	// the same change in the order of the kinds.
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
	// The table is used in both directions: parsing goes from keyword to type, and
	// CallFrameCommand's default case goes from type to event. A command without arguments
	// therefore needs a row here and no case of its own.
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

// The returned text lives in errorText and lasts until the next call, so a caller that wants to
// keep it must copy it. Formatting goes to a local buffer first, and text beyond its 1024 bytes is
// cut.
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
	// An empty name is refused here because the loop below would accept it without testing a
	// character.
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

// Copies an animation for another model definition. The copy owns its own command texts and takes
// its own references on the shared animations.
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
		// The list copy brought over the source's text pointers. They are cleared before anything
		// is allocated, so that FreeCommands in the catch block deletes only texts made here and
		// not those the source still owns.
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
		// References are taken last, once nothing that can throw remains. When the source holds no
		// usable animation, the copy keeps names, flags and commands but has zero animations.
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

// Gives back the references and leaves the object empty. For example, an object stamped with
// generation 0 finds the library at 1 after a Shutdown; its pointers then lead to freed
// animations, so they are dropped without being followed.
void kuAnim::ReleaseAnims() {
	// the game's shut-down frees every animation while the declarations keep their model definitions
	if (generation == animationLib.Generation()) {
		for (int i = 0; i < numAnims; i++) {
			anims[i]->DecreaseRefs();
		}
	}
	// Every slot is cleared, not just the first numAnims, because MD5Anim hands out any slot in
	// range and relies on unused ones being null.
	for (int i = 0; i < ANIM_MaxSyncedAnims; i++) {
		anims[i] = nullptr;
	}
	numAnims = 0;
	// The new stamp covers whatever SetAnim stores next; with the old one, those references would
	// be skipped at the next release.
	generation = animationLib.Generation();
}

// The only place where stored command texts are deleted; commands without one hold null, which
// delete accepts. The three lists go together, since the lookup and the warned list hold positions
// in frameCommands.
void kuAnim::FreeCommands() {
	for (int i = 0; i < frameCommands.Num(); i++) {
		delete frameCommands[i].string;
	}
	frameCommands.Clear();
	frameLookup.Clear();
	warnedDirectDamage.Clear();
}

// Replaces everything the object held. Flags and frame commands are reset too, so they must be set
// after this call. The caller keeps num within ANIM_MaxSyncedAnims and passes no null among the
// first num entries.
void kuAnim::SetAnim(const kuDeclModelDef* modelDef, const char* sourcename, const char* animname, int num,
                     const kuMD5Anim* md5anims[ANIM_MaxSyncedAnims]) {
	this->modelDef = modelDef;
	// Releasing first is fine even if the same animations come back in: DecreaseRefs only lowers a
	// count, and the freeing of unused animations is a separate step of the library.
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

// A slot in range but beyond numAnims gives null as well, so callers must test the result.
const kuMD5Anim* kuAnim::MD5Anim(int num) const {
	if (Synced(0) == nullptr || num < 0 || num >= ANIM_MaxSyncedAnims) {
		return nullptr;
	}
	return anims[num];
}

// Length, frame count and movement are all answered from the first synced animation; without one
// they are zero.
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
		// The output is written on failure too, so a caller that ignores the result works with a
		// zero offset.
		offset.Zero();
		return false;
	}
	anims[animNum]->GetOrigin(offset, time, cyclecount);
	return true;
}

bool kuAnim::GetOriginRotation(kuQuat& rotation, int animNum, int currentTime, int cyclecount) const {
	if (animNum < 0 || animNum >= ANIM_MaxSyncedAnims || Synced(animNum) == nullptr) {
		// The identity rotation, so that a caller ignoring the result turns nothing.
		rotation = kuQuat(0.0f, 0.0f, 0.0f, 1.0f);
		return false;
	}
	anims[animNum]->GetOriginRotation(rotation, currentTime, cyclecount);
	return true;
}

namespace {

const char* const END_OF_LINE = "Unexpected end of line";

// The rest of a frame command's line: the arguments after its keyword, read one at a time into token.
struct frameCommandLine_t {
	kuLexer& src;
	const kuDeclModelDef* modelDef;
	// Each Next() without an argument overwrites this, so anything needed from one word must be
	// taken before the next is read.
	kuToken token;

	// Reading stops at the end of the line, so a missing argument is reported instead of taking
	// the first word of the next line.
	bool Next(kuToken& argument) { return src.ReadTokenOnLine(&argument); }
	bool Next() { return Next(token); }
	const modelDefJoint_t* Joint() const { return modelDef->FindJoint(token.c_str()); }
};

// What each keyword's arguments make of fc (whose kind is already set): null when it is read, else the
// error text. The argument texts are taken last, so that an error leaves nothing to free.
using frameCommandParser_t = const char* (*)(frameCommandLine_t& line, frameCommand_t& fc);

// ---- script calls and plain names

const char* ParseName(frameCommandLine_t& line, frameCommand_t& fc) {
	if (!line.Next()) {
		return END_OF_LINE;
	}
	// The name is stored unchecked; whether it leads to anything shows only when the frame is
	// reached. The copy belongs to the command, and FreeCommands deletes it once the command is in
	// the list.
	fc.string = new kuStr(line.token);
	return nullptr;
}

const char* ParseScriptFunction(frameCommandLine_t& line, frameCommand_t& fc) {
	if (!line.Next()) {
		return END_OF_LINE;
	}
	// The function is resolved once, here, and the command keeps the pointer. "object_call"
	// instead keeps a name, which is passed on with the entity each time.
	fc.function = gameLocal.program.FindFunction(line.token.c_str());
	if (fc.function == nullptr) {
		return ErrorText("Function '%s' not found", line.token.c_str());
	}
	return nullptr;
}

const char* ParseEvent(frameCommandLine_t& line, frameCommand_t& fc) {
	if (!line.Next()) {
		return END_OF_LINE;
	}
	const kuEventDef* ev = kuEventDef::FindEvent(line.token.c_str());
	if (ev == nullptr) {
		return ErrorText("Event '%s' not found", line.token.c_str());
	}
	// CallFrameCommand sends the event with no arguments, so one that expects some is refused
	// while the definition is read.
	if (ev->GetNumArgs() != 0) {
		return ErrorText("Event '%s' has arguments", line.token.c_str());
	}
	fc.string = new kuStr(line.token);
	return nullptr;
}

// ---- sounds, skins and effects

const char* ParseSound(frameCommandLine_t& line, frameCommand_t& fc) {
	if (!line.Next()) {
		return END_OF_LINE;
	}
	// Names starting with "snd_" stay text, which the entity's StartSound resolves at playback;
	// other names become a shader now. Just one of string and soundShader is set, and
	// StartFrameSound chooses by whether string is null.
	if (line.token.Cmpn("snd_", 4) == 0) {
		fc.string = new kuStr(line.token);
	} else {
		fc.soundShader = declManager->FindSound(line.token.c_str());
		// An unknown shader is only a warning: the command is kept and plays the defaulted
		// declaration.
		if (fc.soundShader->GetState() == DS_DEFAULTED) {
			gameLocal.Warning("Sound '%s' not found", line.token.c_str());
		}
	}
	return nullptr;
}

const char* ParseSkin(frameCommandLine_t& line, frameCommand_t& fc) {
	if (!line.Next()) {
		return END_OF_LINE;
	}
	// "none" is stored as a null skin, which is a valid command: playback passes the null to
	// SetSkin.
	if (line.token == "none") {
		fc.skin = nullptr;
	} else {
		fc.skin = declManager->FindSkin(line.token.c_str());
		if (fc.skin == nullptr) {
			return ErrorText("Skin '%s' not found", line.token.c_str());
		}
	}
	return nullptr;
}

// Returns null when the particle exists and the error text when it does not, so callers pass on a
// non-null result as their own error.
const char* MissingParticle(const kuToken& name) {
	if (declManager->FindType(DECL_PARTICLE, name.c_str(), true) == nullptr) {
		return ErrorText("Particle '%s' not found", name.c_str());
	}
	return nullptr;
}

const char* ParseSmokeParticle(frameCommandLine_t& line, frameCommand_t& fc) {
	if (!line.Next()) {
		return END_OF_LINE;
	}
	if (const char* error = MissingParticle(line.token)) {
		return error;
	}
	fc.string = new kuStr(line.token);
	return nullptr;
}

const char* ParseFx(frameCommandLine_t& line, frameCommand_t& fc) {
	if (!line.Next()) {
		return END_OF_LINE;
	}
	if (declManager->FindType(DECL_FX, line.token.c_str(), true) == nullptr) {
		return ErrorText("fx '%s' not found", line.token.c_str());
	}
	fc.string = new kuStr(line.token);
	return nullptr;
}

// ---- attacks

const char* ParseEntityDef(frameCommandLine_t& line, frameCommand_t& fc) {
	if (!line.Next()) {
		return END_OF_LINE;
	}
	// The definition is looked up only to prove the name; the command keeps the name, because that
	// is what the attack events take.
	if (gameLocal.FindEntityDef(line.token.c_str(), false) == nullptr) {
		return ErrorText("Unknown entityDef '%s'", line.token.c_str());
	}
	fc.string = new kuStr(line.token);
	return nullptr;
}

const char* ParseMissileJoint(frameCommandLine_t& line, frameCommand_t& fc) {
	if (!line.Next()) {
		return END_OF_LINE;
	}
	// a muzzle flash may name no joint
	if ((fc.type != FC_MUZZLEFLASH || line.token.Length() != 0) && line.Joint() == nullptr) {
		return ErrorText("Joint '%s' not found", line.token.c_str());
	}
	// The joint is kept by name here, unlike the commands that go through ReadJointThenArgument,
	// which keep its handle in index.
	fc.string = new kuStr(line.token);
	return nullptr;
}

const char* ParseProjectile(frameCommandLine_t& line, frameCommand_t& fc) {
	if (!line.Next()) {
		return END_OF_LINE;
	}
	// the manager hands out no object for a definition nothing used yet: such a one is looked up in full
	if (declManager->FindDeclWithoutParsing(DECL_ENTITYDEF, line.token.c_str(), false) == nullptr &&
	    declManager->FindType(DECL_ENTITYDEF, line.token.c_str(), false) == nullptr) {
		return "Unknown projectile def";
	}
	fc.string = new kuStr(line.token);
	return nullptr;
}

// ---- commands on a joint: a joint that must exist, then the argument after it in token

const char* ReadJointThenArgument(frameCommandLine_t& line, frameCommand_t& fc) {
	if (!line.Next()) {
		return END_OF_LINE;
	}
	// The joint must be looked up before the next read, which replaces its name in token.
	const modelDefJoint_t* jointDef = line.Joint();
	if (jointDef == nullptr) {
		return ErrorText("Joint '%s' not found", line.token.c_str());
	}
	if (!line.Next()) {
		return END_OF_LINE;
	}
	fc.index = jointDef->jointHandle;
	return nullptr;
}

const char* ParseFireAtTarget(frameCommandLine_t& line, frameCommand_t& fc) {
	if (const char* error = ReadJointThenArgument(line, fc)) {
		return error;
	}
	// The second argument is stored without a lookup; only the joint is checked here.
	fc.string = new kuStr(line.token);
	return nullptr;
}

const char* ParseTriggerFx(frameCommandLine_t& line, frameCommand_t& fc) {
	if (const char* error = ReadJointThenArgument(line, fc)) {
		return error;
	}
	if (declManager->FindType(DECL_FX, line.token.c_str(), false) == nullptr) {
		return "Unknown FX def";
	}
	fc.string = new kuStr(line.token);
	return nullptr;
}

const char* ParseStartEmitter(frameCommandLine_t& line, frameCommand_t& fc) {
	// The line gives emitter, joint, particle in that order. The emitter needs a token of its own,
	// as reading the joint and particle overwrites line.token.
	kuToken emitter;
	if (!line.Next(emitter)) {
		return END_OF_LINE;
	}
	if (const char* error = ReadJointThenArgument(line, fc)) {
		return error;
	}
	if (const char* error = MissingParticle(line.token)) {
		return error;
	}
	// A command has room for one text, so both names share it with a blank between: emitter
	// "flame" and particle "smoke" become "flame smoke". CallFrameCommand splits it at the first
	// blank.
	fc.string = new kuStr(emitter + " " + line.token);
	return nullptr;
}

// ---- switches

const char* ParseLeg(frameCommandLine_t& line, frameCommand_t& fc) {
	if (!line.Next()) {
		return END_OF_LINE;
	}
	// atoi gives 0 for a word that does not start with a number, so such a word selects index 0.
	fc.index = atoi(line.token.c_str());
	return nullptr;
}

// The file name is optional: without one the command stops what it started.
const char* ParseFileName(frameCommandLine_t& line, frameCommand_t& fc) {
	// A missing name is no error: string stays null, and playback tests for that to choose the
	// stopping form of the console command.
	if (line.Next()) {
		if (!PlainFileName(line.token.c_str())) {
			return ErrorText("Invalid file name '%s'", line.token.c_str());
		}
		fc.string = new kuStr(line.token);
	}
	return nullptr;
}

// Keywords of the commands with arguments besides the sounds, and the kind and reader of each.
const struct {
	// To add a command with arguments, add a row here and a case in CallFrameCommand; the default
	// case there only knows the commands without arguments.
	const char* keyword;
	frameCommandType_t type;
	frameCommandParser_t parse;
} argumentCommands[] = {
    {"call", FC_SCRIPTFUNCTION, &ParseScriptFunction},
    {"object_call", FC_SCRIPTFUNCTIONOBJECT, &ParseName},
    {"event", FC_EVENTFUNCTION, &ParseEvent},
    {"skin", FC_SKIN, &ParseSkin},
    {"trigger", FC_TRIGGER, &ParseName},
    {"triggerSmokeParticle", FC_TRIGGER_SMOKE_PARTICLE, &ParseSmokeParticle},
    {"melee", FC_MELEE, &ParseEntityDef},
    {"direct_damage", FC_DIRECTDAMAGE, &ParseEntityDef},
    {"attack_begin", FC_BEGINATTACK, &ParseEntityDef},
    {"muzzle_flash", FC_MUZZLEFLASH, &ParseMissileJoint},
    {"create_missile", FC_CREATEMISSILE, &ParseMissileJoint},
    {"launch_missile", FC_LAUNCHMISSILE, &ParseMissileJoint},
    {"fire_missile_at_target", FC_FIREMISSILEATTARGET, &ParseFireAtTarget},
    {"fx", FC_FX, &ParseFx},
    {"enableLegIK", FC_ENABLE_LEG_IK, &ParseLeg},
    {"disableLegIK", FC_DISABLE_LEG_IK, &ParseLeg},
    {"recordDemo", FC_RECORDDEMO, &ParseFileName},
    {"aviGame", FC_AVIGAME, &ParseFileName},
    {"launch_projectile", FC_LAUNCH_PROJECTILE, &ParseProjectile},
    {"trigger_fx", FC_TRIGGER_FX, &ParseTriggerFx},
    {"start_emitter", FC_START_EMITTER, &ParseStartEmitter},
    {"stop_emitter", FC_STOP_EMITTER, &ParseName},
};

// Reads the command whose keyword is in line.token into fc: null when it is read, else the error text.
const char* ParseFrameCommand(frameCommandLine_t& line, frameCommand_t& fc) {
	for (const auto& command : argumentCommands) {
		if (line.token == command.keyword) {
			// The kind is set before the reader runs because some readers share code and look at
			// it, as ParseMissileJoint does.
			fc.type = command.type;
			return command.parse(line, fc);
		}
	}
	for (int i = 0; i < static_cast<int>(sizeof(soundCommands) / sizeof(soundCommands[0])); i++) {
		if (line.token == soundCommands[i].keyword) {
			// The row gives the kind: "sound_body" is row 3 and becomes FC_SOUND + 3.
			fc.type = static_cast<frameCommandType_t>(FC_SOUND + i);
			return ParseSound(line, fc);
		}
	}
	for (const plainCommand_t& plain : plainCommands) {
		if (line.token == plain.keyword) {
			fc.type = plain.type;
			return nullptr;
		}
	}
	return ErrorText("Unknown command '%s'", line.token.c_str());
}

}  // namespace

const char* kuAnim::AddFrameCommand(const kuDeclModelDef* modelDef, int framenum, kuLexer& src, const kuDict* def) {
	// the model definition numbers frames from 1
	if (Synced(0) == nullptr || framenum < 1 || framenum > anims[0]->NumFrames()) {
		return ErrorText("Frame %d out of range", framenum);
	}
	// From here on frames count from 0, so the definition's frame 1 is slot 0 of the lookup.
	// Warnings at playback add the 1 back.
	framenum--;

	frameCommandLine_t line{src, modelDef, {}};
	if (!line.Next()) {
		return END_OF_LINE;
	}
	frameCommand_t fc;
	// Fields a reader does not set must be null or 0, since playback tests string for null to tell
	// the forms of the sound and console commands apart.
	memset(&fc, 0, sizeof(fc));
	fc.string = nullptr;
	if (const char* error = ParseFrameCommand(line, fc)) {
		return error;
	}

	// The lookup is made with the first command that parses, so an animation without commands has
	// none and CallFrameCommands returns at once.
	if (frameLookup.Num() == 0) {
		frameLookup.SetGranularity(1);
		try {
			frameLookup.SetNum(anims[0]->NumFrames());
		} catch (...) {
			// Until the command is in the list nothing else owns its text, so it is freed here
			// before the exception goes on.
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
	// Suppose frame 0 holds two commands and frame 3 one, so frame 3 starts at 2. Another command
	// for frame 0 gets index 0 + 2 = 2, and frame 3 must then start at 3. Commands of one frame
	// thus run in the order they were added.
	try {
		frameCommands.Insert(fc, index);
	} catch (...) {
		delete fc.string;
		throw;
	}
	// Frames without commands are shifted too, because their firstCommand is where their first
	// command will be inserted.
	for (int i = framenum + 1; i < frameLookup.Num(); i++) {
		frameLookup[i].firstCommand++;
	}
	frameLookup[framenum].num++;
	// Warned commands are remembered by list position, so those at or behind the insertion point
	// move along: with a new command at 2, a warned 2 becomes 3 and a warned 1 stays.
	for (int& warned : warnedDirectDamage) {
		if (warned >= index) {
			warned++;
		}
	}
	return nullptr;
}

namespace {

void StartFrameSound(kuEntity* ent, const frameCommand_t& command, const char* animName, int frame) {
	const auto& sound = soundCommands[command.type - FC_SOUND];
	// Chatter is dropped silently when the entity does not allow it; the other sound kinds are not
	// asked.
	if (command.type == FC_SOUND_CHATTER && !ent->CanPlayChatterSounds()) {
		return;
	}
	if (command.string == nullptr) {
		ent->StartSoundShader(command.soundShader, sound.channel, sound.flags, false, nullptr);
	} else if (!ent->StartSound(command.string->c_str(), sound.channel, sound.flags, false, nullptr)) {
		// Only sounds kept by name are reported here; an unknown shader was already reported when
		// the command was read.
		gameLocal.Warning(
		    "Framecommand '%s' on entity '%s', anim '%s', frame %d: Could not find "
		    "sound '%s'",
		    sound.keyword, ent->GetName(), animName, frame + 1, command.string->c_str());
	}
}

void TriggerFrameTarget(kuEntity* ent, const frameCommand_t& command, const char* animName, int frame) {
	// The target is looked up by name each time the frame is reached, so it may appear or vanish
	// during play; a missing one costs a warning and nothing else.
	kuEntity* target = gameLocal.FindEntity(command.string->c_str());
	if (target == nullptr) {
		gameLocal.Warning(
		    "Framecommand 'trigger' on entity '%s', anim '%s', frame %d: Could not "
		    "find entity '%s'",
		    ent->GetName(), animName, frame + 1, command.string->c_str());
		return;
	}
	const bool single = !common->IsMultiplayer();
	int oldTimeGroup = 0;
	if (single) {
		// The current time group is worked out from the clock: if the game time equals the slow
		// group's time it is group 0, otherwise 1. It has to be noted before the target's group is
		// selected, as that is what gets restored at the end.
		oldTimeGroup = gameLocal.time != gameLocal.slowTimeGroup.time ? 1 : 0;
		gameLocal.SelectTimeGroup(target->timeGroup);
	}
	target->Signal(SIGNAL_TRIGGERED);
	target->ProcessEvent(&EV_Activate, ent);
	target->TriggerGuis();
	if (single) {
		gameLocal.SelectTimeGroup(oldTimeGroup);
	}
}

}  // namespace

// Runs the commands of the frames after from, up to and including to, wrapping at the end. With 10
// frames, from 8 and to 1 runs frames 9, 0 and 1. From -1 starts with frame 0, and equal values
// run nothing.
void kuAnim::CallFrameCommands(kuEntity* ent, int from, int to) const {
	if (frameLookup.Num() == 0 || Synced(0) == nullptr) {
		return;
	}
	// a reload may have changed the frame count since the index was made: the walk stays within the current
	// count and reads the index only within its own
	const int numFrames = anims[0]->NumFrames();
	// The walk ends only by meeting to, so to must be a frame that exists; a negative one would
	// never be reached.
	if (numFrames <= 0 || to < 0) {
		return;
	}
	if (to >= numFrames) {
		to = numFrames - 1;
	}
	// An unusable start becomes -1, so the walk begins at frame 0. With both ends in range it
	// takes at most numFrames steps.
	if (from < -1 || from >= numFrames) {
		from = -1;
	}

	int frame = from;
	while (frame != to) {
		// Stepping before running is what leaves out from, whose commands belong to the previous
		// call.
		frame++;
		if (frame >= numFrames) {
			frame = 0;
		}
		if (frame >= frameLookup.Num()) {
			// A frame beyond the lookup has no commands, but the walk goes on, since to or the
			// wrap may still lie ahead.
			continue;
		}
		const int first = frameLookup[frame].firstCommand;
		const int last = std::min(first + frameLookup[frame].num, frameCommands.Num());
		for (int index = first; index < last; index++) {
			CallFrameCommand(ent, frameCommands[index], index, frame);
		}
	}
}

// Carries out one command. Here frame counts from 0, and index is the command's position in
// frameCommands, needed only to remember which direct_damage commands have warned.
void kuAnim::CallFrameCommand(kuEntity* ent, const frameCommand_t& command, int index, int frame) const {
	switch (command.type) {
		case FC_SCRIPTFUNCTION:
			gameLocal.CallFrameCommand(ent, command.function);
			break;
		case FC_SCRIPTFUNCTIONOBJECT:
			gameLocal.CallObjectFrameCommand(ent, command.string->c_str());
			break;
		case FC_EVENTFUNCTION: {
			// The command holds only the event's name, so it is looked up again on each run; a
			// name no longer found sends nothing.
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
		case FC_SOUND_CHATTER:
			StartFrameSound(ent, command, FullName(), frame);
			break;
		case FC_SKIN:
			ent->SetSkin(command.skin);
			break;
		case FC_TRIGGER:
			TriggerFrameTarget(ent, command, FullName(), frame);
			break;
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
				// One warning per command until the commands are freed. A copied kuAnim starts
				// with an empty list and warns for itself.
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
			// The handle stored at parsing is turned back into a name, because the event takes the
			// joint by name.
			ent->ProcessEvent(&AI_FireMissileAtTarget, modelDef->GetJointName(command.index), command.string->c_str());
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
				// The text runs at once, inside this call. The name has passed PlainFileName, so
				// it stays a single argument.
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
			// For "flame smoke" blank is 5: the left 5 characters give "flame", and 11 - 5 - 1 = 5
			// characters from the right give "smoke".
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
			// Commands without arguments are found by kind in their table; a kind with no row
			// there sends nothing.
			for (const plainCommand_t& plain : plainCommands) {
				if (plain.type == command.type) {
					ent->ProcessEvent(plain.event);
				}
			}
			break;
	}
}

// Finds the first command of a kind in frame order and returns its frame, counted from 0, or -1.
// The pointer given back leads into frameCommands, so it holds only until commands are added or
// freed.
int kuAnim::FindFrameForFrameCommand(frameCommandType_t framecommand, const frameCommand_t** command) const {
	if (frameCommands.Num() == 0) {
		// Callers should go by the returned -1: with no commands at all, *command is left as it
		// was, while a search that finds nothing sets it to null.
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
