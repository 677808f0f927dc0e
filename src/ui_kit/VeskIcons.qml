pragma Singleton
import QtQuick

// Code points of the Material Icons font used by the app.
QtObject {
    readonly property string add: "\ue145"
    readonly property string adminPanel: "\uef3d"
    readonly property string arrowBack: "\ue5c4"
    readonly property string camera: "\ue412"
    readonly property string cancel: "\ue5c9"
    readonly property string check: "\ue5ca"
    readonly property string circularCode: "\ue917"
    readonly property string copy: "\ue14d"
    readonly property string deleteForever: "\ue872"
    readonly property string dialpad: "\ue0bc"
    readonly property string edit: "\ue3c9"
    readonly property string fingerprint: "\ue90d"
    readonly property string key: "\ue73c"
    readonly property string lock: "\ue897"
    readonly property string login: "\uea77"
    readonly property string moreVert: "\ue5d4"
    readonly property string phoneLocked: "\ue0dc"
    readonly property string scanner: "\uf206"
    readonly property string search: "\ue8b6"
    readonly property string searchOff: "\uea76"
    readonly property string settings: "\ue8b8"
    readonly property string shield: "\ue9e0"
    readonly property string visibility: "\ue8f4"
    readonly property string visibilityOff: "\ue8f5"
    readonly property string warning: "\ue002"
}
