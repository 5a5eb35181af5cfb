#include "kalo/formats/flir_nec/KaloSqFLIR_OCX.h"

#include "basalt/CustomException.h"
#include "basalt/Utils.h"
#include "com/ComError.h"
#include "kalo/formats/flir_nec/FlirIRImage.h"
#include "kalo/formats/flir_nec/KaloTypeFLIR_OCX.h"

namespace quarnet
{

namespace
{
// The component type that reads the frames of every sequence; built once, safely under concurrent
// first use.
CKaloTypeFLIR_OCX& FrameType()
{
    static CKaloTypeFLIR_OCX type;
    return type;
}

// The number of images the component finds in the file; 0 without the component or when it fails.
int ImageCount(const CString& path)
{
    try
    {
        CRefcountPtr<CFlirIRImage> probe = new CFlirIRImage;
        return probe->GetImageCount(path);
    }
    catch (const _com_error&)
    {
    }
    return 0;
}
} // namespace

CKaloSqFLIR_OCX::CKaloSqFLIR_OCX(const CString& path) : CKaloSq(path)
{
    const int count = ImageCount(path);
    m_frameCount = count > 0 ? static_cast<size_t>(count) : 0;
}

BOOL CKaloSqFLIR_OCX::ReadFrame(size_t index, CThermo* thermo, unsigned flags)
{
    CKaloTypeFLIR_OCX& type = FrameType();
    BOOL loaded = FALSE;
    if (index < static_cast<size_t>(INT32_MAX))
    {
        try
        {
            loaded = type.Load(thermo, GetFileName() + "," + IntToString(static_cast<int>(index)), flags);
        }
        catch (const _com_error&)
        {
        }
    }
    // A frame that cannot be read is a failure with the type's reason, never a success.
    if (!loaded)
        throw new CCustomException(type.GetLastError());
    return TRUE;
}

BOOL CKaloSqFLIR_OCX::factory::IsSequenceFile(const CString& path)
{
    return ImageCount(path) > 1;
}

CRefcountPtr<CKaloSq> CKaloSqFLIR_OCX::factory::Create(const CString& path)
{
    return new CKaloSqFLIR_OCX(path);
}

BOOL CKaloSqFLIR_OCX::factory::LoadFirstFrame(const CString& path, CThermo* thermo, unsigned flags)
{
    CRefcountPtr<CKaloSq> sequence = new CKaloSqFLIR_OCX(path);
    return sequence->ReadFrame(0, thermo, flags);
}

} // namespace quarnet
