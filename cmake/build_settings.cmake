# Build-time settings of the product, compiled into generated/build_config.h.
set(ZELVIO_SERVICE_DOMAIN "vesk.test" CACHE STRING "Trusted service domain")
set(ZELVIO_AUTH_HOST "auth.vesk.test" CACHE STRING "The maker's authentication host")
set(ZELVIO_DIRECTORY_PUBLIC_KEY "" CACHE STRING "Ed25519 public key (hex) of the relying-party directory")
set(ZELVIO_MANIFEST_KEY "zelvioUbuntuTouch" CACHE STRING "Update manifest key of this edition")
set(ZELVIO_BUILD_NUMBER "1" CACHE STRING "Build number")
set(ZELVIO_DEV_CA_FILE "" CACHE FILEPATH "Dev only: CA bundle of the local dev server")
set(ZELVIO_DEV_CONNECT_TO "" CACHE STRING "Dev only: curl connect-to rule for the dev server")
set(ZELVIO_RELEASE OFF CACHE BOOL "Release build: dev settings are refused")

if(ZELVIO_RELEASE)
  if(ZELVIO_SERVICE_DOMAIN STREQUAL "" OR ZELVIO_AUTH_HOST STREQUAL ""
     OR ZELVIO_SERVICE_DOMAIN MATCHES "\\.test$" OR ZELVIO_AUTH_HOST MATCHES "\\.test$")
    message(FATAL_ERROR "A release build needs the real service domain and host")
  endif()
  if(ZELVIO_DIRECTORY_PUBLIC_KEY STREQUAL "")
    message(FATAL_ERROR "A release build needs ZELVIO_DIRECTORY_PUBLIC_KEY")
  endif()
  if(NOT ZELVIO_DEV_CA_FILE STREQUAL "" OR NOT ZELVIO_DEV_CONNECT_TO STREQUAL "")
    message(FATAL_ERROR "A release build must not carry a dev CA or connect-to rule")
  endif()
endif()

configure_file(${CMAKE_CURRENT_LIST_DIR}/build_config.h.in ${PROJECT_BINARY_DIR}/generated/build_config.h @ONLY)
