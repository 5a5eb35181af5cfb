/*
 * Keeps report field values in a flat list and notation rows in a map by image number, and
 * converts both to and from record streams and text. Lookups scan the list from the front, so the
 * order of adding decides which of several matching entries wins. Find and FindAll compare image
 * numbers exactly, while FindFieldValue and FindFieldValues treat -1 as matching every image.
 * Filter copies a selection into a new object, and Merge appends another collection to this one.
 * Both Load methods parse into a local container and replace the member only at the end.
 */
#include "skandor_logic/ReportFieldValues.h"

#include "skandor_logic/TextRecords.h"

namespace quarnet
{
namespace
{
using namespace report_text;

} // namespace

void CReportFieldValueCollection::AddFieldValue(int imageNumber, const CString& fieldId, int objectIndex,
                                                const CString& caption, const CString& value)
{
    // Duplicates are not checked for: a second entry with the same image, field and index is kept,
    // but Find still returns the first.
    m_values.emplace_back(imageNumber, fieldId, objectIndex, CReportFieldValue(caption, value));
}

void CReportFieldValueCollection::AddFieldValue(int imageNumber, const CString& fieldId, int objectIndex,
                                                const CReportFieldValue& value)
{
    m_values.emplace_back(imageNumber, fieldId, objectIndex, value);
}

void CReportFieldValueCollection::AddFieldValues(const CReportFieldValueCollection& other)
{
    if (&other == this)
    {
        // Inserting a vector's own range into itself is undefined, since growth invalidates the
        // source iterators, so the entries are copied first.
        const std::vector<CReportFieldIndexedValue> copy = m_values;
        m_values.insert(m_values.end(), copy.begin(), copy.end());
        return;
    }
    m_values.insert(m_values.end(), other.m_values.begin(), other.m_values.end());
}

// Here -1 finds only frame-wide entries, which Merge relies on to detect duplicates. The returned
// pointer goes into m_values and is invalid once an addition reallocates the list or Load replaces
// it.
const CReportFieldIndexedValue* CReportFieldValueCollection::Find(int imageNumber, const CString& fieldId,
                                                                  int objectIndex) const
{
    for (const CReportFieldIndexedValue& value : m_values)
        if (value.GetImageNumber() == imageNumber && value.GetObjectIndex() == objectIndex &&
            value.GetFieldId() == fieldId)
            return &value;
    return nullptr;
}

std::vector<CReportFieldIndexedValue> CReportFieldValueCollection::FindAll(int imageNumber,
                                                                           const CString& fieldId) const
{
    std::vector<CReportFieldIndexedValue> found;
    for (const CReportFieldIndexedValue& value : m_values)
        if (value.GetImageNumber() == imageNumber && value.GetFieldId() == fieldId)
            found.push_back(value);
    return found;
}

namespace
{
// The wildcard works from both sides: asked 2 and stored -1 match, asked -1 and stored 5 match,
// asked 2 and stored 3 do not.
bool ImageMatches(int asked, int stored)
{
    return asked == -1 || stored == -1 || asked == stored;
}
} // namespace

bool CReportFieldValueCollection::FindFieldValue(int imageNumber, const CString& fieldId, int objectIndex,
                                                 CReportFieldValue& value) const
{
    // The first match wins even if a later one is more exact: with a frame-wide entry added before
    // one for image 2, asking for image 2 gives the frame-wide value.
    for (const CReportFieldIndexedValue& entry : m_values)
        if (entry.GetObjectIndex() == objectIndex && ImageMatches(imageNumber, entry.GetImageNumber()) &&
            entry.GetFieldId() == fieldId)
        {
            value = entry.GetValue();
            return true;
        }
    return false;
}

bool CReportFieldValueCollection::FindFieldValues(int imageNumber, const CString& fieldId,
                                                  std::vector<CReportFieldIndexedValue>& values) const
{
    // Matches are gathered apart from the output, so fieldId may refer to a string inside the
    // caller's list. The swap also drops the old contents when nothing matches, unlike
    // FindFieldValue, which leaves its output alone.
    std::vector<CReportFieldIndexedValue> found;
    for (const CReportFieldIndexedValue& entry : m_values)
        if (ImageMatches(imageNumber, entry.GetImageNumber()) && entry.GetFieldId() == fieldId)
            found.push_back(entry);
    values.swap(found);
    return !values.empty();
}

CRefcountPtr<CReportFieldValueCollection> CReportFieldValueCollection::Filter(int imageNumber, int target) const
{
    CRefcountPtr<CReportFieldValueCollection> result(new CReportFieldValueCollection);
    for (const CReportFieldIndexedValue& entry : m_values)
    {
        // With a specific image number, frame-wide entries fail this test too, since -1 differs
        // from that number.
        if (imageNumber != -1 && entry.GetImageNumber() != imageNumber)
            continue;
        // Frame-wide entries keep -1 whatever the target. Filter(2, 0) turns image 2 into image 0;
        // Filter(-1, 5) moves the entries of all images to 5 but leaves those of -1 as they are.
        const int number = target == -1 || entry.GetImageNumber() == -1 ? entry.GetImageNumber() : target;
        result->m_values.emplace_back(number, entry.GetFieldId(), entry.GetObjectIndex(), entry.GetValue());
    }
    return result;
}

void CReportFieldValueCollection::Merge(const CReportFieldValueCollection* other, int imageNumber)
{
    if (other == nullptr)
        return;
    // The copy keeps the loop valid while m_values grows, and a collection merged with itself adds
    // only the entries it held at the start.
    const std::vector<CReportFieldIndexedValue> source = other->m_values; // other may be this
    for (const CReportFieldIndexedValue& entry : source)
    {
        if (entry.GetImageNumber() == -1)
        {
            // The check covers field and object index together, so the same field with another
            // index is still added. The entry already present wins, and its value is not updated.
            if (Find(-1, entry.GetFieldId(), entry.GetObjectIndex()) == nullptr)
                m_values.push_back(entry);
            continue;
        }
        // Entries of single images are appended without a duplicate check. Merge(other, 3) stores
        // the other's entries of images 0 and 1 both under 3.
        m_values.emplace_back(imageNumber == -1 ? entry.GetImageNumber() : imageNumber, entry.GetFieldId(),
                              entry.GetObjectIndex(), entry.GetValue());
    }
}

void CReportFieldValueCollection::Save(IOStream* stream) const
{
    stream->BeginRecordOut("field_values");
    stream->BeginCompositeOut();
    for (const CReportFieldIndexedValue& value : m_values)
    {
        stream->BeginRecordOut("value");
        stream->BeginCompositeOut();
        WriteNumber(stream, "image", value.GetImageNumber());
        WriteText(stream, "field", value.GetFieldId());
        WriteNumber(stream, "index", value.GetObjectIndex());
        WriteText(stream, "caption", value.GetValue().GetCaption());
        WriteText(stream, "text", value.GetValue().GetValue());
        // Style records are written only for a styled value. Load takes the presence of either
        // record as the sign of a style, so writing defaults here would turn unstyled values into
        // styled ones.
        if (value.GetValue().HasStyle())
        {
            WriteNumber(stream, "color", value.GetValue().GetColor());
            WriteNumber(stream, "bold", value.GetValue().IsBold() ? 1 : 0);
        }
        stream->EndCompositeOut();
    }
    stream->EndCompositeOut();
}

void CReportFieldValueCollection::Load(IIStream* stream)
{
    stream->SeekRecord("field_values");
    stream->BeginCompositeIn();
    std::vector<CReportFieldIndexedValue> values;
    CString name;
    while (stream->BeginRecordIn(name))
    {
        if (name != "value")
        {
            // Records of other names are skipped, here and inside an entry, so additional ones do
            // not make loading fail.
            stream->SkipRecord();
            continue;
        }
        stream->BeginCompositeIn();
        // The image starts at -2 because -1 is a legal number: an entry without an image record
        // then fails the check below. A missing index simply means 0.
        int image = -2, index = 0;
        CString field, caption, text;
        CString inner;
        bool hasStyle = false;
        int color = CReportFieldValue::kAutomaticColor, bold = 0;
        while (stream->BeginRecordIn(inner))
        {
            if (inner == "image")
                image = stream->ReadInt();
            else if (inner == "field")
                field = stream->ReadStr();
            else if (inner == "index")
                index = stream->ReadInt();
            else if (inner == "caption")
                caption = stream->ReadStr();
            else if (inner == "text")
                text = stream->ReadStr();
            else if (inner == "color")
            {
                color = stream->ReadInt();
                hasStyle = true;
            }
            else if (inner == "bold")
            {
                bold = stream->ReadInt();
                hasStyle = true;
            }
            else
                stream->SkipRecord();
        }
        // An entry names an image of the frame (or -1, the whole frame) and a field.
        stream->Check(image >= -1 && !field.IsEmpty());
        CReportFieldValue value(caption, text);
        value.SetHasStyle(hasStyle);
        value.SetColor(color);
        value.SetBold(bold != 0);
        values.emplace_back(image, field, index, value);
    }
    // Reached only after every entry has passed its check, so a throw on the way leaves the old
    // values in place.
    m_values = std::move(values);
}

CString CReportFieldValueCollection::ToText() const
{
    return WriteToText(*this);
}

bool CReportFieldValueCollection::FromText(const CString& text)
{
    return ReadFromText(*this, text, "field values");
}

// ---------------------------------------------------------------------------------------------

void CNotationsTableData::Add(int imageNumber, const CString& name, const CString& value)
{
    // The subscript creates the image's data on first use, so HasImageData is true from here on.
    // Rows with equal names are kept side by side in the order added.
    m_images[imageNumber].rows.emplace_back(name, value);
}

void CNotationsTableData::Add(int imageNumber, const CString& name, const std::vector<CString>& values)
{
    CString joined;
    // The separator goes between values only: "a" and "b" become "a\nb". Empty values keep their
    // place, and an empty list still adds a row with an empty value.
    for (size_t i = 0; i < values.size(); ++i)
    {
        if (i > 0)
            joined += "\n";
        joined += values[i];
    }
    Add(imageNumber, name, joined);
}

void CNotationsTableData::SetComments(int imageNumber, const CString& caption, const std::vector<CString>& lines)
{
    // Comments replace what the image had, whereas rows accumulate. The image is created if it is
    // not there yet, even when caption and lines are empty.
    NotationsTableOneImageData& image = m_images[imageNumber];
    image.commentsCaption = caption;
    image.comments = lines;
}

NotationsTableOneImageData CNotationsTableData::GetImageData(int imageNumber) const
{
    // Uses find because a subscript would add an entry for an unknown image, which a const method
    // cannot do. The caller gets a copy.
    const auto it = m_images.find(imageNumber);
    return it == m_images.end() ? NotationsTableOneImageData{} : it->second;
}

void CNotationsTableData::Save(IOStream* stream) const
{
    stream->BeginRecordOut("notations_table");
    stream->BeginCompositeOut();
    // Rows are written flat, each with its image number, in ascending order of image and then in
    // the order added. Load needs no grouping, since it sorts each record to its image by that
    // number.
    for (const auto& [image, data] : m_images)
        for (const auto& [name, value] : data.rows)
        {
            stream->BeginRecordOut("row");
            stream->BeginCompositeOut();
            WriteNumber(stream, "image", image);
            WriteText(stream, "name", name);
            WriteText(stream, "value", value);
            stream->EndCompositeOut();
        }
    for (const auto& [image, data] : m_images)
    {
        // Images without comments get no record here, so one that has no rows either leaves no
        // trace in the stream.
        if (data.comments.empty() && data.commentsCaption.IsEmpty())
            continue;
        stream->BeginRecordOut("comments");
        stream->BeginCompositeOut();
        WriteNumber(stream, "image", image);
        WriteText(stream, "caption", data.commentsCaption);
        for (const CString& line : data.comments)
            WriteText(stream, "line", line);
        stream->EndCompositeOut();
    }
    stream->EndCompositeOut();
}

void CNotationsTableData::Load(IIStream* stream)
{
    stream->SeekRecord("notations_table");
    stream->BeginCompositeIn();
    std::map<int, NotationsTableOneImageData> images;
    CString record;
    while (stream->BeginRecordIn(record))
    {
        if (record == "comments")
        {
            stream->BeginCompositeIn();
            // Unlike field values, notations have no frame-wide form, so -1 can stand for a
            // missing image number and is refused by the check after the loop.
            int image = -1;
            CString caption, inner;
            std::vector<CString> lines;
            while (stream->BeginRecordIn(inner))
            {
                if (inner == "image")
                    image = stream->ReadInt();
                else if (inner == "caption")
                    caption = stream->ReadStr();
                else if (inner == "line")
                    lines.push_back(stream->ReadStr());
                else
                    stream->SkipRecord();
            }
            stream->Check(image >= 0);
            // Assignment means that a later comments record for the same image replaces an earlier
            // one, while row records add up. The subscript lets comments come before or after the
            // image's rows.
            images[image].commentsCaption = caption;
            images[image].comments = std::move(lines);
            continue;
        }
        if (record != "row")
        {
            stream->SkipRecord();
            continue;
        }
        stream->BeginCompositeIn();
        int image = -1;
        CString name, value, inner;
        while (stream->BeginRecordIn(inner))
        {
            if (inner == "image")
                image = stream->ReadInt();
            else if (inner == "name")
                name = stream->ReadStr();
            else if (inner == "value")
                value = stream->ReadStr();
            else
                stream->SkipRecord();
        }
        stream->Check(image >= 0);
        images[image].rows.emplace_back(name, value);
    }
    // As with the field values, the map is replaced only once the whole table has been read, so a
    // failed check keeps the old data.
    m_images = std::move(images);
}

CRefcountPtr<CNotationsTableData> CNotationsTableData::Filter(int imageNumber, int target) const
{
    CRefcountPtr<CNotationsTableData> result(new CNotationsTableData);
    for (const auto& [image, data] : m_images)
    {
        if (imageNumber != -1 && image != imageNumber)
            continue;
        // With every image asked for and a target given, several images fall into one entry.
        // Filter(-1, 0) on images 1 and 2 yields image 0 with the rows of 1 followed by those of
        // 2.
        NotationsTableOneImageData& into = result->m_images[target == -1 ? image : target];
        into.rows.insert(into.rows.end(), data.rows.begin(), data.rows.end());
        if (!data.comments.empty() || !data.commentsCaption.IsEmpty())
        {
            // When images are combined, comment lines are joined in image order, but only one
            // caption fits: that of the last image having a caption or lines. The condition keeps
            // an image without either from clearing it.
            into.commentsCaption = data.commentsCaption;
            into.comments.insert(into.comments.end(), data.comments.begin(), data.comments.end());
        }
    }
    return result;
}

CString CNotationsTableData::ToText() const
{
    return WriteToText(*this);
}

bool CNotationsTableData::FromText(const CString& text)
{
    return ReadFromText(*this, text, "notations table");
}
} // namespace quarnet
