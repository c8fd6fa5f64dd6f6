#include "controls/Toolbar.h"

#include "processor/RavekAudioProcessor.h"

namespace ravek::ui
{
void Toolbar::selectSnapshot (int slot)
{
    // Storing the live state over the slot asked for would lose that snapshot.
    if ((slot != 0 && slot != 1) || (slot == 0) == processor.isSlotALive())
        return;

    processor.storeSlot (1 - slot);

    // A slot without a usable tree leaves the live state, the caps and the editor as they were.
    if (! processor.recallSlot (slot))
        return;

    header->selectCap (processor.isSlotALive() ? capA : capB);

    if (onStateReplaced != nullptr)
        onStateReplaced();
}

void Toolbar::toggleSnapshot()
{
    selectSnapshot (processor.isSlotALive() ? 1 : 0);
}

void Toolbar::refreshSnapshotCap()
{
    refreshPresetName();
    header->selectCap (processor.isSlotALive() ? capA : capB);
}
} // namespace ravek::ui
