/*
 * Gives tests a real loopback endpoint. The constructor opens the listening socket and starts one
 * worker thread, which handles connections one after another until the destructor stops it. The
 * test's thread and the worker share the request log under a mutex, while the stop flag and the
 * handshake counter are atomics. For HTTPS, a certificate made on disk is loaded into the server's
 * TLS context during construction, and the same file is added to Qt's default TLS configuration so
 * that clients in this process accept it.
 */
#pragma once
// A tiny HTTP server on 127.0.0.1 for tests: answers every request with a fixed reply, or accepts
// and never answers. Records the request lines and headers it received. With a certificate it
// speaks HTTPS (TestCertificate makes a self-signed one for 127.0.0.1 that a test may trust).
#include <openssl/err.h>
#include <openssl/ssl.h>

#include <QSslCertificate>
#include <QSslConfiguration>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/temp_dir.h"

// A self-signed certificate for 127.0.0.1 (key and certificate in PEM files of its own folder),
// made by the openssl program. trust() adds it to this process's trusted authorities.
class TestCertificate {
public:
    TestCertificate()
    {
        // -nodes leaves the key without a passphrase, so the server can load it without a prompt.
        // The subjectAltName entry is needed because clients match an IP address against that
        // field.
        const std::string cmd = "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=127.0.0.1"
                                " -addext subjectAltName=IP:127.0.0.1 -keyout '" + key() + "' -out '" + cert() +
                                "' >/dev/null 2>&1";
        made_ = std::system(cmd.c_str()) == 0;
    }
    bool made() const { return made_; }
    std::string cert() const { return dir_.file("cert.pem"); }
    std::string key() const { return dir_.file("key.pem"); }
    void trust() const
    {
        // The default configuration is copied, extended and set again; connections that already
        // exist keep the configuration they started with.
        QSslConfiguration c = QSslConfiguration::defaultConfiguration();
        c.addCaCertificates(QString::fromStdString(cert()));
        QSslConfiguration::setDefaultConfiguration(c);
    }
    // Back to the system's authorities only.
    static void untrustAll()
    {
        QSslConfiguration c = QSslConfiguration::defaultConfiguration();
        c.setCaCertificates(QSslConfiguration::systemCaCertificates());
        QSslConfiguration::setDefaultConfiguration(c);
    }

private:
    plat::core::TempDir dir_{"test-cert"};
    bool made_ = false;
};

// The port accepts connections as soon as the constructor returns. Destruction waits for the
// worker, so a reply in progress is finished or times out first.
class LocalHttpServer {
public:
    enum class Mode { Reply, Silent };

