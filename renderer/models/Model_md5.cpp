/*
 * Reads MD5 mesh text or its compiled cache into joints, poses and meshes, and poses them for each
 * entity. ParseMesh turns weighted offsets into base-pose vertices whose color bytes name up to
 * four joints and whose color2 bytes hold their weights; both skinning paths depend on that
 * packing. InstantiateDynamicModel multiplies the entity's joints by the inverse default pose, and
 * UpdateSurface then either borrows the shared base vertices for the GPU or transforms a copy on
 * the CPU. Instances point into arrays owned by the meshes, so the meshes must outlive them. Jobs
 * may instantiate the same model at once, so shared numbers changed there go through atomics.
 */
#include <atomic>
#include <cmath>
#include <cstring>

#include "framework/Common.h"
#include "framework/decls/DeclManager.h"
#include "framework/files/FileSystem.h"
#include "kulib/Heap.h"
#include "kulib/Lexer.h"
#include "kulib/Token.h"
#include "kulib/math/Matrix.h"
#include "kulib/math/Quat.h"
#include "renderer/RenderLocal.h"
#include "renderer/RenderSystemLocal.h"
#include "renderer/materials/Material.h"
#include "renderer/models/BinaryFile.h"
#include "renderer/models/Model_local.h"
#include "renderer/world/RenderWorld.h"
#include "renderer/world/RenderWorldLocal.h"
#include "renderer/world/TriSurf.h"

// Non-zero, on hardware that supports it, makes UpdateSurface lend out the base-pose vertices;
// zero makes it skin positions, normals and tangents on the CPU.
kuCVar kuRenderModelMD5::r_useGPUSkinning("r_useGPUSkinning", "1", CVAR_INTEGER,
                                          "animate normals and tangents instead of deriving");

namespace {

const int MD5_VERSION = 10;
// joint indices live in the vertices' colour bytes
const int MD5_MAX_JOINTS = 256;
// Also the size of the on-stack sort array in ParseMesh, so the check on each vertex's weight
// count must stay tied to it.
const int MD5_MAX_VERTEX_WEIGHTS = 256;
const char* const MD5_SNAPSHOT_NAME = "_MD5_Snapshot_";
const uint8_t MD5_CACHE_MAGIC[4] = {'5', 'D', 'M', 0x6A};

// Several jobs instantiate at once: the shared frame statistics take atomic additions.
void AddCounter(int& counter, int amount) {
	// Relaxed order is enough because nothing else is published through these counters.
	std::atomic_ref<int>(counter).fetch_add(amount, std::memory_order_relaxed);
}

// The joint matrix of rotation m and translation t: row r is (m[0][r], m[1][r], m[2][r], t[r]).
kuJointMat JointFromRotation(const kuMat3& m, const kuVec3& t) {
	// Rows of m become columns of the joint, so the joint applied to a column p equals RowTimes(p,
	// m) + t. RotationOf undoes the swap, and code mixing the two forms must go through these
	// helpers.
	kuJointMat j;
	for (int r = 0; r < 3; r++) {
		j.mat[r * 4 + 0] = m[0][r];
		j.mat[r * 4 + 1] = m[1][r];
		j.mat[r * 4 + 2] = m[2][r];
		j.mat[r * 4 + 3] = t[r];
	}
	return j;
}

kuMat3 RotationOf(const kuJointMat& j) {
	kuMat3 m;
	for (int r = 0; r < 3; r++) {
		for (int c = 0; c < 3; c++) {
			m[c][r] = j.mat[r * 4 + c];
		}
	}
	return m;
}

kuVec3 TranslationOf(const kuJointMat& j) {
	return kuVec3(j.mat[3], j.mat[7], j.mat[11]);
}

// Row-vector product p * m.
kuVec3 RowTimes(const kuVec3& p, const kuMat3& m) {
	return kuVec3(p[0] * m[0][0] + p[1] * m[1][0] + p[2] * m[2][0], p[0] * m[0][1] + p[1] * m[1][1] + p[2] * m[2][1],
	              p[0] * m[0][2] + p[1] * m[1][2] + p[2] * m[2][2]);
}

// With row vectors the left factor acts first: RowTimes(p, Times(a, b)) is p turned by a and then
// by b.
kuMat3 Times(const kuMat3& a, const kuMat3& b) {
	kuMat3 m;
	for (int r = 0; r < 3; r++) {
		for (int c = 0; c < 3; c++) {
			m[r][c] = a[r][0] * b[0][c] + a[r][1] * b[1][c] + a[r][2] * b[2][c];
		}
	}
	return m;
}

// This is the inverse only for a pure rotation, which is how LoadModel uses it.
kuMat3 Transposed(const kuMat3& a) {
	kuMat3 m;
	for (int r = 0; r < 3; r++) {
		for (int c = 0; c < 3; c++) {
			m[r][c] = a[c][r];
		}
	}
	return m;
}

// Entity joint e after inverse default pose i.
kuJointMat SkinningMatrix(const kuJointMat& e, const kuJointMat& i) {
	// Both matrices have an implied last row of 0 0 0 1. When the entity stands in the default
	// pose the product is the identity and vertices stay where they are.
	kuJointMat out;
	for (int r = 0; r < 3; r++) {
		for (int c = 0; c < 3; c++) {
			out.mat[r * 4 + c] = e.mat[r * 4 + 0] * i.mat[0 * 4 + c] + e.mat[r * 4 + 1] * i.mat[1 * 4 + c] +
			                     e.mat[r * 4 + 2] * i.mat[2 * 4 + c];
		}
		out.mat[r * 4 + 3] =
		    e.mat[r * 4 + 0] * i.mat[3] + e.mat[r * 4 + 1] * i.mat[7] + e.mat[r * 4 + 2] * i.mat[11] + e.mat[r * 4 + 3];
	}
	return out;
}

kuBounds EmptyBounds() {
	kuBounds b;
	// The corners are inside out, so the first point added replaces both. A box that receives no
	// point stays inverted.
	b[0].Set(1e30f, 1e30f, 1e30f);
	b[1].Set(-1e30f, -1e30f, -1e30f);
	return b;
}

// One joint's pull on a vertex: offset is the vertex position in that joint's space, and bias its
// share.
struct md5Weight_t {
	int joint;
	float bias;
	kuVec3 offset;
};

// A vertex has no position of its own in the file, only a run of entries in the mesh's weight
// list.
struct md5Vert_t {
	float s, t;
	int firstWeight;
	int numWeights;
};

// Byte of w / s * 255 truncated, clamped first so that no out-of-range float reaches the conversion.
int WeightByte(float bias, float sum) {
	// A bias of 0.5 in a sum of 0.8 gives 159.375, stored as 159. NaN fails the first test and
	// becomes 0.
	const float f = bias / sum * 255.0f;
	if (!(f > 0.0f)) {
		return 0;
	}
	if (f >= 255.0f) {
		return 255;
	}
	return (int)f;
}

uint8_t NormalByte(float c) {
	// Maps -1 to 0, 0 to 128 and 1 to 255; a blended matrix can push a component outside that
	// range, hence the clamps.
	const float f = (c + 1.0f) * 127.5f + 0.5f;
	if (!(f > 0.0f)) {
		return 0;
	}
	if (f >= 255.0f) {
		return 255;
	}
	return (uint8_t)(int)f;
}

// The unpacked, normalised and rotated direction of three packed bytes.
void SkinDirection(const float* b, const uint8_t* in, uint8_t* out) {
	// Bytes 0 and 255 unpack to -1 and 1. The fourth column of each matrix row is left out below
	// because a translation does not affect directions.
	const float scale = 2.0f / 255.0f;
	float n[3] = {in[0] * scale - 1.0f, in[1] * scale - 1.0f, in[2] * scale - 1.0f};
	const float len = n[0] * n[0] + n[1] * n[1] + n[2] * n[2];
	// len is the squared length, so this is one over the length; the fixed factor avoids dividing
	// by a vanishing value.
	const float inv = len > 1.17549435e-38f ? sqrtf(1.0f / len) : 1e30f;
	n[0] *= inv;
	n[1] *= inv;
	n[2] *= inv;
	for (int r = 0; r < 3; r++) {
		out[r] = NormalByte(b[r * 4 + 0] * n[0] + b[r * 4 + 1] * n[1] + b[r * 4 + 2] * n[2]);
	}
}

}  // namespace

