// Vertex, index and joint buffer objects over OpenGL buffers.

#include "renderer/BufferObject.h"

#include <cstring>

#include "kulib/CVar.h"
#include "kulib/Lib.h"
#include "renderer/OpenGL/qgl.h"

// Creates, fills, maps and frees OpenGL buffers for vertex, index and joint data. One macro body
// generates the vertex and index classes, with a byteBufferKind_t supplying the target and message
// texts; the joint class is written out separately and counts its size in joints instead of bytes.
// AllocBufferObject makes an object the owner of a new GL buffer, while Reference lets it borrow
// all or part of another object's buffer, and only an owner deletes. Update and the map calls bind
// the buffer to its target first and leave it bound. A non-zero r_showBuffers prints a line for
// each allocation and each deletion.
kuCVar r_showBuffers("r_showBuffers", "0", CVAR_INTEGER | CVAR_STATIC, "");

namespace {

// Adding 15 and clearing the low four bits rounds up to a multiple of 16: 20 becomes 35, then 32,
// while 32 becomes 47, then 32 again. Zero stays zero. The argument must be at least 15 below the
// largest int, or the addition overflows.
int Pad16(int bytes) {
	return (bytes + 15) & ~15;
}

// Invalidating lets GL discard the old contents of the mapped range, so a writer must fill every
// byte that will be read later. Unsynchronized means GL does not wait for pending draws, so the
// caller must not overwrite bytes the GPU may still be reading. GL refuses both bits together with
// read access, which is why BM_READ uses its own flag alone.
const GLbitfield WRITE_MAP_BITS = GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_RANGE_BIT | GL_MAP_UNSYNCHRONIZED_BIT;

// What the vertex and index kinds differ in.
struct byteBufferKind_t {
	// The bind point for all GL buffer calls of the class. AllocBufferObject also compares it with
	// GL_ARRAY_BUFFER to choose the fatal message when no name was generated.
	GLenum target;
	const char* className;
	const char* printName;  // of the r_showBuffers lines
	// Raised as a warning, not an error: allocation then returns false and leaves the decision to
	// the caller.
	const char* outOfMemory;
};
const byteBufferKind_t VERTEX_KIND = {GL_ARRAY_BUFFER, "kuVertexBuffer", "vertex",
                                      "kuVertexBuffer::AllocBufferObject: allocation failed"};
// The GL_ELEMENT_ARRAY_BUFFER binding is part of the bound vertex array object. Allocating,
// updating or mapping an index buffer therefore also changes the index buffer of whichever vertex
// array is bound at that moment.
const byteBufferKind_t INDEX_KIND = {GL_ELEMENT_ARRAY_BUFFER, "kuIndexBuffer", "index",
                                     "kuIndexBuffer:AllocBufferObject: allocation failed"};

// Objects outliving the context (the vertex cache's static set at exit) have nothing left to free.
bool ContextAlive() {
	// Judged by a loaded entry point: whatever tears the context down has to null this pointer, or
	// destructors that run later would call into a context that is gone.
	return qglDeleteBuffersARB != nullptr;
}

// apiObject is as wide as a pointer, while GL names are 32-bit. The narrowing loses nothing, since
// the values stored there come from a GLuint.
GLuint Name(uintptr_t apiObject) {
	return static_cast<GLuint>(apiObject);
}

// Mapping acts on whatever buffer the target has bound, so the bind must come first. GL returns
// null on failure; the callers check for it and raise a fatal error.
void* MapRange(GLenum target, GLuint name, int bytes, GLbitfield access) {
	qglBindBufferARB(target, name);
	return qglMapBufferRange(target, 0, bytes, access);
}

}  // namespace

