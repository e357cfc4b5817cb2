#ifndef TESTS_SUPPORT_TEMPFOLDER_H
#define TESTS_SUPPORT_TEMPFOLDER_H

#include <string>

// A new empty folder under $TMPDIR (else /tmp), named "<stem>" and six letters after this process's own
// prefix; "" when none can be made. A test process killed before removing it leaves it to the next test
// process to start, which removes the folders of processes that are gone.
std::string kuMakeTempFolder(const char* stem);

// Made and removed in the process itself (a shell for each would be much of a short test's time); each
// answers "" when done, else what failed.
// root emptied, with root/B/base and root/S: a base and a save path.
std::string kuMakeGameFolders(const std::string& root);
// The folders path lies in.
std::string kuMakeParentFolders(const std::string& path);
// path and all below it; "" also when there was nothing.
std::string kuRemoveTree(const std::string& path);

#endif
