// The GPS receiver reader: NMEA sentences decoded into fixes and losses, garbled and partial
// input ignored, port names, and a receiver on a pseudo-terminal read by the reader's thread.

#include "feedcore/GPSReader.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

using namespace quarnet;

namespace
{
// Keeps the listener calls in the order they came. The lock is there for the reader test, where
// the reader's own thread makes the calls while the test thread polls Events(). The decoder tests
// look at the vectors directly, because the callbacks have run by the time Feed returns.
class Recorder : public IGPSListener
{
public:
    void OnPosition(const CGPSFrame& fix) override
    {
        std::lock_guard guard(lock);
        fixes.push_back(fix);
        events.push_back("fix");
    }
    void OnPositionLost() override
    {
        std::lock_guard guard(lock);
        events.push_back("lost");
    }
    // Hands out a copy made under the lock, so a test can compare it while the reader's thread
    // goes on appending.
    std::vector<std::string> Events()
    {
        std::lock_guard guard(lock);
        return events;
    }
    std::mutex lock;
    std::vector<CGPSFrame> fixes;
    std::vector<std::string> events;
};

// The sentence with its checksum and line end.
std::string Sentence(const std::string& body)
{
    // The checksum is the XOR of the characters between '$' and '*', neither of them included. For
    // kGGA it comes to 0x47, so the sentence ends in "*47".
    unsigned char sum = 0;
    for (char c : body)
        sum ^= static_cast<unsigned char>(c);
    // Star, two hex digits, CR, LF and the terminator take 6 of the 8 bytes.
    char tail[8];
    std::snprintf(tail, sizeof tail, "*%02X\r\n", sum);
    return "$" + body + tail;
}

const std::string kGGA = "GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,";
const std::string kRMC = "GPRMC,123520,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W";

// Each call makes a new decoder and feeds the text in one piece, so no fix or half-read line
// carries over from one case to the next.
std::vector<std::string> Decode(const std::string& text)
{
    Recorder recorder;
    CNmeaDecoder decoder(&recorder);
    decoder.Feed(text.data(), text.size());
    return recorder.events;
}
} // namespace

TEST(NmeaDecoder, FixesFromGgaAndRmc)
{
    Recorder recorder;
    // One decoder takes all the sentences of this test. Values that a later sentence lacks
    // therefore come from earlier ones, and the order of the feeds matters to the expectations
    // below.
    CNmeaDecoder decoder(&recorder);
    const std::string text = Sentence(kGGA) + Sentence(kRMC);
    // Delivered in pieces, as a port reads them.
    for (size_t at = 0; at < text.size(); at += 7)
        decoder.Feed(text.data() + at, std::min<size_t>(7, text.size() - at));
    ASSERT_EQ(2u, recorder.fixes.size());
    const CGPSFrame& gga = recorder.fixes[0];
    EXPECT_TRUE(gga.IsValid());
    // The last two digits before the point are minutes: 4807.038 is 48 + 7.038/60 = 48.1173, and
    // 01131.000 is 11 + 31/60.
    EXPECT_NEAR(48.1173, gga.m_latitude, 1e-9);
    EXPECT_NEAR(11.516666666666667, gga.m_longitude, 1e-9);
    EXPECT_EQ(8, gga.m_satellites);
    EXPECT_EQ(1, gga.m_quality);
    EXPECT_FLOAT_EQ(545.4f, gga.m_height);
    // GGA carries no date, so the text holds the time alone. RMC adds 230394, read as day, month
    // and year, which puts 1994-03-23 in front.
    EXPECT_EQ(CString("12:35:19"), gga.m_time);
    const CGPSFrame& rmc = recorder.fixes[1];
    EXPECT_EQ(CString("1994-03-23 12:35:20"), rmc.m_time);
    // RMC gives knots and the frame holds km/h: 22.4 knots are about 41.48 km/h.
    EXPECT_NEAR(22.4 * 1.852, rmc.m_speed, 1e-4);
    EXPECT_FLOAT_EQ(84.4f, rmc.m_bearing);
    EXPECT_EQ(8, rmc.m_satellites) << "what GGA said stays";

    // Southern and western hemispheres are negative.
    const std::string south = Sentence("GNGGA,000000,3351.000,S,15112.000,W,2,5,1,3,M,,,,");
    decoder.Feed(south.data(), south.size());
    ASSERT_EQ(3u, recorder.fixes.size());
    // 33 + 51/60 = 33.85 and 151 + 12/60 = 151.2, with the sign taken from S and W.
    EXPECT_NEAR(-33.85, recorder.fixes[2].m_latitude, 1e-9);
    EXPECT_NEAR(-151.2, recorder.fixes[2].m_longitude, 1e-9);

    // A height or speed that no receiver gives is not taken: it would not fit the record.
    const std::string huge = Sentence("GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,1e39,M,,M,,") +
                             Sentence("GPRMC,123520,A,4807.038,N,01131.000,E,1e300,084.4,230394,,");
    decoder.Feed(huge.data(), huge.size());
    // Both sentences still count as fixes, and only the value out of range is dropped. 1e39 lies
    // above the largest float, about 3.4e38.
    ASSERT_EQ(5u, recorder.fixes.size());
    // The 3 m come from the southern sentence, the last one with a usable height.
    EXPECT_FLOAT_EQ(3.0f, recorder.fixes[3].m_height) << "the height before stays";
    // The speed goes back to the first RMC, since the GGA sentences in between bring none.
    EXPECT_NEAR(22.4 * 1.852, recorder.fixes[4].m_speed, 1e-4) << "the speed before stays";
}