// The vertex and index kinds share their code through these, written once.
#define KU_BYTE_BUFFER_METHODS(Class, KIND)                                                                            \
	Class::~Class() {                                                                                                  \
		FreeBufferObject();                                                                                            \
	}                                                                                                                  \
                                                                                                                       \
	bool Class::AllocBufferObject(const void* data, int allocSize) {                                                   \
		if (allocSize <= 0) {                                                                                          \
			kuLib::Error(#Class "::AllocBufferObject: allocSize = %i", allocSize);                                     \
		}                                                                                                              \
		size = allocSize;                                                                                              \
		offset = OWNS_BUFFER_FLAG;                                                                                     \
		bool allocationFailed = false;                                                                                 \
		qglGetError();                                                                                                 \
		GLuint name = 0xFFFF;                                                                                          \
		qglGenBuffersARB(1, &name);                                                                                    \
		if (name == 0xFFFF) {                                                                                          \
			if (KIND.target == GL_ARRAY_BUFFER) {                                                                      \
				kuLib::FatalError("kuVertexBuffer::AllocBufferObject: failed");                                        \
			}                                                                                                          \
			kuLib::FatalError("kuIndexBuffer::AllocBufferObject: failed - GL_Error %d", (int)qglGetError());           \
		}                                                                                                              \
		qglBindBufferARB(KIND.target, name);                                                                           \
		qglBufferDataARB(KIND.target, Pad16(allocSize), nullptr, GL_DYNAMIC_DRAW);                                     \
		apiObject = name;                                                                                              \
		if (qglGetError() == GL_OUT_OF_MEMORY) {                                                                       \
			kuLib::Warning("%s", KIND.outOfMemory);                                                                    \
			allocationFailed = true;                                                                                   \
		}                                                                                                              \
		if (r_showBuffers.GetInteger() != 0) {                                                                         \
			kuLib::Printf("%s buffer alloc %p, api %p (%i bytes)\n", KIND.printName, (void*)this, (void*)apiObject,    \
			              GetSize());                                                                                  \
		}                                                                                                              \
		if (data != nullptr) {                                                                                         \
			Update(data, allocSize);                                                                                   \
		}                                                                                                              \
		return !allocationFailed;                                                                                      \
	}                                                                                                                  \
                                                                                                                       \
	void Class::FreeBufferObject() {                                                                                   \
		if (!ContextAlive()) {                                                                                         \
			MakeFresh(); /* the buffer went with its context */                                                        \
			return;                                                                                                    \
		}                                                                                                              \
		if (IsMapped()) {                                                                                              \
			UnmapBuffer();                                                                                             \
		}                                                                                                              \
		if (OwnsBuffer() && apiObject != 0) {                                                                          \
			if (r_showBuffers.GetInteger() != 0) {                                                                     \
				kuLib::Printf("%s buffer free %p, api %p (%i bytes)\n", KIND.printName, (void*)this, (void*)apiObject, \
				              GetSize());                                                                              \
			}                                                                                                          \
			GLuint name = Name(apiObject);                                                                             \
			qglDeleteBuffersARB(1, &name);                                                                             \
		}                                                                                                              \
		MakeFresh();                                                                                                   \
	}                                                                                                                  \
                                                                                                                       \
	void Class::Reference(const Class& other) {                                                                        \
		FreeBufferObject();                                                                                            \
		size = other.GetSize();                                                                                        \
		offset = other.GetOffset();                                                                                    \
		apiObject = other.apiObject;                                                                                   \
	}                                                                                                                  \
                                                                                                                       \
	void Class::Reference(const Class& other, int refOffset, int refSize) {                                            \
		FreeBufferObject();                                                                                            \
		size = refSize;                                                                                                \
		offset = other.GetOffset() + refOffset;                                                                        \
		apiObject = other.apiObject;                                                                                   \
	}                                                                                                                  \
                                                                                                                       \
	void Class::Update(const void* data, int updateSize) const {                                                       \
		if (updateSize > size) {                                                                                       \
			kuLib::FatalError(#Class "::Update: size overrun, %i > %i\n", updateSize, size);                           \
		}                                                                                                              \
		qglBindBufferARB(KIND.target, Name(apiObject));                                                                \
		/* exactly the caller's bytes: padding them would read past its data */                                        \
		qglBufferSubDataARB(KIND.target, GetOffset(), updateSize, data);                                               \
	}                                                                                                                  \
                                                                                                                       \
	void* Class::MapBuffer(bufferMapType_t mapType) {                                                                  \
		GLbitfield access;                                                                                             \
		if (mapType == BM_READ) {                                                                                      \
			access = GL_MAP_READ_BIT;                                                                                  \
		} else if (mapType == BM_WRITE) {                                                                              \
			access = WRITE_MAP_BITS;                                                                                   \
		} else {                                                                                                       \
			kuLib::FatalError(#Class "::MapBuffer: failed");                                                           \
		}                                                                                                              \
		void* buffer = MapRange(KIND.target, Name(apiObject), Pad16(GetSize()), access);                               \
		SetMapped();                                                                                                   \
		if (buffer == nullptr) {                                                                                       \
			kuLib::FatalError(#Class "::MapBuffer: failed");                                                           \
		}                                                                                                              \
		return static_cast<uint8_t*>(buffer) + GetOffset();                                                            \
	}                                                                                                                  \
                                                                                                                       \
	void Class::UnmapBuffer() {                                                                                        \
		qglBindBufferARB(KIND.target, Name(apiObject));                                                                \
		if (!qglUnmapBufferARB(KIND.target)) {                                                                         \
			kuLib::Printf(#Class "::UnmapBuffer failed\n");                                                            \
		}                                                                                                              \
		SetUnmapped();                                                                                                 \
	}

// AllocBufferObject calls qglGetError once before creating anything, to drop a stale error, so
// that GL_OUT_OF_MEMORY afterwards points to this allocation. The name starts as 0xFFFF; still
// finding that value after generation counts as failure and is fatal. Storage is padded but size
// keeps the requested count: 100 bytes get 112 of storage, yet Update rejects 101.
// FreeBufferObject unmaps before it deletes and resets the fields last, because both GL steps need
// apiObject.
KU_BYTE_BUFFER_METHODS(kuVertexBuffer, VERTEX_KIND)
KU_BYTE_BUFFER_METHODS(kuIndexBuffer, INDEX_KIND)

// ---- joint buffer ----

kuJointBuffer::~kuJointBuffer() {
	// Serves owners, references and unused objects alike, since the free deletes only a buffer
	// that is owned.
	FreeBufferObject();
}

// Reserves storage for numAllocJoints joints and fills it when joints is given. The fields are
// overwritten without releasing anything, so an object that already holds a buffer must be freed
// first.
bool kuJointBuffer::AllocBufferObject(const float* joints, int numAllocJoints) {
	if (numAllocJoints <= 0) {
		kuLib::Error("kuJointBuffer::AllocBufferObject: joints = %i", numAllocJoints);
	}
	// A count of joints, not bytes; multiply by JOINT_BYTES wherever GL wants a length.
	size = numAllocJoints;
	// Ownership is recorded inside the offset field. A new buffer is used from its own byte zero,
	// so the flag is all there is to store.
	offset = OWNS_BUFFER_FLAG;
	GLuint name = 0;
	qglGenBuffersARB(1, &name);
	qglBindBufferARB(GL_UNIFORM_BUFFER, name);
	// Null data reserves the storage without filling it: the contents are undefined until Update
	// or a mapping writes them. GL_STREAM_DRAW is a usage hint and does not restrict later
	// updates.
	qglBufferDataARB(GL_UNIFORM_BUFFER, numAllocJoints * JOINT_BYTES, nullptr, GL_STREAM_DRAW);
	// Clears the general uniform binding so that later calls on this target do not reach the new
	// buffer by accident. Update binds it again for itself.
	qglBindBufferARB(GL_UNIFORM_BUFFER, 0);
	apiObject = name;
	if (r_showBuffers.GetInteger() != 0) {
		kuLib::Printf("joint buffer alloc %p, api %p (%i joints)\n", (void*)this, (void*)apiObject, GetNumJoints());
	}
	// Has to follow the assignments above, since Update reads both size and apiObject.
	if (joints != nullptr) {
		Update(joints, numAllocJoints);
	}
	return true;
}

// Releases what the object holds and returns it to the empty state. A reference skips the
// deletion, so the owner must outlive its references: once it deletes the buffer, their copied
// name is stale.
void kuJointBuffer::FreeBufferObject() {
	// Without a context no GL call may be made, not even an unmap, so only the fields are reset.
	if (!ContextAlive()) {
		MakeFresh();
		return;
	}
	// Unmapping needs the buffer's name, so it comes before the reset.
	if (IsMapped()) {
		UnmapBuffer();
	}
	// GL uses zero for "no buffer", so an object without a name has nothing to delete even when
	// the owner flag is set.
	if (OwnsBuffer() && apiObject != 0) {
		if (r_showBuffers.GetInteger() != 0) {
			kuLib::Printf("joint buffer free %p, api %p (%i joints)\n", (void*)this, (void*)apiObject, GetNumJoints());
		}
		// An earlier Update or mapping may have left this buffer bound; the binding is cleared
		// before the name goes away.
		qglBindBufferARB(GL_UNIFORM_BUFFER, 0);
		GLuint name = Name(apiObject);
		qglDeleteBuffersARB(1, &name);
	}
	// Reached by references too, which give up their borrowed name here without deleting anything.
	MakeFresh();
}

// Borrows the whole of other's range. other must be a different object: freeing this one first
// would empty the very fields that are read next.
void kuJointBuffer::Reference(const kuJointBuffer& other) {
	FreeBufferObject();
	size = other.GetNumJoints();
	offset = other.GetOffset();
	apiObject = other.apiObject;
}

// Borrows part of other's range; refOffset is in bytes while numRefJoints counts joints. The range
// is not compared with other's size here, so the caller must keep it inside.
void kuJointBuffer::Reference(const kuJointBuffer& other, int refOffset, int numRefJoints) {
	FreeBufferObject();
	size = numRefJoints;
	// Offsets add up, so a reference can be made from a reference: 64 into one that starts at byte
	// 256 gives byte 320 of the underlying buffer.
	offset = other.GetOffset() + refOffset;
	apiObject = other.apiObject;
}

// Const because it changes the GL storage and none of the object's fields. Through a reference it
// writes into the owner's buffer, starting at the referenced offset.
void kuJointBuffer::Update(const float* joints, int numUpdateJoints) const {
	// Both sides are joint counts. The limit is this object's own size, so a reference to 10
	// joints rejects 11 even when the buffer behind it is longer.
	if (numUpdateJoints > size) {
		kuLib::FatalError("kuJointBuffer::Update: size overrun, %i > %i\n", numUpdateJoints, size);
	}
	qglBindBufferARB(GL_UNIFORM_BUFFER, Name(apiObject));
	// A smaller update replaces only the leading joints and leaves the rest as they were.
	qglBufferSubDataARB(GL_UNIFORM_BUFFER, GetOffset(), numUpdateJoints * JOINT_BYTES, joints);
}

// The returned memory is for writing and stays valid until UnmapBuffer. GL rejects Update on the
// buffer while it is mapped, so finish one before starting the other.
float* kuJointBuffer::MapBuffer(bufferMapType_t mapType) {
	void* buffer = MapRange(GL_UNIFORM_BUFFER, Name(apiObject), GetNumJoints() * JOINT_BYTES, WRITE_MAP_BITS);
	// Recorded so that FreeBufferObject knows it must unmap before deleting.
	SetMapped();
	if (buffer == nullptr) {
		kuLib::FatalError("kuJointBuffer::MapBuffer: failed");
	}
	return reinterpret_cast<float*>(static_cast<uint8_t*>(buffer) + GetOffset());
}

// Ends the mapping and gives the written data back to GL; pointers from MapBuffer must not be used
// afterwards.
void kuJointBuffer::UnmapBuffer() {
	qglBindBufferARB(GL_UNIFORM_BUFFER, Name(apiObject));
	// GL returns false when the contents were lost while mapped. This is only logged, so the
	// joints stay undefined until they are written again.
	if (!qglUnmapBufferARB(GL_UNIFORM_BUFFER)) {
		kuLib::Printf("kuJointBuffer::UnmapBuffer failed\n");
	}
	// Cleared even after a failure, because the mapping has ended either way and a later free must
	// not unmap twice.
	SetUnmapped();
}

// Exchanges the two buffers without any GL call or copying of joint data. Since offset carries the
// owner flag, ownership moves with the buffer and each one is still deleted once. References made
// earlier hold the GL name, so they keep following the buffer, not the object it was taken from.
void kuJointBuffer::Swap(kuJointBuffer& other) {
	const int32_t s = size, o = offset;
	const uintptr_t a = apiObject;
	size = other.size;
	offset = other.offset;
	apiObject = other.apiObject;
	other.size = s;
	other.offset = o;
	other.apiObject = a;
}

// ---- free functions ----

void UnbindBufferObjects() {
	qglBindBufferARB(GL_ARRAY_BUFFER, 0);
	// Detaches the index buffer from the vertex array object bound at this point; other vertex
	// arrays keep theirs.
	qglBindBufferARB(GL_ELEMENT_ARRAY_BUFFER, 0);
}

// A plain memcpy, so the two ranges must not overlap. numBytes must not be negative: it converts
// to size_t, where -1 becomes an enormous length.
void CopyBuffer(uint8_t* dst, const uint8_t* src, int numBytes) {
	memcpy(dst, src, numBytes);
}

// Linux does not tell a process how its mappings are cached.
bool IsWriteCombined(void* base) {
	// The same answer for every address, null included, as base is not examined.
	return false;
}
