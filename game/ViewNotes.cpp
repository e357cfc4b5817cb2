#include "game/ViewNotes.h"

#include "framework/files/FileSystem.h"
#include "game/GameEdit.h"
#include "game/Game_local.h"
#include "game/player/Player.h"
#include "kulib/CmdArgs.h"
#include "kulib/File.h"
#include "kulib/Str.h"
#include "kulib/Token.h"
#include "kulib/math/Angles.h"
#include "kulib/math/Matrix.h"

bool ReadViewNote(kuLexer& src, kuVec3& origin, kuMat3& axis) {
	kuToken comment;
	return src.ExpectTokenString("view") && src.Parse1DMatrix(3, origin.ToFloatPtr()) &&
	       src.Parse1DMatrix(9, axis.ToFloatPtr()) && src.ExpectTokenString("comments") && src.ReadToken(&comment);
}

void Cmd_RecordViewNotes_f(const kuCmdArgs& args) {
	if (args.Argc() <= 3) {
		return;
	}
	kuPlayer* player = gameLocal.GetLocalPlayer();
	if (player == nullptr) {
		return;
	}
	kuVec3 origin;
	kuMat3 axis;
	player->GetViewPos(origin, axis);

	kuStr name = args.Argv(1);
	name.SetFileExtension(".txt");
	if (!IsSafeEditFileName(name.c_str())) {
		gameLocal.Warning("refusing to write view notes '%s': the name leaves the game's folders", name.c_str());
		return;
	}
	kuFile* file = fileSystem->OpenFileAppend(name.c_str(), false, "fs_savepath");
	if (file == nullptr) {
		return;
	}
	file->WriteFloatString("\"view\"\t( %s )\t( %s )\r\n", origin.ToString(), axis.ToString());
	file->WriteFloatString("\"comments\"\t\"%s: %s\"\r\n\r\n", args.Argv(2), args.Argv(3));
	fileSystem->CloseFile(file);
}

void Cmd_ShowViewNotes_f(const kuCmdArgs& args) {
	// the reader keeps its file and place between calls, across maps, until the file ends
	static kuLexer parser(VIEWNOTES_LEXER_FLAGS);

	kuPlayer* player = gameLocal.GetLocalPlayer();
	if (player == nullptr) {
		return;
	}
	if (!parser.HasSource()) {
		kuStr name = "viewnotes/";
		name += gameLocal.GetMapName();
		name.StripFileExtension();
		name += "/";
		name += args.Argc() > 1 ? args.Argv(1) : "comments";
		name += ".txt";
		if (!parser.LoadFile(name.c_str())) {
			gameLocal.Printf("No view notes for %s\n", gameLocal.GetMapName());
			return;
		}
	}
	kuVec3 origin;
	kuMat3 axis;
	if (ReadViewNote(parser, origin, axis)) {
		// a note holds the eye; the player stands its eye height below it
		const kuVec3 eyeOffset = player->GetEyePosition() - player->GetPhysics()->GetOrigin();
		// the teleport lifts the player 0.25 off where it is put
		player->Teleport(origin - eyeOffset - kuVec3(0.0f, 0.0f, 0.25f), axis.ToAngles(), nullptr);
	} else {
		parser.FreeSource();
	}
}

void Cmd_CloseViewNotes_f(const kuCmdArgs&) {
	// no view of the notes is opened, so there is nothing to close
	gameLocal.GetLocalPlayer();
}
