/*
 * Turns spawn arguments into a light of the render world and keeps it in step with the entity's
 * physics, brightness level, fades, breaking and network state. The full colour is held apart from
 * the shown one: a change of level or colour scales the full colour by level over level count,
 * writes the result to the light and the model, and hands both to the render world. Each Think
 * runs the fade, then physics, then Present, which rebuilds the placement while TF_VISUALS is set.
 * On clients a snapshot sets a target colour and ClientThink blends towards it.
 */
#include "game/world/Light.h"

#include <cmath>
#include <cstring>

#include "framework/Common.h"
#include "framework/console/CVarSystem.h"
#include "framework/decls/DeclManager.h"
#include "game/GameEdit.h"
#include "game/Game_local.h"
#include "game/SaveGame.h"
#include "game/physics/Clip.h"
#include "game/script/Script_Thread.h"
#include "kulib/BitMsg.h"
#include "kulib/math/Math.h"
#include "renderer/models/Model.h"
#include "renderer/models/ModelManager.h"
#include "renderer/world/RenderWorld.h"
#include "sound/SoundShader.h"
#include "sound/sound.h"

// the entity base's, which the light answers with its own handlers
extern const kuEventDef EV_PostSpawn;
extern const kuEventDef EV_Hide;
extern const kuEventDef EV_Show;

namespace {

// The second argument lists the argument types in order and the third gives the result type; they
// have to agree with the handler bound to the event in the class declaration below.
const kuEventDef EV_Light_SetShader("setShader", "s");
const kuEventDef EV_Light_GetLightParm("getLightParm", "d", 'f');
const kuEventDef EV_Light_SetLightParm("setLightParm", "df");
const kuEventDef EV_Light_SetLightParms("setLightParms", "ffff");
const kuEventDef EV_Light_SetRadiusXYZ("setRadiusXYZ", "fff");
const kuEventDef EV_Light_SetRadius("setRadius", "f");
const kuEventDef EV_Light_On("On", nullptr);
const kuEventDef EV_Light_Off("Off", nullptr);
const kuEventDef EV_Light_FadeOut("fadeOutLight", "f");
const kuEventDef EV_Light_FadeIn("fadeInLight", "f");

// The same slot as the "shaderParm4" key: a start time in negative seconds.
const int PARM_TIMEOFFSET = 4;
// IsBroken in the header tests this slot by its plain number, so the two must change together.
const int PARM_BROKEN = 7;
// Bounds the script's access to the parameters: indices 0 to 11 pass.
const int MAX_LIGHT_PARMS = 12;
const int CONTENTS_SOLID_FLAG = 1;

// A row of an axis read from a map is made exact where it is nearly a unit axis.
void FixDegenerateRow(kuVec3& v) {
	// Zero counts as negative here, so a row of three zeros leaves the first branch as (0, 0, -1).
	auto sign = [](float f) { return f > 0.0f ? 1.0f : -1.0f; };
	// The first three tests catch rows with two exact zeros, whatever the length of the third
	// part: (0, 0, 0.9999) becomes (0, 0, 1). The last three catch rows with one part at exactly 1
	// or -1 and noise in the others: (1, 0.00001, 0) becomes (1, 0, 0). Other rows stay as they
	// are.
	if (v.x == 0.0f && v.y == 0.0f) {
		v.z = sign(v.z);
	} else if (v.x == 0.0f && v.z == 0.0f) {
		v.y = sign(v.y);
	} else if (v.y == 0.0f && v.z == 0.0f) {
		v.x = sign(v.x);
	} else if (std::fabs(v.x) == 1.0f) {
		v.y = v.z = 0.0f;
	} else if (std::fabs(v.y) == 1.0f) {
		v.x = v.z = 0.0f;
	} else if (std::fabs(v.z) == 1.0f) {
		v.x = v.y = 0.0f;
	}
}

// A snapshot's value, or the one held when it is not a number.
float Finite(float value, float previous) {
	// Infinities are refused as well as NaN.
	return std::isfinite(value) ? value : previous;
}

}  // namespace

