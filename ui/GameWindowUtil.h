#ifndef UI_GAMEWINDOWUTIL_H
#define UI_GAMEWINDOWUTIL_H

// Helpers shared by the arcade game windows: the raw fields of their save records and their
// sounds. Private to ui/.

#include <cstdint>

#include "framework/Common.h"
#include "kulib/File.h"
#include "sound/sound.h"

namespace kuGameWindowUtil {

template <class T>
void WriteRaw(kuFile* f, const T& v) {
	f->Write(&v, sizeof(v));
}

inline void WriteBool(kuFile* f, bool b) {
	const uint8_t v = b ? 1 : 0;
	f->Write(&v, 1);
}

template <class T>
bool ReadRaw(kuFile* f, T& v) {
	return f->Read(&v, sizeof(v)) == (int)sizeof(v);
}

inline bool ReadBool(kuFile* f, bool& b) {
	uint8_t v = 0;
	if (f->Read(&v, 1) != 1) {
		return false;
	}
	b = v != 0;
	return true;
}

// Quiet when there is no sound world (a headless run).
inline void PlaySound(const char* name, int channel) {
	kuSoundWorld* world = common != nullptr ? common->SW() : nullptr;
	if (world != nullptr) {
		world->PlayShaderDirectly(name, channel);
	}
}

}  // namespace kuGameWindowUtil

#endif
