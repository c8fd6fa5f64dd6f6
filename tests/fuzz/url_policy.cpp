// URLs and hosts from the reply, a redirect and the settings file, through the update check's policy.
// The input is a URL, then after a line break a redirect's Location.
#include "family/updates/UrlPolicy.h"
#include "fuzz/FuzzTarget.h"

SAREX_FUZZ_TARGET (url_policy)
{
    const auto text = sarex::fuzz::textOf (data, size);
    if (! text)
        return;

    using namespace kestrin::updates;
    const auto url = text->upToFirstOccurrenceOf ("\n", false, false);
    const auto location = text->fromFirstOccurrenceOf ("\n", false, false);

    for (const auto rule : { SchemeRule::httpsOnly, SchemeRule::httpsOrLoopbackHttp })
    {
        const auto origin = originOf (url, rule);
        SAREX_FUZZ_CHECK (origin.isEmpty() || isAllowedUrl (url, origin, rule));
        isAllowedUrl (location, origin, rule);
    }

    resolveRedirect (url, location);
    isValidHostSetting (url);
}
