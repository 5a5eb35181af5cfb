// A stand-in for the Dali image library, built for the tests only. It decodes blocks of its own
// layout ("DL", width, height, emissivity x 1000 as 16-bit little-endian values, then the signed
// pixels) and converts signals as celsius = signal / (100 x emissivity set), so a test sees which
// parameters were set before a conversion.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

namespace
{
// Keeps decoded images in one map for the whole process, keyed by handle, and lets C callers open,
// read, convert and close them. DaliOpenImage parses a block and hands out a handle; later calls
// that need the image look it up through Find. An image holds two separate sets of values: the
// emissivity read from the block, which the getter reports, and the parameters written by the
// setters, from which the conversions take their emissivity. That one starts at 1, so a conversion
// before any setter gives signal / 100. DaliCloseImage ends the handle.
struct Image
{
    int width = 0, height = 0;
    int emissivityPermille = 0;
    std::vector<int16_t> pixels;
    void (*callback)(intptr_t, const void*, int32_t) = nullptr;
    float emissivity = 1, distance = 0, reflected = 0, humidity = 0, atmosphere = 0;
};

std::mutex g_lock;
std::map<intptr_t, Image> g_images;
// Handles count up and are not reused after a close; starting above 0 leaves 0 free as
// DaliOpenImage's failure result.
intptr_t g_next = 100;

int Word(const uint8_t* p)
{
    // The cast to int16_t brings the sign back: bytes F0 D8 make 0xD8F0 = 55536, which becomes
    // -10000.
    return static_cast<int16_t>(p[0] | p[1] << 8);
}

// The lock covers only the lookup. The pointer outlives it because std::map does not move its
// elements when others are added or erased; it dies when this handle is closed.
Image* Find(intptr_t handle)
{
    std::lock_guard<std::mutex> guard(g_lock);
    auto it = g_images.find(handle);
    return it == g_images.end() ? nullptr : &it->second;
}
} // namespace

extern "C"
{

    __attribute__((visibility("default"))) intptr_t DaliOpenImage(void*, const uint8_t* block, int32_t count)
    {
        if (!block || count < 8 || block[0] != 'D' || block[1] != 'L')
            return 0;
        Image image;
        // Sizes are unsigned, so the cast undoes Word's sign: 40000 comes back as -25536 and is
        // turned into 40000 again.
        image.width = static_cast<uint16_t>(Word(block + 2));
        image.height = static_cast<uint16_t>(Word(block + 4));
        image.emissivityPermille = Word(block + 6);
        const size_t n = static_cast<size_t>(image.width) * image.height;
        // A 2 x 2 image needs 8 + 2 * 4 = 16 bytes; a shorter block is refused before any pixel is
        // read, and extra bytes are ignored.
        if (static_cast<size_t>(count) < 8 + 2 * n)
            return 0;
        image.pixels.resize(n);
        for (size_t i = 0; i < n; ++i)
            image.pixels[i] = static_cast<int16_t>(Word(block + 8 + 2 * i));
        std::lock_guard<std::mutex> guard(g_lock);
        const intptr_t handle = g_next++;
        g_images[handle] = std::move(image);
        return handle;
    }

    __attribute__((visibility("default"))) int32_t DaliGetImageSize(intptr_t handle, int32_t* width, int32_t* height)
    {
        Image* image = Find(handle);
        if (!image)
            return 1;
        *width = image->width;
        *height = image->height;
        return 0;
    }

    // Does nothing, so the handle keeps working until DaliCloseImage.
    __attribute__((visibility("default"))) void DaliReleaseImage(intptr_t) {}

    __attribute__((visibility("default"))) void DaliCloseImage(intptr_t handle)
    {
        std::lock_guard<std::mutex> guard(g_lock);
        g_images.erase(handle);
    }

    __attribute__((visibility("default"))) void DaliSetDataCallback(intptr_t handle,
                                                                    void (*callback)(intptr_t, const void*, int32_t))
    {
        if (Image* image = Find(handle))
            image->callback = callback;
    }

    __attribute__((visibility("default"))) void DaliRequestData(intptr_t handle)
    {
        Image* image = Find(handle);
        // Runs on the caller's thread before DaliRequestData returns, with g_lock free, so the
        // callback may call back into the library. The size is in bytes, and the pixels still
        // belong to the image.
        if (image && image->callback)
            image->callback(handle, image->pixels.data(), static_cast<int32_t>(image->pixels.size() * 2));
    }

    __attribute__((visibility("default"))) int32_t DaliGetEmissivityDistance(intptr_t handle, float* emissivity,
                                                                             float* distance)
    {
        Image* image = Find(handle);
        // A negative emissivity in the block lets a test make this getter fail on an image that
        // opened normally.
        if (!image || image->emissivityPermille < 0)
        {
            // A failing getter may leave rubbish behind; the caller must not take it.
            *emissivity = 7;
            *distance = 7;
            return 1;
        }
        *emissivity = static_cast<float>(image->emissivityPermille / 1000.0);
        *distance = 3.5f;
        return 0;
    }

    // Answers with fixed values and success for any handle, even one that was never opened.
    __attribute__((visibility("default"))) int32_t DaliGetReflectedHumidity(intptr_t, float* reflected, float* humidity)
    {
        *reflected = 21.5f;
        *humidity = 0.25f;
        return 0;
    }

    __attribute__((visibility("default"))) int32_t DaliGetAtmosphere(intptr_t, float* atmosphere)
    {
        *atmosphere = 19;
        return 0;
    }

    __attribute__((visibility("default"))) void DaliSetEmissivityDistance(intptr_t handle, float emissivity,
                                                                          float distance)
    {
        if (Image* image = Find(handle))
        {
            image->emissivity = emissivity;
            image->distance = distance;
        }
    }

    __attribute__((visibility("default"))) void DaliSetReflectedHumidity(intptr_t handle, float reflected,
                                                                         float humidity)
    {
        if (Image* image = Find(handle))
        {
            image->reflected = reflected;
            image->humidity = humidity;
        }
    }

    __attribute__((visibility("default"))) void DaliSetAtmosphere(intptr_t handle, float atmosphere)
    {
        if (Image* image = Find(handle))
            image->atmosphere = atmosphere;
    }

    __attribute__((visibility("default"))) float DaliSignalToTemperature(intptr_t handle, int32_t signal)
    {
        Image* image = Find(handle);
        if (!image)
            return 0;
        // Signal 2000 gives 20 at emissivity 1 and 40 at 0.5, which shows whether the setter ran
        // first.
        return static_cast<float>(signal / (100.0 * image->emissivity));
    }

    __attribute__((visibility("default"))) int32_t DaliTemperatureToSignal(intptr_t handle, float celsius)
    {
        Image* image = Find(handle);
        if (!image)
            return 0;
        // The inverse of DaliSignalToTemperature, rounded to the nearest whole signal: 40 at
        // emissivity 0.5 gives 2000.
        return static_cast<int32_t>(std::lround(celsius * 100.0 * image->emissivity));
    }

} // extern "C"
