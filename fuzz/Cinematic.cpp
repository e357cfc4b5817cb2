// Arbitrary bytes as a RoQ video, opened looping and not and played through
// many times, forwards and backwards. Whatever the file holds, the newest
// frame is one of the player's two buffers and the status one it names.

#include <cstdlib>

#include "framework/files/FileSystem.h"
#include "fuzz/support/Fuzz.h"
#include "renderer/images/CinematicLocal.h"
#include "renderer/images/Image.h"

namespace {

void Play(kuCinematicLocal* video) {
	video->ResetTime(1000);
	const int times[] = {1001, 1050, 1300, 1200, 3000, 900, 20000, 20001, 1000000};
	for (int t : times) {
		const cinematicFrame_t frame = video->ImageForTime(t);
		const int s = frame.status;
		KuFuzzCheck(s == CIN_IDLE || s == CIN_PLAYING || s == CIN_ENDED || s == CIN_LOOPED);
		const uint8_t* current = video->CurrentFrame();
		KuFuzzCheck(current == nullptr || current == video->FrameBuffer(0) || current == video->FrameBuffer(1));
		if (frame.image != nullptr) {
			KuFuzzCheck(frame.width == video->VideoWidth() && frame.height == video->VideoHeight());
		}
	}
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	static bool once = [] {
		globalImages->Init();
		kuCinematic::InitCinematic();
		return true;
	}();
	(void)once;
	KuFuzzReset();
	if (size > (1 << 20)) {
		return 0;
	}
	if (fileSystem->WriteFile("video/fuzz.roq", data, (int)size, "fs_basepath") != (int)size) {
		abort();
	}
	for (bool looping : {false, true}) {
		kuCinematicLocal* video = static_cast<kuCinematicLocal*>(kuCinematic::Alloc());
		if (video->InitFromFile("fuzz", looping)) {
			Play(video);
		}
		delete video;
	}
	return 0;
}
