import Zelvio.UiKit

// A page whose content comes with a later part of the app: its title only.
SettingsPageScaffold {
}
