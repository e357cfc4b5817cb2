// The session's saved games: each request fills one of its four processors
// with the game's memory files and hands it to the save-game manager; the
// completions keep the listed saves up to date and reach the engine core.

#include <algorithm>
#include <vector>

#include "framework/Common.h"
#include "framework/CommonDialog.h"
#include "framework/PlayerProfile.h"
#include "framework/console/CVarSystem.h"
#include "framework/files/File_SaveGame.h"
#include "sys/SaveGameThread.h"
#include "sys/session/SessionLocal.h"

// Handle 0 is what the request methods here return when nothing was queued or a waited-on run
// failed, so it counts as completed. A higher handle counts as completed once the manager has
// executed it or a later one. Without a manager a nonzero handle is not completed.
bool kuSessionLocal::IsSaveGameCompletedFromHandle(int handle) const {
	return handle == 0 || (saveGameManager != nullptr && handle <= saveGameManager->GetLastExecutedProcessorHandle());
}

void kuSessionLocal::CancelSaveGameWithHandle(int handle) {
	if (saveGameManager != nullptr) {
		saveGameManager->CancelWithHandle(handle);
	}
}

// The reference leads to the manager's own list, which EnumerateSaveGames clears and the
// completions edit in place. Copy it, as LoadGameSync does, to keep it across requests.
const std::vector<kuSaveGameDetails>& kuSessionLocal::GetEnumeratedSavegames() const {
	if (saveGameManager == nullptr) {
		return kuSession::GetEnumeratedSavegames();
	}
	return saveGameManager->GetEnumeratedSavegames();
}

// Deletes just the files flagged for it; the others stay with whoever created them. The list is
// emptied either way, so the next request on the same processor finds no pointer to a deleted
// file.
void kuSessionLocal::ReleaseFiles(kuSaveLoadParms& parms) {
	for (kuFile_SaveGame* file : parms.files) {
		if (file != nullptr && (file->type & SAVEGAMEFILE_AUTO_DELETE)) {
			delete file;
		}
	}
	parms.files.Clear();
}

void kuSessionLocal::ShowSaveIndicator(bool show) {
	if (kuCommonDialog* dialog = common->Dialog()) {
		dialog->ShowSaveIndicator(show);
	}
}

// Sets the error and leaves the reporting to the caller, since each request has its own
// completion. Null is tested before the first character is read.
bool kuSessionLocal::RefuseFolder(const char* folder, kuSaveLoadParms& refused) {
	if (folder != nullptr && folder[0] != '\0') {
		return false;
	}
	refused.errorCode = SAVEGAME_E_INVALID_FILENAME;
	return true;
}

// Needs a folder that RefuseFolder let pass, because the name is used without another null test.
// The prefixed directory is cut to MAX_SAVEGAME_FOLDER characters.
void kuSessionLocal::DescribeRefusal(kuSaveLoadParms& refused, const char* folder, int errorCode) {
	refused.description.slotName = folder;
	refused.directory =
	    AddSaveFolderPrefix(folder, kuSaveGameManagerLocal::PACKAGE_GAME).Left(MAX_SAVEGAME_FOLDER).c_str();
	refused.errorCode = errorCode;
}

