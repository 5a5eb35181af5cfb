#pragma once
// Writes a thermogram's edited parameters into its TC2 file: every segment is kept byte for byte
// except the extension segment, which is replaced by one made from the thermogram. The new file
// is written beside the old one and takes its place only once it is complete.

#include "win/String.h"

#include <functional>
#include <memory>

namespace quarnet
{
class CThermo;
}

namespace quarnet::tcr
{

class CTCRSegmentFile;

// Opens a family's reader on a path and runs its family check.
using TCRFamilyOpener = std::function<std::unique_ptr<CTCRSegmentFile>(const CString& path)>;

// Throws on failure (the framework's exceptions, or the family's texts); the file is then
// unchanged. A read-only file is refused (access denied); so is a TC2 image inside a JPEG picture,
// which a native rewrite would strip of its picture.
void UpdateTCRFile(const CThermo& thermo, const CString& path, const TCRFamilyOpener& open);
// The same for an IR-Brisavo file.
void UpdateBrisavoFile(const CThermo& thermo, const CString& path);

} // namespace quarnet::tcr
