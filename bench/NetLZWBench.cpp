// The network LZW coder against zlib (deflate level 1, inflate) on the three
// kinds of payload it carries: a packet's reliable messages, a block of user
// commands and a snapshot-like delta (zero-run coded, mostly zeros). Each
// benchmark times both on the same payload in the same iterations and reports
// MB/s of plain bytes for each, ratio = our MB/s / zlib's MB/s (above 1 means
// ours is faster) and both compressed sizes.

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/support/BenchMain.h"
#include "sys/session/LZWCompressor.h"
#include "sys/session/ZeroRunLengthCompressor.h"

namespace {

using Bytes = std::vector<uint8_t>;

void Put16(Bytes& b, int v) {
	b.push_back(static_cast<uint8_t>(v));
	b.push_back(static_cast<uint8_t>(v >> 8));
}

void Put32(Bytes& b, uint32_t v) {
	for (int i = 0; i < 4; i++) {
		b.push_back(static_cast<uint8_t>(v >> (i * 8)));
	}
}

// What an in-band packet's reliable block holds: a first sequence, then
// length-prefixed messages (a type byte, user names, match settings, numbers).
Bytes ReliablePayload() {
	std::mt19937 rng(1);
	Bytes b;
	Put32(b, 1200);
	static const char* texts[] = {"player_one",   "si_map", "game/mp/arena", "si_fragLimit", "10",
	                              "si_timeLimit", "15",     "ready"};
	while (b.size() < 1100) {
		Bytes m;
		m.push_back(static_cast<uint8_t>(rng() % 40));
		for (int i = 0; i < 3; i++) {
			const char* t = texts[rng() % 8];
			m.insert(m.end(), t, t + strlen(t) + 1);
			Put32(m, rng() % 100);
		}
		Put16(b, static_cast<int>(m.size()));
		b.insert(b.end(), m.begin(), m.end());
	}
	return b;
}

// A peer's block of user commands: snapshot number and rate, then commands of
// slowly changing angles, buttons and movement.
Bytes UsercmdPayload() {
	std::mt19937 rng(2);
	Bytes b;
	Put32(b, 4711);
	Put16(b, 12000);
	int yaw = 1000, pitch = 0;
	for (int i = 0; i < 20; i++) {
		yaw += static_cast<int>(rng() % 64) - 32;
		pitch += static_cast<int>(rng() % 16) - 8;
		Put32(b, 16 * i + 100000);                                  // game time
		b.push_back(static_cast<uint8_t>(rng() % 4 == 0 ? 1 : 0));  // buttons
		b.push_back(127);                                           // forward
		b.push_back(0);                                             // right
		Put16(b, yaw);
		Put16(b, pitch);
		Put16(b, 0);
		b.push_back(static_cast<uint8_t>(rng() % 3));  // impulse sequence
	}
	return b;
}

// A delta as the snapshot jobs write it: per object a number step, a size and
// the zero-run coded XOR against the base, where only a few bytes change.
Bytes SnapshotPayload() {
	std::mt19937 rng(3);
	Bytes b;
	Put32(b, 42);
	Put32(b, 41);
	Put32(b, 123456);
	for (int object = 0; object < 60; object++) {
		Bytes delta(96, 0);
		for (int i = 0; i < 6; i++) {
			delta[rng() % 96] = static_cast<uint8_t>(rng());
		}
		uint8_t coded[256];
		kuZeroRunLengthCompressor z;
		z.Start(coded, nullptr, sizeof(coded));
		z.WriteBytes(delta.data(), static_cast<int>(delta.size()));
		int size = z.End();
		Put16(b, 1 + static_cast<int>(rng() % 3));
		Put16(b, size);
		b.insert(b.end(), coded, coded + size);
	}
	return b;
}

struct Coder {
	lzwCompressionData_t data;
	kuLZWCompressor lzw{&data};
};

int LZWEncode(Coder& c, const Bytes& in, uint8_t* out, int maxSize) {
	c.lzw.Start(out, maxSize);
	for (uint8_t v : in) {
		c.lzw.WriteByte(v);
	}
	return c.lzw.End();
}

double Seconds(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b) {
	return std::chrono::duration<double>(b - a).count();
}

void Report(benchmark::State& state, size_t plain, double ours, double theirs, int ourSize, int zlibSize) {
	const double mb = static_cast<double>(state.iterations()) * static_cast<double>(plain) / 1e6;
	state.counters["ku_MBps"] = mb / ours;
	state.counters["zlib_MBps"] = mb / theirs;
	state.counters["ratio"] = theirs / ours;
	state.counters["ku_bytes"] = ourSize;
	state.counters["zlib_bytes"] = zlibSize;
	state.counters["plain_bytes"] = static_cast<double>(plain);
}

const Bytes& Payload(int kind) {
	static const Bytes payloads[3] = {ReliablePayload(), UsercmdPayload(), SnapshotPayload()};
	return payloads[kind];
}

const char* kindNames[3] = {"reliable", "usercmd", "snapshot"};

void BM_Encode(benchmark::State& state) {
	const Bytes& in = Payload(static_cast<int>(state.range(0)));
	state.SetLabel(kindNames[state.range(0)]);
	auto c = std::make_unique<Coder>();
	std::vector<uint8_t> out(16384);
	z_stream zs = {};
	deflateInit(&zs, 1);
	double ours = 0, theirs = 0;
	int ourSize = 0, zlibSize = 0;
	for (auto _ : state) {
		auto t0 = std::chrono::steady_clock::now();
		ourSize = LZWEncode(*c, in, out.data(), static_cast<int>(out.size()));
		benchmark::DoNotOptimize(out.data());
		auto t1 = std::chrono::steady_clock::now();
		deflateReset(&zs);
		zs.next_in = const_cast<Bytef*>(in.data());
		zs.avail_in = static_cast<uInt>(in.size());
		zs.next_out = out.data();
		zs.avail_out = static_cast<uInt>(out.size());
		deflate(&zs, Z_FINISH);
		zlibSize = static_cast<int>(zs.total_out);
		benchmark::DoNotOptimize(out.data());
		auto t2 = std::chrono::steady_clock::now();
		ours += Seconds(t0, t1);
		theirs += Seconds(t1, t2);
	}
	deflateEnd(&zs);
	Report(state, in.size(), ours, theirs, ourSize, zlibSize);
}

void BM_Decode(benchmark::State& state) {
	const Bytes& in = Payload(static_cast<int>(state.range(0)));
	state.SetLabel(kindNames[state.range(0)]);
	auto c = std::make_unique<Coder>();
	std::vector<uint8_t> lzwStream(16384), zlibStream(16384), out(in.size() + 64);
	int ourSize = LZWEncode(*c, in, lzwStream.data(), static_cast<int>(lzwStream.size()));
	uLongf zlibLength = static_cast<uLongf>(zlibStream.size());
	compress2(zlibStream.data(), &zlibLength, in.data(), static_cast<uLong>(in.size()), 1);
	z_stream zs = {};
	inflateInit(&zs);
	double ours = 0, theirs = 0;
	for (auto _ : state) {
		auto t0 = std::chrono::steady_clock::now();
		c->lzw.Start(lzwStream.data(), ourSize);
		for (size_t i = 0; i < in.size(); i++) {
			out[i] = static_cast<uint8_t>(c->lzw.ReadByte());
		}
		benchmark::DoNotOptimize(out.data());
		auto t1 = std::chrono::steady_clock::now();
		inflateReset(&zs);
		zs.next_in = zlibStream.data();
		zs.avail_in = static_cast<uInt>(zlibLength);
		zs.next_out = out.data();
		zs.avail_out = static_cast<uInt>(out.size());
		inflate(&zs, Z_FINISH);
		benchmark::DoNotOptimize(out.data());
		auto t2 = std::chrono::steady_clock::now();
		ours += Seconds(t0, t1);
		theirs += Seconds(t1, t2);
	}
	inflateEnd(&zs);
	Report(state, in.size(), ours, theirs, ourSize, static_cast<int>(zlibLength));
}

}  // namespace

BENCHMARK(BM_Encode)->DenseRange(0, 2);
BENCHMARK(BM_Decode)->DenseRange(0, 2);

const kuBenchAims benchAims("zlib (deflate level 1, inflate) on the same payload (ratio: our MB/s / zlib's)", {});
