/*
 * Checks the art store against its embedded resources: sets are registered by name with a table,
 * their contracts are parsed when first looked up, and their bytes are found by file name. Further
 * tests cover the fonts, the release of cached images when the last user goes, and running work at
 * shutdown. The store is one object for the whole process, so registrations and cached images
 * outlast a test; the cache tests therefore drain it before they count. Tests that destroy the
 * store do so in a child process, since it cannot be built again.
 */
#include "family/ArtStore.h"
#include "family/EmbeddedArt.h"

#include <gtest/gtest.h>

#include <FamilyArtData.h>
#include <PanelArtData.h>

using namespace kestrin::family::art;

namespace
{
Store& store()
{
    auto* s = Store::getInstance();
    EXPECT_NE (s, nullptr);
    return *s;
}

// Finds the source copy of a resource, against which the embedded bytes are compared.
// SAREX_SOURCE_DIR has to name a source tree that is still there when the tests run.
juce::File resourceFile (const char* path)
{
    return juce::File (SAREX_SOURCE_DIR).getChildFile ("resources").getChildFile (path);
}

// A set whose lookup counts how often its contract is read.
int countedContractReads = 0;
// Names and files run in parallel: one index gives the lookup name and the file name of the same
// resource.
const char* const countedNames[] = { "contract_json" };
const char* const countedFiles[] = { "contract.json" };
const char* countedLookup (const char* name, int& size)
{
    // Static, because the returned pointer is used after the call has ended.
    static const char json[] = R"({"frame": [10, 20]})";
    if (juce::String (name) == "contract_json")
    {
        ++countedContractReads;
        // sizeof also counts the terminating zero, which is not part of the JSON.
        size = (int) sizeof (json) - 1;
        return json;
    }
    size = 0;
    return nullptr;
}
// Differs from countedLookup by address, which is how the test tells whose table was kept.
const char* emptyLookup (const char*, int& size)
{
    size = 0;
    return nullptr;
}
} // namespace

TEST (ArtStore, RegisteringASetTwiceKeepsTheFirstTableAndParsesOnce)
{
    auto& s = store();
    const ResourceTable counted { countedNames, countedFiles, 1, &countedLookup };
    const ResourceTable other { countedNames, countedFiles, 1, &emptyLookup };

    s.registerSet ("counted", counted);
    s.registerSet ("counted", other);
    // Taken after both registrations, so the + 1 below shows that parsing waits for the first
    // findSet. Parsing during registration would leave the count unchanged from here on.
    const auto reads = countedContractReads;

    const auto* first = s.findSet ("counted");
    const auto* second = s.findSet ("counted");
    ASSERT_NE (first, nullptr);
    EXPECT_EQ (first, second);
    EXPECT_EQ (first->table.getNamedResource, &countedLookup);
    EXPECT_EQ (countedContractReads, reads + 1);
    EXPECT_EQ (first->contract.frame, juce::Point<int> (10, 20));

    // The product set registered by every editor: the second registration is harmless.
    s.registerSet ("sarexpanel", panelArtTable());
    s.registerSet ("sarexpanel", other);
    ASSERT_NE (s.findSet ("sarexpanel"), nullptr);
    // Holds whether or not an earlier test registered the set, as they pass the same table.
    EXPECT_EQ (s.findSet ("sarexpanel")->table.getNamedResource, &PanelArtData::getNamedResource);
}

TEST (ArtStore, UnknownSetsAndTablesWithoutLookupGiveNothing)
{
    auto& s = store();
    EXPECT_EQ (s.findSet ("no such set"), nullptr);
    // Registering such a table is accepted quietly; the null lookup shows only when the set is
    // asked for.
    s.registerSet ("nolookup", ResourceTable { countedNames, countedFiles, 1, nullptr });
    EXPECT_EQ (s.findSet ("nolookup"), nullptr);
}