    // The certificate is read only here, so tls need not outlive the call. Each line in
    // extraHeaders must end with \r\n, because Content-Length is appended directly after it.
    explicit LocalHttpServer(Mode mode = Mode::Reply, std::string body = {}, int status = 200,
                             const TestCertificate* tls = nullptr, std::string extraHeaders = {})
        : mode_(mode), body_(std::move(body)), status_(status), headers_(std::move(extraHeaders))
    {
        if (tls) {
            ctx_ = SSL_CTX_new(TLS_server_method());
            if (SSL_CTX_use_certificate_chain_file(ctx_, tls->cert().c_str()) != 1 ||
                SSL_CTX_use_PrivateKey_file(ctx_, tls->key().c_str(), SSL_FILETYPE_PEM) != 1) {
                // A null context makes the server speak plain HTTP and base() return an http
                // address, so an HTTPS test should check ready() first.
                SSL_CTX_free(ctx_);
                ctx_ = nullptr;
                tlsBroken_ = true;
            }
        }
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        int one = 1;
        ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Port 0 lets the system pick a free port, which getsockname reads back below; servers
        // running at the same time therefore don't collide.
        a.sin_port = 0;
        ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(fd_, 8);
        socklen_t len = sizeof a;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    ~LocalHttpServer()
    {
        // The order matters: after the join nothing else touches open_, the listening socket or
        // the TLS context, so they can be released without the lock.
        stop_ = true;
        thread_.join();
        for (int c : open_)
            ::close(c);
        ::close(fd_);
        if (ctx_)
            SSL_CTX_free(ctx_);
    }
    int port() const { return port_; }
    bool ready() const { return !tlsBroken_; }
    std::string base() const { return std::string(ctx_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_); }
    // Connections whose TLS handshake failed (the client refused the certificate).
    int failedHandshakes() const { return failedHandshakes_.load(); }
    // Returns a copy taken under the lock, so the caller can go through it while the worker
    // records more.
    std::vector<std::string> requests() const
    {
        std::lock_guard<std::mutex> l(m_);
        return requests_;
    }

    // A port on 127.0.0.1 where nothing listens (connections are refused).
    static int refusedPort()
    {
        // Binding reserves a free port just long enough to learn its number. The socket never
        // listens and is closed before returning.
        int s = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t len = sizeof a;
        ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
        ::close(s);
        return ntohs(a.sin_port);
    }

private:
    void serve()
    {
        while (!stop_) {
            pollfd p{fd_, POLLIN, 0};
            // The 20 ms limit lets the loop notice stop_ when no client connects; without it the
            // destructor's join could wait forever.
            if (::poll(&p, 1, 20) <= 0)
                continue;
            const int c = ::accept(fd_, nullptr, nullptr);
            if (c < 0)
                continue;
            // Silent mode branches off before any TLS handshake or read, so these connections
            // never appear in requests() or failedHandshakes().
            if (mode_ == Mode::Silent) {
                std::lock_guard<std::mutex> l(m_);
                open_.push_back(c);   // keep it open and say nothing
                continue;
            }
            // A client that connects but sends nothing makes a read give up after 2 seconds,
            // handshake included, instead of holding the only worker.
            timeval tv{2, 0};
            ::setsockopt(c, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
            SSL* ssl = nullptr;
            if (ctx_) {
                ssl = SSL_new(ctx_);
                SSL_set_fd(ssl, c);
                if (SSL_accept(ssl) <= 0) {
                    ++failedHandshakes_;
                    SSL_free(ssl);
                    ::close(c);
                    continue;
                }
            }
            // Both kinds of read return zero or less at the end or on failure, so the loops below
            // need one test for plain and TLS connections.
            auto readSome = [&](char* b, size_t n) -> long { return ssl ? SSL_read(ssl, b, int(n)) : ::read(c, b, n); };
            auto writeSome = [&](const char* b, size_t n) -> long { return ssl ? SSL_write(ssl, b, int(n)) : ::write(c, b, n); };
            std::string req;
            char buf[4096];
            // Reads until the blank line that ends the headers. Body bytes are kept only if they
            // arrive in the same read as that line.
            while (req.find("\r\n\r\n") == std::string::npos) {
                const long n = readSome(buf, sizeof buf);
                if (n <= 0)
                    break;
                req.append(buf, size_t(n));
            }
            {
                std::lock_guard<std::mutex> l(m_);
                // Recorded before the reply goes out, so a test that has its answer also finds the
                // request here. A request cut short, even an empty one, is recorded and answered
                // too.
                requests_.push_back(req);
            }
            // With status 200 and body "ok" this starts with "HTTP/1.1 200 X" and carries
            // "Content-Length: 2".
            const std::string head = "HTTP/1.1 " + std::to_string(status_) + " X\r\nContent-Type: text/plain\r\n" +
                                     headers_ + "Content-Length: " + std::to_string(body_.size()) +
                                     "\r\nConnection: close\r\n\r\n";
            const std::string all = head + body_;
            size_t off = 0;
            // One write may take only part of the data, so off advances by what was accepted until
            // everything is sent or a write fails.
            while (off < all.size()) {
                const long n = writeSome(all.data() + off, all.size() - off);
                if (n <= 0)
                    break;
                off += size_t(n);
            }
            if (ssl) {
                // Sends the TLS close notice without waiting for the client's. SSL_free leaves the
                // descriptor open, hence the separate close below.
                SSL_shutdown(ssl);
                SSL_free(ssl);
            }
            ::shutdown(c, SHUT_WR);
            ::close(c);
        }
    }

    Mode mode_;
    std::string body_;
    int status_;
    std::string headers_;
    SSL_CTX* ctx_ = nullptr;
    bool tlsBroken_ = false;
    std::atomic<int> failedHandshakes_{0};
    int fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    // Started in the constructor's body, when the members declared after it already exist.
    std::thread thread_;
    mutable std::mutex m_;
    std::vector<std::string> requests_;
    std::vector<int> open_;
};

// The certificate every HTTPS test server of this process uses; trusted on first use.
inline const TestCertificate& trustedTestCertificate()
{
    static TestCertificate c;
    // The static initialiser makes trust() run once per process; a call after untrustAll() does
    // not add the certificate again.
    static const bool trusted = (c.trust(), true);
    (void)trusted;
    return c;
}

// An HTTPS test server with the trusted test certificate.
class LocalHttpsServer : public LocalHttpServer {
public:
    // The certificate is made and trusted while the base's arguments are evaluated, so before the
    // server accepts its first client.
    explicit LocalHttpsServer(Mode mode = Mode::Reply, std::string body = {}, int status = 200,
                              std::string extraHeaders = {})
        : LocalHttpServer(mode, std::move(body), status, &trustedTestCertificate(), std::move(extraHeaders))
    {
    }
};
