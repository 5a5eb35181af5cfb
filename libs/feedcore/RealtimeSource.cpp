/*
 * Restarts, queries and destroys sources on behalf of a host. Buffers kept for a source sit in one
 * process-wide table under the source's address, guarded by a lock, until Destroy deletes that
 * source and lets them go. The two queries treat a refused or wrongly typed answer as no answer.
 */
#include "feedcore/RealtimeSource.h"

#include "com/Bstr.h"
#include "com/Variant.h"

#include <map>
#include <mutex>
#include <vector>

namespace quarnet
{
int ThermoImageSource::IsConnectedToCamera(const ThermoSourceSettings&) const
{
    return IsConnected();
}

namespace
{
// Buffers given back with their sources; never destroyed itself, so a source destroyed late in
// the program's exit still finds it.
struct KeptBuffers
{
    std::mutex lock;
    // A multimap, since one source may have several buffers kept; the pointer serves only as a key
    // and is never followed.
    std::multimap<const ThermoImageSource*, std::shared_ptr<ThermoWriteBuffer>> buffers;
};

KeptBuffers& GetKeptBuffers()
{
    static KeptBuffers* kept = new KeptBuffers;
    return *kept;
}
} // namespace

void KeepBufferUntilDestroyed(ThermoImageSource* source, std::shared_ptr<ThermoWriteBuffer> buffer)
{
    if (!source || !buffer)
        return;
    KeptBuffers& kept = GetKeptBuffers();
    std::lock_guard<std::mutex> guard(kept.lock);
    kept.buffers.emplace(source, std::move(buffer));
}

void Destroy(ThermoImageSource*& source)
{
    ThermoImageSource* doomed = source;
    source = nullptr;
    delete doomed;
    if (!doomed)
        return;
    // Released outside the lock, after the source that could write into them.
    std::vector<std::shared_ptr<ThermoWriteBuffer>> released;
    KeptBuffers& kept = GetKeptBuffers();
    // The vector is declared before this guard and so destroyed after it: the lock is already
    // given up when the buffers go.
    std::lock_guard<std::mutex> guard(kept.lock);
    auto [first, last] = kept.buffers.equal_range(doomed);
    for (auto it = first; it != last; ++it)
        released.push_back(std::move(it->second));
    kept.buffers.erase(first, last);
}

int Reconnect(ThermoImageSource* source, ThermoImageSourceId /*id*/, const ThermoSourceSettings& settings,
              ThermoWriteBuffer* buffer)
{
    if (!source || !buffer)
        return 0;
    source->Stop();
    source->Disconnect();
    // Nothing is rolled back: after a refused Connect the source stays stopped and disconnected.
    if (!source->Connect(settings, 0))
        return 0;
    return source->Start(buffer) ? 1 : 0;
}

CString GetConnectedImagerName(ThermoImageSource* source)
{
    CString name;
    if (!source)
        return name;
    VARIANT answer;
    VariantInit(&answer);
    if (source->GetInfo(e_TISP_ConnectedName, &answer) && answer.vt == VT_BSTR)
        com::BstrToText(answer.bstrVal, &name);
    // Comes last because it frees the string the answer owns.
    VariantClear(&answer);
    return name;
}

bool GetSourceBoolProperty(ThermoImageSource* source, e_ThermoImageSourceProperty property)
{
    if (!source)
        return false;
    VARIANT answer;
    VariantInit(&answer);
    // The type is checked before the union is read, and a boolVal of 1 is not VARIANT_TRUE (-1),
    // so it reads as false.
    const bool yes = source->GetInfo(property, &answer) && answer.vt == VT_BOOL && answer.boolVal == VARIANT_TRUE;
    VariantClear(&answer);
    return yes;
}
} // namespace quarnet
