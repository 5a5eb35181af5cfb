/*
 * Fills the tags of the report page with text values, or with links to pictures it writes into the
 * data folder. A handler receives the tag's name and number in a context, puts the replacement
 * into text and returns false when the tag cannot be filled. The values come from the last created
 * document or, for one kind of picture, from an open preview window. Picture handlers first find
 * their source and stop there in a counting pass; otherwise they reserve a unique file name,
 * encode a JPEG in memory and write it to disk. The context carries back which files were written
 * and why the file system refused one.
 */
#include "korvalis/reports/HtmlTagHandlers.h"

#include "basalt/DecimalByLocale.h"
#include "basalt/Diagram.h"
#include "basalt/Drawing.h"
#include "basalt/ExportFormat.h"
#include "basalt/OleDate.h"
#include "basalt/Utils.h"
#include "com/ComPtr.h"
#include "com/HGlobal.h"
#include "kalo/core/TemperatureUnit.h"
#include "kalo/core/Thermo.h"
#include "kalo/types/Kalo.h"
#include "kalo/types/KaloType.h"
#include "korvalis/analysis/AnaObject.h"
#include "korvalis/analysis/AnaObjectQueries.h"
#include "korvalis/analysis/AnaPointObj.h"
#include "korvalis/analysis/AnalysisObjects.h"
#include "korvalis/diagrams/ZpDiagramHistogram.h"
#include "korvalis/diagrams/ZpDiagramProfile.h"
#include "korvalis/document/FilterCommands.h"
#include "korvalis/document/ThermoDoc.h"
#include "korvalis/filters/ThermoCorrectionScope.h"
#include "korvalis/reports/DiagramPictureRenderer.h"
#include "korvalis/reports/ImageExporter.h"
#include "korvalis/shell/PreviewPictureWindow.h"
#include "win/Exception.h"
#include "win/FileSystem.h"
#include "win/WriteAll.h"