// ---- CPU skinning

void TransformVertsAndTangents(kuDrawVert* target, int numVerts, const kuDrawVert* base, const kuJointMat* joints) {
	const float toWeight = 1.0f / 255.0f;
	for (int i = 0; i < numVerts; i++) {
		const kuDrawVert& b = base[i];
		const float w[4] = {b.color2[0] * toWeight, b.color2[1] * toWeight, b.color2[2] * toWeight,
		                    b.color2[3] * toWeight};
		// Unused slots have weight 0 but still name joint 0, so the matrix array needs at least
		// one entry even for them.
		const float* j0 = joints[b.color[0]].mat;
		const float* j1 = joints[b.color[1]].mat;
		const float* j2 = joints[b.color[2]].mat;
		const float* j3 = joints[b.color[3]].mat;
		float m[12];
		for (int k = 0; k < 12; k++) {
			// The matrices are blended first and applied once, so position, normal and tangent
			// share the same blend.
			m[k] = ((w[0] * j0[k] + w[1] * j1[k]) + w[2] * j2[k]) + w[3] * j3[k];
		}
		kuDrawVert& t = target[i];
		const kuVec3 p = b.xyz;
		t.xyz.Set(m[0] * p.x + m[1] * p.y + m[2] * p.z + m[3], m[4] * p.x + m[5] * p.y + m[6] * p.z + m[7],
		          m[8] * p.x + m[9] * p.y + m[10] * p.z + m[11]);
		// The texture coordinates, colors and the normal's fourth byte are not written here; the
		// target must already hold them. The tangent's fourth byte passes through unrotated.
		SkinDirection(m, b.normal, t.normal);
		SkinDirection(m, b.tangent, t.tangent);
		t.tangent[3] = b.tangent[3];
	}
}

// ---- mesh

int kuMD5Mesh::SurfaceNum() const {
	// The mesh is shared by all instances while InstantiateDynamicModel stores into it, so reads
	// are atomic as well. The value is that of the latest instance.
	return std::atomic_ref<int>(const_cast<int&>(surfaceNum)).load(std::memory_order_relaxed);
}

void kuMD5Mesh::SetSurfaceNum(int n) {
	std::atomic_ref<int>(surfaceNum).store(n, std::memory_order_relaxed);
}

// Meshes are handled by value in a list, and the arrays are released by this explicit call, not
// when a mesh value goes away. The owner must call it before dropping the list.
void kuMD5Mesh::Free() {
	Mem_Free16(usedJoints);
	usedJoints = nullptr;
	numUsedJoints = 0;
	R_FreeDeformInfo(deformInfo);
	deformInfo = nullptr;
}

