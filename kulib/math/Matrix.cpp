#include "kulib/math/Matrix.h"

#include <cstring>

#include "kulib/Str.h"
#include "kulib/math/Angles.h"
#include "kulib/math/Quat.h"
#include "kulib/math/Rotation.h"

const kuMat2 mat2_zero(kuVec2(0, 0), kuVec2(0, 0));
const kuMat2 mat2_identity(kuVec2(1, 0), kuVec2(0, 1));
const kuMat3 mat3_zero(kuVec3(0, 0, 0), kuVec3(0, 0, 0), kuVec3(0, 0, 0));
const kuMat3 mat3_identity(kuVec3(1, 0, 0), kuVec3(0, 1, 0), kuVec3(0, 0, 1));
const kuMat4 mat4_zero(kuVec4(0, 0, 0, 0), kuVec4(0, 0, 0, 0), kuVec4(0, 0, 0, 0), kuVec4(0, 0, 0, 0));
const kuMat4 mat4_identity(kuVec4(1, 0, 0, 0), kuVec4(0, 1, 0, 0), kuVec4(0, 0, 1, 0), kuVec4(0, 0, 0, 1));
const kuMat5 mat5_zero(kuVec5(0, 0, 0, 0, 0), kuVec5(0, 0, 0, 0, 0), kuVec5(0, 0, 0, 0, 0), kuVec5(0, 0, 0, 0, 0),
                       kuVec5(0, 0, 0, 0, 0));
const kuMat5 mat5_identity(kuVec5(1, 0, 0, 0, 0), kuVec5(0, 1, 0, 0, 0), kuVec5(0, 0, 1, 0, 0), kuVec5(0, 0, 0, 1, 0),
                           kuVec5(0, 0, 0, 0, 1));
const kuMat6 mat6_zero(kuVec6(0, 0, 0, 0, 0, 0), kuVec6(0, 0, 0, 0, 0, 0), kuVec6(0, 0, 0, 0, 0, 0),
                       kuVec6(0, 0, 0, 0, 0, 0), kuVec6(0, 0, 0, 0, 0, 0), kuVec6(0, 0, 0, 0, 0, 0));
const kuMat6 mat6_identity(kuVec6(1, 0, 0, 0, 0, 0), kuVec6(0, 1, 0, 0, 0, 0), kuVec6(0, 0, 1, 0, 0, 0),
                           kuVec6(0, 0, 0, 1, 0, 0), kuVec6(0, 0, 0, 0, 1, 0), kuVec6(0, 0, 0, 0, 0, 1));

// ==================== dense helpers on row-major float arrays of n x n (n <= 6)

