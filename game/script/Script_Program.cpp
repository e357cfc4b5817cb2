/*
 * Keeps a compiled script program in memory: its types, named definitions, functions, statements
 * and the block of bytes that holds global variables. Startup clears everything, compiles the
 * default script through CompileText and kuCompiler, and ends with FinishCompilation, which
 * records counts and variable values as the start-up state. Scripts compiled later add to the same
 * tables, and Restart cuts them back to that recorded state. The compiler asks for storage through
 * AllocDef, AllocFunction and AllocStatement, and names are resolved by LookupDef over hash chains
 * keyed by scope and name. Save writes what differs from the start-up state, and Restore compiles
 * the listed files again before it lays the saved bytes over the variables, with a checksum of the
 * statements to tell whether both programs agree.
 */
#include "game/script/Script_Program.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>

#include "framework/files/FileSystem.h"
#include "game/Game_local.h"
#include "game/SaveGame.h"
#include "game/SysCvar.h"
#include "game/script/Script_Compiler.h"
#include "game/script/Script_Interpreter.h"
#include "game/script/Script_Thread.h"
#include "kulib/File.h"
#include "kulib/Lib.h"
#include "kulib/hashing/MD4.h"

namespace {

const memTag_t TAG_SCRIPT = static_cast<memTag_t>(104);  // script object variables

// Heap bytes of a string beyond its inline buffer.
size_t StrHeap(const kuStr& text) {
	return (text.GetAlloced() > kuStr::STR_ALLOC_BASE) ? static_cast<size_t>(text.GetAlloced()) : 0;
}

}  // namespace

// ---- built-in types and definitions ---------------------------------------------------

kuTypeDef type_void(etype_void, &def_void, "void", 0, nullptr);
// Each type points at its definition and each definition back at its type. The constructors store
// these addresses without reading through them, so it does not matter which of the objects is
// built first.
kuTypeDef type_scriptevent(etype_scriptevent, &def_scriptevent, "scriptevent", 8, nullptr);
kuTypeDef type_namespace(etype_namespace, &def_namespace, "namespace", 8, nullptr);
// A string variable holds its text inline in these 128 bytes, wherever it lives. SetValue and
// SetString pass this size as the bound of their copies, so the two must change together.
kuTypeDef type_string(etype_string, &def_string, "string", 128, nullptr);
kuTypeDef type_float(etype_float, &def_float, "float", 8, nullptr);
// The three components use the first 12 of these bytes, at offsets 0, 4 and 8, as AllocDef places
// them. The size of 16 is what the next variable's position is counted from.
kuTypeDef type_vector(etype_vector, &def_vector, "vector", 16, nullptr);
kuTypeDef type_entity(etype_entity, &def_entity, "entity", 8, nullptr);
kuTypeDef type_field(etype_field, &def_field, "field", 8, nullptr);
// The auxiliary type of a function is its return type, so a function type copied from this one
// returns void until SetReturnType is called.
kuTypeDef type_function(etype_function, &def_function, "function", 8, &type_void);
kuTypeDef type_virtualfunction(etype_virtualfunction, &def_virtualfunction, "virtual function", 8, nullptr);
kuTypeDef type_pointer(etype_pointer, &def_pointer, "pointer", 8, nullptr);
kuTypeDef type_object(etype_object, &def_object, "object", 8, nullptr);
kuTypeDef type_jumpoffset(etype_jumpoffset, &def_jumpoffset, "<jump>", 8, nullptr);
kuTypeDef type_argsize(etype_argsize, &def_argsize, "<argsize>", 8, nullptr);
kuTypeDef type_boolean(etype_boolean, &def_boolean, "boolean", 8, nullptr);

// These definitions have no name entry and no storage, so Name() gives an empty text for them.
// They are static objects that AllocVarDef never put into varDefs, which is why FreeData and
// Restart do not delete them.
kuVarDef def_void(&type_void);
kuVarDef def_scriptevent(&type_scriptevent);
kuVarDef def_namespace(&type_namespace);
kuVarDef def_string(&type_string);
kuVarDef def_float(&type_float);
kuVarDef def_vector(&type_vector);
kuVarDef def_entity(&type_entity);
kuVarDef def_field(&type_field);
kuVarDef def_function(&type_function);
kuVarDef def_virtualfunction(&type_virtualfunction);
kuVarDef def_pointer(&type_pointer);
kuVarDef def_object(&type_object);
kuVarDef def_jumpoffset(&type_jumpoffset);
kuVarDef def_argsize(&type_argsize);
kuVarDef def_boolean(&type_boolean);

// Formats the message into a buffer of fixed size, so a longer text is cut off, and throws it.
// BeginCompilation and CompileText catch the exception and turn it into a game error or a console
// message. The argument list is closed first because nothing after the throw would run.
void kuThrowCompileError(const char* fmt, ...) {
	char text[kuException::MAX_ERROR_LEN];
	va_list args;
	va_start(args, fmt);
	vsnprintf(text, sizeof(text), fmt, args);
	va_end(args);
	throw kuCompileError(text);
}

// ---- kuTypeDef --------------------------------------------------------------------------

kuTypeDef::kuTypeDef(etype_t etype, kuVarDef* edef, const char* ename, int esize, kuTypeDef* aux)
    : def(edef), type(etype), name(ename), size(esize), auxType(aux) {}

// The copy shares its definition, auxiliary type, parameter types and functions with the original
// and owns none of them. AllocType relies on this to turn a type built on the stack into a listed
// one.
kuTypeDef::kuTypeDef(const kuTypeDef& other)
    : def(other.def),
      type(other.type),
      name(other.name),
      size(other.size),
      auxType(other.auxType),
      parmTypes(other.parmTypes),
      parmNames(other.parmNames),
      functions(other.functions) {}

kuTypeDef& kuTypeDef::operator=(const kuTypeDef& other) {
	if (this != &other) {
		def = other.def;
		type = other.type;
		name = other.name;
		size = other.size;
		auxType = other.auxType;
		parmTypes = other.parmTypes;
		parmNames = other.parmNames;
		functions = other.functions;
	}
	return *this;
}

// For an object type the auxiliary type is the superclass, so this walks up the class chain until
// it meets basetype or runs out. A type counts as inheriting from itself, and a type that is not
// an object inherits from nothing, not even itself.
bool kuTypeDef::Inherits(const kuTypeDef* basetype) const {
	if (type != etype_object) {
		return false;
	}
	if (basetype == this) {
		return true;
	}
	for (const kuTypeDef* superType = auxType; superType != nullptr; superType = superType->auxType) {
		if (superType == basetype) {
			return true;
		}
	}
	return false;
}

// Compares structure but not names, sizes or parameter names, so GetType compares the name as
// well. Parameter and auxiliary types are compared by address, which works as long as equal types
// are obtained through GetType and so are one object.
bool kuTypeDef::MatchesType(const kuTypeDef& matchtype) const {
	if (this == &matchtype) {
		return true;
	}
	if (type != matchtype.type || auxType != matchtype.auxType || parmTypes.Num() != matchtype.parmTypes.Num()) {
		return false;
	}
	for (int i = 0; i < matchtype.parmTypes.Num(); i++) {
		if (parmTypes[i] != matchtype.parmTypes[i]) {
			return false;
		}
	}
	return true;
}

// Like MatchesType, except that the first parameter may be a class derived from the other
// function's. With B derived from A, f(B, float) matches f(A, float), but not the other way round.
// A first parameter that is no object fails here, because Inherits is false for it, unless both
// types are the same object.
bool kuTypeDef::MatchesVirtualFunction(const kuTypeDef& matchfunc) const {
	if (this == &matchfunc) {
		return true;
	}
	if (type != matchfunc.type || auxType != matchfunc.auxType || parmTypes.Num() != matchfunc.parmTypes.Num()) {
		return false;
	}
	if (parmTypes.Num() > 0 && !parmTypes[0]->Inherits(matchfunc.parmTypes[0])) {
		return false;
	}
	for (int i = 1; i < matchfunc.parmTypes.Num(); i++) {
		if (parmTypes[i] != matchfunc.parmTypes[i]) {
			return false;
		}
	}
	return true;
}

// The two lists run in parallel: index i of parmNames belongs to index i of parmTypes, and the
// matching functions compare by that position.
void kuTypeDef::AddFunctionParm(kuTypeDef* parmtype, const char* parmname) {
	if (type != etype_function) {
		kuThrowCompileError("kuTypeDef::AddFunctionParm : tried to add parameter on non-function type");
	}
	parmTypes.Append(parmtype);
	parmNames.Append(kuStr(parmname));
}

void kuTypeDef::AddField(kuTypeDef* fieldtype, const char* fieldname) {
	if (type != etype_object) {
		kuThrowCompileError("kuTypeDef::AddField : tried to add field to non-object type");
	}
	// Throws for anything but a field type, and does so before the lists are touched. The size on
	// entry is the offset of the new field, and AllocDef reads the same size for ptrOffset, so the
	// definition has to be made before the field is added. A vector field added at size 8 lies at
	// 8 and leaves the size at 24.
	kuTypeDef* target = fieldtype->FieldType();
	parmTypes.Append(fieldtype);
	parmNames.Append(kuStr(fieldname));
	// objects are held by reference, never inline
	size += target->Inherits(&type_object) ? type_object.Size() : target->Size();
}

// One member, auxType, serves four meanings: superclass of an object, return type of a function,
// value type of a field and target of a pointer. The accessors from here on check the kind first,
// so that one meaning is never read as another.
kuTypeDef* kuTypeDef::SuperClass() const {
	if (type != etype_object) {
		kuThrowCompileError("kuTypeDef::SuperClass : tried to get superclass of a non-object type");
	}
	return auxType;
}

