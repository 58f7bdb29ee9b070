#pragma once
// The engine's exception families: its own errors and zlib's.

#include <cstdint>

#include "engine/Messages.h"
#include "platform/Exceptions.h"

namespace tamarack {

// Base of every error the component raises itself.
class ESkerryException : public Exception {
public:
    using Exception::Exception;
    // The text of the numbered message MessageId.
    explicit ESkerryException(int32_t MessageId) : Exception(LoadMessage(MessageId)), FMessageId(MessageId) {}
    // The text followed by what caused it: "Not a valid zip file! (empty
    // file, not a ZIP archive)".
    ESkerryException(const String& Text, const String& Cause) : Exception(Text + u" (" + Cause + u")"), FCause(Cause) {}
    ESkerryException(int32_t MessageId, const String& Cause)
        : ESkerryException(LoadMessage(MessageId), Cause)
    {
        FMessageId = MessageId;
    }
    // The number of the message, so that a front end can say it in its own
    // language; 0 for a text of its own.
    int32_t MessageId() const { return FMessageId; }
    // What caused it, in the engine's words; empty when the message says all.
    const String& Cause() const { return FCause; }

private:
    int32_t FMessageId = 0;
    String FCause;
};

class EBadZipFile : public ESkerryException { using ESkerryException::ESkerryException; };
// Entries whose data overlap: one stretch of data extracted many times over.
class EOverlappingEntries : public EBadZipFile { using EBadZipFile::EBadZipFile; };
class EIncompleteZip : public ESkerryException { using ESkerryException::ESkerryException; };
class ENotAZipFile : public ESkerryException { using ESkerryException::ESkerryException; };
// A file of no bytes at all named as the archive.
class EEmptyArchiveFile : public ENotAZipFile { using ENotAZipFile::ENotAZipFile; };
class EFatalUnzipError : public ESkerryException { using ESkerryException::ESkerryException; };
class EUserCanceled : public ESkerryException { using ESkerryException::ESkerryException; };
class EBiggerThanUncompressed : public ESkerryException {
    using ESkerryException::ESkerryException;
};
// Writing an output file failed; SystemError is the system's errno, 0 when
// unknown.
class ECantWriteUCF : public ESkerryException {
public:
    ECantWriteUCF(int32_t MessageId, int SystemError)
        : ESkerryException(MessageId), FSystemError(SystemError) {}
    int SystemError() const { return FSystemError; }

private:
    int FSystemError;
};
class ECanceledUnzipToBuffer : public ESkerryException {
    using ESkerryException::ESkerryException;
};
// An entry's compressed data cannot be decoded; the message names the cause.
// Fails that entry only: the run goes on with the next one.
class EEntryDataError : public ESkerryException { using ESkerryException::ESkerryException; };

// The cryptographic library failed (out of memory); never the archive's fault.
class ECryptoError : public ESkerryException { using ESkerryException::ESkerryException; };

class EZLibError : public Exception { using Exception::Exception; };
class EZCompressionError : public EZLibError { using EZLibError::EZLibError; };
class EZDecompressionError : public EZLibError { using EZLibError::EZLibError; };

} // namespace tamarack