TEST (ArtStore, ResourcesAreFoundByFileNameAndByResourceName)
{
    auto& s = store();
    // Registered here again so that the test can run alone. The family set is found without the
    // tests registering it.
    s.registerSet ("sarexpanel", panelArtTable());
    const auto* family = s.findSet ("family");
    const auto* panel = s.findSet ("sarexpanel");
    ASSERT_NE (family, nullptr);
    ASSERT_NE (panel, nullptr);

    EXPECT_EQ (family->table.count, 51);
    // These are contract.json, panel_x2.png and panel_x36.png.
    EXPECT_EQ (panel->table.count, 3);

    struct Case { const ArtSet* set; const char* fileName; const char* path; };
    const Case cases[] = {
        { family, "contract.json", "family/contract.json" },
        { family, "Archivo-400.ttf", "family/Archivo-400.ttf" },
        { family, "Archivo-600.ttf", "family/Archivo-600.ttf" },
        { family, "knob48_cap_x2.png", "family/knob48_cap_x2.png" },
        { panel, "contract.json", "sarexpanel/contract.json" },
        { panel, "panel_x36.png", "sarexpanel/panel_x36.png" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.path);
        // Starts at -1 so that a size nobody wrote cannot match the file's.
        int size = -1;
        const auto* data = Store::findResource (*c.set, c.fileName, size);
        juce::MemoryBlock expected;
        ASSERT_TRUE (resourceFile (c.path).loadFileAsData (expected));
        ASSERT_NE (data, nullptr);
        ASSERT_EQ ((size_t) size, expected.getSize());
        // The sizes were asserted equal first, so memcmp stays within both blocks.
        EXPECT_EQ (std::memcmp (data, expected.getData(), expected.getSize()), 0);
    }

    // A failed search must write the size too: the -1 has to become 0 beside the null pointer.
    int size = -1;
    EXPECT_EQ (Store::findResource (*family, "contract_json", size), nullptr) << "file names, not resource names";
    EXPECT_EQ (size, 0);
    EXPECT_EQ (Store::findResource (*family, "knob48_cap_x3.png", size), nullptr);

    // The lookup functions hash the resource name: one name, two sets, two contracts.
    int familySize = 0, panelSize = 0, emptySize = -1;
    EXPECT_NE (FamilyArtData::getNamedResource ("contract_json", familySize), nullptr);
    EXPECT_NE (PanelArtData::getNamedResource ("contract_json", panelSize), nullptr);
    EXPECT_EQ ((juce::int64) familySize, resourceFile ("family/contract.json").getSize());
    EXPECT_EQ ((juce::int64) panelSize, resourceFile ("sarexpanel/contract.json").getSize());
    EXPECT_EQ (FamilyArtData::getNamedResource ("", emptySize), nullptr);
    EXPECT_EQ (emptySize, 0);
    EXPECT_EQ (FamilyArtData::getNamedResource (nullptr, emptySize), nullptr);
    EXPECT_STREQ (FamilyArtData::namedResourceList[0] != nullptr ? "ok" : "", "ok");
}