kuTypeDef* kuTypeDef::ReturnType() const {
	if (type != etype_function) {
		kuThrowCompileError("kuTypeDef::ReturnType: tried to get return type on non-function type");
	}
	return auxType;
}

void kuTypeDef::SetReturnType(kuTypeDef* rettype) {
	if (type != etype_function) {
		kuThrowCompileError("kuTypeDef::SetReturnType: tried to set return type on non-function type");
	}
	auxType = rettype;
}

kuTypeDef* kuTypeDef::FieldType() const {
	if (type != etype_field) {
		kuThrowCompileError("kuTypeDef::FieldType: tried to get field type on non-field type");
	}
	return auxType;
}

void kuTypeDef::SetFieldType(kuTypeDef* fieldtype) {
	if (type != etype_field) {
		kuThrowCompileError("kuTypeDef::SetFieldType: tried to set type on non-field type");
	}
	auxType = fieldtype;
}

kuTypeDef* kuTypeDef::PointerType() const {
	if (type != etype_pointer) {
		kuThrowCompileError("kuTypeDef::PointerType: tried to get pointer type on non-pointer");
	}
	return auxType;
}

void kuTypeDef::SetPointerType(kuTypeDef* pointertype) {
	if (type != etype_pointer) {
		kuThrowCompileError("kuTypeDef::SetPointerType: tried to set type on non-pointer");
	}
	auxType = pointertype;
}

// The position in this list is the number of a virtual function, and -1 means the function is not
// in the list. It compares addresses, so an overridden function is no longer found once
// AddFunction has replaced it.
int kuTypeDef::GetFunctionNumber(const function_t* func) const {
	for (int i = 0; i < functions.Num(); i++) {
		if (functions[i] == func) {
			return i;
		}
	}
	return -1;
}

// A function with the same name and a matching signature takes over the place of the one it
// overrides, so the number stays the same for both. Anything else is appended and gets the next
// number. The new function must be the one asked, since its first parameter may be the derived
// class.
void kuTypeDef::AddFunction(const function_t* func) {
	for (int i = 0; i < functions.Num(); i++) {
		if (strcmp(functions[i]->def->Name(), func->def->Name()) == 0 &&
		    func->def->TypeDef()->MatchesVirtualFunction(*functions[i]->def->TypeDef())) {
			functions[i] = func;
			return;
		}
	}
	functions.Append(func);
}

// Counts heap memory held by the type but not the kuTypeDef object itself.
size_t kuTypeDef::Allocated() const {
	size_t memsize = StrHeap(name) + parmTypes.Allocated() + parmNames.Allocated() + functions.Allocated();
	for (int i = 0; i < parmNames.Num(); i++) {
		memsize += StrHeap(parmNames[i]);
	}
	return memsize;
}

// ---- kuVarDef ---------------------------------------------------------------------------

kuVarDef::kuVarDef(kuTypeDef* typeptr)
    : num(0),
      scope(nullptr),
      numUsers(0),
      initialized(uninitialized),
      typeDef(typeptr),
      name(nullptr),
      next(nullptr),
      prev(nullptr) {
	value.bytePtr = nullptr;
}

// Takes the definition out of its name's list and out of both hash chains, so that none of them is
// left pointing at freed memory. This reaches into the name entry and the chains, which therefore
// have to outlive the definition or have let go of it beforehand.
kuVarDef::~kuVarDef() {
	if (name != nullptr) {
		name->RemoveDef(this);
	}
	kuDefChains::Unlink(this, &kuVarDef::scopeLink);
	kuDefChains::Unlink(this, &kuVarDef::valueLink);
}

const char* kuVarDef::Name() const {
	return (name != nullptr) ? name->Name() : "";
}

// Builds the path from the outside in by recursion, stopping at the global namespace, which adds
// no prefix. A function wait in the namespace sys gives "sys::wait", while one directly in the
// global namespace gives just its name.
const char* kuVarDef::GlobalName() const {
	if (scope != nullptr && scope != &def_namespace) {
		return va("%s::%s", scope->GlobalName(), Name());
	}
	return Name();
}

// Counts the steps outward to otherScope: 1 if it is the direct scope, 2 if it is the scope of
// that scope, and so on. The result 0 stands for a null argument or a scope that does not enclose
// this definition.
int kuVarDef::DepthOfScope(const kuVarDef* otherScope) const {
	if (otherScope == nullptr) {
		return 0;
	}
	int depth = 1;
	for (const kuVarDef* def = this; def != nullptr; def = def->scope) {
		if (def->scope == otherScope) {
			return depth;
		}
		depth++;
	}
	return 0;
}

void kuVarDef::SetFunction(function_t* func) {
	initialized = initializedConstant;
	value.functionPtr = func;
}

void kuVarDef::SetObject(kuScriptObject* object) {
	*value.objectPtrPtr = object;
}

// The types fall into two groups. Pointer, boolean, field, entity, object, float, string and
// vector values are written through the pointer in value, so storage must have been assigned
// already. Functions, virtual function numbers, jump offsets and argument sizes are kept in the
// definition itself and need no global memory.
void kuVarDef::SetValue(const eval_s& _value, bool constant) {
	initialized = constant ? initializedConstant : initializedVariable;
	switch (Type()) {
		case etype_pointer:
		case etype_boolean:
		case etype_field:
		case etype_entity:
		case etype_object:
			*value.intPtr = _value._int;
			break;
		case etype_float:
			*value.floatPtr = _value._float;
			break;
		case etype_string:
			kuStr::Copynz(value.stringPtr, _value.stringPtr, type_string.Size());
			break;
		case etype_vector:
			value.vectorPtr->x = _value.vector[0];
			value.vectorPtr->y = _value.vector[1];
			value.vectorPtr->z = _value.vector[2];
			break;
		case etype_function:
			value.functionPtr = _value.function;
			break;
		case etype_virtualfunction:
			value.virtualFunction = _value._int;
			break;
		case etype_jumpoffset:
			value.jumpOffset = _value._int;
			break;
		case etype_argsize:
			value.argSize = _value._int;
			break;
		default:
			kuThrowCompileError("weird type on '%s'", Name());
	}
}

// Writes into the 128 bytes the definition already points at, so it needs a definition with
// storage, just as the string case of SetValue does.
void kuVarDef::SetString(const char* string, bool constant) {
	initialized = constant ? initializedConstant : initializedVariable;
	kuStr::Copynz(value.stringPtr, string, type_string.Size());
}

void kuVarDef::PrintInfo(kuFile* file, int instructionPointer) const {
	if (initialized == initializedConstant) {
		file->Printf("const ");
	}
	switch (Type()) {
		case etype_jumpoffset: {
			// Jump offsets are relative to the statement that holds them: an offset of -3 in
			// statement 10 is printed as address 7. The file and line are looked up only for a
			// target inside the program.
			const int target = instructionPointer + value.jumpOffset;
			const kuProgram& program = gameLocal.program;
			const bool inside = target >= 0 && target < program.NumStatements();
			file->Printf("address %d [%s(%d)]", target, inside ? program.GetFilenameForStatement(target) : "",
			             inside ? program.GetLineNumberForStatement(target) : 0);
			return;
		}
		case etype_argsize:
			file->Printf("args %d", value.argSize);
			return;
		case etype_field:
			// a field of an object holds its offset itself; a field value lives in memory
			file->Printf("field %d", (scope != nullptr && scope->TypeDef()->Inherits(&type_object)) ? value.ptrOffset
			                                                                                        : *value.intPtr);
			return;
		case etype_function: {
			const function_t* func = value.functionPtr;
			const char* fname = (func != nullptr) ? func->def->GlobalName() : "";
			file->Printf((func != nullptr && func->eventdef != nullptr) ? "event %s" : "function %s", fname);
			return;
		}
		default:
			break;
	}
	file->Printf("%s ", typeDef->Name());
	if (initialized == initializedConstant) {
		switch (Type()) {
			case etype_string:
				file->Printf("\"");
				for (const char* ch = value.stringPtr; *ch != '\0'; ch++) {
					const unsigned char c = static_cast<unsigned char>(*ch);
					// Characters outside printable ASCII are escaped so that one operand stays on
					// one line of the listing; a tab, for instance, comes out as \x09.
					if (c >= 32 && c <= 126) {
						file->Printf("%c", c);
					} else if (c == '\n') {
						file->Printf("\\n");
					} else {
						file->Printf("\\x%.2x", c);
					}
				}
				file->Printf("\"");
				break;
			case etype_float:
				file->Printf("%f", *value.floatPtr);
				break;
			case etype_vector:
				file->Printf("'%s'", value.vectorPtr->ToString(2));
				break;
			case etype_virtualfunction:
				file->Printf("vtable[ %d ]", value.virtualFunction);
				break;
			default:
				file->Printf("%d", (value.intPtr != nullptr) ? *value.intPtr : 0);
				break;
		}
	} else if (initialized == stackVariable) {
		file->Printf("stack[%d]", value.stackOffset);
	} else {
		// A definition that is neither constant nor on the stack is shown by its number in
		// varDefs, not by its offset in global memory.
		file->Printf("global[%d]", num);
	}
}

// ---- kuVarDefName -----------------------------------------------------------------------

void kuVarDefName::AddDef(kuVarDef* def) {
	// Puts the definition at the head, so the list runs from newest to oldest. Its old links are
	// overwritten without being read, so it must not be in another name's list at this point.
	def->name = this;
	def->prev = nullptr;
	def->next = defs;
	if (defs != nullptr) {
		defs->prev = def;
	}
	defs = def;
}