TEST(NmeaDecoder, LossIsToldOnceAfterAFix)
{
    // Quality 0 in GGA and status V in RMC both mean that the receiver has no position.
    const std::string noFix = Sentence("GPGGA,123521,,,,,0,00,,,M,,M,,");
    const std::string void_ = Sentence("GPRMC,123522,V,,,,,,,230394,,");
    EXPECT_TRUE(Decode(noFix).empty()) << "no position to lose yet";
    // Only a change from fix to no fix is told: the GGA gives "fix", noFix "lost", void_ nothing
    // more, the RMC "fix" again, void_ "lost", and the last noFix nothing.
    EXPECT_EQ((std::vector<std::string>{"fix", "lost", "fix", "lost"}),
              Decode(Sentence(kGGA) + noFix + void_ + Sentence(kRMC) + void_ + noFix));
}

TEST(NmeaDecoder, GarbledAndPartialInputIsIgnored)
{
    std::string wrongSum = Sentence(kGGA);
    // The sentence ends in two checksum digits, CR and LF, so size() - 3 is the second digit.
    // Swapping '0' for '1', or another digit for '0', makes sure it differs: 47 becomes 40.
    wrongSum[wrongSum.size() - 3] = wrongSum[wrongSum.size() - 3] == '0' ? '1' : '0';
    // Where Sentence() wraps a bad body the checksum is right, so the field itself must be what
    // gets rejected. After the 500 letters even the good sentence on the same line is dropped. The
    // explicit length 12 keeps the zero bytes, the first of which would otherwise end the string
    // at once.
    const std::string cases[] = {
        wrongSum,
        "$" + kGGA.substr(0, 30) + "\r\n",                                      // cut short
        Sentence("GPGGA,123519,4807.038,N,01131.000,E,1"),                      // too few fields
        Sentence("GPGGA,123519,9107.038,N,01131.000,E,1,08,0.9,545.4,M,,M,,"),  // latitude over 90
        Sentence("GPGGA,123519,4867.038,N,01131.000,E,1,08,0.9,545.4,M,,M,,"),  // 67 minutes
        Sentence("GPGGA,123519,4807.038,X,01131.000,E,1,08,0.9,545.4,M,,M,,"),  // no hemisphere
        Sentence("GPGGA,1235,4807.038,N,01131.000,E,1,08,0.9,545.4,M,,M,,"),    // short time
        Sentence("GPGGA,123519,48a7.038,N,01131.000,E,1,08,0.9,545.4,M,,M,,"),  // letters
        Sentence("GPRMC,123520,A,4807.038,N,01131.000,E,022.4,084.4,320394,,"), // day 32
        Sentence(kGGA).substr(0, 40) + "$" + kGGA.substr(0, 5) + "\n",          // two starts
        "$" + std::string(500, 'A') + Sentence(kGGA),                           // overlong line
        std::string("\0\xff\x80$GPGGA,\0", 12) + "\n",
        "*\r\n$*\r\n$,,,,\r\n$GPGGA*ZZ\r\n",
    };
    for (const std::string& text : cases)
        EXPECT_TRUE(Decode(text).empty()) << text;
    // Noise before a sentence and a sentence without checksum still read.
    EXPECT_EQ(std::vector<std::string>{"fix"}, Decode("noise" + Sentence(kGGA)));
    // A checksum may be absent, but one that is present has to match, as the wrongSum case shows.
    EXPECT_EQ(std::vector<std::string>{"fix"}, Decode("$" + kGGA + "\n"));
}

