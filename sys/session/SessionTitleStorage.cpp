// The session's title-storage values with their typed getters, the
// bandwidth challenge's entry point, and the session's console commands.

#include <cstdio>
#include <cstdlib>

#include "kulib/CmdArgs.h"
#include "kulib/Lib.h"
#include "kulib/Parser.h"
#include "kulib/Token.h"
#include "sys/session/SessionLocal.h"
#include "sys/session/SessionSettings.h"

// The default stands in for a missing key alone. A key whose text does not start with a number
// gives 0, because atoi does.
int kuSessionLocal::GetTitleStorageInt(const char* name, int defaultInt) const {
	const kuKeyValue* kv = titleStorageVars.FindKey(name);
	return kv != nullptr ? atoi(kv->GetValue().c_str()) : defaultInt;
}

// Goes by the number in the text: "2" is true, while "0" and also "true" are false, since atoi
// reads no number from a word.
bool kuSessionLocal::GetTitleStorageBool(const char* name, bool defaultBool) const {
	const kuKeyValue* kv = titleStorageVars.FindKey(name);
	return kv != nullptr ? atoi(kv->GetValue().c_str()) != 0 : defaultBool;
}

float kuSessionLocal::GetTitleStorageFloat(const char* name, float defaultFloat) const {
	const kuKeyValue* kv = titleStorageVars.FindKey(name);
	return kv != nullptr ? (float)atof(kv->GetValue().c_str()) : defaultFloat;
}

// The pointer leads into the stored value, so it holds until titleStorageVars changes. Copy the
// text to keep it past the next ReadTitleStorage.
const char* kuSessionLocal::GetTitleStorageString(const char* name, const char* defaultString) const {
	const kuKeyValue* kv = titleStorageVars.FindKey(name);
	return kv != nullptr ? kv->GetValue().c_str() : defaultString;
}

// The dictionary's getter takes its default as text, so the number is printed first; 32 characters
// hold any 32-bit value with its sign.
bool kuSessionLocal::GetTitleStorageInt(const char* name, int defaultInt, int& out) const {
	char text[32];
	snprintf(text, sizeof(text), "%d", defaultInt);
	return titleStorageVars.GetInt(name, text, out);
}

bool kuSessionLocal::GetTitleStorageBool(const char* name, bool defaultBool, bool& out) const {
	return titleStorageVars.GetBool(name, defaultBool ? "1" : "0", out);
}

bool kuSessionLocal::GetTitleStorageFloat(const char* name, float defaultFloat, float& out) const {
	char text[64];
	// Nine significant digits are enough for a float to come back from text exactly, so the
	// default is not altered on its way.
	snprintf(text, sizeof(text), "%.9g", defaultFloat);
	return titleStorageVars.GetFloat(name, text, out);
}

// The result tells whether the key exists, not whether the default differs from it. A null out
// asks just for that.
bool kuSessionLocal::GetTitleStorageString(const char* name, const char* defaultString, const char** out) const {
	const kuKeyValue* kv = titleStorageVars.FindKey(name);
	if (kv != nullptr) {
		if (out != nullptr) {
			*out = kv->GetValue().c_str();
		}
		return true;
	}
	if (out != nullptr) {
		*out = defaultString;
	}
	return false;
}

namespace {

// A sequence of "keyword { dictionary }" blocks read into dict; false at the first other token or bad block.
bool ReadKeywordBlocks(kuDict& dict, const void* buffer, int bufferLen, const char* name, const char* keyword) {
	// No data is a success and leaves dict as it was, so an empty title storage counts as loaded.
	if (buffer == nullptr || bufferLen <= 0) {
		return true;
	}
	kuParser parser(13);
	if (!parser.LoadMemory((const char*)buffer, bufferLen, name)) {
		return false;
	}
	kuToken token;
	while (parser.ReadToken(&token)) {
		// The keyword is matched without regard to case. Blocks read before a bad one may already
		// be in dict; clearing them is left to the caller.
		if (token.Icmp(keyword) != 0 || !dict.Parse(parser)) {
			return false;
		}
	}
	return true;
}

}  // namespace

// Has three outcomes: ignored, which leaves values and flag as they were; read, which sets the
// flag; and failed, which clears both. A failure therefore also drops values from an earlier
// successful read.
void kuSessionLocal::ReadTitleStorage(const void* buffer, int bufferLen) {
	kuLib::Printf("ReadTitleStorage: %i bytes\n", bufferLen);
	if (net_ignoreTitleStorage.GetBool()) {
		kuLib::Printf("ReadTitleStorage: *********************** IGNORING ********************\n");
		return;
	}
	if (ReadKeywordBlocks(titleStorageVars, buffer, bufferLen, "default.tss", "netvars")) {
		titleStorageLoaded = true;
		kuLib::Printf("ReadTitleStorage: SUCCESS\n");
		titleStorageVars.Print();
	} else {
		titleStorageLoaded = false;
		kuLib::Printf("ReadTitleStorage: FAILED\n");
		// Half-read values must not remain, so the getters fall back to their callers' defaults.
		titleStorageVars.Clear();
	}
}

