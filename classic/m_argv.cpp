/*
 * Looks a name up in the instance's arguments; index 0 is skipped, so 0 can mean absent.
 */
#include "classic/m_argv.h"

#include "classic/Globals.h"
#include "kulib/Str.h"

int M_CheckParm(const char* name) {
	for (int i = 1; i < g->argCount; i++) {
		if (g->argValues[i] && kuStr::Icmp(name, g->argValues[i]) == 0) {
			return i;
		}
	}
	return 0;
}
