// The start-up screens and the language dictionary: the legal splash drawn
// at 16:9 with black bars, the hold that keeps it up for its time, and the
// dictionary built from the ".lang" files of the configured language. They
// run on the main thread before the frame loop, so they present their frames
// themselves.

#include "framework/CommonLocal.h"
#include "framework/console/CVarSystem.h"
#include "framework/console/CmdSystem.h"
#include "framework/decls/DeclManager.h"
#include "framework/files/FileSystem.h"
#include "kulib/LangDict.h"
#include "renderer/RenderSystem.h"
#include "renderer/images/Image.h"
#include "renderer/materials/Material.h"
#include "sys/Input.h"
#include "sys/Sys.h"

namespace {

const float SPLASH_ASPECT = 1.7777778f;
// The splash stays this long after it was first drawn.
const int SPLASH_HOLD_MS = 4000;
// The intro video holds start-up no longer than this.
const int INTRO_LIMIT_MS = 30000;

void ReloadLanguage_f(const kuCmdArgs&) {
	commonLocal.InitLanguageDict();
}

kuCommandLink reloadLanguageLink("reloadLanguage", ReloadLanguage_f, "reload language dict");

}  // namespace

void kuCommonLocal::InitStartupScreens() {
	whiteMaterial = declManager->FindMaterial("_white", true);
	const char* lang = cvarSystem->GetCVarString("sys_lang");
	if (kuStr::Icmp(lang, "french") == 0) {
		splashMaterial = declManager->FindMaterial("guis/assets/splash/legal_french", true);
	} else if (kuStr::Icmp(Sys_DefaultLanguage(), "french") == 0) {
		splashMaterial = declManager->FindMaterial("guis/assets/splash/legal_figs", true);
	} else {
		splashMaterial = declManager->FindMaterial("guis/assets/splash/legal_english", true);
	}
}

void kuCommonLocal::RenderSplash() {
	DrawLetterboxed(splashMaterial, SPLASH_ASPECT);
	const emptyCommand_t* cmds = renderSystem->SwapCommandBuffers(&frontEndMicroseconds, &backEndMicroseconds,
	                                                              &shadowMicroseconds, &gpuMicroseconds);
	renderSystem->RenderCommandBuffers(cmds);
}

namespace {

// Escape pressed, a mouse button or a pad button ends the intro video.
bool IntroSkipped() {
	bool skip = false;
	const int keys = Sys_PollKeyboardInputEvents();
	if (keys > 0) {
		int ch = 0;
		bool down = false;
		// only the first key of the poll counts: 1 is Escape
		skip = Sys_ReturnKeyboardInputEvent(0, ch, down) == 1 && down;
	}
	Sys_EndKeyboardInputEvents();
	int mouse[256][2];
	const int clicks = Sys_PollMouseInputEvents(mouse);
	for (int i = 0; i < clicks; i++) {
		skip |= mouse[i][0] >= 0 && mouse[i][0] <= 7;
	}
	const int pad = Sys_PollJoystickInputEvents(0);
	bool padPressed = false;
	for (int i = 0; i < pad && !padPressed; i++) {
		int action = 0, value = 0;
		if (Sys_ReturnJoystickInputEvent(i, action, value)) {
			padPressed = action >= 0 && action <= 31 && value != 0;
		}
	}
	Sys_EndJoystickInputEvents();
	return skip || padPressed;
}

}  // namespace

void kuCommonLocal::RenderCine(const char* path) {
	const float vw = (float)renderSystem->GetVirtualWidth();
	const float vh = (float)renderSystem->GetVirtualHeight();
	const int height = renderSystem->GetHeight();
	const float aspect =
	    height > 0 ? renderSystem->GetWidth() * renderSystem->GetPixelAspect() / height : SPLASH_ASPECT;
	const float imageWidth = vw * SPLASH_ASPECT / aspect;
	const float chop = (vw - imageWidth) * 0.5f;

	const kuStr text = va("{ translucent { videoMap %s } }", path);
	kuMaterial* material = const_cast<kuMaterial*>(declManager->FindMaterial("splashcine", true));
	if (material == nullptr) {
		return;
	}
	material->Parse(text.c_str(), text.Length(), false);
	// The players report no start time of their own: the limit counts from the reset.
	const int startTime = Sys_Milliseconds();
	material->ResetCinematicTime(startTime);
	while (startTime + INTRO_LIMIT_MS >= Sys_Milliseconds() && material->CinematicIsPlaying()) {
		renderSystem->DrawStretchPic(chop, 0, imageWidth, vh, 0, 0, 1, 1, material);
		const emptyCommand_t* cmds = renderSystem->SwapCommandBuffers(&frontEndMicroseconds, &backEndMicroseconds,
		                                                              &shadowMicroseconds, &gpuMicroseconds);
		renderSystem->RenderCommandBuffers(cmds);
		Sys_GenerateEvents();
		Sys_GetEvent();
		if (IntroSkipped()) {
			break;
		}
		Sys_Sleep(10);
	}
	material->MakeDefault();
}

void kuCommonLocal::HoldSplash() {
	// tested before each pass: a slow start-up does not hold at all
	while (Sys_Milliseconds() - splashStartTime < SPLASH_HOLD_MS) {
		RenderSplash();
		Sys_GenerateEvents();
		Sys_Sleep(10);
	}
}

void kuCommonLocal::FilterLangList(kuList<kuStr>* list, const char* language) {
	const int prefix = (int)strlen("strings/");
	const int len = (int)strlen(language);
	for (int i = 0; i < list->Num();) {
		const kuStr& name = (*list)[i];
		// a name shorter than its folder belongs to no language
		const bool keep = name.Length() >= prefix && kuStr::Icmpn(name.c_str() + prefix, language, len) == 0;
		if (keep) {
			i++;
		} else {
			list->RemoveIndex(i);
		}
	}
}

void kuCommonLocal::InitLanguageDict() {
	kuFileList* files = fileSystem->ListFilesTree("strings", ".lang", true);
	const kuList<kuStr> all = files != nullptr ? files->GetList() : kuList<kuStr>();
	fileSystem->FreeFileList(files);

	kuList<kuStr> langList = all;
	FilterLangList(&langList, cvarSystem->GetCVarString("sys_lang"));
	if (langList.Num() == 0) {
		if (kuCVar* var = cvarSystem->Find("sys_lang")) {
			var->SetString("english");
		}
		langList = all;
		FilterLangList(&langList, "english");
	}

	kuLocalization::ClearDictionary();
	for (int i = 0; i < langList.Num(); i++) {
		void* buffer = nullptr;
		const int len = fileSystem->ReadFile(langList[i].c_str(), &buffer);
		if (len < 1) {
			fileSystem->FreeFile(buffer);
			break;
		}
		kuLocalization::LoadDictionary((const byte*)buffer, len, langList[i].c_str());
		fileSystem->FreeFile(buffer);
	}
}
