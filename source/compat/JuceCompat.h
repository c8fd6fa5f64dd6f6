#pragma once

// The one place that knows which JUCE version the system builds against (Debian's 7.0.5).
// It supplies what newer JUCE versions have and this one lacks.

#include <juce_core/juce_core.h>

#include <cmath>
#include <limits>
#include <type_traits>

namespace compat
{
/** Absolute and relative tolerances for approximatelyEqual, as in newer JUCE. */
template <typename Type>
struct Tolerance
{
    Type absolute = std::numeric_limits<Type>::min();
    Type relative = std::numeric_limits<Type>::epsilon();

    Tolerance withAbsolute (Type a) const noexcept { auto t = *this; t.absolute = std::abs (a); return t; }
    Tolerance withRelative (Type r) const noexcept { auto t = *this; t.relative = std::abs (r); return t; }
};

template <typename Type>
constexpr Tolerance<Type> absoluteTolerance (Type a) { return Tolerance<Type>{}.withAbsolute (a).withRelative (Type (0)); }

template <typename Type>
constexpr Tolerance<Type> relativeTolerance (Type r) { return Tolerance<Type>{}.withAbsolute (Type (0)).withRelative (r); }

/** True when a and b differ by at most the absolute tolerance or by the relative tolerance times the
    larger magnitude; non-finite values compare exactly. This is the newer JUCE rule (7.0.5 compares
    signed values and so treats negative numbers as exact). */
template <typename Type, std::enable_if_t<std::is_floating_point_v<Type>, int> = 0>
constexpr bool approximatelyEqual (Type a, Type b, Tolerance<Type> tolerance = {}) noexcept
{
    if (! (std::isfinite (a) && std::isfinite (b)))
        return a == b;

    const auto diff = std::abs (a - b);
    return diff <= tolerance.absolute
        || diff <= tolerance.relative * std::max (std::abs (a), std::abs (b));
}

template <typename Type, std::enable_if_t<! std::is_floating_point_v<Type>, int> = 0>
constexpr bool approximatelyEqual (Type a, Type b) noexcept
{
    return a == b;
}
} // namespace compat

#ifdef JUCE_GRAPHICS_H_INCLUDED
 #include <memory>
namespace compat
{
/** The context's preferred image type for temporary images; JUCE 7.0.5 cannot say, so none (callers keep
    software images, which is what its only Linux renderer wants). */
inline std::unique_ptr<juce::ImageType> preferredTemporaryImageType (juce::Graphics&)
{
    return nullptr;
}
} // namespace compat
#endif
