/*
 * Runs storage jobs one at a time in small steps driven from the caller's thread. ExecuteProcessor
 * queues a processor and gives it a handle; each Pump either starts the next one, polls the
 * running one's signal, calls its Process() for another step, or completes it. Completion advances
 * a counter that waiters compare with their handle, then runs the callbacks and releases the
 * files. The worker thread and this code share the processor's parms, so parms must stay alive and
 * unchanged until the signal is raised or the worker has stopped.
 */
#include "sys/SaveGameManager.h"

#include <cstring>

#include "framework/Common.h"
#include "framework/CommonDialog.h"
#include "framework/console/CVarSystem.h"
#include "framework/files/File.h"
#include "framework/files/FileSystem.h"
#include "framework/files/File_SaveGame.h"
#include "kulib/CVar.h"
#include "kulib/CmdArgs.h"
#include "kulib/LangDict.h"
#include "swf/SWFScriptVar.h"
#include "sys/Sys.h"

namespace {

kuCVar saveGame_verbose("saveGame_verbose", "0", CVAR_BOOL | CVAR_STATIC | CVAR_ARCHIVE, "debug spam");

// Bits 0 to 14; bit 14 has no name.
const char* const saveGameErrorNames[SAVEGAME_E_BITS_USED] = {"SAVEGAME_E_CANCELLED",
                                                              "SAVEGAME_E_INSUFFICIENT_ROOM",
                                                              "SAVEGAME_E_CORRUPTED",
                                                              "SAVEGAME_E_UNABLE_TO_SELECT_STORAGE_DEVICE",
                                                              "SAVEGAME_E_UNKNOWN",
                                                              "SAVEGAME_E_INVALID_FILENAME",
                                                              "SAVEGAME_E_PLATFORM_ERROR",
                                                              "SAVEGAME_E_FOLDER_NOT_FOUND",
                                                              "SAVEGAME_E_FILE_NOT_FOUND",
                                                              "SAVEGAME_E_DLC_NOT_FOUND",
                                                              "SAVEGAME_E_INVALID_USER",
                                                              "SAVEGAME_E_PROFILE_TOO_BIG",
                                                              "SAVEGAME_E_DISC_SWAP",
                                                              "SAVEGAME_E_INCOMPATIBLE_NEWER_VERSION",
                                                              ""};

// Indexed by packageType_t, so the order here has to match that enumeration.
const char* const saveFolderPrefixes[kuSaveGameManagerLocal::NUM_PACKAGES] = {"", "GAME-", ""};

const int MAX_DIALOG_MESSAGE = 255;

void SaveGamePrintErrors_f(const kuCmdArgs&) {
	kuLib::Printf("Bit  Description\n---  -----------\n");
	// Stops one short of the table because the last bit has no name to print.
	for (int bit = 0; bit < SAVEGAME_E_BITS_USED - 1; bit++) {
		kuLib::Printf("%03d  %s\n", bit, saveGameErrorNames[bit]);
	}
}

kuCommandLink savegamePrintErrorsLink("savegamePrintErrors", SaveGamePrintErrors_f,
                                      "Prints error code corresponding to each bit");

// The retry button of a save that timed out: executes the processor again.
class kuSWFScriptFunction_TryAgain : public kuSWFScriptFunction_RefCounted {
public:
	// Both pointers are borrowed: the manager and the processor have to outlive the dialog that
	// holds this button.
	kuSWFScriptFunction_TryAgain(kuSaveGameManager* manager_, kuSaveGameProcessor* processor_)
	    : manager(manager_), processor(processor_) {}
	kuSWFScriptVar Call(kuSWFScriptObject*, const kuSWFParmList&) override {
		if (kuCommonDialog* dialog = common->Dialog()) {
			dialog->ClearDialog(GDM_ERROR_SAVING_SAVEGAME);
		}
		manager->ExecuteProcessor(processor);
		return kuSWFScriptVar();
	}

private:
	kuSaveGameManager* manager;
	kuSaveGameProcessor* processor;
};

// The button that goes on without saving.
class kuSWFScriptFunction_Continue : public kuSWFScriptFunction_RefCounted {
public:
	kuSWFScriptVar Call(kuSWFScriptObject*, const kuSWFParmList&) override {
		if (kuCommonDialog* dialog = common->Dialog()) {
			dialog->ClearDialog(GDM_INSUFFICENT_STORAGE_SPACE);
		}
		return kuSWFScriptVar();
	}
};

// Queues a one-button dynamic dialog; the function goes when the queue did not keep it.
void AddOneButtonDialog(gameDialogMessages_t msg, kuSWFScriptFunction* function, const char* label, const char* text,
                        bool leaveOnClear) {
	kuCommonDialog* dialog = common->Dialog();
	// Our own reference keeps the new function alive during the call. If there is no dialog, the
	// Release below is what frees it.
	function->AddRef();
	if (dialog != nullptr) {
		const kuStrId labels[1] = {kuStrId(label)};
		dialog->AddDynamicDialog(msg, &function, 1, labels, 1, true, text, leaveOnClear, false, false);
	}
	function->Release();
}

}  // namespace

