#pragma once
// Saving a folder's changes from a view: the measurements of the items are saved, and what could
// not be written is told to the user once per command.

#include "ovlogic_desk/OvShell.h"

#include <vector>

namespace quarnet
{
// Saves the changes of the items' measurements (every one of the folder for an empty list).
// When a file cannot be written the user is told which and why, once: with flag 1 (an explicit
// save) the answer is then FALSE and the images stay modified; with flag 0 (other work needs the
// changes saved first) the user is asked whether to go on without them: Yes drops the changes
// that could not be saved and answers TRUE, No answers FALSE and keeps them. While the program
// ends at the desktop's request nobody is asked: what could not be saved is told and the answer
// is TRUE.
BOOL SaveFolderChangesUI(COvFolderItem& folder, const std::vector<COvShellItemRef>& items, int flag);
} // namespace quarnet
