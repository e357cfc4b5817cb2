#include "sys/SaveGameThread.h"

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdlib>

#include "framework/Common.h"
#include "framework/console/CVarSystem.h"
#include "framework/files/File.h"
#include "framework/files/FileSystem.h"
#include "framework/files/File_SaveGame.h"
#include "kulib/CVar.h"
#include "kulib/hashing/MD5.h"
#include "sys/SaveGameManager.h"
#include "sys/Session.h"
#include "sys/Sys.h"

namespace {

kuCVar saveGame_enable("saveGame_enable", "1", CVAR_BOOL | CVAR_STATIC, "are savegames enabled");
kuCVar saveGame_checksum("saveGame_checksum", "1", CVAR_BOOL | CVAR_STATIC, "data integrity check");
kuCVar savegame_winInduceDelay("savegame_winInduceDelay", "0", CVAR_INTEGER | CVAR_STATIC,
                               "on windows, this is a delay induced before any file operation occurs");
kuCVar savegame_error("savegame_error", "0", CVAR_INTEGER | CVAR_STATIC,
                      "Combination of bits that will simulate and error, see 'savegamePrintErrors'.  0 = no error");
kuCVar savegame_testStopAtStep("savegame_testStopAtStep", "0", CVAR_INTEGER | CVAR_STATIC,
                               "test: the save writer stops for good at this step, to be killed there; 0 = never");
kuCVar savegame_testStopProfileAtStep(
    "savegame_testStopProfileAtStep", "0", CVAR_INTEGER | CVAR_STATIC,
    "test: the profile's writer stops for good at this step, to be killed there; 0 = never");
kuCVar savegame_testFailAtStep(
    "savegame_testFailAtStep", "0", CVAR_INTEGER | CVAR_STATIC,
    "test: the operation after this step of the save writer fails as on a full disk; 0 = never");

const char* const SAVEGAME_ROOT = "savegame";
const int MAX_SAVE_FILE_NAME = 255;
const int SAVEGAME_THREAD_STACK_SIZE = 262144;
// A details file is a few lines; a bigger one is not read into memory.
const int MAX_DETAILS_FILE_SIZE = 1 << 20;
const int MAX_DETAILS_PAIRS = 1024;
// The file system lists every file of a folder for the empty extension.
const char* const ALL_FILES = "";
const char* const FOLDERS_AND_FILES = "/|";
// Folders beside a save's own while it is replaced; a save's own name never holds a dot.
const char* const WRITING_SUFFIX = ".temp";
const char* const WHOLE_SUFFIX = ".new";
const char* const PREVIOUS_SUFFIX = ".old";
// A listing checks every file of a save; one bigger than a save's state file could grow to is none of ours.
const int MAX_LISTED_FILE_SIZE = 64 << 20;

bool EndsWithNoCase(const char* name, const char* suffix) {
	const int n = (int)strlen(name);
	const int s = (int)strlen(suffix);
	return s <= n && kuStr::Icmp(name + n - s, suffix) == 0;
}

const char* ShortName(const char* path) {
	const char* slash = strrchr(path, '/');
	return slash != nullptr ? slash + 1 : path;
}

// The paths of a listing, copied so that the list can go before anything is removed.
std::vector<kuStr> TakeList(kuFileList* list) {
	std::vector<kuStr> names;
	for (int i = 0; list != nullptr && i < list->GetNumFiles(); i++) {
		names.emplace_back(list->GetFile(i));
	}
	fileSystem->FreeFileList(list);
	return names;
}

void WriteBigEndian(byte out[4], uint32_t value) {
	out[0] = (byte)(value >> 24);
	out[1] = (byte)(value >> 16);
	out[2] = (byte)(value >> 8);
	out[3] = (byte)value;
}

// Removes what a save folder holds, deepest first, until the command is cancelled.
void RemoveListed(const char* folder, const kuSaveLoadParms& parms) {
	for (const kuStr& name : TakeList(fileSystem->ListFilesTree(folder, FOLDERS_AND_FILES))) {
		if (parms.cancelled) {
			break;
		}
		if (fileSystem->IsFolder(name.c_str(), "fs_savepath") == 1) {
			fileSystem->RemoveDir(name.c_str());
		} else {
			fileSystem->RemoveFile(name.c_str());
		}
	}
}

}  // namespace

bool IsPlainSaveName(const char* name, int maxLength) {
	const int length = name != nullptr ? (int)strlen(name) : 0;
	if (length < 1 || length > maxLength || strstr(name, "..") != nullptr) {
		return false;
	}
	for (int i = 0; i < length; i++) {
		const unsigned char c = (unsigned char)name[i];
		if (c < ' ' || c == '/' || c == '\\' || c == ':' || c == 0x7f) {
			return false;
		}
	}
	return true;
}

/*
===============================================================================
    Hand-over (main thread)
===============================================================================
*/

