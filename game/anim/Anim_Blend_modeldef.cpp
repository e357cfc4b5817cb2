// Model definitions ("model" declarations): mesh, skin, offset, joints with their channels, and animations.

#include <cctype>
#include <cstring>

#include "framework/Common.h"
#include "framework/decls/DeclManager.h"
#include "game/Game_local.h"
#include "game/anim/Anim_Blend.h"
#include "game/anim/JointMat.h"
#include "kulib/Lexer.h"
#include "kulib/math/Simd.h"
#include "renderer/models/ModelManager.h"

// Turns the text of a model declaration into the mesh, joint tables, channel lists and animations
// that playback reads. Parse takes the keywords in turn and hands the longer ones to their own
// parsers, which make the declaration default and return false on an error. The joint array runs
// parallel to the mesh's own joints, so one index serves as handle in both. Animation numbers
// given out are list positions plus one, with 0 for none. Text order matters: inherit replaces
// what was read before it, and anims and channels need a mesh first.
kuDeclModelDef::kuDeclModelDef() : offset(0.0f, 0.0f, 0.0f), modelHandle(nullptr), skin(nullptr) {
	joints.SetGranularity(16);
	jointParents.SetGranularity(16);
	for (kuList<int>& list : channelJoints) {
		list.SetGranularity(16);
	}
	anims.SetGranularity(16);
}

kuDeclModelDef::~kuDeclModelDef() {
	FreeData();
}

// Deletes the animations, which this declaration owns, before emptying the list that holds them.
// The mesh and skin are only forgotten, because other code manages them. CopyDecl relies on this
// to start from an empty state.
void kuDeclModelDef::FreeData() {
	for (kuAnim* anim : anims) {
		delete anim;
	}
	anims.Clear();
	joints.Clear();
	jointParents.Clear();
	for (kuList<int>& list : channelJoints) {
		list.Clear();
	}
	modelHandle = nullptr;
	skin = nullptr;
	offset.Zero();
}

// Whatever this declaration held is dropped first, so an inherit entry discards any offset, skin
// or mesh read before it. Mesh and skin pointers are shared with the source, but each animation is
// duplicated and tied to this declaration, so both sides can delete their own.
void kuDeclModelDef::CopyDecl(const kuDeclModelDef* decl) {
	FreeData();
	offset = decl->offset;
	modelHandle = decl->modelHandle;
	skin = decl->skin;
	for (const kuAnim* source : decl->anims) {
		kuAnim* copy = new kuAnim(this, source);
		try {
			// Growing the list can throw. Until Append succeeds nothing else owns the copy, so it
			// is deleted here before the exception goes on.
			anims.Append(copy);
		} catch (...) {
			delete copy;
			throw;
		}
	}
	joints = decl->joints;
	jointParents = decl->jointParents;
	for (int i = 0; i < ANIM_NumAnimChannels; i++) {
		channelJoints[i] = decl->channelJoints[i];
	}
}

// The lookup is made for its effect on the model manager; the result is not kept, and modelHandle
// stays as it was.
void kuDeclModelDef::Touch() const {
	if (modelHandle != nullptr) {
		renderModelManager->FindModel(modelHandle->Name());
	}
}

const char* kuDeclModelDef::GetModelName() const {
	return modelHandle != nullptr ? modelHandle->Name() : "";
}

