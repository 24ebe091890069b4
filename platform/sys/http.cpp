/*
 * Fetches an https address and blocks the caller until the reply is complete, fails, runs out of
 * time or grows too large. The wait is a local event loop, whose handlers record why they aborted,
 * and the outcome is then turned into one HttpReply. Callers reach the client through
 * httpClient(), which a ScopedHttpClient can redirect for its lifetime.
 */
#include "platform/sys/http.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

namespace plat::sys {

namespace {
// Null means the real client. The pointer is not owned, so a client put here must outlive its
// scope object.
HttpClient* g_client = nullptr;
}

HttpClient& httpClient()
{
    static NetworkHttpClient real;
    return g_client ? *g_client : real;
}

// Scopes may nest, and must end in reverse order for the right client to come back.
ScopedHttpClient::ScopedHttpClient(HttpClient& c) : previous(g_client) { g_client = &c; }
ScopedHttpClient::~ScopedHttpClient() { g_client = previous; }

HttpReply NetworkHttpClient::get(const HttpRequest& r)
{
    HttpReply out;
    const QUrl url(QString::fromStdString(r.url), QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty()) {
        out.error = "invalid address";
        return out;
    }
    if (url.scheme() != "https") {
        out.error = "not an https address";
        out.insecure = true;
        return out;
    }
    QNetworkAccessManager manager;
    QNetworkRequest request(url);
    for (const auto& [k, v] : r.headers)
        request.setRawHeader(QByteArray::fromStdString(k), QByteArray::fromStdString(v));
    // Each redirect is looked at: only another https address is followed.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    request.setMaximumRedirectsAllowed(5);

    QNetworkReply* reply = manager.get(request);
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    // An abort also sets an error on the reply; these flags keep the actual cause and are tested
    // before that error.
    bool timedOut = false, tooLarge = false, insecureRedirect = false;
    QByteArray body;
    QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
        timedOut = true;
        reply->abort();
    });
    QObject::connect(reply, &QNetworkReply::readyRead, &loop, [&] {
        body += reply->readAll();
        // With a limit of 1000, 990 bytes followed by 20 more make 1010 and end the transfer.
        if (size_t(body.size()) > r.maxBytes) {
            tooLarge = true;
            reply->abort();
        }
    });
    QObject::connect(reply, &QNetworkReply::redirected, &loop, [&](const QUrl& to) {
        if (to.scheme() == "https") {
            emit reply->redirectAllowed();
            return;
        }
        insecureRedirect = true;
        reply->abort();
    });
    // abort() also emits finished, so the handlers above end the loop too.
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    timer.start(int(r.timeoutMs));
    // User input is held back, but other timers and sockets still run their handlers during the
    // wait.
    if (!reply->isFinished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    timer.stop();
    if (!tooLarge && !timedOut)
        body += reply->readAll();

    // Stays 0 when no HTTP answer came.
    out.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (timedOut)
        out.error = "timed out";
    else if (insecureRedirect) {
        out.error = "redirect to an address that is not https";
        out.insecure = true;
    }
    else if (tooLarge || size_t(body.size()) > r.maxBytes)
        out.error = "reply too large";
    else if (reply->error() != QNetworkReply::NoError)
        out.error = reply->errorString().toStdString();
    else if (out.status < 200 || out.status > 299)
        out.error = "HTTP status " + std::to_string(out.status);
    else {
        out.ok = true;
        out.body = body.toStdString();
    }
    // Deleted while its manager still exists; body and error text were copied before.
    delete reply;
    return out;
}

} // namespace plat::sys
