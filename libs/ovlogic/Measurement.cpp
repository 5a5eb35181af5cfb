#include "ovlogic/Measurement.h"

#include "kalo/core/KaloVisualLayerInfo.h"
#include "kalo/core/Thermo.h"
#include "kalo/types/Kalo.h"
#include "ovlogic/LegacyNotations.h"
#include "ovlogic/OvKaloImageInfo.h"
#include "ovlogic/OvShape.h"
#include "ovlogic/OvShapeFile.h"

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <fstream>

namespace quarnet
{
struct CMeasurement::Data
{
    CRefcountPtr<CThermo> thermo;
    // Whether loading was tried since the last Reload (a damaged file is not read on every paint).
    bool tried = false;
    std::unique_ptr<COvKaloImageInfo> info;
    CLegacyNotations notations;
    // The shapes as last saved or loaded (CancelChanges goes back to them).
    std::vector<COvShapePtr> saved;
    bool shapesLoaded = false;
    // How the photo lies over the infrared image, for images that bring one.
    CKaloVisualLayerInfo visual;
    // Quarter turns clockwise: as shown, and as last saved (-1: not read yet).
    int rotation = 0;
    int savedRotation = -1;
};

namespace
{
const char* const kMeasurementRotationSuffix = ".ovrotation";

// The quarter turns stored beside an image: 0 when there is no such file or it holds no turn.
int ReadMeasurementRotation(const CString& imagePath)
{
    std::ifstream in(std::filesystem::path((imagePath + kMeasurementRotationSuffix).GetString()));
    int turns = 0;
    if (!(in >> turns) || turns < 0 || turns > 3)
        return 0;
    return turns;
}

// Writes the turns beside the image (written beside and renamed over); no turn removes the file.
bool WriteMeasurementRotation(const CString& imagePath, int turns)
{
    const std::filesystem::path file((imagePath + kMeasurementRotationSuffix).GetString());
    std::error_code error;
    if (turns == 0)
    {
        std::filesystem::remove(file, error);
        return !error;
    }
    std::filesystem::path temp = file;
    temp += ".tmp";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out << turns << '\n';
        out.flush();
        if (!out)
        {
            out.close();
            std::filesystem::remove(temp, error);
            return false;
        }
    }
    std::filesystem::rename(temp, file, error);
    if (error)
        std::filesystem::remove(temp, error);
    return !error;
}
} // namespace

CMeasurement::CMeasurement(const CString& path)
    : m_path(path), m_data(std::make_unique<Data>()), m_shapes(std::make_unique<COvShapeCollection>())
{
}

CMeasurement::~CMeasurement() = default;

CString CMeasurement::GetDisplayName() const
{
    const int slash = std::max(m_path.ReverseFind('/'), m_path.ReverseFind('\\'));
    return slash < 0 ? m_path : m_path.Mid(slash + 1);
}

BOOL CMeasurement::LoadImage()
{
    if (m_data->thermo)
        return TRUE;
    if (m_data->tried)
        return FALSE;
    m_data->tried = true;
    CRefcountPtr<CThermo> thermo = CThermo::Create();
    CString error;
    if (m_path.IsEmpty() || !CKalo::Load(thermo, m_path, CKalo::lfPixels, &error, nullptr) || !thermo->IsValidImage())
    {
        m_loadError = error.IsEmpty() ? CString("The image cannot be read.") : error;
        return FALSE;
    }
    m_loadError.Empty();
    m_data->thermo = thermo;
    LoadShapes();
    for (PersistMeasurementEventSink* sink : std::vector<PersistMeasurementEventSink*>(m_sinks))
        if (sink)
            sink->OnMeasurementEvent(this, 1);
    return TRUE;
}

BOOL CMeasurement::Reload()
{
    m_data->thermo = nullptr;
    m_data->tried = false;
    m_data->info.reset();
    return LoadImage();
}

BOOL CMeasurement::IsLoaded() const
{
    return m_data->thermo != nullptr;
}

CThermo* CMeasurement::GetThermo() const
{
    return m_data->thermo;
}

void CMeasurement::SetThermo(CThermo* thermo)
{
    m_data->thermo = thermo;
    m_data->tried = true;
    m_data->info.reset();
    m_loadError = thermo ? CString() : CString("The image cannot be read.");
}