/*
===============================================================================
    Records and free functions
===============================================================================
*/

int SaveGameUserId(const char* gamerTag) {
	// Each character is weighted by its position, so the order of letters matters: "ab" gives
	// 119*97 + 120*98 = 23303 and "ba" gives 23302. Unsigned arithmetic lets long tags wrap
	// without undefined behaviour, and the signed char cast gives bytes above 127 the same value
	// on every platform. A null or empty tag gives 0. A different formula would give existing
	// users other ids.
	uint32_t id = 0;
	for (int i = 0; gamerTag != nullptr && gamerTag[i] != '\0'; i++) {
		id += (uint32_t)(i + 119) * (uint32_t)(int32_t)(signed char)gamerTag[i];
	}
	return (int)id;
}

kuSaveLoadParms::kuSaveLoadParms() : files(16) {
	Init();
}

kuSaveLoadParms::~kuSaveLoadParms() {
	// Files without the auto-delete flag belong to whoever put them in the list and are left
	// alone.
	for (kuFile_SaveGame* file : files) {
		if (file != nullptr && (file->type & SAVEGAMEFILE_AUTO_DELETE)) {
			delete file;
		}
	}
}

void kuSaveLoadParms::Init() {
	directory.Empty();
	pattern.Empty();
	postPattern.Empty();
	mode = 0;
	description.Clear();
	// files the command made itself are its own to release
	for (kuFile_SaveGame* file : files) {
		if (file != nullptr && (file->type & SAVEGAMEFILE_AUTO_DELETE)) {
			delete file;
		}
	}
	files.Clear();
	detailList.Clear();
	errorCode = SAVEGAME_E_NONE;
	requiredSpaceInBytes = 0;
	// A signal left raised by an earlier command would make the next wait return before the work
	// is done.
	callbackSignal.Clear();
	inputDevice = -1;
	ownerFound = false;
	ownerStorageAvailable = true;
}

// The reset happens first, so even the early returns below leave a clean command, with inputDevice
// at -1 when no user is found.
void kuSaveLoadParms::SetDefaults(int newInputDevice) {
	Init();
	if (session == nullptr) {
		return;
	}
	kuSignInManagerBase& signIn = session->GetSignInManager();
	kuLocalUser* user = nullptr;
	// A device of -1 stands for the first local user, not for the absence of one.
	if (newInputDevice == -1) {
		user = signIn.GetNumLocalUsers() > 0 ? signIn.GetLocalUserByIndex(0) : nullptr;
	} else {
		user = signIn.GetLocalUserByInputDevice(newInputDevice);
	}
	if (user == nullptr) {
		return;
	}
	userId = SaveGameUserId(user->GetGamerTag());
	if (saveGame_verbose.GetBool()) {
		kuLib::Printf("profile userId/gamertag: %s (%d)\n", user->GetGamerTag(), userId);
	}
	inputDevice = user->GetInputDevice();
}

// Lists the names of the set bits from low to high. 0x180 has bits 7 and 8 and gives
// "SAVEGAME_E_FOLDER_NOT_FOUND, SAVEGAME_E_FILE_NOT_FOUND"; zero and negative codes give an empty
// string.
kuStr GetSaveGameErrorString(int errorCode) {
	kuStr text;
	if (errorCode <= 0) {
		return text;
	}
	int work = errorCode;
	for (int bit = 0; bit < SAVEGAME_E_BITS_USED; bit++) {
		if (work & (1 << bit)) {
			work &= ~(1 << bit);
			text += saveGameErrorNames[bit];
			// Handled bits have been cleared from work, so a comma is added just when more bits
			// follow.
			if (work > 0) {
				text += ", ";
			}
		}
	}
	return text;
}

