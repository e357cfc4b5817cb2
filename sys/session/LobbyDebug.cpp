// The three network tables a developer turns on with net_drawDebugHud: every
// connection's rates, totals and reliable queue; a short form with the
// session's state; and per-peer snapshot metrics beside three rolling graphs.

#include <cstdio>
#include <cstring>

#include "framework/console/Console.h"
#include "framework/console/DebugGraph.h"
#include "kulib/CVar.h"
#include "kulib/Common.h"
#include "kulib/Lib.h"
#include "renderer/RenderSystem.h"
#include "sys/session/Lobby.h"
#include "sys/session/SessionCallbacks.h"
#include "sys/session/SessionSettings.h"

// Draws text tables through renderSystem, each one walking the peers list and leaving out slots
// that are not established or have no packet processor. The first two tables are rebuilt from the
// current counters on each call and sum the rows they print. The third also feeds graphs, which it
// creates per peer when first needed and which stay in the peer between calls, so it has to be
// called with enabled false to hide them. It notes in lastTime when it last ran, to tell which
// peers were sent a snapshot since.
kuCVar net_debughud3_bps_max("net_debughud3_bps_max", "5120.0f", CVAR_FLOAT | CVAR_STATIC,
                             "Highest factor of server base snapRate that a client can be throttled");

namespace {

const int LINE_HEIGHT = 15;
// Both the number of graphs created per peer and the divisor of the width they share, so a fourth
// graph would narrow the others.
const int NUM_DEBUG_GRAPHS = 3;
const int DEBUG_GRAPH_SAMPLES = 500;
// A float, so dividing a byte count by it keeps the fraction: 1536 bytes give 1.5.
const float KB = 1024.0f;
const float MB = 1048576.0f;
const kuVec4 backgroundColor(0.0f, 0.0f, 0.0f, 0.7f);

// The time of the previous snapshot metrics call: a graph marks the peers sent a snapshot since.
int lastTime = 0;

// Keeps a graph value within 0 to 1. A rate of 7680 against a maximum of 5120 gives 1.5 and is
// drawn as 1.
float Clamp01(float value) {
	return value < 0.0f ? 0.0f : (value > 1.0f ? 1.0f : value);
}

void DrawLine(int x, int y, const char* text, const kuVec4& color) {
	renderSystem->DrawSmallStringExt(x, y, text, color, false);
}

void DrawDashes(int x, int y, int count) {
	char dashes[160];
	// At most 159 dashes fit beside the terminator. Only the upper end is limited, so count must
	// not be negative.
	count = count < (int)sizeof(dashes) - 1 ? count : (int)sizeof(dashes) - 1;
	memset(dashes, '-', count);
	dashes[count] = '\0';
	DrawLine(x, y, dashes, colorGreen);
}

}  // namespace

