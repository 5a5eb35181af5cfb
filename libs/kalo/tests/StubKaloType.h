#pragma once
// An image type that answers every pure operation with nothing, for tests that need a type object
// but not a registered format; tests override what they exercise. Never registered.
#include "kalo/types/KaloType.h"

namespace quarnet::test
{

template <class Base = CKaloType> class StubKaloType : public Base
{
public:
    ETPicFileType GetId() const override { return 77; }
    ECameraId IsThermoPicture(CFile&, int) override { return 0; }
    BOOL Load(CThermo*, CFile&, unsigned) override { return FALSE; }
    BOOL UpdateFileParameters(const CThermo*, const CString&) override { return FALSE; }
    BOOL Save(const CThermo*, CFile&, const double*) override { return FALSE; }
    void RawToTemperature(const CThermo*, double*, int, const RECT*) override {}
    void RawBufferToTemperature(const CThermo*, const WORD*, int, double*, int, const RECT*) override {}
    KaloConversion GetRawToSignal(const CThermo*) override { return &Zero; }
    KaloConversion GetSignalToTemperature(const CThermo*) override { return &Zero; }
    KaloConversion GetTemperatureToSignal(const CThermo*) override { return &Zero; }
    KaloConversion GetSignalToRaw(const CThermo*) override { return &Zero; }
    CString GetName() override { return "Stub"; }
    void GetExtensions(const CThermo*, CString* extensions, CString* defaultExtension) override
    {
        if (extensions)
            *extensions = "stub";
        if (defaultExtension)
            *defaultExtension = "stub";
    }

    using Base::Load;
    using Base::Save;

private:
    static double Zero(const CThermo*, const double*) { return 0; }
};

} // namespace quarnet::test
