#pragma once
// The recogniser that the Avio TVS formats hand to their wrapper-header reader for files without
// the header. The TVS readers are not in the library yet, so it recognises no plain file.

#include "kalo/types/FormatSizer.h"

namespace quarnet
{

class CFormatSizer::CStandardSizeCheck : public CFormatSizer::IStandardCheck
{
public:
    ECameraId CheckStandardFile(CFile&) override { return kNoCamera; }
};

} // namespace quarnet