void kuVarDefName::RemoveDef(kuVarDef* def) {
	if (def->name == this) {
		// A definition without a predecessor is the head, so the list start has to move on instead
		// of a neighbour's link.
		if (def->prev != nullptr) {
			def->prev->next = def->next;
		} else if (defs == def) {
			defs = def->next;
		}
		if (def->next != nullptr) {
			def->next->prev = def->prev;
		}
	}
	def->next = nullptr;
	def->prev = nullptr;
	def->name = nullptr;
}

// ---- kuDefChains ------------------------------------------------------------------------

struct defChain_t {
	// The three values a, b and value identify a chain. For scopes they are the scope, the name
	// entry and the hash key of the name; for constants they are the type, null and the key of the
	// value. Chains are allocated one by one, so the pointers that definitions keep to them stay
	// valid when the list of chains grows.
	const void* a;
	const void* b;
	uint32_t value;
	const char* name;  // of a chain of a name's definitions, its text
	kuVarDef* defs;
};

kuDefChains::kuDefChains() : hash(new kuHashIndex(INITIAL_HASH_SIZE, INITIAL_HASH_SIZE)) {
	chains.SetGranularity(256);
}

kuDefChains::~kuDefChains() {
	Clear();
}

// Leaves b out of the key on purpose: FirstNamed searches without knowing the name entry and still
// has to land on the same hash head as Get. The multiplications leave the low bits of aligned
// addresses at zero, so the shifts are needed to bring high bits down into them.
int kuDefChains::Key(const void* a, uint32_t value) {
	uint64_t x = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(a)) * 0x9E3779B97F4A7C15ull;
	x ^= static_cast<uint64_t>(value) * 0xC2B2AE3D27D4EB4Full;
	x ^= x >> 31;
	return static_cast<int>(static_cast<uint32_t>(x ^ (x >> 29)));
}

// Different chains can share a key, and b is not part of it at all, so all three values are
// compared. A chain whose definitions are gone gives null, the same as no chain.
kuVarDef* kuDefChains::First(const void* a, const void* b, uint32_t value) const {
	for (int i = hash->First(Key(a, value)); i != -1; i = hash->Next(i)) {
		const defChain_t* c = chains[i];
		if (c->a == a && c->b == b && c->value == value) {
			return c->defs;
		}
	}
	return nullptr;
}

kuVarDef* kuDefChains::FirstNamed(const void* a, uint32_t value, const char* name, size_t length) const {
	for (int i = hash->First(Key(a, value)); i != -1; i = hash->Next(i)) {
		const defChain_t* c = chains[i];
		// The name comes with a length and needs no terminator, so a part of a longer text such as
		// "sys" in "sys::wait" can be searched in place. The test for the terminator after the
		// compared characters keeps "sys" from matching "system". Chains of constants have no name
		// and are passed over.
		if (c->a == a && c->value == value && c->name != nullptr && strncmp(c->name, name, length) == 0 &&
		    c->name[length] == '\0') {
			return c->defs;
		}
	}
	return nullptr;
}

defChain_t* kuDefChains::Get(const void* a, const void* b, uint32_t value, const char* name) {
	const int key = Key(a, value);
	for (int i = hash->First(key); i != -1; i = hash->Next(i)) {
		defChain_t* c = chains[i];
		if (c->a == a && c->b == b && c->value == value) {
			return c;
		}
	}
	// everything that may fail comes before the new chain is listed and indexed
	std::unique_ptr<defChain_t> chain(new defChain_t{a, b, value, name, nullptr});
	const int index = chains.Num();
	std::unique_ptr<kuHashIndex> grown;
	// Once there are as many chains as hash heads, a hash of twice the size is built on the side:
	// 1024 heads with 1024 chains become 2048. The current one stays in use until the new one is
	// complete.
	if (index >= hash->GetHashSize()) {
		// about one chain a head, so that a walk meets one or two
		const int size = hash->GetHashSize() * 2;
		grown.reset(new kuHashIndex(size, size));
		grown->Allocate(size, size);
	} else if (index == 0) {
		// Allocates the index arrays for the first chain here rather than leaving it to Add,
		// because a failure there would come after the chain was listed.
		hash->Allocate(hash->GetHashSize(), hash->GetIndexSize());
	} else if (index >= hash->GetIndexSize()) {
		hash->ResizeIndex(index + 1);
	}
	// If this fails, the unique_ptr still owns the chain and frees it. Ownership passes to the
	// list only with the release at the end.
	chains.Append(chain.get());
	if (grown != nullptr) {
		// Only the chains from before are entered here. The new one, at position index, is added
		// below for both the grown and the kept hash.
		for (int i = 0; i < index; i++) {
			grown->Add(Key(chains[i]->a, chains[i]->value), i);
		}
		hash.swap(grown);
	}
	hash->Add(key, index);
	return chain.release();
}

// Puts the definition at the head, so that the first one found is the newest. The member pointer
// selects which of the definition's two links is used. That link must be free, which is why
// AddDefToNameList and AddConstant unlink it first.
void kuDefChains::Link(defChain_t* chain, kuVarDef* def, defChainLink_t kuVarDef::*link) {
	defChainLink_t& l = def->*link;
	l.chain = chain;
	l.prev = nullptr;
	l.next = chain->defs;
	if (chain->defs != nullptr) {
		(chain->defs->*link).prev = def;
	}
	chain->defs = def;
}

// Does nothing for a definition that is on no chain, and clears the link afterwards, so it can be
// called repeatedly. A chain that loses its last definition stays listed and can be filled again
// until Purge removes it.
void kuDefChains::Unlink(kuVarDef* def, defChainLink_t kuVarDef::*link) {
	defChainLink_t& l = def->*link;
	if (l.chain == nullptr) {
		return;
	}
	if (l.prev != nullptr) {
		(l.prev->*link).next = l.next;
	} else {
		l.chain->defs = l.next;
	}
	if (l.next != nullptr) {
		(l.next->*link).prev = l.prev;
	}
	l = defChainLink_t{};
}

// Deletes empty chains and moves the others down in place. The write position never passes the
// read position, so no second list is needed and nothing is allocated, which Restart depends on.
void kuDefChains::Purge() {
	int kept = 0;
	for (int i = 0; i < chains.Num(); i++) {
		if (chains[i]->defs == nullptr) {
			delete chains[i];
		} else {
			chains[kept++] = chains[i];
		}
	}
	chains.SetNum(kept);
	// the remaining chains go back into the index arrays they had
	hash->Clear();
	// The positions of the chains have changed with the compaction, so the index is filled again
	// from the start.
	for (int i = 0; i < chains.Num(); i++) {
		hash->Add(Key(chains[i]->a, chains[i]->value), i);
	}
}

void kuDefChains::Clear() {
	for (int i = 0; i < chains.Num(); i++) {
		// a chain links its definitions through one of their two links
		for (kuVarDef* d = chains[i]->defs; d != nullptr;) {
			defChainLink_t& l = (d->scopeLink.chain == chains[i]) ? d->scopeLink : d->valueLink;
			// Read before the link is cleared, as the walk could not go on otherwise. Clearing
			// matters for definitions that outlive the chains: their destructor would reach into a
			// deleted chain through a link left in place.
			kuVarDef* next = l.next;
			l = defChainLink_t{};
			d = next;
		}
		delete chains[i];
	}
	chains.Clear();
	// Goes back to the initial size here, whereas Purge keeps the arrays as they are.
	hash->Free();
	hash->Init(INITIAL_HASH_SIZE, INITIAL_HASH_SIZE);
}

// ---- function_t -------------------------------------------------------------------------

function_t::function_t() {
	Clear();
}

// A first statement of 0 marks a function without a body, which CheckDefinedFunctions tests. The
// name and parameter sizes are cleared explicitly because function slots are reused, not
// destroyed.
void function_t::Clear() {
	eventdef = nullptr;
	def = nullptr;
	type = nullptr;
	firstStatement = 0;
	numStatements = 0;
	parmTotal = 0;
	locals = 0;
	filenum = 0;
	name.Clear();
	parmSize.Clear();
}

size_t function_t::Allocated() const {
	return StrHeap(name) + parmSize.Allocated();
}

// ---- kuScriptObject ---------------------------------------------------------------------

kuScriptObject::kuScriptObject() : data(nullptr), type(&type_object) {}

kuScriptObject::~kuScriptObject() {
	Free();
}

// The type type_object together with null data stands for an object that has no script class.
// Save, GetFunction, GetVariable and ClearObject all test for the type.
void kuScriptObject::Free() {
	Mem_Free16(data);
	data = nullptr;
	type = &type_object;
}

// Without a script class, one string is written and nothing after it. Otherwise the type name, the
// size and the raw bytes follow each other, and Restore has to read them in the same order.
void kuScriptObject::Save(kuSaveGame* savefile) const {
	if (type == &type_object && data == nullptr) {
		savefile->WriteString("");
		return;
	}
	savefile->WriteString(type->Name());
	savefile->WriteInt(type->Size());
	savefile->Write(data, type->Size());
}

