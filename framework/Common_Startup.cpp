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
#include "sys/Sys.h"

namespace {

const float SPLASH_ASPECT = 1.7777778f;
// The splash stays this long after it was first drawn.
const int SPLASH_HOLD_MS = 4000;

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
