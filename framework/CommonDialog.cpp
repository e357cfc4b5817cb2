// The message-dialog queue and the table of what each message shows.

#include "framework/CommonDialog.h"

#include <cstdio>
#include <cstdlib>

#include "framework/Common.h"
#include "framework/console/CVarSystem.h"
#include "framework/console/CmdSystem.h"
#include "framework/console/KeyInput.h"
#include "renderer/RenderSystem.h"
#include "sys/Sys.h"

// Keeps the message dialogs in a list with the newest at index 0 and shows the top one in a Flash
// movie. Adding a message takes references on its callbacks and hides the movie; clearing only
// marks the entry. Render, called each frame, removes marked entries, works out whether the game
// must pause, starts the movie on the next entry and draws it. ShowDialog passes text, type and
// callbacks to the movie as script globals, with the text taken from a table indexed by message
// number. Progress messages stay up for a minimum time even when they are cleared early.
kuCVar popupDialog_debug("popupDialog_debug", "0", CVAR_BOOL | CVAR_STATIC | CVAR_ARCHIVE, "display debug spam");
// In milliseconds. ClearDialog applies it to the messages that DialogMsgShouldWait names.
kuCVar dialog_saveClearLevel("dialog_saveClearLevel", "1000", CVAR_INTEGER | CVAR_STATIC,
                             "Time required to show long message");

// Indexed by the message value, so the order has to follow the enumeration. The extra entry lets
// GDM_MAX itself be named.
const char* const dialogStateToString[GDM_MAX + 1] = {
    "GDM_INVALID",
    "GDM_SWAP_DISKS_TO1",
    "GDM_SWAP_DISKS_TO2",
    "GDM_SWAP_DISKS_TO3",
    "GDM_NO_GAMER_PROFILE",
    "GDM_PLAY_ONLINE_NO_PROFILE",
    "GDM_LEADERBOARD_ONLINE_NO_PROFILE",
    "GDM_NO_STORAGE_SELECTED",
    "GDM_ONLINE_INCORRECT_PERMISSIONS",
    "GDM_SP_QUIT_SAVE",
    "GDM_SP_RESTART_SAVE",
    "GDM_SP_SIGNIN_CHANGE",
    "GDM_SERVER_NOT_AVAILABLE",
    "GDM_CONNECTION_LOST_HOST",
    "GDM_CONNECTION_LOST",
    "GDM_OPPONENT_CONNECTION_LOST",
    "GDM_HOST_CONNECTION_LOST",
    "GDM_HOST_CONNECTION_LOST_STATS",
    "GDM_FAILED_TO_LOAD_RANKINGS",
    "GDM_HOST_QUIT",
    "GDM_BECAME_HOST_PARTY",
    "GDM_NEW_HOST_PARTY",
    "GDM_LOBBY_BECAME_HOST_GAME",
    "GDM_LOBBY_NEW_HOST_GAME",
    "GDM_NEW_HOST_GAME",
    "GDM_NEW_HOST_GAME_STATS_DROPPED",
    "GDM_BECAME_HOST_GAME",
    "GDM_BECAME_HOST_GAME_STATS_DROPPED",
    "GDM_LOBBY_DISBANDED",
    "GDM_LEAVE_WITH_PARTY",
    "GDM_LEAVE_LOBBY_RET_MAIN",
    "GDM_LEAVE_LOBBY_RET_NEW_PARTY",
    "GDM_MIGRATING",
    "GDM_OPPONENT_LEFT",
    "GDM_NO_MATCHES_FOUND",
    "GDM_INVALID_INVITE",
    "GDM_KICKED",
    "GDM_BANNED",
    "GDM_SAVING",
    "GDM_OVERWRITE_SAVE",
    "GDM_LOAD_REQUEST",
    "GDM_AUTOSAVE_DISABLED_STORAGE_REMOVED",
    "GDM_STORAGE_INVALID",
    "GDM_STORAGE_REMOVED",
    "GDM_CONNECTING",
    "GDM_REFRESHING",
    "GDM_DELETE_SAVE",
    "GDM_DELETING",
    "GDM_BINDING_ALREDY_SET",
    "GDM_CANNOT_BIND",
    "GDM_OVERLAY_DISABLED",
    "GDM_DIRECT_MAP_CHANGE",
    "GDM_DELETE_AUTOSAVE",
    "GDM_QUICK_SAVE",
    "GDM_MULTI_RETRY",
    "GDM_MULTI_SELF_DESTRUCT",
    "GDM_MULTI_VDM_QUIT",
    "GDM_MULTI_COOP_QUIT",
    "GDM_LOADING_PROFILE",
    "GDM_STORAGE_REQUIRED",
    "GDM_INSUFFICENT_STORAGE_SPACE",
    "GDM_PARTNER_LEFT",
    "GDM_RESTORE_CORRUPT_SAVEGAME",
    "GDM_UNRECOVERABLE_SAVEGAME",
    "GDM_PROFILE_SAVE_ERROR",
    "GDM_LOBBY_FULL",
    "GDM_QUIT_GAME",
    "GDM_CONNECTION_PROBLEMS",
    "GDM_VOICE_RESTRICTED",
    "GDM_LOAD_DAMAGED_FILE",
    "GDM_MUST_SIGNIN",
    "GDM_CONNECTION_LOST_NO_LEADERBOARD",
    "GDM_SP_SIGNIN_CHANGE_POST",
    "GDM_MIGRATING_WAITING",
    "GDM_MIGRATING_RELAUNCHING",
    "GDM_MIGRATING_FAILED_CONNECTION",
    "GDM_MIGRATING_FAILED_CONNECTION_STATS",
    "GDM_MIGRATING_FAILED_DISBANDED",
    "GDM_MIGRATING_FAILED_DISBANDED_STATS",
    "GDM_MIGRATING_FAILED_PARTNER_LEFT",
    "GDM_HOST_RETURNED_TO_LOBBY",
    "GDM_HOST_RETURNED_TO_LOBBY_STATS_DROPPED",
    "GDM_FAILED_JOIN_LOCAL_SESSION",
    "GDM_DELETE_CORRUPT_SAVEGAME",
    "GDM_LEAVE_INCOMPLETE_INSTANCE",
    "GDM_UNBIND_CONFIRM",
    "GDM_BINDINGS_RESTORE",
    "GDM_NEW_HOST",
    "GDM_CONFIRM_VIDEO_CHANGES",
    "GDM_UNABLE_TO_USE_SELECTED_STORAGE_DEVICE",
    "GDM_ERROR_LOADING_SAVEGAME",
    "GDM_ERROR_SAVING_SAVEGAME",
    "GDM_DISCARD_CHANGES",
    "GDM_LEAVE_LOBBY",
    "GDM_LEAVE_LOBBY_AND_TEAM",
    "GDM_CONTROLLER_DISCONNECTED_0",
    "GDM_CONTROLLER_DISCONNECTED_1",
    "GDM_CONTROLLER_DISCONNECTED_2",
    "GDM_CONTROLLER_DISCONNECTED_3",
    "GDM_CONTROLLER_DISCONNECTED_4",
    "GDM_CONTROLLER_DISCONNECTED_5",
    "GDM_CONTROLLER_DISCONNECTED_6",
    "GDM_DLC_ERROR_REMOVED",
    "GDM_DLC_ERROR_CORRUPT",
    "GDM_DLC_ERROR_MISSING",
    "GDM_DLC_ERROR_MISSING_GENERIC",
    "GDM_DISC_SWAP",
    "GDM_NEEDS_INSTALL",
    "GDM_NO_SAVEGAMES_AVAILABLE",
    "GDM_ERROR_JOIN_TWO_PROFILES_ONE_BOX",
    "GDM_WARNING_PLAYING_COOP_SOLO",
    "GDM_MULTI_COOP_QUIT_LOSE_LEADERBOARDS",
    "GDM_CORRUPT_CONTINUE",
    "GDM_MULTI_VDM_QUIT_LOSE_LEADERBOARDS",
    "GDM_WARNING_PLAYING_VDM_SOLO",
    "GDM_NO_GUEST_SUPPORT",
    "GDM_DISC_SWAP_CONFIRMATION",
    "GDM_ERROR_LOADING_PROFILE",
    "GDM_CANNOT_INVITE_LOBBY_FULL",
    "GDM_WARNING_FOR_NEW_DEVICE_ABOUT_TO_LOSE_PROGRESS",
    "GDM_DISCONNECTED",
    "GDM_INCOMPATIBLE_NEWER_SAVE",
    "GDM_ACHIEVEMENTS_DISABLED_DUE_TO_CHEATING",
    "GDM_INCOMPATIBLE_POINTER_SIZE",
    "GDM_TEXTUREDETAIL_RESTARTREQUIRED",
    "GDM_TEXTUREDETAIL_INSUFFICIENT_CPU",
    "GDM_CHECKPOINT_SAVE",
    "GDM_CALCULATING_BENCHMARK",
    "GDM_DISPLAY_BENCHMARK",
    "GDM_DISPLAY_CHANGE_FAILED",
    "GDM_GPU_TRANSCODE_FAILED",
    "GDM_OUT_OF_MEMORY",
    "GDM_CORRUPT_PROFILE",
    "GDM_PROFILE_TOO_OUT_OF_DATE_DEVELOPMENT_ONLY",
    "GDM_SP_LOAD_SAVE",
    "GDM_INSTALLING_TROPHIES",
    "GDM_CONSOLE_DEPLOYMENT_TYPE_FAIL",
    "GDM_SAVEGAME_WRONG_LANGUAGE",
    "GDM_GAME_RESTART_REQUIRED",
    "GDM_MAX",
};

