/*
 * Supplies report frames with pictures, field values and notation rows taken from measurements. A
 * shell item is first resolved to a measurement, either one image or a stack. The two frame
 * classes turn what they hold into a list of images, and the position in that list is the image
 * number used for pictures, fields and notations alike. Both share the same helpers for drawing
 * and for filling values, and differ only in how they get their list. The scheme functions
 * describe which cliparts and fields a template may use, and their ids must match those the
 * helpers compare.
 */
#include "ovlogic_desk/MeasurementReportFrameData.h"

#include "basalt/TranslatorCSV.h"
#include "com/Stream.h"
#include "gdi/DC.h"
#include "gdi/Gdi.h"
#include "gdi/Picture.h"
#include "ovlogic/ImageReadOnce.h"
#include "ovlogic/LegacyNotations.h"
#include "ovlogic/NotationConverter.h"
#include "ovlogic_desk/NotationsReportFieldBuilder.h"
#include "ovlogic_desk/OvAnalysisView.h"
#include "ovlogic_desk/OvItemGroup.h"
#include "ovlogic_desk/OvShell.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <string>

namespace quarnet
{
namespace
{
// Report pictures are drawn at the image's size times this factor.
constexpr double kScreenReportZoom = 1.0;
constexpr double kPrintReportZoom = 2.0;
// The largest picture side drawn for a report, in pixels.
constexpr int kMaxReportPictureSide = 4096;

// One row serves both the field scheme and the field values, so id and caption agree in the two.
// The sample is used only in the scheme. A new row also needs its own branch in
// AddReportImageFieldValues, or its value stays empty.
struct ReportImageFieldRow
{
    const char* id;
    const char* captionKey;
    const char* caption;
    const char* sample;
};

const ReportImageFieldRow kReportImageFields[] = {
    {"FileName", "OV0601", "File Name", "IR_0001.lin"},
    {"FolderName", "OV0602", "Folder", "Plant"},
    {"ImageWidth", "OV0603", "Width", "320"},
    {"ImageHeight", "OV0604", "Height", "240"},
};

CString ReportFieldNumber(int value)
{
    // The longest int, -2147483648, takes 11 characters, so 16 are enough. to_chars writes no
    // terminating zero, which is why the text is built from the range up to end.
    char text[16];
    const auto [end, ec] = std::to_chars(text, text + sizeof text, value);
    return ec == std::errc() ? CString(std::string(text, end).c_str()) : CString();
}

// Gives the name of the folder directly above the file, not the whole path:
// "C:\Plant\Hall\IR_0001.lin" gives "Hall", and "Plant/IR_0001.lin" gives "Plant". A path without
// a folder, or with its only slash at the start, gives an empty text.
CString ReportFolderName(const CString& path)
{
    CString folder = path;
    folder.Replace('\\', '/');
    const int slash = folder.ReverseFind('/');
    if (slash <= 0)
        return CString();
    folder = folder.Left(slash);
    const int above = folder.ReverseFind('/');
    return above >= 0 ? folder.Mid(above + 1) : folder;
}

void AddReportImageFieldValues(int imageNumber, const CMeasurementPtr& image, CReportFieldValueCollection& values)
{
    // A report over a folder reads its images one by one and gives each back.
    const CImageReadOnce read(image);
    // Null when the image could not be read. Name and folder come from the list entry and are
    // still filled then; width and height stay empty.
    const CMeasurement* loaded = read.Get();
    for (const ReportImageFieldRow& row : kReportImageFields)
    {
        CString value;
        const std::string id = row.id;
        if (id == "FileName")
            value = image->GetDisplayName();
        else if (id == "FolderName")
            value = ReportFolderName(image->GetPath());
        else if (id == "ImageWidth" && loaded)
            value = ReportFieldNumber(loaded->GetWidth());
        else if (id == "ImageHeight" && loaded)
            value = ReportFieldNumber(loaded->GetHeight());
        // Added even when the value is empty, so each image has an entry for every row of the
        // table.
        values.AddFieldValue(imageNumber, row.id, 0, TranslateText(row.captionKey, row.caption), value);
    }
}

void AddReportNotationRows(int imageNumber, CMeasurement& image, CNotationsTableData& table)
{
    // One table row per notation field, in the notations' own order. The image number in each row
    // tells the images of a stack or pack apart.
    const CLegacyNotations& notations = image.GetNotations();
    for (int i = 0; i < notations.GetFieldCount(); ++i)
        table.Add(imageNumber, notations.GetField(i).name, notations.GetField(i).value);
}

// Draws the image (the visible part the clipart's editor data names, or all of it) into the
// stream as PNG. Without a stream it only answers whether there is a picture.
int WriteReportPicture(const CMeasurementPtr& listed, const CReportFrameDataImageParams& params, int format,
                       ::IStream* stream)
{
    // Read for the picture and given back after it, unless the program holds the image.
    const CImageReadOnce read(listed);
    CMeasurement* image = read.Get();
    if (!image)
        return 0;
    // The clipart id picks the layer to draw: "Visual" needs a visual layer in the image, and an
    // id other than the two known ones has no picture.
    const CString& clipart = params.GetTraits().clipartId;
    const bool visual = clipart == "Visual";
    if (!visual && clipart != "Infrared")
        return 0;
    if (visual && !image->GetVisualLayerInfo())
        return 0;
    // Answered only after the image has been read and its layer checked, but before anything is
    // drawn, so asking is cheaper than drawing yet gives a real answer.
    if (!stream)
        return 1;

    // An option counts only if the clipart also allows it; a bit set in options but not in
    // allowedOptions is dropped.
    const DWORD options = params.GetTraits().options & params.GetTraits().allowedOptions;
    DWORD details = visual ? DWORD(COvAnalysisView::detailVisual) : 0;
    if (options & kClipartPictureInPicture)
        details |= COvAnalysisView::detailPictureInPicture;
    const double zoom = format == e_ReportImagePrint ? kPrintReportZoom : kScreenReportZoom;
    const CSize cell = COvAnalysisView::GetCellSize(image, zoom, details);
    // Each side is held between 1 and 4096 on its own: a bitmap cannot have a side of zero, and
    // the upper bound limits memory to 4096 x 4096 x 4 bytes, or 64 MB. A cell of 640 by 0 becomes
    // 640 by 1.
    const int width = std::clamp<int>(cell.cx, 1, kMaxReportPictureSide);
    const int height = std::clamp<int>(cell.cy, 1, kMaxReportPictureSide);

    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    // A negative height makes the rows run from the top down, the order in which the copy below
    // reads them.
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!bitmap || !bits)
    {
        if (bitmap)
            DeleteObject(bitmap);
        return 0;
    }
    {
        CDC dc;
        dc.Attach(CreateCompatibleDC(nullptr));
        HGDIOBJ old = dc.SelectObject(bitmap);
        // A new bitmap is black; white shows wherever the cell's drawing leaves the area
        // uncovered.
        dc.FillSolidRect(0, 0, width, height, RGB(255, 255, 255));
        COvAnalysisView::DrawCell(&dc, image, CRect(0, 0, width, height), zoom, details, FALSE);
        // The bitmap must be out of the device context before it is deleted, as GDI does not
        // delete a selected bitmap.
        dc.SelectObject(old);
        dc.DeleteDC();
    }
    gdi::Picture picture;
    if (!picture.Allocate(width, height, gdi::PictureFormat::Bgra32))
    {
        DeleteObject(bitmap);
        return 0;
    }
    const auto* source = static_cast<const BYTE*>(bits);
    // At 32 bits a row has no padding, so source row y starts at y * width * 4: for a width of
    // 320, row 1 starts at byte 1280. The picture has its own stride, hence the copy row by row.
    // GDI drawing generally does not keep the fourth byte, so it is set to 0xFF to make the PNG
    // opaque.
    for (int y = 0; y < height; ++y)
    {
        BYTE* row = picture.pixels.data() + static_cast<size_t>(y) * picture.stride;
        std::memcpy(row, source + static_cast<size_t>(y) * width * 4, static_cast<size_t>(width) * 4);
        for (int x = 0; x < width; ++x)
            row[x * 4 + 3] = 0xFF;
    }
    // The bitmap owns the memory behind bits, so it may go only after the last row is copied.
    DeleteObject(bitmap);
    std::vector<uint8_t> png;
    if (!gdi::EncodePicture(picture, gdi::PictureType::Png, png))
        return 0;
    // A stream that takes fewer bytes than offered counts as a failure too, since a cut PNG is of
    // no use.
    ULONG written = 0;
    if (FAILED(stream->Write(png.data(), static_cast<ULONG>(png.size()), &written)) || written != png.size())
        return 0;
    return 1;
}
} // namespace

