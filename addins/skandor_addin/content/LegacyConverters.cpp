#include "LegacyConverters.h"

#include "ClipartShape.h"
#include "ComNativeReportClipart.h"
#include "LegacyPlaceHolder.h"

#include "basalt/ProgramLogger.h"
#include "basalt/TranslatorCSV.h"
#include "com/Activation.h"
#include "com/Bstr.h"
#include "com/ComBSTR.h"
#include "com/ComError.h"
#include "com/DispatchProxy.h"
#include "skandor_addin/word/ReportField.h"
#include "skandor_addin/word/WordCalls.h"
#include "skandor_logic/ReportClipartScheme.h"
#include "skandor_logic/ReportFieldNameBuilder.h"
#include "word/Word.h"

#include <string>

namespace
{
// Option bits of the traits a converted placeholder gets.
constexpr DWORD kLegacyOptionAutoSizeX = 0x1;
constexpr DWORD kLegacyOptionAutoSizeY = 0x2;
constexpr DWORD kLegacyOptionA = 0x4;
constexpr DWORD kLegacyOptionB = 0x8;

// The placeholder's "Type" and the clipart it becomes; caption and description are translation
// texts ("KEY_default").
struct LegacyClipartKind
{
    const char* type;
    const char* clipartId;
    const char* caption;
    const char* description;
    bool a;
    bool b;
};
constexpr LegacyClipartKind kLegacyClipartKinds[] = {
    {"eImageInfrared", "Infrared", "S0203_Infrared Image", "S0204_Infrared image and temperature scale.", false, false},
    {"eImageVisual", "Visual", "S0205_Visual Image", "S0206_Visual image linked to the infrared image.", false, true},
    {"eImageProfile", "Profile", "S0207_Profile Diagram", "S0208_Diagram showing temperatures along some line.", true,
     false},
    {"eImageHistogram", "Histogram", "S0173_Histogram", "S0210_Diagram showing temperature distribution in some area.",
     true, false},
    {"eImageTVSInfo", "ImageInfo", "S0201_Image Info", "S0202_Table of image parameters (filename, date, time, etc.).",
     false, false},
    {"eImagePoints", "Spots", "OV0171_Spots", "S0200_List of analysis spots and hot spots.", false, false},
    {"eNotations", "Notations", "OV0227_Notations", "OV0258_Additional annotations and comments stored with the image.",
     false, false},
    {"EnvelopeProfile", "EnvelopeProfile", "S0177_Envelope Profile",
     "S0212_Min-max temperature at every line of an area.", true, false},
    {"PointTrend", "PointTrend", "S0180_Point Trend", "S0214_A spot temperature change over time.", true, false},
    {"AreaTrend", "AreaTrend", "S0182_Area Trend", "S0216_Min-max-average temperature in an area over time.", true,
     false},
    {"BoxlineTrend", "BoxlineTrend", "S0183_Box Line Trend", "S0218_Envelope profile for a sequence of images.", true,
     false},
};

// Old field names and their current ones (compared without regard to case).
constexpr const char* kLegacyFieldNames[][2] = {
    {"CAMERA", "CAMERA"},
    {"U", "U"},
    {"IMAGE_FILENAME", "IMG_FILENAME"},
    {"IMAGE_DATE", "IMG_DATE"},
    {"IMAGE_TIME", "IMG_TIME"},
    {"IMAGE_EMIS", "IMG_EMIS"},
    {"IMAGE_AMBIENT", "IMG_AMB"},
    {"IMAGE_SENSITIVITY", "IMG_SENS"},
    {"IMAGE_SCALEMIN", "IMG_TSMIN"},
    {"IMAGE_SCALEMAX", "IMG_TSMAX"},
    {"IMAGE_MESSAGE", "IMG_MESSAGE"},
    {"SPOT VALUE", "SPT_VAL"},
    {"SPOT EMIS", "SPT_EMIS"},
    {"LINE MIN", "LN_MIN"},
    {"LINE MAX", "LN_MAX"},
    {"LINE AVG", "LN_AVG"},
    {"LINE EMIS", "LN_EMIS"},
    {"AREA MIN", "AR_MIN"},
    {"AREA MAX", "AR_MAX"},
    {"AREA AVG", "AR_AVG"},
    {"AREA EMIS", "AR_EMIS"},
    {"NOTE", "COMMENTS"},
};

void LegacyCheck(HRESULT hr)
{
    if (FAILED(hr))
        _com_issue_error(hr);
}

CString LegacyBstrToText(BSTR text)
{
    return CString(quarnet::com::Utf16ToUtf8(std::u16string_view(text ? text : u"", SysStringLen(text))).c_str());
}

// The control of the inline shape when it is a placeholder of the earlier report system.
bool LegacyPlaceHolderOf(IDispatch* inlineShape, CComPtr<ILegacyPlaceHolder>& holder)
{
    VARIANT answer;
    VariantInit(&answer);
    const HRESULT hr = quarnet::com::InvokeByDispid(inlineShape, quarnet::word::dispid::InlineShapeOLEFormat,
                                                    DISPATCH_PROPERTYGET, nullptr, 0, &answer);
    if (FAILED(hr) || answer.vt != VT_DISPATCH || answer.pdispVal == nullptr)
    {
        VariantClear(&answer);
        return false;
    }
    CComPtr<IDispatch> format;
    format.Attach(answer.pdispVal);
    const CString classType = quarnet::wordcall::Text(format, quarnet::word::dispid::OLEFormatClassType);
    // Without the class registered no shape can hold a live placeholder: nothing to convert, and
    // documents with cliparts still make their reports.
    LPOLESTR progId = nullptr;
    if (FAILED(ProgIDFromCLSID(CLSID_LegacyPlaceHolder, &progId)) || progId == nullptr)
        return false;
    const CString placeHolderClass(quarnet::com::Utf16ToUtf8(progId).c_str());
    CoTaskMemFree(progId);
    if (classType != placeHolderClass)
        return false;
    CComPtr<IDispatch> object = quarnet::wordcall::Object(format, quarnet::word::dispid::OLEFormatObject);
    return SUCCEEDED(object->QueryInterface(IID_ILegacyPlaceHolder, reinterpret_cast<void**>(&holder))) && holder;
}

void LegacyPutPoints(IDispatch* shape, DISPID id, float points)
{
    quarnet::wordcall::Arg value;
    value.v.vt = VT_R4;
    value.v.fltVal = points;
    quarnet::wordcall::Put(shape, id, value);
}

// Puts a clipart of the traits in the inline shape's place, at the shape's size.
void LegacyReplaceByClipart(IDispatch* inlineShape, const quarnet::CReportClipartTraits& traits)
{
    using namespace quarnet::word::dispid;
    CComPtr<IDispatch> range = quarnet::wordcall::Object(inlineShape, InlineShapeRange);
    const float width = quarnet::wordcall::Float(inlineShape, InlineShapeWidth);
    const float height = quarnet::wordcall::Float(inlineShape, InlineShapeHeight);
    const long lockAspectRatio = quarnet::wordcall::Long(inlineShape, InlineShapeLockAspectRatio);
    quarnet::wordcall::Method(inlineShape, InlineShapeDelete);
    CComPtr<IDispatch> shape = quarnet::InsertClipartShape(range, traits);
    if (!shape)
        _com_issue_error(E_POINTER);
    quarnet::wordcall::Put(shape, InlineShapeLockAspectRatio, quarnet::wordcall::Arg(0L));
    LegacyPutPoints(shape, InlineShapeWidth, width);
    LegacyPutPoints(shape, InlineShapeHeight, height);
    quarnet::wordcall::Put(shape, InlineShapeLockAspectRatio, quarnet::wordcall::Arg(lockAspectRatio));
}

// The clipart control of the inline shape and its version.
bool LegacyClipartOf(IDispatch* inlineShape, quarnet::IComNativeReportClipart*& clipart, unsigned long& version)
{
    clipart = nullptr;
    if (!quarnet::CClipartShape::FromInlineShape(inlineShape)->GetControl(clipart) || clipart == nullptr)
        return false;
    version = clipart->GetVersion();
    return true;
}

// The "%...%" part of a QUOTE field's code: from the first "%" to the next one.
bool LegacyNamePartOf(IDispatch* field, CString& part)
{
    using namespace quarnet::word::dispid;
    if (quarnet::wordcall::Long(field, FieldType) != quarnet::CReportField::kQuoteFieldType)
        return false;
    const CString code = quarnet::wordcall::Text(quarnet::wordcall::Object(field, FieldCode), RangeText);
    const int first = code.Find('%');
    if (first < 0)
        return false;
    const int next = code.Find('%', first + 1);
    if (next < 0)
        return false;
    part = code.Mid(first, next - first + 1);
    return true;
}
} // namespace