TEST (ArtStore, EmbeddedContractsDescribeTheirArt)
{
    auto& s = store();
    s.registerSet ("sarexpanel", panelArtTable());

    const auto& panel = s.findSet ("sarexpanel")->contract;
    EXPECT_EQ (panel.frame, juce::Point<int> (464, 176));
    EXPECT_EQ (panel.deck, "panel");
    EXPECT_EQ (panel.mean, 0xff101112u);
    EXPECT_TRUE (panel.knobs.empty());
    EXPECT_FALSE (panel.hasLamp || panel.hasHeadKey || panel.hasHeader);

    const auto& family = s.findSet ("family")->contract;
    EXPECT_TRUE (family.hasLamp);
    EXPECT_TRUE (family.hasHeadKey);
    EXPECT_FALSE (family.hasHeader);
    // A contract may give only part of the fields. This one has no deck, frame or mean, and they
    // keep their defaults.
    EXPECT_TRUE (family.deck.isEmpty());
    EXPECT_EQ (family.frame, juce::Point<int>());
    EXPECT_EQ (family.mean, 0u);
    EXPECT_EQ (family.lamp.size, juce::Point<int> (20, 20));
    EXPECT_FLOAT_EQ (family.lamp.r, 3.6f);
    EXPECT_EQ (family.lamp.body, "lamp_body");
    EXPECT_EQ (family.headKey.size, juce::Point<int> (204, 27));
    EXPECT_EQ (family.headKey.cell, juce::Rectangle<float> (2.0f, 2.0f, 200.0f, 23.0f));
    EXPECT_EQ (family.headKey.hover, "headkey_hover");

    // In the pairs, index 0 is the x2 master and index 1 the x36 one, the order of spec.masters.
    struct Knob { int px, frames; float frame; int size[2], cellW[2], cellH[2], cols[2]; juce::uint32 mean; };
    // frame is one and a half times px, and the two master sizes are the frame times 2 and times
    // 3.6, rounded. For px 48 that is 72, then 144, then 259.2 stored as 259.
    const Knob knobs[] = {
        { 48, 61, 72.0f, { 144, 259 }, { 49, 84 }, { 49, 85 }, { 8, 8 }, 0xff181a1e },
        { 60, 61, 90.0f, { 180, 324 }, { 57, 99 }, { 58, 100 }, { 8, 8 }, 0xff181a1e },
        { 72, 73, 108.0f, { 216, 389 }, { 65, 114 }, { 65, 114 }, { 9, 9 }, 0xff181b1e },
        { 84, 91, 126.0f, { 252, 454 }, { 71, 124 }, { 70, 126 }, { 10, 10 }, 0xff181b1e },
    };
    ASSERT_EQ (family.knobs.size(), 4u);
    for (const auto& k : knobs)
    {
        SCOPED_TRACE (k.px);
        // Asserted, so that at() on the next line cannot throw.
        ASSERT_EQ (family.knobs.count (k.px), 1u);
        const auto& spec = family.knobs.at (k.px);
        EXPECT_EQ (spec.frames, k.frames);
        EXPECT_FLOAT_EQ (spec.frame, k.frame);
        EXPECT_EQ (spec.body, "knob" + juce::String (k.px) + "_body");
        EXPECT_EQ (spec.dimCap, "knob" + juce::String (k.px) + "_capdim");
        EXPECT_FLOAT_EQ (spec.centre.y, 0.49168330430984497f);
        EXPECT_FLOAT_EQ (spec.radius, 0.3333333134651184f);
        EXPECT_EQ (spec.mean, k.mean);
        for (int d = 0; d < 2; ++d)
        {
            const auto& m = spec.masters[(size_t) d];
            EXPECT_EQ (m.size, k.size[d]);
            EXPECT_EQ (m.cellWidth, k.cellW[d]);
            EXPECT_EQ (m.cellHeight, k.cellH[d]);
            EXPECT_EQ (m.cols, k.cols[d]);
            // One position for each frame, in both masters: 61 of them for px 48.
            ASSERT_EQ ((int) m.at.size(), k.frames);
            for (const auto& at : m.at) // every cell lies on the body
                EXPECT_TRUE (juce::Rectangle<int> (m.size, m.size).contains (juce::Rectangle<int> (at.x, at.y, m.cellWidth, m.cellHeight)));
        }
    }
}

