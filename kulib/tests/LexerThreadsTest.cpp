// Lexers made and read on several threads at once, each thread also using the
// rotating result buffers of the string helpers. Run under ThreadSanitizer, a
// shared table built lazily or a buffer shared between threads is a report;
// in any build a result overwritten by another thread is a wrong token.

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "kulib/Lexer.h"
#include "kulib/Str.h"
#include "tests/support/TestCommon.h"

namespace {

const int NUM_THREADS = 6;
const int ROUNDS = 200;

// Everything a thread found that it did not expect, empty when all was right.
std::string LexAndFormat(int thread, std::atomic<int>& ready) {
	// all threads make their first lexer together, so the first use of the default table is contended
	ready++;
	while (ready.load() < NUM_THREADS) {
		std::this_thread::yield();
	}
	std::string errors;
	for (int round = 0; round < ROUNDS; round++) {
		const std::string text = "a <<= b >> " + std::to_string(thread) + " ... ( x != y ) && z;";
		kuLexer lex(text.c_str(), static_cast<int>(text.size()), "threads");
		const int expected[] = {0, P_LSHIFT_ASSIGN, 0, P_RSHIFT,           0,           P_PARMS, P_PARENTHESESOPEN,
		                        0, P_LOGIC_UNEQ,    0, P_PARENTHESESCLOSE, P_LOGIC_AND, 0,       P_SEMICOLON};
		kuToken token;
		for (int want : expected) {
			if (!lex.ReadToken(&token)) {
				errors += "text ended early; ";
				break;
			}
			if (want != 0 && (token.type != TOKEN_PUNCTUATION || token.subtype != want)) {
				errors += std::string("wrong punctuation ") + token.c_str() + "; ";
			}
		}

		const char* formatted = va("thread %d round %d", thread, round);
		const char* quoted = kuStr::CStyleQuote(formatted);
		const float values[] = {static_cast<float>(thread), 0.5f};
		const char* floats = kuStr::FloatArrayToString(values, 2, 2);
		const std::string want = "thread " + std::to_string(thread) + " round " + std::to_string(round);
		if (want != formatted) {
			errors += std::string("va gave ") + formatted + "; ";
		}
		if ("\"" + want + "\"" != quoted) {
			errors += std::string("CStyleQuote gave ") + quoted + "; ";
		}
		if (std::to_string(thread) + " 0.5" != floats) {
			errors += std::string("FloatArrayToString gave ") + floats + "; ";
		}
		if (errors.size() > 1000) {
			break;
		}
	}
	return errors;
}

TEST(LexerThreadsTest, LexersAndStringBuffersOnSeveralThreadsAtOnce) {
	std::atomic<int> ready{0};
	std::vector<std::string> errors(NUM_THREADS);
	std::vector<std::thread> threads;
	for (int t = 0; t < NUM_THREADS; t++) {
		threads.emplace_back([t, &ready, &errors] { errors[t] = LexAndFormat(t, ready); });
	}
	for (std::thread& t : threads) {
		t.join();
	}
	for (int t = 0; t < NUM_THREADS; t++) {
		EXPECT_EQ(errors[t], "") << "thread " << t;
	}
	EXPECT_TRUE(testCommon.warnings.empty()) << testCommon.prints;
}

}  // namespace