void MeasurementReportFrameData::GetClipartScheme(CRefcountPtr<CReportClipartScheme>& out)
{
    // The ids "Infrared" and "Visual" are the ones WriteReportPicture compares; renaming one here
    // alone would leave that clipart without a picture.
    out = new CReportClipartScheme;
    out->Append(new CReportClipartTraits("Infrared", TranslateText("S0203", "Infrared Image"),
                                         TranslateText("S0204", "Infrared image and temperature scale."), 0x00CCFF,
                                         0x0066CC, SIZE{408, 240}, 0, 31));
    out->Append(new CReportClipartTraits("Visual", TranslateText("S0205", "Visual Image"),
                                         TranslateText("S0206", "Visual image linked to the infrared image."), 0xFFCC99,
                                         0xFF0000, SIZE{320, 240}, 4, 15));
}

void MeasurementReportFrameData::GetGlobalFieldScheme(CRefcountPtr<CReportFieldScheme>& out)
{
    out = new CReportFieldScheme;
    CRefcountPtr<CReportFieldGroup> group = new CReportFieldGroup(TranslateText("OV0600", "Image"), CString());
    for (const ReportImageFieldRow& row : kReportImageFields)
    {
        CRefcountPtr<CReportFieldTraits> field =
            new CReportFieldTraits(row.id, e_ReportFieldIndexImage, CString(), CString(), CString(),
                                   TranslateText(row.captionKey, row.caption), CString(), row.sample, 1.0);
        // The same field object goes into both the group and the scheme's image information
        // fields.
        group->AppendField(field);
        out->AppendImageInfoField(field);
    }
    out->AppendGroup(group);
}