TEST (ArtStore, EveryMasterHasThePixelSizeItsContractGives)
{
    auto& s = store();
    const auto* family = s.findSet ("family");
    ASSERT_NE (family, nullptr);

    // A resource that is absent and one that does not decode both give 0 x 0, so they fail the
    // comparison instead of stopping the test.
    auto sizeOf = [] (const ArtSet& set, const juce::String& fileName)
    {
        int size = 0;
        const auto* data = Store::findResource (set, fileName, size);
        const auto image = data != nullptr ? juce::ImageFileFormat::loadFrom (data, (size_t) size) : juce::Image();
        return juce::Point<int> (image.getWidth(), image.getHeight());
    };

    // The order must match spec.masters, because d picks the suffix and the master together.
    const char* const suffixes[] = { "_x2.png", "_x36.png" };
    for (const auto& [px, spec] : family->contract.knobs)
        for (int d = 0; d < 2; ++d)
        {
            const auto& m = spec.masters[(size_t) d];
            // Rounds up to whole rows: 61 frames in 8 columns give (61 + 7) / 8 = 8 rows, the last
            // holding 5 frames. With the 49 x 49 cells of x2, that sheet is 392 x 392.
            const auto rows = (spec.frames + m.cols - 1) / m.cols;
            const juce::Point<int> body { m.size, m.size }, sheet { m.cols * m.cellWidth, rows * m.cellHeight };
            // A body is one picture of the full master size; the caps and the light below are
            // sheets with a cell for each frame.
            for (const auto& name : { spec.body, spec.dimBody })
                EXPECT_EQ (sizeOf (*family, name + suffixes[d]), body) << name << suffixes[d];
            for (const auto& name : { spec.cap, spec.dimCap, spec.light })
                EXPECT_EQ (sizeOf (*family, name + suffixes[d]), sheet) << name << suffixes[d];
        }

    struct Case { const char* file; int w, h; };
    // Written out, not computed, because the x36 pictures here are slightly larger than 3.6 times
    // their contract size: 73 where 20 gives 72, and 736 x 98 where 204 x 27 gives 734.4 x 97.2.
    const Case fixed[] = {
        { "lamp_body_x2.png", 40, 40 }, { "lamp_light_x36.png", 73, 73 }, { "headkey_body_x2.png", 408, 54 },
        { "headkey_hover_x36.png", 736, 98 },
    };
    for (const auto& c : fixed)
        EXPECT_EQ (sizeOf (*family, c.file), juce::Point<int> (c.w, c.h)) << c.file;

    s.registerSet ("sarexpanel", panelArtTable());
    EXPECT_EQ (sizeOf (*s.findSet ("sarexpanel"), "panel_x2.png"), juce::Point<int> (928, 352));
    // 464 x 176 times 3.6 is 1670.4 x 633.6, rounded to the nearest pixel.
    EXPECT_EQ (sizeOf (*s.findSet ("sarexpanel"), "panel_x36.png"), juce::Point<int> (1670, 634));

    int brandSize = 0;
    // The brand mark comes from a function of its own and not from a set, so no contract gives its
    // size.
    const auto* brand = brandMarkData (brandSize);
    ASSERT_NE (brand, nullptr);
    const auto mark = juce::ImageFileFormat::loadFrom (brand, (size_t) brandSize);
    EXPECT_EQ (mark.getWidth(), 394);
    EXPECT_EQ (mark.getHeight(), 96);
    EXPECT_TRUE (mark.hasAlphaChannel());
}

TEST (ArtStore, FontsAreTheArchivoFaces)
{
    auto& s = store();
    const auto regular = s.getFont (13.0f, false);
    const auto semiBold = s.getFont (13.0f, true);
    EXPECT_FLOAT_EQ (regular.getHeight(), 13.0f);
    EXPECT_EQ (regular.getTypefacePtr()->getName(), "Archivo");
    EXPECT_EQ (semiBold.getTypefacePtr()->getName(), "Archivo");
    // Both weights report the same family name, so only the style tells them apart.
    EXPECT_EQ (regular.getTypefacePtr()->getStyle(), "Regular");
    EXPECT_EQ (semiBold.getTypefacePtr()->getStyle(), "SemiBold");
    // semiBold still holds its typeface here, so equal pointers mean one shared object and not an
    // address used again.
    EXPECT_EQ (s.getFont (13.0f, true).getTypefacePtr(), semiBold.getTypefacePtr()) << "loaded once";

    EXPECT_FLOAT_EQ (s.getFont (13.0f, false, 0.0f).getExtraKerningFactor(), 0.0f);
    // JUCE takes the factor as a share of the font height: 0.08 at height 13 adds 1.04 between
    // characters.
    EXPECT_FLOAT_EQ (s.getFont (13.0f, false, 0.08f).getExtraKerningFactor(), 0.08f);
}