// The struct is filled from the dictionary alone. Target, up and right decide the kind: none of
// them makes a point light, all three a projected one. With one or two the function reports the
// light and returns early, leaving axis, colour and material zeroed.
void kuGameEdit::ParseSpawnArgsToRenderLight(const kuDict* args, renderLight_s* renderLight) {
	memset(renderLight, 0, sizeof(*renderLight));
	// The light's own place wins over the entity's, so a lamp model and its light can stand apart.
	if (!args->GetVector("light_origin", "", renderLight->origin)) {
		args->GetVector("origin", "", renderLight->origin);
	}
	const bool gotTarget = args->GetVector("light_target", "", renderLight->projTarget);
	const bool gotUp = args->GetVector("light_up", "", renderLight->projUp);
	const bool gotRight = args->GetVector("light_right", "", renderLight->projRight);
	args->GetVector("light_start", "0 0 0", renderLight->projStart);
	// Without an end of its own the projection stops at the target.
	if (!args->GetVector("light_end", "", renderLight->projEnd)) {
		renderLight->projEnd = renderLight->projTarget;
	}
	if (!gotTarget && !gotUp && !gotRight) {
		renderLight->isPointLight = true;
		args->GetVector("light_center", "0 0 0", renderLight->pointCenter);
		// Three separate radii win over the single "light" number. With just "light" "200" the
		// radius is (200, 200, 200); with neither key it is 300 each way.
		if (!args->GetVector("light_radius", "300 300 300", renderLight->pointRadius)) {
			const float radius = args->GetFloat("light", "300");
			renderLight->pointRadius = kuVec3(radius, radius, radius);
		}
	} else if (!(gotTarget && gotUp && gotRight)) {
		gameLocal.Printf("Light at (%f,%f,%f) has bad target info\n", renderLight->origin.x, renderLight->origin.y,
		                 renderLight->origin.z);
		return;
	}

	kuMat3 axis;
	// The first source found wins: the light's own rotation, the entity's rotation, then a plain
	// yaw angle.
	if (!args->GetMatrix("light_rotation", "1 0 0 0 1 0 0 0 1", axis) &&
	    !args->GetMatrix("rotation", "1 0 0 0 1 0 0 0 1", axis)) {
		float angle = args->GetFloat("angle", "0");
		// Wraps into 0 to 360: -90 has floor(-0.25) = -1 and becomes 270, while 725 has
		// floor(2.01) = 2 and becomes 5.
		if (angle < 0.0f || angle >= 360.0f) {
			angle -= std::floor(angle / 360.0f) * 360.0f;
		}
		axis = kuAngles(0.0f, angle, 0.0f).ToMat3();
	}
	for (int i = 0; i < 3; i++) {
		FixDegenerateRow(axis[i]);
	}
	renderLight->axis = axis;

	const kuVec3 color = args->GetVector("_color", "1 1 1");
	renderLight->materialParms[SHADERPARM_RED] = color.x;
	renderLight->materialParms[SHADERPARM_GREEN] = color.y;
	renderLight->materialParms[SHADERPARM_BLUE] = color.z;
	renderLight->materialParms[SHADERPARM_ALPHA] = args->GetFloat("shaderParm3", "1");
	// At a game time of 5000 ms the default is -5, so time plus offset is zero at this moment.
	if (!args->GetFloat("shaderParm4", "0", renderLight->materialParms[PARM_TIMEOFFSET])) {
		// a light without its own start starts now
		renderLight->materialParms[PARM_TIMEOFFSET] = -(static_cast<float>(gameLocal.time) * kuMath::M_MS2SEC);
	}
	// Slot 7 is also the broken flag, so a map that sets "shaderParm7" to 1 makes a light that
	// counts as broken from the start. Slots 8 to 11 keep the zero from the memset.
	for (int i = 5; i <= 7; i++) {
		renderLight->materialParms[i] = args->GetFloat(va("shaderParm%i", i), "0");
	}
	renderLight->noShadowCasting = args->GetBool("noshadows", "0");
	renderLight->noSpecularLighting = args->GetBool("nospecular", "0");
	renderLight->isParallel = args->GetBool("parallel", "0");
	renderLight->material = declManager->FindMaterial(args->GetString("texture", "lights/squarelight1"), false);
}

// Activation by another entity goes through Event_ToggleOnOff with its count and level steps; the
// script's On and Off act directly. EV_PostSpawn is the event Spawn posts to itself.
CLASS_DECLARATION(kuEntity, kuLight)
EVENT(EV_Light_SetShader, kuLight::Event_SetShader)
EVENT(EV_Light_GetLightParm, kuLight::Event_GetLightParm)
EVENT(EV_Light_SetLightParm, kuLight::Event_SetLightParm)
EVENT(EV_Light_SetLightParms, kuLight::Event_SetLightParms)
EVENT(EV_Light_SetRadiusXYZ, kuLight::Event_SetRadiusXYZ)
EVENT(EV_Light_SetRadius, kuLight::Event_SetRadius)
EVENT(EV_Hide, kuLight::Event_Hide)
EVENT(EV_Show, kuLight::Event_Show)
EVENT(EV_Light_On, kuLight::Event_On)
EVENT(EV_Light_Off, kuLight::Event_Off)
EVENT(EV_Activate, kuLight::Event_ToggleOnOff)
EVENT(EV_PostSpawn, kuLight::Event_SetSoundHandles)
EVENT(EV_Light_FadeOut, kuLight::Event_FadeOut)
EVENT(EV_Light_FadeIn, kuLight::Event_FadeIn)
END_CLASS

kuLight::kuLight()
    : lightOffset(vec3_origin),
      lightOffsetAxis(mat3_identity),
      lightDefHandle(-1),
      levelCount(0),
      level(0),
      fullColor(vec3_origin),
      snapshotColorFrom(vec3_origin),
      snapshotColorTo(vec3_origin),
      breakWhenActivated(false),
      activationsPerToggle(0),
      activationCount(0),
      soundSourceLight(nullptr),
      fadeStartColor(1.0f, 1.0f, 1.0f, 1.0f),
      fadeEndColor(1.0f, 1.0f, 1.0f, 1.0f),
      fadeStartTime(0),
      fadeEndTime(0),
      soundStoppedByOff(false) {
	// A plain struct without initialisers of its own would hold stray pointers until Spawn or
	// Restore fills it.
	memset(&renderLight, 0, sizeof(renderLight));
}