void kuScriptObject::Restore(kuRestoreGame* savefile) {
	kuStr typeName;
	savefile->ReadString(typeName);
	// A name of zero length means that no size or data follows, so reading on would take bytes of
	// the next record.
	if (typeName.Length() == 0) {
		return;
	}
	if (!SetType(typeName.c_str())) {
		savefile->Error("kuScriptObject::Restore: failed to restore object of type '%s'.", typeName.c_str());
	}
	int size = 0;
	savefile->ReadInt(size);
	// SetType has allocated the size the class has now. The bytes are copied raw, so a class saved
	// with 24 bytes that now has 32 cannot take them, and the sizes are compared before the read.
	if (size != type->Size()) {
		savefile->Error("kuScriptObject::Restore: size of object '%s' doesn't match size in save game.",
		                typeName.c_str());
	}
	savefile->Read(data, size);
}

// Prepares the object for the named class with all its variables zero. For an unknown name or a
// type that is no class it warns, returns false and leaves the object without class and data.
bool kuScriptObject::SetType(const char* typeName) {
	kuTypeDef* newtype = gameLocal.program.FindType(typeName);
	if (newtype == nullptr) {
		Free();
		gameLocal.Warning("kuScriptObject::SetType: Unknown type '%s'", typeName);
		return false;
	}
	// Setting the same type again keeps the memory and just clears it below. For a different type
	// the old memory is released first, because its size belongs to the old class.
	if (newtype != type) {
		Free();
		if (!newtype->Inherits(&type_object)) {
			gameLocal.Warning("kuScriptObject::SetType: Can't create object of type '%s'.  Must be an object type.",
			                  newtype->Name());
			return false;
		}
		// A class without variables gets no memory, so data can be null while the type is set.
		// GetVariable and ClearObject check for that.
		if (newtype->Size() > 0) {
			data = static_cast<unsigned char*>(Mem_Alloc16(static_cast<uint64_t>(newtype->Size()), TAG_SCRIPT));
			if (data == nullptr) {
				Mem_OutOfMemory("kuScriptObject::SetType", static_cast<uint64_t>(newtype->Size()));
			}
		}
		type = newtype;
	}
	ClearObject();
	return true;
}

void kuScriptObject::ClearObject() {
	if (type != &type_object && data != nullptr) {
		memset(data, 0, static_cast<size_t>(type->Size()));
	}
}

const function_t* kuScriptObject::GetFunction(const char* name) const {
	if (type == &type_object) {
		return nullptr;
	}
	return gameLocal.program.FindFunction(name, type);
}

// Returns the address of a variable inside the object's memory, searching the class first and then
// its superclasses. A variable with the right name but another type ends the search with null; the
// superclasses are not tried.
unsigned char* kuScriptObject::GetVariable(const char* name, etype_t etype) const {
	if (type == nullptr || type == &type_object || data == nullptr) {
		return nullptr;
	}
	for (const kuTypeDef* t = type; t != nullptr && t != &type_object; t = t->SuperClass()) {
		const kuTypeDef* base = t->SuperClass();
		// The variables of a class start where those of its superclass end. With a superclass of 8
		// bytes and a class that adds a float and then a vector, the float lies at 8 and the
		// vector at 16.
		int pos = (base == nullptr || base == &type_object) ? 0 : base->Size();
		for (int i = 0; i < t->NumParameters(); i++) {
			const kuTypeDef* fieldType = t->GetParmType(i)->FieldType();
			if (strcmp(t->GetParmName(i), name) == 0) {
				if (fieldType->Type() != etype) {
					return nullptr;
				}
				return data + pos;
			}
			// Has to advance by the same amounts as AddField, which counts an object variable as
			// one reference; otherwise the positions drift apart from the ptrOffset the compiler
			// used.
			pos += fieldType->Inherits(&type_object) ? type_object.Size() : fieldType->Size();
		}
	}
	return nullptr;
}

// ---- kuProgram: tables ------------------------------------------------------------------

kuProgram::kuProgram()
    : filenum(0),
      filenumSearches(0),
      numVariables(0),
      numStartupVariables(0),
      numFunctions(0),
      numStatements(0),
      typesHash(new kuHashIndex(1024, 1024)),
      varDefNameHash(new kuHashIndex(1024, 1024)),
      sysDef(nullptr),
      topFunctions(0),
      topStatements(0),
      topTypes(0),
      topVarDefs(0),
      topFiles(0),
      returnDef(nullptr),
      returnStringDef(nullptr) {
	fileList.SetGranularity(16);
	types.SetGranularity(16);
	varDefNames.SetGranularity(256);
	varDefs.SetGranularity(256);
	memset(variables, 0, sizeof(variables));
	memset(variableDefaults, 0, sizeof(variableDefaults));
	memset(statements, 0, sizeof(statements));
}

kuProgram::~kuProgram() {
	FreeData();
}

// The sum of the characters' codes by their places (the string hash of the base library) gives the names
// scripts use, which differ in a digit or two, only a few thousand values among tens of thousands of names;
// this one spreads them over every head.
int kuScriptKey(const void* bytes, size_t length) {
	const char* name = static_cast<const char*>(bytes);
	// eight characters at a time
	const uint64_t m = 0xFF51AFD7ED558CCDull;
	// The length goes into the start value, so texts that differ just by trailing zero bytes get
	// different keys.
	uint64_t h = 0x9E3779B97F4A7C15ull ^ length;
	size_t i = 0;
	for (; i + 8 <= length; i += 8) {
		uint64_t w;
		// Copied instead of read through a cast pointer, since the text may start at any address.
		// The words are taken in the byte order of the machine, so keys are not comparable between
		// platforms of different order.
		memcpy(&w, name + i, sizeof(w));
		h = (h ^ w) * m;
		h ^= h >> 32;
	}
	if (i < length) {
		uint64_t w = 0;
		// The last one to seven characters are packed into one word, the first of them lowest. Of
		// ten characters, eight go through the loop above and two fill the low 16 bits here.
		for (int shift = 0; i < length; i++, shift += 8) {
			w |= static_cast<uint64_t>(static_cast<unsigned char>(name[i])) << shift;
		}
		h = (h ^ w) * m;
		h ^= h >> 32;
	}
	h *= 0xC4CEB9FE1A85EC53ull;
	return static_cast<int>(static_cast<uint32_t>(h ^ (h >> 29)));
}

namespace {

// Gives the same key as kuScriptKey with an explicit length, so names entered through this
// function are found by LookupDef and FindDefName, which work on a pointer and a length.
int NameKey(const char* name) {
	return kuScriptKey(name, strlen(name));
}

// Makes room in a list's index for one more entry, so that adding it cannot fail: an index of its own
// size or more, grown whole so that a chain holds about one name. The index stays as it was when this fails.
template <typename T, typename NameOf>
void ReserveIndex(std::unique_ptr<kuHashIndex>& hash, const kuList<T>& list, NameOf nameOf) {
	// Must run before the list is appended to: it indexes the entries present now, and the caller
	// adds the new one afterwards. The first entry makes the index allocate its arrays here, so
	// that this cannot happen inside Add.
	if (list.Num() < hash->GetHashSize() && list.Num() < hash->GetIndexSize()) {
		if (list.Num() == 0) {
			hash->Allocate(hash->GetHashSize(), hash->GetIndexSize());
		}
		return;
	}
	const int size = hash->GetHashSize() * 2;
	std::unique_ptr<kuHashIndex> grown(new kuHashIndex(size, size));
	grown->Allocate(size, size);
	for (int i = 0; i < list.Num(); i++) {
		grown->Add(NameKey(nameOf(list[i])), i);
	}
	hash.swap(grown);
}

}  // namespace

kuTypeDef* kuProgram::AllocType(kuTypeDef& type) {
	std::unique_ptr<kuTypeDef> newtype(new kuTypeDef(type));
	// Reserving comes before appending, so a failed allocation leaves no type in the list that the
	// index does not know. Until the release, newtype frees the copy if a step fails.
	ReserveIndex(typesHash, types, [](const kuTypeDef* t) { return t->Name(); });
	const int index = types.Append(newtype.get());
	typesHash->Add(NameKey(type.Name()), index);
	return newtype.release();
}
kuTypeDef* kuProgram::AllocType(etype_t etype, kuVarDef* edef, const char* ename, int esize, kuTypeDef* aux) {
	kuTypeDef type(etype, edef, ename, esize, aux);
	return AllocType(type);
}

// Returns the listed type that equals the given one in name and structure, and adds a copy if
// asked to. Keeping one object for equal types is what allows other code to compare types by
// address. Without allocate, an unknown type gives null.
kuTypeDef* kuProgram::GetType(kuTypeDef& type, bool allocate) {
	for (int i = typesHash->First(NameKey(type.Name())); i != -1; i = typesHash->Next(i)) {
		if (strcmp(types[i]->Name(), type.Name()) == 0 && types[i]->MatchesType(type)) {
			return types[i];
		}
	}
	return allocate ? AllocType(type) : nullptr;
}

// Types of the same name but different structure can be listed side by side; this returns the
// first one the hash chain yields. Use GetType where the structure matters.
kuTypeDef* kuProgram::FindType(const char* name) const {
	for (int i = typesHash->First(NameKey(name)); i != -1; i = typesHash->Next(i)) {
		if (strcmp(types[i]->Name(), name) == 0) {
			return types[i];
		}
	}
	return nullptr;
}

kuVarDefName* kuProgram::FindDefName(const char* name, size_t length) const {
	for (int i = varDefNameHash->First(kuScriptKey(name, length)); i != -1; i = varDefNameHash->Next(i)) {
		const char* n = varDefNames[i]->Name();
		if (strncmp(n, name, length) == 0 && n[length] == '\0') {
			return varDefNames[i];
		}
	}
	return nullptr;
}

kuVarDefName* kuProgram::FindDefName(const char* name) const {
	return FindDefName(name, strlen(name));
}