TEST (ArtStore, CachedArtStaysWhileAProcessorLivesAndGoesWithTheLastUser)
{
    // The counts belong to the whole process. A use left over from elsewhere would keep the art
    // alive and upset the steps below, so the test stops here if there is one.
    ASSERT_EQ (Store::getEditorUses(), 0);
    ASSERT_EQ (Store::getProcessorUses(), 0);
    auto& s = store();
    // Puts one image into each of two caches under the store's lock, so a filled store counts 2.
    auto fill = [&s]
    {
        const juce::ScopedLock sl (s.getLock());
        s.controlArtCache.put ("family|knob|test", juce::Image (juce::Image::ARGB, 4, 4, true));
        s.decodedCache.put ("family|knob48_body_x2", juce::Image (juce::Image::ARGB, 4, 4, true));
    };
    auto filled = [&s]
    {
        const juce::ScopedLock sl (s.getLock());
        // This test puts nothing into deckCache; counting it lets the check for 0 notice decks
        // left by others.
        return s.controlArtCache.size() + s.deckCache.size() + s.decodedCache.size();
    };

    // Earlier tests of the process may have left art behind with no user counted: start from none.
    Store::drainIfUnused();
    ASSERT_EQ (filled(), 0u);

    // Filled while no user is counted: putting art in does not start a release by itself.
    fill();
    {
        auto processor = std::make_unique<ProcessorUse>();
        {
            StoreUse editor;
            EXPECT_EQ (Store::getEditorUses(), 1);
            // An editor raises its own count only; the 1 is the processor made above.
            EXPECT_EQ (Store::getProcessorUses(), 1);
        }
        EXPECT_EQ (Store::getEditorUses(), 0);
        EXPECT_EQ (filled(), 2u) << "closing the editor keeps the art while the processor lives";
    }
    EXPECT_EQ (Store::getProcessorUses(), 0);
    // Both counts are now 0, and on the message thread the drain runs at once, so no messages need
    // pumping before this check.
    EXPECT_EQ (filled(), 0u);

    // An editor alone: closing it releases everything too.
    {
        StoreUse editor;
        fill();
        // An explicit drain also respects the counts: one open editor is enough to stop it.
        Store::drainIfUnused();
        EXPECT_EQ (filled(), 2u);
    }
    EXPECT_EQ (filled(), 0u);

    // Deltas that only add never run the release rule.
    fill();
    // Both counts are 0 and the caches are full, the very state a drain would empty, yet a change
    // of 0, 0 leaves them.
    Store::adjustUsage (0, 0);
    EXPECT_EQ (filled(), 2u);
    Store::adjustUsage (1, 1);
    // Taking one count to 0 is not enough while the other is still 1. The decrease after it ends
    // the last use and empties the caches.
    Store::adjustUsage (-1, 0);
    EXPECT_EQ (filled(), 2u);
    Store::adjustUsage (0, -1);
    EXPECT_EQ (filled(), 0u);
}