void kuLobby::DrawDebugNetworkHUD() {
	if (renderSystem == nullptr) {
		return;
	}
	const bool upstream = net_forceUpstream.GetFloat() != 0.0f;
	// The height counts every slot, also those skipped below, so the box may be taller than its
	// rows but not shorter. Three slots without the upstream line give (3 + 5) * 15 + 20 = 140,
	// while the totals line starts at 110.
	renderSystem->DrawFilled(backgroundColor, 0.0f, 0.0f, 1550.0f,
	                         (float)((peers.Num() + 5 + (upstream ? 1 : 0)) * LINE_HEIGHT + 20));
	DrawLine(20, 20,
	         "# Peer                   | Sent kB/s | Recv kB/s | Sent MB | Recv MB | Ping   | L |  %  | R.NM | R.SZ "
	         "| R.AK | T",
	         colorGreen);
	DrawDashes(20, 35, 132);

	int y = 50;
	float totalSentRate = 0.0f;
	float totalRecvRate = 0.0f;
	float totalSentMB = 0.0f;
	float totalRecvMB = 0.0f;
	char text[512];
	for (int i = 0; i < peers.Num(); i++) {
		const peer_t& peer = peers[i];
		if (peer.connectionState != CONNECTION_ESTABLISHED || peer.packetProc == nullptr) {
			continue;
		}
		const kuPacketProcessor& proc = *peer.packetProc;
		char name[96];
		// The letter is P for a party lobby and G for the other types; a closing square bracket
		// instead of a round one marks the host's slot.
		snprintf(name, sizeof(name), "%s(%c%c", peer.address.ToString(), lobbyType == TYPE_PARTY ? 'P' : 'G',
		         i == peerIndexForHost ? ']' : ')');
		const float sentRate = proc.outgoingRateBytes / KB;
		const float recvRate = proc.incomingRateBytes / KB;
		const float sentMB = proc.outgoingBytes / MB;
		const float recvMB = proc.incomingBytes / MB;
		// The arguments must match the format one for one. The % column is a constant 0, R.AK only
		// tells whether queuedReliableAck is not negative, and T packs three values: throttle
		// counter, maxSnapBps and throttledSnapRate.
		snprintf(text, sizeof(text),
		         "%i %22s | %2.02f kB/s | %2.02f kB/s | %2.02f MB | %2.02f MB |%4i ms | %i | %i%% | %i | %i | %i | "
		         "%2.2f / %2.2f / %i",
		         i, name, sentRate, recvRate, sentMB, recvMB, peer.lastPingRtt, peer.loaded ? 1 : 0, 0,
		         proc.reliableCount, proc.reliableDataLen, proc.queuedReliableAck >= 0 ? 1 : 0, peer.throttleCounter,
		         peer.maxSnapBps, peer.throttledSnapRate);
		DrawLine(20, y, text, sentRate > 20.0f ? colorRed : colorGreen);
		y += LINE_HEIGHT;
		totalSentRate += sentRate;
		totalRecvRate += recvRate;
		totalSentMB += sentMB;
		totalRecvMB += recvMB;
	}

	DrawDashes(20, y, 132);
	y += LINE_HEIGHT;
	snprintf(text, sizeof(text), "# %20s | %2.02f KB/s | %2.02f KB/s | %2.02f MB | %2.02f MB", "", totalSentRate,
	         totalRecvRate, totalSentMB, totalRecvMB);
	DrawLine(20, y, text, totalSentRate > 100.0f ? colorRed : colorGreen);
	y += LINE_HEIGHT;

	// The effective rate is what the peers were sent, less the dropped and plus the queued rate:
	// 50 sent, 10 dropping and 5 queued give 45. Without sessionCB the three upstream values are 0
	// and it equals the total.
	if (upstream) {
		const float dropping = (sessionCB != nullptr ? sessionCB->GetUpstreamDropRate() : 0.0f) / KB;
		const float queue = (sessionCB != nullptr ? sessionCB->GetUpstreamQueueRate() : 0.0f) / KB;
		snprintf(text, sizeof(text), "Queued: %d | Dropping: %2.02f kB/s Queue: %2.02f kB/s -> Effective %2.02f kB/s",
		         sessionCB != nullptr ? sessionCB->GetQueuedBytes() : 0, dropping, queue,
		         totalSentRate - dropping + queue);
		DrawLine(20, y, text, colorGreen);
	}
}