namespace SkandorLegacy542
{
bool CLegacy542ReportClipartConverter::CanConvert(IDispatch* inlineShape)
{
    CComPtr<ILegacyPlaceHolder> holder;
    return LegacyPlaceHolderOf(inlineShape, holder);
}

bool CLegacy542ReportClipartConverter::Convert(IDispatch* inlineShape)
{
    CComPtr<ILegacyPlaceHolder> holder;
    if (!LegacyPlaceHolderOf(inlineShape, holder))
        return false;
    CComBSTR type;
    LegacyCheck(holder->get_TextString(CComBSTR("Type"), &type));
    const CString typeText = LegacyBstrToText(type);
    const LegacyClipartKind* kind = nullptr;
    for (const LegacyClipartKind& row : kLegacyClipartKinds)
        if (typeText == row.type)
            kind = &row;
    if (kind == nullptr)
        return false;

    LONG back = 0;
    LONG text = 0;
    LONG width = 0;
    LONG height = 0;
    VARIANT_BOOL autoX = VARIANT_FALSE;
    VARIANT_BOOL autoY = VARIANT_FALSE;
    LegacyCheck(holder->get_ColorBack(&back));
    LegacyCheck(holder->get_ColorText(&text));
    LegacyCheck(holder->get_Width(&width));
    LegacyCheck(holder->get_Heigth(&height));
    LegacyCheck(holder->get_AutoSizeX(&autoX));
    LegacyCheck(holder->get_AutoSizeY(&autoY));
    DWORD options = 0;
    if (kind->a)
        options |= kLegacyOptionA;
    if (kind->b)
        options |= kLegacyOptionB;
    if (autoX != VARIANT_FALSE)
        options |= kLegacyOptionAutoSizeX;
    if (autoY != VARIANT_FALSE)
        options |= kLegacyOptionAutoSizeY;
    quarnet::CTranslatorCSV& translator = quarnet::CTranslatorCSV::Instance();
    const quarnet::CReportClipartTraits traits(
        kind->clipartId, translator.Translate(CString(kind->caption)), translator.Translate(CString(kind->description)),
        static_cast<COLORREF>(back), static_cast<COLORREF>(text), SIZE{width, height}, options, 0);
    holder.Release(); // the control goes with its shape
    LegacyReplaceByClipart(inlineShape, traits);
    quarnet::CProgramLogger("quarnet::SkandorLegacy542::CLegacy542ReportClipartConverter::Convert")
        .Log("Clipart shape converted.");
    return true;
}
} // namespace SkandorLegacy542

