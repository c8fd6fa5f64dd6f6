#pragma once

#include "family/ArtSet.h"

namespace kestrin::family::art
{
/** The family set "family": contract, the two Archivo faces and the knob, lamp and head-key masters. */
ResourceTable familyArtTable() noexcept;

/** The product set "sarexpanel": its contract and the band panel's deck at both densities. */
ResourceTable panelArtTable() noexcept;

/** The brand mark's PNG bytes (null with size 0 when the build carries none). */
const char* brandMarkData (int& size) noexcept;
} // namespace kestrin::family::art
