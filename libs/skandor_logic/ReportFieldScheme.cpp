/*
 * Holds report fields as a tree of groups with two lists of field ids beside it, and moves all of
 * it to and from record streams. Saving writes a scheme, group or field as a named record around a
 * composite. Loading picks records by name, so their order between kinds is free and unknown names
 * are skipped. The Load methods of groups and fields expect the caller to have entered the
 * composite already, and their loops end when BeginRecordIn returns false. Lookups walk the tree
 * depth first and return the first match.
 */
#include "skandor_logic/ReportFieldScheme.h"

#include "skandor_logic/TextRecords.h"

#include <algorithm>
#include <cmath>

namespace quarnet
{
namespace
{
using namespace report_text;

// Schemes nest one level of temperature parameters; a few more are allowed, never unbounded.
constexpr int kMaxGroupDepth = 8;

// Writes the list as one record holding an "id" record for each entry. An empty list still gives
// the record, with an empty composite.
void WriteIds(IOStream* stream, const char* name, const std::vector<CString>& ids)
{
    stream->BeginRecordOut(name);
    stream->BeginCompositeOut();
    for (const CString& id : ids)
        WriteText(stream, "id", id);
    stream->EndCompositeOut();
}

// The counterpart of WriteIds, called once the record's name has been read. Unlike the group and
// field loaders it enters the composite itself. Order and repeated ids are kept as they stand in
// the stream.
std::vector<CString> ReadIds(IIStream* stream)
{
    std::vector<CString> ids;
    stream->BeginCompositeIn();
    CString name;
    while (stream->BeginRecordIn(name))
    {
        if (name == "id")
            ids.push_back(stream->ReadStr());
        else
            stream->SkipRecord();
    }
    return ids;
}

// Compares with each id already held, so the first occurrence decides the position.
void AppendUnique(std::vector<CString>& ids, const CString& id)
{
    if (std::find(ids.begin(), ids.end(), id) == ids.end())
        ids.push_back(id);
}
} // namespace

// ---------------------------------------------------------------------------------------------

CReportFieldTraits::CReportFieldTraits(const CString& id, e_ReportFieldIndexType indexType, const CString& objectTag,
                                       const CString& valueTag, const CString& captionPrefix, const CString& caption,
                                       const CString& description, const CString& sample, double preferredWidth)
    : m_id(id), m_indexType(indexType), m_objectTag(objectTag), m_valueTag(valueTag), m_captionPrefix(captionPrefix),
      m_caption(caption), m_description(description), m_sample(sample), m_width(preferredWidth)
{
}

CString CReportFieldTraits::GetLongCaption() const
{
    if (m_captionPrefix.IsEmpty())
        return m_caption;
    return m_captionPrefix + " " + m_caption;
}

void CReportFieldTraits::Save(IOStream* stream) const
{
    stream->BeginRecordOut("field");
    stream->BeginCompositeOut();
    WriteText(stream, "id", m_id);
    stream->BeginRecordOut("index_type");
    // The enumerator goes out as its plain number, so renumbering e_ReportFieldIndexType would
    // change the meaning of texts already saved.
    stream->WriteInt(m_indexType);
    WriteText(stream, "object_tag", m_objectTag);
    WriteText(stream, "value_tag", m_valueTag);
    WriteText(stream, "caption_prefix", m_captionPrefix);
    WriteText(stream, "caption", m_caption);
    WriteText(stream, "description", m_description);
    WriteText(stream, "sample", m_sample);
    stream->BeginRecordOut("width");
    stream->WriteDbl(m_width);
    // Written only where it differs from the default, so schemes of older peers read the same.
    if (!m_needsIrIndex)
    {
        stream->BeginRecordOut("needs_ir_index");
        stream->WriteInt(0);
    }
    stream->EndCompositeOut();
}

CRefcountPtr<CReportFieldTraits> CReportFieldTraits::Load(IIStream* stream)
{
    CString id, objectTag, valueTag, prefix, caption, description, sample;
    // These starting values stand in for absent records: an image-wide index, a width of 1.0 and a
    // field that needs an image. The last one must stay 1, since Save leaves "needs_ir_index" out
    // in exactly that case.
    int indexType = 0;
    int needsIrIndex = 1;
    double width = 1.0;
    CString name;
    while (stream->BeginRecordIn(name))
    {
        if (name == "id")
            id = stream->ReadStr();
        else if (name == "index_type")
            indexType = stream->ReadInt();
        else if (name == "object_tag")
            objectTag = stream->ReadStr();
        else if (name == "value_tag")
            valueTag = stream->ReadStr();
        else if (name == "caption_prefix")
            prefix = stream->ReadStr();
        else if (name == "caption")
            caption = stream->ReadStr();
        else if (name == "description")
            description = stream->ReadStr();
        else if (name == "sample")
            sample = stream->ReadStr();
        else if (name == "width")
            width = stream->ReadDbl();
        else if (name == "needs_ir_index")
            needsIrIndex = stream->ReadInt();
        else
            stream->SkipRecord();
    }
    // A field needs its id; an index type or width no template can use is refused.
    stream->Check(!id.IsEmpty() && indexType >= e_ReportFieldIndexImage && indexType <= e_ReportFieldIndexExtremeSpot &&
                  std::isfinite(width) && width >= 0);
    // The cast relies on the range check above, which lets only 0 to 3 through.
    CRefcountPtr<CReportFieldTraits> field =
        new CReportFieldTraits(id, static_cast<e_ReportFieldIndexType>(indexType), objectTag, valueTag, prefix, caption,
                               description, sample, width);
    field->SetNeedsIrIndex(needsIrIndex != 0);
    return field;
}

// ---------------------------------------------------------------------------------------------

CReportFieldGroup::CReportFieldGroup(const CString& caption, const CString& text) : m_caption(caption), m_text(text) {}

// A null is dropped here and in AppendField, so the loops over both lists can dereference their
// entries without a test.
void CReportFieldGroup::AppendSubgroup(CReportFieldGroup* group)
{
    if (group)
        m_subgroups.emplace_back(group);
}

void CReportFieldGroup::AppendField(CReportFieldTraits* field)
{
    if (field)
        m_fields.emplace_back(field);
}

// The group's own fields come before those of its subgroups, so when an id occurs twice the
// shallower field on a branch hides the deeper one. The result is a plain pointer into the tree; a
// caller that keeps it needs a reference of its own, as FindFieldById takes.
CReportFieldTraits* CReportFieldGroup::FindField(const CString& id) const
{
    for (const auto& field : m_fields)
        if (field->GetId() == id)
            return field;
    for (const auto& group : m_subgroups)
        if (CReportFieldTraits* field = group->FindField(id))
            return field;
    return nullptr;
}

void CReportFieldGroup::Save(IOStream* stream) const
{
    stream->BeginRecordOut("group");
    stream->BeginCompositeOut();
    WriteText(stream, "caption", m_caption);
    WriteText(stream, "text", m_text);
    // Subgroups go out before fields, but Load sorts them into separate lists by record name. Only
    // the order within each kind carries over.
    for (const auto& group : m_subgroups)
        group->Save(stream);
    for (const auto& field : m_fields)
        field->Save(stream);
    stream->EndCompositeOut();
}

CRefcountPtr<CReportFieldGroup> CReportFieldGroup::Load(IIStream* stream, int depth)
{
    // Tested before anything is read, which bounds the recursion. Top-level groups load with depth
    // 0, so depths 0 to 7 pass and a ninth level is refused.
    stream->Check(depth < kMaxGroupDepth);
    CRefcountPtr<CReportFieldGroup> group = new CReportFieldGroup(CString(), CString());
    CString name;
    while (stream->BeginRecordIn(name))
    {
        if (name == "caption")
            group->m_caption = stream->ReadStr();
        else if (name == "text")
            group->m_text = stream->ReadStr();
        else if (name == "group")
        {
            // Load expects the stream to stand inside the composite, so it is entered here before
            // the recursive call.
            stream->BeginCompositeIn();
            group->AppendSubgroup(Load(stream, depth + 1));
        }
        else if (name == "field")
        {
            stream->BeginCompositeIn();
            group->AppendField(CReportFieldTraits::Load(stream));
        }
        else
            stream->SkipRecord();
    }
    return group;
}

// ---------------------------------------------------------------------------------------------

void CReportFieldScheme::AppendGroup(CReportFieldGroup* group)
{
    if (group)
        m_groups.emplace_back(group);
}

// Stores the id alone and does not add the field to a group. FindField can resolve the row only if
// some group of the scheme also holds a field of that id.
void CReportFieldScheme::AppendImageInfoField(CReportFieldTraits* field)
{
    if (field)
        m_imageInfo.push_back(field->GetId());
}

void CReportFieldScheme::AppendAnalysisInfoField(CReportFieldTraits* field)
{
    if (field)
        m_analysisInfo.push_back(field->GetId());
}

CReportFieldTraits* CReportFieldScheme::FindField(const CString& id) const
{
    for (const auto& group : m_groups)
        if (CReportFieldTraits* field = group->FindField(id))
            return field;
    return nullptr;
}

bool CReportFieldScheme::FindFieldById(const CString& id, CRefcountPtr<CReportFieldTraits>& out) const
{
    CReportFieldTraits* field = FindField(id);
    if (!field)
        return false;
    out = field;
    return true;
}

namespace
{
// Goes down into subgroups only when the group has no fields of its own. A branch without fields
// gives null, and the caller's loop then tries the next one.
CReportFieldTraits* FirstFieldOfSchemeGroup(const CReportFieldGroup& group)
{
    if (!group.GetFields().empty())
        return group.GetFields().front();
    for (const auto& sub : group.GetSubgroups())
        if (CReportFieldTraits* field = FirstFieldOfSchemeGroup(*sub))
            return field;
    return nullptr;
}
} // namespace

CReportFieldTraits* CReportFieldScheme::GetFirstField() const
{
    for (const auto& group : m_groups)
        if (CReportFieldTraits* field = FirstFieldOfSchemeGroup(*group))
            return field;
    return nullptr;
}

void CReportFieldScheme::Save(IOStream* stream) const
{
    stream->BeginRecordOut("field_scheme");
    stream->BeginCompositeOut();
    // Each group is a "group" record of its own directly in the composite, with no list around
    // them; LoadValue collects them one by one.
    for (const auto& group : m_groups)
        group->Save(stream);
    WriteIds(stream, "image_info", m_imageInfo);
    WriteIds(stream, "analysis_info", m_analysisInfo);
    stream->EndCompositeOut();
}

void CReportFieldScheme::Load(IIStream* stream)
{
    stream->SeekRecord("field_scheme");
    LoadValue(stream);
}

void CReportFieldScheme::LoadValue(IIStream* stream)
{
    stream->BeginCompositeIn();
    // Everything is read into locals first, because a nested Load may throw halfway and the
    // members must not hold part of a scheme.
    std::vector<CRefcountPtr<CReportFieldGroup>> groups;
    std::vector<CString> imageInfo, analysisInfo;
    CString name;
    while (stream->BeginRecordIn(name))
    {
        if (name == "group")
        {
            stream->BeginCompositeIn();
            groups.push_back(CReportFieldGroup::Load(stream, 0));
        }
        else if (name == "image_info")
            imageInfo = ReadIds(stream);
        else if (name == "analysis_info")
            analysisInfo = ReadIds(stream);
        else
            stream->SkipRecord();
    }
    // Reached only after the whole composite was read. A list whose record was absent becomes
    // empty here rather than keeping its old contents.
    m_groups = std::move(groups);
    m_imageInfo = std::move(imageInfo);
    m_analysisInfo = std::move(analysisInfo);
}

CString CReportFieldScheme::ToText() const
{
    return WriteToText(*this);
}

bool CReportFieldScheme::FromText(const CString& text)
{
    return ReadFromText(*this, text, "field scheme");
}

// The result shares the group objects with its sources, so a later change to a group shows in all
// of them. Groups are not compared: if both schemes hold a field of the same id, both stay and
// FindField returns the one from first. Rows A, B and B, C merge to A, B, C.
CRefcountPtr<CReportFieldScheme> UnionSchemes(const CReportFieldScheme* first, const CReportFieldScheme* second)
{
    CRefcountPtr<CReportFieldScheme> result = new CReportFieldScheme;
    for (const CReportFieldScheme* scheme : {first, second})
    {
        if (!scheme)
            continue;
        for (const auto& group : scheme->GetGroups())
            result->AppendGroup(group);
        for (const CString& id : scheme->GetImageInfoFields())
            AppendUnique(result->m_imageInfo, id);
        for (const CString& id : scheme->GetAnalysisInfoFields())
            AppendUnique(result->m_analysisInfo, id);
    }
    return result;
}
} // namespace quarnet
