/*
 * Accepts loopback connections on one thread and handles them strictly one after another: read the
 * request head, record it, call the handler, then send the response or hold the connection open.
 * Socket waits are short polls, and between them the loops check timeIsUp(), which turns true on
 * destruction or at the end of the lifetime. The request list is shared with the test's thread
 * under requestsLock, while the stop flag and the closed counter are atomics. The handler runs on
 * the server thread, so whatever it shares with the test needs its own synchronisation.
 */
#include "support/LoopbackHttpServer.h"

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace sarex::test
{
namespace
{
// Also bounds how long an idle wait can delay noticing the stop flag, and so how long the
// destructor waits for it.
constexpr int pollStepMs = 20;
constexpr double requestWaitMs = 5000;
// Checked before each read, so the buffer can pass it by one read at most: 65536 + 4096 = 69632
// bytes.
constexpr size_t maxRequestBytes = 65536;

const char* reasonFor (int status)
{
    switch (status)
    {
        case 200: return "OK";
        case 301: return "Moved Permanently";
        case 302: return "Found";
        case 307: return "Temporary Redirect";
        case 404: return "Not Found";
        case 500: return "Internal Server Error";
        default: return "Status";
    }
}

double nowMs()
{
    return juce::Time::getMillisecondCounterHiRes();
}
} // namespace

LoopbackHttpServer::LoopbackHttpServer (Handler h, int lifetimeMs)
    : handler (std::move (h)), stopAtMs (nowMs() + lifetimeMs)
{
    listenFd = ::socket (AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);

    if (listenFd < 0)
        return;

    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
    address.sin_port = 0; // any free port

    socklen_t length = sizeof (address);

    // Since port 0 was requested, getsockname is what writes the port chosen by the system back
    // into address.
    if (::bind (listenFd, reinterpret_cast<sockaddr*> (&address), sizeof (address)) != 0
        || ::listen (listenFd, 8) != 0
        || ::getsockname (listenFd, reinterpret_cast<sockaddr*> (&address), &length) != 0)
    {
        ::close (listenFd);
        listenFd = -1;
        return;
    }

    port = ntohs (address.sin_port);
    // Started last, because run() uses listenFd straight away. If the setup fails there is no
    // thread, and port stays 0.
    thread = std::thread ([this] { run(); });
}

LoopbackHttpServer::~LoopbackHttpServer()
{
    // The order matters: set the flag, join, then close. Closing first would leave the thread
    // polling a descriptor number that the process may already have reused.
    stopping = true;

    if (thread.joinable())
        thread.join();

    if (listenFd >= 0)
        ::close (listenFd);
}

juce::String LoopbackHttpServer::getBaseUrl() const
{
    return "http://127.0.0.1:" + juce::String (port);
}

std::vector<LoopbackHttpServer::Request> LoopbackHttpServer::getRequests() const
{
    // The copy is made under the lock, so the caller can go through it while the server keeps
    // recording.
    const std::lock_guard<std::mutex> lock (requestsLock);
    return requests;
}

int LoopbackHttpServer::getRequestCount() const
{
    const std::lock_guard<std::mutex> lock (requestsLock);
    return static_cast<int> (requests.size());
}

bool LoopbackHttpServer::timeIsUp() const
{
    return stopping.load() || nowMs() > stopAtMs;
}

void LoopbackHttpServer::run()
{
    while (! timeIsUp())
    {
        pollfd waiting { listenFd, POLLIN, 0 };

        // A timeout (0) and an error such as an interrupted call (-1) are treated alike: go round
        // and check the time again.
        if (::poll (&waiting, 1, pollStepMs) <= 0)
            continue;

        const auto fd = ::accept4 (listenFd, nullptr, nullptr, SOCK_CLOEXEC);

        if (fd < 0)
            continue;

        serve (fd);
        ::close (fd);
        // Counted after the close, so a test that sees the new number knows the socket is closed.
        // Dropped incomplete requests count here but not in getRequestCount().
        ++closedConnections;
    }
}

void LoopbackHttpServer::serve (int fd)
{
    Request request;

    if (! readRequest (fd, request))
        return;

    {
        // The request is stored before the handler runs, so it is visible even if no answer
        // follows. The lock is released first, which lets the handler call getRequests() without a
        // deadlock.
        const std::lock_guard<std::mutex> lock (requestsLock);
        requests.push_back (request);
    }

    const auto response = handler (request);

    if (response.neverAnswer)
    {
        // This occupies the only server thread, so no other connection is accepted until the
        // client closes this one or time is up.
        holdUntilClosed (fd);
        return;
    }

    std::string head = "HTTP/1.1 " + std::to_string (response.status) + " " + reasonFor (response.status) + "\r\n";
    // Content-Length goes first: JUCE's curl transport drops the first header line it receives.
    head += "Content-Length: " + std::to_string (response.body.size()) + "\r\n";

    for (const auto& [name, value] : response.headers)
        head += (name + ": " + value + "\r\n").toStdString();

    head += "Connection: close\r\n\r\n";
    sendAll (fd, head + response.body);
}

bool LoopbackHttpServer::readRequest (int fd, Request& request)
{
    std::string received;
    const auto giveUpAt = nowMs() + requestWaitMs;

    // The whole buffer is searched each time, because the blank line that ends the head may be
    // split across two reads.
    while (received.find ("\r\n\r\n") == std::string::npos)
    {
        if (timeIsUp() || nowMs() > giveUpAt || received.size() > maxRequestBytes)
            return false;

        pollfd waiting { fd, POLLIN, 0 };

        if (::poll (&waiting, 1, pollStepMs) <= 0)
            continue;

        char buffer[4096];
        const auto got = ::recv (fd, buffer, sizeof (buffer), 0);

        if (got <= 0)
            return false;

        received.append (buffer, static_cast<size_t> (got));
    }

    // Only the head is parsed; body bytes that arrived with it are discarded. "GET /a HTTP/1.1"
    // gives the method GET and the target /a.
    const auto lines = juce::StringArray::fromLines (juce::String (received.substr (0, received.find ("\r\n\r\n"))));
    const auto requestLine = juce::StringArray::fromTokens (lines[0], " ", "");
    request.method = requestLine[0];
    request.target = requestLine[1];

    for (int i = 1; i < lines.size(); ++i)
        request.headers.set (lines[i].upToFirstOccurrenceOf (":", false, false).trim(),
                             lines[i].fromFirstOccurrenceOf (":", false, false).trim());

    return true;
}

void LoopbackHttpServer::sendAll (int fd, const std::string& data)
{
    size_t sent = 0;

    while (sent < data.size() && ! timeIsUp())
    {
        pollfd waiting { fd, POLLOUT, 0 };

        if (::poll (&waiting, 1, pollStepMs) <= 0)
            continue;

        if ((waiting.revents & (POLLERR | POLLHUP)) != 0)
            return;

        // MSG_NOSIGNAL turns a write to a closed connection into an error instead of a SIGPIPE
        // that would end the process. MSG_DONTWAIT keeps a full buffer from blocking past the time
        // check; a partial write continues from sent.
        const auto written = ::send (fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);

        if (written < 0)
        {
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)
                continue;

            return; // the client went away
        }

        sent += static_cast<size_t> (written);
    }
}

void LoopbackHttpServer::holdUntilClosed (int fd)
{
    while (! timeIsUp())
    {
        pollfd waiting { fd, POLLIN, 0 };

        if (::poll (&waiting, 1, pollStepMs) <= 0)
            continue;

        char buffer[256];

        // Incoming bytes are thrown away; 0 (closed by the client) or an error ends the hold.
        if (::recv (fd, buffer, sizeof (buffer), 0) <= 0)
            return;
    }
}
} // namespace sarex::test
