// Console commands that test storage commands directly: each issues its
// command, waits for it and prints how it ended.

#include <vector>

#include "framework/Common.h"
#include "framework/console/CVarSystem.h"
#include "framework/files/File_SaveGame.h"
#include "kulib/CmdArgs.h"
#include "sys/SaveGameProcessors.h"
#include "sys/SaveGameThread.h"
#include "sys/Session.h"

namespace {

// For error 0 the text after the number is empty, as GetSaveGameErrorString names set bits.
void PrintOutcome(const kuSaveLoadParms& parms) {
	common->Printf("Completed process.\n");
	common->Printf("Error = 0x%08X, %s\n", (int)parms.errorCode, GetSaveGameErrorString(parms.errorCode).c_str());
}

// The worker takes one command at a time: these commands go to it only while the manager is idle.
kuSaveGameManager* IdleManager() {
	// Returns null both without a session and while the manager works, and prints the reason
	// itself, so callers just return. A non-null result also proves that session is set.
	kuSaveGameManager* manager = session != nullptr ? session->GetSaveGameManager() : nullptr;
	if (manager == nullptr) {
		common->Printf("Invalid session.\n");
		return nullptr;
	}
	if (manager->IsWorking()) {
		common->Printf("The save-game manager is busy; try again when it is done.\n");
		return nullptr;
	}
	return manager;
}

void TestSavegameDeleteAll_f(const kuCmdArgs&) {
	if (IdleManager() == nullptr) {
		return;
	}
	// The command bypasses the processor queue and uses parms on this stack frame. The wait below
	// therefore has to last until the worker raises the signal; leaving earlier would destroy
	// parms under it.
	kuSaveLoadParms parms;
	// SetDefaults resets the whole command and picks the first local user, so the mode has to be
	// set after it.
	parms.SetDefaults(-1);
	parms.mode = SAVEGAME_MODE_DELETE_ALL_FOLDERS;
	Sys_ExecuteSavegameCommandAsync(&parms);
	parms.callbackSignal.Wait();
	PrintOutcome(parms);
}

void TestSavegameDelete_f(const kuCmdArgs& args) {
	// Argc counts the command's own name, so 2 means exactly one folder argument.
	if (args.Argc() != 2) {
		common->Printf("Usage: testSavegameDelete <folder (without 'GAMES-')>\n");
		return;
	}
	kuSaveGameManager* manager = IdleManager();
	if (manager == nullptr) {
		return;
	}
	// A processor on the stack works here because ExecuteProcessorAndWait returns after it has
	// completed, or at once if the queue refused it. When InitDelete fails nothing is queued, and
	// the outcome printed is whatever parms holds then.
	kuSaveGameProcessorDelete processor;
	if (processor.InitDelete(args.Argv(1), kuSaveGameManagerLocal::PACKAGE_GAME)) {
		manager->ExecuteProcessorAndWait(&processor);
	}
	PrintOutcome(processor.GetParms());
}

void TestSavegameEnumerateFiles_f(const kuCmdArgs& args) {
	if (IdleManager() == nullptr) {
		return;
	}
	// The session needs no test of its own, since IdleManager has just returned a manager taken
	// from it. Without an argument the current slot is used.
	const kuStr folder = args.Argc() > 1 ? args.Argv(1) : session->GetCurrentSaveSlot();
	common->Printf("Testing folder: %s\n\n", folder.c_str());
	kuSaveLoadParms parms;
	parms.SetDefaults(-1);
	parms.mode = SAVEGAME_MODE_ENUMERATE_FILES;
	// the folder printed is the folder listed; without one the whole save tree is
	if (folder.Length() > 0) {
		// The prefix counts towards the limit: a prefixed name of 70 characters is cut to 64.
		parms.directory =
		    AddSaveFolderPrefix(folder.c_str(), kuSaveGameManagerLocal::PACKAGE_GAME).Left(MAX_SAVEGAME_FOLDER);
	}
	Sys_ExecuteSavegameCommandAsync(&parms);
	parms.callbackSignal.Wait();
	// The names are read while parms is alive, as its destructor deletes the files marked
	// auto-delete.
	for (int i = 0; i < parms.files.Num(); i++) {
		common->Printf("^3\t%d: %s\n^0", i, parms.files[i]->GetName());
	}
}

void PrintSaves(const std::vector<kuSaveGameDetails>& saves) {
	for (const kuSaveGameDetails& save : saves) {
		common->Printf("%s", SaveGameDetailsText(save).c_str());
	}
}

void TestSavegameEnumerate_f(const kuCmdArgs&) {
	if (session == nullptr) {
		common->Printf("Invalid session.\n");
		return;
	}
	// A return of 0 means that the enumeration failed. Finding no saves is not an error and prints
	// a count of 0.
	if (session->EnumerateSaveGamesSync() == 0) {
		common->Printf("Error enumerating.\n");
		return;
	}
	const std::vector<kuSaveGameDetails> saves = session->GetEnumeratedSavegames();
	common->Printf("Savegames found: %d\n\n", (int)saves.size());
	PrintSaves(saves);
}

void TestSaveGameOutputEnumeratedSavegames_f(const kuCmdArgs&) {
	if (session == nullptr) {
		common->Printf("Invalid session.\n");
		return;
	}
	// Prints what the last enumeration left in the session and starts no storage command.
	PrintSaves(session->GetEnumeratedSavegames());
}

void TestSavegameGetCurrentSlot_f(const kuCmdArgs&) {
	if (session == nullptr) {
		common->Printf("Invalid session.\n");
		return;
	}
	common->Printf("Current slot: %s\n", session->GetCurrentSaveSlot());
}

void TestSavegameSetCurrentSlot_f(const kuCmdArgs& args) {
	if (session == nullptr) {
		common->Printf("Invalid session.\n");
		return;
	}
	if (args.Argc() != 2) {
		common->Printf("Usage: testSavegameSetCurrentSlot name\n");
		return;
	}
	session->SetCurrentSaveSlot(args.Argv(1));
	// The slot is read back from the session, so the line shows what was kept rather than what was
	// typed.
	common->Printf("Current slot: %s\n", session->GetCurrentSaveSlot());
}

void TestSaveGameCheck_f(const kuCmdArgs&) {
	// Both flags start false, so the printed values are defined even if the check leaves one
	// alone.
	bool exists = false;
	bool autosaveExists = false;
	Sys_SaveGameCheck(exists, autosaveExists);
	common->Printf("Savegame check: exists = %d, autosaveExists = %d\n", exists, autosaveExists);
}

void SavegameSetErrorBit_f(const kuCmdArgs& args) {
	// Without an argument the bit is 0, and atoi also turns text that is not a number into 0.
	const int bit = args.Argc() > 1 ? atoi(args.Argv(1)) : 0;
	// a shift past the int's bits has no value
	if (bit < 0 || bit > 30) {
		common->Printf("savegameSetErrorBit: the bit is 0 to 30\n");
		return;
	}
	// The bit is added to those already set: a value of 4 with bit 8 becomes 4 | 256 = 260. Going
	// back to fewer bits takes setting savegame_error itself.
	cvarSystem->SetCVarInteger("savegame_error", cvarSystem->GetCVarInteger("savegame_error") | (1 << bit));
}

// These static links tie each console name to its function; the functions are not called by name
// elsewhere in this code.
kuCommandLink deleteAllLink("testSavegameDeleteAll", TestSavegameDeleteAll_f,
                            "delete all savegames without confirmation");
kuCommandLink deleteLink("testSavegameDelete", TestSavegameDelete_f, "deletes a savegames without confirmation");
kuCommandLink enumerateFilesLink("testSavegameEnumerateFiles", TestSavegameEnumerateFiles_f,
                                 "enumerates all the files in a folder (blank for 'current slot' folder, use "
                                 "'autosave' for the autosave slot)");
kuCommandLink enumerateLink("testSavegameEnumerate", TestSavegameEnumerate_f, "enumerates the savegames available");
kuCommandLink outputLink("testSaveGameOutputEnumeratedSavegames", TestSaveGameOutputEnumeratedSavegames_f,
                         "outputs the list of savegames already enumerated, this does not re-enumerate");
kuCommandLink getSlotLink("testSavegameGetCurrentSlot", TestSavegameGetCurrentSlot_f,
                          "returns the current slot in use");
kuCommandLink setSlotLink("testSavegameSetCurrentSlot", TestSavegameSetCurrentSlot_f,
                          "returns the current slot in use");
kuCommandLink checkLink("testSaveGameCheck", TestSaveGameCheck_f, "tests existence of savegame");
kuCommandLink errorBitLink("savegameSetErrorBit", SavegameSetErrorBit_f,
                           "Allows you to set savegame_error by bit instead of integer value");

}  // namespace
