/*
 * Corrects a recorded temperature image in three stages: a model number is chosen from the
 * camera's text and optics flags, its two tables come from a shared cache or are parsed from disk,
 * and each output pixel is interpolated at the position they give. The cache and the folder
 * setting are process-wide, each behind its own mutex; loading takes the folder's lock while
 * holding the cache's, so code must not nest them the other way round. Unusable tables end in a
 * count of 0, which leaves the image as it was.
 */
#include "kalo/formats/other/TestoDistortion.h"

#include "basalt/CSV.h"
#include "basalt/Utils.h"
#include "kalo/formats/other/TestoBlocks.h"
#include "win/Exception.h"
#include "win/File.h"

#include <charconv>
#include <cmath>
#include <map>
#include <mutex>

namespace quarnet
{

namespace
{

struct FolderSetting
{
    std::mutex lock;
    CString folder;
};

FolderSetting& Folder()
{
    static FolderSetting setting;
    return setting;
}

struct DistorsionCache
{
    std::mutex lock;
    std::map<int, CRefcountPtr<TestoRadialDistorsion::DistorsionData>> tables;
};

DistorsionCache& Cache()
{
    static DistorsionCache cache;
    return cache;
}

// Models without a name here, such as 3, 100 and 101, get no tables, so their images pass through
// unchanged.
const char* TableName(int model)
{
    switch (model)
    {
    case 0:
        return "t880";
    case 1:
        return "t881_t875";
    case 2:
        return "t882";
    default:
        return nullptr;
    }
}

bool Contains(const std::u16string& text, const char* digits)
{
    return text.find(std::u16string(digits, digits + std::char_traits<char>::length(digits))) != std::u16string::npos;
}

// A cell's number; false for anything else. Empty cells (a separator at the end of a row) are
// skipped by the caller.
bool ParseCell(const CString& cell, float& value)
{
    const char* begin = cell.GetString();
    const char* end = begin + cell.GetLength();
    if (begin != end && *begin == '+')
        ++begin;
    // std::from_chars takes no leading plus sign, hence the step above. The whole cell must be
    // used up: 1,5 stops at the comma and is rejected.
    const auto result = std::from_chars(begin, end, value);
    return result.ec == std::errc() && result.ptr == end;
}

} // namespace

CString GetTestoFolder()
{
    FolderSetting& setting = Folder();
    std::lock_guard<std::mutex> guard(setting.lock);
    if (!setting.folder.IsEmpty())
        return setting.folder;
    return GetPathToExe() + "/Testo";
}

void SetTestoFolder(const CString& folder)
{
    FolderSetting& setting = Folder();
    std::lock_guard<std::mutex> guard(setting.lock);
    setting.folder = folder;
}

// The texts are tested before the flags, so a matching text decides whatever the flags say. With
// flags 0xC0 and no matching text, 0x40 is tested first and the result is 1.
int SelectDistorsionModel(const std::u16string& modelText, unsigned opticsFlags)
{
    if (Contains(modelText, "870"))
        return 3;
    if (Contains(modelText, "885"))
        return 100;
    if (Contains(modelText, "890"))
        return 101;
    if (opticsFlags & 0x40)
        return 1;
    if (opticsFlags & 0x80)
        return 2;
    return 0;
}

size_t ReadDistorsionTable(const CString& path, std::vector<float>& table)
{
    // Marks where the new values begin, so that a failure drops them but keeps what the caller
    // already had in the vector.
    const size_t start = table.size();
    try
    {
        CCSV csv(";");
        csv.Open(path, CCSV::modeRead);
        std::vector<CString> cells;
        while (!csv.Eof())
        {
            cells.clear();
            csv.ReadLine(cells);
            for (const CString& cell : cells)
            {
                if (cell.IsEmpty())
                    continue;
                float value = 0;
                if (!ParseCell(cell, value))
                {
                    table.resize(start);
                    return 0;
                }
                table.push_back(value);
            }
        }
    }
    catch (CException* e)
    {
        e->Delete();
        table.resize(start);
        return 0;
    }
    catch (const std::bad_alloc&)
    {
        table.resize(start);
        return 0;
    }
    return table.size() - start;
}

size_t TestoRadialDistorsion::LoadTables(int model, CRefcountPtr<DistorsionData>& tables)
{
    DistorsionCache& cache = Cache();
    std::lock_guard<std::mutex> guard(cache.lock);
    const auto found = cache.tables.find(model);
    if (found != cache.tables.end())
    {
        tables = found->second;
        return tables->x.size();
    }
    const char* name = TableName(model);
    if (!name)
        return 0;
    CRefcountPtr<DistorsionData> data = new DistorsionData;
    // Set before the files are checked, so a caller must go by the returned count; a non-null
    // pointer does not mean usable tables.
    tables = data;
    const CString base = GetTestoFolder() + "/" + name;
    const CString xPath = base + "_x.txt", yPath = base + "_y.txt";
    CFileStatus status;
    if (!CFile::GetStatus(xPath, status) || !CFile::GetStatus(yPath, status))
        return 0;
    const size_t xCount = ReadDistorsionTable(xPath, data->x);
    const size_t yCount = ReadDistorsionTable(yPath, data->y);
    if (xCount == 0 || xCount != yCount)
        return 0;
    // Reached only with two non-empty tables of equal length. A failed attempt stores nothing, so
    // the next call tries the files again.
    cache.tables[model] = data;
    return xCount;
}

void TestoRadialDistorsion::ClearCacheForTests()
{
    DistorsionCache& cache = Cache();
    std::lock_guard<std::mutex> guard(cache.lock);
    cache.tables.clear();
}

void TestoRadialDistorsion::Apply(std::vector<float>& image) const
{
    if (m_width <= 0 || m_height <= 0 || image.size() != static_cast<size_t>(m_width) * static_cast<size_t>(m_height))
        return;
    CRefcountPtr<DistorsionData> tables;
    // The equal lengths checked on loading and this comparison keep every index in the loop below
    // inside both tables.
    if (LoadTables(m_model, tables) != image.size())
        return;
    std::vector<float> output(image.size());
    for (size_t i = 0; i < image.size(); ++i)
        output[i] = Sample(image.data(), tables->x[i], tables->y[i]);
    image.swap(output);
}

float TestoRadialDistorsion::Sample(const float* image, float x, float y) const
{
    // Each neighbour's index limited to the image; NaN positions end up at 0.
    auto limit = [](double v, int size)
    {
        if (!(v > 0))
            return 0;
        // Compared before the cast, because converting a double beyond int's range is undefined.
        if (v >= size - 1)
            return size - 1;
        return static_cast<int>(v);
    };
    const int x0 = limit(std::floor(x), m_width), x1 = limit(std::ceil(x), m_width);
    const int y0 = limit(std::floor(y), m_height), y1 = limit(std::ceil(y), m_height);
    // Weights of the left column and the upper row: x = 2.25 gives columns 2 and 3 and dx = 0.75,
    // so p00 counts 0.75 and p10 counts 0.25.
    const double dx = static_cast<float>(static_cast<float>(x1) - x);
    const double dy = static_cast<float>(static_cast<float>(y1) - y);
    auto pixel = [&](int c, int r) { return image[static_cast<size_t>(r) * m_width + c]; };
    const float p00 = pixel(x0, y0), p10 = pixel(x1, y0), p01 = pixel(x0, y1), p11 = pixel(x1, y1);
    const float nearest = dx > 0.5 ? (dy > 0.5 ? p00 : p01) : (dy > 0.5 ? p10 : p11);
    // A marker blended with real temperatures would become a false reading, so one marked
    // neighbour is enough to take the closest pixel unmixed.
    if (TestoPixelCode(p00) || TestoPixelCode(p10) || TestoPixelCode(p01) || TestoPixelCode(p11))
        return nearest;
    // On a whole position or past the border both columns coincide and dx may be 0 or negative, so
    // the pixel is taken without weights.
    const double row0 = x0 == x1 ? p00 : p10 * (1 - dx) + p00 * dx;
    const double row1 = x0 == x1 ? p01 : p11 * (1 - dx) + p01 * dx;
    const double result = y0 == y1 ? row0 : (1 - dy) * row1 + dy * row0;
    if (std::isnan(result))
        return nearest;
    return static_cast<float>(result);
}

} // namespace quarnet
