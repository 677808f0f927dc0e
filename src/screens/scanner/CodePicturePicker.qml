import QtQuick.Dialogs
import Zelvio.UiKit

// The chooser of a picture holding a circular code, shared by the pages that read one from a file. The opener
// sets the formats (its state's pictureNameFilters) and reads selectedFile once accepted.
FileDialog {
    title: "Choose code image"
    currentFolder: UserFolders.pictures()
}
