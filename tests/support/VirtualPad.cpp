// A game pad for the engine program's process tests on machines that cannot make an input device
// (no /dev/uinput). Preloaded into the engine (LD_PRELOAD), it attaches one of SDL's virtual game
// controllers once the engine has started SDL's game-controller subsystem, so the engine finds it as it
// finds any pad. Whenever SDL updates the pad, its buttons are read from the file KU_VIRTUAL_PAD names:
// the SDL_GameControllerButton numbers of the buttons held, separated by white space; a missing or
// empty file holds none. A test presses a button by writing the file and lets go by emptying it.
// Each update first names, in the file's name with ".seen" added, the text the update before it applied:
// by then the engine has stored the buttons that update gave it, so a frame polled after that text shows
// sees them. A press and release written between two polls would otherwise be dropped, as a real pad's is.

#include <SDL.h>
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

SDL_Joystick* pad = nullptr;

// the file's text as the last update applied it, and as the ".seen" file last named it (before the first
// update, both nothing)
std::string applied, named;

void NameApplied(const std::string& path) {
	if (applied == named) {
		return;
	}
	// whole or not at all: written aside, then renamed over
	const std::string seen = path + ".seen", aside = seen + ".new";
	if (FILE* f = fopen(aside.c_str(), "w")) {
		const bool written = fwrite(applied.data(), 1, applied.size(), f) == applied.size();
		if (fclose(f) == 0 && written && rename(aside.c_str(), seen.c_str()) == 0) {
			named = applied;
		}
	}
}

void SDLCALL ReadButtons(void*) {
	const char* path = getenv("KU_VIRTUAL_PAD");
	if (pad == nullptr || path == nullptr) {
		return;
	}
	NameApplied(path);
	bool held[SDL_CONTROLLER_BUTTON_MAX] = {};
	std::string text;
	if (FILE* f = fopen(path, "r")) {
		char chunk[256];
		size_t n;
		while ((n = fread(chunk, 1, sizeof(chunk), f)) > 0) {
			text.append(chunk, n);
		}
		fclose(f);
	}
	const char* at = text.c_str();
	char* end = nullptr;
	for (long button = strtol(at, &end, 10); end != at; button = strtol(at, &end, 10)) {
		if (button >= 0 && button < SDL_CONTROLLER_BUTTON_MAX) {
			held[button] = true;
		}
		at = end;
	}
	applied = text;
	for (int button = 0; button < SDL_CONTROLLER_BUTTON_MAX; button++) {
		SDL_JoystickSetVirtualButton(pad, button, held[button] ? SDL_PRESSED : SDL_RELEASED);
	}
}

void Attach() {
	SDL_VirtualJoystickDesc desc;
	SDL_zero(desc);
	desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
	desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
	desc.naxes = SDL_CONTROLLER_AXIS_MAX;
	desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
	// every button and axis present, so the controller's button n is the joystick's button n
	desc.button_mask = (1u << SDL_CONTROLLER_BUTTON_MAX) - 1;
	desc.axis_mask = (1u << SDL_CONTROLLER_AXIS_MAX) - 1;
	desc.name = "test pad";
	desc.Update = ReadButtons;
	const int index = SDL_JoystickAttachVirtualEx(&desc);
	if (index < 0) {
		fprintf(stderr, "virtual pad: %s\n", SDL_GetError());
		return;
	}
	pad = SDL_JoystickOpen(index);
	if (pad == nullptr) {
		fprintf(stderr, "virtual pad: %s\n", SDL_GetError());
	}
}

}  // namespace

// The engine's own call, passed on; the pad comes with the first start of the game controllers.
extern "C" int SDL_InitSubSystem(Uint32 flags) {
	using initSubSystem_t = int (*)(Uint32);
	static const initSubSystem_t real = reinterpret_cast<initSubSystem_t>(dlsym(RTLD_NEXT, "SDL_InitSubSystem"));
	if (real == nullptr) {
		return -1;
	}
	const int result = real(flags);
	if (result == 0 && (flags & SDL_INIT_GAMECONTROLLER) != 0 && pad == nullptr) {
		Attach();
	}
	return result;
}