void MeasurementReportFrameData::GetNotationFieldScheme(const CLegacyNotations& notations,
                                                        CRefcountPtr<CReportFieldScheme>& out)
{
    // Legacy notations are converted to the present schema first, because the field builder works
    // from that form. The result reaches out only when the scheme is complete.
    Notation::CNotationSchemaPersistent schema;
    CNotationConverter::ConvertThenToNow(notations, schema);
    CRefcountPtr<CReportFieldScheme> scheme = new CReportFieldScheme;
    CNotationsReportFieldBuilder::CreateFieldScheme(schema, *scheme);
    out = scheme;
}

ReportFrameMeasurement GetReportFrameMeasurement(const COvShellItemRef& item)
{
    ReportFrameMeasurement measurement;
    if (!item)
        return measurement;
    if (auto folder = std::dynamic_pointer_cast<COvFolderItem>(item))
    {
        // A stack without images yields an invalid measurement, as does an ordinary folder. For a
        // stack both members point to the same folder, so callers can reach the list through
        // folder in either case.
        if (IsMeasurementStackItem(*folder) && folder->GetMeasurementList().GetCount() > 0)
            measurement.stack = measurement.folder = folder;
        return measurement;
    }
    if (item->IsFolder() || !IsMeasurementFileName(item->GetSystemName()))
        return measurement;
    // The image's measurement as its folder keeps it (with its unsaved changes); the folder is held
    // so that the measurement stays the one the organiser's views show.
    auto parent = std::dynamic_pointer_cast<COvFolderItem>(item->GetParent());
    if (!parent)
        return measurement;
    // The folder is set only when its list holds the image, so a result never has a folder without
    // an image or a stack.
    measurement.image = parent->GetMeasurementList().Find(item->GetPath());
    if (measurement.image)
        measurement.folder = parent;
    return measurement;
}

