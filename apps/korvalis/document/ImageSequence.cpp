/*
 * Keeps the document's frames as reference-counted pointers, in name or time order, and reports
 * changes to the list by application messages. The insert and append methods funnel into
 * InsertFrames, which asks the workflow whether the frames fit, puts them in, sorts only when
 * neighbours are out of order, and records the touched positions in m_changed before it sends its
 * message. Aggregation swaps groups of frames through the same RemoveFrames and InsertFrame calls,
 * so listeners see ordinary removals and insertions. FrameNamer, at the end, hands out numbered
 * names that follow those already in a document.
 */
#include "korvalis/document/ImageSequence.h"

#include "afx/CommonControls.h"
#include "afx/MessageBox.h"
#include "afx/Messages.h"
#include "afx/Wnd.h"
#include "basalt/TranslatorCSV.h"
#include "kalo/core/PreloadImage.h"
#include "korvalis/document/SqAggregate.h"
#include "korvalis/document/ThermoDoc.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>


namespace quarnet
{
namespace
{
constexpr double kSecondsPerDay = 86400.0;

bool IsMemoryImage(CPreloadImage* image)
{
    return image && image->GetPreImageClassId() == "memory";
}

bool NameLess(CPreloadImage* a, CPreloadImage* b)
{
    if (!a || !b)
        return false;
    return a->GetFileName().Compare(b->GetFileName()) < 0;
}

// Equal times fall back to the names; a time that is not a number orders nothing.
bool TimeLess(CPreloadImage* a, CPreloadImage* b)
{
    if (!a || !b)
        return false;
    const double ta = a->GetDateTime();
    const double tb = b->GetDateTime();
    if (std::isnan(ta) || std::isnan(tb))
        return false;
    if (ta != tb)
        return ta < tb;
    return a->GetFileName().Compare(b->GetFileName()) < 0;
}
} // namespace

// NullWorkflow fills m_workflow from the start, and AcceptFrames and SetWorkflowKind replace it
// only by a non-null choice, so other methods use it without a null test.
ImageSequence::ImageSequence() : m_workflow(new NullWorkflow()) {}

ImageSequence::~ImageSequence() = default;

CPreloadImage* ImageSequence::GetFrame(int n) const
{
    if (n < 0 || n >= GetFrameCount())
        return nullptr;
    return m_frames[static_cast<size_t>(n)];
}

CPreloadImage* ImageSequence::GetLastFrame() const
{
    return m_frames.empty() ? nullptr : static_cast<CPreloadImage*>(m_frames.back());
}

const CThermo* ImageSequence::GetLastFrameThermo() const
{
    CPreloadImage* last = GetLastFrame();
    return last ? last->GetHeader() : nullptr;
}

// An empty set takes the workflow the registry chooses and announces it at once, before a single
// frame is in. A set with frames keeps its workflow: a kind of 2 fits whatever its type, another
// kind must equal the type, and then the workflow itself must accept the frames.
bool ImageSequence::AcceptFrames(const PreloadImageVector& frames, int kind)
{
    if (m_frames.empty())
    {
        CRefcountPtr<ImageWorkflow> chosen = WorkflowRegistry::Instance().Choose(frames, kind);
        if (!chosen)
            return false;
        m_workflow = chosen;
        SendAppMessage(AppMsg::WorkflowChanged, 0, nullptr);
        return true;
    }
    if (kind != 2 && m_workflow->GetType() != kind)
        return false;
    return m_workflow->AcceptsAllImages(frames);
}

bool ImageSequence::InsertFrames(int position, const PreloadImageVector& frames, int kind)
{
    if (frames.empty())
        return true;
    if (position < 0 || position > GetFrameCount())
        return false;
    for (const auto& frame : frames)
        if (!frame)
            return false;
    const bool wasEmpty = m_frames.empty();
    if (!AcceptFrames(frames, kind))
        return false;

    bool anyMemory = false;
    for (const auto& frame : frames)
        anyMemory = anyMemory || IsMemoryImage(frame);
    // The first batch decides the source: m_fileBased becomes 1 only when the first frame gives a
    // valid, non-empty storage path and no frame is in memory. Later batches clear the path, and a
    // memory frame among them also sets m_fileBased to 0.
    if (wasEmpty)
    {
        int valid = 0;
        CString source = frames.front()->GetStoragePath(&valid);
        m_sourcePath = valid ? source : CString();
        m_fileBased = m_sourcePath.IsEmpty() ? 0 : (anyMemory ? 0 : 1);
    }
    else if (m_fileBased == 1)
    {
        m_sourcePath.Empty();
        if (anyMemory)
            m_fileBased = 0;
    }

    m_frames.insert(m_frames.begin() + position, frames.begin(), frames.end());
    const int blockEnd = position + static_cast<int>(frames.size()); // one past the block
    // Only the block and its two neighbours need checking, as the rest was in order before. Three
    // frames put at 2 into a set of 6 give blockEnd 5, so the pairs from 1 to 5 are compared.
    const int first = position > 0 ? position - 1 : 0;
    const int last = std::min(blockEnd, GetFrameCount() - 1);

    m_changed.clear();
    if (IsFrameRangeSorted(first, last))
    {
        for (int i = position; i < blockEnd; ++i)
            m_changed.push_back(i);
    }
    else
    {
        // Sorting can move the new frames anywhere, so each is looked up again by pointer. The
        // indices are then put in ascending order, which receivers that insert rows one at a time
        // depend on.
        SortFrames();
        for (const auto& frame : frames)
        {
            for (int i = 0; i < GetFrameCount(); ++i)
                if (m_frames[static_cast<size_t>(i)] == frame)
                {
                    m_changed.push_back(i);
                    break;
                }
        }
        std::sort(m_changed.begin(), m_changed.end());
    }
    SendAppMessage(AppMsg::ImagesInserted, 0, nullptr);
    return true;
}

bool ImageSequence::InsertFrame(int position, CPreloadImage* frame)
{
    if (!frame)
        return false;
    return InsertFrames(position, PreloadImageVector{CRefcountPtr<CPreloadImage>(frame)}, 2);
}

bool ImageSequence::AppendFrames(const PreloadImageVector& frames, int kind)
{
    return InsertFrames(GetFrameCount(), frames, kind);
}

bool ImageSequence::AppendFrame(CPreloadImage* frame, int kind)
{
    if (!frame)
        return false;
    return InsertFrames(GetFrameCount(), PreloadImageVector{CRefcountPtr<CPreloadImage>(frame)}, kind);
}

// Both ends are inclusive and clamped: 3 to 99 in a set of 5 removes 3 and 4. A first past the end
// does nothing, while a last below first still sends both messages, with m_changed empty.
void ImageSequence::RemoveFrames(int first, int last)
{
    last = std::min(last, GetFrameCount() - 1);
    if (first >= GetFrameCount())
        return;
    first = std::max(first, 0);
    m_changed.clear();
    for (int i = first; i <= last; ++i)
        m_changed.push_back(i);
    // Sent while the frames are still in the list, so receivers can look up what is going;
    // m_changed holds positions from before the erase.
    SendAppMessage(AppMsg::ImagesRemoving, 0, nullptr);
    if (last >= first)
        m_frames.erase(m_frames.begin() + first, m_frames.begin() + last + 1);
    SendAppMessage(AppMsg::ImagesRemoved, 0, nullptr);
}

// The order falls back to names without a SortOrderChanged message. The workflow and source path
// stay until the next accepted batch, which finds an empty set and chooses them anew.
void ImageSequence::Clear()
{
    const bool held = !m_frames.empty();
    if (held)
        SendAppMessage(AppMsg::ImageSetClearing, 0, nullptr);
    m_frames.clear();
    m_sortOrder = 0;
    if (held)
        SendAppMessage(AppMsg::ImageSetCleared, 0, nullptr);
}

// The old pointer holds a reference across the removal, for the caller or for putting the frame
// back. The new frame is appended, not put at n; name or time order then sorts it into place. If
// it is refused, the old frame returns the same way.
CRefcountPtr<CPreloadImage> ImageSequence::ReplaceFrame(int n, CPreloadImage* frame)
{
    if (n < 0 || n >= GetFrameCount())
        return nullptr;
    CRefcountPtr<CPreloadImage> old = m_frames[static_cast<size_t>(n)];
    RemoveFrames(n, n);
    if (AppendFrame(frame, 2))
        return old;
    AppendFrame(old, 2);
    return nullptr;
}

void ImageSequence::RemoveKnownImages(PreloadImageVector& images) const
{
    PreloadImageVector kept;
    for (const auto& image : images)
        if (image && !FindFrameByName(image->GetFileName()))
            kept.push_back(image);
    images.swap(kept);
}

CPreloadImage* ImageSequence::FindFrameByName(const CString& name, int* index) const
{
    for (int i = 0; i < GetFrameCount(); ++i)
    {
        if (m_frames[static_cast<size_t>(i)]->GetFileName().CompareNoCase(name) == 0)
        {
            if (index)
                *index = i;
            return m_frames[static_cast<size_t>(i)];
        }
    }
    return nullptr;
}

CPreloadImage* ImageSequence::FindFrameByTime(DATE time, int* index) const
{
    if (m_sortOrder != 1 || m_frames.empty())
    {
        if (index)
            *index = -1;
        return nullptr;
    }
    auto it = std::lower_bound(m_frames.begin(), m_frames.end(), time,
                               [](const CRefcountPtr<CPreloadImage>& f, DATE t) { return f->GetDateTime() < t; });
    int found = static_cast<int>(it - m_frames.begin());
    // lower_bound gives the first frame not before the time, and the nearer of it and its
    // predecessor wins. With stamps 10 and 20, a time of 14 gives index 0, a tie at 15 keeps the
    // later frame, and a time past the end gives the last one.
    if (found >= GetFrameCount())
        found = GetFrameCount() - 1;
    else if (found > 0)
    {
        const double later = GetFrameStamp(found) - time;
        const double earlier = time - GetFrameStamp(found - 1);
        if (later > earlier)
            --found;
    }
    if (index)
        *index = found;
    return m_frames[static_cast<size_t>(found)];
}

DATE ImageSequence::GetFrameStamp(int n) const
{
    return m_frames[static_cast<size_t>(n)]->GetDateTime();
}

// A run of d equal stamps that starts at c is spread evenly from its stamp a to an end time e.
// Stamps 5, 5, 5, 8 have d = 3 and e = 8, so frame 1 gets 5 + 1 * 3 / 3 = 6 and frame 2 gets 7.
// The first frame of a run keeps its stamp.
DATE ImageSequence::GetFrameTime(int n) const
{
    const DATE a = GetFrameStamp(n);
    if (n == 0 || m_sortOrder == 0)
        return a;
    int c = n;
    while (c > 0 && GetFrameStamp(c - 1) == a)
        --c;
    if (c == n)
        return a;
    int i = n + 1;
    while (i < GetFrameCount() && GetFrameStamp(i) == a)
        ++i;
    const int d = i - c;
    // A run at the end of the list has no later stamp to aim at, so it continues the gap before
    // it: stamps 2, 5, 5 give e = 5 + 2 * 3 = 11, and frame 2 gets 8.
    double e;
    if (i < GetFrameCount())
        e = GetFrameStamp(i);
    else if (c == 0)
        e = a + d * kDefaultFrameSpacingDays;
    else
        e = a + d * (a - GetFrameTime(c - 1));
    return a + (n - c) * (e - a) / d;
}

// Takes the median of up to 15 sampled intervals, so a few long pauses do not distort the rate.
// Without time order, two frames or a positive median, the answer is 15.
double ImageSequence::EstimateFrameRate() const
{
    const int count = GetFrameCount();
    if (m_sortOrder != 1 || count < 2)
        return 15.0;
    const int m = std::min(count, 16);
    std::vector<double> intervals;
    for (int k = 0; k <= m - 2; ++k)
    {
        // The sample points are spread over the whole set: 31 frames give m = 16 and points 0, 2,
        // 4 and so on, each interval divided by the 2 frames it spans. The product is taken in 64
        // bits so that it cannot overflow.
        const int c = static_cast<int>(static_cast<long long>(k) * (count - 1) / (m - 1));
        const int d = static_cast<int>(static_cast<long long>(k + 1) * (count - 1) / (m - 1));
        intervals.push_back((GetFrameStamp(d) - GetFrameStamp(c)) / (d - c));
    }
    std::sort(intervals.begin(), intervals.end());
    const double median = intervals[static_cast<size_t>((m - 1) / 2)] * kSecondsPerDay;
    return median > 0 ? 1.0 / median : 15.0;
}

// m_changed is left as it was, so receivers must read the whole list again.
void ImageSequence::SetSortOrder(int order)
{
    if (order == m_sortOrder)
        return;
    m_sortOrder = order;
    SortFrames();
    SendAppMessage(AppMsg::SortOrderChanged, 0, nullptr);
}

bool ImageSequence::SetWorkflowKind(int kind)
{
    CRefcountPtr<ImageWorkflow> chosen = WorkflowRegistry::Instance().Choose(m_frames, kind);
    if (!chosen)
        return false;
    m_workflow = chosen;
    SendAppMessage(AppMsg::WorkflowChanged, 0, nullptr);
    return true;
}

bool ImageSequence::AcceptsImage(const CPreloadImage* frame) const
{
    return m_workflow->AcceptsImage(frame);
}

void ImageSequence::ClearFrameData(int kind)
{
    for (auto& frame : m_frames)
        frame->DeleteAttachedData(kind);
}

void ImageSequence::SetFrameData(int n, int kind, IDestroyable* data)
{
    if (CPreloadImage* frame = GetFrame(n))
        frame->SetAttachedData(kind, data);
}

IDestroyable* ImageSequence::GetFrameData(int n, int kind) const
{
    CPreloadImage* frame = GetFrame(n);
    return frame ? frame->GetAttachedData(kind) : nullptr;
}

bool ImageSequence::IsFrameRangeSorted(int first, int last) const
{
    if (m_sortOrder != 0 && m_sortOrder != 1)
        return true;
    for (int i = first; i < last; ++i)
    {
        CPreloadImage* a = m_frames[static_cast<size_t>(i)];
        CPreloadImage* b = m_frames[static_cast<size_t>(i + 1)];
        if (m_sortOrder == 0 ? NameLess(b, a) : TimeLess(b, a))
            return false;
    }
    return true;
}

void ImageSequence::SortFrames()
{
    if (m_sortOrder == 0)
        std::sort(m_frames.begin(), m_frames.end(),
                  [](const CRefcountPtr<CPreloadImage>& a, const CRefcountPtr<CPreloadImage>& b)
                  { return NameLess(a, b); });
    else if (m_sortOrder == 1)
        std::sort(m_frames.begin(), m_frames.end(),
                  [](const CRefcountPtr<CPreloadImage>& a, const CRefcountPtr<CPreloadImage>& b)
                  { return TimeLess(a, b); });
}

namespace
{
// A factor above 200 is split into passes that each merge smaller groups: 1000 gives ceil(6.91 /
// 5.30) = 2 passes of about 31.6.
int AggregatePasses(double factor)
{
    if (factor > 200)
        return static_cast<int>(std::ceil(std::log(factor) / std::log(200.0)));
    return 1;
}

// The frames of the group that starts at i with n to merge and remaining frames left: the lone
// frame after the last group of a later pass joins that group, so that reducing to one frame
// gives one frame; in the first pass it stays as a frame of its own rather than being dropped.
int GroupSize(int n, int remaining, int pass)
{
    int take = std::min(n, remaining);
    if (pass > 0 && remaining - take == 1)
        ++take;
    return take;
}
} // namespace

// Walks the same passes and carry as Aggregate on a bare count, so the two must change together.
// The carry evens out the rounding: a factor of 2.5 takes 3 frames and carries -0.5, then takes 2
// and carries 0, so 10 frames become 4.
int ImageSequence::AggregatedFrameCount(int count, double factor)
{
    const int passes = AggregatePasses(factor);
    const double f = std::pow(factor, 1.0 / passes);
    double c = 0.0;
    for (int pass = 0; pass < passes; ++pass)
    {
        if (f <= 1)
        {
            c = f + c;
            continue;
        }
        int left = 0;
        for (int i = 0; i < count; ++i)
        {
            const int n = static_cast<int>(std::ceil(f + c));
            const int take = n > 1 ? GroupSize(n, count - i, pass) : 1;
            // A group becomes one frame; what it took in is gone from the count.
            if (take > 1)
                count -= take - 1;
            ++left;
            c = f + c - n;
        }
        count = left;
    }
    return count;
}

// Each pass merges by the same root of the factor, so that the passes multiply up to it, and hands
// its carry to the next. m_aggregatePass tells GroupSize which pass is running.
double ImageSequence::Aggregate(double factor, CSqAggregate* aggregator, CWnd* progress)
{
    const int passes = AggregatePasses(factor);
    const double f = std::pow(factor, 1.0 / passes);
    if (auto* bar = dynamic_cast<CProgressCtrl*>(progress))
    {
        const double count = GetFrameCount();
        double total = count;
        for (int k = 0; k < passes; ++k)
            total += count / std::pow(f, k);
        // The whole 32-bit range: a long sequence overflows a 16-bit one.
        const double capped = std::min(total, 2147483647.0);
        bar->SetRange32(0, static_cast<int>(capped));
        bar->SetPos(0);
    }
    double carry = 0.0;
    for (int pass = 0; pass < passes; ++pass)
    {
        m_aggregatePass = pass;
        carry = AggregatePass(f, carry, aggregator, progress);
    }
    m_aggregatePass = 0;
    return carry;
}

double ImageSequence::AggregatePass(double f, double c, CSqAggregate* aggregator, CWnd* progress)
{
    if (f <= 1 || !aggregator)
        return f + c;
    for (int i = 0; i < GetFrameCount(); ++i)
    {
        const int n = static_cast<int>(std::ceil(f + c));
        if (n > 1)
        {
            const int take = GroupSize(n, GetFrameCount() - i, m_aggregatePass);
            if (take > 1)
            {
                // The copy holds references, so the source frames stay alive after RemoveFrames
                // takes them from the list.
                PreloadImageVector group(m_frames.begin() + i, m_frames.begin() + i + take);
                CRefcountPtr<CPreloadImage> result = aggregator->Aggregate(group, progress, take);
                if (result)
                {
                    RemoveFrames(i, i + take - 1);
                    InsertFrame(i, result);
                }
                else
                {
                    // Nothing of the group could be read: its frames stay, and the walk goes on
                    // after them.
                    i += take - 1;
                }
            }
        }
        c = f + c - n;
    }
    return c;
}

// The first document is adopted without a scan, and numbering goes on from the present letter and
// number. A later one resets both and raises each on its own to the highest found: i000007 and
// k000003 give k and 8.
void FrameNamer::Rescan(ThermoDoc* document)
{
    if (!m_document && document)
    {
        m_document = document;
        return;
    }
    m_document = document;
    m_letter = 'i';
    m_number = 0;
    if (!document)
        return;
    ImageSequence* set = document->GetImageSequence();
    for (int i = 0; i < set->GetFrameCount(); ++i)
    {
        const CString name = set->GetFrame(i)->GetFileName();
        if (name.IsEmpty())
            continue;
        const char first = name.GetString()[0];
        if (!((first >= 'a' && first <= 'z') || (first >= 'A' && first <= 'Z')))
            continue;
        const long long value = std::atoll(name.GetString() + 1);
        if (value > 0 && value < 2147483647LL)
        {
            m_letter = std::max(m_letter, first);
            m_number = std::max(m_number, static_cast<int>(value) + 1);
        }
    }
}

void FrameNamer::Advance(ThermoDoc* document)
{
    if (document != m_document)
        Rescan(document);
    // At the largest int the number restarts at 1 and the letter moves on; z wraps to a and Z to
    // A, which skips the punctuation between the two alphabets.
    if (m_number == 2147483647)
    {
        m_number = 1;
        ++m_letter;
        if (m_letter > 'z')
            m_letter = 'a';
        else if (m_letter >= '[' && m_letter <= '`')
            m_letter = 'A';
    }
    else
        ++m_number;
}

CString FrameNamer::Format() const
{
    char text[32];
    std::snprintf(text, sizeof(text), "%c%06d", m_letter, m_number);
    return CString(text);
}

// Reason 3 is a question, so its caller must compare the result with IDYES; the other known
// reasons offer OK alone.
int ShowImageOpenError(int reason)
{
    switch (reason)
    {
    case 0:
        return AfxMessageBox(TranslateText("S0073", "The format of selected images is not recognized."),
                             MB_OK | MB_ICONERROR);
    case 1:
        return AfxMessageBox(
            TranslateText("S0074",
                          "Selected images cannot be opened in one sequence. They differ in the format or size."),
            MB_OK | MB_ICONEXCLAMATION);
    case 2:
        return AfxMessageBox(TranslateText("QV001787", "Image sequence cannot be opened in the single frames mode."),
                             MB_OK | MB_ICONEXCLAMATION);
    case 3:
        return AfxMessageBox(TranslateText("S0222", "Currently open images will close. Continue?"),
                             MB_YESNO | MB_ICONQUESTION);
    default:
        return IDCANCEL;
    }
}
} // namespace quarnet
