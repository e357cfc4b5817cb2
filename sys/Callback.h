#ifndef SYS_CALLBACK_H
#define SYS_CALLBACK_H

// Completion callbacks: held by value by whoever makes them, and cloned onto
// the heap (Mem_Alloc16) by whoever keeps them. Called on the main thread.

#include <new>

#include "kulib/Heap.h"

class kuCallback {
public:
	virtual ~kuCallback() {}
	virtual void Call() = 0;
	// A heap copy; give it back with kuCallback::Delete.
	virtual kuCallback* Clone() const = 0;

	static void Delete(kuCallback* callback) {
		if (callback != nullptr) {
			callback->~kuCallback();
			Mem_Free16(callback);
		}
	}

protected:
	template <class T>
	static kuCallback* HeapCopy(const T& callback) {
		void* block = Mem_Alloc16(sizeof(T), TAG_KULIB);
		if (block == nullptr) {
			return nullptr;
		}
		// a copy that runs out of memory part way gives its block back
		try {
			return new (block) T(callback);
		} catch (...) {
			Mem_Free16(block);
			throw;
		}
	}
};

// Calls a function without arguments.
class kuCallbackStatic : public kuCallback {
public:
	explicit kuCallbackStatic(void (*f)()) : function(f) {}
	void Call() override { function(); }
	kuCallback* Clone() const override { return HeapCopy(*this); }

private:
	void (*function)();
};

// Calls a member function without arguments on an object.
template <class T>
class kuCallbackBindMem : public kuCallback {
public:
	typedef void (T::*memberFunction_t)();
	kuCallbackBindMem(T* object_, memberFunction_t f) : object(object_), function(f) {}
	void Call() override { (object->*function)(); }
	kuCallback* Clone() const override { return HeapCopy(*this); }

private:
	T* object;
	memberFunction_t function;
};

// Calls a member function on an object with the argument stored here.
template <class T, class A1>
class kuCallbackBindMemArg1 : public kuCallback {
public:
	typedef void (T::*memberFunction_t)(A1);
	kuCallbackBindMemArg1(T* object_, memberFunction_t f, A1 a1) : object(object_), function(f), arg1(a1) {}
	void Call() override { (object->*function)(arg1); }
	kuCallback* Clone() const override { return HeapCopy(*this); }

private:
	T* object;
	memberFunction_t function;
	A1 arg1;
};

#endif