kuLocalUser* GetLocalUserFromSaveParms(const saveGameThreadArgs_t& data) {
	const kuSaveLoadParms* parms = data.saveLoadParms;
	if (parms == nullptr || parms->inputDevice < 0 || session == nullptr) {
		return nullptr;
	}
	kuLocalUser* user = session->GetSignInManager().GetLocalUserByInputDevice(parms->inputDevice);
	return user != nullptr && SaveGameUserId(user->GetGamerTag()) == parms->userId ? user : nullptr;
}

void Sys_ExecuteSavegameCommandAsync(kuSaveLoadParms* parms) {
	if (parms == nullptr) {
		kuLib::Error("Programming Error with [%s]", "Sys_ExecuteSavegameCommandAsync");
	}
	// the worker never reads the local users: it gets what it needs of the owner here
	saveGameThreadArgs_t args;
	args.saveLoadParms = parms;
	const kuLocalUser* owner = GetLocalUserFromSaveParms(args);
	parms->ownerFound = owner != nullptr;
	parms->ownerStorageAvailable = owner == nullptr || owner->IsStorageDeviceAvailable();

	if (!saveGame_enable.GetBool()) {
		common->Warning("Savegames are disabled (saveGame_enable = 0). Skipping physical save to media.");
		parms->errorCode = SAVEGAME_E_CANCELLED;
		parms->callbackSignal.Raise();
		return;
	}
	kuSaveGameManager* manager = session != nullptr ? session->GetSaveGameManager() : nullptr;
	if (manager == nullptr) {
		kuLib::Error("Programming Error with [%s]", "Sys_ExecuteSavegameCommandAsync");
	}
	kuSaveGameThread& thread = static_cast<kuSaveGameManagerLocal*>(manager)->GetSaveGameThread();
	thread.data.saveLoadParms = parms;
	thread.data.induceDelay = savegame_winInduceDelay.GetInteger();
	thread.data.stopAtStep = savegame_testStopAtStep.GetInteger();
	thread.data.stopProfileAtStep = savegame_testStopProfileAtStep.GetInteger();
	thread.data.failAtStep = savegame_testFailAtStep.GetInteger();
	if (!thread.IsRunning() &&
	    !thread.StartWorkerThread("Savegame", CORE_ANY, THREAD_NORMAL, SAVEGAME_THREAD_STACK_SIZE)) {
		common->Warning("the save-game thread could not be started");
		parms->errorCode = SAVEGAME_E_UNKNOWN;
		parms->callbackSignal.Raise();
		return;
	}
	thread.SignalWork();
}

/*
===============================================================================
    kuSaveGameThread
===============================================================================
*/

kuSaveGameThread::~kuSaveGameThread() {
	// Run uses the members below, which are gone once the base destructor runs
	StopThread(true);
}

void kuSaveGameThread::AddMessage(bool warning, const char* fmt, va_list args) {
	char text[1024];
	kuStr::vsnPrintf(text, sizeof(text), fmt, args);
	kuScopedCriticalSection lock(messageMutex);
	messages.emplace_back(warning, text);
}

void kuSaveGameThread::Print(const char* fmt, ...) {
	va_list args;
	va_start(args, fmt);
	AddMessage(false, fmt, args);
	va_end(args);
}

void kuSaveGameThread::Warning(const char* fmt, ...) {
	va_list args;
	va_start(args, fmt);
	AddMessage(true, fmt, args);
	va_end(args);
}

void kuSaveGameThread::FlushMessages() {
	std::vector<std::pair<bool, std::string>> taken;
	{
		kuScopedCriticalSection lock(messageMutex);
		taken.swap(messages);
	}
	for (const auto& message : taken) {
		if (message.first) {
			common->Warning("%s", message.second.c_str());
		} else {
			common->Printf("%s", message.second.c_str());
		}
	}
}

int kuSaveGameThread::Run() {
	kuSaveLoadParms* parms = data.saveLoadParms;
	if (kuNever(parms == nullptr)) {
		return -1;
	}
	if (parms->ownerFound && !parms->ownerStorageAvailable) {
		parms->errorCode = SAVEGAME_E_UNABLE_TO_SELECT_STORAGE_DEVICE;
	}
	if (data.induceDelay > 0) {
		Sys_Sleep(data.induceDelay);
	}
	int result = 0;
	try {
		result = DispatchCommand();
	} catch (...) {
		parms->errorCode = SAVEGAME_E_UNKNOWN;
		result = 0;
	}
	if (result != 0 && parms->errorCode == SAVEGAME_E_NONE) {
		parms->errorCode = SAVEGAME_E_UNKNOWN;
	}
	if (savegame_error.GetInteger() != 0) {
		parms->errorCode = savegame_error.GetInteger();
	}
	// from here on the main thread owns the command again
	parms->callbackSignal.Raise();
	return result;
}

