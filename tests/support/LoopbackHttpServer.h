#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace sarex::test
{
/** A tiny HTTP/1.1 server on 127.0.0.1 at a free port, for tests of code that makes requests.

    It serves one connection at a time on its own thread, answers each request through the handler and
    closes the connection. Every wait is bounded: it stops by itself after lifetimeMs even when
    nobody stops it, and a connection that sends no complete request within a few seconds is dropped. */
class LoopbackHttpServer
{
public:
    struct Request
    {
        juce::String method, target;
        juce::StringPairArray headers; // names compared without case
    };

    struct Response
    {
        int status = 200;
        std::vector<std::pair<juce::String, juce::String>> headers; // sent in this order
        std::string body;
        bool neverAnswer = false; // accept and read the request, then hold the connection silently
    };

    using Handler = std::function<Response (const Request&)>;

    explicit LoopbackHttpServer (Handler handler, int lifetimeMs = 120000);
    ~LoopbackHttpServer();

    /** False when the listening socket could not be made. */
    bool isListening() const noexcept { return listenFd >= 0; }

    int getPort() const noexcept { return port; }

    /** "http://127.0.0.1:<port>" */
    juce::String getBaseUrl() const;

    /** The requests received so far, in order. */
    std::vector<Request> getRequests() const;

    /** Number of connections that delivered a complete request. */
    int getRequestCount() const;

    /** Number of connections closed so far (by either side). */
    int getClosedCount() const noexcept { return closedConnections.load(); }

private:
    void run();
    void serve (int fd);
    bool readRequest (int fd, Request& request);
    void sendAll (int fd, const std::string& data);
    void holdUntilClosed (int fd);
    bool timeIsUp() const;

    Handler handler;
    int listenFd = -1;
    int port = 0;
    double stopAtMs = 0;
    std::atomic<bool> stopping { false };
    std::atomic<int> closedConnections { 0 };
    mutable std::mutex requestsLock;
    std::vector<Request> requests;
    std::thread thread;
};
} // namespace sarex::test
