// File-system look-ups: a name among a container's 20 000 entries, loose files
// found by exact and by case-free name, and a listing merging a container with
// 2 000 loose files.

#include <benchmark/benchmark.h>
#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "framework/console/CVarSystem.h"
#include "framework/files/FileSystem.h"
#include "tests/support/TestCommon.h"

namespace {

const int kEntries = 20000;
const int kLoose = 2000;

void PutBig(std::string& out, int v) {
	const unsigned u = (unsigned)v;
	out += (char)(u >> 24);
	out += (char)(u >> 16);
	out += (char)(u >> 8);
	out += (char)u;
}

void PutLittle(std::string& out, int v) {
	const unsigned u = (unsigned)v;
	out += (char)u;
	out += (char)(u >> 8);
	out += (char)(u >> 16);
	out += (char)(u >> 24);
}

std::string EntryName(int i) {
	return "textures/set" + std::to_string(i % 50) + "/image" + std::to_string(i) + ".tga";
}

// The harness's game folder gets one container and a folder of loose files, once per run.
void StartServices() {
	static bool started = false;
	if (started) {
		return;
	}
	started = true;
	kuTestStartServices();
	const std::string base = std::string(cvarSystem->GetCVarString("fs_basepath")) + "/base";
	std::string table;
	PutBig(table, kEntries);
	for (int i = 0; i < kEntries; i++) {
		const std::string name = EntryName(i);
		PutLittle(table, (int)name.size());
		table += name;
		PutBig(table, 12);
		PutBig(table, 0);
	}
	std::string file;
	PutBig(file, (int)0xD000000D);
	PutBig(file, 12);
	PutBig(file, (int)table.size());
	file += table;
	FILE* f = fopen((base + "/bench.resources").c_str(), "wb");
	fwrite(file.data(), 1, file.size(), f);
	fclose(f);
	mkdir((base + "/loose").c_str(), 0700);
	for (int i = 0; i < kLoose; i++) {
		FILE* l = fopen((base + "/loose/File" + std::to_string(i) + ".txt").c_str(), "wb");
		fputs("x", l);
		fclose(l);
	}
	fileSystem->Restart();
}

void ContainerLookup(benchmark::State& state) {
	StartServices();
	kuResourceCacheEntry rc;
	int i = 0;
	for (auto _ : state) {
		benchmark::DoNotOptimize(fileSystem->GetResourceCacheEntry(EntryName(i).c_str(), rc));
		i = (i + 7919) % kEntries;
	}
}

void LooseExactOpen(benchmark::State& state) {
	StartServices();
	for (auto _ : state) {
		kuFile* f = fileSystem->OpenFileRead("loose/File1234.txt");
		benchmark::DoNotOptimize(f->Length());
		fileSystem->CloseFile(f);
	}
}

// Data names the file in another case: each open scans the folder once.
void LooseCaseFreeOpen(benchmark::State& state) {
	StartServices();
	for (auto _ : state) {
		kuFile* f = fileSystem->OpenFileRead("loose/file1234.txt");
		benchmark::DoNotOptimize(f->Length());
		fileSystem->CloseFile(f);
	}
}

void ListMerged(benchmark::State& state) {
	StartServices();
	for (auto _ : state) {
		kuFileList* list = fileSystem->ListFiles("loose", ".txt");
		benchmark::DoNotOptimize(list->GetNumFiles());
		fileSystem->FreeFileList(list);
	}
}

BENCHMARK(ContainerLookup);
BENCHMARK(LooseExactOpen);
BENCHMARK(LooseCaseFreeOpen);
BENCHMARK(ListMerged)->Unit(benchmark::kMicrosecond);

}  // namespace
