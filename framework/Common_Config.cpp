// Writing the user's configuration: bindings, then archived variables.

#include "framework/CommonLocal.h"
#include "framework/console/CVarSystem.h"
#include "framework/console/CmdSystem.h"
#include "framework/console/KeyInput.h"
#include "framework/files/File.h"
#include "framework/files/FileSystem.h"
#include "kulib/CmdArgs.h"
#include "sys/Session.h"
#include "sys/Sys.h"

namespace {

// Saves bindings and archived variables as one text file, either on the writeConfig command or
// from the per-frame check. Both paths end in WriteConfigToFile, which builds the text in memory,
// writes a temporary file and renames it. The archive flag stays set until the automatic write
// succeeds, so a failed one is retried.
const char* const CONFIG_FILE_NAME = "V3QVZConfig.cfg";
const int CONFIG_RETRY_MS = 1000;

// A name for the save folder: no climbing out, no absolute path, no drive.
bool IsConfigName(const char* name) {
	// Two dots are refused anywhere, so "a..b.cfg" fails while "sub/a.cfg" passes.
	if (name[0] == '\0' || name[0] == '/' || name[0] == '\\' || strstr(name, "..") != nullptr ||
	    strchr(name, ':') != nullptr) {
		return false;
	}
	return true;
}

void WriteConfig_f(const kuCmdArgs& args) {
	if (args.Argc() != 2) {
		common->Printf("Usage: writeconfig <filename>\n");
		return;
	}
	kuStr filename = args.Argv(1);
	// Completed before the check, so the name tested is the name written: "my" becomes "my.cfg".
	filename.DefaultFileExtension(".cfg");
	if (!IsConfigName(filename.c_str())) {
		common->Printf("writeConfig: refused %s, the name leaves the folder\n", filename.c_str());
		return;
	}
	common->Printf("Writing %s.\n", filename.c_str());
	// The result can be ignored, since failures print their own line. The archive flag is
	// untouched, so the automatic write still happens.
	commonLocal.WriteConfigToFile(filename.c_str());
}

kuCommandLink writeConfigLink("writeConfig", WriteConfig_f, "writes a config file");

}  // namespace

void kuCommonLocal::WriteConfiguration() {
	if (!initialized || (cvarSystem->GetModifiedFlags() & CVAR_ARCHIVE) == 0) {
		return;
	}
	// a write that failed is tried again, but not every frame
	if (configRetryTime != 0 && Sys_Milliseconds() - configRetryTime < 0) {
		return;
	}
	kuSignInManagerBase& signIn = session->GetSignInManager();
	if (signIn.GetNumLocalUsers() > 0) {
		if (kuLocalUser* user = signIn.GetLocalUserByIndex(0)) {
			user->SaveProfileSettings();
		}
	}
	kuCVar* developer = cvarSystem->Find("developer");
	const bool developerWas = developer != nullptr && developer->GetBool();
	if (developer != nullptr) {
		developer->SetBool(false);
	}
	// Runs with developer off; the earlier value returns whether or not the write succeeds.
	const bool written = WriteConfigToFile(CONFIG_FILE_NAME);
	if (developer != nullptr) {
		developer->SetBool(developerWas);
	}
	if (written) {
		cvarSystem->ClearModifiedFlags(CVAR_ARCHIVE);
		configRetryTime = 0;
	} else {
		configRetryTime = Sys_Milliseconds() + CONFIG_RETRY_MS;
		// Zero means no retry is pending, so a deadline landing on 0 moves to 1 to keep the wait.
		if (configRetryTime == 0) {
			configRetryTime = 1;
		}
	}
}

bool kuCommonLocal::WriteConfigToFile(const char* name) {
	// the whole text first, so a failed write never leaves half a file in place
	kuFile_Memory text(name);
	kuKeyInput::WriteBindings(&text);
	cvarSystem->WriteFlaggedVariables(CVAR_ARCHIVE, "set", &text);
	const kuStr tempName = kuStr(name) + ".tmp";
	const int length = text.Length();
	// A short write counts as failure, and a refused name never reaches WriteFile.
	if (!IsConfigName(name) || fileSystem->WriteFile(tempName.c_str(), text.GetDataPtr(), length) != length) {
		common->Printf("Couldn't write %s.\n", name);
		fileSystem->RemoveFile(tempName.c_str());
		return false;
	}
	// Until this rename, an existing file of that name keeps its old contents.
	if (!fileSystem->RenameFile(tempName.c_str(), name)) {
		common->Printf("Couldn't write %s.\n", name);
		fileSystem->RemoveFile(tempName.c_str());
		return false;
	}
	return true;
}
