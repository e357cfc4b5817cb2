/*
 * Emits the kuVec3 curve code that the header's extern template declarations keep other sources
 * from instantiating.
 */
#include "kulib/math/Curve.h"

template class kuCurve<kuVec3>;
template class kuCurve_Spline<kuVec3>;
template class kuCurve_CatmullRomSpline<kuVec3>;
template class kuCurve_BSpline<kuVec3>;
template class kuCurve_NonUniformBSpline<kuVec3>;
template class kuCurve_NURBS<kuVec3>;