// Builds the default pose as matrices in model space, in a 16-byte aligned block that the caller
// owns afterwards. Without a usable mesh the block passed in is freed instead, so *jointList must
// come in as null or as a block that Mem_Free16 can take.
void kuDeclModelDef::SetupJoints(int* numJoints, kuJointMat** jointList, kuBounds& frameBounds,
                                 bool removeOriginOffset) const {
	if (modelHandle == nullptr || modelHandle->IsDefaultModel()) {
		Mem_Free16(*jointList);
		*jointList = nullptr;
		frameBounds.Clear();
		return;
	}
	const int num = modelHandle->NumJoints();
	if (num == 0) {
		gameLocal.Error("model '%s' has no joints", modelHandle->Name());
	}
	// an even count: the last matrix is repeated into the pad
	const size_t bytes = ((num + 1) & ~1) * sizeof(kuJointMat);
	// The byte count is rounded up to an even number of matrices: 5 joints take room for 6, while
	// 4 joints take room for 4.
	kuJointMat* list = static_cast<kuJointMat*>(Mem_Alloc16(bytes, TAG_KULIB));
	if (list == nullptr) {
		Mem_OutOfMemory("the default pose of a model's joints", bytes);
	}
	const kuJointQuat* pose = modelHandle->GetDefaultPose();
	SIMDProcessor->ConvertJointQuatsToJointMats(list, pose, joints.Num());
	// With removeOriginOffset the root's own translation in the pose is dropped and the
	// declaration's offset alone places the model.
	const kuVec3 root = removeOriginOffset ? offset : pose[0].t + offset;
	// Elements 3, 7 and 11 are the translation column of the 3x4 matrix. They must be set before
	// TransformJoints, which carries the root's placement down to its descendants.
	list[0].mat[3] = root.x;
	list[0].mat[7] = root.y;
	list[0].mat[11] = root.z;
	// Starts at joint 1 because the root has no parent to be multiplied with; its parent entry is
	// -1.
	SIMDProcessor->TransformJoints(list, jointParents.Ptr(), 1, joints.Num() - 1);
	if (num & 1) {
		list[num] = list[num - 1];
	}
	*numJoints = num;
	*jointList = list;
	frameBounds = modelHandle->Bounds(nullptr);
}

// Reads names separated by white space and applies them from left to right, so a later entry can
// take away what an earlier one added. A leading '-' subtracts and a '*' takes in the descendants,
// in that order: "*hips -*head" gives the hips with everything below them, less the head and its
// descendants. Without a mesh the list is left untouched rather than emptied.
void kuDeclModelDef::GetJointList(const char* jointnames, kuList<jointHandle_t>& jointList) const {
	if (modelHandle == nullptr) {
		return;
	}
	jointList.Clear();
	const int numModelJoints = modelHandle->NumJoints();
	const char* pos = jointnames;
	while (*pos != '\0') {
		while (*pos != '\0' && isspace(static_cast<unsigned char>(*pos))) {
			pos++;
		}
		if (*pos == '\0') {
			break;
		}
		kuStr jointName;
		bool subtract = false;
		bool getChildren = false;
		if (*pos == '-') {
			subtract = true;
			pos++;
		}
		if (*pos == '*') {
			getChildren = true;
			pos++;
		}
		while (*pos != '\0' && !isspace(static_cast<unsigned char>(*pos))) {
			jointName += *pos++;
		}
		const modelDefJoint_t* joint = FindJoint(jointName.c_str());
		if (joint == nullptr) {
			gameLocal.Warning("Unknown joint '%s' in '%s' for model '%s'", jointName.c_str(), jointnames, GetName());
			// An unknown name costs only its own entry; the rest of the string is still applied.
			continue;
		}
		const auto apply = [&](int handle) {
			if (!subtract) {
				jointList.AddUnique(handle);
			} else {
				jointList.Remove(handle);
			}
		};
		apply(joint->jointHandle);
		if (getChildren) {
			// descendants follow their ancestor in the joint order
			for (int i = joint->jointHandle + 1; i < numModelJoints && i < joints.Num(); i++) {
				// A parent number below the starting joint means the subtree has ended. From joint
				// 3, joints 4 (parent 3) and 5 (parent 4) are taken, and joint 6 (parent 1) stops
				// the walk.
				if (joints[i].parentNum < joint->jointHandle) {
					break;
				}
				apply(joints[i].jointHandle);
			}
		}
	}
}

// Names are kept in the mesh and handles in this declaration, so the search runs over one array
// and answers from the other at the same index. The smaller of the two counts bounds it, which
// keeps both reads in range if they differ. Case is ignored.
const modelDefJoint_t* kuDeclModelDef::FindJoint(const char* name) const {
	if (modelHandle == nullptr) {
		return nullptr;
	}
	const kuMD5Joint* joint = modelHandle->GetJoints();
	const int num = std::min(modelHandle->NumJoints(), joints.Num());
	for (int i = 0; i < num; i++) {
		if (joint[i].name.Icmp(name) == 0) {
			return &joints[i];
		}
	}
	return nullptr;
}

// Numbers run from 1 to the count, so 0 or a number out of range gives null. Blend slots depend on
// this: their animNum of 0 means no animation.
const kuAnim* kuDeclModelDef::GetAnim(int index) const {
	if (index < 1 || index > anims.Num()) {
		return nullptr;
	}
	return anims[index - 1];
}

