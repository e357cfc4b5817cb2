// Reader of "ase" scene exports: a tokenizer of its own and one key handler per block kind.

#include "renderer/models/Model_ase.h"

#include <cstdlib>
#include <cstring>

#include "framework/Common.h"
#include "framework/files/FileSystem.h"
#include "kulib/Heap.h"
#include "kulib/Str.h"
#include "renderer/models/ColorByte.h"

namespace {

// Turns the text of an "ase" export into an aseModel_s of materials and objects, with their meshes
// and animation frames. ASE_Load reads the file and ASE_Parse walks the top-level keys; for a
// block it knows, it hands a handler to ASE_ParseBracedBlock, and that handler may open nested
// blocks the same way. The handlers take no context but the token: the read position, the current
// object, mesh and material and the list cursors are in the one static record ase, so only one
// parse can run at a time. Counts must come before their lists, and the face list before whatever
// adds to the faces. An error is thrown through the handlers to ASE_Parse, which frees the partial
// model.
constexpr memTag_t ASE_TAG = TAG_RENDER_STATIC;
constexpr int MAX_TOKEN = 1024;

// State of the running parse. It is cleared with memset, so it must stay plain data. The
// current... pointers refer to things the model owns, and currentFace and currentVertex are
// cursors that a list's key sets back to 0 before its block is read.
struct ase_t {
	const char* textStart;
	const char* readPos;
	int textLength;
	char tokenText[MAX_TOKEN];
	bool verbose;
	aseModel_s* model;
	aseGeomObject_t* currentObject;
	aseMeshData_t* currentMesh;
	aseMaterialDef_t* currentMaterial;
	int currentFace;
	int currentVertex;
};

ase_t ase;

void VERBOSE(const char* text) {
	if (ase.verbose) {
		common->Printf("%s", text);
	}
}

bool IsSpace(char c) {
	// The cast makes the result the same whether plain char is signed or not: control characters,
	// the blank and bytes from 128 up (negative after the cast) all count as space.
	return static_cast<signed char>(c) <= 32;
}

// Reads the next word, or with restOfLine everything up to the line end, into ase.tokenText,
// overwriting the token before it. Returns false only when the read position is already at the
// end; blanks at the very end of the text still give true with an empty token.
bool ASE_GetToken(bool restOfLine) {
	if (ase.textStart == nullptr || ase.readPos >= ase.textStart + ase.textLength) {
		return false;
	}
	const char* end = ase.textStart + ase.textLength;
	while (ase.readPos < end && IsSpace(*ase.readPos)) {
		ase.readPos++;
	}
	int i = 0;
	while (ase.readPos < end) {
		// The separator is consumed with the token. Nothing but space splits words, so a brace is
		// seen as a brace only when it stands alone: "{*MESH" would be a single token.
		const char c = *ase.readPos++;
		if (restOfLine ? (c == '\n' || c == '\r') : IsSpace(c)) {
			break;
		}
		// A longer token is not an "ase" word: refuse the file rather than cut it.
		if (i == MAX_TOKEN - 1) {
			ase.tokenText[i] = 0;
			common->Error("ASE token longer than %d characters", MAX_TOKEN - 1);
		}
		ase.tokenText[i++] = c;
	}
	ase.tokenText[i] = 0;
	return true;
}

int TokenInt() {
	// The number replaces the key in ase.tokenText, which is what a handler's token argument
	// points to. A handler must therefore finish comparing its key before it reads a value. Text
	// that is not a number gives 0.
	ASE_GetToken(false);
	return atoi(ase.tokenText);
}

float TokenFloat() {
	ASE_GetToken(false);
	return static_cast<float>(atof(ase.tokenText));
}

bool Is(const char* token, const char* key) {
	return kuStr::Cmp(token, key) == 0;
}

// Feeds the handler the tokens up to the brace that closes the block. Tokens before the opening
// brace, such as a material's number, and those inside nested blocks the handler did not open
// reach it too: "0 { a { b } c }" passes 0, a, b and c. A handler that parses a nested block
// itself consumes both of its braces, so the depth here stays right. If the text ends first, the
// function returns without an error.
void ASE_ParseBracedBlock(void (*handler)(const char* token)) {
	int depth = 0;
	while (ASE_GetToken(false)) {
		if (Is(ase.tokenText, "{")) {
			depth++;
		} else if (Is(ase.tokenText, "}")) {
			if (--depth == 0) {
				return;
			}
			if (depth < 0) {
				// A closing brace before any opening one takes the depth from 0 to -1.
				common->Error("Unexpected '}'");
			}
		} else if (handler != nullptr) {
			handler(ase.tokenText);
		}
	}
}

void ASE_SkipEnclosingBraces() {
	ASE_ParseBracedBlock(nullptr);
}

void ASE_SkipRestOfLine() {
	ASE_GetToken(true);
}

// Clear-filled array of a declared count; counts beyond what the text can hold are refused.
template <typename T>
T* AllocList(int count, const char* what) {
	// An entry takes at least one character of text, so a count above the text length cannot be
	// honest. The bound also keeps a damaged count from asking for a huge allocation.
	if (count < 0 || count > ase.textLength) {
		common->Error("ASE %s count %d out of range", what, count);
	}
	if (count == 0) {
		// An empty list stays null. The list handlers compare their cursor with the count before
		// they store, so an entry in a list declared as 0 is refused rather than written through
		// null.
		return nullptr;
	}
	T* list = static_cast<T*>(Mem_ClearedAlloc(sizeof(T) * (uint64_t)count, ASE_TAG));
	if (list == nullptr) {
		Mem_OutOfMemory("ASE list", sizeof(T) * (uint64_t)count);
	}
	return list;
}

void FreeMesh(aseMeshData_t& mesh) {
	Mem_Free16(mesh.positions);
	Mem_Free16(mesh.texCoords);
	Mem_Free16(mesh.colorVerts);
	Mem_Free16(mesh.faces);
	// Cleared so that freeing the same mesh again cannot release a list twice.
	mesh.positions = nullptr;
	mesh.texCoords = nullptr;
	mesh.colorVerts = nullptr;
	mesh.faces = nullptr;
}

// ---- material list ----

void ASE_KeyMAP_DIFFUSE(const char* token) {
	aseMaterialDef_t* material = ase.currentMaterial;
	if (Is(token, "*BITMAP")) {
		ASE_GetToken(false);
		// Steps over the opening quote without looking at it, then cuts at the closing one:
		// "C:\base\wall.tga" in quotes becomes C:/base/wall.tga before it is made relative.
		kuStr path = ase.tokenText[0] != 0 ? ase.tokenText + 1 : "";
		const int quote = path.Find('"');
		if (quote >= 0) {
			path = path.Left(quote);
		}
		path.BackSlashesToSlashes();
		kuStr::Copynz(material->name, fileSystem->OSPathToRelativePath(path.c_str()), sizeof(material->name));
	} else if (Is(token, "*UVW_U_OFFSET")) {
		material->offsetU = TokenFloat();
	} else if (Is(token, "*UVW_V_OFFSET")) {
		material->offsetV = TokenFloat();
	} else if (Is(token, "*UVW_U_TILING")) {
		material->tilingU = TokenFloat();
	} else if (Is(token, "*UVW_V_TILING")) {
		material->tilingV = TokenFloat();
	} else if (Is(token, "*UVW_ANGLE")) {
		material->angle = TokenFloat();
	}
}

void ASE_KeyMATERIAL(const char* token) {
	if (Is(token, "*MAP_DIFFUSE")) {
		// Since tokens of nested blocks arrive here too, a *MAP_DIFFUSE deeper inside the material
		// writes to the same currentMaterial, and the last value read stays.
		ASE_ParseBracedBlock(ASE_KeyMAP_DIFFUSE);
	}
}

void ASE_KeyMATERIAL_LIST(const char* token) {
	if (Is(token, "*MATERIAL_COUNT")) {
		// The count is only printed; the list grows with the *MATERIAL blocks found, and a
		// material's index is its place in the file.
		ASE_GetToken(false);
		if (ase.verbose) {
			common->Printf("..num materials: %s\n", ase.tokenText);
		}
	} else if (Is(token, "*MATERIAL")) {
		if (ase.verbose) {
			common->Printf("..material %d\n", ase.model->materials.Num());
		}
		// The slot first, so that running out of memory leaves nothing unowned.
		const int slot = ase.model->materials.Append(nullptr);
		aseMaterialDef_t* material = Mem_New<aseMaterialDef_t, ASE_TAG>();
		ase.model->materials[slot] = material;
		// Set before the block is read, so a material without tiling keys keeps a scale of 1.
		material->tilingU = 1.0f;
		material->tilingV = 1.0f;
		ase.currentMaterial = material;
		ASE_ParseBracedBlock(ASE_KeyMATERIAL);
	}
}

// ---- meshes ----

void ASE_KeyMESH_VERTEX_LIST(const char* token) {
	aseMeshData_t* mesh = ase.currentMesh;
	if (!Is(token, "*MESH_VERTEX")) {
		common->Error("Unknown token '%s' while parsing MESH_VERTEX_LIST", token);
	}
	// The written number is read and dropped: entries are stored in file order.
	ASE_GetToken(false);
	// Read into locals one by one, because C++ leaves the order in which call arguments are
	// evaluated open and x, y and z could be swapped.
	const float x = TokenFloat();
	const float y = TokenFloat();
	const float z = TokenFloat();
	if (ase.currentVertex >= mesh->numVertexes) {
		common->Error("ase.currentVertex >= pMesh->numVertexes");
	}
	mesh->positions[ase.currentVertex++] = kuVec3(x, y, z);
}

void ASE_KeyMESH_TVERTLIST(const char* token) {
	aseMeshData_t* mesh = ase.currentMesh;
	if (!Is(token, "*MESH_TVERT")) {
		common->Error("Unknown token '%s' while parsing MESH_TVERTLIST", token);
	}
	ASE_GetToken(false);
	const float u = TokenFloat();
	const float v = TokenFloat();
	// The third texture coordinate is not kept.
	ASE_GetToken(false);
	// Refused at the count itself: one more would be stored past the list.
	if (ase.currentVertex >= mesh->numTVertexes) {
		common->Error("ase.currentVertex > pMesh->numTVertexes");
	}
	// v is flipped: 0.25 in the file is stored as 0.75.
	mesh->texCoords[ase.currentVertex++] = kuVec2(u, 1.0f - v);
}

void ASE_KeyMESH_CVERTLIST(const char* token) {
	aseMeshData_t* mesh = ase.currentMesh;
	if (!Is(token, "*MESH_VERTCOL")) {
		common->Error("Unknown token '%s' while parsing MESH_CVERTLIST", token);
	}
	ASE_GetToken(false);
	const float r = TokenFloat();
	const float g = TokenFloat();
	const float b = TokenFloat();
	if (ase.currentVertex >= mesh->numCVertexes) {
		common->Error("ase.currentVertex > pMesh->numCVertexes");
	}
	mesh->colorVerts[ase.currentVertex++] = kuVec3(r, g, b);
	mesh->hasColors = true;
}

// Hands out the faces in file order through currentFace. The face, texture and colour lists all
// use it, so the n-th entry of each describes the same face.
aseTriFace_t& NextFace(const char* list) {
	aseMeshData_t* mesh = ase.currentMesh;
	if (ase.currentFace >= mesh->numFaces || mesh->faces == nullptr) {
		common->Error("ASE %s has more entries than MESH_NUMFACES (%d)", list, mesh->numFaces);
	}
	return mesh->faces[ase.currentFace++];
}

void ASE_KeyMESH_FACE_LIST(const char* token) {
	if (!Is(token, "*MESH_FACE")) {
		common->Error("Unknown token '%s' while parsing MESH_FACE_LIST", token);
	}
	aseTriFace_t& face = NextFace("MESH_FACE_LIST");
	ASE_GetToken(false);  // number
	ASE_GetToken(false);  // "A:"
	face.vertexIndex[0] = TokenInt();
	ASE_GetToken(false);  // "B:"
	// B goes to corner 2 and C to corner 1, which reverses the winding: A 5, B 6, C 7 is stored as
	// 5, 7, 6. The texture and colour faces use the same order, and all three must change
	// together.
	face.vertexIndex[2] = TokenInt();
	ASE_GetToken(false);  // "C:"
	face.vertexIndex[1] = TokenInt();
	ASE_SkipRestOfLine();
}

void ASE_KeyTFACE_LIST(const char* token) {
	if (!Is(token, "*MESH_TFACE")) {
		common->Error("Unknown token '%s' in MESH_TFACE", token);
	}
	aseTriFace_t& face = NextFace("MESH_TFACELIST");
	ASE_GetToken(false);
	face.texCoordIndex[0] = TokenInt();
	face.texCoordIndex[2] = TokenInt();
	face.texCoordIndex[1] = TokenInt();
}

void ASE_KeyCFACE_LIST(const char* token) {
	static const int corners[3] = {0, 2, 1};
	if (!Is(token, "*MESH_CFACE")) {
		common->Error("Unknown token '%s' in MESH_CFACE", token);
	}
	aseTriFace_t& face = NextFace("MESH_CFACELIST");
	aseMeshData_t* mesh = ase.currentMesh;
	ASE_GetToken(false);
	for (int corner : corners) {
		const int index = TokenInt();
		// The colour is looked up now and copied into the face, so *MESH_CVERTLIST has to be read
		// before *MESH_CFACELIST.
		if (index < 0 || index >= mesh->numCVertexes || mesh->colorVerts == nullptr) {
			common->Error("ASE MESH_CFACE colour index %d out of range", index);
		}
		for (int k = 0; k < 3; k++) {
			face.cornerColors[corner][k] = R_ColorByte(mesh->colorVerts[index][k]);
		}
	}
}

kuVec3 TransformedNormal(const aseMeshData_t* mesh) {
	const float x = TokenFloat();
	const float y = TokenFloat();
	const float z = TokenFloat();
	// Only rows 0 to 2 are used; row 3 is left out, so an offset there does not bend a direction.
	// (0, 0, 1) gives row 2, and normalizing takes out any scale in the rows.
	kuVec3 n = x * mesh->nodeMatrix[0] + y * mesh->nodeMatrix[1] + z * mesh->nodeMatrix[2];
	n.Normalize();
	return n;
}

void ASE_KeyMESH_NORMALS(const char* token) {
	aseMeshData_t* mesh = ase.currentMesh;
	mesh->hasNormals = true;
	if (Is(token, "*MESH_FACENORMAL")) {
		const int index = TokenInt();
		if (index < 0 || index >= mesh->numFaces || mesh->faces == nullptr) {
			common->Error("MESH_NORMALS face index out of range: %i", index);
		}
		// Face normals must come in face order without gaps, because the vertex normals that
		// follow are tied to a face only by the cursor.
		if (index != ase.currentFace) {
			common->Error("MESH_NORMALS face index != currentFace");
		}
		mesh->faces[index].planeNormal = TransformedNormal(mesh);
		ase.currentFace++;
	} else if (Is(token, "*MESH_VERTEXNORMAL")) {
		const int index = TokenInt();
		if (index < 0 || index >= mesh->numVertexes) {
			common->Error("MESH_NORMALS vertex index out of range: %i", index);
		}
		if (ase.currentFace < 1 || mesh->faces == nullptr) {
			common->Error("MESH_NORMALS vertex normal before any face normal");
		}
		// The cursor has already moved past the face whose normal was read last, hence the - 1.
		aseTriFace_t& face = mesh->faces[ase.currentFace - 1];
		int corner = 0;
		// The corner is found by vertex number, not by order, since the corners were swapped when
		// stored: in a face held as 5, 7, 6 the normal of vertex 6 goes to corner 2.
		while (corner < 3 && face.vertexIndex[corner] != index) {
			corner++;
		}
		if (corner == 3) {
			common->Error("MESH_NORMALS vertex index doesn't match face");
		}
		face.cornerNormals[corner] = TransformedNormal(mesh);
	}
}

void ASE_KeyMESH(const char* token) {
	aseMeshData_t* mesh = ase.currentMesh;
	// A count given again after its list was read would leave the list shorter than the count says.
	auto count = [](int& field, const char* text, const void* list = nullptr) {
		if (list != nullptr) {
			common->Error("ASE count given again after its list");
		}
		field = TokenInt();
		if (field < 0) {
			common->Error("ASE negative count %d", field);
		}
		if (ase.verbose) {
			common->Printf(text, field);
		}
	};
	if (Is(token, "*TIMEVALUE")) {
		mesh->frameTime = TokenInt();
		if (ase.verbose) {
			common->Printf(".....timevalue: %d\n", mesh->frameTime);
		}
	} else if (Is(token, "*MESH_NUMVERTEX")) {
		count(mesh->numVertexes, ".....num vertexes: %d\n", mesh->positions);
	} else if (Is(token, "*MESH_NUMTVERTEX")) {
		count(mesh->numTVertexes, ".....num tvertexes: %d\n", mesh->texCoords);
	} else if (Is(token, "*MESH_NUMCVERTEX")) {
		count(mesh->numCVertexes, ".....num cvertexes: %d\n", mesh->colorVerts);
	} else if (Is(token, "*MESH_NUMFACES")) {
		count(mesh->numFaces, ".....num faces: %d\n", mesh->faces);
	} else if (Is(token, "*MESH_NUMTVFACES")) {
		count(mesh->numTexFaces, ".....num tvfaces: %d\n");
		// Compared with the face count read so far, so *MESH_NUMFACES has to come first. The
		// texture and colour lists fill the faces already allocated and have no arrays of their
		// own.
		if (mesh->numTexFaces != mesh->numFaces) {
			common->Error("MESH_NUMTVFACES != MESH_NUMFACES");
		}
	} else if (Is(token, "*MESH_NUMCVFACES")) {
		count(mesh->numColorFaces, ".....num cvfaces: %d\n");
		if (mesh->numColorFaces != mesh->numFaces) {
			common->Error("MESH_NUMCVFACES != MESH_NUMFACES");
		}
	} else if (Is(token, "*MESH_VERTEX_LIST")) {
		Mem_Free16(mesh->positions);
		// Set to null before the new allocation: AllocList may throw, and the cleanup would then
		// free the old list a second time. The other lists below follow the same order.
		mesh->positions = nullptr;
		mesh->positions = AllocList<kuVec3>(mesh->numVertexes, "vertex");
		ase.currentVertex = 0;
		VERBOSE(".....parsing MESH_VERTEX_LIST\n");
		ASE_ParseBracedBlock(ASE_KeyMESH_VERTEX_LIST);
	} else if (Is(token, "*MESH_TVERTLIST")) {
		Mem_Free16(mesh->texCoords);
		mesh->texCoords = nullptr;
		mesh->texCoords = AllocList<kuVec2>(mesh->numTVertexes, "texture vertex");
		ase.currentVertex = 0;
		VERBOSE(".....parsing MESH_TVERTLIST\n");
		ASE_ParseBracedBlock(ASE_KeyMESH_TVERTLIST);
	} else if (Is(token, "*MESH_CVERTLIST")) {
		Mem_Free16(mesh->colorVerts);
		mesh->colorVerts = nullptr;
		mesh->colorVerts = AllocList<kuVec3>(mesh->numCVertexes, "colour vertex");
		ase.currentVertex = 0;
		VERBOSE(".....parsing MESH_CVERTLIST\n");
		ASE_ParseBracedBlock(ASE_KeyMESH_CVERTLIST);
	} else if (Is(token, "*MESH_FACE_LIST")) {
		Mem_Free16(mesh->faces);
		mesh->faces = nullptr;
		mesh->faces = AllocList<aseTriFace_t>(mesh->numFaces, "face");
		ase.currentFace = 0;
		VERBOSE(".....parsing MESH_FACE_LIST\n");
		ASE_ParseBracedBlock(ASE_KeyMESH_FACE_LIST);
	} else if (Is(token, "*MESH_TFACELIST")) {
		if (mesh->faces == nullptr) {
			common->Error("*MESH_TFACELIST before *MESH_FACE_LIST");
		}
		ase.currentFace = 0;
		VERBOSE(".....parsing MESH_TFACE_LIST\n");
		ASE_ParseBracedBlock(ASE_KeyTFACE_LIST);
	} else if (Is(token, "*MESH_CFACELIST")) {
		if (mesh->faces == nullptr) {
			common->Error("*MESH_CFACELIST before *MESH_FACE_LIST");
		}
		ase.currentFace = 0;
		VERBOSE(".....parsing MESH_CFACE_LIST\n");
		ASE_ParseBracedBlock(ASE_KeyCFACE_LIST);
	} else if (Is(token, "*MESH_NORMALS")) {
		if (mesh->faces == nullptr) {
			// A warning is enough here, as the handler itself refuses the first normal while there
			// are no faces.
			common->Warning("*MESH_NORMALS before *MESH_FACE_LIST");
		}
		ase.currentFace = 0;
		VERBOSE(".....parsing MESH_NORMALS\n");
		ASE_ParseBracedBlock(ASE_KeyMESH_NORMALS);
	}
}

void ASE_KeyMESH_ANIMATION(const char* token) {
	if (!Is(token, "*MESH")) {
		common->Error("Unknown token '%s' while parsing MESH_ANIMATION", token);
	}
	VERBOSE("...found MESH\n");
	const int slot = ase.currentObject->animFrames.Append(nullptr);
	// A frame is raw cleared memory, with no constructor run, and ASE_Free gives it back with
	// Mem_Free16. A member that needs construction or destruction would break this.
	aseMeshData_t* mesh = static_cast<aseMeshData_t*>(Mem_ClearedAlloc(sizeof(aseMeshData_t), ASE_TAG));
	if (mesh == nullptr) {
		Mem_OutOfMemory("ASE frame", sizeof(aseMeshData_t));
	}
	ase.currentObject->animFrames[slot] = mesh;
	ase.currentMesh = mesh;
	ASE_ParseBracedBlock(ASE_KeyMESH);
}

void ASE_KeyNODE_TM(const char* token) {
	for (int i = 0; i < 4; i++) {
		char key[24];
		snprintf(key, sizeof(key), "*TM_ROW%d", i);
		// After a match the token holds the row's last number, so the remaining turns of the loop
		// find nothing.
		if (Is(token, key)) {
			kuVec3& row = ase.currentObject->mesh.nodeMatrix[i];
			row.x = TokenFloat();
			row.y = TokenFloat();
			row.z = TokenFloat();
		}
	}
}

void ASE_KeyGEOMOBJECT(const char* token) {
	aseGeomObject_t* object = ase.currentObject;
	if (Is(token, "*NODE_NAME")) {
		ASE_GetToken(true);
		if (ase.verbose) {
			common->Printf(" %s\n", ase.tokenText);
		}
		// The rest of the line is taken as it stands, so quotes around the name are stored with
		// it.
		kuStr::Copynz(object->name, ase.tokenText, sizeof(object->name));
	} else if (Is(token, "*NODE_PARENT") || Is(token, "*PROP_MOTIONBLUR") || Is(token, "*PROP_CASTSHADOW") ||
	           Is(token, "*PROP_RECVSHADOW")) {
		// Skipping the whole line keeps a brace or key inside a parent's name from being taken for
		// structure.
		ASE_SkipRestOfLine();
	} else if (Is(token, "*NODE_TM") || Is(token, "*TM_ANIMATION")) {
		// Both blocks share the handler, so a matrix row inside *TM_ANIMATION would overwrite the
		// one from *NODE_TM.
		ASE_ParseBracedBlock(ASE_KeyNODE_TM);
	} else if (Is(token, "*MESH")) {
		aseMeshData_t& mesh = object->mesh;
		kuVec3 rows[4];
		// The node matrix is read into this same mesh before *MESH arrives, so it is carried over
		// the clearing. The old lists are freed first because a second *MESH in the object
		// replaces them.
		memcpy(rows, mesh.nodeMatrix, sizeof(rows));
		FreeMesh(mesh);
		memset(&mesh, 0, sizeof(mesh));
		memcpy(mesh.nodeMatrix, rows, sizeof(rows));
		ase.currentMesh = &mesh;
		ASE_ParseBracedBlock(ASE_KeyMESH);
	} else if (Is(token, "*MATERIAL_REF")) {
		object->materialIndex = TokenInt();
	} else if (Is(token, "*MESH_ANIMATION")) {
		VERBOSE("..found MESH_ANIMATION\n");
		ASE_ParseBracedBlock(ASE_KeyMESH_ANIMATION);
	}
}

void ASE_ParseGeomObject() {
	VERBOSE("GEOMOBJECT");
	// As with materials, the slot comes first, so a failed allocation leaves a null entry, which
	// ASE_Free skips.
	const int slot = ase.model->objects.Append(nullptr);
	aseGeomObject_t* object = Mem_New<aseGeomObject_t, ASE_TAG>();
	ase.model->objects[slot] = object;
	object->animFrames.SetGranularity(32);
	ase.currentObject = object;
	ASE_ParseBracedBlock(ASE_KeyGEOMOBJECT);
}

void ASE_KeyGROUP(const char* token) {
	if (Is(token, "*GEOMOBJECT")) {
		ASE_ParseGeomObject();
	}
}

}  // namespace

