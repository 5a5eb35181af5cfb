// Writes the report templates delivered with the programs (data/ReportTemplates):
// report_template_generator <folder>
// "Standard.dotx" holds one infrared picture a frame, "Two images.dotx" two side by side, each
// with a table of the pictures' values (file, camera, date, emissivity, temperatures of the
// image, its first area and spot, captioned as the program names them) below them, and
// "Base/Base.dotx" is what new templates start from. A frame starts a page of its own under the
// report's title, and the notes follow the last frame. Each is made through the
// word processor's object model with the add-in's own report pictures, carries the add-in's
// template information and a thumbnail of its first frame page.
#include "skandor_addin/content/ClipartShape.h"
#include "skandor_addin/content/ReportClipart.h"
#include "skandor_addin/word/ReportDocument.h"
#include "skandor_addin/word/ReportDocumentManager.h"
#include "skandor_addin/word/ReportField.h"
#include "skandor_addin/word/WordCalls.h"

#include "com/Activation.h"
#include "com/AtlCom.h"
#include "com/ClassFactory.h"
#include "com/ComError.h"
#include "com/DispatchProxy.h"
#include "gdi/Picture.h"
#include "officebridge/OfficeBridge.h"
#include "skandor_logic/ReportClipartScheme.h"
#include "skandor_logic/ReportFieldNameBuilder.h"
#include "skandor_logic/ReportTemplateContent.h"
#include "win/Error.h"
#include "win/Registry.h"
#include "word/Package.h"
#include "word/Word.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace
{
using namespace quarnet;
using namespace quarnet::word::dispid;
using wordcall::Arg;

constexpr const char* kClipartProgId = "SkandorAddin.ThermoClipart.1";
constexpr const char* kClipartClassKey = "CLSID\\{5F8FB53F-58A6-4DF1-8B3B-47E3F00D1631}";

void SetClassDefault(const std::string& path, const char* text)
{
    HKEY key = nullptr;
    if (RegCreateKeyEx(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) !=
        ERROR_SUCCESS)
        throw std::runtime_error("the registry cannot be written");
    RegSetValueEx(key, "", 0, REG_SZ, reinterpret_cast<const BYTE*>(text), DWORD(std::strlen(text) + 1));
    RegCloseKey(key);
}

// The report picture class as the add-in module registers it, served by this program.
DWORD RegisterClipartClass()
{
    SetClassDefault(std::string(kClipartProgId) + "\\CLSID", "{5F8FB53F-58A6-4DF1-8B3B-47E3F00D1631}");
    SetClassDefault(std::string(kClipartClassKey) + "\\ProgID", kClipartProgId);
    CComPtr<IClassFactory> factory;
    if (FAILED(CComClassFactory::CreateFactory<CComClassFactory>(
            &com::CreateComObject<CComReportClipart>, nullptr, IID_IClassFactory, reinterpret_cast<void**>(&factory))))
        throw std::runtime_error("no report picture class");
    DWORD cookie = 0;
    if (FAILED(CoRegisterClassObject(CLSID_ThermoClipart, factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie)))
        throw std::runtime_error("the report picture class cannot be registered");
    return cookie;
}

// The thumbnail: a page with a title line, then per picture an infrared-looking box, text lines
// under them.
std::string DrawThumbnail(int pictures)
{
    const int width = 150, height = 212;
    gdi::Picture page;
    page.Allocate(width, height, gdi::PictureFormat::Bgr24);
    const auto put = [&](int x, int y, uint8_t r, uint8_t g, uint8_t b)
    {
        uint8_t* p = &page.pixels[size_t(y) * size_t(page.stride) + size_t(x) * 3];
        p[0] = b;
        p[1] = g;
        p[2] = r;
    };
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            put(x, y, 255, 255, 255);
    const auto line = [&](int y, int from, int to)
    {
        for (int yy = y; yy < y + 3; ++yy)
            for (int x = from; x < to; ++x)
                put(x, yy, 150, 150, 150);
    };
    for (int y = 14; y < 22; ++y)
        for (int x = 14; x < 110; ++x)
            put(x, y, 60, 60, 60);
    const int gap = 6, left = 14, right = width - 14;
    const int boxWidth = (right - left - gap * (pictures - 1)) / pictures;
    const int boxHeight = boxWidth * 3 / 4, top = 34;
    for (int i = 0; i < pictures; ++i)
    {
        const int x0 = left + i * (boxWidth + gap);
        for (int y = 0; y < boxHeight; ++y)
            for (int x = 0; x < boxWidth; ++x)
            {
                const double d = std::hypot(x - boxWidth * 0.5, y - boxHeight * 0.5) / (0.6 * boxWidth);
                const double t = std::clamp(1.0 - d, 0.0, 1.0);
                put(x0 + x, top + y, uint8_t(60 + 195 * t), uint8_t(255 * t * t), uint8_t(160 * (1 - t)));
            }
    }
    for (int y = top + boxHeight + 10; y < height - 20; y += 9)
        line(y, left, y % 2 ? right - 30 : right);
    std::vector<uint8_t> png;
    if (!gdi::EncodePicture(page, gdi::PictureType::Png, png))
        throw std::runtime_error("the thumbnail cannot be encoded");
    return std::string(png.begin(), png.end());
}

CComPtr<IDispatch> SectionStart(IDispatch* document, long index)
{
    CComPtr<IDispatch> section = wordcall::Object(wordcall::Object(document, DocSections), SectionsItem, {Arg(index)});
    CComPtr<IDispatch> range = wordcall::Object(section, SectionRange);
    const long start = wordcall::Long(range, RangeStart);
    return wordcall::Object(document, DocRange, {Arg(start), Arg(start)});
}

// What a frame prints of each picture: a caption and the fields of one value (a field name's
// key and index) or of a value followed by its unit.
struct FrameValueRow
{
    const char* caption;
    const char* key;
    CReportFieldIndex index;
    const char* unitKey = nullptr;
};

const std::vector<FrameValueRow>& FrameValueRows()
{
    static const std::vector<FrameValueRow> rows = {
        {"Image file", "IMG_FILENAME", {}},
        {"Camera", "CAMERA", {}},
        {"Date", "IMG_DATE", {}},
        {"Time", "IMG_TIME", {}},
        {"Emissivity", "IMG_EMIS", {}},
        {"Reflected temperature", "IMG_AMB", {}},
        {"Minimum temperature", "IMG_MIN", {}, "U"},
        {"Maximum temperature", "IMG_MAX", {}, "U"},
        // The first area and spot by the names the program gives them: areas are numbered, spots
        // lettered.
        {"Area 1 minimum", "AR_MIN", {e_ReportFieldIndexObject, 0}},
        {"Area 1 maximum", "AR_MAX", {e_ReportFieldIndexObject, 0}},
        {"Area 1 average", "AR_AVR", {e_ReportFieldIndexObject, 0}},
        {"Spot A", "SPT_VAL", {e_ReportFieldIndexSpot, 0}},
    };
    return rows;
}

CComPtr<IDispatch> CellStart(IDispatch* table, long row, long column)
{
    CComPtr<IDispatch> range = wordcall::Object(wordcall::Object(table, TableCell, {Arg(row), Arg(column)}), CellRange);
    wordcall::Method(range, RangeCollapse, {Arg(1L)});
    return range;
}

// A report field at the start of the cell, showing its own name until a frame fills it.
void InsertFieldAtCellStart(IDispatch* table, long row, long column, const CString& name)
{
    CRefcountPtr<CReportField> field;
    CReportField::Insert(CellStart(table, row, column), name, ReportFieldValueSet(), field);
}

// The table of the frame's values below its pictures: a row per value, a column per picture
// (with a heading row when a frame holds more than one).
void InsertFrameValueTable(IDispatch* document, long at, int pictures)
{
    const std::vector<FrameValueRow>& rows = FrameValueRows();
    const long heading = pictures > 1 ? 1 : 0;
    CComPtr<IDispatch> where = wordcall::Object(document, DocRange, {Arg(at), Arg(at)});
    CComPtr<IDispatch> table =
        wordcall::Object(wordcall::Object(document, DocTables), TablesAdd,
                         {Arg(where.p), Arg(long(rows.size()) + heading), Arg(long(pictures) + 1)});
    for (int i = 0; i < pictures && heading; ++i)
        wordcall::Put(CellStart(table, 1, i + 2), RangeText, Arg(CString("Image ") + std::to_string(i + 1).c_str()));
    for (size_t r = 0; r < rows.size(); ++r)
    {
        const long row = long(r) + 1 + heading;
        wordcall::Put(CellStart(table, row, 1), RangeText, Arg(rows[r].caption));
        for (int i = 0; i < pictures; ++i)
        {
            // Fields go in last first, each at the cell's start.
            if (rows[r].unitKey)
            {
                // The unit's sign follows the number without a blank, as the values that carry
                // their own sign print it.
                InsertFieldAtCellStart(
                    table, row, i + 2,
                    CReportFieldNameBuilder::CreateFieldName(i, rows[r].unitKey, CReportFieldIndex()));
            }
            InsertFieldAtCellStart(table, row, i + 2,
                                   CReportFieldNameBuilder::CreateFieldName(i, rows[r].key, rows[r].index));
        }
    }
}

// One frame section, the report's title first, of the pictures with the table of their values, and
// a closing section that goes on the last frame's page.
void WriteTemplate(IDispatch* application, CReportDocumentManager& documents, const std::string& path, int pictures)
{
    CComPtr<IDispatch> document = wordcall::Object(wordcall::Object(application, AppDocuments), DocsAdd);
    // The title, the caption, then a paragraph of its own for the pictures.
    const std::string title = "Thermography report\n";
    const std::string caption = pictures == 1 ? "Infrared image" : "Infrared images";
    wordcall::Put(wordcall::Object(document, DocContent), RangeText, Arg((title + caption + "\n\n").c_str()));
    const long pictureAt = static_cast<long>(title.size() + caption.size()) + 1;
    // The values first: the pictures then go in before them without moving them.
    InsertFrameValueTable(document, pictureAt + 1, pictures);
    const SIZE size = pictures == 1 ? SIZE{320, 240} : SIZE{220, 165};
    for (int i = pictures - 1; i >= 0; --i)
    {
        CReportClipartTraits traits("Infrared", "Infrared", "", 0xFFFFFF, 0, size, 0, 0);
        traits.SetImageIndex(i);
        InsertClipartShape(wordcall::Object(document, DocRange, {Arg(pictureAt), Arg(pictureAt)}), traits);
    }
    // The notes go on under the last frame, a line below its values.
    InsertEmptyWordDocumentSection(document, 2, false);
    wordcall::Put(SectionStart(document, 2), RangeText, Arg("\nNotes"));
    wordcall::Method(document, DocSaveAs, {Arg(path.c_str()), Arg(long(word::kFormatXmlTemplate))});
    SilentCloseWordDocument(document);

    // Opened as the template it now is, the add-in notes its frame sections in it.
    const Arg missing = Arg::Missing();
    CComPtr<IDispatch> opened = wordcall::Object(wordcall::Object(application, AppDocuments), DocsOpen,
                                                 {Arg(path.c_str()), missing, missing, missing, missing, missing,
                                                  missing, missing, missing, missing, missing, missing});
    CRefcountPtr<CReportDocument> report;
    documents.GetReportDocument(opened, report);
    report->UpdatePreview();
    wordcall::Method(opened, DocSaveAs, {Arg(path.c_str()), Arg(long(word::kFormatXmlTemplate))});
    SilentCloseWordDocument(opened);

    word::Package package = word::Package::FromFile(path);
    SetThumbnail(package, DrawThumbnail(pictures));
    package.ToFile(path);
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: report_template_generator <folder>\n");
        return 2;
    }
    try
    {
        namespace fs = std::filesystem;
        const fs::path folder(argv[1]);
        fs::create_directories(folder / "Base");
        if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)))
            throw std::runtime_error("COM cannot be started");
        const DWORD cookie = RegisterClipartClass();
        CComPtr<IDispatch> application;
        if (FAILED(word::GetApplication(&application)))
            throw std::runtime_error("no word processor object model");
        CRefcountPtr<CReportDocumentManager> documents(new CReportDocumentManager(application));
        WriteTemplate(application, *documents, (folder / "Standard.dotx").string(), 1);
        WriteTemplate(application, *documents, (folder / "Two images.dotx").string(), 2);
        WriteTemplate(application, *documents, (folder / "Base" / "Base.dotx").string(), 1);
        documents = nullptr;
        com::InvokeByDispid(application, AppQuit, DISPATCH_METHOD, nullptr, 0, nullptr);
        CoRevokeClassObject(cookie);
        CoUninitialize();
        return 0;
    }
    catch (const std::exception& error)
    {
        std::fprintf(stderr, "report_template_generator: %s\n", error.what());
    }
    catch (const _com_error& error)
    {
        std::fprintf(stderr, "report_template_generator: COM error 0x%08X\n", unsigned(error.Error()));
    }
    return 1;
}
