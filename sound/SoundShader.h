#ifndef SOUND_SOUNDSHADER_H
#define SOUND_SOUNDSHADER_H

// A sound shader: the declaration ("sound", files ".sndshd") that names one or
// more samples and the parameters they play with. The declaration manager
// owns it; the sound system owns the samples it points at.

#include <cstdint>

#include "framework/decls/DeclManager.h"
#include "kulib/containers/List.h"

class kuLexer;
class kuSoundSample;

enum {
	SHF_PRIVATE = 0x1,
	SHF_ANTI_PRIVATE = 0x2,
	SHF_NO_OCCLUSION = 0x4,
	SHF_GLOBAL = 0x8,
	SHF_OMNIDIRECTIONAL = 0x10,
	SHF_LOOPING = 0x20,
	SHF_PLAY_ONCE = 0x40,
	SHF_UNCLAMPED = 0x80,
	SHF_NO_FLICKER = 0x100,
	SHF_NO_DUPS = 0x200,
	SHF_VOICE_OR_GUI = 0x400,
	SHF_MUSIC = 0x800
};

// Also the parameter record of emitters and channels.
struct soundShaderParms_t {
	float minDistance;  // metres
	float maxDistance;
	float volume;  // dB
	float shakes;
	int32_t flags;
	int32_t soundClass;  // 0..3
};
static_assert(sizeof(soundShaderParms_t) == 24, "stored in emitters and channels as it is");

class kuSoundShader : public kuDecl {
public:
	kuSoundShader() = default;
	~kuSoundShader() override = default;

	bool SetDefaultText() override;
	const char* DefaultDefinition() const override;
	bool Parse(const char* text, const int textLength, bool allowBinaryVersion) override;
	void FreeData() override {}
	size_t Size() const override { return 96; }
	void List() const override;

	virtual float GetMinDistance() const { return parms.minDistance; }
	virtual float GetMaxDistance() const { return parms.maxDistance; }
	virtual const kuSoundShader* GetAltSound() const { return altSound; }
	// True when a sample holds the built-in tone.
	virtual bool HasDefaultSound() const;
	virtual const soundShaderParms_t* GetParms() const { return &parms; }
	virtual int GetNumSounds() const { return entries.Num(); }
	// The sample's name; "" outside 0..GetNumSounds() - 1.
	virtual const char* GetSound(int index) const;

	// Clears the lead-in and alternate fields.
	void Init();

	soundShaderParms_t parms = {1.0f, 10.0f, 1.0f, 0.0f, 0, 0};
	int32_t speakerMask = 0;
	const kuSoundShader* altSound = nullptr;
	bool leadin = false;
	float leadinVolume = 0.0f;
	kuList<kuSoundSample*> entries;

private:
	bool ParseShader(kuLexer& src);
};

#endif
