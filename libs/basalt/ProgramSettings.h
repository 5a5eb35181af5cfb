#pragma once
// Settings of the base library that a program hands over at start-up: the program instance index
// (so that settings kept per copy of the program are told apart), the folder where file dialogs
// start the first time, and the common application-data folder of a product.

#include "win/String.h"
#include "win/Types.h"

namespace quarnet
{
void SetConfigurationInstanceIndex(int index);
int GetConfigurationInstanceIndex();

// The folder file dialogs open in when they have no remembered folder yet; empty for none.
void SetFileDialogFirstFolder(const CString& folder);
CString GetFileDialogFirstFolder();

// The common application-data folder of the company and product, with the sub-folder appended when
// not empty ("<common application data>/<company>/<product>/<sub>"); created when create is
// non-zero. FALSE (folder emptied) when it cannot be made.
BOOL GetCommonAppDataFolder(CString& folder, const CString& company, const CString& product, const CString& sub,
                            int create);
} // namespace quarnet
