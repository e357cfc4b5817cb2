// The glue between the session and the game during a multiplayer match:
// user commands from clients, snapshots from the server, the client's
// snapshot frame that plays between buffered snapshots, and the reliable
// messages queued until the game can take them.

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstring>

#include "framework/CommonLocal.h"
#include "framework/console/CVarSystem.h"
#include "kulib/BitMsg.h"
#include "sys/Session.h"

namespace {

kuCVar net_clientMaxPrediction("net_clientMaxPrediction", "5000", CVAR_SYSTEM | CVAR_INTEGER | CVAR_NOTCHEAT,
                               "maximum number of milliseconds a client can predict ahead of server.");
kuCVar net_snapRate("net_snapRate", "100", CVAR_SYSTEM | CVAR_INTEGER,
                    "How many milliseconds between sending snapshots");
kuCVar net_ucmdRate("net_ucmdRate", "40", CVAR_SYSTEM | CVAR_INTEGER, "How many milliseconds between sending usercmds");
kuCVar net_debug_snapShotTime("net_debug_snapShotTime", "0", CVAR_BOOL | CVAR_ARCHIVE, "");
// When set, each snapshot frame drains the whole queue, however little of the current interval has
// been played.
kuCVar com_forceLatestSnap("com_forceLatestSnap", "0", CVAR_BOOL, "");
kuCVar net_effectiveSnapRateEnable("net_effectiveSnapRateEnable", "1", CVAR_BOOL, "Dynamically adjust client snaprate");
kuCVar net_effectiveSnapRateDebug("net_effectiveSnapRateDebug", "0", CVAR_BOOL, "Debug");
// A multiple of the snapshot interval, not a percentage: 1.0 asks for one full interval in the
// buffer. It is the default handed to the title storage lookup, and zero or less skips that
// lookup.
kuCVar net_minBufferedSnapPCT_Static("net_minBufferedSnapPCT_Static", "1.0", CVAR_FLOAT,
                                     "Min amount of snapshot buffer time we want need to buffer");
kuCVar net_maxBufferedSnapMS("net_maxBufferedSnapMS", "336", CVAR_INTEGER,
                             "Max time to allow for interpolation cushion");
kuCVar net_minBufferedSnapWinPCT_Static("net_minBufferedSnapWinPCT_Static", "1.0", CVAR_FLOAT,
                                        "Min amount of snapshot buffer time we want need to buffer");
// Applies when the buffer holds more than the wanted time plus its window, so playback runs faster
// and drains it.
kuCVar net_interpolationCatchupRate("net_interpolationCatchupRate", "1.3", CVAR_FLOAT,
                                    "Scale interpolationg rate when we fall behind");
// Applies when the buffer is at or below the wanted time: just under 1, it lets the cushion grow
// back slowly.
kuCVar net_interpolationFallbackRate("net_interpolationFallbackRate", "0.95", CVAR_FLOAT,
                                     "Scale interpolationg rate when we fall behind");
// Applies while the buffer sits between the wanted time and the top of its window.
kuCVar net_interpolationBaseRate("net_interpolationBaseRate", "1.0", CVAR_FLOAT,
                                 "Scale interpolationg rate when we fall behind");
// On, the wanted buffer follows the measured snapshot interval; off, net_optimalSnapTime and
// net_optimalSnapWindow are used as fixed values in milliseconds.
kuCVar net_optimalDynamic("net_optimalDynamic", "1", CVAR_BOOL,
                          "How fast to add to our optimal time buffer when we are playing snapshots faster than server "
                          "is feeding them to us");
kuCVar net_optimalSnapWindow("net_optimalSnapWindow", "112", CVAR_FLOAT, "");
kuCVar net_optimalSnapTime(
    "net_optimalSnapTime", "112", CVAR_FLOAT,
    "How fast to add to our optimal time buffer when we are playing snapshots faster than server "
    "is feeding them to us");
// The part of the wanted buffer time below which playback is slowed further, on top of the
// fallback rate.
kuCVar net_interpolationSlowdownStart("net_interpolationSlowdownStart", "0.5", CVAR_FLOAT,
                                      "Scale interpolation rate when we fall behind");
kuCVar net_maxExtrapolationInMS("net_maxExtrapolationInMS", "0", CVAR_INTEGER,
                                "Max time in MS that extrapolation is allowed to occur.");

const int USERCMD_MSG_SIZE = 1200;
const int USERCMDS_SENT = 8;
const int USERCMDS_KEPT = 10;
const int USERCMD_BITS = 296;  // one command's delta form, whatever changed
// Snapshot object id of player 0's user commands; player p's are found at this id plus p.
const int SNAP_USERCMDS = 8192;
const int DEFAULT_SNAP_RATE = 100;
// A snapshot frame plays the real time since the last one, up to this: a client drawing below 30 frames a second
// keeps the server's time, where a 33 ms bound slowed its clock to the frame rate and filled the queue until
// every snapshot overflowed it; a longer stall still catches up in one step through the queued snapshots.
const int SNAPSHOT_FRAME_MAX_MS = 1000;

// Times and rates come from snapshots: a value outside an int (or not a number) is held at the nearest end.
int ClampToInt(double v) {
	// Written as a negated comparison so that NaN, which fails every ordering test, lands here
	// too. Casting a NaN or an out-of-range double to int is undefined in C++.
	if (!(v > (double)INT_MIN)) {
		return std::isnan(v) ? 0 : INT_MIN;
	}
	return v < (double)INT_MAX ? (int)v : INT_MAX;
}

// The first tick boundary at or after t (ms).
int64_t AlignToTick(int64_t t) {
	const int64_t den = com_engineHz_denominator > 0 ? com_engineHz_denominator : 6000;
	// Rounds up to a whole tick, then converts back to milliseconds. With a numerator of 100000
	// and a denominator of 6000, t = 40 gives 240000, which rounds up to 3 ticks, or 50 ms.
	return (t * den + com_engineHz_numerator - 1) / com_engineHz_numerator * com_engineHz_numerator / den;
}

}  // namespace

