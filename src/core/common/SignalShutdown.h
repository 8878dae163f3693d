#pragma once

#include <QObject>

#include <memory>

class QSocketNotifier;

// SIGTERM, SIGINT and SIGHUP (a log-out, a shut-down, a closed terminal, Ctrl+C) turned into
// an ordinary event of the main loop: the handler only writes the signal's number into a pipe,
// and the loop reads it and raises requested, so the program ends the way Exit ends it. One
// at a time per process; the handlers are the default ones again when it is destroyed.
namespace velmaro {

class TSignalShutdown : public QObject {
    Q_OBJECT
public:
    explicit TSignalShutdown(QObject *parent = nullptr);
    ~TSignalShutdown() override;
    // False when the pipe could not be made (signals then end the program as they always do).
    bool IsActive() const { return FNotifier != nullptr; }
    // The last signal received, or 0.
    int LastSignal() const { return FLast; }

signals:
    void requested(int iSignal);

private:
    void Read();
    QSocketNotifier *FNotifier = nullptr;
    int FLast = 0;
};

} // namespace velmaro
