// The update service's reply body, as the check reads it.
#include "family/updates/UpdateReply.h"
#include "family/updates/Version.h"
#include "fuzz/FuzzTarget.h"

SAREX_FUZZ_TARGET (update_reply)
{
    const auto body = sarex::fuzz::textOf (data, size);
    if (! body)
        return;

    using namespace kestrin::updates;
    const auto answer = parseResponse (*body, "sarexeq", "3.0.0", platformName());
    isNewerVersion (answer.latestVersion, "3.0.0");
}