int kuDeclModelDef::GetSpecificAnim(const char* name) const {
	for (int i = 0; i < anims.Num(); i++) {
		if (strcmp(anims[i]->FullName(), name) == 0) {
			return i + 1;
		}
	}
	return 0;
}

// A name ending in a digit asks for that exact variant, and another name picks at random among
// those sharing it. With run1, run2 and run3 declared, "run2" gives the second and "run" any of
// the three. Up to 64 matches take part in the draw; later ones are not considered.
int kuDeclModelDef::GetAnim(const char* name) const {
	const int len = static_cast<int>(strlen(name));
	if (len > 0 && isdigit(static_cast<unsigned char>(name[len - 1]))) {
		return GetSpecificAnim(name);
	}
	const int MAX_ANIMS = 64;
	int animList[MAX_ANIMS];
	int numAnims = 0;
	for (int i = 0; i < anims.Num() && numAnims < MAX_ANIMS; i++) {
		if (strcmp(anims[i]->Name(), name) == 0) {
			animList[numAnims++] = i;
		}
	}
	if (numAnims == 0) {
		return 0;
	}
	return animList[gameLocal.random.RandomInt(numAnims)] + 1;
}

// Compares the shared name without its digits, so "run" is found when run1 is the one variant
// declared.
bool kuDeclModelDef::HasAnim(const char* name) const {
	for (int i = 0; i < anims.Num(); i++) {
		if (strcmp(anims[i]->Name(), name) == 0) {
			return true;
		}
	}
	return false;
}

const modelDefJoint_t* kuDeclModelDef::GetJoint(int jointHandle) const {
	if (jointHandle < 0 || jointHandle >= joints.Num()) {
		gameLocal.Error("kuDeclModelDef::GetJoint : joint handle out of range");
	}
	return &joints[jointHandle];
}

const char* kuDeclModelDef::GetJointName(int jointHandle) const {
	if (modelHandle == nullptr) {
		return nullptr;
	}
	// The handle is checked against both counts because the name is read from the mesh, whose
	// count may differ from that of the joint table here.
	if (jointHandle < 0 || jointHandle >= joints.Num() || jointHandle >= modelHandle->NumJoints()) {
		gameLocal.Error("kuDeclModelDef::GetJointName : joint handle out of range");
	}
	return modelHandle->GetJoints()[jointHandle].name.c_str();
}

int kuDeclModelDef::NumJointsOnChannel(int channel) const {
	if (channel < 0 || channel >= ANIM_NumAnimChannels) {
		gameLocal.Error("kuDeclModelDef::NumJointsOnChannel : channel out of range");
	}
	return channelJoints[channel].Num();
}

// The handles are read together with NumJointsOnChannel for the same channel. The pointer leads
// into the list itself, so it holds only while that channel's list is unchanged.
const int* kuDeclModelDef::GetChannelJoints(int channel) const {
	if (channel < 0 || channel >= ANIM_NumAnimChannels) {
		gameLocal.Error("kuDeclModelDef::GetChannelJoints : channel out of range");
	}
	return channelJoints[channel].Ptr();
}