void kuLobby::DrawDebugNetworkHUD2() {
	if (renderSystem == nullptr) {
		return;
	}
	static const char* const header = "Peer           | Sent kB/s | Recv kB/s | L | R | Resources";
	renderSystem->DrawFilled(backgroundColor, 0.0f, 0.0f, 550.0f, (float)((peers.Num() + 4) * LINE_HEIGHT + 20));
	char text[512];
	snprintf(text, sizeof(text), "State: %s. Local time: %d", sessionCB != nullptr ? sessionCB->GetStateString() : "",
	         clock());
	DrawLine(20, 20, text, colorGreen);
	DrawLine(20, 35, header, colorGreen);
	DrawDashes(20, 50, (int)strlen(header));

	int y = 65;
	float totalSent = 0.0f;
	float totalRecv = 0.0f;
	for (int i = 0; i < peers.Num(); i++) {
		peer_t& peer = peers[i];
		if (peer.connectionState != CONNECTION_ESTABLISHED || peer.packetProc == nullptr) {
			continue;
		}
		kuPacketProcessor& proc = *peer.packetProc;
		char name[16];
		if (IsHost()) {
			// Padded and cut to exactly ten characters, so the columns stay aligned and the name
			// fits its buffer.
			snprintf(name, sizeof(name), "%-10.10s", GetPeerName(i));
		} else {
			snprintf(name, sizeof(name), "Local     ");
		}
		// Read from outgoingBytesPerSec, not the outgoingRateBytes of the other two tables, so the
		// figures need not agree with theirs.
		const float sent = proc.outgoingBytesPerSec / KB;
		const float recv = proc.incomingBytesPerSec / KB;
		// no resources are ever sent on this platform
		snprintf(text, sizeof(text), "%i - %s | %2.02f kB/s | %2.02f kB/s | %i | %i | %d/%d", i, name, sent, recv,
		         peer.loaded ? 1 : 0, peer.address.UsingRelay() ? 1 : 0, 0, 0);
		// red for a few frames after fragments went out: the count runs down by one per drawn frame
		DrawLine(20, y, text, proc.fragmentsSent > 0 ? colorRed : colorGreen);
		if (proc.fragmentsSent > 0) {
			proc.fragmentsSent--;
		}
		y += LINE_HEIGHT;
		totalSent += sent;
		totalRecv += recv;
	}

	DrawDashes(20, y, (int)strlen(header));
	y += LINE_HEIGHT;
	snprintf(text, sizeof(text), "Total | %2.02f KB/s | %2.02f KB/s", totalSent, totalRecv);
	DrawLine(20, y, text, colorGreen);
}