namespace {

// The arguments are evaluated only while tracing is on, so they must have no side effects. The
// do-while form makes the macro a single statement, which keeps it usable in an if without braces.
#define DIALOG_TRACE(...)                  \
	do {                                   \
		if (popupDialog_debug.GetBool()) { \
			common->Printf(__VA_ARGS__);   \
		}                                  \
	} while (0)

// How GetDialogMsg reads the text of a row: MSG_NONE has no message, MSG_KEY is used as it stands,
// MSG_SUFFIX is added to "#str_dlg_pc_", and MSG_DEMO picks one of two keys by the demo variable.
enum msgKind_t { MSG_NONE, MSG_KEY, MSG_SUFFIX, MSG_DEMO };
// TITLE_KEY passes the key on untranslated, while TITLE_CAPS looks the string up and turns it to
// capitals.
enum titleKind_t { TITLE_NONE, TITLE_KEY, TITLE_CAPS };

struct dialogMsgText_t {
	msgKind_t kind;
	const char* text;
	titleKind_t titleKind;
	const char* title;
};

// One row for each message, found by its value alone, so rows must keep the order of the
// enumeration; one inserted in the wrong place shifts the texts of the rows behind it. Rows
// missing at the end would be filled with zeros, which reads as MSG_NONE.
const dialogMsgText_t dialogMsgTexts[GDM_MAX] = {
    {MSG_NONE, "", TITLE_NONE, ""},                                         // GDM_INVALID
    {MSG_SUFFIX, "switch_disc_to_1", TITLE_NONE, ""},                       // GDM_SWAP_DISKS_TO1
    {MSG_SUFFIX, "switch_disc_to_2", TITLE_NONE, ""},                       // GDM_SWAP_DISKS_TO2
    {MSG_SUFFIX, "switch_disc_to_3", TITLE_NONE, ""},                       // GDM_SWAP_DISKS_TO3
    {MSG_SUFFIX, "signin_request", TITLE_NONE, ""},                         // GDM_NO_GAMER_PROFILE
    {MSG_SUFFIX, "online_signin_request", TITLE_NONE, ""},                  // GDM_PLAY_ONLINE_NO_PROFILE
    {MSG_SUFFIX, "online_signing_request_leaderboards", TITLE_NONE, ""},    // GDM_LEADERBOARD_ONLINE_NO_PROFILE
    {MSG_SUFFIX, "storage_device_selection_request", TITLE_NONE, ""},       // GDM_NO_STORAGE_SELECTED
    {MSG_SUFFIX, "incorrect_online_permissions", TITLE_NONE, ""},           // GDM_ONLINE_INCORRECT_PERMISSIONS
    {MSG_DEMO, "", TITLE_CAPS, "#str_04215"},                               // GDM_SP_QUIT_SAVE
    {MSG_KEY, "#str_dlg_restart_progress_lost", TITLE_CAPS, "#str_04271"},  // GDM_SP_RESTART_SAVE
    {MSG_KEY, "#str_dlg_signin_changed", TITLE_NONE, ""},                   // GDM_SP_SIGNIN_CHANGE
    {MSG_SUFFIX, "game_server_unavailable", TITLE_NONE, ""},                // GDM_SERVER_NOT_AVAILABLE
    {MSG_KEY, "#str_dlg_opponent_connection_lost_ranking_not_counted", TITLE_NONE, ""},  // GDM_CONNECTION_LOST_HOST
    {MSG_SUFFIX, "online_connection_lost_main_menu_return", TITLE_NONE, ""},             // GDM_CONNECTION_LOST
    {MSG_KEY, "#str_dlg_opponent_connection_lost", TITLE_NONE, ""},                      // GDM_OPPONENT_CONNECTION_LOST
    {MSG_KEY, "#str_dlg_host_connection_lost", TITLE_NONE, ""},                          // GDM_HOST_CONNECTION_LOST
    {MSG_KEY, "#str_dlg_host_connection_lost_ranking_not_counted", TITLE_NONE, ""},  // GDM_HOST_CONNECTION_LOST_STATS
    {MSG_KEY, "#str_dlg_ranking_load_failed", TITLE_NONE, ""},                       // GDM_FAILED_TO_LOAD_RANKINGS
    {MSG_KEY, "#str_dlg_host_quit", TITLE_NONE, ""},                                 // GDM_HOST_QUIT
    {MSG_KEY, "#str_dlg_became_host_party", TITLE_NONE, ""},                         // GDM_BECAME_HOST_PARTY
    {MSG_KEY, "#str_dlg_new_host_party", TITLE_NONE, ""},                            // GDM_NEW_HOST_PARTY
    {MSG_KEY, "#str_dlg_lobby_became_host_game", TITLE_NONE, ""},                    // GDM_LOBBY_BECAME_HOST_GAME
    {MSG_SUFFIX, "lobby_new_host_game", TITLE_NONE, ""},                             // GDM_LOBBY_NEW_HOST_GAME
    {MSG_KEY, "#str_dlg_new_host_game", TITLE_NONE, ""},                             // GDM_NEW_HOST_GAME
    {MSG_KEY, "#str_dlg_new_host_game_stats_dropped", TITLE_NONE, ""},               // GDM_NEW_HOST_GAME_STATS_DROPPED
    {MSG_SUFFIX, "became_host_game", TITLE_NONE, ""},                                // GDM_BECAME_HOST_GAME
    {MSG_KEY, "#str_dlg_became_host_game_stats_dropped", TITLE_NONE, ""},     // GDM_BECAME_HOST_GAME_STATS_DROPPED
    {MSG_SUFFIX, "lobby_disbanded", TITLE_NONE, ""},                          // GDM_LOBBY_DISBANDED
    {MSG_KEY, "#str_dlg_leave_with_party", TITLE_NONE, ""},                   // GDM_LEAVE_WITH_PARTY
    {MSG_SUFFIX, "leave_lobby_ret_main", TITLE_NONE, ""},                     // GDM_LEAVE_LOBBY_RET_MAIN
    {MSG_SUFFIX, "leave_lobby_ret_new_party", TITLE_NONE, ""},                // GDM_LEAVE_LOBBY_RET_NEW_PARTY
    {MSG_KEY, "#str_online_host_migration", TITLE_NONE, ""},                  // GDM_MIGRATING
    {MSG_KEY, "#str_dlg_opponent_left", TITLE_NONE, ""},                      // GDM_OPPONENT_LEFT
    {MSG_KEY, "#str_dlg_matches_not_found", TITLE_NONE, ""},                  // GDM_NO_MATCHES_FOUND
    {MSG_KEY, "#str_dlg_invalid_game", TITLE_NONE, ""},                       // GDM_INVALID_INVITE
    {MSG_KEY, "#str_dlg_kicked", TITLE_NONE, ""},                             // GDM_KICKED
    {MSG_KEY, "#str_dlg_banned", TITLE_NONE, ""},                             // GDM_BANNED
    {MSG_SUFFIX, "saving", TITLE_KEY, "#str_save_dialog_heading"},            // GDM_SAVING
    {MSG_KEY, "#str_dlg_overwrite_save", TITLE_KEY, "#str_02306"},            // GDM_OVERWRITE_SAVE
    {MSG_SUFFIX, "load_request", TITLE_NONE, ""},                             // GDM_LOAD_REQUEST
    {MSG_SUFFIX, "storage_removed_autosave_disabled", TITLE_NONE, ""},        // GDM_AUTOSAVE_DISABLED_STORAGE_REMOVED
    {MSG_SUFFIX, "storage_not_available", TITLE_NONE, ""},                    // GDM_STORAGE_INVALID
    {MSG_NONE, "", TITLE_NONE, ""},                                           // GDM_STORAGE_REMOVED
    {MSG_KEY, "#str_dlg_connecting", TITLE_NONE, ""},                         // GDM_CONNECTING
    {MSG_KEY, "#str_dlg_refreshing", TITLE_KEY, "#str_01694"},                // GDM_REFRESHING
    {MSG_SUFFIX, "delete_save", TITLE_KEY, "#str_02313"},                     // GDM_DELETE_SAVE
    {MSG_SUFFIX, "deleting", TITLE_NONE, ""},                                 // GDM_DELETING
    {MSG_SUFFIX, "bind_exists", TITLE_NONE, ""},                              // GDM_BINDING_ALREDY_SET
    {MSG_SUFFIX, "cannont_bind", TITLE_NONE, ""},                             // GDM_CANNOT_BIND
    {MSG_SUFFIX, "overlay_disabled", TITLE_NONE, ""},                         // GDM_OVERLAY_DISABLED
    {MSG_KEY, "#str_dlg_direct_map_change", TITLE_NONE, ""},                  // GDM_DIRECT_MAP_CHANGE
    {MSG_SUFFIX, "delete_autosave", TITLE_NONE, ""},                          // GDM_DELETE_AUTOSAVE
    {MSG_SUFFIX, "saving", TITLE_KEY, "#str_save_dialog_heading"},            // GDM_QUICK_SAVE
    {MSG_KEY, "#str_online_confirm_retry", TITLE_NONE, ""},                   // GDM_MULTI_RETRY
    {MSG_KEY, "#str_online_confirm_suicide", TITLE_NONE, ""},                 // GDM_MULTI_SELF_DESTRUCT
    {MSG_KEY, "#str_online_confirm_quit_generic", TITLE_NONE, ""},            // GDM_MULTI_VDM_QUIT
    {MSG_KEY, "#str_online_confirm_coop_quit_game_generic", TITLE_NONE, ""},  // GDM_MULTI_COOP_QUIT
    {MSG_KEY, "#str_dlg_loading_profile", TITLE_KEY, "#str_dlg_updating_profile"},  // GDM_LOADING_PROFILE
    {MSG_SUFFIX, "storage_required", TITLE_NONE, ""},                               // GDM_STORAGE_REQUIRED
    {MSG_KEY, "#str_dlg_insufficient_space", TITLE_NONE, ""},                       // GDM_INSUFFICENT_STORAGE_SPACE
    {MSG_KEY, "#str_dlg_partner_left", TITLE_NONE, ""},                             // GDM_PARTNER_LEFT
    {MSG_KEY, "#str_dlg_restore_corrupt_savegame", TITLE_NONE, ""},                 // GDM_RESTORE_CORRUPT_SAVEGAME
    {MSG_KEY, "#str_dlg_unrecoverable_savegame", TITLE_NONE, ""},                   // GDM_UNRECOVERABLE_SAVEGAME
    {MSG_SUFFIX, "profile_save_error", TITLE_NONE, ""},                             // GDM_PROFILE_SAVE_ERROR
    {MSG_SUFFIX, "lobby_full", TITLE_NONE, ""},                                     // GDM_LOBBY_FULL
    {MSG_KEY, "#str_dlg_confirm_quit", TITLE_KEY, "#str_01975"},                    // GDM_QUIT_GAME
    {MSG_KEY, "#str_online_connection_problems", TITLE_NONE, ""},                   // GDM_CONNECTION_PROBLEMS
    {MSG_SUFFIX, "voice_restricted", TITLE_NONE, ""},                               // GDM_VOICE_RESTRICTED
    {MSG_KEY, "#str_dlg_corrupt_save_file", TITLE_NONE, ""},                        // GDM_LOAD_DAMAGED_FILE
    {MSG_SUFFIX, "must_signin", TITLE_NONE, ""},                                    // GDM_MUST_SIGNIN
    {MSG_SUFFIX, "online_connection_lost_no_leaderboard", TITLE_NONE, ""},     // GDM_CONNECTION_LOST_NO_LEADERBOARD
    {MSG_SUFFIX, "signin_changed_post", TITLE_NONE, ""},                       // GDM_SP_SIGNIN_CHANGE_POST
    {MSG_KEY, "#str_online_host_migration_waiting", TITLE_NONE, ""},           // GDM_MIGRATING_WAITING
    {MSG_KEY, "#str_online_host_migration_relaunching", TITLE_NONE, ""},       // GDM_MIGRATING_RELAUNCHING
    {MSG_KEY, "#str_online_host_migration_failed", TITLE_NONE, ""},            // GDM_MIGRATING_FAILED_CONNECTION
    {MSG_KEY, "#str_online_host_migration_failed_stats", TITLE_NONE, ""},      // GDM_MIGRATING_FAILED_CONNECTION_STATS
    {MSG_KEY, "#str_online_host_migration_failed_disbanded", TITLE_NONE, ""},  // GDM_MIGRATING_FAILED_DISBANDED
    {MSG_KEY, "#str_online_host_migration_failed_disbanded_stats", TITLE_NONE,
     ""},  // GDM_MIGRATING_FAILED_DISBANDED_STATS
    {MSG_KEY, "#str_online_host_migration_failed_partner_left", TITLE_NONE, ""},  // GDM_MIGRATING_FAILED_PARTNER_LEFT
    {MSG_SUFFIX, "host_quit_to_lobby", TITLE_NONE, ""},                           // GDM_HOST_RETURNED_TO_LOBBY
    {MSG_SUFFIX, "host_quit_to_lobby_stats_dropped", TITLE_NONE, ""},       // GDM_HOST_RETURNED_TO_LOBBY_STATS_DROPPED
    {MSG_KEY, "#str_dlg_failed_join_local_session", TITLE_NONE, ""},        // GDM_FAILED_JOIN_LOCAL_SESSION
    {MSG_KEY, "#str_dlg_delete_corrupt_savegame", TITLE_NONE, ""},          // GDM_DELETE_CORRUPT_SAVEGAME
    {MSG_KEY, "#str_dlg_leave_incomplete_instance", TITLE_NONE, ""},        // GDM_LEAVE_INCOMPLETE_INSTANCE
    {MSG_KEY, "#str_dlg_bind_unbind", TITLE_NONE, ""},                      // GDM_UNBIND_CONFIRM
    {MSG_KEY, "#str_dlg_bind_restore", TITLE_NONE, ""},                     // GDM_BINDINGS_RESTORE
    {MSG_SUFFIX, "new_host", TITLE_NONE, ""},                               // GDM_NEW_HOST
    {MSG_KEY, "#str_dlg_confirm_display_changes", TITLE_NONE, ""},          // GDM_CONFIRM_VIDEO_CHANGES
    {MSG_SUFFIX, "unable_to_use_selected_storage_device", TITLE_NONE, ""},  // GDM_UNABLE_TO_USE_SELECTED_STORAGE_DEVICE
    {MSG_KEY, "#str_dlg_error_loading_savegame", TITLE_NONE, ""},           // GDM_ERROR_LOADING_SAVEGAME
    {MSG_KEY, "#str_dlg_error_saving_savegame", TITLE_NONE, ""},            // GDM_ERROR_SAVING_SAVEGAME
    {MSG_KEY, "#str_dlg_confirm_discard", TITLE_NONE, ""},                  // GDM_DISCARD_CHANGES
    {MSG_KEY, "#str_online_leave_game_lobby_alt_02", TITLE_NONE, ""},       // GDM_LEAVE_LOBBY
    {MSG_KEY, "#str_online_party_leave_game", TITLE_NONE, ""},              // GDM_LEAVE_LOBBY_AND_TEAM
    {MSG_KEY, "#str_dlg_reconnect_controller", TITLE_NONE, ""},             // GDM_CONTROLLER_DISCONNECTED_0
    {MSG_KEY, "#str_dlg_reconnect_controller", TITLE_NONE, ""},             // GDM_CONTROLLER_DISCONNECTED_1
    {MSG_KEY, "#str_dlg_reconnect_controller", TITLE_NONE, ""},             // GDM_CONTROLLER_DISCONNECTED_2
    {MSG_KEY, "#str_dlg_reconnect_controller", TITLE_NONE, ""},             // GDM_CONTROLLER_DISCONNECTED_3
    {MSG_KEY, "#str_dlg_reconnect_controller", TITLE_NONE, ""},             // GDM_CONTROLLER_DISCONNECTED_4
    {MSG_KEY, "#str_dlg_reconnect_controller", TITLE_NONE, ""},             // GDM_CONTROLLER_DISCONNECTED_5
    {MSG_KEY, "#str_dlg_reconnect_controller", TITLE_NONE, ""},             // GDM_CONTROLLER_DISCONNECTED_6
    {MSG_SUFFIX, "dlc_error_content_removed", TITLE_NONE, ""},              // GDM_DLC_ERROR_REMOVED
    {MSG_SUFFIX, "dlc_error_content_corrupt", TITLE_NONE, ""},              // GDM_DLC_ERROR_CORRUPT
    {MSG_SUFFIX, "dlc_error_content_missing", TITLE_NONE, ""},              // GDM_DLC_ERROR_MISSING
    {MSG_SUFFIX, "dlc_error_content_missing_generic", TITLE_NONE, ""},      // GDM_DLC_ERROR_MISSING_GENERIC
    {MSG_KEY, "#str_dlg_disc_swap", TITLE_NONE, ""},                        // GDM_DISC_SWAP
    {MSG_KEY, "#str_dlg_game_install_message", TITLE_NONE, ""},             // GDM_NEEDS_INSTALL
    {MSG_KEY, "#str_dlg_no_savegames_available", TITLE_NONE, ""},           // GDM_NO_SAVEGAMES_AVAILABLE
    {MSG_SUFFIX, "online_join_error_two_profiles_one_box", TITLE_NONE, ""},   // GDM_ERROR_JOIN_TWO_PROFILES_ONE_BOX
    {MSG_KEY, "#str_online_lotw_solo_warning_alt_05", TITLE_NONE, ""},        // GDM_WARNING_PLAYING_COOP_SOLO
    {MSG_KEY, "#str_online_confirm_coop_quit_game", TITLE_NONE, ""},          // GDM_MULTI_COOP_QUIT_LOSE_LEADERBOARDS
    {MSG_KEY, "#str_corrupt_save_load", TITLE_NONE, ""},                      // GDM_CORRUPT_CONTINUE
    {MSG_KEY, "#str_online_confirm_quit_game", TITLE_NONE, ""},               // GDM_MULTI_VDM_QUIT_LOSE_LEADERBOARDS
    {MSG_KEY, "#str_online_cr_custom_game_no_stats", TITLE_NONE, ""},         // GDM_WARNING_PLAYING_VDM_SOLO
    {MSG_KEY, "#str_dlg_padb_incorrect_online_permissions", TITLE_NONE, ""},  // GDM_NO_GUEST_SUPPORT
    {MSG_KEY, "#str_dlg_disc_swap_confirmation", TITLE_NONE, ""},             // GDM_DISC_SWAP_CONFIRMATION
    {MSG_SUFFIX, "error_loading_profile", TITLE_NONE, ""},                    // GDM_ERROR_LOADING_PROFILE
    {MSG_KEY, "#str_online_join_error_full", TITLE_NONE, ""},                 // GDM_CANNOT_INVITE_LOBBY_FULL
    {MSG_KEY, "#str_dlg_pada_new_device_selected", TITLE_NONE,
     ""},                                                          // GDM_WARNING_FOR_NEW_DEVICE_ABOUT_TO_LOSE_PROGRESS
    {MSG_KEY, "#str_online_connection_error_03", TITLE_NONE, ""},  // GDM_DISCONNECTED
    {MSG_KEY, "#str_dlg_newer_incompatible_savegame", TITLE_NONE, ""},  // GDM_INCOMPATIBLE_NEWER_SAVE
    {MSG_KEY, "#str_dlg_achievements_disabled_due_to_cheating", TITLE_NONE,
     ""},                                                          // GDM_ACHIEVEMENTS_DISABLED_DUE_TO_CHEATING
    {MSG_KEY, "#str_dlg_pointer_size_mismatch", TITLE_NONE, ""},   // GDM_INCOMPATIBLE_POINTER_SIZE
    {MSG_KEY, "#str_swf_texture_restart", TITLE_NONE, ""},         // GDM_TEXTUREDETAIL_RESTARTREQUIRED
    {MSG_KEY, "#str_swf_insufficient_cores", TITLE_NONE, ""},      // GDM_TEXTUREDETAIL_INSUFFICIENT_CPU
    {MSG_NONE, "", TITLE_NONE, ""},                                // GDM_CHECKPOINT_SAVE
    {MSG_KEY, "#str_swf_calc_benchmark", TITLE_NONE, ""},          // GDM_CALCULATING_BENCHMARK
    {MSG_KEY, "BENCHMARK SCORE = ", TITLE_NONE, ""},               // GDM_DISPLAY_BENCHMARK
    {MSG_KEY, "#str_swf_display_changes_failed", TITLE_NONE, ""},  // GDM_DISPLAY_CHANGE_FAILED
    {MSG_KEY, "#str_swf_gpu_transcode_failed", TITLE_NONE, ""},    // GDM_GPU_TRANSCODE_FAILED
    {MSG_KEY, "#str_swf_failed_level_load", TITLE_NONE, ""},       // GDM_OUT_OF_MEMORY
    {MSG_KEY, "#str_dlg_corrupt_profile", TITLE_NONE, ""},         // GDM_CORRUPT_PROFILE
    {MSG_KEY, "#str_dlg_profile_too_out_of_date_development_only", TITLE_NONE,
     ""},                                                               // GDM_PROFILE_TOO_OUT_OF_DATE_DEVELOPMENT_ONLY
    {MSG_KEY, "#str_dlg_pada_load_request", TITLE_CAPS, "#str_02187"},  // GDM_SP_LOAD_SAVE
    {MSG_KEY, "#str_dlg_padb_trophy_installing", TITLE_KEY,
     "#str_dlg_padb_trophy_install_heading"},                       // GDM_INSTALLING_TROPHIES
    {MSG_KEY, "#str_dlg_pada_installed_continue", TITLE_NONE, ""},  // GDM_CONSOLE_DEPLOYMENT_TYPE_FAIL
    {MSG_NONE, "", TITLE_NONE, ""},                                 // GDM_SAVEGAME_WRONG_LANGUAGE
    {MSG_KEY, "#str_dlg_game_restart_required", TITLE_NONE, ""},    // GDM_GAME_RESTART_REQUIRED
};

// The text of a language file may carry any conversion: only the first %d, %i or %s takes the value,
// "%%" is a percent sign and any other conversion is shown as written.
kuStr FormatLocalized(const char* format, const char* value) {
	// The format is walked by hand because printf would read arguments that are not there if a
	// translation held extra conversions. With the value "7", "%d of 100%%, %x" becomes "7 of
	// 100%, %x".
	kuStr out;
	bool used = false;
	for (const char* p = format; *p != '\0'; p++) {
		// Looking one character ahead stays inside the string: for a lone "%" at the end, p[1] is
		// the terminator and the sign is copied as it is.
		if (*p == '%' && p[1] == '%') {
			out += '%';
			p++;
		} else if (*p == '%' && !used && (p[1] == 'd' || p[1] == 'i' || p[1] == 's')) {
			out += value;
			// Later conversions are copied as text, so the value appears once at most.
			used = true;
			p++;
		} else {
			out += *p;
		}
	}
	return out;
}

// What an automatic accept and the dynamic test dialog's button do: clear their message.
class kuSWFScriptFunction_Accept : public kuSWFScriptFunction_RefCounted {
public:
	kuSWFScriptFunction_Accept(kuCommonDialog* owner, gameDialogMessages_t msg) : owner(owner), msg(msg) {}
	kuSWFScriptVar Call(kuSWFScriptObject*, const kuSWFParmList&) override {
		// Goes the same way as any other clear, so the entry is only marked here and leaves the
		// list in the next Render.
		owner->ClearDialog(msg, nullptr, 0);
		return kuSWFScriptVar();
	}

private:
	// A plain pointer that does not keep the dialog alive.
	kuCommonDialog* owner;
	gameDialogMessages_t msg;
};

// A number typed on the console names a message only inside the enumeration.
bool ParseDialogNumber(const kuCmdArgs& args, gameDialogMessages_t& msg) {
	// A missing argument, or one that is not a number, counts as 0. The value is read as long long
	// and tested before the cast: as a 32-bit int, 4294967301 could turn into 5 and pass for a
	// valid message.
	const long long n = args.Argc() > 1 ? atoll(args.Argv(1)) : 0;
	if (n < 0 || n >= GDM_MAX) {
		common->Printf("%s: no dialog message %lld (0 to %d)\n", args.Argv(0), n, GDM_MAX - 1);
		return false;
	}
	// Written only on success; callers must not use msg when false is returned.
	msg = (gameDialogMessages_t)n;
	return true;
}

kuCommonDialog* CommandDialog() {
	// Commands can be typed at any time, so both the engine object and its dialog are allowed to
	// be missing.
	return common != nullptr ? common->Dialog() : nullptr;
}

void CommonDialogClear_f(const kuCmdArgs&) {
	if (kuCommonDialog* d = CommandDialog()) {
		d->ClearAllDialogHack();
	}
}

void TestShowDialog_f(const kuCmdArgs& args) {
	gameDialogMessages_t msg;
	kuCommonDialog* d = CommandDialog();
	if (d != nullptr && ParseDialogNumber(args, msg)) {
		// No callbacks are given, so ShowDialog supplies one that clears the message when it is
		// accepted.
		d->AddDialog(msg, DIALOG_ACCEPT, nullptr, nullptr, false, nullptr, 0, false, false, false);
	}
}

void TestShowDialogBug_f(const kuCmdArgs& args) {
	gameDialogMessages_t msg;
	kuCommonDialog* d = CommandDialog();
	if (d == nullptr) {
		return;
	}
	// Showing and clearing at once leaves the saving message waiting for its minimum time. The
	// dialog added below then lands on top of an entry that is about to expire, which is the
	// overlap this command sets up.
	d->ShowSaveIndicator(true);
	d->ShowSaveIndicator(false);
	if (ParseDialogNumber(args, msg)) {
		d->AddDialog(msg, DIALOG_ACCEPT, nullptr, nullptr, true, nullptr, 0, false, false, false);
	}
}

void TestShowDynamicDialog_f(const kuCmdArgs&) {
	kuCommonDialog* d = CommandDialog();
	if (d == nullptr) {
		return;
	}
	kuSWFScriptFunction* callbacks[1] = {new kuSWFScriptFunction_Accept(d, GDM_INSUFFICENT_STORAGE_SPACE)};
	kuStrId labels[1] = {kuStrId("#str_swf_continue")};
	// 150000 / 1024 is about 146.48, so the text reads "146 KB". It replaces the first conversion
	// in the translated string.
	const kuStr size = va("%.0f KB", 150000.0 / 1024.0);
	const kuStr text = FormatLocalized(kuLocalization::GetString("#str_dlg_space_required"), size.c_str());
	// the queue takes the callback's only reference, or frees it when it queued nothing
	callbacks[0]->AddRef();
	d->AddDynamicDialog(GDM_INSUFFICENT_STORAGE_SPACE, callbacks, 1, labels, 1, true, text.c_str(), false, false,
	                    false);
	callbacks[0]->Release();
}

kuCommandLink commonDialogClearLink("commonDialogClear", CommonDialogClear_f, "clears all dialogs that may be hung");
kuCommandLink testShowDialogLink("testShowDialog", TestShowDialog_f, "show a dialog");
kuCommandLink testShowDialogBugLink("testShowDialogBug", TestShowDialogBug_f, "show a dynamic dialog");
kuCommandLink testShowDynamicDialogLink("testShowDynamicDialog", TestShowDynamicDialog_f, "show a dynamic dialog");

}  // namespace

