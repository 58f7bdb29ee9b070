#pragma once
// The class library's exception family. Messages are UTF-16 like every text;
// what() gives them in UTF-8.

#include <stdexcept>
#include <string>

#include "platform/Types.h"

namespace tamarack {

class Exception : public std::exception {
public:
    explicit Exception(const String& Msg);
    const String& Message() const { return FMessage; }
    const char* what() const noexcept override { return FUtf8.c_str(); }

private:
    String FMessage;
    std::string FUtf8;
};

class EListError : public Exception { using Exception::Exception; };
class EStreamError : public Exception { using Exception::Exception; };
class EFCreateError : public EStreamError { using EStreamError::EStreamError; };
class EFOpenError : public EStreamError { using EStreamError::EStreamError; };
class EConvertError : public Exception { using Exception::Exception; };

// An input/output error carrying the system's error code.
class EInOutError : public Exception {
public:
    EInOutError(const String& Msg, int ErrorCode) : Exception(Msg), FErrorCode(ErrorCode) {}
    int ErrorCode() const { return FErrorCode; }

private:
    int FErrorCode;
};

} // namespace tamarack