// Reads one entry: a name, one or more animation files separated by commas, and an optional block
// of flags and frame commands. Entries below numDefaultAnims came from an inherited declaration
// and may be replaced, while a repeat of a name declared here is an error: with 5 inherited, a
// match at index 4 is overridden and one at index 5 is a duplicate.
bool kuDeclModelDef::ParseAnim(kuLexer& src, int numDefaultAnims) {
	kuToken realname;
	if (!src.ReadToken(&realname)) {
		src.Warning("Unexpected end of file");
		MakeDefault();
		return false;
	}

	kuAnim* anim = nullptr;
	for (int i = 0; i < anims.Num(); i++) {
		if (realname == anims[i]->FullName()) {
			if (i >= numDefaultAnims) {
				src.Warning("Duplicate anim '%s'", realname.c_str());
				MakeDefault();
				return false;
			}
			// an inherited animation of that name is overridden in place
			anim = anims[i];
			break;
		}
	}
	if (anim == nullptr) {
		// The new object goes into the list before anything else is read, so the error returns
		// below need not delete it.
		anim = new kuAnim();
		try {
			anims.Append(anim);
		} catch (...) {
			delete anim;
			throw;
		}
	}

	// variants share the name without its trailing digits
	int last = realname.Length() - 1;
	// For "walk10" the scan moves from index 5 to 3 and the shared name becomes "walk". The shared
	// part must have at least two characters: "a1" stops at index 0 and is refused.
	while (last > 0 && isdigit(static_cast<unsigned char>(realname[last]))) {
		last--;
	}
	if (realname.Length() <= 1 || last <= 0) {
		src.Warning("Invalid animation name '%s'", realname.c_str());
		MakeDefault();
		return false;
	}
	const kuStr alias = realname.Left(last + 1);

	const kuMD5Anim* md5anims[ANIM_MaxSyncedAnims] = {};
	int numAnims = 0;
	kuToken token;
	do {
		if (!src.ReadToken(&token)) {
			src.Warning("Unexpected end of file");
			MakeDefault();
			return false;
		}
		const kuMD5Anim* md5anim = animationLib.GetAnim(token.c_str());
		if (md5anim == nullptr) {
			src.Warning("Couldn't load anim '%s'", token.c_str());
			MakeDefault();
			return false;
		}
		md5anim->CheckModelHierarchy(modelHandle);
		// Files played together must be equally long, because BlendAnim works out the frame from
		// the first file and samples the others with it.
		if (numAnims > 0 && md5anim->Length() != md5anims[0]->Length()) {
			src.Warning("Anim '%s' does not match length of anim '%s'", md5anim->Name(), md5anims[0]->Name());
			MakeDefault();
			return false;
		}
		// Tested before the store, so one file too many is reported instead of being written past
		// the array.
		if (numAnims >= ANIM_MaxSyncedAnims) {
			src.Warning("Exceeded max synced anims (%d)", ANIM_MaxSyncedAnims);
			MakeDefault();
			return false;
		}
		md5anims[numAnims++] = md5anim;
	} while (src.CheckTokenString(","));

	anim->SetAnim(this, realname.c_str(), alias.c_str(), numAnims, md5anims);

	// Flags start empty for an overridden animation too, so it ends up with those listed in this
	// block and keeps none from the inherited entry.
	animFlags_t flags = {};
	if (src.CheckTokenString("{")) {
		while (true) {
			if (!src.ReadToken(&token)) {
				src.Warning("Unexpected end of file");
				MakeDefault();
				return false;
			}
			if (token == "}") {
				break;
			}
			if (token == "prevent_idle_override") {
				flags.prevent_idle_override = true;
			} else if (token == "random_cycle_start") {
				flags.random_cycle_start = true;
			} else if (token == "ai_no_turn") {
				flags.ai_no_turn = true;
			} else if (token == "anim_turn") {
				flags.anim_turn = true;
			} else if (token == "frame") {
				if (!src.ReadTokenOnLine(&token)) {
					src.Warning("Missing frame # after 'frame'");
					MakeDefault();
					return false;
				}
				// The lexer gives a minus sign as a token of its own, so this is where negative
				// frame numbers are caught.
				if (token.type == TOKEN_PUNCTUATION && token == "-") {
					src.Warning("Invalid frame # after 'frame'");
					MakeDefault();
					return false;
				}
				int framenum = 0;
				// A number that is not an integer draws a warning and goes on with its integer
				// value; something that is no number goes on as frame 0. AddFrameCommand then
				// reads the command itself and answers null or an error text.
				if (token.type != TOKEN_NUMBER || (token.subtype & NUMBER_INTEGER) == 0) {
					src.Warning("expected integer value, found '%s'", token.c_str());
					if (token.type == TOKEN_NUMBER) {
						framenum = token.IntValue();
					}
				} else {
					framenum = token.IntValue();
				}
				const char* err = anim->AddFrameCommand(this, framenum, src, nullptr);
				if (err != nullptr) {
					src.Warning("%s", err);
					MakeDefault();
					return false;
				}
			} else {
				src.Warning("Unknown command '%s'", token.c_str());
				MakeDefault();
				return false;
			}
		}
	}
	anim->SetAnimFlags(flags);
	return true;
}

// The keywords that take more than a line each: the mesh with its joints, an inherited animation removed, and
// a channel's joints. False, with the declaration made default, on an error.

