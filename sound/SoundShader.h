#ifndef SOUND_SOUNDSHADER_H
#define SOUND_SOUNDSHADER_H

// Sound shader declarations (type "sound"). For now an empty object: the
// declaration manager creates and finds them like every other type.

#include "framework/DeclManager.h"

class kuSoundShader : public kuDecl {
public:
	size_t Size() const override { return sizeof(kuSoundShader); }
};

#endif