// The file order is fixed: shader, vertices, triangles, weights. Vertices refer to weights that
// come later, so their runs are only recorded at first and positions are computed after the
// closing brace. The range checks depend on parser.Error not returning.
void kuMD5Mesh::ParseMesh(kuLexer& parser, int numJoints, const kuJointMat* joints) {
	kuToken token;
	parser.ExpectTokenString("{");
	if (parser.CheckTokenString("name")) {
		parser.ReadToken(&token);
	}
	parser.ExpectTokenString("shader");
	parser.ReadToken(&token);
	material = declManager->FindMaterial(token.c_str(), true);

	parser.ExpectTokenString("numverts");
	const int count = parser.ParseInt();
	if (count < 0) {
		parser.Error("Invalid size: %d", count);
	}
	if (count > MAX_TRISURF_VERTS) {
		parser.Error("Too many vertices: %d", count);
	}
	numVerts = count;
	kuList<md5Vert_t> verts;
	verts.SetNum(numVerts);
	int64_t maxWeightEnd = 0;
	for (int i = 0; i < numVerts; i++) {
		parser.ExpectTokenString("vert");
		// The written vertex number is read and dropped; the place in the list counts. Triangles
		// and weights are treated the same way.
		parser.ParseInt();
		float st[2];
		parser.Parse1DMatrix(2, st);
		verts[i].s = st[0];
		verts[i].t = st[1];
		verts[i].firstWeight = parser.ParseInt();
		verts[i].numWeights = parser.ParseInt();
		if (verts[i].numWeights == 0) {
			parser.Error("Vertex without any joint weights.");
		}
		if (verts[i].numWeights < 0 || verts[i].numWeights > MD5_MAX_VERTEX_WEIGHTS) {
			parser.Error("Invalid weight count on vertex %d: %d", i, verts[i].numWeights);
		}
		if (verts[i].firstWeight < 0) {
			parser.Error("Invalid first weight on vertex %d: %d", i, verts[i].firstWeight);
		}
		// Widened because a first weight near the int limit plus its count would wrap. A run of 3
		// starting at 10 needs 13 weights, which is compared once their number is known.
		const int64_t end = (int64_t)verts[i].firstWeight + verts[i].numWeights;
		if (end > maxWeightEnd) {
			maxWeightEnd = end;
		}
	}

	parser.ExpectTokenString("numtris");
	const int tris = parser.ParseInt();
	if (tris < 0) {
		parser.Error("Invalid size: %d", tris);
	}
	if (tris > MAX_TRISURF_TRIANGLES) {
		parser.Error("Too many triangles: %d", tris);
	}
	numTris = tris;
	kuList<int> indexes;
	indexes.SetNum(numTris * 3);
	for (int i = 0; i < numTris; i++) {
		parser.ExpectTokenString("tri");
		parser.ParseInt();
		for (int k = 0; k < 3; k++) {
			indexes[i * 3 + k] = parser.ParseInt();
		}
	}

	parser.ExpectTokenString("numweights");
	const int numWeights = parser.ParseInt();
	if (numWeights < 0) {
		parser.Error("Invalid size: %d", numWeights);
	}
	if (numWeights < maxWeightEnd) {
		parser.Warning("Vertices reference out of range weights in model (%d of %d weights).", (int)maxWeightEnd,
		               numWeights);
		// weights past the list would be read from nowhere
		parser.Error("Vertices reference weights past the weight list");
	}
	// grown as read, so that a count the file does not hold allocates nothing
	kuList<md5Weight_t> weights;
	weights.SetGranularity(4096);
	for (int i = 0; i < numWeights; i++) {
		parser.ExpectTokenString("weight");
		parser.ParseInt();
		md5Weight_t w;
		w.joint = parser.ParseInt();
		if (w.joint < 0 || w.joint >= numJoints) {
			parser.Error("Joint Index out of range(%d): %d", numJoints, w.joint);
		}
		w.bias = parser.ParseFloat();
		parser.Parse1DMatrix(3, w.offset.ToFloatPtr());
		weights.Append(w);
	}
	parser.ExpectTokenString("}");

	kuList<kuDrawVert> basePose;
	basePose.SetNum(numVerts);
	kuList<bool> used;
	used.SetNum(numJoints);
	for (int j = 0; j < numJoints; j++) {
		used[j] = false;
	}
	maxJointDistance = 0.0f;
	md5Weight_t sorted[MD5_MAX_VERTEX_WEIGHTS];
	for (int i = 0; i < numVerts; i++) {
		kuDrawVert& v = basePose[i];
		v.xyz.Set(0.0f, 0.0f, 0.0f);
		v.st[0] = v.st[1] = 0;
		// By SkinDirection's unpacking these bytes are roughly +Z for the normal and +X for the
		// tangent.
		v.normal[0] = 0x80;
		v.normal[1] = 0x80;
		v.normal[2] = 0xFF;
		v.normal[3] = 0x00;
		v.tangent[0] = 0xFF;
		v.tangent[1] = 0x80;
		v.tangent[2] = 0x80;
		v.tangent[3] = 0xFF;
		memset(v.color, 0, sizeof(v.color));
		memset(v.color2, 0, sizeof(v.color2));
		const int k = verts[i].numWeights;
		const md5Weight_t* first = &weights[verts[i].firstWeight];
		// All the weights place the vertex, though only four survive for skinning. The bias is
		// folded in first: offset (4, 0, 0) with bias 0.25 becomes (1, 0, 0, 0.25), so the joint's
		// translation is scaled along with its rotation.
		for (int w = 0; w < k; w++) {
			const float* m = joints[first[w].joint].mat;
			const kuVec3& o = first[w].offset;
			const float bias = first[w].bias;
			const float in[4] = {bias * o.x, bias * o.y, bias * o.z, bias};
			v.xyz.x += m[0] * in[0] + m[1] * in[1] + m[2] * in[2] + m[3] * in[3];
			v.xyz.y += m[4] * in[0] + m[5] * in[1] + m[6] * in[2] + m[7] * in[3];
			v.xyz.z += m[8] * in[0] + m[9] * in[1] + m[10] * in[2] + m[11] * in[3];
			sorted[w] = first[w];
		}
		v.SetTexCoord(verts[i].s, verts[i].t);

		// stable: equal biases keep their file order
		for (int a = 0; a < k - 1; a++) {
			for (int b = 0; b < k - 1 - a; b++) {
				if (sorted[b + 1].bias > sorted[b].bias) {
					const md5Weight_t tmp = sorted[b];
					sorted[b] = sorted[b + 1];
					sorted[b + 1] = tmp;
				}
			}
		}
		// After sorting, the strongest influences come first and all past the fourth are dropped;
		// the sum covers only those kept, which spreads the lost share over them.
		const int kept = k < 4 ? k : 4;
		float sum = 0.0f;
		for (int j = 0; j < kept; j++) {
			sum += sorted[j].bias;
		}
		int bytes[4] = {0, 0, 0, 0};
		for (int j = 0; j < kept; j++) {
			v.color[j] = (uint8_t)(sorted[j].joint & 0xFF);
			// a sum that is not positive cannot be divided by: the first joint then takes everything
			bytes[j] = sum > 0.0f ? WeightByte(sorted[j].bias, sum) : (j == 0 ? 255 : 0);
		}
		// Truncation loses a little, and the strongest joint gets it back. Biases 0.4, 0.3, 0.2,
		// 0.06 and 0.04 keep four with sum 0.96, giving 106, 79, 53 and 15; the missing 2 makes
		// the first 108. The addition cannot pass 255, since the remainder already counts the
		// first byte.
		const int remainder = 255 - (bytes[0] + bytes[1] + bytes[2] + bytes[3]);
		if (remainder > 0) {
			bytes[0] += remainder;
		}
		for (int j = 0; j < 4; j++) {
			v.color2[j] = (uint8_t)bytes[j];
		}
		for (int j = 0; j < kept; j++) {
			used[sorted[j].joint] = true;
			// Measured from the finished base position to each kept joint; CalculateBounds relies
			// on the largest such distance.
			const float d = (v.xyz - TranslationOf(joints[sorted[j].joint])).Length();
			if (d > maxJointDistance) {
				maxJointDistance = d;
			}
		}
	}

	numUsedJoints = 0;
	for (int j = 0; j < numJoints; j++) {
		numUsedJoints += used[j] ? 1 : 0;
	}
	// At least one byte is requested, so a null result means failure even for a mesh without used
	// joints.
	usedJoints = static_cast<uint8_t*>(Mem_Alloc16(numUsedJoints > 0 ? numUsedJoints : 1, TAG_RENDER_STATIC));
	if (usedJoints == nullptr) {
		Mem_OutOfMemory("kuMD5Mesh::ParseMesh", numUsedJoints);
	}
	for (int j = 0, n = 0; j < numJoints; j++) {
		if (used[j]) {
			usedJoints[n++] = (uint8_t)j;
		}
	}

	deformInfo = R_BuildDeformInfo(numVerts, basePose.Ptr(), numTris * 3, indexes.Ptr(),
	                               material != nullptr && material->UseUnsmoothedTangents());
	// Skinning uses these bytes as indices without a check, so the vertices that were actually
	// built are verified once here. With no joints even the zero in an unused slot is refused.
	for (int i = 0; deformInfo != nullptr && i < deformInfo->numOutputVerts; i++) {
		for (int j = 0; j < 4; j++) {
			if (deformInfo->verts[i].color[j] >= numJoints) {
				parser.Error("Bad joint index");
			}
		}
	}
}

// Boxes the used joints' origins and grows the box by the largest vertex distance: joints at x 0
// and 10 with distance 3 give -3 to 13. No vertex has to be transformed, but the result holds only
// while joints rotate and move; a scaling joint could carry vertices further out.
void kuMD5Mesh::CalculateBounds(const kuJointMat* joints, kuBounds& out) const {
	out = EmptyBounds();
	for (int i = 0; i < numUsedJoints; i++) {
		out.AddPoint(TranslationOf(joints[usedJoints[i]]));
	}
	out[0] -= kuVec3(maxJointDistance, maxJointDistance, maxJointDistance);
	out[1] += kuVec3(maxJointDistance, maxJointDistance, maxJointDistance);
}

// No distance is measured: the first of the three indices in range selects a vertex, and its
// heaviest joint is the answer. Without a usable vertex the answer is joint 0.
int kuMD5Mesh::NearestJoint(int a, int b, int c) const {
	int vertex = -1;
	for (int v : {a, b, c}) {
		if (v >= 0 && v < numVerts) {
			vertex = v;
			break;
		}
	}
	if (vertex < 0 || deformInfo == nullptr || vertex >= deformInfo->numOutputVerts) {
		return 0;
	}
	const kuDrawVert& v = deformInfo->verts[vertex];
	int best = 0;
	int bestWeight = 0;
	for (int j = 0; j < 4; j++) {
		// Strictly greater, so on equal weights the earlier slot wins.
		if (v.color2[j] > bestWeight) {
			bestWeight = v.color2[j];
			best = v.color[j];
		}
	}
	return best;
}

