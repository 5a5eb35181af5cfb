/*
 * Joins up to four thermograms with adjoining measuring ranges into one image whose pixels pack
 * the frames' raw values, 16 bits each, into the bits of a double. The frames live in the user
 * data; the stream loader and CombineImages put them there before Assemble checks them, joins the
 * ranges and packs the pixels. For reading, each raw value is converted by its frame's own type
 * under the super frame's environment, and the temperatures are blended by how well they fit each
 * range. Signals are kelvin, temperatures are in the current unit, and frame order fixes the bit
 * positions.
 */
#include "kalo/types/KaloTypeSuperFrame.h"

#include "basalt/IStreamBinary.h"
#include "basalt/OStreamBinary.h"
#include "kalo/core/TemperatureUnit.h"
#include "kalo/core/ThermoPixelLoan.h"
#include "kalo/types/Kalo.h"
#include "kalo/types/KaloCamera.h"
#include "kalo/types/KaloException.h"
#include "kalo/types/StreamPixelSize.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

namespace quarnet
{

namespace
{

// Leads every file of this type: Save writes it, and IsThermoPicture, Load and GetSignature look
// for the same text.
constexpr char kRecordName[] = "zvk_superframe";

// A packed pixel is a container of bits and means nothing as a number, so it must be moved whole
// and never rounded, scaled or narrowed to float. memcpy reads the bits without breaking the
// aliasing rules.
uint64_t Bits(double value)
{
    uint64_t bits;
    std::memcpy(&bits, &value, 8);
    return bits;
}

double FromBits(uint64_t bits)
{
    double value;
    std::memcpy(&value, &bits, 8);
    return value;
}

// Gives null when the user data is absent or of another class. Assemble dereferences the result
// unchecked, so its callers set the user data first.
const std::vector<CRefcountPtr<CThermo>>* FramesOf(const CThermo* thermo)
{
    const auto* data = dynamic_cast<const CSuperFrameUserData*>(thermo->m_userData);
    return data ? &data->m_frames : nullptr;
}

// A private copy of a frame's header carrying the super frame's environment, reading the frame's
// pixels in place. The shared frame itself is never written, so copies of one super frame with
// different parameters convert side by side.
class CFrameView
{
public:
    // The environment goes in after the loan is set up, so the super frame's values are the ones
    // in force. A new emissivity on the super frame thus changes how its frames convert while the
    // frames stay as they are.
    CFrameView(const CThermo* super, const CThermo* frame) : m_view(CThermo::Create()), m_loan(*m_view, frame)
    {
        m_view->m_ambient = super->m_ambient;
        m_view->m_emissivity = super->m_emissivity;
        m_view->m_transmission = super->m_transmission;
        m_view->m_distance = super->m_distance;
        m_view->m_humidity = super->m_humidity;
        m_view->m_atmosphere = super->m_atmosphere;
        m_type = CKalo::GetType(frame->m_typeId);
    }
    CFrameView(const CFrameView&) = delete;
    CFrameView& operator=(const CFrameView&) = delete;