int kuSaveGameThread::DispatchCommand() {
	const int mode = data.saveLoadParms->mode;
	if (mode & SAVEGAME_MODE_SAVE) {
		return Save();
	}
	if (mode & SAVEGAME_MODE_LOAD) {
		return Load();
	}
	if (mode & SAVEGAME_MODE_ENUMERATE) {
		return Enumerate();
	}
	if (mode & SAVEGAME_MODE_DELETE_FOLDER) {
		return Delete();
	}
	if (mode & SAVEGAME_MODE_DELETE_ALL_FOLDERS) {
		return DeleteAll();
	}
	if (mode & SAVEGAME_MODE_DELETE_FILES) {
		return DeleteFiles();
	}
	if (mode & SAVEGAME_MODE_ENUMERATE_FILES) {
		return EnumerateFiles();
	}
	return 0;
}

bool kuSaveGameThread::CommandFolder(kuStr& folder) {
	kuSaveLoadParms& parms = *data.saveLoadParms;
	// the directory is appended to a path that deletions remove whole: only a plain name may go there
	if (parms.directory.Length() > 0 && !kuSaveGameManagerLocal::IsValidFolderName(parms.directory.c_str())) {
		Warning("Invalid savegame folder name [%s]", parms.directory.c_str());
		parms.errorCode = SAVEGAME_E_INVALID_FILENAME;
		return false;
	}
	folder = SAVEGAME_ROOT;
	folder.AppendPath(parms.directory.c_str());
	return true;
}

bool kuSaveGameThread::FilePath(const kuStr& folder, kuFile_SaveGame* file, kuStr& path) {
	kuSaveLoadParms& parms = *data.saveLoadParms;
	if (!IsPlainSaveName(file->GetName(), MAX_SAVE_FILE_NAME)) {
		Warning("Invalid savegame file name [%s]", file->GetName());
		file->error = true;
		parms.errorCode = SAVEGAME_E_INVALID_FILENAME;
		return false;
	}
	path = folder;
	path.AppendPath(file->GetName());
	return true;
}

bool kuSaveGameThread::Step(const char* what, const char* name) {
	// a game's save and the profile's, which come and go between each other, each have their own hook
	const bool profile = data.saveLoadParms->directory.Length() == 0;
	step++;
	if (step == (profile ? data.stopProfileAtStep : data.stopAtStep)) {
		// straight to the standard error: the main thread waits on this command and prints nothing now
		fprintf(stderr, "savegame: the writer stops at step %d, %s %s\n", step, what, name);
		fflush(stderr);
		while (!data.saveLoadParms->cancelled) {
			Sys_Sleep(10);
		}
	}
	return profile || step != data.failAtStep;
}

bool kuSaveGameThread::SyncSaved(const kuStr& relativePath) {
	const kuStr osPath = fileSystem->RelativePathToOSPath(relativePath.c_str(), "fs_savepath");
	if (!Sys_SyncPath(osPath.c_str())) {
		Warning("[%s]: Couldn't make %s durable. Error = %08x", "Save", relativePath.c_str(), errno);
		return false;
	}
	return true;
}

bool kuSaveGameThread::MoveFolder(const kuStr& from, const kuStr& to) {
	if (!fileSystem->RenameFile(from.c_str(), to.c_str(), "fs_savepath")) {
		Warning("Could not rename %s to %s.", from.c_str(), to.c_str());
		return false;
	}
	return SyncSaved(SAVEGAME_ROOT);
}

void kuSaveGameThread::RemoveFolder(const kuStr& folder) {
	if (fileSystem->IsFolder(folder.c_str(), "fs_savepath") != 1) {
		return;
	}
	for (const kuStr& name : TakeList(fileSystem->ListFilesTree(folder.c_str(), FOLDERS_AND_FILES))) {
		if (fileSystem->IsFolder(name.c_str(), "fs_savepath") == 1) {
			fileSystem->RemoveDir(name.c_str());
		} else {
			fileSystem->RemoveFile(name.c_str());
		}
	}
	fileSystem->RemoveDir(folder.c_str());
}

