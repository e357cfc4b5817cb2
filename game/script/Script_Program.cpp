#include "game/script/Script_Program.h"

#include <cstring>
#include <memory>

#include "game/Game_local.h"
#include "game/SaveGame.h"
#include "game/script/Script_Thread.h"
#include "kulib/FileSystem.h"
#include "kulib/Lexer.h"
#include "kulib/Lib.h"
#include "kulib/Token.h"

const kuTypeDef type_void("void");
const kuTypeDef type_float("float");
const kuTypeDef type_string("string");
const kuTypeDef type_vector("vector");
const kuTypeDef type_entity("entity");
const kuTypeDef type_boolean("boolean");
const kuTypeDef type_object("object");

const kuVarDef def_namespace(&type_object, "$namespace");

namespace {

const kuTypeDef* const scriptTypes[] = {&type_void,   &type_float,   &type_string, &type_vector,
                                        &type_entity, &type_boolean, &type_object};

const kuTypeDef* TypeForName(const char* name) {
	for (const kuTypeDef* type : scriptTypes) {
		if (kuStr::Cmp(type->Name(), name) == 0) {
			return type;
		}
	}
	return nullptr;
}

// Thrown inside the outline reader; turned into a print or the game's error.
struct compileError_t {
	kuStr text;
};

[[noreturn]] void CompileError(const kuLexer& src, const char* text) {
	compileError_t error;
	error.text = va("Error: file %s, line %d: %s", src.FileName(), src.CurrentLine(), text);
	throw error;
}

}  // namespace

void kuVarDef::SetValue(float value, bool toConstant) {
	floatValue = value;
	constant = constant || toConstant;
}

kuProgram::kuProgram() : numStartupFunctions(0), numStartupVarDefs(0) {}

kuProgram::~kuProgram() {
	Truncate(0, 0);
}

void kuProgram::Truncate(int numFunctions, int numVarDefs) {
	for (int i = numFunctions; i < functions.Num(); i++) {
		delete functions[i];
	}
	functions.SetNum(numFunctions);
	for (int i = numVarDefs; i < varDefs.Num(); i++) {
		delete varDefs[i];
	}
	varDefs.SetNum(numVarDefs);
}

void kuProgram::FreeData() {
	entityVars.Clear();
	kuThread::DeleteAllThreads();
	Truncate(0, 0);
	functions.Clear();
	varDefs.Clear();
	numStartupFunctions = 0;
	numStartupVarDefs = 0;
}

void kuProgram::Startup(const char* defaultScript) {
	FreeData();
	CompileFile(defaultScript);
	FinishCompilation();
}

void kuProgram::Restart() {
	kuThread::DeleteAllThreads();
	Truncate(numStartupFunctions, numStartupVarDefs);
}

void kuProgram::FinishCompilation() {
	numStartupFunctions = functions.Num();
	numStartupVarDefs = varDefs.Num();
}

void kuProgram::CompileFile(const char* filename) {
	void* buffer = nullptr;
	const int length = kuLib::fileSystem->ReadFile(filename, &buffer);
	if (length < 0 || buffer == nullptr) {
		gameLocal.Error("Couldn't load %s\n", filename);
	}
	const kuStr text(static_cast<const char*>(buffer));
	kuLib::fileSystem->FreeFile(buffer);
	CompileText(filename, text.c_str(), false);
}

bool kuProgram::CompileText(const char* source, const char* text, bool console) {
	const int oldFunctions = functions.Num();
	const int oldVarDefs = varDefs.Num();
	try {
		kuLexer src(LEXER_NOFATALERRORS | LEXER_ALLOWPATHNAMES);
		src.LoadMemory(text, static_cast<int>(strlen(text)), source);
		kuToken token;
		while (src.ReadToken(&token)) {
			const kuTypeDef* type = TypeForName(token.c_str());
			if (type == nullptr) {
				CompileError(src, va("Unknown type '%s'", token.c_str()));
			}
			kuToken name;
			if (!src.ReadToken(&name) || name.type != TOKEN_NAME) {
				CompileError(src, "Expected a name");
			}
			if (src.CheckTokenString("(")) {
				const int line = src.CurrentLine();
				if (!src.SkipUntilString(")")) {
					CompileError(src, "Unexpected end of file in parameter list");
				}
				if (src.CheckTokenString(";")) {
					continue;  // a prototype: the body follows later
				}
				if (!src.PeekTokenString("{") || !src.SkipBracedSection(true) || src.HadError()) {
					CompileError(src, va("Bad body of function '%s'", name.c_str()));
				}
				if (FindFunction(name.c_str()) != nullptr) {
					CompileError(src, va("%s redeclared", name.c_str()));
				}
				function_t* func = new function_t;
				func->name = name;
				func->sourceFile = source;
				func->firstLine = line;
				functions.Append(func);
				continue;
			}
			if (type == &type_void) {
				CompileError(src, va("'%s' cannot be a void variable", name.c_str()));
			}
			if (GetDef(type, name.c_str(), &def_namespace) != nullptr) {
				CompileError(src, va("%s redeclared", name.c_str()));
			}
			kuVarDef* def = new kuVarDef(type, name.c_str());
			varDefs.Append(def);
			if (src.CheckTokenString("=")) {
				kuToken value;
				if (!src.ReadToken(&value)) {
					CompileError(src, "Expected a value");
				}
				if (value.type == TOKEN_NUMBER) {
					def->SetValue(static_cast<float>(value.DoubleValue()), false);
				}
			}
			if (!src.ExpectTokenString(";")) {
				CompileError(src, "Expected ';'");
			}
		}
		if (src.HadError()) {
			CompileError(src, "Bad token");
		}
	} catch (const compileError_t& error) {
		Truncate(oldFunctions, oldVarDefs);
		if (console) {
			gameLocal.Printf("%s\n", error.text.c_str());
			return false;
		}
		gameLocal.Error("%s", error.text.c_str());
	}
	return true;
}