kuVarDef* kuProgram::GetDefList(const char* name) const {
	const kuVarDefName* entry = FindDefName(name);
	return (entry != nullptr) ? entry->GetDefs() : nullptr;
}

// Enters a definition in two places: the list of all definitions with this name, and the chain for
// this name within its scope. The scope must be set before the call, because it is part of the
// chain's identity.
void kuProgram::AddDefToNameList(kuVarDef* def, const char* name) {
	kuVarDefName* entry = FindDefName(name);
	if (entry == nullptr) {
		std::unique_ptr<kuVarDefName> made(new kuVarDefName(name));
		ReserveIndex(varDefNameHash, varDefNames, [](const kuVarDefName* n) { return n->Name(); });
		const int index = varDefNames.Append(made.get());
		entry = made.release();
		varDefNameHash->Add(NameKey(name), index);
	}
	// The chain borrows the text of the name entry, not the caller's, which may be a temporary.
	// Its key is the one LookupDef computes from the same characters.
	defChain_t* chain = scopeChains.Get(def->scope, entry, static_cast<uint32_t>(NameKey(name)), entry->Name());
	// nothing below fails: the definition joins both chains or neither
	kuDefChains::Unlink(def, &kuVarDef::scopeLink);
	entry->AddDef(def);
	kuDefChains::Link(chain, def, &kuVarDef::scopeLink);
}

// Files a constant under its type and a key of its value. If it was already filed under another
// value it is moved, as the old link is removed first.
void kuProgram::AddConstant(kuVarDef* def, uint32_t valueKey) {
	defChain_t* chain = constantChains.Get(def->TypeDef(), nullptr, valueKey, nullptr);
	kuDefChains::Unlink(def, &kuVarDef::valueLink);
	kuDefChains::Link(chain, def, &kuVarDef::valueLink);
}

kuVarDef* kuProgram::AllocVarDef(kuTypeDef* type, const char* name, const kuVarDef* scope) {
	// Functions here that add or delete definitions announce it with this call, since the answers
	// FindFunction has cached hold only for an unchanged set of definitions.
	ChangedDefinitions();
	std::unique_ptr<kuVarDef> def(new kuVarDef(type));
	def->scope = scope;
	def->numUsers = 1;
	// The number of a definition is its position in varDefs. FreeDef keeps this true when it
	// removes one, and the checksum uses the number to identify operands.
	def->num = varDefs.Append(def.get());
	// From here the list owns the definition. Should entering its name fail, it is still deleted
	// with the others by FreeData or Restart.
	kuVarDef* added = def.release();
	AddDefToNameList(added, name);
	return added;
}

void kuProgram::ReserveGlobals(kuVarDef* def, int size) {
	// checked before the count moves, so the used size never leaves global memory
	if (numVariables + size > MAX_GLOBALS) {
		kuThrowCompileError("Exceeded global memory size (%zd bytes)", static_cast<size_t>(MAX_GLOBALS));
	}
	def->value.bytePtr = &variables[numVariables];
	// Needed although the array starts out zero: Restart lowers the used size without clearing the
	// bytes beyond it, so a new variable may land on old values.
	memset(def->value.bytePtr, 0, static_cast<size_t>(size));
	numVariables += size;
}

// Creates a definition and decides by its scope where the value lives: at an offset in the object
// for a class, in the stack frame for a function, and in global memory otherwise. The scope must
// not be null. A vector also gets the definitions name_x, name_y and name_z, which own no memory
// and point into the vector.
kuVarDef* kuProgram::AllocDef(kuTypeDef* type, const char* name, const kuVarDef* scope, bool constant) {
	kuVarDef* def = AllocVarDef(type, name, scope);
	const bool inObject = scope->TypeDef()->Inherits(&type_object);
	const bool inFunction = scope->Type() == etype_function;
	if (type->Type() == etype_vector ||
	    (type->Type() == etype_field && type->FieldType() != nullptr && type->FieldType()->Type() == etype_vector)) {
		// Temporary vectors get a place on the stack but no component definitions. The scope must
		// be a function here, as its count of locals is read without a test.
		if (strcmp(name, "<RESULT>") == 0) {
			function_t* func = scope->value.functionPtr;
			def->value.stackOffset = func->locals;
			def->initialized = kuVarDef::stackVariable;
			func->locals += type->Size();
		} else if (inObject) {
			// The type is looked up on every use, but GetType returns the listed one after the
			// first time.
			kuTypeDef newtype(etype_field, nullptr, "float field", 0, &type_float);
			kuTypeDef* ftype = GetType(newtype, true);
			def->value.ptrOffset = scope->TypeDef()->Size();
			// A copy, because the va calls below could overwrite the name if it was itself
			// produced by va.
			const kuStr base(name);
			kuVarDef* x = AllocDef(ftype, va("%s_x", base.c_str()), scope, constant);
			kuVarDef* y = AllocDef(ftype, va("%s_y", base.c_str()), scope, constant);
			kuVarDef* z = AllocDef(ftype, va("%s_z", base.c_str()), scope, constant);
			// The nested calls all read the same class size, since AllocDef does not change it, so
			// x, y and z start with equal offsets. In a class of 24 bytes so far, the vector and x
			// lie at 24, and y and z are moved to 28 and 32.
			y->value.ptrOffset = x->value.ptrOffset + 4;
			z->value.ptrOffset = x->value.ptrOffset + 8;
		} else {
			kuTypeDef newtype(etype_float, &def_float, "vector float", 0, nullptr);
			kuTypeDef* ftype = GetType(newtype, true);
			const kuStr base(name);
			// Calls AllocVarDef and not AllocDef, so that no storage is taken for the components.
			// In global memory with 40 bytes used, the vector and x are at 40, y at 44 and z at
			// 48, and the next variable starts at 56.
			kuVarDef* x = AllocVarDef(ftype, va("%s_x", base.c_str()), scope);
			kuVarDef* y = AllocVarDef(ftype, va("%s_y", base.c_str()), scope);
			kuVarDef* z = AllocVarDef(ftype, va("%s_z", base.c_str()), scope);
			if (inFunction) {
				function_t* func = scope->value.functionPtr;
				def->value.stackOffset = func->locals;
				def->initialized = kuVarDef::stackVariable;
				// Grows by the vector alone. With 8 bytes of locals before, the vector occupies 8
				// to 23 and its components share those bytes.
				func->locals += type->Size();
				x->value.stackOffset = def->value.stackOffset;
				y->value.stackOffset = def->value.stackOffset + 4;
				z->value.stackOffset = def->value.stackOffset + 8;
			} else {
				ReserveGlobals(def, type->Size());
				x->value.bytePtr = def->value.bytePtr;
				y->value.bytePtr = def->value.bytePtr + 4;
				z->value.bytePtr = def->value.bytePtr + 8;
			}
			// The components must have the same storage class as the vector, as it tells whether
			// value holds a stack offset or an address.
			x->initialized = def->initialized;
			y->initialized = def->initialized;
			z->initialized = def->initialized;
		}
	} else if (inObject) {
		def->value.ptrOffset = scope->TypeDef()->Size();
	} else if (inFunction) {
		function_t* func = scope->value.functionPtr;
		def->value.stackOffset = func->locals;
		def->initialized = kuVarDef::stackVariable;
		// A local object variable takes the size of a reference, however large its class is.
		func->locals += type->Inherits(&type_object) ? type_object.Size() : type->Size();
	} else {
		ReserveGlobals(def, type->Size());
	}
	return def;
}

kuVarDef* kuProgram::LookupDef(const char* name, size_t length, const kuVarDef* scope) const {
	// The key depends on the name alone, so it is computed once for all scopes. The walk skips an
	// enclosing class: from inside a method, the members of its class are not found unless the
	// class itself is passed as scope.
	const uint32_t key = static_cast<uint32_t>(kuScriptKey(name, length));
	// The nearest scope wins, the newest in it: in the given scope any definition, further up only those
	// of a namespace (a namespace's definitions are seen from every scope inside it).
	for (const kuVarDef* s = scope; s != nullptr; s = s->scope) {
		if (s == scope || s->Type() == etype_namespace) {
			if (kuVarDef* def = scopeChains.FirstNamed(s, key, name, length)) {
				return def;
			}
		}
	}
	return nullptr;
}

// With a type given, finding the name under any other type is an error, compared by address. With
// a null type whatever carries the name is returned, and null if there is nothing.
kuVarDef* kuProgram::GetDef(const kuTypeDef* type, const char* name, const kuVarDef* scope) const {
	kuVarDef* bestDef = LookupDef(name, strlen(name), scope);
	if (type != nullptr && bestDef != nullptr && bestDef->TypeDef() != type) {
		kuThrowCompileError("Type mismatch on redeclaration of %s", name);
	}
	return bestDef;
}

void kuProgram::FreeDef(kuVarDef* def, const kuVarDef* scope) {
	ChangedDefinitions();
	if (def->Type() == etype_vector) {
		const kuStr base(def->Name());
		static const char* const components[] = {"%s_x", "%s_y", "%s_z"};
		for (const char* component : components) {
			// The search can also find a name in an outer namespace, so the component is freed
			// under the scope it was found in. A temporary vector has no components of its own,
			// hence the test for null.
			kuVarDef* e = GetDef(nullptr, va(component, base.c_str()), scope);
			if (e != nullptr && e != def) {
				FreeDef(e, e->scope);
			}
		}
	}
	// The number is read after the components are gone, because each removal renumbers what
	// follows. Removing number 10 from 0 to 12 turns 11 into 10 and 12 into 11, which keeps number
	// and position equal.
	varDefs.RemoveIndex(def->num);
	for (int i = def->num; i < varDefs.Num(); i++) {
		varDefs[i]->num = i;
	}
	delete def;
}