MeasurementList* GetMeasurementList(const COvShellItemRef& item, COvFolderItemRef& owner)
{
    // The returned pointer refers to a list inside the folder, so it is good only while owner, or
    // another reference, keeps that folder alive. An item that yields nothing also clears owner.
    owner = GetReportFrameMeasurement(item).folder;
    return owner ? &owner->GetMeasurementList() : nullptr;
}

BOOL GetMeasurementForReportFrame(MeasurementList* list, const ReportFrameMeasurement& measurement, int imageNumber,
                                  CMeasurementPtr& image, CMeasurementPtr& editable)
{
    // Both results are cleared first, so a FALSE answer never leaves an earlier image in them.
    image = editable = nullptr;
    if (imageNumber < 0)
        return FALSE;
    CMeasurementPtr picked;
    if (measurement.IsStack())
    {
        // The number counts in sorted order: a stack of three images has pictures 0 to 2, and 3
        // gives FALSE. The list parameter plays no part for a stack.
        const std::vector<CMeasurementPtr> members = measurement.stack->GetMeasurementList().GetSortedList();
        if (static_cast<size_t>(imageNumber) < members.size())
            picked = members[static_cast<size_t>(imageNumber)];
    }
    else if (imageNumber == 0 && measurement.image && (!list || list->Contains(measurement.image.get())))
        picked = measurement.image;
    // A picture that exists but cannot be loaded is refused as well, so callers that get TRUE have
    // an image whose loading succeeded.
    if (!picked || !picked->LoadImage())
        return FALSE;
    image = editable = picked;
    return TRUE;
}

MeasurementReportNormalFrameData::MeasurementReportNormalFrameData(COvFolderItemRef listOwner,
                                                                   const ReportFrameMeasurement& measurement,
                                                                   int imageFormat)
    : m_owner(std::move(listOwner)), m_measurement(measurement), m_format(imageFormat)
{
}

std::vector<CMeasurementPtr> MeasurementReportNormalFrameData::GetImages() const
{
    // The stack is asked anew at each call, so the numbers follow its present contents and order;
    // they can shift between two calls if the list changes. An invalid measurement gives no
    // images.
    if (m_measurement.IsStack())
        return m_measurement.stack->GetMeasurementList().GetSortedList();
    if (m_measurement.image)
        return {m_measurement.image};
    return {};
}

int MeasurementReportNormalFrameData::GetImage(const CReportFrameDataImageParams& params, ::IStream* stream)
{
    const std::vector<CMeasurementPtr> images = GetImages();
    // This index selects the image for visual cliparts too, since the visual layer belongs to the
    // infrared image.
    const int index = params.GetTraits().infraredImageIndex;
    if (index < 0 || static_cast<size_t>(index) >= images.size())
        return 0;
    return WriteReportPicture(images[static_cast<size_t>(index)], params, m_format, stream);
}

void MeasurementReportNormalFrameData::GetFieldValues(CRefcountPtr<CReportFieldValueCollection>& out)
{
    out = new CReportFieldValueCollection;
    const std::vector<CMeasurementPtr> images = GetImages();
    // The number given to the values is the position in GetImages, the same one GetImage takes as
    // its index, so text and picture match.
    for (size_t i = 0; i < images.size(); ++i)
        AddReportImageFieldValues(static_cast<int>(i), images[i], *out);
}

