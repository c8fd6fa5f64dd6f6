/*
 * Turns PNG bytes in memory into a premultiplied ARGB image through libpng's simplified API. The
 * signature is checked first, then the header and size, and only then are pixels allocated and
 * read; a failure at any of these steps gives a null image.
 */
#include "family/PngDecoder.h"

#include <png.h>

#include <cstring>
#include <vector>

namespace kestrin::family::art::detail
{
bool looksLikePng (const void* data, size_t size) noexcept
{
    // As much of the signature as JUCE's own format detection looks at, so nothing it would take as PNG gets past.
    static const unsigned char signature[] = { 0x89, 'P', 'N', 'G' };
    return data != nullptr && size >= sizeof (signature) && std::memcmp (data, signature, sizeof (signature)) == 0;
}

juce::Image decodePng (const void* data, size_t size)
{
    if (! looksLikePng (data, size))
        return {};

    png_image png;
    std::memset (&png, 0, sizeof (png));
    png.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_memory (&png, data, size) == 0)
        return {};

    png.format = PNG_FORMAT_BGRA; // JUCE's ARGB byte order on little-endian machines
    // The limit keeps the buffer below to at most 16384 * 16384 * 4 bytes, 1 GiB. Leaving before
    // the final read means libpng's state has to be freed by hand.
    if (png.width == 0 || png.height == 0 || png.width > 16384 || png.height > 16384)
    {
        png_image_free (&png);
        return {};
    }

    // The size macro depends on png.format, so the format must be set before this.
    std::vector<png_byte> pixels (PNG_IMAGE_SIZE (png));
    if (png_image_finish_read (&png, nullptr, pixels.data(), 0, nullptr) == 0)
    {
        png_image_free (&png);
        return {};
    }

    const auto w = (int) png.width, h = (int) png.height;
    juce::Image image (juce::Image::ARGB, w, h, false, juce::SoftwareImageType());
    juce::Image::BitmapData out (image, juce::Image::BitmapData::writeOnly);
    for (int y = 0; y < h; ++y)
    {
        const auto* src = pixels.data() + (size_t) y * (size_t) w * 4;
        for (int x = 0; x < w; ++x, src += 4)
        {
            auto* p = reinterpret_cast<juce::PixelARGB*> (out.getPixelPointer (x, y));
            p->setARGB (src[3], src[2], src[1], src[0]);
            // libpng delivers straight alpha here, while JUCE's ARGB pixels hold premultiplied
            // colour.
            p->premultiply();
        }
    }
    return image;
}
} // namespace kestrin::family::art::detail
