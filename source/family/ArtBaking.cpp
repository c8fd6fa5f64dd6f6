// The bake machinery: the pool, parked jobs and their message-thread decodes, idle work, repaints, decks.
#include "family/ArtStore.h"

#include "family/ArtThreadState.h"
#include "family/Lanczos.h"

#include <cmath>
#include <optional>

namespace kestrin::family::art
{
namespace
{
    constexpr int poolThreads = 2;
    // Attempts count from 0 and a retry needs attempts below this, so one bake runs at most nine
    // times.
    constexpr int maxRetries = 8;
    constexpr double decodeSliceMs = 8.0;
    constexpr double idleQuietMs = 100.0;
    constexpr int urgentDrainMs = 1, idleDrainMs = 16;
    constexpr size_t decksPerSet = 3;
    // Just above 2, so that a deck at exactly twice the frame width still uses the first image.
    constexpr double highDensityThreshold = 2.001;

    bool onMessageThread()
    {
        // Without a message manager this is false, whereas canBakeNow() then allows baking.
        auto* mm = juce::MessageManager::getInstanceWithoutCreating();
        return mm != nullptr && mm->isThisTheMessageThread();
    }

    // Averages every eighth pixel in both directions: a 20 by 20 image gives 9 samples. The result
    // has full alpha, so even black differs from the 0 returned for an empty image, which bakeDeck
    // reads as "not known yet".
    juce::uint32 meanColour (const juce::Image& image)
    {
        const juce::Image::BitmapData px (image, juce::Image::BitmapData::readOnly);
        double r = 0, g = 0, b = 0;
        int n = 0;
        for (int y = 0; y < image.getHeight(); y += 8)
            for (int x = 0; x < image.getWidth(); x += 8)
            {
                const auto c = px.getPixelColour (x, y); // unpremultiplied; RGB counts as opaque
                r += c.getRed();
                g += c.getGreen();
                b += c.getBlue();
                ++n;
            }
        if (n == 0)
            return 0;
        auto channel = [n] (double sum) { return (juce::uint32) juce::jlimit (0, 255, juce::roundToInt (sum / n)); };
        return 0xff000000u | (channel (r) << 16) | (channel (g) << 8) | channel (b);
    }
} // namespace

double Store::now() const
{
    // Setting an empty function brings back JUCE's millisecond counter.
    return clock != nullptr ? clock() : juce::Time::getMillisecondCounterHiRes();
}

void Store::setClock (std::function<double()> clockMs)
{
    const juce::ScopedLock sl (lock);
    clock = std::move (clockMs);
}

void Store::postToStore (std::function<void (Store&)> fn)
{
    // The store is looked up when the message runs: it may be gone by then.
    juce::MessageManager::callAsync ([fn = std::move (fn)]
    {
        if (auto* store = getInstanceWithoutCreating())
            fn (*store);
    });
}

//==============================================================================
void Store::requestAsync (const juce::String& key, std::function<void (Store&)> bake, bool idle)
{
    {
        const juce::ScopedLock sl (lock);
        // A key stays in inFlight until finishJob, also while its job is queued or parked, so a
        // repeated request is dropped along with its bake function.
        if (shuttingDown || inFlight.count (key) != 0)
            return;
        inFlight.insert (key);

        if (pool == nullptr)
            pool = std::make_unique<juce::ThreadPool> (poolThreads); // JUCE 7.0.5 cannot name pool threads

        if (idle)
            queuedRequests.push_back ({ key, std::move (bake) });
        else
        {
            // Counted before the job reaches the pool, so that drainFinished already holds back
            // idle work.
            ++activeJobs;
            lastActivityMs = now();
        }
    }

    if (idle)
        drainSoon();
    else
        startJob (key, std::move (bake), 0, false);
}

void Store::startJob (const juce::String& key, std::function<void (Store&)> bake, int attempts, bool idle)
{
    {
        const juce::ScopedLock sl (lock);
        // Shutdown may have begun since the request was accepted; the key and the active count
        // must still be released.
        if (shuttingDown || pool == nullptr)
        {
            finishJob (key, idle);
            return;
        }
    }
    pool->addJob ([this, key, bake = std::move (bake), attempts, idle] { runBakeJob (key, bake, attempts, idle); });
}

void Store::finishJob (const juce::String& key, bool idle)
{
    // Callers hold the lock. Only urgent jobs were counted in activeJobs, so only they reduce it
    // and restart the quiet period that idle work waits for.
    inFlight.erase (key);
    if (! idle)
    {
        activeJobs = juce::jmax (0, activeJobs - 1);
        lastActivityMs = now();
    }
}

void Store::runBakeJob (const juce::String& key, const std::function<void (Store&)>& bake, int attempts, bool idle)
{
    // The flag is cleared so that afterwards it tells of this bake alone, and the earlier flag and
    // scope are put back for whatever ran before on this thread.
    const auto savedDeferred = detail::deferredDecode;
    detail::deferredDecode = false;
    detail::JobScope scope { idle, {} };
    auto* previousScope = detail::jobScope;
    detail::jobScope = &scope;

    bake (*this);

    detail::jobScope = previousScope;
    // Once the retries are used up, the job finishes like a successful one and still triggers the
    // repaint.
    const auto retry = detail::deferredDecode && attempts < maxRetries;
    detail::deferredDecode = savedDeferred;

    if (retry)
    {
        bool parked = false;
        {
            const juce::ScopedLock sl (lock);
            if (shuttingDown)
                finishJob (key, idle);
            else
            {
                // A parked job isn't finished: its key stays in flight and, if urgent, it still
                // counts as active. It waits for the keys gathered in its scope during the bake.
                parkedJobs.push_back ({ key, bake, attempts, idle, std::move (scope.waitKeys) });
                parked = true;
            }
        }
        if (parked)
            drainSoon();
        return;
    }

    {
        const juce::ScopedLock sl (lock);
        finishJob (key, idle);
    }
    postToStore ([] (Store& s) { s.repaintWaiting(); });
}

//==============================================================================
void Store::repaintWhenReady (juce::Component* component, juce::Rectangle<int> area)
{
    if (component == nullptr)
        return;
    for (auto& target : repaintTargets)
        if (target.component.get() == component)
        {
            // An empty area stands for the whole component, so it absorbs any other. Two real
            // areas merge into their bounding box: (0, 0, 10, 10) and (20, 0, 10, 10) give (0, 0,
            // 30, 10).
            target.area = ! target.area.isEmpty() && ! area.isEmpty() ? target.area.getUnion (area) : juce::Rectangle<int>();
            return;
        }
    repaintTargets.push_back ({ component, area });
}

void Store::repaintWaiting()
{
    // Taking the list first makes each entry good for one repaint and lets components enlist again
    // meanwhile. No lock guards the list here or in repaintWhenReady, so both belong on the
    // message thread.
    auto targets = std::move (repaintTargets);
    repaintTargets.clear();
    if (targets.empty())
        return;

    {
        const juce::ScopedLock sl (lock);
        lastActivityMs = now();
    }
    for (auto& target : targets)
        if (auto* c = target.component.get())
        {
            if (target.area.isEmpty())
                c->repaint();
            else if (const auto clipped = target.area.getIntersection (c->getLocalBounds()); ! clipped.isEmpty())
                c->repaint (clipped);
        }
}

bool Store::canBakeNow()
{
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    if (mm != nullptr && ! mm->isThisTheMessageThread())
        return false;
    // A live ScopeMark keeps the slot set, so no baking is allowed within one.
    return detail::markSlot == nullptr;
}

//==============================================================================
void Store::drainSoon()
{
    // Many calls collapse into one posted message. The flag is cleared before the drain runs, so
    // that work added during it can post again, and also when posting fails, or no later call
    // would get through.
    if (drainPosted.exchange (true))
        return;
    const auto posted = juce::MessageManager::callAsync ([]
    {
        if (auto* store = getInstanceWithoutCreating())
        {
            store->drainPosted = false;
            store->drainFinished();
        }
    });
    if (! posted)
        drainPosted = false;
}

juce::Image Store::decodeForDrain (const PendingDecode& pending)
{
    auto image = runFlight (decodedCache, pending.key, [&pending] { return toSoftwareImage (pending.data, (size_t) pending.size); }, false);
    // A failed decode is remembered by key, which hasFailedDecode reports.
    if (! image.isValid())
    {
        const juce::ScopedLock sl (lock);
        failedDecodes.insert (pending.key);
    }
    return image;
}

void Store::drainFinished()
{
    if (! onMessageThread())
        return;

    PendingDecode decode;
    bool haveDecode = false;
    std::optional<QueuedRequest> request;
    {
        const juce::ScopedLock sl (lock);
        // Urgent decodes go first. Idle work needs no active urgent job, no component awaiting a
        // repaint and 100 ms of quiet. Only the front entry is tested, so urgent decodes must
        // stand ahead of idle ones.
        if (! pendingDecodes.empty() && ! pendingDecodes.front().idle)
            haveDecode = true;
        else if ((! pendingDecodes.empty() || ! queuedRequests.empty()) && activeJobs == 0 && repaintTargets.empty()
                 && now() - lastActivityMs >= idleQuietMs)
        {
            if (! pendingDecodes.empty())
                haveDecode = true;
            else
            {
                request = std::move (queuedRequests.front());
                queuedRequests.erase (queuedRequests.begin());
            }
        }
        if (haveDecode)
        {
            decode = pendingDecodes.front();
            pendingDecodes.erase (pendingDecodes.begin());
        }
    }

    if (haveDecode)
    {
        // Hides any current mark from the decode, then restores it.
        auto* savedMark = detail::markSlot;
        detail::markSlot = nullptr;
        const auto start = now();
        for (;;)
        {
            decodeForDrain (decode);
            // Decoding blocks the message thread, so the budget is checked after each image: at 3
            // ms apiece, three are decoded before the pass stops at 9 ms. An idle decode is always
            // alone in its pass.
            if (decode.idle || now() - start >= decodeSliceMs)
                break;
            const juce::ScopedLock sl (lock);
            if (pendingDecodes.empty() || pendingDecodes.front().idle)
                break;
            decode = pendingDecodes.front();
            pendingDecodes.erase (pendingDecodes.begin());
        }
        detail::markSlot = savedMark;
    }

    std::vector<ParkedJob> released;
    bool urgentPending = false, idleWaiting = false;
    {
        const juce::ScopedLock sl (lock);
        auto isPending = [this] (const juce::String& key)
        {
            return std::any_of (pendingDecodes.begin(), pendingDecodes.end(), [&key] (auto& p) { return p.key == key; });
        };
        for (auto it = parkedJobs.begin(); it != parkedJobs.end();)
        {
            // Waits only until the keys leave the pending list, so a failed decode releases the
            // job too, and a job with no keys goes at once.
            if (std::none_of (it->waitKeys.begin(), it->waitKeys.end(), isPending))
            {
                released.push_back (std::move (*it));
                it = parkedJobs.erase (it);
            }
            else
                ++it;
        }
        urgentPending = std::any_of (pendingDecodes.begin(), pendingDecodes.end(), [] (auto& p) { return ! p.idle; });
        idleWaiting = ! queuedRequests.empty() || std::any_of (pendingDecodes.begin(), pendingDecodes.end(), [] (auto& p) { return p.idle; });
    }

    // Started outside the lock; the raised attempt count is what ends the retries.
    for (auto& job : released)
        startJob (job.key, std::move (job.bake), job.attempts + 1, job.idle);
    if (request)
        startJob (request->key, std::move (request->bake), 0, true);

    // Urgent decodes bring the next pass after 1 ms, idle work is polled every 16 ms, and with
    // neither left the timer rests until drainSoon or new work wakes the drain.
    if (urgentPending)
        drainTimer.startTimer (urgentDrainMs);
    else if (idleWaiting)
        drainTimer.startTimer (idleDrainMs);
    else
        drainTimer.stopTimer();
}

int Store::getPendingDecodeCount() { const juce::ScopedLock sl (lock); return (int) pendingDecodes.size(); }
int Store::getParkedJobCount() { const juce::ScopedLock sl (lock); return (int) parkedJobs.size(); }
int Store::getQueuedRequestCount() { const juce::ScopedLock sl (lock); return (int) queuedRequests.size(); }
bool Store::isInFlight (const juce::String& key) { const juce::ScopedLock sl (lock); return inFlight.count (key) != 0; }
bool Store::hasFailedDecode (const juce::String& key) { const juce::ScopedLock sl (lock); return failedDecodes.count (key) != 0; }

//==============================================================================
juce::Image Store::bakeDeck (const juce::String& setName, int width, int height)
{
    const auto* set = findSet (setName);
    if (set == nullptr || set->contract.deck.isEmpty() || width < 2 || height < 2)
        return {};

    // For a frame 400 wide, a deck 800 wide has density 2 and uses image 0; at 820 it is 2.05 and
    // uses image 1 if the set has one.
    const auto density = (double) width / (double) juce::jmax (set->contract.frame.x, 1);
    const auto d = density > highDensityThreshold && hasImage (*set, set->contract.deck, 1) ? 1 : 0;
    if (! hasImage (*set, set->contract.deck, d))
        return {};

    const auto key = setName + "|deck|" + juce::String (width) + "x" + juce::String (height);
    auto result = runFlight (deckCache, key, [this, set, d, width, height]() -> juce::Image
    {
        const auto master = loadImage (*set, set->contract.deck, d);
        if (! master.isValid())
            return {};
        if (getDeckMean (*set) == 0)
            setDeckMeanIfUnknown (*set, meanColour (master));

        auto deck = makeSoftwareImage (juce::Image::ARGB, width, height);
        juce::Rectangle<int> area (0, 0, width, height);
        resampleImage (master, {}, deck, {}, area, (double) width / master.getWidth(), (double) height / master.getHeight());
        return deck;
    }, true);

    if (result.isValid())
    {
        const juce::ScopedLock sl (lock);
        // Keeps the set's deck keys newest first. After sizes A, B, C, a request for D drops A
        // from the list and the cache; images already handed out survive, as juce::Image is
        // reference-counted.
        auto& keys = deckKeysBySet[setName];
        keys.erase (std::remove (keys.begin(), keys.end(), key), keys.end());
        keys.insert (keys.begin(), key);
        while (keys.size() > decksPerSet)
        {
            deckCache.erase (keys.back());
            keys.pop_back();
        }
    }
    return result;
}

//==============================================================================
ScopeMark::ScopeMark() : previous (detail::markSlot)
{
    // Marks nest: each saves the one before and restores it on destruction, so they must end in
    // reverse order. The slot points into this object, which must therefore stay in place.
    detail::markSlot = &key;
}

ScopeMark::~ScopeMark()
{
    detail::markSlot = previous;
}

bool bakeDeferred()
{
    // True once the current mark has been given a key, or a decode was deferred.
    return (detail::markSlot != nullptr && detail::markSlot->isNotEmpty()) || detail::deferredDecode;
}

void Rebake::timerCallback()
{
    // Stopping first makes this a single shot: one repaint for each start of the timer.
    stopTimer();
    lastBakeMs = 0;
    owner.repaint();
}
} // namespace kestrin::family::art