void kuMD5Mesh::UpdateSurface(const renderEntity_s* ent, const kuJointMat* entJoints, const kuJointMat* skinning,
                              modelSurface_t* surf) const {
	(void)ent;
	// deformInfo must not be null here; the caller skips meshes without one.
	AddCounter(tr.frontEndCounters.c_deformedVerts, deformInfo->numOutputVerts);
	AddCounter(tr.frontEndCounters.c_deformedIndexes, deformInfo->numIndexes);
	surf->shader = material;
	srfTriangles_t* tri = surf->geometry;
	// Geometry from an earlier instance is reused only if both counts still match; otherwise its
	// own vertex array would have the wrong size.
	if (tri != nullptr && (tri->numVerts != deformInfo->numOutputVerts || tri->numIndexes != deformInfo->numIndexes)) {
		R_FreeStaticTriSurf(tri);
		tri = nullptr;
	}
	if (tri != nullptr) {
		R_FreeStaticTriSurfVertexCaches(tri);
	} else {
		tri = R_AllocStaticTriSurf();
		surf->geometry = tri;
	}
	// The index and edge arrays stay the mesh's property and are shared by its instances. The flag
	// marks them as borrowed so that they are not freed with this surface.
	tri->borrowedIndexes = true;
	tri->numIndexes = deformInfo->numIndexes;
	tri->indexes = deformInfo->indexes;
	tri->silIndexes = deformInfo->silIndexes;
	tri->numMirroredVerts = deformInfo->numMirroredVerts;
	tri->mirroredVerts = deformInfo->mirroredVerts;
	tri->numDupVerts = deformInfo->numDupVerts;
	tri->dupVerts = deformInfo->dupVerts;
	tri->numSilEdges = deformInfo->numSilEdges;
	tri->silEdges = deformInfo->silEdges;
	tri->dominantTris = deformInfo->dominantTris;
	tri->indexCache = deformInfo->staticIndexCache;
	tri->numVerts = deformInfo->numOutputVerts;
	if (kuRenderModelMD5::r_useGPUSkinning.GetInteger() != 0 && glConfig.hasGpuSkinning) {
		// Vertices left from an earlier CPU pass belong to the surface and must go before the
		// pointer is overwritten, or they would leak.
		if (tri->verts != nullptr && !tri->borrowedVerts) {
			R_FreeStaticTriSurfVerts(tri);
		}
		tri->verts = deformInfo->verts;
		tri->ambientCache = deformInfo->staticAmbientCache;
		tri->shadowCache = deformInfo->staticShadowCache;
		tri->borrowedVerts = true;
	} else {
		// Borrowed vertices are let go, not freed or written to: transforming them in place would
		// change the base pose for every instance.
		if (tri->verts == nullptr || tri->borrowedVerts) {
			tri->verts = nullptr;
			tri->borrowedVerts = false;
			R_AllocStaticTriSurfVerts(tri, deformInfo->numOutputVerts);
			// TransformVertsAndTangents leaves the other vertex fields alone, so a new array gets
			// them from the base pose once.
			memcpy(static_cast<void*>(tri->verts), deformInfo->verts, deformInfo->numOutputVerts * sizeof(kuDrawVert));
		}
		TransformVertsAndTangents(tri->verts, deformInfo->numOutputVerts, deformInfo->verts, skinning);
		tri->borrowedVerts = false;
	}
	tri->tangentsDerived = true;
	// Uses the entity's joints, not the skinning matrices: bounds need joint positions, while
	// skinning matrices only hold movement relative to the default pose.
	CalculateBounds(entJoints, tri->bounds);
}

// ---- model

kuRenderModelMD5::~kuRenderModelMD5() {
	FreeMeshes();
}

void kuRenderModelMD5::FreeMeshes() {
	for (kuMD5Mesh& m : meshes) {
		// Each mesh must release its arrays before the list forgets them.
		m.Free();
	}
	meshes.Clear();
}

void kuRenderModelMD5::InitFromFile(const char* fileName) {
	name = fileName;
	LoadModel();
}

void kuRenderModelMD5::PurgeModel() {
	// also the default cube a missing file left, so that a reload starts without surfaces
	kuRenderModelStatic::PurgeModel();
	joints.Clear();
	defaultPose.Clear();
	FreeMeshes();
}

// Leaves the pose in model space as the file has it; LoadModel makes it relative to the parent
// afterwards.
void kuRenderModelMD5::ParseJoint(kuLexer& parser, int index, kuMD5Joint* joint, kuJointQuat* pose,
                                  kuMD5Joint* jointList) {
	kuToken token;
	parser.ReadToken(&token);
	joint->name = token;
	const int parent = parser.ParseInt();
	// only an earlier joint: its model-space matrix is built, and no joint can be its own ancestor
	if (parent >= index) {
		parser.Error("Invalid parent for joint '%s'", joint->name.c_str());
	}
	joint->parent = parent >= 0 ? &jointList[parent] : nullptr;
	parser.Parse1DMatrix(3, pose->t.ToFloatPtr());
	float q[3];
	parser.Parse1DMatrix(3, q);
	pose->q.x = q[0];
	pose->q.y = q[1];
	pose->q.z = q[2];
	// The file stores three components, and the fourth follows from unit length: (0.6, 0, 0) gives
	// 0.8. fabsf keeps the root real when rounding lifts the sum of squares above 1.
	pose->q.w = sqrtf(fabsf(1.0f - (q[0] * q[0] + q[1] * q[1] + q[2] * q[2])));
	pose->w = 0.0f;
}

