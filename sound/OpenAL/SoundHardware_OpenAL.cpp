#include "sound/OpenAL/SoundHardware_OpenAL.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "framework/Common.h"
#include "framework/console/CVarSystem.h"
#include "framework/console/CmdSystem.h"
#include "sound/SoundSystemLocal.h"
#include "sys/Sys.h"

void (*classicSoundHardwareInit)(int numOutputChannels, int channelMask) = nullptr;
void (*classicSoundHardwareShutdown)() = nullptr;

namespace {

// What the audio libraries print while a device opens (the driver's "cannot find card" and the like on a
// machine without sound output) goes to the console's log instead of the terminal. The process's standard
// error stream is left alone, so what other threads write to it meanwhile still reaches the terminal:
// OpenAL writes its own log to a file of the save path that is read back here, and the ALSA driver library
// it loads reports through a handler of ours.

using alsaErrorHandler_t = void (*)(const char* file, int line, const char* function, int err, const char* fmt, ...);
using alsaSetErrorHandler_t = int (*)(alsaErrorHandler_t handler);
using alsaStrError_t = const char* (*)(int err);

// the driver library calls the handler from whichever thread it runs in
std::mutex alsaLock;
bool alsaCapturing = false;
std::string alsaText;
alsaStrError_t alsaStrError = nullptr;

void AlsaError(const char* file, int line, const char* function, int err, const char* fmt, ...) {
	char message[1024];
	va_list args;
	va_start(args, fmt);
	vsnprintf(message, sizeof(message), fmt, args);
	va_end(args);
	char text[1536];
	const char* reason = err == 0 ? "" : alsaStrError != nullptr ? alsaStrError(err) : strerror(err < 0 ? -err : err);
	snprintf(text, sizeof(text), "ALSA lib %s:%i:(%s) %s%s%s\n", file, line, function, message, err == 0 ? "" : ": ",
	         reason);
	std::lock_guard<std::mutex> hold(alsaLock);
	if (!alsaCapturing) {
		fputs(text, stderr);  // outside a device open the driver prints as it would without us
	} else if (alsaText.size() < 65536) {
		alsaText += text;
	}
}

class kuLibraryPrints {
public:
	kuLibraryPrints() {
		Prepare();
		std::lock_guard<std::mutex> hold(alsaLock);
		alsaCapturing = true;
		alsaText.clear();
	}
	~kuLibraryPrints() { Finish(); }
	kuLibraryPrints(const kuLibraryPrints&) = delete;
	kuLibraryPrints& operator=(const kuLibraryPrints&) = delete;

	// Hands the log what the libraries wrote since the device began to open.
	void Finish() {
		if (finished) {
			return;
		}
		finished = true;
		kuStr text;
		{
			std::lock_guard<std::mutex> hold(alsaLock);
			alsaCapturing = false;
			text += alsaText.c_str();
			alsaText.clear();
		}
		if (logFile != nullptr) {
			if (!logFileUnlinked) {
				// the library holds the file open now; no name is left behind in the save path
				remove(logFilePath.c_str());
				logFileUnlinked = true;
			}
			fflush(nullptr);  // the library's stream is buffered and it does not flush each line
			clearerr(logFile);
			char buffer[1024];
			size_t n;
			while ((n = fread(buffer, 1, sizeof(buffer) - 1, logFile)) > 0) {
				buffer[n] = '\0';
				text += buffer;
			}
		}
		if (text.Length() > 0) {
			if (text[text.Length() - 1] != '\n') {
				text += "\n";
			}
			common->LogText(text.c_str());
		}
	}

private:
	// Once for the process, before the library's first call: it reads where to log only then.
	static void Prepare() {
		if (prepared) {
			return;
		}
		prepared = true;
		const char* own = getenv("ALSOFT_LOGFILE");
		if (own == nullptr || own[0] == '\0') {
			// a name of this process's own: two engines may share a save path
			const char* savePath = cvarSystem->GetCVarString("fs_savepath");
			logFilePath = va("%s/openal_%d.log", savePath[0] != '\0' ? savePath : Sys_DefaultSavePath(), (int)getpid());
			logFile = fopen(logFilePath.c_str(), "w+b");
			if (logFile != nullptr) {
				setenv("ALSOFT_LOGFILE", logFilePath.c_str(), 1);
			}
		}
		if (void* alsa = dlopen("libasound.so.2", RTLD_LAZY | RTLD_NOLOAD)) {
			auto setHandler = (alsaSetErrorHandler_t)dlsym(alsa, "snd_lib_error_set_handler");
			alsaStrError = (alsaStrError_t)dlsym(alsa, "snd_strerror");
			if (setHandler != nullptr) {
				setHandler(AlsaError);
			}
			// the library stays loaded: OpenAL links it
			dlclose(alsa);
		}
	}