namespace {

constexpr int MAX_N = 6;

bool DetTooSmall(float det) {
	return fabs(static_cast<double>(det)) < MATRIX_INVERSE_EPSILON;
}

// Determinant of the rows listed in rows[0..k-1] restricted to the columns in mask (k of them),
// by Laplace expansion: minors of the first two rows first, the last row expanded last.
// memo holds the minors of the first k - 1 rows, keyed by column mask.
float MinorDet(const float* m, int n, const int* rows, int k, unsigned mask, float* memo, bool* known) {
	if (k == 1) {
		for (int j = 0; j < n; j++) {
			if (mask & (1u << j)) {
				return m[rows[0] * n + j];
			}
		}
		return 0.0f;
	}
	const int slot = (k << MAX_N) | static_cast<int>(mask);
	if (known[slot]) {
		return memo[slot];
	}
	float det = 0.0f;
	float sign = ((k - 1) & 1) ? -1.0f : 1.0f;  // sign of the first column of the last row within the minor
	const int row = rows[k - 1];
	for (int j = 0; j < n; j++) {
		if (!(mask & (1u << j))) {
			continue;
		}
		det += sign * m[row * n + j] * MinorDet(m, n, rows, k - 1, mask & ~(1u << j), memo, known);
		sign = -sign;
	}
	memo[slot] = det;
	known[slot] = true;
	return det;
}

float Determinant(const float* m, int n) {
	int rows[MAX_N];
	for (int i = 0; i < n; i++) {
		rows[i] = i;
	}
	float memo[(MAX_N + 1) << MAX_N];
	bool known[(MAX_N + 1) << MAX_N] = {};
	return MinorDet(m, n, rows, n, (1u << n) - 1u, memo, known);
}

// Cofactors in single precision, determinant along the last row, 1 / det in double.
bool InverseByCofactors(float* m, int n) {
	float cof[MAX_N * MAX_N];
	for (int i = 0; i < n; i++) {
		int rows[MAX_N];
		int k = 0;
		for (int r = 0; r < n; r++) {
			if (r != i) {
				rows[k++] = r;
			}
		}
		float memo[(MAX_N + 1) << MAX_N];
		bool known[(MAX_N + 1) << MAX_N] = {};
		for (int j = 0; j < n; j++) {
			const float minor = MinorDet(m, n, rows, n - 1, ((1u << n) - 1u) & ~(1u << j), memo, known);
			cof[i * n + j] = ((i + j) & 1) ? -minor : minor;
		}
	}
	float det = 0.0f;
	for (int j = 0; j < n; j++) {
		det += m[(n - 1) * n + j] * cof[(n - 1) * n + j];
	}
	if (DetTooSmall(det)) {
		return false;
	}
	const double r = 1.0 / det;
	for (int i = 0; i < n; i++) {
		for (int j = 0; j < n; j++) {
			m[i * n + j] = static_cast<float>(cof[j * n + i] * r);
		}
	}
	return true;
}

// Small inverse by adjugate with a single-precision reciprocal, for the pivot blocks.
bool SmallInverseFast(const float* a, int n, float* out) {
	if (n == 2) {
		const float det = a[0] * a[3] - a[1] * a[2];
		if (DetTooSmall(det)) {
			return false;
		}
		const float r = 1.0f / det;
		out[0] = a[3] * r;
		out[1] = -a[1] * r;
		out[2] = -a[2] * r;
		out[3] = a[0] * r;
		return true;
	}
	const float c00 = a[4] * a[8] - a[5] * a[7];
	const float c10 = a[5] * a[6] - a[3] * a[8];
	const float c20 = a[3] * a[7] - a[4] * a[6];
	const float det = a[0] * c00 + a[1] * c10 + a[2] * c20;
	if (DetTooSmall(det)) {
		return false;
	}
	const float r = 1.0f / det;
	out[0] = c00 * r;
	out[1] = (a[2] * a[7] - a[1] * a[8]) * r;
	out[2] = (a[1] * a[5] - a[2] * a[4]) * r;
	out[3] = c10 * r;
	out[4] = (a[0] * a[8] - a[2] * a[6]) * r;
	out[5] = (a[2] * a[3] - a[0] * a[5]) * r;
	out[6] = c20 * r;
	out[7] = (a[1] * a[6] - a[0] * a[7]) * r;
	out[8] = (a[0] * a[4] - a[1] * a[3]) * r;
	return true;
}

// out (r x c) = a (r x k) * b (k x c)
void MulBlocks(const float* a, const float* b, float* out, int r, int k, int c) {
	for (int i = 0; i < r; i++) {
		for (int j = 0; j < c; j++) {
			float s = 0.0f;
			for (int l = 0; l < k; l++) {
				s += a[i * k + l] * b[l * c + j];
			}
			out[i * c + j] = s;
		}
	}
}

// Block inverse of [[A, B], [C, D]] with A of size k; single precision throughout.
bool InverseByBlocks(float* m, int n, int k) {
	const int d = n - k;
	float A[9], B[9], C[9], D[9];
	for (int i = 0; i < k; i++) {
		for (int j = 0; j < k; j++) {
			A[i * k + j] = m[i * n + j];
		}
		for (int j = 0; j < d; j++) {
			B[i * d + j] = m[i * n + k + j];
		}
	}
	for (int i = 0; i < d; i++) {
		for (int j = 0; j < k; j++) {
			C[i * k + j] = m[(k + i) * n + j];
		}
		for (int j = 0; j < d; j++) {
			D[i * d + j] = m[(k + i) * n + k + j];
		}
	}
	float Ai[9], P[9], S[9], Si[9], CAi[9], BL[9], TR[9], PBL[9];
	if (!SmallInverseFast(A, k, Ai)) {
		return false;
	}
	MulBlocks(Ai, B, P, k, k, d);
	MulBlocks(C, P, S, d, k, d);
	for (int i = 0; i < d * d; i++) {
		S[i] -= D[i];
	}
	if (!SmallInverseFast(S, d, Si)) {
		return false;
	}
	MulBlocks(C, Ai, CAi, d, k, k);
	MulBlocks(Si, CAi, BL, d, d, k);
	MulBlocks(P, Si, TR, k, d, d);
	MulBlocks(P, BL, PBL, k, d, k);
	for (int i = 0; i < k; i++) {
		for (int j = 0; j < k; j++) {
			m[i * n + j] = Ai[i * k + j] - PBL[i * k + j];
		}
		for (int j = 0; j < d; j++) {
			m[i * n + k + j] = TR[i * d + j];
		}
	}
	for (int i = 0; i < d; i++) {
		for (int j = 0; j < k; j++) {
			m[(k + i) * n + j] = BL[i * k + j];
		}
		for (int j = 0; j < d; j++) {
			m[(k + i) * n + k + j] = -Si[i * d + j];
		}
	}
	return true;
}

void Multiply(const float* a, const float* b, float* out, int n) {
	MulBlocks(a, b, out, n, n, n);
}

void TransposeInPlace(float* m, int n) {
	for (int i = 0; i < n; i++) {
		for (int j = i + 1; j < n; j++) {
			const float t = m[i * n + j];
			m[i * n + j] = m[j * n + i];
			m[j * n + i] = t;
		}
	}
}

bool CompareArrays(const float* a, const float* b, int count, float epsilon) {
	for (int i = 0; i < count; i++) {
		if (kuMath::Fabs(a[i] - b[i]) > epsilon) {
			return false;
		}
	}
	return true;
}

bool CompareArrays(const float* a, const float* b, int count) {
	for (int i = 0; i < count; i++) {
		if (a[i] != b[i]) {
			return false;
		}
	}
	return true;
}

// Both inverses work on a copy, so a failure leaves the matrix untouched.
template <typename M>
bool InverseCofactorsOf(M& mat, int n) {
	float tmp[MAX_N * MAX_N];
	memcpy(tmp, mat.ToFloatPtr(), sizeof(float) * n * n);
	if (!InverseByCofactors(tmp, n)) {
		return false;
	}
	memcpy(mat.ToFloatPtr(), tmp, sizeof(float) * n * n);
	return true;
}

template <typename M>
bool InverseBlocksOf(M& mat, int n, int k) {
	float tmp[MAX_N * MAX_N];
	memcpy(tmp, mat.ToFloatPtr(), sizeof(float) * n * n);
	if (!InverseByBlocks(tmp, n, k)) {
		return false;
	}
	memcpy(mat.ToFloatPtr(), tmp, sizeof(float) * n * n);
	return true;
}

}  // namespace