int CMeasurement::GetWidth() const
{
    return m_data->thermo ? m_data->thermo->m_width : 0;
}

int CMeasurement::GetHeight() const
{
    return m_data->thermo ? m_data->thermo->m_height : 0;
}

bool CMeasurement::GetTemperatureAt(int x, int y, double& value) const
{
    const CThermo* thermo = m_data->thermo;
    if (!thermo || x < 0 || y < 0 || x >= thermo->m_width || y >= thermo->m_height)
        return false;
    value = thermo->GetPixelValueT_Work(x, y);
    return true;
}

COvKaloImageInfo* CMeasurement::KaloImageInfo()
{
    if (!m_data->thermo)
        return nullptr;
    if (!m_data->info)
        m_data->info = std::make_unique<COvKaloImageInfo>(*this);
    return m_data->info.get();
}

CKaloVisualLayerInfo* CMeasurement::GetVisualLayerInfo() const
{
    // The layer counts only where the file brought a photo to lay over the infrared image.
    const CThermo* thermo = m_data->thermo;
    if (!thermo || (thermo->m_visual == nullptr && (thermo->m_presence & CThermo::pfVisualImage) == 0))
        return nullptr;
    return &m_data->visual;
}

CLegacyNotations& CMeasurement::GetNotations()
{
    return m_data->notations;
}

void CMeasurement::SignalShapes(const MeasurementShapeEvent& event)
{
    for (PersistMeasurementEventSink* sink : std::vector<PersistMeasurementEventSink*>(m_sinks))
        if (sink && std::find(m_sinks.begin(), m_sinks.end(), sink) != m_sinks.end())
            sink->OnShapeEvent(this, event);
}

void CMeasurement::SignalPalette(int kind)
{
    for (PersistMeasurementEventSink* sink : std::vector<PersistMeasurementEventSink*>(m_sinks))
        if (sink && std::find(m_sinks.begin(), m_sinks.end(), sink) != m_sinks.end())
            sink->OnPaletteEvent(this, kind);
}

void CMeasurement::AddSink(PersistMeasurementEventSink* sink)
{
    if (sink && std::find(m_sinks.begin(), m_sinks.end(), sink) == m_sinks.end())
        m_sinks.push_back(sink);
}

void CMeasurement::RemoveSink(PersistMeasurementEventSink* sink)
{
    m_sinks.erase(std::remove(m_sinks.begin(), m_sinks.end(), sink), m_sinks.end());
}

COvShapePtr CMeasurement::AddShape(COvShapePtr shape)
{
    if (!shape)
        return nullptr;
    m_shapes->Add(shape);
    m_modified = TRUE;
    const int position = m_shapes->IndexOf(shape->GetId());
    // The history holds the shape object itself: undo takes it out, redo puts it back.
    m_undo.Add({"Add Shape",
                [this, shape]
                {
                    if (m_shapes->Remove(shape->GetId()) >= 0)
                        SignalShapes({MeasurementShapeEvent::kindRemoved, 0, {shape}});
                    m_modified = TRUE;
                },
                [this, shape, position]
                {
                    m_shapes->Insert(shape, position);
                    SignalShapes({MeasurementShapeEvent::kindAdded, 0, {shape}});
                    m_modified = TRUE;
                }});
    SignalShapes({MeasurementShapeEvent::kindAdded, 0, {shape}});
    return shape;
}

BOOL CMeasurement::DeleteShapes(const std::vector<COvShapePtr>& shapes)
{
    std::vector<std::pair<COvShapePtr, int>> removed;
    for (const COvShapePtr& shape : shapes)
    {
        if (!shape)
            continue;
        const int position = m_shapes->Remove(shape->GetId());
        if (position >= 0)
            removed.emplace_back(shape, position);
    }
    if (removed.empty())
        return FALSE;
    m_modified = TRUE;
    std::vector<COvShapePtr> gone;
    for (const auto& entry : removed)
        gone.push_back(entry.first);
    m_undo.Add({"Delete Shapes",
                [this, removed, gone]
                {
                    // Back in the reverse order, so each lands at the position it had.
                    for (auto it = removed.rbegin(); it != removed.rend(); ++it)
                        m_shapes->Insert(it->first, it->second);
                    SignalShapes({MeasurementShapeEvent::kindAdded, 0, gone});
                    m_modified = TRUE;
                },
                [this, gone]
                {
                    for (const COvShapePtr& shape : gone)
                        m_shapes->Remove(shape->GetId());
                    SignalShapes({MeasurementShapeEvent::kindRemoved, 0, gone});
                    m_modified = TRUE;
                }});
    SignalShapes({MeasurementShapeEvent::kindRemoved, 0, gone});
    return TRUE;
}

