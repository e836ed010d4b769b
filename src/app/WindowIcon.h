// SPDX-License-Identifier: MIT
#pragma once

class QGuiApplication;
class QWindow;

namespace AppShell {

inline constexpr char kWindowIcon[] = ":/assets/logo-mark.png";

// The window icon, on the application and on `window`, once `window` (a Qt Quick window) has drawn its
// first frame: decoding the image held that frame back by about 1.5 ms, and nobody sees a window's
// icon in its first few milliseconds. Without a Qt Quick window, at once.
void setIconAfterFirstFrame(QGuiApplication& app, QWindow* window);

}  // namespace AppShell