bool kuDeclModelDef::ParseMesh(kuLexer& src) {
	kuToken token2;
	if (!src.ReadToken(&token2)) {
		src.Warning("Unexpected end of file");
		MakeDefault();
		return false;
	}
	kuStr extension;
	token2.ExtractFileExtension(extension);
	if (extension != "md5mesh") {
		src.Warning("Invalid model for MD5 mesh");
		MakeDefault();
		return false;
	}
	modelHandle = renderModelManager->FindModel(token2.c_str());
	if (modelHandle == nullptr) {
		src.Warning("Model '%s' not found", token2.c_str());
		MakeDefault();
		return false;
	}
	if (modelHandle->IsDefaultModel()) {
		src.Warning("Model '%s' defaulted", token2.c_str());
		MakeDefault();
		return false;
	}
	const int num = modelHandle->NumJoints();
	// A mesh without joints gets no more than a warning here; SetupJoints is where it becomes an
	// error.
	if (num == 0) {
		src.Warning("Model '%s' has no joints", token2.c_str());
	}
	const kuMD5Joint* md5joints = modelHandle->GetJoints();
	joints.SetGranularity(1);
	joints.SetNum(num);
	jointParents.SetNum(num);
	// Channel 0 lists all joints of the mesh, in handle order. The other channels hold subsets
	// chosen by ParseChannel.
	channelJoints[0].SetNum(num);
	for (int i = 0; i < num; i++) {
		joints[i].jointHandle = i;
		// The parent pointer leads into the same joint array, so subtracting the array start gives
		// its index: a parent at md5joints + 2 is stored as 2. A joint without a parent gets -1.
		joints[i].parentNum = md5joints[i].parent != nullptr ? static_cast<int>(md5joints[i].parent - md5joints) : -1;
		joints[i].channel = ANIMCHANNEL_ALL;
		jointParents[i] = joints[i].parentNum;
		channelJoints[0][i] = i;
	}
	// channels named for an earlier mesh may hold handles this one does not have
	for (int c = ANIMCHANNEL_ALL + 1; c < ANIM_NumAnimChannels; c++) {
		// Runs backwards because RemoveIndex moves the later entries down, which would make a
		// forward walk skip one.
		for (int i = channelJoints[c].Num() - 1; i >= 0; i--) {
			if (channelJoints[c][i] >= num) {
				channelJoints[c].RemoveIndex(i);
			}
		}
	}
	return true;
}

// Takes a shared name or a full one, so "remove run" drops run1 and run2 alike while "remove run2"
// drops one. The entry is deleted and taken off the list before the inherited test, so no error
// path leaves a dangling pointer behind.
bool kuDeclModelDef::ParseRemove(kuLexer& src, int& numDefaultAnims) {
	kuToken token2;
	if (!src.ReadToken(&token2)) {
		src.Warning("Unexpected end of file");
		MakeDefault();
		return false;
	}
	bool found = false;
	for (int i = 0; i < anims.Num(); i++) {
		if (token2 == anims[i]->Name() || token2 == anims[i]->FullName()) {
			delete anims[i];
			anims.RemoveIndex(i);
			if (i >= numDefaultAnims) {
				src.Warning("Anim '%s' was not inherited.  Anim should be removed from the model def.", token2.c_str());
				MakeDefault();
				return false;
			}
			// The next entry has moved into this position and must be looked at too, and the
			// inherited range is one shorter: after removing index 2 of 5 inherited entries, index
			// 2 is tested again and the limit is 4.
			i--;
			numDefaultAnims--;
			found = true;
		}
	}
	if (!found) {
		src.Warning("Couldn't find anim '%s' to remove", token2.c_str());
		MakeDefault();
		return false;
	}
	return true;
}