void CMeasurement::ShapeChanged(const COvShapePtr& before, const COvShapePtr& after, int detail)
{
    if (!after)
        return;
    m_modified = TRUE;
    if (before)
    {
        const COvShapePtr oldCopy = before->Clone();
        const COvShapePtr newCopy = after->Clone();
        m_undo.Add({"Change Shape",
                    [this, oldCopy, detail]
                    {
                        if (COvShapePtr now = m_shapes->Find(oldCopy->GetId()))
                        {
                            now->CopyFrom(*oldCopy);
                            m_shapes->NotifyChanged(now, detail);
                            SignalShapes({MeasurementShapeEvent::kindChanged, detail, {now}});
                        }
                    },
                    [this, newCopy, detail]
                    {
                        if (COvShapePtr now = m_shapes->Find(newCopy->GetId()))
                        {
                            now->CopyFrom(*newCopy);
                            m_shapes->NotifyChanged(now, detail);
                            SignalShapes({MeasurementShapeEvent::kindChanged, detail, {now}});
                        }
                    }});
    }
    m_shapes->NotifyChanged(after, detail);
    SignalShapes({MeasurementShapeEvent::kindChanged, detail, {after}});
}

int CMeasurement::GetRotation() const
{
    if (m_data->savedRotation < 0)
    {
        m_data->savedRotation = m_path.IsEmpty() ? 0 : ReadMeasurementRotation(m_path);
        m_data->rotation = m_data->savedRotation;
    }
    return m_data->rotation;
}

void CMeasurement::Rotate(BOOL counterClockwise)
{
    m_data->rotation = (GetRotation() + (counterClockwise ? 3 : 1)) % 4;
    m_modified = TRUE;
}

void CMeasurement::CancelChanges()
{
    if (m_data->savedRotation >= 0)
        m_data->rotation = m_data->savedRotation;
    m_shapes->RemoveAll();
    for (const COvShapePtr& shape : m_data->saved)
        m_shapes->Insert(shape->Clone(), m_shapes->GetCount());
    m_undo.Clear();
    m_modified = FALSE;
    SignalShapes({MeasurementShapeEvent::kindReset, 0, {}});
}

BOOL CMeasurement::LoadShapes()
{
    if (m_data->shapesLoaded)
        return TRUE;
    m_data->shapesLoaded = true;
    std::vector<COvShapePtr> shapes;
    if (!ReadShapeFile(m_path + kShapeFileSuffix, shapes, GetWidth(), GetHeight()))
        return FALSE;
    m_data->saved.clear();
    for (const COvShapePtr& shape : shapes)
    {
        m_shapes->Insert(shape, m_shapes->GetCount());
        m_data->saved.push_back(shape->Clone());
    }
    if (!shapes.empty())
        SignalShapes({MeasurementShapeEvent::kindReset, 0, {}});
    return TRUE;
}

BOOL CMeasurement::Save()
{
    if (!WriteShapeFile(m_path + kShapeFileSuffix, m_shapes->GetShapes()))
        return FALSE;
    if (m_data->savedRotation >= 0 && m_data->rotation != m_data->savedRotation)
    {
        if (!WriteMeasurementRotation(m_path, m_data->rotation))
            return FALSE;
        m_data->savedRotation = m_data->rotation;
    }
    m_data->saved.clear();
    for (const COvShapePtr& shape : m_shapes->GetShapes())
        m_data->saved.push_back(shape->Clone());
    m_modified = FALSE;
    return TRUE;
}

// --- the list ---