// The messages that report work in progress. Clearing one early only schedules its removal, so
// that it does not flash up for a moment; ClearDialog and RemoveWaitDialogs both rely on this
// list.
bool DialogMsgShouldWait(gameDialogMessages_t msg) {
	return msg == GDM_SAVING || msg == GDM_REFRESHING || msg == GDM_QUICK_SAVE || msg == GDM_LOADING_PROFILE ||
	       msg == GDM_INSTALLING_TROPHIES;
}

const char* DialogMsgName(int msg) {
	// GDM_MAX is accepted because the name table has an entry for it. Any other value outside the
	// range gives the name of GDM_INVALID, so the table is never read out of bounds.
	return msg >= 0 && msg <= GDM_MAX ? dialogStateToString[msg] : dialogStateToString[GDM_INVALID];
}

/*
===============================================================================
    Message table
===============================================================================
*/

kuStr kuCommonDialog::GetDialogMsg(int msg, kuStr& message, kuStr& title) {
	// The prefix stays only for MSG_SUFFIX rows, where "saving" becomes "#str_dlg_pc_saving"; the
	// other kinds overwrite it. The message is both stored and returned. The title is written only
	// when the row has one, so callers should pass in an empty string.
	message = "#str_dlg_pc_";
	const dialogMsgText_t* entry = msg >= 0 && msg < GDM_MAX ? &dialogMsgTexts[msg] : nullptr;
	// Values outside the table and rows without text give the same fixed message, and the title is
	// left alone.
	if (entry == nullptr || entry->kind == MSG_NONE) {
		message = "MESSAGE TYPE NOT DEFINED";
		return message;
	}
	switch (entry->kind) {
		case MSG_SUFFIX:
			message += entry->text;
			break;
		case MSG_DEMO: {
			// Looked up by name, since the variable is defined in another file. If it is not
			// found, the text for the full game is used.
			const kuCVar* demo = cvarSystem->Find("g_demoMode");
			message = demo != nullptr && demo->GetInteger() != 0 ? "#str_04145" : "#str_dlg_quit_progress_lost";
			break;
		}
		default:
			message = entry->text;
			break;
	}
	if (entry->titleKind == TITLE_KEY) {
		title = entry->title;
	} else if (entry->titleKind == TITLE_CAPS) {
		// The string has to be translated before it is capitalised, because changing the letters
		// of the key would make it a different key. Only a to z are changed; other bytes, such as
		// those of accented letters, stay as they are.
		title = kuLocalization::GetString(entry->title);
		for (int i = 0; i < title.Length(); i++) {
			if (title[i] >= 'a' && title[i] <= 'z') {
				title[i] = (char)(title[i] - 'a' + 'A');
			}
		}
	}
	return message;
}

