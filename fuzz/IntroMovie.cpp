// Bytes as a campaign intro: the first picks the intro, two more the length
// of the texts that follow (split at zero bytes among the intro's text keys,
// any byte a character but the quote), and the rest is the intro's movie, with
// any sprite tree and timeline. The intro is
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
#include "fuzz/support/MovieClock.h"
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

const char* const KEYS[] = {"#str_04052",    "#str_04053",    "#str_04054",    "#str_04055",    "#str_03012",
                            "#str_04056",    "#str_04057",    "#str_04058",    "#str_04059",    "#str_04060",
                            "#str_04061",    "#str_00100870", "#str_00100854", "#str_00100879", "#str_00100855",
                            "#str_00100890", "#str_00100856", "#str_00200071", "#str_00200072", "#str_00200073"};

// The texts as a dictionary the language loader reads: each piece one key's text.
std::string Dictionary(const std::string& texts) {
	std::string out = "{\n";
	size_t key = 0;
	std::string value;
	for (size_t i = 0; i <= texts.size() && key < sizeof(KEYS) / sizeof(KEYS[0]); i++) {
		if (i == texts.size() || texts[i] == '\0') {
			out += std::string("\"") + KEYS[key++] + "\"\t\"" + value + "\"\n";
			value.clear();
		} else if (texts[i] == '\n') {
			value += "\\n";
		} else if (texts[i] != '"' && texts[i] != '\\' && static_cast<unsigned char>(texts[i]) >= 0x20 &&
		           static_cast<unsigned char>(texts[i]) < 0x7F) {
			value += texts[i];
		}
	}
	return out + "}\n";
}

// A few minutes of the intro at 30 frames a second: every shipped intro ends well within it.
const int MAX_FRAMES = 30 * 60 * 3;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	KuFuzzMovieClock::Start();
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
	std::string texts;
	while (in.More() && static_cast<int>(texts.size()) < dictionaryLength) {
		texts += static_cast<char>(in.Byte());
	}
	std::string movie;
	while (in.More()) {
		movie += static_cast<char>(in.Byte());
	}
	const std::string path = std::string("swf/") + intro.movie + ".swf";
	KuFuzzCheck(fileSystem->WriteFile(path.c_str(), movie.data(), static_cast<int>(movie.size()), "fs_basepath") ==
	            static_cast<int>(movie.size()));
	kuLocalization::ClearDictionary();
	if (!texts.empty()) {
		const std::string dictionary = Dictionary(texts);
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
