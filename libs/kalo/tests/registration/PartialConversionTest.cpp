// Converting part of an image: every family's slots 17 and 18 write the rectangle's top-left pixel
// to the output's first element, rows apart by the output stride, with the values the whole-image
// conversion gives those pixels. The images are the seed files of the readers' fuzz corpora, loaded
// through the registry as a host loads them.
#include "kalo/core/Thermo.h"
#include "kalo/types/Kalo.h"
#include "kalo/types/KaloType.h"
#include "testsupport/ByteBuilder.h"
#include "testsupport/TempRoot.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace quarnet
{
namespace
{

struct SeedRow
{
    ETPicFileType id;
    const char* corpus; // folder of libs/kalo/fuzz/corpus
    const char* seed;
    const char* extension;
};

const SeedRow kSeeds[] = {
    {1, "tvs100", "wrapped_6x4", "100"},
    {7, "avio_iri", "f30", "iri"},
    {202, "avio_iri", "sample", "zvkample"},
    {3, "avio_tvs8500", "six_by_four", "iri"},
    {4, "tvs2000", "wrapped_8x6", "200"},
    {5, "lsf", "rows_4x3", "lsf"},
    {6, "grey_picture", "known.bmp", "bmp"},
    {8, "tvs2000i", "plain_256x200", "200i"},
    {10, "tcr_brisavo_file", "brisavo_80x60_extension", "tc2"},
    {11, "lumivar_pgm", "160x120", "pgm"},
    {13, "irdx", "odd_width", "irdx"},
    {15, "sat1", "standard", "sat"},
    {16, "sat2", "code3", "sat"},
    {17, "nec_sit", "model_9100_4x3", "sit"},
    {20, "flir_aff", "6x4_little_endian", "img"},
    {21, "flir_fff", "plain_4x3", "fff"},
    {23, "irb", "single", "irb"},
    {24, "testo_t880", "3x2_parameters", "bmt"},
    {25, "tcr_vomtar", "small_annotated", "tc2"},
    {26, "zynus", "small", "ziv"},
    {28, "tcr_ostrane", "ostrane_6x5", "tc2"},
    {29, "irisys", "kind1", "iri"},
    {30, "sbf", "little_endian", "img"},
    {31, "tcr_delcaro", "delcaro_7x5", "tc2"},
    {32, "testo_t890", "4x3_all_blocks", "bmt"},
    {33, "optris", "planck", "optris"},
    {34, "sat_jpeg", "photo", "satm"},
    {35, "optris_tiff", "sixteen_bits", "tiff"},
    {36, "tcr_viroka", "picture", "tc2"},
    {200, "emissivity_map", "v2_2x2", "emf"},
};

bool Same(double a, double b)
{
    return a == b || (std::isnan(a) && std::isnan(b));
}

// Converts the rectangle into a buffer of exactly its size (so that a write at whole-image
// positions lands outside it) and compares every value with the whole image's.
void ExpectRectangleMatches(const char* what, const std::vector<double>& whole, int width, const RECT& rect,
                            const std::function<void(double*, int, const RECT*)>& convert)
{
    const int columns = rect.right - rect.left, rows = rect.bottom - rect.top;
    std::vector<double> part(static_cast<size_t>(columns) * static_cast<size_t>(rows), -12345.0);
    convert(part.data(), columns, &rect);
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < columns; ++x)
        {
            const double expected = whole[static_cast<size_t>(rect.top + y) * width + (rect.left + x)];
            const double got = part[static_cast<size_t>(y) * columns + x];
            EXPECT_TRUE(Same(got, expected)) << what << " pixel (" << rect.left + x << ", " << rect.top + y
                                             << "): " << got << " against " << expected;
        }
}

CRefcountPtr<CThermo> LoadWith(ETPicFileType id, const CString& path)
{
    CKaloType* type = CKalo::GetType(id);
    auto thermo = CThermo::Create();
    if (!type || !type->Load(thermo, path, CKaloType::lfPixels))
    {
        ADD_FAILURE() << "type " << id << " did not load " << path.GetString() << ": "
                      << (type ? type->GetLastError().GetString() : "not registered");
        return nullptr;
    }
    return thermo;
}

void ExpectPartsMatchTheWholeImage(const CRefcountPtr<CThermo>& thermo)
{
    ASSERT_TRUE(thermo);
    CKaloType* type = CKalo::GetType(thermo->m_typeId);
    ASSERT_NE(type, nullptr);
    const int w = thermo->m_width, h = thermo->m_height;
    ASSERT_GT(w, 1);
    ASSERT_GT(h, 1);
    const RECT all{0, 0, w, h};
    const RECT corner{w - 1, h - 1, w, h};
    const RECT inner{1, 1, w, h};

    std::vector<double> whole(static_cast<size_t>(w) * h);
    type->RawToTemperature(thermo, whole.data(), w, &all);
    for (const RECT& rect : {corner, inner})
        ExpectRectangleMatches("slot 17", whole, w, rect,
                               [&](double* out, int stride, const RECT* r)
                               { type->RawToTemperature(thermo, out, stride, r); });

    if (!thermo->m_raw)
        return;
    const int rawStride = thermo->RawDataWidth();
    type->RawBufferToTemperature(thermo, thermo->m_raw, rawStride, whole.data(), w, &all);
    for (const RECT& rect : {corner, inner})
        ExpectRectangleMatches("slot 18", whole, w, rect,
                               [&](double* out, int stride, const RECT* r)
                               { type->RawBufferToTemperature(thermo, thermo->m_raw, rawStride, out, stride, r); });
}

TEST(PartialConversion, EveryFamilyPutsTheRectanglesCornerAtTheOutputsStart)
{
    test::TempDir dir;
    for (const SeedRow& row : kSeeds)
    {
        SCOPED_TRACE(std::string(row.corpus) + "/" + row.seed);
        const std::string path = dir.File(std::to_string(row.id) + "." + row.extension);
        std::filesystem::copy_file(std::filesystem::path(KALO_FUZZ_CORPUS) / row.corpus / row.seed, path,
                                   std::filesystem::copy_options::overwrite_existing);
        const CRefcountPtr<CThermo> thermo = LoadWith(row.id, CString(path.c_str()));
        ExpectPartsMatchTheWholeImage(thermo);
        // The Universal format, which keeps any thermogram through its own converters, from a
        // save of the IRB image.
        if (thermo && row.id == 23)
        {
            SCOPED_TRACE("Universal");
            const std::string universal = dir.File("universal.irsu");
            ASSERT_TRUE(CKalo::GetType(201)->Save(thermo, CString(universal.c_str()), nullptr))
                << CKalo::GetType(201)->GetLastError().GetString();
            ExpectPartsMatchTheWholeImage(LoadWith(201, CString(universal.c_str())));
        }
    }

    // A Dali pair (read through the stand-in of the image library): an empty photo, and the
    // companion photo with the block of 3 x 2 signals behind its end marker.
    SCOPED_TRACE("Dali pair");
    test::ByteBuilder block(test::Endian::Little);
    block.Chars("DL").U16(3).U16(2).I16(800);
    for (const int16_t v : {-200, -100, 0, 100, 200, 300})
        block.I16(v);
    test::ByteBuilder companion(test::Endian::Big);
    companion.U16(0xFFD8).U16(0xFFE0).U16(16).Chars("JFIF").U8(0).Repeat(9, 1).U16(0xFFD9).Raw(block.Bytes());
    test::ByteBuilder(test::Endian::Big).U16(0xFFD8).U16(0xFFD9).WriteFile(dir.File("20240301-1200-T.jpg"));
    companion.WriteFile(dir.File("20240301-1200-V.jpg"));
    ExpectPartsMatchTheWholeImage(LoadWith(37, CString(dir.File("20240301-1200-T.jpg").c_str())));
}

} // namespace
} // namespace quarnet
