// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QObject>
#include <QString>
#include <QTimer>

class QSocketNotifier;

// The module's end of the serial line: the master side of a pseudo-terminal pair whose slave side
// (/dev/pts/N) the monitor opens as its serial port.
//
// The emulator keeps no descriptor of the slave open. Then the master reports a hang-up while nobody
// has the slave open, which tells us whether a peer is there; and nothing is written while it is not,
// because the kernel would keep those bytes and hand them to the next opener as a stale burst.
class PtyLink final : public QObject {
    Q_OBJECT

public:
    explicit PtyLink(QObject* parent = nullptr);
    ~PtyLink() override;

    // Opens a new pair and sets the slave to raw 115200 8N1; re-points the symlink if one is set.
    [[nodiscard]] bool open(QString* error);
    // Closes the master: the monitor's port sees the line hang up. The symlink stays (now dangling),
    // like a device node name that waits for its adapter.
    void close();
    [[nodiscard]] bool isOpen() const { return m_master >= 0; }
    [[nodiscard]] QString slavePath() const { return m_slavePath; }
    [[nodiscard]] bool peerPresent() const { return m_peer; }

    // Places (or moves) a symlink at `path` to the slave; only an existing symlink is replaced.
    [[nodiscard]] bool setSymlink(const QString& path, QString* error);
    [[nodiscard]] QString symlinkPath() const { return m_linkPath; }
    // Removes the symlink if it is still ours.
    void removeSymlink();

    // Writes what the line takes now without blocking; returns the number of bytes taken.
    qsizetype write(QByteArrayView bytes);

signals:
    void received(const QByteArray& bytes);
    void peerChanged(bool present);

private:
    void checkPeer();
    void readMaster();
    void setPeer(bool present);
    bool pointSymlink(QString* error);

    int m_master = -1;
    QString m_slavePath;
    QString m_linkPath;
    QSocketNotifier* m_reader = nullptr;
    QTimer m_peerWatch;
    bool m_peer = false;
};