kuLight::~kuLight() {
	// Called here because a virtual call from the base destructor would no longer reach this
	// class's override.
	FreeLightDef();
}

// The order matters: Off, used below for lights that start dark, scales fullColor by level over
// levelCount, so the parse, the full colour and the level count have to be in place first.
void kuLight::Spawn() {
	kuGameEdit parser;
	parser.ParseSpawnArgsToRenderLight(&spawnArgs, &renderLight);

	// the light keeps its place and turn in the frame of its physics, so it rides a mover it is bound to
	const kuVec3 toLight = renderLight.origin - GetPhysics()->GetOrigin();
	const kuMat3& physicsAxis = GetPhysics()->GetAxis();
	// The dot products turn the world offset into the physics frame. With the physics turned 90
	// degrees, its first row is (0, 1, 0), and a light 10 units along world y gets the offset (10,
	// 0, 0). Present multiplies by the axis to go back.
	lightOffset = kuVec3(physicsAxis[0] * toLight, physicsAxis[1] * toLight, physicsAxis[2] * toLight);
	// For a rotation the transpose is the inverse, so multiplying this by the physics axis later
	// gives the light's world axis again.
	lightOffsetAxis = renderLight.axis * physicsAxis.Transpose();

	fullColor.Set(renderLight.materialParms[SHADERPARM_RED], renderLight.materialParms[SHADERPARM_GREEN],
	              renderLight.materialParms[SHADERPARM_BLUE]);
	// Both ends equal the full colour, so ClientThink has nothing to blend until a snapshot brings
	// another target.
	snapshotColorFrom = fullColor;
	snapshotColorTo = fullColor;

	levelCount = spawnArgs.GetInt("levels", "1");
	// A light begins at its brightest level; zero means off.
	level = levelCount;
	if (levelCount < 1) {
		gameLocal.Error("Invalid light level set on entity #%d(%s)", entityNumber, GetName());
	}

	const char* cursed = spawnArgs.GetString("mat_cursed");
	if (cursed[0] != '\0') {
		declManager->FindMaterial(cursed);
	}

	lightDefHandle = -1;
	renderEntity.referenceMaterial = renderLight.material;
	renderLight.prelitShadowModel = nullptr;
	// The shadow model is found by the entity's name: "light_1" looks for "_prelight_light_1".
	// When there is none the pointer stays null.
	if (name.Length() > 0 && renderModelManager != nullptr) {
		renderLight.prelitShadowModel = renderModelManager->CheckModel(va("_prelight_%s", name.c_str()));
	}

	if (spawnArgs.GetBool("start_off")) {
		Off();
	}
	// In flag games with si_midnight set on the server, lights start dark unless the map exempts
	// them with "midnight_override".
	if (common->IsMultiplayer() && gameLocal.mpGame.IsGametypeFlagBased() &&
	    gameLocal.serverInfo.GetInt("si_midnight") != 0 && spawnArgs.GetInt("midnight_override") == 0) {
		Off();
	}

	health = spawnArgs.GetInt("health", "0");
	brokenModelName = spawnArgs.GetString("broken", "");
	breakWhenActivated = spawnArgs.GetBool("break");
	// Number of activations needed before the light reacts; with 1 each activation counts.
	activationsPerToggle = spawnArgs.GetInt("count", "1");
	activationCount = 0;
	fadeStartColor.Set(1.0f, 1.0f, 1.0f, 1.0f);
	fadeEndColor.Set(1.0f, 1.0f, 1.0f, 1.0f);
	fadeStartTime = 0;
	fadeEndTime = 0;

	// Health other than zero is what makes a light breakable by damage. It then needs a model, and
	// its broken model is settled now, not at the moment it breaks.
	if (health != 0) {
		const char* model = spawnArgs.GetString("model");
		if (model[0] == '\0') {
			gameLocal.Error("Breakable light without a model set on entity #%d(%s)", entityNumber, GetName());
		}
		flags.takeDamage = true;
		if (brokenModelName.Length() == 0) {
			// "models/lamp.lwo" breaks into "models/lamp_broken.lwo" when there is one
			kuStr derived = model;
			const int dot = derived.Find('.');
			if (dot >= 0) {
				derived = kuStr(model).Left(dot) + "_broken" + (model + dot);
			} else {
				derived += "_broken";
			}
			// A derived name that finds no model is dropped without complaint and the light breaks
			// without a broken model. A name given by the map has to exist, or spawning ends in an
			// error.
			if (renderModelManager != nullptr && renderModelManager->CheckModel(derived.c_str()) != nullptr) {
				brokenModelName = derived;
			}
		} else if (renderModelManager == nullptr ||
		           renderModelManager->CheckModel(brokenModelName.c_str()) == nullptr) {
			gameLocal.Error("Model '%s' not found for entity %d(%s)", brokenModelName.c_str(), entityNumber, GetName());
		}
		GetPhysics()->SetContents(spawnArgs.GetBool("nonsolid") ? 0 : CONTENTS_SOLID_FLAG);
		// BecomeBroken builds a clip model from this name later, so its collision model is looked
		// up at spawn.
		if (brokenModelName.Length() > 0) {
			kuClipModel::CheckModel(brokenModelName.c_str());
		}
	}

	// Posted, not called, so that Event_SetSoundHandles runs after Spawn has returned; the targets
	// it walks need not exist yet at this point.
	PostEventMS(&EV_PostSpawn, 0);
	UpdateVisuals();
}