/*
===============================================================================
    Queue
===============================================================================
*/

kuCommonDialog::~kuCommonDialog() {
	// Forced, so entries marked leaveOnClear go too and their callbacks are released. It runs
	// before the movies are deleted because it still switches the dialog movie off.
	ClearDialogs(true);
	delete dialog;
	delete saveIndicator;
}

void kuCommonDialog::Init() {
	DIALOG_TRACE("[%s]\n", "Init");
	// A repeated Init would otherwise lose the two movies it had already loaded.
	Shutdown();
	dialog = new kuSWF("dialog", nullptr);
	saveIndicator = new kuSWF("save_indicator", nullptr);
	// The names are given to the movie as script globals with their numbers, so that its script
	// can compare them with the "Infotype" value set in ShowDialog. The order must match
	// dialogType_t.
	static const char* const typeNames[NUM_DIALOG_TYPES] = {
	    "DIALOG_ACCEPT",         "DIALOG_CONTINUE",   "DIALOG_ACCEPT_CANCEL",       "DIALOG_YES_NO",
	    "DIALOG_CANCEL",         "DIALOG_WAIT",       "DIALOG_WAIT_BLACKOUT",       "DIALOG_WAIT_CANCEL",
	    "DIALOG_DYNAMIC",        "DIALOG_QUICK_SAVE", "DIALOG_TIMER_ACCEPT_REVERT", "DIALOG_CRAWL_SAVE",
	    "DIALOG_CONTINUE_LARGE", "DIALOG_BENCHMARK"};
	for (int i = 0; i < NUM_DIALOG_TYPES; i++) {
		dialog->GetGlobal()->Set(typeNames[i], kuSWFScriptVar(i));
	}
}

