#pragma once
// The entries of a folder's "New" menu beyond a new folder: the folder's own report templates, a
// notation set for the folder and a copy of a set from the notations briefcase. Each makes its
// file or folder in the folder and answers its item; on failure the item is null and error says
// why in the user's words.

#include "ovlogic_desk/OvShell.h"

namespace quarnet
{
// "Report Templates" in the folder, holding copies of the organiser's stored templates (those the
// folder holds already are left alone).
CShellItemPtr MakeFolderTemplates(COvFolderItem& folder, CString& error);
// An empty notation set "Notations.ovnotations" (numbered when the name is taken).
CShellItemPtr MakeFolderNotations(COvFolderItem& folder, CString& error);
// A copy of a notation set (of the briefcase) in the folder, under the set's name (numbered when
// taken).
CShellItemPtr CopyNotationSet(COvFolderItem& folder, const CShellItem& set, CString& error);
} // namespace quarnet