bool kuSaveGameThread::WriteSaveFile(const kuStr& path, kuFile_SaveGame* file) {
	kuSaveLoadParms& parms = *data.saveLoadParms;
	const bool firstHalfFails = !Step("before", file->GetName());
	kuFile* out = fileSystem->OpenFileWrite(path.c_str(), "fs_savepath");
	if (out == nullptr) {
		Warning("[%s]: Couldn't open file for writing, %s. Error = %08x", "Save", path.c_str(), errno);
		file->error = true;
		parms.errorCode = SAVEGAME_E_UNKNOWN;
		return false;
	}
	bool failed = false;
	// a failing step stands for a disk that is full
	auto write = [&](const void* bytes, int length, bool fail) {
		if (failed) {
			return;
		}
		const int written = fail ? 0 : out->Write(bytes, length);
		if (fail) {
			errno = ENOSPC;
		}
		if (fail || written != length) {
			Warning("[%s]: Write failed. Error = %08x", "Save", errno);
			failed = true;
		}
	};
	const char* bytes = file->GetDataPtr();
	const int length = file->Length();
	const int half = length / 2;
	int expected = length;
	if ((file->type & SAVEGAMEFILE_BINARY) && saveGame_checksum.GetBool()) {
		byte stored[4];
		WriteBigEndian(stored, MD5_BlockChecksum(bytes, (uint64_t)length));
		write(stored, 4, firstHalfFails);
		expected += 4;
	}
	write(bytes, half, firstHalfFails);
	// a writer stopped here leaves the first half on the disk, as a kill in the middle of the write would
	out->Flush();
	write(bytes + half, length - half, !Step("inside", file->GetName()));
	if (!failed && cvarSystem->GetCVarBool("saveGame_verbose")) {
		Print("Saved %s (%s)\n", path.c_str(), out->GetFullPath());
	}
	fileSystem->CloseFile(out);
	// a full disk may refuse buffered bytes only as the file closes: the file must be whole
	if (!failed && fileSystem->GetFileLength(path.c_str()) != expected) {
		Warning("[%s]: Write failed. Error = %08x", "Save", errno);
		failed = true;
	}
	if (failed || !SyncSaved(path)) {
		file->error = true;
		parms.errorCode = SAVEGAME_E_INSUFFICIENT_ROOM;
		return false;
	}
	return true;
}

bool kuSaveGameThread::SaveFile(const kuStr& folder, kuFile_SaveGame* file) {
	kuSaveLoadParms& parms = *data.saveLoadParms;
	kuStr finalName;
	if (!FilePath(folder, file, finalName)) {
		return false;
	}
	const kuStr tempName = finalName + ".temp";
	if (!WriteSaveFile(tempName, file)) {
		fileSystem->RemoveFile(tempName.c_str());
		Warning("Invalid write to temporary file %s.", tempName.c_str());
		return false;
	}
	if (!Step("renaming", file->GetName()) ||
	    !fileSystem->RenameFile(tempName.c_str(), finalName.c_str(), "fs_savepath")) {
		// the old file stays as it was: this save did not happen
		Warning("Could not start to rename temporary file %s to %s.", tempName.c_str(), finalName.c_str());
		file->error = true;
		parms.errorCode = SAVEGAME_E_UNKNOWN;
		fileSystem->RemoveFile(tempName.c_str());
		return false;
	}
	// the rename itself durable; either file is whole whatever happens now
	SyncSaved(folder);
	return true;
}

bool kuSaveGameThread::SaveFolder(const kuStr& folder) {
	kuSaveLoadParms& parms = *data.saveLoadParms;
	const kuStr writing = folder + WRITING_SUFFIX;
	const kuStr whole = folder + WHOLE_SUFFIX;
	const kuStr previous = folder + PREVIOUS_SUFFIX;
	auto exists = [](const kuStr& f) { return fileSystem->IsFolder(f.c_str(), "fs_savepath") == 1; };
	// whatever an interrupted save left is settled first, so that nothing of it mixes with this one
	RecoverSave(folder);
	auto fail = [&](int errorCode) {
		RemoveFolder(writing);
		RemoveFolder(whole);
		if (parms.errorCode == SAVEGAME_E_NONE) {
			parms.errorCode = errorCode;
		}
		Warning("The save in %s was not written; the previous save is kept.", folder.c_str());
		return false;
	};

	// the new save is the files it writes and nothing else: what the previous folder held besides goes with it
	for (int i = 0; i < parms.files.Num() && !parms.cancelled; i++) {
		kuStr path;
		if (!FilePath(writing, parms.files[i], path) || !WriteSaveFile(path, parms.files[i])) {
			return fail(SAVEGAME_E_UNKNOWN);
		}
	}
	if (parms.cancelled) {
		// a cancelled save writes nothing at all
		RemoveFolder(writing);
		return true;
	}
	if (!Step("making durable", folder.c_str()) || !SyncSaved(writing)) {
		return fail(SAVEGAME_E_INSUFFICIENT_ROOM);
	}
	// from here on the new save is whole: a kill leaves it to be put in place by the next listing or load
	if (!Step("marking whole", folder.c_str()) || !MoveFolder(writing, whole)) {
		return fail(SAVEGAME_E_UNKNOWN);
	}
	const bool hadPrevious = exists(folder);
	if (hadPrevious && (!Step("moving aside", folder.c_str()) || !MoveFolder(folder, previous))) {
		return fail(SAVEGAME_E_UNKNOWN);
	}
	if (!Step("putting in place", folder.c_str()) || !MoveFolder(whole, folder)) {
		if (hadPrevious && !exists(folder)) {
			MoveFolder(previous, folder);
		}
		return fail(SAVEGAME_E_UNKNOWN);
	}
	if (hadPrevious) {
		if (Step("removing the previous save", folder.c_str())) {
			RemoveFolder(previous);
		} else {
			// the save is in place: the previous one goes at the next listing
			Warning("Could not remove the previous save %s.", previous.c_str());
		}
	}
	Step("saved", folder.c_str());
	return true;
}