void kuRenderModelMD5::LoadModel() {
	kuLexer parser(LEXER_ALLOWPATHNAMES | LEXER_NOSTRINGESCAPES);
	if (!purged) {
		PurgeModel();
	}
	purged = false;
	defaulted = false;
	if (!parser.LoadFile(name.c_str())) {
		MakeDefaultModel();
		return;
	}
	parser.ExpectTokenString("MD5Version");
	const int version = parser.ParseInt();
	if (version != MD5_VERSION) {
		parser.Error("Invalid version %d.  Should be version %d\n", version, MD5_VERSION);
	}
	kuToken token;
	parser.ExpectTokenString("commandline");
	parser.ReadToken(&token);
	parser.ExpectTokenString("numJoints");
	const int num = parser.ParseInt();
	if (num < 0) {
		parser.Error("Invalid size: %d", num);
	}
	if (num > MD5_MAX_JOINTS) {
		parser.Error("Too many joints: %d (at most %d)", num, MD5_MAX_JOINTS);
	}
	// Sized once before any joint is read, because parents are kept as pointers into this list and
	// a later resize could leave them dangling.
	joints.SetNum(num);
	defaultPose.SetNum(num);
	parser.ExpectTokenString("numMeshes");
	const int numMeshes = parser.ParseInt();
	if (numMeshes < 0) {
		parser.Error("Invalid size: %d", numMeshes);
	}

	parser.ExpectTokenString("joints");
	parser.ExpectTokenString("{");
	kuList<kuJointMat> poseMat;
	poseMat.SetNum(num);
	// poseMat keeps each joint in model space while defaultPose is rewritten relative to the
	// parent. Parents come earlier in the list, so their matrix is ready.
	for (int i = 0; i < num; i++) {
		ParseJoint(parser, i, &joints[i], &defaultPose[i], joints.Ptr());
		const kuMat3 m = defaultPose[i].q.ToMat3();
		poseMat[i] = JointFromRotation(m, defaultPose[i].t);
		if (joints[i].parent != nullptr) {
			const int p = (int)(joints[i].parent - joints.Ptr());
			const kuMat3 mp = RotationOf(poseMat[p]);
			const kuMat3 mpt = Transposed(mp);
			// Multiplying by the transposed parent rotation on the right removes the parent's
			// turn. For an unrotated parent at (10, 0, 0), a child at (12, 0, 0) gets the relative
			// translation (2, 0, 0).
			defaultPose[i].q = Times(m, mpt).ToQuat();
			defaultPose[i].t = RowTimes(defaultPose[i].t - TranslationOf(poseMat[p]), mpt);
		}
	}
	parser.ExpectTokenString("}");

	// Rounded up to an even count: 71 joints give 72 matrices, 72 stay 72. ReadMD5Section expects
	// the same rounding.
	inverseDefaultPose.SetNum((num + 1) & ~1);
	for (int i = 0; i < num; i++) {
		kuJointMat& inv = inverseDefaultPose[i];
		const float* m = poseMat[i].mat;
		for (int r = 0; r < 3; r++) {
			for (int c = 0; c < 3; c++) {
				// The transpose inverts the rotation, and the translation below is the old one
				// turned back and negated. This shortcut holds because the matrix has no scale,
				// being built from a quaternion.
				inv.mat[r * 4 + c] = m[c * 4 + r];
			}
		}
		const kuVec3 t = TranslationOf(poseMat[i]);
		for (int k = 0; k < 3; k++) {
			inv.mat[k * 4 + 3] = -(inv.mat[k * 4 + 0] * t[0] + inv.mat[k * 4 + 1] * t[1] + inv.mat[k * 4 + 2] * t[2]);
		}
	}
	// The padding entry repeats the last joint so that it holds defined values; an odd count means
	// there is a last joint.
	if ((num & 1) != 0) {
		inverseDefaultPose[num] = inverseDefaultPose[num - 1];
	}

	// meshes are listed one by one, so that a count the file does not hold allocates nothing
	for (int i = 0; i < numMeshes; i++) {
		parser.ExpectTokenString("mesh");
		meshes.Append(kuMD5Mesh());
		// Indexed again after the append, which may have moved the list. Model-space matrices are
		// passed because base vertices are in model space.
		meshes[i].ParseMesh(parser, num, poseMat.Ptr());
	}

	// The default pose's bounds, which Bounds returns when no entity is given.
	bounds = EmptyBounds();
	for (const kuMD5Mesh& m : meshes) {
		kuBounds b;
		m.CalculateBounds(poseMat.Ptr(), b);
		bounds.AddBounds(b);
	}
	// With no buffer to fill, this call only fetches the file's time stamp.
	fileSystem->ReadFile(name.c_str(), nullptr, &timeStamp);
	common->UpdateLevelLoadPacifier();
}

void kuRenderModelMD5::TouchData() {
	for (kuMD5Mesh& m : meshes) {
		// The pointer is replaced by whatever the declaration manager now returns for the same
		// name.
		m.material = declManager->FindMaterial(m.material != nullptr ? m.material->GetName() : "", true);
	}
}

int kuRenderModelMD5::Memory() const {
	int total = (int)sizeof(*this);
	total += defaultPose.Num() * (int)sizeof(kuJointQuat);
	total += joints.Num() * (int)sizeof(kuMD5Joint);
	total += meshes.Num() * (int)sizeof(kuMD5Mesh);
	for (const kuMD5Joint& j : joints) {
		// Longer names have a buffer of their own; shorter ones count as part of the joint record
		// added above.
		if (j.name.GetAlloced() > kuStr::STR_ALLOC_BASE) {
			total += j.name.GetAlloced();
		}
	}
	for (const kuMD5Mesh& m : meshes) {
		total += m.numUsedJoints + R_DeformInfoMemoryUsed(m.deformInfo) + (int)sizeof(void*);
	}
	return total;
}

void kuRenderModelMD5::Print() const {
	common->Printf("%s\n", name.c_str());
	common->Printf("Dynamic model.\n");
	common->Printf("Generated smooth normals.\n");
	common->Printf("    verts  tris weights material\n");
	int verts = 0;
	int tris = 0;
	for (int i = 0; i < meshes.Num(); i++) {
		const kuMD5Mesh& m = meshes[i];
		verts += m.numVerts;
		tris += m.numTris;
		common->Printf("%2i: %5i %5i %s\n", i, m.numVerts, m.numTris,
		               m.material != nullptr ? m.material->GetName() : "<no material>");
	}
	common->Printf("-----\n");
	common->Printf("%4i verts.\n", verts);
	common->Printf("%4i tris.\n", tris);
	common->Printf("%4i joints.\n", joints.Num());
}

void kuRenderModelMD5::List() const {
	int verts = 0;
	int tris = 0;
	for (const kuMD5Mesh& m : meshes) {
		verts += m.numVerts;
		tris += m.numTris;
	}
	common->Printf(" %4ik %3i %4i %4i %s(MD5)", Memory() / 1024, meshes.Num(), verts, tris, name.c_str());
	if (defaulted) {
		common->Printf(" (DEFAULTED)");
	}
	common->Printf("\n");
}

kuBounds kuRenderModelMD5::Bounds(const renderEntity_s* ent) const {
	// A posed entity carries its own bounds, which are trusted as given and not recomputed from
	// its joints.
	return ent != nullptr ? ent->bounds : bounds;
}

jointHandle_t kuRenderModelMD5::GetJointHandle(const char* jointName) const {
	for (int i = 0; i < joints.Num(); i++) {
		// Case is ignored and the first match wins; -1 means no such joint, which GetJointName
		// answers with a placeholder text.
		if (joints[i].name.Icmp(jointName) == 0) {
			return i;
		}
	}
	return -1;
}

const char* kuRenderModelMD5::GetJointName(jointHandle_t handle) const {
	if (handle < 0 || handle >= joints.Num()) {
		return "<invalid joint>";
	}
	return joints[handle].name.c_str();
}

int kuRenderModelMD5::NearestJoint(int surfaceNum, int a, int b, int c) const {
	if (surfaceNum > meshes.Num()) {
		common->Error("kuRenderModelMD5::NearestJoint: surfaceNum > meshes.Num()");
	}
	// The number is a surface position in the instance, not a mesh index. If mesh 1 of three was
	// skipped in a new instance, mesh 2 is surface 1, so the number noted at instantiation is
	// searched for. Skipped meshes hold -1.
	for (const kuMD5Mesh& m : meshes) {
		if (m.SurfaceNum() == surfaceNum) {
			return m.NearestJoint(a, b, c);
		}
	}
	return 0;
}

// ---- instances

