#pragma once
// An HTTPS GET into memory, bounded in time and size. Only https is spoken: another scheme, or a
// redirect to one, fails the request; the server's certificate is always checked against the
// trusted authorities. The real client runs a local event loop on the calling (main) thread until
// the reply is complete, the time is up or the size limit is passed; tests may install another
// client or shorten the bounds.
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace plat::sys {

struct HttpRequest {
    std::string url;                                          // https only
    std::vector<std::pair<std::string, std::string>> headers;
    uint32_t timeoutMs = 10000;                               // whole request
    size_t maxBytes = 1024 * 1024;                            // reply body
};

struct HttpReply {
    bool ok = false;            // a complete 2xx reply within the bounds
    int status = 0;             // HTTP status, 0 when none came
    std::string body;
    std::string error;          // why not ok
    bool insecure = false;      // refused because the address, or a redirect, is not https
};

class HttpClient {
public:
    virtual ~HttpClient() = default;
    virtual HttpReply get(const HttpRequest& r) = 0;
};

// The client in force (the network's unless a test installed another).
HttpClient& httpClient();

class ScopedHttpClient {
public:
    explicit ScopedHttpClient(HttpClient& c);
    ~ScopedHttpClient();
    ScopedHttpClient(const ScopedHttpClient&) = delete;
    ScopedHttpClient& operator=(const ScopedHttpClient&) = delete;
private:
    HttpClient* previous;
};

// The network client. Needs the application object of the toolkit.
class NetworkHttpClient : public HttpClient {
public:
    HttpReply get(const HttpRequest& r) override;
};

} // namespace plat::sys