const char* GetSaveFolder(kuSaveGameManagerLocal::packageType_t type) {
	// A type outside the table gives an empty prefix instead of a read past its end.
	return type >= 0 && type < kuSaveGameManagerLocal::NUM_PACKAGES ? saveFolderPrefixes[type] : "";
}

// With the prefix "GAME-" the folder "slot1" becomes "GAME-slot1". The result is not shortened
// here; a caller with a length limit has to cut it.
kuStr AddSaveFolderPrefix(const char* folder, kuSaveGameManagerLocal::packageType_t type) {
	kuStr name = GetSaveFolder(type);
	name += folder;
	return name;
}

kuStr SaveGameDetailsText(const kuSaveGameDetails& details) {
	// The descriptors of a damaged save cannot be relied on, and CompleteProcessor clears them, so
	// the map is shown as "?".
	const char* map = details.damaged ? "?" : details.descriptors.GetString("mapName", "");
	// a map name from a file may be longer than a formatting buffer
	kuStr text = "^3\t";
	text += details.slotName.c_str();
	text += details.damaged ? " - ^1CORRUPT\n^0\t\tMap: " : " - ^2OK\n^0\t\tMap: ";
	text += map;
	text += "\n\t\tTime: ";
	text += Sys_TimeStampToStr(details.date);
	text += "\n";
	return text;
}

// Undoes AddSaveFolderPrefix; a name that lacks the prefix comes back as it was.
kuStr RemoveSaveFolderPrefix(const char* folder, kuSaveGameManagerLocal::packageType_t type) {
	kuStr name = folder;
	name.StripLeading(GetSaveFolder(type));
	return name;
}

/*
===============================================================================
    kuSaveGameProcessor
===============================================================================
*/

kuSaveGameProcessor::~kuSaveGameProcessor() {
	DeleteCompletedCallbacks();
}

bool kuSaveGameProcessor::Init() {
	// working is true from ExecuteProcessor until completion. Resetting parms in that time would
	// pull the command and its files from under the worker.
	if (working) {
		kuLib::Warning("[%s] Someone is trying to execute this processor twice, this is really bad!", Name());
		return false;
	}
	// Cleared here because SetDefaults does not touch it; a processor cancelled once would
	// otherwise start its next run cancelled.
	parms.cancelled = false;
	parms.SetDefaults(-1);
	DeleteCompletedCallbacks();
	return true;
}

// Stores a clone, so the caller may pass a temporary. The clones belong to the processor until
// CompleteProcessor takes them or they are deleted.
void kuSaveGameProcessor::AddCompletedCallback(const kuCallback& callback) {
	if (completedCallbacks.Num() >= MAX_COMPLETED_CALLBACKS) {
		kuLib::Warning("[%s] more than %d completion callbacks; this one is dropped", Name(), MAX_COMPLETED_CALLBACKS);
		return;
	}
	if (kuCallback* clone = callback.Clone()) {
		completedCallbacks.Append(clone);
	}
}

void kuSaveGameProcessor::CallCompletedCallbacks() {
	for (kuCallback* callback : completedCallbacks) {
		callback->Call();
	}
}

void kuSaveGameProcessor::DeleteCompletedCallbacks() {
	for (kuCallback* callback : completedCallbacks) {
		kuCallback::Delete(callback);
	}
	// Emptying the list keeps a later Init or the destructor from deleting the same callbacks
	// again.
	completedCallbacks.Clear();
}

/*
===============================================================================
    kuSaveGameManagerLocal
===============================================================================
*/

kuSaveGameManagerLocal::~kuSaveGameManagerLocal() {
	// no prints here: the engine core may be gone already
	StopRunningCommand();
}