bool kuCommonLocal::IsMultiplayer() {
	const kuLobbyBase* party = session->GetPartyLobbyBase();
	// The state test relies on the order of the session enum: every state from SESSION_SEARCHING
	// upwards counts as multiplayer once the party's match is networked.
	return party != nullptr && (party->GetMatchParms().matchFlags & MATCH_NETWORKED) != 0 &&
	       session->GetState() >= SESSION_SEARCHING;
}

bool kuCommonLocal::IsServer() {
	const kuLobbyBase* lobby = session->GetActingGameStateLobbyBase();
	return IsMultiplayer() && lobby != nullptr && lobby->IsHost();
}

bool kuCommonLocal::IsClient() {
	const kuLobbyBase* lobby = session->GetActingGameStateLobbyBase();
	return IsMultiplayer() && lobby != nullptr && lobby->IsPeer();
}

int kuCommonLocal::GetSnapRate() {
	// a rate that is no time at all would divide by zero in the game
	return net_snapRate.GetInteger() > 0 ? net_snapRate.GetInteger() : DEFAULT_SNAP_RATE;
}

/*
===============================================================================
    Sending
===============================================================================
*/

void kuCommonLocal::SendUsercmds(int p) {
	const int now = Sys_Milliseconds();
	if (!mapLoaded || now < usercmdSendDue) {
		return;
	}
	// These early returns leave usercmdSendDue alone, so the first call that finds a usable lobby
	// sends at once.
	const kuLobbyBase* lobby = session->GetActingGameStateLobbyBase();
	if (lobby == nullptr || lobby->IsHost() || p < 0 || p >= USERCMD_PLAYERS) {
		return;
	}
	kuUserCmdMgr& cmdMgr = UserCmdMgr();
	byte buffer[USERCMD_MSG_SIZE];
	kuBitMsg msg;
	msg.InitWrite(buffer, sizeof(buffer));
	// Recent commands are sent again in later messages, so one lost message need not lose input.
	// With writeFrame at 20, commands 12 to 19 go out; with writeFrame at 3, only 0 to 2.
	const int count = cmdMgr.writeFrame[p] < USERCMDS_SENT ? cmdMgr.writeFrame[p] : USERCMDS_SENT;
	msg.WriteByte(count);
	kuSerializer ser(msg, true);
	usercmd_t base;
	// The first command is a delta from all zeros and each later one from its predecessor, so a
	// message can be decoded without any earlier message. NetReadUsercmds must build the same
	// chain of bases.
	memset(&base, 0, sizeof(base));
	for (int i = cmdMgr.writeFrame[p] - count; i < cmdMgr.writeFrame[p]; i++) {
		usercmd_t cmd = cmdMgr.cmdBuffer[i % USERCMD_RING][p];
		cmd.Serialize(ser, base);
		base = cmd;
	}
	session->SendUsercmds(msg);
	usercmdSendDue = (int)AlignToTick((int64_t)now + net_ucmdRate.GetInteger());
}

