#ifndef FRAMEWORK_COMMONDIALOG_H
#define FRAMEWORK_COMMONDIALOG_H

// The engine's modal message boxes: callers queue a dialog by message and
// type, the newest queued one is shown through the UI movie "dialog" over
// everything else, and a pausing dialog pauses the game while it is queued.
// Render runs inside the frame's draw, everything else on the main thread; the
// frame loop never runs the two at once. No lock.

#include <cstdint>

#include "kulib/LangDict.h"
#include "kulib/Str.h"
#include "swf/SWF.h"

struct sysEvent_t;

enum gameDialogMessages_t {
	GDM_INVALID,
	GDM_SWAP_DISKS_TO1,
	GDM_SWAP_DISKS_TO2,
	GDM_SWAP_DISKS_TO3,
	GDM_NO_GAMER_PROFILE,
	GDM_PLAY_ONLINE_NO_PROFILE,
	GDM_LEADERBOARD_ONLINE_NO_PROFILE,
	GDM_NO_STORAGE_SELECTED,
	GDM_ONLINE_INCORRECT_PERMISSIONS,
	GDM_SP_QUIT_SAVE,
	GDM_SP_RESTART_SAVE,
	GDM_SP_SIGNIN_CHANGE,
	GDM_SERVER_NOT_AVAILABLE,
	GDM_CONNECTION_LOST_HOST,
	GDM_CONNECTION_LOST,
	GDM_OPPONENT_CONNECTION_LOST,
	GDM_HOST_CONNECTION_LOST,
	GDM_HOST_CONNECTION_LOST_STATS,
	GDM_FAILED_TO_LOAD_RANKINGS,
	GDM_HOST_QUIT,
	GDM_BECAME_HOST_PARTY,
	GDM_NEW_HOST_PARTY,
	GDM_LOBBY_BECAME_HOST_GAME,
	GDM_LOBBY_NEW_HOST_GAME,
	GDM_NEW_HOST_GAME,
	GDM_NEW_HOST_GAME_STATS_DROPPED,
	GDM_BECAME_HOST_GAME,
	GDM_BECAME_HOST_GAME_STATS_DROPPED,
	GDM_LOBBY_DISBANDED,
	GDM_LEAVE_WITH_PARTY,
	GDM_LEAVE_LOBBY_RET_MAIN,
	GDM_LEAVE_LOBBY_RET_NEW_PARTY,
	GDM_MIGRATING,
	GDM_OPPONENT_LEFT,
	GDM_NO_MATCHES_FOUND,
	GDM_INVALID_INVITE,
	GDM_KICKED,
	GDM_BANNED,
	GDM_SAVING,
	GDM_OVERWRITE_SAVE,
	GDM_LOAD_REQUEST,
	GDM_AUTOSAVE_DISABLED_STORAGE_REMOVED,
	GDM_STORAGE_INVALID,
	GDM_STORAGE_REMOVED,
	GDM_CONNECTING,
	GDM_REFRESHING,
	GDM_DELETE_SAVE,
	GDM_DELETING,
	GDM_BINDING_ALREDY_SET,
	GDM_CANNOT_BIND,
	GDM_OVERLAY_DISABLED,
	GDM_DIRECT_MAP_CHANGE,
	GDM_DELETE_AUTOSAVE,
	GDM_QUICK_SAVE,
	GDM_MULTI_RETRY,
	GDM_MULTI_SELF_DESTRUCT,
	GDM_MULTI_VDM_QUIT,
	GDM_MULTI_COOP_QUIT,
	GDM_LOADING_PROFILE,
	GDM_STORAGE_REQUIRED,
	GDM_INSUFFICENT_STORAGE_SPACE,
	GDM_PARTNER_LEFT,
	GDM_RESTORE_CORRUPT_SAVEGAME,
	GDM_UNRECOVERABLE_SAVEGAME,
	GDM_PROFILE_SAVE_ERROR,
	GDM_LOBBY_FULL,
	GDM_QUIT_GAME,
	GDM_CONNECTION_PROBLEMS,
	GDM_VOICE_RESTRICTED,
	GDM_LOAD_DAMAGED_FILE,
	GDM_MUST_SIGNIN,
	GDM_CONNECTION_LOST_NO_LEADERBOARD,
	GDM_SP_SIGNIN_CHANGE_POST,
	GDM_MIGRATING_WAITING,
	GDM_MIGRATING_RELAUNCHING,
	GDM_MIGRATING_FAILED_CONNECTION,
	GDM_MIGRATING_FAILED_CONNECTION_STATS,
	GDM_MIGRATING_FAILED_DISBANDED,
	GDM_MIGRATING_FAILED_DISBANDED_STATS,
	GDM_MIGRATING_FAILED_PARTNER_LEFT,
	GDM_HOST_RETURNED_TO_LOBBY,
	GDM_HOST_RETURNED_TO_LOBBY_STATS_DROPPED,
	GDM_FAILED_JOIN_LOCAL_SESSION,
	GDM_DELETE_CORRUPT_SAVEGAME,
	GDM_LEAVE_INCOMPLETE_INSTANCE,
	GDM_UNBIND_CONFIRM,
	GDM_BINDINGS_RESTORE,
	GDM_NEW_HOST,
	GDM_CONFIRM_VIDEO_CHANGES,
	GDM_UNABLE_TO_USE_SELECTED_STORAGE_DEVICE,
	GDM_ERROR_LOADING_SAVEGAME,
	GDM_ERROR_SAVING_SAVEGAME,
	GDM_DISCARD_CHANGES,
	GDM_LEAVE_LOBBY,
	GDM_LEAVE_LOBBY_AND_TEAM,
	GDM_CONTROLLER_DISCONNECTED_0,
	GDM_CONTROLLER_DISCONNECTED_1,
	GDM_CONTROLLER_DISCONNECTED_2,
	GDM_CONTROLLER_DISCONNECTED_3,
	GDM_CONTROLLER_DISCONNECTED_4,
	GDM_CONTROLLER_DISCONNECTED_5,
	GDM_CONTROLLER_DISCONNECTED_6,
	GDM_DLC_ERROR_REMOVED,
	GDM_DLC_ERROR_CORRUPT,
	GDM_DLC_ERROR_MISSING,
	GDM_DLC_ERROR_MISSING_GENERIC,
	GDM_DISC_SWAP,
	GDM_NEEDS_INSTALL,
	GDM_NO_SAVEGAMES_AVAILABLE,
	GDM_ERROR_JOIN_TWO_PROFILES_ONE_BOX,
	GDM_WARNING_PLAYING_COOP_SOLO,
	GDM_MULTI_COOP_QUIT_LOSE_LEADERBOARDS,
	GDM_CORRUPT_CONTINUE,
	GDM_MULTI_VDM_QUIT_LOSE_LEADERBOARDS,
	GDM_WARNING_PLAYING_VDM_SOLO,
	GDM_NO_GUEST_SUPPORT,
	GDM_DISC_SWAP_CONFIRMATION,
	GDM_ERROR_LOADING_PROFILE,
	GDM_CANNOT_INVITE_LOBBY_FULL,
	GDM_WARNING_FOR_NEW_DEVICE_ABOUT_TO_LOSE_PROGRESS,
	GDM_DISCONNECTED,
	GDM_INCOMPATIBLE_NEWER_SAVE,
	GDM_ACHIEVEMENTS_DISABLED_DUE_TO_CHEATING,
	GDM_INCOMPATIBLE_POINTER_SIZE,
	GDM_TEXTUREDETAIL_RESTARTREQUIRED,
	GDM_TEXTUREDETAIL_INSUFFICIENT_CPU,
	GDM_CHECKPOINT_SAVE,
	GDM_CALCULATING_BENCHMARK,
	GDM_DISPLAY_BENCHMARK,
	GDM_DISPLAY_CHANGE_FAILED,
	GDM_GPU_TRANSCODE_FAILED,
	GDM_OUT_OF_MEMORY,
	GDM_CORRUPT_PROFILE,
	GDM_PROFILE_TOO_OUT_OF_DATE_DEVELOPMENT_ONLY,
	GDM_SP_LOAD_SAVE,
	GDM_INSTALLING_TROPHIES,
	GDM_CONSOLE_DEPLOYMENT_TYPE_FAIL,
	GDM_SAVEGAME_WRONG_LANGUAGE,
	GDM_GAME_RESTART_REQUIRED,
	GDM_MAX
};

