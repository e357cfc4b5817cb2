#include "sys/session/SessionSettings.h"

kuCVar net_verbose("net_verbose", "0", CVAR_BOOL | CVAR_STATIC | CVAR_NOTCHEAT,
                   "Print a bunch of message about the network session");
kuCVar net_verboseReliable("net_verboseReliable", "0", CVAR_BOOL | CVAR_STATIC,
                           "Prints the more spammy messages about reliable network msgs");
