#pragma once
// Lens distortion of Testo float temperature images: the image is resampled through a pair of
// remapping tables of the camera model (for every output pixel, the column and row to sample in
// the recorded image). The tables are text files in the "Testo" folder beside the program, read
// once per model and kept for the rest of the run.

#include "basalt/RefCount.h"
#include "win/String.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace quarnet
{

// The folder of the Testo tables and optional libraries: "Testo" beside the program unless a
// test has pointed it elsewhere (before the first use).
CString GetTestoFolder();
void SetTestoFolder(const CString& folder);

// The model number of a camera model text and the optics flags of the optics block.
int SelectDistorsionModel(const std::u16string& modelText, unsigned opticsFlags);

// Appends every cell of a ';'-separated table file as a number; the count appended, 0 when the
// file cannot be read or a cell is not a number.
size_t ReadDistorsionTable(const CString& path, std::vector<float>& table);

class TestoRadialDistorsion
{
public:
    struct DistorsionData : public IRefCounterT<CRefCountMultiThreadModel>
    {
        std::vector<float> x; // source column of every output pixel
        std::vector<float> y; // source row
    };

    TestoRadialDistorsion(int model, int height, int width) : m_model(model), m_height(height), m_width(width) {}

    int Model() const { return m_model; }
    int Height() const { return m_height; }
    int Width() const { return m_width; }

    // The tables of a model, read on the first request that finds both files of equal length;
    // the length, 0 when there are none (nothing is cached then).
    static size_t LoadTables(int model, CRefcountPtr<DistorsionData>& tables);
    // Corrects the image in place, or leaves it unchanged when there are no tables of its size.
    void Apply(std::vector<float>& image) const;
    float Sample(const float* image, float x, float y) const;

    // Forgets every cached table (tests that replace the table files).
    static void ClearCacheForTests();

private:
    int m_model;
    int m_height;
    int m_width;
};

} // namespace quarnet