// Restore reads the same values in the same order, so a field added here needs its partner there.
// The render world's handle is left out, and the shadow model is written as a mere yes or no since
// a pointer means nothing after a load.
void kuLight::Save(kuSaveGame* savefile) const {
	savefile->WriteRenderLight(renderLight);
	savefile->WriteBool(renderLight.prelitShadowModel != nullptr);
	savefile->WriteVec3(lightOffset);
	savefile->WriteMat3(lightOffsetAxis);
	savefile->WriteString(brokenModelName.c_str());
	savefile->WriteInt(levelCount);
	savefile->WriteInt(level);
	savefile->WriteVec3(fullColor);
	savefile->WriteBool(breakWhenActivated);
	savefile->WriteInt(activationsPerToggle);
	savefile->WriteInt(activationCount);
	savefile->WriteObject(soundSourceLight);
	savefile->WriteVec4(fadeStartColor);
	savefile->WriteVec4(fadeEndColor);
	savefile->WriteInt(fadeStartTime);
	savefile->WriteInt(fadeEndTime);
	savefile->WriteBool(soundStoppedByOff);
}

void kuLight::Restore(kuRestoreGame* savefile) {
	savefile->ReadRenderLight(renderLight);
	bool hadPrelightModel = false;
	savefile->ReadBool(hadPrelightModel);
	// Looked up again by name, which must already be restored when this runs.
	renderLight.prelitShadowModel =
	    renderModelManager != nullptr ? renderModelManager->CheckModel(va("_prelight_%s", name.c_str())) : nullptr;
	// The save knew a shadow model that is now absent. With "developer" set that is an error;
	// otherwise the light goes on without one.
	if (hadPrelightModel && renderLight.prelitShadowModel == nullptr) {
		if (cvarSystem->GetCVarBool("developer")) {
			gameLocal.Error("kuLight::Restore: prelightModel '_prelight_%s' not found", name.c_str());
		} else {
			gameLocal.Warning("kuLight::Restore: prelightModel '_prelight_%s' not found", name.c_str());
		}
	}
	savefile->ReadVec3(lightOffset);
	savefile->ReadMat3(lightOffsetAxis);
	savefile->ReadString(brokenModelName);
	savefile->ReadInt(levelCount);
	savefile->ReadInt(level);
	savefile->ReadVec3(fullColor);
	savefile->ReadBool(breakWhenActivated);
	savefile->ReadInt(activationsPerToggle);
	savefile->ReadInt(activationCount);
	kuClass* source = nullptr;
	savefile->ReadObject(source);
	// The object is checked to be an entity before the cast; another kind, or none, leaves the
	// light with its own emitter.
	soundSourceLight = source != nullptr && source->IsType(kuEntity::Type) ? static_cast<kuEntity*>(source) : nullptr;
	savefile->ReadVec4(fadeStartColor);
	savefile->ReadVec4(fadeEndColor);
	savefile->ReadInt(fadeStartTime);
	savefile->ReadInt(fadeEndTime);
	savefile->ReadBool(soundStoppedByOff);
	// a level the light cannot have would divide by nothing below
	if (levelCount < 1 || level < 0 || level > levelCount) {
		// Catches a bad save before SetLightLevel uses the pair: level 3 of 2 would shine at one
		// and a half times the full colour.
		savefile->Error("kuLight::Restore: level %d of %d", level, levelCount);
	}
	// With no handle, SetLightLevel adds a new light to the current render world instead of
	// updating one that belonged to the saved session.
	lightDefHandle = -1;
	SetLightLevel();
}

void kuLight::UpdateChangeableSpawnArgs(const kuDict* source) {
	kuEntity::UpdateChangeableSpawnArgs(source);
	if (source != nullptr) {
		source->Print();
	} else {
		// With no new arguments the light is built again from its own, so source is not null from
		// here on.
		source = &spawnArgs;
	}
	FreeSoundEmitter(false);
	kuGameEdit parser;
	parser.ParseSpawnArgsToRefSound(source != nullptr ? source : &spawnArgs, &refSound);
	// A sound that waits for its trigger stays silent here and is started by On.
	if (refSound.shader != nullptr && !refSound.waitfortrigger) {
		StartSoundShader(refSound.shader, 0, 0, false, nullptr);
	}
	parser.ParseSpawnArgsToRenderLight(source, &renderLight);
	UpdateVisuals();
}

// ---- colour and levels