void kuSaveGameThread::RecoverSave(const kuStr& folder) {
	const kuStr writing = folder + WRITING_SUFFIX;
	const kuStr whole = folder + WHOLE_SUFFIX;
	const kuStr previous = folder + PREVIOUS_SUFFIX;
	auto exists = [](const kuStr& f) { return fileSystem->IsFolder(f.c_str(), "fs_savepath") == 1; };
	if (exists(writing)) {
		Warning("Removed the unfinished save %s.", writing.c_str());
		RemoveFolder(writing);
	}
	if (exists(whole)) {
		// written whole before the save was cut short: it is the newest save
		if (exists(folder)) {
			RemoveFolder(previous);
			if (!MoveFolder(folder, previous)) {
				return;
			}
		}
		if (!MoveFolder(whole, folder)) {
			if (exists(previous) && !exists(folder)) {
				MoveFolder(previous, folder);
			}
			return;
		}
		Print("Completed the interrupted save %s\n", folder.c_str());
	}
	if (exists(previous)) {
		if (exists(folder)) {
			RemoveFolder(previous);
		} else {
			// the new save never came whole: the previous one is the save
			MoveFolder(previous, folder);
		}
	}
}

void kuSaveGameThread::RecoverAllSaves() {
	std::vector<kuStr> recovered;
	for (const kuStr& name : TakeList(fileSystem->ListFiles(SAVEGAME_ROOT, "/"))) {
		kuStr own;
		if (SaveFolderState(name.c_str(), own) == SAVE_FOLDER_OWN ||
		    !kuSaveGameManagerLocal::IsValidFolderName(own.c_str())) {
			continue;
		}
		kuStr folder = SAVEGAME_ROOT;
		folder.AppendPath(own.c_str());
		if (std::none_of(recovered.begin(), recovered.end(),
		                 [&](const kuStr& r) { return r.Cmp(folder.c_str()) == 0; })) {
			RecoverSave(folder);
			recovered.push_back(folder);
		}
	}
}

bool kuSaveGameThread::IsWholeSave(const kuStr& folder) {
	const bool checksummed = saveGame_checksum.GetBool();
	// only the save's own files: anything else in its folder is no part of what a load reads
	for (const char* name : {SAVEGAME_STRINGS_FILENAME, SAVEGAME_STATE_FILENAME}) {
		kuStr path = folder;
		path.AppendPath(name);
		kuFile* in = fileSystem->OpenFileRead(path.c_str(), true);
		if (in == nullptr) {
			continue;
		}
		// a game's save files are binary: each is read and checked as a load would
		kuFile_SaveGame scratch(name, SAVEGAMEFILE_BINARY);
		scratch.SetMaxLength(MAX_LISTED_FILE_SIZE);
		const bool whole = SaveGameReadFileData(in, &scratch, checksummed);
		fileSystem->CloseFile(in);
		if (!whole) {
			return false;
		}
	}
	return true;
}

void kuSaveGameThread::RemoveUnfinishedFiles(const kuStr& folder) {
	for (const kuStr& path : TakeList(fileSystem->ListFilesTree(folder.c_str(), ALL_FILES))) {
		if (EndsWithNoCase(path.c_str(), WRITING_SUFFIX)) {
			Warning("Removed the unfinished file %s.", path.c_str());
			fileSystem->RemoveFile(path.c_str());
		}
	}
}

int kuSaveGameThread::Save() {
	kuSaveLoadParms& parms = *data.saveLoadParms;
	step = 0;
	if (!parms.ownerFound) {
		parms.errorCode = SAVEGAME_E_INVALID_USER;
		return -1;
	}
	kuStr folder;
	if (!CommandFolder(folder)) {
		return -1;
	}
	if (parms.directory.Length() > 0) {
		if (!SaveFolder(folder)) {
			return -1;
		}
		if (parms.cancelled) {
			parms.errorCode = SAVEGAME_E_CANCELLED;
		}
		return 0;
	}
	// the profile's files lie in "savegame" itself, among every save: each is replaced on its own
	if ((parms.mode & SAVEGAME_MODE_DELETE_FILES) && !parms.cancelled) {
		for (const kuStr& name : TakeList(fileSystem->ListFiles(SAVEGAME_ROOT, ALL_FILES))) {
			if (parms.cancelled) {
				break;
			}
			kuStr path = SAVEGAME_ROOT;
			path.AppendPath(name.c_str());
			fileSystem->RemoveFile(path.c_str());
		}
	}
	for (int i = 0; i < parms.files.Num() && !parms.cancelled; i++) {
		if (!SaveFile(folder, parms.files[i])) {
			return -1;
		}
	}
	if (parms.cancelled) {
		parms.errorCode = SAVEGAME_E_CANCELLED;
	}
	return 0;
}

