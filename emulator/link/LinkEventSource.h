// Brings the local link into the Qt event loop of the user-interface thread:
// a socket notifier for every descriptor the link watches (its listening
// sockets and the connections whose frames are still arriving) and a timer
// for the read deadlines. Frames are then served, and their handlers run, on
// that thread, in every event loop of it (nested ones too).
#pragma once

#include <QObject>
#include <QTimer>

#include <map>

#include "platform/link/Link.h"

QT_BEGIN_NAMESPACE
class QSocketNotifier;
QT_END_NAMESPACE

class LinkEventSource final : public QObject, private locallink::Watcher {
public:
    // link must outlive this object.
    explicit LinkEventSource(locallink::Link& link, QObject* parent = nullptr);
    ~LinkEventSource() override;

    // Call after anything that may have changed the pending read deadlines
    // outside the event loop (a publish, a send).
    void Rearm();

private:
    void Watch(int fd) override;
    void Unwatch(int fd) override;
    void OnActivated(int fd);

    locallink::Link& m_link;
    std::map<int, QSocketNotifier*> m_notifiers;
    QTimer m_deadlines;
};
