#pragma once
// The file-dialog filter under which a thermogram is saved in its own image type's format.

#include "kalo/types/KaloIds.h"
#include "win/String.h"

namespace quarnet
{
class CThermo;

// "<type name> (*.<ext>)|*.<ext>||" for the default extension of the thermogram's type; empty when
// the type is not registered or names no extension.
CString GetKaloSaveFilter(const CThermo* thermo);
// That default extension, without the dot (lower case); empty as above.
CString GetKaloSaveExtension(const CThermo* thermo);
// The extensions a file dialog opens for an image type, or for every registered type with 0: the
// ';'-joined patterns "*.<ext>", each extension once, in registration order.
CString GetKaloOpenFilter(ETPicFileType type);
} // namespace quarnet