// The one clock behind start times, minimum display times, the countdown and the movies. As a
// pointer it can be set to another clock, and all of these then follow it together.
int (*kuCommonDialog::milliseconds)() = Sys_Milliseconds;

void kuCommonDialog::Shutdown() {
	DIALOG_TRACE("[%s]\n", "Shutdown");
	// Not forced: entries marked leaveOnClear stay in the list, and after Restart the next Render
	// shows them in the new movie.
	ClearDialogs(false);
	delete dialog;
	// A null movie is what makes the add methods and Render do nothing between Shutdown and the
	// next Init.
	dialog = nullptr;
	delete saveIndicator;
	saveIndicator = nullptr;
}

void kuCommonDialog::Restart() {
	Shutdown();
	Init();
}

int kuCommonDialog::FindEntry(gameDialogMessages_t msg) const {
	for (int i = 0; i < numMessages; i++) {
		// An entry already marked clear counts as gone, so the same message can be added again
		// before Render has removed the old one. An entry that only waits for its minimum time
		// still counts as present.
		if (messageList[i].msg == msg && !messageList[i].clear) {
			return i;
		}
	}
	return -1;
}

void kuCommonDialog::ReleaseCallBacks(int index) {
	if (index < 0 || index >= numMessages) {
		return;
	}
	kuDialogInfo& m = messageList[index];
	kuSWFScriptFunction** callbacks[4] = {&m.acceptCallBack, &m.cancelCallBack, &m.altCBOne, &m.altCBTwo};
	for (kuSWFScriptFunction** cb : callbacks) {
		if (*cb != nullptr) {
			// The slot is emptied before the release. If releasing the last reference led back to
			// this entry, the callback would already be gone from it and could not be released
			// twice.
			kuSWFScriptFunction* f = *cb;
			*cb = nullptr;
			f->Release();
		}
	}
}

