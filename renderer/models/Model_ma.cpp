// Reader of Maya ASCII scenes: a walk over the node commands with the engine's parser.

#include "renderer/models/Model_ma.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>

#include "framework/Common.h"
#include "framework/files/FileSystem.h"
#include "kulib/Heap.h"
#include "kulib/Lexer.h"
#include "kulib/Parser.h"
#include "kulib/Str.h"
#include "kulib/math/Math.h"
#include "renderer/models/ColorByte.h"

namespace {

// Reads Maya ASCII text in one pass and builds a model of meshes, transforms, textures and shading
// nodes, linked by name. MA_Parse dispatches createNode and connectAttr commands; the node readers
// share maGlobal, so only one parse may run at a time. Names are looked up as soon as they are
// met, so a node must come before whatever refers to it. A mesh is checked and finished when its
// node ends, while materials and transforms wait until the whole text is read. Errors are thrown
// as kuException, and the model owns its records from the start so that MA_Free can release a
// half-built one.
constexpr memTag_t MA_TAG = TAG_RENDER_STATIC;

// State of the running parse, zeroed when MA_Parse starts. The model and the file name are plain
// pointers that nothing here frees, and currentObject is the mesh whose attributes the MA_Parse*
// mesh readers fill.
struct maGlobal_t {
	bool verbose;
	maModel_s* model;
	maMeshObject_t* currentObject;
	const char* fileName;
	int textLength;
};

maGlobal_t maGlobal;

struct maNodeHeader_t {
	char name[128];
	char parent[128];
};

// For setAttr -s 8 ".vt[0:7]" the size is 8 and the name is ".vt[0:7]". The size is 0 when the
// attribute has no -s.
struct maAttribHeader_t {
	char name[128];
	int size;
};

// Does not return, so callers can use a value right after its check. The message is cut to fit the
// buffer.
[[noreturn]] void Throw(const char* what) {
	char text[1200];
	snprintf(text, sizeof(text), "Maya Loader '%s': %s", maGlobal.fileName, what);
	throw kuException(text);
}

// The memory comes back zeroed and no constructor runs, so a field whose neutral value is not zero
// must be set by the caller, as materialIndex and scaling are.
template <typename T>
T* NewRecord() {
	T* record = static_cast<T*>(Mem_ClearedAlloc(sizeof(T), MA_TAG));
	if (record == nullptr) {
		Mem_OutOfMemory("Maya record", sizeof(T));
	}
	return record;
}

// A node record the model owns from the start, so that an error later frees it.
template <typename T>
T* NewNodeRecord() {
	// The slot comes before the record: if growing the list throws, no record exists yet that
	// could be lost.
	const int slot = maGlobal.model->nodeRecords.Append(nullptr);
	T* record = NewRecord<T>();
	maGlobal.model->nodeRecords[slot] = record;
	return record;
}

template <typename T>
T* NewArray(int count) {
	// An empty list stays null with a count of 0, and CheckRange then refuses every range, so the
	// null pointer is not indexed.
	if (count <= 0) {
		return nullptr;
	}
	T* a = static_cast<T*>(Mem_ClearedAlloc(sizeof(T) * (uint64_t)count, MA_TAG));
	if (a == nullptr) {
		Mem_OutOfMemory("Maya list", sizeof(T) * (uint64_t)count);
	}
	return a;
}

// Any of these commands ends the attributes of the node before it, since setAttr lines name no
// node of their own.
bool IsNodeComplete(const kuToken& token) {
	return token.Icmp("createNode") == 0 || token.Icmp("connectAttr") == 0 || token.Icmp("select") == 0;
}

// Reads the rest of a createNode line up to its semicolon. For createNode mesh -n "boxShape" -p
// "box"; the name is "boxShape" and the parent "box". Other options are passed over, and a missing
// one leaves an empty string.
void MA_ParseNodeHeader(kuParser& parser, maNodeHeader_t* header) {
	memset(header, 0, sizeof(*header));
	kuToken token;
	while (parser.ReadToken(&token)) {
		if (token == ";") {
			break;
		}
		if (token == "-") {
			parser.ReadToken(&token);
			if (token.Icmp("n") == 0) {
				parser.ReadToken(&token);
				kuStr::Copynz(header->name, token.c_str(), sizeof(header->name));
			} else if (token.Icmp("p") == 0) {
				parser.ReadToken(&token);
				kuStr::Copynz(header->parent, token.c_str(), sizeof(header->parent));
			}
		}
	}
}

// Reads what follows setAttr up to and including the attribute name, leaving the parser at the
// values or at a -type option.
bool MA_ParseAttribHeader(kuParser& parser, maAttribHeader_t* header) {
	memset(header, 0, sizeof(*header));
	kuToken token;
	parser.ReadToken(&token);
	if (token == "-") {
		parser.ReadToken(&token);
		if (token.Icmp("s") == 0) {
			header->size = parser.ParseInt();
			// each entry takes at least a character of the file: a larger count is damage, and would be allocated
			if (header->size > maGlobal.textLength) {
				Throw("Index out of range.");
			}
			parser.ReadToken(&token);
		}
	}
	kuStr::Copynz(header->name, token.c_str(), sizeof(header->name));
	return true;
}

// The quoted name arrives as a single token, so a second parser takes it apart. "[4:9]" gives 4
// and 9, and "[4]" gives 4 for both. False means there is no bracket, as when an attribute only
// announces its size; first and last are then unset. The numbers are not checked here.
bool MA_ParseHeaderIndex(const maAttribHeader_t* header, int& first, int& last, const char* kind, const char* skipTo) {
	kuParser p(header->name, (int)strlen(header->name), kind, LEXER_NOSTRINGCONCAT);
	if (skipTo != nullptr && !p.SkipUntilString(skipTo)) {
		return false;
	}
	if (!p.SkipUntilString("[")) {
		return false;
	}
	first = p.ParseInt();
	kuToken token;
	p.ReadToken(&token);
	if (token == "]") {
		last = first;
	} else {
		last = p.ParseInt();
	}
	return true;
}

// Swaps the second and third components, so the file's y lands in z. The sign is left to the
// caller, because positions need y negated while scales do not.
kuVec3 MA_ReadVec3(kuParser& parser) {
	if (!parser.SkipUntilString("double3")) {
		Throw("Invalid Vec3");
	}
	const float a = parser.ParseFloat();
	const float b = parser.ParseFloat();
	const float c = parser.ParseFloat();
	return kuVec3(a, c, b);
}

// Skips "-type <word>" when it comes next.
void SkipType(kuParser& parser, const char* word) {
	kuToken dash, type;
	if (!parser.ReadToken(&dash)) {
		return;
	}
	if (dash == "-" && parser.ReadToken(&type)) {
		if (type.Icmp("type") == 0) {
			parser.SkipUntilString(word);
			return;
		}
		// Tokens go back in reverse order so that the dash is read first again. This matters when
		// the list starts with a negative number: for -0.5 both the dash and 0.5 must be there for
		// ParseFloat.
		parser.UnreadToken(&type);
	}
	parser.UnreadToken(&dash);
}

// The range of an entry list; entries past the array the first attribute of the kind sized are refused.
void CheckRange(int first, int last, int count) {
	if (first < 0 || last < first || last >= count) {
		Throw("Index out of range.");
	}
}

// Reads tokens to the end of the node, putting the end back.
template <typename Handler>
void NodeLoop(kuParser& parser, Handler handle) {
	// The handler may read further tokens itself. The ending command is put back so that MA_Parse
	// sees it and dispatches it.
	kuToken token;
	while (parser.ReadToken(&token)) {
		if (IsNodeComplete(token)) {
			parser.UnreadToken(&token);
			return;
		}
		handle(token);
	}
}

void MA_ParseTransform(kuParser& parser) {
	maNodeHeader_t header;
	maTransformNode_t* transform = NewNodeRecord<maTransformNode_t>();
	// The record starts zeroed, and a scale of zero would collapse every point below a transform
	// that has no .s attribute.
	transform->scaling.Set(1, 1, 1);
	MA_ParseNodeHeader(parser, &header);
	NodeLoop(parser, [&](const kuToken& token) {
		if (token.Icmp("setAttr") != 0) {
			return;
		}
		kuToken attr;
		parser.ReadToken(&attr);
		if (attr.Icmp(".t") == 0) {
			transform->translation = MA_ReadVec3(parser);
			// Together with the swap in MA_ReadVec3 this gives the same mapping as vertices get: a
			// translation of (1, 2, 3) becomes (1, -3, 2).
			transform->translation.y = -transform->translation.y;
		} else if (attr.Icmp(".r") == 0) {
			transform->rotation = MA_ReadVec3(parser);
		} else if (attr.Icmp(".s") == 0) {
			transform->scaling = MA_ReadVec3(parser);
		} else {
			parser.SkipRestOfLine();
		}
	});
	// The parent is looked up before this transform is registered, so it can only be an earlier
	// record. Parent chains therefore have no loops, which the walk in MA_ApplyTransformation
	// relies on. An unknown parent leaves the transform at the root.
	maTransformNode_t** parent = nullptr;
	if (header.parent[0] != 0 && maGlobal.model->transformNodes.Get(header.parent, &parent)) {
		transform->parent = *parent;
	}
	maGlobal.model->transformNodes.Set(header.name, transform);
}

void MA_ParseVertex(kuParser& parser, const maAttribHeader_t* header) {
	maMeshData_t& mesh = maGlobal.currentObject->mesh;
	// The first attribute of the kind carries the size of the whole list, while later ones may
	// bring only a further range. Allocation therefore happens once and comes before the range is
	// read. The edge, normal, color and texture coordinate readers follow the same pattern.
	if (mesh.positions == nullptr) {
		mesh.numVertexes = header->size;
		mesh.positions = NewArray<kuVec3>(header->size);
	}
	int first, last;
	if (!MA_ParseHeaderIndex(header, first, last, "VertexHeader", nullptr)) {
		return;
	}
	CheckRange(first, last, mesh.numVertexes);
	for (int i = first; i <= last; i++) {
		const float x = parser.ParseFloat();
		const float y = parser.ParseFloat();
		const float z = parser.ParseFloat();
		// Turns the file's y-up axes into z-up ones: (1, 2, 3) becomes (1, -3, 2). Tweaks and
		// normals must use the same mapping.
		mesh.positions[i].Set(x, -z, y);
	}
}

void MA_ParseVertexTransforms(kuParser& parser, const maAttribHeader_t* header) {
	maMeshData_t& mesh = maGlobal.currentObject->mesh;
	if (mesh.tweaks == nullptr) {
		// A single tweak may come without a size, so there is room for at least one.
		mesh.numTweaks = header->size > 0 ? header->size : 1;
		mesh.tweaks = NewArray<kuVec4>(mesh.numTweaks);
	}
	int first, last;
	if (!MA_ParseHeaderIndex(header, first, last, "VertexTransformHeader", nullptr)) {
		return;
	}
	SkipType(parser, "float3");
	// Tweaks are stored one after another, not at their vertex index, so the test is on free room.
	// With 10 slots and 4 read, the range 7 to 12 needs 6 and just fits. The vertex index itself
	// is checked in CompleteMesh, when the vertex count is final.
	if (first < 0 || last < first || last - first >= mesh.numTweaks - mesh.tweaksRead) {
		Throw("Index out of range.");
	}
	for (int i = first; i <= last; i++) {
		const float x = parser.ParseFloat();
		const float y = parser.ParseFloat();
		const float z = parser.ParseFloat();
		// The fourth component keeps the vertex that the offset belongs to.
		mesh.tweaks[mesh.tweaksRead++] = kuVec4(x, -z, y, (float)i);
	}
}

// An edge is kept as three floats: x and y are its two vertex numbers and z is 1 for a smooth
// edge. The vertex numbers are checked in CompleteMesh.
void MA_ParseEdge(kuParser& parser, const maAttribHeader_t* header) {
	maMeshData_t& mesh = maGlobal.currentObject->mesh;
	if (mesh.edges == nullptr) {
		mesh.numEdges = header->size;
		mesh.edges = NewArray<kuVec3>(header->size);
	}
	int first, last;
	if (!MA_ParseHeaderIndex(header, first, last, "EdgeHeader", nullptr)) {
		return;
	}
	CheckRange(first, last, mesh.numEdges);
	for (int i = first; i <= last; i++) {
		mesh.edges[i].x = parser.ParseFloat();
		mesh.edges[i].y = parser.ParseFloat();
		mesh.edges[i].z = parser.ParseFloat();
	}
}

void MA_ParseNormal(kuParser& parser, const maAttribHeader_t* header) {
	maMeshData_t& mesh = maGlobal.currentObject->mesh;
	if (mesh.normals == nullptr) {
		mesh.numNormals = header->size;
		mesh.normals = NewArray<kuVec3>(header->size);
	}
	int first, last;
	if (!MA_ParseHeaderIndex(header, first, last, "NormalHeader", nullptr)) {
		return;
	}
	SkipType(parser, "float3");
	CheckRange(first, last, mesh.numNormals);
	for (int i = first; i <= last; i++) {
		const float x = parser.ParseFloat();
		const float y = parser.ParseFloat();
		const float z = parser.ParseFloat();
		mesh.normals[i].Set(x, -z, y);
		mesh.normals[i].Normalize();
	}
	mesh.hasNormals = true;
	// Cursor into the normal list, which CompleteMesh advances as it hands normals out to face
	// corners.
	mesh.normalsUsed = 0;
}

void MA_ParseColor(kuParser& parser, const maAttribHeader_t* header) {
	maMeshData_t& mesh = maGlobal.currentObject->mesh;
	if (mesh.colors == nullptr) {
		mesh.numColors = header->size;
		mesh.colors = NewArray<uint8_t>(header->size * 4);
	}
	int first, last;
	if (!MA_ParseHeaderIndex(header, first, last, "ColorHeader", nullptr)) {
		return;
	}
	CheckRange(first, last, mesh.numColors);
	for (int i = first; i <= last; i++) {
		for (int k = 0; k < 4; k++) {
			// Four bytes per entry, so entry 2 fills bytes 8 to 11.
			mesh.colors[i * 4 + k] = R_ColorByte(parser.ParseFloat());
		}
	}
}

void MA_ParseTVert(kuParser& parser, const maAttribHeader_t* header) {
	maMeshData_t& mesh = maGlobal.currentObject->mesh;
	// A texture set's name, not its coordinates.
	if (strstr(header->name, "uvsn") != nullptr) {
		parser.SkipRestOfLine();
		return;
	}
	if (mesh.texCoords == nullptr) {
		mesh.numTVertexes = header->size;
		mesh.texCoords = NewArray<kuVec2>(header->size);
	}
	int first, last;
	// In ".uvst[0].uvsp[0:23]" the first bracket is the number of the set, so the search starts at
	// "uvsp" to get 0 to 23.
	if (!MA_ParseHeaderIndex(header, first, last, "TextureCoordHeader", "uvsp")) {
		return;
	}
	SkipType(parser, "float2");
	CheckRange(first, last, mesh.numTVertexes);
	for (int i = first; i <= last; i++) {
		const float u = parser.ParseFloat();
		const float v = parser.ParseFloat();
		// Flips the vertical direction of the texture: a v of 0.25 becomes 0.75.
		mesh.texCoords[i].Set(u, 1.0f - v);
	}
}

// Faces come as tagged groups: "f" opens a triangle with its edges, and the "mu", "mf" and "fc"
// groups after it add to that same triangle. The loop runs to the end of the node, so later
// setAttr lines of the mesh are consumed here too, and faces in them go on counting from the
// current one.
void MA_ParseFace(kuParser& parser, const maAttribHeader_t* header) {
	maMeshData_t& mesh = maGlobal.currentObject->mesh;
	if (mesh.faces == nullptr) {
		mesh.numFaces = header->size;
		mesh.faces = NewArray<maTriFace_t>(header->size);
	}
	int first, last;
	if (!MA_ParseHeaderIndex(header, first, last, "FaceHeader", nullptr)) {
		return;
	}
	// Starts one before the range because each "f" advances first. A group that comes before any
	// "f" in a range starting at 0 finds -1 and is refused.
	int current = first - 1;
	auto face = [&]() -> maTriFace_t& {
		if (current < 0 || current >= mesh.numFaces) {
			Throw("Index out of range.");
		}
		return mesh.faces[current];
	};
	NodeLoop(parser, [&](const kuToken& token) {
		if (token.Icmp("f") == 0) {
			if (parser.ParseInt() != 3) {
				Throw("Face is not a triangle.");
			}
			current++;
			maTriFace_t& f = face();
			for (int k = 0; k < 3; k++) {
				f.edgeIndex[k] = parser.ParseInt();
				// Marks the corner as having no color; an "fc" group may replace it. Zero from the
				// cleared memory would name the first color instead.
				f.colorIndex[k] = -1;
			}
		} else if (token.Icmp("mu") == 0 || token.Icmp("mf") == 0) {
			if (token.Icmp("mu") == 0) {
				// "mu" puts the number of the texture set before the count: "mu 0 3 4 5 6" and "mf
				// 3 4 5 6" both give the corners 4, 5 and 6. When a face has several groups, the
				// last one stays.
				parser.ParseInt();
			}
			if (parser.ParseInt() != 3) {
				Throw("Invalid texture coordinates.");
			}
			maTriFace_t& f = face();
			for (int k = 0; k < 3; k++) {
				f.texCoordIndex[k] = parser.ParseInt();
			}
		} else if (token.Icmp("fc") == 0) {
			if (parser.ParseInt() != 3) {
				Throw("Invalid vertex color.");
			}
			maTriFace_t& f = face();
			for (int k = 0; k < 3; k++) {
				f.colorIndex[k] = parser.ParseInt();
			}
		}
	});
}

// One of the face's smooth edges ends at the vertex.
bool MA_QuickIsVertShared(const maMeshData_t& mesh, const maTriFace_t& face, int corner) {
	for (int k = 0; k < 3; k++) {
		// A negative number means the edge is walked backwards: -1 is edge 0 and -5 is edge 4.
		const int e = face.edgeIndex[k] >= 0 ? face.edgeIndex[k] : -face.edgeIndex[k] - 1;
		const kuVec3& edge = mesh.edges[e];
		const float v = (float)face.vertexIndex[corner];
		if (edge.z == 1.0f && (edge.x == v || edge.y == v)) {
			return true;
		}
	}
	return false;
}

// Searches the faces before this one for a corner at the same vertex. Only the inner loop breaks,
// so the latest such face wins. Faces before faceIndex already have their corner normals, so the
// caller can copy them.
bool MA_GetSharedFace(const maMeshData_t& mesh, int faceIndex, int corner, int& sharedFace, int& sharedCorner) {
	const int vertex = mesh.faces[faceIndex].vertexIndex[corner];
	bool found = false;
	for (int i = 0; i < faceIndex; i++) {
		for (int k = 0; k < 3; k++) {
			if (mesh.faces[i].vertexIndex[k] == vertex) {
				sharedFace = i;
				sharedCorner = k;
				found = true;
				break;
			}
		}
	}
	return found;
}

// Turns the raw lists into usable triangles. The order matters: vertex numbers come from the
// edges, the normals need those numbers, and the corner swap has to wait until the normals are
// handed out in file order. Tweaks come last and move only the positions.
void CompleteMesh(maMeshObject_t* object, const char* parentName) {
	maMeshData_t& mesh = object->mesh;
	// Every index the faces name must lie in its list.
	for (int f = 0; f < mesh.numFaces; f++) {
		maTriFace_t& face = mesh.faces[f];
		for (int k = 0; k < 3; k++) {
			const int e = face.edgeIndex[k] >= 0 ? face.edgeIndex[k] : -face.edgeIndex[k] - 1;
			if (e < 0 || e >= mesh.numEdges) {
				Throw("Invalid edge index.");
			}
			// A corner's vertex is where its edge starts: x when walked forwards, y when
			// backwards. With edge 4 joining vertices 7 and 9, index 4 gives 7 and index -5 gives
			// 9.
			const float v = face.edgeIndex[k] >= 0 ? mesh.edges[e].x : mesh.edges[e].y;
			// Written as a negated test so that a NaN is refused as well.
			if (!(v >= 0.0f && v < (float)mesh.numVertexes)) {
				Throw("Invalid edge index.");
			}
			face.vertexIndex[k] = static_cast<int>(v);
			if (mesh.numTVertexes > 0 && (face.texCoordIndex[k] < 0 || face.texCoordIndex[k] >= mesh.numTVertexes)) {
				Throw("Invalid texture coordinates.");
			}
			const int c = face.colorIndex[k];
			// -1 and -999 are let through as they are; whoever reads colorIndex must test for them
			// before using it.
			if (c != -1 && c != -999 && (c < 0 || c >= mesh.numColors)) {
				Throw("Invalid vertex color.");
			}
		}
	}
	if (mesh.hasNormals) {
		for (int f = 0; f < mesh.numFaces; f++) {
			maTriFace_t& face = mesh.faces[f];
			for (int k = 0; k < 3; k++) {
				int sf, sc;
				// The file's normal list has no entry of its own for a corner on a smooth edge
				// whose vertex an earlier face already used. Such a corner copies the earlier
				// normal, and the others take the next entry. One wrong decision here would shift
				// every later normal.
				if (MA_QuickIsVertShared(mesh, face, k) && MA_GetSharedFace(mesh, f, k, sf, sc)) {
					face.cornerNormals[k] = mesh.faces[sf].cornerNormals[sc];
				} else {
					if (mesh.normalsUsed >= mesh.numNormals) {
						Throw("Invalid Normals Index.");
					}
					face.cornerNormals[k] = mesh.normals[mesh.normalsUsed++];
				}
			}
		}
	}
	for (int f = 0; f < mesh.numFaces; f++) {
		maTriFace_t& face = mesh.faces[f];
		// Reverses the winding of the triangle. All per-corner lists must swap together, or
		// normals, texture coordinates and colors would land on the wrong corner. edgeIndex keeps
		// the file's order.
		std::swap(face.vertexIndex[1], face.vertexIndex[2]);
		std::swap(face.cornerNormals[1], face.cornerNormals[2]);
		std::swap(face.texCoordIndex[1], face.texCoordIndex[2]);
		std::swap(face.colorIndex[1], face.colorIndex[2]);
	}
	for (int i = 0; i < mesh.tweaksRead; i++) {
		const kuVec4& t = mesh.tweaks[i];
		const int index = static_cast<int>(t.w);
		if (index < 0 || index >= mesh.numVertexes) {
			Throw("Index out of range.");
		}
		mesh.positions[index] += kuVec3(t.x, t.y, t.z);
	}
	if (maGlobal.verbose) {
		common->Printf("MESH %s - parent %s\n", object->name, parentName);
		common->Printf("\tverts:%d\n", mesh.numVertexes);
		common->Printf("\tfaces:%d\n", mesh.numFaces);
	}
}

void MA_ParseMesh(kuParser& parser) {
	// The object joins the model before its attributes are read, so an error in the middle of the
	// mesh still lets MA_Free release its arrays.
	const int slot = maGlobal.model->objects.Append(nullptr);
	maMeshObject_t* object = NewRecord<maMeshObject_t>();
	maGlobal.model->objects[slot] = object;
	object->materialIndex = -1;
	maGlobal.currentObject = object;
	maNodeHeader_t header;
	MA_ParseNodeHeader(parser, &header);
	maTransformNode_t** parent = nullptr;
	if (header.parent[0] != 0 && maGlobal.model->transformNodes.Get(header.parent, &parent)) {
		object->mesh.parentTransform = *parent;
	}
	kuStr::Copynz(object->name, header.name, sizeof(object->name));
	NodeLoop(parser, [&](const kuToken& token) {
		if (token.Icmp("setAttr") != 0) {
			return;
		}
		maAttribHeader_t attr;
		MA_ParseAttribHeader(parser, &attr);
		// The first matching piece of the name decides, so the order of these tests is part of the
		// behavior. Unknown attributes are skipped to the end of their line.
		if (strstr(attr.name, ".vt") != nullptr) {
			MA_ParseVertex(parser, &attr);
		} else if (strstr(attr.name, ".ed") != nullptr) {
			MA_ParseEdge(parser, &attr);
		} else if (strstr(attr.name, ".pt") != nullptr) {
			MA_ParseVertexTransforms(parser, &attr);
		} else if (strstr(attr.name, ".n") != nullptr) {
			MA_ParseNormal(parser, &attr);
		} else if (strstr(attr.name, ".fc") != nullptr) {
			MA_ParseFace(parser, &attr);
		} else if (strstr(attr.name, ".clr") != nullptr) {
			MA_ParseColor(parser, &attr);
		} else if (strstr(attr.name, ".uvst") != nullptr) {
			MA_ParseTVert(parser, &attr);
		} else {
			parser.SkipRestOfLine();
		}
	});
	// Only at the end of the node are all lists present, since the attributes refer to one another
	// by index.
	CompleteMesh(object, header.parent);
}

void MA_ParseFileNode(kuParser& parser) {
	maNodeHeader_t header;
	MA_ParseNodeHeader(parser, &header);
	NodeLoop(parser, [&](const kuToken& token) {
		if (token.Icmp("setAttr") != 0) {
			return;
		}
		maAttribHeader_t attr;
		MA_ParseAttribHeader(parser, &attr);
		if (strstr(attr.name, ".ftn") == nullptr) {
			parser.SkipRestOfLine();
			return;
		}
		parser.SkipUntilString("string");
		kuToken path;
		parser.ReadToken(&path);
		// The path may be written as an expression in brackets, in which case the string is the
		// next token.
		if (path == "(") {
			parser.ReadToken(&path);
		}
		maTextureNode_t* texture = NewNodeRecord<maTextureNode_t>();
		kuStr::Copynz(texture->name, header.name, sizeof(texture->name));
		kuStr::Copynz(texture->path, path.c_str(), sizeof(texture->path));
		maGlobal.model->textureNodes.Set(header.name, texture);
	});
}

// Shading groups and materials share one record type and one table, which lets MA_AddMaterial walk
// from one to the other. Their attributes are not read here; MA_Parse passes over them.
void MA_ParseMaterialNode(kuParser& parser) {
	maNodeHeader_t header;
	MA_ParseNodeHeader(parser, &header);
	maShadingNode_t* node = NewNodeRecord<maShadingNode_t>();
	kuStr::Copynz(node->name, header.name, sizeof(node->name));
	maGlobal.model->shadingNodes.Set(header.name, node);
}

void MA_ParseCreateNode(kuParser& parser) {
	kuToken type;
	if (!parser.ReadToken(&type)) {
		return;
	}
	if (type.Icmp("transform") == 0) {
		MA_ParseTransform(parser);
	} else if (type.Icmp("mesh") == 0) {
		MA_ParseMesh(parser);
	} else if (type.Icmp("file") == 0) {
		MA_ParseFileNode(parser);
	} else if (type.Icmp("shadingEngine") == 0 || type.Icmp("lambert") == 0 || type.Icmp("phong") == 0 ||
	           type.Icmp("blinn") == 0) {
		MA_ParseMaterialNode(parser);
	}
}

// Splits at the first dot: "boxShape.iog[0].og[1]" gives "boxShape" and "iog[0].og[1]".
void SplitAttribute(const kuToken& token, kuStr& node, kuStr& attribute) {
	const int dot = token.Find('.');
	if (dot < 0) {
		Throw("Invalid Connect Attribute.");
	}
	node = token.Left(dot);
	attribute = token.c_str() + dot + 1;
}

// Three kinds of link are kept. "mat.oc" to "matSG.ss" makes mat the input of matSG, "file1.oc" to
// "mat.c" gives mat its texture, and "boxShape.iog" to "matSG.dsm" stores matSG as the shading
// group of that mesh. Both ends must already have been created; other links are ignored.
void MA_ParseConnectAttr(kuParser& parser) {
	kuToken source, destination;
	parser.ReadToken(&source);
	parser.ReadToken(&destination);
	kuStr srcNode, srcAttr, dstNode, dstAttr;
	SplitAttribute(source, srcNode, srcAttr);
	SplitAttribute(destination, dstNode, dstAttr);
	maModel_s* model = maGlobal.model;
	if (srcAttr.Find("oc") >= 0) {
		maShadingNode_t** srcShading = nullptr;
		maShadingNode_t** dstShading = nullptr;
		model->shadingNodes.Get(srcNode.c_str(), &srcShading);
		model->shadingNodes.Get(dstNode.c_str(), &dstShading);
		if (srcShading != nullptr && dstShading != nullptr) {
			(*dstShading)->input = *srcShading;
		}
		maTextureNode_t** texture = nullptr;
		if (model->textureNodes.Get(srcNode.c_str(), &texture) && dstShading != nullptr) {
			(*dstShading)->texture = *texture;
		}
	} else if (srcAttr.Find("iog") >= 0) {
		for (int i = 0; i < model->objects.Num(); i++) {
			if (srcNode == model->objects[i]->name) {
				kuStr::Copynz(model->objects[i]->shadingGroup, dstNode.c_str(),
				              sizeof(model->objects[i]->shadingGroup));
				break;
			}
		}
	}
}

// Follows the inputs from the shading group to the first node with a texture and names the
// material after that texture's path. Returns the new slot, or -1 when no texture is reached.
// Meshes with the same group each get a slot of their own.
int MA_AddMaterial(const char* shadingGroup) {
	maModel_s* model = maGlobal.model;
	maShadingNode_t** found = nullptr;
	if (!model->shadingNodes.Get(shadingGroup, &found)) {
		return -1;
	}
	// A chain that loops back on itself ends after visiting every node once.
	const maShadingNode_t* node = *found;
	for (int steps = 0; node != nullptr && node->texture == nullptr && steps <= model->shadingNodes.Num(); steps++) {
		node = node->input;
	}
	if (node == nullptr || node->texture == nullptr) {
		return -1;
	}
	const int slot = model->materials.Append(nullptr);
	maMaterialDef_t* material = NewRecord<maMaterialDef_t>();
	model->materials[slot] = material;
	kuStr::Copynz(material->name, fileSystem->OSPathToRelativePath(node->texture->path), sizeof(material->name));
	return slot;
}

// Scales, rotates, then translates: x = 1 with a scale of 2 and a translation of 10 gives 12. The
// components were swapped on reading, so rotation.z holds the file's y angle and rotation.y its z
// angle. Turning about x, z and y here is thus the file's x, y, z order.
void ApplyOne(const maTransformNode_t* t, kuVec3& p) {
	p.Set(p.x * t->scaling.x, p.y * t->scaling.y, p.z * t->scaling.z);
	const float rx = t->rotation.x * kuMath::M_DEG2RAD;
	if (rx != 0.0f) {
		const float c = cosf(rx), s = sinf(rx);
		p.Set(p.x, p.y * c - p.z * s, p.y * s + p.z * c);
	}
	const float rz = t->rotation.z * kuMath::M_DEG2RAD;
	if (rz != 0.0f) {
		const float c = cosf(rz), s = sinf(rz);
		p.Set(p.x * c - p.y * s, p.x * s + p.y * c, p.z);
	}
	const float ry = t->rotation.y * kuMath::M_DEG2RAD;
	if (ry != 0.0f) {
		const float c = cosf(ry), s = sinf(ry);
		p.Set(p.x * c - p.z * s, p.y, p.x * s + p.z * c);
	}
	p += t->translation;
}

void MA_ApplyTransformation(maModel_s* model) {
	for (int i = 0; i < model->objects.Num(); i++) {
		maMeshData_t& mesh = model->objects[i]->mesh;
		// Goes from the nearest transform outwards, since each one expresses the points in the
		// space of its parent. Another order would give another result.
		for (const maTransformNode_t* t = mesh.parentTransform; t != nullptr; t = t->parent) {
			for (int v = 0; v < mesh.numVertexes; v++) {
				ApplyOne(t, mesh.positions[v]);
			}
		}
	}
}

void FreeMaMesh(maMeshData_t& mesh) {
	Mem_Free16(mesh.positions);
	Mem_Free16(mesh.tweaks);
	Mem_Free16(mesh.texCoords);
	Mem_Free16(mesh.edges);
	Mem_Free16(mesh.colors);
	Mem_Free16(mesh.faces);
	Mem_Free16(mesh.normals);
}

}  // namespace