	static bool prepared;
	static FILE* logFile;
	static kuStr logFilePath;
	static bool logFileUnlinked;
	bool finished = false;
};

bool kuLibraryPrints::prepared = false;
FILE* kuLibraryPrints::logFile = nullptr;
kuStr kuLibraryPrints::logFilePath;
bool kuLibraryPrints::logFileUnlinked = false;

}  // namespace

void kuSoundHardware_OpenAL::Init() {
	if (!commandRegistered) {
		cmdSystem->AddCommand("listDevices", listDevices_f, 0, "Lists the connected sound devices");
		commandRegistered = true;
	}
	if (!warnedNoDevice) {
		common->Printf("Setup OpenAL device and context... ");
	}
	kuLibraryPrints libraryPrints;
	deviceHandle = alcOpenDevice(nullptr);
	if (deviceHandle != nullptr) {
		contextHandle = alcCreateContext(deviceHandle, nullptr);
	}
	const bool current = contextHandle != nullptr && alcMakeContextCurrent(contextHandle) != ALC_FALSE;
	libraryPrints.Finish();
	if (deviceHandle == nullptr) {
		// a machine without sound output still runs the game, silently; one warning, not one a second
		if (!warnedNoDevice) {
			common->Warning("kuSoundHardware_OpenAL::Init: alcOpenDevice() failed\n");
			warnedNoDevice = true;
		}
		return;
	}
	if (!current) {
		ALCcontext* context = contextHandle;
		Shutdown();
		if (!warnedNoDevice) {
			common->Warning("kuSoundHardware_OpenAL::Init: alcMakeContextCurrent( %p) failed\n", (void*)context);
			warnedNoDevice = true;
		}
		return;
	}
	reopenWait = FIRST_REOPEN_WAIT_MS;
	common->Printf("Done.\n");
	common->Printf("OpenAL vendor: %s\n", alGetString(AL_VENDOR));
	common->Printf("OpenAL renderer: %s\n", alGetString(AL_RENDERER));
	common->Printf("OpenAL version: %s\n", alGetString(AL_VERSION));
	common->Printf("OpenAL extensions: %s\n", alGetString(AL_EXTENSIONS));
	if (classicSoundHardwareInit) {
		classicSoundHardwareInit(MAX_VOICES, 0);
	}
	voiceCount = MAX_VOICES;
	freeVoices.Clear();
	zombieVoices.Clear();
	for (int i = 0; i < MAX_VOICES; i++) {
		freeVoices.Append(&voicePool[i]);
	}
}

void kuSoundHardware_OpenAL::Shutdown() {
	if (contextHandle != nullptr) {
		for (int i = 0; i < MAX_VOICES; i++) {
			voicePool[i].DestroyInternal();
		}
	}
	voiceCount = 0;
	freeVoices.Clear();
	zombieVoices.Clear();
	if (contextHandle != nullptr && classicSoundHardwareShutdown) {
		classicSoundHardwareShutdown();
	}
	if (contextHandle != nullptr) {
		alcMakeContextCurrent(nullptr);
		alcDestroyContext(contextHandle);
		contextHandle = nullptr;
	}
	if (deviceHandle != nullptr) {
		alcCloseDevice(deviceHandle);
		deviceHandle = nullptr;
	}
}

void kuSoundHardware_OpenAL::Update() {
	if (deviceHandle == nullptr) {
		// nothing reopens a device the user switched off
		if (s_noSound.GetBool()) {
			return;
		}
		ReopenWhenDue(Sys_Milliseconds());
		return;
	}
	float gain = 0.0f;
	if (!soundSystemLocal.IsMuted()) {
		gain = powf(2.0f, s_volume_dB.GetFloat() * 0.16666667f);
		if (gain > 1.0f) {
			gain = 1.0f;  // OpenAL never gets more than unity
		}
	}
	alListenerf(AL_GAIN, gain);
	for (int i = 0; i < zombieVoices.Num(); i++) {
		kuSoundVoice_OpenAL* voice = zombieVoices[i];
		voice->FlushSourceBuffers();
		if (voice->IsPlaying()) {
			continue;
		}
		if (freeVoices.Num() < MAX_VOICES) {
			freeVoices.Append(voice);
		}
		zombieVoices[i] = zombieVoices[zombieVoices.Num() - 1];
		zombieVoices.SetNum(zombieVoices.Num() - 1);
		i--;
	}
}

bool kuSoundHardware_OpenAL::ReopenWhenDue(int now) {
	if (deviceHandle != nullptr || now - lastReopenTime <= reopenWait) {
		return false;
	}
	lastReopenTime = now;
	Init();
	if (deviceHandle == nullptr) {
		// a machine without sound output is not asked every second for ever
		reopenWait = std::min(reopenWait * 2, LAST_REOPEN_WAIT_MS);
	}
	return true;
}