// Looks for a temporary that can be used again in this very scope and allocates one if there is
// none. The operands a and b are passed over, so the result is a different definition from both.
kuVarDef* kuProgram::FindFreeResultDef(kuTypeDef* type, const char* name, kuVarDef* scope, const kuVarDef* a,
                                       const kuVarDef* b) {
	// the name's definitions in this scope, in the name chain's order
	const size_t length = strlen(name);
	for (kuVarDef* def = scopeChains.FirstNamed(scope, static_cast<uint32_t>(kuScriptKey(name, length)), name, length);
	     def != nullptr; def = def->scopeLink.next) {
		if (def == a || def == b) {
			continue;
		}
		if (def->TypeDef() != type) {
			continue;
		}
		// AllocVarDef starts the count at 1, so a new temporary is not handed out again until its
		// count has been raised.
		if (def->numUsers <= 1) {
			continue;
		}
		return def;
	}
	return AllocDef(type, name, scope, false);
}

// Takes the next slot of a fixed array, so pointers to functions stay valid while others are
// added. The file number recorded is the one GetFilenum set last, which is how console functions
// are recognised later.
function_t& kuProgram::AllocFunction(kuVarDef* def) {
	ChangedDefinitions();
	if (numFunctions >= MAX_FUNCS) {
		kuThrowCompileError("Exceeded maximum allowed number of functions (%d)", MAX_FUNCS);
	}
	function_t& func = functions[numFunctions];
	func.Clear();
	func.def = def;
	func.type = def->TypeDef();
	func.filenum = filenum;
	func.SetName(def->GlobalName());
	numFunctions++;
	def->SetFunction(&func);
	return func;
}

statement_t* kuProgram::AllocStatement() {
	if (numStatements >= MAX_STATEMENTS) {
		kuThrowCompileError("Exceeded maximum allowed number of statements (%d)", MAX_STATEMENTS);
	}
	statement_t* statement = &statements[numStatements++];
	// Slots are reused after Restart has lowered the count, so operands of an earlier statement
	// could still be in them.
	memset(statement, 0, sizeof(*statement));
	return statement;
}

int kuProgram::FindFilename(const char* name) const {
	for (int i = 0; i < fileList.Num(); i++) {
		if (fileList[i].Cmp(name) == 0) {
			return i;
		}
	}
	return -1;
}

int kuProgram::GetFilenum(const char* name) {
	// The last name is remembered exactly as passed in, before it is made relative, so repeated
	// calls from one file skip the path conversion and the search.
	if (filename.Length() > 0 && filename.Cmp(name) == 0) {
		return filenum;
	}
	filenumSearches++;
	kuStr strippedName;
	if (fileSystem != nullptr) {
		strippedName = fileSystem->OSPathToRelativePath(name);
	}
	// A name that cannot be made relative, or any name while there is no file system, is listed
	// unchanged.
	if (strippedName.Length() == 0) {
		strippedName = name;
	}
	int index = FindFilename(strippedName.c_str());
	if (index < 0) {
		index = fileList.Append(strippedName);
	}
	filenum = index;
	filename = name;
	return filenum;
}

const char* kuProgram::GetFilename(int num) const {
	return (num >= 0 && num < fileList.Num()) ? fileList[num].c_str() : "";
}

// Returns -1 for a pointer outside the slots in use, including slots that Restart has released.
int kuProgram::GetFunctionIndex(const function_t* func) const {
	if (func < &functions[0] || func >= &functions[numFunctions]) {
		return -1;
	}
	return static_cast<int>(func - &functions[0]);
}

const function_t* kuProgram::FindFunction(const char* name) const {
	// the same name again since the definitions last changed: the same answer. Two slots a key, the
	// newer first, so that two names that share one keep their answers.
	const size_t length = strlen(name);
	functionCacheSlot_t* slots = nullptr;
	// A name too long for a slot is neither looked up in the cache nor stored there, and is
	// searched each time.
	if (length < sizeof(functionCache[0].name)) {
		// Halving the size and doubling the remainder always gives an even slot, the first of a
		// pair. With 8 slots, key 13 gives 13 % 4 * 2 = 2, so slots 2 and 3 are used.
		slots = &functionCache[static_cast<uint32_t>(kuScriptKey(name, length)) % (FUNCTION_CACHE_SIZE / 2) * 2];
		for (int i = 0; i < 2; i++) {
			const functionCacheSlot_t& slot = slots[i];
			if (slot.generation == definitionsGeneration && slot.length == static_cast<int>(length) &&
			    memcmp(slot.name, name, length) == 0) {
				// May be null: a failed search is remembered too, until the definitions change.
				return slot.func;
			}
		}
	}
	const function_t* func = SearchFunction(name);
	if (slots != nullptr) {
		slots[1] = slots[0];
		slots[0].generation = definitionsGeneration;
		slots[0].length = static_cast<int>(length);
		memcpy(slots[0].name, name, length);
		slots[0].func = func;
	}
	return func;
}

const function_t* kuProgram::SearchFunction(const char* name) const {
	const kuVarDef* namespaceDef = &def_namespace;
	const char* rest = name;
	// Resolves a name such as "a::b::f" from left to right, each part in the scope found for the
	// one before. The first part that is no namespace, such as a class, ends the loop, and the
	// rest is looked up in it as one name.
	for (const char* sep = strstr(rest, "::"); sep != nullptr; sep = strstr(rest, "::")) {
		const kuVarDef* def = LookupDef(rest, static_cast<size_t>(sep - rest), namespaceDef);
		if (def == nullptr) {
			return nullptr;
		}
		namespaceDef = def;
		rest = sep + 2;
		if (def->Type() != etype_namespace) {
			break;
		}
	}
	const kuVarDef* def = LookupDef(rest, strlen(rest), namespaceDef);
	// Events are definitions of function type too, but they have no script body, so they are not
	// returned.
	if (def != nullptr && def->Type() == etype_function && def->value.functionPtr != nullptr &&
	    def->value.functionPtr->eventdef == nullptr) {
		return def->value.functionPtr;
	}
	return nullptr;
}

// Searches a class and then its superclasses, each through the definition of its type, and stops
// at the built-in object. The type must be an object type, since SuperClass throws for others.
const function_t* kuProgram::FindFunction(const char* name, const kuTypeDef* type) const {
	const kuVarDef* tdef = type->def;
	while (tdef != nullptr && tdef != &def_object) {
		const kuVarDef* def = GetDef(nullptr, name, tdef);
		if (def != nullptr) {
			// a variable of that name stands for no method
			return (def->Type() == etype_function) ? def->value.functionPtr : nullptr;
		}
		const kuTypeDef* super = tdef->TypeDef()->SuperClass();
		tdef = (super != nullptr) ? super->def : nullptr;
	}
	return nullptr;
}

// ---- kuProgram: compilation -------------------------------------------------------------

void kuProgram::FreeData() {
	// The order below matters: definitions go first, because their destructors reach into name
	// entries and chains, and both must still exist then.
	ChangedDefinitions();
	for (int i = 0; i < varDefs.Num(); i++) {
		delete varDefs[i];
	}
	varDefs.Clear();
	for (int i = 0; i < varDefNames.Num(); i++) {
		delete varDefNames[i];
	}
	varDefNames.Clear();
	varDefNameHash->Free();
	varDefNameHash->Init(1024, 1024);
	// The names these chains refer to are already deleted. Clear does not read them, and the
	// chains have no definitions left.
	scopeChains.Clear();
	constantChains.Clear();
	for (int i = 0; i < types.Num(); i++) {
		delete types[i];
	}
	types.Clear();
	typesHash->Free();
	typesHash->Init(1024, 1024);
	// These three point at definitions deleted above, so they are reset until BeginCompilation
	// makes new ones.
	sysDef = nullptr;
	returnDef = nullptr;
	returnStringDef = nullptr;
	memset(variables, 0, sizeof(variables));
	numVariables = 0;
	for (int i = 0; i < numFunctions; i++) {
		functions[i].Clear();
	}
	numFunctions = 0;
	numStatements = 0;
	fileList.Clear();
	filename.Clear();
	filenum = 0;
	topFunctions = 0;
	topStatements = 0;
	topTypes = 0;
	topVarDefs = 0;
	topFiles = 0;
	numStartupVariables = 0;
}

// Threads are restarted before the tables are freed, because they refer to functions that are
// about to disappear. With no default script, the start-up state consists of what BeginCompilation
// creates.
void kuProgram::Startup(const char* defaultScript) {
	gameLocal.Printf("Initializing scripts\n");
	kuThread::Restart();
	BeginCompilation();
	if (defaultScript != nullptr && defaultScript[0] != '\0') {
		CompileFile(defaultScript);
	}
	FinishCompilation();
}

void kuProgram::BeginCompilation() {
	FreeData();
	try {
		AllocStatement();  // statement 0: a first statement of 0 means no body
		// These come before any script, so their places are fixed: the vector takes bytes 0 to 15,
		// the string 16 to 143, and sys has size 0. With the three vector components that makes
		// definitions 0 to 5 and 144 bytes of globals.
		returnDef = AllocDef(&type_vector, "<RETURN>", &def_namespace, false);
		returnStringDef = AllocDef(&type_string, "<RETURN>", &def_namespace, false);
		sysDef = AllocDef(&type_void, "sys", &def_namespace, true);
	} catch (const kuCompileError& err) {
		gameLocal.Error("%s", err.GetError());
	}
}

