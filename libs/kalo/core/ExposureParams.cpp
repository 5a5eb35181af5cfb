/*
 * Turns stored bytes into exposure records and reads or sets the integration time inside one. The
 * free functions form a chain: the thermogram's user data is asked for its source, the source
 * splits its bytes into records, and the times are taken from those. A missing source or a failed
 * split ends as an empty list.
 */
#include "kalo/core/ExposureParams.h"

#include "basalt/CheckedReader.h"
#include "kalo/core/Thermo.h"

namespace quarnet
{
double ExposureParams::GetIntegrationTime() const
{
    return LoadF64(record.data() + kIntegrationTimeOffset, false);
}

void ExposureParams::SetIntegrationTime(double microseconds)
{
    uint64_t bits;
    std::memcpy(&bits, &microseconds, sizeof bits);
    // Low byte first whatever the host's byte order: 1.0 has the bits 0x3FF0000000000000, so byte
    // 39 becomes 0x3F and byte 38 0xF0.
    for (size_t i = 0; i < 8; ++i)
        record[kIntegrationTimeOffset + i] = static_cast<BYTE>(bits >> (8 * i));
}

bool ParseExposureParams(const BYTE* data, size_t size, size_t recordSize, std::vector<ExposureParams>& params)
{
    params.clear();
    // The size test comes first, so the remainder is not taken by zero.
    if (recordSize < ExposureParams::kRecordSize || (size > 0 && !data) || size % recordSize != 0)
        return false;
    params.resize(size / recordSize);
    for (size_t i = 0; i < params.size(); ++i)
        std::memcpy(params[i].record.data(), data + i * recordSize, ExposureParams::kRecordSize);
    return true;
}

bool CExposureParamsUserData::GetExposureParams(std::vector<ExposureParams>& params) const
{
    return ParseExposureParams(m_bytes.data(), m_bytes.size(), m_recordSize, params);
}

IExposureParamsSource* GetExposureParamsSource(const CThermo* thermo)
{
    return thermo ? dynamic_cast<IExposureParamsSource*>(thermo->m_userData) : nullptr;
}

std::vector<ExposureParams> GetExposureParams(const CThermo* thermo)
{
    std::vector<ExposureParams> params;
    if (IExposureParamsSource* source = GetExposureParamsSource(thermo))
        source->GetExposureParams(params);
    return params;
}

std::vector<double> GetIntegrationTimes(const CThermo* thermo)
{
    std::vector<double> times;
    for (const ExposureParams& p : GetExposureParams(thermo))
        times.push_back(p.GetIntegrationTime());
    return times;
}
} // namespace quarnet
