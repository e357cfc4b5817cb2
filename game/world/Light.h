#ifndef GAME_WORLD_LIGHT_H
#define GAME_WORLD_LIGHT_H

// Light entities: a point or projected light of the render world with its
// material, colour and brightness levels; it fades, breaks (broken model,
// sound, material, damage and targets), shares its sound emitter with the
// lights it targets, follows its physics and travels to network clients.

#include "game/Entity.h"
#include "kulib/math/Vector.h"

class kuLight : public kuEntity {
public:
	CLASS_PROTOTYPE(kuLight);

	// Network event: the light breaks.
	enum { EVENT_BECOMEBROKEN = kuEntity::EVENT_MAXEVENTS, EVENT_MAXEVENTS };

	kuLight();
	~kuLight() override;
	void Spawn();
	void Save(kuSaveGame* savefile) const;
	void Restore(kuRestoreGame* savefile);

	void UpdateChangeableSpawnArgs(const kuDict* source) override;
	void Think() override;
	void ClientThink(const int curTime, const float fraction, const bool predict) override;
	void ClientPredictionThink() override;
	void FreeLightDef() override;
	bool GetPhysicsToSoundTransform(kuVec3& origin, kuMat3& axis) override;
	void Present() override;

	// The spawn arguments an editor may save: all but the keys holding "editor_" or "parse_" (without case).
	void SaveState(kuDict& args) const;
	void SetColor(float red, float green, float blue) override;
	void SetColor(const kuVec3& color) override;
	// Full colour and alpha: the level's share of it goes to the light and the model.
	void SetColor(const kuVec4& color) override;
	void GetColor(kuVec3& out) const override;
	void GetColor(kuVec4& out) const override;
	const kuVec3& GetBaseColor() const { return fullColor; }
	void SetShader(const char* shadername);
	// Light parameters 0..11; another index is a game error.
	void SetLightParm(int parmnum, float value);
	void SetLightParms(float parm0, float parm1, float parm2, float parm3);
	void SetRadiusXYZ(float x, float y, float z);
	void SetRadius(float radius);
	void On();
	void Off();
	// Towards the colour over the seconds, thinking until it gets there.
	void Fade(const kuVec4& to, float fadeTime);
	void FadeOut(float time);
	void FadeIn(float time);
	void Killed(kuEntity* inflictor, kuEntity* attacker, int damage, const kuVec3& dir, int location) override;
	// One way: the broken model, sound and material; targets fire; on a host also clients and radius damage.
	void BecomeBroken(kuEntity* activator);
	void ShowEditingDialog() override {}

	// The render world's light handle, -1 without one.
	int GetLightDefHandle() const { return lightDefHandle; }
	const renderLight_s* GetRenderLight() const { return &renderLight; }
	int GetLevel() const { return level; }
	int GetLevelCount() const { return levelCount; }
	bool IsBroken() const { return renderLight.materialParms[7] == 1.0f; }
	bool IsFading() const { return fadeEndTime > 0; }
	kuEntity* GetSoundSourceLight() const { return soundSourceLight; }
	const char* GetBrokenModelName() const { return brokenModelName.c_str(); }

	void WriteToSnapshot(kuBitMsg& msg) const override;
	void ReadFromSnapshot(const kuBitMsg& msg) override;
	bool ClientReceiveEvent(int event, int time, const kuBitMsg& msg) override;

private:
	renderLight_s renderLight;
	kuVec3 lightOffset;
	kuMat3 lightOffsetAxis;
	int lightDefHandle;
	kuStr brokenModelName;
	int levelCount;
	int level;
	kuVec3 fullColor;
	kuVec3 snapshotColorFrom;
	kuVec3 snapshotColorTo;
	bool breakWhenActivated;
	int activationsPerToggle;
	int activationCount;
	kuEntity* soundSourceLight;
	kuVec4 fadeStartColor;
	kuVec4 fadeEndColor;
	int fadeStartTime;
	int fadeEndTime;
	bool soundStoppedByOff;

	// The level's share of the full colour to the light and the model.
	void SetLightLevel();
	void PresentLightDefChange();
	void PresentModelDefChange();
	void RunFade();

	void Event_SetShader(const char* shadername) { SetShader(shadername); }
	void Event_GetLightParm(int parmnum);
	void Event_SetLightParm(int parmnum, float value) { SetLightParm(parmnum, value); }
	void Event_SetLightParms(float parm0, float parm1, float parm2, float parm3) {
		SetLightParms(parm0, parm1, parm2, parm3);
	}
	void Event_SetRadiusXYZ(float x, float y, float z) { SetRadiusXYZ(x, y, z); }
	void Event_SetRadius(float radius) { SetRadius(radius); }
	void Event_Hide();
	void Event_Show();
	void Event_On() { On(); }
	void Event_Off() { Off(); }
	void Event_ToggleOnOff(kuEntity* activator);
	void Event_SetSoundHandles();
	void Event_FadeOut(float time) { FadeOut(time); }
	void Event_FadeIn(float time) { FadeIn(time); }
};

#endif
