#pragma once
// Exposure parameters of the images of a thermogram that holds several images (super frames):
// one 40-byte record per image. The integration time in microseconds is the little-endian double
// at byte 32; the bytes before it belong to the camera and are kept as they are.

#include "basalt/UserData.h"
#include "win/Types.h"

#include <array>
#include <cstddef>
#include <vector>

namespace quarnet
{
class CThermo;

struct ExposureParams
{
    static constexpr size_t kRecordSize = 40;
    static constexpr size_t kIntegrationTimeOffset = 32;

    std::array<BYTE, kRecordSize> record{};

    // Microseconds; 0 when the camera did not say.
    double GetIntegrationTime() const;
    void SetIntegrationTime(double microseconds);
};

// Splits stored bytes into records of recordSize bytes each (the first 40 are the known record,
// larger records carry more after them). False, with params emptied, for records under 40 bytes
// or bytes that are no whole number of records.
bool ParseExposureParams(const BYTE* data, size_t size, size_t recordSize, std::vector<ExposureParams>& params);

// Gives the exposure parameters of a thermogram's images.
class IExposureParamsSource
{
public:
    virtual ~IExposureParamsSource() = default;
    // One record per image; false (params emptied) when the source cannot give them.
    virtual bool GetExposureParams(std::vector<ExposureParams>& params) const = 0;
};

// The source as a thermogram carries it: the stored records in the thermogram's user data.
class CExposureParamsUserData : public IUserData, public IExposureParamsSource
{
public:
    CExposureParamsUserData(std::vector<BYTE> bytes, size_t recordSize = ExposureParams::kRecordSize)
        : m_bytes(std::move(bytes)), m_recordSize(recordSize)
    {
    }
    IUserData* Clone() const override { return new CExposureParamsUserData(m_bytes, m_recordSize); }
    bool GetExposureParams(std::vector<ExposureParams>& params) const override;

private:
    std::vector<BYTE> m_bytes;
    size_t m_recordSize;
};

// The thermogram's exposure-parameter source; null when it has none.
IExposureParamsSource* GetExposureParamsSource(const CThermo* thermo);
// The records of the thermogram's source; empty without a source or when it cannot give them.
std::vector<ExposureParams> GetExposureParams(const CThermo* thermo);
// The integration time of each image as far as the records tell (microseconds).
std::vector<double> GetIntegrationTimes(const CThermo* thermo);
} // namespace quarnet