// Unlike ReadTitleStorage it clears nothing on failure, so the caller should look at dlcInfo just
// after a true result.
bool kuSessionLocal::ReadDLCInfo(kuDict& dlcInfo, const void* buffer, int bufferLen) {
	return ReadKeywordBlocks(dlcInfo, buffer, bufferLen, "info.txt", "dlcInfo");
}

// Meant to be called repeatedly: false means the test is still to finish, true that there is
// nothing to wait for. The first call begins the test, further calls return false while it runs,
// and the call that finds it finished returns true. Having no active lobby also returns true, so a
// waiting caller is not stuck.
bool kuSessionLocal::StartOrContinueBandwidthChallenge(bool forceStart) {
	kuLobby* lobby = GetActivePlatformLobby();
	if (lobby == nullptr) {
		kuLib::Warning("No active session lobby when kuSessionLocal::StartBandwidthChallenge called");
		return true;
	}
	if (forceStart || !lobby->bwTestFinished) {
		// A test already under way is not begun again, even with forceStart.
		if (!lobby->BandwidthTestStarted()) {
			lobby->BeginBandwidthTest();
		}
		return false;
	}
	// The finished state is used up by the call that reports it, so a later call can begin a new
	// test.
	lobby->bwTestFinished = false;
	return true;
}

// Gives an empty string, never null, when there is no sign-in manager or no user at the index.
const char* kuSessionLocal::GetLocalUserName(int index) {
	kuLocalUser* user = signInManager != nullptr ? signInManager->GetLocalUserByIndex(index) : nullptr;
	return user != nullptr ? user->GetGamerTag() : "";
}

namespace {

// Null when there is no session or it is of another class, so the commands test the result before
// use.
kuSessionLocal* Local() {
	return dynamic_cast<kuSessionLocal*>(session);
}

// Passes true, so a finished state left over from an earlier test does not end the command at
// once.
void Net_BandwidthChallenge_f(const kuCmdArgs&) {
	if (kuSessionLocal* s = Local()) {
		s->StartOrContinueBandwidthChallenge(true);
	}
}

// Argc counts the command's own name: with "Net_ThrottlePeer 2 30" it is 3, and peer 2 is given
// 30.
void Net_ThrottlePeer_f(const kuCmdArgs& args) {
	if (kuSessionLocal* s = Local()) {
		// fewer than two arguments lists the peers
		s->DebugSetPeerSnaprate(args.Argc() >= 3 ? atoi(args.Argv(1)) : -1, args.Argc() >= 3 ? atoi(args.Argv(2)) : 0);
	}
}

void voicechat_mute_f(const kuCmdArgs& args) {
	if (args.Argc() != 2) {
		kuLib::Printf("Usage: voicechat_mute <user index>\n");
	}
	// no voice manager on this platform keeps mutes
}

void force_disconnect_all_f(const kuCmdArgs&) {
	if (session != nullptr) {
		session->GetSignInManager().RemoveAllLocalUsers();
	}
}

void net_debugOutputSignedInUsers_f(const kuCmdArgs&) {
	if (session != nullptr) {
		session->GetSignInManager().DebugOutputLocalUserInfo();
	}
}

void net_removeUserFromLobby_f(const kuCmdArgs& args) {
	if (args.Argc() < 2) {
		kuLib::Printf("Usage: net_RemoveUserFromLobby <localUserNum>\n");
		return;
	}
	kuSignInManagerBase& signIn = session->GetSignInManager();
	// Text without a leading number becomes 0, which names the first local user.
	const int index = atoi(args.Argv(1));
	// Indexes run from 0 to one below the number of local users; both ends are tested before the
	// removal.
	if (index < 0 || index >= signIn.GetNumLocalUsers()) {
		kuLib::Printf("This user is not in the lobby\n");
		return;
	}
	signIn.RemoveLocalUserByIndex(index);
}

void Net_DropClient_f(const kuCmdArgs& args) {
	if (args.Argc() < 2) {
		kuLib::Printf(
		    "usage: Net_DropClient <clientnum> [<session>] 0/default: drop from game, 1: drop from party, otherwise "
		    "drop from both\n");
		return;
	}
	kuSessionLocal* s = Local();
	if (s == nullptr) {
		return;
	}
	// Without a second argument the session choice is 0, the game.
	s->DropClient(atoi(args.Argv(1)), args.Argc() >= 3 ? atoi(args.Argv(2)) : 0);
}

// These objects tie the command names to the handlers above, which nothing else in the file calls.
// They are built during static initialisation, before main runs.
kuCommandLink bandwidthLink("Net_BandwidthChallenge", Net_BandwidthChallenge_f, "Test network bandwidth");
kuCommandLink throttleLink("Net_ThrottlePeer", Net_ThrottlePeer_f, "Test network bandwidth");
kuCommandLink muteLink("voicechat_mute", voicechat_mute_f, "TEMP");
kuCommandLink disconnectAllLink("force_disconnect_all", force_disconnect_all_f, "force disconnect on all users");
kuCommandLink signedInLink("net_debugOutputSignedInUsers", net_debugOutputSignedInUsers_f,
                           "Outputs all the local users and other debugging information from the sign in manager");
kuCommandLink removeUserLink("net_removeUserFromLobby", net_removeUserFromLobby_f,
                             "Removes the given user from the lobby");
kuCommandLink dropClientLink("Net_DropClient", Net_DropClient_f, "Drop a client");

}  // namespace
