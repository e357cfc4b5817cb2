#ifndef TESTS_SUPPORT_TEMPFOLDER_H
#define TESTS_SUPPORT_TEMPFOLDER_H

#include <string>

// A new empty folder under $TMPDIR (else /tmp), named "<stem>" and six letters after this process's own
// prefix; "" when none can be made. A test process killed before removing it leaves it to the next test
// process to start, which removes the folders of processes that are gone.
std::string kuMakeTempFolder(const char* stem);

#endif