// Frees a finished model or one abandoned halfway; null is allowed. The lists of a mesh are
// released before the memory that holds their pointers.
void ASE_Free(aseModel_s* model) {
	if (model == nullptr) {
		return;
	}
	for (int i = 0; i < model->objects.Num(); i++) {
		aseGeomObject_t* object = model->objects[i];
		if (object == nullptr) {
			continue;
		}
		for (int j = 0; j < object->animFrames.Num(); j++) {
			if (object->animFrames[j] != nullptr) {
				FreeMesh(*object->animFrames[j]);
				Mem_Free16(object->animFrames[j]);
			}
		}
		FreeMesh(object->mesh);
		Mem_Delete(object);
	}
	for (int i = 0; i < model->materials.Num(); i++) {
		Mem_Delete(model->materials[i]);
	}
	Mem_Delete(model);
}

// The text must end with a zero and stay in place during the call. The caller owns the result and
// releases it with ASE_Free.
aseModel_s* ASE_Parse(const char* text, bool verbose) {
	memset(&ase, 0, sizeof(ase));
	ase.verbose = verbose;
	ase.textStart = text;
	ase.readPos = text;
	ase.textLength = static_cast<int>(strlen(text));
	aseModel_s* model = Mem_New<aseModel_s, ASE_TAG>();
	ase.model = model;
	// An error abandons the parse: free what was read before it travels on.
	try {
		model->materials.SetGranularity(32);
		model->materials.Resize(32);
		model->objects.SetGranularity(32);
		model->objects.Resize(32);
		while (ASE_GetToken(false)) {
			const char* token = ase.tokenText;
			if (Is(token, "*3DSMAX_ASCIIEXPORT") || Is(token, "*COMMENT")) {
				ASE_SkipRestOfLine();
			} else if (Is(token, "*SCENE") || Is(token, "*SHAPEOBJECT") || Is(token, "*CAMERAOBJECT")) {
				// Skipped as a whole; otherwise the words inside would come back to this loop and
				// be printed as unknown.
				ASE_SkipEnclosingBraces();
			} else if (Is(token, "*GROUP")) {
				// Takes the group's name, which stands before the opening brace.
				ASE_GetToken(false);
				ASE_ParseBracedBlock(ASE_KeyGROUP);
			} else if (Is(token, "*MATERIAL_LIST")) {
				VERBOSE("MATERIAL_LIST\n");
				ASE_ParseBracedBlock(ASE_KeyMATERIAL_LIST);
			} else if (Is(token, "*GEOMOBJECT")) {
				ASE_ParseGeomObject();
			} else if (token[0] != 0) {
				// The empty token that trailing blanks produce does not get here.
				common->Printf("Unknown token '%s'\n", token);
			}
		}
	} catch (...) {
		ASE_Free(model);
		memset(&ase, 0, sizeof(ase));
		throw;
	}
	return model;
}

aseModel_s* ASE_Load(const char* fileName) {
	void* buffer = nullptr;
	int64_t timeStamp = 0;
	if (fileSystem->ReadFile(fileName, &buffer, &timeStamp) < 0 || buffer == nullptr) {
		// Null means the file could not be read; a file that is read but malformed throws instead.
		return nullptr;
	}
	aseModel_s* model;
	try {
		model = ASE_Parse(static_cast<const char*>(buffer), false);
	} catch (...) {
		// The file buffer belongs to this function, so it is released on the error path too before
		// the error goes on to the caller.
		fileSystem->FreeFile(buffer);
		throw;
	}
	model->timeStamp = timeStamp;
	fileSystem->FreeFile(buffer);
	return model;
}