// ==================== kuMat2

kuMat2 kuMat2::operator*(const kuMat2& a) const {
	kuMat2 r;
	Multiply(ToFloatPtr(), a.ToFloatPtr(), r.ToFloatPtr(), 2);
	return r;
}

void kuMat2::Zero() {
	*this = mat2_zero;
}
void kuMat2::Identity() {
	*this = mat2_identity;
}

kuMat2& kuMat2::TransposeSelf() {
	const float t = mat[0].y;
	mat[0].y = mat[1].x;
	mat[1].x = t;
	return *this;
}

bool kuMat2::InverseSelf() {
	const float det = mat[0].x * mat[1].y - mat[0].y * mat[1].x;
	if (DetTooSmall(det)) {
		return false;
	}
	const double r = 1.0 / det;
	const float m00 = mat[0].x, m01 = mat[0].y, m10 = mat[1].x, m11 = mat[1].y;
	mat[0].x = static_cast<float>(m11 * r);
	mat[0].y = static_cast<float>(-m01 * r);
	mat[1].x = static_cast<float>(-m10 * r);
	mat[1].y = static_cast<float>(m00 * r);
	return true;
}

bool kuMat2::InverseFastSelf() {
	return InverseSelf();
}

kuMat2 kuMat2::Inverse() const {
	kuMat2 r = *this;
	r.InverseSelf();
	return r;
}