const function_t* kuProgram::FindFunction(const char* name) const {
	for (int i = 0; i < functions.Num(); i++) {
		if (functions[i]->name.Cmp(name) == 0) {
			return functions[i];
		}
	}
	return nullptr;
}

kuVarDef* kuProgram::GetDef(const kuTypeDef* type, const char* name, const kuVarDef* scope) const {
	if (scope != &def_namespace) {
		return nullptr;  // only the global scope exists yet
	}
	for (int i = 0; i < varDefs.Num(); i++) {
		if (kuStr::Cmp(varDefs[i]->Name(), name) == 0 && (type == nullptr || varDefs[i]->Type() == type)) {
			return varDefs[i];
		}
	}
	return nullptr;
}

int kuProgram::CalculateChecksum() const {
	uint32_t sum = 2166136261u;
	auto add = [&sum](const char* text) {
		for (const char* c = text; *c != '\0'; c++) {
			sum = (sum ^ static_cast<unsigned char>(*c)) * 16777619u;
		}
		sum = (sum ^ 0xffu) * 16777619u;  // ends each name, so "ab","c" differs from "a","bc"
	};
	for (int i = 0; i < numStartupFunctions; i++) {
		add(functions[i]->Name());
	}
	for (int i = 0; i < numStartupVarDefs; i++) {
		add(varDefs[i]->Type()->Name());
		add(varDefs[i]->Name());
	}
	return static_cast<int>(sum);
}

void kuProgram::Save(kuSaveGame* savefile) const {
	savefile->WriteInt(CalculateChecksum());
	// what the map compiled after start-up comes back from the save, not from its files
	savefile->WriteInt(functions.Num() - numStartupFunctions);
	for (int i = numStartupFunctions; i < functions.Num(); i++) {
		savefile->WriteString(functions[i]->name.c_str());
		savefile->WriteString(functions[i]->sourceFile.c_str());
		savefile->WriteInt(functions[i]->firstLine);
	}
	savefile->WriteInt(varDefs.Num() - numStartupVarDefs);
	for (int i = numStartupVarDefs; i < varDefs.Num(); i++) {
		savefile->WriteString(varDefs[i]->Type()->Name());
		savefile->WriteString(varDefs[i]->Name());
	}
	savefile->WriteInt(varDefs.Num());
	for (int i = 0; i < varDefs.Num(); i++) {
		savefile->WriteFloat(varDefs[i]->GetFloat());
	}
}

bool kuProgram::Restore(kuRestoreGame* savefile) {
	int checksum = 0;
	savefile->ReadInt(checksum);
	if (checksum != CalculateChecksum()) {
		return false;
	}
	Truncate(numStartupFunctions, numStartupVarDefs);
	const int maxDefs = 1 << 16;
	int num = 0;
	savefile->ReadInt(num);
	if (num < 0 || num > maxDefs) {
		savefile->Error("kuProgram::Restore: bad function count %d", num);
	}
	kuStr name;
	kuStr source;
	for (int i = 0; i < num; i++) {
		savefile->ReadString(name);
		savefile->ReadString(source);
		int line = 0;
		savefile->ReadInt(line);
		if (FindFunction(name.c_str()) != nullptr) {
			savefile->Error("kuProgram::Restore: function '%s' saved twice", name.c_str());
		}
		std::unique_ptr<function_t> func(new function_t);
		func->name = name;
		func->sourceFile = source;
		func->firstLine = line;
		functions.Append(func.get());
		func.release();
	}
	savefile->ReadInt(num);
	if (num < 0 || num > maxDefs) {
		savefile->Error("kuProgram::Restore: bad definition count %d", num);
	}
	kuStr typeName;
	for (int i = 0; i < num; i++) {
		savefile->ReadString(typeName);
		savefile->ReadString(name);
		const kuTypeDef* type = TypeForName(typeName.c_str());
		if (type == nullptr || type == &type_void || GetDef(type, name.c_str(), &def_namespace) != nullptr) {
			savefile->Error("kuProgram::Restore: bad definition %s %s", typeName.c_str(), name.c_str());
		}
		std::unique_ptr<kuVarDef> def(new kuVarDef(type, name.c_str()));
		varDefs.Append(def.get());
		def.release();
	}
	savefile->ReadInt(num);
	if (num != varDefs.Num()) {
		savefile->Error("kuProgram::Restore: %d values for %d definitions", num, varDefs.Num());
	}
	for (int i = 0; i < varDefs.Num(); i++) {
		float value = 0.0f;
		savefile->ReadFloat(value);
		varDefs[i]->SetValue(value, false);
	}
	return true;
}

void kuProgram::SetEntity(const char* name, kuEntity* ent) {
	kuStr varName = "$";
	varName += name;
	const int spawnId = gameLocal.GetSpawnId(ent);
	for (int i = 0; i < entityVars.Num(); i++) {
		if (entityVars[i].name == varName) {
			entityVars[i].spawnId = spawnId;
			return;
		}
	}
	entityVars.Append({varName, spawnId});
}

kuEntity* kuProgram::GetEntity(const char* name) const {
	kuStr varName = "$";
	varName += name;
	for (int i = 0; i < entityVars.Num(); i++) {
		if (entityVars[i].name == varName) {
			return gameLocal.EntityForSpawnId(entityVars[i].spawnId);
		}
	}
	return nullptr;
}