void kuCommonLocal::SendSnapshots() {
	const int now = Sys_Milliseconds();
	if (!mapLoaded || now < snapshotSendDue) {
		return;
	}
	const kuLobbyBase* lobby = session->GetActingGameStateLobbyBase();
	if (lobby == nullptr || !lobby->IsHost() || !lobby->HasActivePeers()) {
		return;
	}
	kuSnapShot ss;
	// Without a game the snapshot is still sent, only with nothing written into it.
	if (game != nullptr) {
		game->ServerWriteSnapshot(ss);
	}
	session->SendSnapshot(ss);
	snapshotSendDue = (int)AlignToTick((int64_t)now + net_snapRate.GetInteger());
}

/*
===============================================================================
    Receiving
===============================================================================
*/

void kuCommonLocal::NetReceiveUsercmds(int peer, kuBitMsg& msg) {
	const int clientNum = game != nullptr ? game->MapPeerToClient(peer) : -1;
	if (clientNum == -1) {
		Warning("NetReceiveUsercmds: Could not find client for peer %d", peer);
		return;
	}
	NetReadUsercmds(clientNum, msg);
}

void kuCommonLocal::NetReadUsercmds(int clientNum, kuBitMsg& msg) {
	if (clientNum < 0 || clientNum >= USERCMD_PLAYERS) {
		Warning("NetReadUsercmds: Trying to read commands from invalid clientNum %d", clientNum);
		return;
	}
	if (msg.GetRemainingReadBits() <= 0) {
		return;
	}
	kuUserCmdMgr& cmdMgr = UserCmdMgr();
	const int written = cmdMgr.writeFrame[clientNum];
	// Time stamp of the last command stored for this client, or 0 if there is none. Only later
	// commands are accepted, which filters out the repeats SendUsercmds puts in each message.
	int newest = written > 0 ? cmdMgr.cmdBuffer[(written - 1) % USERCMD_RING][clientNum].clientGameMs : 0;

	const int count = msg.ReadByte();
	if (count <= 0) {
		return;
	}
	usercmd_t kept[USERCMDS_KEPT];
	int numKept = 0;
	usercmd_t base;
	memset(&base, 0, sizeof(base));
	kuSerializer ser(msg, false);
	for (int i = 0; i < count; i++) {
		// a message shorter than its count is cut at the last whole command
		if (msg.GetRemainingReadBits() < USERCMD_BITS) {
			Warning("NetReadUsercmds: message from client %d ends after %d of %d commands", clientNum, i, count);
			break;
		}
		usercmd_t cmd;
		memset(&cmd, 0, sizeof(cmd));
		cmd.Serialize(ser, base);
		// A command that is about to be skipped still becomes the base, because the sender encoded
		// the next one against it.
		base = cmd;
		// The index test keeps kept[] within bounds whatever count the message claims. Raising
		// newest as commands are accepted keeps them strictly increasing: with 100 stored, stamps
		// 80, 100, 120, 140 leave 120 and 140.
		if (i < USERCMDS_KEPT && cmd.clientGameMs > newest) {
			newest = cmd.clientGameMs;
			kept[numKept++] = cmd;
		}
	}
	for (int i = 0; i < numKept; i++) {
		cmdMgr.PutUserCmdForPlayer(clientNum, kept[i]);
	}
}