namespace SkandorLegacy607
{
bool CLegacy607ReportClipartConverter::CanConvert(IDispatch* inlineShape)
{
    quarnet::IComNativeReportClipart* clipart = nullptr;
    unsigned long version = 0;
    return LegacyClipartOf(inlineShape, clipart, version) && version <= kLastOldVersion;
}

bool CLegacy607ReportClipartConverter::Convert(IDispatch* inlineShape)
{
    quarnet::IComNativeReportClipart* clipart = nullptr;
    unsigned long version = 0;
    if (!LegacyClipartOf(inlineShape, clipart, version) || version > kLastOldVersion)
        return false;
    // Copied before the old control goes with its shape.
    const quarnet::CReportClipartTraits traits(*clipart->GetTraits());
    clipart = nullptr;
    LegacyReplaceByClipart(inlineShape, traits);
    quarnet::CProgramLogger("quarnet::SkandorLegacy607::CLegacy607ReportClipartConverter::Convert")
        .Log("Clipart shape converted. Old version is %u.%u.%u.", static_cast<unsigned>(version >> 24),
             static_cast<unsigned>((version >> 16) & 0xFF), static_cast<unsigned>(version & 0xFFFF));
    return true;
}

bool CLegacy607ReportFieldConverter::ConvertNamePart(const CString& part, CString& fieldName)
{
    CString text = part;
    text.Trim();
    if (text.GetLength() < 2 || text[0] != '%' || text.Find('%', 1) != text.GetLength() - 1)
        return false;
    CString inner = text.Mid(1, text.GetLength() - 2);
    inner.Trim();
    CString name = inner;
    quarnet::CReportFieldIndex index;
    const int blank = inner.ReverseFind(' ');
    if (blank >= 0)
    {
        quarnet::CReportFieldIndex parsed;
        if (parsed.ParseValueString(inner.Mid(blank + 1)))
        {
            name = inner.Left(blank);
            name.TrimRight();
            index = parsed;
        }
    }
    CString current = name;
    for (const auto& row : kLegacyFieldNames)
        if (name.CompareNoCase(row[0]) == 0)
        {
            current = row[1];
            break;
        }
    fieldName = quarnet::CReportFieldNameBuilder::CreateFieldName(true, 0, current, index);
    // A name no report field can carry (empty, or with a bracket or colon) is left as it was.
    return !fieldName.IsEmpty();
}

bool CLegacy607ReportFieldConverter::CanConvert(IDispatch* field)
{
    CString part;
    return LegacyNamePartOf(field, part);
}

bool CLegacy607ReportFieldConverter::Convert(IDispatch* field)
{
    CString part;
    CString fieldName;
    if (!LegacyNamePartOf(field, part) || !ConvertNamePart(part, fieldName))
        return false;
    quarnet::CRefcountPtr<quarnet::CReportField> reportField;
    quarnet::CReportField::CreateWithoutValues(field, fieldName, reportField);
    return true;
}
} // namespace SkandorLegacy607