void kuCommonDialog::RemoveEntry(int index) {
	// The entry gives up its references before it is overwritten. The entries that move up are
	// copied with their pointers, so their references move along and no count changes.
	ReleaseCallBacks(index);
	for (int i = index; i + 1 < numMessages; i++) {
		messageList[i] = messageList[i + 1];
	}
	numMessages--;
	// After the shift the last entry exists twice. Resetting the spare copy keeps a second set of
	// pointers to the same callbacks from staying behind. The index must be valid, since the count
	// goes down in any case.
	messageList[numMessages] = kuDialogInfo();
}

void kuCommonDialog::AddDialog(gameDialogMessages_t msg, dialogType_t type, kuSWFScriptFunction* acceptCallback,
                               kuSWFScriptFunction* cancelCallback, bool pause, const char* location, int line,
                               bool leaveOnClear, bool, bool renderDuringLoad) {
	// Done even if the dialog is then refused, so keys held at this moment do not carry over into
	// it.
	kuKeyInput::ClearStates();
	DIALOG_TRACE("[%s] msg: %s, pause: %d from: %s:%d\n", "AddDialog", DialogMsgName(msg), pause,
	             location != nullptr ? location : "NULL", line);
	// Without a movie, before Init or after Shutdown, the message is dropped and no reference is
	// taken on the callbacks.
	if (dialog == nullptr) {
		return;
	}
	kuDialogInfo info;
	info.msg = msg;
	info.type = type;
	info.acceptCallBack = acceptCallback;
	info.cancelCallBack = cancelCallback;
	info.pause = pause;
	info.leaveOnClear = leaveOnClear;
	info.renderDuringLoad = renderDuringLoad;
	info.startTime = milliseconds();
	AddDialogInternal(info);
}