void kuCommonLocal::NetReceiveSnapshot(kuSnapShot& ss) {
	ss.SetRecvTime(Sys_Milliseconds());
	// Both counters only grow during a match; their difference is the number of snapshots waiting
	// and the modulo picks the slot. When the queue is full, the oldest is applied rather than
	// dropped, which frees the slot about to be written.
	if (snapWriteCount - snapReadCount > RECEIVE_SNAPSHOT_BUFFER_SIZE - 1) {
		Printf("Overwritting oldest snapshot %d with new snapshot %d\n", snapReadCount, snapWriteCount);
		ProcessNextSnapshot();
	}
	snapQueue[snapWriteCount % RECEIVE_SNAPSHOT_BUFFER_SIZE] = ss;
	snapWriteCount++;
	// the first two of a match are taken at once: they start the interval
	while (snapReadCount < 2 && snapReadCount < snapWriteCount) {
		ProcessNextSnapshot();
	}
}

void kuCommonLocal::ProcessNextSnapshot() {
	if (snapReadCount >= snapWriteCount) {
		Printf("No snapshots to process.\n");
		return;
	}
	ProcessSnapshot(snapQueue[snapReadCount % RECEIVE_SNAPSHOT_BUFFER_SIZE]);
	snapReadCount++;
}

void kuCommonLocal::ProcessSnapshot(kuSnapShot& ss) {
	static int lastReceivedLocalTime = 0;
	// The old end of the interval becomes its new start, so this copy must come before
	// curSnapServerTime is overwritten. The first snapshot after a reset leaves the start at -1,
	// and RunNetworkSnapshotFrame waits until a second one replaces it.
	prevSnapServerTime = curSnapServerTime;
	curSnapServerTime = ss.GetTime();
	snapRate = (int64_t)curSnapServerTime - prevSnapServerTime;
	const int now = Sys_Milliseconds();
	if (net_debug_snapShotTime.GetBool()) {
		Printf("^2ProcessSnapshot. delta serverTime: %d  delta localTime: %d \n", (int)snapRate,
		       now - lastReceivedLocalTime);
	}
	lastReceivedLocalTime = now;

	const int localClient = game != nullptr ? game->GetLocalClientNum() : -1;
	for (int p = 0; p < USERCMD_PLAYERS; p++) {
		// The local player's commands are already in the ring from local input, so the server's
		// copies are passed over.
		if (p == localClient) {
			continue;
		}
		const int index = ss.FindObjectIndexByID(SNAP_USERCMDS + p);
		if (index < 0) {
			continue;
		}
		kuBitMsg msg;
		ss.GetObjectMsgByIndex(index, msg);
		if (msg.GetRemainingReadBits() > 0) {
			NetReadUsercmds(p, msg);
		}
	}
	if (game != nullptr) {
		// The game reads the snapshot with its clock at the snapshot's own time. The saved value
		// goes back afterwards because the displayed time is interpolated and is set by
		// InterpolateSnapshot.
		const int saved = game->GetServerGameTimeMs();
		game->SetServerGameTimeMs(curSnapServerTime);
		game->ClientReadSnapshot(ss);
		game->SetServerGameTimeMs(saved);
	}
	// Needs the receive time of the previous snapshot, so it must run before lastProcessedSnap is
	// replaced.
	snapRecvDelta = (int64_t)ss.GetRecvTime() - lastProcessedSnap.GetRecvTime();
	lastProcessedSnap = ss;
}