// Only queues the processor; the work starts in a later Pump. The returned handle is positive and
// can be given to WaitForHandle or CancelWithHandle, while 0 means that nothing was queued. A
// processor that is already running or queued keeps its place, and its present handle is returned.
int kuSaveGameManagerLocal::ExecuteProcessor(kuSaveGameProcessor* p) {
	if (kuNever(p == nullptr)) {
		return 0;
	}
	if (saveGame_verbose.GetBool()) {
		kuLib::Printf("[%s] : %s\n", "ExecuteProcessor", p->Name());
	}
	if (p == processor) {
		kuLib::Warning(
		    "[kuSaveGameManager::ExecuteProcessor]:1 Someone is trying to execute this processor twice, this is "
		    "really bad, wait for it!");
		return p->parms.handle;
	}
	// also while none runs: two requests before a Pump would otherwise queue it twice
	for (kuSaveGameProcessor* queued : processorQueue) {
		if (queued == p) {
			kuLib::Warning(
			    "[kuSaveGameManager::ExecuteProcessor]:2 Someone is trying to execute this processor twice, this is "
			    "really bad, wait for it!");
			return p->parms.handle;
		}
	}
	if (processorQueue.Num() >= MAX_QUEUED_PROCESSORS) {
		// a handle for a processor that never runs would keep its waiter waiting for ever
		kuLib::Warning("[kuSaveGameManager::ExecuteProcessor] the queue is full, [%s] is refused", p->Name());
		p->parms.errorCode = SAVEGAME_E_UNKNOWN;
		p->working = false;
		// The callbacks of a refused processor are dropped without being called, so the caller
		// learns of the refusal from the 0 handle and errorCode.
		p->DeleteCompletedCallbacks();
		FinishProcessor(p);
		return 0;
	}
	p->working = true;
	processorQueue.Append(p);
	p->parms.handle = nextProcessorHandle.Increment();
	return p->parms.handle;
}

// On return with a non-zero handle the processor has completed and its callbacks have run.
int kuSaveGameManagerLocal::ExecuteProcessorAndWait(kuSaveGameProcessor* p) {
	const int handle = ExecuteProcessor(p);
	if (handle != 0) {
		WaitForHandle(handle);
	}
	return handle;
}

// Has to call Pump itself, because this thread is blocked here and the queue advances through Pump
// alone. The second test saves the 10 ms sleep when that Pump has finished the job.
void kuSaveGameManagerLocal::WaitForHandle(int handle) {
	while (lastExecutedProcessorHandle.GetValue() < handle) {
		Pump();
		if (lastExecutedProcessorHandle.GetValue() < handle) {
			Sys_Sleep(10);
		}
	}
}

// The first simple processor overtakes the others; without one the oldest entry goes. From the
// queue save, simple A, simple B the choice is A, and the rest keep their order.
void kuSaveGameManagerLocal::StartNextProcessor() {
	if (cancel || processorQueue.Num() == 0) {
		return;
	}
	int next = 0;
	for (int i = 0; i < processorQueue.Num(); i++) {
		if (processorQueue[i]->IsSimpleProcessor()) {
			next = i;
			break;
		}
	}
	processor = processorQueue[next];
	processorQueue.RemoveIndex(next);
	// No command has been issued yet, so the signal is raised by hand; otherwise Pump would wait
	// for a worker that has nothing to do and Process() would not get its first call.
	processor->parms.callbackSignal.Raise();
	startTime = Sys_Milliseconds();
}

// Advances the running processor by at most one step and does not block on the worker. Process()
// issues a command and tells whether it wants another call; the worker's signal then lets a later
// Pump go on.
void kuSaveGameManagerLocal::Pump() {
	saveGameThread.FlushMessages();
	if (processor == nullptr) {
		if (cancel) {
			return;
		}
		StartNextProcessor();
		if (processor == nullptr) {
			return;
		}
		// The previous processor left this false, and without the reset the new one would complete
		// before its first Process().
		continueProcessing = true;
	}
	kuSaveGameProcessor* p = processor;
	kuSaveLoadParms& parms = p->parms;
	// A wait of 0 just polls. While the command is still running, the time limit is the one thing
	// checked.
	if (!parms.callbackSignal.Wait(0)) {
		if (p->ShouldTimeout()) {
			TimeOut();
		}
		return;
	}
	const bool verbose = saveGame_verbose.GetBool();
	if (verbose) {
		kuLib::Printf("%s waited on processor [%s], error = 0x%08X, %s\n", "Pump", p->Name(), (int)parms.errorCode,
		              GetSaveGameErrorString(parms.errorCode).c_str());
	}
	if (cancel && continueProcessing) {
		return;
	}
	if (!cancel && continueProcessing) {
		kuSignInManagerBase& signIn = session->GetSignInManager();
		kuLocalUser* first = signIn.GetNumLocalUsers() > 0 ? signIn.GetLocalUserByIndex(0) : nullptr;
		// Tested before each step, so a storage device lost midway ends the job with this error in
		// place of the command's own.
		if (first != nullptr && !first->IsStorageDeviceAvailable()) {
			parms.errorCode = SAVEGAME_E_UNABLE_TO_SELECT_STORAGE_DEVICE;
		}
		// ValidateLastError lets a processor accept an error it expects and go on to its next
		// step.
		if (parms.errorCode == SAVEGAME_E_NONE || p->ValidateLastError()) {
			if (verbose) {
				kuLib::Printf("%s calling %s::Process(), error = 0x%08X, %s\n", "Pump", p->Name(), (int)parms.errorCode,
				              GetSaveGameErrorString(parms.errorCode).c_str());
			}
			// Returns even when this was the last step: Process() may just have issued a command,
			// and completion has to wait for that command's signal in a later Pump.
			continueProcessing = p->Process();
			return;
		}
		continueProcessing = false;
	}
	CompleteProcessor(p);
}

