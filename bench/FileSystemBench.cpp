// File-system look-ups: a name among a container's 20 000 entries, loose files
// found by exact and by case-free name, and a listing merging a container with
// 2 000 loose files. Each beside what a program without the file system would
// do (Ku/Std pairs): a std::unordered_map of the same names, fopen of the same
// file by its full path, a readdir scan comparing names without case, and a
// readdir listing of the folder.

#include <benchmark/benchmark.h>
#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "bench/support/BenchMain.h"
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

std::string Base() {
	return std::string(cvarSystem->GetCVarString("fs_basepath")) + "/base";
}

void KuContainerLookup(benchmark::State& state) {
	StartServices();
	kuResourceCacheEntry rc;
	int i = 0;
	for (auto _ : state) {
		benchmark::DoNotOptimize(fileSystem->GetResourceCacheEntry(EntryName(i).c_str(), rc));
		i = (i + 7919) % kEntries;
	}
}

void StdContainerLookup(benchmark::State& state) {
	std::unordered_map<std::string, int> entries;
	for (int i = 0; i < kEntries; i++) {
		entries[EntryName(i)] = i;
	}
	int i = 0;
	for (auto _ : state) {
		benchmark::DoNotOptimize(entries.find(EntryName(i)));
		i = (i + 7919) % kEntries;
	}
}

void KuLooseExactOpen(benchmark::State& state) {
	StartServices();
	for (auto _ : state) {
		kuFile* f = fileSystem->OpenFileRead("loose/File1234.txt");
		benchmark::DoNotOptimize(f->Length());
		fileSystem->CloseFile(f);
	}
}

// fopen of the full path, and the length through a seek, as the file's Length needs it.
void StdLooseExactOpen(benchmark::State& state) {
	StartServices();
	const std::string path = Base() + "/loose/File1234.txt";
	for (auto _ : state) {
		FILE* f = fopen(path.c_str(), "rb");
		fseek(f, 0, SEEK_END);
		benchmark::DoNotOptimize(ftell(f));
		fclose(f);
	}
}

// Data names the file in another case: each open scans the folder once.
void KuLooseCaseFreeOpen(benchmark::State& state) {
	StartServices();
	for (auto _ : state) {
		kuFile* f = fileSystem->OpenFileRead("loose/file1234.txt");
		benchmark::DoNotOptimize(f->Length());
		fileSystem->CloseFile(f);
	}
}

// The least a case-free open asks of the system: one scan of the folder, then fopen of the match.
void StdLooseCaseFreeOpen(benchmark::State& state) {
	StartServices();
	const std::string folder = Base() + "/loose";
	for (auto _ : state) {
		DIR* dir = opendir(folder.c_str());
		std::string match;
		while (const dirent* e = readdir(dir)) {
			if (strcasecmp(e->d_name, "file1234.txt") == 0) {
				match = folder + "/" + e->d_name;
			}
		}
		closedir(dir);
		FILE* f = fopen(match.c_str(), "rb");
		fseek(f, 0, SEEK_END);
		benchmark::DoNotOptimize(ftell(f));
		fclose(f);
	}
}

void KuListMerged(benchmark::State& state) {
	StartServices();
	for (auto _ : state) {
		kuFileList* list = fileSystem->ListFiles("loose", ".txt");
		benchmark::DoNotOptimize(list->GetNumFiles());
		fileSystem->FreeFileList(list);
	}
}

// The folder's names with the extension, by readdir: the loose half of the merged listing.
void StdListMerged(benchmark::State& state) {
	StartServices();
	const std::string folder = Base() + "/loose";
	for (auto _ : state) {
		std::vector<std::string> names;
		DIR* dir = opendir(folder.c_str());
		while (const dirent* e = readdir(dir)) {
			const size_t n = strlen(e->d_name);
			if (n > 4 && strcmp(e->d_name + n - 4, ".txt") == 0) {
				names.emplace_back(e->d_name);
			}
		}
		closedir(dir);
		benchmark::DoNotOptimize(names.size());
	}
}

BENCHMARK(KuContainerLookup);
BENCHMARK(StdContainerLookup);
BENCHMARK(KuLooseExactOpen);
BENCHMARK(StdLooseExactOpen);
BENCHMARK(KuLooseCaseFreeOpen);
BENCHMARK(StdLooseCaseFreeOpen);
BENCHMARK(KuListMerged)->Unit(benchmark::kMicrosecond);
BENCHMARK(StdListMerged)->Unit(benchmark::kMicrosecond);

const kuBenchAims benchAims(
    "what a program without the file system does: an unordered_map, fopen, a readdir scan and listing", {});

}  // namespace
