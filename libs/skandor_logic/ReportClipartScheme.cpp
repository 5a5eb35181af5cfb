/*
 * Holds the list of picture placeholders and the pair of policy flags, and turns both into tagged
 * records and back. A single clipart is saved with a document through SaveImpl and LoadImpl, which
 * handle one tag per call and correct odd sizes; a whole scheme goes through Save and Load, which
 * reject them. ToText and FromText hand the scheme itself to the text helpers. The tag names are
 * the contract between each writer and its reader, so a tag changed in one has to change in the
 * other. Both scheme readers build their result in locals and assign it last, so input that fails
 * midway changes nothing.
 */
#include "skandor_logic/ReportClipartScheme.h"

#include "skandor_logic/TextRecords.h"

namespace quarnet
{
namespace
{
using namespace report_text;

// Nobody places a picture larger than a page is wide or high many times over.
constexpr int kMaxClipartSide = 100000;

} // namespace

// The image index is not a parameter and stays 0 until SetImageIndex or LoadImpl sets it.
CReportClipartTraits::CReportClipartTraits(const CString& id, const CString& caption, const CString& description,
                                           COLORREF firstColor, COLORREF secondColor, SIZE defaultSize, DWORD options,
                                           DWORD allowedOptions)
    : m_id(id), m_caption(caption), m_description(description), m_firstColor(firstColor), m_secondColor(secondColor),
      m_size(defaultSize), m_options(options), m_allowed(allowedOptions)
{
}

// The counter base is constructed afresh instead of copied, so the copy starts with its own
// reference count and not with the references held on the source.
CReportClipartTraits::CReportClipartTraits(const CReportClipartTraits& other)
    : IRefCounterT<CRefCountMultiThreadModel>(), IPersistentStaticImpl<IPersistent>(other), m_id(other.m_id),
      m_caption(other.m_caption), m_description(other.m_description), m_firstColor(other.m_firstColor),
      m_secondColor(other.m_secondColor), m_size(other.m_size), m_options(other.m_options), m_allowed(other.m_allowed),
      m_imageIndex(other.m_imageIndex)
{
}

// Colours and option bits are unsigned but are written as int; LoadImpl casts them back, so a
// value with the top bit set is written as a negative number and returns with the same bits.
void CReportClipartTraits::SaveImpl(IOStream* stream) const
{
    WriteText(stream, "id", m_id);
    WriteText(stream, "caption", m_caption);
    WriteText(stream, "description", m_description);
    WriteNumber(stream, "color1", static_cast<int>(m_firstColor));
    WriteNumber(stream, "color2", static_cast<int>(m_secondColor));
    WriteNumber(stream, "width", m_size.cx);
    WriteNumber(stream, "height", m_size.cy);
    WriteNumber(stream, "options", static_cast<int>(m_options));
    WriteNumber(stream, "allowed", static_cast<int>(m_allowed));
    WriteNumber(stream, "image_index", m_imageIndex);
}

// Takes one record by its tag. An unknown tag answers 0 before anything is read from the stream,
// which tells the caller that the value is still there; a known one answers 1.
int CReportClipartTraits::LoadImpl(IIStream* stream, const CString& name)
{
    // A tag that never comes leaves its member as it was. Colours keep their low 24 bits, so
    // 0xFF0000FF becomes 0x0000FF. Sizes are clamped instead of refused: 0 becomes 1 and 250000
    // becomes 100000.
    if (name == "id")
        m_id = stream->ReadStr();
    else if (name == "caption")
        m_caption = stream->ReadStr();
    else if (name == "description")
        m_description = stream->ReadStr();
    else if (name == "color1")
        m_firstColor = static_cast<COLORREF>(stream->ReadInt()) & 0xFFFFFF;
    else if (name == "color2")
        m_secondColor = static_cast<COLORREF>(stream->ReadInt()) & 0xFFFFFF;
    else if (name == "width" || name == "height")
    {
        // A size from a document is kept within what a page can hold.
        const int value = stream->ReadInt();
        (name == "width" ? m_size.cx : m_size.cy) = value < 1 ? 1 : value > kMaxClipartSide ? kMaxClipartSide : value;
    }
    else if (name == "options")
        m_options = static_cast<DWORD>(stream->ReadInt());
    else if (name == "allowed")
        m_allowed = static_cast<DWORD>(stream->ReadInt());
    else if (name == "image_index")
        m_imageIndex = stream->ReadInt();
    else
        return 0;
    return 1;
}

void CReportClipartScheme::Append(CReportClipartTraits* traits)
{
    // Null is dropped here because the loops over the list use each entry without testing it.
    if (traits)
        m_cliparts.emplace_back(traits);
}

// With duplicate ids the first one appended wins. The pointer is borrowed from the list: Load
// replaces the list, so a caller that keeps the clipart longer needs its own reference.
CReportClipartTraits* CReportClipartScheme::FindClipartById(const CString& id) const
{
    for (const auto& clipart : m_cliparts)
        if (clipart->GetId() == id)
            return clipart;
    return nullptr;
}

// Writes one composite record per clipart inside the scheme's own. The image index is left out, so
// a clipart read back by Load has index 0.
void CReportClipartScheme::Save(IOStream* stream) const
{
    stream->BeginRecordOut("clipart_scheme");
    stream->BeginCompositeOut();
    for (const auto& clipart : m_cliparts)
    {
        stream->BeginRecordOut("clipart");
        stream->BeginCompositeOut();
        WriteText(stream, "id", clipart->GetId());
        WriteText(stream, "caption", clipart->GetCaption());
        WriteText(stream, "description", clipart->GetDescription());
        WriteNumber(stream, "color1", static_cast<int>(clipart->GetFirstColor()));
        WriteNumber(stream, "color2", static_cast<int>(clipart->GetSecondColor()));
        WriteNumber(stream, "width", clipart->GetDefaultSize().cx);
        WriteNumber(stream, "height", clipart->GetDefaultSize().cy);
        WriteNumber(stream, "options", static_cast<int>(clipart->GetOptions()));
        WriteNumber(stream, "allowed", static_cast<int>(clipart->GetAllowedOptions()));
        stream->EndCompositeOut();
    }
    stream->EndCompositeOut();
}

void CReportClipartScheme::Load(IIStream* stream)
{
    stream->SeekRecord("clipart_scheme");
    stream->BeginCompositeIn();
    std::vector<CRefcountPtr<CReportClipartTraits>> cliparts;
    CString name;
    while (stream->BeginRecordIn(name))
    {
        // Records of other names are passed over, so extra entries do not make the scheme
        // unreadable.
        if (name != "clipart")
        {
            stream->SkipRecord();
            continue;
        }
        stream->BeginCompositeIn();
        CString id, caption, description, inner;
        // These stand in for missing tags. A clipart without a width gets 0 here, not the 200 of a
        // default-constructed one.
        int color1 = 0, color2 = 0, width = 0, height = 0, options = 0, allowed = 0;
        // The order of the tags does not matter, and a repeated tag overwrites the earlier value.
        while (stream->BeginRecordIn(inner))
        {
            if (inner == "id")
                id = stream->ReadStr();
            else if (inner == "caption")
                caption = stream->ReadStr();
            else if (inner == "description")
                description = stream->ReadStr();
            else if (inner == "color1")
                color1 = stream->ReadInt();
            else if (inner == "color2")
                color2 = stream->ReadInt();
            else if (inner == "width")
                width = stream->ReadInt();
            else if (inner == "height")
                height = stream->ReadInt();
            else if (inner == "options")
                options = stream->ReadInt();
            else if (inner == "allowed")
                allowed = stream->ReadInt();
            else
                stream->SkipRecord();
        }
        // An id is required since cliparts are looked up by it. A size of 0 passes, -1 or 100001
        // fails the whole load.
        stream->Check(!id.IsEmpty() && width >= 0 && height >= 0 && width <= kMaxClipartSide &&
                      height <= kMaxClipartSide);
        cliparts.emplace_back(new CReportClipartTraits(id, caption, description, static_cast<COLORREF>(color1),
                                                       static_cast<COLORREF>(color2), SIZE{width, height},
                                                       static_cast<DWORD>(options), static_cast<DWORD>(allowed)));
    }
    // Reached only when every clipart was read and checked; until here the old list is untouched.
    m_cliparts = std::move(cliparts);
}

CString CReportClipartScheme::ToText() const
{
    return WriteToText(*this);
}

bool CReportClipartScheme::FromText(const CString& text)
{
    return ReadFromText(*this, text, "clipart scheme");
}

// ---------------------------------------------------------------------------------------------

CRefcountPtr<CReportPolicyScheme> CReportPolicyScheme::Create()
{
    // The constructor is private, so outside code gets its policy objects here, already held by a
    // counted pointer.
    return new CReportPolicyScheme;
}

void CReportPolicyScheme::Save(IOStream* stream) const
{
    stream->BeginRecordOut("policy_scheme");
    stream->BeginCompositeOut();
    stream->BeginRecordOut("frame_editing");
    stream->WriteBool(m_frameEditing);
    stream->BeginRecordOut("several_images");
    stream->WriteBool(m_severalImages);
    stream->EndCompositeOut();
}

void CReportPolicyScheme::Load(IIStream* stream)
{
    stream->SeekRecord("policy_scheme");
    stream->BeginCompositeIn();
    // A missing flag counts as allowed, whatever this object held before: a record with only
    // "frame_editing" set to false yields false and true.
    bool editing = true, several = true;
    CString name;
    while (stream->BeginRecordIn(name))
    {
        if (name == "frame_editing")
            editing = stream->ReadBool() != 0;
        else if (name == "several_images")
            several = stream->ReadBool() != 0;
        else
            stream->SkipRecord();
    }
    // Set together after the loop, so a read that throws cannot leave one new flag beside one old
    // one.
    m_frameEditing = editing;
    m_severalImages = several;
}

CString CReportPolicyScheme::ToText() const
{
    return WriteToText(*this);
}

bool CReportPolicyScheme::FromText(const CString& text)
{
    return ReadFromText(*this, text, "policy scheme");
}
} // namespace quarnet
