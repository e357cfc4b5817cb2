#include "kulib/math/Math.h"

void kuMath::Init() {}