// Records the state Restart returns to. Save treats the variable bytes copied here as the defaults
// and writes out differences from them, so it must run after the last start-up script.
void kuProgram::FinishCompilation() {
	topFunctions = numFunctions;
	topStatements = numStatements;
	topTypes = types.Num();
	topVarDefs = varDefs.Num();
	topFiles = fileList.Num();
	numStartupVariables = numVariables;
	memcpy(variableDefaults, variables, static_cast<size_t>(numVariables));
}

void kuProgram::CheckDefinedFunctions() const {
	for (int i = 0; i < varDefs.Num(); i++) {
		const kuVarDef* def = varDefs[i];
		if (def->Type() != etype_function || def->scope == nullptr) {
			continue;
		}
		// Only functions declared directly in a namespace or a class are checked.
		if (def->scope->Type() != etype_namespace && !def->scope->TypeDef()->Inherits(&type_object)) {
			continue;
		}
		const function_t* func = def->value.functionPtr;
		// A first statement of 0 means declared without a body, as statement 0 is reserved. The
		// check runs at the end of each CompileText, so a prototype must get its body within the
		// same compilation. Events are exempt.
		if (func != nullptr && func->eventdef == nullptr && func->firstStatement == 0) {
			kuThrowCompileError("function %s was not defined\n", def->GlobalName());
		}
	}
}

// Compiles a text under the given source name. An error in a console line is printed and gives
// false, so the game goes on, while an error in any other text goes to gameLocal.Error. The
// compiler is created inside the try block, so errors from its set-up are handled the same way.
bool kuProgram::CompileText(const char* source, const char* text, bool console) {
	kuStr ospath = source;
	if (fileSystem != nullptr) {
		ospath = fileSystem->RelativePathToOSPath(source, "fs_basepath");
	}
	// Sets the current file number before any function is allocated, as AllocFunction copies it.
	GetFilenum(ospath.c_str());
	try {
		kuCompiler compiler;
		compiler.CompileFile(text, ospath.c_str(), console);
		CheckDefinedFunctions();
	} catch (const kuCompileError& err) {
		if (console) {
			gameLocal.Printf("%s\n", err.GetError());
			return false;
		}
		gameLocal.Error("%s\n", err.GetError());
	}
	if (!console) {
		CompileStats();
	}
	return true;
}

void kuProgram::CompileFile(const char* filename) {
	void* src = nullptr;
	const int length = kuLib::fileSystem->ReadFile(filename, &src);
	if (length < 0 || src == nullptr) {
		gameLocal.Error("Couldn't load %s\n", filename);
	}
	kuStr text;
	try {
		// The text is copied so that the file buffer can be returned before compilation, which may
		// leave by an exception. The copy relies on the buffer ending in a zero byte. It can
		// itself fail, so the buffer is freed on that path too.
		text = static_cast<const char*>(src);
	} catch (...) {
		kuLib::fileSystem->FreeFile(src);
		throw;
	}
	kuLib::fileSystem->FreeFile(src);
	const bool result = CompileText(filename, text.c_str(), false);
	if (g_disasm.GetBool()) {
		Disassemble();
	}
	if (!result) {
		gameLocal.Error("Compile failed in file %s.", filename);
	}
}

// The name serves both as the source name in messages and as the function looked up afterwards, so
// the text has to define a function of that name. The result is null if it does not.
const function_t* kuProgram::CompileFunction(const char* functionName, const char* text) {
	const bool result = CompileText(functionName, text, false);
	if (g_disasm.GetBool()) {
		Disassemble();
	}
	if (!result) {
		gameLocal.Error("Compile failed.");
	}
	return FindFunction(functionName);
}

void kuProgram::Restart() {
	// Comes first, as running threads refer to functions, statements and types that are removed
	// below.
	kuThread::Restart();
	ChangedDefinitions();

	// nothing here allocates, so that a restart after a failed allocation always completes

	// newest first, so that a vector goes after its components' users
	for (int i = varDefs.Num() - 1; i >= topVarDefs; i--) {
		delete varDefs[i];
	}
	varDefs.SetNum(topVarDefs);

	// Clearing gives up the heap memory of names and parameter sizes; the slots are then free for
	// the next script.
	for (int i = topFunctions; i < numFunctions; i++) {
		functions[i].Clear();
	}
	numFunctions = topFunctions;
	numStatements = topStatements;

	for (int i = topTypes; i < types.Num(); i++) {
		delete types[i];
	}
	types.SetNum(topTypes);
	// the chains are rebuilt in the index array they had, which holds every start-up type
	typesHash->Clear();
	// Entries keep their positions, so the index ends up as if the later types had never been
	// added.
	for (int i = 0; i < types.Num(); i++) {
		typesHash->Add(NameKey(types[i]->Name()), i);
	}
	// the chains of the deleted definitions' names and scopes
	scopeChains.Purge();
	// The deleted definitions have already unlinked themselves, so chains left without any are the
	// ones to drop. Name entries are kept, which keeps the names that remaining chains borrow
	// valid.
	constantChains.Purge();

	fileList.SetNum(topFiles);
	// Without this, GetFilenum could answer from its remembered name with a number that is no
	// longer in the file list.
	filename.Clear();

	numVariables = numStartupVariables;
	// Brings back the values the start-up scripts left. Bytes beyond this size are not touched,
	// since ReserveGlobals clears them when they are given out again.
	memcpy(variables, variableDefaults, static_cast<size_t>(numStartupVariables));
}

// Entity references are stored as the number plus one, so that 0 can mean none: entity 0 is stored
// as 1 and entity 5 as 6. The value goes into the first bytes of the shared return vector and
// overwrites what was returned before.
void kuProgram::ReturnEntity(kuEntity* ent) {
	*returnDef->value.entityNumberPtr = (ent != nullptr) ? ent->entityNumber + 1 : 0;
}

// Gives the script variable named after the entity, such as $door for "door", its reference, with
// the same plus-one encoding as ReturnEntity. If no script declared the variable, nothing happens.
void kuProgram::SetEntity(const char* name, kuEntity* ent) {
	const kuStr varName = va("$%s", name);
	// looked up without a type: a "$name" of another type is not ours to write
	kuVarDef* def = GetDef(nullptr, varName.c_str(), &def_namespace);
	if (def != nullptr && def->TypeDef() == &type_entity && def->scope == &def_namespace &&
	    def->initialized != kuVarDef::stackVariable) {
		*def->value.entityNumberPtr = (ent != nullptr) ? ent->entityNumber + 1 : 0;
	}
}

// ---- kuProgram: reports -----------------------------------------------------------------

void kuProgram::CompileStats() {
	gameLocal.Printf("---------- Compile stats ----------\n");
	gameLocal.DPrintf("Files loaded:\n");
	// The lists report the memory of their arrays, while the heap text of the strings in them is
	// added one by one.
	size_t stringspace = fileList.Allocated();
	for (int i = 0; i < fileList.Num(); i++) {
		gameLocal.DPrintf("   %s\n", fileList[i].c_str());
		stringspace += StrHeap(fileList[i]);
	}

	size_t funcMem = sizeof(function_t) * static_cast<size_t>(numFunctions);
	for (int i = 0; i < numFunctions; i++) {
		funcMem += functions[i].Allocated();
	}
	size_t typeMem = types.Allocated();
	for (int i = 0; i < types.Num(); i++) {
		typeMem += types[i]->Allocated();
	}
	const size_t defMem = varDefs.Allocated() + sizeof(kuVarDef) * static_cast<size_t>(varDefs.Num()) +
	                      varDefNames.Allocated() + sizeof(kuVarDefName) * static_cast<size_t>(varDefNames.Num());
	const size_t statementMem = sizeof(statement_t) * static_cast<size_t>(numStatements);

	// Used memory counts the statements that exist. The allocated figure takes sizeof(*this)
	// instead, which holds the fixed arrays at full capacity, so the statements are not added
	// there.
	const size_t memused =
	    defMem + typeMem + stringspace + funcMem + statementMem + sizeof(variables) + sizeof(variableDefaults);
	const size_t memallocated = typeMem + defMem + stringspace + funcMem + sizeof(*this);

	gameLocal.Printf("\nMemory usage:\n");
	gameLocal.Printf("     Strings: %d, %d bytes\n", fileList.Num(), static_cast<int>(stringspace));
	gameLocal.Printf("  Statements: %d, %d bytes\n", numStatements, static_cast<int>(statementMem));
	gameLocal.Printf("   Functions: %d, %d bytes\n", numFunctions, static_cast<int>(funcMem));
	gameLocal.Printf("   Variables: %d bytes\n", numVariables);
	gameLocal.Printf("    Mem used: %d bytes\n", static_cast<int>(memused));
	gameLocal.Printf(" Static data: %d bytes\n", static_cast<int>(sizeof(*this)));
	gameLocal.Printf("   Allocated: %d bytes\n", static_cast<int>(memallocated));
	gameLocal.Printf(" Thread size: %d bytes\n\n", static_cast<int>(sizeof(kuThread)));
}

