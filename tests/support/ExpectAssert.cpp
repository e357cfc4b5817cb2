// Fails tests on assertions they did not declare; sweeps allocation failures over readers.

#include <gtest/gtest.h>

#include <cstring>
#include <mutex>

#include "kulib/Heap.h"
#include "tests/support/TestCommon.h"

namespace {

// Assertions may trip on worker threads while the test's declarations live.
std::mutex expectLock;
// Pointers to the live declarations, oldest first and not owned. expectLock guards this list and
// the count in each entry.
std::vector<kuExpectAssert*> expected;

}  // namespace

kuExpectAssert::kuExpectAssert(const char* text) : text(text) {
	std::lock_guard<std::mutex> guard(expectLock);
	expected.push_back(this);
}

kuExpectAssert::~kuExpectAssert() {
	int seen;
	{
		std::lock_guard<std::mutex> guard(expectLock);
		std::erase(expected, this);
		// Copied under the lock, so the check below can report after the lock is released.
		seen = count;
	}
	EXPECT_GT(seen, 0) << "the expected assertion '" << text << "' did not trip";
}

int kuExpectAssert::Count() const {
	std::lock_guard<std::mutex> guard(expectLock);
	return count;
}

void kuTestAssertFailed(const char* file, int line, const char* expression) {
	{
		std::lock_guard<std::mutex> guard(expectLock);
		// Newest first: when two live declarations match, only the inner one counts the trip, and
		// the outer still needs its own.
		for (auto it = expected.rbegin(); it != expected.rend(); ++it) {
			if ((*it)->text.empty() || strstr(expression, (*it)->text.c_str()) != nullptr) {
				(*it)->count++;
				return;
			}
		}
	}
	ADD_FAILURE() << "unexpected assertion " << file << "(" << line << "): '" << expression << "'";
}

int kuTestSweepAllocationFailures(const std::function<bool()>& read) {
	// Run n arms the nth allocation to fail. A reader that makes three allocations fails in runs 1
	// to 3, and run 4 completes, so 4 is returned.
	for (int n = 1;; n++) {
		testCommon.Clear();
		Mem_TestFailAllocation(n);
		bool refused = false;
		try {
			refused = !read();
		} catch (const kuException&) {
			refused = true;
		} catch (const kuTestFatalError& fatal) {
			EXPECT_NE(fatal.text.find("out of memory"), std::string::npos)
			    << "allocation " << n << " failed with: " << fatal.text;
			refused = true;
		}
		const bool failed = Mem_TestAllocationFailed();
		Mem_TestFailAllocation(0);
		// A refusal counts only if an allocation failed; a read that succeeds despite a failed one
		// is accepted.
		if (refused && !failed) {
			ADD_FAILURE() << "the reader refused when no allocation failed (run " << n << ")";
		}
		// HasFailure also sees failures from earlier in the same test, which end the sweep after
		// one run.
		if (!failed || testing::Test::HasFailure()) {
			return n;
		}
	}
}