bool kuSaveGameThread::LoadFile(const kuStr& folder, kuFile_SaveGame* file) {
	kuSaveLoadParms& parms = *data.saveLoadParms;
	kuStr path;
	if (!FilePath(folder, file, path)) {
		return false;
	}
	kuFile* in = fileSystem->OpenFileRead(path.c_str(), true);
	const bool found = in != nullptr;
	const bool checksummed = (file->type & SAVEGAMEFILE_BINARY) && saveGame_checksum.GetBool();
	const bool whole = found && SaveGameReadFileData(in, file, checksummed);
	fileSystem->CloseFile(in);
	if (!whole) {
		file->error = true;
		// the profile's files lie in "savegame" itself, which a game's save may have made before the profile's
		// first write completed: a file missing there is no damage but a profile never written
		const bool neverWritten = !found && parms.directory.Length() == 0;
		parms.errorCode = neverWritten ? SAVEGAME_E_FILE_NOT_FOUND : SAVEGAME_E_CORRUPTED;
		return false;
	}
	return true;
}

int kuSaveGameThread::Load() {
	kuSaveLoadParms& parms = *data.saveLoadParms;
	kuStr folder;
	if (!CommandFolder(folder)) {
		return -1;
	}
	// the last whole save is what loads, whatever an interrupted one left beside it
	if (parms.directory.Length() > 0) {
		RecoverSave(folder);
	}
	if (fileSystem->IsFolder(folder.c_str(), "fs_savepath") != 1) {
		parms.errorCode = SAVEGAME_E_FOLDER_NOT_FOUND;
		return -1;
	}
	if (parms.directory.Length() > 0) {
		RemoveUnfinishedFiles(folder);
	} else {
		// among the saves, only the profile's own file an interrupted write left
		for (int i = 0; i < parms.files.Num(); i++) {
			kuStr path;
			if (!FilePath(folder, parms.files[i], path)) {
				return -1;
			}
			path += WRITING_SUFFIX;
			if (fileSystem->GetFileLength(path.c_str()) >= 0) {
				Warning("Removed the unfinished file %s.", path.c_str());
				fileSystem->RemoveFile(path.c_str());
			}
		}
	}
	for (int i = 0; i < parms.files.Num() && !parms.cancelled; i++) {
		if (!LoadFile(folder, parms.files[i])) {
			return -1;
		}
	}
	if (parms.cancelled) {
		parms.errorCode = SAVEGAME_E_CANCELLED;
	}
	return 0;
}

int kuSaveGameThread::Delete() {
	kuSaveLoadParms& parms = *data.saveLoadParms;
	kuStr folder;
	if (!CommandFolder(folder)) {
		return -1;
	}
	// an empty directory would name "savegame" itself
	if (parms.directory.Length() == 0) {
		parms.errorCode = SAVEGAME_E_INVALID_FILENAME;
		return -1;
	}
	// what an interrupted save left beside it goes with it
	RecoverSave(folder);
	if (fileSystem->IsFolder(folder.c_str(), "fs_savepath") != 1) {
		parms.errorCode = SAVEGAME_E_FOLDER_NOT_FOUND;
		return -1;
	}
	// the listing names what a folder holds before the folder itself
	RemoveListed(folder.c_str(), parms);
	if (parms.cancelled) {
		parms.errorCode = SAVEGAME_E_CANCELLED;
	} else {
		fileSystem->RemoveDir(folder.c_str());
	}
	return 0;
}

int kuSaveGameThread::DeleteAll() {
	kuSaveLoadParms& parms = *data.saveLoadParms;
	if (fileSystem->IsFolder(SAVEGAME_ROOT, "fs_savepath") != 1) {
		parms.errorCode = SAVEGAME_E_FOLDER_NOT_FOUND;
		return -3;
	}
	RemoveListed(SAVEGAME_ROOT, parms);
	if (parms.cancelled) {
		parms.errorCode = SAVEGAME_E_CANCELLED;
	}
	return 0;
}