// Adds the interval being played to the gaps between queued snapshots, then returns what is left
// to play. With snapRate 100, snapCurrentTime 40 and one snapshot queued 100 ms later, the span is
// 200 and the result 160.
int kuCommonLocal::CalcSnapTimeBuffered(int& totalBufferedTime, int& totalRecvTime) {
	int64_t buffered = snapRate;
	int64_t received = snapRecvDelta;
	const kuSnapShot* previous = &lastProcessedSnap;
	for (int i = snapReadCount; i < snapWriteCount; i++) {
		const kuSnapShot& next = snapQueue[i % RECEIVE_SNAPSHOT_BUFFER_SIZE];
		buffered += (int64_t)next.GetTime() - previous->GetTime();
		received += (int64_t)next.GetRecvTime() - previous->GetRecvTime();
		previous = &next;
	}
	totalBufferedTime = (int)buffered;
	// Receive time is scaled by 0.96, so 250 ms becomes 240. The floor of 1 ms truncates to 0
	// here, which is why the caller tests receivedSpan before dividing by it.
	totalRecvTime = (int)((float)(received > 1 ? received : 1) / 1000.0f * 960.0f);
	// Time played past the end of the interval is not taken off, so extrapolating does not eat
	// into the queued snapshots.
	return (int)(buffered - (snapRate < snapCurrentTime ? snapRate : snapCurrentTime));
}

void kuCommonLocal::InterpolateSnapshot(int previousTime, int currentTime, float fraction, bool predict) {
	// Works in double so that the difference of two ints cannot overflow. From 1000 to 1100 at
	// fraction 0.25 the server time is 1025; a fraction above 1 extrapolates past currentTime.
	const int serverTime = ClampToInt((double)previousTime + ((double)currentTime - previousTime) * fraction);
	if (game != nullptr) {
		game->SetServerGameTimeMs(serverTime);
		game->SetInterpolation(fraction, serverTime, previousTime, currentTime);
	}
}

