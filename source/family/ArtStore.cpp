#include "family/ArtStore.h"

namespace kestrin::family::art
{
namespace
{
    // Plain globals so that counting works before the store exists.
    std::atomic<int> editorUses { 0 };
    std::atomic<int> processorUses { 0 };

    Store* instance = nullptr;

    juce::CriticalSection& creationLock()
    {
        static juce::CriticalSection lock;
        return lock;
    }
} // namespace

Store::~Store()
{
    const juce::ScopedLock sl (creationLock());
    instance = nullptr;
}

Store* Store::getInstance()
{
    const juce::ScopedLock sl (creationLock());
    if (instance == nullptr)
        instance = new Store();
    return instance;
}

Store* Store::getInstanceWithoutCreating() noexcept
{
    const juce::ScopedLock sl (creationLock());
    return instance;
}

void Store::adjustUsage (int32_t editorsDelta, int32_t processorsDelta)
{
    editorUses.fetch_add (editorsDelta);
    processorUses.fetch_add (processorsDelta);

    if (editorsDelta < 0 || processorsDelta < 0)
        runReleaseRule();
}

void Store::releaseUsage()
{
    processorUses.fetch_sub (1);
    runReleaseRule();
}

int Store::getEditorUses() noexcept { return editorUses.load(); }
int Store::getProcessorUses() noexcept { return processorUses.load(); }

void Store::runReleaseRule()
{
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    if (mm == nullptr || mm->isThisTheMessageThread())
        drainIfUnused();
    else
        juce::MessageManager::callAsync ([] { drainIfUnused(); });
}

void Store::drainIfUnused()
{
    if (getInstanceWithoutCreating() == nullptr || editorUses.load() != 0 || processorUses.load() != 0)
        return;

    // The store holds no cached art of its own yet, so there is nothing to release.
}
} // namespace kestrin::family::art