void MeasurementReportNormalFrameData::GetNotationsTableData(CRefcountPtr<CNotationsTableData>& out)
{
    out = new CNotationsTableData;
    const std::vector<CMeasurementPtr> images = GetImages();
    for (size_t i = 0; i < images.size(); ++i)
        AddReportNotationRows(static_cast<int>(i), *images[i], *out);
}

MeasurementReportPackFrameData::MeasurementReportPackFrameData(const std::vector<COvShellItemRef>& items,
                                                               int imageFormat)
    : m_items(items), m_format(imageFormat)
{
    // Items without a single image, such as stacks and folders, are left out, and the numbers
    // count only what remains: from image, folder, image come pictures 0 and 1. The items are
    // resolved once here, not at each request.
    for (const COvShellItemRef& item : m_items)
        if (ReportFrameMeasurement measurement = GetReportFrameMeasurement(item); measurement.image)
            m_measurements.push_back(measurement);
}

std::vector<CMeasurementPtr> MeasurementReportPackFrameData::GetImages() const
{
    std::vector<CMeasurementPtr> images;
    // No entry is null, as the constructor keeps only measurements with an image.
    for (const ReportFrameMeasurement& measurement : m_measurements)
        images.push_back(measurement.image);
    return images;
}

int MeasurementReportPackFrameData::GetImage(const CReportFrameDataImageParams& params, ::IStream* stream)
{
    const std::vector<CMeasurementPtr> images = GetImages();
    const int index = params.GetTraits().infraredImageIndex;
    if (index < 0 || static_cast<size_t>(index) >= images.size())
        return 0;
    return WriteReportPicture(images[static_cast<size_t>(index)], params, m_format, stream);
}

void MeasurementReportPackFrameData::GetFieldValues(CRefcountPtr<CReportFieldValueCollection>& out)
{
    out = new CReportFieldValueCollection;
    const std::vector<CMeasurementPtr> images = GetImages();
    for (size_t i = 0; i < images.size(); ++i)
        AddReportImageFieldValues(static_cast<int>(i), images[i], *out);
}

void MeasurementReportPackFrameData::GetNotationsTableData(CRefcountPtr<CNotationsTableData>& out)
{
    out = new CNotationsTableData;
    const std::vector<CMeasurementPtr> images = GetImages();
    for (size_t i = 0; i < images.size(); ++i)
        AddReportNotationRows(static_cast<int>(i), *images[i], *out);
}

// The text form: "visible=left,top,right,bottom", or empty for the whole image.
bool CInfraredClipartEditorData::Deserialize(const CString& text)
{
    // Cleared before parsing, so every failure below leaves the whole image visible.
    m_visible = CRect();
    const std::string s = text.GetString();
    if (s.empty())
        return true;
    static const std::string kKey = "visible=";
    if (s.compare(0, kKey.size(), kKey) != 0)
        return false;
    int values[4] = {};
    const char* p = s.data() + kKey.size();
    const char* end = s.data() + s.size();
    for (int i = 0; i < 4; ++i)
    {
        // from_chars takes no leading space or plus sign and reports a number too large for an
        // int, so such texts are refused.
        const auto [next, ec] = std::from_chars(p, end, values[i]);
        if (ec != std::errc())
            return false;
        p = next;
        if (i < 3)
        {
            if (p == end || *p != ',')
                return false;
            ++p;
        }
    }
    // Text after the fourth number and reversed sides are refused. "visible=10,20,110,80" gives a
    // part 100 wide and 60 high. Equal sides pass and give an empty part, which stands for the
    // whole image.
    if (p != end || values[2] < values[0] || values[3] < values[1])
        return false;
    m_visible = CRect(values[0], values[1], values[2], values[3]);
    return true;
}

CString CInfraredClipartEditorData::Serialize() const
{
    // A part without width or height is written as empty text, which Deserialize reads back as the
    // whole image.
    if (m_visible.IsRectEmpty())
        return CString();
    CString text;
    text.Format("visible=%d,%d,%d,%d", m_visible.left, m_visible.top, m_visible.right, m_visible.bottom);
    return text;
}
} // namespace quarnet