// Serves the running processor and also the queued ones that TimeOut drops, which is why processor
// is cleared just when it is p.
void kuSaveGameManagerLocal::CompleteProcessor(kuSaveGameProcessor* p) {
	kuSaveLoadParms& parms = p->parms;
	for (kuSaveGameDetails& details : parms.detailList) {
		if (details.damaged) {
			details.descriptors.Clear();
		}
	}
	if (saveGame_verbose.GetBool()) {
		kuLib::Printf("%s calling %s::CompletedCallback()\n", "Pump", p->Name());
	}
	// working and processor are cleared before the callbacks run, so that a callback can queue
	// this processor again without being refused.
	p->working = false;
	if (processor == p) {
		processor = nullptr;
	}
	// Each completion adds one, matching the one that ExecuteProcessor added for the handle. A
	// queued processor removed without coming through here would leave waiters on later handles
	// stuck.
	lastExecutedProcessorHandle.Increment();
	// a callback may start the processor again with callbacks of its own: run the ones taken here
	kuStaticList<kuCallback*, kuSaveGameProcessor::MAX_COMPLETED_CALLBACKS> callbacks = p->completedCallbacks;
	p->completedCallbacks.Clear();
	for (kuCallback* callback : callbacks) {
		callback->Call();
	}
	for (kuCallback* callback : callbacks) {
		kuCallback::Delete(callback);
	}
	// If a callback has queued p again, the files now in parms belong to the new run and must not
	// be deleted.
	if (!p->working) {
		FinishProcessor(p);
	}
}

void kuSaveGameManagerLocal::FinishProcessor(kuSaveGameProcessor* p) {
	if (saveGame_verbose.GetBool()) {
		kuLib::Printf("[%s] : %s, %d ms\n", "FinishProcessor", p->Name(), Sys_Milliseconds() - startTime);
	}
	kuList<kuFile_SaveGame*, TAG_SAVEGAMES>& files = p->parms.files;
	// Walks backwards because RemoveIndexFast fills the gap with the last element. Of three files,
	// removing index 0 moves the one at index 2 there, and that one has already been checked.
	for (int i = files.Num() - 1; i >= 0; i--) {
		if (files[i] != nullptr && (files[i]->type & SAVEGAMEFILE_AUTO_DELETE)) {
			delete files[i];
			files.RemoveIndexFast(i);
		}
	}
}

void kuSaveGameManagerLocal::TimeOut() {
	kuSaveGameProcessor* p = processor;
	if (saveGame_verbose.GetBool()) {
		kuLib::Printf("----- PROCESSOR TIMEOUT ----- (%s)\n", p->Name());
	}
	// the worker may still hold this command: let it stop at the next file before the command completes
	if (saveGameThread.data.saveLoadParms == &p->parms && saveGameThread.IsRunning() && !saveGameThread.IsWorkDone()) {
		p->parms.cancelled = true;
		saveGameThread.WaitForThread();
	}
	// While this is set, StartNextProcessor takes nothing from the queue and Pump calls no further
	// Process().
	cancel = true;
	p->parms.callbackSignal.Raise();
	Pump();
	cancel = false;
	// the waiting ones complete too, so that nobody waits for their handles
	while (processorQueue.Num() > 0) {
		kuSaveGameProcessor* dropped = processorQueue[0];
		// Removed before completion, since a callback that queues the same processor again would
		// otherwise find it still in the queue and be refused.
		processorQueue.RemoveIndex(0);
		dropped->parms.errorCode = SAVEGAME_E_CANCELLED;
		CompleteProcessor(dropped);
	}
	AddOneButtonDialog(GDM_ERROR_SAVING_SAVEGAME, new kuSWFScriptFunction_TryAgain(this, p), "#STR_SWF_RETRY", "",
	                   false);
}

