// Address texts: the port part and the conversions back to text. Host parts
// are kept to what resolves without a query leaving the machine (dotted
// addresses and "localhost"); anything else is tried as 127.0.0.1.

#include <arpa/inet.h>

#include <cstring>
#include <string>

#include "fuzz/support/Fuzz.h"
#include "sys/session/UDP.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	KuFuzzReset();
	if (size > 512) {
		return 0;
	}
	std::string text(reinterpret_cast<const char*>(data), size);
	text = text.c_str();  // up to the first zero, as a C caller passes it
	size_t colon = text.find(':');
	std::string host = text.substr(0, colon);
	in_addr ignored;
	if (host != "localhost" && inet_pton(AF_INET, host.c_str(), &ignored) != 1) {
		text = "127.0.0.1" + (colon == std::string::npos ? std::string() : text.substr(colon));
	}
	netadr_t a = {};
	a.type = NA_BAD;
	if (Sys_StringToNetAdr(text.c_str(), &a, true)) {
		if (a.type != NA_IP && a.type != NA_LOOPBACK) {
			abort();
		}
		const char* back = Sys_NetAdrToString(a);
		netadr_t again = {};
		if (!Sys_StringToNetAdr(back, &again, true) || !Sys_CompareNetAdrBase(a, again) || a.port != again.port) {
			abort();
		}
	} else if (a.type != NA_BAD) {
		abort();  // untouched on failure
	}
	return 0;
}
