// SPDX-License-Identifier: MIT
import QtQuick
import QtQuick.Dialogs
import "."

// The desktop's file dialog (the platform's own where it has one), in local paths: it opens in
// `folder` (made where it is missing; the suggestion's folder when empty), offers `suggestedPath` when
// saving, and hands back the chosen file's local path. Typing a path into the fields beside it stays
// possible.
FileDialog {
    id: root

    // Local paths: the model takes these, the dialog speaks URLs.
    property string folder
    property string suggestedPath
    signal chosen(string path)

    rejectLabel: qsTr("取消")

    function choose() {
        currentFolder = Desk.preparedFolder(folder !== "" ? folder
                                                          : suggestedPath.substring(0, suggestedPath.lastIndexOf("/")))
        if (suggestedPath !== "") selectedFile = Desk.fileUrl(suggestedPath)
        open()
    }

    onAccepted: {
        const path = Desk.localPath(selectedFile)
        if (path !== "") chosen(path)
    }
}