// The enumerator names, indexed by message, GDM_MAX included.
extern const char* const dialogStateToString[GDM_MAX + 1];

enum dialogType_t {
	DIALOG_ACCEPT,
	DIALOG_CONTINUE,
	DIALOG_ACCEPT_CANCEL,
	DIALOG_YES_NO,
	DIALOG_CANCEL,
	DIALOG_WAIT,
	DIALOG_WAIT_BLACKOUT,
	DIALOG_WAIT_CANCEL,
	DIALOG_DYNAMIC,
	DIALOG_QUICK_SAVE,
	DIALOG_TIMER_ACCEPT_REVERT,
	DIALOG_CRAWL_SAVE,
	DIALOG_CONTINUE_LARGE,
	DIALOG_BENCHMARK,
	NUM_DIALOG_TYPES
};

// The progress messages, which stay at least dialog_saveClearLevel ms.
bool DialogMsgShouldWait(gameDialogMessages_t msg);
// The name of a message for the trace lines; "GDM_INVALID" for a number outside the enumeration.
const char* DialogMsgName(int msg);

// One queued dialog, copied by value.
struct kuDialogInfo {
	gameDialogMessages_t msg = GDM_INVALID;
	dialogType_t type = DIALOG_ACCEPT;
	kuSWFScriptFunction* acceptCallBack = nullptr;
	kuSWFScriptFunction* cancelCallBack = nullptr;
	kuSWFScriptFunction* altCBOne = nullptr;
	kuSWFScriptFunction* altCBTwo = nullptr;
	bool clear = false;
	bool waitClear = false;
	bool pause = false;
	bool leaveOnClear = false;
	bool renderDuringLoad = false;
	int startTime = 0;
	int killTime = 0;
	kuStrStatic<256> overrideText;
	kuStrId optionText[4];
};

