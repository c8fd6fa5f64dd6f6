/*
 * Turns JPEG bytes in memory into an opaque ARGB image with libjpeg, or returns a null image. A
 * check of the first two bytes comes first, then the header step, then the allocation of image and
 * row, then the pixel step. A libjpeg error inside either step jumps back to that step's setjmp
 * and makes it return false. A data warning also rejects the image.
 */
#include "family/JpegDecoder.h"

#include <csetjmp>
#include <cstdio> // jpeglib.h wants FILE and size_t declared first
#include <vector>

#include <jpeglib.h>

namespace kestrin::family::art::detail
{
namespace
{
    constexpr JDIMENSION maxSide = 16384;

    struct ErrorManager
    {
        jpeg_error_mgr base; // first, so libjpeg's pointer to it is a pointer to this
        std::jmp_buf jump;
    };

    // libjpeg requires that error_exit does not return. The value 1 makes setjmp return a second
    // time, now nonzero.
    [[noreturn]] void leave (j_common_ptr info)
    {
        std::longjmp (reinterpret_cast<ErrorManager*> (info->err)->jump, 1);
    }

    // Negative levels are data warnings; the others are trace messages and are dropped. Both steps
    // check this count at their end.
    void countWarningsQuietly (j_common_ptr info, int level)
    {
        if (level < 0)
            ++info->err->num_warnings;
    }

    void silent (j_common_ptr) {}

    // The two steps that call into libjpeg hold nothing with a destructor, so a jump out of them skips nothing.
    bool readHeader (jpeg_decompress_struct& info, ErrorManager& errors, const void* data, size_t size)
    {
        if (setjmp (errors.jump) != 0)
            return false;

        jpeg_mem_src (&info, static_cast<const unsigned char*> (data), (unsigned long) size);
        if (jpeg_read_header (&info, TRUE) != JPEG_HEADER_OK)
            return false;
        // Must follow jpeg_read_header, which sets the default output colour space. The size
        // computed next lets the caller allocate before decompression starts.
        info.out_color_space = JCS_RGB;
        jpeg_calc_output_dimensions (&info);
        return info.err->num_warnings == 0 && info.output_components == 3 && info.output_width > 0
               && info.output_height > 0 && info.output_width <= maxSide && info.output_height <= maxSide;
    }

    bool readPixels (jpeg_decompress_struct& info, ErrorManager& errors, juce::Image::BitmapData& out, JSAMPLE* row)
    {
        // Each step arms the jump anew, because the buffer is dead once the function that called
        // setjmp has returned.
        if (setjmp (errors.jump) != 0)
            return false;

        jpeg_start_decompress (&info);
        while (info.output_scanline < info.output_height)
        {
            // Taken before the read, which advances output_scanline.
            const auto y = (int) info.output_scanline;
            if (jpeg_read_scanlines (&info, &row, 1) != 1)
                return false;
            // The cast relies on the ARGB image made by decodeJpeg. Pixel 2 reads row[6] to
            // row[8].
            for (int x = 0; x < (int) info.output_width; ++x)
                reinterpret_cast<juce::PixelARGB*> (out.getPixelPointer (x, y))->setARGB (255, row[3 * x], row[3 * x + 1], row[3 * x + 2]);
        }
        jpeg_finish_decompress (&info);
        return info.err->num_warnings == 0;
    }
} // namespace

bool looksLikeJpeg (const void* data, size_t size) noexcept
{
    const auto* bytes = static_cast<const unsigned char*> (data);
    return data != nullptr && size >= 2 && bytes[0] == 0xff && bytes[1] == 0xd8;
}

juce::Image decodeJpeg (const void* data, size_t size)
{
    if (! looksLikeJpeg (data, size))
        return {};

    jpeg_decompress_struct info {};
    ErrorManager errors {};
    info.err = jpeg_std_error (&errors.base);
    errors.base.error_exit = leave;
    errors.base.emit_message = countWarningsQuietly;
    errors.base.output_message = silent;
    jpeg_create_decompress (&info);

    juce::Image image;
    if (readHeader (info, errors, data, size))
    {
        // The pixels start uncleared: success overwrites every row, and failure drops the image.
        image = juce::Image (juce::Image::ARGB, (int) info.output_width, (int) info.output_height, false, juce::SoftwareImageType());
        std::vector<JSAMPLE> row ((size_t) info.output_width * 3);
        juce::Image::BitmapData out (image, juce::Image::BitmapData::writeOnly);
        if (! readPixels (info, errors, out, row.data()))
            image = {};
    }
    // Reached after success and failure alike, and releases what libjpeg allocated even when
    // decoding stopped midway.
    jpeg_destroy_decompress (&info);
    return image;
}
} // namespace kestrin::family::art::detail