void kuLight::SetLightLevel() {
	// The casts keep this from being an integer division, which would give 0 for every level below
	// full. Level 2 of 4 gives 0.5, so a full colour of (1, 0.5, 0) shows as (0.5, 0.25, 0). Alpha
	// is left alone.
	const float intensity = static_cast<float>(level) / static_cast<float>(levelCount > 0 ? levelCount : 1);
	const kuVec3 color = fullColor * intensity;
	renderLight.materialParms[SHADERPARM_RED] = color.x;
	renderLight.materialParms[SHADERPARM_GREEN] = color.y;
	renderLight.materialParms[SHADERPARM_BLUE] = color.z;
	renderEntity.materialParms[SHADERPARM_RED] = color.x;
	renderEntity.materialParms[SHADERPARM_GREEN] = color.y;
	renderEntity.materialParms[SHADERPARM_BLUE] = color.z;
	PresentLightDefChange();
	PresentModelDefChange();
}

// Gives the shown colour, not the full one: a white light at level 1 of 2 answers (0.5, 0.5, 0.5),
// while GetBaseColor answers white.
void kuLight::GetColor(kuVec3& out) const {
	out.Set(renderLight.materialParms[SHADERPARM_RED], renderLight.materialParms[SHADERPARM_GREEN],
	        renderLight.materialParms[SHADERPARM_BLUE]);
}

void kuLight::GetColor(kuVec4& out) const {
	out.Set(renderLight.materialParms[SHADERPARM_RED], renderLight.materialParms[SHADERPARM_GREEN],
	        renderLight.materialParms[SHADERPARM_BLUE], renderLight.materialParms[SHADERPARM_ALPHA]);
}

// The level stays, so a light that is off remains dark and shows the new colour once it is
// switched on.
void kuLight::SetColor(float red, float green, float blue) {
	fullColor.Set(red, green, blue);
	SetLightLevel();
}

void kuLight::SetColor(const kuVec3& color) {
	fullColor = color;
	SetLightLevel();
}

void kuLight::SetColor(const kuVec4& color) {
	fullColor = color.ToVec3();
	const float intensity = static_cast<float>(level) / static_cast<float>(levelCount > 0 ? levelCount : 1);
	const kuVec3 shown = fullColor * intensity;
	// Alpha is not scaled by the level: white with alpha 1 at level 1 of 2 becomes (0.5, 0.5, 0.5,
	// 1).
	const float parms[4] = {shown.x, shown.y, shown.z, color.w};
	for (int i = 0; i < 4; i++) {
		renderLight.materialParms[i] = parms[i];
		renderEntity.materialParms[i] = parms[i];
	}
	PresentLightDefChange();
	PresentModelDefChange();
}

void kuLight::SetShader(const char* shadername) {
	renderLight.material = declManager->FindMaterial(shadername, false);
	PresentLightDefChange();
}

void kuLight::SetLightParm(int parmnum, float value) {
	if (parmnum < 0 || parmnum >= MAX_LIGHT_PARMS) {
		gameLocal.Error("shader parm index (%d) out of range", parmnum);
		return;
	}
	// Goes to the light alone, not to the model. Slots 0 to 2 hold the shown colour, and since
	// fullColor does not change, the next SetLightLevel overwrites a value put there.
	renderLight.materialParms[parmnum] = value;
	PresentLightDefChange();
}

// Sets the shown colour and alpha of light and model directly, past fullColor and the level. The
// colour lasts until the next level change, SetColor or fade step.
void kuLight::SetLightParms(float parm0, float parm1, float parm2, float parm3) {
	const float parms[4] = {parm0, parm1, parm2, parm3};
	for (int i = 0; i < 4; i++) {
		renderLight.materialParms[i] = parms[i];
		renderEntity.materialParms[i] = parms[i];
	}
	PresentLightDefChange();
	PresentModelDefChange();
}

void kuLight::SetRadiusXYZ(float x, float y, float z) {
	// Changes the radius alone; a projected light does not become a point light by it.
	renderLight.pointRadius.Set(x, y, z);
	PresentLightDefChange();
}

void kuLight::SetRadius(float radius) {
	SetRadiusXYZ(radius, radius, radius);
}

void kuLight::On() {
	level = levelCount;
	renderLight.materialParms[PARM_TIMEOFFSET] = -(static_cast<float>(gameLocal.time) * kuMath::M_MS2SEC);
	// Starts the sound if Off had stopped it or if it waits for a trigger. In other cases it may
	// still be playing and is not started a second time.
	if ((soundStoppedByOff || refSound.waitfortrigger) && refSound.shader != nullptr) {
		StartSoundShader(refSound.shader, 0, 0, false, nullptr);
		soundStoppedByOff = false;
	}
	SetLightLevel();
	// Lets the next Present through, which places the light and links its sound emitter again.
	BecomeActive(TF_VISUALS);
}

void kuLight::Off() {
	level = 0;
	// The flag is set just when a sound was really cut off, so that On does not start one that was
	// silent before.
	if (refSound.referenceSound != nullptr && refSound.referenceSound->CurrentlyPlaying(0)) {
		StopSound(0, false);
		soundStoppedByOff = true;
	}
	SetLightLevel();
	BecomeActive(TF_VISUALS);
}

// The end time is kept in game milliseconds: 1.5 seconds begun at 2000 ends at 3500. RunFade does
// the work while TF_THINK is set, and a second call replaces a fade still under way.
void kuLight::Fade(const kuVec4& to, float fadeTime) {
	GetColor(fadeStartColor);
	fadeEndColor = to;
	fadeStartTime = gameLocal.time;
	fadeEndTime = gameLocal.time + static_cast<int>(fadeTime * kuMath::M_SEC2MS);
	BecomeActive(TF_THINK);
}