void MeasurementList::Reindex()
{
    m_index.clear();
    for (size_t i = 0; i < m_items.size(); ++i)
        m_index.emplace(m_items[i]->GetPath().str(), i);
}

void MeasurementList::Clear()
{
    m_items.clear();
    m_index.clear();
}

void MeasurementList::Assign(std::vector<CMeasurementPtr> items)
{
    // Listeners hear of the measurements that left, so that nothing shows a stale one.
    std::vector<PersistMeasurement*> gone;
    for (const CMeasurementPtr& old : m_items)
        if (std::find(items.begin(), items.end(), old) == items.end())
            gone.push_back(old.get());
    const std::vector<CMeasurementPtr> keep = m_items; // alive until the listeners are told
    m_items = std::move(items);
    Reindex();
    if (!gone.empty())
        for (MeasurementListEventSink* sink : std::vector<MeasurementListEventSink*>(m_sinks))
            if (sink && std::find(m_sinks.begin(), m_sinks.end(), sink) != m_sinks.end())
                sink->OnObjectsEvent(this, 1, gone);
    if (!gone.empty() || keep.size() != m_items.size())
        SignalChanged();
}

CMeasurementPtr MeasurementList::Add(const CString& path)
{
    if (CMeasurementPtr found = Find(path))
        return found;
    m_items.push_back(std::make_shared<CMeasurement>(path));
    m_index.emplace(path.str(), m_items.size() - 1);
    return m_items.back();
}

CMeasurementPtr MeasurementList::Find(const CString& path) const
{
    const auto it = m_index.find(path.str());
    return it == m_index.end() ? nullptr : m_items[it->second];
}

BOOL MeasurementList::Remove(const CString& path)
{
    const auto it = m_index.find(path.str());
    if (it == m_index.end())
        return FALSE;
    const CMeasurementPtr gone = m_items[it->second];
    m_items.erase(m_items.begin() + static_cast<std::ptrdiff_t>(it->second));
    Reindex();
    for (MeasurementListEventSink* sink : std::vector<MeasurementListEventSink*>(m_sinks))
        if (sink && std::find(m_sinks.begin(), m_sinks.end(), sink) != m_sinks.end())
            sink->OnObjectsEvent(this, 1, {gone.get()});
    SignalChanged();
    return TRUE;
}

BOOL MeasurementList::Contains(const CMeasurement* measurement) const
{
    return std::any_of(m_items.begin(), m_items.end(),
                       [measurement](const CMeasurementPtr& m) { return m.get() == measurement; });
}

void MeasurementList::SetSorter(IMeasurementSorterPtr sorter)
{
    m_sorter = std::move(sorter);
}

std::vector<CMeasurementPtr> MeasurementList::GetSortedList() const
{
    std::vector<CMeasurementPtr> sorted = m_items;
    if (m_sorter)
        m_sorter->Sort(sorted);
    return sorted;
}

BOOL MeasurementList::IsModified() const
{
    return std::any_of(m_items.begin(), m_items.end(), [](const CMeasurementPtr& m) { return m->IsModified(); });
}

void MeasurementList::AddSink(MeasurementListEventSink* sink)
{
    if (sink && std::find(m_sinks.begin(), m_sinks.end(), sink) == m_sinks.end())
        m_sinks.push_back(sink);
}

void MeasurementList::RemoveSink(MeasurementListEventSink* sink)
{
    m_sinks.erase(std::remove(m_sinks.begin(), m_sinks.end(), sink), m_sinks.end());
}

void MeasurementList::SignalShown(PersistMeasurement* image, CMeasurement* measurement, int flag)
{
    for (MeasurementListEventSink* sink : std::vector<MeasurementListEventSink*>(m_sinks))
        if (sink && std::find(m_sinks.begin(), m_sinks.end(), sink) != m_sinks.end())
            sink->OnMeasurementShown(this, image, measurement, flag);
}

void MeasurementList::SignalChanged()
{
    for (MeasurementListEventSink* sink : std::vector<MeasurementListEventSink*>(m_sinks))
        if (sink && std::find(m_sinks.begin(), m_sinks.end(), sink) != m_sinks.end())
            sink->OnListChanged(this);
}
} // namespace quarnet