const char* kuMat2::ToString(int precision) const {
	return kuStr::FloatArrayToString(ToFloatPtr(), 4, precision);
}

// ==================== kuMat3

kuMat3 kuMat3::operator*(const kuMat3& a) const {
	kuMat3 r;
	Multiply(ToFloatPtr(), a.ToFloatPtr(), r.ToFloatPtr(), 3);
	return r;
}

void kuMat3::Zero() {
	*this = mat3_zero;
}
void kuMat3::Identity() {
	*this = mat3_identity;
}

float kuMat3::Determinant() const {
	return mat[0].x * (mat[1].y * mat[2].z - mat[1].z * mat[2].y) -
	       mat[0].y * (mat[1].x * mat[2].z - mat[1].z * mat[2].x) +
	       mat[0].z * (mat[1].x * mat[2].y - mat[1].y * mat[2].x);
}

kuMat3 kuMat3::Transpose() const {
	return kuMat3(mat[0].x, mat[1].x, mat[2].x, mat[0].y, mat[1].y, mat[2].y, mat[0].z, mat[1].z, mat[2].z);
}

kuMat3& kuMat3::TransposeSelf() {
	TransposeInPlace(ToFloatPtr(), 3);
	return *this;
}

bool kuMat3::InverseSelf() {
	const kuMat3& m = *this;
	const float c00 = m[1].y * m[2].z - m[1].z * m[2].y;
	const float c10 = m[1].z * m[2].x - m[1].x * m[2].z;
	const float c20 = m[1].x * m[2].y - m[1].y * m[2].x;
	const float det = m[0].x * c00 + m[0].y * c10 + m[0].z * c20;
	if (DetTooSmall(det)) {
		return false;
	}
	const double r = 1.0 / det;
	kuMat3 inv;
	inv[0].x = static_cast<float>(c00 * r);
	inv[0].y = static_cast<float>((m[0].z * m[2].y - m[0].y * m[2].z) * r);
	inv[0].z = static_cast<float>((m[0].y * m[1].z - m[0].z * m[1].y) * r);
	inv[1].x = static_cast<float>(c10 * r);
	inv[1].y = static_cast<float>((m[0].x * m[2].z - m[0].z * m[2].x) * r);
	inv[1].z = static_cast<float>((m[0].z * m[1].x - m[0].x * m[1].z) * r);
	inv[2].x = static_cast<float>(c20 * r);
	inv[2].y = static_cast<float>((m[0].y * m[2].x - m[0].x * m[2].y) * r);
	inv[2].z = static_cast<float>((m[0].x * m[1].y - m[0].y * m[1].x) * r);
	*this = inv;
	return true;
}

bool kuMat3::InverseFastSelf() {
	return InverseSelf();
}

kuMat3 kuMat3::Inverse() const {
	kuMat3 r = *this;
	r.InverseSelf();
	return r;
}

