#include "link/LinkEventSource.h"

#include <QSocketNotifier>

LinkEventSource::LinkEventSource(locallink::Link& link, QObject* parent) : QObject(parent), m_link(link) {
    m_deadlines.setSingleShot(true);
    connect(&m_deadlines, &QTimer::timeout, this, [this] {
        m_link.ExpireDeadlines();
        Rearm();
    });
    m_link.SetWatcher(this);
}

LinkEventSource::~LinkEventSource() {
    // The notifiers are children of this object and go with it.
    m_link.SetWatcher(nullptr);
}

void LinkEventSource::Rearm() {
    const int ms = m_link.NextTimeoutMs();
    if (ms < 0)
        m_deadlines.stop();
    else
        m_deadlines.start(ms);
}

void LinkEventSource::Watch(int fd) {
    if (m_notifiers.count(fd))
        return;
    auto* notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, [this, fd] { OnActivated(fd); });
    m_notifiers[fd] = notifier;
}

void LinkEventSource::Unwatch(int fd) {
    auto it = m_notifiers.find(fd);
    if (it == m_notifiers.end())
        return;
    // Off at once, before the descriptor closes; deleted once the event
    // loop is back (this may run inside the notifier's own signal).
    it->second->setEnabled(false);
    it->second->deleteLater();
    m_notifiers.erase(it);
}

void LinkEventSource::OnActivated(int fd) {
    m_link.OnReadable(fd);
    Rearm();
}