#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace quarnet
{
namespace
{
// A unique name in the data folder, or empty when none can be had.
CString UniqueName(const TagContext& context, const char* prefix)
{
    // The framework throws its exceptions as pointers, so the catcher has to delete them. The
    // failure becomes an empty name, which the callers test before they build a link.
    try
    {
        return MakeUniqueFileName(context.dataFolderPath, prefix, ".jpg");
    }
    catch (CException* e)
    {
        e->Delete();
        return CString();
    }
}

CString FolderFile(const CString& folder, const CString& name)
{
    return folder + "/" + name;
}

// The bytes written into a memory stream.
std::vector<uint8_t> StreamBytes(::IStream* stream)
{
    std::vector<uint8_t> bytes;
    HGLOBAL block = nullptr;
    // The handle still belongs to the stream, so it is locked and copied here but never freed.
    if (FAILED(GetHGlobalFromStream(stream, &block)))
        return bytes;
    const SIZE_T size = GlobalSize(block);
    // A block that cannot be locked leaves the result empty, which WritePicture later takes as no
    // picture.
    if (const auto* data = static_cast<const uint8_t*>(GlobalLock(block)))
    {
        bytes.assign(data, data + size);
        GlobalUnlock(block);
    }
    return bytes;
}

// A picture made into memory by the function (given a stream), as bytes; empty when it could not
// be made.
template <class Make> std::vector<uint8_t> PictureBytes(Make make)
{
    // TRUE makes the stream free its memory block when the last reference goes. The bytes must
    // therefore be copied out before this pointer leaves scope. The function runs only if the
    // stream was created, and its false result discards whatever it had already written.
    CComPtr<::IStream> stream;
    if (FAILED(CreateStreamOnHGlobal(nullptr, TRUE, &stream)) || !make(stream.p))
        return {};
    return StreamBytes(stream);
}

// Writes a picture into the data folder; false when nothing could be made or the file system
// refused the file, whose reason is told in the context (a partial file is removed).
bool WritePicture(const TagContext& context, const CString& file, const std::vector<uint8_t>& bytes)
{
    // No bytes means the picture was never made. The refusal reason stays untouched, so the caller
    // can tell this case from a file system error.
    if (bytes.empty())
        return false;
    const CString path = FolderFile(context.dataFolderPath, file);
    const std::string native = win::ToNativePath(path).str();
    int error = 0;
    const int fd = ::open(native.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
        error = errno;
    else
    {
        error = win::WriteAll(fd, bytes.data(), bytes.size());
        // A close can report a write error that was delayed until then, so its result counts too.
        // An error from the write itself came first and is kept as the reason.
        if (::close(fd) != 0 && !error)
            error = errno;
        // Removal happens only after a successful open; when the open itself failed, nothing was
        // written and whatever stands at that path is left alone.
        if (error)
            ::unlink(native.c_str());
    }
    if (!error)
    {
        // Only complete files are recorded, by full path, so that the report can remove them again
        // if the page fails later.
        if (context.written)
            context.written->push_back(path);
        return true;
    }
    if (context.refused)
        *context.refused = std::strerror(error);
    return false;
}

CString TwoDecimals(double value)
{
    CString text;
    text.Format("%.2f", value);
    return text;
}

// The raw value as a temperature, converted while the document's correction is in force; the
// thermogram's own correction state comes back afterwards.
double CorrectedTemperature(CThermo* thermo, ThermoDoc* document, double raw)
{
    // The scope object must outlive the conversion: the return value is computed first, and only
    // then does the scope's destructor put the earlier correction state back.
    std::unique_ptr<ThermoCorrectionScope> scope;
    GetDocumentCorrectionParameters(scope, thermo, document);
    return thermo->I2T(raw);
}

bool IsKind(const AnaObject* object, const char* kind)
{
    // Any kind other than "area" is taken as a line.
    return CString(kind) == "area" ? IsAreaObject(object) : IsLineObject(object);
}

// The first object of the kind whose index is the given one (any index for -1).
AnaObject* FindByKind(const AnalysisObjects& objects, const char* kind, int index)
{
    // List order decides: with -1 the first object of the kind wins, whatever its index, and with
    // a duplicate index the earlier one does.
    for (AnaObject* object : objects.GetObjects())
        if (IsKind(object, kind) && (index == -1 || object->GetIndex() == index))
            return object;
    return nullptr;
}

// Guards a handler against the framework's exceptions: the tag then fails.
template <class Body> bool Guarded(Body body)
{
    // Only framework exceptions are turned into a failed tag; others, such as a failed standard
    // allocation, pass through to the caller.
    try
    {
        return body();
    }
    catch (CException* e)
    {
        e->Delete();
        return false;
    }
}
} // namespace

CString HtmlEscape(const CString& text)
{
    // Each input character is looked at once and the output is never rescanned, so the ampersand
    // of an inserted entity is not escaped again: "a<b & c" becomes "a&lt;b &amp; c". Bytes
    // outside the five special characters are copied unchanged, which keeps multibyte text intact.
    // Both quote marks are covered, so the result also fits inside a quoted attribute.
    std::string out;
    const std::string& in = text.str();
    out.reserve(in.size());
    for (char c : in)
        switch (c)
        {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&#39;";
            break;
        default:
            out += c;
        }
    return CString(std::move(out));
}

AnaObject* FindSpotByIndex(ThermoDoc* document, int index)
{
    AnalysisObjects* objects = document ? document->GetAnalysisObjects() : nullptr;
    // A tag without a number, index -1, finds no spot here, unlike in FindByKind, where -1 accepts
    // any index.
    if (!objects || index < 0)
        return nullptr;
    // The automatic hot and cold spots are numbered in a range of their own, which no tag number
    // reaches.
    for (AnaObject* object : objects->GetObjects())
        if (IsPointObject(object) && IsManualSpot(object) && object->GetIndex() == index)
            return object;
    return nullptr;
}

bool tagh_point::Handle(const TagContext& context, CString& text)
{
    CDecimalByLocale locale(0);
    AnaObject* spot = FindSpotByIndex(ThermoDoc::GetLastCreated(), context.index);
    if (!spot)
        return false;
    // Finding the spot is enough for the counting pass; neither the name nor the value is
    // formatted.
    if (IsCountOnly())
        return true;
    if (context.name == "POINTN")
    {
        text = HtmlEscape(spot->GetName(false));
        return true;
    }
    if (context.name == "POINTV")
    {
        // A spot of another class has no single value to ask for, so the second figure of
        // GetMinMaxAvg, between minimum and average, is shown instead.
        const auto* point = dynamic_cast<const AnaPointObj*>(spot);
        double value = 0;
        if (point)
            value = point->GetValue();
        else
        {
            double minimum = 0, average = 0;
            spot->GetMinMaxAvg(minimum, value, average);
        }
        text = HtmlEscape(T2SU(spot->GetThermo(), value, -1, 1));
        return true;
    }
    return false;
}

bool tagh_tvs::Handle(const TagContext& context, CString& text)
{
    CDecimalByLocale locale(0);
    ThermoDoc* document = ThermoDoc::GetLastCreated();
    CThermo* thermo = document ? document->GetThermo() : nullptr;
    if (!thermo)
        return false;
    // There is no early return for counting here: these values create no files, so both passes run
    // the same code. The text is assigned only once a name has matched, and an unknown name leaves
    // it as it was.
    const CString& name = context.name;
    CString value;
    if (name == "TVSSYSTEM")
    {
        CKaloType* type = CKalo::GetType(thermo->m_typeId);
        value = type ? type->GetCameraName(thermo) : CString();
    }
    else if (name == "TVSNAME")
        value = document->GetImageFileName();
    else if (name == "TVSDATE")
        value = FormatOleDate(&thermo->m_dateTime);
    else if (name == "TVSTIME")
        value = FormatOleTime(&thermo->m_dateTime);
    else if (name == "TVSEMISSIVITY")
        value = TwoDecimals(thermo->m_emissivity);
    else if (name == "TVSAMBIENT")
        value = T2S(thermo, thermo->m_ambient);
    else if (name == "TVSMIN" || name == "TVSMAX")
    {
        // The stored extremes are raw values, so they go through the document's correction before
        // they are formatted as temperatures.
        const double raw = name == "TVSMIN" ? thermo->m_rawMin : thermo->m_rawMax;
        value = T2SU(thermo, CorrectedTemperature(thermo, document, raw), -1, 1);
    }
    else if (name == "TVSSENSITIVITY")
        value = TwoDecimals(thermo->m_sensitivity);
    else if (name == "TVSMESSAGE")
        value = CString(thermo->m_message);
    else
        return false;
    text = HtmlEscape(value);
    return true;
}

bool tagh_timage::Handle(const TagContext& context, CString& text)
{
    ThermoDoc* document = ThermoDoc::GetLastCreated();
    if (!document)
        return false;
    // Counting must stop before a name is reserved or a picture is encoded, since that pass writes
    // nothing.
    if (IsCountOnly())
        return true;
    return Guarded(
        [&]
        {
            const CString file = UniqueName(context, "img");
            if (file.IsEmpty())
                return false;
            // The link is relative, folder name and file name, while the file itself is written
            // through the full folder path. The text is set before the picture exists, so only the
            // return value tells whether the link is good.
            text = context.dataFolderName + "/" + file;
            // A picture that could not be made fails the tag, so the page links no missing file.
            ImageExporter exporter(document, 1);
            return WritePicture(
                context, file,
                PictureBytes([&](::IStream* stream) { return exporter.SaveWithEncoder(stream, EXPORT_JPEG, 1, 1); }));
        });
}

bool tagh_vimage::Handle(const TagContext& context, CString& text)
{
    PreviewPictureWindow* window = FindPreviewPictureWindow(PreviewPictureWindow::KindVisual);
    // The window found must also pass the visual check; without one, the tag fails in both passes.
    if (!window || !IsVisualPreviewWindow(window))
        return false;
    if (IsCountOnly())
        return true;
    return Guarded(
        [&]
        {
            const CString file = UniqueName(context, "vsq");
            if (file.IsEmpty())
                return false;
            text = context.dataFolderName + "/" + file;
            CDrawingExporter exporter(window, 0xFFFFFF);
            std::vector<uint8_t> bytes;
            if (!exporter.SaveBitmap(bytes, CDrawingExporter::FormatJpeg))
                return false;
            return WritePicture(context, file, bytes);
        });
}

bool tagh_thistprof::Handle(const TagContext& context, CString& text)
{
    ThermoDoc* document = ThermoDoc::GetLastCreated();
    AnalysisObjects* objects = document ? document->GetAnalysisObjects() : nullptr;
    if (!objects)
        return false;
    const CString& name = context.name;
    AnaObject* object = nullptr;
    if (name == "HISTOGRAM")
        object = FindByKind(*objects, "area", context.index);
    else if (name == "PROFILE")
        object = FindByKind(*objects, "line", context.index);
    else if (name == "PROFHIST")
    {
        object = FindByKind(*objects, "line", context.index);
        if (!object)
            object = FindByKind(*objects, "area", context.index);
    }
    else if (name == "HISTPROF")
    {
        object = FindByKind(*objects, "area", context.index);
        if (!object)
            object = FindByKind(*objects, "line", context.index);
    }
    if (!object)
        return false;
    if (IsCountOnly())
        return true;
    return Guarded(
        [&]
        {
            const CString file = UniqueName(context, "graph");
            if (file.IsEmpty())
                return false;
            text = context.dataFolderName + "/" + file;
            // The diagram gets only a raw pointer to the colorer, so the colorer is declared first
            // and destroyed last.
            auto colorer = std::make_unique<CDiagramColorer>();
            std::unique_ptr<CZpDiagram> diagram;
            // The object found decides the diagram, not the tag's name, because the two mixed tags
            // can end with either kind.
            if (IsLineObject(object))
                diagram = std::make_unique<CZpDiagramProfile>(colorer.get());
            else
                diagram = std::make_unique<CZpDiagramHistogram>(colorer.get());
            diagram->SetObject(object, objects->GetObjects());
            DiagramPictureRenderer renderer(object, diagram.get(), CSize(0, 0));
            return WritePicture(
                context, file,
                PictureBytes([&](::IStream* stream) { return renderer.SaveToStream(EXPORT_JPEG, stream); }));
        });
}
} // namespace quarnet
