/*
 * Hands the art linked into the binary to the art code as resource tables and one raw PNG. Each
 * set counts as present only if its generated header can be included, which defines the matching
 * macro. An undefined macro reads as 0 in #if, so a build without art still compiles and returns
 * empty tables.
 */
#include "family/EmbeddedArt.h"

// The binary-data headers exist once resources/ holds the art; the art generator is built before that.
#if __has_include(<FamilyArtData.h>)
 #include <FamilyArtData.h>
 #define SAREX_FAMILY_ART 1
#endif
#if __has_include(<PanelArtData.h>)
 #include <PanelArtData.h>
 #define SAREX_PANEL_ART 1
#endif
#if __has_include(<BrandArtData.h>)
 #include <BrandArtData.h>
 #define SAREX_BRAND_ART 1
#endif

namespace kestrin::family::art
{
ResourceTable familyArtTable() noexcept
{
#if SAREX_FAMILY_ART
    return { FamilyArtData::namedResourceList, FamilyArtData::originalFilenames, FamilyArtData::namedResourceListSize,
             &FamilyArtData::getNamedResource };
#else
    return {};
#endif
}

ResourceTable panelArtTable() noexcept
{
#if SAREX_PANEL_ART
    return { PanelArtData::namedResourceList, PanelArtData::originalFilenames, PanelArtData::namedResourceListSize,
             &PanelArtData::getNamedResource };
#else
    return {};
#endif
}

const char* brandMarkData (int& size) noexcept
{
#if SAREX_BRAND_ART
    size = BrandArtData::brandmark_pngSize;
    return BrandArtData::brandmark_png;
#else
    size = 0;
    return nullptr;
#endif
}
} // namespace kestrin::family::art
