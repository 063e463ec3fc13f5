// Exception classes of the platform layer. Every failure the platform raises is
// an `Exception` carrying a message; stream and file failures have their own
// classes so that callers can tell them apart as the system's code expects.
#pragma once

#include <stdexcept>
#include <string>

namespace plat {

class Exception : public std::runtime_error {
public:
    explicit Exception(const std::string& message) : std::runtime_error(message) {}
    std::string Message() const { return what(); }
};

class EStreamError : public Exception {
public:
    using Exception::Exception;
};
class EFOpenError : public EStreamError {
public:
    using EStreamError::EStreamError;
};
class EFCreateError : public EStreamError {
public:
    using EStreamError::EStreamError;
};
class EReadError : public EStreamError {
public:
    using EStreamError::EStreamError;
};
class EWriteError : public EStreamError {
public:
    using EStreamError::EStreamError;
};
class EConvertError : public Exception {
public:
    using Exception::Exception;
};
// The silent abort: ends an operation without a further message (the
// message, if any, has been shown already).
class EAbort : public Exception {
public:
    EAbort() : Exception("Operation aborted") {}
};
// A failed file operation outside a stream (copy, rename, backup).
class EInOutError : public Exception {
public:
    using Exception::Exception;
};

} // namespace plat
