#pragma once
// The error kinds every layer raises. Messages are user-visible texts and part of the contract;
// description() is the full text shown where a screen shows "the error's description".

#include <exception>
#include <string>
#include <utility>

namespace zelvio {

class ZelvioError : public std::exception {
public:
    explicit ZelvioError(std::string message) : message_(std::move(message)) {}
    const std::string& message() const noexcept { return message_; }
    virtual std::string description() const { return message_; }
    const char* what() const noexcept override { return message_.c_str(); }

private:
    std::string message_;
};

// Declares an error kind whose description is PREFIX followed by the message.
#define ZELVIO_ERROR_KIND(Name, prefix)                                         \
    class Name : public ZelvioError {                                           \
    public:                                                                     \
        using ZelvioError::ZelvioError;                                         \
        std::string description() const override { return prefix + message(); } \
    }

// Malformed input: files, links, JSON, Base32, packets, server answers.
ZELVIO_ERROR_KIND(FormatError, std::string("FormatException: "));
// An operation impossible in the present state.
ZELVIO_ERROR_KIND(StateError, std::string("Bad state: "));
// A wrong size or form passed by the program itself.
ZELVIO_ERROR_KIND(ArgumentError, std::string("Invalid argument(s): "));
// A JSON value of the wrong type.
ZELVIO_ERROR_KIND(TypeError, std::string("TypeError: "));
// Cipher tag verification failed: wrong key, altered or truncated data.
ZELVIO_ERROR_KIND(AuthenticationError, std::string("AuthenticationError: "));
ZELVIO_ERROR_KIND(TimeoutError, std::string("TimeoutException: "));
ZELVIO_ERROR_KIND(NetworkError, std::string("NetworkException: "));
// Integer division by zero (a TOTP period of 0), raised instead of undefined behaviour.
ZELVIO_ERROR_KIND(DivisionByZeroError, std::string("IntegerDivisionByZeroException: "));
// A platform service failed: the secure key-value store (no Secret Service, locked, D-Bus error) or the camera.
ZELVIO_ERROR_KIND(PlatformError, std::string("PlatformException: "));
// Reading or writing a file failed.
ZELVIO_ERROR_KIND(FileSystemError, std::string("FileSystemException: "));
// Messages written for the user; shown alone.
ZELVIO_ERROR_KIND(ScanLoginException, std::string());
ZELVIO_ERROR_KIND(BackupConflictException, std::string());

#undef ZELVIO_ERROR_KIND

// The secure store, or the entry asked for, is locked and was not unlocked. The entry may exist: never
// take this for an absent one.
class SecureStoreLockedError : public StateError {
public:
    SecureStoreLockedError() : StateError("The secure store is locked. Unlock it, then try again.") {}
};

}  // namespace zelvio
