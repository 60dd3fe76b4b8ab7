#pragma once
// Turns SIGINT, SIGTERM and SIGHUP into a Qt signal on the event loop (the
// handler only writes the number into a pipe), and catches SIGPIPE so a
// closed output ends in a failed write instead of a dead program that
// leaves its encoders and their unfinished files behind.

#include <QObject>

class QSocketNotifier;

class SignalWatcher : public QObject
{
    Q_OBJECT
public:
    explicit SignalWatcher(QObject *parent = nullptr);
    ~SignalWatcher() override;

signals:
    void received(int signalNumber);

private:
    void readPipe();
    QSocketNotifier *m_notifier = nullptr;
};