int kuSaveGameThread::Enumerate() {
	kuSaveLoadParms& parms = *data.saveLoadParms;
	parms.detailList.Clear();
	if (fileSystem->IsFolder(SAVEGAME_ROOT, "fs_savepath") != 1) {
		parms.errorCode = SAVEGAME_E_FOLDER_NOT_FOUND;
		return -3;
	}
	RecoverAllSaves();
	const kuStr gamePrefix = GetSaveFolder(kuSaveGameManagerLocal::PACKAGE_GAME);
	for (const kuStr& path : TakeList(fileSystem->ListFilesTree(SAVEGAME_ROOT, SAVEGAME_DETAILS_FILENAME))) {
		if (parms.cancelled || parms.detailList.Num() >= MAX_SAVEGAMES) {
			break;
		}
		kuStr folder = path;
		folder.StripFilename();
		folder.StripTrailing('/');
		const char* folderName = ShortName(folder.c_str());
		kuStr own;
		// what an interrupted save left and could not be settled is no save
		if (SaveFolderState(folderName, own) != SAVE_FOLDER_OWN) {
			continue;
		}
		kuSaveGameDetails& details = parms.detailList[parms.detailList.Append(kuSaveGameDetails())];
		details.Clear();
		kuFile* file = fileSystem->OpenFileRead(path.c_str(), true);
		if (file != nullptr) {
			if (parms.mode & SAVEGAME_MODE_READ_DETAILS) {
				SavegameReadDetailsFromFile(file, details);
			}
			details.date = file->Timestamp();
			fileSystem->CloseFile(file);
		} else {
			details.damaged = true;
		}
		// a game's save is listed good only when it would load: each of its files whole
		if (kuStr::Icmpn(folderName, gamePrefix.c_str(), gamePrefix.Length()) == 0) {
			RemoveUnfinishedFiles(folder);
			if (!details.damaged && !IsWholeSave(folder)) {
				details.damaged = true;
			}
		}
		kuStr slot = path;
		slot.StripFilename();
		slot.StripTrailing('/');
		const int rootLength = (int)strlen(SAVEGAME_ROOT);
		details.slotName = slot.Length() > rootLength ? slot.c_str() + rootLength + 1 : "";
	}
	if (parms.cancelled) {
		parms.errorCode = SAVEGAME_E_CANCELLED;
	}
	return 0;
}

int kuSaveGameThread::EnumerateFiles() {
	kuSaveLoadParms& parms = *data.saveLoadParms;
	kuStr folder;
	if (!CommandFolder(folder)) {
		return -1;
	}
	// the command owns the files an earlier listing made; dropping them unowned would lose them
	for (kuFile_SaveGame* file : parms.files) {
		if (file != nullptr && (file->type & SAVEGAMEFILE_AUTO_DELETE)) {
			delete file;
		}
	}
	parms.files.Clear();
	if (fileSystem->IsFolder(folder.c_str(), "fs_savepath") != 1) {
		parms.errorCode = SAVEGAME_E_FOLDER_NOT_FOUND;
		return -3;
	}
	const char* pattern = parms.pattern.c_str();
	const char* postPattern = parms.postPattern.c_str();
	for (const kuStr& path : TakeList(fileSystem->ListFilesTree(folder.c_str(), ALL_FILES))) {
		if (parms.cancelled) {
			break;
		}
		const char* name = ShortName(path.c_str());
		if (kuStr::Icmpn(name, pattern, (int)strlen(pattern)) != 0 ||
		    (postPattern[0] != '\0' && !EndsWithNoCase(name, postPattern))) {
			continue;
		}
		if (parms.mode & SAVEGAME_MODE_READ_DETAILS) {
			kuFile* file = fileSystem->OpenFileRead(path.c_str(), true);
			if (file != nullptr) {
				SavegameReadDetailsFromFile(file, parms.description);
				fileSystem->CloseFile(file);
			} else {
				parms.description.damaged = true;
			}
			parms.description.slotName = parms.directory;
		}
		parms.files.Append(new kuFile_SaveGame(name, SAVEGAMEFILE_AUTO_DELETE));
	}
	if (parms.cancelled) {
		parms.errorCode = SAVEGAME_E_CANCELLED;
	}
	return 0;
}

int kuSaveGameThread::DeleteFiles() {
	kuSaveLoadParms& parms = *data.saveLoadParms;
	kuStr folder;
	if (!CommandFolder(folder)) {
		return -1;
	}
	for (int i = 0; i < parms.files.Num() && !parms.cancelled; i++) {
		if (!IsPlainSaveName(parms.files[i]->GetName(), MAX_SAVE_FILE_NAME)) {
			Warning("Invalid savegame file name [%s]", parms.files[i]->GetName());
			parms.errorCode = SAVEGAME_E_INVALID_FILENAME;
			return -1;
		}
		kuStr path = folder;
		path.AppendPath(parms.files[i]->GetName());
		fileSystem->RemoveFile(path.c_str());
	}
	if (fileSystem->IsFolder(folder.c_str(), "fs_savepath") != 1) {
		parms.errorCode = SAVEGAME_E_FOLDER_NOT_FOUND;
		return -3;
	}
	const char* pattern = parms.pattern.c_str();
	const char* postPattern = parms.postPattern.c_str();
	if (pattern[0] != '\0' && postPattern[0] != '\0') {
		for (const kuStr& path : TakeList(fileSystem->ListFilesTree(folder.c_str(), ALL_FILES))) {
			if (parms.cancelled) {
				break;
			}
			const char* name = ShortName(path.c_str());
			if (kuStr::Icmpn(name, pattern, (int)strlen(pattern)) == 0 && EndsWithNoCase(name, postPattern)) {
				fileSystem->RemoveFile(path.c_str());
			}
		}
	}
	if (parms.cancelled) {
		parms.errorCode = SAVEGAME_E_CANCELLED;
	}
	return 0;
}