void kuCommonDialog::AddDynamicDialog(gameDialogMessages_t msg, kuSWFScriptFunction* const* callbacks, int numCallbacks,
                                      const kuStrId* optionText, int numOptions, bool pause, const char* overrideText,
                                      bool leaveOnClear, bool, bool renderDuringLoad) {
	DIALOG_TRACE("[%s] msg: %s, pause: %d\n", "AddDynamicDialog", DialogMsgName(msg), pause);
	if (dialog == nullptr) {
		return;
	}
	kuDialogInfo info;
	info.msg = msg;
	info.type = DIALOG_DYNAMIC;
	// Callbacks fill the slots in this fixed order: accept, cancel, first and second alternative.
	// Beyond four they are ignored, as are option texts, and a null array leaves the slots at
	// their defaults.
	kuSWFScriptFunction** slots[4] = {&info.acceptCallBack, &info.cancelCallBack, &info.altCBOne, &info.altCBTwo};
	for (int i = 0; i < 4 && i < numCallbacks && callbacks != nullptr; i++) {
		*slots[i] = callbacks[i];
	}
	for (int i = 0; i < 4 && i < numOptions && optionText != nullptr; i++) {
		info.optionText[i] = optionText[i];
	}
	info.pause = pause;
	info.leaveOnClear = leaveOnClear;
	info.renderDuringLoad = renderDuringLoad;
	// A text that is not empty takes the place of the table's message when the dialog is shown;
	// the title still comes from the table.
	info.overrideText = overrideText != nullptr ? overrideText : "";
	info.startTime = milliseconds();
	AddDialogInternal(info);
}

void kuCommonDialog::AddDialogInternal(kuDialogInfo& info) {
	// A message can be pending only once. The second request is dropped before any reference is
	// taken, so its callbacks remain the caller's concern.
	if (FindEntry(info.msg) >= 0) {
		return;
	}
	// The request for storage takes the place of these three messages. They go through the normal
	// clear and leave the list at the next Render.
	if (info.msg == GDM_STORAGE_REQUIRED) {
		const gameDialogMessages_t superseded[] = {GDM_DELETE_SAVE, GDM_DELETE_AUTOSAVE, GDM_LOAD_DAMAGED_FILE};
		for (gameDialogMessages_t m : superseded) {
			if (FindEntry(m) >= 0) {
				ClearDialog(m, nullptr, 0);
			}
		}
	}
	// The list holds a reference of its own on every callback, and ReleaseCallBacks gives it back.
	// Callers may therefore release theirs as soon as the add returns.
	kuSWFScriptFunction* callbacks[4] = {info.acceptCallBack, info.cancelCallBack, info.altCBOne, info.altCBTwo};
	for (kuSWFScriptFunction* cb : callbacks) {
		if (cb != nullptr) {
			cb->AddRef();
		}
	}
	if (numMessages == 0) {
		messageList[numMessages++] = info;
	} else {
		if (numMessages == MAX_DIALOGS) {
			// When the list is full, the oldest entry, at the end, makes room. Its callbacks are
			// released but not called, and the shift below overwrites its slot.
			ReleaseCallBacks(MAX_DIALOGS - 1);
			numMessages--;
		}
		DIALOG_TRACE("[%s] msg: %s new dialog added over old\n", "AddDialogInternal", DialogMsgName(info.msg));
		// The movie still shows the former top entry. Once it is off, Render sees an inactive
		// movie and starts it with the new top entry.
		ActivateDialog(false);
		// Runs from the end towards the front, so that each entry is copied before its slot is
		// overwritten. The newest message ends up at index 0 and the older ones come back as those
		// above them are cleared.
		for (int i = numMessages; i > 0; i--) {
			messageList[i] = messageList[i - 1];
		}
		messageList[0] = info;
		numMessages++;
	}
	// These are put on screen here, without waiting for the next Render to start the movie.
	if (info.type == DIALOG_QUICK_SAVE || info.type == DIALOG_CRAWL_SAVE ||
	    messageList[0].msg == GDM_CALCULATING_BENCHMARK) {
		ShowNextDialog();
	}
}

void kuCommonDialog::ClearDialog(gameDialogMessages_t msg, const char* location, int line) {
	const bool progress = DialogMsgShouldWait(msg);
	int index = -1;
	for (int i = 0; i < numMessages; i++) {
		const kuDialogInfo& m = messageList[i];
		// Skips a progress message that is already waiting to go, so a second clear does not push
		// its time back. Entries marked clear are skipped as well, so what is found is still live.
		if (m.msg == msg && !m.clear && !(progress && m.waitClear)) {
			index = i;
			break;
		}
	}
	if (index < 0) {
		return;
	}
	kuDialogInfo& m = messageList[index];
	bool topMessageCleared = index == 0;
	if (!progress) {
		// Only marked here and removed by Render, so indices stay valid for code that is walking
		// the list.
		m.clear = true;
	} else {
		const int now = milliseconds();
		const int shown = now - m.startTime;
		const int level = dialog_saveClearLevel.GetInteger();
		// With a level of 1000, a message started at 5000 and cleared at 5300 has been up for 300
		// ms. Its kill time becomes 5300 + 700 = 6000, which is the start time plus the level.
		// Until then it counts as shown, and the movie stays on.
		if (shown < level) {
			m.waitClear = true;
			m.killTime = now + (level - shown);
			topMessageCleared = false;
		} else {
			m.clear = true;
		}
	}
	DIALOG_TRACE(
	    "[%s] msg: %s, from: %s:%d, topMessageCleared = %d, m.clear = %d, m.waitClear = %d, m.killTime = "
	    "%d\n",
	    "ClearDialog", DialogMsgName(msg), location != nullptr ? location : "NULL", line, topMessageCleared, m.clear,
	    m.waitClear, m.killTime);
	// Only the top entry is on screen, so clearing one further down leaves the movie alone.
	if (topMessageCleared && numMessages > 0) {
		ActivateDialog(false);
	}
}

void kuCommonDialog::ClearDialogs(bool forceClear) {
	for (int i = 0; i < numMessages;) {
		// Keeps the entries marked leaveOnClear unless forced. Minimum display times are not
		// observed here, and removed callbacks are released without being called.
		if (forceClear || !messageList[i].leaveOnClear) {
			if (i == 0) {
				ActivateDialog(false);
			}
			// The index does not move on after a removal, because the next entry has slid into
			// this place.
			RemoveEntry(i);
		} else {
			i++;
		}
	}
}

void kuCommonDialog::ClearAllDialogHack() {
	for (int i = 0; i < numMessages; i++) {
		// Marks every entry, progress messages and leaveOnClear ones included. Dropping waitClear
		// makes the minimum time void. The next Render empties the list and switches the movie
		// off.
		messageList[i].clear = true;
		messageList[i].waitClear = false;
	}
}

bool kuCommonDialog::HasDialogMsg(gameDialogMessages_t msg, bool* isShowing) const {
	// "Showing" means being the top entry, which is the one the movie is given; the movie itself
	// may still be off until the next Render.
	const int index = FindEntry(msg);
	if (isShowing != nullptr) {
		*isShowing = index == 0;
	}
	return index >= 0;
}

bool kuCommonDialog::IsDialogActive() const {
	return dialog != nullptr && dialog->IsActive();
}

bool kuCommonDialog::HasDialogToShow() const {
	// Looks at the top entry alone: if that one is marked clear the answer is false, even with
	// live entries below, until Render has removed it.
	return numMessages > 0 && !messageList[0].clear;
}

void kuCommonDialog::ActivateDialog(bool activate) {
	if (dialog != nullptr) {
		dialog->Activate(activate);
	}
}

void kuCommonDialog::AddDialogIntVal(const char* name, int value) {
	// Goes straight to the movie's script globals and does not touch the list, so nothing is
	// remembered if there is no movie.
	if (dialog != nullptr) {
		dialog->GetGlobal()->Set(name, kuSWFScriptVar(value));
	}
}