// Also takes a model whose parse was broken off, where an object slot may still be null.
// Transforms, textures and shading nodes are freed through nodeRecords alone; the name tables only
// point at them, so freeing through both would free twice.
void MA_Free(maModel_s* model) {
	if (model == nullptr) {
		return;
	}
	for (int i = 0; i < model->objects.Num(); i++) {
		if (model->objects[i] != nullptr) {
			FreeMaMesh(model->objects[i]->mesh);
			Mem_Free16(model->objects[i]);
		}
	}
	for (int i = 0; i < model->materials.Num(); i++) {
		Mem_Free16(model->materials[i]);
	}
	for (int i = 0; i < model->nodeRecords.Num(); i++) {
		Mem_Free16(model->nodeRecords[i]);
	}
	Mem_Delete(model);
}

// The text must end in a zero, as its length is measured here. The caller owns the returned model
// and frees it with MA_Free. An error frees the partial model and is thrown on.
maModel_s* MA_Parse(const char* text, const char* fileName, bool verbose) {
	memset(&maGlobal, 0, sizeof(maGlobal));
	maGlobal.verbose = verbose;
	maGlobal.fileName = fileName;
	maModel_s* model = Mem_New<maModel_s, MA_TAG>();
	maGlobal.model = model;
	try {
		model->materials.SetGranularity(32);
		model->materials.Resize(32);
		model->objects.SetGranularity(32);
		model->objects.Resize(32);
		kuParser parser(LEXER_NOSTRINGCONCAT);
		maGlobal.textLength = (int)strlen(text);
		parser.LoadMemory(text, maGlobal.textLength, fileName);
		kuToken token;
		while (parser.ReadToken(&token)) {
			if (token.Icmp("createNode") == 0) {
				MA_ParseCreateNode(parser);
			} else if (token.Icmp("connectAttr") == 0) {
				MA_ParseConnectAttr(parser);
			}
		}
		// Waits for the end of the text, because the connections that name shading groups and
		// textures come after the meshes they concern.
		for (int i = 0; i < model->objects.Num(); i++) {
			model->objects[i]->materialIndex = MA_AddMaterial(model->objects[i]->shadingGroup);
		}
		MA_ApplyTransformation(model);
	} catch (...) {
		MA_Free(model);
		memset(&maGlobal, 0, sizeof(maGlobal));
		throw;
	}
	return model;
}

// Gives null both for a file that can't be read and for one that fails to parse; only the second
// prints a warning. The file buffer is released in either parse outcome, as the model keeps its
// own copies of names and paths.
maModel_s* MA_Load(const char* fileName) {
	void* buffer = nullptr;
	int64_t timeStamp = 0;
	if (fileSystem->ReadFile(fileName, &buffer, &timeStamp) < 0 || buffer == nullptr) {
		return nullptr;
	}
	maModel_s* model = nullptr;
	try {
		model = MA_Parse(static_cast<const char*>(buffer), fileName, false);
		model->timeStamp = timeStamp;
	} catch (const kuException& e) {
		common->Warning("%s", e.GetError());
		model = nullptr;
	}
	fileSystem->FreeFile(buffer);
	return model;
}
