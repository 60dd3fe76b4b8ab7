#pragma once
// The error report: the user's details and the encoder log, sent to the
// maker's report page as a form post.

#include <QByteArray>
#include <QString>

struct ErrorReport
{
    QString userName;
    QString userEmail;
    QString orderId;
    QString debugInfo;
    QString productName;

    // The form body: each field as name=value&, values encoded the way the
    // report page reads them.
    QByteArray body() const;

    // Posts the body (HTTP/1.0, no redirects) and returns the answer text
    // with blanks and control characters trimmed, "Error" for an empty one.
    // Blocks until the server answers; throws a ZError when the report does
    // not arrive (no connection, an error status).
    QString send(const QString &address) const;
};
