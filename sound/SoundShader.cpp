#include "sound/SoundShader.h"

static kuDeclTypeLink soundShaderType("sound", DECL_SOUND, kuDeclAllocator<kuSoundShader>);