// Returns the handle, or 0 when the request was refused, not queued, or waited on and failed.
// OnSaveCompleted is reached either as the processor's callback or by a direct call on the failure
// paths, so the engine core hears of a refusal as well.
int kuSessionLocal::SaveGame(const char* folder, const saveFileEntryList_t& files, const kuSaveGameDetails& details,
                             bool wait) {
	kuSaveLoadParms refused;
	if (RefuseFolder(folder, refused)) {
		OnSaveCompleted(&refused);
		return 0;
	}
	// The details file goes into a copy, so the caller's list never holds a pointer that the
	// completion will delete.
	saveGameFileList_t all = files;
	kuFile_SaveGame* detailsFile =
	    new kuFile_SaveGame(SAVEGAME_DETAILS_FILENAME, SAVEGAMEFILE_TEXT | SAVEGAMEFILE_AUTO_DELETE);
	detailsFile->MakeWritable();
	details.descriptors.WriteToIniFile(detailsFile);
	all.push_back(detailsFile);

	int handle = 0;
	if (processorSaveFiles->InitSave(folder, all, details, kuSaveGameManagerLocal::PACKAGE_GAME)) {
		// The callback is bound to the address of the processor's parms, not to a copy, so it sees
		// what they hold at completion.
		processorSaveFiles->AddCompletedCallback(
		    completion_t(this, &kuSessionLocal::OnSaveCompleted, &processorSaveFiles->GetParms()));
		handle = wait ? saveGameManager->ExecuteProcessorAndWait(processorSaveFiles.get())
		              : saveGameManager->ExecuteProcessor(processorSaveFiles.get());
		if (handle == 0) {
			// not queued: the manager released the details file and dropped the callback
			kuSaveLoadParms& parms = processorSaveFiles->GetParms();
			// No callback will come, so the error is set by hand and the completion called
			// directly.
			parms.errorCode = SAVEGAME_E_UNKNOWN;
			if (!wait) {
				ShowSaveIndicator(false);
			}
			OnSaveCompleted(&parms);
			return 0;
		}
		// The condition groups as (wait and error) ? 0 : handle. Without waiting the outcome is
		// still open, so the handle is returned and the error comes with the completion.
		return wait && processorSaveFiles->GetParms().errorCode != SAVEGAME_E_NONE ? 0 : handle;
	}
	// The processor refused the list, so the details file still belongs to this method.
	delete detailsFile;
	DescribeRefusal(refused, folder, SAVEGAME_E_UNKNOWN);
	// OnSaveCompleted hides the indicator just for a user with a clean profile, so a refused save
	// that nobody waits on hides it here first.
	if (!wait) {
		ShowSaveIndicator(false);
	}
	OnSaveCompleted(&refused);
	return 0;
}

// Updates the list before the engine core is told, so the core finds the new save listed. The
// files are released last because the core still receives them in parms.
void kuSessionLocal::OnSaveCompleted(kuSaveLoadParms* parms) {
	if (kuLocalUser* user = signInManager->GetLocalUserByIndex(0)) {
		kuPlayerProfile* profile = user->GetProfile();
		// a dirty profile is saved next, and that save hides the indicator
		if (profile != nullptr && !profile->IsDirty()) {
			ShowSaveIndicator(false);
		}
		if (parms->errorCode == SAVEGAME_E_NONE && profile != nullptr) {
			profile->SaveSettings(false);
		}
	}
	if (parms->errorCode == SAVEGAME_E_NONE) {
		std::vector<kuSaveGameDetails>& saves = saveGameManager->GetEnumeratedSavegames();
		bool replaced = false;
		// Slot names match without regard to case, and a match is overwritten where it stands, so
		// saving again adds no second entry.
		for (kuSaveGameDetails& save : saves) {
			if (save.slotName.Icmp(parms->description.slotName.c_str()) == 0) {
				save = parms->description;
				replaced = true;
				break;
			}
		}
		// With MAX_SAVEGAMES entries listed, a new slot is left out of the list although its save
		// succeeded.
		if (!replaced && (int)saves.size() < MAX_SAVEGAMES) {
			saves.push_back(parms->description);
		}
	}
	common->OnSaveCompleted(*parms);
	ReleaseFiles(*parms);
}

