#ifndef FUZZ_SUPPORT_GUIFUZZ_H
#define FUZZ_SUPPORT_GUIFUZZ_H

// For the GUI targets: their files under the base folder, the GUI services of one input, and save
// records damaged by the input.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "framework/decls/DeclManager.h"
#include "framework/files/File.h"
#include "framework/files/FileSystem.h"
#include "framework/tests/RecordingRenderSystem.h"
#include "fuzz/support/Fuzz.h"
#include "renderer/Font.h"
#include "ui/DeviceContext.h"
#include "ui/UserInterfaceLocal.h"

// A default font without glyphs, so that windows can register theirs, and the GUI description
// when one is given.
inline void KuGuiFuzzFiles(const char* guiPath = nullptr, const char* text = nullptr, int length = 0) {
	const char font[] = {'k', 'u', 'f', '*', 0, 48, 0, 40, (char)0xff, (char)0xf6, 0, 0};
	fileSystem->WriteFile("newfonts/Arial_Narrow/48.dat", font, sizeof(font), "fs_basepath");
	if (guiPath != nullptr) {
		fileSystem->WriteFile(guiPath, text, length, "fs_basepath");
	}
}

// While one lives: the declarations, the recording renderer and a device context; on the way out
// the GUI manager goes down with them, so that every input starts afresh. With keepDeclarations the
// declarations start once a process instead, and again only after an input that added some (a material
// or sound its record or script named): their number stays bounded, and each input meets the defaults
// the same GUI made before it, which it would make the same again.
class kuGuiFuzzSession {
public:
	explicit kuGuiFuzzSession(bool keepDeclarations = false) : keep(keepDeclarations) {
		if (!keep || !KeptStarted()) {
			declManager->Init();
			declManager->Init2();
			if (keep) {
				// what they hold goes before the process's end looks for leaks
				atexit([] { declManager->Shutdown(); });
				KeptStarted() = true;
			}
		}
		static kuRecordingRenderSystem render;  // installs itself as the render system
		Context().Init();
		dc = &Context();
	}
	~kuGuiFuzzSession() {
		dc = nullptr;
		Context().Shutdown();
		uiManager->Shutdown();
		R_ResetFonts();
		if (!keep) {
			declManager->Shutdown();
			return;
		}
		static int kept = -1;
		const int now = DeclarationCount();
		if (kept < 0) {
			kept = now;
		} else if (now != kept) {
			declManager->Shutdown();
			declManager->Init();
			declManager->Init2();
			kept = -1;
		}
	}
	kuGuiFuzzSession(const kuGuiFuzzSession&) = delete;
	kuGuiFuzzSession& operator=(const kuGuiFuzzSession&) = delete;

private:
	static kuDeviceContext& Context() {
		static kuDeviceContext context;
		return context;
	}
	static bool& KeptStarted() {
		static bool started = false;
		return started;
	}
	static int DeclarationCount() {
		int n = 0;
		for (int type = 0; type < declManager->GetNumDeclTypes(); type++) {
			if (declManager->IsRegistered(type)) {
				n += declManager->GetNumDecls(static_cast<declType_t>(type));
			}
		}
		return n;
	}
	const bool keep;
};

inline std::string KuGuiFuzzSave(kuUserInterfaceLocal* gui) {
	kuFile_Memory out("save");
	gui->WriteToSaveGame(&out);
	return std::string(static_cast<const kuFile_Memory&>(out).GetDataPtr(), out.Length());
}

// A damaged record read into a fresh GUI: refused cleanly, or what was read plays on (`play`),
// saves, reads into another fresh GUI and saves to the same bytes. Returns what it came to: "refused",
// or that save.
template <class Fresh, class Play>
std::string KuGuiFuzzReadBack(const std::string& record, Fresh fresh, Play play) {
	kuUserInterfaceLocal* first = fresh();
	kuFile_Memory in("in", record.c_str(), (int)record.size());
	if (!first->ReadFromSaveGame(&in)) {
		return "refused";
	}
	play(first);
	const std::string again = KuGuiFuzzSave(first);
	kuUserInterfaceLocal* second = fresh();
	kuFile_Memory back("back", again.c_str(), (int)again.size());
	KuFuzzCheck(second->ReadFromSaveGame(&back) && KuGuiFuzzSave(second) == again);
	return again;
}

// The first four bytes choose where the record is cut, the second four where the rest is laid over
// it; with a first byte of 0xff the input is the record.
inline void KuGuiFuzzDamage(std::string& record, const uint8_t* data, size_t size) {
	auto word = [](const uint8_t* p) {
		return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
	};
	if (size > 0 && data[0] == 0xff) {
		record.assign(reinterpret_cast<const char*>(data) + 1, size - 1);
	} else if (size >= 8) {
		const size_t cut = word(data) % (record.size() + 1);
		const size_t at = word(data + 4) % (record.size() + 1);
		for (size_t i = 8; i < size && at + i - 8 < record.size(); i++) {
			record[at + i - 8] = (char)data[i];
		}
		record.resize(cut == 0 ? record.size() : cut);
	}
}

#endif
