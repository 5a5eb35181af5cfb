// Feeds arbitrary settings text to the RTP settings parser: it never crashes, a refusal always
// says what refused it, an acceptance gives values in range, and the check alone agrees with the
// full parse.
#include "korvalis/acquisition/RawImageStreamer.h"
#include "omnikit/ImageServer.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const CString text(std::string(reinterpret_cast<const char*>(data), size).c_str());
    CString message;
    quarnet::ImageServerConfiguration configuration;
    quarnet::RtpStreamContent content;
    const bool parsed = quarnet::ParseRtpSettings(text, message, &configuration, &content);
    CString checkMessage;
    if (quarnet::ValidateRtpSettings(text, checkMessage) != parsed || checkMessage != message)
        std::abort();
    if (!parsed)
    {
        if (message.Find("RTP stream: ") != 0)
            std::abort();
        return 0;
    }
    if (!message.IsEmpty() || content.pixelType < 0 || content.pixelType > 2)
        std::abort();
    if (configuration.basePort < 1 || configuration.basePort > 65535 || configuration.basePort % 2 != 0 ||
        configuration.destPort < 1 || configuration.destPort > 65535 || configuration.packetSize < 64 ||
        configuration.packetSize > 65507)
        std::abort();
    return 0;
}