kuRenderModel* kuRenderModelMD5::InstantiateDynamicModel(const renderEntity_s* ent, const viewDef_t* view,
                                                         kuRenderModel* cachedModel) {
	// This call owns cachedModel from here on: it is either updated and returned or deleted, on
	// the early exits and after an exception too. The caller must not use the old pointer
	// afterwards.
	if (cachedModel != nullptr && !r_useCachedDynamicModels.GetBool()) {
		delete cachedModel;
		cachedModel = nullptr;
	}
	if (purged) {
		// loading here would change the model under the other entities' jobs
		common->DWarning("model %s instantiated while purged", name.c_str());
		delete cachedModel;
		return nullptr;
	}
	if (ent->jointMats == nullptr) {
		common->Printf("kuRenderModelMD5::InstantiateDynamicModel: NULL joints on renderEntity for '%s'\n",
		               name.c_str());
		delete cachedModel;
		return nullptr;
	}
	// The skinning loop below reads one entity matrix per model joint, so a shorter array would be
	// overrun.
	if (ent->jointCount != joints.Num()) {
		common->Printf(
		    "kuRenderModelMD5::InstantiateDynamicModel: renderEntity has different number of joints than model for "
		    "'%s'\n",
		    name.c_str());
		delete cachedModel;
		return nullptr;
	}
	AddCounter(tr.frontEndCounters.c_generateMd5, 1);

	kuRenderModelStatic* staticModel;
	if (cachedModel != nullptr) {
		staticModel = static_cast<kuRenderModelStatic*>(cachedModel);
	} else {
		staticModel = new kuRenderModelStatic;
		staticModel->InitEmpty(MD5_SNAPSHOT_NAME);
	}
	try {
		// Bounds are gathered anew from the surfaces below; a reused model would otherwise keep
		// its earlier pose's extent.
		staticModel->bounds = EmptyBounds();
		if (r_showSkel.GetInteger() != 0) {
			if (view != nullptr &&
			    (!r_skipSuppress.GetBool() || ent->hideInViewId == 0 || ent->hideInViewId != view->viewParms.viewId)) {
				DrawJoints(ent, view);
			}
			// A value of 1 shows the skeleton together with the mesh; above 1 the model is emptied
			// and returned without surfaces.
			if (r_showSkel.GetInteger() > 1) {
				staticModel->InitEmpty(MD5_SNAPSHOT_NAME);
				return staticModel;
			}
		}
		// Allocated once per instance and refilled on each pose. For 71 joints, 72 matrices of 48
		// bytes make 3456, which an alignment of 256 rounds up to 3584.
		if (staticModel->skinningJoints == nullptr) {
			staticModel->numSkinningJoints = (joints.Num() + 1) & ~1;
			int bytes = staticModel->numSkinningJoints * (int)sizeof(kuJointMat);
			const int align = glConfig.uniformBufferAlignment;
			if (align > 0) {
				bytes = (bytes + align - 1) / align * align;
			}
			staticModel->skinningJoints =
			    static_cast<kuJointMat*>(Mem_ClearedAlloc(bytes > 0 ? bytes : 16, TAG_RENDER_STATIC));
			if (staticModel->skinningJoints == nullptr) {
				Mem_OutOfMemory("kuRenderModelMD5::InstantiateDynamicModel", bytes);
			}
			staticModel->skinningJointsBuffer = 0;
		}
		for (int i = 0; i < joints.Num(); i++) {
			// The inverse default pose takes a base vertex into the joint's space, and the
			// entity's joint brings it out again in the current pose.
			staticModel->skinningJoints[i] = SkinningMatrix(ent->jointMats[i], inverseDefaultPose[i]);
		}
		for (int i = 0; i < meshes.Num(); i++) {
			const kuMD5Mesh& mesh = meshes[i];
			// a mesh a failed reload left unfinished draws nothing
			const kuMaterial* shader = mesh.deformInfo == nullptr
			                               ? nullptr
			                               : R_RemapShaderBySkin(mesh.material, ent->customSkin, ent->customMaterial);
			// A mesh is dropped when the skin leaves it no material, or when it is neither drawn
			// nor able to cast a shadow. An undrawn one still gets geometry if shadows are forced
			// or not switched off.
			if (shader == nullptr || (!shader->IsDrawn() && (shader->GetFlags() & MATFLAG_FORCE_SHADOWS) == 0 &&
			                          (shader->GetFlags() & MATFLAG_NO_SHADOWS) != 0)) {
				// A reused model may still have this mesh's surface from an earlier skin, so it is
				// removed and the mesh marked as absent.
				staticModel->DeleteSurfaceWithId(i);
				meshes[i].SetSurfaceNum(-1);
				continue;
			}
			int surfaceNum;
			modelSurface_t* surf;
			// The surface id is the mesh index, which stays the same while positions shift as
			// other meshes come and go.
			if (staticModel->FindSurfaceWithId(i, surfaceNum)) {
				surf = &staticModel->surfaces[surfaceNum];
			} else {
				surfaceNum = staticModel->NumSurfaces();
				modelSurface_t added = {i, nullptr, nullptr};
				staticModel->surfaces.Append(added);
				// Taken after the append, since growing the list may move its surfaces.
				surf = &staticModel->surfaces[surfaceNum];
			}
			meshes[i].SetSurfaceNum(surfaceNum);
			mesh.UpdateSurface(ent, ent->jointMats, staticModel->skinningJoints, surf);
			// Links the geometry to the model holding its joint matrices; borrowed base-pose
			// vertices cannot be posed without them.
			surf->geometry->skinningModel = staticModel;
			staticModel->bounds.AddBounds(surf->geometry->bounds);
		}
	} catch (...) {
		delete staticModel;
		throw;
	}
	return staticModel;
}

void kuRenderModelMD5::DrawJoints(const renderEntity_s* ent, const viewDef_t* view) const {
	kuRenderWorld* world = common->RW();
	if (world == nullptr) {
		return;
	}
	const kuMat3& axis = ent->axis;
	// Model space to world: turned by the entity's axis, then moved to its origin.
	auto place = [&](const kuVec3& p) { return ent->origin + RowTimes(p, axis); };
	for (int i = 0; i < ent->jointCount; i++) {
		const kuJointMat& j = ent->jointMats[i];
		const kuVec3 pos = place(TranslationOf(j));
		if (i < joints.Num() && joints[i].parent != nullptr) {
			const int p = (int)(joints[i].parent - joints.Ptr());
			world->DebugLine(colorWhite, place(TranslationOf(ent->jointMats[p])), pos, 0, false);
		}
		const kuVec4* colors[3] = {&colorRed, &colorGreen, &colorBlue};
		for (int c = 0; c < 3; c++) {
			// Column c of the joint is its own axis c, drawn two units long in red, green or blue.
			const kuVec3 a(j.mat[0 * 4 + c], j.mat[1 * 4 + c], j.mat[2 * 4 + c]);
			world->DebugLine(*colors[c], pos, pos + RowTimes(a * 2.0f, axis), 0, false);
		}
	}
	kuBounds turned;
	// Turned about zero and not moved, because DebugBounds gets the entity's origin separately.
	turned.FromTransformedBounds(ent->bounds, vec3_origin, axis);
	world->DebugBounds(colorMagenta, turned, ent->origin, 0);
	if (r_jointNameScale.GetFloat() != 0.0f) {
		kuBounds near = turned;
		near.ExpandSelf(128.0f);
		// Names appear only while the viewer is within the box grown by 128 units. The box is
		// relative to the entity, so the view origin is made relative as well.
		if (near.ContainsPoint(view->viewParms.viewOrigin - ent->origin)) {
			for (int i = 0; i < ent->jointCount && i < joints.Num(); i++) {
				const kuVec3 pos = place(TranslationOf(ent->jointMats[i])) + kuVec3(0, 0, r_jointNameOffset.GetFloat());
				world->DrawTextA(joints[i].name.c_str(), pos, r_jointNameScale.GetFloat(), colorWhite,
				                 view->viewParms.viewAxis, 1, 0, false);
			}
		}
	}
}

