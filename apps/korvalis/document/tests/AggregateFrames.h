#pragma once
// Frames for aggregation tests: each loads a small thermogram with the given raw pixels (or fails
// to load), and answers its image type id and flags.

#include "kalo/core/PreloadImage.h"
#include "kalo/core/Thermo.h"

#include <algorithm>
#include <vector>

namespace quarnet::testing
{
class PixelFrame : public CPreloadImage
{
public:
    PixelFrame(const CString& name, int width, int height, std::vector<WORD> raw, int typeId = 0, unsigned flags = 0)
        : m_name(name), m_width(width), m_height(height), m_raw(std::move(raw)), m_typeId(typeId), m_flags(flags)
    {
    }
    // A frame of one value everywhere; an empty value list makes an unreadable frame.
    static CRefcountPtr<CPreloadImage> Flat(const CString& name, WORD value, int width = 4, int height = 3,
                                            int typeId = 0, unsigned flags = 0)
    {
        return CRefcountPtr<CPreloadImage>(new PixelFrame(
            name, width, height, std::vector<WORD>(static_cast<size_t>(width) * height, value), typeId, flags));
    }
    static CRefcountPtr<CPreloadImage> Unreadable(const CString& name)
    {
        return CRefcountPtr<CPreloadImage>(new PixelFrame(name, 4, 3, {}));
    }

    CString GetPreImageClassId() override { return "sequence"; }
    int IsValid() override { return 1; }
    int LoadThermo(CThermo* thermo, unsigned) override
    {
        ++loads;
        if (m_raw.empty())
        {
            SetLastError(CString("cannot load"));
            return 0;
        }
        thermo->m_width = m_width;
        thermo->m_height = m_height;
        thermo->m_typeId = m_typeId;
        std::snprintf(thermo->m_fileTitle, sizeof(thermo->m_fileTitle), "%s", m_name.GetString());
        if (!thermo->AllocRawData())
            return 0;
        std::copy(m_raw.begin(), m_raw.end(), thermo->m_raw);
        // Extremes a reader might leave behind; a combination must not keep them.
        thermo->m_rawMin = 7;
        thermo->m_rawMax = 9;
        return 1;
    }
    CSize GetSize() override { return CSize(m_width, m_height); }
    PreloadImageInfo GetInfo() override
    {
        PreloadImageInfo info;
        info.typeId = m_typeId;
        info.flags = m_flags;
        return info;
    }
    CString GetPath(int* isFile = nullptr) override
    {
        if (isFile)
            *isFile = 0;
        return CString("*") + m_name;
    }
    CString GetStoragePath(int* isFile = nullptr) override { return GetPath(isFile); }
    CString GetFileName() override { return m_name; }
    DATE GetDateTime() override { return 0; }
    const CThermo* GetHeader() override { return nullptr; }
    int HasAnnex() override { return 0; }
    int IsReserved() override { return 0; }

    int loads = 0;

private:
    CString m_name;
    int m_width;
    int m_height;
    std::vector<WORD> m_raw;
    int m_typeId;
    unsigned m_flags;
};
} // namespace quarnet::testing