void kuCommonLocal::RunNetworkSnapshotFrame() {
	// Runs before the early return below, so reliable messages reach the game even when no
	// interval can be played yet.
	ExecuteReliableMessages();
	const uint64_t startMicroseconds = Sys_Microseconds();
	if (prevSnapServerTime < 0) {
		return;
	}

	// kept per match: the first frame of the next one starts from its own time, not the last match's
	const int now = Sys_Milliseconds();
	if (snapFrameLastTime < 0) {
		snapFrameLastTime = now;
	}
	int delta = now - snapFrameLastTime;
	delta = delta < 1 ? 1 : delta > SNAPSHOT_FRAME_MAX_MS ? SNAPSHOT_FRAME_MAX_MS : delta;
	snapFrameLastTime = now;

	// The comparison is unsigned, so a negative snapCurrentTime counts as huge and the queue keeps
	// draining; the clamp further down brings the time back to 0.
	while (((uint64_t)snapCurrentTime >= (uint64_t)snapRate || com_forceLatestSnap.GetBool()) &&
	       snapReadCount < snapWriteCount) {
		// Must come before ProcessNextSnapshot, which replaces snapRate. At 130 ms into a 100 ms
		// interval, playback continues 30 ms into the next one.
		snapCurrentTime -= snapRate;
		ProcessNextSnapshot();
	}

	// a snapshot that repeats or goes back in server time gives no interval to play
	if (snapRate <= 0) {
		Warning("snapRate <= 0. Resetting to %d", DEFAULT_SNAP_RATE);
		snapRate = DEFAULT_SNAP_RATE;
	}
	if (snapCurrentTime < 0) {
		snapCurrentTime = 0;
	} else {
		const int64_t extrapolation =
		    net_maxExtrapolationInMS.GetInteger() > 0 ? net_maxExtrapolationInMS.GetInteger() : 0;
		// Extrapolation is limited to one more interval. At the default of 0, playback stops at
		// the newest snapshot with fraction 1; with 50 allowed and a 100 ms rate, it can reach
		// 150, or fraction 1.5.
		const int64_t limit = snapRate + (snapRate < extrapolation ? snapRate : extrapolation);
		if (snapCurrentTime > limit) {
			snapCurrentTime = limit;
		}
	}

	float fraction = (float)snapCurrentTime / (float)snapRate;
	// isnormal is false for zero as well as for denormals, so zero, the valid start of an
	// interval, is let through explicitly.
	if (std::isnan(fraction) || std::isinf(fraction) || (fraction != 0.0f && !std::isnormal(fraction))) {
		Warning("Interpolation Fraction invalid: snapCurrentTime %d / snapRate %d", (int)snapCurrentTime,
		        (int)snapRate);
		fraction = 0.0f;
	}
	// Shows the position reached by the previous frame's advance; the step computed below takes
	// effect on the next frame.
	InterpolateSnapshot(prevSnapServerTime, curSnapServerTime, fraction, true);

	snapTimeBuffered = (float)CalcSnapTimeBuffered(bufferedSpan, receivedSpan);
	// Server time covered per scaled unit of receive time: above its usual level when snapshots
	// arrive in a burst, below it when they arrive late.
	effectiveSnapRate = receivedSpan > 0 ? (float)bufferedSpan / (float)receivedSpan : 0.0f;

	if (net_minBufferedSnapPCT_Static.GetFloat() > 0.0f) {
		wantedBufferFraction =
		    session->GetTitleStorageFloat("net_minBufferedSnapPCT_Static", net_minBufferedSnapPCT_Static.GetFloat());
	}
	if (net_optimalDynamic.GetBool()) {
		// At a 100 ms rate and a fraction of 1.0 the target is 100 ms; at 400 ms the default cap
		// holds it to 336. The window is not capped.
		int wanted = ClampToInt((double)snapRate * wantedBufferFraction);
		wanted = wanted < 0 ? 0 : wanted;
		wanted = wanted > net_maxBufferedSnapMS.GetInteger() ? net_maxBufferedSnapMS.GetInteger() : wanted;
		wantedBufferTime = (float)wanted;
		wantedBufferWindow = (float)snapRate * net_minBufferedSnapWinPCT_Static.GetFloat();
	} else {
		wantedBufferTime = net_optimalSnapTime.GetFloat();
		wantedBufferWindow = net_optimalSnapWindow.GetFloat();
	}

	float scale = net_interpolationBaseRate.GetFloat();
	// With a target and window of 100 each, more than 200 ms buffered speeds playback up, 100 or
	// less slows it down, and anything between runs at the base rate.
	if (snapTimeBuffered > wantedBufferTime + wantedBufferWindow) {
		scale = net_interpolationCatchupRate.GetFloat();
	} else if (snapTimeBuffered <= wantedBufferTime && snapTimeBuffered > FLT_MIN) {
		scale = net_interpolationFallbackRate.GetFloat();
		const float slowdownStart = wantedBufferTime * net_interpolationSlowdownStart.GetFloat();
		if (slowdownStart > 0.0f && slowdownStart > snapTimeBuffered) {
			float f = snapTimeBuffered / slowdownStart;
			f = f < 0.0f ? 0.0f : f > 1.0f ? 1.0f : f;
			// Squaring makes the slowdown steeper as the buffer empties. With a target of 100 and
			// a start of 0.5, 25 ms buffered gives f = 0.5, squared 0.25, so a fallback rate of
			// 0.95 drops to about 0.24.
			float squared = f * f;
			if (!std::isnormal(squared)) {
				squared = 0.0f;
			}
			scale *= squared;
		}
	} else if (snapTimeBuffered <= FLT_MIN) {
		// Nothing is left to play, so the time holds still until another snapshot arrives.
		scale = 0.0f;
	}

	int64_t advance;
	if (net_effectiveSnapRateEnable.GetBool()) {
		const float units = (float)delta / 1000.0f * 960.0f;
		// The 0.96 in units cancels the one inside effectiveSnapRate. If 250 ms of server time
		// arrived in 250 ms, the rate is 250/240, and a 16 ms frame gives 15.36 units and an
		// advance of about 16 ms.
		float x = units * scale * effectiveSnapRate + advanceRemainder;
		float residual = 0.0f;
		if (std::isnan(x) || std::isinf(x)) {
			x = 0.0f;
			advance = 0;
		} else {
			advance = (int64_t)x;
			// The advance is in whole milliseconds; the fraction is carried into the next frame,
			// so short frames do not lose time to truncation.
			residual = x - floorf(x);
			if (residual != 0.0f && !std::isnormal(residual)) {
				residual = 0.0f;
			}
		}
		advanceRemainder = residual;
		if (net_effectiveSnapRateDebug.GetBool()) {
			Printf("%d/%.2f snapRateScale: %.2f effectiveSR: %.2f d.interp: %.2f snapTimeBuffered: %.2f res: %.2f\n",
			       delta, units, scale, effectiveSnapRate, x, snapTimeBuffered, residual);
		}
	} else {
		// the frame's time at the rate scale: a whole second a frame would run away from the server
		advance = (int64_t)(scale * (float)delta);
	}
	snapCurrentTime += advance;
	snapshotFrameTime = (int)(Sys_Microseconds() - startMicroseconds);
}

