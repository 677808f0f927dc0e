# The dev server's TLS certificates and directory signing key, made once per build tree with the
# openssl tool and kept in ${PROJECT_BINARY_DIR}/devserver (never in the source tree). The dev
# settings of cmake/build_settings.cmake point at them unless the user set those values.
find_program(ZELVIO_OPENSSL_TOOL openssl REQUIRED)
set(ZELVIO_DEV_SERVER_PORT "8443" CACHE STRING "Dev only: port of zelvio-devserver on 127.0.0.1")
if(NOT ZELVIO_DEV_SERVER_PORT MATCHES "^[1-9][0-9]*$" OR ZELVIO_DEV_SERVER_PORT GREATER 65535)
  message(FATAL_ERROR "ZELVIO_DEV_SERVER_PORT must be a port number 1-65535")
endif()

set(ZELVIO_DEVSERVER_DIR ${PROJECT_BINARY_DIR}/devserver)
set(ZELVIO_DEVSERVER_CA_CERT ${ZELVIO_DEVSERVER_DIR}/ca.pem)
set(ZELVIO_DEVSERVER_CA_KEY ${ZELVIO_DEVSERVER_DIR}/ca.key)
set(ZELVIO_DEVSERVER_CERT ${ZELVIO_DEVSERVER_DIR}/server.pem)
set(ZELVIO_DEVSERVER_KEY ${ZELVIO_DEVSERVER_DIR}/server.key)
set(ZELVIO_DEVSERVER_DIRECTORY_KEY ${ZELVIO_DEVSERVER_DIR}/directory.key)
set(ZELVIO_DEVSERVER_DIRECTORY_PUBLIC_KEY ${ZELVIO_DEVSERVER_DIR}/directory.pub.der)

function(zelvio_dev_openssl)
  execute_process(COMMAND ${ZELVIO_OPENSSL_TOOL} ${ARGN} WORKING_DIRECTORY ${ZELVIO_DEVSERVER_DIR}
    RESULT_VARIABLE status OUTPUT_QUIET ERROR_VARIABLE errors)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "openssl ${ARGV0} failed while making the dev certificates:\n${errors}")
  endif()
endfunction()

# Private keys never exist outside an owner-only folder, and end up 0600 themselves.
function(zelvio_dev_private_key file)
  zelvio_dev_openssl(genpkey ${ARGN} -out ${file})
  file(CHMOD ${file} PERMISSIONS OWNER_READ OWNER_WRITE)
endfunction()

file(MAKE_DIRECTORY ${ZELVIO_DEVSERVER_DIR})
file(CHMOD ${ZELVIO_DEVSERVER_DIR} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)