// ---- compiled cache

namespace {

// Bytes of one mesh entry without its arrays: the material's length, 11 counts and the distance.
const int MD5_CACHE_MIN_MESH_BYTES = 4 + 4 * 11;

template <class T>
T* AllocArray(int count) {
	// The size is computed in 64 bits. The memory is neither constructed nor cleared, so the
	// caller must fill each element before it is used.
	T* p = static_cast<T*>(Mem_Alloc16((uint64_t)count * sizeof(T), TAG_RENDER_STATIC));
	if (p == nullptr) {
		Mem_OutOfMemory("kuRenderModelMD5::LoadBinaryModel", (uint64_t)count * sizeof(T));
	}
	return p;
}

}  // namespace

void kuRenderModelMD5::WriteBinaryModel(kuFile* file, int64_t* sourceTimeStamp) const {
	(void)sourceTimeStamp;
	// The base model's section comes first, then the magic, joints, poses and meshes.
	// ReadMD5Section reads the same order with no field tags, so a change on one side must be made
	// on the other.
	kuRenderModelStatic::WriteBinaryModel(file, nullptr);
	if (file == nullptr) {
		return;
	}
	kuBinaryWriter w(file);
	w.Raw(MD5_CACHE_MAGIC, 4);
	w.Int(joints.Num());
	for (const kuMD5Joint& j : joints) {
		w.String(j.name.c_str());
		// The parent pointer is stored as a list index because an address means nothing in a later
		// run; -1 marks a root.
		w.Int(j.parent != nullptr ? (int)(j.parent - joints.Ptr()) : -1);
	}
	w.Int(defaultPose.Num());
	for (const kuJointQuat& q : defaultPose) {
		w.Float(q.q.x);
		w.Float(q.q.y);
		w.Float(q.q.z);
		w.Float(q.q.w);
		// The translation goes through the file's own vector call, and the reader takes it with
		// LittleFloat, unlike the quaternion before it.
		file->WriteVec3(q.t);
	}
	w.Int(inverseDefaultPose.Num());
	for (const kuJointMat& m : inverseDefaultPose) {
		for (float f : m.mat) {
			w.Float(f);
		}
	}
	w.Int(meshes.Num());
	for (const kuMD5Mesh& m : meshes) {
		// A mesh without deform data is written with zero counts and therefore no arrays.
		static const deformInfo_t none = {};
		const char* material = m.material != nullptr ? m.material->GetName() : nullptr;
		w.String(material != nullptr ? material : "");
		w.Int(m.numVerts);
		w.Int(m.numTris);
		w.Int(m.numUsedJoints);
		w.Raw(m.usedJoints, m.numUsedJoints);
		w.Float(m.maxJointDistance);
		const deformInfo_t* d = m.deformInfo != nullptr ? m.deformInfo : &none;
		w.Int(d->numSourceVerts);
		w.Int(d->numOutputVerts);
		w.Int(d->numIndexes);
		w.Int(d->numMirroredVerts);
		w.Int(d->numDupVerts);
		w.Int(d->numSilEdges);
		for (int i = 0; i < d->numOutputVerts; i++) {
			const kuDrawVert& v = d->verts[i];
			w.Float(v.xyz.x);
			w.Float(v.xyz.y);
			w.Float(v.xyz.z);
			w.Short(v.st[0]);
			w.Short(v.st[1]);
			w.Raw(v.normal, 4);
			w.Raw(v.tangent, 4);
			w.Raw(v.color, 4);
			w.Raw(v.color2, 4);
		}
		for (int i = 0; i < d->numIndexes; i++) {
			w.Short(d->indexes[i]);
		}
		for (int i = 0; i < d->numIndexes; i++) {
			w.Short(d->silIndexes[i]);
		}
		for (int i = 0; i < d->numMirroredVerts; i++) {
			w.Int(d->mirroredVerts[i]);
		}
		// Entries come in pairs, so twice the count is written.
		for (int i = 0; i < d->numDupVerts * 2; i++) {
			w.Int(d->dupVerts[i]);
		}
		for (int i = 0; i < d->numSilEdges; i++) {
			w.Short(d->silEdges[i].tri1);
			w.Short(d->silEdges[i].tri2);
			w.Short(d->silEdges[i].vert1);
			w.Short(d->silEdges[i].vert2);
		}
		w.Int(m.SurfaceNum());
	}
}

bool kuRenderModelMD5::LoadBinaryModel(kuFile* file, const int64_t sourceTimeStamp) {
	// whatever a refused cache left is replaced by the source load, which purges first
	if (!kuRenderModelStatic::LoadBinaryModel(file, sourceTimeStamp)) {
		return false;
	}
	// Cleared because InstantiateDynamicModel refuses a purged model.
	purged = false;
	uint8_t magic[4];
	kuBinaryReader r(file);
	if (!r.Raw(magic, 4) || memcmp(magic, MD5_CACHE_MAGIC, 4) != 0) {
		return false;
	}
	return ReadMD5Section(file);
}