kuAngles kuMat3::ToAngles() const {
	const float s = mat[0].x * mat[0].x + mat[0].y * mat[0].y;
	const float theta = s * kuMath::ReciprocalSqrt(s);
	kuAngles angles;
	if (theta > kuMath::FLT_EPSILON) {
		angles.pitch = -atan2f(mat[0].z, theta) * kuMath::M_RAD2DEG;
		angles.yaw = atan2f(mat[0].y, mat[0].x) * kuMath::M_RAD2DEG;
		angles.roll = atan2f(mat[1].z, mat[2].z) * kuMath::M_RAD2DEG;
	} else {
		// forward is vertical: yaw from the left axis
		angles.pitch = (mat[0].z < 0.0f) ? 90.0f : -90.0f;
		angles.yaw = -atan2f(mat[1].x, mat[1].y) * kuMath::M_RAD2DEG;
		angles.roll = 0.0f;
	}
	return angles;
}

namespace {

// The cyclic successor of an axis index.
const int next[3] = {1, 2, 0};

void MatrixToQuat(const kuMat3& m, float q[4]) {
	const float trace = m[0][0] + m[1][1] + m[2][2];
	if (trace > 0.0f) {
		const float t = trace + 1.0f;
		const float s = kuMath::ReciprocalSqrt(t) * 0.5f;
		q[3] = t * s;
		q[0] = (m[2][1] - m[1][2]) * s;
		q[1] = (m[0][2] - m[2][0]) * s;
		q[2] = (m[1][0] - m[0][1]) * s;
	} else {
		int i = 0;
		if (m[1][1] > m[0][0]) {
			i = 1;
		}
		if (m[2][2] > m[i][i]) {
			i = 2;
		}
		const int j = next[i];
		const int k = next[j];
		const float t = (m[i][i] - (m[j][j] + m[k][k])) + 1.0f;
		const float s = kuMath::ReciprocalSqrt(t) * 0.5f;
		q[i] = t * s;
		q[3] = (m[k][j] - m[j][k]) * s;
		q[j] = (m[i][j] + m[j][i]) * s;
		q[k] = (m[i][k] + m[k][i]) * s;
	}
}

}  // namespace

kuQuat kuMat3::ToQuat() const {
	float q[4];
	MatrixToQuat(*this, q);
	return kuQuat(q[0], q[1], q[2], q[3]);
}

kuCQuat kuMat3::ToCQuat() const {
	const kuQuat q = ToQuat();
	if (q.w < 0.0f) {
		return kuCQuat(-q.x, -q.y, -q.z);
	}
	return kuCQuat(q.x, q.y, q.z);
}

kuRotation kuMat3::ToRotation() const {
	float q[4];
	MatrixToQuat(*this, q);
	kuRotation r;
	r.origin.Zero();
	r.vec.Set(0.0f, 0.0f, 1.0f);
	r.angle = 0.0f;
	float a = 0.0f;
	bool identity = false;
	if (q[3] <= -1.0f) {
		a = kuMath::PI;
	} else if (q[3] >= 1.0f) {
		identity = true;
	} else {
		a = acosf(q[3]);
	}
	const float lengthSqr = q[0] * q[0] + q[1] * q[1] + q[2] * q[2];
	if (!identity && !(lengthSqr < 1e-10f || a < 1e-10f)) {
		const float f = kuMath::ReciprocalSqrt(lengthSqr);
		r.vec.Set(q[0] * f, q[1] * f, q[2] * f);
		r.angle = a * (kuMath::M_RAD2DEG + kuMath::M_RAD2DEG);
	}
	r.axis = *this;
	r.axisValid = true;
	return r;
}

kuVec3 kuMat3::ToAngularVelocity() const {
	const kuRotation r = ToRotation();
	return r.GetVec() * (r.GetAngle() * kuMath::M_DEG2RAD);
}

