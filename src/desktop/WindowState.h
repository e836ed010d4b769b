// SPDX-License-Identifier: MIT
#pragma once

#include <QList>
#include <QObject>
#include <QRect>

class QWindow;
class QSettings;

// The window where it was: its size and place (while not maximised), whether it was maximised and
// the page it showed, kept in the settings store when it closes and put back at the next start.
class WindowState final : public QObject {
    Q_OBJECT
public:
    struct Stored {
        QRect geometry;  // the normal (not maximised) geometry; invalid when nothing was stored
        bool maximized = false;
        int page = 0;
    };

    // Stored geometry on the screen that still holds its centre, shrunk to fit that screen's available
    // area and moved into it; a window whose centre is on no screen (a monitor unplugged since) keeps
    // its size where it fits and is centred on the primary screen's available area.
    [[nodiscard]] static QRect placement(const QRect& stored, const QList<QRect>& screens,
                                         const QList<QRect>& availables, int primary);

    [[nodiscard]] static Stored read(QSettings& settings);
    static void write(QSettings& settings, const Stored& state);

    // Follows `window` from now on, so the geometry of its last normal state is known when it closes
    // (maximised, a window reports the screen's geometry), and stores its state as it closes.
    explicit WindowState(QWindow* window, QObject* parent = nullptr);

    // The window's state now; the page from the page switcher ("pageSwipe").
    [[nodiscard]] Stored current() const;
    // Puts the window where `state` says, on the screens there are now; nothing for an empty state.
    void apply(const Stored& state);
    // Reads the settings store and applies it; false when nothing was stored (a first start).
    bool restore();
    // Writes current() to the settings store.
    void save() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void noteGeometry();

    QWindow* m_window;
    QRect m_normal;
};
