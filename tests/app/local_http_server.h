#pragma once
// A tiny HTTP server on 127.0.0.1 for tests: answers every request with a fixed reply, or accepts
// and never answers. Records the request lines and headers it received.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class LocalHttpServer {
public:
    enum class Mode { Reply, Silent };

    explicit LocalHttpServer(Mode mode = Mode::Reply, std::string body = {}, int status = 200)
        : mode_(mode), body_(std::move(body)), status_(status)
    {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        int one = 1;
        ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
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
        stop_ = true;
        thread_.join();
        for (int c : open_)
            ::close(c);
        ::close(fd_);
    }
    int port() const { return port_; }
    std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }
    std::vector<std::string> requests() const
    {
        std::lock_guard<std::mutex> l(m_);
        return requests_;
    }

    // A port on 127.0.0.1 where nothing listens (connections are refused).
    static int refusedPort()
    {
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
            if (::poll(&p, 1, 20) <= 0)
                continue;
            const int c = ::accept(fd_, nullptr, nullptr);
            if (c < 0)
                continue;
            std::string req;
            char buf[4096];
            while (req.find("\r\n\r\n") == std::string::npos) {
                pollfd q{c, POLLIN, 0};
                if (::poll(&q, 1, 1000) <= 0)
                    break;
                const ssize_t n = ::read(c, buf, sizeof buf);
                if (n <= 0)
                    break;
                req.append(buf, size_t(n));
            }
            {
                std::lock_guard<std::mutex> l(m_);
                requests_.push_back(req);
            }
            if (mode_ == Mode::Silent) {
                open_.push_back(c);   // keep it open and say nothing
                continue;
            }
            const std::string head = "HTTP/1.1 " + std::to_string(status_) + " X\r\nContent-Type: text/plain\r\n"
                                     "Content-Length: " + std::to_string(body_.size()) +
                                     "\r\nConnection: close\r\n\r\n";
            const std::string all = head + body_;
            size_t off = 0;
            while (off < all.size()) {
                const ssize_t n = ::write(c, all.data() + off, all.size() - off);
                if (n <= 0)
                    break;
                off += size_t(n);
            }
            ::shutdown(c, SHUT_WR);
            ::close(c);
        }
    }

    Mode mode_;
    std::string body_;
    int status_;
    int fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    mutable std::mutex m_;
    std::vector<std::string> requests_;
    std::vector<int> open_;
};