// Blocks until the files are read. Each outcome is reported through OnLoadCompleted;
// OnLoadFilesCompleted follows just for a load that passed. The result is the handle, or 0 for a
// failure.
int kuSessionLocal::LoadGameSync(const char* folder, saveFileEntryList_t& files) {
	kuSaveLoadParms refused;
	if (RefuseFolder(folder, refused)) {
		common->OnLoadCompleted(refused);
		return 0;
	}
	kuSaveLoadParms& parms = processorLoadFiles->GetParms();
	// the listed version is known before anything is read
	const std::vector<kuSaveGameDetails> listed = saveGameManager->GetEnumeratedSavegames();
	for (const kuSaveGameDetails& save : listed) {
		// An entry without a version is not refused here; its details file is read and checked
		// below.
		if (save.slotName.Cmp(folder) == 0 && save.descriptors.FindKey("saveVersion") != nullptr &&
		    save.descriptors.GetInt("saveVersion") > SAVEGAME_NEWEST_VERSION) {
			DescribeRefusal(refused, folder, SAVEGAME_E_INCOMPATIBLE_NEWER_VERSION);
			common->OnLoadCompleted(refused);
			return 0;
		}
	}
	saveGameFileList_t all = files;
	// Without the auto-delete flag ReleaseFiles would leave this file alone; the method deletes it
	// itself.
	kuFile_SaveGame* detailsFile = new kuFile_SaveGame(SAVEGAME_DETAILS_FILENAME, SAVEGAMEFILE_TEXT);
	all.push_back(detailsFile);

	if (!processorLoadFiles->InitLoadFiles(folder, all, kuSaveGameManagerLocal::PACKAGE_GAME)) {
		delete detailsFile;
		DescribeRefusal(refused, folder, SAVEGAME_E_UNKNOWN);
		common->OnLoadCompleted(refused);
		return 0;
	}
	const int handle = saveGameManager->ExecuteProcessorAndWait(processorLoadFiles.get());
	bool passed = false;
	if (handle == 0) {
		parms.errorCode = SAVEGAME_E_UNKNOWN;
	} else if (parms.errorCode == SAVEGAME_E_NONE) {
		kuFile_SaveGame* found = nullptr;
		for (kuFile_SaveGame* file : parms.files) {
			if (kuStr::Icmp(file->GetName(), SAVEGAME_DETAILS_FILENAME) == 0) {
				found = file;
				break;
			}
		}
		if (found == nullptr) {
			parms.errorCode = SAVEGAME_E_FILE_NOT_FOUND;
		} else {
			// The load left its data in the file, so it is turned to reading and rewound before
			// the description is parsed.
			found->MakeReadOnly();
			found->Seek(0, FS_FROM_START);
			SavegameReadDetailsFromFile(found, parms.description);
			// a damaged description still loads; a newer version never does
			if (parms.description.descriptors.GetInt("saveVersion") > SAVEGAME_NEWEST_VERSION) {
				parms.errorCode = SAVEGAME_E_INCOMPATIBLE_NEWER_VERSION;
			} else {
				passed = parms.errorCode == SAVEGAME_E_NONE;
			}
		}
	}
	// the details file is this call's own: it never stays in the processor's list
	for (int i = parms.files.Num() - 1; i >= 0; i--) {
		// Walking down from the end means a removal cannot skip an entry that is still to be
		// checked.
		if (parms.files[i] == detailsFile) {
			parms.files.RemoveIndexFast(i);
		}
	}
	// Deleted after it has left the list, since ReleaseFiles reads the type of each file listed.
	delete detailsFile;
	common->OnLoadCompleted(parms);
	if (passed) {
		common->OnLoadFilesCompleted(parms);
	}
	ReleaseFiles(parms);
	return passed ? handle : 0;
}

int kuSessionLocal::EnumerateSaveGames(bool wait) {
	// a listing waited on takes its turn after one still running (the start's own), which would refuse it
	if (wait && processorEnumerate->IsWorking()) {
		saveGameManager->WaitForHandle(processorEnumerate->GetParms().handle);
	}
	// Emptied before the request, so the list stays empty while the listing runs and also if it
	// fails.
	saveGameManager->GetEnumeratedSavegames().clear();
	if (processorEnumerate->Init()) {
		processorEnumerate->AddCompletedCallback(
		    completion_t(this, &kuSessionLocal::OnEnumerationCompleted, &processorEnumerate->GetParms()));
		const int handle = wait ? saveGameManager->ExecuteProcessorAndWait(processorEnumerate.get())
		                        : saveGameManager->ExecuteProcessor(processorEnumerate.get());
		if (handle != 0) {
			return wait && processorEnumerate->GetParms().errorCode != SAVEGAME_E_NONE ? 0 : handle;
		}
		processorEnumerate->GetParms().errorCode = SAVEGAME_E_UNKNOWN;
		OnEnumerationCompleted(&processorEnumerate->GetParms());
		return 0;
	}
	// The processor refused and may still be busy with another listing, so the failure travels in
	// parms of its own.
	kuSaveLoadParms refused;
	refused.errorCode = SAVEGAME_E_UNKNOWN;
	OnEnumerationCompleted(&refused);
	return 0;
}