bool kuDeclModelDef::ParseChannel(kuLexer& src) {
	kuToken token2;
	if (modelHandle == nullptr) {
		src.Warning("Must specify mesh before defining channels");
		MakeDefault();
		return false;
	}
	if (!src.ReadToken(&token2)) {
		src.Warning("Unexpected end of file");
		MakeDefault();
		return false;
	}
	if (!src.CheckTokenString("(")) {
		src.Warning("Expected '(' after channel '%s'", token2.c_str());
		MakeDefault();
		return false;
	}
	// The search begins after ANIMCHANNEL_ALL, so 0 is free to mean that no name matched, and the
	// full channel cannot be redefined by name.
	int channel = 0;
	for (int i = ANIMCHANNEL_ALL + 1; i < ANIM_NumAnimChannels; i++) {
		if (token2.Icmp(channelNames[i]) == 0) {
			channel = i;
		}
	}
	if (channel == 0) {
		src.Warning("Unknown channel '%s'", token2.c_str());
		MakeDefault();
		return false;
	}
	kuStr jointnames;
	kuToken token;
	while (!src.CheckTokenString(")")) {
		if (!src.ReadToken(&token)) {
			src.Warning("Unexpected end of file");
			MakeDefault();
			return false;
		}
		// The tokens are joined back into the form GetJointList reads: "*", "hips", "-", "*",
		// "head" become "*hips -*head ".
		jointnames += token;
		// the marks belong to the joint after them
		if (token != "*" && token != "-") {
			jointnames += " ";
		}
	}
	kuList<jointHandle_t> jointList;
	GetJointList(jointnames.c_str(), jointList);
	channelJoints[channel].SetNum(0);
	for (int i = 0; i < jointList.Num(); i++) {
		const int handle = jointList[i];
		// A joint that an earlier channel entry has claimed is reported and left out of this one.
		// Its place in channel 0 is not affected.
		if (joints[handle].channel != ANIMCHANNEL_ALL) {
			src.Warning("Joint '%s' assigned to multiple channels", GetJointName(handle));
			continue;
		}
		joints[handle].channel = channel;
		channelJoints[channel].Append(handle);
	}
	return true;
}

bool kuDeclModelDef::Parse(const char* text, const int textLength, bool allowBinary) {
	kuLexer src;
	src.LoadMemory(text, textLength, GetFileName(), GetLineNum());
	src.SetFlags(DECL_LEXER_FLAGS);
	src.SkipUntilString("{");

	int numDefaultAnims = 0;
	kuToken token, token2;
	while (true) {
		if (!src.ReadToken(&token) || token.Icmp("}") == 0) {
			break;
		}
		if (token == "inherit") {
			if (!src.ReadToken(&token2)) {
				src.Warning("Unexpected end of file");
				MakeDefault();
				return false;
			}
			const kuDeclModelDef* copy =
			    static_cast<const kuDeclModelDef*>(declManager->FindType(DECL_MODELDEF, token2.c_str(), false));
			// An unknown parent is only warned about and parsing goes on without it, whereas a
			// parent that exists but was defaulted makes this declaration default as well.
			if (copy == nullptr) {
				common->Warning("Unknown model definition '%s'", token2.c_str());
			} else if (copy->GetState() == DS_DEFAULTED) {
				common->Warning("inherited model definition '%s' defaulted", token2.c_str());
				MakeDefault();
				return false;
			} else {
				CopyDecl(copy);
				// Marks where the inherited animations end. ParseAnim and ParseRemove use this
				// limit to tell them from animations declared in this text.
				numDefaultAnims = anims.Num();
			}
		} else if (token == "skin") {
			if (!src.ReadToken(&token2)) {
				src.Warning("Unexpected end of file");
				MakeDefault();
				return false;
			}
			skin = declManager->FindSkin(token2.c_str());
			if (skin == nullptr) {
				src.Warning("Skin '%s' not found", token2.c_str());
				MakeDefault();
				return false;
			}
		} else if (token == "mesh") {
			if (!ParseMesh(src)) {
				return false;
			}
		} else if (token == "remove") {
			if (!ParseRemove(src, numDefaultAnims)) {
				return false;
			}
		} else if (token == "anim") {
			if (modelHandle == nullptr) {
				src.Warning("Must specify mesh before defining anims");
				MakeDefault();
				return false;
			}
			// a failed entry has made the declaration default
			if (!ParseAnim(src, numDefaultAnims)) {
				return false;
			}
		} else if (token == "offset") {
			if (!src.Parse1DMatrix(3, offset.ToFloatPtr())) {
				src.Warning("Expected vector following 'offset'");
				MakeDefault();
				return false;
			}
		} else if (token == "channel") {
			if (!ParseChannel(src)) {
				return false;
			}
		} else {
			src.Warning("unknown token '%s'", token.c_str());
			MakeDefault();
			return false;
		}
	}
	// Loading grew the list in steps of 16; with a step of 1 it can be held at its exact size.
	anims.SetGranularity(1);
	anims.SetNum(anims.Num());
	return true;
}
