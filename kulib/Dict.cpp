#include "kulib/Dict.h"

void kuDict::Init() {}
void kuDict::Shutdown() {}