class kuCommonDialog {
public:
	static const int MAX_DIALOGS = 4;
	// The countdown of DIALOG_TIMER_ACCEPT_REVERT.
	static const int TIMER_REVERT_MS = 20000;
	// The clock of the dialogs' start times and countdowns; tests give their own.
	static int (*milliseconds)();

	~kuCommonDialog();

	// Creates the movies "dialog" and "save_indicator" and publishes the dialog types to the first.
	void Init();
	// Drops every entry without leaveOnClear and both movies.
	void Shutdown();
	void Restart();

	// Queues a dialog; the queue takes a reference on each callback it keeps. Nothing is queued before
	// Init. location and line name the caller in the trace lines.
	void AddDialog(gameDialogMessages_t msg, dialogType_t type, kuSWFScriptFunction* acceptCallback,
	               kuSWFScriptFunction* cancelCallback, bool pause, const char* location = nullptr, int line = 0,
	               bool leaveOnClear = false, bool waitOnAtlas = false, bool renderDuringLoad = false);
	// A DIALOG_DYNAMIC dialog with up to four buttons; callbacks and labels beyond four are ignored.
	void AddDynamicDialog(gameDialogMessages_t msg, kuSWFScriptFunction* const* callbacks, int numCallbacks,
	                      const kuStrId* optionText, int numOptions, bool pause, const char* overrideText,
	                      bool leaveOnClear = false, bool waitOnAtlas = false, bool renderDuringLoad = false);
	// The dialog goes at the next Render; a progress message not before it was shown
	// dialog_saveClearLevel ms.
	void ClearDialog(gameDialogMessages_t msg, const char* location = nullptr, int line = 0);
	// Every entry, or every entry without leaveOnClear, goes at once.
	void ClearDialogs(bool forceClear = false);
	// Flags every entry; the next Render removes them.
	void ClearAllDialogHack();

	// An entry with that message not flagged clear; isShowing tells whether it is the front one.
	bool HasDialogMsg(gameDialogMessages_t msg, bool* isShowing) const;
	bool IsDialogActive() const;
	bool IsDialogPausing() const { return dialogPause; }
	bool HasDialogToShow() const;
	// While a dialog shows it takes every event.
	bool HandleDialogEvent(const sysEvent_t* event);
	// Per-frame housekeeping and drawing; loading: a loading screen is up.
	void Render(bool loading);
	void ShowSaveIndicator(bool show);
	void ActivateDialog(bool activate);
	void AddDialogIntVal(const char* name, int value);

	// The message and title texts of a message; returns the message text.
	static kuStr GetDialogMsg(int msg, kuStr& message, kuStr& title);

	// For the frame's tests: the queue as it stands and the movies.
	int NumQueued() const { return numMessages; }
	const kuDialogInfo& Queued(int i) const { return messageList[i]; }
	kuSWF* DialogMovie() const { return dialog; }
	kuSWF* SaveIndicatorMovie() const { return saveIndicator; }

private:
	bool dialogPause = false;
	kuSWF* dialog = nullptr;
	kuSWF* saveIndicator = nullptr;
	kuDialogInfo messageList[MAX_DIALOGS];
	int numMessages = 0;

	void ShowDialog(const kuDialogInfo& info);
	void ShowNextDialog();
	void AddDialogInternal(kuDialogInfo& info);
	void RemoveWaitDialogs();
	void ReleaseCallBacks(int index);
	void RemoveEntry(int index);
	int FindEntry(gameDialogMessages_t msg) const;
};

#endif