    CThermo* Get() const { return m_view; }
    // Null when the frame's type is not registered, so it has to be tested before use.
    CKaloType* Type() const { return m_type; }

private:
    // Declared before m_loan because the loan is built on *m_view and must be destroyed while the
    // view still exists.
    CRefcountPtr<CThermo> m_view;
    ThermoPixelLoan m_loan;
    CKaloType* m_type = nullptr;
};

struct CFrameRange
{
    double lo;
    double hi;
};

// The two ends may be stored in either order: 120 and -20 give lo -20 and hi 120.
CFrameRange FullRangeOf(const CThermo* frame)
{
    return {std::min(frame->m_fullMin, frame->m_fullMax), std::max(frame->m_fullMin, frame->m_fullMax)};
}

// Converts one packed pixel to kelvin by way of the frames' temperatures. In the packed value
// 0xABCD1234, frame 0 owns 0x1234 and frame 1 owns 0xABCD. A view is built per frame for every
// value, so RawToTemperature, which builds one per frame for a whole area, suits larger areas
// better.
double RawToSignal(const CThermo* thermo, const double* value)
{
    const auto* frames = FramesOf(thermo);
    double temperatures[CKaloTypeSuperFrame::kMaxFrames];
    double lo[CKaloTypeSuperFrame::kMaxFrames];
    double hi[CKaloTypeSuperFrame::kMaxFrames];
    int count = 0;
    const uint64_t packed = Bits(*value);
    for (size_t k = 0; frames && k < frames->size() && k < size_t(CKaloTypeSuperFrame::kMaxFrames); ++k)
    {
        const CThermo* frame = (*frames)[k];
        if (!frame)
            continue;
        const CFrameView view(thermo, frame);
        const double raw = static_cast<double>((packed >> (16 * k)) & 0xFFFF);
        double t = 0;
        if (view.Type())
        {
            const double signal = view.Type()->GetRawToSignal(view.Get())(view.Get(), &raw);
            t = view.Type()->GetSignalToTemperature(view.Get())(view.Get(), &signal);
        }
        const CFrameRange range = FullRangeOf(frame);
        // These arrays are indexed by count, so a skipped frame leaves no gap in them, while the
        // shift above still follows k.
        temperatures[count] = t;
        lo[count] = range.lo;
        hi[count] = range.hi;
        ++count;
    }
    const double combined = CombineSuperFrameTemperatures(temperatures, lo, hi, count);
    // The invalid marker is passed on untouched; a unit conversion could turn it into something
    // that looks measured.
    if (IsInvalidTemperature(combined))
        return combined;
    return CurrentTemperatureUnit().ToKelvin(&combined);
}

// The signal is kelvin whatever types the frames have, so this step needs the current unit and no
// frame data.
double SignalToTemperature(const CThermo*, const double* value)
{
    return CurrentTemperatureUnit().FromKelvin(value);
}

double TemperatureToSignal(const CThermo*, const double* value)
{
    return CurrentTemperatureUnit().ToKelvin(value);
}

// Drops the fraction and keeps the low 16 bits: 300.7 gives 300, 65537 gives 1 and -1 gives 65535.
// NaN and infinity give 0. The bound of 9e18 stays below the int64_t maximum of about 9.22e18,
// because converting a double beyond that is undefined.
WORD CutTo16Bits(double value)
{
    if (!std::isfinite(value) || std::fabs(value) > 9e18)
        return 0;
    return static_cast<WORD>(static_cast<int64_t>(value) & 0xFFFF);
}

// Each frame gets the same temperature, converted to raw by its own type. Going from raw to signal
// and back therefore need not restore the original bits, since the frames may have disagreed
// before blending. A frame with an unregistered type gets its m_rawMin.
double SignalToRaw(const CThermo* thermo, const double* value)
{
    const double temperature = CurrentTemperatureUnit().FromKelvin(value);
    const auto* frames = FramesOf(thermo);
    uint64_t packed = 0;
    for (size_t k = 0; frames && k < frames->size() && k < size_t(CKaloTypeSuperFrame::kMaxFrames); ++k)
    {
        const CThermo* frame = (*frames)[k];
        if (!frame)
            continue;
        const CFrameView view(thermo, frame);
        WORD raw = frame->m_rawMin;
        if (view.Type())
        {
            const double signal = view.Type()->GetTemperatureToSignal(view.Get())(view.Get(), &temperature);
            raw = CutTo16Bits(view.Type()->GetSignalToRaw(view.Get())(view.Get(), &signal));
        }
        // Shifting by k rather than by a running count keeps later frames in their place when one
        // is missing; its 16 bits stay zero.
        packed |= static_cast<uint64_t>(raw) << (16 * k);
    }
    return FromBits(packed);
}

// "frame_<n>" with a decimal n; 0 for any other name.
int FrameNumber(const CString& name)
{
    constexpr size_t kPrefix = 6;
    const char* text = name.GetString();
    const size_t length = static_cast<size_t>(name.GetLength());
    if (length <= kPrefix || std::strncmp(text, "frame_", kPrefix) != 0)
        return 0;
    int number = 0;
    const auto [end, error] = std::from_chars(text + kPrefix, text + length, number);
    // The number must run to the end of the name: frame_3 gives 3, while frame_3a and a number too
    // large for int give 0. frame_-1 parses as -1, which the loader's test for n >= 1 turns away.
    if (error != std::errc() || end != text + length)
        return 0;
    return number;
}

} // namespace

// Tells how much a temperature counts for a frame measuring lo to hi: 1 at either edge, 100 in the
// middle, below 1 outside. For 0 to 100, 50 gives 10000^0.5 = 100, 10 gives 10000^0.1, about 2.5,
// and 125 gives 10000^-0.25 = 0.1. Distances are taken relative to the width, so narrow and wide
// ranges peak alike.
double SuperFrameWeight(double temperature, double lo, double hi)
{
    if (lo > hi)
        std::swap(lo, hi);
    const double width = hi - lo;
    // The negated test also catches a NaN width, before the divisions below.
    if (!(width > 0))
        return temperature == lo ? 1.0 : 0.0;
    if (temperature < lo)
        return std::pow(10000.0, -(lo - temperature) / width);
    if (temperature > hi)
        return std::pow(10000.0, -(temperature - hi) / width);
    const double fromEdge = temperature <= (lo + hi) / 2 ? temperature - lo : hi - temperature;
    return std::pow(10000.0, fromEdge / width);
}

// Weighted mean of the frames' temperatures, leaving out invalid and non-finite ones; with none
// left the result is the invalid marker. Given 90 in a range of 0 to 100 and 92 in one of 80 to
// 280, the weights are about 2.51 and 1.74 and the result is about 90.8.
double CombineSuperFrameTemperatures(const double* temperatures, const double* lo, const double* hi, int count)
{
    double weights = 0, weighted = 0, sum = 0;
    int valid = 0;
    for (int i = 0; i < count; ++i)
    {
        const double t = temperatures[i];
        if (IsInvalidTemperature(t) || !std::isfinite(t))
            continue;
        const double w = SuperFrameWeight(t, lo[i], hi[i]);
        weights += w;
        weighted += w * t;
        sum += t;
        ++valid;
    }
    if (valid == 0)
        return InvalidTemperature();
    // Far outside every range (or in zero-width ranges only) all weights can vanish.
    return weights > 0 ? weighted / weights : sum / valid;
}

// A default camera named by the type wins whatever the size is. Otherwise the smallest squared
// distance in resolution decides: for 320 x 240, a 320 x 256 camera scores 256 and a 384 x 288 one
// 64² + 48² = 6400. On a tie the first camera in set order stays, and without candidates the
// result is kNoCamera.
ECameraId GuessCameraByResolution(CKaloType* type, int width, int height)
{
    if (!type)
        return kNoCamera;
    std::set<ECameraId> cameras;
    ECameraId defaultCamera = kNoCamera;
    type->EnumCameras(cameras, &defaultCamera);
    if (defaultCamera != kNoCamera)
        return defaultCamera;
    ECameraId best = kNoCamera;
    double bestDistance = std::numeric_limits<double>::infinity();
    for (ECameraId id : cameras)
    {
        CKaloCamera* camera = CKalo::GetCamera(id, FALSE);
        if (!camera)
            continue;
        const CSize size = camera->GetResolution();
        const double dx = double(size.cx) - width;
        const double dy = double(size.cy) - height;
        const double distance = dx * dx + dy * dy;
        if (distance < bestDistance)
        {
            best = id;
            bestDistance = distance;
            if (distance == 0)
                break;
        }
    }
    return best;
}

// Reads the header records needed to name a camera and skips the others, frames included. A camera
// found by original_cid decides; without one, a size of at least 1 x 1 allows a guess. The type
// must be known in both cases. An MFC exception from unreadable data is swallowed and answered
// with kNoCamera, as for a foreign file.
ECameraId CKaloTypeSuperFrame::IsThermoPicture(CFile& file, int)
{
    try
    {
        CIStreamBinary in(&file);
        if (!in.ReadItem() || in.GetItemKind() == IStream::e_CompositeEnd)
            return kNoCamera;
        in.Check(in.GetItemKind() == IStream::e_RecordName);
        if (!IsRecordNameItem(in, kRecordName))
            return kNoCamera;
        in.BeginCompositeIn();
        CKaloType* source = nullptr;
        CKaloCamera* camera = nullptr;
        int width = 0, height = 0;
        CString name;
        while (in.BeginRecordIn(name))
        {
            if (name == "original_type")
                source = FindTypeByExactName(in.ReadStr());
            else if (name == "original_cid")
                camera = FindCameraByKey(in.ReadStr());
            else if (name == "width")
                width = in.ReadInt();
            else if (name == "height")
                height = in.ReadInt();
            else
                in.SkipRecord();
        }
        if (!source)
            ThrowBadFile(&in);
        if (camera)
            return camera->GetId();
        if (width < 1 || height < 1)
            ThrowBadFile(&in);
        return GuessCameraByResolution(source, width, height);
    }
    catch (CException* e)
    {
        e->Delete();
    }
    return kNoCamera;
}

void CKaloTypeSuperFrame::EnumCameras(std::set<ECameraId>& cameras, ECameraId* defaultCamera)
{
    AddCameraIds(cameras, FALSE);
    if (defaultCamera)
        *defaultCamera = kNoCamera;
}

// The order of records matters: original_type and frame_count have to come before the first frame,
// as SaveToStream writes them. A frame without a known type throws, and one numbered above the
// count read so far is skipped like an unknown record.
BOOL CKaloTypeSuperFrame::LoadFromStream(CThermo* thermo, IIStream* stream, unsigned flags)
{
    const auto& unit = CurrentTemperatureUnit();
    FreeLoadedPixels(thermo);

    thermo->m_typeId = kTypeSuperFrame;
    thermo->m_valueFlags = CThermo::vfTemperatureMetric;
    // The presence flags start clear and are set as records arrive, so they tell stream values
    // from defaults such as the 293.15 K (20 °C) ambient below.
    thermo->m_presence = 0;
    const double roomKelvin = 293.15;
    thermo->m_ambient = unit.FromKelvin(&roomKelvin);
    thermo->m_emissivity = 1.0;
    thermo->m_cameraId = kNoCamera;

    CKaloType* source = nullptr;
    std::vector<CRefcountPtr<CThermo>> frames;
    int frameCount = 0;
    bool frameFailed = false;
    CString frameError;
    // The stream holds kelvin, so a file means the same whatever unit is current when it is read.
    auto readKelvin = [&]
    {
        const double kelvin = stream->ReadDbl();
        return unit.FromKelvin(&kelvin);
    };

    stream->BeginCompositeIn();
    CString key;
    while (stream->BeginRecordIn(key))
    {
        if (key == "original_type")
        {
            source = FindTypeByExactName(stream->ReadStr());
            // Frames are single thermograms: a super frame made of super frames would nest as
            // deep as the file lets it, one load inside the other.
            if (!source || source == this)
                ThrowBadFile(stream);
        }
        else if (key == "original_cid")
        {
            if (CKaloCamera* camera = FindCameraByKey(stream->ReadStr()))
                thermo->m_cameraId = camera->GetId();
        }
        else if (key == "width")
            thermo->m_width = stream->ReadInt();
        else if (key == "height")
            thermo->m_height = stream->ReadInt();
        else if (key == "datetime")
        {
            thermo->m_dateTime = stream->ReadDbl();
            thermo->m_presence |= CThermo::pfDateTime;
        }
        else if (key == "ambient_k")
        {
            thermo->m_ambient = readKelvin();
            thermo->m_presence |= CThermo::pfAmbient;
        }
        else if (key == "emissivity")
        {
            thermo->m_emissivity = stream->ReadDbl();
            thermo->m_presence |= CThermo::pfEmissivity;
        }
        else if (key == "transmission")
        {
            thermo->m_transmission = stream->ReadDbl();
            thermo->m_presence |= CThermo::pfTransmission;
        }
        else if (key == "distance")
        {
            thermo->m_distance = stream->ReadDbl();
            thermo->m_presence |= CThermo::pfDistance;
        }
        else if (key == "rel_humidity")
        {
            thermo->m_humidity = stream->ReadDbl();
            thermo->m_presence |= CThermo::pfHumidity;
        }
        else if (key == "atmospehere_k")
        {
            thermo->m_atmosphere = readKelvin();
            thermo->m_presence |= CThermo::pfAtmosphere;
        }
        else if (key == "frame_count")
        {
            frameCount = stream->ReadInt();
            // Only four frames fit the packed pixels; a larger count is no super frame of ours.
            if (frameCount < 0 || frameCount > kMaxFrames)
                ThrowBadFile(stream);
        }
        else if (const int n = FrameNumber(key); n >= 1 && n <= frameCount)
        {
            if (!source)
                ThrowBadFile(stream);
            // A frame is placed by its number, not its arrival, because the index decides which 16
            // bits it owns. A number left out leaves a null entry, which Assemble rejects; a
            // repeated number replaces the earlier frame.
            if (frames.size() < size_t(n))
                frames.resize(n);
            CRefcountPtr<CThermo> frame = CThermo::Create();
            if (!source->Load(frame, stream, flags))
            {
                // Reading goes on after a failed frame; the load fails at the end with the message
                // of the last frame that failed.
                frameFailed = true;
                frameError = source->GetLastError();
            }
            frames[n - 1] = frame;
        }
        else
            stream->SkipRecord();
    }
    if (!source)
        ThrowBadFile(stream);

    // The thermogram holds its user data by raw pointer, so the old object is deleted here. The
    // new one must be in place before Assemble, which takes the frames from it.
    delete thermo->m_userData;
    thermo->m_userData = new CSuperFrameUserData(std::move(frames));
    if (frameFailed)
    {
        SetLastError(frameError.IsEmpty() ? CString("The file is damaged or incomplete.") : frameError);
        return FALSE;
    }
    return Assemble(thermo, flags);
}

// Checks the frames in m_userData, joins their ranges, fills the header and, with lfPixels, packs
// the pixels. The frames must agree in size, type and camera, and each needs a full range. On
// FALSE the thermogram may already be partly filled, so the caller must not use it.
BOOL CKaloTypeSuperFrame::Assemble(CThermo* thermo, unsigned flags)
{
    const auto& frames = *FramesOf(thermo);
    if (frames.empty())
    {
        SetLastError(CString("The super frame holds no frames."));
        return FALSE;
    }
    const CThermo* first = frames[0];
    for (const CThermo* frame : frames)
    {
        // The null test comes first, so a null frames[0] ends the loop on its first pass, before
        // anything is read through first.
        if (!frame || !first || frame->m_width != first->m_width || frame->m_height != first->m_height ||
            frame->m_typeId != first->m_typeId || frame->m_cameraId != first->m_cameraId ||
            !(frame->m_presence & CThermo::pfFullRange) || ((flags & CKalo::lfPixels) && !frame->m_raw))
        {
            SetLastError(CString("The frames of the super frame do not match."));
            return FALSE;
        }
    }

    std::vector<CFrameRange> ranges;
    for (const CThermo* frame : frames)
        ranges.push_back(FullRangeOf(frame));
    // Only this copy of the ranges is sorted; the frames keep their order, since it is the packing
    // order. Ranges 0 to 100 and 100 to 300 join, while 0 to 100 and 120 to 300 leave a gap and
    // fail.
    std::sort(ranges.begin(), ranges.end(), [](const CFrameRange& a, const CFrameRange& b) { return a.lo < b.lo; });
    CFrameRange joined = ranges[0];
    for (const CFrameRange& range : ranges)
    {
        // Ranges that only touch still make one interval.
        if (range.lo > joined.hi)
        {
            SetLastError(CString("The measuring ranges of the super frame do not join."));
            return FALSE;
        }
        // A range can lie inside an earlier one: after 0 to 500, a range of 50 to 100 must not
        // pull the end back to 100.
        joined.hi = std::max(joined.hi, range.hi);
    }

    thermo->m_cameraId = first->m_cameraId;
    thermo->m_width = first->m_width;
    thermo->m_height = first->m_height;
    thermo->m_fullMin = joined.lo;
    thermo->m_fullMax = joined.hi;
    thermo->m_presence |= CThermo::pfFullRange;
    // The current range spans the frames that have one. If none has, the flag stays clear and the
    // full range serves for display.
    bool anyCurrent = false;
    for (const CThermo* frame : frames)
        if (frame->m_presence & CThermo::pfCurrentRange)
        {
            const double lo = std::min(frame->m_currentMin, frame->m_currentMax);
            const double hi = std::max(frame->m_currentMin, frame->m_currentMax);
            thermo->m_currentMin = anyCurrent ? std::min(thermo->m_currentMin, lo) : lo;
            thermo->m_currentMax = anyCurrent ? std::max(thermo->m_currentMax, hi) : hi;
            anyCurrent = true;
        }
    if (anyCurrent)
        thermo->m_presence |= CThermo::pfCurrentRange;
    const double displayLo = anyCurrent ? thermo->m_currentMin : thermo->m_fullMin;
    const double displayHi = anyCurrent ? thermo->m_currentMax : thermo->m_fullMax;
    // The display range is kept as signal, in kelvin, unlike the full and current ranges, which
    // are temperatures in the current unit.
    thermo->m_displayMin = TemperatureToSignal(thermo, &displayLo);
    thermo->m_displayMax = TemperatureToSignal(thermo, &displayHi);
    thermo->m_presence |= CThermo::pfDisplayRange;

    if (flags & CKalo::lfPixels)
    {
        if (thermo->m_width <= 0 || thermo->m_height <= 0)
        {
            SetLastError(CString("The frames of the super frame do not match."));
            return FALSE;
        }
        const size_t pixels = static_cast<size_t>(thermo->m_width) * static_cast<size_t>(thermo->m_height);
        IKaloAllocator* allocator = thermo->m_allocator ? thermo->m_allocator : &CThermo::DefaultAllocator();
        // Stored so that the thermogram stays tied to the allocator its pixels come from.
        thermo->m_allocator = allocator;
        thermo->m_signal = allocator->AllocDoubles(pixels);
        if (!thermo->m_signal)
            AfxThrowMemoryException();
        for (int y = 0; y < thermo->m_height; ++y)
            for (int x = 0; x < thermo->m_width; ++x)
            {
                uint64_t packed = 0;
                for (size_t k = 0; k < frames.size() && k < size_t(kMaxFrames); ++k)
                {
                    const CThermo* frame = frames[k];
                    // The frame's rows lie RawDataWidth apart, the packed rows m_width apart.
                    // Frame 0 fills bits 0 to 15, frame 1 bits 16 to 31 and so on; with fewer than
                    // four frames the upper bits stay zero.
                    const WORD raw = frame->m_raw[static_cast<size_t>(y) * frame->RawDataWidth() + x];
                    packed |= static_cast<uint64_t>(raw) << (16 * k);
                }
                thermo->m_signal[static_cast<size_t>(y) * thermo->m_width + x] = FromBits(packed);
            }
    }
    return TRUE;
}

// Builds the super frame from copies of the images, in the order given. Date, camera and
// environment come from the first image, so that order also decides which parameters apply.
BOOL CKaloTypeSuperFrame::CombineImages(CThermo* target, const std::vector<CRefcountPtr<CThermo>>& images)
{
    if (images.empty() || images.size() > size_t(kMaxFrames))
    {
        SetLastError(CString("A super frame is made of one to four images."));
        return FALSE;
    }
    std::vector<CRefcountPtr<CThermo>> frames;
    for (const CRefcountPtr<CThermo>& image : images)
    {
        // Frames are single thermograms with their raw pixels, which the packed pixel holds.
        if (!image || !image->m_raw || image->m_width <= 0 || image->m_height <= 0 ||
            image->m_typeId == kTypeSuperFrame || !CKalo::GetType(image->m_typeId))
        {
            SetLastError(CString("This image cannot be used in a super frame."));
            return FALSE;
        }
        // A copy of the header (with the type's own data) and the raw pixels: what the caller
        // later does with its images does not reach the super frame.
        CRefcountPtr<CThermo> frame = CThermo::Create();
        frame->Assign(image);
        if (!frame->AllocRawData())
            AfxThrowMemoryException();
        std::memcpy(frame->m_raw, image->m_raw,
                    static_cast<size_t>(frame->RawDataWidth()) * static_cast<size_t>(frame->m_height) * sizeof(WORD));
        frames.push_back(frame);
    }

    const CThermo* first = frames[0];
    target->m_typeId = kTypeSuperFrame;
    target->m_valueFlags = CThermo::vfTemperatureMetric;
    target->m_cameraId = first->m_cameraId;
    target->m_dateTime = first->m_dateTime;
    target->m_ambient = first->m_ambient;
    target->m_emissivity = first->m_emissivity;
    target->m_transmission = first->m_transmission;
    target->m_distance = first->m_distance;
    target->m_humidity = first->m_humidity;
    target->m_atmosphere = first->m_atmosphere;
    // Range flags are left out on purpose of the mask: Assemble sets them for the joined ranges.
    target->m_presence = first->m_presence &
                         (CThermo::pfDateTime | CThermo::pfAmbient | CThermo::pfEmissivity | CThermo::pfTransmission |
                          CThermo::pfDistance | CThermo::pfHumidity | CThermo::pfAtmosphere);
    target->m_userData = new CSuperFrameUserData(std::move(frames));
    return Assemble(target, CKalo::lfPixels);
}

// The target is emptied before the work and again on failure, so neither its former image nor a
// partial one remains. The error text is copied before the second clearing and set again after it,
// with a general message if there was none.
BOOL CKaloTypeSuperFrame::LoadFromKaloImages(CThermo* target, const std::vector<CRefcountPtr<CThermo>>& images)
{
    if (!target)
        return FALSE;
    ResetLastError();
    target->FreeBuffers();
    const BOOL done = RunTypeOperation(*this, [&] { return CombineImages(target, images); });
    if (!done)
    {
        // Nothing half made is left behind.
        const CString error = GetLastError();
        target->FreeBuffers();
        SetLastError(error.IsEmpty() ? CString("Super frame image was not created.") : error);
    }
    return done;
}

// The stream must already stand behind the record name, at the composite with the super frame's
// records.
BOOL CKaloTypeSuperFrame::Load(CThermo* thermo, IIStream* stream, unsigned flags)
{
    if (!thermo || !stream)
        return FALSE;
    return RunTypeOperation(*this, [&] { return LoadFromStream(thermo, stream, flags); });
}

BOOL CKaloTypeSuperFrame::Load(CThermo* thermo, CFile& file, unsigned flags)
{
    if (!thermo)
        return FALSE;
    return RunTypeOperation(*this,
                            [&]
                            {
                                // The leading record name is consumed here, because LoadFromStream
                                // starts at the composite behind it. Any other leading name is
                                // treated as a bad file.
                                file.SeekToBegin();
                                CIStreamBinary in(&file);
                                if (!in.ReadItem() || !IsRecordNameItem(in, kRecordName))
                                    AfxThrowArchiveException(CArchiveException::badIndex,
                                                             file.GetFilePath().GetString());
                                return LoadFromStream(thermo, &in, flags);
                            });
}

// Changing parameters inside an existing file is not supported: the call sets an error and returns
// FALSE whatever it is given.
BOOL CKaloTypeSuperFrame::UpdateFileParameters(const CThermo*, const CString&)
{
    CNotSupportedException e;
    SetLastError(&e);
    return FALSE;
}

// Writes the records that LoadFromStream reads. The type name and frame count go before the frames
// because the loader needs both to accept one. Temperatures are written in kelvin, and a camera
// that is not registered is left out, so the loader then takes it from the frames.
BOOL CKaloTypeSuperFrame::SaveToStream(const CThermo* thermo, IOStream* stream)
{
    const auto* frames = FramesOf(thermo);
    if (!frames || frames->empty() || frames->size() > size_t(kMaxFrames) ||
        std::any_of(frames->begin(), frames->end(), [](const CRefcountPtr<CThermo>& f) { return !f; }))
    {
        SetLastError(CString("The thermogram holds no super frame."));
        return FALSE;
    }
    // The first frame's type saves all of them, which relies on Assemble having accepted only
    // frames of one type.
    CKaloType* source = CKalo::GetType((*frames)[0]->m_typeId);
    if (!source)
    {
        SetLastError(CString("The image type of the frames is not registered."));
        return FALSE;
    }
    const auto& unit = CurrentTemperatureUnit();
    auto writeDouble = [&](const char* name, double value)
    {
        stream->BeginRecordOut(name);
        stream->WriteDbl(value, -1);
    };
    stream->BeginCompositeOut();
    stream->BeginRecordOut("original_type");
    stream->WriteStr(source->GetName().GetString());
    if (CKaloCamera* camera = CKalo::GetCamera(thermo->m_cameraId, FALSE))
    {
        stream->BeginRecordOut("original_cid");
        stream->WriteStr(camera->GetKey().GetString());
    }
    stream->BeginRecordOut("width");
    stream->WriteInt(thermo->m_width);
    stream->BeginRecordOut("height");
    stream->WriteInt(thermo->m_height);
    writeDouble("datetime", thermo->m_dateTime);
    writeDouble("ambient_k", unit.ToKelvin(&thermo->m_ambient));
    writeDouble("emissivity", thermo->m_emissivity);
    writeDouble("transmission", thermo->m_transmission);
    writeDouble("distance", thermo->m_distance);
    writeDouble("rel_humidity", thermo->m_humidity);
    // The spelling of this key is part of the format; LoadFromStream compares with the same text.
    writeDouble("atmospehere_k", unit.ToKelvin(&thermo->m_atmosphere));
    stream->BeginRecordOut("frame_count");
    stream->WriteInt(static_cast<int>(frames->size()));
    for (size_t i = 0; i < frames->size(); ++i)
    {
        CString name;
        // Names count from 1, so index 0 becomes frame_1; FrameNumber gives 0 for a name that is
        // no frame.
        name.Format("frame_%d", static_cast<int>(i + 1));
        stream->BeginRecordOut(name.GetString());
        if (!source->Save((*frames)[i], stream, nullptr))
        {
            SetLastError(source->GetLastError());
            return FALSE;
        }
    }
    stream->EndCompositeOut();
    return TRUE;
}

// The temperatures argument is ignored: the frames themselves are written, and loading packs the
// pixels from them again.
BOOL CKaloTypeSuperFrame::Save(const CThermo* thermo, IOStream* stream, const double*)
{
    if (!thermo || !stream)
        return FALSE;
    return RunTypeOperation(*this, [&] { return SaveToStream(thermo, stream); });
}

BOOL CKaloTypeSuperFrame::Save(const CThermo* thermo, CFile& file, const double*)
{
    if (!thermo)
        return FALSE;
    return RunTypeOperation(*this,
                            [&]
                            {
                                COStreamBinary out(&file);
                                out.BeginRecordOut(kRecordName);
                                return SaveToStream(thermo, &out);
                            });
}

// Converts an area by letting each frame's type fill a buffer for the whole rectangle, then
// blending the buffers pixel by pixel. It works from the frames' own raw pixels, not from the
// packed ones. The output starts at the rectangle's top left corner and is in the current unit,
// without the step through kelvin that RawToSignal takes.
void CKaloTypeSuperFrame::RawToTemperature(const CThermo* thermo, double* out, int outStride, const RECT* rect)
{
    const int columns = std::max(0, int(rect->right - rect->left));
    const int rows = std::max(0, int(rect->bottom - rect->top));
    const auto* frames = FramesOf(thermo);
    const size_t count = frames ? std::min(frames->size(), size_t(kMaxFrames)) : 0;
    std::vector<std::vector<double>> values(count);
    double lo[kMaxFrames] = {}, hi[kMaxFrames] = {};
    for (size_t k = 0; k < count; ++k)
    {
        const CThermo* frame = (*frames)[k];
        // Rows in the buffer are at least as wide as both the frame and the rectangle. The
        // blending loop gets this stride back by dividing the buffer size by the number of rows.
        const int stride = std::max(frame ? frame->m_width : 0, columns);
        values[k].assign(static_cast<size_t>(stride) * rows, 0.0);
        if (!frame)
            continue;
        const CFrameView view(thermo, frame);
        if (view.Type() && frame->m_raw)
            view.Type()->RawToTemperature(view.Get(), values[k].data(), stride, rect);
        const CFrameRange range = FullRangeOf(frame);
        lo[k] = range.lo;
        hi[k] = range.hi;
    }
    double temperatures[kMaxFrames];
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < columns; ++x)
        {
            for (size_t k = 0; k < count; ++k)
            {
                const int stride = static_cast<int>(values[k].size() / std::max(rows, 1));
                temperatures[k] = values[k][static_cast<size_t>(y) * stride + x];
            }
            out[static_cast<size_t>(y) * outStride + x] =
                CombineSuperFrameTemperatures(temperatures, lo, hi, static_cast<int>(count));
        }
}

KaloConversion CKaloTypeSuperFrame::GetRawToSignal(const CThermo*)
{
    return RawToSignal;
}

KaloConversion CKaloTypeSuperFrame::GetSignalToTemperature(const CThermo*)
{
    return SignalToTemperature;
}

KaloConversion CKaloTypeSuperFrame::GetTemperatureToSignal(const CThermo*)
{
    return TemperatureToSignal;
}

KaloConversion CKaloTypeSuperFrame::GetSignalToRaw(const CThermo*)
{
    return SignalToRaw;
}

void CKaloTypeSuperFrame::GetExtensions(const CThermo*, CString* extensions, CString* defaultExtension)
{
    FixedExtensions("irsf", "irsf", extensions, defaultExtension);
}

// The signature is built from the leading record name, so it has to change together with what Save
// writes.
BOOL CKaloTypeSuperFrame::GetSignature(int* offset, int* length, int, CString* bytes)
{
    return LeadingRecordSignature(kRecordName, offset, length, bytes);
}

CKaloTypeSuperFrame& GetKaloTypeSuperFrame()
{
    // Created on the first call and shared from then on; C++ makes this initialization happen once
    // even when threads race for it.
    static CKaloTypeSuperFrame type;
    return type;
}

} // namespace quarnet
