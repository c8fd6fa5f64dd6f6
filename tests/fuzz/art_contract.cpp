// An art set's "contract.json", as the art store decodes and parses it.
#include "family/ArtContract.h"
#include "fuzz/FuzzTarget.h"

SAREX_FUZZ_TARGET (art_contract)
{
    // The store's contracts are the build's own files, decoded as UTF-8.
    const auto text = sarex::fuzz::textOf (data, size);
    if (! text)
        return;

    kestrin::family::art::Contract contract;
    kestrin::family::art::parseContractText (*text, contract);

    for (const auto& [px, knob] : contract.knobs)
        SAREX_FUZZ_CHECK (px > 0 && knob.frames > 0 && knob.masters[0].cols >= 1 && knob.masters[1].cols >= 1);
}
