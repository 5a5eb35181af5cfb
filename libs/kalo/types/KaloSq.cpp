/*
 * Gives a sequence its title and frame interval, finds the factory that can read a path, and keeps
 * a calibration record so that it can be loaded into its type again. A factory is accepted only
 * after it has loaded a first frame that names a camera. For calibrations, Keep copies the record
 * into memory and loads it once; Apply later rewinds that copy and loads it again, and does
 * nothing when no record was kept.
 */
#include "kalo/types/KaloSq.h"

#include "basalt/StreamMemory.h"
#include "basalt/Utils.h"
#include "kalo/core/Thermo.h"
#include "kalo/types/KaloType.h"
#include "win/Exception.h"

#include <cmath>
#include <map>

namespace quarnet
{

const CString& CKaloSq::GetTitle()
{
    if (m_title.IsEmpty())
    {
        CString name;
        SplitPath2(m_path, nullptr, &name, 0);
        // Only the last dot counts, so "run.01.seq" becomes "run.01".
        const int dot = name.ReverseFind('.');
        m_title = dot >= 0 ? name.Left(dot) : name;
    }
    return m_title;
}

double CKaloSq::GetFrameInterval()
{
    const size_t n = GetFrameCount();
    if (n < 2)
        return 0.0;
    // The near frame lies a tenth of the way in, but at least one frame from the start: 50 frames
    // give 5, and 15 give 1. That keeps the division below away from 0.
    size_t k = n / 10;
    if (k < 2)
        k = 1;
    CRefcountPtr<CThermo> first = CThermo::Create();
    CRefcountPtr<CThermo> kth = CThermo::Create();
    CRefcountPtr<CThermo> last = CThermo::Create();
    ReadFrame(0, first, 0);
    ReadFrame(k, kth, 0);
    ReadFrame(n - 1, last, 0);
    const double t0 = first->m_dateTime;
    const double e1 = std::fabs(kth->m_dateTime - t0) / double(k);
    const double e2 = std::fabs(last->m_dateTime - t0) / double(n - 1);
    // The smaller estimate that is not 0; the one over the whole file when the first is 0.
    const double days = (e1 == 0.0 || (e1 > e2 && e2 != 0.0)) ? e2 : e1;
    // Frame times count in days, so a step of 0.00001 becomes 864 milliseconds. The floor of 2
    // also covers frames that all carry the same time; 0 is returned only for fewer than two
    // frames.
    const double milliseconds = days * 60 * 60 * 24 * 1000;
    return milliseconds > 2.0 ? milliseconds : 2.0;
}

CString RemovedWhileRecordedText(const CString& path, size_t frames)
{
    CString text;
    text.Format("%s was removed while it was recorded; its %zu frames are lost", path.GetString(), frames);
    return text;
}

CString CKaloSqManager::EnumExtensions()
{
    CString text;
    ForEachRegistered<CKaloSq::factory>(
        [&](CKaloSq::factory* factory)
        {
            if (!text.IsEmpty())
                text += ";";
            text += "*." + factory->GetExtension();
        });
    return text;
}

CKaloSq::factory* CKaloSqManager::IsSequence(const CString& path)
{
    CString extension;
    SplitName2(path, nullptr, &extension);
    CKaloSq::factory* found = nullptr;
    ForEachRegistered<CKaloSq::factory>(
        [&](CKaloSq::factory* factory)
        {
            if (found)
                return;
            try
            {
                // The extension is compared first, so the factory looks at the file only when it
                // matches.
                if (extension.CompareNoCase(factory->GetExtension()) != 0 || !factory->IsSequenceFile(path))
                    return;
                // A first frame without a camera means the factory does not really read the file.
                CRefcountPtr<CThermo> thermo = CThermo::Create();
                factory->LoadFirstFrame(path, thermo, 0);
                if (thermo->m_cameraId != 0)
                    found = factory;
            }
            catch (CException* e)
            {
                // One factory's failure only rules out that factory, and the walk goes on with the
                // next.
                e->Delete();
            }
            catch (const std::bad_alloc&)
            {
            }
        });
    return found;
}

CKaloSqCalibration::CKaloSqCalibration() = default;
CKaloSqCalibration::~CKaloSqCalibration() = default;

std::recursive_mutex& CKaloSqCalibration::TypeLock(CKaloType* type)
{
    static std::mutex mapLock;
    static std::map<CKaloType*, std::unique_ptr<std::recursive_mutex>> locks;
    std::lock_guard<std::mutex> guard(mapLock);
    // Entries are never erased and each mutex is held by pointer, so the returned reference stays
    // valid after the map's own lock is released and as the map grows.
    std::unique_ptr<std::recursive_mutex>& lock = locks[type];
    if (!lock)
        lock = std::make_unique<std::recursive_mutex>();
    return *lock;
}

BOOL CKaloSqCalibration::Keep(CKaloType* type, const CString& recordName, IIStream* stream)
{
    // The copy is finished in a local before any member changes, so an exception while copying
    // leaves the earlier record in place.
    auto record = std::make_unique<CStreamMemory>();
    CopyRecord(recordName, stream, record.get());
    // Read back under the name of the file it came from, whose frames are read later: a type may
    // key what its calibration registers by the stream's path (the IRDx calculators are).
    record->SetPath(stream->GetPath());
    m_type = type;
    m_name = recordName;
    m_record = std::move(record);
    std::lock_guard<std::recursive_mutex> lock(TypeLock(type));
    m_record->SeekBegin();
    CString name;
    m_record->BeginRecordIn(name);
    return type->LoadCalibration(m_record.get());
}

void CKaloSqCalibration::Apply()
{
    if (!m_record)
        return;
    // Each load moves the read position, so the copy is rewound and its record opened anew every
    // time.
    m_record->SeekBegin();
    CString name;
    m_record->Check(m_record->BeginRecordIn(name));
    m_type->LoadCalibration(m_record.get());
}

} // namespace quarnet
