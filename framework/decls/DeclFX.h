#ifndef FRAMEWORK_DECLFX_H
#define FRAMEWORK_DECLFX_H

// An effect: a timeline of actions (lights, particles, decals, models, sounds,
// shakes, attached and launched entities, shock waves), each with its delay,
// duration, fades and placement. Parsing precaches what the actions name.

#include "framework/decls/DeclManager.h"
#include "kulib/Lexer.h"
#include "kulib/Str.h"
#include "kulib/containers/List.h"
#include "kulib/math/Matrix.h"
#include "kulib/math/Vector.h"

enum {
	FX_LIGHT,
	FX_PARTICLE,
	FX_DECAL,
	FX_MODEL,
	FX_SOUND,
	FX_SHAKE,
	FX_ATTACHLIGHT,
	FX_ATTACHENTITY,
	FX_LAUNCH,
	FX_SHOCKWAVE
};

struct kuFXSingleAction {
	int type = -1;
	int sibling = -1;  // earlier action whose light or model this one reuses
	kuStr data = "<none>";
	kuStr name = "<none>";
	kuStr fire = "<none>";
	float delay = 0.0f;
	float duration = 0.0f;
	float restart = 0.0f;
	float size = 0.0f;
	float fadeInTime = 0.0f;
	float fadeOutTime = 0.0f;
	float shakeTime = 0.0f;
	float shakeAmplitude = 0.0f;
	float shakeDistance = 0.0f;
	bool shakeFalloff = false;
	float shakeImpulse = 0.0f;
	bool shakeIgnoreMaster = false;
	float lightRadius = 0.0f;
	float rotate = 0.0f;
	float random1 = 0.0f;
	float random2 = 0.0f;
	kuVec3 lightColor = kuVec3(0.0f, 0.0f, 0.0f);
	kuVec3 offset = kuVec3(0.0f, 0.0f, 0.0f);
	kuMat3 axis = kuMat3(1, 0, 0, 0, 1, 0, 0, 0, 1);
	bool explicitAxis = false;
	bool noshadows = false;
	bool particleTrackVelocity = false;
	bool trackOrigin = false;
};

class kuDeclFX : public kuDecl {
public:
	kuDeclFX() { events.SetGranularity(16); }
	size_t Size() const override { return sizeof(kuDeclFX); }
	const char* DefaultDefinition() const override;
	bool Parse(const char* text, const int textLength, bool allowBinary) override;
	void FreeData() override { events.Clear(); }
	void List() const override;
	void Print() const override;

	kuList<kuFXSingleAction> events;
	kuStr joint;  // kept across re-parses of texts without "bindto"

private:
	void ParseSingleFXAction(kuLexer& src, kuFXSingleAction& FXAction);
};

#endif
