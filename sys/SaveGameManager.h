#ifndef SYS_SAVEGAMEMANAGER_H
#define SYS_SAVEGAMEMANAGER_H

/*
===============================================================================
    Save-game manager and processors

    Every storage command is a processor carrying a kuSaveLoadParms. The
    manager runs one processor at a time and queues up to four more; Pump
    starts the next one, lets it hand its command to the "Savegame" thread
    (sys/SaveGameThread.h), polls its signal without waiting and, once the
    worker is done, runs its completion callbacks on the main thread.
    Processors belong to their clients; the manager only points at them.
    Main thread only.
===============================================================================
*/

#include <vector>

#include "kulib/containers/StaticList.h"
#include "sys/Callback.h"
#include "sys/SaveGameThread.h"
#include "sys/Session.h"

class kuSaveGameProcessor {
public:
	static const int MAX_COMPLETED_CALLBACKS = 5;

	kuSaveGameProcessor() = default;
	virtual ~kuSaveGameProcessor();
	kuSaveGameProcessor(const kuSaveGameProcessor&) = delete;
	kuSaveGameProcessor& operator=(const kuSaveGameProcessor&) = delete;

	virtual const char* Name() const { return "kuSaveGameProcessor"; }
	// Ready for a new command; false while the processor is still working.
	virtual bool Init();
	// Called by Pump when the processor starts and whenever it asked to go on; true: call again
	// when the signal is next raised.
	virtual bool Process() { return false; }
	// True: go on with Process although errorCode is set.
	virtual bool ValidateLastError() { return false; }
	// Simple processors start before others waiting.
	virtual bool IsSimpleProcessor() { return true; }
	// True: the manager gives up on this processor.
	virtual bool ShouldTimeout() { return false; }

	// Keeps a clone; a sixth is dropped.
	void AddCompletedCallback(const kuCallback& callback);
	void CallCompletedCallbacks();
	void DeleteCompletedCallbacks();
	int NumCompletedCallbacks() const { return completedCallbacks.Num(); }

	bool IsWorking() const { return working; }
	kuSaveLoadParms& GetParms() { return parms; }
	const kuSaveLoadParms& GetParms() const { return parms; }

protected:
	kuSaveLoadParms parms;

private:
	friend class kuSaveGameManagerLocal;
	bool working = false;
	kuStaticList<kuCallback*, MAX_COMPLETED_CALLBACKS> completedCallbacks;
};

class kuSaveGameManagerLocal : public kuSaveGameManager {
public:
	static const int MAX_QUEUED_PROCESSORS = 4;

	enum packageType_t { PACKAGE_PROFILE, PACKAGE_GAME, PACKAGE_RAW, NUM_PACKAGES };

	~kuSaveGameManagerLocal() override;

	int ExecuteProcessor(kuSaveGameProcessor* processor) override;
	int ExecuteProcessorAndWait(kuSaveGameProcessor* processor) override;
	// Pumps until the processor with this handle has run.
	void WaitForHandle(int handle);
	bool IsWorking() const override { return processor != nullptr; }
	int GetLastExecutedProcessorHandle() const override { return lastExecutedProcessorHandle.GetValue(); }
	void CancelWithHandle(int handle) override;
	void CancelToTerminate() override;
	void EndWorker() override { saveGameThread.StopThread(true); }
	void Pump() override;
	void ShowRetySaveDialog(const char* folder, int64_t bytes) override;
	std::vector<kuSaveGameDetails>& GetEnumeratedSavegames() override { return enumerated; }

	// The worker; commands reach it through Sys_ExecuteSavegameCommandAsync.
	kuSaveGameThread& GetSaveGameThread() { return saveGameThread; }
	int NumQueuedProcessors() const { return processorQueue.Num(); }

	// The size of the retry dialog: "%.0f KB" up to 1 MiB, else "%.1f MB".
	static kuStr RetrySaveSizeText(int64_t bytes);

	// A name of letters, digits, "_" and "-" only, 1 to MAX_SAVEGAME_FOLDER characters.
	static bool IsValidFolderName(const char* folder);

private:
	kuSaveGameProcessor* processor = nullptr;
	kuStaticList<kuSaveGameProcessor*, MAX_QUEUED_PROCESSORS> processorQueue;
	bool cancel = false;
	kuSaveGameThread saveGameThread;
	int startTime = 0;
	bool continueProcessing = false;
	kuSysInterlockedInteger nextProcessorHandle;
	kuSysInterlockedInteger lastExecutedProcessorHandle;
	std::vector<kuSaveGameDetails> enumerated;

	void StartNextProcessor();
	void FinishProcessor(kuSaveGameProcessor* p);
	// Completion on the main thread: callbacks, then FinishProcessor.
	void CompleteProcessor(kuSaveGameProcessor* p);
	void TimeOut();
	// Cancels the running command and waits until the worker has left it.
	void StopRunningCommand();
};

// The bit names of an error code joined by ", "; empty for 0 or a negative code.
kuStr GetSaveGameErrorString(int errorCode);

// The folder prefix of a package ("GAME-" for games, none for the profile and raw folders).
const char* GetSaveFolder(kuSaveGameManagerLocal::packageType_t type);
kuStr AddSaveFolderPrefix(const char* folder, kuSaveGameManagerLocal::packageType_t type);
// Removes every leading copy of the prefix.
kuStr RemoveSaveFolderPrefix(const char* folder, kuSaveGameManagerLocal::packageType_t type);

// One listed save as the listings print it: slot, state, map and date.
kuStr SaveGameDetailsText(const kuSaveGameDetails& details);

// The gamer-tag hash save commands are bound to: the sum of (i + 119) * c over the characters.
int SaveGameUserId(const char* gamerTag);

#endif