/*
===============================================================================
    File contents, details and the quick check
===============================================================================
*/

bool SaveGameReadFileData(kuFile* in, kuFile_SaveGame* file, bool checksummed) {
	int length = in->Length();
	uint32_t stored = 0;
	if (length < 0) {
		return false;
	}
	if (checksummed && length > 3) {
		byte bytes[4];
		if (in->Read(bytes, 4) != 4) {
			return false;
		}
		stored = ((uint32_t)bytes[0] << 24) | ((uint32_t)bytes[1] << 16) | ((uint32_t)bytes[2] << 8) | bytes[3];
		length -= 4;
	}
	// a memory file of fixed size cannot take a bigger file: it is no save of ours
	if (file->GetMaxLength() != 0 && (size_t)length > file->GetMaxLength()) {
		return false;
	}
	file->SetLength(length);
	const bool whole = in->Read(file->GetDataPtr(), length) == length;
	file->Seek(0, FS_FROM_START);
	return whole && (!checksummed || MD5_BlockChecksum(file->GetDataPtr(), (uint64_t)length) == stored);
}

saveFolderState_t SaveFolderState(const char* name, kuStr& own) {
	own = name;
	const char* dot = strrchr(name, '.');
	if (dot == nullptr || dot == name) {
		return SAVE_FOLDER_OWN;
	}
	const struct {
		const char* suffix;
		saveFolderState_t state;
	} suffixes[] = {{WRITING_SUFFIX, SAVE_FOLDER_WRITING},
	                {WHOLE_SUFFIX, SAVE_FOLDER_WHOLE},
	                {PREVIOUS_SUFFIX, SAVE_FOLDER_PREVIOUS}};
	for (const auto& s : suffixes) {
		if (strcmp(dot, s.suffix) == 0) {
			own = kuStr(name).Left((int)(dot - name));
			return s.state;
		}
	}
	return SAVE_FOLDER_OWN;
}

bool SavegameReadDetailsFromFile(kuFile* file, kuSaveGameDetails& details) {
	details.damaged = false;
	details.descriptors.Clear();
	if (file->Length() > MAX_DETAILS_FILE_SIZE || !details.descriptors.ReadFromIniFile(file) ||
	    details.descriptors.GetNumKeyVals() > MAX_DETAILS_PAIRS) {
		details.descriptors.Clear();
		details.damaged = true;
		return true;
	}
	kuDict& descriptors = details.descriptors;
	if (descriptors.FindKey("ignore_checksum") != nullptr && descriptors.GetInt("ignore_checksum") != 0) {
		return true;
	}
	if (const kuKeyValue* kv = descriptors.FindKey("checksum")) {
		const int stored = atoi(kv->GetValue().c_str());
		descriptors.Delete("checksum");
		if (stored != 0 && stored == descriptors.Checksum()) {
			return true;
		}
	}
	details.damaged = true;
	return true;
}

void Sys_SaveGameCheck(bool& exists, bool& autosaveExists) {
	exists = false;
	autosaveExists = false;
	const kuStr autosave = AddSaveFolderPrefix("AUTOSAVE", kuSaveGameManagerLocal::PACKAGE_GAME);
	if (fileSystem->IsFolder(SAVEGAME_ROOT, "fs_savepath") != 1) {
		return;
	}
	kuFileList* folders = fileSystem->ListFiles(SAVEGAME_ROOT, "/");
	const bool verbose = cvarSystem->GetCVarBool("saveGame_verbose");
	if (verbose) {
		common->Printf("found %d savegames\n", folders->GetNumFiles());
	}
	for (int i = 0; i < folders->GetNumFiles(); i++) {
		const char* name = folders->GetFile(i);
		kuStr own;
		// what an interrupted save left is not a save of its own
		if (name[0] == '.' || SaveFolderState(name, own) != SAVE_FOLDER_OWN) {
			continue;
		}
		const kuStr path = va("%s/%s", SAVEGAME_ROOT, name);
		if (fileSystem->IsFolder(path.c_str(), "fs_savepath") == 1) {
			exists = true;
			if (verbose) {
				common->Printf("found savegame: %s\n", name);
			}
		}
		if (autosave.Icmp(name) == 0) {
			autosaveExists = true;
			break;
		}
	}
	fileSystem->FreeFileList(folders);
}
