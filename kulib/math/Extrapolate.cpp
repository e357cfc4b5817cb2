/*
 * Compiles the kuVec4 extrapolation here once, matching the header's extern template declaration.
 */
#include "kulib/math/Extrapolate.h"

template class kuExtrapolate<kuVec4>;