void kuLobby::DrawDebugNetworkHUD_ServerSnapshotMetrics(bool enabled) {
	const int now = clock();
	// Handled before the renderer check, so graphs can be hidden without a renderer. lastTime
	// still moves on, so the first bar after switching on covers only the time since the last
	// disabled call.
	if (!enabled) {
		for (peer_t& peer : peers) {
			for (int g = 0; g < peer.numDebugGraphs; g++) {
				peer.debugGraphs[g]->enable = false;
			}
		}
		lastTime = now;
		return;
	}
	if (renderSystem == nullptr) {
		return;
	}
	const bool upstream = net_forceUpstream.GetFloat() != 0.0f;
	// Must equal the number of text lines drawn per peer below, since the box and the graphs take
	// their height from it.
	const int numLines = upstream ? 5 : 4;
	const int snapRate = kuLib::common != nullptr ? kuLib::common->GetSnapRate() : 100;
	const float bpsMax = net_debughud3_bps_max.GetFloat();
	const float hostThreshold = net_peer_throttle_bps_host_threshold.GetFloat();
	const float peerThresholdPct = net_peer_throttle_bps_peer_threshold_pct.GetFloat();
	const int screenWidth = renderSystem->GetWidth();
	// At a screen width of 1920 this gives 930, and graphWidth is (1920 - 930 - 10) / 3 = 326, so
	// the graphs start at 930, 1256 and 1582. The text box ends at 920, ten short of the first.
	const int graphX = screenWidth / 2 - 40 + 10;
	const int graphWidth = (screenWidth - graphX - 10) / NUM_DEBUG_GRAPHS;
	const int x = 20;
	int y = 20;
	char text[512];
	for (int i = 0; i < peers.Num(); i++) {
		peer_t& peer = peers[i];
		if (peer.connectionState != CONNECTION_ESTABLISHED || peer.packetProc == nullptr || peer.snapProc == nullptr) {
			// a machine that left keeps no graphs on the screen
			for (int g = 0; g < peer.numDebugGraphs; g++) {
				peer.debugGraphs[g]->enable = false;
			}
			continue;
		}
		const kuPacketProcessor& proc = *peer.packetProc;
		const kuSnapshotProcessor& snap = *peer.snapProc;

		// The count goes up with each pointer stored, so the entries below numDebugGraphs are the
		// filled ones. With no console none is created, and a later call carries on from the count
		// reached.
		while (peer.numDebugGraphs < NUM_DEBUG_GRAPHS && console != nullptr) {
			peer.debugGraphs[peer.numDebugGraphs++] = console->CreateGraph(DEBUG_GRAPH_SAMPLES);
		}
		// Placed anew on each call, because a peer's rows move up when one before it drops out.
		for (int g = 0; g < peer.numDebugGraphs; g++) {
			kuDebugGraph* graph = peer.debugGraphs[g];
			graph->x = (float)(graphX + g * graphWidth);
			graph->y = (float)(y - 10);
			graph->w = (float)(graphWidth - 4);
			graph->h = (float)(LINE_HEIGHT * numLines);
			graph->enable = true;
		}

		renderSystem->DrawFilled(backgroundColor, (float)(x - 10), (float)(y - 10), (float)(graphX - x),
		                         (float)(LINE_HEIGHT * numLines + 10));
		const bool throttled = peer.throttledSnapRate > snapRate;
		snprintf(text, sizeof(text), "Peer %d - %s RTT %d %sPeerSnapRate: %d %s", i, GetPeerName(i), peer.lastPingRtt,
		         throttled ? "^1" : "", peer.throttledSnapRate / 1000, throttled ? "^1Throttled" : "");
		DrawLine(x, y, text, colorWhite);
		y += LINE_HEIGHT;
		snprintf(text, sizeof(text), "SnapSeq %d  BaseSeq %d  Delta %d  Queue %d", snap.GetSnapSequence(),
		         snap.GetBaseSequence(), snap.GetSnapSequence() - snap.GetBaseSequence(), snap.NumQueuedDeltas());
		DrawLine(x, y, text, colorWhite);
		y += LINE_HEIGHT;
		snprintf(text, sizeof(text), "Reliables: %d / %d bytes Reliable Ack: %d", proc.reliableCount,
		         proc.reliableDataLen, proc.queuedReliableAck >= 0 ? 1 : 0);
		DrawLine(x, y, text, colorWhite);
		y += LINE_HEIGHT;
		snprintf(text, sizeof(text), "Outgoing %.2f kB/s  Reported %.2f kB/s Throttle: %.2f",
		         proc.outgoingRateBytes / KB, peer.reportedRecvBps / KB, peer.throttleCounter);
		DrawLine(x, y, text, colorWhite);
		y += LINE_HEIGHT;
		if (upstream) {
			snprintf(text, sizeof(text), "Queued: %d | Dropping: %2.02f kB/s Queue: %2.02f kB/s ",
			         sessionCB != nullptr ? sessionCB->GetQueuedBytes() : 0,
			         (sessionCB != nullptr ? sessionCB->GetUpstreamDropRate() : 0.0f) / KB,
			         (sessionCB != nullptr ? sessionCB->GetUpstreamQueueRate() : 0.0f) / KB);
			DrawLine(x, y, text, colorWhite);
			y += LINE_HEIGHT;
		}

		// Without a console the set stays incomplete, and then no samples are fed.
		if (peer.numDebugGraphs == NUM_DEBUG_GRAPHS) {
			// a green bar for each call since which a snapshot went out to the peer
			peer.debugGraphs[0]->SetValue(-1, 1.0f, peer.lastSnapTime > lastTime ? colorGreen : colorBlue);
			// A maximum of zero or less yields an empty graph instead of a division by zero.
			const float outgoing = bpsMax > 0.0f ? proc.outgoingRateBytes / bpsMax : 0.0f;
			peer.debugGraphs[1]->SetValue(-1, Clamp01(outgoing),
			                              kuVec4(colorLtGrey.x, colorLtGrey.y, colorLtGrey.z, 0.5f));
			const float reported = bpsMax > 0.0f ? peer.reportedRecvBps / bpsMax : 0.0f;
			kuVec4 reportedColor = colorYellow;
			// Yellow means too little is being sent to judge the peer. Above the host threshold
			// the peer must report its share: with a fraction of 0.6 and 4000 sent, a report of
			// 3000 is green and one of 2000 is red.
			if (proc.outgoingRateBytes > hostThreshold) {
				reportedColor =
				    peer.reportedRecvBps >= peerThresholdPct * proc.outgoingRateBytes ? colorGreen : colorRed;
			}
			peer.debugGraphs[2]->SetValue(-1, Clamp01(reported), reportedColor);
		}
		// the next peer starts 30 below this one's last line
		y += 30 - LINE_HEIGHT;
	}
	// Moved on only after the loop, so the peers are all compared with the same previous call.
	lastTime = now;
}
