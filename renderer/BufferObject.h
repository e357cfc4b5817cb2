#ifndef RENDERER_BUFFEROBJECT_H
#define RENDERER_BUFFEROBJECT_H

// OpenGL buffer objects for vertices, indices and skinning joints. An object
// either owns a GL buffer it created or references a range of another's without
// owning it; references are plain copies, made per draw at no GL cost. An owner
// must outlive its references. Creating, mapping, updating and deleting belong
// to the thread that owns the context; mapped memory may be written by any
// thread until it is unmapped.

#include <cstdint>

enum bufferMapType_t { BM_READ, BM_WRITE };

const int32_t MAPPED_FLAG = 1 << 31;       // in size, while mapped
const int32_t OWNS_BUFFER_FLAG = 1 << 31;  // in offset

// Fields and accessors shared by the three kinds.
class kuBufferObjectBase {
public:
	int GetSize() const { return size & ~MAPPED_FLAG; }
	int GetOffset() const { return offset & ~OWNS_BUFFER_FLAG; }
	uintptr_t GetAPIObject() const { return apiObject; }
	bool IsMapped() const { return (size & MAPPED_FLAG) != 0; }
	bool OwnsBuffer() const { return (offset & OWNS_BUFFER_FLAG) != 0; }

protected:
	void SetMapped() { size |= MAPPED_FLAG; }
	void SetUnmapped() { size &= ~MAPPED_FLAG; }
	void MakeFresh() {
		size = 0;
		offset = OWNS_BUFFER_FLAG;
		apiObject = 0;
	}

	int32_t size = 0;  // bytes; joints for the joint buffer
	int32_t offset = OWNS_BUFFER_FLAG;
	uintptr_t apiObject = 0;  // the GL name
};

class kuVertexBuffer : public kuBufferObjectBase {
public:
	kuVertexBuffer() {}
	~kuVertexBuffer();
	kuVertexBuffer(const kuVertexBuffer&) = delete;
	kuVertexBuffer& operator=(const kuVertexBuffer&) = delete;

	// A new GL buffer of allocSize bytes (storage padded to 16), filled from data when
	// given. False, keeping the name and size, when the driver is out of memory.
	bool AllocBufferObject(const void* data, int allocSize);
	void FreeBufferObject();
	void Reference(const kuVertexBuffer& other);
	void Reference(const kuVertexBuffer& other, int refOffset, int refSize);
	// Uploads exactly updateSize bytes at the object's offset; fatal past the size.
	void Update(const void* data, int updateSize) const;
	void* MapBuffer(bufferMapType_t mapType);
	void UnmapBuffer();
	// Fresh again, leaving the GL buffer to its owner.
	void ClearWithoutFreeing() { MakeFresh(); }
};

class kuIndexBuffer : public kuBufferObjectBase {
public:
	kuIndexBuffer() {}
	~kuIndexBuffer();
	kuIndexBuffer(const kuIndexBuffer&) = delete;
	kuIndexBuffer& operator=(const kuIndexBuffer&) = delete;

	bool AllocBufferObject(const void* data, int allocSize);
	void FreeBufferObject();
	void Reference(const kuIndexBuffer& other);
	void Reference(const kuIndexBuffer& other, int refOffset, int refSize);
	void Update(const void* data, int updateSize) const;
	void* MapBuffer(bufferMapType_t mapType);
	void UnmapBuffer();
	void ClearWithoutFreeing() { MakeFresh(); }
};

// Sizes count joints: 3 x 4 float matrices of 48 bytes, read through a uniform block.
class kuJointBuffer : public kuBufferObjectBase {
public:
	static const int JOINT_BYTES = 48;

	kuJointBuffer() {}
	~kuJointBuffer();
	kuJointBuffer(const kuJointBuffer&) = delete;
	kuJointBuffer& operator=(const kuJointBuffer&) = delete;

	bool AllocBufferObject(const float* joints, int numAllocJoints);
	void FreeBufferObject();
	void Reference(const kuJointBuffer& other);
	void Reference(const kuJointBuffer& other, int refOffset, int numRefJoints);
	void Update(const float* joints, int numUpdateJoints) const;
	// Always for writing.
	float* MapBuffer(bufferMapType_t mapType);
	void UnmapBuffer();
	void ClearWithoutFreeing() { MakeFresh(); }
	int GetNumJoints() const { return GetSize(); }
	void Swap(kuJointBuffer& other);
};

// Binds nothing to the vertex and index targets.
void UnbindBufferObjects();
// A plain copy, used to fill mapped memory.
void CopyBuffer(uint8_t* dst, const uint8_t* src, int numBytes);
// Whether the memory at address is write-combined; always false here.
bool IsWriteCombined(void* base);

#endif