TEST(GPSReader, PortNames)
{
    // COM ports count from 1 and ttyS devices from 0, so COMn becomes ttyS(n-1). COM0 has no such
    // device and passes through unchanged, as do paths and the empty name.
    EXPECT_EQ(CString("/dev/ttyS0"), CGPSReader::DevicePath("COM1"));
    EXPECT_EQ(CString("/dev/ttyS11"), CGPSReader::DevicePath("COM12"));
    EXPECT_EQ(CString("/dev/ttyUSB0"), CGPSReader::DevicePath("/dev/ttyUSB0"));
    EXPECT_EQ(CString("COM0"), CGPSReader::DevicePath("COM0"));
    EXPECT_EQ(CString(""), CGPSReader::DevicePath(""));

    Recorder recorder;
    CGPSReader reader;
    EXPECT_FALSE(reader.Start(&recorder)) << "no port";
    reader.SetComPort("/nonexistent/gps");
    EXPECT_FALSE(reader.Start(&recorder));
    EXPECT_FALSE(reader.IsRunning());
    EXPECT_TRUE(recorder.Events().empty());
}

TEST(GPSReader, ReadsAReceiverOnAPseudoTerminal)
{
    // The test plays the receiver on the master side while the reader opens the other side by its
    // path. O_NOCTTY keeps the terminal from becoming the controlling terminal of the test
    // process.
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(0, ::grantpt(master));
    // The other side can't be opened until it is unlocked, so this has to come before Start.
    ASSERT_EQ(0, ::unlockpt(master));
    const CString path = ::ptsname(master);
    // Declared before the reader and so destroyed after it: the reader's thread may call the
    // recorder until it has stopped.
    Recorder recorder;
    CGPSReader reader;
    reader.SetComPort(path);
    ASSERT_TRUE(reader.Start(&recorder));
    EXPECT_TRUE(reader.IsRunning());

    const std::string text = "garbage\r\n" + Sentence(kGGA) + Sentence(kRMC);
    ASSERT_EQ(static_cast<ssize_t>(text.size()), ::write(master, text.data(), text.size()));
    // Both waits below share this one limit of 10 s. When it passes, the loop ends and the
    // comparison after it fails, so the test doesn't hang.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (recorder.Events().size() < 2 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ((std::vector<std::string>{"fix", "fix"}), recorder.Events());

    // The receiver goes away: its position is lost.
    ::close(master);
    // Closing the master hangs up the terminal. The loss must come from the reader's thread on its
    // own, before Stop is called.
    while (recorder.Events().size() < 3 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ((std::vector<std::string>{"fix", "fix", "lost"}), recorder.Events());
    reader.Stop();
    EXPECT_FALSE(reader.IsRunning());
}
