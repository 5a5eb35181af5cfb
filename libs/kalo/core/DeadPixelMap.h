#pragma once
// Dead-pixel maps: for each camera serial number a file in a shared folder lists the detector
// pixels known to be dead, row by row as runs of columns; a loaded image of that camera has them
// replaced by a linear interpolation between the living neighbours.

#include "basalt/Persistent.h"
#include "win/String.h"
#include "win/Types.h"

#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace quarnet
{

class CThermo;

class CDeadPixelMap : public IPersistentStatic
{
public:
    // A run (first, last): the pixels first + 1 .. last of the row lie between the living
    // pixels first and last + 1.
    struct Run
    {
        WORD first;
        WORD last;
    };
    struct Row
    {
        WORD row;
        std::vector<Run> runs;
    };

    CString GetPersistID() const override { return "dp_enhance_map"; }
    void SaveImpl(IOStream* stream) const override;
    int LoadImpl(IIStream* stream, const CString& name) override;

    // Corrects the raw pixels of the thermogram. Rows and runs that do not lie inside the image
    // are left out.
    static void Apply(const CDeadPixelMap* map, CThermo* thermo);

    CString m_serialNumber;
    std::vector<Row> m_rows;
};

// The serial numbers that have a map in one folder, listed once; each map is loaded on its first
// lookup and kept.
class CDeadPixelMapRepository
{
public:
    explicit CDeadPixelMapRepository(const CString& folder);
    CDeadPixelMapRepository(const CDeadPixelMapRepository&) = delete;
    CDeadPixelMapRepository& operator=(const CDeadPixelMapRepository&) = delete;

    // Lists the folder's "*.dpm" files (names compared without regard to case).
    void LoadDeadPixelMaps();
    // The map of the serial number (upper-cased), loaded now when needed; null when there is none
    // or its file does not load (tried again next time).
    CDeadPixelMap* Find(const CString& serial);

    const CString& GetFolder() const { return m_folder; }

private:
    CString m_folder;
    std::mutex m_lock;
    std::map<CString, std::unique_ptr<CDeadPixelMap>> m_maps;
};

// The folder of the maps: the common-files folder, "Vantrel", "DPMs"; empty when there is no
// common-files folder.
CString GetDeadPixelMapFolder();
// The process-wide repository over GetDeadPixelMapFolder(), built on first use.
CDeadPixelMapRepository* GetDeadPixelMapRepository();
CDeadPixelMap* FindDeadPixelMap(CDeadPixelMapRepository* repository, const CString& serial);
// The map in the file, or null when the file cannot be read or is malformed.
CDeadPixelMap* LoadDeadPixelMap(const CString& path);

} // namespace quarnet
