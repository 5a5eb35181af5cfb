#pragma once
// The base of image types whose files are kept whole inside document streams: the stream holds
// the complete bytes of the format's own file ("filebits"), the common header records and, where
// the file cannot keep it, the GPS position.

#include "kalo/types/KaloType.h"

namespace quarnet
{

class CKaloTypeFilePersistent : public CKaloType
{
public:
    using CKaloType::Load;
    using CKaloType::Save;

    BOOL Load(CThermo* thermo, IIStream* stream, unsigned flags) override;
    BOOL Save(const CThermo* thermo, IOStream* stream, const double* temperatures) override;
};

} // namespace quarnet
