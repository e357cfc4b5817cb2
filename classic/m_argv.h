#ifndef CLASSIC_M_ARGV_H
#define CLASSIC_M_ARGV_H

// The instance's argument list.

// Position (1 .. argCount - 1) of the first argument equal to name without regard to case; 0 when absent.
int M_CheckParm(const char* name);

#endif