// Every count is checked against the bytes left and every index against what it names, so that a damaged
// cache answers false instead of forming pointers outside the arrays.
bool kuRenderModelMD5::ReadMD5Section(kuFile* file) {
	kuBinaryReader r(file);
	int32_t num;
	// A joint takes at least 8 bytes, a name length and a parent. Checking that before sizing the
	// list keeps a damaged count from causing a large allocation.
	if (!r.Int(num) || num < 0 || num > MD5_MAX_JOINTS || !r.Holds(num, 8)) {
		return false;
	}
	joints.SetNum(num);
	for (int i = 0; i < num; i++) {
		int32_t parent;
		// Same rule as in the text load: a parent must come earlier, which excludes cycles, and a
		// negative one means a root.
		if (!r.String(joints[i].name) || !r.Int(parent) || parent >= i) {
			return false;
		}
		joints[i].parent = parent >= 0 ? &joints[parent] : nullptr;
	}
	int32_t count;
	// Seven floats per pose make the 28 bytes; the pose's own w is not stored and is set to zero
	// as ParseJoint does.
	if (!r.Int(count) || count != num || !r.Holds(count, 28)) {
		return false;
	}
	defaultPose.SetNum(num);
	for (kuJointQuat& q : defaultPose) {
		if (!r.Float(q.q.x) || !r.Float(q.q.y) || !r.Float(q.q.z) || !r.Float(q.q.w) || !r.LittleFloat(q.t.x) ||
		    !r.LittleFloat(q.t.y) || !r.LittleFloat(q.t.z)) {
			return false;
		}
		q.w = 0.0f;
	}
	const int numInverse = (num + 1) & ~1;
	if (!r.Int(count) || count != numInverse || !r.Holds(count, 48)) {
		return false;
	}
	inverseDefaultPose.SetNum(numInverse);
	for (kuJointMat& m : inverseDefaultPose) {
		for (float& f : m.mat) {
			if (!r.Float(f)) {
				return false;
			}
		}
	}
	if ((num & 1) != 0) {
		inverseDefaultPose[num] = inverseDefaultPose[num - 1];
	}
	int32_t numMeshes;
	if (!r.Int(numMeshes) || numMeshes < 0 || !r.Holds(numMeshes, MD5_CACHE_MIN_MESH_BYTES)) {
		return false;
	}
	meshes.SetNum(numMeshes);
	// All meshes are blanked before the first is read, so that a refusal part way leaves no stale
	// pointers in the later ones.
	for (kuMD5Mesh& m : meshes) {
		m = kuMD5Mesh();
	}
	for (kuMD5Mesh& m : meshes) {
		kuStr material;
		if (!r.String(material)) {
			return false;
		}
		// a mesh must have a material: a nameless one gets the default
		m.material = declManager->FindMaterial(material.c_str(), true);
		int32_t numUsed;
		if (!r.Int(m.numVerts) || !r.Int(m.numTris) || !r.Int(numUsed) || m.numVerts < 0 || m.numTris < 0 ||
		    numUsed < 0 || numUsed > num || !r.Holds(numUsed, 1)) {
			return false;
		}
		m.usedJoints = AllocArray<uint8_t>(numUsed > 0 ? numUsed : 1);
		m.numUsedJoints = numUsed;
		if (!r.Raw(m.usedJoints, numUsed)) {
			return false;
		}
		for (int i = 0; i < numUsed; i++) {
			// CalculateBounds indexes the entity's joints with these bytes unchecked.
			if (m.usedJoints[i] >= num) {
				return false;
			}
		}
		if (!r.Float(m.maxJointDistance)) {
			return false;
		}
		deformInfo_t* d = static_cast<deformInfo_t*>(Mem_ClearedAlloc(sizeof(deformInfo_t), TAG_RENDER_STATIC));
		if (d == nullptr) {
			Mem_OutOfMemory("kuRenderModelMD5::LoadBinaryModel", sizeof(deformInfo_t));
		}
		// Attached while still zeroed, so that whatever gets allocated before a refusal is
		// reachable through the mesh and released with it.
		m.deformInfo = d;
		int32_t counts[6];
		for (int32_t& c : counts) {
			if (!r.Int(c) || c < 0) {
				return false;
			}
		}
		d->numSourceVerts = counts[0];
		d->numOutputVerts = counts[1];
		d->numIndexes = counts[2];
		d->numMirroredVerts = counts[3];
		d->numDupVerts = counts[4];
		d->numSilEdges = counts[5];
		// These limits also keep the doubled and multiplied counts below within range. A triangle
		// has three edges, so there can be no more edges than indices.
		if (d->numSourceVerts > d->numOutputVerts || d->numOutputVerts > MAX_TRISURF_VERTS || d->numIndexes % 3 != 0 ||
		    d->numIndexes / 3 > MAX_TRISURF_TRIANGLES || d->numMirroredVerts > d->numOutputVerts ||
		    d->numDupVerts > d->numOutputVerts || d->numSilEdges > d->numIndexes) {
			return false;
		}
		// A vertex takes 32 bytes, an index 4 over the two lists, a duplicate pair 8, an edge 8,
		// and the surface number the last 4. 100 vertices, 300 indices and 150 edges need 5604
		// bytes, all checked before any array is allocated.
		const int64_t arrayBytes = (int64_t)d->numOutputVerts * 32 + (int64_t)d->numIndexes * 4 +
		                           (int64_t)d->numMirroredVerts * 4 + (int64_t)d->numDupVerts * 8 +
		                           (int64_t)d->numSilEdges * 8 + 4;
		if (arrayBytes > r.BytesLeft()) {
			return false;
		}
		if (d->numOutputVerts > 0) {
			d->verts = AllocArray<kuDrawVert>(d->numOutputVerts);
			for (int i = 0; i < d->numOutputVerts; i++) {
				kuDrawVert& v = d->verts[i];
				if (!r.Float(v.xyz.x) || !r.Float(v.xyz.y) || !r.Float(v.xyz.z) || !r.Short(v.st[0]) ||
				    !r.Short(v.st[1]) || !r.Raw(v.normal, 4) || !r.Raw(v.tangent, 4) || !r.Raw(v.color, 4) ||
				    !r.Raw(v.color2, 4)) {
					return false;
				}
				for (int j = 0; j < 4; j++) {
					if (v.color[j] >= num) {
						return false;
					}
				}
			}
		}
		if (d->numIndexes > 0) {
			d->indexes = AllocArray<uint16_t>(d->numIndexes);
			d->silIndexes = AllocArray<uint16_t>(d->numIndexes);
			// The draw indices come first and then the silhouette indices, as two separate runs in
			// the order they were written.
			for (uint16_t* list : {d->indexes, d->silIndexes}) {
				for (int i = 0; i < d->numIndexes; i++) {
					if (!r.Short(list[i]) || list[i] >= d->numOutputVerts) {
						return false;
					}
				}
			}
		}
		if (d->numMirroredVerts > 0) {
			d->mirroredVerts = AllocArray<int>(d->numMirroredVerts);
			for (int i = 0; i < d->numMirroredVerts; i++) {
				if (!r.Int(d->mirroredVerts[i]) || d->mirroredVerts[i] < 0 ||
				    d->mirroredVerts[i] >= d->numOutputVerts) {
					return false;
				}
			}
		}
		if (d->numDupVerts > 0) {
			d->dupVerts = AllocArray<int>(d->numDupVerts * 2);
			for (int i = 0; i < d->numDupVerts * 2; i++) {
				if (!r.Int(d->dupVerts[i]) || d->dupVerts[i] < 0 || d->dupVerts[i] >= d->numOutputVerts) {
					return false;
				}
			}
		}
		if (d->numSilEdges > 0) {
			d->silEdges = AllocArray<silEdge_t>(d->numSilEdges);
			const int numTriangles = d->numIndexes / 3;
			for (int i = 0; i < d->numSilEdges; i++) {
				silEdge_t& e = d->silEdges[i];
				// tri2 may equal the triangle count, one past the last triangle, while tri1 must
				// name a real one. Code following tri2 has to allow for that value.
				if (!r.Short(e.tri1) || !r.Short(e.tri2) || !r.Short(e.vert1) || !r.Short(e.vert2) ||
				    e.tri1 >= numTriangles || e.tri2 > numTriangles || e.vert1 >= d->numOutputVerts ||
				    e.vert2 >= d->numOutputVerts) {
					return false;
				}
			}
		}
		int32_t surfaceNum;
		if (!r.Int(surfaceNum)) {
			return false;
		}
		m.SetSurfaceNum(surfaceNum);
	}
	// the copies the text load makes, without which a GPU-skinned instance's shadow draws nothing; only a whole
	// cache takes static buffer space, which is not given back until the buffers are rebuilt
	for (kuMD5Mesh& m : meshes) {
		if (!R_CreateDeformInfoStaticCopies(m.deformInfo)) {
			Mem_OutOfMemory("kuRenderModelMD5::LoadBinaryModel",
			                (uint64_t)m.deformInfo->numOutputVerts * 2 * sizeof(kuShadowVertSkinned));
		}
	}
	return true;
}