void kuProgram::Disassemble() const {
	kuFile* file = fileSystem->OpenFileByMode("script/disasm.txt", FS_MODE_WRITE);
	if (file == nullptr) {
		gameLocal.Warning("Couldn't open script/disasm.txt");
		return;
	}
	for (int i = 0; i < numFunctions; i++) {
		const function_t* func = &functions[i];
		if (func->eventdef != nullptr) {
			continue;
		}
		// The stack size includes the parameters, so the locals proper are the difference: 24
		// bytes of stack with 8 bytes of parameters leave 16.
		file->Printf("\nfunction %s() %d stack used, %d parms, %d locals {\n", func->Name(), func->locals,
		             func->parmTotal, func->locals - func->parmTotal);
		for (int instr = 0; instr < func->numStatements; instr++) {
			DisassembleStatement(file, func->firstStatement + instr);
		}
		file->Printf("}\n");
	}
	fileSystem->CloseFile(file);
}

void kuProgram::DisassembleStatement(kuFile* file, int instructionPointer) const {
	if (instructionPointer < 0 || instructionPointer >= numStatements) {
		return;
	}
	const statement_t& statement = statements[instructionPointer];
	const char* opname = (statement.op < kuCompiler::NUM_OPCODES) ? kuCompiler::opcodes[statement.op].opname : "?";
	file->Printf("%20s(%d):\t%6d: %15s\t", GetFilename(statement.file), statement.linenumber, instructionPointer,
	             opname);
	if (statement.a != nullptr) {
		// Operands can be null and are left out then. Each gets the position of the statement,
		// because a jump operand can print its target only relative to it.
		file->Printf("\ta: ");
		statement.a->PrintInfo(file, instructionPointer);
	}
	if (statement.b != nullptr) {
		file->Printf("\tb: ");
		statement.b->PrintInfo(file, instructionPointer);
	}
	if (statement.c != nullptr) {
		file->Printf("\tc: ");
		statement.c->PrintInfo(file, instructionPointer);
	}
	file->Printf("\n");
}

// ---- kuProgram: save games --------------------------------------------------------------

namespace {

// The index of the console's compilations in the file list, or -1.
int ConsoleFile(const kuList<kuStr>& fileList) {
	for (int i = 0; i < fileList.Num(); i++) {
		if (fileList[i].Cmp(kuProgram::CONSOLE_SOURCE) == 0) {
			return i;
		}
	}
	return -1;
}

// Whether a script thread is inside a function the console compiled.
bool RunsConsoleCode(int console) {
	const kuList<kuThread*>& threads = kuThread::GetThreads();
	// A console index of -1 means that nothing was compiled from the console, and the loop ends
	// before the first thread. Otherwise both the current function and the functions waiting on
	// the call stack are checked.
	for (int i = 0; i < threads.Num() && console >= 0; i++) {
		const kuInterpreter& interpreter = threads[i]->GetInterpreter();
		const function_t* current = interpreter.GetCurrentFunction();
		if (current != nullptr && current->filenum == console) {
			return true;
		}
		for (int depth = 0; depth < interpreter.GetCallstackDepth(); depth++) {
			const function_t* f = interpreter.GetCallstack()[depth].f;
			if (f != nullptr && f->filenum == console) {
				return true;
			}
		}
	}
	return false;
}

}  // namespace

// The console's functions run once and are never compiled again: a load, which rebuilds the program from its files,
// has none of them, so they take no part (without them the sum is the one a program of files had).
int kuProgram::CalculateChecksum() const {
	return Checksum(false);
}

int kuProgram::Checksum(bool consoleToo) const {
	static const int RECORD = 20;
	// With -1 no statement is left out, which is how consoleToo switches the filter off.
	const int console = consoleToo ? -1 : ConsoleFile(fileList);
	kuList<unsigned char> block;
	block.SetNum(numStatements * RECORD);  // value-constructed: zeroed
	int records = 0;
	for (int i = 0; i < numStatements; i++) {
		const statement_t& statement = statements[i];
		if (console >= 0 && statement.file == console) {
			continue;
		}
		// Statements left out take no record, so the records stay packed: 100 statements with 10
		// from the console give 90 records, or 1800 bytes to sum.
		unsigned char* record = block.Ptr() + records++ * RECORD;
		const uint16_t op = statement.op;
		// Operands enter by number and not by address, so the same scripts give the same sum in
		// another run. A missing operand is -1. Anything that changes the numbering of
		// definitions, or this layout, makes existing saves fail the comparison in Restore.
		const int a = (statement.a != nullptr) ? statement.a->num : -1;
		const int b = (statement.b != nullptr) ? statement.b->num : -1;
		const int c = (statement.c != nullptr) ? statement.c->num : -1;
		const uint16_t line = statement.linenumber;
		const uint16_t file = statement.file;
		// The operation takes two bytes and the first operand starts at 4, so bytes 2 and 3 keep
		// the zero they were created with and do not disturb the sum.
		memcpy(record + 0, &op, 2);
		memcpy(record + 4, &a, 4);
		memcpy(record + 8, &b, 4);
		memcpy(record + 12, &c, 4);
		memcpy(record + 16, &line, 2);
		memcpy(record + 18, &file, 2);
	}
	return static_cast<int>(MD4_BlockChecksum(block.Ptr(), records * RECORD));
}

// The order is the count and names of files compiled after start-up, the changed start-up
// variables, the used size, the later variables and the checksum. Restore reads it back in this
// order, so both must change together.
void kuProgram::Save(kuSaveGame* savefile) const {
	// Only files can be compiled again, so the console's compilations are not listed, and the checksum leaves
	// their statements out.
	int listed = 0;
	for (int i = topFiles; i < fileList.Num(); i++) {
		listed += fileList[i].Cmp(CONSOLE_SOURCE) != 0 ? 1 : 0;
	}
	savefile->WriteInt(listed);
	for (int i = topFiles; i < fileList.Num(); i++) {
		if (fileList[i].Cmp(CONSOLE_SOURCE) != 0) {
			savefile->WriteString(fileList[i].c_str());
		}
	}
	for (int i = 0; i < numStartupVariables; i++) {
		// Changed bytes are written as pairs of offset and value, and unchanged ones cost nothing.
		// If only byte 20 differs, the record is 20, its value, and then the -1 that ends the
		// list.
		if (variables[i] != variableDefaults[i]) {
			savefile->WriteInt(i);
			savefile->WriteByte(variables[i]);
		}
	}
	savefile->WriteInt(-1);
	savefile->WriteInt(numVariables);
	// Variables beyond the start-up size have no recorded defaults to compare with, so all their
	// bytes are written without offsets.
	for (int i = numStartupVariables; i < numVariables; i++) {
		savefile->WriteByte(variables[i]);
	}
	// a thread still running a console line cannot come back, as its function does not: then the sum counts the
	// console's statements, and the load refuses the save at once rather than failing inside the thread's record
	savefile->WriteInt(Checksum(RunsConsoleCode(ConsoleFile(fileList))));
}

namespace {

// Only script files of the game folder's script and map trees come back from a save.
bool IsRestorableScriptName(const kuStr& name) {
	// Refuses names that could lead out of the two trees: parent directories, backslashes and
	// colons. So "script/a.script" passes, while "maps/../a.script" and "script/a.txt" do not.
	if (name.Length() == 0 || name.Find("..") >= 0 || name.Find('\\') >= 0 || name.Find(':') >= 0) {
		return false;
	}
	const bool tree = name.Cmpn("script/", 7) == 0 || name.Cmpn("maps/", 5) == 0;
	const int len = name.Length();
	return tree && len > 7 && kuStr::Cmp(name.c_str() + len - 7, ".script") == 0;
}

}  // namespace

// Expects the program in its start-up state, because the save lists only files compiled after
// that. Returns whether the rebuilt statements match those of the save; by then the variables have
// been overwritten in either case.
bool kuProgram::Restore(kuRestoreGame* savefile) {
	int num = 0;
	savefile->ReadInt(num);
	if (num < 0 || num > MAX_FUNCS) {
		savefile->Error("kuProgram::Restore: bad script file count %d", num);
	}
	for (int i = 0; i < num; i++) {
		kuStr scriptname;
		savefile->ReadString(scriptname);
		// listed by saves of before: nothing to compile, and the checksum tells whether it mattered
		if (scriptname.Cmp(CONSOLE_SOURCE) == 0) {
			continue;
		}
		if (!IsRestorableScriptName(scriptname)) {
			savefile->Error("kuProgram::Restore: bad script file name '%s'", scriptname.c_str());
		}
		// Compiled in the saved order and before any variable is read, so that definitions get the
		// same numbers and global offsets as when the game was saved.
		CompileFile(scriptname.c_str());
	}

	int index = 0;
	savefile->ReadInt(index);
	while (index >= 0) {
		// The offset comes from the file and is used to index global memory, so it is checked
		// before each write.
		if (index >= MAX_GLOBALS) {
			savefile->Error("kuProgram::Restore: global offset %d outside global memory", index);
		}
		savefile->ReadByte(variables[index]);
		savefile->ReadInt(index);
	}
	// The loop stops at any negative offset, but only -1 is the end mark that Save writes.
	if (index != -1) {
		savefile->Error("kuProgram::Restore: bad global offset %d", index);
	}

	savefile->ReadInt(num);
	// The bytes that follow begin at the start-up size, so a smaller count makes no sense, and a
	// larger one than MAX_GLOBALS would run past the array.
	if (num < numStartupVariables || num > MAX_GLOBALS) {
		savefile->Error("kuProgram::Restore: used global size %d outside %d..%d", num, numStartupVariables,
		                MAX_GLOBALS);
	}
	for (int i = numStartupVariables; i < num; i++) {
		savefile->ReadByte(variables[i]);
	}

	int savedChecksum = 0;
	savefile->ReadInt(savedChecksum);
	// This sum leaves console statements out. A save made while a thread was running a console
	// line has them counted, so the two differ and the result is false.
	return savedChecksum == CalculateChecksum();
}