void kuSaveGameManagerLocal::CancelWithHandle(int handle) {
	// A handle at or below the counter has already finished, and 0 was never given to a queued
	// processor.
	if (handle <= 0 || handle <= lastExecutedProcessorHandle.GetValue()) {
		return;
	}
	kuSaveGameProcessor* found = processor != nullptr && processor->parms.handle == handle ? processor : nullptr;
	for (int i = 0; found == nullptr && i < processorQueue.Num(); i++) {
		if (processorQueue[i]->parms.handle == handle) {
			found = processorQueue[i];
		}
	}
	if (found != nullptr) {
		// The processor is only marked and stays where it is, so its callbacks still run. A queued
		// one is started as usual, but the error makes Pump complete it without calling Process(),
		// unless its ValidateLastError accepts the code.
		found->parms.cancelled = true;
		found->parms.errorCode = SAVEGAME_E_CANCELLED;
	}
}

void kuSaveGameManagerLocal::StopRunningCommand() {
	if (processor != nullptr) {
		// The flag asks the worker to stop early, and waiting for the thread makes sure that it no
		// longer uses parms when this returns. Queued processors are not touched.
		processor->parms.cancelled = true;
		processor->parms.callbackSignal.Raise();
		if (saveGameThread.IsRunning()) {
			saveGameThread.WaitForThread();
		}
	}
}

void kuSaveGameManagerLocal::CancelToTerminate() {
	StopRunningCommand();
	// Flushed after the worker has stopped, so that its last messages are included.
	saveGameThread.FlushMessages();
}

// A margin of just under 1 KB, or about 0.1 MB, is added before rounding so that the text does not
// understate the need: 1500 bytes give "2 KB" and 1.5 MB gives "1.6 MB". Exactly 1 MB still counts
// as KB.
kuStr kuSaveGameManagerLocal::RetrySaveSizeText(int64_t bytes) {
	const float size = (float)bytes;
	if (bytes <= 1024 * 1024) {
		return va("%.0f KB", (size + 1023.0f) / 1024.0f);
	}
	return va("%.1f MB", (size + 104856.6f) / 1048576.0f);
}

void kuSaveGameManagerLocal::ShowRetySaveDialog(const char*, int64_t bytes) {
	// the localised text is data: its "%s" is filled in, never used as a format
	kuStr message = kuLocalization::GetString("#str_dlg_space_required");
	const int at = message.Find("%s");
	// In "Need %s free" the mark is at 5, so the first 5 characters, the size and the text from 7
	// on are joined. A translation without the mark is shown unchanged.
	if (at >= 0) {
		message = kuStr(message.Left(at)) + RetrySaveSizeText(bytes) + (message.c_str() + at + 2);
	}
	if (message.Length() > MAX_DIALOG_MESSAGE) {
		// Cut after the size has been filled in, so that the limit holds for the text actually
		// shown.
		message = message.Left(MAX_DIALOG_MESSAGE);
	}
	AddOneButtonDialog(GDM_INSUFFICENT_STORAGE_SPACE, new kuSWFScriptFunction_Continue(),
	                   "#str_dlg_continue_without_saving", message.c_str(), true);
}

// Accepts 1 to 64 ASCII letters, digits, underscores and hyphens; null and empty names fail. Dots,
// slashes and spaces are refused, so "slot_1" passes while "../slot" cannot name a path outside
// the save folder.
bool kuSaveGameManagerLocal::IsValidFolderName(const char* folder) {
	const int length = folder != nullptr ? (int)strlen(folder) : 0;
	if (length < 1 || length > MAX_SAVEGAME_FOLDER) {
		return false;
	}
	for (int i = 0; i < length; i++) {
		const char c = folder[i];
		// The ranges are written out because isalnum depends on the locale and is undefined for
		// negative char values.
		if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-')) {
			return false;
		}
	}
	return true;
}
