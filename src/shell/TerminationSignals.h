#pragma once
// SIGTERM, SIGINT and SIGHUP arrive as a Qt signal on the main thread: the handler only writes a
// byte into a pipe that the event loop watches.
#include <QObject>

class QSocketNotifier;

namespace shrinkwell {

class TerminationSignals : public QObject {
    Q_OBJECT
public:
    // Installs the handlers; one object per process.
    explicit TerminationSignals(QObject* parent = nullptr);
    ~TerminationSignals() override;

signals:
    void received(int signalNumber);

private:
    QSocketNotifier* notifier_ = nullptr;
};

} // namespace shrinkwell