void kuCommonDialog::ShowSaveIndicator(bool show) {
	DIALOG_TRACE("[%s]\n", "ShowSaveIndicator");
	if (show) {
		// The indicator is an ordinary entry in the list: it pauses the game, may be drawn while
		// loading, and takes no callbacks. Hiding it goes through ClearDialog, so it stays up for
		// its minimum time.
		AddDialog(GDM_SAVING, DIALOG_WAIT, nullptr, nullptr, true, "", 0, false, true, true);
	} else {
		ClearDialog(GDM_SAVING, nullptr, 0);
	}
}

/*
===============================================================================
    Showing and the frame
===============================================================================
*/

void kuCommonDialog::ShowDialog(const kuDialogInfo& info) {
	DIALOG_TRACE("[%s] msg: %s, m.clear = %d, m.waitClear = %d, m.killTime = %d\n", "ShowDialog",
	             DialogMsgName(info.msg), info.clear, info.waitClear, info.killTime);
	if (dialog == nullptr) {
		return;
	}
	// a restart of the timeline is what makes the movie read the new values
	if (dialog->IsActive()) {
		dialog->Activate(false);
	}
	// The title starts out empty, which clears the one a previous dialog left in the movie when
	// this message has none.
	kuStr message, title;
	GetDialogMsg(info.msg, message, title);
	kuSWFScriptObject* globals = dialog->GetGlobal();
	globals->Set("titleVal", kuSWFScriptVar(title));
	globals->Set("messageInfo",
	             kuSWFScriptVar(info.overrideText.Length() > 0 ? info.overrideText.c_str() : message.c_str()));
	globals->Set("Infotype", kuSWFScriptVar((int)info.type));
	kuSWFScriptVar accept;
	if (info.acceptCallBack != nullptr) {
		// A dialog without an accept callback gets one that clears its own message, so the button
		// still closes it. The two wait types get a null instead, as the player must not dismiss
		// them.
		accept.SetFunction(info.acceptCallBack);
	} else if (info.type != DIALOG_WAIT && info.type != DIALOG_WAIT_BLACKOUT) {
		accept.SetFunction(new kuSWFScriptFunction_Accept(this, info.msg));
	} else {
		accept.SetNull();
	}
	globals->Set("acceptCallBack", accept);
	const char* names[3] = {"cancelCallBack", "altCBOne", "altCBTwo"};
	kuSWFScriptFunction* others[3] = {info.cancelCallBack, info.altCBOne, info.altCBTwo};
	// Written even when null, so that callbacks of the dialog shown before do not stay behind in
	// the movie.
	for (int i = 0; i < 3; i++) {
		kuSWFScriptVar v;
		v.SetFunction(others[i]);
		globals->Set(names[i], v);
	}
	// All four texts, opt1Txt to opt4Txt, are set for the same reason, whether the dialog has
	// options or not.
	for (int i = 0; i < 4; i++) {
		globals->Set(va("opt%dTxt", i + 1), kuSWFScriptVar(info.optionText[i].GetLocalizedString()));
	}
	// Comes last, because the movie picks up its values when it starts.
	dialog->Activate(true);
}

void kuCommonDialog::ShowNextDialog() {
	for (int i = 0; i < numMessages; i++) {
		if (!messageList[i].clear) {
			// The copy keeps the values steady while the movie restarts: a change to the list
			// during that time could move another entry into this slot.
			const kuDialogInfo copy = messageList[i];
			ShowDialog(copy);
			return;
		}
	}
}

void kuCommonDialog::RemoveWaitDialogs() {
	const int now = milliseconds();
	bool topCleared = false;
	for (int i = 0; i < numMessages; i++) {
		kuDialogInfo& m = messageList[i];
		// Turns the wait of an expired progress message into an ordinary clear. A kill time equal
		// to the present counts as expired: one of 6000 goes at 6000. The entry itself is removed
		// by the loop in Render that follows.
		if (DialogMsgShouldWait(m.msg) && m.waitClear && m.killTime <= now) {
			m.clear = true;
			m.waitClear = false;
			topCleared |= i == 0;
		}
	}
	if (topCleared) {
		ActivateDialog(false);
	}
}

void kuCommonDialog::Render(bool loading) {
	// Worked out anew in each frame from the entries that remain, so the pause ends by itself when
	// the last one asking for it is gone.
	dialogPause = false;
	if (dialog == nullptr) {
		return;
	}
	// Has to run before the removal below, so that a progress message whose time is up leaves the
	// list in this same frame.
	RemoveWaitDialogs();
	for (int i = 0; i < numMessages;) {
		if (messageList[i].clear) {
			DIALOG_TRACE("[%s] removing %s\n", "Render", DialogMsgName(messageList[i].msg));
			RemoveEntry(i);
		} else {
			// One entry is enough to pause, even if it lies under others and is not shown.
			dialogPause |= messageList[i].pause;
			i++;
		}
	}
	// This is where switching the movie off elsewhere takes effect: with entries left, the top one
	// is shown; with none, a movie still running is stopped.
	if (numMessages > 0 && !dialog->IsActive()) {
		ShowNextDialog();
	} else if (numMessages == 0 && dialog->IsActive()) {
		dialog->Activate(false);
	}
	if (saveIndicator != nullptr && saveIndicator->IsActive()) {
		ShowSaveIndicator(false);
	}
	// Only the top entry counts down. Its time runs from when it was added, so time spent beneath
	// another dialog is included.
	if (numMessages > 0 && messageList[0].type == DIALOG_TIMER_ACCEPT_REVERT) {
		kuDialogInfo& m = messageList[0];
		const int remaining = m.startTime + TIMER_REVERT_MS - milliseconds();
		// Fires when less than a full second is left, so the countdown never shows 0: 4999 ms
		// reads as 4 and 1000 ms as 1, and at 999 the change is reverted.
		if (remaining < 1000) {
			if (m.cancelCallBack != nullptr) {
				// the callback may change the queue: keep it alive through the call
				kuSWFScriptFunction* cb = m.cancelCallBack;
				// Marked before the call, so the next Render removes the entry ahead of this test
				// and the callback does not fire a second time. The movie is drawn once more in
				// this frame.
				m.clear = true;
				cb->AddRef();
				cb->Call(nullptr, kuSWFParmList());
				cb->Release();
			} else {
				m.clear = true;
			}
		} else {
			dialog->GetGlobal()->Set("countdownInfo",
			                         kuSWFScriptVar(FormatLocalized(kuLocalization::GetString("#str_time_remaining"),
			                                                        va("%d", remaining / 1000))));
		}
	}
	// While loading, drawing depends on the top entry alone. The upkeep above has already been
	// done, so messages still expire and the pause stays correct.
	if (loading && numMessages > 0 && !messageList[0].renderDuringLoad) {
		return;
	}
	// movies run on the millisecond clock their timelines use, which subtitles follow
	const int now = milliseconds();
	if (dialog->IsActive()) {
		dialog->Render(renderSystem, now, false);
	}
	if (saveIndicator != nullptr && saveIndicator->IsActive()) {
		saveIndicator->Render(renderSystem, now, false);
	}
}

bool kuCommonDialog::HandleDialogEvent(const sysEvent_t* event) {
	// Events are not taken while the movie is missing, not loaded or off, nor while the save
	// indicator is active; false lets the caller use them elsewhere.
	if (dialog == nullptr || !dialog->IsLoaded() || !dialog->IsActive() ||
	    (saveIndicator != nullptr && saveIndicator->IsActive())) {
		return false;
	}
	// Key states are reset when the movie used the event, so that the key which answered a dialog
	// is not still seen as held once it closes.
	if (dialog->HandleEvent(event)) {
		kuKeyInput::ClearStates();
	}
	// An active dialog takes every event, including those its movie did not use, so input does not
	// reach what lies beneath it.
	return true;
}
