// A tooltip's text, read by the kit's grammar and laid out on a card.
#include "fuzz/FuzzTarget.h"
#include "kit/TipText.h"

SAREX_FUZZ_TARGET (tip_text)
{
    const auto text = sarex::fuzz::textOf (data, size);
    if (! text)
        return;

    using varlo4::ui::TipText;
    TipText::fromString (*text).toStructured();

    TipText::applyTypography (*text);
    TipText::createLayout (*text, 240.0f, {});
}