kuMat3& kuMat3::InertiaTranslateSelf(float mass, const kuVec3& centerOfMass, const kuVec3& translation) {
	const kuVec3& c = centerOfMass;
	const kuVec3 n = c + translation;
	mat[0][0] += mass * ((c.y * c.y + c.z * c.z) - (n.y * n.y + n.z * n.z));
	mat[1][1] += mass * ((c.x * c.x + c.z * c.z) - (n.x * n.x + n.z * n.z));
	mat[2][2] += mass * ((c.x * c.x + c.y * c.y) - (n.x * n.x + n.y * n.y));
	const float xy = mass * (n.x * n.y - c.x * c.y);
	const float xz = mass * (n.x * n.z - c.x * c.z);
	const float yz = mass * (n.y * n.z - c.y * c.z);
	mat[0][1] += xy;
	mat[1][0] += xy;
	mat[0][2] += xz;
	mat[2][0] += xz;
	mat[1][2] += yz;
	mat[2][1] += yz;
	return *this;
}

kuMat3 kuMat3::InertiaTranslate(float mass, const kuVec3& centerOfMass, const kuVec3& translation) const {
	kuMat3 m = *this;
	return m.InertiaTranslateSelf(mass, centerOfMass, translation);
}

kuMat3 kuMat3::InertiaRotate(const kuMat3& rotation) const {
	return rotation.Transpose() * *this * rotation;
}

kuMat3& kuMat3::InertiaRotateSelf(const kuMat3& rotation) {
	*this = InertiaRotate(rotation);
	return *this;
}

const char* kuMat3::ToString(int precision) const {
	return kuStr::FloatArrayToString(ToFloatPtr(), 9, precision);
}

// ==================== kuMat4

kuVec3 kuMat4::operator*(const kuVec3& v) const {
	const kuVec4 p(v.x, v.y, v.z, 1.0f);
	const float s = mat[3] * p;
	if (s == 0.0f) {
		return kuVec3(0.0f, 0.0f, 0.0f);
	}
	if (s == 1.0f) {
		return kuVec3(mat[0] * p, mat[1] * p, mat[2] * p);
	}
	const float inv = 1.0f / s;
	return kuVec3((mat[0] * p) * inv, (mat[1] * p) * inv, (mat[2] * p) * inv);
}

kuMat4 kuMat4::operator*(const kuMat4& a) const {
	kuMat4 r;
	Multiply(ToFloatPtr(), a.ToFloatPtr(), r.ToFloatPtr(), 4);
	return r;
}

kuMat4 kuMat4::operator+(const kuMat4& a) const {
	return kuMat4(mat[0] + a.mat[0], mat[1] + a.mat[1], mat[2] + a.mat[2], mat[3] + a.mat[3]);
}

kuMat4 kuMat4::operator-(const kuMat4& a) const {
	return kuMat4(mat[0] - a.mat[0], mat[1] - a.mat[1], mat[2] - a.mat[2], mat[3] - a.mat[3]);
}

bool kuMat4::Compare(const kuMat4& a) const {
	return CompareArrays(ToFloatPtr(), a.ToFloatPtr(), 16);
}
bool kuMat4::Compare(const kuMat4& a, float epsilon) const {
	return CompareArrays(ToFloatPtr(), a.ToFloatPtr(), 16, epsilon);
}
void kuMat4::Zero() {
	*this = mat4_zero;
}
void kuMat4::Identity() {
	*this = mat4_identity;
}
float kuMat4::Determinant() const {
	return ::Determinant(ToFloatPtr(), 4);
}
kuMat4 kuMat4::Transpose() const {
	kuMat4 r = *this;
	return r.TransposeSelf();
}
kuMat4& kuMat4::TransposeSelf() {
	TransposeInPlace(ToFloatPtr(), 4);
	return *this;
}
bool kuMat4::InverseSelf() {
	return InverseCofactorsOf(*this, 4);
}
bool kuMat4::InverseFastSelf() {
	return InverseBlocksOf(*this, 4, 2);
}
kuMat4 kuMat4::Inverse() const {
	kuMat4 r = *this;
	r.InverseSelf();
	return r;
}
const char* kuMat4::ToString(int precision) const {
	return kuStr::FloatArrayToString(ToFloatPtr(), 16, precision);
}

