#ifndef FUZZ_SOUNDFUZZCOMMON_H
#define FUZZ_SOUNDFUZZCOMMON_H

// The sound targets' scratch file: one base folder of this process, the file
// system restarted over it once, the input written as one file in it.

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "framework/console/CVarSystem.h"
#include "framework/files/FileSystem.h"

inline std::string SoundFuzzFolder() {
	static const std::string base = [] {
		const char* tmp = getenv("TMPDIR");
		const std::string root =
		    std::string(tmp != nullptr && tmp[0] ? tmp : "/tmp") + "/fuzz_sound_" + std::to_string(getpid());
		mkdir(root.c_str(), 0777);
		mkdir((root + "/base").c_str(), 0777);
		mkdir((root + "/base/generated").c_str(), 0777);
		// the file system will not start without a default configuration
		if (FILE* f = fopen((root + "/base/default.cfg").c_str(), "wb")) {
			fputs("// fuzz\n", f);
			fclose(f);
		}
		cvarSystem->SetCVarString("fs_basepath", root.c_str());
		cvarSystem->SetCVarString("fs_savepath", root.c_str());
		fileSystem->Shutdown();
		fileSystem->Init();
		atexit([] {
			const char* t = getenv("TMPDIR");
			const std::string r =
			    std::string(t != nullptr && t[0] ? t : "/tmp") + "/fuzz_sound_" + std::to_string(getpid());
			const std::string command = "rm -rf '" + r + "'";
			if (system(command.c_str()) != 0) {
				return;
			}
		});
		return root + "/base/";
	}();
	return base;
}

// Writes the input as base/<name>; false when it cannot.
inline bool SoundFuzzWrite(const char* name, const uint8_t* data, size_t size) {
	FILE* f = fopen((SoundFuzzFolder() + name).c_str(), "wb");
	if (f == nullptr) {
		return false;
	}
	if (size > 0) {
		fwrite(data, 1, size, f);
	}
	fclose(f);
	return true;
}

#endif
