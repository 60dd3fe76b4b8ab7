/*
 * Encodes the report's five fields into a form body and posts it with libcurl in one blocking
 * call. body joins the fields with formField, each passed through formEncode. send sets up the
 * easy handle and gathers the answer body and the last status line through two callbacks. A
 * transfer failure or a non-2xx status becomes a ZError; otherwise the trimmed answer text is
 * returned.
 */
#include "engine/program/ErrorReport.h"

#include "engine/program/Errors.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>

namespace {

// The report page expects exactly this form encoding: letters and digits
// as they are, a blank as "+", every other byte as "%XX" in upper case.
QByteArray formEncode(const QString &value)
{
    static const char hex[] = "0123456789ABCDEF";
    const QByteArray bytes = value.toUtf8();
    QByteArray out;
    out.reserve(bytes.size() * 3);
    for (const char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        // Bytes are tested one by one after UTF-8 encoding: "a-b é" becomes "a%2Db+%C3%A9".
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
            out += char(c);
        } else if (c == ' ') {
            out += '+';
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 0x0F];
        }
    }
    return out;
}

QByteArray formField(const char *name, const QString &value)
{
    // Every field ends in "&", so the whole body ends in one too.
    return QByteArray(name) + '=' + formEncode(value) + '&';
}

// Blanks and control characters go from both ends.
QString trimControls(const QString &text)
{
    qsizetype begin = 0, end = text.size();
    // Anything at or below 0x20 counts, blank included: "OK\r\n" becomes "OK".
    while (begin < end && text.at(begin).unicode() <= 0x20)
        ++begin;
    while (end > begin && text.at(end - 1).unicode() <= 0x20)
        --end;
    return text.mid(begin, end - begin);
}

size_t collectBody(char *data, size_t size, size_t count, void *user)
{
    static_cast<QByteArray *>(user)->append(data, qsizetype(size * count));
    // Returning the full count tells libcurl every byte was taken; a smaller count would make it
    // stop the transfer.
    return size * count;
}

// The reason phrase of the last status line, for the error text.
size_t collectStatusLine(char *data, size_t size, size_t count, void *user)
{
    const QByteArray line = QByteArray(data, qsizetype(size * count)).trimmed();
    // Only lines that begin with "HTTP/" replace the kept one, so other header lines leave it
    // alone and a later status line wins.
    if (line.startsWith("HTTP/"))
        *static_cast<QByteArray *>(user) = line;
    return size * count;
}

void initCurlOnce()
{
    static std::once_flag once;
    // curl_global_init must run before any easy handle and is not thread-safe, so call_once runs
    // it a single time.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// A dead server must not hold the window for ever.
constexpr long ReportTimeoutSeconds = 60;

} // namespace

QByteArray ErrorReport::body() const
{
    return formField("user_name", userName) + formField("user_email", userEmail) + formField("order_id", orderId) +
           formField("debug_info", debugInfo) + formField("product_name", productName);
}

QString ErrorReport::send(const QString &address) const
{
    const QByteArray body = this->body();

    initCurlOnce();
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), &curl_easy_cleanup);
    if (!curl)
        throw ZError(QStringLiteral("Cannot start the HTTP client"), ZError::Http);

    curl_slist *headerList = curl_slist_append(nullptr, "Content-Type: application/x-www-form-urlencoded");
    // An empty "Expect:" stops libcurl sending an Expect header, so it never waits for a 100
    // Continue.
    headerList = curl_slist_append(headerList, "Expect:");
    std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headers(headerList, &curl_slist_free_all);

    const QByteArray url = address.toUtf8();
    QByteArray answer;
    QByteArray statusLine;
    char errorText[CURL_ERROR_SIZE] = {};

    CURL *h = curl.get();
    curl_easy_setopt(h, CURLOPT_URL, url.constData());
    curl_easy_setopt(h, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_0));
    curl_easy_setopt(h, CURLOPT_POST, 1L);
    // libcurl keeps a pointer to body rather than a copy, so body must stay alive until
    // curl_easy_perform returns, as it does here.
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, body.constData());
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(body.size()));
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(h, CURLOPT_TIMEOUT, ReportTimeoutSeconds);
    // Keeps libcurl from using signals, which it could otherwise use to time out name lookups.
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &collectBody);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &answer);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &collectStatusLine);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &statusLine);

    const CURLcode rc = curl_easy_perform(h);
    if (rc != CURLE_OK) {
        // The error buffer's detail is preferred; curl_easy_strerror gives the generic text when
        // the buffer is empty.
        const QString detail = QString::fromUtf8(errorText).trimmed();
        throw ZError(detail.isEmpty() ? QString::fromUtf8(curl_easy_strerror(rc)) : detail, ZError::Http);
    }

    // Only a 2xx answer means the report arrived; a redirect is not followed,
    // so it did not.
    long status = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    if (status < 200 || status > 299) {
        // "HTTP/1.0 500 Internal Server Error" -> "500 Internal Server Error"
        const qsizetype blank = statusLine.indexOf(' ');
        const QString reason = blank >= 0 ? QString::fromUtf8(statusLine.mid(blank + 1)) : QString::number(status);
        throw ZError(QStringLiteral("HTTP error ") + reason, ZError::Http);
    }

    const QString text = answer.isEmpty() ? QStringLiteral("Error") : QString::fromUtf8(answer);
    return trimControls(text);
}
