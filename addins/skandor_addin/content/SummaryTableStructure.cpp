/*
 * Keeps the ordered columns of a summary table and writes and reads them as nested records. Saving
 * goes from the structure's "columns" record to a record per column and, inside that, to one for
 * the field index; loading follows the same path down. Both Load methods clear the object before
 * the base class reads, because LoadImpl only overwrites or appends. Columns are held by counted
 * pointer, so an independent copy of a structure has to come from Clone.
 */
#include "SummaryTableStructure.h"

#include "SummaryTableFieldScheme.h"

#include "basalt/Stream.h"
#include "skandor_logic/ReportFieldScheme.h"

namespace quarnet
{
namespace
{
// The field index travels inside a column as a nested record of its own.
constexpr const char* kSummaryFieldIndexTag = "report_field_index";

void SaveSummaryFieldIndex(IOStream* stream, const CReportFieldIndex& index)
{
    stream->BeginRecordOut(kSummaryFieldIndexTag);
    stream->BeginCompositeOut();
    stream->BeginRecordOut("type");
    // The enumerator's number is what gets stored, so renumbering the index types would change the
    // meaning of existing documents.
    stream->WriteInt(int(index.GetType()));
    stream->BeginRecordOut("value");
    stream->WriteInt(index.GetValue());
    stream->EndCompositeOut();
}

// Reads the value of the nested record (its tag already read). A type this program does not know
// leaves the index image-wide.
void LoadSummaryFieldIndex(IIStream* stream, CReportFieldIndex& index)
{
    index = CReportFieldIndex();
    stream->BeginCompositeIn();
    // Type and value are collected first and applied after the loop, so their order in the record
    // does not matter. A missing type counts as image-wide, a missing value as 0.
    int type = e_ReportFieldIndexImage;
    int value = 0;
    CString name;
    while (stream->BeginRecordIn(name))
    {
        if (name == "type")
            type = stream->ReadInt();
        else if (name == "value")
            value = stream->ReadInt();
        else
            stream->SkipRecord();
    }
    // The bounds rely on the image type being the lowest enumerator and the extreme spot the
    // highest; a type added outside them would load as image-wide until they are moved.
    if (type < e_ReportFieldIndexImage || type > e_ReportFieldIndexExtremeSpot)
        return;
    index.SetType(e_ReportFieldIndexType(type));
    // A value stored with the image type is read but not applied, so the index keeps its default
    // value.
    if (type != e_ReportFieldIndexImage)
        index.SetValue(value);
}
} // namespace

// ---------------------------------------------------------------------------------------------

CSummaryTableColumn::CSummaryTableColumn() = default;

// Takes over the field's index type with the value 0; the image index stays at its default, the
// first image. The texts are copied, so the column does not depend on the traits afterwards.
CSummaryTableColumn::CSummaryTableColumn(const CReportFieldTraits& field)
    : m_fieldId(field.GetId()), m_fieldIndex(field.GetIndexType(), 0), m_captionPrefix(field.GetCaptionPrefix()),
      m_caption(field.GetCaption()), m_sampleValue(field.GetSampleValue()), m_preferredWidth(field.GetPreferredWidth()),
      m_needsImageIndex(field.NeedsIrIndex())
{
}

// The counter bases are default-constructed on purpose: the copy is a new object with its own
// owners and must not inherit the count of the other one.
CSummaryTableColumn::CSummaryTableColumn(const CSummaryTableColumn& other)
    : IRefCounterBase(), IRefCounterT<CRefCountMultiThreadModel>(), IPersistentStaticImpl<IPersistent>(other),
      m_imageIndex(other.m_imageIndex), m_fieldId(other.m_fieldId), m_fieldIndex(other.m_fieldIndex),
      m_captionPrefix(other.m_captionPrefix), m_caption(other.m_caption), m_sampleValue(other.m_sampleValue),
      m_preferredWidth(other.m_preferredWidth), m_needsImageIndex(other.m_needsImageIndex)
{
}

// Copies the column's data and leaves the reference count alone, since the pointers already held
// to this object stay valid. A new data member has to be added here, in the copy constructor, in
// Reset and in the save and load pair.
CSummaryTableColumn& CSummaryTableColumn::operator=(const CSummaryTableColumn& other)
{
    m_imageIndex = other.m_imageIndex;
    m_fieldId = other.m_fieldId;
    m_fieldIndex = other.m_fieldIndex;
    m_captionPrefix = other.m_captionPrefix;
    m_caption = other.m_caption;
    m_sampleValue = other.m_sampleValue;
    m_preferredWidth = other.m_preferredWidth;
    m_needsImageIndex = other.m_needsImageIndex;
    return *this;
}

CString CSummaryTableColumn::GetFullCaption() const
{
    // With the prefix "Spot", the index text "2" and the caption "Max" the result is "Spot 2 Max";
    // without index text it is "Spot Max". With neither prefix nor index text the caption is
    // returned with no blank before it.
    CString text = m_captionPrefix;
    const CString index = m_fieldIndex.GetValueString();
    if (!index.IsEmpty())
        text += " " + index;
    if (!text.IsEmpty())
        text += " ";
    return text + m_caption;
}

void CSummaryTableColumn::Reset()
{
    m_imageIndex = kFirstImage;
    m_fieldId.Empty();
    m_fieldIndex = CReportFieldIndex();
    m_captionPrefix.Empty();
    m_caption.Empty();
    m_sampleValue.Empty();
    m_preferredWidth = 0;
    m_needsImageIndex = true;
}

void CSummaryTableColumn::SaveImpl(IOStream* stream) const
{
    stream->BeginRecordOut("ir_index");
    stream->WriteInt(m_imageIndex);
    stream->BeginRecordOut("id");
    stream->WriteStr(m_fieldId);
    stream->BeginRecordOut("caption_prefix");
    stream->WriteStr(m_captionPrefix);
    stream->BeginRecordOut("caption");
    stream->WriteStr(m_caption);
    stream->BeginRecordOut("sample_value");
    stream->WriteStr(m_sampleValue);
    // The key is spelled so in every stored document.
    stream->BeginRecordOut("preffered_width");
    stream->WriteDbl(m_preferredWidth, -1);
    stream->BeginRecordOut("needs_ir_index");
    stream->WriteInt(m_needsImageIndex ? 1 : 0);
    SaveSummaryFieldIndex(stream, m_fieldIndex);
}

// Returns 1 when the name is one of the column's keys and its value has been read, and 0 for
// another name, with the stream left where it was.
int CSummaryTableColumn::LoadImpl(IIStream* stream, const CString& name)
{
    if (name == "ir_index")
        m_imageIndex = stream->ReadInt();
    else if (name == "id")
        m_fieldId = stream->ReadStr();
    else if (name == "caption_prefix")
        m_captionPrefix = stream->ReadStr();
    else if (name == "caption")
        m_caption = stream->ReadStr();
    else if (name == "sample_value")
        m_sampleValue = stream->ReadStr();
    else if (name == "preffered_width")
        m_preferredWidth = stream->ReadDbl();
    else if (name == "needs_ir_index")
        m_needsImageIndex = stream->ReadInt() != 0;
    else if (name == kSummaryFieldIndexTag)
        LoadSummaryFieldIndex(stream, m_fieldIndex);
    else
        return 0;
    return 1;
}

void CSummaryTableColumn::Load(IIStream* stream)
{
    // Without this a reused column would keep its old value for a key the record lacks. After it,
    // a record without "needs_ir_index", for example, loads with the flag true.
    Reset();
    IPersistentStaticImpl<IPersistent>::Load(stream);
}

// ---------------------------------------------------------------------------------------------

CRefcountPtr<CSummaryTableStructure> CSummaryTableStructure::Clone() const
{
    CRefcountPtr<CSummaryTableStructure> copy(new CSummaryTableStructure);
    copy->m_columns.reserve(m_columns.size());
    // GetColumn hands out columns that can be changed, so sharing the pointers would let an edit
    // to the copy show up in the original.
    for (const auto& column : m_columns)
        copy->m_columns.push_back(new CSummaryTableColumn(*column));
    return copy;
}

CRefcountPtr<CSummaryTableStructure> CSummaryTableStructure::CreateDefault()
{
    CRefcountPtr<CSummaryTableStructure> structure(new CSummaryTableStructure);
    structure->m_columns.push_back(new CSummaryTableColumn(*CSummaryTableFieldScheme::CreateNumberField()));
    structure->m_columns.push_back(new CSummaryTableColumn(*CSummaryTableFieldScheme::CreatePageNumberField()));
    return structure;
}

void CSummaryTableStructure::InsertColumn(size_t index, CSummaryTableColumn* column)
{
    if (!column)
        return;
    // An iterator past the end would be undefined, so the index is limited: with two columns,
    // index 7 becomes 2 and the column is appended.
    if (index > m_columns.size())
        index = m_columns.size();
    // The structure shares ownership of the very column passed in; later changes the caller makes
    // to it appear here too.
    m_columns.insert(m_columns.begin() + std::ptrdiff_t(index), CRefcountPtr<CSummaryTableColumn>(column));
}

void CSummaryTableStructure::RemoveColumn(size_t index)
{
    if (index < m_columns.size())
        m_columns.erase(m_columns.begin() + std::ptrdiff_t(index));
}

void CSummaryTableStructure::MoveColumn(size_t from, size_t to)
{
    if (from >= m_columns.size() || to >= m_columns.size())
        return;
    // This reference keeps the column alive while the list's own one is erased. Moving from 0 to 2
    // in A, B, C, D first leaves B, C, D and then gives B, C, A, D. As to was below the old count,
    // it is at most the end of the shortened list.
    CRefcountPtr<CSummaryTableColumn> column = m_columns[from];
    m_columns.erase(m_columns.begin() + std::ptrdiff_t(from));
    m_columns.insert(m_columns.begin() + std::ptrdiff_t(to), column);
}

int CSummaryTableStructure::FindColumn(const CSummaryTableColumn& column) const
{
    for (size_t i = 0; i < m_columns.size(); ++i)
    {
        const CSummaryTableColumn& own = *m_columns[i];
        // Captions, sample value and width take no part, so a column whose header text was edited
        // still matches. Of the field index only the value is compared, not the type.
        if (own.GetImageIndex() == column.GetImageIndex() &&
            own.GetFieldId().CompareNoCase(column.GetFieldId()) == 0 &&
            own.GetFieldIndex().GetValue() == column.GetFieldIndex().GetValue())
            return int(i);
    }
    return -1;
}

void CSummaryTableStructure::SaveImpl(IOStream* stream) const
{
    stream->BeginRecordOut("columns");
    stream->BeginCompositeOut();
    for (const auto& column : m_columns)
        column->Save(stream);
    stream->EndCompositeOut();
}

int CSummaryTableStructure::LoadImpl(IIStream* stream, const CString& name)
{
    if (name != "columns")
        return 0;
    stream->BeginCompositeIn();
    CString tag;
    while (stream->BeginRecordIn(tag))
    {
        // A record of another kind is skipped with its contents, so the columns after it still
        // load.
        if (tag != CSummaryTableColumn::kPersistId)
        {
            stream->SkipRecord();
            continue;
        }
        CRefcountPtr<CSummaryTableColumn> column(new CSummaryTableColumn);
        // BeginRecordIn has already consumed the tag, so Load reads just the value.
        column->Load(stream);
        m_columns.push_back(column);
    }
    return 1;
}

void CSummaryTableStructure::Load(IIStream* stream)
{
    // LoadImpl appends, so loading a two-column record into a structure that already has two
    // columns would otherwise give four.
    m_columns.clear();
    IPersistentStaticImpl<IPersistent>::Load(stream);
}
} // namespace quarnet