void kuLight::FadeOut(float time) {
	Fade(kuVec4(0.0f, 0.0f, 0.0f, 1.0f), time);
}

void kuLight::FadeIn(float time) {
	// Read from the spawn arguments because a fade writes into fullColor, which is black after a
	// FadeOut.
	const kuVec3 color = spawnArgs.GetVector("_color", "1 1 1");
	// Raised before the fade starts; at level 0 each step would be scaled to black.
	level = levelCount;
	Fade(kuVec4(color.x, color.y, color.z, 1.0f), time);
}

void kuLight::Killed(kuEntity*, kuEntity* attacker, int, const kuVec3&, int) {
	BecomeBroken(attacker);
}

void kuLight::BecomeBroken(kuEntity* activator) {
	// Cleared first, so the radius damage below cannot kill the light a second time.
	flags.takeDamage = false;
	if (brokenModelName.Length() > 0) {
		SetModel(brokenModelName.c_str());
		if (!spawnArgs.GetBool("nonsolid")) {
			GetPhysics()->SetClipModel(new kuClipModel(brokenModelName.c_str()), 1.0f);
			GetPhysics()->SetContents(CONTENTS_SOLID_FLAG);
		}
	} else if (spawnArgs.GetBool("hideModelOnBreak")) {
		// With no broken model to show, the whole model goes, and its contents with it, so that
		// nothing unseen blocks the way.
		SetModel("");
		GetPhysics()->SetContents(0);
	}

	if (common->IsServer()) {
		// Clients answer this event by running BecomeBroken themselves; the server test keeps them
		// from sending it on or dealing the damage again.
		ServerSendEvent(EVENT_BECOMEBROKEN, nullptr, true, -1);
		const char* damageDef = spawnArgs.GetString("def_damage");
		if (damageDef[0] != '\0') {
			// The middle of the model's bounds, turned and moved into the world. For bounds from 0
			// to 64 in height the blast starts 32 units above the origin.
			const kuVec3 center = renderEntity.origin + renderEntity.bounds.GetCenter() * renderEntity.axis;
			gameLocal.RadiusDamage(center, activator, activator, this, this, damageDef, 1.0f);
		}
	}

	ActivateTargets(activator);

	// One value for model and light, so time-based effects in both materials count from the same
	// moment.
	const float now = -(static_cast<float>(gameLocal.time) * kuMath::M_MS2SEC);
	renderEntity.materialParms[PARM_TIMEOFFSET] = now;
	renderEntity.materialParms[PARM_BROKEN] = 1.0f;
	renderLight.materialParms[PARM_BROKEN] = 1.0f;
	renderLight.materialParms[PARM_TIMEOFFSET] = now;

	const char* brokenSound = spawnArgs.GetString("snd_broken");
	if (refSound.shader != nullptr || brokenSound[0] != '\0') {
		StopSound(0, false);
		// A light with a sound of its own uses that sound's alternate; "snd_broken" is played just
		// when it has none.
		const kuSoundShader* alternate =
		    refSound.shader != nullptr ? refSound.shader->GetAltSound() : gameLocal.FindSound(brokenSound);
		// a light that never made an emitter plays nothing here
		if (alternate != nullptr && refSound.referenceSound != nullptr) {
			refSound.referenceSound->StartSound(alternate, 0, 0.0f, 0, true);
		}
	}

	const char* brokenMaterial = spawnArgs.GetString("mtr_broken");
	if (brokenMaterial[0] != '\0') {
		renderLight.material = gameLocal.FindMaterial(brokenMaterial, false);
		PresentLightDefChange();
	}
	UpdateVisuals();
}

// ---- presentation

void kuLight::PresentLightDefChange() {
	if (gameLocal.gameRenderWorld == nullptr) {
		return;
	}
	// The first call adds the light and keeps the handle; later ones update that same light, so
	// callers need not know whether it exists yet.
	if (lightDefHandle == -1) {
		lightDefHandle = gameLocal.gameRenderWorld->AddLightDef(&renderLight);
	} else {
		gameLocal.gameRenderWorld->UpdateLightDef(lightDefHandle, &renderLight);
	}
}

void kuLight::PresentModelDefChange() {
	// A hidden model is neither added nor updated, though the light itself is presented regardless
	// of hiding.
	if (renderEntity.hModel == nullptr || IsHidden() || gameLocal.gameRenderWorld == nullptr) {
		return;
	}
	if (modelDefHandle == -1) {
		modelDefHandle = gameLocal.gameRenderWorld->AddEntityDef(&renderEntity);
	} else {
		gameLocal.gameRenderWorld->UpdateEntityDef(modelDefHandle, &renderEntity);
	}
}

void kuLight::FreeLightDef() {
	if (lightDefHandle != -1) {
		if (gameLocal.gameRenderWorld != nullptr) {
			gameLocal.gameRenderWorld->FreeLightDef(lightDefHandle);
		}
		// Reset even when the render world is already gone, so a second call does nothing and a
		// later present adds a new light.
		lightDefHandle = -1;
	}
}

