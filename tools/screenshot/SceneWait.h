// SPDX-License-Identifier: MIT
#pragma once

class QQuickItem;
class QQuickWindow;

// Waiting for a Qt Quick scene to be drawn as a user would see it, for the screenshot tool and the
// interface tests. Canvases paint a frame after they are asked to, and a page switcher that animates
// would be caught mid-way, so a fixed number of frames is not enough after a page change. The time-outs
// are generous: under the sanitizers on a loaded machine one frame can take a few hundred milliseconds.
namespace SceneWait {

// Renders at least `frames` frames (or gives up after `timeoutMs`); returns whether they were drawn.
bool frames(QQuickWindow* window, int frames, int timeoutMs = 30000);

// Shows page `index` of the page switcher (an item with `currentIndex` and `currentItem`) and renders
// until its current page sits flush at the switcher's left edge, any list inside it has stopped
// moving, and one more frame has been drawn with it there.
bool showPage(QQuickWindow* window, QQuickItem* pageSwitcher, int index, int timeoutMs = 60000);

}  // namespace SceneWait
