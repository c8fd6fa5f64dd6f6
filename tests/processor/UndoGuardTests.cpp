#include <gtest/gtest.h>

#include "processor/RavekAudioProcessor.h"

namespace
{
struct UndoGuardTest : ::testing::Test
{
    RavekAudioProcessor processor;
    kestrin::UndoGuard& guard = processor.getUndoGuard();

    void setGain (float db)
    {
        auto* gain = processor.apvts.getParameter ("band1_gain");
        gain->setValueNotifyingHost (gain->convertTo0to1 (db));
        processor.apvts.copyState(); // flushes the value into the tree, recording it
    }

    float gain() const { return processor.apvts.getRawParameterValue ("band1_gain")->load(); }
};
} // namespace

TEST_F (UndoGuardTest, TransactionsRecordNamedStepsAndFlags)
{
    guard.beginTransaction ("First");
    guard.beginTransaction ("Move band");
    EXPECT_EQ (guard.flags, 0);

    setGain (4.0f);
    EXPECT_EQ (processor.undoManager.getNumActionsInCurrentTransaction(), 1);
    EXPECT_EQ (processor.undoManager.getUndoDescription(), "Move band");

    guard.beginTransaction ("Next");
    EXPECT_EQ (guard.flags, kestrin::UndoGuard::canUndoFlag);

    juce::StringArray descriptions = processor.undoManager.getUndoDescriptions();
    EXPECT_EQ (descriptions, juce::StringArray ({ "Move band" }));
}

TEST_F (UndoGuardTest, UndoThenRedoRestoresValuesAndFlags)
{
    guard.beginTransaction ("Change gain");
    setGain (6.0f);

    EXPECT_TRUE (guard.undo());
    EXPECT_EQ (guard.flags, kestrin::UndoGuard::canRedoFlag);
    EXPECT_FLOAT_EQ (gain(), 0.0f);

    EXPECT_TRUE (guard.redo());
    EXPECT_EQ (guard.flags, kestrin::UndoGuard::canUndoFlag);
    EXPECT_FLOAT_EQ (gain(), 6.0f);
}

TEST_F (UndoGuardTest, NothingToUndoOrRedoReturnsFalse)
{
    EXPECT_FALSE (guard.undo());
    EXPECT_FALSE (guard.redo());
    EXPECT_EQ (guard.flags, 0);
}

TEST_F (UndoGuardTest, CommitClearsHistoryAndFlags)
{
    guard.beginTransaction ("Change gain");
    setGain (3.0f);
    guard.beginTransaction ("Other");
    ASSERT_EQ (guard.flags, kestrin::UndoGuard::canUndoFlag);

    processor.commitStateAndClearUndo();
    EXPECT_EQ (guard.flags, 0);
    EXPECT_FALSE (guard.undo());
    EXPECT_FLOAT_EQ (gain(), 3.0f);
}

TEST_F (UndoGuardTest, OperationsHoldTheProcessorLock)
{
    // The lock is recursive: a caller that already holds it may use the guard.
    const juce::ScopedLock sl (processor.stateLock);
    guard.beginTransaction ("Locked");
    setGain (1.0f);
    EXPECT_TRUE (guard.undo());

    // Another thread cannot take the lock while the guard's owner holds it.
    std::atomic<bool> entered { false };
    std::thread other ([&] { entered = processor.stateLock.tryEnter(); if (entered) processor.stateLock.exit(); });
    other.join();
    EXPECT_FALSE (entered.load());
}

TEST_F (UndoGuardTest, ChangesNotYetFlushedByTheTreeStayInTheirOwnTransaction)
{
    // The parameter tree writes parameter values into its state only on its own timer; a change made
    // just before a transaction begins, or just before an undo, belongs to the step it was made in.
    auto setGainUnflushed = [this] (float db) {
        auto* gain = processor.apvts.getParameter ("band1_gain");
        gain->setValueNotifyingHost (gain->convertTo0to1 (db));
    };

    guard.beginTransaction ("Nudge band");
    setGainUnflushed (0.5f);
    guard.beginTransaction ("Nudge band");
    setGainUnflushed (1.0f);
    guard.beginTransaction ("Remove band");
    setGainUnflushed (1.5f);

    EXPECT_TRUE (guard.undo());
    EXPECT_FLOAT_EQ (gain(), 1.0f);
    EXPECT_TRUE (guard.undo());
    EXPECT_FLOAT_EQ (gain(), 0.5f);
    EXPECT_TRUE (guard.undo());
    EXPECT_FLOAT_EQ (gain(), 0.0f);
    EXPECT_FALSE (guard.undo());
}