bool kuLight::GetPhysicsToSoundTransform(kuVec3& origin, kuMat3& axis) {
	// The sound sits at the light's centre, which can be away from the entity's origin.
	origin = lightOffset + renderLight.pointCenter;
	axis = lightOffsetAxis * GetPhysics()->GetAxis();
	return true;
}

void kuLight::Present() {
	if ((thinkFlags & TF_VISUALS) == 0) {
		return;
	}
	kuEntity::Present();
	// Undoes the split made in Spawn: an offset of (10, 0, 0) under a physics axis turned 90
	// degrees lands 10 units along world y. This is how the light rides a mover.
	renderLight.axis = lightOffsetAxis * GetPhysics()->GetAxis();
	renderLight.origin = GetPhysics()->GetOrigin() + lightOffset * GetPhysics()->GetAxis();
	// A light targeted by another one uses that light's emitter, so materials that react to sound
	// follow the shared source.
	kuSoundEmitter* emitter =
	    soundSourceLight != nullptr ? soundSourceLight->GetSoundEmitter() : refSound.referenceSound;
	renderLight.soundEmitter = emitter;
	renderEntity.soundEmitter = emitter;
	PresentLightDefChange();
	PresentModelDefChange();
}

void kuLight::RunFade() {
	if ((thinkFlags & TF_THINK) == 0 || fadeEndTime <= 0) {
		return;
	}
	kuVec4 color;
	if (gameLocal.time < fadeEndTime) {
		// For a fade from 1000 to 3000 at time 1500 this is 500 / 2000 = 0.25. The divisor is
		// above zero because the current time is not before the start and is below the end.
		const float frac =
		    static_cast<float>(gameLocal.time - fadeStartTime) / static_cast<float>(fadeEndTime - fadeStartTime);
		color = fadeStartColor + (fadeEndColor - fadeStartColor) * frac;
	} else {
		// The last step takes the end colour itself, so no rounding remains; the zero end time
		// then marks the fade as over for IsFading.
		color = fadeEndColor;
		fadeEndTime = 0;
		BecomeInactive(TF_THINK);
	}
	SetColor(color);
}

void kuLight::Think() {
	RunFade();
	RunPhysics();
	Present();
}

void kuLight::ClientPredictionThink() {
	Think();
}

void kuLight::ClientThink(const int, const float fraction, const bool) {
	InterpolatePhysics(fraction);
	// Blends between the last two snapshot colours: from 0 to 1 at fraction 0.25 gives 0.25. It
	// rests once the full colour equals the target.
	if (snapshotColorTo != fullColor) {
		fullColor = snapshotColorFrom + (snapshotColorTo - snapshotColorFrom) * fraction;
		SetColor(fullColor);
		BecomeActive(TF_VISUALS);
	}
	Present();
}

// ---- network

void kuLight::WriteToSnapshot(kuBitMsg& msg) const {
	// ReadFromSnapshot takes the fields in this order with these widths; a change on one side
	// breaks the other.
	GetPhysics()->WriteToSnapshot(msg);
	WriteBindToSnapshot(msg);
	// One byte, so levels 0 to 255 can travel.
	msg.WriteByte(level & 0xff);
	// The full colour is sent apart from the shown one below, because the client does its own
	// scaling by level.
	msg.WriteLong(static_cast<int>(PackColor(fullColor)));
	msg.WriteFloat(renderLight.pointRadius.x, 5, 10);
	msg.WriteFloat(renderLight.pointRadius.y, 5, 10);
	msg.WriteFloat(renderLight.pointRadius.z, 5, 10);
	const kuVec4 parms(renderLight.materialParms[0], renderLight.materialParms[1], renderLight.materialParms[2],
	                   renderLight.materialParms[3]);
	msg.WriteLong(static_cast<int>(PackColor(parms)));
	msg.WriteFloat(renderLight.materialParms[SHADERPARM_ALPHA], 5, 10);
	// Sent as a whole number of seconds: -12.7 arrives as -12.
	msg.WriteBits(static_cast<int>(renderLight.materialParms[PARM_TIMEOFFSET]), 32);
	// a value the 16-bit field cannot hold travels clamped
	const float broken = renderLight.materialParms[PARM_BROKEN];
	// Tested as a float before the cast, since converting a float outside the range of int is
	// undefined. A value of 40000 goes out as 32767.
	const int brokenBits = broken >= 32767.0f ? 32767 : broken <= -32768.0f ? -32768 : static_cast<int>(broken);
	msg.WriteShort(brokenBits);
	WriteColorToSnapshot(msg);
}

