#ifndef GAME_VIEWNOTES_H
#define GAME_VIEWNOTES_H

// View notes: places in a map recorded with a comment into a text file under
// the base path, and stepped through one entry per call later. An entry is
//   "view"<tab>( x y z )<tab>( nine axis numbers )<CR><LF>
//   "comments"<tab>"first: second"<CR><LF><CR><LF>

#include "kulib/Lexer.h"

class kuCmdArgs;
class kuMat3;
class kuVec3;

// The flags of the notes reader: errors are warnings, strings stay as written.
const int VIEWNOTES_LEXER_FLAGS =
    LEXER_NOFATALERRORS | LEXER_NOSTRINGCONCAT | LEXER_NOSTRINGESCAPES | LEXER_ALLOWPATHNAMES;

// Reads the next entry; false at the end of the text or on a malformed entry (which the reader warns of).
bool ReadViewNote(kuLexer& src, kuVec3& origin, kuMat3& axis);

void Cmd_RecordViewNotes_f(const kuCmdArgs& args);
void Cmd_ShowViewNotes_f(const kuCmdArgs& args);
void Cmd_CloseViewNotes_f(const kuCmdArgs& args);

#endif
