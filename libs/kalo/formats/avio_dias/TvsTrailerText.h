#pragma once
// The fixed-width text fields of the Avio TVS trailers: numbers read as the C run time reads them
// (leading blanks skipped, the longest numeric prefix taken, 0 when there is none) and frame
// errors reported as the file error of a file that is not of the format.

#include "basalt/LocaleGuard.h"
#include "win/Error.h"
#include "win/Exception.h"
#include "win/File.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace quarnet::tvs
{

// The field's bytes up to its width (or an earlier NUL) as a number; the caller holds a "C"
// numeric locale.
inline double FieldNumber(const uint8_t* field, int width)
{
    char text[32] = {};
    std::memcpy(text, field, static_cast<size_t>(width < 31 ? width : 31));
    return std::atof(text);
}

// The field's bytes up to its width (or an earlier NUL) as a whole number.
inline int FieldInt(const uint8_t* field, int width)
{
    char text[16] = {};
    std::memcpy(text, field, static_cast<size_t>(width < 15 ? width : 15));
    return std::atoi(text);
}

// A frame whose trailer fails its checks: the file error of a file of another format.
[[noreturn]] inline void ThrowNotThisFormat(const CFile& file)
{
    CFileException::ThrowOsError(ERROR_INVALID_BLOCK, file.GetFilePath());
}

} // namespace quarnet::tvs
