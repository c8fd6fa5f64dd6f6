/*
 * Runs a tooltip window whose timing rules, not the base class, decide when a card appears. Each
 * getTipFor call turns the component and pointer into a key, feeds it to ShowRules::poll, and
 * returns either empty text or a card built by composeTip. The text and its component are
 * remembered, so findAnchor can later tell the look-and-feel where the card belongs, while two
 * more providers give it obstacles and a backdrop colour. Mouse activity arrives separately
 * through the global listener and ends the card between polls.
 */
#include "kit/TooltipCardWindow.h"

namespace varlo4::ui
{
namespace
{
constexpr float sliderClearance = 20.0f;
// A child filling at least this share of the parent is looked through instead of avoided: in an
// 800 x 600 parent that starts at 288000 square pixels, so an 800 x 400 panel counts.
constexpr float largeContainerFraction = 0.6f;
constexpr float smallTipFraction = 0.12f;
constexpr float smallTipWeight = 1.0f;
constexpr float largeTipWeight = 0.35f;
// The weights here all stay below the 1.5 at which placement steps around an area, so these areas
// only add cost.
constexpr float controlWeight = 1.0f;
constexpr int sliderTextBand = 20;
// At sampleScale a side of 8 pixels shrinks to one pixel, the least that can be averaged.
constexpr int minimumSampleSide = 8;
constexpr float sampleScale = 0.125f;

bool isAnchorControl (juce::Component& c)
{
    return dynamic_cast<juce::Slider*> (&c) != nullptr || dynamic_cast<juce::Button*> (&c) != nullptr
        || dynamic_cast<juce::ComboBox*> (&c) != nullptr;
}

bool isObstacleControl (juce::Component& c)
{
    return isAnchorControl (c) || dynamic_cast<juce::TextEditor*> (&c) != nullptr || dynamic_cast<juce::Label*> (&c) != nullptr;
}

juce::String plainTip (juce::Component& c)
{
    if (auto* client = dynamic_cast<juce::TooltipClient*> (&c))
        return client->getTooltip();

    return {};
}

float areaOf (juce::Rectangle<int> r) noexcept
{
    return (float) r.getWidth() * (float) r.getHeight();
}
} // namespace

//==============================================================================
void TooltipCardWindow::ShowRules::hide (juce::uint32 now)
{
    // Only a real hide may set lastHide; otherwise mere key changes would count as recent cards
    // and shorten the next wait.
    if (! showing)
        return;

    showing = false;
    hiddenBefore = true;
    lastHide = now;
}

void TooltipCardWindow::ShowRules::restartWait (juce::uint32 now, juce::Point<float> position)
{
    waitStart = now;
    waitPosition = position;
}

void TooltipCardWindow::ShowRules::notePress (juce::uint32 now, const juce::String& key)
{
    hide (now);
    suppressedKey = key;
    quietUntil = now + (juce::uint32) pressQuiet;
}

int TooltipCardWindow::ShowRules::poll (juce::uint32 now, juce::Point<float> position, bool buttonDown,
                                        const juce::String& key)
{
    // A held button renews the quiet time on every poll, so the 1200 ms run from the last poll
    // that saw it down. Storing the key lets the next poll notice when the pointer leaves the
    // pressed tip.
    if (buttonDown)
    {
        notePress (now, key);
        currentKey = key;
        restartWait (now, position);
        return 0;
    }

    // This comes before the empty-key test so that moving onto something without a tip also ends
    // the card and lifts the suppression.
    if (key != currentKey)
    {
        hide (now);
        currentKey = key;
        restartWait (now, position);

        if (key != suppressedKey)
            suppressedKey = {}; // leaving the pressed tip ends its suppression
    }

    if (key.isEmpty())
        return 0;

    if (showing)
    {
        // Distance is taken from where the card appeared, not from the last poll, so slow drift
        // adds up and ends the card beyond 10 pixels.
        if (position.getDistanceFrom (shownPosition) <= hideDistance)
            return shownKind;

        hide (now);
        restartWait (now, position);
        return 0;
    }

    if (position.getDistanceFrom (waitPosition) > moveTolerance)
    {
        restartWait (now, position);
        return 0;
    }

    // The wait keeps running through the quiet time, so a tip reached just after a press can show
    // as soon as the quiet time ends, if its own delay has passed by then.
    if (key == suppressedKey || now < quietUntil)
        return 0;

    // Having been seen outweighs a recent hide. For a new tip, a card hidden at 5000 and a wait
    // begun at 5300 give a card at 5700. With a wait begun at 5600 the 900 ms run out at 5900,
    // before the quick delay is met, and the full delay applies.
    const auto wasSeen = seen.count (key) > 0;
    const auto recent = hiddenBefore && now - lastHide < (juce::uint32) recentHide;
    const auto needed = wasSeen ? seenDelay : (recent ? quickDelay : delay);

    // Unsigned subtraction keeps the elapsed time right when the millisecond counter wraps to
    // zero.
    if (now - waitStart < (juce::uint32) needed)
        return 0;

    showing = true;
    shownPosition = position;
    // The kind is fixed here because the key joins the seen set next; looking it up again on later
    // polls would shorten a card already up.
    shownKind = wasSeen ? 2 : 1;

    // Once the set is full, further new tips are not remembered and keep counting as new.
    if (seen.size() < maxSeen)
        seen.insert (key);

    return shownKind;
}

//==============================================================================
TooltipCardWindow::TooltipCardWindow (juce::Component* parent, int delayMs)
    : juce::TooltipWindow (parent, 0)
{
    // The rules alone decide when a card shows; the base shows whatever getTipFor returns.
    setMillisecondsBeforeTipAppears (0);

    lookAndFeel.anchorProvider = [this] (const juce::String& tip, juce::Point<int> position) { return findAnchor (tip, position); };
    lookAndFeel.avoidProvider = [this] (juce::Rectangle<int> anchor) { return collectAvoidRects (anchor); };
    lookAndFeel.backdropProvider = [this] { return sampleBackdropColour(); };

    // Raises short delays to the minimum: 50 becomes 100, while 700 stays 700.
    rules.delay = delayMs > ShowRules::minimumDelay ? delayMs : ShowRules::minimumDelay;

    setOpaque (false);
    // The pointer must reach the components beneath the card, or the card itself could become the
    // component under the mouse.
    setInterceptsMouseClicks (false, false);

    if (&getLookAndFeel() != &lookAndFeel)
        setLookAndFeel (&lookAndFeel);

    // A global listener hears events from other windows too, so hideForMouseActivity filters them
    // by parent.
    juce::Desktop::getInstance().addGlobalMouseListener (&watch);
}

TooltipCardWindow::~TooltipCardWindow()
{
    // Both the listener and the look-and-feel are members, destroyed before the base class, so the
    // desktop and the component must let go of them first.
    juce::Desktop::getInstance().removeGlobalMouseListener (&watch);
    setLookAndFeel (nullptr);
}

juce::String TooltipCardWindow::tooltipClientTip (juce::Component& c)
{
    if (c.isCurrentlyBlockedByAnotherModalComponent())
        return {};

    return plainTip (c);
}

juce::String TooltipCardWindow::getTipFor (juce::Component& component)
{
    auto& desktop = juce::Desktop::getInstance();
    auto position = desktop.getMainMouseSource().getScreenPosition();

    if (const auto scale = desktop.getGlobalScaleFactor(); scale != 1.0f)
        position /= scale;

    return getTipFor (component, { juce::Time::getMillisecondCounter(), position,
                                   juce::ModifierKeys::getCurrentModifiersRealtime().isAnyMouseButtonDown() });
}

juce::String TooltipCardWindow::getTipFor (juce::Component& component, const Pointer& pointer)
{
    const auto now = pointer.now;

    if (rules.showing)
    {
        // The base shows the card only after getTipFor has returned, so being invisible means
        // taken down only once the card has been seen visible.
        if (isVisible())
        {
            cardSeenVisible = true;
        }
        else if (cardSeenVisible)
        {
            // The base window took the card down by itself.
            rules.hide (now);
            // Without a fresh start the old wait, perhaps long over, could bring the card back in
            // this same poll.
            rules.waitStart = now;
            cardSeenVisible = false;
        }
    }

    const auto isToggle = &component == toggleComponent.getComponent();
    juce::String tip;

    // The base returns no tip while a button is held, so the tip is then read directly; otherwise
    // the press would not suppress the right key.
    if (enabled || isToggle)
        tip = pointer.buttonDown ? tooltipClientTip (component) : juce::TooltipWindow::getTipFor (component);

    const auto key = TipText::seenKey (&component, tip);
    const auto kind = rules.poll (now, pointer.position, pointer.buttonDown, key);

    if (kind == 0)
    {
        // Empty text makes the next due card compose anew, even for the same key.
        cardText = {};
        return {};
    }

    if (cardText.isEmpty() || key != cardKey)
    {
        auto form = kind == 2 ? shortForm : plain;

        if (kind != 2 && hintsLeft > 0 && ! isToggle)
        {
            if (! canShowHint || canShowHint())
            {
                form = withOffHint;
                // The hint is spent when the card is composed; later polls find cardText filled
                // and take no further one.
                --hintsLeft;

                if (onHintShown)
                    onHintShown();
            }
            else
            {
                hintsLeft = 0; // used up elsewhere: not asked again for this window's life
            }
        }

        cardText = composeTip (component, tip, form);
        cardKey = key;
        cardSource = tip;
        cardForm = form;
        cardSeenVisible = false;
        // The look-and-feel is given only text and a position, so findAnchor relies on this
        // pointer; it turns null if the component is deleted.
        anchorComponent = &component;
    }
    else if (tip != cardSource)
    {
        // Same tip, new text (a value in it): the card updates in place and keeps its timers.
        cardText = composeTip (component, tip, cardForm);
        cardSource = tip;
    }

    return cardText;
}

juce::String TooltipCardWindow::offHintForMenu()
{
    return juce::CharPointer_UTF8 ("Turn tooltips off in the options menu (\xe2\x80\xa2\xe2\x80\xa2\xe2\x80\xa2).");
}

juce::String TooltipCardWindow::composeTip (juce::Component& component, const juce::String& tip, int form) const
{
    auto parts = TipText::parse (tip);

    if (form == shortForm)
        parts.detail = {};

    auto* toggle = toggleComponent.getComponent();

    if (form == withOffHint && &component != toggle)
    {
        // The menu wording is the fallback, replaced below only when the switch is inside the
        // parent and visible.
        parts.note = offHintForMenu();
        auto* parent = getParentComponent();

        if (toggle != nullptr && parent != nullptr && parent->isParentOf (toggle))
        {
            auto shown = true;

            // isVisible reports only a component's own flag, so each ancestor below the parent is
            // checked; a switch in a hidden panel must not be named.
            for (auto* c = toggle; c != nullptr && c != parent; c = c->getParentComponent())
                shown = shown && c->isVisible();

            if (shown)
            {
                auto name = juce::String ("Tips");

                // A button labelled "Help" gives "The Help key turns these off."; a blank label
                // keeps "Tips".
                if (auto* button = dynamic_cast<juce::Button*> (toggle); button != nullptr && button->getButtonText().trim().isNotEmpty())
                    name = button->getButtonText().trim();

                parts.note = "The " + name + " key turns these off.";
            }
        }
    }

    return parts.toStructured();
}

void TooltipCardWindow::hideForMouseActivity (const juce::MouseEvent& e)
{
    hideForMouseActivity (e.eventComponent, juce::Time::getMillisecondCounter());
}

void TooltipCardWindow::hideForMouseActivity (juce::Component* eventComponent, juce::uint32 now)
{
    auto* parent = getParentComponent();

    if (parent == nullptr || eventComponent == nullptr || ! (eventComponent == parent || parent->isParentOf (eventComponent)))
        return;

    // Polls notice only held buttons, so wheel turns and clicks that fall between two polls reach
    // the rules through here.
    rules.notePress (now, TipText::seenKey (eventComponent, tooltipClientTip (*eventComponent)));
    // notePress leaves the wait alone, and no position is known here, so only the time restarts.
    rules.waitStart = now;
    cardText = {};
    hideTip();
}

void TooltipCardWindow::setTooltipsEnabled (bool shouldBeEnabled)
{
    if (enabled == shouldBeEnabled)
        return;

    enabled = shouldBeEnabled;
    rules.hide (juce::Time::getMillisecondCounter());
    // With the key forgotten, the next poll over a tip counts as arriving on it and starts a new
    // wait.
    rules.currentKey = {};
    rules.suppressedKey = {};
    hideTip();
}

void TooltipCardWindow::setStyle (const TooltipCardLookAndFeel::Style& newStyle)
{
    lookAndFeel.setStyle (newStyle);
    repaint();
}

//==============================================================================
std::optional<TooltipCardLookAndFeel::Anchor> TooltipCardWindow::findAnchor (const juce::String& tip,
                                                                             juce::Point<int> position) const
{
    auto* parent = getParentComponent();

    if (parent == nullptr)
        return {};

    juce::Component* candidate = nullptr;

    // Structured text comes from composeTip, so the remembered component is the anchor. Other text
    // is matched by position, climbing from the deepest component to the nearest one with a tip.
    if (tip.startsWithChar (TipText::structuredMark) && anchorComponent != nullptr)
    {
        candidate = anchorComponent.getComponent();
    }
    else
    {
        for (auto* c = parent->getComponentAt (position); c != nullptr && c != parent; c = c->getParentComponent())
        {
            if (plainTip (*c).isNotEmpty())
            {
                candidate = c;
                break;
            }
        }
    }

    if (candidate == nullptr || candidate == parent || ! parent->isParentOf (candidate))
        return {};

    TooltipCardLookAndFeel::Anchor anchor;
    anchor.bounds = parent->getLocalArea (candidate, candidate->getLocalBounds());
    anchor.isControl = isAnchorControl (*candidate);
    anchor.clearance = dynamic_cast<juce::Slider*> (candidate) != nullptr ? sliderClearance : 0.0f;
    return anchor;
}

std::vector<detail::Avoid> TooltipCardWindow::collectAvoidRects (juce::Rectangle<int> anchor) const
{
    std::vector<detail::Avoid> avoid;

    if (auto* parent = getParentComponent())
        collectVisibleChildRects (*parent, anchor, areaOf (parent->getLocalBounds()), avoid);

    return avoid;
}

void TooltipCardWindow::collectVisibleChildRects (juce::Component& container, juce::Rectangle<int> anchor,
                                                  float parentArea, std::vector<detail::Avoid>& out) const
{
    // Recursion changes the container but not this parent, so all rectangles share its
    // coordinates.
    auto* parent = getParentComponent();

    for (auto* child : container.getChildren())
    {
        if (child == this || ! child->isVisible() || child->getWidth() <= 0 || child->getHeight() <= 0)
            continue;

        auto r = parent->getLocalArea (child, child->getLocalBounds());

        if (areaOf (r) >= largeContainerFraction * parentArea)
        {
            collectVisibleChildRects (*child, anchor, parentArea, out); // its contents are the obstacles
            continue;
        }

        // Compared before sliders are enlarged, since the anchor rectangle is the plain component
        // bounds.
        if (r == anchor)
            continue;

        if (isObstacleControl (*child))
        {
            // Keeps 20 pixels free above and below: y 100 with height 40 becomes y 80 with height
            // 80.
            if (dynamic_cast<juce::Slider*> (child) != nullptr)
                r = { r.getX(), r.getY() - sliderTextBand, r.getWidth(), r.getHeight() + 2 * sliderTextBand };

            out.push_back ({ (float) r.getX(), (float) r.getY(), (float) r.getWidth(), (float) r.getHeight(), controlWeight });
        }
        else if (plainTip (*child).isEmpty())
        {
            // A child with no tip that is no control is not avoided itself, but its children may
            // be.
            collectVisibleChildRects (*child, anchor, parentArea, out);
        }
        else
        {
            // A tipped area is avoided as one piece. In an 800 x 600 parent, up to 57600 square
            // pixels weigh 1.0; larger ones weigh 0.35, as they are harder to keep clear of.
            out.push_back ({ (float) r.getX(), (float) r.getY(), (float) r.getWidth(), (float) r.getHeight(),
                             areaOf (r) <= smallTipFraction * parentArea ? smallTipWeight : largeTipWeight });
        }
    }
}

std::optional<juce::Colour> TooltipCardWindow::sampleBackdropColour()
{
    auto* parent = getParentComponent();

    // Never while the card is up: it would sample itself.
    if (parent == nullptr || isVisible() || parent->getWidth() < minimumSampleSide || parent->getHeight() < minimumSampleSide)
        return {};

    const auto snapshot = parent->createComponentSnapshot (parent->getLocalBounds(), true, sampleScale);
    const juce::Image::BitmapData pixels (snapshot, juce::Image::BitmapData::readOnly);

    double alphaSum = 0.0, redSum = 0.0, greenSum = 0.0, blueSum = 0.0;

    for (int y = 0; y < pixels.height; ++y)
    {
        for (int x = 0; x < pixels.width; ++x)
        {
            double a = 1.0, r = 0.0, g = 0.0, b = 0.0;

            if (snapshot.getFormat() == juce::Image::SingleChannel)
            {
                // A single-channel image has no colour, so its value serves as both grey level and
                // alpha.
                a = r = g = b = *pixels.getPixelPointer (x, y) / 255.0;
            }
            else
            {
                const auto colour = pixels.getPixelColour (x, y); // unpremultiplied
                a = snapshot.getFormat() == juce::Image::ARGB ? colour.getFloatAlpha() : 1.0;
                r = colour.getFloatRed();
                g = colour.getFloatGreen();
                b = colour.getFloatBlue();
            }

            // Weighting by alpha keeps clear pixels from darkening the result: one opaque red and
            // one transparent pixel still average to full red.
            alphaSum += a;
            redSum += r * a;
            greenSum += g * a;
            blueSum += b * a;
        }
    }

    // A fully transparent snapshot has no colour to report, and dividing by its sum would fail.
    if (alphaSum <= 0.0)
        return {};

    return juce::Colour::fromFloatRGBA ((float) (redSum / alphaSum), (float) (greenSum / alphaSum),
                                        (float) (blueSum / alphaSum), 1.0f);
}
} // namespace varlo4::ui
