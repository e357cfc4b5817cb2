// Arbitrary bytes as a GUI description: tokenised as the GUI loader does and loaded into a user
// interface, which must always come out usable.

#include <cstdlib>
#include <string>

#include "framework/decls/DeclManager.h"
#include "framework/files/FileSystem.h"
#include "fuzz/support/Fuzz.h"
#include "kulib/Parser.h"
#include "renderer/Font.h"
#include "ui/UserInterfaceLocal.h"
#include "ui/Window.h"

namespace {

void StartOnce() {
	static bool started = false;
	if (started) {
		return;
	}
	started = true;
	// a default font without glyphs, so that windows can register theirs
	const char font[] = {'k', 'u', 'f', '*', 0, 48, 0, 40, (char)0xff, (char)0xf6, 0, 0};
	fileSystem->WriteFile("newfonts/Arial_Narrow/48.dat", font, sizeof(font), "fs_basepath");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	StartOnce();
	KuFuzzReset();
	declManager->Init();
	declManager->Init2();
	struct stop_t {
		~stop_t() {
			uiManager->Shutdown();
			R_ResetFonts();
			declManager->Shutdown();
		}
	} stop;
	const std::string text(reinterpret_cast<const char*>(data), size);
	kuParser src(LEXER_NOFATALERRORS | LEXER_NOSTRINGCONCAT | LEXER_ALLOWMULTICHARLITERALS |
	             LEXER_ALLOWBACKSLASHCONCAT);
	try {
		src.LoadMemory(text.c_str(), (int)text.size(), "guis/fuzz.gui");
		kuTokenParser& cache = uiManagerLocal.MapParser();
		cache.Clear();
		cache.LoadFromParser(src, "guis/fuzz.gui");
	} catch (const kuException&) {
		return 0;  // the text parser refused it: the GUI loader would fall back to the invalid GUI
	}
	kuUserInterfaceLocal* gui = static_cast<kuUserInterfaceLocal*>(uiManager->Alloc());
	if (!gui->InitFromFile("guis/fuzz.gui") || gui->GetDesktop() == nullptr) {
		abort();
	}
	gui->StateChanged(1);
	gui->Activate(true, 2);
	// the compiled expressions run at a few times, forced and reused
	for (int t : {0, 2, 1000}) {
		gui->SetTime(t);
		gui->GetDesktop()->EvalRegs(-1, true);
		gui->GetDesktop()->EvalRegs(1, false);
	}
	return 0;
}