void kuLight::ReadFromSnapshot(const kuBitMsg& message) {
	kuBitMsg& msg = const_cast<kuBitMsg&>(message);
	// The previous target becomes the start of the new blend.
	snapshotColorFrom = snapshotColorTo;
	GetPhysics()->ReadFromSnapshot(msg);
	ReadBindFromSnapshot(msg);

	// All fields go into locals first, so the overflow test can reject a short message before they
	// are applied.
	const int newLevel = msg.ReadByte();
	const int packedColor = msg.ReadLong();
	kuVec3 radius;
	radius.x = msg.ReadFloat(5, 10);
	radius.y = msg.ReadFloat(5, 10);
	radius.z = msg.ReadFloat(5, 10);
	const int packedParms = msg.ReadLong();
	const float alpha = msg.ReadFloat(5, 10);
	const int timeOffset = msg.ReadBits(32);
	const int brokenFlag = msg.ReadShort();
	if (msg.IsReadOverflowed()) {
		// a cut object changes nothing past the binding
		return;
	}
	// a level past the light's own would shine brighter than full
	const bool levelChanged = newLevel != level && newLevel <= levelCount;
	if (levelChanged) {
		level = newLevel;
		if (level != 0) {
			On();
			// On goes to full: a dimmed host level must stay dimmed here
			level = newLevel;
			SetLightLevel();
		} else {
			// Off, like On above, also handles the sound, which setting the level alone would not
			// do.
			Off();
		}
	}
	// Sets just the target; ClientThink moves fullColor towards it frame by frame.
	UnpackColor(static_cast<dword>(packedColor), snapshotColorTo);
	renderLight.pointRadius.Set(Finite(radius.x, renderLight.pointRadius.x),
	                            Finite(radius.y, renderLight.pointRadius.y),
	                            Finite(radius.z, renderLight.pointRadius.z));
	kuVec4 parms;
	UnpackColor(static_cast<dword>(packedParms), parms);
	for (int i = 0; i < 4; i++) {
		renderLight.materialParms[i] = parms[i];
	}
	// Replaces the packed alpha stored by the loop with the one sent as a float.
	renderLight.materialParms[SHADERPARM_ALPHA] = Finite(alpha, renderLight.materialParms[SHADERPARM_ALPHA]);
	renderLight.materialParms[PARM_TIMEOFFSET] = static_cast<float>(timeOffset);
	renderLight.materialParms[PARM_BROKEN] = static_cast<float>(brokenFlag);
	ReadColorFromSnapshot(msg);
	if (msg.HasChanged()) {
		// A new level or target has the shown colour worked out from fullColor; otherwise the
		// parameters just read are presented as they came.
		if (levelChanged || snapshotColorFrom != snapshotColorTo) {
			SetLightLevel();
		} else {
			PresentLightDefChange();
			PresentModelDefChange();
		}
	}
}

bool kuLight::ClientReceiveEvent(int event, int time, const kuBitMsg& msg) {
	if (event == EVENT_BECOMEBROKEN) {
		// The client has no activator to name; the damage that would credit one is dealt by the
		// server.
		BecomeBroken(nullptr);
		return true;
	}
	return kuEntity::ClientReceiveEvent(event, time, msg);
}

// ---- script events

void kuLight::Event_GetLightParm(int parmnum) {
	if (parmnum < 0 || parmnum >= MAX_LIGHT_PARMS) {
		gameLocal.Error("shader parm index (%d) out of range", parmnum);
		return;
	}
	kuThread::ReturnFloat(renderLight.materialParms[parmnum]);
}

void kuLight::Event_Hide() {
	Hide();
	PresentModelDefChange();
	Off();
}

void kuLight::Event_Show() {
	Show();
	PresentModelDefChange();
	// Comes back at full level, even if the light was dimmed before it was hidden.
	On();
}

void kuLight::Event_ToggleOnOff(kuEntity* activator) {
	// With a "count" of 3 the first two activations are just counted; the third acts and starts
	// the count again.
	activationCount++;
	if (activationCount < activationsPerToggle) {
		return;
	}
	activationCount = 0;
	if (breakWhenActivated) {
		BecomeBroken(activator);
		// Breaking by activation happens once; later activations switch and dim the light as
		// usual.
		breakWhenActivated = false;
		return;
	}
	if (level == 0) {
		On();
		return;
	}
	// Each activation dims by one step and the one after off returns to full: with 3 levels it
	// goes 3, 2, 1, 0, 3.
	level--;
	if (level == 0) {
		Off();
	} else {
		SetLightLevel();
	}
}

void kuLight::Event_SetSoundHandles() {
	// Without an emitter there is nothing to share, and the targets keep their own.
	if (refSound.referenceSound == nullptr) {
		return;
	}
	for (int i = 0; i < targets.Num(); i++) {
		kuEntity* ent = targets[i].GetEntity();
		if (ent == nullptr || !ent->IsType(kuLight::Type)) {
			continue;
		}
		kuLight* light = static_cast<kuLight*>(ent);
		light->soundSourceLight = this;
		// The target's own emitter goes before the shared one is put in, so the two do not sound
		// together. The source is remembered because Present chooses the emitter anew each time.
		light->FreeSoundEmitter(false);
		light->renderEntity.soundEmitter = refSound.referenceSound;
		light->UpdateVisuals();
	}
}

void kuLight::SaveState(kuDict& args) const {
	for (int i = 0; i < spawnArgs.GetNumKeyVals(); i++) {
		const kuKeyValue* kv = spawnArgs.GetKeyVal(i);
		const char* key = kv->GetKey().c_str();
		if (kuStr::FindText(key, "editor_", false) == -1 && kuStr::FindText(key, "parse_", false) == -1) {
			// Adds to what the dictionary already holds; nothing in it is cleared first.
			args.Set(key, kv->GetValue().c_str());
		}
	}
}
