// Datagrams through the session's traffic layer and port (every net_force* at
// 0, so each goes straight to the socket and straight back) against bare
// sendto and recvfrom on a loopback socket pair. After the table it prints the
// session time per datagram over the bare time.

#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

#include "bench/support/RatioReporter.h"
#include "sys/session/SessionTraffic.h"
#include "tests/support/TestCommon.h"

namespace {

const int DATAGRAM = 200;

void KuDatagram(benchmark::State& state) {
	kuNetSessionPort portA;
	kuNetSessionPort portB;
	if (!portA.InitPort(-1, false) || !portB.InitPort(-1, false)) {
		state.SkipWithError("no ports");
		return;
	}
	kuSessionTraffic a(portA);
	kuSessionTraffic b(portB);
	lobbyAddress_t toB;
	toB.InitFromIPandPort("127.0.0.1", portB.GetPort());
	char out[DATAGRAM] = {5, 0};
	char in[kuSessionTraffic::MAX_PACKET_SIZE];
	for (auto _ : state) {
		a.SendRawPacket(toB, out, DATAGRAM, false);
		lobbyAddress_t from;
		int size = 0;
		bool dedicated = false;
		while (!b.ReadRawPacket(from, in, size, dedicated, sizeof(in))) {
		}
		benchmark::DoNotOptimize(size);
	}
	state.SetItemsProcessed(state.iterations());
}

void StdDatagram(benchmark::State& state) {
	const int sa = socket(AF_INET, SOCK_DGRAM, 0);
	const int sb = socket(AF_INET, SOCK_DGRAM, 0);
	sockaddr_in addr = {};
	addr.sin_family = AF_INET;
	addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
	socklen_t length = sizeof(addr);
	if (sa < 0 || sb < 0 || bind(sb, (sockaddr*)&addr, sizeof(addr)) != 0 ||
	    getsockname(sb, (sockaddr*)&addr, &length) != 0) {
		state.SkipWithError("no sockets");
		return;
	}
	char out[DATAGRAM] = {5, 0};
	char in[1200];
	for (auto _ : state) {
		sendto(sa, out, DATAGRAM, 0, (const sockaddr*)&addr, sizeof(addr));
		sockaddr_in from = {};
		socklen_t fromLength = sizeof(from);
		benchmark::DoNotOptimize(recvfrom(sb, in, sizeof(in), 0, (sockaddr*)&from, &fromLength));
	}
	state.SetItemsProcessed(state.iterations());
	close(sa);
	close(sb);
}

}  // namespace

BENCHMARK(KuDatagram)->UseRealTime();
BENCHMARK(StdDatagram)->UseRealTime();

int main(int argc, char** argv) {
	kuTestStartServices();
	const int result = kuBenchRatioMain(argc, argv, "session port time per datagram / bare sendto and recvfrom:", 10);
	kuTestStopServices();
	return result;
}