# Our own openssl config, so the system's default extensions do not clash with these.
set(ZELVIO_DEVSERVER_OPENSSL_CONFIG ${ZELVIO_DEVSERVER_DIR}/openssl.cnf)
file(WRITE ${ZELVIO_DEVSERVER_OPENSSL_CONFIG} "\
[req]
distinguished_name = dn
prompt = no
[dn]
CN = Zelvio Dev CA
[ca]
basicConstraints = critical, CA:TRUE
keyUsage = critical, keyCertSign, cRLSign
subjectKeyIdentifier = hash
[server]
basicConstraints = critical, CA:FALSE
keyUsage = critical, digitalSignature
extendedKeyUsage = serverAuth
subjectAltName = DNS:vesk.test, DNS:*.vesk.test, IP:127.0.0.1
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid
")

set(zelvio_new_ca OFF)
if(NOT EXISTS ${ZELVIO_DEVSERVER_CA_CERT} OR NOT EXISTS ${ZELVIO_DEVSERVER_CA_KEY})
  zelvio_dev_private_key(${ZELVIO_DEVSERVER_CA_KEY} -algorithm EC -pkeyopt ec_paramgen_curve:P-256)
  zelvio_dev_openssl(req -config ${ZELVIO_DEVSERVER_OPENSSL_CONFIG} -x509 -new -sha256 -days 3650
    -key ${ZELVIO_DEVSERVER_CA_KEY} -extensions ca -out ${ZELVIO_DEVSERVER_CA_CERT})
  set(zelvio_new_ca ON)
endif()

# The server certificate is made again with a new CA, or when it expires within a week.
set(zelvio_server_cert_ok OFF)
if(NOT zelvio_new_ca AND EXISTS ${ZELVIO_DEVSERVER_CERT} AND EXISTS ${ZELVIO_DEVSERVER_KEY})
  execute_process(COMMAND ${ZELVIO_OPENSSL_TOOL} x509 -checkend 604800 -noout -in ${ZELVIO_DEVSERVER_CERT}
    RESULT_VARIABLE status OUTPUT_QUIET ERROR_QUIET)
  if(status EQUAL 0)
    set(zelvio_server_cert_ok ON)
  endif()
endif()
if(NOT zelvio_server_cert_ok)
  zelvio_dev_private_key(${ZELVIO_DEVSERVER_KEY} -algorithm EC -pkeyopt ec_paramgen_curve:P-256)
  zelvio_dev_openssl(req -config ${ZELVIO_DEVSERVER_OPENSSL_CONFIG} -new -key ${ZELVIO_DEVSERVER_KEY}
    -subj /CN=vesk.test -out server.csr)
  zelvio_dev_openssl(x509 -req -in server.csr -sha256 -days 825 -CA ${ZELVIO_DEVSERVER_CA_CERT}
    -CAkey ${ZELVIO_DEVSERVER_CA_KEY} -CAcreateserial -extfile ${ZELVIO_DEVSERVER_OPENSSL_CONFIG}
    -extensions server -out ${ZELVIO_DEVSERVER_CERT})
  file(REMOVE ${ZELVIO_DEVSERVER_DIR}/server.csr)
endif()

if(NOT EXISTS ${ZELVIO_DEVSERVER_DIRECTORY_KEY} OR NOT EXISTS ${ZELVIO_DEVSERVER_DIRECTORY_PUBLIC_KEY})
  zelvio_dev_private_key(${ZELVIO_DEVSERVER_DIRECTORY_KEY} -algorithm ed25519)
  zelvio_dev_openssl(pkey -in ${ZELVIO_DEVSERVER_DIRECTORY_KEY} -pubout -outform DER
    -out ${ZELVIO_DEVSERVER_DIRECTORY_PUBLIC_KEY})
endif()
# The DER form ends with the raw 32-byte key.
file(READ ${ZELVIO_DEVSERVER_DIRECTORY_PUBLIC_KEY} zelvio_der HEX)
string(LENGTH "${zelvio_der}" zelvio_der_length)
if(NOT zelvio_der_length EQUAL 88)
  message(FATAL_ERROR "${ZELVIO_DEVSERVER_DIRECTORY_PUBLIC_KEY} is not an Ed25519 public key; delete it to make a new one")
endif()
string(SUBSTRING "${zelvio_der}" 24 64 zelvio_dev_public_key)

# The dev settings follow these files and the port, unless the user gave values of their own: a
# value is left alone when it is neither empty nor the one set here last time.
function(zelvio_dev_setting name value type help)
  if("${${name}}" STREQUAL "" OR "${${name}}" STREQUAL "${${name}_DEV_DEFAULT}")
    set(${name} "${value}" CACHE ${type} "${help}" FORCE)
    set(${name}_DEV_DEFAULT "${value}" CACHE INTERNAL "")
  endif()
endfunction()
zelvio_dev_setting(ZELVIO_DEV_CA_FILE "${ZELVIO_DEVSERVER_CA_CERT}" FILEPATH
  "Dev only: CA bundle of the local dev server")
zelvio_dev_setting(ZELVIO_DIRECTORY_PUBLIC_KEY "${zelvio_dev_public_key}" STRING
  "Ed25519 public key (hex) of the relying-party directory")
zelvio_dev_setting(ZELVIO_DEV_CONNECT_TO "::127.0.0.1:${ZELVIO_DEV_SERVER_PORT}" STRING
  "Dev only: curl connect-to rule for the dev server")
