// The update service's reply body: its bytes as the checker receives them, and any text as the reply
// reader takes it (which must refuse on its own what JUCE's JSON reader cannot take).
#include "family/updates/UpdateReply.h"
#include "family/updates/Version.h"
#include "fuzz/FuzzTarget.h"

#include <cstring>

SAREX_FUZZ_TARGET (update_reply)
{
    using namespace kestrin::updates;

    // A body the byte check passes is decoded as it came.
    auto body = readReplyBody (reinterpret_cast<const char*> (data), size);
    if (body)
        SAREX_FUZZ_CHECK (body->getNumBytesAsUTF8() == size && std::memcmp (body->toRawUTF8(), data, size) == 0);
    else
        body = sarex::fuzz::textOf (data, size);

    if (! body)
        return;

    const auto answer = parseResponse (*body, "sarexeq", "3.0.0", platformName());
    isNewerVersion (answer.latestVersion, "3.0.0");
}
