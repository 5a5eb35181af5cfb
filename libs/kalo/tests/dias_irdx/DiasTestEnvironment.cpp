// The DIAS types are tested in a process of their own: the calibration registry lives for the
// whole process, and the calibration folder is chosen before the first file is read.
#include "kalo/tests/dias_irdx/DiasTestEnvironment.h"

#include "kalo/core/TemperatureUnit.h"
#include "kalo/formats/KaloRegistration.h"
#include "kalo/formats/avio_dias/DiasCalibration.h"
#include "testsupport/TempRoot.h"
#include "win/Registry.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

namespace quarnet::test
{

const std::string& DiasRootFolder()
{
    // The object is created on the first call and never deleted, so the returned reference stays
    // valid even for code that runs while statics are being destroyed.
    static TempDir* dir = new TempDir;
    return dir->Path();
}

const std::string& DiasCalibrationFolder()
{
    static const std::string folder = DiasRootFolder() + "/Kali_Dat";
    return folder;
}

void WriteText(const std::string& path, const std::vector<std::string>& lines)
{
    // Binary mode keeps the explicit "\r\n" as written; text mode on Windows would expand the "\n"
    // again and give "\r\r\n".
    std::ofstream out(path, std::ios::binary);
    for (const std::string& line : lines)
        out << line << "\r\n";
}

std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteDiasCalibration(const std::string& device, const std::string& range, const std::vector<DiasTkl>& points,
                          const std::string& index, double tempMin, double tempMax, int radMin, int radMax, int offset)
{
    // The index is appended to all three section names, so index "2" gives [START2], [TKL2] and
    // [GRENZEN2].
    std::vector<std::string> lines = {"[START" + index + "]", "Offset=" + std::to_string(offset), "",
                                      "[TKL" + index + "]"};
    // A point {20, 1200} becomes the line "20=1200"; the limits below are doubles and get six
    // decimals, as in "200.000000".
    for (const DiasTkl& p : points)
        lines.push_back(std::to_string(p.celsius) + "=" + std::to_string(p.raw));
    lines.push_back("");
    lines.push_back("[GRENZEN" + index + "]");
    lines.push_back("TEMPmin=" + std::to_string(tempMin));
    lines.push_back("TEMPmax=" + std::to_string(tempMax));
    lines.push_back("RADMin=" + std::to_string(radMin));
    lines.push_back("RADMax=" + std::to_string(radMax));
    // The folder must already exist, because opening an ofstream does not create it; SetUp does
    // that before the first test.
    WriteText(DiasCalibrationFolder() + "/" + device + ".tk" + range, lines);
}

void WriteDiasImage(const std::string& path, int width, int height, const std::vector<std::vector<uint16_t>>& frames,
                    size_t extraBytes)
{
    std::ofstream out(path, std::ios::binary);
    for (const auto& frame : frames)
        for (size_t i = 0; i < static_cast<size_t>(width) * static_cast<size_t>(height); ++i)
        {
            // A frame shorter than width x height is filled up with zeros and a longer one is cut,
            // so each frame takes the same number of bytes.
            const uint16_t v = i < frame.size() ? frame[i] : 0;
            const char b[2] = {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)};
            out.write(b, 2);
        }
    for (size_t i = 0; i < extraBytes; ++i)
        out.put('\0');
}

void WriteDiasHeader(const std::string& imagePath, const std::vector<std::string>& lines)
{
    // Only the part after the last dot is replaced: "a/b.img" gives "a/b.hdr". A path without any
    // dot just gets ".hdr" appended.
    const size_t dot = imagePath.rfind('.');
    WriteText(imagePath.substr(0, dot) + ".hdr", lines);
}

std::vector<uint8_t> ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void UseUnit(const char* unit)
{
    HKEY key = nullptr;
    RegCreateKeyEx(HKEY_CURRENT_USER, "SOFTWARE\\Vantrel\\Common\\Temperature", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                   &key, nullptr);
    // The size of a REG_SZ value includes its terminating NUL, hence the + 1.
    RegSetValueEx(key, "Unit", 0, REG_SZ, reinterpret_cast<const BYTE*>(unit), DWORD(std::strlen(unit) + 1));
    RegCloseKey(key);
    // The settings are read again after the key is written, otherwise the new unit would not take
    // effect.
    LoadTemperatureSettings();
}

} // namespace quarnet::test

namespace
{
class DiasTestEnvironment : public testing::Environment
{
public:
    void SetUp() override
    {
        // Created here and not in the constructor, which already runs during static
        // initialisation, before main.
        m_root = new quarnet::test::ScopedQuarnetRoot;
        std::filesystem::create_directories(quarnet::test::DiasCalibrationFolder());
        quarnet::SetDiasCalibrationFolder(quarnet::test::DiasCalibrationFolder().c_str());
        quarnet::test::UseUnit("C");
        quarnet::RegisterBuiltinTypes();
        quarnet::RegisterVendorTypes();
    }
    void TearDown() override
    {
        delete m_root;
        m_root = nullptr;
    }

private:
    quarnet::test::ScopedQuarnetRoot* m_root = nullptr;
};

// Registering from a static initialiser gets the environment in place before the tests run.
// GoogleTest takes ownership of the object, so it must not be deleted here.
[[maybe_unused]] testing::Environment* const g_environment = testing::AddGlobalTestEnvironment(new DiasTestEnvironment);
} // namespace