// ==================== kuMat5

kuMat5::kuMat5(const float src[5][5]) {
	memcpy(ToFloatPtr(), src, sizeof(float) * 25);
}

kuMat5 kuMat5::operator*(const kuMat5& a) const {
	kuMat5 r;
	Multiply(ToFloatPtr(), a.ToFloatPtr(), r.ToFloatPtr(), 5);
	return r;
}
bool kuMat5::Compare(const kuMat5& a) const {
	return CompareArrays(ToFloatPtr(), a.ToFloatPtr(), 25);
}
bool kuMat5::Compare(const kuMat5& a, float epsilon) const {
	return CompareArrays(ToFloatPtr(), a.ToFloatPtr(), 25, epsilon);
}
void kuMat5::Zero() {
	*this = mat5_zero;
}
void kuMat5::Identity() {
	*this = mat5_identity;
}
float kuMat5::Determinant() const {
	return ::Determinant(ToFloatPtr(), 5);
}
kuMat5 kuMat5::Transpose() const {
	kuMat5 r = *this;
	return r.TransposeSelf();
}
kuMat5& kuMat5::TransposeSelf() {
	TransposeInPlace(ToFloatPtr(), 5);
	return *this;
}
bool kuMat5::InverseSelf() {
	return InverseCofactorsOf(*this, 5);
}
bool kuMat5::InverseFastSelf() {
	return InverseBlocksOf(*this, 5, 3);
}
kuMat5 kuMat5::Inverse() const {
	kuMat5 r = *this;
	r.InverseSelf();
	return r;
}
const char* kuMat5::ToString(int precision) const {
	return kuStr::FloatArrayToString(ToFloatPtr(), 25, precision);
}

// ==================== kuMat6

kuMat6::kuMat6(const float src[6][6]) {
	memcpy(ToFloatPtr(), src, sizeof(float) * 36);
}

kuMat6 kuMat6::operator*(const kuMat6& a) const {
	kuMat6 r;
	Multiply(ToFloatPtr(), a.ToFloatPtr(), r.ToFloatPtr(), 6);
	return r;
}
kuVec6 kuMat6::operator*(const kuVec6& v) const {
	return kuVec6(mat[0] * v, mat[1] * v, mat[2] * v, mat[3] * v, mat[4] * v, mat[5] * v);
}
bool kuMat6::Compare(const kuMat6& a) const {
	return CompareArrays(ToFloatPtr(), a.ToFloatPtr(), 36);
}
bool kuMat6::Compare(const kuMat6& a, float epsilon) const {
	return CompareArrays(ToFloatPtr(), a.ToFloatPtr(), 36, epsilon);
}
void kuMat6::Zero() {
	*this = mat6_zero;
}
void kuMat6::Identity() {
	*this = mat6_identity;
}
float kuMat6::Determinant() const {
	return ::Determinant(ToFloatPtr(), 6);
}
kuMat6 kuMat6::Transpose() const {
	kuMat6 r = *this;
	return r.TransposeSelf();
}
kuMat6& kuMat6::TransposeSelf() {
	TransposeInPlace(ToFloatPtr(), 6);
	return *this;
}
bool kuMat6::InverseSelf() {
	return InverseCofactorsOf(*this, 6);
}
bool kuMat6::InverseFastSelf() {
	return InverseBlocksOf(*this, 6, 3);
}
kuMat6 kuMat6::Inverse() const {
	kuMat6 r = *this;
	r.InverseSelf();
	return r;
}
const char* kuMat6::ToString(int precision) const {
	return kuStr::FloatArrayToString(ToFloatPtr(), 36, precision);
}
