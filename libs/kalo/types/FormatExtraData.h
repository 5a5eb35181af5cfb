#pragma once
// What a file-persistent image type adds to a document stream when the image file itself cannot
// keep it: the GPS position. Written only when the position is valid.

#include "basalt/GPSFrame.h"
#include "basalt/Persistent.h"

namespace quarnet
{

class CThermo;

class CFormatExtraData : public IPersistentStatic
{
public:
    CFormatExtraData() = default;
    explicit CFormatExtraData(const CGPSFrame& gps) : m_gps(gps) {}

    // A time text, |latitude| <= 90 and |longitude| <= 180.
    BOOL IsPositionValid() const;

    CString GetPersistID() const override { return "kalo_extra_data"; }
    void Save(IOStream* stream) const override;
    void SaveImpl(IOStream* stream) const override;
    int LoadImpl(IIStream* stream, const CString& name) override;

    // Replaces the thermogram's GPS frame by a copy of this one when the position is valid.
    void TakeGPSFrame(CThermo* thermo) const;

    CGPSFrame m_gps;
};

} // namespace quarnet
