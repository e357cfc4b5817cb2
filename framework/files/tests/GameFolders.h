#ifndef FRAMEWORK_TESTS_GAMEFOLDERS_H
#define FRAMEWORK_TESTS_GAMEFOLDERS_H

// A base path B and a save path S over a fresh temporary folder, for tests that
// read and write game files; the harness's paths come back afterwards.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "framework/console/CVarSystem.h"
#include "framework/files/FileSystem.h"
#include "tests/support/TempFolder.h"

class kuGameFolderTest : public testing::Test {
protected:
	// Makes root/B/base (with its "default.cfg") and root/S, and remembers the paths in use. The folder is
	// the process's own, so test programs that share a folder name can run at once.
	void MakeFolders(const char* folderName) {
		root = testing::TempDir() + folderName + "_" + std::to_string(getpid());
		ASSERT_EQ(kuMakeGameFolders(root), "");
		oldBase = cvarSystem->GetCVarString("fs_basepath");
		oldSave = cvarSystem->GetCVarString("fs_savepath");
		Put("B/base/default.cfg", "// defaults\n");
	}
	// Points the file system at B and S; it restarts with the next fileSystem->Restart.
	void UseFolders() {
		cvarSystem->SetCVarString("fs_basepath", (root + "/B").c_str());
		cvarSystem->SetCVarString("fs_savepath", (root + "/S").c_str());
	}
	// Puts the harness's paths back (the caller restarts the file system) and removes the folder.
	void RestorePaths() {
		cvarSystem->SetCVarString("fs_basepath", oldBase.c_str());
		cvarSystem->SetCVarString("fs_savepath", oldSave.c_str());
	}
	void RemoveFolders() { EXPECT_EQ(kuRemoveTree(root), ""); }

	// rel is below root; folders are made as needed.
	void Put(const std::string& rel, const std::string& bytes) {
		const std::string path = root + "/" + rel;
		ASSERT_EQ(kuMakeParentFolders(path), "");
		FILE* f = fopen(path.c_str(), "wb");
		ASSERT_NE(f, nullptr);
		fwrite(bytes.data(), 1, bytes.size(), f);
		fclose(f);
	}
	// The bytes of root/rel, or "<missing>".
	std::string Contents(const std::string& rel) {
		std::string out;
		FILE* f = fopen((root + "/" + rel).c_str(), "rb");
		if (!f) {
			return "<missing>";
		}
		char buf[4096];
		for (size_t n; (n = fread(buf, 1, sizeof(buf), f)) > 0;) {
			out.append(buf, n);
		}
		fclose(f);
		return out;
	}

	std::string root;
	std::string oldBase;
	std::string oldSave;
};

#endif