TEST (ArtStore, ReleaseFromAnotherThreadRunsOnTheMessageThread)
{
    auto& s = store();
    // Earlier tests of the process may have left art behind with no user counted: start from none.
    ASSERT_EQ (Store::getProcessorUses(), 0);
    Store::drainIfUnused();
    {
        const juce::ScopedLock sl (s.getLock());
        s.controlArtCache.put ("family|knob|thread", juce::Image (juce::Image::ARGB, 2, 2, true));
    }
    // Counts one use without an object, so that releaseUsage on the other thread takes away the
    // last one.
    Store::adjustUsage (0, 1);
    // join ends the release before the cache is looked at. No messages have run by then, so art
    // that is still there shows the drain was left for the message thread.
    std::thread ([] { Store::releaseUsage(); }).join();
    {
        const juce::ScopedLock sl (s.getLock());
        EXPECT_EQ (s.controlArtCache.size(), 1u) << "posted, not run on the releasing thread";
    }
    // Bounded pump until the posted drain has run.
    for (int i = 0; i < 200; ++i)
    {
        // 200 rounds of 5 ms give the drain about a second. If it does not come, the loop ends and
        // the last check fails, where an open wait would hang.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
        const juce::ScopedLock sl (s.getLock());
        if (s.controlArtCache.size() == 0)
            break;
    }
    const juce::ScopedLock sl (s.getLock());
    EXPECT_EQ (s.controlArtCache.size(), 0u);
}

// Expectations made in the child would not reach the parent, so the result travels as the exit
// code. _Exit leaves without running static destructors, and the parent's store stays in place for
// the other tests.
TEST (ArtStoreDeathTest, NoSecondStoreIsBuiltAfterShutdown)
{
    // In a child process: the store is destroyed as at JUCE's shutdown pass.
    EXPECT_EXIT (
        {
            delete Store::getInstance();
            const bool refused = Store::getInstance() == nullptr && Store::getInstanceWithoutCreating() == nullptr;
            Store::drainIfUnused(); // a drain posted before shutdown finds no store and does nothing
            std::_Exit (refused ? 0 : 1);
        },
        ::testing::ExitedWithCode (0), "");
}

namespace
{
// Run in a child process: a running bake finishes before the store goes; queued idle work never runs.
[[noreturn]] void shutDownWithWorkInFlight()
{
    auto* s = Store::getInstance();
    // The requests hold these by reference, which works because the function does not return: the
    // locals last until _Exit. They are atomic because the work runs on another thread.
    std::atomic<bool> started { false }, finished { false }, idleRan { false };
    s->requestAsync ("shutdown|slow", [&] (Store&)
    {
        started = true;
        // Long enough for the delete below to fall inside the bake, so finished is true afterwards
        // only if the destructor waited.
        juce::Thread::sleep (200);
        finished = true;
    }, false);
    // The last argument marks idle work. This request is queued right behind the slow one, so it
    // should still be waiting when the store is deleted.
    s->requestAsync ("shutdown|idle", [&] (Store&) { idleRan = true; }, true);
    // Without this wait the delete could meet a bake that has not begun, and there would be no
    // running work to wait for.
    while (! started)
        juce::Thread::yield();
    delete s;
    // Exit code 0 needs all three: the bake ended, the idle work did not run, and asking again
    // made no new store.
    std::_Exit (finished && ! idleRan && Store::getInstance() == nullptr ? 0 : 1);
}
} // namespace

// GoogleTest runs suites whose names end in DeathTest before the others, so the child starts
// before ordinary tests can have started threads.
TEST (ArtStoreDeathTest, ShutdownWaitsForARunningBakeAndDropsQueuedIdleWork)
{
    EXPECT_EXIT (shutDownWithWorkInFlight(), ::testing::ExitedWithCode (0), "");
}

TEST (ArtStore, RebakeRepaintsItsOwnerOnceAndForgetsTheBakeTime)
{
    // Declared before rebake and so destroyed after it, which keeps the component alive for as
    // long as rebake refers to it.
    juce::Component owner;
    Rebake rebake (owner);
    EXPECT_EQ (rebake.period, 200);
    // Any value but 0 would do; it makes the reset below visible.
    rebake.lastBakeMs = 1234;
    rebake.startTimer (rebake.period);
    // Called directly, so the test needs neither a message loop nor a wait of 200 ms. The callback
    // stops its own timer, so each start gives one firing.
    rebake.timerCallback();
    EXPECT_FALSE (rebake.isTimerRunning());
    EXPECT_EQ (rebake.lastBakeMs, 0u);
}
