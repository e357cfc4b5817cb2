// Replays every file of the given folders (or the given files) through the
// fuzz target, so each seed corpus runs as a plain test.

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "fuzz/support/Fuzz.h"

// Gathers every path before running anything, sorts the list, then feeds the files one by one to
// the target in this single process, so state the target keeps carries over between inputs. A path
// that can't be examined or opened ends the run with status 1.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv);

// Replaces what out held, so one vector serves all files; an empty file gives an empty vector and
// true.
static bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& out) {
	FILE* f = fopen(path.c_str(), "rb");
	if (f == nullptr) {
		return false;
	}
	out.clear();
	uint8_t buffer[65536];
	size_t n;
	while ((n = fread(buffer, 1, sizeof(buffer), f)) > 0) {
		out.insert(out.end(), buffer, buffer + n);
	}
	fclose(f);
	return true;
}

int main(int argc, char** argv) {
	LLVMFuzzerInitialize(&argc, &argv);
	std::vector<std::string> files;
	for (int i = 1; i < argc; i++) {
		struct stat st;
		if (stat(argv[i], &st) != 0) {
			fprintf(stderr, "cannot read %s\n", argv[i]);
			return 1;
		}
		if (S_ISDIR(st.st_mode)) {
			DIR* dir = opendir(argv[i]);
			while (dirent* entry = dir ? readdir(dir) : nullptr) {
				// Skips "." and ".." along with hidden files.
				if (entry->d_name[0] != '.') {
					files.push_back(std::string(argv[i]) + "/" + entry->d_name);
				}
			}
			if (dir) {
				closedir(dir);
			}
		} else {
			files.push_back(argv[i]);
		}
	}
	// readdir promises no order, so sorting keeps the replay order the same between runs.
	std::sort(files.begin(), files.end());
	std::vector<uint8_t> data;
	for (const std::string& file : files) {
		if (!ReadWholeFile(file, data)) {
			fprintf(stderr, "cannot read %s\n", file.c_str());
			return 1;
		}
		LLVMFuzzerTestOneInput(data.data(), data.size());
	}
	printf("replayed %zu inputs\n", files.size());
	return 0;
}
