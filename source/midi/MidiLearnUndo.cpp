// The undo step that controller moves make.
#include "midi/MidiLearn.h"
#include "midi/MidiLearnIds.h"
#include "processor/StateProperties.h"

#include <algorithm>
#include <memory>

namespace kestrin::midi
{
namespace
{
/** A run of controller moves as one undoable action: each moved parameter's tree value before the run
    and after its last move. Each tick of the run coalesces into it, so however long the controllers
    keep moving the step holds one entry per parameter. JUCE merges its own property changes only
    when one property changes several times in a row, so two controls moving together would add two
    actions per tick. */
class ControllerMoves : public juce::UndoableAction
{
public:
    struct Move
    {
        juce::ValueTree param;
        juce::var before, after;
    };

    bool perform() override
    {
        for (auto& m : moves)
            m.param.setProperty (ravek::state::value, m.after, nullptr);
        return true;
    }

    bool undo() override
    {
        for (auto m = moves.rbegin(); m != moves.rend(); ++m)
            m->param.setProperty (ravek::state::value, m->before, nullptr);
        return true;
    }

    int getSizeInUnits() override { return (int) (sizeof (*this) + moves.size() * sizeof (Move)); }

    juce::UndoableAction* createCoalescedAction (juce::UndoableAction* next) override
    {
        const auto* later = dynamic_cast<ControllerMoves*> (next);
        if (later == nullptr)
            return nullptr;

        auto merged = std::make_unique<ControllerMoves> (*this);
        for (const auto& m : later->moves)
        {
            const auto same = std::find_if (merged->moves.begin(), merged->moves.end(),
                                            [&m] (const Move& earlier) { return earlier.param == m.param; });
            if (same != merged->moves.end())
                same->after = m.after;
            else
                merged->moves.push_back (m);
        }

        return merged.release();
    }

    std::vector<Move> moves;
};
} // namespace

void MidiLearn::openUndoTransaction()
{
    if (undoOpenedThisTick)
        return;

    undoOpenedThisTick = true;

    auto* undo = apvts.undoManager;
    if (undo == nullptr)
        return;

    // Record the user's own pending changes in their transaction first, then give controller moves
    // a step of their own; a run of moves with nothing else in between stays one step and, its last
    // action being the run's own, grows no further.
    apvts.copyState();

    juce::Array<const juce::UndoableAction*> actions;
    undo->getActionsInCurrentTransaction (actions);

    const auto ownStepIsOpen = undo->getCurrentTransactionName() == undoTransactionName
                            && dynamic_cast<const ControllerMoves*> (actions.getLast()) != nullptr;
    if (! ownStepIsOpen)
        undo->beginNewTransaction (undoTransactionName);
}

void MidiLearn::recordControllerMoves()
{
    auto* undo = apvts.undoManager;
    if (undo == nullptr)
        return; // the tree's own flush writes the values

    auto moves = std::make_unique<ControllerMoves>();

    for (auto* gesture : movedThisTick)
    {
        const auto& id = gesture->parameter.paramID;
        auto param = apvts.state.getChildWithProperty (ravek::state::id, id);
        const auto* raw = apvts.getRawParameterValue (id);
        const auto* before = param.getPropertyPointer (ravek::state::value);
        if (raw == nullptr || before == nullptr)
            continue;

        // Written as the tree's flush writes it, so that the flush then finds nothing to record.
        const juce::var after ((double) raw->load());
        if ((float) (double) *before != (float) (double) after)
            moves->moves.push_back ({ param, *before, after });
    }

    if (! moves->moves.empty())
        undo->perform (moves.release());
}
} // namespace kestrin::midi