kuSoundVoice_OpenAL* kuSoundHardware_OpenAL::AllocateVoice(const kuSoundSample_OpenAL* leadin,
                                                           const kuSoundSample_OpenAL* looping) {
	if (leadin == nullptr) {
		return nullptr;
	}
	if (looping != nullptr && (looping->format.formatTag != leadin->format.formatTag ||
	                           looping->format.numChannels != leadin->format.numChannels)) {
		kuLib::Warning("Leadin/looping format mismatch: %s & %s", leadin->name.c_str(), looping->name.c_str());
		looping = nullptr;
	}
	int found = -1;
	for (int i = 0; i < freeVoices.Num(); i++) {
		if (freeVoices[i]->IsPlaying()) {
			continue;
		}
		found = i;
		if (freeVoices[i]->CompatibleFormat(leadin)) {
			break;
		}
	}
	if (found < 0) {
		return nullptr;
	}
	kuSoundVoice_OpenAL* voice = freeVoices[found];
	voice->Create(leadin, looping);
	freeVoices.RemoveIndex(found);
	return voice;
}

void kuSoundHardware_OpenAL::FreeVoice(kuSoundVoice_OpenAL* voice) {
	voice->Stop();
	if (zombieVoices.Num() < MAX_VOICES) {
		zombieVoices.Append(voice);
	}
}

// ---- device information

void kuSoundHardware_OpenAL::PrintDeviceList(const char* list) {
	if (list == nullptr || list[0] == '\0') {
		common->Printf("    !!! none !!!\n");
		return;
	}
	for (const char* name = list; *name != '\0'; name += strlen(name) + 1) {
		common->Printf("    %s\n", name);
	}
}

void kuSoundHardware_OpenAL::PrintALCInfo(ALCdevice* device) {
	const bool enumerateAll = alcIsExtensionPresent(nullptr, "ALC_ENUMERATE_ALL_EXT") == ALC_TRUE;
	if (device != nullptr) {
		const char* name = nullptr;
		if (enumerateAll) {
			name = alcGetString(device, ALC_ALL_DEVICES_SPECIFIER);
			if (alcGetError(device) != ALC_NO_ERROR) {
				name = nullptr;
			}
		}
		if (name == nullptr) {
			name = alcGetString(device, ALC_DEVICE_SPECIFIER);
		}
		common->Printf("\n");
		common->Printf("** Info for device \"%s\" **\n", name != nullptr ? name : "");
	}
	ALCint major = 0;
	ALCint minor = 0;
	alcGetIntegerv(device, ALC_MAJOR_VERSION, 1, &major);
	alcGetIntegerv(device, ALC_MINOR_VERSION, 1, &minor);
	const ALCenum error = alcGetError(device);
	if (error != ALC_NO_ERROR) {
		common->Printf("ALC Error: %s (0x%x), @ %s %d\n", alcGetString(device, error), error, __FILE__, __LINE__);
	} else {
		common->Printf("ALC version: %d.%d\n", major, minor);
	}
	if (device != nullptr) {
		const char* extensions = alGetString(AL_EXTENSIONS);
		common->Printf("OpenAL extensions: %s", extensions != nullptr ? extensions : "");
		common->Printf("\n");
	}
}

void kuSoundHardware_OpenAL::PrintALInfo() {
	common->Printf("OpenAL vendor string: %s\n", alGetString(AL_VENDOR));
	common->Printf("OpenAL renderer string: %s\n", alGetString(AL_RENDERER));
	common->Printf("OpenAL version string: %s\n", alGetString(AL_VERSION));
	common->Printf("OpenAL extensions: %s", alGetString(AL_EXTENSIONS));
	const ALenum error = alGetError();
	if (error != AL_NO_ERROR) {
		common->Printf("OpenAL Error: %s (0x%x), @ %s %d\n", alGetString(error), error, __FILE__, __LINE__);
	}
}

void kuSoundHardware_OpenAL::listDevices_f(const kuCmdArgs& args) {
	(void)args;
	const bool enumerateAll = alcIsExtensionPresent(nullptr, "ALC_ENUMERATE_ALL_EXT") == ALC_TRUE;
	common->Printf("Available playback devices:\n");
	PrintDeviceList(alcGetString(nullptr, enumerateAll ? ALC_ALL_DEVICES_SPECIFIER : ALC_DEVICE_SPECIFIER));
	const char* def =
	    alcGetString(nullptr, enumerateAll ? ALC_DEFAULT_ALL_DEVICES_SPECIFIER : ALC_DEFAULT_DEVICE_SPECIFIER);
	common->Printf("Default playback device: %s\n", def != nullptr ? def : "");
	PrintALCInfo(nullptr);
	PrintALCInfo(soundSystem->GetOpenALDevice());
}