void kuSessionLocal::OnEnumerationCompleted(kuSaveLoadParms* parms) {
	// Newest first: dates 100, 300, 200 become 300, 200, 100. Sorting parms itself gives the
	// engine core the same order as the manager's list.
	std::sort(parms->detailList.begin(), parms->detailList.end(),
	          [](const kuSaveGameDetails& a, const kuSaveGameDetails& b) { return a.date > b.date; });
	if (parms->errorCode == SAVEGAME_E_NONE) {
		std::vector<kuSaveGameDetails>& saves = saveGameManager->GetEnumeratedSavegames();
		saves.assign(parms->detailList.begin(), parms->detailList.end());
		const bool verbose = cvarSystem->GetCVarBool("saveGame_verbose");
		for (kuSaveGameDetails& save : saves) {
			// The prefix is removed from the manager's copies alone, so they compare equal to the
			// plain folder names callers pass. The entries in parms keep theirs.
			save.slotName = RemoveSaveFolderPrefix(save.slotName.c_str(), kuSaveGameManagerLocal::PACKAGE_GAME).c_str();
			if (verbose) {
				common->Printf("%s", SaveGameDetailsText(save).c_str());
			}
		}
	}
	common->OnEnumerationCompleted(*parms);
}

int kuSessionLocal::DeleteSaveGame(const char* folder, bool wait) {
	kuSaveLoadParms refused;
	if (RefuseFolder(folder, refused)) {
		OnDeleteCompleted(&refused);
		return 0;
	}
	if (processorDelete->InitDelete(folder, kuSaveGameManagerLocal::PACKAGE_GAME)) {
		processorDelete->AddCompletedCallback(
		    completion_t(this, &kuSessionLocal::OnDeleteCompleted, &processorDelete->GetParms()));
		// Shown before the request is handed over, because the completion hides it and may run
		// before this method returns.
		if (!wait) {
			ShowSaveIndicator(true);
		}
		const int handle = wait ? saveGameManager->ExecuteProcessorAndWait(processorDelete.get())
		                        : saveGameManager->ExecuteProcessor(processorDelete.get());
		if (handle != 0) {
			return wait && processorDelete->GetParms().errorCode != SAVEGAME_E_NONE ? 0 : handle;
		}
		processorDelete->GetParms().errorCode = SAVEGAME_E_UNKNOWN;
		OnDeleteCompleted(&processorDelete->GetParms());
		return 0;
	}
	DescribeRefusal(refused, folder, SAVEGAME_E_UNKNOWN);
	OnDeleteCompleted(&refused);
	return 0;
}

// Hides the indicator for failures too. The listed entry goes just after a successful delete, so a
// save that could not be deleted remains listed.
void kuSessionLocal::OnDeleteCompleted(kuSaveLoadParms* parms) {
	ShowSaveIndicator(false);
	if (parms->errorCode == SAVEGAME_E_NONE) {
		std::vector<kuSaveGameDetails>& saves = saveGameManager->GetEnumeratedSavegames();
		for (size_t i = 0; i < saves.size(); i++) {
			if (saves[i].slotName.Icmp(parms->description.slotName.c_str()) == 0) {
				saves.erase(saves.begin() + (long)i);
				// Erasing shifts the later entries down, so the loop ends with the one match.
				break;
			}
		}
	}
	common->OnDeleteCompleted(*parms);
}