/*
===============================================================================
    Reliable messages
===============================================================================
*/

void kuCommonLocal::NetReceiveReliable(int peer, int type, kuBitMsg& msg) {
	const int clientNum = game != nullptr ? game->MapPeerToClient(peer) : -1;
	// A server needs to know which client sent the message, so it drops one it cannot map. A
	// client keeps it with client number -1.
	if (IsServer() && clientNum == -1) {
		Warning("NetReceiveReliable: Could not find client for peer %d", peer);
		return;
	}
	// Skips to a byte boundary first, so that the remaining bits divide into the whole bytes
	// copied below.
	msg.ReadByteAlign();
	const int size = msg.GetRemainingReadBits() / 8;
	reliableMsg_t reliable;
	reliable.client = clientNum;
	reliable.type = type;
	reliable.dataSize = size > 0 ? size : 0;
	// The queue owns this copy, as the message waits for a later frame; ExecuteReliableMessages
	// frees it. An empty message still gets one byte, so each entry has a block to free.
	reliable.data = (byte*)Mem_Alloc16(reliable.dataSize > 0 ? reliable.dataSize : 1, TAG_KULIB);
	msg.ReadData(reliable.data, reliable.dataSize);
	pendingReliable.Append(reliable);
}

void kuCommonLocal::ExecuteReliableMessages() {
	for (reliableMsg_t& reliable : pendingReliable) {
		kuBitMsg msg;
		msg.InitRead(reliable.data, reliable.dataSize);
		if (game != nullptr) {
			game->ProcessReliableMessage(reliable.client, reliable.type, msg);
		}
		// Freed even when no game took the message. The list is cleared after the loop because its
		// entries then hold dangling pointers.
		Mem_Free16(reliable.data);
	}
	pendingReliable.Clear();
}

void kuCommonLocal::ResetNetworkingState() {
	usercmdSendDue = 0;
	snapshotSendDue = 0;
	for (kuSnapShot& ss : snapQueue) {
		ss.Clear();
	}
	snapReadCount = 0;
	snapWriteCount = 0;
	lastProcessedSnap.Clear();
	// A placeholder until the first snapshots of the match set a measured interval.
	snapRate = 100000;
	snapRecvDelta = 0;
	snapCurrentTime = 0;
	// Negative marks that there is no interval yet; RunNetworkSnapshotFrame tests it before
	// playing anything.
	prevSnapServerTime = -1;
	curSnapServerTime = -1;
	wantedBufferFraction = 0.5f;
	wantedBufferTime = 0.0f;
	wantedBufferWindow = 0.0f;
	advanceRemainder = 0.0f;
	// Negative makes the next snapshot frame take its own time as the start, so time between
	// matches is not played.
	snapFrameLastTime = -1;
	snapTimeBuffered = 0.0f;
	effectiveSnapRate = 0.0f;
	bufferedSpan = 0;
	receivedSpan = 0;
	UserCmdMgr().SetDefaults();
}
