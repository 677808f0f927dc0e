# cpack -G DEB: the Debian package of the app, from whatever `cmake --install` puts in place, under /usr.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zelvio)
set(CPACK_PACKAGE_VENDOR Vesk)
set(CPACK_PACKAGE_CONTACT "Vesk <support@${ZELVIO_SERVICE_DOMAIN}>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Two-factor codes and saved logins in one encrypted vault")
set(CPACK_PACKAGE_DESCRIPTION
  "Zelvio keeps TOTP accounts and saved logins in one encrypted vault whose key lives in the Secret Service,\
 enrols accounts from the product's circular codes and approves website sign-ins. Includes zelvio-cli.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# The debug info stays in the build tree; the package is what a user runs.
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://${ZELVIO_SERVICE_DOMAIN}/")
# The shared libraries come from dpkg-shlibdeps; the QML modules, the toolkit's plugins and the D-Bus session it
# needs are loaded at run time, where it cannot see them.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
  "qml6-module-qtquick, qml6-module-qtquick-controls, qml6-module-qtquick-templates, qml6-module-qtquick-layouts,\
 qml6-module-qtquick-window, qml6-module-qtquick-dialogs, qml6-module-qtquick-shapes, qml6-module-qtqml,\
 qml6-module-qtqml-models, qml6-module-qtqml-workerscript, qml6-module-qt-labs-settings,\
 qml6-module-qt-labs-folderlistmodel, qml6-module-qtmultimedia, qt6-qpa-plugins, default-dbus-session-bus | dbus-session-bus")
# The vault's key needs a Secret Service and the app lock a polkit daemon; without them the app says so.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
  "gnome-keyring | org.freedesktop.secrets, polkitd, qt6-wayland, qt6-image-formats-plugins, xdg-utils")
include(CPack)
