// Bytes as a campaign intro: the first picks the intro, two more the length
// of a language dictionary that follows (the texts the intro types), and the
// rest is the intro's movie, with any sprite tree and timeline. The intro is
// played frame by frame on a clock the frames advance, each text typed the
// moment it asks to be. Nothing may crash, hang or leak; the campaign's map
// command is never given twice, and a movie lacking a piece its texts wait on
// gives it at once.

#include <string>

#include "framework/console/CVarSystem.h"
#include "framework/console/CmdSystem.h"
#include "framework/decls/DeclManager.h"
#include "framework/files/FileSystem.h"
#include "fuzz/support/ByteReader.h"
#include "fuzz/support/Fuzz.h"
#include "fuzz/support/FuzzFont.h"
#include "game/menus/MenuHandler_Shell.h"
#include "kulib/CmdArgs.h"
#include "kulib/LangDict.h"
#include "renderer/Font.h"
#include "renderer/images/Image.h"
#include "swf/SWF.h"
#include "swf/SWFScriptObject.h"
#include "swf/SWFSpriteInstance.h"
#include "swf/SWFTextInstance.h"
#include "sys/Sys.h"

namespace {

class FuzzShell : public kuMenuHandler_Shell {
public:
	int now = 0;
	int Milliseconds() const override { return now; }

protected:
	int SystemMilliseconds() const override { return now; }
	kuSoundWorld* IntroSoundWorld() const override { return nullptr; }
};

int maps = 0;
void CountMap(const kuCmdArgs& args) {
	maps++;
}

const struct {
	const char* movie;
	void (kuMenuHandler_Shell::*show)();
	int texts;
} INTROS[] = {
    {"vorkIntro", &kuMenuHandler_Shell::ShowVorkIntro, 7},
    {"mordIntro", &kuMenuHandler_Shell::ShowMORDIntro, 6},
    {"keldIntro", &kuMenuHandler_Shell::ShowKELDIntro, 1},
};

// A few minutes of the intro at 30 frames a second: every shipped intro ends well within it.
const int MAX_FRAMES = 30 * 60 * 3;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	KuFuzzReset();
	if (size > (64 << 10)) {
		return 0;
	}
	static bool started = false;
	if (!started) {
		KuFuzzWriteFont("Arial_Narrow");
		cvarSystem->SetCVarInteger("swf_loadBinary", 0);
		declManager->Init();
		globalImages->Init();
		cmdSystem->RemoveCommand("map");
		cmdSystem->AddCommand("map", CountMap, CMD_SYSTEM, "counts the maps started");
		atexit([] {
			R_ResetFonts();
			globalImages->Shutdown();
			declManager->Shutdown();
		});
		started = true;
	}
	KuFuzzByteReader in(data, size);
	const auto& intro = INTROS[in.Byte() % 3];
	const int low = in.Byte();
	const int dictionaryLength = (low | in.Byte() << 8) % 4096;
	std::string dictionary;
	while (in.More() && static_cast<int>(dictionary.size()) < dictionaryLength) {
		dictionary += static_cast<char>(in.Byte());
	}
	std::string movie;
	while (in.More()) {
		movie += static_cast<char>(in.Byte());
	}
	const std::string path = std::string("swf/") + intro.movie + ".swf";
	KuFuzzCheck(fileSystem->WriteFile(path.c_str(), movie.data(), static_cast<int>(movie.size()), "fs_basepath") ==
	            static_cast<int>(movie.size()));
	kuLocalization::ClearDictionary();
	if (!dictionary.empty()) {
		kuLocalization::LoadDictionary(reinterpret_cast<const byte*>(dictionary.data()),
		                               static_cast<int>(dictionary.size()), "strings/english_fuzz.lang");
	}
	cmdSystem->ExecuteCommandBuffer();
	maps = 0;
	{
		FuzzShell shell;
		(shell.*intro.show)();
		kuSWF* const gui = shell.GetIntroGui();
		KuFuzzCheck(gui != nullptr);
		if (!shell.GetIntroPlaying()) {
			// a movie its texts cannot play through starts the game at once
			cmdSystem->ExecuteCommandBuffer();
			KuFuzzCheck(maps == 1);
		}
		for (int frame = 0; frame < MAX_FRAMES && maps == 0 && gui->IsActive(); frame++) {
			shell.now = frame * 1000 / 30;
			gui->GetMainSpriteInstance()->Run();
			gui->GetMainSpriteInstance()->RunActions();
			for (int i = 0; i < intro.texts; i++) {
				kuSWFTextInstance* const text =
				    gui->GetRootObject().GetNestedText(va("info%d", i), "txtInfo", "txtVal");
				if (text != nullptr && (text->revealRequested || text->revealActive)) {
					text->revealRequested = false;
					text->revealActive = false;
					text->typewriterIndex = text->text.Length();
				}
			}
			cmdSystem->ExecuteCommandBuffer();
		}
		// and never a second time, however long the movie runs on
		for (int frame = 0; frame < 120 && gui->IsActive(); frame++) {
			shell.now += 1000 / 30;
			gui->GetMainSpriteInstance()->Run();
			gui->GetMainSpriteInstance()->RunActions();
		}
		cmdSystem->ExecuteCommandBuffer();
		KuFuzzCheck(maps <= 1);
	}
	kuLocalization::ClearDictionary();
	return 0;
}
